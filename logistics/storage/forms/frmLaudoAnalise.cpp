/*
 * Shows the products of one note, the analysis reports of the current product and the results of
 * the current report in three linked grids. CarregaNota opens the products; a move there runs
 * AbreLaudos, and a move among the reports runs AbreResultados, which copies the rows into the
 * in-memory table queTGACLR. The grids do not write to the database themselves: results and new,
 * confirmed, approved or deleted reports go through Laudo, and the rows are then read again. The
 * form works as a window with its own note field or, embedded in a dialog, for a note given by the
 * caller.
 */
#include "logistics/storage/forms/frmLaudoAnalise.h"

#include <QAction>
#include <QCoreApplication>
#include <QAbstractItemDelegate>
#include <QDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/frmFiltros.h"
#include "base/hierarquia.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmLaudo.h"
#include "base/servicos/IFrmPesq.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/storage/forms/impressaoLaudo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmLaudoAnalise {

// Throws instead of returning null, because the form binds its dm_ reference to this result before
// its constructor body starts.
TDmTSI& Dm() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) throw Exception(QStringLiteral("Módulo central não foi criado."));
  return *dm;
}

// A column that the dataset lacks is skipped, so a list may name more fields than the query
// returns.
void Rotulos(db::DataSet& ds, const QList<QPair<const char*, const char*>>& r) {
  for (const auto& p : r)
    if (db::Field* f = ds.FindField(QLatin1String(p.first))) f->DisplayLabel = QString::fromUtf8(p.second);
}

QPushButton* Botao(QWidget* pai, const char* nome, const char* texto) {
  auto* b = new QPushButton(QString::fromUtf8(texto), pai);
  b->setObjectName(QLatin1String(nome));
  return b;
}

// The window of the header's entry, shown modally around the embedded form.
class TServicoLaudo : public TfrmLaudo {
 public:
  using TfrmLaudo::TfrmLaudo;
  // Deletes the form only while it has no parent. Once Exibe has put it in the dialog's layout the
  // dialog owns it and destroys it, and the QPointer then reads null.
  ~TServicoLaudo() override {
    if (janela_ && !janela_->parent()) delete janela_.data();
  }
  // Has to be called before Exibe, which uses the form created here. False means that the note has
  // no item with a standard.
  bool CarregaNota(qint64 nuNota) override {
    janela_ = new TfrmLaudoAnalise(nullptr, true);
    return janela_->CarregaNota(nuNota);
  }
  // The dialog lives for this call and takes the embedded form with it when it ends, so another
  // showing needs another CarregaNota.
  int Exibe(QWidget* dono) override {
    QDialog d(dono);
    d.setWindowTitle(janela_->windowTitle());
    auto* l = new QVBoxLayout(&d);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(janela_);
    QObject::connect(janela_->btnOK, &QPushButton::clicked, &d, &QDialog::accept);
    d.resize(1000, 640);
    return d.exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel;
  }

 private:
  QPointer<TfrmLaudoAnalise> janela_;
};

}  // namespace frmLaudoAnalise

using namespace frmLaudoAnalise;

