#include "finance/settlement/baixaProduto.h"

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace baixaProduto {

using num::Decimal;

namespace baixaProdutoLocal {

Decimal DecDe(const db::Field& f) { return Decimal::De(f.AsFloat()); }
const Decimal kTolerancia = Decimal::DeUnidades(2, 2);

}  // namespace baixaProdutoLocal

using baixaProdutoLocal::DecDe;
using baixaProdutoLocal::kTolerancia;

TTitulo LeTitulo(db::Connection& c, qint64 nuFin) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT ORIGEM, NUNOTA, VLRDESDOB FROM TGFFIN WHERE NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  if (q.IsEmpty() || q.FieldByName(QStringLiteral("ORIGEM")).AsString().trimmed() != QLatin1String("E"))
    throw Exception(QStringLiteral("A baixa por produto só pode ser efetuada para títulos com origem no estoque."));
  TTitulo t;
  t.NuFin = nuFin;
  t.NuNota = q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  t.VlrDesdob = DecDe(q.FieldByName(QStringLiteral("VLRDESDOB"))).ArredondaLonge(4);
  return t;
}

std::vector<TItem> CarregaItens(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG,"),
           QStringLiteral(" ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0) + COALESCE(ITE.VLRIPI, 0) + COALESCE(ITE.VLRSUBST, 0) AS VLRITEM,"),
           QStringLiteral(" CAB.VLRNOTA, CAB.NUNOTA, ITE.CODLOCALORIG, ITE.CONTROLE"),
           QStringLiteral("FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO"),
           QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND CAB.NUNOTA = ITE.NUNOTA AND ITE.SEQUENCIA > 0"),
           QStringLiteral(" AND ITE.CODPROD = PRO.CODPROD ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // What the note's titles paid of one item (product, location, batch).
  db::Query pagos(nullptr, &c);
  pagos.SQL = {QStringLiteral("SELECT SUM(REC.QTDPAG) AS QTDPAG, SUM(REC.VLRPAG) AS VLRPAG FROM TGFREC REC, TGFFIN FIN"),
               QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA AND REC.NUFIN = FIN.NUFIN AND REC.CODPROD = :CODPROD"),
               QStringLiteral(" AND COALESCE(REC.CODLOCALORIG, 0) = :CODLOCALORIG"),
               QStringLiteral(" AND COALESCE(TRIM(REC.CONTROLE), '') = :CONTROLE")};

  Decimal soma, vlrNota, maior;
  int maiorSeq = -1;
  for (q.First(); !q.Eof(); q.Next()) {
    const Decimal v = DecDe(q.FieldByName(QStringLiteral("VLRITEM")));
    soma += v;
    vlrNota = DecDe(q.FieldByName(QStringLiteral("VLRNOTA")));
    if (maiorSeq < 0 || v > maior) {
      maior = v;
      maiorSeq = static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    }
  }
  std::vector<TItem> itens;
  Decimal resto = vlrNota;
  TItem* doMaior = nullptr;
  itens.reserve(static_cast<size_t>(q.RecordCount()));
  for (q.First(); !q.Eof(); q.Next()) {
    const Decimal v = DecDe(q.FieldByName(QStringLiteral("VLRITEM")));
    // The item's share of the note's value (the item's own value when the
    // items add up to nothing).
    const Decimal parte = (soma.Zero() ? v : v.Vezes(vlrNota).Dividido(soma)).Arredonda(2);
    resto -= parte;
    TItem it;
    it.Sequencia = static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    it.CodProd = q.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    it.DescrProd = q.FieldByName(QStringLiteral("DESCRPROD")).AsString();
    it.CodLocal = q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger();
    it.Controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    pagos.Close();
    pagos.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    pagos.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(it.CodProd);
    pagos.ParamByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(it.CodLocal);
    pagos.ParamByName(QStringLiteral("CONTROLE")).SetAsString(it.Controle.trimmed());
    pagos.Open();
    const Decimal q2 = DecDe(q.FieldByName(QStringLiteral("QTDNEG"))) - DecDe(pagos.FieldByName(QStringLiteral("QTDPAG")));
    const Decimal v2 = parte - DecDe(pagos.FieldByName(QStringLiteral("VLRPAG")));
    if (q2 > Decimal() && v2 > Decimal()) {
      it.QtdNeg = q2;
      it.VlrTot = v2;
      it.VlrUnit = v2.Dividido(q2).Arredonda(6);
      itens.push_back(it);
    }
  }
  for (TItem& it : itens)
    if (it.Sequencia == maiorSeq) doMaior = &it;
  if (!resto.Zero() && doMaior) {
    doMaior->VlrTot += resto;
    doMaior->VlrUnit = doMaior->VlrTot.Dividido(doMaior->QtdNeg).Arredonda(6);
  }
  return itens;
}

Decimal ValorDaQuantidade(const TItem& item, Decimal qtd) {
  const Decimal v = item.VlrUnit.Vezes(qtd).Arredonda(2);
  return (v - item.VlrTot).Abs() <= kTolerancia ? item.VlrTot : v;
}

Decimal QuantidadeDoValor(const TItem& item, Decimal vlr) {
  if (item.VlrUnit.Zero()) return {};
  const Decimal q = vlr.Dividido(item.VlrUnit).Arredonda(2);
  return (q - item.QtdNeg).Abs() <= kTolerancia ? item.QtdNeg : q;
}

void ValidaValor(const TItem& item, Decimal vlr) {
  if (vlr > item.VlrTot) throw Exception(QStringLiteral("O valor da baixa não pode ser maior que o valor total do produto."));
}

void ValidaQuantidade(const TItem& item, Decimal qtd) {
  if (qtd > item.QtdNeg)
    throw Exception(QStringLiteral("A quantidade da baixa não pode ser maior que a quantidade do produto."));
}

Decimal SomaSelecionados(const std::vector<TItem>& itens, Campo campo) {
  Decimal s;
  for (const TItem& it : itens)
    if (it.Selecao || it.VlrBaixa > Decimal()) s += campo == Campo::VlrTot ? it.VlrTot : it.VlrBaixa;
  return s.ArredondaLonge(4);
}

void DistribuiValor(std::vector<TItem>& itens, Decimal valor) {
  const Decimal total = SomaSelecionados(itens, Campo::VlrTot);
  if (total.Zero()) throw Exception(QStringLiteral("Nenhum produto foi selecionado."));
  Decimal resto = valor;
  TItem* maior = nullptr;
  for (TItem& it : itens) {
    if (!it.Selecao) continue;
    it.VlrBaixa = it.VlrTot.Vezes(valor).Dividido(total).Arredonda(2);
    it.QtdBaixa = QuantidadeDoValor(it, it.VlrBaixa);
    resto -= it.VlrBaixa;
    if (!maior || it.VlrTot > maior->VlrTot) maior = &it;
  }
  if (!resto.Zero() && maior) {
    maior->VlrBaixa += resto;
    maior->QtdBaixa = QuantidadeDoValor(*maior, maior->VlrBaixa);
  }
}

Decimal ValidaTotal(const std::vector<TItem>& itens, Decimal vlrDesdob, Decimal valorBaixa) {
  const Decimal total = SomaSelecionados(itens, Campo::VlrBaixa);
  if (total.Zero()) throw Exception(QStringLiteral("A somatória do valor da baixa dos produtos não pode ser zero."));
  if (total > vlrDesdob)
    throw Exception(QStringLiteral("O valor da baixa não pode ser maior que a somatória do valor dos produtos."));
  if (total > valorBaixa) throw Exception(QStringLiteral("Valor da baixa dos produtos não pode ser maior que o valor da baixa."));
  return total;
}

void GravaRecebimentos(db::Connection& c, qint64 nuFin, const std::vector<TItem>& itens) {
  for (const TItem& it : itens)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFREC (NUFIN, CODPROD, QTDPAG, VLRPAG, CODLOCALORIG, CONTROLE, SEQUENCIA)"
                             " VALUES (:NUFIN, :CODPROD, :QTDPAG, :VLRPAG, :CODLOCALORIG, :CONTROLE, :SEQUENCIA)"),
              {{QStringLiteral("NUFIN"), {nuFin, db::FieldType::Integer}},
               {QStringLiteral("CODPROD"), {it.CodProd, db::FieldType::Integer}},
               {QStringLiteral("QTDPAG"), {it.QtdBaixa.Valor(), db::FieldType::Float}},
               {QStringLiteral("VLRPAG"), {it.VlrBaixa.Valor(), db::FieldType::Float}},
               {QStringLiteral("CODLOCALORIG"), {it.CodLocal, db::FieldType::Integer}},
               {QStringLiteral("CONTROLE"), {it.Controle, db::FieldType::String}},
               {QStringLiteral("SEQUENCIA"), {it.Sequencia, db::FieldType::Integer}}});
}

}  // namespace baixaProduto
