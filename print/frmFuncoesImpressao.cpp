#include "print/frmFuncoesImpressao.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IImpostos.h"
#include "base/servicos/ImpressaoLaudoLote.h"
#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IDmSuvinil.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "print/dmImpressoraImpressao.h"
#include "print/frmHTML.h"
#include "print/funcoesImpressao.h"
#include "print/saidaHTML.h"

struct TfrmFuncoesImpressao::Interno {
  TPreenchedorImpressao plano;
  TPreenchedorImpressao* preenchedor = nullptr;
};

namespace {
QPointer<TfrmFuncoesImpressao>& ModuloImpressao() {
  static QPointer<TfrmFuncoesImpressao> m;
  return m;
}

QString& ChaveRegistroAtual() {
  static QString chave;
  return chave;
}

// The module's datasets that template expressions may name, in the order
// they are searched. Datasets of document kinds not built yet are simply
// absent and left out.
const char* const kDataSetsAvaliador[] = {
    "TGFCAB",     "TGFPAR",   "TGFFIN",  "TGFIPI",  "TGFPRO",           "TGFGRU",      "TGFLOC",
    "TGFITE",     "TGFITEDEST", "TGFVEN", "TGFVEI", "TGFCPL",           "TGFVOA",      "TGFTOP",
    "TGFTPV",     "TGFCTT",   "TSIEMP",  "TGFCOT",  "TGFITC",           "TSIUSU",      "TCSPRJ",
    "ACADEMICO",  "TCSOSE",   "TCSITE",  "queTransp", "TCSCON",         "TGFORD",      "TGFSER",
    "TGFCLL",     "TGFMP",    "queITEReceituario", "quelTGAARTS", "TSICAR", "queTGAPCA",
    "queResultComValor", "queResultAnalise", "queTGFNFSE", "TGFNat"};

// The datasets that receive the user-defined extra columns of a table.
struct ImpCamposExtras {
  const char* tabela;
  const char* dataSet;
  const char* alias;
};
const ImpCamposExtras kImpCamposExtras[] = {
    {"TGFPAR", "TGFPAR", ""},          {"TGFPAR", "queTransp", ""},         {"TGFNAT", "TGFNat", ""},
    {"TCSITE", "TCSITE", ""},          {"TGFPRO", "TGFPRO", ""},            {"TGACLL", "queResultAnalise", "CLL"},
    {"TGACLR", "queResultAnalise", "CLR"}, {"TGACLC", "queResultAnalise", "CLC"}, {"TGACLT", "queResultAnalise", "CLT"}};

QString ImpTextoParametro(TDmTSI& dm, const char* chave, const char* padrao) {
  const QString v = dm.ParamTexto(QString::fromLatin1(chave));
  return v.isEmpty() ? QString::fromLatin1(padrao) : v;
}
}  // namespace

TfrmFuncoesImpressao::TfrmFuncoesImpressao(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  setObjectName(QStringLiteral("frmFuncoesImpressao"));
  // The first module made is the shared one (the template functions read it).
  if (!ModuloImpressao()) ModuloImpressao() = this;
  DataModuleCreate();
}

TfrmFuncoesImpressao::~TfrmFuncoesImpressao() { DataModuleDestroy(); }

