#pragma once
// Framed range controls: TGBIntervaloDatas asks for a period (two date
// edits joined by "a"), TGBIntervaloPesquisa for a range of codes picked with
// search edits ("de", a code, "a", a code). Screens set the caption and read
// the two values when they build their queries. The children are placed on
// every paint (and resize) from the box's size, as Posiciona() computes.
#include <QGroupBox>
#include <QPointer>
#include <functional>

#include "platform/os/DateTime.h"

class QLabel;
class TCalendarioEdit;
class TPesqEdit;
namespace db {
class DataSet;
}

class TGBIntervaloDatas : public QGroupBox {
  Q_OBJECT
 public:
  explicit TGBIntervaloDatas(QWidget* parent = nullptr);

  TCalendarioEdit* calInicio = nullptr;
  TCalendarioEdit* calFim = nullptr;
  QLabel* labA = nullptr;

  int DeslocamentoTopo() const { return deslocamentoTopo_; }
  void SetDeslocamentoTopo(int valor);
  int LarguraCalendario() const { return larguraCalendario_; }
  void SetLarguraCalendario(int valor);

  // The dates of the two edits (0 for none).
  TDateTime Inicio() const;
  void SetInicio(TDateTime valor);
  TDateTime Fim() const;
  void SetFim(TDateTime valor);
  // The date in the regional date-time form (the time only when it is not
  // midnight); empty for 0.
  QString InicioAsString() const;
  QString FimAsString() const;
  // True when the end is not before the start; false when either edit holds
  // a text that is no date.
  bool PeriodoValido() const;

  // Kept for the screens; the box itself does not act on them.
  bool ValidaDataInicio = false;
  bool ValidaDataFim = false;
  // A change in either edit, with the box as sender.
  std::function<void(QObject* sender)> OnChange;

  QColor Color() const;
  void SetColor(const QColor& cor);

  // Places the children from the box's size.
  void Posiciona();

 protected:
  // The narrowest width that still shows both dates and the "a".
  void LarguraMinima();
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  int deslocamentoTopo_ = 6;
  int larguraCalendario_ = 94;
};

class TGBIntervaloPesquisa : public QGroupBox {
  Q_OBJECT
 public:
  explicit TGBIntervaloPesquisa(QWidget* parent = nullptr);

  QLabel* labDe = nullptr;
  TPesqEdit* pesInicio = nullptr;
  QLabel* labA = nullptr;
  TPesqEdit* pesFim = nullptr;

  int DeslocamentoTopo() const { return deslocamentoTopo_; }
  void SetDeslocamentoTopo(int valor);
  int LarguraPesquisa() const { return larguraPesquisa_; }
  void SetLarguraPesquisa(int valor);

  QString FirstValue() const;
  void SetFirstValue(const QString& valor);
  QString SecondValue() const;
  void SetSecondValue(const QString& valor);

  // The dataset both edits search.
  db::DataSet* ListTableDLG() const { return listTable_; }
  void SetListTableDLG(db::DataSet* lista);
  // A source of rows: when given, both edits search it; none leaves them
  // without a list (ListTableDLG keeps its own value).
  db::DataSet* DataSource() const { return dataSource_; }
  void SetDataSource(db::DataSet* fonte);
  // The field whose value a search gives back, in both edits.
  const QString& DataField() const { return dataField_; }
  void SetDataField(const QString& campo);

  std::function<void(QObject* sender)> OnChange;

  QColor Color() const;
  void SetColor(const QColor& cor);

  void Posiciona();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  int deslocamentoTopo_ = 5;
  int larguraPesquisa_ = 94;
  QPointer<db::DataSet> listTable_;
  QPointer<db::DataSet> dataSource_;
  QString dataField_;
};
