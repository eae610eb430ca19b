// Stock at confirmation: postponed items take their sign and are checked,
// the stock-only mode of the connection lives only while they change, serial
// rows follow the TOP and impossible serial balances are refused; raw
// material lots are numbered per year under the counter's lock; empty stock
// rows and lot attributes are tidied.
#include <gtest/gtest.h>

#include <QDate>
#include <vector>

#include "base/tsi/Numeracao.h"
#include "platform/Erros.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// Runs the note engine's stock steps against a real database. A test inserts TOPs, products,
// notes, items and stock rows with the fixture helpers, calls a method of Motor(), and reads the
// tables back with SQL, so the expectations rest on stored rows as well as on return values and
// exceptions. Motor().Param is shared state within a test and has to be set before the call it
// should influence. Where a step is meant to run inside the caller's transaction, the test opens
// one on dm->dba and commits it or rolls it back itself.
class EstoqueMotorTest : public MotorNotasTest {
 protected:
  // A stock row of company 1 (own stock).
  void Estoque(int codProd, const QString& controle, double estoque, double reservado = 0, int codLocal = 0,
               const QVariantMap& extra = {}) {
    QVariantMap c{{"CODEMP", 1},          {"CODPROD", codProd},  {"CODLOCAL", codLocal},
                  {"CONTROLE", controle}, {"CODPARC", 0},        {"STATUSLOTE", "N"},
                  {"ESTOQUE", estoque},   {"RESERVADO", reservado}};
    // Inserting a map into a QVariantMap replaces keys already present, so extra can override a
    // default, such as CODPARC 7 for a partner's row, as well as add a column like DTVAL.
    c.insert(extra);
    Insere(QStringLiteral("TGFEST"), c);
  }
  // Company 1 and local 0 are fixed here, so the attribute goes with a row made by Estoque under
  // its default codLocal; a stock row at local 3 would not share its key.
  void Atributo(int codProd, const QString& controle, const QString& titulo, const QString& texto) {
    Insere(QStringLiteral("TGFLOT"), {{"CODPROD", codProd}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", controle},
                                      {"TITULO", titulo}, {"TEXTO", texto}});
  }
  QVariant Col(qint64 nuNota, int seq, const char* coluna) {
    // A column name cannot be a bound parameter, so it is put into the SQL text, while note and
    // sequence are bound. Pass a literal column name.
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = :S").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}},
                  {QStringLiteral("S"), {seq, db::FieldType::Integer}}});
  }
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
  // Two digits with a leading zero: 2027 gives "27" and 2105 gives "05". This is the part after
  // the slash in a lot such as "1/27".
  QString Ano2() { return QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0')); }
  // The counter key carries the full year, unlike the lot text: in 2027 the key SEQMP-2027 yields
  // lots ending in "/27".
  QString ChaveAno() { return QStringLiteral("SEQMP-%1").arg(QDate::currentDate().year()); }
  // The message a stock check gives for a product without any stock row.
  static QString SemEstoque() { return QStringLiteral("Inativo ou inexistente na tabela de Estoque."); }
};

// ---- postponed stock movement -------------------------------------------------------

struct ItemAdiado {
  // "M" makes the item take its sign from ATUALESTMP, unless it is also a reserve item; "R" items
  // follow ATUALEST.
  const char* usoProd;
  const char* reserva;
  int atualEstoque;  // before the step
  bool comEstoque;   // the product has a stock row (its check passes)
};
// One row is one note with its own TOP. sinais holds one sign per item in SEQUENCIA order and
// stays empty when recusa is true, because it is not read then.
struct CasoAdiado {
  const char* nome;
  const char* atualEst;
  int atualEstMP;
  std::vector<ItemAdiado> itens;
  std::vector<int> sinais;  // after the step (when not refused)
  bool recusa;
};

