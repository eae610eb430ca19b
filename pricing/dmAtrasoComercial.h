#pragma once
// The commercial checks of a sales document: overdue titles of a partner (or
// of its head office), the blocks on the partner record, the liberation
// lookup over TSILIB, the full set of checks of one note (ValidarNota: blocks,
// payment terms, overdue titles, credit limits, minimum and maximum sale, TOP
// flags, discounts, bonuses, freight, origin documents, fixed assets, minimum
// profit and margin), the partner check before an order is picked and the
// daily production capacity in cubic metres.
//
// One instance serves the process (DmAtraso()); it is registered as the
// implementation of the checks that the release frame reaches through
// TdmAtraso (base/servicos/IDmAtraso.h). It keeps open queries and the opened
// partner between calls and is not reentrant.
//
// Amounts are currency: qint64 scaled by 10,000.
//
// Sources: dmAtrasoComercial.cpp (creation, settings, overdue titles, blocks,
// liberations, capacity, partner check, bonus balance), dmAtrasoNota.cpp (the
// steps of ValidarNota), dmAtrasoDesconto.cpp (the discount checks).
#include <QString>
#include <QStringList>
#include <memory>

#include "base/servicos/IDmAtraso.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TDMGeraFin;
class TdmDesconto;
class TdmLimCredito;
class TdmMargem;
class TdmTPVTaxas;
class TfrmAvaliador;
class TfrmSolicitLibLimite;
namespace db {
class Query;
}

// Settings read once at creation ("= S": true only for "S"; "<> N": true
// unless "N").
struct TParamAtraso {
  bool ValM3DtEnt = false;       // VALM3DTENT = S
  bool UsaTolerInadimp = false;  // USATOLERINADIMP = S
  bool BloqMatriz = false;       // BLOQMATRIZ = S
  int ValDescMax = 0;            // VALDESCMAX
  int AliqDesc = 0;              // ALIQDESC
  bool DescBonif = false;        // DESCBONIF = S
  bool EditMPSomPreco = false;   // EDITMPSOMPRECO = S
  bool BxaFutLcAtra = true;      // BXAFUTLCATRA <> N
  bool BloqVendaVist = false;    // BLOQVENDAVIST = S
  qint64 LimCIF = 0;             // LIMCIF, as currency
  bool VOrdAline = false;        // VORDALINE = S
  bool DescFOB = false;          // DESCFOB = S
};

