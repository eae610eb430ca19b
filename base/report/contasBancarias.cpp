/*
 * Lets the user pick bank accounts by moving entries between an available and a selected list. The
 * entries are plain texts that carry the account code at their end, and the codes are read back
 * from those texts, so EntradaConta and CodigoDaEntrada must agree. The constructor only builds
 * the widgets; Carrega has to run afterwards to read the settings and fill the lists. From then on
 * each move or tick ends in Alterou, which stores the choice and then refreshes the
 * application-wide list.
 */
#include "base/report/contasBancarias.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/forms/dualList.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"

// The list is a static local handed out by reference, so callers assign to the one shared object.
QStringList& ListaContasSelecionadas() {
  static QStringList lista;
  return lista;
}

namespace {

const QString kChaveContaAtiva = QStringLiteral("ContaAtiva");

// Only the first character after trimming counts, in either case: " sim" reads true through its S,
// "N" and an empty value read false.
bool LeVerdadeiroConta(const QString& v) {
  const QString t = v.trimmed().toUpper();
  return !t.isEmpty() && QStringLiteral("1STV").contains(t.at(0));
}

}  // namespace

TfraContasBancarias::TfraContasBancarias(const QString& classeEditor, QWidget* parent)
    : QWidget(parent), classe_(classeEditor) {
  setObjectName(QStringLiteral("fraContasBancarias"));
  auto* layout = new QVBoxLayout(this);
  grpContas = new QGroupBox(QStringLiteral(" Contas: "), this);
  grpContas->setObjectName(QStringLiteral("grpContas"));
  layout->addWidget(grpContas);
  auto* lg = new QHBoxLayout(grpContas);
  // Builds a label with its list below it. The stretch of 1 makes the two lists share the width
  // equally, while the button column between them keeps its own size.
  auto lista = [this](const char* nome, const QString& rotulo, QBoxLayout* onde) {
    auto* coluna = new QVBoxLayout;
    auto* l = new QListWidget(grpContas);
    l->setObjectName(QLatin1String(nome));
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* r = new QLabel(rotulo, grpContas);
    r->setBuddy(l);
    coluna->addWidget(r);
    coluna->addWidget(l);
    onde->addLayout(coluna, 1);
    return l;
  };
  lstDisponiveis = lista("lstDisponiveis", QStringLiteral("Disponíveis"), lg);
  auto* botoes = new QVBoxLayout;
  auto botao = [this, botoes](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, grpContas);
    b->setObjectName(QLatin1String(nome));
    b->setFixedSize(29, 24);
    botoes->addWidget(b);
    return b;
  };
  botoes->addStretch();
  btnInclui = botao("btnInclui", QStringLiteral(">"));
  btnIncluiTodos = botao("btnIncluiTodos", QStringLiteral(">>"));
  btnExclui = botao("btnExclui", QStringLiteral("<"));
  btnExcluiTodos = botao("btnExcluiTodos", QStringLiteral("<<"));
  botoes->addStretch();
  lg->addLayout(botoes);
  lstSelecionadas = lista("lstSelecionadas", QStringLiteral("Selecionadas"), lg);
  chkApenasAtivas = new QCheckBox(QStringLiteral("Apenas Contas Ativas"), this);
  chkApenasAtivas->setObjectName(QStringLiteral("chkApenasAtivas"));
  layout->addWidget(chkApenasAtivas);

  connect(btnInclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluiClick(); }); });
  connect(btnIncluiTodos, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluiTodosClick(); }); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiClick(); }); });
  connect(btnExcluiTodos, &QPushButton::clicked, this, [this] { Protegido([this] { btnExcluiTodosClick(); }); });
  connect(lstDisponiveis, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { btnIncluiClick(); }); });
  connect(lstSelecionadas, &QListWidget::itemDoubleClicked, this,
          [this] { Protegido([this] { btnExcluiClick(); }); });
  // The signal is clicked and not toggled because setChecked does not emit clicked; restoring the
  // tick in Carrega therefore does not store settings while the lists are still being filled.
  connect(chkApenasAtivas, &QCheckBox::clicked, this, [this] { Protegido([this] { chkApenasAtivasClick(); }); });
}

