// A demo window with the lookup components on a lookup list, driven through
// real focus changes: typing an existing code shows its description, a
// missing code fails the required-choice check. With DV_SCREENSHOT_DIR set
// the window is saved there as pesqduplo.png.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/EMailEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"

namespace {

class DemoPesqDuplo : public DmTSITest {};

TEST_P(DemoPesqDuplo, CodigoMostraDescricaoEValidaRecusaCodigoInexistente) {
  db::Query estados(nullptr, &dm->dba);
  estados.setObjectName(QStringLiteral("quelUFS"));
  estados.SQL << QStringLiteral("SELECT CODUF, UF, DESCRICAO FROM TSIUFS ORDER BY CODUF");
  estados.Open();
  estados.FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth = 22;
  db::MemoryTable cliente;
  cliente.setObjectName(QStringLiteral("rxmCliente"));
  db::Field& uf = cliente.AddField(QStringLiteral("CODUF"), db::FieldType::SmallInt);
  cliente.AddField(QStringLiteral("EMAIL"), db::FieldType::String, 60);
  cliente.Open();
  cliente.Append();

  QDialog janela;
  janela.setWindowTitle(QStringLiteral("Componentes de pesquisa"));
  auto* v = new QVBoxLayout(&janela);
  auto* form = new QFormLayout;
  v->addLayout(form);
  auto* livre = new TPesqDuplo(&janela);
  livre->setObjectName(QStringLiteral("pdEstado"));
  livre->SetLookupField(QStringLiteral("CODUF"));
  livre->SetLookupDisplay(QStringLiteral("DESCRICAO"));
  livre->SetLookUpSource(&estados);
  livre->SetListTableDLG(&estados);
  livre->setMinimumWidth(320);
  form->addRow(QStringLiteral("Estado:"), livre);
  auto* ligado = new TPesqDuplo(&janela);
  ligado->setObjectName(QStringLiteral("pdEstadoCliente"));
  ligado->SetDataSet(&cliente);
  ligado->SetDataField(QStringLiteral("CODUF"));
  ligado->SetLookupField(QStringLiteral("CODUF"));
  ligado->SetLookupDisplay(QStringLiteral("DESCRICAO"));
  ligado->SetLookUpSource(&estados);
  ligado->SetListTableDLG(&estados);
  ligado->setMinimumWidth(320);
  form->addRow(QStringLiteral("Estado do cliente:"), ligado);
  auto* data = new TCalendarioEdit(&janela);
  data->SetValue(os::EncodeDate(2024, 3, 15));
  form->addRow(QStringLiteral("Data:"), data);
  auto* valor = new TCalculadoraEdit(&janela);
  valor->setText(QStringLiteral("1234,56"));
  form->addRow(QStringLiteral("Valor:"), valor);
  auto* email = new TEMailDBEdit(&janela);
  email->SetDataSet(&cliente);
  email->SetDataField(QStringLiteral("EMAIL"));
  form->addRow(QStringLiteral("E-mail:"), email);
  auto* outro = new QLineEdit(&janela);
  outro->setObjectName(QStringLiteral("ediOutro"));
  form->addRow(QStringLiteral("Observação:"), outro);
  auto* grade = new TTovGrade(&janela);
  grade->SetDataSet(&estados);
  grade->setMinimumHeight(140);
  v->addWidget(grade);
  janela.resize(520, 420);
  janela.show();
  janela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));

  // An existing code shows its description as soon as the key edit is left.
  TPesqDBEdit* chave = livre->EditChave();
  chave->setFocus();
  QTest::keyClicks(chave, QStringLiteral("35"));
  outro->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(livre->ComboLookup()->Texto(), QStringLiteral("SÃO PAULO"));
  EXPECT_NO_THROW(livre->Valida());

  // The bound control writes the code into the record.
  ligado->EditChave()->setFocus();
  QTest::keyClicks(ligado->EditChave(), QStringLiteral("41"));
  outro->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(uf.AsInteger(), 41);
  EXPECT_EQ(ligado->ComboLookup()->Texto(), QStringLiteral("PARANÁ"));
  email->setFocus();
  QTest::keyClicks(email, QStringLiteral("compras@exemplo.com.br"));
  outro->setFocus();
  QCoreApplication::processEvents();

  const QByteArray pasta = qgetenv("DV_SCREENSHOT_DIR");
  if (!pasta.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(pasta));
    EXPECT_TRUE(dvtest::Foto(janela, QStringLiteral("pesqduplo.png")));
  }

  // A code that is no row of the list leaves the description empty and the
  // check fails, with the focus back in the key edit.
  chave->setFocus();
  chave->selectAll();
  QTest::keyClicks(chave, QStringLiteral("99"));
  outro->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(livre->ComboLookup()->Texto(), QString());
  try {
    livre->Valida();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
  }
  EXPECT_TRUE(chave->hasFocus());
  livre->Mensagem = QStringLiteral("Informe o estado.");
  EXPECT_THROW(livre->Valida(), Exception);

  // With Validate on, leaving the control runs the check (the failure is
  // reported and the focus comes back).
  livre->SetText(QStringLiteral("35"));
  livre->SetValidate(true);
  EXPECT_TRUE(livre->Validate());
  chave->setFocus();
  chave->selectAll();
  QTest::keyClicks(chave, QStringLiteral("98"));
  outro->setFocus();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(chave->hasFocus());
  cliente.Cancel();
}

DV_DB_TEST_SUITE(DemoPesqDuplo);

}  // namespace
