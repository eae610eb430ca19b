#include "fiscal/efd/fonteBloco0Banco.h"

#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

namespace efd {

namespace fonteBloco0Banco {

using conv::Inteiro;
using conv::Texto;

QDateTime Momento(const QVariant& v) { return v.toDateTime(); }

// The first instant after the last day: the period's changes are those
// before it.
QDateTime DepoisDe(const QDate& fim) { return QDateTime(fim.addDays(1), QTime(0, 0)); }

}  // namespace fonteBloco0Banco

using namespace fonteBloco0Banco;

FonteBloco0Banco::FonteBloco0Banco(db::Connection& c, int codemp, std::function<num::Decimal(const ProdutoEFD&)> aliquota)
    : c_(c), codemp_(codemp), aliquota_(std::move(aliquota)) {}

std::optional<EmpresaEFD> FonteBloco0Banco::Empresa() {
  const QVariantMap l = conv::Linha(
      c_,
      "SELECT E.RAZAOSOCIAL, E.RAZAOSOCIALCOMPLETA, E.CGC, E.INSCESTAD, E.INSCMUN, E.NOMEFANTASIA, E.CEP, E.NUMEND, "
      "E.COMPLEMENTO, E.TELEFONE, E.FAX, E.EMAIL, C.CODMUNFIS, U.UF, CPL.CODSUFRAMA, G.PERFILEFD, G.TIPOATIVIDADE, "
      "EN.TIPO, EN.NOMEEND, B.NOMEBAI FROM TSIEMP E LEFT JOIN TSICID C ON C.CODCID = E.CODCID "
      "LEFT JOIN TSIUFS U ON U.CODUF = C.UF LEFT JOIN TGFCPL CPL ON CPL.CODPARC = E.CODPARC "
      "LEFT JOIN TGFEMP G ON G.CODEMP = E.CODEMP LEFT JOIN TSIEND EN ON EN.CODEND = E.CODEND "
      "LEFT JOIN TSIBAI B ON B.CODBAI = E.CODBAI WHERE E.CODEMP = :E",
      {{QStringLiteral("E"), conv::Int(codemp_)}});
  if (l.isEmpty()) return std::nullopt;
  EmpresaEFD e;
  e.razaoSocial = Texto(l, "RAZAOSOCIAL");
  e.razaoSocialCompleta = Texto(l, "RAZAOSOCIALCOMPLETA");
  e.cgc = Texto(l, "CGC");
  e.inscEstad = Texto(l, "INSCESTAD");
  e.inscMun = Texto(l, "INSCMUN");
  e.nomeFantasia = Texto(l, "NOMEFANTASIA");
  e.cep = Texto(l, "CEP");
  e.numEnd = Texto(l, "NUMEND");
  e.complemento = Texto(l, "COMPLEMENTO");
  e.telefone = conv::TextoBruto(l, "TELEFONE");
  e.fax = conv::TextoBruto(l, "FAX");
  e.email = Texto(l, "EMAIL");
  e.codMunFis = Inteiro(l, "CODMUNFIS");
  e.uf = Texto(l, "UF");
  e.codSuframa = Texto(l, "CODSUFRAMA");
  e.perfil = Texto(l, "PERFILEFD");
  e.tipoAtividade = Texto(l, "TIPOATIVIDADE");
  e.tipoEnd = Texto(l, "TIPO");
  e.nomeEnd = Texto(l, "NOMEEND");
  e.nomeBai = Texto(l, "NOMEBAI");
  // Registrations in other states, when the database keeps them.
  if (c_.Catalog().TableExists(QStringLiteral("TSIIUF")))
    for (const QVariantMap& i : conv::Linhas(c_,
                                             "SELECT U.UF, I.INSCRICAO FROM TSIIUF I JOIN TSIUFS U ON U.CODUF = I.CODUF "
                                             "WHERE I.CODEMP = :E ORDER BY U.UF",
                                             {{QStringLiteral("E"), conv::Int(codemp_)}}))
      e.inscricoes.append({Texto(i, "UF"), Texto(i, "INSCRICAO")});
  return e;
}

std::optional<ContadorEFD> FonteBloco0Banco::Contador() {
  const QVariantMap l = conv::Linha(
      c_,
      "SELECT G.NOMECONTADOR, G.CPFCONTADOR, G.CRCCONTADOR, G.TELCONTADOR, G.EMAILCONTADOR, P.CGC_CPF, P.TIPPESSOA, "
      "P.NUMEND, P.COMPLEMENTO, P.CEP, P.FAX, EN.TIPO, EN.NOMEEND, B.NOMEBAI, C.CODMUNFIS FROM TGFEMP G "
      "LEFT JOIN TGFPAR P ON P.CODPARC = G.CODPARCCTB LEFT JOIN TSIEND EN ON EN.CODEND = P.CODEND "
      "LEFT JOIN TSIBAI B ON B.CODBAI = P.CODBAI LEFT JOIN TSICID C ON C.CODCID = P.CODCID WHERE G.CODEMP = :E",
      {{QStringLiteral("E"), conv::Int(codemp_)}});
  if (l.isEmpty()) return std::nullopt;
  ContadorEFD c;
  c.nome = Texto(l, "NOMECONTADOR");
  c.cpf = Texto(l, "CPFCONTADOR");
  c.crc = Texto(l, "CRCCONTADOR");
  c.telefone = Texto(l, "TELCONTADOR");
  c.email = Texto(l, "EMAILCONTADOR");
  c.cgcCpf = Texto(l, "CGC_CPF");
  c.tipPessoa = Texto(l, "TIPPESSOA");
  c.numEnd = Texto(l, "NUMEND");
  c.complemento = Texto(l, "COMPLEMENTO");
  c.cep = Texto(l, "CEP");
  c.fax = conv::TextoBruto(l, "FAX");
  c.tipoEnd = Texto(l, "TIPO");
  c.nomeEnd = Texto(l, "NOMEEND");
  c.nomeBai = Texto(l, "NOMEBAI");
  c.codMunFis = Inteiro(l, "CODMUNFIS");
  return c;
}

std::optional<ParceiroEFD> FonteBloco0Banco::Parceiro(qint64 codparc) {
  const QVariantMap l = conv::Linha(
      c_,
      "SELECT P.CODPARC, P.RAZAOSOCIAL, P.TIPPESSOA, P.CGC_CPF, P.IDENTINSCESTAD, P.CLASSIFICMS, P.NUMEND, "
      "P.COMPLEMENTO, CPL.CODSUFRAMA, C.CODMUNFIS, PA.CODPAIS, PA.CODPAISFIS, EN.TIPO, EN.NOMEEND, B.NOMEBAI "
      "FROM TGFPAR P LEFT JOIN TGFCPL CPL ON CPL.CODPARC = P.CODPARC LEFT JOIN TSICID C ON C.CODCID = P.CODCID "
      "LEFT JOIN TSIUFS U ON U.CODUF = C.UF LEFT JOIN TSIPAI PA ON PA.CODPAIS = U.CODPAIS "
      "LEFT JOIN TSIEND EN ON EN.CODEND = P.CODEND LEFT JOIN TSIBAI B ON B.CODBAI = P.CODBAI WHERE P.CODPARC = :P",
      {{QStringLiteral("P"), conv::Int(codparc)}});
  if (l.isEmpty()) return std::nullopt;
  ParceiroEFD p;
  p.codparc = codparc;
  p.razaoSocial = Texto(l, "RAZAOSOCIAL");
  p.tipPessoa = Texto(l, "TIPPESSOA");
  p.cgcCpf = Texto(l, "CGC_CPF");
  p.identInscEstad = Texto(l, "IDENTINSCESTAD");
  p.classificms = Texto(l, "CLASSIFICMS");
  p.numEnd = Texto(l, "NUMEND");
  p.complemento = Texto(l, "COMPLEMENTO");
  p.codSuframa = Texto(l, "CODSUFRAMA");
  p.codMunFis = Inteiro(l, "CODMUNFIS");
  p.codPais = Inteiro(l, "CODPAIS");
  p.codPaisFis = Inteiro(l, "CODPAISFIS");
  p.tipoEnd = Texto(l, "TIPO");
  p.nomeEnd = Texto(l, "NOMEEND");
  p.nomeBai = Texto(l, "NOMEBAI");
  return p;
}

std::optional<QPair<QDateTime, QString>> FonteBloco0Banco::AlteracaoAnterior(const QString& tabela,
                                                                            const QString& chave,
                                                                            const QString& campo,
                                                                            const QDateTime& antes) {
  const QVariantMap l = conv::Linha(c_,
                                    "SELECT DHACAO, CONTEUDO FROM TSIALT WHERE NOMETAB = :T AND CHAVE = :K AND "
                                    "CAMPO = :C AND DHACAO < :D ORDER BY DHACAO DESC",
                                    {{QStringLiteral("T"), conv::Txt(tabela)},
                                     {QStringLiteral("K"), conv::Txt(chave)},
                                     {QStringLiteral("C"), conv::Txt(campo)},
                                     {QStringLiteral("D"), conv::DataHora(antes)}});
  if (l.isEmpty()) return std::nullopt;
  return QPair<QDateTime, QString>(Momento(l.value("DHACAO")), conv::TextoBruto(l, "CONTEUDO"));
}

std::optional<QPair<QDateTime, QString>> FonteBloco0Banco::UltimaAlteracao(const QString& tabela,
                                                                          const QString& chave,
                                                                          const QString& campo, const QDate& ini,
                                                                          const QDate& fim) {
  const QVariantMap l = conv::Linha(c_,
                                    "SELECT DHACAO, CONTEUDO FROM TSIALT WHERE NOMETAB = :T AND CHAVE = :K AND "
                                    "CAMPO = :C AND DHACAO >= :I AND DHACAO < :F ORDER BY DHACAO DESC",
                                    {{QStringLiteral("T"), conv::Txt(tabela)},
                                     {QStringLiteral("K"), conv::Txt(chave)},
                                     {QStringLiteral("C"), conv::Txt(campo)},
                                     {QStringLiteral("I"), conv::DataHora(QDateTime(ini, QTime(0, 0)))},
                                     {QStringLiteral("F"), conv::DataHora(DepoisDe(fim))}});
  if (l.isEmpty()) return std::nullopt;
  return QPair<QDateTime, QString>(Momento(l.value("DHACAO")), conv::TextoBruto(l, "CONTEUDO"));
}

QVector<AlteracaoEFD> FonteBloco0Banco::AlteracoesParceiro(qint64 codparc, const QDate& ini, const QDate& fim) {
  const QString chave = QString::number(codparc);
  QVector<AlteracaoEFD> r;
  for (const QVariantMap& l : conv::Linhas(c_,
                                           "SELECT DISTINCT CAMPO FROM TSIALT WHERE NOMETAB = 'TGFPAR' AND CHAVE = :K "
                                           "AND DHACAO >= :I AND DHACAO < :F ORDER BY CAMPO",
                                           {{QStringLiteral("K"), conv::Txt(chave)},
                                            {QStringLiteral("I"), conv::DataHora(QDateTime(ini, QTime(0, 0)))},
                                            {QStringLiteral("F"), conv::DataHora(DepoisDe(fim))}})) {
    const QString campo = Texto(l, "CAMPO");
    const auto ultima = UltimaAlteracao(QStringLiteral("TGFPAR"), chave, campo, ini, fim);
    if (!ultima) continue;
    AlteracaoEFD a;
    a.campo = campo;
    a.dhacao = ultima->first;
    a.conteudo = ultima->second;
    if (const auto ant = AlteracaoAnterior(QStringLiteral("TGFPAR"), chave, campo, ultima->first))
      a.anterior = ant->second;
    r.append(a);
  }
  return r;
}

std::optional<CidadeEFD> FonteBloco0Banco::Cidade(qint64 codcid) {
  const QVariantMap l = conv::Linha(c_,
                                    "SELECT C.CODMUNFIS, PA.CODPAISFIS FROM TSICID C LEFT JOIN TSIUFS U ON U.CODUF = "
                                    "C.UF LEFT JOIN TSIPAI PA ON PA.CODPAIS = U.CODPAIS WHERE C.CODCID = :C",
                                    {{QStringLiteral("C"), conv::Int(codcid)}});
  if (l.isEmpty()) return std::nullopt;
  return CidadeEFD{Inteiro(l, "CODPAISFIS"), Inteiro(l, "CODMUNFIS")};
}

std::optional<QString> FonteBloco0Banco::Endereco(qint64 codend) {
  const QVariantMap l = conv::Linha(c_, "SELECT TIPO, NOMEEND FROM TSIEND WHERE CODEND = :C",
                                    {{QStringLiteral("C"), conv::Int(codend)}});
  if (l.isEmpty()) return std::nullopt;
  return (Texto(l, "TIPO") + ' ' + Texto(l, "NOMEEND")).trimmed();
}

std::optional<QString> FonteBloco0Banco::Bairro(qint64 codbai) {
  const QVariantMap l =
      conv::Linha(c_, "SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = :C", {{QStringLiteral("C"), conv::Int(codbai)}});
  if (l.isEmpty()) return std::nullopt;
  return Texto(l, "NOMEBAI");
}

std::optional<QString> FonteBloco0Banco::Unidade(const QString& codvol) {
  const QVariantMap l =
      conv::Linha(c_, "SELECT DESCRVOL FROM TGFVOL WHERE CODVOL = :C", {{QStringLiteral("C"), conv::Txt(codvol)}});
  if (l.isEmpty()) return std::nullopt;
  return Texto(l, "DESCRVOL");
}

std::optional<ProdutoEFD> FonteBloco0Banco::Produto(qint64 codprod) {
  const QVariantMap l = conv::Linha(
      c_,
      "SELECT P.CODPROD, P.DESCRPROD, P.CODVOL, P.USOPROD, P.REFERENCIA, P.NCM, I.CODFISIPI, P.CODLST, P.TIPGTINNFE, "
      "P.CODEXNCM AS CODEXNCM_PRO, I.CODEXNCM AS CODEXNCM_IPI, P.CODANP, P.CODGRUPOPROD, P.CODGENERO, "
      "P.ALIQICMSINTEFD, M.ALIQICMSINTEFD AS ALIQEMP, M.USOPROD AS USOPRODEMP, M.CODPROD AS TEMPEM "
      "FROM TGFPRO P LEFT JOIN TGFIPI I ON I.CODIPI = P.CODIPI "
      "LEFT JOIN TGFPEM M ON M.CODPROD = P.CODPROD AND M.CODEMP = :E WHERE P.CODPROD = :P",
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("P"), conv::Int(codprod)}});
  if (l.isEmpty()) return std::nullopt;
  ProdutoEFD p;
  p.codprod = codprod;
  p.descrprod = Texto(l, "DESCRPROD");
  p.codvol = Texto(l, "CODVOL");
  p.usoprod = Texto(l, "USOPROD");
  // The company's own use when it has a row for the product.
  if (!conv::Nulo(l.value("TEMPEM"))) p.usoprodEmpresa = Texto(l, "USOPRODEMP");
  p.referencia = Texto(l, "REFERENCIA");
  p.ncm = Texto(l, "NCM");
  p.codNcmIpi = Texto(l, "CODFISIPI");
  if (const qint64 lst = Inteiro(l, "CODLST"); lst != 0)
    p.codLst = LarguraListaServico > 0 ? FormataCodigoHierarquico(lst, LarguraListaServico, MascaraListaServico)
                                       : QString::number(lst);
  p.tipGtinNfe = static_cast<int>(Inteiro(l, "TIPGTINNFE"));
  p.codExNcmPro = Inteiro(l, "CODEXNCM_PRO");
  p.codExNcmIpi = Inteiro(l, "CODEXNCM_IPI");
  p.codAnp = Inteiro(l, "CODANP");
  p.codGrupoProd = Inteiro(l, "CODGRUPOPROD");
  if (!conv::Nulo(l.value("CODGENERO"))) p.codGenero = Inteiro(l, "CODGENERO");
  if (!conv::Nulo(l.value("ALIQEMP"))) p.aliqEmpresa = conv::Quantia4(l.value("ALIQEMP"));
  if (!conv::Nulo(l.value("ALIQICMSINTEFD"))) p.aliqProduto = conv::Quantia4(l.value("ALIQICMSINTEFD"));
  return p;
}

