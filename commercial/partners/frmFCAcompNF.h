#pragma once
// "Acompanhamento de notas": the follow-up entries (TGFACT) of one note,
// each dated by the server, by the user who recorded it, with quality and
// punctuality grades, what it refers to (the note, its partner, contact,
// an item's product, carrier, company, seller, vehicle or the freight) and
// its text; below them, read-only, the observation of the NF-e (or NFS-e)
// lot the note was sent in.
#include <QString>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmFCAcompNF.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
namespace db {
class GridModel;
class Query;
}  // namespace db

class TfrmFCAcompNFJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFCAcompNFJanela(QWidget* parent = nullptr);

  // ---- datasets -----------------------------------------------------------------------
  db::Query* queACT;     // the entries of the note (live)
  db::Query* queCAB;     // the note's summary
  db::Query* queItens;   // the note's items for the product lookup
  db::Query* queUsu;     // a user's name
  db::Query* queLote;    // the NF-e / NFS-e lot
  db::GridModel* modelo;

  // ---- controls -----------------------------------------------------------------------
  QTableView* griAcomp;
  QPushButton *btnIncluir, *btnExcluir, *btnGravar, *btnCancelar, *btnAtualizar;
  QDateEdit* ediData;
  QLineEdit* ediHora;
  QSpinBox *spiQualidade, *spiPontualidade;
  QLineEdit* ediUsuario;
  QGroupBox* rgReferencia;
  QButtonGroup* grupoReferencia;
  QLabel* lblReferencia;
  QLineEdit* ediReferencia;
  QComboBox* looProduto;
  QPlainTextEdit* memOcorrencias;
  QLabel* lblObsLote;
  QPlainTextEdit* memObsLote;

  qint64 NuNota = 0;
  qint64 Sequencia = 0;

  // Loads the summary, the items and the entries of the note; keeps the
  // note and the item sequence for new entries; shows the lot observation
  // (NF-e first, then NFS-e; neither: the label and memo go and the dialog
  // gets shorter).
  void AbrirAcompanhamento(qint64 nuNota, qint64 sequencia);

  // The word of a reference letter, and the letter of a word ("" when not
  // in the table).
  static QString PalavraReferencia(const QString& letra);
  static QString LetraReferencia(const QString& palavra);

  // Navigator: a new entry, the current one posted, cancelled, deleted;
  // the refresh reads the entries again.
  void Incluir();
  void Gravar();
  void Cancelar();
  void Excluir();
  void Atualizar();
  // The radio group's item chosen (0 to 8): stores the letter in an entry
  // being edited (an entry in browse state is put in edit) and shows the
  // reference box.
  void rgReferenciaClick(int item);
  // "&Ok": asks "Deseja salvar alterações?" when an entry is being edited
  // and posts it on "Sim"; closes.
  void btnOKClick();
  void btnCancelaClick();

 private:
  void MostraReferencia();
  void MostraRegistro();
  void MostraUsuario();
  QString NomeUsuario(qint64 codUsu);
  bool mostrando_ = false;
  bool inclusao_ = false;
};

// The service the note header, the notes sheet and the selection hub call:
// the dialog made, loaded, shown modally and freed.
class TfrmFCAcompNFServico : public TfrmFCAcompNF {
 public:
  using TfrmFCAcompNF::TfrmFCAcompNF;
  void AbrirAcompanhamento(qint64 nuNota, qint64 sequencia = 0) override;
};

// Registers the service and the dialog's class name (program start).
void RegistraFCAcompNF();
