// The note header's partner, company and seller changes and the titles that
// follow a post: keep, adjust or regenerate; a failed update; the days
// without purchase; the negotiation types of the partner's groups. Driven
// offscreen on both engines.
#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace frmresumo_parceiro_test {

// A financial sub-form that records what it was asked; the named call fails
// as a title already written off refuses.
class FinanceiroGravado : public TfrmNotaFinanceiro {
 public:
  explicit FinanceiroGravado(QObject* dono) : TfrmNotaFinanceiro(dono) {
    titulos = new db::MemoryTable(this);
    titulos->FieldDefs = {{QStringLiteral("VLRDESDOB"), db::FieldType::Float, 0, false}};
    titulos->Open();
  }
  void ExcluiFinanceiro() override { Registra(QStringLiteral("ExcluiFinanceiro")); }
  void ExcluiTitulos() override { Registra(QStringLiteral("ExcluiTitulos")); }
  void GeraFinanceiro() override { Registra(QStringLiteral("GeraFinanceiro")); }
  void GeraFinanceiroParcelado(num::Decimal, int parcelas, const QDate&) override {
    Registra(QStringLiteral("GeraFinanceiroParcelado(%1)").arg(parcelas));
  }
  void RecalculaParcelas() override { Registra(QStringLiteral("RecalculaParcelas")); }
  void RecalculaParcelasValor() override { Registra(QStringLiteral("RecalculaParcelasValor")); }
  void AtualizaMoeda() override { Registra(QStringLiteral("AtualizaMoeda")); }

  void Registra(const QString& chamada) {
    chamadas << chamada;
    if (chamada == falhaEm) throw Exception(QStringLiteral("Já possui parcela baixada."));
  }
  QStringList chamadas;
  QString falhaEm;
  db::MemoryTable* titulos;
};

// Item sub-forms that refuse to move to another company.
class ItensQueRecusamEmpresa : public TfrmNotaItens {
 public:
  using TfrmNotaItens::TfrmNotaItens;
  void TrocaEmpresaItens(int) override { throw Exception(QStringLiteral("Produto sem estoque na empresa.")); }
};

// The codes a list shows, in order.
QList<int> Codigos(db::DataSet& lista, const char* campo) {
  QList<int> codigos;
  for (lista.First(); !lista.Eof(); lista.Next())
    codigos << static_cast<int>(lista.FieldByName(QLatin1String(campo)).AsInteger());
  std::sort(codigos.begin(), codigos.end());
  return codigos;
}

class ParceiroBase : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1);
    Parceiro(2);
    TOP(10, "P", {{"ATUALFIN", 1}, {"TIPATUALFIN", "I"}});
    TOP(11, "P", {{"ATUALFIN", 0}, {"TIPATUALFIN", "I"}});
    Insere("TGFTPV", {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 0}});
    Insere("TGFTPV", {{"CODTIPVENDA", 2}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "3 VEZES"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 3}});
  }
  // A P note of 100 with one title.
  void NotaComTitulo(qint64 nu, int top, int tipVenda) {
    Nota(nu, top, "P", {{"CODTIPVENDA", tipVenda}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 100.0},
                        {"VLRVENDOR", 0.0}, {"VLRMOEDA", 0.0}});
    Insere("TGFFIN", {{"NUFIN", nu}, {"CODEMP", 1}, {"NUMNOTA", 0}, {"NUNOTA", nu}, {"RECDESP", 1},
                      {"PROVISAO", "N"}, {"CODPARC", 1}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 31)},
                      {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", 100.0}});
  }
  // The header of the note with the recording sub-form; the stored row then
  // changed as a post would leave it (the kept values are the loaded ones).
  std::unique_ptr<TfrmResumo> Abre(qint64 nu, FinanceiroGravado*& fin) {
    auto p = Cria('P');
    p->AbrirNota(nu, QLatin1Char('P'));
    fin = new FinanceiroGravado(p.get());
    p->NotaFinanceiro = fin;
    return p;
  }
  void Altera(TfrmResumo& p, const QString& set, qint64 nu) {
    const QMap<QString, QVariant> guardados = p.ValoresAnteriores;
    if (!set.isEmpty()) Exec(QStringLiteral("UPDATE TGFCAB SET %1 WHERE NUNOTA = %2").arg(set).arg(nu));
    p.ReabreCabecalho();
    p.ValoresAnteriores = guardados;
  }
};

