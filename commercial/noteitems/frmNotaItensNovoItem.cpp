// The record events around an item's store: the guards and defaults of a
// new item, the guards of an edit and the values remembered when it begins,
// the item limit of the note, and the clean-up when an edit or insert is
// cancelled or its write fails.
#include <QTableView>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

using num::Decimal;

namespace {
namespace frmNotaItensNovoItem {

const char kCustoOrigemOnLine[] =
    "Para usar preço médio da origem (TOP) a opção \"Atualização On-Line\" deve estar ligada.";
const char kInclusaoMP[] = "Não é permitida a inclusão de Matéria prima.";
const char kFreteSoServico[] = "A TOP é de \"Pedido de Frete\", inclusão permitida somente para serviço.";
const char kFreteUmServico[] = "A TOP é de \"Pedido de Frete\", deve ter somente um serviço informado.";
const char kNotaNoWMS[] = "Não é permitida inclusão de Itens em Ped./Nota já enviado para Carga/Descarga no WMS.";
const char kAgrupavel[] = "Se você incluir um produto NÃO AGRUPAVEL, sua IMPRESSÃO ficará ERRADA.";
const char kCustoOrigemEdicao[] = "Para usar preço médio da origem (TOP) o ítem não pode ser alterado.";
const char kAlteracaoMP[] = "Não é permitida a alteração de Matéria Prima.";
const char kFaturado[] = "Este produto já foi faturado, veja \"Qtde Entregue\". Não pode ser alterado.";
const char kGeradaWMS[] = "Esta Nota foi gerada pelo processo de Ocorrências de Estoque do WMS e não pode ser alterada.";
const char kCaixas[] = "Item já possui caixas vinculadas, não pode ser alterado.";
const char kComSeries[] = "O ítem de nota não pode ser alterado.";

// Writes a field of the new record when the item table has it (past its
// read-only flag); with soSeDiferente an equal value is left alone.
void Atribui(db::DataSet& ds, const char* nome, const QVariant& valor, bool soSeDiferente) {
  db::Field* f = ds.FindField(QString::fromLatin1(nome));
  if (!f) return;
  if (soSeDiferente && !f->IsNull() && f->Value() == valor) return;
  const bool ro = f->ReadOnly;
  f->ReadOnly = false;
  f->SetValue(valor);
  f->ReadOnly = ro;
}

}  // namespace frmNotaItensNovoItem
}  // namespace

void TfrmNotaItensGrade::AjustaEdicaoCODTRIB() {
  const QString calc = CampoTOP("CALCICMS");
  const bool somente = calc != QLatin1String("D") && calc != QLatin1String("B");
  db::Field* f = dsetSingle->FindField(QStringLiteral("CODTRIB"));
  if (f && f->ReadOnly != somente) SomenteLeitura("CODTRIB", somente);
}

