// Where a separation takes its goods: the stock rows of a product in the
// order of its rule, the flow rack, the picking addresses and their
// replenishment. A picking address short of what the separation needs is
// filled first by the movements already bringing the product there (their
// free quantity shared, never used twice), then by a new replenishment from
// storage (code 4), or, with corrective replenishment, up to its maximum
// plus what the separation takes (code 15); the separation item waits for
// the movement that feeds it (a dependency row).
//
// Each replenishment is a task of its own: it is planned under a negative
// provisional number that the writing of the list turns into a task.
#include "logistics/wms/dmWMSReabastecimento.h"

#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/db/Dialect.h"
#include "pricing/paramComerciais.h"

namespace dmWMSReabastecimento {

// The free stock of the product at the usable addresses under the root;
// the flow-rack checks put their address condition at the marker.
const char* const kEstoqueDisp =
    "SELECT SUM(EST.ESTOQUEVOLPAD) AS ESTOQUE, SUM(EST.SAIDPENDVOLPAD) AS SAIDAS, SUM(EST.ENTRPENDVOLPAD) AS ENTRADAS "
    "FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND WHERE EST.CODEMP = :CODEMP AND EST.CODLOCAL = 0 AND "
    "EST.CODPROD = :CODPROD AND EST.CONTROLE = :CONTROLE AND E.EXPEDICAO = 'S' AND E.BLOQUEADO = 'N' AND E.ATIVO = "
    "'S' AND (:RAIZ = 0 OR E.ENDERECO LIKE :RAIZTXT) /* FLOWRACK */";

// Each condition begins with AND because it takes the marker's place at the end of a finished
// WHERE clause. The three cover the flow rack's reserve, all of it, and its picking addresses.
const char* const kFlowRackPulmao = "AND E.FLOWRACK = 'S' AND E.PICKING = 'N'";
const char* const kFlowRack = "AND E.FLOWRACK = 'S'";
const char* const kFlowRackPicking = "AND E.FLOWRACK = 'S' AND E.PICKING = 'S'";

// Modes 1, 2 and 3 choose one of the flow-rack conditions; 0 or any other number gives an empty
// text, so the stock of every usable address counts, flow rack included. AbreEstoqueProduto uses 1
// and 3 in the same sense, so the numbers must be changed together.
QString Marcador(int modo) {
  switch (modo) {
    case 1:
      return QString::fromLatin1(kFlowRackPulmao);
    case 2:
      return QString::fromLatin1(kFlowRack);
    case 3:
      return QString::fromLatin1(kFlowRackPicking);
    default:
      return QString();
  }
}

// Tells whether the quantity has no fraction: 3.0 passes and 2.5 does not. Zero and negative whole
// numbers pass as well, so callers that need a positive quantity test the sign themselves.
bool Inteiro(num::Decimal v) { return v.Trunca(0) == v; }
num::Decimal Menor(num::Decimal a, num::Decimal b) { return a < b ? a : b; }
// The separator keeps the keys apart: without it, task 12 with sequence 3 and task 1 with sequence
// 23 would be the same key.
QString ChaveUso(qint64 t, int s) { return QString::number(t) + QLatin1Char('|') + QString::number(s); }

// A separation item (task code 3) of `qtd` in `codVol` from `origem` to `destino`.
TItemTarefa Separacao(int codEmp, int codProd, const QString& controle, int origem, int destino, num::Decimal qtd,
                      const QString& codVol) {
  // NuTarefa and Sequencia are left at their defaults: the item gets its sequence when it is added
  // to the task list. Origin and destination carry the same quantity and unit, since a separation
  // moves goods without changing their unit.
  TItemTarefa item;
  item.CodTarefa = 3;
  item.CodEmp = codEmp;
  item.CodProd = codProd;
  item.Controle = controle;
  item.CodEndOrigem = origem;
  item.CodEndDestino = destino;
  item.QtdOrig = item.QtdDest = qtd;
  item.CodVolOrig = item.CodVolDest = codVol;
  return item;
}

}  // namespace dmWMSReabastecimento

TReabastecimentoWMS::TReabastecimentoWMS(TdmWMSArmazem& w) : TParteWMS(w) {
  // The text is registered with its marker still in place; ValidaEstoqueSeparacao replaces it at
  // each call according to the mode.
  sql_.Define(QStringLiteral("queEstoqueDisp"), QString::fromLatin1(dmWMSReabastecimento::kEstoqueDisp));
}

// Must run before the planning of each separation: it drops what the last run planned and sets the
// area the stock choices obey, where 0 means a separation without area.
void TReabastecimentoWMS::IniciaGeracao(int codAreaSep) {
  LimpaReabastecimentos();
  areaSepAtual_ = codAreaSep;
}

// The four are cleared together because the provisional numbers start again at -1. An entry left
// in reabPend_ would then point a new item at another replenishment that carries the same number.
// The current area is kept.
void TReabastecimentoWMS::LimpaReabastecimentos() {
  reabPend_.clear();
  reabUtilizado_.clear();
  contadorReab_ = 0;
  erroPlan_.clear();
}

// ---- stock rows ------------------------------------------------------------------------------

