#pragma once
// "Contatos": the partner card's sheet of a partner's contacts (TGFCTT),
// or of every branch of a head office, with the profiles (TGFPPA) of the
// current contact; and "Contatos de Parceiros - Cadastro" (TfrmCadCtt), the
// dialog every insert and change of a contact goes through. A new
// contact's code is the partner's highest + 1, taken under the partner's
// row lock; insert, change and delete follow the user's rights on the
// sheet.
#include <QString>
#include <functional>

#include "base/tovT1Mod.h"
#include "commercial/partners/folhaFicha.h"
#include "platform/db/Connection.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QTabWidget;
class TfrmPesq;
class QComboBox;
class QLabel;
class QPushButton;
class TDBCep;
class TDBFone;
class TDBLookupCombo;
class TTovDBEdit;
class TTovGrade;
namespace db {
class Query;
}

class TfrmFCContatos : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCContatos(QWidget* dono);
  ~TfrmFCContatos() override;

  db::Query *queContatos, *quePerfilContatos;
  TTovGrade *griContatos, *griPerfis;
  QString SufixoTitulo;
  qint64 CodParcTitulo = 0;
  QString NomeParcTitulo;
  bool PodeIncluir = false, PodeAlterar = false, PodeExcluir = false;
  bool DialogoAberto = false;
  // The sort column, remembered per user ("Ordem" of the sheet's settings).
  QString Ordem = QStringLiteral("NOMECONTATO");
  bool OrdemAscendente = true;
  QPushButton* btnPesqPerfil;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;
  void CarregaContatos(bool porMatriz, qint64 matriz, qint64 parceiro) { Carrega(porMatriz, matriz, parceiro); }
  // "Recarregar": loads again with the same arguments.
  void Recarregar();
  // Opens the contact dialog on the sheet's dataset (insert or change).
  void AtualizaContatos(bool incluir);
  // How the dialog is shown (tests answer it).
  static std::function<int(class TfrmCadCtt&)> ExecutaCadCtt;
  void AbrePerfis();
  // A title click: orders the contacts by the column.
  void griContatosTitleClick(const QString& campo);
  // The profile of the current contact chosen in the search window over
  // the partner profiles.
  void PesquisaPerfil();
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  qint64 CodParcDono() const;
  QString ordemLida_;
  db::TransactionTicket transacao_;
  QStringList sqlContatos_, sqlPerfis_;
};

class TfrmCadCtt : public TfTovr1Mod {
  Q_OBJECT
 public:
  explicit TfrmCadCtt(db::Query& contatos, QWidget* parent = nullptr);

  QLabel *lblCodParc, *lblNomeParc, *lblDocumento;
  QPushButton *btnIncluir, *btnExcluir, *btnEditar, *btnGravar, *btnCancelar;
  TTovDBEdit *ediCodigo, *ediNome, *ediApelido, *ediNumero, *ediComplemento, *ediEmail, *ediRamal, *ediCPF,
      *ediPrioridade, *ediNivelCob, *ediCodEnd;
  QComboBox* cmbCargo;
  TDBLookupCombo *looBairro, *looCidade;
  TDBCep* ediCep;
  TDBFone *fonTelefone, *fonTelResid, *fonCelular, *fonFax;
  QCheckBox *chkAtivo, *chkAcessoBT;
  QTabWidget* pagContatos;
  QWidget* grpTipoPessoa;  // " Tipo de Pessoa: "
  QRadioButton *rbFisica, *rbJuridica;
  // PERMCNPJCONTATO: a contact may be a legal entity with a CNPJ.
  bool PermiteCNPJ = false;
  // Chooses the person kind: the document box reads CPF or CNPJ.
  void EscolheTipoPessoa(bool juridica);

  void Incluir();
  void Editar();
  void Gravar();
  void Cancelar();
  void Excluir();
  void ediCepExit();
  void btnCepClick();
  // Closing with a pending edit asks "Existem registros abertos, confirma?".
  void Fecha();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void MostraMarcas();
  db::Query& contatos_;
  db::Query *queCidades_, *queBairros_;
  bool mostrando_ = false;
};

// A contact dialog on the dataset for the partner (insert or change),
// shown modally; true.
bool AbreCadastroContato(TfrmFCContatos& folha, qint64 codParc, const QString& nomeParc, bool incluir);

// Registers the sheet ("Contatos") in the card's registry.
void RegistraFolhaContatos();
