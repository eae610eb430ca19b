// The driver core: names per brand, status bytes, item texts, blocks of
// report lines, answers read into counters and totals, the network reply and
// the refusals that keep wrong data away from the printer.
#include <QFile>

#include "platform/os/Codec.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;
using dvtest::Utf8;

namespace {


// Adds nothing to the shared fixture. The tests below take from it the simulated printer `sim`,
// the recorded message boxes `telas`, the recorded waits `sonos` and `Cria`, which builds the
// driver.
class EcfDriver : public dvtest::EcfTeste {};

// Plain TEST, since the name is worked out by a static function and needs no driver. The brand
// adds a prefix (1, 2, 4), a suffix (5) or nothing (6), while names that already start with DLLG2_
// must come back untouched whatever the brand.
TEST(EcfDriverNomes, DecoracaoPorMarca) {
  struct Caso {
    const char* nome;
    int marca;
    const char* decorado;
  } casos[] = {{"AbrePortaSerial", 1, "Bematech_FI_AbrePortaSerial"},
               {"AbrePortaSerial", 2, "Elgin_AbrePortaSerial"},
               {"AbrePortaSerial", 4, "ECF_AbrePortaSerial"},
               {"AbrePortaSerial", 5, "AbrePortaSerial_ECF_Daruma"},
               {"AbrePortaSerial", 6, "AbrePortaSerial"},
               {"DLLG2_IniciaDriver", 1, "DLLG2_IniciaDriver"},
               {"DLLG2_IniciaDriver", 5, "DLLG2_IniciaDriver"},
               {"DLLG2_IniciaDriver", 6, "DLLG2_IniciaDriver"}};
  for (const Caso& c : casos)
    EXPECT_EQ(TEcf::DecoraNomeMarca(QString::fromLatin1(c.nome), c.marca), QString::fromLatin1(c.decorado))
        << c.nome << " " << c.marca;
}

// The message carries the decorated name, so the brand's prefix is applied before the lookup. The
// unchanged call count shows that nothing reached the printer's library.
TEST_F(EcfDriver, FuncaoAusenteNaBiblioteca) {
  auto ecf = Cria();
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_EQ(MensagemDe([&] { ecf->ChamaDLL(QStringLiteral("FuncaoInexistente"), {}); }),
            Utf8("Função Bematech_FI_FuncaoInexistente não encontrada na BEMAFI32.DLL."));
  EXPECT_EQ(sim.Chamadas.size(), antes);
}

// Sets the three status values by hand and checks which of three outcomes VerificaStatus picks: a
// raised error, a notice box or silence. In the first case 0x80 is bit 7, end of paper: it raises
// the communication error alone, and bit 5 and the ST2 bit go unreported. 0x42 is bits 6 and 1,
// and bit 6 is listed only while NotificaPoucoPapel is set. ST2 bit 4 turns the whole text, the
// ST1 part included, from a notice into an error.
TEST_F(EcfDriver, BytesDeStatus) {
  auto ecf = Cria();
  struct Caso {
    int st1, st2, st3;
    bool poucoPapel;
    const char* levanta;   // raised text (empty: none)
    const char* mostrado;  // text of the notice box (empty: none)
    bool comunicacao;
  } casos[] = {
      {0x80 | 0x20, 0x01, 0, true, "BIT 7 - Fim de Papel", "", true},
      {0x42, 0, 0, false, "", "ST1:\n\nBIT 1 - Cupom Aberto\n\n\n\n", false},
      {0x42, 0, 0, true, "", "ST1:\n\nBIT 6 - Pouco Papel\nBIT 1 - Cupom Aberto\n\n\n\n", false},
      {0, 0x40, 0, true, "", "\n\nST2:\n\nBIT 6 - Memória Fiscal Lotada\n\n", false},
      {0x02, 0x10, 0, true, "ST1:\n\nBIT 1 - Cupom Aberto\n\nST2:\n\nBIT 4 - Alíquota não programada\n\n", "", false},
      {0, 0, 113, true, "", "\n\n\n\nPARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO", false},
      {0, 0, 0, true, "", "", false},
  };
  // One driver serves all the cases, so every status value and the paper option are set again in
  // each round.
  for (const Caso& c : casos) {
    ecf->StatusST1 = c.st1;
    ecf->StatusST2 = c.st2;
    ecf->StatusST3 = c.st3;
    ecf->NotificaPoucoPapel = c.poucoPapel;
    // Without this, Last() would still return the box of an earlier case when the current one
    // shows none.
    telas.script.shown.clear();
    QString levantado;
    bool comunicacao = false;
    try {
      // The communication error is caught ahead of the general Exception, so that the flag tells
      // the two kinds apart.
      ecf->VerificaStatus();
    } catch (const EComunicationErrorEcf& e) {
      levantado = e.Message();
      comunicacao = true;
    } catch (const Exception& e) {
      levantado = e.Message();
    }
    EXPECT_EQ(levantado, Utf8(c.levanta)) << c.st1 << "/" << c.st2;
    EXPECT_EQ(comunicacao, c.comunicacao);
    // A null QString equals an empty one in Qt, so an empty expected text means that no box may
    // appear.
    EXPECT_EQ(telas.script.shown.empty() ? QString() : telas.script.Last().text, Utf8(c.mostrado)) << c.st1 << "/" << c.st2;
    if (!telas.script.shown.empty()) EXPECT_EQ(telas.script.Last().caption, Utf8("Atenção"));
  }
}

// Checks the texts that VendeItem sends to the library. Prices and quantities go in thousandths
// and adjustments in cents: 3.456 becomes 3460 when rounded to two decimals first, or 3456 when
// three are allowed; 1.5 units become 1500; an adjustment of 1.5 becomes 150, in the surcharge or
// the discount text according to Desconto.
TEST_F(EcfDriver, TextosDoItem) {
  // The place in this list, counted from 01, is the tax code expected: 18 % finds T1800 at 02, and
  // 5 % on a service finds S0500 at 03. The cases with tax types 1 to 3 send letters instead, so
  // their zero rate is accepted.
  sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800"), QStringLiteral("S0500")};
  auto ecf = Cria();
  auto dec = [](const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); };
  struct Caso {
    const char* aliquota;
    int tipo;
    bool servico;
    const char* quantidade;
    const char* preco;
    int tresCasas;
    const char* ajuste;
    bool desconto;
    const char* unidade;
    // tax, price, quantity, surcharge, discount, unit
    const char* esperado[6];
  } casos[] = {
      {"18", 0, false, "2", "3.456", 0, "0", true, "", {"02", "3460", "2000", "0", "0", "UN"}},
      {"18", 0, false, "2", "3.456", 1, "0", true, "", {"02", "3456", "2000", "0", "0", "UN"}},
      {"5", 0, true, "1.5", "12.5", 0, "0", true, "kg", {"03", "12500", "1500", "0", "0", "KG"}},
      {"0", 1, true, "1", "1", 0, "1.5", false, "m", {"SI", "1000", "1000", "150", "0", " M"}},
      {"0", 3, false, "1", "1", 0, "0.1", true, "un", {"NN", "1000", "1000", "0", "10", "UN"}},
      {"0", 2, false, "9999", "1", 0, "0", true, "PC", {"FF", "1000", "9999000", "0", "0", "PC"}},
  };
  for (const Caso& c : casos) {
    TEcfItem item;
    item.Codigo = QStringLiteral("10");
    item.Descricao = QStringLiteral("PRODUTO");
    item.Aliquota = dec(c.aliquota);
    item.TipoTributacao = static_cast<quint8>(c.tipo);
    item.ServicoISS = c.servico;
    item.Quantidade = dec(c.quantidade);
    item.ValorUnitario = dec(c.preco);
    item.PrecoTresDecimais = static_cast<quint8>(c.tresCasas);
    item.ValorAjuste = dec(c.ajuste);
    item.Desconto = c.desconto;
    item.Unidade = QString::fromLatin1(c.unidade);
    ecf->VendeItem(item);
    // The texts are picked by position in the library call, so a change in its argument order
    // breaks these indices. Position 7 is skipped and not compared.
    const QStringList t = Ultima(QStringLiteral("Bematech_FI_VendeItemDepartamento"))->textos;
    EXPECT_EQ((QStringList{t[2], t[3], t[4], t[5], t[6], t[8]}),
              (QStringList{QString::fromLatin1(c.esperado[0]), QString::fromLatin1(c.esperado[1]),
                           QString::fromLatin1(c.esperado[2]), QString::fromLatin1(c.esperado[3]),
                           QString::fromLatin1(c.esperado[4]), QString::fromLatin1(c.esperado[5])}))
        << c.quantidade << " " << c.preco << " " << c.unidade;
    // VendeItem also writes the normalised unit back into the caller's item: upper case, two
    // characters, padded on the left ("m" gives " M"), and UN when empty.
    EXPECT_EQ(item.Unidade, QString::fromLatin1(c.esperado[5]));
  }
}

