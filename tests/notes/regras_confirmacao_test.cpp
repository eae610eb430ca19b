// The confirmation's named rules on the engine, without a window: the note
// as a caller shows it (its header row, pending edits included, and its
// TOP), the item lists given as plain rows, the release requests through
// the caller's callbacks.
#include <gtest/gtest.h>

#include <QStringList>

#include "base/TovQuery.h"
#include "base/parametrosDV.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "platform/db/Field.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/notes/NotaVistaTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace regras_confirmacao_test {

namespace r = regrasConfirmacao;

class RegrasConfirmacao : public MotorNotasTest {
 protected:
  void TearDown() override {
    cab.reset();
    MotorNotasTest::TearDown();
  }
  // The note's header row and its TOP as a caller shows them.
  r::TNotaVista Vista(qint64 nuNota, QChar letra = QChar()) { return NotaVistaDoBanco(*dm, cab, nuNota, letra); }
  // Release callbacks that record what was asked and answer as told.
  struct Pedidos {
    QStringList feitos;
    bool libera = false;
    // SolicitaAte as the header answers it: a release moves the limit to
    // the released value; otherwise a request is filed and the value
    // itself becomes the limit (the note waits); arquiva off: no request
    // dialog, the limit left as given.
    std::optional<num::Decimal> liberado;
    bool arquiva = true;
    r::TLiberacoes Callbacks() {
      r::TLiberacoes l;
      l.SolicitaAte = [this](qint64, int evento, const QString& texto, const num::Decimal&, const num::Decimal& atual,
                             num::Decimal& limite) {
        feitos << QStringLiteral("pede %1 %2").arg(evento).arg(texto).trimmed();
        if (liberado) limite = *liberado;
        else if (arquiva) limite = atual;
        return liberado.has_value();
      };
      l.Remove = [this](int evento) { feitos << QStringLiteral("remove %1").arg(evento); };
      l.Solicita = [this](qint64, int evento, const QString& texto, const num::Decimal&, const num::Decimal&) {
        feitos << QStringLiteral("pede %1 %2").arg(evento).arg(texto).trimmed();
        return libera;
      };
      return l;
    }
  };
  std::unique_ptr<TTovQuery> cab;
};

// ---- the document fields of a document issued by another party ---------------------------------

// Company 1 issues no NF-e, so a TOP that books the fiscal records lets the
// model, key, issue kind and status be typed: each wrong one refuses, the
// missing ones refuse when demanded and come back as the warning otherwise.
// The values are the row as shown, a pending edit included.
TEST_P(RegrasConfirmacao, ModeloDocumentoDeTerceiros) {
  TOP(20, QStringLiteral("C"), {{"ATUALLIVFIS", "S"}, {"NFE", "N"}, {"CODMODDOC", 55}});
  TOP(21, QStringLiteral("C"), {{"ATUALLIVFIS", "N"}, {"NFE", "N"}, {"CODMODDOC", 55}});
  const QString chave(44, QLatin1Char('1'));
  const QString p = QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" ");
  const QString faltam = p + QStringLiteral("precisa que os campos abaixo sejam informados:");
  struct Caso {
    const char* nome;
    int top;
    QVariantMap cab;
    bool exigir;
    QString erro, aviso;
    QVariantMap editado{};  // changed on the shown row, not stored
  };
  const std::vector<Caso> casos{
      {"eletronico completo", 20, {{"CHAVENFE", chave}, {"TPEMISNFE", 1}, {"STATUSNFE", "A"}}, true, {}, {}},
      {"denegada", 20, {{"CHAVENFE", chave}, {"TPEMISNFE", 4}, {"STATUSNFE", "D"}}, true, {}, {}},
      {"emissao fora da lista", 20, {{"CHAVENFE", chave}, {"TPEMISNFE", 5}, {"STATUSNFE", "A"}}, true,
       p + QStringLiteral("permite \"Emissão NF-e\" somente com uma das opções da lista."), {}},
      {"status nao aprovado", 20, {{"CHAVENFE", chave}, {"TPEMISNFE", 1}, {"STATUSNFE", "E"}}, true,
       p + QStringLiteral("permite \"Status NF-e\" somente \"Aprovada\" ou \"DENEGADA\"."), {}},
      {"tudo faltando exigido", 20, {}, true,
       faltam + QStringLiteral("\n\r\"Chave NF-e\"\n\r\"Emissão NF-e\"\n\r\"Status NF-e\""), {}},
      {"tudo faltando avisado", 20, {}, false, {},
       faltam + QStringLiteral("\n\r\"Chave NF-e\"\n\r\"Emissão NF-e\"\n\r\"Status NF-e\"")},
      {"chave com branco no fim", 20, {{"CHAVENFE", chave.left(43) + QLatin1Char(' ')}}, true,
       QStringLiteral("Impostos: A \"Chave NF-e\" deve ser informada com 44 caracteres e sem espaço em branco."), {}},
      {"modelo em papel com chave", 20, {{"CODMODDOCNOTA", 1}, {"CHAVENFE", chave}}, true,
       p + QStringLiteral("não permite informar a \"Chave NF-e\"."), {}},
      {"modelo em papel com emissao", 20, {{"CODMODDOCNOTA", 1}, {"TPEMISNFE", 1}}, true,
       p + QStringLiteral("não permite informar a \"Emissão NF-e\"."), {}},
      {"modelo em papel com status", 20, {{"CODMODDOCNOTA", 1}, {"STATUSNFE", "A"}}, true,
       p + QStringLiteral("não permite informar a \"Status NF-e\"."), {}},
      {"modelo em papel sem campos", 20, {{"CODMODDOCNOTA", 1}}, true, {}, {}},
      {"modelo inexistente", 20, {{"CODMODDOCNOTA", 999}}, true,
       QStringLiteral("Impostos: Modelo do Documento Fiscal está inválido."), {}},
      {"nota confirmada", 20, {{"STATUSNOTA", "L"}}, true, {}, {}},
      {"TOP sem livro nem NF-e de terceiros", 21, {}, true, {}, {}},
      {"edicao pendente vale", 20, {{"CHAVENFE", chave}, {"TPEMISNFE", 1}, {"STATUSNFE", "A"}}, true,
       p + QStringLiteral("permite \"Emissão NF-e\" somente com uma das opções da lista."), {},
       {{"TPEMISNFE", 9}}},
  };
  qint64 nuNota = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QVariantMap campos{{"TPEMISNFE", 0}};
    campos.insert(c.cab);
    Nota(++nuNota, c.top, QStringLiteral("C"), campos);
    const r::TNotaVista nota = Vista(nuNota);
    if (!c.editado.isEmpty()) {
      cab->Edit();
      for (auto it = c.editado.cbegin(); it != c.editado.cend(); ++it)
        cab->FieldByName(it.key()).SetValue(it.value());
    }
    QString aviso;
    EXPECT_EQ(dvtest::MensagemDe([&] { aviso = r::ValidaModeloDocumento(*dm, nota, c.exigir); }).toStdString(),
              c.erro.toStdString());
    EXPECT_EQ(aviso.toStdString(), c.aviso.toStdString());
  }
}

