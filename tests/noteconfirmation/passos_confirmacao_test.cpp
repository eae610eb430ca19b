// The header's confirmation steps on both engines: the grain return note
// served by the producer's sale authorisations of each product, the notes a
// failed confirmation generated taken apart through the cancellation
// module, the linked note of a deleted one, the item tabs' tax conference
// and critical date, and an NF-e's header discount under layout 4.01.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/senha.h"
#include "base/servicos/IDmCancelNota.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "base/componentes/PesqEdit.h"
#include "base/report/frmEtiquetaSelPro.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include <QSpinBox>
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Modal.h"

namespace passos_confirmacao_test {

class NoteConfirmationPassos : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1);
  }
  void TearDown() override {
    RegistroDmCancelNota::Registra({});
    ResumoTest::TearDown();
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  std::unique_ptr<TfrmResumo> Abre(char letra, qint64 nuNota) {
    Motor();
    auto f = Cria(letra);
    f->SetPodeIncluir(true);
    f->SetPodeAlterar(true);
    f->AbrirNota(nuNota, QLatin1Char(letra));
    EXPECT_FALSE(f->queTGFCAB->IsEmpty());
    return f;
  }

  // A grain sale 1000 of contract 77 and the producer's authorisations of
  // negotiation 5 (products 1 and 2), with the return TOP 300.
  void Graos(const std::vector<std::pair<int, double>>& venda) {
    ParamInteiro(QStringLiteral("TOPNFDEVOLAGR"), 300);
    TOP(100, QStringLiteral("V"));
    TOP(200, QStringLiteral("2"));
    TOP(300, QStringLiteral("E"), {{"ATUALEST", "E"}, {"ATUALFIN", 0}, {"PENDENTE", "N"}, {"BASENUMERACAO", "E"}, {"TIPONUMERACAO", "F"}});
    Contador(QStringLiteral("DEVCOM"), 1, 0);
    Parceiro(8);
    Produto(1);
    Produto(2);
    Insere(QStringLiteral("TGANGR"), {{"CODNGR", 5}, {"NUMCONTRATO", 77}, {"CODPARC", 8}});
    // Authorisations: 3001 (6 of product 1), 3002 (4 of product 1, 1 of
    // it taken already) and 3003 (5 of product 2); 3004 is of another
    // contract.
    const struct {
      qint64 nota;
      int dia, prod;
      double qtd, entregue;
      int ngr;
    } aut[] = {{3001, 1, 1, 6, 0, 5}, {3002, 2, 1, 5, 1, 5}, {3003, 3, 2, 5, 0, 5}, {3004, 1, 1, 50, 0, 6}};
    Insere(QStringLiteral("TGANGR"), {{"CODNGR", 6}, {"NUMCONTRATO", 78}, {"CODPARC", 9}});
    for (const auto& a : aut) {
      Nota(a.nota, 200, QStringLiteral("2"),
           {{"CODPARC", 8}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 11, a.dia)}, {"NUMCONTRATO", a.ngr == 5 ? 77 : 78}});
      Item(a.nota, 1, a.prod, a.qtd, 2.5, {{"QTDENTREGUE", a.entregue}, {"STATUSNOTA", "L"}});
      Insere(QStringLiteral("TGANGI"), {{"CODNGR", a.ngr}, {"NUNOTA", a.nota}, {"NUTRANSFCAB", 0}, {"SEQITE", 0}});
    }
    Nota(1000, 100, QStringLiteral("V"), {{"NUMCONTRATO", 77}});
    int seq = 0;
    for (auto [prod, qtd] : venda) Item(1000, ++seq, prod, qtd, 3);
  }
  double Entregue(qint64 nota) {
    return Num(QStringLiteral("SELECT QTDENTREGUE FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(nota));
  }
};

// ---- grain return -----------------------------------------------------------------------------

// Every item of the sale takes its own product's authorisations in date
// order, exactly what it sold: one return item, link and negotiation row
// per authorisation used, the sale and the return under one transfer
// number, the return confirmed.
TEST_P(NoteConfirmationPassos, DevolucaoDeGraoConsomeAsAutorizacoesDeCadaProduto) {
  Graos({{1, 9}, {2, 3}});
  auto f = Abre('V', 1000);
  f->GeraDevolucaoAutorizacaoVenda();
  EXPECT_FALSE(dm->dba.InTransaction());

  const qint64 nova = Conta(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE CODTIPOPER = 300"));
  ASSERT_GT(nova, 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(nova)), 8);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUMCONTRATO FROM TGFCAB WHERE NUNOTA = %1").arg(nova)), 77);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toString(), "L");
  const qint64 transf = Conta(QStringLiteral("SELECT NUTRANSF FROM TGFCAB WHERE NUNOTA = %1").arg(nova));
  EXPECT_GT(transf, 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT NUTRANSF FROM TGFCAB WHERE NUNOTA = 1000")), transf);

  // 6 from 3001, 3 of the 4 free in 3002, 3 of 3003.
  struct Linha {
    int seq;
    qint64 orig;
    int prod;
    double qtd;
  };
  const std::vector<Linha> esperado{{1, 3001, 1, 6}, {2, 3002, 1, 3}, {3, 3003, 2, 3}};
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nova)), 3);
  for (const Linha& l : esperado) {
    SCOPED_TRACE(l.seq);
    const QString item = QStringLiteral(" FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = %2").arg(nova).arg(l.seq);
    EXPECT_EQ(Conta(QStringLiteral("SELECT CODPROD") + item), l.prod);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG") + item), l.qtd);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT") + item), l.qtd * 2.5);
    EXPECT_EQ(Conta(QStringLiteral("SELECT ATUALESTOQUE") + item), 1);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = %1 AND SEQUENCIA = %2 AND "
                                        "NUNOTAORIG = %3 AND SEQUENCIAORIG = 1")
                             .arg(nova)
                             .arg(l.seq)
                             .arg(l.orig)),
                     l.qtd);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT NEGOCIADO FROM TGANGI WHERE NUNOTA = %1 AND SEQITE = %2 AND CODNGR = 5 "
                                        "AND NUTRANSFCAB = %3 AND STATUS = 'P' AND TIPMOV = 'E'")
                             .arg(nova)
                             .arg(l.seq)
                             .arg(transf)),
                     l.qtd);
  }
  // What each authorisation holds now; the other contract's is untouched.
  EXPECT_DOUBLE_EQ(Entregue(3001), 6);
  EXPECT_DOUBLE_EQ(Entregue(3002), 4);
  EXPECT_DOUBLE_EQ(Entregue(3003), 3);
  EXPECT_DOUBLE_EQ(Entregue(3004), 0);
}

