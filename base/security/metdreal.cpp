#include "base/security/metdreal.h"

#include <QSet>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dmEmail.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/hierarquia.h"
#include "base/periodos.h"
#include "base/rotinas.h"
#include "base/security/filLibOrcamento.h"
#include "base/security/metasInterno.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using namespace metas;

// ---- helpers ------------------------------------------------------------------------

namespace metas {

void Liga(db::Query& q, const Parametros& p) {
  for (const auto& [nome, valor] : p)
    if (db::Param* par = q.Params().FindParam(nome)) {
      par->Value = valor.value;
      par->DataType = valor.type;
    }
}

std::unique_ptr<db::Query> Abre(db::Connection& c, const QStringList& sql, const Parametros& p) {
  auto q = std::make_unique<db::Query>(nullptr, &c);
  q->SQL = sql;
  Liga(*q, p);
  q->Open();
  return q;
}

void EmTransacao(db::Connection& c, const std::function<void()>& f) { c.InOwnTransaction(f); }

}  // namespace metas

namespace {

const QStringList& ColunasChave() {
  static const QStringList c{QStringLiteral("CODEMP"),  QStringLiteral("CODGER"),    QStringLiteral("CODVEND"),
                             QStringLiteral("CODCENCUS"), QStringLiteral("CODNAT"),  QStringLiteral("CODREG"),
                             QStringLiteral("CODPROJ"), QStringLiteral("CODPARC"),   QStringLiteral("CODCID"),
                             QStringLiteral("CODUF"),   QStringLiteral("CODPAIS"),   QStringLiteral("CODTIPPARC")};
  return c;
}

// Configuration column of each key column.
const QList<QPair<QString, QString>>& DimensoesChave() {
  static const QList<QPair<QString, QString>> d{
      {QStringLiteral("EMPRESA"), QStringLiteral("CODEMP")},    {QStringLiteral("CODGER"), QStringLiteral("CODGER")},
      {QStringLiteral("VENDEDOR"), QStringLiteral("CODVEND")},  {QStringLiteral("CENTRORESULTADO"), QStringLiteral("CODCENCUS")},
      {QStringLiteral("NATUREZA"), QStringLiteral("CODNAT")},   {QStringLiteral("REGIAO"), QStringLiteral("CODREG")},
      {QStringLiteral("PROJETO"), QStringLiteral("CODPROJ")},   {QStringLiteral("CODPARC"), QStringLiteral("CODPARC")},
      {QStringLiteral("CIDADE"), QStringLiteral("CODCID")},     {QStringLiteral("UF"), QStringLiteral("CODUF")},
      {QStringLiteral("PAIS"), QStringLiteral("CODPAIS")},      {QStringLiteral("PERFIL"), QStringLiteral("CODTIPPARC")}};
  return d;
}

const QStringList& DimensoesConfig() {
  static const QStringList d{QStringLiteral("EMPRESA"), QStringLiteral("CENTRORESULTADO"), QStringLiteral("NATUREZA"),
                             QStringLiteral("PROJETO"), QStringLiteral("CODPARC"), QStringLiteral("REGIAO"),
                             QStringLiteral("CODGER"), QStringLiteral("VENDEDOR"), QStringLiteral("CIDADE"),
                             QStringLiteral("UF"), QStringLiteral("PAIS"), QStringLiteral("PERFIL"),
                             QStringLiteral("PRODUTO"), QStringLiteral("CONTROLE"), QStringLiteral("GRUPO"),
                             QStringLiteral("LOCAL"), QStringLiteral("MARCA")};
  return d;
}

QString NumeroDuasCasas(double v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v); }

}  // namespace

qint64& TChaveMeta::operator[](const QString& c) {
  static qint64 nenhum = 0;
  if (c == QLatin1String("CODEMP")) return CODEMP;
  if (c == QLatin1String("CODGER")) return CODGER;
  if (c == QLatin1String("CODVEND")) return CODVEND;
  if (c == QLatin1String("CODCENCUS")) return CODCENCUS;
  if (c == QLatin1String("CODNAT")) return CODNAT;
  if (c == QLatin1String("CODREG")) return CODREG;
  if (c == QLatin1String("CODPROJ")) return CODPROJ;
  if (c == QLatin1String("CODPARC")) return CODPARC;
  if (c == QLatin1String("CODCID")) return CODCID;
  if (c == QLatin1String("CODUF")) return CODUF;
  if (c == QLatin1String("CODPAIS")) return CODPAIS;
  if (c == QLatin1String("CODTIPPARC")) return CODTIPPARC;
  nenhum = 0;
  return nenhum;
}

qint64 TChaveMeta::operator[](const QString& c) const { return const_cast<TChaveMeta&>(*this)[c]; }

const QStringList& TChaveMeta::Colunas() { return ColunasChave(); }

const TSubstituicaoMeta* TConfigMeta::Substituicao(const QString& codCampo) const {
  for (const TSubstituicaoMeta& s : Substituicoes)
    if (s.CODCAMPO.compare(codCampo, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

// A document under check and one apportionment share of it.
struct TdmMetasONLine::Documento {
  qint64 nuNota = 0, nuFin = 0;
  double total = 0;
  int codTipOper = 0;
};
struct TdmMetasONLine::Cota {
  double valor = 0;
  TDateTime dtNeg = 0, dtVenc = 0, dtMov = 0;
  int numero = 0;
  TChaveMeta chave;  // CODEMP, CODCENCUS, CODNAT, CODPROJ, CODPARC, CODVEND and CODREG given
};

// ---- creation -----------------------------------------------------------------------------

TdmMetasONLine::TdmMetasONLine(QObject* parent)
    : QObject(parent), dm_(DmTSI()), dba_(DmTSI().dba) {
  setObjectName(QStringLiteral("dmMetasONLine"));
  nivelSupl_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("NIVAPROVSUPL")));
  nivelAntecip_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("NIVAPROVANTECIP")));
  nivelTransf_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("NIVAPROVTRANSF")));
  const QList<QPair<QString, const TDmTSI::TMascaraHierarquia*>> tipos{
      {QStringLiteral("CODCENCUS"), &dm_.HierCenCus},  {QStringLiteral("CODNAT"), &dm_.HierNatureza},
      {QStringLiteral("CODPROJ"), &dm_.HierProjeto},   {QStringLiteral("CODTIPPARC"), &dm_.HierTipoParc},
      {QStringLiteral("CODREG"), &dm_.HierRegiao},     {QStringLiteral("CODGRUPOPROD"), &dm_.HierGrupoProd}};
  for (const auto& [tipo, h] : tipos) {
    QList<qint64> d;
    CalculaDivisoresMascara(h->Mascara.section(QLatin1Char(';'), 0, 0), d, 4);
    divisores_.insert(tipo, d);
  }
  temAdRequisit_ = DmCamposAdicionais().TemColuna(QStringLiteral("TGFCAB"), QStringLiteral("AD_REQUISIT"));
  porEmpresa_ = dba_.Catalog().TableExists(QStringLiteral("TSICEU"));

  queTGMTRA = new TTovQuery(this, &dba_);
  queTGMTRA->setObjectName(QStringLiteral("queTGMTRA"));
  queTGMTRA->RequestLive = true;
  queTGMTRA->BeforePost = [this](db::DataSet& ds) { queTGMTRABeforePost(ds); };
  queTGMTRA->AfterScroll = [this](db::DataSet&) { AjustaNiveisObservacao(); };
  queTGMTRA->OnFieldsDefined = [this](db::DataSet& ds) {
    if (db::Field* tipo = ds.FindField(QStringLiteral("TIPO")))
      tipo->OnChange = [this](db::Field&) { AjustaNiveisObservacao(); };
    const QList<QPair<QString, const TDmTSI::TMascaraHierarquia*>> codigos{
        {QStringLiteral("CODCENCUS"), &dm_.HierCenCus}, {QStringLiteral("CODNAT"), &dm_.HierNatureza},
        {QStringLiteral("CODPROJ"), &dm_.HierProjeto},  {QStringLiteral("CODTIPPARC"), &dm_.HierTipoParc},
        {QStringLiteral("CODREG"), &dm_.HierRegiao}};
    for (const auto& [nome, h] : codigos)
      if (db::Field* f = ds.FindField(nome))
        f->OnGetText = [h = h](const db::Field& c, QString& texto, bool) {
          texto = h->Mascara.isEmpty() ? c.AsString() : FormataCodigoHierarquico(c.AsInteger(), h->Largura, h->Mascara);
        };
  };
}

