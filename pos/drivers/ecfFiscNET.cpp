#include "pos/drivers/ecfFiscNET.h"

#include <QDir>
#include <QFile>

#include "base/entrada.h"
#include "base/rotinas.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfElgin.h"
#include "pos/drivers/ecfPadroes.h"

namespace ecfFiscNET {

using num::Decimal;

const QString kSecao = QStringLiteral("ECF");
const QString kComunicacao = QStringLiteral("Erro de Comunicação com a Impressora Fiscal.");
const QString kSemForma = QStringLiteral("Descrição da forma de pagamento deve ser informada.");

// The blocking conditions of the indicator register, in the order shown.
struct Bit {
  int bit;
  const char* texto;
};
const Bit kBloqueios[] = {{3, "Relógio da impressora não OK"}, {4, "Sem Memória Fiscal"},
                          {5, "Dia Fechado"},                  {8, "Sem Papel"},
                          {9, "Mecanismo não OK"},             {14, "MFD Esgotada"},
                          {15, "Mecanismo Bloqueado"},         {16, "Gabinete Aberto"},
                          {17, "Memória Fiscal Esgotada"}};

// The command and the return of each register kind.
struct Registro {
  const char* tipo;
  const char* comando;
  const char* retorno;
};
const Registro kRegistros[] = {{"NomeTexto", "LeTexto", "ValorTexto"},
                               {"NomeData", "LeData", "ValorData"},
                               {"NomeHora", "LeHora", "ValorHora"},
                               {"NomeInteiro", "LeInteiro", "ValorInteiro"},
                               {"NomeDadoMonetario", "LeMoeda", "ValorMoeda"},
                               {"NomeIndicador", "LeIndicador", "ValorNumericoIndicador"}};

bool EhDinheiro(const QString& forma) { return forma.trimmed().compare(u"Dinheiro", Qt::CaseInsensitive) == 0; }

// An amount of a register or of a printed text: without "." (the printer's
// thousands separator), "," before the decimals.
std::optional<Decimal> Numero(QString texto) {
  texto = texto.trimmed();
  texto.remove(QLatin1Char('.'));
  return Decimal::DeTextoSimples(texto, QLatin1Char(','));
}

}  // namespace ecfFiscNET


TEcfFiscNET::TEcfFiscNET(const TEcfParams& params, TAmbienteEcf ambiente) : TEcf(std::move(ambiente)) {
  NomeDLL = QStringLiteral("DLLG2.DLL");
  ArquivoConfiguracao.clear();
  NomeLog = QStringLiteral("LogFiscNet.TXT");
  ArquivoRetorno = QStringLiteral("RETORNO.TXT");
  ControlaPorta = true;
  Mfd = true;
  Rede = false;
  LeConfiguracao(params);
  Inicializa(params);
  LeModelo();
  ChamaDLL(QStringLiteral("DLLG2_DefineTimeout"), {Arg::I(HandleDriver), Arg::I(30)});
}

TEcfFiscNET::~TEcfFiscNET() { Finaliza(); }

void TEcfFiscNET::LeConfiguracao(const TEcfParams& params) {
  using os::SettingsStore;
  const bool rede = TextoToBool(SettingsStore::ReadString(ecfFiscNET::kSecao, QStringLiteral("Rede"), QStringLiteral("N")));
  const bool servidor = TextoToBool(SettingsStore::ReadString(ecfFiscNET::kSecao, QStringLiteral("Servidor"), QStringLiteral("N")));
  if (rede && !servidor) SettingsStore::WriteString(ecfFiscNET::kSecao, QStringLiteral("mfd"), QStringLiteral("N"));
  Rede = false;
  // A station that never chose the emulator prints fiscally.
  Emulador = TextoToBool(SettingsStore::ReadString(ecfFiscNET::kSecao, QStringLiteral("Emulador"), ecfPadroes::EmuladorPadrao()));
  QString pasta = SettingsStore::ReadString(ecfFiscNET::kSecao, QStringLiteral("Path")).trimmed();
  if (pasta.isEmpty())
    throw Exception(QStringLiteral("Caminho para os arquivos de comando do ECF não foi informado no arquivo ") +
                    ArquivoConfiguracao);
  if (!pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\'))) pasta += QLatin1Char('/');
  PastaComandos = pasta;
  PortaDriver = Emulador ? QStringLiteral("Emul") : params.Porta;
}

void TEcfFiscNET::LeModelo() {
  MarcaTexto = LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("Marca")).trimmed();
  ModeloTexto = LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("Modelo")).trimmed();
  TipoTexto = LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("TipoECF")).trimmed();
  if (ModeloTexto.isEmpty()) throw Exception(QStringLiteral("Não foi possível obter o modelo da impressora."));
  if (ModeloTexto == u"PRT100 - FI") {
    CodigoModelo = '-';
    LetraModelo = QStringLiteral("2");
  } else if (ModeloTexto == u"Simulador V1.00" || ModeloTexto == u"URANO/1FIT LOGGER") {
    CodigoModelo = '.';
    LetraModelo = QStringLiteral("1");
  } else {
    throw Exception(QStringLiteral("Sistema não preparado para este modelo de impressora fiscal."));
  }
}

// ---- the protocol ------------------------------------------------------------------------

QStringList TEcfFiscNET::SeparaRetornos(const QString& texto) {
  QStringList itens;
  QString atual;
  bool aspas = false;
  for (const QChar c : texto) {
    if (c == u'"') {
      aspas = !aspas;
    } else if (c == u' ' && !aspas) {
      if (!atual.isEmpty()) itens << atual;
      atual.clear();
    } else if (c == u'#' && !aspas) {
    } else {
      atual += c;
    }
  }
  if (!atual.isEmpty()) itens << atual;
  return itens;
}

QString TEcfFiscNET::ValorDeRetorno(const QStringList& retornos, const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& r : retornos)
    if (r.startsWith(prefixo)) return r.mid(prefixo.size());
  return {};
}

void TEcfFiscNET::LimpaParams() { ChamaDLL(QStringLiteral("DLLG2_LimpaParams"), {Arg::I(HandleDriver)}); }

void TEcfFiscNET::AdicionaParam(const Param& p) {
  ChamaDLL(QStringLiteral("DLLG2_AdicionaParam"), {Arg::I(HandleDriver), Arg::T(p.nome), Arg::T(p.valor), Arg::I(p.tipo)});
}

