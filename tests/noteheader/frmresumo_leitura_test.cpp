// What a person reads and can use in the note header, on both engines: the
// movement hour as a time and the header's numbers read from the left, the
// captions of every inspector line, the names beside the partner, TOP,
// negotiation type and seller codes, the menu entries built here (volume
// recount, negotiation types, order links, printing) and those left
// disabled with the module they wait for, and the creation steps that
// follow the settings (own-notes filter, SMTP tag, compensation window,
// DES-BH lines, technicians). With DV_SCREENSHOT_DIR set, the headers of a
// sale, a purchase and an order are saved there.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/frmParametros.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmSimulaFinan.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace frmresumo_leitura_test {

// A negotiation-type window that answers a fixed choice and records the
// value it was shown.
class TiposEscolhe : public TfrmTiposDeNegociacao {
 public:
  using TfrmTiposDeNegociacao::TfrmTiposDeNegociacao;
  int Seleciona(qint64, qint64, num::Decimal, num::Decimal, num::Decimal valor, const QDate&) override {
    mostrado = valor.Texto();
    return escolha;
  }
  static inline int escolha = 0;
  static inline QString mostrado;
};

// A financing dialog that records the note it was shown and answers OK.
class FinanciamentoGrava : public TfrmSimulaFinan {
 public:
  using TfrmSimulaFinan::TfrmSimulaFinan;
  bool Executa(qint64 nuNota, int codTipVenda, TDateTime, double total) override {
    nota = nuNota;
    tipo = codTipVenda;
    valor = total;
    return true;
  }
  static inline qint64 nota = 0;
  static inline int tipo = 0;
  static inline double valor = 0;
};

class ResumoLeitura : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1, {{"NOMEPARC", "MERCADO BOM PRECO"}});
    Parceiro(2, {{"NOMEPARC", "TRANSPORTES RAPIDO"}, {"TRANSPORTADORA", "S"}});
    TOP(10, "P", {{"DESCROPER", "PEDIDO DE VENDA"}});
    TOP(20, "V", {{"DESCROPER", "VENDA BALCAO"}});
    TOP(30, "C", {{"DESCROPER", "COMPRA MERCADORIA"}});
    Insere("TGFTPV", {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 0}});
    Insere("TGFTPV", {{"CODTIPVENDA", 2}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "30/60 DIAS"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 2}});
    Insere("TGFVEN", {{"CODVEND", 4}, {"APELIDO", "JOAO"}, {"TIPVEND", "V"}, {"ATIVO", "S"}});
    Insere("TGFVEN", {{"CODVEND", 5}, {"APELIDO", "TECNICO ZE"}, {"TIPVEND", "E"}, {"ATIVO", "S"}});
    Insere("TGFVEN", {{"CODVEND", 6}, {"APELIDO", "MARIA COMPRAS"}, {"TIPVEND", "C"}, {"ATIVO", "S"}});
    Exec(QStringLiteral("UPDATE TSIEMP SET NOMEFANTASIA = 'LOJA CENTRO' WHERE CODEMP = 1"));
    Produto(1, {{"DESCRPROD", "ARROZ 5KG"}});
    Produto(2, {{"DESCRPROD", "FEIJAO 1KG"}});
    // The company list of the finance module.
    RegistraDmTGF();
  }
  void TearDown() override {
    RegistraFabricaDmTGF({});
    FabricaNotaItens() = nullptr;
    FabricaTiposDeNegociacao() = nullptr;
    ResumoTest::TearDown();
  }
  // A stored note of the letter, with names to show and a movement hour.
  void NotaComNomes(qint64 nu, int top, const char* letra, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"CODVEND", 4}, {"HRMOV", 35957},
                  {"DTMOV", Dt(2026, 12, 1)}, {"CODPARCTRANSP", 2}, {"VLRNOTA", 150.0}};
    c.insert(extra);
    Nota(nu, top, QString::fromLatin1(letra), c);
    Item(nu, 1, 1, 2, 25);
    Item(nu, 2, 2, 5, 20);
  }
  static QString TextoEditor(TfrmResumo& f, const char* campo) {
    auto* e = f.findChild<QLineEdit*>(QStringLiteral("ctl") + QLatin1String(campo));
    return e ? e->text() : QStringLiteral("<sem editor>");
  }
  static QString NomeAoLado(TfrmResumo& f, const char* campo) {
    auto* p = f.findChild<TPesqDuplo*>(QStringLiteral("ctl") + QLatin1String(campo));
    return p ? p->ComboLookup()->Texto() : QStringLiteral("<sem pesquisa>");
  }
};

