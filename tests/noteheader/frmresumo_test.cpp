// The note header window driven offscreen on both engines: what each letter
// shows (title, inspector lines, entries, buttons, tabs), the rights of the
// letter's form key, loading a note and refusing one of another letter.
// With DV_SCREENSHOT_DIR set the headers of P, V and C are saved there.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <memory>

#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/security/modeloMenu.h"
#include "base/security/permissoes.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/noteheader/ResumoTest.h"

namespace frmresumo_test {

bool TemLinha(TDBInspector* insp, const char* campo) {
  return insp->Lines().LinhaPorCampo(QLatin1String(campo)) != nullptr;
}

class Resumo : public ResumoTest {};

// ---- creation per letter ----------------------------------------------------------------

TEST_P(Resumo, CriacaoPorLetra) {
  const struct {
    char letra;
    const char* titulo;
    const char* linhasCab;       // lines present in the header inspector
    const char* semLinhasCab;    // lines removed from it
    const char* semLinhasTotais; // lines removed from the totals
    bool impostos;               // taxes button visible
    bool abaDocTransporte;       // transport-document tab visible
    bool parceiroObrigatorio;
  } casos[] = {
      {'P', "Pedido ", "CODVEND COMISSAO DTPREVENT NROGAR", "NUNOTAPEDFRET CODEMPFUNC", "", true, false, true},
      {'V', "Nota ", "CODVEND NROGAR", "DTPREVENT NUNOTAPEDFRET", "", true, true, true},
      {'C', "Nota ", "NUNOTAPEDFRET CODVEND", "NROGAR DTPREVENT CODPARCREDESPACHO", "", true, true, true},
      {'Q', "Requisição ", "CODEMPFUNC CODFUNC", "COMISSAO CODVEND", "VLRJURO VLRDESCTOT TROCO", false, false,
       false},
      {'Z', "Modelo ", "CODPARC", "DTMOV HRMOV DTNEG DTVAL DTENTSAI", "", true, false, false},
      {'T', "Transferência ", "HRENTSAI", "NROGAR", "", true, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.letra);
    auto f = Cria(c.letra);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Lançamento"));
    EXPECT_EQ(f->lblTitulo->text(), QString::fromUtf8(c.titulo));
    for (const QString& l : QString::fromLatin1(c.linhasCab).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      EXPECT_TRUE(f->dbiCab->Lines().LinhaPorCampo(l)) << l.toStdString();
    for (const QString& l : QString::fromLatin1(c.semLinhasCab).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      EXPECT_FALSE(f->dbiCab->Lines().LinhaPorCampo(l)) << l.toStdString();
    for (const QString& l : QString::fromLatin1(c.semLinhasTotais).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      EXPECT_FALSE(f->dbiTotais->Lines().LinhaPorCampo(l)) << l.toStdString();
    EXPECT_EQ(f->btnImpostos->isVisibleTo(f.get()), c.impostos);
    EXPECT_EQ(f->pgcTransporte->isTabVisible(f->pgcTransporte->indexOf(f->tabDocTransporte)), c.abaDocTransporte);
    EXPECT_EQ(f->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).Required, c.parceiroObrigatorio);
    // The header opens empty for its letter.
    EXPECT_TRUE(f->queTGFCAB->Active());
    EXPECT_TRUE(f->queTGFCAB->IsEmpty());
  }
}

TEST_P(Resumo, EntradasEBotoesPorLetra) {
  auto p = Cria('P');
  EXPECT_EQ(p->Entrada(QStringLiteral("Imprimir nota..."))->text(), QStringLiteral("Imprimir pedido..."));
  EXPECT_TRUE(p->Entrada(QStringLiteral("Transformar Pedido em Nota"))->isVisible());
  EXPECT_FALSE(p->Entrada(QStringLiteral("Importar XML de Nota Fiscal Eletrônica..."))->isVisible());
  EXPECT_FALSE(p->Entrada(QStringLiteral("Ligar a Nota com Pedidos"))->isEnabled());
  // Freed entries are gone; the cost button exists only on the cost side.
  EXPECT_EQ(p->Entrada(QStringLiteral("Calcular &Frete / Valor Manual")), nullptr);
  EXPECT_EQ(p->btnRecalculaCustos, nullptr);
  EXPECT_EQ(p->btnExpedicao, nullptr);  // no BOTAOEXPED
  EXPECT_FALSE(p->btnRateio->isVisibleTo(p.get()));

  auto v = Cria('V');
  EXPECT_EQ(v->Entrada(QStringLiteral("Transformar Pedido em Nota"))->text(),
            QStringLiteral("Transformar Nota em Pedido"));
  EXPECT_TRUE(v->Entrada(QStringLiteral("Receituário Agronômico..."))->isVisible());
  EXPECT_EQ(v->Entrada(QStringLiteral("Financeiro de Outros Fretes..."))->text(),
            QStringLiteral("Financeiro de Fretes..."));

  auto c = Cria('C');
  EXPECT_TRUE(c->Entrada(QStringLiteral("Importar XML de Nota Fiscal Eletrônica..."))->isVisible());
  EXPECT_TRUE(c->Entrada(QStringLiteral("Ligar a Nota com Pedidos"))->isEnabled());
  EXPECT_NE(c->Entrada(QStringLiteral("Calcular &Frete / Valor Manual")), nullptr);
  ASSERT_NE(c->btnRecalculaCustos, nullptr);
  EXPECT_EQ(c->btnRecalculaCustos->text(), QStringLiteral("Recalcular Custos"));
  EXPECT_TRUE(c->btnRateio->isVisibleTo(c.get()));
  EXPECT_EQ(c->Entrada(QStringLiteral("Análise de Rentabilidade...")), nullptr);
}

TEST_P(Resumo, ParametrosDaCriacao) {
  ParamLogico("DESCFOB", "S");
  ParamLogico("PERCDESCFOB", "S");
  ParamLogico("BOTAOEXPED", "S");
  ParamLogico("VORDALINE", "S");
  auto p = Cria('P', QStringLiteral("sbxHHInsumo"));
  // Both FOB discounts: one message, the percentage one off.
  ASSERT_EQ(ui_.script.shown.size(), 1u);
  EXPECT_EQ(ui_.script.Last().text, QString::fromUtf8(kMsgDescFobPercDescFob));
  EXPECT_FALSE(p->Param().PercDescFob);
  EXPECT_TRUE(p->dbiCab->Lines().LinhaPorCampo(QStringLiteral("CIF_FOB")));
  // The scroll box of the raw-material host gives the HH settings keys.
  EXPECT_EQ(p->ChavesInspetores(), (QStringList{QStringLiteral("HHCab"), QStringLiteral("HHTotais"),
                                                QStringLiteral("HHImpostos"), QStringLiteral("HHTransporte")}));
  EXPECT_EQ(p->dbiCab->KeyToSave, QStringLiteral("HHCab"));
  EXPECT_EQ(p->parentWidget(), scroll.get());
  ASSERT_NE(p->btnExpedicao, nullptr);
  EXPECT_EQ(p->btnExpedicao->text(), QStringLiteral("Conf.c/E&xped."));
  EXPECT_EQ(p->Entrada(QStringLiteral("Faturar &Direto (com emissão da nota)..."))->shortcut(),
            QKeySequence(QStringLiteral("F5")));
  EXPECT_TRUE(p->ChavesParametros.contains(QStringLiteral("DESCFOB")));
  EXPECT_EQ(p->ChavesParametros.count(QStringLiteral("DESCFOB")), 1);

  auto v = Cria('V');
  EXPECT_EQ(v->ChavesInspetores().first(), QStringLiteral("VdbiCab"));
}

// ---- rights per letter --------------------------------------------------------------------

TEST_P(Resumo, DireitosDaLetra) {
  TModeloMenu modelo;
  RegistraTelasResumo(modelo);
  Insere("TSIPER", {{"CODGRUPO", 0}, {"CODUSU", 9}, {"PERMISSAO", QString::number(CodigoMenuResumo(QLatin1Char('P')))},
                    {"TIPOACESSO", TipoAcessoDosFlags("110100")}});
  dm->ListaAcessos = MontaListaAcessos(*dm, 9, 0, modelo);
  dm->CodUsuLogado = 9;

  auto p = Cria('P');
  EXPECT_TRUE(p->PodeIncluir());
  EXPECT_TRUE(p->PodeAlterar());
  EXPECT_FALSE(p->PodeExcluir() || p->PodeEspeciais() || p->PodeProp());
  // Without the specials right the inspectors lose their menu.
  EXPECT_TRUE(p->dbiCab->MenuOptions.empty());
  EXPECT_TRUE(p->dbiTotais->MenuOptions.empty());
  // The transformation into a note follows the right to insert V notes:
  // none here.
  EXPECT_FALSE(p->Entrada(QStringLiteral("Transformar Pedido em Nota"))->isVisible());

  auto v = Cria('V');
  EXPECT_FALSE(v->PodeIncluir() || v->PodeAlterar());
  // The transfer entries check the rights before opening anything.
  try {
    v->popTransfAutEntreEmpClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Alteração proibida pelo controle de acesso."));
  }
}

// ---- loading ------------------------------------------------------------------------------

TEST_P(Resumo, CarregaNotaDaLetraERecusaOutra) {
  TOP(10, "P");
  TOP(20, "V");
  Nota(5, 10, "P", {{"CODPARC", 3}, {"VLRNOTA", 150.0}, {"RATEADO", "S"}});
  Nota(6, 20, "V");
  Insere("TGFLIB", {{"NUNOTA", 5}, {"LIBERACOES", "Limit;Dt=123456789;"}});
  auto p = Cria('P');

  p->AbrirNota(5, QLatin1Char('P'));
  ASSERT_FALSE(p->queTGFCAB->IsEmpty());
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 5);
  EXPECT_EQ(p->ParceiroCarregado, 3);
  EXPECT_EQ(p->LiberacaoData, 123456);  // six characters at most
  EXPECT_EQ(p->btnRateio->palette().color(QPalette::ButtonText), QColor(128, 0, 0));

  // Another letter is refused before anything is loaded.
  try {
    p->AbrirNota(6, QLatin1Char('V'));
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tipo de Movimento previsto: \"P\",\rTipo de Movimento recebido: \"V\"."));
  }
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 5);

  // A V note asked for as P is not found: reported, the header empty.
  p->AbrirNota(6, QLatin1Char('P'));
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("O registro não pôde ser localizado!"));
  EXPECT_TRUE(p->queTGFCAB->IsEmpty());
  EXPECT_EQ(p->LiberacaoData, 0);

  // NUNOTA 0 starts a new note of the letter; a negative one only reopens.
  p->AbrirNota(0, QLatin1Char('P'));
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Insert);
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("TIPMOV")).AsString(), QStringLiteral("P"));
  ui_.script.Push(ui::mrNo);  // the new row's defaults are changes: discarded
  p->AbrirNota(-1, QLatin1Char('P'));
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_TRUE(p->queTGFCAB->IsEmpty());
}

