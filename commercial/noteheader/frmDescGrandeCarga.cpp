#include "commercial/noteheader/frmDescGrandeCarga.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/forms/frmMsg_F12.h"
#include "base/frmPesq.h"
#include "base/rotinas.h"
#include "base/servicos/IDmAtraso.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "commercial/noteheader/gravaDescontos.h"
#include "commercial/noteheader/visor.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace dn = descontos_nota;
using os::FormatFloat;
using os::StrToFloat;

namespace {
namespace frmDescGrandeCarga {

const QString kFormato = QStringLiteral("#,##0.00;#,##0.00-");

using num::Decimal;

// An amount, percentage or quantity column as read, in the decimal type.
Decimal ValorDaColuna(const db::Field& f) { return num::Dec(f.AsFloat()); }
// A value typed into a field of the dialog (blank is zero).
Decimal DigitadoNosDescontos(const QString& texto) {
  return texto.trimmed().isEmpty() ? Decimal() : num::Dec(StrToFloat(texto));
}
QString Mostrado(Decimal v) { return FormatFloat(kFormato, v.Valor()); }

// The open cell editor of the grid (a value still being typed), or null.
QWidget* EditorDaGrade(QTableWidget* g) {
  for (QWidget* w : g->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) return w;
  return nullptr;
}
bool EditorAberto(QTableWidget* g) { return EditorDaGrade(g) != nullptr; }

}  // namespace frmDescGrandeCarga
}  // namespace