// ---- the hour, alignment, captions and names -------------------------------------------

TEST_P(ResumoLeitura, HoraDoMovimentoComoHoraEAlinhadaAEsquerda) {
  NotaComNomes(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  db::DataSet& cab = *p->queTGFCAB;
  db::Field& hora = cab.FieldByName(QStringLiteral("HRMOV"));
  EXPECT_EQ(hora.DisplayText(), QStringLiteral("03:59:57"));
  EXPECT_EQ(TextoEditor(*p, "HRMOV"), QStringLiteral("03:59:57"));
  // NUNOTA, HRMOV and the amounts read from the left, in the field and in
  // the inspector's editor.
  for (const char* c : {"NUNOTA", "HRMOV", "VLRNOTA"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(cab.FieldByName(QLatin1String(c)).Alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    auto* e = p->findChild<QLineEdit*>(QStringLiteral("ctl") + QLatin1String(c));
    if (e) {
      EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }
  }
  // Typed hours are stored as HHMMSS; a text that is no hour is refused and
  // the value stays.
  cab.Edit();
  const struct {
    const char* texto;
    qint64 gravado;  // -1: refused
  } casos[] = {{"04:05:06", 40506}, {"23:59:59", 235959}, {"120000", 120000}, {"25:00:00", -1}, {"abc", -1},
               {"126000", -1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    hora.SetAsInteger(1);
    try {
      hora.SetText(QLatin1String(c.texto));
      EXPECT_EQ(hora.AsInteger(), c.gravado);
    } catch (const std::exception&) {
      EXPECT_EQ(c.gravado, -1);
      EXPECT_EQ(hora.AsInteger(), 1);
    }
  }
  hora.SetText(QString());
  EXPECT_TRUE(hora.IsNull());
  cab.Cancel();
  EXPECT_EQ(TfrmResumo::TextoHora(0), QStringLiteral("00:00:00"));
}

TEST_P(ResumoLeitura, RotulosDeTodasAsLinhasENuncaONomeDaColuna) {
  for (const char letra : {'P', 'V', 'C', 'Q', 'T'}) {
    SCOPED_TRACE(letra);
    auto f = Cria(letra);
    for (TDBInspector* insp : {f->dbiCab, f->dbiTotais, f->dbiImpostos, f->dbiTransporte}) {
      for (int i = 0; i < insp->Lines().Count(); ++i) {
        const TDBLine& l = insp->Lines().GetItem(i);
        EXPECT_NE(l.Rotulo(), l.FieldName()) << insp->objectName().toStdString() << " " << l.FieldName().toStdString();
        EXPECT_FALSE(l.Rotulo().isEmpty()) << l.FieldName().toStdString();
      }
    }
    // The letter's own labels are kept over the table's.
    auto* lbl = f->findChild<QLabel*>(QStringLiteral("lblCODTIPVENDA"));
    ASSERT_NE(lbl, nullptr);
    EXPECT_EQ(lbl->text(), QStringLiteral("Tipo de Negociação (*)"));
    // The menu's first line names the screen, not its class.
    EXPECT_EQ(f->mnuFormName->text(), QStringLiteral("Lançamento - ") + f->Titulo().trimmed());
    EXPECT_FALSE(f->mnuFormName->text().contains(QStringLiteral("TfrmResumo")));
  }
  auto c = Cria('C');
  EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("lblCODVEND"))->text(), QStringLiteral("Comprador"));
  auto p = Cria('P');
  EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("lblCODVEND"))->text(), QStringLiteral("Vendedor"));
  EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("lblHRMOV"))->text(), QStringLiteral("Hora do Movimento"));
}

