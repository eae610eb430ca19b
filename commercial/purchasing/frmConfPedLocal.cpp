/*
 * Runs the window in which one order's items are checked by stock location. The constructor builds
 * the controls from the options in Conf and restores the user's last location and sort column;
 * Prepara then binds the order and has to come before the items are loaded. btnAplicarClick loads
 * the chosen location into Conf.Linhas, and code reading, typing and ticking go to Conf, after
 * which Atualiza redraws the grid from it. btnOKClick records through Conf.Grava and closes, and
 * the service hands the check's number back to the caller. With a check number given, the window
 * shows that recorded check instead.
 */
#include "commercial/purchasing/frmConfPedLocal.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "pricing/dmEstComercial.h"
#include "commercial/purchasing/navegadorGrade.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmConfPedLocal {

// The order must match kCampos and the header labels set in the constructor, since all three are
// read by column index. lcColunas stays last because it is the count that sizes them.
enum Coluna { lcCodigo, lcDescr, lcQtdAnt, lcQtd, lcUnidade, lcReferencia, lcControle, lcConferido, lcColunas };

// The line field of each column, the names the sort setting keeps.
const char* const kCampos[lcColunas] = {"CODPROD", "DESCRPROD", "QTDANT", "QTD", "CODVOL", "REFERENCIA", "CONTROLE", "CONFERIDO"};

// Answers everything after the first equals sign of the first line with this name, so "Local=10"
// gives "10" and a value may itself contain "=". The name is compared with its case. A name not
// found gives an empty string, which the constructor takes as nothing stored.
QString Configuracao(const QStringList& conf, const QString& nome) {
  for (const QString& l : conf)
    if (l.section(QLatin1Char('='), 0, 0) == nome) return l.section(QLatin1Char('='), 1);
  return QString();
}

}  // namespace frmConfPedLocal
}  // namespace

using namespace frmConfPedLocal;

