#include "pos/cash/forms/frmFinanceiro.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/servicos/IFrmPesq.h"
#include "finance/listasPesquisa.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfVexPDV.h"

namespace frmFinanceiro {

// The picture of a tile: a coloured square with the tile's key.
QIcon IconeTile(const TTileFinanceiro& t) {
  QPixmap p(48, 48);
  p.fill(t.tipo == QLatin1Char('G') ? QColor(0x2e, 0x6d, 0xa4) : QColor(0x3a, 0x8d, 0x4f));
  QPainter pintor(&p);
  pintor.setPen(Qt::white);
  QFont f = pintor.font();
  f.setPointSize(18);
  f.setBold(true);
  pintor.setFont(f);
  pintor.drawText(p.rect(), Qt::AlignCenter, t.chave);
  return QIcon(p);
}

QString TextoDinheiro(num::Decimal v) { return v.TextoRegional(2); }

// The bank cell is typed in an editor with a search button at its end: the
// bank chosen in the search window goes into the cell.
class EditorBanco : public QStyledItemDelegate {
 public:
  explicit EditorBanco(TfrmFinanceiro* tela) : QStyledItemDelegate(tela), tela_(tela) {}
  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    auto* editor = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(pai, opcao, indice));
    if (!editor) editor = new QLineEdit(pai);
    editor->setObjectName(QStringLiteral("edtBanco"));
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintor.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("..."));
    pintor.end();
    QAction* acao = editor->addAction(QIcon(p), QLineEdit::TrailingPosition);
    acao->setObjectName(QStringLiteral("actPesquisaBanco"));
    acao->setToolTip(QStringLiteral("Pesquisa de bancos"));
    TfrmFinanceiro* tela = tela_;
    QObject::connect(acao, &QAction::triggered, editor, [tela, editor] {
      const QString banco = tela->PesquisaBanco();
      if (!banco.isEmpty()) editor->setText(banco);
    });
    return editor;
  }

 private:
  TfrmFinanceiro* tela_;
};

}  // namespace frmFinanceiro

using namespace frmFinanceiro;