TEST_P(ResumoLeitura, NomesAoLadoDosCodigos) {
  NotaComNomes(5, 10, "P", {{"CODPARC", 1}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_EQ(NomeAoLado(*p, "CODPARC"), QStringLiteral("MERCADO BOM PRECO"));
  EXPECT_EQ(NomeAoLado(*p, "CODTIPOPER"), QStringLiteral("PEDIDO DE VENDA"));
  EXPECT_EQ(NomeAoLado(*p, "CODTIPVENDA"), QStringLiteral("A VISTA"));
  EXPECT_EQ(NomeAoLado(*p, "CODVEND"), QStringLiteral("JOAO"));
  EXPECT_EQ(NomeAoLado(*p, "CODPARCTRANSP"), QStringLiteral("TRANSPORTES RAPIDO"));
  EXPECT_EQ(NomeAoLado(*p, "CODEMP"), QStringLiteral("LOJA CENTRO"));
  // Amounts with their cents.
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).DisplayText(), QStringLiteral("150,00"));
  // A carrier typed shows its name at once.
  db::DataSet& cab = *p->queTGFCAB;
  cab.Edit();
  cab.FieldByName(QStringLiteral("CODPARCTRANSP")).SetAsInteger(1);
  EXPECT_EQ(NomeAoLado(*p, "CODPARCTRANSP"), QStringLiteral("MERCADO BOM PRECO"));
  cab.Cancel();
}

// ---- menu entries ------------------------------------------------------------------------

TEST_P(ResumoLeitura, EntradasSemModuloDesligadasComMotivo) {
  const struct {
    char letra;
    const char* entrada;
    const char* dica;  // the whole tooltip
  } casos[] = {
      {'P', "Exibir Notas/Pedidos Ligados...", "Disponível quando o módulo de notas e pedidos ligados existir"},
      {'P', "Tipos de Negociações...", "Disponível quando o módulo de ponto de venda existir"},
      {'P', "Exibir Saldo Metas...", "Disponível quando o módulo de metas e orçamento existir"},
      {'C', "Conferência e Desmembramento...", "Disponível quando o módulo de conferência de compras existir"},
  };
  ParamLogico("CONFMULTCODBAR", "S");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    auto f = Cria(c.letra);
    f->popResumoPopup();
    QAction* a = f->Entrada(QString::fromUtf8(c.entrada));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->toolTip(), QString::fromUtf8(c.dica));
  }
  // The header's own commands of direct invoicing and unlinking exist now:
  // their entries no longer say they wait for a module.
  for (const char* entrada : {"Faturar &Direto (com emissão da nota)...", "Desligar a Nota dos Pedidos"}) {
    auto v = Cria('V');
    QAction* a = v->Entrada(QString::fromUtf8(entrada));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->toolTip().startsWith(QStringLiteral("Disponível quando"))) << entrada;
  }
  // A TOP that asks the purchase check does not wake the check entry up.
  TOP(31, "C", {{"EXIGECONF", "S"}});
  Nota(8, 31, "C", {{"CODPARC", 1}});
  auto c = Cria('C');
  c->AbrirNota(8, QLatin1Char('C'));
  c->AbreVersaoTOP();
  c->dsSingleStateChange();
  EXPECT_FALSE(c->Entrada(QStringLiteral("Conferência e Desmembramento..."))->isEnabled());
  // Without the point-of-sale module the posting rule still follows the
  // letter: P is served, C is not.
  auto p = Cria('P');
  EXPECT_FALSE(p->TiposNegociacaoDesligados());
  EXPECT_TRUE(c->TiposNegociacaoDesligados());
}

