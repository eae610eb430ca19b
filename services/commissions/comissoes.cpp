#include "services/commissions/comissoes.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <map>
#include <vector>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmMargem.h"
#include "pricing/funcoesFormula.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"

namespace comissoes {

namespace comissoes_impl {

// The period datasets in the order they are tested, with the roles that may
// use them and the message for any other role.
struct ConsultaPeriodo {
  const char* nome;   // upper case, as a formula names it (followed by ".")
  const char* papeis; // role letters allowed
  const char* mensagem;
};

const char* const kMsgAberto =
    "Calculo de Comissão preparado para avaliar Títulos em Aberto apenas de Vendedores das Notas.";
const char* const kMsgRecebido =
    "Calculo de Comissão preparado para avaliar Recebimento apenas de Vendedores das Notas.";
const char* const kMsgMix = "Calculo de Comissão preparado para avaliar Mix apenas de Vendedores das Notas.";
const char* const kMsgTotal = "Calculo de Comissão preparado para avaliar Total Vendas apenas de Vendedores das Notas.";
const char* const kMsgTotalItem =
    "Calculo de Comissão preparado para avaliar Total Vendas apenas de Vendedores/Executantes dos Itens.";

const ConsultaPeriodo kConsultasPeriodo[] = {
    {"QUEABERTOGER", "N", kMsgAberto},
    {"QUERECEBIDOGER", "N", kMsgRecebido},
    {"QUEABERTO", "N", kMsgAberto},
    {"QUERECEBIDO", "N", kMsgRecebido},
    {"QUEMIXGER", "N", kMsgMix},
    {"QUETOTALVENDASGER", "N", kMsgTotal},
    {"QUETOTALVENDASGERITEM", "IE", kMsgTotalItem},
    {"QUEMIX", "N", kMsgMix},
    {"QUETOTALVENDAS", "N", kMsgTotal},
    {"QUETOTALVENDASITEM", "IE", kMsgTotalItem},
};

// The variables a formula sees, each declared with 0 before every note.
const char* const kVariaveis[] = {"CTIP",   "CPROV",         "CPROG",   "CVGP",          "PRECOMINIMO",
                                  "TAB",    "TABX",          "LIQ",     "PERCDESC",      "PNMARGCONTRIB",
                                  "PNLUCRO", "PIMARGCONTRIB", "PILUCRO", "CODVENDCALC"};
// The variables that hold one item's values: reset before every item.
const char* const kVariaveisItem[] = {"CVGP",          "PRECOMINIMO", "TAB",    "TABX",  "LIQ",   "PERCDESC",
                                      "PIMARGCONTRIB", "PILUCRO",     "EXCDESC", "EXCML", "EXCCOM", "CPROV",
                                      "CPROG"};

// A note's returns count negative in the period totals.
const char* const kFatorDevolucao = "CASE WHEN CAB.TIPMOV = 'D' THEN -1 ELSE 1 END";

}  // namespace comissoes_impl

using namespace comissoes_impl;

QString NormalizaFormula(const QString& formula) {
  QString f = formula.trimmed().toUpper();
  f.replace(QStringLiteral("QUETGFITE."), QStringLiteral("queItens."));
  f.replace(QStringLiteral("QUETGFCAB."), QStringLiteral("QUECAB."));
  f.replace(QStringLiteral("QUETGFPRO."), QStringLiteral("QUEPROD."));
  for (QChar c : {QLatin1Char('&'), QLatin1Char('\n'), QLatin1Char('\r'), QLatin1Char('\\')}) f.remove(c);
  return f;
}

QList<qint64> NotasDaLista(const QString& lista) {
  static const QRegularExpression forma(QStringLiteral("^\\s*\\(([0-9,\\s]*)\\)\\s*$"));
  const QRegularExpressionMatch m = forma.match(lista);
  if (!m.hasMatch()) throw Exception(QStringLiteral("Lista de notas inválida: %1").arg(lista));
  QList<qint64> notas;
  for (const QString& p : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = p.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Lista de notas inválida: %1").arg(lista));
    notas << n;
  }
  return notas;
}

QStringList ConsultasPeriodo(const QString& formulaVendedor, const QString& formulaGerente, QChar papel) {
  QStringList r;
  const QString v = formulaVendedor.toUpper(), g = formulaGerente.toUpper();
  for (const ConsultaPeriodo& c : kConsultasPeriodo) {
    const QString marca = QString::fromLatin1(c.nome) + QLatin1Char('.');
    if (!v.contains(marca) && !g.contains(marca)) continue;
    if (!QString::fromLatin1(c.papeis).contains(papel)) throw Exception(QString::fromUtf8(c.mensagem));
    r << QString::fromLatin1(c.nome);
  }
  return r;
}

// ---- the engine ------------------------------------------------------------------------

struct TCalculoComissao::Impl {
  TDmTSI& dm;
  db::Connection& c;
  expr::Ambiente ambiente;
  std::map<QString, std::unique_ptr<db::Query>> consultas;  // by upper-case name
  QList<db::DataSet*> visiveis;
  bool temTroca = true;  // the exchange view answered
  QList<qint64> notasPeriodo;
  // The note's and one item's sale value, profit and contribution margin
  // (not visible to formulas: their percentages are variables).
  std::unique_ptr<db::Query> margemNota, margemItem;

  explicit Impl(TDmTSI& d) : dm(d), c(d.dba) {}