// ---- a new item ------------------------------------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleBeforeInsert() {
  using namespace frmNotaItensNovoItem;
  db::Connection& banco = dsetSingle->Database();
  TDmTSI* dm = DmAtivo();
  // 1. and 2.
  if (!OnLine() && CampoTOP("USARPRECOCUSTO") == QLatin1String("O"))
    throw Exception(QString::fromUtf8(kCustoOrigemOnLine));
  if (AbaMateriaPrima && MPPrecoPe) throw Exception(QString::fromUtf8(kInclusaoMP));
  // 3. A transaction still open outside a batch is never committed here:
  // its work is unknown. It is rolled back (an earlier store of this tab
  // with its own ticket; any other by starting the connection afresh, so
  // that its owner's later commit reports that nothing was stored), the
  // fact is logged, and the user is told.
  if (!LoteEmAndamento && banco.InTransaction()) {
    const QString aviso = QString::fromUtf8("O BD estava sem COMMIT. Anote o que você fez antes e avise ao seu "
                                            "Gerente ou a ") +
                          (dm ? dm->NomeSuporte : QString()) + QLatin1Char('.');
    if (transacaoItem_.Valid()) {
      DesfazTransacaoItem();
    }
    if (banco.InTransaction()) {
      const db::ConnectionParams parametros = banco.Params();
      const QHash<QString, QString> sessao = banco.SessionValues();
      banco.Close();
      banco.Open(parametros);
      for (auto it = sessao.cbegin(); it != sessao.cend(); ++it) banco.SetSessionValue(it.key(), it.value());
    }
    RegistraIgnorado("TfrmNotaItensGrade::dsetSingleBeforeInsert",
                     "an open transaction found before a new item was rolled back", aviso);
    ui::ShowMessage(aviso);
  }
  // 4.
  if (AbaMateriaPrima && !EditaMP) throw Exception(QString::fromUtf8(kInclusaoMP));
  // 5. The header decides whether the note may change ("Inclusão"); a
  // header being inserted is stored first (8.).
  EmEdicao = true;
  try {
    Avisa(ui::MSG_PODE_ALTERAR);
    // 6. Freight orders carry one service.
    if (CampoTOP("PEDFRETE") == QLatin1String("S")) {
      if (!AbaServicos) throw Exception(QString::fromUtf8(kFreteSoServico));
      if (dsetSingle->Active() && !dsetSingle->IsEmpty()) throw Exception(QString::fromUtf8(kFreteUmServico));
    }
    // 7.
    if (NuNota() > 0 && RegistroDmWMS::Instancia().NotaEnviadaWMS(NuNota(), CampoTOP("TIPATUALWMS")))
      throw Exception(QString::fromUtf8(kNotaNoWMS));
    // 9.
    AcrescDescInicial = Decimal();
    M3Inicial = Decimal();
    // 10. and 11. The item limit of the note.
    if (OnLine() && NuNota() > 0 && !CampoCab("CODTIPOPER").isEmpty() && Cabecalho &&
        Cabecalho->State() != db::DataSetState::Insert) {
      queCountITE->Close();
      queCountITE->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
      if (db::Param* livre = queCountITE->Params().FindParam(QStringLiteral("LIVRE")))
        livre->SetValue(TOPsFechaLote.contains(CampoCab("CODTIPOPER").toLongLong()) ? QStringLiteral("N")
                                                                                    : QStringLiteral("S"));
      queCountITE->Open();
      const qint64 contagem = queCountITE->Fields(0).AsInteger();
      queCountITE->Close();
      const int maximo = MaximoItensNota();
      if (maximo > 0 && contagem >= maximo) {
        const bool peloParametro = !AbaServicos && !AbaMateriaPrima && EhCompra && ParamInteiro(QStringLiteral("QTDITENSCPA")) > 0;
        const QString texto =
            peloParametro
                ? QString::fromUtf8("Número máximo de Produtos permitidos pelo parâmetro \"QTDITENSCPA\" atingido.")
                : QString::fromUtf8("Número máximo de ") + NomeItem + QString::fromUtf8(" permitidos pela TOP atingido.");
        if (!Ligado(QStringLiteral("AGRUPAPROD"))) throw Exception(texto);
        ui::ShowMessage(texto + QLatin1Char('\r') + QString::fromUtf8(kAgrupavel));
      }
    }
  } catch (...) {
    EmEdicao = false;
    throw;
  }
  // 12. What the new row takes from the row that was current.
  ValoresLevados = {};
  db::DataSet& ds = *dsetSingle;
  if (ds.Active() && !ds.IsEmpty()) {
    ValoresLevados.codLocal = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
    if (EhTransferencia && ds.FindField(QStringLiteral("CODLOCALDEST")))
      ValoresLevados.codLocalDest = static_cast<int>(Campo("CODLOCALDEST").AsInteger());
    ValoresLevados.controle = Campo("CONTROLE").AsString().isEmpty() ? QStringLiteral(" ") : Campo("CONTROLE").AsString();
    if (ds.FindField(QStringLiteral("CODVEND"))) ValoresLevados.codVend = Campo("CODVEND").AsInteger();
    if (ds.FindField(QStringLiteral("ENDIMAGEM")) && !ParamTexto(QStringLiteral("PATHSCANNER")).isEmpty())
      ValoresLevados.endImagem = Campo("ENDIMAGEM").AsString();
    if (!(NPVMultipla && ds.FindField(QStringLiteral("NUTAB")) && !Campo("NUTAB").IsNull())) TabelaEscolhida = -1;
  }
  if (ValoresLevados.codVend == 0) ValoresLevados.codVend = CampoCab("CODVEND").toLongLong();
}