// Each case runs the read-only check first and the writing step second on the same note, so the
// two must reach the same verdict. Rows are compared after both.
TEST_P(EstoqueMotorTest, ItensAdiadosTomamOSinalESaoValidados) {
  db::TransactionTicket tx;
  // With "B" and ATUALESTMP 1 the signs come out -1, 1, -1: the third item proves that the raw
  // material's sign does not carry over to the next one. With "R" a reserve item would get +1, yet
  // it is refused for lack of a stock row, while "E" also gives +1 and passes without one. Items
  // that arrive with -1 or 1 keep that sign and become active although their products have no
  // stock row.
  const std::vector<CasoAdiado> casos{
      {"TOP sem estoque: sinal 0, nada validado", "N", 0, {{"R", "N", 0, false}, {"M", "N", 0, false}}, {0, 0}, false},
      {"matéria-prima toma ATUALESTMP, a seguinte volta ao da TOP", "B", 1,
       {{"R", "N", 0, true}, {"M", "N", 0, false}, {"R", "N", 0, true}}, {-1, 1, -1}, false},
      {"matéria-prima de reserva toma o sinal da TOP", "R", -1, {{"M", "S", 0, true}}, {1}, false},
      {"item de reserva validado mesmo com +1", "R", 0, {{"R", "S", 0, false}}, {}, true},
      {"entrada não valida", "E", 0, {{"R", "N", 0, false}}, {1}, false},
      {"baixa valida", "B", 0, {{"R", "N", 0, true}, {"R", "N", 0, false}}, {}, true},
      {"item já com sinal: ativado sem validação", "B", 0, {{"R", "N", -1, false}, {"R", "S", 1, false}}, {-1, 1}, false},
  };
  Motor();
  int nota = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nota;
    const int top = 100 + nota;
    TOP(top, QStringLiteral("V"), {{"ATUALEST", c.atualEst}, {"ATUALESTMP", c.atualEstMP}, {"ADIARATUALEST", "S"}});
    Nota(nota, top, QStringLiteral("V"));
    int seq = 0;
    for (const auto& i : c.itens) {
      ++seq;
      // Each item gets its own product, so one item's stock row cannot satisfy another's check:
      // note 2, item 3 uses product 23. This holds while a note has fewer than ten items.
      const int prod = nota * 10 + seq;
      Produto(prod);
      // 100 units against a quantity of 2 means that a refusal in this table comes from the
      // missing row, not from a short balance.
      if (i.comEstoque) Estoque(prod, QStringLiteral(" "), 100);
      Item(nota, seq, prod, 2, 10,
           {{"USOPROD", i.usoProd}, {"RESERVA", i.reserva}, {"STATUSNOTA", "P"}, {"ATUALESTOQUE", i.atualEstoque}});
    }
    // The early check agrees with the step and writes nothing.
    if (c.recusa) {
      // The inner catch checks the start of the message and then rethrows; without the rethrow
      // EXPECT_THROW would see no exception and fail.
      EXPECT_THROW(
          {
            try {
              Motor().ValidaEstoqueAdiado(nota);
            } catch (const Exception& e) {
              EXPECT_TRUE(e.Message().startsWith(SemEstoque())) << e.Message().toStdString();
              throw;
            }
          },
          Exception);
    } else {
      EXPECT_NO_THROW(Motor().ValidaEstoqueAdiado(nota));
    }
    // The check must leave the first item waiting and with its starting sign, otherwise the step
    // below would start from changed data.
    EXPECT_EQ(Col(nota, 1, "STATUSNOTA").toString(), QStringLiteral("P"));
    EXPECT_EQ(Col(nota, 1, "ATUALESTOQUE").toInt(), c.itens[0].atualEstoque);

    tx = dm->dba.StartTransaction();
    if (c.recusa) {
      EXPECT_THROW(Motor().AtualizaEstoqueNota(nota), Exception);
      dm->Rollback(tx);
      continue;
    }
    Motor().AtualizaEstoqueNota(nota);
    dm->dba.Commit(tx);
    // SEQUENCIA starts at 1 and the vector at 0, hence s - 1.
    for (int s = 1; s <= static_cast<int>(c.itens.size()); ++s) {
      EXPECT_EQ(Col(nota, s, "STATUSNOTA").toString(), QStringLiteral("A")) << s;
      EXPECT_EQ(Col(nota, s, "ATUALESTOQUE").toInt(), c.sinais[s - 1]) << s;
    }
  }
}

// Two separate reasons for doing nothing: note 1 is already "L", and note 2 has a TOP with
// ADIARATUALEST "N". Product 5 has no stock row, so with ATUALEST "B" a check that did run would
// throw.
TEST_P(EstoqueMotorTest, NotaLiberadaOuTOPSemAdiamentoNaoMexeNosItens) {
  TOP(1, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ADIARATUALEST", "S"}});
  TOP(2, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ADIARATUALEST", "N"}});
  Produto(5);
  Nota(1, 1, QStringLiteral("V"), {{"STATUSNOTA", "L"}});
  Nota(2, 2, QStringLiteral("V"));
  for (int n : {1, 2}) Item(n, 1, 5, 1, 1, {{"STATUSNOTA", "P"}});
  for (int n : {1, 2}) {
    EXPECT_NO_THROW(Motor().ValidaEstoqueAdiado(n));
    EXPECT_NO_THROW(Motor().AtualizaEstoqueNota(n));
    EXPECT_EQ(Col(n, 1, "STATUSNOTA").toString(), QStringLiteral("P"));
    EXPECT_EQ(Col(n, 1, "ATUALESTOQUE").toInt(), 0);
  }
}

// ---- stock-only mode of the connection ------------------------------------------------

struct CasoMarca {
  // marca tells whether the mark must be on while the item is written. It takes the option vurza
  // and a fitting movement: "E" qualifies, "V" does not, and "T" qualifies with codEmpNegoc 1 but
  // not with 2.
  const char* nome;
  const char* tipMov;
  int codEmpNegoc;
  bool vurza;
  bool marca;
};

// The mark exists only during the step, so it cannot be observed from outside afterwards. The test
// hooks BeforePost of the step's own dataset and samples the mark at the moment an item is
// written.
TEST_P(EstoqueMotorTest, SoEstoqueLigadoEnquantoOsItensMudamEDesligadoNaSaida) {
  db::TransactionTicket tx;
  const std::vector<CasoMarca> casos{
      {"devolução de compra", "E", 0, true, true},
      {"transferência na mesma empresa", "T", 1, true, true},
      {"transferência entre empresas", "T", 2, true, false},
      {"venda", "V", 1, true, false},
      {"sem a opção", "E", 0, false, false},
  };
  Motor().Param.Vurza = false;
  Produto(9);
  Estoque(9, QStringLiteral(" "), 100);
  Produto(8);  // no stock row: its check refuses
  // Filled once by prepara and reused for later notes. The hook stays on that one dataset, so the
  // test relies on the engine keeping it between calls.
  db::Query* itens = nullptr;
  QStringList vistos;
  int nota = 0;
  // Builds a note with a single waiting item and a TOP of the same number, and leaves that number
  // in nota for the caller. It must return void, because ASSERT_NE expands to a plain return.
  auto prepara = [&](const char* tipMov, int codEmpNegoc, int prod) {
    ++nota;
    TOP(nota, QLatin1String(tipMov), {{"ATUALEST", "B"}, {"ADIARATUALEST", "S"}});
    Nota(nota, nota, QLatin1String(tipMov), {{"CODEMPNEGOC", codEmpNegoc}});
    Item(nota, 1, prod, 1, 1, {{"STATUSNOTA", "P"}});
    if (!itens) {
      Motor().ValidaEstoqueAdiado(nota);  // makes the step's datasets
      // The dataset is found by its object name, so renaming it in the engine breaks this lookup.
      itens = Motor().findChild<db::Query*>(QStringLiteral("queItensAdiados"));
      ASSERT_NE(itens, nullptr);
      // Records the mark twice, as the connection holds it and as the database answers through
      // DV_SESSAO. Set, it reads "S|S"; unset, both halves are empty and it reads "|".
      itens->BeforePost = [&](db::DataSet&) {
        vistos << dm->dba.SessionValue(QStringLiteral("SOESTOQUE")) +
                      QLatin1Char('|') + Valor(QStringLiteral("SELECT DV_SESSAO('SOESTOQUE')")).toString();
      };
    }
  };
  // An absent mark means an empty value on the connection and NULL from the database, so both
  // sides are checked.
  auto semMarca = [&] {
    EXPECT_TRUE(dm->dba.SessionValue(QStringLiteral("SOESTOQUE")).isEmpty());
    EXPECT_TRUE(Valor(QStringLiteral("SELECT DV_SESSAO('SOESTOQUE')")).isNull());
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Motor().Param.Vurza = c.vurza;
    prepara(c.tipMov, c.codEmpNegoc, 9);
    vistos.clear();
    tx = dm->dba.StartTransaction();
    // semMarca follows before the commit, which proves that the step itself clears the mark rather
    // than the end of the transaction.
    Motor().AtualizaEstoqueNota(nota);
    semMarca();
    dm->dba.Commit(tx);
    // Exactly one entry is expected, as the note has one item; a second post of that item would
    // show up here too.
    EXPECT_EQ(vistos, QStringList{c.marca ? QStringLiteral("S|S") : QStringLiteral("|")});
  }
  // A refusal on the way leaves no mark behind.
  Motor().Param.Vurza = true;
  prepara("E", 0, 8);
  vistos.clear();
  // The mark is checked on both sides of the rollback: the exception path has to clear it, and
  // undoing the transaction must not bring it back.
  tx = dm->dba.StartTransaction();
  EXPECT_THROW(Motor().AtualizaEstoqueNota(nota), Exception);
  semMarca();
  dm->Rollback(tx);
  semMarca();
}

// ---- serial rows and serial balances ---------------------------------------------------

TEST_P(EstoqueMotorTest, SeriesSeguemOSinalDaTOPPorTipoDeItem) {
  TOP(1, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALESTMP", 1}});
  TOP(2, QStringLiteral("V"), {{"ATUALEST", "R"}, {"ATUALESTMP", 0}});
  for (int n : {1, 2}) {
    Nota(n, n, QStringLiteral("V"));
    Item(n, 1, 5, 1, 1);
    Item(n, -1, 5, 1, 1);
    Item(n, 2, 6, 1, 1, {{"USOPROD", "M"}});
    // 7 is no real sign, so a row the step leaves alone can be told from one it set to -1, 0 or 1.
    for (int s : {1, -1, 2})
      Insere(QStringLiteral("TGFSER"), {{"NUNOTA", n}, {"SEQUENCIA", s}, {"SERIE", "X"}, {"CODPROD", 5}, {"ATUALESTOQUE", 7}});
  }
  Produto(5);
  Produto(6);
  Motor().Param.TemProdutoSerie = true;
  Motor().AtualizaEstoqueNota(1);
  Motor().AtualizaEstoqueNota(2);
  auto sinal = [&](int n, int s) {
    return Valor(QStringLiteral("SELECT ATUALESTOQUE FROM TGFSER WHERE NUNOTA = :N AND SEQUENCIA = :S"),
                 {{QStringLiteral("N"), {n, db::FieldType::Integer}}, {QStringLiteral("S"), {s, db::FieldType::Integer}}})
        .toInt();
  };
  // TOP 1 has "B", so item 1 gets -1. The item with the negative sequence gets the opposite, 1,
  // and the raw material takes ATUALESTMP, also 1.
  EXPECT_EQ(sinal(1, 1), -1);
  EXPECT_EQ(sinal(1, -1), 1);
  EXPECT_EQ(sinal(1, 2), 1);
  // Reserve letters leave ordinary items, ATUALESTMP 0 leaves raw material.
  EXPECT_EQ(sinal(2, 1), 7);
  EXPECT_EQ(sinal(2, 2), 7);
}

// Becomes a whole note with one item and one TGFSER row for the same product and serial, adding
// sinal to the balance of that company and local.
struct LinhaSerie {
  int codEmp;
  int codLocal;
  int sinal;
};
struct CasoSerie {
  const char* nome;
  const char* atualEst;
  const char* tipMov;
  bool copiarSeries;
  // Goes into CODLOCALORIG of the checked item and thereby picks the local whose balance is
  // examined.
  int localNota;
  std::vector<LinhaSerie> outras;  // rows of other notes
  QString erro;                    // empty: passes
};

// The balance of a serial is the sum of ATUALESTOQUE over its rows. The cases accept 1 per company
// and refuse 2 or -1; the local is then checked for the item's own local.
TEST_P(EstoqueMotorTest, SaldoDeSerieImpossivelERecusado) {
  const QString fim = QStringLiteral(" inválida.\n\rAvise seu Gerente!");
  const QString porEmpresa = QStringLiteral("Produto : 7 com Série \"S1\"") + fim;
  const QString porLocal = QStringLiteral("Produto : 7 no Local \"6\"\n\r com Série \"S1\"") + fim;
  // "saldo 2": the note's +1 and another +1 in company 1 make 2, refused by company. "saldo -1 no
  // local": -1 at local 6 and two +1 at local 5 leave the company at 1, but local 6 at -1, so the
  // message names the local; the same rows pass with COPIARSERIES. In "local inválido" local 6
  // also stands at -1, but the item is at local 5, so it passes. "N", and "R" on a "P" note, let a
  // sum of 2 through.
  const std::vector<CasoSerie> casos{
      {"saldo 1 em cada uma de duas empresas", "E", "C", false, 5, {{2, 5, 1}}, {}},
      {"saldo 2 numa empresa", "E", "C", false, 5, {{1, 5, 1}}, porEmpresa},
      {"saída sem entrada", "B", "V", false, 5, {}, porEmpresa},
      {"local inválido que não é o do item", "E", "C", false, 5, {{1, 6, -1}, {1, 7, 1}}, {}},
      {"saldo -1 no local da nota", "B", "V", false, 6, {{1, 5, 1}, {1, 5, 1}}, porLocal},
      {"sem checagem por local com COPIARSERIES", "B", "V", true, 6, {{1, 5, 1}, {1, 5, 1}}, {}},
      {"TOP que não movimenta", "N", "V", false, 5, {{1, 5, 1}}, {}},
      {"reserva de pedido", "R", "P", false, 5, {{1, 5, 1}}, {}},
      {"reserva fora de pedido", "R", "V", false, 5, {{1, 5, 1}}, porEmpresa},
  };
  Produto(7, {{"TIPCONTEST", "E"}});
  Motor().Param.TemProdutoSerie = true;
  int nota = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases share product 7 and serial "S1", so rows left by an earlier case would count in
    // the next balance.
    Exec(QStringLiteral("DELETE FROM TGFSER"));
    Motor().Param.CopiarSeries = c.copiarSeries;
    ++nota;
    // Steps of 100 leave room for the other notes: the fifth case uses 500 for the checked note
    // and 501 and 502 for the rest.
    const int base = nota * 100;
    TOP(base, QLatin1String(c.tipMov), {{"ATUALEST", c.atualEst}});
    Nota(base, base, QLatin1String(c.tipMov));
    Item(base, 1, 7, 1, 1, {{"CODLOCALORIG", c.localNota}});
    // Only "B" takes the serial out; "E", "N" and "R" rows are stored with +1, which is how the
    // "N" and "R" cases reach a sum of 2.
    const int sinalNota = QLatin1String(c.atualEst) == QLatin1String("B") ? -1 : 1;
    Insere(QStringLiteral("TGFSER"),
           {{"NUNOTA", base}, {"SEQUENCIA", 1}, {"SERIE", "S1"}, {"CODPROD", 7}, {"ATUALESTOQUE", sinalNota}});
    int k = 0;
    for (const auto& l : c.outras) {
      const int outra = base + (++k);
      Nota(outra, base, QLatin1String(c.tipMov), {{"CODEMP", l.codEmp}});
      Item(outra, 1, 7, 1, 1, {{"CODEMP", l.codEmp}, {"CODLOCALORIG", l.codLocal}});
      Insere(QStringLiteral("TGFSER"),
             {{"NUNOTA", outra}, {"SEQUENCIA", 1}, {"SERIE", "S1"}, {"CODPROD", 7}, {"ATUALESTOQUE", l.sinal}});
    }
    if (c.erro.isEmpty()) {
      EXPECT_NO_THROW(Motor().ValidaSeries(base));
    } else {
      // The whole text is compared, since it tells a refusal by company from one by local.
      // ADD_FAILURE covers the call that returns normally.
      try {
        Motor().ValidaSeries(base);
        ADD_FAILURE() << "sem recusa";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.erro);
      }
    }
  }
  // Without serial products installed nothing is checked.
  Motor().Param.TemProdutoSerie = false;
  Motor().Param.CopiarSeries = false;
  EXPECT_NO_THROW(Motor().ValidaSeries(200));
}

// ---- raw-material lots --------------------------------------------------------------

TEST_P(EstoqueMotorTest, LoteDeMateriaPrimaPorAnoSobATravaDoContador) {
  db::TransactionTicket tx;
  // Last year's counter stands at 41. The first lot of this year must still be number 1, and the
  // old row must still hold 41 at the end.
  Contador(QStringLiteral("SEQMP-%1").arg(QDate::currentDate().year() - 1), 1, 41);
  QString lote;
  Motor().ProximoLoteMP(lote);
  EXPECT_EQ(lote, QStringLiteral("1/") + Ano2());
  EXPECT_FALSE(dm->dba.InTransaction());  // its own transaction, committed
  // No counter existed for this year's key, so the first call had to create the row, under company
  // 1 and with this name.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEARQ FROM TGFNUM WHERE CODEMP = 1 AND ARQUIVO = :A"),
                  {{QStringLiteral("A"), {ChaveAno(), db::FieldType::String}}})
                .toString(),
            QStringLiteral("Nro Lote MP Autom."));
  Motor().ProximoLoteMP(lote);
  EXPECT_EQ(lote, QStringLiteral("2/") + Ano2());

  // Inside the caller's transaction: nothing committed, the rollback takes
  // the number back.
  tx = dm->dba.StartTransaction();
  Motor().ProximoLoteMP(lote);
  EXPECT_EQ(lote, QStringLiteral("3/") + Ano2());
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->Rollback(tx);
  Motor().ProximoLoteMP(lote);
  EXPECT_EQ(lote, QStringLiteral("3/") + Ano2());
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = :A"),
                  {{QStringLiteral("A"), {QStringLiteral("SEQMP-%1").arg(QDate::currentDate().year() - 1),
                                          db::FieldType::String}}})
                .toInt(),
            41);
}

