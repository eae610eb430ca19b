#pragma once
// "Critérios de Rateio": the saved apportionment criteria (TGFCRI), each
// with its split (TGFRAT rows of origin "C") edited in an apportionment
// window embedded in the lower panel. An automatic criterion names the
// nature, centre of result and project it applies to, and only one
// automatic criterion may name the same three.
#include <QPointer>

#include "base/forms/f1DBS.h"
#include "platform/ui/Mensagens.h"

class QCheckBox;
class QWidget;
class TPesqDBEdit;
class TPesqDuplo;
class TTovDBEdit;
class TfrmRateio;
class TListasPesquisa;

class TfrmCriRa : public Tf1DBS, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmCriRa(QWidget* parent = nullptr);
  ~TfrmCriRa() override;

  // "Código (*):" moves to the criterion typed or chosen in its search.
  TPesqDBEdit* edtCodigo = nullptr;
  TTovDBEdit* edtDescricao = nullptr;
  // Code and description of the automatic criterion's nature, centre of
  // result and project.
  TPesqDuplo *pesNatureza = nullptr, *pesCentro = nullptr, *pesProjeto = nullptr;
  TListasPesquisa* Listas = nullptr;
  QCheckBox* chkAutomatico = nullptr;
  QWidget* panAutomatico = nullptr;
  QWidget* panRateio = nullptr;
  QAction *popPaginaAnterior = nullptr, *popProximaPagina = nullptr;
  QPointer<TfrmRateio> Rateio;
  int EmpresaMinima = 0;
  qint64 CodigoNovo = 0;
  bool Duplicando = false;

  void FormCreate() override;
  bool FormCloseQuery() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleNewRecord();
  void dsetSingleBeforeScroll();
  void dsetSingleAfterScroll();
  void dsetSingleBeforeCancel();
  void dsetSingleAfterInsert() override;
  void mnuDuplicarClick();
  void chkAutomaticoClick();
  // The "..." of a grid column (Ctrl+Enter): nature, centre of result and
  // project put the criterion into edit and take the chosen code; the
  // criterion's own code moves to the chosen criterion. False when the
  // column has no search or it was cancelled.
  bool gri1EditButtonClick(const QString& campo);
  void AjustaPaineis();
  // Loads the embedded window for the current criterion (nothing while a
  // new one is being typed).
  void CarregaRateio();
  void Imprime(bool imprimir);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Registers the window by class name and in the menu model (program start).
class TModeloMenu;
void RegistraTelasRateio(TModeloMenu& modelo);
