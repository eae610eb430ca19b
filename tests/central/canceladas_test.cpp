// The cancelled-notes screen on both engines (records typed by hand, what
// may be changed and deleted, e-mail of the XML of several records) and the
// reason and late-protocol dialogs, with their screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "base/componentes/EMailEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/TovQuery.h"
#include "base/frmFiltros.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "commercial/central/frmCanceladas.h"
#include "tests/central/CancelamentoTest.h"
#include "tests/support/Fotos.h"

namespace canceladas_test {

using cancelamento_test::CancelamentoTest;

class NFeEmail : public cancelamento_test::NFeFalsa {
 public:
  using NFeFalsa::NFeFalsa;
  static inline QList<qint64> enviados;
  void EnviaEmailXMLCancelada(qint64 nuNota) override {
    if (nuNota == 202) throw Exception(QStringLiteral("sem e-mail"));
    enviados << nuNota;
  }
};

class HeaderDialogsCanceladas : public CancelamentoTest {
 protected:
  void Registro(qint64 nuNota, qint64 numNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUMNOTA", numNota}, {"CODEMP", 1}, {"SERIENOTA", "1"}, {"DTNEG", DtHr(2026, 12, 1)}, {"NUNOTA", nuNota},
                  {"MOTCANCEL", "digitação"}, {"ATUALLIVFIS", "S"}, {"ATUALLIVISS", "N"}, {"CODMODDOC", 55}};
    c.insert(extra);
    Insere(QStringLiteral("TGFCAN"), c);
  }
};

