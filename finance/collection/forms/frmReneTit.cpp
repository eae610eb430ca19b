/*
 * Replaces open titles by a new set of instalments, or changes and undoes a renegotiation already
 * stored. Applying the filters fills Candidatos and the upper grid; splitting turns the chosen
 * rows into Avaliacao and then into Novos, which the lower grid shows for editing; the write
 * buttons pass the result to the renegociacao routines and list the data again. Novos and
 * queResult match row by row: EncheNovos copies one way and NovosEditados the other. Renegociacao
 * stays zero until a stored number is opened or a plan is made, and pendente_ marks edits that
 * FormCloseQuery must ask about before the lists are dropped.
 */
#include "finance/collection/forms/frmReneTit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmCmc7.h"
#include "base/servicos/IJanelasCobranca.h"
#include "finance/collection/cobranca.h"
#include "finance/collection/forms/colunasLista.h"
#include "finance/titles/frmParcelar.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace frmReneTit {

using num::Decimal;
using renegociacao::TTitulo;

// The captions are UTF-8 bytes; read as Latin-1, each accented letter would come out as two
// characters.
QString TextoTela(const char* t) { return QString::fromUtf8(t); }
// Two places are for the eye only: the Decimal keeps its own places, so two totals can look equal
// and still differ in the third.
QString ValorTela(const Decimal& v) { return os::FormatFloat(QStringLiteral("#,###,##0.00"), v.Valor()); }

// Runs a handler, showing its refusal in the standard error box.
void Protegido(const std::function<void()>& f) {
  // An exception must not travel through Qt's event loop, so the slots run their handlers in here.
  // Control then returns normally, and a caller that has to know whether the work finished must
  // keep its own flag, as FormCloseQuery does.
  try {
    f();
  } catch (const std::exception& e) {
    ui::Ui().ShowError(MensagemDe(e));
  }
}

// The candidate list's captions (fields not listed stay hidden).
const QList<QPair<const char*, const char*>>& RotulosCandidatos() {
  // Built on the first call and shared afterwards. The order of the pairs does not move grid
  // columns, since OnFieldsDefined looks each name up in the query and sets just its visibility,
  // caption, width and format.
  static const QList<QPair<const char*, const char*>> r = {
      {"NUFIN", "Número Único"},     {"DTNEG", "Negociação"},        {"NUMNOTA", "Número Nota"},
      {"SERIENOTA", "Série"},        {"DESDOBRAMENTO", "Desdob."},   {"VLRDESDOB", "Valor Desdobramento"},
      {"DTVENC", "Vencto"},          {"HISTORICO", "Histórico"},     {"NURENEG", "Nro Renegociação"},
      {"NUMCONTRATO", "Núm.Contrato"}, {"CODEMP", "Cód.Emp."},     {"NOSSONUM", "Nosso Número"},
      {"NOMEPARC", "Parceiro"},      {"VLRVENDOR", "Vendor"},        {"VLRIRF", "Valor IRF"},
      {"VLRISS", "Valor ISS"},       {"VLRDESC", "Valor Desconto"},  {"VLRMULTA", "Multa"},
      {"VLRJURO", "Juros"},          {"VLRINSS", "Valor do INSS"},   {"VLRCHEQUE", "Valor Cheque"},
      {"INSSRETIDO", "INSS Retido"}, {"ISSRETIDO", "ISS Retido"},    {"IRFRETIDO", "IRF Retido"},
      {"VLRJUROEMBUT", "Juro Embutido"}, {"VLRMULTAEMBUT", "Multa Embutida"},
      {"VLRJURONEGOC", "Juro Negociado"}, {"VLRMULTANEGOC", "Multa Negociada"}, {"CODCONTATO", "Cód. Contato"}};
  return r;
}

// The new-title list's columns: name, caption, type, read-only.
struct TColuna {
  // Also the key under which EncheNovos and NovosEditados find the value in the title's map, so
  // the spelling must match there. TOTAL is the exception: it is computed while filling.
  const char* nome;
  const char* rotulo;
  // Decides how a value is converted on its way into the grid and back: dates lose their time, BCD
  // amounts pass through Decimal, the rest goes as it is.
  db::FieldType tipo;
  // Beyond blocking the person's typing, this makes NovosEditados skip the column, so what the
  // grid shows there does not return to Novos.
  bool leitura;
};
const QList<TColuna>& ColunasNovos() {
  // One table drives the creation of the fields, the filling and the reading back. A new editable
  // entry is therefore written into every title of the plan, null included, without further code.
  static const QList<TColuna> c = {
      {"CODEMP", "Cód.Emp.", db::FieldType::Integer, false},
      {"DTVENC", "Vencimento", db::FieldType::Date, false},
      {"DTNEG", "Negociação", db::FieldType::Date, false},
      {"DESDOBRAMENTO", "Db", db::FieldType::String, true},
      {"VLRDESDOB", "Valor Desdobramento", db::FieldType::BCD, false},
      {"VLRJURO", "Valor Juro", db::FieldType::BCD, false},
      {"TOTAL", "Total", db::FieldType::BCD, true},
      {"TIPJURO", "Tipo de Juro", db::FieldType::String, true},
      {"TIPMULTA", "Tipo Multa", db::FieldType::String, true},
      {"VLRDESC", "Valor Desconto", db::FieldType::BCD, false},
      {"VLRMULTA", "Valor Multa", db::FieldType::BCD, false},
      {"VLRJUROEMBUT", "Juro Embutido", db::FieldType::BCD, true},
      {"VLRMULTAEMBUT", "Multa Embutida", db::FieldType::BCD, true},
      {"VLRJURONEGOC", "Juro Negociado", db::FieldType::BCD, true},
      {"VLRMULTANEGOC", "Multa Negociada", db::FieldType::BCD, true},
      {"CODTIPTIT", "Tipo Título", db::FieldType::Integer, false},
      {"CODCTABCOINT", "Conta bancária", db::FieldType::Integer, false},
      {"NOSSONUM", "Nosso Número", db::FieldType::String, false},
      {"HISTORICO", "Histórico", db::FieldType::String, false},
      {"CODPARC", "Parceiro", db::FieldType::Integer, false},
      {"NOMEPARC", "Nome Parceiro", db::FieldType::String, true},
      {"CODPROJ", "Cód. Projeto", db::FieldType::Integer, false},
      {"NUFIN", "Número Único", db::FieldType::Integer, true}};
  return c;
}

QDate DataDigitada(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  // With the input mask an untouched field still reads as its two slashes, so these are removed
  // before the test for empty. An empty field gives a null date, meaning no limit typed.
  if (QString(t).remove(QLatin1Char('/')).trimmed().isEmpty()) return {};
  const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  // A half-typed or impossible date such as 31/02/2024 is refused; dropping it silently would
  // widen the search without notice.
  if (!d.isValid()) throw Exception(TextoTela("Data inválida: ") + t);
  return d;
}

}  // namespace frmReneTit

using namespace frmReneTit;

// Returns a reference to one function shared by all instances, so assigning to it replaces how the
// search dialogs are run. The default shows the dialog modally and returns its result code.
std::function<int(TfrmPesq&)>& TfrmReneTit::ExecutaPesquisa() {
  static std::function<int(TfrmPesq&)> f = [](TfrmPesq& p) { return p.exec(); };
  return f;
}

TfrmReneTit::TfrmReneTit(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmReneTit"));
  setWindowTitle(TextoTela("Renegociação de Títulos"));
  // Closing destroys the window, so a pointer kept by whoever opened it is invalid afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  TDmTSI& dm = DmTSI();
  // Read before Monta, which already consults the parameters to decide which buttons and columns
  // are visible.
  Parametros = renegociacao::CarregaParametros(dm);
  Monta();
  // Comes after Monta because it writes into the widgets, and because it must see which of the two
  // kind boxes the user's access has disabled.
  CarregaPreferencias();
  // No list is open yet, so the buttons that work on titles start disabled.
  EstadoBotoes(false, false);
  FormCreate();
}

TfrmReneTit::~TfrmReneTit() = default;

