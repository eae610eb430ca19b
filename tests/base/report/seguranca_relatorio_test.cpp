// Report security: who sees which definition, the rights of the tabs, and
// the editing of the rights of one definition.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include "base/componentes/TovGrade.h"
#include "base/TovQuery.h"
#include "base/report/dmSegRel.h"
#include "base/report/fraRelSeg.h"
#include "platform/db/Errors.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Groups 10 (users 5 and 6) and 20 (user 7); group 30 inactive.
// Definitions: 1 granted to group 10, denied by user 5's own row;
// 2 granted by user 5's own row only; 3 without rows; 4 granted to group 10
// and by user 5's own row, group 20 denied.
class SegurancaRelatorios : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    for (const auto& g : {std::pair{10, "COMPRAS"}, {20, "VENDAS"}, {30, "ANTIGO"}})
      Exec(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO, ATIVO) VALUES (%1, '%2', '%3')")
               .arg(g.first)
               .arg(QLatin1String(g.second))
               .arg(g.first == 30 ? QStringLiteral("N") : QStringLiteral("S")));
    for (const auto& u : {std::tuple{5, "BIA", 10}, {6, "CAIO", 10}, {7, "DORA", 20}})
      Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODGRUPO) VALUES (%1, '%2', 'x', %3)")
               .arg(std::get<0>(u))
               .arg(QLatin1String(std::get<1>(u)))
               .arg(std::get<2>(u)));
    for (int rel : {1, 2, 3, 4})
      Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('R', 1, %1, 'Rel %1')").arg(rel));
    Aci(0, 10, 1, "SSSSS");
    Aci(5, 0, 1, "NNNNN");
    Aci(5, 0, 2, "SNSNN");
    Aci(0, 10, 4, "SNNNN");
    Aci(5, 0, 4, "SSNSS");
    Aci(0, 20, 4, "NNNNN");
  }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  // Flags in the order CONS, ALTERA, FILTRO, RESUMO, SEGURANCA.
  void Aci(int usu, int grupo, int rel, const char* f) {
    Exec(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                        "VALUES (%1, %2, %3, '%4', '%5', '%6', '%7', '%8')")
             .arg(usu).arg(grupo).arg(rel)
             .arg(QChar::fromLatin1(f[0])).arg(QChar::fromLatin1(f[1])).arg(QChar::fromLatin1(f[2]))
             .arg(QChar::fromLatin1(f[3])).arg(QChar::fromLatin1(f[4])));
  }
  void Seguranca(bool ligada) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'RELSEGUR'"));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('RELSEGUR', 0, 'L', '%1')")
             .arg(ligada ? QLatin1Char('S') : QLatin1Char('N')));
  }
  void Loga(int usu, int grupo) {
    dm->CodUsuLogado = usu;
    dm->CodGrupoUsu = grupo;
  }
  // The definitions the logged user sees.
  QList<int> Visiveis() {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CODREL FROM TSIIMP WHERE TIPO = 'R'") << CondicaoVisibilidadeRelatorios()
          << QStringLiteral("ORDER BY CODREL");
    ParametrosVisibilidade(q, *dm);
    q.Open();
    QList<int> r;
    for (; !q.Eof(); q.Next()) r << static_cast<int>(q.Fields(0).AsInteger());
    return r;
  }
  int Conta(const QString& onde) {
    return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIACI WHERE ") + onde).toInt();
  }
  QString Flags(int usu, int grupo, int rel) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CONS, ALTERA, FILTRO, RESUMO, SEGURANCA FROM TSIACI WHERE CODUSU = :U "
                            "AND CODGRUPO = :G AND CODREL = :R");
    q.ParamByName(QStringLiteral("U")).SetAsInteger(usu);
    q.ParamByName(QStringLiteral("G")).SetAsInteger(grupo);
    q.ParamByName(QStringLiteral("R")).SetAsInteger(rel);
    q.Open();
    QString s;
    if (!q.Eof())
      for (int i = 0; i < 5; ++i) s += q.Fields(i).AsString().trimmed();
    return s;
  }
};

class ReportCoreSegurancaE2E : public SegurancaRelatorios {};

