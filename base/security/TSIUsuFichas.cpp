// The sheets of the users screen: rows of other tables kept per user, each
// in a grid with a navigator over a query that follows the user on screen.
#include <QHBoxLayout>
#include <QSet>
#include <memory>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/frmPesq.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/security/TSIUsu.h"
#include "base/security/frmVolUsu.h"
#include "base/tsi/Numeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

namespace {

const char* const kConfirmeUsuarioFicha = "Confirme o usuário primeiro.";

// Makes the query closed, so no SQL runs until AbreFichas opens it. With no data module it gets no
// database. RequestLive is on so that the grid can write rows back; the plain lists get it
// switched off later in CriaFichas.
TTovQuery* ConsultaFicha(QObject* dono, const char* nome, const QString& sql) {
  auto* q = new TTovQuery(dono, DmTSIExiste() ? &DmTSI().dba : nullptr);
  q->setObjectName(QLatin1String(nome));
  q->RequestLive = true;
  q->SQL = QStringList{sql};
  return q;
}

// Builds one tab with the navigator above the grid, both tied to the same query. The two widgets
// come back through the reference parameters and the page as the result; CriaFichas adds further
// buttons to its vertical layout.
QWidget* PaginaFicha(QTabWidget* pag, const char* nome, const char* titulo, TTovQuery* q, TTovGrade*& grade,
                     TDBNavegador*& nav, const char* nomeGrade, const char* nomeNav) {
  auto* w = new QWidget(pag);
  w->setObjectName(QLatin1String(nome));
  auto* l = new QVBoxLayout(w);
  nav = new TDBNavegador(w);
  nav->setObjectName(QLatin1String(nomeNav));
  nav->SetDataSet(q);
  QObject::connect(q, &db::DataSet::StateChanged, nav, &TDBNavegador::AtualizaBotoes);
  QObject::connect(q, &db::DataSet::CurrentRowChanged, nav, &TDBNavegador::AtualizaBotoes);
  // The refresh button reopens the sheet's list and nothing else.
  if (auto* atualizar = nav->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) {
    QObject::disconnect(atualizar, &QToolButton::clicked, nav, nullptr);
    // With q as the context object the connection ends when the query is destroyed, so the lambda
    // cannot reach a dead pointer.
    QObject::connect(atualizar, &QToolButton::clicked, q, [q] {
      Protegido([q] {
        if (q->Active()) q->Close();
        q->Open();
      });
    });
  }
  grade = new TTovGrade(w);
  grade->setObjectName(QLatin1String(nomeGrade));
  grade->SetDataSet(q);
  l->addWidget(nav);
  l->addWidget(grade, 1);
  pag->addTab(w, QString::fromUtf8(titulo));
  return w;
}

// Every write of a sheet owns its transaction: started before the write,
// committed after it, rolled back when it fails.
void TransacaoPropria(db::DataSet& ds) {
  // The ticket of the write under way (a savepoint when the sheet writes
  // inside another transaction).
  auto ticket = std::make_shared<db::TransactionTicket>();
  // A ticket that is still valid is kept, since overwriting it would lose the only handle to
  // commit or roll back its transaction.
  auto inicia = [ticket] {
    if (DmTSIExiste() && !ticket->Valid()) *ticket = DmTSI().dba.Begin();
  };
  auto termina = [ticket](bool confirma) {
    if (!ticket->Valid()) return;
    // The shared ticket is cleared before the commit or rollback: if either throws, the next write
    // still finds it empty and begins a new transaction.
    const db::TransactionTicket t = *ticket;
    *ticket = db::TransactionTicket();
    if (!DmTSIExiste()) return;
    if (confirma)
      DmTSI().Commit(t);
    else
      DmTSI().Rollback(t);
  };
  // The handler set earlier is captured and runs first, so a validation that throws stops the
  // write before a transaction is opened. A BeforePost assigned after this call would replace the
  // wrapper, and the write would go without its transaction.
  ds.BeforePost = [antes = ds.BeforePost, inicia](db::DataSet& d) {
    if (antes) antes(d);
    inicia();
  };
  ds.BeforeDelete = [antes = ds.BeforeDelete, inicia](db::DataSet& d) {
    if (antes) antes(d);
    inicia();
  };
  // The commit comes before the earlier AfterPost, because that handler may close and reopen the
  // query and then finds the write finished.
  ds.AfterPost = [depois = ds.AfterPost, termina](db::DataSet& d) {
    termina(true);
    if (depois) depois(d);
  };
  ds.AfterDelete = [depois = ds.AfterDelete, termina](db::DataSet& d) {
    termina(true);
    if (depois) depois(d);
  };
  // The bare throw passes the same exception on after the rollback, so the caller still sees the
  // failure. It needs an exception being handled at that moment; called outside a catch it would
  // end the program.
  auto desfaz = [termina](db::DataSet&, const std::exception&) {
    termina(false);
    throw;
  };
  ds.OnPostError = desfaz;
  ds.OnDeleteError = desfaz;
}

void ReabreFichaUsu(db::DataSet& q) {
  q.Close();
  q.Open();
}

bool EmEdicaoFicha(const db::DataSet* ds) {
  return ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

}  // namespace

// Builds the tabs, queries and lookups with the queries still closed. LigaFichas needs these
// objects to attach the rules, and AbreFichas fills the parameters and opens the queries. A lookup
// source is created before the lookup field that points to it, so the order of the blocks matters.
void TfTSIUsu::CriaFichas() {
  // Numbering rows carry no user column in this query; they belong to a user through the pattern
  // on ARQUIVO that AbreFichas puts in the parameter.
  queTGFNUM = ConsultaFicha(this, "queTGFNUM",
                            QStringLiteral("SELECT ARQUIVO, CODEMP, SERIE, CODMODDOC, NOMEARQ, AUTOMATICO, ULTCOD, "
                                           "ULTNOTATALAO FROM TGFNUM WHERE ARQUIVO LIKE :ARQUIVO"));
  tbsNumeracao = PaginaFicha(pagDBN1, "tbsNumeracao", "Controle de Numeração", queTGFNUM, grdNumeracao, dbnNumeracao,
                             "grdNumeracao", "dbnNumeracao");
  auto* barra = new QHBoxLayout;
  btnIncluir = new QPushButton(QStringLiteral("Incluir"), tbsNumeracao);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  btnExcluir = new QPushButton(QStringLiteral("Excluir"), tbsNumeracao);
  btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
  barra->addWidget(btnIncluir);
  barra->addWidget(btnExcluir);
  barra->addStretch(1);
  static_cast<QVBoxLayout*>(tbsNumeracao->layout())->addLayout(barra);
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluirClick(); }); });

  queTSIUFI = ConsultaFicha(this, "queTSIUFI", QStringLiteral("SELECT * FROM TSIUFI WHERE CODUSU = :CODUSU ORDER BY CODTIPOPER"));
  tbsFilas = PaginaFicha(pagDBN1, "tbsFilas", "Impressora - Filas", queTSIUFI, grdFilas, dbnFilas, "grdFilas", "dbnFilas");
  queTSIUCT = ConsultaFicha(this, "queTSIUCT", QStringLiteral("SELECT * FROM TSIUCT WHERE CODUSU = :CODUSU ORDER BY CODEMP"));
  tbsContas = PaginaFicha(pagDBN1, "tbsContas", "Contas p/ Baixa", queTSIUCT, grdContas, dbnContas, "grdContas", "dbnContas");
  queTSISUPL =
      ConsultaFicha(this, "queTSISUPL", QStringLiteral("SELECT * FROM TSISUPL WHERE CODUSU = :CODUSU ORDER BY CODUSUSUPL"));
  tbsSuplentes = PaginaFicha(pagDBN1, "tbsSuplentes", "Suplentes", queTSISUPL, grdSuplentes, dbnSuplentes,
                             "grdSuplentes", "dbnSuplentes");
  // The user on screen is kept in CHAVE here, with TIPO 'U'. The parameter is still named CODUSU
  // so that AbreFichas can fill it in the same loop as the other sheets.
  queTGFCER = ConsultaFicha(this, "queTGFCER", QStringLiteral("SELECT * FROM TGFCER WHERE CHAVE = :CODUSU AND TIPO = 'U'"));
  queTGFCER->SetChave(QStringLiteral("TSIUSU_VALID"));
  tbsValidacoes = PaginaFicha(pagDBN1, "tbsValidacoes", "Validações", queTGFCER, grdValidacoes, dbnValidacoes,
                              "grdValidacoes", "dbnValidacoes");
  queTGFQPR =
      ConsultaFicha(this, "queTGFQPR", QStringLiteral("SELECT * FROM TGFQPR WHERE CODUSU = :CODUSU ORDER BY CODEMP"));
  queTGFQPR->SetChave(QStringLiteral("TSIUSU_QTDPR"));
  tbsQtdParc = PaginaFicha(pagDBN1, "tbsQtdParc", "Parc.Máx.em Renegociação", queTGFQPR, grdQtdParc, dbnQtdParc,
                           "grdQtdParc", "dbnQtdParc");

  // The web pairs show the descriptions from the commercial module's list.
  memProdutos = new db::MemoryTable(this);
  memProdutos->setObjectName(QStringLiteral("memProdutos"));
  memProdutos->AddField(QStringLiteral("CODPROD"), db::FieldType::Integer);
  memProdutos->AddField(QStringLiteral("DESCRPROD"), db::FieldType::String, 60);
  queTGFSEU = ConsultaFicha(this, "queTGFSEU", QStringLiteral("SELECT * FROM TGFSEU WHERE CODUSU = :CODUSU ORDER BY CODPROD"));
  queTGFSEU->AddLookupField(QStringLiteral("DESCRPROD"), db::FieldType::String, 60, QStringLiteral("CODPROD"),
                            memProdutos, QStringLiteral("CODPROD"), QStringLiteral("DESCRPROD"));
  queTGFSEU->AddLookupField(QStringLiteral("DESCRSERV"), db::FieldType::String, 60, QStringLiteral("CODSERV"),
                            memProdutos, QStringLiteral("CODPROD"), QStringLiteral("DESCRPROD"));
  tbsWeb = PaginaFicha(pagDBN1, "tbsWeb", "Serviço/Produto p/WEB", queTGFSEU, grdWeb, dbnWeb, "grdWeb", "dbnWeb");

  // The validations, instalments and substitutes grids keep their layout
  // per logged user (substitutes under the query's own key).
  for (TTovQuery* q : {queTGFCER, queTGFQPR, queTSISUPL}) {
    q->Salva = true;
    q->CodUsuario = DmTSIExiste() ? DmTSI().CodUsuLogado : 0;
  }
  // The "S"/"N" columns are ticked in the grids.
  queTGFNUM->ControlType << QStringLiteral("AUTOMATICO;CheckBox;S;N");
  queTGFCER->ControlType << QStringLiteral("ATIVO;CheckBox;S;N") << QStringLiteral("FILTRAR;CheckBox;S;N");

  // The lists behind the descriptions and the choice windows of the sheets.
  queListaUsuarios = ConsultaFicha(this, "queListaUsuarios", QStringLiteral("SELECT CODUSU, NOMEUSU FROM TSIUSU ORDER BY CODUSU"));
  queListaRegras = ConsultaFicha(this, "queListaRegras", QStringLiteral("SELECT CODREGRA, DESCRREGRA FROM TGFREG ORDER BY CODREGRA"));
  queListaEmpresas =
      ConsultaFicha(this, "queListaEmpresas", QStringLiteral("SELECT CODEMP, NOMEFANTASIA FROM TSIEMP ORDER BY CODEMP"));
  queListaContas =
      ConsultaFicha(this, "queListaContas", QStringLiteral("SELECT CODCTABCOINT, DESCRICAO FROM TSICTA ORDER BY CODCTABCOINT"));
  // The operation types numbered by printer (their newest version, under
  // the user's company visibility) and the printer queues.
  queListaTOPs = ConsultaFicha(this, "queListaTOPs", QString());
  queListaTOPs->SQL = QStringList{
      QStringLiteral("SELECT TPO.CODTIPOPER, TPO.DESCROPER FROM TGFTOP TPO"),
      QStringLiteral("WHERE TPO.BASENUMERACAO = 'I'"),
      QStringLiteral("AND TPO.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = TPO.CODTIPOPER)"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFTOP=TPO */"), QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY TPO.CODTIPOPER")};
  queListaFilas = ConsultaFicha(this, "queListaFilas",
                                QStringLiteral("SELECT ARQUIVO, NOMEARQ FROM TGFNUM WHERE ARQUIVO LIKE 'IMP-%' ORDER BY ARQUIVO"));
  for (TTovQuery* l : {queListaUsuarios, queListaRegras, queListaEmpresas, queListaContas, queListaTOPs, queListaFilas})
    l->RequestLive = false;
  // Added only now because the list queries did not exist when the sheets were made.
  queTSIUFI->AddLookupField(QStringLiteral("DESCROPER"), db::FieldType::String, 40, QStringLiteral("CODTIPOPER"),
                            queListaTOPs, QStringLiteral("CODTIPOPER"), QStringLiteral("DESCROPER"));
  queTSISUPL->AddLookupField(QStringLiteral("APELIDO"), db::FieldType::String, 20, QStringLiteral("CODUSUSUPL"),
                             queListaUsuarios, QStringLiteral("CODUSU"), QStringLiteral("NOMEUSU"));
  queTGFCER->AddLookupField(QStringLiteral("DESCRREGRA"), db::FieldType::String, 60, QStringLiteral("CODREGRA"),
                            queListaRegras, QStringLiteral("CODREGRA"), QStringLiteral("DESCRREGRA"));
  queTSIUCT->AddLookupField(QStringLiteral("NOMEEMP"), db::FieldType::String, 40, QStringLiteral("CODEMP"),
                            queListaEmpresas, QStringLiteral("CODEMP"), QStringLiteral("NOMEFANTASIA"));
  queTSIUCT->AddLookupField(QStringLiteral("DESCRCONTA"), db::FieldType::String, 40, QStringLiteral("CODCTABCOINT"),
                            queListaContas, QStringLiteral("CODCTABCOINT"), QStringLiteral("DESCRICAO"));

  // A click on a title of these grids sorts by that column.
  LigaOrdenacaoPorTitulo(*grdWeb, *queTGFSEU, false);
  LigaOrdenacaoPorTitulo(*grdValidacoes, *queTGFCER, true);
  LigaOrdenacaoPorTitulo(*grdQtdParc, *queTGFQPR, true);
  // A double click on a code column opens the choice window of its list.
  LigaEscolha(*grdWeb, *queTGFSEU, "CODPROD", memProdutos, "CODPROD");
  LigaEscolha(*grdWeb, *queTGFSEU, "CODSERV", memProdutos, "CODPROD");
  LigaEscolha(*grdContas, *queTSIUCT, "CODEMP", queListaEmpresas, "CODEMP");
  LigaEscolha(*grdContas, *queTSIUCT, "CODCTABCOINT", queListaContas, "CODCTABCOINT");
  LigaEscolha(*grdValidacoes, *queTGFCER, "CODREGRA", queListaRegras, "CODREGRA");
  LigaEscolha(*grdQtdParc, *queTGFQPR, "CODEMP", queListaEmpresas, "CODEMP");
  LigaEscolha(*grdFilas, *queTSIUFI, "CODTIPOPER", queListaTOPs, "CODTIPOPER");
  LigaEscolha(*grdFilas, *queTSIUFI, "ARQUIVO", queListaFilas, "ARQUIVO");
  btnCopiarServicos = new QPushButton(QStringLiteral("Copiar Serviços"), tbsWeb);
  btnCopiarServicos->setObjectName(QStringLiteral("btnCopiarServicos"));
  tbsWeb->layout()->addWidget(btnCopiarServicos);
  connect(btnCopiarServicos, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarServicosClick(); }); });

  tbsProcesso = new QWidget(pagDBN1);
  tbsProcesso->setObjectName(QStringLiteral("tbsProcesso"));
  pagDBN1->addTab(tbsProcesso, QStringLiteral("Controle de Processo"));
  tbsWMS = new QWidget(pagDBN1);
  tbsWMS->setObjectName(QStringLiteral("tbsWMS"));
  auto* wms = new QVBoxLayout(tbsWMS);
  btnCopiarUnidades = new QPushButton(QStringLiteral("Copiar Unidades de Outro Usuário"), tbsWMS);
  btnCopiarUnidades->setObjectName(QStringLiteral("btnCopiarUnidades"));
  btnCopiarTarefas = new QPushButton(QStringLiteral("Copiar Tarefas de Outro Usuário"), tbsWMS);
  btnCopiarTarefas->setObjectName(QStringLiteral("btnCopiarTarefas"));
  wms->addWidget(btnCopiarUnidades);
  wms->addWidget(btnCopiarTarefas);
  wms->addStretch(1);
  pagDBN1->addTab(tbsWMS, QStringLiteral("WMS"));
  connect(btnCopiarUnidades, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarUnidadesClick(); }); });
  connect(btnCopiarTarefas, &QPushButton::clicked, this, [this] { Protegido([this] { btnCopiarTarefasClick(); }); });
}

