#pragma once
// The compensation form of the settlement of titles ("Compensação do
// Financeiro"), as the note engine and the note header keep it: created
// once per owner in its kind (1 customer credit, 2 supplier debit). The
// settlement subsystem installs its form; the default shows nothing and
// compensates nothing.
#include <QObject>
#include <QString>
#include <functional>

class TfrmCompFinan : public QObject {
 public:
  explicit TfrmCompFinan(int modo = 0, QObject* dono = nullptr) : QObject(dono), Modo(modo) {
    setObjectName(QStringLiteral("frmCompFinan"));
  }
  // The kind: 1 customer credit, 2 supplier debit.
  int Modo = 0;
  // Whether the titles it works on are provisional.
  bool Provisorio = false;
  // The two words of its kind: "crédito" and "cliente", or "débito" and
  // "fornecedor".
  QString PalavraSaldo() const { return Modo == 2 ? QStringLiteral("débito") : QStringLiteral("crédito"); }
  QString PalavraParceiro() const { return Modo == 2 ? QStringLiteral("fornecedor") : QStringLiteral("cliente"); }
  // Asks for a bar code (our-number), checks it and writes it as NOSSONUM
  // on every title of the note.
  virtual void GravaCodigoBarrasNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Compensates the note with the partner's open credit (or debit), for at
  // most the note value; whether it compensated.
  virtual bool CompensaNota(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Asks a bar code (bank number), checks it and compensates the note with
  // the open title that bears it, for at most the note value; the text
  // read is given back.
  virtual bool CompensaPorCodigoBarras(qint64 nuNota, QString& texto) {
    Q_UNUSED(nuNota);
    texto.clear();
    return false;
  }
};

// Creates the form in a kind (the settlement subsystem installs its own).
using TFabricaCompFinan = std::function<TfrmCompFinan*(int modo, QObject* dono)>;
inline TFabricaCompFinan& FabricaCompFinan() {
  static TFabricaCompFinan fabrica;
  return fabrica;
}
inline TfrmCompFinan* CriaCompFinan(int modo, QObject* dono) {
  return FabricaCompFinan() ? FabricaCompFinan()(modo, dono) : new TfrmCompFinan(modo, dono);
}
