// The DANFE of a note (both engines): the checks before printing, the
// printer and copies, the item lines of the first and following pages, the
// variables of the layouts, the control code of a security DANFE and the
// Code 128 set C pattern, against values worked out by hand.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/purchasing/extenso.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/db/MemoryTable.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"
#include "print/codigoBarras.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"
#include "tests/support/LeitorBarras.h"

namespace danfe_test {

using namespace nfetest;

// Widths of one Code 128 symbol as modules ('1' bar, '0' space).
QString Larguras(const char* l) {
  QString r;
  for (int i = 0; l[i]; ++i) r += QString(l[i] - '0', i % 2 == 0 ? QLatin1Char('1') : QLatin1Char('0'));
  return r;
}

TEST(NfeDanfeCodigo, Code128C) {
  // Start C 211232; values 12 (112232) and 34 (131123); check
  // (105 + 12 x 1 + 34 x 2) mod 103 = 82 (121241); stop 2331112.
  EXPECT_EQ(codbar::ModulosCode128C(QStringLiteral("1234")),
            QStringLiteral("11010011100") + QStringLiteral("10110011100") + QStringLiteral("10001011000") +
                QStringLiteral("10010011110") + QStringLiteral("1100011101011"));
  EXPECT_EQ(codbar::ModulosCode128C(QStringLiteral("00")),
            Larguras("211232") + Larguras("212222") + Larguras("222221") + Larguras("2331112"));
  for (const char* ruim : {"", "123", "12a4"}) EXPECT_TRUE(codbar::ModulosCode128C(QString::fromLatin1(ruim)).isEmpty());
}

class NfeDanfe : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    compras::RegistraExtenso();
    Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'S', VALIDADATA = 'N' WHERE CODTIPOPER = 20"));
    Contador(QStringLiteral("VENDA"), 1, 200, {{"SERIE", "1"}, {"IMPNOTA", ""}});
    TDanfeNFe::SaidaDanfe = [this](TdmNFEFiscal&, const QString& impressora, int copias) {
      saidas << QStringLiteral("%1x%2").arg(impressora).arg(copias);
    };
  }
  void TearDown() override {
    TDanfeNFe::SaidaDanfe = nullptr;
    TDanfeNFe::EscolheImpressoraDanfe = nullptr;
    NotaNFeTest::TearDown();
  }
  // An approved note with n items of one line each (and a longer one last).
  void NotaItens(qint64 nuNota, int n, const QVariantMap& extra = {}, const QString& ultima = QString()) {
    QVariantMap c{{"STATUSNFE", "A"}, {"NUMPROTOC", "143260000012345"},
                  {"DHPROTOC", QDateTime(QDate(2026, 12, 2), QTime(9, 8, 7))}, {"VLRNOTA", 15}, {"TIPFRETE", "S"},
                  {"VLRFRETE", 5}};
    c.insert(extra);
    NotaBase(nuNota, c);
    if (!ultima.isEmpty()) Produto(3, {{"DESCRPROD", ultima}, {"CODVOL", "UN"}, {"NCM", "96081000"}, {"ORIGPROD", "0"}});
    for (int i = 1; i <= n; ++i) {
      const int prod = (!ultima.isEmpty() && i == n) ? 3 : 1;
      Item(nuNota, i, prod, 1, 15,
           {{"PRODUTONFE", QString::number(prod)}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0},
            {"CSTIPI", -1}, {"ALIQICMS", 17}});
      Din(nuNota, i, 1, 1, 15, 17, 2.55);
    }
  }
  bool Imprime(qint64 nuNota, QStringList* log = nullptr) {
    QString r;
    return Nfe().ImprimeDANFE(nuNota, log, r);
  }
  QString Var(const char* nome) {
    bool ok = false;
    QString v;
    Nfe().DANFE().DanfeUnknownVariable(QString::fromLatin1(nome), ok, v);
    EXPECT_TRUE(ok) << nome;
    return v;
  }
  QStringList saidas;
  ui::ScopedScript script;
};

