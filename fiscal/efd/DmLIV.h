#pragma once
// The assessment rows of a company and month as the fiscal files read them:
// the adjustment rows (TGFAJA) with their notes (TGFAJN), the IPI book
// entries (TGFLOU) and the lookups of their values, and the editing
// datasets of adjustments and notes with the keys they give a new row.
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
class Query;
}  // namespace db

class TdmLIV : public QObject {
  Q_OBJECT
 public:
  explicit TdmLIV(db::Connection& c, QObject* parent = nullptr);
  ~TdmLIV() override;

  db::Connection& Conexao() const { return c_; }

  db::Query* queAlteraTGFAJA = nullptr;
  db::Query* queTGFAJA = nullptr;
  db::Query* queValorTGFAJA = nullptr;
  db::Query* queValorTGFAJAPerAnt = nullptr;
  db::Query* queTotalTGFAJN = nullptr;
  db::Query* queTotalTGFAJNPerAnt = nullptr;
  db::Query* queAlteraTGFAJN = nullptr;
  db::Query* queMaxSeqAJN = nullptr;
  db::Query* delTGFAJA = nullptr;
  db::Query* queTGFLOU = nullptr;
  db::Query* queTGFEMP = nullptr;
  db::Query* queTGFLIV = nullptr;

  // The company's own (state 0) row of the line at sequence 1, rounded to
  // cents; 0 without a row.
  num::Decimal ValorAjusteApuracao(int codemp, int tipApuracao, const QString& tipImposto, const QDate& dtref);
  // The IPI book entry of the code, as stored; 0 without a row.
  num::Decimal ValorLancamentoApuracao(int codemp, int codigo, const QString& tipImposto, const QDate& data);

  // Opens queTGFAJA. `coduf` empty: every state; 0: the company's own
  // assessment. A line, sequence or observation of 0 does not filter.
  void AbreAjustes(int codemp, const QDate& dtref, const QString& tipImposto, std::optional<int> coduf,
                   int tipApuracao = 0, int sequencia = 0, int codObsPadrao = 0);
  // Opens the editing datasets on a key; a row appended to them carries it.
  void AbreAlteraAjuste(int codemp, const QDate& dtref, int coduf, const QString& tipImposto, int tipApuracao,
                        int sequencia, int codObsPadrao);
  void AbreAlteraNota(qint64 nuaja, qint64 nunota, int sequencia);

  // The greatest SEQAJA of the adjustment (0 without notes).
  int MaxSeqAJN(qint64 nuaja);
  // A note of an adjustment, written with the next SEQAJA. Two users adding
  // notes to one adjustment at once both read the same greatest sequence:
  // the key refuses the second and its claim is read again. Answers the
  // SEQAJA given. A note already in the adjustment is refused by its key.
  struct NotaAjuste {
    qint64 nunota = 0;
    int sequencia = 0;
    num::Decimal valor;
    qint64 codparc = 0;
    qint64 numdoc = 0;
    QDate dtdoc;
    QString serie;
    qint64 codmoddoc = 0;
    int codusu = 0;
  };
  int IncluiNotaAjuste(qint64 nuaja, const NotaAjuste& nota);
  // Runs between the read of the greatest sequence and the write (tests
  // hold two sessions there).
  std::function<void()> AposLerSequencia;

 private:
  db::Query* Nova(const char* nome, QStringList sql);
  db::Connection& c_;
};
