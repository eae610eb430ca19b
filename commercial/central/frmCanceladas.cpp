/*
 * Shows the cancelled notes of TGFCAN in a grid, with pages for the cancellation, the deleted
 * header and the deleted items. The constructor builds queries, controls and events, then calls
 * FormCreate, which adapts SQL and controls to the licensed modules and opens the list through
 * btnAplicarClick. Scrolling the list reopens both detail queries for the current NUNOTA through
 * AbreDetalhes. Controls without data binding of their own go through Liga to show a field and
 * Grava to write it. Inserts and edits are checked before posting, and deletion is refused for
 * notes with electronic document data.
 */
#include "commercial/central/frmCanceladas.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/EMailEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IDmTGF.h"
#include "base/tsi/Listas.h"
#include "pricing/dmEstComercial.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmCanceladas {

// The screen's permission code (subsystem 10's range; insert, alter,
// delete, consult and properties).
constexpr int kCodigoCanceladas = 10757;

// One list with two uses: these fields become read-only each time the list opens, and their grid
// columns are hidden when the NF-e module is off. A field added here gets both.
const char* const kCamposNFe[] = {"CHAVENFE",  "NUMPROTOCCAN", "DHPROTOCCAN", "TPEMISNFE",       "NUMPROTOCNFE",
                                  "DHPROTOCNFE", "NUMREGDPEC",  "DHREGDPEC",   "TPAMBNFE",        "NUMPROTOCESPONT",
                                  "DHPROTOCESPONT"};

// Turns the emission code into its text, so 4 shows as "DPEC"; a code outside 1 to 4 shows as
// blank. The filter options in FormCreate repeat the same texts and codes and must change along
// with these.
QString TextoTpEmis(const db::Field& f) {
  switch (f.AsInteger()) {
    case 1: return QStringLiteral("Sec. da Faz.");
    case 2: return QStringLiteral("Danfe de Segurança");
    case 3: return QStringLiteral("S.C.Amb.Nac.");
    case 4: return QStringLiteral("DPEC");
    default: return QString();
  }
}

// The fiscal-book flag: its codes and texts in the order of the radio group
// and of the grid's list.
const char* const kCodigosLivro[] = {"N", "E", "S", "A"};
// Matched with kCodigosLivro by position: index 1 is "E" here and there. The index is also the
// radio button's id, so reordering one array alone would store the wrong code.
const char* const kTextosLivro[] = {"Não atualiza", "Livro de entrada", "Livro de saída", "Ambos"};

// The stored code is trimmed before the comparison, so "E" padded with blanks still gives "Livro
// de entrada". An unknown code is shown as it is, which keeps odd data visible.
QString TextoLivro(const db::Field& f) {
  const QString v = f.AsString().trimmed();
  for (int i = 0; i < 4; ++i)
    if (v == QLatin1String(kCodigosLivro[i])) return QString::fromUtf8(kTextosLivro[i]);
  return v;
}

// The list's column titles, also the names by which the filter editor
// offers its fixed options.
const QList<QPair<const char*, const char*>>& Rotulos() {
  static const QList<QPair<const char*, const char*>> rotulos{
      {"CODEMP", "Empresa"}, {"NUMNOTA", "Nro Nota"}, {"SERIENOTA", "Série"}, {"DTNEG", "Dt. Neg."},
      {"DTFATUR", "Dt. Fatur."}, {"DTMOV", "Dt. Mov."}, {"MOTCANCEL", "Motivo"}, {"ATUALLIVFIS", "Atualiza livros fiscais"},
      {"ATUALLIVISS", "Atualiza Livro de ISS"}, {"NUNOTA", "Nro único da nota"}, {"DTCANC", "Dt. Cancelamento"},
      {"CODPARC", "Parceiro"}, {"CODMODDOC", "Modelo"}, {"CHAVENFE", "Chave NF-e"},
      {"NUMPROTOCCAN", "Protocolo de cancelamento"}, {"DHPROTOCCAN", "Dt. Protocolo de cancelamento"},
      {"TPEMISNFE", "Tipo de emissão"}, {"NUMPROTOCNFE", "Protocolo NF-e"}, {"DHPROTOCNFE", "Dt. Protocolo NF-e"},
      {"NUMREGDPEC", "Registro DPEC"}, {"DHREGDPEC", "Dt. Registro DPEC"}, {"NATUREZAOPERDES", "Natureza DES"},
      {"SERIENFDES", "Série DES"}, {"MODELONFDES", "Modelo DES"}, {"NUREM", "Nro único da remessa"},
      {"CODVERIFNFSE", "Código de verificação NFS-e"}, {"TPAMBNFE", "Ambiente NF-e"},
      {"NUMPROTOCESPONT", "Protocolo de denúncia espontânea"}, {"DHPROTOCESPONT", "Dt. Protocolo de denúncia espontânea"}};
  return rotulos;
}

// Falls back to the field name when the list has no title for it. The comparison is
// case-sensitive, so the name must be given in capitals, as in Rotulos.
QString Rotulo(const char* campo) {
  for (const auto& [nome, rotulo] : Rotulos())
    if (qstrcmp(nome, campo) == 0) return QString::fromUtf8(rotulo);
  return QLatin1String(campo);
}

// A hierarchical code shown through the module's mask; empty when null.
QString TextoHierarquico(const db::Field& f, const TDmTSI::TMascaraHierarquia& h) {
  return f.IsNull() ? QString() : FormataCodigoHierarquico(f.AsInteger(), h.Largura, h.Mascara);
}

// Binds a control to one field: `mostra` shows the field (nullptr when the
// dataset is closed) whenever the record changes.
TLigacaoCampo* Liga(QWidget* controle, db::DataSet* ds, const char* campo, std::function<void(const db::Field*)> mostra) {
  // The link is a child of the control and carries a fixed name, because Grava later finds it by
  // that name.
  auto* link = new TLigacaoCampo(controle);
  link->setObjectName(QStringLiteral("link"));
  link->SetDataSet(ds);
  link->SetDataField(QLatin1String(campo));
  link->OnDataChange = [link, mostra = std::move(mostra)] {
    // Keeps the control's own signals quiet while the field is being shown, so that a refresh is
    // not taken for a change by the user.
    const QSignalBlocker bloqueio(link->parent());
    mostra(link->Ativo() ? link->Field() : nullptr);
  };
  return link;
}

// A combo bound to one field: it shows the field's text.
void LigaCombo(QComboBox* combo, db::DataSet* ds, const char* campo) {
  // Looks for the field's display text among the items, so the combo must be filled with the same
  // texts that the field's OnGetText produces. A text that is not found gives -1 and the combo
  // shows no choice.
  Liga(combo, ds, campo, [combo](const db::Field* f) { combo->setCurrentIndex(f ? combo->findText(f->DisplayText()) : -1); });
}

// A bound control's choice written into its field; when the record cannot
// be edited the control shows the field again.
void Grava(QWidget* controle, const std::function<void(db::Field&)>& escreve) {
  TLigacaoCampo* link = controle->findChild<TLigacaoCampo*>(QStringLiteral("link"), Qt::FindDirectChildrenOnly);
  // A control without a link, or whose link has no field at the moment, is ignored without a
  // message.
  if (!link || !link->Field()) return;
  if (!link->Edit()) {
    link->Reset();
    return;
  }
  escreve(*link->Field());
}


}  // namespace frmCanceladas
}  // namespace

QStringList TfrmCanceladas::SqlCanceladas() {
  return {QStringLiteral("SELECT CAN.CODEMP, CAN.NUMNOTA, CAN.SERIENOTA, CAN.DTNEG, CAN.DTFATUR, CAN.DTMOV, CAN.MOTCANCEL,"),
          QStringLiteral(" CAN.ATUALLIVFIS, CAN.ATUALLIVISS, CAN.NUNOTA, CAN.DTCANC, CAN.CODPARC, CAN.CODMODDOC, CAN.CHAVENFE,"),
          QStringLiteral(" CAN.NUMPROTOCCAN, CAN.DHPROTOCCAN, CAN.TPEMISNFE, CAN.NUMPROTOCNFE, CAN.DHPROTOCNFE, CAN.NUMREGDPEC,"),
          QStringLiteral(" CAN.DHREGDPEC, CAN.NATUREZAOPERDES, CAN.SERIENFDES, CAN.MODELONFDES, CAN.NUREM, NFSE.CODVERIFNFSE,"),
          QStringLiteral(" CAN.TPAMBNFE, CAN.NUMPROTOCESPONT, CAN.DHPROTOCESPONT"),
          QStringLiteral("FROM TGFCAN CAN LEFT JOIN TGFNFSE NFSE ON NFSE.NUNOTA = CAN.NUNOTA"),
          QStringLiteral("/*ARMAZEM*/"),
          QStringLiteral("ORDER BY CAN.CODEMP, CAN.NUMNOTA")};
}

TfrmCanceladas::TfrmCanceladas(QWidget* parent) : TfTovrSubForm(parent) {
  setObjectName(QStringLiteral("frmCanceladas"));
  setWindowTitle(QStringLiteral("Notas canceladas"));
  TDmTSI& dm = DmTSI();
  dsetSingle->SQL = SqlCanceladas();
  // The list reads from two tables, so it is not edited directly: inserts, changes and deletions
  // go through the statements of updCanceladas, which touch TGFCAN alone.
  dsetSingle->RequestLive = false;
  updCanceladas = new db::UpdateSQL(this);
  updCanceladas->setObjectName(QStringLiteral("updCanceladas"));
  // The same 16 columns, in this order, must appear in the VALUES list of the insert; a new
  // editable column has to be added here, there and in the update.
  const QString colunas = QStringLiteral(
      "NUMNOTA, CODEMP, SERIENOTA, DTNEG, DTFATUR, DTMOV, MOTCANCEL, ATUALLIVFIS, ATUALLIVISS, DTCANC, NUNOTA, CODPARC,"
      " CODMODDOC, NATUREZAOPERDES, SERIENFDES, MODELONFDES");
  updCanceladas->InsertSQL = {QStringLiteral("INSERT INTO TGFCAN (") + colunas + QStringLiteral(") VALUES (") +
                              QStringLiteral(":NUMNOTA, :CODEMP, :SERIENOTA, :DTNEG, :DTFATUR, :DTMOV, :MOTCANCEL, :ATUALLIVFIS,"
                                             " :ATUALLIVISS, :DTCANC, :NUNOTA, :CODPARC, :CODMODDOC, :NATUREZAOPERDES,"
                                             " :SERIENFDES, :MODELONFDES)")};
  // The row is found by the values its four key columns had when it was read. NF-e columns, the
  // remittance number and the NFS-e code are absent from the SET list, which agrees with their
  // being read-only on the screen.
  updCanceladas->ModifySQL = {QStringLiteral(
      "UPDATE TGFCAN SET NUMNOTA = :NUMNOTA, CODEMP = :CODEMP, SERIENOTA = :SERIENOTA, DTNEG = :DTNEG, DTFATUR = :DTFATUR,"
      " DTMOV = :DTMOV, MOTCANCEL = :MOTCANCEL, ATUALLIVFIS = :ATUALLIVFIS, ATUALLIVISS = :ATUALLIVISS, DTCANC = :DTCANC,"
      " NUNOTA = :NUNOTA, CODPARC = :CODPARC, CODMODDOC = :CODMODDOC, NATUREZAOPERDES = :NATUREZAOPERDES,"
      " SERIENFDES = :SERIENFDES, MODELONFDES = :MODELONFDES WHERE NUMNOTA = :OLD_NUMNOTA AND CODEMP = :OLD_CODEMP"
      " AND SERIENOTA = :OLD_SERIENOTA AND DTNEG = :OLD_DTNEG")};
  updCanceladas->DeleteSQL = {QStringLiteral("DELETE FROM TGFCAN WHERE NUMNOTA = :OLD_NUMNOTA AND CODEMP = :OLD_CODEMP"
                                             " AND SERIENOTA = :OLD_SERIENOTA AND DTNEG = :OLD_DTNEG")};
  dsetSingle->UpdateObject = updCanceladas;
  Tabela = QStringLiteral("TGFCAN");

  queTGFCAB_EXC = new db::Query(this, &dm.dba);
  queTGFCAB_EXC->setObjectName(QStringLiteral("queTGFCAB_EXC"));
  // Operation and negotiation types are joined by code and change date together, so the
  // description comes from the version recorded on the note and not from a later one. Outer joins
  // keep the header when a related row is missing.
  queTGFCAB_EXC->SQL = {
      QStringLiteral("SELECT EXC.TIPMOV, EXC.CODTIPOPER, EXC.DHTIPOPER, TPO.DESCROPER, EXC.DHEXCLUSAO, EXC.CODCENCUS,"
                     " CUS.DESCRCENCUS, EXC.CODTIPVENDA, EXC.DHTIPVENDA, TPV.DESCRTIPVENDA, EXC.CODOBSPADRAO, EXC.OBSERVACAO,"
                     " EXC.VLRNOTA, EXC.ORDEMCARGA, EXC.CODPARCTRANSP, TRA.RAZAOSOCIAL AS RAZAOSOCIALTRANSP,"
                     " TRA.NOMEPARC AS NOMEPARCTRANSP, EXC.CODNAT, NAT.DESCRNAT, EXC.NUMNFSE"),
      QStringLiteral("FROM TGFCAB_EXC EXC"),
      QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = EXC.CODTIPOPER AND TPO.DHALTER = EXC.DHTIPOPER"),
      QStringLiteral("LEFT JOIN TGFPAR TRA ON TRA.CODPARC = EXC.CODPARCTRANSP"),
      QStringLiteral("LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = EXC.CODCENCUS"),
      QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = EXC.CODTIPVENDA AND TPV.DHALTER = EXC.DHTIPVENDA"),
      QStringLiteral("LEFT JOIN TGFNAT NAT ON NAT.CODNAT = EXC.CODNAT"),
      QStringLiteral("WHERE EXC.NUNOTA = :NUNOTA")};
  queTGFITE_EXC = new TTovQuery(this, &dm.dba);
  queTGFITE_EXC->setObjectName(QStringLiteral("queTGFITE_EXC"));
  queTGFITE_EXC->SetChave(QStringLiteral("ESTUCAN_I"));
  queTGFITE_EXC->CodUsuario = dm.CodUsuLogado;
  queTGFITE_EXC->Salva = true;
  // USOPROD is read twice on purpose: the first column keeps the code, and the alias DESCRUSOPROD
  // gets a display handler after opening that shows the description. Rows with SEQUENCIA of zero
  // or less are left out.
  queTGFITE_EXC->SQL = {
      QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.USOPROD, ITE.USOPROD AS DESCRUSOPROD, ITE.QTDNEG, ITE.VLRUNIT,"
                     " ITE.VLRTOT, ITE.CODVOL,"
                     " ITE.CODOBSPADRAO, ITE.OBSERVACAO, ITE.CODCFO, ITE.CODTRIB, ITE.CODCFPS, ITE.CODTRIBISS"),
      QStringLiteral("FROM TGFITE_EXC ITE LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 ORDER BY ITE.SEQUENCIA")};

  // The screen: buttons, the list and the record's pages.
  auto* raiz = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  barra->addWidget(btnAplicar);
  barra->addWidget(btnFiltros);
  barra->addStretch();
  raiz->addLayout(barra);
  auto* divisor = new QSplitter(Qt::Vertical, this);
  gri1->setParent(divisor);
  gri1->show();
  divisor->addWidget(gri1);
  pag = new QTabWidget(divisor);
  pag->setObjectName(QStringLiteral("pag"));
  divisor->addWidget(pag);
  raiz->addWidget(divisor, 1);
  gri1->setMinimumHeight(150);
  divisor->setStretchFactor(0, 1);

  // Adds a labelled edit bound to one field and names it "edi" plus the field name, such as
  // ediCODEMP. TravaChaves finds the key edits by that name, so the pattern must not change.
  auto campo = [&](QFormLayout* f, QWidget* dono, db::DataSet* ds, const char* nome, const char* rotulo) {
    auto* e = new TTovDBEdit(dono);
    e->setObjectName(QStringLiteral("edi") + QLatin1String(nome));
    e->SetDataSet(ds);
    e->SetDataField(QLatin1String(nome));
    f->addRow(QString::fromUtf8(rotulo), e);
    return e;
  };
  auto* pagCanc = new QWidget(pag);
  auto* colCanc = new QVBoxLayout(pagCanc);
  auto* fCanc = new QFormLayout;
  campo(fCanc, pagCanc, dsetSingle, "CODEMP", "Empresa:");
  campo(fCanc, pagCanc, dsetSingle, "NUNOTA", "Nro único da nota:");
  campo(fCanc, pagCanc, dsetSingle, "NUMNOTA", "Nro da Nota:");
  campo(fCanc, pagCanc, dsetSingle, "SERIENOTA", "Série:");
  campo(fCanc, pagCanc, dsetSingle, "DTNEG", "Dt. Negociação:");
  campo(fCanc, pagCanc, dsetSingle, "DTFATUR", "Dt. Faturamento:");
  campo(fCanc, pagCanc, dsetSingle, "DTMOV", "Dt. Movimento:");
  campo(fCanc, pagCanc, dsetSingle, "DTCANC", "Dt. Cancelamento:");
  pesParceiro = new TPesqDuplo(pagCanc);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  {
    TdmTGF& tgf = dmTGF();
    db::DataSet& parceiros = tgf.quelTGFPar();
    pesParceiro->SetLookUpSource(&parceiros);
    pesParceiro->SetLookupField(QStringLiteral("CODPARC"));
    // The name column is used for display only if the partner query has it; the lookup by CODPARC
    // works from the same dataset either way.
    if (parceiros.FindField(QStringLiteral("LOONOME"))) pesParceiro->SetLookupDisplay(QStringLiteral("LOONOME"));
    pesParceiro->SetListTableDLG(&tgf.quelPesqParc());
  }
  pesParceiro->SetDataSet(dsetSingle);
  pesParceiro->SetDataField(QStringLiteral("CODPARC"));
  // Leaving the code box loads the partner, as scrolling to another record does.
  pesParceiro->EditChave()->OnExit = [this] { pesParceiroExit(); };
  fCanc->addRow(QStringLiteral("Parceiro:"), pesParceiro);
  pesModDoc = new TPesqDuplo(pagCanc);
  pesModDoc->setObjectName(QStringLiteral("pesModDoc"));
  pesModDoc->SetLookUpSource(&dm.Listas().TabModDoc());
  pesModDoc->SetLookupField(QStringLiteral("CODMODDOC"));
  pesModDoc->SetLookupDisplay(QStringLiteral("DESCRMODDOC"));
  pesModDoc->SetListTableDLG(&dm.Listas().TabModDoc());
  pesModDoc->SetDataSet(dsetSingle);
  pesModDoc->SetDataField(QStringLiteral("CODMODDOC"));
  fCanc->addRow(QStringLiteral("Modelo do documento:"), pesModDoc);
  campo(fCanc, pagCanc, dsetSingle, "MOTCANCEL", "Motivo:");
  // The book flags: one button per code.
  rgpAtualLivFis = new QGroupBox(QStringLiteral(" Atualiza livros fiscais: "), pagCanc);
  rgpAtualLivFis->setObjectName(QStringLiteral("rgpAtualLivFis"));
  grpAtualLivFis = new QButtonGroup(rgpAtualLivFis);
  auto* linhaLivro = new QHBoxLayout(rgpAtualLivFis);
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(frmCanceladas::kTextosLivro[i]), rgpAtualLivFis);
    b->setObjectName(QStringLiteral("rbLivro") + QLatin1String(frmCanceladas::kCodigosLivro[i]));
    // The id equals the position in kCodigosLivro, which is how rgpAtualLivFisClick gets from a
    // click to the code.
    grpAtualLivFis->addButton(b, i);
    linhaLivro->addWidget(b);
  }
  fCanc->addRow(rgpAtualLivFis);
  frmCanceladas::Liga(rgpAtualLivFis, dsetSingle, "ATUALLIVFIS", [this](const db::Field* f) {
    const QString v = f ? f->AsString().trimmed() : QString();
    // An exclusive group does not let its checked button be unchecked. Lifting that for a moment
    // allows all four to be cleared when the field is empty or holds an unknown code.
    grpAtualLivFis->setExclusive(false);
    for (int i = 0; i < 4; ++i) grpAtualLivFis->button(i)->setChecked(v == QLatin1String(frmCanceladas::kCodigosLivro[i]));
    grpAtualLivFis->setExclusive(true);
  });
  // idClicked comes from a click and not from setChecked, so showing a record does not write back
  // into it.
  connect(grpAtualLivFis, &QButtonGroup::idClicked, this, [this](int i) { Protegido([this, i] { rgpAtualLivFisClick(i); }); });
  // The same list edits the grid's column.
  cmbAtualLivFis = new QComboBox(this);
  cmbAtualLivFis->setObjectName(QStringLiteral("cmbAtualLivFis"));
  for (int i = 0; i < 4; ++i)
    cmbAtualLivFis->addItem(QString::fromUtf8(frmCanceladas::kTextosLivro[i]), QLatin1String(frmCanceladas::kCodigosLivro[i]));
  cmbAtualLivFis->hide();
  // The grid entry names the editor by its object name, so this text and the setObjectName above
  // must agree. The combo stays hidden because the cancellation page uses the radio buttons.
  dsetSingle->ControlType << QStringLiteral("ATUALLIVFIS;CustomEdit;cmbAtualLivFis");
  chkAtualLivISS = new QCheckBox(QStringLiteral("Atualiza Livro de ISS"), pagCanc);
  chkAtualLivISS->setObjectName(QStringLiteral("chkAtualLivISS"));
  fCanc->addRow(chkAtualLivISS);
  frmCanceladas::Liga(chkAtualLivISS, dsetSingle, "ATUALLIVISS", [this](const db::Field* f) {
    chkAtualLivISS->setChecked(f && f->AsString().trimmed() == QLatin1String("S"));
  });
  connect(chkAtualLivISS, &QCheckBox::clicked, this, [this] { Protegido([this] { chkAtualLivISSClick(); }); });
  // DES-BH: model, series and nature of operation.
  auto combo = [&](const char* nome, const char* campoDs, const char* rotulo, QLabel*& lab) {
    // Builds a combo, its label and its binding in one go. The label is handed back through lab
    // because FormCreate shows or hides it with its combo, and activated is used because it fires
    // for the user's choice, not for setCurrentIndex.
    auto* c = new QComboBox(pagCanc);
    c->setObjectName(QLatin1String(nome));
    lab = new QLabel(QString::fromUtf8(rotulo), pagCanc);
    fCanc->addRow(lab, c);
    frmCanceladas::LigaCombo(c, dsetSingle, campoDs);
    connect(c, &QComboBox::activated, this, [this, c] { Protegido([this, c] { cmbDESBHChange(c); }); });
    return c;
  };
  cmbModeloNFDes = combo("cmbModeloNFDes", "MODELONFDES", "Modelo DES:", labModeloNFDes);
  cmbSerieNFDes = combo("cmbSerieNFDes", "SERIENFDES", "Série DES:", labSerieNFDes);
  cmbNaturezaOperDes = combo("cmbNaturezaOperDes", "NATUREZAOPERDES", "Natureza da operação DES:", labNaturezaOperDes);
  ediNuRem = campo(fCanc, pagCanc, dsetSingle, "NUREM", "Nro único da remessa:");
  // addRow created this label from the text, so it has to be fetched back from the layout in order
  // to be hidden together with the edit.
  labNuRem = qobject_cast<QLabel*>(fCanc->labelForField(ediNuRem));
  colCanc->addLayout(fCanc);
  grpNFe = new QGroupBox(QStringLiteral(" NF-e: "), pagCanc);
  grpNFe->setObjectName(QStringLiteral("grpNFe"));
  auto* fNFe = new QFormLayout(grpNFe);
  campo(fNFe, grpNFe, dsetSingle, "CHAVENFE", "Chave de acesso:");
  campo(fNFe, grpNFe, dsetSingle, "NUMPROTOCNFE", "Protocolo de autorização:");
  campo(fNFe, grpNFe, dsetSingle, "NUMPROTOCCAN", "Protocolo de cancelamento:");
  campo(fNFe, grpNFe, dsetSingle, "DHPROTOCCAN", "Data/hora do cancelamento:");
  campo(fNFe, grpNFe, dsetSingle, "TPEMISNFE", "Tipo de emissão:");
  campo(fNFe, grpNFe, dsetSingle, "NUMPROTOCESPONT", "Protocolo de denúncia espontânea:");
  colCanc->addWidget(grpNFe);
  grpNFSe = new QGroupBox(QStringLiteral(" NFS-e: "), pagCanc);
  grpNFSe->setObjectName(QStringLiteral("grpNFSe"));
  auto* fNFSe = new QFormLayout(grpNFSe);
  campo(fNFSe, grpNFSe, dsetSingle, "CODVERIFNFSE", "Código de verificação:");
  colCanc->addWidget(grpNFSe);
  colCanc->addStretch();
  pag->addTab(pagCanc, QStringLiteral("Dados do Cancelamento"));

  auto* pagCab = new QWidget(pag);
  auto* fCab = new QFormLayout(pagCab);
  campo(fCab, pagCab, queTGFCAB_EXC, "TIPMOV", "Tipo de movimento:");
  campo(fCab, pagCab, queTGFCAB_EXC, "CODTIPOPER", "TOP:");
  campo(fCab, pagCab, queTGFCAB_EXC, "DESCROPER", "");
  campo(fCab, pagCab, queTGFCAB_EXC, "DHEXCLUSAO", "Excluída em:");
  campo(fCab, pagCab, queTGFCAB_EXC, "CODCENCUS", "Centro de resultado:");
  campo(fCab, pagCab, queTGFCAB_EXC, "DESCRCENCUS", "");
  campo(fCab, pagCab, queTGFCAB_EXC, "DESCRTIPVENDA", "Tipo de negociação:");
  campo(fCab, pagCab, queTGFCAB_EXC, "VLRNOTA", "Vlr. da Nota:");
  campo(fCab, pagCab, queTGFCAB_EXC, "ORDEMCARGA", "Ordem de carga:");
  campo(fCab, pagCab, queTGFCAB_EXC, "CODPARCTRANSP", "Transportadora:");
  // The query returns both names of the carrier; the setting decides here, once, which one the
  // page shows.
  campo(fCab, pagCab, queTGFCAB_EXC, dmTGF().UsaRazaoSocial() ? "RAZAOSOCIALTRANSP" : "NOMEPARCTRANSP", "");
  campo(fCab, pagCab, queTGFCAB_EXC, "CODNAT", "Natureza:");
  campo(fCab, pagCab, queTGFCAB_EXC, "DESCRNAT", "");
  // The observation: its button opens the whole text in the memo window.
  ediObservacao = new TMemoDBEdit(pagCab);
  ediObservacao->setObjectName(QStringLiteral("ediOBSERVACAO"));
  ediObservacao->SetDataSet(queTGFCAB_EXC);
  ediObservacao->SetDataField(QStringLiteral("OBSERVACAO"));
  fCab->addRow(QStringLiteral("Observação:"), ediObservacao);
  pag->addTab(pagCab, QStringLiteral("Dados do Cabeçalho"));

  griItens = new TTovGrade(pag);
  griItens->setObjectName(QStringLiteral("griItens"));
  griItens->SetDataSet(queTGFITE_EXC);
  griItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pag->addTab(griItens, QStringLiteral("Dados dos Itens"));

  // The menu of the list.
  popCanceladas = new QMenu(this);
  popCanceladas->setObjectName(QStringLiteral("popCanceladas"));
  QMenu* menuNFe = popCanceladas->addMenu(QStringLiteral("Nota Fiscal Eletrônica"));
  mnuNFe = menuNFe->menuAction();
  mnuNFeServicos = menuNFe->addAction(QStringLiteral("Nota Fiscal Eletrônica..."));
  GerarXMLNFeCancelada = popCanceladas->addAction(QStringLiteral("Gerar Arquivo XML de NF-e Cancelada para Diretório..."));
  GerarXMLdaNFeEnviarEmail = popCanceladas->addAction(
      QStringLiteral("Gerar Arquivo XML da NF-e Cancelada e enviar por e-mail para o destinatário..."));
  popCanceladas->addSeparator();
  mnuPaginaAnterior = popCanceladas->addAction(QStringLiteral("Página anterior"));
  mnuPaginaAnterior->setShortcut(QKeySequence(Qt::Key_F6));
  mnuProximaPagina = popCanceladas->addAction(QStringLiteral("Próxima página"));
  mnuProximaPagina->setShortcut(QKeySequence(Qt::Key_F7));
  // The two page actions are added to the form as well as to the menu, so that F6 and F7 work
  // without opening the menu.
  addAction(mnuPaginaAnterior);
  addAction(mnuProximaPagina);
  connect(mnuNFeServicos, &QAction::triggered, this, [this] { Protegido([this] { mnuNFeServicosClick(); }); });
  connect(GerarXMLNFeCancelada, &QAction::triggered, this, [this] { Protegido([this] { GerarXMLNFeCanceladaClick(); }); });
  connect(GerarXMLdaNFeEnviarEmail, &QAction::triggered, this,
          [this] { Protegido([this] { GerarXMLdaNFeEnviarEmailClick(); }); });
  // Adding count() before subtracting keeps the value from going negative: on the first of three
  // pages, (0 + 3 - 1) % 3 is 2, so the step wraps round to the last page.
  connect(mnuPaginaAnterior, &QAction::triggered, this,
          [this] { pag->setCurrentIndex((pag->currentIndex() + pag->count() - 1) % pag->count()); });
  connect(mnuProximaPagina, &QAction::triggered, this, [this] { pag->setCurrentIndex((pag->currentIndex() + 1) % pag->count()); });
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gri1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Title and visibility are refreshed for the current note before the menu appears.
    Protegido([this] { popCanceladasPopup(); });
    popCanceladas->popup(gri1->viewport()->mapToGlobal(p));
  });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });

  // Any handler already on the event is kept and called first; assigning directly would drop it.
  const db::DataSetEvent depoisRolar = dsetSingle->AfterScroll;
  dsetSingle->AfterScroll = [this, depoisRolar](db::DataSet& d) {
    if (depoisRolar) depoisRolar(d);
    dsetSingleAfterScroll();
  };
  // Field settings are applied after each opening, since btnAplicarClick closes and reopens the
  // list. Each lookup tolerates a column that is not there.
  dsetSingle->AfterOpen = [](db::DataSet& d) {
    for (const auto& [campo, rotulo] : frmCanceladas::Rotulos())
      if (db::Field* c = d.FindField(QLatin1String(campo))) c->DisplayLabel = QString::fromUtf8(rotulo);
    // These are the four columns that identify a row in the update statements, plus NUNOTA, which
    // ties the record to its details.
    for (const char* f : {"CODEMP", "NUMNOTA", "SERIENOTA", "DTNEG", "NUNOTA"})
      if (db::Field* c = d.FindField(QLatin1String(f))) c->Required = true;
    for (const char* f : frmCanceladas::kCamposNFe)
      if (db::Field* c = d.FindField(QLatin1String(f))) c->ReadOnly = true;
    for (const char* f : {"NUREM", "CODVERIFNFSE"})
      if (db::Field* c = d.FindField(QLatin1String(f))) c->ReadOnly = true;
    if (db::Field* c = d.FindField(QStringLiteral("TPEMISNFE")))
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = frmCanceladas::TextoTpEmis(f); };
    if (db::Field* c = d.FindField(QStringLiteral("ATUALLIVFIS")))
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = frmCanceladas::TextoLivro(f); };
    if (db::Field* c = d.FindField(QStringLiteral("TPAMBNFE")))
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = TDmTSI::TpAmbNFeGetText(f); };
    if (db::Field* c = d.FindField(QStringLiteral("NATUREZAOPERDES"))) {
      // Display and input are set as a pair: cmbDESBHChange writes the visible text with SetText,
      // and OnSetText turns it into the value to be stored. The series and the model below work in
      // the same way.
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = TextoTributacaoISS(f); };
      c->OnSetText = [](db::Field& f, const QString& t) { GravaTributacaoISS(f, t); };
    }
    if (db::Field* c = d.FindField(QStringLiteral("SERIENFDES"))) {
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = SerieNFDESGetText(f); };
      c->OnSetText = [](db::Field& f, const QString& t) { SerieNFDESSetText(f, t); };
    }
    if (db::Field* c = d.FindField(QStringLiteral("MODELONFDES"))) {
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = ModeloNFDESGetText(f); };
      c->OnSetText = [](db::Field& f, const QString& t) { ModeloNFDESSetText(f, t); };
    }
  };
  // Sets the display of the movement type and shows both hierarchical codes through the masks held
  // in the data module, each with its own mask.
  queTGFCAB_EXC->AfterOpen = [](db::DataSet& d) {
    TDmTSI& m = DmTSI();
    if (db::Field* c = d.FindField(QStringLiteral("TIPMOV")))
      c->OnGetText = [](const db::Field& f, QString& t, bool) { t = TextoTipMov(f); };
    if (db::Field* c = d.FindField(QStringLiteral("CODCENCUS")))
      c->OnGetText = [&m](const db::Field& f, QString& t, bool) { t = frmCanceladas::TextoHierarquico(f, m.HierCenCus); };
    if (db::Field* c = d.FindField(QStringLiteral("CODNAT")))
      c->OnGetText = [&m](const db::Field& f, QString& t, bool) { t = frmCanceladas::TextoHierarquico(f, m.HierNatureza); };
  };
  queTGFITE_EXC->AfterOpen = [](db::DataSet& d) {
    if (db::Field* c = d.FindField(QStringLiteral("DESCRUSOPROD"))) c->OnGetText = DescrUsoProdGetText;
  };
  // Must remain the last step: FormCreate uses the menu, the group boxes, the combos and both
  // detail queries, and it opens the list with the events assigned above.
  FormCreate();
}

