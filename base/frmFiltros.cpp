/*
 * Builds the filters a user sets on a query and applies them. TforFiltros edits condition lines in
 * memFiltros and keeps them in the TSIIMP row of the screen's key or, in text mode, in memory. To
 * apply them, the memo's lines go to TfrmFRVar, which asks for the values of "?" marks and
 * bracketed names and writes the answers into condicao_; montaWhere_ then makes the SQL conditions
 * and parameters from condicao_. One of the Inicializa methods has to run first, and a method that
 * builds the conditions has to run before AplicaFiltroQuery or SetaDatas.
 */
#include "base/frmFiltros.h"

#include "base/report/funcoesRelatorio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/menuEdicao.h"
#include "base/sqltexto.h"
#include "base/tovPnl.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"
#include "platform/os/TextosConversao.h"

namespace {

// Every line that is not blank or a comment must read as one condition.
void ValidaLinhas(const QStringList& linhas) {
  // The value LeLinhaFiltro returns is dropped, so a line that does not read can stop the caller
  // only through an exception. Callers run this before they store or show the lines, and a bad
  // line then leaves the earlier text in place.
  for (const QString& l : linhas)
    if (!LinhaIgnorada(l)) LeLinhaFiltro(l, true);
}

// Fixed choices for fields recognised by their display label, as entries of the form
// label@option=value. The list is built once, at the first call; TforFiltros copies it into
// opcoes_ and adds its own entries to the copy, so the shared list stays as built.
const QStringList& OpcoesIniciais() {
  static const QStringList o = [] {
    QStringList r;
    const QString simNao = QStringLiteral("Sim='S'|Não='N'");
    const QString recDesp = QStringLiteral("Receita=1|Despesa=-1|Renegociação=0");
    const QList<QPair<QString, QString>> t = {
        {QStringLiteral("Autorizado"), simNao}, {QStringLiteral("Rateado"), simNao},
        {QStringLiteral("Provisão"), simNao}, {QStringLiteral("ISS Retido"), simNao},
        {QStringLiteral("Rec\\Desp"), recDesp}, {QStringLiteral("Receita\\Despesa"), recDesp},
        {QStringLiteral("Rec.Desp."), recDesp}, {QStringLiteral("Conciliado"), simNao},
        {QStringLiteral("Ok"), simNao}, {QStringLiteral("Ativo"), simNao}, {QStringLiteral("Ativa"), simNao},
        {QStringLiteral("Pendente"), simNao},
        {QStringLiteral("Confirmada"), QStringLiteral("Confirmada='L'|AConfirmar='A'")},
        {QStringLiteral("Tipo"), QStringLiteral("Aplicação='A'|Depósito='D'|Estoque='E'|Financeiro='F'|Resgate='R'|"
                                                "Saque='S'|Transferência='T'")},
        {QStringLiteral("Tipo de Marcação de Cheque"),
         QStringLiteral("Nominal ao fornecedor='A'|Agrupar nominal ao fornecedor='B'|Nominal ao bco de pagto='C'|"
                        "Agrupar nominal ao bco de pagto='D'|Não nominal='E'|Agrupar não nominal='F'|"
                        "Nominal ao histórico='G'|Agrupar nominal ao histórico='H'|Sem emitir cheque='I'|"
                        "Nominal à empresa='J'|Agrupar nominal à empresa='K'")},
        {QStringLiteral("Usado como"),
         QStringLiteral("Serviço='S'|Matéria Prima='M'|Consumo='C'|Revenda='R'|Terceiros='T'|"
                        "Venda (Fabricação Própria)='V'|Brinde (NF)='F'|Brinde='B'|Revenda (por Fórmula)='D'|"
                        "Imobilizado='I'")}};
    // One entry per option: "Autorizado" with "Sim='S'|Não='N'" gives "Autorizado@Sim='S'" and
    // "Autorizado@Não='N'". chkVariavelClick splits them again at "@" and "=", so a label or an
    // option name must not contain those characters.
    for (const auto& p : t)
      for (const QString& o : p.second.split(QLatin1Char('|'))) r << p.first + QLatin1Char('@') + o;
    return r;
  }();
  return o;
}

// Opens the stored row of the key (company 1).
void AbreTSIIMP(db::Query& q, const QString& chave) {
  q.SetDatabase(&DmTSI().dba);
  // Closed before the parameters change, so that Open runs the command with the new key instead of
  // staying on the rows of the former one.
  q.Close();
  q.ParamByName(QStringLiteral("TIPO")).SetAsString(chave);
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  q.Open();
}

bool EhNumero(db::FieldType t) {
  return t == db::FieldType::Integer || t == db::FieldType::SmallInt || t == db::FieldType::LargeInt ||
         t == db::FieldType::Float || t == db::FieldType::BCD;
}

}  // namespace

// ---- variables dialog -----------------------------------------------------------------------

namespace {

// The QPointer turns null by itself when the dialog is destroyed, so FRVarAtual returns null then
// and not a dangling pointer.
QPointer<TfrmFRVar>& DialogoAtual() {
  static QPointer<TfrmFRVar> d;
  return d;
}

// A number typed with "," or "." as its decimal point, in the "." form; the
// regional settings are never switched for it.
bool NumeroComPonto(const QString& resposta, QString& saida) {
  saida = resposta.trimmed();
  saida.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  saida.toDouble(&ok);
  return ok && !saida.contains(QLatin1Char('e'), Qt::CaseInsensitive);
}

// Marked noreturn so that numeroValido can end with this call and have no return statement after
// it.
[[noreturn]] void NumeroInvalido(const QString& resposta) {
  throw EConvertError(os::TextoNumeroInvalido(resposta));
}

// Replaces the first `de` by `para`; false when `de` does not occur.
bool TrocaPrimeira(QString& texto, const QString& de, const QString& para) {
  // The false result lets callers chain several forms with ||: the first form found is replaced
  // and the later ones are not tried.
  const int i = texto.indexOf(de);
  if (i < 0) return false;
  texto.replace(i, de.size(), para);
  return true;
}

// Maps the type letter of the dictionary, or the first letter of a dynamic variable, to the
// three-letter type AdicionaVariavel works with. Case does not matter, and an unknown letter falls
// back to text.
QString TipoDaLetra(QChar letra) {
  switch (letra.toUpper().unicode()) {
    case '$':
    case 'F': return QStringLiteral("NUM");
    case 'D': return QStringLiteral("DAT");
    case 'I': return QStringLiteral("INT");
    case 'N': return QStringLiteral("SMA");
    case 'T': return QStringLiteral("DTH");
    default: return QStringLiteral("TXT");
  }
}

// "?:" is no variable: it is held apart while a line is examined.
const QChar kInterrogacaoDoisPontos(0x1);
// Two characters are replaced by two, so positions found in the copy are valid in the original
// line as well; SubstituiVariaveisFiltro relies on this when it cuts the name out of the original.
// It puts the "?" back once the answer is in the line.
QString SemInterrogacaoDoisPontos(const QString& linha) {
  QString c = linha;
  c.replace(QStringLiteral("?:"), QString(kInterrogacaoDoisPontos) + QLatin1Char(':'));
  return c;
}

}  // namespace

namespace {
namespace frmFiltros {

// Declared ahead because sequence, element and group call one another. They share the position i
// by reference: each leaves it just after what it has read, and this is how nested groups come
// back to the right place in the picture.
QString SequenciaPicture(const QString& p, qsizetype& i, const QString& fins);

// The alternatives of a group up to its closing character.
QString AlternativasPicture(const QString& p, qsizetype& i, QChar fecha) {
  // Reads alternatives until the closing character is consumed; a comma is consumed too and starts
  // the next one. With '}' as the closing character, "a,b}" gives "a|b". A picture that ends
  // before its group is closed simply ends the group there.
  QStringList alternativas;
  for (;;) {
    alternativas << SequenciaPicture(p, i, QString(fecha) + QLatin1Char(','));
    if (i >= p.size() || p[i++] == fecha) break;
  }
  return alternativas.join(QLatin1Char('|'));
}

// One element of a picture, as a regular expression: "#" a digit, "?" and
// "&" a letter, "@" and "!" any character, ";" makes the next one literal,
// "[...]" optional, "{a,b}" alternatives, "*n" n repetitions ("*" any
// number) of the next element; any other character stands for itself, the
// decimal point also for the regional comma (the dialog writes it as a
// point).
QString ElementoPicture(const QString& p, qsizetype& i) {
  const QChar c = p[i++];
  switch (c.unicode()) {
    case '#': return QStringLiteral("\\d");
    case '?':
    case '&': return QStringLiteral("\\p{L}");
    case '@':
    case '!': return QStringLiteral(".");
    case '.': return QStringLiteral("[.,]");
    case ';': return i < p.size() ? QRegularExpression::escape(QString(p[i++])) : QString();
    case '[': return QStringLiteral("(?:") + AlternativasPicture(p, i, QLatin1Char(']')) + QStringLiteral(")?");
    case '{': return QStringLiteral("(?:") + AlternativasPicture(p, i, QLatin1Char('}')) + QLatin1Char(')');
    case '*': {
      QString n;
      while (i < p.size() && p[i].isDigit()) n += p[i++];
      // A repetition with nothing after it adds nothing to the expression.
      if (i >= p.size()) return QString();
      // The repeated element is wrapped in a group of its own, so the count applies to the whole
      // of it: "*2[{#}]" becomes "(?:(?:(?:\d))?){2}", which is up to two digits because the digit
      // inside is optional.
      const QString e = ElementoPicture(p, i);
      return QStringLiteral("(?:") + e + QLatin1Char(')') + (n.isEmpty() ? QStringLiteral("*") : QLatin1Char('{') + n + QLatin1Char('}'));
    }
    default: return QRegularExpression::escape(QString(c));
  }
}

// Stops in front of an ending character and does not consume it, since the group has to see
// whether it was a comma or its closing character. With no ending characters it reads to the end
// of the picture.
QString SequenciaPicture(const QString& p, qsizetype& i, const QString& fins) {
  QString r;
  while (i < p.size() && !fins.contains(p[i])) r += ElementoPicture(p, i);
  return r;
}

// The whole picture as an expression for a validator: what is typed must
// stay the beginning of a text the picture accepts.
QString ExpressaoDaPicture(const QString& picture) {
  qsizetype i = 0;
  return SequenciaPicture(picture, i, QString());
}

// The answer of a row's edit: the date and time edit gives what was typed
// (the date alone without a time), the others their text.
QString RespostaDe(const QLineEdit* edit) {
  if (const auto* dataHora = qobject_cast<const TDataHoraEdit*>(edit)) return dataHora->Resposta();
  return edit->text();
}

}  // namespace frmFiltros
}  // namespace