// Builds the grids and their handlers, then runs FormCreate, applies the rights and creates the
// filter window. Filtros therefore arrives late, and AbreLaudos tests it for null.
TfrmLaudoAnalise::TfrmLaudoAnalise(QWidget* parent, bool embutido)
    : TfTovrSubForm(parent), Embutido(embutido), dm_(Dm()) {
  setObjectName(QStringLiteral("frmLaudo"));
  setWindowTitle(QString::fromUtf8("Laudo de Análise"));
  Tabela = QStringLiteral("TGACLL");
  OrdemAtual = QStringLiteral("DHANALISE");
  Laudo = std::make_unique<TdmLaudoArmazem>(dm_);
  // Both parameters are read once, when the window is built, so a change to them shows in the next
  // window opened.
  ExibeDetalhe = dm_.ParamLogico(QStringLiteral("EXIBEDETNOTLAUD")) == QLatin1String("S");
  PodeAlterarConfirmado = dm_.ParamLogicoUsuario(QStringLiteral("PODEALTLAUDO")) == QLatin1String("S");

  // Note, commands and the note's details.
  auto* topo = new QWidget(this);
  auto* lt = new QHBoxLayout(topo);
  lt->setContentsMargins(4, 4, 4, 4);
  lt->addWidget(new QLabel(QStringLiteral("Nota:"), topo));
  edtNota = new QLineEdit(topo);
  edtNota->setObjectName(QStringLiteral("edtNota"));
  edtNota->setMaximumWidth(120);
  lt->addWidget(edtNota);
  btnPesNota = Botao(topo, "btnPesNota", "...");
  lt->addWidget(btnPesNota);
  btnAplicar = Botao(topo, "btnAplicar", "A&plicar");
  btnConfirmar = Botao(topo, "btnConfirmar", "C&onfirmar");
  btnFiltrar = Botao(topo, "btnFiltrar", "&Filtros");
  lt->addWidget(btnAplicar);
  lt->addWidget(btnConfirmar);
  lt->addWidget(btnFiltrar);
  lt->addStretch();
  pnlDetNota = new QWidget(this);
  pnlDetNota->setObjectName(QStringLiteral("pnlDetNota"));
  auto* ld = new QHBoxLayout(pnlDetNota);
  ld->setContentsMargins(4, 0, 4, 0);
  lblDetNota = new QLabel(pnlDetNota);
  lblDetNota->setObjectName(QStringLiteral("lblDetNota"));
  ld->addWidget(lblDetNota);
  pnlDetNota->setVisible(ExibeDetalhe);

  // Products, their reports, the report's results.
  queProdutos = new TTovQuery(this, &dm_.dba);
  queProdutos->setObjectName(QStringLiteral("queProdutos"));
  queProdutos->OnFieldsDefined = [this](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    // The group shown through its mask.
    if (db::Field* g = ds.FindField(QStringLiteral("CODGRUPOPROD")))
      g->OnGetText = [this](const db::Field& c, QString& t, bool) {
        // Changes the text shown and not the value: the field still holds the integer code, and a
        // null group shows as empty text.
        t = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), dm_.HierGrupoProd.Largura, dm_.HierGrupoProd.Mascara);
      };
    Rotulos(ds, {{"SEQUENCIA", "Seq."}, {"CODPROD", "Cód. Produto"}, {"DESCRPROD", "Produto"},
                 {"CODGRUPOPROD", "Grupo"}, {"CONTROLE", "Lote"}, {"QTDNEG", "Quantidade"}, {"CODVOL", "Unidade"},
                 {"COMPLDESC", "Complemento"}, {"PRAZOVAL", "Prazo Validade"}});
  };
  queProdutos->AfterScroll = [this](db::DataSet&) { AbreLaudos(); };
  // The products with the user-defined extra columns of TGFPRO; the last
  // line takes the note's items.
  queProdutos->SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, PRO.CODGRUPOPROD, ITE.CONTROLE, "
                                     "ITE.QTDNEG, ITE.CODVOL, PRO.COMPLDESC, PRO.PRAZOVAL"),
                      QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
                      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA")};
  // CarregaNota overwrites the last line of this SQL, so the WHERE line must still be the last one
  // after the extra columns have been added.
  if (DmCamposAdicionais().TemCamposAdicionais(QStringLiteral("TGFPRO")))
    DmCamposAdicionais().AdicionaCampos(QStringLiteral("TGFPRO"), QStringLiteral("PRO"), nullptr, *queProdutos);
  griProdutos = new TTovGrade(this);
  griProdutos->setObjectName(QStringLiteral("griProdutos"));
  griProdutos->SetDataSet(queProdutos);

  dsetSingle->RequestLive = false;  // reports are written by the report module
  // The LEFT JOIN keeps reports that have no standard, while the plain joins need the note and the
  // product to exist. The newest analysis comes first, and among equal times the higher NUCLL.
  dsetSingle->SQL = {
      QStringLiteral("SELECT CLL.NUCLL, CLL.NUNOTA, CLL.DHANALISE, CLL.CODPROD, CLL.SEQUENCIA, CLL.CODCLT, CLT.DESCRCLT,"),
      QStringLiteral("  CLL.PESOBRUTO, CLL.TARA, CLL.NOTAROMANEIO, CLL.STATUS, CLL.APROVADO, CLL.IDAMOSTRA,"),
      QStringLiteral("  CLL.DHRECAMOSTRA, CLL.DHCONCTESTE, CLL.DURACAOTESTE, CLL.CODUSU, CLL.DHALTER, CAB.NUMNOTA,"),
      QStringLiteral("  PRO.DESCRPROD AS DESCPRODUTO, CLT.DESCRCLT AS DESCCLT"),
      QStringLiteral("FROM TGACLL CLL JOIN TGFCAB CAB ON CAB.NUNOTA = CLL.NUNOTA"),
      QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = CLL.CODPROD"),
      QStringLiteral("LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLL.CODCLT"),
      QStringLiteral("WHERE CLL.NUNOTA = :NUNOTA AND CLL.SEQUENCIA = :SEQUENCIA"),
      QStringLiteral("ORDER BY CLL.DHANALISE DESC, CLL.NUNOTA, CLL.NUCLL DESC")};
  dsetSingle->OnFieldsDefined = [](db::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    Rotulos(ds, {{"NUCLL", "Nr. Laudo"}, {"DHANALISE", "Data Análise"}, {"CODCLT", "Cód. Padrão"},
                 {"DESCRCLT", "Padrão"}, {"PESOBRUTO", "Peso Bruto"}, {"TARA", "Tara"}, {"NOTAROMANEIO", "Romaneio"},
                 {"STATUS", "Situação"}, {"APROVADO", "Aprovado"}, {"IDAMOSTRA", "Amostra"},
                 {"DHRECAMOSTRA", "Receb. Amostra"}, {"DHCONCTESTE", "Conclusão Teste"},
                 {"DURACAOTESTE", "Duração Teste"}, {"CODUSU", "Usuário"}, {"DHALTER", "Alteração"},
                 {"NUMNOTA", "Nro. Nota"}});
    // Hidden from the grid but still present in the dataset, where code can read them.
    for (const char* n : {"NUNOTA", "CODPROD", "SEQUENCIA", "DESCPRODUTO", "DESCCLT"})
      if (db::Field* f = ds.FindField(QLatin1String(n))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("APROVADO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // Anything other than "S", null included, is shown as not approved.
        t = c.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QString::fromUtf8("Não");
      };
    if (db::Field* f = ds.FindField(QStringLiteral("STATUS")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        // "L" is the same value that AjustaEdicaoLaudo tests to lock the results of a confirmed
        // report.
        t = c.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Confirmado") : QStringLiteral("Aberto");
      };
  };
  dsetSingle->AfterScroll = [this](db::DataSet&) {
    AbreResultados();
    AjustaEdicaoLaudo();
  };
  gri1->show();

  queTGACLR = new db::MemoryTable(this);
  queTGACLR->setObjectName(QStringLiteral("queTGACLR"));
  using T = db::FieldType;
  queTGACLR->FieldDefs = {{QStringLiteral("CODCLC"), T::Integer},      {QStringLiteral("NOMECLC"), T::String, 50},
                          {QStringLiteral("RESULTADO"), T::Float},     {QStringLiteral("DESCONTAR"), T::Float},
                          {QStringLiteral("CODCLT"), T::Integer},      {QStringLiteral("DESCRCLT"), T::String, 40},
                          {QStringLiteral("OBSERVACAO"), T::String, 255}};
  queTGACLR->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODCLC", "Cód."}, {"NOMECLC", "Característica"}, {"RESULTADO", "Resultado"},
                 {"DESCONTAR", "% Desconto"}, {"CODCLT", "Cód. Padrão"}, {"DESCRCLT", "Padrão"},
                 {"OBSERVACAO", "Observação"}});
  };
  // The write to the database hangs on this event, since the table itself lives in memory.
  queTGACLR->BeforePost = [this](db::DataSet&) { queTGACLRBeforePost(); };
  // The rows mirror the report's stored results, so adding or removing one in the grid is refused.
  // AbreResultados takes this handler off while it fills the table.
  queTGACLR->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
  queTGACLR->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
  // The parents' sums, standards and discounts come back from the module.
  queTGACLR->AfterPost = [this](db::DataSet&) {
    // Queued because AbreResultados closes and refills this same table, which must not happen
    // while its Post is still running. With the window as context, the call is dropped if the
    // window goes first.
    QMetaObject::invokeMethod(this, [this] { Protegido([this] { AbreResultados(); }); }, Qt::QueuedConnection);
  };
  griResultados = new TTovGrade(this);
  griResultados->setObjectName(QStringLiteral("griResultados"));
  griResultados->SetDataSet(queTGACLR);
  // Read-only cells and a parent's result in the button face colour.
  griResultados->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) -> QVariant {
    // An empty QVariant leaves the cell with its normal look.
    if (papel != Qt::BackgroundRole) return {};
    if (f.ReadOnly || (f.FieldName().compare(QLatin1String("RESULTADO"), Qt::CaseInsensitive) == 0 && ResultadoDePai(linha)))
      return griResultados->palette().color(QPalette::Button);
    return {};
  };
  griResultados->installEventFilter(this);
  // Enter that ends the typing of a result goes on to the next one.
  connect(griResultados->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint dica) {
            // Qt's delegate reports Enter as SubmitModelCache, while Tab and Escape bring other
            // hints, so those two do not trigger the advance. The move is queued to let the editor
            // finish closing before the current cell changes.
            if (dica != QAbstractItemDelegate::SubmitModelCache || !NaColunaResultado()) return;
            QMetaObject::invokeMethod(this, [this] { Protegido([this] { ProximoResultado(); }); }, Qt::QueuedConnection);
          });

  auto* divisor = new QSplitter(Qt::Vertical, this);
  divisor->addWidget(griProdutos);
  divisor->addWidget(gri1);
  divisor->addWidget(griResultados);

  pnlBotoes = new QWidget(this);
  pnlBotoes->setObjectName(QStringLiteral("pnlBotoes"));
  auto* lb = new QHBoxLayout(pnlBotoes);
  lb->addStretch();
  btnOK = Botao(pnlBotoes, "btnOK", "&Sair");
  lb->addWidget(btnOK);

  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(topo);
  l->addWidget(pnlDetNota);
  l->addWidget(divisor, 1);
  l->addWidget(pnlBotoes);

  // The pop-up of the reports.
  popLaudo = new QMenu(this);
  popLaudo->setObjectName(QStringLiteral("popLaudo"));
  auto item = [this](const char* nome, const char* texto) {
    QAction* a = popLaudo->addAction(QString::fromUtf8(texto));
    a->setObjectName(QLatin1String(nome));
    return a;
  };
  mnuNovoLaudo = item("mnuNovoLaudo", "Novo Laudo");
  mnuAprovarLaudo = item("mnuAprovarLaudo", "Aprovar laudo fora do padrão");
  popLaudo->addSeparator();
  mnuModelo = item("mnuModelo", "Arquivo Modelo p/Impressão de Laudos...");
  mnuModificar = item("mnuModificar", "Modificar Modelo...");
  mnuVisualizar = item("mnuVisualizar", "Visualizar Relatório...");
  mnuImprimir = item("mnuImprimir", "Imprimir Laudo");
  Impressao = new TImpressaoLaudo(*this, dm_);
  connect(mnuModelo, &QAction::triggered, this, [this] { Protegido([this] { Impressao->mnuModeloClick(); }); });
  connect(mnuModificar, &QAction::triggered, this, [this] { Protegido([this] { Impressao->mnuModificarClick(); }); });
  connect(mnuVisualizar, &QAction::triggered, this, [this] { Protegido([this] { Impressao->mnuVisualizarClick(); }); });
  connect(mnuImprimir, &QAction::triggered, this, [this] { Protegido([this] { Impressao->mnuImprimirClick(); }); });
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gri1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popLaudo->popup(gri1->mapToGlobal(p)); });

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(btnPesNota, &QPushButton::clicked, this, [this] { Protegido([this] { pesNotaClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(mnuNovoLaudo, &QAction::triggered, this, [this] { Protegido([this] { NovoLaudo(); }); });
  connect(mnuAprovarLaudo, &QAction::triggered, this, [this] { Protegido([this] { mnuAprovarLaudoClick(); }); });

  // Runs before the SetPode calls below, so the rights taken from the report window are the last
  // ones set.
  FormCreate();
  // The rights are those of the report window, whatever the class's name.
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  dm_.PegaAcessoForm(QStringLiteral("TfrmLaudo"), inc, alt, exc, prop, esp);
  SetPodeIncluir(inc);
  SetPodeAlterar(alt);
  SetPodeExcluir(exc);
  SetPodeEspeciais(esp);
  // User 0 may approve without holding the special right.
  mnuAprovarLaudo->setEnabled(dm_.CodUsuLogado == 0 || esp);
  mnuNovoLaudo->setEnabled(inc);

  Filtros = new TforFiltros(this);
  Filtros->Query1 = dsetSingle;
  // The filter key carries the user code padded to four digits: user 7 gets "LAUDO0007", while
  // 12345 keeps all its digits as "LAUDO12345". Each user thus has a separate key.
  Filtros->InicializaLimpar(QStringLiteral("LAUDO") + QStringLiteral("%1").arg(dm_.CodUsuLogado, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Filtro para Laudo"), true, btnFiltrar);

  // When embedded, the caller sets the note: the note controls are locked or hidden, and the bar
  // with btnOK appears.
  pnlBotoes->setVisible(Embutido);
  if (Embutido) {
    edtNota->setEnabled(false);
    btnPesNota->setEnabled(false);
    btnAplicar->hide();
  }
  // Stays off until AjustaEdicaoLaudo finds a report that is not yet confirmed.
  btnConfirmar->setEnabled(false);
}

TfrmLaudoAnalise::~TfrmLaudoAnalise() {
  // The template choice is kept however the window goes.
  Ignora("TfrmLaudoAnalise::~TfrmLaudoAnalise", "a window torn down keeps what it could save", [this] { FormDestroy(); });
}

// Loads the note's items that have a standard. With none it returns false, leaving all three
// datasets closed but NuNota and the note field already set to the new number.
bool TfrmLaudoAnalise::CarregaNota(qint64 nuNota) {
  NuNota = nuNota;
  edtNota->setText(QString::number(nuNota));
  // Closed from the innermost level outwards, so no grid keeps rows of the previous note while the
  // new one loads.
  queTGACLR->Close();
  dsetSingle->Close();
  queProdutos->Close();
  QStringList sequencias;
  for (const QVariantMap& i : Laudo->ItensComPadrao(nuNota)) sequencias << QString::number(conv::Inteiro(i, "SEQUENCIA"));
  if (sequencias.isEmpty()) return false;
  // This sorts text, so items 2 and 10 are listed as "10, 2". That does not matter inside IN, and
  // the ORDER BY returns them as 2 and 10.
  sequencias.sort();
  // Integers read from the note's own items.
  queProdutos->SQL.last() = QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA IN (%1) ORDER BY ITE.SEQUENCIA")
                                .arg(sequencias.join(QStringLiteral(", ")));
  queProdutos->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queProdutos->ParamByName(QStringLiteral("NUNOTA")).DataType = db::FieldType::Integer;
  // The reports are not opened here; that is left to this query's AfterScroll, which calls
  // AbreLaudos.
  queProdutos->Open();
  // The LEFT JOINs still bring the note number when the partner or the company is missing.
  if (ExibeDetalhe) {
    const QVariantMap cab = conv::Linha(
        dm_.dba,
        QStringLiteral("SELECT CAB.NUMNOTA, PAR.NOMEPARC, PAR.IDENTINSCESTAD, EMP.RAZAOSOCIAL FROM TGFCAB CAB"
                       " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"
                       " WHERE CAB.NUNOTA = :NUNOTA"),
        conv::Nota(nuNota));
    // The four values go into a single arg call, which replaces all markers in one pass, so a "%3"
    // inside a partner's name is not taken for a marker.
    lblDetNota->setText(QStringLiteral("Nota: %1   Parceiro: %2   I.E.: %3   Empresa: %4")
                            .arg(conv::Texto(cab, "NUMNOTA"), conv::Texto(cab, "NOMEPARC"),
                                 conv::Texto(cab, "IDENTINSCESTAD"), conv::Texto(cab, "RAZAOSOCIAL")));
  }
  return true;
}

// Tells apart an empty field, text that is not a number such as "12a", an unknown note and a note
// without suitable items. The note is looked up separately because CarregaNota returns false for
// both of the last two.
void TfrmLaudoAnalise::btnAplicarClick() {
  const QString texto = edtNota->text().trimmed();
  if (texto.isEmpty()) throw Exception(QString::fromUtf8("Informe o número da nota corretamente."));
  bool ok = false;
  const qint64 nuNota = texto.toLongLong(&ok);
  if (!ok) throw Exception(QString::fromUtf8("Informe o número da nota."));
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toInt() == 0)
    throw Exception(QString::fromUtf8("Nota não encontrada."));
  if (!CarregaNota(nuNota)) throw Exception(QString::fromUtf8("Produto não encontrado na nota."));
}

// Returns 0 when there is no current product, a value that NovoLaudo takes as a reason to do
// nothing.
int TfrmLaudoAnalise::SequenciaAtual() const {
  return queProdutos->Active() && !queProdutos->IsEmpty() ? static_cast<int>(conv::Inteiro(*queProdutos, "SEQUENCIA")) : 0;
}

// Returns 0 when no report is current; the callers compare with 0 before acting on a report.
qint64 TfrmLaudoAnalise::NuCllAtual() const { return Vazio() ? 0 : conv::Inteiro(*dsetSingle, "NUCLL"); }

// Reads the current product's reports again and returns to the one that was current. After a
// change of product that report belongs to another item, so Locate does not find it.
void TfrmLaudoAnalise::AbreLaudos() {
  const qint64 atual = NuCllAtual();
  // If a filter is set and MontaFiltro returns false, the list stays as it was.
  if (Filtros && !Filtros->SemFiltro() && !Filtros->MontaFiltro()) return;
  dsetSingle->DisableControls();
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).DataType = db::FieldType::Integer;
  dsetSingle->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(SequenciaAtual());
  dsetSingle->ParamByName(QStringLiteral("SEQUENCIA")).DataType = db::FieldType::Integer;
  dsetSingle->Open();
  if (atual != 0) dsetSingle->Locate(QStringLiteral("NUCLL"), {atual});
  dsetSingle->EnableControls();
  AbreResultados();
  AjustaEdicaoLaudo();
}

// Rebuilds the results table from the database: it notes the current characteristic and column,
// sets the handlers aside, fills the rows, locks the columns that are not typed and then restores
// handlers and position.
void TfrmLaudoAnalise::AbreResultados() {
  const qint64 nuCll = NuCllAtual();
  // If the table is closed or empty, the characteristic of the last posted result, kept in
  // clcAtual_, takes the place of the current row.
  const int atual = queTGACLR->Active() && !queTGACLR->IsEmpty() ? static_cast<int>(conv::Inteiro(*queTGACLR, "CODCLC"))
                                                                  : clcAtual_;
  // The grid stays in the column it was in (the result typed row after row).
  const int coluna = griResultados ? griResultados->currentIndex().column() : -1;
  queTGACLR->DisableControls();
  queTGACLR->Close();
  queTGACLR->Open();
  const QList<QVariantMap> linhas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CLR.CODCLC, CLC.NOMECLC, CLR.RESULTADO, CLR.DESCONTAR, CLR.CODCLT, CLT.DESCRCLT,"
                     " CLC.OBSERVACAO FROM TGACLR CLR JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLR.CODCLT WHERE CLR.NUCLL = :NUCLL"
                     " ORDER BY CLC.ORDEM, CLR.CODCLC"),
      {{QStringLiteral("NUCLL"), conv::Int(nuCll)}});
  // The handlers come off while rows are loaded: BeforePost would write each loaded row back
  // through Laudo, AfterPost would queue another reload, and BeforeInsert would abort the first
  // Append.
  const auto preenche = queTGACLR->BeforePost;
  queTGACLR->BeforePost = nullptr;
  const auto depois = queTGACLR->AfterPost;
  queTGACLR->AfterPost = nullptr;
  const auto insere = queTGACLR->BeforeInsert;
  queTGACLR->BeforeInsert = nullptr;
  // The previous call left most columns read-only, and they have to take values again below.
  for (int i = 0; i < queTGACLR->FieldCount(); ++i) queTGACLR->Fields(i).ReadOnly = false;
  // Position in this list equals the row in the grid, because both are filled in the same loop.
  // ResultadoDePai depends on that match.
  clcDasLinhas_.clear();
  pais_.clear();
  // A characteristic is a parent when another one names it in CODVINC, and 0 means no link. If
  // code 5 has CODVINC 2, then 2 enters the set, whether or not code 5 is in this report.
  for (const QVariant& v : dm_.dba.SelectColumn(QStringLiteral("SELECT DISTINCT CODVINC FROM TGACLC WHERE CODVINC <> 0")))
    pais_.insert(v.toInt());
  for (const QVariantMap& l : linhas) {
    clcDasLinhas_ << static_cast<int>(conv::Inteiro(l, "CODCLC"));
    queTGACLR->Append();
    for (const char* c : {"CODCLC", "NOMECLC", "CODCLT", "DESCRCLT", "OBSERVACAO"})
      queTGACLR->FieldByName(QLatin1String(c)).SetValue(l.value(QLatin1String(c)));
    // A value that yields no number leaves the field null instead of 0, so a missing result stays
    // different from a measured zero.
    if (const std::optional<num::Decimal> r = NumeroResultado(l.value(QStringLiteral("RESULTADO"))))
      queTGACLR->FieldByName(QStringLiteral("RESULTADO")).SetAsFloat(r->Valor());
    if (const std::optional<num::Decimal> d = NumeroResultado(l.value(QStringLiteral("DESCONTAR"))))
      queTGACLR->FieldByName(QStringLiteral("DESCONTAR")).SetAsFloat(d->Valor());
    queTGACLR->Post();
  }
  // Only the result is typed.
  for (const char* n : {"CODCLC", "NOMECLC", "DESCONTAR", "CODCLT", "DESCRCLT", "OBSERVACAO"})
    queTGACLR->FieldByName(QLatin1String(n)).ReadOnly = true;
  queTGACLR->BeforePost = preenche;
  queTGACLR->AfterPost = depois;
  queTGACLR->BeforeInsert = insere;
  queTGACLR->First();
  if (atual != 0) queTGACLR->Locate(QStringLiteral("CODCLC"), {atual});
  queTGACLR->EnableControls();
  // Locate has already chosen the row, so the column is what gets put back. Columns 0 and -1, the
  // latter meaning no current cell, are skipped, and the row test covers an empty table.
  if (griResultados && coluna > 0) {
    const int linha = std::max(0, griResultados->currentIndex().row());
    if (linha < griResultados->model()->rowCount())
      griResultados->setCurrentIndex(griResultados->model()->index(linha, coluna));
  }
  // RESULTADO was made writable for the loading, so the lock of a confirmed report has to be
  // applied again.
  AjustaEdicaoLaudo();
}

// A row outside the list gives -1 instead of reading past its end.
bool TfrmLaudoAnalise::ResultadoDePai(int linha) const { return pais_.contains(clcDasLinhas_.value(linha, -1)); }

bool TfrmLaudoAnalise::NaColunaResultado() const {
  const db::Field* f = griResultados->CampoAtual();
  return f && f->FieldName().compare(QLatin1String("RESULTADO"), Qt::CaseInsensitive) == 0;
}

// Moves down one row in the same column. On the last row there is nowhere to go, so a pending edit
// is posted here.
void TfrmLaudoAnalise::ProximoResultado() {
  const QModelIndex i = griResultados->currentIndex();
  if (!i.isValid()) return;
  if (i.row() + 1 < griResultados->model()->rowCount()) {
    griResultados->setCurrentIndex(griResultados->model()->index(i.row() + 1, i.column()));
    return;
  }
  if (queTGACLR->State() == db::DataSetState::Edit) queTGACLR->Post();
}

// Handles keys pressed while the grid itself has the focus; when a cell editor is open, Enter
// arrives through closeEditor instead. Returning true keeps the key from the grid.
bool TfrmLaudoAnalise::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == griResultados && evento->type() == QEvent::KeyPress && NaColunaResultado()) {
    const auto* k = static_cast<QKeyEvent*>(evento);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Protegido([this] { ProximoResultado(); });
      return true;
    }
    // What is typed on a parent's result is ignored.
    const bool digitado = !k->text().isEmpty() && k->text().at(0).isPrint();
    if (ResultadoDePai(griResultados->currentIndex().row()) &&
        (digitado || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_F2))
      return true;
  }
  return QWidget::eventFilter(objeto, evento);
}