TEST_P(EstoqueMotorTest, ContadorTravadoAteOFimDaTransacao) {
  db::TransactionTicket tx;
  Contador(ChaveAno(), 1, 14, {{"NOMEARQ", "Nro Lote MP Autom."}});
  qint64 ult = 0;
  // A row lock lasts until its transaction ends, so without a transaction there would be nothing
  // to hold it, and the call throws.
  EXPECT_THROW(dm->Numeracao().TravaContadorChave(ChaveAno(), 1, ult), Exception);  // outside a transaction
  tx = dm->dba.StartTransaction();
  ASSERT_TRUE(dm->Numeracao().TravaContadorChave(ChaveAno(), 1, ult));
  // Locking reads the last number used without advancing it, which is why the lot taken further
  // down is 15.
  EXPECT_EQ(ult, 14);
  // A key without a counter row returns false instead of throwing; the lock call is not what
  // creates counters.
  EXPECT_FALSE(dm->Numeracao().TravaContadorChave(QStringLiteral("SEQMP-1900"), 1, ult));
  // Another session cannot change the row while the lock is held (on the
  // embedded engine the whole database is locked for writing, and its wait
  // is long: there only the server is asked).
  if (dm->dba.GetEngine() == db::Engine::PostgreSQL) {
    auto outra = Outra();
    // Without a timeout the UPDATE would wait for a lock that this same test releases later, and
    // the test would hang. PostgreSQL reads the bare number as milliseconds.
    outra->ExecSQL(QStringLiteral("SET lock_timeout = 300"));
    const db::TransactionTicket daOutra = outra->StartTransaction();
    EXPECT_ANY_THROW(outra->ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = 99 WHERE ARQUIVO = :A"),
                                    {{QStringLiteral("A"), {ChaveAno(), db::FieldType::String}}}));
    // PostgreSQL aborts a transaction after a failed statement, so the other session can do
    // nothing but roll back.
    Ignora("teste", "a outra sessão só desfaz", [&] { outra->Rollback(daOutra); });
  }
  QString lote;
  // The session holding the lock can take it again, so numbering works inside the transaction that
  // already locked the counter.
  Motor().ProximoLoteMP(lote);
  EXPECT_EQ(lote, QStringLiteral("15/") + Ano2());
  dm->dba.Commit(tx);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NOMEARQ FROM TGFNUM WHERE ARQUIVO = :A"),
                  {{QStringLiteral("A"), {ChaveAno(), db::FieldType::String}}})
                .toString(),
            QStringLiteral("Nro Lote MP Autom."));
}

