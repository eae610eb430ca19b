/*
 * Finds the bonus limit a release can be charged to. EscolheLimite reads the user's limits whose
 * period holds the negotiation date, asks DisponivelLimiteBonificacao what is left on each and
 * drops those too small for the value. The dialog is built only when two or more remain, and its
 * combo carries each NULBO as item data. Nothing is written here, so a note weighs on a limit only
 * once a TSILIB row ties them.
 */
#include "base/security/frmEscolhaLimiteBonif.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "base/DmTSI.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

// The use is summed from the items on each call, not read from a stored balance. With QTDNEG 10,
// VLRUNIT 5, VLRTOT 50 and VLRDESC 10, a bonus operation takes 40 while undelivered and (5 - 10 /
// 10) * 6 = 24 once 4 are delivered. For other operations a VLRDESCBONIF of 20 becomes 20 / 10 * 6
// = 12. QTDNEG <> 0 prevents a division by zero, and EXISTS counts a note once even with several
// release rows.
double DisponivelLimiteBonificacao(TDmTSI& dm, int nuLbo, qint64 nuNotaAtual) {
  const double limite = dm.dba
                            .SelectValue(QStringLiteral("SELECT VLRLIMITE FROM TSILBO WHERE NULBO = :NULBO"),
                                         {{QStringLiteral("NULBO"), {nuLbo, db::FieldType::Integer}}})
                            .toDouble();
  // Each item of another note still takes what it has not delivered: the
  // whole bonus while nothing (or more than ordered) was delivered, the
  // unit share of what is left otherwise; closed order items take nothing.
  const double usado =
      dm.dba
          .SelectValue(
              QStringLiteral(
                  "SELECT SUM(CASE WHEN CAB.TIPMOV = 'P' AND COALESCE(ITE.PENDENTE, 'N') = 'N' THEN 0"
                  " WHEN COALESCE(ITE.QTDENTREGUE, 0) = 0 OR ITE.QTDENTREGUE >= ITE.QTDNEG THEN"
                  " CASE WHEN TPO.BONIFICACAO = 'S' THEN ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)"
                  " ELSE COALESCE(ITE.VLRDESCBONIF, 0) END"
                  " ELSE (CASE WHEN TPO.BONIFICACAO = 'S' THEN ITE.VLRUNIT - COALESCE(ITE.VLRDESC, 0) / ITE.QTDNEG"
                  " ELSE COALESCE(ITE.VLRDESCBONIF, 0) / ITE.QTDNEG END) * (ITE.QTDNEG - ITE.QTDENTREGUE) END)"
                  " FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                  " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                  " WHERE ITE.QTDNEG <> 0 AND COALESCE(CAB.TIPMOV, 'V') <> 'D' AND CAB.NUNOTA <> :NUNOTA"
                  " AND EXISTS (SELECT 1 FROM TSILIB L WHERE L.EVENTO = 23 AND L.NULBO = :NULBO"
                  " AND L.NUCHAVE = CAB.NUNOTA)"),
              {{QStringLiteral("NUNOTA"), {nuNotaAtual, db::FieldType::Integer}},
               {QStringLiteral("NULBO"), {nuLbo, db::FieldType::Integer}}})
          .toDouble();
  return limite - usado;
}

std::function<int(TfrmEscolhaLimiteBonif&)> TfrmEscolhaLimiteBonif::ExecutaModal = [](TfrmEscolhaLimiteBonif& d) {
  return d.exec();
};

TfrmEscolhaLimiteBonif::TfrmEscolhaLimiteBonif(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmEscolhaLimiteBonif"));
  setWindowTitle(QStringLiteral("Escolha"));
  cmbLimite = new QComboBox(pnlCentro);
  cmbLimite->setObjectName(QStringLiteral("cmbLimite"));
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Limite Liberação de Bonificação"), cmbLimite);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

void TfrmEscolhaLimiteBonif::btnOKClick() {
  // Thrown before accept(), so the dialog stays open when nothing is selected.
  if (cmbLimite->currentIndex() < 0) throw Exception(QStringLiteral("Informe o limite."));
  accept();
}

int TfrmEscolhaLimiteBonif::EscolheLimite(int codUsu, qint64 nuChave, double valor, TDateTime dtNeg) {
  TDmTSI& dm = DmTSI();
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT NULBO, DTINICIAL, DTFINAL, VLRLIMITE FROM TSILBO WHERE CODUSU = :CODUSU AND EVENTO = 23")
        << QStringLiteral("AND DTINICIAL <= :DTNEG AND DTFINAL >= :DTNEG ORDER BY DTINICIAL, DTFINAL, NULBO");
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  q.ParamByName(QStringLiteral("DTNEG")).SetAsDate(dtNeg);
  q.Open();
  QList<QPair<int, QString>> cobrem;
  for (q.First(); !q.Eof(); q.Next()) {
    const int nuLbo = static_cast<int>(q.Fields(0).AsInteger());
    // nuChave is left out of the use, so releasing the same note again does not count its own
    // items against it.
    const double disponivel = DisponivelLimiteBonificacao(dm, nuLbo, nuChave);
    // The tolerance absorbs binary rounding: 0.3 - 0.2 gives 0.09999999999999998, which would
    // otherwise not cover 0.1.
    if (disponivel + 1e-9 < valor) continue;
    cobrem << qMakePair(nuLbo, QStringLiteral("%1 - %2 a %3 - Disponível %4")
                                   .arg(nuLbo)
                                   .arg(os::DateToStr(q.Fields(1).AsDateTime()), os::DateToStr(q.Fields(2).AsDateTime()),
                                        os::FormatFloat(QStringLiteral("###,##0.00"), disponivel)));
  }
  if (cobrem.isEmpty()) return 0;
  if (cobrem.size() == 1) return cobrem.first().first;
  TfrmEscolhaLimiteBonif dlg;
  // The first item added becomes current, so the limit with the earliest start is preselected.
  for (const auto& c : cobrem) dlg.cmbLimite->addItem(c.second, c.first);
  // Cancelling throws instead of returning 0, because 0 already means that no limit covers the
  // value.
  if (ExecutaModal(dlg) != QDialog::Accepted) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  return dlg.cmbLimite->currentData().toInt();
}