  db::Query& Q(const QString& nome) { return *consultas.at(nome.toUpper()); }
  void Cria(const char* nome, const QString& sql) {
    auto q = std::make_unique<db::Query>(nullptr, &c);
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = sql.split(QLatin1Char('\n'));
    visiveis << q.get();
    consultas[QString::fromLatin1(nome).toUpper()] = std::move(q);
  }
  void Define(const char* nome, double v) {
    const QString n = QString::fromLatin1(nome);
    if (!ambiente.Existe(n)) ambiente.Define(n, QStringLiteral("0"));
    ambiente.Substitui(n, expr::Resultado::DeDecimal(v));
  }
  void DefineTexto(const char* nome, const QString& v) {
    const QString n = QString::fromLatin1(nome);
    if (!ambiente.Existe(n)) ambiente.Define(n, QStringLiteral("''"));
    ambiente.Substitui(n, expr::Resultado::DeTexto(v));
  }
  void Abre(const char* nome, const conv::Binds& binds) {
    db::Query& q = Q(QString::fromLatin1(nome));
    q.Close();
    for (const auto& b : binds) q.ParamByName(b.first).SetValue(b.second.value);
    q.Open();
  }
  void Fecha(const char* nome) { Q(QString::fromLatin1(nome)).Close(); }
};

namespace comissoes_impl {

QString ListaNotas(const QList<qint64>& notas) {
  QStringList t;
  for (qint64 n : notas) t << QString::number(n);
  return t.isEmpty() ? QStringLiteral("0") : t.join(QStringLiteral(", "));
}

// A date plus a number of days, as each engine writes it.
QString DataMaisDias(db::Engine e, const QString& data, const QString& dias) {
  if (e == db::Engine::PostgreSQL) return QStringLiteral("(CAST(%1 AS DATE) + CAST(%2 AS INTEGER))").arg(data, dias);
  return QStringLiteral("date(%1, '+' || CAST(%2 AS INTEGER) || ' days')").arg(data, dias);
}

}  // namespace comissoes_impl

TCalculoComissao::TCalculoComissao(TDmTSI& dm) : d_(std::make_unique<Impl>(dm)) {
  Vurza = dm.ParamLogico(QStringLiteral("VURZA")).trimmed() == QLatin1String("S");
  AtualComIte = dm.ParamLogico(QStringLiteral("ATUALCOMITE")).trimmed() == QLatin1String("S");
  LancComMult = dm.ParamLogico(QStringLiteral("LANCCOMMULT")).trimmed() == QLatin1String("S");
  CodMeta = dm.ParamInteiro(QStringLiteral("KEP-CODMETA"));
  Impl& d = *d_;
  const db::Engine e = d.c.GetEngine();
  d.Cria("queCab",
         QStringLiteral("SELECT CAB.*, PAR.CODTIPPARC FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC\n"
                        "WHERE CAB.NUNOTA = :NUNOTA"));
  d.Cria("queItens", QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 ORDER BY SEQUENCIA"));
  d.Cria("queProd", QStringLiteral("SELECT * FROM TGFPRO WHERE CODPROD = :CODPROD"));
  d.Cria("queGrupo",
         QStringLiteral("SELECT CODGRUPOPROD, CODGRUPAI, GRAU\nFROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPOPROD"));
  d.Cria("queVend", QStringLiteral("SELECT V.CODVEND, V.CODFORM, FOC.VENDAREGPROP, V.COMVENDA, V.COMGER, V.CODGER,\n"
                                   "V.TIPVEND, V.CODEMP, V.CODPARC, V.TIPCALC, V.COMISSAO2, PAR.CODCID\n"
                                   "FROM TGFVEN V JOIN TGFFOC FOC ON FOC.CODFORM = V.CODFORM\n"
                                   "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = V.CODPARC\n"
                                   "WHERE V.CODVEND = :CODVEND"));
  d.Cria("queGer", QStringLiteral("SELECT V.CODVEND, V.CODFORM, FOC.VENDAREGPROP, V.COMVENDA, V.COMGER, V.CODGER,\n"
                                  "V.TIPVEND, V.CODEMP, V.TIPCALC, V.COMISSAO2\n"
                                  "FROM TGFVEN V LEFT JOIN TGFFOC FOC ON FOC.CODFORM = V.CODFORM\n"
                                  "WHERE V.CODVEND = :CODVEND"));
  d.Cria("queParc",
         QStringLiteral("SELECT REG.CODTABMIN, P.CODREG, P.CODTIPPARC AS PERFIL, P.CODVEND, P.CODASSESSOR, P.CODCID,\n"
                        "P.CODTAB, CASE WHEN COALESCE(CPL.CODCIDENTREGA, 0) <> 0 THEN CPL.CODCIDENTREGA ELSE P.CODCID END"
                        " AS CODCIDENTREGA\n"
                        "FROM TGFPAR P LEFT JOIN TSIREG REG ON REG.CODREG = P.CODREG\n"
                        "LEFT JOIN TGFCPL CPL ON CPL.CODPARC = P.CODPARC\n"
                        "WHERE P.CODPARC = :CODPARC"));
  d.Cria("quePesoNota",
         QStringLiteral("SELECT SUM(COALESCE(PRO.PESOBRUTO, 0) * ITE.QTDNEG) AS PESOBRUTO,\n"
                        "SUM(COALESCE(PRO.PESOLIQ, 0) * ITE.QTDNEG) AS PESOLIQ,\n"
                        "SUM(CASE WHEN ITE.USOPROD = 'D' THEN 0 ELSE 1 END) AS QTDITENSNOTA\n"
                        "FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD\n"
                        "WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"));
  d.Cria("queTSIUSU", QStringLiteral("SELECT CODUSU, NOMEUSU, CODGRUPO\nFROM TSIUSU WHERE CODPARC = :CODPARC"));
  d.Cria("queLancComMultipla", QStringLiteral("SELECT CODVEND, PERCCOM\nFROM TGFCCM WHERE NUNOTA = :NUNOTA"));
  d.Cria("queMeta", QStringLiteral("SELECT SUM(PREVREC) AS PREVISTA, SUM(REALREC) AS REALIZADA, SUM(PREVDESP) AS PREVDESP,\n"
                                   "SUM(REALDESP) AS REALDESP, SUM(QTDPREV) AS QTDPREV, SUM(QTDREAL) AS QTDREAL\n"
                                   "FROM TGMMET WHERE CODMETA = :CODMETA AND CODVEND = :CODVEND AND DTREF = :DATREF"));
  d.Cria("VGFTROCA", QStringLiteral("SELECT * FROM VGFTROCA WHERE CODVEND = :CODVEND AND DTNEGMES = :DATREF"));
  // Receivable titles of the seller (or of the manager's sellers) over the
  // note's month: open at its end, settled within it.
  const QString venc = DataMaisDias(e, QStringLiteral("FIN.DTVENC"), QStringLiteral("COALESCE(PAR.TOLERINADIMP, 0)"));
  const QString abertoBase = QStringLiteral(
                                 "SELECT SUM(FIN.VLRDESDOB) AS TOTAL,\n"
                                 "SUM(CASE WHEN %1 <= :DATFIM2 THEN FIN.VLRDESDOB ELSE 0 END) AS ATRASADO\n"
                                 "FROM TGFFIN FIN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC\n"
                                 "WHERE FIN.RECDESP = 1 AND FIN.PROVISAO = 'N' AND FIN.DTVENC <= :DATFIM\n"
                                 "AND (FIN.DHBAIXA IS NULL OR FIN.DHBAIXA > :DATFIM)\n")
                                 .arg(venc);
  const QString recebidoBase = QStringLiteral(
                                   "SELECT SUM(FIN.VLRDESDOB) AS TOTAL,\n"
                                   "SUM(CASE WHEN FIN.DHBAIXA <= %1 THEN FIN.VLRDESDOB ELSE 0 END) AS EMDIA,\n"
                                   "SUM(CASE WHEN FIN.DHBAIXA > %1 THEN FIN.VLRDESDOB ELSE 0 END) AS ATRASADO\n"
                                   "FROM TGFFIN FIN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC\n"
                                   "WHERE FIN.RECDESP = 1 AND FIN.PROVISAO = 'N' AND FIN.DHBAIXA BETWEEN :DATINI AND :DATFIM\n")
                                   .arg(venc);
  d.Cria("queAberto", abertoBase + QStringLiteral("AND FIN.CODVEND = :CODVEND"));
  d.Cria("queAbertoGer", abertoBase + QStringLiteral("AND FIN.CODVEND IN (SELECT CODVEND FROM TGFVEN WHERE CODGER = :CODVEND)"));
  d.Cria("queRecebido", recebidoBase + QStringLiteral("AND FIN.CODVEND = :CODVEND"));
  d.Cria("queRecebidoGer",
         recebidoBase + QStringLiteral("AND FIN.CODVEND IN (SELECT CODVEND FROM TGFVEN WHERE CODGER = :CODVEND)"));
  // The period datasets: their notes are completed before every note.
  d.Cria("queMIX", QString());
  d.Cria("queMixGer", QString());
  d.Cria("queTotalVendas", QString());
  d.Cria("queTotalVendasGer", QString());
  d.Cria("queTotalVendasItem", QString());
  d.Cria("queTotalVendasGerItem", QString());
  // The extra columns of the sellers, the partner, the multiple commission,
  // the users and the groups, so formulas can read them (the header, item
  // and product datasets read every column already).
  for (const auto& [nome, tabela, alias] :
       {std::tuple<const char*, const char*, const char*>{"queVend", "TGFVEN", "V"}, {"queGer", "TGFVEN", "V"},
        {"queParc", "TGFPAR", "P"}, {"queLancComMultipla", "TGFCCM", "TGFCCM"}, {"queTSIUSU", "TSIUSU", "TSIUSU"},
        {"queGrupo", "TGFGRU", "TGFGRU"}})
    DmCamposAdicionais().AdicionaCampos(QString::fromLatin1(tabela), QString::fromLatin1(alias), nullptr,
                                        d.Q(QString::fromLatin1(nome)));
  // The margin queries: the sale value, profit and contribution margin
  // items of the company's margin settings over the note (or one item).
  {
    TdmMargem m(dm);
    m.Preparar(true);
    QStringList base{QStringLiteral("SELECT"), QStringLiteral(" ") + m.SqlValorVenda().mid(1), m.SqlLucro(),
                     m.SqlMargemContrib()};
    const QStringList origem = m.queMargem->SQL;
    const qsizetype de = origem.indexOf(QStringLiteral("FROM TGFCAB"));
    for (qsizetype i = de < 0 ? origem.size() : de; i < origem.size(); ++i) base << origem[i];
    for (auto* q : {&d.margemNota, &d.margemItem}) {
      *q = std::make_unique<db::Query>(nullptr, &d.c);
      (*q)->SQL = base;
      if (q == &d.margemItem) (*q)->SQL << QStringLiteral("AND ITE.SEQUENCIA = :SEQUENCIA");
      m.AjustarQuery(**q);
      m.SetaDescMax(**q);
    }
  }
  // The exchange view is optional: without it there is no PERCTROCA.
  try {
    d.Abre("VGFTROCA", {{QStringLiteral("CODVEND"), conv::Int(0)}, {QStringLiteral("DATREF"), conv::Dia(QDate::currentDate())}});
    d.Fecha("VGFTROCA");
  } catch (const std::exception&) {
    d.temTroca = false;
    d.visiveis.removeAll(&d.Q(QStringLiteral("VGFTROCA")));
  }
}

TCalculoComissao::~TCalculoComissao() = default;

void TCalculoComissao::FechaConsultas() {
  for (const char* n : {"queProd", "queGrupo", "queVend", "queGer", "queParc", "quePesoNota", "queLancComMultipla"})
    d_->Fecha(n);
}

double TCalculoComissao::AvaliaFormula(const QString& formula, int codVend) {
  const QString f = NormalizaFormula(formula);
  if (f.isEmpty()) return 0;
  Impl& d = *d_;
  if (!d.Q(QStringLiteral("quePesoNota")).Active() && f.contains(QLatin1String("PESONOTA")))
    d.Q(QStringLiteral("quePesoNota")).Open();
  expr::Avaliador av;
  av.Variaveis = &d.ambiente;
  for (db::DataSet* ds : d.visiveis)
    if (ds->Active()) av.DataSets << ds;
  // The functions of the price formulas only: a commission formula reads its
  // datasets and variables, never a setting, another table or a person.
  av.FuncoesPermitidas = &formulas::FuncoesPermitidas();
  const expr::Resultado r = av.Avalia(f);
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro:
    case expr::TipoResultado::Decimal: return formulas::NoIntervalo(r.ComoNumero());
    case expr::TipoResultado::Texto: {
      bool ok = false;
      const double v = r.texto.trimmed().toDouble(&ok);
      if (!ok) throw Exception(QStringLiteral("'%1' não é um valor numérico válido").arg(r.texto));
      return formulas::NoIntervalo(v);
    }
    default:
      throw Exception(QStringLiteral("ERRO NA RESOLUÇÃO DA FÓRMULA: ") + r.erro + QLatin1Char('\r') + f +
                      QLatin1Char('\r') + QStringLiteral("Cód.Vendedor: ") + QString::number(codVend));
  }
}

namespace comissoes_impl {

// Profit and contribution margin as percentages of the sale value of the
// query's one row; nothing when there is no positive sale value.
bool Margens(db::Query& q, double& margem, double& lucro) {
  q.Open();
  const num::Decimal venda = conv::Quantia(q, "VALORVENDA");
  const bool ok = !q.IsEmpty() && venda > num::Decimal();
  if (ok) {
    margem = (conv::Quantia(q, "MARGEMCONTRIB") / venda * num::Decimal::Inteiro(100)).Arredonda(2).Valor();
    lucro = (conv::Quantia(q, "LUCRO") / venda * num::Decimal::Inteiro(100)).Arredonda(2).Valor();
  }
  q.Close();
  return ok;
}

// One seller's computation, kept until the write.
struct TResultadoVendedor {
  int codVend = 0;
  int codForm = 0;
  int codGer = 0;
  QString tipCalc, tipCalcGer;
  struct Linha {
    int codForm = 0;
    int codVend = 0;
    bool gerente = false;
    num::Decimal valor;
  };
  std::vector<Linha> linhas;  // memComissao, in the order first met
  struct Item {
    num::Decimal vlrCom, vlrComGer, liquido;
  };
  std::map<int, Item> itens;  // by SEQUENCIA

