// The money side of a contract: its provision titles (split through
// finance's split of a title), their totals and edit checks, additional
// instalment plans and the prorated value of installed vehicles.
#include <QProcess>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/titles/parcelar.h"
#include "finance/titles/provisaoTitulo.h"
#include "platform/Exception.h"
#include "platform/db/Conflito.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"
#include "services/contracts/contratos.h"

namespace contratos {

namespace financeiroContrato {

using conv::Binds;
using conv::Int;
// Decodes the literal as UTF-8, so the accented Portuguese messages keep their characters.
QString TF(const char* s) { return QString::fromUtf8(s); }
db::BoundValue MomentoF(const QDateTime& d) { return {d, db::FieldType::DateTime}; }

}  // namespace financeiroContrato

using namespace financeiroContrato;

// The number of instalments is read from the contract, never from `o`; the caller's options only
// add to it. The title is checked for its contract and then for its origin and billing before the
// split in finance gets it. No transaction is opened here, unlike in the routines below that
// write.
QList<qint64> ParcelaProvisao(TDmTSI& dm, qint64 contrato, qint64 nuFin, const TOpcoesParcelamento& o) {
  db::Connection& c = dm.dba;
  const qint64 parcelas =
      c.SelectValue(QStringLiteral("SELECT PARCELAQTD FROM TCSCON WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), Int(contrato)}})
          .toLongLong();
  // A down payment that is ticked but zero or negative counts as none, so it neither triggers the
  // refusal below nor reaches the split as one.
  const bool entrada = o.ComEntrada && o.Entrada > num::Decimal();
  // With a down payment there must be instalments left to divide.
  if (entrada && parcelas <= 1) throw Exception(TF("Com entrada, o contrato deve ter mais de uma parcela."));
  const QList<QVariantMap> t = conv::Linhas(
      c, QStringLiteral("SELECT NUMCONTRATO, PROVISAO FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), Int(nuFin)}}, true);
  // A title of another contract gets the same message as one that does not exist. This test must
  // come before ChecaProvisaoAlteravel, which lets a missing title pass.
  if (t.isEmpty() || t.first().value(QStringLiteral("NUMCONTRATO")).toLongLong() != contrato)
    throw Exception(TF("Título a ser parcelado não foi encontrado."));
  ChecaProvisaoAlteravel(c, nuFin, false);
  parcelar::TOpcoes p = o;
  // Keeps the count between 1 and 1000: a contract with an empty or zero PARCELAQTD gives 1, and
  // 1200 gives 1000. The clamp also makes the cast to int lossless.
  p.Parcelas = static_cast<int>(qBound(qint64(1), parcelas, qint64(1000)));
  p.ComEntrada = entrada;
  // Cut to cents before the split, so 33.333 goes in as 33.33.
  p.Entrada = o.Entrada.Arredonda(2);
  return parcelar::Parcela(c, nuFin, p, {}, false, false);
}

// `exclusao` only picks the wording of the origin refusal; the conditions are the same for editing
// and deleting. It takes no lock, so a caller that goes on to write should hold the row first, as
// TravaProvisao does.
void ChecaProvisaoAlteravel(db::Connection& c, qint64 nuFin, bool exclusao) {
  const QList<QVariantMap> t =
      conv::Linhas(c, QStringLiteral("SELECT ORIGEM FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), Int(nuFin)}}, true);
  // A missing title is accepted silently, so the caller has to establish that it exists;
  // ParcelaProvisao and TravaProvisao both do so before calling.
  if (t.isEmpty()) return;
  // Trimmed because a fixed-width column can return the letter padded with blanks.
  if (t.first().value(QStringLiteral("ORIGEM")).toString().trimmed() != QLatin1String("F"))
    throw Exception(exclusao ? TF("Lançamento não originário do financeiro, não pode ser excluído.")
                             : TF("Lançamento não originário do financeiro, não pode ser alterado."));
  // A billing row counts whether it points to the title as provision or as real title, and with
  // either sign: a stored -123 blocks title 123 just as 123 does.
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSFAT WHERE ABS(NUFINPROVISAO) = :N OR ABS(NUFINREAL) = :N"),
                    {{QStringLiteral("N"), Int(nuFin)}})
          .toLongLong() > 0)
    throw Exception(TF("Item já faturado não pode ser modificado."));
}

namespace financeiroContrato {

// Takes the time from the database server, so stamps do not depend on the workstation's clock.
QDateTime Agora(TDmTSI& dm) { return os::ToQDateTime(dm.DataHoraServidor()); }

// The provision as it stands, locked: this contract's, from finance and
// not billed.
void TravaProvisao(db::Connection& c, qint64 contrato, qint64 nuFin, bool exclusao) {
  // The lock comes before the checks, so what they find still holds when the caller writes. It
  // needs the caller's transaction to be open already, and the row stays locked until that
  // transaction ends.
  const QVariantMap atual = provisaoTitulo::LeTravado(c, nuFin);
  // A row that has vanished or now belongs to another contract is reported as changed by someone
  // else, since the caller's list showed it under this contract.
  if (atual.isEmpty() || atual.value(QStringLiteral("NUMCONTRATO")).toLongLong() != contrato)
    throw Exception(db::MensagemRegistroAlterado());
  ChecaProvisaoAlteravel(c, nuFin, exclusao);
}

}  // namespace financeiroContrato

// Only builds the map and writes nothing; GravaProvisao posts it later. Fields not overwritten
// below, such as the due date and the value, stay as they are in `atual`, so a series of similar
// provisions can be typed quickly.
QVariantMap NovaProvisao(TDmTSI& dm, qint64 contrato, const QVariantMap& atual) {
  QVariantMap p = atual;
  if (atual.isEmpty()) {
    p[QStringLiteral("CODVEND")] = 0;
    p[QStringLiteral("CODBCO")] = 0;
    p[QStringLiteral("DESDOBRAMENTO")] = QStringLiteral("1");
  } else {
    // Counts on from the copied row: "3" gives "4". Text that is not a number converts to 0 and
    // therefore gives "1".
    p[QStringLiteral("DESDOBRAMENTO")] =
        QString::number(atual.value(QStringLiteral("DESDOBRAMENTO")).toString().trimmed().toLongLong() + 1);
  }
  const QVariantMap con = conv::Linha(
      dm.dba,
      QStringLiteral("SELECT CODEMP, CODPARC, DTCONTRATO, CODCENCUS, CODNAT, CODPROJ, TIPOTITULO, RECDESP FROM TCSCON"
                     " WHERE NUMCONTRATO = :C"),
      {{QStringLiteral("C"), Int(contrato)}});
  if (con.isEmpty()) throw Exception(TF("O contrato %1 não foi encontrado.").arg(contrato));
  // The key and the write-off data belong to the copied row; left in, the new provision would
  // carry another title's number and look already paid.
  for (const char* c : {"NUFIN", "DTALTER", "DHBAIXA", "VLRBAIXA"}) p.remove(QLatin1String(c));
  p[QStringLiteral("NUMCONTRATO")] = contrato;
  // Taken from the contract even when `atual` has other values; an empty code becomes 0.
  for (const char* c : {"CODEMP", "CODPARC", "CODCENCUS", "CODNAT", "CODPROJ"})
    p[QLatin1String(c)] = con.value(QLatin1String(c)).toLongLong();
  p[QStringLiteral("DTNEG")] = conv::DiaDe(con.value(QStringLiteral("DTCONTRATO")));
  p[QStringLiteral("CODTIPTIT")] = con.value(QStringLiteral("TIPOTITULO")).toLongLong();
  const qint64 recDesp = con.value(QStringLiteral("RECDESP")).toLongLong();
  // A contract without a financial type yields a provision of type 1; any other value is kept as
  // it is.
  p[QStringLiteral("RECDESP")] = recDesp == 0 ? 1 : recDesp;
  p[QStringLiteral("NUMNOTA")] = 0;
  p[QStringLiteral("PROVISAO")] = QStringLiteral("S");
  p[QStringLiteral("DHMOV")] = Agora(dm);
  p[QStringLiteral("DESDOBDUPL")] = QStringLiteral("T");
  p[QStringLiteral("ORIGEM")] = QStringLiteral("F");
  return p;
}

// The required fields are tested before the transaction starts, so an incomplete form takes no
// lock. Whether the row is new is decided by NUFIN in `lido`, not in `provisao`: an empty `lido`
// means an insert.
qint64 GravaProvisao(TDmTSI& dm, qint64 contrato, const QVariantMap& lido, const QVariantMap& provisao) {
  if (conv::Nulo(provisao.value(QStringLiteral("VLRDESDOB"))))
    throw Exception(TF("\"Valor do Desdobramento\" deve ser informado."));
  if (conv::Nulo(provisao.value(QStringLiteral("DTVENC")))) throw Exception(TF("\"Dt.Vencimento\" deve ser informada."));
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  QVariantMap p = provisao;
  const qint64 nuFin = lido.value(QStringLiteral("NUFIN")).toLongLong();
  if (nuFin != 0) {
    TravaProvisao(c, contrato, nuFin, false);
  } else {
    // A new row is always the contract's provision from finance.
    p[QStringLiteral("NUMCONTRATO")] = contrato;
    p[QStringLiteral("PROVISAO")] = QStringLiteral("S");
    p[QStringLiteral("ORIGEM")] = QStringLiteral("F");
    p[QStringLiteral("DESDOBDUPL")] = QStringLiteral("T");
    // A number left in the typed map must not be taken for the key of the new row.
    p.remove(QStringLiteral("NUFIN"));
  }
  const qint64 r = provisaoTitulo::Grava(c, lido, p, Agora(dm));
  tr.Commit();
  return r;
}

void BaixaEstornaProvisoes(TDmTSI& dm, qint64 contrato, const QList<QVariantMap>& lidas) {
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  // The commit comes only after the last row, so an exception at any provision leaves the loop
  // with the earlier ones uncommitted. Each row is locked and checked just before it is changed.
  for (const QVariantMap& l : lidas) {
    TravaProvisao(c, contrato, l.value(QStringLiteral("NUFIN")).toLongLong(), false);
    provisaoTitulo::BaixaOuEstorna(c, l, Agora(dm));
  }
  tr.Commit();
}

void ExcluiProvisoes(TDmTSI& dm, qint64 contrato, const QList<QVariantMap>& lidas) {
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  for (const QVariantMap& l : lidas) {
    TravaProvisao(c, contrato, l.value(QStringLiteral("NUFIN")).toLongLong(), true);
    provisaoTitulo::Exclui(c, l);
  }
  tr.Commit();
}

// A provision of 100 with 30 written off adds 70 to Pendente and 30 to Faturado. COALESCE matters
// in the subtraction: with a null VLRBAIXA the difference would be null and SUM would skip the
// whole provision. Contract 0 is excluded because titles without a contract would otherwise be
// summed as if they shared one.
TTotaisProvisao TotaisProvisao(db::Connection& c, qint64 contrato) {
  const QList<QVariantMap> l = conv::Linhas(
      c,
      QStringLiteral("SELECT SUM(VLRDESDOB - COALESCE(VLRBAIXA, 0)) AS PENDENTE, SUM(COALESCE(VLRBAIXA, 0)) AS FATURADO"
                     " FROM TGFFIN WHERE NUMCONTRATO = :C AND NUMCONTRATO <> 0 AND DESDOBDUPL = 'T' AND PROVISAO = 'S'"),
      {{QStringLiteral("C"), Int(contrato)}}, true);
  TTotaisProvisao r;
  if (!l.isEmpty()) {
    r.Pendente = conv::Quantia4(l.first().value(QStringLiteral("PENDENTE")));
    r.Faturado = conv::Quantia4(l.first().value(QStringLiteral("FATURADO")));
  }
  return r;
}

int InserePlanoAdicional(TDmTSI& dm, qint64 contrato, QVariantMap plano) {
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  // Two users can read the same maximum and try the same SEQUENCIA. The loser's insert fails on
  // the key, and the next round reads the maximum again: with plans 1 to 3 stored, both try 4 and
  // the second one ends up with 5.
  for (int tentativa = 0;; ++tentativa) {
    const int seq = static_cast<int>(
        c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TCSPAD WHERE NUMCONTRATO = :C"),
                      {{QStringLiteral("C"), Int(contrato)}})
            .toLongLong());
    try {
      // The inner transaction confines a failed insert to this attempt; it is left before the
      // handler runs, so the outer one can go on to the next round.
      db::Transaction passo(c);
      c.ExecSQL(QStringLiteral("INSERT INTO TCSPAD (NUMCONTRATO, SEQUENCIA, ATIVO, CODNAT, REFERENCIA, DTREAJUSTE, DIAPAG, VENCTO,"
                               " PERIODICIDADE, CODUSU, DHALTER) VALUES (:C, :S, 'S', :NAT, :REF, :REAJ, :DIA, :VENC, :PER, :U, :H)"),
                {{QStringLiteral("C"), Int(contrato)},
                 {QStringLiteral("S"), Int(seq)},
                 {QStringLiteral("NAT"), Int(plano.value(QStringLiteral("CODNAT")).toLongLong())},
                 {QStringLiteral("REF"), {plano.value(QStringLiteral("REFERENCIA")).toDate(), db::FieldType::Date}},
                 {QStringLiteral("REAJ"), {plano.value(QStringLiteral("DTREAJUSTE")).toDate(), db::FieldType::Date}},
                 {QStringLiteral("DIA"), Int(plano.value(QStringLiteral("DIAPAG")).toLongLong())},
                 {QStringLiteral("VENC"), Int(plano.value(QStringLiteral("VENCTO")).toLongLong())},
                 {QStringLiteral("PER"), conv::Txt(plano.value(QStringLiteral("PERIODICIDADE")).toString())},
                 {QStringLiteral("U"), Int(dm.CodUsuLogado)},
                 {QStringLiteral("H"), MomentoF(os::ToQDateTime(dm.DataHoraServidor()))}});
      passo.Commit();
      tr.Commit();
      return seq;
    } catch (const Exception&) {
      // Attempts run from 0 to 5, so the sixth failure goes to the caller. The handler does not
      // tell a duplicate key from other errors, so those are also repeated before they surface.
      if (tentativa >= 5) throw;
    }
  }
}

void GravaItemPlano(TDmTSI& dm, qint64 contrato, int sequencia, qint64 produto, num::Decimal valor, num::Decimal quantidade,
                    bool igualParcela, bool primeiraProporcional) {
  db::Connection& c = dm.dba;
  const Binds chave = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("S"), Int(sequencia)}};
  db::Transaction tr(c);
  // Locking the plan's row makes writers of the same plan wait for each other, so the delete and
  // insert below cannot interleave with another user's.
  const QList<QVariantMap> plano = conv::Linhas(
      c, QStringLiteral("SELECT DTREAJUSTE FROM TCSPAD WHERE NUMCONTRATO = :C AND SEQUENCIA = :S") + c.GetDialect().RowLockSql(), chave,
      true);
  if (plano.isEmpty()) throw Exception(TF("O plano de parcelas não foi encontrado."));
  const Binds item = chave + Binds{{QStringLiteral("P"), Int(produto)}};
  // Replaces the item instead of updating it, so the same call serves a new and an existing
  // product; deleting nothing is fine. The key allows one item per product in a plan.
  c.ExecSQL(QStringLiteral("DELETE FROM TCSPIT WHERE NUMCONTRATO = :C AND SEQUENCIA = :S AND CODPROD = :P"), item);
  c.ExecSQL(QStringLiteral("INSERT INTO TCSPIT (NUMCONTRATO, SEQUENCIA, CODPROD, VALOR, QUANTIDADE, VLRIGUALPARC, PARCPROP, CODUSU,"
                           " DHALTER) VALUES (:C, :S, :P, :V, :Q, :IG, :PP, :U, :H)"),
            item + Binds{{QStringLiteral("V"), conv::NumDe(valor)},
                         {QStringLiteral("Q"), conv::NumDe(igualParcela ? num::Decimal::Inteiro(1) : quantidade)},
                         {QStringLiteral("IG"), conv::Txt(igualParcela ? QStringLiteral("S") : QStringLiteral("N"))},
                         {QStringLiteral("PP"), conv::Txt(primeiraProporcional ? QStringLiteral("S") : QStringLiteral("N"))},
                         {QStringLiteral("U"), Int(dm.CodUsuLogado)},
                         {QStringLiteral("H"), MomentoF(os::ToQDateTime(dm.DataHoraServidor()))}});
  // Runs inside the same transaction, so the item and the plan's date change together or not at
  // all.
  if (igualParcela)
    c.ExecSQL(QStringLiteral("UPDATE TCSPAD SET DTREAJUSTE = (SELECT DTBASEREAJ FROM TCSCON WHERE NUMCONTRATO = :C)"
                             " WHERE NUMCONTRATO = :C AND SEQUENCIA = :S"),
              chave);
  tr.Commit();
}

void GravaInstalacaoVeiculo(TDmTSI& dm, qint64 contrato, qint64 veiculo, const QDateTime& instalacao,
                            const QDateTime& desinstalacao) {
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  // The contract is part of the condition, so a vehicle of another contract matches no row. The
  // exception is thrown before the commit, and nothing is kept.
  if (c.ExecSQL(QStringLiteral("UPDATE TCSCVE SET DTINSTAL = :I, DTDESINSTAL = :D, DTALTER = :H, CODUSU = :U"
                               " WHERE NUMCONTRATO = :C AND CODVEICULO = :V"),
                {{QStringLiteral("I"), MomentoF(instalacao)},
                 {QStringLiteral("D"), MomentoF(desinstalacao)},
                 {QStringLiteral("H"), MomentoF(os::ToQDateTime(dm.DataHoraServidor()))},
                 {QStringLiteral("U"), Int(dm.CodUsuLogado)},
                 {QStringLiteral("C"), Int(contrato)},
                 {QStringLiteral("V"), Int(veiculo)}}) != 1)
    throw Exception(TF("O veículo não pertence a este contrato."));
  tr.Commit();
}

// Adds one unit price per vehicle, whole or by days of a 30-day month. The day counts use only the
// day of the month, not the distance from `inicio`, so the period is expected to be one calendar
// month. `servico` 0 takes the vehicles of every service.
TValorMensal TdmSerCentral::ValorMensalProporcional(qint64 contrato, qint64 servico, const QDate& inicio, const QDate& fim) {
  db::Connection& c = dm_.dba;
  TValorMensal r;
  // Midnight after the last day, used as an exclusive bound, so an installation at any hour of
  // `fim` is included.
  const QDateTime limite = fim.addDays(1).startOfDay();  // end + 0.999999
  const QList<QVariantMap> veiculos = conv::Linhas(
      c,
      QStringLiteral("SELECT CODSERV, DTINSTAL, DTDESINSTAL FROM TCSCVE WHERE NUMCONTRATO = :C AND DTINSTAL IS NOT NULL"
                     " AND DTINSTAL < :LIM AND (DTDESINSTAL IS NULL OR DTDESINSTAL >= :INI)") +
          (servico != 0 ? QStringLiteral(" AND CODSERV = :S") : QString()) + QStringLiteral(" ORDER BY DTINSTAL"),
      Binds{{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("LIM"), MomentoF(limite)},
            {QStringLiteral("INI"), MomentoF(inicio.startOfDay())}} +
          (servico != 0 ? Binds{{QStringLiteral("S"), Int(servico)}} : Binds{}));
  TDmTCS tcs(dm_);
  const num::Decimal trinta = num::Decimal::Inteiro(30);
  for (const QVariantMap& v : veiculos) {
    const qint64 serv = v.value(QStringLiteral("CODSERV")).toLongLong();
    // The price in force is the one with the latest REFERENCIA up to and including `fim`; later
    // prices are ignored.
    const QList<QVariantMap> p = conv::Linhas(
        c,
        QStringLiteral("SELECT PRE.VALOR, PSC.QTDEPREVISTA FROM TCSPRE PRE JOIN TCSPSC PSC ON PSC.NUMCONTRATO = PRE.NUMCONTRATO"
                       " AND PSC.CODPROD = PRE.CODPROD WHERE PRE.NUMCONTRATO = :C AND PRE.CODPROD = :S AND PRE.REFERENCIA ="
                       " (SELECT MAX(P2.REFERENCIA) FROM TCSPRE P2 WHERE P2.NUMCONTRATO = :C AND P2.CODPROD = :S"
                       " AND P2.REFERENCIA < :LIM)"),
        {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("S"), Int(serv)}, {QStringLiteral("LIM"), {limite.date(), db::FieldType::Date}}},
        true);
    if (p.isEmpty()) continue;
    const num::Decimal valor = conv::Quantia4(p.first().value(QStringLiteral("VALOR")));
    const num::Decimal qtd = conv::Quantia4(p.first().value(QStringLiteral("QTDEPREVISTA")));
    // Also keeps the division below from meeting a zero quantity. A vehicle skipped here or by the
    // tests around it enters neither the total nor the counters.
    if (valor <= num::Decimal() || qtd <= num::Decimal()) continue;
    // Status is judged as of `fim`, leaving out occurrences of types 'L' and 'E'; only an active
    // service is charged.
    if (tcs.SituacaoPelaOcorrencia(contrato, serv, fim, true) != QLatin1String("A")) continue;
    // VALOR covers the whole expected quantity, so 90 for 3 vehicles makes 30 each.
    const num::Decimal preco = valor.Dividido(qtd);
    const QDate inst = v.value(QStringLiteral("DTINSTAL")).toDateTime().date();
    // Installed on or before the first day: the full price. Otherwise the days after the
    // installation day are charged: at 30 a month, day 10 gives 30 / 30 x 20 = 20.00. Day 30 or 31
    // leaves no days, so nothing is added and the vehicle is not counted as partial.
    if (inst <= inicio) {
      r.Total += preco;
      ++r.Cheios;
    } else if (inst.day() < 30) {
      ++r.Parciais;
      r.Total += preco.Dividido(trinta).Vezes(num::Decimal::Inteiro(30 - inst.day())).Arredonda(2);
    }
    const QVariant des = v.value(QStringLiteral("DTDESINSTAL"));
    if (!conv::Nulo(des)) {
      const QDate d = des.toDateTime().date();
      // Takes back the days after the removal from what was added above. The vehicle installed on
      // day 10 and removed on day 20 gives 20.00 - 10.00 = 10.00, the charge for days 11 to 20. A
      // removal on `fim` itself or later changes nothing.
      if (d < fim) {
        ++r.Remocoes;
        if (d.day() < 30) r.Total -= preco.Dividido(trinta).Vezes(num::Decimal::Inteiro(30 - d.day())).Arredonda(2);
      }
    }
  }
  return r;
}

bool IniciaProgramaExterno(const QString& programa, const QStringList& argumentos) {
  const QFileInfo f(programa);
  if (!f.exists() || !f.isFile()) return false;
  // Each argument goes to the program as its own entry, so blanks or quotes in a value cannot
  // split it. The program runs detached and outlives this one; the result tells only whether it
  // started, not how it ended.
  return QProcess::startDetached(f.absoluteFilePath(), argumentos, f.absolutePath());
}

}  // namespace contratos