// Each case spoils one property of an item that is otherwise valid, so the message can come only
// from that property.
TEST_F(EcfDriver, ItemRecusadoAntesDaImpressora) {
  auto ecf = Cria();
  // A fresh valid item for every case; the changes of one case must not leak into the next.
  auto base = [] {
    TEcfItem i;
    i.Codigo = QStringLiteral("10");
    i.Descricao = QStringLiteral("PRODUTO");
    i.Aliquota = num::Decimal::Inteiro(18);
    i.Quantidade = num::Decimal::Inteiro(1);
    i.ValorUnitario = num::Decimal::Inteiro(1);
    return i;
  };
  // The limits are tried just past the edge: a code of 49 characters against 48, and a quantity of
  // 9999.001 where TextosDoItem sells 9999. The rate of 7 % is well formed but missing from the
  // printer's table, which is why its message names T0700.
  struct Caso {
    std::function<void(TEcfItem&)> muda;
    const char* texto;
  } casos[] = {
      {[](TEcfItem& i) { i.Codigo.clear(); }, "Código do item deve ser informado"},
      {[](TEcfItem& i) { i.Codigo = QString(49, u'1'); },
       "Tamanho máximo para código do produto excedido.\r\nO limite é 48 caracteres."},
      {[](TEcfItem& i) { i.Descricao = i.Codigo; }, "Código e Descrição do produto não podem ser iguais."},
      {[](TEcfItem& i) { i.Aliquota = {}; }, "Alíquota deve ser informada"},
      {[](TEcfItem& i) { i.Quantidade = *num::Decimal::DeTexto(QStringLiteral("9999.001")); },
       "Quantidade do item não pode ser maior que 9.999"},
      {[](TEcfItem& i) { i.Aliquota = num::Decimal::Inteiro(7); }, "Alíquota T0700 não cadastrada no ECF."},
      {[](TEcfItem& i) { i.Quantidade = num::Decimal::Inteiro(-1); }, "Quantidade do item não pode ser negativa."},
      {[](TEcfItem& i) { i.ValorUnitario = num::Decimal::Inteiro(-2); }, "Valor do item não pode ser negativo."},
      {[](TEcfItem& i) { i.ValorAjuste = num::Decimal::Inteiro(-1); },
       "Valor do acréscimo ou desconto do item não pode ser negativo."},
  };
  for (const Caso& c : casos) {
    TEcfItem item = base();
    c.muda(item);
    const qsizetype antes = sim.Chamadas.size();
    EXPECT_EQ(MensagemDe([&] { ecf->VendeItem(item); }), Utf8(c.texto));
    // Only the sale itself must be absent. Other calls made while the item is being checked are
    // allowed.
    EXPECT_FALSE(Chamadas(antes).contains(QStringLiteral("Bematech_FI_VendeItemDepartamento"))) << c.texto;
  }
}

