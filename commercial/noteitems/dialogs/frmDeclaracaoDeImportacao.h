#pragma once
// "Declaração de Importação e Adições": for one item of an import note, its
// import tax row (TGFIII, at most one), its import declarations (TGFIDI,
// numbered SEQDI per item) and, per declaration, its additions (TGFIAD,
// numbered SEQAD per declaration). The numbers are taken while the item's
// row is locked, so two users never get the same one.
#include <QString>
#include <functional>

#include "base/TovOkCan.h"

class QPushButton;
class TDmTSI;
class TTovGrade;
namespace db {
class Connection;
class DataSet;
class Query;
}  // namespace db

// The next SEQDI of an item and the next SEQAD of a declaration, taken
// under the item's row lock (inside the caller's transaction).
qint64 ProximaSeqDI(db::Connection& c, qint64 nuNota, qint64 sequencia);
qint64 ProximaSeqAD(db::Connection& c, qint64 nuNota, qint64 sequencia, qint64 seqDI);

class TfrmDeclaracaoDeImportacao : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDeclaracaoDeImportacao(TDmTSI& dm, QWidget* parent = nullptr);

  db::Query *queTGFIII = nullptr, *queTGFIDI = nullptr, *queTGFIAD = nullptr;
  TTovGrade *griTGFIII = nullptr, *griTGFIDI = nullptr, *griTGFIAD = nullptr;

  // Sets the caption and the rights, opens the three levels for the item
  // and shows the window (ExecutaModal).
  void Executa(qint64 nuNota, qint64 sequencia, int codProd, const QString& descricao, bool podeIncluir,
               bool podeAlterar, bool podeExcluir);
  // Opens the three levels without showing the window.
  void Abre(qint64 nuNota, qint64 sequencia, bool podeIncluir, bool podeAlterar, bool podeExcluir);
  // "&Sair".
  void btnOKClick();

  static std::function<int(TfrmDeclaracaoDeImportacao&)> ExecutaModal;

 private:
  void AbreAdicoes();
  void Carimba(db::DataSet& d);
  TDmTSI& dm_;
  qint64 nuNota_ = 0, sequencia_ = 0;
  bool podeIncluir_ = false, podeAlterar_ = false, podeExcluir_ = false;
};
