#pragma once
// What the workbook reader's record pass reports of a failing record, put
// to the person through the dialog seam by the reader's owner.
#include <QString>

namespace xlsread {
class TXLSRead;
}

// An error box: with OK when the text only tells (the pass ends), with Yes
// and No when it asks whether to go on; true when the answer was Yes.
bool PerguntaErroLeitura(xlsread::TXLSRead& leitor, const QString& texto, bool perguntaSeContinua);
