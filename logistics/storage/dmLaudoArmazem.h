#pragma once
// The analysis reports of stored grain ("laudos"): a note item's report
// (TGACLL) holds one result per characteristic (TGACLR); each result falls
// in a limit row (TGACLI) of a classification standard (TGACLT), which
// gives its discount percent (or a formula). The module answers billing,
// the note header, the note engine and the weighing: whether the reports of
// a note are approved, whether a release of an out-of-standard quantity
// (event 38 on the item) is missing, the return note of a rejected one, the
// weight to discount, the seed-lot checks; and it keeps the rules of the
// report window: a new report with its characteristics, a typed result's
// standard and discount, the report's standard, the confirmation with its
// release request and transgenic record, and the approval by hand.
// Registered behind base/servicos/IDmLaudo.h; no operation commits a
// caller's transaction (the confirmation and the approval run in a
// transaction of their own, a savepoint inside a caller's).
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "base/servicos/IDmLaudo.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
}

// One result of a report as the rules read it (RESULTADO is stored as
// text: a blank or unreadable text is no value).
struct TResultadoLaudo {
  int CodClc = 0;
  std::optional<num::Decimal> Resultado;
  num::Decimal Descontar;
  int CodClt = 0;
  QString ExigLib;
  int CodVinc = 0;  // 0: not linked to a parent characteristic
  QString NomeClc;
  bool TemPadrao = false;  // CODCLT names a standard
};

class TdmLaudoArmazem : public TdmLaudo {
 public:
  explicit TdmLaudoArmazem(TDmTSI& dm, QObject* dono = nullptr);
  TDmTSI& Dm() const { return dm_; }

  // Settings read at creation.
  bool DescontoCascata = false;   // DESCLAUDOCASCAT
  bool PadraoPorProduto = false;  // USAPRODPADCLASS
  bool ConfSemLaudo = false;      // CONFSEMLAUDO
  QString SerieDevConf;           // SERIEDEVCONF (the user's own first)
  QList<qint64> Graus;            // divisors of the product-group levels 0 to 4

  // ---- the interface -----------------------------------------------------------------
  void PurezaGerminacao(qint64 nuNota, double& pureza, double& germinacao) override;
  bool ExigeLiberacao(qint64 nuNota) override { return LaudoExigeLiberacao(nuNota); }
  bool FaltaLiberacao(qint64 nuNota) override;
  // Refuses a pending or too small release; with a rejected one, the
  // conference quantities and the return note (its NUNOTA; 0 when none).
  qint64 GeraDevolucaoLaudo(qint64 nuNota) override;
  bool LaudosAprovados(qint64 nuNota) override;
  bool LaudoItemConforme(qint64 nuNota, int sequencia) override;
  num::Decimal PesoDescontar(qint64 nuNota, num::Decimal peso) override;
  void GravaPesosClassificacao(qint64 nuNota, qint64 notaRomaneio, num::Decimal pesoBruto,
                               num::Decimal tara) override;

  // ---- rules of a note and of a report --------------------------------------------------
  bool LaudoAprovado(qint64 nuCll);
  bool LaudoExigeLiberacao(qint64 nuNota);
  bool LiberacaoLaudoReprovada(qint64 nuNota);
  bool LiberacaoReprovada(qint64 nuCll);
  void ConfereItensNota(qint64 nuNota);
  void AjustaConferenciaDevolucao(qint64 nuNota);
  qint64 GeraNotaDevolucao(qint64 nuNota);
  void SolicitaLiberacaoLaudo(qint64 nuCll, int sequencia);
  void ApagaLiberacaoLaudo(qint64 nuCll);
  bool LaudoTemLiberacao(qint64 nuCll);
  void ValidaLiberacaoLaudo(qint64 nuCll);
  static QString PreparaFormulaPesoDescontar(const QString& formula, int codTdc, num::Decimal resultado);

