// The rest of the note header's creation: the other databases' texts of the
// header queries, the inspectors' settings kept per user under the letter's
// keys (or the HH ones), the extra columns of the header, the partner lookups
// and the commissions, the products/services totals of the raw-material
// pricing mode, the partner lookup's layout key and the total available for
// discount.
#include <gtest/gtest.h>

#include <memory>

#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/noteheader/frmResumo.h"
#include "finance/dmTGF.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"

namespace frmresumo_criacao_test {

// ---- other databases' texts -----------------------------------------------------------------

QString Texto(const TConsultasDialetoResumo& c, const char* nome) {
  return c.Consultas.value(QLatin1String(nome)).join(QLatin1Char('\n'));
}

TEST(ResumoDialetos, OracleReescreveDiasContagemTiposESelecao) {
  const TConsultasDialetoResumo o = ConsultasResumoOracle();
  EXPECT_EQ(Texto(o, "queParcSemVenda"),
            "SELECT SysDate - Max(DTNEG) as DiasSemVenda\n"
            ", count(1) as Vezes\n"
            "FROM TGFCAB CAB \n"
            "WHERE CAB.CODPARC = :CODPARC AND CAB.TIPMOV IN ('P', 'V')\n"
            "AND CAB.NUNOTA <> :NUNOTA AND CAB.STATUSNOTA = 'L'");
  EXPECT_EQ(Texto(o, "quedTGFTPV"),
            "SELECT TPV.CODTIPVENDA, TPV.DESCRTIPVENDA, TPV.DHALTER, TPV.GRUPOAUTOR\n"
            "FROM TGFTPV TPV\n"
            "WHERE TPV.CODTIPVENDA <> 0 AND TPV.ATIVO = 'S'\n"
            "AND TPV.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTPV V WHERE V.CODTIPVENDA = TPV.CODTIPVENDA)\n"
            "AND (TPV.GRUPOAUTOR IS NULL OR TPV.GRUPOAUTOR = ' ' OR\n"
            ":GRUPOAUTOR LIKE '%' || TPV.GRUPOAUTOR || '%')\n"
            "ORDER BY TPV.DESCRTIPVENDA");
  EXPECT_EQ(o.LinhaGrupoAutor, -1);
  EXPECT_EQ(o.Consultas.value("queQtdNotas").first(), "SELECT NVL(COUNT(1), 0) AS QTDNOTAS");
  EXPECT_EQ(o.Consultas.value("queSelecao").first(),
            "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, NVL(CAB.CODEMPFUNC, CAB.CODEMP) AS CODEMPFUNC");
  EXPECT_EQ(Texto(o, "queBuscaPedFrete"),
            "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.CODPARC\n"
            "FROM TGFCAB CAB  INNER JOIN TGFTOP TOP1 \n"
            "ON TOP1.CODTIPOPER = CAB.CODTIPOPER AND TOP1.DHALTER = CAB.DHTIPOPER\n"
            "WHERE TOP1.PEDFRETE = 'S' AND CAB.PENDENTE = 'S' AND CAB.CODPARCTRANSP = :CODPARCTRANSP");
}

TEST(ResumoDialetos, FirebirdMarcaGrupoAutorEDiasSemVenda) {
  const TConsultasDialetoResumo f = ConsultasResumoFirebird();
  const QStringList tpv = f.Consultas.value("quedTGFTPV");
  ASSERT_EQ(f.LinhaGrupoAutor, 5);
  EXPECT_EQ(tpv.at(4), "AND (TPV.GRUPOAUTOR IS NULL OR TPV.GRUPOAUTOR = ' ' OR");
  EXPECT_EQ(tpv.at(5), "TPV.GRUPOAUTOR IN (' '))");
  EXPECT_EQ(f.Consultas.value("queParcSemVenda").first(), "SELECT SysDate() - Max(DTNEG) as DiasSemVenda");
  // Only Oracle turns ISNULL into NVL.
  EXPECT_EQ(f.Consultas.value("queQtdNotas").first(), "SELECT ISNULL(COUNT(1), 0) AS QTDNOTAS");
  EXPECT_EQ(f.Consultas.value("queSelecao"), ConsultasOriginaisResumo().Consultas.value("queSelecao"));
}

TEST(ResumoDialetos, NolockSaiDasOitoConsultasNosDoisBancos) {
  const QStringList comNolock{"quePedPendentes",  "queParcSemVenda", "queBuscaPedFrete", "queVerificaPedFrete",
                              "queValorPedFrete", "quePedFrete",     "queQtdReceitas",   "queQtdReceitasItens"};
  const TConsultasDialetoResumo original = ConsultasOriginaisResumo();
  for (const QString& nome : comNolock)
    EXPECT_TRUE(original.Consultas.value(nome).join(' ').contains("(nolock)")) << nome.toStdString();
  for (const auto& [banco, c] : {std::pair{"Oracle", ConsultasResumoOracle()},
                                 std::pair{"Firebird", ConsultasResumoFirebird()}}) {
    ASSERT_EQ(c.Consultas.keys(), original.Consultas.keys()) << banco;
    for (auto it = c.Consultas.cbegin(); it != c.Consultas.cend(); ++it)
      EXPECT_FALSE(it.value().join(' ').contains("nolock")) << banco << " " << it.key().toStdString();
  }
  EXPECT_EQ(Texto(ConsultasResumoFirebird(), "quePedFrete"),
            "SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.VLRFRETE FROM TGFCAB CAB \nWHERE CAB.NUNOTA = :NUNOTAPEDFRET");
}

// ---- creation on the database ----------------------------------------------------------------

class ResumoCriacao : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    RegistraDmTGF();
  }
  void TearDown() override {
    RegistraFabricaDmTGF({});
    LiberaCamposAdicionais();
    ResumoTest::TearDown();
  }
  // An extra column of a table: the column itself and its dictionary row.
  void ColunaExtra(const char* tabela, const char* coluna, const char* tipoSql, const char* grupo = "") {
    Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(tabela, coluna, tipoSql));
    const QString t = QLatin1String(tabela);
    if (!tabelas_.contains(t)) {
      tabelas_ << t;
      Insere("TSITAB", {{"NUTABSIS", tabelas_.size()}, {"CODTABELA", t}, {"NOMETAB", t}});
    }
    Insere("TSICOL", {{"NUTABSIS", tabelas_.indexOf(t) + 1}, {"CODCOLUNA", coluna}, {"NOMECOLUNA", coluna},
                      {"TIPO", "T"}, {"TAMCAMPO", 10}, {"ORDEM", ++ordem_}, {"GRUPO", grupo}});
    dm->dba.Catalog().Invalidate();
  }
  QString Configuracao(const QString& form) {
    return Valor("SELECT CONF FROM TSICONF WHERE CODUSU = :U AND FORM = :F",
                 {{"U", {dm->CodUsuLogado, db::FieldType::Integer}}, {"F", {form, db::FieldType::String}}})
        .toString();
  }
  QStringList tabelas_;
  int ordem_ = 0;
};

