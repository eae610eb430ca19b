#pragma once
// The data of a printed romaneio: the weighing of the note (gross, tare,
// the weighed net less the packaging) and the classification's discounts,
// each in whole units, simple or in cascade (DESCLAUDOCASCAT), with the
// net weight they leave; the company, the depositor, the driver and the
// truck it names; and its text for a dot-matrix printer.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

class TDmTSI;

struct LinhaLaudoRomaneio {
  QString descricao, resultado;
  num::Decimal descontar, desconto;
  QString unidade;
};

struct DadosRomaneio {
  qint64 nuNota = 0, nuPesagem = 0;
  QString titulo;  // "ROMANEIO DE ENTRADA" or "ROMANEIO DE SAIDA"
  num::Decimal pesoBruto, tara, liquidoPesagem, totalDescontos, pesoLiquido;
  QList<LinhaLaudoRomaneio> laudo;
  // The printed header.
  QString empresa, enderecoEmpresa, cidadeEmpresa;
  qint64 nroRomaneio = 0, codParc = 0;
  QString dataFormatada;  // "18 DE DEZEMBRO DE 2026"
  QString depositante, procedencia, municipioUF, motorista, cgc, inscricao, placa, safra;
  QString produto, unidade, dhTara, dhBruto, observacao;
};

// "Nota de romaneio não encontrada." without the note; "Não há pesagem
// para esta nota." without its weighing.
DadosRomaneio MontaRomaneio(TDmTSI& dm, qint64 nuNota, QChar tipo);

namespace romaneio {
// Printed lines per page and copies per print.
inline constexpr int kLinhasPagina = 32;
inline constexpr int kCopias = 2;
// The document as the printer takes it (Windows-1252, CR LF lines): for
// each copy the printer reset, the page length, and the lines filled to
// whole pages; no page eject at the end.
QByteArray TextoRomaneio(const DadosRomaneio& r);
// The same lines without the printer's commands (the preview).
QStringList LinhasVisiveis(const DadosRomaneio& r);
// A taxpayer number under its mask: person "F" 999.999.999-99, a company
// 99.999.999/9999-99; empty when there is none.
QString CgcFormatado(const QString& cgc, const QString& tipPessoa);
// Writes the document to the printer's path (a device, a file or a queue).
void ImprimeRomaneio(const DadosRomaneio& r, const QString& destino);
}  // namespace romaneio
