/*
 * Runs a loyalty card against the database: finds the card, reads its valid balance, records
 * credits and consumptions, and fills the partner's statement. IdentificaCartao keeps the last
 * card, its percentage and the text it came from, and getNroCartao and getPerDesc search again
 * when the text changes. GravarCartaoFidelidade turns a sale into a share by that percentage and
 * passes it to ConsomeCartao, CreditaCartao or both. These write a movement and change the note's
 * balance row in one transaction, after locking the card's row. Validity is judged by the server's
 * date.
 */
#include "commercial/partners/dmCartaoFidelidade.h"

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include <QCoreApplication>
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"

namespace dmCartaoFidelidade {

using num::Decimal;

// An amount read from the database, to the currency's four places.
Decimal Quantia(const QVariant& v) { return num::DecimalDeMoeda(num::ParaMoeda(v.toDouble())); }
db::BoundValue Dia(const QDate& d) { return {d, db::FieldType::Date}; }

// A date column may arrive as a date with time; the time is dropped so that validity is compared
// by whole days.
QDate Data(const QVariant& v) { return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate(); }

// The columns of the statement, in order, with their captions.
const QList<QPair<QString, QString>>& Extrato() {
  // One list serves the captions, the read-only marks and, through ColunasExtrato, the names
  // accepted for sorting; a column added here must also be selected in AbreExtrato.
  static const QList<QPair<QString, QString>> c{{QStringLiteral("NUFIDEL"), QString::fromUtf8("Nro.Cartão")},
                                                {QStringLiteral("DTCREDITO"), QString::fromUtf8("Dt.Crédito")},
                                                {QStringLiteral("SALDO"), QStringLiteral("Saldo")},
                                                {QStringLiteral("SITUACAO"), QString::fromUtf8("Situação")}};
  return c;
}

}  // namespace dmCartaoFidelidade

using dmCartaoFidelidade::Decimal;

TdmCartaoFidelidadeFicha::TdmCartaoFidelidadeFicha(TDmTSI& dm, QObject* dono) : TdmCartaoFidelidade(dono), dm_(dm) {
  queCartaoFidel = new TTovQuery(this, &dm.dba);
  queCartaoFidel->setObjectName(QStringLiteral("queCartaoFidel"));
  // Captions and formats wait for this hook because the query has no statement, and so no fields,
  // while the constructor runs.
  queCartaoFidel->OnFieldsDefined = [](db::DataSet& ds) {
    for (const auto& c : dmCartaoFidelidade::Extrato())
      if (db::Field* f = ds.FindField(c.first)) {
        f->DisplayLabel = c.second;
        f->ReadOnly = true;
      }
    if (db::Field* f = ds.FindField(QStringLiteral("SALDO"))) f->DisplayFormat = QStringLiteral("#,##0.00");
    if (db::Field* f = ds.FindField(QStringLiteral("SITUACAO"))) f->DisplayWidth = 9;
  };
}

QDate TdmCartaoFidelidadeFicha::Hoje() { return os::ToQDateTime(dm_.DataServidor()).date(); }

