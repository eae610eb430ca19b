// The separation task: the quantities of a separation broken into whole
// packing units, each taken from the stock addresses in the order of the
// product's rule and brought to the dock, written as a task of separation
// with the pending stock it books. The flow rack, the replenishment of
// picking addresses and the automatic cut are steps of their own that this
// generation does not take: a send that needs them stops before it writes.
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"

namespace dmWMSSeparacaoTarefa {

num::Decimal Um() { return num::Decimal::Inteiro(1); }
bool Inteiro(num::Decimal v) { return v.Trunca(0) == v; }

}  // namespace dmWMSSeparacaoTarefa

bool TdmWMSArmazem::GeraTarefaSeparacao(QString& mensagens, int codDoca, qint64 nuSeparacao, int codAreaSep,
                                        int destino) {
  mensagens.clear();
  if (par_.FlowRack) throw Exception(QStringLiteral("Separação por FlowRack do WMS não preparada."));
  if (par_.PriorPicking || par_.ReabCorrecao)
    throw Exception(QStringLiteral("Reabastecimento do picking na separação do WMS não preparado."));
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN SXN JOIN TGFCAB CAB ON CAB.NUNOTA = SXN.NUNOTA WHERE "
                                     "SXN.NUSEPARACAO = :S AND CAB.STATUSNOTA <> 'L'"),
                      {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não é possível fazer a Separação de Notas que não estão validadas."));
  AbreTarefas();
  LimpaEstoquePlanejado();
  // The products to separate: per company, root, product and control, in
  // whole packing units.
  struct ProdutoSeparar {
    int codEmp = 0, codEndRaiz = 0, codProd = 0;
    QString controle, codVol;
    num::Decimal qtde;
  };
  QList<ProdutoSeparar> produtos;
  QString faltas;
  for (const QVariantMap& l : conv::Linhas(
           C(), QStringLiteral("SELECT ITE.CODEMP, ITE.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN "
                               "ITE.CONTROLE ELSE ' ' END AS CONTROLE, SUM(W.QTDWMS) AS QTD FROM TGWITE W JOIN TGFITE ITE "
                               "ON ITE.NUNOTA = W.NUNOTA AND ITE.SEQUENCIA = W.SEQNOTA JOIN TGFPRO PRO ON PRO.CODPROD = "
                               "ITE.CODPROD WHERE W.NUSEPARACAO = :S GROUP BY ITE.CODEMP, ITE.CODPROD, CASE WHEN "
                               "COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITE.CONTROLE ELSE ' ' END ORDER BY 2"),
           {{QStringLiteral("S"), conv::Int(nuSeparacao)}})) {
    const int codEmp = EmpresaWMS(static_cast<int>(conv::Inteiro(l, "CODEMP")));
    const int codProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    const int raiz = EnderecoRaizEmpresa(codEmp);
    const QList<TUnidadeProduto> unidades = CarregaUnidadesProduto(codProd, true, raiz, codEmp);
    const TQuebraUnidades q = QuebraEmUnidades(unidades, conv::Quantia(l.value(QStringLiteral("QTD"))));
    for (const auto& u : q.Unidades)
      produtos << ProdutoSeparar{codEmp, raiz, codProd, conv::TextoBruto(l, "CONTROLE"), u.first,
                                 num::Decimal::Inteiro(u.second)};
    if (q.Resto.Sinal() > 0) {
      const QString padrao = CodVolPadrao(codProd);
      const QString ultima = unidades.isEmpty() ? padrao : unidades.last().CodVol;
      const num::Decimal resto = ultima == padrao ? q.Resto : ConverteDeVolPadrao(codProd, ultima, q.Resto);
      if (dmWMSSeparacaoTarefa::Inteiro(resto))
        produtos << ProdutoSeparar{codEmp, raiz, codProd, conv::TextoBruto(l, "CONTROLE"), ultima, resto};
      else if (par_.CorteFalta)
        // A part of a unit no address can give is cut from the
        // separation's orders by the cut policy.
        DistribuiCorte(AbrePedidosCorteSeparacao(nuSeparacao, codProd), nuSeparacao, q.Resto);
      else
        faltas += QStringLiteral(" Produto: ") + QString::number(codProd) +
                  QStringLiteral(" - Quantidade Pendente Separação: ") + q.Resto.Texto() + padrao + QStringLiteral(".") +
                  QLatin1Char('\r');
    }
  }
  if (!faltas.isEmpty())
    throw Exception(QStringLiteral("Separação não foi concluída. Os seguintes itens não podem ser separados por não "
                                   "existir estoque na unidade solicitada para separação: ") +
                    QLatin1Char('\r') + QLatin1Char('\r') + faltas);
  if (produtos.isEmpty()) {
    // Nothing to separate: the separation ends here, in the send's
    // transaction.
    C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 8 WHERE NUSEPARACAO = :S"),
                {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
    return false;
  }
  const int destinoItens = par_.SepAreaConf && destino != 0 ? destino : EnderecoDoca(codDoca);
  for (const ProdutoSeparar& p : produtos) {
    num::Decimal q = p.qtde;
    // The asked unit first, then the smaller units, then the larger ones.
    QStringList ordem{p.codVol};
    for (QString u = UnidadeSeguinte(p.codProd, p.codVol); !u.isEmpty(); u = UnidadeSeguinte(p.codProd, u)) ordem << u;
    for (QString u = UnidadeAnterior(p.codProd, p.codVol); !u.isEmpty(); u = UnidadeAnterior(p.codProd, u)) ordem << u;
    for (const QString& unidade : ordem) {
      if (q.Sinal() <= 0) break;
      // What is left, in this unit, whole units only.
      const num::Decimal qUnidade = ConverteVolume(p.codProd, p.codVol, q, unidade);
      num::Decimal restante = qUnidade;
      for (const QVariantMap& e : conv::Linhas(
               C(),
               QStringLiteral("SELECT EST.CODEND, E.ENDERECO, E.FRAGMENTAEST, EST.ESTOQUE - EST.SAIDASPEND AS ESTOQUEATUAL "
                              "FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND WHERE EST.CODEMP = :CODEMP AND "
                              "EST.CODLOCAL = 0 AND EST.CODPROD = :CODPROD AND EST.CONTROLE = :CONTROLE AND EST.CODVOL = "
                              ":CODVOL AND EST.ESTOQUE - EST.SAIDASPEND > 0 AND E.FLOWRACK <> 'S' AND E.ATIVO = 'S' AND "
                              "(:RAIZ = 0 OR E.ENDERECO LIKE (SELECT R.ENDERECO FROM TGWEND R WHERE R.CODEND = :RAIZ) "
                              "|| '%') AND ") +
                   (garantia_ ? QStringLiteral("E.CODEND = :GARANTIA AND E.BLOQUEADO = 'S' ")
                              : QStringLiteral("E.BLOQUEADO = 'N' AND E.EXPEDICAO = 'S' ")) +
                   [&] {
                     LinhaProduto(p.codProd);
                     const QString regra = C().SelectValue(QStringLiteral("SELECT REGRAWMS FROM TGFPRO WHERE CODPROD = :P"),
                                                           {{QStringLiteral("P"), conv::Int(p.codProd)}})
                                               .toString()
                                               .trimmed();
                     if (regra == QLatin1String("F"))
                       return QStringLiteral("ORDER BY CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 END, CASE WHEN "
                                             "EST.DTREC IS NULL THEN 1 ELSE 0 END, EST.DTREC, E.ENDERECO");
                     return QStringLiteral("ORDER BY CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 END, COALESCE(E.ORDEM, "
                                           "999999999), E.ENDERECO");
                   }(),
               garantia_ ? conv::Binds{{QStringLiteral("CODEMP"), conv::Int(p.codEmp)},
                                       {QStringLiteral("CODPROD"), conv::Int(p.codProd)},
                                       {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(p.controle))},
                                       {QStringLiteral("CODVOL"), conv::Txt(unidade)},
                                       {QStringLiteral("RAIZ"), conv::Int(p.codEndRaiz)},
                                       {QStringLiteral("GARANTIA"), conv::Int(par_.CodEndGarantia)}}
                         : conv::Binds{{QStringLiteral("CODEMP"), conv::Int(p.codEmp)},
                                       {QStringLiteral("CODPROD"), conv::Int(p.codProd)},
                                       {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(p.controle))},
                                       {QStringLiteral("CODVOL"), conv::Txt(unidade)},
                                       {QStringLiteral("RAIZ"), conv::Int(p.codEndRaiz)}})) {
        if (restante.Sinal() <= 0) break;
        const int codEnd = static_cast<int>(conv::Inteiro(e, "CODEND"));
        const num::Decimal disponivel =
            conv::Quantia(e.value(QStringLiteral("ESTOQUEATUAL"))) -
            estPlanVol_.value(ChaveEstPlanVol(codEnd, p.codProd, unidade)).SaidasPend;
        if (disponivel.Sinal() <= 0) continue;
        if (conv::Texto(e, "FRAGMENTAEST") == QLatin1String("N") && disponivel > restante) {
          mensagens += QStringLiteral("Endereço com Estoque disponível não permite fragmentar: ") +
                       conv::Texto(e, "ENDERECO") + QLatin1Char('\r');
          continue;
        }
        const num::Decimal tomado = std::min(restante, disponivel);
        if (!dmWMSSeparacaoTarefa::Inteiro(tomado)) continue;
        TItemTarefa item;
        item.CodTarefa = 3;
        item.CodEmp = p.codEmp;
        item.CodProd = p.codProd;
        item.Controle = p.controle;
        item.CodEndOrigem = codEnd;
        item.CodEndDestino = destinoItens;
        item.QtdOrig = item.QtdDest = tomado;
        item.CodVolOrig = item.CodVolDest = unidade;
        AdicionaItemTarefa(item);
        restante -= tomado;
      }
      // Back in the row's unit: what this unit could not give.
      q = restante.Sinal() <= 0 ? num::Decimal() : ConverteVolume(p.codProd, unidade, restante, p.codVol);
    }
    if (q.Sinal() > 0) {
      LinhaProduto(p.codProd);
      mensagens += QStringLiteral("Faltou ") + q.Texto() + QLatin1Char(' ') + p.codVol + QStringLiteral(" do produto ") +
                   QString::number(p.codProd) + QStringLiteral(" - ") + produtos_.value(p.codProd).descr +
                   QStringLiteral(" para Separação (WMS).") + QLatin1Char('\r') + QLatin1Char('\r');
    }
  }
  OrdenaItensTarefa(3, true);
  Q_UNUSED(codAreaSep);
  return true;
}

qint64 TdmWMSArmazem::GravaTarefaSeparacao(qint64 nuSeparacao, int codEmpOC, qint64 ordemCarga) {
  db::Transaction t(C());
  const qint64 nuTarefa = CriaTarefa(3, codEmpOC, ordemCarga);
  GravaItensTarefa(nuTarefa, false, codEmpOC, ordemCarga);
  AjustaDependencias(nuTarefa);
  C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET NUTAREFA = :T WHERE NUSEPARACAO = :S"),
              {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(nuSeparacao)}});
  GravaDependencias();
  ValidaPendentesEstoque();
  t.Commit();
  itens_.clear();
  deps_.clear();
  return nuTarefa;
}
