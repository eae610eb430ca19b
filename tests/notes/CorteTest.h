#pragma once
// Orders to cut and to multiply, and a confirmed sale to ship, on the
// billing fixture.
#include <QString>

#include "commercial/notes/dmFaturamento.h"
#include "platform/db/Connection.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

class CorteBaseTest : public FaturamentoBaseTest {
 protected:
  // Sales order 10 (TOP 10, company 1, partner 5, value 100) with two
  // items: 1) product 100, 4 at 10.00, all 4 checked; 2) product 101, 6 at
  // 10.00, 1 checked. The cut TOP 30 is the order TOP's destination
  // restriction; company 1 is listed in EMPUSAWIS.
  void PedidoCorte() {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "R"}, {"ATUALFIN", 0}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"}});
    TOP(30, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"EXIGELIB", "N"}, {"CALCICMS", "N"},
                                  {"ATUALLIVFIS", "N"}});
    Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 10}, {"RESTRICAO", "S"}, {"TIPREST", "D"}, {"CODCOLREST", 30}});
    ParamTexto(QStringLiteral("EMPUSAWIS"), QStringLiteral("7\r\n1"));
    Parceiro(5);
    Produto(100);
    Produto(101);
    Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"VLRNOTA", 100.0}, {"ORDEMCARGA", 3}});
    Item(10, 1, 100, 4, 10, {{"QTDCONFERIDA", 4}, {"FATURAR", "S"}});
    Item(10, 2, 101, 6, 10, {{"QTDCONFERIDA", 1}, {"FATURAR", "S"}});
  }
  // A release of the order (header when sequencia is 0).
  void Liberacao(qint64 nuChave, const char* tabela, int evento, int sequencia, double vlrAtual,
                 double percLimite = 0) {
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", nuChave},
                                      {"TABELA", QString::fromLatin1(tabela)},
                                      {"EVENTO", evento},
                                      {"SEQUENCIA", sequencia},
                                      {"VLRATUAL", vlrAtual},
                                      {"VLRLIBERADO", vlrAtual},
                                      {"VLRTOTAL", vlrAtual},
                                      {"VLRANTERIOR", 5.0},
                                      {"PERCLIMITE", percLimite}});
  }

  // Open order 20 (TOP 10) of partner 5 with two items, the second a kit
  // component of the first (an internal link).
  void PedidoMultiplicar() {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Parceiro(5);
    Produto(100);
    Produto(101);
    Nota(20, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"VLRNOTA", 30.0}, {"SERIENOTA", "1"}});
    Item(20, 1, 100, 1, 10);
    Item(20, 2, 101, 2, 10);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 20},
                                      {"SEQUENCIA", 2},
                                      {"NUNOTAORIG", 20},
                                      {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 2.0},
                                      {"STATUSNOTA", "A"}});
  }

  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
};