TdmMetasONLine::~TdmMetasONLine() = default;

std::function<bool(TTovQuery&)>& TdmMetasONLine::ConfirmaSolicitacao() {
  static std::function<bool(TTovQuery&)> f = [](TTovQuery& q) { return TfilLibOrcamento::ConfirmaSolicitacao(q); };
  return f;
}

TConfigMeta TdmMetasONLine::LeConfiguracao(int codMeta) {
  auto q = Abre(dba_, {QStringLiteral("SELECT * FROM TGMCFG WHERE CODMETA = :CODMETA")},
                {{QStringLiteral("CODMETA"), Int(codMeta)}});
  TConfigMeta c;
  if (q->IsEmpty()) return c;
  auto texto = [&](const char* n) { return q->FieldByName(QLatin1String(n)).AsString().trimmed(); };
  c.CODMETA = codMeta;
  c.TIPOMSG = texto("TIPOMSG");
  c.TIPODATA = texto("TIPODATA");
  c.TIPMETA = texto("TIPMETA");
  c.INVESTIMENTO = texto("INVESTIMENTO");
  c.VALORBRUTO = texto("VALORBRUTO");
  c.TIPVLR = texto("TIPVLR");
  c.TIPQTD = texto("TIPQTD");
  c.PERIODO = static_cast<int>(q->FieldByName(QStringLiteral("PERIODO")).AsInteger());
  c.PERCAVISO = q->FieldByName(QStringLiteral("PERCAVISO")).AsFloat();
  for (const QString& d : DimensoesConfig()) c.Dimensoes.insert(d, static_cast<int>(q->FieldByName(d).AsInteger()));
  auto s = Abre(dba_, {QStringLiteral("SELECT CODCAMPO, CAMPOSUBSTITUTO, GRAU FROM TGMSUB WHERE CODMETA = :CODMETA")},
                {{QStringLiteral("CODMETA"), Int(codMeta)}});
  for (s->First(); !s->Eof(); s->Next())
    c.Substituicoes.append({s->Fields(0).AsString().trimmed().toUpper(), s->Fields(1).AsString().trimmed(),
                            static_cast<int>(s->Fields(2).AsInteger())});
  return c;
}

// ---- the note and the title -----------------------------------------------------------------

void TdmMetasONLine::ValidaOrcamentoNota(qint64 nuNota) {
  dentroNota_ = true;
  LiberacaoSolicitada = false;
  struct Fim {
    bool& f;
    ~Fim() { f = false; }
  } fim{dentroNota_};

  auto linhas = Abre(
      dba_,
      {QStringLiteral("SELECT CAB.DTNEG, CAB.DTMOV, CAB.CODEMP, CAB.CODPARC, CAB.CODTIPOPER, CAB.CODVEND,"),
       QStringLiteral("COALESCE(PAR.CODREG, 0) AS CODREG,"),
       QStringLiteral("COALESCE(RAT.CODCENCUS, CAB.CODCENCUS, 0) AS CODCENCUS,"),
       QStringLiteral("COALESCE(RAT.CODNAT, CAB.CODNAT, 0) AS CODNAT,"),
       QStringLiteral("COALESCE(RAT.CODPROJ, CAB.CODPROJ, 0) AS CODPROJ,"),
       QStringLiteral("COALESCE(RAT.PERCRATEIO, 100) / 100.0 * (COALESCE(CAB.VLRNOTA, 0) + COALESCE(CAB.VLRINSS, 0)"),
       QStringLiteral(" + COALESCE(CAB.VLRIRF, 0) + CASE WHEN CAB.ISSRETIDO = 'S' THEN COALESCE(CAB.VLRISS, 0) ELSE 0 END"),
       QStringLiteral(" + COALESCE((SELECT SUM(IMN.VALOR) FROM TGFIMN IMN WHERE IMN.NUNOTA = CAB.NUNOTA"
                      " AND IMN.TIPIMP = -1), 0)) AS VALOR"),
       QStringLiteral("FROM TGFCAB CAB"), QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
       QStringLiteral("LEFT JOIN TGFRAT RAT ON (RAT.ORIGEM = 'E' AND RAT.NUFIN = CAB.NUNOTA)"),
       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA"), QStringLiteral("ORDER BY 8, 10, 9")},
      {{QStringLiteral("NUNOTA"), Int(nuNota)}});
  if (linhas->IsEmpty()) return;
  auto f = [&](const char* n) -> db::Field& { return linhas->FieldByName(QLatin1String(n)); };
  linhas->First();
  const int top = static_cast<int>(f("CODTIPOPER").AsInteger());
  notaEmpresa_ = f("CODEMP").AsInteger();

  if (TemIntervaloUnico(top)) {
    bool pediu = false;
    for (linhas->First(); !linhas->Eof(); linhas->Next()) {
      ValidaIntervaloUnico(top, static_cast<int>(f("CODEMP").AsInteger()), f("DTNEG").AsDateTime(),
                           f("DTMOV").AsDateTime(), f("CODPARC").AsInteger(), f("CODCENCUS").AsInteger(),
                           f("CODPROJ").AsInteger(), nuNota);
      pediu = pediu || LiberacaoSolicitada;
    }
    LiberacaoSolicitada = pediu;
    if (pediu) throw Exception(QStringLiteral("Aguardando liberação."));
  }

  mensagens_.clear();
  EmTransacao(dba_, [&] {
    int numero = 0;
    for (linhas->First(); !linhas->Eof(); linhas->Next()) {
      Documento doc;
      doc.nuNota = nuNota;
      doc.total = f("VALOR").AsFloat();
      doc.codTipOper = top;
      Cota cota;
      cota.valor = doc.total;
      cota.dtNeg = cota.dtVenc = cota.dtMov = f("DTNEG").AsDateTime();
      cota.numero = numero++;
      cota.chave.CODEMP = f("CODEMP").AsInteger();
      cota.chave.CODPARC = f("CODPARC").AsInteger();
      cota.chave.CODVEND = f("CODVEND").AsInteger();
      cota.chave.CODREG = f("CODREG").AsInteger();
      cota.chave.CODCENCUS = f("CODCENCUS").AsInteger();
      cota.chave.CODNAT = f("CODNAT").AsInteger();
      cota.chave.CODPROJ = f("CODPROJ").AsInteger();
      ConfereMetas(doc, cota);
    }
  });
  MostraMensagens();
  TrataMovimentos(nuNota, 0, false);
}

bool TdmMetasONLine::ValidaOrcamentoTitulo(qint64 nuNota, qint64 nuFin, int codTipOper, int codEmp, qint64 codCenCus,
                                           qint64 codNat, qint64 codProj, qint64 codParc, qint64 codReg, int codVend,
                                           TDateTime dtNeg, TDateTime dtVenc, TDateTime dtMov, double valor) {
  return ConfereOrcamentoTitulo(nuNota, nuFin, true, valor, dtNeg, dtVenc, dtMov, codEmp, codCenCus, codNat, codProj,
                                codParc, codReg, codVend, codTipOper);
}

bool TdmMetasONLine::RevalidaOrcamentoTitulo(qint64 nuFin, int codTipOper, int codEmp, qint64 codCenCus,
                                             qint64 codNat, qint64 codProj, qint64 codParc, qint64 codReg, int codVend,
                                             TDateTime dtNeg, TDateTime dtVenc, TDateTime dtMov, double valor,
                                             bool depois) {
  LiberacaoSolicitada = false;
  auto gravaValor = [&] {
    if (valor == 0) return;
    EmTransacao(dba_, [&] {
      dba_.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRDESDOB = :VALOR WHERE NUCHAVE = :NUFIN AND TABELA = 'TGFFIN'"
                                  " AND EVENTO = 16"),
                   {{QStringLiteral("VALOR"), Num(valor)}, {QStringLiteral("NUFIN"), Int(nuFin)}});
    });
  };
  if (!depois) gravaValor();
  const bool r = ConfereOrcamentoTitulo(0, nuFin, true, valor, dtNeg, dtVenc, dtMov, codEmp, codCenCus, codNat,
                                        codProj, codParc, codReg, codVend, codTipOper);
  if (depois) gravaValor();
  return r;
}

