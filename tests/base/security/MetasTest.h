/*
 * Stages budgets against spending: Meta and Previsao write the budget side, NotaM, Titulo and
 * Rateio the spending side, and the two meet on operation type 10, the cost centre and the dates.
 * The module's two request hooks are replaced for the length of a test, so no dialog opens and the
 * calls are recorded in the public-to-the-test fields. M() creates the module on first use, after
 * the rows are in place. TearDown destroys it and puts the hooks back before the base fixture
 * goes.
 */
#pragma once
// A database with expense budgets: configurations linked to operation types,
// budget values per period and key, notes and titles, cost centres with
// their responsible users, written straight into the tables; and the budget
// module over the central data module, with the request dialog scripted.
#include <QMap>
#include <memory>

#include "base/TovQuery.h"
#include "base/security/metdreal.h"
#include "tests/base/security/LiberacoesTest.h"

class MetasTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    // The accessor returns a reference to a function that outlives the fixture, so the current one
    // is kept for TearDown to restore.
    confirmaPadrao_ = TdmMetasONLine::ConfirmaSolicitacao();
    TdmMetasONLine::ConfirmaSolicitacao() = [this](TTovQuery& q) {
      ++dialogos;
      // Calling an empty std::function throws, hence the test. The edit runs before the answer is
      // returned, so a test can change the request as a user would in the dialog.
      if (editaDialogo) editaDialogo(q);
      return respostaDialogo;
    };
    quantidadePadrao_ = TdmMetasONLine::SolicitaLiberacaoQuantidade();
    TdmMetasONLine::SolicitaLiberacaoQuantidade() = [this](qint64 nuNota, int seq, double qtd, double prev,
                                                          const QString& obs) {
      // Note 100, sequence 2, quantity 5 against 3 is recorded as "100/2 5 de 3", with the remark
      // on the next line. The remark is filled in last, so a "%1" inside it is left alone.
      pedidosQuantidade << QStringLiteral("%1/%2 %3 de %4\n%5").arg(nuNota).arg(seq).arg(qtd).arg(prev).arg(obs);
    };
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"));
    Usu(3, QStringLiteral("CAIO"));
    // User 1 is the requester unless a test logs in as another; the users are created before the
    // login.
    LogaComo(1);
    Top(10, QStringLiteral("COMPRA DESPESA"));
  }
  void TearDown() override {
    // The module goes first, while the central data module it works over still exists.
    metas.reset();
    // The replacement lambdas capture this fixture; left installed, they would be called on a
    // destroyed object.
    TdmMetasONLine::ConfirmaSolicitacao() = confirmaPadrao_;
    TdmMetasONLine::SolicitaLiberacaoQuantidade() = quantidadePadrao_;
    LiberacoesTest::TearDown();
  }
  // Built on the first call, so rows or a login that the constructor should see must come before
  // it. Later calls return the same instance.
  TdmMetasONLine& M() {
    if (!metas) metas = std::make_unique<TdmMetasONLine>();
    return *metas;
  }

  static db::BoundValue D(const QDate& d) { return {d, db::FieldType::Date}; }
  static db::BoundValue DH(const QDateTime& d) { return {d, db::FieldType::DateTime}; }

  // An insert of the named columns; values are bound.
  void Insere(const QString& tabela, const QMap<QString, db::BoundValue>& valores) {
    QStringList colunas, marcas;
    Binds b;
    // One pass over the map fills all three lists, so column, marker and bind stay in step. The
    // map is sorted by key: CODMETA and ATIVO give "(ATIVO, CODMETA) VALUES (:ATIVO, :CODMETA)".
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
      colunas << it.key();
      marcas << QLatin1Char(':') + it.key();
      b.append({it.key(), it.value()});
    }
    Db().ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, colunas.join(", "), marcas.join(", ")), b);
  }
  // A budget linked to TOP 10 (RECDESP -1); monthly, by cost centre, reaction "L".
  void Meta(int codMeta, QMap<QString, db::BoundValue> extras = {}, int top = 10) {
    QMap<QString, db::BoundValue> v{{"CODMETA", I(codMeta)}, {"ATIVO", S("S")},   {"TIPOMSG", S("L")},
                                    {"TIPODATA", S("N")},    {"PERIODO", I(4)},   {"CENTRORESULTADO", I(1)}};
    // Inserting an existing key replaces its value, so extras win over the defaults: passing
    // TIPOMSG changes the reaction. A default can be replaced but not left out.
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) v.insert(it.key(), it.value());
    Insere(QStringLiteral("TGMCFG"), v);
    // Each call writes the budget and one link. To link a second operation type, insert into
    // TGMTME directly instead of calling Meta again with the same code.
    Insere(QStringLiteral("TGMTME"), {{"CODMETA", I(codMeta)}, {"CODTIPOPER", I(top)}, {"RECDESP", I(-1)}});
  }
  void Previsao(int codMeta, const QDate& dtRef, double prev, QMap<QString, db::BoundValue> chave = {}) {
    // The opposite of Meta: the named arguments are put in last and win over the same columns in
    // chave. The map is a copy, so the caller's stays unchanged.
    chave.insert("CODMETA", I(codMeta));
    chave.insert("DTREF", D(dtRef));
    chave.insert("PREVDESP", F(prev));
    Insere(QStringLiteral("TGMMET"), chave);
  }
  // Unlike CentroResultado, this also writes the parent and the level. The level is not worked out
  // from the parent, so a child of a first-level centre needs grau 2 passed explicitly.
  void Centro(qint64 cod, int responsavel, qint64 pai = 0, int grau = 1) {
    Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", I(cod)}, {"DESCRCENCUS", S(QStringLiteral("CENTRO %1").arg(cod))},
                                      {"CODUSURESP", I(responsavel)}, {"CODCENCUSPAI", I(pai)}, {"GRAU", I(grau)}});
  }
  // A confirmed note of TOP 10, company 1.
  void NotaM(qint64 nuNota, const QDate& dtNeg, double vlrNota, qint64 codCenCus, QMap<QString, db::BoundValue> extras = {}) {
    // DHTIPOPER repeats the moment that Top writes to DHALTER. The date comes from the caller, so
    // tests of a budget period do not depend on today.
    QMap<QString, db::BoundValue> v{{"NUNOTA", I(nuNota)},      {"CODEMP", I(1)},       {"CODTIPOPER", I(10)},
                                    {"DHTIPOPER", DH(QDateTime(QDate(2020, 1, 1), QTime(0, 0)))},
                                    {"DTNEG", D(dtNeg)},        {"VLRNOTA", F(vlrNota)}, {"CODCENCUS", I(codCenCus)},
                                    {"STATUSNOTA", S("L")},     {"TIPMOV", S("C")},      {"CODPARC", I(0)},
                                    {"CODNAT", I(0)},           {"CODPROJ", I(0)},       {"CODVEND", I(0)}};
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) v.insert(it.key(), it.value());
    Insere(QStringLiteral("TGFCAB"), v);
  }
  // An expense title of TOP 10, company 1, not provisional.
  void Titulo(qint64 nuFin, const QDate& dtNeg, double valor, qint64 codCenCus, QMap<QString, db::BoundValue> extras = {}) {
    // Due date and movement time follow dtNeg; override them through extras to test a budget that
    // goes by another date. RECDESP -1 matches the link that Meta writes.
    QMap<QString, db::BoundValue> v{{"NUFIN", I(nuFin)},        {"CODEMP", I(1)},     {"CODTIPOPER", I(10)},
                                    {"DTNEG", D(dtNeg)},        {"DTVENC", D(dtNeg)}, {"DHMOV", DH(QDateTime(dtNeg, QTime(0, 0)))},
                                    {"VLRDESDOB", F(valor)},    {"CODCENCUS", I(codCenCus)}, {"RECDESP", I(-1)},
                                    {"PROVISAO", S("N")},       {"CODNAT", I(0)},     {"CODPROJ", I(0)},
                                    {"CODPARC", I(0)},          {"CODVEND", I(0)},    {"NUNOTA", I(0)}};
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) v.insert(it.key(), it.value());
    Insere(QStringLiteral("TGFFIN"), v);
  }
  // Writes one share of a title; 60 and 40 to two centres take two calls. The sum is not checked
  // here.
  void Rateio(const QString& origem, qint64 nuFin, qint64 codCenCus, double perc, qint64 codNat = 0) {
    Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", S(origem)}, {"NUFIN", I(nuFin)}, {"CODCENCUS", I(codCenCus)},
                                      {"CODNAT", I(codNat)}, {"CODPROJ", I(0)}, {"PERCRATEIO", F(perc)}});
  }
  // The query is returned open on the test's own connection, so it must be released before
  // TearDown.
  std::unique_ptr<db::Query> Abre(const QString& sql) {
    auto q = std::make_unique<db::Query>(nullptr, &Db());
    q->SQL << sql;
    q->Open();
    return q;
  }
  qint64 Conta(const QString& sql) { return Db().SelectValue(sql).toLongLong(); }
  // A SUM over no rows is null and comes back as 0.
  double Valor(const QString& sql) { return Db().SelectValue(sql).toDouble(); }
  // The information boxes shown, in order.
  QStringList Avisos() const { return script.script.Texts(); }

  std::unique_ptr<TdmMetasONLine> metas;
  // The hooks read these fields when they are called, so a test may change the answer or the edit
  // between two requests.
  int dialogos = 0;
  bool respostaDialogo = true;
  std::function<void(TTovQuery&)> editaDialogo;
  QStringList pedidosQuantidade;

 private:
  std::function<bool(TTovQuery&)> confirmaPadrao_;
  std::function<void(qint64, int, double, double, const QString&)> quantidadePadrao_;
};
