// The write-off window's closing of a title kept in another currency: the
// tab "Fechamento Baixa/Moeda" (the quotation chosen among the currency's,
// the value paid typed in either currency), the currency-value edit of a
// payment through an account kept in a currency, and the checks and values
// of such a payment handed to the posting.
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/dadosforms.h"
#include "platform/Erros.h"
#include "platform/os/Regional.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "finance/settlement/moedaBaixa.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace {

// Every value of the tab is shown with two decimals and no thousands mark,
// so that ValorDoTexto reads back what it shows.
QString DuasCasas(Decimal v) { return v.TextoRegional(2, false); }

// Text that can't be read counts as zero. Handlers that must refuse bad input call ValorDoTexto
// themselves and test the result.
Decimal Lido(const QLineEdit* e) { return moedaBaixa::ValorDoTexto(e->text()).value_or(Decimal()); }

// A quotation with the places it has (two at least).
QString TextoCotacao(Decimal v) {
  // Rounded to six places, then trailing zeros go until two places are left: 5.250000 becomes
  // 5.25, 5.123400 becomes 5.1234 and 5.000000 becomes 5.00.
  QString t = v.ArredondaLonge(6).Texto(6);
  while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 3) t.chop(1);
  // The regional separator goes in last, because the trimming above looks for the point.
  return t.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
}

// A plain number, without fixed places.
QString TextoSimples(Decimal v) { return v.Texto().replace(QLatin1Char('.'), os::Regional().DecimalSeparator); }

// Runs a step after the event's own.
void Encadeia(db::DataSetEvent& evento, std::function<void(db::DataSet&)> passo) {
  // The handler already there is copied into the new one and runs first. Assigning the event
  // directly afterwards would drop the whole chain.
  evento = [antes = evento, passo](db::DataSet& ds) {
    if (antes) antes(ds);
    passo(ds);
  };
}

// Runs a step when the control gets the focus.
class FiltroEntrada : public QObject {
 public:
  // The filter is a child of the control it watches and is destroyed with it, so callers need not
  // keep the pointer.
  FiltroEntrada(QObject* controle, std::function<void()> passo) : QObject(controle), passo_(std::move(passo)) {
    controle->installEventFilter(this);
  }
  // Returning false lets the control go on to handle the event itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) Protegido([this] { passo_(); });
    return false;
  }

 private:
  std::function<void()> passo_;
};

// Runs `passo` whenever the field's value changes (the link tells every
// change of the row; only a new value of this field counts).
void AoMudar(QObject* dono, db::DataSet* ds, const char* campo, std::function<void()> passo) {
  auto* l = new TLigacaoCampo(dono);
  // Empty until the first notice, so the first value seen on an active link counts as a change
  // even when it is null. It is shared because copies of the handler must see the same memory.
  auto visto = std::make_shared<std::optional<QVariant>>();
  l->OnDataChange = [l, visto, passo] {
    const db::Field* f = l->Field();
    // An inactive link is remembered as null, so a value that returns after such a notice counts
    // as new.
    const QVariant v = f && l->Ativo() ? f->Value() : QVariant();
    if (visto->has_value() && **visto == v) return;
    *visto = v;
    // The new value is already remembered here, so a step that causes another notice for the same
    // value does not run itself again.
    if (f && l->Ativo()) passo();
  };
  // The handler is set before the link is attached, so notices raised while attaching reach it.
  l->SetDataSet(ds);
  l->SetDataField(QLatin1String(campo));
}

}  // namespace

