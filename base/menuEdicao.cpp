#include "base/menuEdicao.h"

#include <QAction>
#include <QMenu>

#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// A query writes back only when it is live or has an update object.
bool Modificavel(db::DataSet& ds) {
  if (auto* q = qobject_cast<db::Query*>(&ds)) return q->RequestLive || q->UpdateObject;
  return true;
}

}  // namespace

TMenuEdicao::TMenuEdicao(QWidget* parent) : QMenuBar(parent) {
  setObjectName(QStringLiteral("mnuDB"));
  mnuEditar = addMenu(QStringLiteral("&Editar"));
  mnuEditar->setObjectName(QStringLiteral("mnuEditar"));
  auto item = [this](const QString& texto, const QKeySequence& atalho, const char* nome, auto acao) {
    QAction* a = mnuEditar->addAction(texto);
    a->setObjectName(QString::fromLatin1(nome));
    a->setShortcut(atalho);
    connect(a, &QAction::triggered, this, [this, acao] {
      if (db::DataSet* ds = Ativo()) acao(*ds);
    });
    return a;
  };
  actIncluir = item(QStringLiteral("&Incluir"), QKeySequence(Qt::Key_Insert), "actIncluir",
                    [](db::DataSet& ds) { ds.Append(); });
  actExcluir = item(QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete), "actExcluir",
                    [](db::DataSet& ds) {
                      if (ds.IsEmpty()) return;
                      if (ui::MessageDlg(QStringLiteral("Exclui o registro?"), ui::MsgDlgType::Confirmation,
                                         ui::mbYesNo) == ui::mrYes)
                        ds.Delete();
                    });
  actAlterar = item(QStringLiteral("&Alterar"), QKeySequence(Qt::CTRL | Qt::Key_E), "actAlterar",
                    [](db::DataSet& ds) { ds.Edit(); });
  actOk = item(QStringLiteral("&Ok"), QKeySequence(Qt::CTRL | Qt::Key_Return), "actOk", [](db::DataSet& ds) {
    if (ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert) ds.Post();
  });
  actCancelar = item(QStringLiteral("Ca&ncelar"), QKeySequence(Qt::CTRL | Qt::Key_N), "actCancelar",
                     [](db::DataSet& ds) { ds.Cancel(); });
  AtualizaItens();
}

void TMenuEdicao::SetDataSource(db::DataSet* dataSet) {
  for (const auto& c : ligacoes_) disconnect(c);
  ligacoes_.clear();
  dataSet_ = dataSet;
  if (dataSet) {
    for (auto sinal : {&db::DataSet::StateChanged, &db::DataSet::ModelReset})
      ligacoes_ << connect(dataSet, sinal, this, [this] { AtualizaItens(); });
    for (auto sinal : {&db::DataSet::RowInserted, &db::DataSet::RowRemoved, &db::DataSet::CurrentRowChanged})
      ligacoes_ << connect(dataSet, sinal, this, [this] { AtualizaItens(); });
    ligacoes_ << connect(dataSet, &QObject::destroyed, this, [this] { AtualizaItens(); });
  }
  AtualizaItens();
}

void TMenuEdicao::SetPodeIncluir(bool pode) {
  podeIncluir_ = pode;
  AtualizaItens();
}

void TMenuEdicao::SetPodeAlterar(bool pode) {
  podeAlterar_ = pode;
  AtualizaItens();
}

void TMenuEdicao::SetPodeExcluir(bool pode) {
  podeExcluir_ = pode;
  AtualizaItens();
}

db::DataSet* TMenuEdicao::Ativo() const { return dataSet_ && dataSet_->Active() ? dataSet_.data() : nullptr; }

void TMenuEdicao::AtualizaItens() {
  db::DataSet* ds = Ativo();
  mnuEditar->setEnabled(ds != nullptr);
  const bool modificavel = ds && Modificavel(*ds);
  const bool editando =
      ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
  const bool vazio = ds && ds->IsEmpty() && ds->State() != db::DataSetState::Insert;
  actIncluir->setEnabled(modificavel && podeIncluir_);
  actAlterar->setEnabled(modificavel && !editando && !vazio && podeAlterar_);
  actExcluir->setEnabled(modificavel && !editando && !vazio && podeExcluir_);
  actOk->setEnabled(modificavel && editando);
  actCancelar->setEnabled(modificavel && editando);
}
