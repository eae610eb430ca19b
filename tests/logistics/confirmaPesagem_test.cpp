// Storing truck weighings: the first opens the row with a counted number,
// the second closes it with the net weight less the classification's
// discount and makes the romaneio, kit and impurity notes in the same
// transaction; the notes go to the electronic sending after the commit.
// The checks before the transaction and the share of a weighed item over
// its order links.
#include <gtest/gtest.h>

#include "base/servicos/IDmNFE.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/weighing/confirmaPesagem.h"
#include "logistics/weighing/dmPesagem.h"
#include "logistics/weighing/romaneio.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace confirmaPesagem_test {

using num::Decimal;

Decimal D(qint64 v) { return Decimal::Inteiro(v); }

// The electronic sending as the weighing calls it.
class NFeGravado : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  static inline QList<QStringList> lotes;
  static inline bool falha = false;
  void EnviaNotasEmLote(const QStringList& notas, bool, bool) override {
    lotes.append(notas);
    if (falha) throw Exception(QStringLiteral("Servidor da SEFAZ fora do ar."));
  }
};

class TruckWeighingConfirma : public ArmazemTest {
 protected:
  void SetUp() override {
    ArmazemTest::SetUp();
    RegistroDmArm::Registra([this] { return new TdmArmServicos(*dm); });
    RegistroDmLaudo::Registra([this] { return new TdmLaudoArmazem(*dm); });
    delete dmNFE.data();
    NFeGravado::lotes.clear();
    NFeGravado::falha = false;
    RegistraFabricaDmNFE([](QObject* dono) { return new NFeGravado(dono); });
    // A new truck for note 100: no weighing yet; moisture discounts 1 %,
    // impurity 2 %.
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Insere(QStringLiteral("TGACLC"), {{"CODCLC", 1}, {"NOMECLC", "UMIDADE"}, {"ORDEM", 1}, {"EXIGLIB", "N"}});
    Insere(QStringLiteral("TGACLC"), {{"CODCLC", 2}, {"NOMECLC", "IMPUREZA"}, {"ORDEM", 2}, {"EXIGLIB", "N"}});
    Insere(QStringLiteral("TGACLT"), {{"CODCLT", 1}, {"DESCRCLT", "TIPO 1"}, {"CODGRUPOPROD", 1020000}, {"ATIVO", "S"},
                                      {"CLASSIFICACAO", "1"}});
    Exec(QStringLiteral("UPDATE TGACLR SET CODCLT = 1 WHERE NUCLL = 1"));
    Exec(QStringLiteral("UPDATE TGACLR SET DESCONTAR = 1 WHERE NUCLL = 1 AND CODCLC = 1"));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '1' WHERE CHAVE = 'GERACAOROMANEIO' AND CODUSU = 0"));
  }
  void TearDown() override {
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    pesagem_.reset();
    RegistroDmArm::Registra({});
    RegistroDmLaudo::Registra({});
    ArmazemTest::TearDown();
  }
  TdmPesagemArmazem& Pesagem() {
    Motor();
    if (!pesagem_) pesagem_ = std::make_unique<TdmPesagemArmazem>(*dm);
    return *pesagem_;
  }
  DadosPesagem Dados(qint64 bruto, qint64 tara) {
    DadosPesagem d;
    d.nuNota = 100;
    d.tipoMov = u'N';
    d.bruto = D(bruto);
    d.tara = D(tara);
    d.codVeiculo = 3;
    d.codParcTransp = 8;
    return d;
  }
  std::unique_ptr<TdmPesagemArmazem> pesagem_;
};

