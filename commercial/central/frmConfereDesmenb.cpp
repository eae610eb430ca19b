/*
 * Runs a modal window that counts the goods of one note against its items. A scanned code or a
 * click on a note item ends in LocalizaProduto, which loads the product's batches still to count
 * into the in-memory table memConferencia. The user types counts there, and
 * btnIncluirConferenciaClick hands them to the conferencia functions. NuNota, CodProd, CodBarra
 * and Falta are the state the steps share: ConfereNota has to set NuNota first, and
 * LocalizaProduto sets the others before rows can be counted. Labels and lists are then refreshed
 * from the database, and concluding accepts the dialog.
 */
#include "commercial/central/frmConfereDesmenb.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "platform/db/GridModel.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "commercial/central/conferenciaNota.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace frm_confere_desmenb {

// Replaces the label's whole style sheet, so any other style set on that label would be lost. The
// colour name must be Latin-1 text that Qt style sheets understand.
void Cor(QLabel* l, const char* cor) { l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(cor))); }

}  // namespace frm_confere_desmenb

using namespace frm_confere_desmenb;

// Builds tables, widgets and connections in one pass. The order matters near the end: the handlers
// refer to widgets made earlier, and the final setChecked relies on the toggled connection already
// being in place.
TfrmConfereDesmenbJanela::TfrmConfereDesmenbJanela(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmConfereDesmenb"));
  setWindowTitle(QStringLiteral("Conferência e Desmembramento"));
  // Read once per window, so a change to the parameter is only seen by a window created
  // afterwards. Zero or less turns off the validity warning in memConferenciaBeforePost.
  MinDiasValEnt = static_cast<int>(dm_.ParamInteiro(QStringLiteral("MINDIASVALENT")));

  memConferencia = new db::MemoryTable(this);
  memConferencia->setObjectName(QStringLiteral("memConferencia"));
  // Holds the counts being typed, one row per batch. Nothing here reaches the database until
  // btnIncluirConferenciaClick copies the rows out, so emptying this table discards only unsaved
  // work.
  memConferencia->FieldDefs = {{QStringLiteral("QTDNOTA"), db::FieldType::Float, 0, false},
                               {QStringLiteral("QTDCONFERIDA"), db::FieldType::Float, 0, false},
                               {QStringLiteral("LOTE"), db::FieldType::String, 11, false},
                               {QStringLiteral("DTVALIDADE"), db::FieldType::Date, 0, false},
                               {QStringLiteral("DTFABRICACAO"), db::FieldType::Date, 0, false}};
  memConferencia->Open();
  for (const auto& [campo, rotulo] : QList<QPair<const char*, QString>>{{"QTDNOTA", QStringLiteral("Qtd. Nota")},
                                                                       {"QTDCONFERIDA", QStringLiteral("Qtd. Conferida")},
                                                                       {"LOTE", QStringLiteral("Lote")},
                                                                       {"DTVALIDADE", QStringLiteral("Dt. Validade")}})
    memConferencia->FieldByName(QLatin1String(campo)).DisplayLabel = rotulo;
  // The note's quantity is shown for comparison and is not for the user to change; LocalizaProduto
  // fills it in while loading.
  memConferencia->FieldByName(QStringLiteral("QTDNOTA")).ReadOnly = true;
  // Hidden from the user but still carried along, because btnIncluirConferenciaClick passes the
  // manufacturing date on with each batch.
  memConferencia->FieldByName(QStringLiteral("DTFABRICACAO")).Visible = false;
  memConferencia->BeforePost = [this](db::DataSet& ds) { memConferenciaBeforePost(ds); };

  queItensNota = new db::Query(this, &dm_.dba);
  queItensNota->setObjectName(QStringLiteral("queItensNota"));
  // One row per product, adding up all its item lines. Counts come from sub-selects instead of a
  // join, since a join would multiply rows: item lines of 6 and 4 with two counts of 5 would sum
  // to 20 instead of 10. CODBARRA takes the first non-null of the product's reference, its lowest
  // code in TGFVOA, its lowest in TGFBAR, and '0'; griItensNotaClick uses it as if it had been
  // scanned.
  queItensNota->SQL = {
      QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, SUM(ITE.QTDNEG) AS QTDNEG,"),
      QStringLiteral(" (SELECT COALESCE(SUM(CON.QTD), 0) FROM TGFCON CON WHERE CON.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("  AND CON.CODPROD = ITE.CODPROD) AS QTDCONFERIDA,"),
      QStringLiteral(" CASE WHEN SUM(ITE.QTDNEG) <> (SELECT COALESCE(SUM(CON.QTD), 0) FROM TGFCON CON WHERE"),
      QStringLiteral("  CON.NUNOTA = ITE.NUNOTA AND CON.CODPROD = ITE.CODPROD) THEN 'PENDENTE' ELSE 'CONCLUÍDO' END AS STATUS,"),
      QStringLiteral(" ITE.NUNOTA, COALESCE(PRO.REFERENCIA, (SELECT MIN(VOA.CODBARRA) FROM TGFVOA VOA WHERE"),
      QStringLiteral("  VOA.CODPROD = ITE.CODPROD), (SELECT MIN(BAR.CODBARRA) FROM TGFBAR BAR WHERE BAR.CODPROD ="),
      QStringLiteral("  ITE.CODPROD), '0') AS CODBARRA"),
      QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA"),
      QStringLiteral("GROUP BY ITE.NUNOTA, ITE.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA ORDER BY ITE.CODPROD")};
  queConferidos = new db::Query(this, &dm_.dba);
  queConferidos->setObjectName(QStringLiteral("queConferidos"));
  // The stored counts of one product. EXISTENANOTA is 'N' when no item of the note has the same
  // product and batch, ignoring outer blanks; a NULL batch equals nothing, so it gives 'N' too.
  // NUCONF and SEQUENCIA must stay in the select because ExcluiConferido deletes by them.
  queConferidos->SQL = {QStringLiteral("SELECT CON.NUCONF, CON.SEQUENCIA, CON.QTD, CON.CONTROLE, CON.DTVAL,"),
                        QStringLiteral(" CASE WHEN EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = CON.NUNOTA AND"),
                        QStringLiteral("  ITE.CODPROD = CON.CODPROD AND TRIM(ITE.CONTROLE) = TRIM(CON.CONTROLE))"),
                        QStringLiteral("  THEN 'S' ELSE 'N' END AS EXISTENANOTA"),
                        QStringLiteral("FROM TGFCON CON WHERE CON.NUNOTA = :NUNOTA AND CON.CODPROD = :CODPROD"),
                        QStringLiteral("ORDER BY CON.NUCONF, CON.SEQUENCIA")};

  // Captions of the two lists; the keys they need stay hidden.
  auto rotulos = [](db::DataSet& ds, const QList<QPair<const char*, QString>>& r, const QStringList& ocultos) {
    // FindField with a null test lets a column be dropped from the SQL without breaking the
    // captions.
    for (const auto& [campo, rotulo] : r)
      if (db::Field* f = ds.FindField(QLatin1String(campo))) f->DisplayLabel = rotulo;
    for (const QString& c : ocultos)
      if (db::Field* f = ds.FindField(c)) f->Visible = false;
  };
  queItensNota->OnFieldsDefined = [rotulos](db::DataSet& ds) {
    rotulos(ds,
            {{"CODPROD", QStringLiteral("Código")}, {"DESCRPROD", QStringLiteral("Descrição")},
             {"QTDNEG", QStringLiteral("Qtd. Nota")}, {"QTDCONFERIDA", QStringLiteral("Qtd. Conferida")},
             {"STATUS", QStringLiteral("Status")}},
            {QStringLiteral("NUNOTA"), QStringLiteral("CODBARRA")});
  };
  queConferidos->OnFieldsDefined = [rotulos](db::DataSet& ds) {
    rotulos(ds,
            {{"QTD", QStringLiteral("Qtd. Conferida")}, {"CONTROLE", QStringLiteral("Lote")},
             {"DTVAL", QStringLiteral("Dt. Validade")}},
            {QStringLiteral("NUCONF"), QStringLiteral("SEQUENCIA"), QStringLiteral("EXISTENANOTA")});
  };

  auto* raiz = new QVBoxLayout(this);
  lblNota = new QLabel(this);
  lblNota->setObjectName(QStringLiteral("lblNota"));
  raiz->addWidget(lblNota);
  auto* scan = new QHBoxLayout;
  edtCodBarra = new QLineEdit(this);
  edtCodBarra->setObjectName(QStringLiteral("edtCodBarra"));
  btnConferir = new QPushButton(QStringLiteral("Con&ferir"), this);
  btnConferir->setObjectName(QStringLiteral("btnConferir"));
  // Enter in the scan edit reaches btnConferirClick twice, through returnPressed and through the
  // dialog's default button. After a successful lookup the edit is already empty, so the second
  // call returns without doing anything.
  btnConferir->setDefault(true);
  lblProduto = new QLabel(this);
  lblProduto->setObjectName(QStringLiteral("lblProduto"));
  scan->addWidget(edtCodBarra);
  scan->addWidget(btnConferir);
  scan->addWidget(lblProduto, 1);
  raiz->addLayout(scan);
  // The counting table: its navigator, its grid (grid mode) and its edit
  // panel (edit mode), switched by btnLayout.
  auto* barra = new QHBoxLayout;
  dbnConferencia = new TDBNavegador(this);
  dbnConferencia->setObjectName(QStringLiteral("dbnConferencia"));
  // The counting rows exist only in memory, with no query behind them to read again, so a refresh
  // button would have nothing to do.
  if (auto* b = dbnConferencia->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) b->hide();
  dbnConferencia->SetDataSet(memConferencia);
  // The buttons depend on both the edit state and the row position, so both signals have to update
  // them.
  connect(memConferencia, &db::DataSet::StateChanged, dbnConferencia, &TDBNavegador::AtualizaBotoes);
  connect(memConferencia, &db::DataSet::CurrentRowChanged, dbnConferencia, &TDBNavegador::AtualizaBotoes);
  btnLayout = new QToolButton(this);
  btnLayout->setObjectName(QStringLiteral("btnLayout"));
  btnLayout->setText(QStringLiteral("Grade"));
  btnLayout->setToolTip(QStringLiteral("Alternar entre Modo Grade e Modo Edição (Ctrl+A)"));
  btnLayout->setCheckable(true);
  barra->addWidget(dbnConferencia);
  barra->addStretch();
  barra->addWidget(btnLayout);
  raiz->addLayout(barra);
  griConferencia = new TTovGrade(this);
  griConferencia->setObjectName(QStringLiteral("griConferencia"));
  griConferencia->SetDataSet(memConferencia);
  raiz->addWidget(griConferencia, 1);
  pnlEdicao = new QWidget(this);
  pnlEdicao->setObjectName(QStringLiteral("pnlEdicao"));
  auto* edicao = new QFormLayout(pnlEdicao);
  for (const auto& [campo, rotulo] : QList<QPair<const char*, QString>>{{"QTDNOTA", QStringLiteral("Qtd. Nota:")},
                                                                       {"LOTE", QStringLiteral("Lote:")},
                                                                       {"QTDCONFERIDA", QStringLiteral("Qtd. Conferida:")},
                                                                       {"DTVALIDADE", QStringLiteral("Dt. Validade:")}}) {
    auto* e = new TTovDBEdit(pnlEdicao);
    // The object names become edtQTDNOTA, edtLOTE and so on, built from the field name; renaming a
    // field renames its edit as well.
    e->setObjectName(QStringLiteral("edt") + QLatin1String(campo));
    e->SetDataSet(memConferencia);
    e->SetDataField(QLatin1String(campo));
    edicao->addRow(rotulo, e);
  }
  raiz->addWidget(pnlEdicao, 1);
  pnlProdutos = new QWidget(this);
  pnlProdutos->setObjectName(QStringLiteral("pnlProdutos"));
  auto* produtos = new QVBoxLayout(pnlProdutos);
  produtos->setContentsMargins(0, 0, 0, 0);
  auto* estado = new QHBoxLayout;
  lblStatusProduto = new QLabel(this);
  lblStatusProduto->setObjectName(QStringLiteral("lblStatusProduto"));
  lblFalta = new QLabel(this);
  lblFalta->setObjectName(QStringLiteral("lblFalta"));
  estado->addWidget(lblStatusProduto);
  estado->addWidget(lblFalta);
  estado->addStretch();
  produtos->addLayout(estado);
  auto* grades = new QHBoxLayout;
  griItensNota = new TTovGrade(this);
  griItensNota->setObjectName(QStringLiteral("griItensNota"));
  // Both lower lists only display query results; their cells cannot be opened for typing.
  griItensNota->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griConferidos = new TTovGrade(this);
  griConferidos->setObjectName(QStringLiteral("griConferidos"));
  griConferidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grades->addWidget(griItensNota, 3);
  auto* conferidos = new QVBoxLayout;
  dbnConferidos = new TDBNavegador(this);
  dbnConferidos->setObjectName(QStringLiteral("dbnConferidos"));
  // Only the movement buttons remain, as this list is read-only. Deleting goes through the
  // separate button below, which calls ExcluiConferido.
  dbnConferidos->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                                QStringLiteral("nbLast")});
  dbnConferidos->SetDataSet(queConferidos);
  connect(queConferidos, &db::DataSet::CurrentRowChanged, dbnConferidos, &TDBNavegador::AtualizaBotoes);
  // The navigator's delete removes the stored count at once.
  btnExcluirConferido = new QToolButton(dbnConferidos);
  btnExcluirConferido->setObjectName(QStringLiteral("btnExcluirConferido"));
  btnExcluirConferido->setText(QStringLiteral("-"));
  btnExcluirConferido->setToolTip(QStringLiteral("Excluir"));
  if (dbnConferidos->layout()) dbnConferidos->layout()->addWidget(btnExcluirConferido);
  conferidos->addWidget(dbnConferidos);
  conferidos->addWidget(griConferidos, 1);
  grades->addLayout(conferidos, 2);
  produtos->addLayout(grades, 1);
  raiz->addWidget(pnlProdutos, 1);
  auto* totais = new QGridLayout;
  // Each total takes two grid columns, the caption at 2n and its value at 2n + 1, so index 3 uses
  // columns 6 and 7. The value label is returned for later updates.
  auto rotulo = [this, totais](const char* nome, const QString& texto, int coluna) {
    totais->addWidget(new QLabel(texto, this), 0, coluna * 2);
    auto* l = new QLabel(QStringLiteral("0"), this);
    l->setObjectName(QLatin1String(nome));
    totais->addWidget(l, 0, coluna * 2 + 1);
    return l;
  };
  lblFaltaConferir = rotulo("lblFaltaConferir", QStringLiteral("Falta Conferir:"), 0);
  lblQtdConferida = rotulo("lblQtdConferida", QStringLiteral("Qtd.Conferida: "), 1);
  lblQtdNota = rotulo("lblQtdNota", QStringLiteral("Qtd.Nota:"), 2);
  lblStatus = rotulo("lblStatus", QStringLiteral("Status: "), 3);
  lblStatus->clear();
  raiz->addLayout(totais);
  auto* botoes = new QHBoxLayout;
  lblUsuario = new QLabel(this);
  lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
  botoes->addWidget(lblUsuario);
  botoes->addStretch();
  auto botao = [this, botoes](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, this);
    b->setObjectName(QLatin1String(nome));
    // Qt makes push buttons in a dialog auto-default, so a focused one would take over Enter.
    // Turning that off leaves Enter with btnConferir.
    b->setAutoDefault(false);
    botoes->addWidget(b);
    return b;
  };
  btnIncluirConferencia = botao("btnIncluirConferencia", QStringLiteral("&Incluir Conferência"));
  btnLimparConferencia = botao("btnLimparConferencia", QStringLiteral("&Limpar Conferência"));
  btnConcluir = botao("btnConcluir", QStringLiteral("&Concluir"));
  btnSair = botao("btnSair", QStringLiteral("&Sair"));
  // Both stay disabled until LocalizaProduto has found a product, because including counts needs
  // CodProd and CodBarra.
  btnIncluirConferencia->setEnabled(false);
  btnLimparConferencia->setEnabled(false);
  raiz->addLayout(botoes);

  // Routes a button's click to a member function, wrapped in Protegido like the other slots that
  // work on the data. Exit needs no wrapper and goes straight to reject.
  auto liga = [this](QPushButton* b, void (TfrmConfereDesmenbJanela::*fn)()) {
    connect(b, &QPushButton::clicked, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga(btnConferir, &TfrmConfereDesmenbJanela::btnConferirClick);
  liga(btnIncluirConferencia, &TfrmConfereDesmenbJanela::btnIncluirConferenciaClick);
  liga(btnLimparConferencia, &TfrmConfereDesmenbJanela::btnLimparConferenciaClick);
  liga(btnConcluir, &TfrmConfereDesmenbJanela::btnConcluirClick);
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  connect(edtCodBarra, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnConferirClick(); }); });
  // Closing the window empties the scan edit.
  connect(this, &QDialog::finished, edtCodBarra, &QLineEdit::clear);
  connect(btnExcluirConferido, &QToolButton::clicked, this, [this] { Protegido([this] { ExcluiConferido(); }); });
  connect(btnLayout, &QToolButton::toggled, this, [this](bool grade) { AlternaLayout(grade); });
  connect(griItensNota, &QAbstractItemView::clicked, this, [this] { Protegido([this] { griItensNotaClick(); }); });
  connect(griConferencia->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    Protegido([this, coluna] {
      // CampoDaColuna may give no field for a column; such a click is ignored.
      if (db::Field* f = griConferencia->CampoDaColuna(coluna)) griConferenciaTitleClick(f->FieldName());
    });
  });
  griItensNota->SetDataSet(queItensNota);
  griConferidos->SetDataSet(queConferidos);
  LigaOrdenacaoPorTitulo(*griConferidos, *queConferidos, false);
  // Counted rows of a batch the note does not have are written in red; a
  // product's status in red while pending, else in green.
  griConferidos->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    // An invalid QVariant leaves the normal look in place. The field argument is ignored, so the
    // whole row turns red. The value is read by row number, not from the current record, because
    // painting covers rows other than the selected one.
    if (papel != Qt::ForegroundRole || !queConferidos->Active()) return {};
    const db::Field* f = queConferidos->FindField(QStringLiteral("EXISTENANOTA"));
    if (!f) return {};
    return queConferidos->ValueAt(linha, f->Index()).toString().trimmed() == QLatin1String("N") ? QVariant(QColor(Qt::red))
                                                                                               : QVariant();
  };
  griItensNota->Modelo()->CellStyle = [this](const db::Field& campo, int linha, int papel) -> QVariant {
    // Here only the STATUS cell is coloured; the other columns keep their normal text colour.
    if (papel != Qt::ForegroundRole || campo.FieldName() != QLatin1String("STATUS")) return {};
    return queItensNota->ValueAt(linha, campo.Index()).toString().trimmed() == QLatin1String("PENDENTE")
               ? QColor(Qt::red)
               : QColor(Qt::darkGreen);
  };
  // The counting rows keep the quantity still missing of the product.
  memConferencia->BeforeEdit = [this](db::DataSet& ds) { qtdAnterior_ = conv::Quantia(ds, "QTDCONFERIDA").Valor(); };
  // A new row has no earlier count to give back. Without this reset, the amount left by the last
  // edit would be added to Falta again when the new row is posted.
  memConferencia->OnNewRecord = [this](db::DataSet&) { qtdAnterior_ = 0; };
  // Deleting a row must also give back what it had counted, so the same capture runs while the row
  // still exists.
  memConferencia->BeforeDelete = memConferencia->BeforeEdit;
  memConferencia->AfterPost = [this](db::DataSet& ds) { memConferenciaAfterPost(ds); };
  memConferencia->AfterDelete = [this](db::DataSet&) { memConferenciaAfterDelete(); };
  CriaMenu();
  // Fires toggled, which calls AlternaLayout(true): the window starts in grid mode with the edit
  // panel hidden. Setting it before the connection above would leave both layouts visible.
  btnLayout->setChecked(true);
  resize(900, 640);
}

