#pragma once
// "Informações Complementares do Lote": one editor per extra attribute of a
// product's lots (TCIEST, in ORDEM order) for the lot of a note item; the
// values live in TGFLOT, one row per attribute (TITULO), in the column of
// the attribute's type (D: DATA, I: INTEIRO, N: NUMERO, T and M: TEXTO; M
// offers the lines of LISTA). The attribute "LOTE FORNECEDOR" is stamped
// with the server's moment, and the same supplier lot entered earlier today
// for the note's partner may give the item that earlier lot.
#include <QSet>
#include <functional>

#include "base/TovOkCan.h"

class TDBInspector;
class TDmTSI;
namespace db {
class MemoryTable;
}  // namespace db

class TfrmLoteInfo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmLoteInfo(TDmTSI& dm, QWidget* parent = nullptr);

  db::MemoryTable* memCampos = nullptr;  // one record, one field per attribute
  TDBInspector* dbiEstrutura = nullptr;

  // Builds the editors of the product's attributes; 0 without any (nothing
  // shown), otherwise loads the lot's values and shows the dialog modally.
  int Executa(int codProd, int codEmp, int codLocal, qint64 nuNota, qint64 sequencia, const QString& controle);
  // True when the product has at least one attribute with an editor.
  bool MontaCampos(int codProd);
  void CarregaValores();
  // Stores every value (rows of earlier attributes stay stored when a later
  // one fails).
  void GravaValores();
  void btnOKClick();

  // The field name of an attribute title: blanks to underscores, no accents.
  static QString NomeCampo(const QString& titulo);
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmLoteInfo&)> ExecutaModal;

 private:
  void VerificaLoteFornecedor(const QString& valor);
  TDmTSI& dm_;
  int codProd_ = 0, codEmp_ = 0, codLocal_ = 0;
  qint64 nuNota_ = 0, sequencia_ = 0, codParc_ = 0;
  QString controle_;
  QSet<QString> listas_;  // field names of the list attributes (M)
};
