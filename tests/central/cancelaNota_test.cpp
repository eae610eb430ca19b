// The note-cancellation module behind the header's delete, on both
// engines: a confirmed sale deleted gives its stock back and leaves no
// items, titles, cash movements or links; a settled title refuses with
// everything left as it was; the module's own transaction against the
// caller's.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/senha.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/central/filCancelamento.h"
#include <QLineEdit>
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace cancela_nota_test {

class HeaderConfirmCancelaNota : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
    RegistroDmCancelNota::Registra([this] { return new TdmCancelNotaCentral(*dm); });
    Parceiro(1);
    Produto(1);
    // A TOP whose confirmed notes may be changed (and so deleted).
    TOP(10, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ALTNFCONF", "S"}});
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 10}, {"RESERVADO", 0}});
  }
  void TearDown() override {
    TfilCancelamento::ExecutaModal = nullptr;
    RegistroDmCancelNota::Registra({});
    ResumoTest::TearDown();
  }
  // Sale 50, confirmed: one item out of stock, one reserving; a title, a
  // cash movement and a link to order 40; the stock moved as the
  // confirmation moves it.
  void VendaConfirmada(const QVariantMap& titulo = {}) {
    Nota(50, 10, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 123}, {"VLRNOTA", 50}});
    Item(50, 1, 1, 2, 10, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
    Item(50, 2, 1, 3, 10, {{"ATUALESTOQUE", 1}, {"RESERVA", "S"}, {"STATUSNOTA", "L"}});
    MovimentaEstoqueNota(dm->dba, 50);
    QVariantMap t{{"NUFIN", 1},    {"NUNOTA", 50},         {"CODEMP", 1},        {"CODPARC", 1},
                  {"RECDESP", 1},  {"VLRDESDOB", 50},      {"NUMNOTA", 123},     {"DTNEG", Dt(2026, 12, 1)},
                  {"DTVENC", Dt(2027, 1, 10)}, {"DHMOV", DtHr(2026, 12, 1)}, {"PROVISAO", "N"}};
    t.insert(titulo);
    Insere(QStringLiteral("TGFFIN"), t);
    Insere(QStringLiteral("TGFMCX"), {{"NUCAIXA", 1}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"NROUNICO", 50}, {"VALOR", 50}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 50}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 40}, {"SEQUENCIAORIG", 1}});
  }
  QString Estoque() {
    return QStringLiteral("%1/%2").arg(
        Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODEMP = 1 AND CODPROD = 1")).toDouble()).arg(
        Valor(QStringLiteral("SELECT RESERVADO FROM TGFEST WHERE CODEMP = 1 AND CODPROD = 1")).toDouble());
  }
  // Rows of the note in header, items, titles, cash movements and links.
  QString Restos() {
    QStringList r;
    for (const char* sql : {"SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 50", "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 50",
                            "SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 50",
                            "SELECT COUNT(*) FROM TGFMCX WHERE ORIGEM = 'E' AND NROUNICO = 50",
                            "SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 50"})
      r << Valor(QLatin1String(sql)).toString();
    return r.join(QLatin1Char(' '));
  }
  QString Exclui() {
    auto f = Cria('V');
    f->AbrirNota(50, QLatin1Char('V'));
    try {
      f->queTGFCAB->Delete();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

TEST_P(HeaderConfirmCancelaNota, ExclusaoDevolveOEstoque) {
  VendaConfirmada();
  ASSERT_EQ(Estoque(), QStringLiteral("8/3"));
  EXPECT_EQ(Exclui(), QString());
  EXPECT_EQ(Estoque(), QStringLiteral("10/0"));
  EXPECT_EQ(Restos(), QStringLiteral("0 0 0 0 0"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(HeaderConfirmCancelaNota, TituloBaixadoRecusaEDeixaTudo) {
  // A settled title is refused by the cancellation's own check; a
  // bank-numbered one by the removal of the titles.
  const QList<QPair<QVariantMap, QString>> casos{
      {QVariantMap{{"DHBAIXA", DtHr(2026, 12, 5)}, {"VLRBAIXA", 50}},
       QStringLiteral("Financeiro baixado, não pode ser cancelado/excluído.")},
      {QVariantMap{{"NOSSONUM", "123"}}, QStringLiteral("Nota possui títulos baixados, renegociados ou com boleto.")}};
  for (const auto& [titulo, mensagem] : casos) {
    SCOPED_TRACE(titulo.firstKey().toStdString());
    for (const char* t : {"TGFCAB", "TGFITE", "TGFFIN", "TGFMCX", "TGFVAR"}) Exec(QStringLiteral("DELETE FROM ") + t);
    Exec(QStringLiteral("UPDATE TGFEST SET ESTOQUE = 10, RESERVADO = 0"));
    VendaConfirmada(titulo);
    EXPECT_EQ(Exclui(), mensagem);
    EXPECT_EQ(Estoque(), QStringLiteral("8/3"));
    EXPECT_EQ(Restos(), QStringLiteral("1 2 1 1 1"));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(HeaderConfirmCancelaNota, TransacaoPropriaOuDoChamador) {
  VendaConfirmada();
  TdmCancelNota& cancela = RegistroDmCancelNota::Instancia();
  // In the caller's transaction with the deletion mark: the header row
  // stays and the caller ends the transaction (here it undoes all).
  const db::TransactionTicket chamador = dm->dba.StartTransaction();
  cancela.NaoExcluiCabecalho = true;
  cancela.CancelaExcluiNota(50, false, true, false);
  cancela.NaoExcluiCabecalho = false;
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Restos(), QStringLiteral("1 0 0 0 0"));
  dm->dba.Rollback(chamador);
  EXPECT_EQ(Restos(), QStringLiteral("1 2 1 1 1"));
  EXPECT_EQ(Estoque(), QStringLiteral("8/3"));
  // Alone, without the mark: its own transaction, committed, row included.
  cancela.CancelaExcluiNota(50, false, true, false);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Restos(), QStringLiteral("0 0 0 0 0"));
  EXPECT_EQ(Estoque(), QStringLiteral("10/0"));
  // A note that is not there is reported.
  EXPECT_THROW(cancela.CancelaExcluiNota(50, false, true, false), Exception);
}

// Reprint renumbering: a confirmed, numbered note gives up its number when
// its user agrees and tells why: the number is recorded as cancelled under
// a new unique number, the note takes the next one of its numbering.
TEST_P(HeaderConfirmCancelaNota, NumeroAnteriorCanceladoNaReimpressao) {
  TOP(11, QStringLiteral("V"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"ATUALLIVFIS", "E"}});
  Contador(QStringLiteral("VENDA"), 1, 41);
  Nota(60, 11, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 7}, {"VLRNOTA", 15}, {"DTNEG", Dt(2026, 12, 1)}});
  Nota(61, 11, QStringLiteral("V"), {{"STATUSNOTA", "A"}, {"NUMNOTA", 8}});
  Nota(62, 11, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 0}});
  TdmCancelNotaCentral m(*dm);
  ui::ScriptedInteraction& ui = ui_.script;
  auto numero = [&](int n) { return Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toLongLong(); };
  auto canceladas = [&] { return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")).toLongLong(); };
  EXPECT_EQ(dvtest::MensagemDe([&] { m.CancelaNumeroAnterior(61); }),
            QStringLiteral("Não pode cancelar, não foi confirmada ainda."));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.CancelaNumeroAnterior(62); }),
            QStringLiteral("Não pode cancelar com a numeração igual a ZERO."));
  // No: the number stays; giving the reason up: nothing written.
  ui.Push(ui::mrNo);
  EXPECT_TRUE(m.CancelaNumeroAnterior(60));
  EXPECT_EQ(ui.Last().text, QStringLiteral("Deseja cancelar a nota anterior Nº: 7"));
  ui.Push(ui::mrYes);
  TfilCancelamento::ExecutaModal = [](TfilCancelamento&) { return int(QDialog::Rejected); };
  EXPECT_EQ(dvtest::MensagemDe([&] { m.CancelaNumeroAnterior(60); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(numero(60), 7);
  EXPECT_EQ(canceladas(), 0);
  ui.Push(ui::mrYes);
  TfilCancelamento::ExecutaModal = [](TfilCancelamento& d) {
    d.strMot->setText(QStringLiteral("  papel atolado  "));
    d.btnOKClick();
    return d.result();
  };
  EXPECT_TRUE(m.CancelaNumeroAnterior(60));
  EXPECT_EQ(numero(60), 42);
  EXPECT_EQ(canceladas(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAN")).toLongLong(), 7);
  EXPECT_NE(Valor(QStringLiteral("SELECT NUNOTA FROM TGFCAN")).toLongLong(), 60);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MOTCANCEL FROM TGFCAN")).toString(), QStringLiteral("papel atolado NF DE ENTRADA"));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTCANC FROM TGFCAN")).isNull());
  EXPECT_FALSE(dm->dba.InTransaction());

  // Electronic notes keep their number without asking: one with an access
  // key, and a service note of a company and TOP issuing NFS-e.
  TOP(12, QStringLiteral("V"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"NFSE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  Nota(63, 12, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", 9}, {"DTNEG", Dt(2026, 12, 1)}});
  Nota(64, 11, QStringLiteral("V"),
       {{"STATUSNOTA", "L"}, {"NUMNOTA", 10}, {"DTNEG", Dt(2026, 12, 1)}, {"CHAVENFE", QStringLiteral("3526")}});
  const int perguntas = ui.Texts().size();
  for (int n : {63, 64}) {
    EXPECT_TRUE(m.CancelaNumeroAnterior(n)) << n;
    EXPECT_EQ(numero(n), n - 54) << n;
  }
  EXPECT_EQ(ui.Texts().size(), perguntas);
  EXPECT_EQ(canceladas(), 1);
  // The same TOP in a company without NFS-e: the question is asked again.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = 'N' WHERE CODEMP = 1"));
  ui.Push(ui::mrNo);
  EXPECT_TRUE(m.CancelaNumeroAnterior(63));
  EXPECT_EQ(ui.Last().text, QStringLiteral("Deseja cancelar a nota anterior Nº: 9"));
}

