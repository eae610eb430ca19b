// The checks before notes go to the warehouse: the list checks (pending
// items, agenda, automatic and counter use, guarantee, minimum grouping,
// bar codes, delivery-summary units, one partner per product), the company
// rules and the per-note checks of the inbound and outbound sends.
#include <QSet>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSEnvio.h"

namespace dmWMSValidacoes {

QString Nu(qint64 n) { return QString::number(n); }

// The distinct values of a TOP column over the warehouse TOPs of the list.
QStringList ValoresTOPs(db::Connection& c, const QList<qint64>& notas, const QString& coluna, bool soWMS) {
  // The join on DHALTER = DHTIPOPER reads the TOP in the version the note was recorded with, not
  // its latest one. Null counts as 'N', so callers can take a size above 1 as a mixed list: TOPs
  // holding 'S' and null give "N" and "S". With soWMS false, TOPs that do not use the warehouse
  // count too. The column name is pasted into the text, so it must be a fixed name from the code.
  QStringList r;
  for (const QVariant& v :
       c.SelectColumn(QStringLiteral("SELECT DISTINCT COALESCE(TPO.%1, 'N') FROM TGFCAB CAB JOIN TGFTOP TPO ON "
                                     "TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA "
                                     "IN (%2)%3 ORDER BY 1")
                          .arg(coluna, wms::ListaNotas(notas),
                               soWMS ? QStringLiteral(" AND COALESCE(TPO.UTILIZAWMS, 'N') <> 'N'") : QString())))
    r << v.toString().trimmed();
  return r;
}

}  // namespace dmWMSValidacoes

// Runs the same pending-items query as the list check, but with a one-note list, and pairs each
// SEQUENCIA with the quantity still to send.
QList<QPair<int, num::Decimal>> TEnvioWMS::ItensEnviar(qint64 nuNota) {
  QList<QPair<int, num::Decimal>> r;
  for (const QVariantMap& l : conv::Linhas(
           C(), sql_.Texto(QStringLiteral("queItensEnviarWMS"),
                           {{QString::fromLatin1(wms::kListaNotas), wms::ListaNotas({nuNota})}}))) {
    const num::Decimal q = conv::Quantia(l.value(QStringLiteral("QTDENVIAR")));
    // Rows with nothing left, or with a negative balance, are dropped, so an empty result means
    // that the note has nothing to send.
    if (q.Sinal() > 0) r << qMakePair(static_cast<int>(conv::Inteiro(l, "SEQUENCIA")), q);
  }
  return r;
}

// Runs the whole query on each call; a caller that also needs the items can call ItensEnviar once
// and test its result.
bool TEnvioWMS::ItensParaEnviarWMS(qint64 nuNota) { return !ItensEnviar(nuNota).isEmpty(); }

// Passes as soon as one row of the whole selection has a positive quantity. Notes with nothing
// pending can therefore go along with one that has something; ItensParaEnviarWMS answers for a
// single note.
void TEnvioWMS::ValidaItensPendentesLista(const QList<qint64>& notas) {
  for (const QVariantMap& l : conv::Linhas(
           C(), sql_.Texto(QStringLiteral("queItensEnviarWMS"), {{QString::fromLatin1(wms::kListaNotas),
                                                                  wms::ListaNotas(notas)}})))
    if (conv::Quantia(l.value(QStringLiteral("QTDENVIAR"))).Sinal() > 0) return;
  // Reached when the query gives no row or when no row has a positive quantity.
  throw Exception(QStringLiteral("Não existem itens controlados no WMS pendentes de envio nesta seleção."));
}

void TEnvioWMS::ValidaAgendaLista(const QList<qint64>& notas) {
  // The false argument also counts notes whose TOP does not use the warehouse: one of those with
  // null here, next to a warehouse note with 'S', is already a mixed list and is refused.
  if (dmWMSValidacoes::ValoresTOPs(C(), notas, QStringLiteral("EXIGEAGENDAWMS"), false).size() > 1)
    throw Exception(QStringLiteral("Não podem haver notas com a Top parametrizada para\rexigir agenda no WMS e não "
                                   "exigir no mesmo envio para o WMS."));
}