class ResumoParceiroHeaderConfirm : public ParceiroBase {};

// ---- titles after a post --------------------------------------------------------------------

TEST_P(ResumoParceiroHeaderConfirm, FinanceiroMantemAjustaOuRegenera) {
  const struct {
    const char* nome;
    int top, tipVenda;
    const char* altera;  // SET of the stored header
    bool semTitulos;
    QStringList esperado;
  } casos[] = {
      {"nada mudou", 10, 1, "", false, {}},
      {"moeda", 10, 1, "VLRMOEDA = 2", false, {"AtualizaMoeda"}},
      {"valor", 10, 1, "VLRNOTA = 150", false, {"RecalculaParcelas"}},
      {"valor com parcelas", 10, 2, "VLRNOTA = 150", false, {"RecalculaParcelasValor"}},
      {"data", 10, 1, "DTNEG = '2026-12-02'", false, {"GeraFinanceiro"}},
      {"faturamento", 10, 1, "DTFATUR = '2026-12-05'", false, {"GeraFinanceiro"}},
      {"parceiro", 10, 1, "CODPARC = 2", false, {"GeraFinanceiro"}},
      {"vendor novo", 10, 1, "VLRVENDOR = 10", false, {"GeraFinanceiro"}},
      {"tipo de negociação", 10, 1, "CODTIPVENDA = 2", false,
       {"ExcluiTitulos", "ExcluiFinanceiro", "GeraFinanceiroParcelado(3)"}},
      {"sem títulos", 10, 1, "", true, {"GeraFinanceiro"}},
      {"valor zero", 10, 1, "VLRNOTA = 0", false, {"ExcluiFinanceiro"}},
      {"TOP sem financeiro", 11, 1, "VLRNOTA = 150", false, {"ExcluiFinanceiro"}},
  };
  qint64 nu = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nu;
    NotaComTitulo(nu, c.top, c.tipVenda);
    if (c.semTitulos) Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = %1").arg(nu));
    FinanceiroGravado* fin = nullptr;
    auto p = Abre(nu, fin);
    Altera(*p, QString::fromUtf8(c.altera), nu);
    p->AtualizaFinanceiro();
    EXPECT_EQ(fin->chamadas, c.esperado);
    // The new values are kept: the same post again changes nothing more
    // where the titles were there to stay.
    if (!c.semTitulos && c.top == 10 && QByteArray(c.altera) != "VLRNOTA = 0") {
      fin->chamadas.clear();
      p->AtualizaFinanceiro();
      EXPECT_TRUE(fin->chamadas.isEmpty()) << fin->chamadas.join(QLatin1Char(',')).toStdString();
    }
  }
}

TEST_P(ResumoParceiroHeaderConfirm, FalhaNoFinanceiroParaATrocaEReaparece) {
  // The partner of a note with titles changes and the titles cannot be
  // regenerated: the error reaches the caller, the sub-form's pending edit
  // is dropped and the kept partner stays, so that the next post regenerates.
  NotaComTitulo(5, 10, 1);
  FinanceiroGravado* fin = nullptr;
  auto p = Abre(5, fin);
  fin->falhaEm = QStringLiteral("GeraFinanceiro");
  fin->titulos->Append();
  Altera(*p, QStringLiteral("CODPARC = 2"), 5);
  QString erro;
  try {
    p->AtualizaFinanceiro();
  } catch (const Exception& e) {
    erro = e.Message();
  }
  EXPECT_EQ(erro, QStringLiteral("Já possui parcela baixada."));
  EXPECT_EQ(fin->titulos->State(), db::DataSetState::Browse);
  EXPECT_EQ(p->ValoresAnteriores.value(QStringLiteral("CODPARC")).toInt(), 1);

  // The next attempt regenerates again, even after a new edit took the
  // header's values as kept; once it passes, nothing is left to do.
  fin->falhaEm.clear();
  fin->chamadas.clear();
  p->GuardaValoresAnteriores();
  p->AtualizaFinanceiro();
  EXPECT_EQ(fin->chamadas, QStringList{QStringLiteral("GeraFinanceiro")});
  EXPECT_EQ(p->ValoresAnteriores.value(QStringLiteral("CODPARC")).toInt(), 2);
  fin->chamadas.clear();
  p->AtualizaFinanceiro();
  EXPECT_TRUE(fin->chamadas.isEmpty());
}