// ---- HVI reports and code lists ----------------------------------------------------------------

TEST_P(RegrasConfirmacao, CodigosDaListaSoInteirosInteiros) {
  EXPECT_EQ(r::CodigosDaLista(QStringLiteral("1,\r\n12 , 12,,"), QStringLiteral("K")), (QList<qint64>{1, 12}));
  EXPECT_FALSE(r::CodigosDaLista(QStringLiteral("123"), QStringLiteral("K")).contains(12));
  EXPECT_TRUE(r::CodigosDaLista(QString(), QStringLiteral("K")).isEmpty());
  for (const char* errado : {"1,2a", "-3", "1.5"})
    EXPECT_EQ(dvtest::MensagemDe([&] { r::CodigosDaLista(QLatin1String(errado), QStringLiteral("K")); }),
              QStringLiteral("O parâmetro K deve ter somente códigos inteiros; \"%1\" não é um código.")
                  .arg(QString::fromLatin1(errado).split(QLatin1Char(',')).last()));
}

// A TOP of the HVI list needs a report for every item; TOPs out of the list
// (a code that only contains the TOP's digits among them) are not checked.
TEST_P(RegrasConfirmacao, LaudoHVIDeCadaItem) {
  const QString chave = QString::fromLatin1(dv::kTOPsLaudoHVI);
  TOP(20, QStringLiteral("C"));
  TOP(2, QStringLiteral("C"));
  Produto(1);
  for (qint64 n : {300, 301}) {
    Nota(n, n == 300 ? 20 : 2, QStringLiteral("C"));
    Item(n, 1, 1, 1, 10);
    Item(n, 2, 1, 1, 10);
  }
  Insere(QStringLiteral("TGFHVI"), {{"NUNOTA", 300}, {"SEQUENCIA", 1}});
  Insere(QStringLiteral("TGFHVI"), {{"NUNOTA", 301}, {"SEQUENCIA", 1}});
  const QString falta = QStringLiteral("Existem produtos sem laudo HVI.");
  struct Caso {
    const char* lista;
    qint64 nota;
    QString erro;
  } casos[] = {
      {"", 300, {}},
      {"7, 20", 300, falta},
      {"7, 20", 301, {}},
      {"20,x", 300, QStringLiteral("O parâmetro %1 deve ter somente códigos inteiros; \"x\" não é um código.").arg(chave)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.lista) + " " + std::to_string(c.nota));
    ParamTexto(chave, QLatin1String(c.lista));
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaLaudoHVI(*dm, Vista(c.nota)); }), c.erro);
  }
  Insere(QStringLiteral("TGFHVI"), {{"NUNOTA", 300}, {"SEQUENCIA", 2}});
  ParamTexto(chave, QStringLiteral("20"));
  EXPECT_NO_THROW(r::ValidaLaudoHVI(*dm, Vista(300)));
}

