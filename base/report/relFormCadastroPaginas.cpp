// The Filtros page of the report definition editor: the family's filter
// fields as a tree, a sign, a value editor by the field's type and a
// connector make one filter line; the lines are FILTROS of the working copy.
// The Layout page is in relFormCadastroPaginasLayout.cpp, the Grade and
// Query pages in relFormCadastroPaginasGrade.cpp.
#include "base/report/relFormCadastroPaginas.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/montaWhere.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/relFormCadastro.h"
#include "base/report/relFormCadastroPaginasComum.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

// The order is tied to the kFil index constants below and to the loop bound in IndiceSinalFiltro,
// so adding, moving or removing a row means changing those too. The three Like operators already
// open the quote; AdicionaFiltro adds the closing one after the value.
const TSinalFiltro kSinaisFiltro[10] = {
    {"> maior que", "> "},        {"< menor que", "< "},         {"= igual a", "= "},
    {">= maior igual a", ">= "},  {"<= menor igual a", "<= "},   {"<> diferente de", "<> "},
    {"contendo", "Like '%"},      {"começando com", "Like '"},   {"terminando com", "Like '%"},
    {"vazio", "is null "},
};

namespace {

// Data roles on column 0 of each tree item, holding CODCAMPO, TIPO and SOHIERARQUIA of its
// dictionary row.
constexpr int kFilPapelCodigo = Qt::UserRole;
constexpr int kFilPapelTipo = Qt::UserRole + 1;
constexpr int kFilPapelTitulo = Qt::UserRole + 2;
// Positions in kSinaisFiltro of the signs that AdicionaFiltro does not treat as a plain
// comparison.
constexpr int kFilContendo = 6, kFilComecando = 7, kFilTerminando = 8, kFilVazio = 9;
const QString kFilArquivos = QStringLiteral("Arquivos de filtro|*.fil|Todos|*.*");

// The memo's lines, without the empty line a final line break leaves.
QStringList LinhasMemoFiltros(const QPlainTextEdit* memo) {
  QString texto = memo->toPlainText();
  texto.remove(QLatin1Char('\r'));
  if (texto.isEmpty()) return {};
  // Only empty lines at the end are dropped: "a\n\nb\n" gives "a", "" and "b". LinhasFiltro
  // removes the inner blank ones for the engine.
  QStringList linhas = texto.split(QLatin1Char('\n'));
  while (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
  return linhas;
}

// Clears the entry: field, sign, value editors and the three ticks.
void LimpaEntradaFiltros(TPaginasCadastro& p) {
  // The widgets are null until MontaPaginaFiltros has run.
  if (!p.edtCampo) return;
  p.edtCampo->clear();
  p.cbxSinal->setCurrentIndex(-1);
  // The combo is editable, so typed text that is not in the list sits at index -1 already and has
  // to be cleared separately.
  p.cbxSinal->setEditText(QString());
  p.edtValor->clear();
  p.edtNumero->clear();
  // AdicionaFiltro reads a date of 0 as no date given.
  p.edtData->SetValue(0);
  p.cbxMarcador->setCurrentIndex(-1);
  p.chkE->setChecked(false);
  p.chkOU->setChecked(false);
  // Unticking a ticked box fires toggled, which shows the value editor of the tree's current item
  // again. The tree keeps its selection, but with edtCampo empty AdicionaFiltro does nothing until
  // a field is picked again.
  p.chkVariavel->setChecked(false);
}

// Gives the row of kSinaisFiltro whose listed text equals the sign, ignoring case, or -1. The
// operator alone does not match: "= igual a" gives 2, while "=" gives -1. The caller trims the
// text first.
int IndiceSinalFiltro(const QString& sinal) {
  for (int i = 0; i < 10; ++i)
    if (sinal.compare(QString::fromUtf8(kSinaisFiltro[i].sinal), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

// ---- page ------------------------------------------------------------------------------------

void TrelFormCadastro::MontaPaginaFiltros() {
  // Builds the widgets, prepares the field query without opening it and connects the signals. The
  // tree stays empty until EntraFiltros, which knows the family to load.
  TPaginasCadastro& p = *Paginas;
  if (p.trvFiltros) return;  // built once
  QWidget* pagina = paginascad::Pagina(tbsFiltros, pgcRelatorio, QStringLiteral("Filtros"), "tbsFiltros");
  auto* corpo = new QWidget(pagina);
  auto* grade = new QGridLayout(corpo);
  auto nomeia = [](QObject* o, const char* nome) { o->setObjectName(QLatin1String(nome)); };

  auto* esquerda = new QVBoxLayout;
  auto* linhaPesquisa = new QHBoxLayout;
  linhaPesquisa->addWidget(new QLabel(QStringLiteral("Campo:"), corpo));
  p.edtPesquisaCampo = new QLineEdit(corpo);
  nomeia(p.edtPesquisaCampo, "edtPesquisaCampo");
  linhaPesquisa->addWidget(p.edtPesquisaCampo);
  esquerda->addLayout(linhaPesquisa);
  p.trvFiltros = new QTreeWidget(corpo);
  nomeia(p.trvFiltros, "trvFiltros");
  p.trvFiltros->setHeaderHidden(true);
  esquerda->addWidget(p.trvFiltros);
  grade->addLayout(esquerda, 0, 0, 2, 1);

  auto* entrada = new QFormLayout;
  p.edtCampo = new QLineEdit(corpo);
  nomeia(p.edtCampo, "edtCampo");
  // The label comes from the tree or the search, so it is the text of a dictionary field.
  p.edtCampo->setReadOnly(true);
  entrada->addRow(QStringLiteral("Campo"), p.edtCampo);
  p.cbxSinal = new QComboBox(corpo);
  nomeia(p.cbxSinal, "cbxSinal");
  p.cbxSinal->setEditable(true);
  for (const TSinalFiltro& s : kSinaisFiltro) p.cbxSinal->addItem(QString::fromUtf8(s.sinal));
  // Adding the first item to an empty combo selects it; the entry must start with no sign.
  p.cbxSinal->setCurrentIndex(-1);
  entrada->addRow(QStringLiteral("Sinal"), p.cbxSinal);
  auto* valores = new QHBoxLayout;
  p.edtValor = new QLineEdit(corpo);
  nomeia(p.edtValor, "edtValor");
  p.edtNumero = new TCalculadoraEdit(corpo);
  nomeia(p.edtNumero, "edtNumero");
  p.edtData = new TCalendarioEdit(corpo);
  nomeia(p.edtData, "edtData");
  p.cbxMarcador = new QComboBox(corpo);
  nomeia(p.cbxMarcador, "cbxMarcador");
  // The four editors share one row of the form. MostraEditorValor leaves at most one of them
  // showing, and AdicionaFiltro takes the value from that one.
  for (QWidget* w : {static_cast<QWidget*>(p.edtValor), static_cast<QWidget*>(p.edtNumero),
                     static_cast<QWidget*>(p.edtData), static_cast<QWidget*>(p.cbxMarcador)})
    valores->addWidget(w);
  entrada->addRow(QStringLiteral("Valor"), valores);
  auto* conectores = new QHBoxLayout;
  p.chkVariavel = new QCheckBox(QStringLiteral("Variável"), corpo);
  nomeia(p.chkVariavel, "chkVariavel");
  p.chkE = new QCheckBox(QStringLiteral(".E."), corpo);
  nomeia(p.chkE, "chkE");
  p.chkOU = new QCheckBox(QStringLiteral(".OU."), corpo);
  nomeia(p.chkOU, "chkOU");
  for (QWidget* w : {p.chkVariavel, p.chkE, p.chkOU}) conectores->addWidget(w);
  entrada->addRow(QString(), conectores);
  auto* botoes = new QHBoxLayout;
  p.btnAdicionaFiltro = new QPushButton(QStringLiteral("+"), corpo);
  nomeia(p.btnAdicionaFiltro, "btnAdicionaFiltro");
  p.btnAdicionaFiltro->setToolTip(QStringLiteral("Adiciona novo filtro à expressão."));
  p.btnApagaFiltro = new QPushButton(QStringLiteral("-"), corpo);
  nomeia(p.btnApagaFiltro, "btnApagaFiltro");
  p.btnApagaFiltro->setToolTip(QStringLiteral("Apaga filtro que está sendo informado."));
  p.btnLimpaFiltros = new QPushButton(QStringLiteral("x"), corpo);
  nomeia(p.btnLimpaFiltros, "btnLimpaFiltros");
  p.btnLimpaFiltros->setToolTip(QStringLiteral("Limpa toda a expressão do filtro."));
  for (QWidget* w : {p.btnAdicionaFiltro, p.btnApagaFiltro, p.btnLimpaFiltros}) botoes->addWidget(w);
  botoes->addStretch();
  entrada->addRow(QString(), botoes);
  grade->addLayout(entrada, 0, 1);

  p.memFiltros = new QPlainTextEdit(corpo);
  nomeia(p.memFiltros, "memFiltros");
  // With this policy the memo's context menu is made of its own actions, Abrir and Salvar, in
  // place of the standard edit menu.
  p.memFiltros->setContextMenuPolicy(Qt::ActionsContextMenu);
  p.mnuAbrirFiltros = new QAction(QStringLiteral("Abrir..."), p.memFiltros);
  nomeia(p.mnuAbrirFiltros, "mnuAbrirFiltros");
  p.mnuSalvarFiltros = new QAction(QStringLiteral("Salvar..."), p.memFiltros);
  nomeia(p.mnuSalvarFiltros, "mnuSalvarFiltros");
  p.memFiltros->addAction(p.mnuAbrirFiltros);
  p.memFiltros->addAction(p.mnuSalvarFiltros);
  grade->addWidget(p.memFiltros, 1, 1);
  grade->setColumnStretch(1, 2);
  pagina->layout()->addWidget(corpo);

  p.queCamposFiltro = new db::Query(this, &dm_.dba);
  p.queCamposFiltro->setObjectName(QStringLiteral("queCamposFiltro"));
  // The COALESCE calls keep rows with a null TOTALIZA or TIPO, which a bare <> would drop. Rows
  // whose CODCAMPOPAI is zero or null are left out, so their children find no parent and become
  // top level items in EntraFiltros.
  p.queCamposFiltro->SQL << QStringLiteral(
      "SELECT CODCAMPO, CODCAMPOPAI, DESCRICAO, TIPO, SOHIERARQUIA FROM TSIRHI WHERE PROGRAMA = :PROGRAMA AND "
      "CODCAMPOPAI <> 0 AND COALESCE(TOTALIZA, 'N') <> 'X' AND COALESCE(TIPO, 'S') <> 'B' "
      "ORDER BY CODCAMPOPAI, DESCRICAO");
  // Read once, when the page is built; MostraEditorValor picks the markers of one field out of
  // this list.
  TdmRelatImpressao::CarregaMarcadores(p.Marcadores);
  EscondeEditoresValor();

  // Moving through the tree only changes the label and hides the editors. The editor that fits the
  // field's type appears when the focus leaves the tree, through the FocusOut handler below.
  connect(p.trvFiltros, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* atual) {
    EscondeEditoresValor();
    Paginas->edtCampo->setText(atual ? atual->text(0) : QString());
  });
  paginascad::NoEvento(p.trvFiltros, QEvent::FocusIn, [this] { EscondeEditoresValor(); });
  paginascad::NoEvento(p.trvFiltros, QEvent::FocusOut, [this] { MostraEditorValor(); });
  connect(p.edtPesquisaCampo, &QLineEdit::returnPressed, this,
          [this] { Protegido([this] { SelecionaCampoFiltro(Paginas->edtPesquisaCampo->text()); }); });
  paginascad::NoEvento(p.edtPesquisaCampo, QEvent::FocusOut, [this] { MostraEditorValor(); });
  // A variable has no value to type, so ticking it hides the editors; unticking brings back the
  // one for the current field.
  connect(p.chkVariavel, &QCheckBox::toggled, this, [this](bool marcado) {
    if (marcado) EscondeEditoresValor();
    else MostraEditorValor();
  });
  // The two connectors exclude each other. Unticking the other box fires its handler with false,
  // which does nothing, so the pair cannot loop. Both may be off, and the line then ends without a
  // connector.
  connect(p.chkE, &QCheckBox::toggled, this, [this](bool m) {
    if (m) Paginas->chkOU->setChecked(false);
  });
  connect(p.chkOU, &QCheckBox::toggled, this, [this](bool m) {
    if (m) Paginas->chkE->setChecked(false);
  });
  connect(p.btnAdicionaFiltro, &QPushButton::clicked, this, [this] { Protegido([this] { AdicionaFiltro(); }); });
  connect(p.btnApagaFiltro, &QPushButton::clicked, this, [this] { LimpaEntradaFiltros(*Paginas); });
  connect(p.btnLimpaFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { LimpaFiltros(); }); });
  connect(p.mnuAbrirFiltros, &QAction::triggered, this, [this] { Protegido([this] { AbrirFiltros(); }); });
  connect(p.mnuSalvarFiltros, &QAction::triggered, this, [this] { Protegido([this] { SalvarFiltros(); }); });
  // The memo is bound to FILTROS: typing is a change of the definition.
  connect(p.memFiltros, &QPlainTextEdit::textChanged, this, [this] {
    // setPlainText and clear fire textChanged as well. Code that fills the memo raises this flag
    // so that showing FILTROS is not taken for typing and does not mark the definition as changed.
    if (Paginas->mostrandoFiltros) return;
    Protegido([this] {
      if (!PodeEditarTSIIMP(true)) return;
      Alterado = true;
      // The memo works with \n, the FILTROS column keeps its lines with \r\n.
      paginascad::GravaCampo(Copia, "FILTROS", LinhasMemoFiltros(Paginas->memFiltros).join(QStringLiteral("\r\n")));
    });
  });
  // Mouse presses in a scroll area reach its viewport, so a filter on the memo itself would miss
  // them.
  paginascad::NoEvento(p.memFiltros->viewport(), QEvent::MouseButtonPress, [this] {
    if (!dm_.EdicaoAutomatica) PodeEditarTSIIMP(false);
  });
}

// ---- the field tree --------------------------------------------------------------------------

void TrelFormCadastro::EntraFiltros() {
  // Called on entering the page. The tree is rebuilt on the first entry and whenever the family
  // has changed; otherwise only the lines are refreshed and the tree keeps its selection.
  TPaginasCadastro& p = *Paginas;
  if (!p.trvFiltros) return;
  if (!p.arvoreAnexada || p.familiaArvore != Familia) {
    p.trvFiltros->clear();
    p.queCamposFiltro->Close();
    p.queCamposFiltro->ParamByName(QStringLiteral("PROGRAMA")).SetAsString(Familia);
    p.queCamposFiltro->Open();
    // Two passes are needed, because the rows come ordered by parent code and a child can precede
    // its parent: field 5 under 2 is read before field 2 under 9. All items are created first and
    // linked afterwards.
    QHash<qint64, QTreeWidgetItem*> porCodigo;
    QList<QPair<qint64, QTreeWidgetItem*>> itens;
    for (p.queCamposFiltro->First(); !p.queCamposFiltro->Eof(); p.queCamposFiltro->Next()) {
      auto* item = new QTreeWidgetItem;
      const qint64 codigo = p.queCamposFiltro->FieldByName(QStringLiteral("CODCAMPO")).AsInteger();
      item->setText(0, p.queCamposFiltro->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed());
      item->setData(0, kFilPapelCodigo, codigo);
      item->setData(0, kFilPapelTipo, p.queCamposFiltro->FieldByName(QStringLiteral("TIPO")).AsString().trimmed());
      item->setData(0, kFilPapelTitulo,
                    p.queCamposFiltro->FieldByName(QStringLiteral("SOHIERARQUIA")).AsString().trimmed());
      porCodigo.insert(codigo, item);
      itens << qMakePair(p.queCamposFiltro->FieldByName(QStringLiteral("CODCAMPOPAI")).AsInteger(), item);
    }
    p.queCamposFiltro->Close();
    for (const auto& [pai, item] : itens) {
      QTreeWidgetItem* dono = porCodigo.value(pai);
      // An item whose parent is not among the rows, or that names itself as parent, goes to the
      // top level instead of being lost.
      if (dono && dono != item) dono->addChild(item);
      else p.trvFiltros->addTopLevelItem(item);
    }
    // Set only after the load has finished: if the query throws, the next entry with this family
    // tries again.
    p.arvoreAnexada = true;
    p.familiaArvore = Familia;
  }
  MostraFiltros();
  if (tbsFiltros && tbsFiltros->isEnabled()) p.trvFiltros->setFocus();
}

// Finds a field by code or label and makes it current. Text that reads as a number is compared
// with codes only. Other text is compared with whole labels first, then with their beginnings,
// ignoring case. Nothing changes when no field matches.
void TrelFormCadastro::SelecionaCampoFiltro(const QString& codigoOuRotulo) {
  TPaginasCadastro& p = *Paginas;
  if (!p.arvoreAnexada) EntraFiltros();
  const QString procura = codigoOuRotulo.trimmed();
  if (procura.isEmpty()) return;
  bool numero = false;
  const qint64 codigo = procura.toLongLong(&numero);
  QTreeWidgetItem* achado = nullptr;
  for (QTreeWidgetItemIterator it(p.trvFiltros); *it && !achado; ++it) {
    if (numero ? (*it)->data(0, kFilPapelCodigo).toLongLong() == codigo
               : (*it)->text(0).compare(procura, Qt::CaseInsensitive) == 0)
      achado = *it;
  }
  // A separate pass, so that a whole label wins over an earlier prefix: "Data" picks the field
  // "Data" even when "Data final" stands before it in the tree.
  for (QTreeWidgetItemIterator it(p.trvFiltros); *it && !achado && !numero; ++it)
    if ((*it)->text(0).startsWith(procura, Qt::CaseInsensitive)) achado = *it;
  if (!achado) return;
  p.trvFiltros->setCurrentItem(achado);
  // setCurrentItem sends no signal when the item is already current, so the label is set here too;
  // LimpaEntradaFiltros may have cleared it.
  p.edtCampo->setText(achado->text(0));
  MostraEditorValor();
}

// ---- value editors ---------------------------------------------------------------------------

void TrelFormCadastro::EscondeEditoresValor() {
  TPaginasCadastro& p = *Paginas;
  if (!p.edtValor) return;
  for (QWidget* w : {static_cast<QWidget*>(p.edtValor), static_cast<QWidget*>(p.edtNumero),
                     static_cast<QWidget*>(p.edtData), static_cast<QWidget*>(p.cbxMarcador)})
    w->setVisible(false);
}

// Chooses the editor by the TIPO of the tree's current item. All four are hidden first, so a
// second call leaves no editor of another type behind; without a current item, or with the
// variable box ticked, none is shown.
void TrelFormCadastro::MostraEditorValor() {
  TPaginasCadastro& p = *Paginas;
  if (!p.edtValor) return;
  EscondeEditoresValor();
  QTreeWidgetItem* item = p.trvFiltros->currentItem();
  if (!item || p.chkVariavel->isChecked()) return;
  const QString tipo = item->data(0, kFilPapelTipo).toString();
  if (tipo == QLatin1String("L")) {
    p.cbxMarcador->clear();
    const QString rotulo = item->text(0);
    // Each entry reads label@marker=value, and only those with exactly this field's label count:
    // "Estado@Ativo=1" adds "Ativo" for the field "Estado". An entry without "=" adds all that
    // follows the "@".
    for (const QString& m : p.Marcadores) {
      const int arroba = m.indexOf(QLatin1Char('@'));
      if (arroba < 0 || m.left(arroba) != rotulo) continue;
      const QString resto = m.mid(arroba + 1);
      p.cbxMarcador->addItem(resto.left(resto.indexOf(QLatin1Char('='))));
    }
    if (p.cbxMarcador->count() > 0) {
      // No marker is preselected, so the user has to choose one before a line can be added.
      p.cbxMarcador->setCurrentIndex(-1);
      p.cbxMarcador->setVisible(true);
    } else {
      // A list field without markers falls back to free text.
      p.edtValor->setVisible(true);
    }
  } else if (tipo == QLatin1String("D") || tipo == QLatin1String("T")) {
    p.edtData->setVisible(true);
  } else if (tipo == QLatin1String("I") || tipo == QLatin1String("N") || tipo == QLatin1String("$") ||
             tipo == QLatin1String("F")) {
    p.edtNumero->setVisible(true);
  } else {
    p.edtValor->setVisible(true);
  }
}

// ---- filter lines ----------------------------------------------------------------------------

void TrelFormCadastro::AdicionaFiltro() {
  // Builds one line from the entry, has it read back, then appends it to the memo and to FILTROS.
  // With the label "Nome", "contendo" and the value "ana", the pieces "( :Nome: ", "Like '%",
  // "ana%'" and ") " give "( :Nome: Like '%ana%') ".
  TPaginasCadastro& p = *Paginas;
  const QString rotulo = p.edtCampo->text().trimmed();
  const QString sinal = p.cbxSinal->currentText().trimmed();
  if (rotulo.isEmpty() || sinal.isEmpty()) return;
  // A row with SOHIERARQUIA "S" only groups other fields. The focus returns to the tree so that
  // another field can be chosen.
  if (QTreeWidgetItem* item = p.trvFiltros->currentItem();
      item && item->data(0, kFilPapelTitulo).toString() == QLatin1String("S")) {
    p.trvFiltros->setFocus();
    throw Exception(QStringLiteral("Este valor é apenas um título\r\nnão pode ser usado para filtro"));
  }
  const QString abertura = QStringLiteral("( :") + rotulo + QStringLiteral(": ");
  const QString fecho = p.chkE->isChecked()    ? QStringLiteral(") .E.")
                        : p.chkOU->isChecked() ? QStringLiteral(") .OU.")
                                               : QStringLiteral(") ");
  const int s = IndiceSinalFiltro(sinal);
  // Only the listed signs: anything else would put typed SQL into the line.
  if (s < 0) throw Exception(QStringLiteral("Filtros mal formados!\r") + abertura + sinal + QLatin1Char(' ') + fecho);
  const QString operador = QString::fromUtf8(kSinaisFiltro[s].operador);
  const bool like = s == kFilContendo || s == kFilComecando || s == kFilTerminando;

  QString linha;
  // This sign takes no value, so whatever the editors hold is ignored: "( :Nome: is null ) ".
  if (s == kFilVazio) {
    linha = abertura + operador + fecho;
  } else {
    // Says how the value still has to be closed: Citado is text that needs quotes, Livre goes in
    // bare, Fixo already carries its own delimiters.
    enum class Forma { Citado, Livre, Fixo } forma;
    QString valor;
    if (p.chkVariavel->isChecked()) {
      valor = QStringLiteral("?");
      // isHidden tests the widget's own flag as set by MostraEditorValor; isVisible would also
      // depend on the page and its window being on screen.
      forma = Forma::Livre;
    } else if (!p.edtValor->isHidden() && !p.edtValor->text().isEmpty()) {
      valor = p.edtValor->text();
      forma = Forma::Citado;
    } else if (!p.edtNumero->isHidden()) {
      // The line takes a decimal point: "12,5" becomes "12.5".
      valor = p.edtNumero->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
      forma = Forma::Livre;
    } else if (!p.edtData->isHidden() && p.edtData->Value() != 0) {
      valor = QLatin1Char('#') + os::DateToStr(p.edtData->Value()) + QLatin1Char('#');
      forma = Forma::Fixo;
    } else if (!p.cbxMarcador->isHidden() && !p.cbxMarcador->currentText().isEmpty()) {
      valor = QStringLiteral("'#") + p.cbxMarcador->currentText() + QStringLiteral("#'");
      forma = Forma::Fixo;
    } else {
      return;
    }
    if (forma == Forma::Fixo) {
      // A date between # signs or a marker between quotes cannot go inside the quote that a Like
      // operator has already opened.
      if (like) throw Exception(QStringLiteral("Sinal inválido para campos deste tipo."));
    } else if (s == kFilContendo || s == kFilComecando) {
      // This also applies to numbers and variables, since the operator has opened the quote for
      // them too: "contendo" with a variable gives Like '%?%'.
      valor += QStringLiteral("%'");
    } else if (s == kFilTerminando) {
      // The % is already at the front in the operator, so "ana" gives Like '%ana'.
      valor += QLatin1Char('\'');
    } else if (forma == Forma::Citado) {
      valor = QLatin1Char('\'') + valor + QLatin1Char('\'');
    }
    linha = abertura + operador + valor + fecho;
  }
  // The line must read as the filter builder reads it (raises "Filtros mal
  // formados!" with the line otherwise).
  LeLinhaFiltro(linha, true);
  // Asked only after the line has read well, so a malformed one stops before the definition is
  // touched.
  if (!PodeEditarTSIIMP(true)) return;

  QStringList linhas = LinhasMemoFiltros(p.memFiltros);
  // Two lines need a connector between them. If the last one has neither, it gets .E. before the
  // new line is added; an .OU. chosen for it earlier stays.
  if (!linhas.isEmpty() && !linhas.last().contains(QLatin1String(".E.")) &&
      !linhas.last().contains(QLatin1String(".OU.")))
    linhas.last() += QStringLiteral(" .E.");
  linhas << linha;
  p.mostrandoFiltros = true;
  p.memFiltros->setPlainText(linhas.join(QLatin1Char('\n')));
  p.mostrandoFiltros = false;
  // Written here directly, because the flag has just kept the textChanged handler from storing the
  // text.
  paginascad::GravaCampo(Copia, "FILTROS", linhas.join(QStringLiteral("\r\n")));
  Alterado = true;
  LimpaEntradaFiltros(p);
}

// Run while the screen is filled from the working copy: the entry is
// cleared and the lines show its FILTROS.
void TrelFormCadastro::LimpaEntradaFiltro() {
  LimpaEntradaFiltros(*Paginas);
  MostraFiltros();
}

void TrelFormCadastro::LimpaFiltros() {
  // Empties the whole expression; an empty text makes GravaCampo set FILTROS to null. The entry
  // being typed is left alone, as btnApagaFiltro clears that.
  if (!PodeEditarTSIIMP(true)) return;
  paginascad::GravaCampo(Copia, "FILTROS", QString());
  TPaginasCadastro& p = *Paginas;
  if (p.memFiltros) {
    p.mostrandoFiltros = true;
    p.memFiltros->clear();
    p.mostrandoFiltros = false;
  }
  Alterado = true;
}

QStringList TrelFormCadastro::LinhasFiltro() const {
  // The memo holds the current lines once the page is built; before that they are read from the
  // FILTROS column. Blank lines are dropped either way.
  QStringList linhas;
  if (Paginas->memFiltros) {
    for (const QString& l : LinhasMemoFiltros(Paginas->memFiltros))
      if (!l.trimmed().isEmpty()) linhas << l;
  } else {
    for (QString l : paginascad::TextoCampo(Copia, "FILTROS").split(QLatin1Char('\n'))) {
      l.remove(QLatin1Char('\r'));
      if (!l.trimmed().isEmpty()) linhas << l;
    }
  }
  return linhas;
}

void TrelFormCadastro::FiltrosParaRegistro() {
  // Stores the lines without the blank ones, then refreshes the memo so that it shows what the
  // column holds.
  const QStringList linhas = LinhasFiltro();
  paginascad::GravaCampo(Copia, "FILTROS", linhas.join(QStringLiteral("\r\n")));
  MostraFiltros();
}

void TrelFormCadastro::MostraFiltros() {
  TPaginasCadastro& p = *Paginas;
  if (!p.memFiltros || !Copia || !Copia->Active()) return;
  QString texto = paginascad::TextoCampo(Copia, "FILTROS");
  // toPlainText separates lines with \n only, so the \r must go before the comparison or a text of
  // several lines would differ each time.
  texto.remove(QLatin1Char('\r'));
  // Setting the same text again would lose the cursor position and the undo history.
  if (p.memFiltros->toPlainText() == texto) return;
  p.mostrandoFiltros = true;
  p.memFiltros->setPlainText(texto);
  p.mostrandoFiltros = false;
}

// ---- ".fil" files ----------------------------------------------------------------------------

void TrelFormCadastro::AbrirFiltros() {
  // The lines of the file replace the whole expression, they are not added to it. Cancelling the
  // dialog leaves everything as it was.
  TPaginasCadastro& p = *Paginas;
  if (!p.memFiltros || !PodeEditarTSIIMP(true)) return;
  QString arquivo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir filtros"), kFilArquivos, QString(), arquivo) ||
      arquivo.isEmpty())
    return;
  // Only the lines the filter builder reads (and comments) come in: a file
  // is outside input.
  QStringList linhas;
  for (const QString& l : os::ReadTextLines(arquivo)) {
    if (l.trimmed().isEmpty()) continue;
    if (LinhaIgnorada(l)) {
      linhas << l;
      continue;
    }
    Ignora("TrelFormCadastro::AbrirFiltros", "a line that does not read as a filter is left out of the file's lines",
           [&] {
             // The line is added after this call, so one that throws here is never reached by the
             // append, and the loop goes on with the next line.
             LeLinhaFiltro(l, true);
             linhas << l;
           });
  }
  p.mostrandoFiltros = true;
  p.memFiltros->setPlainText(linhas.join(QLatin1Char('\n')));
  p.mostrandoFiltros = false;
  paginascad::GravaCampo(Copia, "FILTROS", linhas.join(QStringLiteral("\r\n")));
  Alterado = true;
}

void TrelFormCadastro::SalvarFiltros() {
  TPaginasCadastro& p = *Paginas;
  if (!p.memFiltros) return;
  QString arquivo;
  if (!ui::Ui().SaveFileName(QStringLiteral("Salvar filtros"), kFilArquivos, QString(), arquivo) ||
      arquivo.isEmpty())
    return;
  // Only a name without an extension gets one: "vendas" becomes "vendas.fil", while "vendas.txt"
  // stays as typed.
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".fil");
  os::WriteTextLines(arquivo, LinhasMemoFiltros(p.memFiltros));
}
