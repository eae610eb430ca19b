// The NF-e screens as a user meets them: opened from the main window's
// menu, the export of a month's notes into a folder and the item complement
// editor (both engines).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEst.h"
#include "fiscal/forms/frmComplementoItemNota.h"
#include "fiscal/forms/frmExportacaoNFE.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"

namespace telasNFe_test {

using namespace nfetest;
using nfetest::U;

class NfeTelas : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    fiscalforms::RegistraTelasNFe(modelo_);
  }
  void TearDown() override {
    for (const char* c : {"TfrmExportacaoNFE", "TfrmComplementoItemNota"}) ui::RemoveClasse(QString::fromLatin1(c));
    TdmNFEFiscal::JanelaServicos = nullptr;
    TdmNFEFiscal::JanelaMensagens = nullptr;
    NotaNFeTest::TearDown();
  }
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) { return dvtest::AbreDoMenu(principal, classe); }
  // The 44 digits of the key of the i-th note of the month.
  static QString Chave(int i) {
    return QStringLiteral("4326121122233300018155001") + QString::number(200 + i).rightJustified(9, QLatin1Char('0')) +
           QStringLiteral("10000000") + QString::number(i) + QLatin1Char('0');
  }
  TModeloMenu modelo_;
  ui::ScopedScript script_;
};

TEST_P(NfeTelas, ExportacaoPeloMenu) {
  EXPECT_EQ(modelo_.ClassesDoCodigo(16143), QStringList{QStringLiteral("TFRMEXPORTACAONFE")});
  // A month of five approved notes.
  for (int i = 0; i < 5; ++i) {
    const QString chave = Chave(i);
    NotaBase(700 + i, {{"STATUSNFE", "A"}, {"CHAVENFE", chave}, {"NUMNOTA", 200 + i}, {"DTNEG", Dt(2026, 12, 1 + i)}});
    Nfe().GravaXML(700 + i, chave, QStringLiteral("<nfeProc>%1</nfeProc>").arg(i), QStringLiteral("XMLENVCLI"));
  }
  TfrmPrincipal principal(nullptr, &modelo_);
  principal.resize(1366, 768);
  principal.show();
  auto* tela = qobject_cast<TfrmExportacaoNFE*>(AbreDoMenu(principal, QStringLiteral("TfrmExportacaoNFE")));
  ASSERT_NE(tela, nullptr);
  EXPECT_EQ(tela->windowTitle(), U("Gerar Arquivo XML Assinado de NF-e para Diretório"));
  // No filter, then no folder.
  tela->btnGerar->click();
  EXPECT_EQ(script_.script.Texts().last(), QStringLiteral("Informe pelo menos um dos campos para filtrar as notas."));
  tela->datIni->SetValue(os::EncodeDate(2026, 12, 1));
  tela->datFim->SetValue(os::EncodeDate(2026, 12, 31));
  tela->btnGerar->click();
  EXPECT_EQ(script_.script.Texts().last(), U("O diretório deve ser informado."));
  QTemporaryDir saida;
  tela->ediDiretorio->setText(saida.path());
  tela->btnGerar->click();
  EXPECT_EQ(script_.script.Texts().last(), U("Fim da geração do(s) Arquivo(s) XML de NF-e."));
  EXPECT_EQ(QDir(saida.path()).entryList(QDir::Files).size(), 5);
  EXPECT_TRUE(QFile::exists(QDir(saida.path()).filePath(Chave(2) + QStringLiteral("-nfe.xml"))));
  EXPECT_EQ(tela->barProgresso->value(), 5);
  dvtest::Foto(principal, "exportacao_xml_nfe.png");
  // The stop: the button pressed while the first note is written.
  QTemporaryDir outra;
  tela->ediDiretorio->setText(outra.path());
  tela->btnPararClick();
  QObject::connect(tela->barProgresso, &QProgressBar::valueChanged, tela, [tela] { tela->btnPararClick(); });
  tela->btnGerar->click();
  EXPECT_EQ(QDir(outra.path()).entryList(QDir::Files).size(), 1);
  // The cancelled mode.
  tela->ModoCanceladas(true);
  EXPECT_EQ(tela->radDatas[3]->text(), QStringLiteral("Cancelamento"));
  EXPECT_FALSE(tela->pesTOP->isEnabled());
  tela->btnGerar->click();
  EXPECT_EQ(script_.script.Texts().last(), U("Não foram encontradas notas Canceladas para os filtros informados."));
  // The folder and the date kind are kept for the user.
  tela->radDatas[1]->setChecked(true);
  tela->close();
  QApplication::processEvents();
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTUEXNFE"), linhas);
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("ediDiretorio=") + outra.path(), QStringLiteral("radDatas=1")}));
}

// The partner view the commercial module positions when the partner field
// is left.
class DmEstParceiros : public TDmEst {
 public:
  using TDmEst::TDmEst;
  static inline QStringList abertos;
  void AbreParceiro(const QString& codParc) override { abertos << codParc; }
};

