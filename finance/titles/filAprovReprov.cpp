/*
 * Builds a read-only grid over one query and shows it as a modal dialog, reached through the
 * registered service. The constructor only prepares the SQL and the widgets, so Carrega has to run
 * before the dialog is shown: it binds both keys, opens the query, dresses its fields and then
 * hands the dataset to the grid.
 */
#include "finance/titles/filAprovReprov.h"

#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Query.h"

std::function<int(TdlgAprovReprov&)> TdlgAprovReprov::ExecutaModal = [](TdlgAprovReprov& d) { return d.exec(); };

TdlgAprovReprov::TdlgAprovReprov(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filAprovReprov"));
  setWindowTitle(QStringLiteral("Aprovações/Reprovações"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  // UNION pairs the two halves by position, so both must list user, date, remark, state and value
  // in the same order, and it drops identical rows. ORDER BY 2 sorts by the date, DTALTER in the
  // first half and DHLIB in the second. A release that is not refused and has no DHLIB comes out
  // as 'P'.
  queHistorico = new db::Query(this, &DmTSI().dba);
  queHistorico->setObjectName(QStringLiteral("queHistorico"));
  // Both keys' conditions compare the parameter with 0 first, so that the
  // key not used selects nothing.
  queHistorico->SQL = {
      QStringLiteral("SELECT DISTINCT USU.NOMEUSU, TRA.DTALTER, TRA.OBSLIB, TRA.STATUS, TRA.VALOR"),
      QStringLiteral("FROM TGMTRA TRA LEFT JOIN TSIUSU USU ON USU.CODUSU = TRA.CODUSULIB"),
      QStringLiteral("WHERE ((:NUFIN <> 0 AND TRA.NUFIN = :NUFIN) OR (:NUNOTA <> 0 AND TRA.NUNOTA = :NUNOTA))"),
      QStringLiteral("AND COALESCE(TRA.TIPO, ' ') <> 'C' AND COALESCE(TRA.SINAL, 1) <> -1"),
      QStringLiteral("UNION"),
      QStringLiteral("SELECT USU.NOMEUSU, LIB.DHLIB AS DTALTER, LIB.OBSLIB,"),
      QStringLiteral(" CASE WHEN LIB.REPROVADO = 'S' THEN 'R' WHEN LIB.DHLIB IS NOT NULL THEN 'A' ELSE 'P' END AS STATUS,"),
      QStringLiteral(" LIB.VLRATUAL AS VALOR"),
      QStringLiteral("FROM TSILIB LIB LEFT JOIN TSIUSU USU ON USU.CODUSU = LIB.CODUSULIB"),
      QStringLiteral("WHERE ((:NUNOTA <> 0 AND LIB.NUCHAVE = :NUNOTA AND LIB.TABELA IN ('TGFCAB', 'TGFITE'))"),
      QStringLiteral(" OR (:NUFIN <> 0 AND LIB.NUCHAVE = :NUFIN AND LIB.TABELA = 'TGFFIN'))"),
      QStringLiteral("ORDER BY 2")};
  griHistorico = new TTovGrade(pnlCentro);
  griHistorico->setObjectName(QStringLiteral("griHistorico"));
  griHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
  raiz->addWidget(griHistorico);
  // No OK or Cancel: Esc closes.
  pnlBotoes->hide();
  FormCreate();
  resize(640, 320);
}

QString TdlgAprovReprov::TextoStatus(const QString& status) {
  // Trimmed so that a padded "A " still reads "Aprovado".
  const QString s = status.trimmed();
  if (s == QLatin1String("A")) return QStringLiteral("Aprovado");
  if (s == QLatin1String("R")) return QStringLiteral("Reprovado");
  return QStringLiteral("Pendente");
}

void TdlgAprovReprov::Carrega(qint64 nuFin, qint64 nuNota) {
  // Closed first so that a second call reads again with the new keys.
  queHistorico->Close();
  queHistorico->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  queHistorico->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  queHistorico->Open();
  const struct {
    const char* campo;
    const char* rotulo;
  } colunas[] = {{"NOMEUSU", "Liberador"}, {"DTALTER", "Data"}, {"STATUS", "Status"}, {"VALOR", "Valor"}, {"OBSLIB", "Observação"}};
  // The labels go on the fields of the opened query and are set again at each load; a column that
  // is not found is skipped.
  for (const auto& c : colunas)
    if (db::Field* f = queHistorico->FindField(QLatin1String(c.campo))) f->DisplayLabel = QString::fromUtf8(c.rotulo);
  if (db::Field* f = queHistorico->FindField(QStringLiteral("STATUS")))
    f->OnGetText = [](const db::Field& campo, QString& texto, bool) { texto = TextoStatus(campo.AsString()); };
  if (db::Field* f = queHistorico->FindField(QStringLiteral("NOMEUSU"))) DmTSI().AjustaTamanhoNomeUsu(*f);
  griHistorico->SetDataSet(queHistorico);
}

void TfilAprovReprovFinanceiro::ExibeHistorico(qint64 nuFin, qint64 nuNota) {
  // The dialog lives for this call, so its query and grid go away when the user closes it.
  TdlgAprovReprov d;
  d.Carrega(nuFin, nuNota);
  TdlgAprovReprov::ExecutaModal(d);
}

void RegistraAprovReprov() {
  // The application object is looked up when the factory runs, not when it is registered.
  RegistroFilAprovReprov::Registra([] { return new TfilAprovReprovFinanceiro(QCoreApplication::instance()); });
}
