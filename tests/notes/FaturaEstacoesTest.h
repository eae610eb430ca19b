#pragma once
// Orders to bill from workstations (tests/support's dv_estacao): the order
// TOP 10 and the sales TOP 20 (stock out, numbered from the sales counter,
// last number 41), products 100 and 101 with 1000 in stock, the
// workstations' user CAIXA1, and confirmed orders of two items each (2 of
// product 100 at 10.00, 1 of product 101 at 20.00).
#include <QList>
#include <QPair>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"

class FaturaEstacoesTest : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");

  // The orders given, each with its partner (partners 5 and 6 exist).
  void Cenario(const QList<QPair<qint64, int>>& pedidos) {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}});
    TOP(20, QStringLiteral("V"),
        {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
         {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 41);
    Parceiro(5);
    Parceiro(6);
    Produto(100);
    Produto(101);
    for (int p : {100, 101})
      Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 1000.0},
                                        {"RESERVADO", 0.0}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    for (const auto& [n, parceiro] : pedidos) {
      Nota(n, 10, QStringLiteral("P"), {{"CODPARC", parceiro}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}});
      Item(n, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
      Item(n, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    }
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
};