QString TEcfFiscNET::TextoDLL(const QString& funcao, int tamanho) {
  const int codigo = UltimoRetorno;
  Args a{Arg::I(HandleDriver), Arg::B(tamanho), Arg::I(tamanho)};
  ChamaDLL(funcao, a);
  UltimoRetorno = codigo;
  return a[1].Saida();
}

void TEcfFiscNET::Executa(const QString& comando, const QList<Param>& params, int status, int verifica) {
  LimpaParams();
  if (status >= 0) VerificaIndicadores(status == 1);
  for (const Param& p : params) AdicionaParam(p);
  ChamaDLL(QStringLiteral("DLLG2_ExecutaComando"), {Arg::I(HandleDriver), Arg::T(comando)});
  if (verifica > 0) TrataRetorno(verifica == 2);
}

void TEcfFiscNET::TrataRetorno(bool geraErro) {
  if (UltimoRetorno == 0 || UltimoRetorno == -1) {
    // The library's own error is logged before the communication failure.
    try {
      VerificaErro(false);
    } catch (const Exception&) {
    }
    MostraErro(ecfFiscNET::kComunicacao, false, true);
  }
  VerificaErro(geraErro);
}

void TEcfFiscNET::VerificaErro(bool geraErro) {
  ChamaDLL(QStringLiteral("DLLG2_ObtemCodErro"), {Arg::I(HandleDriver)});
  const int codigo = UltimoRetorno;
  if (codigo <= 0) return;
  QString mensagem = QString::number(codigo) + QLatin1Char('-') + TextoDLL(QStringLiteral("DLLG2_ObtemNomeErro"), 256) +
                     QLatin1Char('\n') + TextoDLL(QStringLiteral("DLLG2_ObtemCircunstancia"), 1024);
  if (codigo == 8017) mensagem += QStringLiteral("\nTotal pago inferior ao total do cupom.");
  GravaLog(QStringLiteral("Status Impressora: "), {mensagem});
  if (codigo == 11010) throw EComunicationErrorEcf(ecfFiscNET::kComunicacao);
  if (geraErro) throw Exception(mensagem);
}

void TEcfFiscNET::VerificaIndicadores(bool poucoPapel) {
  LimpaParams();
  AdicionaParam({QStringLiteral("NomeInteiro"), QStringLiteral("Indicadores"), Texto});
  // A printer that cannot be asked is not a printer without conditions.
  const int r = ChamaDLL(QStringLiteral("DLLG2_ExecutaComando"), {Arg::I(HandleDriver), Arg::T(QStringLiteral("LeInteiro"))});
  if (r == 0 || r == -1) MostraErro(ecfFiscNET::kComunicacao, false, true);
  const qint64 indicadores =
      (QStringLiteral("0") + ValorDeRetorno(SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096)),
                                             QStringLiteral("ValorInteiro")))
          .toLongLong();
  QString texto;
  for (const ecfFiscNET::Bit& b : ecfFiscNET::kBloqueios)
    if (indicadores & (qint64(1) << b.bit)) texto += QLatin1Char('\n') + QString::fromUtf8(b.texto);
  const bool bloqueia = !texto.isEmpty();
  if (poucoPapel && NotificaPoucoPapel) {
    LimpaParams();
    AdicionaParam({QStringLiteral("NomeIndicador"), QStringLiteral("SensorPoucoPapel"), Texto});
    ChamaDLL(QStringLiteral("DLLG2_ExecutaComando"), {Arg::I(HandleDriver), Arg::T(QStringLiteral("LeIndicador"))});
    if (ValorDeRetorno(SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096)),
                       QStringLiteral("ValorNumericoIndicador")) == u"1")
      texto += QStringLiteral("\nPouco Papel");
  }
  if (!texto.isEmpty()) {
    GravaLog(QStringLiteral("Status Impressora: "), {texto});
    if (bloqueia) throw Exception(texto);
    const bool bloqueada = EntradaBloqueada();
    if (bloqueada) LiberaEntrada();
    ui::Ui().MessageBox(texto, QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONINFORMATION);
    if (bloqueada) BloqueiaEntrada();
  }
  LimpaParams();
}

QString TEcfFiscNET::LeInformacao(const QString& tipo, const QString& nome) {
  const ecfFiscNET::Registro* registro = nullptr;
  for (const ecfFiscNET::Registro& r : ecfFiscNET::kRegistros)
    if (tipo == QLatin1String(r.tipo)) registro = &r;
  if (!registro) throw Exception(QStringLiteral("Comando inválido!"));
  GravaLog(QStringLiteral("leInformacao"), {nome});
  Executa(QString::fromLatin1(registro->comando), {{tipo, nome, Texto}}, 0, 2);
  QString valor;
  if (UltimoRetorno == 0) {
    Retornos = SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096));
    valor = ValorDeRetorno(Retornos, QString::fromLatin1(registro->retorno));
    if (tipo == u"NomeDadoMonetario") valor.remove(QLatin1Char('.'));
  }
  GravaLog(QStringLiteral("leInformacao"), {valor});
  return valor;
}

int TEcfFiscNET::LeInteiro(const QString& nome) {
  return LeInformacao(QStringLiteral("NomeInteiro"), nome).trimmed().toInt();
}

num::Decimal TEcfFiscNET::LeMoeda(const QString& nome) {
  const QString t = LeInformacao(QStringLiteral("NomeDadoMonetario"), nome);
  const auto v = ecfFiscNET::Numero(t);
  if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(t));
  return *v;
}

bool TEcfFiscNET::Indicador(int bit) { return LeInteiro(QStringLiteral("Indicadores")) & (1 << bit); }

QStringList TEcfFiscNET::LeImpressao() {
  Executa(QStringLiteral("LeImpressao"), {}, 0, 2);
  const QString t = TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 1 << 20);
  return t.mid(16).chopped(t.size() > 16 ? 1 : 0).split(QStringLiteral("\r\n"));
}

void TEcfFiscNET::SalvaImpressao(const QString& arquivo) {
  TextoImpresso = LeImpressao();
  os::WriteTextLines(arquivo, TextoImpresso);
}

// ---- port and identity ----------------------------------------------------------------------

