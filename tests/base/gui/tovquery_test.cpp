// The query's per-user layout in TSICONF: captured, stored, applied (older
// entries rewritten, unknown fields skipped), and nothing written when
// nothing changed; and the control types of the grids over the query.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QHeaderView>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"

namespace {

class TovQueryLayout : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dono.setObjectName(QStringLiteral("frmPaises"));
  }
  std::unique_ptr<TTovQuery> Nova(bool salva = true) {
    auto q = std::make_unique<TTovQuery>(&dono);
    q->setObjectName(QStringLiteral("quePais"));
    q->SQL << QStringLiteral("SELECT CODPAIS, DESCRICAO, CODPAISFIS") << QStringLiteral("FROM TSIPAI");
    q->Salva = salva;
    q->CodUsuario = 7;
    return q;
  }
  QString Conf() {
    return Db()
        .SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = 7 AND FORM = 'frmPaisesquePais'"))
        .toString();
  }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSICONF")).toInt(); }
  void GravaConf(const QString& conf) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (7, 'frmPaisesquePais', :CONF)"),
                 {{QStringLiteral("CONF"), {conf, db::FieldType::Memo}}});
  }
  QObject dono;
};

TEST_P(TovQueryLayout, GuardaEAplicaAOrdemEAsLarguras) {
  {
    auto q = Nova();
    q->Open();
    EXPECT_EQ(q->Chave(), QStringLiteral("frmPaisesquePais"));
    EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAIS", "DESCRICAO", "CODPAISFIS"}));
    // The user moves the last column to the front and widens the description.
    q->SetPosicaoCampo(q->FieldByName(QStringLiteral("CODPAISFIS")), 0);
    q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth = 33;
    q->Close();
  }  // destroyed: the layout is stored
  EXPECT_EQ(Conf(), QStringLiteral("C0=CODPAISFIS\r\nWC0=11\r\nC1=CODPAIS\r\nWC1=6\r\nC2=DESCRICAO\r\nWC2=33\r\n"));

  auto q = Nova();
  q->Open();
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "CODPAIS", "DESCRICAO"}));
  EXPECT_EQ(q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth, 33);
  // Closing and opening again keeps the arrangement without reading the row.
  q->SetPosicaoCampo(q->FieldByName(QStringLiteral("DESCRICAO")), 0);
  q->Close();
  Db().ExecSQL(QStringLiteral("DELETE FROM TSICONF"));
  q->Open();
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"DESCRICAO", "CODPAISFIS", "CODPAIS"}));
}

TEST_P(TovQueryLayout, EntradasAntigasSaoLidasEReescritas) {
  GravaConf(QStringLiteral("OUTRA=1\r\nquePais0=CODPAISFIS\r\nWquePais0=9\r\nC1=DESCRICAO\r\nWC1=25\r\n"));
  {
    auto q = Nova();
    q->Open();
    EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "DESCRICAO", "CODPAIS"}));
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAISFIS")).DisplayWidth, 9);
    EXPECT_EQ(q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth, 25);
  }
  // Written in the new form; the other line stays.
  EXPECT_EQ(Conf(), QStringLiteral("OUTRA=1\r\nC1=DESCRICAO\r\nWC1=25\r\nC0=CODPAISFIS\r\nWC0=9\r\nC2=CODPAIS\r\nWC2=6\r\n"));
}

TEST_P(TovQueryLayout, CampoDesconhecidoELarguraInvalidaPulamSoASuaPosicao) {
  GravaConf(QStringLiteral("C0=SUMIU\r\nWC0=5\r\nC1=CODPAISFIS\r\nWC1=x\r\nC2=CODPAIS\r\nWC2=4\r\n"));
  auto q = Nova();
  q->Open();
  // Position 0 keeps whatever field lands there; the others are applied.
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "DESCRICAO", "CODPAIS"}));
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAISFIS")).DisplayWidth, 0);
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAIS")).DisplayWidth, 4);
}

