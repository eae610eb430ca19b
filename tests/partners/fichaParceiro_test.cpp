// The partner card and its registration sheet: the card's dispatch table
// (what each button does with an empty code, which buttons have a sheet),
// sheets created once and reloaded when the code changes, print and
// preview, the user's access letters in every host, the branch tree with a
// head office that names itself, and the sheet's address texts. Both
// engines.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "base/DmTSI.h"
#include "base/f1DBSD.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Catalogue.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/fraWeb.h"
#include "base/frmPesq.h"
#include "platform/Exception.h"
#include "platform/Erros.h"
#include "platform/db/MemoryTable.h"
#include "base/security/modeloMenu.h"
#include "commercial/partners/frmFCParceiro.h"
#include "commercial/partners/frmFichaParceiro.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class PartnerCard : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraFolhaCadastro();
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'CAMPINAS  ', 35)");
    Exec("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (20, 'DAS FLORES', 'RUA')");
    Exec("INSERT INTO TSIBAI (CODBAI, NOMEBAI) VALUES (30, 'CENTRO')");
    Parceiro(1, "MATRIZ", "CODPARCMATRIZ = 1, CODEND = 20, NUMEND = '12', CODBAI = 30, CODCID = 10, CEP = '13000000',"
                          " TIPPESSOA = 'J', CGC_CPF = '12345678000195', TELEFONE = '1932321000', RETEMINSS = 'S',"
                          " TEMIPI = 'S', FORNECEDOR = 'S', CLIENTE = 'S'");
    Parceiro(2, "FILIAL A", "CODPARCMATRIZ = 1, CLIENTE = 'N', FORNECEDOR = 'S'");
    Parceiro(3, "FILIAL B", "CODPARCMATRIZ = 2, CLIENTE = 'N', FORNECEDOR = 'N'");
    Parceiro(4, "FILIAL C", "CODPARCMATRIZ = 3, CLIENTE = 'N', FORNECEDOR = 'N', TIPPESSOA = 'F', SEXO = 'F',"
                            " CGC_CPF = '12345678909'");
  }
  void TearDown() override {
    ficha.reset();
    RemoveFolha(QStringLiteral("Cadastro"));
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  // A partner with no street, neighbourhood, city or region rows unless set.
  void Parceiro(int cod, const char* nome, const char* set) {
    Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODREG) VALUES (%1, '%2', '%2 LTDA', 0)")
             .arg(cod).arg(QLatin1String(nome)));
    Exec(QStringLiteral("UPDATE TGFPAR SET %1 WHERE CODPARC = %2").arg(QLatin1String(set)).arg(cod));
  }
  TfrmFichaParceiroJanela& Ficha() {
    if (!ficha) ficha = std::make_unique<TfrmFichaParceiroJanela>();
    return *ficha;
  }
  int Indice(const char* botao) {
    for (int i = 0; i < 14; ++i)
      if (QLatin1String(TfrmFichaParceiroJanela::TabelaFichas()[i].botao) == QLatin1String(botao)) return i;
    return -1;
  }
  std::unique_ptr<TfrmFichaParceiroJanela> ficha;
};

