#pragma once
// "Limites para Liberação": the limits of one user (or group) per limit
// event, TSILIM rows kept in an editable grid. The users screen creates it
// once and calls ExibeLimites for the user being edited.
//
// The event combo offers the shared event list without event 22, and without
// events 50 and 51 unless the parameter USADESCGRDCAR is "S"; the grid shows
// only limits of the events offered. The window works on its own copy of the
// shared list, so the lines it leaves out stay in the list for everybody
// else.
#include <QStringList>

#include "base/tovT1Mod.h"

class QComboBox;
class QPushButton;
class TDBNavegador;
class TTovGrade;
class TTovQuery;
namespace db {
class DataSet;
}

class TfrmLimite : public TfTovr1Mod {
  Q_OBJECT
 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool preparado_ = false;

 public:
  explicit TfrmLimite(QWidget* parent = nullptr);

  TDBNavegador* dbnLimites = nullptr;
  TTovGrade* grdLimites = nullptr;
  // SELECT * FROM TSILIM WHERE CODUSU = :CODUSU AND CODGRU = :CODGRU, with
  // the events of the combo and ORDER BY EVENTO added at creation.
  TTovQuery* queLimites = nullptr;
  QComboBox* cbEvento = nullptr;      // event lines
  QComboBox* cbTipoEvento = nullptr;  // "Valor" V, "Percentual" P
  QComboBox* cbTipoLimite = nullptr;  // "Mensal", "Evento"
  QPushButton* btnSair = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCopiar = nullptr;

  int CODUSU = 0;
  int CODGRU = 0;

  // The creation steps: the event combo and the list's SQL.
  void FormCreate() override;

  // Sets the window up for a user or group (caption, copy button, the list)
  // and shows it modally.
  void ExibeLimites(int codGru, int codUsu, const QString& nome);
  // Whether a user (or group) was given: opened from the main menu without
  // one, the window only tells where the limits of a user are edited.
  bool Preparado() const { return preparado_; }
  // The part of ExibeLimites before the window is shown.
  void PreparaLimites(int codGru, int codUsu, const QString& nome);

  // Dataset handlers.
  void queLimitesNewRecord(db::DataSet& ds);
  void queLimitesBeforePost(db::DataSet& ds);
  void queLimitesAfterPost(db::DataSet& ds);
  // Offers "Mensal" in the Tipo Limite combo except for event 29.
  void AjustaTipoLimite();
  // Closes and reopens the list (the navigator's refresh button).
  void AtualizaLista();
  // Refused while a row is being edited or inserted; closes otherwise.
  void btnOKClick();
  void btnSairClick();
  // Copies the limits of another user to this one (TfrmDuplUsu) and reopens
  // the list when the copy was made.
  void btnCopiarClick();

 private:
  QStringList eventos_;
  bool novoRegistro_ = false;
};
