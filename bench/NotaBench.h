#pragma once
// What the item benches share: note 500 of company 1 (a sale or an order of
// operation type 10) with its products and items, built in a fresh database,
// and the products tab set up on that note's header as the note header does
// it. Each bench names only what its note has beyond the common rows.
#include <QChar>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"

namespace bench {

// The date and time of the operation and negotiation types (:DH) and the
// note's date (:DT), bound by name in the set-up statements.
inline QPair<QString, db::BoundValue> ParamDH() {
  return {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}};
}
inline QPair<QString, db::BoundValue> ParamDT() {
  return {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}};
}

// Columns of an insert, each with the SQL of its value; for products and
// items the value may use I, the row's number in BENCHN.
using Colunas = QList<QPair<QString, QString>>;

// The note a bench works on. The common rows:
//  - BENCHN of 1 to the larger of itens and produtos;
//  - products 1 to produtos ("PRODUTO n", group 0, resale, active, unit UN);
//  - operation type 10 of the movement type tipmov ('V' VENDA, 'P' PEDIDO);
//  - with tipoVenda, negotiation type 1 (A VISTA, no interest);
//  - with parceiro, partner 50 (a client), the header's partner (else 0);
//  - header 500 of company 1, open and pending, value 0;
//  - items 1 to itens: item I of product 1 + (I % produtos), 1 + (I % 7)
//    units at 2.50, local 0, no batch.
// The Colunas add columns to a table's insert, or give a common column
// another value; ajustes writes the bench's own rows last, before the
// server's statistics are gathered.
struct NotaBench {
  int itens = 0;
  int produtos = 0;
  QChar tipmov = QLatin1Char('V');
  bool tipoVenda = false;
  bool parceiro = false;
  Colunas produto;
  Colunas top;
  Colunas cabecalho;
  Colunas item;
  std::function<void(db::Connection&)> ajustes;
};

// An order of itens items of produtos products, its items pending and
// without discount (operation type computing ICMS: 'C').
inline NotaBench Pedido(int itens, int produtos) {
  return {.itens = itens,
          .produtos = produtos,
          .tipmov = QLatin1Char('P'),
          .top = {{QStringLiteral("CALCICMS"), QStringLiteral("'C'")}},
          .item = {{QStringLiteral("VLRDESC"), QStringLiteral("0")},
                   {QStringLiteral("PENDENTE"), QStringLiteral("'S'")}}};
}

// Products without ICMS, ISS or IPI and not kept by local.
inline Colunas ProdutoSemImpostos() {
  return {{QStringLiteral("TEMICMS"), QStringLiteral("'N'")},
          {QStringLiteral("TEMISS"), QStringLiteral("'N'")},
          {QStringLiteral("TEMIPIVENDA"), QStringLiteral("'N'")},
          {QStringLiteral("TEMIPICOMPRA"), QStringLiteral("'N'")},
          {QStringLiteral("USALOCAL"), QStringLiteral("'N'")}};
}

// The setting that lets an item without a price be stored.
inline void AceitaValorZero(db::Connection& c) {
  c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('ACEITARVLRZERO', 0, 'S')"));
}

// Version 5 of price table codtab, in force from the note's date, pricing
// product I at 10 + I at local 0 for every I of BENCHN.
inline void TabelaPrecos(db::Connection& c, int codtab) {
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (5, %1, :DT)").arg(codtab), {ParamDT()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) "
                           "SELECT 5, I, 0, ' ', 10 + I FROM BENCHN"));
}

// The common columns with the bench's own: a column named again takes the
// new value in its place, a new one goes at the end. Answers the column
// list and the value list.
inline QPair<QString, QString> JuntaColunas(Colunas comuns, const Colunas& proprias) {
  for (const auto& coluna : proprias) {
    const auto it = std::find_if(comuns.begin(), comuns.end(),
                                 [&coluna](const auto& c) { return c.first == coluna.first; });
    if (it != comuns.end())
      it->second = coluna.second;
    else
      comuns.append(coluna);
  }
  QStringList nomes, valores;
  for (const auto& c : comuns) {
    nomes << c.first;
    valores << c.second;
  }
  return {nomes.join(QStringLiteral(", ")), valores.join(QStringLiteral(", "))};
}

