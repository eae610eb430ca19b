#include "commercial/notes/dmNumeracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/exportaTexto.h"
#include "base/security/metdreal.h"
#include "base/servicos/frmCompFinan.h"
#include "base/sqltexto.h"
#include "commercial/pricing/consultaComercial.h"
#include "commercial/pricing/dadosImposto.h"
#include "commercial/pricing/dmDadosImpostos.h"
#include "commercial/pricing/dmImpostos.h"
#include "commercial/pricing/dmProd.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "commercial/pricing/dmCotacao.h"
#include "commercial/pricing/dmCusto.h"
#include "platform/db/Query.h"

struct TdmNumeracaoMotor::Interno {
  QPointer<TdmMetasONLine> orcamento;
  QPointer<TdmCusto> custo;
  QPointer<TdmCotacao> cotacao;
  std::unique_ptr<TdmIntercambio> intercambio;
  QPointer<TfrmCompFinan> compFinan;
  QHash<QString, QStringList> textos;  // the rewritten SQL texts by query name
  std::unique_ptr<TDadosImposto> dadosImposto;
};

TdmNumeracaoMotor::TdmNumeracaoMotor(TDmTSI& dm, QObject* dono)
    : TdmNumeracao(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB",
                                    {QStringLiteral("SELECT CAB.*"), QStringLiteral("FROM TGFCAB CAB"),
                                     QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});
  queTGFCAB->RequestLive = true;
  queTGFTOP = NovaConsultaComercial(this, dm_, "queTGFTOP",
                                    {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFTOP"),
                                     QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER"),
                                     QStringLiteral("AND DHALTER = :DATA")});
  queTGFNUM = NovaConsultaComercial(
      this, dm_, "queTGFNUM",
      {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFNUM"), QStringLiteral("WHERE ARQUIVO = :ARQUIVO"),
       QStringLiteral("AND CODEMP = :CODEMP"), QStringLiteral("AND SERIE = :SERIE"),
       QStringLiteral("AND (CODMODDOC = 0 OR CODMODDOC = :CODMODDOC)"), QStringLiteral("ORDER BY CODMODDOC DESC")});
  queTGFNUM->RequestLive = true;
  Cria();
}

TdmNumeracaoMotor::~TdmNumeracaoMotor() = default;

void TdmNumeracaoMotor::AbreNota(qint64 nuNota) {
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
}

void TdmNumeracaoMotor::AbreTOP(int codTipOper, TDateTime dhAlter) {
  if (queTGFTOP->Active() && queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      queTGFTOP->ParamByName(QStringLiteral("DATA")).AsDateTime() == dhAlter)
    return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DATA")).SetAsDateTime(dhAlter);
  queTGFTOP->Open();
}

void TdmNumeracaoMotor::CarregaNota(qint64 nuNota) {
  AbreNota(nuNota);
  AbreTOP(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
}

void TdmNumeracaoMotor::GravaCustosPendentes() {
  if (d_->custo) d_->custo->AplicaCustosST();
}

TDadosImposto& TdmNumeracaoMotor::DadosImposto() { return *d_->dadosImposto; }

namespace {

// Logical settings: on only when the stored text is "S", or on unless it is "N".
bool MotorParS(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() == QLatin1String("S");
}
bool MotorParNaoN(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() != QLatin1String("N");
}
int MotorParInt(TDmTSI& dm, const char* chave) {
  return static_cast<int>(dm.ParamInteiro(QString::fromLatin1(chave)));
}

// A comma list of integers kept in the text of a setting, blanks removed; a
// piece that is no integer refuses the whole setting.
QList<int> MotorListaInteiros(TDmTSI& dm, const char* chave) {
  QString texto = dm.ParamTexto(QString::fromLatin1(chave));
  texto.remove(QRegularExpression(QStringLiteral("\\s")));
  QList<int> lista;
  for (const QString& parte : texto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = parte.toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Parâmetro %1 tem valores inválidos.").arg(QString::fromLatin1(chave)));
    lista << v;
  }
  return lista;
}

// The lines of a text setting that hold something, trimmed.
QStringList MotorLinhas(const QString& texto) {
  QStringList r;
  for (const QString& l : texto.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts))
    if (!l.trimmed().isEmpty()) r << l.trimmed();
  return r;
}

QString MotorNomeBanco(TDmTSI& dm) {
  if (dm.BancoOracle) return QStringLiteral("ORACLE");
  return dm.dba.GetEngine() == db::Engine::PostgreSQL ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE");
}

}  // namespace