// TrelFormCadastroMovBanc gives RELFORMCADASTROMOV_A: the T is dropped and 18 characters are kept,
// so the key with its suffix stays within 20. Changing the rule would lose sight of settings
// already stored.
QString TfraContasBancarias::ChaveFlags(const QString& classe) {
  return classe.mid(1).toUpper().left(18) + QStringLiteral("_A");
}

// For TrelFormCadastroMovBanc this is RELFORMCADASTROMOVBA, which differs from the flags key in
// its last two characters.
QString TfraContasBancarias::ChaveContas(const QString& classe) { return classe.mid(1).toUpper().left(20); }

QString TfraContasBancarias::EntradaConta(const QString& descricao, qint64 codigo) {
  // A longer description is cut at 40 characters, so the "@" is always the 76th character. "Caixa"
  // with code 12 becomes 5 letters, 70 blanks and "@12".
  return descricao.leftJustified(40, QLatin1Char(' '), true) + QString(35, QLatin1Char(' ')) + QLatin1Char('@') +
         QString::number(codigo);
}

qint64 TfraContasBancarias::CodigoDaEntrada(const QString& entrada) {
  // Walks back from the end over digits and stops at the "@", so digits in the description are not
  // taken in. The limit of 128 keeps out digits of other scripts, which isDigit also accepts.
  qsizetype i = entrada.size();
  while (i > 0 && entrada.at(i - 1).isDigit() && entrada.at(i - 1).unicode() < 128) --i;
  if (i == entrada.size()) return -1;
  return entrada.mid(i).toLongLong();
}

// The order matters: the tick is restored first because PreencheDisponiveis filters by it, and the
// selected list is filled before the available one because the two are compared at the end of that
// fill.
void TfraContasBancarias::Carrega() {
  TDmTSI& dm = DmTSI();
  QStringList flags, contas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, ChaveFlags(), flags);
  bool ativa = false;
  // There is no early exit, so when the key occurs on several lines the last one decides.
  for (const QString& l : flags)
    if (l.section(QLatin1Char('='), 0, 0).trimmed().compare(kChaveContaAtiva, Qt::CaseInsensitive) == 0)
      ativa = LeVerdadeiroConta(l.section(QLatin1Char('='), 1));
  chkApenasAtivas->setChecked(ativa);
  dm.CarregarConfiguracao(dm.CodUsuLogado, ChaveContas(), contas);

  lstSelecionadas->clear();
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT CODCTABCOINT, DESCRICAO FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT");
  for (const QString& c : contas) {
    bool ok = false;
    const qint64 codigo = c.trimmed().toLongLong(&ok);
    // Stored lines that are not whole numbers are skipped.
    if (!ok) continue;
    q.Close();
    q.ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(codigo);
    q.Open();
    // An account that is no longer in TSICTA gets no entry, so its code also stays out of the
    // application-wide list set below.
    if (!q.IsEmpty())
      lstSelecionadas->addItem(EntradaConta(q.FieldByName(QStringLiteral("DESCRICAO")).AsString(), codigo));
  }
  PreencheDisponiveis();
  ListaContasSelecionadas() = CodigosSelecionados();
}

void TfraContasBancarias::PreencheDisponiveis() {
  lstDisponiveis->clear();
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL << QStringLiteral("SELECT CODCTABCOINT, DESCRICAO FROM TSICTA");
  if (chkApenasAtivas->isChecked()) q.SQL << QStringLiteral("WHERE ATIVA = 'S'");
  // Added after the optional WHERE line, since SQL wants the ordering last.
  q.SQL << QStringLiteral("ORDER BY CODAGE, CODCTABCO");
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    lstDisponiveis->addItem(EntradaConta(q.FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                                         q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger()));
  SeparaEscolhidosDaLista(lstDisponiveis, lstSelecionadas);
  // The counts are read only after the lists have been compared, so the buttons match what is
  // finally shown.
  const bool temSelecionadas = lstSelecionadas->count() > 0;
  btnInclui->setEnabled(lstDisponiveis->count() > 0);
  btnIncluiTodos->setEnabled(lstDisponiveis->count() > 0);
  btnExclui->setEnabled(temSelecionadas);
  btnExcluiTodos->setEnabled(temSelecionadas);
}