// ---- the item lists' checks --------------------------------------------------------------------

// The tax conference of a purchase: the note's row first, then the listed
// items in the list's order (the first one not checked is named); other
// movements and TOPs without the demand read nothing, the list included.
TEST_P(RegrasConfirmacao, ConferenciaDeImpostosDosItensListados) {
  Produto(1);
  Produto(2);
  Nota(400, 20, QStringLiteral("C"));
  const QString nota = QStringLiteral(
      "Esta Nota exige conferência de Impostos pela TOP, \nmas eles não foram digitados ou a conferência não está Ok.");
  auto item = [](int codProd) {
    return QStringLiteral("Esta Nota exige conferência de Impostos pela TOP, \nmas para o Item  %1 - PRODUTO %1 eles "
                          "não foram digitados ou a conferência não está Ok. ")
        .arg(codProd);
  };
  const QList<r::TItemVisto> itens{{3, 2, {}}, {1, 1, {}}};
  struct Caso {
    const char* nome;
    const char* tipMov;
    const char* confImposto;
    const char* confCFOP;
    QList<int> conferidas;  // TGFCCI rows checked (0: the note's)
    QString erro;
    bool leLista;
  };
  const std::vector<Caso> casos{
      {"venda nao confere", "V", "S", "S", {}, {}, false},
      {"TOP sem exigencia", "C", "N", "N", {}, {}, false},
      {"nota sem conferencia", "C", "S", "N", {}, nota, false},
      {"so CFOP tambem exige", "C", "N", "S", {}, nota, false},
      {"primeiro item listado sem conferencia", "C", "S", "N", {0, 1}, item(2), true},
      {"segundo item sem conferencia", "C", "S", "N", {0, 3}, item(1), true},
      {"todos conferidos", "C", "S", "S", {0, 1, 3}, {}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFCCI"));
    for (int s : c.conferidas) Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 400}, {"SEQUENCIA", s}, {"CONFERENCIAOK", "S"}});
    bool lida = false;
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::ValidaConferenciaImpostosItens(*dm, 400, QLatin1String(c.tipMov), QLatin1String(c.confImposto),
                                                  QLatin1String(c.confCFOP), [&] {
                                                    lida = true;
                                                    return itens;
                                                  });
              }),
              c.erro);
    EXPECT_EQ(lida, c.leLista);
  }
}

// The critical-date restriction of a sales order: a listed item without a
// lot refuses and leaves the mark; every lot given lifts it; without the
// channels' setting, another movement or the mark off nothing is written.
TEST_P(RegrasConfirmacao, DataCriticaExigeLoteDosItensListados) {
  Nota(500, 20, QStringLiteral("P"), {{"RETDATACRITICA", "S"}});
  const QString recusa = QStringLiteral("Este pedido não pode ser confirmado. Existe Restrição de Data Crítica.");
  auto marca = [this] { return Valor(QStringLiteral("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 500")).toString(); };
  const QList<r::TItemVisto> semLote{{1, 1, QStringLiteral("L1")}, {2, 1, QStringLiteral(" ")}};
  const QList<r::TItemVisto> comLote{{1, 1, QStringLiteral("L1")}, {2, 1, QStringLiteral("L2")}};
  struct Caso {
    const char* nome;
    const char* canal;
    const char* tipMov;
    const char* retData;
    QList<r::TItemVisto> itens;
    QString erro, marcaDepois;
  };
  const std::vector<Caso> casos{
      {"sem canal de venda", "N", "P", "S", comLote, {}, "S"},
      {"nao e pedido", "S", "V", "S", comLote, {}, "S"},
      {"sem restricao", "S", "P", "N", comLote, {}, "S"},
      {"item sem lote", "S", "P", "S", semLote, recusa, "S"},
      {"todos com lote", "S", "P", "S", comLote, {}, "N"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFCAB SET RETDATACRITICA = 'S' WHERE NUNOTA = 500"));
    ParamLogico(QStringLiteral("USACANALVENDA"), c.canal);
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::ValidaDataCritica(*dm, 500, QLatin1String(c.tipMov), QLatin1String(c.retData),
                                     [&] { return c.itens; });
              }),
              c.erro);
    EXPECT_EQ(marca(), c.marcaDepois);
  }
}

// ---- releases ----------------------------------------------------------------------------------

