// Writing a title off without a window: the checks in their order, the
// bank movement and the guarded update, the cash movement, short payments
// kept pending or taken as discount, excess as interest, change or credit,
// the other taxes of a remainder, the releases, and a failed attempt under a
// caller's transaction that leaves nothing behind.
#include <gtest/gtest.h>

#include "finance/dmTGF.h"
#include "finance/settlement/creditoCompensar.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/filJurosTroco.h"
#include "finance/settlement/frmBaixaProduto.h"
#include "finance/settlement/frmPrefCredito.h"
#include "base/componentes/PesqEdit.h"
#include "tests/support/Fotos.h"
#include "finance/settlement/frmOutrosImpostosFin.h"
#include "platform/db/MemoryTable.h"
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include "finance/titles/frmMovFinFilho.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/Modal.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "tests/finance/settlement/baixaTituloTest.h"
#include "base/security/senha.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace lancamentoBaixaTest {

using lancamentoBaixa::TLancamentoBaixa;
using modelosBaixa::TJurosTroco;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

// The rows' value, interest, provision and payment add up to the title's.
void ConfereSomas(const std::vector<lancamentoBaixa::TValoresLinha>& linhas, const char* desdob, const char* juro,
                  const char* prov, const char* baixa) {
  Decimal d, j, p, b;
  for (const auto& l : linhas) {
    d += l.VlrDesdob;
    j += l.Col[lancamentoBaixa::VlrJuro];
    p += l.VlrProv;
    b += l.VlrBaixa;
  }
  EXPECT_EQ(d, D(desdob));
  EXPECT_EQ(j, D(juro));
  EXPECT_EQ(p, D(prov));
  EXPECT_EQ(b, D(baixa));
}

class WriteoffPost : public BaixaTituloTest {
 protected:
  void SetUp() override {
    BaixaTituloTest::SetUp();
    TOP(901, QStringLiteral("G"));
    Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 2}, {"CODEMP", 2}, {"DESCRICAO", "OUTRA EMPRESA"},
                                      {"ATIVA", "S"}, {"EXCLUSIVA", "S"}});
  }
  TLancamentoBaixa Lancamento(qint64 nuFin, const char* pago) {
    TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, nuFin);
    l.VlrPago = D(pago);
    return l;
  }
  QDateTime Momento(const QString& sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {sql};
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? QDateTime() : os::ToQDateTime(q.Fields(0).AsDateTime());
  }
  QString Mensagem(TLancamentoBaixa& l) {
    return dvtest::MensagemDe([&] { lancamentoBaixa::Baixa(*dm, l); });
  }
};

// One title written off today: the movement takes the counter's number, a
// positive value, the direction and the server's moment; the title is
// written off on it; an open register gets one cash movement.
TEST_P(WriteoffPost, BaixaIntegralDeHoje) {
  Titulo(100, 100);
  Insere(QStringLiteral("TGFCAI"), {{"NUCAIXA", 3}, {"CODUSU", 6}, {"DTABERTURA", DtHr(2026, 1, 1)}});
  dm->CaixaAberto = 3;
  dm->ContaCaixa = 1;
  TLancamentoBaixa l = Lancamento(100, "100");
  EXPECT_EQ(l.CodCtaBcoInt, 1);
  EXPECT_EQ(l.CodTipOperBaixa.value_or(-1), 900);
  const QDateTime antes = QDateTime::currentDateTime().addSecs(-2);
  const auto r = lancamentoBaixa::Baixa(*dm, l);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(r.NuBco, Int(QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'TGFMBC'")));
  EXPECT_EQ(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100")), r.NuBco);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC")), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP FROM TGFMBC")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODTIPOPER FROM TGFMBC")), 900);
  EXPECT_EQ(Txt(QStringLiteral("SELECT ORIGMOV FROM TGFMBC")), QStringLiteral("F"));
  const QDateTime dtLanc = Momento(QStringLiteral("SELECT DTLANC FROM TGFMBC"));
  EXPECT_GE(dtLanc, antes);
  EXPECT_LE(dtLanc, QDateTime::currentDateTime().addSecs(2));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT CODTIPOPERBAIXA FROM TGFFIN WHERE NUFIN = 100")), 900);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUCAIXA = 3 AND NROUNICO = 100 AND ORIGEM = 'F'"
                               " AND VALOR = 100")),
            1);
}


