/*
 * Shows the raw materials of a production in a grid, lets the quantity spent be corrected, and
 * prints the summary or opens its layout in a designer. MostraResumo is the centre: it reads the
 * rows into linhas_, orders them, drops the pending corrections and fills the grid. AlteraQtdGasta
 * changes a row in memory and queues the correction in pendentes_; confirming writes the queue and
 * rejecting discards it, and both end in MostraResumo again. Grid layout, ordering, report choice
 * and template path are loaded in the constructor and saved in the destructor. TfrmMPPorProducao
 * is the same window, waiting for a production number to be applied.
 */
#include "assets/production/forms/frmResumoMatPrima.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolBar>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "assets/production/relResumoMP.h"
#include "base/DmTSI.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/hierarquia.h"
#include "pricing/paramComerciais.h"
#include "base/frmFiltros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "base/report/arquivoLayout.h"
#include "base/report/designer.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmResMatPrima.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace frmResumoMatPrima {

// The order here is the logical column number of the grid. kCampos, the header labels and the list
// built by Textos must follow it, and QtdGasta to Comprar must stay adjacent because Preenche
// right-aligns them as a range.
enum Coluna {
  Produto, Referencia, Descricao, Local, Controle, QtdGasta, Estoque, Saldo, Comprar,
  Grupo, DescrGrupo, Complemento, Marca, Localizacao, ParcForn, NomeParcForn, NColunas
};
// The field of each column, as the user's settings name it.
const char* const kCampos[NColunas] = {"Produto",     "REFERENCIA",     "DESCRPROD", "Local", "Controle",    "QtdGasta",
                                       "Estoque",     "Saldo",          "NCompra",   "CODGRUPOPROD", "DESCRGRUPOPROD",
                                       "COMPLDESC",   "MARCA",          "LOCALIZACAO", "CODPARCFORN", "NOMEPARC"};
// The calculated columns cannot order the summary.
bool Calculada(int coluna) { return coluna == Estoque || coluna == Saldo || coluna == Comprar; }
// The texts of a row, column by column.
QStringList Textos(const resumoMP::LinhaResumo& l) {
  const auto& h = DmTSI().HierGrupoProd;
  // The list follows the order of Coluna, since Preenche uses the position as the column. A zero
  // quantity to buy and a zero supplier code are shown as blank cells.
  return {QString::number(l.codProd), l.referencia, l.descrProd,
          QStringLiteral("%1 %2").arg(l.codLocal).arg(l.local).trimmed(), l.controle.trimmed(),
          l.qtdGasta.TextoRegional(l.decQtd), l.estoque.TextoRegional(l.decQtd), l.saldo.TextoRegional(l.decQtd),
          l.comprar.Zero() ? QString() : l.comprar.TextoRegional(l.decQtd),
          FormataCodigoHierarquico(l.codGrupo, h.Largura, h.Mascara), l.descrGrupo, l.complDesc, l.marca, l.localizacao,
          l.codParcForn ? QString::number(l.codParcForn) : QString(), l.nomeParcForn};
}
// Gives the logical column of a saved field name, ignoring case, or -1 for an empty or unknown
// name. CarregaColunas relies on the -1 to pass over stale settings.
int ColunaDoCampo(const QString& campo) {
  for (int c = 0; c < NColunas; ++c)
    if (campo.compare(QLatin1String(kCampos[c]), Qt::CaseInsensitive) == 0) return c;
  return -1;
}

// The summary service used from outside this window: each call opens a new window of its own. The
// window has no parent, so WA_DeleteOnClose is what frees it.
class TResMatPrimaJanela : public TfrmResMatPrima {
 public:
  using TfrmResMatPrima::TfrmResMatPrima;
  void MostraResumo(qint64 nuNota, bool podeAlterar, bool somenteLeitura) override {
    auto* f = new TfrmResumoMatPrima();
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->MostraResumo(nuNota, podeAlterar, somenteLeitura);
  }
};

}  // namespace frmResumoMatPrima

