// Tasks and task items: the item list the planners build in memory (merge,
// order, numbering, dependencies, edits of origin and destination), and
// its writing as tasks, task items, transfers and dependency rows with the
// pending stock they book; manual items executed, the transfer executed at
// once, a task item deleted.
#include "logistics/wms/dmWMSTarefas.h"

#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSDocas.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSUnidades.h"

namespace dmWMSTarefas {

// An invalid QVariant has no type of its own, so the column type travels beside it in the bound
// value.
db::BoundValue Nulo(db::FieldType t) { return {QVariant(), t}; }

// Empty text is stored as NULL. The lookup in GravaItemTarefa reads the unit columns back through
// COALESCE, so an item without a unit still matches its row.
db::BoundValue TxtOuNulo(const QString& s) {
  return s.isEmpty() ? Nulo(db::FieldType::String) : conv::Txt(s);
}

// Two items of the same movement (they merge into one).
bool MesmoMovimento(const TItemTarefa& a, const TItemTarefa& b) {
  // Both units must be equal, which is what lets the quantities of two items be added without a
  // conversion. CodTarefa, the quantities and DataRec are not compared: the merged item keeps
  // CodTarefa and DataRec of the one that came first. The controls pass through OuEspaco on both
  // sides, so an item not yet normalized compares like one that is.
  return a.IdPalete == b.IdPalete && a.NuTarefa == b.NuTarefa && a.CodEmp == b.CodEmp && a.CodLocal == b.CodLocal &&
         a.CodProd == b.CodProd && conv::OuEspaco(a.Controle) == conv::OuEspaco(b.Controle) &&
         a.CodEndOrigem == b.CodEndOrigem && a.CodEndDestino == b.CodEndDestino && a.CodVolOrig == b.CodVolOrig &&
         a.CodVolDest == b.CodVolDest && a.CodUsu == b.CodUsu;
}

}  // namespace dmWMSTarefas

// Starts a new plan and has to run before the first item is added: items and dependencies left
// from an earlier plan would otherwise be written with the new one. With seqItens_ at 0 the first
// item gets sequence 1. ProibeAgrupar is a setting of the caller and is left as it is.
void TTarefasWMS::AbreTarefas() {
  itens_.clear();
  deps_.clear();
  seqItens_ = 0;
  seqQuebra_ = 0;
  tarefasCriadas_.clear();
}

// Writes the header of a task in situation 'A' and returns its number; the items come later
// through GravaItensTarefa or GravaItemTarefa. It opens no transaction, so the caller holds one
// that covers header and items together. A company or load order of 0 means none and is stored as
// NULL.
qint64 TTarefasWMS::CriaTarefa(int codTarefa, int codEmpOC, qint64 ordemCarga) {
  const qint64 nu = dm_.PegaCodigo(QStringLiteral("TGWTAR"), QStringLiteral("NUTAREFA"), 0, 0);
  // Read once and bound to both date columns, so the creation and the change of a new task carry
  // the same instant.
  const TDateTime agora = dm_.DataHoraServidor();
  C().ExecSQL(QStringLiteral("INSERT INTO TGWTAR (NUTAREFA, CODTAREFA, SITUACAO, CODEMPOC, ORDEMCARGA, CODUSU, DTALTER, "
                             "DTTAREFA) VALUES (:NUTAREFA, :CODTAREFA, 'A', :CODEMPOC, :ORDEMCARGA, :CODUSU, :AGORA, "
                             ":AGORA)"),
              {{QStringLiteral("NUTAREFA"), conv::Int(nu)},
               {QStringLiteral("CODTAREFA"), conv::Int(codTarefa)},
               {QStringLiteral("CODEMPOC"), codEmpOC != 0 ? conv::Int(codEmpOC) : dmWMSTarefas::Nulo(db::FieldType::Integer)},
               {QStringLiteral("ORDEMCARGA"),
                ordemCarga != 0 ? conv::Int(ordemCarga) : dmWMSTarefas::Nulo(db::FieldType::Integer)},
               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("AGORA"), conv::DataHora(agora)}});
  tarefasCriadas_ << nu;
  return nu;
}

// Adds an item that keeps a line of its own even when an equal movement is already in the list.
// With vertical movement on, this holds for each of its legs too.
int TTarefasWMS::AdicionaItemSemAgrupar(const TItemTarefa& item) {
  const bool antes = ProibeAgrupar;
  ProibeAgrupar = true;
  const int seq = AdicionaItemTarefa(item);
  // The former value is put back instead of false, so a caller that had already forbidden merging
  // still has it forbidden after this call.
  ProibeAgrupar = antes;
  return seq;
}

