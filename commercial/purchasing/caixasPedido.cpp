#include "commercial/purchasing/caixasPedido.h"

#include <algorithm>

#include "base/conversoes.h"
#include "base/servicos/IDmEst.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace caixas {

namespace {
namespace caixasPedido_cpp {

using num::Decimal;

// The drum was filled into some note item (of a product of third parties
// with "Terceiros").
QString CondicaoItem(bool terceiros) {
  return terceiros ? QStringLiteral(
                         "EXISTS (SELECT 1 FROM TGFITE ITE, TGFPRO PRO WHERE PRO.CODPROD = ITE.CODPROD"
                         " AND PRO.USOPROD = 'T' AND ITE.AD_NUGALAO = GAL.GALAO AND ITE.AD_NUMLOTE = GAL.LOTE"
                         " AND ITE.AD_ANO = GAL.ANO)")
                   : QStringLiteral(
                         "EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.AD_NUGALAO = GAL.GALAO"
                         " AND ITE.AD_NUMLOTE = GAL.LOTE AND ITE.AD_ANO = GAL.ANO)");
}

// Per box: its drums and their net weight (weighed minus the sample).
QString SelecaoCaixas(const QString& colunaClassificacao) {
  return QStringLiteral("SELECT GAL.NROCAIXA, ") + colunaClassificacao +
         QStringLiteral(" AS CLASSIFICACAO, COUNT(*) AS QUANTIDADE,"
                        " SUM(COALESCE(IGA.PESOLIQUIDO, 0) - COALESCE(GAL.PESOAMOSTRA, 0)) AS PESOLIQUIDO"
                        " FROM TGFGAL GAL LEFT JOIN (SELECT GALAO, LOTE, ANO, SUM(PESOLIQUIDO) AS PESOLIQUIDO"
                        " FROM TGFIGA GROUP BY GALAO, LOTE, ANO) IGA"
                        " ON IGA.GALAO = GAL.GALAO AND IGA.LOTE = GAL.LOTE AND IGA.ANO = GAL.ANO");
}

QList<TCaixa> LeCaixas(db::Query& q) {
  QList<TCaixa> lista;
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    TCaixa c;
    c.NroCaixa = q.FieldByName(QStringLiteral("NROCAIXA")).AsString().trimmed();
    c.Classificacao = static_cast<int>(q.FieldByName(QStringLiteral("CLASSIFICACAO")).AsInteger());
    c.Quantidade = q.FieldByName(QStringLiteral("QUANTIDADE")).AsInteger();
    c.Peso = Decimal::De(q.FieldByName(QStringLiteral("PESOLIQUIDO")).AsFloat());
    c.Litros = c.Peso.Dividido(Decimal::De(1.02));
    lista << c;
  }
  q.Close();
  return lista;
}

bool Inteiro(const QString& t, qint64& v) {
  bool ok = false;
  v = t.trimmed().toLongLong(&ok);
  return ok;
}

}  // namespace caixasPedido_cpp
}  // namespace

using namespace caixasPedido_cpp;

bool NaFaixa(const QString& caixa, const QString& inicio, const QString& fim) {
  qint64 c = 0, i = 0, f = 0;
  if (Inteiro(caixa, c) && Inteiro(inicio, i) && Inteiro(fim, f)) return c >= i && c <= f;
  return caixa.trimmed() >= inicio.trimmed() && caixa.trimmed() <= fim.trimmed();
}

void TCaixasPedido::AbreNota(qint64 nuNota) {
  nuNota_ = nuNota;
  AbreDisponiveis();
  LeItem();
  AbreVinculadas();
}