// Builds the widgets, then restores the user's settings, and connects the cell edits last. The
// saved column order can only be applied once the grid has its columns.
TfrmResumoMatPrima::TfrmResumoMatPrima(QWidget* pai) : QWidget(pai) {
  setObjectName(QStringLiteral("frmResMatPrima"));
  setWindowTitle(QStringLiteral("Resumo da Matéria-Prima"));
  ediProducao = new QLineEdit(this);
  ediProducao->setObjectName(QStringLiteral("ediProducao"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setVisible(false);
  queGri = new QTableWidget(0, frmResumoMatPrima::NColunas, this);
  queGri->setObjectName(QStringLiteral("queGri"));
  // The product captions of the commercial settings.
  CarregarDescrCampos();
  const QString localiz = DmTSI().ParamTexto(QStringLiteral("DESCRLOCALIZ")).trimmed();
  queGri->setHorizontalHeaderLabels({QStringLiteral("Cód.Prod."), ParamComerciais.DescrRef, QStringLiteral("Descrição"),
                                     ParamComerciais.DescrLocal, QStringLiteral("Controle"), QStringLiteral("Qtde Gasta"),
                                     QStringLiteral("Estoque"), QStringLiteral("Saldo"), QStringLiteral("Comprar"),
                                     QStringLiteral("Cód.Grupo"), QStringLiteral("Grupo Produto"), ParamComerciais.DescrCompl,
                                     ParamComerciais.DescrMarca, localiz.isEmpty() ? QStringLiteral("Localização") : localiz,
                                     QStringLiteral("Cód.Parc.Forn.Preferencial"), QStringLiteral("Fornecedor Preferencial")});
  queGri->resizeColumnsToContents();  // every title readable before there are rows
  btnConfirma = new QPushButton(QStringLiteral("C&onfirmar"), this);
  btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
  btnRejeita = new QPushButton(QStringLiteral("Reje&itar"), this);
  btnRejeita->setObjectName(QStringLiteral("btnRejeita"));
  btnVisualizar = new QPushButton(QStringLiteral("Visualizar..."), this);
  btnVisualizar->setObjectName(QStringLiteral("btnVisualizar"));
  btnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
  btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
  btnEditar = new QPushButton(QStringLiteral("Editar"), this);
  btnEditar->setObjectName(QStringLiteral("btnEditar"));
  popRelFormatado = new QAction(QStringLiteral("Relatório Formatado"), this);
  popRelFormatado->setObjectName(QStringLiteral("popRelFormatado"));
  popRelFormatado->setCheckable(true);
  popArquivoModelo = new QAction(QStringLiteral("Arquivo Modelo..."), this);
  popArquivoModelo->setObjectName(QStringLiteral("popArquivoModelo"));
  auto* sair = new QAction(QStringLiteral("Sai&r"), this);
  sair->setObjectName(QStringLiteral("popSair"));
  sair->setShortcut(QKeySequence(Qt::Key_Escape));
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // Added to the window itself, the actions form its context menu and the Escape shortcut works
  // without opening that menu.
  addActions({popRelFormatado, popArquivoModelo, sair});
  connect(popRelFormatado, &QAction::triggered, this, [this] { popRelFormatadoClick(); });
  connect(popArquivoModelo, &QAction::triggered, this, [this] { popArquivoModeloClick(); });
  connect(sair, &QAction::triggered, this, [this] {
    // Inside an MDI area the surrounding sub-window has to be closed; closing only this widget
    // would leave its frame behind.
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow")) sub->close();
    else close();
  });
  connect(btnEditar, &QPushButton::clicked, this, [this] { btnEditarClick(); });
  btnFiltro = new QPushButton(QStringLiteral("&Filtro"), this);
  btnFiltro->setObjectName(QStringLiteral("btnFiltro"));
  btnFiltro->setCheckable(true);
  connect(btnFiltro, &QPushButton::clicked, this, [this] { btnFiltroClick(); });
  // The filter editor over the fields of the materials.
  queFiltro = new db::Query(this, &DmTSI().dba);
  queFiltro->setObjectName(QStringLiteral("queFiltro"));
  queFiltro->SQL = QStringList{resumoMP::TResumoMateriaPrima::SQLFiltro()};
  queFiltro->AfterOpen = [](db::DataSet& d) {
    const QHash<QString, QString> rotulos = resumoMP::TResumoMateriaPrima::RotulosFiltro();
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).DisplayLabel = rotulos.value(d.Fields(i).FieldName().toUpper());
  };
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = queFiltro;
  Filtros->DefineColunas(resumoMP::TResumoMateriaPrima::ColunasFiltro());
  // The user code, padded to four digits, is part of the key, so each user has a separate filter:
  // user 7 gets PRDRMP0007.
  Filtros->Inicializa(QStringLiteral("PRDRMP%1").arg(DmTSI().CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Filtro Resumo MP"), btnFiltro);
  // The user's choice of report and template.
  QStringList conf;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("Prouremt"), conf);
  QHash<QString, QString> valores;
  // Each entry is split at the first equals sign only, so a template path that contains another
  // one is kept whole.
  for (const QString& l : conf) valores.insert(l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1));
  popRelFormatado->setChecked(valores.value(QStringLiteral("RelFormatado")) == QLatin1String("S"));
  Modelo = valores.value(QStringLiteral("TemplatePRT"));
  CarregaColunas(valores);
  connect(queGri->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int coluna) { Protegido([&] { queGriTitleClick(coluna); }); });
  // Tells the header how to mark a section: -1 when the ordering is not by that column, 0 for
  // descending, 1 for ascending.
  new TCorTituloOrdem(queGri->horizontalHeader(), [this](int secao) {
    if (Ordem.isEmpty() || secao < 0 || secao >= frmResumoMatPrima::NColunas ||
        Ordem.section(QLatin1Char(' '), 0, 0) != QLatin1String(frmResumoMatPrima::kCampos[secao]))
      return -1;
    return Ordem.endsWith(QLatin1String(" Desc")) ? 0 : 1;
  });
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("Produção:"), this));
  topo->addWidget(ediProducao);
  topo->addWidget(btnAplicar);
  topo->addWidget(btnFiltro);
  topo->addStretch(1);
  topo->addWidget(btnVisualizar);
  topo->addWidget(btnImprimir);
  topo->addWidget(btnEditar);
  topo->addWidget(btnConfirma);
  topo->addWidget(btnRejeita);
  auto* v = new QVBoxLayout(this);
  v->addLayout(topo);
  v->addWidget(queGri, 1);
  connect(queGri, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
    // Filling the grid raises itemChanged too, so preenchendo_ keeps those changes from being
    // taken as corrections by the user.
    if (preenchendo_ || i->column() != frmResumoMatPrima::QtdGasta) return;
    try {
      // Row and text are taken from the item before the call, because Preenche replaces every cell
      // and deletes the item. The item must not be used afterwards.
      AlteraQtdGasta(i->row(), i->text());
    } catch (const Exception&) {
      // The refused text is still in the cell; refilling from linhas_ puts back the last accepted
      // quantity before the error goes on.
      Preenche();
      throw;
    }
  });
  connect(btnConfirma, &QPushButton::clicked, this, [this] { btnConfirmaClick(); });
  connect(btnRejeita, &QPushButton::clicked, this, [this] { btnRejeitaClick(); });
  connect(btnVisualizar, &QPushButton::clicked, this, [this] { btnVisualizarClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirClick(); });
  resize(900, 480);
  // Nothing to confirm or reject until a quantity is corrected.
  btnConfirma->setEnabled(false);
  btnRejeita->setEnabled(false);
  // aplicada_ starts as true, so the buttons are enabled here; TfrmMPPorProducao turns them off
  // again in its own constructor.
  HabilitaImpressao();
}

