// Stock, lots, releases and note helpers of the commercial module, and the
// local product table for work without the server.
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <cmath>
#include <iterator>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace {
namespace dmEstEstoque {

// Decides whether an item may draw on stock, works out the stock on a past date and the movement
// of a period, reads and requests releases, and copies products with their prices to a local
// SQLite table. CriaConsultasEstoque must run first, since the other stock methods reuse the
// queries it builds. Those queries stay open together with the key of their last opening, so a
// repeated question is answered from the rows already read. Deletions of notes check their titles
// first and then run in one transaction. The local refresh likewise commits its products, prices
// and refresh time together.
const QString kEstInativo = QStringLiteral("Inativo ou inexistente na tabela de Estoque.");
const QString kEstInsuficiente = QStringLiteral("Estoque insuficiente.");
const QString kEstAguardando = QStringLiteral("Aguardando liberação.");
const QString kEstReprovada = QStringLiteral("Solicitação de Liberação reprovada.");
const QString kEstTitulos = QStringLiteral("Nota possui títulos baixados, renegociados ou com boleto.");
// VerificaLiberacao compares this text with the observation of a release row, trimmed at both
// ends, so a change of even one letter stops the match with rows already stored.
const QString kEstOrdemLiberada = QStringLiteral("VORDALINE - LIBERADO NO PEDIDO");

// The date line of the movements after the stock date, as the SQL Server
// text it is written in and as each database kind reads it.
const QString kEstLinhaDataSqlServer = QStringLiteral("WHERE ISNULL(CAB.DTENTSAI,CAB.DTNEG) > :DTESTOQUE");
// The variants differ only in the function that replaces a null DTENTSAI by DTNEG. Each must keep
// the :DTESTOQUE parameter, because EstoqueNaData binds it whichever text was chosen.
const QString kEstLinhaDataInterbase = QStringLiteral("WHERE TVL_ISNULLDATE(CAB.DTENTSAI,CAB.DTNEG) > :DTESTOQUE");
const QString kEstLinhaDataOracle = QStringLiteral("WHERE NVL(CAB.DTENTSAI,CAB.DTNEG) > :DTESTOQUE");
const QString kEstLinhaDataPortavel = QStringLiteral("WHERE COALESCE(CAB.DTENTSAI, CAB.DTNEG) > :DTESTOQUE");

// What the module keeps beside its header members: the extra queries and
// the keys the reused queries were last opened with.
struct EstEstado {
  // Both queries are null until CriaConsultasEstoque fills them, and EstoqueNaData and
  // ValidaEstoque dereference them without a test.
  db::Query* queMovEst = nullptr;       // movements after the stock date
  db::Query* queCountEmpSoma = nullptr;  // summing companies of a note
  // The -1 values mean that nothing was opened yet. AbreTOPNota sets topCod back to -1 when a note
  // has no header, so the next AbreTOP reads again.
  qint64 notaCab = -1;
  int topCod = -1;
  TDateTime topDh = -1;
  // Each list holds the values bound at the last opening, in a fixed order. A parameter added to
  // one of these queries must also enter its key, or a call that differs only in that parameter
  // would get the earlier rows.
  QVariantList chaveEst, chaveMovEst, chaveIcx;
};

// One state per module object, found by its address. Indexing with [] creates an empty state when
// the object has none yet.
QHash<const TDmEstComercial*, EstEstado>& EstEstados() {
  static QHash<const TDmEstComercial*, EstEstado> e;
  return e;
}

// Refuses the deletion of a note whose titles were settled, renegotiated or
// carry a bank number.
void EstRecusaTitulosMovimentados(TDmTSI& dm, qint64 nuNota) {
  // One count covers the four signs of a title that was already moved: a settlement date, a
  // settled value above zero, a renegotiation number other than zero, or a bank number. A single
  // such title is enough to refuse the whole note.
  const qint64 n =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND (DHBAIXA IS NOT NULL "
                                      "OR COALESCE(VLRBAIXA, 0) > 0 OR COALESCE(NURENEG, 0) <> 0 "
                                      "OR COALESCE(TRIM(NOSSONUM), '') <> '')"),
                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
          .toLongLong();
  if (n > 0) throw Exception(kEstTitulos);
}

}  // namespace dmEstEstoque
}  // namespace

