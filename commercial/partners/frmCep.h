#pragma once
// "Pesquisa de CEP'S": postal codes (TSICEP) found by city, neighbourhood,
// street or code, the chosen combination handed back to the caller; the
// silent look-up of a typed combination; and "Inclusão de CEP novo", which
// registers a new code. Every typed text reaches the database as a bound
// value (name patterns with their LIKE wildcards escaped); a postal code is
// compared as its eight digits.
#include <QString>

#include "base/TovOkCan.h"
#include "base/tovT1Mod.h"

class QComboBox;
class TDBLookupCombo;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
namespace db {
class GridModel;
class Query;
}  // namespace db

// The LIKE pattern of a typed name: modes 1 "Começando com", 2 "Terminando
// com", 3 "Contendo", 4 the name alone; "\", "%" and "_" typed are escaped
// with "\" (the conditions say ESCAPE '\').
QString PadraoLikeCep(const QString& texto, int modo);
// A typed postal code as stored: its digits, zeros on the left to eight.
QString CepNormalizado(const QString& cep);

// A neighbourhood (bairro) or city typed into a lookup combo outside its
// list: a name of the list chooses its code; another is registered on the
// spot by the central module (which asks and numbers it) and the list is
// read again.
void RegistraEnderecoDigitado(TDBLookupCombo* combo, db::Query* lista, bool bairro);

class TfrmCep : public TfTovr1Mod {
  Q_OBJECT
 public:
  explicit TfrmCep(QWidget* parent = nullptr);

  db::Query* queTSICEP;
  db::GridModel* modelo;
  QComboBox *cmbCidade, *cmbModoCidade, *cmbBairro, *cmbModoBairro, *cmbModoEndereco;
  QLineEdit *ediEndereco, *ediCEP;
  QLabel *lblCidadeCep, *lblLista;
  QTableView* griCep;
  QPushButton *btnOk, *btnCancelar, *btnNova, *btnCadastrar, *btnAjuda, *btnPesquisar;

  qint64 CodEnd = 0, CodBai = 0, CodCid = 0;
  bool PorCidade = false;   // the city has exactly one, city-wide, code
  bool Recadastro = false;  // searching again after a new code was registered

  // Shows the window modally with the caller's codes and code text; on OK
  // the codes chosen and the trimmed CEP come back and the answer is true.
  bool PesquisaCEP(qint64& codEnd, qint64& codBai, QString& cep, qint64& codCid);
  // The first TSICEP row of the given values (0 and blank: not a condition).
  static bool LocalizaCEP(qint64& codEnd, qint64& codBai, QString& cep, qint64& codCid);

  // Fills the controls from the codes and searches (the show logic).
  void Prepara();
  void btnPesquisarClick();
  void ediCEPExit();
  void cmbCidadeExit();
  void btnOkClick();
  void btnNovaClick();
  void btnCadastrarClick();
  // How the registration dialog is run (tests answer it).
  static std::function<int(class TfrmIncCep&)> ExecutaIncCep;
  // How this window is run modally (tests answer it).
  static std::function<int(TfrmCep&)> Executa;

 private:
  void AbreBase(const QStringList& condicoes);
  void PesquisaPorCep();
  qint64 CodigoDoCombo(QComboBox* c) const;
  void HabilitaFiltros();
  QStringList base_;
};

class TfrmIncCep : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmIncCep(QWidget* parent = nullptr);
  QLineEdit *ediCEP, *ediEndereco;
  QComboBox *cmbCidade, *cmbBairro;
  db::Query* queTSICEP;
  qint64 CodCid = 0, CodBai = 0, CodEnd = 0;

  // Leaving the city: refuses when the city already has a city-wide code.
  void cmbCidadeExit();
  void cmbBairroExit();
  // Writes the new row and closes with OK.
  void btnOKClick();
};
