#pragma once
// What the workbook readers report, put to the person in Portuguese. The
// readers (platform/xls and platform/xlsread) keep their own texts, which their tests
// and logs of records compare; the program turns them into the texts below
// wherever a reader's failure reaches a message box or the import's log.
#include <QString>
#include <utility>

#include "platform/Exception.h"

namespace xlsread {
class TXLSRead;
}

// The Portuguese text of a reader's message; a text that is not a reader's
// comes back unchanged.
QString MensagemLeituraPlanilha(const QString& texto);

// Runs `f`; a failure whose text is a reader's leaves as an Exception with
// the Portuguese text, any other as it came.
template <typename F>
decltype(auto) LendoPlanilha(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const Exception& e) {
    const QString traduzida = MensagemLeituraPlanilha(e.Message());
    if (traduzida == e.Message()) throw;
    throw Exception(traduzida);
  }
}

// An error box: with OK when the text only tells (the pass ends), with Yes
// and No when it asks whether to go on; true when the answer was Yes.
bool PerguntaErroLeitura(xlsread::TXLSRead& leitor, const QString& texto, bool perguntaSeContinua);