TfrmFRVar* FRVarAtual() { return DialogoAtual().data(); }
// Makes the dialog the current one for the report functions too. The lambda holds a QPointer, so a
// report that asks for a variable after the dialog is gone gets an empty text.
void SetaFRVarAtual(TfrmFRVar* dialogo) {
  DialogoAtual() = dialogo;
  // The report function "Variavel" reads the answers of this dialog.
  QPointer<TfrmFRVar> guarda(dialogo);
  DefineDialogoVariaveis(dialogo, [guarda](int i) { return guarda ? guarda->ValorVariavel(i) : QString(); });
}

TfrmFRVar::TfrmFRVar(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmFRVar"));
  setWindowTitle(QStringLiteral("Variáveis"));
  HelpContext = 1040;
  resize(520, 300);
  auto* l = new QVBoxLayout(pnlCentro);
  l->setContentsMargins(0, 0, 0, 0);
  grid = new QTableWidget(0, 2, pnlCentro);
  grid->setObjectName(QStringLiteral("grid"));
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setColumnWidth(0, 258);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->setGridStyle(Qt::DotLine);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  l->addWidget(grid);
  btnDespresar = new QPushButton(QStringLiteral("&Desprezar não informados"), pnlBotoes);
  btnDespresar->setObjectName(QStringLiteral("btnDespresar"));
  btnDespresar->setToolTip(QStringLiteral("Somente para filtros formados com \"OU\""));
  pnlBotoes->layout()->addWidget(btnDespresar);
  btnHelp->hide();
  // Drops the connections from btnOK to this object made before this point, so that a click runs
  // btnOKClick alone and the dialog is not also closed by an earlier handler.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancela->setFocus(); });
  // mrIgnore is a third result beside OK and cancel: SubstituiVariaveisFiltro goes on with the
  // answers, but puts fixed values in place of those that are missing or do not convert.
  connect(btnDespresar, &QPushButton::clicked, this, [this] { done(ui::mrIgnore); });
  FormCreate();
}

void TfrmFRVar::btnOKClick() {
  btnOK->setFocus();  // the cell being edited keeps its text
  done(ui::mrOk);
}

void TfrmFRVar::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  grid->setFocus();
}

int TfrmFRVar::Pergunta() { return exec(); }

// Enter moves to the next row's edit as long as there is one. In the last row, or when the focus
// is outside the edits (indexOf gives -1), the key goes to the base class.
void TfrmFRVar::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    const int i = Entradas.indexOf(qobject_cast<QLineEdit*>(focusWidget()));
    if (i >= 0 && i + 1 < Entradas.size()) {
      grid->setCurrentCell(i + 1, 1);
      Entradas[i + 1]->setFocus();
      e->accept();
      return;
    }
  }
  TfTovOkCan::keyPressEvent(e);
}

// Reads the edit itself and not Valores, so the text typed so far is returned even before the
// dialog is confirmed. An index outside the rows gives an empty text.
QString TfrmFRVar::ValorVariavel(int indice) const {
  if (indice < 0 || indice >= Entradas.size() || !Entradas[indice]) return QString();
  return frmFiltros::RespostaDe(Entradas[indice]);
}

// Moves the answers of the last use into the remembered lists, by name and ignoring case, and
// empties the rows for the next use. Valores takes what was typed only after the dialog is
// accepted, so a cancelled dialog leaves the earlier answers remembered.
void TfrmFRVar::GuardaRespostas() {
  for (int i = 0; i < Nomes.size(); ++i) {
    int k = 0;
    while (k < NomesLembrados.size() && NomesLembrados[k].compare(Nomes[i], Qt::CaseInsensitive) != 0) ++k;
    if (k < NomesLembrados.size()) {
      ValoresLembrados[k] = Valores.value(i);
    } else {
      NomesLembrados << Nomes[i];
      ValoresLembrados << Valores.value(i);
    }
  }
  // Nomes, Valores, Tipos, Entradas and the grid rows share one index, so they are emptied
  // together. Entradas goes before the rows, so no index leads to an edit that the grid has
  // already removed.
  Nomes.clear();
  Valores.clear();
  Tipos.clear();
  Entradas.clear();
  grid->setRowCount(0);  // the row editors go with their rows
}

// Adds one row: the label, an edit chosen by the type, and the remembered answer for that name.
// The new index is the number of names so far, which keeps the parallel lists and the grid in
// step.
void TfrmFRVar::AdicionaVariavel(const QString& nome, const QString& tipo) {
  QString lembrado;
  for (int k = 0; k < NomesLembrados.size(); ++k)
    if (NomesLembrados[k].compare(nome, Qt::CaseInsensitive) == 0) lembrado = ValoresLembrados.value(k);
  const int indice = Nomes.size();
  Nomes << nome;
  Valores << lembrado;
  Tipos << tipo;
  grid->insertRow(indice);
  auto* rotulo = new QTableWidgetItem(nome);
  rotulo->setFlags(Qt::ItemIsEnabled);
  rotulo->setData(Qt::UserRole, indice);  // the row's tag
  rotulo->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->setItem(indice, 0, rotulo);
  QLineEdit* edicao = nullptr;
  QString mascara;
  if (tipo == QLatin1String("DAT")) {
    auto* data = new TCalendarioEdit(grid);
    TDateTime v = 0;
    // A remembered text that no longer converts to a date is shown as it was typed, so the user
    // can correct it instead of losing it.
    if (!lembrado.isEmpty() && os::TryStrToDate(lembrado, v)) data->SetValue(v);
    else data->setText(lembrado);
    edicao = data;
    mascara = QStringLiteral("dd/mm/yyyy");
  } else if (tipo == QLatin1String("DTH")) {
    // A date and time picker.
    auto* dataHora = new TDataHoraEdit(grid);
    TDateTime v = 0;
    if (!lembrado.isEmpty() && os::TryStrToDateTime(lembrado, v)) dataHora->SetDataHora(v);
    else dataHora->setText(lembrado);
    edicao = dataHora;
    mascara = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  } else {
    edicao = new QLineEdit(grid);
    edicao->setText(lembrado);
    // The NUM picture reads as an optional minus, up to ten digits, then optionally a decimal
    // point or comma with up to two digits. INT and SMA have a fixed number of digits, but a
    // shorter number can still be typed: the validator lets it stand as the beginning of a match,
    // and the answer is read from the text either way.
    if (tipo == QLatin1String("NUM")) mascara = QStringLiteral("[-]*10[{#}][.*2[{#}]]");
    else if (tipo == QLatin1String("INT")) mascara = QStringLiteral("[-]#########");
    else if (tipo == QLatin1String("SMA")) mascara = QStringLiteral("[-]#####");
    // The picture refuses what it does not accept as it is typed.
    if (!mascara.isEmpty())
      edicao->setValidator(new QRegularExpressionValidator(
          QRegularExpression(frmFiltros::ExpressaoDaPicture(mascara)), edicao));
  }
  edicao->setObjectName(QStringLiteral("edtVariavel%1").arg(indice));
  // The row index and the picture travel with the edit as properties. For the date types the
  // picture is only recorded here; their edits get no validator.
  edicao->setProperty("Tag", indice);
  edicao->setProperty("Mascara", mascara);
  grid->setCellWidget(indice, 1, edicao);
  Entradas << edicao;
}

// Drops blank lines, trims the others and gives both lists the same content, so that line
// positions agree between them. The result tells whether filtros already held exactly these lines.
bool TfrmFRVar::LimpaLinhasFiltro(QStringList& filtros, QStringList& digitados) {
  QStringList limpas;
  for (const QString& l : digitados)
    if (!l.trimmed().isEmpty()) limpas << l.trimmed();
  const bool iguais = filtros == limpas;
  filtros = limpas;
  digitados = limpas;
  return iguais;
}

