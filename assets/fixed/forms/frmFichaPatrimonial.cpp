/*
 * Lists the fixed assets in a grid and lets the user narrow, sort, walk and pick them, on its own
 * or as a dialog that returns the chosen codes. Every reload goes through btnAplicarClick, which
 * turns the filter controls, the saved filter and Ordem into SQL for queBens; opening the query
 * relabels its fields, and each change of row refreshes the state panel below the grid. Configura
 * must run before the filter dialog can be used, since it loads the user's preferences and creates
 * that dialog. The outer dialog owns the list of chosen codes, lends it to the inner widget by
 * pointer, and saves the preferences when it is destroyed.
 */
#include "assets/fixed/forms/frmFichaPatrimonial.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "assets/fixed/fichaBens.h"
#include "assets/fixed/forms/frmBensDaNota.h"
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/frmFiltros.h"
#include "base/hierarquia.h"
#include "base/security/modeloMenu.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Mensagens.h"

namespace frmFichaPatrimonial {

// Adding the action to the widget is what puts it in the popup: under Qt::ActionsContextMenu the
// grid shows its own actions, in the order they were added.
QAction* Item(QWidget* dono, const char* nome, const QString& texto, bool marcavel = false) {
  auto* a = new QAction(texto, dono);
  a->setObjectName(QLatin1String(nome));
  a->setCheckable(marcavel);
  dono->addAction(a);
  return a;
}

}  // namespace frmFichaPatrimonial