QList<TReabastecimentoWMS::TEstoqueSeparacao> TReabastecimentoWMS::AbreEstoqueProduto(
    int codEmp, int codEndPai, int modoFlowRack, bool restringe, bool flowRack, bool garantia, const QString& codVol,
    const QString& controle, int codEnd, int codProd) {
  // In the flow rack, goods on their way already count as available. With stock 10, pending exits
  // 4 and pending entries 6, a flow-rack row offers 12 and any other row 6.
  const QString atual = flowRack ? QStringLiteral("EST.ESTOQUE - EST.SAIDASPEND + EST.ENTRADASPEND")
                                 : QStringLiteral("EST.ESTOQUE - EST.SAIDASPEND");
  // The same expression fills the column and the filter, so rows with nothing free do not come
  // back. A unit of '*' and an address or root of 0 lift their conditions. The area columns are
  // subqueries with MIN because address ranges may overlap: a join would return the stock row once
  // per area and its quantity would be counted twice.
  QString sql = QStringLiteral(
                    "SELECT EST.CODEND, E.ENDERECO, E.PICKING, E.FLOWRACK, E.FRAGMENTAEST, EST.CODVOL, %1 AS "
                    "ESTOQUEATUAL, (SELECT MIN(EAS.CODAREASEP) FROM TGWEAS EAS WHERE E.ENDERECO BETWEEN "
                    "EAS.ENDERECOINI AND EAS.ENDERECOFIM) AS CODAREASEP, (SELECT MIN(ARS.TIPOSEP) FROM TGWEAS EAS JOIN "
                    "TGWARS ARS ON ARS.CODAREASEP = EAS.CODAREASEP WHERE E.ENDERECO BETWEEN EAS.ENDERECOINI AND "
                    "EAS.ENDERECOFIM) AS TIPOSEP FROM TGWEST EST JOIN TGWEND E ON E.CODEND = EST.CODEND WHERE EST.CODEMP = :CODEMP "
                    "AND EST.CODLOCAL = 0 AND EST.CODPROD = :CODPROD AND EST.CONTROLE = :CONTROLE AND (:CODVOL = '*' "
                    "OR EST.CODVOL = :CODVOL) AND (:CODEND = 0 OR EST.CODEND = :CODEND) AND %1 > 0 AND E.ATIVO = 'S' "
                    "AND (:RAIZ = 0 OR E.ENDERECO LIKE :RAIZTXT) AND ")
                    .arg(atual);
  // The root restricts by prefix: its address text followed by % matches itself and everything
  // below it. With root 0 the lookup is skipped, because the query's own test on RAIZ lets every
  // address through.
  conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                {QStringLiteral("CODPROD"), conv::Int(codProd)},
                {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
                {QStringLiteral("CODVOL"), conv::Txt(codVol)},
                {QStringLiteral("CODEND"), conv::Int(codEnd)},
                {QStringLiteral("RAIZ"), conv::Int(codEndPai)},
                {QStringLiteral("RAIZTXT"),
                 conv::Txt(codEndPai == 0 ? QString()
                                          : C().SelectValue(QStringLiteral("SELECT ENDERECO FROM TGWEND WHERE CODEND = :C"),
                                                            {{QStringLiteral("C"), conv::Int(codEndPai)}})
                                                    .toString()
                                                    .trimmed() +
                                                QLatin1Char('%'))}};
  // In warranty mode only the one configured address is read, and it must be blocked; normal
  // separations ask for an unblocked shipping address. The two conditions exclude each other, so
  // warranty goods do not get into a normal separation.
  if (garantia) {
    sql += QStringLiteral("E.CODEND = :GARANTIA AND E.BLOQUEADO = 'S' ");
    b << qMakePair(QStringLiteral("GARANTIA"), conv::Int(par_.CodEndGarantia));
  } else {
    sql += QStringLiteral("E.BLOQUEADO = 'N' AND E.EXPEDICAO = 'S' ");
  }
  // restringe turns around with the flow rack: inside it, only picking addresses are kept, while
  // outside it the picking addresses are the ones left out.
  if (flowRack) {
    sql += QStringLiteral("AND E.FLOWRACK = 'S' ");
    if (restringe || modoFlowRack == 3)
      sql += QStringLiteral("AND E.PICKING = 'S' ");
    else if (modoFlowRack == 1)
      sql += QStringLiteral("AND E.PICKING = 'N' ");
  } else {
    sql += QStringLiteral("AND E.FLOWRACK <> 'S' ");
    // This is how the replenishments find their source: storage only, so that a picking address is
    // not emptied to fill another.
    if (restringe) sql += QStringLiteral("AND E.PICKING <> 'S' ");
  }
  // The product's rule decides only the order of the rows, not which ones are returned; but the
  // callers take from the top, so the order settles where the goods leave from.
  const QString regra = C().SelectValue(QStringLiteral("SELECT REGRAWMS FROM TGFPRO WHERE CODPROD = :P"),
                                        {{QStringLiteral("P"), conv::Int(codProd)}})
                            .toString()
                            .trimmed();
  // The flow rack's any-address forms take its reserve before its picking.
  const QString picking = flowRack && (modoFlowRack == 0 || modoFlowRack == 2) && !restringe
                              ? QStringLiteral("CASE WHEN E.PICKING = 'S' THEN 1 ELSE 0 END")
                              : QStringLiteral("CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 END");
  const QString inicio =
      QStringLiteral("ORDER BY CASE WHEN E.FLOWRACK = 'S' THEN 0 ELSE 1 END, ") + picking + QStringLiteral(", ");
  // The date or the address order decides only within the same flow-rack and picking class. With
  // rule F, a row received in May at a picking address still comes before one received in March in
  // storage. Rows without a date, or without an ORDEM under the other rules, go to the end of
  // their class.
  if (regra == QLatin1String("F"))
    sql += inicio + QStringLiteral("CASE WHEN EST.DTREC IS NULL THEN 1 ELSE 0 END, EST.DTREC, E.ENDERECO");
  else if (regra == QLatin1String("O") || regra == QLatin1String("L"))
    sql += inicio + QStringLiteral("COALESCE(E.ORDEM, 999999999), E.ENDERECO");
  else
    // No rule of the product: a fixed order all the same.
    sql += QStringLiteral("ORDER BY E.ENDERECO, EST.DTREC, EST.CODVOL");
  // Two sends taking from the same rows: the second waits here for the
  // first one's pending exits.
  const QString trava = C().GetDialect().RowLockSql();
  // Only the stock rows are locked, not the joined addresses, so other work on the same addresses
  // goes on. An engine whose dialect gives no lock clause runs the query without one.
  if (!trava.isEmpty()) sql += trava + QStringLiteral(" OF EST");
  QList<TEstoqueSeparacao> r;
  for (const QVariantMap& l : conv::Linhas(C(), sql, b)) {
    // The quantity is what the database holds. What this run has planned but not yet written is
    // not in it, which is why the callers subtract the planned exits from EstoqueAtual before
    // taking anything.
    TEstoqueSeparacao e;
    e.CodEnd = static_cast<int>(conv::Inteiro(l, "CODEND"));
    e.Endereco = conv::Texto(l, "ENDERECO");
    e.CodVol = conv::Texto(l, "CODVOL");
    e.Picking = conv::Texto(l, "PICKING") == QLatin1String("S");
    e.FlowRack = conv::Texto(l, "FLOWRACK") == QLatin1String("S");
    // Only an explicit N forbids taking part of the row; a null or any other value allows it.
    e.Fragmenta = conv::Texto(l, "FRAGMENTAEST") != QLatin1String("N");
    e.EstoqueAtual = conv::Quantia(l.value(QStringLiteral("ESTOQUEATUAL")));
    // An address outside every area gets 0, which the area checks accept for any separation.
    e.CodAreaSep = static_cast<int>(conv::Inteiro(l, "CODAREASEP"));
    e.TipoSep = conv::Texto(l, "TIPOSEP");
    r << e;
  }
  return r;
}

// Compares one total over all the addresses under the root with qtd, which must be in the standard
// unit because the sums are. It always fills mensagem, empty on success; on a shortage it throws
// when levanta is set and returns false otherwise. The total says nothing about whether single
// rows can be split or lie in the right area, so planning may still fall short.
bool TReabastecimentoWMS::ValidaEstoqueSeparacao(int codEmp, int codEndPai, bool levanta, int modo, QString& mensagem,
                                                 num::Decimal qtd, const QString& controle, int codProd) {
  const QString raizTxt = codEndPai == 0 ? QString()
                                         : C().SelectValue(QStringLiteral("SELECT ENDERECO FROM TGWEND WHERE CODEND = :C"),
                                                           {{QStringLiteral("C"), conv::Int(codEndPai)}})
                                                   .toString()
                                                   .trimmed() +
                                               QLatin1Char('%');
  const QVariantMap l = conv::Linha(
      C(),
      sql_.Texto(QStringLiteral("queEstoqueDisp"),
                 {{QStringLiteral("/* FLOWRACK */"), dmWMSReabastecimento::Marcador(modo)}}),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
       {QStringLiteral("RAIZ"), conv::Int(codEndPai)},
       {QStringLiteral("RAIZTXT"), conv::Txt(raizTxt)}});
  const num::Decimal estoque = conv::Quantia(l.value(QStringLiteral("ESTOQUE")));
  const num::Decimal entradas = conv::Quantia(l.value(QStringLiteral("ENTRADAS")));
  num::Decimal disp = estoque - conv::Quantia(l.value(QStringLiteral("SAIDAS")));
  // Pending entries count in every flow-rack mode, but in mode 0 only when the setting allows it.
  // With stock 10, exits 3, entries 5 and 12 asked, mode 0 has 7 and refuses; with the setting on
  // it has 12 and passes, since equality is enough.
  if (modo != 0 || par_.ConsEntrPend) disp += entradas;
  mensagem.clear();
  if (disp >= qtd) return true;
  w_.Unidades().LinhaProduto(codProd);
  const QString un = w_.Unidades().CodVolPadrao(codProd);
  // The text shows the raw stock and the entries, not the available figure compared above. Stock
  // can therefore appear larger than the quantity to separate when pending exits are what caused
  // the refusal.
  mensagem = QStringLiteral("Não existe estoque do produto: ") + QString::number(codProd) + QStringLiteral(" - ") +
             w_.Unidades().LinhaProduto(codProd).descr + QStringLiteral(" suficiente para Separação ") +
             (modo != 0 ? QStringLiteral("nos endereços de FlowRack/FlowRack e Picking.") : QStringLiteral("(WMS).")) +
             QLatin1Char('\r') + QStringLiteral("Estoque Atual: ") + estoque.Texto() + QLatin1Char(' ') + un +
             QStringLiteral(".") + QStringLiteral(" Entradas Pendentes: ") + entradas.Texto() + QLatin1Char(' ') + un +
             QStringLiteral(".") + QLatin1Char('\r') + QStringLiteral("Estoque a Separar: ") + qtd.Texto() +
             QLatin1Char(' ') + un + QStringLiteral(".") + QLatin1Char('\r') + QStringLiteral("Empresa: ") +
             QString::number(codEmp);
  if (levanta) throw Exception(mensagem);
  return false;
}