// Sets the confirm button and the lock on RESULTADO from the current report's status. With
// PodeAlterarConfirmado the lock is left out, and RESULTADO stays writable as AbreResultados made
// it.
void TfrmLaudoAnalise::AjustaEdicaoLaudo() {
  const bool confirmado = !Vazio() && conv::Texto(*dsetSingle, "STATUS") == QLatin1String("L");
  btnConfirmar->setEnabled(!Vazio() && !confirmado);
  if (PodeAlterarConfirmado) return;
  if (queTGACLR->Active()) queTGACLR->FieldByName(QStringLiteral("RESULTADO")).ReadOnly = confirmado;
}

// Sends the typed result to Laudo before the in-memory row is posted, and stops with EAbort when
// there is no report to receive it.
void TfrmLaudoAnalise::queTGACLRBeforePost() {
  const qint64 nuCll = NuCllAtual();
  if (nuCll == 0) throw EAbort();
  // A user without the right to alter may still fill in the report just created here. Only the
  // latest counts: after creating 51 and then 52, such a user can type in 52 but no longer in 51.
  if (!PodeAlterar() && nuCll != nuCllProprio_)
    throw Exception(QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  db::Field& r = queTGACLR->FieldByName(QStringLiteral("RESULTADO"));
  clcAtual_ = static_cast<int>(conv::Inteiro(*queTGACLR, "CODCLC"));
  // A cleared cell is passed as nullopt, which keeps it distinct from a typed 0.
  Laudo->GravaResultado(nuCll, clcAtual_,
                        r.IsNull() ? std::nullopt : std::optional<num::Decimal>(num::Decimal::De(r.AsFloat())));
}

void TfrmLaudoAnalise::NovoLaudo() {
  // Checked here as well as on the menu item, because an insert in the reports grid also arrives
  // here through dsetSingleBeforeInsert.
  if (!PodeIncluir()) throw Exception(QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  if (SequenciaAtual() == 0) return;
  const qint64 nuCll = Laudo->NovoLaudo(NuNota, SequenciaAtual());
  // Remembered so that queTGACLRBeforePost lets the user complete this report without the right to
  // alter.
  nuCllProprio_ = nuCll;
  AbreLaudos();
  // AbreLaudos goes back to the report that was current before, so the new one has to be located
  // afterwards.
  dsetSingle->Locate(QStringLiteral("NUCLL"), {nuCll});
  AbreResultados();
}

// Can run more than once, as the destructor calls it too. The flag is raised before saving, so a
// save that fails is not tried again.
void TfrmLaudoAnalise::FormDestroy() {
  if (Impressao && !configuracaoSalva_) {
    configuracaoSalva_ = true;
    Impressao->SalvaConfiguracao();
  }
  TfTovrSubForm::FormDestroy();
}

// Turns the grid's insert into a report created by Laudo. EAbort then stops the dataset's own
// insert, which would add an empty row to a query that is not written directly.
void TfrmLaudoAnalise::dsetSingleBeforeInsert() {
  NovoLaudo();
  throw EAbort();
}

void TfrmLaudoAnalise::dsetSingleBeforeEdit() { throw EAbort(); }

// Laudo deletes the report and the list is read again; EAbort then keeps the dataset from deleting
// whichever row has become current.
void TfrmLaudoAnalise::dsetSingleBeforeDelete() {
  if (!PodeExcluir()) throw Exception(QString::fromUtf8("Exclusão proibida pelo controle de acesso."));
  Laudo->ExcluiLaudo(NuCllAtual());
  AbreLaudos();
  throw EAbort();
}

void TfrmLaudoAnalise::btnConfirmarClick() {
  const qint64 nuCll = NuCllAtual();
  if (nuCll == 0) return;
  // The note may have been removed since it was loaded, so its existence is checked again before
  // confirming.
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(NuNota)).toInt() == 0)
    throw Exception(QString::fromUtf8("Nota não encontrada."));
  // The list is read again on failure too, so the grid shows the stored state, and the exception
  // then goes on to the caller.
  try {
    Laudo->ConfirmaLaudo(nuCll);
  } catch (...) {
    AbreLaudos();
    throw;
  }
  AbreLaudos();
}