// Builds the controls and wires them, but loads no data. Preferences, the layout key and the
// filter dialog come later from Configura, and the first real list from btnAplicarClick.
TfrmFichaProduto::TfrmFichaProduto(QWidget* pai) : QWidget(pai) {
  setObjectName(QStringLiteral("frmFichaProduto"));
  CarregarDescrCampos();
  auto* filtros = new QGridLayout;
  // Places a label at the given column and its edit in the next one, so two fields on the same row
  // must start two columns apart, as 0 and 2 do here.
  auto campo = [&](const char* nome, const QString& rotulo, int linha, int col) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(nome));
    auto* l = new QLabel(rotulo, this);
    filtros->addWidget(l, linha, col);
    filtros->addWidget(e, linha, col + 1);
    return std::make_pair(l, e);
  };
  auto [lp, ep] = campo("pesProduto", QStringLiteral("Produto:"), 0, 0);
  labProduto = lp;
  pesProduto = ep;
  pesPossuidor = campo("pesPossuidor", QStringLiteral("Possuidor:"), 0, 2).second;
  pesContrato = campo("pesContrato", QStringLiteral("Contrato:"), 1, 0).second;
  pesBens = campo("pesBens", QStringLiteral("Código do Bem:"), 1, 2).second;
  // The arrow and page keys typed in the code box move the grid's row, so the user can search and
  // browse without leaving the box.
  pesBens->installEventFilter(this);
  chkEstoque = new QCheckBox(QStringLiteral("Em estoque"), this);
  chkEstoque->setObjectName(QStringLiteral("chkEstoque"));
  chkEstoque->setChecked(true);
  chkLocado = new QCheckBox(QStringLiteral("Locado"), this);
  chkLocado->setObjectName(QStringLiteral("chkLocado"));
  chkBaixado = new QCheckBox(QStringLiteral("Baixado"), this);
  chkBaixado->setObjectName(QStringLiteral("chkBaixado"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnFiltrar = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  btnFiltrar->setCheckable(true);
  btnEnviarSelec = new QPushButton(QStringLiteral("Enviar Selecionados"), this);
  btnEnviarSelec->setObjectName(QStringLiteral("btnEnviarSelec"));
  // Stays hidden until Prepara shows it; this layout never places it, because the dialog puts it
  // in its own button bar.
  btnEnviarSelec->setVisible(false);
  filtros->addWidget(chkEstoque, 2, 0);
  filtros->addWidget(chkLocado, 2, 1);
  filtros->addWidget(chkBaixado, 2, 2);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnFiltrar);
  botoes->addWidget(btnAplicar);
  filtros->addLayout(botoes, 2, 3);
  queBens = new TTovQuery(this, &DmTSI().dba);
  queBens->setObjectName(QStringLiteral("queBens"));
  gridBens = new TTovGrade(this);
  gridBens->setObjectName(QStringLiteral("gridBens"));
  gridBens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridBens->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridBens->setSelectionMode(QAbstractItemView::SingleSelection);
  gridBens->SetDataSet(queBens);
  labQtdBens = new QLabel(this);
  labQtdBens->setObjectName(QStringLiteral("labQtdBens"));
  labEstado = new QLabel(this);
  labEstado->setObjectName(QStringLiteral("labEstado"));
  labResponsavel = new QLabel(this);
  labResponsavel->setObjectName(QStringLiteral("labResponsavel"));
  labResponsavel->setVisible(false);
  auto* rodape = new QHBoxLayout;
  rodape->addWidget(labQtdBens);
  rodape->addSpacing(20);
  rodape->addWidget(labEstado);
  rodape->addWidget(labResponsavel, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(filtros);
  v->addWidget(gridBens, 1);
  v->addLayout(rodape);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([&] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([&] { btnFiltrarClick(); }); });
  connect(btnEnviarSelec, &QPushButton::clicked, this, [this] { btnEnviarSelecClick(); });
  gridBens->setContextMenuPolicy(Qt::ActionsContextMenu);
  popSelecVarias = frmFichaPatrimonial::Item(gridBens, "popSelecVarias", QStringLiteral("Selecionar Várias Linhas"), true);
  popSelecVarias->setVisible(false);
  popExpExcell = frmFichaPatrimonial::Item(gridBens, "popExpExcell", QStringLiteral("Exportar p/Excel..."));
  popAdicionaraFavoritos = frmFichaPatrimonial::Item(gridBens, "popAdicionaraFavoritos", QStringLiteral("Adicionar a Favoritos"));
  popExibirDepartamento =
      frmFichaPatrimonial::Item(gridBens, "popExibirDepartamento", QStringLiteral("Exibir Departamento"), true);
  popExibirDepartamento->setChecked(true);
  connect(popSelecVarias, &QAction::triggered, this, [this] { popSelecVariasClick(); });
  connect(popExpExcell, &QAction::triggered, this, [this] { Protegido([&] { popExpExcellClick(); }); });
  connect(popAdicionaraFavoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, window()); });
  connect(popExibirDepartamento, &QAction::triggered, this, [this] { Protegido([&] { popExibirDepartamentoClick(); }); });
  connect(gridBens->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int coluna) { Protegido([&] { gridBensTitleButtonClick(coluna); }); });
  // The sorted title: active caption ascending, button shadow descending.
  new TCorTituloOrdem(gridBens->horizontalHeader(), [this](int secao) {
    // Ordem holds a field name, with " Desc" after it for descending order. With "CODBEM Desc" the
    // CODBEM column gives 0, with "CODBEM" it gives 1, and every other column gives -1, meaning
    // not sorted.
    const db::Field* f = gridBens->CampoDaColuna(secao);
    if (!f || Ordem.section(QLatin1Char(' '), 0, 0).compare(f->FieldName(), Qt::CaseInsensitive) != 0) return -1;
    return Ordem.endsWith(QLatin1String(" Desc"), Qt::CaseInsensitive) ? 0 : 1;
  });
  // Runs at each opening, so captions are set again on the fields of the new result. The labels
  // are cleared here for an empty list because queDestinoAfterOpen returns early in that case and
  // would leave the previous asset's state on screen.
  queBens->AfterOpen = [this](db::DataSet&) {
    Rotula();
    const bool vazia = queBens->IsEmpty();
    labQtdBens->setText(vazia ? QString() : QStringLiteral("Qtd de Bens: %1").arg(queBens->RecordCount()));
    if (vazia) {
      labEstado->clear();
      labResponsavel->setVisible(false);
    }
  };
  connect(queBens, &db::DataSet::CurrentRowChanged, this, [this] { queDestinoAfterOpen(); });
  Colore();
}

// Sets the captions in layers: first the fixed ones from fichaBens, then the names set in the
// parameters, which replace them. A blank parameter keeps the fixed caption, and fields missing
// from the current SQL are skipped. For DESCRLOCAL a blank name leaves just "Descrição" after
// trimming, which is also ignored.
void TfrmFichaProduto::Rotula() {
  TDmTSI& dm = DmTSI();
  for (const fichaBens::Coluna& c : fichaBens::Colunas())
    if (db::Field* f = queBens->FindField(c.campo)) {
      f->DisplayLabel = c.rotulo;
      f->ReadOnly = true;
    }
  // The contract's equipment and environment under the names the company
  // gives them.
  for (auto [campo, parametro] : {std::pair{"EQUIPAMENTO", "DESCREQUIPAMP"}, std::pair{"AMBIENTE", "DESCRAMBIENTE"}})
    if (db::Field* f = queBens->FindField(QLatin1String(campo)))
      if (const QString rotulo = dm.ParamTexto(QLatin1String(parametro)).trimmed(); !rotulo.isEmpty()) f->DisplayLabel = rotulo;
  // The product captions of the commercial settings.
  for (auto [campo, rotulo] : {std::pair{"REFERENCIA", ParamComerciais.DescrRef}, std::pair{"COMPLDESC", ParamComerciais.DescrCompl},
                               std::pair{"MARCA", ParamComerciais.DescrMarca}, std::pair{"CODLOCAL", ParamComerciais.DescrLocal},
                               std::pair{"DESCRLOCAL", QStringLiteral("Descrição ") + ParamComerciais.DescrLocal}})
    if (db::Field* f = queBens->FindField(QLatin1String(campo)); f && !rotulo.trimmed().isEmpty() &&
                                                                 rotulo.trimmed() != QLatin1String("Descrição"))
      f->DisplayLabel = rotulo.trimmed();
  // The stock location in its hierarchical form.
  if (db::Field* f = queBens->FindField(QStringLiteral("CODLOCAL")))
    f->OnGetText = [](const db::Field& c, QString& texto, bool) {
      // Only the displayed text changes; the field keeps its integer value. Null becomes an empty
      // text instead of being formatted as code 0.
      const auto& h = DmTSI().HierLocal;
      texto = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), h.Largura, h.Mascara);
    };
}

void TfrmFichaProduto::Colore() {
  // Written off in maroon, rented in red, in stock in blue.
  gridBens->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    // Only the text colour is decided here; an empty result for other roles leaves the grid's own
    // style.
    if (papel != Qt::ForegroundRole || !queBens->Active()) return {};
    const db::Field* baixa = queBens->FindField(QStringLiteral("NUNOTABAIXA"));
    const db::Field* contrato = queBens->FindField(QStringLiteral("NUMCONTRATO"));
    if (!baixa || !contrato) return {};
    // Values are read by row number, so painting does not move the current record. The write-off
    // is tested first: a row with both a write-off note and a contract is dark red, not red. A
    // null counts as 0, so a row with neither is blue.
    if (queBens->ValueAt(linha, baixa->Index()).toLongLong() != 0) return QColor(Qt::darkRed);
    if (queBens->ValueAt(linha, contrato->Index()).toLongLong() != 0) return QColor(Qt::red);
    return QColor(Qt::blue);
  };
}

// Rebuilds the whole query from the controls as they stand now, hidden ones included: Prepara
// relies on this when it hides the product box but leaves the code in it.
void TfrmFichaProduto::btnAplicarClick() {
  fichaBens::Filtro f;
  f.produto = pesProduto->text();
  f.possuidor = pesPossuidor->text();
  f.contrato = pesContrato->text();
  f.codBem = pesBens->text();
  f.estoque = chkEstoque->isChecked();
  f.locado = chkLocado->isChecked();
  f.baixado = chkBaixado->isChecked();
  f.departamento = popExibirDepartamento->isChecked();
  f.ordem = Ordem;
  // The user's saved filter, over the list's own columns.
  QStringList condicoes;
  conv::Binds binds;
  if (Filtros && Filtros->TemFiltro()) {
    // The conditions depend on whether the department is shown, so the column expressions are
    // given to the filter before it builds them.
    fichaBens::VerificaFiltroDepartamento(Filtros->PegaFiltros(), f.departamento);
    Filtros->DefineColunas(fichaBens::Expressoes(f.departamento));
    // Leaving here, before the query is closed, keeps the list already on screen.
    if (!Filtros->MontaCondicoes()) return;
    condicoes = Filtros->Condicoes();
    binds = Filtros->ParametrosCondicoes();
  }
  const QStringList sql = fichaBens::MontaSQL(f, condicoes, binds);
  queBens->Close();
  queBens->SQL = sql;
  // Runs after MontaSQL has received binds and after the new text is in the query, since the
  // parameters are looked up by name in that text.
  for (const auto& [nome, valor] : binds) {
    queBens->ParamByName(nome).Value = valor.value;
    queBens->ParamByName(nome).DataType = valor.type;
  }
  queBens->Open();
  // Fills the panel for the first row without depending on the opening itself to signal a change
  // of row.
  queDestinoAfterOpen();
  // A code search serves one query only: the box is emptied and focused, ready for the next code,
  // and a later apply is not narrowed by the old one.
  pesBens->clear();
  pesBens->setFocus();
}

