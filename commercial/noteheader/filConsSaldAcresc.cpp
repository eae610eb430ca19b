/*
 * Shows a seller's balance in a read-only dialog with an OK button. VerSaldo builds the dialog on
 * the stack and calls Prepara, which identifies the seller and has Carrega fill the edits; the
 * modal window opens after that, and only if Prepara returned true. The two static functions, for
 * identification and for showing, are the points where a caller can replace the interactive parts.
 */
#include "commercial/noteheader/filConsSaldAcresc.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

std::function<int()> TfilConsSaldAcresc::IdentificaVendedor = [] { return AutorizaVendedor(); };

TfilConsSaldAcresc::TfilConsSaldAcresc(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("filConsSaldAcresc"));
  btnCancela->hide();
  btnHelp->hide();
  auto* form = new QFormLayout(pnlCentro);
  // Each call adds the next form row, so the order of the calls below is the order on the screen.
  auto campo = [&](const char* nome, const QString& rotulo) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    form->addRow(rotulo, e);
    return e;
  };
  edtSaldoDisp = campo("edtSaldoDisp", QStringLiteral("Saldo Disponível:"));
  edtProvAcresc = campo("edtProvAcresc", QStringLiteral("Provisão de Acréscimo:"));
  edtDescMax = campo("edtDescMax", QStringLiteral("Desconto Máximo:"));
  edtAcrescMax = campo("edtAcrescMax", QStringLiteral("Acréscimo Máximo:"));
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  resize(320, 180);
  FormCreate();
}

std::function<int(TfilConsSaldAcresc&)> TfilConsSaldAcresc::ExecutaModal = [](TfilConsSaldAcresc& d) {
  return d.exec();
};

void TfilConsSaldAcresc::VerSaldo(TDmTSI& dm, QWidget* parent) {
  TfilConsSaldAcresc d(dm, parent);
  if (d.Prepara()) ExecutaModal(d);
}

// Three outcomes: a negative code leaves quietly with false, 0 raises, and a positive code loads
// the row before anything is shown.
bool TfilConsSaldAcresc::Prepara() {
  const int codVend = IdentificaVendedor();
  if (codVend < 0) return false;
  // A user who is no seller sees nobody's balance.
  if (codVend == 0) throw Exception(QStringLiteral("Usuário não é vendedor."));
  Carrega(codVend);
  return true;
}

void TfilConsSaldAcresc::Carrega(int codVend) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT APELIDO"),    QStringLiteral(", SALDODISP"),
                      QStringLiteral(", PROVACRESC"),      QStringLiteral(", DESCMAX"),
                      QStringLiteral(", ACRESCMAX"),       QStringLiteral(", GRUPORETENCAO"),
                      QStringLiteral("FROM TGFVEN"),       QStringLiteral("WHERE CODVEND = :CODVEND")};
  q.ParamByName(QStringLiteral("CODVEND")).SetAsInteger(codVend);
  q.Open();
  // With no row the edits are emptied, so figures of a seller loaded earlier do not stay; the
  // caption is left as it was.
  if (q.Eof()) {
    for (QLineEdit* e : {edtSaldoDisp, edtProvAcresc, edtDescMax, edtAcrescMax}) e->clear();
    return;
  }
  // With mascara the value gets two decimals and loses its thousands dots: 1234.5 becomes
  // "1.234,50", then "1234,50". Without it, up to 15 significant digits are kept and no zeros are
  // added: 12.5 shows as "12,5".
  auto num = [&](const char* c, bool mascara) {
    const double v = q.FieldByName(QLatin1String(c)).AsFloat();
    return mascara ? QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'f', 2).remove(QLatin1Char('.'))
                   : QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'g', 15);
  };
  edtSaldoDisp->setText(num("SALDODISP", true));
  edtProvAcresc->setText(num("PROVACRESC", true));
  edtDescMax->setText(num("DESCMAX", false));
  edtAcrescMax->setText(num("ACRESCMAX", false));
  setWindowTitle(q.FieldByName(QStringLiteral("APELIDO")).AsString());
}
