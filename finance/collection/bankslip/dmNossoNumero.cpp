/*
 * Connects the boleto rules to the database: an operation reads the account row into
 * boleto::TContaBoleto, adds the agreement, the server's day and the postal-code test, calls the
 * rule and returns or stores the result. In MontaNossoNumero the queue draw comes first because it
 * can switch the account, then the agreement is settled, then the counter is drawn, then the text
 * is composed. Between these steps the object carries convenioLinha_, which DefineConvenio leaves
 * for the draw that follows. The queue, account and agreement draws lock their row before reading
 * it, so their statement order matters.
 */
#include "finance/collection/bankslip/dmNossoNumero.h"

#include <cmath>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace dmNossoNumero {

using Params = QList<QPair<QString, db::BoundValue>>;

db::BoundValue Int(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue Texto(const QString& v) { return {v, db::FieldType::String}; }

// The rules work with calendar days, so the time of day of the server's clock is dropped here.
QDate DiaDoServidor(TDateTime t) { return os::ToQDateTime(t).date(); }

// The row of an internal account beyond the bank rules' part.
struct Conta {
  // Stays false when the account has no row; the other fields then hold their defaults.
  // MontaNossoNumero and MontaCodigoBarras test it before they use the rest.
  bool existe = false;
  boleto::TContaBoleto regras;
  // "S" ties the account to the company in codEmp; AplicaContaFila then refuses a title of another
  // company.
  QString exclusiva;
  int codEmp = 0;
  // AplicaContaFila can charge taxa on a title whose value is below vlrMinBoleta. A title exactly
  // at the minimum pays nothing, and a taxa of zero or less is not charged.
  double vlrMinBoleta = 0, taxa = 0;
};

// Text columns are trimmed because the rules measure and cut them by position: a blank left at the
// end of the account would be taken for its last character.
Conta LeConta(TDmTSI& dm, int conta) {
  Conta c;
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODBCO, CODAGE, CONVENIO, CARTEIRA, CODCTABCO, CLASSE, EXCLUSIVA, CODEMP,"),
                      QStringLiteral("VLRMINBOLETA, TAXA, CODCORRBCO, NUCONTRATO, MODALIDADE"),
                      QStringLiteral("FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT")};
  q.ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
  q.Open();
  if (q.IsEmpty()) return c;
  c.existe = true;
  auto f = [&](const char* nome) -> db::Field& { return q.FieldByName(QLatin1String(nome)); };
  boleto::TContaBoleto& r = c.regras;
  r.Banco = static_cast<int>(f("CODBCO").AsInteger());
  r.Agencia = f("CODAGE").AsString().trimmed();
  r.ContaBanco = f("CODCTABCO").AsString().trimmed();
  // The agreement is read as a floating value and rounded, not cut: a value held as 1234566.9999
  // gives 1234567.
  r.Convenio = std::llround(f("CONVENIO").AsFloat());
  // The wallet is kept as text: read as an integer, as the rules use it.
  const QString carteira = f("CARTEIRA").AsString().trimmed();
  // An empty wallet becomes 0 instead of going to the integer conversion. The sign is kept, since
  // a negative wallet of banks 33, 353 (-5) and 409 (-20) selects a variant of the check digit.
  r.Carteira = carteira.isEmpty() ? 0 : static_cast<int>(os::StrToInt(carteira));
  r.Classe = f("CLASSE").AsString().trimmed();
  r.CodCorrBco = f("CODCORRBCO").AsInteger();
  r.NuContrato = f("NUCONTRATO").AsInteger();
  // A null stays unset instead of becoming 0: the free field of bank 756 writes "02" when there is
  // no value, but would write "00" for a stored zero.
  if (!f("MODALIDADE").IsNull()) r.Modalidade = static_cast<int>(f("MODALIDADE").AsInteger());
  c.exclusiva = f("EXCLUSIVA").AsString().trimmed();
  c.codEmp = static_cast<int>(f("CODEMP").AsInteger());
  c.vlrMinBoleta = f("VLRMINBOLETA").AsFloat();
  c.taxa = f("TAXA").AsFloat();
  return c;
}