// Filtros exists only after Configura, so until then the button does nothing. Cancelling the
// dialog leaves the list as it is.
void TfrmFichaProduto::btnFiltrarClick() {
  if (!Filtros) return;
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmFichaProduto::gridBensTitleButtonClick(int coluna) {
  const db::Field* f = gridBens->CampoDaColuna(coluna);
  // A calculated field has no column in the SQL to sort by. The exception comes before Ordem is
  // touched, so the previous order stays in force.
  if (!f || f->IsCalculated()) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  Ordem = fichaBens::OrdemPeloTitulo(Ordem, f->FieldName());
  // With the list closed the new order is only remembered, and the next apply uses it.
  if (!queBens->Active()) return;
  // The same list again, in the new order.
  const QString busca = pesBens->text();
  btnAplicarClick();
  // btnAplicarClick empties the code box, so the text saved before the call is put back.
  pesBens->setText(busca);
}

// Returns true when the key belongs to the grid, even if the list is closed or empty, so that the
// edit never handles these four keys itself.
bool TfrmFichaProduto::pesBensKeyDown(int tecla) {
  int passo = 0;
  switch (tecla) {
    case Qt::Key_PageUp: passo = -20; break;
    case Qt::Key_PageDown: passo = 20; break;
    case Qt::Key_Up: passo = -1; break;
    case Qt::Key_Down: passo = 1; break;
    default: return false;
  }
  // Record numbers start at 1 and the target is held within the list: in 50 rows, Page Down on row
  // 45 asks for 65 and stops at 50, and Page Up on row 5 asks for -15 and stops at 1.
  if (queBens->Active() && !queBens->IsEmpty())
    queBens->SetRecNo(qBound(1, queBens->RecNo() + passo, queBens->RecordCount()));
  return true;
}

// Returning true swallows the key press; every other event, and keys that pesBensKeyDown refuses,
// follow their normal path.
bool TfrmFichaProduto::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == pesBens && evento->type() == QEvent::KeyPress &&
      pesBensKeyDown(static_cast<QKeyEvent*>(evento)->key()))
    return true;
  return QWidget::eventFilter(objeto, evento);
}

// Besides the call after an apply, this runs at every change of the current row, so anything added
// here is paid for on each step through the grid.
void TfrmFichaProduto::queDestinoAfterOpen() {
  if (!queBens->Active() || queBens->IsEmpty()) return;
  const QVariantMap d = fichaBens::Destino(DmTSI(), queBens->FieldByName(QStringLiteral("CODPROD")).AsInteger(),
                                           queBens->FieldByName(QStringLiteral("CODBEM")).AsString());
  // A contract number of 0 means no contract: the line with contract, note, equipment and
  // environment is then hidden and only the state is shown.
  const bool contrato = conv::Inteiro(d, "NUMCONTRATO") != 0;
  labEstado->setText(conv::Texto(d, "ESTADO"));
  labResponsavel->setVisible(contrato);
  if (contrato)
    labResponsavel->setText(QStringLiteral("Contrato: %1 - %2   Nota de Saída: %3 - %4   Equipamento: %5   Ambiente: %6")
                                .arg(conv::Inteiro(d, "NUMCONTRATO"))
                                .arg(conv::Texto(d, "NOMEPARCCONTRATO"))
                                .arg(conv::Inteiro(d, "NUMNOTASAIDA"))
                                .arg(conv::Texto(d, "NOMEPARCSAIDA"), conv::Texto(d, "EQUIPAMENTO"),
                                     conv::Texto(d, "AMBIENTE")));
}

QStringList TfrmFichaProduto::Selecionados() const {
  QStringList r;
  if (!queBens->Active() || queBens->IsEmpty()) return r;
  const int indice = queBens->FieldByName(QStringLiteral("CODBEM")).Index();
  const QModelIndexList linhas = gridBens->selectionModel()->selectedRows();
  // Marked rows count only in multiple selection. With rows 2 and 5 marked, two codes are
  // returned; with none marked, or in single selection, the current record's code is. The result
  // is empty only when the list is closed or has no rows.
  if (gridBens->selectionMode() != QAbstractItemView::SingleSelection && !linhas.isEmpty()) {
    for (const QModelIndex& i : linhas) r << queBens->ValueAt(i.row(), indice).toString();
  } else {
    r << queBens->FieldByName(QStringLiteral("CODBEM")).AsString();
  }
  return r;
}