// Every button with an empty code, as the table says; only registered
// sheets have their button on.
TEST_P(PartnerCard, TabelaDeDespachoComCodigoVazio) {
  TfrmFichaParceiroJanela& f = Ficha();
  const struct {
    const char* botao;
    const char* rotuloEsperado;  // nullptr: the label is unchanged
    const char* erro;            // nullptr: no error
    bool habilitado;
  } casos[] = {
      {"spdFin", "Cód.Parceiro inválido.", nullptr, false},
      {"spdVend", nullptr, nullptr, false},
      {"spdCad", "Cód.Parceiro inválido.", nullptr, true},
      {"spdCN48", nullptr, "Parceiro deve ser informado.", false},
      {"spdSaldoContratos", nullptr, nullptr, true},
      {"spdContratos", nullptr, nullptr, false},
  };
  for (const auto& c : casos) {
    f.labParceiro->setText(QStringLiteral("antes"));
    f.pesParceiro->clear();
    const int i = Indice(c.botao);
    ASSERT_GE(i, 0) << c.botao;
    EXPECT_EQ(f.Botoes[i]->isEnabled(), c.habilitado) << c.botao;
    EXPECT_EQ(f.Botoes[i]->text(), QString::fromUtf8(TfrmFichaParceiroJanela::TabelaFichas()[i].legenda)) << c.botao;
    const QString erro = dvtest::MensagemDe([&] { f.spdClick(i); });
    EXPECT_EQ(erro, c.erro ? QString::fromUtf8(c.erro) : QString()) << c.botao;
    EXPECT_EQ(f.labParceiro->text(), c.rotuloEsperado ? QString::fromUtf8(c.rotuloEsperado) : QStringLiteral("antes")) << c.botao;
    EXPECT_FALSE(f.Folhas[i]) << c.botao;
    if (c.erro) EXPECT_FALSE(f.Botoes[i]->isChecked()) << c.botao;
  }
  // A code that names no partner.
  f.pesParceiro->setText(QStringLiteral("99"));
  f.spdClick(Indice("spdCad"));
  EXPECT_EQ(f.labParceiro->text(), QStringLiteral("Parceiro não encontrado."));
  EXPECT_FALSE(f.Folhas[Indice("spdCad")]);
  // Without TOPCONSIGV and TOPCONSIGC the consignments stay off; without a
  // logged user the contracts button shows.
  EXPECT_FALSE(f.Botoes[Indice("spdConsignacao")]->isEnabled());
  EXPECT_FALSE(f.Botoes[Indice("spdContratos")]->isHidden());
  EXPECT_TRUE(f.Botoes[Indice("spdEquifax")]->isHidden());
  // Other hosts ask the service which sheets exist.
  TFichaParceiroServico servico;
  EXPECT_TRUE(servico.TemFolha(QStringLiteral("Cadastro (Alt+6)")));
  EXPECT_FALSE(servico.TemFolha(QStringLiteral("Financeiro  (Alt+1)")));
}