// Finds the field behind a label in entries such as "Cliente   @CODCLI#": the part before "@"
// without its trailing blanks is compared ignoring case, and "CODCLI" is returned. Without "#" the
// name runs to the end, and an entry without "@" serves as both label and field name.
QString TfrmFRVar::CampoDaLista(const QString& rotulo, const QStringList& campos) {
  for (const QString& item : campos) {
    const int a = item.indexOf(QLatin1Char('@'));
    QString antes = a < 0 ? item : item.left(a);
    while (antes.endsWith(QLatin1Char(' '))) antes.chop(1);
    if (antes.toUpper() != rotulo.toUpper()) continue;
    const int h = item.indexOf(QLatin1Char('#'), a + 1);
    return item.mid(a + 1, h < 0 ? -1 : h - a - 1);
  }
  throw Exception(QStringLiteral("Impossível encontrar o campo ") + rotulo + QStringLiteral("\rVerifique seus filtros."));
}

// The field's data type decides which edit the row gets and how its answer is converted later;
// types not listed here are asked for as text. A missing query or field stops the whole filter
// with an exception.
void TfrmFRVar::IncluiVariavelPorCampo(const QString& rotulo, const QString& nome) {
  const QString nomeCampo = CampoDaLista(rotulo, campos_ ? *campos_ : QStringList());
  QString tipo = QStringLiteral("TXT");
  if (db::Field* f = query_ ? query_->FindField(nomeCampo) : nullptr) {
    switch (f->DataType()) {
      case db::FieldType::SmallInt: tipo = QStringLiteral("SMA"); break;
      case db::FieldType::Integer:
      case db::FieldType::LargeInt: tipo = QStringLiteral("INT"); break;
      case db::FieldType::Float:
      case db::FieldType::BCD: tipo = QStringLiteral("NUM"); break;
      case db::FieldType::Date: tipo = QStringLiteral("DAT"); break;
      case db::FieldType::DateTime:
        // A DateTime field is asked for with its time only when its display format shows one,
        // which is judged by the regional time separator in that format.
        tipo = f->DisplayFormat.contains(os::Regional().TimeSeparator) ? QStringLiteral("DTH") : QStringLiteral("DAT");
        break;
      default: break;
    }
  } else {
    throw Exception(QStringLiteral("Impossível encontrar o campo ") + rotulo + QStringLiteral("\rVerifique seus filtros."));
  }
  AdicionaVariavel(nome, tipo);
}

// Used when the caller gives a dictionary query and no field list. The query must have a parameter
// Descricao and return a column Tipo, whose first letter gives the type; a blank Tipo means text.
void TfrmFRVar::IncluiVariavelPorDicionario(const QString& rotulo, const QString& nome) {
  dicionario_->Close();
  dicionario_->ParamByName(QStringLiteral("Descricao")).SetAsString(rotulo);
  dicionario_->Open();
  if (dicionario_->IsEmpty())
    throw Exception(QStringLiteral("Não encontramos o campo \"") + rotulo + QStringLiteral("\" na tabela TSIRHI"));
  const QString letra = dicionario_->FieldByName(QStringLiteral("Tipo")).AsString().trimmed();
  AdicionaVariavel(nome, letra.isEmpty() ? QStringLiteral("TXT") : TipoDaLetra(letra.at(0)));
}

// Adds one row for each different "[...]" name, ignoring case, however often it occurs in the
// lines. The name keeps its brackets because the replacement later searches for it in exactly this
// form.
void TfrmFRVar::IncluiVariaveisColchetes(const QStringList& filtros) {
  QStringList vistos;
  for (const QString& linha : filtros) {
    QString resto = linha;
    while (resto.contains(QLatin1Char('['))) {
      resto = resto.mid(resto.indexOf(QLatin1Char('[')));
      const int f = resto.indexOf(QLatin1Char(']'));
      if (f < 0) break;  // an unclosed bracket stays as written
      const QString nome = resto.left(f + 1);
      resto = resto.mid(f + 1);
      if (vistos.contains(nome, Qt::CaseInsensitive)) continue;
      vistos << nome;
      // The three characters after the bracket may name the type: "[DATInicio]" is asked for as a
      // date, while "[Cidade]" gives "CID" and is asked for as text.
      const QString letras = nome.mid(1, 3).toUpper();
      const QString tipo = letras == QLatin1String("DAT") || letras == QLatin1String("DTH") ||
                                   letras == QLatin1String("INT") || letras == QLatin1String("NUM")
                               ? letras
                               : QStringLiteral("TXT");
      AdicionaVariavel(nome, tipo);
    }
  }
}

