#include "logistics/weighing/forms/frmNotasPendentes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "logistics/weighing/notasPendentes.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace frmNotasPendentes {

struct Coluna {
  const char* campo;
  const char* titulo;
};
const Coluna kColunas[] = {{"NUNOTA", "Nº Único"},          {"NUMNOTA", "Num.Nota"},       {"DTNEG", "Dt.Negoc."},
                           {"PLACA", "Placa"},              {"CODPARC", "Cód.Parc."},      {"RAZAOSOCIAL", "Nome Parceiro"},
                           {"CODTIPOPER", "Cód.Tip.Oper"},  {"ORDEMCARGA", "Ordem Carga"}, {"CODMOTORISTA", "Cód.Motorista"},
                           {"NOMEPARC", "Nome Motorista"},  {"CODUSU", "Cód.Usuário"},     {"NOMEUSU", "Nome Usuário"},
                           {"CODEMP", "Cód.Empresa"},       {"DTALTER", "Dt.Alteração"}};

QTableWidget* Grade(QWidget* dono, const char* nome) {
  auto* g = new QTableWidget(dono);
  g->setObjectName(QLatin1String(nome));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setColumnCount(static_cast<int>(std::size(kColunas)));
  QStringList titulos;
  for (const Coluna& c : kColunas) titulos << QString::fromUtf8(c.titulo);
  g->setHorizontalHeaderLabels(titulos);
  g->verticalHeader()->hide();
  return g;
}

void Preenche(QTableWidget* g, const QList<QVariantMap>& linhas) {
  g->setRowCount(static_cast<int>(linhas.size()));
  for (int l = 0; l < linhas.size(); ++l)
    for (int c = 0; c < static_cast<int>(std::size(kColunas)); ++c) {
      const QVariant v = linhas[l].value(QLatin1String(kColunas[c].campo));
      const QString texto = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                            : v.typeId() == QMetaType::QDate   ? v.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                                               : v.toString();
      g->setItem(l, c, new QTableWidgetItem(texto));
    }
  g->resizeColumnsToContents();
}

}  // namespace frmNotasPendentes

using namespace frmNotasPendentes;

TfrmNotasPendentes::TfrmNotasPendentes(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmNotasPendentes"));
  setWindowTitle(QStringLiteral("Notas Pendentes"));
  setProperty("HelpContext", 1727);
  auto* raiz = new QVBoxLayout(this);
  griEntradas = Grade(this, "griEntradas");
  griSaidas = Grade(this, "griSaidas");
  raiz->addWidget(new QLabel(QStringLiteral("Entradas:"), this));
  raiz->addWidget(griEntradas);
  raiz->addWidget(new QLabel(QStringLiteral("Saídas:"), this));
  raiz->addWidget(griSaidas);
  auto* botoes = new QHBoxLayout;
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  botoes->addStretch(1);
  botoes->addWidget(btnFechar);
  raiz->addLayout(botoes);
  connect(btnFechar, &QPushButton::clicked, this, [this] { close(); });
  auto escolhe = [this](QTableWidget* g, bool saida) {
    const int linha = g->currentRow();
    if (linha < 0) return;
    NotaEscolhida = g->item(linha, 0)->text().toLongLong();
    EhSaida = saida;
    if (aoEscolher) aoEscolher();
  };
  connect(griEntradas, &QTableWidget::cellDoubleClicked, this, [this, escolhe] { escolhe(griEntradas, false); });
  connect(griSaidas, &QTableWidget::cellDoubleClicked, this, [this, escolhe] { escolhe(griSaidas, true); });
  mnuExcluir = new QAction(QStringLiteral("Excluir Pesagem..."), this);
  mnuExcluir->setObjectName(QStringLiteral("mnuExcluir"));
  for (QTableWidget* g : {griEntradas, griSaidas}) {
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    g->addAction(mnuExcluir);
  }
  connect(mnuExcluir, &QAction::triggered, this, [this] { Protegido([this] { mnuExcluirClick(); }); });
  FormCreate();
  QTimer::singleShot(0, this, [this] { Protegido([this] { AbreNotas(); }); });
}

void TfrmNotasPendentes::AbreNotas() {
  TDmTSI& dm = DmTSI();
  const QString empresas = EmpresasBalanca(dm);
  Preenche(griEntradas, NotasPendentes(dm, u'N', empresas));
  Preenche(griSaidas, NotasPendentes(dm, u'3', empresas));
}

void TfrmNotasPendentes::mnuExcluirClick() {
  QTableWidget* g = griSaidas->hasFocus() ? griSaidas : griEntradas->hasFocus() ? griEntradas : nullptr;
  const qint64 nuNota = g && g->currentRow() >= 0 ? g->item(g->currentRow(), 0)->text().toLongLong() : 0;
  if (nuNota == 0) throw Exception(QStringLiteral("Selecione uma nota para cancelar a pesagem."));
  if (!ui::PerguntaSimNao(QStringLiteral("Deseja realmente excluir a pesagem da nota selecionada?")))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  ExcluiPesagemPendente(DmTSI(), nuNota);
  ui::ShowMessage(QStringLiteral("Exclusão de pesagem efetuada com sucesso."));
  AbreNotas();
}

void RegistraTelaNotasPendentes(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaNotasPendentes,
                      {QString::fromUtf8("Armazém"), QStringLiteral("Notas Pendentes...")},
                      QStringLiteral("TfrmNotasPendentes"));
  ui::RegistraClasse(QStringLiteral("TfrmNotasPendentes"),
                     [](QWidget* p) -> QWidget* { return new TfrmNotasPendentes(p); });
}
