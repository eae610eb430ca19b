// The search window: which lists are read on demand, the key line of an
// on-demand query (the typed text is a bound LIKE parameter, quotes and
// pattern characters included), OK reducing the query to the chosen row,
// Cancel restoring it, positioning lists, the hierarchy settings and the
// tree settings handed by a search edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/etiquetaCampo.h"
#include "base/frmPesq.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

TEST(PesquisaListas, QueriesPorDemanda) {
  const struct {
    const char* nome;
    const char* coluna;
  } casos[] = {
      {"quedCLI", "CODPARC"},   {"queQUEDCLIfornec", "CODPARC"}, {"quedPRO2", "CODPROD"},
      {"quedServ", "CODPROD"},  {"quedServico", ""},             {"queTSIEND", "CODEND"},
      {"quelTSIBAI", "CODBAI"}, {"quedTSICid", "CODCID"},        {"queLista", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(QueryPorDemanda(QLatin1String(c.nome)), QLatin1String(c.coluna)) << c.nome;
}

class Pesquisa : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    int cod = 1;
    for (const char* nome : {"D'AVILA MATERIAIS", "DAVI", "SILVA", "SIL_VA", "100% ALGODAO"})
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG) VALUES (:C, :N, 0)"),
                   {{QStringLiteral("C"), {cod++, db::FieldType::Integer}},
                    {QStringLiteral("N"), {QString::fromUtf8(nome), db::FieldType::String}}});
  }
  // The partner lookup as forms declare it: the key line holds the one
  // parameter.
  std::unique_ptr<db::Query> Parceiros(const QStringList& sql) {
    auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->setObjectName(QStringLiteral("quedCLI"));
    q->SQL = sql;
    return q;
  }
  void Escolhe(TfrmPesq& f, const QString& campo) {
    f.comIndices->setCurrentIndex(f.CamposIndices().indexOf(campo));
  }
  QStringList Nomes(db::DataSet& ds) {
    QStringList n;
    for (ds.First(); !ds.Eof(); ds.Next()) n << ds.FieldByName(QStringLiteral("NOMEPARC")).AsString();
    return n;
  }
};

TEST_P(Pesquisa, TextoDigitadoEParametroNuncaSQL) {
  auto q = Parceiros({QStringLiteral("SELECT CODPARC, NOMEPARC"), QStringLiteral("FROM TGFPAR"),
                      QStringLiteral("WHERE CODPARC = :CODPARC")});
  q->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(3);
  TfrmPesq f;
  f.SetaDataSet(q.get());
  EXPECT_TRUE(f.SobDemanda());
  EXPECT_EQ(f.ColunaChave(), QStringLiteral("CODPARC"));
  EXPECT_EQ(f.LinhaChave(), 2);
  EXPECT_EQ(f.Conector(), QStringLiteral(" WHERE "));
  EXPECT_EQ(f.btnPesquisa->text(), QStringLiteral("A&presentar"));
  EXPECT_FALSE(q->Active());  // read on demand only
  Escolhe(f, QStringLiteral("NOMEPARC"));
  ASSERT_FALSE(f.ediChaveInicio->isHidden());

  // Empty start key.
  try {
    f.btnPesquisaClick();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Início deve ser informado."));
  }

  const struct {
    const char* digitado;
    QStringList achados;
  } casos[] = {
      {"D'AVILA", {"D'AVILA MATERIAIS"}},
      {"SIL_", {"SIL_VA"}},        // "_" is a character, not a wildcard
      {"100%", {"100% ALGODAO"}},  // "%" likewise
      {"' OR '1'='1", {}},
  };
  for (const auto& c : casos) {
    f.ediChaveInicio->setText(QString::fromUtf8(c.digitado));
    f.btnPesquisaClick();
    const QString linha = q->SQL[f.LinhaChave()];
    EXPECT_EQ(linha, QStringLiteral(" WHERE NOMEPARC LIKE :PESQ_INICIO ESCAPE '!'")) << c.digitado;
    EXPECT_FALSE(q->SQL.join(QLatin1Char('\n')).contains(QLatin1Char('\'') + QString::fromUtf8(c.digitado)));
    EXPECT_EQ(Nomes(*q), c.achados) << c.digitado;
    EXPECT_EQ(f.btnOk->isEnabled(), !c.achados.isEmpty());
  }

  // OK: the query is reduced to the chosen row through its own parameter.
  f.ediChaveInicio->setText(QStringLiteral("D'AVILA"));
  f.btnPesquisaClick();
  f.btnOkClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  EXPECT_EQ(q->SQL[2], QStringLiteral("WHERE CODPARC = :CODPARC"));
  EXPECT_EQ(q->ParamByName(QStringLiteral("CODPARC")).AsInteger(), 1);
  EXPECT_EQ(q->RecordCount(), 1);

  // Cancel after a search gives the line and the parameter back.
  f.SetaDataSet(q.get());
  EXPECT_EQ(q->Params().Count(), 1);
  f.ediChaveInicio->setText(QStringLiteral("SIL"));
  Escolhe(f, QStringLiteral("NOMEPARC"));
  f.ediChaveInicio->setText(QStringLiteral("SIL"));
  f.btnPesquisaClick();
  EXPECT_EQ(q->RecordCount(), 2);
  f.reject();
  EXPECT_EQ(f.result(), ui::mrCancel);
  EXPECT_EQ(q->SQL[2], QStringLiteral("WHERE CODPARC = :CODPARC"));
  EXPECT_EQ(q->ParamByName(QStringLiteral("CODPARC")).AsInteger(), 1);
  EXPECT_EQ(Nomes(*q), QStringList{QStringLiteral("D'AVILA MATERIAIS")});
}

