// The note engine's creating routine: a note from a model with given and
// copied lines and origin links, the caller's rows before the engine's
// tail, the tail in the engine's order, the refusals that leave nothing
// written, and two workstations creating notes from one source at once.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/criaNota.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace {
namespace criaNota_test {

// The engine's tail as it is called: each step with the note's lines as
// they stand at that moment.
QStringList passos;

class MotorGravador : public TdmNumeracao {
 public:
  void CalculaICMS(qint64 nuNota, int modo) override { passos << QStringLiteral("calcula %1 %2").arg(nuNota).arg(modo); }
  void ConfirmaNota(qint64 nuNota) override { passos << QStringLiteral("confirma %1").arg(nuNota); }
};
class FinanceiroGravador : public TDMGeraFin {
 public:
  void GeraFinanceiro(qint64 nuNota, int atualFin, int, const QString& provisao) override {
    passos << QStringLiteral("titulos %1 %2 %3").arg(nuNota).arg(atualFin).arg(provisao);
  }
};

class NotesCriaNota : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    passos.clear();
    TOP(100, QStringLiteral("V"));
    Produto(1);
    Produto(2);
    Contador(QStringLiteral("TGFCAB"), 1, 40);
    Nota(7, 100, QStringLiteral("V"), {{"CODPARC", 0}, {"OBSERVACAO", "MODELO"}});
    Item(7, 1, 1, 2, 10);
    Item(7, 2, 2, 3, 5);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 7}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 3}, {"SEQUENCIAORIG", 9}});
  }
  void TearDown() override {
    RegistroDmGeraFin::Registra({});
    MotorNotasTest::TearDown();
  }
  void Gravadores() {
    RegistroDmNumeracao::Registra([] { return new MotorGravador; });
    RegistroDmGeraFin::Registra([] { return new FinanceiroGravador; });
  }
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
};

TEST_P(NotesCriaNota, DeModeloComLinhasOrigensEPassosNaOrdem) {
  Gravadores();
  criaNota::TPedidoNota p;
  p.Modelo = 7;
  p.Cabecalho = {{QStringLiteral("CODPARC"), conv::Int(5)}, {QStringLiteral("STATUSNOTA"), conv::Txt(QStringLiteral("A"))}};
  p.Itens = {{{QStringLiteral("SEQUENCIA"), conv::Int(1)},
              {QStringLiteral("CODEMP"), conv::Int(1)},
              {QStringLiteral("CODPROD"), conv::Int(2)},
              {QStringLiteral("CODLOCALORIG"), conv::Int(0)},
              {QStringLiteral("CONTROLE"), conv::Txt(QStringLiteral(" "))},
              {QStringLiteral("QTDNEG"), conv::Int(4)},
              {QStringLiteral("VLRUNIT"), conv::Int(1)},
              {QStringLiteral("VLRTOT"), conv::Int(4)}}};
  // A line worked out from the header as written.
  p.ItensDoCabecalho = [&](qint64 nova) {
    return QList<criaNota::Colunas>{{{QStringLiteral("SEQUENCIA"), conv::Int(2)},
                                     {QStringLiteral("CODEMP"), conv::Int(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toLongLong())},
                                     {QStringLiteral("CODPROD"), conv::Int(1)},
                                     {QStringLiteral("CODLOCALORIG"), conv::Int(0)},
                                     {QStringLiteral("CONTROLE"), conv::Txt(QStringLiteral(" "))},
                                     {QStringLiteral("QTDNEG"), conv::Int(1)}}};
  };
  p.ItensCopiados = {{7, QStringLiteral("SEQUENCIA = :SEQ"), {{QStringLiteral("SEQ"), conv::Int(2)}},
                      {{QStringLiteral("SEQUENCIA"), conv::Int(3)}}}};
  p.OrigensCopiadas = {{7, {}, {}, {{QStringLiteral("SEQUENCIA"), conv::Int(3)}}}};
  p.Origens = {{{QStringLiteral("SEQUENCIA"), conv::Int(1)},
                {QStringLiteral("NUNOTAORIG"), conv::Int(7)},
                {QStringLiteral("SEQUENCIAORIG"), conv::Int(2)}}};
  p.Vinculos = [&](qint64 nova) {
    passos << QStringLiteral("vinculos %1 com %2 linhas")
                  .arg(nova)
                  .arg(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nova)));
  };
  p.Calcula = true;
  p.Titulos = 1;
  p.TitulosProvisorios = true;
  p.Confirma = true;

  EXPECT_EQ(criaNota::CriaNota(*dm, p), 41);
  EXPECT_EQ(passos, QStringList({"vinculos 41 com 3 linhas", "calcula 41 1", "titulos 41 1 S", "confirma 41"}));
  const QVariantMap cab = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 41"));
  EXPECT_EQ(conv::Inteiro(cab, "CODPARC"), 5);
  EXPECT_EQ(conv::Texto(cab, "OBSERVACAO"), QStringLiteral("MODELO"));
  EXPECT_EQ(conv::Inteiro(cab, "CODTIPOPER"), 100);
  const QList<QVariantMap> itens =
      conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CODPROD, CODEMP, QTDNEG FROM TGFITE WHERE NUNOTA = 41 ORDER BY SEQUENCIA"));
  ASSERT_EQ(itens.size(), 3);
  EXPECT_EQ(conv::Inteiro(itens[0], "CODPROD"), 2);
  EXPECT_EQ(conv::Inteiro(itens[1], "CODEMP"), 5);
  EXPECT_EQ(conv::Inteiro(itens[2], "CODPROD"), 2);
  EXPECT_EQ(conv::Quantia(itens[2].value(QStringLiteral("QTDNEG"))), num::Decimal::Inteiro(3));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 41 AND NUNOTAORIG IN (3, 7)")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = 41 AND NUNOTAORIG = 3")).toInt(), 9);
}