// The same 7 % that the previous test sees refused can be sold once programmed, so the driver's
// view of the rate table has to follow the programming without a new driver being created.
TEST_F(EcfDriver, AliquotaProgramadaPodeSerVendida) {
  auto ecf = Cria();
  ecf->ProgramaAliquota(QStringLiteral("0700"), 0);
  TEcfItem item;
  item.Codigo = QStringLiteral("10");
  item.Descricao = QStringLiteral("PRODUTO");
  item.Aliquota = num::Decimal::Inteiro(7);
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(1);
  ecf->VendeItem(item);
  // The new rate takes the third place in the table, hence code 03.
  EXPECT_EQ(Ultima(QStringLiteral("Bematech_FI_VendeItemDepartamento"))->textos[2], QStringLiteral("03"));
  // Programming a rate the table holds sends nothing.
  const qsizetype antes = sim.Chamadas.size();
  ecf->ProgramaAliquota(QStringLiteral("1800"), 0);
  EXPECT_EQ(sim.Chamadas.size(), antes);
}

// The first line is sent alone and the following ones in groups of three, so seven lines make
// calls of 1, 3 and 3 lines. Each line is padded to 48 columns, which lets the lines of a block be
// joined without separators.
TEST_F(EcfDriver, RelatorioEmBlocos) {
  auto ecf = Cria();
  QStringList linhas{QStringLiteral("1"), QStringLiteral("2"), QString(), QStringLiteral("4"),
                     QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_TRUE(ecf->RelatorioGerencial(linhas));
  QStringList blocos;
  // Starts at the count taken before the report and keeps only the report calls, as others may lie
  // between them.
  for (qsizetype i = antes; i < sim.Chamadas.size(); ++i)
    if (sim.Chamadas[i].funcao == u"Bematech_FI_RelatorioGerencial") blocos << sim.Chamadas[i].textos[0];
  auto l = [](const char* t) { return QString::fromLatin1(t).leftJustified(48, u' '); };
  EXPECT_EQ(blocos, (QStringList{l("1"), l("2") + l(" ") + l("4"), l("5") + l("6") + l("7")}));
  // The empty line is replaced by a space in the caller's own list, not just in what is sent.
  EXPECT_EQ(linhas[2], QStringLiteral(" "));
  QStringList vazio;
  EXPECT_EQ(MensagemDe([&] { ecf->RelatorioGerencial(vazio); }), Utf8("Relatório vazio"));
  EXPECT_EQ(MensagemDe([&] { ecf->UsaComprovanteVinculado(vazio); }), Utf8("Comprovante vazio"));
}

// The simulated printer is loaded with known figures, and each getter must turn the library's
// answer into the right type and scale.
TEST_F(EcfDriver, RespostasEmContadoresETotais) {
  sim.COO = 123;
  sim.CRZ = 7;
  sim.GrandeTotal = *num::Decimal::DeTexto(QStringLiteral("98765.43"));
  sim.TotalSuprimento = num::Decimal::Inteiro(50);
  sim.TotalSangria = num::Decimal::Inteiro(30);
  sim.Troco = *num::Decimal::DeTexto(QStringLiteral("4.50"));
  // The first payment form is the cash one: its 250.25 is what TotalDinheiro returns below.
  sim.Formas[0].valor = *num::Decimal::DeTexto(QStringLiteral("250.25"));
  sim.ReducaoZHoje = true;
  sim.PodeCancelar = true;
  auto ecf = Cria();
  auto dec = [](const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); };
  EXPECT_EQ(ecf->NumeroCupom(), QStringLiteral("000123"));
  EXPECT_EQ(ecf->ContadorCupomFiscal(), QStringLiteral("0"));  // no detail-tape memory: not asked
  EXPECT_EQ(ecf->NumeroReducoes(), 7);
  EXPECT_EQ(ecf->GrandeTotal(), dec("98765.43"));
  // The raw text is the same total in cents, filled with zeros to 18 digits: 98765.43 becomes
  // 9876543 after eleven zeros.
  EXPECT_EQ(ecf->GrandeTotalTexto(), QStringLiteral("000000000009876543"));
  EXPECT_EQ(ecf->TotalSuprimento(), dec("50"));
  EXPECT_EQ(ecf->TotalSangria(), dec("30"));
  EXPECT_EQ(ecf->TotalTroco(), dec("4.5"));
  EXPECT_EQ(ecf->TotalDinheiro(), dec("250.25"));
  // 50 + (250.25 - 50) - 30 - 4.50
  EXPECT_EQ(ecf->SaldoDinheiro(), dec("215.75"));
  // Flag 3 answers to the Z reduction already done today, set above through ReducaoZHoje.
  EXPECT_TRUE(ecf->FlagFiscal(3));
  EXPECT_TRUE(ecf->FlagFiscal(4));  // bit 5: the last coupon may be cancelled
  EXPECT_FALSE(ecf->FlagFiscal(0));
  EXPECT_FALSE(ecf->FlagFiscal(9));
  EXPECT_EQ(ecf->DataHoraImpressora(), QDateTime(QDate(2024, 2, 1), QTime(10, 30)));
  // Without a change entry in the answer there was no change.
  sim.InformaTroco = false;
  EXPECT_EQ(ecf->TotalTroco(), num::Decimal());
  // With the change of 4.50 gone, the balance rises from 215.75 to 220.25.
  EXPECT_EQ(ecf->SaldoDinheiro(), dec("220.25"));
  // The text is read as day, month and two-digit year. In 123456 the month would be 34, so an
  // invalid date comes back instead of an error, while 24 is read as 2024.
  EXPECT_EQ(TEcf::LeDataCurta(QStringLiteral("123456")), QDate());
  EXPECT_EQ(TEcf::LeDataCurta(QStringLiteral("010224")), QDate(2024, 2, 1));
}