bool TfraContasBancarias::TemContas() const { return lstDisponiveis->count() > 0 || lstSelecionadas->count() > 0; }

QStringList TfraContasBancarias::CodigosSelecionados() const {
  QStringList r;
  for (int i = 0; i < lstSelecionadas->count(); ++i) {
    const qint64 c = CodigoDaEntrada(lstSelecionadas->item(i)->text());
    // An entry without a code at its end gives -1 and is left out.
    if (c >= 0) r << QString::number(c);
  }
  return r;
}

void TfraContasBancarias::chkApenasAtivasClick() {
  PreencheDisponiveis();
  Alterou();
}

// Sets the buttons that act on the list that has just received entries. The "all" button needs at
// least two entries here: after one account arrives in the selected list "<" is on and "<<" is
// off, after two both are on.
void TfraContasBancarias::AtualizaAposMover(bool paraSelecionadas) {
  if (paraSelecionadas) {
    btnExclui->setEnabled(lstSelecionadas->count() > 0);
    btnExcluiTodos->setEnabled(lstSelecionadas->count() > 1);
  } else {
    btnInclui->setEnabled(lstDisponiveis->count() > 0);
    btnIncluiTodos->setEnabled(lstDisponiveis->count() > 1);
  }
  Alterou();
}

void TfraContasBancarias::btnIncluiClick() {
  IncluiSelecionados({lstDisponiveis, lstSelecionadas, btnInclui, btnIncluiTodos, btnExclui, btnExcluiTodos});
  AtualizaAposMover(true);
}

void TfraContasBancarias::btnIncluiTodosClick() {
  IncluiTodos({lstDisponiveis, lstSelecionadas, btnInclui, btnIncluiTodos, btnExclui, btnExcluiTodos});
  AtualizaAposMover(true);
}

void TfraContasBancarias::btnExcluiClick() {
  ExcluiSelecionados({lstDisponiveis, lstSelecionadas, btnInclui, btnIncluiTodos, btnExclui, btnExcluiTodos});
  AtualizaAposMover(false);
}

void TfraContasBancarias::btnExcluiTodosClick() {
  ExcluiTodos({lstDisponiveis, lstSelecionadas, btnInclui, btnIncluiTodos, btnExclui, btnExcluiTodos});
  AtualizaAposMover(false);
}

// Storing comes first, so if it throws, the application-wide list keeps its previous codes.
void TfraContasBancarias::Alterou() {
  Salva();
  ListaContasSelecionadas() = CodigosSelecionados();
}

void TfraContasBancarias::Salva() {
  TDmTSI& dm = DmTSI();
  QStringList flags;
  // The stored flags are read again and only the ContaAtiva line is replaced, which preserves any
  // other lines kept under the same key.
  dm.CarregarConfiguracao(dm.CodUsuLogado, ChaveFlags(), flags);
  const QString linha = kChaveContaAtiva + QLatin1Char('=') + (chkApenasAtivas->isChecked() ? QLatin1Char('S') : QLatin1Char('N'));
  bool achou = false;
  for (QString& l : flags)
    if (l.section(QLatin1Char('='), 0, 0).trimmed().compare(kChaveContaAtiva, Qt::CaseInsensitive) == 0) {
      l = linha;
      achou = true;
    }
  // The first time, no line matches and the flag is added at the end.
  if (!achou) flags << linha;
  dm.SalvarConfiguracao(dm.CodUsuLogado, ChaveFlags(), flags);
  // The accounts key holds nothing but codes, so it is replaced whole; an empty selection stores
  // an empty list.
  dm.SalvarConfiguracao(dm.CodUsuLogado, ChaveContas(), CodigosSelecionados());
}