TEST_P(ResumoLeitura, TiposDeNegociacoesEscolheERefazOFinanceiro) {
  FabricaTiposDeNegociacao() = [](QObject* dono) -> TfrmTiposDeNegociacao* { return new TiposEscolhe(dono); };
  NotaComNomes(5, 10, "P", {{"CODPARC", 1}, {"VLRJURO", 10.0}});
  auto p = Cria('P');
  auto c = Cria('C');
  QAction* tipos = p->Entrada(QStringLiteral("Tipos de Negociações..."));
  ASSERT_NE(tipos, nullptr);
  p->popResumoPopup();
  EXPECT_TRUE(tipos->isEnabled());
  c->popResumoPopup();
  EXPECT_FALSE(c->Entrada(QStringLiteral("Tipos de Negociações..."))->isEnabled());
  EXPECT_TRUE(c->TiposNegociacaoDesligados());

  p->AbrirNota(5, QLatin1Char('P'));
  // Cancelled: nothing changes.
  TiposEscolhe::escolha = 0;
  p->popTiposdeNegociacoesClick();
  EXPECT_EQ(TiposEscolhe::mostrado, QStringLiteral("140"));  // VLRNOTA - VLRJURO
  if (p->queTGFCAB->State() != db::DataSetState::Browse) p->queTGFCAB->Cancel();
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger(), 1);
  // Chosen: the type is stored, the interest cleared.
  TiposEscolhe::escolha = 2;
  p->popTiposdeNegociacoesClick();
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPVENDA FROM TGFCAB WHERE NUNOTA = 5")).toInt(), 2);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT VLRJURO FROM TGFCAB WHERE NUNOTA = 5")).isNull());
  // A note without value is refused.
  Nota(6, 10, "P", {{"CODPARC", 1}, {"VLRNOTA", 0.0}});
  p->AbrirNota(6, QLatin1Char('P'));
  try {
    p->popTiposdeNegociacoesClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Escolher Tipos de Negociações somente se o valor da nota for maior que zero."));
  }
}

// "Calcular Financiamento..." (Ctrl+T) waits for the financing module, is
// offered for orders and sales only, and hands the note, its negotiation
// type and its value to the financing dialog.
TEST_P(ResumoLeitura, CalcularFinanciamento) {
  const QString entrada = QStringLiteral("Calcular Financiamento...");
  NotaComNomes(5, 10, "P", {{"CODPARC", 1}, {"VLRNOTA", 150.0}});
  {
    auto semModulo = Cria('P');
    semModulo->popResumoPopup();
    EXPECT_FALSE(semModulo->Entrada(entrada)->isEnabled());
  }
  RegistroFrmSimulaFinan::Registra([] { return new FinanciamentoGrava(nullptr); });
  auto p = Cria('P');
  auto c = Cria('C');
  p->SetPodeIncluir(true);
  p->SetPodeAlterar(true);
  EXPECT_EQ(p->Entrada(entrada)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  c->popResumoPopup();
  QAction* compra = c->Entrada(entrada);  // purchases have no such entry
  EXPECT_TRUE(!compra || !compra->isVisible() || !compra->isEnabled());
  p->AbrirNota(5, QLatin1Char('P'));
  p->popResumoPopup();
  EXPECT_TRUE(p->Entrada(entrada)->isEnabled());
  p->mnuCalcFinancClick();
  RegistroFrmSimulaFinan::Registra({});
  EXPECT_EQ(FinanciamentoGrava::nota, 5);
  EXPECT_EQ(FinanciamentoGrava::tipo, 1);
  EXPECT_DOUBLE_EQ(FinanciamentoGrava::valor, 150.0);
  // The titles made again: the header posted.
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
}

TEST_P(ResumoLeitura, RefazerAQuantidadeDeVolume) {
  NotaComNomes(5, 10, "P", {{"QTDVOL", 0}});
  auto p = Cria('P');
  p->SetPodeIncluir(true);
  p->SetPodeAlterar(true);
  p->AbrirNota(5, QLatin1Char('P'));
  p->popRefazerQtdVolClick();
  // The items' quantities (2 + 5), the header left in edit.
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Edit);
  EXPECT_DOUBLE_EQ(p->queTGFCAB->FieldByName(QStringLiteral("QTDVOL")).AsFloat(), 7.0);
  p->queTGFCAB->Cancel();
  // Refusals of the guard.
  Exec(QStringLiteral("UPDATE TGFCAB SET NUREM = 3 WHERE NUNOTA = 5"));
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_THROW(p->popRefazerQtdVolClick(), Exception);
  p->SetPodeIncluir(false);
  p->SetPodeAlterar(false);
  try {
    p->popRefazerQtdVolClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Alteração proibida pelo controle de acesso."));
  }
}

