// The write-off window over a late receivable: what it loads and proposes,
// how it recomputes as the date and values change, a failed recomputation
// keeping "&Ok" off, the two questions of the confirmation, the titles of a
// note written off one window each without a person, and a new bank.
#include <gtest/gtest.h>

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>

#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/componentes/TovGrade.h"
#include "pricing/dmEstComercial.h"
#include "base/datas.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmBaixa.h"
#include "finance/settlement/filJurosTroco.h"
#include "finance/settlement/frmPergDescPen.h"
#include "finance/titles/frmMovFinFilho.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace frmBaixaTest {

using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

// The window up to the hand-over: what it loads, computes and settles,
// without the posting (tested with the posting in lancamentoBaixa_test).
class SemGravar : public TfrmBaixa {
 public:
  using TfrmBaixa::TfrmBaixa;
  bool EfetivaBaixa() override { return true; }
};

class WriteoffValuesTela : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    hoje = dm->DataServidor();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE PONTUAL')");
    Exec("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, DESCRICAO, ATIVA, EXCLUSIVA, CODBCO) VALUES (1, 1, 'CAIXA GERAL', 'S', 'N', 0),"
         " (2, 1, 'BANCO A', 'S', 'S', 33), (3, 2, 'OUTRA EMPRESA', 'S', 'S', 0)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (500, '2026-01-01 00:00:00', 'R',"
         " 'BAIXA RECEITA', 'S'), (501, '2026-01-01 00:00:00', 'R', 'ACERTO RECEITA', 'S'), (600, '2026-01-01 00:00:00', 'G',"
         " 'BAIXA DESPESA', 'S')");
    Exec("INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (4, 'RECEBIMENTO', 1), (5, 'PAGAMENTO', -1)");
    // Fine 2 %, simple interest 0.1 % a day; the user may write off from
    // 60 days back.
    Exec("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET NUMDEC = 0.1 WHERE CHAVE = 'TAXADIAATRASO' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'JUROSIMPLES' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET INTEIRO = 60 WHERE CHAVE = 'DIASRETROACAO' AND CODUSU = 0");
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // A receivable of 1,000.00 of partner 50, due `atraso` days ago.
  void Titulo(qint64 nuFin, int atraso, const char* extras = "", const char* valores = "") {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUMDUPL, RECDESP, CODPARC, CODTIPOPER, DTNEG, DTVENC,"
                                   " DHMOV, VLRDESDOB, TIPMULTA, TIPJURO, CODTIPTIT, NOSSONUM%1) VALUES (:N, 1, 77, 0, 1, 50, 0,"
                                   " :V, :V, :H, 1000, '1', '1', 0, '000123456789'%2)")
                        .arg(QLatin1String(extras), QLatin1String(valores)),
                    {{QStringLiteral("N"), {nuFin}},
                     {QStringLiteral("V"), {os::ToQDate(hoje - atraso), db::FieldType::Date}},
                     {QStringLiteral("H"), {os::ToQDateTime(hoje - atraso), db::FieldType::DateTime}}});
  }
  Decimal V(TfrmBaixa& j, const char* campo) {
    return Decimal::De(j.queBaixa->FieldByName(QLatin1String(campo)).AsFloat()).ArredondaLonge(2);
  }
  // The write-off date moved as a person does it: enter, type, leave.
  void MudaData(TfrmBaixa& j, int diasAtras) {
    j.ediDTBaixaEnter();
    j.queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(hoje - diasAtras);
    j.ediDtBaixaChange();
  }
  int Linhas(const char* tabela) {
    return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tabela)).toInt();
  }
  TDateTime hoje = 0;
};