// Names are trimmed and put in upper case, blank entries are dropped, and a repeated name is
// ignored: the later DINHEIRO marked 1 does not override the first one marked 0. Both lists must
// stay in step, as an index in one refers to the same form in the other.
TEST_F(EcfDriver, TabelaDeFormasDePagamento) {
  auto ecf = Cria();
  // One entry is 46 characters: a name of 16, 28 zeros, the TEF mark and a comma. The fixed width
  // is what lets a blank name be told apart.
  auto entrada = [](const char* nome, char tef) {
    return QString::fromLatin1(nome).leftJustified(16, u' ') + QString(28, u'0') + QLatin1Char(tef) + u',';
  };
  QString texto = entrada("Dinheiro", '0') + entrada("", '1') + entrada("Cartao", '1') + entrada("DINHEIRO", '1');
  ecf->CarregaFormasPagamento(texto);
  EXPECT_EQ(ecf->FormasPagamento, (QStringList{QStringLiteral("DINHEIRO"), QStringLiteral("CARTAO")}));
  EXPECT_EQ(ecf->FormasPagamentoTEF, (QStringList{QStringLiteral("N"), QStringLiteral("S")}));
}

// Network mode has to be set before Cria, because the driver waits for the reply file while it is
// being created; the error therefore comes out of Cria itself.
TEST_F(EcfDriver, RespostaDeRedeQueNuncaChega) {
  Ini(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), QStringLiteral("2"));
  EXPECT_EQ(MensagemDe([&] { Cria(); }), Utf8("Arquivo RETORNO.TXT não foi encontrado."));
  // The waits are recorded by the fixture, so the count pins how long the driver insists before
  // giving up: 31 waits of 1000 each.
  EXPECT_EQ(sonos, QList<int>(31, 1000));
  // Network mode writes the setting back as 1.
  EXPECT_EQ(os::IniFile(QDir(Sistema()).filePath(QStringLiteral("BEMAFI32.INI")))
                .ReadString(QStringLiteral("Sistema"), QStringLiteral("ConfigRede"), QString()),
            QStringLiteral("1"));
}

