#pragma once
// Costs of notes and running average costs. After notes are confirmed,
// changed or cancelled, their cost rows (TGFCUS) are recomputed through the
// formula evaluator (CalculaCustoNota) and CalculaCustoMedio walks every
// cost row of a period in key and date order, carrying the stock quantity
// and value forward and writing each row's averages (CUSMEDICM, CUSSEMICM,
// CUSMED). The module also gives a note's items their cost (CUSTO) and
// computes an item's ST base from the cost of recent entries, recording what
// it used in TGFCTD. Each caller creates its own instance and frees it.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPair>
#include <functional>
#include <memory>

#include "platform/os/DateTime.h"

class TDmTSI;
class TfrmAvaliador;
namespace db {
class Query;
struct BoundValue;
}  // namespace db

class TdmCusto : public QObject {
  Q_OBJECT
 public:
  explicit TdmCusto(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmCusto() override;

  // Progress texts of the average-cost walk ("C.M.Produto: " + product);
  // an empty text clears the display.
  using Progresso = std::function<void(const QString&)>;

  // ---- Average cost (dmCustoMedio.cpp) ---------------------------------

  // Rewrites the averages of the cost rows from dtInicio to the whole day
  // of dtFim for the company (text; "0" all), narrowed by the filter
  // conditions; mensagem receives "%d linha(s) afetadas.". Starts a
  // transaction when none is open and rolls it back on any error; inside a
  // caller's transaction the caller decides.
  void CalculaCustoMedio(const QString& codEmp, const QStringList& filtros, QString& mensagem,
                         const Progresso& progresso, bool somenteDiario, TDateTime dtFim, TDateTime dtInicio);

  // The same walk narrowed by key columns of the cost rows (CODPROD,
  // CODEMP, CODLOCAL or CONTROLE) equal to their values, each value bound;
  // any other column is refused.
  void CalculaCustoMedioChaves(const QString& codEmp, const QList<QPair<QString, QVariant>>& chaves,
                               QString& mensagem, const Progresso& progresso, bool somenteDiario, TDateTime dtFim,
                               TDateTime dtInicio);

  // ---- Note costs and ST base (dmCustoNota.cpp) ------------------------

  // Recomputes the cost rows of the note's items; mensagem receives
  // "%d linha(s) afetadas." with the number of items. Same transaction rule
  // as CalculaCustoMedio.
  void CalculaCustoNota(int nuNota, QString& mensagem);
  // The earliest cost date of the items of the last CalculaCustoNota (the
  // callers start the average-cost walk from it); 01/01/2100 when none.
  TDateTime DataInicialCusto() const { return dataInicialCusto_; }
  // Sets TGFITE.CUSTO of the note's items from the recomputed cost rows,
  // which are not kept (computed inside a savepoint that is always rolled
  // back); optionally reprices the linked requisition items.
  void AtualizaCustoItens(int nuNota, bool reprecificaRequisicoes);
  // ST base of an item from the average variable cost of the product's
  // recent entries, or from a recent quotation; records TGFCTD rows in the
  // cache.
  double BaseSTCusto(int nuNota, int sequencia, double quantidade, const QString& controle, int codLocal,
                     int codProd);
  // Writes the cached TGFCTD rows (on failure discards them and re-raises).
  void AplicaCustosST();
  // Discards the cached TGFCTD rows.
  void CancelaCustosST();
  // Deletes the item's TGFCTD rows (nuNota 0: nothing).
  void ExcluiCustosST(int nuNota, int sequencia);

  // The evaluator the module owns.
  TfrmAvaliador& Avaliador();

 protected:
  TDmTSI& dm_;
  std::unique_ptr<TfrmAvaliador> avaliador_;
  TDateTime dataInicialCusto_ = 0;
  // The key conditions of CalculaCustoMedioChaves while it runs.
  QList<QPair<QString, QVariant>> chavesFiltro_;

  // Settings read at creation (dmCusto.cpp).
  QString campoDataCusto_;          // DTNEG, DTENTSAI, DTFATUR, DTMOV or HRENTSAI
  bool modoHora_ = false;           // DTPATUCUST 1 and CUSTOCOMHORA "S"
  QList<int> topsDespreza_;         // DESPTOPCUSTO
  bool cusMedSoma_ = false;         // CUSMEDSOMA
  QList<int> topsCotacao_;          // COTCSTDEVTOP
  int diasCotacao_ = 0;             // COTCSTDEVDIA
  int dtCompCalcCusto_ = 0;         // DTCOMPCALCCUSTO
  int custoDec_ = 2;                // CUSTODEC
  TDateTime inicioControleEstoque_ = 0;  // DTNEG of the note INICIOCONTEST


  // ---- Average-cost walk state (dmCustoMedio.cpp) ----------------------
  // Moments of the walk: whole seconds counted from 30/12/1899 00:00:00.
  using Instante = qint64;
  // The state of one walk: settings, the row being walked, the running
  // values of its group and the group's movement read once.
  struct TPasseioCusto;
  struct TMovimentoDia;
  // The walk over the rows of the open query; the kardex variant runs it
  // when operation types are left out of costs (DESPTOPCUSTO).
  void PasseiaCustos(TPasseioCusto& p, db::Query& linhas);
  void CalculaCustoMedioKardex(TPasseioCusto& p, db::Query& linhas);
  void NovoGrupoDiario(TPasseioCusto& p);
  void PassoDiario(TPasseioCusto& p, bool novoGrupo);
  void PassoHora(TPasseioCusto& p, bool novoGrupo);
  // Opening quantities of the company (q) and of the second company (q2)
  // at a moment.
  void SaldoAnterior(TPasseioCusto& p, Instante data, double& q, double& q2);
  double SaldoInicialKardex(TPasseioCusto& p, Instante data);
  // The latest cost row of the keys before the moment, with its note's
  // TIPMOV.
  void AbreCustoAnterior(TPasseioCusto& p, Instante data);
  // Entries less exits from `de` to `ate` (`ate` to the end of its day when
  // it has no time); 0 when `ate` lies before `de`.
  void MovimentoPeriodo(TPasseioCusto& p, Instante de, Instante ate, double& m, double& m2);
  // Entries in the window and the complement units of a price complement.
  void EntradasPeriodo(TPasseioCusto& p, Instante de, Instante ate, double& e, double& e2, int& u1, int& u2);
  // The company's exits in the window, valued row by row (2 places) at the
  // two costs.
  void AbreSaidas(TPasseioCusto& p, Instante de, Instante ate, double cusComICMS, double cusSemICMS, double& qtd,
                  double& valorComICMS, double& valorSemICMS);
  // The cost of a sales return from the origin items' cost rows; false when
  // it has no origin with a cost.
  bool CustoDevolucao(TPasseioCusto& p, double& entradaComICMS, double& entradaSemICMS, double& totalComICMS,
                      double& totalSemICMS);
  void GravaLinhaCusto(TPasseioCusto& p);
  void InsereCustoEmpresaDesmembrada(TPasseioCusto& p);
  void LeMovimentoGrupo(TPasseioCusto& p);
  // The key conditions of the group's movement (TGFESE, alias E), with
  // their values.
  QString ChavesMovimento(const TPasseioCusto& p, QList<QPair<QString, db::BoundValue>>& params) const;

  // ---- Note costs and ST base state (dmCustoNota.cpp) ------------------

  // What the cost work needs of a note header: whether it qualifies
  // (confirmed, pricing TOP), the companies, the movement and the cost date
  // (complement dates taken from the origin note when so configured).
  struct CabecalhoCustoNota {
    bool existe = false;
    bool qualifica = false;
    QString tipMov;
    int codEmp = 0;
    int codEmpNegoc = 0;
    TDateTime dataCusto = 0;
  };
  CabecalhoCustoNota LeCabecalhoCustoNota(int nuNota);
  // The company, location and control a cost of the item is kept under.
  int EmpresaCustoItem(const CabecalhoCustoNota& cab, int sequencia) const;
  // The note date field that dates costs, checked against the known fields.
  QString CampoDataCustoNota() const;

  // TGFCTD rows computed by BaseSTCusto and not yet applied, and the items
  // whose stored rows the apply deletes first.
  struct CustoST {
    int nuNota = 0, sequencia = 0, nuNotaOrig = 0, sequenciaOrig = 0;
    TDateTime dhCusto = 0;
    double vlrCus = 0;
    int nuNotaCotacao = 0;  // 0: not a quotation (null)
    int codUsu = 0;
    TDateTime dhAlter = 0;
  };
  QList<CustoST> custosST_;
  QList<QPair<int, int>> itensCustoST_;
};
