// The coupon data of the fiscal files read from the coupons of a period.
#include <gtest/gtest.h>

#include "platform/os/Codec.h"
#include "pos/paf/dmInfoCF.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"

namespace dmInfoCF_test {

using dvtest::MensagemDe;

class PafCupomDadosBanco : public DmTSITest {
 protected:
  void Sql(const QString& s) { dm->dba.ExecSQL(s); }
  void Cupom(int nuNota, int numNota, int codMaq, const char* valor, const char* desconto, const char* baseIss,
             int codParc, int top = 10) {
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, TIPMOV, SERIENOTA, NUMNOTA, "
                       "CODMAQ, DTNEG, VLRNOTA, VLRDESCTOT, VLRJURO, BASEISS, CODPARC) VALUES (%1, 1, %8, "
                       "'2026-01-01 00:00:00', 3, 'V', 'CF', %2, %3, '2011-03-05', %4, %5, 0, %6, %7)")
            .arg(nuNota)
            .arg(numNota)
            .arg(codMaq)
            .arg(QLatin1String(valor), QLatin1String(desconto), QLatin1String(baseIss))
            .arg(codParc)
            .arg(top));
  }
  void Item(int nuNota, int seq, int codProd, const char* vol, const char* qtd, const char* unit, const char* tot,
            int codTrib, const char* aliq, const char* uso = "R") {
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODVOL, QTDNEG, VLRUNIT, VLRDESC, VLRTOT, "
                       "VLRIPI, VLRSUBST, CODTRIB, ALIQICMS, CONTROLE, USOPROD) VALUES (%1, %2, 1, %3, '%4', %5, %6, 0, "
                       "%7, 0, 0, %8, %9, ' ', '%10')")
            .arg(nuNota)
            .arg(seq)
            .arg(codProd)
            .arg(QLatin1String(vol), QLatin1String(qtd), QLatin1String(unit), QLatin1String(tot))
            .arg(codTrib)
            .arg(QLatin1String(aliq), QLatin1String(uso)));
  }
  void Periodo() {
    Sql(QStringLiteral("INSERT INTO TGFMAQ (CODMAQ, CODEMP, MODDOC, NROSERIE) VALUES (1, 1, '2D', 'BE09101010001121')"));
    Sql(QStringLiteral("INSERT INTO TGFLIV (NUNOTA, SEQUENCIA, ORIGEM, CODEMP, CODEMPORIG, DTFILT) VALUES (9001, 1, 'Z', 1, "
                       "1, '2011-03-05')"));
    Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (9, 'CONSUMIDOR', 4)"));
    Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (10, 'CLIENTE', 5)"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARCA) VALUES (7, 'ARROZ', 'TIO')"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TIPCONTEST) VALUES (11, 'CELULAR', 'E')"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (12, 'PARAFUSO')"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (8, 'INSTALACAO', 'S')"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (13, 'MONTAGEM', 'S')"));
    Sql(QStringLiteral("INSERT INTO TGFISS (CODCID, CODPROD, CODEMP, PERCINSS) VALUES (5, 8, 0, 2.5)"));
    Cupom(2001, 301, 1, "29", "1", "0", 9);
    Item(2001, 1, 7, "KG", "1", "10", "10", 0, "18");
    Item(2001, 2, 11, "UN", "1", "20", "20", 0, "0.5");
    for (const char* s : {"111", "222"})
      Sql(QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD) VALUES (2001, 2, '%1', 11)").arg(QLatin1String(s)));
    Cupom(2002, 302, 1, "50", "0", "50", 10);
    Item(2002, 1, 12, "UN", "0", "0", "0", 60, "0");
    Item(2002, 2, 8, "UN", "2", "25", "50", 0, "0", "S");
    // A coupon of the operation type left out, one of an unknown printer
    // and one whose service has no ISS rate in the partner's city.
    Cupom(2005, 305, 1, "5", "0", "0", 9, 99);
    Item(2005, 1, 7, "KG", "1", "5", "5", 0, "18");
    Cupom(2003, 303, 5, "5", "0", "0", 9);
    Item(2003, 1, 7, "KG", "1", "5", "5", 0, "18");
    Cupom(2004, 304, 1, "5", "0", "5", 9);
    Item(2004, 1, 13, "UN", "1", "5", "5", 0, "0", "S");
  }
  static QString Linha(const TInfoCF& cf) {
    return QStringLiteral("CF|%1|%2|%3|%4|%5|%6|%7")
        .arg(cf.numero)
        .arg(cf.data.toString(QStringLiteral("dd/MM/yyyy")), cf.serieECF, cf.modDoc, cf.vlrNota.Texto(2),
             cf.totalItens.Texto(2), cf.desconto.Texto(2));
  }
  static QString Linha(const TItemCF& i) {
    return QStringLiteral("IT|%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13")
        .arg(i.codProd)
        .arg(i.descricao, i.codVol)
        .arg(i.casasValor)
        .arg(i.quantidade.Texto(3), i.vlrUnitario.Texto(i.casasValor), i.vlrBruto.Texto(2), i.total.Texto(2),
             i.aliquota.Texto(2), i.baseICMS.Texto(2), i.vlrICMS.Texto(2), i.desconto.Texto(2))
        .arg(i.situacao);
  }
};