bool TdmMetasONLine::ConfereOrcamentoTitulo(qint64 nuNota, qint64 nuFin, bool pergunta, double valor, TDateTime dtNeg,
                                            TDateTime dtVenc, TDateTime dtMov, int codEmp, qint64 codCenCus,
                                            qint64 codNat, qint64 codProj, qint64 codParc, qint64 codReg, int codVend,
                                            int codTipOper) {
  LiberacaoSolicitada = false;
  const QStringList sqlRateio{QStringLiteral("SELECT CODCENCUS, CODPROJ, CODNAT, PERCRATEIO FROM TGFRAT"),
                              QStringLiteral("WHERE ORIGEM = :ORIGEM AND NUFIN = :NUFIN"),
                              QStringLiteral("ORDER BY CODCENCUS, CODPROJ, CODNAT")};
  auto rateio = Abre(dba_, sqlRateio, {{QStringLiteral("ORIGEM"), Txt(QStringLiteral("F"))}, {QStringLiteral("NUFIN"), Int(nuFin)}});
  if (rateio->IsEmpty() && nuNota != 0)
    rateio = Abre(dba_, sqlRateio, {{QStringLiteral("ORIGEM"), Txt(QStringLiteral("E"))}, {QStringLiteral("NUFIN"), Int(nuNota)}});
  notaEmpresa_ = 0;
  if (nuNota != 0)
    notaEmpresa_ = dba_.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                    {{QStringLiteral("NUNOTA"), Int(nuNota)}})
                       .toLongLong();

  if (TemIntervaloUnico(codTipOper)) {
    bool pediu = false;
    if (rateio->IsEmpty()) {
      ValidaIntervaloUnico(codTipOper, codEmp, dtNeg, dtMov, codParc, codCenCus, codProj, nuNota);
      pediu = LiberacaoSolicitada;
    }
    for (rateio->First(); !rateio->Eof(); rateio->Next()) {
      ValidaIntervaloUnico(codTipOper, codEmp, dtNeg, dtMov, codParc, rateio->Fields(0).AsInteger(),
                           rateio->Fields(1).AsInteger(), nuNota);
      pediu = pediu || LiberacaoSolicitada;
    }
    LiberacaoSolicitada = pediu;
  }

  Documento doc;
  doc.nuNota = nuNota;
  doc.nuFin = nuFin;
  doc.total = valor;
  doc.codTipOper = codTipOper;
  Cota base;
  base.dtNeg = dtNeg;
  base.dtVenc = dtVenc;
  base.dtMov = dtMov;
  base.chave.CODEMP = codEmp;
  base.chave.CODPARC = codParc;
  base.chave.CODVEND = codVend;
  base.chave.CODREG = codReg;
  bool resultado = true;
  mensagens_.clear();
  EmTransacao(dba_, [&] {
    if (nuNota == 0)
      dba_.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUFIN = :NUFIN AND TIPO NOT IN ('C', 'M')"),
                   {{QStringLiteral("NUFIN"), Int(nuFin)}});
    if (rateio->IsEmpty()) {
      Cota cota = base;
      cota.valor = valor;
      cota.chave.CODCENCUS = codCenCus;
      cota.chave.CODNAT = codNat;
      cota.chave.CODPROJ = codProj;
      resultado = ConfereMetas(doc, cota);
    }
    int numero = 1;
    for (rateio->First(); !rateio->Eof(); rateio->Next()) {
      Cota cota = base;
      cota.numero = numero++;
      cota.valor = Arredonda(rateio->Fields(3).AsFloat() * valor / 100, 2);
      cota.chave.CODCENCUS = rateio->Fields(0).AsInteger();
      cota.chave.CODPROJ = rateio->Fields(1).AsInteger();
      cota.chave.CODNAT = rateio->Fields(2).AsInteger();
      resultado = ConfereMetas(doc, cota);
    }
  });
  MostraMensagens();
  if (pergunta) TrataMovimentos(nuNota, nuFin, nuNota == 0);
  return resultado;
}

void TdmMetasONLine::MostraMensagens() {
  const QStringList m = std::exchange(mensagens_, {});
  for (const QString& t : m) ui::MessageDlg(t, ui::MsgDlgType::Information, ui::mbOK);
}

// ---- one share ---------------------------------------------------------------------------------

void TdmMetasONLine::ResolveChave(const Cota& cota, TChaveMeta& chave, bool& resolvida) {
  if (resolvida) return;
  resolvida = true;
  chave.CODGER = dba_.SelectValue(QStringLiteral("SELECT CODGER FROM TGFVEN WHERE CODVEND = :CODVEND"),
                                  {{QStringLiteral("CODVEND"), Int(cota.chave.CODVEND)}})
                     .toLongLong();
  auto par = Abre(dba_,
                  {QStringLiteral("SELECT PAR.CODCID, PAR.CODTIPPARC, PAR.CODREG, CID.UF, UFS.CODPAIS FROM TGFPAR PAR"),
                   QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"),
                   QStringLiteral("LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"),
                   QStringLiteral("WHERE PAR.CODPARC = :CODPARC")},
                  {{QStringLiteral("CODPARC"), Int(cota.chave.CODPARC)}});
  if (!par->IsEmpty()) {
    chave.CODCID = par->Fields(0).AsInteger();
    chave.CODTIPPARC = par->Fields(1).AsInteger();
    if (cota.chave.CODREG == 0) chave.CODREG = par->Fields(2).AsInteger();
    chave.CODUF = par->Fields(3).AsInteger();
    chave.CODPAIS = par->Fields(4).AsInteger();
  }
}

qint64 TdmMetasONLine::CortaCodigo(const QString& tipo, qint64 codigo, int grau) const {
  const QList<qint64> d = divisores_.value(tipo);
  if (grau < 0 || grau >= d.size() || d[grau] <= 0) return codigo;
  return codigo / d[grau] * d[grau];
}

