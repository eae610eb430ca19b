// One fiscal day printed through each brand's driver over its simulated
// library, then its Z reduction and the day's records read back through the
// driver: the counters, the grand total, the type-60 records and the
// electronic file against figures worked by hand. The day: a coupon with
// items at 18 % and 12 %, one item cancelled and a closing discount of 1,00;
// a second coupon at both rates; a third coupon closed and then cancelled.
// The printers that cut the item lines (3 x 3,335 = 10,00; 7,777 = 7,77)
// and those that round them (10,01; 7,78) differ by those cents.
#include <QFile>

#include "platform/devices/DarumaSimulada.h"
#include "platform/devices/ElginSimulada.h"
#include "platform/devices/FiscNetSimulada.h"
#include "platform/devices/SwedaSimulada.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfDaruma.h"
#include "pos/drivers/ecfElgin.h"
#include "pos/drivers/ecfFiscNET.h"
#include "pos/drivers/ecfSweda.h"
#include "tests/pos/drivers/EcfTeste.h"

namespace ecfDiaMarcas_test {

using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// A record's amount in cents at 1-based position `pos`.
Decimal Centavos(const QString& registro, int pos, int largura) {
  return Decimal::DeUnidades(registro.mid(pos - 1, largura).toLongLong(), 2);
}

struct Marca {
  const char* nome;
  bool trunca;
  // The E13 code of the first rate of the table: the printers number their
  // rates from 01, brand 6 from 00.
  const char* primeiraAliquota;
  const char* segundaAliquota;
  int cooFinal60M;  // brand 6's driver writes the COO before the Z's
  // The library writes the coupons, their items and payments and the other
  // documents into the electronic file (brand 6's driver writes only the
  // reduction's records).
  bool documentos;
};

// The figures of the day, by hand, for a printer that cuts or rounds:
// coupon 1: 10,00 (10,01) at 18 % + 9,00 at 12 % (+ 5,00 at 18 % cancelled),
// discount 1,00 shared as 1,00 / 19,00 (19,01) = 5,26 %: 12 % takes 0,47,
// 18 % the rest 0,53: 8,53 and 9,47 (9,48), coupon 18,00 (18,01);
// coupon 2: 7,77 (7,78) at 12 % + 2,50 at 18 %: 10,27 (10,28);
// coupon 3: 4,00 at 18 %, cancelled after closing.
// Day: 12 % 8,53 + 7,77 = 16,30 (16,31); 18 % 9,47 + 2,50 = 11,97 (11,98);
// gross 38,27 (38,29); cancellations 5,00 + 4,00; discounts 1,00; the grand
// total grows with the gross.
struct Figuras {
  Decimal cupom1, cupom2, doze, dezoito, bruto;
};
Figuras De(bool trunca) {
  return trunca ? Figuras{D("18.00"), D("10.27"), D("16.30"), D("11.97"), D("38.27")}
                : Figuras{D("18.01"), D("10.28"), D("16.31"), D("11.98"), D("38.29")};
}

class EcfDiaMarcas : public dvtest::EcfTeste, public ::testing::WithParamInterface<Marca> {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    const QString secao = QStringLiteral("ECF");
    for (const char* k : {"Porta", "MFD", "ConfigRede", "CupomAdicional", "Emulador", "Rede", "Servidor"})
      os::SettingsStore::DeleteValue(secao, QString::fromLatin1(k));
  }
  void TearDown() override {
    const QString secao = QStringLiteral("ECF");
    for (const char* k : {"Path", "MFD"}) os::SettingsStore::DeleteValue(secao, QString::fromLatin1(k));
  }
  std::unique_ptr<TEcf> Driver(const QString& nome) {
    const QString secao = QStringLiteral("ECF");
    if (nome == u"Bematech") return Cria();
    if (nome == u"Elgin") {
      sim.Marca = QStringLiteral("ELGIN");
      sim.Modelo = QStringLiteral("ELGIN FIT");
      os::IniFile(QDir(Sistema()).filePath(QStringLiteral("ELGIN.INI")))
          .WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), Comandos());
      return std::make_unique<TEcfElgin>(TEcfParams{}, Ambiente(dispositivos::CriaElginSimulada(sim)));
    }
    if (nome == u"Sweda") {
      sim.Marca = QStringLiteral("SWEDA");
      sim.Modelo = QStringLiteral("IF ST200");
      os::IniFile(QDir(Sistema()).filePath(QStringLiteral("SWC.INI")))
          .WriteString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), Comandos());
      return std::make_unique<TEcfSweda>(TEcfParams{}, Ambiente(dispositivos::CriaSwedaSimulada(sim)));
    }
    os::SettingsStore::WriteString(secao, QStringLiteral("Path"), Comandos());
    if (nome == u"Daruma") {
      os::SettingsStore::WriteString(secao, QStringLiteral("MFD"), QStringLiteral("S"));
      sim.Marca = QStringLiteral("DARUMA");
      sim.Modelo = QStringLiteral("FS2100");
      return std::make_unique<TEcfDaruma>(TEcfParams{}, Ambiente(dispositivos::CriaDarumaSimulada(sim)));
    }
    sim.Marca = QStringLiteral("URANO");
    sim.Modelo = QStringLiteral("URANO/1FIT LOGGER");
    TEcfParams params;
    params.Porta = QStringLiteral("COM2");
    return std::make_unique<TEcfFiscNET>(params, Ambiente(dispositivos::CriaFiscNetSimulada(sim)));
  }
  static void Item(TEcf& ecf, const char* codigo, const char* descricao, int aliquota, const char* qtd,
                   const char* preco) {
    TEcfItem item;
    item.Codigo = QString::fromLatin1(codigo);
    item.Descricao = QString::fromLatin1(descricao);
    item.Aliquota = Decimal::Inteiro(aliquota);
    item.Quantidade = D(qtd);
    item.PrecoTresDecimais = 1;
    item.ValorUnitario = D(preco);
    ecf.VendeItem(item);
  }
  // Closes the coupon paid in cash with what the printer totals, after
  // checking that total.
  static void Fecha(TEcf& ecf, Decimal desconto, Decimal total) {
    ecf.IniciaFechamentoCupom(1, 1, desconto);
    EXPECT_EQ(ecf.SubTotal(), total);
    TEcfPagamentos pagamentos;
    auto p = std::make_unique<TEcfPagamento>();
    p->Descricao = QStringLiteral("DINHEIRO");
    p->Valor = total;
    pagamentos.Adiciona(std::move(p));
    ecf.EfetuaPagamentos(pagamentos);
    ecf.TerminaFechamentoCupom({QStringLiteral("Obrigado")});
  }
  static QStringList Linhas(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return os::FromCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
};