TEST_P(ResumoLeitura, LigarANotaComPedidos) {
  NotaComNomes(5, 20, "V", {{"CODPARC", 0}});
  auto v = Cria('V');
  v->SetPodeIncluir(true);
  v->SetPodeAlterar(true);
  v->AbrirNota(5, QLatin1Char('V'));
  QAction* liga = v->Entrada(QStringLiteral("Ligar a Nota com Pedidos"));
  ASSERT_NE(liga, nullptr);
  EXPECT_TRUE(liga->isEnabled());
  const struct {
    bool editando;
    qint64 parceiro;
    const char* recusa;  // empty: the question is asked
  } casos[] = {{true, 1, "Confirme as alterações primeiro."},
               {false, 0, "O parceiro deve ser informado primeiro."},
               {false, 1, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.recusa);
    Exec(QStringLiteral("UPDATE TGFCAB SET CODPARC = %1 WHERE NUNOTA = 5").arg(c.parceiro));
    v->AbrirNota(5, QLatin1Char('V'));
    if (c.editando) v->queTGFCAB->Edit();
    ui_.script.shown.clear();
    ui_.script.Push(ui::mrNo);
    try {
      v->popLigaNotaPedidoClick();
      EXPECT_STREQ(c.recusa, "");
      ASSERT_EQ(ui_.script.shown.size(), 1u);
      EXPECT_EQ(ui_.script.Last().text,
                QStringLiteral("Confirma a ligação com os Pedidos mais antigos \nque estejam pendentes?"));
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.recusa));
    }
    if (v->queTGFCAB->State() != db::DataSetState::Browse) v->queTGFCAB->Cancel();
    ui_.script.answers.clear();
  }
}

// A user who may not print notes in the central (IMPNFCENTRAL "N") cannot
// print a sale from the header; an order he can.
TEST_P(ResumoLeitura, ImprimirVendaSoComImpressaoNaCentral) {
  NotaComNomes(5, 20, "V", {{"CODPARC", 1}});
  NotaComNomes(6, 10, "P", {{"CODPARC", 1}});
  for (const char* imprime : {"S", "N"}) {
    SCOPED_TRACE(imprime);
    const QString sql =
        QStringLiteral("UPDATE TSIUSU SET IMPNFCENTRAL = '%1' WHERE CODUSU = %2").arg(QLatin1String(imprime)).arg(dm->CodUsuLogado);
    if (dm->dba.ExecSQL(sql) == 0)
      Insere("TSIUSU", {{"CODUSU", dm->CodUsuLogado}, {"NOMEUSU", "OPERADOR"}, {"INTERNO", "x"}, {"IMPNFCENTRAL", imprime}});
    auto v = Cria('V');
    v->AbrirNota(5, QLatin1Char('V'));
    v->popResumoPopup();
    ASSERT_NE(v->Entrada(QStringLiteral("Imprimir nota...")), nullptr);
    EXPECT_EQ(v->Entrada(QStringLiteral("Imprimir nota..."))->isEnabled(), *imprime == 'S');
    auto p = Cria('P');
    p->AbrirNota(6, QLatin1Char('P'));
    p->popResumoPopup();
    EXPECT_TRUE(p->Entrada(QStringLiteral("Imprimir nota..."))->isEnabled());
  }
}

