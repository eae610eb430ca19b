// The goods of a cancelled note that the warehouse already separated go
// back to storage: a new storage task (code 2) from where they stand (the
// dock, or the checkout of a per-order separation) to the addresses the
// storage planning chooses. Of a started task, the open items are
// cancelled with their pending stock, an item in execution gets its
// reverse movement (waiting for it) and the finished items go back to
// storage the same way.
#include "logistics/wms/dmWMSDevolucao.h"

#include <map>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSArmazenagem.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"

namespace dmWMSDevolucao {

// The two refusals of a return that found no address for some goods.
QString SemEndereco(bool nadaPlanejado, const QString& lista) {
  // The caller passes true when the planning put no item at all in the task list. The other text
  // is for goods that found a place only in part. Both texts end in a line break, so the product
  // list follows on its own lines.
  if (nadaPlanejado)
    return QStringLiteral("Não existem endereços disponíveis para armazenar os itens deste Cancelamento.\rProdutos que "
                          "não foram possível armazenar:\r") +
           lista;
  return QStringLiteral("Não existem endereços disponíveis para armazenar os itens da Nota já separados no WMS.\r\r"
                        "Produtos que não foram possíveis armazenar: \r") +
         lista;
}

}  // namespace dmWMSDevolucao

// Gives the one address a return starts from, and both return methods plan from it. The dock is
// the default. A checkout is chosen only when SepAreaConf is on and the separation names a note of
// its own. The left join keeps the separation's row when it has no conference.
int TDevolucaoWMS::OrigemDevolucao(qint64 nuSeparacao) {
  const QVariantMap s = conv::Linha(
      C(), QStringLiteral("SELECT S.NUNOTA, S.NUTAREFA, S.CODENDDOCA, S.NUCONFERENCIA, C.DESTFINAL FROM TGWSEP S LEFT JOIN "
                          "TGWCON C ON C.NUCONFERENCIA = S.NUCONFERENCIA WHERE S.NUSEPARACAO = :S"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  const int doca = static_cast<int>(conv::Inteiro(s, "CODENDDOCA"));
  if (par_.SepAreaConf && !conv::Nulo(s.value(QStringLiteral("NUNOTA")))) {
    // A conference with a DESTFINAL other than 'N' settles on the dock at once. With no
    // conference, or with 'N', the search goes on to the checkout.
    if (conv::Inteiro(s, "NUCONFERENCIA") != 0 && conv::Texto(s, "DESTFINAL") != QLatin1String("N")) return doca;
    // The task's items may name several destinations, and MIN settles on one so the result is the
    // same on each call. The undefined-checkout address is left out because it is no real place to
    // fetch goods from.
    const QVariant checkout =
        C().SelectValue(QStringLiteral("SELECT MIN(CODENDDESTINO) FROM TGWITT WHERE NUTAREFA = :T AND CODENDDESTINO <> :I"),
                        {{QStringLiteral("T"), conv::Int(conv::Inteiro(s, "NUTAREFA"))},
                         {QStringLiteral("I"), conv::Int(par_.EndCheckoutIndef)}});
    // MIN over no rows gives null, which happens when no item has a destination other than the
    // undefined checkout. The dock is then the answer.
    if (!conv::Nulo(checkout)) return checkout.toInt();
  }
  return doca;
}

// Marks one note of the separation as cancelled and ties it to the storage task that takes its
// goods back. A task number of 0, which the return methods give when there is nothing to store, is
// written as NULL. TransfereDivergenciaCheckout tests that column for NULL, so a stored 0 would
// change which notes it counts.
void TDevolucaoWMS::MarcaNotaCancelada(qint64 nuSeparacao, qint64 nuTarefa, qint64 nuNota) {
  C().ExecSQL(QStringLiteral("UPDATE TGWSXN SET STATUSNOTA = 'C', NUTAREFACAN = :T WHERE NUSEPARACAO = :S AND NUNOTA = :N"),
              {{QStringLiteral("T"), nuTarefa != 0 ? conv::Int(nuTarefa) : db::BoundValue{QVariant(), db::FieldType::Integer}},
               {QStringLiteral("S"), conv::Int(nuSeparacao)},
               {QStringLiteral("N"), conv::Int(nuNota)}});
  // Counted after the update, so the note just cancelled is no longer among those with 'N'. With
  // two notes, cancelling the first leaves a count of 1 and the dock is kept; the second brings it
  // to 0 and the dock may be released.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWSXN WHERE NUSEPARACAO = :S AND STATUSNOTA = 'N'"),
                      {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
          .toLongLong() == 0)
    w_.Docas().LiberaDocaSeLivre(
        static_cast<int>(C().SelectValue(QStringLiteral("SELECT CODDOCA FROM TGWSEP WHERE NUSEPARACAO = :S"),
                                         {{QStringLiteral("S"), conv::Int(nuSeparacao)}})
                             .toLongLong()));
}

// Writes the items and dependencies gathered in the shared task module as one storage task and
// returns its number. The items must already be in the list when it is called.
qint64 TDevolucaoWMS::GravaTarefaArmazenagem() {
  const qint64 nuTarefa = w_.Tarefas().CriaTarefa(2, 0, 0);
  w_.Tarefas().GravaItensTarefa(nuTarefa, true, 0, 0);
  // DevolveExecutadosArmazenagem notes its dependencies under task 0, because the real number
  // exists only after CriaTarefa. The number is handed over here, before the dependencies are
  // written.
  w_.Tarefas().AjustaDependencias(nuTarefa);
  w_.Tarefas().GravaDependencias();
  // The list is shared with the other users of the task module, so items left in it would end up
  // in the next task written.
  w_.Tarefas().LimpaItens();
  return nuTarefa;
}

// Returns a note's separated goods to storage by what TGWITE records for it, not by the items of
// the task. Gives the new task's number, or 0 when there is nothing to take back. Throws when some
// product finds no address, before the task is written.
qint64 TDevolucaoWMS::DevolveSeparadosArmazenagem(qint64 nuNota, qint64 nuSeparacao) {
  // The modules keep their lists between calls. Task items, planned stock and products to store
  // are reset together, so that an earlier plan does not mix with this one.
  w_.Tarefas().AbreTarefas();
  w_.Enderecos().LimpaEstoquePlanejado();
  w_.Armazenagem().LimpaProdutosArmazenar();
  const int origem = OrigemDevolucao(nuSeparacao);
  QList<TArmazenagemWMS::TLinhaArmazenar> linhas;
  // Order lines of the same company, product and control become one line to store: 5 and 7 on two
  // lines are planned as 12.
  for (const QVariantMap& l : conv::Linhas(
           C(), QStringLiteral("SELECT I.CODEMP, I.CODPROD, I.CONTROLE, SUM(W.QTDWMS) AS QTD FROM TGWITE W JOIN TGFITE I ON "
                               "I.NUNOTA = W.NUNOTA AND I.SEQUENCIA = W.SEQNOTA WHERE W.NUSEPARACAO = :S AND W.NUNOTA = "
                               ":N GROUP BY I.CODEMP, I.CODPROD, I.CONTROLE ORDER BY I.CODPROD, I.CONTROLE"),
           {{QStringLiteral("S"), conv::Int(nuSeparacao)}, {QStringLiteral("N"), conv::Int(nuNota)}})) {
    TArmazenagemWMS::TLinhaArmazenar a;
    a.CodEmpWMS = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(l, "CODEMP")));
    a.CodEndWMS = w_.EnderecoRaizEmpresa(a.CodEmpWMS);
    a.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    a.Controle = conv::OuEspaco(conv::TextoBruto(l, "CONTROLE"));
    a.CodVol = w_.Unidades().CodVolPadrao(a.CodProd);
    // The summed quantity goes in with the product's standard unit set just above, so no
    // conversion takes place here.
    a.Qtde = conv::Quantia(l.value(QStringLiteral("QTD")));
    // A sum of zero or less has no goods to move and would only burden the planning.
    if (a.Qtde.Sinal() > 0) linhas << a;
  }
  if (linhas.isEmpty()) return 0;
  w_.Armazenagem().MontaProdutosArmazenar(linhas, origem);
  w_.Armazenagem().PlanejaArmazenagem(origem, dm_.DataServidor());
  // One product without an address is enough to refuse the whole return. The task list is still
  // unwritten at this point, and whether it is empty chooses the text of the refusal.
  if (!w_.Armazenagem().ErroArmazenagem().isEmpty())
    throw Exception(
        dmWMSDevolucao::SemEndereco(w_.Tarefas().ItensTarefa().empty(), w_.Armazenagem().ErroArmazenagem()));
  const qint64 tarefa = GravaTarefaArmazenagem();
  const QVariantMap sep = conv::Linha(C(), QStringLiteral("SELECT NUNOTA, CODENDDOCA FROM TGWSEP WHERE NUSEPARACAO = :S"),
                                      {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  // Surplus is looked for only when the goods really stood at a checkout. An origin equal to the
  // dock means OrigemDevolucao found none, and the dock's stock must not be measured against this
  // separation alone.
  if (par_.SepAreaConf && !conv::Nulo(sep.value(QStringLiteral("NUNOTA"))) &&
      origem != static_cast<int>(conv::Inteiro(sep, "CODENDDOCA")))
    TransfereDivergenciaCheckout(nuSeparacao, origem);
  return tarefa;
}

void TDevolucaoWMS::PassaDependenciasSeparacao(qint64 nuTarefaSeparacao, qint64 nuTarefaArmazenagem) {
  // A separation still in progress has items that have not yet brought
  // their goods to the dock or checkout the storage task takes them from:
  // each storage item waits for those items of its product, in order, for
  // as much as it takes and each still brings beyond what others already
  // wait for (standard unit inside, the waited item's destination unit in
  // the dependency).
  std::map<int, num::Decimal> prometido;
  for (const QVariantMap& a : conv::Linhas(
           C(), QStringLiteral("SELECT SEQUENCIA, CODEMP, CODPROD, CONTROLE, CODENDORIGEM, QTDORIG, CODVOLORIG FROM TGWITT "
                               "WHERE NUTAREFA = :A ORDER BY SEQUENCIA"),
           {{QStringLiteral("A"), conv::Int(nuTarefaArmazenagem)}})) {
    const int codProd = static_cast<int>(conv::Inteiro(a, "CODPROD"));
    // The storage item and the separation items may use different units, so both sides are brought
    // to the standard unit before they are compared.
    num::Decimal falta = w_.Unidades().ConverteParaVolPadrao(codProd, conv::Texto(a, "CODVOLORIG"),
                                                             conv::Quantia(a.value(QStringLiteral("QTDORIG"))));
    // Only items open or in execution can still bring goods. They must match the storage item in
    // company, product and control, and their destination must be the address it takes from.
    for (const QVariantMap& s : conv::Linhas(
             C(), QStringLiteral("SELECT I.SEQUENCIA, I.QTDDEST - COALESCE((SELECT SUM(D.QTDDEP) FROM TGWTDP D WHERE "
                                 "D.NUTAREFA = I.NUTAREFA AND D.SEQUENCIA = I.SEQUENCIA), 0) AS QTDDEST, I.CODVOLDEST FROM "
                                 "TGWITT I WHERE I.NUTAREFA = :T AND I.SITUACAO IN ('A', 'E') AND I.CODEMP = :E AND "
                                 "I.CODPROD = :P AND I.CONTROLE = :C AND I.CODENDDESTINO = :O ORDER BY I.SEQUENCIA"),
             {{QStringLiteral("T"), conv::Int(nuTarefaSeparacao)},
              {QStringLiteral("E"), conv::Int(conv::Inteiro(a, "CODEMP"))},
              {QStringLiteral("P"), conv::Int(codProd)},
              {QStringLiteral("C"), conv::Txt(conv::OuEspaco(conv::TextoBruto(a, "CONTROLE")))},
              {QStringLiteral("O"), conv::Int(conv::Inteiro(a, "CODENDORIGEM"))}})) {
      // Once the storage item's quantity is covered, the later separation items are not waited
      // for.
      if (falta <= num::Decimal()) break;
      const int seq = static_cast<int>(conv::Inteiro(s, "SEQUENCIA"));
      const QString volDest = conv::Texto(s, "CODVOLDEST");
      const num::Decimal traz =
          w_.Unidades().ConverteParaVolPadrao(codProd, volDest, conv::Quantia(s.value(QStringLiteral("QTDDEST")))) -
          prometido[seq];
      // An item with nothing left to offer is passed over without ending the search, since a later
      // one may still bring goods.
      if (traz <= num::Decimal()) continue;
      // The smaller of need and supply is taken. A storage item of 12 facing separation items that
      // bring 10 and 6 waits for 10 of the first and 2 of the second.
      const num::Decimal q = falta < traz ? falta : traz;
      // NUTAREFA and SEQUENCIA name the item waited for, NUTAREFADEP and SEQUENCIADEP the one that
      // waits; CancelaReabastecimentosDependentes reads the rows in that direction. With boxes of
      // 12, a q of 24 is written as 2 boxes.
      C().ExecSQL(QStringLiteral("INSERT INTO TGWTDP (NUTAREFA, SEQUENCIA, NUTAREFADEP, SEQUENCIADEP, QTDDEP) VALUES "
                                 "(:T, :S, :A, :Q, :D)"),
                  {{QStringLiteral("T"), conv::Int(nuTarefaSeparacao)},
                   {QStringLiteral("S"), conv::Int(seq)},
                   {QStringLiteral("A"), conv::Int(nuTarefaArmazenagem)},
                   {QStringLiteral("Q"), conv::Int(conv::Inteiro(a, "SEQUENCIA"))},
                   {QStringLiteral("D"), conv::NumDe(w_.Unidades().ConverteDeVolPadrao(codProd, volDest, q))}});
      prometido[seq] += q;
      falta -= q;
    }
  }
}

void TDevolucaoWMS::TransfereDivergenciaCheckout(qint64 nuSeparacao, int checkout) {
  // What the checkout holds beyond what the separation's notes still need
  // (standard unit) goes to the company's divergence address at once.
  const QList<QVariantMap> sobras = conv::Linhas(
      C(),
      QStringLiteral("SELECT N.CODEMP, N.CODPROD, N.CONTROLE, N.QTD - COALESCE((SELECT SUM(S.ESTOQUEVOLPAD) FROM TGWEST S "
                     "WHERE S.CODEND = :K AND S.CODEMP = N.CODEMP AND S.CODPROD = N.CODPROD AND S.CONTROLE = N.CONTROLE), "
                     "0) AS DIF FROM (SELECT I.CODEMP, I.CODPROD, I.CONTROLE, SUM(W.QTDWMS) AS QTD FROM TGWITE W JOIN "
                     "TGFITE I ON I.NUNOTA = W.NUNOTA AND I.SEQUENCIA = W.SEQNOTA JOIN TGWSXN X ON X.NUSEPARACAO = "
                     "W.NUSEPARACAO AND X.NUNOTA = W.NUNOTA JOIN TGWSEP P ON P.NUSEPARACAO = W.NUSEPARACAO WHERE "
                     "W.NUSEPARACAO = :S AND X.NUTAREFACAN IS NULL AND P.SITUACAO <> 6 GROUP BY I.CODEMP, I.CODPROD, "
                     "I.CONTROLE) N ORDER BY N.CODPROD, N.CONTROLE"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)}, {QStringLiteral("K"), conv::Int(checkout)}});
  for (const QVariantMap& l : sobras) {
    const num::Decimal dif = conv::Quantia(l.value(QStringLiteral("DIF")));
    // DIF is need minus stock, so only a negative value is surplus. A need of 10 against a stock
    // of 13 gives -3, and 3 units leave the checkout.
    if (dif.Sinal() >= 0) continue;
    const int codEmp = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(l, "CODEMP")));
    const int codProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    const QString controle = conv::OuEspaco(conv::TextoBruto(l, "CONTROLE"));
    const int divergencia = w_.Estoque().EnderecoDivergencia(codEmp);
    // Checked only once a surplus exists, so a company without this address is no obstacle while
    // its checkout balances.
    if (divergencia == 0)
      throw Exception(QStringLiteral("Endereço de Divergência para empresa: ") + QString::number(codEmp) +
                      QStringLiteral(" não configurado."));
    const QString padrao = w_.Unidades().CodVolPadrao(codProd);
    // The surplus is counted in the standard unit, but the stock may lie in others. With one box
    // of 12 and 1 loose unit against a need of 10, the surplus of 3 could not come from the loose
    // unit alone; the box is converted first.
    for (const QVariant& v :
         C().SelectColumn(QStringLiteral("SELECT CODVOL FROM TGWEST WHERE CODEND = :K AND CODEMP = :E AND CODPROD = :P "
                                         "AND CONTROLE = :C AND CODVOL <> :V"),
                          {{QStringLiteral("K"), conv::Int(checkout)},
                           {QStringLiteral("E"), conv::Int(codEmp)},
                           {QStringLiteral("P"), conv::Int(codProd)},
                           {QStringLiteral("C"), conv::Txt(controle)},
                           {QStringLiteral("V"), conv::Txt(padrao)}}))
      w_.Estoque().ConverteEstoqueParaPadrao(codEmp, 0, v.toString().trimmed(), controle, checkout, codProd);
    // Negating DIF gives the positive quantity to move. It is passed twice because both sides use
    // the standard unit.
    w_.Tarefas().TransfereImediato(codEmp, codProd, -dif, -dif, controle, padrao, padrao, divergencia, checkout);
  }
}