// A replaceable hook: the default shows the search window and waits for it, and another function,
// or none, may be assigned. The answer is the row the list is left on; the result only says
// whether it was accepted.
std::function<bool(db::DataSet& lista)> TfTSIUsu::EscolheNaLista = [](db::DataSet& lista) {
  TfrmPesq pesq;
  pesq.SetaDataSet(&lista);
  return pesq.exec() == ui::mrOk;
};

void TfTSIUsu::LigaEscolha(TTovGrade& grade, TTovQuery& consulta, const char* campo, db::DataSet* lista,
                           const char* chaveLista) {
  const QString nome = QLatin1String(campo), chave = QLatin1String(chaveLista);
  connect(&grade, &QAbstractItemView::doubleClicked, this, [this, &grade, &consulta, nome, lista, chave](const QModelIndex& i) {
    db::Field* f = grade.CampoDaColuna(i.column());
    // A grid with several choice columns has one connection for each, and all of them receive the
    // double click. This test lets through the one whose field was hit; in grdWeb a click on
    // CODSERV ends here in the CODPROD handler.
    if (!f || f->FieldName().compare(nome, Qt::CaseInsensitive) != 0) return;
    Protegido([&] { EscolheCodigo(consulta, nome, *lista, chave); });
  });
}

// Takes a code from the list into one field of the current row, starting an edit if none is under
// way. A closed sheet, a cancelled window or an empty list leaves the row untouched.
void TfTSIUsu::EscolheCodigo(TTovQuery& consulta, const QString& campo, db::DataSet& lista, const QString& chaveLista) {
  if (!consulta.Active()) return;
  if (!lista.Active()) lista.Open();
  db::Field& f = consulta.FieldByName(campo);
  if (!f.IsNull()) lista.Locate({chaveLista}, {f.Value()});
  if (!EscolheNaLista || !EscolheNaLista(lista) || lista.IsEmpty()) return;
  // The row goes into editing and gets the chosen code.
  if (consulta.State() == db::DataSetState::Browse) {
    // An empty sheet has no row to edit, so a new one is appended. Append and Edit run the
    // BeforeInsert and BeforeEdit rules of LigaFichas, which may throw and so keep the code out.
    if (consulta.IsEmpty())
      consulta.Append();
    else
      consulta.Edit();
  }
  // This has to be read after Append: the BeforeInsert of queTGFQPR unlocks CODEMP, so a new row
  // arrives here with the field writable, while an existing row still has it locked and goes no
  // further.
  const bool somenteLeitura = f.ReadOnly;
  if (somenteLeitura && consulta.State() != db::DataSetState::Insert) return;  // a company only while inserting
  f.ReadOnly = false;
  f.SetValue(lista.FieldByName(chaveLista).Value());
  f.ReadOnly = somenteLeitura;
}