void TfrmFuncoesImpressao::DataModuleCreate() {
  CriaConsultasModelo();
  CriaConsultasRender();
  CriaConsultasSaida();
  CriaConsultasNota();
  CriaConsultasCabecalho();
  CriaConsultasItens();
  CriaConsultasLentes();
  CriaConsultasParcelas();
  if (queParametros && queParametros->SQL.isEmpty())
    queParametros->SQL = QStringList{QStringLiteral("SELECT"), QStringLiteral("LOGICO"), QStringLiteral(",INTEIRO"),
                                     QStringLiteral(",NUMDEC"), QStringLiteral(",DATA"),  QStringLiteral(",TEXTO"),
                                     QStringLiteral("FROM"),    QStringLiteral("TSIPAR"), QStringLiteral("WHERE"),
                                     QStringLiteral("CHAVE = :CHAVE"), QStringLiteral("AND CODUSU = 0")};
  if (queTGFLOT && queTGFLOT->SQL.isEmpty())
    queTGFLOT->SQL = QStringList{QStringLiteral("SELECT EST.TIPO, LOT.LOGICO, LOT.NUMERO, LOT.INTEIRO, LOT.DATA, LOT.TEXTO"),
                                 QStringLiteral("FROM TGFLOT LOT"),
                                 QStringLiteral(", TCIEST EST"),
                                 QStringLiteral("WHERE LOT.CODPROD = :CODPROD"),
                                 QStringLiteral("AND LOT.CODEMP = :CODEMP"),
                                 QStringLiteral("AND LOT.CODLOCAL = :CODLOCAL"),
                                 QStringLiteral("AND LOT.CONTROLE = :CONTROLE"),
                                 QStringLiteral("AND LOT.TITULO = :TITULO"),
                                 QStringLiteral("AND LOT.CODPROD = EST.CODPROD"),
                                 QStringLiteral("AND LOT.TITULO = EST.TITULO")};

  dm_.AdaptaCamposDataModule(this);
  GuardaNumeroNota = true;

  // The printer types of the "REGISTER:" destinations, per terminal client.
  ChaveRegistroAtual() = ChaveRegistroDoAmbiente();
  ImpressoraEscolhida.clear();
  MantemEscolhaImpressora = false;

  // The item queries' SQL as defined, for the loader's restores.
  auto guarda = [](db::Query* q, QStringList& sql) {
    if (q) sql = q->SQL;
  };
  guarda(TGFITE, SqlTGFITE);
  guarda(TGFITEAux, SqlTGFITEAux);
  guarda(TGFITELocal, SqlTGFITELocal);
  guarda(TGFITECont, SqlTGFITECont);
  guarda(TGFSER, SqlTGFSER);
  guarda(TGFMP, SqlTGFMP);

  Variaveis.Limpa();
  Avaliador.Variaveis = &Variaveis;

  Param = TParamImpressao();
  Param.OrdItens = static_cast<int>(dm_.ParamInteiro(QStringLiteral("ORDITENS")));
  Param.QtdDigOrdGruPro = static_cast<int>(dm_.ParamInteiro(QStringLiteral("QTDDIGORDGRUPRO")));
  Param.MascaraQtd = ImpTextoParametro(dm_, "_MQTD", "##,###.00");
  Param.MascaraValor = ImpTextoParametro(dm_, "_MVEN", "###,###,##0.00");
  Param.EmailPed = static_cast<int>(dm_.ParamInteiro(QStringLiteral("EMAILPED")));
  Param.EmailPedCop = static_cast<int>(dm_.ParamInteiro(QStringLiteral("EMAILPEDCOP")));
  Param.IcmsPanasMps = dm_.ParamLogico(QStringLiteral("ICMSPANASMPS")) == QLatin1String("S");
  Param.VOrdAline = dm_.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S");
  Param.OrdItensCotacao = dm_.ParamTexto(QStringLiteral("ORDITENSCOTACAO"));
  Param.TamLinhaObs = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TAMLINHAOBS")));
  if (Param.TamLinhaObs == 0) Param.TamLinhaObs = 78;
  PastaTrabalho = dm_.DiretorioTemporario();

  // User-defined extra columns of the datasets that exist.
  TdmCamposAdicionais& extras = DmCamposAdicionais();
  for (const ImpCamposExtras& e : kImpCamposExtras) {
    auto* q = findChild<db::Query*>(QLatin1String(e.dataSet), Qt::FindDirectChildrenOnly);
    const QString tabela = QLatin1String(e.tabela);
    if (q && extras.TemCamposAdicionais(tabela))
      extras.AdicionaCampos(tabela, QLatin1String(e.alias), nullptr, *q);
  }

  // The shared modules the fillers lean on.
  dmImpressora();
  RegistroDmSuvinil::Instancia();
  RegistroImpostos::Instancia();

  PreencheDataSetsAvaliador();
  PaginaAtual = 0;
  LinhasPagina.clear();
  LinhasFiltro.clear();
  LinhasOrdem.clear();
  DocumentoEmail.clear();
  Posicionais.clear();
}