void TfrmLaudoAnalise::mnuAprovarLaudoClick() {
  const qint64 nuCll = NuCllAtual();
  if (nuCll == 0) return;
  Laudo->AprovaLaudo(nuCll);
  AbreLaudos();
}

void TfrmLaudoAnalise::btnFiltrarClick() {
  // Applying a filter reloads the results table, which would discard a result still being typed.
  if (queTGACLR->Active() && conv::EmEdicao(*queTGACLR))
    throw Exception(QString::fromUtf8("Confirme ou cancele as informações primeiro."));
  Filtros->FormShow();
  // Without a loaded note there is nothing to read again; the accepted filter then applies when
  // one is loaded.
  if (Filtros->exec() == QDialog::Accepted && NuNota != 0) AbreLaudos();
}

void TfrmLaudoAnalise::pesNotaClick() {
  // The search query is built on the first click and reused; later clicks change its start date
  // and open it again.
  if (!quePesqCAB) {
    quePesqCAB = new TTovQuery(this, &dm_.dba);
    quePesqCAB->setObjectName(QStringLiteral("quePesqCAB"));
    // Matching DHALTER with the note's DHTIPOPER, besides the code, picks the operation type as it
    // stood for that note. Only types with EXIGELAUDO 'S' are offered.
    quePesqCAB->SQL = {
        QStringLiteral("SELECT CAB.NUMNOTA, CAB.DTNEG, CAB.CODEMP, CAB.NUNOTA, CAB.HRMOV,"),
        QStringLiteral("  CASE WHEN CAB.STATUSNOTA = 'L' THEN 'Sim' ELSE 'Não' END AS CONFIRMADA,"),
        QStringLiteral("  CAB.CODTIPOPER, TPO.DESCROPER, CAB.TIPMOV"),
        QStringLiteral("FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
        QStringLiteral("WHERE CAB.DTNEG >= :DTINI AND TPO.EXIGELAUDO = 'S'"),
        QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */"),
        QStringLiteral("/* FIM CERTIFICACAO */"),
        QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.NUNOTA DESC")};
    dm_.CertificaQuery(*quePesqCAB, dm_.CodUsuLogado);
    quePesqCAB->OnFieldsDefined = [](db::DataSet& ds) {
      Rotulos(ds, {{"NUMNOTA", "Nro. Nota"}, {"DTNEG", "Dt. Neg."}, {"CODEMP", "Empresa"}, {"NUNOTA", "Nro. Único"},
                   {"HRMOV", "Hora"}, {"CONFIRMADA", "Confirmada"}, {"CODTIPOPER", "TOP"},
                   {"DESCROPER", "Descrição"}, {"TIPMOV", "Tipo de Movimento"}});
      if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) {
          static const QHash<QString, QString> nomes{
              {QStringLiteral("F"), QString::fromUtf8("Produção")}, {QStringLiteral("T"), QString::fromUtf8("Transferência")},
              {QStringLiteral("8"), QStringLiteral("RD8")},          {QStringLiteral("N"), QStringLiteral("Entradas")},
              {QStringLiteral("1"), QString::fromUtf8("NF Depósito")},
              {QStringLiteral("2"), QString::fromUtf8("PD Devol. / Procuração / Warrant")},
              {QStringLiteral("3"), QString::fromUtf8("Saídas")}};
          // A movement type not in the table shows as empty text.
          t = nomes.value(c.AsString().trimmed());
        };
    };
  }
  quePesqCAB->Close();
  // TDateTime counts in days, so the parameter is subtracted directly: with 30 and a server date
  // of 31 March, the list starts on 1 March. The server's date is used, not the workstation's.
  const TDateTime inicio = dm_.DataServidor() - static_cast<double>(dm_.ParamInteiro(QStringLiteral("DIASNOTALAUDO")));
  quePesqCAB->ParamByName(QStringLiteral("DTINI")).SetValue(os::ToQDate(inicio));
  quePesqCAB->ParamByName(QStringLiteral("DTINI")).DataType = db::FieldType::Date;
  quePesqCAB->Open();
  // A cancelled search or an empty list leaves the loaded note untouched.
  if (Pesq().Pesquisa(this, *quePesqCAB, QStringLiteral("Notas"), MostraPesquisa) != ui::mrOk || quePesqCAB->IsEmpty())
    return;
  edtNota->setText(QString::number(conv::Inteiro(*quePesqCAB, "NUNOTA")));
  // Goes through the same checks as a number typed by hand.
  btnAplicarClick();
}

// Closes the window that hosts the form. When the form is itself the top-level window, nothing is
// closed.
void TfrmLaudoAnalise::btnOKClick() {
  if (QWidget* w = window(); w && w != this) w->close();
}

// The name "TfrmLaudo" links the menu entry, the class registry and the rights read in the
// constructor, although the class is TfrmLaudoAnalise. The registry creates the form with its own
// note field, while the service registered last creates the embedded one.
void RegistraTelasLaudo(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaLaudo, {QString::fromUtf8("Armazém"), QString::fromUtf8("Laudo de Análise...")},
                      QStringLiteral("TfrmLaudo"));
  ui::RegistraClasse(QStringLiteral("TfrmLaudo"), [](QWidget* p) -> QWidget* { return new TfrmLaudoAnalise(p, false); });
  RegistroFrmLaudo::Registra([] { return new frmLaudoAnalise::TServicoLaudo(nullptr); });
}
