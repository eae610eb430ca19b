// Stock at confirmation: the postponed stock movement of a note's items, the
// stock sign of its serial rows and the serial balance checks; stock rows
// and lot attributes of lot-controlled products; raw-material lot numbers.
#include <QDate>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/tsi/Numeracao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

// Queries that EstqEstado builds together and that are reused from note to note, with new
// parameters at each use. Two of them carry results between methods: queItensExcluir from
// AbreItensExcluir to ExcluiEstoquesZeradosNota, and queTGFEST from LocalizaEstoque to its caller.
// The others are closed by the method that opened them.
struct TdmNumeracaoMotor::EstadoEstoque {
  db::Query* queItensAdiados = nullptr;   // waiting items of the note (live)
  db::Query* queItensLoteMP = nullptr;    // active raw-material items (live)
  db::Query* queItensExcluir = nullptr;   // items of lot-controlled products
  // Is 0 while no list is held; without it an open list could be taken for that of another note.
  qint64 nuNotaItensExcluir = 0;          // the note queItensExcluir holds
  db::Query* queItensSerie = nullptr;     // items of serial-controlled products
  db::Query* queSerieEmpresa = nullptr;   // serials of a product with an impossible balance per company
  db::Query* queSerieLocal = nullptr;     // the same per company and location
  db::Query* queTGFEST = nullptr;         // the stock row LocalizaEstoque found (live)
};

