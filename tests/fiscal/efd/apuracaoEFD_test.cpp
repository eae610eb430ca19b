// The assessment rows of a month: the lookups of the company's own lines
// and IPI book entries, the states a listing takes, the keys the editing
// datasets give a new row, and two users adding notes to one adjustment.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <thread>

#include "base/conversoes.h"
#include "base/TovQuery.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "fiscal/efd/DmLIV.h"
#include "fiscal/forms/frmAjustesApuracao.h"
#include "fiscal/forms/frmEFD.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/Fotos.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Barreira.h"

namespace apuracaoEFD_test {

const QDate kMes(2012, 7, 1);

class EfdApuracaoAjustes : public MotorNotasTest {
 protected:
  void Ajuste(int nuaja, int coduf, const char* imposto, int linha, int sequencia, double valor,
              const QDate& dtref = kMes) {
    Insere("TGFAJA", {{"NUAJA", nuaja}, {"CODEMP", 1}, {"DTREF", dtref}, {"CODUF", coduf}, {"TIPIMPOSTO", imposto},
                      {"TIPAPURACAO", linha}, {"SEQUENCIA", sequencia}, {"CODOBSPADRAO", 0}, {"VLRAJUSTE", valor}});
  }
};

TEST_P(EfdApuracaoAjustes, LookupsReadOnlyTheCompanysOwnLine) {
  TdmLIV liv(dm->dba);
  // Only another state's row, and a second sequence of the own line: nothing.
  Ajuste(1, 35, "C", 9, 1, 50);
  Ajuste(2, 0, "C", 9, 2, 70);
  EXPECT_EQ(liv.ValorAjusteApuracao(1, 9, "C", kMes), num::Decimal());
  // Rounded to cents as the lines are; the IPI book entry as stored.
  Ajuste(3, 0, "C", 1, 1, 10.125);
  EXPECT_EQ(liv.ValorAjusteApuracao(1, 1, "C", kMes).Texto(4), "10.1300");
  EXPECT_EQ(liv.ValorAjusteApuracao(1, 1, "S", kMes), num::Decimal());
  Insere("TGFLOU", {{"CODEMP", 1}, {"DATA", kMes}, {"TIPOIMPOSTO", "P"}, {"CODIGO", 7}, {"VALOR", 10.125}});
  EXPECT_EQ(liv.ValorLancamentoApuracao(1, 7, "P", kMes).Texto(4), "10.1250");
  EXPECT_EQ(liv.ValorLancamentoApuracao(1, 7, "P", kMes.addMonths(1)), num::Decimal());
}

TEST_P(EfdApuracaoAjustes, ListingTakesEveryStateOnlyWhenAskedTo) {
  TdmLIV liv(dm->dba);
  Ajuste(1, 0, "S", 9, 1, 1);
  Ajuste(2, 35, "S", 9, 1, 2);
  Ajuste(3, 33, "S", 2, 1, 3);
  struct Caso {
    std::optional<int> uf;
    int linha;
    QList<qint64> esperados;
  };
  for (const Caso& k : {Caso{std::nullopt, 0, {1, 3, 2}}, Caso{0, 0, {1}}, Caso{35, 0, {2}},
                        Caso{std::nullopt, 9, {1, 2}}}) {
    liv.AbreAjustes(1, kMes, "S", k.uf, k.linha);
    QList<qint64> lidos;
    for (liv.queTGFAJA->First(); !liv.queTGFAJA->Eof(); liv.queTGFAJA->Next())
      lidos << liv.queTGFAJA->FieldByName("NUAJA").AsInteger();
    EXPECT_EQ(lidos, k.esperados) << (k.uf ? *k.uf : -1) << " " << k.linha;
  }
}

TEST_P(EfdApuracaoAjustes, NewRowsCarryTheKeysTheyWereOpenedWith) {
  TdmLIV liv(dm->dba);
  liv.AbreAlteraAjuste(1, kMes, 35, "S", 6, 2, 4);
  ASSERT_TRUE(liv.queAlteraTGFAJA->IsEmpty());
  liv.queAlteraTGFAJA->Append();
  liv.queAlteraTGFAJA->FieldByName("NUAJA").SetAsInteger(40);
  liv.queAlteraTGFAJA->FieldByName("VLRAJUSTE").SetAsFloat(12.5);
  liv.queAlteraTGFAJA->Post();
  const QVariantMap a = conv::Linha(dm->dba, "SELECT * FROM TGFAJA WHERE NUAJA = 40");
  EXPECT_EQ(a.value("CODEMP").toInt(), 1);
  EXPECT_EQ(conv::DiaDe(a.value("DTREF")), kMes);
  EXPECT_EQ(a.value("CODUF").toInt(), 35);
  EXPECT_EQ(a.value("TIPIMPOSTO").toString(), "S");
  EXPECT_EQ(a.value("TIPAPURACAO").toInt(), 6);
  EXPECT_EQ(a.value("SEQUENCIA").toInt(), 2);
  EXPECT_EQ(a.value("CODOBSPADRAO").toInt(), 4);

  liv.AbreAlteraNota(40, 900, 3);
  liv.queAlteraTGFAJN->Append();
  liv.queAlteraTGFAJN->FieldByName("SEQAJA").SetAsInteger(1);
  liv.queAlteraTGFAJN->Post();
  const QVariantMap n = conv::Linha(dm->dba, "SELECT NUAJA, NUNOTA, SEQUENCIA FROM TGFAJN");
  EXPECT_EQ(n.value("NUAJA").toInt(), 40);
  EXPECT_EQ(n.value("NUNOTA").toInt(), 900);
  EXPECT_EQ(n.value("SEQUENCIA").toInt(), 3);
}

TEST_P(EfdApuracaoAjustes, NotesTakeTheNextSequenceAndANoteIsNotAddedTwice) {
  TdmLIV liv(dm->dba);
  Ajuste(1, 0, "C", 2, 1, 0);
  TdmLIV::NotaAjuste n;
  n.nunota = 500;
  EXPECT_EQ(liv.IncluiNotaAjuste(1, n), 1);
  n.sequencia = 1;
  EXPECT_EQ(liv.IncluiNotaAjuste(1, n), 2);
  EXPECT_EQ(liv.MaxSeqAJN(1), 2);
  EXPECT_THROW(liv.IncluiNotaAjuste(1, n), db::EKeyViolation);
  EXPECT_EQ(liv.MaxSeqAJN(1), 2);
}

DV_DB_TEST_SUITE(EfdApuracaoAjustes);

// Two users add notes to one adjustment at once: both read the same
// greatest sequence, yet each note gets a sequence of its own.
class EfdApuracaoDuasSessoes : public EfdApuracaoAjustes {};

TEST_P(EfdApuracaoDuasSessoes, NotesAddedAtOnceGetDistinctSequences) {
  Ajuste(1, 0, "C", 2, 1, 0);
  QTemporaryDir encontro;
  const dvtest::Barreira barreira(encontro.path(), 2);
  auto inclui = [&](db::Connection& c, qint64 nunota, const QString& parte) {
    TdmLIV liv(c);
    bool primeira = true;
    liv.AposLerSequencia = [&] {
      if (primeira) barreira.Espera(parte);
      primeira = false;
    };
    TdmLIV::NotaAjuste n;
    n.nunota = nunota;
    return liv.IncluiNotaAjuste(1, n);
  };
  int outra = 0;
  QString erro;
  std::thread t([&] {
    try {
      auto c = Outra();
      outra = inclui(*c, 601, "B");
    } catch (const std::exception& e) {
      erro = QString::fromUtf8(e.what());
    }
  });
  int esta = 0;
  try {
    esta = inclui(dm->dba, 600, "A");
  } catch (const std::exception& e) {
    erro = QString::fromUtf8(e.what());
  }
  t.join();
  EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
  EXPECT_EQ(QSet<int>({esta, outra}), QSet<int>({1, 2}));
  EXPECT_EQ(conv::Linha(dm->dba, "SELECT COUNT(*) AS N FROM TGFAJN WHERE NUAJA = 1").value("N").toInt(), 2);
}

// A note typed in the adjustments window while another user adds one to
// the same adjustment: both read the same greatest order, the other writes
// first, and the window's note is written with the next order instead of
// being refused.
TEST_P(EfdApuracaoDuasSessoes, NoteTypedInTheWindowTakesTheNextOrderWhenAnotherWasAdded) {
  Ajuste(1, 0, "C", 2, 1, 0);
  QTemporaryDir encontro;
  const dvtest::Barreira barreira(encontro.path(), 2);
  int outra = 0;
  QString erro;
  std::thread t([&] {
    try {
      auto c = Outra();
      TdmLIV liv(*c);
      bool primeira = true;
      liv.AposLerSequencia = [&] {
        if (primeira) barreira.Espera("B");
        primeira = false;
      };
      TdmLIV::NotaAjuste n;
      n.nunota = 601;
      outra = liv.IncluiNotaAjuste(1, n);
    } catch (const std::exception& e) {
      erro = QString::fromUtf8(e.what());
    }
  });
  TfrmAjustesApuracao j;
  bool primeira = true;
  j.dmLIV->AposLerSequencia = [&] {
    if (primeira) {
      barreira.Espera("A");
      t.join();  // the other user's note is written
    }
    primeira = false;
  };
  ASSERT_EQ(j.dsetSingle->FieldByName("NUAJA").AsInteger(), 1);
  j.queNotas->Append();
  j.queNotas->FieldByName("NUNOTA").SetAsInteger(600);
  j.queNotas->FieldByName("VLRAJUSTE").SetAsFloat(5);
  QString erroJanela;
  try {
    j.queNotas->Post();
  } catch (const std::exception& e) {
    erroJanela = QString::fromUtf8(e.what());
  }
  if (t.joinable()) t.join();
  EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
  EXPECT_TRUE(erroJanela.isEmpty()) << erroJanela.toStdString();
  EXPECT_EQ(outra, 1);
  EXPECT_EQ(j.queNotas->FieldByName("SEQAJA").AsInteger(), 2);
  const QList<QVariantMap> notas = conv::Linhas(dm->dba, "SELECT NUNOTA, SEQAJA FROM TGFAJN ORDER BY SEQAJA");
  ASSERT_EQ(notas.size(), 2);
  EXPECT_EQ(notas[0].value("NUNOTA").toInt(), 601);
  EXPECT_EQ(notas[1].value("NUNOTA").toInt(), 600);
  EXPECT_EQ(notas[1].value("SEQAJA").toInt(), 2);
}

DV_DB_TEST_SUITE_POSTGRES(EfdApuracaoDuasSessoes);

// The adjustments window from the Fiscal menu: a new adjustment takes its
// key from the counter and the notes typed under it carry that key.
class EfdApuracaoTela : public EfdApuracaoAjustes {
 protected:
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmEFD"));
    ui::RemoveClasse(QStringLiteral("TfrmAjustesApuracao"));
    EfdApuracaoAjustes::TearDown();
  }
};