TEST_P(TruckWeighingConfirma, TransporteDaChegadaARomaneio) {
  // This contract charges no kit.
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  const ResultadoPesagem primeira = confirma.Confirma(Dados(32000, 0));
  EXPECT_TRUE(primeira.primeira);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100 AND PESOLIQ IS NULL")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVEICULO FROM TGFCAB WHERE NUNOTA = 100")).toInt(), 3);
  EXPECT_TRUE(NFeGravado::lotes.isEmpty());

  const ResultadoPesagem segunda = confirma.Confirma(Dados(0, 12000));
  EXPECT_FALSE(segunda.primeira);
  EXPECT_EQ(segunda.nuPesagem, primeira.nuPesagem);
  // 20,000 less 2 % (400) and 1 % (200).
  EXPECT_EQ(segunda.liquido, D(19400));
  const QString pca = QStringLiteral("SELECT %1 FROM TGAPCA WHERE NUPESAGEM = ") + QString::number(segunda.nuPesagem);
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("PESOLIQ"))), 19400);
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("PESOBRUTO"))), 32000);
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("TARA"))), 12000);
  ASSERT_GT(segunda.romaneio, 0);
  ASSERT_GT(segunda.impureza, 0);
  EXPECT_EQ(Valor(pca.arg(QStringLiteral("NUNOTADEST"))).toLongLong(), segunda.romaneio);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = %1").arg(segunda.romaneio)), 19400);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(segunda.romaneio)), QStringLiteral("L"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = 100")), QStringLiteral("N"));
  ASSERT_EQ(NFeGravado::lotes.size(), 1);
  EXPECT_EQ(NFeGravado::lotes.first(),
            (QStringList{QString::number(segunda.romaneio), QString::number(segunda.impureza)}));

  EXPECT_EQ(segunda.falhaEnvio, QString());

  // The note is weighed: a third confirmation starts a new truck's weighing.
  EXPECT_EQ(Erro([&] { confirma.Confirma(Dados(32000, 32000)); }), QString());
}

TEST_P(TruckWeighingConfirma, RomaneioSimplesEEmCascata) {
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  const qint64 rom = confirma.Confirma(Dados(0, 12000)).romaneio;
  EXPECT_EQ(Erro([&] { MontaRomaneio(*dm, 999, u'E'); }), QStringLiteral("Nota de romaneio não encontrada."));
  EXPECT_EQ(Erro([&] { MontaRomaneio(*dm, 500, u'E'); }), QStringLiteral("Não há pesagem para esta nota."));
  struct {
    const char* cascata;
    qint64 moisture, impureza, liquido;
  } casos[] = {{"N", 200, 400, 19400}, {"S", 200, 396, 19404}};
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = :L WHERE CHAVE = 'DESCLAUDOCASCAT' AND CODUSU = 0"),
         {{QStringLiteral("L"), {QString::fromLatin1(c.cascata), db::FieldType::String}}});
    const DadosRomaneio r = MontaRomaneio(*dm, rom, u'E');
    EXPECT_EQ(r.titulo, QStringLiteral("ROMANEIO DE ENTRADA"));
    EXPECT_EQ(r.liquidoPesagem, D(20000));
    ASSERT_EQ(r.laudo.size(), 2);
    EXPECT_EQ(r.laudo[0].desconto, D(c.moisture)) << c.cascata;
    EXPECT_EQ(r.laudo[1].desconto, D(c.impureza)) << c.cascata;
    EXPECT_EQ(r.pesoLiquido, D(c.liquido)) << c.cascata;
    EXPECT_EQ(r.laudo[1].unidade, QStringLiteral("KG"));
  }
}

TEST_P(TruckWeighingConfirma, FalhaNoEnvioMantemAPesagem) {
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  NFeGravado::falha = true;
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  const ResultadoPesagem r = confirma.Confirma(Dados(0, 12000));
  EXPECT_EQ(r.falhaEnvio, QStringLiteral("Servidor da SEFAZ fora do ar."));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOLIQ FROM TGAPCA WHERE NUNOTA = 100")), 19400);
  EXPECT_GT(r.romaneio, 0);
}