void TCaixasPedido::LeItem() {
  db::Query q(nullptr, &c_);
  q.SQL = QStringList{QStringLiteral("SELECT CODPROD, CODVOL, SUM(QTDNEG) AS QTDNEG, MIN(CONTROLE) AS CONTROLE"),
                      QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA GROUP BY CODPROD, CODVOL")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("Este pedido não possui nenhum item."));
  if (q.RecordCount() > 1) throw Exception(QStringLiteral("Este pedido possui mais de um item."));
  TItemPedido it;
  it.CodProd = static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  it.Unidade = q.FieldByName(QStringLiteral("CODVOL")).AsString().trimmed().toUpper();
  it.Quantidade = Decimal::De(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat()).Arredonda(4);
  it.Controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
  if (it.Quantidade <= Decimal()) throw Exception(QStringLiteral("A quantidade deve ser maior que zero."));
  if (it.Unidade != QLatin1String("CX") && it.Unidade != QLatin1String("KG") && it.Unidade != QLatin1String("LT"))
    throw Exception(QStringLiteral("A unidade dever ser CX, KG ou LT."));
  it.LoteDefinido = !it.Controle.trimmed().isEmpty();
  // The quantity in the item's unit (the reverse of the conversion into the
  // product's main unit).
  const QString controle = it.Controle.isEmpty() ? QStringLiteral(" ") : it.Controle;
  if (auto alt = RegistroDmEst::Instancia().LocalizaVolumeAlternativo(it.CodProd, it.Unidade, controle)) {
    const Decimal fator = Decimal::De(alt->Quantidade);
    if (fator != Decimal::Inteiro(1) && !fator.Zero())
      it.Quantidade = alt->DivideMultiplica.trimmed() == QLatin1String("D") ? it.Quantidade.Vezes(fator)
                                                                             : it.Quantidade.Dividido(fator);
  }
  item_ = it;
}

void TCaixasPedido::AbreDisponiveis() {
  db::Query q(nullptr, &c_);
  q.SQL = QStringList{SelecaoCaixas(QStringLiteral("GAL.CLASSIFICACAO")),
                      QStringLiteral("WHERE GAL.NUNOTA IS NULL AND GAL.FECHADO = 'S' AND GAL.NROCAIXA IS NOT NULL"),
                      QStringLiteral("AND (:CLASSIFICACAO = 4 OR GAL.CLASSIFICACAO = :CLASSIFICACAO)"),
                      QStringLiteral("AND ") + CondicaoItem(Terceiros),
                      QStringLiteral("GROUP BY GAL.NROCAIXA, GAL.CLASSIFICACAO ORDER BY GAL.NROCAIXA")};
  q.ParamByName(QStringLiteral("CLASSIFICACAO")).SetAsInteger(Classificacao);
  Disponiveis = LeCaixas(q);
  // Boxes linked in memory stay out of the available list.
  Disponiveis.erase(std::remove_if(Disponiveis.begin(), Disponiveis.end(),
                                   [this](const TCaixa& d) {
                                     return std::any_of(Vinculadas.begin(), Vinculadas.end(), [&d](const TCaixa& v) {
                                       return v.NroCaixa == d.NroCaixa;
                                     });
                                   }),
                    Disponiveis.end());
}

void TCaixasPedido::AbreVinculadas() {
  db::Query q(nullptr, &c_);
  q.SQL = QStringList{SelecaoCaixas(QStringLiteral("0")), QStringLiteral("WHERE GAL.NUNOTA = :NUNOTA"),
                      QStringLiteral("AND ") + CondicaoItem(false),
                      QStringLiteral("GROUP BY GAL.NROCAIXA ORDER BY GAL.NROCAIXA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  Vinculadas = LeCaixas(q);
  ListaGravada = !Vinculadas.isEmpty();
}

void TCaixasPedido::VerificaFaturado() {
  const QVariant dt = c_.SelectValue(QStringLiteral("SELECT DTFATUR FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                     conv::Nota(nuNota_));
  if (!dt.isNull() && dt.isValid())
    throw Exception(QStringLiteral("Este pedido já foi faturado (Data de Faturamento preenchida)."));
}

void TCaixasPedido::Vincula(int linha) {
  VerificaFaturado();
  if (item_.LoteDefinido || linha < 0 || linha >= Disponiveis.size()) return;
  TCaixa c = Disponiveis.takeAt(linha);
  c.Selecionado = false;
  const bool ja = std::any_of(Vinculadas.begin(), Vinculadas.end(),
                              [&c](const TCaixa& v) { return v.NroCaixa == c.NroCaixa && v.Classificacao == c.Classificacao; });
  if (!ja) Vinculadas << c;
  ListaGravada = false;
}

void TCaixasPedido::VinculaSelecionadas() {
  VerificaFaturado();
  if (std::none_of(Disponiveis.begin(), Disponiveis.end(), [](const TCaixa& c) { return c.Selecionado; }))
    throw Exception(QStringLiteral("Nenhuma caixa foi selecionada."));
  for (int i = static_cast<int>(Disponiveis.size()) - 1; i >= 0; --i)
    if (Disponiveis[i].Selecionado) {
      TCaixa c = Disponiveis.takeAt(i);
      c.Selecionado = false;
      Vinculadas.insert(static_cast<int>(Vinculadas.size()), c);
    }
  std::stable_sort(Vinculadas.begin(), Vinculadas.end(),
                   [](const TCaixa& a, const TCaixa& b) { return a.NroCaixa < b.NroCaixa; });
  ListaGravada = false;
}

void TCaixasPedido::VinculaFaixa(const QString& inicio, const QString& fim) {
  VerificaFaturado();
  if (inicio.trimmed().isEmpty() || fim.trimmed().isEmpty())
    throw Exception(QStringLiteral("O Intervalo de Nro de Caixa está definido de forma incorreta."));
  if (item_.LoteDefinido) return;
  for (int i = 0; i < Disponiveis.size();) {
    if (NaFaixa(Disponiveis[i].NroCaixa, inicio, fim)) {
      TCaixa c = Disponiveis.takeAt(i);
      c.Selecionado = false;
      Vinculadas << c;
      ListaGravada = false;
    } else {
      ++i;
    }
  }
}

void TCaixasPedido::Desvincula(QList<int> linhas) {
  std::sort(linhas.begin(), linhas.end(), std::greater<int>());
  for (int l : linhas) {
    if (l < 0 || l >= Vinculadas.size()) continue;
    TCaixa c = Vinculadas.takeAt(l);
    c.Selecionado = false;
    auto pos = std::find_if(Disponiveis.begin(), Disponiveis.end(),
                            [&c](const TCaixa& d) { return d.NroCaixa > c.NroCaixa; });
    Disponiveis.insert(pos, c);
    ListaGravada = false;
  }
}

num::Decimal TCaixasPedido::PesoVinculado() const {
  Decimal t;
  for (const TCaixa& c : Vinculadas) t += c.Peso;
  return t;
}

num::Decimal TCaixasPedido::LitrosVinculados() const {
  Decimal t;
  for (const TCaixa& c : Vinculadas) t += c.Litros;
  return t;
}

qint64 TCaixasPedido::GaloesVinculados() const {
  qint64 t = 0;
  for (const TCaixa& c : Vinculadas) t += c.Quantidade;
  return t;
}

num::Decimal TCaixasPedido::Diferenca() const {
  if (item_.Unidade == QLatin1String("CX"))
    return item_.Quantidade.Arredonda(0) - Decimal::Inteiro(Vinculadas.size());
  if (item_.Unidade == QLatin1String("LT")) return item_.Quantidade.Arredonda(3) - LitrosVinculados().Arredonda(3);
  return item_.Quantidade.Arredonda(3) - PesoVinculado().Arredonda(3);
}

bool TCaixasPedido::ExigeLiberacao() const {
  const Decimal d = Diferenca();
  return d < Decimal() && d.Abs() > item_.Quantidade.Percentual(Decimal::Inteiro(1));
}

bool TCaixasPedido::TemVinculoNaUnidade() const {
  if (item_.Unidade == QLatin1String("CX")) return !Vinculadas.isEmpty();
  if (item_.Unidade == QLatin1String("LT")) return LitrosVinculados() > Decimal();
  return PesoVinculado() > Decimal();
}

void TCaixasPedido::Confirma() {
  if (Vinculadas.isEmpty()) throw Exception(QStringLiteral("Nenhuma caixa a ser confimada."));
  {
    db::Transaction t(c_);
    // The order's row, locked: another session linking boxes to the same
    // order waits for this one.
    const QString trava = c_.GetDialect().RowLockSql();
    if (!trava.isEmpty())
      c_.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava, conv::Nota(nuNota_));
    VerificaFaturado();
    c_.ExecSQL(QStringLiteral("UPDATE TGFGAL SET NUNOTA = NULL WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota_));
    for (const TCaixa& cx : Vinculadas) {
      // Only drums still free: a box another order took meanwhile links
      // fewer drums than listed and the whole confirmation is undone.
      const int n = c_.ExecSQL(
          QStringLiteral("UPDATE TGFGAL SET NUNOTA = :NUNOTA WHERE NROCAIXA = :NROCAIXA AND NUNOTA IS NULL"
                         " AND FECHADO = 'S' AND (:CLASSIFICACAO = 0 OR CLASSIFICACAO = :CLASSIFICACAO) AND ") +
              QString(CondicaoItem(false)).replace(QStringLiteral("GAL."), QStringLiteral("TGFGAL.")),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
           {QStringLiteral("NROCAIXA"), conv::Txt(cx.NroCaixa)},
           {QStringLiteral("CLASSIFICACAO"), conv::Int(cx.Classificacao)}});
      if (n != cx.Quantidade)
        throw Exception(QStringLiteral("A caixa %1 não está mais disponível: outro pedido a vinculou. Atualize a lista.")
                            .arg(cx.NroCaixa));
    }
    c_.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PESOBRUTO = :PESOBRUTO, PESO = :PESO WHERE NUNOTA = :NUNOTA"),
               {{QStringLiteral("PESOBRUTO"), conv::Num(PesoVinculado().Arredonda(4).Valor())},
                {QStringLiteral("PESO"), conv::Num(LitrosVinculados().Arredonda(4).Valor())},
                {QStringLiteral("NUNOTA"), conv::Int(nuNota_)}});
    t.Commit();
  }
  Vinculadas.clear();
  AbreNota(nuNota_);
}

void TCaixasPedido::Rejeita() {
  if (Vinculadas.isEmpty()) throw Exception(QStringLiteral("Nada a ser rejeitado."));
  {
    db::Transaction t(c_);
    const QString trava = c_.GetDialect().RowLockSql();
    if (!trava.isEmpty())
      c_.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava, conv::Nota(nuNota_));
    VerificaFaturado();
    c_.ExecSQL(QStringLiteral("UPDATE TGFGAL SET NUNOTA = NULL WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota_));
    t.Commit();
  }
  Vinculadas.clear();
  AbreNota(nuNota_);
}

}  // namespace caixas
