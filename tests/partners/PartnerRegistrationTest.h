#pragma once
// Fixture of the short partner registration, the partner's documents, the
// postal codes, the contacts, the telemarketing calls and the agenda: the
// finance module registered, states at home and abroad, a few cities,
// neighbourhoods, streets and profiles.
#include <QVariant>

#include "finance/dmTGF.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

class PartnerRegistrationBase : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    Exec("INSERT INTO TSIPAI (CODPAIS, DESCRICAO, CODPAISFIS) VALUES (2, 'EXTERIOR', 9999)");
    Exec("INSERT INTO TSIUFS (CODUF, UF, DESCRICAO, CODPAIS, CODIBGE) VALUES (99, 'EX', 'EXTERIOR', 2, 99)");
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF, CODREG) VALUES (10, 'SAO PAULO', 35, 0), (11, 'CAMPINAS', 35, 7),"
         " (20, 'RIO DE JANEIRO', 33, 0), (30, 'MIAMI', 99, 0)");
    Exec("INSERT INTO TSIBAI (CODBAI, NOMEBAI, CODREG) VALUES (0, '<SEM BAIRRO>', 0), (1, 'CENTRO', 5), (2, 'LAPA', 0)");
    Exec("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (0, '<SEM ENDERECO>', ''), (1, 'PAULISTA', 'AV'),"
         " (2, 'D''AVILA', 'R'), (3, 'CEM 100%', 'R'), (4, 'CEM 1000', 'R'), (5, 'PAULISTANA', 'R')");
    Exec("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1");
    Exec("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC, ATIVO) VALUES (1, 'CLIENTE', 'S'), (2, 'REVENDA', 'S')");
  }
  void TearDown() override {
    LiberaDmTGF();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  // A logical setting of the general row.
  void Logico(const char* chave, const char* valor) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = '%1' AND CODUSU = 0").arg(QLatin1String(chave)));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('%1', 0, 'L', '%2')")
             .arg(QLatin1String(chave), QLatin1String(valor)));
  }
  void Texto(const char* chave, const char* valor) {
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = '%1' AND CODUSU = 0").arg(QLatin1String(chave)));
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('%1', 0, 'T', '%2')")
             .arg(QLatin1String(chave), QLatin1String(valor)));
  }
  // A user logged in with the rights given per form ("TFRMPAR=100...").
  void Usuario(int codUsu, const QStringList& acessos) {
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (%1, 'USU%1', 'x')").arg(codUsu));
    dm->CodUsuLogado = codUsu;
    dm->ListaAcessos = acessos;
  }
};
