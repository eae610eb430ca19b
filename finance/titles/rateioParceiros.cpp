#include "finance/titles/rateioParceiros.h"

#include <QVariantMap>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

using num::Decimal;

namespace rateioParceiros {

void ConfereReceita(db::Connection& c, const TReceita& r) {
  if (r.CodParc == 0) throw Exception(QStringLiteral("Parceiro deve ser diferente de zero."));
  const QVariant ativo =
      c.SelectValue(QStringLiteral("SELECT ATIVO FROM TGFPAR WHERE CODPARC = :P"), {{QStringLiteral("P"), {r.CodParc}}});
  if (ativo.toString().trimmed() != QLatin1String("S")) throw Exception(QStringLiteral("Parceiro inativo."));
  if (r.Valor <= Decimal()) throw Exception(QStringLiteral("Valor do desdobramento deve ser maior que zero."));
}

void ConfereTotais(Decimal despesa, Decimal receitas) {
  if (despesa.Arredonda(2) != receitas.Arredonda(2))
    throw Exception(QStringLiteral("Diferença nos valores:\rTotal de Despesas = %1\rTotal de Receitas = %2")
                        .arg(despesa.TextoRegional(2, false), receitas.TextoRegional(2, false)));
}

qint64 GravaRateioParceiro(db::Connection& c, qint64 nuFin, int recDesp, qint64 nuRateio) {
  if (nuRateio == 0) {
    nuRateio = DmTSI().PegaCodigo(QStringLiteral("TGFRAP"), QStringLiteral("NURATEIO"), 1, 0);
    if (nuRateio == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  }
  c.ExecSQL(QStringLiteral("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (:R, :N, :D, 'R')"),
            {{QStringLiteral("R"), {nuRateio}}, {QStringLiteral("N"), {nuFin}}, {QStringLiteral("D"), {static_cast<qint64>(recDesp)}}});
  return nuRateio;
}

qint64 Confirma(db::Connection& c, qint64 nuFinDespesa, const QList<TReceita>& receitas, const TParametros& p) {
  TDmTSI& dm = DmTSI();
  db::Transaction tr(c);
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N") + c.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("N")).SetValue(nuFinDespesa);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Não foi encontrado um título de Despesa, para esta Receita!"));
  QVariantMap despesa;
  QList<QPair<QString, db::FieldType>> colunas;
  for (int k = 0; k < q.FieldCount(); ++k) {
    despesa[q.Fields(k).FieldName().toUpper()] = q.Fields(k).Value();
    colunas << qMakePair(q.Fields(k).FieldName().toUpper(), q.Fields(k).DataType());
  }
  q.Close();
  Decimal total;
  for (const TReceita& r : receitas) {
    ConfereReceita(c, r);
    total += r.Valor;
  }
  ConfereTotais(Decimal::De(despesa.value(QStringLiteral("VLRDESDOB")).toDouble()), total);
  QVariant grupo =
      c.SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {nuFinDespesa}}});
  qint64 nuRateio = grupo.isValid() ? grupo.toLongLong() : GravaRateioParceiro(c, nuFinDespesa, -1, 0);
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  for (const TReceita& r : receitas) {
    QVariantMap linha = despesa;
    const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
    if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    linha[QStringLiteral("NUFIN")] = novo;
    linha[QStringLiteral("RECDESP")] = 1;
    linha[QStringLiteral("CODPARC")] = r.CodParc;
    linha[QStringLiteral("VLRDESDOB")] = r.Valor.Valor();
    linha[QStringLiteral("TIPMARCCHEQ")] = QStringLiteral("I");
    linha[QStringLiteral("DTALTER")] = agora;
    linha[QStringLiteral("CODUSU")] = static_cast<qint64>(dm.CodUsuLogado);
    if (p.CodTipOper != 0) {
      const QVariant dh = c.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :T"),
                                        {{QStringLiteral("T"), {p.CodTipOper}}});
      if (!dh.isValid() || dh.isNull()) throw Exception(QStringLiteral("TOP não encontrada."));
      const QString tipMov = c.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER = :D"),
                                           {{QStringLiteral("T"), {p.CodTipOper}}, {QStringLiteral("D"), {dh}}})
                                 .toString()
                                 .trimmed();
      if (tipMov != QLatin1String("I")) throw Exception(QStringLiteral("TOP não é do tipo \"Financeiro\"."));
      linha[QStringLiteral("CODTIPOPER")] = p.CodTipOper;
      linha[QStringLiteral("DHTIPOPER")] = dh;
    }
    if (p.CodTipTit != 0) linha[QStringLiteral("CODTIPTIT")] = p.CodTipTit;
    if (p.DtVenc.isValid()) linha[QStringLiteral("DTVENC")] = p.DtVenc.startOfDay();
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> params;
    for (const auto& [nome, tipo] : colunas) {
      const QVariant v = linha.value(nome);
      if (!v.isValid() || v.isNull()) continue;
      nomes << nome;
      marcas << QLatin1Char(':') + nome;
      params << qMakePair(nome, db::BoundValue{v, tipo});
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (") + nomes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marcas.join(QStringLiteral(", ")) + QStringLiteral(")"),
              params);
    GravaRateioParceiro(c, novo, 1, nuRateio);
  }
  tr.Commit();
  return nuRateio;
}

}  // namespace rateioParceiros
