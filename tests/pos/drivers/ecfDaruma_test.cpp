// The brand-5 driver's set-up, readings by index and return codes over its
// simulated library.
#include <QFileInfo>

#include "platform/devices/DarumaSimulada.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfDaruma.h"
#include "pos/drivers/ecfDarumaMensagens.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

namespace ecfDaruma_test {

using dvtest::MensagemDe;
using dvtest::Utf8;
using os::SettingsStore;

const QString kSecao = QStringLiteral("ECF");

class EcfDaruma : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    for (const char* k : {"Porta", "Path", "MFD", "ConfigRede", "CupomAdicional", "TerminalServer", "ZAutomatica", "FormasVinculado"})
      SettingsStore::DeleteValue(kSecao, QString::fromLatin1(k));
    SettingsStore::WriteString(kSecao, QStringLiteral("Path"), Comandos());
    sim.Marca = QStringLiteral("DARUMA");
    sim.Modelo = QStringLiteral("FS2100");
    sim.Tipo = QStringLiteral("ECF-IF");
    sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800")};
  }
  void TearDown() override {
    for (const char* k : {"Porta", "Path", "MFD", "ConfigRede", "CupomAdicional", "TerminalServer", "ZAutomatica", "FormasVinculado"})
      SettingsStore::DeleteValue(kSecao, QString::fromLatin1(k));
  }
  std::unique_ptr<TEcfDaruma> CriaDaruma(TEcfParams params = {}) {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaDarumaSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    return std::make_unique<TEcfDaruma>(params, std::move(a));
  }
};