// Works in three steps: collect a row for each variable, show the dialog, then write the answers
// into filtros. False means the user cancelled; true means filtros is ready, also when there was
// nothing to ask. Badly formed lines and answers that do not convert raise an exception.
bool TfrmFRVar::SubstituiVariaveisFiltro(db::DataSet* query, QStringList& filtros, QStringList& digitados,
                                         const QStringList* campos, db::Query* dicionario) {
  query_ = query;
  campos_ = campos;
  dicionario_ = dicionario;
  const QString digitado = digitados.join(QLatin1Char('\n'));
  const bool temInterrogacao = digitado.contains(QLatin1Char('?'));
  const bool temColchete = digitado.contains(QLatin1Char('['));
  // The rows are built again on every call, also for an unchanged filter:
  // the answers stay remembered by name.
  LimpaLinhasFiltro(filtros, digitados);
  GuardaRespostas();
  if (temInterrogacao) {
    for (const QString& linha : digitados) {
      const QString copia = SemInterrogacaoDoisPontos(linha);
      const int p = copia.indexOf(QLatin1Char('?'));
      if (p < 0) continue;
      const int outra = copia.indexOf(QLatin1Char('?'), p + 1);
      // One row answers one line, so a second "?" at most 250 characters after the first is
      // refused.
      if (outra >= 0 && outra - p <= 250)
        throw Exception(QStringLiteral("Só pode ter uma variavel por linha!\r") + linha);
      // Searches backwards from the "?" for the two colons around the field label. In ":Valor: =
      // ?" the "?" is at 10, the closing colon at 6 and the opening one at 0, so the label is
      // "Valor".
      const int fecha = p > 0 ? copia.lastIndexOf(QLatin1Char(':'), p - 1) : -1;
      const int abre = fecha > 0 ? copia.lastIndexOf(QLatin1Char(':'), fecha - 1) : -1;
      // The name shown and remembered for the row. For ":Valor: = ?" the length is 10 + 1 - 4 = 7,
      // which gives ":Valor:". A "?" so near the start that no length is left gives an empty name,
      // and the line is refused as malformed.
      const QString nome = abre >= 0 ? linha.mid(abre, std::max(0, p + 1 - 4)) : QString();
      if (fecha < 0 || abre < 0 || nome.isEmpty())
        throw Exception(QStringLiteral("Filtros mal formados!\r") + linha.left(p + 1) +
                        QStringLiteral("\rNão foi informado um campo!"));
      const QString rotulo = copia.mid(abre + 1, fecha - abre - 1);
      // The type comes from the query's field when a field list is given, else from the
      // dictionary, else it is text.
      if (campos) IncluiVariavelPorCampo(rotulo, nome);
      else if (dicionario) IncluiVariavelPorDicionario(rotulo, nome);
      else AdicionaVariavel(nome, QStringLiteral("TXT"));
    }
  }
  // Rows of "?" variables come first and bracket rows after them. This index marks the border, so
  // the second replacement pass starts at its own rows.
  const int primeiroColchete = Nomes.size();
  if (temColchete) IncluiVariaveisColchetes(filtros);
  if (!temInterrogacao && !temColchete) return true;

  btnDespresar->setVisible(true);
  const int r = Pergunta();
  const bool estrito = r == ui::mrOk;
  if (!estrito && r != ui::mrIgnore) {
    // Tag tells the query's users how the dialog ended: 1 after a cancel, 0 once the answers are
    // taken.
    if (query) query->setProperty("Tag", 1);
    return false;
  }
  // Copies the typed texts into Valores before anything is replaced. This is also what
  // GuardaRespostas will remember at the next call.
  for (int i = 0; i < Entradas.size() && i < Valores.size(); ++i) Valores[i] = frmFiltros::RespostaDe(Entradas[i]);
  if (query) query->setProperty("Tag", 0);
  const bool brando = !estrito;

  // Returns the trimmed answer when it converts. With soData only a date passes; otherwise a date
  // with a time or a date alone. When it does not convert, the lenient mode gives a fixed date,
  // and the strict one calls the converter again for the sake of its exception.
  auto dataValida = [&](const QString& resposta, bool soData) {
    TDateTime v = 0;
    const bool ok = soData ? os::TryStrToDate(resposta.trimmed(), v)
                           : (os::TryStrToDateTime(resposta.trimmed(), v) || os::TryStrToDate(resposta.trimmed(), v));
    if (ok) return resposta.trimmed();
    if (brando) return QStringLiteral("01/01/1800");
    if (soData) os::StrToDate(resposta);  // the conversion error
    os::StrToDateTime(resposta);
    return resposta.trimmed();
  };
  auto numeroValido = [&](const QString& resposta) {
    if (brando && resposta.trimmed().isEmpty()) return QStringLiteral("-0.010101");
    QString n;
    if (NumeroComPonto(resposta, n)) return n;
    if (brando) return QStringLiteral("-0.010101");
    NumeroInvalido(resposta);
  };

  if (temInterrogacao) {
    // Row j belongs to the j-th line that holds a "?". This loop skips the same lines as the one
    // that created the rows, so j moves on only after a line has had its answer.
    int j = 0;
    for (QString& linha : filtros) {
      QString copia = SemInterrogacaoDoisPontos(linha);
      if (!copia.contains(QLatin1Char('?')) || j >= Valores.size()) continue;
      QString resposta = Valores[j];
      const QString tipo = Tipos[j];
      // Removes quotes around a lone "?", so that quoted and unquoted marks are treated alike; the
      // branches below add the delimiters their type needs.
      TrocaPrimeira(copia, QStringLiteral("'?'"), QStringLiteral("?"));
      bool trocou = false;
      if (tipo == QLatin1String("DAT") || tipo == QLatin1String("DTH")) {
        resposta = dataValida(resposta, false);
        trocou = TrocaPrimeira(copia, QStringLiteral("?"), QLatin1Char('#') + resposta + QLatin1Char('#'));
      } else if (tipo == QLatin1String("TXT")) {
        if (brando && resposta.trimmed().isEmpty()) resposta = QStringLiteral(">:-:<");
        // The forms with "%" are tried before the bare "?", which would match inside them and put
        // a second pair of quotes within the first. With the answer "abc", '%?%' becomes '%abc%'
        // and a bare ? becomes 'abc'.
        trocou = TrocaPrimeira(copia, QStringLiteral("'?%'"), QLatin1Char('\'') + resposta + QStringLiteral("%'")) ||
                 TrocaPrimeira(copia, QStringLiteral("'%?%'"), QStringLiteral("'%") + resposta + QStringLiteral("%'")) ||
                 TrocaPrimeira(copia, QStringLiteral("'%?'"), QStringLiteral("'%") + resposta + QLatin1Char('\'')) ||
                 TrocaPrimeira(copia, QStringLiteral("?"), QLatin1Char('\'') + resposta + QLatin1Char('\''));
      } else {
        trocou = TrocaPrimeira(copia, QStringLiteral("?"), numeroValido(resposta));
      }
      if (!trocou) throw Exception(QStringLiteral("Erro na substituição de variáveis\r") + linha);
      // An empty answer in '%?%' leaves '%%', which is reduced to the single pattern '%'.
      TrocaPrimeira(copia, QStringLiteral("'%%'"), QStringLiteral("'%'"));
      copia.replace(kInterrogacaoDoisPontos, QLatin1Char('?'));
      linha = copia;
      ++j;
    }
  }

  if (temColchete) {
    for (int i = primeiroColchete; i < Nomes.size(); ++i) {
      const QString& nome = Nomes[i];
      QString resposta = Valores.value(i);
      const QString tipo = Tipos[i];
      if (tipo == QLatin1String("DAT") || tipo == QLatin1String("DTH")) {
        // A DAT name accepts a date alone and DTH also a time, whereas the "?" pass above accepts
        // a time for both.
        resposta = dataValida(resposta, tipo == QLatin1String("DAT"));
        for (QString& l : filtros) l.replace(nome, QLatin1Char('#') + resposta + QLatin1Char('#'));
      } else if (tipo == QLatin1String("NUM")) {
        resposta = numeroValido(resposta);
        for (QString& l : filtros) l.replace(nome, resposta);
      } else {
        if (brando && resposta.trimmed().isEmpty()) resposta = QStringLiteral(">:-:<");
        QString texto = filtros.join(QLatin1Char('\n'));
        // The bare name stands last because it also occurs inside the three quoted forms; tried
        // earlier, it would put quotes within quotes.
        const QList<QPair<QString, QString>> formas = {
            {QStringLiteral("'%") + nome + QStringLiteral("%'"), QStringLiteral("'%") + resposta + QStringLiteral("%'")},
            {QLatin1Char('\'') + nome + QStringLiteral("%'"), QLatin1Char('\'') + resposta + QStringLiteral("%'")},
            {QStringLiteral("'%") + nome + QLatin1Char('\''), QStringLiteral("'%") + resposta + QLatin1Char('\'')},
            {nome, QLatin1Char('\'') + resposta + QLatin1Char('\'')}};
        bool trocou = false;
        for (const auto& f : formas) {
          if (!texto.contains(f.first)) continue;
          texto.replace(f.first, f.second);
          trocou = true;
          break;
        }
        if (!trocou) throw Exception(QStringLiteral("Erro na substituição de variáveis\r") + texto);
        filtros = texto.split(QLatin1Char('\n'));
      }
    }
  }
  return true;
}

// Asks for the variables of a SQL text written as "?" + entry + "?", where the entry's first
// character is the type letter and the rest is the name shown. The answers go to
// ParametrosDinamicos, and the text receives parameter names in their place. If the user does not
// confirm, sql stays as it was.
void TfrmFRVar::SubstituiVariaveisDinamicas(QStringList& sql, const QStringList& variaveis) {
  GuardaRespostas();
  for (const QString& v : variaveis)
    AdicionaVariavel(v.mid(1), v.isEmpty() ? QStringLiteral("TXT") : TipoDaLetra(v.at(0)));
  setWindowTitle(QStringLiteral("Variáveis Dinâmicas"));
  btnDespresar->setVisible(false);
  if (Pergunta() != ui::mrOk) return;
  for (int i = 0; i < Entradas.size() && i < Valores.size(); ++i) Valores[i] = frmFiltros::RespostaDe(Entradas[i]);
  ParametrosDinamicos.clear();
  int j = 0;
  // The lines and the entries of variaveis must be in the same order: j advances only when a line
  // with a pair of "?" has been handled, so one line takes one variable.
  for (int i = 0; i < sql.size() && j < variaveis.size(); ++i) {
    const QString& linha = sql[i];
    // Ends at the first line containing FROM, so variables are replaced only in front of it. Lower
    // case is accepted in the first line alone.
    if ((i == 0 ? linha.toUpper() : linha).contains(QLatin1String("FROM"))) break;
    const int p = linha.indexOf(QLatin1Char('?'));
    const int q = p < 0 ? -1 : linha.indexOf(QLatin1Char('?'), p + 1);
    if (q < 0 || q - p > 250) continue;
    const QString& var = variaveis[j];
    const QChar letra = var.isEmpty() ? QChar() : var.at(0).toUpper();
    const QString resposta = Valores.value(j);
    // Every answer is a parameter of its kind, never SQL text.
    db::BoundValue valor;
    switch (letra.unicode()) {
      case 'D':
      case 'T': valor = {os::ToQDateTime(os::StrToDateTime(resposta.trimmed())), db::FieldType::DateTime}; break;
      case 'I':
      case 'N': valor = {static_cast<qlonglong>(os::StrToInt(resposta.trimmed())), db::FieldType::Integer}; break;
      case 'F':
      case '$': {
        QString n;
        if (!NumeroComPonto(resposta, n)) NumeroInvalido(resposta);
        valor = {n.toDouble(), db::FieldType::Float};
        break;
      }
      default: valor = {resposta, db::FieldType::String}; break;
    }
    // Names count from 1 in order of replacement: with the entry "DInicio" first, "?DInicio?"
    // becomes ":DIN1". The entry must match the text exactly, case included, or the exception
    // below is raised.
    const QString nomeParametro = QStringLiteral("DIN%1").arg(j + 1);
    if (!TrocaPrimeira(sql[i], QLatin1Char('?') + var + QLatin1Char('?'), QLatin1Char(':') + nomeParametro))
      throw Exception(QStringLiteral("Erro na substituição de variáveis\r") + var);
    ParametrosDinamicos.append({nomeParametro, valor});
    ++j;
  }
}

// ---- filter editor --------------------------------------------------------------------------