// Items 1 and 6 get "1/" and "2/": the skipped items between them use up no number. Item 2 already
// has a lot, item 3 is not raw material, item 4's product has TIPCONTEST "N", item 5 is still
// waiting, and note 2's TOP has MPNUMAUTLOTE "N". A CONTROLE of spaces counts as blank.
TEST_P(EstoqueMotorTest, NumeraLotesSoDeMateriaPrimaComLoteEmBranco) {
  TOP(1, QStringLiteral("C"), {{"MPNUMAUTLOTE", "S"}});
  TOP(2, QStringLiteral("C"), {{"MPNUMAUTLOTE", "N"}});
  Produto(1, {{"TIPCONTEST", "L"}});
  Produto(2, {{"TIPCONTEST", "N"}});
  Nota(1, 1, QStringLiteral("C"));
  Nota(2, 2, QStringLiteral("C"));
  Item(1, 1, 1, 1, 1, {{"USOPROD", "M"}, {"CONTROLE", "   "}});
  Item(1, 2, 1, 1, 1, {{"USOPROD", "M"}, {"CONTROLE", "L9"}});
  Item(1, 3, 1, 1, 1, {{"USOPROD", "R"}});
  Item(1, 4, 2, 1, 1, {{"USOPROD", "M"}});
  Item(1, 5, 1, 1, 1, {{"USOPROD", "M"}, {"STATUSNOTA", "P"}});
  Item(1, 6, 1, 1, 1, {{"USOPROD", "M"}});
  Item(2, 1, 1, 1, 1, {{"USOPROD", "M"}});
  Motor().NumeraLotesMP(1);
  Motor().NumeraLotesMP(2);
  EXPECT_EQ(Col(1, 1, "CONTROLE").toString(), QStringLiteral("1/") + Ano2());
  EXPECT_EQ(Col(1, 2, "CONTROLE").toString(), QStringLiteral("L9"));
  EXPECT_EQ(Col(1, 3, "CONTROLE").toString().trimmed(), QString());
  EXPECT_EQ(Col(1, 4, "CONTROLE").toString().trimmed(), QString());
  EXPECT_EQ(Col(1, 5, "CONTROLE").toString().trimmed(), QString());
  EXPECT_EQ(Col(1, 6, "CONTROLE").toString(), QStringLiteral("2/") + Ano2());
  EXPECT_EQ(Col(2, 1, "CONTROLE").toString().trimmed(), QString());
}

