#pragma once
// "Faturamento de Múltiplos Parceiros": before an invoicing whose marked
// orders belong to different partners, the notes that will be generated are
// shown per partner (count of orders and their total) for the user to
// confirm ("&Confirma") or give up.
#include <QDialog>

#include "base/sqltexto.h"

class QPushButton;
class TTovGrade;
namespace db {
class Query;
}

class TfrmFatMultiplos : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFatMultiplos(QWidget* dono = nullptr);

  // The orders to invoice, as a condition on the items ("TGFITE.NUNOTA IN
  // (...)" groups with their bound codes): the list is read per partner of
  // their headers.
  void DefineCondicao(const TCondicaoCodigos& condicao);

  db::Query* queParcMultiplos = nullptr;
  TTovGrade* griParceiros = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancelar = nullptr;

 private:
  QStringList sqlBase_;
};