// Reads both settings in one query as distinct pairs, over only the TOPs that use the warehouse,
// and then finds out which of the two differs.
void TEnvioWMS::ValidaUsoWMSLista(const QList<qint64>& notas) {
  const QList<QVariantMap> grupos = conv::Linhas(
      C(), QStringLiteral("SELECT DISTINCT COALESCE(TPO.UTILIZAWMS, 'N') AS UTILIZAWMS, COALESCE(TPO.SEPBALCAO, 'N') "
                          "AS SEPBALCAO FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND "
                          "TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA IN (%1) AND COALESCE(TPO.UTILIZAWMS, 'N') <> "
                          "'N'")
               .arg(wms::ListaNotas(notas)));
  // With no pair or a single one, both settings agree across the list and there is nothing to
  // compare.
  if (grupos.size() < 2) return;
  // Two rows show only that some setting differs. Splitting the pairs into one set per column
  // tells which: pairs with the same UTILIZAWMS but SEPBALCAO 'S' and 'N' leave one value in usos
  // and two in balcoes, so the counter message is thrown.
  QSet<QString> usos, balcoes;
  for (const QVariantMap& g : grupos) {
    usos.insert(conv::Texto(g, "UTILIZAWMS"));
    balcoes.insert(conv::Texto(g, "SEPBALCAO"));
  }
  // When both differ, the counter message is the one shown.
  if (balcoes.size() > 1)
    throw Exception(QStringLiteral("Não podem haver notas com a Top parametrizada para\rseparação Balcão e separação "
                                   "não Balcão no mesmo envio para o WMS."));
  if (usos.size() > 1)
    throw Exception(QStringLiteral("Não podem haver notas com a Top parametrizada\rpara utilização do WMS de forma "
                                   "Automática e \rManual no mesmo envio para o WMS.\r"));
}

// Looks only at TOPs that use the warehouse. ValidaEnvioExpedicao relies on this check to leave at
// most one ENVGARANTIA value before it chooses the guarantee mode.
void TEnvioWMS::ValidaEnvioGarantia(const QList<qint64>& notas) {
  if (dmWMSValidacoes::ValoresTOPs(C(), notas, QStringLiteral("ENVGARANTIA"), true).size() > 1)
    throw Exception(QStringLiteral("Não podem haver notas com a Top parametrizada para envio em garantia\rmisturadas "
                                   "com outros tipos de TOP no mesmo envio para o WMS."));
}

void TEnvioWMS::ValidaAgrupamentoMinimo(const QList<qint64>& notas) {
  if (dmWMSValidacoes::ValoresTOPs(C(), notas, QStringLiteral("VALIDAAGRUPMIN"), true).size() > 1)
    throw Exception(QStringLiteral("Não podem haver notas com a Top parametrizada\rp/ validar agrupamento minímo e "
                                   "não validar na mesma Expedição."));
}

// The query returns the offending products, so any row blocks the send, and the message lists them
// all, so that they can be corrected in one go.
void TEnvioWMS::ValidaCodigoBarras(const QList<qint64>& notas) {
  const QList<QVariantMap> semCodigo = conv::Linhas(
      C(), sql_.Texto(QStringLiteral("queValidaCodBarra"),
                      {{QString::fromLatin1(wms::kListaNotas), wms::ListaNotas(notas)}}));
  if (semCodigo.isEmpty()) return;
  QString linhas;
  for (const QVariantMap& p : semCodigo) {
    linhas += QStringLiteral("\r") + conv::Texto(p, "CODPROD") + QLatin1Char(' ') + conv::Texto(p, "DESCRPROD");
    // A filled REFERENCIA marks the row as concerning the alternative unit, and the line says so.
    if (!conv::Texto(p, "REFERENCIA").isEmpty()) linhas += QStringLiteral(" na unidade alternativa.");
  }
  throw Exception(QStringLiteral("Não foi possível enviar para o WMS.\rProdutos sem código de barras: \r\r") + linhas);
}

