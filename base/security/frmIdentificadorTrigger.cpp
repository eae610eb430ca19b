/*
 * Compares the trigger names of a scrambled list file with those in the connected database.
 * btnExecutarClick does the comparison and leaves its result in padrao_, existentes_, the two
 * grids, the report and a difference file. The filter, e-mail and report buttons work on that
 * result and ask for a run first while Executado is false. The path of the list file is loaded for
 * the logged user when the window is created and stored again when it closes.
 */
#include "base/security/frmIdentificadorTrigger.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/parametrosDV.h"
#include "base/forms/tovr1.h"
#include "base/componentes/TovGrade.h"
#include "base/dmEmail.h"
#include "base/rotinas.h"
#include "base/security/frmPesqEmpTrigger.h"
#include "base/security/relIdentificadorTrigger.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"

namespace {

// The parameter holding the scrambling of the trigger-list files, and its
// defaults (those of the files delivered with the program).
const QString kParamEmbaralhaTrigger = QString::fromLatin1(dv::kEmbaralhaTrigger);
constexpr TChaveListaTriggers kChaveTriggersPadrao{27183, 31415, 14142};

// FormCreate and FormClose find the stored path by this form key and the value name below;
// changing either one loses the paths users have already saved.
const QString kFormIdentificador = QStringLiteral("frmidtr");
const QString kValorPathArq = QStringLiteral("patharq");
const QString kExecuteAntes = QStringLiteral("Favor primeiro clicar no botão executar.");

void InformaTrigger(const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Information, ui::mbOK); }

}  // namespace

// The parameter must be three integers separated by semicolons, with spaces around them allowed.
// "5;7;9" gives {5, 7, 9}, while "5;7", "5;x;9" or a trailing semicolon gives the whole default
// set; valid and default numbers are never mixed.
TChaveListaTriggers ChaveListaTriggers(TDmTSI& dm) {
  const QStringList partes = dm.ParamTexto(kParamEmbaralhaTrigger).split(QLatin1Char(';'));
  if (partes.size() != 3) return kChaveTriggersPadrao;
  int valores[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    valores[i] = partes.at(i).trimmed().toInt(&ok);
    if (!ok) return kChaveTriggersPadrao;
  }
  return {valores[0], valores[1], valores[2]};
}

// Reading a text back needs the same three numbers, so btnExecutarClick takes the key once and
// uses it both for the list and for the difference file.
QString EmbaralhaNomeTrigger(const QString& texto, const TChaveListaTriggers& chave) {
  return EmbaralhaTexto(texto, chave.Chave, chave.Multiplicador, chave.Soma);
}

QString DesembaralhaNomeTrigger(const QString& texto, const TChaveListaTriggers& chave) {
  return DesembaralhaTexto(texto, chave.Chave, chave.Multiplicador, chave.Soma);
}

