/*
 * Two modal windows and the services that open them: one reads piece bar codes against the loaded
 * orders, the other shows the production state of orders and lets a user with the right mark them
 * ready. The first leaves the rules to Conf and redraws its grid and totals after each reading.
 * The second keeps the orders in Pedidos, writes a tick at once and approves the ready orders when
 * the user leaves by its button. A service takes the condition and values first and builds a new
 * window at each Exibe. RegistraConferenciaPecas makes both windows available by name.
 */
#include "commercial/purchasing/frmConPecas.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmConPecas {

// Gives a read-only cell; the table takes ownership of the item when it is set, and replacing it
// deletes the old one.
QTableWidgetItem* Celula(const QString& texto, const QBrush& fundo) {
  auto* it = new QTableWidgetItem(texto);
  it->setFlags(it->flags() & ~Qt::ItemIsEditable);
  it->setBackground(fundo);
  return it;
}

QString SimNao(bool v) { return v ? QStringLiteral("Sim") : QString::fromUtf8("Não"); }

}  // namespace frmConPecas
}  // namespace

using namespace frmConPecas;

// ---- the piece check ------------------------------------------------------------------------

TfrmConPecasJanela::TfrmConPecasJanela(QWidget* parent) : TfTovOkCan(parent), Conf(DmTSI()) {
  setObjectName(QStringLiteral("frmConPecas"));
  setWindowTitle(QString::fromUtf8("Conferência de Peças"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  ediCodBarra = new QLineEdit(pnlCentro);
  ediCodBarra->setObjectName(QStringLiteral("ediCodBarra"));
  ediCodBarra->setMaxLength(25);
  btnIncluir = new QPushButton(QStringLiteral("Incluir"), pnlCentro);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  // The default button is Incluir and not Confirmar, so that Enter after a bar code adds the piece
  // instead of ending the check.
  btnIncluir->setDefault(true);
  btnOK->setDefault(false);
  topo->addWidget(new QLabel(QString::fromUtf8("Código de Barras:"), pnlCentro));
  topo->addWidget(ediCodBarra, 1);
  topo->addWidget(btnIncluir);
  corpo->addLayout(topo);
  griPecas = new QTableWidget(0, 9, pnlCentro);
  griPecas->setObjectName(QStringLiteral("griPecas"));
  griPecas->setHorizontalHeaderLabels({QString::fromUtf8("Cód.Barra"), QStringLiteral("Pedido"), QString::fromUtf8("Sequência"),
                                       QStringLiteral("Conferido"), QString::fromUtf8("Cód.Produto"),
                                       QString::fromUtf8("Descrição Produto"), QStringLiteral("Conferente"),
                                       QStringLiteral("Nome Conferente"), QString::fromUtf8("Dt.Conferência")});
  griPecas->setSelectionBehavior(QAbstractItemView::SelectRows);
  corpo->addWidget(griPecas, 1);
  auto* rodape = new QHBoxLayout;
  labTotal = new QLabel(pnlCentro);
  labTotal->setObjectName(QStringLiteral("labTotal"));
  labConferidas = new QLabel(pnlCentro);
  labConferidas->setObjectName(QStringLiteral("labConferidas"));
  labAConferir = new QLabel(pnlCentro);
  labAConferir->setObjectName(QStringLiteral("labAConferir"));
  rodape->addWidget(labTotal);
  rodape->addWidget(labConferidas);
  rodape->addWidget(labAConferir);
  rodape->addStretch();
  corpo->addLayout(rodape);
  btnOK->setText(QStringLiteral("C&onfirmar"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // The window's own link from the button is removed first; otherwise that handler would run
  // besides btnCancelaClick, which has to undo the check before closing.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(ediCodBarra, &QLineEdit::returnPressed, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  // textEdited reports the user's typing only, so the clear() in Resultado does not start another
  // reading.
  connect(ediCodBarra, &QLineEdit::textEdited, this, [this](const QString& t) { Protegido([&] { ediCodBarraChange(t); }); });
  resize(820, 500);
}

// Conf must be loaded before Atualiza, which draws from its list and counters.
void TfrmConPecasJanela::Conferir(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  Conf.Carrega(condicao, valores);
  Atualiza();
  if (griPecas->rowCount() > 0) griPecas->setCurrentCell(0, 0);
}

// The common end of both ways of reading: the field is emptied and focused whatever the outcome,
// ready for the next code.
void TfrmConPecasJanela::Resultado(const confpecas::TResultadoLeitura& r) {
  if (!r.Mensagem.isEmpty()) ui::ShowMessage(r.Mensagem);
  ediCodBarra->clear();
  ediCodBarra->setFocus();
  Atualiza();
}

void TfrmConPecasJanela::ediCodBarraChange(const QString& texto) {
  const confpecas::TResultadoLeitura r = Conf.LeAoDigitar(texto);
  // While the code is incomplete there is neither a reading nor a message, and the field has to
  // keep what was typed so far.
  if (r.Lida || !r.Mensagem.isEmpty()) Resultado(r);
}

// Unlike typing, this always ends in Resultado, so a code that was not accepted is cleared as
// well.
void TfrmConPecasJanela::btnIncluirClick() { Resultado(Conf.LeAoConfirmar(ediCodBarra->text())); }

void TfrmConPecasJanela::btnOKClick() {
  // If this raises, the lines below do not run: no success message appears and the window stays
  // open with its readings.
  Conf.Confirma();
  ui::ShowMessage(QString::fromUtf8("Conferência Registrada."));
  // Set before done() so that the guards in reject and closeEvent no longer hold the window back.
  fechando_ = true;
  done(ui::mrOk);
}

void TfrmConPecasJanela::btnCancelaClick() {
  Conf.Cancela();
  fechando_ = true;
  done(ui::mrCancel);
}

// With readings neither confirmed nor cancelled the window refuses to go and asks for one of the
// two buttons. Escape arrives here, and closeEvent makes the same test for the window frame's
// close button.
void TfrmConPecasJanela::reject() {
  if (!fechando_ && Conf.Alterado()) {
    ui::ShowMessage(QString::fromUtf8("Dados foram Alterados.  Para Confirmar Pressione o \rbotão Confirmar e para Cancelar o botão Cancelar."));
    return;
  }
  TfTovOkCan::reject();
}

void TfrmConPecasJanela::closeEvent(QCloseEvent* e) {
  if (!fechando_ && Conf.Alterado()) {
    ui::ShowMessage(QString::fromUtf8("Dados foram Alterados.  Para Confirmar Pressione o \rbotão Confirmar e para Cancelar o botão Cancelar."));
    // The event must be ignored explicitly, or the window would close after the message.
    e->ignore();
    return;
  }
  TfTovOkCan::closeEvent(e);
}

// Rebuilds the whole grid from Conf.Pecas, in that order, and takes the three totals from Conf
// instead of counting rows. Call it after each change to Conf.
void TfrmConPecasJanela::Atualiza() {
  const QBrush fundo = palette().button();
  griPecas->setRowCount(static_cast<int>(Conf.Pecas.size()));
  for (int r = 0; r < Conf.Pecas.size(); ++r) {
    const confpecas::TPeca& p = Conf.Pecas.at(r);
    griPecas->setItem(r, 0, Celula(p.CodBarra, fundo));
    griPecas->setItem(r, 1, Celula(QString::number(p.NuNota), fundo));
    griPecas->setItem(r, 2, Celula(QString::number(p.Sequencia), fundo));
    griPecas->setItem(r, 3, Celula(SimNao(p.Conferido), fundo));
    griPecas->setItem(r, 4, Celula(QString::number(p.CodProd), fundo));
    griPecas->setItem(r, 5, Celula(p.DescrProd, fundo));
    // User code 0 means that no one has checked the piece yet, so the cell stays empty; an invalid
    // check date is treated likewise.
    griPecas->setItem(r, 6, Celula(p.CodUsu ? QString::number(p.CodUsu) : QString(), fundo));
    griPecas->setItem(r, 7, Celula(p.NomeUsu, fundo));
    griPecas->setItem(r, 8, Celula(p.DtConf.isValid() ? p.DtConf.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString(), fundo));
  }
  griPecas->resizeColumnsToContents();
  labTotal->setText(QStringLiteral("Total de Peças  %1").arg(Conf.Total));
  labConferidas->setText(QStringLiteral("Conferidas  %1").arg(Conf.Conferidas));
  labAConferir->setText(QStringLiteral("A Conferir  %1").arg(Conf.AConferir));
}

// ---- the production situation ---------------------------------------------------------------

TfrmConsProduJanela::TfrmConsProduJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConsProdu"));
  setWindowTitle(QString::fromUtf8("Consultar Situação da Produção"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  griPedidos = new QTableWidget(0, 7, pnlCentro);
  griPedidos->setObjectName(QStringLiteral("griPedidos"));
  griPedidos->setHorizontalHeaderLabels({QStringLiteral("Pedido"), QStringLiteral("Qtd.Pronta"), QStringLiteral("Qtd.Pendente"),
                                         QStringLiteral("Qtd.Perda"), QStringLiteral("Qtd.Total"), QStringLiteral("Pronto"),
                                         QString::fromUtf8("Qtd.Peças do Item")});
  griPedidos->setSelectionBehavior(QAbstractItemView::SelectRows);
  corpo->addWidget(griPedidos, 1);
  griPecas = new QTableWidget(0, 12, pnlCentro);
  griPecas->setObjectName(QStringLiteral("griPecas"));
  griPecas->setHorizontalHeaderLabels({QString::fromUtf8("Descrição Produto"), QString::fromUtf8("Cód.Barra"),
                                       QString::fromUtf8("Cód.Etapa"), QStringLiteral("Nome Etapa"),
                                       QString::fromUtf8("Cód.Usuário"), QString::fromUtf8("Nome Usuário"),
                                       QStringLiteral("Entrada Etapa"), QStringLiteral("Fim Etapa"), QStringLiteral("Perda"),
                                       QStringLiteral("Pronto"), QStringLiteral("Conferido"), QString::fromUtf8("Dt.Conferência")});
  corpo->addWidget(griPecas, 1);
  // Empty grids as wide as their titles.
  griPedidos->resizeColumnsToContents();
  griPecas->resizeColumnsToContents();
  // This window has nothing to confirm, since a tick is stored when it is made. Only the leave
  // button remains, with its own handler in place of the inherited one.
  btnOK->hide();
  btnCancela->setText(QStringLiteral("&Sair"));
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnSairClick(); }); });
  // Moving to another order shows its pieces. Without a current cell the row is -1, which
  // MostraPecas answers with an empty grid.
  connect(griPedidos, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) { Protegido([&] { MostraPecas(r); }); });
  connect(griPedidos, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    // Setting items from code raises this signal too, so `preenchendo_` keeps Atualiza from
    // writing to the database. Column 5 is "Pronto", the one column with a box.
    if (preenchendo_ || !it || it->column() != 5) return;
    Protegido([&] {
      // The box has already changed when the write fails, so the grid is redrawn from Pedidos and
      // the exception goes on to Protegido, outside.
      try {
        MarcaPronto(it->row(), it->checkState() == Qt::Checked);
      } catch (...) {
        Atualiza();  // the box shows what is stored
        throw;
      }
    });
  });
  // Of the five access flags only the last is used: it decides whether the user may mark orders.
  // It is read here, before AbreConsulta draws the boxes that depend on it.
  bool ins = false, alt = false, exc = false, prop = false, esp = false;
  DmTSI().PegaAcessoForm(QStringLiteral("TfrmConsProdu"), ins, alt, exc, prop, esp);
  PodeMarcar = esp;
  resize(900, 560);
}