// The engines this program runs on (SQLite, PostgreSQL) are not of the SQL
// Server kind: banks 479 wallet 2 and 341 wallet 175 take their numbers
// from the counters, not from the title's number.
bool TipoSqlServer() { return false; }

}  // namespace dmNossoNumero

using namespace dmNossoNumero;

// The parameters are read once, so a parameter changed later takes effect in objects created after
// the change.
TDMNossoNumeroFinanceiro::TDMNossoNumeroFinanceiro(TDmTSI& dm, QObject* dono) : TDMNossoNumero(dono), dm_(dm) {
  filaBoleta_ = dm_.ParamLogico(QStringLiteral("FILABOLETA")) == QLatin1String("S");
  convenioParceiro_ = dm_.ParamLogico(QStringLiteral("USARCONVPAR")) == QLatin1String("S");
  cepSafra_ = dm_.ParamLogico(QStringLiteral("VALCEPBCOSAFRA")) == QLatin1String("S");
  // This switch is inverted against the three above: "N" turns it on, and another value, an empty
  // one included, leaves it off.
  taxaNoTitulo_ = dm_.ParamLogico(QStringLiteral("TAXBOLNOT")) == QLatin1String("N");
  tipoJuroTaxa_ = dm_.ParamLogico(QStringLiteral("TAXBOLNOTTJ")) == QLatin1String("S") ? QStringLiteral("1")
                                                                                       : QStringLiteral("2");
}

// c is overwritten even when the account does not exist; it then holds the default values, so the
// caller has to look at the result before using it.
bool TDMNossoNumeroFinanceiro::LeConta(int conta, boleto::TContaBoleto& c) {
  const Conta lida = dmNossoNumero::LeConta(dm_, conta);
  c = lida.regras;
  return lida.existe;
}

// ---- agreements -------------------------------------------------------------------------

qint64 TDMNossoNumeroFinanceiro::DefineConvenio(qint64 nuFin, int conta, int codParc) {
  // Cleared first so that the agreement of an earlier title cannot steer this one's counter. The
  // method has two results: the returned agreement goes into the text of the number, while
  // convenioLinha_ picks the row that counts. They differ for the account's own agreement, which
  // is returned while convenioLinha_ stays 0 and the account's row counts.
  convenioLinha_ = 0;
  const Conta c = dmNossoNumero::LeConta(dm_, conta);
  // Here the partner code takes the place of the agreement in the number. It needs a title:
  // MontaCodigoBarras passes nuFin 0 and so gets the real agreement, which the free field of these
  // wallets expects beside the partner code.
  if (nuFin != 0 && c.regras.Banco == 1 && (c.regras.Carteira == 1621 || c.regras.Carteira == 1821)) return codParc;
  if (convenioParceiro_ && codParc != 0) {
    // A partner without a row for this account gives an invalid value, which reads as 0. That is
    // the same as an agreement of 0 and falls through to the account's own.
    const qint64 parceiro = std::llround(
        dm_.dba
            .SelectValue(QStringLiteral("SELECT CPC.CONVENIO FROM TGFCPC CPC WHERE CPC.CODPARC = :CODPARC AND "
                                        "CPC.CODCTABCOINT = :CODCTABCOINT"),
                         {{QStringLiteral("CODPARC"), Int(codParc)}, {QStringLiteral("CODCTABCOINT"), Int(conta)}})
            .toDouble());
    if (parceiro != 0) {
      convenioLinha_ = parceiro;
      return parceiro;
    }
  }
  return c.regras.Convenio;
}

