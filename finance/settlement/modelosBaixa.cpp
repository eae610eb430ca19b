#include "finance/settlement/modelosBaixa.h"

#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace modelosBaixa {

void TPergDescPen::Carrega(const TTituloPendencia& t, Decimal total, Decimal valorBaixa, Decimal ajusteDesconto,
                           Decimal impostosMensais) {
  Q_UNUSED(ajusteDesconto);  // already in the payable's monthly taxes the window computed
  linhas_ = {};
  auto orig = [this](Linha l, Decimal v) { linhas_[l].original = v; };
  orig(Valor, t.VlrDesdob);
  orig(Vendor, t.VlrVendor);
  orig(Multa, t.TipMulta == 1 ? t.VlrMulta : Decimal());
  orig(Juro, t.TipJuro == 1 ? t.VlrJuro : Decimal());
  orig(DespCart, t.DespCart);
  orig(Desconto, t.VlrDesc);
  orig(TaxaAdm, t.CartaoDesc);
  orig(IRF, t.IrfRetido ? t.VlrIrf : Decimal());
  orig(INSS, t.InssRetido ? t.VlrInss : Decimal());
  orig(ISS, t.IssRetido ? t.VlrIss : Decimal());
  orig(OutrosImp, t.OutrosImpostos);
  linhas_[OutrosImp].pendente = t.OutrosImpPendentes;
  orig(OutrosImpMensais, impostosMensais);
  linhas_[OutrosImpMensais].corrente = t.RecDesp == -1 ? t.MensaisCorrente : Decimal();
  linhas_[OutrosImpMensais].pendente = impostosMensais - linhas_[OutrosImpMensais].corrente;
  const Decimal guardados[kGuardados] = {t.JuroNegoc, t.MultaNegoc, t.JuroLib, t.MultaLib, t.JuroEmbut, t.MultaEmbut};
  for (int g = 0; g < kGuardados; ++g) guardados_[g] = {guardados[g], {}, {}, false};
  const Decimal o = t.OutrosImpostos.Abs();
  razao_ = valorBaixa >= o ? valorBaixa / (o + total) : Decimal();
  totalOriginal_ = total;
  valorBaixa_ = valorBaixa;
  diferenca_ = total - valorBaixa;
  Vencimento = t.DtVenc;
  // The picture "0.00" in the regional format: the decimal comma.
  cabecalho_ = QStringLiteral("Valor da Baixa (%1) menor que o Total Calculado (%2)")
                   .arg(os::FormatFloat(QStringLiteral("0.00"), valorBaixa.Valor()),
                        os::FormatFloat(QStringLiteral("0.00"), total.Valor()));
}

QStringList TPergDescPen::Mostra() {
  QStringList mensagens;
  for (Linha l : {IRF, INSS, ISS, Vendor}) linhas_[l].digitavel = !linhas_[l].original.Zero();
  auto o = [this](Linha l) { return linhas_[l].original; };
  const Decimal extras = o(Multa) + o(DespCart) + o(Juro) + o(OutrosImp) - linhas_[OutrosImp].pendente +
                         guardados_[JuroNegoc].original + guardados_[MultaNegoc].original;
  if (proporcional_) {
    cobre_ = false;
  } else if (valorBaixa_ >= extras.Abs()) {
    razao_ = Decimal::Inteiro(1);
    cobre_ = true;
  } else {
    cobre_ = false;
    mensagens << QStringLiteral("Atenção!")
              << QStringLiteral("O valor da baixa é insuficiente para pagar Multa + Juros + etc.\n\nA \"Baixa Corrente\" será calculada proporcional.");
  }
  for (Linha l : {Valor, IRF, INSS, ISS, Vendor, Multa, DespCart, Juro, Desconto, TaxaAdm}) {
    linhas_[l].corrente = linhas_[l].original.Vezes(razao_).Arredonda(2);
    linhas_[l].pendente = (linhas_[l].original - linhas_[l].corrente).Abs();
  }
  if (cobre_) {
    const Decimal y = o(Vendor) + o(Multa) + o(DespCart) + o(Juro) - o(Desconto) - o(IRF) - o(ISS) - o(INSS) - o(TaxaAdm) +
                      o(OutrosImp) - linhas_[OutrosImp].pendente + guardados_[JuroNegoc].original +
                      guardados_[MultaNegoc].original - guardados_[JuroLib].original - guardados_[MultaLib].original;
    linhas_[Valor].corrente = valorBaixa_ - y;
    linhas_[Valor].pendente = (o(Valor) - linhas_[Valor].corrente).Abs();
  }
  for (TValor& g : guardados_) {
    g.corrente = g.original.Vezes(razao_).Arredonda(2);
    g.pendente = (g.original - g.corrente).Abs();
  }
  linhas_[OutrosImp].corrente = o(OutrosImp) - linhas_[OutrosImp].pendente;
  Totaliza();
  if (cobre_) {
    linhas_[Valor].digitavel = linhas_[IRF].digitavel || linhas_[INSS].digitavel || linhas_[ISS].digitavel ||
                               linhas_[Vendor].digitavel;
  } else {
    linhas_[Valor].digitavel = true;
    for (Linha l : {Multa, DespCart, Juro, TaxaAdm, Desconto}) linhas_[l].digitavel = !o(l).Zero();
  }
  return mensagens;
}