bool TemLinha(TDBInspector* insp, const char* campo) {
  return insp && insp->Lines().LinhaPorCampo(QLatin1String(campo)) != nullptr;
}

TEST_P(ResumoCriacao, InspetoresGuardamConfiguracaoNaChaveDaLetraOuHH) {
  dm->CodUsuLogado = 0;
  struct Caso {
    const char* caixa;
    QStringList chaves;
  };
  const Caso casos[] = {
      {"", {"PdbiCab", "PdbiTotais", "PdbiImpostos", "PdbiTransporte"}},
      {"sbxHHInsumo", {"HHCab", "HHTotais", "HHImpostos", "HHTransporte"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caixa);
    {
      auto p = Cria('P', QLatin1String(c.caixa));
      const QList<TDBInspector*> insp{p->dbiCab, p->dbiTotais, p->dbiImpostos, p->dbiTransporte};
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(insp[i]->Chave(), c.chaves[i]);
        EXPECT_TRUE(insp[i]->SaveSettingsEfetivo());
      }
      // The user fixes a line of the header and one of the totals.
      p->dbiCab->Lines().LinhaPorCampo("CODPARC")->SetFixo(true);
      p->dbiTotais->Lines().LinhaPorCampo("VLRNOTA")->SetFixo(true);
      p.reset();
      scroll.reset();
    }
    EXPECT_TRUE(Configuracao(c.chaves[0]).contains("CODPARC"));
    EXPECT_TRUE(Configuracao(c.chaves[1]).contains("VLRNOTA"));
    auto de_novo = Cria('P', QLatin1String(c.caixa));
    EXPECT_TRUE(de_novo->dbiCab->Lines().LinhaPorCampo("CODPARC")->Fixo());
    EXPECT_TRUE(de_novo->dbiTotais->Lines().LinhaPorCampo("VLRNOTA")->Fixo());
    EXPECT_FALSE(de_novo->dbiCab->Lines().LinhaPorCampo("CODEMP")->Fixo());
  }
  // Another letter does not read the settings of P.
  auto v = Cria('V');
  EXPECT_FALSE(v->dbiCab->Lines().LinhaPorCampo("CODPARC")->Fixo());
}

