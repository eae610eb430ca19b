// The order selection on one workstation: direct invoicing of a partner's
// orders after the pre-invoicing checks, and the service capacity of a list
// of orders computed into this workstation's own rows.
#include <QLineEdit>
#include <QThread>
#include <QCheckBox>
#include <stdexcept>

#include "base/DmTSI.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/central/frmVendaCasadaPedidos.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"
#include "tests/support/estacao/MotorVenda.h"

namespace dvtest {

namespace {

// FaturaPedidoDireto CODPARC [PAUSA_MS]: the order selection filtered by
// the partner, every row marked, a pause of PAUSA_MS (0 when absent) between
// the listing and the invoicing, then invoiced directly (confirmed); answers
// "ok". A refusal, raised or collected by the batch run, fails the
// workstation with its message.
const RegistroCenario faturaPedidoDireto("FaturaPedidoDireto", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  MotorVenda motor(dm);
  TfrmSelPed tela(nullptr, QLatin1Char('P'));
  tela.DireitoFaturar = true;
  tela.pesParceiroIni->setText(a.value(0));
  tela.pesParceiroFim->setText(a.value(0));
  tela.chkNaoPendentes->setChecked(false);
  tela.btnAplicarClick();
  tela.mnuSelecTodosClick();
  if (const int pausa = a.value(1).toInt(); pausa > 0) QThread::msleep(static_cast<unsigned long>(pausa));
  tela.popFaturamentoClick();
  const QStringList erros = DmFaturamento(dm).Erros;
  if (!erros.isEmpty()) throw std::runtime_error(erros.join(QLatin1Char('\n')).toStdString());
  return QStringLiteral("ok");
});

// CapacidadePedidos "(n1,n2)": computes the orders the stock can serve,
// waits a moment so that the other workstation computes meanwhile, and
// answers how many rows its own session holds then.
const RegistroCenario capacidadePedidos("CapacidadePedidos", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  dm.CarregaChavesDV();
  TfrmVendaCasadaPedidos janela(nullptr, QLatin1Char('P'));
  QList<qint64> pedidos;
  for (const QString& n : a.value(0).split(QLatin1Char(','))) pedidos << n.toLongLong();
  janela.GeraPedidosAtender(pedidos, 0);
  QThread::msleep(1500);
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPED_TEMP WHERE SESSAO = :S"),
                   {{QStringLiteral("S"), db::BoundValue{janela.Sessao}}})
      .toString();
});

}  // namespace

}  // namespace dvtest