// Refusals leave nothing behind: no return TOP, a product without any
// authorisation, a product whose authorisations fall short (the other
// product could have been served).
TEST_P(NoteConfirmationPassos, DevolucaoDeGraoRecusadaNaoGravaNada) {
  const struct {
    const char* nome;
    std::vector<std::pair<int, double>> venda;
    std::function<void()> ajuste;
    QString mensagem;
  } casos[] = {
      {"sem TOP de devolucao", {{1, 2}}, [this] { Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPNFDEVOLAGR'")); },
       QStringLiteral("Nenhuma TOP para Notas de devolução foi definida no parâmetro \"TOPNFDEVOLAGR\".")},
      {"produto sem autorizacao", {{1, 2}, {2, 1}}, [this] { Exec(QStringLiteral("UPDATE TGFITE SET QTDENTREGUE = 5 WHERE NUNOTA = 3003")); },
       QStringLiteral("Nenhuma autorização de venda com saldo disponível foi encontrada para o:\nContrato: 77 \nProduto.: 2 ")},
      {"saldo insuficiente", {{2, 1}, {1, 11}}, nullptr,
       QStringLiteral("Não existem autorizações de venda suficientes que atendam este faturamento de venda.\r"
                      "Qtd.Negociada: 11 e Qtd.Disponível: 10")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    for (const char* t : {"TGFVAR", "TGANGI", "TGANGR", "TGFITE", "TGFCAB", "TGFTOP", "TGFPRO", "TGFNUM"})
      Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    Exec(QStringLiteral("DELETE FROM TGFPAR WHERE CODPARC = 8"));
    Graos(c.venda);
    if (c.ajuste) c.ajuste();
    auto f = Abre('V', 1000);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->GeraDevolucaoAutorizacaoVenda(); }), c.mensagem);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 300")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
    EXPECT_DOUBLE_EQ(Entregue(3001), 0);
    EXPECT_DOUBLE_EQ(Entregue(3002), 1);
  }
}