// Entry point of the planners: adds the item as one movement, or as two or three legs when an end
// has an intermediate address. Returns the sequence of the item that reaches the final
// destination, which may be that of an older item it merged into.
int TTarefasWMS::AdicionaItemTarefa(const TItemTarefa& novo) {
  TItemTarefa item = novo;
  item.Controle = conv::OuEspaco(item.Controle);
  // A sequence chosen by the caller is honoured for kinds 4 and 15; for the others it is ignored
  // and the next number is taken. An item split into legs is numbered by the list in either case.
  const int sequenciaDada = (item.CodTarefa == 4 || item.CodTarefa == 15) ? novo.Sequencia : 0;
  // emRotaVertical_ is set while the legs are added. An item arriving in that state is stored as
  // it stands, so a leg is not routed through an intermediate address again.
  if (!par_.UsaMovVertical || emRotaVertical_) return AdicionaItemSimples(item, sequenciaDada);
  // Vertical movement: a move from or to a high address passes through its
  // intermediate address; each leg waits for the one before it.
  auto preferido = [&](int codEnd) {
    // No address, an address without a row and one without CODENDPREF all give 0, which below
    // means that this end needs no intermediate address.
    return codEnd == 0 ? 0
                       : C().SelectValue(QStringLiteral("SELECT COALESCE(CODENDPREF, 0) FROM TGWEND WHERE CODEND = :C"),
                                         {{QStringLiteral("C"), conv::Int(codEnd)}})
                             .toInt();
  };
  const int prefOrig = item.SemVerticalOrigem ? 0 : preferido(item.CodEndOrigem);
  const int prefDest = item.SemVerticalDestino ? 0 : preferido(item.CodEndDestino);
  if (prefOrig == 0 && prefDest == 0) return AdicionaItemSimples(item, sequenciaDada);
  QList<TItemTarefa> pernas;
  // `resto` is the part of the way still to go; each leg cuts a piece off its start. Example with
  // both ends high: 2 boxes leave A and arrive at B as 24 pieces. The legs are A to V1 (2 boxes, 2
  // boxes), V1 to V2 (2 boxes, 24 pieces) and V2 to B (24 pieces, 24 pieces).
  TItemTarefa resto = item;
  if (prefOrig != 0) {
    const int v = EnderecoMovVertical(prefOrig, item.CodEndOrigem, item.EnderecoOrig);
    TItemTarefa a = item;
    a.CodEndDestino = v;
    // The first leg does not change the unit: what leaves the high address arrives at the
    // intermediate one in the origin's unit and quantity. The change of unit is left to the next
    // leg.
    a.QtdDest = a.QtdOrig;
    a.CodVolDest = a.CodVolOrig;
    // 999999999 means "no order known". The copy still carries the order of the original address,
    // and AdicionaItemSimples reads the order of the new address only when it finds this value.
    a.OrdemDest = 999999999;
    pernas << a;
    resto.CodEndOrigem = v;
    resto.QtdOrig = a.QtdDest;
    resto.OrdemOrig = 999999999;
  }
  if (prefDest != 0) {
    const int v = EnderecoMovVertical(prefDest, item.CodEndDestino, item.EnderecoDest);
    // Copied from `resto`, not from `item`: when the origin was high too, this leg has to start at
    // the intermediate address of the first leg.
    TItemTarefa b = resto;
    b.CodEndDestino = v;
    b.OrdemDest = 999999999;
    pernas << b;
    resto.CodEndOrigem = v;
    // The leg just added has already delivered the goods in the destination's unit, so the last
    // leg takes out exactly what it brings in. Keeping the old origin quantity would take 2 pieces
    // where 24 arrived.
    resto.QtdOrig = resto.QtdDest;
    resto.CodVolOrig = resto.CodVolDest;
    resto.OrdemOrig = 999999999;
  }
  pernas << resto;
  emRotaVertical_ = true;
  int anterior = 0, seq = 0;
  try {
    for (const TItemTarefa& p : pernas) {
      seq = AdicionaItemSimples(p, 0);
      // Registered after the leg is in the list, because a merge can give it the sequence of an
      // older item. The quantity is what this leg takes from the intermediate address, in the unit
      // it leaves there: 2 boxes for the second leg of the example, 24 pieces for the third.
      if (anterior != 0) AdicionaDependencia(item.NuTarefa, anterior, p.QtdOrig, seq, item.NuTarefa);
      anterior = seq;
    }
  } catch (...) {
    // Lowered before the exception goes on; left set, later items from or to high addresses would
    // be added without their intermediate legs.
    emRotaVertical_ = false;
    throw;
  }
  emRotaVertical_ = false;
  return seq;
}

// Chooses the intermediate address for codEnd: the proposed one when it takes several products or
// is free, else the first free one below the same parent address. It throws when none is free, so
// no leg is planned into an occupied address that holds a single product.
int TTarefasWMS::EnderecoMovVertical(int proposto, int codEnd, const QString& enderecoItem) {
  const QVariantMap p = conv::Linha(C(), QStringLiteral("SELECT MULTIPROD FROM TGWEND WHERE CODEND = :C"),
                                    {{QStringLiteral("C"), conv::Int(proposto)}});
  // An address counts as in use through the plan in memory as well as through its stock, so two
  // items of one plan do not share a single-product address. The bar closes the number in the key:
  // without it address 12 would also match the keys of address 123.
  const auto emUso = [&](int e) {
    const QString prefixo = QString::number(e) + QLatin1Char('|');
    for (auto it = w_.Enderecos().EstoquePlanejado().cbegin(); it != w_.Enderecos().EstoquePlanejado().cend(); ++it)
      if (it.key().startsWith(prefixo)) return true;
    return w_.Docas().EnderecoTemEstoque(e);
  };
  if (conv::Texto(p, "MULTIPROD") == QLatin1String("S") || !emUso(proposto)) return proposto;
  // The search covers the addresses whose text begins with the text of codEnd's parent, which
  // keeps the intermediate stop in the same branch of the warehouse as the high address.
  const QString pai = C().SelectValue(QStringLiteral("SELECT P.ENDERECO FROM TGWEND E JOIN TGWEND P ON P.CODEND = "
                                                     "E.CODENDPAI WHERE E.CODEND = :C"),
                                      {{QStringLiteral("C"), conv::Int(codEnd)}})
                          .toString()
                          .trimmed();
  // Candidates come by ORDEM, those without one last, then by address text; the first that is not
  // in use wins, so the choice is repeatable for the same stock and plan.
  for (const QVariant& v :
       C().SelectColumn(QStringLiteral("SELECT CODEND FROM TGWEND WHERE ATIVO = 'S' AND ANALITICO = 'S' AND "
                                       "ENDMOVVERTICAL = 'S' AND ENDERECO LIKE :PAI ORDER BY COALESCE(ORDEM, 999999999), "
                                       "ENDERECO"),
                        {{QStringLiteral("PAI"), conv::Txt(pai + QLatin1Char('%'))}}))
    if (!emUso(v.toInt())) return v.toInt();
  const QString texto =
      !enderecoItem.isEmpty()
          ? enderecoItem
          : C().SelectValue(QStringLiteral("SELECT ENDERECO FROM TGWEND WHERE CODEND = :C"), {{QStringLiteral("C"), conv::Int(codEnd)}})
                .toString()
                .trimmed();
  throw Exception(QStringLiteral("Erro na geração das tarefas. Não existe endereço de movimentação vertical disponível "
                                 "para o Endereço: ") +
                  QString::number(codEnd) + QStringLiteral(" / ") + texto);
}

