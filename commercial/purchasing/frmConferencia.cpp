/*
 * Checks the products of one or several notes by reading bar codes. A reading, a tick or a typed
 * quantity goes to Conf, which holds the lines and the rules, and Atualiza then redraws the grid
 * and the totals from it. The notes must be prepared before the window is run; OK records the
 * check, and AposOk follows an accepted window. The service at the end runs this sequence for its
 * callers and can also record a note without the window.
 */
#include "commercial/purchasing/frmConferencia.h"

#include "commercial/purchasing/conferenciaBarras.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "commercial/purchasing/navegadorGrade.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmConferencia {

std::unique_ptr<TSomConferencia>& SomAtual() {
  static std::unique_ptr<TSomConferencia> som;
  return som;
}

// Grid columns.
enum Coluna { cCodBarra, cQtd, cQtdPedido, cQtdConf, cConferido, cDescr, cProduto, cColunas };

}  // namespace frmConferencia
}  // namespace

using namespace frmConferencia;

void TSomConferencia::Toca(const QString& arquivo) {
  // Only sound files are named here; the program signals with the
  // workstation's own bell at its own volume.
  const QString ext = QFileInfo(arquivo).suffix().toUpper();
  // The name's ending alone decides: "erro.wav" beeps whether or not the file exists, and an empty
  // setting has no suffix and stays silent.
  if (ext == QLatin1String("MP3") || ext == QLatin1String("WAV") || ext == QLatin1String("WMA")) QApplication::beep();
}

// Makes the default sound when none was put in place, so the reference is valid without any setup.
// It lasts until the next Define and should not be kept.
TSomConferencia& TSomConferencia::Atual() {
  if (!SomAtual()) SomAtual() = std::make_unique<TSomConferencia>();
  return *SomAtual();
}

// Takes ownership and destroys the sound held before; a null pointer makes the next Atual create
// the default one again.
void TSomConferencia::Define(std::unique_ptr<TSomConferencia> som) { SomAtual() = std::move(som); }

