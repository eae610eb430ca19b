#pragma once
// A load order 50 of company 1 with two sales notes (300: 6,000 kg, 301:
// 4,000 kg) and a purchase order 302 (1,000 kg) of the same load; a sales
// note 310 (800 kg) outside it with items of product 20 (10 kg a unit, unit
// "UN", a box "CX" of 12 units); vehicle 3 (default driver 8, a partner
// marked MOTORISTA). Weighing types: 1 "Saída" over load orders (exit
// deviation 1 %, release asked, exit conference), 2 "Entrada" over notes
// (entry deviation 1 %, release asked, entry conference, other entries),
// 3 "Ambas" over load orders with both conferences, 4 "Saída" over notes
// that writes the note's weight and prints the ticket, 5 "Saída" without
// link. Release requests are recorded by a stub that writes the pending
// TSILIB row (or, with `cancela`, records nothing and raises as a closed
// dialog does).
#include "base/conversoes.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "logistics/weighing/pesagemCarga.h"
#include "platform/db/Connection.h"
#include "tests/notes/MotorNotasTest.h"

class SolicitacaoPesagemTeste : public TServicoSolicitLibLimite {
 public:
  using TServicoSolicitLibLimite::TServicoSolicitLibLimite;
  static inline int vezes = 0;
  static inline bool cancela = false;
  static inline QString observacao;
  static inline db::Connection* conexao = nullptr;
  void RegistrarSolicitacao(qint64 nuChave, int evento, const QString& tabela, num::Decimal vlrAtual, num::Decimal,
                            num::Decimal vlrTotal, bool, int sequencia, const QString& obs, int nuCll) override {
    ++vezes;
    observacao = obs;
    if (cancela) throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    conexao->ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, NUCLL, VLRATUAL, VLRTOTAL,"
                                    " OBSERVACAO, REPROVADO) VALUES (:N, :T, :E, :S, :C, :V, :TOT, :O, 'N')"),
                     {{QStringLiteral("N"), {nuChave}},
                      {QStringLiteral("T"), {tabela}},
                      {QStringLiteral("E"), {evento}},
                      {QStringLiteral("S"), {sequencia}},
                      {QStringLiteral("C"), {nuCll}},
                      {QStringLiteral("V"), {vlrAtual.Valor()}},
                      {QStringLiteral("TOT"), {vlrTotal.Valor()}},
                      {QStringLiteral("O"), {obs.left(255)}}});
  }
};

class PesagemCargaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(5);
    Parceiro(8, {{"MOTORISTA", "S"}, {"NOMEPARC", "JOAO MOTORISTA"}});
    Produto(20, {{"CODVOL", "UN"}, {"PESOBRUTO", 10.0}, {"DESCRPROD", "CAIXA DE PECAS"}});
    Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 20},
                                      {"CODVOL", "CX"},
                                      {"QUANTIDADE", 12.0},
                                      {"DIVIDEMULTIPLICA", "D"},
                                      {"CONTROLE", " "},
                                      {"ATIVO", "S"}});
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 3}, {"PLACA", "ABC1234"}, {"CODMOTORISTA", 8}});
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 4}, {"PLACA", "XYZ9876"}});
    Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", 50}, {"SITUACAO", "A"}, {"CODVEICULO", 3}});
    TOP(70, QStringLiteral("V"));
    TOP(71, QStringLiteral("P"));
    Nota(300, 70, QStringLiteral("V"), {{"CODPARC", 5}, {"ORDEMCARGA", 50}, {"PESOBRUTO", 6000.0}, {"NUMNOTA", 1300}});
    Nota(301, 70, QStringLiteral("V"), {{"CODPARC", 5}, {"ORDEMCARGA", 50}, {"PESOBRUTO", 4000.0}, {"NUMNOTA", 1301}});
    Nota(302, 71, QStringLiteral("P"), {{"CODPARC", 5}, {"ORDEMCARGA", 50}, {"PESOBRUTO", 1000.0}, {"NUMNOTA", 1302}});
    Nota(310, 70, QStringLiteral("V"), {{"CODPARC", 5}, {"PESOBRUTO", 800.0}, {"NUMNOTA", 1310}});
    Item(310, 1, 20, 5, 1, {{"CODVOL", "UN"}});
    Item(310, 2, 20, 2, 1, {{"CODVOL", "UN"}});
    Tipo(1, "S", "O", {{"SOLICITALIB", "S"}, {"PERCDIVSAIDA", 1.0}, {"CONFERESAIDA", "S"}, {"IMPRIMETICKET", "O"}});
    Tipo(2, "E", "N", {{"SOLICITALIB", "S"}, {"PERCDIVENTRADA", 1.0}, {"CONFEREENTRADA", "S"}, {"PERMITEDEVOL", "S"}});
    Tipo(3, "A", "O", {{"CONFEREENTRADA", "S"}, {"CONFERESAIDA", "S"}, {"PEDIDONOTA", "A"}});
    Tipo(4, "S", "N", {{"ATUALIZANOTA", "S"}, {"IMPRIMETICKET", "S"}});
    Tipo(5, "S", "S", {});
    RegistroSolicitLibLimite::Registra([] { return new SolicitacaoPesagemTeste(nullptr); });
    RegistroDmEst::Registra([this] { return new TDmEstComercial(*dm, nullptr); });
    SolicitacaoPesagemTeste::vezes = 0;
    SolicitacaoPesagemTeste::cancela = false;
    SolicitacaoPesagemTeste::conexao = &dm->dba;
  }
  void TearDown() override {
    pesagem_.reset();
    RegistroSolicitLibLimite::Registra({});
    RegistroDmEst::Registra({});
    MotorNotasTest::TearDown();
  }
  void Tipo(int codigo, const char* tipo, const char* vinculo, QVariantMap extra) {
    QVariantMap c{{"CODTIPOPESAGEM", codigo},
                  {"DESCRTIPOPESAGEM", QStringLiteral("TIPO %1").arg(codigo)},
                  {"TIPOPESAGEM", tipo},
                  {"TIPOVINC", vinculo}};
    c.insert(extra);
    Insere(QStringLiteral("TGFTPE"), c);
  }
  pescarga::TPesagemCarga& P() {
    if (!pesagem_) pesagem_ = std::make_unique<pescarga::TPesagemCarga>(*dm);
    return *pesagem_;
  }
  // A new weighing of the type, linked to the load order or note given.
  qint64 NovaPesagem(int tipo, qint64 ordemCarga = 0, qint64 nuNota = 0, int veiculo = 3) {
    pescarga::Cabecalho c;
    c.codVeiculo = veiculo;
    c.codMotorista = 8;
    c.codEmp = 1;
    c.codTipoPesagem = tipo;
    c.ordemCarga = ordemCarga;
    c.nuNota = nuNota;
    return P().IncluiCabecalho(c);
  }
  // One cycle as the register window runs it: the checks, the dialog's
  // decision and store, then the deviation check and the note weight.
  // Answers the reading's decision.
  pescarga::Decisao Pesa(qint64 nuPesagem, double valor) {
    P().VerificaAntesDePesar(nuPesagem, true);
    const pescarga::Leitura l = P().DefineLeitura(nuPesagem);
    const QChar antes = P().GravaLeitura(l, num::Decimal::De(valor), 1, QStringLiteral("N"));
    P().AposLeitura(nuPesagem, antes);
    P().GeraConferencias(nuPesagem);
    return l.decisao;
  }
  QString Status(qint64 nuPesagem) {
    return Valor(QStringLiteral("SELECT STATUS FROM TGFPEC WHERE NUPESAGEM = :N"), {{QStringLiteral("N"), {nuPesagem}}})
        .toString()
        .trimmed();
  }
  void Aprova(qint64 nuPesagem, int seq) {
    Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = :D, VLRLIBERADO = 1 WHERE NUCHAVE = :N AND SEQUENCIA = :S"),
         {{QStringLiteral("D"), {QDateTime(QDate(2026, 12, 18), QTime(10, 0))}},
          {QStringLiteral("N"), {nuPesagem}},
          {QStringLiteral("S"), {seq}}});
  }
  void Reprova(qint64 nuPesagem, int seq) {
    Exec(QStringLiteral("UPDATE TSILIB SET REPROVADO = 'S' WHERE NUCHAVE = :N AND SEQUENCIA = :S"),
         {{QStringLiteral("N"), {nuPesagem}}, {QStringLiteral("S"), {seq}}});
  }
  std::unique_ptr<pescarga::TPesagemCarga> pesagem_;
};