// The registration sheet is made once, docked, reloaded for a new code
// and hidden (its button kept down) when the code is cleared; print and
// preview with it down.
TEST_P(PartnerCard, CadastroCriadoUmaVezERecarregado) {
  TfrmFichaParceiroJanela& f = Ficha();
  const int cad = Indice("spdCad");
  f.pesParceiro->setText(QStringLiteral("1"));
  f.spdClick(cad);
  ASSERT_TRUE(f.Folhas[cad]);
  auto* folha = qobject_cast<TfrmFCParceiro*>(f.Folhas[cad].data());
  ASSERT_NE(folha, nullptr);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ficha de Parceiros-> Cadastro"));
  EXPECT_EQ(f.labParceiro->text(), QStringLiteral("MATRIZ"));
  EXPECT_EQ(f.FolhaEmVista(), folha);
  EXPECT_EQ(folha->CodParc, 1);
  EXPECT_EQ(folha->labParceiro->text(), QStringLiteral("1 - MATRIZ"));
  EXPECT_EQ(folha->labEndereco->text(), QStringLiteral("RUA DAS FLORES, 12\nBairro: CENTRO  CEP: 13000000  CAMPINAS-SP\nTelefone: 1932321000    "));
  EXPECT_EQ(folha->labCgcCpf->text(), QStringLiteral("12.345.678/0001-95"));
  EXPECT_EQ(folha->labFiscal->text(), QStringLiteral("Calcula IRF\nTem IPI"));
  EXPECT_EQ(folha->labMatriz->text(), QStringLiteral("MATRIZ")) << "its own head office";
  EXPECT_FALSE(folha->labSexo->isVisibleTo(folha));

  EXPECT_EQ(folha->tabCredito->findChild<QLabel*>(QStringLiteral("cr_Moeda p/ renda:"))->text(), QString());
  // The income's currency by its name.
  Exec("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (3, 'DOLAR', 'V')");
  Exec("INSERT INTO TGFCPL (CODPARC, RENDAMENSAL, CODMOEDARENDA) VALUES (4, 5000, 3)");

  f.pesParceiro->setText(QStringLiteral("4"));
  f.pesParceiroExit();
  EXPECT_EQ(folha->tabCredito->findChild<QLabel*>(QStringLiteral("cr_Moeda p/ renda:"))->text(), QStringLiteral("DOLAR"));
  EXPECT_EQ(folha->tabCredito->findChild<QLabel*>(QStringLiteral("cr_Renda mensal:"))->text(), QStringLiteral("5.000,00"));
  EXPECT_EQ(f.Folhas[cad], folha) << "made once";
  EXPECT_EQ(folha->CodParc, 4);
  EXPECT_EQ(folha->labCgcCpf->text(), QStringLiteral("123.456.789-09"));
  EXPECT_TRUE(folha->labSexo->isVisibleTo(folha));
  EXPECT_EQ(folha->labSexo->text(), QStringLiteral("Feminino"));
  EXPECT_EQ(folha->labEndereco->text(), QString()) << "no address rows, still shown";
  EXPECT_EQ(folha->labMatriz->text(), QStringLiteral("FILIAL B"));

  f.pesParceiro->clear();
  f.pesParceiroExit();
  EXPECT_EQ(f.FolhaEmVista(), nullptr);
  EXPECT_TRUE(f.Botoes[cad]->isChecked());
  f.pesParceiro->setText(QStringLiteral("1"));
  f.pesParceiroExit();
  EXPECT_EQ(f.FolhaEmVista(), folha);

  EXPECT_THROW_MSG(f.WMVisualizar(), "Cadastro não possui visualização de relatório.");
  f.spdClick(Indice("spdSaldoContratos"));
  EXPECT_THROW_MSG(f.WMImprimir(), "Saldo Contratos não possui impressão de relatório.");
  EXPECT_THROW_MSG(f.WMVisualizar(), "Saldo Contratos não possui visualização de relatório.");
  f.spdClick(cad);
  f.resize(1000, 700);
  f.show();
  dvtest::Foto(f, "ficha_parceiros_cadastro.png");
}

// The code edit searches the partners through the lookup query, on demand:
// the chosen partner's code goes into the edit and the sheet follows it.
TEST_P(PartnerCard, PesquisaDoParceiro) {
  TfrmFichaParceiroJanela& f = Ficha();
  ASSERT_EQ(f.pesParceiro->ListTableDLG(), f.quedCli);
  QString campo;
  QTimer::singleShot(0, f.pesParceiro, [&] {
    TfrmPesq* p = f.pesParceiro->Pesquisa();
    if (!p) return;
    campo = p->comIndices->currentText();
    p->ediChaveInicio->setText(QStringLiteral("FILIAL B"));
    Protegido([&] { p->btnPesquisaClick(); });
    p->btnOkClick();
  });
  f.pesParceiro->AbrePesquisa();
  EXPECT_EQ(f.pesParceiro->ModalResult, ui::mrOk) << campo.toStdString();
  EXPECT_EQ(f.pesParceiro->text(), QStringLiteral("3"));
  f.spdClick(Indice("spdCad"));
  EXPECT_EQ(f.labParceiro->text(), QStringLiteral("FILIAL B"));
  EXPECT_EQ(qobject_cast<TfrmFCParceiro*>(f.FolhaEmVista())->CodParc, 3);
}

