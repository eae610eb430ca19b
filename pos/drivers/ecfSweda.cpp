/*
 * Drives a fiscal printer through the functions of the vendor library. Construction reads the
 * library's settings file, initialises the base driver and asks the printer for its model, and a
 * failure in the settings or the model stops it with an exception. The model code and letter found
 * there later decide how the serial number is asked for and how the exported files are named.
 * Operations pass their arguments to ChamaDLL, and those that check the outcome then call
 * AnalisaRetorno, which judges the code with the table in ClasseRetorno.
 */
#include "pos/drivers/ecfSweda.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/os/IniFile.h"
#include "pos/drivers/ecfBematech.h"
#include "pos/drivers/ecfMensagens.h"

namespace ecfSweda {

// Gives exactly n characters, cutting or padding on the right: with n = 5, "1234567" becomes
// "12345" and "12" gets three spaces.
QString Ajusta(const QString& texto, int n) { return texto.left(n).leftJustified(n, QLatin1Char(' ')); }

}  // namespace ecfSweda

// The order matters: LeConfiguracao needs ArquivoConfiguracao already set, and IdentificaModelo
// already calls the library, so it must come after the settings are read and Inicializa has run.
TEcfSweda::TEcfSweda(const TEcfParams& params, TAmbienteEcf ambiente) : TEcf(std::move(ambiente)) {
  NomeDLL = QStringLiteral("CONVECF.dll");
  ArquivoConfiguracao = QStringLiteral("SWC.INI");
  NomeLog = QStringLiteral("LogSweda.TXT");
  ArquivoRetorno = QStringLiteral("RETORNO.TXT");
  LeConfiguracao();
  Inicializa(params);
  IdentificaModelo();
}

QString TEcfSweda::DecoraNome(const QString& nome) const { return DecoraNomeMarca(nome, Marca()); }

void TEcfSweda::LeConfiguracao() {
  // Only the system folder counts: a copy in the program folder is not the
  // file the vendor library reads.
  const QFileInfo f(QDir(PastaSistema), ArquivoConfiguracao);
  // The empty folder is tested separately because QDir takes an empty path as the current
  // directory, where a stray file of the same name would be accepted.
  if (PastaSistema.isEmpty() || !f.isFile())
    throw Exception(QStringLiteral("Arquivo de configurações %1 não foi encontrado no diretório %2.")
                        .arg(ArquivoConfiguracao, PastaSistema));
  const os::IniMemory ini(f.absoluteFilePath());
  // A missing or non-numeric value converts to 0, so only a value of 1 turns the emulator on.
  Emulador = ini.ReadString(QStringLiteral("Sistema"), QStringLiteral("EmulMFD"), QString()).trimmed().toInt() == 1;
  PastaComandos = ini.ReadString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), QString()).trimmed();
  // The separator is added here because NomeArquivoPAF appends the file name directly: "C:/ECF"
  // becomes "C:/ECF/". An empty folder stays empty, since a lone "/" would point to the root.
  if (!PastaComandos.isEmpty() && !PastaComandos.endsWith(QLatin1Char('/')) &&
      !PastaComandos.endsWith(QLatin1Char('\\')))
    PastaComandos += QLatin1Char('/');
  // The presence of a value decides, not its content.
  Mfd = !ini.ReadString(QStringLiteral("ECF"), QStringLiteral("MFD"), QString()).isEmpty();
  ControlaPorta = true;
  Rede = false;
}

