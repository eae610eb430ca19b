#pragma once
// A fresh database with the note engine and a warehouse: company 1 keeps
// its stock in the warehouse, a purchase TOP that enters it (30) and a sale
// TOP that leaves it (40), a warehouse product (1, unit "UN", a box "CX" of
// 12) and one that is not (2), a carrier (5) and a vehicle (7), two entry
// docks (1 and 2, at addresses 101 and 102) under the building 100. The
// dock dialog answers from the test's choice.
#include <memory>

#include "base/conversoes.h"
#include "base/servicos/IFrmDadosRecExp.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

// The dock dialog of the tests: the choice the test made, or cancelled.
class DadosDocaTeste : public TfrmDadosRecExp {
 public:
  using TfrmDadosRecExp::TfrmDadosRecExp;
  static inline TDadosDoca escolha;
  static inline bool cancela = false;
  static inline int vezes = 0;
  bool Exibe(const QString&, bool, bool, bool, int, qint64, const QString&) override {
    ++vezes;
    if (cancela) return false;
    CodDoca = escolha.CodDoca;
    Data = escolha.Data;
    CodVeiculo = escolha.CodVeiculo;
    CodParcTransp = escolha.CodParcTransp;
    return true;
  }
};

class WmsTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP IN (1, 2, 3)"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"UTILIZAWMS", "S"}, {"CODENDWMS", 100}});
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"UTILIZAWMS", "S"}});
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 3}, {"UTILIZAWMS", "N"}});
    TOP(30, QStringLiteral("C"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "E"}});
    TOP(40, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}});
    Produto(1, {{"UTILIZAWMS", "S"}, {"REFERENCIA", "7890001"}, {"CODVOL", "UN"}, {"DECQTD", 3}});
    Produto(2, {{"UTILIZAWMS", "N"}, {"CODVOL", "UN"}});
    Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "CX"}, {"QUANTIDADE", 12}, {"DIVIDEMULTIPLICA", "M"},
                                      {"ATIVO", "S"}, {"CODBARRA", "17890001"}});
    Parceiro(5, {{"TRANSPORTADORA", "S"}});
    Parceiro(8);
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 7}, {"PLACA", "ABC1234"}});
    Endereco(100, "01", {{"ANALITICO", "N"}});
    Endereco(101, "01.D1", {{"EXPEDICAO", "N"}});
    Endereco(102, "01.D2", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 1}, {"DESCRICAO", "DOCA 1"}, {"CODEND", 101}, {"TIPDOCA", "E"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 2}, {"DESCRICAO", "DOCA 2"}, {"CODEND", 102}, {"TIPDOCA", "E"}});
    RegistroFrmDadosRecExp::Registra([] { return new DadosDocaTeste(nullptr); });
    // The note engine asks the registered warehouse.
    RegistraDmWMSArmazem(*dm);
    DadosDocaTeste::escolha = TDadosDoca{1, Data(2026, 12, 2), 7, 5};
    DadosDocaTeste::cancela = false;
    DadosDocaTeste::vezes = 0;
  }
  void TearDown() override {
    wms_.reset();
    RegistroFrmDadosRecExp::Registra({});
    RegistroDmWMS::Registra({});
    MotorNotasTest::TearDown();
  }
  // The module, made once the test wrote its settings.
  TdmWMSArmazem& Wms() {
    if (!wms_) {
      Motor();
      wms_ = std::make_unique<TdmWMSArmazem>(*dm);
      wms_->CarregaParametros();
    }
    return *wms_;
  }
  void NovoModulo() { wms_.reset(); }
  void Endereco(int codEnd, const char* endereco, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODEND", codEnd}, {"ENDERECO", QString::fromLatin1(endereco)}, {"DESCREND", QString::fromLatin1(endereco)}};
    c.insert(extra);
    Insere(QStringLiteral("TGWEND"), c);
  }
  // A confirmed purchase (TOP 30) of product 1 (10 units) and product 2.
  void Compra(qint64 nuNota, const QVariantMap& extra = {}, int codParc = 8) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"NUMNOTA", nuNota}, {"CODPARC", codParc}};
    c.insert(extra);
    Nota(nuNota, 30, QStringLiteral("C"), c);
    Item(nuNota, 1, 1, 10, 2);
    Item(nuNota, 2, 2, 3, 1);
  }
  // A confirmed order (TOP 40) of product 1.
  void Pedido(qint64 nuNota, const QVariantMap& extra = {}, int codParc = 8) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"CODPARC", codParc}};
    c.insert(extra);
    Nota(nuNota, 40, QStringLiteral("P"), c);
    Item(nuNota, 1, 1, 5, 2, {{"PENDENTE", "S"}});
  }
  void Estoque(int codEnd, int codProd, const char* codVol, double estoque, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODEMP", 1},          {"CODLOCAL", 0},        {"CODPROD", codProd},
                  {"CONTROLE", " "},      {"CODEND", codEnd},     {"CODVOL", QString::fromLatin1(codVol)},
                  {"ESTOQUE", estoque},   {"ESTOQUEVOLPAD", estoque}};
    c.insert(extra);
    Insere(QStringLiteral("TGWEST"), c);
  }
  qint64 Conta(const QString& sql, const conv::Binds& b = {}) { return Valor(sql, b).toLongLong(); }
  std::unique_ptr<TdmWMSArmazem> wms_;
};