TEST_P(Pesquisa, SemLinhaDaChaveGanhaUmaLinhaComAnd) {
  auto q = Parceiros({QStringLiteral("SELECT CODPARC, NOMEPARC"), QStringLiteral("FROM TGFPAR"),
                      QStringLiteral("WHERE CODREG = 0")});
  TfrmPesq f;
  f.SetaDataSet(q.get());
  EXPECT_EQ(f.LinhaChave(), 3);
  EXPECT_EQ(q->SQL[3], QStringLiteral(" "));
  EXPECT_EQ(f.Conector(), QStringLiteral(" AND "));
  f.FormShow();  // the first field, an integer, is chosen: the numeric key edit
  EXPECT_EQ(f.comIndices->currentText(), QStringLiteral("CODPARC"));
  ASSERT_FALSE(f.ediChaveNumero->isHidden());
  f.ediChaveNumero->setText(QStringLiteral("4"));
  f.btnPesquisaClick();
  EXPECT_EQ(q->SQL[3], QStringLiteral(" AND CODPARC = :PESQ_INICIO"));
  EXPECT_EQ(Nomes(*q), QStringList{QStringLiteral("SIL_VA")});
  // Without the one parameter the key line carries the chosen key.
  f.btnOkClick();
  EXPECT_EQ(q->SQL[3], QStringLiteral(" AND CODPARC = :PESQ_INICIO"));
  EXPECT_EQ(q->RecordCount(), 1);
}

// The one parameter of a query that stands on another line than the key
// line keeps its value: OK reduces the list through the key line.
TEST_P(Pesquisa, ParametroDeOutraLinhaNaoRecebeAChave) {
  auto q = Parceiros({QStringLiteral("SELECT CODPARC, NOMEPARC"), QStringLiteral("FROM TGFPAR"),
                      QStringLiteral("WHERE CODREG = :CODREG")});
  q->ParamByName(QStringLiteral("CODREG")).SetAsInteger(0);
  TfrmPesq f;
  f.SetaDataSet(q.get());
  ASSERT_EQ(f.LinhaChave(), 3);
  Escolhe(f, QStringLiteral("NOMEPARC"));
  f.ediChaveInicio->setText(QStringLiteral("SIL"));
  f.btnPesquisaClick();
  q->Last();  // SILVA (code 3) or SIL_VA (code 4): the last one read
  const qint64 escolhido = q->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  f.btnOkClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  EXPECT_EQ(q->ParamByName(QStringLiteral("CODREG")).AsInteger(), 0);
  ASSERT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPARC")).AsInteger(), escolhido);
}

