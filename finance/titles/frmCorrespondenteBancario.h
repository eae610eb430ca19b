#pragma once
// "Linhas p/Correspondente Bancário": the collection lines of a title kept
// for the banking correspondent (POLICB, a table some databases lack), whose
// bar-code fields may be corrected before the lines are sent. Changes wait
// in a cache until "&Confirmar"; a written-off line is not changed.
#include <functional>

#include "base/TovOkCan.h"

class TTovGrade;
namespace db {
class Query;
class UpdateSQL;
}

class TfrmCorrespondenteBancario : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCorrespondenteBancario(QWidget* parent = nullptr);
  ~TfrmCorrespondenteBancario() override;
  TTovGrade* griLinhas = nullptr;
  db::Query* queLinhas = nullptr;
  db::UpdateSQL* updLinhas = nullptr;

  void Carrega(qint64 nuFin);
  void queLinhasBeforeEdit();
  // "&Confirmar": writes the cached changes and closes with OK.
  void btnOKClick();
  // Cancel: drops them.
  void btnCancelaClick();

  // Whether the database has the table.
  static bool TabelaExiste();
  static int Executa(qint64 nuFin);
  static std::function<int(TfrmCorrespondenteBancario&)> ExecutaModal;

 private:
  QString ordemLida_;
};