// Saves the settings under the same name the constructor reads. The action and the header can
// still be asked here, because QWidget deletes its children only after this body has run.
TfrmResumoMatPrima::~TfrmResumoMatPrima() {
  QStringList conf{QStringLiteral("RelFormatado=") + (popRelFormatado->isChecked() ? QStringLiteral("S") : QStringLiteral("N")),
                   QStringLiteral("TemplatePRT=") + Modelo};
  conf << ConfiguracaoColunas();
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("Prouremt"), conf);
}

QStringList TfrmResumoMatPrima::ConfiguracaoColunas() const {
  // The field at each position with its width, and the ordering.
  QStringList r;
  const QHeaderView* h = queGri->horizontalHeader();
  // Written by visual position, not by logical column, so that columns dragged by the user come
  // back in place. With the product first and 80 pixels wide, the entries are campo0=Produto and
  // Wcampo0=80.
  for (int pos = 0; pos < frmResumoMatPrima::NColunas; ++pos) {
    const int c = h->logicalIndex(pos);
    r << QStringLiteral("campo%1=%2").arg(pos).arg(QLatin1String(frmResumoMatPrima::kCampos[c]))
      << QStringLiteral("Wcampo%1=%2").arg(pos).arg(h->sectionSize(c));
  }
  r << QStringLiteral("ORDEM=") + Ordem;
  return r;
}