TEST_P(NfeDanfe, LinhasDosItensNasPaginas) {
  // 25 one-line items fill the first page of the portrait layout.
  NotaItens(500, 25);
  ASSERT_TRUE(Imprime(500));
  EXPECT_EQ(Nfe().DANFE().memNotaPag1->RecordCount(), 25);
  EXPECT_EQ(Nfe().DANFE().memNotaPag2->RecordCount(), 0);
  EXPECT_TRUE(Nfe().DANFE().Danfe.UmaPagina);
  EXPECT_EQ(Nfe().DANFE().VariaveisDanfe.value(QStringLiteral("VCALCBASEICMS")), QStringLiteral("375,00"));
  // A 26th starts page 2.
  NotaItens(501, 26);
  ASSERT_TRUE(Imprime(501));
  EXPECT_EQ(Nfe().DANFE().memNotaPag1->RecordCount(), 25);
  EXPECT_EQ(Nfe().DANFE().memNotaPag2->RecordCount(), 1);
  EXPECT_FALSE(Nfe().DANFE().Danfe.UmaPagina);
  // The pages are counted across the first page and the following ones.
  {
    rel::SaidaDespejo despejo;
    EXPECT_EQ(Nfe().ImprimeRelatorioDanfe(despejo), 2);
    QStringList folhas;
    for (const QString& l : despejo.resultado.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QString texto = l.section(QLatin1Char(';'), 4);
      if (texto.startsWith(QStringLiteral("FOLHA")) || (texto.startsWith(QLatin1Char('/')) && texto.size() < 4))
        folhas << texto;
    }
    EXPECT_EQ(folhas, (QStringList{QStringLiteral("FOLHA 1"), QStringLiteral("/2"), QStringLiteral("FOLHA 2"),
                                   QStringLiteral("/2")}));
  }
  // An item of three lines meeting one free line: one line with the values
  // on page 1 (no separator), two without values on page 2, the separator
  // under the last.
  NotaItens(502, 25, {}, QStringLiteral("LINHA UM\nLINHA DOIS\nLINHA TRES"));
  ASSERT_TRUE(Imprime(502));
  db::MemoryTable& p1 = *Nfe().DANFE().memNotaPag1;
  db::MemoryTable& p2 = *Nfe().DANFE().memNotaPag2;
  ASSERT_EQ(p1.RecordCount(), 25);
  p1.Last();
  EXPECT_EQ(p1.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("LINHA UM"));
  EXPECT_EQ(p1.FieldByName(QStringLiteral("NUMLINHA")).AsInteger(), 0);
  EXPECT_EQ(p1.FieldByName(QStringLiteral("CODPROD")).AsString(), QStringLiteral("3"));
  EXPECT_EQ(p1.FieldByName(QStringLiteral("QUANTIDADE")).AsString(), QStringLiteral("1,00"));
  EXPECT_DOUBLE_EQ(p1.FieldByName(QStringLiteral("VALORICMS")).AsFloat(), 2.55);
  ASSERT_EQ(p2.RecordCount(), 2);
  p2.First();
  EXPECT_EQ(p2.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("LINHA DOIS"));
  EXPECT_TRUE(p2.FieldByName(QStringLiteral("CODPROD")).AsString().isEmpty());
  EXPECT_EQ(p2.FieldByName(QStringLiteral("NUMLINHA")).AsInteger(), 0);
  p2.Next();
  EXPECT_EQ(p2.FieldByName(QStringLiteral("NUMLINHA")).AsInteger(), 1);
  EXPECT_EQ(p1.FieldByName(QStringLiteral("CST")).AsString(), QStringLiteral("00"));

  // Landscape "A": 11 lines on the first page, and on the following pages
  // the description widens from 78 to 97 characters.
  Exec(QStringLiteral("UPDATE TGFEMP SET TIPODANFE = 'P', LAYOUTDANFE = 'A'"));
  dm->SalvarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_001"), {QStringLiteral("Complemento")});
  const QString a(40, QLatin1Char('A')), b(40, QLatin1Char('B'));
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = :D, COMPLDESC = :C WHERE CODPROD = 2"),
       {{QStringLiteral("D"), {a}}, {QStringLiteral("C"), {b}}});
  NotaItens(503, 11);
  Item(503, 12, 2, 1, 15, {{"PRODUTONFE", "2"}, {"CODVOL", "UN"}, {"CODCFO", 5102}, {"CODTRIB", 0}, {"CSTIPI", -1}});
  Din(503, 12, 1, 1, 15, 17, 2.55);
  NovoModulo();
  ASSERT_TRUE(Imprime(503));
  EXPECT_EQ(Nfe().DANFE().Danfe.Nome, QStringLiteral("DanfePaisagem30"));
  EXPECT_EQ(Nfe().DANFE().memNotaPag1->RecordCount(), 11);
  ASSERT_EQ(Nfe().DANFE().memNotaPag2->RecordCount(), 1);
  Nfe().DANFE().memNotaPag2->First();
  EXPECT_EQ(Nfe().DANFE().memNotaPag2->FieldByName(QStringLiteral("DESCRICAO")).AsString(),
            a + QStringLiteral(" | ") + b + QStringLiteral(" |"));
  // At the first page's width the same text takes two lines.
  EXPECT_EQ(TdmNFEFiscal::QuebraTexto({a + QStringLiteral(" | ") + b + QStringLiteral(" | ")}, 78).size(), 2);
}