// Looks for products of areas with TIPOSEP 'L' that have no CODVOLRES. Only items with a balance
// count: QTDNEG 10 with QTDCONFERIDA 4 and QTDWMS 6 leaves 0 and is not reported, while QTDWMS 5
// leaves 1 and is. DISTINCT shows a product once even when several notes carry it.
void TEnvioWMS::ValidaUnidadeResumo(const QList<qint64>& notas) {
  const QList<QVariantMap> l = conv::Linhas(
      C(), QStringLiteral("SELECT DISTINCT PRO.CODPROD, PRO.DESCRPROD, ARS.CODAREASEP, ARS.NOMEAREASEP FROM TGFITE ITE "
                          "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD JOIN TGWARS ARS ON ARS.CODAREASEP = "
                          "PRO.CODAREASEP WHERE ITE.NUNOTA IN (%1) AND PRO.UTILIZAWMS = 'S' AND ARS.TIPOSEP = 'L' AND "
                          "PRO.CODVOLRES IS NULL AND ITE.QTDNEG - COALESCE(ITE.QTDCONFERIDA, 0) - COALESCE(ITE.QTDWMS, "
                          "0) > 0 ORDER BY PRO.CODPROD")
               .arg(wms::ListaNotas(notas)));
  if (l.isEmpty()) return;
  QString linhas;
  for (const QVariantMap& p : l)
    linhas += QStringLiteral("\rProduto: ") + conv::Texto(p, "CODPROD") + QLatin1Char(' ') +
              conv::Texto(p, "DESCRPROD") + QStringLiteral(" / Área Sep: ") + conv::Texto(p, "CODAREASEP") +
              QLatin1Char(' ') + conv::Texto(p, "NOMEAREASEP");
  throw Exception(QStringLiteral("Não foi possível enviar para o WMS.\rExistem produtos de separação por produto sem "
                                 "Un.p/Resumo de entrega configurado: \r") +
                  linhas);
}

// Counts distinct partners per warehouse product, so the same product in two notes of one partner
// passes, and two notes of partners 7 and 9 fail.
void TEnvioWMS::ValidaProdutoParceiros(const QList<qint64>& notas) {
  // Built once because both queries must look at the same notes.
  const QString lista = wms::ListaNotas(notas);
  const QVariantList produtos = C().SelectColumn(
      QStringLiteral("SELECT ITE.CODPROD FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON "
                     "PRO.CODPROD = ITE.CODPROD WHERE CAB.NUNOTA IN (%1) AND PRO.UTILIZAWMS = 'S' GROUP BY ITE.CODPROD "
                     "HAVING COUNT(DISTINCT CAB.CODPARC) > 1 ORDER BY ITE.CODPROD")
          .arg(lista));
  if (produtos.isEmpty()) return;
  QString texto = QStringLiteral("Não foi possível enviar para o WMS.\r\r");
  for (const QVariant& p : produtos) {
    texto += QStringLiteral("Produto: ") + p.toString() + QStringLiteral(" em notas com parceiros diferentes.") +
             QLatin1Char('\r');
    // Runs once per offending product, and only when the send is already refused, to name the
    // notes and partners in conflict. DISTINCT folds a product repeated on several lines of one
    // note.
    for (const QVariantMap& n : conv::Linhas(
             C(), QStringLiteral("SELECT DISTINCT CAB.NUNOTA, CAB.CODPARC FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA "
                                 "= CAB.NUNOTA WHERE CAB.NUNOTA IN (%1) AND ITE.CODPROD = :CODPROD ORDER BY CAB.NUNOTA")
                      .arg(lista),
             {{QStringLiteral("CODPROD"), conv::Int(p.toLongLong())}}))
      texto += QStringLiteral("Nota Nro único: ") + conv::Texto(n, "NUNOTA") + QStringLiteral(". Parceiro: ") +
               conv::Texto(n, "CODPARC") + QStringLiteral(".") + QLatin1Char('\r');
  }
  throw Exception(texto);
}