// Restores what ConfiguracaoColunas wrote: positions, widths and ordering. An absent or unusable
// width leaves the column as it is.
void TfrmResumoMatPrima::CarregaColunas(const QHash<QString, QString>& conf) {
  QHeaderView* h = queGri->horizontalHeader();
  h->setSectionsMovable(true);
  // Entries naming fields that no longer exist are skipped.
  for (int pos = 0; pos < frmResumoMatPrima::NColunas; ++pos) {
    const int c = frmResumoMatPrima::ColunaDoCampo(conf.value(QStringLiteral("campo%1").arg(pos)));
    if (c < 0) continue;
    // Going from left to right keeps the positions already placed: with distinct field names, the
    // section to move lies at or after pos. If campo0 is DESCRPROD, it moves from 2 to 0, and
    // Produto slides to 1.
    h->moveSection(h->visualIndex(c), pos);
    bool ok = false;
    const int largura = conf.value(QStringLiteral("Wcampo%1").arg(pos)).toInt(&ok);
    if (ok && largura > 0) queGri->setColumnWidth(c, largura);
  }
  QString ordem = conf.value(QStringLiteral("ORDEM")).trimmed();
  const QString campo = ordem.section(QLatin1Char(' '), 0, 0);
  const int c = frmResumoMatPrima::ColunaDoCampo(campo);
  // A saved ordering is kept only if its field still exists and is not calculated; otherwise the
  // rows stay as they were read.
  Ordem = c >= 0 && !frmResumoMatPrima::Calculada(c) ? ordem : QString();
  // Wcampo0 is written at every save, so its presence means the user has widths of their own.
  // Preenche then stops fitting the columns to their contents.
  larguraFixa_ = conf.contains(QStringLiteral("Wcampo0"));
}

void TfrmResumoMatPrima::queGriTitleClick(int coluna) {
  if (coluna < 0 || coluna >= frmResumoMatPrima::NColunas || frmResumoMatPrima::Calculada(coluna))
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  // A cell editor open in the grid: a quantity being typed.
  const QWidget* foco = QApplication::focusWidget();
  // Reordering refills the grid, which would delete the cell being edited and move its row from
  // under the typed text.
  if (foco && queGri->viewport()->isAncestorOf(foco))
    throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  const QString campo = QLatin1String(frmResumoMatPrima::kCampos[coluna]);
  // The direction alternates on the same column: MARCA, then MARCA Desc, then MARCA again. Another
  // column starts ascending.
  Ordem = Ordem == campo ? campo + QStringLiteral(" Desc") : campo;
  Ordena();
  Preenche();
}

// Sorts linhas_ only; the caller must run Preenche afterwards for the grid to follow. Pending
// corrections are not affected, since they name product, location and control rather than a row
// number.
void TfrmResumoMatPrima::Ordena() {
  if (Ordem.isEmpty()) return;  // as read: by reference
  const int c = frmResumoMatPrima::ColunaDoCampo(Ordem.section(QLatin1Char(' '), 0, 0));
  const bool desc = Ordem.endsWith(QLatin1String(" Desc"));
  using L = resumoMP::LinhaResumo;
  const auto menor = [c](const L& a, const L& b) {
    switch (c) {
      case frmResumoMatPrima::Produto: return a.codProd < b.codProd;
      case frmResumoMatPrima::Referencia: return a.referencia < b.referencia;
      case frmResumoMatPrima::Descricao: return a.descrProd < b.descrProd;
      // Ordered by the location's code, although the cell shows code and name together: 9 comes
      // before 10, which comparing texts would reverse.
      case frmResumoMatPrima::Local: return a.codLocal < b.codLocal;
      case frmResumoMatPrima::Controle: return a.controle < b.controle;
      case frmResumoMatPrima::Grupo: return a.codGrupo < b.codGrupo;
      case frmResumoMatPrima::DescrGrupo: return a.descrGrupo < b.descrGrupo;
      case frmResumoMatPrima::Complemento: return a.complDesc < b.complDesc;
      case frmResumoMatPrima::Marca: return a.marca < b.marca;
      case frmResumoMatPrima::Localizacao: return a.localizacao < b.localizacao;
      case frmResumoMatPrima::ParcForn: return a.codParcForn < b.codParcForn;
      case frmResumoMatPrima::NomeParcForn: return a.nomeParcForn < b.nomeParcForn;
      // QtdGasta ends up here. The calculated columns never do, because both the title click and
      // the loading of settings refuse them.
      default: return a.qtdGasta < b.qtdGasta;
    }
  };
  // Descending swaps the arguments instead of negating the result, since a negated comparison
  // would call equal rows smaller than each other and break the sort. Rows with equal keys keep
  // their former order in both directions.
  std::stable_sort(linhas_.begin(), linhas_.end(), [&](const L& a, const L& b) { return desc ? menor(b, a) : menor(a, b); });
}

