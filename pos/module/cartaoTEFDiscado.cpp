#include "pos/module/cartaoTEFDiscado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/rotinas.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfRegistros.h"
#include "pos/tef/tef.h"
#include "pos/tef/transacoesTEF.h"

TCartaoTEFDiscado::TCartaoTEFDiscado(std::unique_ptr<TTEFDiscado> componente) : tef_(std::move(componente)) {}

TCartaoTEFDiscado::TCartaoTEFDiscado(const QString& pastaTEF) : tef_(std::make_unique<TTEFDiscado>()) {
  // The component keeps its receipts in "TEF" under its program folder.
  const QFileInfo pasta(QDir::cleanPath(pastaTEF));
  tef_->SetDiretorioPrograma(pasta.fileName().compare(QLatin1String("TEF"), Qt::CaseInsensitive) == 0
                                 ? pasta.absolutePath()
                                 : os::ProgramFolder());
  auto le = [](const char* nome) { return os::SettingsStore::ReadString(tef::kSecao, QLatin1String(nome)); };
  tef_->SetCaminhoReqTECBAN(le("DirReqTecBan"));
  tef_->SetCaminhoRespTECBAN(le("DirRespTecBan"));
  tef_->SetCaminhoReqVISANET(le("DirReqVisa"));
  tef_->SetCaminhoRespVISANET(le("DirRespVisa"));
  tef_->SetCaminhoReqHIPERCARD(le("DirReqHiper"));
  tef_->SetCaminhoRespHIPERCARD(le("DirRespHiper"));
  const qint64 espera = os::SettingsStore::ReadInteger(tef::kSecao, QStringLiteral("Espera"), -1);
  if (espera >= 5) tef_->SetTempoEspera(static_cast<int>(espera));
  tef::LigaSimuladorTEF(*tef_);
}

TCartaoTEFDiscado::~TCartaoTEFDiscado() = default;

bool TCartaoTEFDiscado::Configurado() {
  if (tef::UsaSimuladorTEF()) return true;
  for (const char* nome : {"DirReqTecBan", "DirReqVisa", "DirReqHiper"})
    if (!os::SettingsStore::ReadString(tef::kSecao, QLatin1String(nome)).isEmpty()) return true;
  return false;
}

void TCartaoTEFDiscado::InicioCupom(int pagamentosCartao) {
  restantes_ = pagamentosCartao;
  tef_->VariosPagamentos = pagamentosCartao > 1;
  nsu_.clear();
}

bool TCartaoTEFDiscado::Transacao(TEcfPagamento& p, QStringList& textosCupom) {
  tef_->IndicePendente = p.Sequencia;
  tef_->SetTecban(p.TipoTEF == 1 || p.TipoTEF == 2);
  tef_->SetVisanet(p.TipoTEF == 3 || p.TipoTEF == 4);
  tef_->SetHipercard(p.TipoTEF == 5);
  try {
    tef_->VerificaGerenciador();
  } catch (const Exception&) {
    ui::MessageDlg(QStringLiteral("O Gerenciador Padrão não está ativo."), ui::MsgDlgType::Warning, ui::mbOK);
    return false;
  }
  tef_->PagamentoTotal = p.Valor;
  try {
    if (p.TipoTEF == 2 || p.TipoTEF == 4) tef_->ConsultaCheque();
    else tef_->VendaCartao();
  } catch (const Exception& e) {
    ui::MessageDlg(e.Message(), ui::MsgDlgType::Warning, ui::mbOK);
    return false;
  }
  const QString mensagem = tef_->MensagemOperador.trimmed();
  if (!tef_->Aprovada) {
    if (!mensagem.isEmpty()) ui::MessageDlg(mensagem, ui::MsgDlgType::Warning, ui::mbOK);
    return false;
  }
  if (tef_->PagamentoTotal > p.Valor) p.Valor = tef_->PagamentoTotal;
  p.Parcelas = tef_->QtdParcelas;
  p.TipoTitulo = tef_->NomeRede.trimmed().toUpper();
  p.SubTipoVenda = tef_->SubtipoVenda.trimmed();
  nsu_ = tef_->NroTransacao.trimmed();
  // With several card payments every one but the last is confirmed at once;
  // the last waits for the receipts.
  if (--restantes_ > 0) tef_->Confirma();
  if (!tef_->PossuiComprovante && !mensagem.isEmpty() && textosCupom.size() < 8) textosCupom << mensagem;
  return true;
}

void TCartaoTEFDiscado::Confirma() {
  if (tef_->Aprovada) tef_->Confirma();
}

