// The header's checks before a confirmation, driven offscreen on both
// engines: the monthly withholding taken off once whatever the attempts, the
// items following a TOP change (reserved, turned into exits, or the TOP kept
// when their stock refuses), the numbering in one transaction with the
// counter, the stock liberation read back, and the refusals and questions
// of the sequence.
#include <gtest/gtest.h>

#include <functional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmMsg_F12.h"
#include "commercial/noteheader/frmResumo.h"
#include "pricing/dmAtrasoComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace frmresumo_preconf_test {

// The engine, recording the fixed-asset steps it is asked for.
class MotorBens : public TdmNumeracaoMotor {
 public:
  using TdmNumeracaoMotor::TdmNumeracaoMotor;
  void ValidaImobilizado(qint64 nuNota) override { Chamadas << QStringLiteral("valida %1").arg(nuNota); }
  void AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime) override {
    Chamadas << QStringLiteral("compra %1 %2 %3").arg(nuNota).arg(numNota).arg(compra ? "C" : "-");
  }
  void BaixaBens(qint64 nuNota) override { Chamadas << QStringLiteral("baixa %1").arg(nuNota); }
  QStringList Chamadas;
};

// The settlement's compensation, recording what it compensated.
class CompensacaoGravada : public TfrmCompFDev {
 public:
  using TfrmCompFDev::TfrmCompFDev;
  bool BuscaTituloCompensacao(qint64, QString& nossoNum) override {
    nossoNum = Titulo;
    return !Titulo.isEmpty();
  }
  void CompensaAutomaticamente(qint64 nuNota, const QString& nossoNum) override {
    Compensados << QStringLiteral("%1:%2").arg(nuNota).arg(nossoNum);
  }
  static inline QString Titulo;
  static inline QStringList Compensados;
};

db::Field& C(TfrmResumo& f, const char* nome) { return f.queTGFCAB->FieldByName(QLatin1String(nome)); }

class PreConfirmaHeaderConfirm : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1);
    hoje = os::ToQDate(dm->DataServidor());
  }
  void TearDown() override {
    RegistroFrmCompFDev::Registra({});
    ResumoTest::TearDown();
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QStringList Flags(qint64 nuNota) {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT RESERVA, ATUALESTOQUE FROM TGFITE WHERE NUNOTA = %1 ORDER BY SEQUENCIA")
                            .arg(nuNota)};
    q.Open();
    for (; !q.Eof(); q.Next()) r << q.Fields(0).AsString().trimmed() + QString::number(q.Fields(1).AsInteger());
    return r;
  }
  QDate hoje;
};

// ---- monthly withholding -------------------------------------------------------------------

// A sale of a 6,000.00 service under a monthly tax of 1.5 % withheld from
// 5,000.00: the note value becomes 5,910.00 at the first attempt; an attempt
// after a failed confirmation rolled the withholding back, and one after it
// was kept, give 5,910.00 again.
TEST_P(PreConfirmaHeaderConfirm, RetencaoMensalSaiUmaVezPorTentativa) {
  Exec(QStringLiteral("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) "
                      "VALUES (10, 'MENSAL', 'S', 'S', 5000, 'S')"));
  Exec(QStringLiteral("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) "
                      "VALUES (10, 'E', 1, 'S', 1.5, -1)"));
  Exec(QStringLiteral("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) "
                      "VALUES (10, 'T', 30, 'S', 0, -1)"));
  Produto(5, {{"USOPROD", "S"}});
  TOP(30, "V", {{"ATUALFIN", 0}, {"ATUALEST", "N"}});
  Nota(300, 30, "V", {{"DTNEG", QVariant(hoje)}, {"VLRNOTA", 6000.0}});
  Item(300, 1, 5, 1, 6000, {{"USOPROD", "S"}});
  Motor();
  auto f = Cria('V');
  f->AbrirNota(300, QLatin1Char('V'));

  const QString vlrNota = QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 300");
  f->ValidaAntesConfirmar();
  EXPECT_DOUBLE_EQ(f->ValorRetidoFonte, 90);
  EXPECT_DOUBLE_EQ(Num(vlrNota), 5910);
  EXPECT_DOUBLE_EQ(C(*f, "VLRNOTA").AsFloat(), 5910);

  // The failed confirmation took the withheld rows back; the header kept
  // its lowered value.
  Exec(QStringLiteral("DELETE FROM TGFIMN WHERE NUNOTA = 300"));
  f->ValidaAntesConfirmar();
  EXPECT_DOUBLE_EQ(Num(vlrNota), 5910);

  // The withheld rows kept: nothing more comes off.
  f->ValidaAntesConfirmar();
  EXPECT_DOUBLE_EQ(Num(vlrNota), 5910);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VALOR) FROM TGFIMN WHERE NUNOTA = 300 AND CODIMP = 10")), 90);
}