TfrmDescGrandeCarga::TfrmDescGrandeCarga(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmDescGrandeCarga"));
  setWindowTitle(QStringLiteral("Descontos: Promocional/Grande Carga/Progressivo"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  lblTitulo = new QLabel(pnlCentro);
  lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
  raiz->addWidget(lblTitulo);
  auto* divisor = new QSplitter(Qt::Vertical, pnlCentro);
  raiz->addWidget(divisor);

  auto* superior = new QWidget(divisor);
  auto* sup = new QHBoxLayout(superior);
  auto* pnlPromocional = new QWidget(superior);
  pnlPromocional->setObjectName(QStringLiteral("pnlPromocional"));
  auto* fp = new QFormLayout(pnlPromocional);
  ediVlrNotaSemFrete = Visor(pnlPromocional, "ediVlrNotaSemFrete", Qt::AlignRight, true);
  fp->addRow(QStringLiteral("Vlr.Nota - Frete:"), ediVlrNotaSemFrete);
  ediVLRDESCPROM = new QLineEdit(pnlPromocional);
  ediVLRDESCPROM->setObjectName(QStringLiteral("ediVLRDESCPROM"));
  fp->addRow(QStringLiteral("Desconto Promocional"), ediVLRDESCPROM);
  ediPERCDESC = new QLineEdit(pnlPromocional);
  ediPERCDESC->setObjectName(QStringLiteral("ediPERCDESC"));
  fp->addRow(QStringLiteral("% Desc."), ediPERCDESC);
  ediVLRDESC = new QLineEdit(pnlPromocional);
  ediVLRDESC->setObjectName(QStringLiteral("ediVLRDESC"));
  fp->addRow(QStringLiteral("Desconto Grande Carga"), ediVLRDESC);
  chkPRIPARFIXA = new QCheckBox(QStringLiteral("Usar a primeira parcela fixa?"), pnlPromocional);
  chkPRIPARFIXA->setObjectName(QStringLiteral("chkPRIPARFIXA"));
  fp->addRow(chkPRIPARFIXA);
  ediTotalDescProm = Visor(pnlPromocional, "ediTotalDescProm", Qt::AlignRight, true);
  fp->addRow(QStringLiteral("Desc.Prom. + Desc.GC:"), ediTotalDescProm);
  ediValorProdutos1 = Visor(pnlPromocional, "ediValorProdutos1", Qt::AlignRight, true);
  fp->addRow(QStringLiteral("Valor Produtos 1:"), ediValorProdutos1);
  auto* excluiGC = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), pnlPromocional);
  excluiGC->setContext(Qt::WidgetWithChildrenShortcut);
  connect(excluiGC, &QShortcut::activated, this, [this] { Protegido([this] { ExcluiGrandeCarga(); }); });
  sup->addWidget(pnlPromocional);

  auto* pnlProgressivo = new QWidget(superior);
  pnlProgressivo->setObjectName(QStringLiteral("pnlProgressivo"));
  auto* vp = new QVBoxLayout(pnlProgressivo);
  vp->addWidget(new QLabel(QStringLiteral("Descontos Progressivos"), pnlProgressivo));
  grdTGFNDP = new QTableWidget(0, 6, pnlProgressivo);
  grdTGFNDP->setObjectName(QStringLiteral("grdTGFNDP"));
  grdTGFNDP->setHorizontalHeaderLabels({QStringLiteral("Ordem"), QStringLiteral("Tipo Desc.Prog."),
                                        QStringLiteral("Descrição"), QStringLiteral("% Desconto"),
                                        QStringLiteral("Valor Desconto"), QStringLiteral("Base Desconto")});
  // Ctrl+Del deletes the current row; Esc drops the row being inserted.
  auto* excluir = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), grdTGFNDP);
  excluir->setContext(Qt::WidgetShortcut);
  connect(excluir, &QShortcut::activated, this, [this] {
    Protegido([this] {
      const int l = grdTGFNDP->currentRow();
      if (l == ndp.size() && tipoNovo != 0) CancelaProgressivo();
      else ExcluiProgressivo(l);
    });
  });
  auto* cancelar = new QShortcut(QKeySequence(Qt::Key_Escape), grdTGFNDP);
  cancelar->setContext(Qt::WidgetShortcut);
  connect(cancelar, &QShortcut::activated, this, [this] { if (tipoNovo != 0) CancelaProgressivo(); });
  grdTGFNDP->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  grdTGFNDP->setMinimumHeight(110);
  vp->addWidget(grdTGFNDP);
  btnPesqTipoDesc = new QPushButton(QStringLiteral("Tipo Desc.Prog. ..."), pnlProgressivo);
  btnPesqTipoDesc->setObjectName(QStringLiteral("btnPesqTipoDesc"));
  vp->addWidget(btnPesqTipoDesc);
  connect(btnPesqTipoDesc, &QPushButton::clicked, this, [this] { Protegido([this] { PesquisaTipoDesc(); }); });
  auto* fg = new QFormLayout();
  ediTotalValorDescProg = Visor(pnlProgressivo, "ediTotalValorDescProg", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Total Valor Desc.Prog.:"), ediTotalValorDescProg);
  ediTotalPercDescProg = Visor(pnlProgressivo, "ediTotalPercDescProg", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Total Perc.Desc.Prog.:"), ediTotalPercDescProg);
  ediValorProdutos2 = Visor(pnlProgressivo, "ediValorProdutos2", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Valor Produtos 2:"), ediValorProdutos2);
  calPERCDESCPROGEXT = new QLineEdit(pnlProgressivo);
  calPERCDESCPROGEXT->setObjectName(QStringLiteral("calPERCDESCPROGEXT"));
  fg->addRow(QStringLiteral("Perc.Desc.Prog.Extra:"), calPERCDESCPROGEXT);
  ediVLRDESCPROGEXT = Visor(pnlProgressivo, "ediVLRDESCPROGEXT", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Valor Desc.Prog.Extra:"), ediVLRDESCPROGEXT);
  ediValorProdutos3 = Visor(pnlProgressivo, "ediValorProdutos3", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Valor Produtos 3:"), ediValorProdutos3);
  ediValorFrete1 = Visor(pnlProgressivo, "ediValorFrete1", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Valor Frete 1:"), ediValorFrete1);
  ediProdutoFrete = Visor(pnlProgressivo, "ediProdutoFrete", Qt::AlignRight, true);
  fg->addRow(QStringLiteral("Produtos + Frete:"), ediProdutoFrete);
  vp->addLayout(fg);
  sup->addWidget(pnlProgressivo);

  auto* pnlFinanceiro = new QWidget(divisor);
  pnlFinanceiro->setObjectName(QStringLiteral("pnlFinanceiro"));
  auto* vf = new QVBoxLayout(pnlFinanceiro);
  vf->addWidget(new QLabel(QStringLiteral("Financeiro"), pnlFinanceiro));
  grdTGFFIN = new QTableWidget(0, 11, pnlFinanceiro);
  grdTGFFIN->setObjectName(QStringLiteral("grdTGFFIN"));
  grdTGFFIN->setHorizontalHeaderLabels(
      {QStringLiteral("Vlr.Parc.Original"), QStringLiteral("Parcela"), QStringLiteral("Dt.Vencimento"),
       QStringLiteral("Prazo"), QStringLiteral("Vlr.Produtos"), QStringLiteral("Vlr.Juro Prod."),
       QStringLiteral("Vlr.Tot.Prod."), QStringLiteral("Vlr.Frete"), QStringLiteral("Vlr.Juro Frete"),
       QStringLiteral("Vlr.Tot.Frete"), QStringLiteral("Total da Parcela")});
  grdTGFFIN->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  vf->addWidget(grdTGFFIN);
  // The instalments' navigator: no insert or delete.
  auto* nav = new QHBoxLayout();
  const QList<QPair<const char*, QString>> botoes{
      {"nbFirst", QStringLiteral("|<")}, {"nbPrior", QStringLiteral("<")},  {"nbNext", QStringLiteral(">")},
      {"nbLast", QStringLiteral(">|")},  {"nbEdit", QStringLiteral("Editar")}, {"nbPost", QStringLiteral("Gravar")},
      {"nbCancel", QStringLiteral("Cancelar")}};
  for (const auto& b : botoes) {
    auto* t = new QToolButton(pnlFinanceiro);
    t->setObjectName(QLatin1String(b.first));
    t->setText(b.second);
    t->setAutoRaise(true);
    const QString nome = QLatin1String(b.first);
    connect(t, &QToolButton::clicked, this, [this, nome] { Protegido([&] { NavegaParcelas(nome); }); });
    nav->addWidget(t);
  }
  nav->addStretch();
  vf->addLayout(nav);
  auto* ff = new QHBoxLayout();
  auto par = [&](const QString& rotulo, QLineEdit* e) {
    auto* l = new QLabel(rotulo, pnlFinanceiro);
    l->setBuddy(e);
    ff->addWidget(l);
    ff->addWidget(e);
  };
  ediValorProdutos4 = Visor(pnlFinanceiro, "ediValorProdutos4", Qt::AlignRight, true);
  par(QStringLiteral("Valor Produtos 4:"), ediValorProdutos4);
  ediValorFrete2 = Visor(pnlFinanceiro, "ediValorFrete2", Qt::AlignRight, true);
  par(QStringLiteral("Valor Frete 2:"), ediValorFrete2);
  ediPrazoMedParc = Visor(pnlFinanceiro, "ediPrazoMedParc", Qt::AlignRight, true);
  par(QStringLiteral("Prazo Médio:"), ediPrazoMedParc);
  ediJuros = Visor(pnlFinanceiro, "ediJuros", Qt::AlignRight, true);
  par(QStringLiteral("% Juro ao Mês:"), ediJuros);
  ediJuroProdutos = Visor(pnlFinanceiro, "ediJuroProdutos", Qt::AlignRight, true);
  par(QStringLiteral("Juro Produtos:"), ediJuroProdutos);
  ediJuroFrete = Visor(pnlFinanceiro, "ediJuroFrete", Qt::AlignRight, true);
  par(QStringLiteral("Juro Frete:"), ediJuroFrete);
  ediTotalProdutos = Visor(pnlFinanceiro, "ediTotalProdutos", Qt::AlignRight, true);
  par(QStringLiteral("Total Produtos:"), ediTotalProdutos);
  ediTotalFrete = Visor(pnlFinanceiro, "ediTotalFrete", Qt::AlignRight, true);
  par(QStringLiteral("Total Frete:"), ediTotalFrete);
  vf->addLayout(ff);

  // The button bar: "Co&nfirmar" (not default), "&OK", "&Cancelar e Sair".
  auto* bar = pnlBotoes->layout();
  auto* lblFinal = new QLabel(QStringLiteral("Valor Final:"), pnlBotoes);
  ediValorFinal = Visor(pnlBotoes, "ediValorFinal", Qt::AlignRight, true);
  lblFinal->setBuddy(ediValorFinal);
  if (bar) {
    bar->addWidget(lblFinal);
    bar->addWidget(ediValorFinal);
  }
  btnOK->setText(QStringLiteral("Co&nfirmar"));
  btnOK->setProperty("Glyph", QStringLiteral("SETABAI"));
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);
  btnSalvarSair = new QPushButton(QStringLiteral("&OK"), pnlBotoes);
  btnSalvarSair->setObjectName(QStringLiteral("btnSalvarSair"));
  btnSalvarSair->setProperty("Glyph", QStringLiteral("DBN_POST"));
  if (bar) bar->addWidget(btnSalvarSair);
  btnCancela->setText(QStringLiteral("&Cancelar e Sair"));
  btnCancela->setFixedWidth(qMax(btnCancela->width(), btnCancela->sizeHint().width()));
  btnHelp->hide();
  disconnect(btnOK, nullptr, this, nullptr);
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnSalvarSair, &QPushButton::clicked, this, [this] { Protegido([this] { btnSalvarSairClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });

  auto numero = [](QLineEdit* e) { return frmDescGrandeCarga::DigitadoNosDescontos(e->text()); };
  connect(ediPERCDESC, &QLineEdit::editingFinished, this,
          [this, numero] { Protegido([&] { DefinePercDesc(numero(ediPERCDESC)); }); });
  connect(ediVLRDESC, &QLineEdit::editingFinished, this,
          [this, numero] { Protegido([&] { DefineVlrDesc(numero(ediVLRDESC)); }); });
  connect(ediVLRDESCPROM, &QLineEdit::editingFinished, this,
          [this, numero] { Protegido([&] { DefineVlrDescProm(numero(ediVLRDESCPROM)); }); });
  connect(calPERCDESCPROGEXT, &QLineEdit::editingFinished, this,
          [this, numero] { Protegido([&] { DefinePercDescProgExt(numero(calPERCDESCPROGEXT)); }); });
  connect(chkPRIPARFIXA, &QCheckBox::clicked, this,
          [this](bool v) { Protegido([&] { DefinePriParFixa(v); }); });

  for (QTableWidget* g : {grdTGFNDP, grdTGFFIN})
    connect(g, &QTableWidget::cellChanged, this, [this, g](int l, int c) {
      if (!mostrando_) Protegido([&] { GradeAlterada(g, l, c); });
    });

  popMenu = new QMenu(this);
  mniValorIntegral = popMenu->addAction(QString());
  connect(popMenu, &QMenu::aboutToShow, this, [this] {
    mniValorIntegral->setText(QStringLiteral("Colocar o valor integral (%1) no campo Desconto Promocional")
                                  .arg(FormatFloat(QStringLiteral("#0.00"), limitePromocional.Valor())));
  });
  connect(mniValorIntegral, &QAction::triggered, this, [this] { Protegido([this] { ColocaValorIntegral(); }); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });

  TDmTSI& dm = DmTSI();
  diasPrazoMedio = static_cast<int>(dm.ParamInteiro(QStringLiteral("DIASPRAZOMEDIO")));
  jurosDentroPM = num::Dec(dm.ParamDecimal(QStringLiteral("JUROSDENTROPM")));
  jurosForaPM = num::Dec(dm.ParamDecimal(QStringLiteral("JUROSFORAPM")));
  percDescProgExtParam = num::Dec(dm.ParamDecimal(QStringLiteral("PERCDESCPROGEXT")));
}

TfrmDescGrandeCarga::~TfrmDescGrandeCarga() = default;

std::function<int(QDialog&)> TfrmDescGrandeCarga::ExecutaModal = [](QDialog& d) { return d.exec(); };

bool TfrmDescGrandeCarga::InformarDescontos(qint64 nota, int seq) {
  Carrega(nota, seq);
  return ExecutaModal(*this) == QDialog::Accepted;
}

void TfrmDescGrandeCarga::Carrega(qint64 nota, int seq) {
  nuNota = nota;
  sequencia = seq;
  TDmTSI& dm = DmTSI();
  db::Query cab(nullptr, &dm.dba);
  cab.SQL << QStringLiteral("SELECT CAB.STATUSNOTA, CAB.VLRNOTA, CAB.CODTIPVENDA, CAB.DHTIPVENDA, CAB.CODEMP,")
          << QStringLiteral("       CAB.DTNEG, CAB.CODPARC, CAB.CODVEND, CAB.TIPFRETE, CAB.VLRFRETE,")
          << QStringLiteral("       (SELECT MAX(TPV.DESCPROM) FROM TGFTPV TPV WHERE TPV.CODTIPVENDA = CAB.CODTIPVENDA")
          << QStringLiteral("          AND TPV.DHALTER = CAB.DHTIPVENDA) AS DESCPROM")
          << QStringLiteral("FROM TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA");
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (cab.IsEmpty()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  codTipVenda = static_cast<int>(cab.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger());
  dhTipVenda = cab.FieldByName(QStringLiteral("DHTIPVENDA")).Value();

  // The stored discount row.
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT PERCDESC, VLRDESC, BASEDESC, PRIPARFIXA, CONFIRMADO, VLRDESCPROM, PERCDESCPROGEXT")
        << QStringLiteral("FROM TGFDGC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA");
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  dgc = LinhaDGC();
  if (!q.IsEmpty()) {
    dgc.existe = true;
    dgc.percDesc = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("PERCDESC")));
    dgc.vlrDesc = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("VLRDESC")));
    dgc.baseDesc = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("BASEDESC")));
    dgc.priParFixa = q.FieldByName(QStringLiteral("PRIPARFIXA")).AsString() == QLatin1String("N") ? QStringLiteral("N")
                     : q.FieldByName(QStringLiteral("PRIPARFIXA")).IsNull()                        ? QStringLiteral("N")
                                                                                                    : QStringLiteral("S");
    dgc.confirmado = q.FieldByName(QStringLiteral("CONFIRMADO")).AsString();
    dgc.vlrDescProm = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("VLRDESCPROM")));
    dgc.percDescProgExt = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("PERCDESCPROGEXT")));
  }
  q.Close();

  somenteLeitura = cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString() == QLatin1String("L") ||
                   dgc.confirmado == QLatin1String("S");
  dgcVazio = somenteLeitura && !dgc.existe;  // an editable note gets its row at the opening post
  const num::Decimal vlrFrete = frmDescGrandeCarga::ValorDaColuna(cab.FieldByName(QStringLiteral("VLRFRETE")));
  frete = (!somenteLeitura && vlrFrete > num::Decimal() &&
           cab.FieldByName(QStringLiteral("TIPFRETE")).AsString() == QLatin1String("S"))
              ? vlrFrete
              : num::Decimal();
  valorLiquido = frmDescGrandeCarga::ValorDaColuna(cab.FieldByName(QStringLiteral("VLRNOTA"))) - frete;
  if (valorLiquido <= num::Decimal())
    throw Exception(QStringLiteral("Total da nota menos o valor do frete ficou menor ou igual a zero."));
  lblTitulo->setText(sequencia != 0 ? QStringLiteral("Item")
                                    : QStringLiteral("Pedido/Nota de Número Único %1").arg(nuNota));

  // The items taking part and their promotions.
  comPromocao_ = cab.FieldByName(QStringLiteral("DESCPROM")).AsString() != QLatin1String("N");
  codParc_ = static_cast<int>(cab.FieldByName(QStringLiteral("CODPARC")).AsInteger());
  codEmpNota_ = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  dtNeg_ = cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  dhTipVenda_ = cab.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime();
  itens_.clear();
  db::Query ite(nullptr, &dm.dba);
  ite.SQL << QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC, CODEMP, CODVEND, CODLOCALORIG")
          << QStringLiteral("FROM TGFITE") << QStringLiteral("WHERE NUNOTA = :NUNOTA")
          << QStringLiteral("AND SEQUENCIA > 0") << QStringLiteral("AND USOPROD <> 'D'")
          << QStringLiteral("ORDER BY SEQUENCIA");
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
  while (!ite.Eof()) {
    Item it;
    it.sequencia = ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
    it.codProd = static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    it.codEmp = static_cast<int>(ite.FieldByName(QStringLiteral("CODEMP")).AsInteger());
    it.codVend = static_cast<int>(ite.FieldByName(QStringLiteral("CODVEND")).AsInteger());
    it.codLocalOrig = static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    it.qtdNeg = frmDescGrandeCarga::ValorDaColuna(ite.FieldByName(QStringLiteral("QTDNEG")));
    it.vlrUnit = frmDescGrandeCarga::ValorDaColuna(ite.FieldByName(QStringLiteral("VLRUNIT")));
    it.vlrTot = frmDescGrandeCarga::ValorDaColuna(ite.FieldByName(QStringLiteral("VLRTOT")));
    it.vlrDescOriginal = frmDescGrandeCarga::ValorDaColuna(ite.FieldByName(QStringLiteral("VLRDESC")));
    itens_.append(it);
    ite.Next();
  }
  ite.Close();
  CalculaPromocoes();

  baseGrandeCarga = valorLiquido - limitePromocional;
  if (baseGrandeCarga <= num::Decimal())
    throw Exception(QStringLiteral(
        "Total da nota menos o valor do frete menos o desconto promocional ficou menor ou igual a zero."));

  // Active progressive types and the note's progressive rows.
  carregando_ = true;
  tipos_.clear();
  // The active types of the commercial module (by code).
  queTGFTDP = DmEst().quelTGFTDP;
  queTGFTDP->Close();
  queTGFTDP->Open();
  db::Query& tdp = *queTGFTDP;
  while (!tdp.Eof()) {
    tipos_.append({static_cast<int>(tdp.FieldByName(QStringLiteral("CODTIPDESC")).AsInteger()),
                   static_cast<int>(tdp.FieldByName(QStringLiteral("ORDEM")).AsInteger()),
                   tdp.FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                   frmDescGrandeCarga::ValorDaColuna(tdp.FieldByName(QStringLiteral("PERCDESCMAX")))});
    tdp.Next();
  }
  tdp.First();
  ndp.clear();
  db::Query qn(nullptr, &dm.dba);
  qn.SQL << QStringLiteral("SELECT NDP.CODTIPDESC, TDP.ORDEM, TDP.DESCRICAO AS DESCRICAOTDP, NDP.PERCDESC, NDP.VLRDESC,")
         << QStringLiteral("       NDP.BASEDESC")
         << QStringLiteral("FROM TGFNDP NDP JOIN TGFTDP TDP ON TDP.CODTIPDESC = NDP.CODTIPDESC")
         << QStringLiteral("WHERE NDP.NUNOTA = :NUNOTA AND NDP.SEQUENCIA = :SEQUENCIA")
         << QStringLiteral("ORDER BY TDP.ORDEM");
  qn.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  qn.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  qn.Open();
  while (!qn.Eof()) {
    LinhaNDP l;
    l.codTipDesc = static_cast<int>(qn.FieldByName(QStringLiteral("CODTIPDESC")).AsInteger());
    l.ordem = static_cast<int>(qn.FieldByName(QStringLiteral("ORDEM")).AsInteger());
    l.descricao = qn.FieldByName(QStringLiteral("DESCRICAOTDP")).AsString();
    l.percDesc = frmDescGrandeCarga::ValorDaColuna(qn.FieldByName(QStringLiteral("PERCDESC")));
    l.vlrDesc = frmDescGrandeCarga::ValorDaColuna(qn.FieldByName(QStringLiteral("VLRDESC")));
    l.baseDesc = frmDescGrandeCarga::ValorDaColuna(qn.FieldByName(QStringLiteral("BASEDESC")));
    ndp.append(l);
    qn.Next();
  }
  alterouGrandeCarga = alterouProgressivos = false;
  CarregaParcelas();
  carregando_ = false;

  associacao = dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFADG WHERE NUNOTA = :NUNOTA"),
                                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                   .toLongLong() > 0;
  if (somenteLeitura) {
    ModoConsulta();
    return;
  }
  // The opening post: a new row takes the whole promotional limit; a stored
  // one is posted again so that its checks and the recomputations run.
  if (!dgc.existe) dgc.vlrDescProm = limitePromocional;
  DefineVlrDescProm(dgc.vlrDescProm);
  if (associacao) {
    findChild<QWidget*>(QStringLiteral("pnlPromocional"))->setEnabled(false);
    findChild<QWidget*>(QStringLiteral("pnlProgressivo"))->setEnabled(false);
    PintaGrades();
    Mostra();
  }
}