// The partner's extra columns: with PERMALTADIFIPAR "S" their tab carries
// a navigator of edit, post and cancel, and a post stores the column; the
// visit schedule has its navigator of first, prior, next and last.
TEST_P(PartnerCard, CamposAdicionaisEVisitas) {
  Exec("ALTER TABLE TGFPAR ADD COLUMN AD_CONTATO VARCHAR(40)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (70, 'TGFPAR', 'Parceiros')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, GRUPO, ORDEM)"
       " VALUES (70, 'AD_CONTATO', 'Contato', 40, 'T', 'N', '', 1)");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('PERMALTADIFIPAR', 0, 'L', 'S')");
  Exec("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (8, 'JOAO')");
  Exec("INSERT INTO TGFVIS (CODPARC, SEQVISITA, CODVEND, TIPO, VALOR) VALUES (1, 1, 8, 'S', 2), (1, 2, 8, 'Q', 6)");
  dm->dba.Catalog().Invalidate();
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  TfrmFichaParceiroJanela& f = Ficha();
  f.pesParceiro->setText(QStringLiteral("1"));
  f.spdClick(Indice("spdCad"));
  auto* folha = qobject_cast<TfrmFCParceiro*>(f.FolhaEmVista());
  ASSERT_NE(folha, nullptr);
  ASSERT_NE(folha->dbnCamposAdicionais, nullptr);
  ASSERT_TRUE(folha->popCamposAdicionais->isEnabled());
  folha->popCamposAdicionais->trigger();
  EXPECT_EQ(folha->pgControl->tabText(folha->pgControl->currentIndex()), QStringLiteral("Campos Adicionais"));
  auto visiveis = [](QWidget* n) {
    QStringList r;
    for (QToolButton* b : n->findChildren<QToolButton*>())
      if (b->isVisibleTo(n)) r << b->objectName();
    return r;
  };
  EXPECT_EQ(visiveis(folha->dbnCamposAdicionais), (QStringList{"nbEdit", "nbPost", "nbCancel"}));
  folha->dbnCamposAdicionais->BtnClick(QStringLiteral("nbEdit"));
  folha->queParcAdic->FieldByName("AD_CONTATO").SetValue(QStringLiteral("MARIA"));
  folha->dbnCamposAdicionais->BtnClick(QStringLiteral("nbPost"));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT AD_CONTATO FROM TGFPAR WHERE CODPARC = 1")).toString(),
            QStringLiteral("MARIA"));

  folha->pgControl->setCurrentWidget(folha->tabVisitas);
  EXPECT_EQ(visiveis(folha->dbnVisitas), (QStringList{"nbFirst", "nbPrior", "nbNext", "nbLast"}));
  ASSERT_EQ(folha->queTGFVIS->RecordCount(), 2);
  folha->dbnVisitas->BtnClick(QStringLiteral("nbLast"));
  EXPECT_EQ(folha->queTGFVIS->FieldByName("TIPO").Text(), QStringLiteral("Quinzenal"));
  EXPECT_EQ(folha->queTGFVIS->FieldByName("VALOR").Text(), QStringLiteral("Sexta"));
}

// Print with the registration sheet on view asks for the printer and prints
// the sheet's image there; a cancelled choice prints nothing.
TEST_P(PartnerCard, CadastroImpressoNaImpressoraEscolhida) {
  TfrmFichaParceiroJanela& f = Ficha();
  const int cad = Indice("spdCad");
  f.pesParceiro->setText(QStringLiteral("1"));
  f.spdClick(cad);
  auto* folha = qobject_cast<TfrmFCParceiro*>(f.Folhas[cad].data());
  ASSERT_NE(folha, nullptr);
  f.resize(900, 600);
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("cadastro.pdf"));
  QStringList escolhidas;
  folha->PreparaImpressora = [&](QPrinter& p) {
    escolhidas << p.printerName();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(arquivo);
  };
  ui::ScopedScript roteiro;
  roteiro.script.Push(ui::mrCancel);
  f.WMImprimir();
  ASSERT_EQ(roteiro.script.shown.size(), 1u);
  EXPECT_EQ(roteiro.script.Last().kind, QStringLiteral("ChoosePrinter"));
  EXPECT_TRUE(escolhidas.isEmpty());
  EXPECT_FALSE(QFile::exists(arquivo));
  roteiro.script.Push(ui::mrOk, QStringLiteral("Impressora do Balcao"));
  f.WMImprimir();
  EXPECT_EQ(escolhidas.size(), 1) << "the chosen printer, not the default one";
  QFile pdf(arquivo);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  EXPECT_GT(pdf.size(), 1000);
}