void TfrmReneTit::Monta() {
  TDmTSI& dm = DmTSI();
  auto* raiz = new QVBoxLayout(this);
  // The splitter numbers its children in the order they are created: filter panel 0, candidates 1,
  // new titles 2. The stretch factors set further down rely on that order.
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  raiz->addWidget(splitter);

  // ---- filter panel ----
  panFiltro = new QWidget(splitter);
  panFiltro->setObjectName(QStringLiteral("panFiltro"));
  auto* grade = new QGridLayout(panFiltro);
  auto edit = [this](const char* nome, QWidget* dono) {
    auto* e = new QLineEdit(dono);
    e->setObjectName(QLatin1String(nome));
    return e;
  };
  pesNumReneg = edit("pesNumReneg", panFiltro);
  btnConsulta = new QPushButton(QStringLiteral("..."), panFiltro);
  btnConsulta->setObjectName(QStringLiteral("btnConsulta"));
  btnConsulta->setToolTip(TextoTela("Pesquisar renegociação..."));
  btnPesquisarFilt = new QPushButton(QStringLiteral("P"), panFiltro);
  btnPesquisarFilt->setObjectName(QStringLiteral("btnPesquisarFilt"));
  btnPesquisarFilt->setToolTip(TextoTela("Pesquisar filtrando Parceiro..."));
  btnLimpa = new QPushButton(QStringLiteral("X"), panFiltro);
  btnLimpa->setObjectName(QStringLiteral("btnLimpa"));
  btnLimpa->setToolTip(TextoTela("Limpar renegociação informada."));
  for (QPushButton* b : {btnConsulta, btnPesquisarFilt, btnLimpa}) b->setFixedWidth(32);
  auto* linhaReneg = new QHBoxLayout;
  linhaReneg->addWidget(pesNumReneg);
  linhaReneg->addWidget(btnConsulta);
  linhaReneg->addWidget(btnPesquisarFilt);
  linhaReneg->addWidget(btnLimpa);
  pesEmpresa = edit("pesEmpresa", panFiltro);
  pesParceiro = edit("pesParceiro", panFiltro);
  lblNomeParceiro = new QLabel(panFiltro);
  lblNomeParceiro->setObjectName(QStringLiteral("lblNomeParceiro"));
  lblNomeParceiro->setMinimumWidth(260);
  auto* linhaParc = new QHBoxLayout;
  linhaParc->addWidget(pesParceiro);
  linhaParc->addWidget(lblNomeParceiro, 1);
  pesOrdemCarga = edit("pesOrdemCarga", panFiltro);
  // Runs when the field is left, and also when AbreTitulos emits the signal by hand. Text that is
  // not a number, or a code without a partner, leaves the name blank.
  connect(pesParceiro, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const qint64 codigo = pesParceiro->text().trimmed().toLongLong(&ok);
    lblNomeParceiro->setText(ok ? DmTSI()
                                      .dba
                                      .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                                   {{QStringLiteral("C"), conv::Int(codigo)}})
                                      .toString()
                                : QString());
  });
  auto* form = new QFormLayout;
  form->addRow(TextoTela("Renegociação:"), linhaReneg);
  form->addRow(TextoTela("Empresa:"), pesEmpresa);
  form->addRow(TextoTela("Parceiro(*):"), linhaParc);
  form->addRow(TextoTela("Ordem Carga:"), pesOrdemCarga);
  grade->addLayout(form, 0, 0, 3, 1);

  auto* periodo = new QGroupBox(TextoTela(" Período da Negociação: "), panFiltro);
  periodo->setObjectName(QStringLiteral("perNegociacao"));
  auto* lp = new QHBoxLayout(periodo);
  perInicio = edit("perInicio", periodo);
  perFim = edit("perFim", periodo);
  for (QLineEdit* e : {perInicio, perFim}) {
    // The underscore after the semicolon is the blank shown for each missing digit. The slashes
    // belong to the text even when nothing is typed, which is why the readers of these fields
    // strip them.
    e->setInputMask(QStringLiteral("99/99/9999;_"));
    e->setMinimumWidth(100);
  }
  lp->addWidget(perInicio);
  lp->addWidget(new QLabel(TextoTela("a"), periodo));
  lp->addWidget(perFim);
  grade->addWidget(periodo, 0, 1);
  auto* tipos = new QGroupBox(TextoTela("Tipo de título: "), panFiltro);
  tipos->setObjectName(QStringLiteral("grpTipo"));
  auto* lt = new QHBoxLayout(tipos);
  chkReceitas = new QCheckBox(TextoTela("Receitas"), tipos);
  chkReceitas->setObjectName(QStringLiteral("chkReceitas"));
  // Set before the toggled handlers are connected, so it just gives the starting state: Receitas
  // on, Despesas off.
  chkReceitas->setChecked(true);
  chkDespesas = new QCheckBox(TextoTela("Despesas"), tipos);
  chkDespesas->setObjectName(QStringLiteral("chkDespesas"));
  lt->addWidget(chkReceitas);
  lt->addWidget(chkDespesas);
  grade->addWidget(tipos, 1, 1);
  auto* notas = new QGroupBox(TextoTela(" Intervalo de Notas: "), panFiltro);
  notas->setObjectName(QStringLiteral("grpNotas"));
  auto* ln = new QHBoxLayout(notas);
  spiNotIni = new QSpinBox(notas);
  spiNotIni->setObjectName(QStringLiteral("spiNotIni"));
  spiNotFim = new QSpinBox(notas);
  spiNotFim->setObjectName(QStringLiteral("spiNotFim"));
  for (QSpinBox* s : {spiNotIni, spiNotFim}) {
    s->setRange(0, 999999999);
    s->setMinimumWidth(110);
    ln->addWidget(s);
  }
  grade->addWidget(notas, 2, 1);
  chkMostrarReneg = new QCheckBox(TextoTela("Mostrar renegociados."), panFiltro);
  chkMostrarReneg->setObjectName(QStringLiteral("chkMostrarReneg"));
  grade->addWidget(chkMostrarReneg, 0, 2);
  btnFiltrar = new QPushButton(TextoTela("&Filtros"), panFiltro);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  btnAplicar = new QPushButton(TextoTela("A&plicar"), panFiltro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnParcelar = new QPushButton(TextoTela("Parce&lar"), panFiltro);
  btnParcelar->setObjectName(QStringLiteral("btnParcelar"));
  grade->addWidget(btnFiltrar, 1, 2);
  grade->addWidget(btnAplicar, 1, 3);
  grade->addWidget(btnParcelar, 2, 3);
  grade->setColumnStretch(4, 1);

  // ---- candidates ----
  queFiltros = new TTovQuery(this, &dm.dba);
  queFiltros->setObjectName(QStringLiteral("queFiltros"));
  // The list keeps its columns per user.
  queFiltros->CodUsuario = dm.CodUsuLogado;
  queFiltros->Salva = true;
  queFiltros->SetChave(QStringLiteral("RenegFiltros"));
  // The list's columns before any filter (the saved filter lists them).
  queFiltros->SQL = {QStringLiteral("SELECT TGFFIN.*, PAR.NOMEPARC, CAB.TIPMOV"),
                     QStringLiteral("FROM TGFFIN INNER JOIN TGFPAR PAR ON TGFFIN.CODPARC = PAR.CODPARC"),
                     QStringLiteral("LEFT JOIN TGFCAB CAB ON TGFFIN.NUNOTA = CAB.NUNOTA"),
                     QStringLiteral("WHERE TGFFIN.NUFIN IS NULL")};
  // Set as the fields are made, before the grid reads them (a change made
  // after the opening would reach the grid only at the next one).
  queFiltros->OnFieldsDefined = [](db::DataSet& q) {
    // TGFFIN.* brings in every column of the table, so all are hidden first and those with a
    // caption are then shown again.
    for (int k = 0; k < q.FieldCount(); ++k) q.Fields(k).Visible = false;
    for (const auto& [nome, rotulo] : RotulosCandidatos())
      if (db::Field* f = q.FindField(QLatin1String(nome))) {
        f->Visible = true;
        f->DisplayLabel = QString::fromUtf8(rotulo);
        // Wide enough for the longest word of its title.
        int palavra = 0;
        // Captions may wrap at spaces, so the longest word sets the minimum: "Valor Desdobramento"
        // has a longest word of 13 letters and asks for a width of 15.
        for (const QString& p : f->DisplayLabel.split(QLatin1Char(' '))) palavra = std::max<int>(palavra, p.size());
        f->DisplayWidth = std::max(f->DisplayWidth, palavra + 2);
        if (f->DataType() == db::FieldType::Float || f->DataType() == db::FieldType::BCD)
          f->DisplayFormat = QStringLiteral("#,##0.00");
        // "Vencto" has 6 letters and would ask for 8, less than the 10 characters of a date, so
        // date columns get a floor of 12.
        if (f->DataType() == db::FieldType::Date || f->DataType() == db::FieldType::DateTime) {
          f->DisplayFormat = QStringLiteral("dd/mm/yyyy");
          // The whole date, whatever the title's length.
          f->DisplayWidth = std::max(f->DisplayWidth, 12);
        }
      }
  };
  griFiltros = new TTovGrade(splitter);
  griFiltros->setObjectName(QStringLiteral("griFiltros"));
  griFiltros->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Each click switches a row on or off without Ctrl. The selected rows are what Escolhidos takes
  // for a new renegotiation.
  griFiltros->setSelectionMode(QAbstractItemView::MultiSelection);
  griFiltros->setSelectionBehavior(QAbstractItemView::SelectRows);
  griFiltros->SetDataSet(queFiltros);
  // The grid's row number is used directly as an index into Candidatos. That holds because
  // btnAplicarClick fills both from the same query, so neither may be sorted or filtered alone.
  if (griFiltros->Modelo())
    griFiltros->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
      // Only the text colour is answered. The bounds test covers repaints while Candidatos is
      // empty or shorter than the grid, as happens while the lists are being closed or loaded.
      if (papel != Qt::ForegroundRole || linha < 0 || linha >= Candidatos.size()) return {};
      // RECDESP -1 is painted red; any other value, 0 included, is blue.
      return Candidatos[linha].value(QStringLiteral("RECDESP")).toInt() == -1 ? QColor(Qt::red) : QColor(Qt::blue);
    };

  // ---- new titles ----
  panParcelas = new QWidget(splitter);
  panParcelas->setObjectName(QStringLiteral("panParcelas"));
  auto* lpar = new QVBoxLayout(panParcelas);
  queResult = new db::MemoryTable(this);
  queResult->setObjectName(QStringLiteral("queResult"));
  for (const TColuna& c : ColunasNovos()) {
    db::Field& f = queResult->AddField(QLatin1String(c.nome), c.tipo, c.tipo == db::FieldType::String ? 255 : 0);
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    f.ReadOnly = c.leitura;
    if (c.tipo == db::FieldType::BCD) {
      // Amounts at the four places the renegotiation works them out in.
      f.Scale = 4;
      // The person sees two of the four places. A total computed from the stored values can thus
      // differ by a cent from the sum of what is displayed.
      f.DisplayFormat = QStringLiteral("#,##0.00");
    }
    if (c.tipo == db::FieldType::Date) f.DisplayFormat = QStringLiteral("dd/mm/yyyy");
    if (QLatin1String(c.nome) == QLatin1String("TIPJURO") || QLatin1String(c.nome) == QLatin1String("TIPMULTA")) f.DisplayWidth = 11;
    // Changes the text shown and not the stored code: "1" reads "Incluso", and anything else,
    // blank included, reads "Extra Nota".
    if (QLatin1String(c.nome) == QLatin1String("TIPJURO") || QLatin1String(c.nome) == QLatin1String("TIPMULTA"))
      f.OnGetText = [](const db::Field& campo, QString& texto, bool) {
        texto = campo.AsString().trimmed() == QLatin1String("1") ? QStringLiteral("Incluso") : QStringLiteral("Extra Nota");
      };
  }
  // Fires for rows posted by typing, by GravaNoNovo and by LeBandaCheque. EncheNovos detaches it
  // while filling, so a post that gets here is an edit.
  queResult->AfterPost = [this](db::DataSet& ds) {
    pendente_ = true;
    // A due date changed in the simple-and-compound mode: the instalment's
    // interest is worked out again at the new date (the entry keeps its value).
    const int linha = ds.CurrentRow();
    // With a down payment in the plan, row 0 is that payment. Its amount was typed by the person
    // and must not be recalculated from its date.
    const bool entrada = Opcoes.ComEntrada && Opcoes.Entrada > Decimal() && linha == 0;
    // Novos still holds the date from before the edit, so comparing it with the posted one shows
    // whether the due date was what changed.
    if (Parametros.ModoSimplesComposto && Renegociacao != 0 && !entrada && linha >= 0 && linha < Novos.size() &&
        os::ToQDate(ds.FieldByName(QStringLiteral("DTVENC")).AsDateTime()) !=
            Novos[linha].value(QStringLiteral("DTVENC")).toDate()) {
      // Refilling closes and reopens this very table, which cannot be done from inside its own
      // post. A zero timer delays it until the post has returned, and naming the window as context
      // drops the call if the window is destroyed first.
      QTimer::singleShot(0, this, [this, linha] {
        Protegido([this, linha] {
          // Takes in all the edits, the new date among them, before the one instalment is
          // recalculated; the refill would otherwise bring back the old values of the other cells.
          Novos = NovosEditados();
          // The plan can have been cancelled or replaced between the post and this call, so the
          // row is tested again.
          if (linha >= Novos.size()) return;
          renegociacao::RecalculaParcela(Novos[linha], renegociacao::ParcelaModo(Avaliacao, Opcoes), Opcoes, Parametros);
          EncheNovos();
        });
      });
    } else if (linha >= 0 && linha < Novos.size()) {
      // The row's "Total" follows its edited values.
      QTimer::singleShot(0, this, [this] {
        Protegido([this] {
          // By the time this runs the list may be closed or another row may be in edit. Refilling
          // then would throw away what is being typed, so the refresh is left to that row's own
          // post.
          if (!queResult->Active() || queResult->State() != db::DataSetState::Browse) return;
          Novos = NovosEditados();
          // EncheNovos ends on the first row, so the position is kept and restored. RecNo counts
          // from 1, hence the test against 0 and the inclusive upper bound.
          const int atual = queResult->RecNo();
          EncheNovos();
          if (atual > 0 && atual <= queResult->RecordCount()) queResult->SetRecNo(atual);
        });
      });
    }
    // Refreshes the labels at once from the posted values, without waiting for the delayed refill.
    AtualizaTotais();
  };
  griResult = new TTovGrade(panParcelas);
  griResult->setObjectName(QStringLiteral("griResult"));
  griResult->SetDataSet(queResult);
  griResult->FundoSomenteLeitura();
  layoutResult = new colunasLista::TLayoutLista(*griResult, QStringLiteral("RenegResult"));
  lpar->addWidget(griResult, 1);
  auto* totais = new QGridLayout;
  lblTotalOriginal = new QLabel(panParcelas);
  lblTotalOriginal->setObjectName(QStringLiteral("lblTotalOriginal"));
  lblDescOriginal = new QLabel(panParcelas);
  lblDescOriginal->setObjectName(QStringLiteral("lblDescOriginal"));
  lblMultaOriginal = new QLabel(panParcelas);
  lblMultaOriginal->setObjectName(QStringLiteral("lblMultaOriginal"));
  lblTotRenegociado = new QLabel(panParcelas);
  lblTotRenegociado->setObjectName(QStringLiteral("lblTotRenegociado"));
  lblDiferenca = new QLabel(panParcelas);
  lblDiferenca->setObjectName(QStringLiteral("lblDiferenca"));
  for (QLabel* l : {lblTotalOriginal, lblDescOriginal, lblMultaOriginal, lblTotRenegociado, lblDiferenca}) l->setMinimumWidth(230);
  totais->addWidget(lblTotalOriginal, 0, 0);
  totais->addWidget(lblTotRenegociado, 0, 1);
  totais->addWidget(lblDiferenca, 0, 2);
  totais->addWidget(lblDescOriginal, 1, 0);
  totais->addWidget(lblMultaOriginal, 1, 1);
  totais->setColumnStretch(3, 1);
  lpar->addLayout(totais);
  auto* botoes = new QHBoxLayout;
  // The buttons appear from left to right in the order of these calls, because each one is added
  // to the row as it is created.
  auto botao = [&](const char* nome, const char* texto) {
    auto* b = new QPushButton(TextoTela(texto), panParcelas);
    b->setObjectName(QLatin1String(nome));
    botoes->addWidget(b);
    return b;
  };
  btnCriar = botao("btnCriar", "&Ok");
  btnAlterar = botao("btnAlterar", "Alterar");
  btnDesfazer = botao("btnDesfazer", "&Desfazer");
  btnCancelar = botao("btnCancelar", "&Cancelar");
  btnImp = botao("btnImp", "Visualizar");
  // Shown only when the parameters name a report. EstadoBotoes and btnImpClick test the same
  // parameter, so the three must stay in step.
  btnImp->setVisible(Parametros.RelatorioVisualizar > 0);
  btnImp->setToolTip(TextoTela("Listagem dos títulos pelo relatório COBTITVISU."));
  btnImpBoleta = botao("btnImpBoleta", "&Imprimir boleto");
  btnPesqParceiro = botao("btnPesqParceiro", "Parceiro...");
  btnPesqParceiro->setToolTip(TextoTela("Pesquisar o parceiro do título novo."));
  btnPesqProjeto = botao("btnPesqProjeto", "Projeto...");
  btnPesqProjeto->setToolTip(TextoTela("Pesquisar o projeto do título novo."));
  // Another partner only with RENEGPARCDIF; the project when projects are
  // in use (the projects list holds one).
  const bool outroParceiro = Parametros.ParceiroDiferente;
  // Project 0 does not count: an installation whose table holds just that row gets neither the
  // project column nor the search button.
  const bool projetos = dm.dba.SelectValue(QStringLiteral("SELECT 1 FROM TCSPRJ WHERE CODPROJ <> 0")).isValid();
  // The partner's code and name are shown or hidden together, and the search button follows them.
  queResult->FieldByName(QStringLiteral("CODPARC")).Visible = outroParceiro;
  queResult->FieldByName(QStringLiteral("NOMEPARC")).Visible = outroParceiro;
  queResult->FieldByName(QStringLiteral("CODPROJ")).Visible = projetos;
  btnPesqParceiro->setVisible(outroParceiro);
  btnPesqProjeto->setVisible(projetos);
  auto* banda = new QShortcut(QKeySequence(Qt::Key_F4), griResult);
  // F4 works while the grid or one of its cell editors has the focus, and stays free for other
  // uses elsewhere in the window.
  banda->setContext(Qt::WidgetWithChildrenShortcut);
  connect(banda, &QShortcut::activated, this, [this] { Protegido([this] { LeBandaCheque(); }); });
  connect(btnPesqParceiro, &QPushButton::clicked, this, [this] { Protegido([this] { btnPesqParceiroClick(); }); });
  connect(btnPesqProjeto, &QPushButton::clicked, this, [this] { Protegido([this] { btnPesqProjetoClick(); }); });
  botoes->addStretch(1);
  lpar->addLayout(botoes);
  // Extra height is shared 3 to 2 between candidates and new titles. With 500 spare pixels the
  // candidates take about 300 and the plan about 200.
  splitter->setStretchFactor(1, 3);
  splitter->setStretchFactor(2, 2);

  // ---- popup menu ----
  popProp = new QMenu(this);
  popProp->setObjectName(QStringLiteral("popProp"));
  // A disabled entry that merely displays the window's class name.
  mnuFormName = popProp->addAction(QStringLiteral("TfrmReneTit"));
  mnuFormName->setEnabled(false);
  popFiltrarReneg = popProp->addAction(TextoTela("Filtrar nesta renegociação"));
  popImprimirRenegociacao = popProp->addAction(TextoTela("Imprimir a Renegociação..."));
  popModeloImpressora = popProp->addAction(TextoTela("&Modelo e Impressora..."));
  // The choice lives with the note header's printouts, offered at start.
  popModeloImpressora->setEnabled(RegistroJanelasCobranca::Registrado() &&
                                  RegistroJanelasCobranca::Instancia().TemModeloImpressora());
  popLimparFiltro = popProp->addAction(TextoTela("Limpar Filtro"));
  popLimparFiltro->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
  popPesquisarFiltParc = popProp->addAction(TextoTela("Pesquisar filtrando Parceiro..."));
  popPesquisarFiltParc->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  popProp->addSeparator();
  auto marcavel = [this](const char* texto) {
    QAction* a = popProp->addAction(TextoTela(texto));
    a->setCheckable(true);
    return a;
  };
  popZerarDescontoJurosMultas = marcavel("Zerar Desconto, Multas, Juros");
  popParcelarDescMultas = marcavel("Parcelar Desconto, Multas, Juros");
  popManterDescMultas = marcavel("Manter Desconto, Multas, Juros");
  popZerarDescontoJurosMultas->setChecked(true);
  popProp->addSeparator();
  popNaoEmail = marcavel("Ao imprimir Boleto (controlado por Conta e Tipo de Título) não enviar EMail ");
  popEMailParc = marcavel("Ao imprimir Boleto (controlado por Conta e Tipo de Título) Enviar EMail p/Parceiro");
  popEMailContato = marcavel("Ao imprimir Boleto (controlado por Conta e Tipo de Título) Enviar EMail p/Contato");
  popNaoEmail->setChecked(true);
  popProp->addSeparator();
  popManterNossoNum = marcavel("Manter nosso número para 1 título");
  popContatosDif = marcavel("Não permitir renegociar título de contatos diferentes");
  popMetasFinVenc = marcavel("Atualizar Metas Financeiras por Vencimento...");
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popProp->popup(mapToGlobal(p)); });
  // The position in the signal is relative to the widget that sent it, so each grid maps its own
  // point. Using the window's mapping would open the menu in the wrong place.
  for (QWidget* w : {static_cast<QWidget*>(griFiltros), static_cast<QWidget*>(griResult)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) { popProp->popup(w->mapToGlobal(p)); });
  }
  // Decided each time the menu opens, from the row under the cursor and not from the selection. A
  // negative NURENEG counts as a number too, since the test is for difference from zero.
  connect(popProp, &QMenu::aboutToShow, this, [this] {
    const int linha = griFiltros->currentIndex().row();
    const bool comNumero = linha >= 0 && linha < Candidatos.size() &&
                           Candidatos[linha].value(QStringLiteral("NURENEG")).toLongLong() != 0;
    popFiltrarReneg->setEnabled(comNumero);
    popImprimirRenegociacao->setEnabled(comNumero);
  });
  // Radio groups: the discount modes may leave none checked; the e-mail
  // choices always keep one.
  const QList<QAction*> modos = {popZerarDescontoJurosMultas, popParcelarDescMultas, popManterDescMultas};
  // The signal triggered comes from a user's choice and not from setChecked, so unchecking the
  // others here does not call the handler again. Code that sets these actions must for the same
  // reason uncheck the others itself.
  for (QAction* a : modos)
    connect(a, &QAction::triggered, this, [a, modos](bool marcado) {
      if (marcado)
        for (QAction* o : modos)
          if (o != a) o->setChecked(false);
    });
  const QList<QAction*> emails = {popNaoEmail, popEMailParc, popEMailContato};
  // Clicking the option already checked would uncheck it; setting each action by comparison with
  // the clicked one puts the mark back. The list is captured by value because the local one ends
  // with Monta.
  for (QAction* a : emails)
    connect(a, &QAction::triggered, this, [a, emails] {
      for (QAction* o : emails) o->setChecked(o == a);
    });

  // ---- saved filter ----
  forFiltros = new TforFiltros(this);
  forFiltros->setObjectName(QStringLiteral("forFiltros"));
  forFiltros->Query1 = queFiltros;
  forFiltros->TabelaAdicionais = QStringLiteral("TGFFIN");
  // The filter is kept under a key of its own for each user: user 7 gets "finrti0007".
  forFiltros->Inicializa(QStringLiteral("finrti") + IntToStrZero(dm.CodUsuLogado, 4), TextoTela("Filtro p/Reneg.Título"), btnFiltrar);
  // The columns take their titles' widths once the titles are set.
  if (queFiltros->Active()) griFiltros->AplicaLayout();

  // ---- connections ----
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(btnParcelar, &QPushButton::clicked, this, [this] { Protegido([this] { btnParcelarClick(); }); });
  connect(btnCriar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCriarClick(); }); });
  connect(btnAlterar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAlterarClick(); }); });
  connect(btnDesfazer, &QPushButton::clicked, this, [this] { Protegido([this] { btnDesfazerClick(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelarClick(); }); });
  connect(btnImpBoleta, &QPushButton::clicked, this, [this] { Protegido([this] { btnImpBoletaClick(); }); });
  connect(btnImp, &QPushButton::clicked, this, [this] { Protegido([this] { btnImpClick(); }); });
  connect(btnConsulta, &QPushButton::clicked, this, [this] { Protegido([this] { btnConsultaClick(false); }); });
  connect(btnPesquisarFilt, &QPushButton::clicked, this, [this] { Protegido([this] { btnConsultaClick(true); }); });
  connect(popPesquisarFiltParc, &QAction::triggered, this, [this] { Protegido([this] { btnConsultaClick(true); }); });
  connect(btnLimpa, &QPushButton::clicked, this, [this] { btnLimpaClick(); });
  connect(popFiltrarReneg, &QAction::triggered, this, [this] { Protegido([this] { popFiltrarRenegClick(); }); });
  connect(popImprimirRenegociacao, &QAction::triggered, this,
          [this] { Protegido([this] { popImprimirRenegociacaoClick(); }); });
  connect(popModeloImpressora, &QAction::triggered, this,
          [this] { Protegido([this] { RegistroJanelasCobranca::Instancia().ModeloImpressoraRenegociacao(this); }); });
  // Clearing alone would leave the old rows on screen, so the search runs again at once without
  // the saved conditions.
  connect(popLimparFiltro, &QAction::triggered, this, [this] {
    Protegido([this] {
      forFiltros->LimpaFiltro();
      btnAplicarClick();
    });
  });
  // Keeps at least one kind chosen: switching one box off while the other is off switches the
  // other on. That second change arrives with true and so does not bounce back.
  connect(chkReceitas, &QCheckBox::toggled, this, [this](bool m) {
    if (!m && !chkDespesas->isChecked()) chkDespesas->setChecked(true);
  });
  connect(chkDespesas, &QCheckBox::toggled, this, [this](bool m) {
    if (!m && !chkReceitas->isChecked()) chkReceitas->setChecked(true);
  });
  // A shortcut for Parcelar, limited to a new renegotiation that has not been split yet.
  connect(griFiltros, &QAbstractItemView::doubleClicked, this, [this] {
    if (Renegociacao == 0 && btnParcelar->isEnabled()) Protegido([this] { btnParcelarClick(); });
  });
  connect(griFiltros->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    if (db::Field* f = griFiltros->CampoDaColuna(coluna)) {
      // The name is copied first, because applying again closes the query that the field belongs
      // to.
      const QString campo = f->FieldName();
      Protegido([this, campo] { griFiltrosTitleButtonClick(campo); });
    }
  });
  // Access by kind: letters R and D of the user's CONTACESSO.
  const QString acesso = dm.dba
                             .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :U"),
                                          {{QStringLiteral("U"), conv::Int(dm.CodUsuLogado)}})
                             .toString();
  // The letters in CONTACESSO take a kind away. With R, Receitas is cleared and disabled and
  // Despesas is set. It has to happen before CarregaPreferencias, which leaves disabled boxes as
  // they are.
  if (acesso.contains(QLatin1Char('R'))) {
    chkReceitas->setChecked(false);
    chkReceitas->setEnabled(false);
    chkDespesas->setChecked(true);
  }
  // Clearing Despesas here also turns Receitas on when it was off, through the toggled handler
  // connected above.
  if (acesso.contains(QLatin1Char('D'))) {
    chkDespesas->setChecked(false);
    chkDespesas->setEnabled(false);
  }
}