TfrmIdentificadorTrigger::TfrmIdentificadorTrigger(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmIdentificadorTrigger"));
  // Closing deletes the window, so it must be created with new, and no pointer to it may be used
  // after close.
  setAttribute(Qt::WA_DeleteOnClose);

  // The tables are children of the window and are freed with it; t is a reference to the member
  // pointer, so the lambda fills the member itself.
  auto tabela = [this](db::MemoryTable*& t, const char* nome, std::vector<db::FieldDef> campos) {
    t = new db::MemoryTable(this);
    t->setObjectName(QLatin1String(nome));
    t->FieldDefs = std::move(campos);
  };
  tabela(rxArqPadrao, "rxArqPadrao", {{QStringLiteral("NomeTrigger"), db::FieldType::String, 30}});
  tabela(rxModelo, "rxModelo",
         {{QStringLiteral("NomeTrigger"), db::FieldType::String, 30}, {QStringLiteral("Existe"), db::FieldType::String, 1}});
  tabela(rxBase, "rxBase", {{QStringLiteral("NomeTrigger"), db::FieldType::String, 30}});
  rxArqPadrao->Open();
  rxModelo->Open();
  rxBase->Open();
  rxModelo->FieldByName(QStringLiteral("NomeTrigger")).DisplayLabel = QStringLiteral("Nome da Trigger");
  db::Field& existe = rxModelo->FieldByName(QStringLiteral("Existe"));
  existe.DisplayLabel = QStringLiteral("Existe na base");
  // Only the shown text changes; the field still stores "S" or "N", which is what code must write
  // and compare.
  existe.OnGetText = [this](const db::Field& f, QString& texto, bool exibicao) { rxModeloExisteGetText(f, texto, exibicao); };
  rxModelo->OnNewRecord = [this](db::DataSet& ds) { rxModeloNewRecord(ds); };
  rxBase->FieldByName(QStringLiteral("NomeTrigger")).DisplayLabel = QStringLiteral("Nome da Trigger");

  auto botao = [this](QPushButton*& b, const char* nome, const QString& texto) {
    b = new QPushButton(texto, this);
    b->setObjectName(QLatin1String(nome));
  };
  edtArquivo = new QLineEdit(this);
  edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
  botao(btnAbrir, "btnAbrir", QStringLiteral("&Abrir"));
  botao(btnExecutar, "btnExecutar", QStringLiteral("&Executar"));
  botao(btnAplicar, "btnAplicar", QStringLiteral("A&plicar"));
  botao(btnEmail, "btnEmail", QStringLiteral("E&nviar Email"));
  botao(btnRelatorio, "btnRelatorio", QStringLiteral("&Gerar Relatório"));

  rgExiste = new QGroupBox(QStringLiteral("Existe na base:"), this);
  rgExiste->setObjectName(QStringLiteral("rgExiste"));
  rbSim = new QRadioButton(QStringLiteral("Sim"), rgExiste);
  rbSim->setObjectName(QStringLiteral("rbSim"));
  rbNao = new QRadioButton(QStringLiteral("Não"), rgExiste);
  rbNao->setObjectName(QStringLiteral("rbNao"));
  rbAmbos = new QRadioButton(QStringLiteral("Ambos"), rgExiste);
  rbAmbos->setObjectName(QStringLiteral("rbAmbos"));
  rbAmbos->setChecked(true);
  auto* colunas = new QHBoxLayout(rgExiste);
  colunas->addWidget(rbSim);
  colunas->addWidget(rbNao);
  colunas->addWidget(rbAmbos);

  grdModelo = new TTovGrade(this);
  grdModelo->setObjectName(QStringLiteral("grdModelo"));
  grdModelo->SetDataSet(rxModelo);
  // Both grids only display the result; a typed change would not reach padrao_ or existentes_,
  // from which the list is rebuilt.
  grdModelo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdBase = new TTovGrade(this);
  grdBase->setObjectName(QStringLiteral("grdBase"));
  grdBase->SetDataSet(rxBase);
  grdBase->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* arquivo = new QHBoxLayout;
  arquivo->addWidget(new QLabel(QStringLiteral("Arquivo Padrão:"), this));
  arquivo->addWidget(edtArquivo, 1);
  arquivo->addWidget(btnAbrir);
  arquivo->addWidget(btnExecutar);
  auto* acoes = new QHBoxLayout;
  acoes->addWidget(rgExiste);
  acoes->addWidget(btnAplicar);
  acoes->addStretch(1);
  acoes->addWidget(btnEmail);
  acoes->addWidget(btnRelatorio);
  auto* grades = new QGridLayout;
  grades->addWidget(new QLabel(QStringLiteral("Existência de Triggers na base:"), this), 0, 0);
  grades->addWidget(new QLabel(QStringLiteral("Triggers não oficiais:"), this), 0, 1);
  grades->addWidget(grdModelo, 1, 0);
  grades->addWidget(grdBase, 1, 1);
  auto* tudo = new QVBoxLayout(this);
  tudo->addLayout(arquivo);
  tudo->addLayout(acoes);
  tudo->addLayout(grades, 1);

  // The handlers throw Exception for messages such as a missing file name, and Qt does not support
  // exceptions leaving a slot, so each one runs inside Protegido.
  connect(btnAbrir, &QPushButton::clicked, this, [this] { Protegido([this] { btnAbrirClick(); }); });
  connect(btnExecutar, &QPushButton::clicked, this, [this] { Protegido([this] { btnExecutarClick(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnEmail, &QPushButton::clicked, this, [this] { Protegido([this] { btnEmailClick(); }); });
  connect(btnRelatorio, &QPushButton::clicked, this, [this] { Protegido([this] { btnRelatorioClick(); }); });
  // Comes last because it writes to edtArquivo and btnAplicar, which must exist by then.
  FormCreate();
}

// Defined here, where TrelIdentificadorTrigger is a complete type, as destroying Relatorio
// requires.
TfrmIdentificadorTrigger::~TfrmIdentificadorTrigger() = default;

// The codes are 0 for existing, 1 for missing and 2 for both; PreencheModelo tests the same
// numbers. SetEscolha treats a value other than 0 or 1 as both.
int TfrmIdentificadorTrigger::Escolha() const { return rbSim->isChecked() ? 0 : (rbNao->isChecked() ? 1 : 2); }

void TfrmIdentificadorTrigger::SetEscolha(int escolha) {
  (escolha == 0 ? rbSim : (escolha == 1 ? rbNao : rbAmbos))->setChecked(true);
}

// Serves twice in btnExecutarClick: as the mark a list file name must contain and as the start of
// the difference file's name.
QString TfrmIdentificadorTrigger::PrefixoArquivo(const TDmTSI& dm) {
  return dm.BancoOracle ? QStringLiteral("ORCL_") : QStringLiteral("SQL_");
}

// The statement depends on the database dialect, but its result must have a NAME column. Names are
// trimmed because they are compared exactly, and a padded one would count as missing.
QStringList TfrmIdentificadorTrigger::TriggersDaBase(TDmTSI& dm) {
  db::Query triggers(nullptr, &dm.dba);
  triggers.setObjectName(QStringLiteral("queTriggers"));
  triggers.SQL << dm.dba.GetDialect().TriggersSql();
  triggers.Open();
  QStringList nomes;
  for (triggers.First(); !triggers.Eof(); triggers.Next())
    nomes << triggers.FieldByName(QStringLiteral("NAME")).AsString().trimmed();
  return nomes;
}

// ---- creation and closing ------------------------------------------------------------

void TfrmIdentificadorTrigger::FormCreate() {
  setWindowTitle(QStringLiteral("Identificador de Triggers"));
  TDmTSI& dm = DmTSI();
  QStringList configuracao;
  dm.CarregarConfiguracao(dm.CodUsuLogado, kFormIdentificador, configuracao);
  // Taking all sections from 1 on keeps an equals sign inside the path: "patharq=C:\a=b.txt" gives
  // "C:\a=b.txt".
  for (const QString& linha : configuracao)
    if (linha.section(QLatin1Char('='), 0, 0) == kValorPathArq) edtArquivo->setText(linha.section(QLatin1Char('='), 1));
  Linhas.clear();
  btnAplicar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
  Executado = false;
  // Created once per window and emptied by each run; FormClose releases it, so the report button
  // must not be used after that.
  Relatorio = std::make_unique<TrelIdentificadorTrigger>();
}

void TfrmIdentificadorTrigger::FormClose() {
  TDmTSI& dm = DmTSI();
  QStringList configuracao;
  // The stored lines are read again and only the path entry is replaced, so other entries under
  // this form key survive and the path does not pile up.
  dm.CarregarConfiguracao(dm.CodUsuLogado, kFormIdentificador, configuracao);
  configuracao.removeIf([](const QString& l) { return l.section(QLatin1Char('='), 0, 0) == kValorPathArq; });
  configuracao << kValorPathArq + QLatin1Char('=') + edtArquivo->text();
  dm.SalvarConfiguracao(dm.CodUsuLogado, kFormIdentificador, configuracao);
  Relatorio.reset();
}

void TfrmIdentificadorTrigger::closeEvent(QCloseEvent* e) {
  // The path is kept for the next time; a failure to store it does not keep
  // the window open.
  Protegido([this] { FormClose(); });
  QWidget::closeEvent(e);
}

void TfrmIdentificadorTrigger::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A show event also comes when a hidden window is shown again. Maximizing only the first time
  // respects a size the user has set since, and setting the flag beforehand stops a nested show
  // event from repeating it.
  if (maximizada_) return;
  maximizada_ = true;
  MaximizaJanela(*this);
}

// ---- dataset handlers ------------------------------------------------------------------

void TfrmIdentificadorTrigger::rxModeloNewRecord(db::DataSet& ds) {
  // A new row starts as missing, so AdicionaModelo writes the field only for triggers that exist.
  ds.FieldByName(QStringLiteral("Existe")).SetAsString(QStringLiteral("N"));
}

void TfrmIdentificadorTrigger::rxModeloExisteGetText(const db::Field& campo, QString& texto, bool) {
  // A value other than "S", an empty one included, reads as "Não".
  texto = campo.AsString() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
}

// ---- buttons --------------------------------------------------------------------------

void TfrmIdentificadorTrigger::CarregaLinhas(const QString& arquivo) {
  // An unreadable file leaves the lines loaded before in use.
  Ignora("TfrmIdentificadorTrigger", "the lines loaded before stay in use",
         [&] { Linhas = os::ReadTextLines(arquivo); });
}

void TfrmIdentificadorTrigger::btnAbrirClick() {
  // Holds the current name going in and the chosen one coming out; its folder is where the file
  // dialog starts.
  QString arquivo = edtArquivo->text().trimmed();
  if (!ui::Ui().OpenFileName(QString(), QStringLiteral("Arquivo Padrão|*.txt|Todos os arquivos|*.*"),
                             QFileInfo(arquivo).absolutePath(), arquivo))
    return;
  arquivo = arquivo.trimmed();
  if (QFileInfo::exists(arquivo)) CarregaLinhas(arquivo);
  edtArquivo->setText(arquivo);
}

// Empties only what the grids show; padrao_ and existentes_ stay, and btnExecutarClick clears them
// itself.
void TfrmIdentificadorTrigger::LimpaGrades() {
  rxModelo->EmptyTable();
  rxBase->EmptyTable();
}

void TfrmIdentificadorTrigger::AdicionaModelo(const QString& nome, bool existe) {
  rxModelo->Append();
  rxModelo->FieldByName(QStringLiteral("NomeTrigger")).SetAsString(nome);
  if (existe) rxModelo->FieldByName(QStringLiteral("Existe")).SetAsString(QStringLiteral("S"));
  rxModelo->Post();
}

// Runs in a fixed order: check the file name, load and unscramble the list, read the database,
// then compare in both directions. With A and B in the file and B and C in the database, the left
// grid shows A as "Não" and B as "Sim", the right grid shows C, and the report gets A under 2, B
// under 1 and C under 3.
void TfrmIdentificadorTrigger::btnExecutarClick() {
  TDmTSI& dm = DmTSI();
  const QString arquivo = edtArquivo->text().trimmed();
  if (arquivo.isEmpty()) throw Exception(QStringLiteral("Favor selecionar um arquivo padrão."));
  const QString prefixo = PrefixoArquivo(dm);
  // Only the file name is tested, not its folder, and the match is case-sensitive at any position:
  // without Oracle "SQL_120.txt" passes and "ORCL_120.txt" is refused.
  if (!QFileInfo(arquivo).fileName().contains(prefixo)) {
    edtArquivo->clear();
    LimpaGrades();
    throw Exception(dm.BancoOracle ? QStringLiteral("Favor selecionar um arquivo padrão Oracle.")
                                   : QStringLiteral("Favor selecionar um arquivo padrão SQL."));
  }

  // Set after the two checks above, so a refused first attempt does not open the other buttons.
  Executado = true;
  // A run lists every name of the file, so the filter goes back to both to agree with the grid.
  SetEscolha(2);
  if (QFileInfo::exists(arquivo)) CarregaLinhas(arquivo);
  const TChaveListaTriggers chave = ChaveListaTriggers(dm);
  LimpaGrades();
  // Results of an earlier run are dropped from the table, the report and the two collections;
  // otherwise their names would mix with the new ones.
  rxArqPadrao->EmptyTable();
  Relatorio->Limpa();
  padrao_.clear();
  existentes_.clear();
  for (const QString& linha : Linhas) {
    // A blank line holds no name and would add an empty row reported as missing.
    if (linha.trimmed().isEmpty()) continue;
    const QString nome = DesembaralhaNomeTrigger(linha.trimmed(), chave);
    padrao_ << nome;
    rxArqPadrao->Append();
    rxArqPadrao->FieldByName(QStringLiteral("NomeTrigger")).SetAsString(nome);
    rxArqPadrao->Post();
  }

  const QStringList base = TriggersDaBase(dm);
  if (base.isEmpty()) {
    InformaTrigger(QStringLiteral("Não existem registros!"));
    return;
  }
  // The sets serve only for lookup. The loops walk the lists, so rows keep the order of the file
  // and of the query, and a name repeated in the file appears twice. Comparison is exact, upper
  // and lower case included.
  const QSet<QString> nomesBase(base.begin(), base.end());
  const QSet<QString> nomesPadrao(padrao_.begin(), padrao_.end());

  // Titles and separator lines go to the file as plain text; the rows and the closing notice are
  // scrambled.
  QStringList texto{QString(46, QLatin1Char('*')), QStringLiteral("Relação de triggers existentes ou não na base."),
                    QString(46, QLatin1Char('*')), QString()};
  rxModelo->DisableControls();
  for (const QString& nome : padrao_) {
    const bool existe = nomesBase.contains(nome);
    if (existe) existentes_.insert(nome);
    AdicionaModelo(nome, existe);
    // The suffix is scrambled together with the name, so a reader must unscramble the whole line
    // before splitting it.
    texto << EmbaralhaNomeTrigger(nome + (existe ? QStringLiteral("  -  Existe") : QStringLiteral("  -  Não existe")),
                                  chave);
    Relatorio->Adiciona(existe ? 1 : 2, nome);
  }
  rxModelo->EnableControls();

  texto << QString() << QString(50, QLatin1Char('*')) << QStringLiteral("Relação de triggers que não tem no arquivo padrão.")
        << QString(50, QLatin1Char('*')) << QString();
  bool algum = false;
  for (const QString& nome : base) {
    if (nomesPadrao.contains(nome)) continue;
    algum = true;
    rxBase->Append();
    rxBase->FieldByName(QStringLiteral("NomeTrigger")).SetAsString(nome);
    rxBase->Post();
    texto << EmbaralhaNomeTrigger(nome, chave);
    Relatorio->Adiciona(3, nome);
  }
  if (!algum) texto << EmbaralhaNomeTrigger(QStringLiteral("Nesta base não existe triggers não oficiais."), chave);
  // The appends leave each table on its last row; both go back to the top for display.
  rxModelo->First();
  rxBase->First();

  // Written beside the list file: prefix "SQL_" and version 310 give "SQL_310_ArqDiferenca.txt".
  // The member keeps the full path because btnEmailClick attaches this file.
  ArquivoDiferenca = QDir(QFileInfo(arquivo).absolutePath())
                         .filePath(prefixo + QString::number(dm.ParamInteiro(QStringLiteral("VERSAOATUALDB"))) +
                                   QStringLiteral("_ArqDiferenca.txt"));
  os::WriteTextLines(ArquivoDiferenca, texto);
}

// Rebuilds the left grid from padrao_ and existentes_ without asking the database again. Choice 0
// keeps the existing names, 1 the missing ones and 2 both. The right grid, the report and the
// difference file are not filtered.
void TfrmIdentificadorTrigger::PreencheModelo() {
  const int escolha = Escolha();
  rxModelo->DisableControls();
  rxModelo->EmptyTable();
  for (const QString& nome : padrao_) {
    const bool existe = existentes_.contains(nome);
    if ((existe && escolha != 1) || (!existe && escolha != 0)) AdicionaModelo(nome, existe);
  }
  rxModelo->First();
  rxModelo->EnableControls();
}

void TfrmIdentificadorTrigger::btnAplicarClick() {
  if (!Executado) {
    InformaTrigger(kExecuteAntes);
    return;
  }
  PreencheModelo();
}

void TfrmIdentificadorTrigger::btnEmailClick() {
  if (!Executado) {
    InformaTrigger(kExecuteAntes);
    return;
  }
  TDmTSI& dm = DmTSI();
  TdmEmail& email = DmEmail(dm);
  email.MostraMensagens = true;
  TInfoEmail info;
  info.NomeRemetente = dm.NomeUsuLogado;
  info.EmailRemetente = dm.EmailUsuLogado;
  // The recipient comes from a parameter and the sender from the logged user, so nothing is asked
  // here.
  info.Destinatario = dm.ParamTexto(QStringLiteral("EMAILSUPTVL"));
  info.Assunto = QStringLiteral("Arquivo de relação de triggers");
  info.Mensagem << QStringLiteral(
      "Segue em anexo arquivo com relação de nomes de triggers que são diferentes da base modelo.");
  // Attaches the file by the path set in the last comparison, so triggers changed in the database
  // since then do not show in it.
  info.Anexos << ArquivoDiferenca;
  email.IdMessage.Limpa();
  email.EnviaEmail(info);
}

void TfrmIdentificadorTrigger::btnRelatorioClick() {
  if (!Executado) {
    InformaTrigger(kExecuteAntes);
    return;
  }
  int codEmp = 0;
  // Giving up the company choice ends here without printing.
  if (!TfrmPesqEmpTrigger::Escolhe(codEmp, this)) return;
  // Prints the names gathered by btnExecutarClick, whatever filter is applied to the grid.
  Relatorio->Imprime(codEmp);
}
