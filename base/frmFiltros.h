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

#include "base/TovOkCan.h"
#include "base/montaWhere.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TCalculadoraEdit;
class TCalendarioEdit;
class TPesqEdit;
class TMenuEdicao;
namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db

// "Variáveis": asks, just before a filtered run, for the values a filter
// leaves open ("?" after a field label, "[KINDName]" bracket names, and the
// "?Xname?" dynamic variables of a report's SELECT list) and writes them in.
// Answers are remembered by variable name for the life of the dialog.
class TfrmFRVar : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFRVar(QWidget* parent = nullptr);

  // Fills the "?" and bracket variables of `digitados` (the filter as
  // typed) into `filtros`. The kind of a "?" comes from the field list of the
  // filter editor ("label   @FIELD#...", fields of `query`) or from the
  // dictionary query on TSIRHI (parameter "Descricao", column Tipo); with
  // neither it is text. False (query tag 1) when the user cancels.
  bool SubstituiVariaveisFiltro(db::DataSet* query, QStringList& filtros, QStringList& digitados,
                                const QStringList* campos = nullptr, db::Query* dicionario = nullptr);
  // Asks for the dynamic variables (type letter + name) and puts a parameter
  // of their kind in place of each "?Xname?" marker of the SELECT list; the
  // values are in ParametrosDinamicos. Nothing changes on Cancel.
  void SubstituiVariaveisDinamicas(QStringList& sql, const QStringList& variaveis);
  // The answer of the row at `indice` (from 0); empty when there is none.
  QString ValorVariavel(int indice) const;

  // Steps of the two calls.
  void GuardaRespostas();
  void AdicionaVariavel(const QString& nome, const QString& tipo);
  static bool LimpaLinhasFiltro(QStringList& filtros, QStringList& digitados);
  void IncluiVariavelPorCampo(const QString& rotulo, const QString& nome);
  void IncluiVariavelPorDicionario(const QString& rotulo, const QString& nome);
  void IncluiVariaveisColchetes(const QStringList& filtros);
  static QString CampoDaLista(const QString& rotulo, const QStringList& campos);

  QTableWidget* grid = nullptr;         // caption | answer, one row per variable
  QPushButton* btnDespresar = nullptr;  // "&Desprezar não informados": closes with ui::mrIgnore
  // The answer editors of the current rows, in row order.
  QList<QLineEdit*> Entradas;
  QStringList Nomes, Valores, Tipos;                  // current rows
  QStringList NomesLembrados, ValoresLembrados;       // earlier answers
  QList<QPair<QString, db::BoundValue>> ParametrosDinamicos;  // DIN1..DINn of the last dynamic call

 protected:
  // Shows the dialog modally: ui::mrOk (or Accepted) strict, ui::mrIgnore
  // lenient, anything else cancels.
  virtual int Pergunta();
  void showEvent(QShowEvent* e) override;
  // Enter in an answer moves to the next row (in the last one it presses OK).
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void btnOKClick();
  db::DataSet* query_ = nullptr;
  const QStringList* campos_ = nullptr;
  db::Query* dicionario_ = nullptr;
};

// The dialog the report function "Variavel" reads (the last one that asked
// for filter variables); null when none.
TfrmFRVar* FRVarAtual();
void SetaFRVarAtual(TfrmFRVar* dialogo);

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
  // Asks the variables and builds the conditions without touching the
  // query's SQL (false when the variables were cancelled); the caller places
  // Condicoes() in its statement and binds ParametrosCondicoes().
  bool MontaCondicoes();
  const QStringList& Condicoes() const { return montaWhere_.Filtros; }
  const QList<QPair<QString, db::BoundValue>>& ParametrosCondicoes() const { return montaWhere_.Parametros; }
  // The columns of Query1's fields in a statement that joins tables
  // (TMontaWhere::Colunas).
  void DefineColunas(const QHash<QString, QString>& colunas) { montaWhere_.Colunas = colunas; }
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