// Adds one movement to the list, or merges it into an equal one, and registers its planned stock.
// The item is taken by value because address texts, orders and numbers are filled in here; the
// caller's copy stays unchanged and the returned sequence is the link to the stored item.
int TTarefasWMS::AdicionaItemSimples(TItemTarefa item, int sequenciaDada) {
  // The address texts and orders of both ends.
  for (int lado = 0; lado < 2; ++lado) {
    const int codEnd = lado == 0 ? item.CodEndOrigem : item.CodEndDestino;
    // A movement may lack an origin or a destination; that end keeps the text, order and priority
    // it came with.
    if (codEnd == 0) continue;
    const QVariantMap e = conv::Linha(C(), QStringLiteral("SELECT ENDERECO, ORDEM FROM TGWEND WHERE CODEND = :C"),
                                      {{QStringLiteral("C"), conv::Int(codEnd)}});
    const QString texto = conv::Texto(e, "ENDERECO");
    const bool temOrdem = !conv::Nulo(e.value(QStringLiteral("ORDEM")));
    if (lado == 0) {
      item.EnderecoOrig = texto;
      // An order set by the caller wins over the address's own; the table fills in just the
      // unknown value.
      if (item.OrdemOrig == 999999999 && temOrdem) item.OrdemOrig = conv::Inteiro(e, "ORDEM");
      // Priority 1 is an end with an order, 2 one without. The sorts compare it before the order
      // itself, so addresses without an order come after those that have one.
      item.PriorOrig = item.OrdemOrig != 999999999 ? 1 : 2;
    } else {
      item.EnderecoDest = texto;
      if (item.OrdemDest == 999999999 && temOrdem) item.OrdemDest = conv::Inteiro(e, "ORDEM");
      item.PriorDest = item.OrdemDest != 999999999 ? 1 : 2;
    }
  }
  // Counts the additions, merged ones included. Sort type 2 uses it to keep items of equal
  // destination order in the order they were planned, before it looks at the address text.
  if (par_.UsaMovVertical) item.SeqQuebra = ++seqQuebra_;
  const bool dada = sequenciaDada != 0;
  // Sort type 3 compares this field first, so the items of kind 4 come ahead of the others
  // whatever their address.
  item.Ordem = item.CodTarefa == 4 ? 0 : 1;
  int seq = 0;
  // With merging forbidden the search result is set to "not found" outright, which sends the item
  // down the branch of a new line.
  auto existente = ProibeAgrupar ? itens_.end()
                                 : std::find_if(itens_.begin(), itens_.end(), [&](const TItemTarefa& i) {
                                     return dmWMSTarefas::MesmoMovimento(i, item);
                                   });
  // The number this item would have as a new line. It is needed in the merge branch too, where
  // dependencies already registered under it are redirected. A given number leaves seqItens_ where
  // it was, so it uses up none of the running numbers.
  const int seqNovo = dada ? sequenciaDada : seqItens_ + 1;
  if (existente == itens_.end()) {
    item.Sequencia = seqNovo;
    if (!dada) seqItens_ = seqNovo;
    itens_.push_back(item);
    seq = item.Sequencia;
  } else {
    // Example: the next free sequence is 8 and the equal movement is item 4 with 3 boxes. Adding 2
    // boxes leaves item 4 with 5, dependencies registered for 8 now point to 4, and 8 stays free
    // for the next item.
    existente->QtdOrig += item.QtdOrig;
    existente->QtdDest += item.QtdDest;
    seq = existente->Sequencia;
    // A dependency registered for the sequence a new item would have had
    // follows the merged item.
    for (TDependenciaTarefa& d : deps_)
      if (d.NuTarefa == item.NuTarefa && d.Sequencia == seqNovo) d.Sequencia = seq;
  }
  // The planned stock grows by this item's quantity, not by the merged total: the earlier part was
  // registered when it came in. Later choices of address in the same plan read these entries and
  // exits, as EnderecoMovVertical and AlteraOrigemItem do.
  if (!item.QtdDest.Zero())
    w_.Enderecos().AdicionaEstoquePlanejado(QStringLiteral("E"), item.CodEndDestino, item.CodProd, item.Controle,
                                            item.CodVolDest, item.QtdDest, item.DataRec);
  if (!item.QtdOrig.Zero())
    w_.Enderecos().AdicionaEstoquePlanejado(QStringLiteral("S"), item.CodEndOrigem, item.CodProd, item.Controle,
                                            item.CodVolOrig, item.QtdOrig, item.DataRec);
  return seq;
}

// Puts the list in the order of execution and renumbers it. It belongs between the last added item
// and the writing, since GravaItensTarefa stores the sequences as they stand. The sort is stable:
// items equal in all the compared fields keep the order in which they were planned.
void TTarefasWMS::OrdenaItensTarefa(int tipo, bool doUm) {
  std::stable_sort(itens_.begin(), itens_.end(), [tipo](const TItemTarefa& a, const TItemTarefa& b) {
    // Type 2 goes by destination, type 3 by origin with the items of Ordem 0 first, and other
    // types by origin and then destination. Except in type 3, NuTarefa leads, so the items of one
    // task stay together.
    if (tipo == 2)
      return std::tie(a.NuTarefa, a.PriorDest, a.OrdemDest, a.SeqQuebra, a.EnderecoDest) <
             std::tie(b.NuTarefa, b.PriorDest, b.OrdemDest, b.SeqQuebra, b.EnderecoDest);
    if (tipo == 3)
      return std::tie(a.Ordem, a.NuTarefa, a.PriorOrig, a.OrdemOrig, a.EnderecoOrig) <
             std::tie(b.Ordem, b.NuTarefa, b.PriorOrig, b.OrdemOrig, b.EnderecoOrig);
    return std::tie(a.NuTarefa, a.PriorOrig, a.OrdemOrig, a.EnderecoOrig, a.PriorDest, a.OrdemDest, a.EnderecoDest) <
           std::tie(b.NuTarefa, b.PriorOrig, b.OrdemOrig, b.EnderecoOrig, b.PriorDest, b.OrdemDest, b.EnderecoDest);
  });
  // Items without a task are numbered in the new order; each dependency
  // follows its item to the new number (both ends are renumbered from the
  // old numbers at once, so no rename hits a number given a moment ago).
  QHash<int, int> novos;
  int seq = 0;
  // Unless doUm asks to count from 1, numbering goes on after the highest sequence stored for the
  // task of the item now in front. A task without items gives NULL, which reads as 0.
  if (!doUm && !itens_.empty() && itens_.front().NuTarefa != 0)
    seq = C().SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGWITT WHERE NUTAREFA = :N"),
                          {{QStringLiteral("N"), conv::Int(itens_.front().NuTarefa)}})
              .toInt();
  for (TItemTarefa& i : itens_) {
    // An item that already has a task number keeps its sequence; the dependencies on it are left
    // alone below for the same reason.
    if (i.NuTarefa != 0) continue;
    // Example: items 1 and 2 change places in the sort, so the map holds 2 to 1 and 1 to 2. A
    // dependency "2 waits for 1" becomes "1 waits for 2", still between the same two movements.
    novos.insert(i.Sequencia, ++seq);
    i.Sequencia = seq;
  }
  for (TDependenciaTarefa& d : deps_) {
    // Each end is tested by itself, because a new item may wait for one of a numbered task, or the
    // other way round.
    if (d.NuTarefa == 0 && novos.contains(d.Sequencia)) d.Sequencia = novos.value(d.Sequencia);
    if (d.NuTarefaDep == 0 && novos.contains(d.SequenciaDep)) d.SequenciaDep = novos.value(d.SequenciaDep);
  }
  // Kept at the larger of the two, so an item added after the sort does not receive a number that
  // is already taken.
  seqItens_ = std::max(seqItens_, seq);
}