void TdmMetasONLine::CortaNivel(TChaveMeta& chave, const TConfigMeta& cfg) {
  static const QList<QPair<QString, QString>> campos{{QStringLiteral("CENTRORESULTADO"), QStringLiteral("CODCENCUS")},
                                                     {QStringLiteral("NATUREZA"), QStringLiteral("CODNAT")},
                                                     {QStringLiteral("PROJETO"), QStringLiteral("CODPROJ")},
                                                     {QStringLiteral("PERFIL"), QStringLiteral("CODTIPPARC")},
                                                     {QStringLiteral("REGIAO"), QStringLiteral("CODREG")}};
  for (const TSubstituicaoMeta& s : cfg.Substituicoes)
    for (const auto& [campo, coluna] : campos)
      if (s.CODCAMPO == campo && s.CAMPOSUBSTITUTO.toUpper().contains(coluna)) {
        if (s.GRAU < 0 || s.GRAU > 4)
          throw Exception(QStringLiteral("Grau %1 inválido na substituição do campo %2 do Orçamento %3.")
                              .arg(s.GRAU)
                              .arg(campo)
                              .arg(cfg.CODMETA));
        chave[coluna] = CortaCodigo(coluna, chave[coluna], s.GRAU);
      }
}

bool TdmMetasONLine::ConfereMetas(const Documento& doc, const Cota& cota) {
  bool resultado = true;
  agora_ = dm_.DataHoraServidor();
  auto cfgs = Abre(dba_,
                   {QStringLiteral("SELECT CFG.CODMETA FROM TGMCFG CFG"),
                    QStringLiteral("WHERE CFG.ATIVO = 'S' AND CFG.TIPODATA <> 'B' AND CFG.TIPOMSG IN ('L', 'A', 'S')"),
                    QStringLiteral("AND CFG.INVESTIMENTO <> 'S'"),
                    QStringLiteral("AND CFG.CODMETA IN (SELECT TME.CODMETA FROM TGMTME TME WHERE TME.CODTIPOPER = :TOP)"),
                    QStringLiteral("AND CFG.PRODUTO = 0 AND CFG.CONTROLE = 0 AND CFG.GRUPO = 0 AND CFG.LOCAL = 0"
                                   " AND CFG.MARCA = 0"),
                    QStringLiteral("ORDER BY CFG.CODMETA")},
                   {{QStringLiteral("TOP"), Int(doc.codTipOper)}});
  TChaveMeta resolvidaChave = cota.chave;
  bool resolvida = false;
  for (cfgs->First(); !cfgs->Eof(); cfgs->Next()) {
    const TConfigMeta cfg = LeConfiguracao(static_cast<int>(cfgs->Fields(0).AsInteger()));
    ConfigAtual = cfg;
    if (cfg.TIPODATA == QLatin1String("B"))
      throw Exception(QStringLiteral("Não preparado para Meta/Orçamento por data da Baixa."));

    TDateTime referencia = 0;
    if (cfg.PERIODO == 10) {
      auto mi = Abre(dba_, {QStringLiteral("SELECT CODEMP, CODPARC, CODCENCUS, CODPROJ, DTINIC FROM TGMCFGI"),
                            QStringLiteral("WHERE CODMETA = :CODMETA")},
                     {{QStringLiteral("CODMETA"), Int(cfg.CODMETA)}});
      if (mi->IsEmpty()) continue;
      qint64 emp = 0, parc = 0, cencus = 0, proj = 0;
      if (cfg.TIPMETA == QLatin1String("F") || (cfg.TIPMETA == QLatin1String("C") && doc.nuNota != 0 && dentroNota_)) {
        emp = cota.chave.CODEMP;
        parc = cota.chave.CODPARC;
        cencus = cota.chave.CODCENCUS;
        proj = cota.chave.CODPROJ;
      } else if (cfg.TIPMETA == QLatin1String("C") && doc.nuNota != 0) {
        auto n = Abre(dba_,
                      {QStringLiteral("SELECT CAB.CODEMP, CAB.CODPARC, COALESCE(RAT.CODCENCUS, CAB.CODCENCUS, 0) AS CODCENCUS,"
                                      " COALESCE(RAT.CODPROJ, CAB.CODPROJ, 0) AS CODPROJ FROM TGFCAB CAB"),
                       QStringLiteral("LEFT JOIN TGFRAT RAT ON (RAT.ORIGEM = 'E' AND RAT.NUFIN = CAB.NUNOTA)"),
                       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA ORDER BY 3, 4")},
                      {{QStringLiteral("NUNOTA"), Int(doc.nuNota)}});
        if (!n->IsEmpty()) {
          emp = n->Fields(0).AsInteger();
          parc = n->Fields(1).AsInteger();
          cencus = n->Fields(2).AsInteger();
          proj = n->Fields(3).AsInteger();
        }
      } else {
        auto t = Abre(dba_, {QStringLiteral("SELECT CODEMP, CODPARC, CODCENCUS, CODPROJ FROM TGFFIN WHERE NUFIN = :NUFIN")},
                      {{QStringLiteral("NUFIN"), Int(doc.nuFin)}});
        if (!t->IsEmpty()) {
          emp = t->Fields(0).AsInteger();
          parc = t->Fields(1).AsInteger();
          cencus = t->Fields(2).AsInteger();
          proj = t->Fields(3).AsInteger();
        }
      }
      auto difere = [](qint64 filtro, qint64 valor) { return filtro != 0 && filtro != valor; };
      if (difere(mi->Fields(0).AsInteger(), emp) || difere(mi->Fields(1).AsInteger(), parc) ||
          difere(mi->Fields(2).AsInteger(), cencus) || difere(mi->Fields(3).AsInteger(), proj))
        continue;
      referencia = os::DateOf(mi->Fields(4).AsDateTime());
    } else if (cfg.TIPODATA == QLatin1String("V")) {
      referencia = os::DateOf(cota.dtVenc);
    } else if (cfg.TIPODATA == QLatin1String("L")) {
      referencia = os::DateOf(cota.dtMov);
    } else {
      referencia = os::DateOf(cota.dtNeg);
    }

    ResolveChave(cota, resolvidaChave, resolvida);
    TChaveMeta cortada = resolvidaChave;
    CortaNivel(cortada, cfg);
    TChaveMeta chave;
    for (const auto& [dim, coluna] : DimensoesChave())
      if (cfg.Usa(dim)) chave[coluna] = cortada[coluna];
    const TDateTime dtRef = cfg.PERIODO == 10 ? referencia : os::DateOf(InicioPeriodo(cfg.PERIODO, referencia));
    ChaveAtual = chave;
    DtRefAtual = dtRef;

    QStringList sqlMet{QStringLiteral("SELECT * FROM TGMMET WHERE CODMETA = :CODMETA AND DTREF = :DTREF")};
    Parametros pMet{{QStringLiteral("CODMETA"), Int(cfg.CODMETA)}, {QStringLiteral("DTREF"), Dia(dtRef)}};
    for (const QString& c : ColunasChave()) {
      sqlMet << QStringLiteral("AND %1 = :%1").arg(c);
      pMet.append({c, Int(chave[c])});
    }
    // The forecast row owns the realised sum of its key and period: inside
    // the caller's transaction it stays locked until the document is
    // confirmed, so a second document checked meanwhile waits and then adds
    // up what the first one realised.
    if (dba_.InTransaction()) sqlMet.last() += dba_.GetDialect().RowLockSql();
    auto met = Abre(dba_, sqlMet, pMet);

    QString mensagem;
    QString reacao = cfg.TIPOMSG;
    double percAviso = cfg.PERCAVISO;
    double previsto = 0, realizado = 0;
    if (met->IsEmpty()) {
      realizado = cota.valor;
      mensagem = QStringLiteral("Não há previsão orçamentária para:") + DescricaoChave(chave);
    } else {
      const QString tipoLinha = met->FieldByName(QStringLiteral("TIPOMSG")).AsString().trimmed();
      if (!tipoLinha.isEmpty() && tipoLinha != QLatin1String("Z")) {
        reacao = tipoLinha;
        percAviso = met->FieldByName(QStringLiteral("PERCAVISO")).AsFloat();
      }
      // The budget's parts and what was realised are summed as decimals.
      auto v = [&](const char* n) { return num::Decimal::De(met->FieldByName(QLatin1String(n)).AsFloat()); };
      const num::Decimal orcado = (v("PREVDESP") + v("SUPLEMENTODESP") + v("ANTECIPDESP") + v("TRANSFDESP") +
                                   v("TRANSFSALDODESP") - v("REDUCAODESP"))
                                      .Arredonda(2);
      previsto =
          (orcado + num::Decimal::De(SomaPendentes(cfg.CODMETA, doc.nuNota, dtRef, doc.nuFin))).Arredonda(2).Valor();
      realizado = (num::Decimal::De(ValorRealizado(doc.nuNota, doc.nuFin, cfg.CODMETA)) + num::Decimal::De(cota.valor))
                      .Arredonda(2)
                      .Valor();
      if (realizado > previsto)
        mensagem = QStringLiteral("Orçamento de Despesas excedido !\r") + TextoPrevistoRealizado(previsto, realizado);
      else if (percAviso != 0 && realizado > Arredonda(previsto * percAviso / 100, 2))
        mensagem = QStringLiteral("Orçamento de Despesas próximo do limite !\r") +
                   TextoPrevistoRealizado(previsto, realizado) + DescricaoChave(chave);
    }
    if (!mensagem.isEmpty() || reacao == QLatin1String("S")) {
      mensagem += QStringLiteral("\n Meta/Orçamento: ") + QString::number(cfg.CODMETA) + QLatin1Char(' ') +
                  os::DateToStr(dtRef);
      double excesso = realizado - previsto;
      if (reacao == QLatin1String("S") || cota.valor < excesso) excesso = cota.valor;
      const bool libera =
          reacao == QLatin1String("S") || (reacao == QLatin1String("L") && realizado > previsto);
      if (libera)
        GravaSolicitacaoOrcamento(doc.nuNota, doc.nuFin, doc.total, excesso, cota.numero, doc.codTipOper);
      else if (reacao != QLatin1String("I"))
        mensagens_ << mensagem;
    }
  }
  return resultado;
}

bool TdmMetasONLine::GravaSolicitacaoOrcamento(qint64 nuNota, qint64 nuFin, double total, double excesso, int cota,
                                               int codTipOper) {
  const double valor = Arredonda(excesso, 2);
  const TConfigMeta& cfg = ConfigAtual;
  const TChaveMeta& chave = ChaveAtual;
  auto movs = Abre(dba_, {QStringLiteral("SELECT * FROM TGMTRA WHERE NUNOTA = :NUNOTA AND NUFIN = :NUFIN"
                                         " AND TIPO NOT IN ('C', 'M') ORDER BY NUMTRANSF, SEQUENCIA")},
                   {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("NUFIN"), Int(nuFin)}});
  bool mesmaChave = false;
  for (movs->First(); !movs->Eof(); movs->Next()) {
    const QString status = movs->FieldByName(QStringLiteral("STATUS")).AsString().trimmed();
    if (status == QLatin1String("R"))
      throw Exception(QStringLiteral("Solicitação de Liberação de Meta/Orçamento foi reprovada."));
    bool igual = movs->FieldByName(QStringLiteral("CODMETA")).AsInteger() == cfg.CODMETA &&
                 os::DateOf(movs->FieldByName(QStringLiteral("DTREF")).AsDateTime()) == DtRefAtual;
    for (const QString& c : ColunasChave())
      igual = igual && movs->FieldByName(c).AsString() == QString::number(chave[c]);
    if (!igual) {
      if (status == QLatin1String("A"))
        throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento já foi aprovada. Campos que influenciam "
                                       "no Orçamento não podem ser modificados."));
      continue;
    }
    mesmaChave = true;
    if (status == QLatin1String("A") && Arredonda(movs->FieldByName(QStringLiteral("VALOR")).AsFloat(), 2) != valor)
      throw Exception(QStringLiteral("Valor aprovado diferente do valor informado."));
    if (status == QLatin1String("P"))
      dba_.ExecSQL(QStringLiteral("UPDATE TGMTRA SET VALOR = :VALOR WHERE NUMTRANSF = :N AND SEQUENCIA = :S"),
                   {{QStringLiteral("VALOR"), Num(valor)},
                    {QStringLiteral("N"), Int(movs->FieldByName(QStringLiteral("NUMTRANSF")).AsInteger())},
                    {QStringLiteral("S"), Int(movs->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())}});
  }
  if (mesmaChave) return false;

  int empresa = 0;
  if (porEmpresa_) {
    if (nuFin != 0)
      empresa = dba_.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                 {{QStringLiteral("NUFIN"), Int(nuFin)}})
                    .toInt();
    if (empresa == 0) empresa = static_cast<int>(notaEmpresa_);
  }
  int liberador = 0, grau = 0;
  Responsavel(chave.CODCENCUS, empresa, liberador, grau);

  QString colunas = QStringLiteral("NUMTRANSF, SEQUENCIA, CODMETA, DTREF, NUNOTA, NUFIN, SEQUENCIAITE, VALOR, VALOR_ORIG,"
                                   " VLRDESDOB, SINAL, CODUSU, CODUSULIB, GRAU, DIA, DTALTER, CODTIPOPER, STATUS, TIPO");
  QString valores = QStringLiteral(":NUMTRANSF, :SEQUENCIA, :CODMETA, :DTREF, :NUNOTA, :NUFIN, 0, :VALOR, :VALOR,"
                                   " :VLRDESDOB, 1, :CODUSU, :CODUSULIB, :GRAU, :DIA, :DTALTER, :CODTIPOPER, 'P', 'I'");
  const int dia = cfg.PERIODO == 10 ? 1 : cfg.PERIODO == 0 ? DiaData(DtRefAtual) : 0;
  Parametros p{{QStringLiteral("NUMTRANSF"), Int(dm_.PegaCodigo(QStringLiteral("TGMTRA"), QStringLiteral("NUMTRANSF"), 0, 0))},
               {QStringLiteral("SEQUENCIA"), Int(cota)},
               {QStringLiteral("CODMETA"), Int(cfg.CODMETA)},
               {QStringLiteral("DTREF"), Dia(DtRefAtual)},
               {QStringLiteral("NUNOTA"), Int(nuNota)},
               {QStringLiteral("NUFIN"), Int(nuFin)},
               {QStringLiteral("VALOR"), Num(valor)},
               {QStringLiteral("VLRDESDOB"), Num(total)},
               {QStringLiteral("CODUSU"), Int(Requisitante(nuNota))},
               {QStringLiteral("CODUSULIB"), Int(liberador)},
               {QStringLiteral("GRAU"), Int(grau)},
               {QStringLiteral("DIA"), Int(dia)},
               {QStringLiteral("DTALTER"), DataHora(agora_)},
               {QStringLiteral("CODTIPOPER"), Int(codTipOper)}};
  for (const QString& c : ColunasChave()) {
    colunas += QStringLiteral(", ") + c;
    valores += QStringLiteral(", :") + c;
    p.append({c, Int(chave[c])});
  }
  dba_.ExecSQL(QStringLiteral("INSERT INTO TGMTRA (%1) VALUES (%2)").arg(colunas, valores), p);
  return true;
}