// A write-off dated another day stamps the movement at that day's midnight.
TEST_P(WriteoffPost, BaixaDeOutroDiaNaMeiaNoite) {
  Titulo(100, 100);
  Parametro(QStringLiteral("DIASRETROACAO"), {{QStringLiteral("INTEIRO"), 5}});
  TLancamentoBaixa l = Lancamento(100, "100");
  l.DhBaixa = os::EncodeDate(Hoje().addDays(-2).year(), Hoje().addDays(-2).month(), Hoje().addDays(-2).day());
  lancamentoBaixa::Baixa(*dm, l);
  EXPECT_EQ(Momento(QStringLiteral("SELECT DTLANC FROM TGFMBC")), QDateTime(Hoje().addDays(-2), QTime(0, 0)));
  EXPECT_EQ(Momento(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 100")), QDateTime(Hoje().addDays(-2), QTime(0, 0)));
}

// The checks in their order: each case breaks one thing (and the ones
// after it), and the first refusal is the one given.
TEST_P(WriteoffPost, ConferenciasEmOrdem) {
  Titulo(100, 100);
  Insere(QStringLiteral("TGFABF"), {{"NUANTECIPA", 77}, {"NUFIN", 100}});
  TOP(902, QStringLiteral("R"), {{"ATIVO", "N"}});
  struct Caso {
    const char* nome;
    std::function<void(TLancamentoBaixa&)> muda;
    QString mensagem;
  } casos[] = {
      {"caixa em outro dia",
       [&](TLancamentoBaixa& l) {
         dm->CaixaAberto = 3;
         l.DhBaixa -= 1;
         l.CodTipOperBaixa.reset();
       },
       QStringLiteral("Controle de caixa não está preparado para data diferente da data do servidor.")},
      {"antecipação",
       [&](TLancamentoBaixa& l) {
         ParamLogico(QStringLiteral("USAANTECIPBAIX"), "S");
         l.CodTipOperBaixa.reset();
       },
       QStringLiteral("Esse título pertence a Antecipação de Baixa número 77, não pode ser baixado individualmente.")},
      {"impostos mensais no fechamento",
       [&](TLancamentoBaixa& l) {
         l.ValorTravado = true;
         l.ImpostosMensais = D("3");
         l.CodCtaBcoInt = 0;
       },
       QStringLiteral("Não é permitido baixa de duplicatas com cálculo de impostos mensais, deve-se baixar separadamente.")},
      {"conciliação antes da baixa",
       [&](TLancamentoBaixa& l) {
         ParamLogico(QStringLiteral("CONCAUTBAIXA"), "S");
         l.DtConciliacao = l.DhBaixa - 1;
         l.VlrPago = D("-1");
       },
       QStringLiteral("Data da Conciliação não pode ser anterior à Data da Baixa.")},
      {"valor negativo", [&](TLancamentoBaixa& l) { l.VlrPago = D("-1"); l.DhBaixa += 3; },
       QStringLiteral("Valor da Baixa não pode ser menor que zero.")},
      {"fora da janela", [&](TLancamentoBaixa& l) { l.DhBaixa += 3; l.CodTipOperBaixa.reset(); },
       QStringLiteral("Data da baixa fora do período permitido !")},
      {"sem TOP", [&](TLancamentoBaixa& l) { l.CodTipOperBaixa.reset(); l.CodCtaBcoInt = 0; },
       QStringLiteral("A TOP para a baixa deve ser informada !")},
      {"TOP inativa", [&](TLancamentoBaixa& l) { l.CodTipOperBaixa = 902; l.CodCtaBcoInt = 0; },
       QStringLiteral("A TOP não está ativa !")},
      {"TOP de despesa num título a receber", [&](TLancamentoBaixa& l) { l.CodTipOperBaixa = 901; },
       QStringLiteral("A TOP não está ativa !")},
      {"sem conta", [&](TLancamentoBaixa& l) { l.CodCtaBcoInt = 0; },
       QStringLiteral("A conta deve ser informada!")},
      {"conta de outra empresa", [&](TLancamentoBaixa& l) { l.CodCtaBcoInt = 2; },
       QStringLiteral("A conta informada não existe no banco de dados!\r\nVerifique a empresa da baixa.")},
      {"juro obrigatório",
       [&](TLancamentoBaixa& l) {
         l.Valores.JuroObrigatorio = D("5");
         l.Valores.VlrJuro = D("3");
       },
       QStringLiteral("O Valor do juro é obrigatório e foi calculado em: R$ 5,00.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TLancamentoBaixa l = Lancamento(100, "100");
    c.muda(l);
    EXPECT_EQ(lancamentoBaixa::Confere(*dm, l), c.mensagem);
    EXPECT_EQ(Mensagem(l), c.mensagem);
    dm->CaixaAberto = 0;
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE IN ('USAANTECIPBAIX', 'CONCAUTBAIXA')"));
  }
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  // A change title may go below zero.
  Exec(QStringLiteral("UPDATE TGFFIN SET HISTORICO = 'TROCO' WHERE NUFIN = 100"));
  TLancamentoBaixa troco = Lancamento(100, "-1");
  EXPECT_EQ(lancamentoBaixa::Confere(*dm, troco), QString());
}

// 60.00 paid on 100.00 and kept pending: the title carries what is paid
// now, the remainder 40.00 and the pending embedded fine and interest, due
// on the question's date; the commission is split 60/40 and both titles
// share one settlement number of kind "P".
TEST_P(WriteoffPost, ParcialMantidaPendente) {
  Insere(QStringLiteral("TSIMOE"), {{"CODMOEDA", 2}, {"NOMEMOEDA", "INDICE"}, {"TIPMOEDA", "I"}});
  Titulo(100, 100, {{"CODMOEDA", 2}, {"VLRJUROEMBUT", 5}, {"VLRMULTAEMBUT", 2.5}});
  Insere(QStringLiteral("TGFCOM"), {{"NUFIN", 0}, {"NUFINORIG", 100}, {"NUNOTAORIG", 0}, {"CODVEND", 3},
                                    {"VLRCOM", 10}, {"TIPO", "V"}, {"CODFORM", 1}});
  Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "F"}, {"NUFIN", 100}, {"CODNAT", 10}, {"CODCENCUS", 5}, {"CODPROJ", 0},
                                    {"PERCRATEIO", 100}});
  Insere(QStringLiteral("TGFTEL"), {{"NUREL", 1}, {"CODPARC", 7}, {"PENDENTE", "S"}, {"CODUSU", 6}, {"SITUACAO", "P"},
                                    {"DHCHAMADA", DtHr(2026, 12, 1)}});
  Insere(QStringLiteral("TGFREF"), {{"NUREL", 1}, {"NUFIN", 100}});
  // The user's own date window is never rewritten by the posting.
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "DIASRETROACAO"}, {"CODUSU", 6}, {"INTEIRO", 3}});
  TLancamentoBaixa l = Lancamento(100, "60");
  const QDate vencimento = Hoje().addDays(45);
  l.PerguntaPendencia = [&](modelosBaixa::TPergDescPen& p) {
    p.Vencimento = os::EncodeDate(vencimento.year(), vencimento.month(), vencimento.day());
    return true;
  };
  const auto r = lancamentoBaixa::Baixa(*dm, l);
  ASSERT_GT(r.NuFinPendente, 0);
  const QString pendente = QString::number(r.NuFinPendente);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100")), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRJUROEMBUT FROM TGFFIN WHERE NUFIN = 100")), 3);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC")), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL AND VLRBAIXA = 0"
                                      " AND CODTIPOPERBAIXA = 0 AND NUBCO IS NULL AND VLRJURO = 0 AND VLRMULTA = 0"
                                      " AND VLRDESC = 0 AND NUFIN = ") + pendente),
                   40);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRJUROEMBUT FROM TGFFIN WHERE NUFIN = ") + pendente), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRMULTAEMBUT FROM TGFFIN WHERE NUFIN = ") + pendente), 1);
  EXPECT_EQ(Momento(QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NUFIN = ") + pendente).date(), vencimento);
  EXPECT_EQ(Momento(QStringLiteral("SELECT DHTIPOPERBAIXA FROM TGFFIN WHERE NUFIN = ") + pendente),
            QDateTime(QDate(1998, 1, 1), QTime(0, 0)));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRCOM FROM TGFCOM WHERE NUFINORIG = 100")), 6);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRCOM FROM TGFCOM WHERE NUFINORIG = ") + pendente), 4);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'P' AND NUACERTO = %1 AND NUFIN IN (100, %2)")
                    .arg(r.NuAcerto)
                    .arg(r.NuFinPendente)),
            2);
  // Apportionment copied, the call no longer pending and carried on.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'F' AND CODCENCUS = 5 AND NUFIN = ") + pendente), 1);
  EXPECT_EQ(Txt(QStringLiteral("SELECT RATEADO FROM TGFFIN WHERE NUFIN = ") + pendente), QStringLiteral("S"));
  EXPECT_EQ(Txt(QStringLiteral("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 1")), QStringLiteral("N"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFREF WHERE NUFIN = ") + pendente), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'DIASRETROACAO' AND CODUSU = 6")), 3);
}

// The same short payment taken as discount: one title written off whole
// with the difference as discount, no remainder and no link.
TEST_P(WriteoffPost, ParcialComoDesconto) {
  Titulo(100, 100);
  TLancamentoBaixa l = Lancamento(100, "60");
  l.PerguntaPendencia = [](modelosBaixa::TPergDescPen& p) {
    p.ConsiderarDesconto = true;
    return true;
  };
  const auto r = lancamentoBaixa::Baixa(*dm, l);
  EXPECT_EQ(r.NuFinPendente, 0);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESC FROM TGFFIN WHERE NUFIN = 100 AND VLRBAIXA = 60 AND VLRDESDOB = 100")), 40);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE")), 0);
  // Unanswered, a short payment is refused.
  Titulo(101, 100);
  TLancamentoBaixa sem = Lancamento(101, "60");
  EXPECT_EQ(Mensagem(sem), QStringLiteral("Corrija o valor da baixa."));
  ParamLogico(QStringLiteral("BXINTEGRAL"), "S");
  EXPECT_EQ(Mensagem(sem), QStringLiteral("Baixa deve ser integral."));
}