// True when the flow rack has free stock of the product, or when the product is merely registered
// at a usable flow-rack address. It can thus be true with nothing there yet. The first test goes
// through AbreEstoqueProduto and so locks the rows it reads.
bool TReabastecimentoWMS::ExisteEstoqueFlowRack(int codEmp, int codEndPai, const QString& controle, int codProd) {
  if (!AbreEstoqueProduto(codEmp, codEndPai, 2, false, true, false, QStringLiteral("*"), controle, 0, codProd).isEmpty())
    return true;
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXP X JOIN TGWEND E ON E.CODEND = X.CODEND WHERE "
                                        "X.CODPROD = :P AND X.ATIVO = 'S' AND E.FLOWRACK = 'S' AND E.EXPEDICAO = 'S' AND "
                                        "E.ATIVO = 'S' AND E.BLOQUEADO = 'N'"),
                         {{QStringLiteral("P"), conv::Int(codProd)}})
             .toLongLong() > 0;
}

// Covers q, in the standard unit, from rows the caller has already chosen and ordered, and returns
// what they could not cover. Nothing is replenished here and no message is kept for rows passed
// over.
num::Decimal TReabastecimentoWMS::GeraItensSeparacaoEstoque(int codEmp, num::Decimal q, const QString& controle,
                                                            int codProd, int destino,
                                                            const QList<TEstoqueSeparacao>& linhas) {
  const QString padrao = w_.Unidades().CodVolPadrao(codProd);
  for (const TEstoqueSeparacao& e : linhas) {
    if (q.Sinal() <= 0) break;
    // Both the row's stock and its planned exits are brought to the standard unit before
    // comparing, because the rows may each be in a different unit.
    const num::Decimal livre =
        w_.Unidades().ConverteParaVolPadrao(codProd, e.CodVol, e.EstoqueAtual) -
        w_.Unidades().ConverteParaVolPadrao(codProd, e.CodVol,
                                            w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, e.CodVol));
    // A row that cannot be split is used only when the need takes all of it: with 20 free and 15
    // needed it is passed over, with 25 needed it goes whole.
    if (livre.Sinal() <= 0 || (!e.Fragmenta && livre > q)) continue;
    const num::Decimal tomado = dmWMSReabastecimento::Menor(q, livre);
    // Taken in the row's unit when it is a whole number of them, else in
    // the standard unit.
    const num::Decimal naUnidade = w_.Unidades().ConverteDeVolPadrao(codProd, e.CodVol, tomado);
    TItemTarefa item;
    item.CodTarefa = 3;
    item.CodEmp = codEmp;
    item.CodProd = codProd;
    item.Controle = controle;
    item.CodEndOrigem = e.CodEnd;
    item.CodEndDestino = destino;
    if (e.CodVol == padrao || !dmWMSReabastecimento::Inteiro(naUnidade)) {
      // Rows held in another unit are not broken up here. With boxes of 12 and 24 taken, the item
      // is 2 boxes; with 30 it would be 2.5, and the row is left out. A fraction is therefore
      // possible only in the standard unit.
      if (e.CodVol != padrao) continue;
      item.QtdOrig = item.QtdDest = tomado;
      item.CodVolOrig = item.CodVolDest = padrao;
    } else {
      item.QtdOrig = item.QtdDest = naUnidade;
      item.CodVolOrig = item.CodVolDest = e.CodVol;
    }
    w_.Tarefas().AdicionaItemTarefa(item);
    q -= tomado;
  }
  return q;
}

// Covers q, given in volQ, from the stock rows in their order, adding one separation item per row
// used in the row's own unit. Returns the uncovered part in volQ, never below zero. Rows refused
// by a rule leave a line in erroPlan_, which explains a shortage at the end.
num::Decimal TReabastecimentoWMS::SeparaDoEstoque(int codEmp, int codEndPai, const QString& codVol,
                                                  const QString& controle, int codProd, num::Decimal q,
                                                  const QString& volQ, bool somentePicking, int destino) {
  for (const TEstoqueSeparacao& e :
       AbreEstoqueProduto(codEmp, codEndPai, 0, false, false, w_.ModoGarantia(), codVol, controle, 0, codProd)) {
    if (q.Sinal() <= 0) break;
    if (somentePicking && !e.Picking) continue;
    // The need is expressed in each row's unit before comparing: 2 boxes of 12 against a row kept
    // in single units is a need of 24.
    const num::Decimal necessario = w_.Unidades().ConverteVolume(codProd, volQ, q, e.CodVol);
    const num::Decimal disponivel =
        e.EstoqueAtual - w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, e.CodVol);
    if (disponivel.Sinal() <= 0) continue;
    // A row that cannot be split but holds more than the need is passed over and the search goes
    // on, so the message does not by itself mean that the separation failed.
    if (!e.Fragmenta && disponivel > necessario) {
      erroPlan_ += QStringLiteral("Endereço com Estoque disponível não permite fragmentar: ") + e.Endereco +
                   QLatin1Char('\r');
      continue;
    }
    const num::Decimal tomado = dmWMSReabastecimento::Menor(necessario, disponivel);
    // Only whole quantities of the row's unit are taken. If the need comes to 2.5 boxes and the
    // row has more, it is passed over without a message and the need stays open for other rows and
    // units.
    if (!dmWMSReabastecimento::Inteiro(tomado) || tomado.Sinal() <= 0) continue;
    // An area's separation takes nothing of another area in any unit; a
    // separation without area leaves the per-order areas to their own.
    if (areaSepAtual_ != 0 && codVol == QLatin1String("*") && e.CodAreaSep != 0 && e.CodAreaSep != areaSepAtual_) {
      erroPlan_ += QStringLiteral("Endereço com Estoque disponível não pertence a área de separação do produto: ") +
                   e.Endereco + QLatin1Char('\r');
      continue;
    }
    if (par_.SepAreaConf && areaSepAtual_ == 0 && !e.FlowRack && e.TipoSep == QLatin1String("P")) {
      erroPlan_ += QStringLiteral("Endereço com Estoque disponível pertence a área de separação por pedido: ") +
                   e.Endereco + QLatin1Char('\r');
      continue;
    }
    w_.Tarefas().AdicionaItemTarefa(
        dmWMSReabastecimento::Separacao(codEmp, codProd, controle, e.CodEnd, destino, tomado, e.CodVol));
    // When the row covers the whole need, q becomes exactly zero and is not recomputed. Converting
    // to the row's unit and back may round, and a tiny remainder would send the loop after more
    // stock.
    q = tomado == necessario ? num::Decimal() : q - w_.Unidades().ConverteVolume(codProd, e.CodVol, tomado, volQ);
  }
  return q.Sinal() > 0 ? q : num::Decimal();
}