// The item waited for comes first in the arguments, the waiting item last. A task number of 0
// stands for the task still to be created and is filled in by AjustaDependencias. Nothing is
// checked against the list here.
void TTarefasWMS::AdicionaDependencia(qint64 nuTarefaDep, int seqDep, num::Decimal qtdDep, int sequencia,
                                      qint64 nuTarefa) {
  TDependenciaTarefa d;
  d.NuTarefa = nuTarefa;
  d.Sequencia = sequencia;
  d.NuTarefaDep = nuTarefaDep;
  d.SequenciaDep = seqDep;
  d.QtdDep = qtdDep;
  deps_.push_back(d);
}

// Gives the real task number to the ends still at 0. It runs after CriaTarefa, which supplies the
// number, and before GravaDependencias, which writes the ends as they are.
void TTarefasWMS::AjustaDependencias(qint64 nuTarefa) {
  if (nuTarefa == 0) return;
  for (TDependenciaTarefa& d : deps_) {
    if (d.NuTarefa == 0) d.NuTarefa = nuTarefa;
    if (d.NuTarefaDep == 0) d.NuTarefaDep = nuTarefa;
  }
}

// Writes the list without emptying it, so a second call would insert the same rows again;
// GeraTarefaTransferencia clears it after its commit.
void TTarefasWMS::GravaDependencias() {
  for (const TDependenciaTarefa& d : deps_)
    C().ExecSQL(QStringLiteral("INSERT INTO TGWTDP (NUTAREFA, SEQUENCIA, NUTAREFADEP, SEQUENCIADEP, QTDDEP) VALUES "
                               "(:NUTAREFA, :SEQUENCIA, :NUTAREFADEP, :SEQUENCIADEP, :QTDDEP)"),
                {{QStringLiteral("NUTAREFA"), conv::Int(d.NuTarefa)},
                 {QStringLiteral("SEQUENCIA"), conv::Int(d.Sequencia)},
                 {QStringLiteral("NUTAREFADEP"), conv::Int(d.NuTarefaDep)},
                 {QStringLiteral("SEQUENCIADEP"), conv::Int(d.SequenciaDep)},
                 {QStringLiteral("QTDDEP"), conv::NumDe(d.QtdDep)}});
}

// Returns true when a row was inserted, false when the quantities went into an existing row. In
// the second case the given sequence is not used. It books no pending stock: GravaItensTarefa does
// that for its items.
bool TTarefasWMS::GravaItemTarefa(qint64 nuTarefa, int sequencia, bool manual, const TItemTarefa& item) {
  const QString controle = conv::OuEspaco(item.Controle);
  // The binds that identify a movement, shared by the lookup, the update and the insert. Missing
  // values are 0 or empty text here, which is why the lookup wraps its nullable columns in
  // COALESCE.
  conv::Binds chave{{QStringLiteral("NUTAREFA"), conv::Int(nuTarefa)},
                    {QStringLiteral("CODEMP"), conv::Int(item.CodEmp)},
                    {QStringLiteral("CODLOCAL"), conv::Int(item.CodLocal)},
                    {QStringLiteral("CODPROD"), conv::Int(item.CodProd)},
                    {QStringLiteral("CONTROLE"), conv::Txt(controle)},
                    {QStringLiteral("ORIG"), conv::Int(item.CodEndOrigem)},
                    {QStringLiteral("DEST"), conv::Int(item.CodEndDestino)},
                    {QStringLiteral("VOLORIG"), conv::Txt(item.CodVolOrig)},
                    {QStringLiteral("VOLDEST"), conv::Txt(item.CodVolDest)},
                    {QStringLiteral("IDPALETE"), conv::Int(item.IdPalete)}};
  // The purchase unit, when it is an active alternative unit of the
  // product other than its standard unit.
  QString volCompra, barraCompra;
  num::Decimal qtdCompra;
  // AbreVolumeAlternativo stands last in the condition because the bar code below is read from the
  // unit it opened. When the condition fails, the purchase unit and its bar code are written as
  // NULL.
  if (!item.CodVolCompra.isEmpty() && item.CodVolCompra != w_.Unidades().CodVolPadrao(item.CodProd) &&
      w_.Unidades().AbreVolumeAlternativo(item.CodProd, item.CodVolCompra)) {
    volCompra = item.CodVolCompra;
    barraCompra = w_.Unidades().VolumeAlternativo().codBarra;
    qtdCompra = w_.Unidades().ConverteVolume(item.CodProd, item.CodVolOrig, item.QtdOrig, volCompra);
  }
  // MIN returns one row even when nothing matches, with NULL in it, and picks the lowest sequence
  // when several match. TIPTAREFA keeps manual and automatic items apart, so a manual execution
  // does not pick up quantities planned automatically.
  const QVariant existente =
      ProibeAgrupar ? QVariant()
                    : C().SelectValue(
                          QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGWITT WHERE NUTAREFA = :NUTAREFA AND CODEMP = "
                                         ":CODEMP AND CODLOCAL = :CODLOCAL AND CODPROD = :CODPROD AND CONTROLE = "
                                         ":CONTROLE AND COALESCE(CODENDORIGEM, 0) = :ORIG AND COALESCE(CODENDDESTINO, 0) = "
                                         ":DEST AND COALESCE(CODVOLORIG, '') = :VOLORIG AND COALESCE(CODVOLDEST, '') = "
                                         ":VOLDEST AND COALESCE(IDPALETE, 0) = :IDPALETE AND TIPTAREFA = :TIPTAREFA"),
                          chave + conv::Binds{{QStringLiteral("TIPTAREFA"),
                                               conv::Txt(manual ? QStringLiteral("M") : QStringLiteral("A"))}});
  conv::Binds b = chave;
  b << qMakePair(QStringLiteral("QTDORIG"), conv::NumDe(item.QtdOrig))
    << qMakePair(QStringLiteral("QTDDEST"), conv::NumDe(item.QtdDest))
    << qMakePair(QStringLiteral("QTDCOMPRA"), conv::NumDe(qtdCompra));
  if (!conv::Nulo(existente)) {
    b << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(existente.toLongLong()));
    C().ExecSQL(QStringLiteral("UPDATE TGWITT SET QTDORIG = QTDORIG + :QTDORIG, QTDDEST = QTDDEST + :QTDDEST, "
                               "QTDVOLCOMPRA = COALESCE(QTDVOLCOMPRA, 0) + :QTDCOMPRA WHERE NUTAREFA = :NUTAREFA AND "
                               "SEQUENCIA = :SEQUENCIA"),
                b);
    return false;
  }
  // Units and pallet get separate binds for the insert: the shared ones hold 0 or empty text for
  // the comparison, while the row is to store NULL.
  b << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia))
    << qMakePair(QStringLiteral("TIPTAREFA"), conv::Txt(manual ? QStringLiteral("M") : QStringLiteral("A")))
    << qMakePair(QStringLiteral("VOLCOMPRA"), dmWMSTarefas::TxtOuNulo(volCompra))
    << qMakePair(QStringLiteral("BARRACOMPRA"), dmWMSTarefas::TxtOuNulo(barraCompra))
    << qMakePair(QStringLiteral("PALETE"),
                 item.IdPalete != 0 ? conv::Int(item.IdPalete) : dmWMSTarefas::Nulo(db::FieldType::Integer))
    << qMakePair(QStringLiteral("VOLORIGN"), dmWMSTarefas::TxtOuNulo(item.CodVolOrig))
    << qMakePair(QStringLiteral("VOLDESTN"), dmWMSTarefas::TxtOuNulo(item.CodVolDest));
  C().ExecSQL(QStringLiteral("INSERT INTO TGWITT (NUTAREFA, SEQUENCIA, IDPALETE, CODEMP, CODLOCAL, CODPROD, CONTROLE, "
                             "CODENDORIGEM, CODENDDESTINO, QTDORIG, QTDDEST, CODVOLORIG, CODVOLDEST, SITUACAO, "
                             "CODVOLCOMPRA, QTDVOLCOMPRA, CODBARRAVOLCOMPRA, TIPTAREFA) VALUES (:NUTAREFA, :SEQUENCIA, "
                             ":PALETE, :CODEMP, 0, :CODPROD, :CONTROLE, :ORIG, :DEST, :QTDORIG, :QTDDEST, :VOLORIGN, "
                             ":VOLDESTN, 'A', :VOLCOMPRA, :QTDCOMPRA, :BARRACOMPRA, :TIPTAREFA)"),
              b);
  return true;
}