// The access letters refuse clients (L) and suppliers (N) in the card and
// in a sheet made by another host.
TEST_P(PartnerCard, LetrasDeAcessoEmQualquerHospedeiro) {
  const struct {
    const char* nome;
    bool clientes, fornecedores;
    qint64 parceiro;
    const char* erro;
  } casos[] = {
      {"L e cliente", false, true, 1, "Este usuário não tem permissão para acessar informações de clientes."},
      {"N e fornecedor", true, false, 2, "Este usuário não tem permissão para acessar informações de fornecedores."},
      {"N e nem cliente nem fornecedor", true, false, 3, ""},
  };
  TFichaParceiroServico servico;
  for (const auto& c : casos) {
    dm->AcessoClientes = c.clientes;
    dm->AcessoFornecedores = c.fornecedores;
    QWidget hospedeiro;
    std::unique_ptr<QWidget> folha;
    EXPECT_EQ(dvtest::MensagemDe([&] { folha.reset(servico.CriaFolha(QStringLiteral("Cadastro (Alt+6)"), &hospedeiro, c.parceiro)); }),
              QString::fromUtf8(c.erro))
        << c.nome;
    EXPECT_EQ(folha != nullptr, QByteArray(c.erro).isEmpty()) << c.nome;
    folha.reset();
    ficha.reset();
    TfrmFichaParceiroJanela& f = Ficha();
    f.pesParceiro->setText(QString::number(c.parceiro));
    EXPECT_EQ(dvtest::MensagemDe([&] { f.spdClick(Indice("spdCad")); }), QString::fromUtf8(c.erro)) << c.nome;
  }
}

// With FILHIERARQUIA the branch tree lists the chain below the partner; a
// head office that names itself is listed once and not expanded again.
TEST_P(PartnerCard, ArvoreDeFiliaisComMatrizPropria) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('FILHIERARQUIA', 0, 'S')");
  QWidget dono;
  TfrmFCParceiro folha(&dono);
  ASSERT_TRUE(folha.MostraHierarquia);
  folha.Carrega(false, 1, 1);
  QTreeWidget& t = *folha.tvwFiliais;
  ASSERT_EQ(t.topLevelItemCount(), 2);
  EXPECT_EQ(t.topLevelItem(0)->text(0), QStringLiteral("1-MATRIZ"));
  EXPECT_EQ(t.topLevelItem(0)->childCount(), 0) << "the root's own row is not expanded";
  QTreeWidgetItem* a = t.topLevelItem(1);
  EXPECT_EQ(a->text(0), QStringLiteral("2-FILIAL A"));
  ASSERT_EQ(a->childCount(), 1);
  ASSERT_EQ(a->child(0)->childCount(), 1);
  EXPECT_EQ(a->child(0)->child(0)->text(0), QStringLiteral("4-FILIAL C"));
  EXPECT_EQ(folha.memHierarquia->RecordCount(), 4);
  // The branch list: the head office's branches, sorted by a title click.
  EXPECT_EQ(folha.queFiliais->RecordCount(), 2);
  folha.griFiliaisTitleClick(folha.queFiliais->FieldByName("NOMEPARC"));
  folha.griFiliaisTitleClick(folha.queFiliais->FieldByName("NOMEPARC"));
  folha.queFiliais->First();
  EXPECT_EQ(folha.queFiliais->FieldByName("NOMEPARC").AsString(), QStringLiteral("MATRIZ")) << "descending";
  QAbstractItemModel* m = folha.griFiliais->model();
  EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), folha.griFiliais->palette().color(QPalette::Button))
      << "read-only cells";
  // A repeated load reads nothing again; "Recarregar" does.
  Exec("UPDATE TGFPAR SET NOMEPARC = 'MUDOU' WHERE CODPARC = 1");
  folha.Carrega(false, 1, 1);
  EXPECT_EQ(folha.labParceiro->text(), QStringLiteral("1 - MATRIZ"));
  folha.popRecarregarClick();
  EXPECT_EQ(folha.labParceiro->text(), QStringLiteral("1 - MUDOU"));
}

