/*
 * Collects phone and SIM card pairs for one note item and writes them to the database as derived
 * items when the user confirms. Executa calls Prepara, which loads the item and empties the list,
 * and then runs the dialog. Typed lines and workbook lines both end up in linhas_, the list that
 * Mostra redraws in the grid and that btnOKClick later stores. Phones are compared as bare digits
 * throughout, against the list and, through Existe, against the database. Prepara has to run
 * first, because Existe and btnOKClick depend on the company, product and quantity it keeps.
 */
#include "commercial/noteitems/dialogs/filTelefones.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/xlsread/XLSRead.h"
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace filTelefones {

// Column and row numbers count from 0, so A is 0 and D is 3.
constexpr int kColunaSimcard = 3;   // D
constexpr int kColunaTelefone = 5;  // F
constexpr int kUltimaLinhaIgnorada = 6;

// The whole-number digits of a number cell (a SIM card or a phone typed as
// a number).
QString DigitosDoNumero(double v) { return QString::number(static_cast<qint64>(std::llround(std::trunc(v)))); }

}  // namespace filTelefones
}  // namespace

namespace ftl = filTelefones;

// Executa starts the modal loop through this replaceable function, so a substitute can drive the
// dialog without exec(); it must return mrOk for Executa to report success.
std::function<int(TfilTelefones&)> TfilTelefones::ExecutaModal = [](TfilTelefones& d) { return d.exec(); };