// The container takes precedence as parent when given; otherwise the owner becomes the parent.
TfrmCanceladas* TfrmCanceladas::CreateSubForm(QWidget* dono, QWidget* caixa) {
  auto* f = new TfrmCanceladas(caixa ? caixa : dono);
  return f;
}

void TfrmCanceladas::FormCreate() {
  TDmTSI& dm = DmTSI();
  // Set before the list is first opened, because btnAplicarClick builds its ORDER BY from it.
  ordem_ = QStringLiteral("CODEMP");
  // With general warehouses in use, the list is split by movement type: the warehouse module sees
  // the six listed types and the other installations see the rest. Both forms use EXISTS, so a
  // cancelled note without a TGFCAB_EXC row appears in neither.
  if (dm.ParamLogico(QStringLiteral("TEMARMGERAIS")).trimmed() == QLatin1String("S")) {
    const QString condicao =
        QStringLiteral("WHERE EXISTS( SELECT 1 FROM TGFCAB_EXC EXC WHERE EXC.TIPMOV %1 ('8','N','1','2','3','4') AND "
                       "EXC.NUNOTA = CAN.NUNOTA )")
            .arg(dm.ChavesDV.Modulos.Armazem ? QStringLiteral("IN") : QStringLiteral("NOT IN"));
    for (QString& linha : dsetSingle->SQL)
      if (linha == QLatin1String("/*ARMAZEM*/")) linha = condicao;
  }
  TfTovrSubForm::FormCreate();
  const bool nfe = dm.ChavesDV.Modulos.NFe, nfse = dm.ChavesDV.Modulos.NFSe;
  mnuNFe->setVisible(nfe);
  GerarXMLNFeCancelada->setVisible(nfe);
  GerarXMLdaNFeEnviarEmail->setVisible(nfe);
  grpNFe->setVisible(nfe);
  grpNFSe->setVisible(nfse);
  // DES-BH fields with INFDESBH, the remittance field otherwise.
  const bool desBH = dm.ParamLogico(QStringLiteral("INFDESBH")).trimmed() == QLatin1String("S");
  for (QWidget* w : std::initializer_list<QWidget*>{cmbNaturezaOperDes, cmbSerieNFDes, cmbModeloNFDes, labNaturezaOperDes,
                                                    labSerieNFDes, labModeloNFDes})
    w->setVisible(desBH);
  // The label may be null, as it comes from a cast, hence the test.
  for (QWidget* w : std::initializer_list<QWidget*>{ediNuRem, labNuRem})
    if (w) w->setVisible(!desBH);
  // Filled before the list opens, because the bound combos look up the field's text among their
  // items and would show nothing if these were still empty.
  if (desBH) {
    ListaTributacaoISS(*cmbNaturezaOperDes);
    CarregaSeriesNFDES(*cmbSerieNFDes);
    CarregaModelosNFDES(*cmbModeloNFDes);
  }
  Filtros = new TforFiltros(this);
  Filtros->Query1 = dsetSingle;
  // The name given to the filter contains the user's code, so different users do not share one.
  Filtros->Inicializa(QStringLiteral("estCan") + IntToStrZero(dm.CodUsuLogado, 4), QStringLiteral("Filtros p/Notas canceladas"),
                      btnFiltros);
  // The fixed options go by the field's display label.
  if (nfe) {
    // Each option is made of the column title, "@", the text shown, "=" and the value, for example
    // "Tipo de emissão@DPEC=4". The title must equal the field's DisplayLabel, which is why both
    // come from Rotulos. Emission values are bare numbers, environment values are quoted text.
    for (const char* opcao : {"@Sec. da Faz.=1", "@Danfe de Segurança=2", "@S.C.Amb.Nac.=3", "@DPEC=4"})
      Filtros->AdicionaOpcao(frmCanceladas::Rotulo("TPEMISNFE") + QString::fromUtf8(opcao));
    for (const char* opcao : {"@Produção='1'", "@Homologação='2'"})
      Filtros->AdicionaOpcao(frmCanceladas::Rotulo("TPAMBNFE") + QString::fromUtf8(opcao));
  }
  // The document-model list, then the list and its details.
  db::DataSet& modelos = dm.Listas().TabModDoc();
  if (!modelos.Active()) modelos.Open();
  // Runs after the filter and the combos are ready and before the loop below, which needs the
  // columns of the open list.
  btnAplicarClick();
  // The columns of the modules that are off stay out of the grid.
  for (int c = 0; c < gri1->model()->columnCount(); ++c) {
    const db::Field* f = gri1->CampoDaColuna(c);
    // A column with no field behind it keeps its visibility.
    if (!f) continue;
    const QByteArray nome = f->FieldName().toUpper().toLatin1();
    // Worked out afresh per column: the NFS-e code goes with its own module, and the names in
    // kCamposNFe go with NF-e. With NF-e on and NFS-e off, CODVERIFNFSE alone is hidden.
    bool esconde = !nfse && nome == "CODVERIFNFSE";
    for (const char* n : frmCanceladas::kCamposNFe) esconde = esconde || (!nfe && nome == n);
    gri1->setColumnHidden(c, esconde);
  }
}