// With the parameter off no query runs. Otherwise one matching range is enough, since the test is
// whether a row came back. The left join keeps partners without a TGFCPL row, whose main postal
// code is then compared.
bool TDMNossoNumeroFinanceiro::CepNaFaixaBanco(int codParc, int conta) {
  if (!cepSafra_) return false;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFCBS CBS, TGFPAR PAR LEFT JOIN TGFCPL CPL ON PAR.CODPARC = CPL.CODPARC "
                                  "WHERE PAR.CODPARC = :CODPARC AND CBS.CODCTABCOINT = :CODCTABCOINT "
                                  "AND COALESCE(CPL.CEPRECEB, PAR.CEP) BETWEEN CBS.CEPINI AND CBS.CEPFIM"),
                   {{QStringLiteral("CODPARC"), Int(codParc)}, {QStringLiteral("CODCTABCOINT"), Int(conta)}})
      .isValid();
}

// ---- counters ---------------------------------------------------------------------------

qint64 TDMNossoNumeroFinanceiro::ProximoNumeroConta(int conta, const QString& codCtaBco, qint64 convenioLinha) {
  // An agreement of 0 means the account numbers itself. Table and condition are chosen once so
  // that the lock, the read and the update below address the same row.
  const bool acordo = convenioLinha != 0;
  const QString tabela = acordo ? QStringLiteral("TGFCOC") : QStringLiteral("TSICTA");
  const QString onde = acordo ? QStringLiteral("WHERE CONVENIO = :CONVENIO AND CODCTABCOINT = :CODCTABCOINT")
                              : QStringLiteral("WHERE CODCTABCOINT = :CODCTABCOINT");
  // These parameters serve the lock, the read and, with the new number added, the final update.
  // CONVENIO is added only when the condition names it.
  Params p{{QStringLiteral("CODCTABCOINT"), Int(conta)}};
  if (acordo) p.append({QStringLiteral("CONVENIO"), {static_cast<double>(convenioLinha), db::FieldType::Float}});
  // The row is locked first (an update that changes nothing), then read and
  // moved: a second workstation waits for this one's transaction and reads
  // the number it left.
  // A partner's agreement without a numbering row numbers on the account.
  if (dm_.dba.ExecSQL(QStringLiteral("UPDATE %1 SET REMBCO = REMBCO %2").arg(tabela, onde), p) == 0 && acordo)
    return ProximoNumeroConta(conta, codCtaBco, 0);
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT REMBCO, REMBCOMAX, ZERARAUT FROM %1 %2").arg(tabela, onde)};
  for (const auto& par : p) q.ParamByName(par.first).SetValue(par.second.value);
  q.Open();
  // REMBCO holds the last number given, not the next one: a row with 41 hands out 42 and is left
  // with 42.
  qint64 s = q.FieldByName(QStringLiteral("REMBCO")).AsInteger() + 1;
  const db::Field& maximo = q.FieldByName(QStringLiteral("REMBCOMAX"));
  // A null maximum sets no limit. The maximum itself can still be given: with REMBCOMAX 500,
  // REMBCO 499 yields 500, while REMBCO 500 makes s 501, which either restarts at 1 (ZERARAUT "S")
  // or raises the exception before the counter is written.
  if (!maximo.IsNull() && maximo.AsInteger() < s) {
    if (q.FieldByName(QStringLiteral("ZERARAUT")).AsString().trimmed() == QLatin1String("S"))
      s = 1;
    else
      throw Exception(QStringLiteral("Números disponíveis para impressão de boletos da conta \"%1\" esgotaram.\n\r"
                                     "Verifique cadastro de contas, aba Intercâmbio Eletrônico de Dados (EDI)")
                          .arg(codCtaBco));
  }
  q.Close();
  Params u = p;
  u.append({QStringLiteral("REMBCO"), Int(s)});
  dm_.dba.ExecSQL(QStringLiteral("UPDATE %1 SET REMBCO = :REMBCO %2").arg(tabela, onde), u);
  return s;
}

