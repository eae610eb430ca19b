#include "pos/drivers/ecf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include "base/entrada.h"
#include "base/rotinas.h"
#include "platform/os/Codec.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

using num::Decimal;

// Counts a payment or receipt in progress for the return-code checks.
struct GuardaPagamento {
  explicit GuardaPagamento(int& n) : n_(n) { ++n_; }
  ~GuardaPagamento() { --n_; }
  int& n_;
};

Decimal Centesimos(const QString& texto) {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  return ok ? Decimal::DeUnidades(v, 2) : Decimal();
}

QString Une(const QStringList& linhas) { return linhas.join(QStringLiteral("\r\n")); }

[[noreturn]] void NaoSuportada() { throw Exception(QStringLiteral("Função não suportada pelo ECF conectado.")); }

}  // namespace

TEcf::TEcf(TAmbienteEcf ambiente)
    : PastaPrograma(ambiente.pastaPrograma.isEmpty() ? os::ProgramFolder() : ambiente.pastaPrograma),
      PastaSistema(ambiente.pastaSistema.isEmpty() ? dispositivos::PastaSistemaFornecedor() : ambiente.pastaSistema),
      Dorme(ambiente.dorme ? ambiente.dorme : [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }),
      Agora(ambiente.agora ? ambiente.agora : [] { return QDateTime::currentDateTime(); }),
      Biblioteca(std::move(ambiente.biblioteca)) {}

TEcf::~TEcf() = default;

void TEcf::Finaliza() {
  try {
    if (LogAtivo && !log_.isEmpty()) os::WriteTextLines(ArquivoLog, log_);
    if (PortaAberta && Biblioteca) FechaPorta();
  } catch (...) {
    // The printer's goodbye must not stop the program.
  }
  PortaAberta = false;
}

// ---- construction -------------------------------------------------------------

void TEcf::CarregaDLL() {
  if (Biblioteca) return;
  const QString caminho = dispositivos::LocalizaBibliotecaFornecedor(NomeDLL, PastaPrograma, PastaSistema);
  Biblioteca = std::make_unique<dispositivos::TBibliotecaNativa>(caminho, Assinaturas());
}

void TEcf::Inicializa(const TEcfParams& params) {
  CarregaDLL();
  ArquivoLog = QDir(PastaPrograma).filePath(NomeLog);
  LogAtivo = params.GravaLog;
  TempoEntrePagamentos = params.TempoResposta * 1000;
  ObterNumeroSerie = params.ObterNumeroSerie;
  NotificaPoucoPapel = params.NotificaPoucoPapel;
  ColunasRelatorio = 48;
  if (LogAtivo) {
    log_.clear();
    QFile::remove(ArquivoLog);
  }
  if (Rede) ApagaSeExiste(Caminho(ArquivoRetorno), true);
  if (ControlaPorta) AbrePorta();
  if (Mfd) HabilitaRetornoEstendido();
  aliquotas_ = LeAliquotas(false);
  try {
    if (Emulador) {
      for (const char* a : {"1800", "1700", "1200", "1000", "0700"}) ProgramaAliquota(QString::fromLatin1(a), 0);
      if (!ExisteFormaPagamento(QStringLiteral("CARTAO"))) ProgramaFormaPagamento(QStringLiteral("CARTAO"));
    }
    for (const char* n : {"RECEBIMENTO", "PAGAMENTO", "ESTORNO RECEBIM", "ESTORNO PAGAMEN"})
      NomeiaTotalizadorNaoFiscal(QString::fromLatin1(n));
    for (const char* n : {"Meios Pagamento", "DAVs Emitidos", "Identif.PAF-ECF", "Parametros Conf", "Doc. Aux. Venda"})
      NomeiaRelatorioGerencial(QString::fromLatin1(n));
  } catch (const Exception&) {
    // The preparation stops at its first failure; the driver is usable.
  }
}

// ---- shared machinery ------------------------------------------------------------

QString TEcf::DecoraNomeMarca(const QString& nome, int marca) {
  if (nome.contains(QLatin1Char('_'))) return nome;
  switch (marca) {
    case 1: return QStringLiteral("Bematech_FI_") + nome;
    case 2: return QStringLiteral("Elgin_") + nome;
    case 4: return QStringLiteral("ECF_") + nome;
    case 5: return nome + QStringLiteral("_ECF_Daruma");
    default: return nome;
  }
}

int TEcf::ChamaDLL(const QString& nome, Args& args) {
  const QString decorado = DecoraNome(nome);
  if (!Biblioteca || !Biblioteca->Existe(decorado))
    throw Exception(QStringLiteral("Função %1 não encontrada na %2.").arg(decorado, NomeDLL));
  UltimoRetorno = Biblioteca->Chama(decorado, args);
  return UltimoRetorno;
}

int TEcf::ChamaDLL(const QString& nome, std::initializer_list<Arg> args) {
  Args a(args);
  return ChamaDLL(nome, a);
}

void TEcf::GravaLog(const QString& funcao, const QVariantList& valores) {
  if (!LogAtivo) return;
  QStringList linhas{QStringLiteral("Data/Hora: ") + Agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                     QStringLiteral("Função: ") + funcao};
  for (int i = 0; i < valores.size(); ++i) {
    const QVariant& v = valores[i];
    QString texto;
    switch (v.typeId()) {
      case QMetaType::QString: texto = v.toString(); break;
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool: texto = QString::number(v.toLongLong()); break;
      case QMetaType::Double: texto = os::FloatToStr(v.toDouble()); break;
      default: throw Exception(QStringLiteral("Não preparado para este tipo de argumento na gravação do LOG."));
    }
    linhas << QStringLiteral("Parâmetro[%1]=").arg(i) + texto;
  }
  linhas << QString();
  log_ << linhas;
  // Written as a file only its owner reads (the log may hold what was typed).
  os::WriteTextLines(ArquivoLog, log_);
}

void TEcf::MostraErro(const QString& mensagem, bool fatal, bool comunicacao) {
  GravaLog(QStringLiteral("RetornoImpressora: "), {mensagem});
  if (comunicacao) throw EComunicationErrorEcf(mensagem);
  if (fatal) throw Exception(mensagem);
  const bool bloqueada = EntradaBloqueada();
  if (bloqueada) LiberaEntrada();
  ui::Ui().MessageBox(mensagem, QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONINFORMATION);
  if (bloqueada) BloqueiaEntrada();
}

void TEcf::VerificaStatus() {
  if (StatusST1 & 0x80) throw EComunicationErrorEcf(QStringLiteral("BIT 7 - Fim de Papel"));
  struct Bit {
    int bit;
    const char* texto;
    bool erro;
  };
  static const Bit st1[] = {{6, "BIT 6 - Pouco Papel", false},
                            {5, "BIT 5 - Erro no Relógio", true},
                            {4, "BIT 4 - Impressora em ERRO", true},
                            {3, "BIT 3 - CMD não iniciado com ESC", true},
                            {2, "BIT 2 - Comando Inexistente", true},
                            {1, "BIT 1 - Cupom Aberto", false},
                            {0, "BIT 0 - Nº de Parâmetros Inválidos", true}};
  static const Bit st2[] = {{7, "BIT 7 - Tipo de Parâmetro Inválido", true},
                            {6, "BIT 6 - Memória Fiscal Lotada", false},
                            {5, "BIT 5 - CMOS não Volátil", true},
                            {4, "BIT 4 - Alíquota não programada", true},
                            {3, "BIT 3 - Alíquotas lotadas", true},
                            {2, "BIT 2 - Cancelamento não Permitido", true},
                            {1, "BIT 1 - CGC/IE não Programados", true},
                            {0, "BIT 0 - Comando não Executado", true}};
  bool erro = false;
  auto bloco = [&](const Bit* bits, int n, int valor, const char* titulo) {
    QString t;
    for (int i = 0; i < n; ++i) {
      if (!(valor & (1 << bits[i].bit))) continue;
      if (bits[i].bit == 6 && bits == st1 && !NotificaPoucoPapel) continue;
      t += QLatin1Char('\n') + QString::fromUtf8(bits[i].texto);
      erro = erro || bits[i].erro;
    }
    return t.isEmpty() ? t : QString::fromLatin1(titulo) + t;
  };
  const QString b1 = bloco(st1, 7, StatusST1, "ST1:\n");
  const QString b2 = bloco(st2, 8, StatusST2, "ST2:\n");
  const QString b3 = StatusST3 > 0 ? TextoErroEstendido(StatusST3) : QString();
  if (b1.isEmpty() && b2.isEmpty() && b3.isEmpty()) return;
  const QString relatorio = b1 + QStringLiteral("\n\n") + b2 + QStringLiteral("\n\n") + b3;
  GravaLog(QStringLiteral("Status Impressora: "), {relatorio});
  if (erro) throw Exception(relatorio);
  const bool bloqueada = EntradaBloqueada();
  if (bloqueada) LiberaEntrada();
  ui::Ui().MessageBox(relatorio, QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONINFORMATION);
  if (bloqueada) BloqueiaEntrada();
}