// Loads the orders and shows the first one. An empty result leaves the order grid without rows and
// selects nothing.
void TfrmConsProduJanela::AbreConsulta(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  Pedidos = confpecas::CarregaSituacao(DmTSI(), condicao, valores);
  Atualiza();
  if (!Pedidos.isEmpty()) {
    griPedidos->setCurrentCell(0, 5);
    // Called directly as well, because currentCellChanged stays silent when the current cell was
    // already the first one, as on a second load.
    MostraPecas(0);
  }
}

// Stores the mark of one order and redraws both grids. A row outside the list is ignored, but a
// missing right raises, so that the caller can put the box back.
void TfrmConsProduJanela::MarcaPronto(int linha, bool pronto) {
  if (linha < 0 || linha >= Pedidos.size()) return;
  if (!PodeMarcar) throw Exception(QString::fromUtf8("Usuário sem permissão para alterar a situação da produção."));
  // The row is replaced by the one that comes back from the database routine, so its quantities
  // follow the change; the flag is then set to what the user asked for.
  Pedidos[linha] = confpecas::MarcaPronto(DmTSI(), Pedidos.at(linha), pronto);
  Pedidos[linha].Pronto = pronto;
  Atualiza();
  MostraPecas(linha);
}

void TfrmConsProduJanela::MostraPecas(int linha) {
  // Emptied before the row is tested, so that the pieces of another order do not remain when no
  // order is selected.
  griPecas->setRowCount(0);
  if (linha < 0 || linha >= Pedidos.size()) return;
  // Lists the pieces of the whole note by bar code. The joins to the production records, steps and
  // users are left joins, so a piece that has not entered production still appears, with those
  // cells empty. Among the records with the same NUREG only the one with the highest SEQREG
  // counts, which shows the latest step and not the full course.
  const QList<QVariantMap> pecas = conv::Linhas(
      DmTSI().dba,
      QStringLiteral("SELECT PRO.DESCRPROD, IPR.CODBARRA, ACO.CODETAPA, ETA.NOMEETAPA, ACO.CODUSU, USU.NOMEUSU, ACO.DHINICIO,"
                     " ACO.DHFIM, IPR.PRONTO, IPR.PERDA, IPR.CONFERIDO, IPR.DTCONF FROM TGFIPR IPR"
                     " LEFT JOIN TGPACO ACO ON ACO.NUNOTA = IPR.NUNOTA AND ACO.SEQUENCIA = IPR.SEQUENCIA"
                     " AND ACO.CODBARRA = IPR.CODBARRA AND ACO.SEQREG = (SELECT MAX(AM.SEQREG) FROM TGPACO AM"
                     " WHERE AM.NUREG = ACO.NUREG)"
                     " LEFT JOIN TGFETA ETA ON ETA.CODETAPA = ACO.CODETAPA LEFT JOIN TSIUSU USU ON USU.CODUSU = ACO.CODUSU"
                     " JOIN TGFITE ITE ON IPR.NUNOTA = ITE.NUNOTA AND IPR.SEQUENCIA = ITE.SEQUENCIA"
                     " JOIN TGFPRO PRO ON ITE.CODPROD = PRO.CODPROD WHERE IPR.NUNOTA = :NUNOTA ORDER BY IPR.CODBARRA"),
      conv::Nota(Pedidos.at(linha).NuNota));
  const QBrush fundo = palette().button();
  // A null date, such as the end of a step still under way, gives an empty cell.
  auto data = [](const QVariant& v) {
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
  };
  griPecas->setRowCount(static_cast<int>(pecas.size()));
  for (int r = 0; r < pecas.size(); ++r) {
    const QVariantMap& p = pecas.at(r);
    // The order has to match the twelve column titles set in the constructor, as the texts are
    // placed by position.
    const QStringList textos = {conv::Texto(p, "DESCRPROD"),
                                conv::Texto(p, "CODBARRA"),
                                conv::Texto(p, "CODETAPA"),
                                conv::Texto(p, "NOMEETAPA"),
                                conv::Texto(p, "CODUSU"),
                                conv::Texto(p, "NOMEUSU"),
                                data(p.value(QStringLiteral("DHINICIO"))),
                                data(p.value(QStringLiteral("DHFIM"))),
                                SimNao(conv::Texto(p, "PERDA") == QLatin1String("S")),
                                SimNao(conv::Texto(p, "PRONTO") == QLatin1String("S")),
                                SimNao(conv::Texto(p, "CONFERIDO") == QLatin1String("S")),
                                data(p.value(QStringLiteral("DTCONF")))};
    for (int c = 0; c < textos.size(); ++c) griPecas->setItem(r, c, Celula(textos.at(c), fundo));
  }
  griPecas->resizeColumnsToContents();
}