// ---- items following a TOP change ----------------------------------------------------------

// Product 1 has stock; product 2 has no stock row, so its check refuses.
TEST_P(PreConfirmaHeaderConfirm, TrocaDeTOPLevaOsItensAoEstoqueDaNova) {
  Produto(1);
  Produto(2);
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100.0}, {"RESERVADO", 0.0}});
  TOP(10, "P", {{"ATUALEST", "N"}});
  TOP(11, "P", {{"ATUALEST", "R"}});
  TOP(12, "P", {{"ATUALEST", "B"}});
  TOP(13, "P", {{"ATUALEST", "E"}});
  struct Caso {
    const char* nome;
    int codProdSegundo;        // product of the second item
    const char* flagsIniciais;  // RESERVA of both items ("S": reserved, ATUALESTOQUE 1)
    int topInicial, topNova;
    QStringList esperado;  // item flags afterwards
    bool recusa;
  };
  const Caso casos[] = {
      {"para TOP que reserva", 1, "N", 10, 11, {"S1", "S1"}, false},
      {"reservados para TOP que baixa", 2, "S", 11, 12, {"N-1", "N-1"}, false},
      {"reservados para TOP sem estoque", 2, "S", 11, 10, {"N0", "N0"}, false},
      {"reservados para TOP de entrada", 2, "S", 11, 13, {"N1", "N1"}, false},
      {"sem estoque para TOP que reserva", 2, "N", 10, 11, {"N0", "N0"}, true},
      {"sem estoque para TOP que baixa", 2, "N", 10, 12, {"N0", "N0"}, true},
  };
  qint64 nuNota = 400;
  Motor();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    Nota(nuNota, c.topInicial, "P");
    const bool reservado = QLatin1String(c.flagsIniciais) == QLatin1String("S");
    for (int s : {1, 2})
      Item(nuNota, s, s == 1 ? 1 : c.codProdSegundo, 2, 10,
           {{"RESERVA", c.flagsIniciais}, {"ATUALESTOQUE", reservado ? 1 : 0}});
    auto f = Cria('P');
    f->AbrirNota(nuNota, QLatin1Char('P'));
    const QStringList antes = Flags(nuNota);
    f->queTGFCAB->Edit();
    const QString erro = dvtest::MensagemDe([&] { C(*f, "CODTIPOPER").SetText(QString::number(c.topNova)); });
    if (c.recusa) {
      EXPECT_TRUE(erro.startsWith(QStringLiteral("Inativo ou inexistente na tabela de Estoque."))) << erro.toStdString();
      // The TOP stays as it was, with its version, and nothing was written.
      EXPECT_EQ(C(*f, "CODTIPOPER").AsInteger(), c.topInicial);
      EXPECT_EQ(os::ToQDateTime(C(*f, "DHTIPOPER").AsDateTime()), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
      EXPECT_EQ(Flags(nuNota), antes);
      f->queTGFCAB->Cancel();
      continue;
    }
    ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    f->queTGFCAB->Post();
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)).toInt(), c.topNova);
    f->AtualizaEstoqueItens();
    EXPECT_EQ(Flags(nuNota), c.esperado);
  }
}

