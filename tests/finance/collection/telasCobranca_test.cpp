// The interest, collection and duplicate windows opened from the main
// window's menu and run as a person runs them, with a picture of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>

#include "base/forms/frmPrincipal.h"
#include "base/componentes/TovGrade.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IJanelasCobranca.h"
#include "finance/collection/forms/colunasLista.h"
#include "finance/collection/forms/frmCalJurMul.h"
#include "finance/collection/forms/frmFormacaoDup.h"
#include "finance/collection/forms/frmGerCobr.h"
#include "finance/collection/forms/frmReneTit.h"
#include "finance/dmTGF.h"
#include "finance/settlement/frmTitDistParc.h"
#include "print/frmFuncoesImpressao.h"
#include "platform/Erros.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Mensagens.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Motor.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace telasCobranca_test {

// A stand-in for the financial movement window: records what it is told.
class TfrmMovFin : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  bool RecebeMensagem(int, QWidget*) override { return false; }
  bool RecebeMensagemParametros(int m, QWidget*, qint64, qint64 l) override {
    recebidas << qMakePair(m, l);
    return true;
  }
  QList<QPair<int, qint64>> recebidas;
};

// The dialogs of other libraries: records each opening.
class JanelasGravadas : public TJanelasCobranca {
 public:
  explicit JanelasGravadas(QObject* dono) : TJanelasCobranca(dono) {}
  bool TemModeloImpressora() const override { return true; }
  bool ModeloImpressoraRenegociacao(QWidget*) override {
    ++modelos;
    return true;
  }
  bool TemAtendimentos() const override { return true; }
  void Atendimentos(QWidget*, const TAtendimento& a) override { aberturas << a; }
  static inline int modelos = 0;
  static inline QList<TAtendimento> aberturas;
};

class CobrancaTelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE DA COBRANCA')");
    Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'JUROSIMPLES' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET NUMDEC = 0.1 WHERE CHAVE = 'TAXADIAATRASO' AND CODUSU = 0");
    Exec("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0");
    const QDate hoje = os::ToQDate(dm->DataServidor());
    for (int i = 1; i <= 3; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                                     " DTVENC, DHMOV, VLRDESDOB, VLRJURO, VLRMULTA, CODMOEDA, CODTIPOPER, CODBCO, CODCTABCOINT)"
                                     " VALUES (%1, 1, %1, 1, 'N', 5, 0, :N, :V, '2026-01-10 08:00:00', 1000, 0, 0, 0, 0, 1, 1)")
                          .arg(i),
                      {{QStringLiteral("N"), {hoje.addDays(-40), db::FieldType::Date}},
                       {QStringLiteral("V"), {hoje.addDays(i == 3 ? 5 : -10), db::FieldType::Date}}});
  }
  // The shared print module keeps the data module it was made with.
  void TearDown() override {
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  qint64 Int(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toLongLong(); }
  template <class T>
  T* AbrePeloMenu(TfrmPrincipal& principal, const char* classe, const char* texto) {
    QAction* entrada = nullptr;
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String(classe)) entrada = a;
    EXPECT_NE(entrada, nullptr) << classe;
    if (!entrada) return nullptr;
    EXPECT_EQ(entrada->text().remove(QLatin1Char('&')), QString::fromUtf8(texto));
    entrada->trigger();
    QApplication::processEvents();
    return principal.findChild<T*>();
  }
};