void TdmCartaoFidelidadeFicha::IdentificaCartao(const QString& texto) {
  // The kept card is cleared before the search, so that a text failing any check below leaves no
  // earlier card to answer for it.
  nroCartao_ = 0;
  perc_ = Decimal();
  texto_.clear();
  const QString t = texto.trimmed();
  // Length alone decides the search: up to 10 characters is read as a card number, anything longer
  // as CGC_CPF, so an 11-digit CPF goes to the holder's query.
  const bool porNumero = t.size() <= 10;
  QList<QVariantMap> linhas;
  if (porNumero) {
    // A card number is a whole number: any other text finds no card.
    bool ok = false;
    const qint64 numero = t.toLongLong(&ok);
    if (ok)
      linhas = conv::Linhas(dm_.dba,
                            QStringLiteral("SELECT CFI.CODPARC, CFI.NUFIDEL, CFI.DTINICIO, CFI.DTFIM, CFI.PERC FROM TGFCFI CFI "
                                           "WHERE CFI.NUFIDEL = :NUFIDEL"),
                            {{QStringLiteral("NUFIDEL"), conv::Int(numero)}});
  } else {
    linhas = conv::Linhas(dm_.dba,
                          QStringLiteral("SELECT CFI.CODPARC, CFI.NUFIDEL, CFI.DTINICIO, CFI.DTFIM, CFI.PERC "
                                         "FROM TGFPAR PAR, TGFCFI CFI WHERE PAR.CGC_CPF = :CGC_CPF AND PAR.CODPARC = CFI.CODPARC"),
                          {{QStringLiteral("CGC_CPF"), conv::Txt(t)}});
  }
  const QString palavra = porNumero ? QStringLiteral("número") : QStringLiteral("CPF");
  if (linhas.isEmpty()) throw Exception(SemCartao(t));
  if (linhas.size() > 1)
    throw Exception(QString::fromUtf8("Foi encontrado mais de um Cartão fidelidade para o ") + palavra +
                    QStringLiteral(" informado."));
  const QVariantMap& l = linhas.first();
  const QDate hoje = Hoje();
  const QDate inicio = dmCartaoFidelidade::Data(l.value(QStringLiteral("DTINICIO")));
  const QDate fim = dmCartaoFidelidade::Data(l.value(QStringLiteral("DTFIM")));
  // Both ends of the validity are inclusive and a missing date leaves that side open: a card whose
  // DTFIM is today still passes and is refused tomorrow.
  if (inicio.isValid() && inicio > hoje) throw Exception(QString::fromUtf8("Inicio da validade do cartão é maior do que hoje."));
  if (fim.isValid() && hoje > fim)
    throw Exception(QString::fromUtf8("Cartão está vencido desde %1.").arg(fim.toString(QStringLiteral("dd/MM/yyyy"))));
  nroCartao_ = conv::Inteiro(l, "NUFIDEL");
  perc_ = dmCartaoFidelidade::Quantia(l.value(QStringLiteral("PERC")));
  texto_ = t;
}

qint64 TdmCartaoFidelidadeFicha::getNroCartao(const QString& texto) {
  // The kept card answers only for the text it was identified from.
  if (nroCartao_ == 0 || texto.trimmed() != texto_) IdentificaCartao(texto);
  return nroCartao_;
}

Decimal TdmCartaoFidelidadeFicha::getPerDesc(const QString& texto) {
  // Zero also means that no percentage is kept, so a card whose PERC is zero is searched again on
  // each call.
  if (perc_.Zero() || texto.trimmed() != texto_) IdentificaCartao(texto);
  return perc_;
}

Decimal TdmCartaoFidelidadeFicha::getSaldoCartao(qint64 nroCartao) {
  try {
    // Without a valid balance row the SUM is null, which Quantia turns into zero, so a card with
    // no credit answers 0.
    return dmCartaoFidelidade::Quantia(dm_.dba.SelectValue(
        QStringLiteral("SELECT SUM(CFS.SALDO) AS SALDO FROM TGFCFS CFS WHERE CFS.DTVAL >= :DTATUAL AND CFS.NUFIDEL = :NUFIDEL"),
        {{QStringLiteral("DTATUAL"), dmCartaoFidelidade::Dia(Hoje())}, {QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}}));
  } catch (const std::exception& e) {
    throw Exception(QStringLiteral("Erro ao buscar o Saldo do Cartão Fidelidade: ") + QString::fromUtf8(e.what()));
  }
}

bool TdmCartaoFidelidadeFicha::PodeUsar(qint64 nroCartao) {
  // The balances valid today per credit date; any of them above zero lets
  // the card be used (a spent first note does not hide the later ones).
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CFS.NUFIDEL, CAB.DTNEG, SUM(CFS.SALDO) AS SALDO FROM TGFCFS CFS "
                     "LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = CFS.NUNOTA "
                     "WHERE CFS.NUFIDEL = :NUFIDEL AND CFS.DTVAL >= :DTATUAL GROUP BY CFS.NUFIDEL, CAB.DTNEG ORDER BY CAB.DTNEG"),
      {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}, {QStringLiteral("DTATUAL"), dmCartaoFidelidade::Dia(Hoje())}});
  for (const QVariantMap& r : l)
    if (dmCartaoFidelidade::Quantia(r.value(QStringLiteral("SALDO"))) > Decimal()) return true;
  // With no positive balance the decision is left to the base class, not answered as false here.
  return TdmCartaoFidelidade::PodeUsar(nroCartao);
}