// Builds the currency tab and ties it to the window's datasets. The page is only created here;
// SetFechamentoMoeda adds it to the tab control. The panel, grid, edits and queries used below
// must exist already, because handlers are attached to them.
void TfrmBaixa::MontaAbaMoeda() {
  queCotacao = new db::Query(this, &DmTSI().dba);
  queCotacao->setObjectName(QStringLiteral("queCotacao"));
  // Newest quotation first, which is also the order of the drop-down list.
  queCotacao->SQL = {QStringLiteral("SELECT CODMOEDA, DTMOV, COTACAO FROM TSICOT COT WHERE COT.CODMOEDA = :CODMOEDA"
                                    " ORDER BY COT.DTMOV DESC")};

  pgcMovimentos = new QTabWidget(pnlCentro);
  pgcMovimentos->setObjectName(QStringLiteral("pgcMovimentos"));
  tabFechamentoMoeda = new QWidget(pgcMovimentos);
  tabFechamentoMoeda->setObjectName(QStringLiteral("tabFechamentoMoeda"));
  auto* grade = new QGridLayout(tabFechamentoMoeda);
  grade->setContentsMargins(8, 6, 8, 6);
  grade->setHorizontalSpacing(10);
  auto edita = [this](const char* nome, bool leitura) {
    auto* e = new QLineEdit(tabFechamentoMoeda);
    e->setObjectName(QLatin1String(nome));
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(120);
    e->setReadOnly(leitura);
    if (leitura) {
      QPalette p = e->palette();
      p.setColor(QPalette::Base, e->palette().color(QPalette::Button));
      e->setPalette(p);
    }
    return e;
  };
  calMoedaNegoc = edita("calMoedaNegoc", true);
  calDesdobMoedaNegoc = edita("calDesdobMoedaNegoc", true);
  calVlrDesdobOriginal = edita("calVlrDesdobOriginal", true);
  pesMoedaBaixa = new QComboBox(tabFechamentoMoeda);
  pesMoedaBaixa->setObjectName(QStringLiteral("pesMoedaBaixa"));
  pesMoedaBaixa->setEditable(true);
  // A typed quotation is never added to the list; pesMoedaBaixaExit checks it against the recorded
  // ones.
  pesMoedaBaixa->setInsertPolicy(QComboBox::NoInsert);
  pesMoedaBaixa->lineEdit()->setAlignment(Qt::AlignRight);
  pesMoedaBaixa->setMinimumWidth(120);
  calDesdobMoedaAtual = edita("calDesdobMoedaAtual", true);
  calDesdobAtual = edita("calDesdobAtual", true);
  calMoedaVariacao = edita("calMoedaVariacao", true);
  calVariacaoDesdob = edita("calVariacaoDesdob", true);
  calMoedaBaixa = edita("calMoedaBaixa", false);
  calDesdobBaixa = edita("calDesdobBaixa", false);
  const QStringList colunas{QStringLiteral("Vlr Moeda"), QStringLiteral("Vlr Desdob. Moeda"), QStringLiteral("Desdobramento")};
  for (int c = 0; c < colunas.size(); ++c) {
    auto* t = new QLabel(colunas[c], tabFechamentoMoeda);
    t->setAlignment(Qt::AlignCenter);
    grade->addWidget(t, 0, c + 1);
  }
  const QStringList linhas{QStringLiteral("Vlr Negociação:"), QStringLiteral("Vlr Atual:"), QStringLiteral("Variação Cambial:"),
                           QStringLiteral("Vlr Baixa:")};
  // One row per line label and one column per heading; nullptr leaves the cell empty.
  const QList<QList<QWidget*>> celulas{{calMoedaNegoc, calDesdobMoedaNegoc, calVlrDesdobOriginal},
                                       {pesMoedaBaixa, calDesdobMoedaAtual, calDesdobAtual},
                                       {calMoedaVariacao, nullptr, calVariacaoDesdob},
                                       {nullptr, calMoedaBaixa, calDesdobBaixa}};
  for (int l = 0; l < linhas.size(); ++l) {
    grade->addWidget(new QLabel(linhas[l], tabFechamentoMoeda), l + 1, 0);
    for (int c = 0; c < 3; ++c)
      if (QWidget* w = celulas[l][c]) grade->addWidget(w, l + 1, c + 1);
  }
  grade->setColumnStretch(4, 1);
  // The tabs go just above the title grid. When the grid is not directly in this layout indexOf
  // gives -1, and qMax turns that into the top position, since a negative index would append at
  // the end.
  if (auto* caixa = qobject_cast<QVBoxLayout*>(pnlCentro->layout()))
    caixa->insertWidget(qMax(0, caixa->indexOf(static_cast<QWidget*>(GridTitulos))), pgcMovimentos);
  pgcMovimentos->hide();

  // The tab's handlers.
  auto protegido = [this](void (TfrmBaixa::*passo)()) { return [this, passo] { Protegido([&] { (this->*passo)(); }); }; };
  connect(pesMoedaBaixa, QOverload<int>::of(&QComboBox::activated), this, protegido(&TfrmBaixa::pesMoedaBaixaExit));
  // Picking from the list and leaving the edit may both call the handler for one choice. The
  // second call finds the title already at that quotation and converts nothing.
  connect(pesMoedaBaixa->lineEdit(), &QLineEdit::editingFinished, this, protegido(&TfrmBaixa::pesMoedaBaixaExit));
  connect(calDesdobBaixa, &QLineEdit::editingFinished, this, protegido(&TfrmBaixa::calDesdobBaixaExit));
  connect(calMoedaBaixa, &QLineEdit::editingFinished, this, protegido(&TfrmBaixa::calMoedaBaixaExit));

  // What the window loads and computes reaches the tab.
  Encadeia(queBaixa->AfterOpen, [this](db::DataSet& ds) {
    if (!FechamentoMoeda || ds.IsEmpty()) return;
    calVlrDesdobOriginal->setText(DuasCasas(conv::QuantiaLonge(ds, "VLRDESDOB", 6)));
    // Cleared first because calMoedaNegocChange keeps a nonzero amount: without this the previous
    // title's currency value would stay on the tab.
    calDesdobMoedaNegoc->clear();
    calMoedaNegocChange();
    queCotacao->Close();
    queCotacao->ParamByName(QStringLiteral("CODMOEDA")).SetAsInteger(ds.FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
    queCotacao->Open();
    const QSignalBlocker b(pesMoedaBaixa);
    pesMoedaBaixa->clear();
    for (queCotacao->First(); !queCotacao->Eof(); queCotacao->Next()) {
      pesMoedaBaixa->addItem(TextoCotacao(Decimal::De(queCotacao->FieldByName(QStringLiteral("COTACAO")).AsFloat())));
      pesMoedaBaixa->setItemData(pesMoedaBaixa->count() - 1,
                                 os::DateToStr(queCotacao->FieldByName(QStringLiteral("DTMOV")).AsDateTime()), Qt::ToolTipRole);
    }
    // Filling an empty combo selects its first item, the newest quotation, so the title's own
    // quotation is put back in the edit.
    pesMoedaBaixa->setEditText(TextoCotacao(conv::QuantiaLonge(ds, "VLRMOEDABAIXA", 6)));
  });
  // The window sets the write-off quotation of a variable-currency title
  // (from 0, on the values as stored): the title's values follow it.
  auto* cotacaoBaixa = new TLigacaoCampo(this);
  // The quotation at the last notice, starting at zero and shared by all calls of the handler
  // below.
  auto anterior = std::make_shared<Decimal>();
  cotacaoBaixa->OnDataChange = [this, cotacaoBaixa, anterior] {
    const db::Field* f = cotacaoBaixa->Field();
    if (!f || !cotacaoBaixa->Ativo()) return;
    const Decimal nova = conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6);
    // The memory moves on with every notice of an active link, including those the tests below
    // ignore.
    const Decimal antes = *anterior;
    *anterior = nova;
    // Only a step from zero to a positive quotation converts here: 0 to 5.20 does, 5.20 to 5.30
    // does not. A later choice on the tab is converted by pesMoedaBaixaChange, which raises
    // CarregandoMoeda while it writes the field.
    if (!antes.Zero() || !(nova > Decimal()) || CarregandoMoeda || !conv::EmEdicao(*queBaixa)) return;
    const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
    const Decimal negociacao = conv::QuantiaLonge(*queBaixa, "VLRMOEDA", 6);
    // Conversion needs a positive negotiation quotation as its base and a variable currency;
    // titles tied to an index keep their values.
    if (codMoeda == 0 || !(negociacao > Decimal()) || !dmTGF().MoedaVariavel(codMoeda)) return;
    // All values are read before the first is written, so handlers fired by the writes cannot
    // alter what is still to be converted.
    QMap<QString, Decimal> campos;
    for (const QString& c : moedaBaixa::CamposConvertidos())
      if (queBaixa->FindField(c)) campos[c] = conv::QuantiaLonge(*queBaixa, c.toLatin1().constData(), 6);
    moedaBaixa::ConverteValoresMoeda(campos, nova, negociacao);
    for (auto it = campos.cbegin(); it != campos.cend(); ++it) queBaixa->FieldByName(it.key()).SetAsFloat(it.value().Valor());
  };
  cotacaoBaixa->SetDataSet(queBaixa);
  cotacaoBaixa->SetDataField(QStringLiteral("VLRMOEDABAIXA"));
  AoMudar(this, queBaixa, "VLRMOEDA", [this] { calMoedaNegocChange(); });
  AoMudar(this, queBaixa, "VLRMOEDABAIXA", [this] {
    if (!FechamentoMoeda) return;
    // Signals of the lookup are held back while it merely shows the title's quotation.
    const QSignalBlocker b(pesMoedaBaixa);
    pesMoedaBaixa->setEditText(TextoCotacao(conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6)));
    calMoedaVariacao->setText(TextoSimples(conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6) - Lido(calMoedaNegoc)));
  });
  AoMudar(this, queBaixa, "VLRBAIXA", [this] {
    // The two exit handlers of the paid values raise CarregandoMoeda while they pass the value on,
    // so a change of VLRBAIXA then does not overwrite the current value or what the user typed.
    if (!FechamentoMoeda || CarregandoMoeda) return;
    calDesdobAtual->setText(DuasCasas(conv::QuantiaLonge(*queBaixa, "VLRBAIXA", 6)));
    calDesdobAtualChange();
  });

  // A new write-off date changes how many days early the title is paid, and with that the index
  // discount.
  AoMudar(this, queBaixa, "DHBAIXA", [this] { AplicaDescontoIndice(); });

  // The currency-value edit of an account kept in a currency.
  Encadeia(queCta->AfterOpen, [this](db::DataSet&) { queCtaAfterOpen(); });
  calMoeda->OnExit = [this] { calMoedaExit(); };
  // Entering remembers the quotation and leaving compares with it, so both handlers are needed.
  new FiltroEntrada(calMoeda, [this] { calMoedaEnter(); });

  // The bank movement row's post (frmBaixaAux.cpp), whose currency step the
  // posting runs.
  Encadeia(queMBC->BeforePost, [this](db::DataSet&) { queMBCBeforePost(); });
  Encadeia(queMBC->AfterPost, [this](db::DataSet&) { queMBCAfterPost(); });
}

