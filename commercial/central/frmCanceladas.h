#pragma once
// "Notas canceladas": the cancelled-note records (TGFCAN) with what the
// cancelled note was (its deleted header and items), numbers cancelled
// outside the system typed in by hand, corrections of the non-electronic
// fields, and the NF-e services of a cancelled electronic note.
#include "base/forms/tovrSubForm.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QGroupBox;
class TMemoDBEdit;
class TPesqDuplo;
class TTovDBEdit;
class TTovGrade;
class TTovQuery;
class TforFiltros;
namespace db {
class Query;
class UpdateSQL;
}

class TfrmCanceladas : public TfTovrSubForm {
  Q_OBJECT
 public:
  explicit TfrmCanceladas(QWidget* parent = nullptr);
  // Hosted by the service central in one of its scroll boxes.
  static TfrmCanceladas* CreateSubForm(QWidget* dono, QWidget* caixa);

  QPushButton *btnAplicar = nullptr, *btnFiltros = nullptr;
  QTabWidget* pag = nullptr;
  QGroupBox *grpNFe = nullptr, *grpNFSe = nullptr;
  db::Query* queTGFCAB_EXC = nullptr;
  // The items keep their grid layout per user ("ESTUCAN_I").
  TTovQuery* queTGFITE_EXC = nullptr;
  // The record's controls that are not plain edits: the book flags as a
  // radio group (and a list for the grid's column) and a check box, the
  // document model and the partner as code-and-name lookups, the DES-BH
  // combos (shown with INFDESBH, the remittance field in their place
  // otherwise) and the header's observation with its memo button.
  QGroupBox* rgpAtualLivFis = nullptr;
  QButtonGroup* grpAtualLivFis = nullptr;
  QComboBox* cmbAtualLivFis = nullptr;
  QCheckBox* chkAtualLivISS = nullptr;
  TPesqDuplo* pesModDoc = nullptr;
  TPesqDuplo* pesParceiro = nullptr;
  QComboBox *cmbNaturezaOperDes = nullptr, *cmbSerieNFDes = nullptr, *cmbModeloNFDes = nullptr;
  QLabel *labNaturezaOperDes = nullptr, *labSerieNFDes = nullptr, *labModeloNFDes = nullptr, *labNuRem = nullptr;
  TTovDBEdit* ediNuRem = nullptr;
  TMemoDBEdit* ediObservacao = nullptr;
  TTovGrade* griItens = nullptr;
  db::UpdateSQL* updCanceladas = nullptr;
  TforFiltros* Filtros = nullptr;
  QMenu* popCanceladas = nullptr;
  QAction *mnuNFe = nullptr, *mnuNFeServicos = nullptr, *GerarXMLNFeCancelada = nullptr,
          *GerarXMLdaNFeEnviarEmail = nullptr, *mnuPaginaAnterior = nullptr, *mnuProximaPagina = nullptr;
  // The list's SQL with its storage marker as defined.
  static QStringList SqlCanceladas();

  void FormCreate() override;
  void btnAplicarClick();
  void btnFiltrosClick();
  void dsetSingleAfterInsert() override;
  void dsetSingleBeforePost() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleAfterScroll();
  // Leaving the partner lookup: the partner detail follows the code.
  void pesParceiroExit();
  // The buttons of the book-flags group and the ISS check box write their
  // codes into the record.
  void rgpAtualLivFisClick(int indice);
  void chkAtualLivISSClick();
  // A DES-BH combo's choice, stored through the field's text conversion.
  void cmbDESBHChange(QComboBox* combo);
  void popCanceladasPopup();
  void mnuNFeServicosClick();
  void GerarXMLNFeCanceladaClick();
  void GerarXMLdaNFeEnviarEmailClick();

 private:
  void AbreDetalhes();
  void TravaChaves(bool inserindo);
  QString ordem_ = QStringLiteral("CODEMP");
};

// Registers the screen by class name and in the menu model.
class TModeloMenu;
void RegistraTelaCanceladas(TModeloMenu& modelo);
