/*
 * Edits the extra attributes of one lot through an in-memory record whose fields are made at run
 * time from the product's definitions. Executa keeps the item's key in members, has MontaCampos
 * build the fields and editors, reads the note's partner, loads the stored values and shows the
 * dialog. OK writes each field back to TGFLOT, and a supplier lot may then lead to a change of the
 * item's own lot. A field is tied to its stored row by its display label, which holds the title
 * unchanged. Loading and storing need the key members set and the record created beforehand.
 */
#include "commercial/noteitems/frmLoteInfo.h"

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/DBInsp.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmLoteInfo {

// Compared exactly with the attribute's title, and only for text attributes.
const char kLoteFornecedor[] = "LOTE FORNECEDOR";
constexpr int kMargemAltura = 84;
constexpr int kAlturaMaxima = 356;
constexpr int kTamanhoTexto = 100;  // TGFLOT.TEXTO

// T and M give the same field type, so MontaCampos has to look at the letter again to recognise a
// list. Any other letter gives Unknown, and the attribute gets no editor.
db::FieldType TipoDoAtributo(const QString& tipo) {
  if (tipo == QLatin1String("D")) return db::FieldType::DateTime;
  if (tipo == QLatin1String("I")) return db::FieldType::Integer;
  if (tipo == QLatin1String("N")) return db::FieldType::Float;
  if (tipo == QLatin1String("T") || tipo == QLatin1String("M")) return db::FieldType::String;
  return db::FieldType::Unknown;
}

// The result is joined into the SQL of GravaValores as a column name, which cannot be bound as a
// parameter; it comes only from these literals.
const char* ColunaDoTipo(db::FieldType t) {
  switch (t) {
    case db::FieldType::DateTime:
      return "DATA";
    case db::FieldType::Integer:
      return "INTEIRO";
    case db::FieldType::Float:
      return "NUMERO";
    default:
      return "TEXTO";
  }
}

}  // namespace frmLoteInfo
}  // namespace

namespace fli = frmLoteInfo;

std::function<int(TfrmLoteInfo&)> TfrmLoteInfo::ExecutaModal = [](TfrmLoteInfo& d) { return d.exec(); };

TfrmLoteInfo::TfrmLoteInfo(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmLoteInfo"));
  setWindowTitle(QString::fromUtf8("Informações Complementares do Lote"));
  btnHelp->hide();
  memCampos = new db::MemoryTable(this);
  memCampos->setObjectName(QStringLiteral("memCampos"));
  dbiEstrutura = new TDBInspector(pnlCentro);
  dbiEstrutura->setObjectName(QStringLiteral("dbiEstrutura"));
  dbiEstrutura->SetLabelWidth(120);
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dbiEstrutura);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(360, 200);
  FormCreate();
}