TEST_F(EcfDaruma, Configuracao) {
  // "Porta" missing: built without opening the port.
  auto ecf = CriaDaruma();
  EXPECT_FALSE(ecf->PortaAberta);
  EXPECT_FALSE(Chamadas().contains(QStringLiteral("eAbrirSerial_Daruma")));
  EXPECT_EQ(ecf->PastaComandos, Comandos());
  EXPECT_EQ(ecf->Modelo(), '\'');
  EXPECT_EQ(ecf->LetraModelo, QStringLiteral("2"));
  ecf.reset();
  SettingsStore::WriteInteger(kSecao, QStringLiteral("Porta"), 0);
  ecf = CriaDaruma();
  EXPECT_TRUE(ecf->PortaAberta);
  ecf.reset();
  EXPECT_EQ(Chamadas().last(), QStringLiteral("eFecharSerial_Daruma"));
  // A port that does not open: the point of sale's retry.
  sim.Programa(QStringLiteral("eAbrirSerial_Daruma"), 0);
  EXPECT_THROW(CriaDaruma(), EComunicationErrorEcf);
  ecf = CriaDaruma();

  // "ConfigRede": 1 and 2 are network mode, written back as 1; 3 is not.
  const struct {
    int valor;
    bool rede;
    int gravado;
  } casos[] = {{1, true, 1}, {2, true, 1}, {3, false, 3}, {0, false, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    SettingsStore::WriteInteger(kSecao, QStringLiteral("ConfigRede"), c.valor);
    ecf->CarregaConfiguracao();
    EXPECT_EQ(ecf->Rede, c.rede);
    EXPECT_EQ(SettingsStore::ReadInteger(kSecao, QStringLiteral("ConfigRede")), c.gravado);
  }
  // A network station without the folder of the command files is refused:
  // no folder is made up for it.
  SettingsStore::DeleteValue(kSecao, QStringLiteral("Path"));
  SettingsStore::WriteInteger(kSecao, QStringLiteral("ConfigRede"), 2);
  EXPECT_TRUE(MensagemDe([&] { ecf->CarregaConfiguracao(); })
                  .startsWith(Utf8("Caminho para os arquivos de comando do ECF não foi informado")));
}

TEST_F(EcfDaruma, Modelos) {
  const struct {
    const char* texto;
    int codigo;  // -1: refused
    const char* letra;
  } casos[] = {{"FS345", ' ', "4"}, {"FS318", '!', "3"},   {"FS2000", '"', "2"}, {"FS600", '#', "1"},
               {"MACH 2", '%', "2"}, {"FS2100 ", '\'', "2"}, {"fs2100", -1, ""},  {"FS9000", -1, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    sim.Modelo = QString::fromLatin1(c.texto);
    if (c.codigo < 0) {
      EXPECT_EQ(MensagemDe([&] { CriaDaruma(); }), Utf8("Sistema não preparado para este modelo de impressora fiscal."));
      continue;
    }
    auto ecf = CriaDaruma();
    EXPECT_EQ(ecf->Modelo(), c.codigo);
    EXPECT_EQ(ecf->LetraModelo, QString::fromLatin1(c.letra));
  }
}

TEST_F(EcfDaruma, CodigosDeRetorno) {
  const struct {
    int codigo;
    int classe;
    const char* texto;
  } casos[] = {{0, 3, "Erro de comunicação, não foi possível enviar o método."},
               {-6, 3, "Impressora desligada ou cabo de comunicação desconectado."},
               {-28, 3, "Time-Out, o Tempo esgotou e o Arquivo não foiu encontrado no Path passado como Parâmetro"},
               {-27, 3, "Foi Detectado Erro na Impressora"},
               {-24, 2, "Forma de pagamento não programada."},
               {-25, 2, "Totalizador Não Fiscal Não Programado."},
               {-118, 2, "Erro ao abrir porta serial"},
               {-4, 1, "A Chave ou Valor no Registry Não foi encontrado."},
               {-12, 0, ""},
               {1, 0, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    QString m;
    EXPECT_EQ(TEcfDaruma::ClasseRetorno(c.codigo, m), c.classe);
    EXPECT_EQ(m, Utf8(c.texto));
  }
  auto ecf = CriaDaruma();
  sim.Programa(QStringLiteral("rRetornarInformacao"), -6);
  EXPECT_THROW(ecf->NumeroCupom(), EComunicationErrorEcf);
  // -12: the last command's error and warning, read and shown.
  sim.Programa(QStringLiteral("rVerificarReducaoZ"), -12);
  dispositivos::TBibliotecaSimulada* lib = static_cast<dispositivos::TBibliotecaSimulada*>(ecf->Biblioteca.get());
  lib->Define(QStringLiteral("rStatusUltimoCmdInt_ECF_Daruma"), [](dispositivos::ArgsFornecedor& a) {
    a[0].inteiro = 22;
    a[1].inteiro = 0;
    return 1;
  });
  lib->Define(QStringLiteral("eInterpretarErro_ECF_Daruma"), [](dispositivos::ArgsFornecedor& a) {
    a[1].Escreve(TextoErroDaruma(a[0].inteiro));
    return 1;
  });
  ecf->ReducaoZPendente();
  EXPECT_EQ(ecf->CodigoErro, 22);
  EXPECT_EQ(telas.script.Last().text,
            Utf8("Erro = Cupom de Redução Z já foi emitido. IF inoperante até 0:00h do próximo dia\rAviso = "));

  EXPECT_EQ(TextoErroDaruma(17), Utf8("\"Estouro\" de capacidade numérica (overflow)"));
  EXPECT_EQ(TextoErroDaruma(999), QStringLiteral("TIME-OUT"));
  EXPECT_EQ(TextoErroDaruma(9), QString());
}

TEST_F(EcfDaruma, LeiturasPorIndice) {
  auto ecf = CriaDaruma();
  sim.Indices = {{QStringLiteral("9"), QStringLiteral("0000000010000") + QString(234, u'0')},
                 {QStringLiteral("6"), QStringLiteral("0000000025050") + QString(247, u' ')},
                 {QStringLiteral("8"), QStringLiteral("0000000005000")},
                 {QStringLiteral("169"), QString(560, u'0') + QStringLiteral("00000000000025")},
                 {QStringLiteral("85"), QStringLiteral("01022010153000")}};
  EXPECT_EQ(ecf->SaldoDinheiro(), *num::Decimal::DeTexto(QStringLiteral("300.25")));
  EXPECT_EQ(ecf->DataHoraGravacaoSoftwareBasico(), QStringLiteral("01/02/2010 15:30:00"));
  EXPECT_EQ(Ultima(QStringLiteral("rRetornarInformacao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("85"), QStringLiteral("[14]")}));
  sim.Programa(QStringLiteral("rRetornarInformacao"), -1);
  EXPECT_EQ(ecf->DataHoraGravacaoSoftwareBasico(), QString());
  // Empty or not numbers: nothing.
  sim.Indices = {{QStringLiteral("8"), QString()}};
  EXPECT_EQ(ecf->TotalSangria(), num::Decimal());

  // The grand total of the last reduction is the one stored with it, not the
  // running one.
  sim.Indices.clear();
  sim.GrandeTotal = num::Decimal::Inteiro(900);
  sim.GrandeTotalUltimaReducao = *num::Decimal::DeTexto(QStringLiteral("750.40"));
  sim.DataUltimaReducao = QDate(2024, 1, 31);
  EXPECT_EQ(ecf->GrandeTotal(), num::Decimal::Inteiro(900));
  EXPECT_EQ(ecf->GrandeTotalUltimaReducao(), *num::Decimal::DeTexto(QStringLiteral("750.40")));
  EXPECT_EQ(ecf->DataUltimaReducao(), QDate(2024, 1, 31));
  // The last-reduction indicator: "0001" at 927; an empty reading is unknown.
  sim.Indices = {{QStringLiteral("140"), QStringLiteral("31012024") + QString(918, u'0') + QStringLiteral("0001")}};
  EXPECT_TRUE(ecf->IndicadorUltimaReducao());
  sim.Indices = {{QStringLiteral("140"), QString()}};
  EXPECT_THROW(ecf->IndicadorUltimaReducao(), Exception);

  EXPECT_EQ(ecf->NumeroSerie(), sim.NumeroSerie);
  sim.DataMovimento = QDate(2024, 1, 31);
  EXPECT_TRUE(ecf->ReducaoZPendente());
  EXPECT_EQ(ecf->DataHoraImpressora(), QDateTime(QDate(2024, 2, 1), QTime(10, 30)));
}

TEST_F(EcfDaruma, ListasDaImpressora) {
  QStringList formas, tef;
  // The flag follows the station's list of names allowing linked receipts,
  // not the name's position; without the list only cash refuses them.
  const struct {
    const char* texto;
    QStringList vinculados, formas, tef;
  } casos[] = {{"Dinheiro;Cartao;;Dinheiro", {}, {"DINHEIRO", "CARTAO"}, {"N", "S"}},
               {"dinheiro;DINHEIRO;Cheque", {}, {"DINHEIRO", "CHEQUE"}, {"N", "S"}},
               {"Cheque;Dinheiro;Cartao", {}, {"CHEQUE", "DINHEIRO", "CARTAO"}, {"S", "N", "S"}},
               {"Dinheiro;Cheque;Cartao", {"cartao", " "}, {"DINHEIRO", "CHEQUE", "CARTAO"}, {"N", "N", "S"}},
               {"", {}, {}, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TEcfDaruma::CarregaFormasPagamento(QString::fromLatin1(c.texto), formas, tef, c.vinculados);
    EXPECT_EQ(formas, c.formas);
    EXPECT_EQ(tef, c.tef);
  }
  // Read from the printer, the flags come from the station's setting.
  SettingsStore::WriteString(kSecao, QStringLiteral("FormasVinculado"), QStringLiteral("Cheque"));
  {
    auto lida = CriaDaruma();
    QStringList nomes;
    for (const auto& f : sim.Formas) nomes << f.nome.toUpper();
    EXPECT_EQ(lida->LeFormasPagamento(), nomes);
    for (int i = 0; i < nomes.size(); ++i)
      EXPECT_EQ(lida->FormasPagamentoTEF.value(i), nomes[i] == u"CHEQUE" ? u"S" : u"N") << nomes[i].toStdString();
  }
  sim.TotalizadoresNaoFiscais = {QStringLiteral("SANGRIA"), QStringLiteral(" Suprimento "), QStringLiteral("RECEBIMENTO"),
                                 QStringLiteral("PAGAMENTO"), QStringLiteral("ESTORNO RECEBIM"),
                                 QStringLiteral("ESTORNO PAGAMEN")};
  auto ecf = CriaDaruma();
  EXPECT_EQ(ecf->TotalizadoresNaoFiscais(),
            (QStringList{QStringLiteral("RECEBIMENTO"), QStringLiteral("PAGAMENTO"), QStringLiteral("ESTORNO RECEBIM"),
                         QStringLiteral("ESTORNO PAGAMEN")}));
  // The reports the construction named, by kind.
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Doc. Aux. Venda")), 5);
  ecf->NomeiaRelatorioGerencial(QStringLiteral("Novo Relatorio"));
  EXPECT_EQ(Ultima(QStringLiteral("confCadastrarPadrao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("RG"), QStringLiteral("Novo Relatorio")}));
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Novo Relatorio")), 6);
  ecf->ProgramaAliquota(QStringLiteral("0500"), 1);
  EXPECT_EQ(Ultima(QStringLiteral("confCadastrarPadrao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("ALIQUOTA"), QStringLiteral("S0500")}));
  EXPECT_EQ(ecf->LeAliquotas(true)->Indice(QStringLiteral("T1800")), 2);
}

}  // namespace ecfDaruma_test

namespace ecfDaruma_test {

class EcfDarumaCupom : public EcfDaruma {};

TEST_F(EcfDarumaCupom, TextosDosComandos) {
  auto ecf = CriaDaruma();
  // Reports: the first line alone, then three at a time.
  const struct {
    int linhas;
    QList<int> pecas;  // lines per piece
  } relatorios[] = {{7, {1, 3, 3}}, {1, {1}}, {5, {1, 3, 1}}};
  for (const auto& r : relatorios) {
    SCOPED_TRACE(r.linhas);
    QStringList linhas;
    for (int i = 0; i < r.linhas; ++i) linhas << QStringLiteral("L%1").arg(i + 1);
    const qsizetype antes = sim.Chamadas.size();
    EXPECT_TRUE(ecf->RelatorioGerencial(linhas));
    QList<int> pecas;
    for (qsizetype i = antes; i < sim.Chamadas.size(); ++i)
      if (sim.Chamadas[i].funcao == u"iRGImprimirTexto_ECF_Daruma")
        pecas << static_cast<int>(sim.Chamadas[i].textos[0].size() / ecf->ColunasRelatorio);
    EXPECT_EQ(pecas, r.pecas);
  }

  // The closing's kind and amount.
  ecf->IniciaFechamentoCupom(2, 2, num::Decimal());
  EXPECT_EQ(Ultima(QStringLiteral("iCFTotalizarCupom_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("  "), QStringLiteral("00,00")}));
  ecf->IniciaFechamentoCupom(0, 1, *num::Decimal::DeTexto(QStringLiteral("1.5")));
  EXPECT_EQ(Ultima(QStringLiteral("iCFTotalizarCupom_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("A$"), QStringLiteral("1,50")}));

  // Payment names: only "DINHEIRO" exactly becomes "Dinheiro".
  for (const auto& [descricao, enviado] : {std::pair{"DINHEIRO", "Dinheiro"}, std::pair{"dinheiro", "dinheiro"}}) {
    TEcfPagamentos pagamentos;
    auto p = std::make_unique<TEcfPagamento>();
    p->Descricao = QString::fromLatin1(descricao);
    p->Valor = num::Decimal::Inteiro(1);
    pagamentos.Adiciona(std::move(p));
    ecf->EfetuaPagamentos(pagamentos);
    EXPECT_EQ(Ultima(QStringLiteral("iCFEfetuarPagamentoFormatado_ECF_Daruma"))->textos[0], QString::fromLatin1(enviado));
  }

  // Item codes: 6 characters at most on an FS2000; the unit written back.
  TEcfItem item;
  item.Codigo = QStringLiteral("1234567");
  item.Descricao = QStringLiteral("ITEM");
  item.TipoTributacao = 1;
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(1);
  ecf->VendeItem(item);
  EXPECT_EQ(item.Unidade, QStringLiteral("UN"));
  EXPECT_EQ(Ultima(QStringLiteral("iCFVender_ECF_Daruma"))->textos[0], QStringLiteral("II"));
  sim.Modelo = QStringLiteral("FS2000");
  auto fs2000 = CriaDaruma();
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_EQ(MensagemDe([&] { fs2000->VendeItem(item); }),
            Utf8("Tamanho máximo para código do produto excedido.\r\nO limite é 6 caracteres."));
  EXPECT_EQ(sim.Chamadas.size(), antes);
}

TEST_F(EcfDarumaCupom, FalhasQueNaoPassam) {
  auto ecf = CriaDaruma();
  // A report that does not close: -12 with its text, any other code raises.
  sim.Programa(QStringLiteral("iRGFechar"), -12);
  EXPECT_EQ(MensagemDe([&] { ecf->FechaRelatorioGerencial(); }), Utf8("Relatório Gerencial não aberto."));
  sim.Programa(QStringLiteral("iRGFechar"), -53);
  EXPECT_THROW(ecf->FechaRelatorioGerencial(), Exception);
  EXPECT_TRUE(ecf->FechaRelatorioGerencial());

  // A non-fiscal receipt stops at its refused step.
  TEcfPagamento recebimento;
  recebimento.Totalizador = QStringLiteral("RECEBIMENTO");
  recebimento.Descricao = QStringLiteral("Dinheiro");
  recebimento.Valor = num::Decimal::Inteiro(10);
  sim.Programa(QStringLiteral("iCNFReceberSemDesc"), -25);
  qsizetype antes = sim.Chamadas.size();
  EXPECT_EQ(MensagemDe([&] { ecf->RecebimentoNaoFiscal(recebimento); }), Utf8("Totalizador Não Fiscal Não Programado."));
  EXPECT_EQ(Chamadas(antes), (QStringList{QStringLiteral("iCNFAbrirPadrao_ECF_Daruma"),
                                          QStringLiteral("iCNFReceberSemDesc_ECF_Daruma")}));

  // The short closing stops at a refused payment instead of closing.
  ecf->AbreCupom(QString(), QString(), QString());
  TEcfItem item;
  item.Codigo = QStringLiteral("1");
  item.Descricao = QStringLiteral("ITEM");
  item.TipoTributacao = 1;
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(3);
  ecf->VendeItem(item);
  sim.Programa(QStringLiteral("iCFEfetuarPagamentoFormatado"), -24);
  antes = sim.Chamadas.size();
  EXPECT_EQ(MensagemDe([&] { ecf->FechaCupomResumido(QStringLiteral("Dinheiro"), QStringLiteral("OBRIGADO")); }),
            Utf8("Forma de pagamento não programada."));
  EXPECT_FALSE(Chamadas(antes).contains(QStringLiteral("iCFEncerrar_ECF_Daruma")));

  // Negative amounts never reach the printer.
  antes = sim.Chamadas.size();
  EXPECT_THROW(ecf->Sangria(num::Decimal::Inteiro(-5)), Exception);
  EXPECT_THROW(ecf->Suprimento(QStringLiteral("Dinheiro"), num::Decimal::Inteiro(-5)), Exception);
  EXPECT_EQ(sim.Chamadas.size(), antes);
}

TEST_F(EcfDarumaCupom, ReducaoZEHorarioDeVerao) {
  auto ecf = CriaDaruma();
  // The printer's clock and the computer's agree: the computer's time goes.
  sim.DataHora = QDateTime(QDate(2024, 2, 1), QTime(10, 28));
  ecf->ReducaoZ();
  EXPECT_EQ(Ultima(QStringLiteral("iReducaoZ_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("010224"), QStringLiteral("103000")}));
  // An hour apart: refused before the reduction.
  sim.DataHora = QDateTime(QDate(2024, 2, 1), QTime(9, 30));
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_TRUE(MensagemDe([&] { ecf->ReducaoZ(); }).startsWith(Utf8("O relógio do computador (01/02/2024 10:30:00) difere")));
  EXPECT_FALSE(Chamadas(antes).contains(QStringLiteral("iReducaoZ_ECF_Daruma")));

  // The answer to the summer-time question is carried out.
  const struct {
    int resposta;
    const char* chamada;  // empty: none
  } casos[] = {{ui::IDYES, "confHabilitarHorarioVerao_ECF_Daruma"},
               {ui::IDNO, "confDesabilitarHorarioVerao_ECF_Daruma"},
               {ui::IDCANCEL, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta);
    telas.script.Push(c.resposta);
    const qsizetype n = sim.Chamadas.size();
    ecf->ProgramaHorarioVerao();
    EXPECT_EQ(Chamadas(n), c.chamada[0] ? QStringList{QString::fromLatin1(c.chamada)} : QStringList{});
  }
}

}  // namespace ecfDaruma_test

namespace ecfDaruma_test {

class EcfDarumaArquivos : public EcfDaruma {};

TEST_F(EcfDarumaArquivos, PeriodoEArquivosSintegra) {
  const struct {
    int mes, ano;
    QDate ultimoDia, inicio, fim;
  } casos[] = {{2, 8, QDate(2008, 2, 15), QDate(2008, 2, 1), QDate(2008, 2, 15)},
               {2, 8, QDate(2008, 3, 10), QDate(2008, 2, 1), QDate(2008, 2, 29)},
               {2, 2008, QDate(2008, 2, 15), QDate(2008, 2, 1), QDate(2008, 2, 15)}};
  for (const auto& c : casos) {
    const auto [inicio, fim] = TEcfDaruma::PeriodoSintegra(c.mes, c.ano, c.ultimoDia);
    EXPECT_EQ(inicio, c.inicio);
    EXPECT_EQ(fim, c.fim);
  }

  SettingsStore::WriteString(kSecao, QStringLiteral("MFD"), QStringLiteral("S"));
  auto ecf = CriaDaruma();
  sim.DataUltimaReducao = QDate(2008, 2, 15);
  sim.Registros60 = QStringLiteral("10XX\r\n60A linha A\r\n60M linha M\r\n61R\r\n60A outra A\r\n");
  const QString destino = pasta.filePath(QStringLiteral("sintegra.txt"));
  ecf->GeraRelatorioSintegra(2, 8, QStringLiteral("CURITIBA PR"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                             QStringLiteral("s"), destino);
  EXPECT_EQ(Ultima(QStringLiteral("rGerarRelatorio_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("SINTEGRA"), QStringLiteral("DATAM"), QStringLiteral("01022008"),
                         QStringLiteral("15022008")}));
  EXPECT_EQ(SettingsStore::ReadString(QStringLiteral("DARUMAFRAMEWORK/ECF/SINTEGRA"), QStringLiteral("UF")),
            QStringLiteral("PR"));
  EXPECT_EQ(os::ReadTextLines(destino), (QStringList{QStringLiteral("60A linha A"), QStringLiteral("60M linha M"),
                                                     QStringLiteral("60A outra A")}));
  // Type 60: the 60M lines first; the file goes afterwards.
  EXPECT_EQ(ecf->RegistrosTipo60(), (QStringList{QStringLiteral("60M linha M"), QStringLiteral("60A linha A"),
                                                 QStringLiteral("60A outra A")}));
  EXPECT_FALSE(QFileInfo::exists(Comandos() + QStringLiteral("SINTEGRA.TXT")));
  // A file the library did not write is a failure.
  sim.PastaArquivos = pasta.filePath(QStringLiteral("outra"));
  EXPECT_THROW(ecf->RegistrosTipo60(), Exception);
}

TEST_F(EcfDarumaArquivos, MemoriaFiscalMFDENomes) {
  sim.NumeroSerie = QStringLiteral("DR0911BR000000012345");
  auto ecf = CriaDaruma();
  QString arquivo;
  ecf->GeraArquivoMFD(1, QStringLiteral("D"), QStringLiteral("01/03/2010"), QStringLiteral("31/03/2010"), {}, {}, arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("ATO_TDM_DATA.TXT"));
  EXPECT_EQ(Ultima(QStringLiteral("rGerarRelatorio_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("TDM"), QStringLiteral("DATAM"), QStringLiteral("01032010"),
                         QStringLiteral("31032010")}));
  ecf->GeraArquivoMFD(2, QStringLiteral("C"), QStringLiteral("1"), QStringLiteral("9"), {}, {}, arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("ATO_MF_CRZ.TXT"));

  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("01/01/2011")), Comandos() + QStringLiteral("DR212345.11B"));
  EXPECT_THROW(ecf->GeraRegistrosCAT52(QString(), QStringLiteral("01/01/2011"), arquivo), Exception);

  // A saved reading: copied whole, then the reply file goes.
  sim.LeituraMemoriaFiscal = QStringLiteral("LEITURA\r\nLINHA 2\r\n");
  const QString destino = pasta.filePath(QStringLiteral("mf.txt"));
  ecf->GravaMemoriaFiscalPorReducao(1, 3, QStringLiteral("c"), destino);
  EXPECT_EQ(os::ReadTextLines(destino), (QStringList{QStringLiteral("LEITURA"), QStringLiteral("LINHA 2")}));
  EXPECT_FALSE(QFileInfo::exists(Comandos() + QStringLiteral("RETORNO.TXT")));
  EXPECT_EQ(Ultima(QStringLiteral("regAlterarValor_Daruma"))->textos,
            (QStringList{QStringLiteral("ECF\\LMFCompleta"), QStringLiteral("1")}));
  // A copy that cannot be made keeps the printer's reply file.
  const QString semPasta = pasta.filePath(QStringLiteral("nao/existe/mf.txt"));
  EXPECT_THROW(ecf->GravaMemoriaFiscalPorData(QStringLiteral("s"), semPasta, QDate(2024, 1, 1), QDate(2024, 1, 31)),
               Exception);
  EXPECT_TRUE(QFileInfo::exists(Comandos() + QStringLiteral("RETORNO.TXT")));
  EXPECT_EQ(Ultima(QStringLiteral("iMFLerSerial_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("010124"), QStringLiteral("310124")}));

  // The MFD mirror as the download file, and its copy in the program folder.
  ecf->DownloadMFDPorCOO(5, 9);
  EXPECT_EQ(os::ReadTextLines(Comandos() + QStringLiteral("DOWNLOAD.MFD")), QStringList{QStringLiteral("ESPELHO 2 5 9")});
  ecf->FormataMFDPorCOO(5, 9);
  EXPECT_EQ(os::ReadTextLines(QDir(Programa()).filePath(QStringLiteral("EspelhoMFD_Coo.TXT"))),
            QStringList{QStringLiteral("ESPELHO 2 5 9")});
  ecf->GeraEspelhoMFD(QStringLiteral("D"), {}, QStringLiteral("01/03/2010"), QStringLiteral("31/03/2010"), {}, {}, arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("Espelho_MFD.txt"));
  EXPECT_EQ(os::ReadTextLines(QDir(Programa()).filePath(QStringLiteral("EspelhoMFD_DATA.txt"))),
            QStringList{QStringLiteral("ESPELHO 1 010310 310310")});
}

}  // namespace ecfDaruma_test