void TfrmFuncoesImpressao::PreencheDataSetsAvaliador() {
  DataSetsAvaliador.clear();
  for (const char* nome : kDataSetsAvaliador) {
    const QString n = QLatin1String(nome);
    if (n == QLatin1String("queTGAPCA") && !dm_.OpcionalArmazenagem) continue;
    auto* ds = findChild<db::DataSet*>(n, Qt::FindDirectChildrenOnly);
    if (!ds) continue;
    // The users' query never hands a password column to a template.
    auto* q = qobject_cast<db::Query*>(ds);
    if (q && n == QLatin1String("TSIUSU") && !q->property("semColunasSecretas").toBool()) {
      q->setProperty("semColunasSecretas", true);
      db::DataSetEvent anterior = q->BeforeOpen;
      q->BeforeOpen = [this, anterior](db::DataSet& d) {
        if (anterior) anterior(d);
        auto& consulta = static_cast<db::Query&>(d);
        QStringList colunas;
        for (const db::ColumnInfo& c : dm_.dba.Catalog().Columns(QStringLiteral("TSIUSU"))) colunas << c.name;
        const QStringList semSecretas = SemColunasSecretas(consulta.SQL, colunas);
        if (semSecretas != consulta.SQL) consulta.SQL = semSecretas;
      };
    }
    DataSetsAvaliador << ds;
  }
  Avaliador.DataSets = DataSetsAvaliador;
}

void TfrmFuncoesImpressao::DataModuleDestroy() {
  for (db::DataSet* ds : findChildren<db::DataSet*>(QString(), Qt::FindDirectChildrenOnly)) ds->Close();
  Variaveis.Limpa();
  Avaliador.DataSets.clear();
  DataSetsAvaliador.clear();
  LinhasPagina.clear();
  LinhasFiltro.clear();
  LinhasOrdem.clear();
  DocumentoEmail.clear();
  Posicionais.clear();
}

QString TfrmFuncoesImpressao::ChaveRegistroDoAmbiente() {
  QString chave = QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE");
  const QString cliente = qEnvironmentVariable("CLIENTNAME").trimmed();
  if (!cliente.isEmpty()) chave += QLatin1Char('\\') + cliente.toUpper();
  return chave;
}

QString TfrmFuncoesImpressao::ChaveRegistro() {
  if (ChaveRegistroAtual().isEmpty()) ChaveRegistroAtual() = ChaveRegistroDoAmbiente();
  return ChaveRegistroAtual();
}

QStringList& TfrmFuncoesImpressao::Rastro() {
  static QStringList rastro;
  return rastro;
}

TPreenchedorImpressao* TfrmFuncoesImpressao::Preenchedor() const {
  return d_->preenchedor ? d_->preenchedor : &d_->plano;
}

void TfrmFuncoesImpressao::DefinePreenchedor(TPreenchedorImpressao* preenchedor) { d_->preenchedor = preenchedor; }

TfrmFuncoesImpressao& FuncoesImpressao() {
  QPointer<TfrmFuncoesImpressao>& m = ModuloImpressao();
  if (!m) m = new TfrmFuncoesImpressao(DmTSI(), QCoreApplication::instance());
  return *m;
}

bool ExisteFuncoesImpressao() { return !ModuloImpressao().isNull(); }

void IniciaFuncoesImpressao() {
  TfrmFuncoesImpressao& f = FuncoesImpressao();
  f.EmailRemetente.clear();
  f.Variaveis.Limpa();
}

namespace {
// The batch reports of one item through the shared template module.
class TImpressaoLaudoLoteModelos : public TImpressaoLaudoLote {
 public:
  using TImpressaoLaudoLote::TImpressaoLaudoLote;
  int ImprimeLaudoProdutoLote(qint64 nuNota, int codProd, const QString& controle) override {
    IniciaFuncoesImpressao();
    return FuncoesImpressao().ImprimirLaudosNota(nuNota, codProd, controle);
  }
};
}  // namespace

void RegistraImpressaoModelos() {
  RegistraFuncoesImpressao();
  RegistroImpressaoLaudoLote::Registra([] { return new TImpressaoLaudoLoteModelos(QCoreApplication::instance()); });
  InstalaImpressorasImpressao();
  DefineFabricaSaidaHTML([] { return std::make_unique<TSaidaHTMLForm>(); });
}
