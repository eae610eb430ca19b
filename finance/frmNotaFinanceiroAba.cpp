/*
 * Shows and edits the titles of the note held by the header's dataset, and runs the operations
 * that generate, recompute or delete them. Recarrega is the hub: it opens dsetSingle for the
 * header's NUNOTA, and both the header's moves and the generator's operations come back to it.
 * Typing passes through the dataset's Before and After events, which check the note's status,
 * settled titles and the instalment plan. Plano caches that plan for the calculated fields, the
 * typing rights and the company and partner of a title. TNotaFinanceiroServico is the header's way
 * in and refreshes the tab's settings through A().
 */
#include "finance/frmNotaFinanceiroAba.h"
#include "finance/titles/registroTitulo.h"

#include <QAction>
#include <QShortcut>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <optional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/dualList.h"
#include "finance/listasPesquisa.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/forms/tovr1DB.h"
#include "base/security/metdreal.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmComissaoFin.h"
#include "pricing/dmEstComercial.h"
#include "finance/dmGeraFin.h"
#include "finance/frmParcelamento.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace frmNotaFinanceiroAba {

TDmTSI* DmAba() { return basesForm::Modulo(); }

// The titles the tab shows: never the special splits (commissions among them).
constexpr const char* kFiltroDesdobDupl =
    "AND (DESDOBDUPL is null or (DESDOBDUPL <> 'M' AND DESDOBDUPL <> 'V' AND DESDOBDUPL <> 'F' AND DESDOBDUPL <> 'K'))";

// A width of 0 leaves the field its own display width. The order of the rows in kColunas is the
// starting order of the grid.
struct TColuna {
  const char* nome;
  const char* rotulo;
  int largura;
  bool visivel;
};
// The grid's columns in their order.
const TColuna kColunas[] = {
    {"DESDOBRAMENTO", "Db", 3, true},          {"DTVENC", "Vencimento", 13, true},
    {"PRAZO", "Prazo", 10, true},              {"VLRDESDOB", "Valor", 16, true},
    {"CODNAT", "Natureza", 9, true},           {"CODCENCUS", "Centro de Resultado", 16, true},
    {"CODTIPTIT", "Tipo de Título", 12, true}, {"CODBCO", "Banco", 7, true},
    {"CODCTABCOINT", "Conta bancária", 12, true}, {"HISTORICO", "Histórico", 50, true},
    {"VLRVENDOR", "Vendor", 10, true},         {"CODPROJ", "Projeto", 10, true},
    {"CODEMP", "Cód.Emp", 7, true},            {"CODPARC", "Cód.Parc.", 10, true},
    {"NUFIN", "Nro Único", 0, true},           {"NUBCO", "Nro Único Movto Bco", 0, true},
    {"NUDEV", "Nro Único Devolução", 0, true}, {"NOSSONUM", "Nosso Número", 0, false},
    {"CARTAODESC", "Taxa Administrativa", 0, false}, {"VLRMOEDA", "", 0, false},
    {"VLRINSS", "Valor INSS", 0, true},        {"VLRISS", "Valor ISS", 0, true},
    {"VLRIRF", "Valor IRF", 0, true},          {"TEXTOCENTRAL", "Texto Parcela", 0, true},
    {"COR", "Cor da Fonte", 0, false},         {"CODVEICULO", "Veículo", 0, false},
};

}  // namespace frmNotaFinanceiroAba

using namespace frmNotaFinanceiroAba;

TfrmNotaFinanceiroAba::TfrmNotaFinanceiroAba(QWidget* painel, QWidget* formCabecalho, db::Field* altNFConf,
                                             db::DataSet* cabecalho, QObject* donoDados)
    : TfTovrSubForm(painel), Cabecalho(cabecalho), AltNFConf(altNFConf), formCabecalho_(formCabecalho) {
  setObjectName(QStringLiteral("frmNotaFinanceiro"));
  setWindowTitle(QStringLiteral("Financeiro"));
  // The dataset can belong to another object than the tab. TNotaFinanceiroServico passes itself
  // and deletes the tab in its destructor, so the dataset still exists while the tab saves its
  // columns.
  if (donoDados) dsetSingle->setParent(donoDados);
  if (auto* host = dynamic_cast<TfTovrSubForm*>(formCabecalho)) TipMovNota = host->TipMov();
  // The movement type is part of the key of the column settings (ChaveColunas), so it has to be
  // set before the first open reads them. A header of another class leaves it blank.
  SetTipMov(TipMovNota.isNull() ? QLatin1Char(' ') : TipMovNota);
  Tabela = QStringLiteral("TGFFIN");
  OrdemAtual = QStringLiteral("NUFIN");
  TDmTSI* dm = DmAba();
  db::Connection* con = dm ? &dm->dba : nullptr;
  // The SELECT stands alone in the first line because the constructor swaps SQL[0] when the error
  // tables are in use. Titles with a negative NUFIN are left out here; queTemBaixaProvisao counts
  // those.
  dsetSingle->SQL = {QStringLiteral("SELECT * FROM TGFFIN"),
                     QStringLiteral("WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0"),
                     QString::fromLatin1(kFiltroDesdobDupl), QStringLiteral("ORDER BY NUFIN")};
  dsetSingle->AddCalcField(QStringLiteral("PRAZO"), db::FieldType::SmallInt);
  dsetSingle->AddCalcField(QStringLiteral("TEXTOCENTRAL"), db::FieldType::String, 15);
  dsetSingle->AddCalcField(QStringLiteral("COR"), db::FieldType::String, 30);
  auto consulta = [this, con](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, con);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };
  queTGFPPG = consulta("queTGFPPG", {QStringLiteral("SELECT * FROM TGFPPG WHERE CODTIPVENDA = :CODTIPVENDA"),
                                     QStringLiteral("ORDER BY PRAZO, TIPOEMP, CODEMP, TIPOPAR, CODPARC")});
  // A negotiation type is looked up by its code and DHALTER together; the note's DHTIPVENDA
  // supplies the second, so the rate and subtype are those of the version the note was made with.
  queTGFTPV = consulta("queTGFTPV", {QStringLiteral("SELECT SUBTIPOVENDA, TAXAJURO FROM TGFTPV"),
                                     QStringLiteral("WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER")});
  queTSICTA = consulta("queTSICTA", {QStringLiteral("SELECT CODBCO, EXCLUSIVA, CODEMP FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT")});
  queVendedor = consulta("queVendedor", {QStringLiteral("SELECT CODPARC FROM TGFVEN WHERE CODVEND = :CODVEND")});
  queTemBaixaProvisao = consulta("queTemBaixaProvisao", {QStringLiteral("SELECT COUNT(1) AS CONTADOR FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUFIN < 0")});
  queTGFTIT = consulta("queTGFTIT", {QStringLiteral("SELECT CARTAOTAXA FROM TGFTIT WHERE CODTIPTIT = :CODTIPTIT")});
  updFinCodUsu = consulta("updFinCodUsu", {QStringLiteral("UPDATE TGFFIN_EXC SET CODUSU = :CODUSU"), QStringLiteral("WHERE NUFIN = :NUFIN")});
  queBaixado = consulta("queBaixado",
                        {QStringLiteral("SELECT DISTINCT NUDEV, NURENEG, DHBAIXA, RECDESP FROM TGFFIN"),
                         QStringLiteral("WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0"),
                         QString::fromLatin1(kFiltroDesdobDupl),
                         QStringLiteral("AND (DHBAIXA IS NOT NULL OR COALESCE(NUDEV, 0) <> 0 OR COALESCE(NURENEG, 0) <> 0)")});

  popNegociar = basesForm::ItemMenu(popProp, "popNegociar", "Negociar...");
  popNegociar->setShortcut(QKeySequence(Qt::Key_F11));
  popComissao = basesForm::ItemMenu(popProp, "popComissao", "Lançar Financeiro da Comissão...");
  popCamposVisiveis = basesForm::ItemMenu(popProp, "popCamposVisiveis", "Campos Visíveis...");
  connect(popNegociar, &QAction::triggered, this, [this] { Protegido([this] { popNegociarClick(); }); });
  connect(popComissao, &QAction::triggered, this, [this] { Protegido([this] { popComissaoClick(); }); });
  connect(popCamposVisiveis, &QAction::triggered, this, [this] { Protegido([this] { popCamposVisiveisClick(); }); });

  db::DataSet& d = *dsetSingle;
  d.OnNewRecord = [this](db::DataSet&) { dsetSingleNewRecord(); };
  d.AfterScroll = [this](db::DataSet&) { dsetSingleAfterScroll(); };
  d.AfterOpen = [this](db::DataSet&) { dsetSingleAfterOpen(); };
  d.AfterEdit = [this](db::DataSet&) { dsetSingleAfterEdit(); };
  d.AfterDelete = [this](db::DataSet&) { dsetSingleAfterDelete(); };
  // A cancelled insert must not leave the flag up, or the next edit would be handled by
  // dsetSingleAfterPost as a new title.
  d.AfterCancel = [this](db::DataSet&) { Inserindo = false; };
  // PRAZO is the number of days from negotiation to due date, or 0 when either is null. Text and
  // colour come from the plan row with the title's SEQUENCIA and are null without one. LinhaPlano
  // only reads the cached plan, so the plan has to be loaded before the titles open.
  d.OnCalcFields = [this](db::DataSet& ds) {
    const QVariant venc = ds.FieldByName(QStringLiteral("DTVENC")).Value();
    const QVariant neg = ds.FieldByName(QStringLiteral("DTNEG")).Value();
    int prazo = 0;
    if (!conv::Nulo(venc) && !conv::Nulo(neg)) prazo = static_cast<int>(neg.toDate().daysTo(venc.toDate()));
    ds.FieldByName(QStringLiteral("PRAZO")).SetValue(prazo);
    const QVariantMap* ppg = LinhaPlano(ds.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    ds.FieldByName(QStringLiteral("TEXTOCENTRAL")).SetValue(ppg ? ppg->value(QStringLiteral("TEXTOCENTRAL")) : QVariant());
    ds.FieldByName(QStringLiteral("COR")).SetValue(ppg ? ppg->value(QStringLiteral("COR")) : QVariant());
  };
  d.OnFieldsDefined = [this](db::DataSet& ds) {
    QSet<QString> conhecidas;
    for (const TColuna& c : kColunas) {
      conhecidas.insert(QLatin1String(c.nome));
      if (db::Field* f = ds.FindField(QLatin1String(c.nome))) {
        f->DisplayLabel = QString::fromUtf8(c.rotulo);
        if (c.largura) f->DisplayWidth = c.largura;
        f->Visible = c.visivel;
      }
    }
    // The internal columns stay hidden.
    for (int i = 0; i < ds.FieldCount(); ++i)
      if (!conhecidas.contains(ds.Fields(i).FieldName())) ds.Fields(i).Visible = false;
    // These columns are closed to typing, yet the program still fills some of them: Poe lifts
    // ReadOnly for the length of its own write.
    for (const char* c : {"DESDOBRAMENTO", "CODEMP", "NUFIN", "NUBCO", "NUDEV", "TEXTOCENTRAL"})
      if (db::Field* f = ds.FindField(QLatin1String(c))) f->ReadOnly = true;
    if (db::Field* f = ds.FindField(QStringLiteral("VLRDESDOB"))) f->OnChange = [this](db::Field&) { VLRDESDOBChange(); };
    if (TDmTSI* dm = basesForm::Modulo())
      for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"})
        if (db::Field* f = ds.FindField(QLatin1String(c))) MascaraHierarquica(*f, *dm, QLatin1String(c));
    // A typed term is turned into a due date: 30 sets DTVENC to DTNEG plus 30 days, and PRAZO is
    // then calculated from it again. Blank text is ignored, text that is no integer is refused,
    // and without a negotiation date nothing changes.
    if (db::Field* f = ds.FindField(QStringLiteral("PRAZO")))
      f->OnSetText = [](db::Field& campo, const QString& texto) {
        if (texto.trimmed().isEmpty()) return;
        bool ok = false;
        const int prazo = texto.trimmed().toInt(&ok);
        if (!ok) throw Exception(QStringLiteral("'%1' não é um valor inteiro válido.").arg(texto));
        db::DataSet& t = campo.Owner();
        const QVariant neg = t.FieldByName(QStringLiteral("DTNEG")).Value();
        if (!conv::Nulo(neg)) t.FieldByName(QStringLiteral("DTVENC")).SetValue(neg.toDate().addDays(prazo));
      };
  };
  GeraFin = new TDMGeraFinFinanceiro(this);
  if (gri1->Modelo())
    gri1->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) { return gri1CalcCellColors(f, linha, papel); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(gri1);
  gri1->show();
  // Ctrl+Enter opens the search of the current column, as its "..." button.
  auto* pesquisa = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), gri1);
  pesquisa->setContext(Qt::WidgetShortcut);
  connect(pesquisa, &QShortcut::activated, this, [this] {
    if (db::Field* f = gri1->CampoAtual()) Protegido([&] { gri1EditButtonClick(f->FieldName()); });
  });
  cbTipTit = new QComboBox(this);
  cbTipTit->setObjectName(QStringLiteral("cbTipTit"));
  cbTipTit->hide();
  // The last part repeats the object name given to cbTipTit above, so the two have to be changed
  // together.
  dsetSingle->ControlType = {QStringLiteral("CODTIPTIT;CustomEdit;cbTipTit")};
  // The footer of the totals (EXIBETOTFINCA).
  lblTotais = new QLabel(this);
  lblTotais->setObjectName(QStringLiteral("lblTotais"));
  lblTotais->hide();
  layout->addWidget(lblTotais);
  FormCreate();
  // Docked into the header's panel, or hidden without one.
  if (painel) {
    // A widget can have just one layout, so one already on the panel is used and a new one is made
    // only if it has none.
    QLayout* l = painel->layout() ? painel->layout() : new QVBoxLayout(painel);
    l->addWidget(this);
  } else {
    hide();
  }
  // Recarrega leaves the titles closed while the header is closed, so the header is opened first.
  if (Cabecalho && !Cabecalho->Active()) Cabecalho->Open();
  // Master and detail: the titles follow the header's current note.
  if (Cabecalho) {
    SegueMestre(*Cabecalho, this, [this] { NotaDoCabecalhoMudou(); });
    // The AfterClose handler stays on the header's dataset, which may outlive the tab, so it holds
    // a guarded pointer and tests it. The handler found there runs first, and titles being typed
    // are not closed under the user.
    QPointer<TfrmNotaFinanceiroAba> eu(this);
    const db::DataSetEvent fechou = Cabecalho->AfterClose;
    Cabecalho->AfterClose = [eu, fechou](db::DataSet& d) {
      if (fechou) fechou(d);
      if (eu && !conv::EmEdicao(*eu->dsetSingle)) eu->dsetSingle->Close();
    };
  }
  // The note's titles live in TGFFIN_ERR while the error tables are in use.
  if (dm && DmEst().UsaTabelasErr()) dsetSingle->SQL[0] = QStringLiteral("SELECT * FROM  TGFFIN_ERR");
  // Comes after the choice of table above, since this is what opens the query for the first time.
  Recarrega();
}

