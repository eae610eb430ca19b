/*
 * Shows the system preferences stored in TSIPAR as a searchable tree and edits them one at a time.
 * The list window runs one query, groups its rows by module, class and tab, and keeps each row's
 * key and user on its leaf. Changing a leaf passes that key and user to the edit dialog, which
 * shows the one editor that fits the row's TIPO and posts on OK. The list then rereads the row and
 * rewrites the leaf's text. The query, its unfiltered SQL and the optional key list are set up
 * before each load, and access rights decide whether a leaf can be changed.
 */
#include "base/frmParametros.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// Splits a stored list into its options. One empty piece after a final line end is dropped, so
// "A\r\nB\r\n" gives A and B, and an empty text gives no options. Blank lines in the middle stay,
// because INTEIRO stores a position in this list.
QStringList LinhasDoMemo(const QString& t) {
  QStringList l = t.split(QRegularExpression(QStringLiteral("\r\n|\n")));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

// Data kept on the leaves of the tree. Group nodes carry none of it, so reading rFolha from them
// gives false.
enum Papel { rChave = Qt::UserRole, rModulo, rClasse, rCodUsu, rFolha };

// The memo's line ends ("\n") as the ERP stores them ("\r\n"), and back.
QString ComCRLF(const QString& t) {
  QString r = t;
  // Existing pairs are reduced to "\n" first; otherwise "\r\n" would turn into "\r\r\n" in the
  // next step.
  r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  r.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return r;
}
QString SemCR(const QString& t) {
  QString r = t;
  return r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// Builds the leaf text "description = value" from the column that TIPO selects. It serves both the
// list query and the single-row query run after an edit, so both must select all the columns read
// here. An unknown TIPO leaves the value empty.
QString TextoValorParametro(db::DataSet& ds) {
  const QString tipo = ds.FieldByName(QStringLiteral("TIPO")).AsString().trimmed();
  QString valor;
  if (tipo == QLatin1String("L")) {
    const QString l = ds.FieldByName(QStringLiteral("LOGICO")).AsString();
    // A logical value has three states: anything other than S or N, null included, reads as
    // INDEFINIDO.
    valor = l == QLatin1String("S") ? QStringLiteral("SIM") : l == QLatin1String("N") ? QStringLiteral("NÃO")
                                                                                        : QStringLiteral("INDEFINIDO");
  } else if (tipo == QLatin1String("I")) {
    valor = QString::number(ds.FieldByName(QStringLiteral("INTEIRO")).AsInteger());
  } else if (tipo == QLatin1String("F")) {
    valor = os::FormatFloat(QStringLiteral("#######0.00"), ds.FieldByName(QStringLiteral("NUMDEC")).AsFloat());
  } else if (tipo == QLatin1String("D")) {
    db::Field& d = ds.FieldByName(QStringLiteral("DATA"));
    valor = d.IsNull() ? QString() : os::DateTimeToStr(d.AsDateTime());
  } else if (tipo == QLatin1String("T")) {
    const QString t = ds.FieldByName(QStringLiteral("TEXTO")).AsString();
    // Only the first line: up to its line end (a carriage return, or a bare
    // line feed of a text written elsewhere) when it comes within the first
    // 70 characters.
    static const QRegularExpression fimLinha(QStringLiteral("[\r\n]"));
    const int cr = t.indexOf(fimLinha);
    // A line end at position 80 is ignored and the first 70 characters are shown; one at position
    // 12 leaves the first 12.
    valor = cr >= 0 && cr < 70 ? t.left(cr) : t.left(70);
  } else if (tipo == QLatin1String("C")) {
    const QStringList l = LinhasDoMemo(ds.FieldByName(QStringLiteral("TEXTO")).AsString());
    const qint64 i = ds.FieldByName(QStringLiteral("INTEIRO")).AsInteger();
    // INTEIRO is the zero-based position of the chosen line. With TEXTO "A\r\nB", 1 shows B, while
    // 2, -1 or null shows INDEFINIDO.
    valor = ds.FieldByName(QStringLiteral("INTEIRO")).IsNull() || i < 0 || i >= l.size() ? QStringLiteral("INDEFINIDO")
                                                                                         : l[static_cast<int>(i)];
  }
  return ds.FieldByName(QStringLiteral("DESCRICAO")).AsString() + QStringLiteral(" = ") + valor;
}

// ---- edit dialog -------------------------------------------------------------------------------

TfrmManutParamIndiv::TfrmManutParamIndiv(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmManutParamIndiv"));
  setWindowTitle(QStringLiteral("Preferências"));
  setFixedSize(400, 165);
  queTSIPAR = new db::Query(this, &DmTSI().dba);
  queTSIPAR->setObjectName(QStringLiteral("queTSIPAR"));
  // The key alone is not enough: the same CHAVE can have a general row with CODUSU 0 and a row for
  // one user.
  queTSIPAR->SQL << QStringLiteral("SELECT * FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU");
  queTSIPAR->RequestLive = true;
  QWidget* c = pnlCentro;
  auto* l = new QVBoxLayout(c);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Chave:"), c));
  ediChaveParam = new QLineEdit(c);
  ediChaveParam->setReadOnly(true);
  linha->addWidget(ediChaveParam);
  l->addLayout(linha);
  labParam = new QLabel(c);
  chkLOGICO = new QCheckBox(c);
  spiINTEIRO = new QSpinBox(c);
  // A spin box covers 0 to 99 by default and would clamp stored values outside that range.
  spiINTEIRO->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  spiINTEIRO->setSingleStep(1);
  calNUMDEC = new TCalculadoraEdit(c);
  datDATA = new TCalendarioEdit(c);
  memTEXTO = new QPlainTextEdit(c);
  cmbLista = new QComboBox(c);
  // All the editors share one layout; MostraParametro hides them and shows the one in use.
  for (QWidget* w : std::initializer_list<QWidget*>{labParam, chkLOGICO, spiINTEIRO, calNUMDEC, datDATA, memTEXTO, cmbLista})
    l->addWidget(w);
  l->addStretch(1);
  btnOK->setText(QStringLiteral("C&onfirmar"));
  btnHelp->hide();
  const QList<QPair<QObject*, const char*>> nomes = {
      {ediChaveParam, "ediChaveParam"}, {labParam, "labParam"}, {chkLOGICO, "chkLOGICO"}, {spiINTEIRO, "spiINTEIRO"},
      {calNUMDEC, "calNUMDEC"}, {datDATA, "datDATA"}, {memTEXTO, "memTEXTO"}, {cmbLista, "cmbLista"}};
  for (const auto& n : nomes) n.first->setObjectName(QString::fromLatin1(n.second));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // "&Cancelar" drops a pending edit before it closes.
  disconnect(btnCancela, nullptr, this, nullptr);
  // Earlier connections from this button to the dialog have just been removed, so the click runs
  // only this handler.
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  connect(chkLOGICO, &QCheckBox::toggled, this, [this](bool v) {
    // Filling the editors fires the same signals as typing. Without this guard, here and in the
    // handlers below, just opening a preference would start an edit, enable OK and write the shown
    // value back.
    if (preenchendo_) return;
    Editando();
    queTSIPAR->FieldByName(QStringLiteral("LOGICO")).SetAsString(v ? QStringLiteral("S") : QStringLiteral("N"));
  });
  connect(spiINTEIRO, &QSpinBox::valueChanged, this, [this](int v) {
    if (preenchendo_) return;
    Editando();
    queTSIPAR->FieldByName(QStringLiteral("INTEIRO")).SetValue(v);
  });
  connect(calNUMDEC, &QLineEdit::textChanged, this, [this] {
    if (preenchendo_) return;
    Editando();
    queTSIPAR->FieldByName(QStringLiteral("NUMDEC")).SetValue(calNUMDEC->DoubleValue());
  });
  connect(datDATA, &QLineEdit::textChanged, this, [this] {
    if (preenchendo_) return;
    Editando();
    const TDateTime d = datDATA->Value();
    // A date of 0 stands for an empty field and is stored as null, the reverse of what
    // MostraParametro does when it fills the editor.
    queTSIPAR->FieldByName(QStringLiteral("DATA")).SetValue(d == 0 ? QVariant() : QVariant(os::ToQDateTime(d)));
  });
  connect(memTEXTO, &QPlainTextEdit::textChanged, this, [this] {
    if (preenchendo_) return;
    Editando();
    // The editor hands back plain "\n" line ends, so they are converted before they reach the
    // field.
    queTSIPAR->FieldByName(QStringLiteral("TEXTO")).SetAsString(ComCRLF(memTEXTO->toPlainText()));
  });
  connect(cmbLista, &QComboBox::currentIndexChanged, this, [this] {
    if (!preenchendo_) Protegido([this] { cmbListaChange(); });
  });
  FormCreate();
}

TfrmManutParamIndiv::~TfrmManutParamIndiv() = default;

int TfrmManutParamIndiv::Mostra() { return exec(); }

// Must run before a handler writes to a field. The first change takes the row from Browse to Edit
// and enables OK; later changes find it already in Edit and do nothing more.
void TfrmManutParamIndiv::Editando() {
  if (queTSIPAR->State() == db::DataSetState::Browse) {
    queTSIPAR->Edit();
    queTSIPARAfterEdit();
  }
}

void TfrmManutParamIndiv::queTSIPARAfterEdit() { btnOK->setEnabled(true); }

// Opens the row of this key and user and runs the dialog modally; true means the change was
// posted. The same dialog object serves one preference after another, so the query, the button and
// the editors are all reset on each call.
bool TfrmManutParamIndiv::Edita(const QString& chave, int codUsu) {
  queTSIPAR->Close();
  queTSIPAR->ParamByName(QStringLiteral("CHAVE")).SetAsString(chave.toUpper());
  queTSIPAR->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  queTSIPAR->Open();
  // OK stays disabled until the first real change enables it through Editando.
  btnOK->setEnabled(false);
  ediChaveParam->setText(chave.toUpper());
  FormShow();
  setResult(0);
  const bool ok = Mostra() == QDialog::Accepted;
  // The window can also be closed without its buttons, which may leave an edit pending; it is
  // dropped here. After a successful post the state is Browse and nothing is undone.
  if (queTSIPAR->State() != db::DataSetState::Browse) queTSIPAR->Cancel();
  return ok;
}

void TfrmManutParamIndiv::FormShow() { MostraParametro(); }

void TfrmManutParamIndiv::MostraParametro() {
  // Raised before the first editor is touched and lowered after the last, so the change handlers
  // ignore everything done in between.
  preenchendo_ = true;
  // The previous preference may have been a text, which uses a height of 210, so the normal height
  // is restored first.
  setFixedSize(width(), 165);
  for (QWidget* w : std::initializer_list<QWidget*>{chkLOGICO, spiINTEIRO, calNUMDEC, datDATA, memTEXTO, cmbLista}) w->hide();
  labParam->show();
  db::Query& q = *queTSIPAR;
  const QString desc = q.FieldByName(QStringLiteral("DESCRICAO")).AsString();
  labParam->setText(desc);
  const QString tipo = q.FieldByName(QStringLiteral("TIPO")).AsString().trimmed();
  QWidget* foco = nullptr;
  if (tipo == QLatin1String("L")) {
    chkLOGICO->setText(desc);
    // An undefined value also shows as unchecked. It stays undefined in the row unless the user
    // toggles the box.
    chkLOGICO->setChecked(q.FieldByName(QStringLiteral("LOGICO")).AsString() == QLatin1String("S"));
    // The check box carries the description itself, so the label would repeat it.
    labParam->hide();
    foco = chkLOGICO;
  } else if (tipo == QLatin1String("I")) {
    spiINTEIRO->setValue(static_cast<int>(q.FieldByName(QStringLiteral("INTEIRO")).AsInteger()));
    foco = spiINTEIRO;
  } else if (tipo == QLatin1String("F")) {
    calNUMDEC->setText(os::FloatToStr(q.FieldByName(QStringLiteral("NUMDEC")).AsFloat()));
    foco = calNUMDEC;
  } else if (tipo == QLatin1String("D")) {
    db::Field& d = q.FieldByName(QStringLiteral("DATA"));
    datDATA->SetValue(d.IsNull() ? 0 : d.AsDateTime());
    foco = datDATA;
  } else if (tipo == QLatin1String("T")) {
    setFixedSize(width(), 210);
    memTEXTO->setPlainText(SemCR(q.FieldByName(QStringLiteral("TEXTO")).AsString()));
    foco = memTEXTO;
  } else if (tipo == QLatin1String("C")) {
    cmbLista->clear();
    cmbLista->addItems(LinhasDoMemo(q.FieldByName(QStringLiteral("TEXTO")).AsString()));
    // A position outside the list leaves the combo with nothing selected.
    cmbLista->setCurrentIndex(static_cast<int>(q.FieldByName(QStringLiteral("INTEIRO")).AsInteger()));
    foco = cmbLista;
  }
  // With a TIPO that none of the cases match, no editor is shown and only the description appears.
  if (foco) {
    foco->show();
    foco->setFocus();
  }
  preenchendo_ = false;
}

void TfrmManutParamIndiv::cmbListaChange() {
  // Tested before Editando, so a blank choice neither starts an edit nor enables OK.
  if (cmbLista->currentText().isEmpty()) throw Exception(QStringLiteral("Escolha um dos membros da Lista."));
  Editando();
  const QStringList l = LinhasDoMemo(queTSIPAR->FieldByName(QStringLiteral("TEXTO")).AsString());
  // The position comes from the stored lines, matched by text; when two lines are equal, the first
  // one's position is used.
  const int i = l.indexOf(cmbLista->currentText());
  db::Field& f = queTSIPAR->FieldByName(QStringLiteral("INTEIRO"));
  // Writes only when the position differs or is null, so choosing the current line again leaves
  // the field as it is.
  if (i >= 0 && (f.IsNull() || f.AsInteger() != i)) f.SetValue(i);
}

// Checks the keys that depend on other data, then posts. A failed check throws before the post, so
// the row in the database stays as it was and the dialog is not accepted.
void TfrmManutParamIndiv::btnOKClick() {
  TDmTSI& dm = DmTSI();
  const QString chave = queTSIPAR->FieldByName(QStringLiteral("CHAVE")).AsString().trimmed().toUpper();
  if (chave == QLatin1String("MLPORREGIAO")) {
    db::Query t(nullptr, &dm.dba);
    t.SQL << QStringLiteral("SELECT TEXTO, INTEIRO FROM TSIPAR WHERE CHAVE = 'TIPTABPRECOS'");
    t.Open();
    const QStringList l = t.IsEmpty() ? QStringList() : LinhasDoMemo(t.FieldByName(QStringLiteral("TEXTO")).AsString());
    const qint64 i = t.IsEmpty() ? -1 : t.FieldByName(QStringLiteral("INTEIRO")).AsInteger();
    // The chosen line of TIPTABPRECOS has to read "Parceiro". If its TEXTO is "X\r\nParceiro",
    // INTEIRO 1 passes and 0 is refused; a missing row or a position outside the list is refused
    // as well.
    if (t.IsEmpty() || i < 0 || i >= l.size() || l[static_cast<int>(i)].trimmed() != QLatin1String("Parceiro"))
      throw Exception(QStringLiteral("Este parâmetro somente poderá ser ligado se o parâmetro TIPTABPRECOS estiver "
                                     "configurado para Parceiro."));
  } else if (chave == QLatin1String("MODREQAMOSTRAS")) {
    // INTEIRO holds the number of a model note. The count is above zero only if that note exists
    // and its operation type, in the latest version among the active ones (a null ATIVO counts as
    // active), has ATUALESTMP -1 and TIPMOV 'Q'.
    const QVariant ok = dm.dba.SelectValue(
        QStringLiteral("SELECT COUNT(*) FROM TGFCAB C, TGFTOP T WHERE C.NUNOTA = :NUNOTA "
                       "AND T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 "
                       "WHERE T2.CODTIPOPER = C.CODTIPOPER AND COALESCE(T2.ATIVO, 'S') = 'S') "
                       "AND T.ATUALESTMP = -1 AND T.TIPMOV = 'Q'"),
        {{QStringLiteral("NUNOTA"), {queTSIPAR->FieldByName(QStringLiteral("INTEIRO")).AsInteger(), db::FieldType::Integer}}});
    if (ok.toInt() == 0)
      throw Exception(QStringLiteral("A TOP do modelo deve ser do tipo 'Q'-Requisição e baixar estoque de MP."));
  } else if (chave == QLatin1String("MANANUNVAGASVEX")) {
    // The catalogue is asked first because counting rows in a table that does not exist would
    // fail; without the table the rule does not apply.
    if (dm.dba.Catalog().TableExists(QStringLiteral("TRSANU")) &&
        dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TRSANU")).toInt() > 0)
      throw Exception(QStringLiteral("Atenção! Não é permitido alterar esta opção se já existirem anúncios gravados.\r\n"
                                     " Exclua os anúncios existentes e tente novamente"));
  }
  // The dialog is accepted only after Post returns, so Edita answers true only for a stored
  // change.
  if (queTSIPAR->State() == db::DataSetState::Edit || queTSIPAR->State() == db::DataSetState::Insert) {
    queTSIPAR->Post();
    accept();
  }
}

void TfrmManutParamIndiv::btnCancelaClick() {
  if (queTSIPAR->State() != db::DataSetState::Browse) queTSIPAR->Cancel();
  reject();
}

// ---- list window -------------------------------------------------------------------------------

TfrmManutParametros::TfrmManutParametros(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmManutParametros"));
  setWindowTitle(QStringLiteral("Todas Preferências"));
  resize(560, 440);
  QWidget* c = pnlCentro;
  auto* l = new QVBoxLayout(c);
  auto* topo = new QHBoxLayout;
  auto* rotulo = new QLabel(QStringLiteral("Chave ou &Descrição contendo:"), c);
  ediPesq = new QLineEdit(c);
  rotulo->setBuddy(ediPesq);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), c);
  btnLimpar = new QPushButton(QStringLiteral("&Limpar"), c);
  btnAlterar = new QPushButton(QStringLiteral("&Alterar"), c);
  btnAlterar->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{rotulo, ediPesq, btnAplicar, btnLimpar, btnAlterar}) topo->addWidget(w);
  l->addLayout(topo);
  treTudo = new QTreeWidget(c);
  treTudo->setHeaderHidden(true);
  treTudo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->addWidget(treTudo);
  btnOK->hide();
  // The same button under a second name; it keeps the connections made for btnCancela.
  btnSair = btnCancela;
  btnSair->setText(QStringLiteral("&Sair"));
  const QList<QPair<QObject*, const char*>> nomes = {{ediPesq, "ediPesq"}, {btnAplicar, "btnAplicar"},
                                                     {btnLimpar, "btnLimpar"}, {btnAlterar, "btnAlterar"},
                                                     {treTudo, "treTudo"}};
  for (const auto& n : nomes) n.first->setObjectName(QString::fromLatin1(n.second));
  auto* menu = new QMenu(treTudo);
  menu->addAction(QStringLiteral("Contrair"), this, [this] { popContrairClick(); });
  menu->addAction(QStringLiteral("Expandir Nível 1"), this, [this] { popExpandirNivel1Click(); });
  menu->addAction(QStringLiteral("Expandir Nível 2"), this, [this] { mnuExpandirNivel2Click(); });
  menu->addAction(QStringLiteral("Expandir Nível 3"), this, [this] { mnuExpandirNivel3Click(); });
  treTudo->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
  // the tree widget.
  connect(treTudo, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->popup(treTudo->viewport()->mapToGlobal(p)); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { btnLimparClick(); });
  connect(btnAlterar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAlterarClick(); }); });
  connect(ediPesq, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(treTudo, &QTreeWidget::itemDoubleClicked, this, [this] { Protegido([this] { treTudoDblClick(); }); });
  connect(treTudo, &QTreeWidget::currentItemChanged, this, [this] { treTudoChange(); });
  // The finished signal follows acceptance and rejection alike, so the cleanup and the warning do
  // not depend on how the window was closed.
  connect(this, &QDialog::finished, this, [this] { FormClose(); });

  queTudo = new db::Query(this, &DmTSI().dba);
  queTudo->setObjectName(QStringLiteral("queTudo"));
  // A user's own row hides the general one: if a key has rows for CODUSU 0 and 7, user 7 gets only
  // the second, and users without a row get the first. MODULO '*' means every module. COALESCE
  // keeps rows with a null module, which NOT IN alone would drop. The marker comment is where
  // btnAplicarClick puts its filter, and the ORDER BY keeps equal modules, classes and tabs
  // together, which CarregaArvore needs.
  queTudo->SQL << QStringLiteral("SELECT CASE PAR.MODULO WHEN 'A' THEN 'Cotação' WHEN 'B' THEN 'Configurações' "
                                 "WHEN 'C' THEN 'Contabilidade' WHEN 'D' THEN 'Pedido Eletrônico' WHEN 'E' THEN 'Comercial' "
                                 "WHEN 'F' THEN 'Folha de Pagamento' WHEN 'G' THEN 'Financeiro' WHEN 'H' THEN 'Gestão de RH' "
                                 "WHEN 'I' THEN 'Patrimonial' WHEN 'J' THEN 'Importação' WHEN 'L' THEN 'Livro Fiscal' "
                                 "WHEN 'M' THEN 'Acadêmico' WHEN 'N' THEN 'Caçamba' WHEN 'O' THEN 'Comissão' "
                                 "WHEN 'P' THEN 'Produção' WHEN 'R' THEN 'Serviços' WHEN 'S' THEN 'Prestamista' "
                                 "WHEN 'T' THEN 'Telemarketing' WHEN 'Z' THEN 'Armazém' ELSE 'Não Definido' END AS NOMEMODULO,")
                << QStringLiteral("       PAR.MODULO, PAR.CLASSE, PAR.ABA, PAR.DESCRICAO, PAR.CHAVE, PAR.CODUSU, PAR.TIPO,")
                << QStringLiteral("       PAR.LOGICO, PAR.INTEIRO, PAR.NUMDEC, PAR.DATA, PAR.TEXTO")
                << QStringLiteral("FROM TSIPAR PAR")
                << QStringLiteral("WHERE ((PAR.CODUSU = 0 AND NOT EXISTS (SELECT 1 FROM TSIPAR U WHERE U.CHAVE = PAR.CHAVE "
                                  "AND U.CODUSU = :CODUSU)) OR PAR.CODUSU = :CODUSU)")
                << QStringLiteral("  AND (:MODULO = '*' OR PAR.MODULO = :MODULO)")
                << QStringLiteral("  AND COALESCE(PAR.MODULO, ' ') NOT IN ('B', 'K')")
                << QStringLiteral("/* MUDAR WHERE */")
                << QStringLiteral("ORDER BY 1, 2, 3, 4, 5");
  FormCreate();
}

