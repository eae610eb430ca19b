#pragma once
// The filter editor ("Formatador de Filtros") and the variables dialog
// ("Variáveis"): condition lines kept per screen and user in TSIIMP, values
// asked at run time for "?", and the WHERE conditions of a screen's query
// built from them with every value bound.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "base/montaWhere.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TCalculadoraEdit;
class TCalendarioEdit;
class TPesqEdit;
class TMenuEdicao;
namespace db {
class Field;
class Query;
}  // namespace db

class TfrmFRVar : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFRVar(QWidget* parent = nullptr);
  // Copies the non-blank lines, trimmed, into `condicao` and gives every "?"
  // the value the user types; false (query tag 1) when the user cancels.
  bool SubstituiVariaveisFiltro(db::Query* query, QStringList& condicao, const QStringList& itensCampos,
                                const QStringList& filtros);
  QCheckBox* chkDesprezar = nullptr;  // "&Desprezar não informados"
  // The inputs of the last call, in line order (tests and the form fill them).
  QList<QLineEdit*> Entradas;

 protected:
  // Shows the dialog modally; the result is accepted or rejected.
  virtual int Pergunta();

 private:
  QWidget* grade_ = nullptr;
};

class TforFiltros : public QDialog {
  Q_OBJECT
 public:
  explicit TforFiltros(QWidget* owner = nullptr);
  ~TforFiltros() override;

  db::Query* Query1 = nullptr;
  QString TabelaAdicionais;
  // Option texts of the user-defined multiple-choice columns of
  // TabelaAdicionais, by column name in upper case.
  QHash<QString, QStringList> OpcoesAdicionais;

  void Inicializa(const QString& chave, const QString& titulo, QAbstractButton* botaoFiltro);
  void InicializaLimpar(const QString& chave, const QString& titulo, bool adicionaLimpar, QAbstractButton* botaoFiltro);
  void InicializaFiltro(const QString& chave, const QString& titulo, QAbstractButton* botaoAplicar,
                        QAbstractButton* botaoFiltro);
  void InicializaTexto(const QString& chave, const QString& titulo, const QString& filtro, QAbstractButton* botaoFiltro);

  bool MontaFiltro();
  bool PreparaFiltro();
  void AplicaFiltroQuery(db::Query& query, int linhas);
  void SetaDatas(db::Query& query);
  QString PegaFiltros() const;
  void LimpaFiltro();
  bool TemFiltro() const;
  bool SemFiltro() const;
  void AdicionaOpcao(const QString& opcao);
  virtual void AposCarregarCampos() {}
  // The tag of a field of Query1: 9 a yes/no field, 8 options from the list.
  void SetaTag(const QString& campo, int tag) { tags_[campo.toUpper()] = tag; }
  const QStringList& Opcoes() const { return opcoes_; }

  void FormShow();
  void lisCamposClick();
  void chkVariavelClick();
  void comSinalChange();
  void btnOkClick();
  void btnCancelaClick();
  void btnLixoClick();
  void btnAplicarClick();
  void btnCancelar2Click();
  void popAbrirClick();
  void popSalvarClick();
  void LimparFiltroClick();

  static QString CampoDoItem(const QString& item);

  QListWidget* lisCampos = nullptr;
  QLineEdit* comCampo = nullptr;
  QComboBox* comSinal = nullptr;
  QCheckBox *chkE = nullptr, *chkOU = nullptr, *chkVariavel = nullptr;
  QLineEdit* ediOperando = nullptr;
  TCalculadoraEdit* Calc1 = nullptr;
  TCalendarioEdit *Calend1 = nullptr, *Calend2 = nullptr;
  QComboBox* cmbVariavel = nullptr;
  TPesqEdit* pesVariavel = nullptr;
  std::unique_ptr<db::Query> queTSICVT, queDedim, queAdicionaisCombo;
  std::unique_ptr<db::Query> queTSIIMP;  // the stored row of the key
  TMenuEdicao* mnuDB = nullptr;          // edit menu bound to queTSIIMP
  QPushButton *btnOk = nullptr, *btnCancela = nullptr, *btnLixo = nullptr, *btnAplicar = nullptr,
              *btnCancelar2 = nullptr;
  QPlainTextEdit* memFiltros = nullptr;
  TfrmFRVar* frVar = nullptr;

 private:
  void CarregaCampos();
  void AdicionaItemLimpar();
  void RemoveItemLimpar();
  void AtualizaBotao();
  void LeLinha();         // the stored row into the memo
  void GravaLinhaFiltro();  // the memo into the stored row
  void EscondeEntradas();
  db::Field* CampoSelecionado() const;
  bool PerguntaVariaveis();
  bool PreparaPesquisa(db::Field& campo);
  void TraduzFiltro();
  void CarregaOpcoesAdicionais();
  QStringList LinhasMemo() const;  // the memo's lines without blank ones

  QString chave_;
  bool gravado_ = true, querLimpar_ = true;
  QAbstractButton *botaoFiltro_ = nullptr, *botaoAplicar_ = nullptr;
  QStringList condicao_, opcoes_;
  QHash<QString, int> tags_;
  TMontaWhere montaWhere_;
  QString filtros_;  // FILTROS of the row as stored
  QList<QPointer<QAction>> itensLimpar_;  // separator and "Limpar Filtro" in the owner's menu
};