TEST_P(EcfDiaMarcas, DiaImpressoEReduzido) {
  const Marca m = GetParam();
  sim.Trunca = m.trunca;
  auto ecf = Driver(QString::fromLatin1(m.nome));
  // The printer's own letter in the names of its files.
  sim.LetraModeloPAF = ecf->LetraModelo;
  const Figuras f = De(m.trunca);

  ecf->AbreCupom({}, {}, {});
  Item(*ecf, "1001", "ARROZ 1KG", 18, "3", "3.335");
  Item(*ecf, "1002", "FEIJAO 1KG", 12, "2", "4.50");
  Item(*ecf, "1003", "SAL 1KG", 18, "1", "5.00");
  ecf->CancelaItem(3);
  Fecha(*ecf, D("1.00"), f.cupom1);
  ecf->AbreCupom({}, {}, {});
  Item(*ecf, "1004", "OLEO 900ML", 12, "1", "7.777");
  Item(*ecf, "1005", "ACUCAR 1KG", 18, "2", "1.25");
  Fecha(*ecf, {}, f.cupom2);
  ecf->AbreCupom({}, {}, {});
  Item(*ecf, "1006", "CAFE 500G", 18, "1", "4.00");
  Fecha(*ecf, {}, D("4.00"));
  ecf->CancelaCupom();
  ecf->Sangria(D("2.00"));
  ecf->ReducaoZ();
  // Read the next morning, as the point of sale reads brand 6's day: that
  // printer refuses every command on the day it reduced.
  sim.ReducaoZHoje = false;

  // Counters: three coupons, the cancellation's, the bleed's and the Z's
  // documents.
  EXPECT_EQ(ecf->NumeroCupom().trimmed().toInt(), 6);
  EXPECT_EQ(ecf->NumeroReducoes(), 1);
  EXPECT_EQ(ecf->GrandeTotal(), f.bruto);

  // Type-60 records: the day's master and one record per totaliser.
  const QStringList r60 = ecf->RegistrosTipo60();
  ASSERT_FALSE(r60.isEmpty());
  const QString m60 = r60.first();
  ASSERT_TRUE(m60.startsWith(u"60M20240201")) << m60.toStdString();
  EXPECT_EQ(m60.size(), 126);
  EXPECT_EQ(m60.mid(36, 6).toInt(), 1);
  EXPECT_EQ(m60.mid(42, 6).toInt(), m.cooFinal60M);
  EXPECT_EQ(m60.mid(48, 6).toInt(), 1);
  EXPECT_EQ(Centavos(m60, 58, 16), f.bruto);
  EXPECT_EQ(Centavos(m60, 74, 16), f.bruto);
  QMap<QString, Decimal> a60;
  for (const QString& r : r60.mid(1)) {
    EXPECT_TRUE(r.startsWith(u"60A20240201")) << r.toStdString();
    a60[r.mid(31, 4).trimmed()] = Centavos(r, 36, 12);
  }
  const QMap<QString, Decimal> esperado60{{QStringLiteral("1200"), f.doze},
                                          {QStringLiteral("1800"), f.dezoito},
                                          {QStringLiteral("CANC"), D("9.00")},
                                          {QStringLiteral("DESC"), D("1.00")}};
  EXPECT_EQ(a60, esperado60);

  // The electronic file of the day, where the Z capture looks for it.
  QString produzido;
  if (ecf->Marca() == 5)
    ecf->GeraRegistrosCAT52(QStringLiteral("01022024"), QStringLiteral("01022024"), produzido);
  else
    ecf->GeraRegistrosCAT52(QString(), QStringLiteral("01/02/2024"), produzido);
  const QStringList e = Linhas(ecf->NomeArquivoPAF(QStringLiteral("01/02/2024")));
  ASSERT_GE(e.size(), 3) << ecf->NomeArquivoPAF(QStringLiteral("01/02/2024")).toStdString();
  EXPECT_TRUE(e[0].startsWith(u"E01"));
  EXPECT_EQ(e[0].size(), 166);
  EXPECT_TRUE(e[1].startsWith(u"E02"));
  EXPECT_EQ(e[1].size(), 272);
  EXPECT_EQ(e[1].mid(270, 2), QStringLiteral("01"));
  const QString e12 = e[2];
  ASSERT_TRUE(e12.startsWith(u"E12"));
  EXPECT_EQ(e12.mid(46, 6).toInt(), 1);
  EXPECT_EQ(e12.mid(52, 6).toInt(), 6);
  EXPECT_EQ(e12.mid(64, 8), QStringLiteral("20240201"));
  EXPECT_EQ(Centavos(e12, 87, 14), f.bruto);
  QMap<QString, QStringList> tipos;
  for (const QString& r : e.mid(3)) tipos[r.left(3)] << r;
  QMap<QString, Decimal> e13;
  for (const QString& r : tipos.value(QStringLiteral("E13"))) {
    EXPECT_EQ(r.mid(46, 6).toInt(), 1);
    e13[r.mid(52, 7).trimmed()] = Centavos(r, 60, 13);
  }
  const QMap<QString, Decimal> esperado13{{QString::fromLatin1(m.primeiraAliquota), f.doze},
                                          {QString::fromLatin1(m.segundaAliquota), f.dezoito},
                                          {QStringLiteral("Can-T"), D("9.00")},
                                          {QStringLiteral("DT"), D("1.00")}};
  EXPECT_EQ(e13, esperado13);
  if (!m.documentos) {
    EXPECT_EQ(tipos.keys(), QStringList{QStringLiteral("E13")});
    return;
  }
  // The coupons (COO, closing discount, net total, cancelled), their items
  // (the cancelled one with its value, each line cut or rounded as the
  // printer was set) and their payments; the Z among the other documents.
  QStringList cupons;
  for (const QString& r : tipos.value(QStringLiteral("E14")))
    cupons << QStringLiteral("%1 %2 %3 %4")
                  .arg(r.mid(52, 6).toInt())
                  .arg(Centavos(r, 81, 13).Texto(2), Centavos(r, 109, 14).Texto(2), r.mid(122, 1));
  EXPECT_EQ(cupons, (QStringList{QStringLiteral("1 1.00 %1 N").arg(f.cupom1.Texto(2)),
                                 QStringLiteral("2 0.00 %1 N").arg(f.cupom2.Texto(2)), QStringLiteral("3 0.00 4.00 S")}));
  QStringList itens;
  for (const QString& r : tipos.value(QStringLiteral("E15")))
    itens << QStringLiteral("%1/%2 %3 %4 %5 %6%7")
                 .arg(r.mid(46, 6).toInt())
                 .arg(r.mid(58, 3).toInt())
                 .arg(QString::number(r.mid(61, 14).trimmed().toLongLong()), Centavos(r, 210, 14).Texto(2), r.mid(223, 7).trimmed(), r.mid(230, 1),
                      Centavos(r, 239, 13).Texto(2))
              << r.mid(264, 1);
  const QString corte = m.trunca ? QStringLiteral("T") : QStringLiteral("A");
  const QString doze = QString::fromLatin1(m.primeiraAliquota), dezoito = QString::fromLatin1(m.segundaAliquota);
  EXPECT_EQ(itens, (QStringList{QStringLiteral("1/1 1001 %1 %2 N0.00").arg(QString::fromLatin1(m.trunca ? "10.00" : "10.01"), dezoito), corte,
                                QStringLiteral("1/2 1002 9.00 %1 N0.00").arg(doze), corte,
                                QStringLiteral("1/3 1003 5.00 %1 S5.00").arg(dezoito), corte,
                                QStringLiteral("2/1 1004 %1 %2 N0.00").arg(QString::fromLatin1(m.trunca ? "7.77" : "7.78"), doze), corte,
                                QStringLiteral("2/2 1005 2.50 %1 N0.00").arg(dezoito), corte,
                                QStringLiteral("3/1 1006 4.00 %1 N0.00").arg(dezoito), corte}));
  QStringList pagamentos;
  for (const QString& r : tipos.value(QStringLiteral("E21")))
    pagamentos << QStringLiteral("%1 %2 %3").arg(r.mid(46, 6).toInt()).arg(r.mid(64, 15).trimmed(), Centavos(r, 80, 13).Texto(2));
  EXPECT_EQ(pagamentos, (QStringList{QStringLiteral("1 Dinheiro %1").arg(f.cupom1.Texto(2)),
                                     QStringLiteral("2 Dinheiro %1").arg(f.cupom2.Texto(2)),
                                     QStringLiteral("3 Dinheiro 4.00")}));
  ASSERT_EQ(tipos.value(QStringLiteral("E16")).size(), 1);
  const QString z = tipos.value(QStringLiteral("E16")).first();
  EXPECT_EQ(z.mid(46, 6).toInt(), 6);
  EXPECT_EQ(z.mid(74, 2), QStringLiteral("RZ"));
  EXPECT_EQ(z.size(), 90);
  // The bleed as a non-fiscal voucher: its COO, its amount.
  ASSERT_EQ(tipos.value(QStringLiteral("E19")).size(), 1);
  const QString sangria = tipos.value(QStringLiteral("E19")).first();
  EXPECT_EQ(sangria.mid(46, 6).toInt(), 5);
  EXPECT_EQ(sangria.mid(52, 6).toInt(), 1);
  EXPECT_EQ(sangria.mid(58, 8), QStringLiteral("20240201"));
  EXPECT_EQ(Centavos(sangria, 67, 14), D("2.00"));
}

INSTANTIATE_TEST_SUITE_P(Marcas, EcfDiaMarcas,
                         ::testing::Values(Marca{"Bematech", true, "01T1200", "02T1800", 6, true},
                                           Marca{"Elgin", false, "01T1200", "02T1800", 6, true},
                                           Marca{"Sweda", true, "01T1200", "02T1800", 6, true},
                                           Marca{"Daruma", false, "01T1200", "02T1800", 6, true},
                                           Marca{"FiscNET", true, "00T1200", "01T1800", 5, false}),
                         [](const ::testing::TestParamInfo<Marca>& i) { return std::string(i.param.nome); });

}  // namespace ecfDiaMarcas_test