  Linha& LinhaDe(int form, int vend, bool gerente) {
    for (Linha& l : linhas)
      if (l.codForm == form && l.codVend == vend) return l;
    linhas.push_back({form, vend, gerente, {}});
    return linhas.back();
  }
};

struct TPapel {
  int codVend;
  QChar letra;
  bool modoItem, modoExec;
};

num::Decimal Q4(const QVariant& v) { return conv::Quantia(v); }

}  // namespace comissoes_impl

TTotaisComissao TCalculoComissao::CalculaComissaoNota(const TPedidoComissao& p) {
  Impl& d = *d_;
  db::Connection& c = d.c;
  TTotaisComissao totais;
  const QString tipo = p.multipla ? QStringLiteral("M") : p.centroResultado ? QStringLiteral("C") : QStringLiteral("O");

  // The period datasets over the listed notes (one list, rebuilt when it
  // changes).
  const QList<qint64> notas = p.notas.trimmed().isEmpty() ? QList<qint64>{p.nuNota} : NotasDaLista(p.notas);
  if (notas != d.notasPeriodo) {
    d.notasPeriodo = notas;
    const QString in = QStringLiteral("AND CAB.NUNOTA IN (%1)").arg(ListaNotas(notas));
    const QString f = QString::fromLatin1(kFatorDevolucao);
    const QString somas = QStringLiteral(
                              "SUM(CAB.VLRNOTA * %1) AS VALOR, SUM(COALESCE(CAB.VLRDESCTOT, 0) * %1) AS VLRDESCTOT,\n"
                              "SUM(COALESCE(CAB.VLRDESCSERV, 0) * %1) AS VLRDESCSERV,"
                              " SUM(COALESCE(CAB.VLRDESCTOTITEM, 0) * %1) AS VLRDESCTOTITEM,\n"
                              "SUM(COALESCE(CAB.VLRSEG, 0) * %1) AS VLRSEG, SUM(COALESCE(CAB.VLROUTROS, 0) * %1) AS VLROUTROS,\n"
                              "SUM(COALESCE(CAB.VLRDESTAQUE, 0) * %1) AS VLRDESTAQUE, SUM(COALESCE(CAB.VLRJURO, 0) * %1) AS VLRJURO,\n"
                              "SUM(COALESCE(CAB.VLRVENDOR, 0) * %1) AS VLRVENDOR\n")
                              .arg(f);
    const auto poe = [&](const char* nome, const QString& sql) {
      db::Query& q = d.Q(QString::fromLatin1(nome));
      q.Close();
      q.SQL = sql.split(QLatin1Char('\n'));
    };
    poe("queMIX", QStringLiteral("SELECT CAB.CODVEND, COUNT(DISTINCT ITE.CODPROD) AS QTD\n"
                                 "FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA\n"
                                 "WHERE ITE.USOPROD <> 'D' AND CAB.TIPMOV <> 'D' AND CAB.CODVEND = :CODVEND\n") +
                      in + QStringLiteral("\nGROUP BY CAB.CODVEND"));
    poe("queMixGer", QStringLiteral("SELECT VEN.CODGER, COUNT(DISTINCT ITE.CODPROD) AS QTD\n"
                                    "FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA\n"
                                    "JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND\n"
                                    "WHERE ITE.USOPROD <> 'D' AND CAB.TIPMOV <> 'D' AND VEN.CODGER = :CODGER\n") +
                         in + QStringLiteral("\nGROUP BY VEN.CODGER"));
    poe("queTotalVendas", QStringLiteral("SELECT CAB.CODVEND, ") + somas +
                              QStringLiteral("FROM TGFCAB CAB WHERE CAB.CODVEND = :CODVEND\n") + in +
                              QStringLiteral("\nGROUP BY CAB.CODVEND"));
    poe("queTotalVendasGer", QStringLiteral("SELECT VEN.CODGER, ") + somas +
                                 QStringLiteral("FROM TGFCAB CAB JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND\n"
                                                "WHERE VEN.CODGER = :CODGER\n") +
                                 in + QStringLiteral("\nGROUP BY VEN.CODGER"));
    poe("queTotalVendasItem",
        QStringLiteral("SELECT SUM((ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) * %1) AS VALOR\n"
                       "FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA\n"
                       "WHERE (ITE.CODVEND = :CODVEND OR ITE.CODEXEC = :CODVEND)\n")
                .arg(f) +
            in);
    poe("queTotalVendasGerItem",
        QStringLiteral("SELECT SUM((ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) * %1) AS VALOR\n"
                       "FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA\n"
                       "WHERE EXISTS (SELECT 1 FROM TGFVEN V WHERE V.CODGER = :CODGER\n"
                       "AND (V.CODVEND = ITE.CODVEND OR V.CODVEND = ITE.CODEXEC))\n")
                .arg(f) +
            in);
  }

  d.Abre("queCab", conv::Nota(p.nuNota));
  db::Query& cab = d.Q(QStringLiteral("queCab"));
  if (cab.IsEmpty()) {
    cab.Close();
    FechaConsultas();
    return totais;
  }
  const QDate dtNeg = os::ToQDate(conv::Campo(cab, "DTNEG").AsDateTime());
  const num::Decimal vlrNota = conv::Quantia(cab, "VLRNOTA");
  const num::Decimal vlrDescTot = conv::Quantia(cab, "VLRDESCTOT");

  // The variables, each 0 for a new note.
  d.ambiente.Limpa();
  for (const char* v : kVariaveis) d.Define(v, 0);
  d.DefineTexto("CHAMADOR", QString());
  if (Vurza)
    for (const char* v : {"EXCDESC", "EXCML", "EXCCOM"}) d.Define(v, 0);
  if (d.temTroca) d.Define("PERCTROCA", 0);
  if (LancComMult) d.Abre("queLancComMultipla", conv::Nota(p.nuNota));

  // The partner, its region's minimum price table valid at the note's date.
  const qint64 codParc = conv::Inteiro(cab, "CODPARC");
  d.Abre("queParc", {{QStringLiteral("CODPARC"), conv::Int(codParc)}});
  db::Query& parc = d.Q(QStringLiteral("queParc"));
  qint64 nuTabMin = 0;
  if (!parc.IsEmpty() && conv::Inteiro(parc, "CODTABMIN") != 0) {
    nuTabMin = c.SelectValue(QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR = "
                                            "(SELECT MAX(DTVIGOR) FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR <= :DTNEG)"),
                             {{QStringLiteral("CODTAB"), conv::Int(conv::Inteiro(parc, "CODTABMIN"))},
                              {QStringLiteral("DTNEG"), conv::Dia(dtNeg)}})
                   .toLongLong();
  }
  const qint64 perfil = parc.IsEmpty() ? 0 : conv::Inteiro(parc, "PERFIL");