// Conf is built before the body runs because its Param decides the validator, the navigator's
// buttons, the picture and the cut controls below.
TfrmConferenciaJanela::TfrmConferenciaJanela(QWidget* parent) : TfTovOkCan(parent), Conf(DmTSI()) {
  setObjectName(QStringLiteral("frmConferencia"));
  setWindowTitle(QString::fromUtf8("Conferência"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  auto* rotulo = new QLabel(QString::fromUtf8("Código de &barra:"), pnlCentro);
  ediCodBarra = new QLineEdit(pnlCentro);
  ediCodBarra->setObjectName(QStringLiteral("ediCodBarra"));
  ediCodBarra->setMaxLength(30);
  rotulo->setBuddy(ediCodBarra);
  if (Conf.Param.CodBarNumerico)
    ediCodBarra->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ediCodBarra));
  btnIncluir = new QPushButton(QStringLiteral("Incluir"), pnlCentro);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  // Enter must read a code, not close the window. It may reach both the field's returnPressed and
  // this default button; LeCodigoBarra clears the field, so a second call finds it empty and
  // returns.
  btnIncluir->setDefault(true);
  btnOK->setDefault(false);
  topo->addWidget(rotulo);
  topo->addWidget(ediCodBarra, 1);
  topo->addWidget(btnIncluir);
  corpo->addLayout(topo);
  auto* meio = new QHBoxLayout;
  gri1 = new QTableWidget(0, cColunas, pnlCentro);
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->setHorizontalHeaderLabels({QString::fromUtf8("Código de Barras"), QStringLiteral("Quantidade"), QStringLiteral("Qtd Pedido"),
                                   QStringLiteral("Qtd Conferida"), QStringLiteral("Conferido"), QString::fromUtf8("Descrição"),
                                   QStringLiteral("Produto")});
  gri1->setSelectionBehavior(QAbstractItemView::SelectRows);
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* grade = new QVBoxLayout;
  navConf = new TNavegadorGrade(gri1, pnlCentro);
  // Post and cancel only where quantities are typed.
  if (Conf.Param.QtdMinConfBar > Decimal())
    navConf->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"), QStringLiteral("nbLast"),
                            QStringLiteral("nbDelete"), QStringLiteral("nbPost"), QStringLiteral("nbCancel")});
  else
    navConf->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"), QStringLiteral("nbLast"),
                            QStringLiteral("nbDelete")});
  // Grid row and index in Conf.Linhas are the same number, because Atualiza writes line r into row
  // r. The refresh after the removal keeps them in step.
  navConf->AoExcluir = [this](int linha) {
    Conf.ExcluiLinha(linha);
    Atualiza();
  };
  navConf->AposEdicao = [this] {
    ediCodBarra->setFocus();
    ediCodBarra->selectAll();
  };
  grade->addWidget(navConf);
  grade->addWidget(gri1, 1);
  meio->addLayout(grade, 3);
  pnlImagem = new QLabel(QString::fromUtf8(" Imagem Indisponível"), pnlCentro);
  pnlImagem->setObjectName(QStringLiteral("pnlImagem"));
  pnlImagem->setStyleSheet(QStringLiteral("color: red"));
  pnlImagem->setMinimumWidth(200);
  pnlImagem->setAlignment(Qt::AlignCenter);
  pnlImagem->setVisible(Conf.Param.ExibeFoto);
  meio->addWidget(pnlImagem, 1);
  corpo->addLayout(meio, 1);
  labTotal = new QLabel(QStringLiteral("Total:"), pnlCentro);
  labTotal->setObjectName(QStringLiteral("labTotal"));
  labRestante = new QLabel(pnlCentro);
  labRestante->setObjectName(QStringLiteral("labRestante"));
  auto* rodape = new QHBoxLayout;
  rodape->addWidget(labTotal);
  rodape->addWidget(labRestante);
  rodape->addStretch();
  corpo->addLayout(rodape);
  const bool corte = Conf.Param.ModoCorte();
  labTotal->setVisible(!corte);
  labRestante->setVisible(corte);

  popProdutos = new QMenu(this);
  popProdutos->setObjectName(QStringLiteral("popProdutos"));
  mnuZerarTodos = popProdutos->addAction(QStringLiteral("Zerar TODOS os Produtos"));
  mnuZerarProduto = popProdutos->addAction(QStringLiteral("Zerar este Produto"));
  popProdutos->addSeparator();
  mnuSubtrair = popProdutos->addAction(QStringLiteral("Subtrair"));
  mnuSubtrair->setCheckable(true);
  popProdutos->addSeparator();
  mnuCortar = popProdutos->addAction(QStringLiteral("Cortar Restante do Item Selecionado"));
  mnuCancelarCorte = popProdutos->addAction(QStringLiteral("Cancelar Corte do Item Selecionado"));
  mnuCortar->setVisible(corte);
  mnuCancelarCorte->setVisible(corte);
  connect(gri1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popProdutos->popup(gri1->viewport()->mapToGlobal(p)); });
  connect(mnuZerarTodos, &QAction::triggered, this, [this] { Protegido([this] { Conf.ZeraTodos(); Atualiza(); }); });
  connect(mnuZerarProduto, &QAction::triggered, this,
          [this] { Protegido([this] { Conf.ZeraLinha(gri1->currentRow()); Atualiza(); }); });
  connect(mnuSubtrair, &QAction::toggled, this, [this](bool s) {
    Conf.Subtrai = s;
    btnIncluir->setText(s ? QStringLiteral("Subtrair") : QStringLiteral("Incluir"));
  });
  connect(mnuCortar, &QAction::triggered, this, [this] {
    Protegido([this] {
      const QString m = Conf.CortaRestante(gri1->currentRow());
      if (!m.isEmpty()) ui::ShowMessage(m);
      Atualiza();
    });
  });
  connect(mnuCancelarCorte, &QAction::triggered, this,
          [this] { Protegido([this] { Conf.CancelaCorte(gri1->currentRow()); Atualiza(); }); });

  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { LeCodigoBarra(); }); });
  connect(ediCodBarra, &QLineEdit::returnPressed, this, [this] { Protegido([this] { LeCodigoBarra(); }); });
  connect(ediCodBarra, &QLineEdit::textEdited, this, [this](const QString& t) { Protegido([&] { ediCodBarraChange(t); }); });
  // Filling the grid raises this signal too. Without the preenchendo_ test the cells written by
  // Atualiza would come back as user edits, and those handlers call Atualiza again.
  connect(gri1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    if (preenchendo_ || !it) return;
    Protegido([&] {
      if (it->column() == cConferido) MarcaConferido(it->row(), it->checkState() == Qt::Checked);
      else if (it->column() == cQtd) DigitaQuantidade(it->row(), it->text());
    });
  });
  connect(gri1, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) {
    Conf.Atual = r;
    MostraImagem();
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Zero leaves the designed look. A size of 14 enlarges the grid, the field, the buttons and the
  // totals; a size of 20 changes the grid's font alone. Both maximise the window.
  if (Conf.Param.TamFonte > 0) {
    QFont f = gri1->font();
    f.setPointSize(Conf.Param.TamFonte);
    gri1->setFont(f);
    setWindowState(windowState() | Qt::WindowMaximized);
    if (Conf.Param.TamFonte <= 16) {
      // Enlarged mode: the field, its label, the buttons and the totals take
      // the grid's font size; the buttons and the field grow with it.
      for (QWidget* w : std::initializer_list<QWidget*>{rotulo, ediCodBarra, btnIncluir, btnOK, btnCancela, btnHelp, labTotal,
                                                         labRestante})
        if (w) w->setFont(f);
      for (QPushButton* b : {btnIncluir, btnOK, btnCancela, btnHelp})
        if (b) b->setMinimumSize(b->sizeHint().width() + 69, b->sizeHint().height() + 11);
      ediCodBarra->setMinimumSize(ediCodBarra->sizeHint().width() + 250, ediCodBarra->sizeHint().height() + 3);
      navConf->setMinimumHeight(navConf->sizeHint().height() + 12);
    }
  }
  // Delete in the grid removes the line, after the question.
  auto* excluir = new QAction(gri1);
  excluir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  excluir->setShortcutContext(Qt::WidgetShortcut);
  gri1->addAction(excluir);
  connect(excluir, &QAction::triggered, this, [this] { Protegido([this] { navConf->BtnClick(QStringLiteral("nbDelete")); }); });
  resize(760, 520);
  Atualiza();
}

