#pragma once
// "Baixa Automática": lists open titles (by the user's saved filter, or the
// titles handed by the movement window through the dynamic property
// "ListaNUFIN", whole numbers separated by commas), shows their count and
// total, lets the user remove titles and writes all of them off with
// "&Baixar". The work itself is the engine's (frmBaixaAutMotor.h); this
// window only takes the user's choices to it. TfrmBaixaVend is the
// write-off by seller.
#include <QVariant>
#include <functional>

#include "base/forms/tovr1.h"
#include "platform/ui/Mensagens.h"
#include "finance/settlement/frmBaixaAutMotor.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QAction;
class QDialog;
class TTovGrade;
class TforFiltros;
class TfrmPesq;

class TfrmBaixaAut : public TfTovr1, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmBaixaAut(QWidget* parent = nullptr);
  ~TfrmBaixaAut() override;

  baixaAut::TBaixaAut* Motor = nullptr;
  TforFiltros* Filtros = nullptr;

  QLineEdit *ediEmpresa = nullptr, *ediDocumento = nullptr;
  QComboBox *ediConta = nullptr, *cmbLancRec = nullptr, *cmbTopRec = nullptr, *cmbLancDesp = nullptr,
            *cmbTopDesp = nullptr;
  QDateEdit* ediData = nullptr;
  QCheckBox *chkSeparada = nullptr, *chkVencimento = nullptr, *chkSubstituir = nullptr;
  QPlainTextEdit* memHistorico = nullptr;
  QGroupBox *grpReceitas = nullptr, *grpDespesas = nullptr;
  TTovGrade* griTitulos = nullptr;
  QPushButton *btnExclui = nullptr, *btnExcluiNao = nullptr, *btnFiltrar = nullptr, *btnAplicar = nullptr,
              *btnOk = nullptr;
  QLabel *lblQtde = nullptr, *lblTotal = nullptr, *lblVend = nullptr;
  QProgressBar* barProgresso = nullptr;
  QGroupBox* grpAntecipacao = nullptr;  // " Antecipação de Baixa: "
  QLineEdit *ediNumeroAntecipacao = nullptr, *pesParceiroAntecipacao = nullptr;
  QPushButton *btnConsulta = nullptr, *btnLimpa = nullptr, *btnPrefAntecipacao = nullptr;
  QAction *actNossoNum = nullptr, *actBaixaZero = nullptr, *actContaFin = nullptr, *actHistFin = nullptr,
          *actSobrepor = nullptr, *actConcatenar = nullptr;

  // The movement window's selection: exactly these titles are listed.
  void CarregaTitulosSelecionados(const QList<qint64>& nufins);
  // The same, as the movement window's menu hands it by name (the boxes
  // ticked follow the kinds of the titles themselves).
  Q_INVOKABLE void CarregaTitulosSelecionados(const QVariantList& nufins, bool receitas, bool despesas);
  void btnAplicarClick();
  // Leaving the date edit: the list is read again for the new date (its
  // monthly taxes follow the date).
  void ediDataExit();
  // Text colour of a row of the list: receivables blue, payables red.
  static QVariant CorTitulo(qint64 recDesp, int papel);
  void btnFiltrarClick();
  void btnOkClick();
  void btnExcluiClick();
  void btnExcluiNaoClick();
  void chkSeparadaClick();
  // The checks and the question before a run; false when not confirmed.
  bool ConfirmaBaixa();
  void CarregaPreferencias(const QString& chave);
  void SalvaPreferencias(const QString& chave);
  // Shows the count and the total of the list.
  void MostraTotais();
  void btnLimpaClick();
  // "...": the early-settlement groups (number, partner, fees and titles'
  // total); the one chosen goes to "Número:".
  void btnConsultaClick();
  // How the groups' search window is shown.
  static std::function<int(TfrmPesq&)> MostraPesquisa;
  // The list printed (true) or previewed through the quick listing.
  void ImprimeLista(bool imprimir);
  // Sorts by the column (again: the other direction) and reads the list anew.
  void griTitulosTitleButtonClick(const QString& campo);
  // 1029 prints the list, 1031 previews it.
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  void btnPrefAntecipacaoClick();
  // Offers the receipt of the last run and prints it on the printer of the
  // early-settlement preferences.
  void ImprimeRecibo();
  // How a receipt reaches its printer (tests record it instead).
  static std::function<void(const QString& impressora, const QString& texto)> EnviaRecibo;
  // How the preferences dialog is shown.
  static std::function<int(QDialog&)> ExecutaModal;

 protected:
  TfrmBaixaAut(bool vendedor, QWidget* parent);
  bool event(QEvent* e) override;
  void FormClose() override;
  void closeEvent(QCloseEvent* e) override;
  QString ChaveConfiguracao() const { return vendedor_ ? QStringLiteral("FINUBXVE") : QStringLiteral("FINUBXAU"); }
  void Monta();
  void TomaEscolhas();
  void FechaLista();
  bool vendedor_ = false;
  bool recusandoSelecao_ = false;  // a selection of an early settlement being undone
};

class TfrmBaixaVend : public TfrmBaixaAut {
  Q_OBJECT
 public:
  explicit TfrmBaixaVend(QWidget* parent = nullptr);
};

// Registers both windows by class name.
void RegistraBaixaAutomatica();

class TModeloMenu;
// Rights tags of the finance menu's entries (query and specials).
constexpr int kCodigoTelaBaixaAut = 14303;
constexpr int kCodigoTelaBaixaVend = 14313;
constexpr int kCodigoTelaAntecipacao = 14323;
// The main menu's entries of the automatic write-off, the write-off by
// seller and the early settlement (the automatic write-off opened on its
// early-settlement box, under rights of its own).
void RegistraTelasBaixaAutomatica(TModeloMenu& modelo);
