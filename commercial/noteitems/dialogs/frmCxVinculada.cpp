#include "commercial/noteitems/dialogs/frmCxVinculada.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

std::function<int(TfrmCxVinculada&)> TfrmCxVinculada::ExecutaModal = [](TfrmCxVinculada& d) { return d.exec(); };

TfrmCxVinculada::TfrmCxVinculada(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCxVinculada"));
  setWindowTitle(QStringLiteral("Caixas Vinculadas ao Item"));
  HelpContext = 2136;
  queCxVinculada = new db::Query(this, &dm.dba);
  queCxVinculada->setObjectName(QStringLiteral("queCxVinculada"));
  queCxVinculada->SQL = {QStringLiteral("SELECT CODPROD"), QStringLiteral(", CONTROLE"), QStringLiteral(", SEQUENCIA"),
                         QStringLiteral(", NROCAIXA"), QStringLiteral(", NROSERIAL"), QStringLiteral(", PESO"),
                         QStringLiteral(", TIPMERCADO"), QStringLiteral(", DHPRODUCAO"), QStringLiteral(", NUNOTA"),
                         QStringLiteral("FROM TGFICX"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                         QStringLiteral("  AND SEQUENCIA = :SEQUENCIA"), QStringLiteral("ORDER BY NROCAIXA")};
  quePesoTotal = new db::Query(this, &dm.dba);
  quePesoTotal->setObjectName(QStringLiteral("quePesoTotal"));
  quePesoTotal->SQL = {QStringLiteral("SELECT SUM(PESO) AS PESO"), QStringLiteral(", CAST(COUNT(NUNOTA) AS INT) AS CAIXAS"),
                       QStringLiteral("FROM TGFICX"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                       QStringLiteral("  AND SEQUENCIA = :SEQUENCIA")};
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(0, 0, 0, 0);
  gridCxVinculada = new QTableView(pnlCentro);
  gridCxVinculada->setObjectName(QStringLiteral("gridCxVinculada"));
  gridCxVinculada->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridCxVinculada->setModel(new db::GridModel(queCxVinculada, this));
  gridCxVinculada->verticalHeader()->setDefaultSectionSize(20);
  layout->addWidget(gridCxVinculada);
  // The totals sit in the button bar, left of the buttons.
  auto* totais = new QWidget(pnlCentro);
  auto* linha = new QHBoxLayout(totais);
  linha->setContentsMargins(0, 4, 0, 0);
  QFont negrito = font();
  negrito.setBold(true);
  auto total = [&](const QString& rotulo, const char* nome) {
    auto* l = new QLabel(rotulo, totais);
    auto* e = new QLineEdit(totais);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setFont(negrito);
    e->setMaximumWidth(110);
    l->setBuddy(e);
    linha->addWidget(l);
    linha->addWidget(e);
    return e;
  };
  edtCaixas = total(QStringLiteral("Caixas:"), "edtCaixas");
  edtPesoTot = total(QStringLiteral("Peso Total:"), "edtPesoTot");
  linha->addStretch(1);
  layout->addWidget(totais);
  btnCancela->hide();
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  resize(760, 360);
  setSizeGripEnabled(true);
  FormCreate();
}

bool TfrmCxVinculada::PopulaGrid(qint64 nuNota, qint64 sequencia) {
  queCxVinculada->Close();
  queCxVinculada->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queCxVinculada->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queCxVinculada->Open();
  const struct {
    const char* campo;
    const char* rotulo;
    int largura;
  } colunas[] = {{"CODPROD", "Cod. Produto", 10}, {"CONTROLE", "Lote", 20},     {"DHPRODUCAO", "Produção", 18},
                 {"NROCAIXA", "Nro. Caixa", 6},   {"NROSERIAL", "Nro. Serial", 20}, {"PESO", "Peso", 10},
                 {"SEQUENCIA", "Sequência Nota", 10}, {"TIPMERCADO", "Mercado", 1}};
  for (const auto& c : colunas) {
    db::Field& f = queCxVinculada->FieldByName(QLatin1String(c.campo));
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    f.DisplayWidth = c.largura;
  }
  queCxVinculada->FieldByName(QStringLiteral("PESO")).DisplayFormat = QStringLiteral("#,##0.000");
  queCxVinculada->FieldByName(QStringLiteral("NUNOTA")).Visible = false;
  quePesoTotal->Close();
  quePesoTotal->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  quePesoTotal->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  quePesoTotal->Open();
  edtCaixas->setText(QString::number(quePesoTotal->FieldByName(QStringLiteral("CAIXAS")).AsInteger()));
  edtPesoTot->setText(os::FormatFloat(QStringLiteral("#,##0.000"), quePesoTotal->FieldByName(QStringLiteral("PESO")).AsFloat()));
  return !queCxVinculada->IsEmpty();
}
