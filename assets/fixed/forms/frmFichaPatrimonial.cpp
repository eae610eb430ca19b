#include "assets/fixed/forms/frmFichaPatrimonial.h"

#include <QAction>
#include <QCheckBox>
#include <QHash>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "assets/fixed/fichaBens.h"
#include "assets/fixed/forms/frmBensDaNota.h"
#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"

namespace frmFichaPatrimonial {

struct Coluna {
  const char* campo;
  const char* titulo;
  bool valor;
};
const Coluna kColunas[] = {{"CODBEM", "Código do Bem", false},      {"CODPROD", "Cód.Prod.", false},
                           {"DESCRPROD", "Produto", false},         {"DESCRABREV", "Descr. Abreviada", false},
                           {"NUMCONTRATO", "Contrato", false},      {"CODPOSSUIDOR", "Possuidor", false},
                           {"NUMNOTAENTRADA", "Nota Entrada", false}, {"DTENTRADA", "Dt. Entrada", false},
                           {"NUMNOTASAIDA", "Nota Saída", false},   {"NUMNOTABAIXA", "Nota Baixa", false},
                           {"VLRAQUISICAO", "Vlr. Aquisição", true}, {"TOTALDEPRECIADO", "Total Depreciado", true},
                           {"SALDOADEPRECIAR", "Saldo a Depreciar", true}};

}  // namespace frmFichaPatrimonial

TfrmFichaProduto::TfrmFichaProduto(QWidget* pai) : QWidget(pai) {
  setObjectName(QStringLiteral("frmFichaProduto"));
  auto* filtros = new QGridLayout;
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
  chkEstoque = new QCheckBox(QStringLiteral("Em estoque"), this);
  chkEstoque->setObjectName(QStringLiteral("chkEstoque"));
  chkEstoque->setChecked(true);
  chkLocado = new QCheckBox(QStringLiteral("Locado"), this);
  chkLocado->setObjectName(QStringLiteral("chkLocado"));
  chkLocado->setChecked(true);
  chkBaixado = new QCheckBox(QStringLiteral("Baixado"), this);
  chkBaixado->setObjectName(QStringLiteral("chkBaixado"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnEnviarSelec = new QPushButton(QStringLiteral("Enviar Selecionados"), this);
  btnEnviarSelec->setObjectName(QStringLiteral("btnEnviarSelec"));
  btnEnviarSelec->setVisible(false);
  filtros->addWidget(chkEstoque, 2, 0);
  filtros->addWidget(chkLocado, 2, 1);
  filtros->addWidget(chkBaixado, 2, 2);
  filtros->addWidget(btnAplicar, 2, 3);
  gridBens = new QTableWidget(this);
  gridBens->setObjectName(QStringLiteral("gridBens"));
  gridBens->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridBens->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridBens->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QStringList titulos;
  for (const auto& c : frmFichaPatrimonial::kColunas) titulos << QString::fromUtf8(c.titulo);
  gridBens->setColumnCount(titulos.size());
  gridBens->setHorizontalHeaderLabels(titulos);
  labQtdBens = new QLabel(this);
  labQtdBens->setObjectName(QStringLiteral("labQtdBens"));
  auto* v = new QVBoxLayout(this);
  v->addLayout(filtros);
  v->addWidget(gridBens, 1);
  v->addWidget(labQtdBens);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarClick(); });
  gridBens->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* exporta = new QAction(QStringLiteral("Exportar p/Excel..."), gridBens);
  exporta->setObjectName(QStringLiteral("popExpExcell"));
  gridBens->addAction(exporta);
  connect(exporta, &QAction::triggered, this, [this] { popExpExcellClick(); });
  connect(btnEnviarSelec, &QPushButton::clicked, this, [this] { btnEnviarSelecClick(); });
}

void TfrmFichaProduto::btnAplicarClick() {
  fichaBens::Filtro f;
  f.produto = pesProduto->text();
  f.possuidor = pesPossuidor->text();
  f.contrato = pesContrato->text();
  f.codBem = pesBens->text();
  f.estoque = chkEstoque->isChecked();
  f.locado = chkLocado->isChecked();
  f.baixado = chkBaixado->isChecked();
  f.ordem = Ordem;
  const QList<QVariantMap> linhas = fichaBens::Consulta(DmTSI(), f);
  gridBens->setRowCount(static_cast<int>(linhas.size()));
  for (int i = 0; i < linhas.size(); ++i) {
    int c = 0;
    for (const auto& col : frmFichaPatrimonial::kColunas) {
      const QVariant v = linhas[i].value(QLatin1String(col.campo));
      QString t;
      if (col.valor) t = v.isNull() ? QString() : os::FormatFloat(QStringLiteral("#,##0.00"), v.toDouble());
      else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) t = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
      else t = v.toString().trimmed();
      auto* item = new QTableWidgetItem(t);
      if (col.valor) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      gridBens->setItem(i, c++, item);
    }
  }
  gridBens->resizeColumnsToContents();
  labQtdBens->setText(linhas.isEmpty() ? QString() : QStringLiteral("Qtd de Bens: %1").arg(linhas.size()));
  pesBens->clear();
  pesBens->setFocus();
}