TEST_P(ResumoCriacao, CamposExtrasDoCabecalhoPorGrupoOuTodos) {
  ColunaExtra("TGFCAB", "AD_PESAGEM", "VARCHAR(10)", "Transporte");
  ColunaExtra("TGFCAB", "AD_TOTBRUTO", "VARCHAR(10)", "Totais");
  ColunaExtra("TGFCAB", "AD_RETORNO", "CHAR(1)", "Cabeçalho");
  // Without VISUADICAB only the designed AD_RETORNO line, and only for D.
  {
    auto p = Cria('P');
    EXPECT_FALSE(TemLinha(p->dbiTransporte, "AD_PESAGEM"));
    EXPECT_FALSE(TemLinha(p->dbiCab, "AD_RETORNO"));
    auto d = Cria('D');
    EXPECT_TRUE(TemLinha(d->dbiCab, "AD_RETORNO"));
  }
  ParamLogico("VISUADICAB", "S");
  auto p = Cria('P');
  EXPECT_TRUE(TemLinha(p->dbiTransporte, "AD_PESAGEM"));
  EXPECT_TRUE(TemLinha(p->dbiTotais, "AD_TOTBRUTO"));
  EXPECT_FALSE(TemLinha(p->dbiCab, "AD_PESAGEM"));
  EXPECT_FALSE(TemLinha(p->dbiCab, "AD_RETORNO"));  // still only for returns
  auto d = Cria('D');
  ASSERT_TRUE(TemLinha(d->dbiCab, "AD_RETORNO"));
  int linhasRetorno = 0;
  for (int i = 0; i < d->dbiCab->Lines().Count(); ++i)
    linhasRetorno += d->dbiCab->Lines().GetItem(i).FieldName() == "AD_RETORNO";
  EXPECT_EQ(linhasRetorno, 1);

  // One column without a group: all of them go to the header inspector.
  LiberaCamposAdicionais();
  ColunaExtra("TGFCAB", "AD_OBSINT", "VARCHAR(10)");
  auto v = Cria('V');
  for (const char* c : {"AD_PESAGEM", "AD_TOTBRUTO", "AD_OBSINT"}) EXPECT_TRUE(TemLinha(v->dbiCab, c)) << c;
  EXPECT_FALSE(TemLinha(v->dbiTransporte, "AD_PESAGEM"));
}

TEST_P(ResumoCriacao, CamposExtrasDoParceiroEDasComissoes) {
  ColunaExtra("TGFPAR", "AD_REGIAO", "VARCHAR(10)");
  ColunaExtra("TGFCCM", "AD_META", "VARCHAR(10)");
  Parceiro(7, {{"AD_REGIAO", "SUL"}});
  auto p = Cria('P');
  for (TTovQuery* q : {p->quedCli, p->quedCliConsig, p->quedCliRem, p->quedCliRed}) {
    SCOPED_TRACE(q->objectName().toStdString());
    q->Close();  // the header keeps its lookups open on the note's partner
    q->ParamByName("CODPARC").SetAsInteger(7);
    q->Open();
    ASSERT_NE(q->FindField("PARAD_REGIAO"), nullptr);
    EXPECT_EQ(q->FieldByName("PARAD_REGIAO").AsString(), "SUL");
    q->Close();
  }
  EXPECT_FALSE(p->quedcliMotorista->SQL.join(' ').contains("AD_REGIAO"));
  // The commissions' extra columns only with multiple commissions.
  EXPECT_FALSE(p->queTGFCCM->SQL.join(' ').contains("AD_META"));
  ParamLogico("LANCCOMMULTCOM", "S");
  auto c = Cria('C');
  c->queTGFCCM->ParamByName("NUNOTA").SetAsInteger(1);
  c->queTGFCCM->Open();
  EXPECT_NE(c->queTGFCCM->FindField("CCMAD_META"), nullptr);
}