// ---- one product of a separation ---------------------------------------------------------------

num::Decimal TReabastecimentoWMS::PlanejaSeparacaoProduto(int codEmp, int codEndPai, int codProd,
                                                          const QString& controle, const QString& codVol,
                                                          num::Decimal q, int destino) {
  // Counter sales do not use corrective replenishment even when the setting is on, so for them the
  // picking is refilled by the ordinary path below.
  const bool corretivo = par_.ReabCorrecao && par_.PriorPicking && !w_.Balcao();
  if (corretivo) {
    // q goes by reference. It returns as zero when the picking and its replenishment cover
    // everything, and unchanged when the picking already has enough or the replenishment was
    // refused. In both unchanged cases the steps below take the goods from stock.
    GeraRessuprimentoCorretivo(codEmp, codEndPai, q, controle, codVol, codProd, destino);
    if (q.Sinal() <= 0) return {};
  }
  if (par_.PriorPicking) {
    // The units with a picking address, from the asked one on.
    const QList<TUnidadeProduto> unidades = w_.Unidades().CarregaUnidadesProduto(codProd, true, codEndPai, codEmp);
    bool daqui = false;
    // Units listed before the asked one are skipped. If the asked unit is not in the list at all,
    // the loop takes nothing and the whole need is left to the any-unit attempt after it.
    for (const TUnidadeProduto& u : unidades) {
      if (q.Sinal() <= 0) break;
      if (u.CodVol == codVol) daqui = true;
      if (!daqui) continue;
      // With the ordinary replenishment only picking addresses may serve here, so that a shortage
      // leads to a refill. With the corrective one, already tried above, any address of the unit
      // may.
      num::Decimal resto =
          SeparaDoEstoque(codEmp, codEndPai, u.CodVol, controle, codProd,
                          w_.Unidades().ConverteVolume(codProd, codVol, q, u.CodVol), u.CodVol, !corretivo, destino);
      if (resto.Sinal() > 0 && !corretivo) {
        // Without a picking address for the unit there is nowhere to replenish to, so the reason
        // is noted and the need passes on to the next unit.
        if (EnderecoPickingProduto(codEmp, codEndPai, u.CodVol, controle, codProd) == 0)
          erroPlan_ += QStringLiteral("Não existe Picking configurado para o Produto: ") + QString::number(codProd) +
                       QStringLiteral(" na Unidade: ") + u.CodVol + QStringLiteral(".") + QLatin1Char('\r');
        else
          resto = ReabasteceDeUnidadeMaior(codEmp, codEndPai, resto, u.CodVol, controle, codProd, destino);
      }
      // q stays in the asked unit between turns, because each turn converts it from codVol to its
      // own unit. Leaving it in u would make the next conversion wrong.
      q = resto.Sinal() > 0 ? w_.Unidades().ConverteVolume(codProd, u.CodVol, resto, codVol) : num::Decimal();
    }
    // The last attempt accepts any unit and any address, picking or storage, for what the units
    // above did not cover.
    if (q.Sinal() > 0) q = SeparaDoEstoque(codEmp, codEndPai, QStringLiteral("*"), controle, codProd, q, codVol, false, destino);
    return q;
  }
  // The asked unit first (what it lacks replenished into the picking
  // where one is configured), then the smaller units, then the larger ones.
  QStringList ordem{codVol};
  // UnidadeSeguinte walks down in size and UnidadeAnterior up, each until it returns an empty
  // unit. For a product in pallets, boxes and pieces asked in boxes, the order is box, piece,
  // pallet.
  for (QString u = w_.Unidades().UnidadeSeguinte(codProd, codVol); !u.isEmpty();
       u = w_.Unidades().UnidadeSeguinte(codProd, u))
    ordem << u;
  for (QString u = w_.Unidades().UnidadeAnterior(codProd, codVol); !u.isEmpty();
       u = w_.Unidades().UnidadeAnterior(codProd, u))
    ordem << u;
  for (const QString& unidade : ordem) {
    if (q.Sinal() <= 0) break;
    num::Decimal resto =
        SeparaDoEstoque(codEmp, codEndPai, unidade, controle, codProd,
                        w_.Unidades().ConverteVolume(codProd, codVol, q, unidade), unidade, false, destino);
    // Only a shortage in the asked unit is replenished; the other units serve with what they
    // already have in stock.
    if (resto.Sinal() > 0 && unidade == codVol)
      resto = ReabastecePicking(codEmp, codEndPai, resto, unidade, controle, codProd, destino);
    q = resto.Sinal() > 0 ? w_.Unidades().ConverteVolume(codProd, unidade, resto, codVol) : num::Decimal();
  }
  return q;
}

// ---- movements already bringing the product --------------------------------------------------

QList<TReabastecimentoWMS::TMovimentoPendente> TReabastecimentoWMS::AbreReabastecimentosPendentes(
    int codEmp, int codProd, const QString& codVol, const QString& controle) {
  // The items are locked first and their free quantity read after the
  // lock: a session that waited sees the dependencies the other wrote.
  QString sql = QStringLiteral(
      "SELECT ITT.NUTAREFA, ITT.SEQUENCIA, ITT.CODENDDESTINO, ITT.QTDDEST, TAR.CODTAREFA, E.PICKING, E.ENDERECO FROM "
      "TGWITT ITT JOIN TGWTAR TAR ON TAR.NUTAREFA = ITT.NUTAREFA JOIN TGWEND E ON E.CODEND = ITT.CODENDDESTINO WHERE "
      "TAR.CODTAREFA IN (2, 4, 5, 15) AND ITT.SITUACAO NOT IN ('F', 'C') AND ITT.CODEMP = :E AND ITT.CODPROD = :P AND "
      "ITT.CODVOLDEST = :V AND ITT.CONTROLE = :C ORDER BY TAR.CODTAREFA DESC, CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 "
      "END, E.ENDERECO, ITT.NUTAREFA, ITT.SEQUENCIA");
  // The lock is on the movement items only, since their free quantity is what two sessions could
  // promise twice.
  const QString trava = C().GetDialect().RowLockSql();
  if (!trava.isEmpty()) sql += trava + QStringLiteral(" OF ITT");
  QList<TMovimentoPendente> r;
  // The order decides which movement is used first: corrective replenishments (15) before
  // transfers (5), ordinary replenishments (4) and storage movements (2), and within each the ones
  // that end at a picking address.
  for (const QVariantMap& l : conv::Linhas(C(), sql,
                                           {{QStringLiteral("E"), conv::Int(codEmp)},
                                            {QStringLiteral("P"), conv::Int(codProd)},
                                            {QStringLiteral("V"), conv::Txt(codVol)},
                                            {QStringLiteral("C"), conv::Txt(conv::OuEspaco(controle))}})) {
    TMovimentoPendente m;
    m.NuTarefa = conv::Inteiro(l, "NUTAREFA");
    m.Sequencia = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    m.CodTarefa = static_cast<int>(conv::Inteiro(l, "CODTAREFA"));
    m.CodEndDestino = static_cast<int>(conv::Inteiro(l, "CODENDDESTINO"));
    m.Picking = conv::Texto(l, "PICKING") == QLatin1String("S");
    // What other separations already wait for is taken off the movement. One that brings 12 with
    // dependencies of 5 and 4 still has 3 to offer; one promised in full is left out of the list.
    const num::Decimal dependentes = conv::Quantia(
        C().SelectValue(QStringLiteral("SELECT SUM(QTDDEP) FROM TGWTDP WHERE NUTAREFA = :T AND SEQUENCIA = :S"),
                        {{QStringLiteral("T"), conv::Int(m.NuTarefa)}, {QStringLiteral("S"), conv::Int(m.Sequencia)}}));
    m.QtdDisp = conv::Quantia(l.value(QStringLiteral("QTDDEST"))) - dependentes;
    if (m.QtdDisp.Sinal() > 0) r << m;
  }
  return r;
}

