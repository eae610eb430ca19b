// The release checks of a sale on the engine, without a window: the note as
// a caller shows it, what the caller keeps beside it given plainly, and the
// release requests through recording callbacks (the event, the text, the
// value and the limit asked).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include "base/TovQuery.h"
#include "base/servicos/IFrmMsg_F12.h"
#include "commercial/notes/regrasCabecalho.h"
#include "commercial/notes/regrasLiberacao.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmMargem.h"
#include "pricing/frmAvaliador.h"
#include "platform/db/Field.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace regras_liberacao_test {

namespace r = regrasLiberacao;

// Release callbacks that record what was asked. SolicitaAte answers as the
// header does: a release moves the limit to the released value; a request
// filed makes the value itself the limit (the note waits); with no request
// filed the limit stays the check's own (a least value as its size).
struct Pedidos {
  QStringList feitos;
  std::optional<num::Decimal> liberado;
  bool arquiva = false;
  r::TLiberacoes Callbacks() {
    r::TLiberacoes l;
    l.SolicitaAte = [this](qint64, int evento, const QString& texto, const num::Decimal& base,
                           const num::Decimal& atual, num::Decimal& limite) {
      QString f = QStringLiteral("pede %1").arg(evento);
      if (!texto.isEmpty()) f += QLatin1Char(' ') + texto;
      f += QStringLiteral(" %1/%2").arg(atual.Texto(), limite.Texto());
      if (!base.Zero()) f += QStringLiteral(" base %1").arg(base.Texto());
      feitos << f;
      if (liberado)
        limite = *liberado;
      else if (arquiva)
        limite = atual;
      else if (limite < num::Decimal())
        limite = -limite;
      return liberado.has_value();
    };
    l.Remove = [this](int evento) { feitos << QStringLiteral("remove %1").arg(evento); };
    return l;
  }
};

class RegrasLiberacao : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALFIN", 1}});
    Parceiro(3);
    Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}});
    Nota(5, 10, QStringLiteral("P"),
         {{"CODPARC", 3}, {"CODTIPVENDA", 4}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 1500.0}});
  }
  void TearDown() override {
    margem.reset();
    avaliador.reset();
    cab.reset();
    MotorNotasTest::TearDown();
  }
  // The note's header row and its TOP as a caller shows them.
  r::TNotaVista Vista(qint64 nuNota = 5) {
    cab = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    cab->SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)};
    cab->RequestLive = true;
    cab->Open();
    TDmTSI* base = dm.get();
    return r::TNotaVista(*cab, [base, nuNota](const QString& campo) {
      return base->dba
          .SelectValue(QStringLiteral("SELECT TPO.%1 FROM TGFTOP TPO JOIN TGFCAB CAB ON CAB.CODTIPOPER ="
                                      " TPO.CODTIPOPER AND CAB.DHTIPOPER = TPO.DHALTER WHERE CAB.NUNOTA = %2")
                           .arg(campo)
                           .arg(nuNota))
          .toString();
    });
  }
  // The caller's side: notices recorded, the modules made here.
  r::TCabecalhoLiberacao Cabecalho() {
    r::TCabecalhoLiberacao c;
    c.Aviso = [this](const QString& t) { avisos << t; };
    c.Margem = [this]() -> TdmMargem& {
      if (!margem) margem = std::make_unique<TdmMargem>(*dm);
      return *margem;
    };
    c.Avaliador = [this]() -> TfrmAvaliador& {
      if (!avaliador) avaliador = std::make_unique<TfrmAvaliador>(*dm);
      return *avaliador;
    };
    return c;
  }
  void TPV(const QString& sets) { Exec(QStringLiteral("UPDATE TGFTPV SET %1").arg(sets)); }
  void Cab(const QString& sets) { Exec(QStringLiteral("UPDATE TGFCAB SET %1 WHERE NUNOTA = 5").arg(sets)); }

  std::unique_ptr<TTovQuery> cab;
  std::unique_ptr<TdmMargem> margem;
  std::unique_ptr<TfrmAvaliador> avaliador;
  QStringList avisos;
};

// ---- least profit and margin -------------------------------------------------------------------

