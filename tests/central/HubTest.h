#pragma once
// A selection hub over a fresh database: the hub of a letter made on the
// test's settings, the shared billing module and note engine made on its
// database, and the shared print module and billing module freed with it.
#include <QString>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/noteheader/ResumoTest.h"

class HubTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    dm->CodUsuLogado = 0;
    ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
    delete &DmFaturamento(*dm);  // none made on an earlier test's database
  }
  void TearDown() override {
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
    delete &DmFaturamento(*dm);
    ResumoTest::TearDown();
  }
  std::unique_ptr<TfrmSelecao> Hub(char letra = 'P') {
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    auto h = std::make_unique<TfrmSelecao>(nullptr, QLatin1Char(letra));
    h->resize(1100, 700);
    h->btnAplicarClick();
    return h;
  }
  // The note engine and a billing module made once the settings are written.
  void Motores() {
    Motor();
    delete &DmFaturamento(*dm);
    DmFaturamento(*dm).Espera = [](int) {};
  }
  // Marks the listed notes in this order.
  static void Marca(TfrmSelecao& h, std::initializer_list<qint64> notas) {
    for (qint64 n : notas)
      for (int l = 0; l < h.queSel->RecordCount(); ++l)
        if (h.NuNotaDaLinha(l) == n) h.MarcaLinha(l);
  }
  void Posiciona(TfrmSelecao& h, qint64 nuNota) { ASSERT_TRUE(h.queSel->Locate({QStringLiteral("NUNOTA")}, {nuNota})); }
  QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }
  ui::ScriptedInteraction& Ui() { return ui_.script; }
};