int TdmMetasONLine::Requisitante(qint64 nuNota) {
  if (temAdRequisit_ && nuNota != 0) {
    int requisitante = 0;
    const bool leu = Ignora("TdmMetasONLine::Requisitante", "sem a coluna o requisitante é o usuário logado", [&] {
      dba_.Guarded([&] {
        requisitante = dba_.SelectValue(QStringLiteral("SELECT AD_REQUISIT FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                        {{QStringLiteral("NUNOTA"), Int(nuNota)}})
                           .toInt();
      });
    });
    if (!leu) temAdRequisit_ = false;
    if (requisitante != 0) return requisitante;
  }
  return dm_.CodUsuLogado;
}

void TdmMetasONLine::Responsavel(qint64 codCenCus, int codEmp, int& codUsu, int& grau) {
  const QString erro = QStringLiteral("Não existe responsável configurado p/liberar Orçamento para o C.R. %1.").arg(codCenCus);
  codUsu = 0;
  grau = 0;
  if (codCenCus == 0) throw Exception(erro);
  QSet<qint64> vistos;
  qint64 centro = codCenCus;
  while (centro != 0 && !vistos.contains(centro)) {
    vistos.insert(centro);
    auto cus = Abre(dba_, {QStringLiteral("SELECT CODUSURESP, CODCENCUSPAI, GRAU FROM TSICUS WHERE CODCENCUS = :C")},
                    {{QStringLiteral("C"), Int(centro)}});
    qint64 responsavel = -1;
    if (porEmpresa_) {
      auto ceu = Abre(dba_, {QStringLiteral("SELECT CODUSU FROM TSICEU WHERE CODCENCUS = :C AND CODEMP IN (0, :E)"
                                            " ORDER BY CODEMP DESC")},
                      {{QStringLiteral("C"), Int(centro)}, {QStringLiteral("E"), Int(codEmp)}});
      if (!ceu->IsEmpty()) responsavel = ceu->Fields(0).AsInteger();
    }
    if (cus->IsEmpty()) break;
    if (responsavel < 0) responsavel = cus->Fields(0).AsInteger();
    if (responsavel != 0) {
      codUsu = static_cast<int>(responsavel);
      grau = static_cast<int>(cus->Fields(2).AsInteger());
      return;
    }
    centro = cus->Fields(1).AsInteger();
  }
  throw Exception(erro);
}

// ---- the movements of the document --------------------------------------------------------------

void TdmMetasONLine::AbreMovimentos(qint64 nuNota, qint64 nuFin, bool naoAprovados) {
  queTGMTRA->Close();
  queTGMTRA->SetCachedUpdates(false);
  queTGMTRA->SQL = QStringList{QStringLiteral("SELECT * FROM TGMTRA"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA AND NUFIN = :NUFIN AND TIPO NOT IN ('C', 'M')")};
  if (naoAprovados) queTGMTRA->SQL << QStringLiteral("AND STATUS <> 'A'");
  queTGMTRA->SQL << QStringLiteral("ORDER BY NUMTRANSF, SEQUENCIA");
  Liga(*queTGMTRA, {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("NUFIN"), Int(nuFin)}});
  queTGMTRA->Open();
}

void TdmMetasONLine::TrataMovimentos(qint64 nuNota, qint64 nuFin, bool tituloSozinho) {
  AbreMovimentos(nuNota, nuFin, tituloSozinho);
  if (queTGMTRA->IsEmpty()) {
    queTGMTRA->Close();
    return;
  }
  bool origem = false;
  if (nuNota != 0)
    origem = dba_.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMTRA WHERE TIPO = 'C' AND NUNOTA IN"
                                             " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
                                             " AND VAR.NUNOTAORIG <> :NUNOTA)"),
                              {{QStringLiteral("NUNOTA"), Int(nuNota)}})
                 .toLongLong() > 0;
  if (origem) {
    EmTransacao(dba_, [&] {
      ExcluiMovimentosOrcamento(0);
      dba_.ExecSQL(QStringLiteral("UPDATE TGMTRA SET STATUS = 'A' WHERE NUNOTA = :NUNOTA AND TIPO = 'C'"),
                   {{QStringLiteral("NUNOTA"), Int(nuNota)}});
    });
    queTGMTRA->Close();
    return;
  }
  for (int i = 0; i < queTGMTRA->FieldCount(); ++i) {
    db::Field& f = queTGMTRA->Fields(i);
    f.ReadOnly = f.FieldName() != QLatin1String("TIPO") && f.FieldName() != QLatin1String("OBSERVACAO");
  }
  queTGMTRA->SetCachedUpdates(true);
  queTGMTRA->First();
  const bool ok = ConfirmaSolicitacao()(*queTGMTRA);
  if (!ok) {
    queTGMTRA->Cancel();
    queTGMTRA->CancelUpdates();
    queTGMTRA->SetCachedUpdates(false);
    ExcluiMovimentosOrcamento(0);
    queTGMTRA->Close();
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  queTGMTRA->CheckBrowseMode();
  EmTransacao(dba_, [&] { queTGMTRA->ApplyUpdates(); });
  queTGMTRA->CommitUpdates();
  queTGMTRA->SetCachedUpdates(false);
  for (queTGMTRA->First(); !queTGMTRA->Eof(); queTGMTRA->Next())
    Protegido([this] { EnviaEmailLiberador(); });
  LiberacaoSolicitada = true;
  queTGMTRA->Close();
}

void TdmMetasONLine::ExcluiMovimentosOrcamento(qint64 nuFin) {
  if (nuFin != 0) {
    EmTransacao(dba_, [&] {
      dba_.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUFIN = :NUFIN AND TIPO NOT IN ('C', 'M')"),
                   {{QStringLiteral("NUFIN"), Int(nuFin)}});
    });
    return;
  }
  if (!queTGMTRA->Active()) return;
  QList<QPair<qint64, qint64>> chaves;
  for (int r = 0; r < queTGMTRA->ModelRowCount(); ++r) {
    const QString tipo = queTGMTRA->ValueAt(r, queTGMTRA->FieldByName(QStringLiteral("TIPO")).Index()).toString();
    if (tipo == QLatin1String("C") || tipo == QLatin1String("M")) continue;
    chaves.append({queTGMTRA->ValueAt(r, queTGMTRA->FieldByName(QStringLiteral("NUMTRANSF")).Index()).toLongLong(),
                   queTGMTRA->ValueAt(r, queTGMTRA->FieldByName(QStringLiteral("SEQUENCIA")).Index()).toLongLong()});
  }
  EmTransacao(dba_, [&] {
    for (const auto& [n, s] : chaves)
      dba_.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUMTRANSF = :N AND SEQUENCIA = :S"),
                   {{QStringLiteral("N"), Int(n)}, {QStringLiteral("S"), Int(s)}});
  });
}