TEST_P(WriteoffValuesTela, CarregaPreparaERecalculaSemGravar) {
  Titulo(10, 20);
  SemGravar j;
  EXPECT_EQ(j.windowTitle(), QStringLiteral("Baixa - ") + os::DateToStr(hoje));
  bool visto = false;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    visto = true;
    // 20 days late: fine 2 % and simple interest 20 x 0.1 % of 1,000.00.
    EXPECT_EQ(V(b, "VLRMULTA"), Dc("20"));
    EXPECT_EQ(V(b, "VLRJURO"), Dc("20"));
    EXPECT_EQ(V(b, "VLRBAIXA"), Dc("1040"));
    EXPECT_EQ(b.ValorDevido, Dc("1040"));
    EXPECT_EQ(b.labAtraso->text(), QStringLiteral("Dias de Atraso: 20"));
    // The first write-off operation type by description, the company's
    // exclusive bank account, the receipt posting code, the partner's name
    // and the bank number's last nine digits.
    EXPECT_EQ(b.CodTipOperBaixa(), 501);
    EXPECT_EQ(b.labTOP->text(), QStringLiteral("ACERTO RECEITA"));
    EXPECT_EQ(b.labConta->text(), QStringLiteral("BANCO A"));
    EXPECT_EQ(b.CodEmpBaixa(), 1);
    EXPECT_EQ(b.ContaBaixa(), 2);
    EXPECT_EQ(b.CodLanc(), 4);
    EXPECT_EQ(b.Historico(), QStringLiteral("CLIENTE PONTUAL"));
    EXPECT_EQ(b.queMBC->FieldByName(QStringLiteral("NUMDOC")).AsInteger(), 123456789);
    EXPECT_TRUE(b.btnOK->isEnabled());
    dvtest::Foto(b, QStringLiteral("baixa_titulo_atrasado.png"));
    // Ten days on: 30 days late, and the notice of a date outside the
    // user's window (the date stays); then 5 days late.
    MudaData(b, -10);
    EXPECT_EQ(V(b, "VLRJURO"), Dc("30"));
    EXPECT_EQ(V(b, "VLRBAIXA"), Dc("1050"));
    EXPECT_EQ(script.script.Last().text, QStringLiteral("A data da baixa deve observar os parâmetros de \"Dias para Retroação\"\re"
                                                        " \"Dias para Lançamentos Futuros\"."));
    MudaData(b, 15);
    EXPECT_EQ(b.labAtraso->text(), QStringLiteral("Dias de Atraso: 5"));
    EXPECT_EQ(V(b, "VLRJURO"), Dc("5"));
    // A discount typed: the total follows.
    b.queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(100);
    b.ediVlrDescExit();
    EXPECT_EQ(V(b, "VLRBAIXA"), Dc("925"));
    // Withheld income tax, and the fine out of the note: the total follows.
    b.queBaixa->FieldByName(QStringLiteral("VLRIRF")).SetAsFloat(15);
    b.chkIRFRetido->click();
    EXPECT_EQ(b.queBaixa->FieldByName(QStringLiteral("IRFRETIDO")).AsString(), QStringLiteral("S"));
    EXPECT_EQ(V(b, "VLRBAIXA"), Dc("910"));
    emit b.cbxTipMulta->activated(1);
    EXPECT_EQ(b.queBaixa->FieldByName(QStringLiteral("TIPMULTA")).AsString(), QStringLiteral("2"));
    EXPECT_EQ(V(b, "VLRBAIXA"), Dc("890"));
    b.reject();
  });
  EXPECT_EQ(j.BaixaTitulo(10), ui::mrCancel);
  EXPECT_TRUE(visto);
  // Loading and recomputing wrote nothing.
  EXPECT_EQ(Linhas("TGFMBC"), 0);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COALESCE(VLRJURO, 0) + COALESCE(VLRDESC, 0) FROM TGFFIN WHERE NUFIN = 10"))
                .toDouble(),
            0.0);
  EXPECT_TRUE(dm->dba.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 10")).isNull());
}

TEST_P(WriteoffValuesTela, TituloSemBaixaEContaTravada) {
  Titulo(11, 0, ", DHBAIXA", ", :H");
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) VALUES (12, 1, 0, 50,"
       " '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 10)");
  struct Caso {
    qint64 nuFin;
  } casos[] = {{11}, {12}};  // written off; no direction
  for (const Caso& c : casos) {
    SemGravar j;
    EXPECT_EQ(j.BaixaTitulo(c.nuFin), ui::mrCancel) << c.nuFin;
    EXPECT_TRUE(j.queBaixa->IsEmpty());
    EXPECT_FALSE(j.SetupFeito);
  }
  // The user's own CONTAPADRAO row with LOGICO "N": its account, locked.
  dm->CodUsuLogado = 9;
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, LOGICO) VALUES ('CONTAPADRAO', 9, 'I', 1, 'N')");
  // Its title type's message is shown as it opens.
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, EXIBBAIX) VALUES (5, 'BOLETO', 'Confira o boleto no banco.')");
  Titulo(13, 3);
  Exec("UPDATE TGFFIN SET CODTIPTIT = 5 WHERE NUFIN = 13");
  TRespostasBaixa r;
  r.Confirma = false;
  SemGravar j;
  j.Respostas = r;
  EXPECT_EQ(j.BaixaTitulo(13), ui::mrCancel);
  EXPECT_TRUE(script.script.Texts().contains(QStringLiteral("Confira o boleto no banco.")));
  EXPECT_TRUE(j.ContaTravada);
  EXPECT_FALSE(j.ediConta->isEnabled());
  EXPECT_EQ(j.ContaPadrao, 1);
}

