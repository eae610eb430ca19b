#pragma once
// "Cálculo de Juros e Multas": the open titles of receivables or payables
// listed by the filter, late interest and fines worked out as of a base
// date, written by "&Gravar". Rows taken out of the list and results not
// written never reach the database. The work itself is
// finance/collection/jurosMultas.h; the collection desk derives from it.
#include <QDate>
#include <QList>

#include "base/forms/tovr1.h"
#include "base/servicos/IFrmCalJurMul.h"
#include "finance/collection/jurosMultas.h"
#include "platform/ui/Mensagens.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TModeloMenu;
class TTovGrade;
class TforFiltros;
namespace db {
class MemoryTable;
}
namespace colunasLista {
class TLayoutLista;
}

class TfrmCalcJuros : public TfTovr1, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmCalcJuros(QWidget* parent = nullptr);
  ~TfrmCalcJuros() override;

  QRadioButton *radReceitas = nullptr, *radDespesas = nullptr;
  QGroupBox* perVencimento = nullptr;
  QLineEdit *perInicio = nullptr, *perFim = nullptr, *pesParceiro = nullptr, *ediDTBaixa = nullptr;
  QLabel *lblNomeParceiro = nullptr, *labCarencia = nullptr, *labVencidos = nullptr;
  QCheckBox* chkJuros = nullptr;
  TTovGrade* griTitulos = nullptr;
  // The title grid's columns per user (the form's name in upper case).
  colunasLista::TLayoutLista* layoutTitulos = nullptr;
  db::MemoryTable* dsetSingle = nullptr;
  QPushButton *btnExclui = nullptr, *btnExcluirNao = nullptr, *btnFiltrar = nullptr, *btnAplicar = nullptr,
              *btnCalcula = nullptr, *btnOk = nullptr, *btnPreferencia = nullptr;
  QLabel *labQtde = nullptr, *labTotal = nullptr, *labJuros = nullptr;
  QProgressBar* pbProgresso = nullptr;
  QMenu* popMenu = nullptr;
  QAction *mnuFormName = nullptr, *popAdicionarFavoritos = nullptr, *popLimparFiltro = nullptr, *popProxContato = nullptr, *popEnviarTituloParaPDD = nullptr;
  TforFiltros* forFiltros = nullptr;
  QVBoxLayout* layoutPrincipal = nullptr;

  // ---- state ----------------------------------------------------------------------------
  QList<jurosMultas::TTitulo> Titulos;  // the list's rows, in its order
  QString CampoOrdem = QStringLiteral("DTVENC");
  bool Ascendente = true;
  // A condition appended to every Apply (the collection desk's), with its values.
  QString CondicaoExtra;
  QList<QPair<QString, QVariant>> ParametrosExtra;
  qint64 Carencia = 0;
  bool DireitoEspecial = true;
  jurosMultas::TTotais Totais;

  // ---- handlers -------------------------------------------------------------------------
  virtual void btnAplicarClick();
  virtual void btnCalculaClick();
  virtual void btnOkClick();
  void btnExcluiClick();
  void btnExcluirNaoClick();
  void btnFiltrarClick();
  void btnPreferenciaClick();
  void ediDTBaixaExit();
  void popProxContatoClick();
  void popEnviarTituloParaPDDClick();
  // Lists one title (its number as text: a whole number, refused
  // otherwise) and shows the window.
  void AbreTitulo(const QString& nuFin);
  // Lists the titles of the condition (its values bound) due between the
  // dates (null: no bound) and shows the window.
  void AbreComCondicao(const QString& condicao, const QList<QPair<QString, QVariant>>& parametros, const QDate& fim,
                       const QDate& inicio);
  virtual void AtualizaTotais();
  QDate DataBase() const;
  // Prints (imprimir) or previews the list, or the print dataset when one
  // is set, as a quick listing.
  void ImprimeLista(bool imprimir);
  // 1029 prints and 1031 previews.
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  // What prints in place of the list, and its title.
  db::DataSet* DadosImpressao = nullptr;
  QString TituloImpressao;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Runs a handler, showing its refusal in the standard error box.
  void Protegido(const std::function<void()>& f);
  void EncheLista();
  void EstadoBotoes();
  void Abre(const jurosMultas::TFiltro& f);
  jurosMultas::TFiltro FiltroDaTela();
  int LinhaAtual() const;
  // The progress bar over a long run (shown while it runs).
  jurosMultas::Progresso MostraProgresso();
};

// The interest window for the screens that show titles.
class TfrmCalJurMulFinanceiro : public TfrmCalJurMul {
 public:
  explicit TfrmCalJurMulFinanceiro(QObject* dono = nullptr) : TfrmCalJurMul(dono) {}
  bool TemJanela() const override { return true; }
  void MostraTitulo(const QString& nuFin) override;
  void MostraTitulos(const QString& condicao, const QList<QPair<QString, QVariant>>& parametros, const QDate& fim,
                     const QDate& inicio) override;
};

constexpr int kCodigoTelaJurosMultas = 15120;
// The window by its class name, its menu entry and the service of the
// screens that show titles.
void RegistraTelasJurosMultas(TModeloMenu& modelo);