void TdmNumeracaoMotor::LeParametros() {
  TDmTSI& dm = dm_;
  TParamNumeracao& p = Param;
  p = TParamNumeracao();
  p.PlanDerUvote = MotorParS(dm, "PLANDERUVOTE");
  p.MeliQuortes = MotorParS(dm, "MELIQUORTES");
  p.Vurza = MotorParS(dm, "VURZA");
  p.Vordaline = MotorParS(dm, "VORDALINE");
  p.PercSTCat137SP = dm.ParamDecimal(QStringLiteral("PERCSTCAT137SP"));
  p.CodRelRegVol = MotorParInt(dm, "CODRELREGVOL");
  p.ValPlanAltPed = MotorParNaoN(dm, "VALPLANALTPED");
  p.LoteDtVal = MotorParS(dm, "LOTEDTVAL");
  p.ZerarNumTop = MotorParS(dm, "ZERARNUMTOP");
  p.RedBaseIPIICMS = MotorParS(dm, "REDBASEIPIICMS");
  p.Combustivel = MotorParS(dm, "COMBUSTIVEL");
  p.CalcPrecICMS = MotorParS(dm, "EDITVLRUNITLIQ") && MotorParS(dm, "CALCPRECICMS");
  p.FretDigIcmCac = MotorParS(dm, "FRETDIGICMCAC");
  p.BxCruzEmp = MotorParS(dm, "BXCRUZEMP");
  p.ExigeConfTransf = MotorParS(dm, "EXIGECONFTRANSF");
  p.EditMPSubICMSMP = MotorParS(dm, "EDITMPSUBICMSMP");
  p.ICMSPanasMPS = MotorParS(dm, "ICMSPANASMPS");
  p.EditMPSomaICMS = MotorParS(dm, "EDITMPSOMAICMS");
  if (p.EditMPSomaICMS && p.ICMSPanasMPS) {
    p.EditMPSomaICMS = false;
    ui::MessageDlg(QStringLiteral("Param.EDITMPSOMAICMS não pode estar ligado quando ICMSPANASMPS está ligado.\n"
                                  "Desligando-o temporariamente."),
                   ui::MsgDlgType::Warning, ui::mbOK);
  }
  p.RecarRecalcTot = MotorParS(dm, "RECARRECALCTOT");
  p.NotaAdicEmp = MotorParS(dm, "NOTAADICEMP");
  p.CalcIE = MotorParS(dm, "CALCIE");
  LePautaCompra();
  p.AvisaCodTribErr = MotorParNaoN(dm, "AVISACODTRIBERR");
  p.AvisaCodTribErrInt = MotorParInt(dm, "AVISACODTRIBERR");
  p.TemMPCompra = MotorParS(dm, "TEMMPCOMPRA");
  p.TemMPVenda = MotorParS(dm, "TEMMPVENDA");
  p.VlrAquisSemImp = MotorParS(dm, "VLRAQUISSEMIMP");
  p.AceitaCSenha = MotorParS(dm, "ACEITACSENHA");
  p.AjuDepDevBem = MotorParS(dm, "AJUDEPDEVBEM");
  // The engine's files go to this folder; without the setting, the
  // system's temporary folder.
  p.PathTemp = dm.ParamTexto(QStringLiteral("PATHTEMP")).trimmed();
  if (p.PathTemp.isEmpty()) p.PathTemp = QDir::tempPath();
  if (!p.PathTemp.endsWith(QLatin1Char('/')) && !p.PathTemp.endsWith(QLatin1Char('\\')))
    p.PathTemp += QDir::separator();
  p.CopiarSeries = MotorParS(dm, "COPIARSERIES");
  p.ObrigInterComp = MotorParS(dm, "OBRIGINTERCOMP");
  p.GrupoDecr5510 = MotorParInt(dm, "GRUPODECR5510");
  p.LudoVant = MotorParS(dm, "LUDOVANT");
  p.ValTotFinNot = MotorParS(dm, "VALTOTFINNOT");
  p.EditMPSomPreco = MotorParS(dm, "EDITMPSOMPRECO") && MotorParInt(dm, "EDITMPSOMPRECO") == 1;
  p.DistJuro = !p.EditMPSomPreco && MotorParS(dm, "DISTJURO");
  p.CalcImpMP = MotorParNaoN(dm, "CALCIMPMP");
  p.CodTabPMC = MotorParInt(dm, "CODTABPMC");
  p.TaxBolTPV = MotorParS(dm, "TAXBOLTPV");
  p.ObsST = MotorParInt(dm, "OBSST");
  p.FormIRFFrete = dm.ParamTexto(QStringLiteral("FORMIRFFRETE")).remove(QLatin1Char('&')).trimmed();
  p.TopPISRedAquis = MotorParInt(dm, "TOPPISREDAQUIS");
  p.TopRomaneio = MotorParInt(dm, "TOPROMANEIO");
  p.TopProdSemNF = MotorParInt(dm, "TOPPRODSEMNF");
  p.TopVlrSemICM = MotorLinhas(dm.ParamTexto(QStringLiteral("TOPVLRSEMICM")));
  p.UnidadeSacaria = dm.ParamTexto(QStringLiteral("UNIDADESACARIA")).trimmed();
  p.CalcCustoMedCAF = MotorParS(dm, "CALCCUSTOMEDCAF");
  p.VendaCasada = MotorParS(dm, "VENDACASADA");
  p.DistJDConf = MotorParS(dm, "DISTJDCONF");
  p.DistDescNFe = MotorParS(dm, "DISTDESCNFE");
  p.AvisarDebFor = MotorParS(dm, "AVISARDEBFOR");
  p.AvisarCredCli = MotorParS(dm, "AVISARCREDCLI");
  p.EntIPISemDesc = MotorParS(dm, "ENTIPISEMDESC");
  p.SaiIPISemDesc = MotorParS(dm, "SAIIPISEMDESC");
  // Code 0 of the list is the empty integer of the setting, no TOP.
  for (const QString& c : dm.ParamCodigos(QStringLiteral("TOPIMPETIQUETA")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (const int v = c.toInt(); v > 0) p.TopImpEtiqueta << v;
  p.TopsReqCon = MotorListaInteiros(dm, "TOPSREQCON");
  p.FreteDescMax = dm.ParamDecimal(QStringLiteral("FRETEDESCMAX"));
  p.VlrMinAquDep = dm.ParamDecimal(QStringLiteral("VLRMINAQUDEP"));
  const QString trocas = dm.TOPsUsaTroca(false, false);
  p.TopsTroca = trocas.isEmpty() ? QString() : QLatin1Char(',') + trocas + QLatin1Char(',');
  p.ValBonifTroca = MotorParInt(dm, "VALBONIFTROCA");
  p.TopsPDSemPFat = dm.ParamTexto(QStringLiteral("TOPSPDSEMPFAT"));
  p.TopsPedFatFLV = dm.ParamTexto(QStringLiteral("TOPSPEDFATFLV"));
  p.CodObsGarantido = MotorParInt(dm, "CODOBSGARANTIDO");
  p.StpCalcQtdSugCP = dm.ParamTexto(QStringLiteral("STPCALCQTDSUGCP")).trimmed();
  p.CustoDec = MotorParInt(dm, "CUSTODEC");
  if (p.CustoDec == 0) p.CustoDec = 2;
  p.NatTitNaoNot = MotorListaInteiros(dm, "NATTITNAONOT");
  p.DecVlrFiscalCpa = MotorParInt(dm, "DECVLRFISCALCPA");
  if (p.DecVlrFiscalCpa == 0) p.DecVlrFiscalCpa = 9;
  p.TemFunrural = MotorParS(dm, "TEMFUNRURAL");
  p.NatVT = MotorParInt(dm, "NATVT");
  p.NatVA = MotorParInt(dm, "NATVA");
}

void TdmNumeracaoMotor::LePautaCompra() {
  TDmTSI& dm = dm_;
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("CHAVE"), {QStringLiteral("PAUTACOMPRA")}}};
  const QVariant tipo =
      dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(TIPO, ' ') FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0"), chave);
  if (!tipo.isValid()) {
    // No row: the price table is the ST base of sales only.
    Param.PautaCompra = false;
    Param.PautaVenda = true;
    return;
  }
  if (tipo.toString().trimmed() == QLatin1String("L")) {
    // An older logical row becomes the list row it stands for.
    const bool compra = dm.ParamLogico(QStringLiteral("PAUTACOMPRA")).trimmed() == QLatin1String("S");
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TIPO = 'C', TEXTO = :TEXTO, DESCRICAO = :DESCRICAO, "
                                  "INTEIRO = :INTEIRO WHERE CHAVE = :CHAVE AND CODUSU = 0"),
                   {{QStringLiteral("TEXTO"), {QStringLiteral("Na Compra\r\nNa Venda\r\nAmbas\r\nNão usa")}},
                    {QStringLiteral("DESCRICAO"), {QStringLiteral("Usa tabela p/base de S.T.")}},
                    {QStringLiteral("INTEIRO"), {compra ? 0 : 1}},
                    {QStringLiteral("CHAVE"), {QStringLiteral("PAUTACOMPRA")}}});
    Param.PautaCompra = compra;
    Param.PautaVenda = !compra;
    return;
  }
  const qint64 uso = dm.ParamInteiro(QStringLiteral("PAUTACOMPRA"));
  Param.PautaCompra = uso == 0 || uso == 2;
  Param.PautaVenda = uso == 1 || uso == 2;
}

