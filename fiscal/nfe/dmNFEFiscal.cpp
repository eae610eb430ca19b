/*
 * Builds the NF-e module, reads its settings and keeps one note at a time in four shared queries
 * for the header, operation type, company and items. Loading has a fixed order: the header row
 * names the operation type version and the company, and the company row then decides the layout
 * versions, the batch limit and the random code limit. Other code reads the open queries directly,
 * so loading another note changes what it sees. XML, printing, batches and server requests are
 * forwarded to four helper objects, which receive a reference to this module.
 */
#include "fiscal/nfe/dmNFEFiscal.h"

#include <QCoreApplication>
#include <algorithm>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/clienteWeb.h"
#include "base/servicoWeb.h"
#include "base/conversoes.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmNumeracao.h"
#include "finance/collection/documentos.h"
#include "fiscal/nfe/aposAprovacao.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

#ifndef DV_VERSAO_PROGRAMA
// A build may define its own value; it has to be a quoted literal, because VersaoPrograma pastes
// it into QStringLiteral.
#define DV_VERSAO_PROGRAMA "0"
#endif

namespace {
namespace dmNFEFiscal {

// A value of a list, or the default when it is outside it.
int DentroOu(qint64 valor, int minimo, int maximo, int padrao) {
  // The range is tested on the 64-bit value before the cast, so a huge parameter cannot wrap into
  // it. Outside values take the default, not the nearest bound: with 0..2 and default 0, a 7 gives
  // 0.
  return valor < minimo || valor > maximo ? padrao : static_cast<int>(valor);
}

// The query is returned closed, with only its name and text set; the Abre methods bind the
// parameters and open it.
db::Query* NovaQuery(QObject* dono, const char* nome, const QString& sql) {
  auto* q = new db::Query(dono);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL = QStringList{sql};
  return q;
}

}  // namespace dmNFEFiscal
}  // namespace