// Event 18 of a TOP that requires a release, and event 46 of the tax-check
// reasons: what is asked of the caller, and the refusal when not released.
TEST_P(RegrasConfirmacao, LiberacoesPedidasPeloChamador) {
  Nota(600, 20, QStringLiteral("C"));
  Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 600}, {"SEQUENCIA", 1}, {"CODMOTIVO", 1}});
  // Reasons 0 and 1 are no tax-check pending.
  EXPECT_FALSE(r::ExigeConferenciaImpostos(*dm, 600, true, true));
  Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 600}, {"SEQUENCIA", 2}, {"CODMOTIVO", 5}});
  EXPECT_TRUE(r::ExigeConferenciaImpostos(*dm, 600, false, true));
  EXPECT_TRUE(r::ExigeConferenciaImpostos(*dm, 600, true, false));
  EXPECT_FALSE(r::ExigeConferenciaImpostos(*dm, 600, false, false));

  struct Caso {
    const char* nome;
    std::function<void(const r::TLiberacoes&)> regra;
    bool libera;
    bool pedido18;  // a request of event 18 already filed
    QString erro;
    QStringList feitos;
  };
  auto exige = [this](bool exigeLib, bool descIndeniz) {
    return [this, exigeLib, descIndeniz](const r::TLiberacoes& l) {
      r::ValidaTOPExigeLiberacao(*dm, 600, exigeLib, descIndeniz, l);
    };
  };
  auto conferencia = [](const r::TLiberacoes& l) { r::ValidaConferenciaImpostos(600, l); };
  auto analise = [](const char* exige) {
    return [exige](const r::TLiberacoes& l) { r::ValidaAnaliseItens(600, QLatin1String(exige), l); };
  };
  const QString exigeLiberacao = QStringLiteral("Nota exige liberação.");
  const std::vector<Caso> casos{
      {"TOP exige, nao liberada", exige(true, false), false, false, exigeLiberacao, {"pede 18"}},
      {"TOP exige, liberada", exige(true, false), true, false, {}, {"pede 18"}},
      {"TOP nao exige", exige(false, true), false, false, {}, {}},
      {"pedido ja feito sob DESCINDENIZ", exige(false, true), false, true, exigeLiberacao, {"pede 18"}},
      {"pedido ja feito sem DESCINDENIZ", exige(false, false), false, true, {}, {}},
      {"conferencia nao liberada", conferencia, false, false,
       QStringLiteral("Existe pendências na conferência de Imposto."), {"remove 46", "pede 46 Conferência"}},
      {"conferencia liberada", conferencia, true, false, {}, {"remove 46", "pede 46 Conferência"}},
      {"analise nao liberada", analise("S"), false, false, QStringLiteral("Nota exige Análise de Itens."), {"pede 41"}},
      {"analise desligada retira o pedido", analise("N"), false, false, {}, {"remove 41"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    if (c.pedido18)
      Insere(QStringLiteral("TSILIB"),
             {{"NUCHAVE", 600}, {"TABELA", "TGFCAB"}, {"EVENTO", 18}, {"SEQUENCIA", 0}, {"SEQCASCATA", 0}});
    Pedidos p;
    p.libera = c.libera;
    EXPECT_EQ(dvtest::MensagemDe([&] { c.regra(p.Callbacks()); }), c.erro);
    EXPECT_EQ(p.feitos, c.feitos);
  }
  // A caller without a request dialog cannot release.
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaTOPExigeLiberacao(*dm, 600, true, false, {}); }), exigeLiberacao);
}

// A TOP that requires raw-material reports: refused by the latest analysis
// of a kind that refuses confirmation, missing without any analysis, and a
// pending latest analysis needs the release of event 45.
TEST_P(RegrasConfirmacao, LaudoDeMateriaPrima) {
  Nota(800, 20, QStringLiteral("C"));
  Insere(QStringLiteral("TGACLT"), {{"CODCLT", 1}, {"DESCRCLT", "BLOQUEIA"}, {"CONFNEGADO", "N"}});
  Insere(QStringLiteral("TGACLT"), {{"CODCLT", 2}, {"DESCRCLT", "ACEITA"}, {"CONFNEGADO", "S"}});
  struct Analise {
    int nucll, codclt, dia;
    const char* status;
    const char* aprovado;
  };
  struct Caso {
    const char* nome;
    bool exige;
    std::vector<Analise> analises;
    bool libera;
    QString erro;
    QStringList feitos;
  };
  const QString aguarda = QStringLiteral("Aguardando liberação de laudo de matéria-prima.");
  const std::vector<Caso> casos{
      {"TOP nao exige", false, {}, false, {}, {}},
      {"sem analise", true, {}, false, QStringLiteral("O tipo de operação exige laudo de matéria-prima."), {}},
      {"ultima reprovada", true, {{1, 1, 1, "A", "S"}, {2, 1, 2, "R", "N"}}, false,
       QStringLiteral("Laudo de matéria-prima reprovado."), {}},
      {"reprovada de tipo que aceita, aprovada depois", true, {{1, 2, 1, "R", "N"}, {2, 1, 2, "A", "S"}}, false, {}, {}},
      {"ultima pendente sem liberacao", true, {{1, 1, 1, "A", "S"}, {2, 1, 2, "A", "N"}}, false, aguarda, {"pede 45"}},
      {"ultima pendente liberada", true, {{1, 1, 1, "A", "N"}}, true, {}, {"pede 45"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGACLL"));
    for (const Analise& a : c.analises)
      Insere(QStringLiteral("TGACLL"), {{"NUCLL", a.nucll}, {"NUNOTA", 800}, {"CODCLT", a.codclt},
                                        {"DHANALISE", DtHr(2026, 12, a.dia)}, {"STATUS", a.status},
                                        {"APROVADO", a.aprovado}});
    Pedidos p;
    p.libera = c.libera;
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaLaudoMateriaPrima(*dm, 800, c.exige, p.Callbacks()); }), c.erro);
    EXPECT_EQ(p.feitos, c.feitos);
  }
}