void TdmNumeracaoMotor::Cria() {
  TDmTSI& dm = dm_;
  // Diagnostic lines and the tax record reused by every tax computation.
  Diagnostico.clear();
  d_->dadosImposto = std::make_unique<TDadosImposto>(dm);
  // The header's before-post stamps who changed it and when, on every post.
  queTGFCAB->BeforePost = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm_.DataHoraServidor());
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  };
  CriarDmProd();
  LeParametros();
  d_->textos = ReescreveSQL(TextosSQLDefinidos(), Param, MotorNomeBanco(dm),
                            dm.dba.Catalog().ColumnExists(QStringLiteral("TGFLOC"), QStringLiteral("AD_DESPLOCINTER")),
                            // The _ERR copies of notes exist on no database of ours.
                            false);
  Param.TemProdutoSerie =
      dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE TIPCONTEST = 'E'")).toLongLong() > 0;
  TdmImpostos::Instancia();
  Orcamento();
  FazCommit = true;
  VerificaAntes = true;
  IgnoraPrecificacao = false;
  TdmDadosImpostos::Instancia();
  dm.AdaptaCamposDataModule(this);
  dm.ValidaParametroGarantido(Param.CodObsGarantido, QStringLiteral("CODOBSGARANTIDO"));
  ParamComerciais.CodObsGarantido = Param.CodObsGarantido;
  // The item CFOP and the freight spread read the engine's own tax lookups.
  ClassificacaoICMSParaCFOP = [this](int codEmp) {
    QString classif;
    ClassificacaoICMS(codEmp, classif);
    return classif;
  };
  CFOPOrigemParaCFOP = [this](qint64 nuNota, int sequencia) { return CFOPOrigem(nuNota, sequencia); };
  AliquotaFreteNota = [this](qint64 nuNota) { return AliquotaFreteDaNota(nuNota); };
}