// Each refusal leaves the model the only note; a step of the tail that
// fails takes the note with it.
TEST_P(NotesCriaNota, RecusasNaoDeixamNada) {
  struct Caso {
    const char* nome;
    std::function<void(criaNota::TPedidoNota&)> muda;
    QString mensagem;
  };
  const std::vector<Caso> casos{
      {"número dado", [](auto& p) { p.Cabecalho.insert(QStringLiteral("NUNOTA"), conv::Int(9)); },
       QStringLiteral("O número da nota é dado pelo motor de notas.")},
      {"número numa linha", [](auto& p) { p.Itens = {{{QStringLiteral("NUNOTA"), conv::Int(9)}}}; },
       QStringLiteral("O número da nota é dado pelo motor de notas.")},
      {"sem cabeçalho", [](auto& p) { p.Modelo = 0; }, QStringLiteral("A nota a criar não tem cabeçalho.")},
      {"modelo que não existe", [](auto& p) { p.Modelo = 8; },
       QStringLiteral("Não foi encontrado a nota modelo com o número único: 8")},
      {"vínculo do chamador recusado", [](auto& p) { p.Vinculos = [](qint64) { throw Exception(QStringLiteral("Não.")); }; },
       QStringLiteral("Não.")},
  };
  for (const Caso& c : casos) {
    criaNota::TPedidoNota p;
    p.Modelo = 7;
    p.ItensCopiados = {{7, {}, {}, {}}};
    c.muda(p);
    try {
      criaNota::CriaNota(*dm, p);
      ADD_FAILURE() << c.nome << ": not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem) << c.nome;
    }
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")), 1) << c.nome;
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE")), 2) << c.nome;
  }
}

DV_DB_TEST_SUITE(NotesCriaNota);

// Two workstations make a note from the same source at the same moment
// (each read the source before either writes): each note gets its own
// number and a whole copy of the source's lines and links, and the counter
// moves by two.
class NotesCriaNotaEstacoes : public NotesCriaNota {};

TEST_P(NotesCriaNotaEstacoes, DuasNotasDaMesmaOrigem) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (9, 'NOTAS', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("NOTAS"), QStringLiteral("notas-9"))}}});
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("NOTAS"), QStringLiteral("notas-9"),
                                           QStringLiteral("CriaNotaDaOrigem"), {{"7"}, {"7"}}, 180000);
  ASSERT_EQ(r.size(), 2u);
  QSet<qint64> notas;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    notas.insert(e.saida.trimmed().toLongLong());
  }
  EXPECT_EQ(notas, QSet<qint64>({41, 42}));
  for (qint64 n : notas) {
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(n)), 2) << n;
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = %1 AND NUNOTAORIG = 3").arg(n)), 1) << n;
    EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = %1").arg(n)).toString(),
              QStringLiteral("MODELO"));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFCAB' AND CODEMP = 1")).toLongLong(), 42);
}

DV_DB_TEST_SUITE_POSTGRES(NotesCriaNotaEstacoes);

}  // namespace criaNota_test
}  // namespace