// May be called before the tab is built: the flag is kept and the display part is skipped.
void TfrmBaixa::SetFechamentoMoeda(bool valor) {
  FechamentoMoeda = valor;
  if (!pgcMovimentos) return;
  const int i = pgcMovimentos->indexOf(tabFechamentoMoeda);
  if (valor && i < 0) pgcMovimentos->addTab(tabFechamentoMoeda, QStringLiteral("Fechamento Baixa/Moeda"));
  // removeTab takes the page out without deleting it, so the same widget can be added again later.
  if (!valor && i >= 0) pgcMovimentos->removeTab(i);
  // With no page left the whole tab control disappears.
  pgcMovimentos->setVisible(pgcMovimentos->count() > 0);
  // The value paid is typed on the tab.
  ediVlrBaixa->setEnabled(!valor);
  QPalette p = ediVlrBaixa->palette();
  p.setColor(QPalette::Base, valor ? ediVlrBaixa->palette().color(QPalette::Button) : QColor(Qt::white));
  ediVlrBaixa->setPalette(p);
  if (valor) pgcMovimentos->setCurrentWidget(tabFechamentoMoeda);
}

// Shows the negotiation quotation and, when still missing, the title's original value in its
// currency.
void TfrmBaixa::calMoedaNegocChange() {
  const Decimal vlrMoeda = conv::QuantiaLonge(*queBaixa, "VLRMOEDA", 6);
  calMoedaNegoc->setText(DuasCasas(vlrMoeda));
  if (!FechamentoMoeda || !(vlrMoeda > Decimal())) return;
  // A nonzero amount is kept, so later changes of VLRMOEDA don't recompute it; the AfterOpen step
  // clears it for each title loaded.
  if (!calDesdobMoedaNegoc->text().isEmpty() && !Lido(calDesdobMoedaNegoc).Zero()) return;
  // An original value of 1040.00 at a quotation of 5.20 shows 200.00. The test for a positive
  // quotation above also keeps this from dividing by zero.
  calDesdobMoedaNegoc->setText(DuasCasas(Lido(calVlrDesdobOriginal).Dividido(vlrMoeda).Arredonda(2)));
}