// ---- values of the note ------------------------------------------------------------------------

// The company's accompanying TOP (its own, else TOPIMPFISCAL), the boleto
// fee the interest must hold, and the conditions of the two tax questions.
TEST_P(RegrasConfirmacao, AcompanhamentoTaxaDaBoletaEQuestoesDeImposto) {
  TOP(20, QStringLiteral("V"));
  TOP(21, QStringLiteral("V"));
  Nota(900, 20, QStringLiteral("V"), {{"VLRJURO", 0}});
  Nota(901, 21, QStringLiteral("V"), {{"VLRJURO", 5}});
  Exec(QStringLiteral("UPDATE TGFEMP SET CODTIPOPERACOMP = 20 WHERE CODEMP = 1"));
  EXPECT_TRUE(r::TOPAcompanhamento(*dm, Vista(900)));
  EXPECT_FALSE(r::TOPAcompanhamento(*dm, Vista(901)));
  Exec(QStringLiteral("UPDATE TGFEMP SET CODTIPOPERACOMP = 0 WHERE CODEMP = 1"));
  ParamInteiro(QStringLiteral("TOPIMPFISCAL"), 21);
  EXPECT_TRUE(r::TOPAcompanhamento(*dm, Vista(901)));

  // No fee set up: the interest must be 0.
  TdmNumeracaoMotor& m = Motor();
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(900), true, false, false), std::nullopt);
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(901), true, false, false), std::optional<double>(0.0));
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(901), false, false, false), std::nullopt);
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(901), true, true, false), std::nullopt);
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(901), true, false, true), std::nullopt);
  EXPECT_EQ(r::TaxaBoletaDevida(m, Vista(901, QLatin1Char('P')), true, false, false), std::nullopt);

  struct Caso {
    double subst, base, total, inss;
    const char* irRetido;
    bool ladoVenda, negativa, baseAcima;
  } casos[] = {
      {0, 100, 100, 0, "N", false, false, false},
      {-0.01, 100, 100, 0, "N", false, true, false},
      {0, 100.01, 100, 0, "N", false, false, true},
      {0, 100.01, 100, 0, "N", true, false, false},
      {0, 104, 100, 5, "S", false, false, false},
      {0, 104, 100, 5, "N", false, false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.base);
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRSUBST = %1, BASEICMS = %2, VLRNOTA = %3, VLRINSS = %4, IRFRETIDO = '%5'"
                        " WHERE NUNOTA = 900")
             .arg(c.subst)
             .arg(c.base)
             .arg(c.total)
             .arg(c.inss)
             .arg(QLatin1String(c.irRetido)));
    const r::TNotaVista nota = Vista(900);
    EXPECT_EQ(r::SubstituicaoNegativa(nota), c.negativa);
    EXPECT_EQ(r::BaseICMSAcimaDoTotal(nota, c.ladoVenda), c.baseAcima);
  }
}

// ---- freight orders and item requests ---------------------------------------------------------

