#pragma once
// "Telefones": the phone lines of an item sold one unit per line (a phone
// and its SIM card), typed or imported from a workbook (data from the
// eighth row: SIM card in column D, phone in column F). OK turns the item
// into one derived item per phone (quantity 1, the phone as its lot, linked
// to the item) and records each phone with its SIM card as a lot attribute
// "SIMCARD", in one transaction.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "base/TovOkCan.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TDmTSI;
namespace db {
class Connection;
}

class TfilTelefones : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilTelefones(TDmTSI& dm, QWidget* parent = nullptr);

  struct TLinha {
    QString telefone, simcard;
  };
  // The lines of a workbook: rows after the seventh (0-based index above
  // 6), column D the SIM card and column F the phone, a number cell read as
  // its whole-number digits; formula cells are left out.
  static std::vector<TLinha> LeLinhas(const QString& arquivo);
  // The phone's digits (the typed mask's punctuation left out).
  static QString SoDigitos(const QString& texto);

  QLineEdit* edtArquivo = nullptr;
  QLineEdit* edtTelefone = nullptr;
  QLineEdit* edtSimcard = nullptr;
  QPushButton* btnImportar = nullptr;
  QTableWidget* griTelefones = nullptr;

  // Keeps the item and shows the dialog modally; true on OK.
  bool Executa(qint64 nuNota, qint64 sequencia);
  void Prepara(qint64 nuNota, qint64 sequencia);
  // Adds the typed line; a phone already registered: "Controle já existe!".
  void btnIncluirClick();
  void btnImportarClick();
  void btnOKClick();
  const std::vector<TLinha>& Linhas() const { return linhas_; }
  const QStringList& Duplicados() const { return duplicados_; }

  static std::function<int(TfilTelefones&)> ExecutaModal;

 private:
  bool Existe(db::Connection& c, const QString& telefone) const;
  void Mostra();

  TDmTSI& dm_;
  qint64 nuNota_ = 0, sequencia_ = 0;
  int codEmp_ = 0, codProd_ = 0;
  qint64 qtdNeg_ = 0;
  QString nomeAge_;
  std::vector<TLinha> linhas_;
  QStringList duplicados_;
};
