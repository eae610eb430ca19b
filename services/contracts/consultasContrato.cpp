#include "services/contracts/consultasContrato.h"

#include <QList>
#include <array>

#include "base/conversoes.h"
#include "platform/db/Connection.h"

namespace contratos {

namespace consultasContrato {

using Lista = std::array<const char*, 3>;  // field, key column, query

std::optional<TListaPesquisa> Procura(const QList<Lista>& listas, const QString& campo) {
  for (const auto& [nome, chave, sql] : listas)
    if (campo == QLatin1String(nome)) return TListaPesquisa{QLatin1String(chave), QString::fromUtf8(sql)};
  return std::nullopt;
}

const char* const kProdutos = "SELECT CODPROD, DESCRPROD, COMPLDESC FROM TGFPRO ORDER BY DESCRPROD";
const char* const kParceiros = "SELECT CODPARC, NOMEPARC, RAZAOSOCIAL FROM TGFPAR WHERE CODPARC <> 0 ORDER BY NOMEPARC";

}  // namespace consultasContrato

using namespace consultasContrato;

std::optional<TListaPesquisa> ListaPesquisaContrato(const QString& campo) {
  static const QList<Lista> listas = {
      {"CODEMP", "CODEMP", "SELECT CODEMP, NOMEFANTASIA, RAZAOSOCIAL FROM TSIEMP ORDER BY CODEMP"},
      {"CODPARC", "CODPARC", kParceiros},
      {"CODCONTATO", "CODCONTATO",
       "SELECT CODCONTATO, NOMECONTATO, APELIDO, TELEFONE, CARGO FROM TGFCTT WHERE CODPARC = :CODPARC AND ATIVO = 'S'"
       " ORDER BY CODCONTATO DESC"},
      {"CODIMPLANT", "CODCONTATO",
       "SELECT CODCONTATO, NOMECONTATO, APELIDO, TELEFONE, CARGO FROM TGFCTT WHERE CODPARC = :CODPARC AND ATIVO = 'S'"
       " ORDER BY CODCONTATO DESC"},
      {"CODCENCUS", "CODCENCUS",
       "SELECT CODCENCUS, DESCRCENCUS FROM TSICUS WHERE ANALITICO = 'S' AND COALESCE(ATIVO, 'S') = 'S' ORDER BY CODCENCUS"},
      {"CODTIPVENDA", "CODTIPVENDA",
       "SELECT TPV.CODTIPVENDA, TPV.DESCRTIPVENDA FROM TGFTPV TPV WHERE TPV.DHALTER ="
       " (SELECT MAX(T2.DHALTER) FROM TGFTPV T2 WHERE T2.CODTIPVENDA = TPV.CODTIPVENDA) ORDER BY TPV.CODTIPVENDA"},
      {"CODCRITERIO", "CODCRITERIO", "SELECT CODCRITERIO, DESCRICAO FROM TGFCRI ORDER BY CODCRITERIO"},
      {"NUMCONTRATOORIGEM", "NUMCONTRATO",
       "SELECT NUMCONTRATO, DTCONTRATO, AMBIENTE, EQUIPAMENTO FROM TCSCON WHERE CODPARC = :CODPARC ORDER BY NUMCONTRATO DESC"},
      {"NUNOTAPEDLOC", "NUNOTA",
       "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, PAR.RAZAOSOCIAL, PAR.NOMEPARC FROM TGFCAB CAB"
       " JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE CAB.CODTIPOPER = :TOPLOCAC AND CAB.STATUSNOTA = 'L'"
       " AND NOT EXISTS (SELECT 1 FROM TCSCON CON WHERE CON.NUNOTAPEDLOC = CAB.NUNOTA) ORDER BY CAB.NUNOTA, CAB.NUMNOTA"},
      {"CODMONTOVRELA", "CODUSU", "SELECT CODUSU, NOMEUSU FROM TSIUSU WHERE DTLIMACESSO IS NULL ORDER BY NOMEUSU"}};
  return Procura(listas, campo);
}

std::optional<TListaPesquisa> ListaPesquisaPlano(const QString& campo) {
  static const QList<Lista> listas = {
      {"CODPROD", "CODPROD", kProdutos},
      {"CODFORN", "CODPARC", "SELECT CODPARC, NOMEPARC, RAZAOSOCIAL FROM TGFPAR WHERE FORNECEDOR = 'S' ORDER BY NOMEPARC"},
      {"CODPARC", "CODPARC", "SELECT CODPARC, NOMEPARC, RAZAOSOCIAL FROM TGFPAR WHERE CLIENTE = 'S' ORDER BY NOMEPARC"},
      {"CODPROJ", "CODPROJ", "SELECT CODPROJ, IDENTIFICACAO FROM TCSPRJ ORDER BY CODPROJ"},
      {"CODSERV", "CODPROD", "SELECT CODPROD, DESCRPROD FROM TGFPRO WHERE USOPROD = 'S' ORDER BY DESCRPROD"}};
  return Procura(listas, campo);
}

std::optional<TListaPesquisa> ListaPesquisaComissao(const QString& campo) {
  static const QList<Lista> listas = {{"CODPROD", "CODPROD", kProdutos}, {"CODPARC", "CODPARC", kParceiros}};
  return Procura(listas, campo);
}

QString NomeParceiro(db::Connection& c, qint64 codParc, bool razao) {
  return c
      .SelectValue(razao ? QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :C")
                         : QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                   {{QStringLiteral("C"), conv::Int(codParc)}})
      .toString()
      .trimmed();
}

TDescricaoProduto DescricaoProduto(db::Connection& c, qint64 codProd) {
  const QVariantMap p = conv::Linha(c, QStringLiteral("SELECT DESCRPROD, COMPLDESC FROM TGFPRO WHERE CODPROD = :P"),
                                    {{QStringLiteral("P"), conv::Int(codProd)}});
  return {p.value(QStringLiteral("DESCRPROD")).toString().trimmed(), p.value(QStringLiteral("COMPLDESC")).toString().trimmed()};
}

QString UsoProduto(db::Connection& c, qint64 codProd) {
  return c.SelectValue(QStringLiteral("SELECT USOPROD FROM TGFPRO WHERE CODPROD = :P"), {{QStringLiteral("P"), conv::Int(codProd)}})
      .toString()
      .trimmed();
}

qint64 SitesDoGrupo(db::Connection& c, qint64 contrato, qint64 grupo) {
  return c
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSCPA WHERE NUMCONTRATO = :C AND GRUPO = :G"),
                   {{QStringLiteral("C"), conv::Int(contrato)}, {QStringLiteral("G"), conv::Int(grupo)}})
      .toLongLong();
}

qint64 ProximoSite(db::Connection& c, qint64 contrato) {
  return c
      .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TCSCPA WHERE NUMCONTRATO = :C"),
                   {{QStringLiteral("C"), conv::Int(contrato)}})
      .toLongLong();
}

bool ContratoSemProdutos(db::Connection& c, qint64 contrato) {
  return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = :C"), {{QStringLiteral("C"), conv::Int(contrato)}})
             .toLongLong() == 0;
}

void ApagaHistoricoProduto(db::Connection& c, qint64 contrato, qint64 produto) {
  const conv::Binds b = {{QStringLiteral("C"), conv::Int(contrato)}, {QStringLiteral("P"), conv::Int(produto)}};
  c.ExecSQL(QStringLiteral("DELETE FROM TCSPRE WHERE NUMCONTRATO = :C AND CODPROD = :P"), b);
  c.ExecSQL(QStringLiteral("DELETE FROM TCSOCC WHERE NUMCONTRATO = :C AND CODPROD = :P"), b);
}

}  // namespace contratos