TfrmConfereDesmenbJanela::~TfrmConfereDesmenbJanela() = default;

// Points the window at a note, clears what an earlier note left behind and shows it. Returns the
// dialog result, where QDialog::Accepted means that btnConcluirClick ran to its end.
int TfrmConfereDesmenbJanela::ConfereNota(qint64 nuNota) {
  NuNota = nuNota;
  db::Query cab(nullptr, &dm_.dba);
  // The left join keeps the header row even when the note has no matching partner.
  cab.SQL = {QStringLiteral("SELECT CAB.NUMNOTA, CAB.DTENTSAI, PAR.NOMEPARC FROM TGFCAB CAB"),
             QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE CAB.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (!cab.Eof())
    lblNota->setText(QStringLiteral("%1 (%2) - %3")
                         .arg(conv::Inteiro(cab, "NUMNOTA"))
                         .arg(os::ToQDate(cab.FieldByName(QStringLiteral("DTENTSAI")).AsDateTime()).toString(
                             QStringLiteral("dd/MM/yyyy")),
                              conv::Texto(cab, "NOMEPARC")));
  memConferencia->EmptyTable();
  for (QLabel* l : {lblFaltaConferir, lblQtdConferida, lblQtdNota}) l->setText(QStringLiteral("0"));
  lblStatus->clear();
  // Looks up a code that was put in the scan edit before this call; with an empty edit it returns
  // at once.
  btnConferirClick();
  lblUsuario->setText(QStringLiteral("Usuário: ") + dm_.NomeUsuLogado);
  AbreItensNota();
  edtCodBarra->setFocus();
  // When Exibe is set it takes the place of the modal loop and supplies the result itself.
  return Exibe ? Exibe(*this) : exec();
}

// Reads the note's products again so that their counted quantities and status are current.
// Reopening loses the row position, so the cursor is put back on the product being counted;
// CodProd 0 means there is none to look for.
void TfrmConfereDesmenbJanela::AbreItensNota() {
  queItensNota->Close();
  queItensNota->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  queItensNota->Open();
  if (griItensNota->DataSet() != queItensNota) griItensNota->SetDataSet(queItensNota);
  if (CodProd != 0) queItensNota->Locate({QStringLiteral("CODPROD")}, {CodProd});
}

// Lists the stored counts of the current product. It depends on NuNota and CodProd, so
// LocalizaProduto calls it only after setting CodProd.
void TfrmConfereDesmenbJanela::AbreConferidos() {
  queConferidos->Close();
  queConferidos->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  queConferidos->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(CodProd);
  queConferidos->Open();
  if (griConferidos->DataSet() != queConferidos) griConferidos->SetDataSet(queConferidos);
}

// An empty or blank edit is not an error: it simply ends here. Focus returns to the edit so the
// next code can be scanned straight away.
void TfrmConfereDesmenbJanela::btnConferirClick() {
  const QString codigo = edtCodBarra->text().trimmed();
  if (codigo.isEmpty()) return;
  LocalizaProduto(codigo);
  edtCodBarra->setFocus();
}

// Makes the product behind a code the current one and rebuilds its counting rows. It also serves
// as the reload after a stored count is deleted, so it has to work from the code alone.
void TfrmConfereDesmenbJanela::LocalizaProduto(const QString& codBarra) {
  // Runs before any state changes: if it throws, the typed code, CodProd and the rows of the
  // previous product stay as they were.
  const conferencia::TProdutoConferencia p = conferencia::LocalizaProduto(dm_, NuNota, codBarra);
  edtCodBarra->clear();
  CodProd = p.CodProd;
  // Kept after the edit is cleared, because btnIncluirConferenciaClick passes it on and
  // ExcluiConferido uses it to load the product again.
  CodBarra = codBarra.trimmed();
  btnIncluirConferencia->setEnabled(true);
  btnLimparConferencia->setEnabled(true);
  lblProduto->setText(p.DescrProd + QStringLiteral("    Vol.: ") + p.CodVol);
  // Must come before the loading loop, which depends on the Falta value computed here.
  AtualizaStatusProduto();
  memConferencia->EmptyTable();
  // Rows of the batches still to count (no validity warning for these).
  const auto antes = memConferencia->BeforePost;
  memConferencia->BeforePost = nullptr;
  // Clears carregando_ whenever the function is left, by return or by exception. A flag stuck at
  // true would make memConferenciaAfterPost ignore every count typed later.
  struct Carregando {
    bool& b;
    ~Carregando() { b = false; }
  } carregando{carregando_};
  // Keeps memConferenciaAfterPost from treating the loaded rows as counts typed by the user.
  carregando_ = true;
  // A product already fully counted gets no rows, so the table stays empty.
  if (Falta > 0)
    for (const conferencia::TLinhaConferencia& l : p.Lotes) {
      // Batches with nothing left to count are skipped.
      if (l.QtdNota <= num::Decimal()) continue;
      memConferencia->Append();
      SetaValorCampo(memConferencia->FieldByName(QStringLiteral("QTDNOTA")), l.QtdNota.Valor());
      memConferencia->FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(0);
      memConferencia->FieldByName(QStringLiteral("LOTE")).SetAsString(l.Lote.trimmed());
      // A batch without a date leaves the field null, which memConferenciaBeforePost and
      // btnIncluirConferenciaClick both test for.
      if (l.Validade.isValid()) memConferencia->FieldByName(QStringLiteral("DTVALIDADE")).SetValue(l.Validade);
      if (l.Fabricacao.isValid()) memConferencia->FieldByName(QStringLiteral("DTFABRICACAO")).SetValue(l.Fabricacao);
      memConferencia->Post();
    }
  memConferencia->BeforePost = antes;
  memConferencia->First();
  AbreConferidos();
  AbreItensNota();
}

// Recomputes from the database the status of the current product and the totals of the whole note,
// replacing the running Falta that the table's handlers keep. With 10 on the note and 4 counted,
// it shows "Falta: 6" and sets Falta to 6.
void TfrmConfereDesmenbJanela::AtualizaStatusProduto() {
  const num::Decimal c = conferencia::QtdConferidaProduto(dm_, NuNota, CodProd);
  const num::Decimal q = conferencia::QtdNotaProduto(dm_, NuNota, CodProd);
  if (c >= q) {
    lblStatusProduto->setText(QStringLiteral("Concluído"));
    Cor(lblStatusProduto, "green");
    lblFalta->clear();
    // Set to zero, not to the difference: 12 counted of 10 must not leave -2, as Falta means what
    // is still missing.
    Falta = 0;
  } else {
    lblStatusProduto->setText(QStringLiteral("Pendente"));
    Cor(lblStatusProduto, "red");
    lblFalta->setText(QStringLiteral("Falta: ") + (q - c).Texto());
    Falta = (q - c).Valor();
  }
  // From here the sums cover all products of the note, and feed the footer labels.
  const num::Decimal nota = num::Decimal::De(
      dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDNEG), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                          conv::Nota(NuNota))
          .toDouble());
  const num::Decimal conf = num::Decimal::De(
      dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTD), 0) FROM TGFCON WHERE NUNOTA = :NUNOTA"),
                          conv::Nota(NuNota))
          .toDouble());
  lblQtdNota->setText(nota.Texto());
  lblQtdConferida->setText(conf.Texto());
  lblFaltaConferir->setText((nota - conf).Texto());
  lblStatus->setText(conf >= nota ? QStringLiteral("Concluída") : QStringLiteral("Pendente"));
  Cor(lblStatus, conf >= nota ? "green" : "red");
  // The list's counted and status columns come from the same stored counts, so it is reopened
  // along with the labels.
  AbreItensNota();
}

