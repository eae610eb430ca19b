#include "pos/module/dmEcfVexPDV.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/parametroSim.h"
#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/RelTrocoCartao.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/Host.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/cartaoSiTEF.h"
#include "pos/module/cartaoTEFDiscado.h"
#include "pos/module/dmAssinaturaDigital.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/moduloPAF.h"
#include "pos/module/validaDll.h"
#include "pos/paf/capturaDia.h"
#include "pos/paf/dmInfoCF.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/senhaEAD.h"
#include "pos/retail/dmNotas.h"

namespace dmEcfVexPDV {

db::BoundValue InteiroSql(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue TextoSql(const QString& v) { return {v, db::FieldType::String}; }


// A number of the file list: zeros on the left, cut to the width.
QString Numero(const QString& texto, int largura) {
  return PreencheEsquerda(texto.trimmed(), largura, QLatin1Char('0')).left(largura);
}
// A text of the file list: blanks on the right, cut to the width.
QString Texto(const QString& texto, int largura) { return PreencheDireita(texto, largura, QLatin1Char(' ')).left(largura); }

const QString kSemAplicativo = QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados");

// The vendor libraries of the station's printer, checked against the
// manifest before the printer is used: what is missing or differs is shown
// and the module is not made (the station goes on without the printer).
void ValidaDlls() {
  const TResultadoValidaDll r = TValidaDll::VerificaEstacao();
  if (r.Ok()) return;
  pos::MostraValidaDll(r);
  throw Exception(r.Texto(QCoreApplication::applicationVersion()));
}

}  // namespace dmEcfVexPDV

using namespace dmEcfVexPDV;

TdmEcfVexPDV::TdmEcfVexPDV(TDmTSI& dm, QObject* owner) : TdmEcfPadrao(owner), dm_(dm) {}

TdmEcfVexPDV::~TdmEcfVexPDV() { LiberaChavesEAD(); }

db::Query* TdmEcfVexPDV::queTGFPAF() {
  AbreAplicativo();
  return queTGFPAF_;
}

db::Query& TdmEcfVexPDV::Aplicativo() {
  if (!queTGFPAF_) {
    queTGFPAF_ = new db::Query(this, &dm_.dba);
    queTGFPAF_->setObjectName(QStringLiteral("queTGFPAF"));
    queTGFPAF_->SQL = QStringList{
        QStringLiteral("SELECT CODAPLICATIVO, VERSAO, NOMEAPLICATIVO, PRINCIPALEXEC, MD5, LAUDO, CONTATO, CHAVEPUB,"),
        QStringLiteral("CHAVEPRIV, MD5DEMAIS, MD5PAF, TIPPESSOA, RAZAOSOCIAL, CGC_CPF, IDENTINSCESTAD, INSCMUN, TIPOEND,"),
        QStringLiteral("NOMEEND, NUMEND, COMPLEMENTO, NOMEBAI, NOMECID, UF, TELEFONE, MD5TXT"),
        QStringLiteral("FROM TGFPAF WHERE CODAPLICATIVO = :CODAPLICATIVO")};
  }
  return *queTGFPAF_;
}

QString TdmEcfVexPDV::PastaArquivosPAF() { return servicos::PastaArquivosPAF(); }

void TdmEcfVexPDV::AbreAplicativo() {
  db::Query& q = Aplicativo();
  q.Close();
  q.ParamByName(QStringLiteral("CODAPLICATIVO")).SetAsInteger(0);
  q.Open();
  if (q.Eof()) throw Exception(kSemAplicativo);
}

// ---- creation -----------------------------------------------------------------------------

void TdmEcfVexPDV::InicializaECF() {
  DataModuleCreate();
  PreparaAplicativo();
  IniciaDia();
  Inicializado = true;
}

QString TdmEcfVexPDV::TextoArredondamento(bool impressoraArredonda, bool sistemaTrunca) {
  if (!impressoraArredonda && !sistemaTrunca) return QStringLiteral("A impressora está truncando e o Sistema está arredondando!");
  if (impressoraArredonda && sistemaTrunca) return QStringLiteral("A impressora está arredondando e o Sistema está truncando!");
  return {};
}

void TdmEcfVexPDV::DataModuleCreate() {
  HostName = os::HostName();
  IP = os::FirstIPv4();
  CodObsCupom = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODOBSCUPOM")));
  TipNegEmitComp = dm_.ParamTexto(QStringLiteral("TIPNEGEMITCOMP")).trimmed();
  FechaCxGerente = ParametroSim(dm_, "FECHACXGERENTE");
  GravarDadosRZ = ParametroSim(dm_, "GRAVARDADOSRZ");
  UFCapturaCPF = dm_.ParamTexto(QStringLiteral("UFCAPTURACPF"));
  ConcessaoCredDF = ParametroSim(dm_, "CONCESSAOCREDDF");
  CertificacaoPAF = ParametroSim(dm_, "CERTIFICACAOPAF");
  CertificacaoTEF = ParametroSim(dm_, "CERTIFICACAOTEF");

  TEcfParams params = TdmEcfPonto::ParametrosEstacao();
  const QString tef = QStringLiteral("TEF");
  params.DirReqTecBan = os::SettingsStore::ReadString(tef, QStringLiteral("DirReqTecBan"));
  params.DirRespTecBan = os::SettingsStore::ReadString(tef, QStringLiteral("DirRespTecBan"));
  params.DirReqVisa = os::SettingsStore::ReadString(tef, QStringLiteral("DirReqVisa"));
  params.DirRespVisa = os::SettingsStore::ReadString(tef, QStringLiteral("DirRespVisa"));
  params.DirReqHiper = os::SettingsStore::ReadString(tef, QStringLiteral("DirReqHiper"));
  params.DirRespHiper = os::SettingsStore::ReadString(tef, QStringLiteral("DirRespHiper"));
  params.TempoEsperaTEF = static_cast<int>(os::SettingsStore::ReadInteger(tef, QStringLiteral("Espera"), -1));
  params.ViasTEF = static_cast<int>(os::SettingsStore::ReadInteger(tef, QStringLiteral("Vias"), 1));
  const bool temTef = !(params.DirReqTecBan + params.DirReqVisa + params.DirReqHiper).isEmpty();
  params.TipoTEF = dm_.UsaTEF || temTef ? 1 : 0;
  TefFinanceiro = params.TipoTEF != 0;
  params.ObterNumeroSerie = dm_.ParamLogico(QStringLiteral("OBTERNROSERIE")) != QLatin1String("N");

  OnDataUltimaLMFChange = [this](const QDateTime& d) { GravaDataUltimaLMF(d); };
  OnLoadPropertyECF = [this] { RegistraImpressora(); };
  OnTestaSeCaixaFechado = [this] { TestaCaixaFechado(); };
  OnRegistraDocumentos = [this](const TDocumentoEcf& d) { RegistraDocumento(d); };
  // The coupon of a note and its card titles.
  OnConfirmarCupom = [this] { ConfirmaCupom(); };
  OnCancelarCupomAbertoBD = [this] { CancelaCupomAbertoBD(); };
  OnErroTef = [this](TEcfPagamento& p, bool& acao, int& mr) { ErroTef(p, acao, mr); };
  OnLancarTroco = [this](TEcfPagamento& p) { LancaTroco(p); };
  // A refused supervisor is told by the card's dialogue; the login's check
  // still counts the attempt.
  OnValidarSenha = [this](const QString& supervisor, const QString& senha) {
    try {
      return ValidaSenha(supervisor, senha);
    } catch (const Exception&) {
      return false;
    }
  };
  OnAjustarParcela = [this](TEcfPagamento& p) { AjustaParcela(p); };
  OnRedeTefChanged = [this](TEcfPagamento& p, const QString& rede, const QString& tipo, const QString& numero) {
    RedeTefAlterada(p, rede, tipo, numero);
  };

  const QVariant ultima = dm_.dba.SelectValue(QStringLiteral("SELECT DATA FROM TSIPAR WHERE CHAVE = 'DTULTLMF' AND CODUSU = 0"));
  DataUltimaLMF = ultima.isValid() && !ultima.isNull() ? ultima.toDateTime() : QDateTime();
  if (!DataUltimaLMF.isValid()) {
    GravaDataUltimaLMF(QDateTime::currentDateTime());
    DataUltimaLMF = QDateTime::currentDateTime();
  }

  ValidaDlls();
  CarregaECF(params);
  GravaGrandeTotal();

  const bool arredonda = Driver().ImpressoraArredonda();
  Trunca = !arredonda;
  // The station's item totals of coupon notes follow the printer: cut when
  // it cuts, so that a note billed into a coupon carries the line totals the
  // printer will print.
  dm_.ChavesDV.TruncaTotalItem = Trunca;
  const QString desacordo = TextoArredondamento(arredonda, ParametroSim(dm_, "IMPFISCALTRUNCA"));
  if (!desacordo.isEmpty()) throw Exception(desacordo);

  AgrupaFinCF = ParametroSim(dm_, "AGRUPAFINCF");
  DescricaoCheque = ParametroSim(dm_, "IMPDESCTEFHOMOL");
  CodTipTitChq = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODTIPTITCHQ")));
  TamEndCli = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TAMENDCLI")));
  UFEmpresa = dm_.dba
                  .SelectValue(QStringLiteral("SELECT UFS.UF FROM TSIEMP EMP JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                                              "JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE EMP.CODEMP = :CODEMP"),
                               {{QStringLiteral("CODEMP"), InteiroSql(CodEmp)}})
                  .toString()
                  .trimmed()
                  .toUpper();
  TdmNotas::Instancia().UFEmpresa = UFEmpresa;
  Driver().PathMFDRemoto = dm_.ParamTexto(QStringLiteral("PATHMFDREMOTO")).trimmed();
  RegistroDmPAF::Instancia();
}

void TdmEcfVexPDV::RegistraImpressora() {
  const QString serie = Driver().NumeroSerie().trimmed();
  if (os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("NroSerie")).isEmpty())
    os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("NroSerie"), serie);
  QVariant empresa;
  QString sufixo;
  if (serie == QLatin1String("EMULADOR")) {
    const int codEmp = TdmNotas::Instancia().EmpresaModeloCupom();
    empresa = codEmp;
    sufixo = QStringLiteral(" para a empresa ( %1 ).").arg(codEmp);
  }
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODEMP, CODMAQ, FUSOHORARIO, NROCAIXA, VLRGRANDETOTAL, CODNACIONALIDENT, "
                                     "CUPOMABERTO FROM TGFMAQ WHERE NROSERIE = :SERIE AND ( CAST(:CODEMP AS INTEGER) IS NULL OR CODEMP = :CODEMP )")};
  q.ParamByName(QStringLiteral("SERIE")).SetAsString(serie);
  if (empresa.isValid())
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(empresa.toInt());
  else {
    q.ParamByName(QStringLiteral("CODEMP")).SetValue(QVariant());
    q.ParamByName(QStringLiteral("CODEMP")).DataType = db::FieldType::Integer;
  }
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("O número de série ( %1 ) não se encontra no cadastro de ECF").arg(serie) + sufixo);
  NroSerie = serie;
  CodEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  CodMaquina = static_cast<int>(q.FieldByName(QStringLiteral("CODMAQ")).AsInteger());
  FusoHorario = static_cast<int>(q.FieldByName(QStringLiteral("FUSOHORARIO")).AsInteger());
  NroCaixa = static_cast<int>(q.FieldByName(QStringLiteral("NROCAIXA")).AsInteger());
  CodNacionalIdent = q.FieldByName(QStringLiteral("CODNACIONALIDENT")).AsString();
  const num::Decimal gravado = num::Decimal::De(q.FieldByName(QStringLiteral("VLRGRANDETOTAL")).AsFloat());
  q.Close();
  ConfereGrandeTotal(gravado);
}