TfrmNotaFinanceiroAba::~TfrmNotaFinanceiroAba() {
  // An exception that left a destructor would end the program, so a failure in saving the columns
  // is passed to Ignora.
  Ignora("TfrmNotaFinanceiroAba::~TfrmNotaFinanceiroAba", "a tab torn down keeps what it could save",
         [this] { FormDestroy(); });
}

void TfrmNotaFinanceiroAba::FormCreate() {
  TfTovrSubForm::FormCreate();
  // The tab works under the header's rights, not its own class's.
  if (auto* host = dynamic_cast<TfTovrSubForm*>(formCabecalho_)) {
    // The rights are copied once, when the tab is created. If the header is not a TfTovrSubForm,
    // the tab keeps the ones its base class gave it.
    SetPodeIncluir(host->PodeIncluir());
    SetPodeAlterar(host->PodeAlterar());
    SetPodeExcluir(host->PodeExcluir());
    SetPodeProp(host->PodeProp());
    SetPodeEspeciais(host->PodeEspeciais());
  }
  popInclusaoContinua->setChecked(false);
  popInclusaoContinua->setVisible(false);
  // The tab keeps its own column settings (CarregaColunas, SalvaColunas).
  dsetSingle->Salva = false;
  TDmTSI* dm = DmAba();
  if (!dm) return;
  // The parameter is read both as text and as a logical value, and "S" in either one turns the
  // footer of totals on.
  ExibeTotais = dm->ParamTexto(QStringLiteral("EXIBETOTFINCA")).trimmed() == QLatin1String("S") ||
                dm->ParamLogico(QStringLiteral("EXIBETOTFINCA")) == QLatin1String("S");
  // Line breaks are taken out first, so a parameter made of nothing else counts as empty. An empty
  // one blocks negotiation and hides its menu entry.
  QString bloq = dm->ParamTexto(QStringLiteral("TPVBLQNEGJUR"));
  bloq.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  NegociacaoBloqueada = bloq.trimmed().isEmpty();
  popNegociar->setVisible(!NegociacaoBloqueada);
  // The user's default account, 0 meaning none. Its bank is read now because dsetSingleBeforePost
  // writes the two together into titles without an account.
  ContaPadrao = dm->ParamInteiroUsuario(QStringLiteral("CONTAPADRAOFIN"));
  if (ContaPadrao != 0)
    BancoContaPadrao = dm->dba.SelectValue(QStringLiteral("SELECT CODBCO FROM TSICTA WHERE CODCTABCOINT = :C"),
                                           {{QStringLiteral("C"), conv::Int(ContaPadrao)}}).toLongLong();
  // Read once for the life of the tab. AjustaContaBoletoMinimo returns at once when no account has
  // a minimum, which saves a pass over the titles and a reload.
  TemContaMinima = dm->dba.SelectValue(QStringLiteral("SELECT COUNT(1) AS CONTADOR FROM TSICTA WHERE VLRMINBOLETA > 0"))
                       .toLongLong() > 0;
  popCamposVisiveis->setEnabled(PodeEspeciais());
  // Without the commissions subsystem there is no window to open.
  // The title type is chosen from the title types ("Código" and "Tipo do
  // Título").
  CarregaTiposTitulo();
  popComissao->setEnabled(RegistroComissaoFin::Registrado());
  if (!popComissao->isEnabled()) popComissao->setToolTip(QStringLiteral("Ainda não disponível nesta instalação."));
  lblTotais->setVisible(ExibeTotais);
}

// The header sets these values on the service object, so the handlers copy them again before they
// rely on them. During the tab's constructor Servico is not set yet and the call does nothing.
void TfrmNotaFinanceiroAba::Sincroniza() {
  if (!Servico) return;
  Provisao = Servico->Provisao;
  RecDesp = Servico->RecDesp;
  TipTitCompensacao = Servico->TipTitCompensacao;
  VerificaConfirmacao = Servico->VerificaConfirmacao;
}

bool TfrmNotaFinanceiroAba::gri1EditButtonClick(const QString& campo) {
  static const QStringList comPesquisa{QStringLiteral("CODNAT"), QStringLiteral("CODCENCUS"), QStringLiteral("CODPROJ"),
                                       QStringLiteral("CODBCO"), QStringLiteral("CODCTABCOINT"), QStringLiteral("NUMCONTRATO")};
  if (dsetSingle->Active() && campo == QLatin1String("DTVENC")) {
    // The due date has its own path: a calendar opens over the cell instead of a search list.
    // ReadOnly already holds the verdict of AjustaSomenteLeitura, so a date fixed by the plan is
    // refused before the title goes into edit.
    db::Field& vencimento = dsetSingle->FieldByName(campo);
    if (vencimento.ReadOnly) return false;
    if (!conv::EmEdicao(*dsetSingle)) dsetSingle->Edit();
    if (!edtVencimento) {
      // A hidden date edit on the cell carries the pop-up's choice into
      // the title.
      edtVencimento = new TCalendarioDBEdit(gri1->viewport());
      edtVencimento->setObjectName(QStringLiteral("edtVencimento"));
      edtVencimento->SetDataSet(dsetSingle);
      edtVencimento->SetDataField(QStringLiteral("DTVENC"));
      edtVencimento->hide();
      // The text also changes when the dataset fills the edit. Only a change made while the
      // calendar is armed is the user's choice, and that one is marked as modified and written to
      // the record at once.
      connect(edtVencimento, &QLineEdit::textChanged, this, [this] {
        TFCalendPop* pop = edtVencimento->Calendario();
        if (!pop || !pop->Armado()) return;
        edtVencimento->Link()->Modified = true;
        Protegido([this] { edtVencimento->Link()->UpdateRecord(); });
      });
    }
    // The edit is reused from title to title, so it is first brought back to the date of the
    // current one.
    edtVencimento->Link()->Reset();
    if (gri1->Modelo())
      for (int c = 0; c < gri1->Modelo()->columnCount(); ++c)
        if (db::Field* f = gri1->CampoDaColuna(c); f && f->FieldName() == campo) {
          // The hidden edit is placed on the cell of the current row, so that the calendar opens
          // where the user is looking.
          edtVencimento->setGeometry(gri1->visualRect(gri1->Modelo()->index(gri1->currentIndex().row(), c)));
          break;
        }
    edtVencimento->AbreCalendario();
    return edtVencimento->Calendario() && edtVencimento->Calendario()->Armado();
  }
  if (!dsetSingle->Active() || !comPesquisa.contains(campo)) return false;
  // Created at the first search and kept for later ones; the tab owns it.
  if (!listas_) listas_ = new TListasPesquisa(this, &dsetSingle->Database());
  return listas_->Pesquisa(this, *dsetSingle, campo);
}

// Rebuilds the combo with "code - name" as the text and the bare code as the item's data. A closed
// list of title types leaves it empty, and the loop leaves that list's cursor at its end.
void TfrmNotaFinanceiroAba::CarregaTiposTitulo() {
  cbTipTit->clear();
  db::DataSet& tipos = dmTGF().quelTGFTit();
  if (!tipos.Active()) return;
  db::Field* nome = tipos.FindField(QStringLiteral("LOONOME"));
  for (tipos.First(); !tipos.Eof(); tipos.Next()) {
    const qint64 cod = tipos.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger();
    cbTipTit->addItem(QStringLiteral("%1 - %2").arg(cod).arg(nome ? nome->AsString().trimmed() : QString()), cod);
  }
}

QVariant TfrmNotaFinanceiroAba::Nota(const char* coluna) const {
  // A closed header or a column it lacks gives an empty value instead of an error, so callers can
  // ask for columns that not all headers have.
  if (!Cabecalho || !Cabecalho->Active()) return {};
  db::Field* f = Cabecalho->FindField(QLatin1String(coluna));
  return f ? f->Value() : QVariant();
}

// Writes a column of the current title on the program's behalf. Columns the dataset lacks are
// passed over, and the caller must have the record in edit or insert.
void TfrmNotaFinanceiroAba::Poe(const char* coluna, const QVariant& valor) {
  db::Field* f = dsetSingle->FindField(QLatin1String(coluna));
  if (!f) return;
  // An equal value is not written again, which avoids a needless change of the record. The null
  // test keeps null and 0 apart: a null field given 0 is still written.
  if (f->Value() == valor && f->IsNull() == conv::Nulo(valor)) return;
  // The user's lock is lifted for this write and put back on both ways out, so an exception cannot
  // leave the column open to typing.
  const bool ro = f->ReadOnly;
  f->ReadOnly = false;
  try {
    if (conv::Nulo(valor))
      f->Clear();
    else
      f->SetValue(valor);
  } catch (...) {
    f->ReadOnly = ro;
    throw;
  }
  f->ReadOnly = ro;
}

// ---- the instalment plan -----------------------------------------------------------------------

const QList<QVariantMap>& TfrmNotaFinanceiroAba::Plano() {
  const qint64 tipVenda = NotaInt("CODTIPVENDA");
  // The plan is read again only when the note's negotiation type changes. The cursor goes back to
  // 0 along with it, because it is an index into the list being replaced.
  if (tipVenda != planoTipVenda_) {
    planoTipVenda_ = tipVenda;
    cursorPlano_ = 0;
    plano_.clear();
    queTGFPPG->Close();
    queTGFPPG->ParamByName(QStringLiteral("CODTIPVENDA")).SetValue(tipVenda);
    queTGFPPG->Open();
    // The rows are copied out so that the query can be closed. They keep its order, which makes
    // the row with the shortest term the first one, the fallback used by DigitacaoPlano and
    // CopiaDadosCabecalho.
    for (queTGFPPG->First(); !queTGFPPG->Eof(); queTGFPPG->Next()) {
      QVariantMap l;
      for (int i = 0; i < queTGFPPG->FieldCount(); ++i)
        l.insert(queTGFPPG->Fields(i).FieldName(), queTGFPPG->Fields(i).Value());
      plano_.append(l);
    }
    queTGFPPG->Close();
  }
  return plano_;
}

// The sign is ignored, so -2 finds plan row 2, while 0 means that the title has no plan row. The
// pointer leads into plano_ and holds only until Plano loads another plan; callers use it at once
// and do not keep it.
const QVariantMap* TfrmNotaFinanceiroAba::LinhaPlano(qint64 sequencia) const {
  const qint64 s = qAbs(sequencia);
  if (plano_.isEmpty() || s == 0) return nullptr;
  for (const QVariantMap& l : plano_)
    if (l.value(QStringLiteral("SEQUENCIA")).toLongLong() == s) return &l;
  return nullptr;
}

// Tells what may be typed in a title from DIGVENDA of its plan row: 1 gives due date and value, 2
// due date, 3 term and value, 4 term, 5 value, and other numbers none of these. The partner is
// free when TIPOPAR is "D". Sequence 0 takes the first row of the plan.
TfrmNotaFinanceiroAba::TDigitacao TfrmNotaFinanceiroAba::DigitacaoPlano(const QList<QVariantMap>& plano,
                                                                         int sequencia, int& cursor) {
  TDigitacao r;
  if (plano.isEmpty()) return r;
  int achado = -1;
  if (sequencia == 0) {
    achado = 0;
  } else {
    for (int i = 0; i < plano.size(); ++i)
      if (plano[i].value(QStringLiteral("SEQUENCIA")).toLongLong() == qAbs(sequencia)) {
        achado = i;
        break;
      }
  }
  // The cursor is clamped into the list: 7 in a plan of 3 rows reads row 2. An empty plan has
  // already returned by now, so the bounds are valid.
  auto tipoPar = [&](int i) { return plano[qBound(0, i, int(plano.size()) - 1)].value(QStringLiteral("TIPOPAR")).toString().trimmed(); };
  // For a sequence the plan does not have, only the partner is decided, by the last row found, and
  // the cursor stays where it was.
  if (achado < 0) {
    r.parceiro = tipoPar(cursor) == QLatin1String("D");
    return r;
  }
  cursor = achado;
  const int dig = plano[achado].value(QStringLiteral("DIGVENDA")).toInt();
  r.vencimento = dig == 1 || dig == 2;
  r.prazo = dig == 3 || dig == 4;
  r.valor = dig == 1 || dig == 3 || dig == 5;
  r.parceiro = tipoPar(achado) == QLatin1String("D");
  return r;
}

// Plano runs first so that a changed negotiation type is taken in. cursorPlano_ is passed by
// reference and so remembers the row found for the next title that has none.
TfrmNotaFinanceiroAba::TDigitacao TfrmNotaFinanceiroAba::DigitacaoParcela() {
  const QList<QVariantMap>& plano = Plano();
  const int seq = dsetSingle->Active() ? static_cast<int>(dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()) : 0;
  return DigitacaoPlano(plano, seq, cursorPlano_);
}

// Chooses the title's company by TIPOEMP: "C" the plan's company or the note's when the plan has
// 0, "N" the negotiating company, "X" the plan's if it equals the note's, otherwise the note's.
// With "X", plan company 2 and note company 1 give -1, a mark that dsetSingleBeforePost refuses.
qint64 TfrmNotaFinanceiroAba::EmpresaParcela(const QVariantMap& ppg) {
  const QString tipo = ppg.value(QStringLiteral("TIPOEMP")).toString().trimmed();
  const qint64 planoEmp = ppg.value(QStringLiteral("CODEMP")).toLongLong();
  const qint64 notaEmp = NotaInt("CODEMP");
  if (tipo == QLatin1String("C")) return planoEmp != 0 ? planoEmp : notaEmp;
  if (tipo == QLatin1String("N")) return NotaInt("CODEMPNEGOC");
  if (tipo == QLatin1String("X")) return planoEmp == notaEmp ? planoEmp : -1;
  return notaEmp;
}