void TdmCartaoFidelidadeFicha::CreditaCartao(qint64 nuNota, qint64 nroCartao, Decimal valor) {
  // A zero amount writes no movement; GravarCartaoFidelidade relies on this when the share equals
  // the balance.
  if (valor.Zero()) return;
  dm_.dba.InOwnTransaction([&] {
    // Besides reading the end date, this locks the card's row, so that two first credits of one
    // note cannot both find no balance row and insert it twice.
    const QVariant fim = dm_.dba.SelectValue(
        QStringLiteral("SELECT DTFIM FROM TGFCFI WHERE NUFIDEL = :NUFIDEL") + dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}});
    const qint64 nuCfm = dm_.PegaCodigo(QStringLiteral("TGFCFM"), QStringLiteral("NUCFM"), 1, 0);
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCFM ( NUCFM, NUNOTA, NUNOTAORIG, NUFIDEL, SINAL, VALOR) VALUES ( :NUCFM, "
                       ":NUNOTA, :NUNOTAORIG, :NUFIDEL, :SINAL, :VALOR)"),
        {{QStringLiteral("NUCFM"), conv::Int(nuCfm)},
         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("NUNOTAORIG"), {QVariant(), db::FieldType::Integer}},
         {QStringLiteral("NUFIDEL"), conv::Int(nroCartao)},
         {QStringLiteral("SINAL"), conv::Int(1)},
         {QStringLiteral("VALOR"), conv::NumDe(valor)}});
    const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)},
                                                      {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                                      {QStringLiteral("VALOR"), conv::NumDe(valor)}};
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCFS SET SALDO = SALDO + :VALOR WHERE NUFIDEL = :NUFIDEL AND NUNOTA = :NUNOTA"),
                        chave) == 0) {
      // A note's first credit: valid while the card is.
      QDate val = dmCartaoFidelidade::Data(fim);
      // A balance row without a validity date would fail the DTVAL comparisons, so an open-ended
      // card gets a far date instead.
      if (!val.isValid()) val = ValidadeSemFim();
      auto p = chave;
      p << qMakePair(QStringLiteral("DTVAL"), dmCartaoFidelidade::Dia(val));
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCFS (NUFIDEL, NUNOTA, SALDO, DTVAL) VALUES (:NUFIDEL, :NUNOTA, :VALOR, :DTVAL)"),
                      p);
    }
  });
}

