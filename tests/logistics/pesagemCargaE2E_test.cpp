// A truck loaded with a load order of two notes (10,000 kg) weighed on the
// simulated serial scale: the tare gives "Carregamento"; a gross 2 % above
// the notes asks release event 47 and holds the weighing; once approved, the
// next reading passes and the weighing is finished; the ticket prints the
// header and the row as worked out below. A truck over one note writes its
// net weight into the note. "PDES" reads only checked tables and columns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "base/report/arquivoLayout.h"
#include "logistics/weighing/balanca.h"
#include "logistics/weighing/ticketPesagem.h"
#include "platform/devices/BalancaSimulada.h"
#include "platform/os/SettingsStore.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Saidas.h"
#include "tests/logistics/PesagemCargaTest.h"

namespace pesagemCargaE2E_test {

class LoadOrderWeighingE2E : public PesagemCargaTest {
 protected:
  void SetUp() override {
    PesagemCargaTest::SetUp();
    Exec(QStringLiteral("UPDATE TGFTPE SET CONFERESAIDA = 'N' WHERE CODTIPOPESAGEM = 1"));
    escala_ = std::make_unique<dispositivos::TBalancaSerialSimulada>();
    os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("COM1"), escala_->Dispositivo());
  }
  void TearDown() override {
    os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("COM1"));
    escala_.reset();
    PesagemCargaTest::TearDown();
  }
  // One weight from the scale: the frame sent, read as the reading dialog
  // reads it (the default model: the first six of twelve digits).
  num::Decimal LeBalanca(const char* quadro) {
    balanca::TConexaoBalanca conexao(balanca::AcessoDireto, {}, {false, false, 6});
    std::optional<num::Decimal> peso;
    conexao.aoLer = [&](const balanca::Leitura& l) {
      if (l.tipo == balanca::Leitura::Peso) peso = l.peso;
    };
    conexao.Conecta();
    escala_->Envia(quadro);
    QDeadlineTimer prazo(3000);
    while (!peso && !prazo.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    conexao.Desconecta();
    EXPECT_TRUE(peso.has_value()) << quadro;
    return peso.value_or(num::Decimal());
  }
  // The cycle of the register window around one reading from the scale.
  void PesaNaBalanca(qint64 n, const char* quadro) {
    P().VerificaAntesDePesar(n, true);
    const pescarga::Leitura l = P().DefineLeitura(n);
    const QChar antes = P().GravaLeitura(l, LeBalanca(quadro), 1, QString());
    P().AposLeitura(n, antes);
  }
  std::unique_ptr<dispositivos::TBalancaSerialSimulada> escala_;
};

