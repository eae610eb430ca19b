#include "commercial/central/frmValorReajuste.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/servicos/ValorReajuste.h"
#include "commercial/central/botoesDialogo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

TfrmValorReajuste::TfrmValorReajuste(QWidget* dono) : QDialog(dono) {
  setObjectName(QStringLiteral("frmValorReajuste"));
  setWindowTitle(QStringLiteral("Valor do Reajuste"));
  auto* raiz = new QVBoxLayout(this);
  auto* linha = new QHBoxLayout;
  auto* rotulo = new QLabel(QStringLiteral("Valor:"), this);
  calIndice = new QLineEdit(this);
  calIndice->setObjectName(QStringLiteral("calIndice"));
  calIndice->setAlignment(Qt::AlignRight);
  rotulo->setBuddy(calIndice);
  linha->addWidget(rotulo);
  linha->addWidget(calIndice, 1);
  raiz->addLayout(linha);
  raiz->addLayout(central::LinhaOKCancelar(this, btnOK, btnCancelar, [this] { btnOKClick(); }));
}

num::Decimal TfrmValorReajuste::Valor() const {
  const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(calIndice->text());
  return v ? v->Arredonda(4) : num::Decimal();
}

void TfrmValorReajuste::btnOKClick() {
  if (exigePositivo_ && Valor() <= num::Decimal())
    throw Exception(QStringLiteral("Valor deve ser maior que zero."));
  accept();
}

num::Decimal TfrmValorReajuste::PedeValor(const QString& titulo) {
  setWindowTitle(titulo);
  exigePositivo_ = true;
  struct Desliga {
    bool& regra;
    ~Desliga() { regra = false; }
  } desliga{exigePositivo_};
  const bool ok = Mostra ? Mostra(*this) : exec() == QDialog::Accepted;
  if (!ok) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  return Valor();
}

namespace {

// The billing's currency value asked through this dialog, with the
// currency's name as its caption (the note header bills an order directly
// through the same service).
class TValorReajusteDialogo : public TValorReajuste {
 public:
  using TValorReajuste::TValorReajuste;
  bool PedeValor(const QString& nomeMoeda, double& valor) override {
    valor = 0;
    TfrmValorReajuste dlg;
    try {
      valor = dlg.PedeValor(nomeMoeda).Valor();
    } catch (const Exception&) {
      return false;  // cancelled
    }
    return valor > 0;
  }
};

}  // namespace

void RegistraValorReajuste() {
  RegistroValorReajuste::Registra([] { return new TValorReajusteDialogo(QCoreApplication::instance()); });
}
