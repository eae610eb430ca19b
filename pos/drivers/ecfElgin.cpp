#include "pos/drivers/ecfElgin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/rotinas.h"
#include "platform/os/Codec.h"
#include "platform/os/IniFile.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfBematech.h"
#include "pos/drivers/ecfMensagens.h"

namespace ecfElgin {

const QString kComunicacao = QStringLiteral("Erro de Comunicação com a Impressora Fiscal.");
// The printer's ISS line: its label in the first column.
const QString kRotuloISS = QStringLiteral("S      =");

}  // namespace ecfElgin

TEcfElgin::TEcfElgin(const TEcfParams& params, TAmbienteEcf ambiente) : TEcf(std::move(ambiente)) {
  NomeDLL = QStringLiteral("ELGIN.DLL");
  ArquivoConfiguracao = QStringLiteral("ELGIN.INI");
  NomeLog = QStringLiteral("LogElgin.TXT");
  ArquivoRetorno = QStringLiteral("RETORNO.TXT");
  Rede = false;
  ControlaPorta = true;
  CarregaConfiguracao();
  Inicializa(params);
  VerificaModelo();
}

QString TEcfElgin::DecoraNome(const QString& nome) const { return DecoraNomeMarca(nome, Marca()); }

void TEcfElgin::CarregaConfiguracao() {
  const QFileInfo f(QDir(PastaSistema), ArquivoConfiguracao);
  if (PastaSistema.isEmpty() || !f.isFile())
    throw Exception(QStringLiteral("Arquivo de configurações %1 não foi encontrado no diretório %2.")
                        .arg(ArquivoConfiguracao, PastaSistema));
  const os::IniMemory ini(f.absoluteFilePath());
  PastaComandos = ini.ReadString(QStringLiteral("Sistema"), QStringLiteral("Path"), QString()).trimmed();
  if (!PastaComandos.isEmpty() && !PastaComandos.endsWith(QLatin1Char('/')) &&
      !PastaComandos.endsWith(QLatin1Char('\\')))
    PastaComandos += QLatin1Char('/');
  Mfd = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("MFD"), QStringLiteral("S")) == u"S";
}

quint8 TEcfElgin::ProcuraModelo(const QString& texto) {
  if (texto == u"ZPM/1FIT LOGGER") return '*';
  if (texto == u"ELGIN FIT" || texto == u"Simulador V1.00") return '+';
  return 0;
}

void TEcfElgin::VerificaModelo() {
  Args a{Arg::B(20)};
  ChamaDLL(QStringLiteral("ModeloImpressora"), a);
  AnalisaRetorno(true);
  const QString modelo = a[0].Saida().trimmed();
  if (modelo.isEmpty())
    throw Exception(QStringLiteral("Não foi possível obter o modelo da impressora,\r\nverifique as configurações."));
  GravaLog(QStringLiteral("ModeloImpressora"), {modelo});
  CodigoModelo = ProcuraModelo(modelo);
  if (CodigoModelo == 0)
    throw Exception(QStringLiteral("Sistema não preparado para este modelo de impressora fiscal."));
  Mfd = true;
  MarcadorCancelamento = QStringLiteral("CT     =");
  MarcadorDesconto = QStringLiteral("DT     =");
  MarcadorSubstituicao = QStringLiteral("F1     =");
  MarcadorNaoTributado = QStringLiteral("N1     =");
  MarcadorIsento = QStringLiteral("I1     =");
  MarcadorISS = QStringLiteral("S");
  MarcadorAliquota = QStringLiteral("%");
  Args m{Arg::B(15), Arg::B(20), Arg::B(7)};
  ChamaDLL(QStringLiteral("MarcaModeloTipoImpressoraMFD"), m);
  MarcaTexto = m[0].Saida().trimmed();
  ModeloTexto = m[1].Saida().trimmed();
  TipoTexto = m[2].Saida().trimmed();
  LetraModelo = QStringLiteral("1");
}

int TEcfElgin::ClasseRetorno(int codigo, QString& mensagem) {
  switch (codigo) {
    case -50: mensagem = QStringLiteral("Número de série inválido."); return 2;
    case -5: mensagem = QStringLiteral("Erro ao Abrir a Porta de Comunicação"); return 2;
    case -4: mensagem = QStringLiteral("Arquivo Elgin.INI não encontrado. Verifique!"); return 2;
    case -2: mensagem = QStringLiteral("Parâmetro Inválido !"); return 2;
    case 0: mensagem = ecfElgin::kComunicacao; return 3;
    default: mensagem.clear(); return 0;
  }
}