// The first page of the DANFE printed at 300 dpi, as a printer lays it on
// paper.
QImage PaginaA300Dpi(TdmNFEFiscal& nfe) {
  rel::Documento documento;
  nfe.ImprimeRelatorioDanfe(documento);
  if (documento.paginas.isEmpty()) return {};
  const double escala = 300.0 / rel::kPixelsPorPolegada;
  const QSize tamanho = documento.paginas.first().tamanho;
  QImage imagem(static_cast<int>(tamanho.width() * escala), static_cast<int>(tamanho.height() * escala),
                QImage::Format_RGB32);
  imagem.fill(Qt::white);
  QPainter p(&imagem);
  p.scale(escala, escala);
  rel::DesenhaPagina(p, documento.paginas.first());
  return imagem;
}

// Each built-in layout printed at 300 dpi: a scanner reads the access key
// from its bar code, and on a security DANFE also the contingency code; the
// stub shows a nine-digit number and its series whole.
TEST_P(NfeDanfe, BarrasLidasPorLeitorEmCadaLeiaute) {
  const struct {
    const char* tipo;
    const char* leiaute;
    const char* nome;
  } casos[] = {{"R", "A", "DanfeRetrato30"},
               {"R", "B", "DanfeRetratoComDesconto30"},
               {"P", "A", "DanfePaisagem30"},
               {"P", "B", "DanfePaisagemComDesconto30"},
               {"P", "D", "DanfePaisagemComDescontoST30"}};
  NotaItens(540, 1, {{"NUMNOTA", 999999999}});
  NotaItens(541, 1, {{"NUMNOTA", 999999999}, {"TPEMISNFE", 2}, {"STATUSNFE", QVariant()}});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("UPDATE TGFEMP SET TIPODANFE = :T, LAYOUTDANFE = :L"),
         {{QStringLiteral("T"), {QString::fromLatin1(c.tipo)}}, {QStringLiteral("L"), {QString::fromLatin1(c.leiaute)}}});
    NovoModulo();
    ASSERT_TRUE(Imprime(540));
    EXPECT_EQ(Nfe().DANFE().Danfe.Nome, QLatin1String(c.nome));
    EXPECT_EQ(dvtest::LeCodigosBarras(PaginaA300Dpi(Nfe())),
              QStringList{QStringLiteral("CODE-128:") + QLatin1String(kChave)});
    rel::Documento documento;
    Nfe().ImprimeRelatorioDanfe(documento);
    ASSERT_FALSE(documento.paginas.isEmpty());
    bool canhoto = false;
    for (const rel::Item& it : documento.paginas.first().itens)
      if (it.controle == QLatin1String("NumeroCanhoto")) {
        canhoto = true;
        EXPECT_EQ(it.texto, U("NF-e Nº 999.999.999 SÉRIE 1"));
        EXPECT_LE(rel::LarguraDoTexto(it.fonte, it.texto), it.area.width());
      }
    EXPECT_TRUE(canhoto);
    ASSERT_TRUE(Imprime(541));
    QStringList lidos = dvtest::LeCodigosBarras(PaginaA300Dpi(Nfe()));
    lidos.sort();
    QStringList esperados{QStringLiteral("CODE-128:") + QLatin1String(kChave),
                          QStringLiteral("CODE-128:") + Var("vCODBARRACONTIGENCIA")};
    esperados.sort();
    EXPECT_EQ(lidos, esperados);
  }
}