TEST_P(CobrancaTelas, JurosCalculaEGravaPeloMenu) {
  TModeloMenu modelo;
  RegistraTelasJurosMultas(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* j = AbrePeloMenu<TfrmCalcJuros>(principal, "TfrmCalJurMul", "Cálculo de Juros e Multas");
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->btnCalcula->isEnabled());
  EXPECT_FALSE(j->btnOk->isEnabled());
  j->pesParceiro->setText(QStringLiteral("5"));
  emit j->pesParceiro->editingFinished();
  j->btnAplicar->click();
  ASSERT_EQ(j->Titulos.size(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(j->labQtde->text(), QString::fromUtf8("Qtde de Títulos: 2"));
  EXPECT_TRUE(j->btnOk->isEnabled());
  // The title's movement with its time, the partner's other phones.
  j->dsetSingle->First();
  EXPECT_EQ(j->dsetSingle->FieldByName(QStringLiteral("DHMOV")).DisplayText(), QStringLiteral("10/01/2026 08:00:00"));
  QStringList titulos;
  for (int c = 0; c < j->dsetSingle->FieldCount(); ++c) titulos << j->dsetSingle->Fields(c).DisplayLabel;
  for (const char* t : {"Telefone Trabalho", "Descrição Natureza", "Cód. Tipo do Título", "Taxa Administradora"})
    EXPECT_TRUE(titulos.contains(QString::fromUtf8(t))) << t;
  // The phones through "!!!!-!!!!!-!!!!", filled from the right (a short
  // number leaves blanks in front, a blank phone stays blank); a nature in
  // the configured mask "9.99.999".
  {
    db::DataSet& d = *j->dsetSingle;
    const QStringList campos{QStringLiteral("TELEFONE"), QStringLiteral("TELTRAB"), QStringLiteral("FAX"), QStringLiteral("CODNAT")};
    for (const QString& c : campos) d.FieldByName(c).ReadOnly = false;
    d.Edit();
    d.FieldByName(QStringLiteral("TELEFONE")).SetAsString(QStringLiteral("0055513334444"));
    d.FieldByName(QStringLiteral("TELTRAB")).SetAsString(QStringLiteral("5133334444"));
    d.FieldByName(QStringLiteral("FAX")).SetAsString(QStringLiteral("  "));
    d.FieldByName(QStringLiteral("CODNAT")).SetAsInteger(102003);
    EXPECT_EQ(d.FieldByName(QStringLiteral("TELEFONE")).DisplayText(), QStringLiteral("0055-51333-4444"));
    EXPECT_EQ(d.FieldByName(QStringLiteral("TELTRAB")).DisplayText(), QStringLiteral("   5-13333-4444"));
    EXPECT_EQ(d.FieldByName(QStringLiteral("FAX")).DisplayText().trimmed(), QString());
    dm->HierNatureza.Mascara = QStringLiteral("9.99.999");
    dm->HierNatureza.Largura = 6;
    EXPECT_EQ(d.FieldByName(QStringLiteral("CODNAT")).DisplayText(), QStringLiteral("1.02.003"));
    d.Cancel();
    for (const QString& c : campos) d.FieldByName(c).ReadOnly = true;
  }
  // "Adicionar a Favoritos" hands the window to the main window.
  QWidget* favorito = nullptr;
  principal.AoAdicionarFavorito = [&](QWidget* t) { favorito = t; };
  j->popAdicionarFavoritos->trigger();
  EXPECT_EQ(favorito, j);
  script.script.Push(ui::mrYes);
  j->btnCalcula->click();
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_TRUE(script.script.shown.back().text.startsWith(QString::fromUtf8("Serão calculados juros/multas para 2 títulos")));
  EXPECT_EQ(j->labJuros->text(), QString::fromUtf8("Total C/Juros e Multa: 2.060,00"));
  QApplication::processEvents();
  dvtest::Foto(principal, "juros_calculo.png");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0"), 0);
  j->btnOk->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO = 10 AND VLRMULTA = 20"), 2);
  EXPECT_TRUE(j->Titulos.isEmpty());
  // Nothing listed: nothing to print.
  EXPECT_TRUE(ui::EnviaMensagem(j, ui::MSG_IMPRIMIR));
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Não existem registros a serem impressos."));

  // The partner card's entry reaches the same window on one title; a
  // number that is not one is refused.
  RegistroFrmCalJurMul::Instancia().MostraTitulo(QStringLiteral("3"));
  ASSERT_EQ(j->Titulos.size(), 1);
  EXPECT_EQ(j->Titulos[0].value(QStringLiteral("NUFIN")).toInt(), 3);
  EXPECT_ANY_THROW(RegistroFrmCalJurMul::Instancia().MostraTitulo(QStringLiteral("3 OR 1=1")));
}

TEST_P(CobrancaTelas, SemDireitoEspecialNaoGrava) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMCALJURMUL=000000")};
  TfrmCalcJuros j;
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  ASSERT_EQ(j.Titulos.size(), 3);
  EXPECT_TRUE(j.btnCalcula->isEnabled());
  EXPECT_FALSE(j.btnOk->isEnabled());
}

TEST_P(CobrancaTelas, DuplicatasFormaEReimprimePeloMenu) {
  TModeloMenu modelo;
  RegistraTelasFormacaoDup(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* j = AbrePeloMenu<TfrmFormacaoDuplicatas>(principal, "TfrmFormacaoDup", "Formação de Duplicatas");
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(j->btnOk->isEnabled());
  const QDate hoje = os::ToQDate(dm->DataServidor());
  j->perInicio->setText(hoje.addDays(-60).toString(QStringLiteral("dd/MM/yyyy")));
  j->perFim->setText(hoje.addDays(60).toString(QStringLiteral("dd/MM/yyyy")));
  j->chkAgrupar->setChecked(true);
  j->btnAplicar->click();
  ASSERT_EQ(j->Titulos.size(), 3) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(j->labDuplicatas->text(), QString::fromUtf8("Qtde de Duplicatas: 1  Total: 3.000,00"));
  // Every column the title is read with, shown as the person reads it.
  j->queTGFFINAux->First();
  const auto texto = [&](const char* campo) { return j->queTGFFINAux->FieldByName(QLatin1String(campo)).DisplayText(); };
  EXPECT_EQ(texto("DHMOV"), QStringLiteral("10/01/2026 08:00:00"));
  EXPECT_EQ(texto("PROVISAO"), QString::fromUtf8("Não"));
  EXPECT_EQ(j->queTGFFINAux->FieldByName(QStringLiteral("NUMCONTRATO")).DisplayLabel, QStringLiteral("Nro Contrato"));
  QApplication::processEvents();
  dvtest::Foto(principal, "duplicatas_lista.png");
  script.script.Push(ui::mrYes);
  j->btnOk->click();
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUMDUPL) FROM TGFFIN WHERE NUMDUPL IS NOT NULL"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUMDUPL IS NOT NULL"), 3);
  const qint64 n = Int("SELECT MAX(NUMDUPL) FROM TGFFIN");
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Foi formada 1 duplicata com o número %1.").arg(n));
  // Nothing left to form in the period.
  j->btnAplicar->click();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Não foi encontrado nenhum título para gerar duplicata!"));
  // The range of numbers lists them again to print.
  j->chkReimpressao->setChecked(true);
  EXPECT_EQ(j->btnOk->text(), QStringLiteral("Re&imprimir"));
  j->edtIntervDuplIni->setText(QString::number(n));
  j->edtIntervDuplFim->setText(QString::number(n));
  j->btnAplicar->click();
  EXPECT_EQ(j->Titulos.size(), 3);
  QApplication::processEvents();
  dvtest::Foto(principal, "duplicatas_reimpressao.png");
  // No duplicate model for the company: the print failure names the number.
  script.script.Push(ui::mrYes);
  j->btnOk->click();
  EXPECT_TRUE(script.script.Last().text.startsWith(QString::fromUtf8("Erro na impressão da duplicata nº %1\r").arg(n)))
      << script.script.Last().text.toStdString();
}

