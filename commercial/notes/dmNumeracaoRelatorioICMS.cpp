// The ICMS configuration report of a note (every setting of company, TOP,
// partner and product that steers the ICMS of its items, and the rate row
// each item found) and the internal ICMS rate of a product in its company's
// own state.
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QVariantList>

#include "base/conversoes.h"
#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

// Kept by the engine between calls so that the internal rate of many products can reuse the same
// two queries. The queries are children of the engine, so these pointers do not own them.
struct TdmNumeracaoMotor::EstadoRelatorioICMS {
  // The internal-rate queries (texts of the engine's rate queries) and the
  // parameters they were last opened with.
  db::Query* queConsumidor = nullptr;
  // Also serves as the mark that both copies exist, because it is assigned last.
  db::Query* queNormal = nullptr;
  QVariantList paramsConsumidor, paramsNormal;
};

namespace {
namespace dmNumeracaoRelatorioICMS {

using Valores = QList<QPair<QString, QVariant>>;

// Expects an upper-case type. In the report a true result turns off the CALCIE rule, the ST stop
// and the exemption test.
bool MovimentoEntrada(const QString& tipMov) {
  return tipMov == QLatin1String("C") || tipMov == QLatin1String("O") || tipMov == QLatin1String("E");
}

// Texts of the codes shown in the report.
QString TextoCalcICMS(const QString& c) {
  if (c == QLatin1String("A")) return QStringLiteral("Não Calcula e não digita.");
  if (c == QLatin1String("B")) return QStringLiteral("Não Calcula e digita.");
  if (c == QLatin1String("C")) return QStringLiteral("Calcula e não digita.");
  if (c == QLatin1String("D")) return QStringLiteral("Calcula e digita.");
  if (c == QLatin1String("G")) return QStringLiteral("Calcula na confirmação.");
  // An unlisted code is shown as it came, so the report does not hide it.
  return c;
}
// The classification letters common to TOP and partner; empty for others.
QString TextoClassificacao(const QString& c) {
  if (c == QLatin1String("R")) return QStringLiteral("Revendedor");
  if (c == QLatin1String("P")) return QStringLiteral("Produtor rural");
  if (c == QLatin1String("I")) return QStringLiteral("Isento de ICMS");
  if (c == QLatin1String("X")) return QStringLiteral("Consumidor Contribuinte");
  if (c == QLatin1String("C")) return QStringLiteral("Consumidor Final");
  return QString();
}
// Here any letter outside the common ones, empty included, means that the partner's classification
// applies.
QString TextoClassificacaoTOP(const QString& c) {
  const QString t = TextoClassificacao(c);
  return t.isEmpty() ? QStringLiteral("Usar do Parceiro") : t;
}
// Unlike the TOP, only T defers to the other side. An unlisted Z is shown as Z here, but as Usar
// do Parceiro for a TOP.
QString TextoClassificacaoParceiro(const QString& c) {
  const QString t = TextoClassificacao(c);
  if (!t.isEmpty()) return t;
  return c == QLatin1String("T") ? QStringLiteral("Usar a da TOP") : c;
}

TdmNumeracaoMotor::EstadoRelatorioICMS& EstadoRelatorio(TdmNumeracaoMotor& m) {
  if (!m.relatorioICMS_) m.relatorioICMS_ = std::make_shared<TdmNumeracaoMotor::EstadoRelatorioICMS>();
  return *m.relatorioICMS_;
}

// A row of one table by its integer key; the query is left open on it.
void AbreLinha(db::Query& q, const QString& sql, const QString& chave, qint64 valor) {
  // The text must be set before the parameter is filled, and chave must be the name of the
  // parameter used in it.
  q.SQL = QStringList{sql};
  q.ParamByName(chave).SetAsInteger(valor);
  q.Open();
}

// The rate dataset the engine's last lookup left current (the consumer one
// when its row was found), by the engine's query names; null before any
// lookup made them.
db::Query* ConsultaAliquota(TdmNumeracaoMotor& m, bool consumidor) {
  // The engine owns the result. The copies made for the internal rate carry other object names, so
  // this search cannot return one of them.
  return m.findChild<db::Query*>(consumidor ? QStringLiteral("queAliquotaConsumidor") : QStringLiteral("queAliquota"),
                                 Qt::FindDirectChildrenOnly);
}

// The rate block: the parameters and the row of the dataset of the last lookup.
void BlocoAliquota(TdmNumeracaoMotor& m, QStringList& linhas) {
  // The flag and the open row both belong to the latest lookup, so this block must be written
  // before another lookup replaces them.
  const bool consumidor = m.AchouAliquotaConsumidor;
  db::Query* q = ConsultaAliquota(m, consumidor);
  if (!q || !q->Active()) {
    linhas << (consumidor ? QStringLiteral("Alíquota de Consumidor fechada.") : QStringLiteral("Alíquota fechada."));
    return;
  }
  QStringList params;
  db::Params& ps = q->Params();
  // String parameters are always listed, the others only when they carry a value. The consumer
  // block drops just zeros, the normal one drops negatives too: CODPROD at -1 appears in the first
  // and is left out of the second.
  for (int i = 0; i < ps.Count(); ++i) {
    const db::Param& p = ps[i];
    if (p.DataType == db::FieldType::String) {
      params << p.Name + QLatin1Char('=') + p.AsString();
    } else {
      const qint64 v = p.AsInteger();
      if (consumidor ? v != 0 : v > 0) params << p.Name + QLatin1Char('=') + QString::number(v);
    }
  }
  params.sort();
  // A parameter that occurs more than once with the same value is shown once.
  params.removeDuplicates();
  linhas << (consumidor ? QStringLiteral("Alíquota de Consumidor") : QStringLiteral("Alíquota"))
         << QStringLiteral("Parâmetros") << params << QStringLiteral("Conteúdo")
         << QStringLiteral("Estado de Origem: %1").arg(q->ParamByName(QStringLiteral("CODUFORIG")).AsInteger())
         << QStringLiteral("Estado de Destino: %1").arg(q->ParamByName(QStringLiteral("CODUFDEST")).AsInteger());
  // With no current row the field names are still listed, with empty values.
  const bool temLinha = !q->Eof();
  for (int i = 0; i < q->FieldCount(); ++i) {
    const db::Field& f = q->Fields(i);
    linhas << f.FieldName() + QLatin1Char('=') + (temLinha ? f.AsString() : QString());
  }
}

}  // namespace dmNumeracaoRelatorioICMS
}  // namespace

