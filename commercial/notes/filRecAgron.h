#pragma once
// The agronomic prescription of a note ("Receituário Agronômico"): the
// agronomist and, for every item whose product needs a prescription, the
// diagnosis, the crop and the treated area. OK writes one prescription row
// per item (TGAARTS), numbered inside an ART of the agronomist (TGAART).
#include <QList>
#include <functional>

#include "base/TovOkCan.h"

class QLineEdit;
class QTableWidget;
class TDmTSI;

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

  QLineEdit* edtAgronomo = nullptr;  // "Agrônomo (*):" (CODPARC)
  QTableWidget* grdItens = nullptr;  // the prescription items
  QList<Item> itens;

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

  static std::function<int(TfilRecAgron&)> ExecutaModal;

 private:
  void MostraItens();
  bool UsaArtPreCadastrado(int agronomo);
  QList<qint64> ArtsDisponiveis(int agronomo);
  TDmTSI& dm_;
  qint64 nuNota_ = 0;
  qint64 nuArtNota_ = 0;
  qint64 artSelecionado_ = 0;
};