// Conf is built before the controls because its options decide which of them show. The stored
// settings are applied at the end, once the signals are connected: putting the location into
// pesLocal then also brings its description.
TfrmConfPedLocalJanela::TfrmConfPedLocalJanela(QWidget* parent) : TfTovOkCan(parent), Conf(DmTSI()) {
  setObjectName(QStringLiteral("frmConfPedLocal"));
  setWindowTitle(QString::fromUtf8("Conferência de Pedidos por Local"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  pesLocal = new TPesqEdit(pnlCentro);
  pesLocal->setObjectName(QStringLiteral("pesLocal"));
  pesLocal->SetListTableDLG(DmEst().quelTGFLOC);
  pesLocal->LookupField = QStringLiteral("CODLOCAL");
  pesLocal->PermiteNaoAnalitico = true;
  pesLocal->Mensagem = QString::fromUtf8("Local inválido.");
  edtDescrLocal = new QLineEdit(pnlCentro);
  edtDescrLocal->setObjectName(QStringLiteral("edtDescrLocal"));
  edtDescrLocal->setReadOnly(true);
  edtDescrLocal->setFocusPolicy(Qt::NoFocus);
  edtDescrLocal->setMinimumWidth(220);
  // Runs at each change of the text, typed or set by code, so each keystroke that leaves a whole
  // number makes one query. An empty field or text such as "12a" is not a number and clears the
  // description without a query.
  connect(pesLocal, &QLineEdit::textChanged, this, [this](const QString& t) {
    bool ok = false;
    const qint64 codigo = t.trimmed().toLongLong(&ok);
    edtDescrLocal->setText(ok ? DmTSI()
                                    .dba
                                    .SelectValue(QStringLiteral("SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                                                 {{QStringLiteral("CODLOCAL"), conv::Int(codigo)}})
                                    .toString()
                                    .trimmed()
                              : QString());
  });
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCentro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(new QLabel(QStringLiteral("Local:"), pnlCentro));
  topo->addWidget(pesLocal);
  topo->addWidget(edtDescrLocal);
  topo->addWidget(btnAplicar);
  topo->addStretch();
  corpo->addLayout(topo);
  memObs = new QPlainTextEdit(pnlCentro);
  memObs->setObjectName(QStringLiteral("memObs"));
  memObs->setMaximumHeight(60);
  corpo->addWidget(new QLabel(QString::fromUtf8("Observação:"), pnlCentro));
  corpo->addWidget(memObs);
  pnlUltima = new QWidget(pnlCentro);
  pnlUltima->setObjectName(QStringLiteral("pnlUltima"));
  auto* ultima = new QHBoxLayout(pnlUltima);
  ultima->setContentsMargins(0, 0, 0, 0);
  lblUsuario = new QLabel(QString::fromUtf8("Usuário:"), pnlUltima);
  lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
  lblUltima = new QLabel(QString::fromUtf8(" Última Conferência:"), pnlUltima);
  lblUltima->setObjectName(QStringLiteral("lblUltima"));
  ultima->addWidget(lblUsuario);
  ultima->addWidget(lblUltima);
  ultima->addStretch();
  pnlUltima->hide();
  corpo->addWidget(pnlUltima);
  lblDevolucao = new QLabel(QString::fromUtf8("Devolução "), pnlCentro);
  lblDevolucao->setStyleSheet(QStringLiteral("color: navy; font-size: 16pt"));
  lblDevolucao->hide();
  corpo->addWidget(lblDevolucao);
  pnlCodBarra = new QWidget(pnlCentro);
  pnlCodBarra->setObjectName(QStringLiteral("pnlCodBarra"));
  auto* barra = new QHBoxLayout(pnlCodBarra);
  ediCodBarra = new QLineEdit(pnlCodBarra);
  ediCodBarra->setObjectName(QStringLiteral("ediCodBarra"));
  ediCodBarra->setMaxLength(25);
  ediQuantidade = new QLineEdit(QStringLiteral("1"), pnlCodBarra);
  ediQuantidade->setObjectName(QStringLiteral("ediQuantidade"));
  ediControle = new QLineEdit(pnlCodBarra);
  ediControle->setObjectName(QStringLiteral("ediControle"));
  ediControle->setMaxLength(25);
  btnIncluir = new QPushButton(QStringLiteral("Incluir"), pnlCodBarra);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  barra->addWidget(new QLabel(QString::fromUtf8("Código:"), pnlCodBarra));
  barra->addWidget(ediCodBarra, 1);
  barra->addWidget(new QLabel(QStringLiteral("Quantidade:"), pnlCodBarra));
  barra->addWidget(ediQuantidade);
  lblControle = new QLabel(QStringLiteral("Controle:"), pnlCodBarra);
  barra->addWidget(lblControle);
  barra->addWidget(ediControle);
  barra->addWidget(btnIncluir);
  corpo->addWidget(pnlCodBarra);
  pnlCodBarra->setVisible(Conf.CodBarras);
  // The control field only with the bar-code panel, grouped locations and
  // controls in use.
  CarregarParamComerciais();
  ediControle->setVisible(Conf.CodBarras && Conf.LocalSintetico && ParamComerciais.UtilizaControle);
  // isVisibleTo is asked because the window is not on screen yet: isVisible would answer false
  // here whatever the options are, and the label would stay hidden beside a field that shows.
  lblControle->setVisible(ediControle->isVisibleTo(pnlCodBarra));
  // Trimmed and put in upper case, so "s " also counts as on. It governs the control column below
  // and the last-check panel that Prepara fills.
  ultimaConferencia_ = DmTSI().ParamLogico(QStringLiteral("VORDALINE")).trimmed().toUpper() == QLatin1String("S");
  gri1 = new QTableWidget(0, lcColunas, pnlCentro);
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->setHorizontalHeaderLabels({QString::fromUtf8("Código"), QString::fromUtf8("Descrição"), QStringLiteral("Qtd. a Conferir"),
                                   QStringLiteral("Quantidade"), QStringLiteral("Unidade"), QString::fromUtf8("Referência"),
                                   QStringLiteral("Controle"), QStringLiteral("Conferido")});
  // Columns are hidden, not left out, so the lc indexes hold under each combination of options.
  gri1->setColumnHidden(lcQtdAnt, !Conf.CodBarras);
  gri1->setColumnHidden(lcControle, !Conf.Separacao && !ultimaConferencia_);
  gri1->setContextMenuPolicy(Qt::CustomContextMenu);
  // OrdenaPorTitulo throws for a field that cannot be sorted by, and Qt does not support an
  // exception leaving a slot; for this reason the call goes through Protegido, as the other
  // handlers that may throw do.
  connect(gri1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { Protegido([this, c] { OrdenaPorTitulo(c); }); });
  navLocal = new TNavegadorGrade(gri1, pnlCentro);
  navLocal->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"), QStringLiteral("nbLast"),
                           QStringLiteral("nbPost"), QStringLiteral("nbCancel")});
  corpo->addWidget(navLocal);
  corpo->addWidget(gri1, 1);
  btnFim = new QPushButton(QStringLiteral("&FIM Separação"), this);
  btnFim->setObjectName(QStringLiteral("btnFim"));
  btnFim->setVisible(Conf.Separacao);
  // OK belongs to the base dialog, so its button row is reached through the layout of its parent.
  // Index 0 puts the new button ahead of those already there.
  if (auto* bar = qobject_cast<QBoxLayout*>(btnOK->parentWidget() ? btnOK->parentWidget()->layout() : nullptr))
    bar->insertWidget(0, btnFim);
  popMenu = new QMenu(this);
  mnuModelo = popMenu->addAction(QString::fromUtf8("&Modelo e Impres.Nota de Conferência..."));
  // Enabled by whether the class is registered at the moment this window is built; mnuModeloClick
  // creates it by the same name, so the two strings must stay equal.
  mnuModelo->setEnabled(ui::ClasseRegistrada(QStringLiteral("TfrmModImpNotaConferencia")));
  connect(mnuModelo, &QAction::triggered, this, [this] { Protegido([this] { mnuModeloClick(); }); });
  mnuDevolucao = popMenu->addAction(QString::fromUtf8("Devolução"));
  mnuDevolucao->setCheckable(true);
  mnuDevolucao->setVisible(Conf.CodBarras);
  mnuZerarTodos = popMenu->addAction(QStringLiteral("Zerar Todos"));
  connect(gri1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(gri1->viewport()->mapToGlobal(p)); });
  connect(mnuDevolucao, &QAction::triggered, this, [this] { Protegido([this] { mnuDevolucaoClick(); }); });
  connect(mnuZerarTodos, &QAction::triggered, this, [this] { Conf.ZeraTodos(); Atualiza(); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  // Enter in the code field does the same as the button, so a reader that ends its code with Enter
  // needs no click.
  connect(ediCodBarra, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(false); }); });
  connect(btnFim, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(true); }); });
  // The signal also fires for the cells Atualiza writes itself. preenchendo_ tells those from the
  // user's edits; without it each redraw would write back to Conf and start another redraw.
  connect(gri1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    if (preenchendo_ || !it) return;
    Protegido([&] {
      if (it->column() == lcConferido) {
        Conf.MarcaConferido(it->row(), it->checkState() == Qt::Checked);
        Atualiza();
      } else if (it->column() == lcQtd) {
        // The row and the text are taken out of the item before the call, because DigitaQuantidade
        // redraws the grid and the table deletes the items it replaces. The item must not be used
        // after this.
        DigitaQuantidade(it->row(), it->text());
      }
    });
  });
  if (Conf.CodBarras) resize(715, 520);
  else resize(640, 520);
  // The user's settings of this window: the last location and the sort
  // column.
  QStringList conf;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, objectName(), conf);
  // Both values are kept as read, for the destructor to tell whether anything has to be stored.
  localLido_ = Configuracao(conf, QStringLiteral("Local"));
  ordemLida_ = Configuracao(conf, QStringLiteral("ORDEM"));
  if (!ordemLida_.isEmpty()) Conf.Ordem = ordemLida_;
  // A stored field that cannot be sorted by gives way to the description. ordemLida_ still holds
  // the old name, so the destructor sees a difference and stores the replacement.
  if (confbarras::TConferenciaLocal::OrigemOrdem(Conf.Ordem).isEmpty()) Conf.Ordem = QStringLiteral("DESCRPROD");
  // With a promotion location the lookup keeps the user's default location
  // (checked with the promotion one); the location chosen is not remembered
  // over it.
  if (Conf.LocalPromocao != 0 && Conf.LocalPadrao != 0) pesLocal->setText(QString::number(Conf.LocalPadrao));
  else if (!localLido_.isEmpty()) pesLocal->setText(localLido_);
  else if (Conf.LocalPadrao != 0) pesLocal->setText(QString::number(Conf.LocalPadrao));
  PintaTitulos();
}