TEST_P(NfeDanfe, RecusasImpressoraECopias) {
  // DPEC without its registration: refused with a line; without a memo an
  // occurrence.
  NotaItens(510, 1, {{"TPEMISNFE", 4}, {"STATUSNFE", QVariant()}});
  QStringList log;
  EXPECT_FALSE(Imprime(510, &log));
  EXPECT_EQ(log, QStringList{U("Nota não possui o número do registro da DPEC.")});
  EXPECT_FALSE(Imprime(510));
  ASSERT_EQ(Nfe().memTGFACT->RecordCount(), 1);
  // A denied note and one not approved.
  NotaItens(511, 1, {{"STATUSNFE", "D"}});
  NotaItens(512, 1, {{"STATUSNFE", "E"}});
  log.clear();
  Imprime(511, &log);
  Imprime(512, &log);
  EXPECT_EQ(log, (QStringList{U("Nota DENEGADA não pode ser impressa."), U("Nota não está aprovada.")}));
  // A security DANFE prints without approval or protocol; COPIASDANFE 0
  // prints one, the contingency copies count for it.
  Exec(QStringLiteral("UPDATE TGFEMP SET COPIASDANFE = 0, COPIASDANFECONTING = 2"));
  NotaItens(513, 1, {{"TPEMISNFE", 2}, {"STATUSNFE", QVariant()}, {"NUMPROTOC", QVariant()}});
  NovoModulo();
  EXPECT_TRUE(Imprime(513));
  EXPECT_FALSE(Imprime(999));  // no such note
  NotaItens(514, 1);
  EXPECT_TRUE(Imprime(514));
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("x2"), QStringLiteral("x1")}));
  // "?" asks for the printer; giving up cancels.
  Exec(QStringLiteral("UPDATE TGFNUM SET IMPNOTA = '?'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Imprime(514); }), U("Cancelado a pedido do usuário."));
  TDanfeNFe::EscolheImpressoraDanfe = [](QString& i) {
    i = QStringLiteral("PADRAO");
    return true;
  };
  EXPECT_TRUE(Imprime(514));
  EXPECT_EQ(Nfe().DANFE().ImpressoraDanfe, QStringLiteral("PADRAO"));
  Exec(QStringLiteral("UPDATE TGFNUM SET IMPNOTA = 'LASER9'"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Imprime(514); }),
            U("Impressora \"LASER9\", não está na lista de impressoras instaladas no Windows!"));
}

TEST_P(NfeDanfe, Variaveis) {
  // Twelve titles: all in vFATURA, the first ten in vFATURA01 to 10.
  NotaItens(520, 1);
  for (int i = 1; i <= 12; ++i)
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 7000 + i}, {"NUNOTA", 520}, {"CODEMP", 1}, {"VLRDESDOB", 1.25},
                                      {"RECDESP", 1}, {"CODPARC", 7}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DHMOV", DtHr(2026, 12, 1)}, {"DTVENC", Dt(2027, 1, i)}});
  ASSERT_TRUE(Imprime(520));
  EXPECT_EQ(Var("vFATURA").count(QStringLiteral(" | Dup=")), 12);
  EXPECT_EQ(Var("vFATURA01"), QStringLiteral("000000123-01   01-01-2027   1,25"));
  EXPECT_EQ(Var("vfatura10"), QStringLiteral("000000123-10   10-01-2027   1,25"));
  EXPECT_EQ(Var("vCHAVEACESSO"), QStringLiteral("4326 1211 2223 3300 0181 5500 1000 0001 2310 0000 0071"));
  EXPECT_EQ(Var("vPROTOCOLO"), QStringLiteral("143260000012345 02/12/26 09:08:07"));
  EXPECT_EQ(Var("vDANFESEGURANCA"),
            U("Consulta de autenticidade no portal nacional da NF-e http://www.nfe.fazenda.gov.br/portal ou no site "
              "da Sefaz Autorizadora"));
  EXPECT_EQ(Var("vCNPJ"), QStringLiteral("11.222.333/0001-81"));
  EXPECT_EQ(Var("vCALCVALFRETE"), QStringLiteral("5,00"));
  EXPECT_EQ(Var("vREMCNPJCPF"), QStringLiteral("33.444.555/0001-70"));
  EXPECT_EQ(Var("vNUMERO"), QStringLiteral("123"));
  EXPECT_TRUE(Var("vCODBARRACONTIGENCIA").isEmpty());

  // A security DANFE: the control code, grouped, and no authenticity
  // sentence; an issuer with a CPF; name and trade name; version 110 labels
  // on an entry note; no freight responsibility.
  Exec(QStringLiteral("UPDATE TSIEMP SET CGC = '12345678909'"));
  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 110"));
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2 WHERE CHAVE = 'RAZEMITENTDANFE'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALLIVFIS = 'E' WHERE CODTIPOPER = 20"));
  NotaItens(521, 1, {{"TPEMISNFE", 2}, {"STATUSNFE", QVariant()}, {"TIPFRETE", "N"}});
  NovoModulo();
  ASSERT_TRUE(Imprime(521));
  // 35 (SP) 2, the partner's CNPJ, 15.00 in 14 digits, ICMS base yes (1), ST
  // no (2), day 01, check digit 4 (modulo 11).
  EXPECT_EQ(Nfe().DANFE().CodigoControleContingencia(), QStringLiteral("352334445550001700000000000150012014"));
  EXPECT_EQ(Var("vCODBARRACONTIGENCIA"), QStringLiteral("352334445550001700000000000150012014"));
  EXPECT_EQ(Var("vPROTOCOLO"), QStringLiteral("3523 3444 5550 0017 0000 0000 0001 5001 2014"));
  EXPECT_EQ(Var("vDADOSNFE"), QStringLiteral("DADOS DA NF-e"));
  EXPECT_TRUE(Var("vDANFESEGURANCA").isEmpty());
  EXPECT_EQ(Var("vCNPJ"), QStringLiteral("123.456.789-09"));
  EXPECT_EQ(Var("vRAZAOSOCIAL"), QStringLiteral("ALFA & CIA LTDA/ALFA"));
  EXPECT_EQ(Var("vENTSAITEXTO1"), U("1 - SAÍDA"));
  EXPECT_EQ(Var("vENTSAITEXTO2"), QStringLiteral("2 - ENTRADA"));
  EXPECT_EQ(Var("vENTSAINUM"), QStringLiteral("2"));
  EXPECT_TRUE(Var("vCALCVALFRETE").isEmpty());
  bool ok = true;
  QString v;
  Nfe().DANFE().DanfeUnknownVariable(QStringLiteral("vNAOEXISTE"), ok, v);
  EXPECT_FALSE(ok);

  // The additional information: the note's observation, then the previous
  // ST base of the last item, each followed by the separator.
  ParamLogico("ENVOBSNFE", "S");
  NovoModulo();
  NotaItens(522, 1, {{"OBSERVACAO", "ENTREGAR PELA MANHA"}});
  Exec(QStringLiteral("UPDATE TGFITE SET BASESTANT = 10 WHERE NUNOTA = 522"));
  ASSERT_TRUE(Imprime(522));
  EXPECT_EQ(Var("vINFOCOMPL1"), U("ENTREGAR PELA MANHA | Base ST Operação Anterior 10,00 | "));
}

