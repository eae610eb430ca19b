/*
 * Applies the coupon payment rules to the titles in TGFFIN. The caller sets the coupon with
 * DefineCabecalho and the title in NuFin, then AbreTiles and EscolheTile lead to a payment type,
 * and InformaValor posts the amount with it. Grid edits come in through AlteraTitulo instead, but
 * both ways end in PostaTitulo, which enforces the rules under a row lock, and then in
 * CalculaTotais. The object remembers the open tiles, the chosen type and the totals between
 * calls, while the title's values are read from the database each time they are needed.
 */
#include "pos/cash/financeiroCupom.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "pos/retail/dmNotas.h"

namespace financeiroCupom {

db::BoundValue InteiroFinanceiro(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
// A null or absent value becomes 0.00, which the callers then treat as a title worth nothing.
num::Decimal Dinheiro(const QVariant& v) { return num::Decimal::De(v.toDouble()).Arredonda(2); }

const QString kValorZero = QStringLiteral("Não é permitido financeiro com valor ZERO ou NEGATIVO.");
const QString kTrocoTEF = QStringLiteral("Não é permitido troco em operação TEF.");

}  // namespace financeiroCupom

using namespace financeiroCupom;

// The right to change other users' titles defaults to true. It is narrowed by ALTERAFINVAREJO only
// for a user other than 0 and when TipNegVarejo is set.
TFinanceiroCupom::TFinanceiroCupom(TDmTSI& dm) : dm_(dm) {
  TdmNotas& notas = TdmNotas::Instancia();
  if (dm_.CodUsuLogado != 0 && notas.TipNegVarejo)
    AlteraOutroUsuario = dm_.ParamLogicoUsuario(QStringLiteral("ALTERAFINVAREJO")) == QLatin1String("S");
}

// The fields are assigned only once the row is found, so a missing coupon raises and leaves the
// previous header untouched.
void TFinanceiroCupom::DefineCabecalho(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, CODPARC, CODTIPOPER, CODTIPVENDA, VLRNOTA, STATUSNOTA FROM TGFCAB "
                                     "WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("Nota não encontrada."));
  NuNota = nuNota;
  CodParc = q.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  CodTipOper = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
  CodTipVenda = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger());
  StatusNota = q.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed();
  VlrNota = num::Decimal::De(q.FieldByName(QStringLiteral("VLRNOTA")).AsFloat()).Arredonda(2);
}