// Accepts the text only when CotacaoExiste confirms it for the title's currency and the day of the
// write-off, the time of day being cut off.
void TfrmBaixa::pesMoedaBaixaExit() {
  const std::optional<Decimal> cotacao = moedaBaixa::ValorDoTexto(pesMoedaBaixa->currentText());
  const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  const TDateTime data = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  if (!cotacao || !moedaBaixa::CotacaoExiste(DmTSI().dba, codMoeda, *cotacao, data)) {
    // The title keeps its quotation; the lookup shows it again.
    {
      const QSignalBlocker b(pesMoedaBaixa);
      pesMoedaBaixa->setEditText(TextoCotacao(conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6)));
    }
    // The focus goes back before the exception, since nothing after the throw runs.
    pesMoedaBaixa->setFocus();
    throw Exception(QStringLiteral("Selecione uma Cotação existente."));
  }
  // An unchanged quotation is not applied again, so merely passing through the field does not
  // recompute amounts the user may have adjusted.
  if (*cotacao != conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6).Arredonda(6)) pesMoedaBaixaChange();
}

// Writes the new quotation, converts the title's values to it, and then recomputes interest and
// the other amounts for the days overdue.
void TfrmBaixa::pesMoedaBaixaChange() {
  const Decimal cotacao = moedaBaixa::ValorDoTexto(pesMoedaBaixa->currentText()).value_or(Decimal());
  if (!CarregandoMoeda) {
    if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
    {
      // Raised only around the write of VLRMOEDABAIXA, so the link handler that converts from a
      // zero quotation does not convert the values a second time. It is down again before
      // CalculaValores, whose changes of VLRBAIXA must reach the tab; the destructor lowers it
      // even when the write throws.
      CarregandoMoeda = true;
      struct Fim {
        bool& f;
        ~Fim() { f = false; }
      } fim{CarregandoMoeda};
      queBaixa->FieldByName(QStringLiteral("VLRMOEDABAIXA")).SetAsFloat(cotacao.Valor());
    }
    // VLRDESDOB is converted from its loaded value, the others from their
    // current ones.
    QMap<QString, Decimal> campos;
    for (const QString& c : moedaBaixa::CamposConvertidos())
      if (queBaixa->FindField(c)) campos[c] = conv::QuantiaLonge(*queBaixa, c.toLatin1().constData(), 6);
    // A second choice of quotation thus starts from the loaded value again instead of converting
    // the result of the first.
    campos[QStringLiteral("VLRDESDOB")] = VlrDesdobOrig;
    moedaBaixa::ConverteValoresMoeda(campos, cotacao, conv::QuantiaLonge(*queBaixa, "VLRMOEDA", 6));
    for (auto it = campos.cbegin(); it != campos.cend(); ++it) queBaixa->FieldByName(it.key()).SetAsFloat(it.value().Valor());
    // The difference of two dates is in days. Due on the 10th and paid on the 13th gives 3; paid
    // on the 8th gives -2, which is passed on as 0.
    const double dias = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime()) -
                        os::DateOf(queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime());
    CalculaValores(dias > 0 ? static_cast<int>(std::nearbyint(dias)) : 0);
  }
  calMoedaVariacao->setText(TextoSimples(cotacao - Lido(calMoedaNegoc)));
}