// Warns about a short validity but does not stop the post. Rows without a date pass silently.
void TfrmConfereDesmenbJanela::memConferenciaBeforePost(db::DataSet& ds) {
  if (MinDiasValEnt <= 0 || conv::Nulo(ds, "DTVALIDADE")) return;
  const QDate validade = os::ToQDate(ds.FieldByName(QStringLiteral("DTVALIDADE")).AsDateTime());
  // Uses the server's date, so a wrong clock on the workstation does not change the result.
  const QDate hoje = os::ToQDate(dm_.DataServidor());
  // The limit itself still warns. With a minimum of 30 days on 1 March, dates up to 31 March warn,
  // and the message names 1 April, today plus 31 days, as the first acceptable date.
  if (validade <= hoje.addDays(MinDiasValEnt))
    ui::ShowMessage(QStringLiteral("Data de validade [") + validade.toString(QStringLiteral("dd/MM/yyyy")) +
                    QStringLiteral("] não atende a validade mínima [") +
                    hoje.addDays(MinDiasValEnt + 1).toString(QStringLiteral("dd/MM/yyyy")) +
                    QStringLiteral("] estabelecida no parâmetro MINDIASVALENT.") + QStringLiteral("\r\n") +
                    QStringLiteral("Será solicitado liberação para esta na confirmação da nota."));
}