void TdmEcfVexPDV::ConfereGrandeTotal(num::Decimal gravado) {
  if (gravado.Zero()) {
    // A printer without a stored total takes the printer's at start.
    MarcaCupomAberto(QStringLiteral("S"));
    GravaGrandeTotal();
    return;
  }
  const num::Decimal impressora = Driver().GrandeTotal().Arredonda(2);
  if (gravado.Arredonda(2) == impressora) return;
  const bool cupomAberto =
      dm_.dba.SelectValue(QStringLiteral("SELECT CUPOMABERTO FROM TGFMAQ WHERE CODMAQ = :CODMAQ"),
                          {{QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)}})
          .toString() == QLatin1String("S");
  bool gravou = false;
  if (cupomAberto) {
    const QStringList registros = Driver().RegistrosTipo60();
    const QString linha = registros.value(0);
    const int contZ = linha.mid(48, 6).toInt();
    const int reinicio = linha.mid(54, 3).toInt();
    const num::Decimal vendaBruta = num::Decimal::Inteiro(linha.mid(57, 16).toLongLong()) / num::Decimal::Inteiro(100);
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUECF, CONTINI, CONTFIM, TOTINI, TOTFIM, CONTREINICIO, CONTZ FROM TGFECF "
                                       "WHERE CODMAQ = :CODMAQ AND CONTZ = :CONTZ")};
    q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(CodMaquina);
    q.ParamByName(QStringLiteral("CONTZ")).SetAsInteger(contZ);
    q.Open();
    if (q.Eof()) {
      GravaGrandeTotal();
      gravou = true;
    } else if (q.FieldByName(QStringLiteral("CONTREINICIO")).AsInteger() == reinicio &&
               (num::Decimal::De(q.FieldByName(QStringLiteral("TOTFIM")).AsFloat()) -
                num::Decimal::De(q.FieldByName(QStringLiteral("TOTINI")).AsFloat()))
                       .Arredonda(2) == vendaBruta.Arredonda(2)) {
      GravaGrandeTotal();
      gravou = true;
    }
  }
  if (!gravou) {
    // A total that differs from the printer's is a sign of data changed
    // outside the system: it is shown and logged, nothing is overwritten.
    const QString texto = QStringLiteral("O grande total da impressora fiscal ( %1 ) difere do gravado no banco de "
                                         "dados ( %2 ) para o ECF %3.")
                              .arg(impressora.TextoRegional(2), gravado.TextoRegional(2))
                              .arg(CodMaquina);
    qWarning("%s", qPrintable(texto));
    ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK);
  }
}

