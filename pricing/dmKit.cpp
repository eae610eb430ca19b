/*
 * Breaks a kit item of a commercial note into component items, prices them and links them to the
 * kit. The components come from a product formula (ExplodeFormula), from the production note of a
 * batch (ExplodeKitLote, then ExplodeItens) or from a caller's data set (IncluirItensLista). All
 * three set Fonte and call IncluirItens, which fills the live item buffer queTGFITE row by row and
 * leaves some lot-controlled products to IncluirItensPorLote. Stock check and pricing read that
 * buffer, so product, location, control and quantity must be in it first. The totals kept in
 * members then let ExplodeItens spread the kit's value.
 */
#include "pricing/dmKit.h"

#include <QPointer>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IDmSuvinil.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmMargem.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"
#include "platform/os/TextosConversao.h"

namespace {
namespace dmKit {

// Marker line inside the batch query. IncluirItensPorLote swaps it for a real NOT IN condition
// when locations are left out; otherwise it stays in the text as a plain SQL comment, so the query
// is valid either way.
const QString kKitMarcaLocais = QStringLiteral("/*AND CODLOCAL NOT IN ()*/");
const QString kKitSemEstoqueMP = QStringLiteral("Não existe estoque suficiente para MP: ");
const QString kKitNaoDivide = QStringLiteral(
    "Não preparado para dividir quantidade quando parâmetro '#13''Explode Componentes na aba de MP' estiver ligado.");
const QString kKitEstoqueInsuficiente = QStringLiteral("Estoque insuficiente. Este item não será efetivado.");

// Money values kept as whole ten-thousandths.

// Sets a parameter of a caller's query when the query has it.
void KitParamSeHouver(db::Query& q, const char* nome, const QVariant& valor) {
  // The location query belongs to the caller of ExplodeFormula and may filter by fewer columns
  // than this module offers, so a parameter it lacks is skipped.
  if (db::Param* p = q.Params().FindParam(QLatin1String(nome))) p->SetValue(valor);
}

// Runs `fn` and always runs `fim` afterwards.
template <typename F, typename G>
void KitSempre(F&& fn, G&& fim) {
  // Both paths call `fim` exactly once, and an exception from `fn` goes on to the caller after the
  // cleanup. A plain `return` inside `fn` leaves only the lambda, so the cleanup still runs then.
  try {
    fn();
  } catch (...) {
    fim();
    throw;
  }
  fim();
}

}  // namespace dmKit
}  // namespace

// Working state behind the public class: the internal queries and the values that one step of an
// explosion leaves for the next. The struct does not delete the queries it points to.
struct TdmKit::Interno {
  db::Query *queMaxSeq = nullptr, *queTGFPRO = nullptr, *quePesqLote = nullptr, *queNUNOTAPROD = nullptr,
            *quePesqPai = nullptr, *quePesquisaITE = nullptr, *queDelKit = nullptr, *queDelVinculos = nullptr,
            *queRecalcValor = nullptr, *updRecalcValor = nullptr, *queSoma = nullptr, *queVariacao = nullptr,
            *queTGFICP = nullptr, *queTGFCUS = nullptr, *queLoteAntigoPrimeiro = nullptr;
  // IncluirItensPorLote edits a copy of this text, so the marker for left-out locations is there
  // again for the next product.
  QStringList sqlLoteAntigo;  // the batch query as created, restored before every use
  // Points to the caller's query and is null outside ExplodeFormula, which is how IncluirItens
  // knows whether it may search for a location.
  db::Query* queLocais = nullptr;  // candidate locations, only inside ExplodeFormula
  QString statusLoteUsado;         // status of the last candidate-location search
  // Divisor used by IncluirItens when it is called with `dividir`; ExplodeItens sets it from the
  // production note before that call.
  double qtdProduzida = 1;         // quantity of the kit item in the production note
  // The TOP version open in queTGFTOP.
  bool topAberta = false;
  // Key of the open version; AbreTOP compares both parts to avoid opening the same row again.
  int topCodTipOper = 0;
  TDateTime topDhAlter = 0;
};

