#pragma once
// Date edits and their calendar pop-up. The pop-up opens under the edit and
// writes every day chosen into the edit at once; it closes when it loses the
// focus and is reused.
#include <QPointer>
#include <QWidget>

#include "base/componentes/TovEdit.h"

class QCalendarWidget;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// "Calendário".
class TFCalendPop : public QWidget {
  Q_OBJECT
 public:
  explicit TFCalendPop(QWidget* owner = nullptr);

  // Loads the edit's date (writing nothing back), remembers the edit and
  // places the pop-up; the caller then shows it.
  void PreparaParaEdit(QLineEdit* edit);
  QLineEdit* Edit() const { return edit_; }
  bool Armado() const { return armado_; }

  TDateTime Value() const;
  void SetValue(TDateTime valor);
  // Append the edit's time to the date written back.
  bool RetornaTime = false;
  int ModalResult = 0;

  void MesAnterior();
  void MesSeguinte();
  void AnoAnterior();
  void AnoSeguinte();
  void BOK01Click();
  void btnLixo01Click();
  void Fecha();
  static QString NomeMes(int mes);  // 1..12

  QLabel* pan001 = nullptr;
  QPushButton* MesAnt01 = nullptr;
  QPushButton* MesSeg01 = nullptr;
  QCalendarWidget* Calendar01 = nullptr;
  QLabel* labAno01 = nullptr;
  QPushButton* BMenosAno01 = nullptr;
  QPushButton* BMaisAno01 = nullptr;
  QToolButton* btnLixo01 = nullptr;
  QPushButton* BOK01 = nullptr;
  QFrame* pan002 = nullptr;  // bottom panel; a double click closes the pop-up

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  bool Tecla(QKeyEvent* e);
  void MoveData(const QDate& data);
  void EscreveData();
  void AtualizaTitulos();
  QPointer<QLineEdit> edit_;
  QString hora_ = QStringLiteral("00:00:00");
  bool armado_ = false;
};

class TCalendarioEdit : public TTovEdit {
  Q_OBJECT
 public:
  explicit TCalendarioEdit(QWidget* parent = nullptr);

  virtual void AbreCalendario();
  TFCalendPop* Calendario() const { return pop_; }
  // The date shown (0 for the empty date or a text that is no date).
  TDateTime Value() const;
  void SetValue(TDateTime valor);
  void Sair() override;

 private:
  TFCalendPop* pop_ = nullptr;
};

// A date and time edit ("dd/mm/yyyy hh:nn:ss" in the regional formats)
// with the calendar pop-up: a day chosen keeps the time typed.
class TDataHoraEdit : public TCalendarioEdit {
  Q_OBJECT
 public:
  explicit TDataHoraEdit(QWidget* parent = nullptr);

  void AbreCalendario() override;
  // What was typed: the date and time, the date alone when no time was
  // typed, empty when nothing was.
  QString Resposta() const;
  // Shows a date and time (0: empty).
  void SetDataHora(TDateTime valor);
  // Leaving the edit checks nothing: the caller decides what an incomplete
  // value means.
  void Sair() override;
};

class TCalendarioDBEdit : public TTovDBEdit {
  Q_OBJECT
 public:
  explicit TCalendarioDBEdit(QWidget* parent = nullptr);

  virtual void AbreCalendario();
  TFCalendPop* Calendario() const { return pop_; }
  // Empties the text and clears the field.
  void Clear();

 private:
  TFCalendPop* pop_ = nullptr;
};