TEST_P(WriteoffValuesTela, DescontoObrigatorioQuebradoDeixaOkDesligado) {
  Titulo(20, 10);
  TRespostasBaixa r;
  r.Confirma = false;
  SemGravar j;
  j.Respostas = r;
  j.BaixaTitulo(20);
  ASSERT_TRUE(j.ValoresValidos);
  // A statement that is no single SELECT: refused, shown, "&Ok" off, the
  // table untouched.
  dmTGF().ParametrosFinanceiro.DescontoObrigatorio = QStringLiteral("UPDATE TGFFIN SET VLRDESC = 99");
  script.script.shown.clear();
  MudaData(j, 5);
  EXPECT_FALSE(j.ValoresValidos);
  EXPECT_FALSE(j.btnOK->isEnabled());
  EXPECT_TRUE(j.labErroValores->isVisibleTo(&j));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Desconto obrigatório (DESCOBRIG) deve ser uma única consulta SELECT."));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COALESCE(VLRDESC, 0) FROM TGFFIN WHERE NUFIN = 20")).toDouble(), 0.0);
  EXPECT_THROW(j.btnOKClick(), Exception);
  // A SELECT: the discount comes from it, the edit locks, "&Ok" is on again.
  dmTGF().ParametrosFinanceiro.DescontoObrigatorio = QStringLiteral("SELECT 12.5 FROM TSIEMP WHERE CODEMP = 1");
  MudaData(j, 4);
  EXPECT_TRUE(j.ValoresValidos);
  EXPECT_TRUE(j.btnOK->isEnabled());
  EXPECT_EQ(V(j, "VLRDESC"), Dc("12.5"));
  EXPECT_FALSE(j.ediVlrDesc->isEnabled());
}

// What a short payment and an excess become, answered without a window; the
// window writes nothing and hands over with what it settled.
TEST_P(WriteoffValuesTela, PagamentoCurtoEExcedente) {
  struct Caso {
    const char* nome;
    const char* pago;
    bool desconto;
    modelosBaixa::TJurosTroco::Escolha excesso;
    bool pendente;
    const char* baixa, *desc, *juro, *troco;
  } casos[] = {
      {"curto com pendência", "600", false, modelosBaixa::TJurosTroco::Juros, true, "600", "0", "10", "0"},
      {"curto como desconto", "600", true, modelosBaixa::TJurosTroco::Juros, false, "600", "430", "10", "0"},
      {"excedente como juros", "1100", false, modelosBaixa::TJurosTroco::Juros, false, "1100", "0", "80", "0"},
      {"excedente como troco", "1100", false, modelosBaixa::TJurosTroco::Troco, false, "1030", "0", "10", "70"},
  };
  qint64 nuFin = 30;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Titulo(++nuFin, 10);
    TRespostasBaixa r;
    r.ValorBaixa = Dc(c.pago);
    r.ConsiderarDesconto = c.desconto;
    r.Excesso = c.excesso;
    SemGravar j;
    j.Respostas = r;
    EXPECT_EQ(j.BaixaTitulo(nuFin), ui::mrOk);
    EXPECT_EQ(j.ValorAPagarFinal, Dc("1030"));
    EXPECT_EQ(j.ValorPago, Dc(c.pago));
    EXPECT_EQ(j.MantemPendente, c.pendente);
    EXPECT_EQ(V(j, "VLRBAIXA"), Dc(c.baixa));
    EXPECT_EQ(V(j, "VLRDESC"), Dc(c.desc));
    EXPECT_EQ(V(j, "VLRJURO"), Dc(c.juro));
    EXPECT_EQ(j.ValorTroco, Dc(c.troco));
  }
  EXPECT_EQ(Linhas("TGFMBC"), 0);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL")).toInt(), 0);
  // Refused before any question: the whole payment of a receivable.
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'BXINTEGRAL' AND CODUSU = 0");
  Titulo(40, 10);
  TRespostasBaixa r;
  r.ValorBaixa = Dc("600");
  SemGravar j;
  j.Respostas = r;
  EXPECT_THROW(j.BaixaTitulo(40), Exception);
}