void TdmEcfVexPDV::GravaGrandeTotal() {
  dm_.dba.InOwnTransaction([&] {
    const QVariant aberto = dm_.dba.SelectValue(
        QStringLiteral("SELECT CUPOMABERTO FROM TGFMAQ WHERE CODMAQ = :CODMAQ") + dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)}});
    if (aberto.toString() != QLatin1String("S")) return;
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFMAQ SET CUPOMABERTO = 'N', VLRGRANDETOTAL = :VLRGRANDETOTAL WHERE CODMAQ = :CODMAQ"),
                    {{QStringLiteral("VLRGRANDETOTAL"), {Driver().GrandeTotal().Arredonda(2).Valor(), db::FieldType::BCD}},
                     {QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)}});
  });
}

void TdmEcfVexPDV::MarcaCupomAberto(const QString& sn) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFMAQ SET CUPOMABERTO = :CUPOMABERTO WHERE CODMAQ = :CODMAQ"),
                  {{QStringLiteral("CUPOMABERTO"), TextoSql(sn)}, {QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)}});
}

// ---- the day ---------------------------------------------------------------------------------

void TdmEcfVexPDV::IniciaDia() {
  if (Driver().ReducaoZPendente()) {
    AtualizaEstoquePAF();
    ComRetentativa([&] { Driver().ReducaoZ(); });
    GeraTrocoCartao();
  }
  CancelaPreVendas(false);
  CapturaReducaoZ(false);
  FinalizaPendencias();
  VerificaUltimoCupom();
  EmiteLMFMensal(QDate::currentDate());
  GeraListaMD5(CertificacaoPAF);
}

