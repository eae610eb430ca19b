#pragma once
// "Pesagem": the truck weighing window. The operator picks the movement
// (goods coming in or going out), finds the storage note by the truck's
// plate or by its number, and the road scale's reading fills the gross
// weight at the first weighing and the tare at the second; "Co&nfirmar"
// stores the weighing and, at the second, the notes it makes.
#include <functional>
#include <memory>

#include "base/forms/tovr1.h"
#include "logistics/weighing/balanca.h"
#include "platform/num/Decimal.h"

class QAction;
class QButtonGroup;
class QDialog;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TModeloMenu;
class TfrmConfig;
class TfrmVariasNotas;

inline constexpr int kCodigoTelaPesagemCaminhao = 22300;

class TfrmPesagemCaminhao : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmPesagemCaminhao(QWidget* parent = nullptr);
  ~TfrmPesagemCaminhao() override;

  void FormClose() override;
  // Finds the note of the movement by plate or number and prepares its
  // weighing; false (with the message shown) when none is found.
  bool LocalizaNota();
  // Bound to a note (the note header's and the item grid's "Pesagem..."):
  // the search panel hidden, the weighing prepared at once.
  void CarregaNota(qint64 nuNota, int sequencia, QChar tipoMov);
  void btnOKClick();
  void Cancela();
  // Connects the scale with the installation's settings.
  void ConectaBalanca();
  void DesconectaBalanca();
  // A reading of the scale, shown by the display rules.
  void Exibe(const balanca::Leitura& leitura);

  QGroupBox *grpPesquisa = nullptr, *grpPesagem = nullptr;
  QButtonGroup* rgTipoMov = nullptr;
  QLineEdit *ediPlaca = nullptr, *ediNumero = nullptr, *ediPesoBruto = nullptr, *ediTara = nullptr;
  QLabel *labNota = nullptr, *labLiquido = nullptr, *labSituacao = nullptr, *labPrevisto = nullptr,
         *labDiferenca = nullptr;
  num::Decimal Previsto;  // the quantity of the notes (or the item) weighed
  QComboBox *cmbBalanca = nullptr, *cmbVeiculo = nullptr, *cmbMotorista = nullptr;
  QLineEdit *ediChegada = nullptr, *ediSaida = nullptr;
  QCheckBox *chkPesagemManual = nullptr, *chkGeraNFTransporte = nullptr;
  QPushButton *btnVariasNotas = nullptr, *btnPendentes = nullptr;
  QAction* mnuExclusaoPesagem = nullptr;
  QPushButton *btnLocalizar = nullptr, *btnOK = nullptr, *btnCancelar = nullptr, *btnSair = nullptr;

  qint64 NuNota = 0;
  QChar TipoMov = u'N';
  bool PesagemNova = true;
  bool LeituraNaTara = false;
  qint64 CodVeiculo = 0, CodMotorista = 0;
  int Sequencia = 0;
  bool AbertaPelaNota = false;
  bool PrimeiraEhBruto = true;  // by the movement: "N" arrives loaded, "3" empty
  bool ModoItem = false;        // the note's operation type weighs item by item
  bool VariasNotas = false;     // several notes chosen for one truck
  QList<qint64> ListaNotas;
  qint64 NotaPendente = 0;  // the note chosen among the pending ones
  // "&Várias Notas": the return notes of one truck chosen together.
  void btnVariasNotasClick();
  // "Excluir Pesagem...": the weighing of the note found (and the notes it
  // made), with the delete right.
  void mnuExclusaoPesagemClick();
  // "&Pendentes": a truck waiting for its second weighing, chosen in
  // "Notas Pendentes", is found by its note.
  void btnPendentesClick();
  // The pending notes' dialog shown modally (tests answer it).
  static std::function<int(QDialog&)> ExecutaPendentes;
  // The several-notes dialog shown modally (tests answer it).
  static std::function<int(TfrmVariasNotas&)> ExecutaVariasNotas;
  // Run after a weighing is stored (the note's dialog closes with OK).
  std::function<void()> aoConfirmar;
  balanca::TConexaoBalanca* Conexao() const { return conexao_; }

 private:
  void Prepara();
  // After a second weighing: the entry romaneio made, or the exit's.
  void ImprimeRomaneios(qint64 romaneio, QChar tipoMov, const QList<qint64>& notas);
  void AtualizaLiquido();
  balanca::TConexaoBalanca* conexao_ = nullptr;
  TfrmConfig* config_ = nullptr;
  balanca::TExibicaoPeso exibicao_;
};

void RegistraTelaPesagemCaminhao(TModeloMenu& modelo);