namespace {
namespace dmNumeracaoEstoque {

// Builds the whole set on first use. estoque_ is assigned last, so if one of the queries fails to
// build, the member stays empty and the next call starts over.
TdmNumeracaoMotor::EstadoEstoque& EstqEstado(TdmNumeracaoMotor& m) {
  if (!m.estoque_) {
    auto e = std::make_shared<TdmNumeracaoMotor::EstadoEstoque>();
    TDmTSI& dm = m.Dm();
    // Shared by the two live item queries. The loops and EstqValidaItem read and write fields by
    // name, so a column taken out here breaks them at run time and not at compile time.
    const QString colunasItem = QStringLiteral(
        "SELECT NUNOTA, SEQUENCIA, STATUSNOTA, ATUALESTOQUE, USOPROD, RESERVA, QTDNEG, CODPROD, CONTROLE, "
        "STATUSLOTE, CODLOCALORIG, CODEMP");
    // Only status P is selected, and AtualizaEstoqueNota turns each item it posts to A. A second
    // run over the same note therefore does not meet the items already done.
    e->queItensAdiados = NovaConsultaComercial(
        &m, dm, "queItensAdiados",
        {colunasItem, QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
         QStringLiteral("AND STATUSNOTA = 'P'"), QStringLiteral("AND SEQUENCIA > 0"),
         QStringLiteral("ORDER BY SEQUENCIA")});
    e->queItensAdiados->RequestLive = true;
    // The counterpart for items already at status A, used by NumeraLotesMP to give missing lot
    // numbers.
    e->queItensLoteMP = NovaConsultaComercial(
        &m, dm, "queItensLoteMP",
        {colunasItem, QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
         QStringLiteral("AND STATUSNOTA = 'A'"), QStringLiteral("AND SEQUENCIA > 0"),
         QStringLiteral("AND USOPROD = 'M'"), QStringLiteral("ORDER BY SEQUENCIA")});
    e->queItensLoteMP->RequestLive = true;
    e->queItensExcluir = NovaConsultaComercial(
        &m, dm, "queItensExcluir",
        {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODEMP, ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE"),
         QStringLiteral("FROM TGFITE ITE"), QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
         QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND PRO.TIPCONTEST = 'L'"),
         QStringLiteral("ORDER BY ITE.SEQUENCIA")});
    e->queItensSerie = NovaConsultaComercial(
        &m, dm, "queItensSerie",
        {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODLOCALORIG"), QStringLiteral("FROM TGFITE ITE"),
         QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
         QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND PRO.TIPCONTEST IN ('C', 'E')"),
         QStringLiteral("ORDER BY ITE.SEQUENCIA")});
    // A serial stands for one piece, so its balance in a company can be 0 or 1. Two entries with
    // no exit between them sum to 2, and an exit without an entry to -1; HAVING returns just such
    // cases, and an empty result means all is well.
    e->queSerieEmpresa = NovaConsultaComercial(
        &m, dm, "queSerieEmpresa",
        {QStringLiteral("SELECT CODEMP, SERIE, SUM(ATUALESTOQUE) AS SALDO"), QStringLiteral("FROM VGFSER"),
         QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("GROUP BY CODEMP, SERIE"),
         QStringLiteral("HAVING SUM(ATUALESTOQUE) > 1 OR SUM(ATUALESTOQUE) < 0"),
         QStringLiteral("ORDER BY CODEMP, SERIE")});
    // Catches what the company total hides. A serial that entered at location 1 and left from
    // location 2 sums to 0 for the company, but to 1 and -1 by location.
    e->queSerieLocal = NovaConsultaComercial(
        &m, dm, "queSerieLocal",
        {QStringLiteral("SELECT CODEMP, SERIE, CODLOCAL, SUM(ATUALESTOQUE) AS SALDO"), QStringLiteral("FROM VGFSER"),
         QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CODLOCAL = :CODLOCAL"),
         QStringLiteral("GROUP BY CODEMP, SERIE, CODLOCAL"),
         QStringLiteral("HAVING SUM(ATUALESTOQUE) > 1 OR SUM(ATUALESTOQUE) < 0"),
         QStringLiteral("ORDER BY CODEMP, SERIE")});
    // CODPARC and STATUSLOTE are selected but not filtered, so one company, product, location and
    // control can return several rows. The order makes the first row the one with the lowest
    // CODPARC, which is the one AtualizaEstoqueNota takes DTVAL from.
    e->queTGFEST = NovaConsultaComercial(
        &m, dm, "queTGFEST",
        {QStringLiteral("SELECT CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, DTVAL, CODBARRA, ESTOQUE, "
                        "RESERVADO"),
         QStringLiteral("FROM TGFEST"), QStringLiteral("WHERE CODEMP = :CODEMP"),
         QStringLiteral("AND CODPROD = :CODPROD"), QStringLiteral("AND CODLOCAL = :CODLOCAL"),
         QStringLiteral("AND CONTROLE = :CONTROLE"), QStringLiteral("ORDER BY CODPARC, STATUSLOTE")});
    e->queTGFEST->RequestLive = true;
    m.estoque_ = e;
  }
  return *m.estoque_;
}

// Lot attributes are kept per location only with the central module's
// per-location lot option; this installation has none, so they sit under
// location 0.
int EstqLocalAtributos(int codLocal) {
  // Both the copy and the deletion in TGFLOT get their location from here. They must go on sharing
  // it, or attributes would be written under one location and looked for under another.
  Q_UNUSED(codLocal);
  return 0;
}

// The placement-date count of the central module: serial rows stand for
// placement dates when it is above 0. The central module keeps no such
// setting, so it reads 0.
int EstqDataVeiculacao() { return 0; }

// The stock sign of the TOP for ordinary items.
int EstqSinalTOP(const QString& atualEst) {
  // Code B takes stock out, R and E add to it, and a code outside these, such as N, gives 0, which
  // leaves the item without movement.
  if (atualEst == QLatin1String("B")) return -1;
  if (atualEst == QLatin1String("R") || atualEst == QLatin1String("E")) return 1;
  return 0;
}

// The sign a waiting item takes: the TOP's, or its raw-material sign for a
// raw-material item that does not reserve.
int EstqSinalItem(const db::DataSet& item, const QString& atualEst, int atualEstMP) {
  // A raw-material item with RESERVA S fails this test and follows the ordinary sign: with
  // ATUALEST R it gets 1, whatever atualEstMP holds.
  if (conv::Texto(item, "USOPROD") == QLatin1String("M") && conv::Texto(item, "RESERVA") == QLatin1String("N"))
    return atualEstMP;
  return EstqSinalTOP(atualEst);
}

// The stock check of a waiting item that has just taken its sign: a
// reserving item always, without password acceptance; another item that
// takes stock out, with password acceptance as set.
void EstqValidaItem(TdmNumeracaoMotor& m, qint64 nuNota, const db::DataSet& item, int sinal) {
  const bool reserva = conv::Texto(item, "RESERVA") == QLatin1String("S");
  if (!reserva && sinal != -1) return;
  // The values come from the current row of the dataset, so AtualizaEstoqueNota must set a new lot
  // number before it calls this, for the check to look at that lot.
  DmEst().ValidaEstoque(nuNota, conv::InteiroCurto(item, "SEQUENCIA"), conv::InteiroCurto(item, "CODEMP"),
                        conv::InteiroCurto(item, "CODPROD"), conv::InteiroCurto(item, "CODLOCALORIG"),
                        item.FieldByName(QStringLiteral("CONTROLE")).AsString(), conv::Texto(item, "STATUSLOTE"),
                        item.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), reserva ? false : m.Param.AceitaCSenha,
                        false);
}

// The temporary stock-only mode of the connection, announced to the
// database logic while the items change and withdrawn on every way out.
class EstqMarcaSoEstoque {
 public:
  // With ligar false the object touches the session neither here nor at its end, so the caller can
  // declare it unconditionally.
  EstqMarcaSoEstoque(db::Connection& c, bool ligar) : c_(c), ligado_(ligar) {
    if (ligado_) c_.SetSessionValue(QStringLiteral("SOESTOQUE"), QStringLiteral("S"));
  }
  // Runs during stack unwinding too, where a second exception leaving the destructor would end the
  // program; hence the Ignora wrapper.
  ~EstqMarcaSoEstoque() {
    if (!ligado_) return;
    // In a transaction the server already refuses, the server's value goes
    // with the caller's rollback.
    Ignora("EstqMarcaSoEstoque", "a transação recusada pelo servidor desfaz o valor com o rollback",
           [this] { c_.SetSessionValue(QStringLiteral("SOESTOQUE"), QString()); });
  }
  // A copy would withdraw the session value at its own end while the original still counted on it.
  EstqMarcaSoEstoque(const EstqMarcaSoEstoque&) = delete;
  EstqMarcaSoEstoque& operator=(const EstqMarcaSoEstoque&) = delete;