QString TEcf::TextoErroEstendido(int codigo) const {
  Q_UNUSED(codigo);
  return {};
}

void TEcf::AguardaArquivoRetorno() {
  const QString arquivo = Caminho(ArquivoRetorno);
  for (int i = 0; i < 31; ++i) {
    if (QFileInfo::exists(arquivo)) {
      AguardaArquivo(arquivo);
      return;
    }
    Dorme(1000);
  }
  throw Exception(QStringLiteral("Arquivo ") + ArquivoRetorno + QStringLiteral(" não foi encontrado."));
}

void TEcf::ApagaArquivoRetorno() {
  if (UltimoRetorno == 0) throw Exception(QStringLiteral("Erro na leitura do arquivo de retorno."));
  ApagaSeExiste(Caminho(ArquivoRetorno), true);
}

void TEcf::ApagaSeExiste(const QString& caminho, bool falhaIgnorada) {
  if (!QFileInfo::exists(caminho)) return;
  if (!QFile::remove(caminho) && !falhaIgnorada)
    throw Exception(QStringLiteral("Impossível apagar o arquivo ") + caminho);
}

void TEcf::LeArquivoRetorno(QString& texto) {
  AguardaArquivoRetorno();
  AnalisaRetorno(false);
  Args a{Arg::B(static_cast<int>(qMax<qsizetype>(texto.size(), 1)))};
  ChamaDLL(QStringLiteral("LeArquivoRetorno"), a);
  texto = a[0].Saida();
  ApagaArquivoRetorno();
}

int TEcf::LocalizaLinha(const QStringList& linhas, const QString& texto, const QString& mensagem) {
  for (int i = 0; i < linhas.size(); ++i)
    if (linhas[i].contains(texto)) return i;
  throw Exception(mensagem);
}

