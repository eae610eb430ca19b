#pragma once
// "Autoria": what program runs against which database. The program's
// picture and name, the program's version and the executable's date, the
// parameters of the alias the open connection uses (server, database and
// user, computer, schema cache), the database engine's own version and the
// data model version stored in the database (VERSAOATUALDB).
#include "base/tovPnl.h"

class QLabel;
class QPushButton;
namespace db {
struct ConnectionParams;
}

class TfrmAutoria : public TfTovPnl {
  Q_OBJECT
 public:
  explicit TfrmAutoria(QWidget* parent = nullptr);
  ~TfrmAutoria() override;

  QFrame* pnlReg = nullptr;
  QLabel* ProgramIcon = nullptr;    // "tovbaut.bmp" next to the executable
  QLabel* ProductName = nullptr;    // "Datavarro"
  QLabel* VersionLabel1 = nullptr;  // "Versão:" and the program's version
  QLabel* labData = nullptr;        // "Data: " and the executable's date and time
  QLabel* labServidor = nullptr;    // "Servidor: " and the alias's server
  QLabel* labDB = nullptr;          // "Banco de dados: " database and user
  QLabel* labComp = nullptr;        // "Computador: " and the alias's "HOST NAME"
  QLabel* labCache = nullptr;       // "ENABLE SCHEMA CACHE=TRUE" or empty
  QLabel* labBDE = nullptr;         // "BDE: " and the engine's version
  QLabel* labverbco = nullptr;      // "Versão atual do banco de  dados: " and the model's version
  QPushButton* OKButton = nullptr;  // "&Ok"

  // The base creation steps, the name, the picture and the model's version.
  void FormCreate() override;
  // The date line and, with the connection open, the alias and engine lines.
  void FormShow();
  void FormClose();
  void OKButtonClick();
  // Nothing happens on these.
  void FormKeyUp() {}
  void pnlBotoesDblClick() {}

  // The alias of the aliases file whose database is the connection's; empty
  // when none is.
  static QString AliasDaConexao(const db::ConnectionParams& conexao);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};

// The about box open at the moment; nullptr when none is.
extern TfrmAutoria* frmAutoria;