TEST_P(TovQueryLayout, NadaEGravadoSemMudanca) {
  // A query without Salva never touches TSICONF.
  {
    auto q = Nova(false);
    q->Open();
    q->SetPosicaoCampo(q->FieldByName(QStringLiteral("DESCRICAO")), 0);
    q->SalvarLista();
  }
  EXPECT_EQ(Linhas(), 0);

  GravaConf(QStringLiteral("C0=DESCRICAO\r\nWC0=40\r\nC1=CODPAIS\r\nWC1=6\r\nC2=CODPAISFIS\r\nWC2=11\r\n"));
  {
    auto q = Nova();
    q->Open();
    // Marks the stored row: any write would replace the marker.
    Db().ExecSQL(QStringLiteral("UPDATE TSICONF SET CONF = 'MARCA=1'"));
    q->Close();
    q->Open();
    q->SalvarLista();
  }
  EXPECT_EQ(Conf(), QStringLiteral("MARCA=1"));
}

TEST_P(TovQueryLayout, CancelAvisaAntesEChaveTemVinteCaracteres) {
  auto q = Nova(false);
  q->SetChave(QStringLiteral("123456789012345678901234"));
  EXPECT_EQ(q->Chave(), QStringLiteral("12345678901234567890"));
  q->SQL = QStringList{QStringLiteral("SELECT * FROM TSIPAI")};
  q->RequestLive = true;
  q->Open();
  int avisos = 0;
  q->BeforeCancelMaster = [&](db::DataSet& ds) {
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    ++avisos;
  };
  q->Edit();
  q->Cancel();
  EXPECT_EQ(avisos, 1);
}

DV_DB_TEST_SUITE(TovQueryLayout);

// ---- the grid's control types ----------------------------------------------------
// Check-box columns store their two values; columns edited with a copy of a
// combo box of the form store the text of a plain list, or the key of a
// list with keys (into the key field of a lookup field).

class GradeControles : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The grid lists the whole table: only the case's rows.
    Db().ExecSQL(QStringLiteral("DELETE FROM TSIPAR"));
    for (const char* v : {"('A', 0, 'Um', 'S', 1)", "('B', 0, 'Dois', 'N', 2)", "('C', 0, NULL, NULL, 7)"})
      Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, LOGICO, INTEIRO) VALUES ") + v);
    numeros.FieldDefs = {{QStringLiteral("NUM"), db::FieldType::Integer, 0, false},
                         {QStringLiteral("NOME"), db::FieldType::String, 10, false}};
    numeros.Open();
    for (auto [n, nome] : {std::pair{1, "Um"}, std::pair{2, "Dois"}, std::pair{3, "Dois"}}) {
      numeros.Append();
      numeros.FieldByName("NUM").SetAsInteger(n);
      numeros.FieldByName("NOME").SetAsString(nome);
      numeros.Post();
    }
    auto* l = new QVBoxLayout(&form);
    descricoes = new QComboBox(&form);
    descricoes->setObjectName(QStringLiteral("cmbDescricao"));
    descricoes->addItems({QStringLiteral("Um"), QStringLiteral("Dois"), QStringLiteral("Três")});
    descricoes->hide();
    chaves = new QComboBox(&form);
    chaves->setObjectName(QStringLiteral("looNumero"));
    // Two keys show the same text: the key decides.
    chaves->addItem(QStringLiteral("Um"), 1);
    chaves->addItem(QStringLiteral("Dois"), 2);
    chaves->addItem(QStringLiteral("Dois"), 3);
    chaves->hide();
    q = new TTovQuery(&form, &Db());
    q->setObjectName(QStringLiteral("queParam"));
    q->SQL << QStringLiteral("SELECT CHAVE, DESCRICAO, LOGICO, INTEIRO FROM TSIPAR ORDER BY CHAVE");
    q->RequestLive = true;
    q->AddField(QStringLiteral("CHAVE"), db::FieldType::String, 15);
    q->AddField(QStringLiteral("DESCRICAO"), db::FieldType::String, 50);
    q->AddField(QStringLiteral("LOGICO"), db::FieldType::String, 1);
    q->AddField(QStringLiteral("INTEIRO"), db::FieldType::Integer);
    q->AddLookupField(QStringLiteral("NOMENUM"), db::FieldType::String, 10, QStringLiteral("INTEIRO"), &numeros,
                      QStringLiteral("NUM"), QStringLiteral("NOME"));
    q->ControlType << QStringLiteral("LOGICO;CheckBox;S;N") << QStringLiteral("DESCRICAO;CustomEdit;cmbDescricao")
                   << QStringLiteral("nomenum;CustomEdit;looNumero") << QStringLiteral("CHAVE;CustomEdit;semCombo");
    q->Open();
    grade = new TTovGrade(&form);
    l->addWidget(grade);
    grade->SetDataSet(q);
    form.resize(600, 300);
    form.show();
  }
  QString Valor(const char* coluna, const char* chave) {
    return Db()
        .SelectValue(QStringLiteral("SELECT %1 FROM TSIPAR WHERE CHAVE = '%2'").arg(QLatin1String(coluna), QLatin1String(chave)))
        .toString();
  }
  QModelIndex Celula(int linha, int coluna) { return grade->Modelo()->index(linha, coluna); }
  // Opens the cell's editor, as a double-click does, and returns it.
  QWidget* Editor(const QModelIndex& i) {
    grade->setCurrentIndex(i);
    grade->edit(i);
    return grade->indexWidget(i) ? grade->indexWidget(i) : grade->viewport()->focusWidget();
  }
  QWidget form;
  db::MemoryTable numeros;
  QComboBox *descricoes = nullptr, *chaves = nullptr;
  TTovQuery* q = nullptr;
  TTovGrade* grade = nullptr;
};

