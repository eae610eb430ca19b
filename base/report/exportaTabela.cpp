/*
 * Takes a query's rows out of the program, either into a file whose target the person picks or
 * into the modal e-mail composer.
 */
#include "base/report/exportaTabela.h"

#include <QFileInfo>

#include "base/report/exportaDados.h"
#include "base/security/frmExportacao.h"
#include "base/security/frmMail.h"
#include "platform/ui/Dialogs.h"

bool ExportaTabela(db::DataSet& consulta) {
  QString arquivo = QStringLiteral("Exporta.csv");
  int tipo = kTipoTabelaASCII;
  int quantidade = 0;
  if (!PropriedadesTabelaDestino(arquivo, tipo, quantidade)) return false;
  // A bare name resolves against the current folder, so the message shows the same full path the
  // export wrote to.
  const QFileInfo info(arquivo);
  ExportaDataSet(consulta, info.absolutePath(), info.fileName(), quantidade, QLatin1Char(','), tipo);
  ui::MessageDlg(QStringLiteral("Tabela %1 criada com sucesso.").arg(info.absoluteFilePath()),
                 ui::MsgDlgType::Information, ui::mbOK);
  return true;
}

void EnviaEmailDados(db::DataSet& consulta, QWidget* pai) {
  TfrmMail mail(pai);
  mail.DefineDados(&consulta);
  mail.exec();
}