// 120.00 paid on 100.00: as interest, as change, or as credit.
TEST_P(WriteoffPost, ExcessoComoJurosTrocoOuCredito) {
  PreferenciasCredito();
  struct Caso {
    TJurosTroco::Escolha escolha;
    double vlrBaixa, vlrJuro, vlrCheque, vlrLanc;
  } casos[] = {{TJurosTroco::Juros, 120, 20, 120, 120},
               {TJurosTroco::Troco, 100, 0, 120, 100},
               {TJurosTroco::CreditoCompensar, 100, 0, 120, 120}};
  qint64 nuFin = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.escolha));
    Titulo(++nuFin, 100);
    TLancamentoBaixa l = Lancamento(nuFin, "120");
    QStringList opcoes;
    l.PerguntaExcesso = [&](TJurosTroco& j) {
      opcoes = j.Opcoes();
      return std::optional<TJurosTroco::Escolha>(c.escolha);
    };
    const auto r = lancamentoBaixa::Baixa(*dm, l);
    EXPECT_EQ(opcoes.size(), 3);
    const QString w = QStringLiteral(" FROM TGFFIN WHERE NUFIN = ") + QString::number(nuFin);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + w), c.vlrBaixa);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRJURO") + w), c.vlrJuro);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRCHEQUE") + w), c.vlrCheque);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = %1").arg(r.NuBco)), c.vlrLanc);
    if (c.escolha != TJurosTroco::CreditoCompensar) {
      EXPECT_EQ(r.NuFinCreditoReceita, 0);
      continue;
    }
    // The receivable credit written off on the same movement, the payable
    // one open, three links of kind "X".
    const QString rec = QStringLiteral(" FROM TGFFIN WHERE NUFIN = ") + QString::number(r.NuFinCreditoReceita);
    const QString desp = QStringLiteral(" FROM TGFFIN WHERE NUFIN = ") + QString::number(r.NuFinCreditoDespesa);
    EXPECT_EQ(Txt(QStringLiteral("SELECT CAST(RECDESP AS VARCHAR(3)) || '/' || CAST(NUBCO AS VARCHAR(10)) || '/' ||"
                                 " HISTORICO || '/' || DESDOBDUPL || '/' || CAST(NUMDUPL AS VARCHAR(10)) || '/' ||"
                                 " CAST(CODTIPTIT AS VARCHAR(5)) || '/' || CAST(CODTIPOPER AS VARCHAR(5))") + rec),
              QStringLiteral("1/%1/Compensação NUFIN=%2/ZZ/%3/44/950").arg(r.NuBco).arg(nuFin).arg(r.NuAcerto));
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA") + rec + QStringLiteral(" AND DHBAIXA IS NOT NULL")), 20);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB") + desp + QStringLiteral(" AND DHBAIXA IS NULL AND RECDESP = -1")), 20);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'X' AND NUACERTO = %1 AND NUFIN IN (%2, %3, %4)")
                      .arg(r.NuAcerto)
                      .arg(nuFin)
                      .arg(r.NuFinCreditoReceita)
                      .arg(r.NuFinCreditoDespesa)),
              3);
  }
}

// Without the credit preferences, or with a TOP that is not financial, the
// credit is refused before anything is written.
TEST_P(WriteoffPost, CreditoSemPreferenciasRecusado) {
  ParamInteiro(QStringLiteral("TIPTITCREDCLI"), 44);
  Titulo(100, 100);
  auto credito = [](TJurosTroco&) { return std::optional<TJurosTroco::Escolha>(TJurosTroco::CreditoCompensar); };
  TLancamentoBaixa l = Lancamento(100, "120");
  l.PerguntaExcesso = credito;
  EXPECT_EQ(Mensagem(l), QStringLiteral("As Preferências para Crédito a Compensar não foram configuradas."));
  TOP(951, QStringLiteral("V"));
  dm->SalvarConfiguracao(6, QStringLiteral("FINPCC"), {QStringLiteral("CodTop=951")});
  EXPECT_EQ(Mensagem(l), QStringLiteral("TOP informada nas Preferências para Crédito a Compensar não é do tipo \"Financeiro\"."));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL")), 1);
  // Without the credit title type the choice is not offered.
  Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TIPTITCREDCLI'"));
  QStringList opcoes;
  l.PerguntaExcesso = [&](TJurosTroco& j) {
    opcoes = j.Opcoes();
    return std::optional<TJurosTroco::Escolha>();
  };
  EXPECT_EQ(Mensagem(l), QStringLiteral("Corrija o valor da baixa."));
  EXPECT_EQ(opcoes, (QStringList{QStringLiteral("Juros"), QStringLiteral("Troco")}));
}

// Other taxes of a short payment kept pending: "B" stays whole on the title,
// "D" goes whole to the remainder, "P" is split.
TEST_P(WriteoffPost, ImpostosDoRestante) {
  Titulo(100, 100);
  const struct {
    int codImp;
    const char* regra;
    double valor;
  } impostos[] = {{1, "B", 2}, {2, "D", 3}, {3, "P", 5}};
  for (const auto& i : impostos) {
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", i.codImp}, {"NOMEIMP", "IMPOSTO"}, {"IMPBAIXAPARCIAL", i.regra},
                                      {"CALCBASEMENSAL", "N"}});
    Insere(QStringLiteral("TGFIMF"), {{"NUFIN", 100}, {"CODIMP", i.codImp}, {"TIPIMP", 1}, {"VALOR", i.valor},
                                      {"ALIQUOTA", i.valor}, {"BASE", 100}, {"DIGITADO", "S"}});
  }
  TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, 100);
  EXPECT_EQ(l.VlrPago, D("110"));  // the amount due carries the taxes
  l.VlrPago = D("66");
  l.PerguntaPendencia = [](modelosBaixa::TPergDescPen&) { return true; };
  const auto r = lancamentoBaixa::Baixa(*dm, l);
  auto imposto = [&](qint64 nuFin, int codImp) {
    return Txt(QStringLiteral("SELECT CAST(VALOR AS VARCHAR(20)) || '/' || CAST(BASE AS VARCHAR(20)) FROM TGFIMF"
                              " WHERE NUFIN = %1 AND CODIMP = %2")
                   .arg(nuFin)
                   .arg(codImp));
  };
  auto n = [](const char* t) { return QString::fromLatin1(t); };
  EXPECT_EQ(imposto(100, 1), Pg() ? n("2/100") : n("2.0/100.0"));
  EXPECT_EQ(imposto(100, 2), QString());
  EXPECT_EQ(imposto(100, 3), Pg() ? n("3/60") : n("3.0/60.0"));
  EXPECT_EQ(imposto(r.NuFinPendente, 1), QString());
  EXPECT_EQ(imposto(r.NuFinPendente, 2), Pg() ? n("3/100") : n("3.0/100.0"));
  EXPECT_EQ(imposto(r.NuFinPendente, 3), Pg() ? n("2/40") : n("2.0/40.0"));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100")), 61);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = %1").arg(r.NuFinPendente)), 39);
}

