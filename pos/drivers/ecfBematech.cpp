/*
 * Drives Bematech fiscal printers through BEMAFI32.DLL as a subclass of TEcf. Construction reads
 * the INI file, then asks the printer for its model, and that model fixes the code, markers and
 * report width used from then on. Most operations build an argument list, call the DLL by an
 * undecorated function name, and pass the outcome to AnalisaRetorno. On a network, the model
 * answers are taken from a return file instead of the output buffers. Reports of Z reductions are
 * parsed by one of three readers chosen by model code, which either fill LinhasReducaoZ or return
 * TRegistroZ objects.
 */
#include "pos/drivers/ecfBematech.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/rotinas.h"
#include "platform/os/Codec.h"
#include "platform/os/IniFile.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfMensagens.h"

namespace {

using num::Decimal;

// Only the first character counts, in either case: "sim", "True" and "1" switch the option on,
// while "N", "0" and blank text leave it off.
bool LigadoNoIni(const QString& texto) {
  const QString t = texto.trimmed().toUpper();
  return !t.isEmpty() && QStringLiteral("1STV").contains(t.at(0));
}

// An empty folder stays empty, because adding a slash would turn "no folder given" into the root
// directory.
QString ComBarra(const QString& pasta) {
  if (pasta.isEmpty() || pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\'))) return pasta;
  return pasta + QLatin1Char('/');
}

// The number after the first occurrence of a marker, up to `fim` and at
// most 15 characters, with a comma as the decimal mark.
Decimal ValorAposMarcador(const QString& marcador, const QString& linha, QChar fim) {
  // The marker must be present, so callers test with contains() first. With indexOf at -1 the cut
  // would start inside the text and yield an unrelated value.
  QString t = linha.mid(linha.indexOf(marcador) + marcador.size());
  const qsizetype p = t.indexOf(fim);
  if (p >= 0) t = t.left(p);
  // The 15 characters are counted before trimming, so leading spaces use up part of that length.
  t = t.left(15).trimmed();
  const auto v = Decimal::DeTextoSimples(t, QLatin1Char(','));
  if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(t));
  return v->Arredonda(4);
}

// Accepts a four-digit year, or an eight-character date whose year is taken as 20yy: "05/03/24"
// becomes "05/03/" + "20" + "24". Text that fits neither form gives an invalid QDate and no
// exception.
QDate LeData(const QString& texto) {
  const QString t = texto.trimmed();
  QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid() && t.size() == 8) d = QDate::fromString(t.left(6) + QStringLiteral("20") + t.mid(6), QStringLiteral("dd/MM/yyyy"));
  return d;
}

// Returns -1 when no line from `inicio` on contains the text. `inicio` must not be negative, since
// it is used directly as an index.
int IndiceLinha(const QStringList& linhas, const QString& texto, int inicio = 0) {
  for (int i = inicio; i < linhas.size(); ++i)
    if (linhas[i].contains(texto)) return i;
  return -1;
}

// The position in each marker list carries the meaning: cancellation, discount, not taxed, rate,
// exempt, substitution, ISS. IdentificaModelo reads them by index, so every list needs seven
// entries in this order.
const QStringList kMarcadores0{QStringLiteral("c="), QStringLiteral("d="), QStringLiteral("N="), QStringLiteral("%="),
                               QStringLiteral("I="), QStringLiteral("F="), QStringLiteral("S")};
// The leading spaces are part of the markers. " T" matches only a T that follows a space, which is
// why ProcessaLinhaReducao puts a space before a line that begins with T.
const QStringList kMarcadores2{QStringLiteral("CT="), QStringLiteral("DT="), QStringLiteral(" N="), QStringLiteral(" T"),
                               QStringLiteral("I="), QStringLiteral("F="), QStringLiteral("S")};
const QStringList kMarcadores5{QStringLiteral("CT="), QStringLiteral("DT="), QStringLiteral(" N="), QStringLiteral("%="),
                               QStringLiteral("I="), QStringLiteral("F="), QStringLiteral("S")};
const QStringList kMarcadores6{QStringLiteral("CT="), QStringLiteral("DT="), QStringLiteral("N1="), QStringLiteral("%="),
                               QStringLiteral("I1="), QStringLiteral("F1="), QStringLiteral("S")};

// Turns a number from 1 to 35 into one character: 1 to 9 stay digits, 10 is A and 31 is V. There
// is no zero, so NomeArquivoPAF subtracts one to get the index.
const QString kAlfabetoPAF = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

}  // namespace

// The order matters. LeConfiguracao needs ArquivoConfiguracao to be set, and IdentificaModelo
// needs the Mfd and Rede flags that LeConfiguracao settles. An exception from any step means the
// object is not created.
TEcfBematech::TEcfBematech(const TEcfParams& params, TAmbienteEcf ambiente) : TEcf(std::move(ambiente)) {
  NomeDLL = QStringLiteral("BEMAFI32.DLL");
  ArquivoConfiguracao = QStringLiteral("BEMAFI32.INI");
  NomeLog = QStringLiteral("LogBematech.TXT");
  ArquivoRetorno = QStringLiteral("RETORNO.TXT");
  LeConfiguracao();
  Inicializa(params);
  IdentificaModelo();
}

QString TEcfBematech::DecoraNome(const QString& nome) const {
  return DecoraNomeMarca(nome, Marca());
}