TfrmFinanceiro::TfrmFinanceiro(QWidget* parent) : TfTovOkCan(parent), Financeiro(DmTSI()) {
  setObjectName(QStringLiteral("frmFinanceiro"));
  setWindowTitle(QStringLiteral("Financeiro do Cupom"));
  HelpContext = 1814;
  auto* raiz = new QVBoxLayout(pnlCentro);
  lstTiles = new QListWidget(pnlCentro);
  lstTiles->setObjectName(QStringLiteral("lstTiles"));
  lstTiles->setViewMode(QListView::IconMode);
  lstTiles->setIconSize(QSize(48, 48));
  lstTiles->setGridSize(QSize(136, 84));
  lstTiles->setMovement(QListView::Static);
  lstTiles->setResizeMode(QListView::Adjust);
  lstTiles->setWrapping(true);
  lstTiles->setMinimumSize(5 * 136 + 8, 2 * 84 + 8);
  raiz->addWidget(lstTiles);
  connect(lstTiles, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Protegido([this, item] { EscolheTile(lstTiles->row(item)); }); });
  connect(lstTiles, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Protegido([this, item] { EscolheTile(lstTiles->row(item)); }); });

  auto* linhaValor = new QHBoxLayout;
  lblTitulo = new QLabel(QStringLiteral("Título"), pnlCentro);
  lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
  edtValor = new QLineEdit(pnlCentro);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  edtValor->setMaximumWidth(140);
  edtValor->hide();
  connect(edtValor, &QLineEdit::returnPressed, this, [this] { Protegido([this] { SaiValor(); }); });
  linhaValor->addWidget(lblTitulo, 1);
  linhaValor->addWidget(edtValor);
  raiz->addLayout(linhaValor);

  grdTitulos = new QTableWidget(0, 10, pnlCentro);
  grdTitulos->setObjectName(QStringLiteral("grdTitulos"));
  grdTitulos->setHorizontalHeaderLabels({QStringLiteral("Db"), QStringLiteral("Vencimento"), QStringLiteral("Prazo"),
                                         QStringLiteral("Cód.Parc."), QStringLiteral("Cód.Título"), QStringLiteral("Valor"),
                                         QStringLiteral("Vlr.Pago"), QStringLiteral("Banco"), QStringLiteral("Nº Documento"),
                                         QStringLiteral("Histórico")});
  grdTitulos->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // A typed cell goes through the title rules; the grid is read again
  // whatever the outcome, so that it shows what the title holds.
  connect(grdTitulos, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (carregando_) return;
    static const char* const kColunas[] = {"", "DTVENC", "PRAZO", "", "", "VLRDESDOB", "VLRCHEQUE", "CODBCO", "NOSSONUM",
                                           "HISTORICO"};
    const QString coluna = QLatin1String(kColunas[item->column()]);
    const QString texto = item->text();
    Protegido([&] { Financeiro.AlteraTitulo(coluna, texto); });
    CarregaTitulos();
    MostraTotais();
  });
  grdTitulos->setItemDelegateForColumn(7, new EditorBanco(this));
  grdTitulos->verticalHeader()->hide();
  grdTitulos->setMaximumHeight(110);
  raiz->addWidget(grdTitulos);

  auto* rodape = new QGridLayout;
  auto figura = [&](const char* nome, const char* rotulo, int coluna) {
    auto* l = new QLabel(pnlCentro);
    l->setObjectName(QLatin1String(nome));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    l->setFont(f);
    rodape->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlCentro), 0, coluna);
    rodape->addWidget(l, 1, coluna);
    return l;
  };
  lblTotalCupom = figura("lblTotalCupom", "Total Cupom", 0);
  lblTroco = figura("lblTroco", "Valor Troco", 1);
  lblTotalFinanceiro = figura("lblTotalFinanceiro", "Total Financeiro", 2);
  lblPendente = figura("lblPendente", "Valor Pendente", 3);
  raiz->addLayout(rodape);

  btnGrupos = new QPushButton(QStringLiteral("&Grupos"), pnlBotoes);
  btnGrupos->setObjectName(QStringLiteral("btnGrupos"));
  btnParcelas = new QPushButton(QStringLiteral("&Parcelas"), pnlBotoes);
  btnParcelas->setObjectName(QStringLiteral("btnParcelas"));
  btnVoltar = new QPushButton(QStringLiteral("&Voltar nos itens"), pnlBotoes);
  btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
  btnVoltar->setMinimumWidth(btnVoltar->fontMetrics().horizontalAdvance(btnVoltar->text()) + 24);
  if (auto* barra = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) {
    barra->insertWidget(0, btnVoltar);
    barra->insertWidget(0, btnParcelas);
    barra->insertWidget(0, btnGrupos);
  }
  btnParcelas->hide();
  btnVoltar->hide();
  btnGrupos->hide();
  btnCancela->setText(QStringLiteral("Cancelar"));
  connect(btnGrupos, &QPushButton::clicked, this, [this] { Protegido([this] { Grupos(); }); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { Voltar(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
}

void TfrmFinanceiro::MostraTiles() {
  lstTiles->clear();
  for (const TTileFinanceiro& t : Financeiro.Tiles) {
    auto* item = new QListWidgetItem(IconeTile(t), t.descricao, lstTiles);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  }
  btnGrupos->setVisible(Financeiro.GrupoAtual != 0 || Financeiro.TemGrupos());
  btnGrupos->setEnabled(Financeiro.GrupoAtual != 0);
}

void TfrmFinanceiro::CarregaTitulos() {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT FIN.DESDOBRAMENTO, FIN.DTVENC, FIN.CODPARC, FIN.CODTIPTIT, TIT.DESCRTIPTIT, FIN.VLRDESDOB, FIN.VLRCHEQUE, "
      "FIN.CODBCO, FIN.NOSSONUM, FIN.HISTORICO, CAB.DTNEG FROM TGFFIN FIN JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA "
      "LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT WHERE FIN.NUNOTA = :NUNOTA AND FIN.NUNOTA <> 0 AND "
      "(FIN.NUFIN = :NUFIN) AND (FIN.DESDOBDUPL IS NULL OR FIN.DESDOBDUPL NOT IN ('M', 'V', 'F', 'K')) ORDER BY FIN.NUFIN")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(Financeiro.NuNota);
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(Financeiro.NuFin);
  q.Open();
  carregando_ = true;
  grdTitulos->setRowCount(0);
  for (; !q.Eof(); q.Next()) {
    const int linha = grdTitulos->rowCount();
    grdTitulos->insertRow(linha);
    const QDate venc = os::ToQDate(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
    const QDate neg = os::ToQDate(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    const QStringList celulas{
        q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString(),
        venc.toString(QStringLiteral("dd/MM/yyyy")),
        QString::number(venc.isValid() && neg.isValid() ? neg.daysTo(venc) : 0),
        q.FieldByName(QStringLiteral("CODPARC")).AsString(),
        q.FieldByName(QStringLiteral("CODTIPTIT")).AsString() + QStringLiteral(" - ") +
            q.FieldByName(QStringLiteral("DESCRTIPTIT")).AsString().trimmed(),
        TextoDinheiro(num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat())),
        TextoDinheiro(num::Decimal::De(q.FieldByName(QStringLiteral("VLRCHEQUE")).AsFloat())),
        q.FieldByName(QStringLiteral("CODBCO")).AsString(),
        q.FieldByName(QStringLiteral("NOSSONUM")).AsString(),
        q.FieldByName(QStringLiteral("HISTORICO")).AsString()};
    for (int c = 0; c < celulas.size(); ++c) {
      auto* celula = new QTableWidgetItem(celulas.at(c));
      // "Db", "Cód.Parc." and the type (chosen by its tile) are not typed.
      if (c == 0 || c == 3 || c == 4) celula->setFlags(celula->flags() & ~Qt::ItemIsEditable);
      grdTitulos->setItem(linha, c, celula);
    }
  }
  grdTitulos->resizeColumnsToContents();
  // Room for the bank's code beside its search button.
  grdTitulos->setColumnWidth(7, qMax(grdTitulos->columnWidth(7), 72));
  carregando_ = false;
}

void TfrmFinanceiro::MostraTotais() {
  Financeiro.CalculaTotais();
  lblTotalCupom->setText(TextoDinheiro(Financeiro.VlrNota));
  lblTroco->setText(TextoDinheiro(Financeiro.Troco));
  lblTotalFinanceiro->setText(TextoDinheiro(Financeiro.TotalFinanceiro));
  lblPendente->setText(TextoDinheiro(num::Decimal()));
  lblPendente->setStyleSheet(Financeiro.Pendente > num::Decimal() ? QStringLiteral("color: red")
                                                                   : QStringLiteral("color: navy"));
}

void TfrmFinanceiro::Prepara(qint64 nuFin) {
  Financeiro.NuFin = nuFin;
  Financeiro.AbreTiles(0);
  MostraTiles();
  lblTitulo->setText(QStringLiteral("Título: ") + TextoDinheiro(Financeiro.ValorPendente()));
  CarregaTitulos();
  // The point of sale's colours on the labels, the panel and the tiles.
  TDmTSI& dm = DmTSI();
  dm.AplicaCores(pnlCentro);
  dm.AplicaCores(lstTiles);
  for (QLabel* l : pnlCentro->findChildren<QLabel*>()) dm.AplicaCores(l);
  // The tiles' texts in the labels' colour, readable on the tiles' colour.
  if (dm.CorFonte >= 0) {
    QPalette p = lstTiles->palette();
    p.setColor(QPalette::Text, lblTotalCupom->palette().color(QPalette::WindowText));
    lstTiles->setPalette(p);
  }
  MostraTotais();
  lstTiles->setFocus();
}

QString TfrmFinanceiro::PesquisaBanco() {
  if (!bancos_) bancos_ = new TListasPesquisa(this, &DmTSI().dba);
  db::DataSet* lista = bancos_->Lista(QStringLiteral("CODBCO"));
  if (!lista || Pesq().Pesquisa(this, *lista, QStringLiteral("Bancos"), TListasPesquisa::MostraPesquisa) != ui::mrOk ||
      lista->IsEmpty())
    return {};
  return lista->FieldByName(QStringLiteral("CODBCO")).AsString().trimmed();
}

int TfrmFinanceiro::Exibe(qint64 nuFin) {
  Prepara(nuFin);
  return exec();
}

void TfrmFinanceiro::EscolheTile(int indice) {
  if (indice < 0 || indice >= Financeiro.Tiles.size()) return;
  const QString descricao = Financeiro.Tiles.at(indice).descrTipTit;
  if (Financeiro.EscolheTile(indice)) {
    MostraTiles();
    return;
  }
  lblTitulo->setText(descricao);
  edtValor->setText(Financeiro.ValorPendente().TextoRegional(2, false));
  edtValor->show();
  edtValor->setFocus();
  edtValor->selectAll();
}

void TfrmFinanceiro::SaiValor() {
  const QString texto = edtValor->text().trimmed();
  const num::Decimal valor = num::Decimal::DeTextoRegional(texto).value_or(num::Decimal());
  try {
    Financeiro.InformaValor(valor, !texto.isEmpty());
  } catch (...) {
    edtValor->setFocus();
    throw;
  }
  edtValor->clear();
  edtValor->hide();
  CarregaTitulos();
  MostraTotais();
  if (Financeiro.GrupoAtual != 0) {
    Financeiro.AbreTiles(0);
    MostraTiles();
  }
  lblTitulo->setText(QStringLiteral("Título"));
  lstTiles->setFocus();
}

void TfrmFinanceiro::Grupos() {
  Financeiro.AbreTiles(0);
  MostraTiles();
  lstTiles->setFocus();
}

void TfrmFinanceiro::Voltar() {
  VoltouNosItens = true;
  done(ui::mrCancel);
}

void TfrmFinanceiro::keyPressEvent(QKeyEvent* e) {
  if (!edtValor->isVisible()) {
    const QString texto = e->text();
    if (texto.size() == 1) {
      const int i = Financeiro.TileDaTecla(texto.at(0));
      if (i >= 0) {
        Protegido([this, i] { EscolheTile(i); });
        return;
      }
    }
    if (e->key() == Qt::Key_Backspace && Financeiro.GrupoAtual != 0) {
      Protegido([this] { Grupos(); });
      return;
    }
  }
  TfTovOkCan::keyPressEvent(e);
}

void TfrmFinanceiro::reject() {
  if (ui::MessageDlg(QStringLiteral("Se você usar o botão Cancelar, o Cupom será\r\ncancelado no sistema e na impressora.\r\n\r\n"
                                    "Tem certeza que quer cancelar?"),
                     ui::MsgDlgType::Warning, ui::mbYesNo, ui::mbNo) != ui::mrYes)
    return;
  done(ui::mrCancel);
}

void RegistraFinanceiroCupom() {
  TdmEcfVexPDV::ExibeFinanceiro() = [](TdmEcfVexPDV& ecf, qint64 nuNota, qint64 nuFin, bool voltarVisivel) {
    TfrmFinanceiro janela;
    janela.DefineCabecalho(nuNota);
    janela.btnVoltar->setVisible(voltarVisivel);
    const int resultado = janela.Exibe(nuFin);
    if (janela.VoltouNosItens) ecf.VoltarNosItens = true;
    return resultado == ui::mrOk ? 1 : 2;
  };
}
