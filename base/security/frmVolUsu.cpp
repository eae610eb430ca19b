/*
 * Shows the units or tasks held by a chosen user as a ticked list, so that some of them can be
 * copied to another user. A shared base dialog does the work, and the two derived dialogs supply
 * their query, labels and messages. Choosing a user loads the rows, the ticks are changed in
 * memory, and confirming closes the dialog once something is ticked. The dialog itself writes
 * nothing to the database: Selecionados gives the ticked codes, and the two functions at the end
 * insert a list of codes for a target user.
 */
#include "base/security/frmVolUsu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/listas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

// The statement in sql has to take a :CODUSU parameter and return SELECAO besides the fields named
// by campoCodigo and campoDescricao, because the code below looks all of them up by name. Without
// the central module the connection is null and the controls are still built, but the user list is
// not opened.
TfrmCopiaArmazemUsu::TfrmCopiaArmazemUsu(QWidget* parent, const char* consulta, const QString& titulo,
                                         const QString& campoCodigo, const QStringList& sql,
                                         const QString& rotuloCodigo, const QString& campoDescricao,
                                         const QString& semRegistros, const QString& semSelecao)
    : TfTovr1Mod(parent), campoCodigo_(campoCodigo), semRegistros_(semRegistros), semSelecao_(semSelecao) {
  setWindowTitle(titulo);
  resize(520, 420);
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;

  auto* listaUsuarios = new db::Query(this, c);
  listaUsuarios->setObjectName(QStringLiteral("quelUsuarios"));
  listaUsuarios->SQL = QStringList{QStringLiteral("SELECT CODUSU, NOMEUSU FROM TSIUSU ORDER BY CODUSU")};

  // The ticks stay in memory: the query holds them as changes never written.
  query_ = new TTovQuery(this, c);
  query_->setObjectName(QLatin1String(consulta));
  query_->SQL = sql;
  nadaGrava_ = new db::UpdateSQL(query_);
  query_->UpdateObject = nadaGrava_;
  // With cached updates each Post stays in the query's own buffer, which lets rows of a joined
  // SELECT with a constant column be edited.
  query_->SetCachedUpdates(true);
  query_->ControlType << QStringLiteral("SELECAO;CheckBox;Sim;Não");
  // The names are captured by copy because the handler runs when the query is opened, long after
  // the constructor's reference parameters have ended.
  query_->OnFieldsDefined = [campoCodigo, rotuloCodigo, campoDescricao](db::DataSet& ds) {
    // Locks every field first and then frees SELECAO alone, so the order matters: the tick is the
    // one thing the user may change in the grid.
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).ReadOnly = true;
    db::Field& sel = ds.FieldByName(QStringLiteral("SELECAO"));
    sel.ReadOnly = false;
    sel.DisplayLabel = QStringLiteral("Copiar");
    sel.OnGetText = [](const db::Field& f, QString& t, bool) { t = TextoSimNao(f); };
    // Selecionados compares the stored value with S, so text entered in the grid goes through
    // GravaSimNao instead of being stored as typed.
    sel.OnSetText = [](db::Field& f, const QString& t) { GravaSimNao(f, t); };
    ds.FieldByName(campoCodigo).DisplayLabel = rotuloCodigo;
    ds.FieldByName(campoDescricao).DisplayLabel = QStringLiteral("Descrição");
  };

  auto* principal = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QStringLiteral("Cód.Usuário (*):"), this));
  pesUsu = new TPesqEdit(this);
  pesUsu->setObjectName(QStringLiteral("pesUsu"));
  pesUsu->SetListTableDLG(listaUsuarios);
  pesUsu->LookupField = QStringLiteral("CODUSU");
  topo->addWidget(pesUsu);
  btnAplicar = new QPushButton(QStringLiteral("Aplicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(btnAplicar);
  topo->addStretch(1);
  principal->addLayout(topo);
  grdDados = new TTovGrade(this);
  grdDados->setObjectName(QStringLiteral("grdDados"));
  grdDados->SetDataSet(query_);
  principal->addWidget(grdDados, 1);
  auto* base = new QHBoxLayout;
  base->addStretch(1);
  btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
  btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
  // Stays disabled until btnAplicarClick has loaded at least one row.
  btnConfirmar->setEnabled(false);
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  base->addWidget(btnConfirmar);
  base->addWidget(btnSair);
  principal->addLayout(base);

  popMenu = new QMenu(this);
  popMenu->setObjectName(QStringLiteral("popMenu"));
  popFavoritos = popMenu->addAction(QStringLiteral("Adicionar a Favoritos..."));
  popFavoritos->setObjectName(QStringLiteral("popFavoritos"));
  popMenu->addSeparator();
  popSelecionarTodos = popMenu->addAction(QStringLiteral("Selecionar Todos..."));
  popSelecionarTodos->setObjectName(QStringLiteral("popSelecionarTodos"));
  popLimparSelecao = popMenu->addAction(QStringLiteral("Limpar Seleção..."));
  popLimparSelecao->setObjectName(QStringLiteral("popLimparSelecao"));
  // The custom policy makes the grid emit the signal instead of handling the menu itself; the
  // point arrives in viewport coordinates, hence the mapping through viewport().
  grdDados->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdDados, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(grdDados->viewport()->mapToGlobal(p)); });

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  // Leaving the field with a code loads the rows without a click on the button. A blank field is
  // skipped, since btnAplicarClick would raise "Selecione um usuário." for merely passing through
  // it.
  pesUsu->OnExit = [this] {
    if (!pesUsu->text().trimmed().isEmpty()) btnAplicarClick();
  };
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  connect(popFavoritos, &QAction::triggered, this, [this] { Protegido([this] { popFavoritosClick(); }); });
  connect(popSelecionarTodos, &QAction::triggered, this, [this] { Protegido([this] { popSelecionarTodosClick(); }); });
  connect(popLimparSelecao, &QAction::triggered, this, [this] { Protegido([this] { popLimparSelecaoClick(); }); });
  if (c) listaUsuarios->Open();
}

