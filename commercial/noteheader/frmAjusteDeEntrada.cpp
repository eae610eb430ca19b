/*
 * Lets the user pick a confirmed purchase note or order, enter the quantity really received, and
 * generate a new note for the difference. btnAplicarClick sums the note's items, calRealExit
 * compares that sum with the real quantity, and btnGerarClick has AbreOrigem open the source rows
 * and Gera write the new note inside a transaction. The steps share totalQtd_, totalItens_ and
 * diferenca_, so they must run in that order; btnLimparClick resets all three. A positive
 * difference becomes a return of entry and a negative one a complement, each with its own TOP.
 */
#include "commercial/noteheader/frmAjusteDeEntrada.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmAjusteDeEntrada {

// Key of the saved preferences. The constructor loads and FormDestroy saves under it, so changing
// it would lose the TOPs users have stored.
const QString kForm = QStringLiteral("ESTUAJUSTEENTRADA");

// Edits a copy of the palette and replaces just the Base role, the background of an edit field, so
// the other colours stay as they are.
void Cor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
}

// Gives the query an owner, which ties its life to the window. The queries used by a single
// operation are built on the stack with a null owner instead.
db::Query* Consulta(QObject* dono, TDmTSI& dm, const QStringList& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->SQL = sql;
  return q;
}

// Lists the current version of each operation type: a TOP has one row per DHALTER and the subquery
// keeps the newest. ATIVO is tested on that newest row, so a TOP deactivated in its latest version
// is left out even when an older version was active. tipMov goes into the IN list as raw SQL text
// with its own quotes, so pass literals such as 'O', 'C' and not user input.
QStringList SqlTOPs(const char* tipMov) {
  return {QStringLiteral("SELECT T.DESCROPER, T.CODTIPOPER FROM TGFTOP T"),
          QStringLiteral("WHERE T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)"),
          QStringLiteral("AND T.TIPMOV IN (%1) AND T.ATIVO = 'S' AND T.CODTIPOPER <> 0").arg(QLatin1String(tipMov)),
          QStringLiteral("/*EMPRESAS*/"), QStringLiteral("ORDER BY T.DESCROPER")};
}

}  // namespace frmAjusteDeEntrada
}  // namespace

// Must run before the window is asked for by class name. Each creation through the registry gets a
// new window on the shared DmTSI().
void RegistraFrmAjusteDeEntrada() {
  ui::RegistraClasse(QStringLiteral("TfrmAjusteDeEntrada"),
                     [](QWidget* p) -> QWidget* { return new TfrmAjusteDeEntrada(DmTSI(), p); });
}