// Combines the application settings with the printer's INI file to set Mfd, Emulador,
// ControlaPorta, PastaComandos and Rede, and writes some decisions back to both places. It throws
// if the INI file is not found, or if a network is on without a command folder.
void TEcfBematech::LeConfiguracao() {
  const QString secao = QStringLiteral("ECF");
  bool rede = LigadoNoIni(os::SettingsStore::ReadString(secao, QStringLiteral("Rede"), QStringLiteral("N")));
  // The server flag counts only when the network option is on, so a stand-alone machine is neither
  // server nor client here.
  const bool servidor = rede && LigadoNoIni(os::SettingsStore::ReadString(secao, QStringLiteral("Servidor"), QStringLiteral("N")));
  if (rede && !servidor) os::SettingsStore::WriteString(secao, QStringLiteral("mfd"), QStringLiteral("N"));

  QString arquivo;
  // The system folder is searched before the program folder and the first match wins, so a copy
  // beside the program is used only when the system folder has none.
  for (const QString& pasta : {PastaSistema, PastaPrograma}) {
    if (pasta.isEmpty()) continue;
    const QFileInfo f(QDir(pasta), ArquivoConfiguracao);
    if (f.isFile()) {
      arquivo = f.absoluteFilePath();
      break;
    }
  }
  if (arquivo.isEmpty())
    throw Exception(QStringLiteral("Arquivo de configurações %1 não foi encontrado no diretório %2.")
                        .arg(ArquivoConfiguracao, PastaSistema));
  os::IniMemory ini(arquivo);
  // Missing or non-numeric text gives the default. The -1 defaults below are therefore a value
  // that matches neither 0 nor 1, which leaves the flag false.
  auto inteiro = [&ini](const char* s, const char* k, int def) {
    bool ok = false;
    const int v = ini.ReadString(QString::fromLatin1(s), QString::fromLatin1(k), QString()).trimmed().toInt(&ok);
    return ok ? v : def;
  };
  Mfd = inteiro("MFD", "Impressora", -1) == 1;
  if (!Mfd) ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("GerarRFD"), QStringLiteral("1"));
  Emulador = inteiro("Sistema", "EmulMFD", 0) == 1;
  // The test is reversed compared with the other flags: ControlaPorta is true only when the key is
  // explicitly 0. An absent key reads as -1 and gives false.
  ControlaPorta = inteiro("Sistema", "ControlePorta", -1) == 0;
  PastaComandos = ini.ReadString(QStringLiteral("Sistema"), QStringLiteral("Path"), QString()).trimmed();
  const int configRede = inteiro("Sistema", "ConfigRede", 0);
  // A ConfigRede with any text overrides the Rede setting: 1 or 2 turns the network on, and 0 or
  // another value turns it off. `servidor` was computed earlier, so a network switched on only
  // here is handled as a client.
  if (ini.ReadString(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), QString()).trimmed().size() > 0)
    rede = configRede == 1 || configRede == 2;
  Rede = rede;
  if (Rede && PastaComandos.isEmpty())
    throw Exception(QStringLiteral("Caminho para os arquivos de comando do ECF não foi informado no arquivo ") +
                    ArquivoConfiguracao);
  // The trailing slash is needed because file names are appended to PastaComandos by plain
  // concatenation in the methods below.
  PastaComandos = ComBarra(PastaComandos);
  if (Rede) {
    // A network client gives up the MFD functions, both in memory and in the INI file.
    // IdentificaModelo then takes the ModeloImpressora path, whatever the INI file said before.
    if (!servidor) {
      Mfd = false;
      ini.WriteString(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("0"));
    }
    ini.WriteString(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), QStringLiteral("1"));
  }
  // Saved only when a value changed, so an INI file that already agrees is not rewritten.
  if (ini.Modified()) ini.Save();
}

// Looks for an exact match, including the hyphen and spaces, so the caller must first bring the
// name to the "MP-20 FI" form. `m` is left untouched when the result is false.
bool TEcfBematech::ProcuraModelo(const QString& texto, TModelo& m) {
  struct Linha {
    const char* texto;
    quint8 codigo;
    const char* letra;
    bool serieMFD;
    // Points at the namespace-level lists instead of copying them; those lists live as long as the
    // program, so the static table can hold the addresses.
    const QStringList* marcadores;
  };
  static const Linha tabela[] = {
      {"MP-20 FI", 0, "6", false, &kMarcadores0},       {"MP-25 FI", 2, "B", true, &kMarcadores2},
      {"MP-40 FI", 3, "8", false, &kMarcadores0},       {"MP-50 FI", 4, "C", true, &kMarcadores2},
      {"MP-2000 TH FI", 5, "D", true, &kMarcadores5},   {"EMULADOR", 5, "D", true, &kMarcadores5},
      {"MP-2100 TH FI", 6, "E", true, &kMarcadores6},   {"MP-3000 TH FI", 7, "F", true, &kMarcadores0},
      {"MP-4000 TH FI", 8, "J", true, &kMarcadores0},   {"MP-6000 TH FI", 9, "G", true, &kMarcadores0},
      {"MP-6100 TH FI", 10, "H", false, &kMarcadores0}, {"MP-7000 TH FI", 11, "", false, &kMarcadores0}};
  for (const Linha& l : tabela) {
    if (texto != QString::fromLatin1(l.texto)) continue;
    m.codigo = l.codigo;
    m.letra = QString::fromLatin1(l.letra);
    m.serieMFD = l.serieMFD;
    m.marcadores = *l.marcadores;
    // Only code 3, the MP-40 FI, gets 40 report columns; the other models in the table get 48.
    m.colunas = l.codigo == 3 ? 40 : 48;
    return true;
  }
  return false;
}