void TEcfElgin::LeStatus() {
  StatusACK = StatusST1 = StatusST2 = StatusST3 = 0;
  Args a = Mfd ? Args{Arg::S(), Arg::S(), Arg::S(), Arg::S()} : Args{Arg::S(), Arg::S(), Arg::S()};
  const int codigo = UltimoRetorno;
  const int leitura =
      ChamaDLL(Mfd ? QStringLiteral("VerificaEstadoImpressoraMFD") : QStringLiteral("VerificaEstadoImpressora"), a);
  UltimoRetorno = codigo;
  // A status that could not be read says nothing about the printer.
  if (leitura != 1) MostraErro(ecfElgin::kComunicacao, false, true);
  StatusACK = a[0].inteiro;
  StatusST1 = a[1].inteiro;
  StatusST2 = a[2].inteiro;
  if (Mfd) StatusST3 = a[3].inteiro;
  VerificaStatus();
}

void TEcfElgin::AnalisaRetorno(bool) {
  const int codigo = UltimoRetorno;
  if (codigo == 1) return;
  QString mensagem;
  const int classe = ClasseRetorno(codigo, mensagem);
  if (classe > 0) MostraErro(mensagem, classe == 2, classe == 3);
  // Any other failing code: the status says why. A failure the status does
  // not explain is still a failure, never a success.
  LeStatus();
  if (StatusST1 == 0 && StatusST2 == 0 && StatusST3 == 0)
    MostraErro(QStringLiteral("A impressora fiscal recusou o comando (retorno %1).").arg(codigo), true, false);
}

QString TEcfElgin::TextoErroEstendido(int codigo) const { return TextoErroElgin(codigo); }

QString TEcfElgin::NumeroSerie() {
  if (!ObterNumeroSerie && !NumeroSerieLido.isEmpty()) return NumeroSerieLido;
  Args a{Arg::B(20)};
  ChamaDLL(QStringLiteral("NumeroSerie"), a);
  AnalisaRetorno(true);
  NumeroSerieLido = a[0].Saida().trimmed();
  GravaLog(QStringLiteral("NumeroSerie"), {NumeroSerieLido});
  return NumeroSerieLido;
}

bool TEcfElgin::ReducaoZPendente() {
  Args a{Arg::S()};
  ChamaDLL(QStringLiteral("VerificaZPendente"), a);
  AnalisaRetorno(true);
  return a[0].inteiro == 1;
}

void TEcfElgin::GeraRelatorioSintegra(int, int, const QString&, const QString&, const QString&, const QString&,
                                      const QString&, const QString&, const QString&, const QString&,
                                      const QString&, const QString&, const QString&, const QString&,
                                      const QString&, const QString&) {
  throw Exception(QStringLiteral("Função não implementada na DLL do fabricante"));
}

QString TEcfElgin::CodigoItem(const QString& codigo) {
  bool digitos = !codigo.isEmpty() && codigo.size() <= 14;
  for (const QChar c : codigo) digitos = digitos && c >= u'0' && c <= u'9';
  if (!digitos)
    throw Exception(QStringLiteral("Código do item %1 não pode ser enviado à impressora fiscal: "
                                   "ela aceita só números de até 14 dígitos.")
                        .arg(codigo));
  return codigo.rightJustified(14, QLatin1Char('0'));
}

void TEcfElgin::VendeItem(TEcfItem& item) {
  auto recusa = [](const char* texto) { throw Exception(QString::fromUtf8(texto)); };
  if (item.Codigo.isEmpty()) recusa("Código do item deve ser informado");
  if (item.Codigo.size() > 48) recusa("Tamanho máximo para código do produto excedido.\r\nO limite é 48 caracteres.");
  if (item.Descricao.isEmpty()) recusa("Descrição do item deve ser informada");
  if (item.Descricao.size() > 200)
    recusa("Tamanho máximo para descrição do produto excedido.\r\nO limite é 200 caracteres.");
  ValidaValoresItem(item);
  const QString codigo = CodigoItem(item.Codigo);

  QString tributo;
  switch (item.TipoTributacao) {
    case 0: tributo = IndiceAliquotaItem(item); break;
    case 1: tributo = item.ServicoISS ? QStringLiteral("IS") : QStringLiteral("II"); break;
    case 2: tributo = item.ServicoISS ? QStringLiteral("FS") : QStringLiteral("FF"); break;
    default: tributo = item.ServicoISS ? QStringLiteral("NS") : QStringLiteral("NN"); break;
  }
  QString acrescimo = QStringLiteral("0"), desconto = QStringLiteral("0");
  if (item.ValorAjuste > Decimal()) (item.Desconto ? desconto : acrescimo) = ValorSemSeparador(item.ValorAjuste, 2);
  // Quantity and price with the fixed "," whatever the locale.
  const QString quantidade = ValorComSeparador(item.Quantidade, 3);
  const QString preco = ValorComSeparador(item.ValorUnitario.Arredonda(item.PrecoTresDecimais == 1 ? 3 : 2), 3);
  if (item.Unidade.isEmpty()) item.Unidade = QStringLiteral("UN");
  const QString departamento = QStringLiteral("00");
  GravaLog(QStringLiteral("VendeItemDepartamento"),
           {item.Codigo, item.Descricao, tributo, preco, quantidade, acrescimo, desconto, departamento, item.Unidade});
  ChamaDLL(QStringLiteral("VendeItemDepartamento"),
           {Arg::T(codigo), Arg::T(item.Descricao), Arg::T(tributo), Arg::T(preco), Arg::T(quantidade),
            Arg::T(acrescimo), Arg::T(desconto), Arg::T(departamento), Arg::T(item.Unidade)});
  AnalisaRetorno(true);
}