// Returns the quantity it covered, not what is missing, so each caller subtracts the result from
// its need. Movements already written in the database come first, then the replenishments planned
// earlier in this run.
num::Decimal TReabastecimentoWMS::UsaReabastecimentoPendente(int codEmp, num::Decimal qtd, const QString& codVol,
                                                             const QString& controle, int codProd, int destino) {
  using dmWMSReabastecimento::Menor;
  num::Decimal n = qtd;
  // A separation item of `q` from `origem` that waits for the movement.
  auto separa = [&](int origem, num::Decimal q, qint64 nuTarefa, int sequencia) {
    // The item is kept apart from others of the same product and address because the dependency
    // names its sequence. Grouped, it would join goods that wait for different movements.
    const int seq = w_.Tarefas().AdicionaItemSemAgrupar(
        dmWMSReabastecimento::Separacao(codEmp, codProd, controle, origem, destino, q, codVol));
    w_.Tarefas().AdicionaDependencia(0, seq, q, sequencia, nuTarefa);
  };
  for (const TMovimentoPendente& m : AbreReabastecimentosPendentes(codEmp, codProd, codVol, controle)) {
    if (n.Sinal() <= 0) break;
    // With picking priority, goods on their way to a storage address are no use to the separation.
    if (par_.PriorPicking && !m.Picking) continue;
    const QString chave = dmWMSReabastecimento::ChaveUso(m.NuTarefa, m.Sequencia);
    // The dependencies planned in this run are not in the database yet, so QtdDisp does not know
    // them. If a movement has 10 free and an earlier item of the run used 6, only 4 are left here.
    const num::Decimal livre = m.QtdDisp - reabUtilizado_.value(chave);
    if (livre.Sinal() <= 0) continue;
    const num::Decimal q = Menor(n, livre);
    separa(m.CodEndDestino, q, m.NuTarefa, m.Sequencia);
    reabUtilizado_[chave] += q;
    n -= q;
  }
  // The loop goes by reference because the quantity used must be taken off the entry itself; a
  // copy would offer the same surplus again to the next item.
  for (TReabPlanejado& p : reabPend_) {
    if (n.Sinal() <= 0) break;
    if (p.CodProd != codProd || p.CodVol != codVol || p.QtdDisp.Sinal() <= 0) continue;
    const num::Decimal q = Menor(n, p.QtdDisp);
    separa(p.CodEndDestino, q, p.NuTarefa, p.Sequencia);
    p.QtdDisp -= q;
    n -= q;
  }
  return qtd - n;
}

// ---- replenishment of a picking address (code 4) ------------------------------------------------

int TReabastecimentoWMS::EnderecoPickingReabastecimento(int codEmp, int codEndPai, num::Decimal qtd,
                                                        const QString& controle, const QString& codVol, int codProd) {
  // Returns the first allowed address that can receive qtd, or 0 when none can. The address is
  // meant to be filled, so its room is checked here, unlike in EnderecoPickingProduto.
  TPedidoCandidatos p;
  p.CodEmp = codEmp;
  p.CodProd = codProd;
  p.CodVol = codVol;
  p.Controle = controle;
  p.CodEndRaiz = codEndPai;
  p.DataRecebimento = dm_.DataHoraServidor();
  p.Reabastecimento = true;
  for (const TEnderecoCandidato& c : w_.Enderecos().EnderecosPermitidos(p)) {
    // An address shared by several products is not replenished by this path.
    if (C().SelectValue(QStringLiteral("SELECT MULTIPROD FROM TGWEND WHERE CODEND = :C"),
                        {{QStringLiteral("C"), conv::Int(c.CodEnd)}})
            .toString()
            .trimmed() == QLatin1String("S"))
      continue;
    // Another product planned there in this run keeps it out.
    const QString prefixo = QString::number(c.CodEnd) + QLatin1Char('|');
    // The planned-stock keys begin with the address number and a separator. With the separator in
    // the prefix, address 12 does not match the entries of address 120. The product's own key does
    // not exclude the address.
    bool outro = false;
    for (auto it = w_.Enderecos().EstoquePlanejado().cbegin(); it != w_.Enderecos().EstoquePlanejado().cend() && !outro;
         ++it)
      outro = it.key().startsWith(prefixo) && it.key() != w_.Enderecos().ChaveEstPlan(c.CodEnd, codProd);
    if (outro) continue;
    const std::optional<num::Decimal> livre =
        w_.Enderecos().CapacidadeLivre(c.CodEnd, codProd, codVol, w_.Unidades().CodVolPadrao(codProd));
    // A missing capacity value means no limit to respect, so the address is accepted.
    if (!livre || *livre >= qtd) return c.CodEnd;
  }
  return 0;
}

