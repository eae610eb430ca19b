#pragma once
// The orders of the order-selection tests: a sales-order TOP 10 invoiced
// into the sales TOP 20 (numbered from counter VENDA), partner 5 and
// product 100 with plenty of stock, on top of any engine fixture.
#include <QVariantMap>

template <class Base>
class PedidosFixture : public Base {
 protected:
  void CenarioPedidos() {
    this->ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
    this->TOP(10, QStringLiteral("P"),
              {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CODTIPOPERDESTINO", 20}, {"BASENUMERACAO", "A"}, {"EMITENOTA", "P"}});
    this->TOP(20, QStringLiteral("V"),
              {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
               {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
    this->Contador(QStringLiteral("VENDA"), 1, 41);
    this->Parceiro(5);
    this->Produto(100);
    this->Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                            {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100000.0},
                                            {"RESERVADO", 0.0}});
  }
  // A pending sales order of partner 5 with one item (2 of product 100 at
  // 10.00).
  void Pedido(qint64 n, const QString& status = QStringLiteral("L")) {
    this->Nota(n, 10, QStringLiteral("P"),
               {{"CODPARC", 5}, {"STATUSNOTA", status}, {"CODTIPVENDA", 0}, {"VLRNOTA", 20.0},
                {"DTNEG", Base::Dt(2026, 11, 10)}, {"DTMOV", Base::Dt(2026, 11, 10)}, {"NUMNOTA", n},
                {"APROVADO", "S"}, {"PENDENTE", "S"}});
    this->Item(n, 1, 100, 2, 10, {{"STATUSNOTA", status}, {"PENDENTE", "S"}});
  }
};