void TfrmDescGrandeCarga::CalculaPromocoes() {
  itensPromocao_.clear();
  limitePromocional = num::Decimal();
  std::unique_ptr<TdmDesconto> desconto;
  if (comPromocao_) desconto = std::make_unique<TdmDesconto>(DmTSI());
  for (Item& it : itens_) {
    Promocao pr;
    if (comPromocao_) {
      const int codEmp = it.codEmp != 0 ? it.codEmp : codEmpNota_;
      int codLocal = 0;
      const int nuPromocao = desconto->PromocaoAplicavel(codParc_, it.codProd, it.codVend, true, codLocal, codEmp, dtNeg_);
      if (nuPromocao > 0) {
        double perc = 0;
        int localFaixa = 0;
        if (!desconto->DescontoPorQuantidade(nuPromocao, codTipVenda, dhTipVenda_, -1, it.qtdNeg.Valor(), true, perc,
                                             localFaixa)) {
          int localPerc = 0;
          perc = desconto->PercentualDesconto(codParc_, it.codProd, it.codVend, true, localPerc, it.vlrUnit.Valor(),
                                              codEmp, dtNeg_);
        }
        pr.nuPromocao = nuPromocao;
        pr.perc = num::Dec(perc);
        pr.valor = it.vlrUnit.Vezes(it.qtdNeg).Percentual(pr.perc).Arredonda(2);
        // The rule's location stays with the item in memory only.
        if (codLocal != 0) it.codLocalOrig = codLocal;
      }
    }
    limitePromocional += pr.valor;
    itensPromocao_.append(pr);
  }
}