TEST_P(ResumoLeitura, ImprimirNotaSoConfirmadaEGravada) {
  NotaComNomes(5, 10, "P", {{"CODPARC", 1}});
  auto p = Cria('P');
  QAction* imprimir = p->Entrada(QStringLiteral("Imprimir nota..."));
  ASSERT_NE(imprimir, nullptr);
  EXPECT_EQ(imprimir->text(), QStringLiteral("Imprimir pedido..."));
  // The empty header: nothing to print.
  p->popResumoPopup();
  EXPECT_FALSE(imprimir->isEnabled());
  p->AbrirNota(5, QLatin1Char('P'));
  p->popResumoPopup();
  EXPECT_TRUE(imprimir->isEnabled());
  try {
    p->mnuImpNotaClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Confirme a nota antes de imprimir."));
  }
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 5"));
  // (Its confirmed notes may be edited: the entry is checked while editing.)
  Exec(QStringLiteral("UPDATE TGFTOP SET EMITENOTA = 'P', ALTNFCONF = 'S' WHERE CODTIPOPER = 10"));
  p->AbrirNota(5, QLatin1Char('P'));
  p->AbreVersaoTOP();
  try {
    p->mnuImpNotaClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TOP proíbe impressão de Nota/Pedido."));
  }
  // While the header is edited the entry is off.
  p->queTGFCAB->Edit();
  p->popResumoPopup();
  EXPECT_FALSE(imprimir->isEnabled());
  p->queTGFCAB->Cancel();
}

// ---- creation steps that follow the settings --------------------------------------------

TEST_P(ResumoLeitura, PassosDaCriacaoPelosParametros) {
  ParamLogico("INFDESBH", "S");
  ParamLogico("AVISARCREDCLI", "S");
  auto p = Cria('P');
  // DES-BH lines with their lists, stored by code.
  for (const char* c : {"SERIENFDES", "MODELONFDES", "NATUREZAOPERDES"}) {
    SCOPED_TRACE(c);
    TDBLine* l = p->dbiCab->Lines().LinhaPorCampo(QLatin1String(c));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ControlType(), ctComb);
    ASSERT_GT(l->Items.size(), 1);
    EXPECT_EQ(l->Items.size(), l->Values.size());
    // The blank choice first, then every text with its code.
    EXPECT_TRUE(l->Items.first().isEmpty());
    EXPECT_EQ(l->Values.mid(1).count(QString()), 0);
  }
  const TDBLine* iss = p->dbiCab->Lines().LinhaPorCampo(QStringLiteral("NATUREZAOPERDES"));
  EXPECT_EQ(iss->Items.value(1), QStringLiteral("A-Sem Dedução"));
  EXPECT_EQ(iss->Values.value(1), QStringLiteral("A"));
  // The compensation window tied to the financial sub-form.
  ASSERT_NE(p->CompensacaoAvisos, nullptr);
  EXPECT_EQ(p->CompensacaoAvisos->Modo, 1);
  EXPECT_EQ(p->NotaFinanceiro->Compensacao, p->CompensacaoAvisos);
  EXPECT_FALSE(p->NotaFinanceiro->SemCompensacao);
  // The technicians are open; "Enviar EMAIL" knows there is no SMTP host.
  EXPECT_TRUE(p->quelTecnicos->Active());
  EXPECT_EQ(p->quelTecnicos->RecordCount(), 1);
  EXPECT_EQ(p->Entrada(QStringLiteral("Enviar EMAIL"))->property("Tag").toInt(), 0);
  dm->SmtpClient.Host = QStringLiteral("smtp.loja.com.br");
  auto o = Cria('O');
  dm->SmtpClient.Host.clear();
  EXPECT_EQ(o->Entrada(QStringLiteral("Enviar EMAIL"))->property("Tag").toInt(), 1);

  auto c = Cria('C');  // a DES-BH letter of the purchase side
  EXPECT_NE(c->dbiCab->Lines().LinhaPorCampo(QStringLiteral("SERIENFDES")), nullptr);
  EXPECT_EQ(c->CompensacaoAvisos, nullptr);  // AVISARDEBFOR is off
  EXPECT_TRUE(c->NotaFinanceiro->SemCompensacao);
  auto q = Cria('Q');
  EXPECT_EQ(q->dbiCab->Lines().LinhaPorCampo(QStringLiteral("SERIENFDES")), nullptr);
}