// Same scheme as EmpresaParcela, by TIPOPAR, with two more cases: "T" is the note's carrier and
// "V" the partner registered for its seller. A note without carrier or seller, or a seller without
// a partner, gives -1, which cannot be posted.
qint64 TfrmNotaFinanceiroAba::ParceiroParcela(const QVariantMap& ppg) {
  const QString tipo = ppg.value(QStringLiteral("TIPOPAR")).toString().trimmed();
  const qint64 planoParc = ppg.value(QStringLiteral("CODPARC")).toLongLong();
  const qint64 notaParc = NotaInt("CODPARC");
  if (tipo == QLatin1String("C")) return planoParc != 0 ? planoParc : notaParc;
  if (tipo == QLatin1String("T")) return NotaInt("CODPARCTRANSP") != 0 ? NotaInt("CODPARCTRANSP") : -1;
  if (tipo == QLatin1String("V")) {
    const qint64 vend = NotaInt("CODVEND");
    if (vend == 0) return -1;
    queVendedor->Close();
    queVendedor->ParamByName(QStringLiteral("CODVEND")).SetValue(vend);
    queVendedor->Open();
    const qint64 p = queVendedor->IsEmpty() ? 0 : queVendedor->FieldByName(QStringLiteral("CODPARC")).AsInteger();
    queVendedor->Close();
    return p != 0 ? p : -1;
  }
  if (tipo == QLatin1String("X")) return planoParc == notaParc ? planoParc : -1;
  return notaParc;
}

// ---- loading -----------------------------------------------------------------------------------

void TfrmNotaFinanceiroAba::Recarrega() {
  dsetSingle->Close();
  const qint64 nuNota = NuNota();
  // The parameter is set even if the header is closed and the titles stay closed, because
  // NotaDoCabecalhoMudou compares it with the header's number later on.
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  if (!Cabecalho || !Cabecalho->Active()) return;
  // The plan has to be in memory before the open, since the calculated fields of the first rows
  // already read it.
  Plano();
  dsetSingle->Open();
}

// A title being typed is not thrown away because the header moved. When the open titles already
// belong to the header's note nothing is read again, so operations that change the rows call
// Recarrega themselves.
void TfrmNotaFinanceiroAba::NotaDoCabecalhoMudou() {
  if (conv::EmEdicao(*dsetSingle)) return;
  if (dsetSingle->Active() && dsetSingle->ParamByName(QStringLiteral("NUNOTA")).AsInteger() == NuNota()) return;
  Recarrega();
}

// The first open builds the layout from kColunas and lays the user's saved settings over it. Later
// opens only restore the order noted in dsetSingleBeforeClose, so changes made during the session
// are not overwritten by the saved ones.
void TfrmNotaFinanceiroAba::CarregaColunas() {
  TTovQuery& q = *dsetSingle;
  // Later opens keep the order the grid had when the titles closed.
  if (colunasAplicadas_) {
    for (int i = 0; i < ordemColunas_.size(); ++i)
      if (db::Field* f = q.FindField(ordemColunas_[i])) q.SetPosicaoCampo(*f, i);
    gri1->AplicaLayout();
    return;
  }
  colunasAplicadas_ = true;
  int pos = 0;
  // The position moves on only for columns that exist, so a missing one leaves no gap in the
  // order.
  for (const TColuna& c : kColunas)
    if (db::Field* f = q.FindField(QLatin1String(c.nome))) q.SetPosicaoCampo(*f, pos++);
  TDmTSI* dm = DmAba();
  QStringList conf;
  if (dm) dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveColunas(), conf);
  auto valor = [&conf](const QString& nome) { return basesForm::Preferencia(conf, nome); };
  // Settings are read by position: campoN names the column, WcampoN its width and VCN whether it
  // shows. A position without a name, or naming a column that is gone, is skipped; a missing width
  // or flag leaves the default.
  for (int i = 0; i < q.FieldCount(); ++i) {
    const QString nome = valor(QStringLiteral("campo%1").arg(i));
    db::Field* f = nome.isEmpty() ? nullptr : q.FindField(nome);
    if (!f) continue;
    q.SetPosicaoCampo(*f, qMin(i, q.FieldCount() - 1));
    const int largura = valor(QStringLiteral("Wcampo%1").arg(i)).toInt();
    if (largura > 0) f->DisplayWidth = largura;
    const QString vc = valor(QStringLiteral("VC%1").arg(i));
    if (!vc.isEmpty()) f->Visible = vc == QLatin1String("S");
  }
  // This column needs two consents, the system parameter and the user's own setting. It comes
  // after the loop so that it overrides the VC flag read there.
  if (db::Field* n = q.FindField(QStringLiteral("NOSSONUM"))) {
    const bool usa = dm && dm->ParamLogico(QStringLiteral("CEN_NOSSONUM")) == QLatin1String("S");
    n->Visible = usa && valor(QStringLiteral("NOSSONUM")) == QLatin1String("S");
  }
  gri1->AplicaLayout();
}

void TfrmNotaFinanceiroAba::dsetSingleBeforeClose() {
  // Noted before the base step and before the fields go away with the close. CarregaColunas puts
  // this order back at the next open.
  if (dsetSingle->Active() && colunasAplicadas_) ordemColunas_ = dsetSingle->OrdemCampos();
  TfTovrSubForm::dsetSingleBeforeClose();
}

void TfrmNotaFinanceiroAba::SalvaColunas() {
  TDmTSI* dm = DmAba();
  // Without an open dataset whose layout was applied there is nothing of the user's to save, and
  // writing anyway would replace good settings with defaults.
  if (!dm || !colunasAplicadas_ || !dsetSingle->Active()) return;
  TTovQuery& q = *dsetSingle;
  QStringList conf;
  // Writes the same keys that CarregaColunas reads. DTVENC at position 2 with width 13, visible,
  // becomes "campo2=DTVENC", "Wcampo2=13" and "VC2=S".
  for (int i = 0; i < q.FieldCount(); ++i) {
    const db::Field& f = q.CampoNaPosicao(i);
    conf << QStringLiteral("campo%1=%2").arg(i).arg(f.FieldName())
         << QStringLiteral("Wcampo%1=%2").arg(i).arg(TTovQuery::LarguraExibicao(f))
         << QStringLiteral("VC%1=%2").arg(i).arg(f.Visible ? QStringLiteral("S") : QStringLiteral("N"));
  }
  if (db::Field* n = q.FindField(QStringLiteral("NOSSONUM")))
    conf << QStringLiteral("NOSSONUM=%1").arg(n->Visible ? QStringLiteral("S") : QStringLiteral("N"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, ChaveColunas(), conf);
}

// The movement type ends the key, so a user has a separate column layout for each type of note.
QString TfrmNotaFinanceiroAba::ChaveColunas() const { return QStringLiteral("ESTUNOFI") + TipMov(); }

// The columns are saved before the base step, while the dataset can still be read. Ignora keeps a
// failed save from stopping the rest of the teardown.
void TfrmNotaFinanceiroAba::FormDestroy() {
  Ignora("TfrmNotaFinanceiroAba::FormDestroy", "the column settings are kept only when they can be written",
         [this] { SalvaColunas(); });
  TfTovrSubForm::FormDestroy();
}

void TfrmNotaFinanceiroAba::dsetSingleAfterOpen() {
  CarregaColunas();
  popNegociar->setEnabled(!Vazio());
  TotalizaRodape();
}

void TfrmNotaFinanceiroAba::TotalizaRodape() {
  if (!ExibeTotais || !dsetSingle->Active()) return;
  // Summed as decimals so that cents do not drift as they could in floating point.
  TotalValor = TotalVendor = TotalCartao = num::Decimal();
  // The scan walks the real cursor, so the grid is detached meanwhile. Afterwards the cursor is on
  // the first title; a caller that wants another row current has to locate it after this call.
  dsetSingle->DisableControls();
  for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) {
    TotalValor += num::Dec(dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
    TotalVendor += num::Dec(dsetSingle->FieldByName(QStringLiteral("VLRVENDOR")).AsFloat());
    TotalCartao += num::Dec(dsetSingle->FieldByName(QStringLiteral("CARTAODESC")).AsFloat());
  }
  dsetSingle->First();
  dsetSingle->EnableControls();
  auto moeda = [](num::Decimal v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Arredonda(2).Valor()); };
  lblTotais->setText(QStringLiteral("Valor: ") + moeda(TotalValor) + QStringLiteral("    Vendor: ") + moeda(TotalVendor) +
                     QStringLiteral("    Taxa Administrativa: ") + moeda(TotalCartao));
}

void TfrmNotaFinanceiroAba::AjustaSomenteLeitura() {
  Sincroniza();
  db::DataSet& d = *dsetSingle;
  // A title being inserted, and one without an instalment number, keep the locks as they are; the
  // plan's typing rules are applied to numbered titles.
  if (!d.Active() || d.State() == db::DataSetState::Insert) return;
  if (d.IsEmpty() || d.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed().isEmpty()) return;
  const TDigitacao g = DigitacaoParcela();
  // A negative TipTitCompensacao means that no compensation type is set. A title of that type has
  // its due date and its type locked whatever the plan allows.
  const bool compensacao =
      TipTitCompensacao >= 0 && d.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger() == TipTitCompensacao;
  auto ro = [&d](const char* c, bool v) {
    if (db::Field* f = d.FindField(QLatin1String(c))) f->ReadOnly = v;
  };
  ro("PRAZO", !g.prazo);
  ro("DTVENC", !g.vencimento || compensacao);
  ro("VLRDESDOB", !g.valor);
  ro("CODPARC", !g.parceiro);
  ro("CODTIPTIT", compensacao);
  // A tax is locked only if the title's value is locked and the note has that tax: with a fixed
  // value and VLRISS of 0 in the header, VLRISS can still be typed.
  for (const char* c : {"VLRINSS", "VLRISS", "VLRIRF"}) ro(c, !g.valor && Nota(c).toDouble() != 0);
}