// A contract charging its kit by value: the second weighing records the
// romaneio's deposit movement and the kit note priced by the moisture
// bracket (14: 3.00 per 60 kg, 0.05 per kg of the 19,400 kg stored).
TEST_P(TruckWeighingConfirma, SegundaPesagemComKitDeServicos) {
  Exec(QStringLiteral("UPDATE TCSPSC SET TIPCOBKIT = 'V' WHERE NUMCONTRATO = 10"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  const ResultadoPesagem r = confirma.Confirma(Dados(0, 12000));
  ASSERT_GT(r.romaneio, 0);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTD FROM TGAMOV WHERE NUNOTA = %1 AND TIPMOV = '1'").arg(r.romaneio)), 19400);
  const qint64 kit = Valor(QStringLiteral("SELECT NUNOTAKIT FROM TGAPCA WHERE NUPESAGEM = %1").arg(r.nuPesagem)).toLongLong();
  ASSERT_GT(kit, 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = %1").arg(kit)).toLongLong(), r.romaneio);
  const QString item = QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = ") + QString::number(kit);
  EXPECT_EQ(Valor(item.arg(QStringLiteral("CODPROD"))).toInt(), 91);
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("QTDNEG"))), 19400);
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("VLRUNIT"))), 0.05);
  EXPECT_DOUBLE_EQ(Num(item.arg(QStringLiteral("VLRTOT"))), 970);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(kit)), QStringLiteral("L"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODPARC FROM TGFCAB WHERE NUNOTA = %1").arg(kit)).toInt(), 5);
}

