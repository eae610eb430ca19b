#pragma once
// The automatic freight bill (CTRC) of purchase notes: its settings dialog
// ("Configuração para geração automática de CTRC", shared by every user:
// TSICONF user 0, form "frmCGCtrc") and the generation a purchase's
// confirmation runs. When a purchase of a supplier marked GERCTRCAUTO is
// confirmed and its TOP is among the listed purchase TOPs, a freight-bill
// note is created in the carrier company for the supplier, with the freight
// of the user's formula over the purchase, its taxes and its titles, and
// linked to the purchase through TGFNCT. A purchase gets one freight bill:
// the check and the writing run under the purchase's row lock.
#include <QList>
#include <QString>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmConfGerCtrc.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDmTSI;

namespace compras {

// The settings as stored.
struct TConfigCTRC {
  qint64 CodEmp = 0, CodTipOper = 0, CodTpv = 0, CodProd = 0;
  QString Formula;
  QString TopsCompra;  // "1,2,3"
  // Read from TSICONF (user 0, "frmCGCtrc"); nothing stored: all empty.
  static TConfigCTRC Carrega(TDmTSI& dm);
  void Salva(TDmTSI& dm) const;
  // Nothing configured at all (the feature is not in use).
  bool Vazia() const { return CodEmp == 0 && CodTipOper == 0 && CodTpv == 0 && CodProd == 0 && Formula.trimmed().isEmpty(); }
};

// The purchase TOP list as typed: trimmed, a leading and a trailing comma
// dropped, each code an integer (blanks around allowed). A code that is not
// an integer refuses the list.
QList<qint64> TopsDaLista(const QString& texto);
// The list as stored: the codes separated by one comma.
QString ListaNormalizada(const QString& texto);

// The generation for a confirmed purchase (NUNOTA): silent when the feature
// is not configured, the supplier not marked, the purchase's TOP not listed
// or its freight bill already issued; a settings fault refuses with its
// message. Runs inside the caller's transaction (a savepoint of it) or its
// own. Answers the freight bill's NUNOTA (0 when none was made).
qint64 GeraCTRC(TDmTSI& dm, qint64 nuNota);

}  // namespace compras

class TfrmConfGerCtrcJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfGerCtrcJanela(QWidget* parent = nullptr);

  QLineEdit *pesqEmpTransp, *pesTOP, *pesTPV, *pesServico, *ediTopsCompra;
  QPlainTextEdit* memFormula;
  QPushButton* btnConstrutor;

  // Loads the stored settings into the controls.
  void FormCreate() override;
  // "&Confirmar": the checks, then the settings stored; the dialog closes.
  void btnOKClick();
  // "Construtor de E&xpressões": the formula is checked over the latest
  // purchase note (its value shown), or its error raised.
  void btnConstrutorClick();
};

// The generation as the note header's confirmation calls it.
class TGeraCTRCCompras : public TfrmConfGerCtrc {
 public:
  using TfrmConfGerCtrc::TfrmConfGerCtrc;
  void GeraCTRCNota(qint64 nuNota) override;
};

class TModeloMenu;
// Registers the generation and the settings dialog's screen (program start).
void RegistraConfGerCtrc(TModeloMenu& modelo);