QDate TdmEcfVexPDV::DataMovimento() {
  try {
    const QDate d = Driver().DataUltimaReducao();
    if (d.isValid()) return d;
  } catch (const std::exception&) {
  }
  return Driver().DataHoraImpressora().date().addDays(-1);
}

void TdmEcfVexPDV::ValidaCaixaECF(bool levanta) {
  if (ModoCancelamentoPreVenda) return;
  TestaCaixaFechado();
  // No register open yet (the opening links it): nothing to check.
  if (dm_.CaixaAberto == 0) return;
  const int caixa = dm_.CaixaAberto;
  const QVariant maquina = dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(CODMAQ, 0) FROM TGFCAI WHERE NUCAIXA = :NUCAIXA"),
                                               {{QStringLiteral("NUCAIXA"), InteiroSql(caixa)}});
  if (!maquina.isValid()) {
    dm_.CaixaAberto = 0;
    dm_.ContaCaixa = 0;
    throw Exception(QStringLiteral("Erro validando caixa com ECF. Caixa [ %1 ] não encontrado.").arg(caixa));
  }
  if (maquina.toInt() != CodMaquina) {
    dm_.CaixaAberto = 0;
    dm_.ContaCaixa = 0;
    const QString texto = QStringLiteral("Já existe caixa aberto para este usuário com outro ECF\r\n"
                                         "É preciso fechar o caixa aberto para utilizar este ECF\r\n"
                                         "ECF do caixa aberto [ %1 ]\r\nECF conectado: [ %2 ]")
                              .arg(maquina.toInt())
                              .arg(CodMaquina);
    if (levanta) throw Exception(texto);
    ui::MessageDlg(texto, ui::MsgDlgType::Warning, ui::mbOK);
  }
}

void TdmEcfVexPDV::TestaCaixaFechado() { dmTGF().VerificaCaixaFechado(); }

void TdmEcfVexPDV::Sangria(num::Decimal valor) {
  ValidaCaixaECF(true);
  ComRetentativa([&] { Driver().Sangria(valor); });
  Driver().DataHoraImpressora();
  AtualizaEstoquePAF();
}

void TdmEcfVexPDV::Suprimento(const QString& formaPagamento, num::Decimal valor) {
  ValidaCaixaECF(true);
  ComRetentativa([&] { Driver().Suprimento(formaPagamento, valor); });
  Driver().DataHoraImpressora();
  AtualizaEstoquePAF();
}