// Reads the list again with the current filter and sort column. When the filter refuses to be
// built, it leaves before closing anything, so the list on screen stays as it was.
void TfrmCanceladas::btnAplicarClick() {
  if (Filtros && !Filtros->MontaFiltro()) return;
  dsetSingle->Close();
  // The sort column, then the number, so that equal values keep one order.
  SetaOrderBy(dsetSingle->SQL, QStringLiteral("CAN.") + ordem_ + QStringLiteral(", CAN.NUMNOTA"));
  dsetSingle->Open();
  // Called here as well as from the scroll event, so that the details also follow when the new
  // result is empty.
  AbreDetalhes();
}

void TfrmCanceladas::btnFiltrosClick() {
  // Asked first because applying the filter closes the dataset; a refusal leaves the record and
  // the filter untouched.
  if (!FormCloseQuery()) return;
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmCanceladas::AbreDetalhes() {
  // With no current record 0 is bound, so the pages do not go on showing the previous note.
  // dsetSingleBeforePost refuses 0 as a note number.
  const qint64 nuNota = Vazio() ? 0 : dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  // Both queries are closed before the parameter changes and opened again afterwards, so header
  // and items are read for the same note.
  for (db::Query* q : std::initializer_list<db::Query*>{queTGFCAB_EXC, queTGFITE_EXC}) {
    q->Close();
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q->Open();
  }
}

void TfrmCanceladas::dsetSingleAfterScroll() {
  // Key fields are open to typing during an insertion and locked in other states.
  TravaChaves(dsetSingle->State() == db::DataSetState::Insert);
  // Details are reloaded only while browsing, so moving into insert or edit state does not rerun
  // both queries.
  if (dsetSingle->State() == db::DataSetState::Browse) AbreDetalhes();
  pesParceiroExit();
}

void TfrmCanceladas::TravaChaves(bool inserindo) {
  // The key fields change only in a new record; otherwise their edits are
  // fixed and painted with the button face.
  for (const char* f : {"CODEMP", "NUMNOTA", "NUNOTA", "SERIENOTA", "DTNEG"}) {
    // The lock itself is on the field, so it also holds for the grid; the palette change below is
    // just the visible sign of it.
    if (db::Field* c = dsetSingle->FindField(QLatin1String(f))) c->ReadOnly = !inserindo;
    if (auto* e = findChild<TTovDBEdit*>(QStringLiteral("edi") + QLatin1String(f))) {
      QPalette pal = e->palette();
      // The colour is taken from the style's standard palette and not from the edit, whose own
      // base colour may already have been replaced by an earlier call.
      pal.setColor(QPalette::Base, e->style()->standardPalette().color(inserindo ? QPalette::Base : QPalette::Button));
      e->setPalette(pal);
    }
  }
}

void TfrmCanceladas::pesParceiroExit() {
  // Without a record there is no partner code to load.
  if (Vazio()) return;
  RegistroDmEst::Instancia().AbreParceiro(dsetSingle->FieldByName(QStringLiteral("CODPARC")).AsString());
}

void TfrmCanceladas::rgpAtualLivFisClick(int indice) {
  // Guards the array access in the write below, where the index selects one of the four codes.
  if (indice < 0 || indice > 3) return;
  frmCanceladas::Grava(rgpAtualLivFis,
                       [indice](db::Field& f) { f.SetAsString(QLatin1String(frmCanceladas::kCodigosLivro[indice])); });
}

void TfrmCanceladas::chkAtualLivISSClick() {
  // The state is read before Grava asks for edit mode, so a redraw of the box during that call
  // cannot change the value written.
  const bool marcado = chkAtualLivISS->isChecked();
  frmCanceladas::Grava(chkAtualLivISS,
                       [marcado](db::Field& f) { f.SetAsString(marcado ? QStringLiteral("S") : QStringLiteral("N")); });
}

void TfrmCanceladas::cmbDESBHChange(QComboBox* combo) {
  const QString texto = combo->currentText();
  // SetText, unlike the SetAsString used for the book flags, passes through the field's OnSetText,
  // so the combo's description is converted before it is stored.
  frmCanceladas::Grava(combo, [&texto](db::Field& f) { f.SetText(texto); });
}

// Unlocks the key fields and gives the new record its starting values. "N" for the fiscal book
// goes with document model 0, since dsetSingleBeforePost demands a model for other flags.
void TfrmCanceladas::dsetSingleAfterInsert() {
  TfTovrSubForm::dsetSingleAfterInsert();
  TravaChaves(true);
  dsetSingle->FieldByName(QStringLiteral("ATUALLIVFIS")).SetAsString(QStringLiteral("N"));
  dsetSingle->FieldByName(QStringLiteral("ATUALLIVISS")).SetAsString(QStringLiteral("N"));
  // The series is a required field and part of the row's key, so it starts as one blank instead of
  // being left unset.
  dsetSingle->FieldByName(QStringLiteral("SERIENOTA")).SetAsString(QStringLiteral(" "));
  dsetSingle->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(0);
}

// Checks the record before it is written; the first failure throws and stops the posting. The two
// numbers are tested before the queries that depend on them.
void TfrmCanceladas::dsetSingleBeforePost() {
  TfTovrSubForm::dsetSingleBeforePost();
  db::DataSet& d = *dsetSingle;
  const qint64 nuNota = d.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const qint64 numNota = d.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
  if (nuNota == 0) throw Exception(QStringLiteral("\"Nro único da nota\" deve ser informado."));
  if (numNota == 0) throw Exception(QStringLiteral("\"Nro da Nota\" deve ser informado."));
  pesModDoc->Valida();
  db::Connection& c = DmTSI().dba;
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("NUMNOTA"), conv::Int(numNota)}};
  const qint64 modelo = d.FieldByName(QStringLiteral("CODMODDOC")).AsInteger();
  // Refuses a note that still exists in TGFCAB with both numbers equal; a match on just one of
  // them does not count.
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA AND NUMNOTA = :NUMNOTA"), b).toLongLong() > 0)
    throw Exception(QStringLiteral("\"Nro único da nota\" com o mesmo \"Nro Nota\" não pode existir na central."));
  // Limited to insertions, because when an existing record is edited the count would find that
  // record itself and refuse each change.
  if (EraInclusao &&
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong() > 0)
    throw Exception(QStringLiteral("\"Nro único da nota\" já utilizado em nota cancelada."));
  // Anything other than "N" requires a model: "S" with model 0 is refused, "N" with model 0
  // passes.
  if (d.FieldByName(QStringLiteral("ATUALLIVFIS")).AsString().trimmed() != QLatin1String("N") && modelo == 0)
    throw Exception(QStringLiteral("Nota que atualiza o livro fiscal deve ter um modelo de documento."));
}