void TdmMetasONLine::ExcluiLiberacoesOrcamento(qint64 numero, const QString& tipo) {
  const QString coluna = tipo == QLatin1String("E") ? QStringLiteral("NUNOTA") : QStringLiteral("NUFIN");
  EmTransacao(dba_, [&] {
    dba_.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE %1 = :NUMERO AND TIPO NOT IN ('C', 'M')").arg(coluna),
                 {{QStringLiteral("NUMERO"), Int(numero)}});
  });
}

void TdmMetasONLine::SituacaoLiberacao(qint64 numero, QString& liberador, const QString& tipo, bool comCompromissos,
                                       QString& situacao) {
  const QString coluna = tipo == QLatin1String("E") ? QStringLiteral("NUNOTA") : QStringLiteral("NUFIN");
  QStringList sql{QStringLiteral("SELECT TRA.STATUS, USU.NOMEUSU FROM TGMTRA TRA"),
                  QStringLiteral("LEFT JOIN TSIUSU USU ON USU.CODUSU = TRA.CODUSULIB"),
                  QStringLiteral("WHERE TRA.TIPO <> 'M' AND TRA.SINAL = 1 AND TRA.%1 = :NUMERO").arg(coluna)};
  if (!comCompromissos) sql << QStringLiteral("AND TRA.TIPO <> 'C'");
  sql << QStringLiteral("ORDER BY TRA.STATUS DESC");
  auto q = Abre(dba_, sql, {{QStringLiteral("NUMERO"), Int(numero)}});
  liberador.clear();
  if (q->IsEmpty()) {
    situacao = QStringLiteral("Sem Solicitação");
    return;
  }
  q->First();
  liberador = q->Fields(1).AsString().trimmed();
  const QString primeiro = q->Fields(0).AsString().trimmed();
  if (primeiro == QLatin1String("R")) {
    situacao = QStringLiteral("Reprovada");
    return;
  }
  if (primeiro == QLatin1String("A")) {
    situacao = QStringLiteral("Aprovada");
    return;
  }
  situacao = QStringLiteral("Pendente");
  for (; !q->Eof(); q->Next())
    if (q->Fields(0).AsString().trimmed() != QLatin1String("P")) situacao = QStringLiteral("Em andamento");
}

