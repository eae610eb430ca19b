/*
 * Works out what a scanned code means and how a counted quantity compares with, or is shared
 * among, what is pending. A malformed weight label raises, while a field that is merely not
 * composite gives an empty result. Distribui is the one function that changes its input: it marks
 * and fills the items passed in, so calling it line after line on the same list carries the
 * earlier links forward.
 */
#include "commercial/purchasing/conferenciaBarras.h"

#include "base/ean13.h"
#include "pricing/unidadesAlternativas.h"
#include "platform/Exception.h"

namespace confbarras {

using num::Decimal;

Decimal FatorUnidade(const QString& codVolProduto, const QString& codVolUnidade, Decimal quantidade,
                     const QString& divideMultiplica) {
  const Decimal um = Decimal::Inteiro(1);
  if (codVolUnidade.trimmed() == codVolProduto.trimmed() || quantidade == um) return um;
  // Twelve with kind "D" gives 1 / 12 = 0.083333333. If no value comes back, the reading counts as
  // 1.
  const std::optional<Decimal> f =
      unidades::QtdDaUnidade(um, unidades::TUnidadeAlternativa{quantidade, divideMultiplica, Decimal()});
  return f ? f->Arredonda(9) : um;
}

std::optional<TCodigoComposto> CodigoComposto(const QString& campo) {
  if (campo.size() != 30) return std::nullopt;
  bool ok = false;
  const qint64 lote = campo.mid(13, 6).trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QString::fromUtf8("Lote não previsto nos pedidos."));
  return TCodigoComposto{campo.left(13), lote};
}

TEtiquetaPeso EtiquetaPeso(const QString& codigo) {
  if (codigo.size() != 13)
    throw Exception(QString::fromUtf8("O tamanho do código de barras para produto com peso deve ser 13 caracteres."));
  const QString formacao = QString::fromUtf8("A formação do código de barras para produto com peso está incorreta.");
  // The positions below count from 0. Label 2105012012503 gives company 1, product 5, control
  // "012", 1250 grams (1.250 kg) and key "105012"; its last 3 is the check digit.
  TEtiquetaPeso e;
  bool okEmp = false, okProd = false, okPeso = false;
  e.CodEmp = codigo.mid(1, 1).toInt(&okEmp);
  e.CodProd = codigo.mid(2, 2).toInt(&okProd);
  const qint64 gramas = codigo.mid(7, 5).toLongLong(&okPeso);
  if (!okEmp || !okProd || !okPeso) throw Exception(formacao);
  e.Controle = codigo.mid(4, 3);
  if (e.Controle.trimmed().isEmpty())
    throw Exception(QString::fromUtf8("Código de barras para produto com peso não pode ter o \"Controle\" em branco."));
  // The printed check digit guards against a misread label.
  const int digito = DigitoEAN13(codigo.left(12));
  if (digito < 0 || !codigo.at(12).isDigit() || codigo.at(12).digitValue() != digito) throw Exception(formacao);
  e.Peso = Decimal::DeUnidades(gramas, 3);
  e.Chave = codigo.mid(1, 6);
  return e;
}

bool Iguais(Decimal a, Decimal b) { return a.Arredonda(6) == b.Arredonda(6); }

bool DentroDoPendente(Decimal qtdPedido, Decimal qtdConf, Decimal qtd) {
  const Decimal total = (qtdConf + qtd).Arredonda(6);
  return total >= Decimal() && total <= qtdPedido.Arredonda(6);
}

// A count of 8 over items with 5 and 10 free links 5 and 3, and the visits record 0 and 7 as
// unconfirmed (0 and 0 with semCorte).
TDistribuicao Distribui(Decimal qtdLinha, QList<TItemPendente>& itens, bool semCorte, bool revisita) {
  TDistribuicao d;
  Decimal resto = qtdLinha;
  for (int i = 0; i < itens.size(); ++i) {
    TItemPendente& it = itens[i];
    if (it.Visitado && !revisita) continue;
    it.Visitado = true;
    // An item linked beyond its pending quantity counts as having nothing free; it is still
    // recorded as visited.
    Decimal livre = it.Pendente - it.JaLigado - it.Ligado;
    if (livre < Decimal()) livre = Decimal();
    const Decimal liga = livre < resto ? livre : resto;
    if (liga > Decimal()) {
      it.Ligado += liga;
      resto -= liga;
      d.Ligacoes.append({i, liga});
    }
    const Decimal falta = livre - liga;
    d.Visitas.append({i, semCorte ? Decimal() : falta});
    if (resto <= Decimal()) break;
  }
  return d;
}

bool LeituraPronta(const QString& campo, int tamanho, bool enter) {
  const QString t = campo.trimmed();
  if (t.isEmpty()) return false;
  return enter || (tamanho > 0 && t.size() == tamanho);
}

// With 100 ordered, 103 counted and a loss of 2 %, the limit is 102 and the difference 1. A
// shortage has no tolerance and comes out negative: 97 counted gives -3.
TResumoPeso ResumoPeso(Decimal qtd, Decimal qtdPedido, Decimal percQuebra, bool temFLV, bool confere) {
  TResumoPeso r;
  if (!confere) return r;
  if (qtdPedido < qtd) {
    const Decimal maximo =
        temFLV ? ((percQuebra / Decimal::Inteiro(100) + Decimal::Inteiro(1)) * qtdPedido).Arredonda(2) : qtdPedido;
    if (qtd > maximo) {
      r.QtdDif = (qtd - maximo).Arredonda(4);
      r.Situacao = QStringLiteral("Quantidade a maior");
    }
  } else if (qtdPedido > qtd) {
    r.QtdDif = (qtd - qtdPedido).Arredonda(4);
    r.Situacao = QStringLiteral("Quantidade a menor");
  }
  return r;
}

}  // namespace confbarras
