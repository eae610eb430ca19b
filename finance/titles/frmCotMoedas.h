#pragma once
// "Cotação de moedas": the quotes of one currency (TSICOT), typed in a grid
// ordered by date; a quote must be above zero.
#include <functional>

#include "base/TovOkCan.h"

class QLineEdit;
class QPushButton;
class TTovGrade;
namespace db {
class Query;
}

class TfrmCotMoedas : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmCotMoedas(QWidget* parent = nullptr);
  QLineEdit* pesMoedas = nullptr;
  QPushButton* btnAplicar = nullptr;
  TTovGrade* griCotacoes = nullptr;
  db::Query* queCotacoes = nullptr;
  qint64 CodMoeda = 0;

  // Reopens the quotes of the currency typed in the search edit (a text
  // that is no number raises the conversion error).
  void btnAplicarClick();
  void queCotacoesNewRecord();
  void queCotacoesBeforePost();

  // Shows the quotes of the currency modally.
  static int Executa(qint64 codMoeda);
  static std::function<int(TfrmCotMoedas&)> ExecutaModal;
};

// Makes this window the quotes service other subsystems ask (program start).
void RegistraCotacaoMoedas();