// Releases: an approved discount sets it, a refused one zeroes it, a
// pending request changes nothing; a payment authorisation above the part
// paid moves its rest to the remainder.
TEST_P(WriteoffPost, Liberacoes) {
  Titulo(100, 100, {{"VLRDESC", 7}});
  auto lib = [&](qint64 nuFin, int evento, double liberado, const QVariant& dhLib, const char* reprovado) {
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", nuFin}, {"TABELA", "TGFFIN"}, {"EVENTO", evento}, {"SEQUENCIA", 0},
                                      {"VLRLIBERADO", liberado}, {"VLRATUAL", 100}, {"DHLIB", dhLib},
                                      {"REPROVADO", reprovado}});
  };
  const QVariant nunca = QVariant(QMetaType(QMetaType::QDateTime));
  struct Caso {
    double liberado;
    QVariant dhLib;
    const char* reprovado;
    const char* desconto;
  } casos[] = {{30, DtHr(2026, 12, 1), "N", "30"}, {30, DtHr(2026, 12, 1), "S", "0"}, {0, nunca, "N", "7"}};
  for (const Caso& c : casos) {
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    lib(100, 29, c.liberado, c.dhLib, c.reprovado);
    EXPECT_EQ(Lancamento(100, "0").Valores.VlrDesc, D(c.desconto)) << c.desconto;
  }
  Exec(QStringLiteral("DELETE FROM TSILIB"));

  Titulo(200, 1000);
  Titulo(300, 1000);
  lib(200, 24, 1000, DtHr(2026, 12, 1), "N");
  lib(300, 24, 300, DtHr(2026, 12, 1), "N");
  for (qint64 nuFin : {200, 300}) {
    TLancamentoBaixa l = Lancamento(nuFin, "400");
    l.PerguntaPendencia = [](modelosBaixa::TPergDescPen&) { return true; };
    const auto r = lancamentoBaixa::Baixa(*dm, l);
    const QString q = QStringLiteral("SELECT VLRLIBERADO FROM TSILIB WHERE EVENTO = 24 AND NUCHAVE = %1");
    if (nuFin == 200) {
      EXPECT_DOUBLE_EQ(Dbl(q.arg(200)), 400);
      EXPECT_DOUBLE_EQ(Dbl(q.arg(r.NuFinPendente)), 600);
      EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRATUAL FROM TSILIB WHERE NUCHAVE = %1").arg(r.NuFinPendente)), 600);
    } else {
      EXPECT_DOUBLE_EQ(Dbl(q.arg(300)), 300);
      EXPECT_FALSE(Valor(q.arg(r.NuFinPendente)).isValid());
    }
  }
}

// Under a caller's transaction a failed attempt undoes only itself (no bank
// movement is left), the retry posts once, and the caller ends its own
// transaction.
TEST_P(WriteoffPost, TentativaFalhaSobTransacaoDoChamador) {
  Titulo(100, 100);
  Insere(QStringLiteral("TGFTEL"), {{"NUREL", 1}, {"CODPARC", 7}, {"PENDENTE", "S"}, {"CODUSU", 6}});
  Insere(QStringLiteral("TGFREF"), {{"NUREL", 1}, {"NUFIN", 100}});
  TLancamentoBaixa l = Lancamento(100, "100");
  db::Transaction chamador(dm->dba);
  Exec(QStringLiteral("UPDATE TGFPAR SET NOMEPARC = 'DO CHAMADOR' WHERE CODPARC = 7"));
  const QString muda = QStringLiteral("UPDATE TGFFIN SET DTALTER = :D WHERE NUFIN = 100");
  auto em = [](int dia) { return db::BoundValue{QDateTime(QDate(2026, 12, dia), QTime(10, 20, 30)), db::FieldType::DateTime}; };
  Exec(muda, {{QStringLiteral("D"), em(2)}});  // changed since loaded
  EXPECT_EQ(Mensagem(l), lancamentoBaixa::MsgOutroUsuario());
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Txt(QStringLiteral("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 1")), QStringLiteral("S"));
  Exec(muda, {{QStringLiteral("D"), em(1)}});
  lancamentoBaixa::Baixa(*dm, l);
  EXPECT_TRUE(dm->dba.InTransaction());
  chamador.Commit();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
  EXPECT_EQ(Txt(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 7")), QStringLiteral("DO CHAMADOR"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 1);
}

// A title paid with several rows: each value column spread by what each row
// pays, the last row taking every rounding rest so that the rows add up to
// the title; a row without value is refused.
TEST(WriteoffPostVariosTitulos, ValoresEImpostosPelasLinhas) {
  using lancamentoBaixa::TValoresLinha;
  TValoresLinha titulo;
  titulo.VlrDesdob = D("90");
  titulo.VlrProv = D("90");
  titulo.VlrBaixa = D("100");
  titulo.Col[lancamentoBaixa::VlrJuro] = D("10");
  std::vector<TValoresLinha> linhas(3);
  linhas[0].VlrBaixa = D("33.33");
  linhas[1].VlrBaixa = D("33.33");
  linhas[2].VlrBaixa = D("33.34");
  lancamentoBaixa::DistribuiValoresPagamento(titulo, {}, true, linhas, {});
  ConfereSomas(linhas, "90", "10", "90", "100");
  EXPECT_EQ(linhas[0].Col[lancamentoBaixa::VlrJuro], D("3.33"));
  EXPECT_EQ(linhas[2].Col[lancamentoBaixa::VlrJuro], D("3.34"));
  EXPECT_EQ(linhas[2].VlrCheque, D("33.34"));

  linhas[1].VlrBaixa = {};
  EXPECT_EQ(dvtest::MensagemDe([&] { lancamentoBaixa::ValidaValoresPagamento(linhas, {}); }),
            QStringLiteral("Valor da Baixa não pode ser menor ou igual a zero."));
  EXPECT_EQ(dvtest::MensagemDe([&] { lancamentoBaixa::ValidaValoresPagamento(linhas, D("5")); }),
            QStringLiteral("Valor da Baixa não pode ser menor ou igual ao valor do Troco/Compensação.\r\n"
                           "Verifique os valores digitados em pagamento com vários títulos."));

  // A proportional tax of 10.00 over three titles of 30.00 each.
  lancamentoBaixa::TImpostoBaixa p;
  p.Regra = QStringLiteral("P");
  p.Valor = D("10");
  p.CodImp = 3;
  p.VlrPendente = D("2");
  p.NuFin = 1;
  std::vector<lancamentoBaixa::TParcelaPagamento> parcelas{{1, D("30"), D("33.33")}, {2, D("30"), D("33.33")},
                                                           {3, D("30"), D("33.34")}};
  const auto dist = lancamentoBaixa::DistribuiImpostosTitulos({p}, true, D("90"), 1, D("30"), parcelas);
  ASSERT_EQ(dist.size(), 3u);
  EXPECT_EQ(dist[0].Valor, D("3.33"));
  EXPECT_EQ(dist[1].Valor, D("3.33"));
  EXPECT_EQ(dist[2].Valor, D("3.34"));
  EXPECT_EQ(dist[0].VlrPendente, D("2"));
  EXPECT_EQ(dist[1].VlrPendente, Decimal());
  // A zero rate keeps the base at 0 instead of dividing.
  EXPECT_EQ(lancamentoBaixa::BaseImposto(D("3"), Decimal()), Decimal());
  EXPECT_EQ(lancamentoBaixa::BaseImposto(D("3"), D("5")), D("60"));
}

DV_DB_TEST_SUITE(WriteoffPost);

// A change title written off below zero moves money the other way: the
// bank movement keeps a positive value with the opposite direction.
TEST_P(WriteoffPost, TrocoNegativoMovimentoPositivo) {
  Titulo(100, -5, {{"HISTORICO", "TROCO"}});
  TLancamentoBaixa l = Lancamento(100, "-5");
  lancamentoBaixa::Baixa(*dm, l);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC")), 5);
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP FROM TGFMBC")), -1);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), -5);
}

// The receipt is offered only when the user's setting turns it on and the
// account issues boletos; "No" prints nothing.
TEST_P(WriteoffPost, ReciboPerguntadoSoQuandoLigado) {
  EXPECT_FALSE(lancamentoBaixa::ImprimeReciboBaixa(*dm, 100, 1));
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "IMPMODCTABAIX"}, {"CODUSU", 6}, {"LOGICO", "S"}, {"INTEIRO", 1}});
  EXPECT_FALSE(lancamentoBaixa::ImprimeReciboBaixa(*dm, 100, 1));  // the account issues none
  EXPECT_TRUE(script.script.shown.empty());
  Exec(QStringLiteral("UPDATE TSICTA SET EMITEBOLETA = 'S' WHERE CODCTABCOINT = 1"));
  script.script.Push(ui::mrNo);
  EXPECT_FALSE(lancamentoBaixa::ImprimeReciboBaixa(*dm, 100, 1));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Confirma a impressão de Recibo?"));
}