TEST_P(LoadOrderWeighingE2E, CargaComDesvioLiberadoETicket) {
  const qint64 n = NovaPesagem(1, 50);
  PesaNaBalanca(n, "P005000000000\r\n");
  EXPECT_EQ(Status(n), QStringLiteral("C"));
  // 10,200 kg net against 10,000 kg of notes, 1 % allowed.
  PesaNaBalanca(n, "P015200000000\r\n");
  EXPECT_EQ(SolicitacaoPesagemTeste::vezes, 1);
  EXPECT_EQ(Status(n), QStringLiteral("A"));
  const QVariantMap lib = conv::Linha(
      dm->dba,
      QStringLiteral(
          "SELECT TABELA, EVENTO, SEQUENCIA, NUCLL, VLRATUAL, VLRTOTAL, OBSERVACAO FROM TSILIB WHERE NUCHAVE = :N"),
      {{QStringLiteral("N"), conv::Int(n)}});
  EXPECT_EQ(conv::Texto(lib, "TABELA"), QStringLiteral("TGFPEI"));
  EXPECT_EQ(conv::Inteiro(lib, "EVENTO"), 47);
  EXPECT_EQ(conv::Inteiro(lib, "SEQUENCIA"), 1);
  EXPECT_EQ(conv::Inteiro(lib, "NUCLL"), 0);
  EXPECT_EQ(conv::Numero(lib, "VLRATUAL"), 1.0);
  EXPECT_EQ(conv::Numero(lib, "VLRTOTAL"), 1.0);
  EXPECT_EQ(conv::TextoBruto(lib, "OBSERVACAO"),
            QStringLiteral("Diferença de pesagem a maior na pesagem Nro %1\r\nPeso de balança 10.200,00\r\n"
                           "Peso das Notas 10.000,00\r\n% de desvio máximo 1,00\r\n")
                .arg(n));
  // Held until the release is decided.
  try {
    P().VerificaAntesDePesar(n, true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Pesagem aguardando liberação."));
  }
  Aprova(n, 1);
  PesaNaBalanca(n, "P015200000000\r\n");
  EXPECT_EQ(SolicitacaoPesagemTeste::vezes, 1);
  EXPECT_EQ(Status(n), QStringLiteral("F"));
  const pescarga::Linha linha = P().Linhas(n).first();
  EXPECT_TRUE(pescarga::TicketHabilitado(linha.tara, linha.bruto, u'F', pescarga::LiberacaoDaLinha(linha),
                                         P().Tipo(1).imprimeTicket));

  // The ticket, worked out by hand: margins of 10 mm are 38 pixels; the
  // page header (30 high) at 38, the column header (80 high) at 68, its
  // lines 20 apart, the row at 148; masks "#,##0.00" in the regional form.
  pescarga::TTicketPesagem ticket(*dm);
  ticket.Prepara(n);
  rel::SaidaDespejo despejo;
  EXPECT_EQ(ticket.Imprime(despejo), 1);
  const QString esperado = QStringLiteral(
                               "1;Titulo;38;38;Ticket de Pesagem\n"
                               "1;Cabecalho;38;68;Pesagem:\n"
                               "1;Cabecalho;138;68;%1\n"
                               "1;Cabecalho;38;88;Placa:\n"
                               "1;Cabecalho;138;88;ABC1234\n"
                               "1;Cabecalho;38;108;Motorista:\n"
                               "1;Cabecalho;138;108;JOAO MOTORISTA\n"
                               "1;Cabecalho;38;128;Seq.\n"
                               "1;Cabecalho;98;128;Tara\n"
                               "1;Cabecalho;238;128;Bruto\n"
                               "1;Cabecalho;378;128;Líquido\n"
                               "1;Detalhe;38;148;1\n"
                               "1;Detalhe;98;148;5.000,00\n"
                               "1;Detalhe;238;148;15.200,00\n"
                               "1;Detalhe;378;148;10.200,00\n")
                               .arg(n);
  EXPECT_EQ(despejo.resultado, esperado);

  // A truck over one note: the net weight goes into the note.
  const qint64 m = NovaPesagem(4, 0, 310, 4);
  PesaNaBalanca(m, "P001000000000\r\n");
  PesaNaBalanca(m, "P001850000000\r\n");
  EXPECT_EQ(Status(m), QStringLiteral("F"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PESOBRUTO FROM TGFCAB WHERE NUNOTA = 310")).toDouble(), 850.0);
}

// A template saved by the layout designer (its files are Windows-1252) keeps
// its accents when the ticket prints from it; a missing file names itself.
TEST_P(LoadOrderWeighingE2E, ModeloDoEditorComAcentos) {
  QTemporaryDir pasta;
  rel::Relatorio m;
  pescarga::TTicketPesagem::LayoutPadrao(m);
  rel::Controle& rotulo = m.bandas.front()->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("labBalanca"));
  rotulo.texto = QStringLiteral("Balança nº 2");
  rotulo.topo = 0;
  rotulo.esquerda = 600;
  const QString arquivo = pasta.filePath(QStringLiteral("ticket.prt"));
  GravaTextoArquivoLayout(arquivo, rel::EscreveLayout(m));
  pescarga::TTicketPesagem t(*dm);
  t.EscolheModelo(arquivo);
  t.Prepara(NovaPesagem(5));
  rel::SaidaDespejo despejo;
  t.Imprime(despejo);
  EXPECT_TRUE(despejo.resultado.contains(QStringLiteral("Balança nº 2"))) << despejo.resultado.toStdString();

  pescarga::TTicketPesagem semArquivo(*dm);
  semArquivo.EscolheModelo(pasta.filePath(QStringLiteral("nao_existe.prt")));
  try {
    semArquivo.CarregaModelo();
    ADD_FAILURE() << "a missing template was read";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("nao_existe.prt"))) << e.Message().toStdString();
  }
}