void TCartaoTEFDiscado::Desfaz() {
  if (tef_->Aprovada) tef_->NaoConfirma();
  CancelaConfirmadas();
}

void TCartaoTEFDiscado::CancelaConfirmadas() {
  // The payments of the coupon confirmed at once are cancelled with the
  // manager, one by one; one the manager refuses stays in the list (and in
  // the operator's warning) to be cancelled later.
  TListaTransacoesTEF lista(tef_->DiretorioTEF());
  QStringList recusadas;
  lista.CarregaTransacoes();
  const QString desconhecida = lista.AvisoRedeDesconhecida();
  for (const TTransacaoTEF& t : QList<TTransacaoTEF>(lista.Transacoes)) {
    const QString rede = t.NOMEREDE.trimmed().toUpper();
    tef_->SetTecban(rede == QLatin1String("TECBAN"));
    tef_->SetVisanet(rede == QLatin1String("REDECARD") || rede == QLatin1String("VISANET") || rede == QLatin1String("AMEX") ||
                     rede == QLatin1String("DIAL"));
    tef_->SetHipercard(rede == QLatin1String("HCARD") || rede == QLatin1String("HIPERCARD"));
    tef_->NomeRede = t.NOMEREDE;
    tef_->NroTransacao = t.NROTRANSACAO;
    tef_->DataTransacao = t.DATA;
    tef_->HoraTransacao = t.HORA;
    tef_->PagamentoTotal = t.VLRPAGO;
    const QString arquivo = QDir(lista.DiretorioTEF()).filePath(t.FILENAME);
    bool cancelada = false;
    try {
      tef_->VerificaGerenciador();
      tef_->CancelaTransacao();
      if (!tef_->Aprovada) {
        // The manager's word on the refusal; the transaction stays listed.
        if (const QString mensagem = tef_->MensagemOperador.trimmed(); !mensagem.isEmpty()) tef::ExibeMensagemTEFModal(mensagem);
      } else {
        // The cancellation stands once its receipt is printed; a receipt
        // that did not print undoes it, and the transaction stays listed.
        const QString mensagem = tef_->MensagemOperador.trimmed();
        bool impresso = true;
        if (tef_->PossuiComprovante && !tef_->Comprovante.isEmpty()) {
          if (ImprimeComprovanteCancelamento) impresso = ImprimeComprovanteCancelamento(tef_->Comprovante);
        } else if (!mensagem.isEmpty()) {
          tef::ExibeMensagemTEFModal(mensagem);
        }
        QFile::remove(tef_->DiretorioTEF() + QStringLiteral("COMPROVANTE.") + IntToStrZero(tef_->IndicePendente, 3));
        if (impresso) {
          tef_->Confirma();
          cancelada = true;
        } else {
          // Undoing clears the files of the component's current number:
          // the listed transaction's record is kept whatever that number.
          QFile registro(arquivo);
          const QByteArray dados = registro.open(QIODevice::ReadOnly) ? registro.readAll() : QByteArray();
          registro.close();
          tef_->NaoConfirma();
          if (!dados.isEmpty() && !QFileInfo::exists(arquivo)) {
            QFile f(arquivo);
            if (f.open(QIODevice::WriteOnly)) f.write(dados);
          }
        }
      }
    } catch (const Exception&) {
      cancelada = false;
    }
    if (!cancelada) {
      recusadas << QStringLiteral("%1 %2 (%3)").arg(t.NOMEREDE, t.NROTRANSACAO, t.VLRPAGO.TextoRegional(2));
      continue;
    }
    QFile::remove(arquivo);
  }
  QString aviso = desconhecida;
  if (!recusadas.isEmpty())
    aviso += (aviso.isEmpty() ? QString() : QStringLiteral("\r\n")) +
             QStringLiteral("Transações TEF confirmadas que não foram canceladas: ") + recusadas.join(QStringLiteral(", ")) +
             QStringLiteral(". Cancele-as pelo gerenciador.");
  if (!aviso.isEmpty()) {
    qWarning("%s", qPrintable(aviso));
    ui::MessageDlg(aviso, ui::MsgDlgType::Warning, ui::mbOK);
  }
}

void TCartaoTEFDiscado::RecuperaPendente() { tef_->RecuperaPendente(); }

void pos::RegistraCartaoTEFDiscado() {
  pos::RegistraCartaoPdv(1, []() -> std::unique_ptr<ICartaoPdv> {
    if (!TCartaoTEFDiscado::Configurado()) return nullptr;
    const QString pasta = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaTEF"));
    return std::make_unique<TCartaoTEFDiscado>(pasta.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("TEF")) : pasta);
  });
}
