#pragma once
// The data of a printed romaneio: the weighing of the note (gross, tare,
// the weighed net less the packaging) and the classification's discounts,
// each in whole units, simple or in cascade (DESCLAUDOCASCAT), with the
// net weight they leave.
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
};

// "Nota de romaneio não encontrada." without the note; "Não há pesagem
// para esta nota." without its weighing.
DadosRomaneio MontaRomaneio(TDmTSI& dm, qint64 nuNota, QChar tipo);
