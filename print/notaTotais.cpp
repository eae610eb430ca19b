// Tax and total variables of a note template: the header tax totals, the ISS
// lines by rate, the ICMS of the simplified regime, the ICMS lines by rate
// built from the items, the weight, quantity and value totals, the standard
// observations the items call for and the taxes by code.
#include <cmath>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/servicos/IDmEst.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

// All four masks have two decimals and differ in the room for the integer part. The choice sets
// the layout a template relies on, so swapping one may shift its columns.
const QString kNotaTotaisValor = QStringLiteral("###,###,##0.00");
const QString kNotaTotaisImposto = QStringLiteral("#####,##0.00");
const QString kNotaTotaisTotal = QStringLiteral("#####,###,##0.00");
const QString kNotaTotaisPeso = QStringLiteral("###,##0.00");

double NotaTotais2(double v) { return Arredonda(v, 2); }

// Scales the slot parts so that they add up to the note's amount: each part
// becomes its share of the note's amount, and the cent still missing after
// rounding goes to the first slot. The shares are computed as decimals, so
// the parts add up exactly to the note's amount.
void NotaTotaisConcilia(QList<TFaixaICMS>& faixas, double TFaixaICMS::*parte, double totalNota) {
  // The list must hold at least one slot, because the remainder is written to faixas[0]. The
  // member pointer lets the same steps serve Base and Valor.
  const num::Decimal total = num::Decimal::De(totalNota);
  num::Decimal soma;
  for (const TFaixaICMS& f : faixas) soma += num::Decimal::De(f.*parte);
  // Sums that agree to the cent leave the parts as they are, unrounded digits included.
  if (soma.Arredonda(2) == total.Arredonda(2)) return;
  // With a sum of zero there is no share to compute. The parts then stay as they are and the whole
  // amount reaches the first slot as the difference below.
  if (!soma.Zero()) {
    for (TFaixaICMS& f : faixas)
      f.*parte = (total * num::Decimal::De(f.*parte)).Dividido(soma).Arredonda(2).Valor();
  }
  num::Decimal arredondada;
  for (const TFaixaICMS& f : faixas) arredondada += num::Decimal::De(f.*parte);
  // For a note amount of 100.00 and three parts of 30.00, each part becomes 33.33 and they add up
  // to 99.99. The missing 0.01 makes the first one 33.34.
  const num::Decimal diferenca = (total - arredondada).Arredonda(2);
  if (!diferenca.Zero()) faixas[0].*parte = (num::Decimal::De(faixas[0].*parte) + diferenca).Arredonda(2).Valor();
}

}  // namespace

