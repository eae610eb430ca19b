#pragma once
// The record panel: the current record of a dataset as two columns, a
// label and an editor per row (TDBLine), each row with its own editor kind.
// Its pop-up menu lets the user protect a row, give it a default for new
// records, reorder and hide rows and mark rows obligatory. The layout is kept
// per user and the obligatory marks for everybody (user 0), as text lines in
// a settings table:
//   layout     "003;N;;AD_OBS;S"  order, fixed, default, field, visible
//   obligatory "003;AD_OBS;S;"    order, field, obligatory
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/forms/DBInspTipos.h"

#include "platform/db/Query.h"

namespace db {
class Field;
}  // namespace db
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class TDBInspector;

class TDBLine {
 public:
  explicit TDBLine(TDBInspector* inspetor);
  ~TDBLine();
  TDBLine(const TDBLine&) = delete;
  TDBLine& operator=(const TDBLine&) = delete;

  // Position among the rows: clamped to 0 .. rows - 1; the rows between the
  // old and the new place move one place (not while the panel loads).
  int ControlOrder() const { return ordem_; }
  void SetControlOrder(int ordem);
  TControlType ControlType() const { return tipo_; }
  void SetControlType(TControlType tipo);
  const QString& FieldName() const { return campo_; }
  void SetFieldName(const QString& campo);
  bool Fixo() const { return fixo_; }
  void SetFixo(bool fixo);
  // The default given to a new record; checked against the field's type
  // (not while the panel loads).
  const QString& ValorDefault() const { return valorDefault_; }
  void SetValorDefault(const QString& valor);

  bool Obrigatorio = false;
  QStringList Items;   // texts of a combo row
  QStringList Values;  // the values stored for Items
  QPointer<db::DataSet> ListTableDLG, LookupSource;  // search row
  QString LookupDisplay, LookupField;
  QPointer<db::DataSet> DSProduto, TabParc;  // product-control row
  int MaxValue = 0, MinValue = 0;            // spin row
  bool Visible = true;
  bool Password = false;  // the editor never shows the text

  TDBInspector& Inspetor() const { return *insp_; }
  QLabel* Label() const { return label_; }
  QWidget* Editor() const { return editor_; }
  // The row's field in the dataset shown (nullptr when missing).
  db::Field* Campo() const;
  // The label's text: the field's display label, or the field name.
  QString Rotulo() const;

 private:
  friend class TDBInspector;
  friend class TDBLines;
  TDBInspector* insp_;
  int ordem_ = 0;
  TControlType tipo_ = ctCalc;
  QString campo_;
  bool fixo_ = false;
  QString valorDefault_;
  QPointer<QLabel> label_;
  QPointer<QWidget> editor_;
};

class TDBLines {
 public:
  explicit TDBLines(TDBInspector* inspetor) : insp_(inspetor) {}
  // A new row at the end (ControlOrder = rows - 1).
  TDBLine& Add();
  TDBLine& GetItem(int indice) const { return *linhas_.at(indice); }
  int Count() const { return static_cast<int>(linhas_.size()); }
  TDBLine* LinhaPorCampo(const QString& campo) const;  // exact name
  TDBLine* LinhaPorOrdem(int ordem) const;
  // Removes the row of the field; the rows after it move one place up.
  bool RemoveLinha(const QString& campo);
  void Clear();
  // The rows by ControlOrder (ties in collection order).
  std::vector<TDBLine*> PorOrdem() const;

 private:
  TDBInspector* insp_;
  std::vector<std::unique_ptr<TDBLine>> linhas_;
};

class TDBInspector : public QWidget {
  Q_OBJECT
 public:
  static constexpr int AlturaLinha = 22;

  explicit TDBInspector(QWidget* parent = nullptr);
  ~TDBInspector() override;