// Derives the rest of the tab from the current value and proposes that value as the one to pay, in
// both currencies.
void TfrmBaixa::calDesdobAtualChange() {
  const Decimal cotacao = conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6);
  // A current value of 1060.00 at 5.30 shows 200.00. Without a positive quotation the previous
  // currency amount stays.
  if (cotacao > Decimal()) calDesdobMoedaAtual->setText(DuasCasas(Lido(calDesdobAtual).Dividido(cotacao).Arredonda(2)));
  calDesdobBaixa->setText(calDesdobAtual->text());
  calMoedaBaixa->setText(calDesdobMoedaAtual->text());
  // With an original value of 1040.00, a current value of 1060.00 shows a variation of 20.00; a
  // fall shows as negative.
  calVariacaoDesdob->setText(DuasCasas(Lido(calDesdobAtual) - Lido(calVlrDesdobOriginal)));
}

// The value typed in reais leads: the currency amount follows it and the window gets the typed
// value.
void TfrmBaixa::calDesdobBaixaExit() {
  const std::optional<Decimal> valor = moedaBaixa::ValorDoTexto(calDesdobBaixa->text());
  if (!valor) throw Exception(QStringLiteral("\"%1\" não é um valor válido.").arg(calDesdobBaixa->text()));
  // When no conversion is possible the currency amount stays as it was, and the typed value is
  // still passed on.
  if (const auto emMoeda = moedaBaixa::ValorEmMoeda(*valor, conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6)))
    calMoedaBaixa->setText(DuasCasas(*emMoeda));
  calDesdobBaixa->setText(DuasCasas(*valor));
  // A negative value keeps its sign: the confirmation refuses it.
  CarregandoMoeda = true;
  // Lowers the flag when the method ends, also when DefineValorBaixa throws; left raised, it would
  // stop the tab from following the title.
  struct Fim {
    bool& f;
    ~Fim() { f = false; }
  } fim{CarregandoMoeda};
  DefineValorBaixa(*valor);
}