// The freight order an extra-note FOB freight is billed against (order 50,
// one pending freight service worth 100, confirmed on 01/12/2026); the
// freight services' list is read only when a note needs it.
TEST_P(RegrasConfirmacao, PedidoDeFreteDoFreteExtraNota) {
  TOP(30, QStringLiteral("O"), {{"PEDFRETE", "S"}});
  TOP(40, QStringLiteral("C"), {{"EXIGEPEDFRET", "S"}});
  TOP(41, QStringLiteral("C"), {{"EXIGEPEDFRET", "N"}});
  Produto(12);
  Nota(50, 30, QStringLiteral("O"), {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
  Item(50, 1, 12, 1, 100, {{"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  const QString naoExige = QStringLiteral(
      "Para informar o \"Nro Único Ped.Frete\", a TOP deve ter o campo \"Exige Pedido de Frete p/Frete Extra "
      "Nota?\" marcado,\n\ro \"Tipo do Valor do Frete\" da nota tem que ser Extra nota.\n\re o \"Frete\" da nota "
      "tem que ser FOB.");
  struct Caso {
    const char* nome;
    int top;
    QVariantMap cab;
    const char* servFret;
    QDate desde;
    bool checaSaldo;
    QString erro;
  };
  const QDate antes(2026, 11, 1), depois(2026, 12, 2);
  const QVariantMap extra{{"CIF_FOB", "F"}, {"TIPFRETE", "N"}, {"NUNOTAPEDFRET", 50}, {"VLRFRETE", 80}};
  auto com = [&extra](const QVariantMap& muda) {
    QVariantMap c = extra;
    c.insert(muda);
    return c;
  };
  const std::vector<Caso> casos{
      {"pedido coberto", 40, extra, "12", antes, true, {}},
      {"TOP que nao exige com pedido", 41, extra, "12", antes, true, naoExige},
      {"frete CIF com pedido", 40, com({{"CIF_FOB", "C"}}), "12", antes, true, naoExige},
      {"TOP que nao exige nao le a lista", 41, com({{"NUNOTAPEDFRET", 0}}), "x", antes, true, {}},
      {"sem pedido", 40, com({{"NUNOTAPEDFRET", 0}}), "12", antes, true,
       QStringLiteral("A TOP exige informar o \"Nro Único Ped.Frete\".")},
      {"pedido anterior ao prazo", 40, extra, "12", depois, true,
       QStringLiteral("\"Nro Único Ped.Frete\" informado não pode ser utilizado.")},
      {"servico fora da lista", 40, extra, "13", antes, true,
       QStringLiteral("\"Nro Único Ped.Frete\" informado não pode ser utilizado.")},
      {"sem valor de frete", 40, com({{"VLRFRETE", 0}}), "12", antes, true,
       QStringLiteral("A TOP exige informar o \"Nro Único Ped.Frete\" e o \"Valor do Frete\" tem que ser informado.")},
      {"saldo curto", 40, com({{"VLRFRETE", 100.01}}), "12", antes, true,
       QStringLiteral("\"Nro Único Ped.Frete\" informado não possui saldo para o valor de frete dessa nota.")},
      {"saldo nao conferido", 40, com({{"VLRFRETE", 100.01}}), "12", antes, false, {}},
  };
  qint64 nuNota = 60;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Nota(++nuNota, c.top, QStringLiteral("C"), c.cab);
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::ValidaPedidoFrete(*dm, Vista(nuNota), QLatin1String(c.servFret), c.desde, c.checaSaldo);
              }).toStdString(),
              c.erro.toStdString());
  }
  // The freight order's own TOP: one pending freight service, the list read
  // only for such a TOP.
  const QString umServico = QStringLiteral(
      "A TOP é de \"Pedido de Frete\".\n\rDeve ter somente um serviço e este deve estar no parâmetro SERVFRET.");
  EXPECT_NO_THROW(r::ValidaTOPPedidoFrete(*dm, Vista(50), QStringLiteral("12")));
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaTOPPedidoFrete(*dm, Vista(50), QStringLiteral("13")); }), umServico);
  EXPECT_NO_THROW(r::ValidaTOPPedidoFrete(*dm, Vista(61), QStringLiteral("x")));
}