// Refuses to delete a cancelled note that carries electronic document data, first for NF-e and
// CT-e, then for NFS-e. One filled field is enough, so a note with just an access key is already
// protected.
void TfrmCanceladas::dsetSingleBeforeDelete() {
  TfTovrSubForm::dsetSingleBeforeDelete();
  db::DataSet& d = *dsetSingle;
  if (grpNFe->isVisibleTo(this) || DmTSI().ChavesDV.Modulos.NFe) {
    bool eletronica = false;
    for (const char* f : {"TPAMBNFE", "CHAVENFE", "TPEMISNFE", "NUMPROTOCNFE", "NUMREGDPEC", "NUMPROTOCCAN", "NUMPROTOCESPONT"})
      eletronica = eletronica || !d.FieldByName(QLatin1String(f)).AsString().trimmed().isEmpty();
    if (eletronica)
      throw Exception(d.FieldByName(QStringLiteral("CODMODDOC")).AsInteger() == 57
                          ? QStringLiteral("CT-e cancelado não pode ser excluído.")
                          : QStringLiteral("NF-e cancelada não pode ser excluída."));
  }
  // The NFS-e may be known from the verification code or from the NFS-e number in the deleted
  // header. The header query is tested for being open and not empty first, because a note may have
  // no TGFCAB_EXC row.
  if (DmTSI().ChavesDV.Modulos.NFSe &&
      (!d.FieldByName(QStringLiteral("CODVERIFNFSE")).AsString().trimmed().isEmpty() ||
       (queTGFCAB_EXC->Active() && !queTGFCAB_EXC->IsEmpty() &&
        queTGFCAB_EXC->FieldByName(QStringLiteral("NUMNFSE")).AsInteger() != 0)))
    throw Exception(QStringLiteral("NFS-e cancelada não pode ser excluída."));
}