// The account can change on the way: with a queue the number belongs to the queue's account,
// whatever conta the caller gave. conta is a copy here, so the caller does not see the switch.
// AplicaContaFila is what moves the title itself to that account.
void TDMNossoNumeroFinanceiro::MontaNossoNumero(int conta, qint64& sequencia, QString& nossoNumero, int codParc,
                                                qint64 nuFin, const QDate& vencimento) {
  // Cleared before anything can fail, so an unknown account or an exception leaves 0 and an empty
  // text, not the values of an earlier call.
  sequencia = 0;
  nossoNumero.clear();
  // The counters and the title's mark move inside the caller's transaction
  // (a savepoint) or one of this call's own; a failure rolls back what was
  // drawn.
  db::Transaction t(dm_.dba);
  qint64 s = 0;
  // This has to precede the reading of the account, because ProximoNumeroFila replaces conta with
  // the queue's account. It returns false for a user without a queue, and the account's or
  // agreement's counter is then used further down.
  const bool daFila = filaBoleta_ && ProximoNumeroFila(conta, s);
  const Conta c = dmNossoNumero::LeConta(dm_, conta);
  if (!c.existe) {
    t.Commit();
    return;
  }
  const boleto::TContaBoleto& r = c.regras;
  if (TipoSqlServer() && r.Banco == 479 && r.Carteira == 2 && nuFin != 0) {
    nossoNumero = boleto::ZerosEsquerda(nuFin, 9);
    t.Commit();
    return;
  }
  // Has to run before ProximoNumeroConta, which receives the convenioLinha_ this call sets.
  const qint64 cv = DefineConvenio(nuFin, conta, codParc);
  // For these wallets the title's own number is the sequence, even when a queue number was drawn.
  // Title 45678 of partner 123 at bank 1, wallet 1621, gives 00000123 followed by 000045678, of
  // which the last 12 digits remain: 123000045678.
  if (nuFin != 0 && ((r.Banco == 341 && r.Carteira == 175 && TipoSqlServer()) ||
                     (r.Banco == 1 && (r.Carteira == 1621 || r.Carteira == 1821))))
    s = nuFin;
  else if (!daFila)
    s = ProximoNumeroConta(conta, r.ContaBanco, convenioLinha_);
  boleto::TDadosNossoNumero d;
  d.Sequencia = s;
  d.Convenio = cv;
  d.NuFin = nuFin;
  d.CodParc = codParc;
  d.Vencimento = vencimento;
  d.DataServidor = DiaDoServidor(dm_.DataServidor());
  // The bank is tested first, so the postal-code query runs for bank 422 alone.
  d.CepNaFaixa = r.Banco == 422 && CepNaFaixaBanco(codParc, conta);
  const boleto::TNossoNumero n = boleto::MontaNossoNumero(r, d, dm_.NomeSuporte);
  // The rule fills DigSafra for some wallets only, and without a title there is no row to keep it.
  // It is written in the same transaction as the counter, so both stay or both go.
  if (n.DigSafra && nuFin != 0)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DIGSAFRA = :DIGSAFRA WHERE NUFIN = :NUFIN"),
                    {{QStringLiteral("DIGSAFRA"), Texto(*n.DigSafra)}, {QStringLiteral("NUFIN"), Int(nuFin)}});
  t.Commit();
  // Handed over after the commit: a caller never holds a number whose draw was rolled back by a
  // failure in this method.
  sequencia = s;
  nossoNumero = n.Numero;
}