TEST_P(EstoqueMotorTest, ItemAdiadoDeMateriaPrimaGanhaLoteComOsAtributosDoSemLote) {
  db::TransactionTicket tx;
  // ADIARATUALEST leaves the item to the postponed step and MPNUMAUTLOTE makes that step give it a
  // lot; ATUALESTMP 1 is an entry, so the row with zero stock does not cause a refusal.
  TOP(1, QStringLiteral("C"), {{"ATUALEST", "E"}, {"ATUALESTMP", 1}, {"ADIARATUALEST", "S"}, {"MPNUMAUTLOTE", "S"}});
  Produto(1, {{"TIPCONTEST", "L"}});
  Estoque(1, QStringLiteral(" "), 0, 0, 0, {{"DTVAL", Dt(2027, 3, 1)}});
  Atributo(1, QStringLiteral(" "), QStringLiteral("COR"), QStringLiteral("AZUL"));
  Nota(1, 1, QStringLiteral("C"));
  Item(1, 1, 1, 5, 1, {{"USOPROD", "M"}, {"STATUSNOTA", "P"}});
  tx = dm->dba.StartTransaction();
  Motor().AtualizaEstoqueNota(1);
  dm->dba.Commit(tx);
  const QString lote = QStringLiteral("1/") + Ano2();
  EXPECT_EQ(Col(1, 1, "CONTROLE").toString(), lote);
  EXPECT_EQ(Col(1, 1, "ATUALESTOQUE").toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTO FROM TGFLOT WHERE CONTROLE = :C AND TITULO = 'COR'"),
                  {{QStringLiteral("C"), {lote, db::FieldType::String}}})
                .toString(),
            QStringLiteral("AZUL"));
  // The empty row without lot went, with its attributes.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFLOT WHERE CONTROLE = ' '")), 0);
  // A second confirmation finds no waiting item and only numbers lots.
  Motor().AtualizaEstoqueNota(1);
  // The second run keeps the lot because CONTROLE is no longer blank; otherwise the item would
  // move on to "2/".
  EXPECT_EQ(Col(1, 1, "CONTROLE").toString(), lote);
}