// The Total typed in the window is what "&Ok" settles: 600,00 of 1.030,00
// left with Tab stays 600,00, and "&Ok" asks what the rest is (pending,
// here) instead of writing the amount due off; 1100,00 asks what the
// excess is; a negative total is refused with its message, not replaced.
TEST_P(WriteoffValuesTela, TotalDigitadoEOQueOOkLiquida) {
  struct Caso {
    const char* nome;
    const char* digitado;
    bool pendente;        // the rest becomes a pending title
    const char* pago;     // what the confirmation settled as paid
    const char* recusa;   // the refusal, when "&Ok" refuses the total
  } casos[] = {
      {"curto", "600,00", true, "600", ""},
      {"excedente", "1100,00", false, "1100", ""},
      {"negativo", "-5,00", false, "0", "Valor da Baixa não pode ser menor que zero."},
  };
  qint64 nuFin = 80;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Titulo(++nuFin, 10);
    Decimal aposTab;
    bool pendencia = false, excesso = false;
    auto pergunta = dvtest::QuandoModal<TfrmPergDescPen>([&](TfrmPergDescPen& p) {
      pendencia = true;
      p.rdbPendencia->setChecked(true);
      p.btnOK->click();
    });
    auto juros = dvtest::QuandoModal<TfilJurosTroco>([&](TfilJurosTroco& d) {
      excesso = true;
      d.btnOK->click();
    });
    script.script.shown.clear();
    auto janela = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
      // Typed and left as a person does it: the text, then leaving the edit.
      b.ediVlrBaixa->setFocus();
      EscreveNoEdit(b.ediVlrBaixa, QString::fromUtf8(c.digitado));
      // What Tab runs when the edit loses the focus.
      const QString recusaSaida = dvtest::MensagemDe([&] { b.ediVlrBaixa->Sair(); });
      EXPECT_TRUE(recusaSaida.isEmpty()) << recusaSaida.toStdString();
      aposTab = V(b, "VLRBAIXA");
      b.btnOK->click();
      QApplication::processEvents();
      if (b.isVisible()) b.reject();
    });
    SemGravar j;
    const int r = j.BaixaTitulo(nuFin);
    EXPECT_EQ(aposTab, Dc(c.pago[0] == '0' ? "-5" : c.pago));
    if (*c.recusa) {
      EXPECT_EQ(r, ui::mrCancel);
      EXPECT_TRUE(script.script.Texts().contains(QString::fromUtf8(c.recusa))) << script.script.Texts().join('|').toStdString();
      continue;
    }
    EXPECT_EQ(r, ui::mrOk);
    EXPECT_EQ(j.ValorPago, Dc(c.pago));
    EXPECT_EQ(j.MantemPendente, c.pendente);
    EXPECT_EQ(pendencia, c.pendente);
    EXPECT_EQ(excesso, !c.pendente);
  }
}

TEST_P(WriteoffValuesTela, ChecagensDoOk) {
  Titulo(50, 10);
  struct Caso {
    const char* nome;
    std::function<void(TfrmBaixa&)> muda;
    QString mensagem;
  } casos[] = {
      {"sem TOP", [](TfrmBaixa& j) { j.queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).Clear(); },
       QStringLiteral("A TOP para a baixa deve ser informada !")},
      {"TOP de despesa", [](TfrmBaixa& j) { j.queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).SetAsInteger(600); },
       QStringLiteral("A TOP não está ativa !")},
      {"sem conta", [](TfrmBaixa& j) { j.queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).Clear(); },
       QStringLiteral("A conta deve ser informada!")},
      {"conta de outra empresa", [](TfrmBaixa& j) { j.queMBC->FieldByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(3); },
       QStringLiteral("A conta informada não existe no banco de dados!\nVerifique a empresa da baixa.")},
      {"fora da janela de datas",
       [this](TfrmBaixa& j) { j.queBaixa->FieldByName(QStringLiteral("DHBAIXA")).SetAsDateTime(hoje + 3); },
       QStringLiteral("Data da baixa fora do período permitido !")},
      {"valor negativo", [](TfrmBaixa& j) { j.queBaixa->FieldByName(QStringLiteral("VLRBAIXA")).SetAsFloat(-1); },
       QStringLiteral("Valor da Baixa não pode ser menor que zero.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QString mensagem;
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& j) {
      c.muda(j);
      try {
        j.btnOKClick();
      } catch (const Exception& e) {
        mensagem = e.Message();
      }
      j.reject();
    });
    SemGravar j;
    EXPECT_EQ(j.BaixaTitulo(50), ui::mrCancel);
    EXPECT_EQ(mensagem, c.mensagem);
  }
}