 private:
  // Held by reference, so the connection has to outlive this object.
  db::Connection& c_;
  bool ligado_;
};

// The serial rows of the note's items of one kind (raw material or not)
// take the sign: the item's for positive sequences, its opposite for
// negative ones.
void EstqSinalSeries(TdmNumeracaoMotor& m, qint64 nuNota, bool materiaPrima, int sinal) {
  // With sinal -1 the serials of item 3 get -1 and those of item -3 get 1. The comparison in the
  // WHERE leaves rows that already have the right sign alone, so a second run updates nothing, and
  // it counts a null as 0 so that such rows are still set. An item with null USOPROD falls on the
  // side that is not raw material.
  m.Dm().dba.ExecSQL(
      QStringLiteral("UPDATE TGFSER SET ATUALESTOQUE = CASE WHEN SEQUENCIA > 0 THEN :ATUALESTOQUE ELSE :ATUALESTOQUE * -1 END"
                     " WHERE NUNOTA = :NUNOTA"
                     " AND COALESCE(ATUALESTOQUE, 0) <> CASE WHEN SEQUENCIA > 0 THEN :ATUALESTOQUE ELSE :ATUALESTOQUE * -1 END"
                     " AND SEQUENCIA IN (SELECT ITE.SEQUENCIA FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ") +
          (materiaPrima ? QStringLiteral("ITE.USOPROD = 'M')") : QStringLiteral("COALESCE(ITE.USOPROD, ' ') <> 'M')")),
      {{QStringLiteral("ATUALESTOQUE"), {sinal, db::FieldType::Integer}},
       {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
}

}  // namespace dmNumeracaoEstoque
}  // namespace

// Runs in two stages. Serial rows get their signs and are checked at once, whether or not the TOP
// postpones stock; then, if it does and the note is not yet at status L, each waiting item gets
// its lot number, status and sign in a single post. It opens no transaction of its own around
// these stages, so a failure halfway leaves it to the caller to undo what was written.
void TdmNumeracaoMotor::AtualizaEstoqueNota(qint64 nuNota) {
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  CarregaNota(nuNota);
  const QString statusNota = conv::Texto(*queTGFCAB, "STATUSNOTA");
  const QString tipMov = conv::Texto(*queTGFCAB, "TIPMOV");
  const int codEmp = conv::InteiroCurto(*queTGFCAB, "CODEMP");
  const int codEmpNegoc = conv::InteiroCurto(*queTGFCAB, "CODEMPNEGOC");
  const QString atualEst = conv::Texto(*queTGFTOP, "ATUALEST");
  const int atualEstMP = conv::InteiroCurto(*queTGFTOP, "ATUALESTMP");
  const bool adia = conv::Texto(*queTGFTOP, "ADIARATUALEST") == QLatin1String("S");
  const bool numeraLoteMP = conv::Texto(*queTGFTOP, "MPNUMAUTLOTE") == QLatin1String("S");

  // A type T note is marked only when both companies are the same: from company 1 to company 1 it
  // is, from 1 to 2 it is not.
  const bool marca = Param.Vurza && (tipMov == QLatin1String("E") || (tipMov == QLatin1String("T") && codEmp == codEmpNegoc));
  // This has to be a named local at this level. It lives until the method returns or throws, and
  // so covers the serial updates as well as the item posts.
  dmNumeracaoEstoque::EstqMarcaSoEstoque soEstoque(Dm().dba, marca);

  if (Param.TemProdutoSerie) {
    // With other codes, such as R or N, the serials of ordinary items keep the sign they have.
    // Raw-material serials go by their own sign below, where 0 likewise means leave alone.
    if (atualEst == QLatin1String("B")) dmNumeracaoEstoque::EstqSinalSeries(*this, nuNota, false, -1);
    else if (atualEst == QLatin1String("E")) dmNumeracaoEstoque::EstqSinalSeries(*this, nuNota, false, 1);
    if (atualEstMP != 0) dmNumeracaoEstoque::EstqSinalSeries(*this, nuNota, true, atualEstMP);
    // Comes after the signs because it sums ATUALESTOQUE; run earlier, it would judge the balances
    // as they stood before this confirmation.
    ValidaSeries(nuNota);
  }

  if (statusNota != QLatin1String("L") && adia) {
    db::Query& itens = *e.queItensAdiados;
    itens.Close();
    itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    itens.Open();
    // With nothing waiting there is no movement to make, but active raw-material items may still
    // lack a lot number.
    if (itens.IsEmpty()) {
      itens.Close();
      NumeraLotesMP(nuNota);
    } else {
      try {
        for (itens.First(); !itens.Eof(); itens.Next()) {
          // The edit opens before the fields change and ends in one Post, so the lot, the status
          // and the sign reach the database together.
          itens.Edit();
          const int codProd = conv::InteiroCurto(itens, "CODPROD");
          QString lote;
          // Four conditions for a new number: the TOP numbers lots, the item is raw material, it
          // has no control yet, and its product is lot-controlled. The product lookup stands last,
          // so it is made only for items that pass the others.
          if (numeraLoteMP && conv::Texto(itens, "USOPROD") == QLatin1String("M") &&
              conv::Texto(itens, "CONTROLE").isEmpty() && CriarDmProd().TipContEst(codProd) == QLatin1String("L")) {
            ProximoLoteMP(lote);
            itens.FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote);
          }
          itens.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QStringLiteral("A"));
          // An item that already carries a sign has moved its stock. It only changes status here,
          // and is neither signed nor checked a second time.
          if (conv::InteiroCurto(itens, "ATUALESTOQUE") == 0) {
            const int sinal = dmNumeracaoEstoque::EstqSinalItem(itens, atualEst, atualEstMP);
            itens.FieldByName(QStringLiteral("ATUALESTOQUE")).SetAsInteger(sinal);
            // Checked before the Post, so an item that fails is never written with its new sign.
            dmNumeracaoEstoque::EstqValidaItem(*this, nuNota, itens, sinal);
          }
          itens.Post();
          // Only an item numbered just now passes on attributes. They come from the stock row with
          // blank control at the same place, and without such a row there is nothing to pass on.
          // DTVAL is handed over by value, which matters because CopiaAtributosLote closes and
          // reopens the very query it is read from.
          if (!lote.isEmpty()) {
            const int emp = conv::InteiroCurto(itens, "CODEMP");
            const int local = conv::InteiroCurto(itens, "CODLOCALORIG");
            if (LocalizaEstoque(emp, codProd, local, QStringLiteral(" ")))
              CopiaAtributosLote(emp, codProd, local, lote,
                                 e.queTGFEST->FieldByName(QStringLiteral("DTVAL")).AsDateTime());
          }
        }
      } catch (...) {
        // Drops the half-edited item and closes the query before passing the error on, so the next
        // note does not meet a dataset still in edit. Items posted earlier in the loop are not
        // taken back here.
        itens.Cancel();
        itens.Close();
        throw;
      }
      itens.Close();
    }
  }
  // Inside an operation on notes the loaded header stays for the steps after
  // this one (it is read again only when something changed it).
  if (contextosNota_ == 0) queTGFCAB->Close();
}