// The whole text must match, so "IF ST100" and "IF ST1000" cannot be confused and the order of the
// rows does not matter. When nothing matches, m is left untouched. NumeroSerie tests the range of
// these codes, so a new model's code must be chosen with that in mind.
bool TEcfSweda::ProcuraModelo(const QString& texto, TModelo& m) {
  static const struct {
    const char* texto;
    quint8 codigo;
    const char* letra;
  } tabela[] = {{"EMULADOR", 19, "A"},    {"IF ST100", 19, "A"},    {"IF ST1000", 20, "B"},
                {"IF ST200", 21, "C"},    {"IF ST120", 22, "D"},    {"IF ST2000", 23, "E"},
                {"IF 9000IE", 24, "6"},   {"IF 9000IIE", 25, "8"},  {"IF 9000IIIE", 26, "9"},
                {"IF 9000II", 27, "7"},   {"IF 9000I", 28, "5"},    {"IF 7000IE", 29, "3"},
                {"IF 7000II", 30, "4"},   {"IF 7000I", 31, "2"}};
  for (const auto& l : tabela)
    if (texto == QString::fromLatin1(l.texto)) {
      m.codigo = l.codigo;
      m.letra = QString::fromLatin1(l.letra);
      return true;
    }
  return false;
}

// Asks the printer for brand, model and type, which come back in that order, and turns the model
// text into the code and letter used by the rest of the driver.
void TEcfSweda::IdentificaModelo() {
  Args a{Arg::B(15), Arg::B(20), Arg::B(7)};
  ChamaDLL(QStringLiteral("MarcaModeloTipoImpressoraMFD"), a);
  // A printer that does not answer is a communication failure, not an
  // unknown model.
  AnalisaRetorno(false);
  MarcaTexto = a[0].Saida().trimmed();
  ModeloTexto = a[1].Saida().trimmed();
  TipoTexto = a[2].Saida().trimmed();
  // Logged before the lookup, so the texts of a model missing from the table are handed to the log
  // before the exception is thrown.
  GravaLog(QStringLiteral("MarcaModeloTipoImpressoraMFD"), {ModeloTexto, MarcaTexto, TipoTexto});
  TModelo m;
  if (!ProcuraModelo(ModeloTexto, m))
    throw Exception(QStringLiteral("Sistema não preparado para este modelo de impressora fiscal."));
  CodigoModelo = m.codigo;
  LetraModelo = m.letra;
  ColunasRelatorio = 48;
}

// Here 0 is a communication failure, not success, and shares its text and class with -27. A code
// missing from the table, such as 1, clears the message and gives class 0.
int TEcfSweda::ClasseRetorno(int codigo, QString& mensagem) {
  static const struct {
    int codigo;
    const char* texto;
    int classe;
  } tabela[] = {{0, "Erro de Comunicação com a Impressora Fiscal.", 3},
                {-1, "Erro de Execução na Função. Verifique!", 2},
                {-2, "Parâmetro Inválido !", 2},
                {-3, "Alíquota não programada !", 2},
                {-4, "Chave inválida !", 1},
                {-5, "Erro ao Abrir a Porta de Comunicação", 2},
                {-6, "O mês selecionado ainda não está terminado.", 1},
                {-7, "Banco não localizado no arquivo de configuração", 1},
                {-8, "Erro de gravação.", 2},
                {-10, "ECF não está em MIT.", 2},
                {-11, "Existe um documento aberto.", 2},
                {-18, "Não foi possível abrir arquivo INTPOS.001 !", 1},
                {-19, "Parâmetro diferentes !", 1},
                {-20, "Transação cancelada pelo Operador !", 1},
                {-21, "A Transação não foi aprovada !", 1},
                {-22, "Não foi possível terminar a Impressão !", 1},
                {-23, "Não foi possível terminar a Operação !", 1},
                {-24, "Forma de pagamento não programada.", 1},
                {-25, "Totalizador não fiscal não programado.", 1},
                {-26, "Transação já Efetuada !", 1},
                {-27, "Erro de Comunicação com a Impressora Fiscal.", 3},
                {-28, "Não há Informações para serem Impressas !", 1},
                {-30, "Função não suportada pelo modelo de ECF utilizado.", 2},
                {-36, "Forma de pagamento não finalizada.", 1}};
  for (const auto& l : tabela)
    if (l.codigo == codigo) {
      // The texts contain accented letters, which reading them as Latin-1 would split into two
      // characters each.
      mensagem = QString::fromUtf8(l.texto);
      return l.classe;
    }
  mensagem.clear();
  return 0;
}