// A group is worth a tile only when it offers a choice. If group 5 has types 10 and 11 marked, the
// top level shows one 'G' tile with codigo 5; if only type 10 is marked, that type appears
// directly as a 'T' tile. Both queries must return the same column names, because one loop reads
// either result. The order by description also decides which key each tile gets.
QList<TTileFinanceiro> TFinanceiroCupom::AbreTiles(int grupo) {
  db::Query q(nullptr, &dm_.dba);
  if (grupo == 0)
    // The marked types outside a group or alone in theirs, and the groups
    // holding more than one marked type.
    q.SQL = QStringList{QStringLiteral(
        "SELECT TIT.CODTIPTIT AS CODIGO, TIT.DESCRTIPTIT, COALESCE(TIT.FISCAL, '') AS FISCAL, "
        "COALESCE(TIT.CODGRUPOTIPTIT, 0) AS GRUPO, 'T' AS TIPO FROM TGFTIT TIT WHERE TIT.VENDILOUSA = 'S' AND "
        "(COALESCE(TIT.CODGRUPOTIPTIT, 0) = 0 OR (SELECT COUNT(*) FROM TGFTIT T2 WHERE T2.VENDILOUSA = 'S' AND "
        "T2.CODGRUPOTIPTIT = TIT.CODGRUPOTIPTIT) = 1) "
        "UNION ALL SELECT GTT.CODGRUPOTIPTIT, GTT.DESCRGRUPOTIPTIT, '', GTT.CODGRUPOTIPTIT, 'G' FROM TGFGTT GTT "
        "WHERE GTT.CODGRUPOTIPTIT > 0 AND (SELECT COUNT(*) FROM TGFTIT T3 WHERE T3.VENDILOUSA = 'S' AND "
        "T3.CODGRUPOTIPTIT = GTT.CODGRUPOTIPTIT) > 1 ORDER BY 2")};
  else
    q.SQL = QStringList{QStringLiteral("SELECT TIT.CODTIPTIT AS CODIGO, TIT.DESCRTIPTIT, COALESCE(TIT.FISCAL, '') AS FISCAL, "
                                       "TIT.CODGRUPOTIPTIT AS GRUPO, 'T' AS TIPO FROM TGFTIT TIT WHERE TIT.VENDILOUSA = 'S' "
                                       "AND TIT.CODGRUPOTIPTIT = :GRUPO ORDER BY 2")};
  // The top-level query has no GRUPO parameter, so it is bound only for a group.
  if (grupo != 0) q.ParamByName(QStringLiteral("GRUPO")).SetAsInteger(grupo);
  q.Open();
  static const QString kChaves = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QList<TTileFinanceiro> tiles;
  for (; !q.Eof(); q.Next()) {
    // Keys follow position: tile 0 gets "0", tile 10 gets "A" and tile 35 gets "Z". A 37th row
    // raises before Tiles is replaced, so the tiles already open stay usable.
    if (tiles.size() >= kChaves.size()) throw Exception(QStringLiteral("Excesso de tipos de títulos."));
    TTileFinanceiro t;
    t.codigo = static_cast<int>(q.FieldByName(QStringLiteral("CODIGO")).AsInteger());
    t.descrTipTit = q.FieldByName(QStringLiteral("DESCRTIPTIT")).AsString().trimmed();
    t.fiscal = q.FieldByName(QStringLiteral("FISCAL")).AsString().trimmed();
    t.grupo = static_cast<int>(q.FieldByName(QStringLiteral("GRUPO")).AsInteger());
    // Both queries supply a literal 'T' or 'G', so there is always a first character to take.
    t.tipo = q.FieldByName(QStringLiteral("TIPO")).AsString().at(0);
    t.chave = kChaves.at(tiles.size());
    t.descricao = t.chave + QStringLiteral(" - ") + t.descrTipTit;
    tiles << t;
  }
  Tiles = tiles;
  GrupoAtual = grupo;
  return tiles;
}

// Looks only at the tiles now open. Inside a group the answer is false, since that query returns
// nothing but types.
bool TFinanceiroCupom::TemGrupos() const {
  for (const TTileFinanceiro& t : Tiles)
    if (t.tipo == QLatin1Char('G')) return true;
  return false;
}

// Gives an index into Tiles, ready for EscolheTile. Lower-case letters are not accepted, so the
// caller converts them first.
int TFinanceiroCupom::TileDaTecla(QChar tecla) const {
  const bool valida = (tecla >= QLatin1Char('0') && tecla <= QLatin1Char('9')) || (tecla >= QLatin1Char('A') && tecla <= QLatin1Char('Z'));
  if (!valida) return -1;
  for (int i = 0; i < Tiles.size(); ++i)
    if (Tiles.at(i).chave == tecla) return i;
  return -1;
}

// The status is read again because another station may have confirmed the coupon since the header
// was loaded. A confirmed coupon is refused even for a user who may change other users' titles.
// With NuFin 0 there is no title whose owner could be checked.
void TFinanceiroCupom::VerificaAlteracao() {
  StatusNota = dm_.dba
                   .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :K"),
                                {{QStringLiteral("K"), InteiroFinanceiro(NuNota)}})
                   .toString()
                   .trimmed();
  if (StatusNota == QLatin1String("L")) throw Exception(QStringLiteral("Cupom confirmado não pode ser alterado."));
  if (AlteraOutroUsuario || NuFin == 0) return;
  const QVariant dono = dm_.dba.SelectValue(QStringLiteral("SELECT CODUSU FROM TGFFIN WHERE NUFIN = :K"),
                                            {{QStringLiteral("K"), InteiroFinanceiro(NuFin)}});
  // A title without a user, or written by user 0, may be changed by anyone.
  if (dono.isValid() && !dono.isNull() && dono.toInt() != 0 && dono.toInt() != dm_.CodUsuLogado)
    throw Exception(QStringLiteral("Usuário logado não tem permissão para alterar este financeiro."));
}