// ---- preferences ---------------------------------------------------------------------------
void TfrmReneTit::CarregaPreferencias() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("FinRtit"), linhas);
  // A user with nothing saved keeps the defaults that Monta set.
  if (linhas.isEmpty()) return;
  QHash<QString, QString> v;
  for (const QString& l : linhas) {
    const int i = l.indexOf(QLatin1Char('='));
    // Splits at the first equals sign, so a value may contain others: "Empresa=1=2" gives the key
    // Empresa and the value "1=2". Lines without a key are skipped.
    if (i > 0) v[l.left(i)] = l.mid(i + 1);
  }
  auto b = [&v](const char* k) { return TextoToBool(v.value(QLatin1String(k))); };
  perInicio->setText(v.value(QStringLiteral("PeriodoInicio")));
  perFim->setText(v.value(QStringLiteral("PeriodoFim")));
  // A box disabled by the user's access keeps its state, whatever an earlier session saved.
  if (chkReceitas->isEnabled()) chkReceitas->setChecked(b("Receitas"));
  if (chkDespesas->isEnabled()) chkDespesas->setChecked(b("Despesas"));
  // Settings with both kinds off would make the search ask for neither, so Receitas is switched
  // on.
  if (!chkReceitas->isChecked() && !chkDespesas->isChecked()) chkReceitas->setChecked(true);
  chkMostrarReneg->setChecked(b("MostrarReneg"));
  spiNotIni->setValue(v.value(QStringLiteral("NotasInicio")).toInt());
  spiNotFim->setValue(v.value(QStringLiteral("NotasFim")).toInt());
  pesEmpresa->setText(v.value(QStringLiteral("Empresa")));
  pesParceiro->setText(v.value(QStringLiteral("Parceiro")));
  popContatosDif->setChecked(b("ContatosDif"));
  // Monta left Zerar checked, and setChecked does not run the menu's exclusion, so the other
  // branches uncheck it themselves. With none of the three saved as yes, Zerar remains.
  if (b("ZerarDescJM")) {
    popZerarDescontoJurosMultas->setChecked(true);
  } else if (b("ParceDescJM")) {
    popZerarDescontoJurosMultas->setChecked(false);
    popParcelarDescMultas->setChecked(true);
  } else if (b("ManteDescJM")) {
    popZerarDescontoJurosMultas->setChecked(false);
    popManterDescMultas->setChecked(true);
  }
  popManterNossoNum->setChecked(b("ManterNossoNum"));
  popMetasFinVenc->setChecked(b("MetasFinVenc"));
  // "NaoEMail" is written when saving but not needed here: sending no e-mail is what remains when
  // neither of the other two is on. If both were on, the partner would win.
  QAction* email = b("EMailParc") ? popEMailParc : b("EMailContato") ? popEMailContato : popNaoEmail;
  for (QAction* a : {popNaoEmail, popEMailParc, popEMailContato}) a->setChecked(a == email);
  // An empty value keeps the initial ordering column instead of asking for an order by nothing.
  const QString ordem = v.value(QStringLiteral("colunaVal"));
  if (!ordem.isEmpty()) ColunaOrdem = ordem;
}