TEST_P(TruckWeighingConfirma, FalhaNasNotasDesfazAPesagem) {
  ParamTexto(QStringLiteral("TOPIMPUREZAE"), QStringLiteral("99"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  // The impurity note finds no operation type.
  EXPECT_EQ(Erro([&] { confirma.Confirma(Dados(0, 12000)); }),
            QStringLiteral("Não foi encontrado a top de Entradas de Impurezas [ 99 ] ou não está ativa."));
  // The second weighing and the romaneio went back together.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100 AND PESOLIQ IS NULL")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA > 600")).toInt(), 0);
  EXPECT_TRUE(NFeGravado::lotes.isEmpty());
}

TEST_P(TruckWeighingConfirma, VerificacoesAntesDaTransacao) {
  TConfirmaPesagem confirma(*dm, Pesagem());
  struct Caso {
    qint64 bruto, tara, veiculo, motorista;
    bool momento;
    const char* erro;
  } primeiras[] = {{0, 0, 3, 8, true, "Peso Bruto inválido."},
                   {32000, 0, 3, 0, true, "Motorista não encontrado."},
                   {32000, 0, 0, 8, true, "Veículo não encontrado."},
                   {32000, 0, 3, 8, false, "Chegada no Armazém deve ser informada."}};
  for (const Caso& c : primeiras) {
    DadosPesagem d = Dados(c.bruto, c.tara);
    d.codVeiculo = c.veiculo;
    d.codParcTransp = c.motorista;
    d.temMomento = c.momento;
    EXPECT_EQ(Erro([&] { confirma.Confirma(d); }), QString::fromUtf8(c.erro));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA")).toInt(), 0);
  confirma.Confirma(Dados(32000, 0));
  EXPECT_EQ(Erro([&] { confirma.Confirma(Dados(0, 0)); }), QStringLiteral("Tara inválida."));
  EXPECT_EQ(Erro([&] { confirma.Confirma(Dados(0, 32000)); }),
            QStringLiteral("Tara não pode ser maior ou igual ao Peso Bruto."));
  DadosPesagem semSaida = Dados(0, 12000);
  semSaida.temMomento = false;
  EXPECT_EQ(Erro([&] { confirma.Confirma(semSaida); }), QStringLiteral("Saída do Armazém deve ser informada."));
}

// The romaneio of a whole weighing on the dot-matrix printer: the header of
// company, depositor, driver and truck, the weighing and the
// classification's columns, two copies of one 32-line page.
TEST_P(TruckWeighingConfirma, RomaneioImpressoComoOArquivo) {
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 901}, {"NOMEEND", "DAS PALMEIRAS"}, {"TIPO", "AV"}});
  Insere(QStringLiteral("TSIEND"), {{"CODEND", 902}, {"NOMEEND", "DO CAMPO"}, {"TIPO", "R"}});
  Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 901}, {"NOMEBAI", "DISTRITO INDUSTRIAL"}});
  Insere(QStringLiteral("TSIBAI"), {{"CODBAI", 902}, {"NOMEBAI", "ZONA RURAL"}});
  Insere(QStringLiteral("TSICID"), {{"CODCID", 901}, {"NOMECID", "RIO VERDE"}, {"UF", 52}});
  Insere(QStringLiteral("TSICID"), {{"CODCID", 902}, {"NOMECID", "JATAI"}, {"UF", 52}});
  Exec(QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'ARMAZENS GERAIS VALE VERDE', CODEND = 901, NUMEND = '1500',"
                      " CODBAI = 901, CODCID = 901 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = 'JOAO DA SILVA AGROPECUARIA', TIPPESSOA = 'F',"
                      " CGC_CPF = '12345678901', IDENTINSCESTAD = '1234567', CODEND = 902, NUMEND = '45', CODBAI = 902,"
                      " CODCID = 902 WHERE CODPARC = 5"));
  Exec(QStringLiteral("UPDATE TGFPAR SET NOMEPARC = 'PEDRO MOTORISTA' WHERE CODPARC = 8"));
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 3}, {"PLACA", "ABC1234"}});
  Insere(QStringLiteral("TGASAF"), {{"CODSAF", 1}, {"DESCRICAO", "SAFRA 2026/2027"}});
  Exec(QStringLiteral("UPDATE TCSCON SET CODSAF = 1 WHERE NUMCONTRATO = 10"));
  Exec(QStringLiteral("UPDATE TGFITE SET OBSERVACAO = 'DESCARGA NO SILO 2' WHERE NUNOTA = 100"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  const qint64 rom = confirma.Confirma(Dados(0, 12000)).romaneio;
  ASSERT_GT(rom, 0);
  // The moments and numbers the document shows, fixed.
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 55, DTFATUR = :D WHERE NUNOTA = %1").arg(rom),
       {{QStringLiteral("D"), {QDateTime(QDate(2026, 12, 18), QTime(0, 0)), db::FieldType::DateTime}}});
  Exec(QStringLiteral("UPDATE TGAPCA SET NUPESAGEM = 7, DHPESOBRUTO = :B, DHTARA = :T WHERE NUNOTADEST = %1").arg(rom),
       {{QStringLiteral("B"), {QDateTime(QDate(2026, 12, 18), QTime(8, 15)), db::FieldType::DateTime}},
        {QStringLiteral("T"), {QDateTime(QDate(2026, 12, 18), QTime(9, 40)), db::FieldType::DateTime}}});
  QFile golden(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("pesagem/romaneio_entrada.txt")));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  const QByteArray esperado = golden.readAll();
  const QByteArray impresso = romaneio::TextoRomaneio(MontaRomaneio(*dm, rom, u'E'));
  EXPECT_EQ(impresso, esperado);
  // Line by line, for a readable failure.
  const QList<QByteArray> a = impresso.split('\n'), b = esperado.split('\n');
  for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
    EXPECT_EQ(a[i].toStdString(), b[i].toStdString()) << "line " << i + 1;
  // Written through the printer's path as they are.
  QTemporaryDir pasta;
  const QString porta = pasta.filePath(QStringLiteral("lpt1"));
  romaneio::ImprimeRomaneio(MontaRomaneio(*dm, rom, u'E'), porta);
  QFile saida(porta);
  ASSERT_TRUE(saida.open(QIODevice::ReadOnly));
  EXPECT_EQ(saida.readAll(), esperado);
}

