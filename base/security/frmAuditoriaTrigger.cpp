/*
 * Lists the rows of AUDIT_DDL_TRG in a grid, filtered by the user, and compares two logged bodies
 * of the same object. The constructor defines the fields and widgets, then FormCreate opens the
 * query, ties the grid and the filter dialog to it and applies the filter for the first time. The
 * selection is held to two rows at most; the compare command turns these into two temporary text
 * files and passes them to the comparison dialog. On SQL Server the body column is not read, so
 * that command stays hidden.
 */
#include "base/security/frmAuditoriaTrigger.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <memory>

#include "base/DmTSI.h"
#include "base/forms/tovr1.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/frmFiltros.h"
#include "base/rotinas.h"
#include "base/security/frmComparacao.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"

namespace {

const QString kSomenteDois = QStringLiteral("Somente dois registros podem ser selecionados para comparação.");
const QString kObjetosDiferentes = QStringLiteral("Objetos diferentes não podem ser comparados.");
// Comparing needs two versions of one object.
const QString kSelecioneDois = QStringLiteral("Selecione dois registros do mesmo objeto para comparação.");

}  // namespace

TfrmAuditoriaTrigger::TfrmAuditoriaTrigger(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmAuditoriaTrigger"));
  setWindowTitle(QStringLiteral("Auditoria de Trigger"));
  setAttribute(Qt::WA_DeleteOnClose);
  TDmTSI& dm = DmTSI();

  queAuditoria = new TTovQuery(this, &dm.dba);
  queAuditoria->setObjectName(QStringLiteral("queAuditoria"));
  // On SQL Server three columns are left out: TERMINAL, BEFORE_TRG_BODY and BEFORE_TRG_STATUS. The
  // same flag guards their field definitions below, and the two must stay in step so that each
  // defined field has a column in the SELECT.
  const bool completa = !dm.BancoSQLServer;
  queAuditoria->SQL << QStringLiteral("SELECT LOG_ID, DTALTER, USER_OS, USER_CURRENT,") +
                           (completa ? QStringLiteral(" TERMINAL,") : QString())
                    << QStringLiteral("  USER_DB, APLICATIVO, TIPO_OBJETO, NAME_OBJETO, EVENTO") +
                           (completa ? QStringLiteral(", BEFORE_TRG_BODY, BEFORE_TRG_STATUS") : QString())
                    << QStringLiteral("FROM AUDIT_DDL_TRG");
  // Returns the new field by reference so that a call can go on to set its width or visibility in
  // the same statement.
  auto campo = [this](const char* nome, db::FieldType tipo, int tamanho, const QString& rotulo) -> db::Field& {
    db::Field& f = queAuditoria->AddField(QLatin1String(nome), tipo, tamanho);
    f.DisplayLabel = rotulo;
    f.ReadOnly = true;
    return f;
  };
  // Hidden from the user but still needed: mnuCompararTriggerClick reads the LOG_ID of the
  // selected rows.
  campo("LOG_ID", db::FieldType::Integer, 0, QString()).Visible = false;
  campo("DTALTER", db::FieldType::DateTime, 0, QStringLiteral("Data Alteração"));
  campo("USER_OS", db::FieldType::String, 255, QStringLiteral("Usuário")).DisplayWidth = 20;
  campo("USER_CURRENT", db::FieldType::String, 255, QStringLiteral("Owner")).DisplayWidth = 20;
  if (completa) campo("TERMINAL", db::FieldType::String, 255, QStringLiteral("Terminal")).DisplayWidth = 20;
  campo("USER_DB", db::FieldType::String, 30, QStringLiteral("Usuário Banco"));
  campo("APLICATIVO", db::FieldType::String, 50, QStringLiteral("Aplicativo"));
  campo("TIPO_OBJETO", db::FieldType::String, 30, QStringLiteral("Tipo Objeto"));
  campo("NAME_OBJETO", db::FieldType::String, 30, QStringLiteral("Nome Objeto"));
  campo("EVENTO", db::FieldType::String, 30, QStringLiteral("Evento"));
  if (completa) {
    campo("BEFORE_TRG_BODY", db::FieldType::Memo, 0, QStringLiteral("Script")).DisplayWidth = 30;
    campo("BEFORE_TRG_STATUS", db::FieldType::String, 100, QStringLiteral("Status Anterior")).DisplayWidth = 20;
  }

  auto* caixa = new QGroupBox(QStringLiteral("  Informações da Tabela de Log"), this);
  caixa->setObjectName(QStringLiteral("gbLog"));
  grdAuditoria = new TTovGrade(caixa);
  grdAuditoria->setObjectName(QStringLiteral("grdAuditoria"));
  grdAuditoria->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdAuditoria->setSelectionBehavior(QAbstractItemView::SelectRows);
  // In this mode a click toggles one row and leaves the others chosen, so two versions can be
  // picked without the keyboard. It sets no upper limit; SelecaoMudou does that.
  grdAuditoria->setSelectionMode(QAbstractItemView::MultiSelection);
  grdAuditoria->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* dentro = new QVBoxLayout(caixa);
  dentro->addWidget(grdAuditoria);

  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), this);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  popAuditoria = new QMenu(this);
  popAuditoria->setObjectName(QStringLiteral("popAuditoria"));
  mnuCompararTrigger = popAuditoria->addAction(QStringLiteral("Comparar Trigger"));
  mnuCompararTrigger->setObjectName(QStringLiteral("mnuCompararTrigger"));
  mnuCompararTrigger->setVisible(false);
  mnuCompararTrigger->setEnabled(false);

  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnFiltros);
  botoes->addWidget(btnAplicar);
  botoes->addStretch(1);
  auto* tudo = new QVBoxLayout(this);
  tudo->addLayout(botoes);
  tudo->addWidget(caixa, 1);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(mnuCompararTrigger, &QAction::triggered, this, [this] { Protegido([this] { mnuCompararTriggerClick(); }); });
  // A scroll area reports this position in viewport coordinates, hence the mapping through the
  // viewport. The command is the menu's sole entry, so no menu opens while it is hidden.
  connect(grdAuditoria, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (mnuCompararTrigger->isVisible()) popAuditoria->exec(grdAuditoria->viewport()->mapToGlobal(p));
  });
  FormCreate();
}

TfrmAuditoriaTrigger::~TfrmAuditoriaTrigger() = default;

void TfrmAuditoriaTrigger::FormCreate() {
  TDmTSI& dm = DmTSI();
  const bool comFontes = !dm.BancoSQLServer;
  mnuCompararTrigger->setVisible(comFontes);
  mnuCompararTrigger->setEnabled(comFontes);
  queAuditoria->CodUsuario = dm.CodUsuLogado;
  queAuditoria->SetChave(QStringLiteral("frmadtrg"));
  queAuditoria->Salva = true;
  queAuditoria->Open();
  grdAuditoria->SetDataSet(queAuditoria);
  // Connected after SetDataSet because a Qt view gets a new selection model when its model is set;
  // a connection made to an earlier one would miss the later changes.
  connect(grdAuditoria->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selecionadas, const QItemSelection&) {
            Protegido([&] { SelecaoMudou(selecionadas); });
          });
  btnAplicar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queAuditoria;
  // The identifier carries the user's code, so each user has his own: user 7 gives AUDTRG0007.
  Filtros->Inicializa(QStringLiteral("AUDTRG") + IntToStrZero(dm.CodUsuLogado, 4),
                      QStringLiteral("Filtros para Auditoria de Trigger"), btnFiltros);
  // Template for the comparison, kept with its marker in place. The order by DTALTER decides which
  // version counts as the first: the older one comes out on top and becomes the first file.
  SqlComparacao = {QStringLiteral("SELECT BEFORE_TRG_BODY"), QStringLiteral(" , DTALTER"),
                   QStringLiteral("FROM AUDIT_DDL_TRG"),     QStringLiteral("WHERE TIPO_OBJETO = :TIPO_OBJETO"),
                   QStringLiteral("AND NAME_OBJETO = :NAME_OBJETO"), QStringLiteral("AND LOG_ID IN(/*IDSOBJETOS*/)"),
                   QStringLiteral("ORDER BY DTALTER")};
  // Needs Filtros, so it cannot move above its creation. It closes the query opened earlier and
  // opens it again with filter and order in place.
  btnAplicarClick();
  dm.PegaAcessoForm(QStringLiteral("TfrmAuditoriaTrigger"), PodeIncluir, PodeAlterar, PodeExcluir, PodeProp,
                    PodeEspeciais);
}

// Qt can send this event more than once in a window's life. The flag limits maximizing to the
// first time, so a size the user chose later is kept; it is set beforehand so that a nested show
// event returns at once.
void TfrmAuditoriaTrigger::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (maximizada_) return;
  maximizada_ = true;
  MaximizaJanela(*this);
}

// When MontaFiltro returns false nothing is touched and the rows already listed stay. Otherwise
// the query is closed before its SQL changes, and the selection is cleared at the end because its
// row numbers belonged to the previous result.
void TfrmAuditoriaTrigger::btnAplicarClick() {
  if (!Filtros->MontaFiltro()) return;
  queAuditoria->Close();
  const db::Field& nome = queAuditoria->FieldByName(QStringLiteral("NAME_OBJETO"));
  SetaOrderBy(queAuditoria->SQL, nome.Origin.isEmpty() ? QStringLiteral("NAME_OBJETO") : nome.Origin);
  queAuditoria->Open();
  grdAuditoria->clearSelection();
}