// A sale of 1000.00 whose cost is 400.00: profit 600.00. The least value
// (a percentage of the note's base) is asked as a negative limit; within
// it, or outside a sale or a negotiation type, the unanswered request goes.
TEST_P(RegrasLiberacao, LucroEMargemMinimos) {
  Produto(100);
  Item(5, 1, 100, 1, 1000.0);
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 100},
                                    {"CODEMP", 1},
                                    {"CODLOCAL", 0},
                                    {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2026, 1, 1)},
                                    {"CUSGER", 400.0},
                                    {"CUSREP", 400.0}});
  struct Caso {
    const char* nome;
    bool lucro;
    int minimo;             // percentage of the base
    const char* tipMov;
    std::optional<num::Decimal> liberado;
    bool arquiva;
    QString erro;
    int pedidos;  // requests asked (the rest removals)
  };
  const QString lucroBaixo = QString::fromUtf8("Lucro:   600,00\rMínimo no tipo de negociação:  5000,00\r\r"
                                               "Lucro abaixo do permitido no tipo de negociação!!");
  const std::vector<Caso> casos{
      {"lucro acima do minimo", true, 1, "P", {}, false, {}, 0},
      {"lucro abaixo sem pedido", true, 500, "P", {}, false, lucroBaixo, 1},
      {"lucro abaixo com pedido: espera", true, 500, "P", {}, true, {}, 1},
      {"lucro liberado ate 100", true, 500, "P", num::Dec(100), false, {}, 1},
      {"lucro liberado acima do valor", true, 500, "P", num::Dec(700), false,
       QString::fromUtf8("Lucro abaixo do permitido na liberação."), 1},
      {"compra nao e verificada", true, 500, "C", {}, false, {}, 0},
      {"margem liberada acima do valor", false, 500, "P", num::Dec(5000), false,
       QString::fromUtf8("Margem abaixo do permitido na liberação."), 1},
      {"margem sem minimo", false, 0, "P", {}, false, {}, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cab(QStringLiteral("TIPMOV = '%1'").arg(QLatin1String(c.tipMov)));
    TPV(QStringLiteral("LUCROMIN = %1, MARGEMMIN = %1").arg(c.minimo));
    Pedidos p;
    p.liberado = c.liberado;
    p.arquiva = c.arquiva;
    const r::TNotaVista nota = Vista();
    EXPECT_EQ(dvtest::MensagemDe([&] {
                if (c.lucro)
                  r::ValidaLucroMinimo(*dm, nota, Cabecalho(), p.Callbacks());
                else
                  r::ValidaMargemMinima(*dm, nota, Cabecalho(), p.Callbacks());
              }),
              c.erro);
    const int evento = c.lucro ? 19 : 48;
    if (c.pedidos == 0) {
      EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove %1").arg(evento)});
    } else {
      ASSERT_EQ(p.feitos.size(), 1);
      EXPECT_TRUE(p.feitos[0].startsWith(QStringLiteral("pede %1 ").arg(evento))) << p.feitos[0].toStdString();
      EXPECT_TRUE(p.feitos[0].contains(QStringLiteral("/-5000 base 1000"))) << p.feitos[0].toStdString();
    }
  }
  // The profit's request carries the profit as its value.
  Cab(QStringLiteral("TIPMOV = 'P'"));
  TPV(QStringLiteral("LUCROMIN = 500"));
  Pedidos p;
  p.arquiva = true;
  r::ValidaLucroMinimo(*dm, Vista(), Cabecalho(), p.Callbacks());
  EXPECT_EQ(p.feitos, QStringList{QStringLiteral("pede 19 600/-5000 base 1000")});
}

// ---- the note's discount -----------------------------------------------------------------------