// The printed page of a one-item DANFE, its texts band by band (the
// positions left out), and the preview written as PDF and opened.
TEST_P(NfeDanfe, PaginaImpressaELeiauteDaEmpresa) {
  TDanfeNFe::SaidaDanfe = nullptr;
  NotaItens(530, 1);
  ASSERT_TRUE(Imprime(530));
  rel::SaidaDespejo despejo;
  Nfe().ImprimeRelatorioDanfe(despejo);
  QStringList textos;
  for (const QString& l : despejo.resultado.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList p = l.split(QLatin1Char(';'));
    if (p.size() >= 5 && !p.mid(4).join(QLatin1Char(';')).isEmpty())
      textos << p.at(0) + QLatin1Char(';') + p.at(1) + QLatin1Char(';') + p.mid(4).join(QLatin1Char(';'));
  }
  QFile golden(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("danfe/pagina_uma_nota.txt")));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(textos.join(QLatin1Char('\n')).toStdString(),
            QString::fromUtf8(golden.readAll()).trimmed().toStdString());
  // The first page drawn, for a look.
  rel::Documento documento;
  Nfe().ImprimeRelatorioDanfe(documento);
  ASSERT_FALSE(documento.paginas.isEmpty());
  QImage imagem(Nfe().DANFE().RelatorioDanfe.first()->TamanhoPagina(), QImage::Format_RGB32);
  imagem.fill(Qt::white);
  {
    QPainter p(&imagem);
    rel::DesenhaPagina(p, documento.paginas.first());
  }
  dvtest::Foto(QPixmap::fromImage(imagem), QStringLiteral("danfe_pagina1.png"));
  // The item columns' titles do not run into each other.
  QList<const rel::Item*> titulos;
  for (const rel::Item& it : documento.paginas.first().itens)
    if (it.controle.startsWith(QLatin1String("Coluna"))) titulos << &it;
  std::sort(titulos.begin(), titulos.end(), [](const rel::Item* a, const rel::Item* b) { return a->area.x() < b->area.x(); });
  ASSERT_GT(titulos.size(), 10);
  for (qsizetype i = 0; i + 1 < titulos.size(); ++i)
    EXPECT_LE(titulos[i]->area.x() + rel::LarguraDoTexto(titulos[i]->fonte, titulos[i]->texto), titulos[i + 1]->area.x())
        << titulos[i]->texto.toStdString();
  // The item's texts stand on their row: their baseline above the line
  // under it, not on it (where they read as underlined).
  int separador = -1;
  for (const rel::Item& it : documento.paginas.first().itens)
    if (it.controle.startsWith(QLatin1String("ShapeDet"))) separador = it.area.center().y();
  ASSERT_GE(separador, 0);
  for (const rel::Item& it : documento.paginas.first().itens)
    if (it.controle.startsWith(QLatin1String("det")) && !it.texto.isEmpty())
      EXPECT_LT(it.area.y() + QFontMetrics(rel::FonteQt(it.fonte)).ascent(), separador) << it.texto.toStdString();
  ASSERT_EQ(script.script.openedDocuments.size(), 1);
  EXPECT_TRUE(script.script.openedDocuments.first().endsWith(QStringLiteral("DANFE_530.pdf")));
  EXPECT_GT(QFileInfo(script.script.openedDocuments.first()).size(), 1000);

  // The company's layout file in the stored form; any other text refused.
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("danfe.txt"));
  auto grava = [&](const QString& texto) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto.toUtf8());
  };
  Insere(QStringLiteral("TGFMON"), {{"CODMODNF", 77}, {"CAMINHO", arquivo}});
  Exec(QStringLiteral("UPDATE TGFEMP SET CODMODDANFE = 77"));
  NovoModulo();
  grava(TDanfeNFe::TextoLeiauteDanfe(QStringLiteral("DanfePaisagem30"))
            .replace(QStringLiteral("QtdLinhasFolha1 = 11"), QStringLiteral("QtdLinhasFolha1 = 3")));
  NotaItens(531, 4);
  TDanfeNFe::SaidaDanfe = [](TdmNFEFiscal&, const QString&, int) {};
  ASSERT_TRUE(Imprime(531));
  EXPECT_EQ(Nfe().DANFE().memNotaPag1->RecordCount(), 3);
  EXPECT_EQ(Nfe().DANFE().memNotaPag2->RecordCount(), 1);
  grava(QStringLiteral("<html><body>DANFE</body></html>"));
  EXPECT_TRUE(dvtest::MensagemDe([&] { Imprime(531); })
                  .startsWith(U("Modelo do DANFE \"") + arquivo + U("\" nas preferências da empresa.\n\rNão foi "
                                                                    "possível carregar esse arquivo.\n\rMotivo: ")));
  grava(TDanfeNFe::TextoLeiauteDanfe(QStringLiteral("DanfeRetrato30"))
            .replace(QStringLiteral("TamDescrProduto = 41"), QStringLiteral("TamDescrProduto = 0")));
  EXPECT_EQ(dvtest::MensagemDe([&] { Imprime(531); }),
            U("Não foi possível encontrar a variável \"TamDescrProduto\" no modelo do DANFE!"));
}