TEST_P(ResumoCriacao, PainelProdutosServicosDoModoMateriaPrima) {
  Exec("ALTER TABLE TGFCAB ADD COLUMN AD_TOTSERV FLOAT");
  Exec("ALTER TABLE TGFCAB ADD COLUMN AD_TOTPROD FLOAT");
  dm->dba.Catalog().Invalidate();
  {
    auto p = Cria('P');
    EXPECT_EQ(p->AlturaPainelTopo, 28);
    EXPECT_EQ(p->pnlProdServ, nullptr);
  }
  ParamInteiro("EDITMPSOMPRECO", 1);
  auto p = Cria('P');
  EXPECT_EQ(p->AlturaPainelTopo, 57);
  ASSERT_NE(p->dbiProdServ, nullptr);
  EXPECT_TRUE(TemLinha(p->dbiProdServ, "AD_TOTSERV"));
  EXPECT_TRUE(TemLinha(p->dbiProdServ, "AD_TOTPROD"));
  EXPECT_FALSE(TemLinha(p->dbiProdServ, "AD_DESCTAB"));  // not in the table
  EXPECT_TRUE(p->queTGFCAB->FieldByName("AD_TOTSERV").ReadOnly);
  EXPECT_FALSE(TemLinha(p->dbiTotais, "VLRDESCSERV"));
  // The purchase side keeps the small top panel.
  auto c = Cria('C');
  EXPECT_EQ(c->AlturaPainelTopo, 28);
  EXPECT_EQ(c->pnlProdServ, nullptr);
}

TEST_P(ResumoCriacao, LinhaDaEmpresaListaOuEdicaoSimples) {
  {
    auto p = Cria('P');
    TDBLine* emp = p->dbiCab->Lines().LinhaPorCampo("CODEMP");
    EXPECT_EQ(emp->ControlType(), ctPesq);
    EXPECT_EQ(emp->LookupSource.data(), &dmTGF().quelTGFEmp());
  }
  ParamLogico("LISTAEMP", "N");
  auto p = Cria('P');
  EXPECT_EQ(p->dbiCab->Lines().LinhaPorCampo("CODEMP")->ControlType(), ctEdit);
}

TEST_P(ResumoCriacao, ParceiroGuardaLayoutPorUsuarioNaChaveDaLetra) {
  auto p = Cria('P');
  EXPECT_EQ(p->quedCli->Chave(), "ESTUREPCLI");
  EXPECT_TRUE(p->quedCli->Salva);
  EXPECT_EQ(p->quedCli->CodUsuario, dm->CodUsuLogado);
  EXPECT_EQ(p->quedCli->ParamByName("CODPARC").AsInteger(), 0);
  EXPECT_EQ(p->queTGFCPL->ParamByName("CODPARC").AsInteger(), 0);
  auto q = Cria('Q');
  EXPECT_EQ(q->quedCli->Chave(), "ESTUREQCLI");
}

TEST_P(ResumoCriacao, TotalDisponivelParaDesconto) {
  Exec("ALTER TABLE TGFITE ADD COLUMN AD_TEMDESCPROM CHAR(1)");
  dm->dba.Catalog().Invalidate();
  Produto(1, {{"DESCMAX", 10}});
  Produto(2, {{"DESCMAX", 2}});
  TOP(1, "P");
  Nota(50, 1, "P");
  // Only item 1 counts: 3 x 10.333 = 30.999, rounded to 31.00.
  Item(50, 1, 1, 3, 12, {{"VLRCUS", 10.333}});
  Item(50, 2, 2, 1, 12, {{"VLRCUS", 10}});                         // DESCMAX below the base
  Item(50, 3, 1, 1, 12, {{"VLRCUS", 10}, {"VLRDESC", 1}});         // already discounted
  Item(50, 4, 1, 1, 12, {{"VLRCUS", 10}, {"AD_TEMDESCPROM", "S"}}); // promotional (VORDALINE)
  Item(50, 5, 1, 1, 8, {{"VLRCUS", 10}});                          // below cost
  Item(50, 6, 1, 1, 12, {{"VLRCUS", 10}, {"USOPROD", "S"}});       // a service
  Parametro("DESCBASEPENOTA", {{"NUMDEC", 5.0}});
  auto total = [this](TTovQuery* q) {
    q->ParamByName("NUNOTA").SetAsInteger(50);
    q->Open();
    const double v = q->FieldByName("TOTDISPDESC").AsFloat();
    q->Close();
    return v;
  };
  {
    auto p = Cria('P');
    EXPECT_DOUBLE_EQ(p->queTOTDISPDESC->ParamByName("DESCMAX").AsFloat(), 5.0);
    EXPECT_DOUBLE_EQ(total(p->queTOTDISPDESC), 41.0);  // the promotional item counts
  }
  ParamLogico("VORDALINE", "S");
  auto p = Cria('P');
  EXPECT_EQ(p->queTOTDISPDESC->SQL.last(), "AND (AD_TEMDESCPROM IS NULL OR AD_TEMDESCPROM = 'N')");
  EXPECT_DOUBLE_EQ(total(p->queTOTDISPDESC), 31.0);
}