void TEcfElgin::ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) {
  if (!dataInicial.isValid() || !dataFinal.isValid())
    throw Exception(QStringLiteral("Informe a data inicial e data final"));
  if (dataFinal < dataInicial) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial"));
  ChamaDLL(QStringLiteral("LeituraMemoriaFiscalData"),
           {Arg::T(DataTexto(dataInicial)), Arg::T(DataTexto(dataFinal)), Arg::T(tipo)});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalData"), {DataTexto(dataInicial), DataTexto(dataFinal)});
  AnalisaRetorno(true);
}

std::vector<std::unique_ptr<TRegistroZ>> TEcfElgin::LeReducoesZ(int reducaoInicial, int reducaoFinal) {
  const QString arquivo = Caminho(ArquivoRetorno);
  ApagaSeExiste(arquivo, true);
  if (reducaoInicial < 1 || reducaoFinal < 1)
    throw Exception(QStringLiteral("A redução inicial e final devem ser maiores que ZERO."));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("A redução final deve ser maior ou igual a redução inicial."));
  ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialReducao"),
           {Arg::T(QString::number(reducaoInicial)), Arg::T(QString::number(reducaoFinal)), Arg::T(QStringLiteral("c"))});
  AnalisaRetorno(false);
  if (!QFileInfo::exists(arquivo))
    throw Exception(QStringLiteral("Arquivo %1 não foi encontrado na pasta %2\r\n"
                                   "Verifique se o caminho está correto e se o arquivo existe.")
                        .arg(ArquivoRetorno, PastaComandos));
  return LeRetornoReducoes(os::ReadTextLines(arquivo));
}

std::vector<std::unique_ptr<TRegistroZ>> TEcfElgin::LeRetornoReducoes(const QStringList& linhas) {
  int i = LocalizaLinha(linhas, QStringLiteral("VERSÃO:"),
                        QStringLiteral("Não foi possível obter a versão do FirmWare da Impressora Fiscal."));
  const QString versao = linhas[i].mid(7, 8);
  if (versao != u"03.03.02")
    throw Exception(QStringLiteral("Versão do FirmWare da Impressora Fiscal é Incompatível.\r\nVersão da Impressora: ") +
                    versao + QStringLiteral("\r\nVersão Compatível....: 03.03.02"));
  i = LocalizaLinha(linhas, QStringLiteral("Contador de Redu"),
                    QStringLiteral("Não foi possível obter o contador de reduções Z."));
  const int contadorReducoes = linhas[i].mid(44, 4).trimmed().toInt();
  i = LocalizaLinha(linhas, QStringLiteral("Contador de Rein"),
                    QStringLiteral("Não foi possível obter o contador de reinício de operação."));
  const int contadorReinicio = linhas[i].mid(45, 3).trimmed().toInt();
  i = LocalizaLinha(linhas, QStringLiteral("CS=cancelamento"),
                    QStringLiteral("Não foi possível obter os valores dos movimentos.")) +
      2;
  std::vector<std::unique_ptr<TRegistroZ>> reducoes;
  const int n = static_cast<int>(linhas.size());
  while (i < n) {
    if (linhas[i].contains(QLatin1Char('/'))) {
      auto z = std::make_unique<TRegistroZ>();
      z->NumeroReducao = linhas[i].left(4).trimmed().toInt();
      z->Data = QDate::fromString(linhas[i].mid(23, 10), QStringLiteral("dd/MM/yyyy"));
      z->ContadorReducoes = contadorReducoes;
      z->ContadorReinicio = contadorReinicio;
      TRegistroZ& registro = *z;
      reducoes.push_back(std::move(z));
      ++i;
      while (i < n && !linhas[i].contains(QLatin1Char('/')) && !linhas[i].contains(QStringLiteral("Total do"))) {
        CarregaTotaisElgin(linhas[i], registro);
        ++i;
      }
      if (i >= n) break;
    }
    if (!linhas[i].contains(QStringLiteral("Total do per"))) break;
    if (!linhas[i].contains(QLatin1Char('/'))) ++i;
  }
  return reducoes;
}