// Reads without changing a row. The three texts stay empty when the account does not exist, when
// its class is X or Z, or when the bank has no free field.
void TDMNossoNumeroFinanceiro::MontaCodigoBarras(int conta, int fator, QString& linhaDigitavel, int doArquivoBanco,
                                                 int codParc, QString& codigoBarras, QString& padraoBarras,
                                                 const QString& nossoNumero, const num::Decimal& valor) {
  linhaDigitavel.clear();
  codigoBarras.clear();
  padraoBarras.clear();
  // A copy that may be altered: the bank file's agency and account replace the registered ones for
  // this boleto and are not saved.
  Conta c = dmNossoNumero::LeConta(dm_, conta);
  if (!c.existe) return;
  if (doArquivoBanco != 0 && c.regras.Banco == 237) {
    // The agency and account of the bank file's row of the number.
    // The file keeps the number as a number: one with other characters has
    // no row.
    qint64 numero = 0;
    const bool temNumero = os::TryStrToInt(nossoNumero.trimmed(), numero);
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CODAR, CODPACB FROM POLICB WHERE NOSSONUM = :NOSSONUM")};
    q.ParamByName(QStringLiteral("NOSSONUM")).SetAsInteger(numero);
    // The query is opened only for a numeric text, and the next condition tests temNumero first,
    // so IsEmpty is not asked of a query that was never opened.
    if (temNumero) q.Open();
    if (!temNumero || q.IsEmpty())
      throw Exception(QStringLiteral("Não existe registro com o nosso número ") + nossoNumero +
                      QStringLiteral(" na tabela Policb."));
    c.regras.Agencia = q.FieldByName(QStringLiteral("CODAR")).AsString().trimmed();
    // The bank rule leaves the account's last character out.
    c.regras.ContaBanco = q.FieldByName(QStringLiteral("CODPACB")).AsString().left(13).trimmed() + QLatin1Char('0');
  }
  // nuFin is 0 on purpose of the rule in DefineConvenio: the bar code needs the agreement itself,
  // not the partner code. The call also resets convenioLinha_.
  const qint64 cv = DefineConvenio(0, conta, codParc);
  const bool cep = c.regras.Banco == 422 && CepNaFaixaBanco(codParc, conta);
  const boleto::TCodigoBoleto b = boleto::MontaCodigoBarras(c.regras, cv, codParc, nossoNumero, fator, valor,
                                                            DiaDoServidor(dm_.DataServidor()), cep);
  linhaDigitavel = b.Linha;
  codigoBarras = b.Codigo;
  padraoBarras = b.Padrao;
}

// ---- storage ----------------------------------------------------------------------------

void TDMNossoNumeroFinanceiro::GravaNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero,
                                           bool confere) {
  // The same cut as at the end of boleto::MontaNossoNumero, made before the search so that the
  // check compares the text in the form it is stored.
  const QString numero = nossoNumero.right(12);
  db::Transaction t(dm_.dba);
  // A bank number another title of the account and agreement bears is
  // refused whatever the numbering: the bank's return would match either.
  if (confere) {
    // The title itself is left out of the search, so storing the same number on it again is
    // accepted.
    const QVariant usado = dm_.dba.SelectValue(
        QStringLiteral("SELECT 1 FROM TGFFIN WHERE CODCTABCOINT = :CODCTABCOINT AND CONVENIO = :CONVENIO "
                       "AND NOSSONUM = :NOSSONUM AND NUFIN <> :NUFIN"),
        {{QStringLiteral("CODCTABCOINT"), Int(conta)},
         {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}},
         {QStringLiteral("NOSSONUM"), Texto(numero)},
         {QStringLiteral("NUFIN"), Int(nuFin)}});
    if (usado.isValid())
      throw Exception(QStringLiteral("Já existe no financeiro um registro para a conta %1, Convênio %2 e Nosso Número %3.")
                          .arg(conta)
                          .arg(os::FormatFloat(QStringLiteral("0.00"), convenio))
                          .arg(numero));
  }
  // Number and agreement are written together because GravaLinhaDigitavelPorNossoNumero later
  // finds titles by this pair and the account.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = :NOSSONUM, CONVENIO = :CONVENIO WHERE NUFIN = :NUFIN"),
                  {{QStringLiteral("NOSSONUM"), Texto(numero)},
                   {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}},
                   {QStringLiteral("NUFIN"), Int(nuFin)}});
  t.Commit();
}

void TDMNossoNumeroFinanceiro::GravaNossoNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) {
  GravaNumero(nuFin, conta, convenio, nossoNumero, true);
}

// The titles of a group bear one number between them, so the check for another title with the same
// number would refuse the second one; it is left off here.
void TDMNossoNumeroFinanceiro::GravaNossoNumeroDoGrupo(qint64 nuFin, int conta, double convenio,
                                                       const QString& nossoNumero) {
  GravaNumero(nuFin, conta, convenio, nossoNumero, false);
}