std::optional<DescricaoAnteriorEFD> FonteBloco0Banco::DescricaoAnterior(qint64 codprod, const QDate& ini,
                                                                       const QDate& fim) {
  const QString chave = QString::number(codprod);
  const auto ultima = UltimaAlteracao(QStringLiteral("TGFPRO"), chave, QStringLiteral("DESCRPROD"), ini, fim);
  if (!ultima) return std::nullopt;
  const auto ant = AlteracaoAnterior(QStringLiteral("TGFPRO"), chave, QStringLiteral("DESCRPROD"), ultima->first);
  if (!ant) return std::nullopt;
  return DescricaoAnteriorEFD{ant->second, ant->first, ultima->first};
}

num::Decimal FonteBloco0Banco::AliquotaConsumidor(const ProdutoEFD& produto) {
  return aliquota_ ? aliquota_(produto) : num::Decimal();
}

std::optional<QPair<QString, QString>> FonteBloco0Banco::Natureza(qint64 codtipoper, const QDate& dia) {
  const QVariantMap l = conv::Linha(c_,
                                    "SELECT DESCROPER, NATOPERSPED FROM TGFTOP WHERE CODTIPOPER = :C AND DHALTER < :D "
                                    "ORDER BY DHALTER DESC",
                                    {{QStringLiteral("C"), conv::Int(codtipoper)},
                                     {QStringLiteral("D"), conv::DataHora(QDateTime(dia, QTime(0, 0)))}});
  if (l.isEmpty()) return std::nullopt;
  return QPair<QString, QString>(Texto(l, "DESCROPER"), Texto(l, "NATOPERSPED"));
}