TEST_P(ResumoLeitura, UsuarioQueSoVeSuasNotas) {
  NotaComNomes(5, 10, "P", {{"CODUSUINC", 9}});
  NotaComNomes(6, 10, "P", {{"CODUSUINC", 8}});
  dm->FiltroCabPropria = QStringLiteral("AND CAB.CODUSUINC = 9");
  auto p = Cria('P');
  dm->FiltroCabPropria.clear();
  EXPECT_TRUE(p->queTGFCAB->SQL.contains(QStringLiteral("AND CODUSUINC = 9")));
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_FALSE(p->queTGFCAB->IsEmpty());
  ui_.script.shown.clear();
  p->AbrirNota(6, QLatin1Char('P'));
  EXPECT_TRUE(p->queTGFCAB->IsEmpty());
  ASSERT_FALSE(ui_.script.shown.empty());
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("O registro não pôde ser localizado!"));
}

// "Parâmetros..." opens "Todas Preferências" for the keys the header read.
TEST_P(ResumoLeitura, ParametrosAbreAsPreferenciasDoCabecalho) {
  ParamLogico("VALNOTACONF", "S");
  auto p = Cria('P');
  QAction* parametros = p->Entrada(QStringLiteral("Parâmetros..."));
  ASSERT_NE(parametros, nullptr);
  EXPECT_TRUE(parametros->isEnabled());
  EXPECT_TRUE(p->ChavesParametros.contains(QStringLiteral("VALNOTACONF")));
  bool mostrada = false;
  auto vigia = dvtest::QuandoModal<TfrmManutParametros>([&mostrada](TfrmManutParametros& j) {
    mostrada = true;
    j.reject();
  });
  parametros->trigger();
  EXPECT_TRUE(mostrada);
}

// A vehicle being added in the vehicle lookup is stored when the header is
// posted.
TEST_P(ResumoLeitura, VeiculoEmInclusaoGravadoComOCabecalho) {
  NotaComNomes(5, 10, "P", {{"CODPARC", 1}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->FiltraVeiculos();
  p->quelTGFVEI->RequestLive = true;
  p->quelTGFVEI->Open();
  p->quelTGFVEI->Append();
  p->quelTGFVEI->FieldByName(QStringLiteral("CODVEICULO")).SetAsInteger(77);
  p->quelTGFVEI->FieldByName(QStringLiteral("PLACA")).SetAsString(QStringLiteral("ABC1234"));
  p->quelTGFVEI->FieldByName(QStringLiteral("ATIVO")).SetAsString(QStringLiteral("S"));
  db::DataSet& cab = *p->queTGFCAB;
  cab.Edit();
  cab.FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("com veículo"));
  cab.Post();
  EXPECT_EQ(p->quelTGFVEI->State(), db::DataSetState::Browse);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVEI WHERE PLACA = 'ABC1234'")).toInt(), 1);
}

// ---- screenshots ---------------------------------------------------------------------------

TEST_P(ResumoLeitura, TelasDeVendaCompraEPedido) {
  if (dvtest::PastaFotos().isEmpty()) return;
  NotaComNomes(5, 20, "V", {{"CODPARC", 1}, {"NUMNOTA", 1234}});
  RegistraNotaItens();
  NotaComNomes(6, 30, "C", {{"CODPARC", 2}, {"NUMNOTA", 987}, {"CODVEND", 6}});
  NotaComNomes(7, 10, "P", {{"CODPARC", 1}});
  const struct {
    char letra;
    qint64 nota;
    const char* arquivo;
  } telas[] = {{'V', 5, "resumo_venda.png"}, {'C', 6, "resumo_compra.png"}, {'P', 7, "resumo_pedido.png"}};
  for (const auto& t : telas) {
    auto f = Cria(t.letra);
    f->resize(1150, 950);
    f->AbrirNota(t.nota, QLatin1Char(t.letra));
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*f, t.arquivo));
  }
}

DV_DB_TEST_SUITE(ResumoLeitura);

}  // namespace frmresumo_leitura_test