// Gets brand, model and type from the printer and copies the matching table row into the fields
// that the report readers depend on. It throws when the model comes back empty or is not in the
// table.
void TEcfBematech::IdentificaModelo() {
  MarcaTexto = QString(15, QLatin1Char(' '));
  ModeloTexto = QString(20, QLatin1Char(' '));
  TipoTexto = QString(7, QLatin1Char(' '));
  if (Mfd) {
    Args a{Arg::B(15), Arg::B(20), Arg::B(7)};
    ChamaDLL(QStringLiteral("MarcaModeloTipoImpressoraMFD"), a);
    MarcaTexto = a[0].Saida();
    ModeloTexto = a[1].Saida();
    TipoTexto = a[2].Saida();
    if (Rede) {
      QString t(44, QLatin1Char(' '));
      // On a network the three values arrive as one 44-character text: 15 for the brand, 20 for
      // the model from position 16, and 7 for the type from position 37. Positions 15 and 36 are
      // separators and are skipped.
      LeArquivoRetorno(t);
      MarcaTexto = t.mid(0, 15);
      ModeloTexto = t.mid(16, 20);
      TipoTexto = t.mid(37, 7);
    }
  } else {
    Args a{Arg::B(10)};
    ChamaDLL(QStringLiteral("ModeloImpressora"), a);
    QString t = a[0].Saida();
    if (Rede) {
      t = QString(10, QLatin1Char(' '));
      LeArquivoRetorno(t);
    }
    t = t.trimmed();
    // "MP20FI" is the model "MP-20 FI".
    if (!t.isEmpty()) {
      // The second insertion counts the hyphen already added: "MP20FI" becomes "MP-20FI", then
      // "MP-20 FI". qMin keeps short text from being padded, as QString::insert fills with spaces
      // when the position lies past the end.
      t.insert(qMin<qsizetype>(2, t.size()), QLatin1Char('-'));
      t.insert(qMin<qsizetype>(5, t.size()), QLatin1Char(' '));
    }
    ModeloTexto = t;
    // This path asks the printer only for the model, so brand and type are filled with fixed text.
    MarcaTexto = QStringLiteral("BEMATECH");
    TipoTexto = QStringLiteral("ECF-IF");
  }
  MarcaTexto = MarcaTexto.trimmed();
  ModeloTexto = ModeloTexto.trimmed();
  TipoTexto = TipoTexto.trimmed();
  // Checked after the values are read and trimmed, and before the model is tested, so a
  // communication error is dealt with ahead of the more general "model not obtained" message.
  AnalisaRetorno(true);
  if (ModeloTexto.isEmpty())
    throw Exception(QStringLiteral(
        "Não foi possível obter o modelo da impressora,\r\nverifique as configurações do arquivo bemafi32.ini."));
  GravaLog(QStringLiteral("MarcaModeloTipoImpressoraMFD"), {ModeloTexto, MarcaTexto, TipoTexto});
  TModelo m;
  if (!ProcuraModelo(ModeloTexto, m))
    throw Exception(QStringLiteral("Sistema não preparado para este modelo de impressora fiscal."));
  CodigoModelo = m.codigo;
  LetraModelo = m.letra;
  serieMFD_ = m.serieMFD;
  ColunasRelatorio = m.colunas;
  MarcadorCancelamento = m.marcadores[0];
  MarcadorDesconto = m.marcadores[1];
  MarcadorNaoTributado = m.marcadores[2];
  MarcadorAliquota = m.marcadores[3];
  MarcadorIsento = m.marcadores[4];
  MarcadorSubstituicao = m.marcadores[5];
  MarcadorISS = m.marcadores[6];
}

// Translates a return code into a message and a class from 1 to 3. A code outside the table clears
// the message and gives class 0. That is different from code 0, which is in the table as a
// communication error of class 3.
int TEcfBematech::ClasseRetorno(int codigo, QString& mensagem) {
  struct Linha {
    int codigo;
    const char* texto;
    int classe;
  };
  static const Linha tabela[] = {
      {0, "Erro de Comunicação com a Impressora Fiscal.", 3},
      {3, "Função não suportada pelo modelo de ECF utilizado.", 2},
      {9, "Tampa Aberta", 3},
      {12, "Impressora com cabeça levantada", 3},
      {217, "Detectada a abertura do equipamento", 3},
      {-1, "Erro de Execução na Função. Verifique!", 2},
      {-2, "Parâmetro Inválido !", 2},
      {-3, "Alíquota não programada!", 2},
      {-4, "Arquivo BemaFI32.INI não encontrado. Verifique!", 1},
      {-5, "Erro ao Abrir a Porta de Comunicação", 2},
      {-6, "Impressora Desligada ou Desconectada", 3},
      {-7, "Banco Não Cadastrado no Arquivo BemaFI32.ini", 1},
      {-8, "Erro ao Criar ou Gravar no Arquivo Retorno.txt ou Status.txt", 2},
      {-18, "Não foi possível abrir arquivo INTPOS.001 !", 1},
      {-19, "Parâmetro diferentes !", 1},
      {-20, "Transação cancelada pelo Operador !", 1},
      {-21, "A Transação não foi aprovada !", 1},
      {-22, "Não foi possível terminar a Impressão !", 1},
      {-23, "Não foi possível terminar a Operação !", 1},
      {-24, "Forma de pagamento não programada.", 1},
      {-25, "Totalizador não fiscal não programado.", 1},
      {-26, "Transação já Efetuada !", 1},
      {-28, "Não há Informações para serem Impressas !", 1}};
  for (const Linha& l : tabela)
    if (l.codigo == codigo) {
      mensagem = QString::fromUtf8(l.texto);
      return l.classe;
    }
  mensagem.clear();
  return 0;
}

// Passes this driver's own code table as a function pointer to the shared status analysis.
// ClasseRetorno must keep the same signature for this to compile.
void TEcfBematech::AnalisaRetorno(bool verificaStatus) { AnalisaRetornoComStatus(verificaStatus, &ClasseRetorno); }

QString TEcfBematech::TextoErroEstendido(int codigo) const { return TextoErroEstendidoMFD(codigo); }

// Keeps the last number read and asks the printer again only when ObterNumeroSerie is set or
// nothing has been read yet. The generated file names include this number, which is why it is
// trimmed.
QString TEcfBematech::NumeroSerie() {
  if (!ObterNumeroSerie && !NumeroSerieLido.isEmpty()) return NumeroSerieLido;
  // serieMFD_ comes from the model table, not from the Mfd flag. A network client with Mfd forced
  // off therefore still uses the 20-character query if its model calls for it.
  NumeroSerieLido = (serieMFD_ ? Consulta(QStringLiteral("NumeroSerieMFD"), 20, QStringLiteral("NumeroSerie"))
                               : Consulta(QStringLiteral("NumeroSerie"), 16, QStringLiteral("NumeroSerie")))
                        .trimmed();
  return NumeroSerieLido;
}

// Tries up to three times without a pause and stops at the first return of 1. An Exception also
// ends the attempts and is not passed on to the caller.
void TEcfBematech::VerificaImpressoraLigada() {
  for (int i = 0; i < 3; ++i) {
    try {
      const int codigo = ChamaDLL(QStringLiteral("VerificaImpressoraLigada"), {});
      GravaLog(QStringLiteral("VerificaImpressoraLigada"), {codigo});
      if (codigo == 1) return;
    } catch (const Exception&) {
      return;
    }
  }
}