// The item requests: the first request of an event decides; the purchase
// requests of a SOLCOMPRA TOP are filed by the caller when there are none,
// then read again.
TEST_P(RegrasConfirmacao, PedidosDeLiberacaoDosItens) {
  Nota(950, 20, QStringLiteral("C"));
  auto pedido = [this](int evento, int seq, double atual, double liberado, const char* reprovado = "N") {
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 950}, {"TABELA", "TGFITE"}, {"EVENTO", evento}, {"SEQUENCIA", seq},
                                      {"SEQCASCATA", 0}, {"VLRATUAL", atual}, {"VLRLIBERADO", liberado},
                                      {"REPROVADO", reprovado}});
  };
  EXPECT_FALSE(r::LiberacaoItensPendente(*dm, 950, 25));
  pedido(25, 1, 10, 0);
  EXPECT_TRUE(r::LiberacaoItensPendente(*dm, 950, 25));
  pedido(27, 1, 10, 9.99);
  EXPECT_TRUE(r::LiberacaoItensPendente(*dm, 950, 27));
  pedido(36, 1, 10, 10);
  EXPECT_FALSE(r::LiberacaoItensPendente(*dm, 950, 36));

  TOP(21, QStringLiteral("C"), {{"SOLCOMPRA", "S"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 21 WHERE NUNOTA = 950"));
  int pedidos = 0;
  const auto pede = [&] { ++pedidos; };
  EXPECT_FALSE(r::LiberacaoCompraItensPendente(*dm, Vista(950), pede));
  EXPECT_EQ(pedidos, 1);
  pedido(40, 1, 10, 10);
  pedido(40, 2, 10, 5);
  EXPECT_TRUE(r::LiberacaoCompraItensPendente(*dm, Vista(950), pede));
  pedido(40, 3, 10, 0, "S");
  EXPECT_EQ(dvtest::MensagemDe([&] { r::LiberacaoCompraItensPendente(*dm, Vista(950), pede); }),
            QStringLiteral("Solicitação de Liberação reprovada."));
  EXPECT_EQ(pedidos, 1);
  // Another TOP reads no purchase request.
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 20 WHERE NUNOTA = 950"));
  EXPECT_FALSE(r::LiberacaoCompraItensPendente(*dm, Vista(950), pede));
}

// ---- limits of the negotiation type and bonus projects ----------------------------------------

// The negotiation type's least and greatest note value (events 13 and 14):
// within it the request is withdrawn; outside it a request is asked, and a
// release that moved the limit far enough lets the note through.
TEST_P(RegrasConfirmacao, LimitesDoTipoDeNegociacao) {
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV 5"},
                                    {"ATIVO", "S"}, {"VENDAMIN", 100}, {"VENDAMAX", 500}});
  const num::Decimal dez = num::Decimal::Inteiro(10);
  struct Caso {
    const char* nome;
    bool minimo;
    double vlrNota;
    const char* tipMov;
    num::Decimal bonificados;
    std::optional<num::Decimal> liberado;
    QString erro;
    QStringList feitos;
    bool arquiva = true;
  };
  const QString superior = QStringLiteral("Valor da nota superior ao limite máximo do tipo de negociação.");
  const std::vector<Caso> casos{
      {"acima do minimo", true, 100, "V", {}, {}, {}, {"remove 13"}},
      {"abaixo do minimo pede", true, 99.99, "V", {}, {}, {}, {"pede 13"}},
      {"bonificados fora do valor", true, 105, "P", dez, {}, {}, {"pede 13"}},
      {"minimo liberado abaixo do valor", true, 90, "V", {}, num::Decimal::Inteiro(90), {}, {"pede 13"}},
      {"minimo liberado acima do valor", true, 80, "V", {}, num::Decimal::Inteiro(90),
       QStringLiteral("Valor da nota inferior ao permitido na liberação."), {"pede 13"}},
      {"compra sem limite", true, 1, "C", {}, {}, {}, {"remove 13"}},
      {"abaixo do maximo", false, 500, "L", {}, {}, {}, {"remove 14"}},
      {"acima do maximo pede", false, 500.01, "V", {}, {}, {}, {"pede 14"}},
      {"acima do maximo sem pedido", false, 500.01, "V", {}, {}, superior, {"pede 14"}, false},
      {"maximo liberado abaixo", false, 700, "V", {}, num::Decimal::Inteiro(600),
       QStringLiteral("Valor da nota superior ao permitido na liberação."), {"pede 14"}},
  };
  qint64 nuNota = 1000;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Nota(++nuNota, 20, QLatin1String(c.tipMov),
         {{"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", c.vlrNota}});
    Pedidos p;
    p.liberado = c.liberado;
    p.arquiva = c.arquiva;
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::ValidaLimiteTipoNegociacao(*dm, Vista(nuNota), c.minimo, c.bonificados, p.Callbacks());
              }).toStdString(),
              c.erro.toStdString());
    EXPECT_EQ(p.feitos, c.feitos);
  }
  // A note without a negotiation type has no limit.
  Nota(1100, 20, QStringLiteral("V"), {{"VLRNOTA", 1}});
  Pedidos p;
  r::ValidaLimiteTipoNegociacao(*dm, Vista(1100), true, {}, p.Callbacks());
  EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 13")});
}

// EXIGLIBCTCPA: the contract's release; a missing one is filed for the
// contract and the note waits, a refused one refuses.
TEST_P(RegrasConfirmacao, LiberacaoDoContrato) {
  Nota(1200, 20, QStringLiteral("C"), {{"NUMCONTRATO", 77}});
  QStringList arquivados;
  r::TLiberacoes l;
  l.Arquiva = [&](qint64 chave, int evento, const QString& tabela, const num::Decimal&, const num::Decimal&) {
    arquivados << QStringLiteral("%1 %2 %3").arg(chave).arg(evento).arg(tabela);
  };
  EXPECT_FALSE(r::PrazoContratoPendente(*dm, Vista(1200), false, l));
  EXPECT_TRUE(r::PrazoContratoPendente(*dm, Vista(1200), true, l));
  EXPECT_EQ(arquivados, QStringList{QStringLiteral("77 20 TCSCON")});
  auto liberacao = [this](double liberado, const char* reprovado) {
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 77}, {"TABELA", "TCSCON"}, {"EVENTO", 20}, {"SEQUENCIA", 0},
                                      {"SEQCASCATA", 0}, {"VLRLIBERADO", liberado}, {"REPROVADO", reprovado}});
  };
  liberacao(1, "N");
  EXPECT_FALSE(r::PrazoContratoPendente(*dm, Vista(1200), true, l));
  liberacao(0, "S");
  EXPECT_EQ(dvtest::MensagemDe([&] { r::PrazoContratoPendente(*dm, Vista(1200), true, l); }),
            QStringLiteral("Solicitação de Liberação reprovada."));
  EXPECT_EQ(arquivados.size(), 1);
}