void TfrmReneTit::SalvaPreferencias() {
  TDmTSI& dm = DmTSI();
  auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
  // An empty date is saved as an empty text, without the mask's slashes.
  auto data = [](const QLineEdit* e) {
    return QString(e->text()).remove(QLatin1Char('/')).trimmed().isEmpty() ? QString() : e->text();
  };
  const QString t = data(perInicio);
  const QString f = data(perFim);
  // The names before the equals signs must match those read in CarregaPreferencias; their order
  // does not matter. pesNumReneg and pesOrdemCarga are left out, so each session starts without
  // them.
  dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("FinRtit"),
                        {QStringLiteral("PeriodoInicio=") + t, QStringLiteral("PeriodoFim=") + f,
                         QStringLiteral("Receitas=") + sn(chkReceitas->isChecked()),
                         QStringLiteral("Despesas=") + sn(chkDespesas->isChecked()),
                         QStringLiteral("MostrarReneg=") + sn(chkMostrarReneg->isChecked()),
                         QStringLiteral("NotasInicio=") + QString::number(spiNotIni->value()),
                         QStringLiteral("NotasFim=") + QString::number(spiNotFim->value()),
                         QStringLiteral("Empresa=") + pesEmpresa->text().trimmed(),
                         QStringLiteral("Parceiro=") + pesParceiro->text().trimmed(),
                         QStringLiteral("ContatosDif=") + sn(popContatosDif->isChecked()),
                         QStringLiteral("ZerarDescJM=") + sn(popZerarDescontoJurosMultas->isChecked()),
                         QStringLiteral("ParceDescJM=") + sn(popParcelarDescMultas->isChecked()),
                         QStringLiteral("ManteDescJM=") + sn(popManterDescMultas->isChecked()),
                         QStringLiteral("ManterNossoNum=") + sn(popManterNossoNum->isChecked()),
                         QStringLiteral("MetasFinVenc=") + sn(popMetasFinVenc->isChecked()),
                         QStringLiteral("NaoEMail=") + sn(popNaoEmail->isChecked()),
                         QStringLiteral("EMailParc=") + sn(popEMailParc->isChecked()),
                         QStringLiteral("EMailContato=") + sn(popEMailContato->isChecked()),
                         QStringLiteral("colunaVal=") + ColunaOrdem});
}

// The menu permits all three options to be unchecked, and that state is a mode of its own, Nenhum.
renegociacao::ModoDescontos TfrmReneTit::Modo() const {
  if (popZerarDescontoJurosMultas->isChecked()) return renegociacao::Zerar;
  if (popParcelarDescMultas->isChecked()) return renegociacao::Parcelar;
  if (popManterDescMultas->isChecked()) return renegociacao::Manter;
  return renegociacao::Nenhum;
}

// ---- lists ------------------------------------------------------------------------------
void TfrmReneTit::EstadoBotoes(bool comNumero, bool aberta) {
  // comNumero says that a stored renegotiation is open and aberta that the lists hold data. Ok and
  // Parcelar belong to a new plan, Alterar and Desfazer to a stored one, so the two pairs are not
  // enabled together.
  btnCriar->setEnabled(aberta && !comNumero);
  btnCancelar->setEnabled(aberta);
  btnAlterar->setEnabled(aberta && comNumero);
  btnDesfazer->setEnabled(aberta && comNumero);
  btnParcelar->setEnabled(aberta && !comNumero);
  bool semNossoNumero = false;
  // Slips are offered for a stored renegotiation whose first new title has no NOSSONUM yet; that
  // row speaks for the rest. Novos must therefore be loaded before this method is called.
  if (aberta && comNumero && !Novos.isEmpty())
    semNossoNumero = Novos.first().value(QStringLiteral("NOSSONUM")).toString().trimmed().isEmpty();
  btnImpBoleta->setEnabled(semNossoNumero);
  btnImp->setEnabled(aberta && Parametros.RelatorioVisualizar > 0);
}