// LimparAnterior is evaluated before the lines are loaded, so its question comes first and its
// answer goes along with the note. A null tipMov leaves the movement type that Conf holds after
// the loading.
void TfrmConferenciaJanela::PreparaNota(qint64 nuNota, const QString& numNota, QChar tipMov) {
  if (!numNota.isEmpty()) setWindowTitle(TfrmConferencia::TituloConferencia(numNota, tipMov));
  // The earlier check goes only when OK records the new one.
  Conf.PreparaNota(nuNota, LimparAnterior(Conf, nuNota));
  if (!tipMov.isNull()) Conf.TipMov = QString(tipMov);
  Atualiza();
}

// Static, so the service can ask without a window. The search for an earlier check runs only when
// ZerarConf is on and CortePrevio is off, and the question opens only when it finds one.
bool TfrmConferenciaJanela::LimparAnterior(confbarras::TConferenciaPedidos& c, qint64 nuNota) {
  if (!c.Param.ZerarConf) return false;
  if (c.Param.CortePrevio) return true;
  return c.TemConferenciaAnterior(nuNota) &&
         ui::MessageDlg(QString::fromUtf8("Conferência já iniciada. \r\nDeseja limpar a conferência anterior?"),
                        ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
}

// The number is added to the present caption, while PreparaNota replaces the caption, so a second
// call on the same window would add a second number.
void TfrmConferenciaJanela::PreparaNotas(const QList<qint64>& notas, const QString& numero) {
  if (!numero.isEmpty()) setWindowTitle(windowTitle() + QStringLiteral(" - Pedido: ") + numero);
  Conf.PreparaNotas(notas);
  Atualiza();
}

// The sound goes before the message, which waits for the user. TamCodBarra doubles as a switch
// here: -1 picks the F12 message, and ediCodBarraChange takes the same -1 as no reading by length.
void TfrmConferenciaJanela::AvisoErro(const QString& texto) {
  TSomConferencia::Atual().Toca(Conf.Param.SomErro);
  if (Conf.Param.TamCodBarra == -1)
    MostraMensagemF12(texto);
  else
    ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK);
}

