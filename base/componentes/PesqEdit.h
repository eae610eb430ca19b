#pragma once
// Lookup edits: a code edit with a search button (TPesqEdit), the same bound
// to a field (TPesqDBEdit, also usable as a navigator key), the postal-code
// edit (TDBCep) and the key-plus-description control (TPesqDuplo), which
// shows a code edit and, at its right, the description of that code from a
// lookup list, the two kept in step. The search button opens the search
// window TfrmPesq over the list; the window is created on first use, owned
// by the edit and reused.
#include <QComboBox>
#include <QPointer>

#include "base/componentes/TovEdit.h"
#include "base/frmPesq.h"

class TPesqEdit : public TTovEdit {
  Q_OBJECT
 public:
  explicit TPesqEdit(QWidget* parent = nullptr);

  db::DataSet* ListTableDLG() const { return lista_; }
  void SetListTableDLG(db::DataSet* lista);
  QString LookupField;
  QString DisplayField;  // kept for the owner form
  QString Mensagem;
  QString Value() const { return text(); }
  std::function<void()> OnCloseUp;
  TArvorePesq Arvore;
  bool PermiteNaoAnalitico = false;
  int ModalResult = 0;
  TfrmPesq* Pesquisa() const { return pesquisa_; }

  // The search button's action.
  virtual void AbrePesquisa();
  // True when the text is a code of the list; raises Mensagem (or "Campo
  // deve estar preenchido!") otherwise; false without a list.
  bool Valida();

 private:
  QPointer<db::DataSet> lista_;
  TfrmPesq* pesquisa_ = nullptr;
};

class TPesqDBEdit : public TTovDBEdit {
  Q_OBJECT
 public:
  explicit TPesqDBEdit(QWidget* parent = nullptr);

  db::DataSet* ListTableDLG() const { return lista_; }
  void SetListTableDLG(db::DataSet* lista);
  QString LookupField;
  QString Mensagem;
  std::function<void()> OnCloseUp;
  TArvorePesq Arvore;
  // Navigator-key mode: the edit moves the bound dataset to the record with
  // the typed or chosen code instead of editing the field.
  bool Chave = false;
  bool BotaoVisivel() const;
  void SetBotaoVisivel(bool visivel);
  int ModalResult = 0;
  TfrmPesq* Pesquisa() const { return pesquisa_; }

  virtual void AbrePesquisa();
  // True when the text is a code of the list; raises Mensagem (or "Linha
  // não encontrada!") otherwise; false without a list.
  bool Valida();
  void Sair() override;

 protected:
  // Opens the search window modally and answers its result.
  int MostraPesquisa();

 private:
  QPointer<db::DataSet> lista_;
  TfrmPesq* pesquisa_ = nullptr;
};

// The postal-code edit: shown as 99.999-999, stored without the literals.
// OnBtnClick, when set, replaces the search window.
class TDBCep : public TPesqDBEdit {
  Q_OBJECT
 public:
  explicit TDBCep(QWidget* parent = nullptr);
  std::function<void()> OnBtnClick;
  void AbrePesquisa() override;
};

// A data-aware lookup combo: its key value follows a field (when bound) and
// its text is the description of that key in a list.
class TDBLookupCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBLookupCombo(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  void SetDataField(const QString& campo);
  db::Field* GetField() const { return link_->Field(); }
  TLigacaoCampo* Link() const { return link_; }
  void SetListSource(db::DataSet* lista);
  db::DataSet* ListSource() const { return lista_; }
  void SetKeyField(const QString& campo);
  const QString& KeyField() const { return keyField_; }
  void SetListField(const QString& campo);
  const QString& ListField() const { return listField_; }

  QVariant KeyValue() const { return chave_; }
  void SetKeyValue(const QVariant& valor);
  // The description shown; empty when the key is no row of the list.
  QString Texto() const;
  bool ReadOnly = false;

  std::function<void()> OnCloseUp;
  std::function<void()> OnExit;

  void showPopup() override;
  void hidePopup() override;

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Recarrega();
  void MostraChave();
  void Escolheu(int indice);
  TLigacaoCampo* link_;
  QPointer<db::DataSet> lista_;
  QMetaObject::Connection listaConexao_[4];
  QString keyField_, listField_;
  QVariant chave_;
  bool carregando_ = false;
};

// The key-plus-description control.
class TPesqDuplo : public QWidget {
  Q_OBJECT
 public:
  explicit TPesqDuplo(QWidget* parent = nullptr);

  TPesqDBEdit* EditChave() const { return edit_; }
  TDBLookupCombo* ComboLookup() const { return combo_; }

  void SetDataSet(db::DataSet* dataSet);
  void SetDataField(const QString& campo);
  QString DataField() const { return combo_->Link()->DataField(); }
  void SetLookupField(const QString& campo);
  QString LookupField() const { return combo_->KeyField(); }
  void SetLookupDisplay(const QString& campo);
  QString LookupDisplay() const { return combo_->ListField(); }
  void SetLookUpSource(db::DataSet* lista);
  db::DataSet* LookUpSource() const { return combo_->ListSource(); }
  void SetListTableDLG(db::DataSet* lista);
  db::DataSet* ListTableDLG() const { return edit_->ListTableDLG(); }
  QString Text() const;
  void SetText(const QString& texto);
  void SetChave(bool chave);
  bool Chave() const { return edit_->Chave; }
  void SetColor(const QColor& cor);
  QColor Color() const;
  void SetReadOnly(bool ro);
  bool ReadOnly() const { return edit_->isReadOnly(); }
  void SetValidate(bool validar);
  bool Validate() const { return validate_; }
  void SetWidthChave(int largura);
  int WidthChave() const { return larguraChave_; }
  QString Mensagem;
  void SetOnCloseUp(std::function<void()> f);

  // The required-choice check: raises Mensagem (or "Preencha este campo com
  // um valor válido existente no Banco de Dados!") when the key matches no
  // row of the lookup list.
  void Valida();
  bool Focused() const;

  // Key to description, on leaving the key edit.
  void ChaveParaDescricao();
  // Description to key, on leaving the combo or closing its list.
  void DescricaoParaChave();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Posiciona();
  TPesqDBEdit* edit_;
  TDBLookupCombo* combo_;
  int larguraChave_ = 70;
  bool validate_ = false;
  bool saindo_ = false;
};