// The counterpart of calDesdobBaixaExit: the amount typed in the currency leads and the value in
// reais follows.
void TfrmBaixa::calMoedaBaixaExit() {
  const std::optional<Decimal> valor = moedaBaixa::ValorDoTexto(calMoedaBaixa->text());
  if (!valor) throw Exception(QStringLiteral("\"%1\" não é um valor válido.").arg(calMoedaBaixa->text()));
  if (const auto emReais = moedaBaixa::ValorEmReais(*valor, conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6)))
    calDesdobBaixa->setText(DuasCasas(*emReais));
  calMoedaBaixa->setText(DuasCasas(*valor));
  CarregandoMoeda = true;
  struct Fim {
    bool& f;
    ~Fim() { f = false; }
  } fim{CarregandoMoeda};
  // The window works in reais, so it gets the converted value as shown, already at two decimals.
  // Without a conversion that is the value the edit held before.
  DefineValorBaixa(Lido(calDesdobBaixa));
}

// Decides whether the currency-value edit is shown, each time the list of accounts is opened.
void TfrmBaixa::queCtaAfterOpen() {
  bool emMoeda = false;
  // Rows are read by index, which leaves the current account where it is, and the search stops at
  // the first account with a currency.
  for (int i = 0; i < queCta->RecordCount() && !emMoeda; ++i)
    emMoeda = queCta->TextAt(i, queCta->FieldByName(QStringLiteral("CODMOEDA")).Index(), false).trimmed().toLongLong() != 0;
  const int codMoeda = queBaixa->Active() ? static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger()) : 0;
  // A title's currency that is not variable is an index. Such a title hides the edit even when
  // some account is in a currency; a title with CODMOEDA 0 shows it.
  const bool indice = codMoeda != 0 && !dmTGF().MoedaVariavel(codMoeda);
  const bool mostra = emMoeda && !indice;
  calMoeda->setVisible(mostra);
  // The label follows the edit, found as the one whose buddy it is.
  for (QLabel* l : pnlCentro->findChildren<QLabel*>())
    if (l->buddy() == calMoeda) l->setVisible(mostra);
}