// A return note ("3") of 1,000 kg linked to order 250 (1,500 pending,
// itself from deposit 200): the truck weighed empty first, loaded second.
class TruckWeighingDevolucao : public TruckWeighingConfirma {
 protected:
  void SetUp() override {
    TruckWeighingConfirma::SetUp();
    TOP(43, QStringLiteral("3"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"},
                                  {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"ATUALEST", "N"},
                                  {"ATUALFIN", 0}});
    Nota(200, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"DTNEG", Dt(2026, 11, 1)}});
    Item(200, 1, 7, 5000, 1, {{"CODVOL", "KG"}});
    Nota(250, 40, QStringLiteral("C"), {{"CODPARC", 5}});
    Item(250, 1, 7, 1500, 1, {{"CODVOL", "KG"}, {"QTDENTREGUE", 0}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 250}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 200}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 1500}});
    for (qint64 nota : {300, 301}) {
      Nota(nota, 43, QStringLiteral("3"), {{"CODPARC", 5}, {"CODVEICULO", 3}, {"CODMOTORISTA", 8}});
      Item(nota, 1, 7, 500, 1, {{"CODVOL", "KG"}, {"QTDENTREGUE", 0}});
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nota}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 250}, {"SEQUENCIAORIG", 1},
                                        {"QTDATENDIDA", 500}});
    }
    Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 1000, VLRTOT = 1000 WHERE NUNOTA = 300"));
    Exec(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 1000 WHERE NUNOTA = 300"));
    TdmPesagemArmazem::JanelaVariosPedidos = [](const QList<qint64>&, Decimal) { return true; };
  }
  void TearDown() override {
    TdmPesagemArmazem::JanelaVariosPedidos = {};
    TruckWeighingConfirma::TearDown();
  }
  DadosPesagem Saida(qint64 nota, qint64 bruto, qint64 tara) {
    DadosPesagem d = Dados(bruto, tara);
    d.nuNota = nota;
    d.tipoMov = u'3';
    d.primeiraEhBruto = false;
    return d;
  }
};

TEST_P(TruckWeighingDevolucao, DiferencaContraOsPedidos) {
  struct {
    qint64 liquido;
    const char* erro;
    double item;
  } casos[] = {{1000, "", 1000},  // equal: only confirmed
               {1200, "", 1200},  // within what the order still holds
               {2600, "Peso superior ao montante pendente no(s) pedido(s) de origem.\r\nPeso excedido: 1600", 1000}};
  for (const auto& c : casos) {
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 300"));
    Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 1000, VLRTOT = 1000 WHERE NUNOTA = 300"));
    Exec(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = 1000 WHERE NUNOTA = 300"));
    NFeGravado::lotes.clear();
    TConfirmaPesagem confirma(*dm, Pesagem());
    confirma.Confirma(Saida(300, 0, 15000));
    EXPECT_EQ(Erro([&] { confirma.Confirma(Saida(300, 15000 + c.liquido, 0)); }), QString::fromUtf8(c.erro)) << c.liquido;
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 300")), c.item) << c.liquido;
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 300")), c.item) << c.liquido;
    if (*c.erro) {
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 300 AND PESOLIQ IS NULL")).toInt(), 1);
      EXPECT_TRUE(NFeGravado::lotes.isEmpty());
    } else {
      EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 300")), QStringLiteral("L"));
      EXPECT_EQ(NFeGravado::lotes, QList<QStringList>{QStringList{QStringLiteral("300")}});
    }
  }
}

// Two return notes on one truck: the first weighing keeps both on its
// number; the second spreads the weight the user gives each note, and each
// row gets its note's share of the weighing.
TEST_P(TruckWeighingDevolucao, VariasNotasNumCaminhao) {
  TConfirmaPesagem confirma(*dm, Pesagem());
  DadosPesagem d = Saida(300, 0, 15000);
  d.notas = {300, 301};
  const ResultadoPesagem primeira = confirma.Confirma(d);
  EXPECT_EQ(primeira.notas, (QList<qint64>{300, 301}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUPESAGEM = %1 AND VARIASNOTAS = 'S'")
                      .arg(primeira.nuPesagem))
                .toInt(),
            2);
  QList<qint64> distribuidas;
  DadosPesagem s = Saida(300, 16700, 0);
  s.distribuiNotas = [&](const QList<qint64>& notas, Decimal peso) {
    distribuidas = notas;
    EXPECT_EQ(peso, D(1700));
    Pesagem().DistribuiPesoNota(300, D(1100));
    Pesagem().DistribuiPesoNota(301, D(600));
    return true;
  };
  const ResultadoPesagem segunda = confirma.Confirma(s);
  EXPECT_EQ(distribuidas, (QList<qint64>{300, 301}));
  EXPECT_EQ(segunda.envio, (QStringList{QStringLiteral("300"), QStringLiteral("301")}));
  const QString pca = QStringLiteral("SELECT %1 FROM TGAPCA WHERE NUNOTA = %2");
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("PESOLIQ")).arg(300)), 1100);
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("PESOLIQ")).arg(301)), 600);
  EXPECT_DOUBLE_EQ(Num(pca.arg(QStringLiteral("TARA")).arg(301)), 15000);
  // A cancelled distribution undoes the weighing.
  Exec(QStringLiteral("DELETE FROM TGAPCA"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA IN (300, 301)"));
  confirma.Confirma(d);
  s.bruto = D(16900);  // 1,900 against the 1,700 the notes now hold
  s.distribuiNotas = [](const QList<qint64>&, Decimal) { return false; };
  EXPECT_EQ(Erro([&] { confirma.Confirma(s); }), QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE PESOLIQ IS NULL")).toInt(), 1);
}

// The copy of the transport note: once, with its items and links,
// confirmed and sent after the romaneio and the impurity note.
TEST_P(TruckWeighingConfirma, CopiaDaNotaDeTransporte) {
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 600}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 30000}});
  // The transport notes' operation type numbers its notes.
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'F', CALCICMS = 'N', ATUALLIVFIS = 'N',"
                      " PRECIFICA = 'N', TRAVAFIMIMP = 'N', CUPOMFISCAL = 'N' WHERE CODTIPOPER = 40"));
  TConfirmaPesagem confirma(*dm, Pesagem());
  confirma.Confirma(Dados(32000, 0));
  DadosPesagem d = Dados(0, 12000);
  d.geraNFTransporte = true;
  const ResultadoPesagem r = confirma.Confirma(d);
  ASSERT_GT(r.nfTransporte, 0);
  EXPECT_EQ(r.envio, (QStringList{QString::number(r.romaneio), QString::number(r.impureza), QString::number(r.nfTransporte)}));
  const QString copia = QString::number(r.nfTransporte);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = ") + copia), 30000);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = ") + copia).toLongLong(), 600);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = ") + copia), QStringLiteral("L"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVEICULO FROM TGFCAB WHERE NUNOTA = ") + copia).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NFTRANSP FROM TGAPCA WHERE NUPESAGEM = %1").arg(r.nuPesagem)).toInt(), 1);
}