// The e-mail label opens only a valid address, through the dialog seam.
TEST_P(PartnerCard, EmailSoComEnderecoValido) {
  QWidget dono;
  TfrmFCParceiro folha(&dono);
  Exec("UPDATE TGFPAR SET EMAIL = 'contato@empresa.com.br' WHERE CODPARC = 2");
  Exec("UPDATE TGFPAR SET EMAIL = 'x\" & calc' WHERE CODPARC = 3");
  folha.Carrega(false, 0, 2);
  auto abertos = [this] {
    QStringList r;
    for (const auto& m : script.script.shown)
      if (m.kind == QLatin1String("OpenDocument")) r << m.text;
    return r;
  };
  script.script.desktopOpens = false;
  ASSERT_EQ(folha.labEmail->text(), QStringLiteral("contato@empresa.com.br"));
  EXPECT_EQ(dvtest::MensagemDe([&] { folha.labEmailClick(); }), QString());
  EXPECT_EQ(abertos(), QStringList{QStringLiteral("mailto:contato@empresa.com.br")});
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Configure seu E-Mail padrão e tente novamente."));
  folha.Carrega(false, 0, 3);
  EXPECT_TRUE(dvtest::MensagemDe([&] { folha.labEmailClick(); }).startsWith(QStringLiteral("E-Mail: ")));
  EXPECT_EQ(abertos().size(), 1) << "an invalid address never reaches the shell";
}