// ---- generated and linked notes ------------------------------------------------------------------

// A generated note goes whole through the cancellation module: its items,
// titles, links (either side), freight-invoice rows and header; a note the
// step's own rollback already took is skipped. A failing removal undoes
// every removal of the call and is shown.
TEST_P(NoteConfirmationPassos, NotasGeradasSaemInteiras) {
  RegistraDmCancelNota();
  TOP(100, QStringLiteral("V"));
  TOP(400, QStringLiteral("C"));
  Produto(1);
  Nota(1000, 100, QStringLiteral("V"));
  for (qint64 n : {2001, 2002}) {
    Nota(n, 400, QStringLiteral("C"));
    Item(n, 1, 1, 1, 30);
    Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", n}, {"SEQUENCIA", 1}, {"NUMERO", 55}, {"VLRNOTA", 100.0}});
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", n}, {"NUNOTA", n}, {"CODEMP", 1}, {"CODPARC", 1}, {"VLRDESDOB", 30.0}, {"DTNEG", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)},
                                      {"RECDESP", -1}, {"DTVENC", Dt(2026, 12, 30)}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", n}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 1000}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1.0}});
  }
  auto f = Abre('V', 1000);
  auto restam = [this](const char* tabela) {
    return Conta(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUNOTA IN (2001, 2002)").arg(QLatin1String(tabela)));
  };
  // A title already settled refuses its note: nothing goes.
  Exec(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = :D, VLRBAIXA = 30 WHERE NUNOTA = 2002"),
       {{QStringLiteral("D"), db::BoundValue{QDateTime(QDate(2026, 12, 2), QTime(0, 0)), db::FieldType::DateTime}}});
  f->ExcluiNotasGeradas(QStringLiteral("2001,2002,9999,"));
  EXPECT_FALSE(dm->dba.InTransaction());
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_TRUE(ui_.script.Last().text.startsWith(QStringLiteral("Não foi possível excluir a nota gerada 2002: ")))
      << ui_.script.Last().text.toStdString();
  for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFVAR", "TGFNCT"}) EXPECT_EQ(restam(t), 2) << t;

  Exec(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = NULL, VLRBAIXA = NULL WHERE NUNOTA = 2002"));
  f->ExcluiNotasGeradas(QStringLiteral("2001,2002,9999,"));
  EXPECT_FALSE(dm->dba.InTransaction());
  for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFVAR", "TGFNCT"}) EXPECT_EQ(restam(t), 0) << t;
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 1000")), 1);
}

// The linked note of a deleted one (the complement of a fixation note)
// loses its titles, items and links, then its header.
TEST_P(NoteConfirmationPassos, NotaVinculadaDaExcluidaSaiInteira) {
  RegistraDmCancelNota();
  TOP(100, QStringLiteral("V"));
  Produto(1);
  Nota(1000, 100, QStringLiteral("V"));
  Nota(1001, 100, QStringLiteral("V"));
  Item(1001, 1, 1, 2, 10);
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 70}, {"NUNOTA", 1001}, {"CODEMP", 1}, {"CODPARC", 1}, {"VLRDESDOB", 20.0}, {"DTNEG", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)},
                                    {"RECDESP", 1}, {"DTVENC", Dt(2026, 12, 30)}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 1001}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 1000}, {"SEQUENCIAORIG", 0},
                                    {"QTDATENDIDA", 0.0}});
  auto f = Abre('V', 1000);
  f->ExcluiNotaVinculada(1001);
  EXPECT_FALSE(dm->dba.InTransaction());
  for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFVAR"})
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUNOTA = 1001").arg(QLatin1String(t))), 0) << t;
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 1000")), 1);
}