// Drops unsaved edits without asking, so callers go through FormCloseQuery first or have already
// written them. Renegociacao is not touched: resetting it is the caller's job.
void TfrmReneTit::FechaListas() {
  queFiltros->Close();
  queResult->Close();
  Candidatos.clear();
  Novos.clear();
  pendente_ = false;
  EstadoBotoes(false, false);
}

void TfrmReneTit::EncheNovos() {
  // Closing and reopening starts the memory table afresh, after which every title of Novos is
  // appended again.
  queResult->Close();
  queResult->Open();
  // The handler is detached for the filling; otherwise each appended row would mark the plan as
  // edited and schedule another refill. The pending mark is kept as well, so a refill neither sets
  // nor clears it.
  const bool antes = pendente_;
  auto posterior = queResult->AfterPost;
  queResult->AfterPost = nullptr;
  // Read-only columns are read-only to the person, not to the list's filling.
  for (const TColuna& c : ColunasNovos()) queResult->FieldByName(QLatin1String(c.nome)).ReadOnly = false;
  for (const TTitulo& t : Novos) {
    queResult->Append();
    for (const TColuna& c : ColunasNovos()) {
      const QString nome = QLatin1String(c.nome);
      // The total is derived from the title's own amounts and not stored in Novos, which is why an
      // edited row has to be refilled before its total follows.
      if (nome == QLatin1String("TOTAL")) {
        queResult->FieldByName(nome).SetAsDecimal(renegociacao::ValorMaisJuros(t));
        continue;
      }
      QVariant v = t.value(nome);
      // A title may carry just the partner's code. The name is looked up only when the column is
      // in use, since it costs one query for each row.
      if (nome == QLatin1String("NOMEPARC") && conv::Nulo(v) && Parametros.ParceiroDiferente)
        v = DmTSI().dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                    {{QStringLiteral("C"), conv::Int(t.value(QStringLiteral("CODPARC")).toLongLong())}});
      // A null stays null in the grid; converting it would show a zero amount or an empty date as
      // if it were known.
      if (conv::Nulo(v)) continue;
      if (c.tipo == db::FieldType::Date)
        queResult->FieldByName(nome).SetValue(v.toDate());
      else if (c.tipo == db::FieldType::BCD)
        queResult->FieldByName(nome).SetAsDecimal(conv::Quantia(v));
      else
        queResult->FieldByName(nome).SetValue(v);
    }
    queResult->Post();
  }
  // Leaves the cursor on the first row. Callers that want to stay where they were must save and
  // restore the position.
  queResult->First();
  // The protection is put back before the person can type again, each column according to its own
  // entry in the table.
  for (const TColuna& c : ColunasNovos()) queResult->FieldByName(QLatin1String(c.nome)).ReadOnly = c.leitura;
  queResult->AfterPost = posterior;
  pendente_ = antes;
  // Called once at the end, after the handler is back, since the posts above did not update the
  // labels.
  AtualizaTotais();
}

QList<TTitulo> TfrmReneTit::NovosEditados() {
  // Starts from a copy of Novos, so values with no column in the grid, such as RECDESP or the
  // cheque's CODBARRA, survive. Novos itself changes only if the caller assigns the result.
  QList<TTitulo> r = Novos;
  if (!queResult->Active()) return r;
  // Text still being typed is posted first; without this, pressing a button straight after typing
  // would lose the last cell.
  if (queResult->State() == db::DataSetState::Edit || queResult->State() == db::DataSetState::Insert) queResult->Post();
  // Rows are paired by position, the grid's first with the first title. The table must not be
  // sorted or have rows removed on its own, or amounts would land on the wrong title.
  const int n = std::min<int>(queResult->RecordCount(), r.size());
  for (int i = 0; i < n; ++i)
    for (const TColuna& c : ColunasNovos()) {
      if (c.leitura) continue;
      const db::Field* f = queResult->FindField(QLatin1String(c.nome));
      if (!f) continue;
      QVariant v = queResult->ValueAt(i, f->Index());
      // The date returns as a date-time at the start of its day, so it carries no hour left over
      // from elsewhere.
      if (c.tipo == db::FieldType::Date && !conv::Nulo(v)) v = v.toDate().startOfDay();
      // The amounts go back as decimals at the column's places.
      if (c.tipo == db::FieldType::BCD && !conv::Nulo(v)) v = conv::ComoQuantia(conv::Quantia4(v));
      // Nulls are copied too: a cell the person empties also empties the value in the title.
      r[i][QLatin1String(c.nome)] = v;
    }
  return r;
}

QList<TTitulo> TfrmReneTit::Escolhidos() {
  QList<TTitulo> r;
  // An open renegotiation is handled as a whole, so the selection does not matter there.
  if (Renegociacao != 0) return Candidatos;
  QList<int> linhas;
  for (const QModelIndex& i : griFiltros->selectionModel()->selectedRows()) linhas << i.row();
  // Qt gives no ordering guarantee for the selected rows. Sorting hands the titles over in list
  // order, so clicking row 5 before row 2 gives the same result as the reverse.
  std::sort(linhas.begin(), linhas.end());
  for (int l : linhas)
    if (l >= 0 && l < Candidatos.size()) r << Candidatos[l];
  return r;
}

void TfrmReneTit::AtualizaTotais() {
  Decimal nt, nd, nm;
  // Reads through NovosEditados and not the stored list, so an edit counts as soon as it is
  // posted. It also posts a cell still open.
  for (const TTitulo& t : NovosEditados()) {
    // The sign of RECDESP nets the kinds against each other: 100.00 with 1 and 30.00 with -1 give
    // 70.00. Discounts and fines below are added without a sign.
    nt += conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))) *
          Decimal::Inteiro(t.value(QStringLiteral("RECDESP")).toInt());
    nd += conv::Quantia(t.value(QStringLiteral("VLRDESC")));
    nm += conv::Quantia(t.value(QStringLiteral("VLRMULTA")));
  }
  // Avaliacao describes the titles being replaced. In the discount and fine labels the figure
  // before the slash comes from there, the one after it from the new titles.
  lblTotalOriginal->setText(TextoTela("Total Original: ") + ValorTela(Avaliacao.T));
  lblDescOriginal->setText(TextoTela("Desconto: ") + ValorTela(Avaliacao.D) + TextoTela(" / ") + ValorTela(nd));
  lblMultaOriginal->setText(TextoTela("Multa: ") + ValorTela(Avaliacao.MT) + TextoTela(" / ") + ValorTela(nm));
  lblTotRenegociado->setText(TextoTela("Tot.Renegociado: ") + ValorTela(nt));
  // New minus original, so a plan of 1,050.00 for titles of 1,000.00 shows 50.00 and a reduction
  // shows a negative amount.
  lblDiferenca->setText(TextoTela("Diferença: ") + ValorTela(nt - Avaliacao.T));
}

// ---- apply ------------------------------------------------------------------------------
void TfrmReneTit::btnAplicarClick() {
  // The lists are about to be replaced, so unsaved edits are offered for saving first. Answering
  // Cancel leaves the screen as it was.
  if (!FormCloseQuery()) return;
  TDmTSI& dm = DmTSI();
  renegociacao::TFiltro f;
  f.Renegociacao = pesNumReneg->text().trimmed();
  f.Empresa = pesEmpresa->text().trimmed();
  f.Parceiro = pesParceiro->text().trimmed();
  f.OrdemCarga = pesOrdemCarga->text().trimmed();
  // A bad date throws here, before anything is closed, so the present lists remain.
  f.PeriodoInicio = DataDigitada(perInicio);
  f.PeriodoFim = DataDigitada(perFim);
  f.Receitas = chkReceitas->isChecked();
  f.Despesas = chkDespesas->isChecked();
  f.MostrarRenegociados = chkMostrarReneg->isChecked();
  f.NotaInicio = QString::number(spiNotIni->value());
  f.NotaFim = QString::number(spiNotFim->value());
  f.Ordem = ColunaOrdem;
  f.Descendente = !Ascendente;
  // Zero stands for no number given, and the rest of the method branches on it: zero lists titles
  // to renegotiate, anything else opens that renegotiation.
  const qint64 numero = renegociacao::CodigoDigitado(f.Renegociacao, TextoTela("Renegociação"));
  // Order of precedence: a typed number ignores both other sources, the titles handed over by
  // AbreTitulos come next, and the saved filter is used when there are neither.
  if (numero == 0 && !TitulosRecebidos.isEmpty()) {
    const renegociacao::TFiltro recebidos = cobranca::FiltroRenegociacao(TitulosRecebidos);
    f.CondicaoFiltroSalvo = recebidos.CondicaoFiltroSalvo;
    f.ParametrosFiltroSalvo = recebidos.ParametrosFiltroSalvo;
  } else if (numero == 0 && forFiltros->TemFiltro()) {
    // When the conditions are not built, the search is given up with the lists unchanged.
    if (!forFiltros->MontaCondicoes()) return;
    f.CondicaoFiltroSalvo = forFiltros->Condicoes().join(QStringLiteral(" AND "));
    for (const auto& [nome, valor] : forFiltros->ParametrosCondicoes()) f.ParametrosFiltroSalvo << qMakePair(nome, valor.value);
  }
  // At least one of these must narrow the search, because the others could let nearly the whole
  // titles table through. Company, period and note range are therefore not enough alone.
  if (f.Parceiro.isEmpty() && numero == 0 && f.OrdemCarga.isEmpty() && f.CondicaoFiltroSalvo.isEmpty()) {
    pesParceiro->setFocus();
    throw Exception(TextoTela("Parceiro ou Número da Renegociação ou Ordem de Carga ou Filtro deve ser informado."));
  }
  const qint64 empresa = renegociacao::CodigoDigitado(f.Empresa, TextoTela("Empresa"));
  // An empty company is accepted when Parametros.MultiEmpresa is on, and code 0 passes in either
  // case. Any other code must exist in TSIEMP.
  if (!(Parametros.MultiEmpresa && f.Empresa.isEmpty()) &&
      !dm.dba.SelectValue(QStringLiteral("SELECT 1 FROM TSIEMP WHERE CODEMP = :E"), {{QStringLiteral("E"), conv::Int(empresa)}})
           .isValid() &&
      empresa != 0)
    throw Exception(TextoTela("Empresa inválida."));
  // Built before any state changes, so a refusal at this point leaves the lists and the open
  // number intact.
  const renegociacao::TConsulta consulta = renegociacao::MontaConsulta(f);
  // Zero until rows have been found: after an empty result or an error the window must not go on
  // pointing to the former renegotiation.
  Renegociacao = 0;
  lblTotalOriginal->clear();
  ui::Ampulheta ampulheta;
  try {
    FechaListas();
    // Assigned before the parameters are filled in, since their names come from this text.
    queFiltros->SQL = consulta.Sql.split(QLatin1Char('\n'));
    for (const auto& [nome, valor] : consulta.Parametros) {
      // The type is stated and not inferred: a QDate goes as a date and all other values as
      // integers, so a parameter of a third kind would need a branch of its own.
      queFiltros->ParamByName(nome).Value = valor;
      queFiltros->ParamByName(nome).DataType = valor.typeId() == QMetaType::QDate ? db::FieldType::Date : db::FieldType::Integer;
    }
    // The same query is read twice: Candidatos keeps whole rows for the calculations, queFiltros
    // feeds the grid. Their row numbers must agree for the colours and the selection to hit the
    // right title.
    Candidatos = renegociacao::Le(dm.dba, consulta);
    queFiltros->Open();
    griFiltros->AplicaLayout();
    if (Candidatos.isEmpty()) {
      FechaListas();
      ui::ShowMessage(TextoTela("Não há registros para este filtro."));
      return;
    }
    // Set once the rows are known to exist, so that the new-title section and the buttons refer to
    // a renegotiation that is really there.
    Renegociacao = numero;
    Avaliacao = renegociacao::TAvaliacao();
    for (const TTitulo& t : Candidatos) {
      // The original value includes the negotiated fine and interest: 100.00 with 2.00 and 3.00
      // counts as 105.00.
      const Decimal v = conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))) +
                        conv::Quantia(t.value(QStringLiteral("VLRMULTANEGOC"))) +
                        conv::Quantia(t.value(QStringLiteral("VLRJURONEGOC")));
      const qint64 nuReneg = t.value(QStringLiteral("NURENEG")).toLongLong();
      // For an open renegotiation the sign comes from NURENEG, so a row stored as -12 under number
      // 12 subtracts. Without a number it comes from RECDESP.
      const int sinal = numero != 0 ? (nuReneg < 0 ? -1 : 1) : t.value(QStringLiteral("RECDESP")).toInt();
      // Within an open renegotiation, rows whose NURENEG is zero do not enter the total, though
      // their discount and fine are still added below.
      if (numero == 0 || nuReneg != 0) Avaliacao.T += v * Decimal::Inteiro(sinal);
      Avaliacao.D += conv::Quantia(t.value(QStringLiteral("VLRDESC")));
      Avaliacao.MT += conv::Quantia(t.value(QStringLiteral("VLRMULTA")));
    }
    // A stored renegotiation already has its new titles, which are loaded for editing. Without a
    // number Novos stays empty from FechaListas and the lower grid opens with no rows.
    if (numero != 0) {
      griFiltros->selectAll();
      Novos = renegociacao::Le(dm.dba, renegociacao::ConsultaNovos(numero));
    }
    EncheNovos();
    // Follows the loading of Novos, because the slip button depends on the first new title.
    EstadoBotoes(numero != 0, true);
    griFiltros->setFocus();
  } catch (...) {
    // Closes both lists on failure, so a half-loaded state cannot be edited, and lets the caller
    // show the error.
    FechaListas();
    throw;
  }
}