void TEcfFiscNET::AbrePorta() {
  int handle = -1;
  try {
    Args a{Arg::T(PortaDriver)};
    handle = ChamaDLL(QStringLiteral("DLLG2_IniciaDriver"), a);
  } catch (const Exception&) {
    handle = -1;
  }
  if (handle < 0) throw EComunicationErrorEcf(QStringLiteral("Erro ao Abrir a Porta de Comunicação"));
  HandleDriver = handle;
  PortaAberta = true;
}

void TEcfFiscNET::FechaPorta() {
  ChamaDLL(QStringLiteral("DLLG2_EncerraDriver"), {Arg::I(HandleDriver)});
  PortaAberta = false;
}

QString TEcfFiscNET::NumeroSerie() {
  if (!ObterNumeroSerie && !NumeroSerieLido.isEmpty()) return NumeroSerieLido;
  NumeroSerieLido = LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("NumeroSerieECF")).trimmed();
  return NumeroSerieLido;
}

bool TEcfFiscNET::ReducaoZPendente() { return Indicador(7); }

QString TEcfFiscNET::ContadorCupomFiscal() { return QString::number(LeInteiro(QStringLiteral("CCF"))); }
QString TEcfFiscNET::NumeroCupom() { return QString::number(LeInteiro(QStringLiteral("COO"))); }
QString TEcfFiscNET::NumeroOperacoesNaoFiscais() { return QString::number(LeInteiro(QStringLiteral("GNF"))); }
QString TEcfFiscNET::ContadorComprovantesCredito() { return QString::number(LeInteiro(QStringLiteral("CDC"))); }

QString TEcfFiscNET::ContadorRelatoriosGerenciais() {
  // The register that counts management reports is named by the station:
  // answering another counter would put a wrong figure in the fiscal files.
  const QString registro = os::SettingsStore::ReadString(ecfFiscNET::kSecao, QStringLiteral("RegistradorGRG")).trimmed();
  if (registro.isEmpty())
    throw Exception(QStringLiteral("O registrador do contador de relatórios gerenciais da impressora fiscal não está "
                                   "configurado (ECF, RegistradorGRG)."));
  return QString::number(LeInteiro(registro));
}

num::Decimal TEcfFiscNET::SubTotal() { return LeMoeda(QStringLiteral("TotalDocLiquido")); }

num::Decimal TEcfFiscNET::GrandeTotal() { return LeMoeda(QStringLiteral("GT")).Arredonda(2); }

bool TEcfFiscNET::CupomAberto() {
  const bool aberto = Indicador(10);
  GravaLog(QStringLiteral("CupomAberto"), {aberto ? QStringLiteral("S") : QStringLiteral("N")});
  return aberto;
}

QDateTime TEcfFiscNET::DataHoraImpressora() {
  const QString data = LeInformacao(QStringLiteral("NomeData"), QStringLiteral("Data")).trimmed();
  const QString texto = data + QLatin1Char(' ') + LeInformacao(QStringLiteral("NomeHora"), QStringLiteral("Hora")).trimmed();
  const QDateTime d = QDateTime::fromString(texto, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  return d.isValid() ? d : QDateTime();
}

int TEcfFiscNET::NumeroReducoes() {
  bool ok = false;
  const int n = LeInformacao(QStringLiteral("NomeInteiro"), QStringLiteral("CRZ")).trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Erro obtendo o número da última redução Z."));
  return n;
}

QString TEcfFiscNET::DadosUltimaReducao() {
  return LeInformacao(QStringLiteral("NomeTexto"), QStringLiteral("DadosUltimaReducaoZ"));
}

num::Decimal TEcfFiscNET::GrandeTotalUltimaReducao() {
  bool ok = false;
  const qint64 v = DadosUltimaReducao().mid(2, 18).trimmed().toLongLong(&ok);
  return ok ? Decimal::DeUnidades(v, 2) : Decimal();
}

bool TEcfFiscNET::IndicadorUltimaReducao() { return DadosUltimaReducao().left(2) == u"01"; }

QDate TEcfFiscNET::DataUltimaReducao() { return LeDataCurta(DadosUltimaReducao().mid(582, 6)); }

// ---- tables ------------------------------------------------------------------------------------

std::unique_ptr<TAliquotas> TEcfFiscNET::LeAliquotas(bool geraErro) {
  QStringList codigos;
  for (int c = 0; c <= 15; ++c) {
    Executa(QStringLiteral("LeAliquota"), {{QStringLiteral("CodAliquotaProgramavel"), QString::number(c), Inteiro}}, 0, 1);
    QString codigo = QStringLiteral("T0000");
    if (SemErro()) {
      const QStringList r = SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096));
      QString percentual = ValorDeRetorno(r, QStringLiteral("PercentualAliquota"));
      const qsizetype virgula = percentual.indexOf(QLatin1Char(','));
      if (virgula >= 0) percentual.remove(virgula, 1);
      const bool icms = (ValorDeRetorno(r, QStringLiteral("AliquotaICMS")) + QLatin1Char('Y')).startsWith(u'Y');
      codigo = (icms ? QStringLiteral("T") : QStringLiteral("S")) + percentual.rightJustified(4, QLatin1Char('0'));
    }
    if (codigo != u"T0000" && codigo != u"S0000") codigos << codigo;
  }
  if (codigos.isEmpty()) {
    const QString msg = QStringLiteral("A impressora fiscal não tem nenhuma alíquota cadastrada.");
    if (geraErro) throw Exception(msg);
    ui::MessageDlg(msg, ui::MsgDlgType::Warning, ui::mbOK);
    return nullptr;
  }
  auto tabela = std::make_unique<TAliquotas>();
  for (const QString& c : codigos) tabela->Adiciona(c);
  return tabela;
}

void TEcfFiscNET::ProgramaAliquota(const QString& aliquota, int tipo) {
  const QString codigo = (tipo == 0 ? QStringLiteral("T") : QStringLiteral("S")) + aliquota;
  if (TemAliquotas() && Aliquotas().Existe(codigo)) return;
  GravaLog(QStringLiteral("DefineAliquota"), {aliquota, tipo});
  Executa(QStringLiteral("DefineAliquota"),
          {{QStringLiteral("PercentualAliquota"), aliquota, Valor},
           {QStringLiteral("AliquotaICMS"), tipo == 0 ? QStringLiteral("T") : QStringLiteral("F"), Logico}},
          0, 2);
  // Read again so that the rate just programmed can be sold.
  if (auto nova = LeAliquotas(false); nova && TemAliquotas()) Aliquotas() = *nova;
}

