#pragma once
// The storage billing and technical-loss run: for the active storage
// contracts (optionally one contract, partner or product) and a period, per
// half-month reference date (the 1st and the 16th), a storage note charging
// the stored balance at the contract's storage price, and a technical-loss
// note per pending deposit writing off the product's loss percentage. Each
// contract is one transaction with its product rows locked, so a stopped or
// failed run is finished by running it again, and two runs at once bill
// each contract, product and reference once. The notes are recorded in the
// storage movements (TGAMOV: 'A' storage, 'Q' loss) by contract, product,
// partner and reference, which is how a later run knows them.
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TdmArmServicos;
namespace db {
class Connection;
}

struct TFiltroCobranca {
  qint64 NumContrato = 0, CodParc = 0, CodProd = 0;
  QDate Inicio, Fim;
};

class TCobrancaArmazenagem {
 public:
  explicit TCobrancaArmazenagem(TDmTSI& dm);
  ~TCobrancaArmazenagem();

  // Settings read at creation.
  qint64 NotaModArmaz = 0, NotaModQuebra = 0, CodServArm = 0, TopRomaneio = 0;
  bool QuebraTecAnual = false;

  // The reference after a date: the 16th after the 1st, else the 1st of
  // the next month.
  static QDate ProximaReferencia(const QDate& d);
  // The first reference a period starting on `inicio` visits.
  static QDate ReferenciaInicial(const QDate& inicio) { return ProximaReferencia(inicio.addDays(-15)); }

  // The checks before a run: the period and the two model notes.
  void Valida(const TFiltroCobranca& f);
  // The run; `progresso` (contract done, contracts) answers false to stop
  // after the contract in hand. Counts the notes made.
  void Gera(const TFiltroCobranca& f, const std::function<bool(int, int)>& progresso = {});
  int QtdArmazenagens = 0, QtdQuebras = 0;
  // Called before each contract's transaction begins.
  std::function<void()> AntesDoContrato;
  QString MensagemFinal() const;

 private:
  db::Connection& C() const;
  void GeraContrato(const QList<QVariantMap>& produtos, const TFiltroCobranca& f);
  void GeraProduto(const QVariantMap& p, const TFiltroCobranca& f);
  void GeraArmazenagem(const QVariantMap& p, const QDate& r);
  void GeraQuebra(const QVariantMap& p, const QDate& r);
  void ValidaRomaneios(const QVariantMap& p, const QDate& r);
  void LigaQuebraDepositos(const QVariantMap& p, qint64 deposito, qint64 quebra, num::Decimal qtd, const QDate& r);
  // A note of the run created by the note engine: the model's header with
  // the run's columns over it, its one line, the caller's rows tied to it,
  // computed, its titles when asked and confirmed.
  qint64 CriaNotaGerada(qint64 modelo, const QVariantMap& top, const QVariantMap& p, qint64 codParc, const QDate& r,
                        const QMap<QString, db::BoundValue>& item, bool titulos, std::function<void(qint64)> vinculos);
  void RegistraMovimento(qint64 nuNota, const QString& tipMov, const QVariantMap& p, const QDate& r, num::Decimal qtd);

  TDmTSI& dm_;
  TdmArmServicos* arm_ = nullptr;
  bool armProprio_ = false;
  QVariantMap topArmaz_, topQuebra_;
  QDateTime agora_;
  num::Decimal fracaoQuebra_;
  QDate ultArmaz_, ultQuebra_;
};