void TfrmDescGrandeCarga::CarregaParcelas() {
  fin.clear();
  somaOriginal_ = num::Decimal();
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT NUFIN, DESDOBRAMENTO, VLRDESDOB, DTVENC, DTNEG FROM TGFFIN")
        << QStringLiteral("WHERE NUNOTA = :NUNOTA ORDER BY DTVENC, NUFIN");
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  while (!q.Eof()) {
    LinhaFIN l;
    l.nuFin = q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    l.desdobramento = q.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString();
    l.p.vlrOriginal = l.p.vlrDesdob = frmDescGrandeCarga::ValorDaColuna(q.FieldByName(QStringLiteral("VLRDESDOB")));
    l.p.dtVenc = os::ToQDate(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
    if (!q.FieldByName(QStringLiteral("DTNEG")).IsNull())
      l.p.dtNeg = os::ToQDate(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    somaOriginal_ += l.p.vlrDesdob;
    fin.append(l);
    q.Next();
  }
  q.Close();
  if (somenteLeitura || fin.isEmpty()) return;
  // The values last saved by this dialog, when the negotiation type did not change.
  db::Query nfi(nullptr, &dm.dba);
  nfi.SQL << QStringLiteral("SELECT CODTIPVENDA, VLRDESDOB, DTVENC FROM TGFNFI WHERE NUNOTA = :NUNOTA ORDER BY DTVENC, SEQUENCIA");
  nfi.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  nfi.Open();
  if (nfi.IsEmpty() || nfi.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger() != codTipVenda) return;
  for (int i = 0; i < fin.size() && !nfi.Eof(); ++i, nfi.Next()) {
    if (i == 0) fin[i].p.vlrDesdob = frmDescGrandeCarga::ValorDaColuna(nfi.FieldByName(QStringLiteral("VLRDESDOB")));
    if (!nfi.FieldByName(QStringLiteral("DTVENC")).IsNull())
      fin[i].p.dtVenc = os::ToQDate(nfi.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
  }
}

// ---- big-load row ----------------------------------------------------------------

void TfrmDescGrandeCarga::DefinePercDesc(num::Decimal perc) {
  dgc.percDesc = perc;
  dgc.vlrDesc = dn::ValorDoPercentual(perc, baseGrandeCarga);
  DefineVlrDescProm(dgc.vlrDescProm);
}

void TfrmDescGrandeCarga::DefineVlrDesc(num::Decimal valor) {
  dgc.vlrDesc = valor;
  dgc.percDesc = dn::PercentualDoValor(valor, baseGrandeCarga);
  DefineVlrDescProm(dgc.vlrDescProm);
}

// The post of the big-load row: its checks, then every recomputation.
void TfrmDescGrandeCarga::ExcluiGrandeCarga() {
  if (dgcVazio) return;
  const bool existe = dgc.existe;
  dgc = LinhaDGC();
  dgc.existe = existe;
  dgcVazio = true;
  alterouGrandeCarga = true;
  Recalcula();
}

void TfrmDescGrandeCarga::IncluiGrandeCarga() {
  if (!dgcVazio) throw Exception(QStringLiteral("Só é permitido um desconto de grande carga por nota."));
  const bool existe = dgc.existe;
  dgc = LinhaDGC();  // PRIPARFIXA and CONFIRMADO 'N'
  dgc.existe = existe;
  dgcVazio = false;
}

void TfrmDescGrandeCarga::DefineVlrDescProm(num::Decimal valor) {
  if (dgcVazio) {
    const LinhaDGC digitado = dgc;
    IncluiGrandeCarga();
    dgc.percDesc = digitado.percDesc;
    dgc.vlrDesc = digitado.vlrDesc;
    dgc.percDescProgExt = digitado.percDescProgExt;
    dgc.priParFixa = digitado.priParFixa;
  }
  if (valor.Arredonda(2) > limitePromocional.Arredonda(2))
    throw Exception(QStringLiteral("O valor limite para o \"Desconto Promocional\" é %1.")
                        .arg(FormatFloat(QStringLiteral("0.00"), limitePromocional.Valor())));
  const num::Decimal base = valorLiquido - valor;
  if (base <= num::Decimal())
    throw Exception(QStringLiteral(
        "Total da nota menos o valor do frete menos o desconto promocional ficou menor ou igual a zero."));
  dgc.vlrDescProm = valor;
  baseGrandeCarga = base;
  dgc.vlrDesc = dn::ValorDoPercentual(dgc.percDesc, baseGrandeCarga);
  dgc.baseDesc = baseGrandeCarga;
  alterouGrandeCarga = true;
  Recalcula();
  // Back on the first instalment, whose products value the option may open.
  if (!fin.isEmpty()) grdTGFFIN->setCurrentCell(0, qMax(grdTGFFIN->currentColumn(), 2));
}

void TfrmDescGrandeCarga::DefinePercDescProgExt(num::Decimal perc) {
  dgc.percDescProgExt = perc;
  DefineVlrDescProm(dgc.vlrDescProm);
}

void TfrmDescGrandeCarga::DefinePriParFixa(bool fixa) {
  dgc.priParFixa = fixa ? QStringLiteral("S") : QStringLiteral("N");
  DefineVlrDescProm(dgc.vlrDescProm);
}

void TfrmDescGrandeCarga::ColocaValorIntegral() {
  if (dgc.vlrDescProm == limitePromocional)
    throw Exception(QStringLiteral("O campo \"Desconto Promocional\" já está com o valor integral."));
  DefineVlrDescProm(limitePromocional);
}

void TfrmDescGrandeCarga::RecalculaPromocional() {
  baseGrandeCarga = valorLiquido - dgc.vlrDescProm;
  if (baseGrandeCarga <= num::Decimal())
    throw Exception(QStringLiteral(
        "Total da nota menos o valor do frete menos o desconto promocional ficou menor ou igual a zero."));
  valorProdutos1 = baseGrandeCarga - dgc.vlrDesc;
}

void TfrmDescGrandeCarga::Recalcula() {
  RecalculaPromocional();
  RecalculaProgressivos();
  TotalizaProgressivos();
  DistribuiParcelas();
  Mostra();
}

// ---- progressive discounts ---------------------------------------------------------

// The checks of a progressive row's post, in their order.
void TfrmDescGrandeCarga::ChecaProgressivo(int codTipDesc, num::Decimal percDesc, num::Decimal vlrDesc) const {
  const TipoDesc* tipo = nullptr;
  for (const auto& t : tipos_)
    if (t.codigo == codTipDesc) tipo = &t;
  if (!tipo)
    throw Exception(QStringLiteral("Tipo Desc.Prog.") + QStringLiteral(" não existe no banco de dados ou não está ativo."));
  if (!(percDesc > num::Decimal() && percDesc <= num::Decimal::Inteiro(100)))
    throw Exception(QStringLiteral("% Desconto") + QStringLiteral(" deve ser maior que 0 e menor ou igual a 100."));
  if (percDesc > tipo->percMax)
    throw Exception(QStringLiteral("% Desconto") + QStringLiteral(" não pode ser maior que o valor definido no cadastro."));
  if (!(vlrDesc > num::Decimal())) throw Exception(QStringLiteral("Valor Desconto") + QStringLiteral(" deve ser maior que zero."));
}

void TfrmDescGrandeCarga::PostaProgressivo(int linha, int codTipDesc, num::Decimal percDesc, num::Decimal vlrDesc) {
  ChecaProgressivo(codTipDesc, percDesc, vlrDesc);
  LinhaNDP l = linha >= 0 ? ndp[linha] : LinhaNDP();
  l.codTipDesc = codTipDesc;
  l.percDesc = percDesc;
  l.vlrDesc = vlrDesc;
  for (const auto& t : tipos_)
    if (t.codigo == codTipDesc) {
      l.descricao = t.descricao;
      l.ordem = t.ordem;
    }
  if (linha >= 0)
    ndp[linha] = l;
  else
    ndp.append(l);
  alterouProgressivos = true;
  std::stable_sort(ndp.begin(), ndp.end(), [](const LinhaNDP& a, const LinhaNDP& b) {
    return a.ordem != b.ordem ? a.ordem < b.ordem : a.percDesc < b.percDesc;
  });
  for (const QString& m : VerificaTiposRepetidos()) ui::ShowMessage(m);
  Recalcula();
}

// The base a typed progressive percentage or value refers to: the row's own
// base, or Valor Produtos 1 for a row not yet computed.
namespace {
namespace frmDescGrandeCarga {
num::Decimal BaseProgressivo(num::Decimal baseLinha, num::Decimal valorProdutos1) {
  return !baseLinha.Zero() ? baseLinha : valorProdutos1;
}
}  // namespace frmDescGrandeCarga
}  // namespace

void TfrmDescGrandeCarga::IncluiProgressivo(int codTipDesc, num::Decimal percDesc) {
  PostaProgressivo(-1, codTipDesc, percDesc, dn::ValorDoPercentual(percDesc, valorProdutos1));
}

void TfrmDescGrandeCarga::DefinePercProgressivo(int linha, num::Decimal perc) {
  if (linha < 0 || linha >= ndp.size()) return;
  const num::Decimal base = frmDescGrandeCarga::BaseProgressivo(ndp[linha].baseDesc, valorProdutos1);
  PostaProgressivo(linha, ndp[linha].codTipDesc, perc, dn::ValorDoPercentual(perc, base));
}

void TfrmDescGrandeCarga::DefineVlrProgressivo(int linha, num::Decimal valor) {
  if (linha < 0 || linha >= ndp.size()) return;
  const num::Decimal base = frmDescGrandeCarga::BaseProgressivo(ndp[linha].baseDesc, valorProdutos1);
  PostaProgressivo(linha, ndp[linha].codTipDesc, dn::PercentualDoValor(valor, base), valor);
}

void TfrmDescGrandeCarga::DefineTipoProgressivo(int linha, int codTipDesc) {
  if (linha == ndp.size() && tipoNovo != 0) {  // the row being inserted
    if (codTipDesc == 0)
      throw Exception(QStringLiteral("Tipo Desc.Prog.") + QStringLiteral(" não existe no banco de dados ou não está ativo."));
    tipoNovo = codTipDesc;
    Mostra();
    return;
  }
  if (linha < 0 || linha >= ndp.size()) return;
  PostaProgressivo(linha, codTipDesc, ndp[linha].percDesc, ndp[linha].vlrDesc);
}

void TfrmDescGrandeCarga::CancelaProgressivo() {
  tipoNovo = 0;
  Mostra();
}

void TfrmDescGrandeCarga::PesquisaTipoDesc() {
  if (!queTGFTDP || !queTGFTDP->Active()) return;
  if (!frmPesq) frmPesq = new TfrmPesq(this);  // one search for the window's life
  frmPesq->SetaDataSet(queTGFTDP);
  if (ExecutaModal(*frmPesq) == ui::mrOk)
    EscolheTipoDesc(static_cast<int>(queTGFTDP->FieldByName(QStringLiteral("CODTIPDESC")).AsInteger()));
}

void TfrmDescGrandeCarga::EscolheTipoDesc(int codTipDesc) {
  tipoNovo = codTipDesc;
  Mostra();
}

void TfrmDescGrandeCarga::ExcluiProgressivo(int linha) {
  if (linha < 0 || linha >= ndp.size()) return;
  ndp.remove(linha);
  alterouProgressivos = true;
  Recalcula();
}

void TfrmDescGrandeCarga::RecalculaProgressivos() {
  QVector<dn::Progressivo> linhas;
  for (const auto& l : ndp) linhas.append({l.percDesc, num::Decimal(), num::Decimal()});
  dn::RecalculaProgressivos(linhas, valorProdutos1);
  for (int i = 0; i < ndp.size(); ++i) {
    ndp[i].baseDesc = linhas[i].base;
    ndp[i].vlrDesc = linhas[i].valor;
  }
  alterouProgressivos = true;
}

void TfrmDescGrandeCarga::TotalizaProgressivos() {
  totalValorDescProg = totalPercDescProg = num::Decimal();
  for (const auto& l : ndp) {
    totalValorDescProg += l.vlrDesc;
    totalPercDescProg += l.percDesc;
  }
  valorProdutos2 = valorProdutos1 - totalValorDescProg;
  vlrDescProgExt = valorProdutos2.Percentual(dgc.percDescProgExt).Arredonda(2);
  valorProdutos3 = valorProdutos2 - vlrDescProgExt;
}

QStringList TfrmDescGrandeCarga::VerificaTiposRepetidos() const {
  QStringList r;
  for (int i = 0; i < ndp.size(); ++i)
    for (int j = i + 1; j < ndp.size(); ++j)
      if (ndp[i].codTipDesc == ndp[j].codTipDesc)
        r << QStringLiteral("Tipo Desc.Prog. %1 está repetido e isto não é permitido.").arg(ndp[i].codTipDesc);
  return r;
}

// ---- instalments ---------------------------------------------------------------------

bool TfrmDescGrandeCarga::VlrParcelaEditavel(int linha) const {
  return fin.size() > 1 && linha == 0 && dgc.priParFixa != QLatin1String("N");
}

void TfrmDescGrandeCarga::NavegaParcelas(const QString& botao) {
  QTableWidget* g = grdTGFFIN;
  const int n = g->rowCount();
  const int coluna = g->currentColumn() < 0 ? 2 : g->currentColumn();
  int linha = g->currentRow();
  QWidget* editor = frmDescGrandeCarga::EditorDaGrade(g);
  if (botao == QLatin1String("nbPost") || botao == QLatin1String("nbCancel")) {
    if (!editor) return;
    // The typed value posts (with its checks) or is dropped.
    if (botao == QLatin1String("nbPost")) QMetaObject::invokeMethod(g, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(g, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return;
  }
  if (botao == QLatin1String("nbEdit")) {
    if (QTableWidgetItem* it = g->item(linha, coluna); it && (it->flags() & Qt::ItemIsEditable)) g->editItem(it);
    return;
  }
  if (n == 0) return;
  if (botao == QLatin1String("nbFirst")) linha = 0;
  else if (botao == QLatin1String("nbPrior")) linha = qMax(0, linha - 1);
  else if (botao == QLatin1String("nbNext")) linha = qMin(n - 1, linha + 1);
  else if (botao == QLatin1String("nbLast")) linha = n - 1;
  g->setCurrentCell(linha, coluna);
}

void TfrmDescGrandeCarga::LiberaEdicaoParcela() {
  if (fin.isEmpty() || grdTGFFIN->rowCount() == 0) return;
  QTableWidgetItem* it = grdTGFFIN->item(0, 4);
  if (!it) return;
  const bool antes = mostrando_;
  mostrando_ = true;
  if (VlrParcelaEditavel(0) && !gradesFixas_) {
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    it->setBackground(QBrush());
  } else {
    it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    it->setBackground(palette().brush(QPalette::Button));
  }
  mostrando_ = antes;
}

void TfrmDescGrandeCarga::DefineVlrParcela(int linha, num::Decimal valor) {
  if (linha < 0 || linha >= fin.size()) return;
  if (!VlrParcelaEditavel(linha)) throw Exception(QStringLiteral("Campo somente leitura."));
  if (!(valor > num::Decimal())) throw Exception(QStringLiteral("\"Vlr.Produto\" tem que ser maior que zero."));
  fin[linha].p.vlrDesdob = valor;
  DistribuiParcelas();
  Mostra();
}

void TfrmDescGrandeCarga::DefineDtVenc(int linha, const QDate& data) {
  if (linha < 0 || linha >= fin.size()) return;
  if (!(fin[linha].p.vlrDesdob > num::Decimal())) throw Exception(QStringLiteral("\"Vlr.Produto\" tem que ser maior que zero."));
  fin[linha].p.dtVenc = data;
  DistribuiParcelas();
  Mostra();
}

void TfrmDescGrandeCarga::DistribuiParcelas() {
  if (!fin.isEmpty()) {
    QVector<dn::Parcela> ps;
    for (const auto& l : fin) ps.append(l.p);
    dn::DistribuiParcelas(ps, valorProdutos3, frete, dgc.priParFixa != QLatin1String("N"));
    for (int i = 0; i < fin.size(); ++i) fin[i].p = ps[i];
  }
  CalculaPrazoMedio();
  CalculaJuros();
}

void TfrmDescGrandeCarga::CalculaPrazoMedio() {
  QVector<dn::Parcela> ps;
  for (const auto& l : fin) ps.append(l.p);
  prazo = dn::CalculaPrazoMedio(ps, diasPrazoMedio, jurosDentroPM, jurosForaPM);
  for (int i = 0; i < fin.size(); ++i) fin[i].p.prazo = ps[i].prazo;
}

void TfrmDescGrandeCarga::CalculaJuros() {
  juroProdutos = juroFrete = num::Decimal();
  if (prazo.prazoMedio != 0) {
    juroProdutos = (dn::ComJuros(valorProdutos3, prazo.taxa, prazo.prazoMedio) - valorProdutos3).Arredonda(2);
    juroFrete = (dn::ComJuros(frete, prazo.taxa, prazo.prazoMedio) - frete).Arredonda(2);
  }
  DistribuiJuros();
  valorFinal = valorProdutos3 + juroProdutos + frete + juroFrete;
}

void TfrmDescGrandeCarga::DistribuiJuros() {
  QVector<dn::Parcela> ps;
  for (const auto& l : fin) ps.append(l.p);
  dn::DistribuiJuros(ps, juroProdutos, juroFrete, dgc.priParFixa != QLatin1String("N"));
  for (int i = 0; i < fin.size(); ++i) fin[i].p = ps[i];
}

// A cell typed in a grid: the progressive percentage or value, an
// instalment's due date or products value. A refused value is shown again
// as it was.
void TfrmDescGrandeCarga::GradeAlterada(QTableWidget* grade, int linha, int coluna) {
  QString texto = grade->item(linha, coluna) ? grade->item(linha, coluna)->text().trimmed() : QString();
  try {
    if (grade == grdTGFNDP && coluna == 1) {
      DefineTipoProgressivo(linha, texto.toInt());
    } else if (grade == grdTGFNDP && linha == ndp.size() && tipoNovo != 0) {
      if (coluna == 3) {
        const int tipo = tipoNovo;
        tipoNovo = 0;
        try {
          IncluiProgressivo(tipo, frmDescGrandeCarga::DigitadoNosDescontos(texto));
        } catch (...) {
          tipoNovo = tipo;
          throw;
        }
      }
    } else if (grade == grdTGFNDP && coluna == 3) DefinePercProgressivo(linha, frmDescGrandeCarga::DigitadoNosDescontos(texto));
    else if (grade == grdTGFNDP && coluna == 4)
      DefineVlrProgressivo(linha, frmDescGrandeCarga::DigitadoNosDescontos(texto.remove(QLatin1Char('.'))));
    else if (grade == grdTGFFIN && coluna == 2) DefineDtVenc(linha, QDate::fromString(texto, QStringLiteral("dd/MM/yyyy")));
    else if (grade == grdTGFFIN && coluna == 4)
      DefineVlrParcela(linha, frmDescGrandeCarga::DigitadoNosDescontos(texto.remove(QLatin1Char('.'))));
  } catch (...) {
    Mostra();
    throw;
  }
}

void TfrmDescGrandeCarga::Mostra() {
  mostrando_ = true;
  auto f = [](num::Decimal v) { return frmDescGrandeCarga::Mostrado(v); };
  ediVlrNotaSemFrete->setText(f(valorLiquido));
  ediVLRDESCPROM->setText(dgcVazio ? QString() : f(dgc.vlrDescProm));
  ediPERCDESC->setText(dgcVazio ? QString() : FormatFloat(QStringLiteral("#,##0.0000"), dgc.percDesc.Valor()));
  ediVLRDESC->setText(dgcVazio ? QString() : f(dgc.vlrDesc));
  chkPRIPARFIXA->setChecked(dgc.priParFixa != QLatin1String("N"));
  ediTotalDescProm->setText(f(dgc.vlrDescProm + dgc.vlrDesc));
  ediValorProdutos1->setText(f(valorProdutos1));
  ediTotalValorDescProg->setText(f(totalValorDescProg));
  ediTotalPercDescProg->setText(f(totalPercDescProg));
  ediValorProdutos2->setText(f(valorProdutos2));
  calPERCDESCPROGEXT->setText(dgcVazio ? QString() : f(dgc.percDescProgExt));
  ediVLRDESCPROGEXT->setText(f(vlrDescProgExt));
  ediValorProdutos3->setText(f(valorProdutos3));
  ediValorFrete1->setText(f(frete));
  ediProdutoFrete->setText(f(valorProdutos3 + frete));
  ediValorProdutos4->setText(f(prazo.somaProdutos));
  ediValorFrete2->setText(f(prazo.somaFrete));
  ediPrazoMedParc->setText(FormatFloat(QStringLiteral("0;0"), prazo.prazoMedio));
  ediJuros->setText(FormatFloat(QStringLiteral("0.00;0.00"), prazo.taxa.Valor()));
  ediJuroProdutos->setText(f(juroProdutos));
  ediJuroFrete->setText(f(juroFrete));
  ediTotalProdutos->setText(f(valorProdutos3 + juroProdutos));
  ediTotalFrete->setText(f(frete + juroFrete));
  ediValorFinal->setText(f(valorFinal));
  // Cells that cannot be changed are painted in the button-face colour.
  const QBrush fundoFixo = palette().brush(QPalette::Button);
  auto celula = [&](QTableWidget* g, int l, int c, const QString& texto, bool editavel) {
    auto* it = new QTableWidgetItem(texto);
    if (!editavel || gradesFixas_) {
      it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      it->setBackground(fundoFixo);
    }
    g->setItem(l, c, it);
  };
  grdTGFNDP->setRowCount(ndp.size() + (tipoNovo != 0 ? 1 : 0));
  for (int i = 0; i < ndp.size(); ++i) {
    const auto& l = ndp[i];
    const QStringList c{QString::number(l.ordem), QString::number(l.codTipDesc), l.descricao,
                        FormatFloat(QStringLiteral("0.0000"), l.percDesc.Valor()), f(l.vlrDesc), f(l.baseDesc)};
    for (int j = 0; j < c.size(); ++j) celula(grdTGFNDP, i, j, c[j], j == 1 || j == 3 || j == 4);
  }
  if (tipoNovo != 0) {
    // The row being inserted: the chosen type, its percentage still to type.
    QString descricao, ordem;
    for (const auto& t : tipos_)
      if (t.codigo == tipoNovo) descricao = t.descricao, ordem = QString::number(t.ordem);
    const QStringList c{ordem, QString::number(tipoNovo), descricao, QString(), QString(), QString()};
    for (int j = 0; j < c.size(); ++j) celula(grdTGFNDP, ndp.size(), j, c[j], j == 1 || j == 3);
  }
  grdTGFFIN->setRowCount(fin.size());
  for (int i = 0; i < fin.size(); ++i) {
    const auto& p = fin[i].p;
    const QStringList c{f(p.vlrOriginal), fin[i].desdobramento, p.dtVenc.toString(QStringLiteral("dd/MM/yyyy")),
                        QString::number(p.prazo), f(p.vlrDesdob), f(p.juroProduto), f(p.totalProduto),
                        f(p.vlrFrete), f(p.juroFrete), f(p.totalFrete), f(p.totalParcela)};
    for (int j = 0; j < c.size(); ++j) celula(grdTGFFIN, i, j, c[j], j == 2);
  }
  LiberaEdicaoParcela();
  mostrando_ = false;
}

void TfrmDescGrandeCarga::PintaGrades() {
  gradesFixas_ = true;
  for (QTableWidget* g : {grdTGFNDP, grdTGFFIN}) {
    QPalette pal = g->palette();
    pal.setBrush(QPalette::Base, pal.brush(QPalette::Button));
    g->setPalette(pal);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
}

void TfrmDescGrandeCarga::ModoConsulta() {
  carregando_ = true;
  for (const char* n : {"pnlPromocional", "pnlProgressivo", "pnlFinanceiro"})
    if (auto* w = findChild<QWidget*>(QLatin1String(n))) w->setEnabled(false);
  btnOK->setEnabled(false);
  btnSalvarSair->setEnabled(false);
  PintaGrades();
  const QList<QLineEdit*> ocultos{ediVlrNotaSemFrete, ediValorFrete1, ediProdutoFrete, ediJuroProdutos, ediTotalProdutos,
                                  ediValorFrete2, ediJuroFrete, ediTotalFrete, ediValorFinal};
  for (QLineEdit* e : ocultos) e->setVisible(false);
  for (QLabel* l : findChildren<QLabel*>())
    if (ocultos.contains(qobject_cast<QLineEdit*>(l->buddy()))) l->setVisible(false);
  for (int c : {5, 6, 8, 9, 10}) grdTGFFIN->setColumnHidden(c, true);
  frete = num::Decimal();
  RecalculaPromocional();
  TotalizaProgressivos();
  CalculaPrazoMedio();
  Mostra();
  carregando_ = false;
}

// ---- saving ------------------------------------------------------------------------

// The discounts and the product interest spread over the items by their
// VLRTOT, each item's discount rebuilt from the one read at opening. The
// items' rows are written (promotion, discount, interest) only when some item
// takes a promotion, a discount or an interest part: then every item takes
// its promotion.
QVector<gravaDescontos::TItem> TfrmDescGrandeCarga::DistribuiDescontosItens() const {
  const num::Decimal d = totalValorDescProg + dgc.vlrDesc + vlrDescProgExt;
  QVector<num::Decimal> vlrTot;
  for (const auto& it : itens_) vlrTot.append(it.vlrTot);
  const auto partes = dn::DistribuiDescontosItens(vlrTot, d, juroProdutos);
  QVector<gravaDescontos::TItem> itens;
  bool algum = false;
  for (int i = 0; i < partes.size(); ++i) {
    const auto& p = partes[i];
    const auto& pr = itensPromocao_[i];
    gravaDescontos::TItem it;
    it.sequencia = itens_[i].sequencia;
    it.nuPromocao = pr.nuPromocao;
    it.percDescProm = pr.perc;
    const num::Decimal zero;
    if (!(pr.valor.Zero() && !(p.desconto > zero) && !(p.juros > zero))) {
      num::Decimal vlrDesc = itens_[i].vlrDescOriginal + pr.valor;
      if (p.desconto > zero) vlrDesc += p.desconto;
      if (p.juros > zero) vlrDesc -= p.juros;
      it.comDesconto = true;
      it.vlrDesc = vlrDesc.Arredonda(2);
      it.comJuros = p.juros > zero;
      it.vlrJuros = p.juros;
      algum = true;
    }
    itens.append(it);
  }
  if (!algum) itens.clear();
  return itens;
}

void TfrmDescGrandeCarga::ValidacoesGerais() {
  if (!DmTSI().ChavesDV.LiberacaoEmTSILIB) return;
  QStringList av, pendentes, erros;
  RegistroDmAtraso::Instancia().ValidarNota(nuNota, av, pendentes, erros);
  QStringList texto{QStringLiteral(" Nro Único: ") + QString::number(nuNota)};
  texto << erros << pendentes;
  if (texto.size() > 1) throw Exception(texto.join(QStringLiteral("\r\n")));
  avisos << av;
}

bool TfrmDescGrandeCarga::Gravar(bool confirmar) {
  avisos.clear();
  // A row still being typed must be posted or dropped first.
  if (ediPERCDESC->hasFocus() || ediVLRDESC->hasFocus() || ediVLRDESCPROM->hasFocus())
    throw Exception(QStringLiteral("\"Desconto Grande Carga\", confirme ou cancele as informações primeiro."));
  if (tipoNovo != 0 || frmDescGrandeCarga::EditorAberto(grdTGFNDP))
    throw Exception(QStringLiteral("\"Desconto progressivo\", confirme ou cancele as informações primeiro."));
  if (frmDescGrandeCarga::EditorAberto(grdTGFFIN))
    throw Exception(QStringLiteral("\"Financeiro\", confirme ou cancele as informações primeiro."));
  const num::Decimal zero;
  if (dgc.percDescProgExt > zero && !(totalPercDescProg > zero && totalPercDescProg > percDescProgExtParam))
    throw Exception(QStringLiteral("\"Perc.Desc.Prog.Extra\", não pode ser informado, \"Desconto progressivo\" não "
                                   "ultrapassou o limite."));
  const QStringList repetidos = VerificaTiposRepetidos();
  if (!repetidos.isEmpty()) throw Exception(repetidos.first());
  if (valorProdutos1 < zero) throw Exception(QStringLiteral("\"Valor Produtos 1\" não pode ser negativo."));
  if (valorProdutos1.Zero() && !ndp.isEmpty())
    throw Exception(QStringLiteral("\"Valor Produtos 1\" igual a zero não pode ter descontos progressivos informados."));
  if (valorProdutos3 < zero) throw Exception(QStringLiteral("\"Valor Produtos 2\" não pode ser negativo."));
  if (valorFinal < zero) throw Exception(QStringLiteral("Valor Final não pode ser negativo."));
  if (!fin.isEmpty()) {
    if (frmDescGrandeCarga::Mostrado(prazo.somaProdutos) != frmDescGrandeCarga::Mostrado(valorProdutos3))
      throw Exception(QStringLiteral("\"Valor Produtos 4\" deve ser igual ao \"Valor Produtos 3\"."));
    if (frmDescGrandeCarga::Mostrado(prazo.somaFrete) != frmDescGrandeCarga::Mostrado(frete))
      throw Exception(QStringLiteral("\"Valor Frete 2\" deve ser igual ao \"Valor Frete 1\"."));
  }

  gravaDescontos::TGravacao g;
  g.nuNota = nuNota;
  g.sequencia = sequencia;
  g.gravaGrandeCarga = alterouGrandeCarga;
  g.grandeCarga = {dgc.baseDesc,   dgc.percDesc,   dgc.vlrDesc,     dgc.vlrDescProm, dgc.percDescProgExt,
                   valorProdutos2, vlrDescProgExt, dgc.priParFixa, dgc.confirmado};
  g.gravaProgressivos = alterouProgressivos;
  for (const auto& l : ndp) g.progressivos.append({l.codTipDesc, l.ordem, l.baseDesc, l.percDesc, l.vlrDesc});
  g.codTipVenda = codTipVenda;
  g.dhTipVenda = dhTipVenda;
  for (const auto& l : fin) g.parcelas.append({l.nuFin, l.p.vlrDesdob, l.p.totalParcela, l.p.dtVenc});
  g.confirmar = confirmar;
  if (confirmar) {
    g.gravaFrete = frete > zero && juroFrete > zero;
    g.vlrFrete = frete + juroFrete;
    g.itens = DistribuiDescontosItens();
    g.validacoesGerais = [this] { ValidacoesGerais(); };
  }
  gravaDescontos::Grava(DmTSI(), g);
  if (!avisos.isEmpty()) MostraAvisoF12(avisos.join(QStringLiteral("\r\n")));
  return true;
}

void TfrmDescGrandeCarga::btnOKClick() {
  if (Gravar(true)) {
    setResult(QDialog::Accepted);
    accept();
  }
}

void TfrmDescGrandeCarga::btnSalvarSairClick() {
  Gravar(false);
  accept();
}

void TfrmDescGrandeCarga::btnCancelaClick() {
  ndp.clear();
  fin.clear();
  reject();
}

void RegistraFrmDescGrandeCarga() {
  ui::RegistraClasse(QStringLiteral("TfrmDescGrandeCarga"),
                     [](QWidget* p) -> QWidget* { return new TfrmDescGrandeCarga(p); });
}
