#pragma once
// "Copiar Unidades de Outro Usuário" and "Copiar Tarefas de Outro Usuário":
// the warehouse units of measure (TGWUXU) or tasks (TGWUSU) of a chosen
// user, each with a "Copiar" tick; the users screen appends the ticked codes
// that the edited user does not have yet.
#include <QStringList>

#include "base/tovT1Mod.h"

class QAction;
class QMenu;
class QPushButton;
class TPesqEdit;
class TTovGrade;
class TTovQuery;
namespace db {
class UpdateSQL;
}

class TfrmCopiaArmazemUsu : public TfTovr1Mod {
  Q_OBJECT
 public:
  TPesqEdit* pesUsu = nullptr;  // "Cód.Usuário (*):"
  QPushButton* btnAplicar = nullptr;
  TTovGrade* grdDados = nullptr;
  QPushButton* btnConfirmar = nullptr;
  QPushButton* btnSair = nullptr;
  QMenu* popMenu = nullptr;
  QAction *popFavoritos = nullptr, *popSelecionarTodos = nullptr, *popLimparSelecao = nullptr;
  TTovQuery* Consulta() const { return query_; }

  // Opens the chosen user's rows; "&Confirmar" only with rows.
  void btnAplicarClick();
  void popSelecionarTodosClick();
  void popLimparSelecaoClick();
  // Closes with OK when some row is ticked.
  void btnConfirmarClick();
  void popFavoritosClick();
  // The ticked codes.
  QStringList Selecionados() const;

 protected:
  TfrmCopiaArmazemUsu(QWidget* parent, const char* consulta, const QString& titulo, const QString& campoCodigo,
                      const QStringList& sql, const QString& rotuloCodigo, const QString& campoDescricao,
                      const QString& semRegistros, const QString& semSelecao);
  void MarcaTodos(const QString& valor);
  TTovQuery* query_ = nullptr;
  db::UpdateSQL* nadaGrava_ = nullptr;
  QString campoCodigo_, semRegistros_, semSelecao_;
};

class TfrmVolUsu : public TfrmCopiaArmazemUsu {
  Q_OBJECT
 public:
  explicit TfrmVolUsu(QWidget* parent = nullptr);
  TTovQuery* queUnidade = nullptr;
};

class TfrmTarefaUsu : public TfrmCopiaArmazemUsu {
  Q_OBJECT
 public:
  explicit TfrmTarefaUsu(QWidget* parent = nullptr);
  TTovQuery* queTarefa = nullptr;
};

// Appends to the user's rows of the table (TGWUXU / TGWUSU) the ticked codes
// of the dialog he does not have yet, in a transaction of its own; answers
// how many were added.
int AdicionaUnidadesUsuario(int codUsu, const QStringList& codVols);
int AdicionaTarefasUsuario(int codUsu, const QStringList& codTarefas);
