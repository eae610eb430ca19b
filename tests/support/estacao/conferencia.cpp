// Counting a purchase note and generating transfers, as one workstation
// does them (each call in its own transaction).
#include <QDate>

#include "base/DmTSI.h"
#include "commercial/central/conferenciaNota.h"
#include "commercial/central/transferencia.h"
#include "commercial/purchasing/frmRespPgtFornec.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "base/servicos/frmNotaItens.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// IncluiConferencia NUNOTA CODPROD VEZES: counts 1 unit of batch "L<i>"
// VEZES times, one inclusion each; answers "ok".
const RegistroCenario incluiConferencia("IncluiConferencia", [](TDmTSI& dm, const QStringList& a) {
  for (int i = 0; i < a.value(2).toInt(); ++i) {
    conferencia::TLinhaConferencia l;
    l.QtdConferida = num::Decimal::Inteiro(1);
    l.Lote = QStringLiteral("L%1").arg(i);
    l.Validade = QDate::currentDate().addDays(30);
    conferencia::IncluiConferencia(dm, a.value(0).toLongLong(), a.value(1).toInt(), QStringLiteral("CB"), {l});
  }
  return QStringLiteral("ok");
});

// GeraTransferencia QTD NUNOTA...: a transfer of QTD from every row of the
// notes to location 9 (company 1, partner 5, TOP 40); answers its NUNOTA.
const RegistroCenario geraTransferencia("GeraTransferencia", [](TDmTSI& dm, const QStringList& a) {
  RegistraDmNumeracaoMotor(dm);
  RegistraNotaItens();  // the note's items go through its item tab
  struct Libera {
    ~Libera() {
      RegistroDmNumeracao::Registra({});
      FabricaNotaItens() = nullptr;
    }
  } libera;
  QList<qint64> notas;
  for (int i = 1; i < a.size(); ++i) notas << a.at(i).toLongLong();
  auto linhas = transferencia::CarregaItens(dm, notas);
  for (auto& l : linhas) {
    l.QtdeTransf = num::Decimal::Inteiro(a.value(0).toInt());
    l.LocalDest = 9;
  }
  return QString::number(transferencia::GravaNotaTransferencia(dm, notas, {1, 5, 40}, linhas));
});

// RespondeCabecalho NUNOTA VEZES: answers the note's first header question
// VEZES times with different texts; answers "ok".
const RegistroCenario respondeCabecalho("RespondeCabecalho", [](TDmTSI&, const QStringList& a) {
  TfrmRespPgtFornec f;
  // A user with the form's rights (the question lists him in TGVPEU).
  f.PodeIncluir = f.PodeAlterar = f.Especial = true;
  f.AbrirPerguntas(QStringLiteral("C"), a.value(0).toLongLong(), 0, 0, 0);
  for (int i = 0; i < a.value(1).toInt(); ++i) {
    f.queTGVPERG->Edit();
    f.queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).SetAsString(QStringLiteral("R%1").arg(i));
    f.queTGVPERG->Post();
  }
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest
