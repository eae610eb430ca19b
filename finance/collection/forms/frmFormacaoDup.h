#pragma once
// "Formação de Duplicatas": the open titles of a period without duplicate
// number listed, grouped as asked and formed into duplicates (stamped, or
// replaced by one renegotiation title per group), or a range of duplicates
// printed again; "Conta Bancária/Banco" asks the bank and account when the
// titles do not share one. The work itself is
// finance/collection/formacaoDup.h. The selection hub reaches the note
// mode through the service of base/servicos/IFrmFormacaoDup.h.
#include <QList>
#include <functional>

#include "base/TovOkCan.h"
#include "base/forms/tovr1.h"
#include "base/servicos/IFrmFormacaoDup.h"
#include "finance/collection/formacaoDup.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QProgressBar;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TModeloMenu;
class TTovGrade;
class TforFiltros;
namespace db {
class MemoryTable;
}
namespace colunasLista {
class TLayoutLista;
}

class TfrmConfCB : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfCB(QWidget* parent = nullptr);
  QLineEdit *pesBanco = nullptr, *pesConta = nullptr;
  void btnOKClick();
  // How the dialog is shown (tests answer it).
  static std::function<int(TfrmConfCB&)>& ExecutaModal();
};

class TfrmFormacaoDuplicatas : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmFormacaoDuplicatas(QWidget* parent = nullptr);
  ~TfrmFormacaoDuplicatas() override;

  QLineEdit *pesCodDupli = nullptr, *perInicio = nullptr, *perFim = nullptr, *datVenc = nullptr,
            *edtIntervDuplIni = nullptr, *edtIntervDuplFim = nullptr;
  QComboBox *radFiltrar = nullptr, *radAgrupar = nullptr, *radVencimentos = nullptr;
  QCheckBox *chkRec = nullptr, *chkDesp = nullptr, *chkAgrupar = nullptr, *chkEmpresa = nullptr, *chkConta = nullptr,
            *chkBanco = nullptr, *chkCodMatriz = nullptr, *chkRenegoc = nullptr, *chkVarios = nullptr,
            *chkImpDup = nullptr, *chkReimpressao = nullptr;
  QSpinBox* spiQtdTitBoleta = nullptr;
  QPushButton *btnAplicar = nullptr, *btnFiltrar = nullptr, *btnExclui = nullptr, *btnOk = nullptr,
              *btnExcluirNao = nullptr;
  QLabel *labReceitas = nullptr, *labDuplicatas = nullptr, *labDespesas = nullptr;
  TTovGrade* griTitulos = nullptr;
  db::MemoryTable* queTGFFINAux = nullptr;
  // The grid's columns per user ("FDUP").
  colunasLista::TLayoutLista* layoutTitulos = nullptr;
  QProgressBar* pbProgresso = nullptr;
  QMenu* popMenu = nullptr;
  QAction *popAdicionarFavoritos = nullptr, *popNroDupDesp = nullptr, *popBoleta = nullptr, *popPreservDesdobDupl = nullptr;
  TforFiltros* forFiltros = nullptr;

  QList<formacaoDup::TTitulo> Titulos;
  QList<formacaoDup::TGrupo> Grupos;
  bool ModoNotas = false;
  QList<qint64> Notas;
  qint64 NumeroManual = 0;
  // The column ordering the list when not grouping.
  QString Ordem = QStringLiteral("NUFIN");
  bool Ascendente = true;
  formacaoDup::TResultado Resultado;

  void btnAplicarClick();
  void btnOkClick();
  void btnExcluiClick();
  void btnExcluirNaoClick();
  void chkAgruparClick();
  // The title under the cursor to the financial movement window when open.
  void griTitulosDblClick();
  void chkReimpressaoClick();
  // "Informar Número p/Duplicata de Despesas...": the first number of the
  // payable duplicates (cancelled: the company's counter again).
  void popNroDupDespClick();
  // Which options the pop-up offers and whether the slip count shows.
  void EstadoPopup();
  // The our-number option: slips in place of the duplicates' model.
  bool NossoNumero() const;
  // Forms one slip per partner and due date of the notes' open receivables.
  void FormaDasNotas(const QList<qint64>& notas);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // The per-user choices under the form's name (not in note mode).
  void CarregaPreferencias();
  void SalvaPreferencias();
  formacaoDup::TFiltro Filtro();
  formacaoDup::TOpcoes Opcoes();
  void EncheLista();
  void Protegido(const std::function<void()>& f);
  QLabel* lblQtdTitBoleta_ = nullptr;
};

class TfrmFormacaoDupFinanceiro : public TfrmFormacaoDup {
 public:
  explicit TfrmFormacaoDupFinanceiro(QObject* dono = nullptr) : TfrmFormacaoDup(dono) {}
  void FormarDuplicatasNotas(const QList<qint64>& notas) override;
};

constexpr int kCodigoTelaFormacaoDup = 15122;
void RegistraTelasFormacaoDup(TModeloMenu& modelo);