// Publishes the tax amounts of the header row without looking at the items. The three percentages
// at the end are worked out from value and base, so they are effective rates and not the rates
// registered for the taxes.
void TfrmFuncoesImpressao::CarregaImpostosCabecalho() {
  auto valor = [this](const char* nome, const QString& mascara, const char* campo) {
    SetaVariavel(QLatin1String(nome), FormataNumeroLargura(mascara, NotaCampoNumero(TGFCAB, campo)));
  };
  valor("basipi", kNotaTotaisValor, "BASEIPI");
  valor("evlripi", kNotaTotaisImposto, "VLRIPI");
  valor("basiss", kNotaTotaisValor, "BASEISS");
  valor("evlrirf", kNotaTotaisValor, "VLRIRF");
  valor("evlriss", kNotaTotaisValor, "VLRISS");
  valor("ebaseinss", kNotaTotaisValor, "BASEINSS");
  valor("evlrinss", kNotaTotaisValor, "VLRINSS");
  valor("desred", kNotaTotaisValor, "VLRREPREDTOT");
  valor("basicm", kNotaTotaisValor, "BASEICMS");
  valor("vlricm", kNotaTotaisImposto, "VLRICMS");
  valor("icmfre", kNotaTotaisImposto, "ICMSFRETE");
  valor("subtri", kNotaTotaisValor, "BASESUBSTIT");
  valor("vlrsub", kNotaTotaisValor, "VLRSUBST");

  const double baseIss = NotaCampoNumero(TGFCAB, "BASEISS");
  // A value of 5.00 on a base of 100.00 prints 5.0; a base of zero prints 0.0 instead of dividing.
  SetaVariavel(QStringLiteral("periss"),
               baseIss == 0 ? FormataNumeroLargura(QStringLiteral("#0.0"), 0)
                            : FormataNumeroLargura(QStringLiteral("#0.0"),
                                                   NotaCampoNumero(TGFCAB, "VLRISS") / baseIss * 100));
  // The rate keeps its two decimals: a note of 12.60 % prints 12.60.
  const double baseIcms = NotaCampoNumero(TGFCAB, "BASEICMS");
  const double vlrIcms = NotaCampoNumero(TGFCAB, "VLRICMS");
  SetaVariavel(QStringLiteral("aliquo"),
               FormataNumeroLargura(QStringLiteral("#0.00"),
                                    baseIcms != 0 && vlrIcms != 0 ? vlrIcms / baseIcms * 100 : 0.0));
  const double baseFrete = NotaCampoNumero(TGFCAB, "BASEICMSFRETE");
  // The freight has its own base: 9.00 of tax on 50.00 prints 18.00.
  SetaVariavel(QStringLiteral("picmfr"),
               FormataNumeroLargura(QStringLiteral("#0.00"),
                                    baseFrete != 0 ? NotaCampoNumero(TGFCAB, "ICMSFRETE") / baseFrete * 100 : 0.0));
}

