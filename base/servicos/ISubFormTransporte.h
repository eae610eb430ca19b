#pragma once
// The sub-forms of the note header's transport page: the transport
// documents that cover the note and the note's pickup and delivery places,
// each on its own tab and following the header's current note. The freight
// subsystem registers their factory at program start; without it the tabs
// stay empty.
#include <functional>

class QWidget;
namespace db {
class DataSet;
}

class ISubFormTransporte {
 public:
  enum class TAba { Conhecimentos, ColetaEntrega };
  virtual ~ISubFormTransporte() = default;
  // A row being edited: asks whether to keep it (posted) or drop it
  // (cancelled); nothing otherwise. The header calls it before it saves or
  // leaves the note.
  virtual void ConfirmaPendente() = 0;
  virtual QWidget* Janela() = 0;

  // The sub-form of a tab: anfitriao is the header form (its rights are
  // copied, it hears the sub-form's "before a change" message), cabecalho
  // the header's dataset, folha the tab sheet the sub-form fills.
  using TFabrica =
      std::function<ISubFormTransporte*(TAba aba, QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha)>;
  static TFabrica& Fabrica() {
    static TFabrica fabrica;
    return fabrica;
  }
  // nullptr while no factory is registered.
  static ISubFormTransporte* Cria(TAba aba, QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha) {
    return Fabrica() ? Fabrica()(aba, anfitriao, cabecalho, folha) : nullptr;
  }
};