TEST_P(Resumo, EdicaoPendenteAntesDeCarregar) {
  TOP(10, "P");
  Nota(5, 10, "P", {{"OBSERVACAO", "ANTES"}});
  Nota(7, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  // Unchanged: cancelled quietly, no question.
  p->queTGFCAB->Edit();
  const size_t antes = ui_.script.shown.size();
  p->AbrirNota(7, QLatin1Char('P'));
  EXPECT_EQ(ui_.script.shown.size(), antes);

  // Changed: asked; No discards the change.
  p->AbrirNota(5, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("DEPOIS"));
  ui_.script.Push(ui::mrNo);
  p->AbrirNota(7, QLatin1Char('P'));
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Confirma dados do cabeçalho?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 5")).toString(),
            QStringLiteral("ANTES"));
}

TEST_P(Resumo, MembrosDeServico) {
  TOP(10, "P");
  Nota(5, 10, "P", {{"SERIENOTA", "CF"}});
  Insere("TSILIB", {{"NUCHAVE", 5}, {"TABELA", "TGFCAB"}, {"EVENTO", 12}, {"SEQUENCIA", 0}, {"NUCLL", 0},
                    {"SEQCASCATA", 0}, {"VLRLIBERADO", 0}, {"CODUSUSOLICIT", 0}, {"DHSOLICIT", DtHr(2026, 1, 1)}});
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_TRUE(p->EhCupomFiscal());
  // Only the note's unanswered requests of the event go.
  p->RemoveLiberacao(13);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 1);
  p->RemoveLiberacao(12);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB")).toInt(), 0);
  // Changed fields are listed only while editing.
  db::Field& obs = p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO"));
  p->CampoCabChanged(&obs);
  EXPECT_TRUE(p->CamposAlterados.isEmpty());
  p->queTGFCAB->Edit();
  p->CampoCabChanged(&obs);
  p->CampoCabChanged(&obs);
  EXPECT_EQ(p->CamposAlterados, QStringList{QStringLiteral("OBSERVACAO")});
  p->queTGFCAB->Cancel();
  // Parameter readers list each key once.
  p->LeParamInteiro(QStringLiteral("DV_TESTE"));
  p->LeParamInteiro(QStringLiteral("DV_TESTE"));
  EXPECT_EQ(p->ChavesParametros.count(QStringLiteral("DV_TESTE")), 1);
}

