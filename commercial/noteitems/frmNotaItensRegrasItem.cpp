// The smaller rules the store check of an item calls: orders and notes
// handed to a warehouse, the same product twice, the TOP's restrictions, the
// company of the stock locations, the item's CFOP, IPI and ICMS, the lot a
// store generated, a partner's location and the employee's company.
#include <QRegularExpression>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/listas.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

using num::Decimal;

// Checks and adjusts a note item against warehouse, repetition, TOP, company and tax rules. The
// rules read the item through Campo and Dec, the header through CampoCab and the TOP through
// CampoTOP; most refuse by throwing, while the repeated-product rule returns its message.
// ValoresIniciais is the shared baseline that the warehouse and typed-tax rules compare the row
// with. Typed taxes take two steps: GravaICMSDigitado only notes in ImpostosDigitados which rows
// to write, and EscreveImpostosDigitados must follow it to write them. In the same way DefineCFOP
// stores the base CFOP from which AjustaCFOPItem works out the item's own.
void TfrmNotaItensGrade::VinculaItensPai(TfrmNotaItens* pai) {
  ConfiguraMateriaPrima(dynamic_cast<TfrmNotaItensGrade*>(pai));
}

// Gives 0 both when no parent grid is linked and when the parent has no current product, so
// callers need no test of ItensPai.
int TfrmNotaItensGrade::ProdutoPrincipal() const { return ItensPai ? ItensPai->ProdutoAtual() : 0; }

void TfrmNotaItensGrade::ValidaPedidoEnviadoWis(int codEmp, qint64 ordemCarga) {
  // The order's load order is the number the outside warehouse knows.
  std::unique_ptr<TdmAdmPedidos> adm = RegistroDmAdmPedidos::Nova();
  // The module is created for this one question and freed on the way out, also when the refusal is
  // thrown.
  if (adm->JaEnviadoWis(0, codEmp, ordemCarga, false))
    throw Exception(QString::fromUtf8("Pedido enviado ao Wis não pode ser alterado"));
}

// Recomputes the cached flag and must run again when the movement type or the TOP changes. A value
// of UTILIZAWMS other than "N", even an empty one, counts as using the warehouse. CSTIPI is set up
// again here because its lock depends on the TOP too.
void TfrmNotaItensGrade::AtualizaWMS() {
  NotaNoWMS = EhTipMovWMS(TipMov) && DataSetTOP != nullptr && CampoTOP("UTILIZAWMS") != QLatin1String("N");
  ConfiguraCSTIPI();
}

// The IPI tax situation has entry codes on purchases and their returns (C,
// D, O) and exit codes on sales and theirs (E, P, V), none elsewhere; it is
// typed only where there are codes and the TOP takes typed taxes ("B").
void TfrmNotaItensGrade::ConfiguraCSTIPI() {
  // Both conditions are needed to type: a movement with codes under a TOP whose CALCICMS is "C"
  // still leaves the field locked.
  const bool temCodigos = !ItensCodigoFiscal(QStringLiteral("CSTIPI")).isEmpty();
  SomenteLeitura("CSTIPI", !(temCodigos && CampoTOP("CALCICMS") == QLatin1String("B")));
}

// The tests on movement and TOP come first, so that the warehouse module is asked only about notes
// it could hold.
void TfrmNotaItensGrade::ValidaAlteracaoWMS() {
  if (!EhTipMovWMS(TipMov) || CampoTOP("UTILIZAWMS") == QLatin1String("N") || DataSetTOP == nullptr) return;
  if (!RegistroDmWMS::Instancia().NotaEnviadaWMS(NuNota(), CampoTOP("TIPATUALWMS"))) return;
  // Compares the stored quantity with the one in ValoresIniciais, so an edit that ends at the same
  // stored number passes. Other fields, such as the price, are not held back here.
  if (Dec("QTDNEG") != ValoresIniciais.qtdNeg)
    throw Exception(QString::fromUtf8(
        "Ped./Nota já enviado para Carga/Descarga no WMS \"Qtde Negociada\" não pode ser alterada."));
  if (Campo("CODPROD").AsInteger() != ValoresIniciais.codProd)
    throw Exception(
        QString::fromUtf8("Ped./Nota já enviado para Carga/Descarga no WMS \"Cód.Produto\" não pode ser alterado."));
}

