#pragma once
#include <QHash>
#include <QPair>
#include <QSet>
// Automatic transfer notes between the companies of a group. When a
// confirmed note moves stock of items that belong to another company than
// the note's own (TGFITE.CODEMP <> TGFCAB.CODEMP), the goods are transferred
// between the two companies: one or more transfer notes (TIPMOV "T") per
// pair of companies, priced at cost or at the price table, each one
// recalculated and confirmed through the note engine.
//
// The whole run of one note is one transaction: the engine confirms each
// transfer note with FazCommit false and the run commits once at the end,
// so a refusal of any note leaves nothing of the run.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNumeracaoMotor;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TdmTransfAutEntreEmp : public QObject {
 public:
  explicit TdmTransfAutEntreEmp(TDmTSI& dm, QObject* dono = nullptr);
  // The data module it works on.
  TDmTSI& Dm() const { return dm_; }
  ~TdmTransfAutEntreEmp() override;

  // Counters 0, the reference date-time from the server, the separation
  // key of the items query (VORDALINE).
  void DataModuleCreate();

  // Writes and confirms the transfer notes of one note (one transaction;
  // any failure rolls back what the run wrote and is raised again).
  void GeraTransferenciaNota(qint64 nuNota);
  // True when the note has items to transfer.
  bool TemItensATransferir(qint64 nuNota);

  // ---- the run's steps ----------------------------------------------------------------
  void Prepara();
  void ValidaTOPTransferencia(int codTipOper);
  // Takes the rows of one pair (item company a, note company b) from
  // `pos` on and writes their notes; `pos` ends past the pair's rows.
  void GeraNotasTransferencia(const QList<QVariantMap>& linhas, int& pos, int codEmpItem, int codEmpNota);
  // Fills QTDNEG of the current item from the consecutive rows of the same
  // key, company pair, product and lot, records their links and moves `pos`
  // past them.
  void AcumulaItens(const QList<QVariantMap>& linhas, int& pos);
  void PrecificaItem();
  int EmpresaCusto();
  void FinalizaNota();
  void FechaConsultas();
  // Defaults of a new transfer header.
  void queTGFCABNewRecord(db::DataSet& cab);

  // The items-to-transfer query as the separation key left it (one line).
  QString TextoItensTransferir() const { return sqlItens_; }

  // ---- datasets ---------------------------------------------------------------------------
  db::Query* queTGFCAB = nullptr;  // the new header (live, opened empty)
  db::Query* queTGFITE = nullptr;  // the new items (live, opened empty)
  db::Query* queTOP = nullptr;     // the transfer TOP's version at the reference date

  // ---- run state --------------------------------------------------------------------------
  TDateTime DtRef = 0;     // reference date-time (server)
  TDateTime DataRef = 0;   // its date
  int HoraMov = 0;         // the run's time as HHMMSS
  int CodTipVenda = 0;
  TDateTime DhTipVenda = 0;  // 01/01/1998 00:00:00
  int CodTOP = 0;
  bool ModoDevolucao = false;
  int NotasGeradas = 0;
  int ItensGerados = 0;
  num::Decimal TotalItensNota;
  // Transfer notes written by the last run (NUNOTA, in order).
  QList<qint64> NotasTransferencia;
  bool Vordaline = false;

 private:
  struct VinculoPendente {
    qint64 nuNotaOrig = 0;
    int sequenciaOrig = 0;
  };
  TdmNumeracaoMotor& Motor();
  QVariant Top(const char* campo) const;
  QString TopTxt(const char* campo) const;

  TDmTSI& dm_;
  QString sqlItens_;
  QString serie_;
  int itensNotaAtual_ = 0;
  QList<VinculoPendente> vinculos_;
  // The items of an origin note (NUNOTA, company of the return) that some
  // return brought back: read once per origin note in a run.
  QHash<QPair<qint64, qint64>, QSet<qint64>> devolvidos_;
  bool Devolvido(qint64 nuNota, qint64 sequencia, qint64 codEmp);
  // The links of the note's posted items not yet written (PostgreSQL: all
  // of a note's links go in one statement when the note is finished).
  struct VinculoItem {
    qint64 nuNota = 0, sequencia = 0, nuNotaOrig = 0, sequenciaOrig = 0;
  };
  QList<VinculoItem> vinculosNota_;
  void GravaVinculos();
  // The cost of every product a group of lines transfers (company of the
  // cost, product, stock place and batch of the cost row), read in one
  // statement when the group starts; a product not read there is looked up
  // alone.
  QHash<QString, double> custos_;
  QSet<qint64> produtosCusto_;
  int empresaCustos_ = -1;
  void LeCustos(const QList<QVariantMap>& linhas, int inicio, int fim, int codEmpCusto, const char* coluna);
  static QString ChaveCusto(qint64 codProd, qint64 codLocal, const QString& controle);
};