// ---- currency -----------------------------------------------------------------------------------

// The items' prices in the currency follow its value: net value over
// quantity over the value, 2 places; an item without quantity, or a
// currency without value, keeps the price it had.
TEST_P(NoteConfirmationPassos, PrecoNaMoedaSegueOValorDaMoeda) {
  TOP(100, QStringLiteral("V"), {{"TEMINDEX", "S"}});
  Produto(1);
  Nota(1000, 100, QStringLiteral("V"), {{"VLRMOEDA", 0.0}});
  Item(1000, 1, 1, 3, 33.33, {{"VLRTOT", 100.0}, {"VLRDESC", 10.0}, {"VLRUNITDOLAR", 1.0}});
  Item(1000, 2, 1, 0, 10, {{"VLRTOT", 0.0}, {"VLRUNITDOLAR", 7.0}});
  auto dolar = [this](int seq) {
    return Num(QStringLiteral("SELECT VLRUNITDOLAR FROM TGFITE WHERE NUNOTA = 1000 AND SEQUENCIA = %1").arg(seq));
  };
  auto f = Abre('V', 1000);
  f->AtualizaValoresMoeda();
  EXPECT_DOUBLE_EQ(dolar(1), 1);
  EXPECT_DOUBLE_EQ(dolar(2), 7);
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRMOEDA = 5.5 WHERE NUNOTA = 1000"));
  f = Abre('V', 1000);
  f->AtualizaValoresMoeda();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(dolar(1), 5.45);  // 90 / 3 / 5.5 = 5.4545...
  EXPECT_DOUBLE_EQ(dolar(2), 7);
}

// ---- item tabs ---------------------------------------------------------------------------------

class NoteConfirmationItens : public NoteConfirmationPassos {
 protected:
  // The products tab of note 1000, as the header makes it.
  void AbreAba(const QString& tipMov) {
    cab = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    cab->SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 1000")};
    cab->Open();
    top = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    top->SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = 100")};
    top->Open();
    Motor();
    pagina = std::make_unique<QWidget>();
    aba = std::make_unique<TfrmNotaItensGrade>(TfrmNotaItens::TTipoAba::Produtos, pagina.get());
    aba->Cabecalho = cab.get();
    aba->Configura(tipMov.at(0), nullptr, false, false, false, false, top.get());
    ASSERT_EQ(aba->dsetSingle->RecordCount(), 3);
  }
  void TearDown() override {
    aba.reset();
    pagina.reset();
    top.reset();
    cab.reset();
    NoteConfirmationPassos::TearDown();
  }
  std::unique_ptr<TTovQuery> cab, top;
  std::unique_ptr<QWidget> pagina;
  std::unique_ptr<TfrmNotaItensGrade> aba;
};

// A purchase whose TOP demands the tax conference: the header's row first,
// then every item from the first, whatever row the tab shows; the tab is
// back on its row after the walk, refused or not.
TEST_P(NoteConfirmationItens, ConferenciaDeImpostosDesdeOPrimeiroItem) {
  TOP(100, QStringLiteral("C"), {{"CONFIMPOSTO", "S"}, {"CONFCFOP", "N"}});
  for (int p : {1, 2, 3}) Produto(p);
  Nota(1000, 100, QStringLiteral("C"));
  for (int s : {1, 2, 3}) Item(1000, s, s, 1, 10);
  AbreAba(QStringLiteral("C"));
  db::DataSet& itens = *aba->dsetSingle;
  const QString cabecalho = QStringLiteral(
      "Esta Nota exige conferência de Impostos pela TOP, \nmas eles não foram digitados ou a conferência não está Ok.");
  itens.Last();
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->VerificaConferenciaImpostos(); }), cabecalho);
  Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 1000}, {"SEQUENCIA", 0}, {"CONFERENCIAOK", "S"}});
  for (int s : {2, 3}) Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 1000}, {"SEQUENCIA", s}, {"CONFERENCIAOK", "S"}});
  itens.Last();
  const QString recusa = dvtest::MensagemDe([&] { aba->VerificaConferenciaImpostos(); });
  EXPECT_EQ(recusa, QStringLiteral("Esta Nota exige conferência de Impostos pela TOP, \nmas para o Item  1 - PRODUTO 1 "
                                   "eles não foram digitados ou a conferência não está Ok. "))
      << recusa.toStdString();
  EXPECT_EQ(itens.RecNo(), 3);
  Insere(QStringLiteral("TGFCCI"), {{"NUNOTA", 1000}, {"SEQUENCIA", 1}, {"CONFERENCIAOK", "S"}});
  itens.SetRecNo(2);
  aba->VerificaConferenciaImpostos();
  EXPECT_EQ(itens.RecNo(), 2);
  // A sale under the same TOP flags reads no conference at all.
  Exec(QStringLiteral("DELETE FROM TGFCCI"));
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'V' WHERE NUNOTA = 1000"));
  cab->Close();
  cab->Open();
  aba->VerificaConferenciaImpostos();
}