void TdmEcfVexPDV::ReducaoZ() {
  if (ui::MessageDlg(QStringLiteral("Se já foi feita a redução do dia anterior e fizer nova redução \r\n"
                                    "a impressora ficará bloqueada até o próximo dia.\r\n\r\n"
                                    "Tem certeza que deseja executar a Redução Z?"),
                     ui::MsgDlgType::Warning, ui::mbOKCancel, ui::mbCancel) != ui::mrOk)
    return;
  ValidaCaixaECF(true);
  CancelaPreVendas(true);
  ComRetentativa([&] { Driver().ReducaoZ(); });
  if (Driver().Marca() != 6) CapturaReducaoZ(false);
  GeraTrocoCartao();
}

void TdmEcfVexPDV::CapturaReducaoZ(bool informa) {
  if (!Driver().PathMFDRemoto.isEmpty() || !GravarDadosRZ || Driver().Emulador) return;
  const int contZ = Driver().NumeroReducoes();
  if (contZ == 0) return;
  const QVariant existe = dm_.dba.SelectValue(QStringLiteral("SELECT NUECF FROM TGFECF WHERE CODMAQ = :CODMAQ AND CONTZ = :CONTZ"),
                                              {{QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)}, {QStringLiteral("CONTZ"), InteiroSql(contZ)}});
  if (existe.isValid()) {
    if (informa) ui::ShowMessage(QStringLiteral("Última redução Z já foi capturada."));
    return;
  }
  pos::TModuloPAF modulo(*this);
  paf::CapturaDiaReducaoZ(modulo, dm_, informa);
}

void TdmEcfVexPDV::CancelaPreVendas(bool pergunta) {
  const QDate movimento = DataMovimento();
  const QVariantList preVendas = dm_.dba.SelectColumn(
      QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE TIPMOV = 'V' AND SERIENOTA = 'PV' AND STATUSNOTA <> 'L' "
                     "AND DTNEG < :DTNEG AND CODEMP = :CODEMP ORDER BY DTMOV, HRMOV"),
      {{QStringLiteral("DTNEG"), {QDateTime(movimento, QTime(0, 0)), db::FieldType::Date}},
       {QStringLiteral("CODEMP"), InteiroSql(CodEmp)}});
  if (preVendas.isEmpty()) return;
  if (pergunta &&
      ui::MessageDlg(QStringLiteral("Existem pré-vendas não confirmadas com data inferior à ultima redução Z.\r\n"
                                    "Se for comandada a redução Z, elas serão impressas e canceladas em sequência.\r\n\r\n"
                                    "Deseja continuar a emissão da redução Z?"),
                     ui::MsgDlgType::Warning, ui::mbOKCancel, ui::mbCancel) != ui::mrOk)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  Mensagem(QStringLiteral("Aguarde.... \r\n\r\nCancelamento Automático de Pré-Venda"));
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  for (const QVariant& nuNota : preVendas) {
    // Each pre-sale through the note cancellation; one that cannot be
    // cancelled is reported and never stops the reduction.
    ModoCancelamentoPreVenda = true;
    try {
      cancela.DefineMotivo(QStringLiteral("CANCELAMENTO AUTOMATICO DE PRÉ-VENDA"));
      cancela.CancelaExcluiNota(nuNota.toLongLong(), true, false, false);
    } catch (const std::exception& e) {
      const Exception* ex = dynamic_cast<const Exception*>(&e);
      qWarning("Pré-venda %lld não cancelada: %s", nuNota.toLongLong(),
               qPrintable(ex ? ex->Message() : QString::fromUtf8(e.what())));
    }
    cancela.DefineMotivo(QString());
    ModoCancelamentoPreVenda = false;
  }
  Fecha();
}

void TdmEcfVexPDV::AtualizaEstoquePAF() {
  if (!CertificacaoPAF) return;
  AtualizaEstoquePAF(DataMovimento());
}

void TdmEcfVexPDV::AtualizaEstoquePAF(const QDate& movimento) {
  auto desatualizada = [&] {
    const QVariant foto = dm_.dba.SelectValue(
        QStringLiteral("SELECT DISTINCT(DTATUALIZACAO) FROM TGFEST_TMP WHERE DTATUALIZACAO IS NOT NULL"));
    return !foto.isValid() || foto.isNull() || foto.toDate() < movimento;
  };
  if (!desatualizada()) return;
  if (AntesDeAtualizarEstoque) AntesDeAtualizarEstoque();
  const QDate hoje = os::ToQDate(dm_.DataServidor());
  dm_.dba.InOwnTransaction([&] {
    // One station at a time takes the snapshot: the stock counter's row is
    // held while the date is read again, so that a station that waited
    // finds the snapshot of the first and copies nothing twice.
    dm_.dba.SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'NUMREGEST' AND CODUSU = 0") +
                        dm_.dba.GetDialect().RowLockSql());
    if (!desatualizada()) return;
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFEST_TMP"));
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST_TMP ( CODEMP , CODPROD , CODLOCAL , CONTROLE , CODPARC , TIPO , "
                                   "ESTOQUE , RESERVADO , MD5PAF , DTVAL , DTATUALIZACAO ) SELECT CODEMP , CODPROD , "
                                   "CODLOCAL , CONTROLE , CODPARC , TIPO , ESTOQUE , RESERVADO , MD5PAF , DTVAL , "
                                   ":HOJE FROM TGFEST"),
                    {{QStringLiteral("HOJE"), {QDateTime(hoje, QTime(0, 0)), db::FieldType::Date}}});
  });
}