// VALLIMPROJ on a bonus TOP: never beside an apportionment; off, or on
// another TOP or a return, the unanswered request is withdrawn.
TEST_P(RegrasConfirmacao, BonificacaoDoProjeto) {
  TOP(30, QStringLiteral("V"), {{"BONIFICACAO", "S"}});
  Nota(1300, 30, QStringLiteral("V"), {{"CODPROJ", 0}});
  Nota(1301, 20, QStringLiteral("V"));
  Nota(1302, 30, QStringLiteral("D"));
  Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "E"}, {"NUFIN", 1300}, {"PERCRATEIO", 100}});
  for (const auto& [nota, liga] : {std::pair<qint64, bool>{1300, false}, {1301, true}, {1302, true}}) {
    SCOPED_TRACE(nota);
    Pedidos p;
    r::ValidaBonificacaoProjeto(*dm, Vista(nota), liga, p.Callbacks());
    EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 28")});
  }
  Pedidos p;
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaBonificacaoProjeto(*dm, Vista(1300), true, p.Callbacks()); }),
            QStringLiteral("Limite de Bonificação por Projeto não pode ser usado com Rateio!"));
}

// The stock release read back (event 10), and the partner's credit checks
// off where they do not apply: their unanswered requests are withdrawn.
TEST_P(RegrasConfirmacao, LiberacaoDeEstoqueECreditoForaDeAlcance) {
  Nota(1400, 20, QStringLiteral("V"));
  struct Caso {
    const char* nome;
    double atual, liberado;
    const char* reprovado;
    QString erro;
  } casos[] = {
      {"liberada", 10, 10, "N", {}},
      {"liberada abaixo", 10, 9.99, "N", QStringLiteral("Aguardando liberação de estoque.")},
      {"reprovada", 10, 10, "S", QStringLiteral("Solicitação de Liberação reprovada.")},
  };
  EXPECT_NO_THROW(r::ValidaLiberacaoEstoqueLida(*dm, 1400));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1400}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1},
                                      {"SEQCASCATA", 0}, {"VLRATUAL", c.atual}, {"VLRLIBERADO", c.liberado},
                                      {"REPROVADO", c.reprovado}});
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaLiberacaoEstoqueLida(*dm, 1400); }), c.erro);
  }
  // VALLIMCRED off, or 3 under a TOP without finance; a purchase; overdue
  // titles of a TOP without finance.
  TOP(21, QStringLiteral("V"), {{"ATUALFIN", 0}});
  Nota(1401, 21, QStringLiteral("V"));
  Nota(1402, 20, QStringLiteral("C"));
  const struct {
    qint64 nota, valLimCred;
  } fora[] = {{1400, 0}, {1401, 3}, {1402, 1}};
  for (const auto& f : fora) {
    Pedidos p;
    r::ValidaLimiteCreditoGrupoTitulo(*dm, Vista(f.nota), f.valLimCred, p.Callbacks());
    EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 42")}) << f.nota;
  }
  for (qint64 nota : {1401, 1402}) {
    Pedidos p;
    EXPECT_FALSE(r::TitulosVencidosPendente(*dm, Vista(nota), p.Callbacks()));
    EXPECT_TRUE(p.feitos.isEmpty());
  }
}

// ---- agronomic prescriptions -------------------------------------------------------------------

TEST_P(RegrasConfirmacao, ReceituariosDosItensQueExigem) {
  Produto(1, {{"RECEITUARIO", "S"}});
  Produto(2);
  Nota(700, 20, QStringLiteral("V"));
  Item(700, 1, 1, 1, 10);
  Item(700, 2, 1, 1, 10);
  Item(700, 3, 2, 1, 10);
  EXPECT_EQ(r::ItensComReceituario(*dm, 700), 2);
  const QString falta = QStringLiteral("Existem ítens sem receituário Agronômico.");
  Insere(QStringLiteral("TGAARTS"), {{"NUART", 1}, {"SEQART", 1}, {"NUNOTA", 700}, {"SEQUENCIA", 1}});
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaReceituarios(*dm, 700, true); }), falta);
  // Not offered by the caller: not checked.
  EXPECT_NO_THROW(r::ValidaReceituarios(*dm, 700, false));
  Insere(QStringLiteral("TGAARTS"), {{"NUART", 1}, {"SEQART", 2}, {"NUNOTA", 700}, {"SEQUENCIA", 2}});
  EXPECT_NO_THROW(r::ValidaReceituarios(*dm, 700, true));
  // A note without such items needs none.
  Nota(701, 20, QStringLiteral("V"));
  Item(701, 1, 2, 1, 10);
  EXPECT_NO_THROW(r::ValidaReceituarios(*dm, 701, true));
}

DV_DB_TEST_SUITE(RegrasConfirmacao);

}  // namespace regras_confirmacao_test