TforFiltros::TforFiltros(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("forFiltros"));
  setWindowTitle(QStringLiteral("Formatador de Filtros"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* raiz = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto* esquerda = new QVBoxLayout;
  auto* rotuloCampos = new QLabel(QStringLiteral("Campos para &filtrar"), this);
  esquerda->addWidget(rotuloCampos);
  lisCampos = new QListWidget(this);
  // Alt+F reaches the list (and the label shows its letter, not a "&").
  rotuloCampos->setBuddy(lisCampos);
  lisCampos->setSortingEnabled(true);
  esquerda->addWidget(lisCampos);
  topo->addLayout(esquerda);
  auto* direita = new QVBoxLayout;
  comCampo = new QLineEdit(this);
  comCampo->setReadOnly(true);
  comSinal = new QComboBox(this);
  comSinal->addItems({QStringLiteral("> maior que"), QStringLiteral("< menor que"), QStringLiteral("= igual a"),
                      QStringLiteral(">= maior igual a"), QStringLiteral("<= menor igual a"),
                      QStringLiteral("<> diferente de"), QStringLiteral("contendo"), QStringLiteral("começando com"),
                      QStringLiteral("terminando com"), QStringLiteral("vazio"), QStringLiteral("não vazio")});
  chkE = new QCheckBox(QStringLiteral(".E."), this);
  chkOU = new QCheckBox(QStringLiteral(".OU."), this);
  chkVariavel = new QCheckBox(QStringLiteral("Variável"), this);
  ediOperando = new QLineEdit(this);
  ediOperando->setMaxLength(40);
  Calc1 = new TCalculadoraEdit(this);
  Calend1 = new TCalendarioEdit(this);
  Calend2 = new TCalendarioEdit(this);
  cmbVariavel = new QComboBox(this);
  pesVariavel = new TPesqEdit(this);
  for (QWidget* w : std::initializer_list<QWidget*>{comCampo, comSinal, chkE, chkOU, chkVariavel, ediOperando, Calc1,
                                                    Calend1, Calend2, cmbVariavel, pesVariavel})
    direita->addWidget(w);
  // The three editing buttons are pictures: add below, clear the one being
  // typed, empty the whole expression.
  btnOk = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
  btnOk->setToolTip(QStringLiteral("Adiciona novo filtro à expressão."));
  btnCancela = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton), QString(), this);
  btnCancela->setToolTip(QStringLiteral("Apaga filtro que está sendo informado."));
  btnLixo = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), this);
  btnLixo->setToolTip(QStringLiteral("Limpa toda a expressão do filtro."));
  btnAplicar = new QPushButton(QStringLiteral("&Ok"), this);
  btnAplicar->setToolTip(QStringLiteral("Sai da tela confirmando o filtro"));
  btnCancelar2 = new QPushButton(QStringLiteral("&Cancela"), this);
  btnCancelar2->setToolTip(QStringLiteral("Sai da tela cancelando as alterações"));
  for (QPushButton* b : {btnOk, btnCancela, btnLixo, btnAplicar, btnCancelar2}) direita->addWidget(b);
  topo->addLayout(direita);
  raiz->addLayout(topo);
  memFiltros = new QPlainTextEdit(this);
  raiz->addWidget(memFiltros);
  const QList<QPair<QObject*, const char*>> nomes = {
      {lisCampos, "lisCampos"}, {comCampo, "comCampo"}, {comSinal, "comSinal"}, {chkE, "chkE"}, {chkOU, "chkOU"},
      {chkVariavel, "chkVariavel"}, {ediOperando, "ediOperando"}, {Calc1, "Calc1"}, {Calend1, "Calend1"},
      {Calend2, "Calend2"}, {cmbVariavel, "cmbVariavel"}, {pesVariavel, "pesVariavel"}, {btnOk, "btnOk"}, {btnCancela, "btnCancela"},
      {btnLixo, "btnLixo"}, {btnAplicar, "btnAplicar"}, {btnCancelar2, "btnCancelar2"}, {memFiltros, "memFiltros"}};
  for (const auto& n : nomes) n.first->setObjectName(QString::fromLatin1(n.second));
  connect(lisCampos, &QListWidget::itemClicked, this, [this] { lisCamposClick(); });
  // clicked is emitted for the user's clicks and not for setChecked. btnCancelaClick can therefore
  // uncheck the box with no field selected, which would otherwise raise "Escolha um campo!". For
  // the same reason lisCamposClick calls the handler itself.
  connect(chkVariavel, &QCheckBox::clicked, this, [this] { chkVariavelClick(); });
  connect(comSinal, &QComboBox::currentIndexChanged, this, [this] { comSinalChange(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { btnCancelaClick(); });
  connect(btnLixo, &QPushButton::clicked, this, [this] { btnLixoClick(); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarClick(); });
  connect(btnCancelar2, &QPushButton::clicked, this, [this] { btnCancelar2Click(); });
  opcoes_ = OpcoesIniciais();
  queTSICVT = std::make_unique<db::Query>();
  queTSICVT->setObjectName(QStringLiteral("queTSICVT"));
  queTSICVT->SQL << QStringLiteral("SELECT COLCON, COLRET, CONSULTA FROM TSICVT WHERE COLCON = :CHAVE");
  queDedim = std::make_unique<db::Query>();
  queDedim->setObjectName(QStringLiteral("queDedim"));
  queAdicionaisCombo = std::make_unique<db::Query>();
  queAdicionaisCombo->setObjectName(QStringLiteral("queAdicionaisCombo"));
  queAdicionaisCombo->SQL << QStringLiteral("SELECT C.CODCOLUNA, C.OPCOESCOMBO") << QStringLiteral("FROM TSITAB T, TSICOL C")
                          << QStringLiteral("WHERE T.NOMETAB = :TABELA") << QStringLiteral("AND C.NUTABSIS = T.NUTABSIS")
                          << QStringLiteral("AND C.TIPO = 'M'");
  queTSIIMP = std::make_unique<db::Query>();
  queTSIIMP->setObjectName(QStringLiteral("queTSIIMP"));
  queTSIIMP->SQL << QStringLiteral("SELECT TIPO, CODEMP, FILTROS, NOME, TAMFONTE, TIPOFONTE, ORIENTACAO, CODREL")
                 << QStringLiteral("FROM TSIIMP") << QStringLiteral("WHERE TIPO = :TIPO") << QStringLiteral("AND CODEMP = :CODEMP");
  // The row is changed through the data set (Edit, Append, Post), so the result has to be
  // updatable.
  queTSIIMP->RequestLive = true;
  // Keys have up to 10 characters, whatever width an older schema declares.
  queTSIIMP->AfterOpen = [](db::DataSet& ds) {
    db::Field& tipo = ds.FieldByName(QStringLiteral("TIPO"));
    if (tipo.Size() > 0 && tipo.Size() < 10) tipo.SetSize(10);
  };
  // Gives a row appended through the data set the same starting values as the INSERT in
  // InicializaFiltro; the two have to be changed together.
  queTSIIMP->OnNewRecord = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("TIPO")).SetAsString(chave_);
    ds.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    ds.FieldByName(QStringLiteral("NOME")).SetAsString(windowTitle().left(40));
    ds.FieldByName(QStringLiteral("TAMFONTE")).SetAsInteger(8);
    ds.FieldByName(QStringLiteral("TIPOFONTE")).SetAsString(QStringLiteral("Courier New"));
    ds.FieldByName(QStringLiteral("ORIENTACAO")).SetAsString(QStringLiteral("Retrato"));
    ds.FieldByName(QStringLiteral("CODREL"))
        .SetAsInteger(DmTSI().PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 0, 1));
  };
  // The memo is the editor of FILTROS: its lines go into the row when it is posted.
  queTSIIMP->BeforePost = [this](db::DataSet& ds) {
    const QStringList linhas = LinhasMemo();
    ValidaLinhas(linhas);
    const QString texto = linhas.join(QStringLiteral("\r\n")).left(4000);
    db::Field& f = ds.FieldByName(QStringLiteral("FILTROS"));
    if (texto.isEmpty()) f.Clear();
    else f.SetAsString(texto);
  };
  // Shared by post, cancel and delete: after each, filtros_, the memo and the filter button are
  // brought back to what the row holds. With no row left, the text is empty.
  auto leRegistro = [this](db::DataSet& ds) {
    filtros_ = ds.IsEmpty() ? QString() : ds.FieldByName(QStringLiteral("FILTROS")).AsString();
    memFiltros->setPlainText(filtros_);
    AtualizaBotao();
  };
  queTSIIMP->AfterPost = leRegistro;
  queTSIIMP->AfterCancel = leRegistro;
  queTSIIMP->AfterDelete = leRegistro;
  mnuDB = new TMenuEdicao(this);
  raiz->setMenuBar(mnuDB);
  mnuDB->SetDataSource(queTSIIMP.get());
  btnCancelaClick();
}

// The "Limpar Filtro" items sit in the parent window's menu, which can outlive this dialog, so
// they are removed here explicitly.
TforFiltros::~TforFiltros() { RemoveItemLimpar(); }

// Adds the item to the parent's popup menu, creating the menu when the window has none. A parent
// that is missing or is not a window gets nothing.
void TforFiltros::AdicionaItemLimpar() {
  QWidget* dono = parentWidget();
  if (!dono || !dono->isWindow()) return;
  auto* menu = dono->findChild<QMenu*>(QStringLiteral("PopupMenu"), Qt::FindDirectChildrenOnly);
  if (!menu) {
    menu = new QMenu(dono);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    dono->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dono, &QWidget::customContextMenuRequested, menu,
            [dono, menu](const QPoint& p) { menu->popup(dono->mapToGlobal(p)); });
  }
  // An item with this text may already be there from another filter dialog or an earlier
  // initialisation; a second one is not added.
  for (QAction* a : menu->actions())
    if (a->text() == QLatin1String("Limpar Filtro")) return;
  itensLimpar_ << menu->addSeparator();
  QAction* item = menu->addAction(QStringLiteral("Limpar Filtro"));
  item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  connect(item, &QAction::triggered, this, [this] { LimparFiltroClick(); });
  itensLimpar_ << item;
  // The items go with the filter button as well.
  if (botaoFiltro_) connect(botaoFiltro_, &QObject::destroyed, this, [this] { RemoveItemLimpar(); });
}