bool TFinanceiroCupom::EscolheTile(int indice) {
  // An index outside the list, such as the -1 from TileDaTecla, changes nothing and returns true,
  // so no amount is asked for.
  if (indice < 0 || indice >= Tiles.size()) return true;
  // A copy rather than a reference, because AbreTiles replaces the list it comes from.
  const TTileFinanceiro t = Tiles.at(indice);
  if (t.tipo == QLatin1Char('G')) {
    AbreTiles(t.codigo);
    return true;
  }
  VerificaAlteracao();
  // Loads the header again so that the zero test and the operation type use the coupon as it is
  // now, not as it was when the screen opened.
  DefineCabecalho(NuNota);
  if (VlrNota.Zero()) throw Exception(QStringLiteral("Não é possível gerar financeiro com valor da nota igual a ZERO."));
  const QVariant atualFin = dm_.dba.SelectValue(
      QStringLiteral("SELECT ATUALFIN FROM TGFTOP WHERE CODTIPOPER = :TOP AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP "
                     "WHERE CODTIPOPER = :TOP)"),
      {{QStringLiteral("TOP"), InteiroFinanceiro(CodTipOper)}});
  // The newest version of the operation type decides, whether active or not. A null ATUALFIN or a
  // missing version converts to 0 and is refused too.
  if (atualFin.toInt() == 0)
    throw Exception(QStringLiteral("Não é possível gerar financeiro com TOP que não atualiza financeiro."));
  // Remembered only after every check has passed; a refusal leaves the earlier choice in place.
  TipoEscolhido = t.codigo;
  RedeEscolhida = t.fiscal;
  return false;
}

// This is the full value of the title in NuFin, not what is left of it: VLRCHEQUE is not
// subtracted, so the figure stays the same after a payment.
num::Decimal TFinanceiroCupom::ValorPendente() const {
  return Dinheiro(dm_.dba.SelectValue(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :K"),
                                      {{QStringLiteral("K"), InteiroFinanceiro(NuFin)}}));
}

// Only an excess on a TEF network matters. With 100.00 given for 80.00 due, the change of 20.00 is
// put to PermiteTrocoEmCartao, and a no raises.
void TFinanceiroCupom::VerificaTrocoTEF(const QString& rede, num::Decimal valor, num::Decimal devido) {
  if (valor <= devido || !TDmTSI::EhRedeTEF(rede)) return;
  if (TdmNotas::Instancia().PermiteTrocoEmCartao(valor - devido)) return;
  throw Exception(kTrocoTEF);
}

void TFinanceiroCupom::InformaValor(num::Decimal valor, bool digitado) {
  if (valor <= num::Decimal()) {
    if (digitado) throw Exception(kValorZero);
    return;
  }
  // Rounded before the comparison, so 49.996 counts as 50.00 and settles a title of 50.00.
  valor = valor.Arredonda(2);
  const num::Decimal pendente = ValorPendente();
  // An amount below what the title is worth pays nothing: the title is not
  // stored as paid.
  if (valor < pendente)
    throw Exception(QStringLiteral("O valor informado (%1) é menor que o valor do título (%2).")
                        .arg(valor.TextoRegional(2), pendente.TextoRegional(2)));
  // An early refusal on the value just read; PostaTitulo repeats the test on the locked row, which
  // is the one that counts.
  VerificaTrocoTEF(RedeEscolhida, valor, pendente);
  PostaTitulo(NuFin, TipoEscolhido, valor);
  // The choice serves one post only. Until a tile is chosen again, a further amount meets type 0
  // and is refused by PostaTitulo. If the post raises, the choice is kept for another try.
  TipoEscolhido = 0;
  RedeEscolhida.clear();
  CalculaTotais();
}