TEST_P(CobrancaTelas, DuplicatasGuardaAsEscolhasDoUsuario) {
  {
    auto* j = new TfrmFormacaoDuplicatas;
    j->chkAgrupar->setChecked(true);
    j->chkRenegoc->setChecked(true);
    j->radVencimentos->setCurrentIndex(formacaoDup::Media);
    j->radFiltrar->setCurrentIndex(formacaoDup::Negociacao);
    j->close();
  }
  TfrmFormacaoDuplicatas k;
  EXPECT_TRUE(k.chkAgrupar->isChecked());
  EXPECT_TRUE(k.chkRenegoc->isChecked());
  EXPECT_EQ(k.radVencimentos->currentIndex(), formacaoDup::Media);
  EXPECT_EQ(k.radFiltrar->currentIndex(), formacaoDup::Negociacao);
  EXPECT_TRUE(k.chkEmpresa->isChecked());  // not stored: its default
}

TEST_P(CobrancaTelas, DuplicatasNumeroManualDasDespesasPeloMenu) {
  Exec("UPDATE TGFFIN SET RECDESP = -1");
  TModeloMenu menu;
  RegistraTelasFormacaoDup(menu);
  TfrmPrincipal principal(nullptr, &menu);
  principal.resize(1366, 768);
  principal.show();
  auto* fd = AbrePeloMenu<TfrmFormacaoDuplicatas>(principal, "TfrmFormacaoDup", "Formação de Duplicatas");
  ASSERT_NE(fd, nullptr);
  TfrmFormacaoDuplicatas& j = *fd;
  const QDate hoje = os::ToQDate(dm->DataServidor());
  j.perInicio->setText(hoje.addDays(-60).toString(QStringLiteral("dd/MM/yyyy")));
  j.perFim->setText(hoje.addDays(60).toString(QStringLiteral("dd/MM/yyyy")));
  // Offered only with "Receitas" unticked.
  EXPECT_FALSE(j.popNroDupDesp->isEnabled());
  j.chkRec->setChecked(false);
  ASSERT_TRUE(j.popNroDupDesp->isEnabled());
  script.script.PushText(QStringLiteral("7000"));
  j.popNroDupDesp->trigger();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Informe o número inicial:"));
  EXPECT_EQ(j.NumeroManual, 7000);
  j.btnAplicar->click();
  ASSERT_EQ(j.Titulos.size(), 3);
  script.script.Push(ui::mrYes);
  j.btnOk->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUMDUPL BETWEEN 7000 AND 7002"), 3);
  EXPECT_EQ(j.NumeroManual, 7003);
  // A cancelled question goes back to the company's counter.
  script.script.Push(0);
  j.popNroDupDesp->trigger();
  EXPECT_EQ(j.NumeroManual, 0);
  // The our-number option: offered with receivables, the model and
  // renegotiation; it shows the titles per slip.
  j.chkRec->setChecked(true);
  j.chkAgrupar->setChecked(true);
  j.chkImpDup->setChecked(true);
  EXPECT_FALSE(j.popBoleta->isEnabled());
  j.chkRenegoc->setChecked(true);
  ASSERT_TRUE(j.popBoleta->isEnabled());
  j.popBoleta->setChecked(true);
  EXPECT_TRUE(j.NossoNumero());
  EXPECT_FALSE(j.spiQtdTitBoleta->isHidden());
  QApplication::processEvents();
  dvtest::Foto(principal, "duplicatas_nosso_numero.png");
}