// Turns the counting rows into a list and has it stored. The table is emptied only after that call
// returns, so an exception from it leaves the typed counts on screen.
void TfrmConfereDesmenbJanela::btnIncluirConferenciaClick() {
  // A count still being typed is posted first; otherwise the row's last value would not be settled
  // before the loop moves through the table.
  if (memConferencia->State() != db::DataSetState::Browse) memConferencia->Post();
  QList<conferencia::TLinhaConferencia> linhas;
  for (memConferencia->First(); !memConferencia->Eof(); memConferencia->Next()) {
    conferencia::TLinhaConferencia l;
    l.QtdNota = conv::Quantia(*memConferencia, "QTDNOTA");
    l.QtdConferida = conv::Quantia(*memConferencia, "QTDCONFERIDA");
    l.Lote = conv::Texto(*memConferencia, "LOTE");
    // Null dates are left out, so the line keeps its default date value.
    if (!conv::Nulo(*memConferencia, "DTVALIDADE"))
      l.Validade = os::ToQDate(memConferencia->FieldByName(QStringLiteral("DTVALIDADE")).AsDateTime());
    if (!conv::Nulo(*memConferencia, "DTFABRICACAO"))
      l.Fabricacao = os::ToQDate(memConferencia->FieldByName(QStringLiteral("DTFABRICACAO")).AsDateTime());
    linhas << l;
  }
  conferencia::IncluiConferencia(dm_, NuNota, CodProd, CodBarra, linhas);
  AtualizaStatusProduto();
  AbreConferidos();
  memConferencia->EmptyTable();
  // Comes after AtualizaStatusProduto, which writes to the same labels and would fill them again.
  LimpaProduto();
  edtCodBarra->setFocus();
}