void TfrmAuditoriaTrigger::btnFiltrosClick() {
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

// The selection model does not promise row order, so the rows are sorted: choosing row 5 and then
// row 2 gives 2, 5.
QList<int> TfrmAuditoriaTrigger::LinhasSelecionadas() const {
  QList<int> linhas;
  for (const QModelIndex& i : grdAuditoria->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  return linhas;
}

// Selects a row from code under the same limit of two. A row already chosen is accepted without
// change, and a third is refused before the selection is touched.
void TfrmAuditoriaTrigger::SelecionaLinha(int linha) {
  const QList<int> atuais = LinhasSelecionadas();
  if (atuais.contains(linha)) return;
  if (atuais.size() >= 2) throw Exception(kSomenteDois);
  grdAuditoria->selectionModel()->select(grdAuditoria->model()->index(linha, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Receives only the rows just added. With rows 1 and 4 chosen, a click on 6 makes three, so 6 is
// deselected. That raises selectionChanged again, and the nested call finds two rows and returns;
// only the outer one throws.
void TfrmAuditoriaTrigger::SelecaoMudou(const QItemSelection& selecionadas) {
  if (LinhasSelecionadas().size() <= 2) return;
  // The row just chosen is let go again.
  grdAuditoria->selectionModel()->select(selecionadas, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  throw Exception(kSomenteDois);
}

void TfrmAuditoriaTrigger::mnuCompararTriggerClick() {
  const QList<int> linhas = LinhasSelecionadas();
  const int id = queAuditoria->FieldByName(QStringLiteral("LOG_ID")).Index();
  const int tipo = queAuditoria->FieldByName(QStringLiteral("TIPO_OBJETO")).Index();
  const int nome = queAuditoria->FieldByName(QStringLiteral("NAME_OBJETO")).Index();
  QList<qint64> ids;
  for (int linha : linhas) {
    // With no selection the loop body does not run, so first() is not called on an empty list and
    // the count check below gives the message.
    if (queAuditoria->ValueAt(linha, nome).toString() != queAuditoria->ValueAt(linhas.first(), nome).toString())
      throw Exception(kObjetosDiferentes);
    ids << queAuditoria->ValueAt(linha, id).toLongLong();
  }
  if (ids.size() != 2) throw Exception(kSelecioneDois);

  // The LOG_IDs go in as parameters in place of the marker.
  db::Query versoes(nullptr, &DmTSI().dba);
  versoes.setObjectName(QStringLiteral("queComparacao"));
  versoes.SQL = SqlComparacao;
  // Works on the copy in versoes.SQL, so SqlComparacao keeps its marker for the next comparison.
  TrocaTextoLista(QStringLiteral("/*IDSOBJETOS*/"), versoes.SQL, QStringLiteral(":LOGID1, :LOGID2"));
  versoes.ParamByName(QStringLiteral("TIPO_OBJETO")).SetAsString(queAuditoria->ValueAt(linhas.first(), tipo).toString());
  versoes.ParamByName(QStringLiteral("NAME_OBJETO")).SetAsString(queAuditoria->ValueAt(linhas.first(), nome).toString());
  versoes.ParamByName(QStringLiteral("LOGID1")).SetAsInteger(ids.at(0));
  versoes.ParamByName(QStringLiteral("LOGID2")).SetAsInteger(ids.at(1));
  versoes.Open();
  // The loop above compares names only. Two rows of equal name but different TIPO_OBJETO are
  // caught here: the query filters by the first row's type and finds just one.
  if (versoes.RecordCount() < 2) throw Exception(kSelecioneDois);

  // Each version in a new file of a unique name in the temporary folder;
  // the files go when this returns, whatever happens.
  std::vector<std::unique_ptr<QTemporaryFile>> arquivos;
  UltimosArquivos.clear();
  for (versoes.First(); !versoes.Eof() && arquivos.size() < 2; versoes.Next()) {
    auto arquivo = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("trigger-XXXXXX.txt")));
    if (!arquivo->open()) throw Exception(QStringLiteral("Não foi possível criar o arquivo temporário."));
    const QByteArray corpo = os::ToCp1252(versoes.FieldByName(QStringLiteral("BEFORE_TRG_BODY")).AsString());
    if (arquivo->write(corpo) != corpo.size() || !arquivo->flush())
      throw Exception(QStringLiteral("Não foi possível gravar o arquivo temporário."));
    // Closing lets another reader open the file; QTemporaryFile keeps it on disk until the object
    // is destroyed.
    arquivo->close();
    UltimosArquivos << arquivo->fileName();
    arquivos.push_back(std::move(arquivo));
  }
  // Declared after arquivos and run modally, so both files exist for as long as the dialog does.
  TfrmComparacao comparacao(this);
  comparacao.Compara(arquivos.at(0)->fileName(), arquivos.at(1)->fileName());
  comparacao.exec();
}
