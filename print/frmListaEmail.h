#pragma once
// "Lista Email": the choice of a document's e-mail recipients among a
// partner and the partner's active contacts. The list is the partner's
// e-mail followed by ";" and the e-mail of each chosen active contact (so it
// begins with ";" when the partner has none); OK hands it to the template
// printer.
//
// E-mail edits (partner and contacts) are written only with the alter right
// of the partner card, and contact deletes only with its delete right; the
// user without them still chooses recipients from a read-only list. What OK
// writes goes in one transaction of the dialog's own.
#include "base/TovOkCan.h"

class QGroupBox;
class TDmTSI;
class TTovDBEdit;
class TTovGrade;
class TfrmFuncoesImpressao;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmListaEmail : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmListaEmail(TDmTSI& dm, TfrmFuncoesImpressao& modulo, QWidget* parent = nullptr);
  ~TfrmListaEmail() override;

  QGroupBox* gbxParceiro = nullptr;
  QGroupBox* gbxContato = nullptr;
  TTovDBEdit* ediCodParc = nullptr;
  TTovDBEdit* ediNomeParc = nullptr;
  TTovDBEdit* ediEmail = nullptr;
  QWidget* navContato = nullptr;
  TTovGrade* griContato = nullptr;
  db::Query* queParceiro = nullptr;
  db::Query* queContato = nullptr;

  // The partner card's rights, read at creation.
  bool PodeAlterar = false;
  bool PodeExcluir = false;

  // Opens the partner and its active contacts.
  void AbreParceiro(qint64 codParc);
  // The partner's e-mail and the chosen active contacts' ones.
  QString ListaEscolhida() const;
  // Puts the partner into editing (clicking the e-mail edit).
  void ediEmailClick();
  // Deletes the chosen contacts after confirmation.
  void ExcluiContatos();
  void btnOKClick();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void EmailBeforePost(db::DataSet& ds);
  void Grava();
  TDmTSI& dm_;
  TfrmFuncoesImpressao& modulo_;
};