  // The qualifying items of a note (a standard exists for the product, or
  // for its group or an upper level of it; SEQUENCIA > 0) with their latest
  // confirmed report (0: none), that number highest first: SEQUENCIA,
  // CODPROD, NUCLL.
  QList<QVariantMap> ItensComPadrao(qint64 nuNota);
  // The results of a report joined to their characteristic and standard
  // (results naming no standard are left out), by ORDEM then CODCLC.
  QList<TResultadoLaudo> Resultados(qint64 nuCll);
  // The same for every result of the report, with or without a standard.
  QList<TResultadoLaudo> TodosResultados(qint64 nuCll);

  // ---- the report window's rules --------------------------------------------------------
  // The limit row a result falls in among the active standards of the
  // product (or of its group levels): the first by MAXIMO. None: standard 0
  // and discount 0. A FORMULADESC gives the discount through TdmArmAval.
  struct TDescontoResultado {
    int CodClt = 0;
    num::Decimal Descontar;
  };
  TDescontoResultado CalculaDesconto(qint64 nuCll, int codClc, num::Decimal resultado);
  // A new open report of the note item (NUCLL from the counter "TGACLL")
  // with one empty result per characteristic of the product's standards.
  qint64 NovoLaudo(qint64 nuNota, int sequencia);
  // Stores a typed result (null: cleared) with its discount and standard,
  // the parents' sums, and the report's standard.
  void GravaResultado(qint64 nuCll, int codClc, std::optional<num::Decimal> resultado);
  // The report's standard: the standard of highest CLASSIFICACAO among its
  // results (ties keep the first read).
  void AtualizaPadraoLaudo(qint64 nuCll);
  // Refuses a change to a report of a confirmed note (unless CONFSEMLAUDO).
  void ValidaNotaConfirmada(qint64 nuNota);
  // "C&onfirmar": completeness, release request, STATUS "L", transgenic
  // record, in one transaction under the report's lock; then the approval.
  // Raises "O último Laudo informado não está positivo." when not approved
  // (the report stays confirmed).
  void ConfirmaLaudo(qint64 nuCll);
  // The transgenic group of the report's item and, with NOTAMODTRANSG, the
  // service note (created open and confirmed by the note engine); inside
  // the caller's transaction.
  void RegistraTransgenico(qint64 nuCll);
  qint64 GeraNotaServicoTransgenico(qint64 nuCll, int grupo);
  // Deletes an open report with its results (a confirmed one is refused).
  void ExcluiLaudo(qint64 nuCll);
  // "Aprovar laudo fora do padrão": the item's last report, confirmed and
  // not yet approved, stamped with the approving user and the server time.
  void AprovaLaudo(qint64 nuCll);
  // Runs between the confirmation's (and the approval's) first read, as the
  // window shows the report, and its transaction, which reads the report
  // again under its lock (tests hold two sessions there).
  std::function<void()> AposLerLaudo;

 private:
  db::Connection& C() const;
  QVariantMap Laudo(qint64 nuCll);
  QString CondicaoPadrao(const QString& aliasPro, const QString& produto) const;
  void GravaLaudo(qint64 nuCll, const QString& sets, const QList<QPair<QString, QVariant>>& valores);
  int CodTdcDaNota(qint64 nuNota);
  TDmTSI& dm_;
};

// The integer of a masked group code's first level: the characters before
// the first "." padded on the right with "0" to the code's width.
qint64 CodigoGrupoGrau1(const QString& texto, int largura);
// The last day of the month PRAZOVAL months after the month of the test's
// conclusion.
TDateTime ValidadeLaudo(TDateTime dhConcTeste, int prazoVal);
// The printed report's weights: net without the impurity discount (the net
// itself when there is none), and the weight the current result discounts.
num::Decimal PesoSemImpureza(num::Decimal pesoBruto, num::Decimal tara, std::optional<num::Decimal> descImpureza);
num::Decimal PesoKGResultado(num::Decimal pesoBruto, num::Decimal tara, num::Decimal descontarAtual, bool atualEhImpureza,
                             num::Decimal descImpureza);
// A stored result text as a number (decimal point or comma); none when
// blank or unreadable.
std::optional<num::Decimal> NumeroResultado(const QVariant& v);
// The text stored for a result.
QString TextoResultado(num::Decimal v);

// Installs the module behind the interface (program start).
void RegistraDmLaudoArmazem(TDmTSI& dm);