// The TOP decides with "S" or "N"; with anything else, including empty, the installation's
// parameter decides.
bool TfrmNotaItensGrade::PermiteProdutoRepetido() {
  const QString top = CampoTOP("PRODREP");
  if (top == QLatin1String("S")) return true;
  if (top == QLatin1String("N")) return false;
  return Ligado(QStringLiteral("ACEITARPRODREP"));
}

// Returns an empty text when the item may stay and the message otherwise; it is the caller that
// decides whether to refuse.
QString TfrmNotaItensGrade::VerificaProdutoRepetido() {
  if (PermiteProdutoRepetido() || !OnLine()) return {};
  // Raw material of an item ("D") is compared only with the materials of the same parent item, so
  // one material may serve two parents. Other items are compared only with rows that are not "D".
  const bool materiaPrimaDoItem = Campo("USOPROD").AsString().trimmed() == QLatin1String("D");
  // A repeat means the same product, location and lot together: the same product with another lot
  // passes. The item's own sequence is left out, or an edited row would find itself.
  QStringList sql{QStringLiteral("SELECT I.SEQUENCIA FROM TGFITE I"),
                  QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA <> :SEQUENCIA AND I.SEQUENCIA > 0"),
                  QStringLiteral("AND I.CODPROD = :CODPROD AND I.CODLOCALORIG = :CODLOCAL AND I.CONTROLE = :CONTROLE")};
  if (materiaPrimaDoItem)
    sql << QStringLiteral("AND I.USOPROD = 'D' AND EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = I.NUNOTA AND")
        << QStringLiteral("V.SEQUENCIA = I.SEQUENCIA AND V.NUNOTAORIG = I.NUNOTA AND V.SEQUENCIAORIG = :SEQUENCIAORIG)");
  else
    sql << QStringLiteral("AND I.USOPROD <> 'D'");
  // On these orders the same product may repeat for different CODEXEC values; a row without one
  // counts as 0.
  const bool mesmoExecutante = TipMov == QLatin1Char('P') && Ligado(QStringLiteral("ACEITARPRODREPE"));
  if (mesmoExecutante) sql << QStringLiteral("AND COALESCE(I.CODEXEC, 0) = :CODEXEC");
  sql << QStringLiteral("ORDER BY I.SEQUENCIA");
  // Created at the first use and owned by the form, then reused by later checks.
  if (!queProdRep) {
    queProdRep = new db::Query(this, &dsetSingle->Database());
    queProdRep->setObjectName(QStringLiteral("queProdRep"));
  }
  // The statement's text changes with the case, so the query is closed before it gets the new SQL,
  // and the parameters are set only after that.
  queProdRep->Close();
  queProdRep->SQL = sql;
  // An item without a lot is searched as a single blank, the value the item list puts in CONTROLE
  // for no lot.
  const QString controle = Campo("CONTROLE").AsString().isEmpty() ? QStringLiteral(" ") : Campo("CONTROLE").AsString();
  queProdRep->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  queProdRep->ParamByName(QStringLiteral("SEQUENCIA")).SetValue(Campo("SEQUENCIA").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CODPROD")).SetValue(Campo("CODPROD").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CODLOCAL")).SetValue(Campo("CODLOCALORIG").AsInteger());
  queProdRep->ParamByName(QStringLiteral("CONTROLE")).SetValue(controle);
  // This parameter exists only when the raw-material clause was added, so the same flag must guard
  // the clause and the value. The same holds for CODEXEC below.
  if (materiaPrimaDoItem)
    queProdRep->ParamByName(QStringLiteral("SEQUENCIAORIG"))
        .SetValue(ItensPai && ItensPai->dsetSingle->Active() ? ItensPai->Campo("SEQUENCIA").AsInteger() : 0);
  if (mesmoExecutante) queProdRep->ParamByName(QStringLiteral("CODEXEC")).SetValue(Campo("CODEXEC").AsInteger());
  queProdRep->Open();
  // The rows come ordered by sequence, so the message names the lowest one. The text is built
  // before the query closes.
  const QString r = queProdRep->IsEmpty()
                        ? QString()
                        : QString::fromUtf8("Já existe na sequência %1.")
                              .arg(queProdRep->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  queProdRep->Close();
  return r;
}