void TEnvioWMS::ValidaNFeEnvio(qint64 nuNota) {
  const QVariantMap cab = w_.Cabecalho(nuNota);
  // Only a confirmed note ("L") that is an NFe is checked. An unconfirmed one passes here, which
  // matters for receiving, where such notes are accepted.
  if (cab.isEmpty() || conv::Texto(cab, "STATUSNOTA") != QLatin1String("L") || !dm_.NotaEhNFe(nuNota)) return;
  const qint64 tpEmis = conv::Inteiro(cab, "TPEMISNFE");
  // Status "A" is enough by itself, and so is emission type 2. Type 4 also needs NUMREGDPEC filled
  // in; without it the note is refused like any other that is not approved.
  if (conv::Texto(cab, "STATUSNFE") == QLatin1String("A") || tpEmis == 2 ||
      (tpEmis == 4 && !conv::Texto(cab, "NUMREGDPEC").isEmpty()))
    return;
  throw Exception(QStringLiteral("Para envio para o WMS a NFe deve estar aprovada ou em contigência. Verifique a "
                                 "Nota: ") +
                  dmWMSValidacoes::Nu(nuNota));
}

// tipo is "E" for receiving and "B" for dispatch. Equal company codes mean that the note is not a
// transfer between companies, so callers pass codEmp twice in that case.
void TEnvioWMS::ValidaEmpresasEnvio(int codEmp, int codEmpTransf, const QString& utilizaWMS, const QString& tipo,
                                    qint64 nuNota) {
  const QString nu = dmWMSValidacoes::Nu(nuNota);
  if (utilizaWMS == QLatin1String("N")) throw Exception(QStringLiteral("A TOP deve utilizar WMS. Nro único ") + nu);
  // The load order is only looked up for a dispatch; a receiving never fails on it.
  if (tipo == QLatin1String("B") && OCDaNotaEnviada(nuNota))
    throw Exception(QStringLiteral("Ordem de Carga já foi enviada para o WMS. Não pode mais ser utilizada.Nro único ") +
                    nu);
  // In a transfer exactly one side may control the warehouse, and tipo says which: the source on
  // the way out, the destination on the way in. Receiving from company 1 into company 2 passes
  // only when 2 controls it and 1 does not; a dispatch between them needs the reverse.
  if (codEmp != codEmpTransf) {
    const bool origem = w_.EmpresaUtilizaWMS(codEmp), destino = w_.EmpresaUtilizaWMS(codEmpTransf);
    if (tipo != QLatin1String("E")) {
      if (!origem)
        throw Exception(QStringLiteral("Empresa Origem de uma Transferência saindo do WMS deve controlar WMS. Nro "
                                       "único ") +
                        nu);
      if (destino)
        throw Exception(QStringLiteral("Empresa Destino de uma Transferência saindo do WMS não pode controlar WMS. "
                                       "Nro único ") +
                        nu);
    } else {
      if (origem)
        throw Exception(QStringLiteral("Empresa Origem de uma Transferência para o WMS não pode controlar WMS. Nro "
                                       "único ") +
                        nu);
      if (!destino)
        throw Exception(QStringLiteral("Empresa Destino de uma Transferência para o WMS deve controlar WMS. Nro "
                                       "único ") +
                        nu);
    }
  } else if (!w_.EmpresaUtilizaWMS(codEmp)) {
    // Outside a transfer there is a single company, and it must control the warehouse in both
    // directions.
    throw Exception(QStringLiteral("Empresa da Nota/Pedido selecionado não controla WMS. Nro único ") + nu);
  }
}