const QStringList& TEcfFiscNET::LeFormasPagamento() {
  FormasPagamento.clear();
  FormasPagamentoTEF.clear();
  for (int c = -2; c <= 14; ++c) {
    Executa(QStringLiteral("LeMeioPagamento"), {{QStringLiteral("CodMeioPagamentoProgram"), QString::number(c), Inteiro}},
            0, 1);
    const QStringList r = SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096));
    const QString nome = ValorDeRetorno(r, QStringLiteral("NomeMeioPagamento")).trimmed();
    if (nome.isEmpty()) continue;
    FormasPagamento << nome.toUpper();
    FormasPagamentoTEF << (ValorDeRetorno(r, QStringLiteral("PermiteVinculado")) == u"Y" ? QStringLiteral("S")
                                                                                         : QStringLiteral("N"));
  }
  GravaLog(QStringLiteral("VerificaFormasPagamentoMFD"), {FormasPagamento.join(QLatin1Char(','))});
  formasCarregadas_ = true;
  return FormasPagamento;
}

void TEcfFiscNET::ProgramaFormaPagamento(const QString& forma) {
  GravaLog(QStringLiteral("DefineMeioPagamento"), {forma});
  if (ecfFiscNET::EhDinheiro(forma) || ExisteFormaPagamento(forma))
    throw Exception(QStringLiteral("Forma de pagamento já cadastrada"));
  Executa(QStringLiteral("DefineMeioPagamento"),
          {{QStringLiteral("NomeMeioPagamento"), forma, Texto}, {QStringLiteral("PermiteVinculado"), QStringLiteral("Y"), Logico}},
          0, 2);
  formasCarregadas_ = false;
}

const QStringList& TEcfFiscNET::TotalizadoresNaoFiscais() {
  if (totalizadoresLidos_) return totalizadores_;
  QStringList nomes;
  for (int c = 0; c <= 14; ++c) {
    Executa(QStringLiteral("LeNaoFiscal"), {{QStringLiteral("CodNaoFiscal"), QString::number(c), Inteiro}}, 0, 1);
    const QString nome =
        ValorDeRetorno(SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096)), QStringLiteral("NomeNaoFiscal"));
    if (!nome.isEmpty()) nomes << nome;
  }
  const QString juntos = nomes.join(QLatin1Char(','));
  GravaLog(QStringLiteral("VerificaTotalizadoresNaoFiscais"), {juntos});
  totalizadores_.clear();
  for (const QString& n : juntos.split(QLatin1Char(',')))
    if (!n.trimmed().isEmpty()) totalizadores_ << n.trimmed();
  totalizadoresLidos_ = true;
  return totalizadores_;
}

int TEcfFiscNET::NomeiaTotalizadorNaoFiscal(const QString& nome) {
  if (TotalizadoresNaoFiscais().contains(nome, Qt::CaseInsensitive)) return 0;
  if (nome.size() >= 20)
    throw Exception(
        QStringLiteral("A descrição do tipo de título para recebimento\r\nTEF deve conter no máximo 19 caracteres."));
  try {
    GravaLog(QStringLiteral("DefineNaoFiscal"), {nome});
    QList<Param> p{{QStringLiteral("NomeNaoFiscal"), nome, Texto}};
    if (nome.compare(u"Sangria", Qt::CaseInsensitive) == 0) p.append({QStringLiteral("TipoNaoFiscal"), QStringLiteral("N"), Logico});
    Executa(QStringLiteral("DefineNaoFiscal"), p, 0, 2);
  } catch (const Exception&) {
    throw Exception(QStringLiteral("Não foi possível cadastrar o totalizador ") + nome +
                    QStringLiteral("\r\nEsta operação só pode ser executada após uma Redução Z"));
  }
  totalizadores_ << nome;
  return 0;
}

int TEcfFiscNET::IndiceRelatorioGerencial(const QString& nome) {
  if (NomesGerenciais.isEmpty()) {
    QStringList nomes;
    for (int c = 0; c <= 19; ++c) {
      Executa(QStringLiteral("LeGerencial"), {{QStringLiteral("CodGerencial"), QString::number(c), Inteiro}}, 0, 1);
      const QString n = ValorDeRetorno(SeparaRetornos(TextoDLL(QStringLiteral("DLLG2_ObtemRetornos"), 4096)),
                                       QStringLiteral("NomeGerencial"));
      if (!n.isEmpty()) nomes << n;
    }
    for (const QString& n : nomes.join(QLatin1Char(',')).split(QLatin1Char(','))) {
      const QString t = n.left(30).trimmed();
      if (!t.isEmpty()) NomesGerenciais << t;
    }
  }
  return static_cast<int>(NomesGerenciais.indexOf(nome));
}

void TEcfFiscNET::NomeiaRelatorioGerencial(const QString& nome) {
  if (IndiceRelatorioGerencial(nome) >= 0) return;
  Executa(QStringLiteral("DefineGerencial"), {{QStringLiteral("NomeGerencial"), nome, Texto}}, 0, 1);
  NomesGerenciais.clear();
}

// ---- set-up ---------------------------------------------------------------------------------------

void TEcfFiscNET::ProgramaHorarioVerao() {
  LimpaParams();
  VerificaIndicadores(false);
  const QString atual = LeInformacao(QStringLiteral("NomeIndicador"), QStringLiteral("HorarioVerao")).trimmed();
  // The read's own parameter stays in the list before the new one.
  AdicionaParam({QStringLiteral("EntradaHV"), atual == u"0" ? QStringLiteral("1") : QStringLiteral("0"), Inteiro});
  ChamaDLL(QStringLiteral("DLLG2_ExecutaComando"), {Arg::I(HandleDriver), Arg::T(QStringLiteral("AcertaHorarioVerao"))});
  TrataRetorno(true);
}