void TforFiltros::RemoveItemLimpar() {
  // A pointer whose action has already gone with its menu is null, and deleting null does nothing,
  // so the order of destruction does not matter.
  for (const QPointer<QAction>& a : itensLimpar_) delete a.data();
  itensLimpar_.clear();
}

// Stores the empty filter first, then refreshes the data in the way the screen provides: a
// TfTovPnl parent gets no further action here, a known apply button is clicked, and otherwise
// Query1 is rebuilt and reopened.
void TforFiltros::LimparFiltroClick() {
  LimpaFiltro();
  if (qobject_cast<TfTovPnl*>(parentWidget())) return;
  if (botaoAplicar_) {
    botaoAplicar_->click();
    return;
  }
  // Typing in a filter box reopens the query at each change; a filter that
  // cannot run yet (half typed) leaves the grid as it is.
  try {
    if (MontaFiltro() && Query1) {
      Query1->Close();
      Query1->Open();
    }
  } catch (const Exception& e) {
    RegistraIgnorado("TforFiltros", "a half-typed filter leaves the grid as it is", e.Message());
  }
}

// Takes the field name from a list entry: "Cliente   @CODCLI#" gives "CODCLI". Without "@" the
// result is empty.
QString TforFiltros::CampoDoItem(const QString& item) {
  const int a = item.indexOf(QLatin1Char('@'));
  const int h = item.indexOf(QLatin1Char('#'), a + 1);
  if (a < 0) return QString();
  return item.mid(a + 1, h < 0 ? -1 : h - a - 1);
}

void TforFiltros::Inicializa(const QString& chave, const QString& titulo, QAbstractButton* botaoFiltro) {
  InicializaFiltro(chave, titulo, nullptr, botaoFiltro);
}

void TforFiltros::InicializaLimpar(const QString& chave, const QString& titulo, bool adicionaLimpar,
                                   QAbstractButton* botaoFiltro) {
  // Set before the initialisation, because InicializaFiltro reads it in its last step.
  querLimpar_ = adicionaLimpar;
  Inicializa(chave, titulo, botaoFiltro);
}

// Prepares the editor for a stored filter: makes sure the key has its row, reads it and fills the
// field list. A key longer than 10 characters is refused here, while InicializaTexto shortens it.
void TforFiltros::InicializaFiltro(const QString& chave, const QString& titulo, QAbstractButton* botaoAplicar,
                                   QAbstractButton* botaoFiltro) {
  botaoFiltro_ = botaoFiltro;
  botaoAplicar_ = botaoAplicar;
  lisCampos->clear();
  gravado_ = true;
  if (chave.size() > 10)
    throw Exception(QStringLiteral("Tamanho máximo da chave para inicialização dos filtros é 10."));
  chave_ = chave.toUpper();
  setWindowTitle(titulo);
  TDmTSI& dm = DmTSI();
  const QList<QPair<QString, db::BoundValue>> chaveTipo{{QStringLiteral("TIPO"), {chave_, db::FieldType::String}}};
  const QString contaLinha = QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = :TIPO AND CODEMP = 1");
  if (dm.dba.SelectValue(contaLinha, chaveTipo).toInt() == 0) {
    // The table's key carries a code of its own (CODREL), so nothing in it
    // keeps a second row of the same screen out: two users opening the
    // screen for the first time at once both found no row, and the second
    // insert met the first one's row on the name index (or, under another
    // title, added a second row). Claiming the code locks its counter until
    // this transaction ends, so the second user waits here and then finds
    // the first one's row; the insert still gives way to a row made by a
    // session that took no code.
    db::Transaction t(dm.dba);
    const qint64 codRel = dm.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 0, 1);
    // Counted again now that the code is claimed, since another session may have added the row
    // after the first count.
    if (dm.dba.SelectValue(contaLinha, chaveTipo).toInt() == 0)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, TAMFONTE, TIPOFONTE, ORIENTACAO) "
                                    "VALUES (:TIPO, 1, :CODREL, :NOME, 8, 'Courier New', 'Retrato') "
                                    "ON CONFLICT DO NOTHING"),
                     {{QStringLiteral("TIPO"), {chave_, db::FieldType::String}},
                      {QStringLiteral("CODREL"), {codRel, db::FieldType::Integer}},
                      {QStringLiteral("NOME"), {titulo.left(40), db::FieldType::String}}});
    t.Commit();
  }
  // The row is read before the fields are loaded, because CarregaCampos ends by setting the filter
  // button from filtros_.
  LeLinha();
  CarregaCampos();
  if (querLimpar_ && botaoFiltro_) AdicionaItemLimpar();
}

void TforFiltros::InicializaTexto(const QString& chave, const QString& titulo, const QString& filtro,
                                  QAbstractButton* botaoFiltro) {
  botaoFiltro_ = botaoFiltro;
  lisCampos->clear();
  chave_ = chave.left(10).toUpper();
  setWindowTitle(titulo);
  // With gravado_ false, LeLinha does nothing and GravaLinhaFiltro only updates filtros_.
  gravado_ = false;  // the caller's text is used, never stored
  filtros_ = filtro;
  memFiltros->setPlainText(filtro);
  CarregaCampos();
}

void TforFiltros::LeLinha() {
  if (!gravado_) return;
  AbreTSIIMP(*queTSIIMP, chave_);
  filtros_ = queTSIIMP->IsEmpty() ? QString() : queTSIIMP->FieldByName(QStringLiteral("FILTROS")).AsString();
  memFiltros->setPlainText(filtros_);
}

QStringList TforFiltros::LinhasMemo() const {
  QStringList linhas = memFiltros->toPlainText().split(QRegularExpression(QStringLiteral("\r?\n")));
  linhas.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
  return linhas;
}

// Checks the lines first, so an invalid one leaves the memo and the row unchanged. In text mode
// the result stays in filtros_; otherwise it is posted, and the AfterPost handler refreshes
// filtros_ from the row.
void TforFiltros::GravaLinhaFiltro() {
  const QStringList linhas = LinhasMemo();
  ValidaLinhas(linhas);
  memFiltros->setPlainText(linhas.join(QLatin1Char('\n')));
  if (!gravado_) {
    filtros_ = linhas.join(QStringLiteral("\r\n"));
    return;
  }
  // Through the row: BeforePost writes the memo into FILTROS.
  if (!queTSIIMP->Active()) AbreTSIIMP(*queTSIIMP, chave_);
  // A row already being edited or inserted is posted as it stands. From browsing, the data set
  // must first enter one of these states: Append when the key has no row, Edit when it has.
  if (queTSIIMP->State() == db::DataSetState::Browse) {
    if (queTSIIMP->IsEmpty()) queTSIIMP->Append();
    else queTSIIMP->Edit();
  }
  queTSIIMP->Post();
}

// Query1 is opened if it has no fields yet, since the list is made from them and
// CarregaOpcoesAdicionais looks columns up in it. Entries are appended, so the callers clear the
// list beforehand.
void TforFiltros::CarregaCampos() {
  montaWhere_.SetQuery(Query1);
  if (Query1 && Query1->FieldCount() == 0) Query1->Open();
  CarregaOpcoesAdicionais();
  if (Query1)
    for (int i = 0; i < Query1->FieldCount(); ++i) {
      // Hidden, calculated and blob fields are left out. An entry is the label, 80 blanks, "@",
      // the field name and "#"; CampoDoItem and CampoDaLista take it apart again, so the three
      // must agree on this form.
      db::Field& f = Query1->Fields(i);
      if (!f.Visible || f.IsCalculated() || f.DataType() == db::FieldType::Blob) continue;
      lisCampos->addItem(f.DisplayName() + QString(80, QLatin1Char(' ')) + QLatin1Char('@') + f.FieldName() +
                         QLatin1Char('#'));
    }
  AposCarregarCampos();
  AtualizaBotao();
}

void TforFiltros::AtualizaBotao() {
  if (!botaoFiltro_) return;
  // Follows filtros_, the confirmed text, so lines being typed in the memo do not change the
  // button.
  botaoFiltro_->setProperty("Tag", TemFiltro() ? 21 : 20);
  botaoFiltro_->setChecked(TemFiltro());
}

// Reading the row again replaces memo text that was not confirmed. In text mode LeLinha returns at
// once and the memo is kept.
void TforFiltros::FormShow() {
  LeLinha();
  CarregaOpcoesAdicionais();
}