void TfrmReneTit::btnFiltrarClick() {
  if (forFiltros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmReneTit::griFiltrosTitleButtonClick(const QString& campo) {
  // Ordering again reloads the lists, which would discard the cell being typed.
  if (queResult->State() == db::DataSetState::Edit) throw Exception(TextoTela("É proibido reordenar enquanto em edição!"));
  const QString k = campo.toUpper();
  // A second click on the same title reverses the direction; another column starts in ascending
  // order.
  if (k == ColunaOrdem) {
    Ascendente = !Ascendente;
  } else {
    // A throwaway filter with just a partner and the column. It is built for the refusal alone,
    // and since that comes before the assignments, a rejected column leaves the current order in
    // force.
    renegociacao::TFiltro teste;
    teste.Parceiro = QStringLiteral("1");
    teste.Ordem = k;
    renegociacao::MontaConsulta(teste);  // refuses a column the list cannot order by
    ColunaOrdem = k;
    Ascendente = true;
  }
  // With a plan pending the choice is remembered and takes effect at the next search, so clicking
  // a title does not lead to the question about saving.
  if (queFiltros->Active() && !pendente_) btnAplicarClick();
}

// ---- the plan ---------------------------------------------------------------------------
void TfrmReneTit::btnParcelarClick() {
  TDmTSI& dm = DmTSI();
  // Splitting again would mix two plans. The present one has to be cancelled first, which empties
  // the table.
  if (queResult->Active() && queResult->RecordCount() > 0) throw Exception(TextoTela("O parcelamento só é permitido 1 vez."));
  const QList<TTitulo> escolhidos = Escolhidos();
  if (escolhidos.isEmpty()) throw Exception(TextoTela("Selecione um ou mais títulos primeiro."));
  renegociacao::VerificaSelecao(dm.dba, escolhidos);
  renegociacao::VerificaComissaoOrigem(dm.dba, escolhidos);
  // The server's day is used, so a wrong clock on the workstation does not change interest or due
  // dates.
  const QDate hoje = os::ToQDate(dm.DataServidor());
  // A first evaluation with the options as they stand, used just for this check and then dropped.
  // It puts the refusal ahead of the dialog; the one that counts is made after the answers are
  // known.
  renegociacao::VerificaMisturaImpostos(renegociacao::Avalia(dm, escolhidos, hoje, Opcoes, Parametros, Renegociacao));
  renegociacao::VerificaOrigemArmazem(dm.dba, escolhidos);
  renegociacao::VerificaTaxaBoleto(escolhidos);

  TfrmParcelar d(this);
  bool estoque = false;
  // One title with ORIGEM "E" is enough for the whole selection to be treated as "E"; otherwise it
  // is "F".
  for (const TTitulo& t : escolhidos)
    if (t.value(QStringLiteral("ORIGEM")).toString().trimmed() == QLatin1String("E")) estoque = true;
  d.Origem = estoque ? QStringLiteral("E") : QStringLiteral("F");
  Decimal total;
  // RECDESP 0 counts as positive, since multiplying by it would drop the title from the sum.
  // Titles of -100.00 and 30.00 net to -70.00, and the dialog receives 70.00.
  for (const TTitulo& t : escolhidos)
    total += conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))) *
             Decimal::Inteiro(t.value(QStringLiteral("RECDESP")).toInt() == 0 ? 1 : t.value(QStringLiteral("RECDESP")).toInt());
  d.ValorParcelar = total.Abs();
  d.chkJuroObrig->setVisible(true);
  // Leaving the dialog changes nothing: no number has been drawn and the previous options remain.
  if (TfrmParcelar::ExecutaModal(d) != QDialog::Accepted) return;
  const parcelar::TOpcoes p = d.Opcoes();
  Opcoes.Tipo = p.Tipo;
  Opcoes.Parcelas = p.Parcelas;
  Opcoes.Juro = p.Juro;
  Opcoes.Multa = p.Multa;
  Opcoes.Frequencia = p.Frequencia;
  Opcoes.Dias = p.Dias;
  Opcoes.ComEntrada = p.ComEntrada;
  Opcoes.Entrada = p.Entrada;
  Opcoes.BaseVencimento = p.BaseVencimento;
  Opcoes.DataInformada = p.DataInformada;
  Opcoes.GravaJuros = p.GravaJuros;
  Opcoes.GravaMulta = p.GravaMulta;
  Opcoes.HistoricoParcela = p.Historico;
  Opcoes.JurosAteDataAtual = d.chkJuroObrig->isChecked();
  // The treatment of discounts comes from this window's menu and not from the dialog.
  Opcoes.Modo = Modo();
  // Base 'U' with a valid informed date evaluates the titles at that date; any other base, or a
  // missing date, uses the server's day.
  const QDate referencia = Opcoes.BaseVencimento == QLatin1Char('U') && p.DataInformada.isValid() ? p.DataInformada : hoje;
  Avaliacao = renegociacao::Avalia(dm, escolhidos, referencia, Opcoes, Parametros, Renegociacao);
  // Taken before the plan because the instalments carry the number. One already held is kept, so a
  // stored renegotiation split again does not get a second.
  if (Renegociacao == 0) Renegociacao = renegociacao::NovoNumeroRenegociacao(dm);
  renegociacao::TContexto ctx;
  ctx.Servidor = os::ToQDateTime(dm.DataHoraServidor());
  ctx.Renegociacao = Renegociacao;
  ctx.CodUsu = dm.CodUsuLogado;
  try {
    Novos = renegociacao::MontaPlano(Avaliacao, Opcoes, Parametros, ctx);
  } catch (...) {
    // A refused plan gives the number up, leaving the window in the state of a new renegotiation
    // with the selection still usable.
    Renegociacao = 0;
    throw;
  }
  EncheNovos();
  // Must follow EncheNovos, which puts back the mark it found. From here on, leaving or searching
  // asks about saving.
  pendente_ = true;
  // Stays off until the plan is cancelled or another search is applied.
  btnParcelar->setEnabled(false);
  griResult->setFocus();
}

// ---- writes -----------------------------------------------------------------------------
void TfrmReneTit::btnCriarClick() {
  TDmTSI& dm = DmTSI();
  const QList<TTitulo> novos = NovosEditados();
  if (novos.isEmpty()) throw Exception(TextoTela("Não há registros para serem criados."));
  // Gathers the edited titles, the evaluation they were planned from and the menu's choices, so
  // the writing routine does not depend on the window.
  renegociacao::TCriacao r;
  r.Parametros = Parametros;
  r.Avaliacao = Avaliacao;
  r.Novos = novos;
  r.Renegociacao = Renegociacao;
  r.MantemNossoNumero = popManterNossoNum->isChecked();
  r.ContatosIguais = popContatosDif->isChecked();
  r.MetasPorVencimento = popMetasFinVenc->isChecked();
  renegociacao::TResultado resultado;
  {
    // The block ends the hourglass before printing and reloading. The questions asked on the way
    // count as accepted with OK only.
    ui::Ampulheta ampulheta;
    resultado = renegociacao::Cria(dm, r, [](const QString& q) {
      return ui::MessageDlg(q, ui::MsgDlgType::Confirmation, ui::mbOKCancel) == ui::mrOk;
    });
  }
  if (resultado.Novos.isEmpty()) return;  // a question answered Cancel
  // Cleared before the search at the end, whose FormCloseQuery would otherwise offer to save the
  // plan just written.
  pendente_ = false;
  ImprimeBoletos(resultado.Novos, true);
  // With the number field empty the next search lists titles still to be renegotiated under the
  // other filters, and not the renegotiation just created.
  pesNumReneg->clear();
  btnAplicarClick();
}

