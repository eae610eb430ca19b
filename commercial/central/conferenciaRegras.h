#pragma once
// Plain rules of the transfer generation and of the conference conclusion:
// serving origin items from a quantity, the weighted average price of the
// origins, and apportioning a product's sums among its split items so that
// the totals are kept to the cent. Amounts in the one decimal type.
#include <QChar>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include "platform/num/Decimal.h"

namespace conferencia {

// An origin item with the quantity it can still serve.
struct TOrigem {
  qint64 NuNota = 0;
  int Sequencia = 0;
  num::Decimal Restante;
};
// A quantity served from one origin.
struct TAtendimento {
  qint64 NuNotaOrig = 0;
  int SequenciaOrig = 0;
  num::Decimal Qtd;
};

// Serves `quantidade` from the origins in their order, lowering each one's
// remainder: no origin ever serves beyond what it has left, and the
// remainders carry over to the next call (the next item of the product).
// What cannot be served (the origins are exhausted) is left unserved.
QList<TAtendimento> Atende(num::Decimal quantidade, QList<TOrigem>& origens);

// One origin item priced into a new item: its net value (VLRTOT - VLRDESC),
// its negotiated quantity and the quantity the new item took of it.
struct TPrecoOrigem {
  num::Decimal ValorLiquido, QtdNeg, QtdAtendida;
};
// SUM(net / QTDNEG x served) / SUM(served), rounded to 7 places (0 with
// nothing served).
num::Decimal PrecoMedioPonderado(const QList<TPrecoOrigem>& origens);

// Apportions one column of a product's sum among the counted rows: every
// row but the last takes Arredonda(counted x sum / note quantity, 2) and the
// last takes what is left, so the rows add up to the sum exactly.
class TRateio {
 public:
  TRateio() = default;
  TRateio(num::Decimal soma, num::Decimal qtdNota) : soma_(soma), qtdNota_(qtdNota), resto_(soma) {}
  num::Decimal Parte(num::Decimal qtdContada, bool ultima);
  // A part computed elsewhere (VLRTOT: VLRUNIT x QTDNEG) lowers the remainder.
  num::Decimal ParteFixa(num::Decimal parte, bool ultima);

 private:
  num::Decimal soma_, qtdNota_, resto_;
};

// The condition on the production pieces (TGFIPR, alias IPR) of the marked
// orders: "<lead> IPR.NUNOTA = :NUNOTA0 " for one order, "<lead> (IPR.NUNOTA
// IN (:NUNOTA0, ...)) " for several (lists of at most 1000, joined by OR).
// `lead` is "AND" for the piece check and "WHERE" for the production status.
struct TCondicaoPecas {
  QString Texto;
  QList<QPair<QString, qint64>> Valores;
};
TCondicaoPecas CondicaoPecas(const QString& lead, const QList<qint64>& notas);

// What the hub's checking, sending, complement, freight and boleto entries
// look at in the current row when its pop-up opens.
struct TLinhaAcoes {
  QChar Letra;
  bool TemLinhas = false;
  int Marcadas = 0;
  QString StatusNota;            // "L" confirmed
  QString ExigeConf;             // TGFTOP.EXIGECONF
  bool CodBarraPorExigeConf = false;  // the hub enables the bar-code check by EXIGECONF
  QString Complemento;           // TGFTOP.COMPLEMENTO
  qint64 NumCotacao = 0;
  // WMS: active for the hub, the TOP's use and kind, the note's status text,
  // its pending flag.
  bool WMSAtivo = false;
  QString UtilizaWMS, TipAtualWMS, StatusWMS, Pendente;
  // Grouped boletos: the option, the note's AGRUPBOL, and whether every
  // marked row has immediate finance.
  bool OpcaoAgrupaBoleto = false;
  QString AgrupBol;
  bool FinanceiroImediato = false;
  // Remittance: the TOP's remittance TOP; the note is an NF-e of an NF-e
  // company and TOP, and its NF-e status.
  qint64 TopRemessa = 0;
  bool NotaNFe = false;
  QString StatusNFe;
};
struct TEstadoAcoes {
  bool ConfPedLoc = false, ConfCodBarra = false, ConferirPeso = false, Complemento = false,
       SolicitCompra = false, ConhecimentoFrete = false, AgruparBoleto = false, EnviarWMS = false,
       ReimprimirBoletaVisivel = false, ImpBoletaAgrupandoVisivel = false, GerarNotaRemessa = false;
  QString EnviarWMSTexto;
};
TEstadoAcoes EstadoAcoes(const TLinhaAcoes& l);

}  // namespace conferencia
