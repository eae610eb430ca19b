/*
 * Compares a partner's open overdue titles with the limit kept on the partner's own row and
 * reports the result through output arguments; an exceeded limit does not throw. One query reads
 * the limit and the tolerance, the other the due dates, oldest first, so that a single result
 * gives both the count and the longest delay. The queries belong to the module and are reused from
 * call to call.
 */
#include "base/security/dmQuantTitVenc.h"

#include <QPointer>
#include <cmath>

#include "base/DmTSI.h"
#include "platform/db/Query.h"

namespace {

QPointer<TdmQuantTitVenc>& ModuloQuantTitVencCompartilhado() {
  static QPointer<TdmQuantTitVenc> modulo;
  return modulo;
}

QString NumeroTitulos(double v) { return QString::number(v, 'g', 15); }

}  // namespace

TdmQuantTitVenc::TdmQuantTitVenc(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("dmQuantTitVenc"));
  TDmTSI& dm = DmTSI();
  queParceiro = new db::Query(this, &dm.dba);
  queParceiro->setObjectName(QStringLiteral("queParceiro"));
  queParceiro->SQL << QStringLiteral("SELECT QTDMAXTITVENCIDOS, TOLERINADIMP, CODPARCMATRIZ FROM TGFPAR")
                   << QStringLiteral("WHERE CODPARC = :CODPARC");
  queVencidos = new db::Query(this, &dm.dba);
  queVencidos->setObjectName(QStringLiteral("queVencidos"));
  queVencidos->SQL << QStringLiteral("SELECT FIN.DTVENC FROM TGFFIN FIN")
                   << QStringLiteral("INNER JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT")
                   << QStringLiteral("WHERE FIN.CODPARC = :CODPARC")
                   << QStringLiteral("AND TIT.VALIDAQTDMAXTITVENCIDOS = 'S'")
                   << QStringLiteral("AND FIN.DHBAIXA IS NULL")
                   << QStringLiteral("AND FIN.RECDESP = 1")
                   << QStringLiteral("AND FIN.PROVISAO = 'N'")
                   << QStringLiteral("AND FIN.DTVENC < :HOJE")
                   << QStringLiteral("ORDER BY FIN.DTVENC");
  queVencidos->AddField(QStringLiteral("DTVENC"), db::FieldType::Date);
}

TdmQuantTitVenc::~TdmQuantTitVenc() {
  // Only the shared instance clears the reference; a module constructed separately leaves it
  // alone.
  if (ModuloQuantTitVencCompartilhado() == this) ModuloQuantTitVencCompartilhado() = nullptr;
}

TdmQuantTitVenc& DmQuantTitVenc() {
  QPointer<TdmQuantTitVenc>& m = ModuloQuantTitVencCompartilhado();
  if (!m) m = new TdmQuantTitVenc(&DmTSI());
  return *m;
}

void TdmQuantTitVenc::VerificaTitulosVencidos(qint64 codParc, double& qtdMaxima, double& qtdVencidos,
                                              QString& mensagem) {
  qtdMaxima = 0;
  qtdVencidos = 0;
  mensagem.clear();
  if (codParc == 0) return;

  queParceiro->Close();
  queParceiro->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queParceiro->Open();
  // A null limit means no check at all, while a limit of 0 is a real one: a single overdue title
  // then gives a message.
  if (queParceiro->IsEmpty() || queParceiro->Fields(0).IsNull()) {
    queParceiro->Close();
    return;
  }
  const double maxima = queParceiro->Fields(0).AsFloat();
  const qint64 tolerancia = queParceiro->Fields(1).AsInteger();
  queParceiro->Close();

  // Whole days only: a title due today is not before this value and so is not overdue yet.
  const TDateTime hoje = std::floor(DmTSI().DataServidor());
  queVencidos->Close();
  queVencidos->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queVencidos->ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
  queVencidos->Open();
  const double vencidos = queVencidos->RecordCount();
  qint64 atraso = 0;
  if (vencidos > 0) {
    // The rows are ordered by due date, so the first one holds the longest delay.
    queVencidos->First();
    atraso = static_cast<qint64>(std::floor(hoje - std::floor(queVencidos->Fields(0).AsDateTime())));
  }
  queVencidos->Close();

  qtdMaxima = maxima;
  qtdVencidos = vencidos;
  // With a limit of 3 and a tolerance of 5, 4 titles fail whatever the delay; 3 titles fail when
  // the oldest is 6 days late and pass at 5.
  if (vencidos > 0 && (vencidos > maxima || (vencidos == maxima && atraso > tolerancia))) {
    mensagem = QStringLiteral(
                   "Parceiro com %1 título(s) vencido(s) no Financeiro. Seu limite é de %2. Maior atraso é %3. A "
                   "tolerância é %4.")
                   .arg(NumeroTitulos(vencidos), NumeroTitulos(maxima), QString::number(atraso), QString::number(tolerancia));
    if (vencidos == maxima) {
      // The delay is what fails: a release request compares days.
      qtdVencidos = static_cast<double>(atraso);
      qtdMaxima = static_cast<double>(tolerancia);
    }
  }
}