// The items' and header's discount against the items' maximum (event 2),
// the item sums given as the item lists show them; the formula (21) and
// the negotiation type's maximum (1) are off here, so each case ends with
// their removals.
TEST_P(RegrasLiberacao, DescontoDosItensEDoCabecalho) {
  const QStringList fim{QStringLiteral("remove 21"), QStringLiteral("remove 1")};
  auto itens = [](double maximo, double dado, double base, double semMaximo, bool negativa) {
    r::TDescontosItens s;
    s.DescontoMaximo = num::Dec(maximo);
    s.DescontoDado = num::Dec(dado);
    s.BaseValorItens = num::Dec(base);
    s.DescontoSemMaximo = num::Dec(semMaximo);
    s.TemQtdNegativa = negativa;
    return s;
  };
  struct Caso {
    const char* nome;
    int modo;
    double descCab;
    QList<r::TDescontosItens> listas;
    bool descTroca, vordaLine;
    std::optional<num::Decimal> liberado;
    QString erro, aviso;
    QStringList feitos;  // before the formula's and the type's removals
  };
  const QString acima = QString::fromUtf8("Desconto acima do permitido no cadastro de produto.");
  const std::vector<Caso> casos{
      {"sem validacao", 0, 50, {itens(10, 0, 1000, 0, false)}, true, false, {}, {}, {}, {"-"}},
      {"troca com desconto", 2, 0, {itens(50, 10, 1000, 0, true)}, false, false, {},
       QString::fromUtf8("Não pode ser dado desconto em nota de troca."), {}, {"-"}},
      {"troca permitida", 2, 0, {itens(50, 10, 1000, 0, true)}, true, false, {}, {}, {}, {}},
      {"cabecalho acima do maximo das duas listas", 2, 50, {itens(20, 5, 600, 0, false), itens(10, 0, 400, 0, false)},
       true, false, {}, acima, {}, {"remove 2", "pede 2 Prod 55/30 base 1000"}},
      {"liberado acima", 2, 50, {itens(30, 0, 1000, 0, false)}, true, false, num::Dec(60), {}, {},
       {"remove 2", "pede 2 Prod 50/30 base 1000"}},
      {"liberado abaixo", 2, 50, {itens(30, 0, 1000, 0, false)}, true, false, num::Dec(40),
       QString::fromUtf8("Desconto acima do permitido na liberação."), {}, {"remove 2", "pede 2 Prod 50/30 base 1000"}},
      {"item sem maximo pede o seu desconto", 2, 5, {itens(100, 8, 1000, 8, false)}, true, false, {}, acima, {},
       {"remove 2", "pede 2 Prod 8/0 base 1000"}},
      {"so avisa", 1, 50, {itens(30, 0, 1000, 0, false)}, true, false, {}, {},
       QString::fromUtf8("Desconto acima do permitido no cadastro."), {"remove 2"}},
      {"sem base dos itens vale o da nota", 2, 50, {itens(30, 0, 0, 0, false)}, true, false, {}, acima, {},
       {"remove 2", "pede 2 Prod 50/30 base 1500"}},
      {"desconto so nos itens em modo 2 nao pede", 2, 0, {itens(1, 5, 1000, 0, false)}, true, false, {}, {}, {}, {}},
      {"desconto so nos itens em modo 4 pede", 4, 0, {itens(1, 5, 1000, 0, false)}, true, false, {}, acima, {},
       {"remove 2", "pede 2 Prod 5/1 base 1000"}},
      {"VORDALINE nao pede", 2, 50, {itens(30, 0, 1000, 0, false)}, true, true, {}, {}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Cab(QStringLiteral("VLRDESCTOT = %1").arg(c.descCab));
    Pedidos p;
    p.liberado = c.liberado;
    avisos.clear();
    r::TCabecalhoLiberacao cab = Cabecalho();
    cab.ValDescMax = c.modo;
    cab.DescTroca = c.descTroca;
    cab.VordaLine = c.vordaLine;
    cab.DescontosItens = [&c] { return c.listas; };
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaDescontoNota(*dm, Vista(), cab, p.Callbacks()); }), c.erro);
    EXPECT_EQ(avisos, c.aviso.isEmpty() ? QStringList{} : QStringList{c.aviso});
    // "-": the check stops before any release.
    const QStringList esperados = c.feitos == QStringList{QStringLiteral("-")} ? QStringList{}
                                  : c.erro.isEmpty()                            ? c.feitos + fim
                                                                                : c.feitos;
    EXPECT_EQ(p.feitos, esperados);
  }
}

// The negotiation type's maximum (DESCMAX 10 % of the items' 1000.00) with
// the interstate allowance of a note to a partner other than a consumer,
// and the discount of items without a maximum left out under DISTJDCONF
// (the item's product allows a discount, so it stays in the base).
TEST_P(RegrasLiberacao, DescontoDoTipoDeNegociacao) {
  Produto(100, {{"DESCMAX", 5}});
  Item(5, 1, 100, 1, 1000.0);
  TPV(QStringLiteral("DESCMAX = 10"));
  const QString texto = QString::fromUtf8(
      "Desconto:   120,00\rMáximo no tipo de negociação:   100,00\r\rDesconto acima do permitido no tipo de "
      "negociação!!");
  struct Caso {
    const char* nome;
    bool descMaxTpn;
    int modo;
    bool interestadual;
    QString classificacao;
    bool distJDConf;
    std::optional<num::Decimal> liberado;
    QString erro, aviso;
    QStringList feitos;
  };
  const std::vector<Caso> casos{
      {"sem DESCMAXTPN", false, 2, false, {}, false, {}, {}, {}, {"remove 1"}},
      {"acima sem pedido", true, 2, false, {}, false, {}, texto, {}, {"pede 1 TipNeg 120/100 base 1000"}},
      {"liberado", true, 2, false, {}, false, num::Dec(120), {}, {}, {"pede 1 TipNeg 120/100 base 1000"}},
      {"liberado abaixo", true, 2, false, {}, false, num::Dec(110),
       QString::fromUtf8("Desconto acima do permitido na liberação."), {}, {"pede 1 TipNeg 120/100 base 1000"}},
      {"so avisa", true, 1, false, {}, false, {}, {}, texto, {"remove 1"}},
      {"abatimento interestadual cobre", true, 2, true, QStringLiteral("R"), false, {}, {}, {}, {"remove 1"}},
      {"consumidor sem abatimento", true, 2, true, QStringLiteral("C"), false, {}, texto, {},
       {"pede 1 TipNeg 120/100 base 1000"}},
      {"sem maximo fora do comparado", true, 2, false, {}, true, {}, {}, {}, {"remove 1"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Pedidos p;
    p.liberado = c.liberado;
    avisos.clear();
    r::TCabecalhoLiberacao cab = Cabecalho();
    cab.DescMaxTpn = c.descMaxTpn;
    cab.ValDescMax = c.modo;
    cab.NotaInterestadual = c.interestadual;
    cab.AliqDesc = 7;
    cab.DistJDConf = c.distJDConf;
    cab.ClassificacaoICMS = [&c] { return c.classificacao; };
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::ValidaDescontoTipoNegociacao(*dm, Vista(), cab, p.Callbacks(), num::Dec(120), num::Dec(20),
                                                num::Dec(20));
              }),
              c.erro);
    EXPECT_EQ(avisos, c.aviso.isEmpty() ? QStringList{} : QStringList{c.aviso});
    EXPECT_EQ(p.feitos, c.feitos);
  }
}

// ---- the partner: days without buying, overdue titles, terms ----------------------------------

// DIASSEMVENDA 30 against the partner's last confirmed order 60 days ago;
// a negative limit only warns; outside an edit nothing is asked unless at
// posting; a first negotiation is only told.
TEST_P(RegrasLiberacao, DiasSemNegociar) {
  Nota(6, 10, QStringLiteral("P"), {{"CODPARC", 3}, {"STATUSNOTA", "L"},
                                    {"DTNEG", QVariant(QDate::currentDate().addDays(-60))}});
  const QString texto = QStringLiteral("Parceiro a 60 dias sem negociar.");
  struct Caso {
    const char* nome;
    qint64 limite;
    db::DataSetState estado;
    bool posting;
    qint64 parceiro;
    std::optional<num::Decimal> liberado;
    QString erro, aviso;
    QStringList feitos;
  };
  const auto edit = db::DataSetState::Edit, browse = db::DataSetState::Browse;
  const std::vector<Caso> casos{
      {"sem limite", 0, edit, true, 3, {}, {}, {}, {"remove 9"}},
      {"fora de edicao", 30, browse, false, 3, {}, {}, {}, {"remove 9"}},
      {"acima sem pedido", 30, browse, true, 3, {}, texto, {}, {"pede 9 Inativo 60/30"}},
      {"liberado abaixo", 30, edit, false, 3, num::Dec(50),
       QStringLiteral("DiasSemVenda acima do permitido na liberação."), {}, {"pede 9 Inativo 60/30"}},
      {"liberado", 30, edit, false, 3, num::Dec(60), {}, {}, {"pede 9 Inativo 60/30"}},
      {"dentro do limite", 60, edit, false, 3, {}, {}, {}, {"remove 9"}},
      {"negativo so avisa", -30, edit, false, 3, {}, {}, texto, {"remove 9"}},
      {"primeira negociacao", 30, edit, false, 8, {}, {},
       QStringLiteral("Primeira negociação registrada no Banco de dados."), {}},
      {"primeira negociacao ao gravar", 30, edit, true, 8, {}, {}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Pedidos p;
    p.liberado = c.liberado;
    avisos.clear();
    r::TCabecalhoLiberacao cab = Cabecalho();
    cab.Estado = c.estado;
    cab.ParamInteiro = [&c](const QString& k) { return k == QLatin1String("DIASSEMVENDA") ? c.limite : 0; };
    EXPECT_EQ(dvtest::MensagemDe([&] {
                r::VerificaDiasSemNegociar(*dm, Vista(), cab, p.Callbacks(), c.parceiro, c.posting);
              }),
              c.erro);
    EXPECT_EQ(avisos, c.aviso.isEmpty() ? QStringList{} : QStringList{c.aviso});
    EXPECT_EQ(p.feitos, c.feitos);
  }
}

// A title of 200.00 overdue since 01/11/2026: told under VALIDAATRASO "A"
// or while inserting, asked (event 8, the days against none) otherwise; a
// partner examined once is not asked again, his stored release deciding
// whether the note waits.
TEST_P(RegrasLiberacao, AtrasoDoParceiro) {
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 2},
                                    {"CODEMP", 1},
                                    {"RECDESP", 1},
                                    {"CODPARC", 3},
                                    {"DTNEG", Dt(2026, 10, 1)},
                                    {"DTVENC", Dt(2026, 11, 1)},
                                    {"DHMOV", DtHr(2026, 10, 1)},
                                    {"VLRDESDOB", 200.0}});
  const qint64 dias = QDate(2026, 11, 1).daysTo(QDate::currentDate());
  const QString atraso = QString::fromUtf8("Cliente em atraso desde o dia 01/11/2026.");
  const QString pedido = QStringLiteral("pede 8 %1/0").arg(dias);
  struct Caso {
    const char* nome;
    const char* validaAtraso;
    db::DataSetState estado;
    std::optional<num::Decimal> liberado;
    bool arquiva;
    QString erro;  // its start
    bool avisa;
    QStringList feitos;
    qint64 verificado;
  };
  const auto edit = db::DataSetState::Edit, insert = db::DataSetState::Insert;
  const std::vector<Caso> casos{
      {"so avisa", "A", edit, {}, false, {}, true, {"remove 8"}, 3},
      {"incluindo so avisa", "S", insert, {}, false, {}, true, {"remove 8"}, 3},
      {"TOP nao valida", "N", edit, {}, false, {}, false, {"remove 8"}, 0},
      {"pede e recusa", "S", edit, {}, false, atraso, false, {pedido}, 0},
      {"pedido arquivado passa", "S", edit, {}, true, {}, false, {pedido}, 3},
      {"liberado abaixo", "S", edit, num::Dec(1), false, QString::fromUtf8("Atraso acima do permitido na liberação."),
       false, {pedido}, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFTOP SET VALIDAATRASO = :V"),
         {{QStringLiteral("V"), db::BoundValue{QString::fromLatin1(c.validaAtraso)}}});
    Pedidos p;
    p.liberado = c.liberado;
    p.arquiva = c.arquiva;
    avisos.clear();
    r::TCabecalhoLiberacao cab = Cabecalho();
    cab.Estado = c.estado;
    qint64 verificado = 0;
    bool pendente = false;
    const QString erro = dvtest::MensagemDe(
        [&] { r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), false, verificado, pendente); });
    EXPECT_TRUE(c.erro.isEmpty() ? erro.isEmpty() : erro.startsWith(c.erro)) << erro.toStdString();
    EXPECT_EQ(avisos.size(), c.avisa ? 1 : 0);
    if (c.avisa && !avisos.isEmpty()) EXPECT_TRUE(avisos[0].startsWith(atraso));
    EXPECT_EQ(p.feitos, c.feitos);
    EXPECT_EQ(verificado, c.verificado);
    EXPECT_FALSE(pendente);
  }

  Exec(QStringLiteral("UPDATE TGFTOP SET VALIDAATRASO = 'S'"));
  r::TCabecalhoLiberacao cab = Cabecalho();
  cab.Estado = db::DataSetState::Browse;
  // Not a sale: the mark of the partner examined is cleared.
  {
    Cab(QStringLiteral("TIPMOV = 'C'"));
    Pedidos p;
    qint64 verificado = 3;
    bool pendente = false;
    r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), true, verificado, pendente);
    EXPECT_EQ(verificado, 0);
    EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 8")});
    Cab(QStringLiteral("TIPMOV = 'P'"));
  }
  // Outside an edit and not asked to check anyway: only the removal.
  {
    Pedidos p;
    qint64 verificado = 0;
    bool pendente = false;
    r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), false, verificado, pendente);
    EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 8")});
  }
  // The same partner again: its stored release refused refuses; answered
  // below the value asked or not answered, the note waits.
  struct Lido {
    const char* reprovado;
    double atual, liberado;
    bool respondido;
    QString erro;
    bool pendente;
  } lidos[] = {
      {"S", 20, 20, true, QString::fromUtf8("Solicitação de Liberação de Atraso reprovada."), false},
      {"N", 20, 10, true, {}, true},
      {"N", 20, 20, false, {}, true},
      {"N", 20, 20, true, {}, false},
  };
  for (const Lido& l : lidos) {
    SCOPED_TRACE(std::string(l.reprovado) + std::to_string(l.liberado) + (l.respondido ? " respondido" : ""));
    Exec(QStringLiteral("DELETE FROM TSILIB"));
    QVariantMap linha{{"NUCHAVE", 5},       {"TABELA", "TGFCAB"},         {"EVENTO", 8},
                      {"SEQCASCATA", 0},    {"VLRLIBERADO", l.liberado},  {"VLRATUAL", l.atual},
                      {"REPROVADO", l.reprovado}, {"CODUSULIB", l.respondido ? 1 : 0}, {"ORDEM", 0}};
    if (l.respondido) linha.insert(QStringLiteral("DHLIB"), QDateTime::currentDateTime());
    Insere(QStringLiteral("TSILIB"), linha);
    Pedidos p;
    qint64 verificado = 3;
    bool pendente = false;
    EXPECT_EQ(dvtest::MensagemDe(
                  [&] { r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), true, verificado, pendente); }),
              l.erro);
    EXPECT_EQ(pendente, l.pendente);
    EXPECT_TRUE(p.feitos.isEmpty());
  }
  // A negotiation type of the partner's term on a partner whose term is
  // blocked (PRAZOPAG 0).
  Exec(QStringLiteral("DELETE FROM TSILIB"));
  TPV(QStringLiteral("VALPRAZOCLIENTE = 'S'"));
  Exec(QStringLiteral("UPDATE TGFPAR SET PRAZOPAG = 0 WHERE CODPARC = 3"));
  Pedidos p;
  qint64 verificado = 3;
  bool pendente = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), true, verificado, pendente); }),
            QString::fromUtf8("Prazo bloqueado no cadastro de Parceiros."));
}

// One title of 45 days: the average against the partner's term (7) and the
// type's average (5), the longest against the type's maximum (6), whose
// release refusal is the average's text.
TEST_P(RegrasLiberacao, PrazosDosTitulos) {
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1},
                                    {"CODEMP", 1},
                                    {"NUNOTA", 5},
                                    {"RECDESP", 1},
                                    {"CODPARC", 3},
                                    {"DTNEG", Dt(2026, 12, 1)},
                                    {"DTVENC", Dt(2027, 1, 15)},
                                    {"DHMOV", DtHr(2026, 12, 1)},
                                    {"VLRDESDOB", 1500.0}});
  TPV(QStringLiteral("VALPRAZOCLIENTE = 'S'"));
  const QString naLiberacao = QString::fromUtf8("Prazo médio de vencimento maior que o permitido na liberação.");
  struct Caso {
    const char* nome;
    QVariant prazoPag;
    int prazoMedMax, prazoMax;
    std::optional<num::Decimal> liberado;
    QString erro;
    QStringList feitos;
  };
  const std::vector<Caso> casos{
      {"nada a verificar", QVariant(), 0, 0, {}, {}, {"remove 7", "remove 5", "remove 6"}},
      {"prazo do parceiro", 30, 0, 0, {},
       QString::fromUtf8("Prazo médio de vencimento maior que o permitido no cadastro de Parceiros."), {"pede 7 Prz 45/30"}},
      {"prazo do parceiro basta", 45, 0, 0, {}, {}, {"remove 7", "remove 5", "remove 6"}},
      {"prazo medio do tipo", QVariant(), 40, 0, {},
       QString::fromUtf8("Prazo médio de vencimento maior que o permitido no Tipo de Negociação."),
       {"remove 7", "pede 5 PrzMed 45/40"}},
      {"prazo medio liberado abaixo", QVariant(), 40, 0, num::Dec(44), naLiberacao,
       {"remove 7", "pede 5 PrzMed 45/40"}},
      {"prazo maximo do tipo", QVariant(), 0, 44, {},
       QString::fromUtf8("Prazo de vencimento maior que o máximo permitido no Tipo de Negociação."),
       {"remove 7", "remove 5", "pede 6 PrzMax 45/44"}},
      {"prazo maximo liberado abaixo", QVariant(), 0, 44, num::Dec(44), naLiberacao,
       {"remove 7", "remove 5", "pede 6 PrzMax 45/44"}},
      {"todos liberados", 30, 40, 44, num::Dec(45), {},
       {"pede 7 Prz 45/30", "pede 5 PrzMed 45/40", "pede 6 PrzMax 45/44"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFPAR SET PRAZOPAG = :P WHERE CODPARC = 3"),
         {{QStringLiteral("P"), db::BoundValue{c.prazoPag, db::FieldType::Integer}}});
    TPV(QStringLiteral("PRAZOMEDMAX = %1, PRAZOMAX = %2").arg(c.prazoMedMax).arg(c.prazoMax));
    Pedidos p;
    p.liberado = c.liberado;
    EXPECT_EQ(dvtest::MensagemDe([&] { r::ValidaPrazos(*dm, Vista(), p.Callbacks()); }), c.erro);
    EXPECT_EQ(p.feitos, c.feitos);
  }
}

// ---- credit --------------------------------------------------------------------------------------

// The partner's limit of 1000.00 against the note's 1500.00 (event 3), the
// bonus items' value left out under SEPARARITEMCAB; consumers, VALLIMCRED 0
// and a TOP without finance under VALLIMCRED 3 skip it. The monthly limit
// and the average (off here) then remove their requests.
TEST_P(RegrasLiberacao, LimiteDeCredito) {
  Exec(QStringLiteral("UPDATE TGFPAR SET LIMCRED = 1000 WHERE CODPARC = 3"));
  TOP(11, QStringLiteral("P"), {{"ATUALFIN", 0}});
  const QString naLiberacao = QString::fromUtf8("Venda acima do permitido na liberação do Limite de Crédito.");
  struct Caso {
    const char* nome;
    qint64 valLimCred;
    int top;
    const char* nomeParceiro;
    double bonificacao;
    std::optional<num::Decimal> liberado;
    bool recusa;  // the limit's own message
    QString erro;
    QStringList feitos;
  };
  const std::vector<Caso> casos{
      {"sem validacao", 0, 10, "CLIENTE", 0, {}, false, {}, {"remove 3"}},
      {"consumidor", 1, 10, "Consumidor", 0, {}, false, {}, {"remove 3"}},
      {"TOP sem financeiro sob 3", 3, 11, "CLIENTE", 0, {}, false, {}, {"remove 3"}},
      {"acima sem pedido", 1, 10, "CLIENTE", 0, {}, true, {}, {"pede 3 1500/1000"}},
      {"liberado", 1, 10, "CLIENTE", 0, num::Dec(1500), false, {}, {"pede 3 1500/1000", "remove 15"}},
      {"liberado abaixo", 1, 10, "CLIENTE", 0, num::Dec(1200), false, naLiberacao, {"pede 3 1500/1000"}},
      {"bonificacao fora do valor", 1, 10, "CLIENTE", 600, {}, false, {}, {"remove 3", "remove 15"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFPAR SET NOMEPARC = :N WHERE CODPARC = 3"),
         {{QStringLiteral("N"), db::BoundValue{QString::fromLatin1(c.nomeParceiro)}}});
    Cab(QStringLiteral("CODTIPOPER = %1").arg(c.top));
    Pedidos p;
    p.liberado = c.liberado;
    r::TCabecalhoLiberacao cab = Cabecalho();
    QStringList lidos;
    cab.ParamInteiro = [&](const QString& k) { return k == QLatin1String("VALLIMCRED") ? c.valLimCred : 0; };
    cab.ParamLogico = [&](const QString& k) {
      lidos << k;
      return k == QLatin1String("SEPARARITEMCAB");
    };
    cab.ValorBonificacao = [&c] { return num::Dec(c.bonificacao); };
    const QString erro = dvtest::MensagemDe([&] { r::ValidaLimiteCredito(*dm, Vista(), cab, p.Callbacks()); });
    if (c.recusa)
      EXPECT_FALSE(erro.isEmpty());
    else
      EXPECT_EQ(erro, c.erro);
    EXPECT_EQ(p.feitos, c.feitos);
    // The matrix's limit is read only past the early outs.
    EXPECT_EQ(lidos.contains(QStringLiteral("LIMCREDMATRIZ")), c.feitos != QStringList{QStringLiteral("remove 3")});
  }
  // Credit by average only under the TOP's VALIDAMEDIANEGOC.
  Pedidos p;
  r::ValidaCreditoMedia(Vista(), p.Callbacks());
  EXPECT_EQ(p.feitos, QStringList{QStringLiteral("remove 26")});
}

// The negotiation type's column in the version in force at the note's
// DHTIPVENDA; none without a type or such a column.
TEST_P(RegrasLiberacao, CampoDoTipoDeNegociacaoNaVersaoDaNota) {
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2024, 1, 1)}, {"DESCMAX", 7}});
  Exec(QStringLiteral("UPDATE TGFTPV SET DESCMAX = 3 WHERE DHALTER < :D"),
       {{QStringLiteral("D"), db::BoundValue{DtHr(2024, 1, 1), db::FieldType::DateTime}}});
  EXPECT_EQ(r::CampoTipoNegociacao(*dm, Vista(), QStringLiteral("DESCMAX")).toInt(), 3);
  Cab(QStringLiteral("DHTIPVENDA = NULL"));
  EXPECT_EQ(r::CampoTipoNegociacao(*dm, Vista(), QStringLiteral("DESCMAX")).toInt(), 7);
  EXPECT_TRUE(r::CampoTipoNegociacao(*dm, Vista(), QStringLiteral("SEMCOLUNA")).isNull());
  Cab(QStringLiteral("CODTIPVENDA = NULL"));
  EXPECT_TRUE(r::CampoTipoNegociacao(*dm, Vista(), QStringLiteral("DESCMAX")).isNull());
}

// Block notices shown, as the message window would show them.
class AvisosVistos : public TServicoMsg_F12 {
 public:
  using TServicoMsg_F12::TServicoMsg_F12;
  void MostraAviso(const QString& texto) override { Vistos << texto; }
  static inline QStringList Vistos;
};

// With VORDALINE a partner's block reason is shown once per partner in a
// row: a confirmation starts by making the overdue module forget the last
// one, so each confirmation of the same partner's note shows it again,
// while two checks inside one confirmation show it once. Without a module
// the start creates none.
TEST_P(RegrasLiberacao, CadaConfirmacaoMostraOAvisoDoParceiro) {
  RegistroDmAtraso::Registra({});
  regrasCabecalho::IniciaConfirmacao();
  EXPECT_EQ(DmAtrasoExistente(), nullptr);

  ParamLogico(QStringLiteral("VORDALINE"), "S");
  Exec(QStringLiteral("UPDATE TGFPAR SET MOTBLOQ = 'CHEQUE DEVOLVIDO' WHERE CODPARC = 3"));
  RegistroMsg_F12::Registra([] { return new AvisosVistos(QCoreApplication::instance()); });
  AvisosVistos::Vistos.clear();
  struct Limpa {
    ~Limpa() {
      RegistroMsg_F12::Registra({});
      RegistroDmAtraso::Registra({});
    }
  } limpa;
  RegistraDmAtrasoComercial();
  r::TCabecalhoLiberacao cab = Cabecalho();
  cab.Estado = db::DataSetState::Edit;
  auto verifica = [&] {
    Pedidos p;
    qint64 verificado = 0;
    bool pendente = false;
    r::ValidaAtraso(*dm, Vista(), cab, p.Callbacks(), true, verificado, pendente);
  };
  for (int confirmacao = 1; confirmacao <= 2; ++confirmacao) {
    regrasCabecalho::IniciaConfirmacao();
    verifica();
    verifica();
    EXPECT_EQ(AvisosVistos::Vistos.size(), confirmacao);
  }
  EXPECT_EQ(AvisosVistos::Vistos.value(1), QStringLiteral("CHEQUE DEVOLVIDO"));
}

DV_DB_TEST_SUITE(RegrasLiberacao);

}  // namespace regras_liberacao_test