void TdmEcfVexPDV::GeraTrocoCartao() {
  if (UFEmpresa != QLatin1String("SC")) return;
  try {
    const QDate movimento = DataMovimento();
    GeraRelatorioTrocoCartao(movimento, movimento);
  } catch (const std::exception&) {
  }
}

void TdmEcfVexPDV::GravaDataUltimaLMF(const QDateTime& data) {
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET DATA = :DATA WHERE CHAVE = 'DTULTLMF'"),
                  {{QStringLiteral("DATA"), {QDateTime(data.date(), QTime(0, 0)), db::FieldType::DateTime}}});
}

TdmEcfVexPDV::JanelaConsumidor& TdmEcfVexPDV::PedeConsumidor() {
  static JanelaConsumidor janela;
  return janela;
}

void TdmEcfVexPDV::InformaConsumidor() {
  DocumentoCliente.clear();
  NomeCliente.clear();
  QStringList ufs;
  for (const QString& parte : UFCapturaCPF.toUpper().split(QRegularExpression(QStringLiteral("[^A-Z]+")), Qt::SkipEmptyParts))
    for (qsizetype i = 0; i + 1 < parte.size(); i += 2) ufs << parte.mid(i, 2);
  if (UFEmpresa.isEmpty() || !ufs.contains(UFEmpresa) || !PedeConsumidor()) return;
  const QString titulo = UFEmpresa == QLatin1String("SP") ? QStringLiteral("Nota Fiscal Paulista") : QStringLiteral("Dados do Cliente");
  QString documento, nome;
  if (!PedeConsumidor()(titulo, documento, nome)) return;
  DocumentoCliente = documento.trimmed();
  NomeCliente = nome.trimmed();
}

// ---- documents, the file list and signing -----------------------------------------------------

void TdmEcfVexPDV::RegistraDocumento(const TDocumentoEcf& d) {
  dm_.dba.InOwnTransaction([&] {
    const qint64 nuDoc = dm_.PegaCodigo(QStringLiteral("TGFDEE"), QStringLiteral("NUDOCECF"), 0, 0);
    if (nuDoc == -1) throw Exception(dm_.MensagemSemCodigoNovo());
    const QString data = d.Data.isValid() ? paf::TextoData(QDateTime(d.Data, QTime(0, 0))) : QString();
    const QString md5 = MD5Texto(QString::number(d.COO) + QString::number(d.GNF) + QString::number(d.CDC) +
                                 QString::number(d.CCF) + QString::number(d.GRG) + d.Tipo + data);
    const qint64 nota = d.Nota < 0 ? NuNotaAtual : d.Nota;
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCRZDOC, NUMCOODOC, NUMCCFCUPOM, NUMGNFDOC, NUMGRGDOC, "
                       "NUMCDCDOC, TIPDOC, NUNOTA, DESCRFORMAPAGTO, VLRPAGO, ESTORNADO, VLRESTORNO, DTEMISSAO, HREMISSAO, "
                       "SUPRIMENTO, MD5PAF) VALUES (:NUDOCECF, :CODMAQ, :NUMCRZDOC, :NUMCOODOC, :NUMCCFCUPOM, :NUMGNFDOC, "
                       ":NUMGRGDOC, :NUMCDCDOC, :TIPDOC, :NUNOTA, :DESCRFORMAPAGTO, :VLRPAGO, 'N', 0, :DTEMISSAO, "
                       ":HREMISSAO, :SUPRIMENTO, :MD5PAF)"),
        {{QStringLiteral("NUDOCECF"), InteiroSql(nuDoc)},
         {QStringLiteral("CODMAQ"), InteiroSql(CodMaquina)},
         {QStringLiteral("NUMCRZDOC"), InteiroSql(d.CRZ)},
         {QStringLiteral("NUMCOODOC"), InteiroSql(d.COO)},
         {QStringLiteral("NUMCCFCUPOM"), InteiroSql(d.CCF)},
         {QStringLiteral("NUMGNFDOC"), InteiroSql(d.GNF)},
         {QStringLiteral("NUMGRGDOC"), InteiroSql(d.GRG)},
         {QStringLiteral("NUMCDCDOC"), InteiroSql(d.CDC)},
         {QStringLiteral("TIPDOC"), TextoSql(d.Tipo)},
         {QStringLiteral("NUNOTA"), InteiroSql(nota)},
         {QStringLiteral("DESCRFORMAPAGTO"), TextoSql(d.FormaPagamento)},
         {QStringLiteral("VLRPAGO"), {d.ValorPago.Valor(), db::FieldType::BCD}},
         {QStringLiteral("DTEMISSAO"),
          {d.Data.isValid() ? QVariant(QDateTime(d.Data, QTime(0, 0))) : QVariant(), db::FieldType::Date}},
         {QStringLiteral("HREMISSAO"),
          {d.Data.isValid() ? QVariant(static_cast<qlonglong>(d.Hora)) : QVariant(), db::FieldType::Integer}},
         {QStringLiteral("SUPRIMENTO"), TextoSql(d.Suprimento ? QStringLiteral("S") : QStringLiteral("N"))},
         {QStringLiteral("MD5PAF"), TextoSql(md5)}});
    RegistroDmPAF::Instancia().AtualizaContadores(TdmPAF::tDEE);
  });
  AtualizaEstoquePAF();
}