class TdmAtrasoComercial : public TdmAtraso {
 public:
  explicit TdmAtrasoComercial(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmAtrasoComercial() override;

  TDmTSI& Dm() const { return dm_; }
  TParamAtraso Param;

  // ---- overdue titles ---------------------------------------------------------------
  // Opens the overdue titles of the partner, or of its head office with
  // ATRASMATRIZ on, at the reference date (0: the default one). Partner 0
  // raises "Não existe atraso para o parceiro zero.".
  void Abre(int codParc, TDateTime data = 0);
  // These three raise "A função ABRE deve ser executada primeiro." before
  // any Abre.
  QString MensagemAtraso();
  int DiasAtraso();
  qint64 ValorAtraso();
  // Head office (CODPARCMATRIZ) and tolerance (TOLERINADIMP) of the partner.
  void AbreMatriz(int codParc);
  int CodParcMatriz() const;

  // ---- partner blocks ---------------------------------------------------------------
  void AvisoBloqueio(int codParc);
  void MensagemBloqueio(int codParc);
  void VerificaBloqueioPrazo(int codParc);
  // Partner check before an order is picked; raises on refusal.
  void ValidaParceiro(const QString& modoAtraso, int codParc, qint64 nuNota);
  // Forgets the partner whose block notice was shown last, so that one
  // confirmation shows its partner's notice again (in the one-notice mode of
  // VORDALINE a notice is otherwise shown once per partner in a row).
  void IniciaConfirmacao();

  // ---- the note ---------------------------------------------------------------------
  // (Re)opens the note query (TGFCAB with its negotiation-type and TOP
  // versions) and the partner of the note.
  void AbreNota(qint64 nuNota);
  bool EhVendaVista();
  bool EhVendaVistaOuConsumidor();
  bool EhCupomFiscal();
  // The note base of the profit, margin and negotiation-discount checks.
  qint64 BaseNota();
  qint64 ValorItensBonificados(qint64 nuNota);

  // ---- liberations ------------------------------------------------------------------
  // True when a liberation covers the current value; limite >= 0 is a
  // ceiling, < 0 a floor of its absolute value; limite comes back moved as
  // the rule says. May register a request (solicitou).
  bool VerificaLiberacao(qint64 nuNota, int evento, qint64& limite, qint64 atual, double total, bool& solicitou,
                         bool mostraDialogo, int sequencia = 0, const QString& observacao = QString());
  void MarcaLiberacaoItem(qint64 nuNota, int evento, const QString& observacao, const QString& tabela,
                          int sequencia);
  // Removes the open requests (VLRLIBERADO 0, not rejected) of the event
  // for the note being validated.
  void ExcluiLiberacaoPendente(int evento);
  // The TSILIB table of an event: "TGFITE" for the item events, else
  // "TGFCAB".
  static QString TabelaEvento(int evento);

  // ---- the checks of a note ---------------------------------------------------------
  void ValidarNota(qint64 nuNota, QStringList& avisos, QStringList& pendentes, QStringList& erros) override;
  void ValidarCapM3(qint64 nuNota, QStringList* pendentes, bool mostraDialogo, QStringList* erros);
  void SaldoBonificacaoProjeto(int codProj, qint64& limite, qint64& usado);
  // The labels of the checks run by the last ValidarNota, last one last.
  QStringList Rastro;

  // ---- discount checks (dmAtrasoDesconto.cpp) ---------------------------------------
  // Step 13 of ValidarNota: the item, note and negotiation-type checks
  // (events 25, 2, 1) and the negotiation formula (event 21), with the
  // removal of their open requests; with VALDESCMAX 0 only the removals.
  void ValidaDescontosNota(QStringList& avisos, QStringList& erros, QStringList& pendentes);
  void ValidarDesconto(qint64 nuNota, QStringList& erros, QStringList& pendentes, QStringList& avisos,
                       qint64& somaDescMax, qint64& descTotal, qint64& somaBruto, bool& excluiEv25, bool& excluiEv2,
                       bool& excluiEv1);
  // For the current row of the item query.
  void DescontoItem(bool abatimentoICMS, qint64& descMax, qint64& desconto, qint64& bruto, qint64& abatimento);
  double PercDescMaxItem();
  QString ClassificacaoICMS();
  bool DescontoQuantidadeNota();
  // Step 23: the item formula check (event 27) and the fiscal-coupon stop.
  void ValidaFormulaItens(QStringList& avisos, QStringList& erros, QStringList& pendentes);

  // ---- auxiliary modules, created on first use and owned by the module --------------
  TDMGeraFin& GeraFin();
  TfrmAvaliador& Avaliador();
  TdmDesconto& Desconto();
  TdmMargem& Margem();
  TdmLimCredito& LimCredito();
  TdmTPVTaxas& TPVTaxas();

  // The queries shared by the sources (opened by AbreNota and the partner
  // opening): the note row and the partner row.
  db::Query* queNota = nullptr;
  db::Query* queParceiro = nullptr;
  // The item rows and the group maximum of the discount checks, created on
  // first use with the module as parent (dmAtrasoDesconto.cpp).
  db::Query* queItensDesc = nullptr;
  db::Query* queDescGrupo = nullptr;

 private:
  TDmTSI& dm_;
  // The state of dmAtrasoComercial.cpp and dmAtrasoNota.cpp.
  struct Interno;
  std::unique_ptr<Interno> d_;
};

// The shared instance, created on first use; registers itself as the
// implementation of TdmAtraso.
TdmAtrasoComercial& DmAtraso();
// The shared instance when one was made (by DmAtraso or the registered
// factory) and still lives; null otherwise. Nothing is created.
TdmAtrasoComercial* DmAtrasoExistente();
void RegistraDmAtrasoComercial();
// Creates the shared instance when missing, then opens the partner's
// overdue titles.
void AbreAtraso(int codParc, TDateTime data = 0);
