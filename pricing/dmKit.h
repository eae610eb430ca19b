#pragma once
// Kits of a note: a kit item whose goods move through component items of the
// same note (product use "D"), each tied to its kit item by a TGFVAR row
// (NUNOTA = NUNOTAORIG = the note, SEQUENCIA = the component, SEQUENCIAORIG =
// the kit item). Components come from the kit product's formula (TGFFCP,
// TGFICP), from a caller's list, from the production note of a batch kit, or
// from the oldest stock batches of a batch-controlled component; all go
// through one inclusion that numbers, locates, quantifies, stock-checks,
// prices and links them. Afterwards the module spreads the kit item's value
// over its components, propagates cuts and conferred quantities, and fills
// the partner-owned raw materials of a production item.
//
// Most callers use the shared instance (DmKit()); a caller may create its
// own and free it after use. Settings are read once, at creation.
//
// New item sequences are taken under a lock of the note's header row, so
// two sessions adding components to one note never reuse a sequence.
// Operations that write several rows start a transaction only when none is
// open, commit only what they started and roll it back on any error.
//
// Sources: dmKit.cpp (creation, settings, opening, inclusion, pricing,
// formulas, batches, batch kits), dmKitRateio.cpp (price spread, cuts,
// inactive components, partner-owned raw materials, link helpers).
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

// Settings read at creation.
struct TParamKit {
  std::optional<int> LocDestMPKit;  // LOCDESTMPKIT (general row); none when the row is missing
  bool ConvM2Kg = false;            // CONVM2KG
  int TipoCusto = 0;                // KEP-TIPOCUSTO
  QString ColunaCusto;              // its cost column (after the first "."), at most 20 characters
  int LocalPadrao = 0;              // LOCALPADRAO of the current user
  bool LoteAutKit = false;          // LOTAUTKIT
  QList<int> DescLocalKit;          // DESCLOCALKIT, one location per line
  bool MultVlrPrc = false;          // MULTVLRPRC
  bool PrecoKit = false;            // PRECOKIT
  bool Rateio4Decimais = false;     // EDITMPSOMAEXT not S, EDITMPSOMPRECO S with integer 1
  bool AceitaCSenha = false;        // ACEITACSENHA
};

class TdmKit : public QObject {
 public:
  explicit TdmKit(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmKit() override;

  TDmTSI& Dm() const { return dm_; }
  TParamKit Param;

  // ---- opening and inclusion (dmKit.cpp) --------------------------------------------
  // Highest item sequence of the note (0 when none); opens the header, the
  // negotiation type's latest version and the (empty) item buffer; records
  // the server date and time.
  int AbreNota(qint64 nuNota);
  // One component per row of the current source from its current row to
  // its end. seqKit <= 0: no links.
  void IncluirItens(qint64 nuNota, int seqKit, double fator, const QString& pendente, const QString& reserva,
                    const QString& modoPreco, int atualEstoque, bool dividir);
  void IncluirItensLista(db::DataSet& fonte, qint64 nuNota, int seqKit, int atualEstoque, const QString& pendente,
                         const QString& reserva);
  // True when the formula had components and they were included.
  bool ExplodeFormula(int codProd, qint64 nuNota, int codLocal, const QString& controle, const QString& pendente,
                      const QString& reserva, const QString& modoPreco, int seqKit, int atualEstoqueMP,
                      double qtdKit, db::Query* queLocais = nullptr);
  void ExplodeKitLote(qint64 nuNota, const QString& atualEst, QString& etapa);
  void ExplodeItens(int lote, qint64 nuNota, int seqKit, int codProd, int codEmp, int atualEstoque, double qtdKit,
                    double vlrKit, QString& etapa, double vlrDesconto, double percDesconto);
  // Prices the current row of the item buffer.
  void PrecificaItem(const QString& modoPreco, double precoInformado);

  // Steps, offered for the callers and the tests.
  void AbreTOP(int codTipOper, TDateTime dhAlter);
  void AbreFormula(int codProd, int codLocal, const QString& controle);
  void IncluirItensPorLote(qint64 nuNota, int seqKit, double fator, const QString& pendente, const QString& reserva,
                           const QString& modoPreco, int atualEstoque, bool dividir);
  void AplicaPreco(double preco);
  double CustoItem();
  int EmpresaCusto();
  bool TemVolumeAlternativo();
  static void ConverteM2Kg(QString& controle, double& quantidade, double pesoLiq);
  double PrecoComponente(db::DataSet& fonte);
  void VinculaComponente(qint64 nuNota, int sequencia, int seqKit, const QString& statusNota);
  QString DescricaoLiberacao();

  // ---- spread, cuts, partner-owned raw materials, links (dmKitRateio.cpp) -----------
  void RateiaPrecoComponentes(qint64 nuNota, int seqKit, double vlrKit, double descKit, bool truncar);
  bool PropagaCorteComponentes(qint64 nuNota, int seqKit);
  bool TemComponenteInativo(qint64 nuNota);
  bool BuscaMPTerceirosProducao(qint64 nuNota, int sequencia, int atualEstoque, int codCFO, int codParc,
                                int codProd, int codLocal, const QString& controle, const QString& atualEstTerc,
                                const QString& statusNota, const QString& modoLocal, double quantidade);
  void CopiaVinculo(qint64 nuNota, int sequencia, int novaSequencia, double quantidade, const QString& statusNota);
  void IncluiVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida,
                     const QString& statusNota);
  void GravaVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida,
                    const QString& statusNota);

  // ---- datasets the callers use directly --------------------------------------------
  db::Query* queTGFCAB = nullptr;  // header of the open note
  db::Query* queTGFTPV = nullptr;  // negotiation type, latest version
  db::Query* queTGFITE = nullptr;  // live item buffer (opens empty)
  db::Query* queTGFTOP = nullptr;  // TOP version of the header
  db::Query* insTGFVAR = nullptr;  // link insert
  db::DataSet* Fonte = nullptr;    // the source being included

  // The datasets of dmKitRateio.cpp, created on first use with the module as
  // parent.
  db::Query *queVarOrigLote = nullptr, *queProducao = nullptr, *queEntradas = nullptr, *delMP = nullptr;
  db::Query *queCortePai = nullptr, *updCorteFilhos = nullptr, *queTemFilhoInativo = nullptr;
  db::Query *queVarOrig = nullptr, *queVarOrigUpd = nullptr;

  // Working state of one inclusion.
  int ProximaSequencia = 0;
  qint64 TotalComponentes = 0;  // four decimal places
  int SeqMaiorComponente = 0;
  qint64 TotalMaiorComponente = 0;
  bool ModoFormula = false;
  TDateTime DataHora = 0;  // server date and time recorded by AbreNota
  int UltimoProduto = 0;

 private:
  TDmTSI& dm_;
  // The state of dmKit.cpp.
  struct Interno;
  std::unique_ptr<Interno> d_;
};

// The shared instance, created on first use and owned by the application.
TdmKit& DmKit();