// Compares the printer's movement date with the printer's own clock, not the computer's, and
// reports a pending reduction when they differ. Zeros or blanks mean that there is no movement
// date to compare, so nothing is pending.
bool TEcfBematech::ReducaoZPendente() {
  Args a{Arg::B(6)};
  ChamaDLL(QStringLiteral("DataMovimento"), a);
  const QString movimento = a[0].Saida();
  const QString hoje = DataCurta(DataHoraImpressora().date());
  if (movimento == u"000000" || movimento.trimmed().isEmpty()) return false;
  return movimento != hoje;
}

// Asks for the fiscal memory report between two reduction numbers, waits for the file and parses
// it. Models with codes 5 to 9 return records; for the others the result is an empty vector and
// the data is in LinhasReducaoZ, so the caller must know which one to read.
std::vector<std::unique_ptr<TRegistroZ>> TEcfBematech::LeReducoesZ(int reducaoInicial, int reducaoFinal) {
  // The previous return file is removed first, so that old contents are not mistaken for the
  // answer to this request.
  ApagaSeExiste(Caminho(ArquivoRetorno), true);
  if (reducaoInicial < 1 || reducaoFinal < 1)
    throw Exception(QStringLiteral("A redução inicial e final devem ser maiores que ZERO."));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("A redução final deve ser maior ou igual a redução inicial."));
  const QString i = QString::number(reducaoInicial), f = QString::number(reducaoFinal);
  if (Mfd)
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialReducaoMFD"), {Arg::T(i), Arg::T(f), Arg::T(QStringLiteral("s"))});
  else
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialReducao"), {Arg::T(i), Arg::T(f)});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalSerialReducao"), {reducaoInicial, reducaoFinal});
  AnalisaRetorno(false);
  // The readers append to LinhasReducaoZ, so without this the lines of an earlier request would be
  // mixed with the new ones.
  LinhasReducaoZ.clear();
  bool status = false;
  // Checks for STATUS.TXT up to 31 times with a wait of 1000 after each miss. The loop ends as
  // soon as the file appears, and only then is the return file awaited and read.
  for (int n = 0; n < 31 && !status; ++n) {
    status = QFileInfo::exists(Caminho(QStringLiteral("STATUS.TXT")));
    if (!status) Dorme(1000);
  }
  if (!status)
    throw Exception(QStringLiteral("Arquivo ") + ArquivoRetorno + QStringLiteral(" não foi encontrado na pasta ") +
                    PastaComandos + QStringLiteral("\r\nVerifique se o caminho está correto e se o arquivo existe."));
  AguardaArquivoRetorno();
  const QStringList linhas = os::ReadTextLines(Caminho(ArquivoRetorno));
  if (CodigoModelo == 2 || CodigoModelo == 4) {
    LeitorPrimeiro(linhas);
    return {};
  }
  // Codes 0, 3, 10 and 11 fall through to LeitorPadrao below.
  if (CodigoModelo >= 5 && CodigoModelo <= 9) return LeitorTermico(linhas);
  LeitorPadrao(linhas);
  return {};
}

// Builds one semicolon-separated line: date, four-digit reduction number, code, base, rate and
// tax. The field order and the widths 13, 5 and 13 form the layout of every entry in
// LinhasReducaoZ.
QString TEcfBematech::FormataLinhaReducao(QDate data, int reducao, const QString& codigo, Decimal base,
                                          Decimal aliquota, Decimal imposto) const {
  auto valor = [this](Decimal v, int largura) { return ValorComSeparador(v, 2, largura); };
  return QStringList{DataTexto(data), IntToStrZero(reducao, 4), codigo, valor(base, 13), valor(aliquota, 5),
                     valor(imposto, 13)}
      .join(QLatin1Char(';'));
}

// Turns one text line into entries of LinhasReducaoZ. The plain totals are looked up first, on the
// whole text; the rate passes then consume `texto` piece by piece, which is why it is taken by
// value.
void TEcfBematech::ProcessaLinhaReducao(QString texto, int reducao, QDate data) {
  const std::pair<const QString*, const char*> simples[] = {{&MarcadorCancelamento, "C"},
                                                            {&MarcadorDesconto, "D"},
                                                            {&MarcadorNaoTributado, "N"},
                                                            {&MarcadorIsento, "I"},
                                                            {&MarcadorSubstituicao, "F"}};
  for (const auto& [marcador, codigo] : simples)
    if (texto.contains(*marcador))
      LinhasReducaoZ << FormataLinhaReducao(data, reducao, QString::fromLatin1(codigo),
                                            ValorAposMarcador(*marcador, texto, QLatin1Char(' ')), {}, {});
  if (texto.startsWith(QLatin1Char('T'))) texto.prepend(QLatin1Char(' '));
  auto taxas = [&](const QString& marcador, const QString& letra, bool corteOito) {
    while (texto.contains(marcador)) {
      // With marker " T", the text " T18,00%=1234,56 " gives rate 18, code "T1800" and base
      // 1234,56. The tax is 18% of the base, 222,2208, cut to 222,22.
      Decimal aliquota = ValorAposMarcador(marcador, texto, QLatin1Char('%'));
      const QString codigo = letra + IntToStrZero((aliquota * Decimal::Inteiro(100)).EmUnidades(0), 4);
      // A printed rate with no registered code is replaced by the approximate one found for that
      // code, so the entry and its tax use the replaced rate.
      if (!Aliquotas().Existe(codigo)) aliquota = Aliquotas().AliquotaAproximada(codigo);
      Decimal base;
      const qsizetype m = texto.indexOf(marcador);
      if (texto.contains(QStringLiteral("%="))) {
        base = ValorAposMarcador(QStringLiteral("%="), texto, QLatin1Char(' '));
        if (corteOito) {
          // The base has already been read, so a fixed cut of the marker plus eight characters is
          // enough to move past this rate and let the loop advance.
          texto = texto.mid(m + marcador.size() + 8);
        } else {
          texto = texto.mid(texto.indexOf(QStringLiteral("%=")) + 2);
          // Skips any blanks before the amount, then cuts at the space after it. That space is
          // kept on purpose, because the next " T" marker needs it to match.
          const qsizetype b = texto.indexOf(QLatin1Char(' '), texto.indexOf(QRegularExpression(QStringLiteral("\\S"))));
          texto = b < 0 ? QString() : texto.mid(b);
        }
      } else {
        texto = texto.mid(m + marcador.size());
      }
      // Zero bases are left out. By this point `texto` has already been shortened, so continuing
      // cannot repeat the same marker forever.
      if (base.Zero()) continue;
      LinhasReducaoZ << FormataLinhaReducao(data, reducao, letra, base, aliquota, base.Percentual(aliquota).Trunca(2));
    }
  };
  taxas(MarcadorAliquota, QStringLiteral("T"), false);
  // Runs after the rate pass and sees only what that pass left in `texto`, so swapping the two
  // calls would change the result.
  taxas(MarcadorISS, QStringLiteral("S"), true);
}