// Builds the reused queries without opening them. In their filters a neutral value switches a
// condition off: 0 for company, place or sequence, '*' for the control and 'N' for the lot status.
// The same method can therefore ask for one company or for all of them without changing the SQL.
void TDmEstComercial::CriaConsultasEstoque() {
  dmEstEstoque::EstEstado& e = dmEstEstoque::EstEstados()[this];
  // The address is only a key here and is not dereferenced, since the object is already being
  // destroyed when the signal comes. Without the removal, a later object at the same address would
  // inherit dangling query pointers and old keys.
  connect(this, &QObject::destroyed, [chave = static_cast<const TDmEstComercial*>(this)] { dmEstEstoque::EstEstados().remove(chave); });

  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB",
                              {QStringLiteral("SELECT NUNOTA, CODEMP, CODEMPNEGOC, CODPARC, TIPMOV, CODTIPOPER, DHTIPOPER"),
                               QStringLiteral("FROM TGFCAB WHERE NUNOTA = :NUNOTA")});
  // An operation type is stored in versions, so the code alone does not find one row. The note's
  // DHTIPOPER picks the version through DHALTER.
  queTGFTOP = NovaConsultaComercial(
      this, dm_, "queTGFTOP",
      {QStringLiteral("SELECT STATUSBAIXAEST, ATUALEST, ATUALESTMP, TIPMOV, RESERVASEMLOTE FROM TGFTOP"),
       QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")});
  // CODPARC has no neutral value here: 0 matches rows whose partner is 0 and does not mean every
  // partner. The sums have no GROUP BY, so the query gives one row even when no stock row matches.
  queEst = NovaConsultaComercial(this, dm_, "queEst",
                           {QStringLiteral("SELECT SUM(ESTOQUE) AS ESTOQUE, SUM(RESERVADO) AS RESERVADO FROM TGFEST"),
                            QStringLiteral("WHERE CODPROD = :CODPROD AND CODPARC = :CODPARC"),
                            QStringLiteral("AND (:CODEMP = 0 OR CODEMP = :CODEMP)"),
                            QStringLiteral("AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL)"),
                            QStringLiteral("AND (:CONTROLE = '*' OR CONTROLE = :CONTROLE)"),
                            QStringLiteral("AND (:STATUSLOTE = 'N' OR STATUSLOTE = :STATUSLOTE)")});
  // The fifth line is the date line, adapted to the database on first use.
  e.queMovEst = NovaConsultaComercial(
      this, dm_, "queMovEst",
      {QStringLiteral("SELECT SUM(CASE WHEN :CODPARC = 0 THEN ITE.ATUALESTOQUE * ITE.QTDNEG"),
       QStringLiteral("  WHEN ITE.TERCEIROS = 'S' AND ITE.ATUALESTTERC = 'T' THEN ITE.QTDNEG"),
       QStringLiteral("  WHEN ITE.TERCEIROS = 'S' AND ITE.ATUALESTTERC = 'D' THEN -ITE.QTDNEG ELSE 0 END) AS QTD"),
       QStringLiteral("FROM TGFCAB CAB INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"), dmEstEstoque::kEstLinhaDataSqlServer,
       QStringLiteral("AND CAB.DTNEG > :DTMOV60"),
       QStringLiteral("AND CAB.NUNOTA >= :INICIOCONTEST AND ITE.NUNOTA >= :INICIOCONTEST"),
       QStringLiteral("AND ITE.CODPROD = :CODPROD"), QStringLiteral("AND (:CODEMP = 0 OR ITE.CODEMP = :CODEMP)"),
       QStringLiteral("AND (:CODLOCAL = 0 OR ITE.CODLOCALORIG = :CODLOCAL)"),
       QStringLiteral("AND (:CONTROLE = '*' OR ITE.CONTROLE = :CONTROLE)"),
       QStringLiteral("AND (:STATUSLOTE = 'N' OR ITE.STATUSLOTE = :STATUSLOTE)"),
       QStringLiteral("AND (:RESERVA = '*' OR ITE.RESERVA = :RESERVA)"),
       QStringLiteral("AND (:CODPARC = 0 OR CAB.CODPARC = :CODPARC)")});
  // Only rows that are not reserves count. ATUALESTOQUE carries the sign, so an entry of 5 and an
  // exit of 3 add up to 2, and :ATUALEST = 1 or -1 keeps just one direction.
  queMovto = NovaConsultaComercial(this, dm_, "queMovto",
                             {QStringLiteral("SELECT SUM(ITE.ATUALESTOQUE * ITE.QTDNEG) AS QTD"),
                              QStringLiteral("FROM TGFCAB CAB INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"),
                              QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND ITE.RESERVA = 'N'"),
                              QStringLiteral("AND (:CODEMP = 0 OR ITE.CODEMP = :CODEMP)"),
                              QStringLiteral("AND (:CODLOCAL = 0 OR ITE.CODLOCALORIG = :CODLOCAL)"),
                              QStringLiteral("AND (:CODPARC = 0 OR CAB.CODPARC = :CODPARC)"),
                              QStringLiteral("AND (:CONTROLE = '*' OR ITE.CONTROLE = :CONTROLE)"),
                              QStringLiteral("AND (:ATUALEST = 0 OR ITE.ATUALESTOQUE = :ATUALEST)"),
                              QStringLiteral("AND CAB.DTNEG >= :DATINI AND CAB.DTNEG <= :DATFIM")});
  // MovimentoPeriodo appends a line for the movement types and uses this size to cut the text back
  // before the next call. It must be taken before any line is appended.
  linhasMovto_ = static_cast<int>(queMovto->SQL.size());
  queEstTerc = NovaConsultaComercial(this, dm_, "queEstTerc",
                               {QStringLiteral("SELECT COUNT(*) FROM TGFEST"),
                                QStringLiteral("WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"),
                                QStringLiteral("AND CONTROLE = :CONTROLE AND CODPARC = :CODPARC")});
  // A company without a summing group (EMPSOMA null or 0) stands for its own code. If company 1
  // has EMPSOMA 0 and company 2 has EMPSOMA 1, both give 1 and QTD is 1, so they count as one
  // group. Two companies without a group give 2.
  e.queCountEmpSoma = NovaConsultaComercial(
      this, dm_, "queCountEmpSoma",
      {QStringLiteral("SELECT CAB.TIPMOV, COUNT(DISTINCT COALESCE(NULLIF(EMP.EMPSOMA, 0), EMP.CODEMP)) AS QTD"),
       QStringLiteral("FROM TGFCAB CAB INNER JOIN TGFEMP EMP"),
       QStringLiteral("  ON (EMP.CODEMP = CAB.CODEMP OR EMP.CODEMP = CAB.CODEMPNEGOC)"),
       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA GROUP BY CAB.TIPMOV")});
  queTGFICX = NovaConsultaComercial(
      this, dm_, "queTGFICX",
      {QStringLiteral("SELECT CONTROLE, NROCAIXA, PESO, LOTEPRODUCAO, TIPMERCADO, DHPRODUCAO, NROSERIAL, CODEMP, CODLOCAL"),
       QStringLiteral("FROM TGFICX WHERE NUNOTA = :NUNOTA AND (:SEQUENCIA = 0 OR SEQUENCIA = :SEQUENCIA)")});
}

// ---- stock check of an item ------------------------------------------------------

void TDmEstComercial::ValidaEstoque(qint64 nuNota, int sequencia, int codEmp, int codProd, int codLocal,
                                    const QString& controle, const QString& statusLote, double quantidade,
                                    bool pedeLiberacao, bool segundaRegra) {
  // Opens the operation type of this note in queTGFTOP, which the next test reads. Without this
  // call the query could still hold the operation of another note.
  AbreTOPNota(nuNota);
  QString pControle = controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle;
  if (pControle == QLatin1String(" ") && queTGFTOP->Active() && !queTGFTOP->IsEmpty() &&
      conv::TextoMaiusculo(*queTGFTOP, "RESERVASEMLOTE") == QLatin1String("S"))
    pControle = QStringLiteral("[TODOS]");
  // The answer has two parts: the quantity available and a letter (valEst) that says how strict
  // the check is. The tests below depend on their order: "I" refuses before any quantity is
  // compared, then "N" or enough stock accepts, and only a shortage reaches the rules for the
  // other letters.
  const TEstoqueValidado est =
      ValidaEstoque312(dm_.dba, codEmp, codProd, codLocal, pControle,
                       statusLote.trimmed().isEmpty() ? QStringLiteral("N") : statusLote.trimmed());
  const double quantEst = est.quantidade;
  const QString valEst = est.valEst;

  // The item detail that follows every message.
  const QString descrProd =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                       {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}})
          .toString();
  QString detalhe = QStringLiteral("Empresa: %1\rProduto: %2-%3\r").arg(codEmp).arg(codProd).arg(descrProd);
  if (codLocal != 0) detalhe += QStringLiteral("Local: %1\r").arg(codLocal);
  if (!controle.trimmed().isEmpty()) detalhe += QStringLiteral("Controle: %1\r").arg(controle);
  // Each call builds the exception from the text as it stands, because detalhe is captured by
  // reference. The message comes first and the item detail follows after a carriage return.
  auto erro = [&detalhe](const QString& msg) { return Exception(msg + QLatin1Char('\r') + detalhe); };

  // The sign is dropped so that an exit given as a negative quantity is compared like a positive
  // one: -10 against a stock of 8 is short, just as 10 is.
  const double qtd = std::fabs(quantidade);
  if (valEst == QLatin1String("I")) throw erro(dmEstEstoque::kEstInativo);
  if (valEst == QLatin1String("N") || qtd <= quantEst) return;

  if (valEst == QLatin1String("A")) {
    // A caller that does not ask for releases accepts the shortage here without a message, even
    // though the quantity is above the stock.
    if (!pedeLiberacao) return;
    try {
      // Only the part the stock does not cover needs a release. With 10 asked and 3 in stock the
      // value is 7; with a stock of 0 or -2 it is the full 10, so a negative balance does not
      // raise the request. Four decimals remove the floating point remainder of the subtraction.
      const double falta = Arredonda(std::fabs(quantEst > 0 ? qtd - quantEst : quantidade), 4);
      double liberado = 0;
      // When the answer is false, VerificaLiberacao has normally stored a request for the
      // quantity, so the item is stopped now and can pass on a later attempt once the release is
      // given. The wording depends on whether releases are kept in TSILIB.
      if (!VerificaLiberacao(nuNota, 10, liberado, falta, 0, QStringLiteral("Est"), sequencia, detalhe, true))
        throw erro(dm_.ChavesDV.LiberacaoEmTSILIB ? dmEstEstoque::kEstAguardando : dmEstEstoque::kEstInsuficiente);
    } catch (const EAbort&) {
      // An abort passes unchanged and must be caught before the general handler. That handler
      // turns every other exception of this block into an abort when segundaRegra is set,
      // including a rejected release and a database error.
      throw;
    } catch (...) {
      // The invoicing variant stops without a message.
      if (segundaRegra) throw EAbort();
      throw;
    }
    return;
  }

  // The second rule stops here: "G" is accepted without looking at the note's type or its
  // companies, and any other letter with a shortage is refused.
  if (segundaRegra) {
    if (valEst == QLatin1String("G")) return;
    throw erro(dmEstEstoque::kEstInsuficiente);
  }

  // Only a transfer between companies of one summing group may use the
  // stock of the group ("S") or of every company ("G").
  if (valEst != QLatin1String("S") && valEst != QLatin1String("G")) throw erro(dmEstEstoque::kEstInsuficiente);
  db::Query& cnt = *dmEstEstoque::EstEstados()[this].queCountEmpSoma;
  cnt.Close();
  cnt.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cnt.Open();
  // The note's type and the number of summing groups come from the same row. A note without a row
  // gives an empty type, which the test for "T" refuses.
  const QString tipMov = cnt.IsEmpty() ? QString() : conv::TextoMaiusculo(cnt, "TIPMOV");
  const qint64 empresas = cnt.IsEmpty() ? 0 : cnt.FieldByName(QStringLiteral("QTD")).AsInteger();
  cnt.Close();
  if (tipMov != QLatin1String("T")) throw erro(dmEstEstoque::kEstInsuficiente);
  // More than one group means that the two companies of the transfer do not share stock. This
  // limit is for "S" only; "G" is not bound to a group.
  if (valEst == QLatin1String("S") && empresas > 1) throw erro(dmEstEstoque::kEstInsuficiente);
  // A place marked VALESTINDEP = 'S' answers for its own stock, so the stock of other companies
  // cannot cover its shortage. With place 0 there is no place to look up and the test is skipped.
  if (valEst == QLatin1String("G") && codLocal != 0) {
    const QString indep =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT VALESTINDEP FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                         {{QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}}})
            .toString()
            .trimmed()
            .toUpper();
    if (indep == QLatin1String("S")) throw erro(dmEstEstoque::kEstInsuficiente);
  }
  if (valEst == QLatin1String("S") && codLocal != 0) {
    // The rows with the sequence and its negative are looked at together: for sequence 3 they are
    // 3 and -3. If they name two different places, the shared stock does not cover the item.
    const qint64 locais =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(DISTINCT CODLOCALORIG) FROM TGFITE WHERE NUNOTA = :NUNOTA "
                                        "AND (SEQUENCIA = :SEQUENCIA OR SEQUENCIA = :SEQNEG)"),
                         {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                          {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}},
                          {QStringLiteral("SEQNEG"), {-sequencia, db::FieldType::Integer}}})
            .toLongLong();
    if (locais > 1) throw erro(dmEstEstoque::kEstInsuficiente);
  }
}

