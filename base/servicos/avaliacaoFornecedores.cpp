/*
 * Creates the dialog by its class name and calls its slot by name, so this code needs no header of
 * it.
 */
#include "base/servicos/avaliacaoFornecedores.h"

#include <QDialog>
#include <QMetaObject>
#include <memory>

#include "platform/ui/ClassRegistry.h"

void AbreAvaliacaoFornecedores(QWidget* dono, const QString& tipoRegistro, qint64 nuNota, int sequencia, int codProd,
                               int codParc) {
  std::unique_ptr<QWidget> w(ui::CriaPorNome(QStringLiteral("TfrmRespPgtFornec"), dono));
  auto* janela = qobject_cast<QDialog*>(w.get());
  if (!janela) return;
  // The direct call makes the slot return before exec() starts the modal loop.
  QMetaObject::invokeMethod(janela, "AbrirPerguntas", Qt::DirectConnection, Q_ARG(QString, tipoRegistro),
                            Q_ARG(qint64, nuNota), Q_ARG(int, sequencia), Q_ARG(int, codProd), Q_ARG(int, codParc));
  janela->exec();
}