// The single place where type, paid amount and card fee are stored together. The network and the
// fee come from codTipTit itself and not from RedeEscolhida, so it also serves grid edits, where
// no tile was chosen.
void TFinanceiroCupom::PostaTitulo(qint64 nuFin, int codTipTit, num::Decimal vlrCheque) {
  if (codTipTit == 0) throw Exception(QStringLiteral("Tipo de título não informado."));
  dm_.dba.InOwnTransaction([&] {
    // The title is held and its value read again: a change of it by
    // another station waits, and none is lost.
    const QVariant desdob = dm_.dba.SelectValue(
        QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :K") + dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("K"), InteiroFinanceiro(nuFin)}});
    const num::Decimal vlrDesdob = Dinheiro(desdob);
    db::Query tipo(nullptr, &dm_.dba);
    tipo.SQL = QStringList{QStringLiteral("SELECT COALESCE(FISCAL, '') AS FISCAL, COALESCE(CARTAOTAXA, 0) AS CARTAOTAXA "
                                          "FROM TGFTIT WHERE CODTIPTIT = :K")};
    tipo.ParamByName(QStringLiteral("K")).SetAsInteger(codTipTit);
    tipo.Open();
    const QString rede = tipo.FieldByName(QStringLiteral("FISCAL")).AsString().trimmed();
    const num::Decimal taxa = num::Decimal::De(tipo.FieldByName(QStringLiteral("CARTAOTAXA")).AsFloat());
    tipo.Close();
    VerificaTrocoTEF(rede, vlrCheque, vlrDesdob);
    // A title that no longer exists reads as 0.00 and is stopped here as well.
    if (vlrDesdob <= num::Decimal()) throw Exception(kValorZero);
    // A smaller paid amount is raised to the title's value: 30.00 on a title of 50.00 is stored as
    // 50.00. InformaValor refuses such an amount beforehand, so this acts on posts coming from
    // AlteraTitulo.
    if (vlrCheque < vlrDesdob) vlrCheque = vlrDesdob;
    // The fee is worked out on the title's value, not on the amount given, so change does not
    // increase it. CODUSU makes the logged user the owner that VerificaAlteracao compares later.
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = :CODTIPTIT, VLRCHEQUE = :VLRCHEQUE, DTALTER = :DTALTER, "
                                   "CODUSU = :CODUSU, CARTAODESC = :CARTAODESC WHERE NUFIN = :NUFIN"),
                    {{QStringLiteral("CODTIPTIT"), InteiroFinanceiro(codTipTit)},
                     {QStringLiteral("VLRCHEQUE"), {vlrCheque.Valor(), db::FieldType::BCD}},
                     {QStringLiteral("DTALTER"), {os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}},
                     {QStringLiteral("CODUSU"), InteiroFinanceiro(dm_.CodUsuLogado)},
                     {QStringLiteral("CARTAODESC"), {vlrDesdob.Percentual(taxa).Arredonda(2).Valor(), db::FieldType::BCD}},
                     {QStringLiteral("NUFIN"), InteiroFinanceiro(nuFin)}});
  });
}