// Several payment titles: each commission of the title spread by value (the
// title keeps its share, the others get rows); of the cheque returns that
// name the title only the one whose NUFINREC it is goes, none otherwise.
TEST_P(WriteoffPost, VariosTitulosComissoesEDevolucao) {
  Insere(QStringLiteral("TGFCOM"), {{"NUFIN", 0}, {"NUFINORIG", 100}, {"NUNOTAORIG", 0}, {"CODVEND", 3},
                                    {"VLRCOM", 9}, {"TIPO", "V"}, {"CODFORM", 1}});
  lancamentoBaixa::DivideComissaoTitulos(dm->dba, 100, D("90"),
                                         {{100, D("30"), D("30")}, {101, D("45"), D("45")}, {102, D("15"), D("15")}});
  const QString com = QStringLiteral("SELECT VLRCOM FROM TGFCOM WHERE CODVEND = 3 AND NUFINORIG = %1");
  EXPECT_DOUBLE_EQ(Dbl(com.arg(100)), 3);
  EXPECT_DOUBLE_EQ(Dbl(com.arg(101)), 4.5);
  EXPECT_DOUBLE_EQ(Dbl(com.arg(102)), 1.5);

  for (auto [nuDev, orig, desp, rec] : {std::tuple{7, 50, 60, 100}, std::tuple{5, 51, 100, 61}, std::tuple{9, 52, 62, 100}})
    Insere(QStringLiteral("TGFMDC"), {{"NUDEV", nuDev}, {"NUFINORIG", orig}, {"NUFINDESP", desp}, {"NUFINREC", rec}});
  EXPECT_EQ(lancamentoBaixa::ExcluiDevolucaoChequeTitulo(dm->dba, 100), 7);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMDC")), 2);
  EXPECT_EQ(lancamentoBaixa::ExcluiDevolucaoChequeTitulo(dm->dba, 61), 5);
  EXPECT_EQ(lancamentoBaixa::ExcluiDevolucaoChequeTitulo(dm->dba, 60), 0);  // only the expense title
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMDC")), 1);
}

// An index-currency title overdue: its months accrue up to today at the
// preparation and are recorded with the posting, the interest written off.
TEST_P(WriteoffPost, MoedaIndiceGravaOsMeses) {
  Insere(QStringLiteral("TSIMOE"), {{"CODMOEDA", 5}, {"NOMEMOEDA", "INDICE"}, {"TIPMOEDA", "I"}});
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 5}, {"DTMOV", QVariant(Hoje().addMonths(-6))}, {"COTACAO", 3}, {"INDICE2", 0}});
  Titulo(100, 1000, {{"CODMOEDA", 5}, {"DTVENC", QVariant(Hoje().addMonths(-2))}});
  TLancamentoBaixa l = lancamentoBaixa::PreparaLancamento(*dm, 100);
  ASSERT_NE(l.JuroMensal, nullptr);
  EXPECT_GT(l.Valores.VlrJuro, Decimal());
  EXPECT_EQ(l.VlrPago, D("1000") + l.Valores.VlrJuro + l.Valores.VlrMulta);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFJUM")), 0);  // nothing written before the posting
  lancamentoBaixa::Baixa(*dm, l);
  EXPECT_GE(Int(QStringLiteral("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 100")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")),
                   l.Valores.VlrJuro.Valor());
}

// The movement window's "Baixa" button: the window made by its registered
// factory, "&Ok" pressed on the amount it proposes, writes the title off on
// one bank movement; a short payment answered as pending keeps the rest as
// a new open title, an excess answered as change is handed back.
TEST_P(WriteoffPost, JanelaDaMovimentacaoGrava) {
  RegistraBaixa();
  Titulo(100, 100);
  Titulo(101, 100);
  auto abre = [](qint64 nuFin) {
    auto* j = qobject_cast<TfrmBaixa*>(ui::CriaPorNome(TfrmMovFinFilho::ClasseBaixa(), nullptr));
    EXPECT_TRUE(j);
    j->setProperty("NUFIN", nuFin);
    return std::unique_ptr<TfrmBaixa>(j);
  };
  {
    auto j = abre(100);
    QString erro;
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
      b.btnOK->click();
      if (b.isVisible()) {
        erro = script.script.Texts().join(QLatin1Char('|'));
        b.reject();
      }
    });
    EXPECT_EQ(j->exec(), ui::mrOk) << erro.toStdString();
  }
  const qint64 nuBco = Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL"));
  EXPECT_EQ(nuBco, Int(QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'TGFMBC'")));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = %1").arg(nuBco)), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP FROM TGFMBC WHERE NUBCO = %1").arg(nuBco)), 1);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100")), 100);
  // 60.00 of 100.00, the rest kept pending through the window's question.
  {
    auto j = abre(101);
    TRespostasBaixa r;
    r.ValorBaixa = D("60");
    r.ConsiderarDesconto = false;
    j->Respostas = r;
    EXPECT_EQ(j->exec(), ui::mrOk);
    EXPECT_GT(j->NuFinPendente, 0);
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE DHBAIXA IS NULL AND NUFIN = %1").arg(j->NuFinPendente)),
                     40);
  }
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 101 AND DHBAIXA IS NOT NULL")), 60);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 101)")), 60);
  // 120.00 on 100.00, the excess handed back as change as the window answered.
  Titulo(102, 100);
  {
    auto j = abre(102);
    TRespostasBaixa r;
    r.ValorBaixa = D("120");
    r.Excesso = TJurosTroco::Troco;
    j->Respostas = r;
    EXPECT_EQ(j->exec(), ui::mrOk);
  }
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 102 AND DHBAIXA IS NOT NULL")), 100);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRCHEQUE FROM TGFFIN WHERE NUFIN = 102")), 120);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 102")), 0);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 102)")), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 3);
  // A withheld-tax mark ticked in the window is what the posting writes:
  // 100.00 with 10.00 of IRRF withheld pays 90.00.
  Titulo(103, 100, {{"VLRIRF", 10}, {"IRFRETIDO", "N"}});
  {
    auto j = abre(103);
    QString erro;
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
      b.chkIRFRetido->click();
      b.btnOK->click();
      if (b.isVisible()) {
        erro = script.script.Texts().join(QLatin1Char('|'));
        b.reject();
      }
    });
    EXPECT_EQ(j->exec(), ui::mrOk) << erro.toStdString();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT IRFRETIDO FROM TGFFIN WHERE NUFIN = 103")).toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = (SELECT NUBCO FROM TGFFIN WHERE NUFIN = 103)")), 90);
  ui::RemoveClasse(TfrmMovFinFilho::ClasseBaixa());
}