// podeIncluir tells which operation is being checked, not whether it is allowed. Inserting passes
// with either the insert or the alter right; editing needs the alter right.
void TfTSIUsu::ValidaRegraFicha(db::DataSet& ds, bool podeIncluir) {
  Q_UNUSED(ds);
  if (podeIncluir) {
    if (!PodeIncluir() && !PodeAlterar()) throw Exception(QString::fromUtf8(textosForm::kInclusaoProibida));
  } else if (!PodeAlterar()) {
    throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
  }
  // The user record itself must not be in edit or insert, or the sheet row could be tied to a user
  // not yet saved.
  if (EmEdicaoFicha(dsetSingle)) throw Exception(QString::fromUtf8(kConfirmeUsuarioFicha));
}

// Attaches the rules in layers, and the order counts. The plain handlers come first, then the
// BeforePost of two sheets is wrapped to note insertions, and last TransacaoPropria wraps whatever
// is there by then. A handler moved below its wrapper would erase it. CriaFichas must have run,
// since the queries and buttons are used here.
void TfTSIUsu::LigaFichas() {
  // Rights: numbering, substitutes, web pairs, validations and instalments
  // need the user saved; queues and accounts save a pending new user first.
  for (TTovQuery* q : {queTGFNUM, queTSISUPL, queTGFSEU, queTGFCER, queTGFQPR}) {
    q->BeforeInsert = [this](db::DataSet& d) { ValidaRegraFicha(d, true); };
    q->BeforeEdit = [this](db::DataSet& d) { ValidaRegraFicha(d, false); };
  }
  for (TTovQuery* q : {queTSIUFI, queTSIUCT}) {
    q->BeforeInsert = [this](db::DataSet&) {
      if (!PodeIncluir() && !PodeAlterar()) throw Exception(QString::fromUtf8(textosForm::kInclusaoProibida));
      // Only a user being inserted is posted; one merely being edited stays in edit. If the Post
      // throws, the sheet row is not begun either. OnNewRecord reads CodUsu afterwards, when the
      // user is saved.
      if (dsetSingle->State() == db::DataSetState::Insert) dsetSingle->Post();
    };
    q->BeforeEdit = [this](db::DataSet&) {
      if (!PodeAlterar()) throw Exception(QString::fromUtf8(textosForm::kAlteracaoProibida));
    };
  }
  for (TTovQuery* q : {queTGFNUM, queTSISUPL, queTGFSEU, queTGFCER, queTGFQPR, queTSIUFI, queTSIUCT})
    q->BeforeDelete = [this](db::DataSet&) {
      if (!PodeAlterar() && !PodeExcluir()) throw Exception(QString::fromUtf8(textosForm::kExclusaoProibida));
    };
  // A new row belongs to the user on screen.
  for (TTovQuery* q : {queTSIUFI, queTSIUCT, queTSISUPL, queTGFQPR, queTGFSEU})
    q->OnNewRecord = [this](db::DataSet& d) { d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsu()); };

  // Numbering.
  queTGFNUM->AfterOpen = [this](db::DataSet& d) {
    // Numberings are added as a whole set, so Incluir works only on an empty sheet and Excluir
    // only on a filled one. The buttons are set on opening, which is why both clicks end by
    // reopening the query.
    btnIncluir->setEnabled(d.IsEmpty());
    btnExcluir->setEnabled(!d.IsEmpty());
    dbnNumeracao->setEnabled(!d.IsEmpty());
  };
  queTGFNUM->OnFieldsDefined = [](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODMODDOC")).Visible = false;
    d.FieldByName(QStringLiteral("NOMEARQ")).ReadOnly = true;
    d.FieldByName(QStringLiteral("NOMEARQ")).DisplayLabel = QStringLiteral("Tabela");
    d.FieldByName(QStringLiteral("CODEMP")).Required = true;
    d.FieldByName(QStringLiteral("AUTOMATICO")).DisplayLabel = QStringLiteral("Numeração~Automática");
    d.FieldByName(QStringLiteral("ULTCOD")).DisplayLabel = QStringLiteral("Último Código~Usado");
    d.FieldByName(QStringLiteral("ULTNOTATALAO")).DisplayLabel = QStringLiteral("Último Código~Permitido");
  };
  queTGFNUM->BeforePost = [](db::DataSet& d) {
    TControleNumeracaoUsuario::ValidaFaixa(d.FieldByName(QStringLiteral("ARQUIVO")).AsString(),
                                           d.FieldByName(QStringLiteral("ULTCOD")).AsInteger(),
                                           d.FieldByName(QStringLiteral("ULTNOTATALAO")).AsInteger());
  };

  // Queues and accounts.
  queTSIUFI->BeforePost = [](db::DataSet& d) {
    if (d.FieldByName(QStringLiteral("ARQUIVO")).AsString().trimmed().isEmpty())
      throw Exception(QStringLiteral("Fila deve ser informada."));
  };
  queTSIUCT->BeforePost = [](db::DataSet& d) {
    if (d.FieldByName(QStringLiteral("CODEMP")).IsNull()) throw Exception(QStringLiteral("Empresa deve ser informada."));
    if (d.FieldByName(QStringLiteral("CODCTABCOINT")).IsNull())
      throw Exception(QStringLiteral("Conta p/ Baixa deve ser informada."));
  };

  // Substitutes.
  queTSISUPL->BeforePost = [this](db::DataSet& d) {
    // Repeated at save time although OnNewRecord set it, so a code changed by hand in the new row
    // does not move it to another user. Edited rows keep theirs.
    if (d.State() == db::DataSetState::Insert) d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsu());
    if (d.FieldByName(QStringLiteral("CODUSU")).AsInteger() == 0)
      throw Exception(QStringLiteral("Usuário zero não pode ter suplente."));
    if (d.FieldByName(QStringLiteral("CODUSUSUPL")).AsInteger() == 0)
      throw Exception(QStringLiteral("Usuário zero não pode ser suplente."));
    const db::Field& ini = d.FieldByName(QStringLiteral("DTINICIO"));
    const db::Field& fim = d.FieldByName(QStringLiteral("DTFIM"));
    // Compared only when both dates are present. Equal dates pass; a start on the 10th with an end
    // on the 9th is refused.
    if (!ini.IsNull() && !fim.IsNull() && fim.AsDateTime() < ini.AsDateTime())
      throw Exception(QStringLiteral("Data Inicio deve ser menor ou igual a data Fim."));
  };

  // Validations.
  auto ajustaFiltrar = [](db::DataSet& d) {
    // FILTRAR can be changed only for a rule that exists and has text in INSTSEC. The database is
    // asked each time, on scrolling to a row and on changing CODREGRA.
    db::Field* filtrar = d.FindField(QStringLiteral("FILTRAR"));
    if (!filtrar || !DmTSIExiste()) return;
    const QVariant sec = DmTSI().dba.SelectValue(
        QStringLiteral("SELECT INSTSEC FROM TGFREG WHERE CODREGRA = :CODREGRA"),
        {{QStringLiteral("CODREGRA"), {d.FieldByName(QStringLiteral("CODREGRA")).AsInteger(), db::FieldType::Integer}}});
    filtrar->ReadOnly = !sec.isValid() || sec.toString().trimmed().isEmpty();
  };
  queTGFCER->OnFieldsDefined = [ajustaFiltrar](db::DataSet& d) {
    d.FieldByName(QStringLiteral("CODREGRA")).OnChange = [ajustaFiltrar](db::Field& f) { ajustaFiltrar(f.Owner()); };
    d.FieldByName(QStringLiteral("CODREGRA")).DisplayLabel = QStringLiteral("Cód. Regra");
    d.FieldByName(QStringLiteral("DESCRREGRA")).DisplayLabel = QStringLiteral("Descrição da Regra");
    d.FieldByName(QStringLiteral("FILTRAR")).DisplayLabel = QStringLiteral("Não Visualizar");
  };
  queTGFCER->AfterScroll = [ajustaFiltrar](db::DataSet& d) { ajustaFiltrar(d); };
  queTGFCER->OnNewRecord = [ajustaFiltrar](db::DataSet& d) {
    d.FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("S"));
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(0);
    db::Field& filtrar = d.FieldByName(QStringLiteral("FILTRAR"));
    // The lock may still be on from the row shown before, so it is lifted to write the default
    // "N"; ajustaFiltrar then decides it again for the new row.
    filtrar.ReadOnly = false;
    filtrar.SetAsString(QStringLiteral("N"));
    ajustaFiltrar(d);
  };
  queTGFCER->BeforePost = [this](db::DataSet& d) {
    const db::Field& regra = d.FieldByName(QStringLiteral("CODREGRA"));
    if (regra.IsNull() || regra.AsInteger() == 0) throw Exception(QStringLiteral("Informe o Cód.Regra."));
    TDmTSI& dm = DmTSI();
    if (!dm.dba
             .SelectValue(QStringLiteral("SELECT CODREGRA FROM TGFREG WHERE CODREGRA = :CODREGRA"),
                          {{QStringLiteral("CODREGRA"), {regra.AsInteger(), db::FieldType::Integer}}})
             .isValid())
      throw Exception(QStringLiteral("Cód.Regra informado não cadastrado."));
    // The query filters on CHAVE and TIPO, so a row saved with other values would vanish from the
    // sheet at the next opening.
    d.FieldByName(QStringLiteral("TIPO")).SetAsString(QStringLiteral("U"));
    d.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm.DataHoraServidor());
    d.FieldByName(QStringLiteral("CHAVE")).SetAsInteger(CodUsu());
    // CHAVE takes the user on screen, while CODUSU records the logged user who saves the row.
    // Swapping the two would file the row under the wrong user.
    d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  };

  // Instalments: the company is written only while inserting.
  queTGFQPR->OnFieldsDefined = [](db::DataSet& d) {
    // Locked by default. BeforeInsert unlocks it, and saving, cancelling or defining the fields
    // again locks it, so the company of a saved row cannot be typed over.
    d.FieldByName(QStringLiteral("CODEMP")).ReadOnly = true;
    d.FieldByName(QStringLiteral("CODEMP")).DisplayLabel = QStringLiteral("Código Empresa");
    d.FieldByName(QStringLiteral("QTDPARC")).DisplayLabel = QStringLiteral("Qtde Parcelas");
  };
  // This replaces the handler the loop above gave the query, so it has to call ValidaRegraFicha
  // itself. It does so first: when that throws, the company stays locked.
  queTGFQPR->BeforeInsert = [this](db::DataSet& d) {
    ValidaRegraFicha(d, true);
    d.FieldByName(QStringLiteral("CODEMP")).ReadOnly = false;
  };
  queTGFQPR->BeforePost = [this](db::DataSet& d) {
    // Both ends are accepted: 0 and 60 pass, -1 and 61 do not.
    const qint64 n = d.FieldByName(QStringLiteral("QTDPARC")).AsInteger();
    if (n < 0 || n > 60) throw Exception(QStringLiteral("O intervalo aceito no campo Qtde. Parcela é de 0 a 60"));
    if (d.State() == db::DataSetState::Insert) d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsu());
  };
  queTGFQPR->AfterCancel = [](db::DataSet& d) {
    if (db::Field* f = d.FindField(QStringLiteral("CODEMP"))) f->ReadOnly = true;
  };

  // After an insertion the substitutes and validations reopen on the new
  // row; the instalments reopen after every save, on the saved company.
  auto reabreEm = [](db::DataSet& d, const QStringList& campos) {
    // The values are copied before the reopening, because closing drops the row they come from.
    QVariantList valores;
    for (const QString& c : campos) valores << d.FieldByName(c).Value();
    ReabreFichaUsu(d);
    d.Locate(campos, valores);
  };
  // By AfterPost the query has left the insert state, so the insertion is noted in BeforePost. The
  // set is shared by the copies of the lambdas and keeps the query's address as its key.
  auto inseriu = std::make_shared<QSet<const db::DataSet*>>();
  for (TTovQuery* q : {queTSISUPL, queTGFCER}) {
    q->BeforePost = [antes = q->BeforePost, inseriu](db::DataSet& d) {
      if (antes) antes(d);
      if (d.State() == db::DataSetState::Insert) inseriu->insert(&d);
    };
  }
  queTSISUPL->AfterPost = [inseriu, reabreEm](db::DataSet& d) {
    // remove answers true only when the mark was there, and clears it, so one insertion leads to
    // one reopening and a plain edit to none.
    if (inseriu->remove(&d)) reabreEm(d, {QStringLiteral("CODUSUSUPL"), QStringLiteral("DTINICIO")});
  };
  queTGFCER->AfterPost = [inseriu, reabreEm](db::DataSet& d) {
    if (inseriu->remove(&d)) reabreEm(d, {QStringLiteral("CODREGRA")});
  };
  queTGFQPR->AfterPost = [reabreEm](db::DataSet& d) {
    if (db::Field* f = d.FindField(QStringLiteral("CODEMP"))) f->ReadOnly = true;
    reabreEm(d, {QStringLiteral("CODEMP")});
  };

  // This has to stay last: it wraps the handlers as they are now, so the reopenings above run
  // after the commit.
  for (TTovQuery* q : {queTGFNUM, queTSIUFI, queTSIUCT, queTSISUPL, queTGFCER, queTGFQPR, queTGFSEU})
    TransacaoPropria(*q);
}