// Reads the settings once and then creates the queries. The settings must come first because the
// text of queTGFCUS contains Param.ColunaCusto. A setting changed later is not picked up by the
// code here until a new instance is made.
TdmKit::TdmKit(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  setObjectName(QStringLiteral("dmKit"));
  RegistraRotinasEstoque();
  RegistraRotinasPreco();
  CriarDmProd();
  RegistroDmNumeracao::Instancia();

  // ---- settings ----
  const QVariant locDest = dm_.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(INTEIRO, 0) FROM TSIPAR WHERE CHAVE = 'LOCDESTMPKIT' AND CODUSU = 0"));
  // An invalid result leaves the setting unset, which differs from a row with a null value:
  // COALESCE turns that into 0, and IncluirItens then uses location 0 as a fixed destination.
  if (locDest.isValid()) Param.LocDestMPKit = locDest.toInt();
  auto ligado = [this](const char* chave) { return dm_.ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  Param.ConvM2Kg = ligado("CONVM2KG");
  Param.TipoCusto = static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO")));
  {
    // Keeps only the column name, because queTGFCUS reads its table without an alias: an
    // expression such as T.CUSTO gives CUSTO, and one without a dot is taken whole. The name is
    // cut at 20 characters.
    const QString expr = CampoTipoCusto(Param.TipoCusto);
    const qsizetype ponto = expr.indexOf(QLatin1Char('.'));
    Param.ColunaCusto = (ponto >= 0 ? expr.mid(ponto + 1) : expr).left(20);
  }
  Param.LocalPadrao =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'LOCALPADRAO' AND CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}})
          .toInt();
  Param.LoteAutKit = ligado("LOTAUTKIT");
  // One location per line; a line that is no integer raises the list's
  // conversion error.
  const QString descLocal = dm_.ParamTexto(QStringLiteral("DESCLOCALKIT"));
  // The list is brought to one separator first, so blank entries can be dropped before the
  // conversion to integers.
  if (!descLocal.trimmed().isEmpty())
    for (const QString& local : JuntaListaInteiros(descLocal, QStringLiteral(",")).split(QLatin1Char(',')))
      if (!local.trimmed().isEmpty()) Param.DescLocalKit << local.trimmed().toInt();
  Param.MultVlrPrc = ligado("MULTVLRPRC");
  Param.PrecoKit = ligado("PRECOKIT");
  // Needs three conditions together: EDITMPSOMAEXT off, EDITMPSOMPRECO on, and the integer value
  // of EDITMPSOMPRECO equal to 1.
  Param.Rateio4Decimais = !ligado("EDITMPSOMAEXT") && ligado("EDITMPSOMPRECO") &&
                          dm_.ParamInteiro(QStringLiteral("EDITMPSOMPRECO")) == 1;
  Param.AceitaCSenha = ligado("ACEITACSENHA");

  // ---- datasets ----
  queTGFCAB = NovaConsultaComercial(
      this, dm_, "queTGFCAB",
      {QStringLiteral("SELECT NUNOTA, CODEMP, STATUSNOTA, CODPARC, CODVEND, CODTIPVENDA, TIPMOV, CODTIPOPER,"),
       QStringLiteral("  DHTIPOPER, NUMNOTA, DTNEG, PENDENTE"),
       QStringLiteral("FROM TGFCAB"), QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  // A negotiation type has several versions told apart by DHALTER; the subquery picks the newest
  // one.
  queTGFTPV = NovaConsultaComercial(
      this, dm_, "queTGFTPV",
      {QStringLiteral("SELECT TIPTAXA, TIPJURO, TAXAJURO"), QStringLiteral("FROM TGFTPV"),
       QStringLiteral("WHERE CODTIPVENDA = :CODTIPVENDA"),
       QStringLiteral("AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA)")});
  // The item buffer writes to TGFITE_ERR or to TGFITE, and the choice is made once, when this
  // instance is created.
  const bool err = DmEst().UsaTabelasErr();
  // This query serves as an insert buffer. It asks for sequence 0, while new components are
  // numbered from the highest sequence plus one, so opening it does not load the note's existing
  // items.
  queTGFITE = NovaConsultaComercial(this, dm_, "queTGFITE",
                                    {QStringLiteral("SELECT *"),
                                     err ? QStringLiteral("FROM  TGFITE_ERR") : QStringLiteral("FROM TGFITE"),
                                     QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("AND SEQUENCIA = 0")});
  queTGFITE->RequestLive = true;
  // Runs on each Append. Company and status are copied from the header, so AbreNota must have
  // opened queTGFCAB on the right note before. USOPROD 'D' is also what queDelKit and the
  // recalculation queries use to recognise a component.
  queTGFITE->OnNewRecord = [this](db::DataSet& ds) {
    for (const char* zero : {"CODCFO", "QTDCONFERIDA", "QTDENTREGUE", "BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST",
                             "VLRDESC", "BASEIPI", "VLRIPI"})
      ds.FieldByName(QLatin1String(zero)).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("USOPROD")).SetAsString(QStringLiteral("D"));
    ds.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(conv::Inteiro(*queTGFCAB, "CODEMP"));
    ds.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(queTGFCAB->FieldByName(QStringLiteral("STATUSNOTA")).AsString());
  };
  // Code and DHALTER together name one version of the operation type. The note stores both, so it
  // keeps working with the version it was created with, even after a newer one exists.
  queTGFTOP = NovaConsultaComercial(
      this, dm_, "queTGFTOP",
      {QStringLiteral("SELECT STATUSBAIXAEST, ATUALEST, ATUALESTMP, TIPMOV, VALEST"), QStringLiteral("FROM TGFTOP"),
       QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER"), QStringLiteral("AND DHALTER = :DHALTER")});
  // Binds :NUNOTA to both NUNOTA and NUNOTAORIG, so the link always stays inside one note:
  // SEQUENCIA is the component and SEQUENCIAORIG the kit item.
  insTGFVAR = NovaConsultaComercial(
      this, dm_, "insTGFVAR",
      {QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"),
       QStringLiteral("  ORDEMPROD, STATUSNOTA)"),
       QStringLiteral("VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :SEQUENCIAORIG, 0, 0, 0, :STATUSNOTA)")});

  Interno& i = *d_;
  i.queMaxSeq = NovaConsultaComercial(this, dm_, "queMaxSeq",
                                      {QStringLiteral("SELECT MAX(SEQUENCIA) AS MAXSEQ"), QStringLiteral("FROM TGFITE"),
                                       QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  i.queTGFPRO = NovaConsultaComercial(this, dm_, "queTGFPRO",
                                      {QStringLiteral("SELECT DECQTD, DECVLR, CODTAB, CODVOL"),
                                       QStringLiteral("FROM TGFPRO"), QStringLiteral("WHERE CODPROD = :CODPROD")});
  // Finds the lot-controlled items of the note with their value net of discount. That net value is
  // what ExplodeItens later spreads over the components.
  i.quePesqLote = NovaConsultaComercial(
      this, dm_, "quePesqLote",
      {QStringLiteral("SELECT ITE.CODPROD, ITE.CONTROLE, ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0) AS VLRTOT, ITE.QTDNEG,"),
       QStringLiteral("  ITE.CODEMP, ITE.SEQUENCIA"),
       QStringLiteral("FROM TGFITE ITE"), QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND ITE.SEQUENCIA > 0"),
       QStringLiteral("AND PRO.TIPCONTEST = 'L'"), QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  // Newest production note first. ExplodeItens depends on this order when it falls back to the
  // first row because no note belongs to the kit's company.
  i.queNUNOTAPROD = NovaConsultaComercial(
      this, dm_, "queNUNOTAPROD",
      {QStringLiteral("SELECT NUNOTA, CODEMP, DTNEG"), QStringLiteral("FROM TGFCAB"),
       QStringLiteral("WHERE NUMNOTA = :NUMNOTA"), QStringLiteral("AND TIPMOV = 'F'"),
       QStringLiteral("AND STATUSNOTA = 'L'"), QStringLiteral("ORDER BY DTNEG DESC, CODEMP")});
  // The EXISTS condition keeps only items that have components linked to them, so a line where the
  // same product appears without components is not taken as the parent.
  i.quePesqPai = NovaConsultaComercial(
      this, dm_, "quePesqPai",
      {QStringLiteral("SELECT ITE.QTDNEG, ITE.SEQUENCIA"), QStringLiteral("FROM TGFITE ITE"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND ITE.CODPROD = :CODPROD"),
       QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"),
       QStringLiteral("  AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA)"),
       QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  // Components linked to one parent item of the production note. Rows with zero or negative
  // quantity are left out.
  i.quePesquisaITE = NovaConsultaComercial(
      this, dm_, "quePesquisaITE",
      {QStringLiteral("SELECT ITE.*"), QStringLiteral("FROM TGFITE ITE"), QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
       QStringLiteral("AND ITE.QTDNEG > 0"),
       QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"),
       QStringLiteral("  AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA"),
       QStringLiteral("  AND VAR.SEQUENCIAORIG = :SEQUENCIA)"),
       QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  // The components of one kit item only: the other kits of the note keep
  // theirs.
  i.queDelKit = NovaConsultaComercial(
      this, dm_, "queDelKit",
      {QStringLiteral("DELETE FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("AND USOPROD = 'D'"),
       QStringLiteral("AND SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"),
       QStringLiteral("  AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA)")});
  // Removes only links whose component item is gone, so it has to run after queDelKit. Run first,
  // it would find the items still present and leave their links behind.
  i.queDelVinculos = NovaConsultaComercial(
      this, dm_, "queDelVinculos",
      {QStringLiteral("DELETE FROM TGFVAR"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
       QStringLiteral("AND NUNOTAORIG = :NUNOTA"), QStringLiteral("AND SEQUENCIAORIG = :SEQUENCIA"),
       QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = TGFVAR.NUNOTA"),
       QStringLiteral("  AND ITE.SEQUENCIA = TGFVAR.SEQUENCIA)")});
  // Shared by queRecalcValor and queSoma so that the sum covers exactly the rows that get
  // revalued; a condition changed for one must hold for the other. QTDNEG <> 0 also protects the
  // division that computes the unit value.
  const QStringList componentesDoKit{
      QStringLiteral("FROM TGFITE ITE"), QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
      QStringLiteral("AND ITE.USOPROD = 'D'"), QStringLiteral("AND ITE.QTDNEG <> 0"),
      QStringLiteral("AND ITE.SEQUENCIA > 0"),
      QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("  AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA"),
      QStringLiteral("  AND VAR.SEQUENCIAORIG = :SEQUENCIAORIG)")};
  i.queRecalcValor = NovaConsultaComercial(
      this, dm_, "queRecalcValor",
      QStringList{QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.QTDNEG, ITE.VLRTOT, ITE.VLRUNIT,"),
                  QStringLiteral("  ITE.VLRDESC, ITE.PERCDESC")} +
          componentesDoKit + QStringList{QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  i.updRecalcValor = NovaConsultaComercial(
      this, dm_, "updRecalcValor",
      {QStringLiteral("UPDATE TGFITE SET VLRTOT = :VLRTOT, VLRUNIT = :VLRUNIT, VLRDESC = :VLRDESC,"),
       QStringLiteral("  PERCDESC = :PERCDESC"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
       QStringLiteral("AND SEQUENCIA = :SEQUENCIA")});
  i.queSoma = NovaConsultaComercial(
      this, dm_, "queSoma",
      QStringList{QStringLiteral("SELECT SUM(ITE.VLRTOT) AS SOMA, SUM(ITE.VLRDESC) AS TOTDESC")} + componentesDoKit);
  // The main formula is chosen by order: highest FORMPRINCIPAL first, then the lowest VARIACAO.
  // AbreFormula uses the first row only.
  i.queVariacao = NovaConsultaComercial(
      this, dm_, "queVariacao",
      {QStringLiteral("SELECT VARIACAO, FORMPRINCIPAL"), QStringLiteral("FROM TGFFCP"),
       QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CODLOCAL = :CODLOCAL"),
       QStringLiteral("AND CONTROLE = :CONTROLE"), QStringLiteral("ORDER BY FORMPRINCIPAL DESC, VARIACAO")});
  // The aliases give formula columns the names of item columns (CODPROD, QTDNEG, CODLOCALORIG,
  // CONTROLE), so IncluirItens can read a formula and a note's items with the same code. A
  // VARIACAO of 0 switches the variation filter off.
  i.queTGFICP = NovaConsultaComercial(
      this, dm_, "queTGFICP",
      {QStringLiteral("SELECT ICP.CODMATPRIMA AS CODPROD, ICP.QTDMISTURA AS QTDNEG, ICP.CODVOL, ICP.DESVIOPADRAO,"),
       QStringLiteral("  ICP.ATUALESTOQUE, ICP.VARIACAO, ICP.CODLOCALMP AS CODLOCALORIG, ICP.CONTROLEMP AS CONTROLE,"),
       QStringLiteral("  ICP.CODETAPA, ICP.FIXO, ICP.PRECO, PRO.USALOCAL, PRO.TIPCONTEST, PRO.PESOLIQ"),
       QStringLiteral("FROM TGFICP ICP"), QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ICP.CODMATPRIMA"),
       QStringLiteral("WHERE ICP.CODPROD = :CODPROD"), QStringLiteral("AND ICP.CODLOCAL = :CODLOCAL"),
       QStringLiteral("AND ICP.CONTROLE = :CONTROLE"),
       QStringLiteral("AND (:VARIACAO = 0 OR ICP.VARIACAO = :VARIACAO)"),
       QStringLiteral("ORDER BY ICP.VARIACAO, ICP.CODETAPA, ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP")});
  // The cost column comes from the fixed list of cost types.
  i.queTGFCUS = NovaConsultaComercial(
      this, dm_, "queTGFCUS",
      {QStringLiteral("SELECT ") + (Param.ColunaCusto.isEmpty() ? QStringLiteral("0") : Param.ColunaCusto) +
           QStringLiteral(" AS CUSTO, DTATUAL"),
       QStringLiteral("FROM TGFCUS"), QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CODEMP = :CODEMP"),
       QStringLiteral("AND CODLOCAL = :CODLOCAL"), QStringLiteral("AND CONTROLE = :CONTROLE"),
       QStringLiteral("ORDER BY DTATUAL DESC")});
  // Offers batches with free stock, meaning stock minus reservations, that have not expired, the
  // earliest expiry first so that it is used up first. STATUSLOTE 'N' accepts a batch of any
  // status; another value must match exactly.
  i.sqlLoteAntigo = QStringList{
      QStringLiteral("SELECT CODLOCAL, CONTROLE, DTVAL, ESTOQUE - COALESCE(RESERVADO, 0) AS ESTOQUE"),
      QStringLiteral("FROM TGFEST"),
      QStringLiteral("WHERE CODPROD = :CODPROD"),
      QStringLiteral("AND CODEMP = :CODEMP"),
      QStringLiteral("AND CONTROLE <> ' '"),
      QStringLiteral("AND ESTOQUE - COALESCE(RESERVADO, 0) > 0"),
      QStringLiteral("AND DTVAL >= :DTHOJE"),
      QStringLiteral("AND (:STATUSLOTE = 'N' OR STATUSLOTE = :STATUSLOTE)"),
      dmKit::kKitMarcaLocais,
      QStringLiteral("ORDER BY DTVAL")};
  i.queLoteAntigoPrimeiro = NovaConsultaComercial(this, dm_, "queLoteAntigoPrimeiro", i.sqlLoteAntigo);
}

// Defined here because std::unique_ptr needs the complete Interno type to delete it, and that type
// is complete only in this file.
TdmKit::~TdmKit() = default;

namespace {
namespace dmKit {
// A QPointer becomes null by itself when the object is destroyed, so DmKit never returns a
// reference to a module that died with its owner.
QPointer<TdmKit>& KitCompartilhado() {
  static QPointer<TdmKit> kit;
  return kit;
}
}  // namespace dmKit
}  // namespace

TdmKit& DmKit() {
  // Owned by the central data module; the pointer clears itself when the
  // instance goes, so the next user makes a new one.
  QPointer<TdmKit>& kit = dmKit::KitCompartilhado();
  if (!kit) kit = new TdmKit(DmTSI(), &DmTSI());
  return *kit;
}

// ---- opening ---------------------------------------------------------------------------

int TdmKit::AbreNota(qint64 nuNota) {
  // Inside a transaction the header row stays locked until it ends: a second
  // session adding items to the note waits here and then reads the
  // sequences the first one left.
  if (dm_.dba.InTransaction()) {
    // The dialect supplies the lock clause as text to append. When it gives none, no locking read
    // is made.
    const QString trava = dm_.dba.GetDialect().RowLockSql();
    if (!trava.isEmpty())
      dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava,
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  }
  // Opens everything the inclusion needs for one note and returns its highest item sequence, so
  // the caller starts at that value plus one. The header goes first because the payment terms are
  // looked up by its CODTIPVENDA.
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
  queTGFTPV->Close();
  queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(conv::Inteiro(*queTGFCAB, "CODTIPVENDA"));
  queTGFTPV->Open();
  queTGFITE->Close();
  queTGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFITE->Open();
  db::Query& max = *d_->queMaxSeq;
  max.Close();
  max.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  max.Open();
  const int maior = static_cast<int>(conv::Inteiro(max, "MAXSEQ"));
  max.Close();
  // One server moment is kept for the whole inclusion, so all components are priced against the
  // same date and time.
  DataHora = dm_.DataHoraServidor();
  return maior;
}

void TdmKit::AbreTOP(int codTipOper, TDateTime dhAlter) {
  Interno& i = *d_;
  // Opens the operation type only when the code or its version moment changes, since several
  // inclusions in a row often share the same one.
  if (i.topAberta && queTGFTOP->Active() && i.topCodTipOper == codTipOper && i.topDhAlter == dhAlter) return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
  queTGFTOP->Open();
  i.topAberta = true;
  i.topCodTipOper = codTipOper;
  i.topDhAlter = dhAlter;
}

namespace {
namespace dmKit {

// The stock check of the component in the item buffer: a shortage that may
// not pass stops the inclusion (after its box, as an abort).
void KitVerificaEstoque(TdmKit& kit, const QString& reserva) {
  // Goes on only if the component takes stock out or reserves it. With quantity 5 and ATUALESTOQUE
  // -1 the product is -5, so stock is checked; with ATUALESTOQUE 1 it is checked only for reserva
  // 'S' and an operation whose VALEST is not 'N'.
  TDmTSI& dm = kit.Dm();
  const TParamKit& Param = kit.Param;
  db::Query& ite = *kit.queTGFITE;
  const double qtd = conv::Numero(ite, "QTDNEG");
  const qint64 atualEstoque = conv::Inteiro(ite, "ATUALESTOQUE");
  if (qtd * atualEstoque >= 0 &&
      (reserva != QLatin1String("S") || conv::Texto(*kit.queTGFTOP, "VALEST") == QLatin1String("N")))
    return;
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  const QString statusLote = conv::Texto(ite, "STATUSLOTE");
  // Blank values are normalised first: stock without a control is stored under a single space, and
  // 'N' stands for no particular batch status.
  const TEstoqueValidado est = ValidaEstoque312(dm.dba, conv::Inteiro(ite, "CODEMP"), conv::Inteiro(ite, "CODPROD"),
                                                conv::Inteiro(ite, "CODLOCALORIG"),
                                                controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle,
                                                statusLote.isEmpty() ? QStringLiteral("N") : statusLote);
  const double disponivel = est.quantidade;
  const QString valEst = est.valEst;
  // The user has already seen the message, so EAbort stops the inclusion without a second error
  // box.
  if (valEst == QLatin1String("I")) {
    ui::ShowMessage(QStringLiteral("Produto inativo ou inexistente na tabela de Estoque."));
    throw EAbort();
  }
  // From here on only a real shortage remains. The product's own setting decides: 'N' lets it
  // pass, 'A' may ask for an authorisation, and other values end in the insufficient stock error.
  if (std::fabs(qtd) <= disponivel || valEst == QLatin1String("N")) return;
  if (valEst != QLatin1String("A")) GeraErro(kKitEstoqueInsuficiente, false);
  if (!Param.AceitaCSenha) return;
  // A negative balance does not increase the shortage. For 8 requested, 5 available gives 3
  // missing, while -2 available gives 8 and not 10.
  const double falta = disponivel > 0 ? std::fabs(qtd) - disponivel : std::fabs(qtd);
  double liberado = 0;
  // Asks for the release of the missing quantity on this item. If it is refused, the exception
  // leaves the transaction opened in IncluirItens and the component is not posted.
  if (!DmEst().VerificaLiberacao(conv::Inteiro(*kit.queTGFCAB, "NUNOTA"), 10, liberado, falta, 0, QStringLiteral("Est"),
                                 static_cast<int>(conv::Inteiro(ite, "SEQUENCIA")), kit.DescricaoLiberacao(), true))
    throw Exception(kKitEstoqueInsuficiente);
}

}  // namespace dmKit
}  // namespace

// ---- inclusion -------------------------------------------------------------------------

void TdmKit::IncluirItens(qint64 nuNota, int seqKit, double fator, const QString& pendente, const QString& reserva,
                          const QString& modoPreco, int atualEstoque, bool dividir) {
  // The sequences are read under the header's lock, which holds until the
  // transaction ends: without an open one the inclusion runs in its own.
  dm_.dba.InOwnTransaction([&] {
    // Adds one item per row of Fonte, from its current row to the end, so callers must set Fonte
    // and place it on the first row. It opens the note and its operation type itself and leaves
    // the totals in members for ExplodeItens.
    Interno& i = *d_;
    TdmProd& prod = CriarDmProd();
    ProximaSequencia = AbreNota(nuNota) + 1;
    AbreTOP(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODTIPOPER")),
            queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
    // These three describe the latest inclusion only. Without the reset, ExplodeItens would spread
    // a kit's value using the total of an earlier kit.
    SeqMaiorComponente = 0;
    TotalMaiorComponente = 0;
    TotalComponentes = 0;
    i.statusLoteUsado.clear();
    db::DataSet& fonte = *Fonte;
    const QString tipMov = conv::Texto(*queTGFCAB, "TIPMOV");
    const int codEmp = static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP"));
    db::Query& ite = *queTGFITE;

    for (; !fonte.Eof(); fonte.Next()) {
      const int codProd = static_cast<int>(conv::Inteiro(fonte, "CODPROD"));
      UltimoProduto = codProd;
      // Lot-controlled products may need several items, one per batch. IncluirItensPorLote adds
      // them all and moves ProximaSequencia on; `continue` then advances the source, which that
      // method leaves on the same row.
      if (Param.LoteAutKit && prod.TipContEst(codProd) == QLatin1String("L")) {
        IncluirItensPorLote(nuNota, seqKit, fator, pendente, reserva, modoPreco, atualEstoque, dividir);
        continue;
      }
      ite.Append();
      ite.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(conv::Inteiro(*queTGFCAB, "NUNOTA"));
      ite.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(ProximaSequencia);
      ite.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);

      // Location.
      if (prod.UsaLocal(codProd)) {
        // A configured destination wins over the location of the source row, except for notes
        // whose TIPMOV is 'T'.
        if (Param.LocDestMPKit && tipMov != QLatin1String("T")) {
          ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(*Param.LocDestMPKit);
        } else {
          int local = static_cast<int>(conv::Inteiro(fonte, "CODLOCALORIG"));
          // The search runs only when the caller gave a query and the source row names no
          // location; a location set in the formula is respected.
          if (i.queLocais && local == 0) {
            i.statusLoteUsado = prod.UsaStatusLote(codProd) == QLatin1String("S")
                                    ? queTGFTOP->FieldByName(QStringLiteral("STATUSBAIXAEST")).AsString()
                                    : QStringLiteral("N");
            db::Query& loc = *i.queLocais;
            loc.Close();
            dmKit::KitParamSeHouver(loc, "CODEMP", codEmp);
            dmKit::KitParamSeHouver(loc, "CODPROD", codProd);
            dmKit::KitParamSeHouver(loc, "STATUSLOTE", i.statusLoteUsado);
            loc.Open();
            loc.First();
            if (!loc.Eof()) {
              // Takes the first location with positive stock and keeps the first row as a
              // fallback. With location 10 at 0 and location 20 at 5, it picks 20; if both are at
              // 0, it picks 10.
              int escolhido = static_cast<int>(conv::Inteiro(loc, "CODLOCAL"));
              for (; !loc.Eof(); loc.Next())
                if (conv::Numero(loc, "ESTOQUE") > 0) {
                  escolhido = static_cast<int>(conv::Inteiro(loc, "CODLOCAL"));
                  break;
                }
              local = escolhido;
            }
            loc.Close();
          }
          // Last resort when neither the source row nor the search gave a location.
          if (local == 0) local = Param.LocalPadrao;
          ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(local);
        }
      } else {
        ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(0);
      }

      QString controle = fonte.FieldByName(QStringLiteral("CONTROLE")).AsString();
      ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(controle);
      ite.FieldByName(QStringLiteral("CODVOL")).SetValue(fonte.FieldByName(QStringLiteral("CODVOL")).Value());
      ite.FieldByName(QStringLiteral("TERCEIROS")).SetAsString(QStringLiteral("N"));
      ite.FieldByName(QStringLiteral("ATUALESTTERC")).SetAsString(QStringLiteral("N"));
      // A component that does not move stock is never left pending, whatever the caller asked for.
      ite.FieldByName(QStringLiteral("PENDENTE")).SetAsString(atualEstoque != 0 ? pendente : QStringLiteral("N"));
      ite.FieldByName(QStringLiteral("RESERVA")).SetAsString(reserva);
      ite.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(atualEstoque);
      ite.FieldByName(QStringLiteral("STATUSLOTE")).SetAsString(i.statusLoteUsado);

      // Quantity.
      double qtd = conv::Numero(fonte, "QTDNEG");
      // In formula mode the row holds the quantity for one kit, so it is multiplied: 2.5 per kit
      // and a factor of 4 give 10. Outside formula mode and without `dividir`, the source quantity
      // is used as it is and `fator` has no effect.
      if (ModoFormula) {
        if (dividir) throw Exception(dmKit::kKitNaoDivide);
        qtd = fator * qtd;
        const db::Field* tipCont = fonte.FindField(QStringLiteral("TIPCONTEST"));
        const db::Field* peso = fonte.FindField(QStringLiteral("PESOLIQ"));
        // Only products with TIPCONTEST 'I' and a weight are converted. Both fields are looked up
        // with FindField because a source other than the formula query may not have them.
        if (Param.ConvM2Kg && tipCont && tipCont->AsString().trimmed() == QLatin1String("I") && peso &&
            peso->AsFloat() != 0)
          ConverteM2Kg(controle, qtd, peso->AsFloat());
        // Written a second time because ConverteM2Kg may have put the number of pieces into the
        // control text.
        ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(controle);
      } else if (dividir) {
        // The production note holds what was used for the whole produced batch. If it used 25 to
        // make 10 and the kit sells 4, the component gets 25 * 4 / 10 = 10.
        qtd = qtd * fator / i.qtdProduzida;
      }
      ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtd);
      ite.FieldByName(QStringLiteral("QTDFORMULA")).SetAsFloat(qtd);

      // Has to come after location, control and quantity, which it reads from the buffer, and
      // before Post, so that a refused component is not saved.
      dmKit::KitVerificaEstoque(*this, reserva);

      PrecificaItem(modoPreco, PrecoComponente(fonte));
      const qint64 total = num::ParaMoeda(conv::Numero(ite, "VLRTOT"));
      // The strict comparison keeps the first of several equal components. SeqMaiorComponente
      // stays 0 if no component has a positive total, and ExplodeItens tests for that.
      if (total > TotalMaiorComponente) {
        TotalMaiorComponente = total;
        SeqMaiorComponente = ProximaSequencia;
      }
      ite.Post();
      TotalComponentes += total;
      // A seqKit of 0 means loose items with no kit above them, so no link is written.
      if (seqKit > 0) VinculaComponente(nuNota, ProximaSequencia, seqKit, conv::Texto(*queTGFCAB, "STATUSNOTA"));
      ++ProximaSequencia;
    }
  });
}

void TdmKit::IncluirItensLista(db::DataSet& fonte, qint64 nuNota, int seqKit, int atualEstoque,
                               const QString& pendente, const QString& reserva) {
  // Rewinds the caller's data set and includes all its rows with factor 1. Mode 'P' is not one of
  // the cost letters, so the price comes from the row's PRECO, if enabled, or from the price
  // table. The outer transaction covers the whole list.
  dm_.dba.InOwnTransaction([&] {
    Fonte = &fonte;
    fonte.First();
    IncluirItens(nuNota, seqKit, 1, pendente, reserva, QStringLiteral("P"), atualEstoque, false);
  });
}

// Covers the current row of Fonte with batches from stock, one item for each batch used. It must
// run inside IncluirItens, which opens the note and operation type, sets ProximaSequencia and
// holds the transaction.
void TdmKit::IncluirItensPorLote(qint64 nuNota, int seqKit, double fator, const QString& pendente,
                                 const QString& reserva, const QString& modoPreco, int atualEstoque, bool dividir) {
  if (dividir) throw Exception(dmKit::kKitNaoDivide);
  Interno& i = *d_;
  TdmProd& prod = CriarDmProd();
  db::DataSet& fonte = *Fonte;
  const int codProd = static_cast<int>(conv::Inteiro(fonte, "CODPROD"));

  // The batch query as created, without the left-out locations, which go
  // in as bound values.
  db::Query& lote = *i.queLoteAntigoPrimeiro;
  // Replacing the text needs a closed query, and the values are bound after it because the number
  // of DESCLOCAL parameters follows the list: two left-out locations give NOT IN
  // (:DESCLOCAL0,:DESCLOCAL1).
  lote.Close();
  QStringList sql = i.sqlLoteAntigo;
  if (!Param.DescLocalKit.isEmpty()) {
    QStringList marcas;
    for (int n = 0; n < Param.DescLocalKit.size(); ++n) marcas << QStringLiteral(":DESCLOCAL%1").arg(n);
    sql.replaceInStrings(dmKit::kKitMarcaLocais, QStringLiteral("AND CODLOCAL NOT IN (") + marcas.join(QLatin1Char(',')) +
                                              QStringLiteral(")"));
  }
  lote.SQL = sql;
  for (int n = 0; n < Param.DescLocalKit.size(); ++n)
    lote.ParamByName(QStringLiteral("DESCLOCAL%1").arg(n)).SetAsInteger(Param.DescLocalKit[n]);
  lote.ParamByName(QStringLiteral("DTHOJE")).SetAsDateTime(dm_.DataServidor());
  lote.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(conv::Inteiro(*queTGFCAB, "CODEMP"));
  lote.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);

  // Products that skip the stock check ('N') or may pass it by authorisation ('A') are refused,
  // because the split relies on real balances per batch.
  const QString valEst = prod.ValEst(codProd);
  if (valEst.startsWith(QLatin1Char('A')) || valEst.startsWith(QLatin1Char('N')))
    throw Exception(QStringLiteral("Rotina preparada para ser utilizada com produtos que validem estoque."));

  // Quantity still to be covered. It starts at the factor times the row's quantity and falls with
  // each batch.
  double restante = fator * conv::Numero(fonte, "QTDNEG");
  const QString statusLote = prod.UsaStatusLote(codProd) == QLatin1String("S")
                                 ? queTGFTOP->FieldByName(QStringLiteral("STATUSBAIXAEST")).AsString()
                                 : QStringLiteral("N");
  lote.ParamByName(QStringLiteral("STATUSLOTE")).SetAsString(statusLote);
  lote.Open();
  // Checked even when nothing is needed: a product without a usable batch is an error here, while
  // a quantity of zero with batches present simply adds no item.
  if (lote.IsEmpty()) throw Exception(dmKit::kKitSemEstoqueMP + QString::number(codProd));

  db::Query& ite = *queTGFITE;
  // For a need of 12 and batches of 5, 4 and 10 in order of expiry, the loop adds items of 5, 4
  // and 3 and stops in the third batch.
  for (lote.First(); restante > 0 && !lote.Eof(); lote.Next()) {
    ite.Append();
    ite.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(conv::Inteiro(*queTGFCAB, "NUNOTA"));
    ite.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(ProximaSequencia);
    ite.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(conv::Inteiro(lote, "CODLOCAL"));
    ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote.FieldByName(QStringLiteral("CONTROLE")).AsString());
    ite.FieldByName(QStringLiteral("CODVOL")).SetValue(fonte.FieldByName(QStringLiteral("CODVOL")).Value());
    ite.FieldByName(QStringLiteral("TERCEIROS")).SetAsString(QStringLiteral("N"));
    ite.FieldByName(QStringLiteral("ATUALESTTERC")).SetAsString(QStringLiteral("N"));
    ite.FieldByName(QStringLiteral("PENDENTE")).SetAsString(pendente);
    ite.FieldByName(QStringLiteral("RESERVA")).SetAsString(reserva);
    ite.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(atualEstoque);
    ite.FieldByName(QStringLiteral("STATUSLOTE")).SetAsString(statusLote);
    const double estoque = conv::Numero(lote, "ESTOQUE");
    double qtd;
    if (estoque >= restante) {
      qtd = restante;
      restante = 0;
    } else {
      qtd = estoque;
      // Rounding to six decimals removes the residue of floating-point subtraction. Without it a
      // remainder such as 0.0000000001 would open one more item or raise the shortage error after
      // the loop.
      restante = Arredonda(restante - estoque, 6);
    }
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtd);
    ite.FieldByName(QStringLiteral("QTDFORMULA")).SetAsFloat(qtd);
    // Passing 0 means no given price, so a PRECO in the source row is not used here and the price
    // comes from cost or price table.
    PrecificaItem(modoPreco, 0);
    const qint64 total = num::ParaMoeda(conv::Numero(ite, "VLRTOT"));
    // Same rule as in IncluirItens, but applied per batch: the largest component is a single item,
    // not the product's sum over its batches.
    if (total > TotalMaiorComponente) {
      TotalMaiorComponente = total;
      SeqMaiorComponente = ProximaSequencia;
    }
    ite.Post();
    TotalComponentes += total;
    if (seqKit > 0) VinculaComponente(nuNota, ProximaSequencia, seqKit, conv::Texto(*queTGFCAB, "STATUSNOTA"));
    ++ProximaSequencia;
  }
  lote.Close();
  // All batches together were not enough. The items already posted belong to the open transaction,
  // so the exception must reach it and must not be swallowed on the way.
  if (restante > 0) throw Exception(dmKit::kKitSemEstoqueMP + QString::number(codProd));
}

// Ties a component item to its kit item in the same note. Deletion, recalculation and a later
// search by parent all find components through this row, so a component without it is not treated
// as part of the kit.
void TdmKit::VinculaComponente(qint64 nuNota, int sequencia, int seqKit, const QString& statusNota) {
  insTGFVAR->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  insTGFVAR->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  insTGFVAR->ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(seqKit);
  insTGFVAR->ParamByName(QStringLiteral("STATUSNOTA")).SetAsString(statusNota);
  insTGFVAR->ExecSQL();
}

// Text that identifies the component in the authorisation request. It is built from the item
// buffer, so it must be called before the buffer moves on; location and control appear only when
// filled.
QString TdmKit::DescricaoLiberacao() {
  db::Query& ite = *queTGFITE;
  QString r = QStringLiteral("Emp.: ") + QString::number(conv::Inteiro(ite, "CODEMP")) + QStringLiteral(" Prod.: ") +
              ite.FieldByName(QStringLiteral("DESCRICAO")).AsString();
  const qint64 local = conv::Inteiro(ite, "CODLOCALORIG");
  if (local != 0) r += QStringLiteral(" Local: ") + QString::number(local);
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  if (!controle.trimmed().isEmpty()) r += QStringLiteral(" Controle: ") + controle;
  return r;
}

// Gives the price written in the source row, or 0 when the setting is off or the data set has no
// PRECO column. PrecificaItem reads 0 as a sign to look the price up.
double TdmKit::PrecoComponente(db::DataSet& fonte) {
  if (!Param.PrecoKit) return 0;
  const db::Field* preco = fonte.FindField(QStringLiteral("PRECO"));
  return preco ? preco->AsFloat() : 0;
}

// ---- pricing ---------------------------------------------------------------------------

int TdmKit::EmpresaCusto() { return DmEst().EmpresaCusto(static_cast<int>(conv::Inteiro(*queTGFITE, "CODEMP"))); }

// Cost of the item in the buffer, taken from the column chosen in the constructor. The query sorts
// the newest date first, so the first row is the current cost; without a row the cost is 0.
// Company, location and control are first mapped to the ones under which costs are kept.
double TdmKit::CustoItem() {
  db::Query& ite = *queTGFITE;
  db::Query& cus = *d_->queTGFCUS;
  cus.Close();
  cus.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(conv::Inteiro(ite, "CODPROD"));
  cus.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(EmpresaCusto());
  cus.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(LocalCusto(static_cast<int>(conv::Inteiro(ite, "CODLOCALORIG"))));
  cus.ParamByName(QStringLiteral("CONTROLE")).SetAsString(ControleCusto(ite.FieldByName(QStringLiteral("CONTROLE")).AsString()));
  cus.Open();
  cus.First();
  const double custo = cus.Eof() ? 0 : conv::Numero(cus, "CUSTO");
  cus.Close();
  return custo;
}

// True when the item is in a unit other than the product's own and that unit is registered as an
// alternative. AplicaPreco reads UnidadeAlternativaAtual right after this call, so the two must
// stay in this order.
bool TdmKit::TemVolumeAlternativo() {
  db::Query& ite = *queTGFITE;
  const int codProd = static_cast<int>(conv::Inteiro(ite, "CODPROD"));
  const QString codVol = ite.FieldByName(QStringLiteral("CODVOL")).AsString();
  if (codVol == CriarDmProd().CodVol(codProd)) return false;
  return DmEst()
      .LocalizaVolumeAlternativo(codProd, codVol, ite.FieldByName(QStringLiteral("CONTROLE")).AsString())
      .has_value();
}

// Fills cost, price and total of the item in the buffer, which must already hold product,
// location, control, unit and quantity. The price has three sources in order: product cost if the
// mode starts with a cost letter, the given price if not zero, and otherwise the price table.
void TdmKit::PrecificaItem(const QString& modoPreco, double precoInformado) {
  CarregarParamComerciais();
  db::Query& ite = *queTGFITE;
  const int codProd = static_cast<int>(conv::Inteiro(ite, "CODPROD"));
  db::Query& pro = *d_->queTGFPRO;
  pro.Close();
  pro.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  pro.Open();
  ite.FieldByName(QStringLiteral("CUSTO")).SetAsFloat(CustoItem());

  const int codLocal = static_cast<int>(conv::Inteiro(ite, "CODLOCALORIG"));
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  double preco = 0;
  static const QString letrasCusto = QStringLiteral("EGLMRSVZ");
  // Only the first letter of the mode counts. A cost mode wins even when the source row brings its
  // own price.
  if (!modoPreco.isEmpty() && letrasCusto.contains(modoPreco.at(0))) {
    preco = DmEst().CustoProduto(modoPreco.left(1), controle, codProd, codLocal,
                                 static_cast<int>(conv::Inteiro(ite, "CODEMP")));
  } else if (precoInformado != 0) {
    preco = precoInformado;
  } else {
    // The table depends on company, partner, seller, payment terms and location. Its number is
    // stored with the item, and the field is cleared when no table applies, which leaves the price
    // at 0.
    const std::optional<int> nuTab = DmEst().ObtemNuTab(
        static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP")), static_cast<int>(conv::Inteiro(*queTGFCAB, "CODPARC")),
        DataHora, codLocal, static_cast<int>(conv::Inteiro(*queTGFCAB, "CODTIPVENDA")),
        static_cast<int>(conv::Inteiro(*queTGFCAB, "CODVEND")));
    if (nuTab) {
      ite.FieldByName(QStringLiteral("NUTAB")).SetAsInteger(*nuTab);
      preco = DmEst().ObtemPreco(*nuTab, codProd, controle, DataHora, codLocal);
    } else {
      ite.FieldByName(QStringLiteral("NUTAB")).Clear();
    }
  }
  // Called while queTGFPRO is still open on this product, because AplicaPreco takes the number of
  // decimals from it.
  AplicaPreco(preco);
  // The total uses the unit price after conversion and rates, rounded to cents: 3.333 times 3 is
  // 9.999 and becomes 10.00.
  ite.FieldByName(QStringLiteral("VLRTOT"))
      .SetAsFloat(num::Dec(conv::Numero(ite, "VLRUNIT")).Vezes(num::Dec(conv::Numero(ite, "QTDNEG"))).Arredonda(2).Valor());
  // With this service available, a component must not have a total of zero. Only VLRTOT is raised;
  // the unit price stays as it was.
  if (conv::Numero(ite, "VLRTOT") == 0 && RegistroDmSuvinil::Instancia().VerificaDisponivel())
    ite.FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(0.01);
  pro.Close();
}

// Turns a base price into the item's unit price in two steps: conversion to the alternative unit,
// then the rate of the payment terms. VLRCUS keeps the price before the rate.
void TdmKit::AplicaPreco(double preco) {
  db::Query& ite = *queTGFITE;
  db::Query& pro = *d_->queTGFPRO;
  const int codProd = static_cast<int>(conv::Inteiro(ite, "CODPROD"));
  const bool proAberto = pro.Active() && !pro.IsEmpty();
  // Uses the product row opened by PrecificaItem when there is one and otherwise asks the product
  // module, so the method also works when called on its own.
  const int decVlr = static_cast<int>(proAberto ? conv::Inteiro(pro, "DECVLR") : CriarDmProd().DecVlr(codProd));
  ite.FieldByName(QStringLiteral("VLRCUS")).SetAsFloat(preco);
  if (TemVolumeAlternativo()) {
    const double multip = DmEst().UnidadeAlternativaAtual ? DmEst().UnidadeAlternativaAtual->MultipVlr : 1;
    if (multip != 1) {
      // Rounded to the product's decimals for values, so that 1.25 twice
      // stays 2.50.
      preco = num::Dec(preco).Vezes(num::Dec(multip)).Arredonda(decVlr).Valor();
      // VLRCUS normally keeps the price per base unit; with this setting it follows the converted
      // one. For a price of 1.25 and a multiplier of 12, VLRUNIT starts at 15.00 and VLRCUS is
      // 15.00 instead of 1.25.
      if (Param.MultVlrPrc) ite.FieldByName(QStringLiteral("VLRCUS")).SetAsFloat(preco);
    }
  }
  ite.FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(preco);
  // For a price of 100 and a rate of 2, 'E' with 'I' lowers the unit price to 98, 'U' with 'I'
  // raises it to 102, and 'E' with 'O' leaves it at 100 and records 2 in VLRDESC, if DescPro is
  // on. Other combinations change nothing.
  if (preco > 0 && queTGFTPV->Active() && !queTGFTPV->IsEmpty()) {
    const QString tipTaxa = conv::Texto(*queTGFTPV, "TIPTAXA");
    const QString tipJuro = conv::Texto(*queTGFTPV, "TIPJURO");
    const double taxa = conv::Numero(*queTGFTPV, "TAXAJURO");
    if (tipTaxa == QLatin1String("E") && tipJuro == QLatin1String("I")) {
      ite.FieldByName(QStringLiteral("VLRUNIT"))
          .SetAsFloat((num::Dec(preco) - num::Dec(preco).Percentual(num::Dec(taxa))).Arredonda(decVlr).Valor());
    } else if (tipTaxa == QLatin1String("E") && tipJuro == QLatin1String("O") && ParamComerciais.DescPro) {
      ite.FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(num::Dec(preco).Percentual(num::Dec(taxa)).Arredonda(4).Valor());
    } else if (tipTaxa == QLatin1String("U") && tipJuro == QLatin1String("I")) {
      ite.FieldByName(QStringLiteral("VLRUNIT"))
          .SetAsFloat((num::Dec(preco) + num::Dec(preco).Percentual(num::Dec(taxa))).Arredonda(decVlr).Valor());
    }
  }
}

// ---- width x length ----------------------------------------------------------------------

void TdmKit::ConverteM2Kg(QString& controle, double& quantidade, double pesoLiq) {
  // Reads width and length from a control such as 500X2000 and turns a number of pieces into
  // weight. An empty control leaves everything unchanged.
  if (controle.trimmed().isEmpty()) return;
  const QString texto = controle.toUpper().trimmed();
  const qsizetype x = texto.indexOf(QLatin1Char('X'));
  const QString larguraTexto = (x >= 0 ? texto.left(x) : texto).trimmed();
  const QString comprimentoTexto = x >= 0 ? texto.mid(x + 1, 15).trimmed() : QString();
  // A second X means the number of pieces is already in front, as in 4 X 500 X 2000. Returning
  // here keeps the conversion from being applied twice.
  if (comprimentoTexto.contains(QLatin1Char('X'))) return;
  auto inteiro = [](const QString& t) {
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) throw Exception(os::TextoInteiroInvalido(t));
    return v;
  };
  // Both parts must be whole numbers. A control without an X has an empty second part and
  // therefore raises the conversion error as well.
  const int largura = inteiro(larguraTexto);
  const int comprimento = inteiro(comprimentoTexto);
  // Has to come before the quantity changes, because the text records the number of pieces, padded
  // to three places.
  controle = QStringLiteral("%1 X %2 X %3")
                 .arg(QString::number(quantidade, 'f', 0), 3, QLatin1Char(' '))
                 .arg(largura)
                 .arg(comprimento);
  // Each measure is divided by 1000 and the area multiplied by the net weight. For 4 pieces of 500
  // by 2000 and a weight of 8: 0.5 * 4 * 2 * 8 = 32.
  quantidade = largura / 1000.0 * quantidade * comprimento / 1000.0 * pesoLiq;
}

// ---- formulas --------------------------------------------------------------------------

void TdmKit::AbreFormula(int codProd, int codLocal, const QString& controle) {
  // Finds which formula applies and opens its components in queTGFICP. The search goes from
  // specific to general: the given location and control, the same location with a blank control,
  // then location 0 with a blank control.
  Interno& i = *d_;
  db::Query& var = *i.queVariacao;
  int local = codLocal;
  QString ctrl = controle;
  auto abre = [&] {
    var.Close();
    var.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    var.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(local);
    var.ParamByName(QStringLiteral("CONTROLE")).SetAsString(ctrl);
    var.Open();
    return !var.IsEmpty();
  };
  bool achou = abre();
  // The blank control is a single space, as stored in the table. A search that already used it is
  // not repeated.
  if (!achou && ctrl != QLatin1String(" ")) {
    ctrl = QStringLiteral(" ");
    achou = abre();
  }
  if (!achou && local != 0) {
    // Here `ctrl` is already blank, so a formula registered for location 0 with a specific control
    // is found only when location 0 was asked for at the start.
    local = 0;
    achou = abre();
  }
  var.First();
  // If no formula header matched, the variation is 0 and the component query does not filter by
  // it; it then runs with the last location and control tried.
  const qint64 variacao = achou ? conv::Inteiro(var, "VARIACAO") : 0;
  var.Close();
  db::Query& icp = *i.queTGFICP;
  icp.Close();
  icp.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  icp.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(local);
  icp.ParamByName(QStringLiteral("CONTROLE")).SetAsString(ctrl);
  icp.ParamByName(QStringLiteral("VARIACAO")).SetAsInteger(variacao);
  icp.Open();
}

bool TdmKit::ExplodeFormula(int codProd, qint64 nuNota, int codLocal, const QString& controle,
                            const QString& pendente, const QString& reserva, const QString& modoPreco, int seqKit,
                            int atualEstoqueMP, double qtdKit, db::Query* queLocais) {
  // Includes the components of a product's formula and tells whether there was one. False means
  // that nothing was added, so the caller can treat the product as a plain item.
  Interno& i = *d_;
  bool incluiu = false;
  i.queLocais = queLocais;
  // The query belongs to the caller, so the pointer is cleared on success, on an empty formula and
  // on an exception. A later inclusion would otherwise search through a query that may no longer
  // exist.
  dmKit::KitSempre(
      [&] {
        AbreFormula(codProd, codLocal, controle);
        db::Query& icp = *i.queTGFICP;
        if (icp.IsEmpty()) return;
        // A reservation overrides the requested stock movement and always uses 1.
        const int atualEstoque = reserva == QLatin1String("S") ? 1 : atualEstoqueMP;
        DataHora = dm_.DataHoraServidor();
        Fonte = &icp;
        icp.First();
        dm_.dba.InOwnTransaction([&] {
          // IncluirItens reads this flag to multiply quantities by the kit's quantity. It must be
          // cleared even after an error, or the next list or batch would be treated as a formula.
          ModoFormula = true;
          dmKit::KitSempre([&] { IncluirItens(nuNota, seqKit, qtdKit, pendente, reserva, modoPreco, atualEstoque, false); },
                    [&] { ModoFormula = false; });
        });
        incluiu = true;
      },
      [&] { i.queLocais = nullptr; });
  return incluiu;
}

// ---- batch kits --------------------------------------------------------------------------

void TdmKit::ExplodeKitLote(qint64 nuNota, const QString& atualEst, QString& etapa) {
  // Translates the operation's stock setting to a sign: 'B' takes components out (-1), 'E' puts
  // them in (1), and other values leave stock alone (0).
  int atualEstoque = 0;
  if (atualEst == QLatin1String("B")) atualEstoque = -1;
  else if (atualEst == QLatin1String("E")) atualEstoque = 1;
  db::Query& q = *d_->quePesqLote;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // A note without a lot-controlled item has nothing to explode, which is not an error.
  if (q.IsEmpty()) {
    q.Close();
    return;
  }
  if (q.RecordCount() > 1) throw Exception(QStringLiteral("Só pode ter um kit por nota."));
  q.First();
  bool ok = false;
  // The kit item's control holds the number of the production note that made the batch, so it must
  // be a whole number.
  const int lote = q.FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Lote inválido."));
  const int seqKit = static_cast<int>(conv::Inteiro(q, "SEQUENCIA"));
  const int codProd = static_cast<int>(conv::Inteiro(q, "CODPROD"));
  const int codEmp = static_cast<int>(conv::Inteiro(q, "CODEMP"));
  const double qtd = conv::Numero(q, "QTDNEG");
  const double vlr = conv::Numero(q, "VLRTOT");
  // All values are copied to locals before the query is closed, and only then does the long step
  // start.
  q.Close();
  etapa = QStringLiteral("Kit - ExplodeItens");
  ExplodeItens(lote, nuNota, seqKit, codProd, codEmp, atualEstoque, qtd, vlr, etapa, 0, 0);
}

void TdmKit::ExplodeItens(int lote, qint64 nuNota, int seqKit, int codProd, int codEmp, int atualEstoque,
                          double qtdKit, double vlrKit, QString& etapa, double vlrDesconto, double percDesconto) {
  // Rebuilds the components of one kit item from the production note of its batch and makes their
  // totals match the kit's value. `etapa` is set before each step, so after an exception the
  // caller still has the name of the step that was running.
  Interno& i = *d_;
  DataHora = dm_.DataHoraServidor();

  etapa = QStringLiteral("Kit - queNUNOTAPROD");
  db::Query& prod = *i.queNUNOTAPROD;
  prod.Close();
  prod.ParamByName(QStringLiteral("NUMNOTA")).SetAsInteger(lote);
  prod.Open();
  if (prod.IsEmpty()) throw Exception(QStringLiteral("Lote não encontrado."));
  prod.First();
  // Starts with the first row, the newest note, as the fallback; the loop replaces it with the
  // newest note of the kit's own company, if there is one.
  qint64 nuNotaProd = conv::Inteiro(prod, "NUNOTA");
  for (; !prod.Eof(); prod.Next())
    if (conv::Inteiro(prod, "CODEMP") == codEmp) {
      nuNotaProd = conv::Inteiro(prod, "NUNOTA");
      break;
    }
  prod.Close();

  etapa = QStringLiteral("Kit - quePesqPai");
  db::Query& pai = *i.quePesqPai;
  pai.Close();
  pai.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaProd);
  pai.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  pai.Open();
  if (pai.IsEmpty())
    throw Exception(QStringLiteral("Não encontramos o produto %1 na nota de produção.").arg(codProd));
  pai.First();
  const int seqPai = static_cast<int>(conv::Inteiro(pai, "SEQUENCIA"));
  // IncluirItens divides by this quantity, so it must be set before the inclusion starts.
  i.qtdProduzida = conv::Numero(pai, "QTDNEG");
  pai.Close();

  etapa = QStringLiteral("Kit - quePesqITE");
  db::Query& mp = *i.quePesquisaITE;
  mp.Close();
  mp.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaProd);
  mp.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqPai);
  mp.Open();
  // Checked before the old components are deleted, so a production note without raw materials
  // leaves the current kit untouched.
  if (mp.IsEmpty())
    throw Exception(QStringLiteral("Não encontramos Matéria Prima para o produto %1.").arg(codProd));

  dm_.dba.InOwnTransaction([&] {
    etapa = QStringLiteral("Kit - queDelKit");
    // The order matters: the first query finds the components through their links, and the second
    // removes links whose component is gone. Deleting first also lets the same kit be exploded
    // again without doubling its components.
    for (db::Query* del : {i.queDelKit, i.queDelVinculos}) {
      del->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      del->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqKit);
      del->ExecSQL();
    }

    etapa = QStringLiteral("Kit - IncluirItens");
    Fonte = &mp;
    mp.First();
    // The last argument asks for the division by the produced quantity. As a result, a
    // lot-controlled component raises an error when automatic batches are on, because that path
    // cannot divide.
    IncluirItens(nuNota, seqKit, qtdKit, QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("P"), atualEstoque,
                 true);
    mp.Close();

    // The value of a component in its unit.
    auto unitario = [](db::DataSet& c, double vlrTot) {
      const int codProdC = static_cast<int>(conv::Inteiro(c, "CODPROD"));
      const double qtd = conv::Numero(c, "QTDNEG");
      // Rounded to the product's decimals, so quantity times unit value may miss the total by a
      // cent: 10.00 for 3 units gives 3.33. VLRTOT is the value that has to add up.
      return num::Dec(vlrTot).Dividido(num::Dec(qtd)).Arredonda(CriarDmProd().DecVlr(codProdC)).Valor();
    };
    auto grava = [&](qint64 seq, double vlrTot, double vlrUnit, double vlrDesc, double percDesc) {
      db::Query& upd = *i.updRecalcValor;
      upd.ParamByName(QStringLiteral("VLRTOT")).SetAsFloat(vlrTot);
      upd.ParamByName(QStringLiteral("VLRUNIT")).SetAsFloat(vlrUnit);
      upd.ParamByName(QStringLiteral("VLRDESC")).SetAsFloat(vlrDesc);
      upd.ParamByName(QStringLiteral("PERCDESC")).SetAsFloat(percDesc);
      upd.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      upd.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seq);
      upd.ExecSQL();
    };

    // The kit's value spread over its components by their share of the total.
    const num::Decimal total = num::DecimalDeMoeda(TotalComponentes);
    const num::Decimal kit = num::Dec(vlrKit);
    const bool valoresDiferem = kit.Arredonda(2) != total.Arredonda(2);
    db::Query& rec = *i.queRecalcValor;
    // A components' total of zero gives no shares to spread by and would be a division by zero.
    // When the values already match and there is no discount, the rows stay as they were included.
    if (TotalComponentes != 0 && (valoresDiferem || vlrDesconto != 0)) {
      etapa = QStringLiteral("Kit - queRecalcValor");
      rec.Close();
      rec.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      rec.ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(seqKit);
      rec.Open();
      for (rec.First(); !rec.Eof(); rec.Next()) {
        double vlrTot = conv::Numero(rec, "VLRTOT"), vlrUnit = conv::Numero(rec, "VLRUNIT");
        double vlrDesc = conv::Numero(rec, "VLRDESC"), percDesc = conv::Numero(rec, "PERCDESC");
        if (valoresDiferem) {
          // For a kit of 100.00 and three components of 20.00, each gets 100 * 20 / 60 = 33.33.
          // The three add up to 99.99, and the missing cent is settled further down.
          vlrTot = kit.Vezes(num::Dec(vlrTot)).Dividido(total).Arredonda(2).Valor();
          vlrUnit = unitario(rec, vlrTot);
        }
        if (vlrDesconto != 0) {
          // The discount is taken from the new total, so this must follow the spreading above.
          vlrDesc = num::Dec(vlrTot).Percentual(num::Dec(percDesconto)).Arredonda(2).Valor();
          percDesc = percDesconto;
        }
        grava(conv::Inteiro(rec, "SEQUENCIA"), vlrTot, vlrUnit, vlrDesc, percDesc);
      }
      rec.Close();
    }

    // The rounding rest goes to the component with the largest total.
    etapa = QStringLiteral("Kit - queSoma");
    db::Query& soma = *i.queSoma;
    soma.Close();
    soma.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    soma.ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(seqKit);
    soma.Open();
    // The sums are read back from the table after the updates, so they include the rounding of
    // each row.
    const num::Decimal somaTot = num::Dec(conv::Numero(soma, "SOMA")).Arredonda(2);
    const num::Decimal somaDesc = num::Dec(conv::Numero(soma, "TOTDESC")).Arredonda(2);
    soma.Close();
    const num::Decimal desconto = num::Dec(vlrDesconto);
    const bool totDifere = somaTot != kit.Arredonda(2);
    const bool descDifere = somaDesc != desconto.Arredonda(2);
    // A SeqMaiorComponente of 0 means that no component had a positive total, so there is no row
    // to carry the difference.
    if ((totDifere || descDifere) && SeqMaiorComponente > 0) {
      rec.Close();
      rec.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      rec.ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(seqKit);
      rec.Open();
      if (rec.Locate(QStringLiteral("SEQUENCIA"), {SeqMaiorComponente})) {
        double vlrTot = conv::Numero(rec, "VLRTOT"), vlrUnit = conv::Numero(rec, "VLRUNIT");
        double vlrDesc = conv::Numero(rec, "VLRDESC");
        if (totDifere) {
          // Adds what is missing to the row's own value. In the example, 100.00 - 99.99 + 33.33
          // gives 33.34, and the kit adds up exactly.
          vlrTot = (kit - somaTot + num::Dec(vlrTot)).Arredonda(2).Valor();
          vlrUnit = unitario(rec, vlrTot);
        }
        // Same correction for the discount. With 5 percent and 5.00 in all, three rows of 33.33
        // get 1.67 each, which is 5.01, so this row becomes 5.00 - 5.01 + 1.67 = 1.66. PERCDESC is
        // written back unchanged.
        if (descDifere) vlrDesc = (desconto - somaDesc + num::Dec(vlrDesc)).Arredonda(2).Valor();
        grava(SeqMaiorComponente, vlrTot, vlrUnit, vlrDesc, conv::Numero(rec, "PERCDESC"));
      }
      rec.Close();
    }
  });
}