// Checks the header's restrictions first and the item's after them. Without the main module or a
// TOP there is nothing to check against.
void TfrmNotaItensGrade::ValidaRestricoesItem() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const int top = static_cast<int>(CampoCab("CODTIPOPER").toLongLong());
  if (!dm || top == 0) return;
  TdmRestTOP& rest = DmRestTOP();
  rest.ValidaRestricoesTOP(top, CampoCab("CODPARC").toLongLong(), static_cast<int>(CampoCab("CODTIPVENDA").toLongLong()),
                           static_cast<int>(CampoCab("CODEMP").toLongLong()),
                           static_cast<int>(CampoCab("CODVEND").toLongLong()), dm->CodUsuLogado, CampoCab("SERIENOTA"));
  // With this parameter on, raw material "D" skips the product restrictions, but the header's were
  // already checked above.
  if (Ligado(QStringLiteral("INIBESELECUSOPD")) && Campo("USOPROD").AsString().trimmed() == QLatin1String("D")) return;
  const int produto = ProdutoAtual();
  // Without the product module the group goes in as 0.
  rest.ValidaRestricoesTOPItem(top, produto, dmProd ? dmProd->CodGrupoProd(produto) : 0,
                               Campo("CODLOCALORIG").AsInteger());
}

int TfrmNotaItensGrade::LocalDoParceiro(qint64 parceiro) {
  // The locations' partner is an installation's own column; the partner's
  // code is bound, not pasted into the statement.
  if (!dsetSingle->Database().Catalog().ColumnExists(QStringLiteral("TGFLOC"), QStringLiteral("AD_CODPARC"))) return 0;
  // MIN settles on the lowest code when the partner has several locations; a partner with none
  // gives 0.
  return static_cast<int>(dsetSingle->Database()
                              .SelectValue(QStringLiteral("SELECT MIN(CODLOCAL) FROM TGFLOC WHERE AD_CODPARC = :CODPARC"),
                                           {{QStringLiteral("CODPARC"), db::BoundValue{parceiro}}})
                              .toLongLong());
}

// The employee's company wins when the header has one; 0 or empty falls back to the note's
// company.
int TfrmNotaItensGrade::EmpresaFuncionario() const {
  const qint64 func = CampoCab("CODEMPFUNC").toLongLong();
  return static_cast<int>(func != 0 ? func : CampoCab("CODEMP").toLongLong());
}

// ---- company of the stock locations -------------------------------------------------------

bool TfrmNotaItensGrade::EmpresaCompativel(qint64 empresa, qint64 empresaLocal) {
  // Two codes 500 apart are the two books of one company: 3 fits 3 and 503, and 503 fits 3, but 3
  // does not fit 4.
  return empresa == empresaLocal || empresa == empresaLocal + 500 || empresaLocal == empresa + 500;
}

// Gives 0 when the installation lacks the AD_CODEMP column or the location has no company.
// ValidaEmpresaLocal takes that 0 as "leave the item's company alone".
qint64 TfrmNotaItensGrade::EmpresaDoLocal(qint64 local) {
  if (!dsetSingle->Database().Catalog().ColumnExists(QStringLiteral("TGFLOC"), QStringLiteral("AD_CODEMP"))) return 0;
  return Cadastro(QStringLiteral("SELECT AD_CODEMP FROM TGFLOC WHERE CODLOCAL = :C"), local).toLongLong();
}