// Approves each order flagged ready, which takes in those already flagged when loaded and not just
// those ticked now. Without the right to mark, the window simply closes.
void TfrmConsProduJanela::btnSairClick() {
  if (PodeMarcar)
    for (const confpecas::TSituacaoPedido& s : Pedidos)
      if (s.Pronto) {
        // One transaction per order: if the third of five fails, the first two stay approved, the
        // rest are not tried and the window remains open, since done() is not reached.
        db::Transaction t(DmTSI().dba);
        confpecas::AprovaPedido(DmTSI(), s.NuNota);
        t.Commit();
      }
  done(ui::mrCancel);
}

void TfrmConsProduJanela::Atualiza() {
  // Raised for the whole fill, because each setItem below can signal a change in column 5 that
  // would otherwise count as a click of the user.
  preenchendo_ = true;
  const QBrush fundo = palette().button();
  griPedidos->setRowCount(static_cast<int>(Pedidos.size()));
  for (int r = 0; r < Pedidos.size(); ++r) {
    const confpecas::TSituacaoPedido& s = Pedidos.at(r);
    griPedidos->setItem(r, 0, Celula(QString::number(s.NuNota), fundo));
    griPedidos->setItem(r, 1, Celula(QString::number(s.QtdPronta), fundo));
    griPedidos->setItem(r, 2, Celula(QString::number(s.QtdNPronta), fundo));
    griPedidos->setItem(r, 3, Celula(QString::number(s.QtdPerda), fundo));
    griPedidos->setItem(r, 4, Celula(QString::number(s.QtdTotal), fundo));
    auto* pronto = new QTableWidgetItem(SimNao(s.Pronto));
    // The box can be ticked, but the "Sim" or "Não" beside it cannot be typed over.
    pronto->setFlags((pronto->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    // A disabled item still shows its state but does not react to clicks; MarcaPronto tests the
    // right again.
    if (!PodeMarcar) pronto->setFlags(pronto->flags() & ~Qt::ItemIsEnabled);
    pronto->setCheckState(s.Pronto ? Qt::Checked : Qt::Unchecked);
    griPedidos->setItem(r, 5, pronto);
    griPedidos->setItem(r, 6, Celula(QString::number(s.QtdPeca), fundo));
  }
  griPedidos->resizeColumnsToContents();
  // Lowered only after the last item is in place; from here on a change in the column is the
  // user's.
  preenchendo_ = false;
}

// ---- the services ---------------------------------------------------------------------------

void TfrmConPecasServico::CarregaPecas(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  // Only keeps the filter; the database is read when Exibe opens the window. A later call replaces
  // the filter of an earlier one.
  condicao_ = condicao;
  valores_ = valores;
}

// Needs CarregaPecas first. The window lives for this call only, so each display starts from
// freshly loaded data, and the caller gets the dialog's result: mrOk after a confirmed check,
// mrCancel after the cancel button.
int TfrmConPecasServico::Exibe() {
  TfrmConPecasJanela j;
  j.Conferir(condicao_, valores_);
  return j.exec();
}

void TfrmConsProduServico::CarregaSituacao(const QString& condicao, const QList<QPair<QString, qint64>>& valores) {
  condicao_ = condicao;
  valores_ = valores;
}

// Works like the piece check, but the leave button ends with mrCancel even when orders were marked
// or approved, so the result does not tell whether anything changed.
int TfrmConsProduServico::Exibe() {
  TfrmConsProduJanela j;
  j.AbreConsulta(condicao_, valores_);
  return j.exec();
}

// Has to run before other code asks for these services or windows by name. Each factory call makes
// a new service, given the application object that exists at that moment.
void RegistraConferenciaPecas(TModeloMenu& modelo) {
  RegistroFrmConPecas::Registra([] { return new TfrmConPecasServico(QCoreApplication::instance()); });
  RegistroFrmConsProdu::Registra([] { return new TfrmConsProduServico(QCoreApplication::instance()); });
  // Only the production window gets a menu entry here. Its name "TfrmConsProdu" also appears in
  // the access lookup of the constructor and in the class registration below, so the three should
  // change together.
  modelo.RegistraTela(11, kCodigoTelaConsProdu,
                      {QStringLiteral("Comercial"), QStringLiteral("Compras"), QString::fromUtf8("Consultar Situação da Produção")},
                      QStringLiteral("TfrmConsProdu"));
  ui::RegistraClasse(QStringLiteral("TfrmConPecas"), [](QWidget* p) -> QWidget* { return new TfrmConPecasJanela(p); });
  ui::RegistraClasse(QStringLiteral("TfrmConsProdu"), [](QWidget* p) -> QWidget* { return new TfrmConsProduJanela(p); });
}