TEST_P(EfdApuracaoTela, NewAdjustmentAndItsNotesFromTheMenu) {
  TModeloMenu modelo;
  fiscal::RegistraTelaEFD(modelo);
  EXPECT_EQ(modelo.ClassesDoCodigo(18121), QStringList{QStringLiteral("TFRMAJUSTESAPURACAO")});
  Insere("TGFOBS", {{"CODOBSPADRAO", 4}, {"OBSERVACAO", "Estorno de credito"}});
  Parceiro(77);
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  TfrmAjustesApuracao* j = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmAjustesApuracao")) {
      a->trigger();
      QApplication::processEvents();
      j = qobject_cast<TfrmAjustesApuracao*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(j, nullptr);
  // The notes' navigator follows their dataset: "+" once an adjustment's
  // notes are open, post and cancel while a note is typed.
  auto botao = [&](const char* nome) { return j->dbn3->findChild<QToolButton*>(QLatin1String(nome))->isEnabled(); };
  db::DataSet& a = *j->dsetSingle;
  a.Append();
  a.FieldByName("CODEMP").SetAsInteger(1);
  a.FieldByName("DTREF").SetValue(kMes);
  a.FieldByName("CODUF").SetAsInteger(35);
  a.FieldByName("TIPIMPOSTO").SetAsString("S");
  a.FieldByName("TIPAPURACAO").SetAsInteger(3);
  a.FieldByName("SEQUENCIA").SetAsInteger(1);
  a.FieldByName("CODOBSPADRAO").SetAsInteger(4);
  a.FieldByName("TIPAJUSTE").SetAsInteger(9);
  a.Post();
  const qint64 nuaja = a.FieldByName("NUAJA").AsInteger();
  EXPECT_GT(nuaja, 0);
  EXPECT_TRUE(botao("nbInsert"));
  EXPECT_FALSE(botao("nbPost"));
  for (int nunota : {500, 501}) {
    j->queNotas->Append();
    EXPECT_TRUE(botao("nbPost"));
    EXPECT_FALSE(botao("nbInsert"));
    j->queNotas->FieldByName("NUNOTA").SetAsInteger(nunota);
    j->queNotas->FieldByName("VLRAJUSTE").SetAsFloat(nunota / 100.0);
    j->queNotas->FieldByName("NUMDOC").SetAsInteger(nunota + 1000);
    j->queNotas->FieldByName("CODPARC").SetAsInteger(77);
    j->queNotas->Post();
  }
  const QList<QVariantMap> notas =
      conv::Linhas(dm->dba, "SELECT NUAJA, NUNOTA, SEQAJA FROM TGFAJN ORDER BY NUNOTA");
  ASSERT_EQ(notas.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(notas[i].value("NUAJA").toLongLong(), nuaja);
    EXPECT_EQ(notas[i].value("SEQAJA").toInt(), i + 1);
  }
  j->dsetSingle->Close();
  j->dsetSingle->Open();
  j->AbreNotas();
  EXPECT_EQ(j->queNotas->RecordCount(), 2);
  EXPECT_EQ(j->queNotas->FieldByName("NOMEPARC").AsString(), "PARCEIRO 77");
  QApplication::processEvents();
  EXPECT_TRUE(dvtest::Foto(principal, "efd_ajustes_apuracao.png"));
}

DV_DB_TEST_SUITE(EfdApuracaoTela);

}  // namespace apuracaoEFD_test
