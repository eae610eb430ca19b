#include "base/security/usuarios.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Connection.h"

namespace {

using ParametrosUsu = QList<QPair<QString, db::BoundValue>>;

db::BoundValue IntUsu(qint64 v) { return {QVariant(v), db::FieldType::Integer}; }
db::BoundValue TxtUsu(const QString& v) { return {QVariant(v), db::FieldType::String}; }

std::vector<usuarios::TLetra> TabelaUsu(std::initializer_list<std::pair<char, const char*>> linhas) {
  std::vector<usuarios::TLetra> t;
  for (const auto& [letra, texto] : linhas) t.push_back({QLatin1Char(letra), QString::fromUtf8(texto)});
  return t;
}

struct TCodigoTextoUsu {
  const char* letra;
  const char* texto;
};

QString TextoDeUsu(const std::vector<TCodigoTextoUsu>& t, const QString& letra, int fallback) {
  for (const auto& c : t)
    if (letra == QLatin1String(c.letra)) return QString::fromUtf8(c.texto);
  return QString::fromUtf8(t[static_cast<size_t>(fallback)].texto);
}

QString LetraDeUsu(const std::vector<TCodigoTextoUsu>& t, const QString& texto, const char* fallback) {
  for (const auto& c : t)
    if (texto == QString::fromUtf8(c.texto)) return QLatin1String(c.letra);
  return QLatin1String(fallback);
}

QStringList TextosUsu(const std::vector<TCodigoTextoUsu>& t) {
  QStringList r;
  for (const auto& c : t) r << QString::fromUtf8(c.texto);
  return r;
}

const std::vector<TCodigoTextoUsu>& TiposSMTPUsu() {
  static const std::vector<TCodigoTextoUsu> t{{"N", "Não Requer Autorização"},
                                           {"P", "Autorização Simples"},
                                           {"C", "Autorização Digest MD5"},
                                           {"L", "Meu Servidor Requer Autorização"}};
  return t;
}

const std::vector<TCodigoTextoUsu>& SegurancasSMTPUsu() {
  static const std::vector<TCodigoTextoUsu> t{
      {"N", "Não"}, {"D", "TLS, se disponível"}, {"T", "TLS"}, {"S", "SSL"}};
  return t;
}

}  // namespace

const std::vector<usuarios::TLetra>& usuarios::LetrasAcesso() {
  static const std::vector<TLetra> t = TabelaUsu({
      {'E', "Gerente da Central de Atendimentos"},
      {'V', "Inibe acesso às Vendas"},
      {'O', "Inibe acesso às Compras"},
      {'C', "Inibe acesso a Cancelam./Inutiliz. de nota"},
      {'S', "Oculta valores na Seleção das Centrais"},
      {'F', "Gerente do Financeiro"},
      {'R', "Inibe acesso às Receitas"},
      {'D', "Inibe acesso às Despesas"},
      {'X', "Inibe acesso a estorno"},
      {'T', "Gerente Telemarketing"},
      {'A', "Altera Nota Fiscal Confirmada"},
      {'Z', "Inibe Cancelar na tela Solic.Lib.Limit."},
      {'M', "Inibe acesso a Matéria Prima"},
      {'G', "Gerente Armazens Gerais"},
      {'U', "Efetua Recálculo de Fretes"},
      {'1', "Altera Transp.na Sep./Expedição"},
      {'Y', "Gerente de Caixa"},
      {'W', "Gerente do WMS"},
      {'B', "Configura Liberação em Cascata na TOP"},
      {'H', "Cobrador"},
      {'I', "Altera Dados na tela de Etiqueta Têxtil"},
      {'J', "Aceita clientes novos distribuição p/cobrança"},
      {'P', "Pode usar Pesagem Manual"},
      {'Q', "Permite editar data de validade na aba estoque"},
      {'K', "Permite Transferir Etapas de Produção"},
      {'2', "Inibe \"Marcar como Não Pendente\" na Central"},
      {'4', "Inibe consultar Série de produtos"},
      {'5', "Inibe corte na seleção de Pedidos"},
      {'6', "Gerente de Produção"},
      {'L', "Inibe Cliente"},
      {'N', "Inibe Fornecedor"},
      {'3', "Inibe aba Fiscal"},
  });
  return t;
}

const std::vector<usuarios::TLetra>& usuarios::LetrasGerenteOnLine() {
  static const std::vector<TLetra> t = TabelaUsu({{'T', "Vendas Por Tipo"},
                                              {'V', "Vendas Por Vendedor"},
                                              {'P', "Vendas Por Parceiros"},
                                              {'G', "Vendas Por Grupo"},
                                              {'R', "Vendas Por Produto"},
                                              {'I', "Inventário"},
                                              {'M', "Margem de Contribuição"},
                                              {'O', "Impostos"},
                                              {'F', "Painel Gráfico"},
                                              {'E', "Preferências"}});
  return t;
}