void TdmEcfVexPDV::GeraListaMD5(bool mostraMensagem) {
  AbreAplicativo();
  db::Query& q = Aplicativo();
  auto campo = [&](const char* nome) { return q.FieldByName(QString::fromLatin1(nome)).AsString(); };
  const QString pasta = PastaArquivosPAF();
  const QString arquivo = servicos::ArquivoListaMD5PAF();
  // Every line is built before the file is written: a list that cannot be
  // built whole is neither saved nor signed.
  QStringList linhas;
  linhas << QStringLiteral("N1") + Numero(campo("CGC_CPF"), 14) + Numero(campo("IDENTINSCESTAD"), 14) +
                Numero(campo("INSCMUN"), 14) + Texto(campo("RAZAOSOCIAL"), 50);
  linhas << QStringLiteral("N2") + Texto(campo("LAUDO"), 10) + Texto(campo("NOMEAPLICATIVO"), 50) + Texto(campo("VERSAO"), 10);
  linhas << QStringLiteral("N3") + Texto(campo("PRINCIPALEXEC"), 50) + Texto(campo("MD5"), 32);
  int n3 = 1;
  for (const QString& linha : campo("MD5DEMAIS").split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    if (linha.trimmed().isEmpty()) continue;
    const qsizetype igual = linha.indexOf(QLatin1Char('='));
    if (igual <= 0) throw Exception(QStringLiteral("Linha inválida na lista de arquivos do aplicativo: %1").arg(linha));
    linhas << QStringLiteral("N3") + Texto(linha.left(igual), 50) + Texto(linha.mid(igual + 1), 32);
    ++n3;
  }
  linhas << QStringLiteral("N9") + Numero(campo("CGC_CPF"), 14) + Numero(campo("IDENTINSCESTAD"), 14) +
                Numero(QString::number(n3), 6);
  os::WriteTextLines(arquivo, linhas);
  AssinaArquivoEAD(arquivo);
  if (mostraMensagem && MostraMensagemTempo)
    MostraMensagemTempo(QStringLiteral("Arquivo texto (MD5_PAF.TXT), que contém a lista de arquivos executáveis e seus "
                                       "respectivos códigosMD-5 do PAF-ECF foi criado em:\n") +
                            QDir::toNativeSeparators(pasta),
                        7);
  const QString executavel = ExecutavelPrincipal.isEmpty() ? QCoreApplication::applicationFilePath() : ExecutavelPrincipal;
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFPAF SET MD5TXT = :MD5TXT, MD5 = :MD5 WHERE CODAPLICATIVO = 0"),
                    {{QStringLiteral("MD5TXT"), TextoSql(MD5Arquivo(arquivo).toUpper())},
                     {QStringLiteral("MD5"), TextoSql(MD5Arquivo(executavel).toUpper())}});
    RegistroDmPAF::Instancia().GravaMD5Aplicativo(0);
    RegistroDmPAF::Instancia().AtualizaContadores(TdmPAF::tPAF);
  });
}

void TdmEcfVexPDV::AssinaArquivoEAD(const QString& arquivo) {
  if (!ead::PrecisaAssinatura(arquivo)) return;
  const QString senha = ead::SenhaChave(dm_);
  AbreAplicativo();
  const QString publica = Aplicativo().FieldByName(QStringLiteral("CHAVEPUB")).AsString();
  const QString privada = Aplicativo().FieldByName(QStringLiteral("CHAVEPRIV")).AsString();
  ead::AssinaArquivo(arquivo, senha, publica, privada);
}