TEST_P(ReportCoreSegurancaE2E, TabelaDeVisibilidade) {
  struct {
    const char* caso;
    bool ligada;
    int usu, grupo;
    QList<int> visiveis;
  } const casos[] = {
      {"own N hides the group's S; own S shows", true, 5, 10, {2, 4}},
      {"the rest of the group sees the group's S", true, 6, 10, {1, 4}},
      {"a group's N row hides", true, 7, 20, {}},
      {"user 0 sees all", true, 0, 0, {1, 2, 3, 4}},
      {"RELSEGUR off lists all", false, 5, 10, {1, 2, 3, 4}},
      {"RELSEGUR off lists all, other group", false, 7, 20, {1, 2, 3, 4}},
  };
  for (const auto& c : casos) {
    Seguranca(c.ligada);
    Loga(c.usu, c.grupo);
    EXPECT_EQ(Visiveis(), c.visiveis) << c.caso;
  }
}

DV_DB_TEST_SUITE(ReportCoreSegurancaE2E);

TEST_P(SegurancaRelatorios, DireitosDasAbas) {
  TDMSegRel seg;
  Seguranca(true);
  Loga(5, 10);
  // User 5's own row on 4 wins over the group's.
  TDireitosRelatorio d = seg.Direitos(4, false);
  EXPECT_TRUE(d.Layout);
  EXPECT_FALSE(d.Filtro);
  EXPECT_TRUE(d.Resumo);
  EXPECT_TRUE(d.Seguranca);
  // No row (or CONS "N"): every tab closed.
  d = seg.Direitos(1, false);
  EXPECT_FALSE(d.Layout || d.Resumo || d.Seguranca || d.Filtro);
  // While inserting: layout and summary, no security tab.
  d = seg.Direitos(0, true);
  EXPECT_TRUE(d.Layout && d.Resumo);
  EXPECT_FALSE(d.Seguranca);
  Loga(6, 10);
  d = seg.Direitos(1, false);
  EXPECT_TRUE(d.Layout && d.Resumo && d.Seguranca && d.Filtro);
  Loga(0, 0);
  d = seg.Direitos(3, false);
  EXPECT_TRUE(d.Layout && d.Resumo && d.Seguranca && d.Filtro);
  Seguranca(false);
  Loga(7, 20);
  d = seg.Direitos(3, false);
  EXPECT_TRUE(d.Layout && d.Resumo && d.Seguranca && d.Filtro);
}