TEST_P(HeaderDialogsCanceladas, TelaListaEditaERecusa) {
  ParamLogico(QStringLiteral("DV_MODNFE"), "S");
  dm->CarregaChavesDV();
  Registro(200, 700, {{"CHAVENFE", "35261234"}, {"NUMPROTOCCAN", "135200"}, {"TPEMISNFE", 2}});
  Registro(201, 701);
  Registro(202, 702, {{"CODMODDOC", 57}, {"CHAVENFE", "35261299"}});
  Insere(QStringLiteral("TGFCAB_EXC"), {{"NUNOTA", 200}, {"TIPMOV", "V"}, {"VLRNOTA", 20}, {"CODTIPOPER", 20},
                                        {"DHTIPOPER", DtHr(2020, 1, 1)}});
  Insere(QStringLiteral("TGFITE_EXC"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"CODPROD", 1}, {"QTDNEG", 2}, {"VLRUNIT", 10},
                                        {"VLRTOT", 20}});
  Venda(300, {}, false);
  TfrmCanceladas f;
  f.resize(900, 640);
  ASSERT_EQ(f.dsetSingle->RecordCount(), 3);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Notas canceladas"));
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("MOTCANCEL")).Size(), 180);
  EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("TPEMISNFE")).DisplayText(), QStringLiteral("Danfe de Segurança"));
  EXPECT_EQ(f.queTGFITE_EXC->RecordCount(), 1);
  EXPECT_EQ(f.queTGFCAB_EXC->FieldByName(QStringLiteral("DESCROPER")).AsString(), QStringLiteral("TOP 20"));
  EXPECT_TRUE(f.dsetSingle->FieldByName(QStringLiteral("NUMNOTA")).ReadOnly);
  auto fundo = [&] {
    QLineEdit* e = f.findChild<QLineEdit*>(QStringLiteral("ediNUMNOTA"));
    return e->palette().color(QPalette::Base) == e->style()->standardPalette().color(QPalette::Button);
  };
  EXPECT_TRUE(fundo());
  EXPECT_TRUE(f.dsetSingle->FieldByName(QStringLiteral("CHAVENFE")).ReadOnly);
  f.show();
  dvtest::Foto(f, "frmCanceladas.png");
  // Electronic records are not deleted.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Delete(); }), QStringLiteral("NF-e cancelada não pode ser excluída."));
  f.dsetSingle->Last();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Delete(); }), QStringLiteral("CT-e cancelado não pode ser excluído."));
  // A record typed by hand: the same NUNOTA and NUMNOTA as a note of the
  // central is refused; a book without a model too.
  const struct {
    qint64 nuNota, numNota;
    const char* livro;
    int modelo;
    QString mensagem;
  } casos[] = {
      {300, 800, "N", 0, QStringLiteral("\"Nro único da nota\" com o mesmo \"Nro Nota\" não pode existir na central.")},
      {201, 999, "N", 0, QStringLiteral("\"Nro único da nota\" já utilizado em nota cancelada.")},
      {400, 999, "S", 0, QStringLiteral("Nota que atualiza o livro fiscal deve ter um modelo de documento.")},
      {500, 999, "N", 999, QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!")},
      {300, 999, "S", 1, QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nuNota);
    f.dsetSingle->Append();
    EXPECT_EQ(f.dsetSingle->FieldByName(QStringLiteral("ATUALLIVFIS")).AsString(), QStringLiteral("N"));
    EXPECT_FALSE(fundo());
    f.dsetSingle->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(c.nuNota);
    f.dsetSingle->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(c.numNota);
    f.dsetSingle->FieldByName(QStringLiteral("DTNEG")).SetValue(Dt(2026, 11, 3));
    f.dsetSingle->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    f.dsetSingle->FieldByName(QStringLiteral("ATUALLIVFIS")).SetAsString(QLatin1String(c.livro));
    f.dsetSingle->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(c.modelo);
    EXPECT_EQ(dvtest::MensagemDe([&] { f.dsetSingle->Post(); }), c.mensagem);
    if (!c.mensagem.isEmpty()) f.dsetSingle->Cancel();
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = 300 AND NUMNOTA = 999")), 1);
}

// The partner detail as the screen positions it.
class DmEstParceiros : public TDmEst {
 public:
  using TDmEst::TDmEst;
  static inline QStringList abertos;
  void AbreParceiro(const QString& codParc) override { abertos << codParc.trimmed(); }
};

// The record's controls: the book flags as radio buttons, the ISS check
// box and the DES-BH combos show the record and write their codes; the
// partner detail follows every scroll and the partner edit; the items keep
// their layout under their own key; the observation opens whole in the
// memo window; the filter's fixed options go by the columns' titles.
TEST_P(HeaderDialogsCanceladas, ControlesDoRegistro) {
  ParamLogico(QStringLiteral("DV_MODNFE"), "S");
  ParamLogico(QStringLiteral("INFDESBH"), "S");
  dm->CarregaChavesDV();
  RegistroDmEst::Registra([] { return new DmEstParceiros(nullptr); });
  struct Volta {
    ~Volta() { RegistraDmEstComercial(); }  // as the program registers it
  } volta;
  DmEstParceiros::abertos.clear();
  Registro(200, 700, {{"CODPARC", 1}, {"ATUALLIVFIS", "E"}, {"ATUALLIVISS", "S"}});
  Registro(201, 701, {{"CODPARC", 7}});
  const QString observacao = QStringLiteral("Entregar no depósito dos fundos, portão 3. ").repeated(4).trimmed();
  Insere(QStringLiteral("TGFCAB_EXC"), {{"NUNOTA", 200}, {"TIPMOV", "V"}, {"OBSERVACAO", observacao}});
  Insere(QStringLiteral("TGFITE_EXC"), {{"NUNOTA", 200}, {"SEQUENCIA", 1}, {"CODPROD", 1}, {"QTDNEG", 2}, {"VLRUNIT", 10},
                                        {"VLRTOT", 20}, {"USOPROD", "R"}});
  TfrmCanceladas f;
  f.resize(900, 700);
  ASSERT_EQ(f.dsetSingle->RecordCount(), 2);
  EXPECT_EQ(DmEstParceiros::abertos.value(DmEstParceiros::abertos.size() - 1), QStringLiteral("1"));
  f.dsetSingle->Next();
  EXPECT_EQ(DmEstParceiros::abertos.last(), QStringLiteral("7"));
  EXPECT_TRUE(f.grpAtualLivFis->button(2)->isChecked());  // "Livro de saída"
  EXPECT_FALSE(f.chkAtualLivISS->isChecked());
  f.dsetSingle->First();
  EXPECT_TRUE(f.grpAtualLivFis->button(1)->isChecked());  // "Livro de entrada"
  EXPECT_TRUE(f.chkAtualLivISS->isChecked());
  EXPECT_EQ(f.pesParceiro->Text(), QStringLiteral("1"));
  EXPECT_EQ(f.pesModDoc->ComboLookup()->Texto(), QStringLiteral("Nota Fiscal Eletrônica"));
  // DES-BH in the remittance field's place.
  EXPECT_FALSE(f.cmbSerieNFDes->isHidden());
  EXPECT_TRUE(f.ediNuRem->isHidden());
  EXPECT_EQ(f.cmbSerieNFDes->itemText(2), QStringLiteral("SE-NFS-e"));
  // The controls write the codes.
  f.grpAtualLivFis->button(3)->click();
  f.chkAtualLivISS->click();
  f.cmbSerieNFDes->setCurrentIndex(2);
  f.cmbDESBHChange(f.cmbSerieNFDes);
  f.dsetSingle->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALLIVFIS || ATUALLIVISS || SERIENFDES FROM TGFCAN WHERE NUNOTA = 200")).toString(),
            QStringLiteral("ANSE"));
  // The grid's column edits through the same list and stores the code.
  int coluna = -1;
  for (int c = 0; c < f.gri1->model()->columnCount(); ++c)
    if (f.gri1->CampoDaColuna(c) && f.gri1->CampoDaColuna(c)->FieldName() == QLatin1String("ATUALLIVFIS")) coluna = c;
  ASSERT_GE(coluna, 0);
  EXPECT_EQ(f.gri1->ComboDaColuna(coluna), f.cmbAtualLivFis);
  f.gri1->GravaEscolha(f.gri1->model()->index(0, coluna), f.cmbAtualLivFis->itemData(1), f.cmbAtualLivFis->itemText(1));
  EXPECT_TRUE(f.grpAtualLivFis->button(1)->isChecked());
  f.dsetSingle->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALLIVFIS FROM TGFCAN WHERE NUNOTA = 200")).toString(), QStringLiteral("E"));
  // The items' layout is kept per user under its own key.
  ASSERT_EQ(f.queTGFITE_EXC->RecordCount(), 1);
  EXPECT_EQ(f.queTGFITE_EXC->FieldByName(QStringLiteral("DESCRUSOPROD")).DisplayText(), QStringLiteral("Revenda"));
  f.queTGFITE_EXC->SetPosicaoCampo(f.queTGFITE_EXC->FieldByName(QStringLiteral("QTDNEG")), 0);
  f.queTGFITE_EXC->SalvarLista();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE FORM = 'ESTUCAN_I'")), 1);
  // The observation, whole, in the memo window.
  QString visto;
  QTimer::singleShot(0, &f, [&] {
    if (TfrmMemo* m = f.ediObservacao->Memo()) {
      visto = m->Memo1->toPlainText();
      m->reject();
    }
  });
  f.ediObservacao->AbrePesquisa();
  EXPECT_EQ(visto, observacao);
  for (const QString& opcao : {QStringLiteral("Tipo de emissão@DPEC=4"), QStringLiteral("Ambiente NF-e@Homologação='2'")})
    EXPECT_TRUE(f.Filtros->Opcoes().contains(opcao)) << opcao.toStdString();
  // Without INFDESBH the remittance field stays and DES-BH goes.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'INFDESBH'"));
  TfrmCanceladas g;
  EXPECT_TRUE(g.cmbSerieNFDes->isHidden());
  EXPECT_FALSE(g.ediNuRem->isHidden());
  f.show();
  f.pag->setCurrentIndex(0);
  dvtest::Foto(f, "frmCanceladasRegistro.png");
}

TEST_P(HeaderDialogsCanceladas, EmailDoXmlDeVariosRegistros) {
  ParamLogico(QStringLiteral("DV_MODNFE"), "S");
  dm->CarregaChavesDV();
  delete dmNFE.data();
  RegistraFabricaDmNFE([](QObject* dono) -> TdmNFE* { return new NFeEmail(dono); });
  NFeEmail::enviados.clear();
  for (qint64 n : {201, 202, 203}) Registro(n, n + 500);
  TfrmCanceladas f;
  for (int r = 0; r < 3; ++r)
    f.gri1->selectionModel()->select(f.gri1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  f.GerarXMLdaNFeEnviarEmailClick();
  EXPECT_EQ(NFeEmail::enviados, (QList<qint64>{201, 203}));
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Erro no envio de email do XML da nota cancelada de número único abaixo.\n\r\n\r202"));
  f.dsetSingle->First();
  f.popCanceladasPopup();
  EXPECT_EQ(f.mnuNFeServicos->text(), QStringLiteral("Nota Fiscal Eletrônica - Número Único: 201..."));
}

TEST_P(HeaderDialogsCanceladas, DialogosDoMotivoEDoProtocolo) {
  TfilCancelamento motivo;
  EXPECT_EQ(motivo.windowTitle(), QStringLiteral("Cancelamento"));
  motivo.strMot->setText(QStringLiteral("   "));
  EXPECT_EQ(dvtest::MensagemDe([&] { motivo.btnOKClick(); }), QStringLiteral("Para cancelar é necessário ter um motivo."));
  motivo.strMot->setText(QStringLiteral("Erro de digitação do preço"));
  motivo.show();
  dvtest::Foto(motivo, "filCancelamento.png");
  ParamInteiro(QStringLiteral("DIASCANNOTA"), 0);
  TfrmProtcCanNfeM168 p(*dm);
  p.ExibeNota(620);
  EXPECT_EQ(p.windowTitle(), QStringLiteral("Protocolo de cancelamento de NF-e emitida a mais de 168 horas"));
  EXPECT_EQ(p.HelpContext, 2035);
  EXPECT_EQ(p.labNfe->text(), QStringLiteral("NF-e número 620."));
  EXPECT_TRUE(p.labMensagem->text().startsWith(QStringLiteral("Cancelamento de NF-e acima do prazo de 168 horas")));
  EXPECT_EQ(dvtest::MensagemDe([&] { p.btnOKClick(); }), QStringLiteral("Informe o protocolo de cancelamento."));
  p.show();
  dvtest::Foto(p, "frmProtcCanNfeM168.png");
  // The second of three late protocols given up: nothing written.
  Venda(121, {}, true, 8);
  Venda(122, {}, true, 8);
  Venda(123, {}, true, 8);
  for (qint64 n : {121, 122, 123}) Exec(QStringLiteral("UPDATE TGFCAB SET NUTRANSF = 5 WHERE NUNOTA = %1").arg(n));
  ParamTexto(QStringLiteral("UFORIGCANM168"), QStringLiteral("SP"));
  int vezes = 0;
  TfrmProtcCanNfeM168::ExecutaModal = [&](TfrmProtcCanNfeM168& d) {
    if (++vezes == 2) return int(QDialog::Rejected);
    d.ediProtocoloCancNFeM168->setText(QStringLiteral("P1"));
    d.btnOKClick();
    return d.result();
  };
  script.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { Modulo().CancelaNota(121, true); }), QStringLiteral("Operação cancelada pelo usuário."));
  EXPECT_EQ(vezes, 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUTRANSF = 5")), 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAN")), 0);
}

DV_DB_TEST_SUITE(HeaderDialogsCanceladas);

}  // namespace canceladas_test