TEST_P(WriteoffValuesTela, TitulosDaNotaUmaJanelaCada) {
  Exec("INSERT INTO TGFPPG (CODTIPVENDA, SEQUENCIA, BAIXA) VALUES (7, 1, 'S'), (7, 2, 'N'), (7, 3, 'S')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, CODTIPVENDA, DTNEG, TIPMOV) VALUES (900, 1, 50,"
       " 0, '2026-01-01 00:00:00', 7, '2026-01-01', 'V')");
  for (int s : {1, 2, 3}) {
    Titulo(60 + s, 0, ", NUNOTA, SEQUENCIA", s == 3 ? ", 900, -3" : (s == 1 ? ", 900, 1" : ", 900, 2"));
  }
  Titulo(64, 0, ", NUNOTA, SEQUENCIA, PROVISAO", ", 900, 1, 'S'");  // a provision: never
  EXPECT_EQ(TitulosBaixaNota(900), (QList<qint64>{61, 63}));
  EXPECT_TRUE(TitulosBaixaNota(901).isEmpty());
  TRespostasBaixa r;
  int janelas = 0;
  auto conta = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) { ++janelas; b.reject(); });
  // Every window comes from the one factory, with the caller's transaction flag.
  QList<qint64> feitas;
  const TFabricaBaixa original = FabricaBaixa();
  FabricaBaixa() = [&](QWidget* pai) {
    auto* b = new SemGravar(pai);
    QObject::connect(b, &QDialog::finished, [b, &feitas](int) {
      if (!b->DonoTransacao) feitas << b->queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger();
    });
    return b;
  };
  EXPECT_EQ(BaixaTitulosNota(900, false, &r), 2);
  FabricaBaixa() = original;
  EXPECT_EQ(feitas, (QList<qint64>{61, 63}));
  EXPECT_EQ(janelas, 0);  // answered: no window shown
  EXPECT_EQ(Linhas("TGFMBC"), 0);
  // Cancelled windows do not stop the loop; a refusal does.
  r.Confirma = false;
  EXPECT_EQ(BaixaTitulosNota(900, true, &r), 0);
  r.Confirma = true;
  r.ValorBaixa = Dc("-5");
  EXPECT_THROW(BaixaTitulosNota(900, true, &r), Exception);
}

TEST_P(WriteoffValuesTela, BancoNovoPeloNome) {
  Titulo(70, 0);
  TRespostasBaixa r;
  r.Confirma = false;
  SemGravar j;
  j.Respostas = r;
  j.BaixaTitulo(70);
  script.script.PushText(QStringLiteral("BANCO DO INTERIOR PAULISTA SA"));
  EXPECT_TRUE(j.comBancoNotInList(901));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Informe o Nome do banco:"));
  EXPECT_EQ(script.script.Last().caption, QStringLiteral("Banco Inexistente"));
  ASSERT_TRUE(j.quelTSIBco->Locate({QStringLiteral("CODBCO")}, {901}));
  EXPECT_EQ(j.quelTSIBco->FieldByName(QStringLiteral("NOMEBCO")).AsString(), QStringLiteral("BANCO DO INTERIOR PAULISTA SA"));
  // Written at once, its abbreviation cut to the column.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ABREVIATURA FROM TSIBCO WHERE CODBCO = 901")).toString(),
            QStringLiteral("BANCO DO I"));
  // A blank name: refused.
  script.script.PushText(QStringLiteral("  "));
  EXPECT_FALSE(j.comBancoNotInList(902));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Banco inválido!"));
}