// Fills the stock fields of an item from its operation type. RESERVA comes first because the
// branches below use it, then ATUALESTOQUE gets the sign of the movement (-1 exit, 0 none, 1 entry
// or reserve), and last come the two third-party fields. The sums of this module multiply the
// quantity by that sign, so a wrong value here shifts the stock at a date and the period movement.
void TDmEstComercial::DefineAtualEstoque(db::DataSet& top, db::DataSet& item, db::DataSet& cabecalho) {
  const QString atualEst = conv::TextoMaiusculo(top, "ATUALEST");
  const QString reserva = atualEst == QLatin1String("R") ? QStringLiteral("S") : QStringLiteral("N");
  item.FieldByName(QStringLiteral("RESERVA")).SetAsString(reserva);
  const QString usoProd = conv::TextoMaiusculo(item, "USOPROD");
  db::Field& atualEstoque = item.FieldByName(QStringLiteral("ATUALESTOQUE"));
  // The order of the branches matters. A postponed update wins over everything else while the
  // item's note status is "P", giving 0 even for an operation with "B". Reserves are left out of
  // this branch and of the next one, so they always reach the letter "R" and get 1.
  if (conv::TextoMaiusculo(top, "ADIARATUALEST") == QLatin1String("S") && conv::TextoMaiusculo(item, "STATUSNOTA") == QLatin1String("P") &&
      reserva == QLatin1String("N")) {
    atualEstoque.SetAsInteger(0);
  } else if (usoProd == QLatin1String("M") && reserva == QLatin1String("N")) {
    // For items used as "M" the operation has its own sign in ATUALESTMP, which is copied as it
    // stands and replaces the meaning of the ATUALEST letter.
    atualEstoque.SetAsInteger(top.FieldByName(QStringLiteral("ATUALESTMP")).AsInteger());
  } else if (atualEst == QLatin1String("B")) {
    atualEstoque.SetAsInteger(-1);
  } else if (atualEst == QLatin1String("N")) {
    atualEstoque.SetAsInteger(0);
  } else if (atualEst == QLatin1String("E") || atualEst == QLatin1String("R")) {
    atualEstoque.SetAsInteger(1);
  } else {
    // Any other letter leaves the item as it is; the field is still written.
    atualEstoque.SetValue(atualEstoque.Value());
  }

  // Stock of or at other parties. An empty letter counts as "N".
  QString terc = conv::TextoMaiusculo(top, "ATUALESTTERC");
  if (terc.isEmpty()) terc = QStringLiteral("N");
  db::Field& terceiros = item.FieldByName(QStringLiteral("TERCEIROS"));
  db::Field& atualEstTerc = item.FieldByName(QStringLiteral("ATUALESTTERC"));
  // USOPROD "S" switches third-party stock off whatever the operation says. In each branch both
  // fields are written together, so that no earlier letter stays beside a TERCEIROS of "N".
  if (terc == QLatin1String("N") || usoProd == QLatin1String("S")) {
    SetaValorCampo(terceiros, QStringLiteral("N"));
    SetaValorCampo(atualEstTerc, QStringLiteral("N"));
  } else if (terc == QLatin1String("P") || terc == QLatin1String("T")) {
    SetaValorCampo(terceiros, QStringLiteral("S"));
    SetaValorCampo(atualEstTerc, terc);
  } else {
    // Any other letter depends on the data: the item counts as third-party only if TGFEST already
    // has a row for this product, company, place, control and the partner of the header. There is
    // no neutral value in this query, so an item without a control must be looked up with the
    // blank that conv::OuEspaco supplies.
    queEstTerc->Close();
    queEstTerc->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(item.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    queEstTerc->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(item.FieldByName(QStringLiteral("CODEMP")).AsInteger());
    queEstTerc->ParamByName(QStringLiteral("CODLOCAL"))
        .SetAsInteger(item.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    queEstTerc->ParamByName(QStringLiteral("CONTROLE"))
        .SetAsString(conv::OuEspaco(item.FieldByName(QStringLiteral("CONTROLE")).AsString()));
    queEstTerc->ParamByName(QStringLiteral("CODPARC"))
        .SetAsInteger(cabecalho.FieldByName(QStringLiteral("CODPARC")).AsInteger());
    queEstTerc->Open();
    // The query is a COUNT, so it always has one row. The value is read before Close and kept,
    // since both fields below depend on it.
    const bool temLinha = queEstTerc->Fields(0).AsInteger() > 0;
    queEstTerc->Close();
    SetaValorCampo(terceiros, temLinha ? QStringLiteral("S") : QStringLiteral("N"));
    SetaValorCampo(atualEstTerc, temLinha ? terc : QStringLiteral("N"));
  }
}

// Finds the lot status of an item, from the cheapest answer to the most expensive one: the general
// switch, the product's setting, the movement type and direction, and only then the note's
// operation type. "N" means that the lot status is not used, and it is also the value that
// switches off the status filter in the stock queries.
QString TDmEstComercial::getStatusLote(const QString& tipMov, qint64 nuNota, int codProd, int atualEstoque,
                                       const QString& reserva) {
  const QString mov = tipMov.trimmed().toUpper();
  // The empty type is refused before the general switch is tested, so a faulty call shows up even
  // where lot status is not in use.
  if (mov.isEmpty()) throw Exception(QStringLiteral("TipMov passado vazio ao método TDmEst.getStatusLote"));
  if (!dm_.ChavesDV.ControlaStatusLote) return QStringLiteral("N");
  // The product's lot-status setting, from the product cache (unknown
  // products: "N").
  const QString usa = CriarDmProd().UsaStatusLote(codProd).trimmed().toUpper();
  if (usa.isEmpty() || usa == QLatin1String("N")) return QStringLiteral("N");
  // Types "C" and "O" get "Q" whatever their direction. The next test gives the same status to any
  // other type that enters stock without being a reserve.
  if (mov == QLatin1String("C") || mov == QLatin1String("O")) return QStringLiteral("Q");
  if (reserva.trimmed().toUpper() == QLatin1String("N") && atualEstoque == 1) return QStringLiteral("Q");
  AbreTOPNota(nuNota);
  // Without a header or an operation type the result is an empty text, which differs from "N".
  // EstoqueNaData and ValidaEstoque turn an empty status into "N" themselves.
  if (!queTGFTOP->Active() || queTGFTOP->IsEmpty()) return QString();
  return queTGFTOP->FieldByName(QStringLiteral("STATUSBAIXAEST")).AsString().trimmed();
}

// Brings queTGFCAB to the note and queTGFTOP to its operation type, opening each only when its key
// changed. While the same note stays open its header is not read again, so a change saved in the
// meantime is not seen here until the query is closed or another note is asked for.
void TDmEstComercial::AbreTOPNota(qint64 nuNota) {
  dmEstEstoque::EstEstado& e = dmEstEstoque::EstEstados()[this];
  if (!queTGFCAB->Active() || e.notaCab != nuNota) {
    queTGFCAB->Close();
    queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queTGFCAB->Open();
    e.notaCab = nuNota;
  }
  // The operation type is closed so that the data of the previous note is not taken for this one.
  // Callers therefore test Active before they read queTGFTOP.
  if (queTGFCAB->IsEmpty()) {
    queTGFTOP->Close();
    e.topCod = -1;
    return;
  }
  AbreTOP(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
}

void TDmEstComercial::AbreTOP(int codTipOper, TDateTime dhAlter) {
  dmEstEstoque::EstEstado& e = dmEstEstoque::EstEstados()[this];
  // Code and version must both match, because two notes with the same operation code may point to
  // different versions of it.
  if (queTGFTOP->Active() && e.topCod == codTipOper && e.topDh == dhAlter) return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
  queTGFTOP->Open();
  // The key is stored after Open, so a failed opening does not leave a key that claims the new
  // rows were read.
  e.topCod = codTipOper;
  e.topDh = dhAlter;
}

// ---- stock at a date and movement in a period --------------------------------------

double TDmEstComercial::EstoqueNaData(int codEmp, int codLocal, int codProd, int codParc, const QString& controle,
                                      const QString& statusLote) {
  // Starts from the present stock and takes back what moved after DataEstoque. If there are 100
  // now and the later movements add up to +30 and -10, the result is 100 - 20 = 80. The members
  // DataEstoque, SomaEstoque and SomaReservado must be set before the call.
  dmEstEstoque::EstEstado& e = dmEstEstoque::EstEstados()[this];
  const QString ctrl = conv::OuEspaco(controle);
  const QString status = statusLote.trimmed().isEmpty() ? QStringLiteral("N") : statusLote.trimmed();
  const QVariantList chave{codEmp, codLocal, codProd, codParc, ctrl, status};
  // The key needs no date and no flags: the present stock does not depend on the date, and both
  // sums are read each time, so the flags only choose between them below. While the key stays the
  // same, the stock is not read again.
  if (!queEst->Active() || e.chaveEst != chave) {
    queEst->Close();
    queEst->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    queEst->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    queEst->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    queEst->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
    queEst->ParamByName(QStringLiteral("CONTROLE")).SetAsString(ctrl);
    queEst->ParamByName(QStringLiteral("STATUSLOTE")).SetAsString(status);
    queEst->Open();
    e.chaveEst = chave;
  }
  const double estoque = queEst->FieldByName(QStringLiteral("ESTOQUE")).AsFloat();
  const double reservado = queEst->FieldByName(QStringLiteral("RESERVADO")).AsFloat();
  // Both flags give the stock less the reserve, SomaReservado alone gives the reserve, and in the
  // other cases the stock stands. With 100 in stock and 15 reserved these are 85, 15 and 100.
  double base = estoque;
  if (SomaReservado && SomaEstoque)
    base = estoque - reservado;
  else if (SomaReservado)
    base = reservado;

  db::Query& mov = *e.queMovEst;
  if (!movtoAdaptado_) {
    // Our engines read COALESCE; the other kinds keep their own texts.
    const bool nossa = dm_.dba.GetEngine() == db::Engine::SQLite || dm_.dba.GetEngine() == db::Engine::PostgreSQL;
    QString linha = dmEstEstoque::kEstLinhaDataPortavel;
    if (!nossa) {
      if (dm_.BancoInterbase)
        linha = dmEstEstoque::kEstLinhaDataInterbase;
      else if (dm_.BancoOracle)
        linha = dmEstEstoque::kEstLinhaDataOracle;
      else
        linha = dmEstEstoque::kEstLinhaDataSqlServer;
    }
    mov.Close();
    // Index 4 is the date line in the list given by CriaConsultasEstoque. A line inserted before
    // it there would make this replace the wrong part of the query. The query is closed first and
    // the flag keeps the change to one time per object.
    mov.SQL[4] = linha;
    movtoAdaptado_ = true;
  }
  // A negative value means that the parameter was not read yet. It is then kept for the life of
  // the object, and the query leaves out notes numbered below it.
  if (inicioContEst_ < 0) inicioContEst_ = dm_.ParamInteiro(QStringLiteral("INICIOCONTEST"));
  // Equal flags leave the reserve filter open. Otherwise only the movements of the chosen kind are
  // taken: "S" for reserves, "N" for the rest.
  const QString reserva = SomaReservado == SomaEstoque ? QStringLiteral("*")
                          : SomaReservado              ? QStringLiteral("S")
                                                       : QStringLiteral("N");
  const TDateTime data = std::floor(DataEstoque);
  // Unlike the first key, this one includes the reserve filter, the date and the first note, since
  // all three are bound to the query and the members behind them can change between two calls.
  const QVariantList chaveMov{codEmp, codLocal, codProd, codParc, ctrl, status, reserva, data, inicioContEst_};
  if (!mov.Active() || e.chaveMovEst != chaveMov) {
    mov.Close();
    // For a stock date of 30 June the second limit is 2 March: a note negotiated on or before that
    // day is left out even if it entered or left after the stock date. The limit bounds the notes
    // that have to be read.
    mov.ParamByName(QStringLiteral("DTESTOQUE")).SetAsDate(data);
    // The window is 120 days although the parameter keeps its old name.
    mov.ParamByName(QStringLiteral("DTMOV60")).SetAsDate(data - 120);
    mov.ParamByName(QStringLiteral("INICIOCONTEST")).SetAsInteger(inicioContEst_);
    mov.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    mov.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    mov.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
    mov.ParamByName(QStringLiteral("CONTROLE")).SetAsString(ctrl);
    mov.ParamByName(QStringLiteral("STATUSLOTE")).SetAsString(status);
    mov.ParamByName(QStringLiteral("RESERVA")).SetAsString(reserva);
    mov.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    mov.Open();
    e.chaveMovEst = chaveMov;
  }
  const double movimento = mov.FieldByName(QStringLiteral("QTD")).AsFloat();
  // Rounding to four decimals keeps sums of fractional quantities from giving results such as
  // 0.00000001 where the balance is zero.
  return Arredonda(base - movimento, 4);
}

double TDmEstComercial::MovimentoPeriodo(int codEmp, int codLocal, int codProd, int codParc, const QString& tipo,
                                         const QString& controle, const QString& tipMovs) {
  // The movement types come as a list of letters ("V,C", "'V','C'", "V C"):
  // each one is checked and bound, never written into the text.
  QStringList letras;
  // The list is split at commas, semicolons and blanks, and empty pieces are dropped. "'V','C'"
  // gives V and C, while "VC" without a separator is one piece of two letters and is refused. An
  // empty list means every type.
  for (QString t : tipMovs.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
    t.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    t = t.trimmed().toUpper();
    if (t.isEmpty()) continue;
    if (t.size() != 1 || !t.at(0).isLetter())
      throw Exception(QStringLiteral("Tipo de movimento inválido na lista: %1").arg(t));
    letras << t;
  }
  // The query is closed before its text changes, and the lines of an earlier call are removed.
  // Otherwise two calls with types would leave two IN conditions that both have to hold.
  queMovto->Close();
  while (queMovto->SQL.size() > linhasMovto_) queMovto->SQL.removeLast();
  if (!letras.isEmpty()) {
    QStringList marcas;
    // One parameter per letter, numbered from 0: two letters give "IN (:TIPMOV0, :TIPMOV1)". The
    // loop before Open must bind the same names.
    for (int i = 0; i < letras.size(); ++i) marcas << QStringLiteral(":TIPMOV%1").arg(i);
    queMovto->SQL << QStringLiteral("AND CAB.TIPMOV IN (%1)").arg(marcas.join(QStringLiteral(", ")));
  }
  const QString t = tipo.trimmed().toUpper();
  // "E" keeps entries and "S" keeps exits. Any other text gives 0, which takes both directions and
  // returns their net value.
  const int atualEst = t == QLatin1String("E") ? 1 : t == QLatin1String("S") ? -1 : 0;
  queMovto->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queMovto->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  queMovto->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queMovto->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queMovto->ParamByName(QStringLiteral("CONTROLE"))
      .SetAsString(controle.trimmed().isEmpty() ? QStringLiteral("*") : controle);
  queMovto->ParamByName(QStringLiteral("ATUALEST")).SetAsInteger(atualEst);
  queMovto->ParamByName(QStringLiteral("DATINI")).SetAsDate(std::floor(DataIniMovto));
  queMovto->ParamByName(QStringLiteral("DATFIM")).SetAsDate(std::floor(DataFimMovto));
  for (int i = 0; i < letras.size(); ++i)
    queMovto->ParamByName(QStringLiteral("TIPMOV%1").arg(i)).SetAsString(letras.at(i));
  queMovto->Open();
  const double qtd = queMovto->FieldByName(QStringLiteral("QTD")).AsFloat();
  queMovto->Close();
  // Exits are stored with a negative sign, so exits of 5 and 3 add up to -8 and are returned as 8.
  // The net value of both directions keeps its sign.
  return atualEst == -1 ? std::fabs(qtd) : qtd;
}

qint64 TDmEstComercial::SaldoEstoqueData(int codEmp, int codLocal, const QString& statusLote, const QString& controle,
                                         int codParc, int codProd) {
  // The parameters come in another order than EstoqueNaData takes them, and several are plain
  // integers, so a swapped pair would compile and give the stock of something else.
  return num::ParaMoeda(EstoqueNaData(codEmp, codLocal, codProd, codParc, controle, statusLote));
}

double TDmEstComercial::MovimentoEstoquePeriodo(int codEmp, int codLocal, const QString& tipMovs,
                                                const QString& controle, const QString& tipo, int codParc,
                                                int codProd) {
  // The order of the arguments changes here too: tipo is the direction and tipMovs the list of
  // types. Both are texts, so the compiler does not notice an exchange.
  return MovimentoPeriodo(codEmp, codLocal, codProd, codParc, tipo, controle, tipMovs);
}

// ---- lens lots ----------------------------------------------------------------------

QString TDmEstComercial::DescrControleLente(int codProd, const QString& controle) {
  // Turns a lens lot into a readable text with a label before each measure. A product without a
  // lens row, or a control without measures in TOTCON, gets its control back unchanged, so the
  // method can be called for any product.
  const QVariant grupo = dm_.dba.SelectValue(QStringLiteral("SELECT GRUPOLENTE FROM TOTLEN WHERE CODPROD = :CODPROD"),
                                              {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}});
  if (!grupo.isValid()) return controle;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT DIAMETRO, BASE, ADICAO, OLHO FROM TOTCON"),
                      QStringLiteral("WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  q.Open();
  if (q.IsEmpty()) return controle;
  const QString g = grupo.toString().trimmed().toUpper();
  // The measures are shown in hundredths without a decimal point: a base of -2.25 becomes -225
  // before it is formatted.
  const double base = q.FieldByName(QStringLiteral("BASE")).AsFloat() * 100;
  const double adicao = q.FieldByName(QStringLiteral("ADICAO")).AsFloat() * 100;
  QString texto = QStringLiteral("D") + os::FormatFloat(QStringLiteral("00"), q.FieldByName(QStringLiteral("DIAMETRO")).AsFloat());
  // The labels depend on the group. "B" shows E for the base and C for the addition, "C" shows E
  // and A, and the other groups show B and A.
  texto += (g == QLatin1String("B") || g == QLatin1String("C")) ? QStringLiteral(" E") : QStringLiteral(" B");
  if (g != QLatin1String("B")) {
    texto += os::FormatFloat(QStringLiteral("0000"), base) + QStringLiteral(" A") +
             os::FormatFloat(QStringLiteral("0000"), adicao);
  } else {
    // The mask for a negative base has one digit less because the minus sign takes that place:
    // 2.25 gives 00225 and -2.25 gives -0225, both five characters.
    texto += os::FormatFloat(base < 0 ? QStringLiteral("0000") : QStringLiteral("00000"), base) + QStringLiteral(" C") +
             os::FormatFloat(QStringLiteral("000"), adicao);
  }
  return texto + QLatin1Char(' ') + q.FieldByName(QStringLiteral("OLHO")).AsString().trimmed();
}

QString TDmEstComercial::MontaControleLente(const QString& olho, const QString& grupoLente, double diametro,
                                            double base, double adicao) {
  // Builds the lot code itself, without labels or blanks. For group "B", diameter 14, base -2.25,
  // addition -0.75 and eye "D", the parts are 14, -0225, 075 and D, which join to 14-0225075D. The
  // fixed widths are what keeps the parts apart, so a mask cannot change without changing the
  // codes.
  QString texto = os::FormatFloat(QStringLiteral("00"), diametro);
  if (grupoLente.trimmed().toUpper() == QLatin1String("B")) {
    // The addition of group "B" is written without its sign, in three digits. The other groups
    // keep the sign and use four.
    texto += os::FormatFloat(base < 0 ? QStringLiteral("0000") : QStringLiteral("00000"), base * 100) +
             os::FormatFloat(QStringLiteral("000"), std::fabs(adicao) * 100);
  } else {
    texto += os::FormatFloat(QStringLiteral("0000"), base * 100) + os::FormatFloat(QStringLiteral("0000"), adicao * 100);
  }
  return texto + olho;
}

// ---- releases ------------------------------------------------------------------------

bool TDmEstComercial::VerificaLiberacao(qint64 nuNota, int evento, double& liberado, double valor, double limite,
                                        const QString& nome, int sequencia, const QString& descricao,
                                        bool checarReprovada) {
  Q_UNUSED(nome);
  // Items and notes of a complementary operation need no release. The full value is reported as
  // released, and neither the stored rows nor the request dialog is touched.
  if (EhNFComplementar(nuNota)) {
    liberado = valor;
    return true;
  }
  // The event decides whether the release belongs to an item or to the note header. The table name
  // is part of the search and of the request stored below, so an event moved between the two
  // groups would no longer find its earlier releases.
  static const QList<int> eventosItem{25, 27, 36, 37, 38, 40, 46};
  const QString tabela = eventosItem.contains(evento) ? QStringLiteral("TGFITE") : QStringLiteral("TGFCAB");
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT VLRLIBERADO, REPROVADO, OBSERVACAO, DHLIB, CODUSULIB FROM TSILIB"),
                      QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA"),
                      QStringLiteral("AND TABELA = :TABELA")};
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.ParamByName(QStringLiteral("TABELA")).SetAsString(tabela);
  q.Open();
  bool resultado = false;
  if (!q.IsEmpty()) {
    // A rejected request stops the caller with its own message only if checarReprovada is set.
    // Without it the row is read on like any other.
    if (checarReprovada && conv::TextoMaiusculo(q, "REPROVADO") == QLatin1String("S")) throw Exception(dmEstEstoque::kEstReprovada);
    // A release given on the order counts only on an approved row.
    const bool aprovada = !q.FieldByName(QStringLiteral("DHLIB")).IsNull() &&
                          q.FieldByName(QStringLiteral("CODUSULIB")).AsInteger() != 0;
    // For these two events the text in the observation releases the whole value, whatever amount
    // the row holds. An approved row has both a date and a user.
    if ((evento == 27 || evento == 21) && aprovada &&
        q.FieldByName(QStringLiteral("OBSERVACAO")).AsString().trimmed() == dmEstEstoque::kEstOrdemLiberada) {
      liberado = valor;
      resultado = true;
    }
    const double vlrLiberado = q.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat();
    // liberado is also an input: the amount the caller already has is only replaced by a larger
    // one, and a stored release that is not larger does not make the answer true.
    if (vlrLiberado > liberado) {
      liberado = vlrLiberado;
      resultado = true;
    }
  }
  q.Close();
  // A partial release is not enough. With 10 needed and 4 released, the request is stored with
  // both amounts and the answer goes back to false. After a request liberado holds the full value
  // as well, so callers must go by the return value and not by the amount.
  if (liberado < valor) {
    SolicitLibLimite().RegistrarSolicitacao(nuNota, evento, tabela, num::Dec(valor), num::Dec(liberado),
                                            num::Dec(limite).Arredonda(2), true, sequencia, descricao);
    liberado = valor;
    resultado = false;
  }
  return resultado;
}

// The parameter answers for the whole system and is tested first. Otherwise the answer is yes when
// the query finds at least one product group that asks for releases.
bool TDmEstComercial::PedeLiberacao() {
  if (dm_.ParamLogico(QStringLiteral("ACEITACSENHA")) == QLatin1String("S")) return true;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM TGFGRU GRU WHERE GRU.PEDIRLIB = 'S'"),
                      QStringLiteral("/* INICIO CERTIFICACAO TGFGRU=GRU */"), QStringLiteral("/* FIM CERTIFICACAO */")};
  q.setObjectName(QStringLiteral("quePedeLiberacao"));
  // The query is handed over with the logged user after its text and name are set and before it is
  // opened, so whatever is applied to it there takes part in the count.
  dm_.CertificaQuery(q, dm_.CodUsuLogado);
  q.Open();
  return q.Fields(0).AsInteger() > 0;
}

// ---- note helpers ---------------------------------------------------------------------

void TDmEstComercial::ExcluiItensFinanceiro(qint64 nuNota) {
  // The check comes before the transaction, so a refused note has neither its change mark nor its
  // rows touched.
  dmEstEstoque::EstRecusaTitulosMovimentados(dm_, nuNota);
  dm_.dba.InOwnTransaction([&] {
    // The mark is made in the same transaction as the deletions: the header shows the user and
    // time of the change only if the items and titles are really gone.
    MarcaAlteracaoNota(nuNota);
    const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = :NUNOTA"), p);
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA"), p);
  });
}

int TDmEstComercial::MarcaAlteracaoNota(qint64 nuNota, QDateTime* dtAlter) {
  // The time comes from the server, so notes changed at different workstations can be compared.
  // The same moment is written and handed to the caller, who may pass null if it is not needed.
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  if (dtAlter) *dtAlter = agora;
  return dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODUSU = :CODUSU, DTALTER = :DTALTER WHERE NUNOTA = :NUNOTA"),
                         {{QStringLiteral("CODUSU"), {dm_.CodUsuLogado, db::FieldType::Integer}},
                          {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}},
                          {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
}

void TDmEstComercial::MarcaUsuarioItemExcluido(qint64 nuNota, int sequencia) {
  // This only updates a row: the deleted item must already be in TGFITE_EXC, or nothing is marked.
  dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFITE_EXC SET CODUSU = :CODUSU WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("CODUSU"), {dm_.CodUsuLogado, db::FieldType::Integer}},
       {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
}

qint64 TDmEstComercial::ValorImpostoNota(int codImp, const QString& tipo) {
  const QString t = tipo.trimmed().toUpper();
  // "B" asks for the base, "V" for the value and "A" for the rate. Any other text gives 0 without
  // reading the database. The note is not a parameter: the member NotaImpostos must hold it before
  // the call.
  if (t != QLatin1String("B") && t != QLatin1String("A") && t != QLatin1String("V")) return 0;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT COUNT(*) AS QTD, SUM(BASE) AS BASE, SUM(VALOR) AS VALOR FROM TGFIMN"),
                      QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaImpostos);
  q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
  q.Open();
  // No rows, or a rate over a zero base, give 0.
  if (q.FieldByName(QStringLiteral("QTD")).AsInteger() == 0) return 0;
  // The rate is worked out over the sums, so larger bases weigh more. Rows with base 100 and value
  // 10 and with base 300 and value 50 give 60 / 400 * 100 = 15, not the simple average of 10 and
  // 16.67.
  const double base = q.FieldByName(QStringLiteral("BASE")).AsFloat();
  const double valor = q.FieldByName(QStringLiteral("VALOR")).AsFloat();
  double r = 0;
  if (t == QLatin1String("B"))
    r = base;
  else if (t == QLatin1String("V"))
    r = valor;
  else if (base != 0)
    r = valor / base * 100;
  return num::ParaMoeda(Arredonda(r, 4));
}

double TDmEstComercial::CalculaValorTotal(bool truncar, double quantidade, double vlrUnit) {
  const double total = quantidade * vlrUnit;
  // Truncation needs both the caller's request and the general setting; otherwise the total is
  // rounded. For 3 pieces at 1.999 the product 5.997 becomes 5.99 when truncated and 6.00 when
  // rounded.
  if (truncar && dm_.ChavesDV.TruncaTotalItem) return Trunca(total, 2);
  return Arredonda(total, 2);
}

bool TDmEstComercial::EhNFComplementar(qint64 nuNota) {
  // A note without a header or without its operation version gives an empty text and so counts as
  // not complementary.
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT TPO.COMPLEMENTO FROM TGFCAB CAB INNER JOIN TGFTOP TPO "
                                         "ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
                                         "WHERE CAB.NUNOTA = :NUNOTA"),
                          {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
             .toString()
             .trimmed()
             .toUpper() == QLatin1String("S");
}

bool TDmEstComercial::TemEntrega(qint64 nuNota, int sequencia) {
  // Without delivery rows the sum is null, which converts to 0 and answers no. Deliveries that
  // cancel each other out also answer no, because the sum is tested and not the number of rows.
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT SUM(QTDENTREGUE) FROM TGFDTP WHERE NUNOTA = :NUNOTA "
                                         "AND SEQUENCIA = :SEQUENCIA"),
                          {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                           {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}})
             .toDouble() > 0;
}