  // ---- properties --------------------------------------------------------
  bool AutoCreate() const { return autoCreate_; }
  void SetAutoCreate(bool autoCreate);
  db::DataSet* DataSource() const { return dataSet_; }
  // A new dataset removes every row (AutoCreate: one row per visible field).
  void SetDataSource(db::DataSet* dataSet);
  db::Query* DataSetToSave() const { return dataSetToSave_; }
  void SetDataSetToSave(db::Query* query) { dataSetToSave_ = query; }
  QString FieldToSave;     // text column of the settings
  QString KeyFieldToSave;  // key column (and parameter) of the settings
  QString KeyToSave;       // the settings key; the object name when empty
  int LabelWidth() const { return labelWidth_; }
  void SetLabelWidth(int largura);  // below 45 gives 45
  TDBLines& Lines() { return lines_; }
  const TDBLines& Lines() const { return lines_; }
  TMenuOptions MenuOptions{moFixar, moValor, moReposicionar, moCampos, moObrigatorio};
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool ro);
  bool SaveSettings() const { return saveSettings_; }
  // Switching it on rebuilds the controls when it is effective.
  void SetSaveSettings(bool salvar);
  // Switched on with the settings dataset, key field and text field given.
  bool SaveSettingsEfetivo() const;
  bool ValoresNegrito() const { return negrito_; }
  void SetValoresNegrito(bool negrito);
  // Whether the obligatory marks (shared by all users) may be changed and
  // saved here: set by the owner (the user holds the screen's properties
  // right); unless set, only user 0 may.
  bool PodeGravarObrigatorios() const;
  void SetPodeGravarObrigatorios(bool pode) { podeObrigatorios_ = pode; }

  // ---- settings ----------------------------------------------------------
  virtual void GravaConfiguracao(QStringList& lista);
  virtual void GravaObrigatorios(QStringList& lista);
  virtual void LeConfiguracao(const QStringList& lista);
  virtual void LeObrigatorios(const QStringList& lista);
  // Loads the settings (when saving is effective), then rebuilds every label
  // and editor.
  virtual void CriaControles();
  // Saves what changed since loading; the destructor runs it.
  void SalvaConfiguracoes();
  QString Chave() const;
  const QString& ConfiguracaoCarregada() const { return layoutCarregado_; }

  // Rows are being loaded: no checks of defaults, no renumbering.
  void IniciaCarga() { ++carga_; }
  void TerminaCarga();
  bool Carregando() const { return carga_ > 0; }

  // ---- layout -------------------------------------------------------------
  void AjustaLarguras();
  // Lays the rows out in this order (top = position x 22, tab order), shown.
  void PosicionaVisiveis(const std::vector<TDBLine*>& visiveis);
  // Whether the row's editor is fixed (Fixo, a read-only field or panel).
  bool LinhaFixa(const TDBLine& linha) const;
  void AplicaFixos();
  void AtualizaRotulos();
  // The rows shown, top to bottom.
  std::vector<TDBLine*> LinhasVisiveis() const;

  // ---- pop-up menu --------------------------------------------------------
  QMenu* PopupMenu = nullptr;
  QAction* mnuFixar = nullptr;
  QAction* mnuValor = nullptr;
  QAction* mnuRepos = nullptr;
  QAction* mnuTraco = nullptr;
  QAction* mnuCampos = nullptr;
  QAction* mnuObrigatorio = nullptr;
  // Prepares the menu for the control it opens on ("ctl" or "lbl" + field).
  void PopupMenuPopup(QWidget* controle);
  // A mouse press on a label: its row becomes current, its editor focused.
  void LabelMouseDown(QLabel* label);
  TDBLine* LinhaAtual() const { return atual_; }
  void mnuFixarClick();
  void mnuValorClick();
  void mnuReposClick();
  void mnuCamposClick();
  void mnuObrigatorioClick();
  // Asks the default of a row in the value dialog; false when cancelled.
  bool PerguntaValorPadrao(TDBLine& linha);

  // Shows a dialog modally: exec() unless a test installs its own runner.
  std::function<int(QDialog&)> ExecutaDialogo;

  // A new record gets the defaults of the rows.
  void AplicaDefaults();

  QScrollArea* sbxInspetor = nullptr;
  QWidget* pnlLabels = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* pnlEditores = nullptr;

  // Used by the rows.
  void LinhaMudouTipo(TDBLine& linha);
  void LinhaMudouCampo(TDBLine& linha, const QString& anterior);
  void LinhaMudouOrdem(TDBLine& linha, int ordem);
  void LinhaRemovida(TDBLine& linha);
  bool Renumerando() const { return renumerando_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriaLinhaControles(TDBLine& linha, int topo, bool visivel, int ordemTab);
  void LiberaControles(TDBLine& linha);
  void AjustaAltura();
  void AjustaLarguraMinima();
  void CriaLinhasAutomaticas();
  void EstadoMudou();
  void Desliga();
  db::Query& AbreConfiguracao(const QString& chave, bool obrigatorios);
  QString LeTexto(const QString& chave, bool obrigatorios);
  void GravaTexto(const QString& chave, bool obrigatorios, const QString& texto);
  TDBLine* LinhaDoControle(const QObject* controle) const;
  bool TeclaPesquisa(QWidget* editor, class QKeyEvent* e);

  TDBLines lines_{this};
  QPointer<db::DataSet> dataSet_;
  QPointer<db::Query> dataSetToSave_;
  QList<QMetaObject::Connection> conexoes_;
  int estadoAnterior_ = 0;
  bool autoCreate_ = false;
  int labelWidth_ = 45;
  bool readOnly_ = false;
  bool saveSettings_ = false;
  bool negrito_ = false;
  std::optional<bool> podeObrigatorios_;
  int carga_ = 0;
  bool renumerando_ = false;
  QString layoutCarregado_, obrigCarregado_;
  TDBLine* atual_ = nullptr;
};