// A truck unloaded item by item: each item after the first weighs from the
// previous item's tare, so only its own tare is read.
TEST_P(TruckWeighingConfirma, ItemAItemDaTaraAnterior) {
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '0' WHERE CHAVE = 'GERACAOROMANEIO' AND CODUSU = 0"));
  Item(100, 2, 7, 10000, 1, {{"CODVOL", "KG"}});
  TConfirmaPesagem confirma(*dm, Pesagem());
  DadosPesagem d = Dados(32000, 0);
  d.modoItem = true;
  d.sequencia = 1;
  EXPECT_FALSE(confirma.CarregaPesagemAnterior(100, 1));  // the note has no weighing yet
  confirma.Confirma(d);
  d.tara = D(25000);
  EXPECT_FALSE(confirma.CarregaPesagemAnterior(100, 1));  // the item has its row
  confirma.Confirma(d);
  EXPECT_TRUE(confirma.CarregaPesagemAnterior(100, 2));
  EXPECT_FALSE(confirma.CarregaPesagemAnterior(100, 2));
  const QString item2 = QStringLiteral("SELECT %1 FROM TGAPCA WHERE NUNOTA = 100 AND SEQUENCIA = 2");
  EXPECT_DOUBLE_EQ(Num(item2.arg(QStringLiteral("PESOBRUTO"))), 25000);
  EXPECT_EQ(Valor(item2.arg(QStringLiteral("DHPESOBRUTO"))).toDateTime(),
            Valor(QStringLiteral("SELECT DHTARA FROM TGAPCA WHERE NUNOTA = 100 AND SEQUENCIA = 1")).toDateTime());
  d.sequencia = 2;
  d.bruto = D(0);
  d.tara = D(12000);
  const ResultadoPesagem r = confirma.Confirma(d);
  EXPECT_FALSE(r.primeira);
  EXPECT_DOUBLE_EQ(Num(item2.arg(QStringLiteral("TARA"))), 12000);
  EXPECT_GT(Num(item2.arg(QStringLiteral("PESOLIQ"))), 0);
}