QStringList TdmNumeracaoMotor::TextoSQL(const QString& nome) const { return d_->textos.value(nome); }


TdmMetasONLine& TdmNumeracaoMotor::Orcamento() {
  if (!d_->orcamento) d_->orcamento = new TdmMetasONLine(this);
  return *d_->orcamento;
}

TdmCusto& TdmNumeracaoMotor::Custo() {
  if (!d_->custo) d_->custo = new TdmCusto(dm_, this);
  return *d_->custo;
}

TdmCotacao& TdmNumeracaoMotor::Cotacao() {
  if (!d_->cotacao) d_->cotacao = new TdmCotacao(dm_, this);
  return *d_->cotacao;
}

TdmIntercambio& TdmNumeracaoMotor::Intercambio() {
  if (!d_->intercambio) d_->intercambio = std::make_unique<TdmIntercambio>(dm_);
  return *d_->intercambio;
}

TfrmCompFinan& TdmNumeracaoMotor::CompFinan(int modo) {
  if (!d_->compFinan) d_->compFinan = CriaCompFinan(modo, this);
  return *d_->compFinan;
}

TdmNumeracaoMotor& DmNumeracao() { return static_cast<TdmNumeracaoMotor&>(RegistroDmNumeracao::Instancia()); }

void RegistraDmNumeracaoMotor(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmNumeracao::Registra([p] { return new TdmNumeracaoMotor(*p, QCoreApplication::instance()); });
}