TEST_P(GradeControles, CheckBoxAlternaEntreOsDoisValores) {
  const int c = 2;  // LOGICO
  EXPECT_TRUE(grade->EhCheckBox(c));
  EXPECT_FALSE(grade->EhCheckBox(1));
  EXPECT_EQ(grade->Modelo()->data(Celula(0, c)).toString(), QStringLiteral("S"));
  EXPECT_TRUE(grade->Marcado(Celula(0, c)));
  EXPECT_FALSE(grade->Marcado(Celula(1, c)));
  EXPECT_FALSE(grade->Marcado(Celula(2, c)));  // null: unchecked

  grade->AlternaCheckBox(Celula(0, c));
  EXPECT_EQ(q->State(), db::DataSetState::Edit);
  EXPECT_FALSE(grade->Marcado(Celula(0, c)));
  grade->AlternaCheckBox(Celula(2, c));  // moving on posts the first row
  EXPECT_EQ(Valor("LOGICO", "A"), QStringLiteral("N"));
  EXPECT_TRUE(grade->Marcado(Celula(2, c)));

  // A click on the cell toggles it; no text editor opens on it.
  const QRect r = grade->visualRect(Celula(1, c));
  QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(grade->Marcado(Celula(1, c)));
  EXPECT_EQ(Valor("LOGICO", "C"), QStringLiteral("S"));
  grade->edit(Celula(1, c));
  EXPECT_EQ(grade->indexWidget(Celula(1, c)), nullptr);
  EXPECT_TRUE(grade->Modelo()->submit());
  EXPECT_EQ(Valor("LOGICO", "B"), QStringLiteral("S"));

  // A read-only field does not change.
  q->FieldByName("LOGICO").ReadOnly = true;
  grade->AlternaCheckBox(Celula(0, c));
  EXPECT_FALSE(grade->Marcado(Celula(0, c)));
  EXPECT_EQ(q->State(), db::DataSetState::Browse);
}