// Fills up to nine ISS lines in one of two ways: a contract note takes its amounts from the
// header, any other note has them worked out from its services and the city's rates. All nine
// lines are zeroed first, because both ways may fill fewer.
void TfrmFuncoesImpressao::CarregaISS() {
  for (int n = 1; n <= 9; ++n) {
    SetaVariavel(QStringLiteral("vbiss%1").arg(n), FormataNumeroLargura(kNotaTotaisValor, 0));
    SetaVariavel(QStringLiteral("vviss%1").arg(n), FormataNumeroLargura(kNotaTotaisValor, 0));
    SetaVariavel(QStringLiteral("vpiss%1").arg(n), FormataNumeroLargura(QStringLiteral("#0.0"), 0));
  }
  const double baseIss = NotaCampoNumero(TGFCAB, "BASEISS");
  // Written as a negation so that a base that is not a number also stops here, along with zero and
  // negative ones.
  if (!(baseIss > 0)) return;
  const double vlrIss = NotaCampoNumero(TGFCAB, "VLRISS");
  const qint64 nuNota = NotaCampoInteiro(TGFCAB, "NUNOTA");

  auto linha = [this](int n, double base, double valor, const QString& aliquota) {
    SetaVariavel(QStringLiteral("vbiss%1").arg(n), FormataNumeroLargura(kNotaTotaisValor, base));
    SetaVariavel(QStringLiteral("vviss%1").arg(n), FormataNumeroLargura(kNotaTotaisValor, valor));
    SetaVariavel(QStringLiteral("vpiss%1").arg(n), aliquota);
  };

  if (NotaCampoInteiro(TGFCAB, "NUMCONTRATO") != 0) {
    // Rounding to two decimals is what makes the exact comparison with 2.4 workable, since the raw
    // quotient may be off in its last digits.
    const double aliquota = NotaTotais2(vlrIss / baseIss * 100);
    if (aliquota == 2.4) {
      // A contract at 2.4 % is printed as its 2 % and 3 % parts.
      const double base1 = NotaTotais2(baseIss * 0.6);
      const double valor1 = NotaTotais2(0.02 * base1);
      linha(1, base1, valor1, FormataNumeroLargura(QStringLiteral("#0.0"), 2));
      linha(2, baseIss - base1, vlrIss - valor1, FormataNumeroLargura(QStringLiteral("#0.0"), 3));
    } else {
      linha(1, baseIss, vlrIss, FormataNumeroLargura(QStringLiteral("#0.0"), aliquota));
    }
    return;
  }

  // Discount factor of the services.
  double fator = 1;
  // The header discount is spread over the services in proportion: 50.00 on services of 1000.00
  // gives a factor of 0.95. If the services add up to zero the factor stays 1.
  const double descServ = NotaCampoNumero(TGFCAB, "VLRDESCSERV");
  if (descServ > 0) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT SUM((QTDNEG * VLRUNIT) - VLRDESC) AS TOTSERV"),
                        QStringLiteral("FROM TGFITE"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND USOPROD = 'S'")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    const double totServ = NotaCampoNumero(&q, "TOTSERV");
    fator = totServ != 0 ? 1 - descServ / totServ : 1;
  }

  // The ISS city: the partner's when the partner withholds ISS, else the
  // company's.
  qint64 codCid = 0;
  {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CODCID, RETEMISS FROM TGFPAR WHERE CODPARC = :CODPARC")};
    q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(NotaCampoInteiro(TGFCAB, "CODPARC"));
    q.Open();
    if (NotaCampoTexto(&q, "RETEMISS") == QLatin1String("S")) {
      codCid = NotaCampoInteiro(&q, "CODCID");
    } else {
      db::Query e(nullptr, &dm_.dba);
      e.SQL = QStringList{QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP")};
      e.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(NotaCampoInteiro(TGFCAB, "CODEMP"));
      e.Open();
      codCid = NotaCampoInteiro(&e, "CODCID");
    }
  }

  // The services' bases by the city's rate: products with a rate of their
  // own, then ISS products without one at the city's default rate.
  db::Query queISS(nullptr, &dm_.dba);
  // The rows with CODPROD 0 carry the city's default rate. NOT EXISTS keeps a product with its own
  // rate out of the second half, where it would be counted again. UNION ALL is needed because both
  // halves can return the same rate and base, and a plain UNION would merge them and lose one. The
  // lines come out by rising rate.
  queISS.SQL = QStringList{
      QStringLiteral("SELECT S.PERCINSS AS PERCINSS, SUM((I.QTDNEG * I.VLRUNIT) - I.VLRDESC) AS BASE"),
      QStringLiteral("FROM TGFITE I"),
      QStringLiteral("JOIN TGFISS S ON S.CODPROD = I.CODPROD AND S.CODCID = :CODCID1"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA1 AND I.USOPROD = 'S'"),
      QStringLiteral("GROUP BY S.PERCINSS"),
      QStringLiteral("UNION ALL"),
      QStringLiteral("SELECT S.PERCINSS AS PERCINSS, SUM((I.QTDNEG * I.VLRUNIT) - I.VLRDESC) AS BASE"),
      QStringLiteral("FROM TGFITE I"),
      QStringLiteral("JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
      QStringLiteral("JOIN TGFISS S ON S.CODPROD = 0 AND S.CODCID = :CODCID2"),
      QStringLiteral("WHERE I.NUNOTA = :NUNOTA2 AND I.USOPROD = 'S' AND P.TEMISS = 'S'"),
      QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFISS S2 WHERE S2.CODPROD = I.CODPROD AND S2.CODCID = :CODCID3)"),
      QStringLiteral("GROUP BY S.PERCINSS"),
      QStringLiteral("ORDER BY 1")};
  // The city and the note appear several times under separate parameter names, and all copies must
  // get the same value or the halves would describe different cities or notes.
  queISS.ParamByName(QStringLiteral("CODCID1")).SetAsInteger(codCid);
  queISS.ParamByName(QStringLiteral("CODCID2")).SetAsInteger(codCid);
  queISS.ParamByName(QStringLiteral("CODCID3")).SetAsInteger(codCid);
  queISS.ParamByName(QStringLiteral("NUNOTA1")).SetAsInteger(nuNota);
  queISS.ParamByName(QStringLiteral("NUNOTA2")).SetAsInteger(nuNota);
  queISS.Open();
  // Stops at nine lines, the number that was zeroed above.
  for (int n = 1; n <= 9 && !queISS.Eof(); ++n, queISS.Next()) {
    const double percentual = queISS.FieldByName(QStringLiteral("PERCINSS")).AsFloat();
    // Each rate line prints the base of its own services.
    const double base = NotaTotais2(queISS.FieldByName(QStringLiteral("BASE")).AsFloat() * fator);
    // The tax is worked out from the line's own rate: services of 1000.00 with a factor of 0.95 at
    // 5 % print 950.00 and 47.50. The header's VLRISS is not used here.
    linha(n, base, percentual * base / 100, FormataNumeroLargura(QStringLiteral("#0.0"), percentual));
  }
}

// Prints one rate and one amount for the whole note: with several rates the highest is shown next
// to the sum of all values. The CST condition also drops rows where CST is null.
void TfrmFuncoesImpressao::CarregaICMSSimples(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  // The sum is rounded here: ROUND(x, 2) of a floating column does not run
  // on every engine.
  q.SQL = QStringList{QStringLiteral("SELECT MAX(ALIQUOTA) AS ALIQUOTA, SUM(VALOR) AS VALOR"),
                      QStringLiteral("FROM TGFDIN"),
                      QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODIMP = 1 AND CST <> 0 /*SIMPLES NACIONAL*/")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  SetaVariavel(QStringLiteral("aliqicmssn"), FormataNumeroLargura(QStringLiteral("#0.00"), NotaCampoNumero(&q, "ALIQUOTA")));
  SetaVariavel(QStringLiteral("vlricmssn"),
               FormataNumeroLargura(kNotaTotaisImposto, NotaTotais2(NotaCampoNumero(&q, "VALOR"))));
}

// Publishes what was gathered while the items were processed, so it must run after them:
// FaixasICMS and Acumulados have to be complete. The slots are scaled in a local copy, which
// leaves the gathered ones unchanged.
void TfrmFuncoesImpressao::CarregaTotais() {
  // ICMS by rate: every distinct rate has its slot; at least ten lines print.
  QList<TFaixaICMS> faixas = FaixasICMS;
  // Guarantees a first slot, which the assignments below and NotaTotaisConcilia rely on.
  if (faixas.isEmpty()) faixas.append(TFaixaICMS{});
  const double baseNota = NotaCampoNumero(TGFCAB, "BASEICMS");
  const double valorNota = NotaCampoNumero(TGFCAB, "VLRICMS");
  // With a single slot, or a second one at rate 0, the header amounts go straight into the first
  // slot and nothing is scaled.
  if (faixas.size() < 2 || faixas[1].Aliquota == 0) {
    faixas[0].Base = baseNota;
    faixas[0].Valor = valorNota;
  } else {
    // Base and value are scaled separately, each to its own header amount, so a line's value can
    // differ by cents from its rate times its base.
    NotaTotaisConcilia(faixas, &TFaixaICMS::Base, baseNota);
    NotaTotaisConcilia(faixas, &TFaixaICMS::Valor, valorNota);
  }
  const int linhas = std::max<int>(10, faixas.size());
  for (int n = 1; n <= linhas; ++n) {
    const TFaixaICMS f = n <= faixas.size() ? faixas[n - 1] : TFaixaICMS{};
    SetaVariavel(QStringLiteral("vali%1").arg(n), FormataNumeroLargura(QStringLiteral("#0"), f.Aliquota));
    SetaVariavel(QStringLiteral("vapr%1").arg(n), f.Substituicao ? QStringLiteral("*") : QString());
    SetaVariavel(QStringLiteral("vbas%1").arg(n), FormataNumeroLargura(kNotaTotaisValor, f.Base));
    SetaVariavel(QStringLiteral("vvic%1").arg(n), FormataNumeroLargura(kNotaTotaisImposto, f.Valor));
  }

  // Weights, quantities and value totals.
  const TAcumuladosNota& a = Acumulados;
  const double outros = NotaCampoNumero(TGFCAB, "VLROUTROS");
  const double brutoOutros = outros + a.PesoBruto;
  SetaVariavel(QStringLiteral("pesbou"), FormataNumeroLargura(kNotaTotaisPeso, brutoOutros));
  // The net weight grows in the same ratio as the gross: with VLROUTROS 10, gross 90 and net 81,
  // it is 100 x 81 / 90 = 90. The test on the product rules out a gross weight of zero before the
  // division.
  SetaVariavel(QStringLiteral("peslou"),
               FormataNumeroLargura(kNotaTotaisPeso, brutoOutros * a.PesoBruto > 0
                                                         ? brutoOutros * a.PesoLiquido / a.PesoBruto
                                                         : 0.0));
  // Adds a fixed weight per volume: 10 volumes at 0.5 plus a net weight of 81 print 86.00.
  SetaVariavel(QStringLiteral("peslcx"),
               FormataNumeroLargura(kNotaTotaisPeso,
                                    NotaTotais2(NotaCampoNumero(TGFCAB, "QTDVOL") *
                                                    dm_.ParamDecimal(QStringLiteral("PESOKGCAIXA")) +
                                                a.PesoLiquido)));
  SetaVariavel(QStringLiteral("pesbru"), FormataNumeroLargura(kNotaTotaisPeso, a.PesoBruto));
  SetaVariavel(QStringLiteral("pesliq"), FormataNumeroLargura(kNotaTotaisPeso, a.PesoLiquido));
  // A half goes to the even neighbour in the default rounding mode, so 2.5 prints as 2 and 3.5 as
  // 4. The next variable shows the same quantity with its decimals.
  SetaVariavel(QStringLiteral("acuqtm"), FormataNumeroLargura(QStringLiteral("##,###"), std::nearbyint(a.QtdConvertida)));
  SetaVariavel(QStringLiteral("acuqtd"), FormataNumeroLargura(kNotaTotaisPeso, a.QtdConvertida));
  const double descTot = NotaCampoNumero(TGFCAB, "VLRDESCTOT");
  SetaVariavel(QStringLiteral("subtot"), FormataNumeroLargura(kNotaTotaisTotal, a.TotalProdutos));
  // Both discounts are added back to the note's amount: 950.00 with discounts of 30.00 and 20.00
  // prints 1000.00.
  SetaVariavel(QStringLiteral("subto2"),
               FormataNumeroLargura(kNotaTotaisTotal, NotaCampoNumero(TGFCAB, "VLRNOTA") + descTot +
                                                          NotaCampoNumero(TGFCAB, "VLRDESCTOTITEM")));
  SetaVariavel(QStringLiteral("subliq"), FormataNumeroLargura(kNotaTotaisTotal, a.LiquidoProdutos));
  SetaVariavel(QStringLiteral("totite"), FormataNumeroLargura(kNotaTotaisTotal, a.LiquidoProdutos - descTot));
  SetaVariavel(QStringLiteral("totits"), FormataNumeroLargura(kNotaTotaisTotal, a.TotalItensSemSubst));
  SetaVariavel(QStringLiteral("totser"), FormataNumeroLargura(kNotaTotaisTotal, a.TotalServicos));
  SetaVariavel(QStringLiteral("liqser"), FormataNumeroLargura(kNotaTotaisTotal, a.LiquidoServicos));
  const double liquido = a.LiquidoProdutos - descTot;
  const double frete = NotaCampoNumero(TGFCAB, "VLRFRETE");
  // Freight as a share of the net products after the header discount: 25.00 on 500.00 is 5.00. The
  // finite test below covers a divisor so small that the quotient overflows.
  const double perfre = liquido != 0 ? frete / liquido * 100 : 0.0;
  SetaVariavel(QStringLiteral("perfre"),
               FormataNumeroLargura(QStringLiteral("#0.00%"), std::isfinite(perfre) ? perfre : 0.0));
  // The cost decimals (2 without a CUSTODEC row).
  const int decCusto = RegistroDmEst::Instancia().CustoDec();
  QString mascaraCusto = QStringLiteral("#####,##0");
  // Three decimals give the mask #####,##0.000; zero leaves out the decimal point as well.
  if (decCusto > 0) mascaraCusto += QLatin1Char('.') + QString(decCusto, QLatin1Char('0'));
  SetaVariavel(QStringLiteral("totcus"), FormataNumeroLargura(mascaraCusto, a.CustoTotal));

  // Reads the flags in Acumulados, so like the totals above it depends on the items having been
  // processed.
  CarregaObsItens();
  // The items showed their own sellers: the header's is the note's again.
  CarregaVendedorNota();
}

// Blanks the twelve lines of both observations first, so that a note which calls for neither, or
// whose text is short, shows no lines from an earlier one.
void TfrmFuncoesImpressao::CarregaObsItens() {
  for (int n = 1; n <= 12; ++n) {
    SetaVariavel(QStringLiteral("obsre%1").arg(n), LinhaObservacaoBranca);
    SetaVariavel(QStringLiteral("obsis%1").arg(n), LinhaObservacaoBranca);
  }
  auto padrao = [this](const char* chave, const char* nome) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :CODOBS")};
    // The parameter holds the code of the standard observation, not its text. If that code has no
    // row, the blank lines stay.
    q.ParamByName(QStringLiteral("CODOBS")).SetAsInteger(dm_.ParamInteiro(QLatin1String(chave)));
    q.Open();
    if (q.IsEmpty()) return;
    QuebraObservacao(QStringList{NotaCampoTexto(&q, "OBSERVACAO")}, QLatin1String(nome));
  };
  // The two conditions are independent, so a note can print both observations, each in its own
  // group of lines.
  if (Acumulados.TemReducaoBase) padrao("OBSRED", "obsre");
  if (Acumulados.TemSubstituicaoC) padrao("OBSISE", "obsis");
}

// Returns one piece of a tax as text: parte 0 is its name, 1 the base, 2 the value and 3 the rate
// with a percent sign. Any other number gives an empty text without running a query. Reading the
// name does not involve the note or the sequence.
QString TfrmFuncoesImpressao::ImpostoNota(int codImp, int sequencia, int parte) {
  if (parte == 0) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT NOMEIMP FROM TGFIMC WHERE CODIMP = :CODIMP")};
    q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
    q.Open();
    return NotaCampoTexto(&q, "NOMEIMP");
  }
  if (parte < 1 || parte > 3) return {};
  db::Query q(nullptr, &dm_.dba);
  // Sums without a GROUP BY return one row even when nothing matches, with nulls in place of the
  // amounts.
  q.SQL = QStringList{QStringLiteral("SELECT SUM(BASE) AS BASE, SUM(VALOR) AS VALOR"), QStringLiteral("FROM TGFIMN"),
                      QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP")};
  // Sequence 0 sums every item.
  if (sequencia != 0) q.SQL.append(QStringLiteral("AND SEQUENCIA = :SEQUENCIA"));
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(TGFCAB, "NUNOTA"));
  q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
  // The condition must match the one that appended the clause, since otherwise the parameter does
  // not exist in the SQL or is left without a value.
  if (sequencia != 0) q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  const double base = NotaCampoNumero(&q, "BASE");
  const double valor = NotaCampoNumero(&q, "VALOR");
  if (parte == 1) return FormataNumeroLargura(kNotaTotaisValor, base);
  if (parte == 2) return FormataNumeroLargura(kNotaTotaisImposto, valor);
  // The rate comes from the sums, so it is a weighted one: 18.00 on 100.00 and 21.00 on 300.00
  // give 39.00 on 400.00, printed as 9.75%. A base of zero prints a zero rate.
  return FormataNumeroLargura(QStringLiteral("#0.00"), base != 0 ? valor / base * 100 : 0.0) + QLatin1Char('%');
}
