#include "app/ErroLeituraPlanilha.h"

#include "platform/ui/Dialogs.h"

bool PerguntaErroLeitura(xlsread::TXLSRead&, const QString& texto, bool perguntaSeContinua) {
  if (!perguntaSeContinua) {
    ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK);
    return false;
  }
  return ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbYesNo) == ui::mrYes;
}