Decimal TdmCartaoFidelidadeFicha::ConsomeCartao(qint64 nuNota, qint64 nroCartao, Decimal valor) {
  Decimal gasto;
  if (valor <= Decimal()) return gasto;
  dm_.dba.InOwnTransaction([&] {
    // The card's row first: a second sale waits here and then reads what
    // this one left.
    dm_.dba.SelectValue(QStringLiteral("SELECT NUFIDEL FROM TGFCFI WHERE NUFIDEL = :NUFIDEL") + dm_.dba.GetDialect().RowLockSql(),
                        {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}});
    // Per credited note: its credits less what was spent of them, where
    // something is left and the note's balance is valid today.
    const QList<QVariantMap> notas = conv::Linhas(
        dm_.dba,
        QStringLiteral(
            "SELECT C.NUNOTA, C.VALOR - COALESCE(U.VALOR, 0) AS RESTO FROM "
            "(SELECT NUNOTA, SUM(VALOR) AS VALOR FROM TGFCFM WHERE NUFIDEL = :NUFIDEL AND SINAL = 1 GROUP BY NUNOTA) C "
            "LEFT JOIN (SELECT NUNOTAORIG, SUM(VALOR) AS VALOR FROM TGFCFM WHERE NUFIDEL = :NUFIDEL AND SINAL = -1 "
            "GROUP BY NUNOTAORIG) U ON U.NUNOTAORIG = C.NUNOTA "
            "INNER JOIN TGFCFS CFS ON CFS.NUFIDEL = :NUFIDEL AND CFS.NUNOTA = C.NUNOTA AND CFS.DTVAL >= :DTATUAL "
            "WHERE C.VALOR - COALESCE(U.VALOR, 0) > 0 ORDER BY C.NUNOTA"),
        {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}, {QStringLiteral("DTATUAL"), dmCartaoFidelidade::Dia(Hoje())}});
    Decimal falta = valor;
    // Oldest means the lowest NUNOTA, as the query orders them. With 30 left on one note and 50 on
    // the next, spending 60 takes 30 from each; spending 100 takes 80, and the caller learns from
    // the result that 20 was not covered.
    for (const QVariantMap& n : notas) {
      if (falta <= Decimal()) break;
      const Decimal resto = dmCartaoFidelidade::Quantia(n.value(QStringLiteral("RESTO")));
      const Decimal parte = (falta > resto ? resto : falta).Arredonda(2);
      falta -= parte;
      if (parte.Zero()) continue;
      const qint64 orig = conv::Inteiro(n, "NUNOTA");
      const qint64 nuCfm = dm_.PegaCodigo(QStringLiteral("TGFCFM"), QStringLiteral("NUCFM"), 1, 0);
      // NUNOTA is the sale that spends and NUNOTAORIG the note whose credit is spent. The query
      // above subtracts by NUNOTAORIG, so without it the same credit would be offered again.
      dm_.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFCFM ( NUCFM, NUNOTA, NUNOTAORIG, NUFIDEL, SINAL, VALOR) VALUES ( :NUCFM, "
                         ":NUNOTA, :NUNOTAORIG, :NUFIDEL, :SINAL, :VALOR)"),
          {{QStringLiteral("NUCFM"), conv::Int(nuCfm)},
           {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("NUNOTAORIG"), conv::Int(orig)},
           {QStringLiteral("NUFIDEL"), conv::Int(nroCartao)},
           {QStringLiteral("SINAL"), conv::Int(-1)},
           {QStringLiteral("VALOR"), conv::NumDe(parte)}});
      // The credited note's balance row drops by the same amount as the movement, which keeps
      // TGFCFS in step with TGFCFM.
      dm_.dba.ExecSQL(
          QStringLiteral("UPDATE TGFCFS SET SALDO = SALDO - :VALOR WHERE NUFIDEL = :NUFIDEL AND NUNOTA = :NUNOTA"),
          {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)},
           {QStringLiteral("NUNOTA"), conv::Int(orig)},
           {QStringLiteral("VALOR"), conv::NumDe(parte)}});
      gasto += parte;
    }
  });
  return gasto;
}

void TdmCartaoFidelidadeFicha::GravarCartaoFidelidade(qint64 nuNota, qint64 nroCartao, Decimal valor, int tipo) {
  try {
    // The card's share of the sale: 200 at 5 percent gives 10. The card is looked up by its number
    // as text, so unless it was kept from that same text it is identified and validated again, and
    // a refusal comes out under this method's error prefix.
    const Decimal v = valor.Percentual(getPerDesc(QString::number(nroCartao)));
    dm_.dba.InOwnTransaction([&] {
      if (tipo == 1) {
        CreditaCartao(nuNota, nroCartao, v.Arredonda(2));
        return;
      }
      // The balance is read under the card's lock, so that what it lets
      // this sale spend is still there when the rows are written.
      dm_.dba.SelectValue(QStringLiteral("SELECT NUFIDEL FROM TGFCFI WHERE NUFIDEL = :NUFIDEL") +
                              dm_.dba.GetDialect().RowLockSql(),
                          {{QStringLiteral("NUFIDEL"), conv::Int(nroCartao)}});
      const Decimal saldo = getSaldoCartao(nroCartao);
      // With a share of 10 and a balance of 25, 10 is consumed. With a balance of 4, 4 is consumed
      // and the remaining 6 is credited to this note. When both are equal the whole balance is
      // consumed and the credit is zero.
      if (v < saldo) {
        ConsomeCartao(nuNota, nroCartao, v.Arredonda(2));
      } else {
        ConsomeCartao(nuNota, nroCartao, saldo.Arredonda(2));
        CreditaCartao(nuNota, nroCartao, (v - saldo).Arredonda(2));
      }
    });
  } catch (const std::exception& e) {
    throw Exception(QStringLiteral("Erro ao inserir dados do Cartão Fidelidade: ") + QString::fromUtf8(e.what()));
  }
}

