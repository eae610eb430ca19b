#include "pos/module/forms/frmCupomNota.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/NotaAtualCentral.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

TfrmCupomNota::TfrmCupomNota(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCupomNota"));
  setWindowTitle(QStringLiteral("Cupom Fiscal da Nota"));
  auto* campos = new QFormLayout(pnlCentro);
  campos->setContentsMargins(12, 12, 12, 12);
  edtNuNota = new QLineEdit(pnlCentro);
  edtNuNota->setObjectName(QStringLiteral("edtNuNota"));
  edtNuNota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), edtNuNota));
  campos->addRow(QStringLiteral("Nro. Único da Nota:"), edtNuNota);
  lblNota = new QLabel(pnlCentro);
  lblNota->setObjectName(QStringLiteral("lblNota"));
  lblNota->setMinimumWidth(360);
  campos->addRow(QString(), lblNota);
  btnOK->setText(QStringLiteral("&Imprimir Cupom"));
  btnOK->setMinimumWidth(btnOK->fontMetrics().horizontalAdvance(btnOK->text()) + 24);
  btnCancela->setText(QStringLiteral("Sai&r"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(edtNuNota, &QLineEdit::editingFinished, this, [this] { Protegido([this] { MostraNota(); }); });
  FormCreate();
  PegaNotaCentral();
}

void TfrmCupomNota::PegaNotaCentral() {
  const qint64 nota = servicos::NuNotaAtualCentral();
  if (nota <= 0) return;
  edtNuNota->setText(QString::number(nota));
  MostraNota();
}

void TfrmCupomNota::MostraNota() {
  const qint64 nuNota = edtNuNota->text().trimmed().toLongLong();
  lblNota->clear();
  if (nuNota <= 0) return;
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = QStringList{QStringLiteral("SELECT CAB.NUMNOTA, CAB.VLRNOTA, PAR.NOMEPARC FROM TGFCAB CAB LEFT JOIN TGFPAR PAR "
                                     "ON PAR.CODPARC = CAB.CODPARC WHERE CAB.NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) {
    lblNota->setText(QStringLiteral("Nota não encontrada."));
    return;
  }
  lblNota->setText(QStringLiteral("%1 - Valor: %2")
                       .arg(q.FieldByName(QStringLiteral("NOMEPARC")).AsString().trimmed(),
                            num::Decimal::De(q.FieldByName(QStringLiteral("VLRNOTA")).AsFloat()).TextoRegional(2)));
}

void TfrmCupomNota::ValidaNotaCupom(TDmTSI& dm, qint64 nuNota) {
  if (nuNota <= 0) throw Exception(QStringLiteral("Informe o número único da nota."));
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT CAB.STATUSNOTA, CAB.TIPMOV, TOP.CUPOMFISCAL FROM TGFCAB CAB LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = "
      "CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("Nota não encontrada."));
  if (q.FieldByName(QStringLiteral("CUPOMFISCAL")).AsString().trimmed() != QLatin1String("S") ||
      q.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() != QLatin1String("V"))
    throw Exception(QStringLiteral("A TOP da nota não é de cupom fiscal."));
  if (q.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed() == QLatin1String("L"))
    throw Exception(QStringLiteral("Nota já confirmada: o cupom fiscal desta nota já foi impresso."));
}

void TfrmCupomNota::btnOKClick() {
  TDmTSI& dm = DmTSI();
  const qint64 nuNota = edtNuNota->text().trimmed().toLongLong();
  ValidaNotaCupom(dm, nuNota);
  // Only the station's point-of-sale module prints coupons.
  TdmEcfVex* ecf = dm.PegaDmEcf();
  if (!ecf || !ecf->Inicializado) throw Exception(QStringLiteral("Cupom Fiscal só pode ser impresso pelo Vendilo."));
  ecf->ImprimeCupomNota(nuNota);
  const qint64 coo = dm.dba
                         .SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :K"),
                                      {{QStringLiteral("K"), conv::Int(nuNota)}})
                         .toLongLong();
  ui::ShowMessage(QStringLiteral("Cupom fiscal %1 impresso.").arg(coo));
  edtNuNota->clear();
  lblNota->clear();
}

namespace pos {
void RegistraTelaCupomNota(TModeloMenu& modelo) {
  modelo.RegistraTela(20, TfrmCupomNota::kCodigoTela, {QStringLiteral("Ponto de Venda"), QStringLiteral("Cupom Fiscal da Nota")},
                      QStringLiteral("TfrmCupomNota"));
  ui::RegistraClasse(QStringLiteral("TfrmCupomNota"), [](QWidget* p) -> QWidget* { return new TfrmCupomNota(p); });
}
}  // namespace pos
