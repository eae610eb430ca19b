#pragma once
// A purchase note 100 of 10,000 kg of soy (product 7, group 10.20.003 under
// the mask 99.99.999) whose TOP 30 asks a report; two standards of the
// group 10.20 (TIPO 1 rank 1, TIPO 2 rank 2) with the limits of five
// characteristics: UMIDADE (TIPO 1 up to 14, TIPO 2 14.01 to 20 at 2 %),
// IMPUREZA (TIPO 1 up to 1, TIPO 2 1.01 to 5 at 1 %), FORA DO PADRAO
// (asks a release), ARDIDOS (typed negative) and TRANSGENICO (group 1,
// service 90). The return TOP 31 and the model note 500 of the analysis
// service (TOP 60, a sale that moves no stock and makes revenue). Release
// requests are recorded by a stub that writes the pending TSILIB row.
#include <QCoreApplication>

#include "base/servicos/IFrmSolicitLibLimite.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "platform/db/Connection.h"
#include "tests/notes/MotorNotasTest.h"

class SolicitacaoLaudoTeste : public TServicoSolicitLibLimite {
 public:
  using TServicoSolicitLibLimite::TServicoSolicitLibLimite;
  static inline int vezes = 0;
  static inline db::Connection* conexao = nullptr;
  void RegistrarSolicitacao(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual, num::Decimal,
                            num::Decimal, bool, int sequencia, const QString& observacao, int) override {
    ++vezes;
    conexao->ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, VLRATUAL, OBSERVACAO)"
                                    " VALUES (:N, :T, :E, :S, :V, :O)"),
                     {{QStringLiteral("N"), {nuChave}},
                      {QStringLiteral("T"), {tabela}},
                      {QStringLiteral("E"), {evento}},
                      {QStringLiteral("S"), {sequencia}},
                      {QStringLiteral("V"), {vlrAtual.Valor()}},
                      {QStringLiteral("O"), {observacao}}});
  }
};

class LaudoTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    dm->HierGrupoProd.Mascara = QStringLiteral("99.99.999");
    dm->HierGrupoProd.Largura = 7;
    Parceiro(5);
    Produto(7, {{"CODGRUPOPROD", 1020003}, {"CODVOL", "KG"}, {"PRAZOVAL", 6}, {"DESCRPROD", "SOJA EM GRAOS"}});
    Produto(90, {{"USOPROD", "S"}, {"CODVOL", "UN"}, {"DESCRPROD", "ANALISE TRANSGENICA"}});
    Produto(8, {{"CODGRUPOPROD", 2000000}});  // no standard
    TOP(30, QStringLiteral("C"), {{"EXIGELAUDO", "S"}, {"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(31, QStringLiteral("E"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                                  {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"},
                                  {"CUPOMFISCAL", "N"}});
    TOP(60, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "N"}, {"BASENUMERACAO", "V"},
                                  {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"},
                                  {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}});
    Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 30}, {"RESTRICAO", "S"}, {"TIPREST", "D"}, {"CODCOLREST", 31}});
    Contador(QStringLiteral("VENDA"), 1, 70);
    ParamLogico(QStringLiteral("ZERARQTDCONF"), "N");
    Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}, {"CODVEND", 0}, {"NUMNOTA", 4711}});
    Item(100, 1, 7, 10000, 1, {{"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}, {"CODVOL", "KG"}});
    Item(100, 2, 8, 5, 1, {{"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
    Nota(500, 60, QStringLiteral("V"), {{"CODPARC", 5}, {"CODVEND", 0}, {"CODTIPVENDA", 0}});

    const struct {
      int codigo;
      const char* nome;
      int ordem;
      const char* exigLib;
    } caracteristicas[] = {{1, "UMIDADE", 1, "N"}, {2, "IMPUREZA", 2, "N"}, {3, "FORA DO PADRAO", 3, "S"},
                           {4, "ARDIDOS", 4, "N"}, {5, "TRANSGENICO", 5, "N"}};
    for (const auto& c : caracteristicas)
      Insere(QStringLiteral("TGACLC"),
             {{"CODCLC", c.codigo}, {"NOMECLC", c.nome}, {"ORDEM", c.ordem}, {"EXIGLIB", c.exigLib}});
    Padrao(1, "TIPO 1", "1");
    Padrao(2, "TIPO 2", "2");
    Limite(1, 1, 0, 14, 0);
    Limite(2, 1, 14.01, 20, 2);
    Limite(1, 2, 0, 1, 0);
    Limite(2, 2, 1.01, 5, 1);
    Limite(1, 3, 0, QVariant(), 0);
    Limite(1, 4, QVariant(), 0, 0);
    Limite(1, 5, 0, 1, 0);
    Insere(QStringLiteral("TGAGT"), {{"GRUPOTRANSG", 1}, {"CODCLC", 5}, {"CODSERV", 90}});
    RegistroSolicitLibLimite::Registra([] { return new SolicitacaoLaudoTeste(nullptr); });
    SolicitacaoLaudoTeste::vezes = 0;
    SolicitacaoLaudoTeste::conexao = &dm->dba;
  }
  void TearDown() override {
    laudo_.reset();
    RegistroSolicitLibLimite::Registra({});
    MotorNotasTest::TearDown();
  }
  void Padrao(int codClt, const char* descr, const char* classificacao) {
    Insere(QStringLiteral("TGACLT"), {{"CODCLT", codClt}, {"DESCRCLT", descr}, {"CODGRUPOPROD", 1020000},
                                      {"ATIVO", "S"}, {"CLASSIFICACAO", classificacao}});
  }
  void Limite(int codClt, int codClc, const QVariant& minimo, const QVariant& maximo, double descontar,
              const QString& formula = QString()) {
    QVariantMap c{{"CODCLT", codClt}, {"CODCLC", codClc}, {"DESCONTAR", descontar}};
    if (!minimo.isNull()) c.insert(QStringLiteral("MINIMO"), minimo);
    if (!maximo.isNull()) c.insert(QStringLiteral("MAXIMO"), maximo);
    if (!formula.isEmpty()) c.insert(QStringLiteral("FORMULADESC"), formula);
    Insere(QStringLiteral("TGACLI"), c);
  }
  // The module, made after the test wrote its settings.
  TdmLaudoArmazem& Laudo() {
    if (!laudo_) laudo_ = std::make_unique<TdmLaudoArmazem>(*dm);
    return *laudo_;
  }
  // A new report of item 1 with its results typed (code, text).
  qint64 Resultados(std::initializer_list<std::pair<int, const char*>> valores) {
    const qint64 nuCll = Laudo().NovoLaudo(100, 1);
    for (const auto& [clc, v] : valores) Laudo().GravaResultado(nuCll, clc, NumeroResultado(QString::fromLatin1(v)));
    return nuCll;
  }
  QString Texto(const QString& sql) { return Valor(sql).toString().trimmed(); }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }

  std::unique_ptr<TdmLaudoArmazem> laudo_;
};