// A TOP whose stock update waits for the confirmation checks the items
// then, and reads back the note's stock liberation (event 10, one request
// per item; a request of an item no longer there is dropped).
TEST_P(PreConfirmaHeaderConfirm, LiberacaoDeEstoqueNaConfirmacao) {
  Produto(2);
  TOP(20, "V", {{"ATUALEST", "B"}, {"ADIARATUALEST", "S"}});
  TOP(21, "V", {{"ATUALEST", "B"}, {"ADIARATUALEST", "N"}});
  struct Caso {
    const char* nome;
    int top;
    QVariantMap liberacao;  // empty: none
    QString erro;
  };
  const Caso casos[] = {
      {"adiada sem estoque", 20, {}, QStringLiteral("Inativo ou inexistente na tabela de Estoque.")},
      {"reprovada", 21, {{"REPROVADO", "S"}, {"VLRATUAL", 5.0}, {"VLRLIBERADO", 5.0}},
       QStringLiteral("Solicitação de Liberação reprovada.")},
      {"nao coberta", 21, {{"VLRATUAL", 5.0}, {"VLRLIBERADO", 4.0}},
       QStringLiteral("Aguardando liberação de estoque.")},
      {"coberta", 21, {{"VLRATUAL", 5.0}, {"VLRLIBERADO", 5.0}}, QString()},
      {"reprovada de item excluido", 21, {{"SEQUENCIA", 2}, {"REPROVADO", "S"}}, QString()},
      {"sem pedido", 21, {}, QString()},
  };
  Motor();
  qint64 nuNota = 500;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    Nota(nuNota, c.top, "V");
    Item(nuNota, 1, 2, 1, 10);
    if (!c.liberacao.isEmpty()) {
      QVariantMap l{{"NUCHAVE", nuNota}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1}};
      l.insert(c.liberacao);
      Insere(QStringLiteral("TSILIB"), l);
    }
    auto f = Cria('V');
    f->AbrirNota(nuNota, QLatin1Char('V'));
    const QString erro = dvtest::MensagemDe([&] { f->ValidaLiberacaoEstoque(); });
    EXPECT_TRUE(c.erro.isEmpty() ? erro.isEmpty() : erro.startsWith(c.erro)) << erro.toStdString();
    EXPECT_EQ(Flags(nuNota), QStringList{QStringLiteral("N0")});
  }
}

// ---- numbering -----------------------------------------------------------------------------

TEST_P(PreConfirmaHeaderConfirm, NumeraNotaNumaTransacaoComOContador) {
  Contador(QStringLiteral("VENDA"), 1, 500);
  TOP(40, "V", {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}});
  Nota(600, 40, "V");
  Nota(601, 40, "V");
  Motor();
  const QString contador = QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'");
  auto f = Cria('V');

  // The number reaches the header while the transaction holding the
  // counter is open; both are committed together.
  f->AbrirNota(600, QLatin1Char('V'));
  bool emTransacao = false;
  qint64 contadorVisto = 0;
  C(*f, "NUMNOTA").OnChange = [&](db::Field&) {
    emTransacao = dm->dba.InTransaction();
    contadorVisto = Valor(contador).toLongLong();
  };
  f->NumeraNota();
  EXPECT_TRUE(emTransacao);
  EXPECT_EQ(contadorVisto, 501);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Outra()->SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 600")).toLongLong(), 501);
  EXPECT_EQ(Outra()->SelectValue(contador).toLongLong(), 501);
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);

  // A failure before the header is written takes the counter back.
  f->AbrirNota(601, QLatin1Char('V'));
  C(*f, "NUMNOTA").OnChange = [](db::Field&) { throw Exception(QStringLiteral("falha ao gravar")); };
  EXPECT_EQ(dvtest::MensagemDe([&] { f->NumeraNota(); }), QStringLiteral("falha ao gravar"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(contador).toLongLong(), 501);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 601")).toLongLong(), 0);
  C(*f, "NUMNOTA").OnChange = nullptr;

  // Inside the caller's transaction nothing is committed; a number given
  // is written as it is.
  const db::TransactionTicket chamador = dm->dba.StartTransaction();
  f->NumeraNota(777);
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(chamador);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 601")).toLongLong(), 0);
  // The header's post handlers are back.
  EXPECT_TRUE(static_cast<bool>(f->queTGFCAB->BeforePost));
}