// The checks over the whole list come first, then the notes one by one; the first failure throws
// and ends the validation. Unlike a dispatch, a receiving refuses one product coming from
// different partners.
void TEnvioWMS::ValidaEnvioRecebimento(const QList<qint64>& notas) {
  ValidaItensPendentesLista(notas);
  ValidaAgendaLista(notas);
  ValidaUsoWMSLista(notas);
  ValidaCodigoBarras(notas);
  ValidaProdutoParceiros(notas);
  for (qint64 nuNota : notas) {
    const QVariantMap cab = w_.Cabecalho(nuNota);
    const QString nu = dmWMSValidacoes::Nu(nuNota);
    const QString tipMov = conv::Texto(cab, "TIPMOV");
    // Receiving accepts notes not yet confirmed, but puts them through the checks below first.
    if (conv::Texto(cab, "STATUSNOTA") != QLatin1String("L")) {
      // A zero number is refused only where BASENUMERACAO is 'S'; otherwise the note goes on
      // without one.
      if (conv::Inteiro(cab, "NUMNOTA") == 0 && conv::Texto(cab, "BASENUMERACAO") == QLatin1String("S"))
        throw Exception(QStringLiteral("Número de nota deve ser diferente de zero. Nota Nro único: ") + nu);
      const double frete = conv::Numero(cab, "VLRFRETE");
      const qint64 transp = conv::Inteiro(cab, "CODPARCTRANSP");
      // The freight entry must match both value and carrier: a freight of 150 for carrier 7 needs
      // a TGFFIN row of the note with VLRDESDOB 150 and CODPARC 7. The query runs last, only when
      // the note has a positive freight and a carrier.
      if (conv::Texto(cab, "TIPFRETE") == QLatin1String("N") && frete > 0 && transp != 0 &&
          C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND ORIGEM = 'E' AND "
                                         "DESDOBDUPL = 'F' AND RECDESP = -1 AND VLRDESDOB = :VLR AND CODPARC = :CODPARC"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                           {QStringLiteral("VLR"), conv::Num(frete)},
                           {QStringLiteral("CODPARC"), conv::Int(transp)}})
                  .toLongLong() == 0)
        throw Exception(QStringLiteral("Financeiro do frete deve ser lançado primeiro. Nota Nro único: ") + nu);
      if (tipMov != QLatin1String("F")) {
        // The note engine's checks before a confirmation, told that the
        // warehouse asks (the send at confirmation is this one).
        TdmNumeracaoMotor& motor = DmNumeracao();
        // VerificaAntesConfirmar may throw, and the flag belongs to the engine, which outlives
        // this call. The destructor lowers it on either way out; otherwise later confirmations
        // would still look as if the warehouse were asking. It sets false rather than the earlier
        // value.
        struct Sinal {
          TdmNumeracaoMotor& m;
          ~Sinal() { m.VerificacaoPeloWMS = false; }
        } sinal{motor};
        motor.VerificacaoPeloWMS = true;
        motor.VerificaAntesConfirmar(nuNota);
      }
    }
    const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
    const int empNegoc = static_cast<int>(conv::Inteiro(cab, "CODEMPNEGOC"));
    // CODEMPNEGOC counts as the other company only for TIPMOV "T" and when it is not zero. Any
    // other note passes its own company twice and so takes the single-company rule.
    ValidaEmpresasEnvio(codEmp, tipMov == QLatin1String("T") && empNegoc != 0 ? empNegoc : codEmp,
                        conv::Texto(cab, "UTILIZAWMS"), QStringLiteral("E"), nuNota);
    // A single note set to lower stock refuses the whole selection, since this send only brings
    // goods in.
    if (conv::Texto(cab, "TIPATUALWMS") == QLatin1String("B"))
      throw Exception(QStringLiteral("Existem Notas na Seleção com a TOP configurada para \"Baixar\" no WMS. Nro único ") +
                      nu + QStringLiteral(".") + QStringLiteral("\r") +
                      QStringLiteral("Para enviar p/Recebimento no WMS a TOP de todas as notas da seleção ") +
                      QStringLiteral("devem estar configuradas para \"Entrar\" no WMS."));
    ValidaNFeEnvio(nuNota);
  }
}