// Sequence 0 asks about the whole note. The query stays open on the rows found, and a second call
// with the same note and sequence uses them without reading again, so boxes stored in between are
// not seen.
bool TDmEstComercial::TemCaixas(qint64 nuNota, int sequencia) {
  dmEstEstoque::EstEstado& e = dmEstEstoque::EstEstados()[this];
  const QVariantList chave{nuNota, sequencia};
  if (!queTGFICX->Active() || e.chaveIcx != chave) {
    queTGFICX->Close();
    queTGFICX->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queTGFICX->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    queTGFICX->Open();
    e.chaveIcx = chave;
  }
  return !queTGFICX->IsEmpty();
}

void TDmEstComercial::RegistraEtapaOtica(qint64 nuNotaOrig, qint64 nuNota, int seqOtica) {
  // The step is looked up by its optical sequence. When there is none, the conversion gives 0 and
  // the record is kept under step 0.
  const qint64 codEtapa =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT CODETAPA FROM TGFETA WHERE SEQOTICA = :SEQOTICA"),
                       {{QStringLiteral("SEQOTICA"), {seqOtica, db::FieldType::Integer}}})
          .toLongLong();
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUNOTAORIG"), {nuNotaOrig, db::FieldType::Integer}},
                                                    {QStringLiteral("SEQOTICA"), {seqOtica, db::FieldType::Integer}},
                                                    {QStringLiteral("CODETAPA"), {codEtapa, db::FieldType::Integer}}};
  // The key is the source note, the sequence and the step. The generated note is not part of it,
  // so a second call for the same step writes nothing even with another nuNota, and the first
  // record stays.
  const qint64 existe = dm_.dba
                            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFSTA WHERE NUNOTAORIG = :NUNOTAORIG "
                                                        "AND SEQOTICA = :SEQOTICA AND CODETAPA = :CODETAPA"),
                                         chave)
                            .toLongLong();
  if (existe > 0) return;
  // The list is copied because the insert needs the same three key values plus the note, user and
  // time, while chave itself is constant.
  auto p = chave;
  p << qMakePair(QStringLiteral("NUNOTA"), db::BoundValue{nuNota, db::FieldType::Integer})
    << qMakePair(QStringLiteral("CODUSU"), db::BoundValue{dm_.CodUsuLogado, db::FieldType::Integer})
    << qMakePair(QStringLiteral("DTALTER"),
                 db::BoundValue{os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime});
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFSTA (NUNOTAORIG, CODETAPA, NUNOTA, CODUSU, SEQOTICA, DTALTER) "
                                 "VALUES (:NUNOTAORIG, :CODETAPA, :NUNOTA, :CODUSU, :SEQOTICA, :DTALTER)"),
                  p);
}