// The shared analysis does the work; this brand only supplies its own code table as a function
// pointer.
void TEcfSweda::AnalisaRetorno(bool verificaStatus) { AnalisaRetornoComStatus(verificaStatus, &ClasseRetorno); }

QString TEcfSweda::TextoErroEstendido(int codigo) const { return TextoErroEstendidoMFD(codigo); }

std::vector<std::unique_ptr<TRegistroZ>> TEcfSweda::LeReducoesZ(int, int) { return {}; }

QString TEcfSweda::NumeroSerie() {
  // The number already read is reused unless ObterNumeroSerie asks for a fresh reading. An empty
  // result is not kept as an answer, so the next call asks the printer again.
  if (!ObterNumeroSerie && !NumeroSerieLido.isEmpty()) return NumeroSerieLido;
  // Codes 19 to 23 are the "EMULADOR" and "IF ST" rows of the model table, which use their own
  // query. "IF 7000I", code 31, goes through the plain one.
  const bool mfd = CodigoModelo >= 19 && CodigoModelo <= 23;
  NumeroSerieLido = (mfd ? Consulta(QStringLiteral("NumeroSerieMFD"), 20, QStringLiteral("NumeroSerie"))
                         : Consulta(QStringLiteral("NumeroSerie"), 16, QStringLiteral("NumeroSerie")))
                        .trimmed();
  return NumeroSerieLido;
}

bool TEcfSweda::ReducaoZPendente() {
  Args a{Arg::B(2)};
  ChamaDLL(QStringLiteral("VerificaZPendente"), a);
  // Only the text "1" means pending; any other output, blank included, gives false.
  return a[0].Saida().trimmed() == u"1";
}

// The padding keeps two digits for early years: 2005 % 100 is 5, which becomes "05".
QString TEcfSweda::AnoSintegra(int ano) {
  return QString::number(ano % 100).rightJustified(2, QLatin1Char('0'));
}

void TEcfSweda::GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax, const QString&,
                                      const QString&, const QString&, const QString& endereco, const QString& numero,
                                      const QString& complemento, const QString& bairro, const QString& cep,
                                      const QString& razaoSocial, const QString& telefone, const QString& tipo,
                                      const QString& arquivoDestino) {
  using ecfSweda::Ajusta;
  // The case of tipo is ignored, and anything other than "S" selects the wider value.
  const int relatorios = tipo.toUpper() == u"S" ? 3 : 63;
  // The arguments are positional, so their order must stay as it is. Most texts are brought to a
  // fixed width, but the CEP goes as received. The month is padded, so 3 becomes "03", and the
  // company name is sent twice, at 35 and at 18 characters.
  ChamaDLL(QStringLiteral("RelatorioSintegraMFD"),
           {Arg::I(relatorios), Arg::T(arquivoDestino), Arg::T(QString::number(mes).rightJustified(2, QLatin1Char('0'))),
            Arg::T(AnoSintegra(ano)), Arg::T(Ajusta(razaoSocial, 35)), Arg::T(Ajusta(endereco, 34)),
            Arg::T(Ajusta(numero, 5)), Arg::T(Ajusta(complemento, 22)), Arg::T(Ajusta(bairro, 15)),
            Arg::T(Ajusta(cidade, 30)), Arg::T(cep), Arg::T(Ajusta(telefone, 12)), Arg::T(Ajusta(fax, 10)),
            Arg::T(Ajusta(razaoSocial, 18))});
  AnalisaRetorno(false);
}

void TEcfSweda::DownloadMFDPorData(QDate, QDate) { DownloadMFDPorCOO(1, 999999); }

void TEcfSweda::DownloadMFDPorCOO(int, int) {
  // This is the same file name BaixaMFD uses, so a later BaixaMFD deletes this download.
  ChamaDLL(QStringLiteral("DownloadMF"), {Arg::T(Caminho(QStringLiteral("DOWNLOAD.MFD")))});
  AnalisaRetorno(true);
}