std::optional<QString> FonteBloco0Banco::Observacao(qint64 codigo) {
  const QVariantMap l = conv::Linha(c_, "SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :C",
                                    {{QStringLiteral("C"), conv::Int(codigo)}});
  if (l.isEmpty()) return std::nullopt;
  return conv::TextoBruto(l, "OBSERVACAO");
}

QVector<ContaEFD> FonteBloco0Banco::Conta(qint64 codctactb, const QDate& ini, const QDate& fim) {
  const QVariantMap l = conv::Linha(
      c_, "SELECT CODGRUPOCTA, ANALITICA, GRAU, CTACTB, DESCRCTA, DTINCLUSAO FROM TCBPLA WHERE CODCTACTB = :C",
      {{QStringLiteral("C"), conv::Int(codctactb)}});
  if (l.isEmpty()) return {};
  ContaEFD k;
  k.codGrupoCta = Texto(l, "CODGRUPOCTA");
  k.analitica = Texto(l, "ANALITICA");
  k.grau = static_cast<int>(Inteiro(l, "GRAU"));
  k.ctactb = Texto(l, "CTACTB");
  k.descrcta = Texto(l, "DESCRCTA");
  k.dtIncAlt = l.value("DTINCLUSAO").toDate();
  if (const auto a = UltimaAlteracao(QStringLiteral("TCBPLA"), QString::number(codctactb), QStringLiteral("DESCRCTA"),
                                     ini, fim)) {
    k.dtIncAlt = a->first.date();
    k.descrcta = a->second.trimmed().left(40);
  }
  return {k};
}