TdmNFEFiscal::TdmNFEFiscal(QObject* dono) : TdmNFE(dono), dm_(DmTSI()) {
  using namespace dmNFEFiscal;
  // The settings are copied once here, so a parameter changed afterwards does not reach an
  // existing module by itself.
  Config = LeConfiguracao(dm_);
  Vurza = dm_.ParamLogico(QStringLiteral("VURZA")) == QLatin1String("S");
  ClienteWeb = std::make_unique<TClienteWeb>();
  UrlServicosWeb = servicoWeb::Base(dm_.ParamTexto(QStringLiteral("URLTOVRELAW")));
  queTGFCAB = NovaQuery(this, "queTGFCAB", QStringLiteral("SELECT * FROM TGFCAB CAB WHERE NUNOTA = :NUNOTA"));
  // An operation type is kept in versions: the code alone is not enough, and the note's DHTIPOPER
  // picks the row through DHALTER.
  queTGFTOP = NovaQuery(this, "queTGFTOP",
                        QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER"));
  // The inner join on TGFEMP means that a company without that row comes back empty and counts as
  // not using NF-e. City and state are left joins, so a missing city does not hide the company.
  queTSIEmp = NovaQuery(
      this, "queTSIEmp",
      QStringLiteral("SELECT EMP.*, CID.NOMECID, CID.CODMUNFIS, UFS.CODIBGE, UFS.UF, GEMP.NFE, GEMP.NFSE, "
                     "GEMP.GERAGNRE, GEMP.VERSAONFE, CAST(GEMP.TIPODANFE AS VARCHAR(10)) AS TIPODANFE, GEMP.LOGODANFE, GEMP.LAYOUTDANFE, "
                     "GEMP.COPIASDANFE, GEMP.COPIASDANFECONTING, GEMP.VLRLIQITEMNFE, GEMP.CONTINGENCIANFE, "
                     "GEMP.MAXNOTASLOTENFE, GEMP.CODMODDANFE, GEMP.CODMODDANFECONTINGENCIA, GEMP.TIPOENVIONFE "
                     "FROM TSIEMP EMP JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP "
                     "LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                     "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE EMP.CODEMP = :CODEMP"));
  queTGFITE = NovaQuery(this, "queTGFITE",
                        QStringLiteral("SELECT * FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA"));
  memTGFACT = new db::MemoryTable(this);
  memTGFACT->setObjectName(QStringLiteral("memTGFACT"));
  memTGFACT->FieldDefs = {{QStringLiteral("NUNOTA"), db::FieldType::Integer, 0, false},
                          {QStringLiteral("OCORRENCIAS"), db::FieldType::Memo, 0, false}};
  memTGFACT->Open();
  // No company is open yet, so version 0 gives the oldest list, with NFe=1.10 and consSitNFe=1.07,
  // until AbreEmpresa rebuilds it.
  Versoes = ListaVersoes(0, false);
  Relogio = [this] { return dm_.DataHoraServidor(); };
  // The helpers are made last, so that the settings, queries, versions and clock already exist
  // when their constructors receive this object.
  xml_ = std::make_unique<TEscritorXMLNFe>(*this);
  danfe_ = std::make_unique<TDanfeNFe>(*this);
  lotes_ = std::make_unique<TLotesNFe>(*this);
  servidor_ = std::make_unique<TServidorNFe>(*this);
}

// Defined here and not in the header, because the unique_ptr members need the complete helper
// classes to delete them and the header only declares those names.
TdmNFEFiscal::~TdmNFEFiscal() = default;

TEscritorXMLNFe& TdmNFEFiscal::XML() { return *xml_; }
const TEscritorXMLNFe& TdmNFEFiscal::XML() const { return *xml_; }

void TdmNFEFiscal::GeraXMLNFe(bool validaChave, const QString& chave, QString& resultado, int tpEmis,
                              qint64 numAleatorio, qint64 numNota) {
  xml_->GeraXMLNFe(validaChave, chave, resultado, tpEmis, numAleatorio, numNota);
}

TDanfeNFe& TdmNFEFiscal::DANFE() { return *danfe_; }

TLotesNFe& TdmNFEFiscal::Lotes() { return *lotes_; }

TServidorNFe& TdmNFEFiscal::Servidor() { return *servidor_; }

void TdmNFEFiscal::CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB) {
  servidor_->CancelaNFe(nuNota, motivo, daTGFCAB, nullptr);
}

void TdmNFEFiscal::GravaXMLAssinadoNotas(const QList<qint64>& notas) { servidor_->GravaXMLAssinadoNotas(notas); }

// The batch sending and its return ask the situation here.
// The report goes under the caller's lines.
bool TdmNFEFiscal::ConsultaSituacaoNFe(qint64 nuNota, QStringList* memo, bool processosAposAprovacao) {
  // Works in two steps: the server is asked first, and only a non-empty reply is applied to the
  // note. An empty reply therefore returns false. Both steps write to the local list, which joins
  // the memo once at the end; with a null memo they get null too.
  QStringList linhas;
  QString resposta;
  servidor_->ConsultaSituacao(nuNota, false, resposta, memo ? &linhas : nullptr);
  // The version of the note's company, opened by the query.
  const bool aplicou =
      !resposta.isEmpty() &&
      servidor_->AplicaSituacaoNFe(nuNota, VersaoNFe(), memo ? &linhas : nullptr, processosAposAprovacao, resposta);
  if (memo) *memo << linhas;
  return aplicou;
}

void TdmNFEFiscal::EnviaLoteNFe(const QList<qint64>& notas) {
  QStringList lista;
  for (qint64 n : notas) lista << QString::number(n);
  QString resultado;
  // The fourth argument is true only for a list of exactly one note. The text left in resultado is
  // dropped, since this call returns nothing.
  lotes_->EnviaLoteNFe(lista, nullptr, resultado, lista.size() == 1, false);
}

void TdmNFEFiscal::EnviaLoteNFe(qint64 nuLote, const QList<qint64>& notas) {
  QStringList lista;
  for (qint64 n : notas) lista << QString::number(n);
  QString resultado;
  // Unlike the overload without a batch number, a single note also passes false here, and the
  // caller's batch number goes along.
  lotes_->EnviaLoteNFe(lista, nullptr, resultado, false, true, nuLote);
}

void TdmNFEFiscal::EnviaNotasEmLote(const QStringList& notas, bool danfeSeguranca, bool confirmar) {
  lotes_->EnviaNotasEmLote(notas, nullptr, false, danfeSeguranca, confirmar);
}

// The UsaNFe call is more than a test: it loads the note, its company and its items into the
// shared queries. A note that does not qualify, or has no items, gives an empty text.
QString TdmNFEFiscal::GeraXMLNotaArquivo(qint64 nuNota) {
  if (!UsaNFe(nuNota)) return QString();
  return lotes_->GeraArquivoXMLNota(nuNota);
}

void TdmNFEFiscal::ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, const QStringList& notas,
                                       const QString& modo) {
  lotes_->ConsultaRetornoLote(nuLote, numReceb, nullptr, notas, modo);
}

void TdmNFEFiscal::MarcaPendenteRetorno(const QList<qint64>& notas) {
  QStringList lista;
  for (qint64 n : notas) lista << QString::number(n);
  QString resultado;
  lotes_->MarcaPendenteRetorno(lista, resultado);
}

bool TdmNFEFiscal::ImprimeDANFE(qint64 nuNota, QStringList* log, QString& resultado) {
  return danfe_->ImprimeDANFE(nuNota, log, resultado);
}

void TdmNFEFiscal::ImprimeDANFE(qint64 nuNota) {
  QString resultado;
  danfe_->ImprimeDANFE(nuNota, nullptr, resultado);
}

void TdmNFEFiscal::ImprimeDANFEContingencia(qint64 nuNota) {
  QString resultado;
  danfe_->ImprimeDANFE(nuNota, nullptr, resultado);
}

int TdmNFEFiscal::ImprimeRelatorioDanfe(rel::Saida& saida) { return danfe_->ImprimeRelatorioDanfe(saida); }

QString TdmNFEFiscal::VersaoPrograma() { return QStringLiteral(DV_VERSAO_PROGRAMA); }

// Blanks around a number are dropped, and duplicates and order are kept. An empty part is not
// skipped: "7, 9" gives 7 and 9, but "7,,9" or a trailing comma raises.
QList<qint64> TdmNFEFiscal::ListaInteiros(const QString& chave, const QString& texto) {
  QList<qint64> lista;
  if (texto.trimmed().isEmpty()) return lista;
  for (const QString& parte : texto.split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 v = parte.trimmed().toLongLong(&ok);
    if (!ok)
      throw Exception(QStringLiteral("Parâmetro %1 deve ser uma lista de códigos numéricos separados por vírgula.")
                          .arg(chave));
    lista << v;
  }
  return lista;
}

TConfigNFe TdmNFEFiscal::LeConfiguracao(TDmTSI& dm) {
  using namespace dmNFEFiscal;
  TConfigNFe c;
  c.Servidores = dm.ParamTexto(QStringLiteral("IPSERVNFE")).trimmed();
  if (c.Servidores.isEmpty()) c.Servidores = QStringLiteral("localhost");
  const qint64 segundos = dm.ParamInteiro(QStringLiteral("TOUTSEGSERVNFE"));
  // Clamping comes before the multiplication, which keeps the result within an int: 0 gives 600 s,
  // or 600000 ms, and the upper bound gives 86400000 ms.
  c.TempoLimiteMs = static_cast<int>(std::clamp<qint64>(segundos, 600, 86400) * 1000);
  const qint64 assinatura = dm.ParamInteiro(QStringLiteral("TAMASSINATNFE"));
  c.TamanhoAssinatura = assinatura <= 0 ? 3000 : static_cast<int>(assinatura);
  c.ValidaXML = DentroOu(dm.ParamInteiro(QStringLiteral("VALIDAXMLNFE")), 0, 2, 0);
  c.OrdemItens = DentroOu(dm.ParamInteiro(QStringLiteral("ORDITENS")), 0, 9, 0);
  c.DigitosGrupoOrdem = static_cast<int>(dm.ParamInteiro(QStringLiteral("QTDDIGORDGRUPRO")));
  // Here an outside value moves to the nearest bound, unlike the settings read through DentroOu: 0
  // gives 5 and 20 gives 12.
  c.FonteItensDanfe = static_cast<int>(std::clamp<qint64>(dm.ParamInteiro(QStringLiteral("DANFEFONTIA")), 5, 12));
  c.LarguraDescricaoDanfe = static_cast<int>(dm.ParamInteiro(QStringLiteral("DANFETAMDESCR")));
  c.NomeEmitenteDanfe = DentroOu(dm.ParamInteiro(QStringLiteral("RAZEMITENTDANFE")), 0, 2, 0);
  c.NomeDestinatario = DentroOu(dm.ParamInteiro(QStringLiteral("RAZDESTINADANFE")), 0, 2, 0);
  auto logico = [&](const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  c.HoraSaidaDanfe = logico("IMPHRSAIDADANFE");
  c.ObservacaoPadrao = logico("ENVOBSPADNFE");
  c.ObservacaoNota = logico("ENVOBSNFE");
  c.ComplementoFisco = logico("CPLADFISCONFE");
  c.DetalhaDuplicatas = logico("ESCDETDUPLNFE");
  const QString separador = dm.ParamTexto(QStringLiteral("SEPINFORMDANFE"));
  // The separator is not trimmed, since blanks around it are part of what is printed; only an
  // empty text keeps the default.
  if (!separador.isEmpty()) c.SeparadorInformacoes = separador;
  c.UnidadePacote = dm.ParamTexto(QStringLiteral("UNIPACITEDANFE")).trimmed();
  const QString mascara = dm.ParamTexto(QStringLiteral("MASCCOMPITEM")).trimmed();
  if (!mascara.isEmpty()) c.MascaraComplemento = mascara;
  // Turns "a, b,,c" into A, B and C: blanks are removed, empty parts skipped and names put in
  // upper case.
  auto colunas = [&](const char* chave) {
    QStringList l;
    for (QString n : dm.ParamTexto(QString::fromLatin1(chave)).remove(QLatin1Char(' ')).split(QLatin1Char(',')))
      if (!n.trimmed().isEmpty()) l << n.trimmed().toUpper();
    return l;
  };
  c.ColunasItemComplemento = colunas("CPLITENSDANFE");
  c.ColunasProdutoComplemento = colunas("CPLPRODDANFE");
  c.LoteInfo = logico("UTILIZACONTROLE") && logico("LOTEINFO");
  for (QString linha : dm.ParamTexto(QStringLiteral("SERIENFESCAN")).split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                       Qt::SkipEmptyParts))
    if (!linha.trimmed().isEmpty()) c.SeriesSCAN << linha.trimmed();
  // Lists of codes that later reach SQL as bound values: only integers.
  auto lista = [&](const char* chave, std::optional<QList<qint64>>& destino, QString& erro) {
    // A bad list must not stop the module from being created, so the message is stored and the
    // optional stays unset. NaturezasTitulosForaNota and TOPsIntegracaoNFe raise it when the list
    // is asked for. A blank text is different: it sets an empty list.
    try {
      destino = ListaInteiros(QString::fromLatin1(chave), dm.ParamTexto(QString::fromLatin1(chave)));
    } catch (const Exception& e) {
      erro = e.Message();
    }
  };
  c.CodPaisBrasil = dm.ParamInteiro(QStringLiteral("CODPAISBRASIL"));
  // This setting and AceitaUnitarioZero are on unless the answer is "N", while those read through
  // logico are on only for "S".
  c.EnderecoEntregaXML = dm.ParamLogico(QStringLiteral("ENDENTREGAXML")) != QLatin1String("N");
  c.UnidadePadrao = logico("USARUNIDPADNFE");
  c.OutroSemICMS = logico("VOUTITEMSEMICMS");
  c.DivideTotalQuantidade = logico("DIVTOTQTDNFE");
  c.ProdutoSemPIS = logico("VLRPRODSEMPIS");
  c.AceitaUnitarioZero = dm.ParamLogico(QStringLiteral("ACEITARUNITZERO")) != QLatin1String("N");
  c.CodProdArmCli = dm.ParamInteiro(QStringLiteral("CODPRODARMCLI"));
  c.CodProdBloCli = dm.ParamInteiro(QStringLiteral("CODPRODBLOCLI"));
  c.CodTabPMC = dm.ParamInteiro(QStringLiteral("CODTABPMC"));
  lista("NATTITNAONOT", c.NaturezasForaNota, c.ErroNaturezas);
  lista("TOPNFEINTEGR", c.TOPsIntegracao, c.ErroTOPsIntegracao);
  return c;
}

QList<qint64> TdmNFEFiscal::NaturezasTitulosForaNota() const {
  if (!Config.NaturezasForaNota) throw Exception(Config.ErroNaturezas);
  return *Config.NaturezasForaNota;
}

QList<qint64> TdmNFEFiscal::TOPsIntegracaoNFe() const {
  if (!Config.TOPsIntegracao) throw Exception(Config.ErroTOPsIntegracao);
  return *Config.TOPsIntegracao;
}

// ---- loading -----------------------------------------------------------------------------

void TdmNFEFiscal::AbreTOP(int codTipOper, TDateTime dhTipOper) {
  const QDateTime dh = os::ToQDateTime(dhTipOper);
  // Both parts must match, because the same code with another DHALTER is another version, with its
  // own NF-e field. The two dates are compared after the same conversion to QDateTime.
  if (queTGFTOP->Active() && queTGFTOP->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      os::ToQDateTime(queTGFTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime()) == dh)
    return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhTipOper);
  queTGFTOP->Open();
}