bool TfrmNotaFinanceiroAba::CelulaFixa(const db::Field& campo) const { return campo.ReadOnly || campo.IsCalculated(); }

QVariant TfrmNotaFinanceiroAba::gri1CalcCellColors(const db::Field& campo, int linha, int papel) const {
  if (papel == Qt::BackgroundRole)
    return CelulaFixa(campo) ? QVariant(QApplication::palette().color(QPalette::Button)) : QVariant();
  if (papel != Qt::ForegroundRole) return {};
  // The plan row's colour name paints the title's font.
  db::Field* cor = dsetSingle->FindField(QStringLiteral("COR"));
  // Reads the text of the row being painted and not that of the current record, which may be
  // another one.
  const QString nome = cor ? dsetSingle->TextAt(linha, cor->Index(), false).trimmed() : QString();
  if (nome.isEmpty()) return {};
  const QColor texto = gri1->palette().color(QPalette::Text);
  // Colours are packed with red in the lowest byte: red 255, green 128 and blue 0 give 255 + 128 *
  // 256 = 33023. The lines below unpack the result in the same order, so the two have to change
  // together.
  const int padrao = texto.red() | (texto.green() << 8) | (texto.blue() << 16);
  const int bgr = TDmTSI::CorPeloNome(nome, padrao);
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void TfrmNotaFinanceiroAba::dsetSingleAfterScroll() {
  AjustaSomenteLeitura();
  popNegociar->setEnabled(!Vazio());
}

// ---- new titles ------------------------------------------------------------------------------

void TfrmNotaFinanceiroAba::CopiaDadosCabecalho() {
  Plano();
  const QVariantMap* ppg = LinhaPlano(dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  const QVariantMap vazio;
  // The title's own plan row, otherwise the first row of the plan, otherwise an empty row, for
  // which company and partner fall back to the note's.
  const QVariantMap& linha = ppg ? *ppg : (plano_.isEmpty() ? vazio : plano_.first());
  Poe("NUNOTA", Nota("NUNOTA"));
  Poe("CODEMP", EmpresaParcela(linha));
  for (const char* c : {"NUMNOTA", "SERIENOTA", "DTNEG", "DTENTSAI"}) Poe(c, Nota(c));
  // The movement's moment; a note without one moves on its negotiation day.
  QVariant dtMov = Nota("DTMOV");
  if (conv::Nulo(dtMov)) dtMov = Nota("DTNEG");
  // The movement's moment joins the date with the header's HRMOV. With neither a movement nor a
  // negotiation date in the header the column is left alone.
  if (!conv::Nulo(dtMov)) Poe("DHMOV", dmTGF().DataHoraMovimento(dtMov.toDateTime(), NotaInt("HRMOV")));
  if (linha.value(QStringLiteral("TIPOPAR")).toString().trimmed() == QLatin1String("D"))
    Poe("CODPARC", Nota("CODPARC"));
  else
    Poe("CODPARC", ParceiroParcela(linha));
  Poe("CODTIPOPER", Nota("CODTIPOPER"));
  Poe("DHTIPOPER", Nota("DHTIPOPER"));
  // A note without seller, currency or vehicle gives the title 0.
  for (const char* c : {"CODVEND", "CODMOEDA", "VLRMOEDA", "CODVEICULO"})
    Poe(c, conv::Nulo(Nota(c)) ? QVariant(0) : Nota(c));
  Poe("PROVISAO", Provisao);
}

void TfrmNotaFinanceiroAba::dsetSingleNewRecord() {
  Sincroniza();
  Poe("NUNOTA", Nota("NUNOTA"));
  // SEQUENCIA is still unset at this point, so the company and partner come from the first plan
  // row. The values remembered from the previous title replace them further down, which is why
  // this call comes first.
  CopiaDadosCabecalho();
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ", "NUMCONTRATO", "ORDEMCARGA"}) Poe(c, NotaInt(c));
  TDmTSI* dm = DmAba();
  // A note of movement "D" takes its nature from the NATPADDEV parameter, unless that is 0, in
  // place of the header's nature copied just above.
  if (NotaTxt("TIPMOV") == QLatin1String("D") && dm) {
    const qint64 natDev = dm->ParamInteiro(QStringLiteral("NATPADDEV"));
    if (natDev != 0) Poe("CODNAT", natDev);
  }
  Poe("PROVISAO", Provisao);
  // The title gets the header's sign if the note is confirmed or the title is a provision. An
  // unconfirmed note with Provisao "N" gives 0.
  Poe("RECDESP", NotaTxt("STATUSNOTA") == QLatin1String("L") || Provisao != QLatin1String("N") ? RecDesp : 0);
  Poe("ORIGEM", QStringLiteral("E"));
  Poe("DESDOBRAMENTO", QString::number(Padroes.proximoDesdob));
  // The first title typed into an empty list keeps the header's company and
  // partner: nothing was remembered to take their place.
  if (Padroes.empresa != 0) Poe("CODEMP", Padroes.empresa);
  if (Padroes.parceiro != 0) Poe("CODPARC", Padroes.parceiro);
  Poe("SEQUENCIA", Padroes.sequencia);
  Poe("CODTIPTIT", Padroes.codTipTit);
  if (Padroes.conta != 0) Poe("CODCTABCOINT", Padroes.conta);
  Poe("CODBCO", Padroes.banco);
  Poe("TIPMARCCHEQ", RecDesp == 1 || NotaTxt("TIPMOV") == QLatin1String("D") ? QStringLiteral("I") : QStringLiteral("A"));
}

// The ALTNFCONF rule of a confirmed note (not one whose NF-e was refused).
void TfrmNotaFinanceiroAba::ConfereNotaConfirmada(bool exclusao) {
  // A note that is not confirmed, or whose STATUSNFE is "R", passes without further checks.
  // Otherwise the access right is tested first and then the operation type.
  if (NotaTxt("STATUSNOTA") != QLatin1String("L") || NotaTxt("STATUSNFE") == QLatin1String("R")) return;
  if (exclusao && !PodeExcluir()) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  if (!exclusao && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = DmAba();
  // "N" in ALTNFCONF refuses the change unless the user may alter confirmed notes. Without a data
  // module that permission counts as missing, and without the field there is no refusal.
  const QString alt = AltNFConf ? AltNFConf->AsString().trimmed() : QString();
  if (alt == QLatin1String("N") && !(dm && dm->AlteraNotaConfirmada))
    throw Exception(QStringLiteral("Alteração proibida pelo Tipo de Operação e pelo Usuário."));
}

// Makes its checks and saves the header while the previous title is still the current record. An
// exception thrown here keeps the blank record from being created.
void TfrmNotaFinanceiroAba::dsetSingleBeforeInsert() {
  Sincroniza();
  if (NuNota() == 0) throw Exception(QStringLiteral("Não posso incluir o financeiro sem ter preenchido o cabeçalho"));
  if (NotaTxt("STATUSNOTA") == QLatin1String("L") && NotaTxt("STATUSNFE") != QLatin1String("R")) {
    TDmTSI* dm = DmAba();
    const QString alt = AltNFConf ? AltNFConf->AsString().trimmed() : QString();
    if (alt == QLatin1String("N") && !(dm && dm->AlteraNotaConfirmada))
      throw Exception(QStringLiteral("Alteração proibida pelo Tipo de Operação e pelo Usuário."));
  }
  if (NotaInt("NUREM") > 0) throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  TfTovrSubForm::dsetSingleBeforeInsert();
  if (VerificaConfirmacao && Cabecalho) VerificaConfirmacao(*Cabecalho);
  db::DataSet& d = *dsetSingle;
  // The values must be taken from the current title now, because once the insert has begun the
  // current record is the blank one. dsetSingleNewRecord reads them from Padroes.
  Padroes = TPadroes();
  if (!d.IsEmpty()) {
    Padroes.codTipTit = d.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger();
    Padroes.conta = d.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
    Padroes.banco = d.FieldByName(QStringLiteral("CODBCO")).AsInteger();
    Padroes.empresa = d.FieldByName(QStringLiteral("CODEMP")).AsInteger();
    Padroes.parceiro = d.FieldByName(QStringLiteral("CODPARC")).AsInteger();
    Padroes.sequencia = d.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
    bool ok = false;
    // The next instalment number is the current title's plus one: "3" gives 4. One that is not a
    // number gives 0.
    const int db = d.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed().toInt(&ok);
    Padroes.proximoDesdob = ok ? db + 1 : 0;
  }
  // The pending header is saved first, so that the title is attached to a note that is in the
  // database.
  if (Cabecalho) {
    if (Cabecalho->State() == db::DataSetState::Edit || Cabecalho->State() == db::DataSetState::Insert)
      Cabecalho->Post();
  }
  GeraFin->VerificaParcelasBaixadas(NuNota());
  // Tells dsetSingleAfterPost to reload and look for the new title. The number is cleared so that
  // one from an earlier insert is not searched for.
  Inserindo = true;
  NuFinNovo = 0;
}

// Refuses to change a title that is already tied to something. The order decides which message
// appears when several apply: shipment, return, renegotiation, then payment. Last, the generator
// checks the note's instalments by the note number.
void TfrmNotaFinanceiroAba::VerificaBaixas(qint64 nuDev, qint64 nuReneg, bool baixado) {
  if (NotaInt("NUREM") > 0) throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  if (nuDev != 0) throw Exception(QStringLiteral("Financeiro não pode ser alterado pois existe devolução."));
  if (nuReneg != 0) throw Exception(QStringLiteral("Financeiro não pode ser alterado pois existe renegociação."));
  if (baixado) throw Exception(QStringLiteral("Financeiro não pode ser alterado!\rJá existe parcela paga."));
  GeraFin->VerificaParcelasBaixadas(NuNota());
}

// The query lists just titles with a settlement, a return or a renegotiation, so its first row is
// enough to refuse. The values are copied and the query closed before VerificaBaixas throws, so it
// is not left open; an empty result means the note may be changed.
void TfrmNotaFinanceiroAba::ConfereAlteracao() {
  queBaixado->Close();
  queBaixado->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  queBaixado->Open();
  if (!queBaixado->IsEmpty()) {
    const qint64 nuDev = queBaixado->FieldByName(QStringLiteral("NUDEV")).AsInteger();
    const qint64 nuReneg = queBaixado->FieldByName(QStringLiteral("NURENEG")).AsInteger();
    const bool baixado = !queBaixado->FieldByName(QStringLiteral("DHBAIXA")).IsNull();
    queBaixado->Close();
    VerificaBaixas(nuDev, nuReneg, baixado);
  }
  queBaixado->Close();
}

void TfrmNotaFinanceiroAba::dsetSingleBeforeEdit() {
  Sincroniza();
  ConfereNotaConfirmada(false);
  // Another user may have confirmed the note meanwhile.
  if (VerificaConfirmacao && Cabecalho) VerificaConfirmacao(*Cabecalho);
  db::DataSet& d = *dsetSingle;
  VerificaBaixas(d.FieldByName(QStringLiteral("NUDEV")).AsInteger(), d.FieldByName(QStringLiteral("NURENEG")).AsInteger(),
                 !d.FieldByName(QStringLiteral("DHBAIXA")).IsNull());
  // A header under edit is saved before its title is opened for change, so the title is not
  // altered beside unsaved note data.
  if (Cabecalho && Cabecalho->State() == db::DataSetState::Edit) Cabecalho->Post();
  // Kept so that dsetSingleBeforePost can tell a title that already had the compensation type from
  // one just switched to it.
  TipTitInicial = d.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger();
}

// Notes the share each tax has in the title's value before the user changes it: INSS 110 on a
// value of 1000 gives 0.11. A zero or negative amount gives 0, which also avoids dividing by zero.
void TfrmNotaFinanceiroAba::dsetSingleAfterEdit() {
  db::DataSet& d = *dsetSingle;
  const double valor = d.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat();
  auto razao = [&](const char* c) {
    const double imposto = d.FieldByName(QLatin1String(c)).AsFloat();
    return imposto > 0 && valor > 0 ? imposto / valor : 0.0;
  };
  RazaoINSS = razao("VLRINSS");
  RazaoISS = razao("VLRISS");
  RazaoIRF = razao("VLRIRF");
}

// Keeps the three taxes in step with the value as it is typed, by one rule for a new title and
// another for an edited one.
void TfrmNotaFinanceiroAba::VLRDESDOBChange() {
  db::DataSet& d = *dsetSingle;
  const num::Decimal valor = num::Dec(d.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  struct T {
    const char *campo, *base;
    double razao;
  };
  const T impostos[] = {{"VLRINSS", "BASEINSS", RazaoINSS}, {"VLRISS", "BASEISS", RazaoISS}, {"VLRIRF", "BASEIRF", RazaoIRF}};
  for (const T& t : impostos) {
    db::Field* f = d.FindField(QLatin1String(t.campo));
    if (!f) continue;
    if (d.State() == db::DataSetState::Insert) {
      // A new title takes its part of the note's tax: with a note base of 2000 and tax of 220, a
      // title of 500 gets 500 * 220 / 2000 = 55.00. A base of 0 leaves the tax untouched.
      const double base = Nota(t.base).toDouble();
      if (base != 0)
        Poe(t.campo, valor.Vezes(num::Dec(Nota(t.campo).toDouble())).Dividido(num::Dec(base)).Arredonda(2).Valor());
    } else if (d.State() == db::DataSetState::Edit && f->AsFloat() > 0) {
      // An edited title keeps the share noted in dsetSingleAfterEdit: at 0.11, a new value of 500
      // gives 55.00. A tax of 0 is not brought to life by a change of value.
      Poe(t.campo, valor.Vezes(num::Dec(t.razao)).Arredonda(2).Valor());
    }
  }
}

// Settled provisions are kept under negative numbers and so are not in the grid; they have to be
// counted in the table.
void TfrmNotaFinanceiroAba::VerificaProvisaoBaixada() {
  queTemBaixaProvisao->Close();
  queTemBaixaProvisao->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  queTemBaixaProvisao->Open();
  const bool tem = queTemBaixaProvisao->FieldByName(QStringLiteral("CONTADOR")).AsInteger() > 0;
  queTemBaixaProvisao->Close();
  if (tem) throw Exception(QStringLiteral("Financeiro não pode ser modificado. Já tem provisão baixada."));
}

void TfrmNotaFinanceiroAba::dsetSingleBeforeDelete() {
  Sincroniza();
  // A deletion the header makes under its own rules needs no right; one the
  // user makes from the tab needs the delete right.
  if (!ExclusaoMassa && !PodeExcluir()) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  ConfereNotaConfirmada(true);
  if (VerificaConfirmacao && Cabecalho) VerificaConfirmacao(*Cabecalho);
  VerificaProvisaoBaixada();
  db::DataSet& d = *dsetSingle;
  VerificaBaixas(d.FieldByName(QStringLiteral("NUDEV")).AsInteger(), d.FieldByName(QStringLiteral("NURENEG")).AsInteger(),
                 !d.FieldByName(QStringLiteral("DHBAIXA")).IsNull());
  // These steps concern a deletion by the user. A mass deletion skips them but has passed the
  // checks above: confirmed note, settled provision, return, renegotiation and payment.
  if (!ExclusaoMassa) {
    if (!d.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed().isEmpty() && DigitacaoParcela().Nada())
      throw Exception(QStringLiteral("Parcela não pode ser excluída."));
    TDmTSI* dm = DmAba();
    // The number is taken now because the record is gone once the deletion is done. The update of
    // TGFFIN_EXC itself waits for dsetSingleAfterDelete, and the property marks it as due.
    updFinCodUsu->ParamByName(QStringLiteral("CODUSU")).SetValue(dm ? dm->CodUsuLogado : 0);
    updFinCodUsu->ParamByName(QStringLiteral("NUFIN")).SetValue(d.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    updFinCodUsu->setProperty("pendente", true);
  }
}

void TfrmNotaFinanceiroAba::dsetSingleAfterDelete() {
  if (updFinCodUsu->property("pendente").toBool()) {
    // The mark is cleared before the statement runs, so a failure here is not repeated by the next
    // deletion with an old number.
    updFinCodUsu->setProperty("pendente", false);
    updFinCodUsu->ExecSQL();
  }
  if (TDmTSI* dm = DmAba()) dm->CommitExplicito();
  TotalizaRodape();
}

void TfrmNotaFinanceiroAba::ValidaOrcamento() {
  TDmTSI* dm = DmAba();
  if (!dm) return;
  // Created at the first check and reused; the tab owns it.
  if (!metas_) metas_ = new TdmMetasONLine(this);
  db::DataSet& d = *dsetSingle;
  auto i = [&d](const char* c) { return d.FieldByName(QLatin1String(c)).AsInteger(); };
  auto dt = [&d](const char* c) { return d.FieldByName(QLatin1String(c)).AsDateTime(); };
  metas_->ValidaOrcamentoTitulo(NuNota(), i("NUFIN"), static_cast<int>(i("CODTIPOPER")), static_cast<int>(i("CODEMP")),
                                i("CODCENCUS"), i("CODNAT"), i("CODPROJ"), i("CODPARC"), 0,
                                static_cast<int>(i("CODVEND")), dt("DTNEG"), dt("DTVENC"), dt("DHMOV"),
                                d.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
}

// Completes and checks the title in an order that matters: blanks are filled before they are read,
// the number is given before the budget check, and the default account is set before the account's
// rules are tested. An exception keeps the title from being written.
void TfrmNotaFinanceiroAba::dsetSingleBeforePost() {
  Sincroniza();
  TfTovrSubForm::dsetSingleBeforePost();
  db::DataSet& d = *dsetSingle;
  TDmTSI* dm = DmAba();
  const bool novo = d.State() == db::DataSetState::Insert;
  // Another user may have confirmed the note while this one typed.
  if (VerificaConfirmacao && Cabecalho) VerificaConfirmacao(*Cabecalho);
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ", "CODTIPTIT", "NUMCONTRATO", "ORDEMCARGA"})
    if (db::Field* f = d.FindField(QLatin1String(c)); f && f->IsNull()) Poe(c, 0);
  if (d.FieldByName(QStringLiteral("VLRVENDOR")).AsFloat() < 0) Poe("VLRVENDOR", 0);
  // A plan row that names no company or partner the title may use.
  if (d.FieldByName(QStringLiteral("CODEMP")).AsInteger() == -1 || d.FieldByName(QStringLiteral("CODPARC")).AsInteger() == -1)
    throw Exception(QStringLiteral("Empresa ou parceiro do título não definido pelo plano de pagamento."));
  // A new title gets its number first, so that its budget movements are
  // tied to it.
  if (novo) {
    // The first due date is stored with the new title and is not touched by later edits, so it can
    // still be compared with a DTVENC that was changed.
    Poe("DTVENCINIC", d.FieldByName(QStringLiteral("DTVENC")).Value());
    const db::Field& nuFin = d.FieldByName(QStringLiteral("NUFIN"));
    if ((nuFin.IsNull() || nuFin.AsInteger() == 0) && dm) {
      NuFinNovo = registroTitulo::NovoNumeroTitulo();
      Poe("NUFIN", NuFinNovo);
    }
  }
  if (d.FieldByName(QStringLiteral("RECDESP")).AsInteger() == -1 && NotaTxt("STATUSNOTA") == QLatin1String("L"))
    ValidaOrcamento();
  // The default account comes with its own bank, so the two always match. It is set ahead of the
  // exclusivity test, which therefore covers it too.
  if (d.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger() == 0 && ContaPadrao != 0) {
    Poe("CODCTABCOINT", ContaPadrao);
    Poe("CODBCO", BancoContaPadrao);
  }
  const qint64 conta = d.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger();
  // The account is read again only when its code differs from the last one. The map is emptied
  // first, so an account that does not exist leaves no data of the previous one behind and passes
  // as not exclusive.
  if (conta != contaLida_) {
    contaLida_ = conta;
    contaRow_.clear();
    queTSICTA->Close();
    queTSICTA->ParamByName(QStringLiteral("CODCTABCOINT")).SetValue(conta);
    queTSICTA->Open();
    if (!queTSICTA->IsEmpty())
      for (const char* c : {"CODBCO", "EXCLUSIVA", "CODEMP"})
        contaRow_.insert(QLatin1String(c), queTSICTA->FieldByName(QLatin1String(c)).Value());
    queTSICTA->Close();
  }
  // An account marked exclusive serves one company: an account of company 2 on a title of company
  // 1 is refused. The title is cancelled before the exception, so what was typed is dropped and
  // does not stay in edit.
  if (contaRow_.value(QStringLiteral("EXCLUSIVA")).toString().trimmed() == QLatin1String("S") &&
      contaRow_.value(QStringLiteral("CODEMP")).toLongLong() != d.FieldByName(QStringLiteral("CODEMP")).AsInteger()) {
    d.Cancel();
    throw Exception(QStringLiteral("Conta exclusiva de outra empresa."));
  }
  const QVariant venc = d.FieldByName(QStringLiteral("DTVENC")).Value();
  const QVariant neg = d.FieldByName(QStringLiteral("DTNEG")).Value();
  // A due date before the negotiation date is refused, with one exception: on movements "C" and
  // "O", if it equals the invoicing date and the negotiation type has SUBTIPOVENDA 1, it is moved
  // up to the negotiation date.
  if (!conv::Nulo(venc) && !conv::Nulo(neg) && venc.toDate() < neg.toDate()) {
    const QString tipMov = NotaTxt("TIPMOV");
    bool move = false;
    if (tipMov == QLatin1String("C") || tipMov == QLatin1String("O")) {
      const QVariant fatur = Nota("DTFATUR");
      if (!conv::Nulo(fatur) && fatur.toDate() == venc.toDate()) {
        queTGFTPV->Close();
        queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetValue(NotaInt("CODTIPVENDA"));
        queTGFTPV->ParamByName(QStringLiteral("DHALTER")).SetValue(Nota("DHTIPVENDA"));
        queTGFTPV->Open();
        move = !queTGFTPV->IsEmpty() && queTGFTPV->FieldByName(QStringLiteral("SUBTIPOVENDA")).AsInteger() == 1;
        queTGFTPV->Close();
      }
    }
    if (!move) throw Exception(QStringLiteral("A data de vencimento deve ser maior ou igual a data de negociação."));
    Poe("DTVENC", neg);
  }
  // A title without a centre of result takes the first one found: the seller's, then the logged
  // user's, then the note's. It can remain 0 if none of them has one.
  if (d.FieldByName(QStringLiteral("CODCENCUS")).AsInteger() == 0) {
    const qint64 vend = d.FieldByName(QStringLiteral("CODVEND")).AsInteger();
    qint64 centro = vend > 0 ? dmTGF().CentroResultadoVendedor(vend) : 0;
    if (centro == 0 && dm) centro = dmTGF().CentroResultadoUsuario(dm->CodUsuLogado);
    if (centro == 0) centro = NotaInt("CODCENCUS");
    Poe("CODCENCUS", centro);
  }
  if (dm) {
    Poe("DTALTER", os::ToQDateTime(dm->DataHoraServidor()));
    Poe("CODUSU", dm->CodUsuLogado);
  }
  queTGFTIT->Close();
  queTGFTIT->ParamByName(QStringLiteral("CODTIPTIT")).SetValue(d.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger());
  queTGFTIT->Open();
  // The title type's rate is a percentage of the value: 250.00 at 2.5 gives 6.25. It is worked out
  // at each save, so a changed value or type corrects the amount; a type that is not found gives
  // 0.
  const double taxa = queTGFTIT->IsEmpty() ? 0 : queTGFTIT->FieldByName(QStringLiteral("CARTAOTAXA")).AsFloat();
  queTGFTIT->Close();
  Poe("CARTAODESC", num::Dec(d.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat())
                        .Vezes(num::Dec(taxa))
                        .Dividido(num::Decimal::Inteiro(100))
                        .Arredonda(2)
                        .Valor());
  // The compensation type is refused for a new title and for one switched to it. A title that
  // already had it when the edit began can still be saved.
  if (TipTitCompensacao >= 0 && d.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger() == TipTitCompensacao &&
      (novo || TipTitInicial != TipTitCompensacao))
    throw Exception(QStringLiteral("Este tipo de título só pode ser usado pela rotina de compensação."));
}

// Does nothing, base step included, while AtualizaTitulosPeloCabecalho is posting title after
// title.
void TfrmNotaFinanceiroAba::dsetSingleAfterPost() {
  if (semAposPost_) return;
  TfTovrSubForm::dsetSingleAfterPost();
  if (Inserindo) {
    // The flag is lowered before the reload. A new title needs the reload to take its place in the
    // query's order and is then found again by its number; an edited one only needs new totals.
    Inserindo = false;
    const qint64 nuFin = NuFinNovo;
    Recarrega();
    dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin});
  } else {
    TotalizaRodape();
  }
}

// ---- operations of the header ----------------------------------------------------------------

void TfrmNotaFinanceiroAba::GeraFinanceiro() {
  // Refuses before anything is generated if instalments are already settled. The generator then
  // works from the note number and the titles on show, and the reload brings in what it wrote.
  GeraFin->VerificaParcelasBaixadas(NuNota());
  GeraFin->GeraFinanceiroComTitulos(NuNota(), RecDesp, 0, Provisao, dsetSingle);
  Recarrega();
}

void TfrmNotaFinanceiroAba::GeraFinanceiroParcelado(qint64 codTipVenda, int parcelas, num::Decimal juro,
                                                    num::Decimal entrada, num::Decimal valor, const QDate& primeiro,
                                                    qint64 nuNota) {
  // Works on the note number it is given, while the reload shows the note current in the header.
  GeraFin->VerificaParcelasBaixadas(nuNota);
  GeraFin->GeraFinanceiroParcelado(codTipVenda, parcelas, Provisao, juro, entrada, valor, primeiro, RecDesp, nuNota);
  Recarrega();
}

void TfrmNotaFinanceiroAba::RecalculaParcelas() {
  GeraFin->RecalculaParcelasFormula(NuNota(), RecDesp, Provisao);
  Recarrega();
}

void TfrmNotaFinanceiroAba::RedistribuiParcelas(int parcelas, num::Decimal juro, num::Decimal entrada,
                                                num::Decimal valor) {
  // Keeps the titles' number as asked for by the caller and spreads the value over them again; the
  // grid is stale until the reload.
  GeraFin->RedistribuiParcelas(parcelas, NuNota(), juro, entrada, valor, RecDesp);
  Recarrega();
}

void TfrmNotaFinanceiroAba::ExcluiFinanceiro() {
  // Goes through the generator by note number. ExcluiTitulos is the other way, deleting row by row
  // through the dataset and its events.
  if (Vazio()) return;
  GeraFin->ExcluiFinanceiro(NuNota());
  Recarrega();
}

void TfrmNotaFinanceiroAba::ConfereTotal() { GeraFin->ConfereTotal(NuNota()); }

void TfrmNotaFinanceiroAba::AjustaContaBoletoMinimo() {
  if (!TemContaMinima) return;
  GeraFin->AjustaContaBoletoMinimo(NuNota());
  Recarrega();
}

QDate TfrmNotaFinanceiroAba::PrimeiroVencimento(qint64 nuNota) { return GeraFin->PrimeiroVencimento(nuNota); }

num::Decimal TfrmNotaFinanceiroAba::ValorEntrada(qint64 nuNota) { return GeraFin->ValorEntrada(nuNota); }

bool TfrmNotaFinanceiroAba::AtualizaDadosDaNota() {
  const bool mudou = GeraFin->AtualizaDadosDaNota(NuNota(), NotaInt("CODCENCUS"), NotaInt("CODPROJ"), NotaInt("CODNAT"));
  Recarrega();
  return mudou;
}

// Deletes the shown titles one by one, so that the checks of dsetSingleBeforeDelete apply to each.
// A header still being inserted, or a closed list, leaves nothing to do.
void TfrmNotaFinanceiroAba::ExcluiTitulos() {
  if (Cabecalho && Cabecalho->State() == db::DataSetState::Insert) return;
  TDmTSI* dm = DmAba();
  if (!dm || !dsetSingle->Active()) return;
  db::Connection& c = dm->dba;
  std::optional<db::TransactionTicket> t;
  // A transaction is opened only when none is running, and only that one is committed or rolled
  // back here. Inside a caller's transaction the outcome is left to the caller.
  if (!c.InTransaction()) t = c.StartTransaction();
  // Marks the deletions as the header's own, so that the tab's delete right, the plan's rule and
  // the record of the user are skipped. It is lowered on failure too, or later deletions by the
  // user would slip past them.
  ExclusaoMassa = true;
  try {
    dsetSingle->First();
    while (!dsetSingle->IsEmpty()) dsetSingle->Delete();
  } catch (...) {
    ExclusaoMassa = false;
    if (t) dm->Rollback(*t);
    // Part of the rows may already have left the dataset when one is refused; reading again shows
    // what the table really holds.
    Recarrega();
    throw;
  }
  ExclusaoMassa = false;
  if (t) dm->Commit(*t);
}

// Puts each title through edit, the header's data and post, so the rules of both events apply to
// it. A refused title stops the loop, and its pending edit is cancelled before the exception goes
// on.
void TfrmNotaFinanceiroAba::AtualizaTitulosPeloCabecalho() {
  if (!dsetSingle->Active()) return;
  // The usual step after a post ends in TotalizaRodape, which returns to the first title and would
  // send this loop back to the start. The totals are made once, after the loop.
  semAposPost_ = true;
  try {
    for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) {
      dsetSingle->Edit();
      CopiaDadosCabecalho();
      dsetSingle->Post();
    }
  } catch (...) {
    semAposPost_ = false;
    if (conv::EmEdicao(*dsetSingle)) dsetSingle->Cancel();
    throw;
  }
  semAposPost_ = false;
  if (TDmTSI* dm = DmAba()) dm->CommitExplicito();
  TotalizaRodape();
}

// ---- menu entries ------------------------------------------------------------------------------

void TfrmNotaFinanceiroAba::popNegociarClick() {
  // Negotiation works on saved titles, so pending changes and an empty list are refused before its
  // window is built.
  if (conv::EmEdicao(*dsetSingle)) throw Exception(QStringLiteral("Confirme ou cancele as informações do financeiro."));
  if (Vazio()) throw Exception(QStringLiteral("Para negociar, é preciso que já tenha criado o financeiro."));
  queTGFTPV->Close();
  queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetValue(NotaInt("CODTIPVENDA"));
  queTGFTPV->ParamByName(QStringLiteral("DHALTER")).SetValue(Nota("DHTIPVENDA"));
  queTGFTPV->Open();
  const double taxa = queTGFTPV->IsEmpty() ? 0 : queTGFTPV->FieldByName(QStringLiteral("TAXAJURO")).AsFloat();
  queTGFTPV->Close();
  const double descServ = Nota("VLRDESCSERV").toDouble(), descTot = Nota("VLRDESCTOT").toDouble();
  // The gross value adds both discounts back to the note's total: 900 with discounts of 60 and 40
  // gives 1000.
  const double bruto = (num::Dec(Nota("VLRNOTA").toDouble()) + num::Dec(descTot) + num::Dec(descServ)).Valor();
  TfrmParcelamento janela(this);
  janela.AbreNegociacao(false, dsetSingle, Nota("DTNEG").toDate(), taxa, descServ, descTot, bruto);
  // Read again however the window was closed, since it may have replaced the titles.
  Recarrega();
}

void TfrmNotaFinanceiroAba::popComissaoClick() {
  RegistroComissaoFin::Propria(this).AbreComissao(NuNota(), Provisao, AltNFConf ? AltNFConf->AsString() : QString(),
                                                   PodeExcluir(), PodeAlterar(), PodeIncluir());
}

void TfrmNotaFinanceiroAba::popCamposVisiveisClick() {
  TfilCamposVisiveis dlg(this);
  dlg.EscolheCamposVisiveis(*dsetSingle);
}

// ---- the service object ---------------------------------------------------------------------------

TNotaFinanceiroServico::TNotaFinanceiroServico(QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho,
                                               QWidget* painel)
    : TfrmNotaFinanceiro(dono) {
  // The service gives itself as the owner of the titles' dataset. If the owner is not a widget,
  // the header form is null and the tab keeps its own rights and a blank movement type.
  Aba = new TfrmNotaFinanceiroAba(painel, qobject_cast<QWidget*>(dono), altNFConf, cabecalho, this);
  // Linked only after the tab is built, so the first load runs without the service's settings; A()
  // and the dataset events bring them in afterwards.
  Aba->Servico = this;
}

// The tab goes first, while the dataset owned by this object still exists. The QPointer is already
// null if the panel destroyed the tab before.
TNotaFinanceiroServico::~TNotaFinanceiroServico() { delete Aba.data(); }

// The way from the service to the tab: the header may have changed the settings since the last
// call, so they are copied before the tab is used. The tab has to exist.
TfrmNotaFinanceiroAba& TNotaFinanceiroServico::A() {
  Aba->Sincroniza();
  return *Aba;
}

bool TNotaFinanceiroServico::event(QEvent* e) {
  // A close event sent to the service is put to the tab as a question. Ignoring the event tells
  // the sender that the tab refused to close.
  if (e->type() == QEvent::Close && Aba) {
    if (!A().FormCloseQuery()) e->ignore();
    return true;
  }
  return TfrmNotaFinanceiro::event(e);
}

// A tab that no longer exists counts as having no titles. It goes straight to the tab because no
// settings are needed for the answer.
bool TNotaFinanceiroServico::Vazio() const { return !Aba || Aba->Vazio(); }
num::Decimal TNotaFinanceiroServico::ValorEntrada(qint64 nuNota) { return A().ValorEntrada(nuNota); }
QDate TNotaFinanceiroServico::PrimeiroVencimento(qint64 nuNota) { return A().PrimeiroVencimento(nuNota); }
void TNotaFinanceiroServico::ConfereTotal() { A().ConfereTotal(); }
void TNotaFinanceiroServico::ConfereAlteracao() { A().ConfereAlteracao(); }
void TNotaFinanceiroServico::ExcluiFinanceiro() { A().ExcluiFinanceiro(); }
void TNotaFinanceiroServico::ExcluiTitulos() { A().ExcluiTitulos(); }
void TNotaFinanceiroServico::GeraFinanceiro() {
  // Forces a fresh read, so the generator gets the titles as they now stand in the table and for
  // the header's current note.
  A().Recarrega();
  A().GeraFinanceiro();
}
void TNotaFinanceiroServico::GeraFinanceiroParcelado(num::Decimal entrada, int parcelas, const QDate& primeiroVencimento) {
  TfrmNotaFinanceiroAba& a = A();
  a.Recarrega();
  db::DataSet* cab = a.Cabecalho;
  // Reads straight from the header; a missing column or header gives an empty value, which turns
  // into 0 in the call below.
  auto v = [cab](const char* c) {
    db::Field* f = cab ? cab->FindField(QLatin1String(c)) : nullptr;
    return f ? f->Value() : QVariant();
  };
  a.GeraFinanceiroParcelado(v("CODTIPVENDA").toLongLong(), parcelas, {}, entrada, num::Dec(v("VLRNOTA").toDouble()),
                            primeiroVencimento, v("NUNOTA").toLongLong());
}
void TNotaFinanceiroServico::RecalculaParcelas() {
  A().Recarrega();
  A().RecalculaParcelas();
}
void TNotaFinanceiroServico::RecalculaParcelasValor() {
  TfrmNotaFinanceiroAba& a = A();
  a.Recarrega();
  db::DataSet* cab = a.Cabecalho;
  db::Field* vlr = cab ? cab->FindField(QStringLiteral("VLRNOTA")) : nullptr;
  // The number of instalments stays as it is: 3 titles are spread again as 3, with no interest,
  // over the note's current value. Without titles there is nothing to spread and the call ends.
  const int n = a.dsetSingle->Active() ? a.dsetSingle->RecordCount() : 0;
  if (n == 0) return;
  const qint64 nuNota = cab && cab->FindField(QStringLiteral("NUNOTA")) ? cab->FieldByName(QStringLiteral("NUNOTA")).AsInteger() : 0;
  a.RedistribuiParcelas(n, {}, a.ValorEntrada(nuNota), vlr ? num::Dec(vlr->AsFloat()) : num::Decimal());
}
void TNotaFinanceiroServico::AtualizaMoeda() {
  A().Recarrega();
  // No separate path is needed for the currency: CopiaDadosCabecalho carries CODMOEDA and VLRMOEDA
  // to the titles with the rest of the header's data.
  A().AtualizaTitulosPeloCabecalho();
}
void TNotaFinanceiroServico::AtualizaTitulosCabecalho() {
  A().Recarrega();
  A().AtualizaTitulosPeloCabecalho();
}

// Has to run before a header asks the factory for its titles. The header then gets the service
// through the TfrmNotaFinanceiro interface and does not depend on the tab's class.
void RegistraNotaFinanceiro() {
  FabricaNotaFinanceiro() = [](QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho, QWidget* painel) {
    return static_cast<TfrmNotaFinanceiro*>(new TNotaFinanceiroServico(dono, altNFConf, cabecalho, painel));
  };
}