// A rehearsal of the stock check in AtualizaEstoqueNota that writes nothing. It uses the same
// conditions, the same query and the same sign function, and these must change together or the two
// will disagree. It gives out no lot numbers, so an item is checked with the control it has now.
void TdmNumeracaoMotor::ValidaEstoqueAdiado(qint64 nuNota) {
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  CarregaNota(nuNota);
  if (conv::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L") ||
      conv::Texto(*queTGFTOP, "ADIARATUALEST") != QLatin1String("S"))
    return;
  const QString atualEst = conv::Texto(*queTGFTOP, "ATUALEST");
  const int atualEstMP = conv::InteiroCurto(*queTGFTOP, "ATUALESTMP");
  db::Query& itens = *e.queItensAdiados;
  itens.Close();
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  try {
    for (itens.First(); !itens.Eof(); itens.Next())
      if (conv::InteiroCurto(itens, "ATUALESTOQUE") == 0)
        dmNumeracaoEstoque::EstqValidaItem(*this, nuNota, itens, dmNumeracaoEstoque::EstqSinalItem(itens, atualEst, atualEstMP));
  } catch (...) {
    itens.Close();
    throw;
  }
  itens.Close();
}

// Raises an exception for the first serial found with a wrong balance. The queries go by product
// and not by note, so a wrong serial left by some other note stops this one as well.
void TdmNumeracaoMotor::ValidaSeries(qint64 nuNota) {
  if (!Param.TemProdutoSerie) return;
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  CarregaNota(nuNota);
  const QString atualEst = conv::Texto(*queTGFTOP, "ATUALEST");
  const QString tipMov = conv::Texto(*queTGFCAB, "TIPMOV");
  const int veiculacao = dmNumeracaoEstoque::EstqDataVeiculacao();
  // An N stock code, or a reservation made by a type P note, moves no pieces and so cannot upset a
  // balance.
  const bool semMovimento = atualEst == QLatin1String("N") ||
                            (atualEst == QLatin1String("R") && tipMov == QLatin1String("P"));
  if (semMovimento && veiculacao <= 0) return;
  const QString comSerie = veiculacao > 0 ? QStringLiteral(" com Data de Veiculação ") : QStringLiteral(" com Série ");
  const QString aspas = QStringLiteral("\"");
  const QString fim = QStringLiteral(" inválida.") + QStringLiteral("\n\r") + QStringLiteral("Avise seu Gerente!");

  db::Query& itens = *e.queItensSerie;
  itens.Close();
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  QString erro;
  // The loop ends at the first error instead of throwing inside it, which lets the queries be
  // closed before the exception is raised at the bottom.
  for (itens.First(); erro.isEmpty() && !itens.Eof(); itens.Next()) {
    const int codProd = conv::InteiroCurto(itens, "CODPROD");
    // Items with negative sequence skip the company total and go straight to the check by
    // location.
    if (conv::InteiroCurto(itens, "SEQUENCIA") > 0) {
      db::Query& q = *e.queSerieEmpresa;
      q.Close();
      q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      q.Open();
      if (!q.IsEmpty())
        erro = QStringLiteral("Produto : ") + QString::number(codProd) + comSerie + aspas +
               q.FieldByName(QStringLiteral("SERIE")).AsString() + aspas + fim;
      q.Close();
    }
    // Skipped once the company check has found an error, so the first message is not overwritten,
    // and left out altogether when CopiarSeries is set.
    if (erro.isEmpty() && !Param.CopiarSeries) {
      const int local = conv::InteiroCurto(itens, "CODLOCALORIG");
      db::Query& q = *e.queSerieLocal;
      q.Close();
      q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(local);
      q.Open();
      if (!q.IsEmpty())
        erro = QStringLiteral("Produto : ") + QString::number(codProd) + QStringLiteral(" no Local ") + aspas +
               QString::number(local) + aspas + QStringLiteral("\n\r") + comSerie + aspas +
               q.FieldByName(QStringLiteral("SERIE")).AsString() + aspas + fim;
      q.Close();
    }
  }
  itens.Close();
  if (!erro.isEmpty()) throw Exception(erro);
}