// Clears only the labels. CodProd and CodBarra stay set, so after an inclusion the stored counts
// listed for that product can still be deleted and reloaded.
void TfrmConfereDesmenbJanela::LimpaProduto() {
  lblProduto->clear();
  lblStatusProduto->clear();
  lblFalta->clear();
}

void TfrmConfereDesmenbJanela::btnLimparConferenciaClick() {
  // Anything other than Yes leaves both the stored counts and the typed rows alone.
  if (ui::MessageDlg(QStringLiteral("Deseja realmente limpar toda a conferência da nota?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  conferencia::LimpaConferencia(dm_, NuNota);
  memConferencia->EmptyTable();
  // Closed instead of reopened; ExcluiConferido checks Active and so does nothing until a product
  // is located again.
  queConferidos->Close();
  LimpaProduto();
  AbreItensNota();
  edtCodBarra->setFocus();
}

void TfrmConfereDesmenbJanela::btnConcluirClick() {
  // accept runs only if this returns normally. An exception keeps the window open, and the caller
  // does not get an accepted result.
  conferencia::ConcluiConferencia(dm_, NuNota);
  accept();
}

// Creates a fresh window for each note, so no product or typed count carries over from one call to
// the next. Leaving through Sair gives false.
bool TConfereDesmenbCentral::ConfereNota(qint64 nuNota) {
  TfrmConfereDesmenbJanela janela;
  return janela.ConfereNota(nuNota) == QDialog::Accepted;
}

// Has to run before the registry is asked for this form. Each request builds a new object with a
// plain new, leaving its deletion to whoever receives it.
void RegistraConfereDesmenb() {
  RegistroFrmConfereDesmenb::Registra([] { return new TConfereDesmenbCentral(&DmTSI()); });
}

// ---- layout, pop-up menu, counting rows and stored counts ----------------------------------

void TfrmConfereDesmenbJanela::AlternaLayout(bool grade) {
  griConferencia->setVisible(grade);
  pnlProdutos->setVisible(grade);
  pnlEdicao->setVisible(!grade);
}

void TfrmConfereDesmenbJanela::CriaMenu() {
  popMenu = new QMenu(this);
  popMenu->setObjectName(QStringLiteral("popMenu"));
  auto item = [this](const char* nome, const QString& texto, const QKeySequence& atalho, std::function<void()> fn) {
    QAction* a = popMenu->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    a->setShortcut(atalho);
    a->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well as to the menu, so its shortcut works while the
    // menu is closed.
    addAction(a);
    // fn is captured by value because the parameter is gone once item returns, long before the
    // action is triggered.
    connect(a, &QAction::triggered, this, [fn] { Protegido(fn); });
    return a;
  };
  db::MemoryTable* t = memConferencia;
  item("mnuFirst", QStringLiteral("Posicionar na Primeira linha"), QKeySequence(Qt::Key_F5), [t] { t->First(); });
  item("mnuPrior", QStringLiteral("Posicionar na linha Anterior"), QKeySequence(Qt::Key_F6), [t] { t->Prior(); });
  item("mnuNext", QStringLiteral("Posicionar na Próxima linha"), QKeySequence(Qt::Key_F7), [t] { t->Next(); });
  item("mnuLast", QStringLiteral("Posicionar na Ultima linha"), QKeySequence(Qt::Key_F8), [t] { t->Last(); });
  item("mnuIncluir", QStringLiteral("Incluir"), QKeySequence(Qt::Key_Insert), [t] { t->Append(); });
  item("mnuExcluir", QStringLiteral("Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [t] {
    // Tested first, as there may be no row to act on: the table is empty before a scan and after
    // each inclusion.
    if (!t->IsEmpty()) t->Delete();
  });
  item("mnuEdit", QStringLiteral("Alterar"), QKeySequence(Qt::CTRL | Qt::Key_E), [t] {
    if (!t->IsEmpty()) t->Edit();
  });
  item("mnuPost", QStringLiteral("Confirmar"), QKeySequence(Qt::CTRL | Qt::Key_Return), [t] {
    // Confirming with no insert or edit in progress does nothing.
    if (t->State() != db::DataSetState::Browse) t->Post();
  });
  item("mnuCancel", QStringLiteral("Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_N), [t] { t->Cancel(); });
  item("mnuGridForm", QStringLiteral("Alternar Grid/Formulário"), QKeySequence(Qt::CTRL | Qt::Key_A),
       [this] { btnLayout->toggle(); });
  item("mnuIncluiConf", QStringLiteral("Incluir Conferência"), QKeySequence(Qt::Key_F11), [this] {
    // The shortcut calls the handler directly, so the button's enabled state is checked here to
    // keep F11 idle until a product is located.
    if (btnIncluirConferencia->isEnabled()) btnIncluirConferenciaClick();
  });
  item("mnuConfirma", QStringLiteral("Concluir"), QKeySequence(Qt::Key_F12), [this] { btnConcluirClick(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });
}

// Keeps the missing quantity up to date while counts are typed, without going to the database. The
// row's earlier count is given back before the new one is taken off. With Falta at 10, posting 4
// leaves 6; changing that row to 7 gives 6 + 4 = 10, then 3.
void TfrmConfereDesmenbJanela::memConferenciaAfterPost(db::DataSet& ds) {
  if (carregando_) return;
  if (qtdAnterior_ > 0) Falta += qtdAnterior_;
  // An empty count takes nothing off, and with nothing missing there is nothing to reduce.
  if (conv::Nulo(ds, "QTDCONFERIDA") || Falta <= 0) return;
  const num::Decimal qtd = conv::Quantia(ds, "QTDCONFERIDA");
  const num::Decimal falta = num::Decimal::De(Falta);
  if (qtd >= falta) {
    // Still pending although nothing is missing, because the typed counts are not stored yet;
    // AtualizaStatusProduto sets the final status after inclusion.
    lblStatusProduto->setText(QStringLiteral("Pendente"));
    lblFalta->setText(QStringLiteral("Falta: 0"));
    Falta = 0;
  } else {
    lblFalta->setText(QStringLiteral("Falta: ") + (falta - qtd).Texto());
    Falta = (falta - qtd).Valor();
  }
}

// Gives back the count that BeforeDelete saved from the removed row: with Falta at 6, deleting a
// row of 4 shows 10 again. Only a typed row is gone; stored counts are untouched.
void TfrmConfereDesmenbJanela::memConferenciaAfterDelete() {
  if (qtdAnterior_ > 0) Falta += qtdAnterior_;
  lblFalta->setText(QStringLiteral("Falta: ") + num::Decimal::De(Falta).Texto());
  lblStatusProduto->setText(QStringLiteral("Pendente"));
  Cor(lblStatusProduto, "red");
}

// Removes the selected stored count, identified by NUCONF and SEQUENCIA, without asking for
// confirmation.
void TfrmConfereDesmenbJanela::ExcluiConferido() {
  if (!queConferidos->Active() || queConferidos->IsEmpty()) return;
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCON WHERE NUCONF = :NUCONF AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("NUCONF"), db::BoundValue{conv::Inteiro(*queConferidos, "NUCONF")}},
                   {QStringLiteral("SEQUENCIA"), db::BoundValue{conv::Inteiro(*queConferidos, "SEQUENCIA")}}});
  // The missing quantity and the batches left to count both change, so the whole product is loaded
  // again, which also drops counts typed but not yet included. With no code remembered, only the
  // list is reopened.
  if (!CodBarra.isEmpty()) LocalizaProduto(CodBarra);
  else AbreConferidos();
}

// Treats a click on a product as a scan of its code, so both ways of choosing a product share the
// same path.
void TfrmConfereDesmenbJanela::griItensNotaClick() {
  if (!queItensNota->Active() || queItensNota->IsEmpty()) return;
  edtCodBarra->setText(conv::Texto(*queItensNota, "CODBARRA"));
  LocalizaProduto(edtCodBarra->text().trimmed());
}

// The first click on a title sorts ascending and further clicks on the same one alternate: LOTE,
// LOTE, LOTE gives ascending, descending, ascending. Another column starts ascending again.
void TfrmConfereDesmenbJanela::griConferenciaTitleClick(const QString& campo) {
  // A row still being edited is posted before the sort moves the rows around.
  if (memConferencia->State() != db::DataSetState::Browse) memConferencia->Post();
  // Must be worked out before OrdemCampo is overwritten, as it compares the clicked field with the
  // previous one.
  OrdemDescendente = campo == OrdemCampo && !OrdemDescendente;
  OrdemCampo = campo;
  memConferencia->SortOnFields(campo, true, OrdemDescendente);
}
