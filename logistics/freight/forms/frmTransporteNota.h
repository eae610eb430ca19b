#pragma once
// The two sub-forms of the note header's transport page: "Conhecimento de
// Transporte", the transport documents that cover the note (TGFNCT), and
// "Coleta/Entrega", where its goods are picked up or delivered (TGFNCE).
// Each fills its tab sheet, follows the header's current note and keeps the
// header's rights; while one of its rows is being edited it stops following
// the note, so that moving in the header does not drop the typing.
#include <QPointer>
#include <functional>

#include "base/forms/tovrSubForm.h"
#include "base/servicos/ISubFormTransporte.h"
#include "logistics/freight/transporteNota.h"

class QComboBox;
class TDBNavegador;
class TfrmPesq;
class TTovQuery;

class TfrmTransporteNota : public TfTovrSubForm, public ISubFormTransporte {
  Q_OBJECT
 public:
  TfrmTransporteNota(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha, transporte::Tabela tabela);

  TDBNavegador* nav = nullptr;
  db::DataSet* Cabecalho = nullptr;
  QPointer<QWidget> Anfitriao;
  const transporte::Tabela TabelaTransporte;
  // How the search windows are shown (tests answer without a person).
  static std::function<int(TfrmPesq&)> MostraPesquisa;

  void ConfirmaPendente() override;
  QWidget* Janela() override { return this; }
  // True while the rows follow the header's note.
  bool Ligado() const { return ligado_; }
  // The rows of the header's note read again, following it again.
  void Reabre();
  // The navigator's insert appends at the end; its refresh reopens the rows
  // (refused while one is being edited).
  void navInsereClick();
  void navAtualizaClick();

  void dsetSingleBeforeInsert() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleAfterCancel() override;
  void dsetSingleAfterDelete();

 protected:
  qint64 NuNota() const;
  bool NotaConfirmada() const;
  bool NotaEmEdicao() const;
  // The sub-form's own checks before a row is written.
  virtual void Valida() = 0;
  virtual QString PerguntaPendente() const = 0;
  // The lookup's description shown just after its code's column.
  void DescricaoAoLado(const QString& descricao, const QString& codigo);
  // A search button in the cells of a column.
  void BotaoPesquisa(const QString& campo, std::function<void()> acao);
  void Monta(QWidget* folha);

 private:
  void AvisaAnfitriao();
  void NotaDoCabecalhoMudou();
  bool ligado_ = true;
};

class TfrmConhecimentoTransporte : public TfrmTransporteNota {
  Q_OBJECT
 public:
  TfrmConhecimentoTransporte(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha);
  // The search of the document models: the chosen model goes into the row.
  bool looCodModDocCustomDlg();

 protected:
  void Valida() override;
  QString PerguntaPendente() const override;
};

class TfrmNotaColetaEntrega : public TfrmTransporteNota {
  Q_OBJECT
 public:
  TfrmNotaColetaEntrega(QWidget* anfitriao, db::DataSet* cabecalho, QWidget* folha);
  QComboBox *cmbTipo = nullptr, *cmbTipoTransp = nullptr;
  TTovQuery* queParceiros = nullptr;
  // The partner's name of a code (empty for a blank one), positioning the
  // commercial module's partner view on it.
  QString MostraNomeParceiro(const QString& codParc);
  // The search of the partners: the row goes into edit with the chosen one.
  bool looCodParcCustomDlg();

 protected:
  void Valida() override;
  QString PerguntaPendente() const override;
};

// Registers the factory the note header asks for its transport tabs.
void RegistraSubFormsTransporte();