// Sets the item's company from its location, then looks for stock under that company. The check of
// origin and destination closes the method even when these two steps do not apply.
void TfrmNotaItensGrade::ValidaEmpresaLocal() {
  const int produto = ProdutoAtual();
  const bool porLocal = dmProd && produto > 0 && dmProd->UsaLocal(produto);
  // When this is true, dmProd is known to be set, which the stock step below relies on.
  const bool aplica = EhVenda && Inteiro(QStringLiteral("TOPTRANSFIE")) != 0 && porLocal && TfrmNotaItensGrade::DmAtivo() &&
                      !DmEst().PedidoComPrecoParceiro(QString(TipMov), static_cast<int>(CampoTOP("CODTIPOPER").toLongLong()));
  if (aplica) {
    // 1. The item's company follows its location's, in the header's book.
    const qint64 doLocal = EmpresaDoLocal(Campo("CODLOCALORIG").AsInteger());
    // The location gives the company and the header gives the book, below 500 or from 500 up.
    // Header 3 with location 507 gives 7, and header 503 with location 7 gives 507; equal codes
    // stay as they are.
    if (doLocal != 0) {
      const qint64 cab = CampoCab("CODEMP").toLongLong();
      qint64 empresa = cab;
      if (doLocal != cab) {
        if (cab < 500)
          empresa = doLocal >= 500 ? doLocal - 500 : doLocal;
        else
          empresa = doLocal >= 500 ? doLocal : doLocal + 500;
      }
      // Must come before step 2, which reads CODEMP back to know where to look for stock.
      Poe("CODEMP", empresa);
    }
    // 2. The product has stock at the location in either book.
    bool ligadoAOutraNota = false;
    // A return ("D") whose item is linked to an item of another note skips the stock check. The
    // query selects a constant, so a valid result only means that a row exists.
    if (TipMov == QLatin1Char('D'))
      ligadoAOutraNota = dsetSingle->Database()
                             .SelectValue(QStringLiteral("SELECT 1 FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = "
                                                         ":SEQUENCIA AND NUNOTAORIG <> :NUNOTA"),
                                          {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                                           {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}})
                             .isValid();
    // Three things waive the check: a TOP that does not move stock, a return linked to another
    // note, and a product whose ValEst is "N".
    if (CampoTOP("ATUALEST") != QLatin1String("N") && !ligadoAOutraNota &&
        dmProd->ValEst(produto).trimmed() != QLatin1String("N")) {
      const qint64 empresa = Campo("CODEMP").AsInteger();
      // The other book of the same company: 7 gives 507, and 507 gives 7.
      const qint64 outra = empresa >= 500 ? empresa - 500 : empresa + 500;
      // Only the existence of a stock row counts, in either book; neither its balance nor its lot
      // is looked at.
      const bool existe =
          dsetSingle->Database()
              .SelectValue(QStringLiteral("SELECT 1 FROM TGFEST WHERE CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL AND "
                                          "CODEMP IN (:CODEMP, :OUTRA)"),
                           {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(produto)}},
                            {QStringLiteral("CODLOCAL"), db::BoundValue{Campo("CODLOCALORIG").AsInteger()}},
                            {QStringLiteral("CODEMP"), db::BoundValue{empresa}},
                            {QStringLiteral("OUTRA"), db::BoundValue{outra}}})
              .isValid();
      if (!existe) throw Exception(QString::fromUtf8("Produto não encontrado p/este Local/Controle na tabela de Estoque."));
    }
  }
  ValidaEmpresaLocalDestino();
}

// Runs only with VORDALINE on and for a product that uses locations. A transfer has its
// destination checked first, against the negotiation company; the origin is then checked against
// the item's company.
void TfrmNotaItensGrade::ValidaEmpresaLocalDestino() {
  const int produto = ProdutoAtual();
  if (!Ligado(QStringLiteral("VORDALINE")) || !dmProd || produto <= 0 || !dmProd->UsaLocal(produto)) return;
  // The destination field may be missing from the data set, so it is looked up without being
  // required.
  if (db::Field* dest = dsetSingle->FindField(QStringLiteral("CODLOCALDEST")); dest && EhTransferencia) {
    const qint64 doDestino = EmpresaDoLocal(dest->AsInteger());
    if (!EmpresaCompativel(CampoCab("CODEMPNEGOC").toLongLong(), doDestino))
      throw Exception(QString::fromUtf8("Empresa Negociação/Local Destino inválido."));
  }
  if (!EmpresaCompativel(Campo("CODEMP").AsInteger(), EmpresaDoLocal(Campo("CODLOCALORIG").AsInteger())))
    throw Exception(QString::fromUtf8("Empresa/Local inválido."));
}

// ---- CFOP, IPI and ICMS of the item ------------------------------------------------------------

void TfrmNotaItensGrade::DefineCFOP(int codCfo, bool interestadual) {
  // A new base CFOP of the note: the next recalculation adjusts the items'.
  if (codCfo != 0 && (codCfo != CFOPNota || interestadual != NotaInterestadual)) CFOPAlterado = true;
  // Stored only after the comparison above, which needs the old pair. A code of 0 is stored as
  // well but raises no flag.
  CFOPNota = codCfo;
  NotaInterestadual = interestadual;
}

