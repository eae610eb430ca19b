/*
 * Checks how the dictionary's extra columns appear on screen: in a separate window, as tabs added
 * to a screen's own pages, and as lists and lookups in a grid. The fixture builds an owner widget
 * with a grid and a live query; each test hands these to the module or the window and then
 * inspects what was created. Parameters and dictionary rows must be changed before that call,
 * because the lines and their defaults are built from them. The query must outlive whatever is
 * attached to it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>

#include "base/TovQuery.h"
#include <map>
#include "base/componentes/TovGrade.h"
#include "base/forms/DBInsp.h"
#include "base/forms/frmCamposAdicionais.h"
#include "tests/support/Fotos.h"
#include "tests/base/forms/camposAdicionaisTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The columns on screen: a window, tabs, grid lists and lookups.
class CamposAdicionaisTelas : public CamposAdicionais {
 protected:
  void SetUp() override {
    CamposAdicionais::SetUp();
    Exec("UPDATE TSICOL SET VLRPADRAO = 'nada' WHERE CODCOLUNA = 'AD_OBS'");
    // There is no 31 February, so this default can't be converted; the line for AD_DATA is
    // expected to end up with an empty one.
    Exec("UPDATE TSICOL SET VLRPADRAO = '31/02/2020' WHERE CODCOLUNA = 'AD_DATA'");
    Exec("UPDATE TSICOL SET VLRPADRAO = 'S' WHERE CODCOLUNA = 'AD_ATIVO'");
    // Owns the grid and the query as their Qt parent. The tests also search it for the lookup
    // combos the module creates.
    dono = std::make_unique<QWidget>();
    dono->setObjectName(QStringLiteral("frmDono"));
    grade = new TTovGrade(dono.get());
    grade->setObjectName(QStringLiteral("gri1"));
    q = new TTovQuery(dono.get(), &dm->dba);
    q->setObjectName(QStringLiteral("dsetSingle"));
    // No AD_ column is selected here. The tests still read AD_OBS and others from this query,
    // because building the window or the lists adds them to it.
    q->SQL << QStringLiteral("SELECT CODIGO, NOME") << QStringLiteral("FROM TDVAD");
    q->RequestLive = true;
  }
  // The widgets go first, since the query works on the database of dm, which the base fixture
  // takes down.
  void TearDown() override {
    dono.reset();
    CamposAdicionais::TearDown();
  }
  static QStringList Abas(QTabWidget* p) {
    QStringList r;
    for (int i = 0; i < p->count(); ++i) r << p->tabText(i);
    return r;
  }
  // Takes a picture only when DV_SCREENSHOT_DIR is set, so an ordinary run writes nothing.
  static void Foto(QWidget& w, const char* nome) {
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (pasta.isEmpty()) return;
    dvtest::Foto(w, QString::fromLatin1(nome));
  }
  std::unique_ptr<QWidget> dono;
  // Both pointers belong to dono and are dangling once it is reset.
  TTovGrade* grade = nullptr;
  TTovQuery* q = nullptr;
};

TEST_P(CamposAdicionaisTelas, JanelaMostraOsGruposEExigeObrigatorios) {
  Obrigatorios("S");
  int anteriores = 0;
  // This handler stands for the screen's own. Its counter shows that the window calls it as well
  // instead of replacing it.
  q->OnUpdateData = [&](db::DataSet&) { ++anteriores; };
  QStringList opcoes;
  // Created on the heap because the test deletes it halfway to see the handler restored. The table
  // name is given in lower case, yet the keys below come out as AD_TDVAD.
  auto* janela = new TfrmCamposAdicionais(dono.get(), QString(), &opcoes, grade, QStringLiteral("Teste"),
                                          QStringLiteral("tdvad"), q);
  EXPECT_EQ(janela->windowTitle(), QStringLiteral("Campos Adicionais - Teste"));
  EXPECT_TRUE(janela->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(janela->ComAbas());
  // The group without a name comes first with an empty title, and the named ones follow in
  // alphabetical order.
  EXPECT_EQ(Abas(janela->pagCampos), (QStringList{QString(), QStringLiteral("Extra"), QStringLiteral("Notas"),
                                                  QStringLiteral("Num")}));
  ASSERT_EQ(janela->Inspetores.size(), 4u);
  QStringList chaves, campos;
  for (TDBInspector* i : janela->Inspetores) {
    chaves << i->KeyToSave;
    for (int k = 0; k < i->Lines().Count(); ++k) campos << i->Lines().GetItem(k).FieldName();
  }
  // The first inspector's key has no number; the following ones count from 1, so four groups end
  // at AD_TDVAD3.
  EXPECT_EQ(chaves, (QStringList{QStringLiteral("AD_TDVAD"), QStringLiteral("AD_TDVAD1"), QStringLiteral("AD_TDVAD2"),
                                 QStringLiteral("AD_TDVAD3")}));
  // The columns run tab by tab and by ORDEM within each. AD_FALTA, NOME and AD_X;DROP have
  // dictionary rows too but must not appear.
  EXPECT_EQ(campos, (QStringList{QStringLiteral("AD_OBS"), QStringLiteral("AD_ATIVO"), QStringLiteral("AD_DATA"),
                                 QStringLiteral("AD_COR"), QStringLiteral("AD_SENHA"), QStringLiteral("AD_TEXTO"),
                                 QStringLiteral("AD_NOTAS"), QStringLiteral("AD_QTD"), QStringLiteral("AD_TOTAL"),
                                 QStringLiteral("AD_PRECO")}));
  // The longest group sets this: Extra and Num have three lines each, the other two groups have
  // two.
  EXPECT_EQ(janela->MaximoLinhas, 3);
  // Only AD_COR has an option list, with two entries.
  EXPECT_EQ(opcoes.size(), 2);

  janela->resize(420, 300);
  q->Open();
  q->Append();
  q->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1);
  // AD_OBS is obligatory and empty, so the post is refused. The screen's own handler has still run
  // once by then.
  EXPECT_EQ(dvtest::MensagemDe([&] { q->Post(); }), QStringLiteral("Campo 'Observação' deve ter um valor"));
  EXPECT_EQ(anteriores, 1);
  // The test never calls show itself. After the refusal the window must be visible and on the tab
  // of the missing field.
  EXPECT_TRUE(janela->isVisible());
  EXPECT_EQ(janela->pagCampos->currentIndex(), 0);
  Foto(*janela, "campos_adicionais_janela.png");
  q->FieldByName(QStringLiteral("AD_OBS")).SetAsString(QStringLiteral("ok"));
  q->Post();
  EXPECT_EQ(anteriores, 2);

  // Gone, it gives the dataset its own handler back.
  delete janela;
  // The message now ends with a full stop, unlike the window's, so the refusal no longer comes
  // from the window. The counter reaching 3 shows that the screen's handler is attached again.
  q->Edit();
  q->FieldByName(QStringLiteral("AD_OBS")).Clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { q->Post(); }), QStringLiteral("Campo 'Observação' deve ter um valor."));
  EXPECT_EQ(anteriores, 3);
}

TEST_P(CamposAdicionaisTelas, UmGrupoSemNomeNaoMostraAbas) {
  // Leaves only the group without a name, with its two valid columns AD_OBS and AD_ATIVO. A single
  // group without a title needs no tab bar.
  Exec("DELETE FROM TSICOL WHERE GRUPO <> ''");
  TfrmCamposAdicionais janela(dono.get(), QString(), nullptr, nullptr, QStringLiteral("Teste"),
                              QStringLiteral("TDVAD"), q);
  EXPECT_FALSE(janela.ComAbas());
  EXPECT_FALSE(janela.pagCampos->tabBar()->isVisibleTo(&janela));
  janela.resize(400, 900);
  janela.show();
  // Showing the window replaces the 900 asked for with a height fitted to its lines: 2 * 22 + 44 =
  // 88.
  EXPECT_EQ(janela.height(), 2 * 22 + 44);
  // Another screen's window goes when this one shows.
  TfrmCamposAdicionais outra(dono.get(), QString(), nullptr, nullptr, QStringLiteral("Outra"),
                             QStringLiteral("TDVAD"), nullptr);
  // Showing the second window hides the first and sets its Tag to 1, while the visible one keeps
  // 0.
  outra.show();
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(janela.Tag, 1);
  EXPECT_EQ(outra.Tag, 0);
}

TEST_P(CamposAdicionaisTelas, AbasDeInspetoresNaPaginacao) {
  auto* paginas = new QTabWidget(dono.get());
  paginas->addTab(new QWidget, QStringLiteral("Geral"));
  QStringList opcoes;
  // Here the group without a name gets the title Campos Adicionais, as an empty tab would make no
  // sense between the screen's own pages. The new pages go behind Geral, which stays the current
  // one.
  DmCamposAdicionais().CriaAbasCampos(QStringLiteral("TDVAD"), paginas, QString(), &opcoes, grade, q);
  EXPECT_EQ(Abas(paginas), (QStringList{QStringLiteral("Geral"), QStringLiteral("Campos Adicionais"),
                                        QStringLiteral("Extra"), QStringLiteral("Notas"), QStringLiteral("Num")}));
  EXPECT_EQ(paginas->currentIndex(), 0);
  for (int i = 1; i < paginas->count(); ++i) EXPECT_EQ(paginas->widget(i)->property("Tag").toInt(), 7);
  // Each option becomes one entry made of the column title, the option, and the option again as a
  // quoted value.
  EXPECT_EQ(opcoes, (QStringList{QStringLiteral("Cor@Azul='Azul'"), QStringLiteral("Cor@Verde='Verde'")}));
  // The row of each kind of column.
  struct Linha {
    const char* campo;
    TControlType tipo;
    const char* padrao;
  };
  // The size matters as well as the type: AD_OBS and AD_TEXTO are both T, but 100 characters give
  // an edit line and 400 a memo. AD_DATA expects an empty default because its stored one is no
  // valid date.
  const Linha linhas[] = {
      {"AD_OBS", ctEdit, "nada"},      {"AD_ATIVO", ctComb, "S"},  {"AD_QTD", ctSpin, ""},
      {"AD_TOTAL", ctSpin, ""},        {"AD_PRECO", ctCalc, ""},   {"AD_DATA", ctDate, ""},
      {"AD_TEXTO", ctMemo, ""},        {"AD_NOTAS", ctMemo, ""},   {"AD_COR", ctComb, ""},
      {"AD_SENHA", ctEdit, ""},
  };
  // Holds addresses of lines inside the inspectors, which stay alive as long as the pages do.
  std::map<QString, TDBLine*> porCampo;
  for (int i = 1; i < paginas->count(); ++i) {
    auto* insp = paginas->widget(i)->findChild<TDBInspector*>();
    ASSERT_NE(insp, nullptr);
    EXPECT_EQ(insp->LabelWidth(), 180);
    // Page 0 is the screen's own, so page 1 has the key without a number, page 2 ends in 1, and so
    // on.
    EXPECT_EQ(insp->KeyToSave, QStringLiteral("AD_TDVAD") + (i == 1 ? QString() : QString::number(i - 1)));
    for (int k = 0; k < insp->Lines().Count(); ++k) porCampo[insp->Lines().GetItem(k).FieldName()] = &insp->Lines().GetItem(k);
  }
  for (const auto& l : linhas) {
    SCOPED_TRACE(l.campo);
    // A column without a line yields a null pointer from the map, which the assertion below
    // catches.
    TDBLine* linha = porCampo[QString::fromLatin1(l.campo)];
    ASSERT_NE(linha, nullptr);
    EXPECT_EQ(linha->ControlType(), l.tipo);
    EXPECT_EQ(linha->ValorDefault(), QString::fromLatin1(l.padrao));
  }
  // The user reads Sim and Não while the table stores S and N; the two lists must keep the same
  // order.
  EXPECT_EQ(porCampo[QStringLiteral("AD_ATIVO")]->Items, (QStringList{QStringLiteral("Sim"), QStringLiteral("Não")}));
  EXPECT_EQ(porCampo[QStringLiteral("AD_ATIVO")]->Values, (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
  EXPECT_EQ(porCampo[QStringLiteral("AD_COR")]->Items, (QStringList{QStringLiteral("Azul"), QStringLiteral("Verde")}));
  // AD_SENHA has the same type T as AD_OBS, so the type alone doesn't decide which line hides its
  // text.
  EXPECT_TRUE(porCampo[QStringLiteral("AD_SENHA")]->Password);
  EXPECT_FALSE(porCampo[QStringLiteral("AD_OBS")]->Password);
  paginas->resize(460, 200);
  paginas->setCurrentIndex(2);
  Foto(*paginas, "campos_adicionais_abas.png");
}

// With OBRIGCAMPOADI "S" an obligatory column has no default.
TEST_P(CamposAdicionaisTelas, ObrigatorioSemValorPadrao) {
  // AD_OBS is obligatory and has the stored default nada. With the parameter on, that default is
  // withheld so that the user must type a value; AD_ATIVO isn't obligatory and keeps its S.
  Obrigatorios("S");
  TDBInspector insp;
  insp.SetDataSource(q);
  DmCamposAdicionais().MostraCamposGrupo(QStringLiteral("TDVAD"), q, QString(), nullptr, QString(), nullptr, &insp);
  ASSERT_NE(insp.Lines().LinhaPorCampo(QStringLiteral("AD_OBS")), nullptr);
  EXPECT_EQ(insp.Lines().LinhaPorCampo(QStringLiteral("AD_OBS"))->ValorDefault(), QString());
  EXPECT_EQ(insp.Lines().LinhaPorCampo(QStringLiteral("AD_ATIVO"))->ValorDefault(), QStringLiteral("S"));
}

// The grid's lists: check box, option list, lookup combos (a second one of
// the same column takes a number), and the lookup field.
TEST_P(CamposAdicionaisTelas, ListasDaGradeEConsultaFK) {
  // The column is added after SetUp has finished, so the catalogue must be invalidated once more
  // before the module looks at the table.
  Exec("ALTER TABLE TDVAD ADD COLUMN AD_USU INTEGER");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TIPO, FK, GRUPO, ORDEM) "
       "VALUES (7, 'AD_USU', 'Usuário', 'G', 'FK_TDVAD_USU', 'Extra', 9)");
  // This row describes the lookup: AD_USU is matched with CODUSU, NOMEUSU is shown, and the query
  // supplies the list.
  Exec("INSERT INTO TSICVT (COLCON, COLRET, COLEXIBE, CONSULTA) VALUES "
       "('AD_USU', 'CODUSU', 'NOMEUSU', 'SELECT CODUSU, NOMEUSU FROM TSIUSU ORDER BY 1')");
  dm->dba.Catalog().Invalidate();
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'MARIA', 'x')");
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'JOSE', 'y')");
  const QVariant usuario = dm->dba.SelectValue(QStringLiteral("SELECT MIN(CODUSU) FROM TSIUSU"));
  const QString nome = dm->dba.SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :C"),
                                            {{QStringLiteral("C"), {usuario, db::FieldType::Integer}}})
                           .toString();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TDVAD (CODIGO, AD_USU) VALUES (1, :U)"),
                  {{QStringLiteral("U"), {usuario, db::FieldType::Integer}}});
  // The groups Extra and the one without a name are added to the same query in turn, so its
  // ControlType collects the entries of both.
  DmCamposAdicionais().MostraCamposGrupo(QStringLiteral("TDVAD"), q, QString(), nullptr, QStringLiteral("Extra"),
                                         grade, nullptr);
  DmCamposAdicionais().MostraCamposGrupo(QStringLiteral("TDVAD"), q, QString(), nullptr, QString(), grade, nullptr);
  // A second query on the same grid asks for the same columns. The combo names are already taken,
  // so the new ones get a number: looADAD_USU becomes looADAD_USU0.
  auto* outra = new TTovQuery(dono.get(), &dm->dba);
  outra->SQL << QStringLiteral("SELECT CODIGO") << QStringLiteral("FROM TDVAD");
  DmCamposAdicionais().MostraCamposGrupo(QStringLiteral("TDVAD"), outra, QString(), nullptr, QStringLiteral("Extra"),
                                         grade, nullptr);
  EXPECT_TRUE(q->ControlType.contains(QStringLiteral("AD_ATIVO;CheckBox;S;N")));
  EXPECT_TRUE(q->ControlType.contains(QStringLiteral("AD_USU;CustomEdit;looADAD_USU")));
  EXPECT_TRUE(q->ControlType.contains(QStringLiteral("AD_COR;CustomEdit;looADAD_COR")));
  EXPECT_TRUE(outra->ControlType.contains(QStringLiteral("AD_USU;CustomEdit;looADAD_USU0")));
  EXPECT_TRUE(outra->ControlType.contains(QStringLiteral("AD_COR;CustomEdit;looADAD_COR0")));
  auto* cor = dono->findChild<QComboBox*>(QStringLiteral("looADAD_COR"));
  ASSERT_NE(cor, nullptr);
  // The combo exists for the grid to use and must not show up on the owner by itself.
  EXPECT_FALSE(cor->isVisibleTo(dono.get()));
  EXPECT_EQ(cor->count(), 2);
  auto* usu = dono->findChild<QComboBox*>(QStringLiteral("looADAD_USU0"));
  ASSERT_NE(usu, nullptr);
  bool achou = false;
  // Each item keeps the user code as its data and the name as its text. achou stays false when the
  // code is missing and also when it has the wrong name.
  for (int i = 0; i < usu->count(); ++i)
    if (usu->itemData(i).toLongLong() == usuario.toLongLong()) achou = usu->itemText(i) == nome;
  EXPECT_TRUE(achou);
  EXPECT_EQ(usu->count(), 2);
  q->Open();
  ASSERT_TRUE(q->Locate(QStringLiteral("CODIGO"), {1}));
  // The smallest user code is 5, MARIA, which confirms that the two users inserted above are the
  // ones being compared.
  EXPECT_EQ(nome, QStringLiteral("MARIA"));
  // The lookup field turns the stored code 5 into the name MARIA. Its label is the displayed
  // column's name, NOMEUSU, not the title Usuário from the dictionary.
  EXPECT_EQ(q->FieldByName(QStringLiteral("looAD_USU")).AsString(), nome);
  EXPECT_EQ(q->FieldByName(QStringLiteral("looAD_USU")).DisplayLabel, QStringLiteral("NOMEUSU"));
  Foto(*grade, "campos_adicionais_grade.png");
}

DV_DB_TEST_SUITE(CamposAdicionaisTelas);

}  // namespace
