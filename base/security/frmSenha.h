#pragma once
// "Acesso ao Datavarro": the login of the program. The operator picks a
// database alias, types his user name and password; OK connects the central
// data module's connection under the alias, checks the user against TSIUSU
// with the attempt limits and blocks of the access log (TControleAcesso),
// the access-date limit and the password, makes the user current, may
// switch the connection to the database user of the user's group or level,
// writes the access row and warns when the program is newer than the
// database. The dialog ends with ui::mrOk only after a successful login;
// any other result means the program must end.
//
// A database without any user: the first OK asks for the password to be
// confirmed in a further box; the next OK creates that user as user 0 (the
// system user, every right) and logs him in.
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "platform/os/DateTime.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class TControleAcesso;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmSenha : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSenha(QWidget* parent = nullptr);
  ~TfrmSenha() override;

  QWidget* pnlImagem = nullptr;  // the picture panel, hidden
  QComboBox* lisAlias = nullptr;
  QLineEdit* ediNomeUsu = nullptr;  // upper case
  QLineEdit* ediSenha = nullptr;
  QLabel* labConfirmaSenha = nullptr;  // shown only to create the first user
  QLineEdit* ediConfirmaSenha = nullptr;
  QLabel* labData = nullptr;
  QLabel* labHost = nullptr;
  QLabel* labIP = nullptr;
  QLabel* VersionLabel1 = nullptr;
  db::Query* queSenha = nullptr;  // SELECT * FROM TSIUSU WHERE NOMEUSU = :NOME

  // State of the dialog.
  int Tag = 0;                   // alias changes do nothing while it is not 0
  int Tentativas = 0;            // OK clicks
  TDateTime Hoje = 0;            // server date of the current click
  QString HostName, IP;          // this machine; empty when unknown
  QString UsuarioAlias;          // the alias's "USER NAME", upper case
  QString UsuarioConexao;        // the connection's own "USER NAME"
  bool PedeLogin = false;        // the connection asks for its database login
  bool TerminaAoFechar = true;   // until a successful login
  bool Terminar = false;         // the program was told to end
  bool CadastroPrimeiroUsuario = false;

  // Handlers.
  void FormCreate() override;
  void lisAliasChange();
  void btnOKClick();
  bool FormCloseQuery();
  void FormClose();
  void queTSILACNewRecord(db::DataSet& ds);

  // Own operations.
  static QStringList CarregaAliases();
  static bool PegaHostIP(QString& host, QString& ip, QString& erro);
  TDateTime DataHoraBanco();
  bool EstaBloqueado();
  void RegistraFalha();
  void Bloqueia(int dias);
  void EnviaEmailBloqueio(const QString& destinatario, int dias);
  void RegistraErro(const QString& mensagem);
  void GravaAcesso();
  bool ValidaVersao();
  TControleAcesso& Controle() { return *controle_; }

  // The database engine's own login (aliases whose user name begins with
  // "$"): user name (prefilled) and password; false when cancelled.
  static std::function<bool(QString& usuario, QString& senha)> PedeLoginBanco;

  // The program's version as a number: a.b.c.d gives a, then b, c and d
  // with two digits at least (1.2.3.4 gives 1020304).
  static qint64 NumeroVersao(const QString& versao);
  // A number in the mask "0.00.00.00".
  static QString VersaoFormatada(qint64 numero);

 protected:
  void done(int r) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Login();
  void AbreConexao();
  void TrocaUsuarioBanco(const QString& usuario);
  void Recusa(const QString& mensagem);
  void CriaPrimeiroUsuario();
  void PreparaControle();

  std::unique_ptr<TControleAcesso> controle_;
  QString senhaBanco_;  // typed in the database login prompt; memory only
  bool sucesso_ = false;
};