void TfrmNotaItensGrade::dsetSingleNewRecord() {
  using frmNotaItensNovoItem::Atribui;
  db::DataSet& ds = *dsetSingle;
  // 1. and 2.
  AjustaEdicaoCODTRIB();
  ValoresIniciais = {};
  // 3. The sequence is taken when the item is stored, under the note's row
  // lock (on line) or when the tab is saved, so that two users never share
  // one.
  Atribui(ds, "NUNOTA", NuNota(), false);
  Atribui(ds, "SEQUENCIA", 0, false);
  Atribui(ds, "CODEMP", CampoCab("CODEMP").toLongLong(), false);
  Atribui(ds, "CODLOCALORIG", 0, false);
  Atribui(ds, "CONTROLE", QStringLiteral(" "), false);
  Atribui(ds, "QTDNEG", 0.0, false);
  Atribui(ds, "VLRUNIT", 0.0, false);
  Atribui(ds, "VLRTOT", 0.0, false);
  Atribui(ds, "ATUALESTOQUE", 0, false);
  Atribui(ds, "RESERVA", QStringLiteral("N"), false);
  Atribui(ds, "USOPROD",
          AbaServicos ? QStringLiteral("S") : (AbaMateriaPrima ? QStringLiteral("M") : QStringLiteral("R")), false);
  // 4.
  QString status = QStringLiteral("A");
  if (CampoCab("STATUSNOTA") == QLatin1String("L"))
    status = QStringLiteral("L");
  else if (CampoTOP("ADIARATUALEST") == QLatin1String("S"))
    status = CampoTOP("ATUALEST") == QLatin1String("R") ? QStringLiteral("A") : QStringLiteral("P");
  Atribui(ds, "STATUSNOTA", status, false);
  // 5. and 6.
  const QString pendente = CampoCab("PENDENTE");
  if (EhTransferencia)
    Atribui(ds, "PENDENTE", QStringLiteral("N"), false);
  else if (!pendente.isEmpty())
    Atribui(ds, "PENDENTE", pendente, false);
  if (UltimoCavalete > 0) Atribui(ds, "CODCAV", UltimoCavalete, false);
  // 7.
  for (const char* nome : {"QTDWMS", "BASESUBSTIT", "VLRSUBST", "VLRDESC", "PERCDESC", "VLRREPRED", "VLRDESCBONIF"})
    Atribui(ds, nome, 0.0, true);
  if (UltimoExecutante != 0) Atribui(ds, "CODEXEC", UltimoExecutante, true);
  if (ValoresLevados.codVend != 0) Atribui(ds, "CODVEND", ValoresLevados.codVend, true);
  for (const char* nome : {"BASICMMOD", "BASICMSTMOD"})
    if (db::Field* f = ds.FindField(QString::fromLatin1(nome)); f && !f->IsNull()) Atribui(ds, nome, QVariant(), false);
  // 8.
  if ((TipMov == QLatin1Char('C') || TipMov == QLatin1Char('O')) &&
      ParamLogico(QStringLiteral("ALTPRECIGUAL")) == QLatin1String("S"))
    Atribui(ds, "ALTPRECO", QStringLiteral("N"), true);
  // 9. and 10.
  Atribui(ds, "SOLCOMPRA", CampoTOP("SOLCOMPRA") == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N"),
          false);
  Atribui(ds, "VLRACRESCDESC", 0.0, true);
  Atribui(ds, "VLRRETENCAO", 0.0, true);
}

void TfrmNotaItensGrade::dsetSingleAfterInsert() {
  FalhaFormulaTinta = false;
  if (gri1 && gri1->model() && dsetSingle->FindField(QStringLiteral("CODPROD"))) FocaCampo("CODPROD");
}

// ---- the item limit, serials, returns ------------------------------------------------------------

