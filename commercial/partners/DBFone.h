#pragma once
// TDBFone: a telephone column of fixed width (12 or 13 characters) shown as
// three edits side by side, area code between parentheses, prefix and
// line, and written back as one text whose parts keep their widths
// (4 + 4 + 4, or 4 + 5 + 4), padded with blanks. The split and the join are
// plain routines (SeparaFone, JuntaFone) so that they are checked alone.
#include <QString>
#include <QWidget>

class QLineEdit;
class TLigacaoCampo;
namespace db {
class DataSet;
}

struct TPartesFone {
  QString area, prefixo, linha;
};
// The three parts of a stored value for a column of `tamanho` characters:
// characters 1-4, 5-8 and 9-12; for a 13-character column holding 13
// characters, 1-4, 5-9 and 10-13. An empty value gives three empty parts;
// another width gives only the area.
TPartesFone SeparaFone(const QString& valor, int tamanho);
// The text stored for the parts: area to 4, prefix to 4 (5 for a
// 13-character column) and line to 4, each padded on the right with blanks
// (a longer part is cut). A null text for a column of another width.
QString JuntaFone(const TPartesFone& partes, int tamanho);

class TDBFone : public QWidget {
  Q_OBJECT
 public:
  explicit TDBFone(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  void SetDataField(const QString& campo);
  QString DataField() const;
  db::DataSet* DataSet() const;
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);

  QLineEdit* ediArea = nullptr;
  QLineEdit* ediPrefixo = nullptr;
  QLineEdit* ediLinha = nullptr;

  // Shows the field's value.
  void DataChange();
  // Writes the typed parts into the field when they changed; a failure
  // raises "Ocorreu um erro tentando salvar Fone no campo especificado!",
  // so that a post that calls it is aborted.
  void UpdateRecord();
  // UpdateRecord of every phone control inside the widget (forms call it
  // before posting their rows).
  static void AtualizaFones(QWidget* dono);
  // The parts as typed (blank positions as blanks).
  TPartesFone Partes() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  int Tamanho() const;
  TLigacaoCampo* link_;
  bool mostrando_ = false;
  bool abrindoEdicao_ = false;  // the first key puts the dataset in edit
};