// ---- stock rows and lot attributes -------------------------------------------------------

TEST_P(EstoqueMotorTest, CopiaAtributosLoteDaValidadeENuncaApagaLinhaComSaldo) {
  Produto(1, {{"TIPCONTEST", "L"}});
  Atributo(1, QStringLiteral(" "), QStringLiteral("COR"), QStringLiteral("AZUL"));
  Atributo(1, QStringLiteral(" "), QStringLiteral("SAFRA"), QStringLiteral("2026"));
  Atributo(1, QStringLiteral("N1"), QStringLiteral("SAFRA"), QStringLiteral("2025"));  // kept as it is
  Estoque(1, QStringLiteral(" "), 3);  // still has stock: stays, with its attributes
  Estoque(1, QStringLiteral("N1"), 0);
  // Copies from the blank lot to N1: COR is missing there and is added, SAFRA exists and keeps
  // 2025, and the date lands in DTVAL of N1's stock row. The source row holds 3 units, so neither
  // it nor its attributes are removed.
  Motor().CopiaAtributosLote(1, 1, 0, QStringLiteral("N1"), Data(2027, 5, 10));
  auto texto = [&](const char* controle, const char* titulo) {
    return Valor(QStringLiteral("SELECT TEXTO FROM TGFLOT WHERE CONTROLE = :C AND TITULO = :T"),
                 {{QStringLiteral("C"), {QLatin1String(controle), db::FieldType::String}},
                  {QStringLiteral("T"), {QLatin1String(titulo), db::FieldType::String}}})
        .toString();
  };
  EXPECT_EQ(texto("N1", "COR"), QStringLiteral("AZUL"));
  EXPECT_EQ(texto("N1", "SAFRA"), QStringLiteral("2025"));
  EXPECT_EQ(texto(" ", "COR"), QStringLiteral("AZUL"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = ' '")), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DTVAL FROM TGFEST WHERE CONTROLE = 'N1'")).toDate(), QDate(2027, 5, 10));
  ASSERT_TRUE(Motor().LocalizaEstoque(1, 1, 0, QStringLiteral("N1")));
  // No row exists for N2, and the lookup answers false instead of throwing or creating one.
  EXPECT_FALSE(Motor().LocalizaEstoque(1, 1, 0, QStringLiteral("N2")));
  EXPECT_TRUE(Motor().LocalizaEstoque(1, 1, 0, QString()));  // blank control is " "
}