// Points the sheets at the user on screen and opens them again. With no user record they get their
// parameters but stay closed; with no data module nothing happens.
void TfTSIUsu::AbreFichas() {
  if (!DmTSIExiste()) return;
  const int cod = CodUsu();
  const bool temUsuario = dsetSingle->Active() && !dsetSingle->IsEmpty();
  queTGFNUM->Close();
  queTGFNUM->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(TControleNumeracaoUsuario::PadraoArquivosUsuario(cod));
  if (temUsuario) queTGFNUM->Open();
  // The lists open before the sheets, whose lookup fields take their descriptions from them.
  for (TTovQuery* l : {queListaUsuarios, queListaRegras, queListaEmpresas, queListaContas, queListaTOPs, queListaFilas}) {
    l->Close();
    if (!temUsuario) continue;
    // The flag keeps CertificaQuery to one call here, however often the sheets are opened again;
    // user 0 goes without it.
    if (l == queListaTOPs && DmTSI().CodUsuLogado != 0 && !certificouTOPs_) {
      DmTSI().CertificaQuery(*l, DmTSI().CodUsuLogado);
      certificouTOPs_ = true;
    }
    l->Open();
  }
  for (TTovQuery* q : {queTSIUFI, queTSIUCT, queTSISUPL, queTGFCER, queTGFQPR, queTGFSEU}) {
    q->Close();
    q->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(cod);
    if (temUsuario) q->Open();
  }
}

