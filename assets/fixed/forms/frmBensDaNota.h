#pragma once
// "Bens da Nota Fiscal": the assets of one note item, one row per unit, and
// the dialogs of each note kind (purchase, write-off, transfer out, transfer
// return, sale return) that choose them and write them through the asset
// engine at OK; the list of a rental billing's assets; the choice of how
// generated codes are built.
#include <QDialog>
#include <QStringList>

#include "assets/fixed/bensNotaMotor.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TfrmBensDaNota : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBensDaNota(QWidget* pai = nullptr);
  // Reads the item's assets and prepares the dialog (the derived dialogs
  // then show it).
  virtual void Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd);
  // Adds a typed or chosen code (refused: a code already on the note for
  // the product, or not available for this kind of note).
  virtual void IncluiCodigo(const QString& codBem);
  void ExcluiLinhaAtual();
  void pesCodBemClick();
  virtual void btnOKClick();
  int QtdeBens() const;

  QTableWidget* griBem;
  QLineEdit* ediCodBem;
  QPushButton* pesCodBem;
  QPushButton* btnIncluir;
  QPushButton* btnExcluir;
  QLabel* labTitulo;
  QLabel* labQtdBens;
  QLabel* labQtdNota;
  QPushButton* btnOK;
  QPushButton* btnCancela;

 protected:
  virtual bool Disponivel(const QString& codBem) { Q_UNUSED(codBem); return true; }
  virtual bool Pendente() const { return !incluidos_.isEmpty() || !excluidos_.isEmpty(); }
  virtual void Grava() = 0;
  void Recarrega();
  void AtualizaContadores();
  qint64 nuNota_ = 0, qtd_ = 0;
  int sequencia_ = 0, codProd_ = 0;
  QStringList codigosNota_;  // every code of the note for the product
  QStringList incluidos_, excluidos_;
  bool confirmada_ = false;
};

class TfrmBensDaNotaCompra : public TfrmBensDaNota {
  Q_OBJECT
 private:
  QList<bens::CampoEstrutura> campos_;
  QList<QWidget*> editores_;
  QHash<QString, QPair<QString, QString>> descricoes_;  // code -> description, abbreviation

 public:
  explicit TfrmBensDaNotaCompra(QWidget* pai = nullptr);
  void Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd) override;
  // "Gerar Bens Automaticamente (sem descrição)...", with the choice made.
  void popGerarBensAutClick(bens::TBensNotaMotor::Numeracao modo, const QString& iniciais, qint64 codDepto);
  // The code with the description typed in the attribute lines.
  void IncluiCodigo(const QString& codBem) override;
  // The attribute line of a title (a line edit or a combo box).
  QWidget* Atributo(const QString& titulo) const;
  // Choosing a row shows its description in the attribute lines;
  // "Alterar" gives the row what they hold (a stored asset gets it at OK).
  void CarregaDescricaoLinha(int linha);
  void AlteraLinhaAtual();
  QPushButton* btnGerar;
  QPushButton* btnAlterar;
  QGroupBox* grpAtributos;
  QLineEdit* ediDescrAbrev;
  qint64 UltimoProgresso = 0;  // the last position of the wait window

 protected:
  void Grava() override;
  bool Pendente() const override { return TfrmBensDaNota::Pendente() || !alterados_.isEmpty(); }

 private:
  QString TextoAtributos() const;
  void LimpaAtributos();
  QStringList alterados_;  // stored assets whose description was edited
};

// Write-off, transfer out, transfer return and sale return.
class TfrmBensDaNotaMovimento : public TfrmBensDaNota {
  Q_OBJECT
 public:
  TfrmBensDaNotaMovimento(bens::TipoMovBem tipo, QWidget* pai = nullptr);
  void Abre(qint64 nuNota, int sequencia, qint64 qtd, int codProd) override;
  // In meter mode the reading typed in the panel goes with the code added.
  void IncluiCodigo(const QString& codBem) override;
  // The panel follows the asset: 'S' a row shown, 'I' a code set, 'D' a row
  // removed. A reading found is shown read-only, except on a return where
  // a code set opens its final reading ('A'); a code set without a reading
  // on a transfer out opens a new one ('I'). True when a reading was found.
  bool SincronizaMedicao(QChar operacao, const QString& codBem);
  void AjustaCamposMedicao(QChar modo);
  QChar ModoMedicao() const { return modoMedicao_; }

  QGroupBox* grpMedicao;
  QLineEdit* ediMedInicio;
  QLineEdit* ediPrecoMedicao;
  QLineEdit* ediMinMensal;
  QLineEdit* ediMaxDia;
  QLineEdit* ediMedFim;

 protected:
  bool Disponivel(const QString& codBem) override;
  void Grava() override;
  bens::TipoMovBem tipo_;
  bool medicao_ = false;
  QList<bens::Medicao> medicoes_;
  QHash<QString, bens::Medicao> lidas_;  // the readings read on opening
  QChar modoMedicao_ = QLatin1Char('*');
  bool exibindoLida_ = false;  // the panel shows a stored reading
  QString codigoMedicao_;      // the asset the panel follows
};

class TfrmBensDaNotaBaixa : public TfrmBensDaNotaMovimento {
 public:
  explicit TfrmBensDaNotaBaixa(QWidget* pai = nullptr) : TfrmBensDaNotaMovimento(bens::TipoMovBem::Baixa, pai) {}
};
class TfrmBensDaNotaTransfSaida : public TfrmBensDaNotaMovimento {
 public:
  explicit TfrmBensDaNotaTransfSaida(QWidget* pai = nullptr)
      : TfrmBensDaNotaMovimento(bens::TipoMovBem::TransfSaida, pai) {}
};
class TfrmBensDaNotaTransfDevol : public TfrmBensDaNotaMovimento {
 public:
  explicit TfrmBensDaNotaTransfDevol(QWidget* pai = nullptr)
      : TfrmBensDaNotaMovimento(bens::TipoMovBem::TransfDevol, pai) {}
};
class TfrmBensDaNotaDevolucaoVenda : public TfrmBensDaNotaMovimento {
 public:
  explicit TfrmBensDaNotaDevolucaoVenda(QWidget* pai = nullptr)
      : TfrmBensDaNotaMovimento(bens::TipoMovBem::DevolucaoVenda, pai) {}
};

// "Bens da Nota Fiscal - Faturamento de Locação": the item's asset codes.
class TfrmBensDaNotaFat : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmBensDaNotaFat(QWidget* pai = nullptr);
  void Abre(qint64 nuNota, int sequencia, int codProd);
  QTableWidget* griBem;
  QLabel* labTitulo;
};

// "Iniciais p/  Código do Bem": how generated codes are built.
class TFrmObtemTipNumeracaoBem : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmObtemTipNumeracaoBem(const QString& iniciaisPropostas, QWidget* pai = nullptr);
  void radTipoNumeracaoClick();
  void btnOKClick();
  bens::TBensNotaMotor::Numeracao Modo() const;
  QRadioButton* radSequencial;
  QRadioButton* radInicial;
  QLineEdit* ediNumInicial;
  QLabel* labInicial;
  QLineEdit* pesDepto;

 private:
  QString propostas_;
};

// Registers the dialogs behind the note items' asset service.
void RegistraJanelasBensDaNota();