void TDMNossoNumeroFinanceiro::GravaLinhaDigitavel(qint64 nuFin, const QString& linha, const QString& codigoBarras) {
  db::Transaction t(dm_.dba);
  dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET LINHADIGITAVEL = :LINHADIGITAVEL, CODIGOBARRA = :CODIGOBARRA WHERE NUFIN = :NUFIN"),
      {{QStringLiteral("LINHADIGITAVEL"), Texto(linha)},
       {QStringLiteral("CODIGOBARRA"), Texto(codigoBarras)},
       {QStringLiteral("NUFIN"), Int(nuFin)}});
  t.Commit();
}

// Updates whatever number of titles match, which is how a group sharing one bank number gets the
// same line. The number is compared as given, so it has to be in the stored form of at most 12
// characters. A title with a null agreement matches convenio 0.
void TDMNossoNumeroFinanceiro::GravaLinhaDigitavelPorNossoNumero(int conta, double convenio, const QString& nossoNumero,
                                                                 const QString& linha, const QString& codigoBarras) {
  // A blank number identifies no title and could match several unnumbered ones.
  if (nossoNumero.trimmed().isEmpty()) return;
  // Only the titles of the account and agreement: another bank's title may
  // bear the same number.
  db::Transaction t(dm_.dba);
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET LINHADIGITAVEL = :LINHADIGITAVEL, CODIGOBARRA = :CODIGOBARRA "
                                 "WHERE NOSSONUM = :NOSSONUM AND CODCTABCOINT = :CODCTABCOINT "
                                 "AND COALESCE(CONVENIO, 0) = :CONVENIO"),
                  {{QStringLiteral("LINHADIGITAVEL"), Texto(linha)},
                   {QStringLiteral("CODIGOBARRA"), Texto(codigoBarras)},
                   {QStringLiteral("NOSSONUM"), Texto(nossoNumero)},
                   {QStringLiteral("CODCTABCOINT"), Int(conta)},
                   {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}}});
  t.Commit();
}

// ---- duplicate numbers ---------------------------------------------------------------

qint64 TDMNossoNumeroFinanceiro::DefineNumeroDuplicata(qint64 nuNota, qint64 nuFin, int codEmp) {
  // The number comes from the first source that has one: the title itself, another title of the
  // same note, then the company's counter. Calling again for a numbered title therefore returns
  // the same number and moves no counter.
  qint64 numero = 0;
  db::Transaction t(dm_.dba);
  const Params titulo{{QStringLiteral("NUFIN"), Int(nuFin)}};
  // The title is locked and read again: a number another workstation gave
  // it meanwhile is its number.
  numero = dm_.dba
               .SelectValue(QStringLiteral("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = :NUFIN") +
                                dm_.dba.GetDialect().RowLockSql(),
                            titulo)
               .toLongLong();
  if (numero != 0) {
    t.Commit();
    UltimaDuplicata = QString::number(numero);
    return numero;
  }
  // The titles of one note share their duplicate number. Note 0 is skipped, as it would join
  // titles that have no note in common.
  if (nuNota != 0)
    numero = dm_.dba
                 .SelectValue(QStringLiteral("SELECT MAX(NUMDUPL) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUMDUPL IS NOT NULL"),
                              {{QStringLiteral("NUNOTA"), Int(nuNota)}})
                 .toLongLong();
  if (numero == 0) {
    const Params p{{QStringLiteral("CODEMP"), Int(codEmp)}};
    // The company's counter moves in one statement, which keeps its row
    // locked until the transaction ends; the first number of a company
    // creates the row, and a row another workstation created first is
    // moved like any other.
    for (int tentativa = 1;; ++tentativa) {
      // The count of changed rows tells whether the company has a counter yet; 0 leads to the
      // insert below.
      if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ULTCOD + 1 WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = :CODEMP"),
                          p) > 0)
        break;
      try {
        // The insert has a savepoint of its own, so a key violation undoes just the insert.
        // PostgreSQL would otherwise refuse further statements in the transaction, and the lock on
        // the title would be lost with it.
        db::Transaction sp(dm_.dba);
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('DUPLICATAS', :CODEMP, 1)"), p);
        sp.Commit();
        break;
      } catch (const db::EKeyViolation&) {
        // Another workstation's row now exists, so the next round's update should find it. After
        // the fifth violation the exception goes to the caller and the outer transaction is
        // undone.
        if (tentativa >= 5) throw;
      }
    }
    // Read after this transaction's own update or insert: the row is still locked, so the value is
    // the one just produced, for example 42 after 41, or 1 for a new row.
    numero = dm_.dba
                 .SelectValue(QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = :CODEMP"), p)
                 .toLongLong();
  }
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUMDUPL = :NUMDUPL WHERE NUFIN = :NUFIN"),
                  {{QStringLiteral("NUMDUPL"), Int(numero)}, {QStringLiteral("NUFIN"), Int(nuFin)}});
  t.Commit();
  UltimaDuplicata = QString::number(numero);
  return numero;
}