// Takes back the goods of a started task by the state of its items. The one list read here serves
// both passes: items in execution are reversed one by one, finished ones are planned together.
// Both kinds end up in a single storage task, and 0 is returned when there are none.
qint64 TDevolucaoWMS::DevolveExecutadosArmazenagem(qint64 nuTarefa, qint64 nuNota, qint64 nuSeparacao) {
  Q_UNUSED(nuNota);
  w_.Tarefas().AbreTarefas();
  w_.Enderecos().LimpaEstoquePlanejado();
  w_.Armazenagem().LimpaProdutosArmazenar();
  const QList<QVariantMap> itens = conv::Linhas(
      C(), QStringLiteral("SELECT SEQUENCIA, SITUACAO, CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, "
                          "QTDORIG, QTDDEST, CODVOLORIG, CODVOLDEST, CODVOLCOMPRA, IDPALETE FROM TGWITT WHERE NUTAREFA = "
                          ":T AND SITUACAO <> 'C' ORDER BY CODPROD, CONTROLE, SEQUENCIA"),
      {{QStringLiteral("T"), conv::Int(nuTarefa)}});
  // An item in execution comes back the way it went, after it ends.
  for (const QVariantMap& i : itens) {
    if (conv::Texto(i, "SITUACAO") != QLatin1String("E")) continue;
    TItemTarefa r;
    r.CodTarefa = 2;
    r.CodEmp = static_cast<int>(conv::Inteiro(i, "CODEMP"));
    r.CodLocal = static_cast<int>(conv::Inteiro(i, "CODLOCAL"));
    r.CodProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
    r.Controle = conv::OuEspaco(conv::TextoBruto(i, "CONTROLE"));
    // Addresses, quantities and units are all swapped together. An item that took 2 boxes from
    // storage and left 24 units at the dock comes back as 24 units from the dock, stored as 2
    // boxes.
    r.CodEndOrigem = static_cast<int>(conv::Inteiro(i, "CODENDDESTINO"));
    r.CodEndDestino = static_cast<int>(conv::Inteiro(i, "CODENDORIGEM"));
    r.QtdOrig = conv::Quantia(i.value(QStringLiteral("QTDDEST")));
    r.CodVolOrig = conv::Texto(i, "CODVOLDEST");
    r.QtdDest = conv::Quantia(i.value(QStringLiteral("QTDORIG")));
    r.CodVolDest = conv::Texto(i, "CODVOLORIG");
    r.CodVolCompra = conv::Texto(i, "CODVOLCOMPRA");
    r.IdPalete = conv::Inteiro(i, "IDPALETE");
    // Kept apart from similar items, because the dependency below needs a sequence that stands for
    // this one movement.
    const int seq = w_.Tarefas().AdicionaItemSemAgrupar(r);
    // The reverse movement waits for the full quantity the running item delivers, in that item's
    // destination unit. Task 0 stands for the storage task that has no number yet.
    w_.Tarefas().AdicionaDependencia(0, seq, r.QtdOrig, static_cast<int>(conv::Inteiro(i, "SEQUENCIA")), nuTarefa);
  }
  // The finished items: their goods stand at the origin of the return.
  QList<TArmazenagemWMS::TLinhaArmazenar> linhas;
  for (const QVariantMap& i : itens) {
    if (conv::Texto(i, "SITUACAO") != QLatin1String("F")) continue;
    TArmazenagemWMS::TLinhaArmazenar a;
    // The task item's company is used as it stands, while DevolveSeparadosArmazenagem first passes
    // the order line's company through EmpresaWMS.
    a.CodEmpWMS = static_cast<int>(conv::Inteiro(i, "CODEMP"));
    a.CodEndWMS = w_.EnderecoRaizEmpresa(a.CodEmpWMS);
    a.CodProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
    a.Controle = conv::OuEspaco(conv::TextoBruto(i, "CONTROLE"));
    // The goods now lie in the unit they were delivered in, so the destination's unit and quantity
    // describe them, not those of the origin.
    a.CodVol = conv::Texto(i, "CODVOLDEST");
    a.Qtde = conv::Quantia(i.value(QStringLiteral("QTDDEST")));
    linhas << a;
  }
  if (!linhas.isEmpty()) {
    const int origem = OrigemDevolucao(nuSeparacao);
    w_.Armazenagem().MontaProdutosArmazenar(linhas, origem);
    w_.Armazenagem().PlanejaArmazenagem(origem, dm_.DataServidor());
    // Reverse movements added above are in the same list, so with one of them present the list is
    // not empty and the second text is used.
    if (!w_.Armazenagem().ErroArmazenagem().isEmpty())
      throw Exception(
          dmWMSDevolucao::SemEndereco(w_.Tarefas().ItensTarefa().empty(), w_.Armazenagem().ErroArmazenagem()));
  }
  if (w_.Tarefas().ItensTarefa().empty()) return 0;
  return GravaTarefaArmazenagem();
}

