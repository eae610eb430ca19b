// An item's quantity changed at a workstation: the note's products tab
// edits the item and stores it on line, its order links following the new
// quantity.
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
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// AlteraQuantidadeItem NUNOTA SEQUENCIA QTD: the item takes the quantity
// (unit price kept) and is stored; answers the stored quantity.
const RegistroCenario alteraQuantidadeItem("AlteraQuantidadeItem", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  const qint64 nuNota = a.value(0).toLongLong();
  const qint64 sequencia = a.value(1).toLongLong();
  const double qtd = a.value(2).toDouble();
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
  db::DataSet& ds = *aba.dsetSingle;
  if (!ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia})) throw Exception(QStringLiteral("Item não encontrado."));
  ds.Edit();
  aba.Poe("QTDNEG", qtd);
  aba.Poe("VLRTOT", qtd * ds.FieldByName(QStringLiteral("VLRUNIT")).AsFloat());
  // Under a barrier, every workstation holds the item before any stores it.
  Barreira::EsperaEstacao();
  try {
    ds.Post();
  } catch (const std::exception& e) {
    QStringList mostrado = roteiro.script.Texts();
    mostrado << QString::fromUtf8(e.what());
    throw Exception(mostrado.join(QStringLiteral(" | ")));
  }
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  return ds.FieldByName(QStringLiteral("QTDNEG")).AsString();
});

// EspalhaDesconto NUNOTA: the products tab spreads the header's discount
// percentage (TGFCAB.PERCDESC) over the items; answers "ok".
const RegistroCenario espalhaDesconto("EspalhaDesconto", [](TDmTSI& dm, const QStringList& a) {
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  ui::ScopedScript roteiro;
  const qint64 nuNota = a.value(0).toLongLong();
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
  Barreira::EsperaEstacao();
  try {
    aba.AplicaDescontoCabecalho();
  } catch (const std::exception& e) {
    QStringList mostrado = roteiro.script.Texts();
    mostrado << QString::fromUtf8(e.what());
    throw Exception(mostrado.join(QStringLiteral(" | ")));
  }
  if (dm.dba.InTransaction()) throw Exception(QStringLiteral("A gravação deixou a transação aberta."));
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest
