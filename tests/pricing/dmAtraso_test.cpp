// The commercial checks of a note: overdue titles, the liberation lookup
// over TSILIB, the checks of a whole note and their lists, the partner check
// before picking, the daily capacity in cubic metres and the bonus balance of
// a project, on both engines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "base/forms/frmMsg_F12.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IFrmMsg_F12.h"
#include "base/servicos/IFrmPesq.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using AtrCampos = std::vector<std::pair<const char*, QVariant>>;
using AtrBinds = QList<QPair<QString, db::BoundValue>>;

const QDateTime kAtrVersao(QDate(2020, 1, 1), QTime(0, 0));
const QVariant kAtrNuloInt = QVariant(QMetaType(QMetaType::Int));

db::BoundValue AtrValor(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return {v, db::FieldType::Date};
    case QMetaType::QDateTime: return {v, db::FieldType::DateTime};
    case QMetaType::Int:
    case QMetaType::LongLong: return {v, db::FieldType::Integer};
    case QMetaType::Double: return {v, db::FieldType::Float};
    default: return {v.toString(), db::FieldType::String};
  }
}

qint64 AtrMoeda(double v) { return qRound64(v * 10000); }

// A note engine that counts the fixed-asset calls and can run a check of
// its own while the note is being validated.
class AtrNumeracaoTeste : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  void ValidaImobilizado(qint64) override { ++validaImobilizado; }
  void AtualizaCompraBens(qint64, qint64, bool, TDateTime) override { ++compraBens; }
  void BaixaBens(qint64) override { ++baixaBens; }
  void ValidarTipNegoc(qint64, QStringList&) override {
    if (aoValidarTipNegoc) aoValidarTipNegoc();
  }
  void CalculaICMS(qint64, int modo) override {
    calculos << QStringLiteral("%1:%2").arg(modo).arg(Silencioso);
    if (falhaCalculo) throw Exception(QStringLiteral("falhou"));
  }
  int validaImobilizado = 0, compraBens = 0, baixaBens = 0;
  std::function<void()> aoValidarTipNegoc;
  QStringList calculos;  // "mode:silent" of each tax calculation
  bool falhaCalculo = false;
};

// A title generator that records what it was asked.
class AtrGeraFinTeste : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  void GeraFinanceiro(qint64 nuNota, int atualFin, int, const QString& provisao) override {
    chamadas << QStringLiteral("gera %1 %2 %3").arg(nuNota).arg(atualFin).arg(provisao);
  }
  void RecalculaParcelasFormula(qint64 nuNota, int atualFin, const QString& provisao) override {
    chamadas << QStringLiteral("recalcula %1 %2 %3").arg(nuNota).arg(atualFin).arg(provisao);
  }
  // Every instance writes here: each caller makes its own generator.
  static inline QStringList chamadas;
};

class AtrasoNoteChecksE2E : public ModuloComercialTest {
 protected:
  void SetUp() override {
    ModuloComercialTest::SetUp();
    hoje = os::ToQDate(dm->DataServidor());
    // A term sale (sub-type 2) under TOP 100; partner 1 in no region and no
    // city, with no payment term of its own.
    Ins("TGFTPV", {{"CODTIPVENDA", 10}, {"DHALTER", kAtrVersao}, {"DESCRTIPVENDA", "PRAZO"}, {"SUBTIPOVENDA", 2}});
    Ins("TGFTOP", {{"CODTIPOPER", 100}, {"DHALTER", kAtrVersao}, {"TIPMOV", "V"}, {"VALIDAATRASO", "N"},
                   {"ATUALBEM", "N"}, {"CALCICMS", "N"}, {"ATUALFIN", 0}});
    Parceiro(1, "CLIENTE");
  }
  void TearDown() override {
    RegistroDmAtraso::Libera();
    RegistroDmNumeracao::Registra({});
    RegistroDmGeraFin::Registra({});
    LiberaDmLimCredito();
    ModuloComercialTest::TearDown();
  }

  void Exec(const char* sql, const AtrBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  void Ins(const char* tabela, const AtrCampos& campos) {
    QStringList colunas, marcas;
    AtrBinds p;
    for (const auto& [coluna, valor] : campos) {
      colunas << QLatin1String(coluna);
      marcas << QLatin1Char(':') + QLatin1String(coluna);
      p.append({QLatin1String(coluna), AtrValor(valor)});
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(QLatin1String(tabela), colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                    p);
  }
  void Param(const char* chave, const QVariant& v) {
    const char* coluna = v.typeId() == QMetaType::QString ? "LOGICO" : v.typeId() == QMetaType::Int ? "INTEIRO" : "NUMDEC";
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)).toUtf8(),
         {{QStringLiteral("C"), {QString::fromLatin1(chave)}}, {QStringLiteral("V"), AtrValor(v)}});
  }
  void Exec(const QByteArray& sql, const AtrBinds& p) { Exec(sql.constData(), p); }

  // The shared module made again, so that it reads the settings as they are.
  TdmAtrasoComercial& Modulo() {
    CarregarParamComerciais(true);
    RegistroDmAtraso::Libera();
    return DmAtraso();
  }
  AtrNumeracaoTeste& Numeracao() {
    auto* n = new AtrNumeracaoTeste();
    RegistroDmNumeracao::Registra([n] { return n; });
    RegistroDmNumeracao::Instancia();
    return *n;
  }

  // The row's defaults with the given columns over them.
  static AtrCampos Junta(AtrCampos c, const AtrCampos& extra) {
    for (const auto& e : extra) {
      auto it = std::find_if(c.begin(), c.end(), [&](const auto& x) { return qstrcmp(x.first, e.first) == 0; });
      if (it != c.end())
        it->second = e.second;
      else
        c.push_back(e);
    }
    return c;
  }
  void Parceiro(int cod, const char* nome, const AtrCampos& extra = {}) {
    Ins("TGFPAR", Junta({{"CODPARC", cod}, {"NOMEPARC", nome}, {"PRAZOPAG", kAtrNuloInt}}, extra));
  }
  void Nota(qint64 nuNota, const AtrCampos& extra = {}) {
    AtrCampos c{{"NUNOTA", static_cast<qlonglong>(nuNota)},
                {"CODEMP", 1},
                {"CODTIPOPER", 100},
                {"DHTIPOPER", kAtrVersao},
                {"TIPMOV", "V"},
                {"CODPARC", 1},
                {"STATUSNOTA", "A"},
                {"DTNEG", hoje},
                {"VLRNOTA", 1000.0},
                {"CODTIPVENDA", 10},
                {"DHTIPVENDA", kAtrVersao},
                {"CIF_FOB", "F"}};
    Ins("TGFCAB", Junta(c, extra));
  }
  // A receivable of partner `codParc` due `dias` days before today.
  void Titulo(int codParc, int dias, double valor, const QDateTime& baixa = QDateTime()) {
    ++nuFin_;
    AtrCampos c{{"NUFIN", nuFin_},         {"CODEMP", 1},        {"RECDESP", 1},
                {"PROVISAO", "N"},         {"CODPARC", codParc}, {"DTNEG", hoje.addDays(-60)},
                {"DTVENC", hoje.addDays(-dias)}, {"DHMOV", kAtrVersao}, {"VLRDESDOB", valor}};
    if (baixa.isValid()) c.push_back({"DHBAIXA", baixa});
    Ins("TGFFIN", c);
  }
  void Liberacao(qint64 nuNota, int evento, double liberado, const QDateTime& dhLib = QDateTime(),
                 const char* reprovado = "N", const char* tabela = "TGFCAB", int sequencia = 0) {
    AtrCampos c{{"NUCHAVE", static_cast<qlonglong>(nuNota)}, {"TABELA", tabela}, {"EVENTO", evento},
                {"SEQUENCIA", sequencia}, {"VLRLIBERADO", liberado}, {"REPROVADO", reprovado}};
    if (dhLib.isValid()) c.push_back({"DHLIB", dhLib});
    Ins("TSILIB", c);
  }
  int Pedidos(int evento) {
    return dm->dba
        .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = :E"),
                     {{QStringLiteral("E"), {evento, db::FieldType::Integer}}})
        .toInt();
  }
  struct Listas {
    QStringList avisos, pendentes, erros;
  };
  Listas Valida(qint64 nuNota) {
    Listas l;
    DmAtraso().ValidarNota(nuNota, l.avisos, l.pendentes, l.erros);
    return l;
  }

  QDate hoje;
  int nuFin_ = 0;
};

// ---- overdue titles ----------------------------------------------------------------------

TEST_P(AtrasoNoteChecksE2E, AtrasoRecusaParceiroZeroELeituraSemAbertura) {
  TdmAtrasoComercial& m = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { m.Abre(0); }), QStringLiteral("Não existe atraso para o parceiro zero."));
  const QString semAbre = QStringLiteral("A função ABRE deve ser executada primeiro.");
  EXPECT_EQ(dvtest::MensagemDe([&] { m.MensagemAtraso(); }), semAbre);
  EXPECT_EQ(dvtest::MensagemDe([&] { m.DiasAtraso(); }), semAbre);
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValorAtraso(); }), semAbre);
}

// With DIASCAR 2 a title counts when it fell due before today minus two
// days: three days ago yes, two days ago not; a payable, a provisional title
// and a title settled yesterday never count.
TEST_P(AtrasoNoteChecksE2E, AtrasoNaToleranciaDeDias) {
  Param("DIASCAR", 2);
  Titulo(1, 2, 40);
  Titulo(1, 3, 100);
  Titulo(1, 10, 50.5);
  Titulo(1, 10, 70, QDateTime(hoje.addDays(-1), QTime(10, 0)));
  Exec("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 1");
  Titulo(1, 20, 999);
  Exec("UPDATE TGFFIN SET PROVISAO = 'S' WHERE NUFIN = 5");
  TdmAtrasoComercial& m = Modulo();
  m.Abre(1);
  EXPECT_EQ(m.ValorAtraso(), AtrMoeda(150.5));
  EXPECT_EQ(m.DiasAtraso(), 10);
  EXPECT_EQ(m.MensagemAtraso(), QStringLiteral("Cliente em atraso desde o dia %1. Total atrasado: R$ 150,50")
                                    .arg(hoje.addDays(-10).toString(QStringLiteral("dd/MM/yyyy"))));

  // At a reference date two days back the titles of ten days are overdue,
  // the one settled yesterday included: it was still open on that day.
  m.Abre(1, os::FromQDate(hoje.addDays(-2)));
  EXPECT_EQ(m.ValorAtraso(), AtrMoeda(120.5));
  EXPECT_EQ(m.DiasAtraso(), 8);

  Exec("DELETE FROM TGFFIN WHERE NUFIN <> 1");
  m.Abre(1);
  EXPECT_EQ(m.ValorAtraso(), 0);
  EXPECT_EQ(m.DiasAtraso(), 0);
  EXPECT_TRUE(m.MensagemAtraso().isEmpty());
}

// A title settled after the reference day still counts on that day, unless
// BXAFUTLCATRA is "N".
TEST_P(AtrasoNoteChecksE2E, BaixaFuturaContaConformeBXAFUTLCATRA) {
  Titulo(1, 5, 80, QDateTime(hoje.addDays(1), QTime(9, 0)));
  TdmAtrasoComercial& m = Modulo();
  m.Abre(1);
  EXPECT_EQ(m.ValorAtraso(), AtrMoeda(80));
  Param("BXAFUTLCATRA", QStringLiteral("N"));
  TdmAtrasoComercial& n = Modulo();
  n.Abre(1);
  EXPECT_EQ(n.ValorAtraso(), 0);
}

// With ATRASMATRIZ a branch answers for the titles of every branch of its
// head office, with the head office's tolerance under USATOLERINADIMP.
TEST_P(AtrasoNoteChecksE2E, AtrasoDaMatrizComToleranciaDaMatriz) {
  Parceiro(50, "MATRIZ", {{"TOLERINADIMP", 4}});
  Parceiro(51, "FILIAL A", {{"CODPARCMATRIZ", 50}, {"TOLERINADIMP", 0}});
  Parceiro(52, "FILIAL B", {{"CODPARCMATRIZ", 50}});
  Exec("UPDATE TGFPAR SET CODPARCMATRIZ = 50 WHERE CODPARC = 50");
  Titulo(52, 6, 30);
  Titulo(51, 5, 20);
  Titulo(51, 4, 10);  // within the head office's four days
  Titulo(1, 30, 500);

  TdmAtrasoComercial& sem = Modulo();
  sem.Abre(51);
  EXPECT_EQ(sem.ValorAtraso(), AtrMoeda(30));  // its own titles, DIASCAR 0

  Param("ATRASMATRIZ", QStringLiteral("S"));
  Param("USATOLERINADIMP", QStringLiteral("S"));
  TdmAtrasoComercial& m = Modulo();
  m.Abre(51);
  EXPECT_EQ(m.ValorAtraso(), AtrMoeda(50));
  EXPECT_EQ(m.DiasAtraso(), 6);
}

// ---- the liberation lookup ---------------------------------------------------------------

// A liberation counts only past the limit: above a ceiling, below a floor;
// equal asks again for the current value.
TEST_P(AtrasoNoteChecksE2E, LiberacaoIgualAoLimiteNaoConta) {
  Nota(500);
  struct Caso {
    const char* nome;
    int evento;
    double liberado, limite, atual;
    bool resposta, solicitou;
    double limiteFinal;
  };
  const std::vector<Caso> casos{
      {"teto igual", 18, 100, 100, 150, false, true, 150},
      {"teto acima cobre", 18, 160, 100, 150, true, false, 160},
      {"teto acima pouco", 18, 120, 100, 150, false, true, 150},
      {"teto sem liberacao dentro", 18, 0, 100, 90, false, false, 100},
      {"piso igual", 13, 500, -500, 300, false, true, 300},
      {"piso abaixo cobre", 13, 250, -500, 300, true, false, 250},
      {"piso sem liberacao", 13, 0, -500, 300, false, true, 300},
      {"piso atingido", 13, 0, -500, 500, false, false, 500},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TSILIB");
    if (c.liberado != 0) Liberacao(500, c.evento, c.liberado, QDateTime(hoje, QTime(8, 0)));
    qint64 limite = AtrMoeda(c.limite);
    bool solicitou = !c.solicitou;
    EXPECT_EQ(Modulo().VerificaLiberacao(500, c.evento, limite, AtrMoeda(c.atual), 0, solicitou, false), c.resposta);
    EXPECT_EQ(solicitou, c.solicitou);
    EXPECT_EQ(limite, AtrMoeda(c.limiteFinal));
    if (c.solicitou)
      EXPECT_EQ(Valor("SELECT VLRATUAL FROM TSILIB").toDouble(), c.atual);
  }
}

// A credit or overdue liberation stays valid DIASTOLCREATR days after it was
// given: given three days ago it covers any debt with 5 days, and only up to
// its value with 3.
TEST_P(AtrasoNoteChecksE2E, ToleranciaDeDiasDaLiberacaoDeCredito) {
  Nota(500);
  Liberacao(500, 3, 1000, QDateTime(hoje.addDays(-3), QTime(17, 0)));
  struct Caso {
    int dias;
    double atual;
    bool resposta;
  };
  for (const Caso& c : {Caso{5, 5000, true}, Caso{3, 900, true}, Caso{3, 5000, false}, Caso{0, 900, true}}) {
    SCOPED_TRACE(testing::Message() << c.dias << " dias, " << c.atual);
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'DIASTOLCREATR'");
    Param("DIASTOLCREATR", c.dias);
    qint64 limite = AtrMoeda(800);
    bool solicitou = false;
    EXPECT_EQ(Modulo().VerificaLiberacao(500, 3, limite, AtrMoeda(c.atual), 0, solicitou, false), c.resposta);
    EXPECT_EQ(solicitou, !c.resposta);
  }
}

TEST_P(AtrasoNoteChecksE2E, LiberacaoReprovadaEComplementar) {
  Nota(500);
  Liberacao(500, 25, 0, QDateTime(), "S", "TGFITE", 2);
  qint64 limite = 0;
  bool solicitou = false;
  TdmAtrasoComercial& m = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { m.VerificaLiberacao(500, 25, limite, 10000, 0, solicitou, false, 2); }),
            QStringLiteral("Solicitação de Liberação reprovada."));
  // The item events live under TGFITE: the same row under TGFCAB is another.
  EXPECT_EQ(TdmAtrasoComercial::TabelaEvento(27), QStringLiteral("TGFITE"));
  EXPECT_EQ(TdmAtrasoComercial::TabelaEvento(8), QStringLiteral("TGFCAB"));

  // A complementary invoice passes whatever the values.
  Exec("UPDATE TGFTOP SET COMPLEMENTO = 'S'");
  limite = AtrMoeda(10);
  EXPECT_TRUE(m.VerificaLiberacao(500, 25, limite, AtrMoeda(99), 0, solicitou, false, 2));
  EXPECT_FALSE(solicitou);
  EXPECT_EQ(limite, AtrMoeda(99));
}

// Marking touches only an open request; removal takes only the open
// requests of the event, never approved or rejected rows.
TEST_P(AtrasoNoteChecksE2E, MarcaEExcluiSoPedidosAbertos) {
  Nota(500);
  Liberacao(500, 27, 0, QDateTime(), "N", "TGFITE", 1);
  Liberacao(500, 27, 40, QDateTime(hoje, QTime(9, 0)), "N", "TGFITE", 2);
  Liberacao(500, 5, 0);
  Liberacao(500, 5, 0, QDateTime(), "S", "TGFCAB", 1);
  Liberacao(500, 6, 0);
  Liberacao(501, 5, 0);
  TdmAtrasoComercial& m = Modulo();
  m.MarcaLiberacaoItem(500, 27, QStringLiteral("PARAFUSO"), QStringLiteral("TGFITE"), 1);
  m.MarcaLiberacaoItem(500, 27, QStringLiteral("PORCA"), QStringLiteral("TGFITE"), 2);
  EXPECT_EQ(Valor("SELECT VLRLIBERADO FROM TSILIB WHERE EVENTO = 27 AND SEQUENCIA = 1").toDouble(), -1);
  EXPECT_EQ(Valor("SELECT OBSERVACAO FROM TSILIB WHERE EVENTO = 27 AND SEQUENCIA = 1").toString(),
            QStringLiteral("PARAFUSO"));
  EXPECT_EQ(Valor("SELECT VLRLIBERADO FROM TSILIB WHERE EVENTO = 27 AND SEQUENCIA = 2").toDouble(), 40);

  m.AbreNota(500);
  m.ExcluiLiberacaoPendente(5);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 500 AND EVENTO = 5").toInt(), 1);  // the rejected
  EXPECT_EQ(Pedidos(6), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 501").toInt(), 1);
}

// ---- the note ----------------------------------------------------------------------------

TEST_P(AtrasoNoteChecksE2E, VendaAVistaConsumidorECupom) {
  Parceiro(2, "Consumidor");
  struct Caso {
    int codParc, subTipo;
    bool bloqVendaVist;
    bool vista, vistaOuConsumidor;
  };
  const std::vector<Caso> casos{{1, 2, false, false, false}, {2, 2, false, true, true}, {1, 1, false, true, true},
                                {1, 1, true, false, true},   {1, 6, true, true, true},  {1, 7, false, true, true},
                                {1, 3, false, false, false}};
  Nota(500);
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.codParc << "/" << c.subTipo << "/" << c.bloqVendaVist);
    Exec("UPDATE TGFCAB SET CODPARC = :P", {{QStringLiteral("P"), {c.codParc, db::FieldType::Integer}}});
    Exec("UPDATE TGFTPV SET SUBTIPOVENDA = :S", {{QStringLiteral("S"), {c.subTipo, db::FieldType::Integer}}});
    TdmAtrasoComercial& m = Modulo();
    m.Param.BloqVendaVist = c.bloqVendaVist;
    m.AbreNota(500);
    EXPECT_EQ(m.EhVendaVista(), c.vista);
    EXPECT_EQ(m.EhVendaVistaOuConsumidor(), c.vistaOuConsumidor);
  }
  TdmAtrasoComercial& m = Modulo();
  m.AbreNota(500);
  EXPECT_FALSE(m.EhCupomFiscal());
  Exec("UPDATE TGFCAB SET SERIENOTA = 'CF'");
  m.AbreNota(500);
  EXPECT_TRUE(m.EhCupomFiscal());
  Exec("UPDATE TGFCAB SET SERIENOTA = '1'");
  Exec("UPDATE TGFTOP SET CUPOMFISCAL = 'S'");
  m.AbreNota(500);
  EXPECT_TRUE(m.EhCupomFiscal());
}

// The base of the profit checks: the items' price sum, or the net sum plus
// the items' header discount, plus the accessory values the header carries.
TEST_P(AtrasoNoteChecksE2E, BaseDaNotaEItensBonificados) {
  Ins("TGFPRO", {{"CODPROD", 7}, {"DESCRPROD", "CANETA"}});
  Nota(500, {{"VLRSEG", 5.0}, {"VLRDESTAQUE", 1.0}, {"VLRJURO", 2.0}, {"TIPIPIEMB", "I"}, {"IPIEMB", 3.0},
             {"VLREMB", 4.0}, {"TIPFRETE", "S"}, {"VLRFRETE", 10.0}, {"VLRDESCTOTITEM", 6.0}});
  auto item = [&](int seq, double vlrTot, double vlrCus, const char* uso, double desc) {
    Ins("TGFITE", {{"NUNOTA", 500}, {"SEQUENCIA", seq}, {"CODEMP", 1}, {"CODPROD", 7}, {"QTDNEG", 2.0},
                   {"VLRUNIT", vlrTot / 2}, {"VLRTOT", vlrTot}, {"VLRCUS", vlrCus}, {"VLRDESC", desc},
                   {"VLRIPI", 0.0}, {"VLRSUBST", 0.0}, {"USOPROD", uso}});
  };
  item(1, 100, 60, "R", 10);  // price sum 120
  item(2, 30, 0, "B", 5);     // price sum 30, gift 25
  item(3, 20, 0, "F", 0);     // gift 20
  TdmAtrasoComercial& m = Modulo();
  m.AbreNota(500);
  EXPECT_EQ(m.BaseNota(), AtrMoeda(170 + 5 + 1 + 2 + 3 + 4 + 10));
  EXPECT_EQ(m.ValorItensBonificados(500), AtrMoeda(45));
  Exec("UPDATE TGFITE SET VLRTOT = 0, VLRCUS = 0, VLRDESC = 0");
  Exec("UPDATE TGFITE SET VLRTOT = 50 WHERE SEQUENCIA = 1");
  Exec("UPDATE TGFCAB SET TIPIPIEMB = 'N', TIPFRETE = 'N'");
  m.AbreNota(500);
  EXPECT_EQ(m.BaseNota(), AtrMoeda(50 + 5 + 1 + 2));
}

// ---- the checks of a whole note ----------------------------------------------------------

// Notes that get no commercial check leave the lists empty and ask nothing.
TEST_P(AtrasoNoteChecksE2E, NotasSemVerificacaoDeixamListasVazias) {
  Exec("UPDATE TGFTOP SET EXIGELIB = 'S'");
  struct Caso {
    const char* nome;
    AtrCampos nota;
    bool topImpFiscal;
  };
  const std::vector<Caso> casos{{"TOPIMPFISCAL", {}, true},
                                {"compra", {{"TIPMOV", "C"}}, false},
                                {"sem parceiro", {{"CODPARC", 0}}, false}};
  qint64 nuNota = 600;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'TOPIMPFISCAL'");
    if (c.topImpFiscal) Param("TOPIMPFISCAL", 100);
    Nota(++nuNota, c.nota);
    Modulo();
    Listas l{{QStringLiteral("x")}, {QStringLiteral("x")}, {QStringLiteral("x")}};
    DmAtraso().ValidarNota(nuNota, l.avisos, l.pendentes, l.erros);
    EXPECT_TRUE(l.avisos.isEmpty());
    EXPECT_TRUE(l.pendentes.isEmpty());
    EXPECT_TRUE(l.erros.isEmpty());
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB").toInt(), 0);
  Nota(700);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB").toInt(), 0);
  EXPECT_EQ(Valida(700).pendentes.size(), 1);  // the same note under a checked TOP
}

// A title due one day before today minus the tolerance asks event 8 once,
// however often the note is checked; one due exactly on it asks nothing.
TEST_P(AtrasoNoteChecksE2E, AtrasoPedeLiberacaoUmaVez) {
  Param("DIASCAR", 3);
  Exec("UPDATE TGFTOP SET VALIDAATRASO = 'S'");
  Nota(500);
  Titulo(1, 3, 100);
  Modulo();
  EXPECT_TRUE(Valida(500).pendentes.isEmpty());
  EXPECT_EQ(Pedidos(8), 0);

  Titulo(1, 4, 200);
  const QString linha = QStringLiteral("  Aguardando Liberação: Cliente em atraso desde o dia %1. Total atrasado: R$ 200,00")
                            .arg(hoje.addDays(-4).toString(QStringLiteral("dd/MM/yyyy")));
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    const Listas l = Valida(500);
    EXPECT_EQ(l.pendentes, QStringList{linha});
    EXPECT_EQ(Pedidos(8), 1);
  }
  EXPECT_EQ(Valor("SELECT VLRATUAL FROM TSILIB WHERE EVENTO = 8").toDouble(), 4);

  // "A" warns instead of asking.
  Exec("UPDATE TGFTOP SET VALIDAATRASO = 'A'");
  const Listas l = Valida(500);
  EXPECT_TRUE(l.pendentes.isEmpty());
  EXPECT_EQ(l.avisos, QStringList{QStringLiteral("  Aviso: ") + linha.mid(24)});
}

// The flags of the TOP and the negotiation type that ask a liberation, each
// with its own line.
TEST_P(AtrasoNoteChecksE2E, LinhasDosEventosDaTOPEDoTipoDeNegociacao) {
  struct Caso {
    const char* nome;
    const char* ajuste;
    int evento;
    QString linha;
  };
  const std::vector<Caso> casos{
      {"18", "UPDATE TGFTOP SET EXIGELIB = 'S'", 18,
       QStringLiteral("  Aguardando Liberação: \"Exigir Liberação antes da Confirmação\" marcado na TOP.")},
      {"41", "UPDATE TGFTOP SET EXIGANALITENS = 'S'", 41,
       QStringLiteral("  Aguardando Liberação: \"Exigir liberação com análise dos itens antes da confirmação\" "
                      "marcado na TOP.")},
      {"44", "UPDATE TGFTOP SET EXIGELIBSEMPRE = 'S'", 44,
       QStringLiteral("  Aguardando Liberação: \"TOP marcada para sempre exigir liberação.")},
      {"13", "UPDATE TGFTPV SET VENDAMIN = 1500", 13,
       QStringLiteral("  Aguardando Liberação: Valor da nota inferior ao limite mínimo do tipo de negociação.")},
      {"14", "UPDATE TGFTPV SET VENDAMAX = 900", 14,
       QStringLiteral("  Aguardando Liberação: Valor da nota superior ao limite máximo do tipo de negociação.")},
  };
  Nota(500);
  Modulo();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("UPDATE TGFTOP SET EXIGELIB = 'N', EXIGANALITENS = 'N', EXIGELIBSEMPRE = 'N'");
    Exec("UPDATE TGFTPV SET VENDAMIN = 0, VENDAMAX = 0");
    Exec(c.ajuste);
    const Listas l = Valida(500);
    EXPECT_EQ(l.pendentes, QStringList{c.linha});
    EXPECT_EQ(Pedidos(c.evento), 1);
  }
}

// Freight: a CIF note below LIMCIF of a partner in another city asks event
// 12; a partner in the company's city with no region minimum gets no check;
// the region's minimum comes first when the TOP updates the finance.
TEST_P(AtrasoNoteChecksE2E, FreteCIF) {
  Param("LIMCIF", 1000.0);
  Exec("UPDATE TSIEMP SET CODCID = 1 WHERE CODEMP = 1");
  Ins("TSIREG", {{"CODREG", 7}, {"NOMEREG", "NORTE"}, {"FRETEMIN", 950.0}});
  Nota(500, {{"VLRNOTA", 900.0}, {"CIF_FOB", "C"}});
  struct Caso {
    const char* nome;
    int cidade, regiao, atualFin;
    QStringList pendentes;
  };
  const QString sem = QStringLiteral("  Valor mínimo de Nota p/frete CIF não atingido ");
  const std::vector<Caso> casos{
      {"outra cidade", 2, 0, 0, {sem + QStringLiteral("(Parâmetro LIMCIF).")}},
      {"mesma cidade", 1, 0, 0, {}},
      {"regiao sem financeiro", 1, 7, 0, {}},
      {"regiao", 1, 7, 1, {sem + QStringLiteral("(Cadastro de Região).")}},
  };
  Modulo();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TSILIB");
    Exec("UPDATE TGFPAR SET CODCID = :C, CODREG = :R",
         {{QStringLiteral("C"), {c.cidade, db::FieldType::Integer}}, {QStringLiteral("R"), {c.regiao, db::FieldType::Integer}}});
    Exec("UPDATE TGFTOP SET ATUALFIN = :A", {{QStringLiteral("A"), {c.atualFin, db::FieldType::Integer}}});
    EXPECT_EQ(Valida(500).pendentes, c.pendentes);
    EXPECT_EQ(Pedidos(12), c.pendentes.size());
  }
  // A FOB note with freight and no carrier is an error, and its CIF request goes.
  Exec("UPDATE TGFCAB SET CIF_FOB = 'F', VLRFRETE = 30");
  const Listas l = Valida(500);
  EXPECT_EQ(l.erros, QStringList{QStringLiteral("  Frete FOB exige que a transportadora seja informada.")});
  EXPECT_EQ(Pedidos(12), 0);
}

// A check does not change fixed assets: the TOP's ATUALBEM "C" only has the
// note engine validate them, however often the note is checked.
TEST_P(AtrasoNoteChecksE2E, BensSoValidadosNaVerificacao) {
  AtrNumeracaoTeste& n = Numeracao();
  Exec("UPDATE TGFTOP SET ATUALBEM = 'C'");
  Nota(500);
  Modulo();
  Valida(500);
  Valida(500);
  EXPECT_EQ(n.validaImobilizado, 2);
  EXPECT_EQ(n.compraBens, 0);
  EXPECT_EQ(n.baixaBens, 0);
}

TEST_P(AtrasoNoteChecksE2E, ReprovadaInterrompeComListasJaPreenchidas) {
  Exec("UPDATE TGFTOP SET EXIGELIB = 'S'");
  Exec("UPDATE TGFPAR SET MOTBLOQ = 'Cheque devolvido'");
  Nota(500);
  Liberacao(500, 18, 0, QDateTime(), "S");
  Modulo();
  Listas l;
  EXPECT_EQ(dvtest::MensagemDe([&] { DmAtraso().ValidarNota(500, l.avisos, l.pendentes, l.erros); }),
            QStringLiteral("Solicitação de Liberação reprovada."));
  EXPECT_EQ(l.avisos, QStringList{QStringLiteral("  Aviso: Cheque devolvido")});
  // The next run may go again.
  Exec("DELETE FROM TSILIB");
  EXPECT_EQ(Valida(500).pendentes.size(), 1);
}

// A sale to "consumidor" skips the total and monthly credit limits but not
// the limits per group of title types.
TEST_P(AtrasoNoteChecksE2E, ConsumidorPulaLimiteTotalEMensalMasNaoOGrupo) {
  Param("VALLIMCRED", 1);
  Ins("TGFTIT", {{"CODTIPTIT", 2}, {"DESCRTIPTIT", "BOLETO"}, {"GRUPOLIMCRED", 5}});
  Parceiro(2, "consumidor", {{"LIMCRED", 100.0}, {"LIMCREDMENSAL", 100.0}});
  Exec("UPDATE TGFPAR SET LIMCRED = 100, LIMCREDMENSAL = 100 WHERE CODPARC = 1");
  for (int parc : {1, 2}) {
    Ins("TGFLCP", {{"CODPARC", parc}, {"GRUPOLIMCRED", 5}, {"LIMCRED", 100.0}});
    const qint64 nuNota = 500 + parc;
    Nota(nuNota, {{"CODPARC", parc}});
    ++nuFin_;
    Ins("TGFFIN", {{"NUFIN", nuFin_}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", "N"}, {"CODPARC", parc},
                   {"NUNOTA", static_cast<qlonglong>(nuNota)}, {"DTNEG", hoje}, {"DTVENC", hoje.addDays(30)},
                   {"DHMOV", kAtrVersao}, {"VLRDESDOB", 1000.0}, {"CODTIPTIT", 2}});
  }
  Modulo();
  Valida(501);
  EXPECT_EQ(Pedidos(3), 1);
  EXPECT_EQ(Pedidos(15), 1);
  EXPECT_EQ(Pedidos(42), 1);
  Valida(502);
  EXPECT_EQ(Pedidos(3), 1);
  EXPECT_EQ(Pedidos(15), 1);
  EXPECT_EQ(Pedidos(42), 2);
}

// A complementary invoice passes every liberation check.
TEST_P(AtrasoNoteChecksE2E, NotaComplementarPassa) {
  Exec("UPDATE TGFTOP SET COMPLEMENTO = 'S', EXIGELIB = 'S', EXIGELIBSEMPRE = 'S', VALIDAATRASO = 'S'");
  Exec("UPDATE TGFTPV SET VENDAMIN = 5000");
  Titulo(1, 30, 100);
  Nota(500);
  Modulo();
  const Listas l = Valida(500);
  EXPECT_TRUE(l.pendentes.isEmpty());
  EXPECT_TRUE(l.erros.isEmpty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSILIB").toInt(), 0);
}

// Partner blocks become warnings and errors of the note.
TEST_P(AtrasoNoteChecksE2E, BloqueiosDoParceiroNaNota) {
  Param("BLOQMATRIZ", QStringLiteral("S"));
  Parceiro(50, "MATRIZ", {{"BLOQUEAR", "S"}, {"MOTBLOQ", "Falência"}});
  Parceiro(3, "BLOQUEADO", {{"BLOQUEAR", "S"}, {"MOTBLOQ", "Protesto"}});
  Exec("UPDATE TGFPAR SET CODPARCMATRIZ = 50 WHERE CODPARC = 1");
  Exec("UPDATE TGFTPV SET VALPRAZOCLIENTE = 'S'");
  Nota(500);
  Nota(501, {{"CODPARC", 3}});
  Exec("UPDATE TGFPAR SET PRAZOPAG = 0 WHERE CODPARC = 3");
  Modulo();
  EXPECT_EQ(Valida(500).erros, QStringList{QStringLiteral("  Erro: Venda à prazo bloqueada pela Matriz. Motivo: Falência")});
  const Listas l = Valida(501);
  EXPECT_EQ(l.erros, (QStringList{QStringLiteral("  Erro: Prazo bloqueado no cadastro de Parceiros."),
                                  QStringLiteral("  Erro: Venda à prazo bloqueada. Motivo: Protesto")}));
  EXPECT_TRUE(l.avisos.isEmpty());
}

// The trace holds the labels of the last run only; a second run while one
// goes is refused.
TEST_P(AtrasoNoteChecksE2E, RastroPorExecucaoESemReentrada) {
  AtrNumeracaoTeste& n = Numeracao();
  Nota(500);
  TdmAtrasoComercial& m = Modulo();
  Valida(500);
  const QStringList primeiro = m.Rastro;
  EXPECT_EQ(primeiro.mid(0, 3), (QStringList{QStringLiteral("Abrir Cab"), QStringLiteral("Abrir Parc"),
                                            QStringLiteral("dmNumeracao.ValidarTipNegoc")}));
  EXPECT_TRUE(primeiro.contains(QStringLiteral("Frete CIF")));
  EXPECT_EQ(primeiro.last(), QStringLiteral("Validar Descontos"));
  Valida(500);
  EXPECT_EQ(m.Rastro, primeiro);

  QString recusa;
  n.aoValidarTipNegoc = [&] { recusa = dvtest::MensagemDe([&] { Valida(500); }); };
  Valida(500);
  EXPECT_EQ(recusa, QStringLiteral("Verificação comercial já em andamento."));
  n.aoValidarTipNegoc = nullptr;
  EXPECT_NO_THROW(Valida(500));

  // The company's accompanying TOP skips the item formula check.
  if (dm->dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET CODTIPOPERACOMP = 100 WHERE CODEMP = 1")) == 0)
    Exec("INSERT INTO TGFEMP (CODEMP, CODTIPOPERACOMP) VALUES (1, 100)");
  Valida(500);
  EXPECT_FALSE(m.Rastro.contains(QStringLiteral("Validar Descontos")));
  EXPECT_EQ(m.Rastro.last(), QString::fromUtf8("Margem Mínima"));
}

// Payment terms against the negotiation type (events 5 and 6) and the
// partner's own term (event 7); a limit taken away removes its open request.
TEST_P(AtrasoNoteChecksE2E, PrazosDaNota) {
  Nota(500);
  for (int dias : {30, 60}) {
    ++nuFin_;
    Ins("TGFFIN", {{"NUFIN", nuFin_}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", "N"}, {"CODPARC", 1},
                   {"NUNOTA", 500}, {"DTNEG", hoje}, {"DTVENC", hoje.addDays(dias)}, {"DHMOV", kAtrVersao},
                   {"VLRDESDOB", 500.0}});
  }
  const QString medio = QStringLiteral(
      "  Aguardando Liberação: Prazo médio de vencimento maior que o permitido no Tipo de Negociação.");
  const QString maximo = QStringLiteral(
      "  Aguardando Liberação: Prazo de vencimento maior que o máximo permitido no Tipo de Negociação.");
  const QString parceiro = QStringLiteral(
      "  Aguardando Liberação: Prazo médio de vencimento maior que o permitido no cadastro de Parceiros.");
  Exec("UPDATE TGFTPV SET VALPRAZOCLIENTE = 'S', PRAZOMEDMAX = 40, PRAZOMAX = 70");
  Exec("UPDATE TGFPAR SET PRAZOPAG = 50");
  Modulo();
  EXPECT_EQ(Valida(500).pendentes, QStringList{medio});  // about 45 days on average, 60 at most
  Exec("UPDATE TGFTPV SET PRAZOMEDMAX = 0, PRAZOMAX = 50");
  Exec("UPDATE TGFPAR SET PRAZOPAG = 30");
  EXPECT_EQ(Valida(500).pendentes, (QStringList{maximo, parceiro}));
  EXPECT_EQ(Pedidos(5), 0);
  EXPECT_EQ(Pedidos(6), 1);
  EXPECT_EQ(Pedidos(7), 1);
}

// Before the checks read them, an open note's taxes are recalculated with
// the engine's boxes silenced, and its titles generated or recomputed.
TEST_P(AtrasoNoteChecksE2E, ImpostosETitulosAcertadosAntesDasVerificacoes) {
  AtrNumeracaoTeste& n = Numeracao();
  AtrGeraFinTeste::chamadas.clear();
  RegistroDmGeraFin::Registra([] { return new AtrGeraFinTeste(nullptr); });
  Exec("UPDATE TGFTOP SET CALCICMS = 'G', ATUALFIN = 2, TIPATUALFIN = 'P'");
  Nota(500);
  Modulo();
  Valida(500);
  EXPECT_EQ(n.calculos, QStringList{QStringLiteral("1:1")});
  EXPECT_FALSE(n.Silencioso);
  ++nuFin_;
  Ins("TGFFIN", {{"NUFIN", nuFin_}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", "S"}, {"CODPARC", 1}, {"NUNOTA", 500},
                 {"DTNEG", hoje}, {"DTVENC", hoje}, {"DHMOV", kAtrVersao}, {"VLRDESDOB", 1000.0}});
  Exec("UPDATE TGFTOP SET TIPATUALFIN = 'R'");
  Valida(500);
  EXPECT_EQ(AtrGeraFinTeste::chamadas, (QStringList{QStringLiteral("gera 500 2 S"), QStringLiteral("recalcula 500 2 N")}));

  // A failed calculation leaves the engine speaking again.
  n.falhaCalculo = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { Valida(500); }), QStringLiteral("falhou"));
  EXPECT_FALSE(n.Silencioso);
  // Nothing is recalculated on a confirmed note or one with an ICMS base.
  n.falhaCalculo = false;
  n.calculos.clear();
  Exec("UPDATE TGFCAB SET BASEICMS = 10");
  Valida(500);
  Exec("UPDATE TGFCAB SET BASEICMS = 0, STATUSNOTA = 'L'");
  Valida(500);
  EXPECT_TRUE(n.calculos.isEmpty());
  EXPECT_EQ(AtrGeraFinTeste::chamadas.size(), 2);
}

// Minimum profit and margin of the negotiation type: below the minimum an
// error line and a floor request; a liberation down to the value covers it.
TEST_P(AtrasoNoteChecksE2E, LucroEMargemMinimos) {
  Ins("TGFPRO", {{"CODPROD", 7}, {"DESCRPROD", "CANETA"}});
  Nota(500, {{"VLRNOTA", 200.0}});
  Ins("TGFITE", {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 7}, {"QTDNEG", 2.0}, {"VLRUNIT", 100.0},
                 {"VLRTOT", 200.0}, {"VLRCUS", 0.0}, {"VLRIPI", 0.0}});
  Exec("UPDATE TGFTPV SET LUCROMIN = 300, MARGEMMIN = 300");
  Modulo();
  const double lucro = DmAtraso().Margem().LucroNota(500);
  const double margem = DmAtraso().Margem().MargemContribNota(500);
  ASSERT_LT(lucro, 600);
  ASSERT_LT(margem, 600);
  auto num = [](double v) { return QString::asprintf("%8.2f", v).replace(QLatin1Char('.'), QLatin1Char(',')); };
  const Listas l = Valida(500);
  EXPECT_EQ(l.erros,
            (QStringList{QStringLiteral("  Lucro: %1\rMínimo no tipo de negociação: %2\r\rLucro abaixo do permitido no "
                                        "tipo de negociação!!")
                             .arg(num(lucro), num(600)),
                         QStringLiteral("  Margem: %1\rMínima no tipo de negociação: %2\r\rMargem abaixo do permitido no "
                                        "tipo de negociação!!")
                             .arg(num(margem), num(600))}));
  EXPECT_TRUE(l.pendentes.isEmpty());
  EXPECT_EQ(Pedidos(19), 1);
  EXPECT_EQ(Pedidos(48), 1);
  EXPECT_EQ(Valor("SELECT VLRLIMITE FROM TSILIB WHERE EVENTO = 19").toDouble(), 600);
  Exec("UPDATE TSILIB SET VLRLIBERADO = :V, DHLIB = :D",
       {{QStringLiteral("V"), {qMin(lucro, margem) - 1, db::FieldType::Float}},
        {QStringLiteral("D"), {QDateTime(hoje, QTime(8, 0)), db::FieldType::DateTime}}});
  EXPECT_TRUE(Valida(500).erros.isEmpty());
}

// A bonus TOP needs a partner that allows bonus discounts; with DESCBONIF on,
// a bonus note (its whole value) or bonus discounts on the items ask event 23.
TEST_P(AtrasoNoteChecksE2E, Bonificacao) {
  Ins("TGFPRO", {{"CODPROD", 7}, {"DESCRPROD", "CANETA"}});
  Nota(500);
  Ins("TGFITE", {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 7}, {"QTDNEG", 1.0}, {"VLRUNIT", 1000.0},
                 {"VLRTOT", 1000.0}, {"VLRDESCBONIF", 0.0}});
  const QString linha = QStringLiteral("  Aguardando Liberação: Desconto de Bonificação acima do permitido na liberação.");
  Modulo();
  Exec("UPDATE TGFTOP SET BONIFICACAO = 'S'");
  Exec("UPDATE TGFPAR SET DESCBONIF = 'P'");
  Listas l = Valida(500);
  EXPECT_EQ(l.erros, QStringList{QStringLiteral(
                         "  Erro: A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite.")});
  EXPECT_TRUE(l.pendentes.isEmpty());

  Param("DESCBONIF", QStringLiteral("S"));
  Modulo();
  Exec("UPDATE TGFPAR SET DESCBONIF = 'S'");
  l = Valida(500);
  EXPECT_TRUE(l.erros.isEmpty());
  EXPECT_EQ(l.pendentes, QStringList{linha});
  EXPECT_EQ(Valor("SELECT VLRATUAL FROM TSILIB WHERE EVENTO = 23").toDouble(), 1000);

  Exec("UPDATE TGFTOP SET BONIFICACAO = 'N'");
  EXPECT_TRUE(Valida(500).pendentes.isEmpty());
  Exec("UPDATE TGFITE SET VLRDESCBONIF = 12.5");
  EXPECT_EQ(Valida(500).pendentes, QStringList{linha});
  EXPECT_EQ(Valor("SELECT VLRATUAL FROM TSILIB WHERE EVENTO = 23").toDouble(), 12.5);
}

// Block notices: without VORDALINE the notice of a partner that is not
// blocked shows every time and the message only for a blocked one; with it
// either shows once per partner in a row.
TEST_P(AtrasoNoteChecksE2E, AvisosDeBloqueioUmaVezPorParceiroComVORDALINE) {
  Parceiro(2, "AVISADO", {{"MOTBLOQ", "Atende só à tarde"}});
  Parceiro(3, "BLOQUEADO", {{"BLOQUEAR", "S"}, {"MOTBLOQ", "Protesto"}});
  QStringList janelas;
  QPointer<TfrmMsg_F12> fechando;  // the window being closed (each is deleted on close)
  QTimer fecha;
  fecha.setInterval(0);
  QObject::connect(&fecha, &QTimer::timeout, [&] {
    auto* j = qobject_cast<TfrmMsg_F12*>(QApplication::activeModalWidget());
    if (!j || j == fechando) return;
    fechando = j;
    janelas << j->windowTitle() + QLatin1Char(':') + j->lblMensagem->text();
    j->mnuFecharClick();
  });
  fecha.start();
  TdmAtrasoComercial& m = Modulo();
  m.AvisoBloqueio(2);
  m.AvisoBloqueio(2);
  m.AvisoBloqueio(3);
  m.MensagemBloqueio(2);
  m.MensagemBloqueio(3);
  const QString aviso = QStringLiteral("AVISO:Atende só à tarde");
  const QString erro = QStringLiteral("Mensagem Erro - Leia com atenção:Protesto");
  EXPECT_EQ(janelas, (QStringList{aviso, aviso, erro}));

  janelas.clear();
  m.Param.VOrdAline = true;
  m.AvisoBloqueio(2);
  m.AvisoBloqueio(2);
  m.AvisoBloqueio(3);
  m.MensagemBloqueio(3);
  m.MensagemBloqueio(2);
  EXPECT_EQ(janelas, (QStringList{aviso, QStringLiteral("AVISO:Protesto"),
                                  QStringLiteral("Mensagem Erro - Leia com atenção:Atende só à tarde")}));
}

// ---- partner check before picking --------------------------------------------------------

TEST_P(AtrasoNoteChecksE2E, ValidaParceiroRecusas) {
  Param("BLOQMATRIZ", QStringLiteral("S"));
  Parceiro(50, "MATRIZ", {{"BLOQUEAR", "S"}, {"MOTBLOQ", "Falência"}});
  Parceiro(3, "BLOQUEADO", {{"BLOQUEAR", "S"}, {"MOTBLOQ", "Protesto"}});
  Parceiro(4, "FILIAL", {{"CODPARCMATRIZ", 50}});
  Parceiro(5, "SEM PRAZO", {{"PRAZOPAG", 0}});
  Nota(500);
  TdmAtrasoComercial& m = Modulo();
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaParceiro(QStringLiteral("N"), 3, 500); }),
            QStringLiteral("Venda à prazo bloqueada.\rMotivo: Protesto"));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaParceiro(QStringLiteral("N"), 4, 500); }),
            QStringLiteral("Venda à prazo bloqueada pela Matriz.\rMotivo: Falência"));
  EXPECT_NO_THROW(m.ValidaParceiro(QStringLiteral("N"), 5, 500));
  Exec("UPDATE TGFTPV SET VALPRAZOCLIENTE = 'S'");
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaParceiro(QStringLiteral("N"), 5, 500); }),
            QStringLiteral("Prazo bloqueado no cadastro de Parceiros."));
  // A cash sale is not refused for the credit blocks.
  Exec("UPDATE TGFTPV SET SUBTIPOVENDA = 1");
  EXPECT_NO_THROW(m.ValidaParceiro(QStringLiteral("N"), 4, 500));
}

// An overdue partner: mode "A" only informs; otherwise the request dialog
// opens and cancelling it cancels the pick.
TEST_P(AtrasoNoteChecksE2E, ValidaParceiroComAtraso) {
  Titulo(1, 5, 100);
  Nota(500);
  TdmAtrasoComercial& m = Modulo();
  EXPECT_NO_THROW(m.ValidaParceiro(QStringLiteral("A"), 1, 500));
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_TRUE(script.script.Last().text.startsWith(QStringLiteral("Cliente em atraso desde o dia ")));
  EXPECT_NO_THROW(m.ValidaParceiro(QStringLiteral("N"), 1, 500));

  bool dialogo = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmSolicitLibLimite*>(QApplication::activeModalWidget());
    dialogo = d != nullptr;
    if (d) d->reject();
  });
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaParceiro(QStringLiteral("S"), 1, 500); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_TRUE(dialogo);
}

// With no windows registered (a caller without a person): a block notice
// shows nothing, a release request records nothing and cancels, a search
// answers cancelled.
TEST_P(AtrasoNoteChecksE2E, SemJanelasRegistradas) {
  struct Janelas {
    TDmTSI& dm;
    ~Janelas() { RegistraJanelasDmTSI(dm); }
  } volta{*dm};
  RegistroSolicitLibLimite::Registra(nullptr);
  RegistroPesq::Registra(nullptr);
  RegistroMsg_F12::Registra(nullptr);
  Parceiro(2, "AVISADO", {{"MOTBLOQ", "Atende só à tarde"}});
  Titulo(1, 5, 100);
  Nota(500);
  bool janela = false;
  QTimer vigia;
  vigia.setInterval(0);
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      janela = true;
      w->close();
    }
  });
  vigia.start();
  TdmAtrasoComercial& m = Modulo();
  m.AvisoBloqueio(2);
  m.MensagemBloqueio(2);
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidaParceiro(QStringLiteral("S"), 1, 500); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 0);
  db::Query lista(nullptr, &dm->dba);
  lista.SQL = {QStringLiteral("SELECT CODPARC FROM TGFPAR ORDER BY CODPARC")};
  lista.Open();
  EXPECT_EQ(Pesq().Pesquisa(nullptr, lista, QStringLiteral("Parceiro")), ui::mrCancel);
  EXPECT_FALSE(janela);
}

// ---- daily capacity in cubic metres ------------------------------------------------------

TEST_P(AtrasoNoteChecksE2E, CapacidadeDiariaEmM3) {
  Param("VALM3DTENT", QStringLiteral("S"));
  if (dm->dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET CAPDIAPRODM3 = 10 WHERE CODEMP = 1")) == 0)
    Exec("INSERT INTO TGFEMP (CODEMP, CAPDIAPRODM3) VALUES (1, 10)");
  Ins("TGFPRO", {{"CODPROD", 7}, {"DESCRPROD", "VIGA"}, {"VALCAPM3", "S"}});
  Ins("TGFPRO", {{"CODPROD", 8}, {"DESCRPROD", "PREGO"}, {"VALCAPM3", "N"}});
  const QDate dia = hoje.addDays(7);
  auto item = [&](qint64 nuNota, int seq, int prod, double m3, const char* status, const QDate& inicio) {
    Ins("TGFITE", {{"NUNOTA", static_cast<qlonglong>(nuNota)}, {"SEQUENCIA", seq}, {"CODEMP", 1}, {"CODPROD", prod},
                   {"QTDNEG", 1.0}, {"M3", m3}, {"STATUSNOTA", status}, {"DTINICIO", inicio}});
  };
  Nota(400, {{"TIPMOV", "P"}, {"STATUSNOTA", "L"}});
  item(400, 1, 7, 3, "L", dia);
  Nota(500, {{"TIPMOV", "P"}});
  item(500, 2, 7, 4, "A", dia);
  item(500, 3, 7, 2, "A", dia);
  item(500, 4, 8, 50, "A", dia);           // not counted
  item(500, 5, 7, 9, "A", dia.addDays(1));  // another day, alone under 10
  TdmAtrasoComercial& m = Modulo();
  QStringList pendentes;
  m.ValidarCapM3(500, &pendentes, false, nullptr);
  EXPECT_TRUE(pendentes.isEmpty());  // 3 booked + 6 = 9

  item(500, 6, 7, 1.5, "A", dia);  // 10.5
  const QString linha = QStringLiteral("[ Item: 2 ] = Aguardando Liberação: M3 maior que o permitido na Capacidade de "
                                       "Produção Diária em M3 da Empresa na data %1")
                            .arg(dia.toString(QStringLiteral("dd/MM/yyyy")));
  m.ValidarCapM3(500, &pendentes, false, nullptr);
  EXPECT_EQ(pendentes, QStringList{linha});
  EXPECT_EQ(Valor("SELECT SEQUENCIA FROM TSILIB WHERE EVENTO = 53").toInt(), 2);
  EXPECT_EQ(Valor("SELECT OBSERVACAO FROM TSILIB WHERE EVENTO = 53").toString(),
            QStringLiteral("Empresa: 1 Data: ") + dia.toString(QStringLiteral("dd/MM/yyyy")));
  EXPECT_EQ(dvtest::MensagemDe([&] { m.ValidarCapM3(500, nullptr, false, nullptr); }), linha);
  EXPECT_EQ(Pedidos(53), 1);

  // Without VALM3DTENT nothing is checked.
  m.Param.ValM3DtEnt = false;
  EXPECT_NO_THROW(m.ValidarCapM3(500, nullptr, false, nullptr));
}

// ---- bonus balance of a project ----------------------------------------------------------

TEST_P(AtrasoNoteChecksE2E, SaldoDeBonificacaoDoProjetoComDevolucao) {
  Ins("TCSPRJ", {{"CODPROJ", 9}, {"IDENTIFICACAO", "FEIRA"}, {"LIMBONIF", 500.0}});
  Ins("TGFTOP", {{"CODTIPOPER", 200}, {"DHALTER", kAtrVersao}, {"TIPMOV", "V"}, {"BONIFICACAO", "S"}});
  auto bonus = [&](qint64 nuNota, const char* tipMov, double valor, int codProj, const char* pendente = "N") {
    Nota(nuNota, {{"CODTIPOPER", 200}, {"TIPMOV", tipMov}, {"VLRNOTA", valor}, {"CODPROJ", codProj},
                  {"PENDENTE", pendente}});
  };
  bonus(1, "V", 300, 9);
  bonus(2, "V", 200, 0);  // half of it apportioned to the project
  Ins("TGFRAT", {{"ORIGEM", "E"}, {"NUFIN", 2}, {"CODPROJ", 9}, {"PERCRATEIO", 50.0}});
  Ins("TGFRAT", {{"ORIGEM", "E"}, {"NUFIN", 2}, {"CODPROJ", 4}, {"PERCRATEIO", 50.0}});
  bonus(3, "D", 150, 9);       // a return
  bonus(4, "P", 999, 9);       // an open order
  bonus(5, "P", 40, 9, "S");   // a pending order counts
  Nota(6, {{"VLRNOTA", 777.0}, {"CODPROJ", 9}});  // not a bonus
  qint64 limite = 0, usado = -1;
  TdmAtrasoComercial& m = Modulo();
  m.SaldoBonificacaoProjeto(9, limite, usado);
  EXPECT_EQ(limite, AtrMoeda(500));
  EXPECT_EQ(usado, AtrMoeda(300 + 100 - 150 + 40));
  bonus(7, "D", 5000, 9);
  m.SaldoBonificacaoProjeto(9, limite, usado);
  EXPECT_EQ(usado, 0);
}

DV_DB_TEST_SUITE(AtrasoNoteChecksE2E);

}  // namespace