// Writes the planned items and books their pending stock. It opens no transaction, so the caller
// has to: items written without their bookings would leave the stock open to other plans. An item
// with NuTarefa 0 goes to nuTarefa, the others to tasks created here.
void TTarefasWMS::GravaItensTarefa(qint64 nuTarefa, bool converteUnidade, int codEmpOC, qint64 ordemCarga) {
  QHash<qint64, qint64> provisorias;
  for (TItemTarefa& i : itens_) {
    // The unit may change in this copy alone; the list keeps the planned unit and quantity.
    TItemTarefa gravado = i;
    // When asked, goods arrive in the unit the destination already holds or expects for the
    // product. Example with 12 pieces to a box: 2 boxes planned into an address that holds pieces
    // are written and booked as 24 pieces. The origin side still leaves in its own unit.
    if (converteUnidade && w_.Estoque().ExisteOutraUnidadeEndereco(i.CodEndDestino, i.CodProd, i.CodVolDest)) {
      const QString outra = C().SelectValue(QStringLiteral("SELECT MIN(CODVOL) FROM TGWEST WHERE CODEND = :E AND CODPROD "
                                                           "= :P AND CODVOL <> :V AND ESTOQUE + ENTRADASPEND > 0"),
                                            {{QStringLiteral("E"), conv::Int(i.CodEndDestino)},
                                             {QStringLiteral("P"), conv::Int(i.CodProd)},
                                             {QStringLiteral("V"), conv::Txt(i.CodVolDest)}})
                                .toString()
                                .trimmed();
      gravado.QtdDest = w_.Unidades().ConverteVolume(i.CodProd, i.CodVolDest, i.QtdDest, outra);
      gravado.CodVolDest = outra;
    }
    qint64 destino = nuTarefa;
    if (i.NuTarefa != 0) {
      // A provisional task number becomes a task of the item's kind.
      if (!provisorias.contains(i.NuTarefa)) {
        // One task is created per provisional number, at its first item, whose kind it takes.
        // Items with the numbers 1, 1 and 2 give two tasks. The dependencies are renamed at once,
        // so they are ready for GravaDependencias.
        const qint64 nova = CriaTarefa(i.CodTarefa, codEmpOC, ordemCarga);
        provisorias.insert(i.NuTarefa, nova);
        for (TDependenciaTarefa& d : deps_) {
          if (d.NuTarefa == i.NuTarefa) d.NuTarefa = nova;
          if (d.NuTarefaDep == i.NuTarefa) d.NuTarefaDep = nova;
        }
      }
      destino = provisorias.value(i.NuTarefa);
    }
    // The result is not needed: inserted or merged, the row has grown by this item's quantity, and
    // the same quantity is booked below.
    GravaItemTarefa(destino, i.Sequencia, false, gravado);
    // The pending stock the item books: entries at its destination, exits
    // at its origin.
    if (gravado.CodEndDestino != 0 && !gravado.QtdDest.Zero())
      w_.Estoque().ReservaEntradaPendente(gravado.CodEmp, gravado.CodLocal, gravado.CodVolDest, gravado.Controle,
                                          gravado.CodProd, gravado.CodEndDestino, gravado.QtdDest);
    // Booked from the written copy, as the entry is, so pending stock and task item agree in unit
    // and quantity. A missing address or a zero quantity books nothing.
    if (gravado.CodEndOrigem != 0 && !gravado.QtdOrig.Zero())
      w_.Estoque().ReservaSaidaPendente(gravado.CodEmp, gravado.CodLocal, gravado.CodVolOrig, gravado.Controle,
                                        gravado.CodProd, gravado.CodEndOrigem, gravado.QtdOrig);
  }
}

