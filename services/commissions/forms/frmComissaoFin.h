#pragma once
// "Lançamento de Financeiro para Comissão": the payable titles that pay a
// note's commissions to its sellers and assemblers, entered here and
// written together when "&Ok" finds them within the note's limits.
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmComissaoFin.h"
#include "services/commissions/comissaoFin.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class TModeloMenu;

class TfrmComissaoFinJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmComissaoFinJanela(QWidget* parent = nullptr);
  ~TfrmComissaoFinJanela() override;
  // Opens the note's titles with the caller's provision flag, rights and
  // the TOP's ALTNFCONF; false when the note cannot be opened.
  bool Executa(qint64 nuNota, const QString& provisao, bool podeIncluir, bool podeAlterar, bool podeExcluir,
               const QString& altNFConf);
  // The modal run (tests drive the window instead).
  static std::function<int(TfrmComissaoFinJanela&)> ExecutaModal;

  QLineEdit* edtNota = nullptr;
  QLabel* lblNota = nullptr;
  QTableWidget* grdTitulos = nullptr;
  QComboBox* cbTipo = nullptr;
  QLineEdit* edtParc = nullptr;
  QLabel* lblNomeParc = nullptr;
  QLineEdit* edtValor = nullptr;
  QDateEdit* edtVenc = nullptr;
  QLineEdit* edtTipTit = nullptr;
  QLineEdit* edtBco = nullptr;
  QLineEdit* edtNat = nullptr;
  QLineEdit* edtCR = nullptr;
  QLineEdit* edtProj = nullptr;
  QLineEdit* edtHist = nullptr;
  QPushButton* btnNovo = nullptr;
  QPushButton* btnGravar = nullptr;
  QPushButton* btnExcluir = nullptr;

  comissoes::TComissaoFin& Motor() { return *motor_; }
  // The editor's title posted (new when none is selected).
  void btnGravarClick();
  void btnNovoClick();
  void btnExcluirClick();
  void btnOKClick();
  void btnCancelaClick();
  // A click on a column title: sorts the titles by that column, ascending,
  // and descending on a second click on the same column.
  void OrdenaPor(int coluna);
  // A title typed in the editor and not yet posted, or a new one.
  bool EmEdicao() const { return editando_; }
  // The motor's title shown on a row of the grid.
  int IndiceDaLinha(int linha) const { return ordem_.value(linha, -1); }

 protected:
  void reject() override;
  void done(int r) override;

 private:
  void AbreNota(qint64 nuNota);
  void MostraTitulos();
  void MostraEditor(const QVariantMap& t);
  void PintaTitulosDaGrade();
  // The user's column arrangement of the grid (TSICONF under the form's
  // name): "C<n>" the column at position n, "WC<n>" its width.
  void AplicaLayout();
  void GuardaLayout();
  QList<int> ordem_;
  int colunaOrdem_ = -1;
  bool descendente_ = false;
  bool editando_ = false;
  bool layoutMudou_ = false;
  bool aplicandoLayout_ = false;
  bool largurasDoUsuario_ = false;
  std::unique_ptr<comissoes::TComissaoFin> motor_;
  QVariantMap editado_;
  int indice_ = -1;
  bool aberta_ = false;
  bool fechando_ = false;
};

// The service the note's financial tab calls.
class TComissaoFinServico : public TfrmComissaoFin {
 public:
  using TfrmComissaoFin::TfrmComissaoFin;
  void AbreComissao(qint64 nuNota, const QString& provisao, const QString& altNFConf, bool podeExcluir, bool podeAlterar,
                    bool podeIncluir) override;
};

// Rights code of the window.
inline constexpr int kCodigoTelaComissaoFin = 23100;
// Registers the service and the window (menu "Serviços" > "Lançamento de
// Financeiro para Comissão...").
void RegistraTelasComissoes(TModeloMenu& modelo);