bool TdmMetasONLine::TemMetasAtivas() {
  return dba_.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMCFG WHERE ATIVO = 'S' AND TIPOMSG IN ('L', 'A', 'S')"
                                         " AND TIPODATA <> 'B'"))
             .toLongLong() > 0;
}

// ---- movement events --------------------------------------------------------------------------------

void TdmMetasONLine::queTGMTRABeforePost(db::DataSet& ds) {
  if (ds.State() == db::DataSetState::Insert)
    ds.FieldByName(QStringLiteral("VALOR_ORIG")).SetAsFloat(ds.FieldByName(QStringLiteral("VALOR")).AsFloat());
  if (ds.FieldByName(QStringLiteral("TIPO")).AsString() != QLatin1String("I")) ValidaNaturezaMovimento();
}

void TdmMetasONLine::ValidaNaturezaMovimento() {
  db::DataSet& ds = *queTGMTRA;
  auto q = Abre(dba_, {QStringLiteral("SELECT PODESUPLEMENTAR, PODEANTECIPAR, PODETRANSFSALDO FROM TGMMSG"),
                       QStringLiteral("WHERE CODMETA = :CODMETA AND CODNAT = :CODNAT")},
                {{QStringLiteral("CODMETA"), Int(ds.FieldByName(QStringLiteral("CODMETA")).AsInteger())},
                 {QStringLiteral("CODNAT"), Int(ds.FieldByName(QStringLiteral("CODNAT")).AsInteger())}});
  if (q->IsEmpty()) return;
  const QString tipo = ds.FieldByName(QStringLiteral("TIPO")).AsString();
  if (tipo == QLatin1String("A") && q->Fields(1).AsString() == QLatin1String("N"))
    throw Exception(QStringLiteral("Natureza informada não permite Antecipação."));
  if (tipo == QLatin1String("S") && q->Fields(0).AsString() == QLatin1String("N"))
    throw Exception(QStringLiteral("Natureza informada não permite Suplementação."));
  if (tipo == QLatin1String("T") && q->Fields(2).AsString() == QLatin1String("N"))
    throw Exception(QStringLiteral("Natureza informada não permite Transferência."));
}

void TdmMetasONLine::AjustaNiveisObservacao() {
  db::DataSet& ds = *queTGMTRA;
  if (!ds.Active() || !ds.FindField(QStringLiteral("OBSLIB1"))) return;
  const QString tipo = ds.FieldByName(QStringLiteral("TIPO")).AsString();
  const int niveis = tipo == QLatin1String("S")   ? nivelSupl_
                     : tipo == QLatin1String("A") ? nivelAntecip_
                     : tipo == QLatin1String("T") ? nivelTransf_
                                                  : 1;
  db::Field& obs1 = ds.FieldByName(QStringLiteral("OBSLIB1"));
  obs1.DisplayLabel = niveis == 1 ? QStringLiteral("Observação Liberador") : QStringLiteral("Observação Liberador Nível 1");
  obs1.Visible = niveis >= 1;
  ds.FieldByName(QStringLiteral("OBSLIB2")).Visible = niveis >= 2;
  ds.FieldByName(QStringLiteral("OBSLIB3")).Visible = niveis >= 3;
  ds.FieldByName(QStringLiteral("OBSLIB")).Visible = niveis == 4;
}