// Works from the TOP's third-party code or from the note's base CFOP, never from the item's
// present one, so running it again does not pile up adjustments.
void TfrmNotaItensGrade::AjustaCFOPItem() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (!dm || !DataSetTOP) return;
  // Under "G" the item's CFOP is left alone until the note has status "L".
  if (CampoTOP("CALCICMS") == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L")) return;
  // A TOP with ATUALLIVFIS "N" leaves the CFOP untouched, unless the note is a fiscal coupon.
  if (CampoTOP("ATUALLIVFIS") == QLatin1String("N") && !EhCupomFiscal()) return;
  const int produto = ProdutoAtual();
  int cfop = 0;
  const qint64 terceiros = CampoTOP("CODCFO_TERC").toLongLong();
  if (Campo("TERCEIROS").AsString().trimmed() == QLatin1String("S") && terceiros != 0) {
    // Third parties' goods: the TOP's CFOP, in the state or out of it.
    cfop = static_cast<int>(terceiros);
    // The first digit tells the reach of the operation: 5102 becomes 6102 out of the state, and
    // 6102 becomes 5102 inside it. A code starting with 3 is left as it is.
    const int milhar = cfop / 1000;
    if (NotaInterestadual && (milhar == 1 || milhar == 5 || milhar == 7)) cfop += 1000;
    if (!NotaInterestadual && (milhar == 2 || milhar == 6 || milhar == 8)) cfop -= 1000;
  } else {
    const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
    TdmImpostosProdutoEmpresa& impostos = ImpostosProdutoEmpresa();
    const qint64 garantido = Inteiro(QStringLiteral("CODOBSGARANTIDO"));
    // The product counts as without substitution when the note carries the guaranteed observation
    // and RECALCCFOGAR is off. The test for 0 keeps a note without an observation from matching an
    // unset parameter.
    const QString tipSubst = garantido != 0 && !Ligado(QStringLiteral("RECALCCFOGAR")) &&
                                     CampoCab("CODOBSPADRAO").toLongLong() == garantido
                                 ? QStringLiteral("N")
                                 : impostos.TipoSubstProduto(empresa, produto);
    // ISS applies only if the company, the TOP and the product all say so.
    const bool iss = Cadastro(QStringLiteral("SELECT CALCISS FROM TGFEMP WHERE CODEMP = :C"), empresa).toString().trimmed() ==
                         QLatin1String("S") &&
                     CampoTOP("TEMISS") == QLatin1String("S") && dmProd && dmProd->TemISS(produto) == QLatin1String("S");
    const int grupo = dmProd ? dmProd->CodGrupoProd(produto) : 0;
    // The third argument turns true from a bonus of 99.99 per cent up, so a percentage just short
    // of 100 still counts as a full bonus.
    cfop = dm->AjustaCFOP(tipSubst, ClassifICMS, Dec("PERCDESCBONIF") >= Decimal::De(99.99), iss,
                          dmProd ? dmProd->ClasSubTrib(produto) : 0, dm->ValorGrupoProduto(grupo), CFOPNota,
                          static_cast<int>(Campo("CODTRIB").AsInteger()), Campo("BASEICMS").AsFloat(),
                          Campo("BASESUBSTIT").AsFloat(), QString(TipMov), impostos.UsoProduto(empresa, produto));
  }
  // A result of 0 means no code was found and keeps the present one. The row goes into edit only
  // for a real change, and posting it is left to the caller.
  if (cfop != 0 && cfop != Campo("CODCFO").AsInteger()) {
    if (dsetSingle->State() == db::DataSetState::Browse) dsetSingle->Edit();
    Poe("CODCFO", cfop);
  }
}

// VLRIPI is written with its handlers off, because its change handler clears the ICMS and
// recomputes the discount.
void TfrmNotaItensGrade::LimpaIPI() {
  Poe("ALIQIPI", 0);
  Poe("BASEIPI", 0);
  PoeSemEvento("VLRIPI", 0);
}

// With ICMSPANASMPS on, an item on the raw-material tab is taxed as the parent's product instead
// of its own.
int TfrmNotaItensGrade::ProdutoFiscal() {
  if (Ligado(QStringLiteral("ICMSPANASMPS")) && AbaMateriaPrima) return ProdutoPrincipal();
  return ProdutoAtual();
}