// Turns the planned list into a task of kind 5 with its transfer record, all in one transaction.
// The dependencies are written last because their task numbers are known only after
// GravaItensTarefa and AjustaDependencias have run.
qint64 TTarefasWMS::GeraTarefaTransferencia() {
  db::Transaction t(C());
  const qint64 nuTarefa = CriaTarefa(5, 0, 0);
  GravaItensTarefa(nuTarefa, false, 0, 0);
  AjustaDependencias(nuTarefa);
  const qint64 nuTransf = dm_.PegaCodigo(QStringLiteral("TGWTRA"), QStringLiteral("NUTRANSFERENCIA"), 0, 0);
  C().ExecSQL(QStringLiteral("INSERT INTO TGWTRA (NUTRANSFERENCIA, SITUACAO, NUTAREFA, CODUSU, DTALTER) VALUES (:N, "
                             "'A', :T, :U, :D)"),
              {{QStringLiteral("N"), conv::Int(nuTransf)},
               {QStringLiteral("T"), conv::Int(nuTarefa)},
               {QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())}});
  // The transfer repeats the planned items under the same sequences. The planned quantities match
  // the task's because the items were written without unit conversion.
  for (const TItemTarefa& i : itens_)
    C().ExecSQL(QStringLiteral("INSERT INTO TGWITR (NUTRANSFERENCIA, SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CODENDORIGEM, "
                               "QTDORIG, CONTROLE, CODVOLORIG, CODENDDESTINO, QTDDEST, CODVOLDEST) VALUES (:N, :S, :E, 0, "
                               ":P, :O, :QO, :C, :VO, :D, :QD, :VD)"),
                {{QStringLiteral("N"), conv::Int(nuTransf)},
                 {QStringLiteral("S"), conv::Int(i.Sequencia)},
                 {QStringLiteral("E"), conv::Int(i.CodEmp)},
                 {QStringLiteral("P"), conv::Int(i.CodProd)},
                 {QStringLiteral("O"), conv::Int(i.CodEndOrigem)},
                 {QStringLiteral("QO"), conv::NumDe(i.QtdOrig)},
                 {QStringLiteral("C"), conv::Txt(conv::OuEspaco(i.Controle))},
                 {QStringLiteral("VO"), conv::Txt(i.CodVolOrig)},
                 {QStringLiteral("D"), conv::Int(i.CodEndDestino)},
                 {QStringLiteral("QD"), conv::NumDe(i.QtdDest)},
                 {QStringLiteral("VD"), conv::Txt(i.CodVolDest)}});
  GravaDependencias();
  // Runs before the commit, so an exception raised by it leaves the method with nothing committed.
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
  // The plan is emptied after the commit; when an earlier step throws, the items are still in
  // memory.
  itens_.clear();
  deps_.clear();
  return nuTarefa;
}

// Moves a planned item to the address number typed by the user, together with its planned entry.
// It works on the item alone: the list is not sorted again, so its sequence stays.
void TTarefasWMS::AlteraDestinoItem(TItemTarefa& item, const QString& destinoDigitado) {
  bool ok = false;
  // The whole text has to be a number; empty text or an address text such as 01.02 is refused.
  const int novo = destinoDigitado.trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Endereço de destino inválido: ") + destinoDigitado.trimmed());
  if (novo == item.CodEndDestino) return;
  // Items bound for the damage or loss address of the company are fixed. These tests stand before
  // the planned entry is removed, so a refusal here has nothing to restore.
  if (item.CodEndDestino != 0 && item.CodEndDestino == w_.Estoque().EnderecoAvaria(item.CodEmp))
    throw Exception(QStringLiteral("Armazenagem de produtos avariados não pode sofrer alteração."));
  if (item.CodEndDestino != 0 && item.CodEndDestino == w_.Estoque().EnderecoPerda(item.CodEmp))
    throw Exception(QStringLiteral("Tarefa referente a perda de produtos não pode sofrer alteração."));
  if (item.CodTarefa == 2 && novo == w_.Estoque().EnderecoPerda(item.CodEmp))
    throw Exception(QStringLiteral("É proibido armazenar no endereço de perda."));
  // The item's own planned entry does not count against its new address.
  w_.Enderecos().RemoveEstoquePlanejado(QStringLiteral("E"), item.CodEndDestino, item.CodProd, item.Controle,
                                        item.CodVolDest, item.QtdDest);
  // The new unit and quantity are tried on a copy; the item itself changes after all checks have
  // passed.
  TItemTarefa novoItem = item;
  try {
    // A destination that does not take the item's unit takes the unit it
    // allows for the product, the quantity recomputed from the origin's.
    if (!w_.Enderecos().ValidaUnidadeEndereco(novo, item.CodProd, item.CodVolDest).isEmpty()) {
      QString permitida;
      for (const TUnidadeProduto& u : w_.Unidades().CarregaUnidadesProduto(item.CodProd))
        if (w_.Enderecos().ValidaUnidadeEndereco(novo, item.CodProd, u.CodVol).isEmpty()) {
          // The first permitted unit in the order of the product's unit list is taken.
          permitida = u.CodVol;
          break;
        }
      if (permitida.isEmpty())
        throw Exception(QStringLiteral("Não existe unidade do produto permitida no endereço de destino informado."));
      novoItem.CodVolDest = permitida;
      novoItem.QtdDest = w_.Unidades().ConverteVolume(item.CodProd, item.CodVolOrig, item.QtdOrig, permitida);
    }
    w_.Enderecos().ValidaEnderecoDestino(novoItem, novo);
  } catch (...) {
    // Puts back the entry removed above, with the item's old address, unit and quantity, so a
    // refused change leaves the plan as it was.
    w_.Enderecos().AdicionaEstoquePlanejado(QStringLiteral("E"), item.CodEndDestino, item.CodProd, item.Controle,
                                            item.CodVolDest, item.QtdDest, item.DataRec);
    throw;
  }
  item.CodVolDest = novoItem.CodVolDest;
  item.QtdDest = novoItem.QtdDest;
  w_.Enderecos().AdicionaEstoquePlanejado(QStringLiteral("E"), novo, item.CodProd, item.Controle, item.CodVolDest,
                                          item.QtdDest, item.DataRec);
  const QVariantMap e = conv::Linha(C(), QStringLiteral("SELECT ENDERECO, ORDEM FROM TGWEND WHERE CODEND = :C"),
                                    {{QStringLiteral("C"), conv::Int(novo)}});
  item.CodEndDestino = novo;
  item.EnderecoDest = conv::Texto(e, "ENDERECO");
  // The order is set again from the new address, as AdicionaItemSimples does; the old one would
  // sort the item by an address it no longer goes to.
  item.OrdemDest = conv::Nulo(e.value(QStringLiteral("ORDEM"))) ? 999999999 : conv::Inteiro(e, "ORDEM");
  item.PriorDest = item.OrdemDest != 999999999 ? 1 : 2;
}