// Sends the field's text to Conf and shows the outcome: an empty answer means the reading was
// accepted, other text is the warning. Blank text returns at once, which also absorbs an Enter
// that comes after a reading by length.
void TfrmConferenciaJanela::LeCodigoBarra() {
  if (ediCodBarra->text().trimmed().isEmpty()) return;
  // No second reading can be typed or clicked into the window while this one runs. The guard
  // enables it again on leaving, even by an exception.
  setEnabled(false);
  struct Reabilita {
    QWidget* w;
    ~Reabilita() { w->setEnabled(true); }
  } reabilita{this};
  const QString aviso = Conf.LeCodigoBarra(ediCodBarra->text());
  if (!aviso.isEmpty()) AvisoErro(aviso);
  // A refused code is cleared too, or the next scan would be added to its end.
  ediCodBarra->clear();
  Atualiza();
  MostraImagem();
  // The window is enabled again before the focus moves (a disabled window
  // takes no focus).
  setEnabled(true);
  if (aviso.isEmpty() && Conf.Digita(Conf.Atual)) {
    // The rest of a large line is typed: the focus goes to its quantity.
    gri1->setCurrentCell(Conf.Atual, cQtd);
    gri1->setFocus();
    // The item is fetched here because Atualiza has just replaced the grid's items; a pointer
    // taken before it would no longer be valid.
    if (gri1->isVisible()) gri1->editItem(gri1->item(Conf.Atual, cQtd));
  } else {
    ediCodBarra->setFocus();
    ediCodBarra->selectAll();
  }
}

// Tied to textEdited, so clear() does not come back here. With a length of 13 the thirteenth
// character starts the reading; a pasted text of 15 does not match and waits for Enter.
void TfrmConferenciaJanela::ediCodBarraChange(const QString& texto) {
  // Composite codes wait for Enter; others are taken at the configured
  // length.
  if (Conf.Param.CBComposto || Conf.Param.TamCodBarra <= 0) return;
  if (texto.size() == Conf.Param.TamCodBarra) LeCodigoBarra();
}

void TfrmConferenciaJanela::MarcaConferido(int linha, bool marcado) {
  Conf.MarcaConferido(linha, marcado);
  Atualiza();
}

// Blank text counts as zero. Text that is no number, or a quantity DefineQuantidade refuses,
// brings the warning, and Atualiza then restores the line's own value. Testing q first keeps *q
// from being read when it is empty.
void TfrmConferenciaJanela::DigitaQuantidade(int linha, const QString& texto) {
  const std::optional<Decimal> q = Decimal::DeTextoRegional(texto.trimmed().isEmpty() ? QStringLiteral("0") : texto);
  if (linha >= 0 && linha < Conf.Linhas.size() && (!q || !Conf.DefineQuantidade(linha, *q)))
    AvisoErro(QString::fromUtf8("Quantidade inválida (") + Conf.Linhas.at(linha).Referencia + QStringLiteral(" - ") +
              Conf.Linhas.at(linha).DescrProd + QStringLiteral(")."));
  Atualiza();
  // The typed line is posted: the next reading goes to the field.
  ediCodBarra->setFocus();
  ediCodBarra->selectAll();
}

// Without lines there is nothing to record: the window ends as cancelled, so the service does not
// go on to AposOk. Otherwise Grava comes before done, and an exception from it leaves the window
// open with its lines.
void TfrmConferenciaJanela::btnOKClick() {
  if (Conf.Linhas.isEmpty()) {
    done(ui::mrCancel);
    return;
  }
  Conf.Grava();
  done(ui::mrOk);
}

void TfrmConferenciaJanela::AvisaNaoAprovada() {
  if (Conf.Aprovado != QLatin1String("N")) return;
  const bool pedido = Conf.TipMov == QLatin1String("P") || Conf.TipMov == QLatin1String("O");
  ui::ShowMessage(pedido ? QString::fromUtf8("Pedido não aprovado.") : QString::fromUtf8("Nota não aprovada."));
}