// Reads the report of model codes 2 and 4 into LinhasReducaoZ. The fields are taken from fixed
// columns, so it first insists on one of three firmware versions and throws on any other.
void TEcfBematech::LeitorPrimeiro(QStringList linhas) {
  const int v = IndiceLinha(linhas, QStringLiteral("Versão Software"));
  const QString versao = v < 0 ? QString() : linhas[v].mid(40, 8).trimmed();
  if (versao.isEmpty())
    throw Exception(QStringLiteral("Não foi possível obter a Versão do FirmWare da Impressora Fiscal"));
  if (versao != u"01.00.00" && versao != u"01.02.02" && versao != u"01.03.03")
    throw Exception(QStringLiteral("Versão do FirmWare da Impressora Fiscal é Incompatível.\r\nVersão da Impressora: ") +
                    versao + QStringLiteral("\r\nVersão Compatível....: 01.00.00 ou 01.02.02 ou 01.03.03"));
  for (QString& l : linhas) l.replace(QLatin1Char('?'), QLatin1Char(' '));
  int i = IndiceLinha(linhas, QStringLiteral("Contador de Reinício"));
  // qMax turns a missing first title (-1) into a search from the top, since a negative start would
  // index outside the list. If the second title is missing too, the method ends with no entries.
  i = IndiceLinha(linhas, QStringLiteral("ON=operação não"), qMax(i, 0));
  if (i < 0) return;
  int reducao = 0;
  QDate data;
  for (i += 3; i < linhas.size(); ++i) {
    const QString& l = linhas[i];
    if (l.contains(QStringLiteral("Total do período"))) break;
    if (l.contains(QStringLiteral("----"))) {
      // A dashed line opens a block that is skipped up to the next dashed line. The loop may run
      // off the end of the list or stop at the period total, so both are checked before going on.
      while (++i < linhas.size() && !linhas[i].contains(QStringLiteral("----")) &&
             !linhas[i].contains(QStringLiteral("Total do período"))) {
      }
      if (i < linhas.size() && linhas[i].contains(QStringLiteral("Total do período"))) break;
      continue;
    }
    // A slash marks the heading of a reduction, with its number in the first four columns and a
    // ten-character date at column 28. Both are kept for the value lines that follow.
    if (l.contains(QLatin1Char('/'))) {
      reducao = l.mid(0, 4).trimmed().toInt();
      data = LeData(l.mid(28, 10));
    } else if (!l.trimmed().isEmpty() && !l.contains(QStringLiteral("R$"))) {
      ProcessaLinhaReducao(l, reducao, data);
    }
  }
}

// Reads the report of model codes 5 to 9 into one record per reduction, owned by the caller. It
// throws if the version, either counter or the start of the movements is missing, instead of
// returning a partial result.
std::vector<std::unique_ptr<TRegistroZ>> TEcfBematech::LeitorTermico(const QStringList& linhas) {
  const bool mp2000 = CodigoModelo == 5;
  const QString aceitas = mp2000 ? QStringLiteral("01.03.02/01.03.03") : QStringLiteral("01.00.00/01.00.01/01.01.00");
  const int v = IndiceLinha(linhas, mp2000 ? QStringLiteral("Versão Software") : QStringLiteral("VERSÃO:"));
  if (v < 0) throw Exception(QStringLiteral("Não foi possível obter a versão do FirmWare da Impressora Fiscal."));
  const QString versao = mp2000 ? linhas[v].mid(40, 8) : linhas[v].mid(7, 8);
  // `aceitas` is a single text searched by substring. The blank test is needed because an empty
  // version would be found in any text and pass.
  if (versao.trimmed().isEmpty() || !aceitas.contains(versao))
    throw Exception(QStringLiteral("Versão do FirmWare da Impressora Fiscal é Incompatível.\r\nVersão da Impressora.: ") +
                    versao + QStringLiteral("\r\nVersão Compatível....: ") + aceitas);
  const int rein = IndiceLinha(linhas, QStringLiteral("Contador de Rein"));
  if (rein < 0) throw Exception(QStringLiteral("Não foi possível obter o contador de reinício de operação."));
  const int redu = IndiceLinha(linhas, QStringLiteral("Contador de Redu"));
  if (redu < 0) throw Exception(QStringLiteral("Não foi possível obter o contador de reduções Z."));
  const int inicio = IndiceLinha(linhas, QStringLiteral("ON=operação não"));
  if (inicio < 0) throw Exception(QStringLiteral("Não foi possível obter os valores dos movimentos."));
  const int reinicio = linhas[rein].mid(44, 4).trimmed().toInt();
  const int reducoes = linhas[redu].mid(44, 4).trimmed().toInt();
  std::vector<std::unique_ptr<TRegistroZ>> registros;
  for (int i = inicio; i < linhas.size(); ++i) {
    if (linhas[i].contains(QStringLiteral("Total do per"))) break;
    if (!linhas[i].contains(QLatin1Char('/'))) continue;
    auto z = std::make_unique<TRegistroZ>();
    z->NumeroReducao = linhas[i].mid(0, 4).trimmed().toInt();
    z->COO = linhas[i].mid(12, 6).trimmed().toInt();
    z->Data = LeData(linhas[i].mid(28, 10));
    // The two counters are printed once for the whole report, so each record receives the same
    // values; NumeroReducao is the one that differs by heading.
    z->ContadorReducoes = reducoes;
    z->ContadorReinicio = reinicio;
    // Skips the line right after the heading, then adds totals to the record until the next
    // heading or the period total.
    int j = i + 2;
    for (; j < linhas.size(); ++j) {
      if (linhas[j].contains(QLatin1Char('/')) || linhas[j].contains(QStringLiteral("Total do"))) break;
      CarregaTotaisZ(linhas[j], *z);
    }
    registros.push_back(std::move(z));
    // Steps back one line so that the loop's own increment lands on the line that ended this
    // block. Otherwise the heading of the next reduction would be lost.
    i = j - 1;
  }
  return registros;
}