TEST_P(ResumoParceiroHeaderConfirm, FalhaNoFinanceiroChegaAoPostDaTroca) {
  // The partner typed and posted: the post's after-steps update the titles
  // and their failure reaches whoever posted.
  NotaComTitulo(5, 10, 1);
  FinanceiroGravado* fin = nullptr;
  auto p = Abre(5, fin);
  fin->falhaEm = QStringLiteral("GeraFinanceiro");
  p->NuNotaLembrado = -1;
  p->CabecalhoModificado = true;
  p->RegrasPostDesligadas = true;
  p->queTGFCAB->Edit();
  // The partner's recalculation may store the header itself; otherwise the
  // user's post does.
  EXPECT_THROW(
      {
        p->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(2);
        if (p->queTGFCAB->State() == db::DataSetState::Edit) p->queTGFCAB->Post();
      },
      Exception);
  EXPECT_EQ(fin->chamadas, QStringList{QStringLiteral("GeraFinanceiro")});
  EXPECT_EQ(p->ValoresAnteriores.value(QStringLiteral("CODPARC")).toInt(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// ---- days without purchase ----------------------------------------------------------------------

TEST_P(ResumoParceiroHeaderConfirm, DiasSemVenda) {
  QList<TSolicitacaoLiberacao> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) { pedidos << s; };
  const QDate hoje = QDate::currentDate();
  const struct {
    const char* nome;
    qint64 limite;
    int diasUltimaVenda;     // 0: no previous sale
    double liberado;         // an answered request of event 9 (0: none)
    QString mensagem;        // shown
    QString erro;            // raised
    bool pede;               // a request of event 9 filed
  } casos[] = {
      {"negativo só avisa", -30, 45, 0, QStringLiteral("Parceiro a 45 dias sem negociar."), {}, false},
      {"positivo pede liberação", 30, 45, 0, {}, {}, true},
      // A released value below the days files a new request (the release
      // request's own rule), so the note waits instead of being refused.
      {"liberação menor pede outra", 30, 45, 40, {}, {}, true},
      {"liberação suficiente", 30, 45, 50, {}, {}, false},
      {"dentro do limite", 30, 20, 0, {}, {}, false},
      {"desligado", 0, 45, 0, {}, {}, false},
  };
  qint64 nu = 200;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nu;
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DIASSEMVENDA'"));
    ParamInteiro(QStringLiteral("DIASSEMVENDA"), c.limite);
    const int parc = static_cast<int>(nu);
    Parceiro(parc);
    Nota(nu, 10, "P", {{"CODPARC", parc}});
    Nota(nu + 1000, 10, "P",
         {{"CODPARC", parc}, {"STATUSNOTA", "L"}, {"DTNEG", QVariant(hoje.addDays(-c.diasUltimaVenda))}});
    if (c.liberado > 0)
      Insere("TSILIB", {{"NUCHAVE", nu}, {"TABELA", "TGFCAB"}, {"EVENTO", 9}, {"VLRLIBERADO", c.liberado},
                        {"CODUSULIB", 1}, {"DHLIB", DtHr(2026, 1, 1)}});
    // An unanswered request left from before: removed when the rule passes.
    if (c.liberado == 0) Insere("TSILIB", {{"NUCHAVE", nu}, {"TABELA", "TGFCAB"}, {"EVENTO", 9}, {"VLRLIBERADO", 0}});
    pedidos.clear();
    ui_.script.shown.clear();
    auto p = Cria('P');
    p->AbrirNota(nu, QLatin1Char('P'));
    QString erro;
    try {
      p->VerificaDiasSemNegociar(parc, true);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(ui_.script.Texts().join(QLatin1Char('|')), c.mensagem);
    ASSERT_EQ(pedidos.size(), c.pede ? 1 : 0);
    if (c.pede) {
      EXPECT_EQ(pedidos.first().Evento, 9);
      EXPECT_EQ(pedidos.first().NuChave, nu);
      EXPECT_EQ(pedidos.first().VlrAtual, num::Dec(45));
      EXPECT_EQ(pedidos.first().VlrLimite, num::Dec(c.liberado > 0 ? c.liberado : 30));  // a release moved the limit
      EXPECT_TRUE(p->LiberacaoPendente);
    }
    const bool removida = c.erro.isEmpty() && !c.pede && c.liberado == 0;
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = %1 AND VLRLIBERADO = 0").arg(nu))
                  .toInt(),
              removida ? 0 : (c.liberado == 0 ? 1 : 0));
  }
}

TEST_P(ResumoParceiroHeaderConfirm, PrimeiraNegociacaoAoDigitar) {
  ParamInteiro(QStringLiteral("DIASSEMVENDA"), 30);
  Parceiro(7);
  Nota(5, 10, "P", {{"CODPARC", 7}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  // Typed outside an edit: nothing; in an edit: the first sale is told.
  p->VerificaDiasSemNegociar(7, false);
  EXPECT_TRUE(ui_.script.shown.empty());
  p->queTGFCAB->Edit();
  p->VerificaDiasSemNegociar(7, false);
  EXPECT_EQ(ui_.script.Texts(), QStringList{QStringLiteral("Primeira negociação registrada no Banco de dados.")});
  p->queTGFCAB->Cancel();
}

// ---- negotiation types of the partner's groups ----------------------------------------------------

TEST_P(ResumoParceiroHeaderConfirm, TiposNegociacaoPorConjuntoDeGrupos) {
  // Groups are one-character codes; a type's group is one of them or none.
  Insere("TGFTPV", {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "GRUPO 5"}, {"ATIVO", "S"},
                    {"GRUPOAUTOR", 5}});
  Insere("TGFTPV", {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "GRUPO 7"}, {"ATIVO", "S"},
                    {"GRUPOAUTOR", 7}});
  Insere("TGFTPV", {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "GRUPO 57"},
                    {"ATIVO", "S"}, {"GRUPOAUTOR", 57}});
  auto p = Cria('P');
  const struct {
    const char* grupos;
    QList<int> tipos;
  } casos[] = {
      {" ", {1, 2}},
      {"", {1, 2}},
      {"5", {1, 2, 3}},
      {"5,7", {1, 2, 3, 4}},
      {"57", {1, 2, 3, 4}},          // two codes, never the group 57
      {"%", {1, 2}},                 // no wildcard
      {"5' OR '1'='1", {1, 2, 3}},   // text, not SQL
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.grupos);
    p->FiltraTiposNegociacao(QString::fromUtf8(c.grupos));
    EXPECT_EQ(Codigos(*p->quedTGFTPV, "CODTIPVENDA"), c.tipos);
  }
}