// "Por &Produto" on a title of a stock note: a cancelled choice is
// "Cancelado a pedido do usuário." with nothing written and the window
// open; the products chosen become the amount paid and their receipts are
// written with the write-off. "Outros &Impostos" shows the title's other
// taxes, their total and the amount due again.
TEST_P(WriteoffPost, BotoesPorProdutoEOutrosImpostos) {
  Parametro(QStringLiteral("FINBXPROD"), {{QStringLiteral("LOGICO"), "S"}});
  for (int p : {1, 2}) Insere(QStringLiteral("TGFPRO"), {{"CODPROD", 800 + p}, {"DESCRPROD", QStringLiteral("ITEM %1").arg(p)}});
  Insere(QStringLiteral("TGFCAB"), {{"NUNOTA", 50}, {"CODEMP", 1}, {"CODTIPOPER", 900}, {"DHTIPOPER", DtHr(2020, 1, 1)},
                                    {"VLRNOTA", 100}});
  int seq = 0;
  for (const auto& [prod, valor] : {std::pair{801, 60.0}, std::pair{802, 40.0}})
    Insere(QStringLiteral("TGFITE"), {{"NUNOTA", 50}, {"SEQUENCIA", ++seq}, {"CODEMP", 1}, {"CODPROD", prod},
                                      {"CODLOCALORIG", 0}, {"CONTROLE", " "}, {"QTDNEG", 1}, {"VLRUNIT", valor},
                                      {"VLRTOT", valor}});
  Titulo(100, 100, {{"ORIGEM", "E"}, {"NUNOTA", 50}});
  QString cancelado, impostos;
  Decimal comImpostos;
  bool visivel = false, habilitado = false;
  int produtos = 0;
  auto escolhe = dvtest::QuandoModal<TfrmBaixaProduto>([&](TfrmBaixaProduto& p) {
    if (++produtos == 1) {
      p.reject();
      return;
    }
    for (p.memItens->First(); !p.memItens->Eof(); p.memItens->Next()) {
      p.memItens->Edit();
      p.memItens->FieldByName(QStringLiteral("SELECAO")).SetAsString(QStringLiteral("S"));
      p.memItens->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(p.memItens->FieldByName(QStringLiteral("VLRTOT")).AsFloat());
      p.memItens->Post();
    }
    p.btnOK->click();
  });
  int vezesImpostos = 0;
  auto mostra = dvtest::QuandoModal<TfrmOutrosImpostosFin>([&](TfrmOutrosImpostosFin& f) {
    // A tax row as the user adds it, then taken away.
    if (++vezesImpostos == 1) Exec(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, TIPIMP, BASE, VALOR, ALIQUOTA, DIGITADO) VALUES (100, 1, -1, 100, 10, 10, 'S')"));
    f.reject();
  });
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    visivel = b.btnBaixaProduto->isVisible();
    habilitado = b.btnOutrosImpostos->isEnabled();
    b.DefineValorBaixa(D("70"));  // typed, then put back to the amount due
    b.btnOutrosImpostos->click();
    impostos = b.calOutrosImps->text();
    comImpostos = Decimal::De(b.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()).Arredonda(2);
    Exec(QStringLiteral("DELETE FROM TGFIMF"));
    mostra->start(10);
    b.btnOutrosImpostos->click();
    b.btnBaixaProduto->click();  // cancelled
    cancelado = script.script.Texts().join(QLatin1Char('|'));
    escolhe->start(10);
    b.btnBaixaProduto->click();  // both products, whole
    if (b.isVisible()) b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrOk) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(visivel);
  EXPECT_TRUE(habilitado);
  EXPECT_EQ(impostos, QStringLiteral("-10.00"));
  EXPECT_EQ(comImpostos, D("100"));
  EXPECT_TRUE(cancelado.contains(QStringLiteral("Cancelado a pedido do usuário."))) << cancelado.toStdString();
  EXPECT_EQ(produtos, 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFREC WHERE NUFIN = 100")), 2);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRPAG FROM TGFREC WHERE NUFIN = 100 AND CODPROD = 801")), 60);
}