// Reads the report of the remaining models. Totals of one reduction can spread over several lines,
// so they are joined and processed together when the next heading arrives.
void TEcfBematech::LeitorPadrao(const QStringList& origem) {
  QStringList linhas = origem;
  for (QString& l : linhas) l.replace(QLatin1Char('?'), QLatin1Char(' '));
  int i = IndiceLinha(linhas, QStringLiteral("c=cancelamento"));
  if (i < 0) return;
  QString juntado;
  int reducao = 0;
  QDate data;
  for (i += 3; i < linhas.size(); ++i) {
    const QString& l = linhas[i];
    if (l.contains(QStringLiteral("Total do Per"))) break;
    if (l.trimmed().isEmpty() || l.contains(QStringLiteral("NTO")) || l.contains(QStringLiteral("M.O.D.O"))) continue;
    // A colon marks a heading. The joined text belongs to the previous reduction, so it must be
    // processed before the number and date are replaced.
    if (l.contains(QLatin1Char(':'))) {
      if (!juntado.isEmpty()) ProcessaLinhaReducao(juntado, reducao, data);
      juntado.clear();
      reducao = l.mid(0, 4).trimmed().toInt();
      // The date here has eight characters, so LeData completes the year with 20.
      data = LeData(l.mid(10, 8));
    } else {
      juntado += l;
    }
  }
  // The last reduction has no heading after it, so its text is still waiting when the loop ends.
  if (!juntado.isEmpty()) ProcessaLinhaReducao(juntado, reducao, data);
}

void TEcfBematech::GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                                         const QString&, const QString&, const QString&, const QString& endereco,
                                         const QString& numero, const QString& complemento, const QString& bairro,
                                         const QString& cep, const QString& razaoSocial, const QString& telefone,
                                         const QString& tipo, const QString& arquivoDestino) {
  auto p = [](const QString& t, int n) { return PreencheDireita(t, n, QLatin1Char(' ')); };
  const int relatorios = tipo.toUpper() == u"S" ? 3 : 63;
  const QString origem = Caminho(QStringLiteral("DOWNLOAD.MFD"));
  // Expects a two-digit year: 24 is sent as "2024". The month is sent with two digits.
  const QString m = IntToStrZero(mes, 2), a = QString::number(ano + 2000);
  const QStringList textos{p(razaoSocial, 35), p(endereco, 34), p(numero, 5), p(complemento, 22), p(bairro, 15),
                           p(cidade, 30),      p(cep, 8),       p(telefone, 12), p(fax, 10),     p(razaoSocial, 18)};
  // The five leading arguments and the padded texts are passed by position, so their order must
  // agree with the GeraRelatorioSintegraMFD signature in AssinaturasGenericas.
  Args args{Arg::I(relatorios), Arg::T(origem), Arg::T(arquivoDestino), Arg::T(m), Arg::T(a)};
  for (const QString& t : textos) args << Arg::T(t);
  ChamaDLL(QStringLiteral("GeraRelatorioSintegraMFD"), args);
  QVariantList log{relatorios, origem, arquivoDestino, m, a};
  for (const QString& t : textos) log << t;
  GravaLog(QStringLiteral("GeraRelatorioSintegraMFD: "), log);
  AnalisaRetorno(false);
}

// Calls a second vendor library instead of the usual DLL and refuses printers without MFD. The
// code of the call is left in UltimoRetorno, and AnalisaRetorno is not used here.
void TEcfBematech::GeraRegistrosTipoE(const QString& arquivo, const QString& texto2, const QString& texto3,
                                      const QString& texto4, const QString& texto5) {
  if (!Mfd) throw Exception(QStringLiteral("Função não suportada pelo ECF conectado."));
  // Codes 5 and 9 use BemaMFD.DLL; the other models use BemaMFD2.DLL.
  const QString nome = (CodigoModelo == 5 || CodigoModelo == 9) ? QStringLiteral("BemaMFD.DLL") : QStringLiteral("BemaMFD2.DLL");
  const QString caminho = dispositivos::LocalizaBibliotecaFornecedor(nome, QString(), PastaSistema);
  const QString funcao = QStringLiteral("BemaGeraRegistrosTipoE");
  // The signature is eight texts followed by 13 integers. The list below must supply the same 21
  // arguments, and it places texto4 and texto5 ahead of texto2 and texto3.
  dispositivos::TBibliotecaNativa lib(caminho, {{funcao, QByteArray("pppppppp") + QByteArray(13, 'i')}});
  if (!lib.Existe(funcao)) throw Exception(QStringLiteral("Função %1 não encontrada na %2.").arg(funcao, nome));
  Args a{Arg::T(QDir(PastaPrograma).filePath(QStringLiteral("Download.mfd"))),
         Arg::T(QDir(PastaPrograma).filePath(arquivo)),
         Arg::T(texto4),
         Arg::T(texto5),
         Arg::T(texto2),
         Arg::T(texto3),
         Arg::T(QStringLiteral("0")),
         Arg::T(QStringLiteral("2"))};
  for (int i = 0; i < 13; ++i) a << Arg::I(0);
  UltimoRetorno = lib.Chama(funcao, a);
}