// ---- the user's print queue -----------------------------------------------------------

QString TDMNossoNumeroFinanceiro::FilaUsuario() {
  // With the parameter off the user counts as having no queue, and since the queue methods start
  // from this text, they all turn neutral: no printer, type 0, no draw and no change of account.
  if (!filaBoleta_) return QString();
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT NOMEFILA FROM TSIUSU WHERE CODUSU = :CODUSU"),
                   {{QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)}})
      .toString()
      .trimmed();
}

bool TDMNossoNumeroFinanceiro::TemFilaImpressao() { return !FilaUsuario().isEmpty(); }

QString TDMNossoNumeroFinanceiro::ImpressoraFila() {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return QString();
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT IMPRESSORA FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                   {{QStringLiteral("NOMEFILA"), Texto(fila)}})
      .toString();
}

int TDMNossoNumeroFinanceiro::TipoImpressoraFila() {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return 0;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT TIPOIMPRESSORA FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                   {{QStringLiteral("NOMEFILA"), Texto(fila)}})
      .toInt();
}

// conta and sequencia are assigned after the commit; when false is returned or an exception
// leaves, both keep the caller's values. The exceptions undo the transaction, so the queue's
// counter stays where it was.
bool TDMNossoNumeroFinanceiro::ProximoNumeroFila(int& conta, qint64& sequencia) {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return false;
  const Params p{{QStringLiteral("NOMEFILA"), Texto(fila)}};
  db::Transaction t(dm_.dba);
  // The queue's row is locked before it is read (see ProximoNumeroConta).
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIFIL SET REMBCO = REMBCO WHERE NOMEFILA = :NOMEFILA"), p);
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODCTABCOINT, REMBCO, REMFINAL FROM TSIFIL WHERE NOMEFILA = :NOMEFILA")};
  q.ParamByName(QStringLiteral("NOMEFILA")).SetAsString(fila);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Fila não encontrada."));
  const int contaFila = static_cast<int>(q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  if (contaFila == 0) throw Exception(QStringLiteral("Conta Bancária da Fila \"%1\" não informada.").arg(fila));
  const qint64 atual = q.FieldByName(QStringLiteral("REMBCO")).AsInteger();
  const qint64 final = q.FieldByName(QStringLiteral("REMFINAL")).AsInteger();
  // REMFINAL is the last number that may be given, and 0 sets no limit. With 100, a counter at 99
  // still gives 100 and a counter at 100 raises. Unlike an account, a queue does not restart by
  // itself.
  if (final != 0 && atual >= final)
    throw Exception(QStringLiteral("Números disponíveis para impressão de boletos na Fila \"%1\" esgotaram.").arg(fila));
  q.Close();
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIFIL SET REMBCO = :REMBCO, DTALTER = :DTALTER WHERE NOMEFILA = :NOMEFILA"),
                  {{QStringLiteral("REMBCO"), Int(atual + 1)},
                   {QStringLiteral("DTALTER"), {os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}},
                   {QStringLiteral("NOMEFILA"), Texto(fila)}});
  t.Commit();
  conta = contaFila;
  sequencia = atual + 1;
  return true;
}