TfrmAjusteDeEntrada::TfrmAjusteDeEntrada(TDmTSI& dm, QWidget* parent) : TfTovr1(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmAjusteDeEntrada"));
  setWindowTitle(QStringLiteral("Ajuste de Entrada"));
  // The window deletes itself on close, so it has to be created with new and callers must not keep
  // its pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose);

  // Confirmed purchase notes and orders of the last NRODIASNOTA days.
  CarregarParamComerciais();
  // The TOP is joined by code and DHALTER, so the description is the one of the version the note
  // was made with. The sale type uses a left join, which keeps notes without a matching one in the
  // list.
  queNotas = frmAjusteDeEntrada::Consulta(this, dm, {QStringLiteral("SELECT C.NUNOTA, C.NUMNOTA, C.DTNEG, P.NOMEPARC, T.DESCROPER,"
                                                "V.DESCRTIPVENDA"),
                                 QStringLiteral("FROM TGFCAB C"),
                                 QStringLiteral("JOIN TGFPAR P ON P.CODPARC = C.CODPARC"),
                                 QStringLiteral("JOIN TGFTOP T ON T.CODTIPOPER = C.CODTIPOPER AND C.DHTIPOPER = T.DHALTER"),
                                 QStringLiteral("LEFT JOIN TGFTPV V ON V.CODTIPVENDA = C.CODTIPVENDA"
                                                " AND V.DHALTER = C.DHTIPVENDA"),
                                 QStringLiteral("WHERE C.STATUSNOTA = 'L' AND C.TIPMOV IN ('O', 'C')"),
                                 QStringLiteral("AND C.DTNEG >= :DTREF"),
                                 QStringLiteral("ORDER BY C.DTNEG DESC, C.NUMNOTA")});
  queNotas->setObjectName(QStringLiteral("queNotas"));
  queTOPComp = frmAjusteDeEntrada::Consulta(this, dm, frmAjusteDeEntrada::SqlTOPs("'O', 'C'"));
  queTOPComp->setObjectName(QStringLiteral("queTOPComp"));
  queTOPDev = frmAjusteDeEntrada::Consulta(this, dm, frmAjusteDeEntrada::SqlTOPs("'E'"));
  queTOPDev->setObjectName(QStringLiteral("queTOPDev"));

  // Builds a lookup whose typed key and search list both read the same query: the key field is
  // what Text() holds, the display field is what the user sees beside it.
  auto pesquisa = [this](const char* nome, db::Query* lista, const char* chave, const char* descr) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QString::fromLatin1(nome));
    p->SetLookupField(QString::fromLatin1(chave));
    p->SetLookupDisplay(QString::fromLatin1(descr));
    p->SetLookUpSource(lista);
    p->SetListTableDLG(lista);
    return p;
  };
  // Builds a display-only field. NoFocus makes Tab skip it, so the keyboard goes through the
  // inputs alone.
  auto edit = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  pesNota = pesquisa("pesNota", queNotas, "NUNOTA", "NOMEPARC");
  edtTotalQtd = edit("edtTotalQtd");
  edtTotalItens = edit("edtTotalItens");
  pesTOPComp = pesquisa("pesTOPComp", queTOPComp, "CODTIPOPER", "DESCROPER");
  pesTOPDev = pesquisa("pesTOPDev", queTOPDev, "CODTIPOPER", "DESCROPER");
  calReal = new TCalculadoraEdit(this);
  calReal->setObjectName(QStringLiteral("calReal"));
  edtDiferenca = edit("edtDiferenca");
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), this);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnLimpar = new QPushButton(QStringLiteral("&Limpar"), this);
  btnLimpar->setObjectName(QStringLiteral("btnLimpar"));
  btnGerar = new QPushButton(QStringLiteral("Gerar Aju&ste"), this);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));

  auto* g = new QGridLayout(this);
  int linha = 0;
  auto poe = [&](const char* rotulo, QWidget* w) {
    auto* l = new QLabel(QString::fromUtf8(rotulo), this);
    l->setBuddy(w);
    g->addWidget(l, linha, 0);
    g->addWidget(w, linha++, 1, 1, 3);
  };
  poe("Número da Nota/Pedido (*):", pesNota);
  poe("Peso/Quantidade da Nota:", edtTotalQtd);
  poe("Quantidade de Itens da Nota:", edtTotalItens);
  poe("TOP de Complemento de Entrada (*):", pesTOPComp);
  poe("TOP de Devolução de Entrada (*):", pesTOPDev);
  poe("Peso/Quantidade Real (*):", calReal);
  poe("Diferença (Nota - Real):", edtDiferenca);
  g->addWidget(btnAplicar, linha, 1);
  g->addWidget(btnLimpar, linha, 2);
  g->addWidget(btnGerar, linha, 3);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLimparClick(); }); });
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  connect(calReal, &QLineEdit::editingFinished, this, [this] { Protegido([this] { calRealExit(); }); });
  // Leaving the note lookup while a note can be chosen presses "A&plicar".
  auto* chaveNota = pesNota->EditChave();
  // Chains the exit handler the lookup already had, which still runs first. After a successful
  // apply the lookup is read-only, so leaving it again does not repeat the totals; the Focused()
  // test skips the case where focus is still inside the lookup.
  chaveNota->OnExit = [this, anterior = chaveNota->OnExit] {
    if (anterior) anterior();
    if (!pesNota->ReadOnly() && !pesNota->Focused()) btnAplicarClick();
  };

  // Preferences, lists and the note-choice state.
  QStringList lista;
  // The preferences come back as name=value lines. Names match without regard to case, the value
  // is everything after the first equals sign, and unknown names are ignored.
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, frmAjusteDeEntrada::kForm, lista);
  for (const QString& l : lista) {
    const QString nome = l.section(QLatin1Char('='), 0, 0).trimmed();
    const QString valor = l.section(QLatin1Char('='), 1).trimmed();
    if (nome.compare(QLatin1String("TOPComp"), Qt::CaseInsensitive) == 0) pesTOPComp->SetText(valor);
    if (nome.compare(QLatin1String("TOPDev"), Qt::CaseInsensitive) == 0) pesTOPDev->SetText(valor);
  }
  // TDateTime counts days, so subtracting NroDiasNota moves the date back that many days. A very
  // large setting would give a negative date; it is held at 0, which in practice lists notes of
  // any date. DTREF must be set before queNotas opens.
  TDateTime dtRef = dm_.DataServidor() - ParamComerciais.NroDiasNota;
  if (dtRef < 0) dtRef = 0;
  queNotas->ParamByName(QStringLiteral("DTREF")).SetAsDate(dtRef);
  queNotas->Open();
  EstadoEscolha();
  queTOPComp->Open();
  queTOPDev->Open();
  FormCreate();
}