// Numbers run per year, because the year is part of the counter's key. If the last number taken in
// 2024 was 41, lote becomes 42/24; the first one of 2025 finds no counter under SEQMP-2025 and
// becomes 1/25.
void TdmNumeracaoMotor::ProximoLoteMP(QString& lote) {
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(Dm().DataHoraServidor(), ano, mes, dia);
  const QString chave = QStringLiteral("SEQMP-%1").arg(ano, 4, 10, QLatin1Char('0'));
  // The counter is taken under its lock, inside a transaction: the
  // caller's, or a short one of its own.
  db::Transaction t(Dm().dba);
  qint64 ultCod = 0;
  // A false result stands for a counter that does not exist yet, and numbering then starts at 1.
  // GravaLoteMP creates the row in that case, before the commit.
  const int numero = Dm().Numeracao().TravaContadorChave(chave, 1, ultCod) ? static_cast<int>(ultCod) + 1 : 1;
  GravaLoteMP(numero, chave);
  t.Commit();
  lote = QStringLiteral("%1/%2").arg(numero).arg(ano % 100, 2, 10, QLatin1Char('0'));
}

// Tries the UPDATE first and inserts only when no row was touched. Company 1 is fixed here and in
// the locking call above, so all companies draw from one sequence and the two places have to
// agree. It relies on ProximoLoteMP for the lock and the transaction.
void TdmNumeracaoMotor::GravaLoteMP(int numero, const QString& chave) {
  const conv::Binds binds{{QStringLiteral("ULTCOD"), {numero, db::FieldType::Integer}},
                    {QStringLiteral("ARQUIVO"), {chave, db::FieldType::String}}};
  if (Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = :ULTCOD WHERE CODEMP = 1 AND ARQUIVO = :ARQUIVO"),
                       binds) > 0)
    return;
  Dm().dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, NOMEARQ, AUTOMATICO, ULTCOD, ULTNOTATALAO)"
                     " VALUES (:ARQUIVO, 1, ' ', 0, :NOMEARQ, 'N', :ULTCOD, 0)"),
      binds + conv::Binds{{QStringLiteral("NOMEARQ"), {QStringLiteral("Nro Lote MP Autom."), db::FieldType::String}}});
}