// The list of missing products needs a single order with something missing and neither ExibConf
// nor SemCorte set. Faltantes is copied into the qint64 list the query takes. The warning that
// follows does not depend on these conditions.
void TfrmConferenciaJanela::AposOk() {
  const bool pedido = Conf.TipMov == QLatin1String("P") || Conf.TipMov == QLatin1String("O");
  if (Conf.NuNota != 0 && pedido && !Conf.Faltantes.isEmpty() && !Conf.Param.ExibConf && !Conf.Param.SemCorte) {
    QList<qint64> produtos;
    for (int p : Conf.Faltantes) produtos << p;
    RegistroFrmConsPreEst::Instancia().ListaConferencia(produtos, Conf.NuNota);
  }
  AvisaNaoAprovada();
}

// Redraws the grid from Conf, where the values live. preenchendo_ stays up during the filling and
// has to come down at the end, or the user's edits would be ignored from then on.
void TfrmConferenciaJanela::Atualiza() {
  preenchendo_ = true;
  const bool corte = Conf.Param.ModoCorte();
  const bool pedido = ColunasPedido || Conf.Param.SemCorte || Conf.Param.ModoCorte();
  gri1->setColumnHidden(cQtdPedido, !pedido);
  gri1->setColumnHidden(cQtdConf, !pedido);
  gri1->setColumnHidden(cConferido, Conf.Param.CortePrevio);
  gri1->setRowCount(static_cast<int>(Conf.Linhas.size()));
  for (int r = 0; r < Conf.Linhas.size(); ++r) {
    const confbarras::TLinhaConf& l = Conf.Linhas.at(r);
    auto celula = [&](int c, const QString& texto, bool editavel) {
      auto* it = new QTableWidgetItem(texto);
      if (!editavel) {
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        it->setBackground(palette().button());
      }
      gri1->setItem(r, c, it);
      return it;
    };
    celula(cCodBarra, l.CodBarra, false);
    const bool digita = Conf.Digita(r);
    celula(cQtd, l.Qtd.TextoRegional(2), digita)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    celula(cQtdPedido, l.QtdPedido.TextoRegional(2), false)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    celula(cQtdConf, l.QtdConf.TextoRegional(2), false)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem* tick = celula(cConferido, QString(), false);
    if (l.Confere == QLatin1String("N")) tick->setFlags((tick->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    tick->setCheckState(l.Conferido == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
    celula(cDescr, l.DescrProd, false);
    celula(cProduto, QString::number(l.CodProd), false);
    QColor cor;
    if (Conf.Param.ProibeParcial && !confbarras::Iguais(l.Qtd, l.QtdPedido)) cor = Qt::red;
    if (corte) {
      // Cut mode: red while something is missing, black when all is
      // counted or cut, green with a count, purple with a cut, black when
      // the count alone covers the line (the last rule that holds wins).
      cor = Qt::red;
      // With 10 ordered and 4 counted the text ends green. If the other 6 are cut, it turns black,
      // then green, and ends purple. With 10 counted it goes black, green and black again.
      if (l.QtdPedido == l.Qtd + l.QtdCorte + l.QtdConf) cor = Qt::black;
      if (l.Qtd > Decimal()) cor = QColor(0, 128, 0);
      if (l.QtdCorte > Decimal()) cor = QColor(128, 0, 128);
      if (l.QtdPedido == l.Qtd) cor = Qt::black;
    }
    if (cor.isValid())
      for (int c = 0; c < cColunas; ++c) gri1->item(r, c)->setForeground(cor);
  }
  gri1->resizeColumnsToContents();
  if (Conf.Atual >= 0 && Conf.Atual < gri1->rowCount()) gri1->setCurrentCell(Conf.Atual, cCodBarra);
  labTotal->setText(QStringLiteral("Total : %1").arg(Conf.Total()));
  labRestante->setText(Conf.TextoRestante());
  navConf->AtualizaBotoes();
  preenchendo_ = false;
}

// The product's picture: its stored image, else a file named by ENDIMAGEM
// inside the configured pictures folder (a name outside it shows nothing).
void TfrmConferenciaJanela::MostraImagem() {
  if (!Conf.Param.ExibeFoto || Conf.Atual < 0 || Conf.Atual >= Conf.Linhas.size()) return;
  TDmTSI& dm = DmTSI();
  const QList<QVariantMap> r =
      conv::Linhas(dm.dba, QStringLiteral("SELECT IMAGEM, ENDIMAGEM FROM TGFPRO WHERE CODPROD = :CODPROD"),
                   {{QStringLiteral("CODPROD"), conv::Int(Conf.Linhas.at(Conf.Atual).CodProd)}});
  QImage img;
  // A stored image takes precedence: once IMAGEM is filled the file is not tried, even if the
  // bytes give no picture.
  if (!r.isEmpty() && !r.first().value(QStringLiteral("IMAGEM")).isNull()) {
    img.loadFromData(r.first().value(QStringLiteral("IMAGEM")).toByteArray());
  } else if (!r.isEmpty() && !conv::Texto(r.first(), "ENDIMAGEM").isEmpty()) {
    const QString pasta = dm.ParamTexto(QString::fromLatin1(dv::kPastaImagensProduto)).trimmed();
    const QString arquivo = QFileInfo(conv::Texto(r.first(), "ENDIMAGEM")).canonicalFilePath();
    const QString raiz = pasta.isEmpty() ? QString() : QDir(pasta).canonicalPath();
    // Both paths are canonical, so links and ".." are already resolved, and a missing file gives
    // an empty path. The added slash keeps "/fotos2/a.jpg" from passing as part of "/fotos".
    if (!raiz.isEmpty() && !arquivo.isEmpty() && arquivo.startsWith(raiz + QLatin1Char('/'))) img.load(arquivo);
  }
  if (img.isNull()) {
    pnlImagem->setPixmap(QPixmap());
    pnlImagem->setText(QString::fromUtf8(" Imagem Indisponível"));
  } else {
    pnlImagem->setPixmap(QPixmap::fromImage(img).scaled(pnlImagem->size(), Qt::KeepAspectRatio));
  }
}

// ---- the service -------------------------------------------------------------------------------

void TfrmConferenciaServico::GravarConferencia(qint64 nuNota) {
  // The earlier check is cleared (after the question) inside the caller's
  // transaction, with the spread.
  confbarras::TConferenciaPedidos c(DmTSI());
  // No window opens for the check itself, yet LimparAnterior may still ask its question, and it
  // does so before GravaSemJanela is entered.
  c.GravaSemJanela(nuNota, TfrmConferenciaJanela::LimparAnterior(c, nuNota));
}

// Chooses how to load the notes and runs the window; the result is true only when it ended with
// OK. ColunasPedido is set before the loading because the Atualiza at the end of the loading reads
// it.
bool TfrmConferenciaServico::ConferirPedidos(const QList<qint64>& notas, const QString& numero, bool regraConferencia) {
  TfrmConferenciaJanela j;
  if (j.Conf.Param.SemCorteDesligado)
    ui::ShowMessage(QString::fromUtf8("O param.CONFSEMCORTE não pode estar ligado com o param.CONFCORTECB desligado.\n"
                                      "Desligando o param.CONFSEMCORTE temporariamente."));
  j.ColunasPedido = regraConferencia;
  // One note with ExibConf on or a code length of -1 gets its movement type from TGFCAB. Failing
  // that, one note without regraConferencia goes with no type. Several notes, or one with the rule
  // and neither setting, take PreparaNotas.
  if (notas.size() == 1 && (j.Conf.Param.ExibConf || j.Conf.Param.TamCodBarra == -1)) {
    const QString tipMov =
        DmTSI().dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(notas.first())).toString();
    j.PreparaNota(notas.first(), numero, tipMov.isEmpty() ? QChar() : tipMov.at(0));
  } else if (notas.size() == 1 && !regraConferencia) {
    j.PreparaNota(notas.first(), numero, QChar());
  } else {
    j.PreparaNotas(notas, numero);
  }
  const bool ok = j.exec() == ui::mrOk;
  if (ok) j.AposOk();
  return ok;
}

void TfrmConferenciaServico::ConferirNota(qint64 nuNota, const QString& numNota, QChar tipMov) {
  TfrmConferenciaJanela j;
  j.PreparaNota(nuNota, numNota, tipMov);
  if (j.exec() == ui::mrOk) j.AposOk();
}

// The service is made when asked for and is owned by the application object, which must exist by
// then. The class name lets the window be created by text.
void RegistraConferencia() {
  RegistroFrmConferencia::Registra([] { return new TfrmConferenciaServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmConferencia"), [](QWidget* p) -> QWidget* { return new TfrmConferenciaJanela(p); });
}