TEST_P(Resumo, PadroesDoNovoCabecalho) {
  ParamLogico("RETEMINSS", "S");
  Exec(QStringLiteral("UPDATE TSIUSU SET CODVEND = 7 WHERE CODUSU = 0"));
  auto p = Cria('P');
  p->AbrirNota(0, QLatin1Char('P'));
  db::DataSet& cab = *p->queTGFCAB;
  ASSERT_EQ(cab.State(), db::DataSetState::Insert);
  EXPECT_EQ(cab.FieldByName(QStringLiteral("CIF_FOB")).AsString(), QStringLiteral("F"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("TIPFRETE")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("TIPIPIEMB")).AsString(), QStringLiteral("N"));
  EXPECT_EQ(cab.FieldByName(QStringLiteral("IRFRETIDO")).AsString(), QStringLiteral("S"));  // RETEMINSS
  EXPECT_EQ(os::ToQDate(cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime()), p->Hoje);
  EXPECT_TRUE(cab.FieldByName(QStringLiteral("NUNOTA")).IsNull());
  EXPECT_TRUE(cab.FieldByName(QStringLiteral("CODPARC")).IsNull());  // only requisitions get partner 0
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 0")).toInt() > 0)
    EXPECT_EQ(cab.FieldByName(QStringLiteral("CODVEND")).AsInteger(), 7);
  // Inserting: no confirmation.
  EXPECT_FALSE(p->btnConfirmar->isEnabled());
  EXPECT_TRUE(ui_.script.shown.empty()) << ui_.script.Texts().join(QLatin1Char('|')).toStdString();

  // Requisitions start with partner 0.
  auto q = Cria('Q');
  q->AbrirNota(0, QLatin1Char('Q'));
  EXPECT_EQ(q->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 0);
  EXPECT_FALSE(q->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).IsNull());
}