// Gives lot numbers to active raw-material items that have none. Items with a control are passed
// over, so running it again uses up no new numbers. Status, sign and stock attributes stay as they
// are.
void TdmNumeracaoMotor::NumeraLotesMP(qint64 nuNota) {
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  CarregaNota(nuNota);
  if (conv::Texto(*queTGFTOP, "MPNUMAUTLOTE") != QLatin1String("S")) return;
  db::Query& itens = *e.queItensLoteMP;
  itens.Close();
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  try {
    for (itens.First(); !itens.Eof(); itens.Next()) {
      if (!conv::Texto(itens, "CONTROLE").isEmpty() ||
          CriarDmProd().TipContEst(conv::InteiroCurto(itens, "CODPROD")) != QLatin1String("L"))
        continue;
      QString lote;
      // The number is fetched before the item goes into edit, so a failure in the counter leaves
      // no edit open.
      ProximoLoteMP(lote);
      itens.Edit();
      itens.FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote);
      itens.Post();
    }
  } catch (...) {
    // Same clean-up as in AtualizaEstoqueNota: drop the open edit, close the live query, then let
    // the error through.
    itens.Cancel();
    itens.Close();
    throw;
  }
  itens.Close();
}

// Fetches the places and lots of the note's items ahead of their deletion, since a query on TGFITE
// made afterwards would no longer find them. The note number is stored last, so a failed Open does
// not pass for a valid list.
void TdmNumeracaoMotor::AbreItensExcluir(qint64 nuNota) {
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  e.queItensExcluir->Close();
  e.queItensExcluir->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  e.queItensExcluir->Open();
  e.nuNotaItensExcluir = nuNota;
}