// The template choice per user, and "PDES": three texts, a table and a
// column of the catalogue and bound conditions; anything else is an error.
TEST_P(LoadOrderWeighingE2E, ModeloEPDES) {
  {
    pescarga::TTicketPesagem t(*dm);
    t.CarregaConfiguracao();
    EXPECT_TRUE(t.Modelo.isEmpty());
    t.EscolheModelo(QStringLiteral("/tmp/ticket.prt"));
    t.SalvaConfiguracao();
  }
  pescarga::TTicketPesagem t(*dm);
  t.CarregaConfiguracao();
  EXPECT_EQ(t.Modelo, QStringLiteral("/tmp/ticket.prt"));
  EXPECT_FALSE(t.ModeloCarregado);
  auto pdes = [&](QStringList a) {
    QList<expr::Resultado> r;
    for (const QString& s : a) r << expr::Resultado::DeTexto(s);
    return t.PDES(r);
  };
  EXPECT_EQ(pdes({QStringLiteral("PLACA"), QStringLiteral("TGFVEI"), QStringLiteral("CODVEICULO = 3")}).texto,
            QStringLiteral("ABC1234"));
  EXPECT_EQ(
      pdes({QStringLiteral("nomeparc"), QStringLiteral("tgfpar"), QStringLiteral("CODPARC = 8 AND MOTORISTA = 'S'")})
          .texto,
      QStringLiteral("JOAO MOTORISTA"));
  // In a printed ticket; another print's "PDES" stays registered.
  expr::RegistraFuncao(
      {QStringLiteral("PDES"), QString(), QString(), QStringLiteral("999"),
       [](const QList<expr::Resultado>&) { return expr::Resultado::DeTexto(QStringLiteral("outra")); }});
  const qint64 n = NovaPesagem(5);
  pescarga::TTicketPesagem impresso(*dm);
  impresso.Prepara(n);
  rel::Controle& c =
      impresso.Relatorio().bandas.front()->Adiciona(rel::TipoControle::Expressao, QStringLiteral("edtPlacaPDES"));
  c.expressao = QStringLiteral("PDES('PLACA', 'TGFVEI', 'CODVEICULO = 3')");
  c.topo = 0;
  c.esquerda = 400;
  rel::SaidaDespejo despejo;
  impresso.Imprime(despejo);
  EXPECT_TRUE(despejo.resultado.contains(QStringLiteral("1;Titulo;438;38;ABC1234\n")))
      << despejo.resultado.toStdString();
  EXPECT_EQ(expr::Funcao(QStringLiteral("PDES"))->funcao({}).texto, QStringLiteral("outra"));
  expr::RemoveFuncao(QStringLiteral("PDES"));
  for (const QStringList& errado :
       {QStringList{QStringLiteral("PLACA"), QStringLiteral("TGFVEI")},
        QStringList{QStringLiteral("PLACA"), QStringLiteral("TGFVEI"), QStringLiteral("1 = 1 OR 1 = 1")},
        QStringList{QStringLiteral("PLACA"), QStringLiteral("TGFVEI V, TSIUSU"), QStringLiteral("CODVEICULO = 3")},
        QStringList{QStringLiteral("SENHA"), QStringLiteral("TGFVEI"), QStringLiteral("CODVEICULO = 3")}})
    EXPECT_EQ(pdes(errado).tipo, expr::TipoResultado::Erro) << errado.join(QLatin1Char('|')).toStdString();
}

DV_DB_TEST_SUITE(LoadOrderWeighingE2E);

}  // namespace pesagemCargaE2E_test