void TDmEstComercial::ExcluiFaturaFrete(qint64 nuNotaOrig, qint64 numero, double vlrNota, TDateTime dtEmissao) {
  // Without a source note there is nothing to look for, and the call ends before any query.
  if (nuNotaOrig <= 0) return;
  db::Query q(nullptr, &dm_.dba);
  // Finds the purchase notes ("C") linked to the source note whose freight document has this
  // number, value and issue date. The source note itself is left out, and DISTINCT keeps a note
  // with several links from appearing more than once.
  q.SQL = QStringList{QStringLiteral("SELECT DISTINCT CAB.NUNOTA FROM TGFVAR LNK"),
                      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = LNK.NUNOTA"),
                      QStringLiteral("INNER JOIN TGFNCT NCT ON NCT.NUNOTA = CAB.NUNOTA"),
                      QStringLiteral("WHERE LNK.NUNOTAORIG = :NUNOTAORIG AND LNK.NUNOTA <> :NUNOTAORIG"),
                      QStringLiteral("AND CAB.TIPMOV = 'C' AND NCT.NUMERO = :NUMERO AND NCT.VLRNOTA = :VLRNOTA"),
                      QStringLiteral("AND NCT.DTEMISSAO = :DTEMISSAO")};
  q.ParamByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(nuNotaOrig);
  q.ParamByName(QStringLiteral("NUMERO")).SetAsInteger(numero);
  q.ParamByName(QStringLiteral("VLRNOTA")).SetAsFloat(vlrNota);
  q.ParamByName(QStringLiteral("DTEMISSAO")).SetAsDate(std::floor(dtEmissao));
  q.Open();
  // The numbers are collected and the query closed before anything is deleted, because the
  // deletions below change the very tables the query reads.
  QList<qint64> notas;
  for (q.First(); !q.Eof(); q.Next()) notas << q.Fields(0).AsInteger();
  q.Close();
  // All notes are checked before the first one is deleted. One note with a settled title stops the
  // call and leaves the others in place too.
  for (qint64 n : notas) dmEstEstoque::EstRecusaTitulosMovimentados(dm_, n);
  dm_.dba.InOwnTransaction([&] {
    // The rows that point to the note go first and the header last. All the notes share one
    // transaction, so a failure at any of them brings back the ones before it.
    for (qint64 n : notas) {
      const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), {n, db::FieldType::Integer}}};
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA"), p);
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = :NUNOTA"), p);
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA"), p);
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFNCT WHERE NUNOTA = :NUNOTA"), p);
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), p);
    }
  });
}