// The recipient of a transfer to a group company, and of an integration
// TOP (the issuer's name and CNPJ with the partner's address).
TEST_P(NfeDanfe, DestinatarioEmpresaDoGrupoEIntegracao) {
  for (const char* t : {"TSIEMP", "TGFEMP"}) {
    QVariantMap e = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM %1 WHERE CODEMP = 1").arg(QLatin1String(t)));
    e.insert(QStringLiteral("CODEMP"), 2);
    if (QLatin1String(t) == QLatin1String("TSIEMP")) {
      e.insert(QStringLiteral("CGC"), QStringLiteral("22333444000155"));
      e.insert(QStringLiteral("RAZAOSOCIAL"), QStringLiteral("ALFA FILIAL LTDA"));
    }
    Insere(QString::fromLatin1(t), e);
  }
  NotaItens(550, 1, {{"TIPMOV", "T"}, {"CODPARC", 0}, {"CODEMPNEGOC", 2}});
  ASSERT_TRUE(Imprime(550));
  EXPECT_EQ(Var("vDESTCODIGO"), QStringLiteral("2"));
  EXPECT_EQ(Var("vDESTRAZAOSOCIAL"), QStringLiteral("ALFA FILIAL LTDA"));
  EXPECT_EQ(Var("vREMCNPJCPF"), QStringLiteral("22.333.444/0001-55"));
  EXPECT_EQ(Var("vREMENDERECO"), QStringLiteral("R DA PRAIA N. 10"));
  EXPECT_EQ(Var("vREMUF"), QStringLiteral("RS"));
  EXPECT_TRUE(Var("VDESTNOMEREG").isEmpty());

  ParamTexto(QStringLiteral("TOPNFEINTEGR"), QStringLiteral("20"));
  NovoModulo();
  NotaItens(551, 1);
  ASSERT_TRUE(Imprime(551));
  EXPECT_EQ(Var("vDESTRAZAOSOCIAL"), QStringLiteral("ALFA & CIA LTDA"));
  EXPECT_EQ(Var("vREMCNPJCPF"), QStringLiteral("11.222.333/0001-81"));
  EXPECT_EQ(Var("vREMENDERECO"), QStringLiteral("AV PAULISTA N. 500, SALA 2"));
  EXPECT_EQ(Var("vDESTCODIGO"), QStringLiteral("7"));
}

// Layout "C" shows the discount in the IPI columns of both pages.
TEST_P(NfeDanfe, LeiauteComDescontoNasColunasDoIPI) {
  Exec(QStringLiteral("UPDATE TGFEMP SET LAYOUTDANFE = 'C'"));
  NotaItens(540, 26);
  // A product code over 10 characters prints the code columns small.
  Exec(QStringLiteral("UPDATE TGFITE SET PRODUTONFE = 'ABCDEFGHIJK' WHERE NUNOTA = 540 AND SEQUENCIA = 3"));
  ASSERT_TRUE(Imprime(540));
  ASSERT_EQ(Nfe().DANFE().RelatorioDanfe.size(), 2);
  for (const auto& r : Nfe().DANFE().RelatorioDanfe) {
    const QString n = r->nome.right(1);
    ASSERT_NE(r->ProcuraControle(QStringLiteral("det") + n + QStringLiteral("VALORIPI")), nullptr);
    EXPECT_EQ(r->ProcuraControle(QStringLiteral("det") + n + QStringLiteral("VALORIPI"))->campo, QStringLiteral("VLRDESC"));
    EXPECT_EQ(r->ProcuraControle(QStringLiteral("det") + n + QStringLiteral("ALIQIPI"))->campo, QStringLiteral("PERCDESC"));
    EXPECT_EQ(r->ProcuraControle(QStringLiteral("Coluna12"))->texto, QStringLiteral("V.DESCONTO"));
    EXPECT_LT(r->ProcuraControle(QStringLiteral("det") + n + QStringLiteral("CODPROD"))->fonte.pixels, 9);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeDanfe, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace danfe_test