void TfrmCanceladas::popCanceladasPopup() {
  // With the module off, FormCreate has hidden the submenu; returning here keeps the lines below
  // from showing it again.
  if (!DmTSI().ChavesDV.Modulos.NFe) return;
  const qint64 nuNota = Vazio() ? 0 : dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  mnuNFe->setVisible(nuNota != 0);
  mnuNFeServicos->setText(QStringLiteral("Nota Fiscal Eletrônica - Número Único: %1...").arg(nuNota));
}

void TfrmCanceladas::mnuNFeServicosClick() {
  if (Vazio()) return;
  // The service object is requested before dmNFE is used, and the null test covers the case where
  // it did not become available.
  DmTSI().CriaDmNFE();
  if (dmNFE) dmNFE->ExibeServicosCancelada(dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  // The list is read again after the service window, so that protocol data changed there shows up.
  btnAplicarClick();
}

// Does not look at the current record, so unlike the two other NF-e commands it also works with an
// empty list.
void TfrmCanceladas::GerarXMLNFeCanceladaClick() {
  DmTSI().CriaDmNFE();
  if (dmNFE) dmNFE->ExportaXMLCanceladas();
}

void TfrmCanceladas::GerarXMLdaNFeEnviarEmailClick() {
  if (Vazio()) return;
  QItemSelectionModel* sel = gri1->selectionModel();
  QList<int> linhas;
  // The selection holds one entry per cell, so a row with several selected cells would be handled
  // repeatedly without this test.
  for (const QModelIndex& i : sel->selectedIndexes())
    if (!linhas.contains(i.row())) linhas << i.row();
  // RecNo counts from 1 and grid rows from 0: with nothing selected, record 5 becomes row 4, and
  // the loop adds 1 again to return to record 5.
  if (linhas.isEmpty()) linhas << dsetSingle->RecNo() - 1;
  std::sort(linhas.begin(), linhas.end());
  DmTSI().CriaDmNFE();
  QStringList falhas;
  for (int linha : linhas) {
    // Moving the dataset sets off the scroll event, so the details are reloaded for each note, and
    // the last row handled stays current afterwards.
    dsetSingle->SetRecNo(linha + 1);
    const qint64 nuNota = dsetSingle->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    // Caught per note, so one failure does not keep the remaining notes from being sent; the
    // numbers that failed are gathered for a single message at the end.
    try {
      if (dmNFE) dmNFE->EnviaEmailXMLCancelada(nuNota);
    } catch (const Exception&) {
      falhas << QString::number(nuNota);
    }
  }
  sel->clearSelection();
  if (!falhas.isEmpty())
    ui::ShowMessage(QStringLiteral("Erro no envio de email do XML da nota cancelada de número único abaixo.\n\r\n\r") +
                    falhas.join(QStringLiteral(", ")));
  else
    ui::ShowMessage(QStringLiteral("E-Mail enviado com sucesso!"));
}

void RegistraTelaCanceladas(TModeloMenu& modelo) {
  // The class name given to the menu must match the one registered below, as that text is the link
  // between the menu entry and the code that creates the screen.
  modelo.RegistraTela(10, frmCanceladas::kCodigoCanceladas, {QStringLiteral("Comercial"), QStringLiteral("Notas canceladas")},
                      QStringLiteral("TfrmCanceladas"));
  ui::RegistraClasse(QStringLiteral("TfrmCanceladas"), [](QWidget* p) -> QWidget* { return new TfrmCanceladas(p); });
}