// The lookups are children of the window and are destroyed by the base class destructor, so their
// texts can still be read here.
TfrmAjusteDeEntrada::~TfrmAjusteDeEntrada() { FormDestroy(); }

void TfrmAjusteDeEntrada::FormDestroy() {
  Protegido([this] {
    dm_.SalvarConfiguracao(dm_.CodUsuLogado, frmAjusteDeEntrada::kForm,
                           {QStringLiteral("TOPComp=") + pesTOPComp->Text().trimmed(),
                            QStringLiteral("TOPDev=") + pesTOPDev->Text().trimmed()});
  });
}

// State in which a note may be chosen: lookup open, "A&plicar" enabled, the other two buttons off.
// btnAplicarClick switches to the opposite state, and the constructor and btnLimparClick come back
// to this one.
void TfrmAjusteDeEntrada::EstadoEscolha() {
  emAjuste_ = false;
  pesNota->SetReadOnly(false);
  pesNota->SetColor(Qt::white);
  btnAplicar->setEnabled(true);
  btnLimpar->setEnabled(false);
  btnGerar->setEnabled(false);
  frmAjusteDeEntrada::Cor(edtDiferenca, palette().color(QPalette::Button));
}

// Entry point for opening the window on a given note. The clear comes first because an adjustment
// in progress leaves the lookup read-only and old totals in the fields; then it applies as if the
// user had pressed the button.
void TfrmAjusteDeEntrada::CarregaNota(qint64 nuNota) {
  raise();
  activateWindow();
  btnLimparClick();
  pesNota->SetText(QString::number(nuNota));
  btnAplicarClick();
}