TEST(TruckWeighingLaudo, QuandoVerificar) {
  struct {
    const char* valor;
    bool primeira, verifica;
  } casos[] = {{"Pesagem Inicial", true, true}, {"Pesagem Inicial", false, false}, {"Não Valida", true, false},
               {"Não Valida", false, false},     {"", true, false},                 {"Na Segunda", false, true}};
  for (const auto& c : casos)
    EXPECT_EQ(TConfirmaPesagem::VerificaLaudoAgora(QString::fromUtf8(c.valor), c.primeira), c.verifica)
        << c.valor << c.primeira;
}

// The reports' answers as the weighing asks them.
class LaudoRecusado : public TdmLaudo {
 public:
  using TdmLaudo::TdmLaudo;
  bool LaudosAprovados(qint64) override { return false; }
  bool LaudoItemConforme(qint64, int sequencia) override { return sequencia != 2; }
};

TEST_P(TruckWeighingConfirma, LaudoDaNotaOuDoItem) {
  RegistroDmLaudo::Registra([] { return new LaudoRecusado; });
  TConfirmaPesagem confirma(*dm, Pesagem());
  // An operation type that asks for no report lets every note pass.
  EXPECT_EQ(Erro([&] { confirma.VerificaLaudo(100, 1, false); }), QString());
  Exec(QStringLiteral("UPDATE TGFTOP SET EXIGELAUDO = 'S' WHERE CODTIPOPER = 40"));
  EXPECT_EQ(Erro([&] { confirma.VerificaLaudo(100, 1, false); }),
            QString::fromUtf8("O último Laudo informado para esta nota não está Positivo."));
  EXPECT_EQ(Erro([&] { confirma.VerificaLaudo(100, 1, true); }), QString());
  EXPECT_EQ(Erro([&] { confirma.VerificaLaudo(100, 2, true); }),
            QString::fromUtf8("O último laudo informado para este item não está conforme."));
}

TEST(TruckWeighingRomaneio, MascaraDoCadastro) {
  EXPECT_EQ(romaneio::CgcFormatado(QStringLiteral("12345678901"), QStringLiteral("F")), QStringLiteral("123.456.789-01"));
  EXPECT_EQ(romaneio::CgcFormatado(QStringLiteral("12345678000190"), QStringLiteral("J")),
            QStringLiteral("12.345.678/0001-90"));
  EXPECT_EQ(romaneio::CgcFormatado(QString(), QStringLiteral("F")), QString());
}

TEST(TruckWeighingPartilha, ProporcaoEResiduo) {
  struct Caso {
    QList<qint64> atendidos;
    qint64 quantidade;
    QList<qint64> partes;
  } casos[] = {
      {{1, 1, 1}, 10, {4, 3, 3}},
      {{0, 0, 0}, 10, {4, 3, 3}},       // nothing attended: equal shares
      {{100, 300}, 1000, {250, 750}},   // exact
      {{1, 5, 5}, 12, {1, 6, 5}},       // the largest, earliest on ties, takes the residue
      {{2}, 7, {7}},
  };
  for (const Caso& c : casos) {
    QList<Decimal> a;
    for (qint64 v : c.atendidos) a.append(D(v));
    QList<Decimal> esperado;
    for (qint64 v : c.partes) esperado.append(D(v));
    EXPECT_EQ(TConfirmaPesagem::Partilha(a, D(c.quantidade)), esperado) << c.quantidade;
  }
}

DV_DB_TEST_SUITE(TruckWeighingConfirma);
DV_DB_TEST_SUITE(TruckWeighingDevolucao);

}  // namespace confirmaPesagem_test