// ---- the change handlers ---------------------------------------------------------------------------

TEST_P(ResumoParceiroHeaderConfirm, TrocaDeParceiro) {
  // A sales order takes the partner's seller and retained ISS, and a
  // refused partner leaves the typed value.
  Parceiro(8, {{"CODVEND", 4}, {"RETEMISS", "S"}, {"GRUPOAUTOR", "5"}});
  Parceiro(9, {{"ATIVO", "N"}});
  Nota(5, 10, "P", {{"CODVEND", 0}, {"ISSRETIDO", "N"}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->LigaEventosParceiro();
  p->LigaEventosParceiro();  // once per field
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(8);
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODVEND")).AsInteger(), 4);
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("ISSRETIDO")).AsString(), QStringLiteral("S"));
  EXPECT_EQ(p->GruposTiposNegociacao, QStringList{QStringLiteral("5")});
  // The note was recalculated: the header stored with the partner's data.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVEND FROM TGFCAB WHERE NUNOTA = 5")).toInt(), 4);
  if (p->queTGFCAB->State() == db::DataSetState::Browse) p->queTGFCAB->Edit();
  QString erro;
  try {
    p->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(9);
  } catch (const Exception& e) {
    erro = e.Message();
  }
  EXPECT_EQ(erro, QStringLiteral("Parceiro inativo."));
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 9);  // left as typed
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoParceiroHeaderConfirm, ComplementoSugereSoNaNotaNova) {
  // The partner's complement suggests a negotiation type and a carrier: a
  // new header takes them, an edited one keeps its own.
  Parceiro(3, {{"TRANSPORTADORA", "S"}});
  Parceiro(8);
  Insere("TGFCPL", {{"CODPARC", 8}, {"SUGTIPNEGSAID", 2}, {"SUGTIPNEGENTR", 1}, {"CODPARCTRANSP", 3}});
  Nota(5, 10, "P", {{"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  for (const bool nova : {true, false}) {
    SCOPED_TRACE(nova);
    auto p = Cria('P');
    p->AbrirNota(nova ? 0 : 5, QLatin1Char('P'));
    p->LigaEventosParceiro();
    if (!nova) p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(8);
    EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger(), nova ? 2 : 1);
    EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger(), nova ? 3 : 0);
    if (p->queTGFCAB->State() != db::DataSetState::Browse) p->queTGFCAB->Cancel();
  }
}