void TfrmNotaItensGrade::CalculaICMS(bool notaInteira) {
  const QString uso = Campo("USOPROD").AsString().trimmed();
  // Raw materials ("M" and "D") carry no ICMS of their own unless CALCIMPMP is on.
  if (!Ligado(QStringLiteral("CALCIMPMP")) && (uso == QLatin1String("M") || uso == QLatin1String("D"))) return;
  auto* motor = MotorNumeracao();
  if (!motor || !Cabecalho || !DataSetTOP) return;
  motor->CarregaNota(NuNota());
  const auto cab = [this](const char* c) { return static_cast<int>(CampoCab(c).toLongLong()); };
  // A value held for the header wins over the one in the partner's record.
  const QString ipiIncICMS =
      !IPIIncICMSCabecalho.isEmpty()
          ? IPIIncICMSCabecalho
          : Cadastro(QStringLiteral("SELECT IPIINCICMS FROM TGFPAR WHERE CODPARC = :C"), CampoCab("CODPARC").toLongLong())
                .toString();
  // The engine writes the item's tax fields, also those the user may not
  // type into: every field is writable while it works.
  QList<db::Field*> travados;
  // Only fields that were locked are noted, so that just those are locked again. Calculated fields
  // stay out of it.
  for (int i = 0; i < dsetSingle->FieldCount(); ++i)
    if (db::Field& f = dsetSingle->Fields(i); f.ReadOnly && !f.IsCalculated()) {
      f.ReadOnly = false;
      travados << &f;
    }
  // Locks the fields again even if the engine throws. The list is declared before the guard, so it
  // still exists when the guard runs.
  const auto retrava = qScopeGuard([&travados] {
    for (db::Field* f : travados) f->ReadOnly = true;
  });
  motor->CalculaICMSItem(notaInteira, EhCompra, dsetSingle->State() == db::DataSetState::Edit, ProdutoFiscal(),
                         DataSetTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime(), cab("CODPARCREMETENTE"),
                         cab("CODPARCDEST"), cab("CODPARC"), cab("CODEMPNEGOC"), cab("CODEMP"), cab("CODTIPOPER"),
                         QString(TipMov), ClassifICMS, CampoTOP("CALCICMS"), *dsetSingle, Ligado(QStringLiteral("STEMBUT")),
                         ipiIncICMS);
}

// Returns true when the user's typed taxes apply to this edit, even if nothing changed, and false
// when they do not: an insertion, a TOP other than "D", a null base or another product.
bool TfrmNotaItensGrade::GravaICMSDigitado() {
  // Cleared before any test, so that marks from an earlier item cannot reach this one.
  ImpostosDigitados = {};
  if (dsetSingle->State() != db::DataSetState::Edit || CampoTOP("CALCICMS") != QLatin1String("D") ||
      Campo("BASEICMS").IsNull() || Campo("CODPROD").AsInteger() != ValoresIniciais.codProd)
    return false;
  const TValoresIniciais& antes = ValoresIniciais;
  auto* motor = MotorNumeracao();
  const bool simples = motor && motor->EmpresaSimplesNacional(static_cast<int>(Campo("CODEMP").AsInteger()));
  // Total and discount are compared too: a new item value counts as a change even when the tax
  // fields kept their numbers.
  const bool icmsIgual = Dec("VLRTOT") == antes.vlrTot && Dec("VLRDESC") == antes.vlrDesc &&
                         Dec("BASEICMS") == antes.baseICMS && Dec("VLRICMS") == antes.vlrICMS &&
                         Dec("ALIQICMS") == antes.aliqICMS && Campo("CSOSN").AsInteger() == antes.csosn;
  // The rows are written inside the store's transaction (see
  // VerificaItemNaTransacao), so that a later refusal leaves none.
  if (!icmsIgual) ImpostosDigitados.icms = simples ? !Dec("BASEICMS").Zero() : true;
  const bool stIgual = Dec("BASESUBSTIT") == antes.baseSubstit && Dec("VLRSUBST") == antes.vlrSubst;
  // A Simples Nacional company gets a row only for a base other than 0; for other companies a base
  // of 0 is written too, and only null holds it back.
  if (!stIgual) ImpostosDigitados.st = simples ? !Dec("BASESUBSTIT").Zero() : !Campo("BASESUBSTIT").IsNull();
  return true;
}