// Uses the list that AbreItensExcluir left open if it belongs to this note, and opens it now
// otherwise. Two items on the same place and lot do no harm: the second call finds no row to
// delete and returns.
void TdmNumeracaoMotor::ExcluiEstoquesZeradosNota(qint64 nuNota) {
  EstadoEstoque& e = dmNumeracaoEstoque::EstqEstado(*this);
  db::Query& itens = *e.queItensExcluir;
  // The header's delete rule opens the list before the items go.
  if (!itens.Active() || e.nuNotaItensExcluir != nuNota) AbreItensExcluir(nuNota);
  for (itens.First(); !itens.Eof(); itens.Next())
    ExcluiEstoqueZerado(conv::InteiroCurto(itens, "CODEMP"), conv::InteiroCurto(itens, "CODPROD"), conv::InteiroCurto(itens, "CODLOCALORIG"),
                        itens.FieldByName(QStringLiteral("CONTROLE")).AsString());
  itens.Close();
  // Reset together with the close, so the next call has to open a fresh list.
  e.nuNotaItensExcluir = 0;
}

// Deletes the stock rows of one place and lot that have neither stock nor reservation, with null
// counting as 0. If one row is at 0 and another of the same lot still has 5 pieces, the first
// goes, the second stays, and the attributes stay with it.
void TdmNumeracaoMotor::ExcluiEstoqueZerado(int codEmp, int codProd, int codLocal, const QString& controle) {
  // A blank control is kept in the tables as a single space, so the key goes through OuEspaco; an
  // empty text would not be sure to match those rows.
  const conv::Binds chave{{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                    {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                    {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
                    {QStringLiteral("CONTROLE"), {conv::OuEspaco(controle), db::FieldType::String}}};
  const int excluidas = Dm().dba.ExecSQL(
      QStringLiteral("DELETE FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                     " AND CONTROLE = :CONTROLE AND COALESCE(ESTOQUE, 0) = 0 AND COALESCE(RESERVADO, 0) = 0"),
      chave);
  // No row deleted means no change, and then the attributes are not looked at either.
  if (excluidas == 0) return;
  // The lot's attributes go with its last stock row.
  const QVariant resta = Dm().dba.SelectValue(
      QStringLiteral("SELECT 1 FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                     " AND CONTROLE = :CONTROLE"),
      chave);
  if (resta.isValid() && !resta.isNull()) return;
  ExcluiAtributosLote(codEmp, codProd, codLocal, controle);
}

// Besides the answer, leaves queTGFEST open on the first match for the caller to read or edit.
// Each call replaces the rows of the one before, so what is needed must be taken out first.
bool TdmNumeracaoMotor::LocalizaEstoque(int codEmp, int codProd, int codLocal, const QString& controle) {
  db::Query& est = *dmNumeracaoEstoque::EstqEstado(*this).queTGFEST;
  est.Close();
  est.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  est.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  est.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  est.ParamByName(QStringLiteral("CONTROLE")).SetAsString(conv::OuEspaco(controle));
  est.Open();
  return !est.IsEmpty();
}

// Moves what was recorded under the blank control over to a new lot, in three steps: copy the
// attributes, remove the blank stock row if it is empty, and set the expiry date on the stock rows
// of the new lot. If that lot has no stock row yet, the date is not stored anywhere.
void TdmNumeracaoMotor::CopiaAtributosLote(int codEmp, int codProd, int codLocal, const QString& novoControle,
                                           TDateTime dtVal) {
  const QString controle = conv::OuEspaco(novoControle);
  // Titles the new control already has keep their values.
  Dm().dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, LOGICO, NUMERO, TEXTO, INTEIRO, DATA)"
                     " SELECT LOT.CODPROD, LOT.CODEMP, LOT.CODLOCAL, :CONTROLE, LOT.TITULO, LOT.LOGICO, LOT.NUMERO,"
                     " LOT.TEXTO, LOT.INTEIRO, LOT.DATA FROM TGFLOT LOT"
                     " WHERE LOT.CODPROD = :CODPROD AND LOT.CODEMP = :CODEMP AND LOT.CODLOCAL = :CODLOCAL"
                     " AND LOT.CONTROLE = ' '"
                     " AND NOT EXISTS (SELECT 1 FROM TGFLOT NOVO WHERE NOVO.CODPROD = LOT.CODPROD"
                     " AND NOVO.CODEMP = LOT.CODEMP AND NOVO.CODLOCAL = LOT.CODLOCAL AND NOVO.CONTROLE = :CONTROLE"
                     " AND NOVO.TITULO = LOT.TITULO)"),
      {{QStringLiteral("CONTROLE"), {controle, db::FieldType::String}},
       {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
       {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
       {QStringLiteral("CODLOCAL"), {dmNumeracaoEstoque::EstqLocalAtributos(codLocal), db::FieldType::Integer}}});
  // Must follow the copy, since deleting the last blank stock row also deletes the blank control's
  // attributes, which are the source of the copy. A blank row that still has stock or a
  // reservation stays.
  ExcluiEstoqueZerado(codEmp, codProd, codLocal, QStringLiteral(" "));
  if (LocalizaEstoque(codEmp, codProd, codLocal, controle)) {
    db::Query& est = *dmNumeracaoEstoque::EstqEstado(*this).queTGFEST;
    // The lot may have several rows, for instance one per CODPARC, and the date goes into each of
    // them.
    for (est.First(); !est.Eof(); est.Next()) {
      est.Edit();
      db::Field& f = est.FieldByName(QStringLiteral("DTVAL"));
      // A dtVal of 0 stands for no date and is stored as null, not as the day that TDateTime
      // counts from.
      if (dtVal == 0) f.Clear();
      else f.SetAsDateTime(dtVal);
      est.Post();
    }
  }
}

// Has to build its key exactly as CopiaAtributosLote does, with the blank control as a space and
// the location from EstqLocalAtributos, or the rows written there would not be found.
void TdmNumeracaoMotor::ExcluiAtributosLote(int codEmp, int codProd, int codLocal, const QString& controle) {
  Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TGFLOT WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"
                                  " AND CONTROLE = :CONTROLE AND CODLOCAL = :CODLOCAL"),
                   {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                    {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                    {QStringLiteral("CONTROLE"), {conv::OuEspaco(controle), db::FieldType::String}},
                    {QStringLiteral("CODLOCAL"), {dmNumeracaoEstoque::EstqLocalAtributos(codLocal), db::FieldType::Integer}}});
}

// The filter has neither company nor location, so the new status reaches the lot wherever it is in
// stock. A lot held in companies 1 and 2 changes in both.
void TdmNumeracaoMotor::AtualizaStatusLote(int codProd, const QString& controle, const QString& statusLote) {
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET STATUSLOTE = :STATUSLOTE WHERE CODPROD = :CODPROD"
                                  " AND CONTROLE = :CONTROLE"),
                   {{QStringLiteral("STATUSLOTE"), {statusLote, db::FieldType::String}},
                    {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                    {QStringLiteral("CONTROLE"), {conv::OuEspaco(controle), db::FieldType::String}}});
}

// Passes the fiscal codes of an item to the raw materials linked to it. Such links have the same
// note on both sides, the very kind that CopiaImpostosLigacao leaves out. If items 2 and 3 are
// linked to item 1, calling this with sequencia 1 updates 2 and 3, while item 1 keeps its own
// codes.
void TdmNumeracaoMotor::CopiaFiscalMPs(qint64 nuNota, int sequencia, int codTrib, int codCFO) {
  Dm().dba.ExecSQL(
      QStringLiteral("UPDATE TGFITE SET CODCFO = :CODCFO, CODTRIB = :CODTRIB WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN"
                     " (SELECT V.SEQUENCIA FROM TGFVAR V WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :NUNOTA"
                     " AND V.SEQUENCIAORIG = :SEQUENCIA)"),
      {{QStringLiteral("CODCFO"), {codCFO, db::FieldType::Integer}},
       {QStringLiteral("CODTRIB"), {codTrib, db::FieldType::Integer}},
       {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
}