int TfrmNotaItensGrade::MaximoItensNota() {
  // 1. The purchase limit of the products tab.
  if (!AbaServicos && !AbaMateriaPrima && EhCompra) {
    const qint64 porParametro = ParamInteiro(QStringLiteral("QTDITENSCPA"));
    if (porParametro > 0) return static_cast<int>(porParametro);
  }
  // 2. The numbering row of the last lookup.
  const QString base = CampoTOP("BASENUMERACAO"), tipo = CampoTOP("TIPONUMERACAO"), serie = CampoCab("SERIENOTA");
  const qint64 top = CampoCab("CODTIPOPER").toLongLong(), empresa = CampoCab("CODEMP").toLongLong();
  TCacheLimite& c = CacheLimite;
  if (c.baseNumeracao == base && c.tipoNumeracao == tipo && c.codTipOper == top && c.serieNota == serie &&
      c.codEmp == empresa)
    return c.limite;
  // 3. The note's numbering row (located, not locked).
  int limite = 0;
  // A TOP without a numbering base, or a numbering not set up, gives no
  // limit here (the confirmation reports the numbering itself).
  auto* motor = MotorNumeracao();
  if (motor && DmAtivo() && !base.isEmpty())
    Ignora("TfrmNotaItensGrade::MaximoItensNota", "no numbering row: no item limit", [&] {
      motor->TravaNumeracao(base, tipo, QString::number(top), serie, static_cast<int>(empresa),
                            static_cast<int>(CampoTOP("CODMODNF").toLongLong()),
                            static_cast<int>(CampoTOP("CODMODDOC").toLongLong()));
      limite = AbaServicos ? motor->TotalServicosNota() : motor->TotalItensNota();
    });
  c = {base, tipo, serie, top, empresa, limite};
  return limite;
}

void TfrmNotaItensGrade::VerificaSeriesItem() {
  if (!(EhCompra || EhVenda || EhTransferencia)) return;
  const int produto = ProdutoAtual();
  if (produto <= 0 || !dmProd || dmProd->TipContEst(produto).trimmed() != QLatin1String("C")) return;
  const qint64 series = dsetSingle->Database()
                            .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFSER WHERE NUNOTA = :NUNOTA "
                                                        "AND SEQUENCIA = :SEQUENCIA"),
                                         {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                                          {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}})
                            .toLongLong();
  if (series > 0) throw Exception(QString::fromUtf8(frmNotaItensNovoItem::kComSeries));
}

bool TfrmNotaItensGrade::DevolucaoPermiteValor() {
  DevolucaoComValor = false;
  if (TipMov == QLatin1Char('D') && Ligado(QStringLiteral("PERMITEVLRDEV")) && NuNota() > 0)
    DevolucaoComValor =
        dsetSingle->Database()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR VAR, TGFCAB CAB WHERE VAR.NUNOTA = :NUNOTA "
                                        "AND VAR.NUNOTA <> VAR.NUNOTAORIG AND CAB.NUNOTA = VAR.NUNOTAORIG "
                                        "AND CAB.TIPMOV = 'V'"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}})
            .toLongLong() > 0;
  return DevolucaoComValor;
}