// ---- refusals and questions of the sequence ------------------------------------------------

TEST_P(PreConfirmaHeaderConfirm, RecusasEPerguntas) {
  Produto(1);
  struct Caso {
    const char* nome;
    QVariantMap top;
    QVariantMap nota;
    bool comItem;
    int resposta;  // the answer to a question (0: none expected)
    QString erro;  // empty: accepted
    QDate dtNeg;   // DTNEG afterwards (invalid: not checked)
  };
  const QVariant ontem(hoje.addDays(-1));
  const Caso casos[] = {
      {"numero manual zerado", {{"BASENUMERACAO", "S"}}, {}, true, 0,
       QStringLiteral("Número de nota deve ser diferente de zero.")},
      {"numero informado com numeracao automatica", {{"NUMSOMAUT", "S"}, {"BASENUMERACAO", "V"}}, {{"NUMNOTA", 9}},
       true, 0, QStringLiteral("Número da nota não pode ser informado.")},
      {"transportadora exigida", {{"EXIGETRANSP", "S"}}, {}, true, 0,
       QStringLiteral("A TOP exige que a transportadora seja informada.")},
      {"cupom com estoque na confirmacao", {{"CUPOMFISCAL", "S"}, {"ADIARATUALEST", "S"}}, {}, true, 0,
       QStringLiteral("TOP de Cupom Fiscal não pode estar configurada para atualizar estoq. a partir da confirmação.")},
      {"sem itens", {}, {}, false, 0, QStringLiteral("Não é possível confirmar sem Produtos/Serviços/Mat.Prima!")},
      {"complemento sem itens", {{"COMPLEMENTO", "S"}}, {}, false, 0, QString()},
      {"FOB com frete sem transportadora", {}, {{"CIF_FOB", "F"}, {"VLRFRETE", 10.0}}, true, 0,
       QStringLiteral("Frete FOB exige que a transportadora seja informada.")},
      {"frete S com frete sem transportadora", {}, {{"CIF_FOB", "S"}, {"VLRFRETE", 10.0}}, true, 0, QString()},
      {"data de ontem, Nao", {}, {{"DTNEG", ontem}}, true, ui::mrNo, QString(), hoje.addDays(-1)},
      {"data de ontem, Sim", {}, {{"DTNEG", ontem}}, true, ui::mrYes, QString(), hoje},
      {"data de ontem, Cancelar", {}, {{"DTNEG", ontem}}, true, ui::mrCancel,
       QStringLiteral("Cancelado a pedido do usuário.")},
  };
  Motor();
  qint64 nuNota = 700;
  int top = 70;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    ++top;
    TOP(top, "V", c.top);
    QVariantMap nota{{"DTNEG", QVariant(hoje)}};
    nota.insert(c.nota);
    Nota(nuNota, top, "V", nota);
    if (c.comItem) Item(nuNota, 1, 1, 1, 10);
    auto f = Cria('V');
    f->AbrirNota(nuNota, QLatin1Char('V'));
    ui_.script.shown.clear();
    if (c.resposta) ui_.script.Push(c.resposta);
    const QString erro = dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); });
    EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(ui_.script.shown.size(), c.resposta ? 1u : 0u) << ui_.script.Texts().join(QLatin1Char('|')).toStdString();
    if (c.dtNeg.isValid()) EXPECT_EQ(os::ToQDate(C(*f, "DTNEG").AsDateTime()), c.dtNeg);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// With DTCALCVENC 1 and no billing date: a later negotiation date is shown