void TEcfFiscNET::ProgramaMoeda(const QString& singular, const QString& plural) {
  if (singular.isEmpty()) throw Exception(QStringLiteral("Informe o nome da moeda (Singular)"));
  if (plural.isEmpty()) throw Exception(QStringLiteral("Informe o nome da moeda (Plural)"));
  for (const auto& [registro, nome] : {std::pair{QStringLiteral("NomeMoedaSingular"), singular},
                                       std::pair{QStringLiteral("NomeMoedaPlural"), plural}})
    Executa(QStringLiteral("EscreveTexto"),
            {{QStringLiteral("NomeTexto"), registro, Texto}, {QStringLiteral("ValorTexto"), nome, Texto}}, 0, 2);
}

void TEcfFiscNET::AcionaGuilhotina() {
  Executa(QStringLiteral("CortaPapel"), {{QStringLiteral("TipoCorte"), QStringLiteral("1"), Inteiro}}, 0, 2);
}

void TEcfFiscNET::AvancaPapel() {
  Executa(QStringLiteral("AvancaPapel"), {{QStringLiteral("Avanco"), QStringLiteral("200"), Inteiro}}, 0, 2);
}

// ---- the coupon ------------------------------------------------------------------------------------

void TEcfFiscNET::AbreCupom(const QString& documento, const QString& nome, const QString& endereco) {
  // The customer's document, name and address stay out of the log.
  GravaLog(QStringLiteral("AbreCupom"), {MascaraDocumento(documento), Mascara(nome), Mascara(endereco)});
  QList<Param> p;
  if (!documento.isEmpty()) p.append({QStringLiteral("IdConsumidor"), documento, Texto});
  Executa(QStringLiteral("AbreCupomFiscal"), p, 1, 2);
}

void TEcfFiscNET::VendeItem(TEcfItem& item) {
  auto recusa = [](const char* texto) { throw Exception(QString::fromUtf8(texto)); };
  if (item.Codigo.isEmpty()) recusa("Código do item deve ser informado");
  if (item.Codigo.size() > 48) recusa("Tamanho máximo para código do produto excedido.\r\nO limite é 48 caracteres.");
  if (item.Descricao.isEmpty()) recusa("Descrição do item deve ser informada");
  if (item.Descricao.size() > 200)
    recusa("Tamanho máximo para descrição do produto excedido.\r\nO limite é 200 caracteres.");
  if (item.Codigo == item.Descricao) recusa("Código e Descrição do produto não podem ser iguais.");
  ValidaValoresItem(item);
  // A code the printer cannot take as a number is refused before the sale.
  const QString codigo = TEcfElgin::CodigoItem(item.Codigo);

  QString tributo;
  switch (item.TipoTributacao) {
    case 0: tributo = IntToStrZero(IndiceAliquotaItem(item).toInt() - 1, 2); break;
    case 1: tributo = item.ServicoISS ? QStringLiteral("-12") : QStringLiteral("-3"); break;
    case 2: tributo = item.ServicoISS ? QStringLiteral("-11") : QStringLiteral("-2"); break;
    default: tributo = item.ServicoISS ? QStringLiteral("-13") : QStringLiteral("-4"); break;
  }
  const QString quantidade = ValorComSeparador(item.Quantidade, 3);
  const QString preco = ValorComSeparador(item.ValorUnitario.Arredonda(item.PrecoTresDecimais == 1 ? 3 : 2), 3);
  const QString ajuste = ValorComSeparador(item.ValorAjuste);
  const QString zero = ValorComSeparador(Decimal());
  const bool temAjuste = item.ValorAjuste > Decimal();
  const QString acrescimo = temAjuste && !item.Desconto ? ajuste : zero;
  const QString desconto = temAjuste && item.Desconto ? ajuste : zero;
  if (item.Unidade.isEmpty()) item.Unidade = QStringLiteral("UN");
  GravaLog(QStringLiteral("VendeItemDepartamento"),
           {item.Codigo, item.Descricao, tributo, preco, quantidade, acrescimo, desconto, item.Unidade});
  QString nome = item.Descricao;
  nome.remove(QLatin1Char('"'));
  Executa(QStringLiteral("VendeItem"),
          {{QStringLiteral("CodAliquota"), tributo, Codigo},
           {QStringLiteral("CodProduto"), codigo, Texto},
           {QStringLiteral("NomeProduto"), nome, Texto},
           {QStringLiteral("PrecoUnitario"), preco, Valor},
           {QStringLiteral("Quantidade"), quantidade, Valor},
           {QStringLiteral("Unidade"), item.Unidade, Texto}},
          1, 2);
  if (temAjuste)
    Executa(QStringLiteral("AcresceItemFiscal"),
            {{QStringLiteral("Cancelar"), QStringLiteral("FALSE"), Logico},
             {QStringLiteral("ValorAcrescimo"), item.Desconto ? QStringLiteral("-") + ajuste : ajuste, Valor}},
            -1, 2);
}

void TEcfFiscNET::CancelaItem(int numero) {
  if (numero > 999) throw Exception(QStringLiteral("Número do item a ser cancelado deve ser informado entre 1 e 999"));
  GravaLog(QStringLiteral("CancelaItemGenerico"), {numero});
  QList<Param> p;
  if (numero >= 1) p.append({QStringLiteral("NumItem"), QString::number(numero), Inteiro});
  Executa(QStringLiteral("CancelaItemFiscal"), p, 0, 2);
}

void TEcfFiscNET::IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor) {
  const bool desconto = tipoAjuste == 1;
  const QString texto = ValorComSeparador(desconto ? -valor : valor);
  GravaLog(QStringLiteral("IniciaFechamentoCupom"),
           {desconto ? QStringLiteral("D") : QStringLiteral("A"), tipoValor == 1 ? QStringLiteral("$") : QStringLiteral("%"),
            texto});
  if (valor.Zero()) return;
  Executa(QStringLiteral("AcresceSubtotal"),
          {{QStringLiteral("Cancelar"), QStringLiteral("FALSE"), Logico},
           {tipoValor == 1 ? QStringLiteral("ValorAcrescimo") : QStringLiteral("ValorPercentual"), texto, Valor}},
          1, 2);
}

void TEcfFiscNET::PagaCupom(const QString& forma, const QString& valor) {
  QList<Param> p;
  if (ecfFiscNET::EhDinheiro(forma))
    p.append({QStringLiteral("CodMeioPagamento"), QStringLiteral("-2"), Codigo});
  else
    p.append({QStringLiteral("NomeMeioPagamento"), forma, Texto});
  p.append({QStringLiteral("Valor"), valor, Valor});
  Executa(QStringLiteral("PagaCupom"), p, 1, 2);
}

