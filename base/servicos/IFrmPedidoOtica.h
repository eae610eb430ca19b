#pragma once
// The optical prescription of an order ("Receituário (Óticas)"), offered to
// the note header. Saving a prescription leaves the lens result: the eyes,
// per eye the lens product, batch, base and marks, the chosen services and
// the own-frame mark; the header reads it after the dialog closes. The
// central subsystem registers its dialog; the default shows nothing and
// leaves the result empty.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"

class QWidget;

struct TResultadoReceituario {
  QString Olhos;  // "A" both eyes, "D" right only, "E" left only, empty
  QString GrupoLenteOD = QStringLiteral("A"), GrupoLenteOE = QStringLiteral("A");
  qint64 ProdutoOD = 0, ProdutoOE = 0;
  QString ControleOD = QStringLiteral(" "), ControleOE = QStringLiteral(" ");
  bool ControleIndiferenteOD = false, ControleIndiferenteOE = false;
  bool BlocoFornecidoOD = false, BlocoFornecidoOE = false;
  bool ArmacaoPropria = false;
  std::optional<num::Decimal> BaseOD, BaseOE;
  num::Decimal Diametro, AdicaoOD, AdicaoOE;
  // Kept across resets: refilled whenever the dialog is left with "Sair".
  QList<qint64> ServicosOD, ServicosOE;

  // Everything but the service lists back to the empty state.
  void Limpa() {
    TResultadoReceituario vazio;
    vazio.ServicosOD = ServicosOD;
    vazio.ServicosOE = ServicosOE;
    *this = vazio;
  }
};

class TReceitaOtica : public QObject {
 public:
  explicit TReceitaOtica(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("receitaOtica")); }
  // Runs the prescription dialog for the order, modally.
  virtual void ExibeReceita(qint64 nuNota, QWidget* dono) { Q_UNUSED(nuNota); Q_UNUSED(dono); }
  TResultadoReceituario Resultado;
};
using RegistroReceitaOtica = TRegistroServico<TReceitaOtica>;