// Loads the rows of the typed user. The blank check and Valida come before the close, so an
// exception from either leaves the rows already shown in place.
void TfrmCopiaArmazemUsu::btnAplicarClick() {
  const QString codigo = pesUsu->text().trimmed();
  if (codigo.isEmpty()) throw Exception(QStringLiteral("Selecione um usuário."));
  pesUsu->Valida();
  // The parameter is read on opening, so the query is closed and reopened for each user. This also
  // replaces earlier ticks with the values the SELECT returns.
  query_->Close();
  query_->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codigo.toLongLong());
  query_->Open();
  // Set before the exception below, so that a user without rows leaves the confirm button
  // disabled.
  btnConfirmar->setEnabled(!query_->IsEmpty());
  if (query_->IsEmpty()) throw Exception(semRegistros_);
}

// Writes valor, S or N, into SELECAO of each loaded row; raises when the query is closed or empty.
void TfrmCopiaArmazemUsu::MarcaTodos(const QString& valor) {
  if (!query_->Active() || query_->IsEmpty()) throw Exception(QStringLiteral("Nenhum Registro a ser selecionado."));
  // The loop ends past the last row, so the position is kept here and restored afterwards: started
  // on row 3 of 5, the grid is back on row 3.
  const int atual = query_->RecNo();
  query_->DisableControls();
  try {
    for (query_->First(); !query_->Eof(); query_->Next()) {
      query_->Edit();
      query_->FieldByName(QStringLiteral("SELECAO")).SetAsString(valor);
      query_->Post();
    }
  } catch (...) {
    // Controls are enabled again on failure too, otherwise the grid would stay frozen after the
    // exception.
    query_->EnableControls();
    throw;
  }
  if (atual > 0) query_->SetRecNo(atual);
  query_->EnableControls();
}

void TfrmCopiaArmazemUsu::popSelecionarTodosClick() { MarcaTodos(QStringLiteral("S")); }
void TfrmCopiaArmazemUsu::popLimparSelecaoClick() { MarcaTodos(QStringLiteral("N")); }

// Returns the trimmed codes of the ticked rows in query order, or an empty list when nothing was
// loaded. Although const, it walks the query and then restores its position. The query is a child
// of the dialog, so a caller must read the result before destroying it.
QStringList TfrmCopiaArmazemUsu::Selecionados() const {
  QStringList r;
  if (!query_->Active()) return r;
  const int atual = query_->RecNo();
  for (query_->First(); !query_->Eof(); query_->Next())
    if (query_->FieldByName(QStringLiteral("SELECAO")).AsString() == QLatin1String("S"))
      r << query_->FieldByName(campoCodigo_).AsString().trimmed();
  if (atual > 0) query_->SetRecNo(atual);
  return r;
}

// Accepts only with at least one ticked row; otherwise it shows the message and the dialog stays
// open with its ticks.
void TfrmCopiaArmazemUsu::btnConfirmarClick() {
  if (Selecionados().isEmpty()) {
    ui::ShowMessage(semSelecao_);
    return;
  }
  accept();
}

void TfrmCopiaArmazemUsu::popFavoritosClick() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