void TfrmFichaProduto::popSelecVariasClick() {
  const bool varias = popSelecVarias->isChecked();
  gridBens->setSelectionMode(varias ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  // Rows marked in multiple mode would otherwise stay highlighted although Selecionados no longer
  // reads them.
  if (!varias) gridBens->clearSelection();
}

// The department is part of the SQL itself, so showing or hiding it takes a new query.
void TfrmFichaProduto::popExibirDepartamentoClick() { btnAplicarClick(); }

// Prepares the widget for one host: chave separates the stored layout and filter, nomeConfig the
// stored preferences. Each call creates another TforFiltros, so call it once per widget.
void TfrmFichaProduto::Configura(const QString& chave, const QString& nomeConfig) {
  TDmTSI& dm = DmTSI();
  ChaveLayout = chave + QStringLiteral("QUEBENS");
  NomeConfig = nomeConfig;
  queBens->SetChave(ChaveLayout);
  queBens->CodUsuario = static_cast<int>(dm.CodUsuLogado);
  queBens->Salva = true;
  // Must come before the empty list is built, because the restored department option decides which
  // columns that list has.
  CarregaPreferencias();
  // The filter editor lists the list's fields: an empty list gives them.
  fichaBens::Filtro vazio;
  vazio.departamento = popExibirDepartamento->isChecked();
  conv::Binds binds;
  queBens->Close();
  // The condition "1 = 0" matches no row, so only the field structure arrives. Opening it also
  // runs Rotula, so the fields carry their captions before the filter dialog receives the query.
  queBens->SQL = fichaBens::MontaSQL(vazio, {QStringLiteral("1 = 0")}, binds);
  queBens->Open();
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = queBens;
  // The filter key ends with the user's number padded to four digits: chave "PBENF" and user 7
  // give "PBENF0007".
  Filtros->Inicializa(chave + QStringLiteral("%1").arg(dm.CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Filtros p/ Seleção"), btnFiltrar);
}

void TfrmFichaProduto::CarregaPreferencias() {
  if (NomeConfig.isEmpty()) return;
  QStringList lista;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, NomeConfig, lista);
  QHash<QString, QString> v;
  // Each stored line is KEY=value, split at the first equals sign only: "PRODUTO=A=B" gives the
  // value "A=B".
  for (const QString& l : lista) v.insert(l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1));
  // The comparisons also set the defaults for a user with nothing stored: in stock and department
  // are on unless "N", rented and written off are off unless "S", and the order is CODBEM.
  chkEstoque->setChecked(v.value(QStringLiteral("ESTOQUE")) != QLatin1String("N"));
  chkLocado->setChecked(v.value(QStringLiteral("LOCADO")) == QLatin1String("S"));
  chkBaixado->setChecked(v.value(QStringLiteral("BAIXADO")) == QLatin1String("S"));
  // isVisibleTo asks whether the box would show once its parent does; isVisible would be false
  // here, as Configura runs in the dialog's constructor, before anything is on screen.
  if (v.contains(QStringLiteral("PRODUTO")) && pesProduto->isVisibleTo(this)) pesProduto->setText(v.value(QStringLiteral("PRODUTO")));
  pesPossuidor->setText(v.value(QStringLiteral("POSSUIDOR")));
  pesContrato->setText(v.value(QStringLiteral("CONTRATO")));
  // setChecked does not emit triggered, the signal connected to the reload, so restoring this
  // option runs no query.
  popExibirDepartamento->setChecked(v.value(QStringLiteral("DEPTO")) != QLatin1String("N"));
  Ordem = v.value(QStringLiteral("ORDEM"), QStringLiteral("CODBEM"));
}

// Writes the same keys that CarregaPreferencias reads; a new preference has to be added to both.
// The code search is left out. Without a NomeConfig, neither these values nor the grid's list are
// saved.
void TfrmFichaProduto::SalvaPreferencias() {
  if (NomeConfig.isEmpty()) return;
  queBens->SalvarLista();
  const auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, NomeConfig,
                             {QStringLiteral("ESTOQUE=") + sn(chkEstoque->isChecked()),
                              QStringLiteral("LOCADO=") + sn(chkLocado->isChecked()),
                              QStringLiteral("BAIXADO=") + sn(chkBaixado->isChecked()),
                              QStringLiteral("PRODUTO=") + pesProduto->text(),
                              QStringLiteral("POSSUIDOR=") + pesPossuidor->text(),
                              QStringLiteral("CONTRATO=") + pesContrato->text(), QStringLiteral("ORDEM=") + Ordem,
                              QStringLiteral("DEPTO=") + sn(popExibirDepartamento->isChecked())});
}