// Moves the exit of a planned item to another address. Unlike the change of destination, all
// checks come before the planned stock is touched, so a refusal needs no restoring.
void TTarefasWMS::AlteraOrigemItem(TItemTarefa& item, int novaOrigem) {
  if (novaOrigem == item.CodEndOrigem) return;
  const num::Decimal estoque = conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(ENTRADASPEND + ESTOQUE - SAIDASPEND) FROM TGWEST WHERE CODEND = :E AND CODPROD = :P "
                     "AND CODVOL = :V"),
      {{QStringLiteral("E"), conv::Int(novaOrigem)},
       {QStringLiteral("P"), conv::Int(item.CodProd)},
       {QStringLiteral("V"), conv::Txt(item.CodVolOrig)}}));
  const num::Decimal planejado = w_.Enderecos().SaidasPlanejadasUnidade(novaOrigem, item.CodProd, item.CodVolOrig);
  // Example: stock 10, pending entries 5, pending exits 3 and 4 planned in memory leave 8. An item
  // of 8 may move here, one of 9 may not.
  const num::Decimal disponivel = estoque - planejado;
  // The second test matters for an item of quantity 0, which the first would let through at an
  // address with nothing available.
  if (disponivel < item.QtdOrig || disponivel.Sinal() <= 0)
    throw Exception(QStringLiteral("Endereço informado não possui estoque suficiente para executar esta tarefa."));
  // An address marked 'N' has to be emptied by the item: with 8 available an item of 5 is refused
  // and one of 8 accepted. A NULL mark does not restrict.
  if (C().SelectValue(QStringLiteral("SELECT FRAGMENTAEST FROM TGWEND WHERE CODEND = :E"),
                      {{QStringLiteral("E"), conv::Int(novaOrigem)}})
              .toString()
              .trimmed() == QLatin1String("N") &&
      item.QtdOrig < disponivel)
    throw Exception(QStringLiteral("Endereço informado não permite fragmentação do estoque. Estoque atual: ") +
                    disponivel.Texto() + QStringLiteral(" Qtde Tarefa: ") + item.QtdOrig.Texto());
  w_.Enderecos().RemoveEstoquePlanejado(QStringLiteral("S"), item.CodEndOrigem, item.CodProd, item.Controle,
                                        item.CodVolOrig, item.QtdOrig);
  w_.Enderecos().AdicionaEstoquePlanejado(QStringLiteral("S"), novaOrigem, item.CodProd, item.Controle, item.CodVolOrig,
                                          item.QtdOrig, item.DataRec);
  const QVariantMap e = conv::Linha(C(), QStringLiteral("SELECT ENDERECO, ORDEM FROM TGWEND WHERE CODEND = :C"),
                                    {{QStringLiteral("C"), conv::Int(novaOrigem)}});
  item.CodEndOrigem = novaOrigem;
  item.EnderecoOrig = conv::Texto(e, "ENDERECO");
  item.OrdemOrig = conv::Nulo(e.value(QStringLiteral("ORDEM"))) ? 999999999 : conv::Inteiro(e, "ORDEM");
  item.PriorOrig = item.OrdemOrig != 999999999 ? 1 : 2;
}