namespace {
int Coluna(TTovGrade& g, const char* campo) {
  for (int c = 0; c < g.model()->columnCount(); ++c)
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String(campo)) return c;
  return -1;
}
QStringList Nufins(const QList<QVariantMap>& l) {
  QStringList r;
  for (const QVariantMap& t : l) r << t.value(QStringLiteral("NUFIN")).toString();
  return r;
}
}  // namespace

TEST_P(CobrancaTelas, OrdenaPeloTituloEGuardaAsColunasDoUsuario) {
  {
    auto* j = new TfrmCalcJuros;
    j->pesParceiro->setText(QStringLiteral("5"));
    j->btnAplicar->click();
    ASSERT_EQ(Nufins(j->Titulos), (QStringList{"1", "2", "3"}));
    // The number's title: ascending, then descending.
    QHeaderView* h = j->griTitulos->horizontalHeader();
    emit h->sectionClicked(Coluna(*j->griTitulos, "NUFIN"));
    emit h->sectionClicked(Coluna(*j->griTitulos, "NUFIN"));
    EXPECT_EQ(Nufins(j->Titulos), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    // A calculated column cannot order the list: the order stays.
    emit h->sectionClicked(Coluna(*j->griTitulos, "JUROSMULTA"));
    EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Impossível ordenar por este campo !"));
    EXPECT_EQ(j->CampoOrdem, QStringLiteral("NUFIN"));
    // The user puts the number first and widens the name.
    h->moveSection(h->visualIndex(Coluna(*j->griTitulos, "NUFIN")), 0);
    QApplication::processEvents();
    j->griTitulos->setColumnWidth(Coluna(*j->griTitulos, "NOMEPARC"), j->griTitulos->PixelsDe(40));
    j->btnAplicar->click();  // filled again: the order stays
    EXPECT_EQ(j->griTitulos->CampoDaColuna(h->logicalIndex(0))->FieldName(), QStringLiteral("NUFIN"));
    j->close();
  }
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FRMCALJURMUL"), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("C0=NUFIN"))) << conf.join(QLatin1Char('|')).toStdString();
  TfrmCalcJuros k;
  EXPECT_EQ(k.griTitulos->CampoDaColuna(k.griTitulos->horizontalHeader()->logicalIndex(0))->FieldName(), QStringLiteral("NUFIN"));
  EXPECT_EQ(k.dsetSingle->FieldByName(QStringLiteral("NOMEPARC")).DisplayWidth, 40);
  // The collection desk keeps its three grids under keys of its own.
  {
    auto* g = new TfrmGerCobr;
    EXPECT_EQ(g->layoutTitulos->Chave(), QStringLiteral("FRMGERCOBR"));
    // Not the interest window's arrangement.
    EXPECT_EQ(g->griTitulos->CampoDaColuna(g->griTitulos->horizontalHeader()->logicalIndex(0))->FieldName(),
              QStringLiteral("DTVENC"));
    EXPECT_NE(g->dsetSingle->FieldByName(QStringLiteral("NOMEPARC")).DisplayWidth, 40);
    EXPECT_EQ(g->layoutAgrupado->Chave(), QStringLiteral("FRMGERCOBR1"));
    EXPECT_EQ(g->layoutTel->Chave(), QStringLiteral("FRMGERCOBRS"));
    QHeaderView* h = g->griTel->horizontalHeader();
    h->moveSection(h->visualIndex(Coluna(*g->griTel, "COMENTARIOS")), 0);
    QApplication::processEvents();
    g->close();
  }
  conf.clear();
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FRMGERCOBRS"), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("C0=COMENTARIOS"))) << conf.join(QLatin1Char('|')).toStdString();

  // Duplicate formation orders by a column only without grouping.
  TfrmFormacaoDuplicatas d;
  const QDate hoje = os::ToQDate(dm->DataServidor());
  d.perInicio->setText(hoje.addDays(-60).toString(QStringLiteral("dd/MM/yyyy")));
  d.perFim->setText(hoje.addDays(60).toString(QStringLiteral("dd/MM/yyyy")));
  d.chkAgrupar->setChecked(false);
  d.btnAplicar->click();
  ASSERT_EQ(d.Titulos.size(), 3);
  QHeaderView* h = d.griTitulos->horizontalHeader();
  emit h->sectionClicked(Coluna(*d.griTitulos, "NUMNOTA"));
  emit h->sectionClicked(Coluna(*d.griTitulos, "NUMNOTA"));
  EXPECT_EQ(Nufins(d.Titulos), (QStringList{"3", "2", "1"}));
  d.chkAgrupar->setChecked(true);
  EXPECT_EQ(d.Ordem, QStringLiteral("NUFIN"));
}

TEST_P(CobrancaTelas, DuplicatasPreservaODesdobramento) {
  Exec("UPDATE TGFFIN SET DESDOBDUPL = 'A'");
  TfrmFormacaoDuplicatas j;
  const QDate hoje = os::ToQDate(dm->DataServidor());
  j.perInicio->setText(hoje.addDays(-60).toString(QStringLiteral("dd/MM/yyyy")));
  j.perFim->setText(hoje.addDays(60).toString(QStringLiteral("dd/MM/yyyy")));
  j.chkAgrupar->setChecked(true);
  j.popPreservDesdobDupl->setChecked(true);
  j.btnAplicar->click();
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("A opção \"Preservar o campo 'Desdobramento de Duplicata'\" só pode ser usado com renegociação marcada."));
  j.chkRenegoc->setChecked(true);
  j.btnAplicar->click();
  ASSERT_EQ(j.Titulos.size(), 3);
  script.script.Push(ui::mrYes);
  j.btnOk->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0 AND DESDOBDUPL = 'A'"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND DESDOBDUPL = 'A'"), 1);
}

