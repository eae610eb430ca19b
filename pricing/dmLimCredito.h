#pragma once
// Credit of a partner measured against its limits: the total limit
// (TGFPAR.LIMCRED), the monthly limit by due month (LIMCREDMENSAL), a limit
// derived from the average of its past monthly purchases, and the limits per
// group of title types (TGFLCP). Each check answers the limit, the amount it
// compared and, when the amount exceeds the limit, a message for the user; it
// never refuses by itself (the caller turns a message into a liberation
// request).
//
// Amounts are currency: qint64 scaled by 10,000. Every check takes the
// server's date when it is called (the settlement reference of the open
// titles, the current month of the average check).
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Query;
}

class TdmLimCredito : public QObject {
 public:
  explicit TdmLimCredito(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmLimCredito() override;

  // The limit of the partner in the column ("LIMCRED" or "LIMCREDMENSAL");
  // with LIMCREDMATRIZ on and a head office set, the partner becomes its
  // head office first. 0 when the partner does not exist.
  qint64 LimiteParceiro(int& codParc, const QString& coluna);

  // Total limit: the value of the note plus the open receivables of the
  // partner (the note's own titles left out).
  void LimiteCred(int codParc, qint64 nuNota, TDateTime dtNeg, qint64 valor, qint64& limite, qint64& debito,
                  QString& mensagem);
  // Monthly limit: the open receivables (the note's titles included) summed
  // per month of their due dates.
  void LimiteCredMensal(qint64 nuNota, int codParc, qint64& limite, qint64& debito, QString& mensagem);
  // Limit by the average of the past months' negotiations against the
  // current month's negotiations with the note.
  void LimiteCredPorMedia(qint64 nuNota, int codParc, qint64& limite, qint64& total, QString& mensagem);

  // Limits per group of title types for the titles of a note.
  void ValidarGrupoLimCred(qint64 nuNota, int codParc, TDateTime dtNeg, qint64& limite, qint64& valor,
                           QString& mensagem);
  // The same for one financial title of the given value and type.
  void ValidarGrupoLimCredTitulo(qint64 nuFin, int codParc, qint64 valorTitulo, TDateTime dtNeg, int codTipTit,
                                 qint64& limite, QString& mensagem);

  // Read at creation.
  bool LimCredMatriz() const { return limCredMatriz_; }
  int QtdMesMedNegoc() const { return qtdMesMedNegoc_; }

 private:
  // Puts the partner condition on the marker line of a debt query.
  void TrocaParceiro(db::Query& q, int linhaMarcador, bool matriz);
  // The sum of the note's value over the months of DTNEG between the dates,
  // per month (year * 100 + month), with returns counted negative.
  QList<QPair<int, qint64>> TotaisMensais(int codParc, qint64 nuNota, TDateTime ini, TDateTime fim);
  void GruposLimite(const QString& origem, qint64 chave, int codParc, TDateTime dtNeg, qint64 valorTitulo,
                    int codTipTit, qint64& limite, qint64* valor, QString& mensagem);

  TDmTSI& dm_;
  bool limCredMatriz_ = false;
  int qtdMesMedNegoc_ = 0;
  double perAumMedNegoc_ = 0;

  db::Query* queLimite_ = nullptr;     // the partner's limits and head office
  db::Query* queDebito_ = nullptr;     // open receivables (total check)
  db::Query* queMensal_ = nullptr;     // open receivables per due date
  db::Query* queNegociado_ = nullptr;  // negotiation totals per date
  db::Query* queGrupoNota_ = nullptr;  // a note's amount per credit group
  db::Query* queGrupoTitulo_ = nullptr;  // the groups of a title type
  db::Query* queGrupoAberto_ = nullptr;  // the open amount of a group
  int marcaDebito_ = -1, marcaMensal_ = -1;
};

// The shared module, created on first use; it belongs to the central data
// module, whose connection its queries use, and goes with it.
TdmLimCredito& DmLimCredito();
void LiberaDmLimCredito();

// "Não existe Limite para o parceiro zero." for partner 0; otherwise the
// check of the shared module.
void ValidarLimiteCred(int codParc, qint64 nuNota, TDateTime dtNeg, qint64 valor, qint64& limite, qint64& debito,
                       QString& mensagem);
void ValidarLimiteCredMensal(qint64 nuNota, int codParc, qint64& limite, qint64& debito, QString& mensagem);
// Only with QTDMESMEDNEGOC above 0; otherwise the message is empty.
void ValidarLimiteCredPorMedia(qint64 nuNota, int codParc, qint64& limite, qint64& total, QString& mensagem);

// A currency amount as the system's currency format writes it ("R$ 1.234,56").
QString FormataMoeda(qint64 valor);