void TEcfBematech::GeraArquivoMFD(int tipoGeracao, const QString& tipo, const QString& inicial,
                                  const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                                  QString& arquivo) {
  ChamaDLL(QStringLiteral("ArquivoMFD"),
           {Arg::T(QString()), Arg::T(inicial), Arg::T(final_), Arg::T(tipo), Arg::T(QStringLiteral("01")),
            Arg::I(tipoGeracao), Arg::T(chavePublica), Arg::T(chavePrivada), Arg::I(1)});
  AnalisaRetorno(false);
  // The DLL is not asked for the file name, so it is rebuilt here from the serial number and the
  // range without slashes. "01/03/2024" to "31/03/2024" ends in " _01032024_31032024.TXT",
  // including the space before the first underscore.
  arquivo = PastaComandos + NumeroSerie().trimmed() + QStringLiteral(" _") + QString(inicial).remove(u'/') +
            QStringLiteral("_") + QString(final_).remove(u'/') + QStringLiteral(".TXT");
  QStringList linhas = os::ReadTextLines(arquivo);
  // The last line is dropped and the file is rewritten in place. The test is required because
  // removeLast must not be called on an empty list.
  if (!linhas.isEmpty()) linhas.removeLast();
  os::WriteTextLines(arquivo, linhas);
}

// Generates the file as GeraArquivoMFD does, but from a given source file, then moves it to the
// name built by NomeArquivoPAF. `inicial` must be a dd/MM/yyyy date, since the new name is derived
// from it.
void TEcfBematech::GeraArquivoMFDPAF(int tipoGeracao, const QString& arquivoOrigem, const QString& tipo,
                                     const QString& inicial, const QString& final_, const QString& chavePublica,
                                     const QString& chavePrivada, QString& arquivo) {
  ChamaDLL(QStringLiteral("ArquivoMFD"),
           {Arg::T(arquivoOrigem), Arg::T(inicial), Arg::T(final_), Arg::T(tipo), Arg::T(QStringLiteral("01")),
            Arg::I(tipoGeracao), Arg::T(chavePublica), Arg::T(chavePrivada), Arg::I(1)});
  AnalisaRetorno(false);
  const QString produzido = PastaComandos + NumeroSerie().trimmed() +
                            (CodigoModelo == 8 ? QStringLiteral("_") : QStringLiteral(" _")) +
                            QString(inicial).remove(u'/') + QStringLiteral("_") + QString(final_).remove(u'/') +
                            QStringLiteral(".TXT");
  const QString paf = NomeArquivoPAF(inicial);
  // QFile::copy does not overwrite an existing file, so an earlier result with the same name has
  // to go first. The produced file is deleted only after the copy has succeeded.
  QFile::remove(paf);
  if (!QFile::copy(produzido, paf)) throw Exception(QStringLiteral("Impossível copiar o arquivo ") + produzido);
  QFile::remove(produzido);
  arquivo = paf;
  GravaLog(QStringLiteral("ArquivoMFD: "), {tipoGeracao, inicial, final_});
}

void TEcfBematech::GeraEspelhoMFD(const QString& tipo, const QString& arquivoDestino, const QString& inicial,
                                  const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                                  QString& arquivo) {
  // The keys stay out of the log.
  GravaLog(QStringLiteral("EspelhoMFD"), {arquivoDestino, inicial, final_, tipo, QStringLiteral("01"),
                                          QStringLiteral("***"), QStringLiteral("***")});
  ChamaDLL(QStringLiteral("EspelhoMFD"), {Arg::T(arquivoDestino), Arg::T(inicial), Arg::T(final_), Arg::T(tipo),
                                          Arg::T(QStringLiteral("01")), Arg::T(chavePublica), Arg::T(chavePrivada)});
  AnalisaRetorno(false);
  arquivo = arquivoDestino;
}

// Uses only the first of the three buffers that the function fills. Any return other than 1 gives
// an empty string, with no exception raised here.
QString TEcfBematech::DataHoraGravacaoSoftwareBasico() {
  Args a{Arg::B(21), Arg::B(21), Arg::B(1)};
  if (ChamaDLL(QStringLiteral("DataHoraGravacaoUsuarioSWBasicoMFAdicional"), a) == 1) return a[0].Saida().trimmed();
  return {};
}

void TEcfBematech::ImprimeCodigoBarrasEAN13(const QString& codigo) {
  ChamaDLL(QStringLiteral("CodigoBarrasEAN13MFD"), {Arg::T(codigo)});
  AnalisaRetorno(true);
}

// The DLL chooses the output name and writes it into the 512-character buffer; the caller receives
// it trimmed through `arquivo`.
void TEcfBematech::GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) {
  Args a{Arg::T(arquivoOrigem), Arg::T(data), Arg::B(512)};
  ChamaDLL(QStringLiteral("GeraRegistrosCAT52MFDEx"), a);
  arquivo = a[2].Saida().trimmed();
  GravaLog(QStringLiteral("GeraRegistrosCAT52MFDEx: "), {data});
  AnalisaRetorno(false);
}

// Builds BE, the model letter, the last five characters of the serial number, and an extension of
// one character each for day, month and year. "15/03/2024" gives the extension F3O: 15 is F, 3 is
// 3 and 24 is O.
QString TEcfBematech::NomeArquivoPAF(const QString& data) {
  auto letra = [](const QString& numero) {
    const int n = numero.toInt();
    // Text that is not a number converts to 0 and is rejected here too. A date with a two-digit
    // year also fails, because nothing is left at position 8.
    if (n < 1 || n > kAlfabetoPAF.size())
      throw Exception(QStringLiteral("Data %1 fora do intervalo dos nomes de arquivo do ECF.").arg(numero));
    return kAlfabetoPAF.at(n - 1);
  };
  return PastaComandos + QStringLiteral("BE") + LetraModelo + NumeroSerie().right(5) + QLatin1Char('.') +
         letra(data.mid(0, 2)) + letra(data.mid(3, 2)) + letra(data.mid(8, 2));
}

// Only the keys are converted to the names that DecoraNome gives for this brand; the argument
// letters stay the same.
QHash<QString, QByteArray> TEcfBematech::Assinaturas() const {
  QHash<QString, QByteArray> h;
  const QHash<QString, QByteArray> genericas = AssinaturasGenericas();
  for (auto it = genericas.cbegin(); it != genericas.cend(); ++it) h.insert(DecoraNome(it.key()), it.value());
  return h;
}