// Adds one row for each numbering ListaNumeracoes returns for this user, with starting values.
// Each Append passes the rules of BeforeInsert, and each Post has its own transaction, so a
// failure halfway leaves the earlier rows saved.
void TfTSIUsu::btnIncluirClick() {
  const int cod = CodUsu();
  for (const TControleNumeracao& n : DmTSI().ControleNumeracao->ListaNumeracoes(cod)) {
    queTGFNUM->Append();
    queTGFNUM->FieldByName(QStringLiteral("ARQUIVO")).SetAsString(n.Arquivo);
    queTGFNUM->FieldByName(QStringLiteral("NOMEARQ")).ReadOnly = false;
    queTGFNUM->FieldByName(QStringLiteral("NOMEARQ")).SetAsString(n.Descricao);
    queTGFNUM->FieldByName(QStringLiteral("NOMEARQ")).ReadOnly = true;
    queTGFNUM->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    queTGFNUM->FieldByName(QStringLiteral("SERIE")).SetAsString(QStringLiteral(" "));
    queTGFNUM->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(0);
    queTGFNUM->FieldByName(QStringLiteral("AUTOMATICO")).SetAsString(QStringLiteral("S"));
    queTGFNUM->Post();
  }
  ReabreFichaUsu(*queTGFNUM);
}

// Delete moves the query to a remaining row, so the loop ends when none is left. A refused or
// failed deletion throws out of it, and the rows deleted before stay deleted, each in its own
// transaction.
void TfTSIUsu::btnExcluirClick() {
  queTGFNUM->First();
  while (!queTGFNUM->IsEmpty()) queTGFNUM->Delete();
  ReabreFichaUsu(*queTGFNUM);
}

void TfTSIUsu::btnCopiarUnidadesClick() {
  TfrmVolUsu dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  AdicionaUnidadesUsuario(CodUsu(), dlg.Selecionados());
}

void TfTSIUsu::btnCopiarTarefasClick() {
  TfrmTarefaUsu dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  AdicionaTarefasUsuario(CodUsu(), dlg.Selecionados());
}
