// Two users analysing the SAME order at once through the editable
// profitability analysis: each types its own replacement cost of item 1
// (kept under its analysis' key), and then both write their customer
// suggestion into the order at the same moment.
//
// Arguments: "T1=<msecs>" (both analyses are open and priced: each reads
// its own cost back and counts the other's rows), "T2=<msecs>" (both press
// "Gravar no Pedido"), the note, the cost and the suggestion. The answer:
// "custo=<own cost>;outros=<rows of the other analysis>;<ok|!message>".
#include <QLineEdit>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/central/frmVerMargemEdicao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

const RegistroCenario analiseMesmaNota("AnaliseMesmaNota", [](TDmTSI& dm, const QStringList& a) {
  if (a.size() < 5) throw Exception(QStringLiteral("Argumentos: T1=... T2=... NUNOTA CUSTO SUGESTAO"));
  const qint64 t1 = a[0].mid(3).toLongLong(), t2 = a[1].mid(3).toLongLong();
  const qint64 nuNota = a[2].toLongLong();
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  QString resposta;
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    f.EditaCelula(1, QStringLiteral("CUSREP"), *num::Decimal::DeTexto(a[3]));
    EsperaMomento(t1);
    const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SESSAO"), conv::Txt(f.Sessao)}};
    const double custo = dm.dba
                             .SelectValue(QStringLiteral("SELECT VLRCUSTO FROM TGFARE WHERE NUNOTA = :NUNOTA AND "
                                                         "SESSAO = :SESSAO AND SEQUENCIA = 1"),
                                          b)
                             .toDouble();
    const qint64 outros = dm.dba
                              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = :NUNOTA AND "
                                                          "SESSAO <> :SESSAO AND SESSAO <> ' '"),
                                           b)
                              .toLongLong();
    f.ediSugCliente->setText(a[4]);
    EsperaMomento(t2);
    QString fim = QStringLiteral("ok");
    try {
      f.btnGerarSugestaoClick();
      f.btnGravaPedidoClick();
    } catch (const Exception& e) {
      fim = QLatin1Char('!') + e.Message();
    }
    resposta = QStringLiteral("custo=%1;outros=%2;%3").arg(custo).arg(outros).arg(fim);
    return 0;
  };
  TfrmVerMargemEdicao form(dm);
  form.Exibir(nuNota);
  return resposta;
});

}  // namespace

}  // namespace dvtest
