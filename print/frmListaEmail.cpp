#include "print/frmListaEmail.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

TfrmListaEmail::TfrmListaEmail(TDmTSI& dm, TfrmFuncoesImpressao& modulo, QWidget* parent)
    : TfTovOkCan(parent), dm_(dm), modulo_(modulo) {
  setObjectName(QStringLiteral("frmListaEmail"));
  setWindowTitle(QStringLiteral("Lista Email"));

  queParceiro = new db::Query(this, &dm_.dba);
  queParceiro->setObjectName(QStringLiteral("queParceiro"));
  queParceiro->SQL = QStringList{QStringLiteral("SELECT"), QStringLiteral("CODPARC ,"), QStringLiteral("NOMEPARC,"),
                                 QStringLiteral("EMAIL"),  QStringLiteral("FROM"),      QStringLiteral("TGFPAR"),
                                 QStringLiteral("WHERE"),  QStringLiteral("CODPARC = :CODPARC"),
                                 QStringLiteral("AND CODPARC <> 0")};
  queParceiro->RequestLive = true;
  // The contact's key columns are read too, so that an edit or a delete
  // reaches that one contact of that one partner.
  queContato = new db::Query(this, &dm_.dba);
  queContato->setObjectName(QStringLiteral("queContato"));
  queContato->SQL = QStringList{QStringLiteral("SELECT"),       QStringLiteral("EMAIL,"),
                                QStringLiteral("NOMECONTATO,"), QStringLiteral("CARGO,"),
                                QStringLiteral("ATIVO,"),       QStringLiteral("CODPARC,"),
                                QStringLiteral("CODCONTATO"),   QStringLiteral("FROM"),
                                QStringLiteral("TGFCTT"),       QStringLiteral("WHERE"),
                                QStringLiteral("CODPARC = :CODPARC"), QStringLiteral("AND ATIVO = 'S'")};
  queContato->RequestLive = true;
  queContato->SetCachedUpdates(true);

  bool podeIncluir = false, podeProp = false, podeEspeciais = false;
  dm_.PegaAcessoForm(QStringLiteral("TfrmFichaParceiro"), podeIncluir, PodeAlterar, PodeExcluir, podeProp,
                     podeEspeciais);

  // Writes need the partner card's rights, whatever control asks for them.
  auto semAlterar = [this](db::DataSet&) {
    if (!PodeAlterar) throw EAbort();
  };
  queParceiro->BeforeEdit = semAlterar;
  queParceiro->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
  queParceiro->BeforeDelete = [](db::DataSet&) { throw EAbort(); };
  queParceiro->BeforePost = [this](db::DataSet& ds) { EmailBeforePost(ds); };
  queContato->BeforeEdit = semAlterar;
  queContato->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
  queContato->BeforeDelete = [this](db::DataSet&) {
    if (!PodeExcluir) throw EAbort();
  };
  queContato->BeforePost = [this](db::DataSet& ds) { EmailBeforePost(ds); };
  queParceiro->OnFieldsDefined = [this](db::DataSet& ds) {
    for (const QString& nome : ds.FieldNames())
      ds.FieldByName(nome).ReadOnly = nome != QLatin1String("EMAIL") || !PodeAlterar;
  };
  queContato->OnFieldsDefined = [this](db::DataSet& ds) {
    for (const QString& nome : ds.FieldNames()) {
      db::Field& f = ds.FieldByName(nome);
      f.ReadOnly = nome != QLatin1String("EMAIL") || !PodeAlterar;
      f.Visible = nome == QLatin1String("EMAIL") || nome == QLatin1String("NOMECONTATO");
      f.DisplayWidth = 40;
    }
    ds.FieldByName(QStringLiteral("EMAIL")).DisplayLabel = QStringLiteral("Email");
    ds.FieldByName(QStringLiteral("NOMECONTATO")).DisplayLabel = QStringLiteral("Nome");
    db::Field& ativo = ds.FieldByName(QStringLiteral("ATIVO"));
    ativo.OnGetText = [this](const db::Field& c, QString& t, bool exibicao) { dm_.SimNaoGetText(c, t, exibicao); };
    ativo.OnSetText = [this](db::Field& c, const QString& t) { dm_.SimNaoSetText(c, t); };
  };

  // "Parceiro"
  gbxParceiro = new QGroupBox(QStringLiteral("Parceiro"), pnlCentro);
  gbxParceiro->setObjectName(QStringLiteral("gbxParceiro"));
  auto nova = [this](const char* nome, const char* campo) {
    auto* e = new TTovDBEdit(gbxParceiro);
    e->setObjectName(QLatin1String(nome));
    e->SetDataSet(queParceiro);
    e->SetDataField(QLatin1String(campo));
    return e;
  };
  ediCodParc = nova("ediCodParc", "CODPARC");
  ediNomeParc = nova("ediNomeParc", "NOMEPARC");
  ediEmail = nova("ediEmail", "EMAIL");
  ediCodParc->setReadOnly(true);
  ediNomeParc->setReadOnly(true);
  ediEmail->setReadOnly(!PodeAlterar);
  ediEmail->installEventFilter(this);
  auto* gp = new QGridLayout(gbxParceiro);
  gp->addWidget(new QLabel(QStringLiteral("Código"), gbxParceiro), 0, 0);
  gp->addWidget(ediCodParc, 0, 1);
  gp->addWidget(new QLabel(QStringLiteral("Nome"), gbxParceiro), 1, 0);
  gp->addWidget(ediNomeParc, 1, 1);
  gp->addWidget(new QLabel(QStringLiteral("Email"), gbxParceiro), 2, 0);
  gp->addWidget(ediEmail, 2, 1);

  // "Contato"
  gbxContato = new QGroupBox(QStringLiteral("Contato"), pnlCentro);
  gbxContato->setObjectName(QStringLiteral("gbxContato"));
  navContato = new QWidget(gbxContato);
  navContato->setObjectName(QStringLiteral("navContato"));
  auto* nav = new QHBoxLayout(navContato);
  nav->setContentsMargins(0, 0, 0, 0);
  auto botao = [this, nav](const char* texto, std::function<void()> acao) {
    auto* b = new QToolButton(navContato);
    b->setText(QString::fromUtf8(texto));
    nav->addWidget(b);
    connect(b, &QToolButton::clicked, this, [acao] { Protegido(acao); });
    return b;
  };
  botao("|<", [this] { queContato->First(); });
  botao("<", [this] { queContato->Prior(); });
  botao(">", [this] { queContato->Next(); });
  botao(">|", [this] { queContato->Last(); });
  QToolButton* excluir = botao("-", [this] { ExcluiContatos(); });
  excluir->setEnabled(PodeExcluir);
  nav->addStretch(1);
  griContato = new TTovGrade(gbxContato);
  griContato->setObjectName(QStringLiteral("griContato"));
  griContato->SetDataSet(queContato);
  griContato->setSelectionBehavior(QAbstractItemView::SelectRows);
  griContato->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (!PodeAlterar) griContato->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griContato->installEventFilter(this);
  auto* gc = new QVBoxLayout(gbxContato);
  gc->addWidget(navContato);
  gc->addWidget(griContato);

  auto* centro = new QVBoxLayout(pnlCentro);
  centro->setContentsMargins(8, 8, 8, 8);
  centro->addWidget(gbxParceiro);
  centro->addWidget(gbxContato, 1);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(560, 420);
  FormCreate();
}