TEST_P(SegurancaRelatorios, ListaDeGruposEEdicao) {
  TDMSegRel seg;
  seg.CarregaSeguranca(4);
  db::Query& g = *seg.dsGrupos;
  // Active groups once, by name; a group without a row shows "N" and code 0.
  ASSERT_EQ(g.RecordCount(), 2);
  EXPECT_EQ(g.FieldByName(QStringLiteral("NOMEGRUPO")).AsString(), QStringLiteral("COMPRAS"));
  EXPECT_EQ(seg.dsoUsu->RecordCount(), 1);  // BIA's own row
  EXPECT_EQ(seg.dsUsuSel->RecordCount(), 2);

  seg.CarregaSeguranca(3);
  ASSERT_TRUE(g.Locate(QStringLiteral("CODGRUPO"), {20}));
  EXPECT_EQ(g.FieldByName(QStringLiteral("CODREL")).AsInteger(), 0);
  EXPECT_EQ(seg.dsUsuSel->RecordCount(), 1);  // DORA
  // Editing a group without a row inserts exactly one group row.
  g.Edit();
  g.FieldByName(QStringLiteral("CONS")).SetAsString(QStringLiteral("S"));
  g.FieldByName(QStringLiteral("RESUMO")).SetAsString(QStringLiteral("S"));
  g.Post();
  EXPECT_EQ(Conta(QStringLiteral("CODREL = 3")), 1);
  EXPECT_EQ(Flags(0, 20, 3), QStringLiteral("SNNSN"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(g.FieldByName(QStringLiteral("CODGRUPO")).AsInteger(), 20);  // located again
  EXPECT_EQ(g.FieldByName(QStringLiteral("CODREL")).AsInteger(), 3);

  // CONS "N" with another right: a notice, and only "N" stored.
  g.Edit();
  g.FieldByName(QStringLiteral("CONS")).SetAsString(QStringLiteral("N"));
  g.FieldByName(QStringLiteral("ALTERA")).SetAsString(QStringLiteral("S"));
  g.Post();
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("No mínimo a Consulta precisa ser escolhida."));
  EXPECT_EQ(Flags(0, 20, 3), QStringLiteral("NNNNN"));
  EXPECT_EQ(Conta(QStringLiteral("CODREL = 3")), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(SegurancaRelatorios, UsuariosDoGrupo) {
  TDMSegRel seg;
  seg.CarregaSeguranca(1);
  ASSERT_TRUE(seg.dsGrupos->Locate(QStringLiteral("CODGRUPO"), {10}));
  db::Query& u = *seg.dsoUsu;
  ASSERT_EQ(u.RecordCount(), 1);
  // A new row has every right; user 0 is refused and the row stays in insert.
  u.Append();
  EXPECT_EQ(u.FieldByName(QStringLiteral("ALTERA")).AsString(), QStringLiteral("S"));
  EXPECT_EQ(dvtest::MensagemDe([&] { u.Post(); }),
            QStringLiteral("Não pode ser dado acesso ao usuário de código zero."));
  EXPECT_EQ(u.State(), db::DataSetState::Insert);
  u.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(6);
  EXPECT_EQ(u.FieldByName(QStringLiteral("NOMEUSU")).AsString(), QStringLiteral("CAIO"));
  u.Post();
  EXPECT_EQ(Flags(6, 0, 1), QStringLiteral("SSSSS"));
  EXPECT_EQ(u.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 6);
  EXPECT_EQ(u.RecordCount(), 2);
  EXPECT_FALSE(dm->dba.InTransaction());
  // A change is written by user, group 0 and definition.
  u.Edit();
  u.FieldByName(QStringLiteral("FILTRO")).SetAsString(QStringLiteral("N"));
  u.Post();
  EXPECT_EQ(Flags(6, 0, 1), QStringLiteral("SSNSS"));
  // A second row for the same user fails: rolled back, nothing left open.
  u.Append();
  u.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(6);
  EXPECT_THROW(u.Post(), std::exception);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("CODUSU = 6")), 1);
  EXPECT_FALSE(seg.dsoUsu->UpdatesPending());
  // Deleting writes at once, without asking.
  seg.CarregaSeguranca(1);
  ASSERT_TRUE(seg.dsGrupos->Locate(QStringLiteral("CODGRUPO"), {10}));
  ASSERT_TRUE(u.Locate(QStringLiteral("CODUSU"), {5}));
  u.Delete();
  EXPECT_EQ(Conta(QStringLiteral("CODUSU = 5 AND CODREL = 1")), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(SegurancaRelatorios, LiberaUsuarioAoCriador) {
  Exec(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME) VALUES ('R', 1, 9, 'Novo')"));
  TDMSegRel seg;
  seg.LiberaUsuario(9, 7);
  EXPECT_EQ(Flags(7, 0, 9), QStringLiteral("SSSSS"));
  Seguranca(true);
  Loga(7, 20);
  EXPECT_EQ(Visiveis(), QList<int>{9});
}

TEST_P(SegurancaRelatorios, Quadro) {
  if (Pg()) GTEST_SKIP() << "one engine is enough for the picture";
  TDMSegRel seg;
  TFraRelSeg quadro(nullptr, &seg);
  seg.CarregaSeguranca(4);
  EXPECT_EQ(quadro.findChild<QLabel*>(QStringLiteral("lblUsuarios"))->text(), QStringLiteral("Usuários do Grupo"));
  EXPECT_EQ(quadro.grdGrupos->DataSet(), seg.dsGrupos);
  // The user picker lists the current group's users.
  EXPECT_EQ(quadro.cbUsuSel->count(), 2);
  EXPECT_TRUE(quadro.grdGrupos->EhCheckBox(2));  // "Consultar"
  // The group navigator has no insert or delete; the user navigator has both.
  EXPECT_EQ(quadro.navGrupos->BotaoDe(TNavegadorSeg::Incluir), nullptr);
  ASSERT_NE(quadro.navUsuarios->BotaoDe(TNavegadorSeg::Excluir), nullptr);
  quadro.navGrupos->Executa(TNavegadorSeg::Proximo);
  EXPECT_EQ(seg.dsGrupos->FieldByName(QStringLiteral("NOMEGRUPO")).AsString(), QStringLiteral("VENDAS"));
  EXPECT_EQ(quadro.cbUsuSel->count(), 1);
  quadro.navGrupos->Executa(TNavegadorSeg::Primeiro);
  quadro.resize(760, 420);
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  if (!pasta.isEmpty()) {
    quadro.show();
    QApplication::processEvents();
    dvtest::Foto(quadro, QStringLiteral("seguranca_relatorio.png"));
  }
}

DV_DB_TEST_SUITE(SegurancaRelatorios);

}  // namespace