// Stores the location and the sort column when either differs from what was read: opened with 10
// and closed with 25, it writes "Local=25". The controls can still be read here, since Qt deletes
// child widgets only after this body has run. The direction of the sort is not stored, so a new
// window does not take it from the settings.
TfrmConfPedLocalJanela::~TfrmConfPedLocalJanela() {
  const QString local = Conf.LocalPromocao != 0 && Conf.LocalPadrao != 0 ? localLido_ : pesLocal->text().trimmed();
  if (local == localLido_ && Conf.Ordem == ordemLida_) return;
  try {
    QStringList conf;
    // The settings are read again and the lines under other names passed on unchanged; only Local
    // and ORDEM are taken out and written anew.
    DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, objectName(), conf);
    QStringList nova;
    for (const QString& l : conf) {
      const QString nome = l.section(QLatin1Char('='), 0, 0);
      if (nome != QLatin1String("Local") && nome != QLatin1String("ORDEM")) nova << l;
    }
    // An emptied location leaves no Local line, so the next window starts from LocalPadrao, if
    // there is one.
    if (!local.isEmpty()) nova << QStringLiteral("Local=") + local;
    nova << QStringLiteral("ORDEM=") + Conf.Ordem;
    DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, objectName(), nova);
  } catch (const std::exception&) {
    // A window closing never fails for its settings.
  }
}