// Writes the note into the database of c (made by BancoTemporario).
inline void PreparaNota(db::Connection& c, db::Engine engine, const NotaBench& nota) {
  bench::CriaTabelaNumeros(c, engine, std::max(nota.itens, nota.produtos));
  const QString produtos = QString::number(nota.produtos);
  const QString produtoDoItem = QStringLiteral("1 + (I % ") + produtos + QLatin1Char(')');
  const QString tipmov = QStringLiteral("'%1'").arg(nota.tipmov);
  const QString parceiro = nota.parceiro ? QStringLiteral("50") : QStringLiteral("0");

  const auto pro = JuntaColunas({{QStringLiteral("CODPROD"), QStringLiteral("I")},
                                 {QStringLiteral("DESCRPROD"), QStringLiteral("'PRODUTO ' || CAST(I AS VARCHAR(10))")},
                                 {QStringLiteral("CODGRUPOPROD"), QStringLiteral("0")},
                                 {QStringLiteral("USOPROD"), QStringLiteral("'R'")},
                                 {QStringLiteral("ATIVO"), QStringLiteral("'S'")},
                                 {QStringLiteral("TIPCONTEST"), QStringLiteral("'N'")},
                                 {QStringLiteral("TIPLANCNOTA"), QStringLiteral("'A'")},
                                 {QStringLiteral("CODVOL"), QStringLiteral("'UN'")}},
                                nota.produto);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (") + pro.first + QStringLiteral(") SELECT ") + pro.second +
            QStringLiteral(" FROM BENCHN WHERE I <= ") + produtos);

  const auto top = JuntaColunas({{QStringLiteral("CODTIPOPER"), QStringLiteral("10")},
                                 {QStringLiteral("DHALTER"), QStringLiteral(":DH")},
                                 {QStringLiteral("TIPMOV"), tipmov},
                                 {QStringLiteral("DESCROPER"), nota.tipmov == QLatin1Char('P')
                                                                   ? QStringLiteral("'PEDIDO'")
                                                                   : QStringLiteral("'VENDA'")},
                                 {QStringLiteral("ATIVO"), QStringLiteral("'S'")}},
                                nota.top);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (") + top.first + QStringLiteral(") VALUES (") + top.second +
                QLatin1Char(')'),
            {ParamDH()});

  if (nota.tipoVenda)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, ATIVO, DESCPROM, TIPJURO, "
                             "TAXAJURO) VALUES (1, :DH, 'A VISTA', 'S', 'N', 'N', 0)"),
              {ParamDH()});
  if (nota.parceiro)
    c.ExecSQL(QStringLiteral(
        "INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CLIENTE, ATIVO) VALUES (50, 'CLIENTE', 0, 'S', 'S')"));

  const auto cab = JuntaColunas({{QStringLiteral("NUNOTA"), QStringLiteral("500")},
                                 {QStringLiteral("CODEMP"), QStringLiteral("1")},
                                 {QStringLiteral("CODTIPOPER"), QStringLiteral("10")},
                                 {QStringLiteral("DHTIPOPER"), QStringLiteral(":DH")},
                                 {QStringLiteral("TIPMOV"), tipmov},
                                 {QStringLiteral("STATUSNOTA"), QStringLiteral("'A'")},
                                 {QStringLiteral("NUMNOTA"), QStringLiteral("0")},
                                 {QStringLiteral("CODPARC"), parceiro},
                                 {QStringLiteral("DTNEG"), QStringLiteral(":DT")},
                                 {QStringLiteral("PENDENTE"), QStringLiteral("'S'")},
                                 {QStringLiteral("VLRNOTA"), QStringLiteral("0")}},
                                nota.cabecalho);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (") + cab.first + QStringLiteral(") VALUES (") + cab.second +
                QLatin1Char(')'),
            {ParamDH(), ParamDT()});

  if (nota.itens > 0) {
    const auto ite = JuntaColunas({{QStringLiteral("NUNOTA"), QStringLiteral("500")},
                                   {QStringLiteral("SEQUENCIA"), QStringLiteral("I")},
                                   {QStringLiteral("CODEMP"), QStringLiteral("1")},
                                   {QStringLiteral("CODPROD"), produtoDoItem},
                                   {QStringLiteral("CODLOCALORIG"), QStringLiteral("0")},
                                   {QStringLiteral("CONTROLE"), QStringLiteral("' '")},
                                   {QStringLiteral("CODVOL"), QStringLiteral("'UN'")},
                                   {QStringLiteral("QTDNEG"), QStringLiteral("1 + (I % 7)")},
                                   {QStringLiteral("VLRUNIT"), QStringLiteral("2.5")},
                                   {QStringLiteral("VLRTOT"), QStringLiteral("(1 + (I % 7)) * 2.5")},
                                   {QStringLiteral("USOPROD"), QStringLiteral("'R'")},
                                   {QStringLiteral("STATUSNOTA"), QStringLiteral("'A'")},
                                   {QStringLiteral("ATUALESTOQUE"), QStringLiteral("0")},
                                   {QStringLiteral("RESERVA"), QStringLiteral("'N'")}},
                                  nota.item);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (") + ite.first + QStringLiteral(") SELECT ") + ite.second +
              QStringLiteral(" FROM BENCHN WHERE I <= ") + QString::number(nota.itens));
  }

  if (nota.ajustes) nota.ajustes(c);
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
}

// The products tab on note 500 as the note header sets it up: the header and
// operation type queries opened (and negotiation type 1's, when asked for),
// the tab made on a page of its own and configured for the movement type.
class AbaNota {
 public:
  AbaNota(TDmTSI& dm, QChar tipmov, bool tipoVenda = false) : cab_(nullptr, &dm.dba), top_(nullptr, &dm.dba) {
    cab_.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 500")};
    cab_.Open();
    top_.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = 10")};
    top_.Open();
    if (tipoVenda) {
      tpv_.emplace(nullptr, &dm.dba);
      tpv_->SQL = {QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = 1")};
      tpv_->Open();
    }
    aba_.emplace(TfrmNotaItens::TTipoAba::Produtos, &pagina_);
    aba_->Cabecalho = &cab_;
    aba_->Anfitriao = &pagina_;
    aba_->Configura(tipmov, tpv_ ? &*tpv_ : nullptr, false, false, false, false, &top_);
  }
  AbaNota(const AbaNota&) = delete;
  AbaNota& operator=(const AbaNota&) = delete;

  TfrmNotaItensGrade& Aba() { return *aba_; }

 private:
  TTovQuery cab_;
  TTovQuery top_;
  std::optional<TTovQuery> tpv_;
  QWidget pagina_;
  // Made last and so destroyed first, before the page it lives on.
  std::optional<TfrmNotaItensGrade> aba_;
};

}  // namespace bench