// and stops silently; an earlier one asks; today's is taken.
TEST_P(PreConfirmaHeaderConfirm, DataDeFaturamento) {
  ParamInteiro(QStringLiteral("DTCALCVENC"), 1);
  TOP(80, "V");
  struct Caso {
    const char* nome;
    int dias;      // DTNEG against today
    int resposta;  // 0: no question
    bool para;     // a silent stop
    bool hojeGravado;
  };
  const Caso casos[] = {
      {"amanha", 1, 0, true, false},
      {"ontem, Nao", -1, ui::mrNo, true, false},
      {"ontem, Sim", -1, ui::mrYes, false, true},
      {"hoje", 0, 0, false, true},
  };
  qint64 nuNota = 800;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Nota(++nuNota, 80, "V", {{"DTNEG", QVariant(hoje.addDays(c.dias))}});
    auto f = Cria('V');
    f->AbrirNota(nuNota, QLatin1Char('V'));
    f->Hoje = hoje;
    ui_.script.shown.clear();
    if (c.resposta) ui_.script.Push(c.resposta);
    bool parou = false;
    try {
      f->ValidaDataFaturamento();
    } catch (const EAbort&) {
      parou = true;
    }
    EXPECT_EQ(parou, c.para);
    EXPECT_EQ(ui_.script.shown.size(), c.dias != 0 ? 1u : 0u);
    if (c.dias > 0)
      EXPECT_TRUE(ui_.script.Last().text.startsWith(QStringLiteral("A data de Faturamento não foi preenchida")));
    EXPECT_EQ(!C(*f, "DTFATUR").IsNull() && os::ToQDate(C(*f, "DTFATUR").AsDateTime()) == hoje, c.hojeGravado);
  }
}

// ---- fixed assets and compensation -----------------------------------------------------------

TEST_P(PreConfirmaHeaderConfirm, BensPelaAtualizacaoDaTOP) {
  TDmTSI* d = dm.get();
  RegistroDmNumeracao::Registra([d] { return new MotorBens(*d, QCoreApplication::instance()); });
  const struct {
    const char* atualBem;
    QStringList chamadas;
  } casos[] = {
      {"N", {}},
      {"C", {"valida 901", "compra 901 55 C"}},
      {"B", {"valida 901", "compra 901 55 -"}},
      {"1", {"valida 901", "compra 901 55 -"}},
      {"E", {"valida 901", "baixa 901"}},
      {"X", {"valida 901"}},
  };
  int top = 90;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.atualBem);
    TOP(++top, "C", {{"ATUALBEM", c.atualBem}});
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 901"));
    Nota(901, top, "C", {{"NUMNOTA", 55}});
    auto f = Cria('C');
    f->AbrirNota(901, QLatin1Char('C'));
    auto& motor = static_cast<MotorBens&>(RegistroDmNumeracao::Instancia());
    motor.Chamadas.clear();
    f->AtualizaBensNota();
    EXPECT_EQ(motor.Chamadas, c.chamadas);
  }
}