// Covers qtd first from movements already under way and then by bringing one unit of the next
// larger size to the picking address. Returns what is still uncovered, with the reason in
// erroPlan_ when a precondition fails; no exception is thrown for it.
num::Decimal TReabastecimentoWMS::ReabastecePicking(int codEmp, int codEndPai, num::Decimal qtd, const QString& codVol,
                                                    const QString& controle, int codProd, int destino) {
  num::Decimal n = qtd - UsaReabastecimentoPendente(codEmp, qtd, codVol, controle, codProd, destino);
  if (n.Sinal() <= 0) return {};
  QString produto = QStringLiteral("Produto: ") + QString::number(codProd);
  if (!controle.trimmed().isEmpty()) produto += QStringLiteral(" Controle: ") + controle;
  const QString maior = w_.Unidades().UnidadeAnterior(codProd, codVol);
  if (maior.isEmpty()) {
    erroPlan_ += QStringLiteral("Não existe unidade para Reabastecimento do ") + produto + QStringLiteral(" na unidade: ") +
                 codVol + QLatin1Char('\r');
    return n;
  }
  // What one larger unit yields in the asked unit, for instance 12 pieces from a box of 12. Room
  // and maximum are checked against this full amount and not against the need, since the whole box
  // arrives.
  const num::Decimal mover = w_.Unidades().ConverteVolume(codProd, maior, num::Decimal::Inteiro(1), codVol);
  const int picking = EnderecoPickingReabastecimento(codEmp, codEndPai, mover, controle, codVol, codProd);
  if (picking == 0) {
    erroPlan_ += QStringLiteral("Não existe endereço disponível para reabastecer o ") + produto +
                 QStringLiteral(" na unidade: ") + codVol + QStringLiteral(".") + QLatin1Char('\r');
    return n;
  }
  const conv::Binds pb{{QStringLiteral("E"), conv::Int(picking)}, {QStringLiteral("P"), conv::Int(codProd)}};
  const num::Decimal maxPadrao = conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(ESTMAXVOLPAD) FROM TGWEXP WHERE CODEND = :E AND CODPROD = :P AND ATIVO = 'S'"), pb));
  // A picking address without a configured maximum is not limited here, whereas the corrective
  // replenishment refuses it.
  if (maxPadrao.Sinal() > 0) {
    const num::Decimal estoque = conv::Quantia(C().SelectValue(
        QStringLiteral("SELECT SUM(ESTOQUEVOLPAD + ENTRPENDVOLPAD) FROM TGWEST WHERE CODEND = :E AND CODPROD = :P"), pb));
    // Goods on their way count as already there, and what this run will take out makes room. With
    // maximum 40, stock and entries 30 and planned exits 5, there is room for 15 and a box of 12
    // fits; without the exits there would be 10 and it is refused.
    const num::Decimal folga =
        w_.Unidades().ConverteDeVolPadrao(codProd, codVol, maxPadrao) -
        w_.Unidades().ConverteDeVolPadrao(codProd, codVol, estoque) +
        w_.Unidades().ConverteDeVolPadrao(codProd, codVol, w_.Enderecos().SaidasPlanejadas(picking, codProd));
    if (folga < mover) {
      const QString texto = C().SelectValue(QStringLiteral("SELECT ENDERECO FROM TGWEND WHERE CODEND = :C"),
                                            {{QStringLiteral("C"), conv::Int(picking)}})
                                .toString()
                                .trimmed();
      erroPlan_ += QStringLiteral("Endereço não suporta Reabastecimento. O Reabastecimento irá extrapolar o Estoque "
                                  "máximo no Endereço. Endereço: ") +
                   texto + QStringLiteral(" na unidade: ") + codVol + QLatin1Char('\r');
      return n;
    }
  }
  // The source is storage only, in the larger unit, in the order of the product's rule. The first
  // row that can give one unit is used and the loop ends, so a call moves at most one.
  for (const TEstoqueSeparacao& e :
       AbreEstoqueProduto(codEmp, codEndPai, 0, true, false, false, maior, controle, 0, codProd)) {
    const num::Decimal disp = e.EstoqueAtual - w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, maior);
    // A row that cannot be split serves only if it does not hold more than the single unit to be
    // moved.
    if (disp.Sinal() <= 0 || (!e.Fragmenta && disp > num::Decimal::Inteiro(1))) continue;
    const qint64 tarefa = --contadorReab_;
    TItemTarefa reab;
    reab.NuTarefa = tarefa;
    reab.Sequencia = 1;
    reab.CodTarefa = 4;
    reab.CodEmp = codEmp;
    reab.CodProd = codProd;
    reab.Controle = controle;
    reab.CodEndOrigem = e.CodEnd;
    reab.CodEndDestino = picking;
    reab.QtdOrig = num::Decimal::Inteiro(1);
    reab.CodVolOrig = maior;
    reab.QtdDest = mover;
    reab.CodVolDest = codVol;
    w_.Tarefas().AdicionaItemTarefa(reab);
    // The separation takes only what it needs and waits for that much. For a need of 5 from a box
    // of 12, it waits for 5 and the other 7 stay in reabPend_ for later items. For a need of 20,
    // it waits for 12 and 8 are returned as uncovered.
    const num::Decimal tomado = dmWMSReabastecimento::Menor(n, mover);
    const int seq = w_.Tarefas().AdicionaItemSemAgrupar(
        dmWMSReabastecimento::Separacao(codEmp, codProd, controle, picking, destino, tomado, codVol));
    w_.Tarefas().AdicionaDependencia(0, seq, tomado, 1, tarefa);
    reabPend_ << TReabPlanejado{tarefa, 1, codProd, picking, codVol, mover - tomado};
    n -= tomado;
    break;
  }
  return n;
}

// ---- corrective replenishment (code 15) ----------------------------------------------------------

int TReabastecimentoWMS::EnderecoPickingProduto(int codEmp, int codEndPai, const QString& codVol,
                                                const QString& controle, int codProd, bool permiteBloqueado) {
  // Looks for the product's picking address for the unit, within the current area, without asking
  // whether it has room. Returns 0 when there is none. permiteBloqueado lets a blocked address
  // through, for a caller that wants to tell blocked from missing.
  TPedidoCandidatos p;
  p.CodEmp = codEmp;
  p.CodProd = codProd;
  p.CodVol = codVol;
  p.Controle = controle;
  p.CodEndRaiz = codEndPai;
  p.DataRecebimento = dm_.DataHoraServidor();
  p.Reabastecimento = true;
  p.PermiteBloqueado = permiteBloqueado;
  for (const TEnderecoCandidato& c : w_.Enderecos().EnderecosPermitidos(p)) {
    // A separation of an area takes the picking inside that area.
    if (areaSepAtual_ != 0 &&
        C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEAS EAS WHERE EAS.CODAREASEP = :A AND :E BETWEEN "
                                       "EAS.ENDERECOINI AND EAS.ENDERECOFIM"),
                        {{QStringLiteral("A"), conv::Int(areaSepAtual_)}, {QStringLiteral("E"), conv::Txt(c.Endereco)}})
                .toLongLong() == 0)
      continue;
    // An empty text from the unit check means no objection, and the first candidate to pass wins,
    // so the order of EnderecosPermitidos decides between several.
    if (w_.Enderecos().ValidaUnidadeEndereco(c.CodEnd, codProd, codVol).isEmpty()) return c.CodEnd;
  }
  return 0;
}

// Gives the configured maximum in codVol and tells whether the address may be refilled. On refusal
// the reason is added to erroPlan_, and maximo has been set all the same, so the caller must test
// the result before using it.
bool TReabastecimentoWMS::ValidaEstoqueMaximoPicking(int picking, int codProd, bool aceitaMultiProd,
                                                     num::Decimal& maximo, const QString& codVol) {
  const num::Decimal padrao = conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(ESTMAXVOLPAD) FROM TGWEXP WHERE CODEND = :E AND CODPROD = :P AND ATIVO = 'S'"),
      {{QStringLiteral("E"), conv::Int(picking)}, {QStringLiteral("P"), conv::Int(codProd)}}));
  maximo = codVol == w_.Unidades().CodVolPadrao(codProd) ? padrao
                                                         : w_.Unidades().ConverteDeVolPadrao(codProd, codVol, padrao);
  // A zero maximum is refused because the corrective replenishment computes the quantity to bring
  // from it.
  if (maximo.Zero()) {
    erroPlan_ += QStringLiteral("\rNão foi possível concluir o reabastecimento. \rEstoque máximo no Picking endereço: ") +
                 QString::number(picking) + QStringLiteral(" do Produto: ") + QString::number(codProd) +
                 QStringLiteral(" não foi configurado.\r");
    return false;
  }
  // The address is queried only when multi-product addresses are not accepted; with
  // aceitaMultiProd set, the first condition ends the test.
  if (!aceitaMultiProd && C().SelectValue(QStringLiteral("SELECT MULTIPROD FROM TGWEND WHERE CODEND = :E"),
                                          {{QStringLiteral("E"), conv::Int(picking)}})
                                  .toString()
                                  .trimmed() == QLatin1String("S")) {
    erroPlan_ += QStringLiteral("\rNão foi possível concluir a reabastecimento. \rEndereço de Picking: ") +
                 QString::number(picking) + QStringLiteral(" do Produto: ") + QString::number(codProd) +
                 QStringLiteral(" está configurado como MultiProduto. Endereços MultiProduto não podem ser "
                                "reabastecidos.\r");
    return false;
  }
  return true;
}