// Does nothing without a queue, without an account on it, when the title is already there, or when
// the title does not exist. The title's company is checked before anything is written.
void TDMNossoNumeroFinanceiro::AplicaContaFila(qint64 nuFin, int conta) {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return;
  const int contaFila = dm_.dba
                            .SelectValue(QStringLiteral("SELECT CODCTABCOINT FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                                         {{QStringLiteral("NOMEFILA"), Texto(fila)}})
                            .toInt();
  if (contaFila == 0 || contaFila == conta) return;

  db::Query titulo(nullptr, &dm_.dba);
  titulo.SQL = QStringList{QStringLiteral("SELECT CODEMP, CODPARC, VLRDESDOB, RECDESP, ORIGEM, VLRJURO, TIPJURO"),
                           QStringLiteral("FROM TGFFIN WHERE NUFIN = :NUFIN")};
  titulo.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  titulo.Open();
  if (titulo.IsEmpty()) return;
  const Conta c = dmNossoNumero::LeConta(dm_, contaFila);
  if (c.exclusiva == QLatin1String("S") && c.codEmp != titulo.FieldByName(QStringLiteral("CODEMP")).AsInteger())
    throw Exception(QStringLiteral("Conta exclusiva de outra empresa."));

  // The title's own interest is the starting value, because the update below writes both columns
  // whether or not a fee applies.
  QVariant juro = titulo.FieldByName(QStringLiteral("VLRJURO")).Value();
  QString tipoJuro = titulo.FieldByName(QStringLiteral("TIPJURO")).AsString();
  // A title below the account's minimum pays the account's boleto fee,
  // unless its partner is exempt.
  if (taxaNoTitulo_ && titulo.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat() < c.vlrMinBoleta && c.taxa > 0 &&
      titulo.FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1 &&
      titulo.FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("E")) {
    const QString isento =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT ISENTOTAXAMINBOLETA FROM TGFCPL WHERE CODPARC = :CODPARC"),
                         {{QStringLiteral("CODPARC"), Int(titulo.FieldByName(QStringLiteral("CODPARC")).AsInteger())}})
            .toString();
    // The fee replaces the interest instead of being added to it: with a minimum of 50 and a fee
    // of 2.50, a title of 30 ends with VLRJURO 2.50 and the configured type. A partner without a
    // TGFCPL row is not exempt.
    if (isento != QLatin1String("S")) {
      juro = c.taxa;
      tipoJuro = tipoJuroTaxa_;
    }
  }
  titulo.Close();
  // The condition on the account is repeated in the statement, so a title that reached the queue's
  // account since the caller looked is not given the fee again.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODCTABCOINT = :CODCTABCOINT, CODBCO = :CODBCO, VLRJURO = :VLRJURO, "
                                 "TIPJURO = :TIPJURO WHERE NUFIN = :NUFIN AND (CODCTABCOINT IS NULL OR CODCTABCOINT <> :CODCTABCOINT)"),
                  {{QStringLiteral("CODCTABCOINT"), Int(contaFila)},
                   {QStringLiteral("CODBCO"), Int(c.regras.Banco)},
                   {QStringLiteral("VLRJURO"), {juro, db::FieldType::Float}},
                   {QStringLiteral("TIPJURO"), Texto(tipoJuro)},
                   {QStringLiteral("NUFIN"), Int(nuFin)}});
}

// These are the banks that have a case in CampoLivre; one added there has to be added here too.
// Banks 48, 230, 302, 334 and 424 have a number rule but no free field and are left out.
const QList<int>& BancosComRegraBoleto() {
  static const QList<int> bancos{1,   4,   33,  38,  69,  70,  104, 151, 215, 231, 237, 275, 291, 320, 341,
                                 347, 353, 356, 389, 399, 409, 422, 453, 479, 641, 653, 745, 748, 756};
  return bancos;
}

// Has to run before the modules that print boletos ask for an object. Each request creates a new
// one, which receives the owner it was asked with.
void RegistraDmNossoNumero() {
  RegistraFabricaNossoNumero([](TDmTSI& dm, QObject* dono) { return new TDMNossoNumeroFinanceiro(dm, dono); });
}