// The field is tested before the question, so the user is not asked about a sort that would be
// refused. Clicking the current column turns the direction round; another column starts ascending.
// The question is there because loading the items again replaces the quantities entered so far.
void TfrmConfPedLocalJanela::OrdenaPorTitulo(int coluna) {
  // Guards the index into kCampos, which has exactly lcColunas entries.
  if (coluna < 0 || coluna >= lcColunas) return;
  const QString campo = QString::fromLatin1(kCampos[coluna]);
  if (confbarras::TConferenciaLocal::OrigemOrdem(campo).isEmpty())
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (ui::MessageDlg(QString::fromUtf8("Voce vai perder as alterações !\r\n\r\nContinua ?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  if (Conf.Ordem == campo) {
    Conf.Descendente = !Conf.Descendente;
  } else {
    Conf.Ordem = campo;
    Conf.Descendente = false;
  }
  PintaTitulos();
  // A shown check keeps the order of its own query in Prepara, and without an order there is
  // nothing to load; in both cases only the sort setting and the title colours change.
  if (!Visualizacao && Conf.NuNota != 0) btnAplicarClick();
}

// The sort column's title in the active caption's colour when ascending,
// in the shadow's when descending.
void TfrmConfPedLocalJanela::PintaTitulos() {
  for (int c = 0; c < lcColunas; ++c) {
    QTableWidgetItem* t = gri1->horizontalHeaderItem(c);
    if (!t) continue;
    if (QString::fromLatin1(kCampos[c]) == Conf.Ordem) {
      t->setBackground(Conf.Descendente ? palette().shadow() : palette().highlight());
      t->setForeground(palette().highlightedText());
    } else {
      // An empty brush gives the title back the header's own colours, which clears the mark from
      // the column sorted by before.
      t->setBackground(QBrush());
      t->setForeground(QBrush());
    }
  }
}

// CriaPorNome answers a plain widget, and only a dialog can be run with exec: a widget of another
// kind is deleted and nothing opens. The dialog is deleted as soon as it closes; as a child it
// would otherwise live as long as this window.
void TfrmConfPedLocalJanela::mnuModeloClick() {
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmModImpNotaConferencia"), this);
  auto* janela = qobject_cast<QDialog*>(w);
  if (!janela) {
    delete w;
    return;
  }
  janela->exec();
  delete janela;
}

// Takes the window back to its starting state for the order. A new check leaves the list empty
// until the location is applied, except in Separacao, which loads at once. A recorded check has
// its lines loaded here, and the location, the observation, the navigator and the apply button are
// disabled.
void TfrmConfPedLocalJanela::Prepara(qint64 nuNota, int nuConf) {
  Conf.NuNota = nuNota;
  Conf.Devolucao = false;
  mnuDevolucao->setChecked(false);
  mnuDevolucao->setEnabled(Conf.PodeDevolver);
  lblDevolucao->hide();
  Visualizacao = nuConf != 0;
  memObs->clear();
  memObs->setEnabled(!Visualizacao);
  navLocal->setEnabled(!Visualizacao);
  // In Separacao the location is locked even for a new check: the work is on the one the
  // constructor filled in.
  pesLocal->setEnabled(!Visualizacao && !Conf.Separacao);
  btnAplicar->setEnabled(!Visualizacao);
  Conf.Linhas.clear();
  pnlUltima->hide();
  if (ultimaConferencia_) {
    // The order's last check: who and when, and its observation.
    const QList<QVariantMap> u = conv::Linhas(
        DmTSI().dba,
        QStringLiteral("SELECT COL.NUCONF, COL.DTALTER, COL.OBSERVACAO, USU.NOMEUSU FROM TGFCOL COL"
                       " LEFT JOIN TSIUSU USU ON USU.CODUSU = COL.CODUSU WHERE COL.NUCONF IN"
                       " (SELECT COI.NUCONF FROM TGFCOI COI WHERE COI.NUNOTAORIG = :NUNOTA) ORDER BY COL.NUCONF DESC"),
        conv::Nota(nuNota));
    if (!u.isEmpty()) {
      lblUsuario->setText(QString::fromUtf8("Usuário: ") + conv::Texto(u.first(), "NOMEUSU"));
      const QVariant dt = u.first().value(QStringLiteral("DTALTER"));
      // The value may come as text that does not convert directly. Its first 19 characters hold
      // the date and the time to the second, and the T between them becomes a space to fit the
      // format. If that fails too, the label appears without a date.
      QDateTime quando = dt.toDateTime();
      if (!quando.isValid())
        quando = QDateTime::fromString(dt.toString().left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      lblUltima->setText(QString::fromUtf8(" Última Conferência: ") +
                         (quando.isValid() ? quando.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString()));
      // For a new check this text becomes the starting observation, stored again on OK unless the
      // user changes it. For a shown check the block below replaces it with that check's own.
      memObs->setPlainText(conv::TextoBruto(u.first(), "OBSERVACAO"));
      pnlUltima->show();
    }
  }
  if (Visualizacao) {
    memObs->setPlainText(DmTSI()
                             .dba.SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFCOL WHERE NUCONF = :NUCONF"),
                                              {{QStringLiteral("NUCONF"), conv::Int(nuConf)}})
                             .toString());
    // The quantity is the one recorded in the check, while product, unit and control come from the
    // order's item, matched by order and sequence. The filter on both numbers leaves out lines the
    // same check may hold for another order. QtdAnt and the tick are not read, so they keep their
    // defaults.
    const QList<QVariantMap> l = conv::Linhas(
        DmTSI().dba,
        QStringLiteral("SELECT COI.SEQUENCIAORIG, COI.QTD, ITE.CODPROD, PRO.DESCRPROD, ITE.CODVOL, PRO.REFERENCIA, ITE.CONTROLE"
                       " FROM TGFCOI COI JOIN TGFITE ITE ON ITE.NUNOTA = COI.NUNOTAORIG AND ITE.SEQUENCIA = COI.SEQUENCIAORIG"
                       " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE COI.NUCONF = :NUCONF AND COI.NUNOTAORIG = :NUNOTA"
                       " ORDER BY COI.SEQUENCIA"),
        {{QStringLiteral("NUCONF"), conv::Int(nuConf)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    for (const QVariantMap& r : l) {
      confbarras::TLinhaLocal x;
      x.NuNotaOrig = nuNota;
      x.SequenciaOrig = static_cast<int>(conv::Inteiro(r, "SEQUENCIAORIG"));
      x.CodProd = static_cast<int>(conv::Inteiro(r, "CODPROD"));
      x.DescrProd = conv::Texto(r, "DESCRPROD");
      x.Qtd = Decimal::De(conv::Numero(r, "QTD"));
      x.CodVol = conv::Texto(r, "CODVOL");
      x.Referencia = conv::Texto(r, "REFERENCIA");
      x.Controle = conv::Texto(r, "CONTROLE");
      Conf.Linhas.append(x);
    }
  }
  if (Conf.Separacao && !Visualizacao) {
    setWindowTitle(QString::fromUtf8("Separação"));
    ediQuantidade->clear();
    btnAplicarClick();
  }
  // Still needed after btnAplicarClick, which can return before drawing when the location is not
  // valid. In the other cases this is what shows the emptied list or the recorded lines.
  Atualiza();
}

// Loads the items of the location typed. When the lookup refuses the code, the method returns
// before Carrega, so the list on screen stays as it was.
void TfrmConfPedLocalJanela::btnAplicarClick() {
  // Grouped locations: the code must be a location of the list ("0": all).
  if (Conf.LocalSintetico && pesLocal->text().trimmed() != QLatin1String("0") && !pesLocal->Valida()) return;
  Conf.Carrega(Conf.NuNota, pesLocal->text());
  if (Conf.Separacao && Conf.Linhas.isEmpty()) {
    // An empty list in Separacao may mean that the location has nothing to pick or that it was
    // already finished; a DTFIM recorded for this order and location tells the second case. MAX
    // without grouping always answers one row, null when nothing matches, hence the test for null.
    const QVariant fim = DmTSI().dba.SelectValue(
        QStringLiteral("SELECT MAX(DTFIM) AS DTFIM FROM TGFCOL COL WHERE COL.NUNOTA = :NUNOTA AND COL.CODLOCAL = :CODLOCAL"
                       " AND COL.DTFIM IS NOT NULL"),
        {{QStringLiteral("NUNOTA"), conv::Int(Conf.NuNota)}, {QStringLiteral("CODLOCAL"), conv::Int(pesLocal->text().toLongLong())}});
    if (!fim.isNull() && fim.isValid()) ui::ShowMessage(QStringLiteral("Este local já foi finalizado."));
  }
  Atualiza();
  if (Conf.CodBarras) ediCodBarra->setFocus();
}

// LeCodigo decides on the reading and answers a message, empty when it is accepted. An empty or
// unreadable quantity is passed as zero. The code field is cleared before the message is looked
// at, so the next reading is not appended to a refused one.
void TfrmConfPedLocalJanela::btnIncluirClick() {
  const QString texto = ediQuantidade->text().trimmed();
  const std::optional<Decimal> q = Decimal::DeTextoRegional(texto.isEmpty() ? QStringLiteral("0") : texto);
  const QString m = Conf.LeCodigo(ediCodBarra->text(), q.value_or(Decimal()), ediControle->text());
  ediCodBarra->clear();
  if (!m.isEmpty()) {
    Atualiza();
    throw Exception(m);
  }
  // Reached only after an accepted reading: the quantity goes back to 1, or to empty in Separacao.
  // After a refusal the typed quantity stays for the next try.
  ediQuantidade->setText(Conf.Separacao ? QString() : QStringLiteral("1"));
  ediCodBarra->setFocus();
  Atualiza();
}

// An empty cell counts as zero, while text that is not a number is refused without reaching Conf.
// The redraw comes before the throw so that the cell returns to the quantity Conf holds: "abc"
// typed over 5 shows 5 again.
void TfrmConfPedLocalJanela::DigitaQuantidade(int linha, const QString& texto) {
  const std::optional<Decimal> q = Decimal::DeTextoRegional(texto.trimmed().isEmpty() ? QStringLiteral("0") : texto);
  const QString m = q ? Conf.DefineQuantidade(linha, *q) : QString::fromUtf8("Quantidade maior que o permitido.");
  Atualiza();
  if (!m.isEmpty()) throw Exception(m);
}

// The flag is set before the items are loaded again, so that Carrega runs with it on. The menu
// entry is then disabled, which leaves no way back from the menu; in this window it is Prepara
// that clears the flag.
void TfrmConfPedLocalJanela::mnuDevolucaoClick() {
  Conf.Devolucao = true;
  mnuDevolucao->setChecked(true);
  mnuDevolucao->setEnabled(false);
  lblDevolucao->show();
  pnlCodBarra->setStyleSheet(QStringLiteral("background: yellow"));
  btnAplicarClick();
}

// For a shown check nothing is recorded, and NuConf is set to zero so that the caller does not
// take it for a new one. Otherwise the dialog closes only after Grava returns: if it throws, the
// window stays open with what was entered. fim is true from the FIM button only.
void TfrmConfPedLocalJanela::btnOKClick(bool fim) {
  if (Visualizacao) {
    Conf.NuConf = 0;
    done(ui::mrOk);
    return;
  }
  // The memo sets no limit on its length, so the observation is cut here to its first 255
  // characters.
  Conf.Grava(memObs->toPlainText().left(255), fim);
  done(ui::mrOk);
}

// Row r of the grid is always index r of Conf.Linhas, which the edit handler relies on when it
// passes a row number to Conf. Every cell is made anew at each call.
void TfrmConfPedLocalJanela::Atualiza() {
  preenchendo_ = true;
  gri1->setRowCount(static_cast<int>(Conf.Linhas.size()));
  const QBrush fundo = palette().button();
  for (int r = 0; r < Conf.Linhas.size(); ++r) {
    const confbarras::TLinhaLocal& l = Conf.Linhas.at(r);
    auto celula = [&](int c, const QString& t, bool editavel) {
      auto* it = new QTableWidgetItem(t);
      if (!editavel) {
        // Cells that cannot be typed in also take the button colour, so the open ones stand out.
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        it->setBackground(fundo);
      }
      gri1->setItem(r, c, it);
      return it;
    };
    // A line with a reference is counted by readings unless its quantity
    // reaches the minimum for typing.
    const bool digita = !Visualizacao && (l.Referencia.isEmpty() ||
                                          (!Conf.QtdMin.Zero() && (Conf.QtdMin < Decimal() || l.QtdAnt >= Conf.QtdMin)));
    // Example for digita: with QtdMin 10, a line with a reference can be typed when QtdAnt is 12
    // but not when it is 8. A negative QtdMin opens every line, and zero closes those with a
    // reference. A line without one is open, and in a shown check none is.
    celula(lcCodigo, QString::number(l.CodProd), false);
    celula(lcDescr, l.DescrProd, false);
    celula(lcQtdAnt, l.QtdAnt.TextoRegional(l.DecQtd), false);
    celula(lcQtd, l.Qtd.TextoRegional(l.DecQtd), digita);
    celula(lcUnidade, l.CodVol, false);
    celula(lcReferencia, l.Referencia, false);
    celula(lcControle, l.Controle, false);
    QTableWidgetItem* tick = celula(lcConferido, QString(), false);
    if (l.Confere == QLatin1String("N") && !Visualizacao) tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
    tick->setCheckState(l.Conferido == QLatin1String("S") ? Qt::Checked : Qt::Unchecked);
  }
  gri1->resizeColumnsToContents();
  navLocal->AtualizaBotoes();
  // Cleared last, since setItem, the tick states and the flags above all report item changes.
  preenchendo_ = false;
}

// Each call has a window of its own, whose destructor stores the settings on return. NuConf is
// meaningful only after true, and even then it is 0 when a recorded check was shown; cancelling
// gives false and 0.
bool TfrmConfPedLocalServico::ConferirPorLocal(qint64 nuNota, int nuConf) {
  TfrmConfPedLocalJanela j;
  j.Prepara(nuNota, nuConf);
  const bool ok = j.exec() == ui::mrOk;
  NuConf = ok ? static_cast<int>(j.Conf.NuConf) : 0;
  return ok;
}

// Registers the service for callers and the window under its class name. The application object is
// looked up when the service is made, not at registration.
void RegistraConfPedLocal() {
  RegistroFrmConfPedLocal::Registra([] { return new TfrmConfPedLocalServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmConfPedLocal"), [](QWidget* p) -> QWidget* { return new TfrmConfPedLocalJanela(p); });
}
