#pragma once
// A fresh database with the note engine and what the fiscal books read:
// three states' cities, partners in them, CFOPs, the internal rate of SP,
// sale, purchase and exempt-sale operation types and two products; small
// writers of notes and items with their tax columns, and readers of the
// book rows.
#include <memory>

#include "base/conversoes.h"
#include "fiscal/books/DmGeracao.h"
#include "fiscal/books/tareROI.h"
#include "platform/os/Regional.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace livros_teste {

using livros::Decimal;

inline QString U(const char* t) { return QString::fromUtf8(t); }
inline Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// States by their codes: SP 35, RJ 33, DF 53.
class LivroFiscal : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 2}, {"NOMECID", "RIO DE JANEIRO"}, {"UF", 33}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 3}, {"NOMECID", "BRASILIA"}, {"UF", 53}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 1 WHERE CODEMP = 1"));
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP IN (1, 2)"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Parceiro(10, {{"CODCID", 1}});  // same state
    Parceiro(20, {{"CODCID", 2}});  // another state
    Parceiro(30, {{"CODCID", 3}});  // the federal district
    for (int c : {5102, 1102, 6102, 2102, 6403, 2403, 7101, 1949, 5949, 3102, 5405, 1403})
      Insere(QStringLiteral("TGFCFO"), {{"CODCFO", c}, {"DESCRCFO", QStringLiteral("CFOP %1").arg(c)}});
    Exec(QStringLiteral("UPDATE TGFCFO SET CALCDIFICMS = 'S' WHERE CODCFO = 2102"));
    Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 35}, {"CODUFDEST", 35}, {"ALIQUOTA", 18}});
    // Sale (exits), purchase (entries) and an exempt sale.
    TOP(30, QStringLiteral("V"),
        {{"ATUALLIVFIS", "S"}, {"TIPICMS", "1"}, {"TIPIPI", "1"}, {"DESCROPER", "VENDA"}, {"CODCFO_SAIDA", 5102}});
    TOP(40, QStringLiteral("C"),
        {{"ATUALLIVFIS", "E"}, {"TIPICMS", "1"}, {"TIPIPI", "1"}, {"CALCDIFICMS", "S"}, {"DESCROPER", "COMPRA"}});
    TOP(31, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"TIPICMS", "2"}, {"TIPIPI", "2"}, {"DESCROPER", "ISENTA"}});
    Produto(1, {{"TIPSUBST", "N"}, {"CODPRODROI", "3"}});
    Produto(2, {{"TIPSUBST", "N"}, {"CODPRODROI", "3"}});
  }
  void TearDown() override {
    livros::TdmTareROI::Libera();
    g_.reset();
    MotorNotasTest::TearDown();
  }
  TDmGeracao& G() {
    if (!g_) g_ = std::make_unique<TDmGeracao>(*dm);
    return *g_;
  }
  // A confirmed note of company 1 with its header totals.
  void NotaLivro(qint64 nuNota, int top, const char* tipMov, qint64 codParc, const QVariantMap& extra = {}) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"NUMNOTA", nuNota + 1000}, {"CODPARC", codParc}, {"SERIENOTA", "1"},
                  {"CODEMPNEGOC", 1}};
    c.insert(extra);
    Nota(nuNota, top, QString::fromLatin1(tipMov), c);
  }
  // An item with its tax columns (CFOP 5102, CST 0 unless given).
  void ItemLivro(qint64 nuNota, int seq, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODCFO", 5102}, {"CODTRIB", 0}, {"ALIQICMS", 0}, {"BASEICMS", 0}, {"VLRICMS", 0},
                  {"VLRDESC", 0},   {"VLRIPI", 0},  {"BASEIPI", 0},  {"ALIQIPI", 0},  {"VLRSUBST", 0},
                  {"BASESUBSTIT", 0}};
    c.insert(extra);
    Item(nuNota, seq, c.value(QStringLiteral("CODPROD"), 1).toInt(), 1, valor, c);
  }
  // The note made current for a book direction, with the company's options.
  void Abre(qint64 nuNota, const char* entSai, const livros::TOpcoesEmpresa& o = {}) {
    G().DefineOpcoes(o);
    G().DefineNota(G().CarregaNota(nuNota, QString::fromLatin1(entSai)));
  }
  // Writes the note's groups.
  void Gera(qint64 nuNota, const char* entSai, const livros::TOpcoesEmpresa& o = {}) {
    Abre(nuNota, entSai, o);
    G().AbreGrupos();
    G().GeraGruposNota();
  }
  QVariant Liv(qint64 nuNota, int seq, const char* coluna, const char* origem = "E") {
    return Valor(QStringLiteral("SELECT %1 FROM TGFLIV WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), {nuNota}}, {QStringLiteral("S"), {seq}}, {QStringLiteral("O"), {origem}}});
  }
  Decimal LivD(qint64 nuNota, int seq, const char* coluna) {
    return Decimal::De(Liv(nuNota, seq, coluna).toDouble()).Arredonda(2);
  }
  QString LivT(qint64 nuNota, int seq, const char* coluna) { return Liv(nuNota, seq, coluna).toString().trimmed(); }
  int Linhas(qint64 nuNota) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFLIV WHERE NUNOTA = :N"), {{QStringLiteral("N"), {nuNota}}})
        .toInt();
  }
  std::unique_ptr<TDmGeracao> g_;
};

}  // namespace livros_teste
