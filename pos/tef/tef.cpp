#include "pos/tef/tef.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "base/rotinas.h"
#include "platform/devices/GerenciadorTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace tef_cpp {

tef::FabricaJanelaRespostaTEF& FabricaJanela() {
  static tef::FabricaJanelaRespostaTEF fabrica;
  return fabrica;
}

std::function<void(const QString&)>& MensagemModal() {
  static std::function<void(const QString&)> exibe;
  return exibe;
}

const QString kGerenciadorInativo = QStringLiteral("O Gerenciador Padrão não está ativo.");

// A line's key as the status wait reads it: the text before the first "="
// without surrounding blanks.
QString ChaveStatus(const QString& linha) {
  const int igual = linha.indexOf(QLatin1Char('='));
  return (igual < 0 ? linha : linha.left(igual)).trimmed();
}

QString Tres(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// The lines of a file that may still be being written by the manager: empty
// when it cannot be opened now.
bool LeLinhas(const QString& caminho, QStringList& linhas) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return false;
  f.close();
  try {
    linhas = os::ReadTextLines(caminho);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace tef_cpp
}  // namespace

namespace tef {

TRelogioReal::TRelogioReal() {
  QElapsedTimer t;
  t.start();
  inicio_ = t.msecsSinceReference();
}

qint64 TRelogioReal::AgoraMs() {
  QElapsedTimer t;
  t.start();
  return t.msecsSinceReference() - inicio_;
}

void TRelogioReal::Pausa(int ms) {
  if (AoPausar) AoPausar();
  QCoreApplication::processEvents();
  QThread::msleep(static_cast<unsigned long>(ms));
}

void RegistraJanelaRespostaTEF(FabricaJanelaRespostaTEF fabrica) { tef_cpp::FabricaJanela() = std::move(fabrica); }

void RegistraMensagemTEFModal(std::function<void(const QString&)> exibe) { tef_cpp::MensagemModal() = std::move(exibe); }

void ExibeMensagemTEFModal(const QString& texto) {
  if (tef_cpp::MensagemModal())
    tef_cpp::MensagemModal()(texto);
  else
    ui::MessageDlg(texto, ui::MsgDlgType::Information, ui::mbOK);
}

QString FormataValorTEF(int decimais, num::Decimal valor) {
  if (decimais <= 0) {
    const QString t = valor.Texto(0);
    return t.size() < 2 ? QStringLiteral("0") + t : t;
  }
  QString t = valor.Texto(decimais);  // "0.05"
  t.remove(QLatin1Char('.'));
  return t;
}

QString CompletaDireita(const QString& texto, int tamanho, QChar caractere) {
  return texto.leftJustified(tamanho, caractere, true);
}

num::Decimal ValorRespostaTEF(const QString& centavos) {
  const QString t = centavos.trimmed();
  bool ok = !t.isEmpty();
  for (QChar c : t) ok = ok && c.isDigit();
  const qint64 n = ok ? t.toLongLong(&ok) : 0;
  if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor em centavos válido.").arg(centavos));
  return num::Decimal::DeUnidades(n, 2);
}

bool StatusAprovaTEF(const QString& valor) {
  const QString v = valor.trimmed().toUpper();
  if (v == QLatin1String("P1")) return true;
  if (v.startsWith(QLatin1Char('P')) || v.startsWith(QLatin1Char('R'))) return false;
  bool ok = false;
  const qulonglong n = v.toULongLong(&ok, 16);
  if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor hexadecimal válido.").arg(valor));
  return n == 0;
}

QString ValorCampo(const QString& linha) {
  const int igual = linha.indexOf(QLatin1Char('='));
  return igual < 0 ? QString() : linha.mid(igual + 1);
}

QString ArquivoNaPasta(const QString& pasta, const QString& nome) {
  const QDir dir(pasta);
  for (const QString& arq : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (arq.compare(nome, Qt::CaseInsensitive) == 0) return dir.filePath(arq);
  return dir.filePath(nome);
}

bool ExisteArquivoNaPasta(const QString& pasta, const QString& nome) {
  return !pasta.isEmpty() && QFileInfo::exists(ArquivoNaPasta(pasta, nome));
}

bool UsaSimuladorTEF() {
  return os::SettingsStore::ReadString(kSecao, QStringLiteral("Simulador"), QStringLiteral("N")).trimmed().toUpper() ==
         QLatin1String("S");
}

}  // namespace tef

// ---------------------------------------------------------------------------

TTEFDiscado::TTEFDiscado() : dirPrograma_(os::ProgramFolder()), relogio_(std::make_shared<tef::TRelogioReal>()) {
  LinhaExtra = os::SettingsStore::ReadString(QStringLiteral("REDECARD"), QStringLiteral("CAMPO"));
  const qint64 tempo = os::SettingsStore::ReadInteger(tef::kSecao, QStringLiteral("TempoMaximoResposta"),
                                                      tef::kTempoMaximoRespostaPadrao);
  TempoMaximoResposta = tempo > 0 ? static_cast<int>(tempo) : tef::kTempoMaximoRespostaPadrao;
}

TTEFDiscado::~TTEFDiscado() { AposResposta = nullptr; }

void TTEFDiscado::SetDiretorioPrograma(const QString& pasta) { dirPrograma_ = pasta; }

QString TTEFDiscado::DiretorioTEF() const { return QDir(dirPrograma_).filePath(QStringLiteral("TEF")) + QLatin1Char('/'); }

void TTEFDiscado::CaminhoVerificado(QString& destino, const QString& valor, const QString& erro) {
  const QString v = valor.trimmed();
  // The folder is checked without entering it: the current folder of the
  // process never changes.
  if (!v.isEmpty() && !QFileInfo(v).isDir()) throw Exception(erro);
  destino = v;
}

void TTEFDiscado::SetCaminhoReqTECBAN(const QString& v) {
  CaminhoVerificado(reqTecban_, v, QStringLiteral("Não foi possível acessar o diretório de Requisição (TECBAN) do TEF."));
}
void TTEFDiscado::SetCaminhoRespTECBAN(const QString& v) {
  CaminhoVerificado(respTecban_, v, QStringLiteral("Não foi possível acessar o diretório de Resposta (TECBAN) do TEF."));
}
void TTEFDiscado::SetCaminhoReqVISANET(const QString& v) {
  CaminhoVerificado(reqVisanet_, v,
                    QStringLiteral("Não foi possível acessar o diretório de Requisição (REDECARD/VISANET) do TEF."));
}
void TTEFDiscado::SetCaminhoRespVISANET(const QString& v) {
  CaminhoVerificado(respVisanet_, v,
                    QStringLiteral("Não foi possível acessar o diretório de Resposta (REDECARD/VISANET) do TEF."));
}
void TTEFDiscado::SetCaminhoReqHIPERCARD(const QString& v) {
  CaminhoVerificado(reqHipercard_, v, QStringLiteral("Não foi possível acessar o diretório de Requisição (HIPERCARD) do TEF."));
}
void TTEFDiscado::SetCaminhoRespHIPERCARD(const QString& v) {
  CaminhoVerificado(respHipercard_, v, QStringLiteral("Não foi possível acessar o diretório de Resposta (HIPERCARD) do TEF."));
}

void TTEFDiscado::SetNumeroCupomFiscal(const QString& v) {
  bool ok = false;
  const qint64 n = v.trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("Valor de NumeroCupomFiscal não é válido."));
  numeroCupom_ = tef::FormataValorTEF(0, num::Decimal::Inteiro(n));
}

void TTEFDiscado::SetTempoEspera(int segundos) { tempoEspera_ = qBound(5, segundos, 360); }

void TTEFDiscado::SetTecban(bool v) {
  Tecban = v;
  if (v) NomeRede = QStringLiteral("TECBAN");
}
void TTEFDiscado::SetVisanet(bool v) {
  Visanet = v;
  if (v) NomeRede = QStringLiteral("DIAL");
}
void TTEFDiscado::SetHipercard(bool v) {
  Hipercard = v;
  if (v) NomeRede = QStringLiteral("HCARD");
}

void TTEFDiscado::SetDataTransacao(const QString& data) {
  QString t = data;
  t.remove(QLatin1Char('/')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
  const QDate d = QDate::fromString(t, QStringLiteral("ddMMyyyy"));
  if (t.size() != 8 || !d.isValid()) throw EConvertError(QStringLiteral("'%1' não é uma data válida.").arg(data));
  DataTransacao = t;
}

void TTEFDiscado::SetHoraTransacao(const QString& hora) {
  QString t = hora;
  t.remove(QLatin1Char(':'));
  const QTime h = QTime::fromString(t, QStringLiteral("HHmmss"));
  if (t.size() != 6 || !h.isValid()) throw EConvertError(QStringLiteral("'%1' não é uma hora válida.").arg(hora));
  HoraTransacao = t;
}

QString TTEFDiscado::NomeOperacao(TOperacaoTEF tipo) {
  switch (tipo) {
    case TOperacaoTEF::ATV: return QStringLiteral("Verificando Gerenciador Ativo");
    case TOperacaoTEF::ADM: return QStringLiteral("Funcao Administrativa");
    case TOperacaoTEF::CHQ: return QStringLiteral("Consulta Cheque");
    case TOperacaoTEF::CRT: return QStringLiteral("Venda Cartão");
    case TOperacaoTEF::CNC: return QStringLiteral("Cancelamento");
    case TOperacaoTEF::CNF: return QStringLiteral("Confirmação");
    case TOperacaoTEF::NCN: return QStringLiteral("Não Confirmação");
  }
  return QStringLiteral("Operação Inválida.");
}

QString TTEFDiscado::CodigoDe(TOperacaoTEF tipo) {
  static const char* const codigos[] = {"ATV", "ADM", "CHQ", "CRT", "CNC", "CNF", "NCN"};
  return QString::fromLatin1(codigos[static_cast<int>(tipo)]);
}

void TTEFDiscado::SetOperacao(const QString& codigo) {
  CodigoOperacao = codigo;
  for (int i = 0; i <= 6; ++i)
    if (CodigoDe(static_cast<TOperacaoTEF>(i)) == codigo.trimmed()) Operacao = static_cast<TOperacaoTEF>(i);
}

QString TTEFDiscado::CaminhoRequisicao() const {
  if (Tecban) return reqTecban_;
  if (Visanet) return reqVisanet_;
  if (Hipercard) return reqHipercard_;
  return {};
}

QString TTEFDiscado::CaminhoResposta() const {
  if (Tecban) return respTecban_;
  if (Visanet) return respVisanet_;
  if (Hipercard) return respHipercard_;
  return {};
}

QString TTEFDiscado::NomeCopiaRede() const {
  if (Tecban) return QStringLiteral("TECBAN_INTPOS.001");
  if (Visanet) return QStringLiteral("DIAL_INTPOS.001");
  return QStringLiteral("HIPER_INTPOS.001");
}

QString TTEFDiscado::Indice() const { return tef_cpp::Tres(IndicePendente); }

void TTEFDiscado::VerificaGerenciador() { Executa(TOperacaoTEF::ATV); }
void TTEFDiscado::VendaCartao() { Executa(TOperacaoTEF::CRT); }
void TTEFDiscado::ConsultaCheque() { Executa(TOperacaoTEF::CHQ); }
void TTEFDiscado::CancelaTransacao() { Executa(TOperacaoTEF::CNC); }

void TTEFDiscado::Executa(TOperacaoTEF tipo) {
  Operacao = tipo;
  CodigoOperacao = CodigoDe(tipo);
  ProcessaTransacao();
}

int TTEFDiscado::ProximoSequencial() {
  const qint64 n = os::SettingsStore::ReadInteger(tef::kSecao, QStringLiteral("Sequencial"), 0) + 1;
  os::SettingsStore::WriteInteger(tef::kSecao, QStringLiteral("Sequencial"), n);
  return static_cast<int>(n);
}

void TTEFDiscado::GravaLogErro(const QString& texto) {
  try {
    os::WriteTextLines(QDir(dirPrograma_).filePath(QStringLiteral("LogErroTEF.TXT")), texto.split(QStringLiteral("\r\n")));
  } catch (const Exception&) {
    // The log is a help for the support; its failure must not hide the error.
  }
}

void TTEFDiscado::ApagaArquivo(const QString& caminho) {
  const QFileInfo info(caminho);
  const QString real = tef::ArquivoNaPasta(info.path(), info.fileName());
  if (!QFileInfo::exists(real)) return;
  QFile f(real);
  if (!f.remove())
    throw TEFException(QStringLiteral("Não foi possível deletar o arquivo \"%1\".\r\n%2")
                           .arg(real, f.errorString().isEmpty() ? QStringLiteral("Operação abortada") : f.errorString()));
}

void TTEFDiscado::ApagaResposta() {
  ApagaArquivo(QDir(CaminhoResposta()).filePath(QStringLiteral("intPos.001")));
  for (const char* copia : {"TECBAN_INTPOS.001", "DIAL_INTPOS.001", "HIPER_INTPOS.001"})
    ApagaArquivo(DiretorioTEF() + QLatin1String(copia));
}

void TTEFDiscado::CopiaResposta() {
  const QString resposta = tef::ArquivoNaPasta(CaminhoResposta(), QStringLiteral("INTPOS.001"));
  if (!QFileInfo::exists(resposta)) return;
  const QString copia = DiretorioTEF() + NomeCopiaRede();
  QDir().mkpath(DiretorioTEF());
  QFile::remove(copia);
  bool ok = QFile::copy(resposta, copia);
  if (ok) {
    QFile f(copia);
    ok = f.open(QIODevice::Append | QIODevice::Unbuffered) && f.flush();
  }
  if (!ok) throw TEFException(QStringLiteral("Não foi possível criar uma cópia do arquivo de retorno do TEF."));
}

QString TTEFDiscado::AguardaArquivo() {
  const QString pasta = CaminhoResposta();
  bool rejeitou = false;
  for (int i = 0; i < tempoEspera_ * 10; ++i) {
    relogio_->Pausa(100);
    const QString sts = tef::ArquivoNaPasta(pasta, QStringLiteral("IntPos.STS"));
    if (!QFileInfo::exists(sts)) continue;
    QStringList linhas;
    if (!tef_cpp::LeLinhas(sts, linhas)) {
      rejeitou = true;  // a file that cannot be read stays where it is
      continue;
    }
    QString codigo, sequencia, ultima;
    bool temCodigo = false, temSequencia = false, valido = true;
    for (const QString& linha : linhas) {
      if (linha.trimmed().isEmpty()) continue;
      const QString chave = tef_cpp::ChaveStatus(linha);
      const QString valor = tef::ValorCampo(linha).trimmed();
      ultima = chave;
      if (chave == QLatin1String("000-000")) {
        temCodigo = true;
        valido = valido && valor == CodigoOperacao;
      } else if (chave == QLatin1String("001-000")) {
        temSequencia = true;
        valido = valido && valor == Sequencial;
      } else if (chave == QLatin1String("002-000") || chave == QLatin1String("999-999")) {
        valido = valido && valor == QLatin1String("0");
      }
    }
    // A status file must name the operation and the sequence it answers.
    valido = valido && temCodigo && temSequencia && ultima == QLatin1String("999-999");
    if (valido && !rejeitou) return {};
    rejeitou = true;
    QFile::remove(sts);
  }
  return rejeitou ? QStringLiteral("ERRO") : QStringLiteral("TEMPO_ESPERA");
}

// The wait for the reply of this request: a reply of another sequence, or
// without one, is deleted and the wait goes on; the operator's "Cancelar"
// and the time-out end it as a transaction not done.
void TTEFDiscado::EsperaResposta() {
  std::unique_ptr<tef::IJanelaRespostaTEF> janela;
  if (tef_cpp::FabricaJanela()) janela = tef_cpp::FabricaJanela()();
  QString texto = QStringLiteral("Aguarde realização da operação TEF...");
  if (PagamentoTotal > num::Decimal())
    texto += QStringLiteral("\r\n Valor: ") + os::Regional().CurrencyString + QLatin1Char(' ') + PagamentoTotal.TextoRegional(2);
  if (janela) janela->Mostra(texto);
  TrazTelaAFrente();
  const qint64 limite = relogio_->AgoraMs() + qint64(TempoMaximoResposta) * 1000;
  QString motivo;
  for (;;) {
    const QString resposta = tef::ArquivoNaPasta(CaminhoResposta(), QStringLiteral("IntPos.001"));
    QStringList linhas;
    if (QFileInfo::exists(resposta) && tef_cpp::LeLinhas(resposta, linhas)) {
      bool nossa = false;
      for (const QString& linha : linhas) {
        if (tef_cpp::ChaveStatus(linha) == QLatin1String("001-000")) {
          nossa = tef::ValorCampo(linha).trimmed() == Sequencial;
          break;
        }
      }
      if (nossa) break;
      LogOperacao << QStringLiteral("Arquivo de resposta de outra transação descartado.");
      QFile::remove(resposta);
    }
    if (janela && janela->Cancelado()) {
      motivo = QStringLiteral("Operação TEF cancelada pelo operador.");
      break;
    }
    if (relogio_->AgoraMs() >= limite) {
      motivo = QStringLiteral("Tempo de espera da resposta TEF esgotado.");
      break;
    }
    relogio_->Pausa(100);
  }
  if (janela) janela->Fecha();
  TrazTelaAFrente();
  if (!motivo.isEmpty()) {
    // Nothing was approved here; a reply that still comes is undone by the
    // recovery at the next start.
    LogOperacao << motivo;
    MensagemOperador = motivo;
    Aprovada = false;
    throw TEFException(motivo);
  }
}

void TTEFDiscado::ProcessaTransacao() {
  const int tipo = static_cast<int>(Operacao);
  try {
    LogOperacao.clear();
    LogOperacao << QString() << QStringLiteral("Operação: ") + NomeOperacao(Operacao)
                << QStringLiteral("Validando diretórios de requisição e resposta.");
    const QString req = CaminhoRequisicao().trimmed();
    const QString resp = CaminhoResposta().trimmed();
    if (req.isEmpty())
      throw TEFException(QStringLiteral(
          "Para realizar uma Transferência Eletrônica de Fundos, deve ser indicado o diretório de requisição do TEF"));
    if (resp.isEmpty())
      throw TEFException(QStringLiteral(
          "Para realizar uma Transferência Eletrônica de Fundos, deve ser indicado o diretório de resposta do TEF"));
    const bool comResposta = tipo >= 1 && tipo <= 4;
    if (comResposta) Comprovante.clear();
    Aprovada = false;
    PossuiComprovante = false;
    MensagemOperador.clear();

    LogOperacao << QStringLiteral("Apagando arquivo IntPos.STS.");
    ApagaArquivo(QDir(resp).filePath(QStringLiteral("IntPos.STS")));

    LogOperacao << QStringLiteral("Criando arquivo temporário Req/IntPos.TMP.");
    const QString tmp = QDir(req).filePath(QStringLiteral("IntPos.TMP"));
    ApagaArquivo(tmp);
    ApagaArquivo(QDir(req).filePath(QStringLiteral("IntPos.001")));
    Sequencial = QString::number(ProximoSequencial());
    LogOperacao << QStringLiteral("Gravando no arquivo temporário Req/IntPos.TMP.");
    QStringList linhas;
    linhas << QStringLiteral("000-000 = ") + CodigoOperacao << QStringLiteral("001-000 = ") + Sequencial;
    if (tipo >= 2 && tipo <= 4) linhas << QStringLiteral("003-000 = ") + tef::FormataValorTEF(2, PagamentoTotal);
    if (tipo >= 4 && tipo <= 6) {
      if (NomeRede.isEmpty()) throw TEFException(QStringLiteral("Nome da Rede não foi informado."));
      linhas << QStringLiteral("010-000 = ") + NomeRede << QStringLiteral("012-000 = ") + NroTransacao;
    }
    if (tipo == 4) linhas << QStringLiteral("022-000 = ") + DataTransacao << QStringLiteral("023-000 = ") + HoraTransacao;
    if (tipo == 5 || tipo == 6) linhas << QStringLiteral("027-000 = ") + CodigoControle;
    if (!LinhaExtra.isEmpty()) linhas << LinhaExtra;
    linhas << QStringLiteral("999-999 = 0");
    os::WriteTextLines(tmp, linhas);

    LogOperacao << QStringLiteral("Renomeando o arquivo temporário Req/IntPos.TMP para Req/IntPos.001");
    // The extra copy some managers read from a second folder: configured,
    // and a failure stops the request before it reaches the manager.
    const QString pastaCopiada = os::SettingsStore::ReadString(tef::kSecao, QStringLiteral("PastaReqCopia")).trimmed();
    const QString pastaCopia = os::SettingsStore::ReadString(tef::kSecao, QStringLiteral("PastaCopiaReq")).trimmed();
    if (!pastaCopiada.isEmpty() && !pastaCopia.isEmpty() && QDir::cleanPath(pastaCopiada) == QDir::cleanPath(req)) {
      const QString destino = QDir(pastaCopia).filePath(QStringLiteral("IntPos.001"));
      QFile::remove(destino);
      if (!QDir().mkpath(pastaCopia) || !QFile::copy(tmp, destino))
        throw TEFException(QStringLiteral("Não foi possível copiar a requisição do TEF para \"%1\".").arg(destino));
    }
    const QString destino = QDir(req).filePath(QStringLiteral("IntPos.001"));
    if (!QFile::rename(tmp, destino)) throw TEFException(QStringLiteral("Não foi possível criar o arquivo de requisição de TEF."));

    const auto esperaStatus = [&](bool apagaRespostas) {
      const QString r = AguardaArquivo();
      if (r == QLatin1String("TEMPO_ESPERA")) {
        // The request the manager never took must not be run by it later.
        try {
          ApagaArquivo(destino);
        } catch (const Exception&) {
        }
        if (apagaRespostas) {
          LogOperacao << QStringLiteral("Deletando o arquivo temporário IntPos.STS.");
          try {
            ApagaArquivo(QDir(resp).filePath(QStringLiteral("IntPos.STS")));
            ApagaResposta();
          } catch (const Exception&) {
            LogOperacao << QStringLiteral("Erro Deletando o arquivo temporário IntPos.STS.");
          }
        }
        LiberaEntrada();
        throw TEFException(tef_cpp::kGerenciadorInativo);
      }
      // A status file that answered another request is no acknowledgement
      // of this one.
      if (r == QLatin1String("ERRO")) {
        LiberaEntrada();
        throw TEFException(QStringLiteral("O Gerenciador Padrão não confirmou o recebimento da requisição TEF."));
      }
    };

    if (comResposta) {
      LogOperacao << QStringLiteral("Aguardando o arquivo temporário IntPos.STS.");
      esperaStatus(true);
      LogOperacao << QStringLiteral("Aguardando retorno da operação TEF.");
      EsperaResposta();
      LogOperacao << QStringLiteral("Criando cópia do arquivo de resposta TEF.");
      CopiaResposta();
      LogOperacao << QStringLiteral("Efetuando leitura do arquivo de resposta TEF.");
      if (!LeResposta()) {
        LogOperacao << QStringLiteral("Erro na leitura do arquivo de resposta.");
        Aprovada = false;  // a faulty reply approves nothing
      }
      if (!PossuiComprovante) {
        LogOperacao << QStringLiteral("Deletando arquivo de resposta TEF.");
        ApagaResposta();
      }
      if (AposResposta) AposResposta();
    } else {
      LogOperacao << QStringLiteral("Aguardando arquivo de resposta TEF.");
      esperaStatus(false);
    }
    if (Operacao == TOperacaoTEF::NCN) {
      LiberaEntrada();
      QString texto = QStringLiteral("A última transação TEF não foi confirmada.\r\n\r\nRede: ") + NomeRede +
                      QStringLiteral("\r\nNSU/Cod.: ") + NroTransacao;
      if (!PagamentoTotal.Zero())
        texto += QStringLiteral("\r\nValor: ") + os::Regional().CurrencyString + QLatin1Char(' ') + PagamentoTotal.TextoRegional(2);
      ui::MessageDlg(texto, ui::MsgDlgType::Information, ui::mbOK);
    }
    if (Operacao == TOperacaoTEF::NCN || Operacao == TOperacaoTEF::CNF) {
      LogOperacao << QStringLiteral("Deletando arquivo de resposta TEF.");
      ApagaResposta();
    }
  } catch (const Exception& e) {
    GravaLogErro(LogOperacao.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + e.Message());
    throw;
  }
}

bool TTEFDiscado::LeResposta() {
  try {
    const QString arquivo = tef::ArquivoNaPasta(CaminhoResposta(), QStringLiteral("intPos.001"));
    QStringList linhas;
    if (!tef_cpp::LeLinhas(arquivo, linhas))
      throw TEFException(QStringLiteral("O arquivo [%1] não foi encontrado.").arg(arquivo));
    MensagemOperador.clear();
    NroTransacao.clear();
    CodigoControle.clear();
    PossuiComprovante = false;
    QtdParcelas = 0;
    PagamentoTotal = {};
    bool falha = false, temSequencia = false;
    // The last record read and its value: a reply is whole only when it
    // ends with "999-999 = 0" (one cut while it was written is no reply).
    QString ultima, ultimoValor;
    for (int i = 0; i < linhas.size() && !falha; ++i) {
      const QString& linha = linhas[i];
      if (linha.trimmed().isEmpty()) continue;
      const QString chave = linha.left(7);
      const QString valor = tef::ValorCampo(linha).trimmed();
      ultima = chave;
      ultimoValor = valor;
      if (chave == QLatin1String("000-000")) {
        if (valor != CodigoOperacao)
          throw TEFException(QStringLiteral("A resposta do TEF é da operação %1, e não da operação solicitada %2.")
                                 .arg(valor, CodigoOperacao));
      } else if (chave == QLatin1String("001-000")) {
        temSequencia = true;
        if (valor != Sequencial) {
          LogOperacao << QStringLiteral("Erro na sequência da transação.");
          falha = true;
        }
      } else if (chave == QLatin1String("003-000")) {
        PagamentoTotal = tef::ValorRespostaTEF(valor);
      } else if (chave == QLatin1String("009-000")) {
        if (tef::StatusAprovaTEF(valor))
          Aprovada = true;
        else
          LogOperacao << QStringLiteral("Transação não aprovada. Motivo: ") + valor;
      } else if (chave == QLatin1String("010-000")) {
        NomeRede = valor;
      } else if (chave == QLatin1String("011-000")) {
        bool ok = false;
        const int t = valor.toInt(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(valor));
        SubtipoVenda = t >= 10 && t <= 13 ? QStringLiteral("7") : t >= 20 && t <= 25 ? QStringLiteral("8") : QString();
      } else if (chave == QLatin1String("012-000")) {
        NroTransacao = valor;
      } else if (chave == QLatin1String("018-000")) {
        bool ok = false;
        QtdParcelas = valor.toInt(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(valor));
      } else if (chave == QLatin1String("022-000")) {
        DataTransacao = valor;
      } else if (chave == QLatin1String("023-000")) {
        HoraTransacao = valor;
      } else if (chave == QLatin1String("027-000")) {
        CodigoControle = valor;
      } else if (chave == QLatin1String("028-000")) {
        bool ok = false;
        const int n = valor.toInt(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(valor));
        PossuiComprovante = n > 0;
        const QString alvo = tef_cpp::Tres(n);
        for (int j = i + 1; n >= 1 && j < linhas.size(); ++j) {
          i = j;
          const QString bruto = tef::ValorCampo(linhas[j]);
          ultima = linhas[j].left(7);
          ultimoValor = tef::ValorCampo(linhas[j]).trimmed();
          const int q1 = bruto.indexOf(QLatin1Char('"'));
          if (q1 < 0) {
            Comprovante << bruto;
          } else {
            const int q2 = bruto.indexOf(QLatin1Char('"'), q1 + 1);
            Comprovante << (q2 < 0 ? bruto.mid(q1 + 1) : bruto.mid(q1 + 1, q2 - q1 - 1));
          }
          if (linhas[j].mid(4, 3) == alvo) break;
        }
      } else if (chave == QLatin1String("030-000")) {
        MensagemOperador = valor;
      }
    }
    // The reply must carry the sequence of the request it answers.
    if (!falha && !temSequencia) {
      LogOperacao << QStringLiteral("Erro na sequência da transação.");
      falha = true;
    }
    if (Operacao != TOperacaoTEF::CHQ && !PossuiComprovante) Aprovada = false;
    EhVendaCartao = Operacao == TOperacaoTEF::CRT;
    if (EhVendaCartao) GravaTransacaoTemporaria();
    if (!falha && (ultima != QLatin1String("999-999") || ultimoValor != QLatin1String("0"))) {
      LogOperacao << QStringLiteral("Chave 999-999 não existe no final do arquivo.");
      falha = true;
    }
    if (!Comprovante.isEmpty()) {
      QDir().mkpath(DiretorioTEF());
      os::WriteTextLines(DiretorioTEF() + QStringLiteral("COMPROVANTE.") + Indice(), Comprovante);
    }
    if (falha) Aprovada = false;
    return !falha;
  } catch (const Exception& e) {
    GravaLogErro(LogOperacao.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + e.Message());
    throw;
  }
}

void TTEFDiscado::GravaTransacaoTemporaria() {
  QString valor = PagamentoTotal.Texto(-1);
  valor.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
  DadosPendentes = {QStringLiteral("VlrPago=") + valor, QStringLiteral("NomeRede=") + NomeRede,
                    QStringLiteral("NroTransacao=") + NroTransacao, QStringLiteral("DataTransacao=") + DataTransacao,
                    QStringLiteral("HoraTransacao=") + HoraTransacao};
  QDir().mkpath(DiretorioTEF());
  os::WriteTextLines(DiretorioTEF() + QStringLiteral("TRANSACAO_TEMP.") + Indice(), DadosPendentes);
}

void TTEFDiscado::RegistraTransacaoConfirmada() {
  const QString final = DiretorioTEF() + QStringLiteral("TRANSACAO.") + Indice();
  const QString temp = DiretorioTEF() + QStringLiteral("TRANSACAO_TEMP.") + Indice();
  ApagaArquivo(final);
  // Without this file a confirmed sale of an unfinished coupon would never
  // be cancelled: a failed rename stops the coupon here.
  if (!QFile::rename(temp, final))
    throw TEFException(QStringLiteral("Não foi possível registrar a transação TEF confirmada em \"%1\".").arg(final));
  DadosPendentes.clear();
}

void TTEFDiscado::DescartaTransacao() {
  for (const QString& nome : {QStringLiteral("TRANSACAO_TEMP."), QStringLiteral("TRANSACAO."), QStringLiteral("COMPROVANTE.")})
    ApagaArquivo(DiretorioTEF() + nome + Indice());
  DadosPendentes.clear();
}

void TTEFDiscado::AguardaGerenciadorAtivo() {
  for (;;) {
    try {
      VerificaGerenciador();
      return;
    } catch (const TEFException& e) {
      if (e.Message() != tef_cpp::kGerenciadorInativo) throw;
      LiberaEntrada();
      // The operator may leave the transaction pending: its reply stays and
      // the recovery of the next start settles it.
      if (ui::MessageDlg(QStringLiteral("O Gerenciador Padrão não está ativo.\r\nÉ preciso ativá-lo para continuar!"),
                         ui::MsgDlgType::Warning, ui::mbOK | ui::mbCancel) == ui::mrCancel)
        throw TEFException(QStringLiteral("A transação TEF ficou pendente e será resolvida no próximo início do sistema."));
    }
  }
}

void TTEFDiscado::Confirma() {
  AguardaGerenciadorAtivo();
  Executa(TOperacaoTEF::CNF);
  Aprovada = false;
  if (EhVendaCartao) RegistraTransacaoConfirmada();
}

void TTEFDiscado::NaoConfirma() {
  AguardaGerenciadorAtivo();
  Executa(TOperacaoTEF::NCN);
  Aprovada = false;
  DescartaTransacao();
}

bool TTEFDiscado::HabilitaRedes() {
  if (!respTecban_.isEmpty()) SetTecban(true);
  if (!respVisanet_.isEmpty()) SetVisanet(true);
  if (!respHipercard_.isEmpty()) SetHipercard(true);
  return Tecban || Visanet || Hipercard;
}

bool TTEFDiscado::ExisteRespostaPendente() {
  // Only the network whose reply folder holds the reply stays selected, so
  // that the recovery reads and answers that network's folders.
  const auto seleciona = [this](int rede) {
    Tecban = Visanet = Hipercard = false;
    if (rede == 0) SetTecban(true);
    if (rede == 1) SetVisanet(true);
    if (rede == 2) SetHipercard(true);
    return true;
  };
  if (tef::ExisteArquivoNaPasta(respTecban_, QStringLiteral("INTPOS.001"))) return seleciona(0);
  if (tef::ExisteArquivoNaPasta(respVisanet_, QStringLiteral("INTPOS.001"))) return seleciona(1);
  if (tef::ExisteArquivoNaPasta(respHipercard_, QStringLiteral("INTPOS.001"))) return seleciona(2);
  return false;
}

int TTEFDiscado::IndiceTransacaoPendente() const {
  int menor = -1;
  const QDir dir(DiretorioTEF());
  for (const QString& arq : dir.entryList(QDir::Files)) {
    if (!arq.startsWith(QStringLiteral("TRANSACAO_TEMP."), Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int n = arq.mid(15).toInt(&ok);
    if (ok && n >= 0 && (menor < 0 || n < menor)) menor = n;
  }
  return menor;
}

void TTEFDiscado::CarregaRespostaPendente() {
  IndicePendente = IndiceTransacaoPendente();
  QStringList linhas;
  if (!tef_cpp::LeLinhas(tef::ArquivoNaPasta(CaminhoResposta(), QStringLiteral("intPos.001")), linhas)) return;
  if (linhas.isEmpty()) return;
  SetOperacao(linhas.value(0).mid(10));
  Sequencial = linhas.value(1).mid(10);
}

void TTEFDiscado::TrazTelaAFrente() {
  if (TrazFormChamador) TrazFormChamador();
  LimpaTeclado();
  QCoreApplication::processEvents();
}

void TTEFDiscado::RecuperaPendente() {
  struct Rede {
    QString resp;
    QString copia;
    void (TTEFDiscado::*seleciona)(bool);
  };
  const Rede redes[] = {{respTecban_, QStringLiteral("TECBAN_INTPOS.001"), &TTEFDiscado::SetTecban},
                        {respVisanet_, QStringLiteral("DIAL_INTPOS.001"), &TTEFDiscado::SetVisanet},
                        {respHipercard_, QStringLiteral("HIPER_INTPOS.001"), &TTEFDiscado::SetHipercard}};
  // A reply kept only as the TEF folder's copy goes back to its folder.
  for (const Rede& r : redes) {
    if (r.resp.isEmpty()) continue;
    const bool naPasta = tef::ExisteArquivoNaPasta(r.resp, QStringLiteral("intPos.001"));
    const QString copia = tef::ArquivoNaPasta(DiretorioTEF(), r.copia);
    if (!naPasta && QFileInfo::exists(copia)) QFile::copy(copia, QDir(r.resp).filePath(QStringLiteral("intPos.001")));
  }
  if (!HabilitaRedes()) return;
  const bool pendente = ExisteRespostaPendente();
  VerificaGerenciador();
  if (!pendente) return;
  CarregaRespostaPendente();
  LeResposta();
  NaoConfirma();
}

namespace tef {

void LigaSimuladorTEF(TTEFDiscado& t) {
  if (!UsaSimuladorTEF()) return;
  if (t.CaminhoReqTECBAN().isEmpty() && t.CaminhoReqVISANET().isEmpty() && t.CaminhoReqHIPERCARD().isEmpty()) {
    const QDir pasta(QDir(t.DiretorioPrograma()).filePath(QStringLiteral("tef-simulado")));
    QDir().mkpath(pasta.filePath(QStringLiteral("req")));
    QDir().mkpath(pasta.filePath(QStringLiteral("resp")));
    t.SetCaminhoReqTECBAN(pasta.filePath(QStringLiteral("req")));
    t.SetCaminhoRespTECBAN(pasta.filePath(QStringLiteral("resp")));
    t.TecbanConfigurada = true;
  }
  dispositivos::TGerenciadorTEFSimulado& g = dispositivos::TGerenciadorTEFSimulado::Padrao();
  g.Redes.clear();
  const struct {
    QString req, resp, nome;
  } redes[] = {{t.CaminhoReqTECBAN(), t.CaminhoRespTECBAN(), QStringLiteral("TECBAN")},
               {t.CaminhoReqVISANET(), t.CaminhoRespVISANET(), QStringLiteral("DIAL")},
               {t.CaminhoReqHIPERCARD(), t.CaminhoRespHIPERCARD(), QStringLiteral("HCARD")}};
  for (const auto& r : redes)
    if (!r.req.isEmpty() && !r.resp.isEmpty()) g.Redes.append({r.req, r.resp, r.nome});
  auto relogio = std::make_shared<TRelogioReal>();
  relogio->AoPausar = [] { dispositivos::TGerenciadorTEFSimulado::Padrao().Atende(); };
  t.SetRelogio(relogio);
}

}  // namespace tef
