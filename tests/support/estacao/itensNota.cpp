// Items typed into one note at a workstation: the note's header window is
// opened and its products tab stores the items one by one, on line.
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// IncluiItensNota NUNOTA CODPROD QTD...: one item of the product per
// quantity given (unit price 10), each stored by the products tab with the
// header window as its host; answers the sequences the items got,
// comma-separated. A refused store ends the run with what the user was
// shown.
const RegistroCenario incluiItensNota("IncluiItensNota", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  const qint64 nuNota = a.value(0).toLongLong();
  const int produto = a.value(1).toInt();
  const QChar letra = dm.dba
                          .SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                          .toString()
                          .at(0);
  TfrmResumo resumo(nullptr, letra);
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  resumo.AbrirNota(nuNota, letra);
  TTovQuery cab(nullptr, &dm.dba);
  cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  TTovQuery top(nullptr, &dm.dba);
  top.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER")};
  top.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(cab.FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
  top.Open();
  QWidget pagina;
  TfrmNotaItensGrade aba(TfrmNotaItens::TTipoAba::Produtos, &pagina);
  aba.Cabecalho = &cab;
  aba.Anfitriao = &resumo;
  aba.Configura(letra, nullptr, false, false, false, false, &top);
  QStringList sequencias;
  for (int i = 2; i < a.size(); ++i) {
    const double qtd = a.at(i).toDouble();
    db::DataSet& ds = *aba.dsetSingle;
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(produto);
    aba.Poe("QTDNEG", qtd);
    aba.Poe("VLRUNIT", 10);
    aba.Poe("VLRTOT", qtd * 10);
    try {
      ds.Post();
    } catch (const std::exception& e) {
      // A refusal shown to the user goes out with the error.
      const QString texto = QString::fromUtf8(e.what());
      QStringList mostrado = roteiro.script.Texts();
      if (!texto.isEmpty()) mostrado << texto;
      throw Exception(mostrado.join(QStringLiteral(" | ")));
    }
    sequencias << ds.FieldByName(QStringLiteral("SEQUENCIA")).AsString();
    if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  }
  return sequencias.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