// The TOP list follows the user's company-visibility rules; leaving the
// partner field positions the partner view.
TEST_P(NfeTelas, ExportacaoTopsVisiveisEParceiro) {
  TOP(21, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}});
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERDESTINO = NULL, CODTIPOPERSEPARACAO = NULL"));
  Exec(QStringLiteral("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, DESCRREGRA) VALUES (31, 'P', 'TOP', 'SO A 20')"));
  Exec(QStringLiteral("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) VALUES (31, 1, 'S', 20, 20)"));
  Exec(QStringLiteral("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES ('U', 5, 31, 'S', 'S')"));
  RegistroDmEst::Registra([] { return new DmEstParceiros(nullptr); });
  DmEstParceiros::abertos.clear();
  const auto usuario = dm->CodUsuLogado;
  struct Volta {
    TDmTSI* dm;
    decltype(usuario) codUsu;
    ~Volta() {
      dm->CodUsuLogado = codUsu;
      RegistroDmEst::Registra({});
    }
  } volta{dm.get(), usuario};
  QList<qint64> tops;
  auto lidos = [&] {
    TfrmExportacaoNFE tela;
    tops.clear();
    for (tela.queTOPs->First(); !tela.queTOPs->Eof(); tela.queTOPs->Next())
      tops << tela.queTOPs->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger();
    tela.pesParceiro->EditChave()->setText(QStringLiteral("7"));
    emit tela.pesParceiro->EditChave()->editingFinished();
  };
  lidos();
  EXPECT_TRUE(tops.contains(21));
  dm->CodUsuLogado = 5;
  lidos();
  EXPECT_EQ(tops, QList<qint64>{20});
  EXPECT_EQ(DmEstParceiros::abertos, (QStringList{QStringLiteral("7"), QStringLiteral("7")}));
}

TEST_P(NfeTelas, EditorDoComplementoPeloMenu) {
  EXPECT_EQ(modelo_.ClassesDoCodigo(16122), QStringList{QStringLiteral("TFRMCOMPLEMENTOITEMNOTA")});
  dm->SalvarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_001"), {QStringLiteral("Marca_TGFPRO")});
  TfrmPrincipal principal(nullptr, &modelo_);
  principal.resize(1366, 768);
  principal.show();
  auto* tela = qobject_cast<TfrmComplementoItemNota*>(AbreDoMenu(principal, QStringLiteral("TfrmComplementoItemNota")));
  ASSERT_NE(tela, nullptr);
  EXPECT_EQ(tela->Escolhidos(), QStringList{QStringLiteral("Marca_TGFPRO")});
  ASSERT_EQ(tela->treeCamDis->topLevelItemCount(), 3);
  // A parent node is refused; a leaf goes to the list and leaves the tree.
  QTreeWidgetItem* vars = tela->treeCamDis->topLevelItem(2);
  tela->treeCamDis->setCurrentItem(vars);
  tela->btnIncluiClick();
  EXPECT_EQ(script_.script.Texts().last(), U("Selecione um subnível"));
  const int antes = vars->childCount();
  QTreeWidgetItem* serie = nullptr;
  for (int i = 0; i < vars->childCount(); ++i)
    if (vars->child(i)->text(0) == U("Série")) serie = vars->child(i);
  ASSERT_NE(serie, nullptr);
  tela->treeCamDis->setCurrentItem(serie);
  tela->btnIncluiClick();
  EXPECT_EQ(vars->childCount(), antes - 1);
  EXPECT_EQ(tela->Escolhidos(), (QStringList{QStringLiteral("Marca_TGFPRO"), U("Série_VARS")}));
  // Up, then back with "<".
  tela->lisEscolhidos->item(1)->setSelected(true);
  tela->btnUpClick();
  EXPECT_EQ(tela->Escolhidos(), (QStringList{U("Série_VARS"), QStringLiteral("Marca_TGFPRO")}));
  tela->lisEscolhidos->clearSelection();
  tela->lisEscolhidos->item(1)->setSelected(true);
  tela->btnDownClick();  // the last one selected: nothing moves
  EXPECT_EQ(tela->Escolhidos().first(), U("Série_VARS"));
  dvtest::Foto(principal, "complemento_itens_nota.png");
  tela->btnExcluiClick();
  EXPECT_EQ(tela->Escolhidos(), QStringList{U("Série_VARS")});
  tela->btnOKClick();
  QStringList salvas;
  dm->CarregarConfiguracao(0, QStringLiteral("FINUPREF_CPIT_001"), salvas);
  EXPECT_EQ(salvas, QStringList{U("Série_VARS")});
  dm->CarregarConfiguracao(1, QStringLiteral("FINUPREF_CPIT"), salvas);
  EXPECT_EQ(salvas, QStringList{U("Série_VARS")});
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeTelas, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace telasNFe_test