// A sales order under the critical-date restriction: an item without a lot
// (anywhere in the tab) refuses; with every lot the mark is lifted.
TEST_P(NoteConfirmationItens, DataCriticaExigeLoteEmTodosOsItens) {
  ParamLogico(QStringLiteral("USACANALVENDA"), "S");
  TOP(100, QStringLiteral("P"));
  for (int p : {1, 2, 3}) Produto(p);
  Nota(1000, 100, QStringLiteral("P"), {{"RETDATACRITICA", "S"}});
  Item(1000, 1, 1, 1, 10, {{"CONTROLE", " "}});
  Item(1000, 2, 2, 1, 10, {{"CONTROLE", "L2"}});
  Item(1000, 3, 3, 1, 10, {{"CONTROLE", "L3"}});
  AbreAba(QStringLiteral("P"));
  db::DataSet& itens = *aba->dsetSingle;
  itens.Last();
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->ValidaDataCritica(); }),
            QStringLiteral("Este pedido não pode ser confirmado. Existe Restrição de Data Crítica."));
  EXPECT_EQ(itens.RecNo(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 1000")).toString(), "S");
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 1000 AND SEQUENCIA = 1"));
  aba->AtualizaItens();
  aba->ValidaDataCritica();
  EXPECT_EQ(Valor(QStringLiteral("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 1000")).toString(), "N");
}

// An entry TOP that prints labels on confirmation: with the EAN-13 mode
// "R" the products without a reference get one (the others keep theirs),
// then the label model is checked: missing, or of a kind that is no
// product label, refuses.
TEST_P(NoteConfirmationItens, EtiquetasDaEntradaPreenchemReferenciasEConferemOModelo) {
  Parametro(QStringLiteral("EAN13"), {{QStringLiteral("NUMDEC"), 78912345.0}, {QStringLiteral("INTEIRO"), 0}});
  TOP(100, QStringLiteral("C"), {{"ATUALEST", "E"}, {"IMPETIQCONFIR", "S"}, {"TIPCALCEAN13", "R"}, {"MODETQIMPCAF", 40}});
  Produto(1);
  Produto(2, {{"REFERENCIA", "ABC"}});
  Produto(3);
  Nota(1000, 100, QStringLiteral("C"));
  for (int s : {1, 2, 3}) Item(1000, s, s, 1, 10);
  AbreAba(QStringLiteral("C"));
  aba->dsetSingle->Last();
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->ImprimeEtiquetasConfirmacao(); }),
            QStringLiteral(" Modelo de Etiqueta não identificado."));
  EXPECT_EQ(aba->dsetSingle->RecNo(), 3);
  auto referencia = [this](int prod) {
    return Valor(QStringLiteral("SELECT REFERENCIA FROM TGFPRO WHERE CODPROD = %1").arg(prod)).toString().trimmed();
  };
  EXPECT_EQ(referencia(2), QStringLiteral("ABC"));
  for (int prod : {1, 3}) {
    EXPECT_EQ(referencia(prod).size(), 13) << referencia(prod).toStdString();
    EXPECT_TRUE(referencia(prod).startsWith(QStringLiteral("78912345")));
  }
  EXPECT_NE(referencia(1), referencia(3));
  Insere(QStringLiteral("TSIIMP"), {{"TIPO", "ETQCLIENTE"}, {"CODEMP", 0}, {"CODREL", 40}});
  EXPECT_EQ(dvtest::MensagemDe([&] { aba->ImprimeEtiquetasConfirmacao(); }),
            QStringLiteral(" Modelo de Etiqueta não é o esperado."));
  // A TOP that does not print on confirmation does nothing.
  Exec(QStringLiteral("UPDATE TGFTOP SET IMPETIQCONFIR = 'N' WHERE CODTIPOPER = 100"));
  top->Close();
  top->Open();
  aba->ImprimeEtiquetasConfirmacao();
}

