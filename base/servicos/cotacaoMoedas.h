#pragma once
// The currency quotes window asked for a quote ("Cotação de moedas..." of
// the note header): the finance subsystem registers its window; the default
// shows nothing and gives no quote.
#include <QObject>
#include <optional>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TCotacaoMoedas : public QObject {
 public:
  explicit TCotacaoMoedas(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("CotacaoMoedas")); }
  // Shows the quotes of the currency over `dono`; the quote of the row
  // chosen when it closes (none: no quote listed).
  virtual std::optional<double> EscolheCotacao(QWidget* dono, int codMoeda) {
    Q_UNUSED(dono);
    Q_UNUSED(codMoeda);
    return std::nullopt;
  }
};
using RegistroCotacaoMoedas = TRegistroServico<TCotacaoMoedas>;