void TEcfFiscNET::EfetuaPagamentos(TEcfPagamentos& pagamentos) {
  ++emPagamento_;
  struct Fim {
    int& n;
    ~Fim() { --n; }
  } fim{emPagamento_};
  for (int i = 0; i < pagamentos.Quantidade(); ++i) {
    TEcfPagamento& p = pagamentos.Pagamento(i);
    if (p.Valor <= Decimal())
      throw Exception(QStringLiteral("O valor pago da forma de pagamento deve ser maior que ZERO."));
    const QString forma = p.Descricao.left(16).trimmed();
    if (forma.isEmpty()) throw Exception(QStringLiteral("A descrição da forma de pagamento deve ser informada."));
    if (!ecfFiscNET::EhDinheiro(forma) && !ExisteFormaPagamento(forma))
      throw Exception(QStringLiteral("A forma de pagamento [ %1 ] não está cadastrada na impressora fiscal.\rObs.: Não "
                                     "cadastre formas de pagamentos desnecessárias,\rpois a impressora possui um limite "
                                     "de 20 formas de pagamento.")
                          .arg(forma));
    if (TempoEntrePagamentos > 0) Dorme(TempoEntrePagamentos);
    const QString valor = ValorComSeparador(p.Valor);
    GravaLog(QStringLiteral("EfetuaFormaPagamento"), {forma, valor});
    PagaCupom(forma, valor);
    p.CRZ = NumeroReducoes() + 1;
    p.CCF = ContadorCupomFiscal().toInt();
    p.COO = NumeroCupom().toInt();
    p.Data = DataHoraImpressora().date();
    if (OnPagamento) OnPagamento(p);
  }
}

void TEcfFiscNET::EncerraDocumento(bool geraErro, const QStringList& linhas, bool comLinhas) {
  QList<Param> p;
  if (comLinhas) {
    if (linhas.size() > 10)
      throw Exception(QStringLiteral("Limite de 10 linhas para a observação do cupom fiscal foi excedido:\r\n") +
                      linhas.join(QStringLiteral("\r\n")));
    p.append({QStringLiteral("TextoPromocional"), linhas.join(QStringLiteral("\r\n")), Texto});
  }
  Executa(QStringLiteral("EncerraDocumento"), p, 1, geraErro ? 2 : 1);
  const int erro = UltimoRetorno;
  if (erro == 0) {
    AvancaPapel();
    AcionaGuilhotina();
  }
  UltimoRetorno = erro;
}

void TEcfFiscNET::TerminaFechamentoCupom(const QStringList& mensagem) {
  GravaLog(QStringLiteral("TerminaFechamentoCupom"), {mensagem.join(QStringLiteral("\r\n"))});
  EncerraDocumento(true, mensagem, true);
}

void TEcfFiscNET::FechaCupomResumido(const QString& forma, const QString& mensagem) {
  if (forma.isEmpty()) throw Exception(ecfFiscNET::kSemForma);
  ++emPagamento_;
  struct Fim {
    int& n;
    ~Fim() { --n; }
  } fim{emPagamento_};
  PagaCupom(forma, ValorComSeparador(SubTotal()));
  EncerraDocumento(true, mensagem.split(QStringLiteral("\r\n")), true);
}

void TEcfFiscNET::CancelaCupom() {
  if (!FlagFiscal(4)) throw Exception(QStringLiteral("Cancelamento não permitido."));
  GravaLog(QStringLiteral("CancelaCupom"), {QString()});
  Executa(QStringLiteral("CancelaCupom"), {}, 1, 2);
  AvancaPapel();
  AcionaGuilhotina();
  if (OnCancelaCupom) OnCancelaCupom();
}

void TEcfFiscNET::CupomAdicional() {
  Executa(QStringLiteral("ImprimeCupomAdicional"), {}, 0, 0);
  GravaLog(QStringLiteral("CupomAdicionalMFD"), {QString()});
  TrataRetorno(true);
  AvancaPapel();
  AcionaGuilhotina();
}

// ---- non-fiscal documents and cash -----------------------------------------------------------------

void TEcfFiscNET::NaoFiscal(const QString& totalizador, Decimal valor) {
  Executa(QStringLiteral("EmiteItemNaoFiscal"),
          {{QStringLiteral("NomeNaoFiscal"), totalizador, Texto}, {QStringLiteral("Valor"), ValorComSeparador(valor), Valor}},
          1, 2);
}

void TEcfFiscNET::RecebimentoNaoFiscal(TEcfPagamento& pagamento) {
  if (pagamento.Totalizador.isEmpty()) throw Exception(QStringLiteral("Totalizador deve ser informado."));
  if (pagamento.Descricao.isEmpty()) throw Exception(ecfFiscNET::kSemForma);
  pagamento.Descricao = pagamento.Descricao.left(16);
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor do recebimento não fiscal deve ser informado."));
  ++emPagamento_;
  struct Fim {
    int& n;
    ~Fim() { --n; }
  } fim{emPagamento_};
  if (!TotalizadoresNaoFiscais().contains(pagamento.Totalizador, Qt::CaseInsensitive))
    NomeiaTotalizadorNaoFiscal(pagamento.Totalizador);
  GravaLog(QStringLiteral("EmiteItemNaoFiscal"), {pagamento.Totalizador, ValorComSeparador(pagamento.Valor)});
  NaoFiscal(pagamento.Totalizador, pagamento.Valor);
  PagaCupom(pagamento.Descricao, ValorComSeparador(pagamento.Valor));
  EncerraDocumento(true, {}, false);
}

void TEcfFiscNET::Sangria(Decimal valor) {
  NomeiaTotalizadorNaoFiscal(QStringLiteral("Sangria"));
  QString nome = QStringLiteral("Sangria");
  for (const QString& n : TotalizadoresNaoFiscais())
    if (n.compare(nome, Qt::CaseInsensitive) == 0) nome = n;
  GravaLog(nome, {ValorComSeparador(valor)});
  NaoFiscal(nome, valor);
  EncerraDocumento(true, {}, false);
}