bool TDmEstComercial::UsaTabelasErr() {
  // The _ERR copies of notes exist only on Oracle databases, never on ours.
  errProvado_ = true;
  usaErr_ = false;
  return usaErr_;
}

// ---- the local product table ------------------------------------------------------------

namespace {
namespace dmEstEstoque {

// The order matters: CODPROD must stay first, because the update skips the first column and uses
// it as the key. Each name must exist in the server query and in the local table. PRECO and
// DTVIGORPRECO are not in the list, so a refresh of the product data leaves the stored price
// alone.
const char* const kEstColunasOffLine[] = {"CODPROD",   "DESCRPROD",       "REFERENCIA", "DECVLR",     "DECQTD",
                                          "MARCA",     "CODVOL",          "CODGRUPOPROD", "DESCMAX",  "PESOLIQ",
                                          "PESOBRUTO", "AGRUPMIN",        "COMPLDESC",  "PROMOCAO",   "CARACTERISTICAS",
                                          "TIPCONTEST", "TITCONTEST",     "USOPROD",    "LOCALIZACAO", "CODMOEDA",
                                          "DESCRGRUPOPROD", "DTALTER",    "REFFORN",    "QTDEMB",     "CODFISIPI"};

// Values are bound by position, so they must come in the order of the question marks. Both a text
// that cannot be prepared and a failed execution throw, which lets the caller roll the refresh
// back.
void EstLocalExec(QSqlDatabase& db, const QString& sql, const QVariantList& valores = {}) {
  QSqlQuery q(db);
  if (!q.prepare(sql)) throw Exception(QStringLiteral("Tabela local de produtos: %1").arg(q.lastError().text()));
  for (const QVariant& v : valores) q.addBindValue(v);
  if (!q.exec()) throw Exception(QStringLiteral("Tabela local de produtos: %1").arg(q.lastError().text()));
}

// Creates the local tables when they cannot be read: the products with
// their price, and the one row that keeps the time of the last refresh.
void EstLocalPrepara(QSqlDatabase& db) {
  QSqlQuery teste(db);
  // The condition 1 = 0 returns no rows, so this only proves that the file has both tables and
  // these columns. A table of an older layout fails the test just like a new, empty file.
  if (teste.exec(QStringLiteral("SELECT CODPROD, PRECO, DTVIGORPRECO FROM TGFPRO WHERE 1 = 0")) &&
      teste.exec(QStringLiteral("SELECT DHATUALIZACAO FROM ATUALIZACAO WHERE 1 = 0")))
    return;
  // Both tables are dropped even if only one failed. Losing the refresh time along with the
  // products makes the caller read every product again; keeping it would leave the new table with
  // only the recent changes.
  EstLocalExec(db, QStringLiteral("DROP TABLE IF EXISTS TGFPRO"));
  EstLocalExec(db, QStringLiteral("DROP TABLE IF EXISTS ATUALIZACAO"));
  EstLocalExec(db, QStringLiteral(
                       "CREATE TABLE TGFPRO (CODPROD INTEGER NOT NULL PRIMARY KEY, DESCRPROD VARCHAR(40), "
                       "REFERENCIA VARCHAR(15), DECVLR SMALLINT, DECQTD SMALLINT, MARCA VARCHAR(20), CODVOL VARCHAR(2), "
                       "CODGRUPOPROD INTEGER, DESCMAX FLOAT, PESOLIQ FLOAT, PESOBRUTO FLOAT, AGRUPMIN FLOAT, "
                       "COMPLDESC VARCHAR(40), PROMOCAO CHAR(1), CARACTERISTICAS TEXT, TIPCONTEST CHAR(1), "
                       "TITCONTEST VARCHAR(15), USOPROD CHAR(1), LOCALIZACAO VARCHAR(15), CODMOEDA SMALLINT, "
                       "DESCRGRUPOPROD VARCHAR(40), DTALTER TIMESTAMP, REFFORN VARCHAR(30), QTDEMB INTEGER, "
                       "CODFISIPI VARCHAR(10), PRECO FLOAT, DTVIGORPRECO TIMESTAMP)"));
  // The indexes ignore the case of ASCII letters, so they serve searches and orderings that use
  // the same NOCASE comparison.
  EstLocalExec(db, QStringLiteral("CREATE INDEX iDESCREF ON TGFPRO (DESCRPROD COLLATE NOCASE, REFERENCIA COLLATE NOCASE)"));
  EstLocalExec(db, QStringLiteral("CREATE INDEX iREF ON TGFPRO (REFERENCIA COLLATE NOCASE)"));
  EstLocalExec(db, QStringLiteral("CREATE INDEX iMARCA ON TGFPRO (MARCA COLLATE NOCASE)"));
  EstLocalExec(db, QStringLiteral("CREATE TABLE ATUALIZACAO (ID INTEGER NOT NULL PRIMARY KEY, DHATUALIZACAO TIMESTAMP)"));
}

// With the year first and fixed widths, the order of the texts is the order of the times. The
// price step relies on this when it compares versions as texts, and the refresh time is read back
// with the same format.
QString EstTextoData(TDateTime d) { return os::ToQDateTime(d).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace dmEstEstoque
}  // namespace

void TDmEstComercial::AtualizaProdutosOffLine(bool atualizarPrecos, bool todos) {
  // The address makes the connection name different for each module object, so two of them do not
  // replace each other's connection.
  const QString nomeConexao = QStringLiteral("DV_PRODUTOS_OFFLINE_%1").arg(reinterpret_cast<quintptr>(this));
  {
    // The inner block ends the life of the database handle and of the queries on it. Qt requires
    // that none is in use when removeDatabase is called after the block.
    QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nomeConexao);
    local.setDatabaseName(QDir(PastaOffLine).filePath(QStringLiteral("TGFPRO.db")));
    // Closes the file on every way out of the block, exceptions included. It is declared before
    // the queries, so they are destroyed first and the file is closed after them.
    struct Fecha {
      QSqlDatabase& db;
      ~Fecha() {
        if (db.isOpen()) db.close();
      }
    } fecha{local};
    if (!local.open())
      throw Exception(QStringLiteral("Tabela local de produtos: %1").arg(local.lastError().text()));
    dmEstEstoque::EstLocalPrepara(local);

    // The reference is the time of the last refresh (none: every product).
    QSqlQuery ref(local);
    ref.exec(QStringLiteral("SELECT DHATUALIZACAO FROM ATUALIZACAO WHERE ID = 1"));
    // A refresh row without a time counts like no row at all, and then the product query gets no
    // date condition.
    const bool temReferencia = ref.next() && !ref.value(0).isNull();
    const TDateTime referencia =
        temReferencia ? os::FromQDateTime(QDateTime::fromString(ref.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                      : 0;
    ref.finish();
    // The time is taken before the products are read. A product changed on the server while this
    // runs has a later DTALTER and is picked up by the next refresh; a time taken at the end would
    // skip it.
    const TDateTime agora = dm_.DataHoraServidor();

    db::Query pro(nullptr, &dm_.dba);
    pro.SQL = QStringList{
        QStringLiteral("SELECT PRO.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA, PRO.DECVLR, PRO.DECQTD, PRO.MARCA, PRO.CODVOL,"),
        QStringLiteral("  PRO.CODGRUPOPROD, PRO.DESCMAX, PRO.PESOLIQ, PRO.PESOBRUTO, PRO.AGRUPMIN, PRO.COMPLDESC,"),
        QStringLiteral("  PRO.PROMOCAO, PRO.CARACTERISTICAS, PRO.TIPCONTEST, PRO.TITCONTEST, PRO.USOPROD,"),
        QStringLiteral("  PRO.LOCALIZACAO, PRO.CODMOEDA, GRU.DESCRGRUPOPROD, PRO.DTALTER, PRO.REFFORN, PRO.QTDEMB,"),
        QStringLiteral("  IPI.CODFISIPI, PRO.ATIVO"),
        QStringLiteral("FROM TGFPRO PRO LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
        QStringLiteral("LEFT JOIN TGFIPI IPI ON IPI.CODIPI = PRO.CODIPI")};
    // A product changed in the very second of the last refresh is read again.
    if (temReferencia) {
      pro.SQL << QStringLiteral("WHERE PRO.DTALTER >= :REFERENCIA");
      pro.ParamByName(QStringLiteral("REFERENCIA")).SetAsDateTime(referencia);
    }
    pro.Open();
    QList<qint64> alterados;
    // The transaction makes the refresh all or nothing, and it also spares SQLite one commit per
    // product.
    if (!local.transaction()) throw Exception(QStringLiteral("Tabela local de produtos: %1").arg(local.lastError().text()));
    try {
      QStringList marcas;
      for (size_t i = 0; i < std::size(dmEstEstoque::kEstColunasOffLine); ++i) marcas << QStringLiteral("?");
      QStringList colunas;
      for (const char* c : dmEstEstoque::kEstColunasOffLine) colunas << QLatin1String(c);
      // The join puts " = ?" after each column but the last, which gets it from the added text:
      // "DESCRPROD = ?, REFERENCIA = ?, ... CODFISIPI = ? WHERE CODPROD = ?". The key is thus the
      // last value to bind.
      const QString atualiza = QStringLiteral("UPDATE TGFPRO SET %1 WHERE CODPROD = ?")
                                   .arg(colunas.mid(1).join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?"));
      const QString insere = QStringLiteral("INSERT INTO TGFPRO (%1) VALUES (%2)")
                                 .arg(colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
      for (pro.First(); !pro.Eof(); pro.Next()) {
        const qint64 codProd = pro.FieldByName(QStringLiteral("CODPROD")).AsInteger();
        // A product that is no longer active leaves the local table. It is also kept out of
        // alterados, so no price is looked up for it.
        if (pro.FieldByName(QStringLiteral("ATIVO")).AsString().trimmed().toUpper() != QLatin1String("S")) {
          dmEstEstoque::EstLocalExec(local, QStringLiteral("DELETE FROM TGFPRO WHERE CODPROD = ?"), {codProd});
          continue;
        }
        QVariantList valores;
        for (const char* c : dmEstEstoque::kEstColunasOffLine) {
          db::Field& f = pro.FieldByName(QLatin1String(c));
          // An empty QVariant stores NULL, so an unknown value does not turn into 0 or an empty
          // text. DTALTER is written as text in the common format.
          if (f.IsNull())
            valores << QVariant();
          else if (qstrcmp(c, "DTALTER") == 0)
            valores << dmEstEstoque::EstTextoData(f.AsDateTime());
          else
            valores << f.Value();
        }
        QSqlQuery existe(local);
        existe.prepare(QStringLiteral("SELECT 1 FROM TGFPRO WHERE CODPROD = ?"));
        existe.addBindValue(codProd);
        existe.exec();
        const bool ha = existe.next();
        existe.finish();
        if (ha) {
          // The values are in column order with the key first. The update needs the key at the
          // end, so it is cut from the front and added again after the others.
          QVariantList v = valores.mid(1);
          v << codProd;
          dmEstEstoque::EstLocalExec(local, atualiza, v);
        } else {
          dmEstEstoque::EstLocalExec(local, insere, valores);
        }
        alterados << codProd;
      }
      pro.Close();

      if (atualizarPrecos) {
        // The default table's version valid today.
        db::Query tab(nullptr, &dm_.dba);
        // The newest start date comes first, so the first row is the version in force and later
        // versions are already left out. Without such a row no price is changed, but the refresh
        // still completes.
        tab.SQL = QStringList{QStringLiteral("SELECT NUTAB, DTVIGOR FROM TGFTAB WHERE CODTAB = 0 AND DTVIGOR <= :DATA"),
                              QStringLiteral("ORDER BY DTVIGOR DESC")};
        tab.ParamByName(QStringLiteral("DATA")).SetAsDateTime(dm_.DataServidor());
        tab.Open();
        if (!tab.IsEmpty()) {
          const int nuTab = static_cast<int>(tab.FieldByName(QStringLiteral("NUTAB")).AsInteger());
          const QString dtVigor = dmEstEstoque::EstTextoData(tab.FieldByName(QStringLiteral("DTVIGOR")).AsDateTime());
          tab.Close();
          // Every product, or those changed now or priced under an older
          // version (the local DTALTER stays the product's).
          QSqlQuery lista(local);
          // The products to price are gathered first and the cursor is finished before the
          // updates, so the table is not changed while it is being read.
          lista.exec(QStringLiteral("SELECT CODPROD, PRECO, DTVIGORPRECO FROM TGFPRO"));
          QList<QPair<qint64, QVariant>> aPrecificar;
          while (lista.next()) {
            const qint64 codProd = lista.value(0).toLongLong();
            const QString vigor = lista.value(2).toString();
            // A product inserted by a run without prices has a null DTVIGORPRECO, so it is priced
            // the next time prices are asked. The text comparison puts "2024-01-01 00:00:00"
            // before "2024-03-01 00:00:00" as it should.
            if (todos || alterados.contains(codProd) || lista.value(2).isNull() || vigor < dtVigor)
              aPrecificar << qMakePair(codProd, lista.value(1));
          }
          lista.finish();
          const TDateTime hoje = dm_.DataServidor();
          for (const auto& p : aPrecificar) {
            // The price is rounded to four decimals before it is compared with the stored one,
            // which was rounded the same way. An unrounded value could differ in the last digits
            // and look like a new price.
            const double preco = Arredonda(ObtemPrecoProduto(nuTab, static_cast<int>(p.first), hoje), 4);
            // An unchanged price still gets the new version date. Without it the product would
            // look priced under an older version and be looked up again at each refresh.
            if (p.second.isNull() || p.second.toDouble() != preco)
              dmEstEstoque::EstLocalExec(local, QStringLiteral("UPDATE TGFPRO SET PRECO = ?, DTVIGORPRECO = ? WHERE CODPROD = ?"),
                           {preco, dtVigor, p.first});
            else
              dmEstEstoque::EstLocalExec(local, QStringLiteral("UPDATE TGFPRO SET DTVIGORPRECO = ? WHERE CODPROD = ?"),
                           {dtVigor, p.first});
          }
        }
      }
      // The table is emptied so that it keeps one row, with ID 1, which is the one read at the
      // start. As this belongs to the same transaction, the time moves forward only if the
      // products were stored.
      dmEstEstoque::EstLocalExec(local, QStringLiteral("DELETE FROM ATUALIZACAO"));
      dmEstEstoque::EstLocalExec(local, QStringLiteral("INSERT INTO ATUALIZACAO (ID, DHATUALIZACAO) VALUES (1, ?)"),
                   {dmEstEstoque::EstTextoData(agora)});
      if (!local.commit()) throw Exception(QStringLiteral("Tabela local de produtos: %1").arg(local.lastError().text()));
    } catch (...) {
      // Undoes the products, prices and refresh time together, so the next run starts from the old
      // time and reads the same changes again. The exception then goes on to the caller.
      local.rollback();
      throw;
    }
  }
  QSqlDatabase::removeDatabase(nomeConexao);
}