// Cancels the open items of task codes 4 and 15 that the given item waits for, following the chain
// to its far end before touching the nearer ones. The recursion stops at an item that waits for no
// such task.
void TDevolucaoWMS::CancelaReabastecimentosDependentes(qint64 nuTarefa, int sequencia) {
  const QList<QVariantMap> reab = conv::Linhas(
      C(), QStringLiteral("SELECT D.NUTAREFA, D.SEQUENCIA FROM TGWTDP D JOIN TGWTAR T ON T.NUTAREFA = D.NUTAREFA WHERE "
                          "D.NUTAREFADEP = :T AND D.SEQUENCIADEP = :Q AND T.CODTAREFA IN (4, 15)"),
      {{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("Q"), conv::Int(sequencia)}});
  for (const QVariantMap& r : reab) {
    const qint64 t = conv::Inteiro(r, "NUTAREFA");
    const int s = static_cast<int>(conv::Inteiro(r, "SEQUENCIA"));
    // What this replenishment waits for goes first.
    CancelaReabastecimentosDependentes(t, s);
    // The task stays first in this list, because the statements further down that need only the
    // task take it as b.at(0).
    const conv::Binds b{{QStringLiteral("T"), conv::Int(t)}, {QStringLiteral("Q"), conv::Int(s)}};
    const QVariantMap it = conv::Linha(
        C(), QStringLiteral("SELECT CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, QTDORIG, QTDDEST, "
                            "CODVOLORIG, CODVOLDEST FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :Q AND SITUACAO = 'A'"),
        b);
    // Only an item still open is cancelled. This also keeps an item reached by two paths from
    // having its pending stock taken off twice.
    if (it.isEmpty()) continue;
    C().ExecSQL(QStringLiteral("UPDATE TGWITT SET SITUACAO = 'C' WHERE NUTAREFA = :T AND SEQUENCIA = :Q"), b);
    const int codEmp = static_cast<int>(conv::Inteiro(it, "CODEMP"));
    const int codLocal = static_cast<int>(conv::Inteiro(it, "CODLOCAL"));
    const int codProd = static_cast<int>(conv::Inteiro(it, "CODPROD"));
    const QString controle = conv::OuEspaco(conv::TextoBruto(it, "CONTROLE"));
    const QString volOrig = conv::Texto(it, "CODVOLORIG"), volDest = conv::Texto(it, "CODVOLDEST");
    const num::Decimal qo = conv::Quantia(it.value(QStringLiteral("QTDORIG")));
    const num::Decimal qd = conv::Quantia(it.value(QStringLiteral("QTDDEST")));
    // Takes back the outgoing quantity reserved at the origin, in the standard unit and in the
    // item's own: 2 boxes of 12 are removed as -24 and -2. An address of 0 has no stock to
    // correct.
    if (const int o = static_cast<int>(conv::Inteiro(it, "CODENDORIGEM")))
      w_.Estoque().SomaSaidaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volOrig, qo), -qo,
                                     volOrig, controle, codProd, o);
    // The incoming side is undone with the destination's own quantity and unit, which may differ
    // from those of the origin.
    if (const int d = static_cast<int>(conv::Inteiro(it, "CODENDDESTINO")))
      w_.Estoque().SomaEntradaPendente(codEmp, codLocal, -w_.Unidades().ConverteParaVolPadrao(codProd, volDest, qd),
                                       -qd, volDest, controle, codProd, d);
    // Counted after the item's own update, so the item just cancelled is left out. With two open
    // items, the first cancellation leaves 1 and the task stays as it is; the second leaves 0 and
    // closes it with the logged user and the server's time.
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :T AND SITUACAO = 'A'"),
                        {b.at(0)})
            .toLongLong() == 0)
      C().ExecSQL(QStringLiteral("UPDATE TGWTAR SET SITUACAO = 'F', CODUSU = :U, DTALTER = :D WHERE NUTAREFA = :T"),
                  {b.at(0),
                   {QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
                   {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())}});
  }
}