// The constructor calls this last because the final step copies the finished SQL; called earlier,
// it would save an incomplete query.
void TfrmManutParametros::FormCreate() {
  TfTovOkCan::FormCreate();
  chaves_.clear();
  modulo_ = QStringLiteral("*");
  // One edit dialog is created here, owned by this window and reused for every change.
  frmIndiv = new TfrmManutParamIndiv(this);
  CarregaPermissoes();
  Alterado = false;
  sqlSemFiltro_ = queTudo->SQL;
}

TfrmManutParametros::~TfrmManutParametros() = default;

int TfrmManutParametros::Mostra() { return exec(); }

// Maps "module/class" to the permission that governs it. The class must be spelled as in the
// CLASSE column, accents included; a pair that is not in the map cannot be changed except by user
// 0.
void TfrmManutParametros::CarregaPermissoes() {
  const QList<QPair<const char*, const char*>> t = {
      {"F/Diversas", "205507"},   {"H/Diversas", "205507"},  {"G/Diversas", "403420"},   {"G/Saídas", "403420"},
      {"G/Entradas", "403420"},   {"G/Especiais", "403420"}, {"C/Especiais", "466350"},  {"C/Diversas", "466350"},
      {"E/Diversas", "466300"},   {"E/Saídas", "466400"},    {"E/Entradas", "466500"},   {"R/Diversas", "580150"},
      {"N/Diversas", "480200"},   {"E/Tabelas de Preços", "466600"}, {"E/Especiais", "467000"},
      {"B/Diversas", "111551"},   {"B/Constantes", "111551"}, {"B/Especiais", "111551"}, {"I/Diversas", "466200"},
      {"L/Diversas", "162200"},   {"L/Especiais", "162200"}, {"L/Saídas", "162200"},     {"P/Diversas", "270210"},
      {"A/Diversas", "466300"},   {"D/Diversas", "466300"}};
  for (const auto& p : t) permissoes_.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
}