TEST_P(PreConfirmaHeaderConfirm, CompensacaoNaConfirmacao) {
  RegistroFrmCompFDev::Registra([] { return new CompensacaoGravada(QCoreApplication::instance()); });
  ParamInteiro(QStringLiteral("TOPSUBNOTA"), 50);
  ParamLogico(QStringLiteral("AVISARCREDCLI"), "S");
  TOP(50, "V", {{"ATUALFIN", -1}});
  TOP(51, "V", {{"ATUALFIN", -1}, {"TIPATUALFIN", "R"}});
  TOP(52, "V", {{"ATUALFIN", -1}, {"TIPATUALFIN", "P"}});
  TOP(53, "V", {{"ATUALFIN", 1}, {"TIPATUALFIN", "R"}});
  const struct {
    const char* nome;
    int top;
    const char* titulo;  // our-number of the compensation title ("" none)
    QString compensado;  // empty: nothing compensated, caption kept
  } casos[] = {
      {"TOP de substituicao", 50, "", QStringLiteral("951:")},
      {"titulo de compensacao", 51, "77", QStringLiteral("951:77")},
      {"sem titulo", 51, "", QString()},
      {"TOP que provisiona", 52, "77", QString()},
      {"financeiro de entrada numa venda", 53, "77", QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 951"));
    Nota(951, c.top, "V");
    auto f = Cria('V');
    f->AbrirNota(951, QLatin1Char('V'));
    CompensacaoGravada::Titulo = QString::fromLatin1(c.titulo);
    CompensacaoGravada::Compensados.clear();
    QString caption = QStringLiteral("Confirmando");
    f->OfereceCompensacao(caption);
    EXPECT_EQ(CompensacaoGravada::Compensados.join(QLatin1Char('|')), c.compensado);
    EXPECT_EQ(caption, c.compensado.isEmpty() ? QStringLiteral("Confirmando") : QStringLiteral("Compensação"));
  }
}

// ---- an order's daily capacity -------------------------------------------------------------

// The header's list checks an order's cubic metres after its items: 12 m3
// on a day of a company that makes 10 refuse; with VALM3DTENT off the
// whole list passes.
TEST_P(PreConfirmaHeaderConfirm, PedidoAcimaDaCapacidadeDiaria) {
  if (dm->dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET CAPDIAPRODM3 = 10 WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"CAPDIAPRODM3", 10}});
  Produto(7, {{"VALCAPM3", "S"}});
  TOP(40, "P", {{"ATUALFIN", 0}, {"ATUALEST", "N"}});
  Nota(400, 40, "P", {{"DTNEG", QVariant(hoje)}, {"VLRNOTA", 10.0}});
  Item(400, 3, 7, 1, 10, {{"M3", 12.0}, {"DTINICIO", QVariant(hoje)}});
  Motor();
  const QString recusa = QString::fromUtf8("[ Item: 3 ] = Aguardando Liberação: M3 maior que o permitido na "
                                           "Capacidade de Produção Diária em M3 da Empresa na data %1")
                             .arg(hoje.toString(QStringLiteral("dd/MM/yyyy")));
  struct Limpa {
    ~Limpa() { RegistroDmAtraso::Registra({}); }
  } limpa;
  for (const char* valM3DtEnt : {"S", "N"}) {
    SCOPED_TRACE(valM3DtEnt);
    ParamLogico(QStringLiteral("VALM3DTENT"), valM3DtEnt);
    RegistraDmAtrasoComercial();
    auto f = Cria('P');
    f->AbrirNota(400, QLatin1Char('P'));
    const QString erro = dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); });
    EXPECT_EQ(erro, *valM3DtEnt == 'S' ? recusa : QString());
  }
}

// Block notices shown, as the message window would show them.
class AvisosVistos : public TServicoMsg_F12 {
 public:
  using TServicoMsg_F12::TServicoMsg_F12;
  void MostraAviso(const QString& texto) override { Vistos << texto; }
  static inline QStringList Vistos;
};

// With VORDALINE the partner's block reason is shown once per partner in a
// row; each confirmation of the same note in one window starts afresh and
// shows it again.
TEST_P(PreConfirmaHeaderConfirm, CadaConfirmacaoMostraOAvisoDoParceiro) {
  ParamLogico(QStringLiteral("VORDALINE"), "S");
  Exec(QStringLiteral("UPDATE TGFPAR SET MOTBLOQ = 'CHEQUE DEVOLVIDO' WHERE CODPARC = 1"));
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}});
  Produto(5);
  TOP(50, "V", {{"ATUALFIN", 0}, {"ATUALEST", "N"}});
  Nota(500, 50, "V",
       {{"DTNEG", QVariant(hoje)}, {"VLRNOTA", 10.0}, {"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Item(500, 1, 5, 1, 10);
  Motor();
  RegistroMsg_F12::Registra([] { return new AvisosVistos(QCoreApplication::instance()); });
  AvisosVistos::Vistos.clear();
  struct Limpa {
    ~Limpa() {
      RegistroMsg_F12::Registra({});
      RegistroDmAtraso::Registra({});
    }
  } limpa;
  RegistraDmAtrasoComercial();
  auto f = Cria('V');
  f->AbrirNota(500, QLatin1Char('V'));
  const qsizetype aoAbrir = AvisosVistos::Vistos.size();
  for (int confirmacao = 1; confirmacao <= 2; ++confirmacao) {
    SCOPED_TRACE(confirmacao);
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); }), QString());
    EXPECT_EQ(AvisosVistos::Vistos.size(), aoAbrir + confirmacao);
  }
  EXPECT_EQ(AvisosVistos::Vistos.value(aoAbrir), QStringLiteral("CHEQUE DEVOLVIDO"));
}

DV_DB_TEST_SUITE(PreConfirmaHeaderConfirm);

}  // namespace frmresumo_preconf_test