void TfrmBaixa::calMoedaEnter() { CotacaoLembrada = conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6); }

void TfrmBaixa::calMoedaExit() {
  // Read before AtualizaCotacaoBaixa, so the comparison below rests on the quotation the edit
  // left, whatever that call does to the field.
  const Decimal digitada = conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6);
  AtualizaCotacaoBaixa();
  // Amounts are recomputed here only for a title without a currency and only when the quotation
  // changed since calMoedaEnter.
  if (queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger() != 0 || digitada == CotacaoLembrada) return;
  const double dias = os::DateOf(queBaixa->FieldByName(QStringLiteral("DHBAIXA")).AsDateTime()) -
                      os::DateOf(queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime());
  try {
    CalculaValores(dias > 0 ? static_cast<int>(std::nearbyint(dias)) : 0);
  } catch (const Exception&) {
    // The amounts stay marked invalid until a recomputation succeeds.
  }
}

// An account not found in queCta is checked as one without a currency. The rules themselves are in
// moedaBaixa; this method gathers the two currencies, whether the title's is an index, and the
// quotation.
void TfrmBaixa::ValidaContaMoeda() {
  int codMoedaConta = 0;
  if (LocalizaRegistro(*queCta, QStringLiteral("CODCTABCOINT"), ContaBaixa()))
    codMoedaConta = static_cast<int>(queCta->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  moedaBaixa::ValidaContaMoeda(codMoedaConta, codMoeda, codMoeda != 0 && !dmTGF().MoedaVariavel(codMoeda),
                               conv::QuantiaLonge(*queBaixa, "VLRMOEDABAIXA", 6));
}

// A null quotation gets no entry at all, so the posting can tell it from a typed zero. VLRDESDOB
// is handed over only for a title in a currency, rounded to two decimals.
void TfrmBaixa::LancamentoMoeda(lancamentoBaixa::TLancamentoBaixa& l) const {
  // The quotations the window settled, and a title in a currency with its
  // value converted at the write-off quotation.
  for (const char* c : {"VLRMOEDA", "VLRMOEDABAIXA"})
    if (const db::Field* f = queBaixa->FindField(QLatin1String(c)); f && !f->IsNull())
      l.ValoresDigitados[QLatin1String(c)] = conv::QuantiaLonge(*queBaixa, c, 6);
  if (queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger() != 0)
    l.ValoresDigitados[QStringLiteral("VLRDESDOB")] = conv::QuantiaLonge(*queBaixa, "VLRDESDOB", 6).Arredonda(2);
}

// Gives an index title paid before its due date the discount for paying early. It applies only
// with DescontoMoeda on and a write-off date present.
void TfrmBaixa::AplicaDescontoIndice() {
  const db::Field& dhBaixa = queBaixa->FieldByName(QStringLiteral("DHBAIXA"));
  const int codMoeda = static_cast<int>(queBaixa->FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  if (!DescontoMoeda || dhBaixa.IsNull() || codMoeda == 0 || dmTGF().MoedaVariavel(codMoeda)) return;
  const TDateTime data = os::DateOf(dhBaixa.AsDateTime());
  const TDateTime dtVenc = os::DateOf(queBaixa->FieldByName(QStringLiteral("DTVENC")).AsDateTime());
  // Whole days count: due on the 20th and paid on the 15th leaves 5 and goes on; paid on the 20th
  // or later leaves the discount untouched.
  if (std::lround(dtVenc - data) <= 0) return;
  // Computed from the values loaded with the title, so changing the date several times does not
  // pile one discount on another.
  if (const auto desconto = moedaBaixa::DescontoIndice(DmTSI().dba, codMoeda, data, dtVenc, VlrDesdobOrig, VlrDescOrig)) {
    if (!conv::EmEdicao(*queBaixa)) queBaixa->Edit();
    queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(desconto->Valor());
  }
  // Runs even when no index discount was found, so the window handles the discount field as if the
  // user had just left it.
  ediVlrDescExit();
}