// The field choice follows the fields' tags; a field without a tag takes its
// position. The window opens centred on the screen.
TEST_P(Pesquisa, CamposPelaEtiquetaEJanelaCentrada) {
  db::MemoryTable lista;
  lista.setObjectName(QStringLiteral("rxmLista"));
  db::Field& a = lista.AddField(QStringLiteral("A"), db::FieldType::String, 10);
  lista.AddField(QStringLiteral("B"), db::FieldType::String, 10);
  db::Field& c = lista.AddField(QStringLiteral("C"), db::FieldType::String, 10);
  db::Field& d = lista.AddField(QStringLiteral("D"), db::FieldType::String, 10);
  SetaEtiquetaCampo(c, 1);
  SetaEtiquetaCampo(a, 3);
  SetaEtiquetaCampo(d, 9);  // beyond the field count: never offered
  lista.Open();
  TfrmPesq f;
  f.SetaDataSet(&lista);
  EXPECT_EQ(f.CamposIndices(), (QStringList{"C", "B", "A"}));
  EXPECT_EQ(f.comIndices->itemText(0), QStringLiteral("C"));

  f.show();
  QCoreApplication::processEvents();
  const QRect tela = f.screen()->availableGeometry();
  EXPECT_LE((f.frameGeometry().center() - tela.center()).manhattanLength(), 2);
  f.move(tela.topLeft());
  f.hide();
  f.show();  // reused: centred again
  QCoreApplication::processEvents();
  EXPECT_LE((f.frameGeometry().center() - tela.center()).manhattanLength(), 2);
  f.hide();
}

TEST_P(Pesquisa, ListaDePosicionamento) {
  auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
  q->setObjectName(QStringLiteral("queParceiros"));
  q->SQL << QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR") << QStringLiteral("ORDER BY CODPARC");
  TfrmPesq f;
  f.SetaDataSet(q.get());
  EXPECT_FALSE(f.SobDemanda());
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(f.btnPesquisa->text(), QStringLiteral("&Posicionar"));
  EXPECT_TRUE(f.chkHierarquia->isHidden());
  EXPECT_EQ(f.CamposIndices(), (QStringList{"CODPARC", "NOMEPARC"}));
  // Choosing the name re-sorts the list by it and makes it the first column.
  Escolhe(f, QStringLiteral("NOMEPARC"));
  EXPECT_EQ(q->SQL.last(), QStringLiteral("ORDER BY 2"));
  EXPECT_EQ(q->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("100% ALGODAO"));
  // Each key typed positions the list (prefix, any case).
  f.ediChaveInicio->setText(QStringLiteral("sil_"));
  EXPECT_EQ(q->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("SIL_VA"));
  f.ediChaveInicio->setText(QStringLiteral("silv"));
  EXPECT_EQ(q->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("SILVA"));
  f.btnOkClick();
  EXPECT_EQ(f.result(), ui::mrOk);
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 3);
}

