/*
 * Builds the receipt as a report with a single label and prints it to plain text. Cria sets the
 * layout and hangs a print event on the label; while ImprimeTexto runs the engine, that event
 * replaces the bracketed names with the module's values and then breaks the lines. The report
 * keeps only a pointer to the TdmTGF module, so the module must outlive it.
 */
#include "finance/titles/repRecibo.h"

#include <QRegularExpression>

#include "base/servicos/IDmTGF.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace repRecibo {

namespace {

// The long RECEBEMOS line is left whole because its final length is known only once the names are
// replaced.
QString Memo() {
  const QString tracos(kColunas, QLatin1Char('-'));
  return QStringList{QStringLiteral("                 R E C I B O"),
                     tracos,
                     QStringLiteral("[vRAZAOSOCIALEMP]"),
                     tracos,
                     QStringLiteral("EMPRESA: [vRAZAOSOCIALPARC]"),
                     tracos,
                     QStringLiteral("[vTOTALTITULOS]"),
                     QStringLiteral("[vTOTALTAXAANTEC]"),
                     QStringLiteral("[vTOTALLIQUIDO]"),
                     tracos,
                     QStringLiteral("RECEBEMOS DE [vRAZAOSOCIALEMP], A IMPORTÂNCIA ACIMA MENCIONADA, REFERENTE "
                                    "[vTIPORECIBO]."),
                     tracos,
                     QStringLiteral("[vCIDADEEMP]"),
                     QString(),
                     QStringLiteral("                 AUTENTICAÇÃO"),
                     QStringLiteral("[vNOMEFANTASIAEMP] [vNOMEUSUARIO]"),
                     tracos,
                     QString(),
                     QString(),
                     tracos,
                     QStringLiteral("[vRAZAOSOCIALPARC]"),
                     QString(),
                     QString(),
                     QString(),
                     QStringLiteral(".")}
      .join(QLatin1Char('\n'));
}

}  // namespace

QString QuebraPalavras(const QString& texto, int colunas) {
  QStringList saida;
  for (const QString& linha : texto.split(QLatin1Char('\n'))) {
    QString resto = linha;
    while (resto.size() > colunas) {
      // The search starts at index colunas itself, since a blank there still leaves a full line:
      // "abcde fgh" at 5 gives "abcde" and "fgh".
      qsizetype corte = resto.lastIndexOf(QLatin1Char(' '), colunas);
      // With no blank found the result is -1 and resto would never shrink; cutting at colunas,
      // which must be at least 1, guarantees progress.
      if (corte <= 0) corte = colunas;
      saida << resto.left(corte);
      // Trimming drops the blank at the break. Lines that already fit skip the loop and keep their
      // indent.
      resto = resto.mid(corte).trimmed();
    }
    saida << resto;
  }
  return saida.join(QLatin1Char('\n'));
}

std::unique_ptr<rel::Relatorio> Cria(TdmTGF& modulo) {
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = QStringLiteral("repRecibo");
  r->margemSuperior = r->margemInferior = r->margemEsquerda = r->margemDireita = 0;
  rel::Banda& banda = r->Adiciona(rel::TipoBanda::Titulo, QStringLiteral("bndCabecalho"));
  rel::Controle& memo = banda.Adiciona(rel::TipoControle::Rotulo, QStringLiteral("memRecibo"));
  memo.largura = kColunas * rel::SaidaTexto::kLarguraCaractere;
  memo.altura = rel::SaidaTexto::kAlturaLinha;
  memo.cresce = true;
  memo.texto = Memo();
  TdmTGF* m = &modulo;
  memo.AoImprimir = [m](rel::Controle&, QString& texto) {
    static const QRegularExpression variavel(QStringLiteral("\\[(\\w+)\\]"));
    // The result grows in a separate string, so match positions in texto stay valid and brackets
    // inside a value are not expanded again.
    QString resolvido;
    qsizetype desde = 0;
    for (auto it = variavel.globalMatch(texto); it.hasNext();) {
      const QRegularExpressionMatch achado = it.next();
      resolvido += texto.mid(desde, achado.capturedStart() - desde);
      QString valor;
      bool conhecida = false;
      m->repReciboUnknownVariable(achado.captured(1), valor, conhecida);
      resolvido += conhecida ? valor : achado.captured(0);
      desde = achado.capturedEnd();
    }
    resolvido += texto.mid(desde);
    // Breaking comes last because a value may be longer or shorter than its name.
    texto = QuebraPalavras(resolvido, kColunas);
  };
  return r;
}

QString ImprimeTexto(TdmTGF& modulo) {
  const auto r = Cria(modulo);
  rel::Motor motor(*r);
  rel::SaidaTexto saida;
  motor.Imprime(saida);
  return saida.resultado;
}

}  // namespace repRecibo