  // The negotiation type's commission and interest.
  const QVariantMap tpv = conv::Linha(
      c, QStringLiteral("SELECT COMISSAO, TAXAJURO, TIPTAXA, TIPJURO FROM TGFTPV WHERE CODTIPVENDA = :C AND DHALTER = :D"),
      {{QStringLiteral("C"), conv::Int(conv::Inteiro(cab, "CODTIPVENDA"))},
       {QStringLiteral("D"), conv::DataHora(conv::Campo(cab, "DHTIPVENDA").AsDateTime())}});
  d.Define("CTIP", conv::Numero(tpv, "COMISSAO"));

  // The roles asked, in their order.
  std::vector<TPapel> papeis;
  if (p.vendedorNota && conv::Inteiro(cab, "CODVEND") != 0)
    papeis.push_back({static_cast<int>(conv::Inteiro(cab, "CODVEND")), kNota, false, false});
  if (p.vendedorParceiro && !parc.IsEmpty() && conv::Inteiro(parc, "CODVEND") != 0)
    papeis.push_back({static_cast<int>(conv::Inteiro(parc, "CODVEND")), kParceiro, false, false});
  if (p.assessor && !parc.IsEmpty() && conv::Inteiro(parc, "CODASSESSOR") != 0)
    papeis.push_back({static_cast<int>(conv::Inteiro(parc, "CODASSESSOR")), kAssessor, false, false});
  const auto distintos = [&](const char* coluna) {
    QList<int> r;
    for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT DISTINCT %1 FROM TGFITE WHERE NUNOTA = :NUNOTA AND "
                                                           "SEQUENCIA > 0 AND %1 > 0 ORDER BY %1")
                                                .arg(QLatin1String(coluna)),
                                            conv::Nota(p.nuNota)))
      r << v.toInt();
    return r;
  };
  if (p.vendedoresItens && p.executantes) {
    for (int v : distintos("CODVEND")) papeis.push_back({v, kItem, true, true});
    for (int v : distintos("CODEXEC")) papeis.push_back({v, kExecutante, true, true});
  } else if (p.vendedoresItens) {
    for (int v : distintos("CODVEND")) papeis.push_back({v, kItem, true, false});
  } else if (p.executantes) {
    for (int v : distintos("CODEXEC")) papeis.push_back({v, kExecutante, false, true});
  }
  if (p.multipla)
    for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT CODVEND FROM TGFCCM WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA"),
                                            conv::Nota(p.nuNota)))
      papeis.push_back({v.toInt(), kNota, false, false});
  if (p.centroResultado)
    for (const QVariant& v :
         c.SelectColumn(QStringLiteral("SELECT DISTINCT VEN.CODVEND FROM TGFVEN VEN, TSIEMP EMP, TGFEMP GEMP\n"
                                       "WHERE VEN.CODPARC = EMP.CODPARC AND EMP.CODEMP = GEMP.CODEMP\n"
                                       "AND GEMP.CODCENCUS = :CR AND VEN.CODCENCUSPAD = :CR ORDER BY VEN.CODVEND"),
                        {{QStringLiteral("CR"), conv::Int(conv::Inteiro(cab, "CODCENCUS"))}}))
      papeis.push_back({v.toInt(), kCentro, false, false});
  if (p.tecnico && conv::Inteiro(cab, "CODVENDTEC") != 0)
    papeis.push_back({static_cast<int>(conv::Inteiro(cab, "CODVENDTEC")), kNota, false, false});

  const auto registrada = [&](int codVend, int codForm) {
    return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOM COM WHERE COM.CODVEND = :CODVEND AND COM.NUNOTAORIG = "
                                        ":NUNOTA AND (COM.TIPO = :TIPO OR COM.TIPO IS NULL)"
                                        " AND ((COM.CODFORM = :CODFORMULA) OR (COM.CODFORM = 0))"),
                         {{QStringLiteral("CODVEND"), conv::Int(codVend)},
                          {QStringLiteral("NUNOTA"), conv::Int(p.nuNota)},
                          {QStringLiteral("TIPO"), conv::Txt(tipo)},
                          {QStringLiteral("CODFORMULA"), conv::Int(codForm)}})
               .toLongLong() > 0;
  };

  db::Query& itens = d.Q(QStringLiteral("queItens"));
  db::Query& vend = d.Q(QStringLiteral("queVend"));
  db::Query& ger = d.Q(QStringLiteral("queGer"));
  db::Query& prod = d.Q(QStringLiteral("queProd"));
  std::vector<TResultadoVendedor> resultados;
  for (const TPapel& papel : papeis) {
    if (papel.codVend == 0) continue;
    d.DefineTexto("CHAMADOR", QString(papel.letra));
    d.Abre("queVend", {{QStringLiteral("CODVEND"), conv::Int(papel.codVend)}});
    if (vend.IsEmpty()) continue;
    TResultadoVendedor r;
    r.codVend = papel.codVend;
    r.codForm = static_cast<int>(conv::Inteiro(vend, "CODFORM"));
    r.tipCalc = conv::Texto(vend, "TIPCALC");
    if (registrada(r.codVend, r.codForm)) continue;
    const qint64 parcVend = conv::Inteiro(vend, "CODPARC");
    if (parcVend != 0)
      d.Abre("queTSIUSU", {{QStringLiteral("CODPARC"), conv::Int(parcVend)}});
    else
      d.Fecha("queTSIUSU");
    const QString formVend = conv::Campo(vend, "VENDAREGPROP").AsString().toUpper();
    r.codGer = static_cast<int>(conv::Inteiro(vend, "CODGER"));
    QString formGer;
    int codFormGer = 0;
    d.Abre("queGer", {{QStringLiteral("CODVEND"), conv::Int(r.codGer)}});
    if (r.codGer != 0 && !ger.IsEmpty()) {
      formGer = conv::Campo(ger, "VENDAREGPROP").AsString().toUpper();
      codFormGer = static_cast<int>(conv::Inteiro(ger, "CODFORM"));
      r.tipCalcGer = conv::Texto(ger, "TIPCALC");
    }
    if (CodMeta != 0)
      d.Abre("queMeta", {{QStringLiteral("CODMETA"), conv::Int(CodMeta)},
                         {QStringLiteral("CODVEND"), conv::Int(r.codVend)},
                         {QStringLiteral("DATREF"), conv::Dia(p.dataRef)}});
    // The period datasets the formulas name, for this role.
    const QDate ini(dtNeg.year(), dtNeg.month(), 1);
    const QDate fim = ini.addMonths(1).addDays(-1);
    for (const QString& nome : ConsultasPeriodo(formVend, formGer, papel.letra)) {
      const bool doGerente = nome.contains(QLatin1String("GER"));
      const int cod = doGerente ? r.codGer : r.codVend;
      db::Query& q = d.Q(nome);
      q.Close();
      for (const QString& par : {QStringLiteral("CODVEND"), QStringLiteral("CODGER")})
        if (q.Params().FindParam(par)) q.ParamByName(par).SetValue(static_cast<qlonglong>(cod));
      // The receivable datasets cover the note's month.
      for (const auto& [par, dia] : {std::pair<QString, QDate>{QStringLiteral("DATINI"), ini},
                                     {QStringLiteral("DATFIM"), fim}, {QStringLiteral("DATFIM2"), fim}})
        if (db::Param* pr = q.Params().FindParam(par)) pr->SetAsDate(os::FromQDate(dia));
      q.Open();
    }
    if (d.temTroca) {
      d.Abre("VGFTROCA", {{QStringLiteral("CODVEND"), conv::Int(r.codVend)}, {QStringLiteral("DATREF"), conv::Dia(ini)}});
      db::Query& troca = d.Q(QStringLiteral("VGFTROCA"));
      if (troca.FindField(QStringLiteral("PERCTROCA")))
        d.Define("PERCTROCA", troca.IsEmpty() ? 0 : conv::Quantia(troca, "PERCTROCA").Arredonda(1).Valor());
    }
    const QString ambas = formVend + QLatin1Char(' ') + formGer;
    const bool querCvgp = ambas.contains(QLatin1String("CVGP"));
    const bool querExc = formVend.contains(QLatin1String("EXCML")) || formVend.contains(QLatin1String("EXCDESC")) ||
                         formVend.contains(QLatin1String("EXCCOM"));
    const bool querMinimo = nuTabMin != 0 && ambas.contains(QLatin1String("PRECOMINIMO"));
    const bool querTabx = ambas.contains(QLatin1String("TABX"));
    d.Define("PNMARGCONTRIB", 0);
    d.Define("PNLUCRO", 0);
    if (formVend.contains(QLatin1String("PNMARGCONTRIB")) || formVend.contains(QLatin1String("PNLUCRO"))) {
      double margem = 0, lucro = 0;
      d.margemNota->Close();
      d.margemNota->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(p.nuNota);
      if (Margens(*d.margemNota, margem, lucro)) {
        d.Define("PNMARGCONTRIB", margem);
        d.Define("PNLUCRO", lucro);
      }
    }
    const bool querMargemItem =
        formVend.contains(QLatin1String("PIMARGCONTRIB")) || formVend.contains(QLatin1String("PILUCRO"));

    d.Abre("queItens", conv::Nota(p.nuNota));
    for (itens.First(); !itens.Eof(); itens.Next()) {
      const qint64 codVendItem = conv::Inteiro(itens, "CODVEND"), codExec = conv::Inteiro(itens, "CODEXEC");
      if (papel.modoItem) {
        if (codVendItem != papel.codVend && !(papel.modoExec && codExec == papel.codVend)) continue;
      } else if (papel.modoExec) {
        if (codExec != papel.codVend) continue;
      }
      // Every value of the previous item goes before this one is computed.
      for (const char* v : kVariaveisItem) d.ambiente.Substitui(QString::fromLatin1(v), expr::Resultado::DeDecimal(0));
      const qint64 codProd = conv::Inteiro(itens, "CODPROD");
      if (querExc && Vurza) {
        const QVariantMap exc = conv::Linha(
            c, QStringLiteral("SELECT PERCDESC, MARGLUCRO, PERCCOM FROM TGFEXC WHERE NUTAB = :NUTAB AND CODPROD = :CODPROD"),
            {{QStringLiteral("NUTAB"), conv::Int(conv::Inteiro(itens, "NUTAB"))}, {QStringLiteral("CODPROD"), conv::Int(codProd)}});
        d.Define("EXCDESC", conv::Numero(exc, "PERCDESC"));
        d.Define("EXCML", conv::Numero(exc, "MARGLUCRO"));
        d.Define("EXCCOM", conv::Numero(exc, "PERCCOM"));
      }
      d.Abre("queProd", {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
      const qint64 grupo = prod.IsEmpty() ? 0 : conv::Inteiro(prod, "CODGRUPOPROD");
      d.Abre("queGrupo", {{QStringLiteral("CODGRUPOPROD"), conv::Int(grupo)}});
      if (querCvgp) {
        double cvgp = 0;
        for (const auto& [g, pf] : {std::pair<qint64, qint64>{grupo, perfil}, {grupo, 0}, {0, perfil}}) {
          const QVariant v = c.SelectValue(QStringLiteral("SELECT COMISSAO FROM TGFCVG WHERE CODVEND = :V AND CODGRUPOPROD = :G "
                                                          "AND CODTIPPARC = :P"),
                                           {{QStringLiteral("V"), conv::Int(papel.codVend)},
                                            {QStringLiteral("G"), conv::Int(g)},
                                            {QStringLiteral("P"), conv::Int(pf)}});
          if (v.isValid() && !v.isNull()) {
            cvgp = v.toDouble();
            break;
          }
        }
        d.Define("CVGP", cvgp);
      }
      if (querMargemItem) {
        double margem = 0, lucro = 0;
        d.margemItem->Close();
        d.margemItem->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(p.nuNota);
        d.margemItem->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(conv::Inteiro(itens, "SEQUENCIA"));
        if (Margens(*d.margemItem, margem, lucro)) {
          d.Define("PIMARGCONTRIB", margem);
          d.Define("PILUCRO", lucro);
        }
      }
      d.Define("CPROV", prod.IsEmpty() ? 0 : conv::Numero(prod, "COMVEND"));
      d.Define("CPROG", prod.IsEmpty() ? 0 : conv::Numero(prod, "COMGER"));
      const QString controle = conv::Campo(itens, "CONTROLE").AsString();
      const int codLocal = static_cast<int>(conv::Inteiro(itens, "CODLOCALORIG"));
      if (querMinimo)
        d.Define("PRECOMINIMO", RegistroDmEst::Instancia().ObtemPreco(static_cast<int>(nuTabMin), static_cast<int>(codProd),
                                                                       controle, os::FromQDate(dtNeg), codLocal));
      if (querTabx) {
        num::Decimal preco = num::Decimal::De(RegistroDmEst::Instancia().ObtemPreco(
            static_cast<int>(conv::Inteiro(itens, "NUTAB")), static_cast<int>(codProd), controle, os::FromQDate(dtNeg), codLocal));
        const num::Decimal taxa = conv::Quantia(tpv.value(QStringLiteral("TAXAJURO")));
        if (!taxa.Zero() && conv::Texto(tpv, "TIPJURO") == QLatin1String("I")) {
          const QString tipTaxa = conv::Texto(tpv, "TIPTAXA");
          if (tipTaxa == QLatin1String("E"))
            preco = (preco * (num::Decimal::Inteiro(1) - taxa / num::Decimal::Inteiro(100))).Arredonda(2);
          else if (tipTaxa == QLatin1String("U"))
            preco = (preco * (num::Decimal::Inteiro(1) + taxa / num::Decimal::Inteiro(100))).Arredonda(2);
        }
        d.Define("TABX", preco.Valor());
      }
      const num::Decimal vlrCus = conv::Quantia(itens, "VLRCUS");
      d.Define("TAB", vlrCus.Valor());
      num::Decimal liq = conv::Quantia(itens, "VLRTOT") + conv::Quantia(itens, "VLRIPI") + conv::Quantia(itens, "VLRSUBST") -
                         conv::Quantia(itens, "VLRDESCBONIF") - conv::Quantia(itens, "VLRREPRED") -
                         conv::Quantia(itens, "VLRDESC");
      // The item's share of the note's total discount (none on a note
      // whose value and discount are both 0).
      const num::Decimal base = vlrNota + vlrDescTot;
      if (!base.Zero()) liq = liq * (num::Decimal::Inteiro(1) - vlrDescTot / base);
      liq = liq.Arredonda(4);
      d.Define("LIQ", liq.Valor());
      const num::Decimal qtd = conv::Quantia(itens, "QTDNEG");
      const num::Decimal baseDesc = vlrCus.Zero() ? conv::Quantia(itens, "VLRUNIT") : vlrCus;
      if (!qtd.Zero() && !baseDesc.Zero())
        d.Define("PERCDESC", ((baseDesc - liq / qtd) / baseDesc * num::Decimal::Inteiro(100)).Arredonda(2).Valor());
      const int vezes = papel.modoItem && papel.modoExec && codVendItem == codExec ? 2 : 1;
      const int seq = static_cast<int>(conv::Inteiro(itens, "SEQUENCIA"));
      const auto acumula = [&](int codigo, int codForm, const QString& formula, bool gerente) {
        d.Define("CODVENDCALC", codigo);
        const num::Decimal valor =
            (num::Decimal::De(AvaliaFormula(formula, codigo)) * num::Decimal::Inteiro(vezes)).Arredonda(4);
        r.LinhaDe(codForm, codigo, gerente).valor += valor;
        if (AtualComIte && !valor.Zero()) {
          auto it = r.itens.find(seq);
          if (it == r.itens.end()) it = r.itens.emplace(seq, TResultadoVendedor::Item{{}, {}, liq}).first;
          (gerente ? it->second.vlrComGer : it->second.vlrCom) += valor;
        }
      };
      acumula(r.codVend, r.codForm, formVend, false);
      if (r.codGer != 0) acumula(r.codGer, codFormGer, formGer, true);
    }
    resultados.push_back(std::move(r));
  }
  const qint64 nuNota = p.nuNota;
  cab.Close();
  FechaConsultas();

  if (AntesDeGravar) AntesDeGravar();
  // The writes, under the note's lock: each seller is checked again there,
  // so another computation of the same note that wrote him meanwhile wins.
  db::Transaction t(c);
  const QVariantMap trava = conv::Linha(
      c, QStringLiteral("SELECT NUNOTA, VLRNOTA, COMISSAO, COMGER FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
             c.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  std::map<int, TResultadoVendedor::Item> itensNota;
  for (const TResultadoVendedor& r : resultados) {
    if (registrada(r.codVend, r.codForm)) continue;
    for (const TResultadoVendedor::Linha& l : r.linhas) {
      const QString tipCalc = l.gerente ? r.tipCalcGer : r.tipCalc;
      (l.gerente ? totais.gerentes : totais.vendedores) += l.valor;
      if (l.valor.Zero() && tipCalc != QLatin1String("N")) continue;
      // The row the check finds is the row that grows (one with no TIPO
      // or formula 0 included).
      const QVariantMap achada = conv::Linha(
          c, QStringLiteral("SELECT COM.TIPO, COM.CODFORM FROM TGFCOM COM WHERE COM.CODVEND = :CODVEND AND "
                            "COM.NUNOTAORIG = :NUNOTA AND (COM.TIPO = :TIPO OR COM.TIPO IS NULL)"
                            " AND ((COM.CODFORM = :CODFORMULA) OR (COM.CODFORM = 0)) ORDER BY COM.CODFORM DESC"),
          {{QStringLiteral("CODVEND"), conv::Int(l.codVend)},
           {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("TIPO"), conv::Txt(tipo)},
           {QStringLiteral("CODFORMULA"), conv::Int(l.codForm)}});
      if (!achada.isEmpty()) {
        const QVariant tipoAchado = achada.value(QStringLiteral("TIPO"));
        c.ExecSQL(QStringLiteral("UPDATE TGFCOM SET VLRCOM = VLRCOM + :VALORCOM WHERE CODVEND = :CODVEND AND NUNOTAORIG = "
                                 ":NUNOTA AND CODFORM = :CODFORM AND ") +
                      (conv::Nulo(tipoAchado) ? QStringLiteral("TIPO IS NULL") : QStringLiteral("TIPO = :TIPO")),
                  {{QStringLiteral("VALORCOM"), conv::NumDe(l.valor)},
                   {QStringLiteral("CODVEND"), conv::Int(l.codVend)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODFORM"), conv::Int(conv::Inteiro(achada, "CODFORM"))},
                   {QStringLiteral("TIPO"), conv::Txt(tipoAchado.toString())}});
      } else {
        c.ExecSQL(QStringLiteral("INSERT INTO TGFCOM (NUFIN, CODVEND, CODFORM, NUNOTAORIG, VLRCOM, TIPO) "
                                 "VALUES (0, :CODVEND, :CODFORM, :NUNOTA, :VLRCOM, :TIPO)"),
                  {{QStringLiteral("CODVEND"), conv::Int(l.codVend)},
                   {QStringLiteral("CODFORM"), conv::Int(l.codForm)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("VLRCOM"), conv::NumDe(l.valor)},
                   {QStringLiteral("TIPO"), conv::Txt(tipo)}});
      }
    }
    for (const auto& [seq, item] : r.itens) {
      auto it = itensNota.find(seq);
      if (it == itensNota.end()) it = itensNota.emplace(seq, TResultadoVendedor::Item{{}, {}, item.liquido}).first;
      it->second.vlrCom += item.vlrCom;
      it->second.vlrComGer += item.vlrComGer;
    }
  }
  for (const auto& [seq, item] : itensNota) {
    const num::Decimal cem = num::Decimal::Inteiro(100);
    const num::Decimal perc = item.liquido.Zero() ? num::Decimal() : (item.vlrCom / item.liquido * cem).Arredonda(4);
    const num::Decimal percGer = item.liquido.Zero() ? num::Decimal() : (item.vlrComGer / item.liquido * cem).Arredonda(4);
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRCOM = :VLRCOM, VLRCOMGER = :VLRCOMGER, PERCCOM = :PERCCOM, "
                             "PERCCOMGER = :PERCCOMGER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("VLRCOM"), conv::NumDe(item.vlrCom)},
               {QStringLiteral("VLRCOMGER"), conv::NumDe(item.vlrComGer)},
               {QStringLiteral("PERCCOM"), conv::NumDe(perc)},
               {QStringLiteral("PERCCOMGER"), conv::NumDe(percGer)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(seq)}});
  }
  if (p.gravaCabecalho && !trava.isEmpty() && (!totais.vendedores.Zero() || !totais.gerentes.Zero())) {
    // A note of value 0 gets percentages 0.
    const num::Decimal valorNota = conv::Quantia(trava.value(QStringLiteral("VLRNOTA")));
    const num::Decimal cem = num::Decimal::Inteiro(100);
    num::Decimal comissao, comGer;
    if (!valorNota.Zero()) {
      if (p.multipla) {
        comissao = ((valorNota * Q4(trava.value(QStringLiteral("COMISSAO"))) / cem + totais.vendedores) / valorNota * cem)
                       .Arredonda(4);
        comGer = ((valorNota * Q4(trava.value(QStringLiteral("COMGER"))) / cem + totais.gerentes) / valorNota * cem)
                     .Arredonda(4);
      } else {
        comissao = (totais.vendedores / valorNota * cem).Arredonda(4);
        comGer = (totais.gerentes / valorNota * cem).Arredonda(4);
      }
    }
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET COMISSAO = :COMISSAO, COMGER = :COMGER WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("COMISSAO"), conv::NumDe(comissao)},
               {QStringLiteral("COMGER"), conv::NumDe(comGer)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  }
  t.Commit();
  return totais;
}

// ---- behind the note engine's interface -------------------------------------------------

TAvaliadorComissoes::TAvaliadorComissoes(TDmTSI& dm, QObject* dono)
    : TfrmAvaliador2(dono), calculo_(std::make_unique<TCalculoComissao>(dm)) {}

TAvaliadorComissoes::~TAvaliadorComissoes() = default;

void TAvaliadorComissoes::FechaConsultas() { calculo_->FechaConsultas(); }

void TAvaliadorComissoes::CalculaComissaoNota(qint64 nuNota, const QString& notas, bool provisorio, bool liberado) {
  TPedidoComissao p;
  p.nuNota = nuNota;
  p.notas = notas;
  p.vendedorNota = liberado;
  p.vendedorParceiro = provisorio;
  calculo_->CalculaComissaoNota(p);
}

void RegistraAvaliadorComissoes(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroFrmAvaliador2::Registra([p] { return new TAvaliadorComissoes(*p, QCoreApplication::instance()); });
}

}  // namespace comissoes
