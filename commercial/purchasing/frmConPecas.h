#pragma once
// "Conferência de Peças": produced pieces checked one bar code at a time,
// and "Consultar Situação da Produção": the ready, pending and lost pieces
// of orders, marked ready or not and approved. The windows wire the rules
// of conferenciaPecas.h.
#include <QList>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmConferencia.h"
#include "commercial/purchasing/conferenciaPecas.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TModeloMenu;

class TfrmConPecasJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConPecasJanela(QWidget* parent = nullptr);
  confpecas::TConferenciaPecas Conf;
  QLineEdit* ediCodBarra;
  QPushButton* btnIncluir;
  QTableWidget* griPecas;
  QLabel *labTotal, *labConferidas, *labAConferir;

  void Conferir(const QString& condicao, const QList<QPair<QString, qint64>>& valores);
  void ediCodBarraChange(const QString& texto);
  void btnIncluirClick();
  void btnOKClick();
  void btnCancelaClick();
  void Atualiza();
  // Esc and the window's close are refused while readings wait.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void Resultado(const confpecas::TResultadoLeitura& r);
  bool fechando_ = false;
};

class TfrmConsProduJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConsProduJanela(QWidget* parent = nullptr);
  QList<confpecas::TSituacaoPedido> Pedidos;
  QTableWidget* griPedidos;
  QTableWidget* griPecas;
  bool PodeMarcar = false;  // the user's special right on the screen

  void AbreConsulta(const QString& condicao, const QList<QPair<QString, qint64>>& valores);
  // The "Pronto" box of an order changed.
  void MarcaPronto(int linha, bool pronto);
  void MostraPecas(int linha);
  // "&Sair": approves the orders shown ready, then closes.
  void btnSairClick();
  void Atualiza();

 private:
  bool preenchendo_ = false;
};

class TfrmConPecasServico : public TfrmConPecas {
 public:
  using TfrmConPecas::TfrmConPecas;
  void CarregaPecas(const QString& condicao, const QList<QPair<QString, qint64>>& valores) override;
  int Exibe() override;

 private:
  QString condicao_;
  QList<QPair<QString, qint64>> valores_;
};

class TfrmConsProduServico : public TfrmConsProdu {
 public:
  using TfrmConsProdu::TfrmConsProdu;
  void CarregaSituacao(const QString& condicao, const QList<QPair<QString, qint64>>& valores) override;
  int Exibe() override;

 private:
  QString condicao_;
  QList<QPair<QString, qint64>> valores_;
};

// The screen code of the production situation: consult, and its special
// right for marking orders ready and approving them.
constexpr int kCodigoTelaConsProdu = 11223;

// Registers both services and window classes (and the production
// situation's screen in the menu model).
void RegistraConferenciaPecas(TModeloMenu& modelo);