TfilTelefones::TfilTelefones(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filTelefones"));
  setWindowTitle(QStringLiteral("Telefones"));
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* arquivo = new QHBoxLayout;
  edtArquivo = new QLineEdit(QStringLiteral("*.xls"), pnlCentro);
  edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
  btnImportar = new QPushButton(QStringLiteral("Importar"), pnlCentro);
  btnImportar->setObjectName(QStringLiteral("btnImportar"));
  btnImportar->setToolTip(QStringLiteral("Linha inicial 6, colunas D e F."));
  arquivo->addWidget(new QLabel(QStringLiteral("Planilha:"), pnlCentro));
  arquivo->addWidget(edtArquivo, 1);
  arquivo->addWidget(btnImportar);
  layout->addLayout(arquivo);
  auto* digitacao = new QHBoxLayout;
  edtTelefone = new QLineEdit(pnlCentro);
  edtTelefone->setObjectName(QStringLiteral("edtTelefone"));
  // With a mask set, text() still returns the fixed punctuation: an untouched field gives "()-",
  // not an empty string. That is why btnIncluirClick tests the result of SoDigitos instead of the
  // raw text.
  edtTelefone->setInputMask(QStringLiteral("(99)9999-9999;_"));
  edtSimcard = new QLineEdit(pnlCentro);
  edtSimcard->setObjectName(QStringLiteral("edtSimcard"));
  auto* btnIncluir = new QPushButton(QStringLiteral("&Incluir"), pnlCentro);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  digitacao->addWidget(new QLabel(QStringLiteral("Telefone:"), pnlCentro));
  digitacao->addWidget(edtTelefone);
  digitacao->addWidget(new QLabel(QStringLiteral("SIMCARD:"), pnlCentro));
  digitacao->addWidget(edtSimcard, 1);
  digitacao->addWidget(btnIncluir);
  layout->addLayout(digitacao);
  griTelefones = new QTableWidget(0, 2, pnlCentro);
  griTelefones->setObjectName(QStringLiteral("griTelefones"));
  griTelefones->setHorizontalHeaderLabels({QStringLiteral("Telefone"), QStringLiteral("SIMCARD")});
  griTelefones->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTelefones->horizontalHeader()->setStretchLastSection(true);
  griTelefones->setColumnWidth(0, 140);
  griTelefones->verticalHeader()->setDefaultSectionSize(20);
  layout->addWidget(griTelefones, 1);
  connect(btnImportar, &QPushButton::clicked, this, [this] { Protegido([this] { btnImportarClick(); }); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(520, 420);
  FormCreate();
}

// Keeps the digits in their order, so "(11)9876-5432" becomes "1198765432"; a text without digits
// gives an empty string.
QString TfilTelefones::SoDigitos(const QString& texto) {
  QString d;
  for (QChar c : texto)
    if (c.isDigit()) d += c;
  return d;
}

std::vector<TfilTelefones::TLinha> TfilTelefones::LeLinhas(const QString& arquivo) {
  std::vector<TLinha> linhas;
  xlsread::TXLSRead xls;
  xls.FileName = arquivo;
  // Pairs the two columns while the cells arrive one by one: a SIM card cell opens a new line and
  // a phone cell fills the line opened last. This relies on column D of a row being delivered
  // before its column F. A phone that arrives before the first SIM card is dropped.
  auto celula = [&](int col, int row, const QString& valor) {
    if (row <= ftl::kUltimaLinhaIgnorada) return;
    if (col == ftl::kColunaSimcard) linhas.push_back({QString(), valor});
    if (col == ftl::kColunaTelefone && !linhas.empty()) linhas.back().telefone = SoDigitos(valor);
  };
  xls.OnStringCell = [&](xlsread::TXLSRead&, int col, int row, int, const QString& valor, bool formula) {
    if (!formula) celula(col, row, valor.trimmed());
  };
  // Number cells come as doubles; the fraction is cut off, not rounded, before the value takes the
  // same path as a text cell.
  xls.OnNumberCell = [&](xlsread::TXLSRead&, int col, int row, int, double valor, bool formula) {
    if (!formula) celula(col, row, ftl::DigitosDoNumero(valor));
  };
  xls.Read();
  // A row without its phone is no line.
  std::vector<TLinha> completas;
  for (const TLinha& l : linhas)
    if (!l.telefone.isEmpty()) completas.push_back(l);
  return completas;
}

// Looks for the attribute row that btnOKClick inserts: same company, CODLOCAL 0 and TITULO
// 'SIMCARD'. The product is not part of the condition, so a phone registered under another product
// of the company also counts. The two statements have to stay in step.
bool TfilTelefones::Existe(db::Connection& c, const QString& telefone) const {
  return !c.SelectValue(QStringLiteral("SELECT CODPROD FROM TGFLOT WHERE CODEMP = :CODEMP AND CODLOCAL = 0"
                                       " AND CONTROLE = :CONTROLE AND TITULO = 'SIMCARD'"),
                        {{QStringLiteral("CODEMP"), conv::Int(codEmp_)}, {QStringLiteral("CONTROLE"), conv::Txt(telefone)}})
              .isNull();
}

// Product and partner are outer joins, so an item is still found when either is absent. The fields
// are assigned after the lookup has succeeded.
void TfilTelefones::Prepara(qint64 nuNota, qint64 sequencia) {
  const QList<QVariantMap> item = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ITE.CODEMP, ITE.CODPROD, ITE.QTDNEG, PRO.DESCRPROD, PAR.NOMEAGE FROM TGFITE ITE"
                     " INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                     " LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  if (item.isEmpty()) return;
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  codEmp_ = static_cast<int>(conv::Inteiro(item.first(), "CODEMP"));
  codProd_ = static_cast<int>(conv::Inteiro(item.first(), "CODPROD"));
  // Rounded to a whole number because btnOKClick compares it with a count of lines: a quantity of
  // 3 asks for three phones.
  qtdNeg_ = std::llround(conv::Numero(item.first(), "QTDNEG"));
  nomeAge_ = conv::TextoBruto(item.first(), "NOMEAGE");
  setWindowTitle(QStringLiteral("Controles - ") + conv::TextoBruto(item.first(), "DESCRPROD"));
  linhas_.clear();
  duplicados_.clear();
  Mostra();
}

bool TfilTelefones::Executa(qint64 nuNota, qint64 sequencia) {
  Prepara(nuNota, sequencia);
  return ExecutaModal(*this) == ui::mrOk;
}

// The list is searched before the database, so a phone already in the grid costs no query. A
// refused phone is noted in duplicados_ and the edits keep their text for correction; they are
// cleared after a successful addition. The SIM card may be left empty.
void TfilTelefones::btnIncluirClick() {
  const QString telefone = SoDigitos(edtTelefone->text());
  if (telefone.isEmpty()) return;
  const bool naLista =
      std::any_of(linhas_.begin(), linhas_.end(), [&](const TLinha& l) { return l.telefone == telefone; });
  if (naLista || Existe(dm_.dba, telefone)) {
    duplicados_ << telefone;
    throw Exception(QString::fromUtf8("Controle já existe!"));
  }
  linhas_.push_back({telefone, edtSimcard->text().trimmed()});
  edtTelefone->clear();
  edtSimcard->clear();
  Mostra();
}

void TfilTelefones::btnImportarClick() {
  duplicados_.clear();
  const std::vector<TLinha> lidas = LeLinhas(edtArquivo->text().trimmed());
  // A workbook with duplicates (a phone registered already, or twice in
  // the workbook) brings none of its lines: the user corrects it first.
  QSet<QString> vistos;
  // Seeding the set with the lines already in the grid makes a phone typed earlier count as a
  // duplicate too. Each phone read is then added, so its second occurrence in the workbook is
  // caught.
  for (const TLinha& l : linhas_) vistos.insert(l.telefone);
  for (const TLinha& l : lidas) {
    if (vistos.contains(l.telefone) || Existe(dm_.dba, l.telefone)) duplicados_ << l.telefone;
    vistos.insert(l.telefone);
  }
  btnImportar->setEnabled(false);
  if (!duplicados_.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Existem duplicidades nesta planilha."));
    return;
  }
  // Imported lines go after those already present; btnOKClick numbers the derived items in this
  // order.
  linhas_.insert(linhas_.end(), lidas.begin(), lidas.end());
  Mostra();
}

// Rebuilds the grid from linhas_, so it has to be called after every change to the list. Ten
// digits are shown in the mask's form, 1198765432 as (11)9876-5432; any other length is shown as
// plain digits.
void TfilTelefones::Mostra() {
  griTelefones->setRowCount(static_cast<int>(linhas_.size()));
  for (int r = 0; r < static_cast<int>(linhas_.size()); ++r) {
    const QString& t = linhas_[r].telefone;
    const QString mostrado =
        t.size() == 10 ? QStringLiteral("(%1)%2-%3").arg(t.left(2), t.mid(2, 4), t.mid(6)) : t;
    griTelefones->setItem(r, 0, new QTableWidgetItem(mostrado));
    griTelefones->setItem(r, 1, new QTableWidgetItem(linhas_[r].simcard));
  }
}

// The count is checked before the transaction opens, so a wrong number of lines touches nothing in
// the database. After that the order is lock, check, insert, commit, accept; an exception on the
// way skips both the commit and the accept.
void TfilTelefones::btnOKClick() {
  // 1.
  if (static_cast<qint64>(linhas_.size()) != qtdNeg_) {
    ui::ShowMessage(QString::fromUtf8("Quantidade de controles informados (%1), diferente da quantidade esperada (%2).")
                        .arg(linhas_.size())
                        .arg(qtdNeg_));
    return;
  }
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  // The note's row is held while its sequences are taken and the phones are
  // checked again.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(nuNota_));
  const QList<QVariantMap> nota = conv::Linhas(
      c,
      QStringLiteral("SELECT T.ATUALEST FROM TGFCAB CAB LEFT JOIN TGFTOP T ON T.CODTIPOPER = CAB.CODTIPOPER"
                     " AND T.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota_));
  const QString atualEst = nota.isEmpty() ? QString() : conv::Texto(nota.first(), "ATUALEST");
  // Stock effect written to each derived item: 1 for "E" or "R", -1 for "B" and 0 for any other
  // value, including when no matching operation type is found. The join on DHTIPOPER picks the
  // version of the type that the note refers to.
  const int efeito = atualEst == QLatin1String("E") || atualEst == QLatin1String("R") ? 1
                     : atualEst == QLatin1String("B")                                    ? -1
                                                                                         : 0;
  // All phones are checked before the first insert, since another user may have registered one
  // after it entered the list.
  for (const TLinha& l : linhas_)
    if (Existe(c, l.telefone)) throw Exception(QString::fromUtf8("Controle já existe!"));
  // Numbering continues after the note's highest sequence: with 4 as the maximum, three phones
  // become items 5, 6 and 7.
  qint64 sequencia =
      c.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota_))
          .toLongLong();
  // AD_OPER may not exist in the database, so the catalogue is asked once before the loop and the
  // column joins the insert when present.
  const bool temOper = c.Catalog().ColumnExists(QStringLiteral("TGFLOT"), QStringLiteral("AD_OPER"));
  for (const TLinha& l : linhas_) {
    ++sequencia;
    const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                            {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                            {QStringLiteral("ORIGEM"), conv::Int(sequencia_)}};
    // The source item supplies the remaining values by INSERT ... SELECT. The total is set to
    // VLRUNIT because the quantity is 1.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL,"
                             " PENDENTE, RESERVA, USOPROD, ATUALESTOQUE, QTDNEG, VLRUNIT, VLRTOT, STATUSNOTA)"
                             " SELECT NUNOTA, :SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, :CONTROLE, CODVOL, 'N', 'N',"
                             " 'D', :ATUALESTOQUE, 1, VLRUNIT, VLRUNIT, STATUSNOTA FROM TGFITE"
                             " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :ORIGEM"),
              chave + conv::Binds{{QStringLiteral("CONTROLE"), conv::Txt(l.telefone)},
                                  {QStringLiteral("ATUALESTOQUE"), conv::Int(efeito)}});
    // Links the new item to the source item inside the same note, so NUNOTA and NUNOTAORIG are
    // equal.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA) VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :ORIGEM, 0, 0, 0, 'P')"),
              chave);
    conv::Binds lote{{QStringLiteral("CODEMP"), conv::Int(codEmp_)},
                     {QStringLiteral("CODPROD"), conv::Int(codProd_)},
                     {QStringLiteral("CONTROLE"), conv::Txt(l.telefone)},
                     {QStringLiteral("TEXTO"), conv::Txt(l.simcard)},
                     {QStringLiteral("NUNOTA"), conv::Int(nuNota_)}};
    QString colunas = QStringLiteral("CODEMP, CODPROD, CODLOCAL, CONTROLE, TITULO, TEXTO, INTEIRO");
    QString valores = QStringLiteral(":CODEMP, :CODPROD, 0, :CONTROLE, 'SIMCARD', :TEXTO, :NUNOTA");
    // Column, placeholder and bind are added together; leaving out one of the three would break
    // the statement.
    if (temOper) {
      colunas += QStringLiteral(", AD_OPER");
      valores += QStringLiteral(", :AD_OPER");
      lote.append({QStringLiteral("AD_OPER"), conv::Txt(nomeAge_)});
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFLOT (%1) VALUES (%2)").arg(colunas, valores), lote);
  }
  // Committing before accept() means that the dialog closes with mrOk once the rows are stored.
  t.Commit();
  accept();
}