void TEcfElgin::CarregaTotaisElgin(const QString& linha, TRegistroZ& registro) {
  const std::pair<const QString*, const char*> marcas[] = {{&MarcadorCancelamento, "CANC"},
                                                           {&MarcadorDesconto, "DESC"},
                                                           {&MarcadorSubstituicao, "F"},
                                                           {&MarcadorNaoTributado, "N"},
                                                           {&MarcadorIsento, "I"}};
  for (const auto& [marcador, nome] : marcas) {
    const qsizetype p = linha.indexOf(*marcador);
    if (!marcador->isEmpty() && p >= 0) GravaTotalizadorElgin(p, QString::fromLatin1(nome), linha, registro);
  }
  // An ISS line only by its label in the first column: a letter "S"
  // elsewhere (a description, a rate code) is no ISS total.
  if (linha.startsWith(ecfElgin::kRotuloISS)) GravaTotalizadorElgin(0, QStringLiteral("ISS"), linha, registro);
  const qsizetype p = linha.indexOf(MarcadorAliquota);
  if (!MarcadorAliquota.isEmpty() && p >= 0)
    GravaTotalizadorElgin(p, linha.mid(qMax<qsizetype>(0, p - 5), qMin<qsizetype>(5, p)), linha, registro);
}

void TEcfElgin::GravaTotalizadorElgin(qsizetype posicao, const QString& nome, const QString& linha,
                                      TRegistroZ& registro) {
  const QString texto = linha.mid(posicao + 8, 15).trimmed();
  const auto v = num::Decimal::DeTextoSimples(texto, QLatin1Char(','));
  if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
  const int i = registro.IndiceTotalizador(nome);
  if (i < 0) {
    registro.AdicionaTotalizador(nome, *v);
  } else {
    registro.Totalizadores[static_cast<size_t>(i)].Valor = *v;
    registro.Totalizadores[static_cast<size_t>(i)].ValorOriginal = *v;
  }
}

QString TEcfElgin::NomeArquivoPAF(const QString& data) {
  static const QString alfabeto = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  auto letra = [](const QString& numero) {
    const int n = numero.toInt();
    if (n < 1 || n > alfabeto.size())
      throw Exception(QStringLiteral("Data %1 fora do intervalo dos nomes de arquivo do ECF.").arg(numero));
    return alfabeto.at(n - 1);
  };
  return PastaComandos + QStringLiteral("EL") + LetraModelo + NumeroSerie().right(5) + QLatin1Char('.') +
         letra(data.mid(0, 2)) + letra(data.mid(3, 2)) + letra(data.mid(8, 2));
}

void TEcfElgin::GeraRegistrosCAT52(const QString&, const QString& data, QString& arquivo) {
  const QDate dia = QDate::fromString(data, QStringLiteral("dd/MM/yyyy"));
  const QString ymd = dia.toString(QStringLiteral("yyyyMMdd"));
  Args a{Arg::T(ymd), Arg::T(ymd), Arg::I(1), Arg::I(2), Arg::B(256)};
  ChamaDLL(QStringLiteral("GeraRFDBinario"), a);
  AnalisaRetorno(true);
  const QString origem = a[4].Saida().trimmed();
  const QString destino = NomeArquivoPAF(data);
  // The copy is the file handed on: a missing source or a failed copy stops
  // here instead of leaving an old or no file under the fiscal name.
  if (origem.isEmpty() || !QFileInfo(origem).isFile())
    throw Exception(QStringLiteral("Arquivo %1 não foi gerado pela impressora fiscal.").arg(origem));
  if (QFileInfo::exists(destino) && !QFile::remove(destino))
    throw Exception(QStringLiteral("Impossível apagar o arquivo ") + destino);
  if (!QFile::copy(origem, destino))
    throw Exception(QStringLiteral("Não foi possível copiar o arquivo %1 para %2.").arg(origem, destino));
  arquivo = destino;
}

QHash<QString, QByteArray> TEcfElgin::Assinaturas() const {
  QHash<QString, QByteArray> genericas = TEcfBematech::AssinaturasGenericas();
  genericas.insert(QStringLiteral("VerificaZPendente"), "o");
  genericas.insert(QStringLiteral("LeituraMemoriaFiscalData"), "ppp");
  genericas.insert(QStringLiteral("LeituraMemoriaFiscalSerialReducao"), "ppp");
  genericas.insert(QStringLiteral("GeraRFDBinario"), "ppiip");
  QHash<QString, QByteArray> h;
  for (auto it = genericas.cbegin(); it != genericas.cend(); ++it) h.insert(DecoraNome(it.key()), it.value());
  return h;
}
