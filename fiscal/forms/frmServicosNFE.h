#pragma once
// "Nota Fiscal Eletrônica": every tax-authority service of one note in one
// window, its answers in the memo; and "Mensagens de Nota Fiscal
// Eletrônica", the read-only text of a batch return's summary. The rules
// live in TRegrasServicosNFe; this window shows them.
#include <memory>

#include "base/TovOkCan.h"
#include "fiscal/nfe/regrasServicosNFe.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TCalendarioEdit;
class TPesqDuplo;
class TfrmSenhaGerenteEstoque;
class TdmNFEFiscal;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmServicosNFEletronica : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmServicosNFEletronica(TdmNFEFiscal& nfe, QWidget* parent = nullptr);
  ~TfrmServicosNFEletronica() override;

  QGroupBox* radServicos = nullptr;
  QButtonGroup* grpServicos = nullptr;
  QGroupBox* grbInutilizacao = nullptr;
  TPesqDuplo* pesEmpresa = nullptr;
  TCalendarioEdit* datMov = nullptr;
  QSpinBox *spiModelo = nullptr, *spiSerieNota = nullptr, *spiNotaInicial = nullptr, *spiNotaFinal = nullptr;
  QLabel* labJustificativa = nullptr;
  QLineEdit* ediJustificativa = nullptr;
  QPushButton *btnEnviar = nullptr, *btnConsultarCancelada = nullptr;
  QPlainTextEdit* memMensagens = nullptr;
  TRegrasServicosNFe Regras;
  // Made on the first DANFE that needs the manager (tests answer it).
  std::unique_ptr<TfrmSenhaGerenteEstoque> SenhaGerente;

  // Prepares the window for the note; raises when the note is no NF-e.
  void Prepara(qint64 nuNota, bool cancelada, bool direitoEspecial, const QString& justificativa);
  // Prepares and shows the window modally.
  static void ExibeServicos(TdmNFEFiscal& nfe, qint64 nuNota, bool cancelada, bool direitoEspecial,
                            const QString& justificativa = QString(), QWidget* parent = nullptr);
  int Servico() const;
  void SelecionaServico(int servico);
  void radServicosClick();
  void btnEnviarClick();
  void btnConsultarCanceladaClick();
  void ValidaJustificativa();
  void ValidaInutilizacao();
  bool AutorizaImpressao();

 private:
  void MostraMemo(const QStringList& linhas);
  TRegrasServicosNFe::TInutilizacao Campos() const;
  db::MemoryTable* memCampos_ = nullptr;
  db::Query* queEmpresas_ = nullptr;
};

class TfrmMensagensNFE : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmMensagensNFE(QWidget* parent = nullptr);
  QPlainTextEdit* memMensagens = nullptr;
  // Shows the lines modally.
  static void Exibe(const QStringList& linhas, bool vermelho = false, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;
};

namespace fiscalforms {
// Installs the two windows as the NF-e module's services and messages
// windows.
void RegistraServicosNFe();
}  // namespace fiscalforms