// The city names of the three address queries take the database's width, so
// a name as long as the column shows whole in every address.
TEST_P(PartnerCard, NomeDaCidadeNaLarguraDoBanco) {
  const QString longo = QStringLiteral("SAO JOSE DO RIO PRETO DA SERRA DO MAR XY");
  ASSERT_EQ(longo.size(), 40);
  Exec(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (11, '%1', 35)").arg(longo));
  Exec("UPDATE TGFPAR SET CODCID = 11 WHERE CODPARC = 2");
  Exec("INSERT INTO TGFCPL (CODPARC, CODCIDENTREGA, CODCIDRECEB) VALUES (2, 11, 11)");
  QWidget dono;
  TfrmFCParceiro folha(&dono);
  EXPECT_EQ(folha.TamanhoNomeCid, 40);
  folha.Carrega(false, 0, 2);
  for (db::Query* q : {folha.queParc, folha.queTGFCPL, folha.queEndReceb}) {
    EXPECT_EQ(q->FieldByName("NOMECID").Size(), 40) << q->objectName().toStdString();
    EXPECT_EQ(q->FieldByName("NOMECID").AsString().trimmed(), longo) << q->objectName().toStdString();
  }
  for (QLabel* l : {folha.labEndereco, folha.labEntrega, folha.labRecebimento})
    EXPECT_TRUE(l->text().contains(longo)) << l->objectName().toStdString() << ": " << l->text().toStdString();
}

// The sorted branch title is painted in the active caption colour when
// ascending and in the button-shadow colour when descending; the other
// titles keep the header's own look.
TEST_P(PartnerCard, TituloOrdenadoDasFiliaisPintado) {
  QWidget dono;
  TfrmFCParceiro folha(&dono);
  dono.resize(800, 600);
  folha.resize(800, 600);
  folha.Carrega(false, 1, 1);
  folha.pgControl->setCurrentWidget(folha.tabFiliais);
  dono.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(folha.queFiliais->RecordCount(), 2);
  QHeaderView* h = folha.griFiliais->horizontalHeader();
  int secNome = -1, secCod = -1;
  for (int i = 0; i < h->count(); ++i) {
    if (folha.griFiliais->CampoDaColuna(i)->FieldName() == QLatin1String("NOMEPARC")) secNome = i;
    if (folha.griFiliais->CampoDaColuna(i)->FieldName() == QLatin1String("CODPARC")) secCod = i;
  }
  ASSERT_GE(secNome, 0);
  auto cor = [&](int secao) {
    const QImage img = h->grab().toImage();
    return img.pixel(h->sectionViewportPosition(secao) + 3, 3);
  };
  const QPalette& pal = h->palette();
  const QRgb realce = pal.color(QPalette::Highlight).rgb(), sombra = pal.color(QPalette::Dark).rgb();
  db::Field& nome = folha.queFiliais->FieldByName("NOMEPARC");
  EXPECT_EQ(folha.griFiliaisCorTitulo(folha.queFiliais->FieldByName("CODPARC")), 1) << "sorted by code at creation";
  EXPECT_EQ(folha.griFiliaisCorTitulo(nome), -1);
  folha.griFiliaisTitleClick(nome);
  EXPECT_EQ(folha.griFiliaisCorTitulo(nome), 1);
  EXPECT_EQ(folha.griFiliaisCorTitulo(folha.queFiliais->FieldByName("CODPARC")), -1);
  EXPECT_EQ(cor(secNome), realce);
  EXPECT_NE(cor(secCod), realce);
  EXPECT_NE(cor(secCod), sombra);
  folha.griFiliaisTitleClick(folha.queFiliais->FieldByName("NOMEPARC"));
  EXPECT_EQ(folha.griFiliaisCorTitulo(folha.queFiliais->FieldByName("NOMEPARC")), 0);
  EXPECT_EQ(cor(secNome), sombra);
}

// Without a web frame the home page tab offers the address and "Exibir",
// which opens only http and https addresses; with the frame the panel goes.
TEST_P(PartnerCard, HomePageSemFrameWeb) {
  {
    QWidget dono;
    TfrmFCParceiro folha(&dono);
    EXPECT_NE(folha.fraWeb, nullptr);
    EXPECT_EQ(folha.pnEndereco, nullptr);
    EXPECT_EQ(folha.tabHomePage->findChild<QPushButton*>(QStringLiteral("btnExibir")), nullptr);
  }
  const auto padrao = TfrmFCParceiro::CriaFrameWeb;
  TfrmFCParceiro::CriaFrameWeb = [](QWidget*) -> TfrmWeb* { throw Exception(QStringLiteral("sem navegador")); };
  struct Restaura {
    std::function<TfrmWeb*(QWidget*)> f;
    ~Restaura() { TfrmFCParceiro::CriaFrameWeb = f; }
  } restaura{padrao};
  Exec("UPDATE TGFPAR SET HOMEPAGE = 'www.empresa.com.br' WHERE CODPARC = 2");
  Exec("UPDATE TGFPAR SET HOMEPAGE = 'file:///bin/sh' WHERE CODPARC = 3");
  QWidget dono;
  TfrmFCParceiro folha(&dono);
  ASSERT_EQ(folha.fraWeb, nullptr);
  ASSERT_NE(folha.pnEndereco, nullptr);
  EXPECT_EQ(folha.btnExibir->text(), QStringLiteral("Exibir"));
  EXPECT_NE(folha.pnEndereco->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(folha.pnEndereco->findChildren<QLabel*>().first()->text(), QStringLiteral("  Endereço:"));
  auto abertos = [this] {
    QStringList r;
    for (const auto& m : script.script.shown)
      if (m.kind == QLatin1String("OpenDocument")) r << m.text;
    return r;
  };
  folha.Carrega(false, 0, 2);
  folha.pgControl->setCurrentWidget(folha.tabHomePage);
  EXPECT_EQ(folha.labHomePage->text(), QStringLiteral("www.empresa.com.br"));
  dono.resize(800, 500);
  dono.show();
  dvtest::Foto(dono, "ficha_parceiros_home_page_sem_navegador.png");
  EXPECT_EQ(dvtest::MensagemDe([&] { folha.btnExibirClick(); }), QString());
  EXPECT_EQ(abertos(), QStringList{QStringLiteral("http://www.empresa.com.br")});
  // A load while the tab is on view reads the address again.
  folha.Carrega(false, 0, 3);
  EXPECT_EQ(folha.labHomePage->text(), QStringLiteral("file:///bin/sh"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { folha.btnExibirClick(); }).isEmpty());
  EXPECT_EQ(abertos().size(), 1) << "only web addresses reach the desktop";
  folha.Carrega(false, 0, 4);
  EXPECT_EQ(folha.labHomePage->text(), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { folha.btnExibirClick(); }), QString());
  EXPECT_EQ(abertos().size(), 1) << "an empty address opens nothing";
}

// A sheet with a main data source of its own.
class FolhaComFonte : public TFolhaFicha {
 public:
  using TFolhaFicha::TFolhaFicha;
  db::MemoryTable fonte;
  db::DataSet* FonteDados() override { return &fonte; }

 protected:
  void CarregaDados(bool, qint64, qint64) override {}
};

// Docking a sheet points the main window's record link at the sheet's data
// source (none for the registration sheet); on InterBase/Firebird the
// credit-limit button is hidden.
TEST_P(PartnerCard, FonteDaFolhaNaJanelaPrincipal) {
  RegistraFolha(QStringLiteral("Financeiro"), [](QWidget* d) -> TFolhaFicha* { return new FolhaComFonte(d); });
  struct Remove {
    ~Remove() { RemoveFolha(QStringLiteral("Financeiro")); }
  } remove;
  ui::TJanelaPrincipalMdi janela;
  ASSERT_EQ(ui::JanelaPrincipal(), &janela);
  TfrmFichaParceiroJanela& f = Ficha();
  EXPECT_FALSE(f.Botoes[Indice("spdDebitos")]->isHidden());
  f.pesParceiro->setText(QStringLiteral("1"));
  f.spdClick(Indice("spdFin"));
  auto* fin = dynamic_cast<FolhaComFonte*>(f.Folhas[Indice("spdFin")].data());
  ASSERT_NE(fin, nullptr);
  EXPECT_EQ(janela.FontePrincipal(), &fin->fonte);
  f.spdClick(Indice("spdCad"));
  EXPECT_EQ(janela.FontePrincipal(), nullptr);
  ficha.reset();
  dm->BancoInterbase = true;
  EXPECT_TRUE(Ficha().Botoes[Indice("spdDebitos")]->isHidden());
  ficha.reset();
  dm->BancoInterbase = false;
}

// The by-head-office rewrite of a sheet's SQL.
TEST(PartnerCardContrato, ReescritaPorMatriz) {
  const QStringList sql{QStringLiteral("SELECT X FROM TGFFIN FIN"), QStringLiteral("/*matriz INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC matriz*/"),
                        QStringLiteral("WHERE FIN.CODPARC = :CODPARC")};
  EXPECT_EQ(TFolhaFicha::ReescrevePorMatriz(sql, QStringLiteral("FIN.CODPARC = :CODPARC")),
            (QStringList{QStringLiteral("SELECT X FROM TGFFIN FIN"),
                         QStringLiteral(" INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC "),
                         QStringLiteral("WHERE PAR.CODPARCMATRIZ = :CODPARC")}));
}

DV_DB_TEST_SUITE(PartnerCard);

}  // namespace