// Must be called whenever aplicada_ or the formatted option changes. Printing needs a production
// on show, choosing a template needs the formatted option, and editing needs both.
void TfrmResumoMatPrima::HabilitaImpressao() {
  btnVisualizar->setEnabled(aplicada_);
  btnImprimir->setEnabled(aplicada_);
  btnEditar->setEnabled(aplicada_ && popRelFormatado->isChecked());
  popArquivoModelo->setEnabled(popRelFormatado->isChecked());
}

void TfrmResumoMatPrima::popRelFormatadoClick() { HabilitaImpressao(); }

void TfrmResumoMatPrima::btnFiltroClick() {
  // MostraResumo clears the pending corrections, so a new filter would silently throw them away.
  if (!pendentes_.isEmpty()) throw Exception(QStringLiteral("Confirme ou Rejeite as alterações primeiro."));
  // In the stand-alone window with no production applied yet, the filter only takes effect at the
  // first btnAplicar.
  if (Filtros->exec() == QDialog::Accepted && aplicada_) MostraResumo(nuNota_, podeAlterar_, somenteLeitura_);
}

void TfrmResumoMatPrima::popArquivoModeloClick() {
  QString arquivo = Modelo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Impressão de Matérias-Primas"), QStringLiteral("Arquivos PRT (*.prt)|*.PRT"),
                             QString(), arquivo))
    return;
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".PRT");
  // Only a different path discards the cached text; choosing the same file again does not read it
  // anew.
  if (arquivo != Modelo) modeloCarregado_ = false;
  Modelo = arquivo;
}

// Reads the file at first need and keeps its text until modeloCarregado_ is cleared, so whoever
// changes Modelo or rewrites the file must clear that flag. An empty path or a missing file gives
// false, while a file that exists but cannot be opened throws.
bool TfrmResumoMatPrima::CarregaModelo() {
  if (!modeloCarregado_ && !Modelo.isEmpty() && QFile::exists(Modelo)) {
    QFile f(Modelo);
    if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível abrir o modelo ") + Modelo);
    textoModelo_ = TextoDeBytesLayout(f.readAll());
    modeloCarregado_ = true;
  }
  return modeloCarregado_;
}

// Serves both buttons: imprime is false from Visualizar and true from Imprimir.
void TfrmResumoMatPrima::Imprime(bool imprime) {
  // The previous report goes with its datasets.
  relatorio_ = std::make_unique<TrelResumoMP>(DmTSI());
  if (!popRelFormatado->isChecked()) {
    relatorio_->ImprimeResumo(linhas_, imprime, nuNota_);
    return;
  }
  // Without a template there is nothing to print, so the designer opens and this request ends; the
  // user prints again after saving one.
  if (!CarregaModelo()) {
    btnEditarClick();
    return;
  }
  relatorio_->ImprimeModelo(textoModelo_, linhas_, imprime, nuNota_);
}