TEST_P(GradeControles, ListaDoFormularioGravaTextoOuChave) {
  EXPECT_EQ(grade->ComboDaColuna(1), descricoes);
  EXPECT_EQ(grade->ComboDaColuna(0), nullptr);  // the named combo does not exist
  auto* lista = qobject_cast<QComboBox*>(Editor(Celula(1, 1)));
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->count(), 3);
  EXPECT_EQ(lista->currentText(), QStringLiteral("Dois"));
  lista->setCurrentIndex(2);
  grade->itemDelegate()->setModelData(lista, grade->Modelo(), Celula(1, 1));
  EXPECT_TRUE(grade->Modelo()->submit());
  EXPECT_EQ(Valor("DESCRICAO", "B"), QStringLiteral("Três"));
  emit grade->itemDelegate()->closeEditor(lista, QAbstractItemDelegate::NoHint);

  // The lookup column: a key no list row has shows nothing, the chosen
  // item's key goes into INTEIRO.
  const int c = 4;  // NOMENUM
  EXPECT_EQ(grade->Modelo()->data(Celula(2, c)).toString(), QString());
  EXPECT_EQ(grade->Modelo()->data(Celula(1, c)).toString(), QStringLiteral("Dois"));
  grade->GravaEscolha(Celula(2, c), 3, QStringLiteral("Dois"));
  EXPECT_EQ(q->FieldByName("INTEIRO").AsInteger(), 3);
  EXPECT_TRUE(grade->Modelo()->submit());
  EXPECT_EQ(Valor("INTEIRO", "C"), QStringLiteral("3"));
  EXPECT_EQ(grade->Modelo()->data(Celula(2, c)).toString(), QStringLiteral("Dois"));
  lista = qobject_cast<QComboBox*>(Editor(Celula(2, c)));
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->currentIndex(), 2);  // by key, not by the shared text
}

TEST_P(GradeControles, ColunaSemComboUsaOEditorComum) {
  EXPECT_NE(qobject_cast<QLineEdit*>(Editor(Celula(0, 0))), nullptr);
}

DV_DB_TEST_SUITE(GradeControles);

}  // namespace

namespace {

// ---- reopening with other columns ----------------------------------------------------
// A query the grid shows may reopen with fewer (or more) columns, as a
// grouping or a per-partner list does: the grid follows without the
// caller taking the query away first.

class GradeReaberta : public dvtest::DbTest {};

TEST_P(GradeReaberta, MenosEMaisColunasSemDesligarAGrade) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, LOGICO, INTEIRO) VALUES ('A', 0, 'Um', 'S', 1)"));
  QWidget form;
  TTovQuery q(&form, &Db());
  q.setObjectName(QStringLiteral("queParam"));
  q.SQL << QStringLiteral("SELECT CHAVE, CODUSU, DESCRICAO, LOGICO, INTEIRO FROM TSIPAR WHERE CHAVE = 'A'");
  q.Open();
  auto* grade = new TTovGrade(&form);
  grade->SetDataSet(&q);
  form.show();
  ASSERT_EQ(grade->Modelo()->columnCount(), 5);
  grade->setCurrentIndex(grade->Modelo()->index(0, 4));

  q.Close();
  q.SQL.clear();
  q.SQL << QStringLiteral("SELECT CHAVE, INTEIRO FROM TSIPAR WHERE CHAVE = 'A'");
  q.Open();
  ASSERT_EQ(grade->Modelo()->columnCount(), 2);
  EXPECT_EQ(grade->horizontalHeader()->count(), 2);
  EXPECT_EQ(grade->CampoDaColuna(1)->FieldName(), QStringLiteral("INTEIRO"));
  EXPECT_EQ(grade->TextoCelula(grade->Modelo()->index(0, 1)), QStringLiteral("1"));
  grade->repaint();

  q.Close();
  q.SQL.clear();
  q.SQL << QStringLiteral("SELECT DESCRICAO, LOGICO, CHAVE FROM TSIPAR WHERE CHAVE = 'A'");
  q.Open();
  ASSERT_EQ(grade->Modelo()->columnCount(), 3);
  EXPECT_EQ(grade->TextoCelula(grade->Modelo()->index(0, 0)), QStringLiteral("Um"));
  grade->repaint();
}
DV_DB_TEST_SUITE(GradeReaberta);

}  // namespace