// A null or empty list shows all preferences; otherwise only the given keys. The search box is
// cleared because its text would take precedence over the keys. Loading comes before the window is
// shown, so when nothing is found the exception reaches the caller and no window opens.
void TfrmManutParametros::ExibeParametros(const QStringList* chaves) {
  chaves_.clear();
  if (chaves)
    for (const QString& c : *chaves) chaves_ << c.toUpper();
  ediPesq->clear();
  FormShow();
  Mostra();
}

void TfrmManutParametros::FormShow() { btnAplicarClick(); }

void TfrmManutParametros::FormClose() {
  treTudo->clear();
  if (Alterado) {
    // Reset before the message, so the next opening of this same window starts with no change
    // noted.
    Alterado = false;
    ui::ShowMessage(QStringLiteral("Houve alteração nos parâmetros.\n\rVocê deve fechar as telas do sistema para que os "
                                   "novos valores entrem em vigor."));
  }
}

// Reloads the tree with one of three filters: the search text if there is one, else the key list,
// else the module alone. Text and key searches both run over all modules.
void TfrmManutParametros::btnAplicarClick() {
  queTudo->Close();
  // The previous filter replaced the marker in the SQL, so the saved text has to come back before
  // a new one can be placed.
  queTudo->SQL = sqlSemFiltro_;
  QString modulo = modulo_;
  const QString texto = ediPesq->text().trimmed();
  QList<QPair<QString, QVariant>> valores;
  if (!texto.isEmpty()) {
    // The search text is a bound value on every engine; the database folds
    // both sides, accented letters included.
    TrocaTextoLista(QStringLiteral("/* MUDAR WHERE */"), queTudo->SQL,
                    QStringLiteral("AND (UPPER(PAR.CHAVE) LIKE UPPER(:PESQ) OR      UPPER(PAR.DESCRICAO) LIKE UPPER(:PESQ))"));
    // The text may appear anywhere in the key or the description: "abc" is bound as "%abc%".
    valores << qMakePair(QStringLiteral("PESQ"), QVariant(QLatin1Char('%') + texto + QLatin1Char('%')));
    modulo = QStringLiteral("*");
  } else if (!chaves_.isEmpty()) {
    QStringList nomes;
    for (int i = 0; i < chaves_.size(); ++i) {
      // One parameter per key, numbered from 1: three keys give "IN (:CHV1, :CHV2, :CHV3)", with
      // the values bound below.
      nomes << QStringLiteral(":CHV%1").arg(i + 1);
      valores << qMakePair(QStringLiteral("CHV%1").arg(i + 1), QVariant(chaves_[i]));
    }
    TrocaTextoLista(QStringLiteral("/* MUDAR WHERE */"), queTudo->SQL,
                    QStringLiteral("AND UPPER(PAR.CHAVE) IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')'));
    modulo = QStringLiteral("*");
  }
  // Parameters are set only now because they belong to the final SQL; PESQ and the CHV names exist
  // only when their filter was inserted.
  queTudo->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(DmTSI().CodUsuLogado);
  queTudo->ParamByName(QStringLiteral("MODULO")).SetAsString(modulo);
  for (const auto& v : valores) queTudo->ParamByName(v.first).SetAsString(v.second.toString());
  CarregaArvore();
  AtualizaBotaoAlterar();
}

// Builds module, class, tab and leaf in one pass, opening a new group whenever the name differs
// from the previous row's. This relies on the query's order, and on the caller having closed the
// query and set its parameters.
void TfrmManutParametros::CarregaArvore() {
  treTudo->clear();
  queTudo->Open();
  // The tree is already cleared at this point, so a search without results leaves it blank.
  if (queTudo->IsEmpty()) throw Exception(QStringLiteral("Não encontrou preferências."));
  QTreeWidgetItem *modulo = nullptr, *classe = nullptr, *aba = nullptr;
  for (queTudo->First(); !queTudo->Eof(); queTudo->Next()) {
    const QString nm = queTudo->FieldByName(QStringLiteral("NOMEMODULO")).AsString();
    const QString cl = queTudo->FieldByName(QStringLiteral("CLASSE")).AsString();
    const QString ab = queTudo->FieldByName(QStringLiteral("ABA")).AsString();
    if (!modulo || modulo->text(0) != nm) {
      modulo = new QTreeWidgetItem(treTudo, {nm});
      // Forces a new class node even if the name repeats: "Diversas" under one module must not
      // collect the rows of "Diversas" under the next. The tab is reset for the same reason.
      classe = nullptr;
    }
    if (!classe || classe->text(0) != cl) {
      classe = new QTreeWidgetItem(modulo, {cl});
      aba = nullptr;
    }
    if (!aba || aba->text(0) != ab) aba = new QTreeWidgetItem(classe, {ab});
    auto* folha = new QTreeWidgetItem(aba, {TextoValorParametro(*queTudo)});
    folha->setData(0, rChave, queTudo->FieldByName(QStringLiteral("CHAVE")).AsString());
    folha->setData(0, rModulo, queTudo->FieldByName(QStringLiteral("MODULO")).AsString());
    folha->setData(0, rClasse, cl);
    // Records whether the general or the user's own row is displayed, so that editing opens
    // exactly that row.
    folha->setData(0, rCodUsu, queTudo->FieldByName(QStringLiteral("CODUSU")).AsInteger());
    folha->setData(0, rFolha, true);
  }
}

// Gives the user's access value for a permission. Both a group row and a user row may match; the
// descending order puts the user's first, and only that one is read, so it overrides the group. No
// row means 0.
int TfrmManutParametros::DireitosPermissao(const QString& permissao) {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT TIPOACESSO FROM TSIPER WHERE PERMISSAO = :PERMISSAO")
        << QStringLiteral("  AND ((CODGRUPO = :CODGRUPO AND CODUSU = 0) OR (CODGRUPO = 0 AND CODUSU = :CODUSU))")
        << QStringLiteral("ORDER BY CODUSU DESC");
  q.ParamByName(QStringLiteral("PERMISSAO")).SetAsString(permissao);
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.Open();
  return q.IsEmpty() ? 0 : static_cast<int>(q.FieldByName(QStringLiteral("TIPOACESSO")).AsInteger());
}

void TfrmManutParametros::AtualizaBotaoAlterar() {
  // Starts disabled, so each early return below leaves the preference locked.
  btnAlterar->setEnabled(false);
  QTreeWidgetItem* it = treTudo->currentItem();
  if (!it || !it->data(0, rFolha).toBool()) return;
  // User 0 may change any leaf without a permission lookup.
  if (DmTSI().CodUsuLogado == 0) {
    btnAlterar->setEnabled(true);
    return;
  }
  const QString perm = permissoes_.value(it->data(0, rModulo).toString() + QLatin1Char('/') + it->data(0, rClasse).toString());
  if (perm.isEmpty() || perm == QLatin1String("0")) return;
  // The access value is written with two digits, each digit is expanded into flags, and the second
  // flag of the joined text must be '1' to allow changes.
  const QString digitos = IntToStrZero(DireitosPermissao(perm), 2);
  const QString flags = DigitoToBits(digitos[0]) + DigitoToBits(digitos[1]);
  btnAlterar->setEnabled(flags.size() > 1 && flags[1] == QLatin1Char('1'));
}

void TfrmManutParametros::treTudoChange() { AtualizaBotaoAlterar(); }
void TfrmManutParametros::btnAlterarClick() { Altera(); }
void TfrmManutParametros::treTudoDblClick() { Altera(); }

// Empties only the search box; the tree keeps its rows until the filter is applied again.
void TfrmManutParametros::btnLimparClick() {
  ediPesq->clear();
  ediPesq->setFocus();
}

void TfrmManutParametros::Altera() {
  QTreeWidgetItem* it = treTudo->currentItem();
  // A double click arrives here without passing through the button, so the button's state is
  // tested as the permission check for both ways in.
  if (!it || !it->data(0, rFolha).toBool() || !btnAlterar->isEnabled()) return;
  const QString chave = it->data(0, rChave).toString();
  const int codUsu = it->data(0, rCodUsu).toInt();
  if (frmIndiv->Edita(chave, codUsu)) {
    Alterado = true;
    db::Query q(nullptr, &DmTSI().dba);
    // Only this leaf is reread and relabelled; reloading the tree would lose the selection and the
    // expanded branches. If the row is gone, the old text stays.
    q.SQL << QStringLiteral("SELECT DESCRICAO, TIPO, LOGICO, INTEIRO, NUMDEC, DATA, TEXTO FROM TSIPAR")
          << QStringLiteral("WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU");
    q.ParamByName(QStringLiteral("CHAVE")).SetAsString(chave);
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
    q.Open();
    if (!q.IsEmpty()) it->setText(0, TextoValorParametro(q));
  }
  treTudo->setFocus();
}

void TfrmManutParametros::popContrairClick() { treTudo->collapseAll(); }

void TfrmManutParametros::popExpandirNivel1Click() {
  // Collapsing first closes deeper levels left open earlier, so exactly the modules end up
  // expanded, showing their classes.
  treTudo->collapseAll();
  for (int i = 0; i < treTudo->topLevelItemCount(); ++i) treTudo->topLevelItem(i)->setExpanded(true);
}

void TfrmManutParametros::mnuExpandirNivel2Click() {
  // Starts from level 1, then opens each class to show its tabs.
  popExpandirNivel1Click();
  for (int i = 0; i < treTudo->topLevelItemCount(); ++i)
    for (int k = 0; k < treTudo->topLevelItem(i)->childCount(); ++k) treTudo->topLevelItem(i)->child(k)->setExpanded(true);
}

// The tree has four levels, so opening the tabs as well shows every leaf, the same as expanding
// everything.
void TfrmManutParametros::mnuExpandirNivel3Click() { treTudo->expandAll(); }