QStringList TfrmFichaProduto::Selecionados() const {
  QStringList r;
  for (const QModelIndex& i : gridBens->selectionModel()->selectedRows()) r << gridBens->item(i.row(), 0)->text();
  return r;
}

void TfrmFichaProduto::Configura(const QString& chave, const QString& nomeConfig) {
  ChaveLayout = chave + QStringLiteral("QUEBENS");
  NomeConfig = nomeConfig;
  CarregaPreferencias();
}

void TfrmFichaProduto::CarregaPreferencias() {
  if (NomeConfig.isEmpty()) return;
  QStringList lista;
  DmTSI().CarregarConfiguracao(DmTSI().CodUsuLogado, NomeConfig, lista);
  QHash<QString, QString> v;
  for (const QString& l : lista) v.insert(l.section(QLatin1Char('='), 0, 0), l.section(QLatin1Char('='), 1));
  const auto marca = [&](QCheckBox* c, const char* nome) {
    if (v.contains(QLatin1String(nome))) c->setChecked(v.value(QLatin1String(nome)) == QLatin1String("S"));
  };
  marca(chkEstoque, "ESTOQUE");
  marca(chkLocado, "LOCADO");
  marca(chkBaixado, "BAIXADO");
  if (v.contains(QStringLiteral("PRODUTO")) && pesProduto->isVisibleTo(this)) pesProduto->setText(v.value(QStringLiteral("PRODUTO")));
  pesPossuidor->setText(v.value(QStringLiteral("POSSUIDOR")));
  pesContrato->setText(v.value(QStringLiteral("CONTRATO")));
  Ordem = v.value(QStringLiteral("ORDEM"), QStringLiteral("CODBEM"));
}

void TfrmFichaProduto::SalvaPreferencias() {
  if (NomeConfig.isEmpty()) return;
  const auto sn = [](QCheckBox* c) { return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, NomeConfig,
                             {QStringLiteral("ESTOQUE=") + sn(chkEstoque), QStringLiteral("LOCADO=") + sn(chkLocado),
                              QStringLiteral("BAIXADO=") + sn(chkBaixado), QStringLiteral("PRODUTO=") + pesProduto->text(),
                              QStringLiteral("POSSUIDOR=") + pesPossuidor->text(),
                              QStringLiteral("CONTRATO=") + pesContrato->text(), QStringLiteral("ORDEM=") + Ordem,
                              QStringLiteral("DEPTO=N")});
}

void TfrmFichaProduto::popExpExcellClick() {
  db::MemoryTable mem;
  for (int c = 0; c < gridBens->columnCount(); ++c)
    mem.FieldDefs.push_back({gridBens->horizontalHeaderItem(c)->text(), db::FieldType::String, 80});
  mem.Open();
  for (int r = 0; r < gridBens->rowCount(); ++r) {
    mem.Append();
    for (int c = 0; c < gridBens->columnCount(); ++c)
      mem.FieldByName(gridBens->horizontalHeaderItem(c)->text()).SetAsString(gridBens->item(r, c) ? gridBens->item(r, c)->text() : QString());
    mem.Post();
  }
  mem.First();
  QString arquivo;
  DmTSI().ExportaParaExcel(mem, arquivo);
}

void TfrmFichaProduto::LimpaSelecao() {
  if (Selecao) Selecao->clear();
  gridBens->clearSelection();
}

void TfrmFichaProduto::btnEnviarSelecClick() {
  if (Selecao) *Selecao = Selecionados();
  if (AoEnviar) AoEnviar();
}

TfrmFichaPatrimonial::TfrmFichaPatrimonial(QWidget* pai) : QDialog(pai) {
  setObjectName(QStringLiteral("frmFichaPatrimonial"));
  setWindowTitle(QStringLiteral("Ficha Patrimonial"));
  Ficha = new TfrmFichaProduto(this);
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

TfrmFichaPatrimonial::~TfrmFichaPatrimonial() { Ficha->SalvaPreferencias(); }

void TfrmFichaPatrimonial::Prepara(int codProd) {
  Ficha->LimpaSelecao();
  Ficha->btnEnviarSelec->setVisible(true);
  const bool comProduto = codProd > 0;
  Ficha->pesProduto->setText(comProduto ? QString::number(codProd) : QString());
  Ficha->pesProduto->setVisible(!comProduto);
  Ficha->labProduto->setVisible(!comProduto);
  Ficha->btnAplicarClick();
}

int TfrmFichaPatrimonial::Seleciona(int codProd) {
  Prepara(codProd);
  return exec();
}

void TfrmFichaPatrimonial::btnCancelaClick() {
  Selecao.clear();
  reject();
}

void RegistraTelasBens(TModeloMenu& modelo) {
  modelo.RegistraTela(24, 24104, {QStringLiteral("Patrimônio"), QStringLiteral("Ficha Patrimonial...")},
                      QStringLiteral("TfrmFichaPatrimonial"));
  ui::RegistraClasse(QStringLiteral("TfrmFichaPatrimonial"), [](QWidget* p) -> QWidget* {
    auto* f = new TfrmFichaPatrimonial(p);
    f->Prepara(0);
    return f;
  });
  RegistraJanelasBensDaNota();
}
