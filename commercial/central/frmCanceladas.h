#pragma once
// "Notas canceladas": the cancelled-note records (TGFCAN) with what the
// cancelled note was (its deleted header and items), numbers cancelled
// outside the system typed in by hand, corrections of the non-electronic
// fields, and the NF-e services of a cancelled electronic note.
#include "base/forms/tovrSubForm.h"

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class QGroupBox;
class TTovGrade;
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
  db::Query* queTGFITE_EXC = nullptr;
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
  void popCanceladasPopup();
  void mnuNFeServicosClick();
  void GerarXMLNFeCanceladaClick();
  void GerarXMLdaNFeEnviarEmailClick();

 private:
  void AbreDetalhes();
  QString ordem_ = QStringLiteral("CODEMP");
};

// Registers the screen by class name and in the menu model.
class TModeloMenu;
void RegistraTelaCanceladas(TModeloMenu& modelo);