// Changes one column and posts the title again with its current type, so a title with type 0 is
// refused on every editable column. An unknown column writes nothing and only refreshes the
// totals. A title that is not found returns before the totals.
void TFinanceiroCupom::AlteraTitulo(const QString& coluna, const QString& texto) {
  VerificaAlteracao();
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT FIN.CODTIPTIT, FIN.VLRDESDOB, FIN.VLRCHEQUE, CAB.DTNEG FROM TGFFIN FIN JOIN TGFCAB "
                                     "CAB ON CAB.NUNOTA = FIN.NUNOTA WHERE FIN.NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(NuFin);
  q.Open();
  if (q.Eof()) return;
  const int tipo = static_cast<int>(q.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger());
  num::Decimal desdob = num::Decimal::De(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat()).Arredonda(2);
  num::Decimal cheque = num::Decimal::De(q.FieldByName(QStringLiteral("VLRCHEQUE")).AsFloat()).Arredonda(2);
  const QDate dtNeg = os::ToQDate(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  q.Close();
  auto valor = [&] {
    const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(texto.trimmed());
    if (!v) throw Exception(QStringLiteral("'%1' não é um valor válido.").arg(texto));
    return v->Arredonda(2);
  };
  // The column name is placed in the statement as text, so callers pass only literals from this
  // method and never the coluna received; the value is bound.
  auto grava = [&](const char* campo, const db::BoundValue& v) {
    dm_.dba.InOwnTransaction([&] {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET %1 = :VALOR WHERE NUFIN = :NUFIN").arg(QLatin1String(campo)),
                      {{QStringLiteral("VALOR"), v}, {QStringLiteral("NUFIN"), InteiroFinanceiro(NuFin)}});
    });
  };
  const QString c = coluna.toUpper();
  if (c == QLatin1String("VLRDESDOB")) {
    desdob = valor();
    if (desdob <= num::Decimal()) throw Exception(kValorZero);
    // The paid amount follows the title's new value.
    dm_.dba.InOwnTransaction([&] {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :VALOR WHERE NUFIN = :NUFIN"),
                      {{QStringLiteral("VALOR"), {desdob.Valor(), db::FieldType::BCD}}, {QStringLiteral("NUFIN"), InteiroFinanceiro(NuFin)}});
      // The new value is also passed as the paid amount, which drops any earlier change: a title
      // of 50.00 paid with 60.00 and altered to 55.00 ends with 55.00 in both columns.
      PostaTitulo(NuFin, tipo, desdob);
    });
  } else if (c == QLatin1String("VLRCHEQUE")) {
    cheque = valor();
    PostaTitulo(NuFin, tipo, cheque);
  } else if (c == QLatin1String("PRAZO") || c == QLatin1String("DTVENC")) {
    QDate venc;
    if (c == QLatin1String("PRAZO")) {
      bool ok = false;
      const int dias = texto.trimmed().toInt(&ok);
      if (!ok) throw Exception(QStringLiteral("'%1' não é um prazo válido.").arg(texto));
      // The term counts from the coupon's negotiation date, not from today: 30 days on a coupon of
      // 10 March fall due on 9 April.
      venc = dtNeg.addDays(dias);
    } else {
      // The day and month need two digits and the year four; any other form gives an invalid date
      // and is refused.
      venc = QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
      if (!venc.isValid()) throw Exception(QStringLiteral("'%1' não é uma data válida.").arg(texto));
    }
    dm_.dba.InOwnTransaction([&] {
      grava("DTVENC", {QDateTime(venc, QTime(0, 0)), db::FieldType::DateTime});
      // The post shares the transaction with the column, so a refusal by the title rules must undo
      // the edit too. It carries the paid amount already stored; when that is below the title's
      // value, PostaTitulo raises it, so a title with VLRCHEQUE 0 leaves this edit with VLRCHEQUE
      // equal to VLRDESDOB.
      PostaTitulo(NuFin, tipo, cheque);
    });
  } else if (c == QLatin1String("CODBCO")) {
    dm_.dba.InOwnTransaction([&] {
      grava("CODBCO", InteiroFinanceiro(texto.trimmed().toInt()));
      PostaTitulo(NuFin, tipo, cheque);
    });
  } else if (c == QLatin1String("NOSSONUM") || c == QLatin1String("HISTORICO")) {
    dm_.dba.InOwnTransaction([&] {
      // Stored as typed, without the trimming the other columns get.
      grava(c == QLatin1String("NOSSONUM") ? "NOSSONUM" : "HISTORICO", {texto, db::FieldType::String});
      PostaTitulo(NuFin, tipo, cheque);
    });
  }
  CalculaTotais();
}

// Adds up the coupon's titles, leaving out four DESDOBDUPL kinds. The IS NULL test is needed
// because NOT IN is not true for a null, and ordinary titles without a kind would drop out of the
// sums.
void TFinanceiroCupom::CalculaTotais() {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT SUM(VLRDESDOB) AS DESDOB, SUM(COALESCE(VLRCHEQUE, 0)) AS CHEQUE FROM TGFFIN "
                                     "WHERE NUNOTA = :NUNOTA AND NUFIN > 0 AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN "
                                     "('M', 'V', 'F', 'K'))")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  q.Open();
  TotalFinanceiro = num::Decimal::De(q.FieldByName(QStringLiteral("DESDOB")).AsFloat()).Arredonda(2);
  TotalPago = num::Decimal::De(q.FieldByName(QStringLiteral("CHEQUE")).AsFloat()).Arredonda(2);
  // VlrNota is the value from the last DefineCabecalho and is not read again here. With 120.00
  // paid on a coupon of 100.00 the change is 20.00; with 80.00 paid it is 0, not -20.00.
  const num::Decimal troco = TotalPago - VlrNota;
  Troco = troco > num::Decimal() ? troco : num::Decimal();
  // Unlike the totals above, this covers only the title in NuFin.
  Pendente = ValorPendente();
}
