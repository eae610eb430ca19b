#pragma once
// The agronomic prescription of a note ("Receituário Agronômico"): the
// agronomist and, for every item whose product needs a prescription, the
// diagnosis, the crop and the treated area. OK writes one prescription row
// per item (TGAARTS), numbered inside an ART of the agronomist (TGAART).
#include <QList>
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TDmTSI;
class TfrmPesq;
namespace db {
class Query;
}

class TfilRecAgron : public TfTovOkCan {
  Q_OBJECT
 public:
  // One prescription item of the note and its prescription, if any.
  struct Item {
    int sequencia = 0;
    int codProd = 0;
    QString descrProd;
    double qtdNeg = 0;
    QString codVol;
    qint64 nuArt = 0;
    int seqArt = 0;
    QString artCrea;
    int nuDig = 0;
    QString descrDig;
    int codCultura = 0;
    QString cultura;
    double areaTratada = 0;
    QString volAreaTratada;
    double dosagem = 0;
    QString volDosagem;
    double dosagemPor = 0;
    QString aplicacao, intervalo, carencia;
  };

  explicit TfilRecAgron(TDmTSI& dm, QWidget* parent = nullptr);

  // Columns of the item grid.
  enum Coluna {
    colProduto,
    colNuDig,
    colDescrDig,
    colCodCultura,
    colCultura,
    colAreaTratada,
    colVolAreaTratada,
    colNuArt,
    colSeqArt,
    colArtCrea,
    colCodProd,
    colTotal
  };

  QLineEdit* edtAgronomo = nullptr;  // "Agrônomo (*):" (CODPARC)
  QToolButton* btnAgronomo = nullptr;  // its search over the agronomists
  QLabel* lblNomeAgronomo = nullptr;
  db::Query* queAgronomos = nullptr;  // partners with AGRONOMO 'S'
  QTableWidget* grdItens = nullptr;  // the prescription items
  QToolButton* btnDiagnostico = nullptr;  // searches of the current row
  QToolButton* btnCultura = nullptr;
  QList<Item> itens;
  db::Query* queCulturas = nullptr;     // products with CULTURA
  db::Query* queDiagnosticos = nullptr;  // the diagnoses of a product

  // The header's "Receituário Agronômico...": counts the note's
  // prescription items, shows "Nenhum produto Exige Receituário
  // Agronômico." when there is none, else opens the dialog on the note.
  // Returns the dialog's result (0 when not shown).
  static int Receituario(TDmTSI& dm, qint64 nuNota, QWidget* parent = nullptr);

  // Loads the note's prescription items and its ART; shows the dialog
  // when there are items. Returns the dialog's result (0 without items).
  int AbreReceituario(qint64 nuNota);
  // The note's prescription items (RECEITUARIO 'S', SEQUENCIA > 0).
  static int ContaItensReceituario(TDmTSI& dm, qint64 nuNota);

  // Sets an item's diagnosis or crop (with its text) and checks the row.
  void DefineDiagnostico(int linha, int nuDig);
  void DefineCultura(int linha, int codCultura);
  // The row checks before an item is posted.
  void ValidaLinha(int linha);
  // A row enters edit: its treated area starts from the quantity when it
  // is still 0 (the dosage unit's alternative unit converts the quantity).
  void EntraEdicao(int linha);
  // A cell typed in the grid (diagnosis, crop, area and its unit).
  void grdItensCellChanged(int linha, int coluna);
  // The search buttons: the current row's product diagnoses and the crops.
  void btnDiagnosticoClick();
  void btnCulturaClick();
  void btnAgronomoClick();
  // The name of the agronomist typed ("" when the code is none of them).
  QString NomeAgronomo() const;
  // The treated area a row starts with: the quantity (converted by the
  // alternative unit's factor) over the dosage times the dosage base, at 2
  // decimals. Raises "Quantidade zero." on a dosage or factor of 0.
  static double AreaTratadaPadrao(double qtdNeg, double dosagem, double dosagemPor, double fatorVolume = 1,
                                  bool divideMultiplica = false);

  // "&Ok": checks and writes the prescriptions in one transaction.
  void btnOKClick();
  // A new prescription of an item for the agronomist: its ART and sequence
  // (the ART's ULTSEQ taken under its row lock) and the row written.
  void NovaReceita(int agronomo, Item& item);
  // The ART and sequence of a new prescription line of the agronomist: his
  // latest ART while it has fewer than 30 sequences, else a new ART from
  // the numbering counter with sequence 1; the ART's row is locked and its
  // ULTSEQ written, in the caller's transaction.
  static void NumeraArt(TDmTSI& dm, int agronomo, qint64& nuArt, int& seqArt);
  // Opens the ART data window (registered by class name) for the current
  // item: its quantity to buy and unit, PRIMEIRO "S" on its first line.
  void AbreDadosArt();

  static std::function<int(TfilRecAgron&)> ExecutaModal;
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  void MostraItens();
  void LinhaAtualMudou(int linha, int anterior);
  bool mostrando_ = false;
  int linhaEditada_ = -1;
  TfrmPesq* pesqDiagnostico_ = nullptr;
  TfrmPesq* pesqCultura_ = nullptr;
  TfrmPesq* pesqAgronomo_ = nullptr;
  bool UsaArtPreCadastrado(int agronomo);
  QList<qint64> ArtsDisponiveis(int agronomo);
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  qint64 nuArtNota_ = 0;
  qint64 artSelecionado_ = 0;
};