// A label model of kind "ETQSELPRO": the labels-by-product window opens on
// the note's items with the TOP's model, which the user may not change.
TEST_P(NoteConfirmationItens, EtiquetasPorProdutoDaNota) {
  TOP(100, QStringLiteral("C"), {{"ATUALEST", "E"}, {"IMPETIQCONFIR", "S"}, {"MODETQIMPCAF", 41}});
  Insere(QStringLiteral("TSIIMP"), {{"TIPO", "ETQSELPRO"}, {"CODEMP", 0}, {"CODREL", 41}});
  for (int p : {1, 2, 3}) Produto(p);
  Nota(1000, 100, QStringLiteral("C"));
  for (int s : {1, 2, 3}) Item(1000, s, s, 1, 10);
  AbreAba(QStringLiteral("C"));
  bool viu = false;
  auto vigia = dvtest::QuandoModal<TfrmEtiquetaSelPro>([&](TfrmEtiquetaSelPro& j) {
    viu = true;
    EXPECT_EQ(j.CodigoModelo(), 41);
    EXPECT_FALSE(j.pesModelo->isEnabled());
    EXPECT_FALSE(j.spiQtd->isEnabled());
    EXPECT_EQ(j.queTGFITE->RecordCount(), 3);
    j.reject();
  });
  aba->ImprimeEtiquetasConfirmacao();
  EXPECT_TRUE(viu);
}

DV_DB_TEST_SUITE(NoteConfirmationPassos);
DV_DB_TEST_SUITE(NoteConfirmationItens);

}  // namespace passos_confirmacao_test

namespace passos_confirmacao_test {

// Two workstations confirm grain sales of 7 units each at the same moment
// against authorisations with 10 free (PostgreSQL): one return note is made,
// the other sale is refused, and no authorisation gives more than it holds.
class NoteConfirmationGraosEstacoes : public NoteConfirmationPassos {};

TEST_P(NoteConfirmationGraosEstacoes, DuasVendasNaoPassamDoSaldoDasAutorizacoes) {
  const QString senha = QStringLiteral("senha de teste");
  Graos({{1, 7}});
  Nota(1001, 100, QStringLiteral("V"), {{"NUMCONTRATO", 77}});
  Item(1001, 1, 1, 7, 3);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 4000);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha, QStringLiteral("DevolucaoGrao"),
                                      {{momento, QStringLiteral("1000")}, {momento, QStringLiteral("1001")}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QStringList respostas;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    respostas << e.saida.trimmed();
  }
  respostas.sort();
  ASSERT_EQ(respostas.size(), 2);
  EXPECT_EQ(respostas[1], QStringLiteral("ok")) << respostas.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(respostas[0], QStringLiteral("!Não existem autorizações de venda suficientes que atendam este faturamento "
                                         "de venda.\rQtd.Negociada: 7 e Qtd.Disponível: 3"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 300")), 1);
  EXPECT_DOUBLE_EQ(Entregue(3001), 6);
  EXPECT_DOUBLE_EQ(Entregue(3002), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (3001, 3002, 3003)"
                                 " AND QTDENTREGUE > QTDNEG")),
            0);
}

DV_DB_TEST_SUITE_POSTGRES(NoteConfirmationGraosEstacoes);

}  // namespace passos_confirmacao_test