TEST_P(ResumoCriacao, VendedoresESitesDaLetra) {
  const QList<QVariantMap> vendedores{{{"CODVEND", 1}, {"APELIDO", "COMPRADOR"}, {"TIPVEND", "C"}, {"CODEMP", 0}},
                                      {{"CODVEND", 2}, {"APELIDO", "VENDEDOR"}, {"TIPVEND", "V"}, {"CODEMP", 0}},
                                      {{"CODVEND", 3}, {"APELIDO", "EXTERNO"}, {"TIPVEND", "E"}},
                                      {{"CODVEND", 4}, {"APELIDO", "OUTRA EMP"}, {"TIPVEND", "V"}, {"CODEMP", 9}}};
  for (const QVariantMap& v : vendedores) Insere("TGFVEN", v);
  auto codigos = [](TTovQuery* q) {
    QList<int> r;
    if (!q->Active()) return r;
    for (q->First(); !q->Eof(); q->Next()) r << static_cast<int>(q->FieldByName("CODVEND").AsInteger());
    return r;
  };
  EXPECT_EQ(codigos(Cria('C')->quelTGFVen), QList<int>{1});  // buyers only
  EXPECT_EQ(codigos(Cria('P')->quelTGFVen), (QList<int>{2, 3, 4}));
  EXPECT_FALSE(Cria('T')->quelTGFVen->Active());
  EXPECT_FALSE(Cria('Q')->quelTGFVen->Active());
  ParamInteiro("EDITMPSOMPRECO", 1);
  ParamLogico("VENDEMP", "S");
  auto p = Cria('P');
  EXPECT_EQ(codigos(p->quelTGFVen), QList<int>{2});  // no 'E', only sellers without a company (header: none)
  // Sites carry the site word in their labels.
  ASSERT_TRUE(p->queSite->Active());
  EXPECT_EQ(p->queSite->FieldByName("CODSITE").DisplayLabel, "Cód.Site");
  EXPECT_EQ(p->queSite->FieldByName("NOMESITE").DisplayLabel, "Nome Site");
  EXPECT_EQ(p->queSite->FieldByName("ABREVIATURA").DisplayLabel, "Abreviatura Site");
}

TEST_P(ResumoCriacao, ListaDeTOPsVersaoAtivaERestricoesDoUsuario) {
  dm->CodUsuLogado = 5;
  TOP(10, "P", {{"DESCROPER", "ALFA"}});
  TOP(10, "P", {{"DESCROPER", "ALFA"}, {"DHALTER", DtHr(2999, 1, 1)}, {"ATIVO", "N"}});  // not yet in force
  TOP(20, "P", {{"DESCROPER", "BETA"}});
  TOP(20, "P", {{"DESCROPER", "BETA"}, {"DHALTER", DtHr(2021, 1, 1)}, {"ATIVO", "N"}});  // latest inactive
  TOP(30, "P", {{"DESCROPER", "GAMA"}});
  TOP(40, "P", {{"DESCROPER", "DELTA"}});
  TOP(50, "P", {{"DESCROPER", "EPSILON"}});
  TOP(60, "V", {{"DESCROPER", "ZETA"}});
  Insere("TGFREP", {{"CODTIPOPER", 30}, {"RESTRICAO", "N"}, {"TIPREST", "U"}, {"CODCOLREST", 5}});
  Insere("TGFREP", {{"CODTIPOPER", 40}, {"RESTRICAO", "S"}, {"TIPREST", "U"}, {"CODCOLREST", 7}});
  Insere("TGFREP", {{"CODTIPOPER", 50}, {"RESTRICAO", "S"}, {"TIPREST", "U"}, {"CODCOLREST", 5}});
  Insere("TGFREP", {{"CODTIPOPER", 50}, {"RESTRICAO", "S"}, {"TIPREST", "U"}, {"CODCOLREST", 7}});
  auto lista = [](TTovQuery* q) {
    QList<int> r;
    const qint64 atual = q->FieldByName("CODTIPOPER").AsInteger();
    for (q->First(); !q->Eof(); q->Next()) r << static_cast<int>(q->FieldByName("CODTIPOPER").AsInteger());
    r << static_cast<int>(atual);  // the row the creation left current, last
    return r;
  };
  auto p = Cria('P');
  ASSERT_TRUE(p->quelSelTOP->Active());
  EXPECT_EQ(lista(p->quelSelTOP), (QList<int>{10, 50, 50}));
  auto z = Cria('Z');  // models list every movement type
  EXPECT_EQ(lista(z->quelSelTOP), (QList<int>{10, 50, 60, 50}));
}

DV_DB_TEST_SUITE(ResumoCriacao);

}  // namespace frmresumo_criacao_test
