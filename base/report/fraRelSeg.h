#pragma once
// The security tab of a report definition: the groups with their rights on
// the definition over the users of the current group that have rights of
// their own. Both lists edit the report-security module's datasets
// (TDMSegRel); the owner places the frame in its tab and calls
// TDMSegRel::CarregaSeguranca when its definition changes.
#include <QWidget>

class TDMSegRel;
class TTovGrade;
class QComboBox;
class QLabel;
class QSplitter;
class QToolButton;
namespace db {
class DataSet;
}

// A row of buttons that moves through and edits one dataset.
class TNavegadorSeg : public QWidget {
  Q_OBJECT
 public:
  enum Botao { Primeiro = 1, Anterior = 2, Proximo = 4, Ultimo = 8, Incluir = 16, Excluir = 32, Editar = 64,
               Gravar = 128, Cancelar = 256 };
  TNavegadorSeg(QWidget* parent, int botoes);
  void SetDataSet(db::DataSet* dataSet);
  QToolButton* BotaoDe(Botao b) const;
  // What a click on the button does (public so that tests need no click).
  void Executa(Botao b);

 private:
  void AtualizaBotoes();
  db::DataSet* dataSet_ = nullptr;
  QList<QPair<Botao, QToolButton*>> botoes_;
};

class TFraRelSeg : public QWidget {
  Q_OBJECT
 public:
  explicit TFraRelSeg(QWidget* parent = nullptr, TDMSegRel* dm = nullptr);

  TDMSegRel& Dm() const { return *dm_; }

  TTovGrade* grdGrupos = nullptr;
  TNavegadorSeg* navGrupos = nullptr;
  QSplitter* splSeguranca = nullptr;
  QLabel* lblUsuarios = nullptr;
  TTovGrade* grdUsuarios = nullptr;
  TNavegadorSeg* navUsuarios = nullptr;
  QComboBox* cbUsuSel = nullptr;  // the users of the group, for the user-code column

  // Fills the user picker from the module's list of the group's users.
  void CarregaUsuariosSel();

 private:
  TDMSegRel* dm_;
};
