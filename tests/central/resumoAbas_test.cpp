// The header's item tabs per letter and settings: which pages stay, the
// raw-material page's caption, the tab bar of a single page and how the
// sub-forms are tied together; without an item implementation no page.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "tests/noteheader/ResumoTest.h"
#include "base/TovQuery.h"

namespace resumo_abas_test {

// A sub-form that records how the header tied it to the others.
class ItensGravados : public TfrmNotaItens {
 public:
  using TfrmNotaItens::TfrmNotaItens;
  TfrmNotaItens *Pai = nullptr, *MateriasPrimas = nullptr, *Produtos = nullptr;
  void VinculaItensPai(TfrmNotaItens* pai) override { Pai = pai; }
  void DefineItensMP(TfrmNotaItens* mp) override { MateriasPrimas = mp; }
  void VinculaServicosProdutos(TfrmNotaItens* produtos) override { Produtos = produtos; }
};

class ResumoAbas : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
      return new ItensGravados(tipo, pagina);
    };
  }
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    ResumoTest::TearDown();
  }
  // Settings as "KEY=logical", "KEY#integer" or "KEY$text", blank-separated.
  void Parametros(const char* lista) {
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    for (const QString& p : QString::fromLatin1(lista).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const qsizetype i = p.indexOf(QRegularExpression(QStringLiteral("[=#$]")));
      const QString chave = p.left(i), valor = p.mid(i + 1).replace(QLatin1Char('_'), QLatin1Char(' '));
      if (p[i] == QLatin1Char('='))
        Parametro(chave, {{QStringLiteral("LOGICO"), valor}});
      else if (p[i] == QLatin1Char('#'))
        ParamInteiro(chave, valor.toLongLong());
      else
        ParamTexto(chave, valor);
    }
  }
  static QString Abas(TfrmResumo& r) {
    QStringList t;
    for (int i = 0; i < r.pagItens->count(); ++i) t << r.pagItens->tabText(i);
    return t.join(QLatin1Char('|'));
  }
};

TEST_P(ResumoAbas, PaginasPorLetraEParametros) {
  const struct {
    char letra;
    const char* parametros;
    const char* abas;
  } casos[] = {
      {'C', "TEMSERVCOMPRA=N", "Produtos"},
      // The requisition side always has products.
      {'Q', "TEMSERVREQ=S TEMPRODCOMPRA=N TEMPRODVENDA=N", "Produtos|Serviços"},
      // An empty TEMSERVREQ falls back on the side's setting (VENDA).
      {'Q', "TEMSERVREQ=_ TEMSERVVENDA=S", "Produtos|Serviços"},
      {'P', "TEMSERVVENDA=S TEMPRODVENDA=N", "Serviços"},
      {'O', "TEMSERVVENDA=S TEMSERVCOMPRA=N", "Produtos"},
      // Transfers: never services, raw materials by TEMMPTRAN.
      {'T', "TEMSERVVENDA=S TEMMPTRAN=S TEMMPVENDA=N", "Produtos|Matérias Primas"},
      {'V', "TEMMPVENDA=S EDITMP#1 NOMECOMPPROD$Componentes", "Produtos|Matérias Primas"},
      {'V', "TEMMPVENDA=S EDITMP#1 NOMECOMPPROD$Insumos", "Produtos|Insumos"},
      {'V', "TEMMPVENDA=S NOMECOMPPROD$Insumos", "Produtos|Matérias Primas"},
      {'V', "TEMMPVENDA=S EDITMP#1 NOMECOMPPROD$Insumos DESCINDENIZ=S", "Produtos|Trocas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.parametros);
    Parametros(c.parametros);
    auto r = Cria(c.letra);
    EXPECT_EQ(Abas(*r), QString::fromUtf8(c.abas));
    EXPECT_EQ(r->pagItens->tabBar()->isVisibleTo(r->pagItens), r->pagItens->count() > 1);
    EXPECT_EQ(r->pagItens->currentIndex(), 0);
    EXPECT_EQ(r->TemMateriaPrima, r->ItensMateriasPrimas != nullptr);
  }
}

TEST_P(ResumoAbas, SubformsLigados) {
  // Services priced with the products, raw materials under the product
  // lines.
  Parametros("TEMSERVVENDA=S TEMPRODVENDA=S EDITMPSOMPRECO=S TEMMPVENDA=S EDITMP#1");
  auto p = Cria('P');
  ASSERT_TRUE(p->ItensProdutos && p->ItensServicos && p->ItensMateriasPrimas);
  EXPECT_EQ(Abas(*p), QStringLiteral("Produtos|Serviços|Matérias Primas"));
  auto* servicos = static_cast<ItensGravados*>(p->ItensServicos);
  auto* mp = static_cast<ItensGravados*>(p->ItensMateriasPrimas);
  EXPECT_EQ(servicos->Produtos, p->ItensProdutos);
  EXPECT_EQ(mp->Pai, p->ItensProdutos);
  EXPECT_EQ(static_cast<ItensGravados*>(p->ItensProdutos)->MateriasPrimas, p->ItensMateriasPrimas);
  for (TfrmNotaItens* i : {p->ItensProdutos, p->ItensServicos, p->ItensMateriasPrimas}) {
    EXPECT_EQ(i->Cabecalho, p->queTGFCAB);
    EXPECT_EQ(i->Anfitriao, p.get());
  }
  EXPECT_EQ(p->ItensServicos->Tipo, TfrmNotaItens::TTipoAba::Servicos);
  // The settings read are listed among the header's parameters.
  for (const char* chave : {"TEMSERVVENDA", "TEMPRODVENDA", "TEMMPVENDA", "EDITMP", "EDITMPSOMPRECO", "NOMECOMPPROD"})
    EXPECT_TRUE(p->ChavesParametros.contains(QLatin1String(chave))) << chave;

  // EDITMP 2 ties them to the service lines; a purchase ties no services.
  Parametros("TEMSERVCOMPRA=S TEMPRODCOMPRA=S EDITMPSOMPRECO=S TEMMPCOMPRA=S EDITMP#2");
  auto c = Cria('C');
  ASSERT_TRUE(c->ItensServicos && c->ItensMateriasPrimas);
  EXPECT_EQ(static_cast<ItensGravados*>(c->ItensMateriasPrimas)->Pai, c->ItensServicos);
  EXPECT_EQ(static_cast<ItensGravados*>(c->ItensServicos)->Produtos, nullptr);

  // No item implementation: no page at all.
  FabricaNotaItens() = nullptr;
  auto v = Cria('V');
  EXPECT_EQ(v->pagItens->count(), 0);
  EXPECT_FALSE(v->pagItens->isVisibleTo(v.get()));
  EXPECT_EQ(v->ItensProdutos, nullptr);
}

DV_DB_TEST_SUITE(ResumoAbas);

}  // namespace resumo_abas_test