TEST_P(CobrancaTelas, HubFormaUmBoletoPorNota) {
  TModeloMenu modelo;
  RegistraTelasFormacaoDup(modelo);
  Exec("UPDATE TGFFIN SET NUNOTA = 77");
  Exec("UPDATE TGFFIN SET DTVENC = (SELECT MIN(DTVENC) FROM TGFFIN)");
  RegistroFrmFormacaoDup::Instancia().FormarDuplicatasNotas({77});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0 AND NURENEG IS NOT NULL"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND VLRDESDOB = 3000"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 3);
}

TEST_P(CobrancaTelas, GerenciaAgrupaChamadasERenegociaPeloMenu) {
  const QDate hoje = os::ToQDate(dm->DataServidor());
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO) VALUES (5, 2, 'MARIA DO FINANCEIRO')");
  Exec("INSERT INTO TGFHTE (CODHIST, DESCRHIST, COBRANCA) VALUES (4, 'PROMESSA DE PAGAMENTO', 'S')");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM, CODCONTATO, CODHIST)"
                                 " VALUES (1, 5, 'S', 'Z', :A, :P, 2, 4)"),
                  {{QStringLiteral("A"), {QDateTime(hoje.addDays(-3), QTime(9, 0)), db::FieldType::DateTime}},
                   {QStringLiteral("P"), {QDateTime(hoje.addDays(2), QTime(10, 0)), db::FieldType::DateTime}}});
  TModeloMenu modelo;
  RegistraTelasGerCobr(modelo);
  RegistraTelasRenegociacao(modelo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* j = AbrePeloMenu<TfrmGerCobr>(principal, "TfrmGerCobr", "Gerência de Cobrança");
  ASSERT_NE(j, nullptr);
  j->pesParceiro->setText(QStringLiteral("5"));
  j->btnAplicar->click();
  // No end typed: yesterday, so the title due in five days stays out.
  EXPECT_EQ(j->perFim->text(), hoje.addDays(-1).toString(QStringLiteral("dd/MM/yyyy")));
  ASSERT_EQ(j->Titulos.size(), 2) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  // The calls of the partner, the next contact at 10:00 of the end day included.
  j->datIni->setText(hoje.addDays(2).toString(QStringLiteral("dd/MM/yyyy")));
  j->datFim->setText(hoje.addDays(2).toString(QStringLiteral("dd/MM/yyyy")));
  j->btnAplicarTel->click();
  ASSERT_EQ(j->Chamadas.size(), 1);
  EXPECT_EQ(j->queTel->FieldByName(QStringLiteral("TIPCHAM")).DisplayText(), QStringLiteral("Nenhum"));
  EXPECT_EQ(j->queTel->FieldByName(QStringLiteral("NOMECONTATO")).DisplayText(), QStringLiteral("MARIA DO FINANCEIRO"));
  EXPECT_EQ(j->queTel->FieldByName(QStringLiteral("DESCHIST")).DisplayText(), QStringLiteral("PROMESSA DE PAGAMENTO"));
  // Grouped by partner: its titles counted, the first due date shown.
  j->pesParceiro->clear();
  j->chkAgrParc->setChecked(true);
  ASSERT_EQ(j->Agrupados.size(), 1) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(j->queAgruParc->FieldByName(QStringLiteral("TOT_QTDTIT")).AsInteger(), 2);
  EXPECT_EQ(j->queAgruParc->FieldByName(QStringLiteral("TOT_DESPCART")).DisplayText(), QStringLiteral("0,00"));
  EXPECT_EQ(j->queAgruParc->FieldByName(QStringLiteral("MINVENC")).DisplayText(), hoje.addDays(-10).toString(QStringLiteral("dd/MM/yyyy")));
  EXPECT_EQ(j->labQtde->text(), QStringLiteral("Qtde de Parceiros: 1"));
  // The grouped list previews under the desk's title.
  QString titulo;
  const auto preview = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [&titulo](rel::Relatorio& r) { titulo = r.titulo; };
  EXPECT_TRUE(ui::EnviaMensagem(j, ui::MSG_VISUALIZAR));
  TdmRelatImpressao::ExibePreview = preview;
  EXPECT_TRUE(titulo.startsWith(QString::fromUtf8("Gerência de Cobrança"))) << titulo.toStdString();
  QApplication::processEvents();
  dvtest::Foto(principal, "gerencia_cobranca.png");
  // The partner's titles go to the renegotiation window.
  EXPECT_EQ(j->TitulosParaRenegociar(), (QList<qint64>{1, 2}));
  j->popAbreReneg->trigger();
  QApplication::processEvents();
  auto* reneg = principal.findChild<TfrmReneTit*>();
  ASSERT_NE(reneg, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(reneg->Candidatos.size(), 2) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(reneg->pesParceiro->text(), QStringLiteral("5"));
  // A double click shows the title in the movement window.
  j->chkAgrParc->setChecked(false);
  {
    TfrmMovFin movFin;
    j->griTitulos->setCurrentIndex(j->griTitulos->model()->index(1, 0));
    j->griTitulosDblClick();
    ASSERT_EQ(movFin.recebidas.size(), 1);
    EXPECT_EQ(movFin.recebidas.first(), qMakePair(ui::MSG_EXIBE_TITULO, qint64{2}));
  }
  // Deleting a call takes it at once.
  j->chkAgrParc->setChecked(false);
  j->btnAplicarTel->click();
  ASSERT_EQ(j->Chamadas.size(), 1);
  j->griTel->setCurrentIndex(j->griTel->model()->index(0, 0));
  j->btnExcluiTel->click();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFTEL"), 0);
}

TEST_P(CobrancaTelas, CobradorVeOsTitulosDosParceirosSelecionados) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (6, 'OUTRO CLIENTE')");
  Exec("UPDATE TGFFIN SET CODPARC = 6 WHERE NUFIN = 2");
  TfrmGerCobr j;
  j.Modo.Cobrador = true;  // the collector switch: set by no code of the program
  // The partners this collector follows.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPAR SET CODUSUCOBR = %1").arg(j.Modo.CodUsu));
  j.chkAgrParc->setChecked(true);
  j.btnAplicar->click();
  ASSERT_EQ(j.Agrupados.size(), 2) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  QStringList listados;
  int vezes = 0;
  const auto padrao = TfrmTitDistParc::ExecutaModal;
  TfrmTitDistParc::ExecutaModal = [&](TfrmTitDistParc& d) {
    ++vezes;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Títulos do parceiro(s)"));
    db::DataSet* ds = d.griTitulos->DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) listados << ds->FieldByName(QStringLiteral("NUFIN")).AsString();
    return int(QDialog::Rejected);
  };
  // None selected.
  emit j.griAgrupado->doubleClicked(j.griAgrupado->model()->index(0, 0));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Selecione ao menos um parceiro."));
  EXPECT_EQ(vezes, 0);
  // The partner 6's row.
  for (int r = 0; r < j.Agrupados.size(); ++r)
    if (j.Agrupados[r].value(QStringLiteral("CODPARC")).toInt() == 6)
      j.griAgrupado->selectionModel()->select(j.griAgrupado->model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(j.griAgrupado->selectionModel()->selectedRows().size(), 1);
  emit j.griAgrupado->doubleClicked(j.griAgrupado->model()->index(0, 0));
  TfrmTitDistParc::ExecutaModal = padrao;
  EXPECT_EQ(vezes, 1) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(listados, QStringList{QStringLiteral("2")});
}