// Changes q only when a replenishment was really attempted; it then holds what stayed uncovered.
// On the early exits, whether for enough stock, a blocked address, a missing maximum or no picking
// address, q stays as it came and the caller goes on with the ordinary stock.
void TReabastecimentoWMS::GeraRessuprimentoCorretivo(int codEmp, int codEndPai, num::Decimal& q,
                                                     const QString& controle, const QString& codVol, int codProd,
                                                     int destino) {
  // What the picking addresses still give in the unit.
  auto estoquePicking = [&](const QString& unidade) {
    // The sum is over the picking rows of one unit, limited to the current area when there is one,
    // with this run's planned exits already taken off.
    num::Decimal s;
    for (const TEstoqueSeparacao& e :
         AbreEstoqueProduto(codEmp, codEndPai, 0, false, false, false, unidade, controle, 0, codProd))
      if (e.Picking && (areaSepAtual_ == 0 || e.CodAreaSep == areaSepAtual_))
        s += e.EstoqueAtual - w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, unidade);
    return s;
  };
  const num::Decimal s = estoquePicking(codVol);
  // Nothing to replenish while the picking still has enough: with 20 there, a need of 20 returns
  // here and one of 21 goes on.
  if (q <= s) return;
  const QString descr = w_.Unidades().LinhaProduto(codProd).descr;
  const QString cabecalho = QStringLiteral("Separação não foi concluída. Erro ao gerar Ressuprimento Corretivo.");
  // Blocked addresses are let in on purpose: left out, a blocked picking would be reported below
  // as one that is not configured.
  const int p = EnderecoPickingProduto(codEmp, codEndPai, codVol, controle, codProd, true);
  if (p != 0) {
    if (C().SelectValue(QStringLiteral("SELECT BLOQUEADO FROM TGWEND WHERE CODEND = :E"),
                        {{QStringLiteral("E"), conv::Int(p)}})
            .toString()
            .trimmed() == QLatin1String("S")) {
      erroPlan_ += cabecalho + QStringLiteral(" \rEndereço de Picking: ") + QString::number(p) +
                   QStringLiteral(" do Produto: ") + QString::number(codProd) + QStringLiteral(" - ") + descr +
                   QStringLiteral(" está bloqueado.\r\r");
      return;
    }
    num::Decimal maximo;
    if (!ValidaEstoqueMaximoPicking(p, codProd, false, maximo, codVol)) return;
    q = ReabasteceCorretivo(codEmp, codEndPai, p, s, maximo, q, codVol, controle, codProd, destino);
    if (q.Sinal() > 0) {
      const QString seguinte = w_.Unidades().UnidadeSeguinte(codProd, codVol);
      // What is left may still come from the picking stock of the next smaller unit, which the
      // caller tries afterwards. The shortage is reported only when there is no smaller unit or
      // its picking does not hold enough.
      if (seguinte.isEmpty() || q > w_.Unidades().ConverteVolume(codProd, seguinte, estoquePicking(seguinte), codVol))
        erroPlan_ += QStringLiteral("Não existe estoque do ") + QString::number(codProd) + QLatin1Char('-') + descr +
                     QStringLiteral(" suficiente para o Ressuprimento corretivo.\r");
    }
    return;
  }
  // No picking address: why not.
  const QVariant outro = C().SelectValue(
      QStringLiteral("SELECT MIN(E.CODEND) FROM TGWEND E JOIN TGWEXP X ON X.CODEND = E.CODEND WHERE X.CODPROD = :P AND "
                     "X.ATIVO = 'S' AND E.PICKING = 'S' AND E.ATIVO = 'S' AND EXISTS (SELECT 1 FROM TGWEST S WHERE "
                     "S.CODEND = E.CODEND AND S.CODPROD <> :P AND S.ESTOQUE + S.ENTRADASPEND > 0)"),
      {{QStringLiteral("P"), conv::Int(codProd)}});
  // Only the message is chosen here; the plan does not change. Another product's stock, or goods
  // coming for it, at the picking address is a cause that can be named, so it is tested first.
  // Otherwise the text lists possible causes and names the area when the separation has one.
  const QString produto = QStringLiteral("Produto: ") + QString::number(codProd) + QStringLiteral(" - ") + descr;
  if (!conv::Nulo(outro) && outro.toLongLong() != 0)
    erroPlan_ += cabecalho + QStringLiteral("\r") + produto +
                 QStringLiteral("\rExiste outro produto armazenado no Picking deste produto.\rVerifique estoque no "
                                "endereço de Picking: ") +
                 QString::number(outro.toLongLong()) + QStringLiteral("\r\r");
  else if (areaSepAtual_ != 0)
    erroPlan_ += cabecalho + QStringLiteral("\r") + produto +
                 QStringLiteral("\rPossíveis causas: \r- Picking não configurado para o Produto na Área de Separação: ") +
                 QString::number(areaSepAtual_) +
                 QStringLiteral(" ou\r- Estoque no Picking não está na unidade configurada para ele: ") + codVol +
                 QStringLiteral("\r\r");
  else
    erroPlan_ += cabecalho + QStringLiteral("\r") + produto +
                 QStringLiteral("\rPossíveis causas: \r- Picking não configurado para o Produto ou\r- Estoque no Picking "
                                "não está na unidade configurada para ele: ") +
                 codVol + QStringLiteral("\r\r");
}

// Example: 50 wanted, 20 in the picking, maximum 100. 30 are missing; if pending movements bring
// 10, falta is 20, d is 40 and alvo is 120. A storage row giving 60 covers the 20, and the other
// 40 go to reabPend_. One separation of 40 then leaves the picking, waiting for 20 of them. All
// quantities are in codVol, and the result is what nobody could cover.
num::Decimal TReabastecimentoWMS::ReabasteceCorretivo(int codEmp, int codEndPai, int picking,
                                                      num::Decimal estoquePicking, num::Decimal maximo,
                                                      num::Decimal desejado, const QString& codVol,
                                                      const QString& controle, int codProd, int destino) {
  using dmWMSReabastecimento::Menor;
  // The caller comes here only when the wanted quantity is above the picking's stock, so this
  // starts positive.
  num::Decimal falta = desejado - estoquePicking;
  const num::Decimal trazido = UsaReabastecimentoPendente(codEmp, falta, codVol, controle, codProd, destino);
  falta -= trazido;
  // The pending movements already produced their own separation items, so that part is taken off
  // the item written at the end; otherwise it would be separated twice.
  num::Decimal d = desejado - trazido;
  // The picking is filled to its maximum plus what the separation takes.
  num::Decimal alvo = falta.Zero() ? num::Decimal() : maximo + falta;
  QList<QPair<qint64, num::Decimal>> esperas;  // replenishment task, quantity the separation waits for
  auto ressupre = [&](const QList<TEstoqueSeparacao>& linhas) {
    for (const TEstoqueSeparacao& e : linhas) {
      if (alvo.Sinal() <= 0) break;
      // The picking cannot feed itself. The second pass below also reads picking addresses, so the
      // address may appear among the rows.
      if (e.CodEnd == picking) continue;
      const num::Decimal livre = e.EstoqueAtual - w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, e.CodVol);
      if (livre.Sinal() <= 0) continue;
      num::Decimal qe = w_.Unidades().ConverteVolumeInteiro(codProd, codVol, alvo, e.CodVol);
      // A row that cannot be split is used only when what it has free is exactly the quantity
      // aimed at; with 10 boxes aimed at, one of 8 is passed over as well as one of 12.
      if (!e.Fragmenta && livre != qe) continue;
      qe = Menor(qe, livre);
      // Past the picking's maximum, but never past its volume or weight.
      const num::Decimal cabe =
          w_.Unidades()
              .ConverteVolume(codProd, codVol, w_.Enderecos().CapacidadeFisica(picking, codProd, codVol), e.CodVol)
              .Trunca(0);
      // When the address cannot hold the quantity, a row that can be split gives what fits, and
      // one that cannot gives nothing.
      if (qe > cabe) {
        if (!e.Fragmenta) continue;
        qe = cabe;
      }
      if (qe.Sinal() <= 0) continue;
      const num::Decimal m = w_.Unidades().ConverteVolume(codProd, e.CodVol, qe, codVol);
      const num::Decimal f = Menor(falta, m);
      // Every replenishment must serve this separation. Once falta is zero, later rows create no
      // task, even if alvo is still positive.
      if (f.Sinal() <= 0) continue;
      const qint64 tarefa = --contadorReab_;
      TItemTarefa r;
      r.NuTarefa = tarefa;
      r.Sequencia = 1;
      r.CodTarefa = 15;
      r.CodEmp = codEmp;
      r.CodProd = codProd;
      r.Controle = controle;
      r.CodEndOrigem = e.CodEnd;
      r.CodEndDestino = picking;
      r.QtdOrig = qe;
      r.CodVolOrig = e.CodVol;
      r.QtdDest = m;
      r.CodVolDest = codVol;
      w_.Tarefas().AdicionaItemTarefa(r);
      esperas << qMakePair(tarefa, f);
      // What the task brings beyond the separation's share is offered to later items of the run,
      // through UsaReabastecimentoPendente.
      reabPend_ << TReabPlanejado{tarefa, 1, codProd, picking, codVol, m - f};
      falta -= f;
      alvo -= m;
    }
  };
  // From the separation's unit down, then over every unit from the first.
  for (QString u = codVol; !u.isEmpty() && alvo.Sinal() > 0; u = w_.Unidades().UnidadeSeguinte(codProd, u))
    ressupre(AbreEstoqueProduto(codEmp, codEndPai, 0, true, false, false, u, controle, 0, codProd));
  // This pass runs only while the separation itself still lacks goods, not merely to fill the
  // picking. It accepts every unit, larger ones included, and picking addresses other than the one
  // being filled.
  if (alvo.Sinal() > 0 && falta.Sinal() > 0)
    ressupre(AbreEstoqueProduto(codEmp, codEndPai, 0, false, false, false, QStringLiteral("*"), controle, 0, codProd));
  num::Decimal descoberto;
  // The uncovered part leaves the separation item and is returned. With d at 40 and 8 still
  // missing, 32 are separated and 8 go back to the caller.
  if (alvo.Sinal() > 0 && falta.Sinal() > 0) {
    descoberto = falta;
    d -= falta;
    if (d.Sinal() < 0) d = num::Decimal();
  }
  // A single item takes both what the picking already had and what is coming, with one dependency
  // per replenishment for its share. The part without a dependency is the stock already there.
  if (d.Sinal() > 0) {
    const int seq = w_.Tarefas().AdicionaItemSemAgrupar(
        dmWMSReabastecimento::Separacao(codEmp, codProd, controle, picking, destino, d, codVol));
    for (const auto& [tarefa, f] : esperas) w_.Tarefas().AdicionaDependencia(0, seq, f, 1, tarefa);
  }
  return descoberto;
}

