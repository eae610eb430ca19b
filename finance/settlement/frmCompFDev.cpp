#include "finance/settlement/frmCompFDev.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "finance/settlement/filDevolucaoCheque.h"
#include "finance/settlement/filTransfCheques.h"
#include "finance/settlement/frmPrefJuros.h"
#include "finance/settlement/frmTitDistParc.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmCompFDev {

// Captions, visibility and order of a list's columns.
void RotulaColunas(TTovGrade& grade, db::DataSet& ds, const QList<std::pair<const char*, const char*>>& visiveis) {
  for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).Visible = false;
  QStringList ordem;
  for (const auto& [campo, rotulo] : visiveis)
    if (db::Field* f = ds.FindField(QLatin1String(campo))) {
      f->Visible = true;
      f->DisplayLabel = QString::fromUtf8(rotulo);
      ordem << f->FieldName();
    }
  if (grade.Modelo()) grade.Modelo()->SetColumnOrder(ordem);
  grade.AplicaLayout();
}

int TipoDaNota(TDmTSI& dm, qint64 nuNota) {
  const QVariant atualFin = dm.dba.SelectValue(
      QStringLiteral("SELECT TPO.ATUALFIN FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"
                     " AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  return atualFin.toInt() == -1 ? compensacao::kDebitoFornecedor : compensacao::kCreditoCliente;
}

}  // namespace frmCompFDev

std::function<int(TfrmCompensacao&)> TfrmCompensacao::ExecutaModal = [](TfrmCompensacao& j) { return j.exec(); };

TfrmCompensacao::TfrmCompensacao(int tipo, bool provisorio, QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("frmCompFDev"));
  HelpContext = 1601;
  Comp = new compensacao::TCompensacao(DmTSI(), this);
  auto* raiz = new QVBoxLayout(this);
  auto* opcoes = new QHBoxLayout;
  auto grupo = [this](const char* nome, const char* titulo, QRadioButton** botoes, const QStringList& textos) {
    auto* g = new QGroupBox(QString::fromUtf8(titulo), this);
    g->setObjectName(QLatin1String(nome));
    auto* l = new QHBoxLayout(g);
    for (int i = 0; i < 3; ++i) {
      botoes[i] = new QRadioButton(textos[i], g);
      l->addWidget(botoes[i]);
    }
    return g;
  };
  radSelecao = grupo("radSelecao", " Seleção: ", optSelecao,
                     {QStringLiteral("&Notas de Origem"), QStringLiteral("&Todas as Notas"),
                      QStringLiteral("&Notas da Matriz e Filial")});
  radCompensar = grupo("radCompensar", " Tipo de compensação: ", optCompensar,
                       {QStringLiteral("&Proporcional"), QStringLiteral("&Vencimento"), QStringLiteral("&Manual")});
  opcoes->addWidget(radSelecao);
  opcoes->addWidget(radCompensar);
  raiz->addLayout(opcoes);
  griDevolucoes = new TTovGrade(this);
  griDevolucoes->setObjectName(QStringLiteral("griDevolucoes"));
  griDevolucoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  raiz->addWidget(griDevolucoes, 1);
  griNotas = new TTovGrade(this);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griNotas->setSelectionMode(QAbstractItemView::MultiSelection);
  griNotas->setSelectionBehavior(QAbstractItemView::SelectRows);
  griNotas->setToolTip(QStringLiteral("Selecione Título(s)  para exclusão, usando a Tecla 'Ctrl' e o mouse."));
  raiz->addWidget(griNotas, 1);
  auto* botoes = new QHBoxLayout;
  btnExcluir = new QPushButton(QStringLiteral("Excluir da lista"), this);
  btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
  btnAplicar = new QPushButton(QStringLiteral("Ap&licar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setVisible(false);
  btnBaixar = new QPushButton(QStringLiteral("&Baixar"), this);
  btnBaixar->setObjectName(QStringLiteral("btnBaixar"));
  btnBaixar->setEnabled(false);
  btnSair = new QPushButton(QStringLiteral("Sai&r"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  btnHelp = new QPushButton(QStringLiteral("Aj&uda"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  botoes->addWidget(btnExcluir);
  botoes->addStretch();
  botoes->addWidget(btnAplicar);
  botoes->addWidget(btnBaixar);
  botoes->addWidget(btnSair);
  botoes->addWidget(btnHelp);
  raiz->addLayout(botoes);
  resize(900, 560);

  Comp->CarregaParametros();
  if (tipo == compensacao::kDevolucao) {
    setWindowTitle(QStringLiteral("Compensação do Financeiro de Devolução"));
  } else {
    Comp->ConfiguraCompensacao(tipo, provisorio);
    setWindowTitle(QStringLiteral("Compensação do Financeiro"));
  }
  optSelecao[Comp->SelecaoAtual]->setChecked(true);
  optCompensar[Comp->DistribuicaoAtual]->setChecked(true);
  radSelecao->setEnabled(tipo == compensacao::kDevolucao);
  radCompensar->setEnabled(tipo == compensacao::kDevolucao);

  griDevolucoes->SetDataSet(Comp->queSelDev);
  griNotas->SetDataSet(Comp->queFinan);
  Comp->queSelDev->AfterOpen = [this](db::DataSet&) { RotulaListas(); };
  auto limpa = Comp->queFinan->AfterOpen;
  Comp->queFinan->AfterOpen = [this, limpa](db::DataSet& ds) {
    if (limpa) limpa(ds);
    RotulaListas();
    griNotas->clearSelection();
  };
  connect(griNotas->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelecaoMudou(); });
  connect(griNotas, &QAbstractItemView::clicked, this, [this] { SelecaoMudou(); });
  for (QRadioButton* b : optSelecao)
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on && !lendoOpcoes_) Protegido([this] { radSelecaoClick(); });
    });
  for (int i = 0; i < 3; ++i)
    connect(optCompensar[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) Comp->DistribuicaoAtual = i;
    });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnBaixar, &QPushButton::clicked, this, [this] { Protegido([this] { btnBaixarClick(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, [this] { reject(); });
  FormCreate();
}

void TfrmCompensacao::RotulaListas() {
  const char* valor = Comp->Tipo == compensacao::kDevolucao     ? "Valor Devolvido"
                      : Comp->Tipo == compensacao::kCreditoCliente ? "Valor Crédito"
                                                                    : "Valor Débito";
  if (Comp->queSelDev->Active()) {
    if (db::Field* f = Comp->queSelDev->FindField(QStringLiteral("STATUSNOTA")))
      f->OnGetText = [](const db::Field& campo, QString& texto, bool) {
        texto = campo.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não");
      };
    frmCompFDev::RotulaColunas(*griDevolucoes, *Comp->queSelDev, {{"NUFIN", "Nro Único Fin."},
                                                  {"STATUSNOTA", "Confirmada"},
                                                  {"NUMNOTA", "Nro. Nota"},
                                                  {"DTNEG", "Dt.Negociação"},
                                                  {"DTVENC", "Dt. Vencimento"},
                                                  {"VLRDESDOB", valor},
                                                  {"NOMEPARC", "Nome do Parceiro"},
                                                  {"VLRVENDOR", "Vendor"},
                                                  {"CODTIPOPER", "Cód.Tip.Oper."},
                                                  {"CODEMP", "Cód.Emp."},
                                                  {"HISTORICO", "Histórico"}});
  }
  if (Comp->queFinan->Active())
    frmCompFDev::RotulaColunas(*griNotas, *Comp->queFinan, {{"NUFIN", "Nro Único Fin."},
                                                 {"NUMNOTA", "Nro. Nota"},
                                                 {"DTNEG", "Dt. Negociação"},
                                                 {"DTVENC", "Dt. Vencimento"},
                                                 {"NOMEPARC", "Parceiro"},
                                                 {"VLRDESDOB", "Valor da Nota"},
                                                 {"VLRVENDOR", "Vendor"},
                                                 {"CODTIPOPER", "Cód.Tip.Oper."},
                                                 {"CODEMP", "Cód.Emp."},
                                                 {"HISTORICO", "Histórico"}});
}

void TfrmCompensacao::SelecaoMudou() {
  // The rows keep the order in which they were chosen.
  QList<qint64> marcados;
  db::Query& q = *Comp->queFinan;
  if (!q.Active()) return;
  for (const QModelIndex& i : griNotas->selectionModel()->selectedRows()) {
    int n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n)
      if (n == i.row()) {
        marcados << conv::Inteiro(q, "NUFIN");
        break;
      }
  }
  QList<qint64> ordem;
  for (const qint64 v : Comp->Selecionados)
    if (marcados.contains(v)) ordem << v;
  for (const qint64 v : marcados)
    if (!ordem.contains(v)) ordem << v;
  Comp->Selecionados = ordem;
}

void TfrmCompensacao::ConfiguraSubstituicao() {
  Comp->ConfiguraSubstituicao();
  lendoOpcoes_ = true;
  optSelecao[compensacao::kNotasOrigem]->setChecked(true);
  optCompensar[compensacao::kProporcional]->setChecked(true);
  lendoOpcoes_ = false;
  radSelecao->setEnabled(false);
  radCompensar->setEnabled(false);
  setWindowTitle(QStringLiteral("Compensação de Substituição de Nota"));
}

void TfrmCompensacao::radSelecaoClick() {
  for (int i = 0; i < 3; ++i)
    if (optSelecao[i]->isChecked()) Comp->SelecaoAtual = i;
  btnAplicarClick();
}

void TfrmCompensacao::btnAplicarClick() {
  Comp->CarregaListaInferior();
  btnBaixar->setEnabled(Comp->queFinan->Active());
}

void TfrmCompensacao::btnExcluirClick() {
  Comp->ExcluiSelecionados();
  griNotas->clearSelection();
}

void TfrmCompensacao::btnBaixarClick() {
  if (Comp->Tipo == compensacao::kDevolucao) {
    if (Comp->CompensaDevolucao()) accept();
    return;
  }
  Comp->CompensaFinanceiro();
}

void TfrmCompensacao::ExibeCompensacao(qint64 nuNota, const QString& tipMov, const QString& codigoBarras) {
  Comp->CarregaListas(nuNota, tipMov, codigoBarras);
  btnBaixar->setEnabled(Comp->queFinan->Active());
  ExecutaModal(*this);
}

// ---- the services ----------------------------------------------------------------------------

bool TfrmCompFDevFinanceiro::BuscaTituloCompensacao(qint64 nuNota, QString& nossoNum) {
  compensacao::TCompensacao c(DmTSI());
  c.ConfiguraCompensacao(frmCompFDev::TipoDaNota(DmTSI(), nuNota), false);
  return c.BuscaTituloCompensacao(nuNota, nossoNum);
}

void TfrmCompFDevFinanceiro::CompensaAutomaticamente(qint64 nuNota, const QString& nossoNum) {
  compensacao::TCompensacao c(DmTSI());
  c.ConfiguraCompensacao(frmCompFDev::TipoDaNota(DmTSI(), nuNota), false);
  c.CompensaAutomaticamente(nuNota, nossoNum);
}

void TfrmCompFDevFinanceiro::ExibeCompensacao(qint64 nuNota, const QString& tipMov, const QString& nossoNum) {
  TfrmCompensacao j(frmCompFDev::TipoDaNota(DmTSI(), nuNota), false);
  j.ExibeCompensacao(nuNota, tipMov, nossoNum);
}

void TfrmCompFDevFinanceiro::ExibeCompensacaoDevolucao(qint64 nuNota, const QString& tipMov) {
  TfrmCompensacao j(compensacao::kDevolucao, false);
  j.ExibeCompensacao(nuNota, tipMov, QString());
}

num::Decimal TfrmCompFDevFinanceiro::SaldoCompensavel(qint64 codParc, int atualFin, int codEmp) {
  compensacao::TCompensacao c(DmTSI());
  c.ConfiguraCompensacao(atualFin == -1 ? compensacao::kDebitoFornecedor : compensacao::kCreditoCliente, false);
  return c.SaldoCompensavel(codParc, atualFin, codEmp);
}

TfrmCompFinanFinanceiro::TfrmCompFinanFinanceiro(int modo, QObject* dono) : TfrmCompFinan(modo, dono) {}

compensacao::TCompensacao& TfrmCompFinanFinanceiro::Comp() {
  if (!comp_) {
    comp_ = new compensacao::TCompensacao(DmTSI(), this);
    comp_->ConfiguraCompensacao(Modo == 2 ? compensacao::kDebitoFornecedor : compensacao::kCreditoCliente, Provisorio);
  }
  return *comp_;
}

void TfrmCompFinanFinanceiro::GravaCodigoBarrasNota(qint64 nuNota) { Comp().GravaCodigoBarrasNota(nuNota); }
bool TfrmCompFinanFinanceiro::CompensaNota(qint64 nuNota) { return Comp().CompensaNota(nuNota); }
bool TfrmCompFinanFinanceiro::CompensaPorCodigoBarras(qint64 nuNota, QString& texto) {
  return Comp().CompensaPorCodigoBarras(nuNota, texto);
}
bool TfrmCompFinanFinanceiro::VerificaCompensacao(qint64 nuNota) { return Comp().VerificaCompensacao(nuNota); }

TfrmCompSubst::TfrmCompSubst(QObject* dono) : TfrmCompFinanFinanceiro(1, dono) { Comp().ConfiguraSubstituicao(); }

void RegistraCompensacao() {
  RegistroFrmCompFDev::Registra([] { return new TfrmCompFDevFinanceiro(QCoreApplication::instance()); });
  FabricaCompFinan() = [](int modo, QObject* dono) -> TfrmCompFinan* { return new TfrmCompFinanFinanceiro(modo, dono); };
  ui::RegistraClasse(QStringLiteral("TfrmCompFDev"), [](QWidget* pai) -> QWidget* {
    return new TfrmCompensacao(compensacao::kDevolucao, false, pai);
  });
  RegistraDevolucaoCheque();
  RegistraTransfCheques();
  RegistraPrefJuros();
  RegistraTitDistParc();
}