TEST_P(PafCupomDadosBanco, CuponsDoPeriodo) {
  Periodo();
  TdmInfoCFPDV m(*dm);
  m.CarregaPeriodo(1, 99, QDate(2011, 3, 1), QDate(2011, 3, 31));
  EXPECT_EQ(m.Cupons(), (QList<qint64>{2001, 2002, 2003, 2004}));
  QStringList linhas;
  for (qint64 n : {2001, 2002}) {
    const std::unique_ptr<TInfoCF> cf = m.InfoCupom(n);
    linhas << Linha(*cf);
    for (int i = 0; i < cf->QtdItens(); ++i) linhas << Linha(cf->Item(i));
  }
  EXPECT_EQ(linhas.join(QLatin1Char('\n')).toStdString(),
            os::ReadTextLines(dvtest::PastaFixtures() + QStringLiteral("/pos/paf/cupons_periodo.txt"))
                .join(QLatin1Char('\n'))
                .toStdString());
  EXPECT_EQ(MensagemDe([&] { m.InfoCupom(2003); }), QStringLiteral("Código de ECF não encontrado. [5]"));
  EXPECT_EQ(MensagemDe([&] { m.InfoCupom(2004); }), QStringLiteral("Produto (13) com ISS não cadastrado."));

  // Many serial numbers are cut with "...".
  for (int s = 0; s < 40; ++s)
    Sql(QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD) VALUES (2001, 1, 'S%1', 7)").arg(s, 5, 10, QLatin1Char('0')));
  const QString series = m.SeriesDoItem(2001, 1);
  EXPECT_EQ(series.size(), 160);
  EXPECT_TRUE(series.startsWith(QStringLiteral("SERIE:S00000,S00001")));
  EXPECT_TRUE(series.endsWith(QStringLiteral("...")));

  // A period whose coupons have no item at all is refused.
  Sql(QStringLiteral("DELETE FROM TGFITE"));
  EXPECT_EQ(MensagemDe([&] { m.CarregaPeriodo(1, 99, QDate(2011, 3, 1), QDate(2011, 3, 31)); }),
            QStringLiteral("Não encontramos Produtos/Serviços para a nota: 301 05/03/2011 (número único: 2001)."));
}

// With the coupon's net value the adjustment goes on the last product of
// each coupon, not only of the period's last one.
TEST_P(PafCupomDadosBanco, AjusteDoValorLiquidoPorCupom) {
  Sql(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, LOGICO) VALUES ('VLRLIQCUPOM', 0, 'x', 'L', 'S')"));
  Periodo();
  Sql(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 28.99 WHERE NUNOTA = 2001"));
  TdmInfoCFPDV m(*dm);
  // The fiscal files reach the same work under these names.
  m.AbreCupons(1, 99, QDate(2011, 3, 1), QDate(2011, 3, 31));
  EXPECT_EQ(m.NroSerieECF(1), QStringLiteral("BE09101010001121"));
  const std::unique_ptr<TInfoCF> cf = m.DadosCupom(2001, false);
  ASSERT_EQ(cf->QtdItens(), 2);
  EXPECT_EQ(cf->Item(0).desconto.Texto(2), QStringLiteral("0.00"));
  EXPECT_EQ(cf->Item(1).desconto.Texto(2), QStringLiteral("0.01"));
}

DV_DB_TEST_SUITE(PafCupomDadosBanco);

}  // namespace dmInfoCF_test