// ---- the unit an address takes -----------------------------------------------------------------

// ---- replenishment from the unit itself or larger ones (picking first) -----------------------------

num::Decimal TReabastecimentoWMS::ReabasteceDeUnidadeMaior(int codEmp, int codEndPai, num::Decimal qtd,
                                                           const QString& codVol, const QString& controle, int codProd,
                                                           int destino) {
  // Unlike ReabastecePicking, this may move several units, from the asked unit itself up to the
  // largest one, and from several rows. It returns what stays uncovered.
  num::Decimal n = qtd - UsaReabastecimentoPendente(codEmp, qtd, codVol, controle, codProd, destino);
  if (n.Sinal() <= 0) return {};
  const int picking = EnderecoPickingProduto(codEmp, codEndPai, codVol, controle, codProd);
  // No message is added here: the method that calls it has already looked for the picking address
  // and reports its absence itself.
  if (picking == 0) return n;
  // The asked unit kept in storage is tried first, so that a larger one is opened only when that
  // is not enough.
  for (QString u = codVol; !u.isEmpty() && n.Sinal() > 0; u = w_.Unidades().UnidadeAnterior(codProd, u)) {
    for (const TEstoqueSeparacao& e :
         AbreEstoqueProduto(codEmp, codEndPai, 0, true, false, false, u, controle, 0, codProd)) {
      if (n.Sinal() <= 0) break;
      const num::Decimal disp = e.EstoqueAtual - w_.Enderecos().SaidasPlanejadasUnidade(e.CodEnd, codProd, u);
      if (disp.Sinal() <= 0) continue;
      // Whole units of the row's unit, at least one, at most what it has;
      // a row that cannot be split gives all of it or nothing.
      num::Decimal inteiros = w_.Unidades().ConverteVolumeInteiro(codProd, codVol, n, u);
      // A need smaller than one larger unit still brings a whole one. For 5 pieces and boxes of
      // 12, one box is moved, and the 7 left over are recorded for later items.
      if (inteiros.Sinal() <= 0) inteiros = num::Decimal::Inteiro(1);
      if (!e.Fragmenta && disp != inteiros) continue;
      // After the cut to what is free, the fraction is dropped as well; a row with only half a box
      // gives zero and is passed over.
      if (inteiros > disp) inteiros = disp.Trunca(0);
      if (inteiros.Sinal() <= 0) continue;
      n = GeraItemReabastecimento(codEmp, codProd, controle, codVol, u, e.CodEnd, picking, destino, inteiros, n);
    }
  }
  return n;
}

// Plans one replenishment of whole larger units and the separation that waits for it, and returns
// the need that remains, in unidadeSep. Quantities come in two units: inteiros in the larger one,
// necessidade in the separation's.
num::Decimal TReabastecimentoWMS::GeraItemReabastecimento(int codEmp, int codProd, const QString& controle,
                                                          const QString& unidadeSep, const QString& unidadeMaior,
                                                          int origem, int picking, int destino, num::Decimal inteiros,
                                                          num::Decimal necessidade) {
  const qint64 tarefa = --contadorReab_;
  const num::Decimal q = w_.Unidades().ConverteVolume(codProd, unidadeMaior, inteiros, unidadeSep);
  TItemTarefa reab;
  reab.NuTarefa = tarefa;
  reab.Sequencia = 1;
  reab.CodTarefa = 4;
  reab.CodEmp = codEmp;
  reab.CodProd = codProd;
  reab.Controle = controle;
  reab.CodEndOrigem = origem;
  reab.CodEndDestino = picking;
  reab.QtdOrig = inteiros;
  reab.CodVolOrig = unidadeMaior;
  reab.QtdDest = q;
  reab.CodVolDest = unidadeSep;
  w_.Tarefas().AdicionaItemTarefa(reab);
  // The separation takes the smaller of what arrives and what is needed. With one box of 12
  // arriving for a need of 5, 5 wait for the task and the need returned is 0; for a need of 30, 12
  // wait and 18 are returned.
  num::Decimal m = dmWMSReabastecimento::Menor(q, necessidade);
  if (m.Sinal() < 0) m = num::Decimal();
  // With nothing needed, the movement is still planned, but no separation item or dependency is
  // made.
  if (m.Sinal() > 0) {
    const int seq = w_.Tarefas().AdicionaItemSemAgrupar(
        dmWMSReabastecimento::Separacao(codEmp, codProd, controle, picking, destino, m, unidadeSep));
    // The sequence is always 1 because the replenishment task planned above has that single item.
    w_.Tarefas().AdicionaDependencia(0, seq, m, 1, tarefa);
  }
  // Recorded even when nothing is left over; the search for planned movements skips entries
  // without a free quantity.
  reabPend_ << TReabPlanejado{tarefa, 1, codProd, picking, unidadeSep, q - m};
  return necessidade - m;
}