// The option texts (one per line of OPCOESCOMBO) of the multiple-choice extra
// columns of TabelaAdicionais; a column of Query1 among them chooses from them.
void TforFiltros::CarregaOpcoesAdicionais() {
  OpcoesAdicionais.clear();
  if (TabelaAdicionais.trimmed().isEmpty()) return;
  queAdicionaisCombo->SetDatabase(&DmTSI().dba);
  queAdicionaisCombo->Close();
  queAdicionaisCombo->ParamByName(QStringLiteral("TABELA")).SetAsString(TabelaAdicionais.trimmed());
  queAdicionaisCombo->Open();
  for (queAdicionaisCombo->First(); !queAdicionaisCombo->Eof(); queAdicionaisCombo->Next()) {
    const QString coluna = queAdicionaisCombo->FieldByName(QStringLiteral("CODCOLUNA")).AsString().trimmed().toUpper();
    QStringList opcoes;
    for (const QString& o : queAdicionaisCombo->FieldByName(QStringLiteral("OPCOESCOMBO"))
                                .AsString()
                                .split(QRegularExpression(QStringLiteral("\r?\n"))))
      if (!o.trimmed().isEmpty()) opcoes << o.trimmed();
    if (coluna.isEmpty() || opcoes.isEmpty()) continue;
    OpcoesAdicionais[coluna] = opcoes;
    // The value 8 makes chkVariavelClick offer a combo for this column instead of an edit chosen
    // by data type.
    if (Query1 && Query1->FindField(coluna)) tags_[coluna] = 8;
  }
  queAdicionaisCombo->Close();
}

db::Field* TforFiltros::CampoSelecionado() const {
  if (!Query1 || !lisCampos->currentItem()) return nullptr;
  return Query1->FindField(CampoDoItem(lisCampos->currentItem()->text()));
}

void TforFiltros::EscondeEntradas() {
  for (QWidget* w : std::initializer_list<QWidget*>{ediOperando, Calc1, Calend1, Calend2, cmbVariavel, pesVariavel})
    w->hide();
}

void TforFiltros::lisCamposClick() {
  EscondeEntradas();
  chkVariavel->setChecked(false);
  chkVariavelClick();
}

// Shows the one input that suits the selected field. With the box checked no input appears,
// because the value is asked for when the filter is applied.
void TforFiltros::chkVariavelClick() {
  db::Field* f = CampoSelecionado();
  if (!f) throw Exception(QStringLiteral("Escolha um campo!"));
  EscondeEntradas();
  comCampo->setText(f->DisplayName());
  if (chkVariavel->isChecked()) return;
  const QString nome = f->FieldName().toUpper();
  // A field tagged 9 first gets the options Sim and Não, then becomes 8, so this is done once and
  // the combo below finds them.
  if (tags_.value(nome) == 9) {
    AdicionaOpcao(f->DisplayName() + QStringLiteral("@Sim='S'"));
    AdicionaOpcao(f->DisplayName() + QStringLiteral("@Não='N'"));
    tags_[nome] = 8;
  }
  // The order decides: a list of choices comes first, then a lookup from TSICVT, and only then an
  // edit by data type. Options in OpcoesAdicionais take precedence over the fixed ones, which are
  // matched by the exact display label: "Autorizado@Sim='S'" adds "Sim".
  if (tags_.value(nome) == 8) {
    cmbVariavel->clear();
    if (OpcoesAdicionais.contains(nome)) cmbVariavel->addItems(OpcoesAdicionais.value(nome));
    else
      for (const QString& o : opcoes_)
      if (o.section(QLatin1Char('@'), 0, 0) == f->DisplayName())
        cmbVariavel->addItem(o.section(QLatin1Char('@'), 1).section(QLatin1Char('='), 0, 0));
    cmbVariavel->show();
  } else if (PreparaPesquisa(*f)) {
    pesVariavel->show();
  } else if (EhNumero(f->DataType())) {
    Calc1->show();
  } else if (f->DataType() == db::FieldType::Date) {
    Calend1->show();
  } else if (f->DataType() == db::FieldType::DateTime) {
    (f->DisplayFormat.contains(QLatin1String("HH"), Qt::CaseInsensitive) ? Calend2 : Calend1)->show();
  } else {
    ediOperando->show();
  }
}

// A lookup of TSICVT for the field: its stored command lists the values.
// The command runs only when it is a single SELECT.
bool TforFiltros::PreparaPesquisa(db::Field& campo) {
  queTSICVT->SetDatabase(&DmTSI().dba);
  queDedim->SetDatabase(&DmTSI().dba);
  queTSICVT->Close();
  queTSICVT->ParamByName(QStringLiteral("CHAVE")).SetAsString(campo.FieldName().toUpper());
  queTSICVT->Open();
  if (queTSICVT->IsEmpty()) return false;
  const QString consulta = queTSICVT->FieldByName(QStringLiteral("CONSULTA")).AsString();
  if (!ComandoSomenteLeitura(consulta))
    throw Exception(QStringLiteral("A consulta de valores do campo deve ser um único SELECT."));
  // The stored text is split at line feeds when it is assigned, so joining the lines with line
  // feeds gives back the same text. An open query with an unchanged command is thus used again
  // without another run.
  if (queDedim->SQL.join(QLatin1Char('\n')) != consulta || !queDedim->Active()) {
    queDedim->Close();
    queDedim->SQL = consulta.split(QLatin1Char('\n'));
    queDedim->Open();
  }
  pesVariavel->SetListTableDLG(queDedim.get());
  pesVariavel->LookupField = queTSICVT->FieldByName(QStringLiteral("COLRET")).AsString();
  return true;
}

void TforFiltros::comSinalChange() {
  // Changing the sign clears the chosen option, so the option has to be picked after the sign.
  if (!cmbVariavel->isHidden()) cmbVariavel->setCurrentIndex(-1);
}

void TforFiltros::btnCancelaClick() {
  comSinal->setCurrentIndex(-1);
  chkVariavel->setChecked(false);
  ediOperando->clear();
  Calc1->clear();
  Calend1->clear();
  Calend2->clear();
  pesVariavel->clear();
  cmbVariavel->setCurrentIndex(-1);
  chkE->setChecked(false);
  chkOU->setChecked(false);
}

// Turns the controls into one condition line at the end of the memo. Nothing is stored here; that
// happens in GravaLinhaFiltro or when the row is posted from the menu.
void TforFiltros::btnOkClick() {
  db::Field* f = CampoSelecionado();
  if (!f) {
    lisCampos->setFocus();
    throw Exception(QStringLiteral("O Campo deve ser selecionado."));
  }
  const QString sinal = comSinal->currentText();
  if (comSinal->currentIndex() < 0 || sinal.isEmpty()) {
    comSinal->setFocus();
    throw Exception(QStringLiteral("O Sinal deve ser selecionado."));
  }
  // Puts the row into edit state, so that cancelling the dialog has a change to cancel.
  if (gravado_ && queTSIIMP->Active() && queTSIIMP->State() == db::DataSetState::Browse && !queTSIIMP->IsEmpty())
    queTSIIMP->Edit();
  CondicaoFiltro c;
  c.rotulo = lisCampos->currentItem()->text().section(QLatin1Char('@'), 0, 0).trimmed();
  // The "E" box wins when both are checked.
  c.conector = chkE->isChecked() ? QStringLiteral("E") : chkOU->isChecked() ? QStringLiteral("OU") : QString();
  static const QHash<QString, QString> ops = {
      {QStringLiteral("> maior que"), QStringLiteral(">")},      {QStringLiteral("< menor que"), QStringLiteral("<")},
      {QStringLiteral("= igual a"), QStringLiteral("=")},        {QStringLiteral(">= maior igual a"), QStringLiteral(">=")},
      {QStringLiteral("<= menor igual a"), QStringLiteral("<=")}, {QStringLiteral("<> diferente de"), QStringLiteral("<>")},
      {QStringLiteral("contendo"), QStringLiteral("LIKE")},      {QStringLiteral("começando com"), QStringLiteral("LIKE")},
      {QStringLiteral("terminando com"), QStringLiteral("LIKE")}, {QStringLiteral("vazio"), QStringLiteral("IS NULL")},
      {QStringLiteral("não vazio"), QStringLiteral("IS NULL")}};
  c.operador = ops.value(sinal);
  if (c.operador.isEmpty()) throw Exception(QStringLiteral("O Sinal deve ser selecionado."));
  // "vazio" and "não vazio" share the operator IS NULL and differ only in this flag.
  c.nega = sinal == QStringLiteral("não vazio");
  const bool like = c.operador == QLatin1String("LIKE");
  // Adds the wildcards the sign calls for: "abc" becomes "%abc%" for contendo, "abc%" for
  // começando com and "%abc" for terminando com. Other signs leave the value as it is.
  auto molde = [&](const QString& v) {
    if (sinal == QLatin1String("contendo")) return QLatin1Char('%') + v + QLatin1Char('%');
    if (sinal == QStringLiteral("começando com")) return v + QLatin1Char('%');
    if (sinal == QLatin1String("terminando com")) return QLatin1Char('%') + v;
    return v;
  };
  // The branches below take the first input that is shown and filled. IS NULL needs no value; for
  // other signs, an entry without a value ends the method with the memo and the controls
  // unchanged.
  bool temValor = true;
  if (c.operador == QLatin1String("IS NULL")) {
  } else if (chkVariavel->isChecked()) {
    c.variavel = true;
    if (like) {
      // The mark is stored with its wildcards, for example "%?%", and the variables dialog later
      // puts the answer in place of the "?".
      c.valor = molde(QStringLiteral("?"));
      c.tipo = db::FieldType::String;
    }
  } else if (!ediOperando->isHidden() && !ediOperando->text().isEmpty()) {
    c.valor = molde(ediOperando->text());
    c.tipo = db::FieldType::String;
  } else if (!Calc1->isHidden() && !Calc1->text().isEmpty()) {
    if (like) throw Exception(QStringLiteral("Sinal inválido para este tipo de campo."));
    c.valor = Calc1->DoubleValue();
    c.tipo = db::FieldType::Float;
  } else if ((!Calend1->isHidden() && Calend1->Value() != 0) || (!Calend2->isHidden() && Calend2->Value() != 0)) {
    if (like) throw Exception(QStringLiteral("Sinal inválido para este tipo de campo."));
    c.valor = os::ToQDateTime(!Calend1->isHidden() ? Calend1->Value() : Calend2->Value());
    c.tipo = db::FieldType::DateTime;
  } else if (!cmbVariavel->isHidden() && cmbVariavel->currentIndex() >= 0) {
    if (like) throw Exception(QStringLiteral("Sinal inválido para este tipo de campo."));
    // A user-defined option is the value itself; a fixed one is a marker
    // replaced by its SQL value when the conditions are built.
    c.valor = OpcoesAdicionais.contains(f->FieldName().toUpper())
                  ? cmbVariavel->currentText()
                  : QString(QLatin1Char('#') + cmbVariavel->currentText() + QLatin1Char('#'));
    c.tipo = db::FieldType::String;
  } else if (!pesVariavel->isHidden() && !pesVariavel->text().trimmed().isEmpty()) {
    if (like) throw Exception(QStringLiteral("Sinal inválido para este tipo de campo."));
    const QString v = pesVariavel->text().trimmed();
    // A number is used as such only when the field is not a text field: "00123" stays a text for a
    // String field, where converting it would lose the zeros, and becomes 123 for a numeric one.
    bool numero = false;
    const double n = v.toDouble(&numero);
    if (f->DataType() == db::FieldType::String || f->DataType() == db::FieldType::FixedChar ||
        f->DataType() == db::FieldType::Memo || !numero) {
      c.valor = v;
      c.tipo = db::FieldType::String;
    } else {
      c.valor = n;
      c.tipo = db::FieldType::Float;
    }
  } else {
    temValor = false;
  }
  if (!temValor) return;
  // Two conditions need a connector between them, so a last line that has neither .E. nor .OU.
  // gets " .E." before the new line is added.
  QStringList linhas = memFiltros->toPlainText().split(QLatin1Char('\n'));
  linhas.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
  if (!linhas.isEmpty() && !linhas.last().contains(QLatin1String(".E.")) && !linhas.last().contains(QLatin1String(".OU.")))
    linhas.last() = linhas.last().trimmed() + QStringLiteral(" .E.");
  linhas << EscreveLinhaFiltro(c);
  memFiltros->setPlainText(linhas.join(QLatin1Char('\n')));
  btnCancelaClick();
}

