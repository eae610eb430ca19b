#pragma once
// "Pesquisa": the search window of the library. Bound to a list dataset, it
// lets the user pick the field to search by, type a start key and either
// position the list (positioning lists, opened whole) or read the matching
// rows on demand (the large lookup queries named in QueryPorDemanda), see
// the rows in a grid or, for hierarchical lists, in a tree, and confirm one
// row. After OK the list is on the chosen row; an on-demand query is reduced
// to that row. The window hides when it closes and is reused.
//
// The typed start key of an on-demand query is bound as a parameter of the
// key line (a LIKE pattern whose % and _ are escaped), never pasted into the
// SQL text.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "platform/db/DataSet.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class TTovGrade;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCalculadoraEdit;
class TCalendarioEdit;
class TTovEdit;
namespace db {
class GridModel;
class Query;
}  // namespace db

// The tree settings a search edit hands to the window.
struct TArvorePesq {
  QPointer<db::DataSet> DataSource;
  QObject* StateImages = nullptr;
  QString StateIndexField, RootValue, ParentField, ListField, KeyField, DisplayField;
};

// The key column of a known lookup query (by the list's component name), or
// "" for a positioning list.
QString QueryPorDemanda(const QString& nomeLista);

class TfrmPesq : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPesq(QWidget* owner = nullptr);

  void SetaDataSet(db::DataSet* lista);
  db::DataSet* Lista() const { return lista_; }
  void SetaArvore(db::DataSet* dataSource, QObject* stateImages, const QString& stateIndexField,
                  const QString& rootValue, const QString& parentField, const QString& listField,
                  const QString& keyField, const QString& displayField);
  // Whether rows that are not analytic may be chosen in a hierarchy.
  bool PermiteNaoAnalitico = false;
  int HelpContext = 1004;

  // Handlers.
  void FormCreate();
  void FormShow();
  void MontaIndices();
  void ConfiguraHierarquia();
  void comIndicesChange();
  void comIndicesExit();
  void btnPesquisaClick();
  void btnOkClick();
  void FormClose(int resultado);
  void btnRefreshClick();
  void popIncluirClick();
  void dsoPesqStateChange();
  void ediChaveInicioChange();

  // Closing in any way (OK, Cancel, Esc, the close box) runs FormClose.
  void done(int r) override;
  // Esc, the close box and "&Cancelar": the result ui::mrCancel.
  void reject() override;

  // What the window keeps of the bound list.
  bool SobDemanda() const { return sobDemanda_; }
  const QString& ColunaChave() const { return colunaChave_; }
  int LinhaChave() const { return linhaChave_; }
  const QString& Conector() const { return conector_; }
  const QStringList& CamposIndices() const { return campos_; }
  bool ArvoreConfigurada() const { return arvoreConfigurada_; }
  const TArvorePesq& Arvore() const { return arvore_; }
  const QString& CampoAnalitico() const { return campoAnalitico_; }
  // The name of the parameter that carries the typed start key.
  static QString ParametroInicio();

  QFrame* pnl001 = nullptr;
  QLabel* labCampo = nullptr;
  QComboBox* comIndices = nullptr;
  QLabel* labInicio = nullptr;
  QLineEdit* ediChaveInicio = nullptr;
  TCalculadoraEdit* ediChaveNumero = nullptr;
  TCalendarioEdit* ediChaveData = nullptr;
  TTovEdit* ediChaveMascara = nullptr;
  QLabel* labFim = nullptr;
  QLineEdit* ediChaveFim = nullptr;
  QCheckBox* chkFiltrar = nullptr;
  QCheckBox* chkHierarquia = nullptr;
  QToolButton* btnRefresh = nullptr;
  QPushButton* btnPesquisa = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancelar = nullptr;
  TTovGrade* griPesq = nullptr;
  QTreeWidget* tvwPesq = nullptr;
  QLabel* panMaxRows = nullptr;
  QMenu* popIns = nullptr;
  QAction* popIncluir = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  db::Field* CampoEscolhido() const;
  db::Query* ListaQuery() const;
  bool ModoHierarquia() const;
  QWidget* EditChaveVisivel() const;
  void AplicaPermissao();
  void RegraMemo();
  void MontaArvore();
  void ArvoreMudou(QTreeWidgetItem* item);
  void RestauraLinhaChave();
  void LeCampos(db::Query& q);

  QHBoxLayout* chaves_ = nullptr;
  QPointer<db::DataSet> lista_;
  QMetaObject::Connection estado_;
  bool sobDemanda_ = false;
  QString colunaChave_;
  int linhaChave_ = -1;
  QString textoLinhaChave_;
  QString conector_;
  qint64 valorParametro_ = -1;
  QStringList campos_;
  QString campoAnalitico_;
  QString campoEscolhido_;
  QString maxRows_;
  TArvorePesq arvore_;
  bool arvoreConfigurada_ = false;
  bool arvoreMontada_ = false;
  bool mudandoIndice_ = false;
};