void TEcfFiscNET::Suprimento(const QString& forma, Decimal valor) {
  NomeiaTotalizadorNaoFiscal(QStringLiteral("Suprimento"));
  QString nome = QStringLiteral("Suprimento");
  for (const QString& n : TotalizadoresNaoFiscais())
    if (n.compare(nome, Qt::CaseInsensitive) == 0) nome = n;
  QString meio = forma;
  if (!ecfFiscNET::EhDinheiro(forma)) {
    if (!ExisteFormaPagamento(forma)) throw Exception(QStringLiteral("Forma de pagamento não cadastrada: ") + forma);
    for (const QString& f : FormasPagamento)
      if (f.compare(forma.trimmed(), Qt::CaseInsensitive) == 0) meio = f;
  }
  GravaLog(QStringLiteral("EncerraDocumento"), {nome, meio, ValorComSeparador(valor)});
  NaoFiscal(nome, valor);
  PagaCupom(meio, ValorComSeparador(valor));
  EncerraDocumento(true, {}, false);
}

void TEcfFiscNET::ImprimeTexto(const QString& texto) {
  if (texto.isEmpty()) return;
  Executa(QStringLiteral("ImprimeTexto"), {{QStringLiteral("TextoLivre"), texto, Texto}}, 0, 0);
}

bool TEcfFiscNET::EnviaLinhas(QStringList& linhas, const QString& vazio, bool remove, bool abre) {
  if (linhas.isEmpty()) throw Exception(vazio);
  if (remove)
    for (QString& l : linhas) l = RemoveAcentos(l);
  if (abre) {
    GravaLog(QStringLiteral("RelatorioGerencial"), {linhas.join(QStringLiteral("\r\n"))});
    if (!Indicador(10))
      Executa(QStringLiteral("AbreGerencial"), {{QStringLiteral("CodGerencial"), QStringLiteral("0"), Inteiro}}, 1, 2);
  }
  QString bloco;
  for (int i = 0; i < linhas.size(); ++i) {
    if (linhas[i].isEmpty()) linhas[i] = QStringLiteral(" ");
    bloco += PreencheDireita(linhas[i], ColunasRelatorio, QLatin1Char(' '));
    if (i % 3 == 0 || i == linhas.size() - 1) {
      if (!abre) GravaLog(QStringLiteral("ImprimeTexto"), {bloco});
      ImprimeTexto(bloco);
      TrataRetorno(true);
      bloco.clear();
    }
  }
  return SemErro();
}

bool TEcfFiscNET::RelatorioGerencial(QStringList& linhas) {
  return EnviaLinhas(linhas, QStringLiteral("Relatório vazio"), true, true);
}

bool TEcfFiscNET::UsaComprovanteVinculado(QStringList& linhas) {
  return EnviaLinhas(linhas, QStringLiteral("Comprovante vazio"), false, false);
}

bool TEcfFiscNET::AbreRelatorioGerencial(const QString& indice) {
  Executa(QStringLiteral("AbreGerencial"), {{QStringLiteral("CodGerencial"), indice, Inteiro}}, 0, 2);
  GravaLog(QStringLiteral("AbreGerencial"), {indice});
  return SemErro();
}

bool TEcfFiscNET::FechaRelatorioGerencial() {
  const int tipo = LeInteiro(QStringLiteral("TipoDocEmEmissao"));
  if (tipo < 12 || tipo > 15) return false;
  GravaLog(QStringLiteral("EncerraDocumento"), {QString()});
  EncerraDocumento(false, {}, false);
  return SemErro();
}

bool TEcfFiscNET::AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo) {
  if (pagamento.Descricao.isEmpty())
    throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada"));
  pagamento.Descricao = pagamento.Descricao.left(16);
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor para a forma de pagamento deve ser informada"));
  if (coo.isEmpty()) throw Exception(QStringLiteral("Número do cupom deve ser informado"));
  const QString valor = ValorComSeparador(pagamento.Valor);
  Executa(QStringLiteral("AbreCreditoDebito"),
          {{QStringLiteral("COO"), coo, Documento},
           {QStringLiteral("NomeMeioPagamento"), pagamento.Descricao, Texto},
           {QStringLiteral("Valor"), valor, Valor}},
          1, 0);
  GravaLog(QStringLiteral("AbreCreditoDebito"), {pagamento.Descricao, valor, coo});
  TrataRetorno(true);
  return SemErro();
}

bool TEcfFiscNET::GavetaAberta() {
  const bool aberta = LeInformacao(QStringLiteral("NomeIndicador"), QStringLiteral("SensorGaveta")).trimmed() == u"1";
  GravaLog(QStringLiteral("VerificaEstadoGaveta"), {aberta ? 1 : 0});
  return aberta;
}

void TEcfFiscNET::AcionaGaveta() { Executa(QStringLiteral("AbreGaveta"), {}, 0, 2); }

bool TEcfFiscNET::LeituraX() {
  GravaLog(QStringLiteral("LeituraX"), {QString()});
  Executa(QStringLiteral("EmiteLeituraX"), {}, 1, 2);
  AvancaPapel();
  AcionaGuilhotina();
  return true;
}

void TEcfFiscNET::ReducaoZ() {
  GravaLog(QStringLiteral("ReducaoZ"), {QString()});
  // A reduction the printer refused is a failure, not a reduction made.
  Executa(QStringLiteral("EmiteReducaoZ"), {}, 1, 2);
}

bool TEcfFiscNET::FlagFiscal(int tipo) {
  switch (tipo) {
    case 0: return Indicador(10);
    case 1: return LeInteiro(QStringLiteral("EstadoFiscal")) & (1 << 3);
    case 2: return LeInformacao(QStringLiteral("NomeIndicador"), QStringLiteral("HorarioVerao")).trimmed().toInt() > 0;
    case 3: return Indicador(5);
    case 4: {
      if (Indicador(10)) return true;
      const int ultimo = LeInteiro(QStringLiteral("TipoUltimoDocEmitido"));
      return ultimo == 3 || ultimo == 10;
    }
    case 5: {
      const int v = LeInteiro(QStringLiteral("Indicadores"));
      return (v & (1 << 17)) || (v & (1 << 14));
    }
    default: return false;
  }
}

// ---- readings ------------------------------------------------------------------------------------------