std::optional<QPair<QString, QDate>> FonteBloco0Banco::CentroCusto(qint64 codcencus, const QDate& ini,
                                                                  const QDate& fim) {
  const QVariantMap l = conv::Linha(c_, "SELECT DESCRCENCUS FROM TSICUS WHERE CODCENCUS = :C",
                                    {{QStringLiteral("C"), conv::Int(codcencus)}});
  if (l.isEmpty()) return std::nullopt;
  QPair<QString, QDate> r(Texto(l, "DESCRCENCUS"), QDate());
  if (const auto a = UltimaAlteracao(QStringLiteral("TSICUS"), QString::number(codcencus),
                                     QStringLiteral("DESCRCENCUS"), ini, fim)) {
    r.first = a->second.trimmed();
    r.second = a->first.date();
  }
  return r;
}

std::optional<BemEFD> FonteBloco0Banco::Bem(qint64 codprod, const QString& codbem, const QDate& fim) {
  db::Catalogue& cat = c_.Catalog();
  if (!cat.TableExists(QStringLiteral("TCIBEM")) || !cat.TableExists(QStringLiteral("VCILOCATUAL"))) return std::nullopt;
  const QVariantMap l = conv::Linha(
      c_,
      "SELECT B.CODBEM, B.DESCRBEM, B.DESCRABREV, B.QTDMESESCIAP, B.DESCRUTILBEM, B.VIDAUTIL, "
      "P.DESCRUTILBEM AS DESCRUTILBEMPRO, P.CODCTACTB, PLA.CTACTB, DEP.CODCENCUS FROM TCIBEM B "
      "JOIN TGFPRO P ON P.CODPROD = B.CODPROD LEFT JOIN TCBPLA PLA ON PLA.CODCTACTB = P.CODCTACTB "
      "LEFT JOIN VCILOCATUAL LOC ON LOC.CODPROD = B.CODPROD AND LOC.CODBEM = B.CODBEM AND LOC.DTENTRADA <= :F "
      "LEFT JOIN TFPDEP DEP ON DEP.CODDEP = LOC.CODDEP "
      "WHERE B.CODPROD = :P AND B.CODBEM = :B AND B.CODBEM <> '<TODOS>'",
      {{QStringLiteral("P"), conv::Int(codprod)},
       {QStringLiteral("B"), conv::Txt(codbem)},
       {QStringLiteral("F"), conv::Dia(fim)}});
  if (l.isEmpty()) return std::nullopt;
  BemEFD b;
  b.codbem = Texto(l, "CODBEM");
  b.codprod = codprod;
  b.descrbem = conv::TextoBruto(l, "DESCRBEM");
  b.descrabrev = conv::TextoBruto(l, "DESCRABREV");
  b.qtdMesesCiap = static_cast<int>(Inteiro(l, "QTDMESESCIAP"));
  b.descrUtilBem = conv::TextoBruto(l, "DESCRUTILBEM");
  b.descrUtilBemPro = conv::TextoBruto(l, "DESCRUTILBEMPRO");
  b.vidaUtil = static_cast<int>(Inteiro(l, "VIDAUTIL"));
  b.codctactb = Inteiro(l, "CODCTACTB");
  b.ctactb = Texto(l, "CTACTB");
  b.codcencus = Inteiro(l, "CODCENCUS");
  return b;
}

}  // namespace efd
