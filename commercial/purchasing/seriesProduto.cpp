#include "commercial/purchasing/seriesProduto.h"

#include <cmath>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace seriesProduto {

namespace {
namespace seriesProduto {

using Params = QList<QPair<QString, db::BoundValue>>;

QString NumeroComZeros(qint64 n, int digitos) { return QString::number(n).rightJustified(digitos, QLatin1Char('0')); }

}  // namespace seriesProduto
}  // namespace

TSeries::TSeries(db::Connection& c, const QString& tabela, int codUsu, bool copiarSeries)
    : c_(c), tabela_(tabela), codUsu_(codUsu), copiarSeries_(copiarSeries) {
  // Only the two serial tables ever reach the statements.
  if (tabela_ != QLatin1String("TGFSER") && tabela_ != QLatin1String("TCESER"))
    throw Exception(QStringLiteral("Tabela de séries inválida: ") + tabela_);
}

void TSeries::Define(const TItemSerie& item, TDateTime agora) {
  item_ = item;
  agora_ = agora;
  // A note that is not confirmed allows everything.
  const bool aberta = item.StatusNota.trimmed() != QLatin1String("L");
  incluir_ = item.PodeIncluir || aberta;
  alterar_ = item.PodeAlterar || aberta;
  excluir_ = item.PodeExcluir || aberta;
  quantidade_ = static_cast<int>(std::trunc(item.Quantidade));
  if (copiarSeries_) item_.CodLocalOrig = item_.CodLocalDest = 0;
  transferencia_ = item.TipMov.trimmed() == QLatin1String("T");
}

QStringList TSeries::Series() const {
  db::Query q(nullptr, &c_);
  q.SQL = {QStringLiteral("SELECT SERIE FROM ") + tabela_ +
           QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY SERIE")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(item_.NuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(item_.Sequencia);
  q.Open();
  QStringList r;
  for (q.First(); !q.Eof(); q.Next()) r << q.Fields(0).AsString();
  return r;
}

int TSeries::Contagem() const {
  return c_.SelectValue(QStringLiteral("SELECT COUNT(1) FROM ") + tabela_ +
                            QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("NUNOTA"), {item_.NuNota}}, {QStringLiteral("SEQUENCIA"), {item_.Sequencia}}})
      .toInt();
}