// The constant 'S' in the SELECT makes every unit start ticked, so the user unticks what is not
// wanted.
TfrmVolUsu::TfrmVolUsu(QWidget* parent)
    : TfrmCopiaArmazemUsu(parent, "queUnidade", QStringLiteral("Copiar Unidades de Outro Usuário"),
                          QStringLiteral("CODVOL"),
                          {QStringLiteral("SELECT 'S' AS SELECAO, UXU.CODVOL, VOL.DESCRVOL"),
                           QStringLiteral("FROM TGWUXU UXU INNER JOIN TGFVOL VOL ON VOL.CODVOL = UXU.CODVOL"),
                           QStringLiteral("WHERE UXU.CODUSU = :CODUSU"), QStringLiteral("ORDER BY UXU.CODVOL")},
                          QStringLiteral("Sigla"), QStringLiteral("DESCRVOL"),
                          QStringLiteral("Não existe unidade registrada para o usuário selecionado."),
                          QStringLiteral("Selecione pelo menos uma unidade.")) {
  setObjectName(QStringLiteral("frmVolUsu"));
  HelpContext = 1852;
  // Another pointer to the base's query, not a second one.
  queUnidade = query_;
  FormCreate();
}

// Works like the unit dialog, over the user's tasks. The inner join leaves out a task code that
// has no row in TGWTTR.
TfrmTarefaUsu::TfrmTarefaUsu(QWidget* parent)
    : TfrmCopiaArmazemUsu(parent, "queTarefa", QStringLiteral("Copiar Tarefas de Outro Usuário"),
                          QStringLiteral("CODTAREFA"),
                          {QStringLiteral("SELECT 'S' AS SELECAO, USU.CODTAREFA, TTR.DESCRTAREFA"),
                           QStringLiteral("FROM TGWUSU USU INNER JOIN TGWTTR TTR ON TTR.CODTAREFA = USU.CODTAREFA"),
                           QStringLiteral("WHERE USU.CODUSU = :CODUSU"), QStringLiteral("ORDER BY USU.CODTAREFA")},
                          QStringLiteral("Cód.Tarefa"), QStringLiteral("DESCRTAREFA"),
                          QStringLiteral("Não existe tarefa registrada para o usuário selecionado."),
                          QStringLiteral("Selecione pelo menos uma tarefa.")) {
  setObjectName(QStringLiteral("frmTarefaUsu"));
  queTarefa = query_;
  FormCreate();
}

namespace {

// Inserts the codes the user does not have yet, in one transaction, and returns how many were
// added: for 1, 2 and 3 with 2 already present, the result is 2. Both statements must use :CODUSU
// and :CODIGO, as they share one parameter list. An empty list returns 0.
int AdicionaArmazemUsu(int codUsu, const QStringList& codigos, const QString& existe, const QString& insere, bool inteiro) {
  TDmTSI& dm = DmTSI();
  db::Transaction t(dm.dba);
  int n = 0;
  {
    for (const QString& codigo : codigos) {
      // With inteiro the codes must be numeric text, because toLongLong gives 0 for anything else.
      const db::BoundValue v = inteiro ? db::BoundValue{codigo.toLongLong(), db::FieldType::Integer}
                                       : db::BoundValue{codigo, db::FieldType::String};
      const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}},
                                                    {QStringLiteral("CODIGO"), v}};
      // The statement selects a constant, so a valid result means that the row exists. The check
      // follows the earlier inserts on the same connection, so a code repeated in the list is
      // added once.
      if (dm.dba.SelectValue(existe, p).isValid()) continue;
      dm.dba.ExecSQL(insere, p);
      ++n;
    }
  }
  // Reached only when every code went through; an exception in the loop skips it.
  t.Commit();
  return n;
}

}  // namespace

// Unit codes are text and are bound as strings.
int AdicionaUnidadesUsuario(int codUsu, const QStringList& codVols) {
  return AdicionaArmazemUsu(codUsu, codVols, QStringLiteral("SELECT 1 FROM TGWUXU WHERE CODUSU = :CODUSU AND CODVOL = :CODIGO"),
                  QStringLiteral("INSERT INTO TGWUXU (CODUSU, CODVOL) VALUES (:CODUSU, :CODIGO)"), false);
}

// Task codes arrive as text, as Selecionados returns them, and are bound as integers.
int AdicionaTarefasUsuario(int codUsu, const QStringList& codTarefas) {
  return AdicionaArmazemUsu(codUsu, codTarefas,
                  QStringLiteral("SELECT 1 FROM TGWUSU WHERE CODUSU = :CODUSU AND CODTAREFA = :CODIGO"),
                  QStringLiteral("INSERT INTO TGWUSU (CODUSU, CODTAREFA) VALUES (:CODUSU, :CODIGO)"), true);
}