void TfrmNotaItensGrade::EscreveImpostosDigitados() {
  // The marks are copied and cleared first, so that a second call, or one after a failure below,
  // does not write them again.
  const TImpostosDigitados pendentes = ImpostosDigitados;
  ImpostosDigitados = {};
  if (!pendentes.icms && !pendentes.st) return;
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // The tax module's own pending changes go out before the statements below, which then have the
  // last word on these rows.
  if (dm) TdmDadosImpostos::Instancia().AplicaAlteracoes();
  db::Connection& c = dsetSingle->Database();
  const db::BoundValue nota{NuNota()}, seq{Campo("SEQUENCIA").AsInteger()};
  if (pendentes.icms)
    c.ExecSQL(QStringLiteral("UPDATE TGFDIN SET BASERED = :BASE, VALOR = :VALOR, ALIQUOTA = :ALIQ, CST = :CST "
                             "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = 1 AND CODINC = 1"),
              {{QStringLiteral("BASE"), db::BoundValue{Dec("BASEICMS").Valor()}},
               {QStringLiteral("VALOR"), db::BoundValue{Dec("VLRICMS").Valor()}},
               {QStringLiteral("ALIQ"), db::BoundValue{Dec("ALIQICMS").Valor()}},
               {QStringLiteral("CST"), db::BoundValue{Campo("CSOSN").AsInteger()}},
               {QStringLiteral("NUNOTA"), nota},
               {QStringLiteral("SEQUENCIA"), seq}});
  if (!pendentes.st) return;
  const Decimal baseST = Dec("BASESUBSTIT"), baseICMS = Dec("BASEICMS");
  // The rate covers both taxes over the substitution base: ICMS 18 plus ST 12 on a base of 150
  // gives 20. A base of 0 gives 0 instead of a division by zero.
  const Decimal aliq = baseST.Zero() ? Decimal()
                                     : ((Dec("VLRICMS") + Dec("VLRSUBST")) / baseST * Decimal::Inteiro(100)).Arredonda(2);
  // Kept as a ratio, not a percentage: a base of 140 over 100 gives 1.4. It is 0 when the ICMS
  // base is not above 0 or not below the ST base.
  const Decimal iva = baseICMS > Decimal() && baseICMS < baseST ? (baseST / baseICMS).Arredonda(4) : Decimal();
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUNOTA"), nota}, {QStringLiteral("SEQUENCIA"), seq}};
  // A missing row is first inserted with its fixed columns only, so that the single UPDATE below
  // fills old and new rows alike.
  if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND "
                                    "CODIMP = 2 AND CODINC = 1"),
                     chave)
           .isValid())
    c.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VLRCRED, CST, RETEMFIN, PERCVLR) "
                             "VALUES (:NUNOTA, :SEQUENCIA, 2, 1, 0, :CST, 'N', 'P')"),
              chave + QList<QPair<QString, db::BoundValue>>{
                          {QStringLiteral("CST"), db::BoundValue{Campo("CSOSN").AsInteger()}}});
  c.ExecSQL(QStringLiteral("UPDATE TGFDIN SET BASE = :BASE, BASERED = :BASE, ALIQUOTA = :ALIQ, VALOR = :VALOR, "
                           "IVA = :IVA, DHALTER = :DHALTER, CODUSU = :CODUSU "
                           "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODIMP = 2 AND CODINC = 1"),
            chave + QList<QPair<QString, db::BoundValue>>{
                        {QStringLiteral("BASE"), db::BoundValue{baseST.Valor()}},
                        {QStringLiteral("ALIQ"), db::BoundValue{aliq.Valor()}},
                        {QStringLiteral("VALOR"), db::BoundValue{Dec("VLRSUBST").Valor()}},
                        {QStringLiteral("IVA"), db::BoundValue{iva.Valor()}},
                        {QStringLiteral("DHALTER"), db::BoundValue{dm ? os::ToQDateTime(dm->DataHoraServidor())
                                                                      : QDateTime::currentDateTime(),
                                                                  db::FieldType::DateTime}},
                        {QStringLiteral("CODUSU"), db::BoundValue{static_cast<qint64>(dm ? dm->CodUsuLogado : 0)}}});
}

// Takes the lot generated for a purchased raw material as the initial one, so that a later
// comparison with ValoresIniciais does not see it as the user's change.
void TfrmNotaItensGrade::GuardaLoteGerado() {
  if (EhCompra && !Ligado(QStringLiteral("EDITLOTEMPCPA")) && Campo("USOPROD").AsString().trimmed() == QLatin1String("M") &&
      CampoTOP("MPNUMAUTLOTE") == QLatin1String("S"))
    ValoresIniciais.controle = Campo("CONTROLE").AsString();
}