// Each string must agree letter by letter with the arguments passed at the call. For ArquivoMFD,
// "pppppippi" stands for five texts, tipoGeracao, the two keys and a final integer, so changing a
// call means changing its entry here.
QHash<QString, QByteArray> TEcfBematech::AssinaturasGenericas() {
  // One letter per argument: p text, buffer or null; i integer; o integer out.
  static const char* const tabela[][2] = {
      {"AbrePortaSerial", ""}, {"FechaPortaSerial", ""}, {"HabilitaDesabilitaRetornoEstendidoMFD", "p"},
      {"VerificaImpressoraLigada", ""}, {"RetornoImpressora", "ooo"}, {"RetornoImpressoraMFD", "oooo"},
      {"VerificaEstadoImpressora", "ooo"}, {"VerificaEstadoImpressoraMFD", "oooo"}, {"FlagsFiscais", "o"},
      {"VerificaEstadoGaveta", "o"}, {"LeArquivoRetorno", "p"}, {"MarcaModeloTipoImpressoraMFD", "ppp"},
      {"ModeloImpressora", "p"}, {"NumeroSerie", "p"}, {"NumeroSerieMFD", "p"},
      {"DataHoraGravacaoUsuarioSWBasicoMFAdicional", "ppp"}, {"NumeroCupom", "p"}, {"ContadorCupomFiscalMFD", "p"},
      {"NumeroOperacoesNaoFiscais", "p"}, {"ContadorComprovantesCreditoMFD", "p"},
      {"ContadorRelatoriosGerenciaisMFD", "p"}, {"NumeroReducoes", "p"}, {"SubTotal", "p"}, {"GrandeTotal", "p"},
      {"VerificaTruncamento", "p"}, {"DataHoraImpressora", "pp"}, {"DataMovimento", "p"},
      {"DadosUltimaReducao", "p"}, {"DadosUltimaReducaoMFD", "p"}, {"VerificaTotalizadoresParciais", "p"},
      {"VerificaFormasPagamento", "p"}, {"ValorFormaPagamento", "pp"}, {"RetornoAliquotas", "p"},
      {"VerificaIndiceAliquotasIss", "p"}, {"ProgramaAliquota", "pi"}, {"VerificaFormasPagamentoMFD", "p"},
      {"ProgramaFormaPagamentoMFD", "pp"}, {"NomeiaTotalizadorNaoSujeitoIcms", "ip"},
      {"VerificaTotalizadoresNaoFiscais", "p"}, {"VerificaTotalizadoresNaoFiscaisMFD", "p"},
      {"VerificaRelatorioGerencialMFD", "p"}, {"NomeiaRelatorioGerencialMFD", "pp"}, {"ProgramaArredondamento", ""},
      {"ProgramaTruncamento", ""}, {"ProgramaHorarioVerao", ""}, {"ProgramaMoedaSingular", "p"},
      {"ProgramaMoedaPlural", "p"}, {"AbreCupom", "p"}, {"AbreCupomMFD", "ppp"},
      {"VendeItemDepartamento", "ppppppppp"}, {"CancelaItemGenerico", "p"}, {"CancelaItemAnterior", ""},
      {"IniciaFechamentoCupom", "ppp"}, {"IniciaFechamentoCupomMFD", "pppp"}, {"EfetuaFormaPagamento", "pp"},
      {"EfetuaFormaPagamentoMFD", "pppp"}, {"TerminaFechamentoCupom", "p"}, {"FechaCupom", "pppppp"},
      {"FechaCupomResumido", "pp"}, {"CancelaCupom", ""}, {"CancelaCupomMFD", "ppp"}, {"CupomAdicionalMFD", ""},
      {"RecebimentoNaoFiscal", "ppp"}, {"AberturaDoDia", "pp"}, {"FechamentoDoDia", ""}, {"Sangria", "p"},
      {"Suprimento", "pp"}, {"LeituraX", ""}, {"ReducaoZ", "pp"}, {"AcionaGaveta", ""}, {"AcionaGuilhotinaMFD", "i"},
      {"RelatorioGerencial", "p"}, {"AbreRelatorioGerencialMFD", "p"}, {"FechaRelatorioGerencial", ""},
      {"AbreComprovanteNaoFiscalVinculado", "ppp"}, {"AbreComprovanteNaoFiscalVinculadoMFD", "pppppp"},
      {"UsaComprovanteNaoFiscalVinculado", "p"}, {"FechaComprovanteNaoFiscalVinculado", ""},
      {"ImprimeCheque", "pppppp"}, {"ImprimeChequeMFD", "pppppppp"}, {"CodigoBarrasEAN13MFD", "p"},
      {"LeituraMemoriaFiscalSerialData", "pp"}, {"LeituraMemoriaFiscalSerialDataMFD", "ppp"},
      {"LeituraMemoriaFiscalSerialReducao", "pp"}, {"LeituraMemoriaFiscalSerialReducaoMFD", "ppp"},
      {"LeituraMemoriaFiscalData", "pp"}, {"LeituraMemoriaFiscalDataMFD", "ppp"},
      {"LeituraMemoriaFiscalReducao", "pp"}, {"LeituraMemoriaFiscalReducaoMFD", "ppp"}, {"RegistrosTipo60", ""},
      {"DadosSintegra", "pp"}, {"DownloadMFD", "ppppp"}, {"FormatoDadosMFD", "ppppppp"},
      {"GeraRegistrosCAT52MFD", "pp"}, {"GeraRegistrosCAT52MFDEx", "ppp"},
      {"GeraRelatorioSintegraMFD", "ipppppppppppppp"}, {"ArquivoMFD", "pppppippi"}, {"EspelhoMFD", "ppppppp"}};
  QHash<QString, QByteArray> h;
  // A name listed twice would keep only its last signature, because insert replaces the existing
  // value.
  for (const auto& linha : tabela) h.insert(QString::fromLatin1(linha[0]), QByteArray(linha[1]));
  return h;
}