QStringList TdmCartaoFidelidadeFicha::ColunasExtrato() {
  QStringList r;
  for (const auto& c : dmCartaoFidelidade::Extrato()) r << c.first;
  return r;
}

void TdmCartaoFidelidadeFicha::AbreExtrato(qint64 codParc, const QString& ordem, bool ascendente) {
  // The column name becomes part of the statement text, so it is accepted only if ColunasExtrato
  // lists it; anything else falls back to the order by card and date.
  const QString coluna = ColunasExtrato().contains(ordem.trimmed().toUpper()) ? ordem.trimmed().toUpper() : QString();
  const QString ordemSql = coluna.isEmpty() ? QStringLiteral("ORDER BY NUFIDEL, DTCREDITO")
                                            : QStringLiteral("ORDER BY ") + coluna +
                                                  (ascendente ? QString() : QStringLiteral(" DESC")) +
                                                  QStringLiteral(", NUFIDEL, DTCREDITO");
  // The arguments go in by marker number, not in the order of the parameters: %2 takes the status
  // and %3 the join. The cast gives the three parts of the union one type, wide enough for the
  // nine letters of UTILIZADO.
  auto grupo = [](const char* soma, const char* juncao, const char* condicao, const char* situacao) {
    return QStringLiteral("SELECT CFS.NUFIDEL, CAB.DTNEG AS DTCREDITO, SUM(%1) AS SALDO, CAST('%2' AS VARCHAR(9)) AS SITUACAO "
                          "FROM TGFCFS CFS INNER JOIN TGFCFI CFI ON CFI.NUFIDEL = CFS.NUFIDEL "
                          "LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = CFS.NUNOTA %3 "
                          "WHERE CFI.CODPARC = :CODPARC %4 GROUP BY CFS.NUFIDEL, CAB.DTNEG")
        .arg(QLatin1String(soma), QLatin1String(situacao), QLatin1String(juncao), QLatin1String(condicao));
  };
  queCartaoFidel->Close();
  // Pending and expired rows sum the remaining balances and split at today, which still counts as
  // pending; used rows sum the consumption movements tied to the credited note, whatever its
  // validity.
  queCartaoFidel->SQL = {
      QStringLiteral("SELECT NUFIDEL, DTCREDITO, SALDO, SITUACAO FROM ("),
      grupo("CFS.SALDO", "", "AND CFS.DTVAL >= :DTATUAL", "PENDENTE"),
      QStringLiteral("UNION ALL"),
      grupo("CFS.SALDO", "", "AND CFS.DTVAL < :DTATUAL", "VENCIDO"),
      QStringLiteral("UNION ALL"),
      grupo("CFM.VALOR", "INNER JOIN TGFCFM CFM ON CFM.NUFIDEL = CFS.NUFIDEL AND CFM.NUNOTAORIG = CFS.NUNOTA AND CFM.SINAL = -1",
            "", "UTILIZADO"),
      QStringLiteral(") EXTRATO"),
      ordemSql};
  queCartaoFidel->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queCartaoFidel->ParamByName(QStringLiteral("DTATUAL")).SetAsDate(os::FromQDate(Hoje()));
  queCartaoFidel->Open();
}

void RegistraCartaoFidelidade() {
  RegistroCartaoFidelidade::Registra([]() -> TdmCartaoFidelidade* {
    // Without the main data module there is no database to work on, so the plain base class is
    // returned. Either object is owned by the application and destroyed with it.
    if (!DmTSIExiste()) return new TdmCartaoFidelidade(QCoreApplication::instance());
    return new TdmCartaoFidelidadeFicha(DmTSI(), QCoreApplication::instance());
  });
}
