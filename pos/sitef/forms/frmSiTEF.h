#pragma once
// "SiTEF": the window of a card-client library transaction. It shows the
// library's messages, the cancel panel while the PIN pad waits, and opens
// the reading, cheque, menu and consultation windows the library asks for.
#include <QDialog>
#include <memory>

#include "pos/sitef/sitef.h"

class QLabel;
class QPushButton;
class TfrmLeitura;

class TfrmSiTEF : public QDialog, public ISiTEFTela {
  Q_OBJECT
 public:
  explicit TfrmSiTEF(QWidget* parent = nullptr);
  ~TfrmSiTEF() override;
  QWidget* pnlMensagem = nullptr;
  QLabel* lblMensagem = nullptr;
  QWidget* pnlBtnInciais = nullptr;
  QWidget* pnlCancelarLeitura = nullptr;
  QPushButton* btnCancelar = nullptr;
  QPushButton* btnOperacional = nullptr;
  QPushButton* btnGerencial = nullptr;
  QPushButton* Button1 = nullptr;

  void Mostra() override;
  void Fecha() override;
  void MostraMensagem(const QString& texto) override;
  void MostraPainelCancelar(bool mostra) override;
  void MostraBotoesIniciais() override;
  int LeCampo(sitef::TRegrasLeitura& regras, QString& valor, QString& supervisor) override;
  int LeCheque(int tipoLeitura, QString& dados) override;
  int ExibeMenu(const QString& opcoes, int& opcaoEscolhida) override;
  void ExibeConsulta(const QStringList& linhas) override;

 private:
  std::unique_ptr<TfrmLeitura> FormLeitura;
};