void TfrmReneTit::btnAlterarClick() {
  TDmTSI& dm = DmTSI();
  const QList<TTitulo> novos = NovosEditados();
  if (novos.isEmpty()) throw Exception(TextoTela("Não há registros para serem alterados. "));
  renegociacao::VerificaRenegociacaoAlteravel(dm.dba, Renegociacao);
  renegociacao::VerificaQuantidadeParcelas(dm, Candidatos, novos.size(), Parametros);
  // The original titles are evaluated again at the server's current day, so the totals are
  // compared with fresh figures and not with those shown when the list was opened.
  const renegociacao::TAvaliacao a =
      renegociacao::Avalia(dm, Candidatos, os::ToQDate(dm.DataServidor()), Opcoes, Parametros, Renegociacao);
  // Any answer other than OK returns without writing and keeps the edits pending.
  if (!renegociacao::ConfereTotais(a, novos, Parametros, [](const QString& q) {
        return ui::MessageDlg(q, ui::MsgDlgType::Confirmation, ui::mbOKCancel) == ui::mrOk;
      }))
    return;
  renegociacao::Altera(dm, Renegociacao, novos);
  pendente_ = false;
  // Read back from the database, so the grid shows what was stored instead of what was typed.
  Novos = renegociacao::Le(dm.dba, renegociacao::ConsultaNovos(Renegociacao));
  EncheNovos();
}

void TfrmReneTit::btnCancelarClick() {
  // The open cell is abandoned first. NovosEditados, reached through the refill, would otherwise
  // post it.
  if (queResult->State() == db::DataSetState::Edit || queResult->State() == db::DataSetState::Insert) queResult->Cancel();
  // Renegociacao is nonzero for a stored renegotiation and for a plan that merely has its number.
  // The text in pesNumReneg tells them apart: stored titles are read again, a plan is discarded
  // together with its number.
  if (Renegociacao != 0 && !pesNumReneg->text().trimmed().isEmpty()) {
    Novos = renegociacao::Le(DmTSI().dba, renegociacao::ConsultaNovos(Renegociacao));
  } else {
    Novos.clear();
    Renegociacao = 0;
    // The candidates are still listed, so they can be split again with other options.
    btnParcelar->setEnabled(queFiltros->Active());
  }
  // Precedes EncheNovos, which preserves the value it finds.
  pendente_ = false;
  EncheNovos();
}

void TfrmReneTit::btnDesfazerClick() {
  TDmTSI& dm = DmTSI();
  if (Renegociacao == 0) return;
  {
    ui::Ampulheta ampulheta;
    renegociacao::Desfaz(dm, Renegociacao, popMetasFinVenc->isChecked(), Parametros);
  }
  // The titles on screen no longer exist as a renegotiation, so mark, number and lists are cleared
  // before the search. The order matters: a mark left set would bring up the question about
  // saving.
  pendente_ = false;
  pesNumReneg->clear();
  FechaListas();
  Renegociacao = 0;
  pesParceiro->setFocus();
  btnAplicarClick();
}

// Follows the e-mail choice in the menu. With no sending chosen, or with no address on record, the
// result is an empty text.
QString TfrmReneTit::EmailBoleto(const TTitulo& t) {
  db::Connection& c = DmTSI().dba;
  if (popEMailParc->isChecked())
    return c.SelectValue(QStringLiteral("SELECT EMAIL FROM TGFPAR WHERE CODPARC = :CODPARC"),
                         {{QStringLiteral("CODPARC"), conv::Int(t.value(QStringLiteral("CODPARC")).toLongLong())}})
        .toString();
  // A contact code is looked up within its partner, so both values take part in the search.
  if (popEMailContato->isChecked())
    return c.SelectValue(QStringLiteral("SELECT EMAIL FROM TGFCTT WHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO"),
                         {{QStringLiteral("CODPARC"), conv::Int(t.value(QStringLiteral("CODPARC")).toLongLong())},
                          {QStringLiteral("CODCONTATO"), conv::Int(t.value(QStringLiteral("CODCONTATO")).toLongLong())}})
        .toString();
  return {};
}

// Two uses: automatico after creation, where account and title type decide which titles are
// printed, and on request from the button, where those tests are skipped.
void TfrmReneTit::ImprimeBoletos(const QList<qint64>& titulos, bool automatico) {
  db::Connection& c = DmTSI().dba;
  bool iniciado = false;
  for (qint64 nuFin : titulos) {
    // The title is read from the table by its number, since the caller passes just numbers; one no
    // longer found is skipped.
    const QVariantMap t = conv::Linha(c, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), conv::Int(nuFin)}});
    if (t.isEmpty()) continue;
    const qint64 conta = t.value(QStringLiteral("CODCTABCOINT")).toLongLong();
    if (automatico) {
      // In automatic mode a title without a bank account gives no slip, nor does one whose account
      // or title type lacks the "S" flag tested below.
      if (conta == 0) continue;
      if (c.SelectValue(QStringLiteral("SELECT EMITEBOLETA FROM TSICTA WHERE CODCTABCOINT = :C"), {{QStringLiteral("C"), conv::Int(conta)}})
              .toString()
              .trimmed() != QLatin1String("S"))
        continue;
      if (c.SelectValue(QStringLiteral("SELECT IMPBOLRENEG FROM TGFTIT WHERE CODTIPTIT = :C"),
                        {{QStringLiteral("C"), conv::Int(t.value(QStringLiteral("CODTIPTIT")).toLongLong())}})
              .toString()
              .trimmed() != QLatin1String("S"))
        continue;
    }
    // Printing is started at the first title that passes the tests and once for the list, so a
    // creation without slips does not start it.
    if (!iniciado) {
      IniciaFuncoesImpressao();
      iniciado = true;
    }
    // Automatic slips use the title's own account and the chosen e-mail address. Slips asked for
    // by hand use the default account of the parameters and carry no address.
    FuncoesImpressao().ImprimirBoletoTitulo(nuFin, static_cast<int>(automatico ? conta : Parametros.ContaPadrao), true,
                                            automatico ? EmailBoleto(t) : QString(), true);
  }
}

