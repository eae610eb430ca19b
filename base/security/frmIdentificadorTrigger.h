#pragma once
// "Identificador de Triggers": compares the database's triggers with a
// standard list of trigger names delivered as a text file (one scrambled
// name a line; "ORCL_" in the file name for Oracle databases, "SQL_" for the
// others). It shows which standard triggers exist in the database and which
// are missing, lists the database's triggers that are not in the list ("não
// oficiais"), writes the differences to a text file next to the standard
// file, mails that file to the support address and prints the signed
// comparison report for a company. Names are compared exactly, case
// included.
//
// The names are scrambled with the keyed scrambler of the library under the
// key and factors of the parameter DV_EMBTRIGGER (text "key;multiplier;sum",
// defaults in ChaveListaTriggers); the files delivered with the program are
// scrambled with the defaults.
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDmTSI;
class TTovGrade;
class TrelIdentificadorTrigger;
namespace db {
class DataSet;
class Field;
class MemoryTable;
}  // namespace db

// The scrambling of the trigger-list files.
struct TChaveListaTriggers {
  int Chave = 0, Multiplicador = 0, Soma = 0;
};
// DV_EMBTRIGGER as three integers; the defaults when the parameter is
// missing or not three integers.
TChaveListaTriggers ChaveListaTriggers(TDmTSI& dm);
QString EmbaralhaNomeTrigger(const QString& texto, const TChaveListaTriggers& chave);
QString DesembaralhaNomeTrigger(const QString& texto, const TChaveListaTriggers& chave);

class TfrmIdentificadorTrigger : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmIdentificadorTrigger(QWidget* parent = nullptr);
  ~TfrmIdentificadorTrigger() override;

  // ---- components ----
  QLineEdit* edtArquivo = nullptr;  // the standard file
  QPushButton* btnAbrir = nullptr;
  QPushButton* btnExecutar = nullptr;
  QGroupBox* rgExiste = nullptr;  // "Existe na base:"
  QRadioButton* rbSim = nullptr;
  QRadioButton* rbNao = nullptr;
  QRadioButton* rbAmbos = nullptr;
  QPushButton* btnAplicar = nullptr;
  QPushButton* btnEmail = nullptr;
  QPushButton* btnRelatorio = nullptr;
  TTovGrade* grdModelo = nullptr;  // "Existência de Triggers na base:"
  TTovGrade* grdBase = nullptr;    // "Triggers não oficiais:"
  db::MemoryTable* rxArqPadrao = nullptr;  // NomeTrigger: the unscrambled standard names
  db::MemoryTable* rxModelo = nullptr;     // NomeTrigger, Existe
  db::MemoryTable* rxBase = nullptr;       // NomeTrigger

  // ---- state ----
  QStringList Linhas;        // the standard file's lines as loaded
  bool Executado = false;    // "Executar" ran
  QString ArquivoDiferenca;  // the difference file written by "Executar"
  std::unique_ptr<TrelIdentificadorTrigger> Relatorio;

  // The radio group's choice: 0 "Sim", 1 "Não", 2 "Ambos".
  int Escolha() const;
  void SetEscolha(int escolha);

  // ---- handlers ----
  void FormCreate();
  void FormClose();
  void btnAbrirClick();
  void btnExecutarClick();
  void btnAplicarClick();
  void btnEmailClick();
  void btnRelatorioClick();
  void rxModeloNewRecord(db::DataSet& ds);
  void rxModeloExisteGetText(const db::Field& campo, QString& texto, bool exibicao);

  // The trigger names of the database (dialect catalogue query).
  static QStringList TriggersDaBase(TDmTSI& dm);
  // "ORCL_" on Oracle, "SQL_" on the other databases.
  static QString PrefixoArquivo(const TDmTSI& dm);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void CarregaLinhas(const QString& arquivo);
  void LimpaGrades();
  void AdicionaModelo(const QString& nome, bool existe);
  void PreencheModelo();
  // The standard names and which of them the database has.
  QStringList padrao_;
  QSet<QString> existentes_;
  bool maximizada_ = false;
};