// The credit settings from the overpayment choice: "Preferências..." beside
// the credit opens them with each code's name; a TOP that is not a
// financial one is refused and nothing saved; the codes saved are the
// ones the credit reads.
TEST_P(WriteoffPost, PreferenciasDoCreditoPelaEscolhaDoExcesso) {
  Insere(QStringLiteral("TGFNAT"), {{"CODNAT", 20}, {"DESCRNAT", "RECEITA DE VENDAS"}, {"ATIVA", "S"}, {"ANALITICA", "S"},
                                    {"CODNATPAI", 0}, {"GRAU", 1}});
  Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", 30}, {"DESCRCENCUS", "LOJA CENTRO"}, {"ANALITICO", "S"}});
  TOP(950, QStringLiteral("I"), {{"DESCROPER", "CREDITO DE CLIENTE"}});
  dm->SalvarConfiguracao(6, QStringLiteral("FINPCC"), {QStringLiteral("CodNat=20"), QStringLiteral("Outra=7")});
  TfilJurosTroco escolha;
  EXPECT_FALSE(escolha.btnPreferencias);
  escolha.AdicionaCreditoCompensar();
  ASSERT_TRUE(escolha.btnPreferencias);
  EXPECT_EQ(escolha.btnPreferencias->text(), QStringLiteral("Preferências..."));
  QString nome, recusa;
  bool aberta = false;
  auto t = dvtest::QuandoModal<TfrmPrefCredito>([&](TfrmPrefCredito& p) {
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Preferências para Crédito a Compensar"));
    EXPECT_EQ(p.pesNatureza->Text(), QStringLiteral("20"));
    nome = p.pesNatureza->ComboLookup()->Texto();
    p.memPref->Edit();
    p.memPref->FieldByName(QStringLiteral("CODCENCUS")).SetAsInteger(30);
    p.memPref->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(900);  // a receipt TOP
    p.memPref->Post();
    recusa = dvtest::MensagemDe([&] { p.btnOKClick(); });
    aberta = p.isVisible();
    p.memPref->Edit();
    p.memPref->FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(950);
    p.memPref->Post();
    EXPECT_EQ(p.pesTOP->ComboLookup()->Texto(), QStringLiteral("CREDITO DE CLIENTE"));
    EXPECT_EQ(p.pesCentro->ComboLookup()->Texto(), QStringLiteral("LOJA CENTRO"));
    dvtest::Foto(p, QStringLiteral("preferencias_credito.png"));
    p.btnOK->click();
  });
  escolha.show();
  escolha.btnPreferencias->click();
  EXPECT_EQ(nome, QStringLiteral("RECEITA DE VENDAS"));
  EXPECT_EQ(recusa, QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
  EXPECT_TRUE(aberta);
  QStringList linhas;
  dm->CarregarConfiguracao(6, QStringLiteral("FINPCC"), linhas);
  EXPECT_TRUE(linhas.contains(QStringLiteral("Outra=7")));
  const auto pref = creditoCompensar::CarregaPreferenciasCredito(*dm, 6, dm->DataServidor());
  EXPECT_EQ(pref.CodNat, 20);
  EXPECT_EQ(pref.CodCenCus, 30);
  EXPECT_EQ(pref.CodTop, 950);
  EXPECT_EQ(pref.CodProj, 0);
}

// Two workstations on the same rows (PostgreSQL).
class WriteoffPostEstacoes : public WriteoffPost {
 protected:
  void Usuario() {
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA6', :I)"),
         {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"))}}});
  }
};

// Both write the one title off: one succeeds, the other is refused as
// changed by another user, and nothing of its attempt stays.
TEST_P(WriteoffPostEstacoes, DuasBaixasDoMesmoTitulo) {
  Usuario();
  Titulo(100, 100);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                      QStringLiteral("BaixaTitulo"), {{"100"}, {"100"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0, recusadas = 0;
  for (const auto& e : r) {
    if (e.codigo == 0 && e.saida.trimmed() == QLatin1String("ok")) ++ok;
    if (e.codigo == 1 && e.erro.contains(lancamentoBaixa::MsgOutroUsuario())) ++recusadas;
  }
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusadas, 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100")),
            Int(QStringLiteral("SELECT NUBCO FROM TGFMBC")));
}

// A window open on the title while another workstation writes it off
// through its own window: this window's "&Ok" is refused as changed by
// another user, stays open, and nothing of its attempt stays.
TEST_P(WriteoffPostEstacoes, JanelaAbertaEnquantoOutraBaixa) {
  Usuario();
  Titulo(100, 100);
  QString mensagem, saida;
  bool aberta = false;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                        QStringLiteral("BaixaJanela"), {{"100"}}, 120000);
    if (!r.empty()) saida = r[0].codigo == 0 ? r[0].saida.trimmed() : r[0].erro;
    mensagem = dvtest::MensagemDe([&] { b.btnOKClick(); });
    aberta = b.isVisible();
    b.reject();
  });
  TfrmBaixa j;
  j.ConfiguraBaixaIndividual();
  EXPECT_EQ(j.BaixaTitulo(100), ui::mrCancel);
  EXPECT_EQ(saida, QStringLiteral("ok"));
  EXPECT_EQ(mensagem, lancamentoBaixa::MsgOutroUsuario());
  EXPECT_TRUE(aberta);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100")), Int(QStringLiteral("SELECT NUBCO FROM TGFMBC")));
}