DV_DB_TEST_SUITE(HeaderConfirmCancelaNota);

// Two users undo the SAME confirmed notes at once, one through the
// cancellation module and one through the header's delete: each note is
// undone once, the second user is told it is gone, and the stock comes back
// once.
class HeaderConfirmCancelaMesmaNota : public HeaderConfirmCancelaNota {};

TEST_P(HeaderConfirmCancelaMesmaNota, DuasEstacoesDevolvemUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  for (qint64 n : {60, 61}) {
    Nota(n, 10, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"NUMNOTA", n}, {"VLRNOTA", 20}});
    Item(n, 1, 1, 2, 10, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
    MovimentaEstoqueNota(dm->dba, n);
  }
  ASSERT_EQ(Estoque(), QStringLiteral("6/0"));
  // Both act on 60 (the module) and then 61 (the header's delete), from
  // the same moment.
  const QStringList args{QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 6000),
                         QStringLiteral("60"), QStringLiteral("-61")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("CancelaMesmasNotas"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QMap<qint64, QStringList> porNota;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    for (const QString& linha : e.saida.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const qsizetype fim = linha.indexOf(QRegularExpression(QStringLiteral("[=!]")));
      porNota[linha.left(fim).toLongLong()] << linha.mid(fim);
    }
  }
  for (qint64 n : {60, 61}) {
    SCOPED_TRACE(n);
    QStringList l = porNota.value(n);
    l.sort();
    EXPECT_EQ(l.join(QLatin1Char('|')).toStdString(),
              QStringLiteral("!Nota %1 não encontrada.|=0").arg(n).toStdString());
  }
  EXPECT_EQ(Estoque().toStdString(), "10/0");
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (60, 61)")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (60, 61)")).toInt(), 0);
}

DV_DB_TEST_SUITE(HeaderConfirmCancelaMesmaNota);

}  // namespace cancela_nota_test
