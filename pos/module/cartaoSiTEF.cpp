/*
 * Adapts the card component to the steps of closing a coupon. Transacao runs one card payment and
 * copies the outcome into the payment record; InicioComprovantes, Confirma and Desfaz then act
 * only if the component reports a transaction carried out. Prepara must come before the component
 * is used for transactions or recovery, so both call it.
 */
#include "pos/module/cartaoSiTEF.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Erros.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfRegistros.h"
#include "pos/sitef/sitef.h"

namespace cartaoSiTEF {

// The program folder whose "TEF" folder is the point of sale's.
QString PastaPrograma(const QString& pastaTEF) {
  // cleanPath drops a trailing slash, without which fileName would be empty: "C:/PDV/TEF/" gives
  // "C:/PDV". A folder with another name falls back to the program folder.
  const QFileInfo pasta(QDir::cleanPath(pastaTEF));
  return pasta.fileName().compare(QLatin1String("TEF"), Qt::CaseInsensitive) == 0 ? pasta.absolutePath()
                                                                                  : os::ProgramFolder();
}

}  // namespace cartaoSiTEF

TCartaoSiTEF::TCartaoSiTEF(const QString& pastaTEF) : TCartaoSiTEF(std::make_unique<TSiTEF>(), pastaTEF) {}

TCartaoSiTEF::TCartaoSiTEF(std::unique_ptr<TSiTEF> componente, const QString& pastaTEF) : sitef_(std::move(componente)) {
  sitef_->SetDiretorioPrograma(cartaoSiTEF::PastaPrograma(pastaTEF));
  sitef_->LinhasEntreVias = 3;
}

// Defined here because the header only declares TSiTEF, and unique_ptr needs the complete type to
// delete it.
TCartaoSiTEF::~TCartaoSiTEF() = default;

bool TCartaoSiTEF::Configurado() { return TSiTEF().ConfiguracaoCompleta(); }

void TCartaoSiTEF::Prepara() {
  // Copied on each call, before the early return, so a password check set later still reaches the
  // component. FormCreate is attempted only once.
  sitef_->OnValidarSenha = ValidaSupervisor;
  if (preparado_) return;
  preparado_ = true;
  sitef_->FormCreate();
}

bool TCartaoSiTEF::Transacao(TEcfPagamento& p, QStringList& textosCupom) {
  (void)textosCupom;
  // Cleared first, so a failed transaction does not leave the previous number behind.
  nsu_.clear();
  try {
    Prepara();
    sitef_->NroPagamento = p.Sequencia;
    const QString cupom = LeNumeroCupom ? LeNumeroCupom().trimmed() : QString();
    sitef_->EfetuaTransacao(cupom, Operador, DataHoraVenda.isValid() ? DataHoraVenda : QDateTime::currentDateTime(), p.Valor);
  } catch (const std::exception&) {
    // A transaction left half-way is undone before the payment is asked
    // again.
    if (sitef_->TransacaoEfetuada) sitef_->Desfaz();
    return false;
  }
  // The payment becomes the amount actually charged: 100.00 with a discount of 5.00 and change of
  // 20.00 ends as 115.00.
  if (sitef_->ValorDesconto > num::Decimal()) p.Valor = p.Valor - sitef_->ValorDesconto;
  if (sitef_->ValorTroco > num::Decimal()) p.Valor = p.Valor + sitef_->ValorTroco;
  // No instalments reported counts as a single one.
  p.Parcelas = sitef_->QtdParcelas > 0 ? sitef_->QtdParcelas : 1;
  p.PrimeiraParcelaNoDia = sitef_->PrimeiraParcelaAVista;
  p.ParcelasMensais = sitef_->MesAberto;
  if (sitef_->TransacaoEfetuada) {
    p.TipoTitulo = sitef_->NomeRedeTransacao().trimmed().toUpper();
    p.SubTipoVenda = sitef_->SubtipoVenda.trimmed();
    // The host's number is preferred; the SiTEF one is used when it is blank.
    nsu_ = (sitef_->NSUHost.trimmed().isEmpty() ? sitef_->NSUSiTEF : sitef_->NSUHost).trimmed();
  }
  return true;
}

void TCartaoSiTEF::InicioComprovantes() {
  // Receipts on their way: a crash from here on leaves the transactions
  // confirmed at the next start.
  if (sitef_->TransacaoEfetuada) sitef_->GravaImpressaoPendente();
}

void TCartaoSiTEF::Confirma() {
  if (sitef_->TransacaoEfetuada) sitef_->Confirma();
}

void TCartaoSiTEF::Desfaz() {
  if (sitef_->TransacaoEfetuada) sitef_->Desfaz();
}

void TCartaoSiTEF::RecuperaPendente() {
  Prepara();
  // Pending transactions are settled only when the settings are complete.
  if (sitef_->ConfiguracaoCompleta()) sitef_->RecuperaPendentes();
}

num::Decimal TCartaoSiTEF::Desconto() const { return sitef_->ValorDesconto; }

void TCartaoSiTEF::LimpaDesconto() { sitef_->ValorDesconto = {}; }

void pos::RegistraCartaoSiTEF() {
  pos::RegistraCartaoPdv(2, []() -> std::unique_ptr<ICartaoPdv> {
    // Tested each time the factory runs, not at registration; without the settings it yields no
    // card implementation.
    if (!TCartaoSiTEF::Configurado()) return nullptr;
    const QString pasta = os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaTEF"));
    return std::make_unique<TCartaoSiTEF>(pasta.isEmpty() ? QDir(os::ProgramFolder()).filePath(QStringLiteral("TEF")) : pasta);
  });
}