// ---- an edit ---------------------------------------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleBeforeEdit() {
  using namespace frmNotaItensNovoItem;
  db::DataSet& ds = *dsetSingle;
  // 1. to 3. The lot status column runs every guard below as any other
  // change does (the rights and the note's state first of all).
  AjustaEdicaoCODTRIB();
  VerificaSeriesItem();
  StatusLoteInicial = ds.FindField(QStringLiteral("STATUSLOTE")) ? Campo("STATUSLOTE").AsString() : QString();
  // 4. and 5.
  if (CampoTOP("USARPRECOCUSTO") == QLatin1String("O")) throw Exception(QString::fromUtf8(kCustoOrigemEdicao));
  if (AbaMateriaPrima && !DescIndenizacao && !EditaMP) throw Exception(QString::fromUtf8(kAlteracaoMP));
  // 6. The header decides whether the note may change ("Alteração").
  Avisa(ui::MSG_PODE_ALTERAR);
  // 7. Production samples no longer pending are refused by the lot
  // commands of the items once they are built.
  // 8. An item already billed.
  if (ds.FindField(QStringLiteral("QTDENTREGUE")) && Campo("QTDENTREGUE").AsFloat() != 0 &&
      !(TipMov == QLatin1Char('P') && ParamLogico(QStringLiteral("ALTFATSEMFIN")) == QLatin1String("S") &&
        CampoTOP("ATUALFIN").toLongLong() == 0))
    throw Exception(QString::fromUtf8(kFaturado));
  // 9. and 10.
  ValidaLocalBloqueadoTransf();
  if (NuNota() > 0 && RegistroDmWMS::Instancia().NotaGeradaPeloWMS(NuNota()))
    throw Exception(QString::fromUtf8(kGeradaWMS));
  // 11. Boxes linked to the item (of a sale: to the order item it served).
  if (!LoteEmAndamento && !Campo("CONTROLE").AsString().trimmed().isEmpty() && DmTSIExiste()) {
    qint64 nota = NuNota(), seq = Campo("SEQUENCIA").AsInteger();
    if (TipMov == QLatin1Char('V')) {
      const QVariantList origem = dsetSingle->Database().SelectColumn(
          QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                         "AND NUNOTAORIG <> NUNOTA ORDER BY NUNOTAORIG, SEQUENCIAORIG"),
          {{QStringLiteral("NUNOTA"), db::BoundValue{nota}}, {QStringLiteral("SEQUENCIA"), db::BoundValue{seq}}});
      const QVariantList seqOrigem = dsetSingle->Database().SelectColumn(
          QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                         "AND NUNOTAORIG <> NUNOTA ORDER BY NUNOTAORIG, SEQUENCIAORIG"),
          {{QStringLiteral("NUNOTA"), db::BoundValue{nota}}, {QStringLiteral("SEQUENCIA"), db::BoundValue{seq}}});
      nota = origem.isEmpty() ? 0 : origem.first().toLongLong();
      seq = seqOrigem.isEmpty() ? 0 : seqOrigem.first().toLongLong();
    }
    if (nota > 0 && DmEst().TemCaixas(nota, static_cast<int>(seq))) throw Exception(QString::fromUtf8(kCaixas));
  }
  // 12. The edit begins; the stock values of the row are those remembered
  // below (ValoresIniciais).
  EmEdicao = true;
  AjustaCamposEditaveis();
  // 14. to 16.
  M3Inicial = TipMov == QLatin1Char('P') && ds.FindField(QStringLiteral("M3")) &&
                      Campo("PENDENTE").AsString().trimmed() == QLatin1String("S") &&
                      Campo("STATUSNOTA").AsString().trimmed() == QLatin1String("L")
                  ? Dec("M3")
                  : Decimal();
  GuardaValoresIniciais();
  GuardaDadosEstoque();
  const Decimal acresc = ds.FindField(QStringLiteral("VLRACRESCDESC")) ? Dec("VLRACRESCDESC") : Decimal();
  AcrescDescInicial = Campo("STATUSNOTA").AsString().trimmed() == QLatin1String("L") ||
                              ParamLogico(QStringLiteral("SALDOFLEXPEDIDO")) == QLatin1String("S") || acresc < Decimal()
                          ? acresc
                          : Decimal();
  // 17. The note's budget release while the header is edited or the note
  // is not confirmed (the header heard the change at 6. otherwise).
  if (auto* resumo = dynamic_cast<TfrmResumo*>(Anfitriao);
      resumo && Cabecalho &&
      (Cabecalho->State() != db::DataSetState::Browse || CampoCab("STATUSNOTA") != QLatin1String("L")))
    VerificaLiberacaoOrcamento(*resumo);
  // 18. The header's margin is read again when it is shown.
}

// ---- cancel and store error --------------------------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleAfterCancel() {
  // 1. What the store began is undone.
  DesfazTransacaoItem();
  // 2.
  if (DmAtivo()) TdmDadosImpostos::Instancia().CancelaAlteracoes();
  EmEdicao = false;
  // 3. A transfer's cached change of the row (on line: only this row's).
  if (EhTransferencia && OnLine() && dsetSingle->CachedUpdates() && dsetSingle->UpdatesPending())
    dsetSingle->CancelUpdates();
  // 4. Continuous inclusion: a row left without a product refreshes the list.
  if (InclusaoContinua && dsetSingle->Active() && (dsetSingle->IsEmpty() || Campo("CODPROD").AsInteger() == 0))
    ReabreItens(dsetSingle->IsEmpty() ? 0 : Campo("SEQUENCIA").AsInteger());
  // 6. A lot generated for a raw material is the control of the edit.
  if (dsetSingle->Active() && !dsetSingle->IsEmpty()) GuardaLoteGerado();
}

void TfrmNotaItensGrade::dsetSinglePostError() {
  // The write failed: the tax details cached for it go, and so does what
  // the store began (the item stays in edit for correction).
  if (DmAtivo()) TdmDadosImpostos::Instancia().CancelaAlteracoes();
  DesfazTransacaoItem();
}