TEST_P(Resumo, ItensAlteradosGravaCabecalho) {
  TOP(10, "P", {{"ATUALFIN", 1}});
  Nota(5, 10, "P", {{"VLRNOTA", 80.0}});
  Nota(6, 10, "P", {{"VLRNOTA", -1.0}});
  dm->CodUsuLogado = 0;
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  const auto antesGravar = p->queTGFCAB->BeforePost;
  // Message 1041 from an item tab: the header stored with the change date.
  EXPECT_TRUE(ui::EnviaMensagem(p.get(), ui::MSG_ITENS_ALTERADOS));
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 5")).isNull());
  EXPECT_DOUBLE_EQ(p->ValorNotaCalculado, 80.0);

  // A negative value on a note with finance is refused; the header's own
  // post handlers are back afterwards.
  p->AbrirNota(6, QLatin1Char('P'));
  p->AbreVersaoTOP();
  try {
    p->MsgItensAlterados();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
  }
  EXPECT_EQ(static_cast<bool>(p->queTGFCAB->BeforePost), static_cast<bool>(antesGravar));
  EXPECT_FALSE(p->queTGFCAB->ControlsDisabled());
}

// A TOP typed in a header takes the version in force at the note's moment
// (the movement date of a stored note, the creation of a new one); a TOP
// with no version by then is refused.
TEST_P(Resumo, TOPDigitadaTomaAVersaoVigente) {
  TOP(10, "P");
  TOP(10, "P", {{"DHALTER", DtHr(2026, 6, 1)}});
  TOP(11, "P", {{"DHALTER", DtHr(2030, 1, 1)}});
  Nota(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  db::DataSet& cab = *p->queTGFCAB;
  cab.Edit();
  const struct {
    const char* dtMov;
    int top;
    const char* versao;  // empty: refused
  } casos[] = {{"2026-12-01", 10, "2026-06-01"}, {"2026-03-01", 10, "2020-01-01"}, {"2026-12-01", 11, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.dtMov) + " " + std::to_string(c.top));
    cab.FieldByName(QStringLiteral("DTMOV")).SetAsDateTime(
        os::FromQDate(QDate::fromString(QLatin1String(c.dtMov), Qt::ISODate)));
    try {
      p->queTGFCABCODTIPOPERSetText(cab.FieldByName(QStringLiteral("CODTIPOPER")), QString::number(c.top));
      EXPECT_EQ(os::ToQDate(cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime()),
                QDate::fromString(QLatin1String(c.versao), Qt::ISODate));
    } catch (const Exception& e) {
      EXPECT_EQ(QString::fromLatin1(c.versao), QString());
      EXPECT_EQ(e.Message(), QStringLiteral("TOP inválida."));
    }
  }
  cab.Cancel();
}

// ---- screenshots --------------------------------------------------------------------------

TEST_P(Resumo, Telas) {
  // Without a folder named, the screenshots go to a temporary one: the walk
  // runs (and fails) everywhere, never skipped.
  const dvtest::PastaFotosGarantida pasta;
  ASSERT_FALSE(pasta.Pasta().isEmpty());
  for (const char letra : {'P', 'V', 'C'}) {
    auto f = Cria(letra);
    f->resize(900, 600);
    f->AbrirNota(0, QLatin1Char(letra));
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dvtest::Foto(*f, QStringLiteral("resumo_%1.png").arg(letra)));
  }
}

DV_DB_TEST_SUITE(Resumo);

}  // namespace frmresumo_test