TEST_P(Pesquisa, HierarquiaELinhasAnaliticas) {
  Db().ExecSQL(QStringLiteral("CREATE TABLE TSTNAT (CODNAT INTEGER, CODNATPAI INTEGER, DESCRNAT VARCHAR(40), "
                              "GRAU INTEGER, ANALITICA CHAR(1))"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSTNAT VALUES (1, -999999999, 'RECEITAS', 1, 'N')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSTNAT VALUES (101, 1, 'VENDAS', 2, 'S')"));
  auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
  q->setObjectName(QStringLiteral("quelNat"));
  q->SQL << QStringLiteral("SELECT CODNAT, CODNATPAI, DESCRNAT, GRAU, ANALITICA FROM TSTNAT")
         << QStringLiteral("WHERE GRAU >= :GRAU") << QStringLiteral("ORDER BY CODNAT");
  q->ParamByName(QStringLiteral("GRAU")).SetAsInteger(1);
  TfrmPesq f;
  f.SetaDataSet(q.get());
  EXPECT_TRUE(f.ArvoreConfigurada());
  EXPECT_EQ(f.Arvore().KeyField, QStringLiteral("CODNAT"));
  EXPECT_EQ(f.Arvore().ParentField, QStringLiteral("CODNATPAI"));
  EXPECT_EQ(f.Arvore().ListField, QStringLiteral("DESCRNAT"));
  EXPECT_EQ(f.Arvore().DisplayField, QStringLiteral("CODNAT;DESCRNAT"));
  EXPECT_EQ(f.Arvore().RootValue, QStringLiteral("-999999999"));
  EXPECT_EQ(f.CampoAnalitico(), QStringLiteral("ANALITICA"));
  EXPECT_FALSE(f.chkHierarquia->isHidden());
  // CODNAT with a GRAU parameter other than 0: only analytic rows.
  EXPECT_FALSE(f.PermiteNaoAnalitico);
  f.btnOkClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Escolha uma linha analítica!"));
  EXPECT_NE(f.result(), ui::mrOk);
  q->Next();
  f.btnOkClick();
  EXPECT_EQ(f.result(), ui::mrOk);

  // The tree shows the hierarchy.
  f.chkHierarquia->setChecked(true);
  f.comIndicesChange();
  EXPECT_FALSE(f.tvwPesq->isHidden());
  EXPECT_TRUE(f.griPesq->isHidden());
  ASSERT_EQ(f.tvwPesq->topLevelItemCount(), 1);
  EXPECT_EQ(f.tvwPesq->topLevelItem(0)->childCount(), 1);

  // When the search edit or the form holding it is missing the permission
  // stays as the caller left it; a search edit on a form of no listed class
  // refuses.
  QWidget form;
  QLineEdit editForm(&form);
  const struct {
    QWidget* dono;
    bool esperado;
  } donos[] = {{nullptr, true}, {&form, true}, {&editForm, false}};
  for (const auto& c : donos) {
    TfrmPesq fd(c.dono);
    fd.PermiteNaoAnalitico = true;
    fd.SetaDataSet(q.get());
    EXPECT_EQ(fd.PermiteNaoAnalitico, c.esperado) << (c.dono ? c.dono->metaObject()->className() : "none");
  }

  // With GRAU 0 the window allows any row.
  q->Close();
  q->ParamByName(QStringLiteral("GRAU")).SetAsInteger(0);
  TfrmPesq f2;
  f2.SetaDataSet(q.get());
  EXPECT_TRUE(f2.PermiteNaoAnalitico);
}

TEST_P(Pesquisa, ArvoreDoEditValeDesdeAPrimeiraAbertura) {
  db::MemoryTable lista;
  lista.setObjectName(QStringLiteral("rxmGrupos"));
  lista.AddField(QStringLiteral("CODG"), db::FieldType::Integer);
  lista.AddField(QStringLiteral("CODGPAI"), db::FieldType::Integer);
  lista.AddField(QStringLiteral("NOME"), db::FieldType::String, 20);
  lista.Open();
  QWidget janela;
  TPesqEdit edit(&janela);
  edit.SetListTableDLG(&lista);
  edit.LookupField = QStringLiteral("CODG");
  edit.Arvore.DataSource = &lista;
  edit.Arvore.KeyField = QStringLiteral("CODG");
  edit.Arvore.ParentField = QStringLiteral("CODGPAI");
  edit.Arvore.ListField = QStringLiteral("NOME");
  QString chaveVista;
  int fechou = 0;
  edit.OnCloseUp = [&] { ++fechou; };
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(edit.Pesquisa());
    chaveVista = edit.Pesquisa()->Arvore().KeyField;
    edit.Pesquisa()->reject();
  });
  edit.AbrePesquisa();
  EXPECT_EQ(chaveVista, QStringLiteral("CODG"));
  EXPECT_EQ(edit.ModalResult, ui::mrCancel);
  EXPECT_EQ(fechou, 1);
  // The window is reused.
  TfrmPesq* janelaPesquisa = edit.Pesquisa();
  QTimer::singleShot(0, [&] { edit.Pesquisa()->reject(); });
  edit.AbrePesquisa();
  EXPECT_EQ(edit.Pesquisa(), janelaPesquisa);
}

TEST_P(Pesquisa, EscolhaNoEditGravaOCodigoNoCampo) {
  auto lista = std::make_unique<db::Query>(nullptr, &dm->dba);
  lista.get()->setObjectName(QStringLiteral("queParceiros"));
  lista->SQL << QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR ORDER BY CODPARC");
  db::MemoryTable destino;
  db::Field& campo = destino.AddField(QStringLiteral("CODPARC"), db::FieldType::Integer);
  QStringList porTexto;
  campo.OnSetText = [&](db::Field& f, const QString& t) {
    porTexto << t;
    f.SetAsString(t);
  };
  destino.Open();
  destino.Append();
  QWidget janela;
  TPesqDBEdit edit(&janela);
  edit.SetDataSet(&destino);
  edit.SetDataField(QStringLiteral("CODPARC"));
  edit.SetListTableDLG(lista.get());
  edit.LookupField = QStringLiteral("CODPARC");
  QTimer::singleShot(0, [&] {
    TfrmPesq* p = edit.Pesquisa();
    ASSERT_TRUE(p);
    p->comIndices->setCurrentIndex(1);
    p->ediChaveInicio->setText(QStringLiteral("SILVA"));
    p->btnOkClick();
  });
  edit.AbrePesquisa();
  EXPECT_EQ(edit.ModalResult, ui::mrOk);
  EXPECT_EQ(campo.AsInteger(), 3);
  EXPECT_EQ(porTexto, QStringList{QStringLiteral("3")});
  EXPECT_EQ(edit.text(), QStringLiteral("3"));
}

DV_DB_TEST_SUITE(Pesquisa);

}  // namespace
