/*
 * Drives a fiscal printer through the DARUMAFRAMEWORK library: it opens the port, identifies the
 * model, reads counters, totals and dates, and registers rates, payment methods and names. A
 * typical reading fills argument buffers through ChamaDLL, lets AnalisaRetorno judge the return
 * code, and cuts the fixed-width or semicolon-separated text into values. When Rede is set,
 * counters, totals and lists are taken from the return file through LeArquivoRetorno instead of
 * from the buffer. Non-fiscal totalisers and management reports are cached in members after the
 * first reading, so the methods that register new names must also bring those caches up to date.
 */
#include "pos/drivers/ecfDaruma.h"

#include <QDir>

#include "base/rotinas.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfDarumaMensagens.h"
#include "pos/drivers/ecfPadroes.h"

namespace ecfDaruma {

const QString kSecao = QStringLiteral("ECF");
// The vendor's own settings of the station (port, speed, product).
const QString kSecaoFornecedor = QStringLiteral("DARUMAFRAMEWORK");

// Lets a file name be appended directly to a folder. An empty folder stays empty, because a lone
// slash would point to the root; a final backslash counts as a separator too, so "C:\ECF" becomes
// "C:\ECF/" while "C:\ECF\" is left as it is.
QString ComBarra(QString pasta) {
  if (!pasta.isEmpty() && !pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\')))
    pasta += QLatin1Char('/');
  return pasta;
}

}  // namespace ecfDaruma

// CarregaConfiguracao has to run before VerificaModelo, which already talks to the printer and
// logs the folders, product and port settings loaded there. An unknown or unreadable model throws,
// so no driver object comes out of a failed identification.
TEcfDaruma::TEcfDaruma(const TEcfParams& params, TAmbienteEcf ambiente) : TEcf(std::move(ambiente)) {
  NomeDLL = QStringLiteral("DARUMAFRAMEWORK.DLL");
  ArquivoConfiguracao = QStringLiteral("DARUMAFRAMEWORK.XML");
  NomeLog = QStringLiteral("LogDaruma.TXT");
  ArquivoRetorno = QStringLiteral("RETORNO.TXT");
  CarregaConfiguracao();
  Inicializa(params);
  VerificaModelo();
}

QString TEcfDaruma::DecoraNome(const QString& nome) const { return DecoraNomeMarca(nome, Marca()); }

void TEcfDaruma::CarregaConfiguracao() {
  using namespace ecfDaruma;
  using os::SettingsStore;
  Emulador = false;
  // The port is opened here for the first port of the list: stored as its
  // text ("COM1") by the settings dialog, as 0 by older stations.
  const QString porta = SettingsStore::ReadString(kSecao, QStringLiteral("Porta")).trimmed();
  ControlaPorta = porta == u"0" || porta.compare(u"COM1", Qt::CaseInsensitive) == 0;
  // No folder of our own choosing: a station that names none has none.
  PastaComandos = SettingsStore::ReadString(kSecao, QStringLiteral("Path")).trimmed();
  // Both folders start from the same setting; the final separator is added to each further down,
  // after the test for an empty path.
  PastaSintegra = PastaComandos;
  Mfd = TextoToBool(SettingsStore::ReadString(kSecao, QStringLiteral("MFD"), ecfPadroes::MfdPadrao(Marca())));
  const qint64 configRede = SettingsStore::ReadInteger(kSecao, QStringLiteral("ConfigRede"), 0);
  Rede = configRede == 1 || configRede == 2;
  // Only the exact text "S" selects "2"; a missing entry, or a lowercase "s", gives "0".
  CodigoCupomAdicional =
      SettingsStore::ReadString(kSecao, QStringLiteral("CupomAdicional")) == u"S" ? QStringLiteral("2") : QStringLiteral("0");
  // In network mode the answers come from files, so a station without a folder cannot work and is
  // stopped here. Outside that mode an empty path is accepted.
  if (Rede && PastaComandos.isEmpty())
    throw Exception(QStringLiteral(
        "Caminho para os arquivos de comando do ECF não foi informado na configuração da estação (ECF, Path)."));
  PastaComandos = ecfDaruma::ComBarra(PastaComandos);
  PastaSintegra = ecfDaruma::ComBarra(PastaSintegra);
  // Either network value, 1 or 2, is written back as 1, so a stored 2 does not survive the first
  // load. Rede itself was worked out before this write.
  if (Rede) {
    SettingsStore::WriteInteger(kSecao, QStringLiteral("ConfigRede"), 1);
    SettingsStore::WriteInteger(kSecao, QStringLiteral("TerminalServer"), 1);
  }
  // Without MFD the automatic Z setting is forced to 0 at every load, whatever the station had
  // stored.
  if (!Mfd) SettingsStore::WriteInteger(kSecao, QStringLiteral("ZAutomatica"), 0);
  // These three values come from the vendor's section, not from "ECF", and AbrePorta hands them to
  // the library unchanged.
  PortaSerial = SettingsStore::ReadString(kSecaoFornecedor + QStringLiteral("/ECF"), QStringLiteral("PortaSerial"));
  Velocidade = SettingsStore::ReadString(kSecaoFornecedor + QStringLiteral("/ECF"), QStringLiteral("Velocidade"));
  Produto = SettingsStore::ReadString(kSecaoFornecedor + QStringLiteral("/START"), QStringLiteral("Produto"));
}

// Looks for an exact, case-sensitive match, so the caller must trim the text first, as
// VerificaModelo does. The code is the numeric value of the character in the table: "FS600" gives
// '#', that is 35, with letter "1". On a miss both outputs keep their former values and the result
// is false.
bool TEcfDaruma::ProcuraModelo(const QString& texto, quint8& codigo, QString& letra) {
  static const struct {
    const char* texto;
    char codigo;
    const char* letra;
  } tabela[] = {{"FS345", ' ', "4"},  {"FS318", '!', "3"},  {"FS2000", '"', "2"},  {"FS600", '#', "1"},
                {"MACH 1", '$', "2"}, {"MACH 2", '%', "2"}, {"FS700 M", '&', "2"}, {"FS2100", '\'', "2"}};
  for (const auto& l : tabela)
    if (texto == QString::fromLatin1(l.texto)) {
      codigo = static_cast<quint8>(l.codigo);
      letra = QString::fromLatin1(l.letra);
      return true;
    }
  return false;
}

// Reads brand, model and type by index, but only an empty or unknown model is an error.
// LetraModelo is assigned last, after the log entries, while CodigoModelo is already filled by the
// table search.
void TEcfDaruma::VerificaModelo() {
  MarcaTexto = RetornaInformacao(QStringLiteral("80"), 20).trimmed();
  ModeloTexto = RetornaInformacao(QStringLiteral("81"), 20).trimmed();
  TipoTexto = RetornaInformacao(QStringLiteral("79"), 7).trimmed();
  if (ModeloTexto.isEmpty())
    throw Exception(QStringLiteral("Não foi possível obter o modelo da impressora,\r\nverifique as configurações."));
  QString letra;
  if (!ProcuraModelo(ModeloTexto, CodigoModelo, letra))
    throw Exception(QStringLiteral("Sistema não preparado para este modelo de impressora fiscal."));
  GravaLog(QStringLiteral("Configurações"),
           {QStringLiteral("Dll: ") + NomeDLL, QStringLiteral("Versão: ") + VersaoDLL,
            QStringLiteral("CaminhoECF: ") + PastaComandos, QStringLiteral("CaminhoSintegra: ") + PastaSintegra,
            QStringLiteral("MFD: ") + (Mfd ? QStringLiteral("S") : QStringLiteral("N")),
            QStringLiteral("Produto: ") + Produto, QStringLiteral("Serial: ") + PortaSerial + QStringLiteral(", ") + Velocidade});
  GravaLog(QStringLiteral("VerificaModeloECF"), {ModeloTexto, MarcaTexto, TipoTexto});
  LetraModelo = letra;
}

// The order matters: the library version is read, then the product is chosen, and only then is the
// serial port opened with the port and speed from the settings. The first two steps go through
// AnalisaRetorno; the opening is judged here by its own code.
void TEcfDaruma::AbrePorta() {
  Args v{Arg::B(20)};
  ChamaDLL(QStringLiteral("eVerificarVersaoDLL_Daruma"), v);
  AnalisaRetorno(true);
  VersaoDLL = v[0].Saida();
  ChamaDLL(QStringLiteral("eDefinirProduto_Daruma"), {Arg::T(Produto)});
  AnalisaRetorno(true);
  GravaLog(QStringLiteral("Produto"), {Produto});
  int codigo = 0;
  // An exception from the call is turned into code 0, so a failed call and a refused port both end
  // in the same communication error below.
  try {
    codigo = ChamaDLL(QStringLiteral("eAbrirSerial_Daruma"), {Arg::T(PortaSerial), Arg::T(Velocidade)});
  } catch (const Exception&) {
    codigo = 0;
  }
  if (codigo <= 0) throw EComunicationErrorEcf(QStringLiteral("Erro ao Abrir a Porta de Comunicação"));
  // Only code 1 marks the port as open. Another positive code raises no error but leaves
  // PortaAberta false.
  PortaAberta = codigo == 1;
}

void TEcfDaruma::FechaPorta() { ChamaDLL(QStringLiteral("eFecharSerial_Daruma"), {}); }

// Returns 1 for a notice, 2 for a fatal error and 3 for a communication failure. A code outside
// the table, such as 1 or -12, gives 0 and clears the message, so callers must not read the text
// as proof of success.
int TEcfDaruma::ClasseRetorno(int codigo, QString& mensagem) {
  // -6 and -28 (printer off, reply file never came) are communication
  // failures the point of sale retries; -24 and -25 (a payment method or
  // totaliser that is not there) stop the operation.
  static const struct {
    int codigo;
    const char* texto;
    int classe;
  } tabela[] = {{0, "Erro de comunicação, não foi possível enviar o método.", 3},
                {-1, "Erro do Método.", 2},
                {-2, "Parâmetro inválido passado no método.", 2},
                {-3, "Alíquota não programada no ECF.", 2},
                {-4, "A Chave ou Valor no Registry Não foi encontrado.", 1},
                {-5, "Erro ao abrir a porta de comunicação.", 2},
                {-6, "Impressora desligada ou cabo de comunicação desconectado.", 3},
                {-8, "Erro ao criar ou gravar no arquivo STATUS.TXT ou RETORNO.TXT.", 2},
                {-10, "O ECF não tem a forma de pagamento e não permite cadastrar esta forma.", 1},
                {-24, "Forma de pagamento não programada.", 2},
                {-25, "Totalizador Não Fiscal Não Programado.", 2},
                {-27, "Foi Detectado Erro na Impressora", 3},
                {-28, "Time-Out, o Tempo esgotou e o Arquivo não foiu encontrado no Path passado como Parâmetro", 3},
                {-40, "Tag XML Inválida", 1},
                {-50, "Problemas ao Criar Chave no Registro", 1},
                {-51, "Erro ao Gravar LOG", 1},
                {-52, "Erro ao abrir arquivo", 1},
                {-53, "Fim de arquivo", 1},
                {-60, "Erro na tag de formatacão DHTML", 1},
                {-90, "Erro Configurar a Porta de Comunicação", 2},
                {-99, "Parâmetro inválido ou ponteiro nulo de parâmetro", 1},
                {-101, "Erro ao LER ou ESCREVER arquivo", 1},
                {-102, "Erro arquivo corrompido", 1},
                {-103, "Não foram encontradas as DLLs auxiliares (lebin.dll e LeituraMFDBin.dll)", 2},
                {-104, "Data informada é inferior ao primeiro documento emitido", 2},
                {-105, "Data informada é maior que a ultima redução Z impressa", 2},
                {-106, "Nao possiu movimento fiscal", 2},
                {-107, "Porta de comunicação ocupada", 2},
                {-114, "MFD Danificada", 2},
                {-115, "Erro ao abrir arquivos .idx/.dat/.mf", 2},
                {-116, "Intervalo solicitado não é válido", 2},
                {-118, "Erro ao abrir porta serial", 2}};
  for (const auto& l : tabela)
    if (l.codigo == codigo) {
      // The messages contain accented letters, so they are decoded as UTF-8; Latin-1 would turn
      // each of those letters into two characters.
      mensagem = QString::fromUtf8(l.texto);
      return l.classe;
    }
  mensagem.clear();
  return 0;
}

// Code -12 is not in the table, so it shows no message of its own: the details have to be asked
// from the printer. That happens only with verificaStatus true; callers passing false let -12 go
// by without any notice.
void TEcfDaruma::AnalisaRetorno(bool verificaStatus) {
  QString mensagem;
  const int classe = ClasseRetorno(UltimoRetorno, mensagem);
  if (classe > 0) MostraErro(mensagem, classe == 2, classe == 3);
  if (verificaStatus && UltimoRetorno == -12) InterpretaStatus();
}

// Asks for the error and warning numbers of the last command, then has the library translate each
// into text. Both numbers are logged even when they are zero, but the user sees a message only if
// at least one is not.
void TEcfDaruma::InterpretaStatus() {
  CodigoErro = CodigoAviso = 0;
  const int codigo = UltimoRetorno;
  Args s{Arg::S(), Arg::S()};
  ChamaDLL(QStringLiteral("rStatusUltimoCmdInt"), s);
  CodigoErro = s[0].inteiro;
  CodigoAviso = s[1].inteiro;
  Args e{Arg::I(CodigoErro), Arg::B(200)}, a{Arg::I(CodigoAviso), Arg::B(200)};
  ChamaDLL(QStringLiteral("eInterpretarErro"), e);
  ChamaDLL(QStringLiteral("eInterpretarAviso"), a);
  // Puts back the code that led here, so that the status queries above do not hide the result of
  // the original command from later tests of UltimoRetorno.
  UltimoRetorno = codigo;
  const QString erro = e[1].Saida().trimmed(), aviso = a[1].Saida().trimmed();
  GravaLog(QStringLiteral("rStatusUltimoCmdInt"), {CodigoErro, CodigoAviso, erro, aviso});
  if (CodigoErro == 0 && CodigoAviso == 0) return;
  ui::Ui().MessageBox(QStringLiteral("Erro = ") + erro + QLatin1Char('\r') + QStringLiteral("Aviso = ") + aviso,
                      QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONINFORMATION);
}

QString TEcfDaruma::TextoErroEstendido(int codigo) const { return TextoErroDaruma(codigo); }

// The base of the indexed readings: largura is the size of the buffer the library fills, so it
// must cover the whole answer for that index. The text is returned untrimmed, because some callers
// cut it by position.
QString TEcfDaruma::RetornaInformacao(const QString& indice, int largura) {
  Args a{Arg::T(indice), Arg::B(largura)};
  ChamaDLL(QStringLiteral("rRetornarInformacao"), a);
  AnalisaRetorno(false);
  return a[1].Saida();
}

// With rede true on a network station the buffer's text is dropped and a blank text of the same
// width is handed to LeArquivoRetorno to receive the answer. The library call still comes first,
// since it is the request that the file answers.
QString TEcfDaruma::Informacao(const QString& indice, int largura, bool rede) {
  QString t = RetornaInformacao(indice, largura);
  if (rede && Rede) {
    t = QString(largura, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  return t;
}

// Reads digits with two implied decimals: "0000000012345" becomes 123.45. Text that is not a whole
// number gives zero, so a caller that must tell a failed reading from a real zero has to check the
// text itself, as GrandeTotalUltimaReducao does.
num::Decimal TEcfDaruma::Centesimos(const QString& texto) const {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  return ok ? Decimal::DeUnidades(v, 2) : Decimal();
}

QString TEcfDaruma::NumeroSerie() {
  // The cached number is used only when it is not empty and ObterNumeroSerie does not ask for a
  // fresh reading; an empty answer is therefore asked for again next time.
  if (!ObterNumeroSerie && !NumeroSerieLido.isEmpty()) return NumeroSerieLido;
  const QString t = RetornaInformacao(QStringLiteral("78"), 21);
  GravaLog(QStringLiteral("NumeroSerie"), {t});
  NumeroSerieLido = t.trimmed();
  return NumeroSerieLido;
}

QString TEcfDaruma::NumeroCupom() {
  const QString t = Informacao(QStringLiteral("26"), 6, true);
  GravaLog(QStringLiteral("NumeroCupom"), {t});
  return t;
}

QString TEcfDaruma::NumeroOperacoesNaoFiscais() {
  const QString t = Informacao(QStringLiteral("28"), 6, true);
  GravaLog(QStringLiteral("NumeroOperacoesNaoFiscais"), {t});
  return t;
}

QString TEcfDaruma::ContadorCupomFiscal() {
  const QString t = RetornaInformacao(QStringLiteral("30"), 6);
  GravaLog(QStringLiteral("RetornaInformacao"), {QStringLiteral("Contador Cupom"), t});
  return t;
}

QString TEcfDaruma::ContadorComprovantesCredito() {
  const QString t = RetornaInformacao(QStringLiteral("45"), 4);
  GravaLog(QStringLiteral("RetornaInformacao"), {QStringLiteral("Contador CDC"), t});
  return t;
}

QString TEcfDaruma::ContadorRelatoriosGerenciais() {
  const QString t = RetornaInformacao(QStringLiteral("33"), 4);
  GravaLog(QStringLiteral("RetornaInformacao"), {QStringLiteral("Contador GRG"), t});
  return t;
}

// Unlike the counters returned as text, this one must be a number: a blank or damaged answer
// throws instead of passing for reduction 0.
int TEcfDaruma::NumeroReducoes() {
  const QString t = Informacao(QStringLiteral("24"), 4, true);
  GravaLog(QStringLiteral("NumeroReducoes"), {t});
  bool ok = false;
  const int n = t.trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Erro obtendo o número da última redução Z."));
  return n;
}

// Returns one long record that the callers cut by fixed positions, counted after trimming: the
// date at 0 to 7, the grand total at 8 to 25 and the indicator at 926 to 929. Changing the
// trimming would shift all of them.
QString TEcfDaruma::DadosUltimaReducao() {
  const QString t = Informacao(QStringLiteral("140"), 1164, true);
  if (!Mfd && UltimoRetorno < 1) NumeroReducoes();
  return t.trimmed();
}

// The record begins with day, month and year without separators, so "05032024" becomes 05/03/2024.
// A record too short for this gives an invalid QDate, not an exception.
QDate TEcfDaruma::DataUltimaReducao() {
  const QString t = DadosUltimaReducao();
  return QDate::fromString(t.mid(0, 2) + u'/' + t.mid(2, 2) + u'/' + t.mid(4, 4), QStringLiteral("dd/MM/yyyy"));
}

bool TEcfDaruma::IndicadorUltimaReducao() {
  const QString t = DadosUltimaReducao();
  // An empty reading says nothing about the last reduction.
  if (t.isEmpty()) throw Exception(QStringLiteral("Não foi possível ler os dados da última Redução Z do ECF."));
  return t.mid(926, 4) == u"0001";
}

QString TEcfDaruma::GrandeTotalTexto() {
  const QString t = Informacao(QStringLiteral("1"), 18, true);
  GravaLog(QStringLiteral("GrandeTotal"), {t});
  return t;
}

num::Decimal TEcfDaruma::GrandeTotal() { return Centesimos(GrandeTotalTexto()); }

num::Decimal TEcfDaruma::GrandeTotalUltimaReducao() {
  // The grand total at the last reduction, from its data (after the date),
  // not the running one.
  const QString t = DadosUltimaReducao();
  bool ok = false;
  const qint64 v = t.mid(8, 18).toLongLong(&ok);
  // Throws where Centesimos would return zero, because a zero here would look like a genuine grand
  // total.
  if (!ok) throw Exception(QStringLiteral("Não foi possível ler o grande total da última Redução Z do ECF."));
  return Decimal::DeUnidades(v, 2);
}

quint8 TEcfDaruma::FlagsFiscais() {
  QString t = RetornaInformacao(QStringLiteral("57"), 1);
  if (Rede) {
    t = QString(3, QLatin1Char(' '));
    LeArquivoRetorno(t);
    t = t.trimmed();
  }
  GravaLog(QStringLiteral("FlagsFiscais"), {t});
  return static_cast<quint8>(t.trimmed().toInt());
}

// Everything except the exact text "0" counts as an open coupon, including an empty answer.
// FlagsFiscais reads the same index but turns text that is not a number into 0, so the two differ
// on a failed reading.
bool TEcfDaruma::CupomAberto() {
  QString t = RetornaInformacao(QStringLiteral("57"), 1);
  if (Rede) {
    t = QString(3, QLatin1Char(' '));
    LeArquivoRetorno(t);
    t = t.trimmed();
  }
  return t != u"0";
}

bool TEcfDaruma::ReducaoZPendente() {
  Args a{Arg::B(1)};
  ChamaDLL(QStringLiteral("rVerificarReducaoZ"), a);
  AnalisaRetorno(true);
  GravaLog(QStringLiteral("VerificaZPendente"), {a[0].Saida()});
  return a[0].Saida().trimmed() == u"1";
}

QDateTime TEcfDaruma::DataHoraImpressora() {
  Args a{Arg::B(8), Arg::B(6)};
  ChamaDLL(QStringLiteral("rDataHoraImpressora"), a);
  QString data = a[0].Saida(), hora = a[1].Saida();
  if (Rede) {
    QString t(13, QLatin1Char(' '));
    LeArquivoRetorno(t);
    data = t.mid(0, 6);
    hora = t.mid(7, 6);
  }
  AnalisaRetorno(false);
  // The buffers hold day, month, year and hour, minute, second as bare digits: "05032024" and
  // "143000" become 05/03/2024 14:30:00.
  return QDateTime::fromString(data.mid(0, 2) + u'/' + data.mid(2, 2) + u'/' + data.mid(4, 4) + u' ' + hora.mid(0, 2) +
                                   u':' + hora.mid(2, 2) + u':' + hora.mid(4, 2),
                               QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Calls the library directly to keep its return code, and does not use AnalisaRetorno: a failed
// call or an impossible date gives an empty text and no error message. "05032020143000" becomes
// "05/03/2020 14:30:00".
QString TEcfDaruma::DataHoraGravacaoSoftwareBasico() {
  Args a{Arg::T(QStringLiteral("85")), Arg::B(14)};
  const int codigo = ChamaDLL(QStringLiteral("rRetornarInformacao"), a);
  const QString t = a[1].Saida();
  GravaLog(QStringLiteral("rRetornarInformacao"), {QStringLiteral("85"), t});
  if (codigo != 1) return {};
  const QDateTime d = QDateTime::fromString(t.left(14), QStringLiteral("ddMMyyyyHHmmss"));
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// The answer is wider than the value needed, and only its first 13 characters are used; the cash
// total below is cut the same way.
num::Decimal TEcfDaruma::TotalSuprimento() { return Centesimos(Informacao(QStringLiteral("9"), 247, true).left(13)); }
num::Decimal TEcfDaruma::TotalDinheiro() { return Centesimos(Informacao(QStringLiteral("6"), 260, true).left(13)); }
num::Decimal TEcfDaruma::TotalSangria() { return Centesimos(Informacao(QStringLiteral("8"), 13, true)); }
// The change is the last field of the answer: 14 characters from position 560, which ends exactly
// at the width of 574.
num::Decimal TEcfDaruma::TotalTroco() { return Centesimos(Informacao(QStringLiteral("169"), 574, true).mid(560, 14)); }

num::Decimal TEcfDaruma::SaldoDinheiro() {
  const Decimal s = TotalSuprimento(), d = TotalDinheiro(), w = TotalSangria(), c = TotalTroco();
  const Decimal r = (s + d - w - c).Arredonda(2);
  GravaLog(QStringLiteral("SaldoECF: "),
           {QStringLiteral("Suprimento ") + s.Texto() + QStringLiteral(" + Dinheiro ") + d.Texto() +
            QStringLiteral(" - Sangria ") + w.Texto() + QStringLiteral(" - Troco ") + c.Texto() + QStringLiteral(" = ") +
            r.Texto()});
  return r;
}

// The caller owns the returned object. With geraErro false an empty answer shows a warning and
// returns null, so such callers must test the pointer before using it.
std::unique_ptr<TAliquotas> TEcfDaruma::LeAliquotas(bool geraErro) {
  Args a{Arg::B(150)};
  ChamaDLL(QStringLiteral("rLerAliquotas"), a);
  QString t = a[0].Saida();
  if (Rede) {
    t = QString(150, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  AnalisaRetorno(true);
  t = t.trimmed();
  GravaLog(QStringLiteral("RetornoAliquotas"), {t});
  const QString vazia = QStringLiteral("A impressora fiscal não tem nenhuma alíquota cadastrada.");
  if (t.isEmpty()) {
    if (geraErro) throw Exception(vazia);
    ui::Ui().MessageBox(vazia, QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONWARNING);
    return nullptr;
  }
  auto aliquotas = std::make_unique<TAliquotas>();
  for (const QString& p : t.split(QLatin1Char(';')))
    if (!p.trimmed().isEmpty()) aliquotas->Adiciona(p.trimmed());
  return aliquotas;
}

// Fills two parallel lists: position n of tef tells whether the method at position n of formas may
// be linked. With no list of allowed names, all but DINHEIRO are allowed: "Dinheiro;Cartao;Cheque"
// gives N, S, S. With only CARTAO allowed it gives N, S, N.
void TEcfDaruma::CarregaFormasPagamento(const QString& texto, QStringList& formas, QStringList& tef,
                                        const QStringList& vinculados) {
  formas.clear();
  tef.clear();
  QStringList permitidas;
  for (const QString& v : vinculados)
    if (!v.trimmed().isEmpty()) permitidas << v.trimmed().toUpper();
  for (const QString& p : texto.split(QLatin1Char(';'))) {
    // Names compared as they are kept, in capitals.
    const QString nome = p.trimmed().toUpper();
    // Blank and repeated names are skipped before either list grows, which keeps the two the same
    // length.
    if (nome.isEmpty() || formas.contains(nome)) continue;
    const bool permite = permitidas.isEmpty() ? nome != u"DINHEIRO" : permitidas.contains(nome);
    tef << (permite ? QStringLiteral("S") : QStringLiteral("N"));
    formas << nome;
  }
}

const QStringList& TEcfDaruma::LeFormasPagamento() {
  Args a{Arg::B(330)};
  ChamaDLL(QStringLiteral("rLerMeiosPagto"), a);
  QString t = a[0].Saida();
  if (Rede) {
    t = QString(330, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  AnalisaRetorno(false);
  GravaLog(QStringLiteral("VerificaFormasPagamentoEx"), {t});
  // Character 255 is not white space, so the trimming below would leave it inside a name and spoil
  // the comparisons.
  t.remove(QChar(255));
  CarregaFormasPagamento(
      t.trimmed(), FormasPagamento, FormasPagamentoTEF,
      os::SettingsStore::ReadString(ecfDaruma::kSecao, QStringLiteral("FormasVinculado")).split(QLatin1Char(';')));
  return FormasPagamento;
}

// Reads the printer once and then answers from the cached list. Sangria and Suprimento are left
// out, so positions in this list do not count them. The flag is set only at the end, so a reading
// cut short by an exception is tried again.
const QStringList& TEcfDaruma::TotalizadoresNaoFiscais() {
  if (totalizadoresLidos_) return totalizadores_;
  Args a{Arg::B(360)};
  ChamaDLL(QStringLiteral("rLerCNF"), a);
  QString t = a[0].Saida();
  if (Rede) {
    t = QString(360, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  AnalisaRetorno(true);
  GravaLog(QStringLiteral("VerificaTotalizadoresNaoFiscais"), {t});
  totalizadores_.clear();
  for (const QString& p : t.trimmed().split(QLatin1Char(';'))) {
    const QString nome = p.trimmed();
    if (nome.isEmpty() || nome.compare(u"Sangria", Qt::CaseInsensitive) == 0 ||
        nome.compare(u"Suprimento", Qt::CaseInsensitive) == 0)
      continue;
    totalizadores_ << nome;
  }
  totalizadoresLidos_ = true;
  return totalizadores_;
}

// Returns 0 when the name already exists, which is compared with its case, and otherwise the new
// length of the list, which is the 1-based position of the new name. With two names known, a third
// returns 3.
int TEcfDaruma::NomeiaTotalizadorNaoFiscal(const QString& nome) {
  try {
    if (TotalizadoresNaoFiscais().contains(nome)) return 0;
    if (nome.size() > 19)
      throw Exception(
          QStringLiteral("A descrição do tipo de título para recebimento\r\nTEF deve conter no máximo 19 caracteres."));
    ChamaDLL(QStringLiteral("confCadastrarPadrao"), {Arg::T(QStringLiteral("TNF")), Arg::T(nome)});
    GravaLog(QStringLiteral("NomeiaTotalizadorNaoSujeitoIcms"), {QStringLiteral("TNF"), nome});
    AnalisaRetorno(true);
  } catch (const Exception&) {
    throw Exception(QStringLiteral("Não foi possível cadastrar o totalizador ") + nome +
                    QStringLiteral("\r\nEsta operação só pode ser executada após uma Redução Z"));
  }
  // The cached list is extended by hand because totalizadoresLidos_ stays true and the printer
  // will not be read again.
  totalizadores_ << nome;
  return static_cast<int>(totalizadores_.size());
}

// A rate of tipo 1 is marked by an "S" in front of its digits, so "0500" is sent as "S0500"; other
// types send the rate as given.
void TEcfDaruma::ProgramaAliquota(const QString& aliquota, int tipo) {
  ChamaDLL(QStringLiteral("confCadastrarPadrao"),
           {Arg::T(QStringLiteral("ALIQUOTA")), Arg::T(tipo == 1 ? QStringLiteral("S") + aliquota : aliquota)});
  AnalisaRetorno(true);
}

void TEcfDaruma::ProgramaFormaPagamento(const QString& forma) {
  ChamaDLL(QStringLiteral("confCadastrarPadrao"), {Arg::T(QStringLiteral("FPGTO")), Arg::T(forma)});
  AnalisaRetorno(true);
}

// Gives the 1-based position of the report, or 0 when it is absent, since indexOf returns -1 for a
// miss. Each entry is cut to 17 characters and trimmed before it is kept, and nome must equal that
// form, case included.
int TEcfDaruma::IndiceRelatorioGerencial(const QString& nome) {
  if (!relatoriosLidos_) {
    Args a{Arg::B(660)};
    ChamaDLL(QStringLiteral("rLerRG"), a);
    AnalisaRetorno(true);
    relatorios_.clear();
    for (const QString& p : SeparaTexto(a[0].Saida(), QLatin1Char(';'))) {
      const QString n = p.left(17).trimmed();
      if (!n.isEmpty()) relatorios_ << n;
    }
    relatoriosLidos_ = true;
  }
  return static_cast<int>(relatorios_.indexOf(nome)) + 1;
}

void TEcfDaruma::NomeiaRelatorioGerencial(const QString& nome) {
  if (IndiceRelatorioGerencial(nome) > 0) return;
  ChamaDLL(QStringLiteral("confCadastrarPadrao"), {Arg::T(QStringLiteral("RG")), Arg::T(nome)});
  GravaLog(QStringLiteral("confCadastrarPadrao"), {QStringLiteral("RG"), nome});
  AnalisaRetorno(true);
  // Drops the cache instead of adding the name to it, so the next search takes the list and its
  // positions from the printer.
  relatoriosLidos_ = false;
}

QHash<QString, QByteArray> TEcfDaruma::Assinaturas() const {
  static const char* const tabela[][2] = {
      {"eVerificarVersaoDLL_Daruma", "p"}, {"eDefinirProduto_Daruma", "p"}, {"eAbrirSerial_Daruma", "pp"},
      {"eFecharSerial_Daruma", ""},        {"rRetornarInformacao", "pp"},   {"rVerificarReducaoZ", "p"},
      {"rDataHoraImpressora", "pp"},       {"rLerAliquotas", "p"},          {"rLerMeiosPagto", "p"},
      {"rLerCNF", "p"},                    {"rLerRG", "p"},                 {"confCadastrarPadrao", "pp"},
      {"rStatusUltimoCmdInt", "oo"},       {"eInterpretarErro", "ip"},      {"eInterpretarAviso", "ip"},
      {"iCFAbrir", "ppp"}, {"iCFAbrirPadrao", ""}, {"iCFVender", "pppppppp"}, {"iCFCancelarItem", "p"},
      {"iCFTotalizarCupom", "pp"}, {"iCFEfetuarPagamentoFormatado", "pp"}, {"iCFEncerrar", "pp"}, {"iCFCancelar", ""},
      {"iCNFAbrirPadrao", ""}, {"iCNFReceberSemDesc", "pp"}, {"iCNFTotalizarComprovantePadrao", ""},
      {"iCNFEfetuarPagamentoFormatado", "pp"}, {"iCNFEncerrarPadrao", ""}, {"iCCDAbrirSimplificado", "pppp"},
      {"iCCDImprimirTexto", "p"}, {"iCCDFechar", ""}, {"iRGAbrirIndice", "i"}, {"iRGImprimirTexto", "p"},
      {"iRGFechar", ""}, {"eAbrirGaveta", ""}, {"iAcionarGuilhotina", "p"}, {"iLeituraX", ""}, {"iReducaoZ", "pp"},
      {"iSangria", "pp"}, {"iSuprimento", "pp"}, {"iChequeImprimir_FS2100_Daruma", "pppppp"},
      {"confHabilitarHorarioVerao", ""}, {"confDesabilitarHorarioVerao", ""}, {"SubTotal", "p"},
      {"rGerarRelatorio", "pppp"}, {"rGerarEspelhoMFD", "ppp"}, {"iMFLerSerial", "pp"}, {"iMFLer", "pp"},
      {"iMFLer_ECF_Daruma", "pp"}, {"regAlterarValor_Daruma", "pp"}};
  QHash<QString, QByteArray> h;
  // The keys are stored in decorated form, so a lookup must decorate the plain name the same way.
  for (const auto& l : tabela) h.insert(DecoraNome(QString::fromLatin1(l[0])), QByteArray(l[1]));
  return h;
}