void TdmNFEFiscal::AbreEmpresa(int codEmp) {
  // Repeated loads of notes from one company skip the query. The Active() test matters as well: if
  // an earlier Open raised, the query is closed and the company is read again.
  if (queTSIEmp->Active() && codEmpAberta_ == codEmp) return;
  queTSIEmp->Close();
  queTSIEmp->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queTSIEmp->Open();
  // The number is kept even when no row came back, so callers test Eof() on queTSIEmp before
  // trusting the company.
  codEmpAberta_ = codEmp;
  xml_->EmpresaAberta();
  const qint64 maxLote = conv::Inteiro(*queTSIEmp, "MAXNOTASLOTENFE");
  // A value outside 1..50 means the maximum: 0 and 80 both give 50, while 20 stays 20.
  MaximoNotasLote = maxLote < 1 || maxLote > 50 ? 50 : static_cast<int>(maxLote);
  versaoNFe_ = static_cast<int>(conv::Inteiro(*queTSIEmp, "VERSAONFE"));
  // The situation query's version follows the note loaded at this moment.
  QDate dtNeg;
  // A company can be opened with no note loaded; the date then stays invalid and ConsSitNFe201
  // answers false. For the note's date to count, the header has to be open before this call.
  if (queTGFCAB->Active() && !queTGFCAB->Eof())
    dtNeg = os::ToQDateTime(queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date();
  Versoes = ListaVersoes(versaoNFe_, ConsSitNFe201(dtNeg, conv::Texto(*queTSIEmp, "NFE")));
  limiteAleatorio_ = LimiteCodigoNumerico(versaoNFe_);
  // The two texts change places as well as digits: up to 203 the first one is the exit, from 204
  // on it is the entry.
  if (versaoNFe_ <= 203) {
    TextoEntradaSaida1 = QStringLiteral("1 - SAÍDA");
    TextoEntradaSaida2 = QStringLiteral("2 - ENTRADA");
  } else {
    TextoEntradaSaida1 = QStringLiteral("0 - ENTRADA");
    TextoEntradaSaida2 = QStringLiteral("1 - SAÍDA");
  }
}

// The header is read again on each call, even for the same note, so a number or status written in
// between is seen; the security DANFE run relies on this after confirming. The two failures
// differ: 0 leaves the previous note open, while an unknown number leaves the header query open
// and empty.
bool TdmNFEFiscal::AbreNota(qint64 nuNota) {
  if (nuNota == 0) return false;
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
  if (queTGFCAB->Eof()) return false;
  AbreTOP(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODTIPOPER")),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
  return true;
}

bool TdmNFEFiscal::AbreItens(qint64 nuNota) {
  queTGFITE->Close();
  // The writer supplies the item query on each call, replacing the text set in the constructor.
  // Its text must keep the NUNOTA parameter bound on the next line.
  queTGFITE->SQL = QStringList{xml_->PreparaItens()};
  queTGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFITE->Open();
  return !queTGFITE->Eof();
}

// Loads without asking whether the operation type or company uses NF-e, unlike UsaNFe. False means
// no header or no items; in the second case the header and company of this note stay open.
bool TdmNFEFiscal::CarregaNota(qint64 nuNota) {
  if (!AbreNota(nuNota)) return false;
  AbreEmpresa(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP")));
  return AbreItens(nuNota);
}

// True promises that all four queries hold this note: the operation type and the company both use
// NF-e and there is at least one item. After false the queries may already have moved to this note
// in part, so the previous one cannot be assumed to be still loaded.
bool TdmNFEFiscal::UsaNFe(qint64 nuNota) {
  if (!AbreNota(nuNota)) return false;
  if (queTGFTOP->Eof() || !TDmTSI::TOPUsaNFe(conv::Texto(*queTGFTOP, "NFE"))) return false;
  AbreEmpresa(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP")));
  if (queTSIEmp->Eof() || !TDmTSI::EmpresaUsaNFe(conv::Texto(*queTSIEmp, "NFE"))) return false;
  return AbreItens(nuNota);
}

// Repeats the tests of UsaNFe in the same order to name the first that fails, so a rule changed in
// one has to be changed in the other. It loads the note in the same way, and an empty text means
// the note qualifies.
QString TdmNFEFiscal::MotivoSemNFe(qint64 nuNota) {
  if (!AbreNota(nuNota)) return QStringLiteral("A nota não foi encontrada.");
  if (queTGFTOP->Eof() || !TDmTSI::TOPUsaNFe(conv::Texto(*queTGFTOP, "NFE")))
    return QStringLiteral("O tipo de operação %1 não emite NF-e (campo \"NF-e\" do tipo de operação).")
        .arg(conv::Inteiro(*queTGFCAB, "CODTIPOPER"));
  const int empresa = static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP"));
  AbreEmpresa(empresa);
  if (queTSIEmp->Eof() || !TDmTSI::EmpresaUsaNFe(conv::Texto(*queTSIEmp, "NFE")))
    return QStringLiteral("A empresa %1 não emite NF-e (campo \"NF-e\" da empresa).").arg(empresa);
  if (!AbreItens(nuNota)) return QStringLiteral("A nota não tem itens.");
  return QString();
}

// Takes the key and company from TGFCAN and the operation type from TGFCAB_EXC, so it does not
// depend on a row in TGFCAB. A record without a key gives false. The items are not opened, so
// queTGFITE keeps its earlier content.
bool TdmNFEFiscal::UsaNFeCancelada(qint64 nuNota) {
  const QList<QVariantMap> can = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT CHAVENFE, CODEMP FROM TGFCAN WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota), true);
  if (can.isEmpty() || conv::Texto(can.first(), "CHAVENFE").isEmpty()) return false;
  const QList<QVariantMap> exc = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT CODTIPOPER, DHTIPOPER FROM TGFCAB_EXC WHERE NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  if (exc.isEmpty()) return false;
  AbreTOP(static_cast<int>(conv::Inteiro(exc.first(), "CODTIPOPER")),
          os::FromQDateTime(exc.first().value(QStringLiteral("DHTIPOPER")).toDateTime()));
  if (queTGFTOP->Eof() || !TDmTSI::TOPUsaNFe(conv::Texto(*queTGFTOP, "NFE"))) return false;
  // The header is reopened before the company, so that AbreEmpresa cannot take its date from a
  // note loaded earlier. An empty result is accepted here and does not change the answer.
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
  AbreEmpresa(static_cast<int>(conv::Inteiro(can.first(), "CODEMP")));
  return !queTSIEmp->Eof() && TDmTSI::EmpresaUsaNFe(conv::Texto(*queTSIEmp, "NFE"));
}

// Checks the company that is open now; with none open the text is empty and the length message is
// raised. Punctuation counts, so a formatted number of 18 characters is refused.
void TdmNFEFiscal::ValidaCNPJEmitente() {
  const QString cgc = queTSIEmp->Active() && !queTSIEmp->Eof() ? conv::Texto(*queTSIEmp, "CGC") : QString();
  if (cgc.size() != 14) throw Exception(QStringLiteral("CNPJ da empresa emitente da nota não possui 14 caracteres."));
  // Zeros need a test of their own because they satisfy the check-digit arithmetic: the weighted
  // sum is 0 and both digits come out as 0.
  if (cgc == QLatin1String("00000000000000"))
    throw Exception(QStringLiteral("CNPJ da empresa emitente da nota não pode ser igual a zero."));
  if (!ValidaCNPJCPF(cgc, false, false))
    throw Exception(QStringLiteral("CNPJ da empresa emitente da nota está inválido."));
}

// ---- layout versions ---------------------------------------------------------------------

bool TdmNFEFiscal::ConsSitNFe201(const QDate& dtNeg, const QString& nfeEmpresa) {
  // Companies whose NFE is "1" change over one month after the others. A note dated between the
  // two limits gives false for them and true for other values; an invalid date gives false.
  if (!dtNeg.isValid() || dtNeg < QDate(2012, 10, 1)) return false;
  return nfeEmpresa.trimmed() != QLatin1String("1") || dtNeg >= QDate(2012, 11, 1);
}

QStringList TdmNFEFiscal::ListaVersoes(int versaoNFe, bool consSit201) {
  QStringList l;
  // Gives each name in a blank-separated list the same version: "NFe enviNFe" with 2.00 adds
  // NFe=2.00 and enviNFe=2.00.
  auto poe = [&l](const char* nomes, const QString& versao) {
    for (const QString& n : QString::fromLatin1(nomes).split(QLatin1Char(' '))) l << n + QLatin1Char('=') + versao;
  };
  // The border is the same as in Leiaute2(), and the two have to move together.
  if (versaoNFe >= 401) {
    const QString v2 = QStringLiteral("2.00");
    poe("NFe enviNFe retEnviNFe procNFe consReciNFe retconsReciNFe", v2);
    poe("cancNFe retCancNFe procCancNFe inutNFe retInutNFe procInutNFe", v2);
    // Only the request takes 2.01; its reply, retconsSitNFe, stays at 2.00. In the older branch
    // consSit201 has no effect.
    poe("consSitNFe", consSit201 ? QStringLiteral("2.01") : v2);
    poe("retconsSitNFe consStatServ retConsStatServ consCad retConsCad", v2);
    poe("consDPEC envDPEC leiauteDPEC retDPEC retConsDPEC", QStringLiteral("1.01"));
  } else {
    // From 204 to 400 the document and the receipt query differ: NFe is 1.12 but consReciNFe is
    // 1.11. Below 204 both are 1.10.
    const bool v112 = versaoNFe >= 204;
    poe("NFe enviNFe retEnviNFe procNFe", v112 ? QStringLiteral("1.12") : QStringLiteral("1.10"));
    poe("consReciNFe retconsReciNFe", v112 ? QStringLiteral("1.11") : QStringLiteral("1.10"));
    poe("cancNFe retCancNFe procCancNFe inutNFe retInutNFe procInutNFe consSitNFe retconsSitNFe consStatServ "
        "retConsStatServ",
        QStringLiteral("1.07"));
    poe("consCad retConsCad cadEmiDFe atuCadEmiDFe retAtuCadEmiDFe consDPEC envDPEC", QStringLiteral("1.01"));
  }
  poe("envEvento", QStringLiteral("1.00"));
  return l;
}

// The equals sign belongs to the prefix, so a name has to match whole and not as the start of a
// longer one. Case counts too, as in retconsSitNFe. A name absent from the current list gives an
// empty text, as cadEmiDFe does from 401 on.
QString TdmNFEFiscal::VersaoLeiaute(const QString& nome) const {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : Versoes)
    if (l.startsWith(prefixo)) return l.mid(prefixo.size());
  return QString();
}

void RegistraDmNFEFiscal() {
  // The module is built, and its parameters read, only when this factory is called, with the owner
  // given at that moment.
  RegistraFabricaDmNFE([](QObject* dono) -> TdmNFE* { return new TdmNFEFiscal(dono); });
}