// Both authenticate at once: every number once.
TEST_P(WriteoffPostEstacoes, AutenticacoesSimultaneasNumerosDistintos) {
  Usuario();
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "AUTENTICA"}, {"CODUSU", 6}, {"LOGICO", "S"}, {"INTEIRO", 100}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                      QStringLiteral("Autentica"), {{"6", "25"}, {"6", "25"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QSet<QString> numeros;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    for (const QString& n : e.saida.trimmed().split(QLatin1Char(','))) numeros.insert(n);
  }
  EXPECT_EQ(numeros.size(), 50);
  EXPECT_EQ(Int(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'AUTENTICA' AND CODUSU = 6")), 150);
}

DV_DB_TEST_SUITE_POSTGRES(WriteoffPostEstacoes);

// One title in two users' hands: each holds the title before either saves
// (a barrier between read and write), on both engines.
class TitulosDoisUsuarios : public WriteoffPostEstacoes {
 protected:
  std::vector<dvtest::ResultadoEstacao> Roda(const std::vector<QStringList>& args) {
    Usuario();
    dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
    auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                             QStringLiteral("Um"), args, 180000);
    for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    return r;
  }
  static QString Saida(const dvtest::ResultadoEstacao& e) { return e.saida.trimmed(); }
  // What the movement window shows when its save or delete loses to another
  // user's.
  inline static const QString kEdicaoRecusada =
      QStringLiteral("recusado: Não é possível editar pois outro usuário já alterou o registro.");
  inline static const QString kExclusaoRecusada =
      QStringLiteral("recusado: Este lançamento já foi baixado.\rNão pode ser excluído.");
};

// Two users change the amount: the first stores, the second is told
// another user changed the title; the first's amount stays.
TEST_P(TitulosDoisUsuarios, TituloAlteradoPorDois) {
  Titulo(70, 100);
  const auto r = Roda({{"EditaTitulo", "70", "120"}, {"EditaTitulo", "70", "150"}});
  ASSERT_EQ(r.size(), 2u);
  const int ok = Saida(r[0]) == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(Saida(r[ok]), QStringLiteral("ok"));
  EXPECT_EQ(Saida(r[1 - ok]), kEdicaoRecusada);
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 70")), ok == 0 ? 120 : 150);
}

// A title deleted in the movement window while another user writes it off,
// both held after their read: whichever stores first, the other is refused
// with its text; the title is either written off with its bank movement or
// gone with none. The title belongs to no note (the movement window deletes
// only such titles).
TEST_P(TitulosDoisUsuarios, TituloExcluidoEnquantoOutroBaixa) {
  Titulo(100, 100, {{"NUNOTA", QVariant()}});
  const auto r = Roda({{"BaixaTitulo", "100"}, {"ExcluiTitulo", "100"}});
  ASSERT_EQ(r.size(), 2u);
  const bool baixou = Saida(r[0]) == QLatin1String("ok");
  if (baixou) {
    EXPECT_EQ(Saida(r[1]), kExclusaoRecusada);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 100 AND DHBAIXA IS NOT NULL")), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
    EXPECT_EQ(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 100")), Int(QStringLiteral("SELECT NUBCO FROM TGFMBC")));
  } else {
    EXPECT_EQ(Saida(r[0]), QStringLiteral("recusado: ") + lancamentoBaixa::MsgOutroUsuario());
    EXPECT_EQ(Saida(r[1]), QStringLiteral("ok"));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  }
}

// A write-off and an edit of the amount at once: whichever stores first,
// the other is refused; the title is either written off at its amount or
// open at the new one.
TEST_P(TitulosDoisUsuarios, BaixaEnquantoOutroAltera) {
  Titulo(100, 100);
  const auto s = Roda({{"BaixaTitulo", "100"}, {"EditaTitulo", "100", "150"}});
  ASSERT_EQ(s.size(), 2u);
  const bool baixou = Saida(s[0]) == QLatin1String("ok");
  EXPECT_NE(baixou, Saida(s[1]) == QLatin1String("ok")) << Saida(s[0]).toStdString() << " / " << Saida(s[1]).toStdString();
  if (baixou)
    EXPECT_EQ(Saida(s[1]), kEdicaoRecusada);
  else
    EXPECT_EQ(Saida(s[0]), QStringLiteral("recusado: ") + lancamentoBaixa::MsgOutroUsuario());
  if (baixou) {
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100")), 100);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
  } else {
    EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100")), 150);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  }
}

DV_DB_TEST_SUITE(TitulosDoisUsuarios);


// A payment with several rows beyond what is due, the surplus taken as
// credit: the row that crosses what is due keeps only its part and hands the
// rest back, the rows after it are credits of their own, and the value
// columns still add up to the title's whatever the earlier rows rounded.
TEST(WriteoffFeaturesVariosTitulos, DistribuicaoComCredito) {
  using lancamentoBaixa::TValoresLinha;
  struct Caso {
    const char* nome;
    std::vector<const char*> pagos;  // the first row is the title's own
    std::vector<const char*> baixas, desdobs;
    std::vector<int> marcas;
    const char* sobra;
  };
  const std::vector<Caso> casos{
      {"adicional cruza", {"60", "50"}, {"60", "40"}, {"60", "40"}, {0, -2}, "10"},
      {"adicional depois", {"60", "50", "5"}, {"60", "40", "5"}, {"60", "40", "5"}, {0, -2, -3}, "10"},
      {"principal cruza", {"120", "10"}, {"100", "10"}, {"100", "10"}, {-1, -3}, "20"},
      {"exato", {"70", "30"}, {"70", "30"}, {"70", "30"}, {0, 0}, "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TValoresLinha titulo;
    titulo.VlrDesdob = titulo.VlrProv = titulo.VlrBaixa = D("100");
    std::vector<TValoresLinha> linhas(c.pagos.size());
    for (size_t i = 0; i < linhas.size(); ++i) linhas[i].VlrBaixa = D(c.pagos[i]);
    linhas.front().Principal = true;
    Decimal sobra;
    lancamentoBaixa::DistribuiPagamentoComCredito(titulo, {}, linhas, sobra);
    EXPECT_EQ(sobra, D(c.sobra));
    for (size_t i = 0; i < linhas.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(linhas[i].VlrBaixa, D(c.baixas[i]));
      EXPECT_EQ(linhas[i].VlrDesdob, D(c.desdobs[i]));
      EXPECT_EQ(linhas[i].VlrCheque, D(c.pagos[i]));
      EXPECT_EQ(linhas[i].NuCompens, c.marcas[i]);
    }
  }

  // Rounding rests: 33.33 + 33.33 + 40.00 for a title of 90.00 with 10.00 of
  // interest; the third row crosses and closes every column.
  TValoresLinha titulo;
  titulo.VlrDesdob = titulo.VlrProv = D("90");
  titulo.VlrBaixa = D("100");
  titulo.Col[lancamentoBaixa::VlrJuro] = D("10");
  std::vector<TValoresLinha> linhas(3);
  linhas[0].Principal = true;
  linhas[0].VlrBaixa = linhas[1].VlrBaixa = D("33.33");
  linhas[2].VlrBaixa = D("40");
  Decimal sobra;
  lancamentoBaixa::DistribuiPagamentoComCredito(titulo, {}, linhas, sobra);
  ConfereSomas(linhas, "90", "10", "90", "100");
  EXPECT_EQ(linhas[2].Col[lancamentoBaixa::VlrJuro], D("3.34"));
  EXPECT_EQ(linhas[2].NuCompens, lancamentoBaixa::CruzaAdicional);
  EXPECT_EQ(sobra, D("6.66"));

  // A negative payment row is refused.
  linhas.assign(2, {});
  linhas[0].Principal = true;
  linhas[0].VlrBaixa = D("100");
  linhas[1].VlrBaixa = D("-5");
  titulo.Col = {};
  titulo.VlrDesdob = titulo.VlrProv = D("100");
  EXPECT_EQ(dvtest::MensagemDe([&] { lancamentoBaixa::DistribuiPagamentoComCredito(titulo, {}, linhas, sobra); }),
            QStringLiteral("Valor da Baixa não pode ser menor que zero.\r\n"
                           "Verifique os valores digitados em pagamento com vários títulos."));
}

// The cheque band typed into a row's history, the row checks and who may
// enter the mode.
TEST(WriteoffFeaturesVariosTitulos, BandaELinhas) {
  const QString banda = QStringLiteral("<23712345<0180001234>123456789012:");
  ASSERT_EQ(banda.size(), 34);
  const auto lida = lancamentoBaixa::BandaNoHistorico(banda);
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->NossoNum, QStringLiteral("000123"));
  EXPECT_EQ(lida->CodBco, 237);
  for (const QString& outro : {banda.left(33), banda + QLatin1Char('9'), QStringLiteral("x") + banda.mid(1),
                               banda.left(20) + QLatin1Char('<') + banda.mid(21), QStringLiteral("<2A7") + banda.mid(4)})
    EXPECT_FALSE(lancamentoBaixa::BandaNoHistorico(outro)) << qPrintable(outro);

  const QString negativo = QStringLiteral("Valor do desdobramento não pode ficar negativo.");
  struct Linha {
    const char* valor;
    const char* historico;
    bool aceita;
  };
  for (const Linha& l : {Linha{"-1", "TROCO", true}, Linha{"-1", "troco", false}, Linha{"-1", "PAGAMENTO", false},
                         Linha{"0", "PAGAMENTO", true}, Linha{"5", "", true}}) {
    const QString erro =
        dvtest::MensagemDe([&] { lancamentoBaixa::ConfereLinhaPagamento(D(l.valor), QLatin1String(l.historico)); });
    EXPECT_EQ(erro, l.aceita ? QString() : negativo) << l.valor << l.historico;
  }
  EXPECT_EQ(dvtest::MensagemDe([] { lancamentoBaixa::ConfereExclusaoPagamento(10, 10); }),
            QStringLiteral("O Título original não pode ser excluído."));
  EXPECT_EQ(dvtest::MensagemDe([] { lancamentoBaixa::ConfereExclusaoPagamento(0, 10); }), QString());

  const TDateTime venc = os::EncodeDate(2026, 3, 10);
  const QString indice = QStringLiteral(
      "A Moeda informada no título está configurada como Índice (Configurações » Cadastros » Valores de Moedas). "
      "Para pagamento de vários títulos este tipo de moeda não é permitido.");
  const QString devolucao = QStringLiteral("Título gerado pela devolução de cheque.\r\nNão pode ser baixado com vários títulos.");
  struct Modo {
    bool devolucao, permitida;
    TDateTime baixa;
    int moeda;
    bool variavel;
    QString erro;
  };
  for (const Modo& m : {Modo{true, false, venc, 0, false, devolucao}, Modo{true, true, venc, 0, false, {}},
                        Modo{false, false, venc + 1.5, 3, false, indice}, Modo{false, false, venc + 0.75, 3, false, {}},
                        Modo{false, false, venc + 1, 3, true, {}}, Modo{false, false, venc + 1, 0, false, {}}}) {
    EXPECT_EQ(dvtest::MensagemDe([&] {
                lancamentoBaixa::ConfereVariosTitulos(m.devolucao, m.permitida, m.baixa, venc, m.moeda, m.variavel);
              }),
              m.erro);
  }
}

}  // namespace lancamentoBaixaTest