// Besides checking, this sets the module's guarantee mode for the send, so it must run before
// anything that depends on that mode.
void TEnvioWMS::ValidaEnvioExpedicao(const QList<qint64>& notas) {
  if (par_.PriorPicking && !par_.ReabCorrecao)
    throw Exception(QStringLiteral(
        "Parâmetro PRIORPICKINGWMS (define que a separação será feita sempre a partir do picking), exige que o "
        "parâmetro REABCORRECAOWMS (gerar reabastecimento corretivo) também esteja ligado.\rVerifique a configuração "
        "de seus parâmetros e tente novamente."));
  ValidaItensPendentesLista(notas);
  ValidaAgendaLista(notas);
  ValidaUsoWMSLista(notas);
  // Cleared first, so that the mode stays off when no guarantee address is set or when
  // ValidaEnvioGarantia throws.
  w_.DefineModoGarantia(false);
  if (par_.CodEndGarantia != 0) {
    ValidaEnvioGarantia(notas);
    const QStringList g = dmWMSValidacoes::ValoresTOPs(C(), notas, QStringLiteral("ENVGARANTIA"), true);
    // The size test comes before first() because the list is empty when no TOP in it uses the
    // warehouse. The mode goes on only when the single value is "S".
    w_.DefineModoGarantia(g.size() == 1 && g.first() == QLatin1String("S"));
  }
  ValidaCodigoBarras(notas);
  // The delivery-summary unit is demanded only when both settings are on.
  if (par_.SepAreaConf && par_.UsaRegVolFat) ValidaUnidadeResumo(notas);
  // Mixed minimum grouping matters here only when shortages are cut and load orders are not
  // handled.
  if (par_.CorteFalta && !par_.TrataOC) ValidaAgrupamentoMinimo(notas);
  for (qint64 nuNota : notas) {
    const QVariantMap cab = w_.Cabecalho(nuNota);
    const QString nu = dmWMSValidacoes::Nu(nuNota);
    const QString tipMov = conv::Texto(cab, "TIPMOV");
    // Stricter than receiving: a dispatch takes only confirmed notes, so the NFe check below
    // applies in full to those that are NFe.
    if (conv::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
      throw Exception(QStringLiteral("Para envio para o WMS a NF deve estar confirmada. Verifique a Nota/Pedido nro "
                                     "único: ") +
                      nu);
    ValidaNFeEnvio(nuNota);
    if (!DmNumeracao().SemLiberacaoPendente(nuNota))
      throw Exception(QStringLiteral("Para envio para o WMS não pode haver liberações pendentes. \rVerifique a "
                                     "Nota/Pedido nro único: ") +
                      nu);
    const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
    const int empNegoc = static_cast<int>(conv::Inteiro(cab, "CODEMPNEGOC"));
    ValidaEmpresasEnvio(codEmp, tipMov == QLatin1String("T") && empNegoc != 0 ? empNegoc : codEmp,
                        conv::Texto(cab, "UTILIZAWMS"), QStringLiteral("B"), nuNota);
    if (conv::Texto(cab, "TIPATUALWMS") == QLatin1String("E"))
      throw Exception(QStringLiteral("Existem Notas na Seleção com a TOP configurada para \"Entrar\" no WMS. Nro único ") +
                      nu + QStringLiteral(".") + QStringLiteral("\r") +
                      QStringLiteral("Para enviar p/Expedição a TOP de todas as notas da seleção ") +
                      QStringLiteral("devem estar configuradas para \"Baixar\" no WMS."));
    // With separation by area, a counter sale must have no load order and other notes must have
    // one, except those whose TIPMOV starts with T, Q, J or L. A note with TIPMOV "V", ORDEMCARGA
    // 0 and SEPBALCAO "N" is refused.
    if (par_.SepAreaConf) {
      const bool semOC = conv::Inteiro(cab, "ORDEMCARGA") == 0;
      const bool balcao = conv::Texto(cab, "SEPBALCAO") == QLatin1String("S");
      if (semOC && !balcao && !QStringLiteral("TQJL").contains(tipMov.left(1)))
        throw Exception(QStringLiteral("Apenas a TOP configurada para Venda Balcão permite envio para o WMS sem OC. "
                                       "Nota/Pedido nro único: ") +
                        nu + QStringLiteral(" não é venda Balcão e não possui OC informada."));
      // The movement type gives no exception here: a counter sale with a load order is refused
      // whatever its TIPMOV.
      if (!semOC && balcao)
        throw Exception(QStringLiteral("Pedido/Nota de Venda Balcão não pode estar com a Ordem de Carga preenchida. "
                                       "Verifique a Nota/Pedido nro único: ") +
                        nu);
    }
  }
}