void TPergDescPen::Totaliza() {
  auto c = [this](Linha l) { return linhas_[l].corrente; };
  totalBaixa_ = c(Valor) + c(Vendor) + c(Multa) + c(DespCart) + c(Juro) - c(Desconto) - c(IRF) - c(ISS) - c(INSS) -
                c(TaxaAdm) + c(OutrosImp) + c(OutrosImpMensais) + guardados_[JuroNegoc].corrente +
                guardados_[MultaNegoc].corrente - guardados_[JuroLib].corrente - guardados_[MultaLib].corrente;
}

void TPergDescPen::DefineCorrente(Linha l, Decimal v) {
  linhas_[l].corrente = v;
  if (l != OutrosImp && l != OutrosImpMensais) linhas_[l].pendente = (linhas_[l].original - v).Abs();
  Totaliza();
}

void TPergDescPen::DefinePendente(Linha l, Decimal v) {
  linhas_[l].pendente = v;
  if (l != OutrosImp && l != OutrosImpMensais) linhas_[l].corrente = (linhas_[l].original - v).Abs();
  Totaliza();
}

void TPergDescPen::Confirma() const {
  const QString moeda = os::Regional().CurrencyString;
  if (valorBaixa_.Arredonda(2) != totalBaixa_.Arredonda(2) - linhas_[OutrosImpMensais].corrente.Arredonda(2))
    throw Exception(QStringLiteral("O Total da Baixa (") + moeda + totalBaixa_.TextoRegional(2) +
                    QStringLiteral(") deve ser igual ao Total Original da Baixa (") + moeda + valorBaixa_.TextoRegional(2) +
                    QStringLiteral(").\r\n\r\nVerifique os valores digitados na coluna dos valores da Baixa para corrigir a somatória."));
  if (linhas_[Valor].corrente < Decimal())
    throw Exception(QStringLiteral("O Valor da Baixa Corrente não pode ser menor que 0."));
  if (linhas_[Valor].corrente >= linhas_[Valor].original)
    throw Exception(QStringLiteral("O Valor nao não pode ser maior ou igual ao Valor Original."));
  if (linhas_[Vendor].corrente > linhas_[Vendor].original)
    throw Exception(QStringLiteral("O Vendor nao não pode ser maior que o Vendor Original."));
}

void TJurosTroco::DefineDiferenca(Decimal valorBaixa, Decimal totalTitulo) {
  diferenca_ = os::Regional().CurrencyString + QLatin1Char(' ') + (valorBaixa - totalTitulo).TextoRegional(2);
}

void TJurosTroco::Escolhe(int posicao) {
  if (posicao >= 0 && posicao < opcoes_.size()) escolha_ = posicao;
}

}  // namespace modelosBaixa