QStringList usuarios::TextosTipoSMTP() { return TextosUsu(TiposSMTPUsu()); }
QString usuarios::TextoTipoSMTP(const QString& letra) { return TextoDeUsu(TiposSMTPUsu(), letra, 0); }
QString usuarios::LetraTipoSMTP(const QString& texto) { return LetraDeUsu(TiposSMTPUsu(), texto, "N"); }
QStringList usuarios::TextosSegurancaSMTP() { return TextosUsu(SegurancasSMTPUsu()); }
QString usuarios::TextoSegurancaSMTP(const QString& letra) { return TextoDeUsu(SegurancasSMTPUsu(), letra, 3); }
QString usuarios::LetraSegurancaSMTP(const QString& texto) { return LetraDeUsu(SegurancasSMTPUsu(), texto, "S"); }

const std::vector<usuarios::TParametroPessoal>& usuarios::ParametrosPessoais() {
  auto s = [](const char* t) { return QString::fromUtf8(t); };
  static const std::vector<TParametroPessoal> t{
      {s("DIASFUTURO"), s("Dias para lançamentos futuros (ref. data hoje)"), s("Baixa"), s("I"), s("B"),
       s("Diversas"), s("Dias p/baixa fututa (ref.data hoje):")},
      {s("DIASRETROACAO"), s("Dias para retroação da Baixa."), s("Baixa"), s("I"), s("B"), s("Diversas"),
       s("Dias p/retroação da baixa:")},
      {s("PARCF2"), s("Cliente que pode ser alterado pelo atendente"), s("Parceiro"), s("I"), s("G"), s("Diversas"),
       s("Parceiro para F2:")},
      {s("LOCALPADRAO"), s("Local Padrão para Pedidos e Notas"), s("Produtos/Serviços"), s("I"), s("E"), s("Saídas"),
       s("Local padrão para Pedidos e Notas:")}};
  return t;
}

QString usuarios::RotuloParametro(TDmTSI& dm, const TParametroPessoal& p) {
  if (p.Chave == QLatin1String("PARCF2")) return p.RotuloPadrao;  // its own fixed label
  const QVariant d = dm.dba.SelectValue(QStringLiteral("SELECT DESCRICAO FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0"),
                                        {{QStringLiteral("CHAVE"), TxtUsu(p.Chave)}});
  if (!d.isValid()) return p.RotuloPadrao;
  return d.toString() + QLatin1Char(':');
}

QString usuarios::PadraoRelatoriosUsuario(int codUsu) { return QStringLiteral("______") + IntToStrZero(codUsu, 4); }

bool usuarios::ParceiroMarcado(TDmTSI& dm, int codParc) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC <> 0 AND CODPARC = :CODPARC AND USUARIO = 'S'"),
                   {{QStringLiteral("CODPARC"), IntUsu(codParc)}})
      .isValid();
}

void usuarios::MarcaParceiro(TDmTSI& dm, int codParc, bool marca) {
  if (codParc == 0) return;
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFPAR SET USUARIO = :USUARIO WHERE CODPARC = :CODPARC AND USUARIO <> :USUARIO"),
                 {{QStringLiteral("USUARIO"), TxtUsu(BoolToSN(marca))}, {QStringLiteral("CODPARC"), IntUsu(codParc)}});
}

bool usuarios::CobrancaPorParceiro(TDmTSI& dm) {
  return TextoToBool(dm.ParamLogico(QString::fromLatin1(kParamCobrancaPorParceiro)));
}

int usuarios::ParceirosDoCobrador(TDmTSI& dm, int codUsu) {
  const QVariant n = dm.dba.SelectValue(
      QStringLiteral("SELECT COUNT(PAR.CODPARC) * 1.0 AS QTDPARC FROM TGFPAR PAR WHERE PAR.CODUSUCOBR = :CODUSUCOBR "
                     "AND EXISTS (SELECT 1 FROM TGFFIN FIN WHERE FIN.CODPARC = PAR.CODPARC AND FIN.DHBAIXA IS NULL "
                     "AND FIN.PROVISAO = 'N' AND FIN.RECDESP = 1)"),
      {{QStringLiteral("CODUSUCOBR"), IntUsu(codUsu)}});
  return static_cast<int>(n.toDouble());
}

void usuarios::ExcluiDadosUsuario(TDmTSI& dm, int codUsu) {
  const ParametrosUsu usu{{QStringLiteral("CODUSU"), IntUsu(codUsu)}};
  // The general rows (user 0) are never a user's own.
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CODUSU = :CODUSU AND CODUSU <> 0"), usu);
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIPER WHERE CODUSU = :CODUSU AND CODUSU <> 0"), usu);
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIIMP WHERE TIPO LIKE :TIPO"),
                 {{QStringLiteral("TIPO"), TxtUsu(PadraoRelatoriosUsuario(codUsu))}});
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSICONF WHERE CODUSU = :CODUSU"), usu);
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFQPR WHERE CODUSU = :CODUSU"), usu);
}
