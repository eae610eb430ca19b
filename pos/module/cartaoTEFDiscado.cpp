#include "pos/module/cartaoTEFDiscado.h"

#include <QDir>
#include <QFileInfo>

#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfRegistros.h"
#include "pos/tef/tef.h"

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
}

void TCartaoTEFDiscado::RecuperaPendente() { tef_->RecuperaPendente(); }

void pos::RegistraCartaoTEFDiscado() {
  pos::RegistraCartaoPdv([]() -> std::unique_ptr<ICartaoPdv> {
    if (!TCartaoTEFDiscado::Configurado()) return nullptr;
    const QString pasta = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaTEF"));
    return std::make_unique<TCartaoTEFDiscado>(pasta.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("TEF")) : pasta);
  });
}