TEST_P(WriteoffValuesTela, BotaoDaMovimentacaoAbreAJanela) {
  RegistraBaixa();
  EXPECT_TRUE(ui::ClasseRegistrada(TfrmMovFinFilho::ClasseBaixa()));
  Titulo(80, 2);
  QWidget* w = ui::CriaPorNome(TfrmMovFinFilho::ClasseBaixa(), nullptr);
  auto* j = qobject_cast<TfrmBaixa*>(w);
  ASSERT_TRUE(j);
  j->setProperty("NUFIN", 80);
  bool visto = false;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& b) {
    visto = b.SetupFeito && b.queBaixa->FieldByName(QStringLiteral("NUFIN")).AsInteger() == 80;
    b.reject();
  });
  EXPECT_EQ(j->exec(), ui::mrCancel);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(j->DataMovimento);
  delete j;
  ui::RemoveClasse(TfrmMovFinFilho::ClasseBaixa());
}

// A title in a currency of variable quote takes the quote of its
// negotiation date and of the write-off date; without a quote at the
// write-off date the title is not prepared.
TEST_P(WriteoffValuesTela, CotacoesDaMoedaVariavel) {
  RegistroDmEst::Registra([this] { return new TDmEstComercial(*dm); });
  Exec("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (4, 'DOLAR', 'V')");
  Exec("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (4, :N, 5), (4, :H, 5.5)",
       {{QStringLiteral("N"), {os::ToQDate(hoje - 10), db::FieldType::Date}},
        {QStringLiteral("H"), {os::ToQDate(hoje), db::FieldType::Date}}});
  Titulo(90, 10, ", CODMOEDA", ", 4");
  TRespostasBaixa r;
  r.Confirma = false;
  {
    SemGravar j;
    j.Respostas = r;
    j.BaixaTitulo(90);
    EXPECT_EQ(Decimal::De(j.queBaixa->FieldByName(QStringLiteral("VLRMOEDA")).AsFloat()).ArredondaLonge(4), Dc("5"));
    EXPECT_EQ(Decimal::De(j.queBaixa->FieldByName(QStringLiteral("VLRMOEDABAIXA")).AsFloat()).ArredondaLonge(4), Dc("5.5"));
  }
  Exec("DELETE FROM TSICOT WHERE DTMOV > :N", {{QStringLiteral("N"), {os::ToQDate(hoje - 10), db::FieldType::Date}}});
  Exec("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (4, :N, 0)", {{QStringLiteral("N"), {os::ToQDate(hoje), db::FieldType::Date}}});
  SemGravar j;
  j.Respostas = r;
  try {
    j.BaixaTitulo(90);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Valor para conversão de moeda na data \"%1\" não foi encontrado.").arg(os::DateToStr(hoje)));
  }
  RegistroDmEst::Registra(nullptr);
}

// A payable whose partner's month has a monthly-base tax: the window shows
// the tax of this write-off and takes it from the amount due, computed again
// for a typed discount, and keeps none of it in the database.
TEST_P(WriteoffValuesTela, ImpostosMensaisSemGravar) {
  Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) VALUES (10, 'MENSAL', 'S', 'S', 5000, 'S')");
  Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)");
  // 3,000.00 of the partner settled this month; 2,500.00 open.
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODTIPOPER, DTNEG, DTVENC, DHMOV, VLRDESDOB, DHBAIXA, NUBCO)"
       " VALUES (1, 1, -1, 50, 7, :D, :D, :H, 3000, :B, 1), (2, 1, -1, 50, 7, :D, :D, :H, 2500, NULL, NULL)",
       {{QStringLiteral("D"), {os::ToQDate(hoje), db::FieldType::Date}},
        {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
        {QStringLiteral("B"), {os::ToQDateTime(PrimeiroDiaMes(hoje) + 0.5), db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (1, 1, :H, -1, 3000)",
       {{QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}}});
  bool visto = false;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& j) {
    visto = true;
    // 1.5 % of 5,500.00.
    EXPECT_TRUE(j.MensaisCalculados);
    EXPECT_EQ(j.ImpostosMensais, Dc("-82.5"));
    EXPECT_EQ(j.ediOutrosImpMensais->text(), QStringLiteral("-82,50"));
    EXPECT_EQ(j.ValorDevido, Dc("2417.5"));
    EXPECT_EQ(V(j, "VLRBAIXA"), Dc("2417.5"));
    EXPECT_EQ(Linhas("TGFIMF"), 0);
    // A discount of 500.00: computed again with the change.
    j.queBaixa->FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(500);
    j.ediVlrDescExit();
    EXPECT_EQ(j.AjusteDesconto, Dc("-500"));
    EXPECT_EQ(j.ImpostosMensais, Dc("-75"));  // 1.5 % of 5,000.00
    EXPECT_EQ(j.ValorDevido, Dc("2000") + j.ImpostosMensais);
    j.reject();
  });
  SemGravar j;
  j.BaixaTitulo(2);
  EXPECT_TRUE(visto);
  EXPECT_EQ(Linhas("TGFIMF"), 0);
}