void TSeries::ChecaInclusao() const {
  if (Contagem() >= quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
  if (!incluir_ && !alterar_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
}

void TSeries::RecusaAlteracao() const {
  if (Contagem() >= quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
  throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
}

void TSeries::TravaEstoque(int codEmp) const {
  // The stock rows of the product at the company, held until the
  // transaction ends (SQLite's write transaction already keeps others out).
  db::Query q(nullptr, &c_);
  q.SQL = {QStringLiteral("SELECT CODPROD FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD") +
           c_.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(codEmp);
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(item_.CodProd);
  q.Open();
  q.Close();
}

void TSeries::ValidaEstoqueSerie(int codEmp, int codLocal, const QString& serie) const {
  const QString base = QStringLiteral("SELECT COALESCE(SUM(ATUALESTOQUE), 0) FROM VGFSER"
                                      " WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND SERIE = :SERIE");
  seriesProduto::Params p{{QStringLiteral("CODEMP"), {codEmp}},
                          {QStringLiteral("CODPROD"), {item_.CodProd}},
                          {QStringLiteral("SERIE"), {serie}}};
  if (c_.SelectValue(base, p).toLongLong() < 1)
    throw Exception(QStringLiteral("Não existe esta série no estoque por Empresa."));
  if (copiarSeries_) return;
  p.append({QStringLiteral("CODLOCAL"), {codLocal}});
  if (c_.SelectValue(base + QStringLiteral(" AND CODLOCAL = :CODLOCAL"), p).toLongLong() < 1)
    throw Exception(QStringLiteral("Não existe esta série no estoque por Empresa/Local."));
}

void TSeries::Inclui(const QString& serieDigitada) {
  const QString serie = serieDigitada.trimmed();
  if (serie.isEmpty()) throw Exception(QStringLiteral("Informe a série."));
  ChecaInclusao();
  c_.InOwnTransaction([&] {
    // Where the serial must be: a transfer in at the receiving side, any
    // exit where it leaves; an entry is not checked.
    if (transferencia_ && item_.AtualEstoque == 1) {
      TravaEstoque(item_.CodEmpNegoc);
      ValidaEstoqueSerie(item_.CodEmpNegoc, item_.CodLocalDest, serie);
    } else if (item_.AtualEstoque == -1) {
      TravaEstoque(item_.CodEmp);
      ValidaEstoqueSerie(item_.CodEmp, item_.CodLocalOrig, serie);
    }
    // The item's count again, inside the transaction.
    if (Contagem() >= quantidade_)
      throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
    const QString insere = QStringLiteral("INSERT INTO ") + tabela_ +
                           QStringLiteral(" (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE, CODUSU, DTALTER)"
                                          " VALUES (:NUNOTA, :SEQUENCIA, :SERIE, :CODPROD, :ATUALESTOQUE, :CODUSU, :DTALTER)");
    auto linha = [&](int sequencia, int atualEstoque) {
      return seriesProduto::Params{{QStringLiteral("NUNOTA"), {item_.NuNota}},
                                   {QStringLiteral("SEQUENCIA"), {sequencia}},
                                   {QStringLiteral("SERIE"), {serie}},
                                   {QStringLiteral("CODPROD"), {item_.CodProd}},
                                   {QStringLiteral("ATUALESTOQUE"), {atualEstoque}},
                                   {QStringLiteral("CODUSU"), {codUsu_}},
                                   {QStringLiteral("DTALTER"), {os::ToQDateTime(agora_), db::FieldType::DateTime}}};
    };
    c_.ExecSQL(insere, linha(item_.Sequencia, item_.AtualEstoque));
    if (transferencia_) {
      const bool espelho = c_.SelectValue(QStringLiteral("SELECT COUNT(1) FROM ") + tabela_ +
                                              QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                                             " AND SERIE = :SERIE"),
                                          {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                                           {QStringLiteral("SEQUENCIA"), {-item_.Sequencia}},
                                           {QStringLiteral("SERIE"), {serie}}})
                                   .toInt() > 0;
      if (!espelho) c_.ExecSQL(insere, linha(-item_.Sequencia, -item_.AtualEstoque));
    }
  });
}

void TSeries::ChecaExclusao() const {
  if (!alterar_ && !excluir_) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
}

void TSeries::ChecaEstoqueExclusao(const QString& serie) const {
  // What the row brought in must still be there.
  if (transferencia_ && item_.AtualEstoque == -1) {
    TravaEstoque(item_.CodEmpNegoc);
    ValidaEstoqueSerie(item_.CodEmpNegoc, item_.CodLocalDest, serie);
  } else if (item_.AtualEstoque == 1) {
    TravaEstoque(item_.CodEmp);
    ValidaEstoqueSerie(item_.CodEmp, item_.CodLocalOrig, serie);
  }
}

void TSeries::ApagaLinha(const QString& serie) {
  const QString apaga = QStringLiteral("DELETE FROM ") + tabela_ +
                        QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND SERIE = :SERIE");
  c_.ExecSQL(apaga, {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                     {QStringLiteral("SEQUENCIA"), {item_.Sequencia}},
                     {QStringLiteral("SERIE"), {serie}}});
  if (transferencia_)
    c_.ExecSQL(apaga, {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                       {QStringLiteral("SEQUENCIA"), {-item_.Sequencia}},
                       {QStringLiteral("SERIE"), {serie}}});
}

void TSeries::Exclui(const QString& serie) {
  ChecaExclusao();
  c_.InOwnTransaction([&] {
    ChecaEstoqueExclusao(serie);
    ApagaLinha(serie);
  });
}

void TSeries::ExcluiTodas() {
  ChecaExclusao();
  c_.InOwnTransaction([&] {
    for (const QString& serie : Series()) {
      ChecaEstoqueExclusao(serie);
      ApagaLinha(serie);
    }
  });
}

void TSeries::ChecaOK(bool emEdicao) const {
  if (emEdicao) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  if (Contagem() != quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) %1 série(s).").arg(quantidade_));
}

QStringList GeraAPartirDe(const QString& inicial, int faltam) {
  const QString t = inicial.trimmed();
  if (t.isEmpty()) throw Exception(QStringLiteral("Série inicial não informada."));
  bool ok = false;
  qint64 n = t.toLongLong(&ok);
  if (!ok || n < 0) throw Exception(QStringLiteral("Série inicial inválida."));
  QStringList r;
  for (int i = 0; i < faltam; ++i) r << seriesProduto::NumeroComZeros(n++, static_cast<int>(t.size()));
  return r;
}

QStringList GeraIntervalo(const QString& inicio, const QString& fim, qint64 nroIni, qint64 nroFim, int digitos) {
  if (digitos < static_cast<int>(QString::number(nroFim).size()))
    throw Exception(QStringLiteral("Impossível converter o número final para a quantidade de dígitos."));
  if (nroFim < nroIni) throw Exception(QStringLiteral("Número inicial DEVE ser menor que número final."));
  QStringList r;
  for (qint64 n = nroIni; n <= nroFim; ++n) r << inicio + seriesProduto::NumeroComZeros(n, digitos) + fim;
  return r;
}

}  // namespace seriesProduto
