// The freight of a note in the books: whether it is booked apart from the
// goods, its own row (sequence 9998) and the standard rate of its ICMS.
#include "base/DmTSI.h"
#include "fiscal/books/DmGeracao.h"

namespace livros {

Decimal TDmGeracao::AliquotaPadrao(Decimal aliquota) {
  const auto entre = [&](const char* de, bool inclusive, const char* ate) {
    const Decimal a = *Decimal::DeTexto(QString::fromLatin1(de)), b = *Decimal::DeTexto(QString::fromLatin1(ate));
    return (inclusive ? aliquota >= a : aliquota > a) && aliquota <= b;
  };
  if (entre("6", true, "10")) return Decimal::Inteiro(7);
  if (entre("11", true, "15")) return Decimal::Inteiro(12);
  if (entre("15", false, "17.5")) return Decimal::Inteiro(17);
  if (entre("17.5", false, "21")) return Decimal::Inteiro(18);
  return aliquota.ArredondaPar(0);
}

bool TDmGeracao::SeparaFrete() {
  const TNotaLivro& n = Nota;
  if (n.TIPFRETE != QLatin1String("S")) return false;
  if (n.ATUALLIVFIS == QLatin1String("E") && n.ICMSFRETE.Zero()) return false;
  Decimal valor, base, icms, ipi, st;
  for (const TGrupoItens& g : Grupos) {
    valor += g.VLRNOTA;
    base += g.BASEICMS;
    icms += g.VLRICMS;
    ipi += g.VLRIPI;
    st += g.VLRSUBST;
  }
  const Decimal centavo = Decimal::DeUnidades(1, 2);
  if (!base.Zero() && n.BASEICMSFRETE.Sinal() > 0) {
    const Decimal baseFrete = n.BASEICMSFRETE.Arredonda(2);
    const Decimal esperado = (baseFrete * icms / base).Arredonda(2);
    if ((esperado - n.ICMSFRETE).Abs() <= centavo) return false;
  }
  Decimal mercadorias = valor - st;
  if (n.IPIINCICMS != QLatin1String("S")) mercadorias -= ipi;
  // Without goods there is nothing to compare the freight with: it stays
  // inside the note.
  if (mercadorias.Zero()) return false;
  Decimal esperado;
  if (!base.Zero()) {
    const Decimal baseFrete = (n.VLRFRETE * (base / mercadorias)).Arredonda(2);
    esperado = (baseFrete * icms / base).Arredonda(2);
  }
  return n.ICMSFRETE != esperado;
}

void TDmGeracao::GravaFrete() {
  const TNotaLivro& n = Nota;
  const int cfop = Grupos.size() == 1 ? Grupos.first().CODCFO : dm_.CFOPDaTOP(n.NUNOTA);
  CFOPItemSuprimido = true;
  if (!AbreRegistroLivro()) return;
  Reg.CODCFO = cfop;
  Reg.VLRCTB = n.VLRFRETE;
  if (n.TIPICMS == QLatin1String("2") || n.BASEICMSFRETE.Zero()) {
    Reg.TIPICMS = QStringLiteral("2");
    Reg.ISENTASICMS = n.VLRFRETE;
  } else if (n.TIPICMS == QLatin1String("3")) {
    Reg.TIPICMS = QStringLiteral("3");
    Reg.OUTRASICMS = n.VLRFRETE;
  } else {
    Reg.TIPICMS = QStringLiteral("1");
    Reg.BASEICMS = n.BASEICMSFRETE;
    Reg.VLRICMS = n.ICMSFRETE;
    Reg.ALIQICMS = AliquotaPadrao(n.ICMSFRETE / n.BASEICMSFRETE * Decimal::Inteiro(100));
    const Decimal resto = Reg.VLRCTB - Reg.BASEICMS;
    if (n.TIPICMS == QLatin1String("5"))
      Reg.OUTRASICMS = resto;
    else
      Reg.ISENTASICMS = resto;
  }
  if (GravaOuDescarta()) ++Sequencia;
}

}  // namespace livros