void TdmEcfVexPDV::PreparaChavesEAD() {
  const QString senha = ead::SenhaChave(dm_);
  AbreAplicativo();
  LiberaChavesEAD();
  ChavePublica = Aplicativo().FieldByName(QStringLiteral("CHAVEPUB")).AsString();
  ChavePrivada = ead::DecifraChavePrivada(senha, Aplicativo().FieldByName(QStringLiteral("CHAVEPRIV")).AsString());
}

TdmEcfVexPDV::JanelaSenhaChave& TdmEcfVexPDV::PedeSenhaChave() {
  static JanelaSenhaChave janela;
  return janela;
}

void TdmEcfVexPDV::PreparaAplicativo() {
  const auto temAplicativo = [&] {
    return dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAF WHERE CODAPLICATIVO = 0")).toInt() > 0;
  };
  if (!temAplicativo()) {
    QString senha;
    if (!PedeSenhaChave() || !PedeSenhaChave()(true, senha)) throw Exception(kSemAplicativo);
    const ead::ParDeChaves par = ead::GeraParDeChaves(senha);
    const QString executavel =
        QFileInfo(ExecutavelPrincipal.isEmpty() ? QCoreApplication::applicationFilePath() : ExecutavelPrincipal).fileName();
    bool gravou = false;
    if (AntesDeGravarAplicativo) AntesDeGravarAplicativo();
    try {
      dm_.dba.InOwnTransaction([&] {
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAF (CODAPLICATIVO, VERSAO, NOMEAPLICATIVO, PRINCIPALEXEC, CHAVEPUB, "
                                       "CHAVEPRIV) VALUES (0, :VERSAO, :NOME, :EXEC, :PUB, :PRIV)"),
                        {{QStringLiteral("VERSAO"), TextoSql(QCoreApplication::applicationVersion().left(10))},
                         {QStringLiteral("NOME"), TextoSql(QCoreApplication::applicationName().left(50))},
                         {QStringLiteral("EXEC"), TextoSql(executavel.left(50))},
                         {QStringLiteral("PUB"), {par.publica, db::FieldType::Memo}},
                         {QStringLiteral("PRIV"), {par.privadaCifrada, db::FieldType::Memo}}});
        RegistroDmPAF::Instancia().AtualizaContadores(TdmPAF::tPAF);
      });
      gravou = true;
    } catch (const Exception&) {
      // Another station wrote the record first: its key is the one, and
      // this station needs that key's passphrase.
      if (!temAplicativo()) throw;
    }
    if (gravou) {
      ead::GuardaSenha(dm_, senha);
      return;
    }
    ui::MessageDlg(QStringLiteral("Outra estação gravou a chave do aplicativo ao mesmo tempo: informe a senha daquela chave."),
                   ui::MsgDlgType::Information, ui::mbOK);
  }
  if (ead::TemSenha(dm_)) return;
  AbreAplicativo();
  const QString cifrada = Aplicativo().FieldByName(QStringLiteral("CHAVEPRIV")).AsString();
  for (;;) {
    QString senha;
    if (!PedeSenhaChave() || !PedeSenhaChave()(false, senha)) throw Exception(ead::TextoSemSenha());
    try {
      QByteArray privada = ead::DecifraChavePrivada(senha, cifrada);
      ead::Apaga(privada);
    } catch (const Exception& e) {
      ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
      continue;
    }
    ead::GuardaSenha(dm_, senha);
    return;
  }
}

void TdmEcfVexPDV::LiberaChavesEAD() {
  ead::Apaga(ChavePrivada);
  ChavePublica.clear();
}

// ---- registration ----------------------------------------------------------------------------

void pos::RegistraModuloEcf() {
  RegistraDmEcfVex(
      [](QObject* owner) {
        auto* dm = dynamic_cast<TDmTSI*>(owner);
        return new TdmEcfVexPDV(dm ? *dm : DmTSI(), owner);
      },
      &TdmEcfPonto::TextoStatus);
  pos::RegistraModuloPAF();
  paf::RegistraDmPAF();
  paf::RegistraDmReducaoZ();
  paf::RegistraDmInfoCF();
  TServicoCaixaEcf servico = servicos_caixaecf::Servico();
  servico.ValidaCaixaComEcf = [](bool levanta) {
    if (auto* ecf = dynamic_cast<TdmEcfVexPDV*>(DmTSI().PegaDmEcf())) ecf->ValidaCaixaECF(levanta);
  };
  RegistraServicoCaixaEcf(std::move(servico));
  // The coupon's card payments, where the station has the file exchange.
  pos::RegistraCartaoTEFDiscado();
  pos::RegistraCartaoSiTEF();
}