void TdmMetasONLine::EnviaEmailLiberador() {
  db::DataSet& ds = *queTGMTRA;
  const QString tipo = ds.FieldByName(QStringLiteral("TIPO")).AsString();
  const int evento = tipo == QLatin1String("S") ? 34 : tipo == QLatin1String("A") ? 33 : tipo == QLatin1String("T") ? 35 : 0;
  if (evento == 0) return;
  const qint64 liberador = ds.FieldByName(QStringLiteral("CODUSULIB")).AsInteger();
  const QString envia =
      dba_.SelectValue(QStringLiteral("SELECT ENVIAREMAIL FROM TSILIM WHERE CODUSU = :U AND EVENTO = :E"),
                       {{QStringLiteral("U"), Int(liberador)}, {QStringLiteral("E"), Int(evento)}})
          .toString();
  const QString destino = dba_.SelectValue(QStringLiteral("SELECT EMAILSOLLIB FROM TSIUSU WHERE CODUSU = :U"),
                                           {{QStringLiteral("U"), Int(liberador)}})
                              .toString()
                              .trimmed();
  if (envia != QLatin1String("S") || destino.isEmpty()) return;
  auto sol = Abre(dba_, {QStringLiteral("SELECT EMAIL, NOMEUSU FROM TSIUSU WHERE CODUSU = :U")},
                  {{QStringLiteral("U"), Int(ds.FieldByName(QStringLiteral("CODUSU")).AsInteger())}});
  const qint64 nuNota = ds.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const qint64 nuFin = ds.FieldByName(QStringLiteral("NUFIN")).AsInteger();
  TInfoEmail info;
  info.EmailRemetente = sol->IsEmpty() ? QString() : sol->Fields(0).AsString().trimmed();
  info.Destinatario = destino;
  info.Assunto = QStringLiteral("Solicitação de Liberação - Número: ") + QString::number(nuNota != 0 ? nuNota : nuFin);
  QStringList linhas;
  if (nuNota != 0)
    linhas << QStringLiteral(" ") +
                  dba_.SelectValue(QStringLiteral("SELECT DESCROPER FROM TGFTOP WHERE CODTIPOPER = :T ORDER BY DHALTER DESC"),
                                   {{QStringLiteral("T"), Int(ds.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger())}})
                      .toString()
                      .trimmed();
  linhas << QStringLiteral(" Data: ") + os::DateToStr(ds.FieldByName(QStringLiteral("DTALTER")).AsDateTime());
  const double valor = ds.FieldByName(QStringLiteral("VALOR")).AsFloat();
  if (valor != 0) linhas << QStringLiteral(" Valor Solicitado: ") + os::FormatFloat(QStringLiteral("###,##0.00"), valor);
  const qint64 codParc = ds.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  if (codParc != 0) {
    auto par = Abre(dba_, {QStringLiteral("SELECT NOMEPARC, RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :P")},
                    {{QStringLiteral("P"), Int(codParc)}});
    if (!par->IsEmpty()) {
      QString l = QStringLiteral(" Parceiro: ") + QString::number(codParc) + QLatin1Char('-') + par->Fields(0).AsString().trimmed();
      if (par->Fields(1).AsString().trimmed() != par->Fields(0).AsString().trimmed())
        l += QLatin1Char(' ') + par->Fields(1).AsString().trimmed();
      linhas << l;
    }
  }
  TChaveMeta c;
  c.CODCENCUS = ds.FieldByName(QStringLiteral("CODCENCUS")).AsInteger();
  if (c.CODCENCUS != 0)
    linhas << QStringLiteral(" C.Resultado: ") +
                  dba_.SelectValue(QStringLiteral("SELECT DESCRCENCUS FROM TSICUS WHERE CODCENCUS = :C"),
                                   {{QStringLiteral("C"), Int(c.CODCENCUS)}})
                      .toString()
                      .trimmed();
  const qint64 codNat = ds.FieldByName(QStringLiteral("CODNAT")).AsInteger();
  if (codNat != 0)
    linhas << QStringLiteral(" Natureza: ") + dba_.SelectValue(QStringLiteral("SELECT DESCRNAT FROM TGFNAT WHERE CODNAT = :C"),
                                                               {{QStringLiteral("C"), Int(codNat)}})
                                                   .toString()
                                                   .trimmed();
  linhas << QStringLiteral(" Solicitante: ") + (sol->IsEmpty() ? QString() : sol->Fields(1).AsString().trimmed());
  const QString obs = ds.FieldByName(QStringLiteral("OBSERVACAO")).AsString();
  if (!obs.trimmed().isEmpty()) linhas << QStringLiteral(" Observação:") << obs;
  info.Mensagem = linhas;
  DmEmail(dm_).EnviaEmail(info);
}

// ---- texts --------------------------------------------------------------------------------------------

QString TdmMetasONLine::TextoPrevistoRealizado(double previsto, double realizado) {
  return QStringLiteral("Previsão ajustada: ") + NumeroDuasCasas(previsto) + QStringLiteral("\r    Total Realizado: ") +
         NumeroDuasCasas(realizado);
}

namespace {

// The name in a lookup list of the finance module, empty when not found.
QString NomeLista(db::DataSet& lista, const QString& campo, qint64 codigo) {
  return lista.Lookup(campo, {codigo}, QStringLiteral("LOONOME")).toString().trimmed();
}

}  // namespace

QString TdmMetasONLine::DescricaoChave(const TChaveMeta& chave) {
  QString texto;
  auto linha = [&](const QString& rotulo, const QString& nome) {
    if (!nome.isEmpty()) texto += QLatin1Char('\r') + rotulo + nome;
  };
  auto nomeTabela = [&](const char* sql, qint64 codigo) {
    return dba_.SelectValue(QLatin1String(sql), {{QStringLiteral("C"), Int(codigo)}}).toString().trimmed();
  };
  TdmTGF& tgf = dmTGF();
  if (chave.CODEMP != 0) linha(QStringLiteral("Empresa: "), nomeTabela("SELECT NOMEFANTASIA FROM TSIEMP WHERE CODEMP = :C", chave.CODEMP));
  if (chave.CODCENCUS != 0) linha(QStringLiteral("C.R.: "), nomeTabela("SELECT DESCRCENCUS FROM TSICUS WHERE CODCENCUS = :C", chave.CODCENCUS));
  if (chave.CODNAT != 0) linha(QStringLiteral("Natureza: "), NomeLista(tgf.quelTGFNatA(), QStringLiteral("CODNAT"), chave.CODNAT));
  if (chave.CODPROJ != 0) linha(QStringLiteral("Projeto: "), NomeLista(tgf.quelTCSPRJ(), QStringLiteral("CODPROJ"), chave.CODPROJ));
  if (chave.CODPARC != 0) linha(QStringLiteral("Parceiro: "), nomeTabela("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C", chave.CODPARC));
  if (chave.CODREG != 0) linha(QStringLiteral("Região: "), nomeTabela("SELECT NOMEREG FROM TSIREG WHERE CODREG = :C", chave.CODREG));
  if (chave.CODGER != 0) linha(QStringLiteral("Gerente: "), NomeLista(tgf.quelTGFVen(), QStringLiteral("CODVEND"), chave.CODGER));
  if (chave.CODVEND != 0) linha(QStringLiteral("Vendedor: "), NomeLista(tgf.quelTGFVen(), QStringLiteral("CODVEND"), chave.CODVEND));
  if (chave.CODCID != 0) linha(QStringLiteral("Cidade: "), nomeTabela("SELECT NOMECID FROM TSICID WHERE CODCID = :C", chave.CODCID));
  if (chave.CODUF != 0) linha(QStringLiteral("UF: "), nomeTabela("SELECT UF FROM TSIUFS WHERE CODUF = :C", chave.CODUF));
  if (chave.CODPAIS != 0) linha(QStringLiteral("Pais: "), nomeTabela("SELECT DESCRICAO FROM TSIPAI WHERE CODPAIS = :C", chave.CODPAIS));
  if (chave.CODTIPPARC != 0)
    linha(QStringLiteral("Perfil: "), NomeLista(tgf.quelTGFTipP(), QStringLiteral("CODTIPPARC"), chave.CODTIPPARC));
  return texto;
}

QString TdmMetasONLine::DescricaoOrcamentoInvestimento(int codMeta, int codEmp, qint64 codCenCus, qint64 codNat,
                                                       qint64 codProj) {
  QString texto = QStringLiteral("Orçamento: ") + QString::number(codMeta) + QStringLiteral("\rEmpresa: ") +
                  QString::number(codEmp);
  auto linha = [&](const QString& rotulo, const QString& nome) {
    if (!nome.isEmpty()) texto += QLatin1Char('\r') + rotulo + nome;
  };
  if (codCenCus != 0)
    linha(QStringLiteral("C.R.: "), dba_.SelectValue(QStringLiteral("SELECT DESCRCENCUS FROM TSICUS WHERE CODCENCUS = :C"),
                                                     {{QStringLiteral("C"), Int(codCenCus)}})
                                        .toString()
                                        .trimmed());
  if (codNat != 0) linha(QStringLiteral("Natureza: "), NomeLista(dmTGF().quelTGFNatA(), QStringLiteral("CODNAT"), codNat));
  if (codProj != 0) linha(QStringLiteral("Projeto: "), NomeLista(dmTGF().quelTCSPRJ(), QStringLiteral("CODPROJ"), codProj));
  return texto;
}