// Fixes the note and takes its totals. Locking the lookup keeps the totals tied to the number
// shown, since AbreOrigem and Gera read the note number from the lookup again.
void TfrmAjusteDeEntrada::btnAplicarClick() {
  if (pesNota->Text().trimmed().isEmpty()) {
    pesNota->setFocus();
    throw Exception(QStringLiteral("\"Número da Nota/Pedido\" deve ser informado."));
  }
  pesNota->Valida();
  const qint64 nuNota = pesNota->Text().trimmed().toLongLong();
  db::Query tot(nullptr, &dm_.dba);
  // The item filter (SEQUENCIA > 0 and USOPROD other than 'D') must stay the same here, in
  // AbreOrigem and in Gera. Gera recognises the last item by comparing its counter with
  // TOTALITENS, so a different filter in one place would leave the remainder unassigned or assign
  // it too early.
  tot.SQL = QStringList{QStringLiteral("SELECT SUM(QTDNEG) AS TOTALQTDNEG, COUNT(*) * 1.0 AS TOTALITENS FROM TGFITE"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND USOPROD <> 'D'")};
  tot.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  tot.Open();
  totalQtd_ = tot.FieldByName(QStringLiteral("TOTALQTDNEG")).AsFloat();
  totalItens_ = tot.FieldByName(QStringLiteral("TOTALITENS")).AsFloat();
  edtTotalQtd->setText(os::FormatFloat(QStringLiteral("#,##0.0000"), totalQtd_));
  edtTotalItens->setText(os::FormatFloat(QStringLiteral("0"), totalItens_));
  emAjuste_ = true;
  pesNota->SetReadOnly(true);
  pesNota->SetColor(palette().color(QPalette::Button));
  btnAplicar->setEnabled(false);
  btnLimpar->setEnabled(true);
  calReal->setFocus();
}

// Also the last step of btnGerarClick and the first of CarregaNota. The totals go back to 0
// together with the fields, so nothing from the previous note enters the next calculation.
void TfrmAjusteDeEntrada::btnLimparClick() {
  pesNota->SetText(QString());
  edtTotalQtd->clear();
  edtTotalItens->clear();
  calReal->clear();
  edtDiferenca->clear();
  totalQtd_ = totalItens_ = diferenca_ = 0;
  EstadoEscolha();
}

// Computes the difference as note minus real, at 4 decimals. With 100 on the note, a real quantity
// of 98.5 gives 1.5 (cyan, a return) and 103 gives -3 (red, a complement). A difference of 0 keeps
// "Gerar Aju&ste" disabled.
void TfrmAjusteDeEntrada::calRealExit() {
  const double real = calReal->DoubleValue();
  if (real < 0) {
    calReal->setFocus();
    throw Exception(QStringLiteral("\"Peso/Quantidade Real\" não pode ser menor que zero."));
  }
  diferenca_ = Trunca(totalQtd_ - real, 4);
  edtDiferenca->setText(os::FormatFloat(QStringLiteral("#,##0.0000"), diferenca_));
  btnGerar->setEnabled(diferenca_ != 0);
  frmAjusteDeEntrada::Cor(edtDiferenca, diferenca_ == 0 ? palette().color(QPalette::Button)
                    : diferenca_ < 0 ? QColor(Qt::red)
                                     : QColor(Qt::cyan));
}

// Both TOPs are validated even though just one is used, because both are mandatory in the window.
// The zero check repeats the button's own condition for calls that do not come through the button.
void TfrmAjusteDeEntrada::btnGerarClick() {
  pesTOPComp->Valida();
  pesTOPDev->Valida();
  if (diferenca_ == 0) {
    calReal->setFocus();
    throw Exception(QStringLiteral("Não há diferênça para Geração do Ajuste de Entrada."));
  }
  const bool devolucao = diferenca_ >= 0;
  const QString tipo = devolucao ? QStringLiteral("Devolução de Entrada") : QStringLiteral("Complemento de Entrada");
  const int codTop = (devolucao ? pesTOPDev : pesTOPComp)->Text().trimmed().toInt();
  // From here on the quantity is positive and the direction travels in devolucao alone: -3 becomes
  // 3 with devolucao false.
  const double q = std::abs(diferenca_);
  const QString pergunta =
      QStringLiteral("Confirma a Geração do Ajuste de Entrada com uma nota de %1\r\n com a quantidade de \"%2\"?")
          .arg(tipo, os::FormatFloat(QStringLiteral("#0.0000"), q));
  if (ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes) {
    calReal->setFocus();
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  notaGerada_ = 0;
  db::Query cab(nullptr, &dm_.dba), primeiros(nullptr, &dm_.dba), top(nullptr, &dm_.dba);
  // Opens the source before the window is disabled and the transaction begins, so a missing note,
  // item or TOP raises its error with nothing written and the typed data still in place.
  AbreOrigem(cab, primeiros, top, codTop);
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The whole adjustment is one transaction: an error undoes it (t's end,
    // before the message) and only it.
    qint64 nova = 0;
    {
      db::Transaction t(dm_.dba);
      nova = Gera(cab, primeiros, top, codTop, q, devolucao);
      t.Commit();
    }
    // Set after the commit, so notaGerada_ stays 0 when the generation fails.
    notaGerada_ = nova;
    ui::ShowMessage(QStringLiteral("Geração da nota de ajuste terminada com sucesso. Número Único: %1").arg(nova));
  } catch (const std::exception& e) {
    ui::ShowMessage(QStringLiteral("Geração da nota de ajuste foi interrompida pelo erro:\n\r") + MensagemDe(e));
  }
  // Reached after success and after a reported error alike. In both cases the window is cleared,
  // so a new attempt starts by choosing the note again.
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  btnLimparClick();
}

// Opens the three datasets Gera works from and refuses what it could not process. cab is opened
// live because Gera duplicates the header and posts the copy through this same query.
void TfrmAjusteDeEntrada::AbreOrigem(db::Query& cab, db::Query& primeiros, db::Query& top, int codTop) {
  const qint64 nuOrig = pesNota->Text().trimmed().toLongLong();
  cab.RequestLive = true;
  cab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuOrig);
  cab.Open();
  if (cab.IsEmpty()) throw Exception(QStringLiteral("Nota de entrada não encontrada no banco de dados."));
  // Returns one row per product, the one with its lowest SEQUENCIA, in order of first appearance.
  // Gera then reads all the rows of each product, so the new note groups them: with product A in
  // sequences 1 and 3 and B in 2, the originals are visited as 1, 3, 2 and become 1, 2, 3.
  primeiros.SQL = QStringList{
      QStringLiteral("SELECT I.CODPROD, I.SEQUENCIA FROM TGFITE I"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0 AND I.USOPROD <> 'D'"),
      QStringLiteral("AND I.SEQUENCIA = (SELECT MIN(I2.SEQUENCIA) FROM TGFITE I2 WHERE I2.NUNOTA = I.NUNOTA"
                     " AND I2.CODPROD = I.CODPROD AND I2.SEQUENCIA > 0 AND I2.USOPROD <> 'D')"),
      QStringLiteral("ORDER BY I.SEQUENCIA")};
  primeiros.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuOrig);
  primeiros.Open();
  if (primeiros.IsEmpty()) throw Exception(QStringLiteral("Nota de entrada não possui itens."));
  top.SQL = QStringList{QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER"),
                        QStringLiteral("AND DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER)")};
  top.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTop);
  top.Open();
  if (top.IsEmpty()) throw Exception(QStringLiteral("A TOP %1 não existe.").arg(codTop));
  // The items' shares are their part of the note's quantity: a note without
  // quantity cannot be spread.
  if (totalQtd_ == 0) throw Exception(QStringLiteral("Quantidade zero."));
}

// Writes header, items and links to the original, then taxes and financials, and returns the new
// NUNOTA. It opens no transaction of its own: the caller must hold one, and an exception anywhere
// here has to reach it so that the partial note is undone.
qint64 TfrmAjusteDeEntrada::Gera(db::Query& cab, db::Query& primeiros, db::Query& top, int codTop, double q,
                                 bool devolucao) {
  const qint64 nuOrig = pesNota->Text().trimmed().toLongLong();
  // The header: a copy of the adjusted note's.
  const TDateTime agora = dm_.DataHoraServidor();
  // From this call on, cab stands on the copy being inserted, and the assignments below replace
  // what must differ from the original. Fields not assigned keep the original note's values.
  DuplicaRegistro(cab);
  const qint64 nova = dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  if (nova <= 0) throw Exception(QStringLiteral("TGFCABNão conseguimos um código novo para realizar a inclusão."));
  SetaValorCampo(cab.FieldByName(QStringLiteral("NUNOTA")), nova);
  SetaValorCampo(cab.FieldByName(QStringLiteral("NUMNOTA")), 0);
  SetaValorCampo(cab.FieldByName(QStringLiteral("STATUSNOTA")), QStringLiteral("A"));
  SetaValorCampo(cab.FieldByName(QStringLiteral("CODTIPOPER")), codTop);
  // A TOP version is identified by CODTIPOPER and DHALTER together, so both are written from the
  // same top row; queNotas joins on this pair.
  SetaValorCampo(cab.FieldByName(QStringLiteral("DHTIPOPER")), top.FieldByName(QStringLiteral("DHALTER")).Value());
  SetaValorCampo(cab.FieldByName(QStringLiteral("TIPMOV")), top.FieldByName(QStringLiteral("TIPMOV")).Value());
  SetaValorCampo(cab.FieldByName(QStringLiteral("PESO")), 0);
  SetaValorCampo(cab.FieldByName(QStringLiteral("PESOBRUTO")), 0);
  SetaValorCampo(cab.FieldByName(QStringLiteral("CODUSU")), dm_.CodUsuLogado);
  cab.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
  cab.Post();

  // The items: the difference in proportion to each item's quantity, the
  // last item taking what is left.
  db::Query doProduto(nullptr, &dm_.dba);
  doProduto.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA FROM TGFITE"),
                              QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND SEQUENCIA > 0"
                                             " AND USOPROD <> 'D' ORDER BY SEQUENCIA")};
  db::Query item(nullptr, &dm_.dba);
  item.RequestLive = true;
  item.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  int contador = 0;
  double restante = q;
  for (primeiros.First(); !primeiros.Eof(); primeiros.Next()) {
    doProduto.Close();
    doProduto.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuOrig);
    doProduto.ParamByName(QStringLiteral("CODPROD"))
        .SetAsInteger(primeiros.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    doProduto.Open();
    for (doProduto.First(); !doProduto.Eof(); doProduto.Next()) {
      const qint64 seqOrig = doProduto.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
      item.Close();
      item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuOrig);
      item.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqOrig);
      item.Open();
      // Quantity and unit price are read while item still stands on the original row, because
      // after DuplicaRegistro the fields belong to the copy.
      const double qtdOrig = item.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
      const double vlrUnit = item.FieldByName(QStringLiteral("VLRUNIT")).AsFloat();
      DuplicaRegistro(item);
      ++contador;
      double qtd;
      // Shares are cut at 4 decimals, so their sum can fall short of q; the last item closes the
      // gap. For quantities 10, 20 and 30 and q = 1, the first gets 0.1666 (0.8334 left), the
      // second 0.3333 (0.5001 left) and the last 0.5001, which adds up to exactly 1.
      if (contador == static_cast<int>(totalItens_)) {
        qtd = restante;
      } else {
        qtd = Trunca(qtdOrig / totalQtd_ * q, 4);
        // Rounding the remainder at each step keeps binary floating-point residue from building up
        // and ending in the last item's quantity.
        restante = Arredonda(restante - qtd, 4);
      }
      SetaValorCampo(item.FieldByName(QStringLiteral("NUNOTA")), nova);
      // The new note is numbered 1, 2, 3 without gaps, whatever the original sequences were;
      // seqOrig keeps the original number for the TGFVAR link.
      SetaValorCampo(item.FieldByName(QStringLiteral("SEQUENCIA")), contador);
      SetaValorCampo(item.FieldByName(QStringLiteral("STATUSNOTA")), QStringLiteral("A"));
      SetaValorCampo(item.FieldByName(QStringLiteral("PENDENTE")), top.FieldByName(QStringLiteral("PENDENTE")).Value());
      SetaValorCampo(item.FieldByName(QStringLiteral("QTDNEG")), qtd);
      // Recalculated from the original unit price, which the copy keeps: 12.50 times 0.5001 gives
      // 6.25.
      SetaValorCampo(item.FieldByName(QStringLiteral("VLRTOT")), Arredonda(vlrUnit * qtd, 2));
      SetaValorCampo(item.FieldByName(QStringLiteral("CODUSU")), dm_.CodUsuLogado);
      item.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
      DmEst().DefineAtualEstoque(top, item, cab);
      // Read after DefineAtualEstoque and just before the post, so the TGFVAR row carries the same
      // status the item is posted with.
      const QString status = item.FieldByName(QStringLiteral("STATUSNOTA")).AsString();
      item.Post();
      // Links each new item to the one it adjusts. A return records its quantity as QTDATENDIDA
      // against the original item; a complement records 0, so the link exists without consuming
      // any of the original quantity.
      dm_.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                         " ORDEMPROD, STATUSNOTA)"
                         " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA, NULL, NULL,"
                         " :STATUSNOTA)"),
          {{QStringLiteral("NUNOTA"), conv::Int(nova)},
           {QStringLiteral("SEQUENCIA"), conv::Int(contador)},
           {QStringLiteral("NUNOTAORIG"), conv::Int(nuOrig)},
           {QStringLiteral("SEQUENCIAORIG"), conv::Int(seqOrig)},
           {QStringLiteral("QTDATENDIDA"), conv::Num(devolucao ? qtd : 0)},
           {QStringLiteral("STATUSNOTA"), conv::Txt(status)}});
    }
  }

  // Has to stay after the loop, when the header and all the items have been posted under the new
  // number.
  RegistroDmNumeracao::Instancia().CalculaICMS(nova, 1);
  // ATUALFIN of the TOP decides whether the note has financial entries: 0 skips them, and another
  // value is handed on as it is. TIPATUALFIN "P" is passed as "S" and anything else as "N".
  const int atualFin = static_cast<int>(top.FieldByName(QStringLiteral("ATUALFIN")).AsInteger());
  if (atualFin != 0)
    RegistroDmGeraFin::Nova()->GeraFinanceiro(
        nova, atualFin, 0,
        top.FieldByName(QStringLiteral("TIPATUALFIN")).AsString() == QLatin1String("P") ? QStringLiteral("S")
                                                                                       : QStringLiteral("N"));
  return nova;
}