QString TEcf::Consulta(const QString& funcao, int tamanho, const QString& nomeLog, bool loga) {
  Args a{Arg::B(tamanho)};
  ChamaDLL(funcao, a);
  QString t = a[0].Saida();
  if (Rede) {
    t = QString(tamanho, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  AnalisaRetorno(true);
  if (loga) GravaLog(nomeLog, {t});
  return t;
}

int TEcf::ConsultaInteiro(const QString& funcao, int tamanhoRede) {
  Args a{Arg::S()};
  ChamaDLL(funcao, a);
  int valor = a[0].inteiro;
  if (Rede) {
    QString t(tamanhoRede, QLatin1Char(' '));
    LeArquivoRetorno(t);
    valor = t.trimmed().toInt();
  }
  AnalisaRetorno(true);
  GravaLog(funcao, {valor});
  return valor;
}

void TEcf::Comando(const QString& funcao, std::initializer_list<Arg> args, const QString& nomeLog,
                   const QVariantList& valoresLog) {
  ChamaDLL(funcao, args);
  if (!nomeLog.isEmpty()) GravaLog(nomeLog, valoresLog);
  AnalisaRetorno(true);
}

QString TEcf::ValorComSeparador(Decimal v, int casas, int largura) const {
  QString t = v.Texto(casas);
  t.replace(QLatin1Char('.'), SeparadorDecimal);
  if (largura > 0 && t.size() < largura) t = t.rightJustified(largura, QLatin1Char('0'));
  return t;
}

QString TEcf::ValorSemSeparador(Decimal v, int casas) { return QString::number(v.EmUnidades(casas)); }

QDate TEcf::LeDataCurta(const QString& ddmmyy) {
  if (ddmmyy.size() < 6) return {};
  bool a = false, b = false, c = false;
  const int d = ddmmyy.mid(0, 2).toInt(&a), m = ddmmyy.mid(2, 2).toInt(&b), y = ddmmyy.mid(4, 2).toInt(&c);
  if (!a || !b || !c) return {};
  return QDate(2000 + y, m, d);
}

QString TEcf::MascaraDocumento(const QString& texto) {
  int digitos = 0;
  for (QChar c : texto)
    if (c.isDigit()) ++digitos;
  QString r = texto;
  int visto = 0;
  for (QChar& c : r)
    if (c.isDigit() && ++visto <= digitos - 4) c = QLatin1Char('*');
  return r;
}

QString TEcf::Mascara(const QString& texto) {
  QString r = texto;
  for (QChar& c : r)
    if (!c.isSpace()) c = QLatin1Char('*');
  return r;
}

// ---- tables ------------------------------------------------------------------------

TAliquotas& TEcf::Aliquotas() {
  if (!aliquotas_) aliquotas_ = LeAliquotas(true);
  return *aliquotas_;
}

std::unique_ptr<TAliquotas> TEcf::LeAliquotas(bool geraErro) {
  const QString texto = Consulta(QStringLiteral("RetornoAliquotas"), 79, QStringLiteral("RetornoAliquotas")).trimmed();
  if (texto.isEmpty()) {
    const QString msg = QStringLiteral("A impressora fiscal não tem nenhuma alíquota cadastrada.");
    if (geraErro) throw Exception(msg);
    ui::MessageDlg(msg, ui::MsgDlgType::Warning, ui::mbOK);
    return nullptr;
  }
  auto tabela = std::make_unique<TAliquotas>();
  for (const QString& p : texto.split(QLatin1Char(','))) tabela->Adiciona(QStringLiteral("T") + p.trimmed());
  const QString iss =
      Consulta(QStringLiteral("VerificaIndiceAliquotasIss"), 48, QStringLiteral("VerificaIndiceAliquotasIss")).trimmed();
  for (const QString& p : iss.split(QLatin1Char(','), Qt::SkipEmptyParts)) tabela->MarcaISS(p.trimmed().toInt());
  return tabela;
}

void TEcf::CarregaFormasPagamento(const QString& texto) {
  FormasPagamento.clear();
  FormasPagamentoTEF.clear();
  for (int i = 0; i < 20; ++i) {
    const QString nome = texto.mid(46 * i, 16).trimmed().toUpper();
    if (nome.isEmpty() || FormasPagamento.contains(nome)) continue;
    FormasPagamento << nome;
    FormasPagamentoTEF << (texto.mid(46 * i + 44, 1) == u"1" ? QStringLiteral("S") : QStringLiteral("N"));
  }
}

const QStringList& TEcf::LeFormasPagamento() {
  CarregaFormasPagamento(
      Consulta(QStringLiteral("VerificaFormasPagamentoMFD"), 919, QStringLiteral("VerificaFormasPagamentoMFD")));
  formasCarregadas_ = true;
  return FormasPagamento;
}

bool TEcf::ExisteFormaPagamento(const QString& forma) {
  if (!formasCarregadas_) LeFormasPagamento();
  if (FormasPagamento.contains(forma.trimmed(), Qt::CaseInsensitive)) return true;
  LeFormasPagamento();
  return FormasPagamento.contains(forma.trimmed(), Qt::CaseInsensitive);
}

void TEcf::ValidaFormaPagamentoTEF(const QString& forma) {
  if (!formasCarregadas_) LeFormasPagamento();
  const QString recusa = QStringLiteral("Forma de pagamento %1 não está cadastrada no ECF.").arg(forma);
  if (!FormasPagamento.contains(forma, Qt::CaseInsensitive)) {
    if (Mfd) throw Exception(recusa);
    ProgramaFormaPagamento(forma);
    LeFormasPagamento();
    if (!FormasPagamento.contains(forma, Qt::CaseInsensitive)) throw Exception(recusa);
  }
  const int i = static_cast<int>(FormasPagamento.indexOf(forma.toUpper()));
  if (i >= 0 && FormasPagamentoTEF.value(i) == u"N")
    throw Exception(QStringLiteral("Não é permitido utilizar a forma de pagamento %1 como TEF.\nMotivo: Esta forma de "
                                   "pagamento foi cadastrada \nna impressora fiscal para não permitir TEF.")
                        .arg(forma));
}

const QStringList& TEcf::TotalizadoresNaoFiscais() {
  if (totalizadoresLidos_) return totalizadores_;
  const QString t = Mfd ? Consulta(QStringLiteral("VerificaTotalizadoresNaoFiscaisMFD"), 599,
                                   QStringLiteral("VerificaTotalizadoresNaoFiscais"))
                        : Consulta(QStringLiteral("VerificaTotalizadoresNaoFiscais"), 179,
                                   QStringLiteral("VerificaTotalizadoresNaoFiscais"));
  totalizadores_.clear();
  for (const QString& p : t.section(QChar(0), 0, 0).trimmed().split(QLatin1Char(','))) {
    const QString nome = p.trimmed();
    if (nome.isEmpty() || nome.compare(u"Sangria", Qt::CaseInsensitive) == 0 ||
        nome.compare(u"Suprimento", Qt::CaseInsensitive) == 0)
      continue;
    totalizadores_ << nome;
  }
  totalizadoresLidos_ = true;
  return totalizadores_;
}

int TEcf::NomeiaTotalizadorNaoFiscal(const QString& nome) {
  if (TotalizadoresNaoFiscais().contains(nome, Qt::CaseInsensitive)) return 0;
  if (nome.size() > 19)
    throw Exception(
        QStringLiteral("A descrição do tipo de título para recebimento\r\nTEF deve conter no máximo 19 caracteres."));
  const int posicao = static_cast<int>(totalizadores_.size()) + 1;
  try {
    ChamaDLL(QStringLiteral("NomeiaTotalizadorNaoSujeitoIcms"), {Arg::I(posicao), Arg::T(nome)});
    GravaLog(QStringLiteral("NomeiaTotalizadorNaoSujeitoIcms"), {posicao, nome});
    AnalisaRetorno(true);
  } catch (const Exception&) {
    throw Exception(QStringLiteral("Não foi possível cadastrar o totalizador ") + nome +
                    QStringLiteral("\r\nEsta operação só pode ser executada após uma Redução Z"));
  }
  totalizadores_ << nome;
  return static_cast<int>(totalizadores_.size());
}

int TEcf::IndiceRelatorioGerencial(const QString& nome) {
  if (!relatoriosLidos_) {
    Args a{Arg::B(660)};
    ChamaDLL(QStringLiteral("VerificaRelatorioGerencialMFD"), a);
    AnalisaRetorno(true);
    relatorios_.clear();
    for (const QString& p : a[0].Saida().split(QLatin1Char(','))) {
      const QString n = p.mid(4, 17).trimmed();
      if (!n.isEmpty()) relatorios_ << n;
    }
    relatoriosLidos_ = true;
  }
  for (int i = 0; i < relatorios_.size(); ++i)
    if (relatorios_[i].compare(nome, Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

void TEcf::NomeiaRelatorioGerencial(const QString& nome) {
  if (IndiceRelatorioGerencial(nome) > 0) return;
  ChamaDLL(QStringLiteral("NomeiaRelatorioGerencialMFD"),
           {Arg::T(IntToStrZero(relatorios_.size() + 1, 2)), Arg::T(nome)});
  AnalisaRetorno(true);
  relatoriosLidos_ = false;
}

void TEcf::ProgramaAliquota(const QString& aliquota, int tipo) {
  const QString codigo = (tipo == 0 ? QStringLiteral("T") : QStringLiteral("S")) + aliquota;
  if (aliquotas_ && aliquotas_->Existe(codigo)) return;
  ChamaDLL(QStringLiteral("ProgramaAliquota"), {Arg::T(aliquota), Arg::I(tipo)});
  AnalisaRetorno(true);
  // The table is read again so that the rate just programmed can be sold.
  if (auto nova = LeAliquotas(false)) aliquotas_ = std::move(nova);
}

void TEcf::ProgramaFormaPagamento(const QString& forma) {
  ChamaDLL(QStringLiteral("ProgramaFormaPagamentoMFD"), {Arg::T(forma), Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(true);
}

// ---- port and set-up ---------------------------------------------------------------------

void TEcf::AbrePorta() {
  try {
    if (ChamaDLL(QStringLiteral("AbrePortaSerial"), {}) == 1) {
      PortaAberta = true;
      return;
    }
  } catch (const Exception&) {
  }
  throw EComunicationErrorEcf(QStringLiteral("Erro ao Abrir a Porta de Comunicação"));
}

void TEcf::HabilitaRetornoEstendido() {
  ChamaDLL(QStringLiteral("HabilitaDesabilitaRetornoEstendidoMFD"), {Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(true);
}

void TEcf::FechaPorta() {
  ChamaDLL(QStringLiteral("FechaPortaSerial"), {});
  PortaAberta = false;
}

void TEcf::VerificaImpressoraLigada() {}

bool TEcf::ProgramaArredondamento() {
  Comando(QStringLiteral("ProgramaArredondamento"), {}, QStringLiteral("ProgramaArredondamento"), {QString()});
  return UltimoRetorno == 1;
}

bool TEcf::ProgramaTruncamento() {
  Comando(QStringLiteral("ProgramaTruncamento"), {}, QStringLiteral("ProgramaTruncamento"), {QString()});
  return UltimoRetorno == 1;
}

void TEcf::ProgramaHorarioVerao() {
  ChamaDLL(QStringLiteral("ProgramaHorarioVerao"), {});
  AnalisaRetorno(true);
}

void TEcf::ProgramaMoeda(const QString& singular, const QString& plural) {
  if (singular.isEmpty()) throw Exception(QStringLiteral("Informe o nome da moeda (Singular)"));
  if (plural.isEmpty()) throw Exception(QStringLiteral("Informe o nome da moeda (Plural)"));
  ChamaDLL(QStringLiteral("ProgramaMoedaSingular"), {Arg::T(singular)});
  ChamaDLL(QStringLiteral("ProgramaMoedaPlural"), {Arg::T(plural)});
}

// ---- the coupon ------------------------------------------------------------------------------

void TEcf::AbreCupom(const QString& documento, const QString& nome, const QString& endereco) {
  if (!aliquotas_) aliquotas_ = LeAliquotas(true);
  const QString doc = PreencheDireita(documento, 29, QLatin1Char(' '));
  if (Mfd)
    ChamaDLL(QStringLiteral("AbreCupomMFD"), {Arg::T(doc), Arg::T(nome), Arg::T(endereco)});
  else
    ChamaDLL(QStringLiteral("AbreCupom"), {Arg::T(doc)});
  // The customer's document, name and address stay out of the log.
  GravaLog(QStringLiteral("AbreCupom"), {MascaraDocumento(documento), Mascara(nome), Mascara(endereco)});
  AnalisaRetorno(true);
}

void TEcf::ValidaValoresItem(const TEcfItem& item) {
  auto recusa = [](const char* texto) { throw Exception(QString::fromUtf8(texto)); };
  if (item.TipoTributacao == 0 && item.Aliquota <= Decimal()) recusa("Alíquota deve ser informada");
  if (item.ValorUnitario.Zero()) recusa("Valor do item deve ser informado");
  if (item.Quantidade.Zero()) recusa("Quantidade do item deve ser informada");
  if (item.Quantidade > Decimal::Inteiro(9999)) recusa("Quantidade do item não pode ser maior que 9.999");
  // A negative value would reach the printer as a text such as "-1500".
  if (item.Quantidade < Decimal()) recusa("Quantidade do item não pode ser negativa.");
  if (item.ValorUnitario < Decimal()) recusa("Valor do item não pode ser negativo.");
  if (item.ValorAjuste < Decimal()) recusa("Valor do acréscimo ou desconto do item não pode ser negativo.");
}

QString TEcf::IndiceAliquotaItem(const TEcfItem& item) {
  const QString codigo = (item.ServicoISS ? QStringLiteral("S") : QStringLiteral("T")) +
                         IntToStrZero((item.Aliquota * Decimal::Inteiro(100)).EmUnidades(0), 4);
  return IntToStrZero(Aliquotas().Indice(codigo), 2);
}

void TEcf::VendeItem(TEcfItem& item) {
  auto recusa = [](const char* texto) { throw Exception(QString::fromUtf8(texto)); };
  if (item.Codigo.isEmpty()) recusa("Código do item deve ser informado");
  if (item.Codigo.size() > 48) recusa("Tamanho máximo para código do produto excedido.\r\nO limite é 48 caracteres.");
  if (item.Descricao.isEmpty()) recusa("Descrição do item deve ser informada");
  if (item.Descricao.size() > 200)
    recusa("Tamanho máximo para descrição do produto excedido.\r\nO limite é 200 caracteres.");
  if (item.Codigo == item.Descricao) recusa("Código e Descrição do produto não podem ser iguais.");
  ValidaValoresItem(item);

  QString tributo;
  switch (item.TipoTributacao) {
    case 0: tributo = IndiceAliquotaItem(item); break;
    case 1: tributo = item.ServicoISS ? QStringLiteral("SI") : QStringLiteral("II"); break;
    case 2: tributo = item.ServicoISS ? QStringLiteral("SF") : QStringLiteral("FF"); break;
    default: tributo = item.ServicoISS ? QStringLiteral("SN") : QStringLiteral("NN"); break;
  }
  QString acrescimo = QStringLiteral("0"), desconto = QStringLiteral("0");
  if (item.ValorAjuste > Decimal()) (item.Desconto ? desconto : acrescimo) = ValorSemSeparador(item.ValorAjuste, 2);
  const QString quantidade = ValorSemSeparador(item.Quantidade, 3);
  const QString preco = ValorSemSeparador(item.ValorUnitario.Arredonda(item.PrecoTresDecimais == 1 ? 3 : 2), 3);
  QString unidade = item.Unidade.isEmpty() ? QStringLiteral("UN") : item.Unidade.toUpper();
  if (unidade.trimmed().size() == 1) unidade = QLatin1Char(' ') + unidade.trimmed();
  item.Unidade = unidade;
  const QString departamento = QStringLiteral("1");
  GravaLog(QStringLiteral("VendeItemDepartamento"),
           {item.Codigo, item.Descricao, tributo, preco, quantidade, acrescimo, desconto, departamento, unidade});
  ChamaDLL(QStringLiteral("VendeItemDepartamento"),
           {Arg::T(item.Codigo), Arg::T(item.Descricao), Arg::T(tributo), Arg::T(preco), Arg::T(quantidade),
            Arg::T(acrescimo), Arg::T(desconto), Arg::T(departamento), Arg::T(unidade)});
  AnalisaRetorno(true);
}

void TEcf::CancelaItem(int numero) {
  Comando(QStringLiteral("CancelaItemGenerico"), {Arg::T(QString::number(numero))}, QStringLiteral("CancelaItemGenerico"),
          {QString::number(numero)});
}

void TEcf::CancelaItemAnterior() {
  Comando(QStringLiteral("CancelaItemAnterior"), {}, QStringLiteral("CancelaItemAnterior"), {QString()});
}

void TEcf::IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor) {
  const QString tipo = tipoAjuste == 0 ? QStringLiteral("A") : tipoAjuste == 1 ? QStringLiteral("D") : QStringLiteral(" ");
  const QString letra = tipoValor == 0 ? QStringLiteral("%") : tipoValor == 1 ? QStringLiteral("$") : QStringLiteral(" ");
  const QString texto = letra == u"$" ? ValorComSeparador(valor) : ValorComSeparador(valor, 2, 5);
  VerificaImpressoraLigada();
  if (Mfd)
    ChamaDLL(QStringLiteral("IniciaFechamentoCupomMFD"), {Arg::T(tipo), Arg::T(letra), Arg::T(texto), Arg::T(texto)});
  else
    ChamaDLL(QStringLiteral("IniciaFechamentoCupom"), {Arg::T(tipo), Arg::T(letra), Arg::T(texto)});
  GravaLog(QStringLiteral("IniciaFechamentoCupom"), {tipo, letra, texto});
  AnalisaRetorno(true);
}

void TEcf::EfetuaPagamentos(TEcfPagamentos& pagamentos) {
  GuardaPagamento guarda(emPagamento_);
  for (int i = 0; i < pagamentos.Quantidade(); ++i) {
    TEcfPagamento& p = pagamentos.Pagamento(i);
    if (p.Valor <= Decimal())
      throw Exception(QStringLiteral("O valor pago da forma de pagamento deve ser maior que ZERO."));
    const QString valor = ValorComSeparador(p.Valor);
    QString forma = PreencheDireita(p.Descricao, 16, QLatin1Char(' ')).trimmed();
    if (forma.isEmpty()) throw Exception(QStringLiteral("A descrição da forma de pagamento deve ser informada."));
    if (Mfd && !ExisteFormaPagamento(forma))
      throw Exception(QStringLiteral("A forma de pagamento [ %1 ] não está cadastrada na impressora fiscal.\rObs.: Não "
                                     "cadastre formas de pagamentos desnecessárias,\rpois a impressora possui um limite "
                                     "de 20 formas de pagamento.")
                          .arg(forma));
    if (forma == u"DINHEIRO") forma = QStringLiteral("Dinheiro");
    if (TempoEntrePagamentos > 0) Dorme(TempoEntrePagamentos);
    if (Mfd)
      ChamaDLL(QStringLiteral("EfetuaFormaPagamentoMFD"),
               {Arg::T(forma), Arg::T(valor), Arg::T(QStringLiteral("01")), Arg::T(QString())});
    else
      ChamaDLL(QStringLiteral("EfetuaFormaPagamento"), {Arg::T(forma), Arg::T(valor)});
    GravaLog(QStringLiteral("EfetuaFormaPagamento"), {forma, valor});
    AnalisaRetorno(true);
    p.CRZ = NumeroReducoes() + 1;
    p.CCF = ContadorCupomFiscal().trimmed().toInt();
    p.COO = NumeroCupom().trimmed().toInt();
    p.Data = DataHoraImpressora().date();
    if (OnPagamento) OnPagamento(p);
  }
}

void TEcf::TerminaFechamentoCupom(const QStringList& mensagem) {
  GravaLog(QStringLiteral("TerminaFechamentoCupom"), {Une(mensagem)});
  if (mensagem.size() > 8)
    throw Exception(QStringLiteral("Limite de 8 linhas para a observação do cupom fiscal foi excedido:\r\n") +
                    Une(mensagem));
  ChamaDLL(QStringLiteral("TerminaFechamentoCupom"), {Arg::T(Une(mensagem))});
  AnalisaRetorno(true);
}

void TEcf::FechaCupom(const QString& forma, bool desconto, bool porValor, Decimal valorAjuste, Decimal valorPago,
                      const QStringList& mensagem) {
  if (forma.isEmpty()) throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada."));
  GuardaPagamento guarda(emPagamento_);
  const QString f = forma.left(16);
  const QString tipo = desconto ? QStringLiteral("D") : QStringLiteral("A");
  const QString letra = porValor ? QStringLiteral("$") : QStringLiteral("%");
  const QString ajuste = porValor ? ValorComSeparador(valorAjuste) : ValorComSeparador(valorAjuste, 2, 5);
  const QString pago = ValorComSeparador(valorPago);
  Comando(QStringLiteral("FechaCupom"),
          {Arg::T(f), Arg::T(tipo), Arg::T(letra), Arg::T(ajuste), Arg::T(pago), Arg::T(Une(mensagem))},
          QStringLiteral("FechaCupom"), {f, tipo, letra, ajuste, pago, Une(mensagem)});
}

void TEcf::FechaCupomResumido(const QString& forma, const QString& mensagem) {
  if (forma.isEmpty()) throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada."));
  GuardaPagamento guarda(emPagamento_);
  const QString f = forma.left(16);
  Comando(QStringLiteral("FechaCupomResumido"), {Arg::T(f), Arg::T(mensagem)}, QStringLiteral("FechaCupomResumido"),
          {f, mensagem});
}

void TEcf::CancelaCupom() {
  if (!FlagFiscal(4)) throw Exception(QStringLiteral("Cancelamento não permitido."));
  if (Mfd)
    ChamaDLL(QStringLiteral("CancelaCupomMFD"), {Arg::N(), Arg::N(), Arg::N()});
  else
    ChamaDLL(QStringLiteral("CancelaCupom"), {});
  GravaLog(QStringLiteral("CancelaCupom"), {QString()});
  AnalisaRetorno(true);
  if (OnCancelaCupom) OnCancelaCupom();
}

void TEcf::CupomAdicional() {
  if (!Mfd) return;
  Comando(QStringLiteral("CupomAdicionalMFD"), {}, QStringLiteral("CupomAdicionalMFD"), {QString()});
}

// ---- non-fiscal documents and cash -------------------------------------------------------------

void TEcf::RecebimentoNaoFiscal(TEcfPagamento& pagamento) {
  if (pagamento.Totalizador.isEmpty()) throw Exception(QStringLiteral("Totalizador deve ser informado."));
  if (pagamento.Descricao.isEmpty())
    throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada."));
  pagamento.Descricao = pagamento.Descricao.left(16);
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor do recebimento não fiscal deve ser informado."));
  GuardaPagamento guarda(emPagamento_);
  int posicao = 0;
  const QStringList& nomes = TotalizadoresNaoFiscais();
  for (int i = 0; i < nomes.size() && posicao == 0; ++i)
    if (nomes[i].compare(pagamento.Totalizador, Qt::CaseInsensitive) == 0) posicao = i + 1;
  if (posicao == 0) posicao = NomeiaTotalizadorNaoFiscal(pagamento.Totalizador);
  const QString indice = IntToStrZero(posicao, 2), valor = ValorComSeparador(pagamento.Valor);
  Comando(QStringLiteral("RecebimentoNaoFiscal"), {Arg::T(indice), Arg::T(valor), Arg::T(pagamento.Descricao)},
          QStringLiteral("RecebimentoNaoFiscal"), {indice, valor, pagamento.Descricao});
}

void TEcf::AberturaDoDia(Decimal valor) {
  const QString texto = ValorComSeparador(valor, 2, 14);
  if (valor < Decimal() || texto.size() > 14) throw Exception(QStringLiteral("Valor para abertura do caixa inválido."));
  Comando(QStringLiteral("AberturaDoDia"), {Arg::T(texto), Arg::N()}, QStringLiteral("AberturaDoDia"), {texto});
}

void TEcf::FechamentoDoDia() {
  Comando(QStringLiteral("FechamentoDoDia"), {}, QStringLiteral("FechamentoDoDia"), {QString()});
}

void TEcf::Sangria(Decimal valor) {
  const QString texto = ValorComSeparador(valor);
  Comando(QStringLiteral("Sangria"), {Arg::T(texto)}, QStringLiteral("Sangria"), {texto});
}

void TEcf::Suprimento(const QString& forma, Decimal valor) {
  const QString texto = ValorComSeparador(valor);
  Comando(QStringLiteral("Suprimento"), {Arg::T(texto), Arg::T(forma)}, QStringLiteral("Suprimento"), {texto, forma});
}

void TEcf::EnviaBlocos(QStringList& linhas, const QString& funcao, const QString& vazio) {
  if (linhas.isEmpty()) throw Exception(vazio);
  QString bloco;
  for (int i = 0; i < linhas.size(); ++i) {
    if (linhas[i].isEmpty()) linhas[i] = QStringLiteral(" ");
    bloco += PreencheDireita(linhas[i], ColunasRelatorio, QLatin1Char(' '));
    const int n = i + 1;
    if (n == 1 || (n - 1) % 3 == 0 || n == linhas.size()) {
      ChamaDLL(funcao, {Arg::T(bloco)});
      AnalisaRetorno(true);
      GravaLog(funcao, {bloco});
      bloco.clear();
    }
  }
}

bool TEcf::RelatorioGerencial(QStringList& linhas) {
  EnviaBlocos(linhas, QStringLiteral("RelatorioGerencial"), QStringLiteral("Relatório vazio"));
  return UltimoRetorno == 1;
}

bool TEcf::UsaComprovanteVinculado(QStringList& linhas) {
  EnviaBlocos(linhas, QStringLiteral("UsaComprovanteNaoFiscalVinculado"), QStringLiteral("Comprovante vazio"));
  return UltimoRetorno == 1;
}

bool TEcf::AbreRelatorioGerencial(const QString& indice) {
  Comando(QStringLiteral("AbreRelatorioGerencialMFD"), {Arg::T(indice)}, QStringLiteral("AbreRelatorioGerencialMFD"),
          {indice});
  return UltimoRetorno == 1;
}

bool TEcf::FechaRelatorioGerencial() {
  VerificaImpressoraLigada();
  Comando(QStringLiteral("FechaRelatorioGerencial"), {}, QStringLiteral("FechaRelatorioGerencial"), {QString()});
  return UltimoRetorno == 1;
}

bool TEcf::AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo) {
  if (pagamento.Descricao.isEmpty())
    throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada"));
  pagamento.Descricao = pagamento.Descricao.left(16);
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor para a forma de pagamento deve ser informada"));
  if (coo.isEmpty()) throw Exception(QStringLiteral("Número do cupom deve ser informado"));
  GuardaPagamento guarda(emPagamento_);
  const QString valor = ValorComSeparador(pagamento.Valor);
  if (Mfd)
    ChamaDLL(QStringLiteral("AbreComprovanteNaoFiscalVinculadoMFD"),
             {Arg::T(pagamento.Descricao), Arg::T(valor), Arg::T(coo), Arg::T(QString()), Arg::T(QString()),
              Arg::T(QString())});
  else
    ChamaDLL(QStringLiteral("AbreComprovanteNaoFiscalVinculado"),
             {Arg::T(pagamento.Descricao), Arg::T(valor), Arg::T(coo)});
  GravaLog(QStringLiteral("AbreComprovanteNaoFiscalVinculado"), {pagamento.Descricao, valor, coo});
  AnalisaRetorno(true);
  return UltimoRetorno == 1;
}

bool TEcf::FechaComprovanteVinculado() {
  Comando(QStringLiteral("FechaComprovanteNaoFiscalVinculado"), {},
          QStringLiteral("FechaComprovanteNaoFiscalVinculado"), {QString()});
  return UltimoRetorno == 1;
}

bool TEcf::GavetaAberta() { return ConsultaInteiro(QStringLiteral("VerificaEstadoGaveta"), 1) == 1; }

void TEcf::AcionaGaveta() { Comando(QStringLiteral("AcionaGaveta"), {}, QStringLiteral("AcionaGaveta"), {QString()}); }

void TEcf::AcionaGuilhotina() {
  ChamaDLL(QStringLiteral("AcionaGuilhotinaMFD"), {Arg::I(0)});
  AnalisaRetorno(true);
}

bool TEcf::LeituraX() {
  Comando(QStringLiteral("LeituraX"), {}, QStringLiteral("LeituraX"), {QString()});
  return UltimoRetorno == 1;
}

void TEcf::ReducaoZ() {
  Comando(QStringLiteral("ReducaoZ"), {Arg::T(QString()), Arg::T(QString())}, QStringLiteral("ReducaoZ"), {QString()});
}

void TEcf::ImprimeCheque(const QString& banco, const QString& favorecido, const QString& cidade,
                         const QString& mensagem, QDate data, Decimal valor) {
  if (banco.isEmpty()) throw Exception(QStringLiteral("Informe o Banco"));
  if (cidade.isEmpty()) throw Exception(QStringLiteral("Informe a Cidade"));
  if (valor.Zero()) throw Exception(QStringLiteral("Informe o Valor"));
  if (!data.isValid()) throw Exception(QStringLiteral("Informe a Data"));
  const QString b = IntToStrZero(banco.trimmed().toInt(), 3);
  const QString v = ValorComSeparador(valor);
  const QString fav = PreencheDireita(favorecido, 45, QLatin1Char(' '));
  const QString cid = PreencheDireita(cidade, 27, QLatin1Char(' '));
  const QString dt = DataTexto(data);
  const QString msg = PreencheDireita(mensagem, 120, QLatin1Char(' '));
  if (Mfd)
    ChamaDLL(QStringLiteral("ImprimeChequeMFD"), {Arg::T(b), Arg::T(v), Arg::T(fav), Arg::T(cid), Arg::T(dt),
                                                  Arg::T(msg), Arg::T(QStringLiteral("0")), Arg::T(QStringLiteral("0"))});
  else
    ChamaDLL(QStringLiteral("ImprimeCheque"), {Arg::T(b), Arg::T(v), Arg::T(fav), Arg::T(cid), Arg::T(dt), Arg::T(msg)});
  // The payee stays out of the log.
  GravaLog(QStringLiteral("ImprimeCheque"), {b, v, Mascara(fav), cid, dt, msg});
  AnalisaRetorno(true);
}

// ---- counters, flags and totals ---------------------------------------------------------------------

QString TEcf::NumeroCupom() {
  VerificaImpressoraLigada();
  return Consulta(QStringLiteral("NumeroCupom"), 6, QStringLiteral("NumeroCupom"));
}

QString TEcf::ContadorCupomFiscal() {
  if (!Mfd) return QStringLiteral("0");
  return Consulta(QStringLiteral("ContadorCupomFiscalMFD"), 6, QStringLiteral("ContadorCupomFiscal"));
}

QString TEcf::NumeroOperacoesNaoFiscais() {
  return Consulta(QStringLiteral("NumeroOperacoesNaoFiscais"), 6, QStringLiteral("NumeroOperacoesNaoFiscais"));
}

QString TEcf::ContadorComprovantesCredito() {
  if (!Mfd) return QStringLiteral("0");
  return Consulta(QStringLiteral("ContadorComprovantesCreditoMFD"), 4, QStringLiteral("ContadorComprovantesCredito"));
}

QString TEcf::ContadorRelatoriosGerenciais() {
  if (!Mfd) return QStringLiteral("0");
  return Consulta(QStringLiteral("ContadorRelatoriosGerenciaisMFD"), 6, QStringLiteral("ContadorRelatoriosGerenciais"));
}

int TEcf::NumeroReducoes() {
  bool ok = false;
  const int n = Consulta(QStringLiteral("NumeroReducoes"), 4, QStringLiteral("NumeroReducoes")).trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Erro obtendo o número da última redução Z."));
  return n;
}

num::Decimal TEcf::SubTotal() { return Centesimos(Consulta(QStringLiteral("SubTotal"), 14, QStringLiteral("SubTotal"))); }

num::Decimal TEcf::GrandeTotal() { return Centesimos(GrandeTotalTexto()); }

QString TEcf::GrandeTotalTexto() { return Consulta(QStringLiteral("GrandeTotal"), 18, QStringLiteral("GrandeTotal")); }

bool TEcf::ImpressoraArredonda() {
  if (Mfd) return false;
  return !Consulta(QStringLiteral("VerificaTruncamento"), 2, QStringLiteral("VerificaTruncamento")).startsWith(u'1');
}

quint8 TEcf::FlagsFiscais() { return static_cast<quint8>(ConsultaInteiro(QStringLiteral("FlagsFiscais"), 3)); }

bool TEcf::CupomAberto() { return FlagsFiscais() & 1; }

bool TEcf::FlagFiscal(int tipo) {
  static const int bits[] = {0, 1, 2, 3, 5, 7};
  if (tipo < 0 || tipo > 5) return false;
  return FlagsFiscais() & (1 << bits[tipo]);
}

bool TEcf::VerificaEstadoImpressora() {
  Args a = Mfd ? Args{Arg::S(), Arg::S(), Arg::S(), Arg::S()} : Args{Arg::S(), Arg::S(), Arg::S()};
  ChamaDLL(Mfd ? QStringLiteral("VerificaEstadoImpressoraMFD") : QStringLiteral("VerificaEstadoImpressora"), a);
  StatusACK = a[0].inteiro;
  StatusST1 = a[1].inteiro;
  StatusST2 = a[2].inteiro;
  if (Mfd) StatusST3 = a[3].inteiro;
  GravaLog(QStringLiteral("VerificaEstadoImpressora"), {StatusACK, StatusST1, StatusST2});
  return UltimoRetorno == 1;
}

QDateTime TEcf::DataHoraImpressora() {
  Args a{Arg::B(6), Arg::B(6)};
  ChamaDLL(QStringLiteral("DataHoraImpressora"), a);
  QString data = a[0].Saida(), hora = a[1].Saida();
  if (Rede) {
    QString t(13, QLatin1Char(' '));
    LeArquivoRetorno(t);
    data = t.mid(0, 6);
    hora = t.mid(7, 6);
  }
  AnalisaRetorno(true);
  const QDate d = LeDataCurta(data);
  const QTime h = QTime::fromString(hora.trimmed(), QStringLiteral("HHmmss"));
  if (!d.isValid() || !h.isValid()) return {};
  return QDateTime(d, h);
}

QString TEcf::DadosUltimaReducao() {
  return Mfd ? Consulta(QStringLiteral("DadosUltimaReducaoMFD"), 1278, QString(), false)
             : Consulta(QStringLiteral("DadosUltimaReducao"), 631, QString(), false);
}

num::Decimal TEcf::GrandeTotalUltimaReducao() { return Centesimos(DadosUltimaReducao().mid(Mfd ? 315 : 3, 18)); }

bool TEcf::IndicadorUltimaReducao() { return DadosUltimaReducao().left(2) == u"01"; }

QDate TEcf::DataUltimaReducao() {
  const QString dados = DadosUltimaReducao();
  const QString data = Mfd ? dados.right(6) : dados.mid(595, 6);
  if (Emulador) return Agora().date();
  return LeDataCurta(data);
}

num::Decimal TEcf::TotalSuprimento() {
  return Centesimos(Consulta(QStringLiteral("VerificaTotalizadoresParciais"), 445, QString(), false).mid(412, 14));
}

num::Decimal TEcf::TotalSangria() {
  return Centesimos(Consulta(QStringLiteral("VerificaTotalizadoresParciais"), 445, QString(), false).mid(397, 14));
}

num::Decimal TEcf::TotalTroco() {
  const QString t = Consulta(QStringLiteral("VerificaFormasPagamento"), 3016, QString(), false).toUpper();
  // Without a change entry there was no change.
  const qsizetype pos = t.indexOf(QStringLiteral("TROCO"));
  if (pos < 0) return {};
  return Centesimos(t.mid(pos, 60).mid(16, 20));
}

num::Decimal TEcf::TotalDinheiro() {
  Args a{Arg::T(QStringLiteral("Dinheiro")), Arg::B(14)};
  ChamaDLL(QStringLiteral("ValorFormaPagamento"), a);
  QString t = a[1].Saida();
  if (Rede) {
    t = QString(14, QLatin1Char(' '));
    LeArquivoRetorno(t);
  }
  AnalisaRetorno(true);
  return Centesimos(t);
}

num::Decimal TEcf::SaldoDinheiro() {
  const Decimal s = TotalSuprimento();
  const Decimal d = TotalDinheiro() - s;
  const Decimal w = TotalSangria();
  const Decimal t = TotalTroco();
  const Decimal r = (s + d - w - t).Arredonda(2);
  GravaLog(QStringLiteral("SaldoECF: "),
           {QStringLiteral("Suprimento ") + os::FloatToStr(s.Valor()) + QStringLiteral(" + Dinheiro ") +
            os::FloatToStr(d.Valor()) + QStringLiteral(" - Sangria ") + os::FloatToStr(w.Valor()) +
            QStringLiteral(" - Troco ") + os::FloatToStr(t.Valor()) + QStringLiteral(" = ") + os::FloatToStr(r.Valor())});
  return r;
}

// ---- fiscal memory and files ------------------------------------------------------------------------------

void TEcf::ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) {
  if (!dataInicial.isValid() || !dataFinal.isValid())
    throw Exception(QStringLiteral("Informe a data inicial e data final"));
  if (dataFinal < dataInicial) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial"));
  const QString i = DataTexto(dataInicial), f = DataTexto(dataFinal);
  if (Mfd)
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalDataMFD"), {Arg::T(i), Arg::T(f), Arg::T(tipo)});
  else
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalData"), {Arg::T(i), Arg::T(f)});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalData"), {i, f});
  AnalisaRetorno(true);
}

void TEcf::ImprimeMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo) {
  if (reducaoInicial == 0 || reducaoFinal == 0)
    throw Exception(QStringLiteral("Informe o número da redução inicial e da redução final"));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("O número da redução final deve ser maior ou igual a redução inicial"));
  const QString i = QString::number(reducaoInicial), f = QString::number(reducaoFinal);
  if (Mfd)
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalReducaoMFD"), {Arg::T(i), Arg::T(f), Arg::T(tipo)});
  else
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalReducao"), {Arg::T(i), Arg::T(f)});
  GravaLog(QStringLiteral("LeituraMemoriaFiscalReducao"), {reducaoInicial, reducaoFinal});
  AnalisaRetorno(true);
}

void TEcf::GravaMemoriaFiscalPorData(const QString& tipo, const QString& arquivoDestino, QDate dataInicial,
                                     QDate dataFinal) {
  ApagaSeExiste(Caminho(ArquivoRetorno), true);
  if (!dataInicial.isValid() || !dataFinal.isValid()) throw Exception(QStringLiteral("Informe a data inicial e final."));
  if (dataInicial > dataFinal) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial."));
  const QString i = DataTexto(dataInicial), f = DataTexto(dataFinal);
  if (Mfd)
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialDataMFD"), {Arg::T(i), Arg::T(f), Arg::T(tipo)});
  else
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialData"), {Arg::T(i), Arg::T(f)});
  AnalisaRetorno(false);
  AguardaArquivoRetorno();
  if (!arquivoDestino.isEmpty() && QFileInfo::exists(Caminho(ArquivoRetorno))) {
    QFile::remove(arquivoDestino);
    QFile::copy(Caminho(ArquivoRetorno), arquivoDestino);
  }
}

void TEcf::GravaMemoriaFiscalPorReducao(int reducaoInicial, int reducaoFinal, const QString& tipo,
                                        const QString& arquivoDestino) {
  ApagaSeExiste(Caminho(ArquivoRetorno), true);
  if (reducaoInicial <= 0 || reducaoFinal <= 0)
    throw Exception(QStringLiteral("A redução inicial e final devem ser maiores que ZERO."));
  if (reducaoFinal < reducaoInicial)
    throw Exception(QStringLiteral("A redução final deve ser maior ou igual a redução inicial."));
  const QString i = QString::number(reducaoInicial), f = QString::number(reducaoFinal);
  if (Mfd)
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialReducaoMFD"), {Arg::T(i), Arg::T(f), Arg::T(tipo)});
  else
    ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialReducao"), {Arg::T(i), Arg::T(f)});
  AnalisaRetorno(false);
  AguardaArquivoRetorno();
  if (!arquivoDestino.isEmpty() && QFileInfo::exists(Caminho(ArquivoRetorno))) {
    QFile::remove(arquivoDestino);
    QFile::copy(Caminho(ArquivoRetorno), arquivoDestino);
  }
}

void TEcf::LeMemoriaFiscalPorData(QDate dataInicial, QDate dataFinal) {
  ApagaSeExiste(Caminho(ArquivoRetorno), true);
  if (!dataInicial.isValid() || !dataFinal.isValid()) throw Exception(QStringLiteral("Informe a data inicial e final."));
  if (dataInicial > dataFinal) throw Exception(QStringLiteral("A data final deve ser maior ou igual a data inicial."));
  const QString i = DataTexto(dataInicial), f = DataTexto(dataFinal);
  bool feito = false;
  try {
    feito = ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialDataMFD"),
                     {Arg::T(i), Arg::T(f), Arg::T(QStringLiteral("c"))}) == 1;
  } catch (const Exception&) {
  }
  if (!feito) ChamaDLL(QStringLiteral("LeituraMemoriaFiscalSerialData"), {Arg::T(i), Arg::T(f)});
  AnalisaRetorno(false);
  try {
    AguardaArquivoRetorno();
  } catch (const Exception&) {
    throw Exception(QStringLiteral("Arquivo ") + ArquivoRetorno + QStringLiteral(" não foi encontrado na pasta ") +
                    PastaComandos + QStringLiteral("\r\nVerifique se o caminho está correto e se o arquivo existe."));
  }
}

QStringList TEcf::RegistrosTipo60() {
  ChamaDLL(QStringLiteral("RegistrosTipo60"), {});
  AnalisaRetorno(false);
  AguardaArquivoRetorno();
  return os::ReadTextLines(Caminho(ArquivoRetorno));
}

void TEcf::GeraDadosSintegra(QDate dataInicial, QDate dataFinal) {
  const QString destino = Caminho(QStringLiteral("DadosSintegra.txt"));
  ApagaSeExiste(destino, false);
  ChamaDLL(QStringLiteral("DadosSintegra"), {Arg::T(DataCurta(dataInicial)), Arg::T(DataCurta(dataFinal))});
  AnalisaRetorno(true);
  AguardaArquivoRetorno();
  QFile::copy(Caminho(ArquivoRetorno), destino);
}

void TEcf::DownloadMFDPorData(QDate dataInicial, QDate dataFinal) {
  if (!PathMFDRemoto.isEmpty()) {
    DownloadMFDRemoto(dataInicial, dataFinal);
    return;
  }
  const QString arquivo = Caminho(QStringLiteral("DOWNLOAD.MFD"));
  ApagaSeExiste(arquivo, false);
  const QString i = DataCurta(dataInicial), f = DataCurta(dataFinal);
  ChamaDLL(QStringLiteral("DownloadMFD"),
           {Arg::T(arquivo), Arg::T(QStringLiteral("1")), Arg::T(i), Arg::T(f), Arg::T(QStringLiteral("1"))});
  GravaLog(QStringLiteral("DownloadMFD: "), {arquivo, QStringLiteral("1"), i, f, QStringLiteral("1")});
  AnalisaRetorno(false);
}

void TEcf::DownloadMFDPorCOO(int cooInicial, int cooFinal) {
  const QString arquivo = Caminho(QStringLiteral("DOWNLOAD.MFD"));
  ApagaSeExiste(arquivo, false);
  ChamaDLL(QStringLiteral("DownloadMFD"), {Arg::T(arquivo), Arg::T(QStringLiteral("2")), Arg::T(QString::number(cooInicial)),
                                           Arg::T(QString::number(cooFinal)), Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(false);
}

void TEcf::FormataMFDPorData(QDate dataInicial, QDate dataFinal) {
  ChamaDLL(QStringLiteral("FormatoDadosMFD"),
           {Arg::T(Caminho(QStringLiteral("DOWNLOAD.MFD"))), Arg::T(QDir(PastaPrograma).filePath(QStringLiteral("MFD.TXT"))),
            Arg::T(QStringLiteral("0")), Arg::T(QStringLiteral("1")), Arg::T(DataCurta(dataInicial)),
            Arg::T(DataCurta(dataFinal)), Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(false);
}

void TEcf::FormataMFDPorCOO(int cooInicial, int cooFinal) {
  ChamaDLL(QStringLiteral("FormatoDadosMFD"),
           {Arg::T(Caminho(QStringLiteral("DOWNLOAD.MFD"))), Arg::T(QDir(PastaPrograma).filePath(QStringLiteral("MFD.TXT"))),
            Arg::T(QStringLiteral("0")), Arg::T(QStringLiteral("2")), Arg::T(QString::number(cooInicial)),
            Arg::T(QString::number(cooFinal)), Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(false);
}

void TEcf::GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) {
  Q_UNUSED(arquivo);
  ChamaDLL(QStringLiteral("GeraRegistrosCAT52MFD"), {Arg::T(arquivoOrigem), Arg::T(data)});
  AnalisaRetorno(false);
}

void TEcf::DownloadMFDRemoto(QDate dataInicial, QDate dataFinal) {
  QString pasta = PathMFDRemoto;
  if (!pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\'))) pasta += QLatin1Char('/');
  const QString local = Caminho(QStringLiteral("DOWNLOAD.MFD"));
  // A file of an earlier period must not be taken for this one.
  ApagaSeExiste(local, false);
  const QString pedido = pasta + QStringLiteral("GerarMFD.txt");
  os::WriteTextLines(pedido, {DataTexto(dataInicial), DataTexto(dataFinal)});
  for (int i = 0; i < 100 && QFileInfo::exists(pedido); ++i) Dorme(5000);
  if (QFileInfo::exists(pedido))
    throw Exception(QStringLiteral("O serviço de download da MFD não respondeu: o arquivo GerarMFD.txt continua na pasta ") +
                    pasta + QStringLiteral("."));
  const QString remoto = pasta + QStringLiteral("DOWNLOAD.MFD");
  if (!QFileInfo::exists(remoto))
    throw Exception(QStringLiteral("Não foi possivel localizar o arquivo DOWNLOAD.MFD na pasta ") + pasta +
                    QStringLiteral(".\nVerifique a configuração do caminho no parametro \"PATHMFDREMOTO\",\nou verifique "
                                   "a configuração do VdMonitor."));
  QFile::copy(remoto, local);
}

void TEcf::GravaTotalizadorZ(const QString& marcador, const QString& nome, TRegistroZ& registro, QString texto) {
  while (texto.contains(marcador)) {
    texto = texto.mid(texto.indexOf(marcador) + 1);
    const qsizetype igual = texto.indexOf(QLatin1Char('=')), virgula = texto.indexOf(QLatin1Char(','));
    const QString numero = texto.mid(igual + 1, virgula + 3 - (igual + 1));
    const auto v = num::Decimal::DeTextoSimples(numero.trimmed(), QLatin1Char(','));
    if (!v) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(numero));
    const int i = registro.IndiceTotalizador(nome);
    if (i < 0) {
      registro.AdicionaTotalizador(nome, *v);
    } else {
      registro.Totalizadores[static_cast<size_t>(i)].Valor = *v;
      registro.Totalizadores[static_cast<size_t>(i)].ValorOriginal = *v;
    }
  }
}

void TEcf::CarregaTotaisZ(const QString& texto, TRegistroZ& registro) {
  const std::pair<const QString*, const char*> marcas[] = {{&MarcadorCancelamento, "CANC"},  {&MarcadorDesconto, "DESC"},
                                                           {&MarcadorSubstituicao, "F"},     {&MarcadorNaoTributado, "N"},
                                                           {&MarcadorIsento, "I"},           {&MarcadorISS, "ISS"}};
  for (const auto& [marcador, nome] : marcas)
    if (!marcador->isEmpty() && texto.contains(*marcador))
      GravaTotalizadorZ(*marcador, QString::fromLatin1(nome), registro, texto);
  if (!MarcadorAliquota.isEmpty() && texto.contains(MarcadorAliquota)) {
    const qsizetype p = texto.indexOf(MarcadorAliquota);
    GravaTotalizadorZ(MarcadorAliquota, texto.mid(qMax<qsizetype>(0, p - 5), qMin<qsizetype>(5, p)), registro, texto);
  }
}

// ---- operations a brand provides ---------------------------------------------------------------------------

std::vector<std::unique_ptr<TRegistroZ>> TEcf::LeReducoesZ(int, int) { NaoSuportada(); }
QString TEcf::NumeroSerie() { NaoSuportada(); }
bool TEcf::ReducaoZPendente() { NaoSuportada(); }
void TEcf::GeraRelatorioSintegra(int, int, const QString&, const QString&, const QString&, const QString&,
                                 const QString&, const QString&, const QString&, const QString&, const QString&,
                                 const QString&, const QString&, const QString&, const QString&, const QString&) {
  NaoSuportada();
}
void TEcf::GeraArquivoMFD(int, const QString&, const QString&, const QString&, const QString&, const QString&,
                          QString&) {
  NaoSuportada();
}
void TEcf::GeraEspelhoMFD(const QString&, const QString&, const QString&, const QString&, const QString&,
                          const QString&, QString&) {
  NaoSuportada();
}
QString TEcf::DataHoraGravacaoSoftwareBasico() { NaoSuportada(); }
void TEcf::ImprimeCodigoBarrasEAN13(const QString&) { NaoSuportada(); }
QString TEcf::NomeArquivoPAF(const QString&) { NaoSuportada(); }
void TEcf::GeraArquivoMFDPAF(int, const QString&, const QString&, const QString&, const QString&, const QString&,
                             const QString&, QString&) {
  NaoSuportada();
}
void TEcf::GeraRegistrosTipoE(const QString&, const QString&, const QString&, const QString&, const QString&) {
  NaoSuportada();
}

void TEcf::AnalisaRetornoComStatus(bool verificaStatus, int (*classeRetorno)(int, QString&)) {
  auto leStatus = [this] {
    StatusACK = StatusST1 = StatusST2 = StatusST3 = 0;
    Args a = Mfd ? Args{Arg::S(), Arg::S(), Arg::S(), Arg::S()} : Args{Arg::S(), Arg::S(), Arg::S()};
    const int codigo = UltimoRetorno;
    ChamaDLL(Mfd ? QStringLiteral("RetornoImpressoraMFD") : QStringLiteral("RetornoImpressora"), a);
    UltimoRetorno = codigo;
    StatusACK = a[0].inteiro;
    StatusST1 = a[1].inteiro;
    StatusST2 = a[2].inteiro;
    if (Mfd) StatusST3 = a[3].inteiro;
    VerificaStatus();
  };
  try {
    QString mensagem;
    int classe = classeRetorno(UltimoRetorno, mensagem);
    // Inside a payment or a receipt, a payment, totaliser or printing that
    // did not finish is a failure, never a notice.
    if (classe == 1 && EmPagamento() && UltimoRetorno <= -22 && UltimoRetorno >= -25) classe = 2;
    if (classe > 0) MostraErro(mensagem, classe == 2, classe == 3);
  } catch (...) {
    if (verificaStatus) leStatus();
    throw;
  }
  if (verificaStatus) leStatus();
}