void TfrmResumoMatPrima::btnEditarClick() {
  auto* editor = new TQRTovrelaEditor(nullptr);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowTitle(QStringLiteral("Impressão de Matérias-Primas"));
  auto r = std::make_unique<rel::Relatorio>();
  if (CarregaModelo()) rel::CarregaLayout(*r, textoModelo_);
  else r = TrelResumoMP(DmTSI()).MontaRelatorio(linhas_, nuNota_);
  // The editor gets the layout with the name of its dataset but no dataset. The temporary
  // TrelResumoMP that may have built the layout is already destroyed at this point.
  r->dados = nullptr;
  r->nomeDados = QStringLiteral("MPs");
  editor->DefineRelatorio(std::move(r));
  QAction* salvar = editor->barra->addAction(QStringLiteral("Salvar"));
  salvar->setObjectName(QStringLiteral("btnSalvar"));
  connect(salvar, &QAction::triggered, editor, [this, editor] {
    QString arquivo = Modelo;
    // The file is asked for only while there is no template path; after that, saving overwrites
    // the same file. Cancelling the dialog writes nothing.
    if (arquivo.isEmpty() && !ui::Ui().SaveFileName(QStringLiteral("Impressão de Matérias-Primas"),
                                                    QStringLiteral("Arquivos PRT (*.prt)|*.PRT"), QString(), arquivo))
      return;
    if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".PRT");
    GravaTextoArquivoLayout(arquivo, rel::EscreveLayout(editor->Relatorio()));
    Modelo = arquivo;
    // The cached text is now older than the file, so the next print has to read it again.
    modeloCarregado_ = false;
  });
  // A QPointer, which turns null by itself when the editor is closed and deleted.
  Designer = editor;
  editor->resize(900, 600);
  editor->show();
}

// Opens the summary and also serves as its refresh after a filter, a confirmation or a rejection.
// Rows are read anew and unconfirmed corrections are lost, so callers that must keep them have to
// check pendentes_ first.
void TfrmResumoMatPrima::MostraResumo(qint64 nuNota, bool podeAlterar, bool somenteLeitura) {
  nuNota_ = nuNota;
  podeAlterar_ = podeAlterar;
  somenteLeitura_ = somenteLeitura;
  if (nuNota != 0) ediProducao->setText(QString::number(nuNota));
  // The user's saved filter narrows the materials.
  QStringList condicoes;
  conv::Binds binds;
  if (Filtros->TemFiltro()) {
    if (!Filtros->MontaCondicoes()) return;
    condicoes = Filtros->Condicoes();
    binds = Filtros->ParametrosCondicoes();
  }
  linhas_ = resumoMP::TResumoMateriaPrima(DmTSI()).Linhas(nuNota, condicoes, binds);
  // Sorted before Preenche, because grid row i must be linhas_[i]: AlteraQtdGasta uses the row
  // number as an index.
  Ordena();
  pendentes_.clear();
  Preenche();
  show();
}

void TfrmResumoMatPrima::Preenche() {
  // Rebuilds every cell from linhas_ and sets the two decision buttons by whether corrections are
  // pending. The flag must be up before the first setItem, which raises itemChanged.
  preenchendo_ = true;
  queGri->setRowCount(static_cast<int>(linhas_.size()));
  for (int i = 0; i < linhas_.size(); ++i) {
    const QStringList t = frmResumoMatPrima::Textos(linhas_[i]);
    for (int c = 0; c < t.size(); ++c) {
      auto* item = new QTableWidgetItem(t[c]);
      // Leaves the quantity spent as the one column the user can type in.
      if (c != frmResumoMatPrima::QtdGasta) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      if (c >= frmResumoMatPrima::QtdGasta && c <= frmResumoMatPrima::Comprar)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      queGri->setItem(i, c, item);
    }
  }
  if (!larguraFixa_) queGri->resizeColumnsToContents();
  btnConfirma->setEnabled(!pendentes_.isEmpty());
  btnRejeita->setEnabled(!pendentes_.isEmpty());
  preenchendo_ = false;
}