// "LOTE FORNECEDOR" becomes "LOTE_FORNECEDOR". Different titles can give one name, as "LOTE A" and
// "LOTE_A" do, so the name cannot stand in for the title when rows are looked up.
QString TfrmLoteInfo::NomeCampo(const QString& titulo) {
  return TiraAcentos(titulo).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// May be called again: it discards the earlier fields and editors first. On true the table is open
// with one blank posted record; on false it stays closed and without fields.
bool TfrmLoteInfo::MontaCampos(int codProd) {
  // 1.
  dbiEstrutura->SetDataSource(nullptr);
  dbiEstrutura->Lines().Clear();
  memCampos->Close();
  memCampos->FieldDefs.clear();
  listas_.clear();
  // 2. One field per definition that makes an editor, in ORDEM order.
  const QList<QVariantMap> defs =
      conv::Linhas(dm_.dba,
                   QStringLiteral("SELECT TITULO, TIPO, TAMANHO, LISTA FROM TCIEST WHERE CODPROD = :CODPROD"
                                  " ORDER BY ORDEM, TITULO"),
                   {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
  // Filled in step with FieldDefs, so that entry i is the title of field i. A definition that is
  // skipped must be skipped before either list grows.
  QStringList rotulos;
  QMap<QString, QStringList> escolhas;
  for (const QVariantMap& d : defs) {
    const QString tipo = conv::Texto(d, "TIPO");
    const db::FieldType t = fli::TipoDoAtributo(tipo);
    if (t == db::FieldType::Unknown) continue;
    const QString titulo = conv::TextoBruto(d, "TITULO");
    const QString nome = NomeCampo(titulo);
    // Of the definitions that give the same field name only the first, by ORDEM and then TITULO,
    // gets an editor.
    if (std::any_of(memCampos->FieldDefs.begin(), memCampos->FieldDefs.end(),
                    [&](const db::FieldDef& f) { return f.Name == nome; }))
      continue;
    // A text without a size takes the whole TEXTO column.
    int tamanho = 0;
    if (t == db::FieldType::String) {
      tamanho = static_cast<int>(conv::Inteiro(d, "TAMANHO"));
      // A size of 40 stays 40, while 0 and 250 both become 100, the most the column is taken to
      // hold.
      if (tamanho <= 0 || tamanho > fli::kTamanhoTexto) tamanho = fli::kTamanhoTexto;
    }
    memCampos->FieldDefs.push_back({nome, t, tamanho, false});
    rotulos << titulo;
    if (tipo == QLatin1String("M")) {
      listas_.insert(nome);
      const QString lista = conv::TextoBruto(d, "LISTA");
      // A list attribute with a blank LISTA gets no choices and is left with the inspector's
      // ordinary editor. Otherwise any of the three line endings separates the choices, and empty
      // lines are dropped.
      if (!lista.trimmed().isEmpty())
        escolhas.insert(nome, lista.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")), Qt::SkipEmptyParts));
    }
  }
  if (memCampos->FieldDefs.empty()) return false;
  // 3. The display label is the title as stored: the key of its TGFLOT row.
  memCampos->Open();
  for (int i = 0; i < rotulos.size(); ++i) memCampos->Fields(i).DisplayLabel = rotulos.at(i);
  // This is the single record of the table: CarregaValores edits it and GravaValores reads it.
  memCampos->Append();
  memCampos->Post();
  dbiEstrutura->SetDataSource(memCampos);
  dbiEstrutura->SetAutoCreate(true);
  // 4. List attributes offer the lines of their list.
  for (auto it = escolhas.cbegin(); it != escolhas.cend(); ++it)
    if (TDBLine* l = dbiEstrutura->Lines().LinhaPorCampo(it.key())) {
      // The choices serve both as shown text and as value, so the chosen line itself is what goes
      // to TEXTO.
      l->Items = it.value();
      l->Values = it.value();
      l->SetControlType(ctComb);
    }
  // 5. The height follows the lines.
  const int linhas = static_cast<int>(memCampos->FieldDefs.size());
  // The cap is reached once the lines need more than 356 - 84 = 272 pixels; beyond that the dialog
  // grows no further.
  resize(width(), std::min((TDBInspector::AlturaLinha + 1) * linhas + fli::kMargemAltura, fli::kAlturaMaxima));
  return true;
}

// Reads the lot's rows once and matches them to the fields in memory. A field without a row keeps
// the blank it got when the record was appended.
void TfrmLoteInfo::CarregaValores() {
  const QList<QVariantMap> lote = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT TITULO, TEXTO, INTEIRO, NUMERO, DATA FROM TGFLOT WHERE CODPROD = :CODPROD"
                     " AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd_)},
       {QStringLiteral("CODEMP"), conv::Int(codEmp_)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal_)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle_)}});
  memCampos->Edit();
  for (int i = 0; i < memCampos->FieldCount(); ++i) {
    db::Field& f = memCampos->Fields(i);
    for (const QVariantMap& r : lote) {
      // The label is the unchanged title, so both sides are compared as stored; the converted
      // field name would not match a title with blanks or accents.
      if (conv::TextoBruto(r, "TITULO") != f.DisplayLabel) continue;
      const QVariant v = r.value(QString::fromLatin1(fli::ColunaDoTipo(f.DataType())));
      if (v.isNull()) f.Clear();
      else f.SetValue(v);
      break;
    }
  }
  memCampos->Post();
}

// Blank attributes are written too, as NULL, so emptying an editor also empties the stored value.
// Each attribute is an update, followed by an insert when no row was there.
void TfrmLoteInfo::GravaValores() {
  for (int i = 0; i < memCampos->FieldCount(); ++i) {
    // 1.
    if (memCampos->State() != db::DataSetState::Browse) memCampos->Post();
    db::Field& f = memCampos->Fields(i);
    const QString titulo = f.DisplayLabel;
    const QString coluna = QString::fromLatin1(fli::ColunaDoTipo(f.DataType()));
    const bool loteFornecedor =
        f.DataType() == db::FieldType::String && titulo == QLatin1String(fli::kLoteFornecedor);
    // 2. and 3. The attribute's row, edited or appended, with its value.
    conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(codProd_)},
                  {QStringLiteral("CODEMP"), conv::Int(codEmp_)},
                  {QStringLiteral("CODLOCAL"), conv::Int(codLocal_)},
                  {QStringLiteral("CONTROLE"), conv::Txt(controle_)},
                  {QStringLiteral("TITULO"), conv::Txt(titulo)},
                  {QStringLiteral("VALOR"), db::BoundValue{f.IsNull() ? QVariant() : f.Value(), f.DataType()}}};
    QString campos = coluna + QStringLiteral(" = :VALOR");
    if (loteFornecedor) {
      // The value of a text attribute lives in TEXTO, which leaves DATA free for the server's
      // moment; VerificaLoteFornecedor finds the day's rows by it.
      b.append({QStringLiteral("DATA"), db::BoundValue{os::ToQDateTime(dm_.DataHoraServidor()), db::FieldType::DateTime}});
      campos += QStringLiteral(", DATA = :DATA");
    }
    const QString onde = QStringLiteral(" WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"
                                        " AND CONTROLE = :CONTROLE AND TITULO = :TITULO");
    // No affected row means that the attribute has none yet for this lot. The partner is bound
    // only for the insert, so an existing row keeps its FORNECEDOR.
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFLOT SET ") + campos + onde, b) == 0) {
      b.append({QStringLiteral("FORNECEDOR"), conv::Int(codParc_)});
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, FORNECEDOR, ") +
                          coluna + (loteFornecedor ? QStringLiteral(", DATA") : QString()) +
                          QStringLiteral(") VALUES (:CODPROD, :CODEMP, :CODLOCAL, :CONTROLE, :TITULO, :FORNECEDOR,"
                                         " :VALOR") +
                          (loteFornecedor ? QStringLiteral(", :DATA") : QString()) + QStringLiteral(")"),
                      b);
    }
    // 4.
    if (loteFornecedor && !f.IsNull()) VerificaLoteFornecedor(f.AsString());
  }
}