void TfrmReneTit::btnImpClick() {
  // The parameter is tested again so that the handler does not depend on the button's visibility.
  if (Candidatos.isEmpty() || Parametros.RelatorioVisualizar <= 0) return;
  QStringList nufins;
  for (const renegociacao::TTitulo& t : Candidatos) nufins << QString::number(t.value(QStringLiteral("NUFIN")).toLongLong());
  TDmTSI& dm = DmTSI();
  db::Query def(nullptr, &dm.dba);
  def.SQL = {QStringLiteral("SELECT CODREL, TIPO, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO, CODEMP,"
                            " ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, LISTA3, LISTA4 FROM TSIIMP"
                            " WHERE CODREL = :CODREL AND CODEMP = 1")};
  def.ParamByName(QStringLiteral("CODREL")).SetAsInteger(Parametros.RelatorioVisualizar);
  def.Open();
  if (def.IsEmpty()) throw Exception(QStringLiteral("Relatório não encontrado."));
  // One report module per window.
  if (!relatorios_) relatorios_ = new TdmRelatImpressao(dm, this);
  // The condition uses the alias FIN, which the report's query must therefore define. Titles 10
  // and 11 give " FIN.NUFIN IN(10,11)".
  relatorios_->VisualizaComFiltro(def, QStringLiteral(" FIN.NUFIN IN(") + nufins.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void TfrmReneTit::btnImpBoletaClick() {
  QList<qint64> titulos;
  // The button is enabled just for a stored renegotiation, so these titles already have their
  // NUFIN.
  for (const TTitulo& t : Novos) titulos << t.value(QStringLiteral("NUFIN")).toLongLong();
  {
    ui::Ampulheta ampulheta;
    ImprimeBoletos(titulos, false);
  }
  // Avoids a second printing by a repeated click; another search decides anew whether it is
  // offered.
  btnImpBoleta->setEnabled(false);
}

void TfrmReneTit::popImprimirRenegociacaoClick() {
  const int linha = griFiltros->currentIndex().row();
  if (linha < 0 || linha >= Candidatos.size()) return;
  // Some rows carry the number with a minus sign, so -12 and 12 both print renegotiation 12.
  const qint64 n = qAbs(Candidatos[linha].value(QStringLiteral("NURENEG")).toLongLong());
  if (n == 0 || !ui::PerguntaSimNao(TextoTela("Confirma a impressão da renegociação?"))) return;
  IniciaFuncoesImpressao();
  FuncoesImpressao().ImprimirRenegociacao(n);
}

// ---- the new-title grid's band and searches ------------------------------------------------
int TfrmReneTit::LinhaNovo() const {
  // The answer -1 means there is no row to act on, and the band and search handlers return quietly
  // on it.
  if (!queResult->Active() || queResult->RecordCount() == 0) return -1;
  const int r = queResult->CurrentRow();
  // The cursor is checked against Novos too, because the callers index that list with the result.
  return r >= 0 && r < Novos.size() ? r : -1;
}

void TfrmReneTit::GravaNoNovo(const QString& campo, const QVariant& valor) {
  // If the person is already editing the row, the value joins that edit and the posting is left to
  // them; otherwise the row is opened and posted here.
  const bool editando = queResult->State() == db::DataSetState::Edit || queResult->State() == db::DataSetState::Insert;
  if (!editando) queResult->Edit();
  db::Field& f = queResult->FieldByName(campo);
  // Lifts the protection for this one assignment, so a chosen partner's name can enter a column
  // the person cannot type in.
  const bool leitura = f.ReadOnly;
  f.ReadOnly = false;
  f.SetValue(valor);
  f.ReadOnly = leitura;
  // The post runs AfterPost, which marks the plan as pending and brings the totals up to date.
  if (!editando) queResult->Post();
}

void TfrmReneTit::LeBandaCheque() {
  const int linha = LinhaNovo();
  if (linha < 0) return;
  std::unique_ptr<TfrmCmc7> banda = RegistroFrmCmc7::Nova();
  // The reader is told the title's partner before it runs.
  banda->CodParc = Novos[linha].value(QStringLiteral("CODPARC")).toLongLong();
  // When the reading is given up, the row has not been touched.
  if (!banda->Executa()) return;
  // The band is no column of the grid: it goes with the title's row.
  Novos[linha][QStringLiteral("CODBARRA")] = banda->Banda;
  // The four values go in as one edit, so AfterPost runs once for them. CODBARRA is already in
  // Novos by then, and the refill that follows carries it along.
  const bool editando = queResult->State() == db::DataSetState::Edit || queResult->State() == db::DataSetState::Insert;
  if (!editando) queResult->Edit();
  queResult->FieldByName(QStringLiteral("NOSSONUM")).SetValue(banda->NumeroCheque);
  queResult->FieldByName(QStringLiteral("VLRDESDOB")).SetAsDecimal(banda->ValorCheque);
  queResult->FieldByName(QStringLiteral("DTVENC")).SetValue(banda->DataCheque);
  queResult->FieldByName(QStringLiteral("CODTIPTIT")).SetValue(banda->CodTipTitCheque);
  if (!editando) queResult->Post();
}

namespace frmReneTit {
// A search window over a short list; the chosen row's values, or nothing.
QVariantMap Pesquisa(QWidget* dono, const QString& sql, const QList<QPair<const char*, const char*>>& rotulos) {
  // Declared before the dialog and so destroyed after it: the dialog does not outlive the rows it
  // shows.
  TTovQuery q(nullptr, &DmTSI().dba);
  q.SQL = {sql};
  q.Open();
  for (const auto& [nome, rotulo] : rotulos)
    if (db::Field* f = q.FindField(QLatin1String(nome))) f->DisplayLabel = TextoTela(rotulo);
  TfrmPesq p(dono);
  p.SetaDataSet(&q);
  // An empty map means no choice, whether the dialog was left without accepting or the list had no
  // rows.
  if (TfrmReneTit::ExecutaPesquisa()(p) != QDialog::Accepted || q.IsEmpty()) return {};
  QVariantMap r;
  // Takes the values from the row where the dialog left the query's cursor.
  for (const auto& [nome, rotulo] : rotulos) r[QLatin1String(nome)] = q.FieldByName(QLatin1String(nome)).Value();
  return r;
}
}  // namespace frmReneTit

void TfrmReneTit::btnPesqParceiroClick() {
  // Without a current new title there is nowhere to put the choice, so the search is not opened.
  if (LinhaNovo() < 0) return;
  const QVariantMap r = Pesquisa(this, QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL FROM TGFPAR ORDER BY NOMEPARC"),
                                 {{"CODPARC", "Cód.Parceiro"}, {"NOMEPARC", "Nome"}, {"RAZAOSOCIAL", "Razão Social"}});
  if (r.isEmpty()) return;
  GravaNoNovo(QStringLiteral("CODPARC"), r.value(QStringLiteral("CODPARC")));
  GravaNoNovo(QStringLiteral("NOMEPARC"), r.value(QStringLiteral("NOMEPARC")));
}

void TfrmReneTit::btnPesqProjetoClick() {
  if (LinhaNovo() < 0) return;
  const QVariantMap r = Pesquisa(this, QStringLiteral("SELECT CODPROJ, IDENTIFICACAO FROM TCSPRJ ORDER BY CODPROJ"),
                                 {{"CODPROJ", "Cód. Projeto"}, {"IDENTIFICACAO", "Identificação"}});
  // Leaving the search keeps the project the title already had.
  if (r.isEmpty()) return;
  GravaNoNovo(QStringLiteral("CODPROJ"), r.value(QStringLiteral("CODPROJ")));
}

// ---- search -----------------------------------------------------------------------------
void TfrmReneTit::btnConsultaClick(bool porParceiro) {
  // Choosing a renegotiation replaces the lists, so unsaved edits are settled before the dialog
  // opens.
  if (!FormCloseQuery()) return;
  TDmTSI& dm = DmTSI();
  // Owned by the window in case an error interrupts the method, and deleted explicitly on the
  // normal ways out so that queries do not pile up with repeated searches.
  auto* q = new TTovQuery(this, &dm.dba);
  q->setObjectName(porParceiro ? QStringLiteral("queConsultaParc") : QStringLiteral("queConsulta"));
  if (porParceiro) {
    q->SQL = {QStringLiteral("SELECT ABS(FIN.NURENEG) AS NURENEG, FIN.CODEMP, MIN(FIN.NUMNOTA) AS NUMNOTA, FIN.CODPARC"),
              QStringLiteral("FROM TGFFIN FIN WHERE FIN.NURENEG <> 0 AND FIN.RECDESP = 0 AND FIN.CODPARC = :CODPARC"),
              QStringLiteral("AND FIN.DHBAIXA IS NULL"),
              QStringLiteral("GROUP BY ABS(FIN.NURENEG), FIN.CODEMP, FIN.CODPARC ORDER BY 1 DESC")};
    bool ok = false;
    const qint64 parc = pesParceiro->text().trimmed().toLongLong(&ok);
    // A partner field without a valid number searches for code 0 instead of failing.
    q->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(ok ? parc : 0);
  } else {
    // The variant for all partners adds their names and, unlike the one above, does not look at
    // DHBAIXA.
    q->SQL = {QStringLiteral("SELECT ABS(FIN.NURENEG) AS NURENEG, PAR.CODPARC, PAR.NOMEPARC, FIN.CODEMP,"
                             " MIN(FIN.NUMNOTA) AS NUMNOTA, PAR.RAZAOSOCIAL"),
              QStringLiteral("FROM TGFFIN FIN INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"),
              QStringLiteral("WHERE FIN.NURENEG <> 0 AND FIN.RECDESP = 0"),
              QStringLiteral("GROUP BY ABS(FIN.NURENEG), PAR.CODPARC, PAR.NOMEPARC, FIN.CODEMP, PAR.RAZAOSOCIAL ORDER BY 1 DESC")};
  }
  q->Open();
  const QList<QPair<const char*, const char*>> rotulos = {{"NURENEG", "Nro Renegociação"}, {"CODPARC", "Cód.Parceiro"},
                                                          {"NOMEPARC", "Nome"},           {"CODEMP", "Cód.Empresa"},
                                                          {"NUMNOTA", "Número Nota"},     {"RAZAOSOCIAL", "Razão Social"}};
  // One caption list serves both queries; a column that is absent from the present one is passed
  // over.
  for (const auto& [nome, rotulo] : rotulos)
    if (db::Field* f = q->FindField(QLatin1String(nome))) f->DisplayLabel = TextoTela(rotulo);
  TfrmPesq p(this);
  p.SetaDataSet(q);
  // Accepting over an empty list is no choice, hence the test for the end of the query.
  const bool ok = ExecutaPesquisa()(p) == QDialog::Accepted && !q->Eof();
  if (!ok) {
    pesNumReneg->clear();
    delete q;
    return;
  }
  // The values are copied to the fields before the query is deleted, and the search then reads
  // them from there.
  pesNumReneg->setText(q->FieldByName(QStringLiteral("NURENEG")).AsString());
  pesParceiro->setText(q->FieldByName(QStringLiteral("CODPARC")).AsString());
  delete q;
  btnAplicarClick();
  // A closed list means nothing was found or the search was given up. The number is removed so
  // that it does not restrict the next search.
  if (!queFiltros->Active()) pesNumReneg->clear();
}

void TfrmReneTit::btnLimpaClick() { pesNumReneg->clear(); }

void TfrmReneTit::popFiltrarRenegClick() {
  const int linha = griFiltros->currentIndex().row();
  if (linha < 0 || linha >= Candidatos.size()) return;
  // The search field takes the number without its sign, since a search by number covers rows of
  // either sign.
  pesNumReneg->setText(QString::number(qAbs(Candidatos[linha].value(QStringLiteral("NURENEG")).toLongLong())));
  pesParceiro->setText(Candidatos[linha].value(QStringLiteral("CODPARC")).toString());
  btnAplicarClick();
}

// ---- closing ----------------------------------------------------------------------------
bool TfrmReneTit::FormCloseQuery() {
  // Nothing to ask when the new-title list is closed or has no unsaved edit.
  if (!queResult->Active() || !pendente_) return true;
  const int r = ui::MessageDlg(TextoTela("Janela ") + windowTitle() + QStringLiteral(":") + QStringLiteral("\n\r") +
                                   TextoTela("Deseja gravar as alterações ?"),
                               ui::MsgDlgType::Confirmation, ui::mbYesNoCancel);
  // Cancel keeps the edits and tells the caller not to go on.
  if (r == ui::mrCancel) return false;
  if (r == ui::mrYes) {
    // Protegido shows an error and swallows it, so success is recorded by reaching the last
    // statement: the flag goes false before the save and true after it.
    bool gravou = true;
    Protegido([&] {
      gravou = false;
      if (btnAlterar->isEnabled())
        btnAlterarClick();
      else if (btnCriar->isEnabled())
        btnCriarClick();
      gravou = true;
    });
    // A save can also end without an error and without writing, when one of its questions is
    // answered Cancel. pendente_ is then still set, and the caller is held back as well.
    return gravou && !pendente_;
  }
  // No: the edits are dropped.
  pendente_ = false;
  // An empty number field means the number belonged to a plan that was not stored, so it is
  // dropped with the plan. A stored renegotiation keeps its number.
  if (Renegociacao != 0 && pesNumReneg->text().trimmed().isEmpty()) Renegociacao = 0;
  queResult->Close();
  return true;
}

void TfrmReneTit::AbreTitulos(const QList<qint64>& nufins) {
  if (nufins.isEmpty()) return;
  // Handed to btnAplicarClick through this member, which takes the list in place of the saved
  // filter.
  TitulosRecebidos = nufins;
  // A number left in the field would take precedence over the titles received, and a partner would
  // narrow them.
  pesNumReneg->clear();
  pesParceiro->clear();
  chkReceitas->setChecked(true);
  chkDespesas->setChecked(false);
  show();
  try {
    btnAplicarClick();
  } catch (...) {
    // The list serves one search. If it survived an error, the person's next search would again be
    // limited to these titles.
    TitulosRecebidos.clear();
    throw;
  }
  TitulosRecebidos.clear();
  if (!Candidatos.isEmpty()) {
    // The partner of the first title is shown for the lot. Setting the text does not emit
    // editingFinished, so it is emitted here to have the name looked up.
    pesParceiro->setText(Candidatos.first().value(QStringLiteral("CODPARC")).toString());
    emit pesParceiro->editingFinished();
  }
}

void TfrmReneTit::FormClose() {
  // Filters, menu choices and the lower grid's columns are kept for the user's next session; the
  // data itself is not saved here.
  SalvaPreferencias();
  layoutResult->Salva();
}

void TfrmReneTit::closeEvent(QCloseEvent* e) { TfTovr1::closeEvent(e); }

void RegistraTelasRenegociacao(TModeloMenu& modelo) {
  // The class name is the link between the two registrations: the menu entry names it and this
  // function creates the window, so both texts must be identical.
  ui::RegistraClasse(QStringLiteral("TfrmReneTit"), [](QWidget* p) -> QWidget* { return new TfrmReneTit(p); });
  modelo.RegistraTela(15, kCodigoTelaRenegociacao, {QStringLiteral("Financeiro"), TextoTela("Renegociação de Títulos")},
                      QStringLiteral("TfrmReneTit"));
}