// Takes one typed quantity. It throws when changes are barred or the text is no number, and the
// grid's handler then restores the cell.
void TfrmResumoMatPrima::AlteraQtdGasta(int linha, const QString& texto) {
  if (!podeAlterar_) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  if (somenteLeitura_) throw Exception(QStringLiteral("Alteração proibida pelo Tipo de Operação."));
  const std::optional<Decimal> v = Decimal::DeTextoRegional(texto);
  if (!v) throw Exception(QStringLiteral("'%1' não é um valor válido.").arg(texto));
  resumoMP::LinhaResumo& l = linhas_[linha];
  if (l.desvioPadrao > Decimal()) {
    // The deviation is a percentage of the expected quantity. With 200 expected and a deviation of
    // 5, the margin is 10: 190 and 210 pass without a question, 211 asks for confirmation. A
    // deviation of zero skips the check.
    const Decimal margem = l.qtdPrevista * l.desvioPadrao / Decimal::Inteiro(100);
    if ((*v > l.qtdPrevista + margem || *v < l.qtdPrevista - margem) &&
        ui::MessageDlg(QStringLiteral("Valor fora do Desvio Padrão cadastrado!\r\nConfirma a gravação?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes) {
      // The user declined: nothing is queued, and the refill shows the previous quantity again.
      Preenche();
      return;
    }
  }
  // Corrections stay in the order typed, and a row corrected twice has two entries. Only the
  // quantity spent changes in memory; the stock columns keep the values read until the summary is
  // loaded again.
  pendentes_ << resumoMP::Correcao{l.codProd, l.codLocal, l.controle, *v};
  l.qtdGasta = *v;
  Preenche();
}

void TfrmResumoMatPrima::btnConfirmaClick() {
  resumoMP::TResumoMateriaPrima(DmTSI()).Confirma(nuNota_, pendentes_);
  // Reloading shows the figures as stored and empties the queue. If Confirma throws, this line is
  // not reached and the grid stays as it was.
  MostraResumo(nuNota_, podeAlterar_, somenteLeitura_);
}

void TfrmResumoMatPrima::btnVisualizarClick() { Imprime(false); }

void TfrmResumoMatPrima::btnImprimirClick() { Imprime(true); }

// Rejecting needs no undo: reading the rows again replaces the changed quantities and clears the
// queue.
void TfrmResumoMatPrima::btnRejeitaClick() { MostraResumo(nuNota_, podeAlterar_, somenteLeitura_); }

TfrmMPPorProducao::TfrmMPPorProducao(QWidget* pai) : TfrmResumoMatPrima(pai) {
  setObjectName(QStringLiteral("frmMPPorProducao"));
  setWindowTitle(QStringLiteral("Matéria Prima por produção"));
  btnAplicar->setVisible(true);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarClick(); });
  // The base constructor has already enabled printing with aplicada_ true, so both the flag and
  // the buttons must be set again here.
  aplicada_ = false;
  HabilitaImpressao();
}

void TfrmMPPorProducao::btnAplicarClick() {
  const QString texto = ediProducao->text().trimmed();
  if (texto.isEmpty()) throw Exception(QStringLiteral("Informe uma produção."));
  bool ok = false;
  const qint64 nuNota = texto.toLongLong(&ok);
  TDmTSI& dm = DmTSI();
  // Gives an empty map both for text that is not a number and for a number without a production,
  // so the two cases share one message. Only notes with TIPMOV F count as productions.
  const QVariantMap nota = [&] {
    QVariantMap m;
    if (!ok) return m;
    const QVariant st = dm.dba.SelectValue(
        QStringLiteral("SELECT CAB.STATUSNOTA || COALESCE(TPO.ALTNFCONF, 'S') FROM TGFCAB CAB LEFT JOIN TGFTOP TPO"
                       " ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                       " WHERE CAB.NUNOTA = :NUNOTA AND CAB.TIPMOV = 'F'"),
        {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
    if (st.isValid() && !st.isNull()) m.insert(QStringLiteral("ST"), st.toString());
    return m;
  }();
  if (nota.isEmpty()) throw Exception(QStringLiteral("Produção não encontrada: ") + texto);
  const QString st = nota.value(QStringLiteral("ST")).toString();
  // Both marks are needed to bar changes: LN is read-only, while LS can still be corrected.
  const bool naoAltera = st.startsWith(QLatin1Char('L')) && st.endsWith(QLatin1Char('N'));
  MostraResumo(nuNota, true, naoAltera);
  aplicada_ = true;
  // MostraResumo does not touch the print buttons, so they are enabled here once a production is
  // on show.
  HabilitaImpressao();
}

// Registers the menu entry, the window class and the summary service. The class name given to the
// menu must be the same text as the one in RegistraClasse, as the two are linked only by that
// name.
void RegistraTelasProducao(TModeloMenu& modelo) {
  modelo.RegistraTela(24, 24141, {QStringLiteral("Produção"), QStringLiteral("Matéria Prima por produção...")},
                      QStringLiteral("TfrmMPPorProducao"));
  ui::RegistraClasse(QStringLiteral("TfrmMPPorProducao"), [](QWidget* p) -> QWidget* { return new TfrmMPPorProducao(p); });
  RegistroFrmResMatPrima::Registra([] { return new frmResumoMatPrima::TResMatPrimaJanela(); });
}