// Runs after the attribute has been stored with today's stamp. If the partner's supplier lot X1
// was entered at 08:00 under lot A and again now under lot B, the count is 2, and answering yes
// moves the item from B to A.
void TfrmLoteInfo::VerificaLoteFornecedor(const QString& valor) {
  // The partner's rows of that supplier lot dated today (the value is
  // bound and compared for equality: no wildcard of the user's).
  const TDateTime hoje = os::DateOf(dm_.DataServidor());
  const conv::Binds b{{QStringLiteral("FORNECEDOR"), conv::Int(codParc_)},
                      {QStringLiteral("TEXTO"), conv::Txt(valor)},
                      {QStringLiteral("DATINI"), db::BoundValue{os::ToQDateTime(hoje), db::FieldType::DateTime}},
                      {QStringLiteral("DATFIM"), db::BoundValue{os::ToQDateTime(hoje + 0.9999), db::FieldType::DateTime}}};
  const QString doDia = QStringLiteral(" FROM TGFLOT WHERE FORNECEDOR = :FORNECEDOR AND DATA BETWEEN :DATINI AND :DATFIM"
                                       " AND TEXTO = :TEXTO");
  const qint64 n = dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*)") + doDia, b).toLongLong();
  // The row just stored normally counts as one of them, so only a count above 1 points to another
  // entry.
  if (n <= 1) return;
  if (ui::MessageDlg(QStringLiteral("Existem entradas deste produto ") + QString::number(codProd_) +
                         QStringLiteral(" com o mesmo lote \"") + valor + QStringLiteral("\"\n\r") +
                         QStringLiteral("Deseja usar o mesmo NBA lançado anteriormente?"),
                     ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo) != ui::mrYes)
    return;
  // The lot of the earliest of those rows (the earliest among the
  // partner's own rows of the value, so that the item never loses its lot
  // to a row of another partner).
  const QList<QVariantMap> anterior = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT CONTROLE") + doDia + QStringLiteral(" ORDER BY DATA, CONTROLE"), b, true);
  if (anterior.isEmpty()) return;
  const QString lote = conv::TextoBruto(anterior.first(), "CONTROLE");
  // A blank lot on the earlier row is nothing to take over, so the item keeps its own.
  if (lote.trimmed().isEmpty()) return;
  // The old CONTROLE is part of the condition, so the change reaches the item only while it still
  // has the lot the dialog was opened for.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CONTROLE = :NOVO WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"
                                 " AND CONTROLE = :CONTROLE AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("NOVO"), conv::Txt(lote)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                   {QStringLiteral("CODPROD"), conv::Int(codProd_)},
                   {QStringLiteral("CONTROLE"), conv::Txt(controle_)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(sequencia_)}});
}

// Values are stored while the table is still open, and accept comes last: when storing raises, the
// dialog is not accepted and the record remains.
void TfrmLoteInfo::btnOKClick() {
  GravaValores();
  memCampos->Close();
  accept();
}

// The result 0 for a product without editors equals that of a cancelled dialog, so the caller
// cannot tell the two apart by it.
int TfrmLoteInfo::Executa(int codProd, int codEmp, int codLocal, qint64 nuNota, qint64 sequencia,
                          const QString& controle) {
  codProd_ = codProd;
  codEmp_ = codEmp;
  codLocal_ = codLocal;
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  // Loading, storing and the item's update all use this one form of the control, so an empty lot
  // is looked up just as it is written.
  controle_ = conv::OuEspaco(controle);
  if (!MontaCampos(codProd)) return 0;
  // Needed before the dialog is shown, because new rows take the partner as FORNECEDOR and the
  // search for the same supplier lot is limited to it.
  codParc_ = dm_.dba
                 .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                 .toLongLong();
  // Has to follow MontaCampos, whose fields and record it fills, and come before the dialog is
  // shown so that the editors open with the stored values.
  CarregaValores();
  return ExecutaModal(*this);
}