// The search first fails and names the system folder, then succeeds once a file of that name
// exists there. Its content is not checked at this stage.
TEST_F(EcfDriver, BibliotecaPeloCaminhoAbsoluto) {
  EXPECT_EQ(MensagemDe([&] {
              dispositivos::LocalizaBibliotecaFornecedor(QStringLiteral("BEMAFI32.DLL"), Programa(), Sistema());
            }),
            Utf8("Não encontrado o arquivo BEMAFI32.DLL no diretório ") + Sistema() + u'.');
  // An empty file is enough: it satisfies the search and is still certain to fail when loaded as a
  // library.
  QFile f(QDir(Sistema()).filePath(QStringLiteral("BEMAFI32.DLL")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(dispositivos::LocalizaBibliotecaFornecedor(QStringLiteral("BEMAFI32.DLL"), Programa(), Sistema()),
            QFileInfo(f).absoluteFilePath());
  // A file that is no library is refused when loaded, by its path.
  EXPECT_TRUE(MensagemDe([&] {
                // Only the start of the message is compared, since what follows "Erro: " depends
                // on the system's loader.
                dispositivos::TBibliotecaNativa(QFileInfo(f).absoluteFilePath(), {});
              }).startsWith(Utf8("Não foi possível carregar a BEMAFI32.DLL.\nErro: ")));
}

// The remote folder exists but nobody answers in it, so the request is written, the driver waits
// and then gives up.
TEST_F(EcfDriver, MFDRemotaQueNaoResponde) {
  auto ecf = Cria();
  QTemporaryDir remoto;
  ecf->PathMFDRemoto = remoto.path();
  // A leftover from an earlier download. It must be gone after the failure, or the old period
  // could be taken for the one just asked for.
  os::WriteTextLines(ecf->PastaComandos + QStringLiteral("DOWNLOAD.MFD"), {QStringLiteral("periodo antigo")});
  EXPECT_TRUE(MensagemDe([&] { ecf->DownloadMFDPorData(QDate(2024, 1, 1), QDate(2024, 1, 31)); })
                  .startsWith(Utf8("O serviço de download da MFD não respondeu")));
  EXPECT_EQ(sonos, QList<int>(100, 5000));
  EXPECT_FALSE(QFile::exists(ecf->PastaComandos + QStringLiteral("DOWNLOAD.MFD")));
  // The request stays in the remote folder: the first and last day, one per line, as dd/mm/yyyy.
  EXPECT_EQ(os::ReadTextLines(remoto.filePath(QStringLiteral("GerarMFD.txt"))),
            (QStringList{QStringLiteral("01/01/2024"), QStringLiteral("31/01/2024")}));
}

// Two calls fill the same record, so totals accumulate from line to line. The two CT= amounts of
// the first line yield a single CANC entry of 12.34; in the second line the text before the marker
// becomes the name, and the spaces before the amount are skipped.
TEST_F(EcfDriver, TotaisDeUmaLeituraZ) {
  auto ecf = Cria();
  // The markers are set by hand so that the parsing can be tried without depending on a brand's
  // own report layout.
  ecf->MarcadorCancelamento = QStringLiteral("CT=");
  ecf->MarcadorAliquota = QStringLiteral("%=");
  TRegistroZ z;
  ecf->CarregaTotaisZ(QStringLiteral("CT=0,00 CT=12,34"), z);
  ecf->CarregaTotaisZ(QStringLiteral("T1800%=  1234,56"), z);
  ASSERT_EQ(z.Totalizadores.size(), 2u);
  EXPECT_EQ(z.Totalizadores[0].Nome, QStringLiteral("CANC"));
  EXPECT_EQ(z.Totalizadores[0].Valor, *num::Decimal::DeTexto(QStringLiteral("12.34")));
  EXPECT_EQ(z.Totalizadores[1].Nome, QStringLiteral("T1800"));
  EXPECT_EQ(z.Totalizadores[1].Valor, *num::Decimal::DeTexto(QStringLiteral("1234.56")));
}

TEST_F(EcfDriver, PagamentosETotalizadores) {
  auto ecf = Cria();
  EXPECT_EQ(ecf->NomeiaTotalizadorNaoFiscal(QStringLiteral("pagamento")), 0);
  EXPECT_EQ(ecf->NomeiaTotalizadorNaoFiscal(QStringLiteral("CREDIARIO")), 5);
  EXPECT_EQ(sim.TotalizadoresNaoFiscais.last(), QStringLiteral("CREDIARIO"));
  // Twenty characters, one more than the limit of 19.
  EXPECT_EQ(MensagemDe([&] { ecf->NomeiaTotalizadorNaoFiscal(QString(20, u'X')); }),
            Utf8("A descrição do tipo de título para recebimento\r\nTEF deve conter no máximo 19 caracteres."));
  // A payment that fails stops the loop; the earlier one stays stamped.
  TEcfPagamentos pagamentos;
  // A valid payment followed by one of zero, to show where the loop stops.
  for (const char* v : {"10", "0"}) {
    auto p = std::make_unique<TEcfPagamento>();
    p->Descricao = QStringLiteral("Dinheiro");
    p->Valor = *num::Decimal::DeTexto(QString::fromLatin1(v));
    pagamentos.Adiciona(std::move(p));
  }
  EXPECT_EQ(MensagemDe([&] { ecf->EfetuaPagamentos(pagamentos); }),
            Utf8("O valor pago da forma de pagamento deve ser maior que ZERO."));
  // The stamp is the simulated printer's day. The refused payment keeps its null date, which is
  // how a caller can tell which ones went through.
  EXPECT_EQ(pagamentos.Pagamento(0).Data, QDate(2024, 2, 1));
  EXPECT_EQ(pagamentos.Pagamento(1).Data, QDate());
  // A code that is only a notice elsewhere stops a payment.
  sim.Programa(QStringLiteral("EfetuaFormaPagamento"), -24);
  TEcfPagamentos um;
  auto p = std::make_unique<TEcfPagamento>();
  p->Descricao = QStringLiteral("Vale");
  p->Valor = num::Decimal::Inteiro(1);
  um.Adiciona(std::move(p));
  EXPECT_EQ(MensagemDe([&] { ecf->EfetuaPagamentos(um); }), Utf8("Forma de pagamento não programada."));
  // The COO is still 0 because the refusal comes before the payment is stamped.
  EXPECT_EQ(um.Pagamento(0).COO, 0);
}

}  // namespace