namespace ecfFiscNET {

QList<TEcfFiscNET::Param> Datas(QDate inicial, QDate final_) {
  return {{QStringLiteral("DataFinal"), final_.toString(QStringLiteral("dd/MM/yyyy")), TEcfFiscNET::Data},
          {QStringLiteral("DataInicial"), inicial.toString(QStringLiteral("dd/MM/yyyy")), TEcfFiscNET::Data}};
}

TEcfFiscNET::Param Simplificada(const QString& tipo) {
  return {QStringLiteral("LeituraSimplificada"), tipo == u"s" ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
          TEcfFiscNET::Logico};
}

}  // namespace ecfFiscNET

void TEcfFiscNET::GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                            QDate dataFinal) {
  if (!dataInicial.isValid() || !dataFinal.isValid()) throw Exception(QStringLiteral("Informe a data inicial e final."));
  if (dataFinal < dataInicial) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial."));
  QList<Param> p = ecfFiscNET::Datas(dataInicial, dataFinal);
  p << Param{QStringLiteral("Destino"), QStringLiteral("S"), Texto} << ecfFiscNET::Simplificada(tipo);
  Executa(QStringLiteral("EmiteLeituraMF"), p, 0, 2);
  SalvaImpressao(arquivoDestino);
}

void TEcfFiscNET::GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                               const QString& arquivoDestino) {
  if (reducaoInicial <= 0 || reducaoFinal <= 0)
    throw Exception(QStringLiteral("A redução inicial e final devem ser maiores que ZERO."));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("A redução final deve ser maior ou igual a redução inicial."));
  Executa(QStringLiteral("EmiteLeituraMF"),
          {{QStringLiteral("ReducaoFinal"), QString::number(reducaoFinal), Inteiro},
           {QStringLiteral("ReducaoInicial"), QString::number(reducaoInicial), Inteiro},
           {QStringLiteral("Destino"), QStringLiteral("S"), Texto},
           ecfFiscNET::Simplificada(tipo)},
          0, 2);
  SalvaImpressao(arquivoDestino);
}

void TEcfFiscNET::ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) {
  if (!dataInicial.isValid() || !dataFinal.isValid())
    throw Exception(QStringLiteral("Informe a data inicial e data final"));
  if (dataFinal < dataInicial) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial"));
  QList<Param> p = ecfFiscNET::Datas(dataInicial, dataFinal);
  p << Param{QStringLiteral("Destino"), QStringLiteral("I"), Texto} << ecfFiscNET::Simplificada(tipo);
  Executa(QStringLiteral("EmiteLeituraMF"), p, 1, 0);
  GravaLog(QStringLiteral("LeituraMemoriaFiscalData"), {DataTexto(dataInicial), DataTexto(dataFinal)});
  TrataRetorno(true);
  AvancaPapel();
  AcionaGuilhotina();
}

void TEcfFiscNET::ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo) {
  if (reducaoInicial == 0 || reducaoFinal == 0)
    throw Exception(QStringLiteral("Informe o número da redução inicial e da redução final"));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("O número da redução final deve ser maior ou igual a redução inicial"));
  Executa(QStringLiteral("EmiteLeituraMF"),
          {{QStringLiteral("ReducaoFinal"), QString::number(reducaoFinal), Inteiro},
           {QStringLiteral("ReducaoInicial"), QString::number(reducaoInicial), Inteiro},
           {QStringLiteral("Destino"), QStringLiteral("I"), Texto},
           ecfFiscNET::Simplificada(tipo)},
          1, 0);
  GravaLog(QStringLiteral("LeituraMemoriaFiscalReducao"), {reducaoInicial, reducaoFinal});
  TrataRetorno(true);
}

void TEcfFiscNET::DownloadMFDPorData(QDate, QDate) { throw Exception(QStringLiteral("Não suportado pelo ECF")); }
void TEcfFiscNET::DownloadMFDPorCOO(int, int) { throw Exception(QStringLiteral("Não suportado pelo ECF")); }

void TEcfFiscNET::FormataMFDPorCOO(int cooInicial, int cooFinal) {
  const int proprietarios = LeInteiro(QStringLiteral("ContadorProprietarios"));
  Executa(QStringLiteral("EmiteLeituraFitaDetalhe"),
          {{QStringLiteral("COOInicial"), QString::number(cooInicial), Documento},
           {QStringLiteral("COOFinal"), QString::number(cooFinal), Documento},
           {QStringLiteral("Destino"), QStringLiteral("S"), Texto},
           {QStringLiteral("Proprietario"), QString::number(proprietarios), Inteiro}},
          0, 2);
  SalvaImpressao(QDir(PastaPrograma).filePath(QStringLiteral("MFD.TXT")));
}

void TEcfFiscNET::FormataMFDPorData(QDate dataInicial, QDate dataFinal) {
  QList<Param> p{{QStringLiteral("DataInicial"), DataTexto(dataInicial), Data},
                 {QStringLiteral("DataFinal"), DataTexto(dataFinal), Data},
                 {QStringLiteral("Destino"), QStringLiteral("S"), Texto}};
  Executa(QStringLiteral("EmiteLeituraFitaDetalhe"), p, 0, 2);
  SalvaImpressao(QDir(PastaPrograma).filePath(QStringLiteral("MFD.TXT")));
}

// ---- totals of the day ------------------------------------------------------------------------------------

num::Decimal TEcfFiscNET::TotalNaoFiscal(const QString& nome) {
  const qsizetype i = TotalizadoresNaoFiscais().indexOf(nome, Qt::CaseInsensitive);
  if (i < 0) return {};
  return ecfFiscNET::Numero(LeInformacao(QStringLiteral("NomeDadoMonetario"), QStringLiteral("TotalDiaNaoFiscal[%1]").arg(i)))
      .value_or(Decimal());
}

num::Decimal TEcfFiscNET::TotalSuprimento() { return TotalNaoFiscal(QStringLiteral("Suprimento")); }
num::Decimal TEcfFiscNET::TotalSangria() { return TotalNaoFiscal(QStringLiteral("Sangria")); }

num::Decimal TEcfFiscNET::TotalTroco() {
  return ecfFiscNET::Numero(LeInformacao(QStringLiteral("NomeDadoMonetario"), QStringLiteral("TotalDiaTroco"))).value_or(Decimal());
}

num::Decimal TEcfFiscNET::TotalDinheiro() {
  return ecfFiscNET::Numero(LeInformacao(QStringLiteral("NomeDadoMonetario"), QStringLiteral("TotalDiaDinheiro"))).value_or(Decimal());
}