TEST_P(ResumoParceiroHeaderConfirm, VendedorRecalculaPorRegraDeTabela) {
  // Only the price-table rules by seller (1 and 7) reprice the items.
  class ItensContados : public TfrmNotaItens {
   public:
    using TfrmNotaItens::TfrmNotaItens;
    void ReprecificaItens() override { ++recalculos; }
    int recalculos = 0;
  };
  Nota(5, 10, "P");
  for (const int regra : {0, 1, 4, 7, 9}) {
    SCOPED_TRACE(regra);
    dm->ChavesDV.RegraTabela = regra;
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    p->LigaEventosParceiro();
    auto* itens = new ItensContados(TfrmNotaItens::TTipoAba::Produtos, p.get());
    p->ItensProdutos = itens;
    p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("CODVEND")).SetAsInteger(3);
    // (the header is then posted, and its after-post steps recompute again)
    EXPECT_EQ(itens->recalculos > 0, regra == 1 || regra == 7);
    if (p->queTGFCAB->State() != db::DataSetState::Browse) p->queTGFCAB->Cancel();
  }
  dm->ChavesDV.RegraTabela = 0;
}

TEST_P(ResumoParceiroHeaderConfirm, EmpresaComCOMPTITEMPNaoMudaNaEdicao) {
  ParamLogico(QStringLiteral("COMPTITEMP"), "S");
  Nota(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->LigaEventosParceiro();
  p->queTGFCAB->Edit();
  QString erro;
  try {
    p->queTGFCAB->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(2);
  } catch (const Exception& e) {
    erro = e.Message();
  }
  EXPECT_EQ(erro, QStringLiteral("Empresa não pode ser alterada com o param.COMPTITEMP ligado."));
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoParceiroHeaderConfirm, TrocaDeEmpresa) {
  // Items that refuse the new company bring the kept company back; a
  // company that does not calculate ICMS zeroes the items' ICMS.
  Insere("TGFEMP", {{"CODEMP", 2}, {"CALCICMS", "N"}});
  Produto(1);
  Nota(5, 10, "P");
  Item(5, 1, 1, 1, 10, {{"BASEICMS", 10.0}, {"ALIQICMS", 18.0}, {"VLRICMS", 1.8}});
  for (const bool recusa : {true, false}) {
    SCOPED_TRACE(recusa);
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    p->LigaEventosParceiro();
    if (recusa) p->ItensProdutos = new ItensQueRecusamEmpresa(TfrmNotaItens::TTipoAba::Produtos, p.get());
    p->queTGFCAB->Edit();
    QString erro;
    try {
      p->queTGFCAB->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(2);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, recusa ? QStringLiteral("Produto sem estoque na empresa.") : QString());
    EXPECT_FALSE(p->TrocandoEmpresa);
    if (recusa) {
      EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
      EXPECT_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 5")).toDouble(), 1.8);
      p->queTGFCAB->Cancel();
    } else {
      EXPECT_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFITE WHERE NUNOTA = 5")).toDouble(), 0);
      EXPECT_EQ(Valor(QStringLiteral("SELECT BASEICMS FROM TGFITE WHERE NUNOTA = 5")).toDouble(), 0);
    }
  }
}

// A company change reopens the company's load order, the sellers of the
// company under VENDEMP, and gives an order the company's DES-BH series
// and model.
TEST_P(ResumoParceiroHeaderConfirm, TrocaDeEmpresaReabreListasEDESBH) {
  ParamLogico(QStringLiteral("INFDESBH"), "S");
  ParamLogico(QStringLiteral("VENDEMP"), "S");
  Insere("TGFEMP", {{"CODEMP", 2}, {"CALCICMS", "N"}, {"SERIENFDES", "A1"}, {"MODELONFDES", "5"}});
  Insere("TGFORD", {{"CODEMP", 2}, {"ORDEMCARGA", 7}});
  for (const auto& [vend, emp] : {std::pair{31, 1}, {32, 2}, {33, 0}})
    Insere("TGFVEN", {{"CODVEND", vend}, {"APELIDO", QStringLiteral("V%1").arg(vend)}, {"TIPVEND", "V"}, {"CODEMP", emp}});
  Nota(5, 10, "P", {{"ORDEMCARGA", 7}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->LigaEventosParceiro();
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(2);
  ASSERT_TRUE(p->quedTGFORD->Active());
  EXPECT_EQ(p->quedTGFORD->RecordCount(), 1);
  QList<int> vendedores;
  for (p->quelTGFVen->First(); !p->quelTGFVen->Eof(); p->quelTGFVen->Next())
    vendedores << static_cast<int>(p->quelTGFVen->FieldByName(QStringLiteral("CODVEND")).AsInteger());
  EXPECT_TRUE(vendedores.contains(32) && vendedores.contains(33) && !vendedores.contains(31)) << vendedores.size();
  ASSERT_TRUE(p->queTGFCAB->FieldByName(QStringLiteral("SERIENFDES")).Visible);
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("SERIENFDES")).AsString().trimmed(), QStringLiteral("A1"));
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("MODELONFDES")).AsString().trimmed(), QStringLiteral("5"));
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoParceiroHeaderConfirm, VeiculosDaEmpresaEOuDoParceiro) {
  Insere("TGFVEI", {{"CODVEICULO", 1}, {"EMPPARC", "E"}, {"CODPARC", 1}, {"ATIVO", "S"}});
  Insere("TGFVEI", {{"CODVEICULO", 2}, {"EMPPARC", "P"}, {"CODPARC", 1}, {"ATIVO", "S"}});
  Insere("TGFVEI", {{"CODVEICULO", 3}, {"EMPPARC", "P"}, {"CODPARC", 2}, {"ATIVO", "S"}});
  Insere("TGFVEI", {{"CODVEICULO", 4}, {"EMPPARC", "E"}, {"CODPARC", 2}, {"ATIVO", "S"}});
  Nota(5, 10, "P", {{"CODPARC", 2}});  // company 1, partner 2
  const struct {
    int veiculos;
    QStringList linhas;  // appended to the lookup
    QList<int> codigos;
  } casos[] = {
      {0, {}, {1, 2, 3, 4}},
      {1, {QStringLiteral("AND (EMPPARC = 'E' AND CODPARC = :CODEMP)")}, {1}},
      {2, {QStringLiteral("AND (EMPPARC = 'P' AND CODPARC = :CODPARC)")}, {3}},
      {3,
       {QStringLiteral("AND ((EMPPARC = 'E' AND CODPARC = :CODEMP)"),
        QStringLiteral("OR (EMPPARC = 'P' AND CODPARC = :CODPARC))")},
       {1, 3}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.veiculos);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'VEICULOS'"));
    ParamInteiro(QStringLiteral("VEICULOS"), c.veiculos);
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    p->AbreVeiculos();
    EXPECT_EQ(p->quelTGFVEI->SQL.mid(3), c.linhas);
    EXPECT_EQ(Codigos(*p->quelTGFVEI, "CODVEICULO"), c.codigos);
  }
}

TEST_P(ResumoParceiroHeaderConfirm, BotaoFinanceiro) {
  Nota(5, 10, "P", {{"CODTIPVENDA", 0}});
  Nota(6, 10, "P", {{"CODTIPVENDA", 1}});
  Produto(1);
  Item(6, 1, 1, 1, 10);
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_EQ(dvtest::MensagemDe([&] { p->btnFinanceiroClick(); }), QStringLiteral("Não é possível ativar o Financeiro sem itens!"));
  Item(5, 1, 1, 1, 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { p->btnFinanceiroClick(); }), QStringLiteral("Tipo de negociação não foi informado."));
  p->AbrirNota(6, QLatin1Char('P'));
  EXPECT_NO_THROW(p->btnFinanceiroClick());
}

DV_DB_TEST_SUITE(ResumoParceiroHeaderConfirm);

}  // namespace frmresumo_parceiro_test