void TfrmFichaProduto::popExpExcellClick() {
  if (!queBens->Active()) return;
  QString arquivo;
  DmTSI().ExportaParaExcel(*queBens, arquivo);
}

// Empties both the host's list and the marks in the grid, so codes from an earlier use cannot come
// back as a new choice.
void TfrmFichaProduto::LimpaSelecao() {
  if (Selecao) Selecao->clear();
  gridBens->clearSelection();
}

void TfrmFichaProduto::btnEnviarSelecClick() {
  // The codes are copied before AoEnviar runs, because in the dialog that callback accepts and
  // closes it, and the caller then reads the list. Both are optional for a host that takes no
  // selection.
  if (Selecao) *Selecao = Selecionados();
  if (AoEnviar) AoEnviar();
}

TfrmFichaPatrimonial::TfrmFichaPatrimonial(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("frmFichaPatrimonial"));
  setWindowTitle(QStringLiteral("Ficha Patrimonial"));
  Ficha = new TfrmFichaProduto(this);
  // The inner widget writes straight into this dialog's list through the pointer, so the list must
  // not be replaced or moved while the widget can still send.
  Ficha->Selecao = &Selecao;
  Ficha->AoEnviar = [this] { accept(); };
  btnCancela = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancela->setObjectName(QStringLiteral("btnCancela"));
  auto* barra = new QHBoxLayout;
  barra->addStretch(1);
  barra->addWidget(Ficha->btnEnviarSelec);
  barra->addWidget(btnCancela);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Ficha, 1);
  v->addLayout(barra);
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  Ficha->Configura(QStringLiteral("PBENF"), QStringLiteral("frmBensDaNota"));
  resize(1250, 560);
}

// The controls are still alive here: Qt deletes child widgets in the base class destructor, which
// runs after this body.
TfrmFichaPatrimonial::~TfrmFichaPatrimonial() { Ficha->SalvaPreferencias(); }

// Starts a fresh choice and loads the list at once. A positive codProd fixes the product and hides
// its box and label; 0 or less empties the box and shows it for the user to fill. The other
// filters keep their restored values.
void TfrmFichaPatrimonial::Prepara(int codProd) {
  Ficha->LimpaSelecao();
  Ficha->btnEnviarSelec->setVisible(true);
  Ficha->popSelecVarias->setVisible(true);
  const bool comProduto = codProd > 0;
  Ficha->pesProduto->setText(comProduto ? QString::number(codProd) : QString());
  Ficha->pesProduto->setVisible(!comProduto);
  Ficha->labProduto->setVisible(!comProduto);
  Ficha->btnAplicarClick();
}

// Returns the result of exec. After Accepted the codes are in Selecao; after any other way out it
// is empty, since Prepara cleared it and only the send button fills it.
int TfrmFichaPatrimonial::Seleciona(int codProd) {
  Prepara(codProd);
  return exec();
}

void TfrmFichaPatrimonial::btnCancelaClick() {
  Selecao.clear();
  reject();
}

void RegistraTelasBens(TModeloMenu& modelo) {
  // The class name given here must match the one registered below, which ties the menu entry to
  // the function that creates the screen.
  modelo.RegistraTela(24, 24104, {QStringLiteral("Patrimônio"), QStringLiteral("Ficha Patrimonial...")},
                      QStringLiteral("TfrmFichaPatrimonial"));
  ui::RegistraClasse(QStringLiteral("TfrmFichaPatrimonial"), [](QWidget* p) -> QWidget* {
    auto* f = new TfrmFichaPatrimonial(p);
    // A screen opened from the menu does not pass through Seleciona, so it is prepared here, with
    // no product fixed.
    f->Prepara(0);
    return f;
  });
  RegistraJanelasBensDaNota();
}