// Builds the report in reading order; sequencia 0 takes all items, any other value just that one.
// It works through the engine's own loaders and lookups, so the loaded note, the TOP and the rate
// state of the engine are those of this note afterwards.
QStringList TdmNumeracaoMotor::DiagnosticoICMS(qint64 nuNota, int sequencia) {
  QStringList l;
  // Must run first, because cab reads the current row of queTGFCAB.
  CarregaNota(nuNota);
  auto cab = [this](const char* c) -> db::Field& { return queTGFCAB->FieldByName(QString::fromLatin1(c)); };
  auto inteiro = [&cab](const char* c) { return static_cast<int>(cab(c).AsInteger()); };
  // cab returns a reference into the live dataset, so the header values are copied into locals
  // before the other engine calls.
  const int codEmp = inteiro("CODEMP");
  const int codEmpNegoc = inteiro("CODEMPNEGOC");
  const int codParc = inteiro("CODPARC");
  const int codParcDest = inteiro("CODPARCDEST");
  const int codParcRemetente = inteiro("CODPARCREMETENTE");
  const int codTipOper = inteiro("CODTIPOPER");
  const TDateTime dhTipOper = cab("DHTIPOPER").AsDateTime();
  // Upper case is needed because the comparisons below are with capital letters.
  const QString tipMov = conv::Texto(cab("TIPMOV")).toUpper();
  const qint64 numNota = cab("NUMNOTA").AsInteger();
  const bool notaConfirmada = conv::Texto(cab("STATUSNOTA")) == QLatin1String("L");
  // The TOP is opened by code and date together, and top reads from the row this leaves open.
  AbreTOP(codTipOper, dhTipOper);
  auto top = [this](const char* c) { return conv::Texto(queTGFTOP->FieldByName(QString::fromLatin1(c))); };
  const QString topIPI = top("IPIINCICMS"), topCalcICMS = top("CALCICMS"), topClassif = top("CLASSIFICMS");
  const bool entrada = dmNumeracaoRelatorioICMS::MovimentoEntrada(tipMov);

  // The states of the operation as the ICMS computation takes them.
  const bool calcIE = Param.CalcIE && !entrada;
  // Both stay 0 when the CALCIE rule is off; they are compared only when it is on.
  int ufOrigem = 0, ufDestino = 0;
  if (calcIE) {
    BuscaCidadesICMS(codEmp, codEmpNegoc, tipMov, codParcDest, codParcRemetente, codParc);
    // Copied at once, since the rate lookups in the item loop work on the same engine and may
    // leave other states in these fields.
    ufOrigem = UFOrigemICMS;
    ufDestino = UFDestinoICMS;
  }

  const QString nu = QString::number(nuNota);
  l << QStringLiteral("NUNOTA: ") + nu;
  if (numNota != 0) l << QStringLiteral("Número da Nota: ") + QString::number(numNota);
  l << (notaConfirmada ? QStringLiteral("Nota confirmada.") : QStringLiteral("Nota a confirmar."));
  l << QStringLiteral("NUNOTA: ") + nu;
  if (ParamComerciais.StEmBut) l << QStringLiteral("Param.STEMBUT ligado.");

  // Company.
  const bool simples = EmpresaSimplesNacional(codEmp);
  l << QStringLiteral("Empresa: ") + QString::number(codEmp);
  if (simples) l << QStringLiteral("Empresa do Simples Nacional");
  {
    db::Query q(nullptr, &Dm().dba);
    dmNumeracaoRelatorioICMS::AbreLinha(q, QStringLiteral("SELECT CALCICMS, IPIINCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
              QStringLiteral("CODEMP"), codEmp);
    // A company without a row gives empty texts instead of an error.
    const QString calcEmp = q.Eof() ? QString() : conv::Texto(q.FieldByName(QStringLiteral("CALCICMS")));
    const QString ipiEmp = q.Eof() ? QString() : conv::Texto(q.FieldByName(QStringLiteral("IPIINCICMS")));
    if (calcEmp == QLatin1String("N")) l << QStringLiteral("Empresa não calcula  ICMS.");
    l << QStringLiteral("Empresa IPI Incide ICMS: ") + ipiEmp;
  }

  // TOP.
  l << QStringLiteral("TOP: %1 %2").arg(codTipOper).arg(os::DateTimeToStr(dhTipOper));
  l << QStringLiteral("Tipo Movimento: ") + tipMov;
  l << QStringLiteral("TOP IPI Incide ICMS: ") + topIPI;
  l << QStringLiteral("TOP Cálculo de ICMS, IPI e ISS: ") + dmNumeracaoRelatorioICMS::TextoCalcICMS(topCalcICMS);
  l << QStringLiteral("TOP Classificação ICMS: ") + dmNumeracaoRelatorioICMS::TextoClassificacaoTOP(topClassif);

  // Partners and the one the tax is computed for.
  l << QStringLiteral("Parceiro: ") + QString::number(codParc);
  if (codParcDest != 0) l << QStringLiteral("Parceiro Destinatário: ") + QString::number(codParcDest);
  if (codParcRemetente != 0) l << QStringLiteral("Parceiro Remetente: ") + QString::number(codParcRemetente);
  // Both outputs are always assigned, to empty texts when the partner has no row.
  auto dadosParceiro = [this](int parceiro, QString& classif, QString& ipi) {
    db::Query q(nullptr, &Dm().dba);
    dmNumeracaoRelatorioICMS::AbreLinha(q, QStringLiteral("SELECT CLASSIFICMS, IPIINCICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
              QStringLiteral("CODPARC"), parceiro);
    classif = q.Eof() ? QString() : conv::Texto(q.FieldByName(QStringLiteral("CLASSIFICMS")));
    ipi = q.Eof() ? QString() : conv::Texto(q.FieldByName(QStringLiteral("IPIINCICMS")));
  };
  QString classifParc, ipiParc;
  // The recipient is taxed on a T movement, or on a V that also has a sender. A V with recipient
  // 20 and sender 0 therefore reports codParc.
  if (codParcDest != 0 &&
      (tipMov == QLatin1String("T") || (tipMov == QLatin1String("V") && codParcRemetente != 0))) {
    dadosParceiro(codParcDest, classifParc, ipiParc);
    l << QStringLiteral("Imposto para Parceiro Destinatário.")
      << QStringLiteral("Parceiro Destinatário Classificação ICMS: ") + dmNumeracaoRelatorioICMS::TextoClassificacaoParceiro(classifParc)
      << QStringLiteral("Parceiro Destinatário IPI Incide ICMS: ") + ipiParc;
  } else if (codParc != 0) {
    dadosParceiro(codParc, classifParc, ipiParc);
    l << QStringLiteral("Imposto para Parceiro.")
      << QStringLiteral("Parceiro Classificação ICMS: ") + dmNumeracaoRelatorioICMS::TextoClassificacaoParceiro(classifParc)
      << QStringLiteral("Parceiro IPI Incide ICMS: ") + ipiParc;
  } else {
    l << QStringLiteral("Imposto para Empresa de Destino.");
  }

  // Items.
  db::Query itens(nullptr, &Dm().dba);
  // The left join keeps items whose product row is missing; they get group 0.
  itens.SQL = QStringList{
      QStringLiteral("SELECT I.SEQUENCIA, I.CODPROD, COALESCE(P.CODGRUPOPROD, 0) AS CODGRUPOPROD"),
      QStringLiteral("FROM TGFITE I LEFT JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA")};
  if (sequencia != 0) itens.SQL << QStringLiteral("AND I.SEQUENCIA = :SEQUENCIA");
  itens.SQL << QStringLiteral("ORDER BY I.SEQUENCIA");
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // This condition must stay equal to the one that adds the filter, because the parameter exists
  // only when the text contains it.
  if (sequencia != 0) itens.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  itens.Open();
  TdmImpostosProdutoEmpresa& porEmpresa = ImpostosProdutoEmpresa();
  for (; !itens.Eof(); itens.Next()) {
    const int codProd = static_cast<int>(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    const int codGrupoProd = static_cast<int>(itens.FieldByName(QStringLiteral("CODGRUPOPROD")).AsInteger());
    // Kept in a variable of its own because the CALCIE rule may replace it, and the later ST test
    // must see the replaced value.
    QString tipSubst = porEmpresa.TipoSubstProduto(codEmp, codProd).trimmed();
    l << QStringLiteral("Produto: ") + QString::number(codProd);
    l << QStringLiteral("Produto Tip.Subst.: ") + tipSubst;
    // For an outgoing note from state 1 to state 2, type C becomes A, so the ST rule below no
    // longer stops the rate search. Within one state it stays C.
    if (calcIE && tipSubst == QLatin1String("C") && ufOrigem != ufDestino) {
      l << QStringLiteral("Tip.Subst.alterado para \"A\". Parametro \"CALCIE\" ligado.");
      tipSubst = QStringLiteral("A");
    }
    // Each rule that turns this off also writes its reason, so an item shows a reason, a rate
    // block or the not-found text.
    bool buscaAliquota = true;
    if (porEmpresa.TemICMSProduto(codEmp, codProd).trimmed() == QLatin1String("S")) {
      // Stops the search only for outgoing notes of a company outside Simples Nacional.
      if (tipSubst == QLatin1String("C") && !entrada && !simples) {
        l << QStringLiteral("Produto com ST na Compra.");
        buscaAliquota = false;
      }
    } else {
      l << QStringLiteral("Produto marcado para não calcular ICMS.");
      buscaAliquota = false;
    }
    // Skipped when the note has both a recipient and a sender, and when an earlier rule has
    // already ended the search.
    if (buscaAliquota && !entrada && (codParcDest == 0 || codParcRemetente == 0)) {
      QString classif;
      // ClassificacaoICMS is not given a partner, so codParc has to be opened before it is called.
      AbreParceiroICMS(codParc);
      ClassificacaoICMS(codEmp, classif);
      if (classif == QLatin1String("I")) {
        l << QStringLiteral("Classificação de ICMS = Isento");
        buscaAliquota = false;
      }
    }
    if (buscaAliquota) {
      // The order of these integers matters and the compiler cannot check it: sender, recipient,
      // partner, then codEmpNegoc before codEmp. BuscaCidadesICMS above takes the two companies
      // the other way round.
      if (BuscaAliquotaICMS(codProd, codGrupoProd, dhTipOper, tipMov, codParcRemetente, codParcDest, codParc,
                            codEmpNegoc, codEmp, codTipOper))
        dmNumeracaoRelatorioICMS::BlocoAliquota(*this, l);
      else
        l << QStringLiteral("Alíquota não encontrada.");
    }
    l << QStringLiteral("=============");
  }
  itens.Close();

  // Database and program.
  l << QStringLiteral("Versão atual do banco de  dados: ") +
           AplicaMascaraDigitos(QStringLiteral("9.99.99.99"),
                                QString::number(Dm().ParamInteiro(QStringLiteral("VERSAOATUALDB"))));
  // Any other database adds no line.
  if (Dm().BancoOracle)
    l << QStringLiteral("Oracle");
  else if (Dm().BancoSQLServer)
    l << QStringLiteral("MS SQL Server");
  const QString exe = QCoreApplication::applicationFilePath();
  l << QStringLiteral("Executável: ") + exe + QLatin1Char(' ') + QStringLiteral("Versão do Sistema: ") +
           VersaoArquivo(exe);
  // The engine's diagnostic list keeps the last report.
  Diagnostico = l;
  return l;
}

// Returns the consumer rate when a row is found, else the normal one, else 0. A caller cannot tell
// that 0 from a stored rate of zero. The call also overwrites the engine's ICMS cities and states
// with the company's own.
double TdmNumeracaoMotor::AliquotaInternaProduto(int codProd, int codGrupoProd, int codEmp) {
  auto& e = dmNumeracaoRelatorioICMS::EstadoRelatorio(*this);
  // The restriction types in use (the engine reads them once).
  const QSet<QChar> tipos = TiposRestricaoICMS();
  // A restriction whose letter is not in use is given a neutral value below instead of the
  // product's own.
  auto usa = [&tipos](char letra) { return tipos.contains(QLatin1Char(letra)); };
  // Origin and destination are the company's own city and state (kind "Q");
  // this also makes the engine's rate queries, whose texts are used here.
  BuscaCidadesICMS(codEmp, codEmp, QStringLiteral("Q"), 0, 0, 0);
  // Read right after the call that sets them; the same city and state then serve as both origin
  // and destination.
  const int cidade = CidOrigemICMS, uf = UFOrigemICMS;
  // The copies are made on the first call and reused for every later product.
  if (!e.queNormal) {
    auto copia = [this](bool consumidor, const char* nome) {
      db::Query* origem = dmNumeracaoRelatorioICMS::ConsultaAliquota(*this, consumidor);
      if (!origem) throw Exception(QStringLiteral("Alíquota não foi inicializada."));
      // The engine is the parent and frees the query.
      auto* q = new db::Query(this, &Dm().dba);
      q->setObjectName(QString::fromLatin1(nome));
      // Only the text is copied. Opening a separate query leaves the engine's own rate rows
      // untouched, which the report reads after a lookup.
      q->SQL = origem->SQL;
      return q;
    };
    e.queConsumidor = copia(true, "queAliquotaInternaConsumidor");
    e.queNormal = copia(false, "queAliquotaInterna");
  }
  TdmImpostosProdutoEmpresa& porEmpresa = ImpostosProdutoEmpresa();
  // With only P in use, product 10 of group 3 gives CODPROD 10, CODGRUPOPROD -1, and 0 for GIPROD
  // and GIGRUPOPROD. The two ICMS group lookups run only when their letter is in use.
  const dmNumeracaoRelatorioICMS::Valores restricoes{
      {QStringLiteral("CODPROD"), usa('P') ? codProd : -1},
      {QStringLiteral("CODGRUPOPROD"), usa('G') ? codGrupoProd : -1},
      {QStringLiteral("CODTIPPARC"), 0},
      {QStringLiteral("CODTIPOPER"), -1},
      {QStringLiteral("CIDORIGEM"), cidade},
      {QStringLiteral("CIDDESTINO"), cidade},
      {QStringLiteral("GIPARC"), 0},
      {QStringLiteral("GIPROD"), usa('I') ? porEmpresa.GrupoICMSProduto(codEmp, codProd) : 0},
      {QStringLiteral("GIGRUPOPROD"), usa('J') ? porEmpresa.GrupoICMSGrupo(codEmp, codGrupoProd) : 0},
      {QStringLiteral("TARENRO"), 1}};
  // The consumer query takes TIPO in addition to the shared values, so each query keeps its own
  // list of last parameters.
  dmNumeracaoRelatorioICMS::Valores consumidor{{QStringLiteral("CODUFORIG"), uf}, {QStringLiteral("CODUFDEST"), uf},
                     {QStringLiteral("TIPO"), QStringLiteral("N")}};
  consumidor += restricoes;
  // A true result is taken as a row being present, which makes reading ALIQ valid. The consumer
  // row comes first and ends the search, even if its rate is 0.
  if (ReabreSeMudou(*e.queConsumidor, e.paramsConsumidor, consumidor))
    return e.queConsumidor->FieldByName(QStringLiteral("ALIQ")).AsFloat();
  dmNumeracaoRelatorioICMS::Valores normal{{QStringLiteral("CODUFORIG"), uf}, {QStringLiteral("CODUFDEST"), uf}};
  normal += restricoes;
  // Reached only when the consumer query gave no row.
  if (ReabreSeMudou(*e.queNormal, e.paramsNormal, normal))
    return e.queNormal->FieldByName(QStringLiteral("ALIQ")).AsFloat();
  return 0;
}