TfrmListaEmail::~TfrmListaEmail() = default;

void TfrmListaEmail::AbreParceiro(qint64 codParc) {
  queParceiro->Close();
  queParceiro->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queParceiro->Open();
  if (queContato->UpdatesPending()) queContato->CancelUpdates();
  queContato->Close();
  queContato->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queContato->Open();
  griContato->AplicaLayout();
}

QString TfrmListaEmail::ListaEscolhida() const {
  QString lista = ediEmail->text().trimmed();
  if (!queContato->Active()) return lista;
  QList<int> linhas;
  for (const QModelIndex& i : griContato->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  const int ativo = queContato->FieldNames().indexOf(QStringLiteral("ATIVO"));
  const int email = queContato->FieldNames().indexOf(QStringLiteral("EMAIL"));
  for (int linha : linhas) {
    if (linha >= queContato->ModelRowCount()) continue;
    const QString endereco = queContato->ValueAt(linha, email).toString().trimmed();
    if (queContato->ValueAt(linha, ativo).toString() == QLatin1String("S") && !endereco.isEmpty())
      lista += QLatin1Char(';') + endereco;
  }
  return lista;
}

void TfrmListaEmail::ediEmailClick() {
  if (PodeAlterar && queParceiro->Active() && !queParceiro->IsEmpty()) queParceiro->Edit();
}

void TfrmListaEmail::ExcluiContatos() {
  if (!PodeExcluir || !queContato->Active() || queContato->IsEmpty()) return;
  QList<int> linhas;
  for (const QModelIndex& i : griContato->selectionModel()->selectedRows()) linhas << i.row();
  if (linhas.isEmpty() && queContato->CurrentRow() >= 0) linhas << queContato->CurrentRow();
  if (linhas.isEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Exclui o registro?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  std::sort(linhas.begin(), linhas.end(), std::greater<int>());
  for (int linha : linhas) {
    queContato->SetRecNo(linha + 1);
    queContato->Delete();
  }
}

void TfrmListaEmail::EmailBeforePost(db::DataSet& ds) {
  if (!PodeAlterar) throw EAbort();
  db::Field& email = ds.FieldByName(QStringLiteral("EMAIL"));
  const bool somenteLeitura = email.ReadOnly;
  email.ReadOnly = false;
  email.SetAsString(email.AsString().trimmed().toLower());
  email.ReadOnly = somenteLeitura;
  ValidaListaEmails(email.AsString());
}

void TfrmListaEmail::Grava() {
  const bool parceiroEditado =
      queParceiro->State() == db::DataSetState::Edit || queParceiro->State() == db::DataSetState::Insert;
  const bool contatosAlterados = queContato->Active() && (queContato->UpdatesPending() ||
                                                          queContato->State() == db::DataSetState::Edit);
  if (!parceiroEditado && !contatosAlterados) return;
  if (!PodeAlterar && !PodeExcluir) return;
  db::Connection& c = dm_.dba;
  {
    db::Transaction t(c);
    if (parceiroEditado) queParceiro->Post();
    if (contatosAlterados) queContato->ApplyUpdates();
    t.Commit();
  }
  if (contatosAlterados) queContato->CommitUpdates();
}

void TfrmListaEmail::btnOKClick() {
  modulo_.ListaEmail = ListaEscolhida();
  Grava();
  queParceiro->Close();
  queContato->Close();
  accept();
}

bool TfrmListaEmail::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == ediEmail && evento->type() == QEvent::MouseButtonPress)
    Protegido([this] { ediEmailClick(); });
  if (objeto == griContato && evento->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
      Protegido([this] { ExcluiContatos(); });
      return true;
    }
  }
  return TfTovOkCan::eventFilter(objeto, evento);
}