// Downloads a range to DOWNLOAD.MFD. The limits must suit tipo: short dates for "1", coupon
// numbers for "2".
void TEcfSweda::BaixaMFD(const QString& tipo, const QString& inicial, const QString& final_) {
  const QString arquivo = Caminho(QStringLiteral("DOWNLOAD.MFD"));
  // The old file goes first, so that a failed download cannot leave earlier data to be taken for
  // the new range. If it cannot be deleted, nothing is downloaded.
  if (QFileInfo::exists(arquivo) && !QFile::remove(arquivo))
    throw Exception(QStringLiteral("Impossível apagar o arquivo ") + arquivo);
  ChamaDLL(QStringLiteral("DownloadMFD"),
           {Arg::T(arquivo), Arg::T(tipo), Arg::T(inicial), Arg::T(final_), Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(true);
}

// The base class formats only after a successful download, because an exception in BaixaMFD skips
// it.
void TEcfSweda::FormataMFDPorData(QDate dataInicial, QDate dataFinal) {
  BaixaMFD(QStringLiteral("1"), DataCurta(dataInicial), DataCurta(dataFinal));
  TEcf::FormataMFDPorData(dataInicial, dataFinal);
}

void TEcfSweda::FormataMFDPorCOO(int cooInicial, int cooFinal) {
  BaixaMFD(QStringLiteral("2"), QString::number(cooInicial), QString::number(cooFinal));
  TEcf::FormataMFDPorCOO(cooInicial, cooFinal);
}

void TEcfSweda::GeraRegistrosCAT52(const QString&, const QString& data, QString& arquivo) {
  ChamaDLL(QStringLiteral("GeraRegistrosCAT52MFD"), {Arg::N(), Arg::T(data)});
  AnalisaRetorno(true);
  // The file name is worked out here rather than returned by the library. A date it cannot encode
  // therefore throws after the call, leaving arquivo unchanged.
  arquivo = NomeArquivoPAF(data);
}

// Expects data as dd/mm/yyyy and writes day, month and two-digit year as one character each. For
// "15/03/2010", model letter A and a serial number ending in 12345, the name is "SWA12345.F3A",
// after the command folder.
QString TEcfSweda::NomeArquivoPAF(const QString& data) {
  static const QString alfabeto = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  auto letra = [](const QString& numero) {
    const int n = numero.toInt();
    // The alphabet has no zero and covers 1 to 35: 9 is "9", 10 is "A" and 35 is "Z". Text that is
    // not a number converts to 0 and is refused here too, as is a year ending in 00 or above 35.
    if (n < 1 || n > alfabeto.size())
      throw Exception(QStringLiteral("Data %1 fora do intervalo dos nomes de arquivo do ECF.").arg(numero));
    return alfabeto.at(n - 1);
  };
  return PastaComandos + QStringLiteral("SW") + LetraModelo + NumeroSerie().right(5) + QLatin1Char('.') +
         letra(data.mid(0, 2)) + letra(data.mid(3, 2)) + letra(data.mid(8, 2));
}

QHash<QString, QByteArray> TEcfSweda::Assinaturas() const {
  // Starts from the generic set and adds or replaces three entries. Changing the arguments of one
  // of these calls means changing its string here as well.
  QHash<QString, QByteArray> genericas = TEcfBematech::AssinaturasGenericas();
  genericas.insert(QStringLiteral("VerificaZPendente"), "p");
  genericas.insert(QStringLiteral("DownloadMF"), "p");
  genericas.insert(QStringLiteral("RelatorioSintegraMFD"), "ippppppppppppp");
  QHash<QString, QByteArray> h;
  // The keys are rebuilt with DecoraNome, so the result is indexed by this brand's function names
  // and not by the generic ones.
  for (auto it = genericas.cbegin(); it != genericas.cend(); ++it) h.insert(DecoraNome(it.key()), it.value());
  return h;
}