// The title's own operation type allows only 500 among the write-off types
// and refuses 501: the window offers 500 and refuses 501 at "&Ok".
TEST_P(WriteoffValuesTela, RestricaoDaTOPDoTitulo) {
  Exec("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (100, 'N', 'D', 501), (100, 'S', 'D', 500)");
  Titulo(96, 0);
  Exec("UPDATE TGFFIN SET CODTIPOPER = 100 WHERE NUFIN = 96");
  QString mensagem;
  int oferecida = 0, linhas = 0;
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& j) {
    oferecida = j.CodTipOperBaixa();
    linhas = j.queTOP->RecordCount();
    j.queBaixa->FieldByName(QStringLiteral("CODTIPOPERBAIXA")).SetAsInteger(501);
    try {
      j.btnOKClick();
    } catch (const Exception& e) {
      mensagem = e.Message();
    }
    j.reject();
  });
  SemGravar j;
  j.BaixaTitulo(96);
  EXPECT_EQ(oferecida, 500);
  EXPECT_EQ(linhas, 1);
  EXPECT_EQ(mensagem, QStringLiteral("A TOP não está ativa !"));
}

// A short payment fills the partial write-off table of the title's typed
// other taxes: half the value pays half of a proportional tax.
TEST_P(WriteoffValuesTela, TabelaDaBaixaParcial) {
  Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, IMPBAIXAPARCIAL, CALCBASEMENSAL) VALUES (1, 'PROPORCIONAL', 'P', 'N')");
  Titulo(97, 0);
  Exec("INSERT INTO TGFIMF (NUFIN, CODIMP, VALOR, TIPIMP, DIGITADO) VALUES (97, 1, 100, 1, 'S')");
  TRespostasBaixa r;
  r.ValorBaixa = Dc("550");
  SemGravar j;
  j.Respostas = r;
  EXPECT_EQ(j.BaixaTitulo(97), ui::mrOk);
  EXPECT_TRUE(j.MantemPendente);
  EXPECT_EQ(j.ValorAPagarFinal, Dc("1050"));
  db::MemoryTable& t = *j.RxImpBaixaParcial;
  ASSERT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName(QStringLiteral("IMPBAIXAPARCIAL")).AsString(), QStringLiteral("P"));
  EXPECT_EQ(Decimal::De(t.FieldByName(QStringLiteral("VALOR")).AsFloat()).ArredondaLonge(2), Dc("50"));
  EXPECT_EQ(Decimal::De(t.FieldByName(QStringLiteral("VLRPENDENTE")).AsFloat()).ArredondaLonge(2), Dc("50"));
}

// The title grid keeps the user's order of its columns from one window to
// the next.
TEST_P(WriteoffValuesTela, GradeGuardaAOrdemDoUsuario) {
  Titulo(95, 0);
  auto colunas = [](TfrmBaixa& j) {
    auto* g = static_cast<TTovGrade*>(j.GridTitulos);
    QStringList r;
    for (int v = 0; v < g->horizontalHeader()->count(); ++v)
      r << g->Modelo()->FieldAt(g->horizontalHeader()->logicalIndex(v))->FieldName();
    return r;
  };
  QStringList primeira, segunda;
  {
    auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& j) {
      primeira = colunas(j);
      j.GridTitulos->horizontalHeader()->moveSection(3, 0);
      j.reject();
    });
    SemGravar j;
    j.BaixaTitulo(95);
  }
  auto t = dvtest::QuandoModal<TfrmBaixa>([&](TfrmBaixa& j) {
    segunda = colunas(j);
    j.reject();
  });
  SemGravar j;
  j.BaixaTitulo(95);
  EXPECT_EQ(primeira, (QStringList{"NOSSONUM", "CODTIPTIT", "VLRBAIXA", "HISTORICO"}));
  EXPECT_EQ(segunda, (QStringList{"HISTORICO", "NOSSONUM", "CODTIPTIT", "VLRBAIXA"}));
}

DV_DB_TEST_SUITE(WriteoffValuesTela);

}  // namespace frmBaixaTest