TEST_P(CobrancaTelas, GerenciaFiltradaRecusaHoje) {
  Exec("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'FILTGERCOB' AND CODUSU = 0");
  TfrmGerCobr j;
  j.perFim->setText(os::ToQDate(dm->DataServidor()).toString(QStringLiteral("dd/MM/yyyy")));
  j.btnAplicar->click();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("O período de vencimento não pode ultrapassar a data de ontem."));
  EXPECT_TRUE(j.Titulos.isEmpty());
}

TEST_P(CobrancaTelas, DialogosDeChamadaEAgendaERenegociacaoModelo) {
  JanelasGravadas::modelos = 0;
  JanelasGravadas::aberturas.clear();
  RegistroJanelasCobranca::Registra([] { return new JanelasGravadas(QCoreApplication::instance()); });
  struct Limpa {
    ~Limpa() { RegistroJanelasCobranca::Registra({}); }
  } limpa;
  const QDate hoje = os::ToQDate(dm->DataServidor());
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM)"
                                 " VALUES (41, 5, 'S', 'A', :A, :A)"),
                  {{QStringLiteral("A"), {QDateTime(hoje, QTime(9, 0)), db::FieldType::DateTime}}});
  TModeloMenu menu;
  RegistraTelasGerCobr(menu);
  TfrmPrincipal principal(nullptr, &menu);
  principal.resize(1366, 768);
  principal.show();
  auto* gc = AbrePeloMenu<TfrmGerCobr>(principal, "TfrmGerCobr", "Gerência de Cobrança");
  ASSERT_NE(gc, nullptr);
  TfrmGerCobr& j = *gc;
  // Nothing listed: no partner to call.
  QString recusa;
  try {
    j.AbreChamada(true);
  } catch (const std::exception& e) {
    recusa = MensagemDe(e);
  }
  EXPECT_EQ(recusa, QString::fromUtf8("Selecione um parceiro antes de inclui ou alterar."));
  EXPECT_TRUE(JanelasGravadas::aberturas.isEmpty());
  j.pesParceiro->setText(QStringLiteral("5"));
  j.btnAplicar->click();
  ASSERT_EQ(j.Titulos.size(), 2);
  ASSERT_TRUE(j.btnIncluiTel->isEnabled());
  j.btnIncluiTel->click();
  ASSERT_EQ(JanelasGravadas::aberturas.size(), 1);
  EXPECT_TRUE(JanelasGravadas::aberturas[0].Incluir);
  EXPECT_TRUE(JanelasGravadas::aberturas[0].Cobranca);
  EXPECT_EQ(JanelasGravadas::aberturas[0].Parceiro, 5);
  EXPECT_EQ(JanelasGravadas::aberturas[0].NomeParceiro, QStringLiteral("CLIENTE DA COBRANCA"));
  EXPECT_EQ(JanelasGravadas::aberturas[0].Titulo, QStringLiteral("Telemarketing"));
  // Changing the call under the cursor.
  j.chkResolvidos->setChecked(true);
  j.btnAplicarTel->click();
  ASSERT_EQ(j.Chamadas.size(), 1);
  j.griTel->setCurrentIndex(j.griTel->model()->index(0, 0));
  j.btnAlteraTel->click();
  ASSERT_EQ(JanelasGravadas::aberturas.size(), 2);
  EXPECT_FALSE(JanelasGravadas::aberturas[1].Incluir);
  EXPECT_EQ(JanelasGravadas::aberturas[1].NuRel, 41);
  // The agenda with the desk's period and choices.
  j.datIni->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
  j.btnAgenda->click();
  ASSERT_EQ(JanelasGravadas::aberturas.size(), 3);
  QApplication::processEvents();
  dvtest::Foto(principal, "gerencia_chamadas.png");
  EXPECT_EQ(JanelasGravadas::aberturas[2].Titulo, QStringLiteral("Agenda"));
  EXPECT_TRUE(JanelasGravadas::aberturas[2].Pendentes && JanelasGravadas::aberturas[2].Resolvidos);
  EXPECT_EQ(JanelasGravadas::aberturas[2].Inicio, hoje);
  // Without the right to change calls.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMGERCOBR=100000")};
  j.btnAlteraTel->click();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(JanelasGravadas::aberturas.size(), 3);

  // The renegotiation's printout choice.
  TfrmReneTit reneg;
  ASSERT_TRUE(reneg.popModeloImpressora->isEnabled());
  reneg.popModeloImpressora->trigger();
  EXPECT_EQ(JanelasGravadas::modelos, 1);
}

DV_DB_TEST_SUITE(CobrancaTelas);

}  // namespace telasCobranca_test

#include "telasCobranca_test.moc"