// Empties only the memo; the stored filter stays until the change is confirmed.
void TforFiltros::btnLixoClick() { memFiltros->clear(); }

// An invalid line raises an exception in the first step, so the dialog stays open with the text to
// be corrected.
void TforFiltros::btnAplicarClick() {
  GravaLinhaFiltro();
  AtualizaBotao();
  accept();
}

void TforFiltros::btnCancelar2Click() {
  // Cancelling an open edit restores the memo through the AfterCancel handler. The assignment
  // below covers the other cases, such as text mode, where no row is being edited.
  if (queTSIIMP->State() == db::DataSetState::Edit || queTSIIMP->State() == db::DataSetState::Insert)
    queTSIIMP->Cancel();
  memFiltros->setPlainText(filtros_);
  reject();
}

void TforFiltros::popAbrirClick() {
  QString nome;
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir filtros"), QStringLiteral("Arquivos de filtro|*.fil|Todos|*.*"),
                             QString(), nome))
    return;
  QFile f(nome);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Arquivo não encontrado: ") + nome);
  const QStringList linhas = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
  // Checked before the memo is replaced, so a file with a bad line leaves the current filter as it
  // was.
  ValidaLinhas(linhas);  // a file brings condition lines, nothing else
  memFiltros->setPlainText(linhas.join(QLatin1Char('\n')).trimmed());
}

void TforFiltros::popSalvarClick() {
  QString nome;
  if (!ui::Ui().SaveFileName(QStringLiteral("Salvar filtros"), QStringLiteral("Arquivos de filtro|*.fil|Todos|*.*"),
                             QString(), nome))
    return;
  // A name typed without an extension gets ".fil", the one the open dialog filters by.
  if (QFileInfo(nome).suffix().isEmpty()) nome += QStringLiteral(".fil");
  QFile f(nome);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(memFiltros->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8()) < 0)
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + nome);
}

QString TforFiltros::PegaFiltros() const { return memFiltros->toPlainText(); }
// Looks at the confirmed text, whereas PegaFiltros and SemFiltro look at the memo, so the answers
// can differ while the user is editing.
bool TforFiltros::TemFiltro() const { return !filtros_.trimmed().isEmpty(); }
bool TforFiltros::SemFiltro() const { return memFiltros->toPlainText().isEmpty(); }

void TforFiltros::LimpaFiltro() {
  memFiltros->clear();
  GravaLinhaFiltro();
  AtualizaBotao();
}

// Blank entries and exact repeats are ignored, so the same option may be offered again without
// appearing twice in the combo.
void TforFiltros::AdicionaOpcao(const QString& opcao) {
  if (opcao.trimmed().isEmpty() || opcoes_.contains(opcao)) return;
  opcoes_ << opcao;
}

// Fills condicao_ from the memo, with the variables answered. The memo keeps its "?" marks because
// a copy is passed. The dialog is created once and then kept, and this is what lets it remember
// answers between calls.
bool TforFiltros::PerguntaVariaveis() {
  if (!frVar) frVar = new TfrmFRVar(this);
  SetaFRVarAtual(frVar);
  QStringList itens;
  for (int i = 0; i < lisCampos->count(); ++i) itens << lisCampos->item(i)->text();
  QStringList digitados = PegaFiltros().split(QLatin1Char('\n'));
  return frVar->SubstituiVariaveisFiltro(Query1, condicao_, digitados, &itens, nullptr);
}

// Runs after PerguntaVariaveis, on the answered lines. In a line with something like "/3/", quotes
// around a date are removed, so '#5/3/2020#' and '%#5/3/2020#%' both become #5/3/2020#.
void TforFiltros::TraduzFiltro() {
  static const QRegularExpression data(QStringLiteral("/.{1,2}/"));
  for (QString& l : condicao_) {
    if (!data.match(l).hasMatch()) continue;
    for (const char* de : {"'%#", "#%'", "'#", "#'"}) l.replace(QString::fromLatin1(de), QStringLiteral("#"));
  }
  TrocaTextoLista(QStringLiteral("#Vários"), condicao_, QStringLiteral("#Agrupar"));
  // The conditions are handed over before the markers are replaced, because SubstituiMarcadores
  // works on montaWhere_ and takes the option values from opcoes_.
  montaWhere_.Condicao = condicao_;
  montaWhere_.SubstituiMarcadores(opcoes_);
}

// Builds the conditions and updates Query1 with them. False means that the user cancelled the
// variables, and the query is then left alone.
bool TforFiltros::MontaFiltro() {
  if (!PerguntaVariaveis()) return false;
  TraduzFiltro();
  if (montaWhere_.Query() != Query1) montaWhere_.SetQuery(Query1);
  montaWhere_.AtualizaQuery();
  return true;
}

bool TforFiltros::MontaCondicoes() {
  if (!PerguntaVariaveis()) return false;
  TraduzFiltro();
  // Query1 may have been assigned after the fields were loaded, so the builder is pointed at the
  // current query when the two differ.
  if (montaWhere_.Query() != Query1) montaWhere_.SetQuery(Query1);
  montaWhere_.MontaFiltros();
  return true;
}

// Like MontaCondicoes, but a cancel raises an exception, so the caller's remaining steps do not
// run.
bool TforFiltros::PreparaFiltro() {
  if (!PerguntaVariaveis()) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  TraduzFiltro();
  montaWhere_.MontaFiltros();
  return true;
}

// Rebuilds the SQL of a query from its first lines: the part split off by SeparaOrderBy is set
// aside, lines beyond the given number are dropped, the filters are added and that part goes back
// last. With linhas = 4, a text of 6 lines is cut to 4, so filter lines from an earlier call do
// not pile up. A negative number cuts nothing.
void TforFiltros::AplicaFiltroQuery(db::Query& query, int linhas) {
  QStringList cauda;
  SeparaOrderBy(query.SQL, cauda);
  while (query.SQL.size() > linhas && linhas >= 0) query.SQL.removeLast();
  AplicaFiltrosQuery(query, montaWhere_.Filtros, montaWhere_.Parametros);
  AdicionaLinhasSQL(query.SQL, cauda);
}

// Copies the value and type of each filter parameter into the query, whatever its type, and passes
// over the names the query does not have.
void TforFiltros::SetaDatas(db::Query& query) {
  for (const auto& p : montaWhere_.Parametros) {
    if (!query.Params().FindParam(p.first)) continue;
    db::Param& par = query.ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
}