// Executes the open manual items of a task, or the one given by a sequence other than 0, by moving
// real stock. All of them share one transaction: when one lacks stock at its origin, the exception
// leaves before the commit of the items already handled.
void TTarefasWMS::ExecutaItensManuais(qint64 nuTarefa, int sequencia) {
  db::Transaction t(C());
  w_.Enderecos().LimpaEstoquePlanejado();
  LimpaDependencias();
  // Finished rows are left out, so a second call does not move their stock again. Items without a
  // destination are not executed here. The order by sequence matters: an item may take goods that
  // an earlier one has just brought to its origin.
  const QList<QVariantMap> itens = conv::Linhas(
      C(),
      QStringLiteral("SELECT SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CONTROLE, CODENDORIGEM, CODENDDESTINO, QTDORIG, "
                     "QTDDEST, CODVOLORIG, CODVOLDEST, CODUSUEXEC FROM TGWITT WHERE NUTAREFA = :N AND TIPTAREFA = "
                     "'M' AND SITUACAO <> 'F' AND COALESCE(CODENDDESTINO, 0) <> 0 AND (:S = 0 OR SEQUENCIA = :S) "
                     "ORDER BY SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(sequencia)}});
  for (const QVariantMap& i : itens) {
    const int codEmp = static_cast<int>(conv::Inteiro(i, "CODEMP"));
    const int codLocal = static_cast<int>(conv::Inteiro(i, "CODLOCAL"));
    const int codProd = static_cast<int>(conv::Inteiro(i, "CODPROD"));
    const QString controle = conv::TextoBruto(i, "CONTROLE");
    const int origem = static_cast<int>(conv::Inteiro(i, "CODENDORIGEM"));
    const int destino = static_cast<int>(conv::Inteiro(i, "CODENDDESTINO"));
    const QString volOrig = conv::Texto(i, "CODVOLORIG"), volDest = conv::Texto(i, "CODVOLDEST");
    const num::Decimal qtdOrig = conv::Quantia(i.value(QStringLiteral("QTDORIG")));
    const num::Decimal qtdDest = conv::Quantia(i.value(QStringLiteral("QTDDEST")));
    const qint64 seq = conv::Inteiro(i, "SEQUENCIA");
    // Read before the stock moves, while the end time is read afterwards, so the two dates span
    // the execution of this item.
    const TDateTime inicio = dm_.DataHoraServidor();
    // The origin must hold what leaves it: a manual move never leaves an
    // address with negative stock.
    if (origem != 0) {
      const num::Decimal disponivel =
          w_.Estoque().EstoqueEnderecoUnidade(codEmp, codLocal, volOrig, controle, codProd, origem);
      if (disponivel < qtdOrig)
        throw Exception(QStringLiteral("Endereço de origem não possui estoque suficiente para executar a tarefa. "
                                       "Seq: ") +
                        QString::number(seq) + QStringLiteral(" Estoque: ") + disponivel.Texto() +
                        QStringLiteral(" Qtde: ") + qtdOrig.Texto());
      // Taken out in the origin's unit and quantity, and brought in below in the destination's, so
      // a move may change the unit on the way. An item without an origin just adds stock at its
      // destination.
      w_.Estoque().SomaEstoque(codEmp, codLocal, -qtdOrig, volOrig, controle, codProd, origem);
    }
    w_.Estoque().ReservaEstoque(codEmp, codLocal, volDest, controle, codProd, destino, qtdDest);
    // A user already assigned to the item is kept; the logged user fills an empty column.
    // Situation 'F' is what excludes the row from the next call.
    C().ExecSQL(QStringLiteral("UPDATE TGWITT SET CODUSUEXEC = COALESCE(CODUSUEXEC, :U), DHINICIALEXEC = :I, "
                               "DHFINALEXEC = :F, SITUACAO = 'F' WHERE NUTAREFA = :N AND SEQUENCIA = :S"),
                {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
                 {QStringLiteral("I"), conv::DataHora(inicio)},
                 {QStringLiteral("F"), conv::DataHora(dm_.DataHoraServidor())},
                 {QStringLiteral("N"), conv::Int(nuTarefa)},
                 {QStringLiteral("S"), conv::Int(seq)}});
  }
  t.Commit();
}

// Creates a transfer task with one item, executes it and closes it in one call. In each pair of
// arguments the destination comes before the origin, and both have the same type, so a swapped
// pair compiles and moves the goods the wrong way.
qint64 TTarefasWMS::TransfereImediato(int codEmp, int codProd, num::Decimal qtdDest, num::Decimal qtdOrig,
                                      const QString& controle, const QString& volDest, const QString& volOrig,
                                      int destino, int origem) {
  w_.Enderecos().LimpaEstoquePlanejado();
  db::Transaction t(C());
  const qint64 nuTarefa = CriaTarefa(5, 0, 0);
  const qint64 nuTransf = dm_.PegaCodigo(QStringLiteral("TGWTRA"), QStringLiteral("NUTRANSFERENCIA"), 0, 0);
  C().ExecSQL(QStringLiteral("INSERT INTO TGWTRA (NUTRANSFERENCIA, SITUACAO, NUTAREFA, CODUSU, DTALTER) VALUES (:N, "
                             "'A', :T, :U, :D)"),
              {{QStringLiteral("N"), conv::Int(nuTransf)},
               {QStringLiteral("T"), conv::Int(nuTarefa)},
               {QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())}});
  TItemTarefa item;
  item.CodTarefa = 5;
  item.CodEmp = codEmp;
  item.CodProd = codProd;
  item.Controle = conv::OuEspaco(controle);
  item.CodEndOrigem = origem;
  item.CodEndDestino = destino;
  item.QtdOrig = qtdOrig;
  item.QtdDest = qtdDest;
  item.CodVolOrig = volOrig;
  item.CodVolDest = volDest;
  // Written as manual because ExecutaItensManuais selects type 'M'. GravaItemTarefa is called
  // directly, without the bookings of GravaItensTarefa: the stock moves at once, so no pending
  // entry or exit is made. Sequence 1 matches the fixed 1 of the transfer row.
  GravaItemTarefa(nuTarefa, 1, true, item);
  C().ExecSQL(
      QStringLiteral("INSERT INTO TGWITR (NUTRANSFERENCIA, SEQUENCIA, CODEMP, CODLOCAL, CODPROD, CODENDORIGEM, "
                     "QTDORIG, CONTROLE, CODVOLORIG, CODENDDESTINO, QTDDEST, CODVOLDEST) VALUES (:N, 1, :E, 0, :P, "
                     ":O, :QO, :C, :VO, :D, :QD, :VD)"),
      {{QStringLiteral("N"), conv::Int(nuTransf)},
       {QStringLiteral("E"), conv::Int(codEmp)},
       {QStringLiteral("P"), conv::Int(codProd)},
       {QStringLiteral("O"), conv::Int(origem)},
       {QStringLiteral("QO"), conv::NumDe(qtdOrig)},
       {QStringLiteral("C"), conv::Txt(item.Controle)},
       {QStringLiteral("VO"), conv::Txt(volOrig)},
       {QStringLiteral("D"), conv::Int(destino)},
       {QStringLiteral("QD"), conv::NumDe(qtdDest)},
       {QStringLiteral("VD"), conv::Txt(volDest)}});
  // Sequence 0 asks for all manual items of the task, here the single one just written. It needs
  // the row in the table, since it reads the movement from there and not from `item`.
  ExecutaItensManuais(nuTarefa, 0);
  // The header is closed after its item has been executed; an origin without enough stock throws
  // before this point.
  C().ExecSQL(QStringLiteral("UPDATE TGWTAR SET SITUACAO = 'F', CODUSU = :U, DTALTER = :D WHERE NUTAREFA = :T"),
              {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("D"), conv::DataHora(dm_.DataHoraServidor())},
               {QStringLiteral("T"), conv::Int(nuTarefa)}});
  w_.Estoque().ValidaPendentesEstoque();
  t.Commit();
  return nuTarefa;
}

// Deletes a task item and the TGWEPL rows of its pallet in one transaction. An item that does not
// exist deletes nothing and raises no error.
void TTarefasWMS::ExcluiItemTarefa(qint64 nuTarefa, int sequencia) {
  const conv::Binds b{{QStringLiteral("T"), conv::Int(nuTarefa)}, {QStringLiteral("S"), conv::Int(sequencia)}};
  db::Transaction t(C());
  // The pallet is read first because its number is known from the item's row, which is gone after
  // the second delete.
  const QVariant palete =
      C().SelectValue(QStringLiteral("SELECT IDPALETE FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :S"), b);
  if (!conv::Nulo(palete) && palete.toLongLong() != 0)
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEPL WHERE IDPALETE = :P"),
                {{QStringLiteral("P"), conv::Int(palete.toLongLong())}});
  C().ExecSQL(QStringLiteral("DELETE FROM TGWITT WHERE NUTAREFA = :T AND SEQUENCIA = :S"), b);
  t.Commit();
}
