#include "commercial/noteheader/frmConvenioRududo.h"

#include <algorithm>

#include <QCoreApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

TfrmConvenioRududo::TfrmConvenioRududo(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmConvenioRududo"));
  setWindowTitle(QStringLiteral("Convênio Rududo"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("&Venda a Prazo"));
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);
  // The longer caption needs a wider button than the bar's standard one.
  btnOK->setFixedWidth(std::max(btnOK->width(), 40 + btnOK->fontMetrics().horizontalAdvance(QStringLiteral("Venda a Prazo"))));
  btnSemConvenio = new QPushButton(QStringLiteral("&Outras"), btnOK->parentWidget());
  btnSemConvenio->setObjectName(QStringLiteral("btnSemConvenio"));
  btnLimpar = new QPushButton(QStringLiteral("&Ler Novamente"), btnOK->parentWidget());
  btnLimpar->setObjectName(QStringLiteral("btnLimpar"));
  // The bar reads "&Venda a Prazo", "&Outras", "&Ler Novamente", "&Cancelar".
  if (auto* barra = qobject_cast<QBoxLayout*>(btnOK->parentWidget()->layout())) {
    const int pos = barra->indexOf(btnOK);
    barra->insertWidget(pos + 1, btnSemConvenio);
    barra->insertWidget(pos + 2, btnLimpar);
  } else if (auto* outra = btnOK->parentWidget()->layout()) {
    outra->addWidget(btnSemConvenio);
    outra->addWidget(btnLimpar);
  }
  auto* lblLeitura = new QLabel(QStringLiteral("Leitura do Cartão:"), pnlCentro);
  memLeitura = new QPlainTextEdit(pnlCentro);
  memLeitura->setObjectName(QStringLiteral("memLeitura"));
  lblLeitura->setBuddy(memLeitura);
  auto* lblCodigo = new QLabel(QStringLiteral("Código Rududo:"), pnlCentro);
  edtCodigo = new QLineEdit(pnlCentro);
  edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
  lblCodigo->setBuddy(edtCodigo);
  auto* grade = new QGridLayout(pnlCentro);
  grade->addWidget(lblLeitura, 0, 0);
  grade->addWidget(memLeitura, 1, 0);
  grade->addWidget(lblCodigo, 2, 0);
  grade->addWidget(edtCodigo, 3, 0);
  connect(memLeitura, &QPlainTextEdit::textChanged, this, [this] { Protegido([this] { memLeituraChange(); }); });
  connect(edtCodigo, &QLineEdit::textChanged, this, [this] { Protegido([this] { edtCodigoChange(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnSemConvenio, &QPushButton::clicked, this, [this] { Protegido([this] { btnSemConvenioClick(); }); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { LimpaLeitura(); });
  resize(420, 260);
  FormCreate();
  // The images of a post ("DBN_POST") and of emptying ("ESVAZIAR").
  btnSemConvenio->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
  btnLimpar->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton, nullptr, this));
  memLeitura->setFocus();
}

std::function<int(TfrmConvenioRududo&)> TfrmConvenioRududo::ExecutaModal = [](TfrmConvenioRududo& d) {
  return d.exec();
};

bool TfrmConvenioRududo::InformaConvenio(TDmTSI& dm, int& codParc, int& codTipVenda, QWidget* parent) {
  const int tipVendaConvenio = static_cast<int>(dm.ParamInteiro(QStringLiteral("RUDUDOTNS")));
  if (tipVendaConvenio == 0) return false;
  TfrmConvenioRududo d(dm, parent);
  if (ExecutaModal(d) != QDialog::Accepted || d.CodParc == 0) return false;
  codParc = d.CodParc;
  if (d.Convenio) codTipVenda = tipVendaConvenio;
  return true;
}

QString TfrmConvenioRududo::CodigoDaTrilha(const QString& trilha) {
  const QString t = trilha.trimmed();
  if (t.size() <= 54 || !t.contains(QLatin1Char('='))) return QString();
  const int pv = static_cast<int>(t.indexOf(QLatin1Char(';')));
  if (pv < 0 || pv > t.indexOf(QLatin1Char('='))) return QString();
  QString resto = t.mid(pv + 1);
  resto.remove(QLatin1Char('\r'));
  resto.remove(QLatin1Char('\n'));
  return resto.left(17);
}

void TfrmConvenioRududo::memLeituraChange() {
  const QString t = memLeitura->toPlainText().trimmed();
  if (t.size() <= 54 || !t.contains(QLatin1Char('='))) return;
  // The reader types the rest of the track: let it arrive first.
  QCoreApplication::processEvents();
  const QString codigo = CodigoDaTrilha(memLeitura->toPlainText());
  if (!codigo.isEmpty()) edtCodigo->setText(codigo);
}

void TfrmConvenioRududo::edtCodigoChange() {
  if (edtCodigo->text().trimmed().size() != 17) return;
  ValidaCodigo();
  memLeitura->setReadOnly(true);
  memLeitura->setEnabled(false);
  memLeitura->setStyleSheet(QStringLiteral("background-color: palette(button);"));
  btnSemConvenio->setFocus();
}

void TfrmConvenioRududo::LimpaLeitura() {
  const QSignalBlocker b1(edtCodigo), b2(memLeitura);
  edtCodigo->clear();
  memLeitura->setReadOnly(false);
  memLeitura->setEnabled(true);
  memLeitura->setStyleSheet(QString());
  memLeitura->clear();
  memLeitura->setFocus();
}

void TfrmConvenioRududo::ValidaCodigo() {
  CodParc = 0;
  Convenio = false;
  const QString codigo = edtCodigo->text().trimmed();
  if (codigo.isEmpty()) {
    LimpaLeitura();
    throw Exception(QStringLiteral("Código Rududo deve ser informado."));
  }
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODPARC"), QStringLiteral(",ATIVO"), QStringLiteral("FROM TGFPAR"),
                      QStringLiteral("WHERE CODRUDUDO =  :CODRUDUDO")};
  q.ParamByName(QStringLiteral("CODRUDUDO")).SetAsString(codigo);
  q.Open();
  if (q.Eof()) {
    LimpaLeitura();
    throw Exception(QStringLiteral("Código Rududo não encontrado no cadastro de parceiros."));
  }
  const int codParc = static_cast<int>(q.FieldByName(QStringLiteral("CODPARC")).AsInteger());
  if (q.FieldByName(QStringLiteral("ATIVO")).AsString() != QLatin1String("S")) {
    LimpaLeitura();
    throw Exception(QStringLiteral("Parceiro encontrado não está Ativo. Código Parceiro: ") + QString::number(codParc));
  }
}

void TfrmConvenioRududo::btnOKClick() {
  ValidaCodigo();
  CodParc = dm_.dba
                .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODRUDUDO = :CODRUDUDO"),
                             {{QStringLiteral("CODRUDUDO"), {edtCodigo->text().trimmed(), db::FieldType::String}}})
                .toInt();
  Convenio = true;
  accept();
}

void TfrmConvenioRududo::btnSemConvenioClick() {
  ValidaCodigo();
  CodParc = dm_.dba
                .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODRUDUDO = :CODRUDUDO"),
                             {{QStringLiteral("CODRUDUDO"), {edtCodigo->text().trimmed(), db::FieldType::String}}})
                .toInt();
  Convenio = false;
  accept();
}
