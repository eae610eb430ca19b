// The separation task: the quantities of a separation broken into whole
// packing units, each taken from the stock addresses in the order of the
// product's rule (the flow rack, the picking addresses and their
// replenishment first where the settings ask for them) and brought to the
// dock, written as a task of separation with the pending stock it books.
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSConferencia.h"
#include "logistics/wms/dmWMSCorte.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSReabastecimento.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace dmWMSSeparacaoTarefa {

num::Decimal Um() { return num::Decimal::Inteiro(1); }
bool Inteiro(num::Decimal v) { return v.Trunca(0) == v; }

}  // namespace dmWMSSeparacaoTarefa

bool TSeparacaoWMS::GeraTarefaSeparacao(QString& mensagens, int codDoca, qint64 nuSeparacao, int codAreaSep,
                                        int destino) {
  mensagens.clear();
  // The separation is locked and read again first: a cancellation that
  // took its last note out meanwhile has deleted it, and one that is
  // taking a note out now is waited for, so no task and no cut is written
  // for goods the separation no longer holds. A separation that got its
  // task meanwhile (another session planned it) is not planned again: a
  // second task would book its exits twice.
  const QVariantMap separacao =
      conv::Linha(C(), QStringLiteral("SELECT NUSEPARACAO, NUTAREFA FROM TGWSEP WHERE NUSEPARACAO = :S") +
                           C().GetDialect().RowLockSql(),
                  {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  if (separacao.isEmpty()) throw Exception(QStringLiteral("Separação cancelada."));
  if (const qint64 tarefa = conv::Inteiro(separacao, "NUTAREFA"); tarefa != 0)
    throw Exception(QStringLiteral("A separação %1 já tem a tarefa %2.").arg(nuSeparacao).arg(tarefa));
  if (w_.AntesDeGravar) w_.AntesDeGravar();
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN SXN JOIN TGFCAB CAB ON CAB.NUNOTA = SXN.NUNOTA WHERE "
                                     "SXN.NUSEPARACAO = :S AND CAB.STATUSNOTA <> 'L'"),
                      {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não é possível fazer a Separação de Notas que não estão validadas."));
  w_.Tarefas().AbreTarefas();
  w_.Enderecos().LimpaEstoquePlanejado();
  w_.Reabastecimento().IniciaGeracao(codAreaSep);
  const int destinoItens = par_.SepAreaConf && destino != 0 ? destino : w_.Docas().EnderecoDoca(codDoca);
  destinoSepAtual_ = destinoItens;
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
    const int codEmp = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(l, "CODEMP")));
    const int codProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    const int raiz = w_.EnderecoRaizEmpresa(codEmp);
    const QString controle = conv::TextoBruto(l, "CONTROLE");
    const num::Decimal qtd = conv::Quantia(l.value(QStringLiteral("QTD")));
    if (par_.FlowRack) {
      // The flow rack serves a product it holds or expects: from its
      // reserve when that covers the quantity, else from its picking, else
      // from any of its addresses, straight to the dock.
      QString msg;
      w_.Reabastecimento().ValidaEstoqueSeparacao(codEmp, raiz, true, 0, msg, qtd, controle, codProd);
      if (w_.Reabastecimento().ExisteEstoqueFlowRack(codEmp, raiz, controle, codProd)) {
        w_.Reabastecimento().ValidaEstoqueSeparacao(codEmp, raiz, true, 2, msg, qtd, controle, codProd);
        const int modo =
            w_.Reabastecimento().ValidaEstoqueSeparacao(codEmp, raiz, false, 1, msg, qtd, controle, codProd)   ? 1
            : w_.Reabastecimento().ValidaEstoqueSeparacao(codEmp, raiz, false, 3, msg, qtd, controle, codProd) ? 3
                                                                                                               : 2;
        const num::Decimal resto = w_.Reabastecimento().GeraItensSeparacaoEstoque(
            codEmp, qtd, controle, codProd, w_.Docas().EnderecoDoca(codDoca),
            w_.Reabastecimento().AbreEstoqueProduto(codEmp, raiz, modo, false, true, w_.ModoGarantia(),
                                                    QStringLiteral("*"), controle, 0, codProd));
        if (resto.Sinal() > 0) {
          w_.Unidades().LinhaProduto(codProd);
          throw Exception(QStringLiteral("Não foi possível concluir a separação por possível erro de configuração. ") +
                          QLatin1Char('\r') + QStringLiteral("Existem endereços no WMS com estoque do produto: ") +
                          QString::number(codProd) + QStringLiteral(" - ") + w_.Unidades().LinhaProduto(codProd).descr);
        }
        continue;
      }
    }
    const QList<TUnidadeProduto> unidades = w_.Unidades().CarregaUnidadesProduto(codProd, true, raiz, codEmp);
    const TQuebraUnidades q = w_.Unidades().QuebraEmUnidades(unidades, qtd);
    for (const auto& u : q.Unidades)
      produtos << ProdutoSeparar{codEmp, raiz, codProd, conv::TextoBruto(l, "CONTROLE"), u.first,
                                 num::Decimal::Inteiro(u.second)};
    if (q.Resto.Sinal() > 0) {
      const QString padrao = w_.Unidades().CodVolPadrao(codProd);
      const QString ultima = unidades.isEmpty() ? padrao : unidades.last().CodVol;
      const num::Decimal resto =
          ultima == padrao ? q.Resto : w_.Unidades().ConverteDeVolPadrao(codProd, ultima, q.Resto);
      if (dmWMSSeparacaoTarefa::Inteiro(resto))
        produtos << ProdutoSeparar{codEmp, raiz, codProd, conv::TextoBruto(l, "CONTROLE"), ultima, resto};
      else if (par_.CorteFalta)
        // A part of a unit no address can give is cut from the
        // separation's orders by the cut policy.
        w_.Corte().DistribuiCorte(w_.Corte().AbrePedidosCorteSeparacao(nuSeparacao, codProd), nuSeparacao, q.Resto);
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
  if (produtos.isEmpty() && w_.Tarefas().ItensTarefa().empty()) {
    // Nothing to separate: the separation ends here, in the send's
    // transaction.
    C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 8 WHERE NUSEPARACAO = :S"),
                {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
    return false;
  }
  for (const ProdutoSeparar& p : produtos) {
    const QString antes = w_.Reabastecimento().ErroPlanejamento();
    const num::Decimal q = w_.Reabastecimento().PlanejaSeparacaoProduto(p.codEmp, p.codEndRaiz, p.codProd, p.controle,
                                                                        p.codVol, p.qtde, destinoItens);
    if (q.Sinal() > 0) {
      w_.Unidades().LinhaProduto(p.codProd);
      w_.Reabastecimento().ErroPlanejamento() +=
          QStringLiteral("Faltou ") + q.Texto() + QLatin1Char(' ') + p.codVol + QStringLiteral(" do produto ") +
          QString::number(p.codProd) + QStringLiteral(" - ") + w_.Unidades().LinhaProduto(p.codProd).descr +
          QStringLiteral(" para Separação (WMS).") + QLatin1Char('\r') + QLatin1Char('\r');
    } else {
      // A product planned in full leaves no complaint behind.
      w_.Reabastecimento().ErroPlanejamento() = antes;
    }
  }
  mensagens += w_.Reabastecimento().ErroPlanejamento();
  w_.Tarefas().OrdenaItensTarefa(3, true);
  return true;
}

qint64 TSeparacaoWMS::GravaTarefaSeparacao(qint64 nuSeparacao, int codEmpOC, qint64 ordemCarga) {
  db::Transaction t(C());
  const qint64 nuTarefa = w_.Tarefas().CriaTarefa(3, codEmpOC, ordemCarga);
  w_.Tarefas().GravaItensTarefa(nuTarefa, false, codEmpOC, ordemCarga);
  w_.Tarefas().AjustaDependencias(nuTarefa);
  C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET NUTAREFA = :T WHERE NUSEPARACAO = :S"),
              {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(nuSeparacao)}});
  w_.Tarefas().GravaDependencias();
  w_.Tarefas().LimpaItens();
  // Goods the separation's conference found damaged and accepted leave the
  // place the separation items bring them to for the damage address.
  const QVariantMap sep =
      conv::Linha(C(), QStringLiteral("SELECT NUCONFERENCIA, CODENDDOCA FROM TGWSEP WHERE NUSEPARACAO = :S"),
                  {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  const qint64 nuConf = conv::Inteiro(sep, "NUCONFERENCIA");
  if (nuConf != 0 && w_.Conferencia().ConferenciaTemAvariaRecebida(nuConf))
    w_.Conferencia().TransfereAvarias(
        nuSeparacao, destinoSepAtual_ != 0 ? destinoSepAtual_ : static_cast<int>(conv::Inteiro(sep, "CODENDDOCA")));
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
  return nuTarefa;
}