TEST_P(EstoqueMotorTest, ExcluiEstoqueZeradoSoSemEstoqueNemReserva) {
  struct Caso {
    double estoque, reservado;
    bool some;
  };
  // Both figures must be exactly zero: a reserve of 2 keeps a row without stock, and a stock of -1
  // keeps it too, so the test is not "zero or less".
  const std::vector<Caso> casos{{0, 0, true}, {5, 0, false}, {0, 2, false}, {-1, 0, false}};
  Produto(1, {{"TIPCONTEST", "L"}});
  int i = 0;
  for (const auto& c : casos) {
    const QString lote = QStringLiteral("L%1").arg(++i);
    SCOPED_TRACE(lote.toStdString());
    Estoque(1, lote, c.estoque, c.reservado);
    Atributo(1, lote, QStringLiteral("COR"), QStringLiteral("X"));
    Motor().ExcluiEstoqueZerado(1, 1, 0, lote);
    const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("C"), {lote, db::FieldType::String}}};
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = :C"), p).toInt(), c.some ? 0 : 1);
    // The attributes share the fate of the stock row: gone with it, or kept with it.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLOT WHERE CONTROLE = :C"), p).toInt(), c.some ? 0 : 1);
  }
  // A lot kept by another row (a partner's, say) keeps its attributes.
  Estoque(1, QStringLiteral("L9"), 0);
  // Differs from the row above only by partner and balance. Attribute rows carry no CODPARC here,
  // so both stock rows share them, and they must stay while one row of the lot remains.
  Estoque(1, QStringLiteral("L9"), 4, 0, 0, {{"CODPARC", 7}});
  Atributo(1, QStringLiteral("L9"), QStringLiteral("COR"), QStringLiteral("X"));
  Motor().ExcluiEstoqueZerado(1, 1, 0, QStringLiteral("L9"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = 'L9'")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFLOT WHERE CONTROLE = 'L9'")), 1);
}

TEST_P(EstoqueMotorTest, EstoquesZeradosDaNotaPelaListaAbertaAntesDeExcluirOsItens) {
  Produto(1, {{"TIPCONTEST", "L"}});
  Produto(2, {{"TIPCONTEST", "N"}});
  TOP(1, QStringLiteral("C"));
  Nota(1, 1, QStringLiteral("C"));
  Item(1, 1, 1, 1, 1, {{"CONTROLE", "A"}, {"CODLOCALORIG", 3}});
  Item(1, 2, 1, 1, 1, {{"CONTROLE", "B"}, {"CODLOCALORIG", 3}});
  Item(1, 3, 2, 1, 1, {{"CONTROLE", "C"}, {"CODLOCALORIG", 3}});
  Estoque(1, QStringLiteral("A"), 0, 0, 3);
  Estoque(1, QStringLiteral("B"), 2, 0, 3);
  Estoque(2, QStringLiteral("C"), 0, 0, 3);
  // Order matters: this opens the item list while the items still exist, and
  // ExcluiEstoquesZeradosNota works from that list after TGFITE has been emptied.
  Motor().AbreItensExcluir(1);
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 1"));
  Motor().ExcluiEstoquesZeradosNota(1);
  // Lot A is at zero and goes; lot B holds 2 units and stays. The rows are at local 3, taken from
  // CODLOCALORIG of the items.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = 'A'")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = 'B'")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CONTROLE = 'C'")), 1);  // not lot-controlled
}

TEST_P(EstoqueMotorTest, StatusDoLoteEmTodasAsLinhasDoProdutoEControle) {
  Estoque(1, QStringLiteral("A"), 1, 0, 1);
  Estoque(1, QStringLiteral("A"), 1, 0, 2);
  Estoque(1, QStringLiteral("B"), 1, 0, 1);
  // No company or local is passed: the change goes by product and control, so A changes at locals
  // 1 and 2 while B at local 1 keeps the "N" it was inserted with.
  Motor().AtualizaStatusLote(1, QStringLiteral("A"), QStringLiteral("Q"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE STATUSLOTE = 'Q' AND CONTROLE = 'A'")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE STATUSLOTE = 'N' AND CONTROLE = 'B'")), 1);
}

// TEST_P bodies do not run until their suite is instantiated, so this line has to stay with the
// fixture.
DV_DB_TEST_SUITE(EstoqueMotorTest);

}  // namespace
