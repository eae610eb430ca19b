// The record panel: its settings lines, the order of its rows, the
// dialogs that reposition and hide rows, the defaults of a new record, fixed
// rows and the pop-up menu, automatic rows and password rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "base/forms/DBInspPosDlg.h"
#include "base/forms/DBInspVisDlg.h"
#include "base/forms/DBInsp.h"
#include "base/forms/spinDBEdit.h"
#include "base/forms/DBInspEditores.h"
#include "base/forms/frmValorPadrao.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "tests/support/Fotos.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// A one-row table with fields of every kind the record panel edits.
class Tabela {
 public:
  // The pointers refer to fields held by the table, so tests can set handlers and flags directly.
  // One record is posted, with CODIGO 1 and NOME "ANA", and a panel therefore starts in browse
  // state.
  Tabela() {
    t.setObjectName(QStringLiteral("rxmTeste"));
    codigo = &t.AddField(QStringLiteral("CODIGO"), db::FieldType::Integer);
    nome = &t.AddField(QStringLiteral("NOME"), db::FieldType::String, 20);
    valor = &t.AddField(QStringLiteral("VALOR"), db::FieldType::Float);
    data = &t.AddField(QStringLiteral("DATA"), db::FieldType::Date);
    obs = &t.AddField(QStringLiteral("AD_OBS"), db::FieldType::String, 40);
    codnat = &t.AddField(QStringLiteral("CODNAT"), db::FieldType::Integer);
    qtd = &t.AddField(QStringLiteral("QTD"), db::FieldType::Integer);
    ativo = &t.AddField(QStringLiteral("ATIVO"), db::FieldType::Boolean);
    // The one field with a label of its own, which shows whether a dialog lists rows by label or
    // by field name.
    nome->DisplayLabel = QStringLiteral("Nome");
    t.Open();
    t.Append();
    codigo->SetAsInteger(1);
    nome->SetAsString(QStringLiteral("ANA"));
    t.Post();
  }
  db::MemoryTable t;
  db::Field *codigo, *nome, *valor, *data, *obs, *codnat, *qtd, *ativo;
};

// A record panel over the table with one row per field given, in that order.
std::unique_ptr<TDBInspector> Inspetor(db::DataSet& ds, const QList<QPair<QString, TControlType>>& linhas) {
  auto insp = std::make_unique<TDBInspector>();
  insp->setObjectName(QStringLiteral("insTeste"));
  insp->SetDataSource(&ds);
  for (const auto& [campo, tipo] : linhas) {
    TDBLine& l = insp->Lines().Add();
    l.SetFieldName(campo);
    l.SetControlType(tipo);
  }
  insp->resize(300, 200);
  // Called after the last row is added, so that the labels and editors are made and placed with
  // the full order known.
  insp->CriaControles();
  return insp;
}

const QList<QPair<QString, TControlType>> kQuatro = {{QStringLiteral("NOME"), ctEdit},
                                                      {QStringLiteral("VALOR"), ctCalc},
                                                      {QStringLiteral("DATA"), ctDate},
                                                      {QStringLiteral("AD_OBS"), ctEdit}};

// Dereferences the result without a check, so campo must name a field that has a row.
TDBLine& L(TDBInspector& i, const char* campo) { return *i.Lines().LinhaPorCampo(QLatin1String(campo)); }

// The field names of the rows as shown, top to bottom.
QStringList Mostradas(TDBInspector& insp) {
  QStringList r;
  for (TDBLine* l : insp.LinhasVisiveis()) r << l->FieldName();
  return r;
}

// Sorted so that the order in which the lines are written does not matter. Each line starts with a
// three-digit number, so sorting by text gives the order of the rows.
QStringList Linhas(TDBInspector& insp, bool obrigatorios) {
  QStringList l;
  obrigatorios ? insp.GravaObrigatorios(l) : insp.GravaConfiguracao(l);
  l.sort();
  return l;
}

TEST(InspetorConfiguracao, LinhasDeLayoutEObrigatoriosIdaEVolta) {
  Tabela tab;
  QList<QPair<QString, TControlType>> cinco = kQuatro;
  cinco << qMakePair(QStringLiteral("QTD"), ctSpin);
  auto insp = Inspetor(tab.t, cinco);
  L(*insp, "VALOR").SetFixo(true);
  L(*insp, "VALOR").SetValorDefault(QStringLiteral("1,5"));
  L(*insp, "QTD").Visible = false;
  L(*insp, "AD_OBS").Obrigatorio = true;
  // The parts of a line are order, fixed, default, field and visible. "001;S;1,5;VALOR;S" is the
  // second row, fixed, with default 1,5 and shown; QTD ends in N because it was hidden.
  const QStringList layout = {QStringLiteral("000;N;;NOME;S"), QStringLiteral("001;S;1,5;VALOR;S"),
                              QStringLiteral("002;N;;DATA;S"), QStringLiteral("003;N;;AD_OBS;S"),
                              QStringLiteral("004;N;;QTD;N")};
  // The shared marks are kept in lines of their own: order, field and whether it is obligatory,
  // with the S on AD_OBS alone.
  const QStringList obrig = {QStringLiteral("000;NOME;N;"), QStringLiteral("001;VALOR;N;"),
                             QStringLiteral("002;DATA;N;"), QStringLiteral("003;AD_OBS;S;"),
                             QStringLiteral("004;QTD;N;")};
  EXPECT_EQ(Linhas(*insp, false), layout);
  EXPECT_EQ(Linhas(*insp, true), obrig);

  // Another record panel with the rows in another order takes the same settings.
  auto outro = Inspetor(tab.t, {{QStringLiteral("QTD"), ctSpin},
                                {QStringLiteral("AD_OBS"), ctEdit},
                                {QStringLiteral("DATA"), ctDate},
                                {QStringLiteral("VALOR"), ctCalc},
                                {QStringLiteral("NOME"), ctEdit}});
  // Takes over order, fixed state, default and visibility. Writing the settings out again must
  // then give the same lines, although the rows were created in the reverse order.
  outro->LeConfiguracao(layout);
  outro->LeObrigatorios(obrig);
  EXPECT_EQ(Linhas(*outro, false), layout);
  EXPECT_EQ(Linhas(*outro, true), obrig);
  EXPECT_TRUE(L(*outro, "VALOR").Fixo());
  EXPECT_FALSE(L(*outro, "QTD").Visible);
  EXPECT_TRUE(L(*outro, "AD_OBS").Obrigatorio);
  EXPECT_FALSE(L(*outro, "NOME").Obrigatorio);
  // Builds the controls after the settings are read, so that the layout follows the order just
  // loaded.
  outro->CriaControles();
  EXPECT_EQ(Mostradas(*outro), QStringList({"NOME", "VALOR", "DATA", "AD_OBS"}));
  // A hidden row keeps its editor. Visibility is asked relative to the panel, because the panel
  // itself is not on screen.
  EXPECT_FALSE(L(*outro, "QTD").Editor()->isVisibleTo(outro.get()));
}

TEST(InspetorConfiguracao, LinhasGuardadasVemPrimeiroEUmCampoSumidoContaSeuNumero) {
  Tabela tab;
  auto insp = Inspetor(tab.t, kQuatro);
  L(*insp, "NOME").Visible = false;
  // The position of a line in the list decides, not the number written in it: AD_OBS says 007 and
  // comes first. Rows without a stored line follow in their previous order, here VALOR and DATA.
  insp->LeConfiguracao({QStringLiteral("007;N;;AD_OBS;S"), QStringLiteral("001;N;;SUMIU;S"),
                        QStringLiteral("000;N;;NOME")});
  // NOME's line has no visibility: the row is shown again.
  EXPECT_TRUE(L(*insp, "NOME").Visible);
  EXPECT_EQ(L(*insp, "AD_OBS").ControlOrder(), 0);
  EXPECT_EQ(L(*insp, "NOME").ControlOrder(), 2);  // SUMIU took number 1
  EXPECT_EQ(L(*insp, "VALOR").ControlOrder(), 3);
  EXPECT_EQ(L(*insp, "DATA").ControlOrder(), 4);
  insp->CriaControles();
  EXPECT_EQ(Mostradas(*insp), QStringList({"AD_OBS", "NOME", "VALOR", "DATA"}));
  // Placement counts the rows shown, so the gap left by SUMIU takes no space: VALOR has order 3
  // but is the third row from the top, at twice the row height.
  EXPECT_EQ(L(*insp, "VALOR").Label()->y(), 2 * TDBInspector::AlturaLinha);
  EXPECT_EQ(L(*insp, "VALOR").Editor()->y(), 2 * TDBInspector::AlturaLinha);
}

TEST(InspetorConfiguracao, LarguraDosRotulosTemMinimo45) {
  TDBInspector insp;
  EXPECT_EQ(insp.LabelWidth(), 45);
  // A width below 45 is raised to 45, and from there on it is kept as given.
  for (auto [dada, fica] : {std::pair{30, 45}, std::pair{45, 45}, std::pair{120, 120}}) {
    insp.SetLabelWidth(dada);
    EXPECT_EQ(insp.LabelWidth(), fica) << dada;
  }
}

TEST(InspetorOrdem, ControlOrderLimitadoERenumeraAsOutras) {
  Tabela tab;
  auto insp = Inspetor(tab.t, {{QStringLiteral("CODIGO"), ctSpin},
                               {QStringLiteral("NOME"), ctEdit},
                               {QStringLiteral("VALOR"), ctCalc},
                               {QStringLiteral("DATA"), ctDate},
                               {QStringLiteral("AD_OBS"), ctEdit}});
  // Writes the rows as name plus number, so one string checks both the order and the absence of
  // gaps or repeats in the numbering.
  auto ordem = [&] {
    QStringList r;
    for (TDBLine* l : insp->Lines().PorOrdem()) r << l->FieldName() + QString::number(l->ControlOrder());
    return r.join(QLatin1Char(' '));
  };
  // CODIGO goes from 0 to 3 and the three rows it passes each move up by one, while AD_OBS keeps
  // 4.
  L(*insp, "CODIGO").SetControlOrder(3);
  EXPECT_EQ(ordem(), QStringLiteral("NOME0 VALOR1 DATA2 CODIGO3 AD_OBS4"));
  // Limited to the last position, 4 with five rows; the negative number below is limited to 0 in
  // the same way.
  L(*insp, "NOME").SetControlOrder(99);
  EXPECT_EQ(ordem(), QStringLiteral("VALOR0 DATA1 CODIGO2 AD_OBS3 NOME4"));
  L(*insp, "NOME").SetControlOrder(-5);
  EXPECT_EQ(ordem(), QStringLiteral("NOME0 VALOR1 DATA2 CODIGO3 AD_OBS4"));
  // Removing a row closes the gap in the numbering and deletes its editor at once. A second
  // removal finds nothing and answers false.
  EXPECT_TRUE(insp->Lines().RemoveLinha(QStringLiteral("VALOR")));
  EXPECT_FALSE(insp->Lines().RemoveLinha(QStringLiteral("VALOR")));
  EXPECT_EQ(ordem(), QStringLiteral("NOME0 DATA1 CODIGO2 AD_OBS3"));
  EXPECT_EQ(insp->findChild<QWidget*>(QStringLiteral("ctlVALOR")), nullptr);
  EXPECT_EQ(insp->Lines().LinhaPorOrdem(2), &L(*insp, "CODIGO"));
  EXPECT_EQ(insp->Lines().LinhaPorOrdem(7), nullptr);
}

TEST(InspetorOrdem, DialogoDePosicaoMoveELaysOut) {
  Tabela tab;
  auto insp = Inspetor(tab.t, kQuatro);
  L(*insp, "DATA").Visible = false;  // hidden rows are not listed
  insp->CriaControles();
  TfDBInspPosDlg dlg;
  // The row passed in becomes the current one: AD_OBS is third in the list, at index 2, because
  // DATA is left out.
  dlg.Prepara(*insp, &L(*insp, "AD_OBS"));
  ASSERT_EQ(dlg.lisCampos->count(), 3);
  EXPECT_EQ(dlg.lisCampos->item(0)->text(), QStringLiteral("Nome"));  // by label
  EXPECT_EQ(dlg.lisCampos->currentRow(), 2);
  dlg.btnUpClick();
  dlg.btnUpClick();
  dlg.btnUpClick();  // already on top: nothing moves
  EXPECT_EQ(L(*insp, "AD_OBS").ControlOrder(), 0);
  EXPECT_EQ(L(*insp, "NOME").ControlOrder(), 1);
  // Moves below NOME again. The row numbers change with each press, while the panel's layout is
  // checked after OK.
  dlg.btnDownClick();
  EXPECT_EQ(L(*insp, "AD_OBS").ControlOrder(), 1);
  dlg.btnOKClick();
  EXPECT_EQ(Mostradas(*insp), QStringList({"NOME", "AD_OBS", "VALOR"}));
  EXPECT_EQ(L(*insp, "AD_OBS").Label()->y(), TDBInspector::AlturaLinha);

  // Dragging VALOR to the top gives it the place of the row it passed.
  dlg.Prepara(*insp, nullptr);
  // Moves the row in the list's model, as a drag inside the list would. The number of VALOR is
  // already 0 before OK is pressed.
  ASSERT_TRUE(dlg.lisCampos->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
  EXPECT_EQ(dlg.LinhaDoItem(dlg.lisCampos->item(0)), &L(*insp, "VALOR"));
  EXPECT_EQ(L(*insp, "VALOR").ControlOrder(), 0);
  dlg.btnOKClick();
  EXPECT_EQ(Mostradas(*insp), QStringList({"VALOR", "NOME", "AD_OBS"}));
}

TEST(InspetorCampos, UltimoVisivelNaoSaiEObrigatorioPedeValor) {
  Tabela tab;
  auto insp = Inspetor(tab.t, {{QStringLiteral("NOME"), ctEdit}, {QStringLiteral("VALOR"), ctCalc}});
  // The field itself demands a value, so VALOR cannot be hidden without a default to fill it.
  tab.valor->Required = true;
  TfDBInspVisDlg dlg;
  dlg.Prepara(*insp, nullptr);
  EXPECT_TRUE(dlg.btnGoOne->isEnabled());
  EXPECT_FALSE(dlg.btnComeOne->isEnabled());

  // A required field asks its default first: cancelled, it stays.
  int perguntas = 0;
  // Takes the place of running the dialog, so the test decides the answer without opening a
  // window. This one counts the questions and cancels.
  insp->ExecutaDialogo = [&](QDialog& d) {
    ++perguntas;
    return static_cast<int>(QDialog::Rejected);
  };
  dlg.lisCampos->setCurrentRow(1);
  dlg.btnGoOneClick();
  EXPECT_EQ(perguntas, 1);
  EXPECT_EQ(dlg.lisCampos->count(), 2);
  // Accepted without a value: refused.
  insp->ExecutaDialogo = [](QDialog& d) {
    // The dialog asked for here is the default-value one, which the cast relies on. OK is pressed
    // with its editor still empty.
    static_cast<TfrmValorPadrao&>(d).btnOKClick();
    return d.result();
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnGoOneClick(); }), QStringLiteral("Campo obrigatório não pode ficar sem valor"));
  // With a value it goes.
  insp->ExecutaDialogo = [](QDialog& d) {
    auto& v = static_cast<TfrmValorPadrao&>(d);
    // Puts the text into the editor as if it had been typed, without the test having to know which
    // kind of editor the row uses.
    MostraTextoEditorInspetor(v.Editor(), QStringLiteral("2,5"));
    v.btnOKClick();
    return d.result();
  };
  dlg.btnGoOneClick();
  EXPECT_EQ(L(*insp, "VALOR").ValorDefault(), QStringLiteral("2,5"));
  EXPECT_EQ(dlg.lisInv->count(), 1);
  // With one row left the button is disabled, and the click method called directly below refuses
  // as well. The rule does not rest on the button's state alone.
  EXPECT_FALSE(dlg.btnGoOne->isEnabled());
  // The last visible row cannot go.
  dlg.lisCampos->setCurrentRow(0);
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnGoOneClick(); }), QStringLiteral("Pelo menos um campo deve estar visível!"));
  EXPECT_EQ(dlg.lisCampos->count(), 1);

  // Applies the two lists to the panel: the row is hidden and the rest is laid out again.
  dlg.btnOKClick();
  EXPECT_EQ(dlg.sb->currentMessage(), QStringLiteral("Pronto!"));
  EXPECT_FALSE(L(*insp, "VALOR").Visible);
  EXPECT_FALSE(L(*insp, "VALOR").Editor()->isVisibleTo(insp.get()));
  EXPECT_EQ(Mostradas(*insp), QStringList({"NOME"}));

  // Brought back, at its place.
  TfDBInspVisDlg volta;
  volta.Prepara(*insp, nullptr);
  // Brings back the rows in the invisible list. VALOR returns below NOME because its place in the
  // order was kept while it was hidden.
  volta.btnComeAllClick();
  volta.btnOKClick();
  EXPECT_EQ(Mostradas(*insp), QStringList({"NOME", "VALOR"}));
  EXPECT_TRUE(L(*insp, "VALOR").Editor()->isVisibleTo(insp.get()));
}

TEST(InspetorDefaults, ValorPadraoConfereOTipoDoCampo) {
  Tabela tab;
  auto insp = Inspetor(tab.t, {{QStringLiteral("CODIGO"), ctSpin},
                               {QStringLiteral("VALOR"), ctCalc},
                               {QStringLiteral("DATA"), ctDate},
                               {QStringLiteral("NOME"), ctEdit},
                               {QStringLiteral("QTD"), ctComb},
                               {QStringLiteral("ATIVO"), ctEdit}});
  struct Caso {
    const char* campo;
    QString valor;
    QString fica;  // the default kept
    bool recusa;
  };
  // The field's type decides what is accepted: "abc" is no integer and 31/02/2024 is no day. The
  // comma is the decimal sign and dates run day, month, year. An empty value is accepted and
  // clears the default. QTD is an integer field yet takes "Sim", because its row is a combo.
  const QList<Caso> casos = {
      {"CODIGO", QStringLiteral("12"), QStringLiteral("12"), false},
      {"CODIGO", QStringLiteral("abc"), QString(), true},
      {"CODIGO", QString(), QString(), false},
      {"VALOR", QStringLiteral("1,25"), QStringLiteral("1,25"), false},
      {"VALOR", QStringLiteral("x"), QString(), true},
      {"DATA", QStringLiteral("01/02/2024"), QStringLiteral("01/02/2024"), false},
      {"DATA", QStringLiteral("  /  /    "), QString(), false},  // the empty masked date
      {"DATA", QStringLiteral("31/02/2024"), QString(), true},
      {"NOME", QStringLiteral("qualquer"), QStringLiteral("qualquer"), false},
      {"QTD", QStringLiteral("Sim"), QStringLiteral("Sim"), false},  // combo rows are not checked
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 [%2]").arg(QLatin1String(c.campo), c.valor).toStdString());
    TDBLine& l = L(*insp, c.campo);
    // Emptied first, so a refused value is expected to leave an empty default and not one from the
    // case before.
    l.SetValorDefault(QString());
    if (c.recusa) {
      EXPECT_THROW(l.SetValorDefault(c.valor), EConvertError);
    } else {
      l.SetValorDefault(c.valor);
    }
    EXPECT_EQ(l.ValorDefault(), c.fica);
  }
  // A row of a boolean field has no accepted form of text, so even "S" is refused, with a message
  // of its own.
  EXPECT_EQ(dvtest::MensagemDe([&] { L(*insp, "ATIVO").SetValorDefault(QStringLiteral("S")); }),
            QStringLiteral("Tipo de dados inválido."));
}

TEST(InspetorDefaults, NovoRegistroRecebeOsValoresPadrao) {
  Tabela tab;
  QStringList textos;
  // Records the text and changes it to upper case, which shows that the default of NOME goes
  // through the field's text handler, and does so once.
  tab.nome->OnSetText = [&](db::Field& f, const QString& t) {
    textos << t;
    f.SetAsString(t.toUpper());
  };
  // A nature's text handler looks the code up: a default skips it.
  tab.codnat->OnSetText = [](db::Field&, const QString&) { throw Exception(QStringLiteral("Natureza inexistente")); };
  // A read-only field must still receive its default, and must be read-only again afterwards.
  tab.obs->ReadOnly = true;
  // Runs before the defaults are applied: the 5 it puts in QTD is gone in the check below.
  tab.t.OnNewRecord = [&](db::DataSet&) { tab.qtd->SetAsInteger(5); };
  auto insp = Inspetor(tab.t, {{QStringLiteral("CODIGO"), ctSpin},
                               {QStringLiteral("NOME"), ctEdit},
                               {QStringLiteral("VALOR"), ctCalc},
                               {QStringLiteral("DATA"), ctDate},
                               {QStringLiteral("AD_OBS"), ctEdit},
                               {QStringLiteral("CODNAT"), ctSpin},
                               {QStringLiteral("QTD"), ctSpin}});
  L(*insp, "CODIGO").SetValorDefault(QStringLiteral("7"));
  L(*insp, "NOME").SetValorDefault(QStringLiteral("abc"));
  L(*insp, "VALOR").SetValorDefault(QStringLiteral("2,5"));
  L(*insp, "DATA").SetValorDefault(QStringLiteral("01/02/2024"));
  L(*insp, "AD_OBS").SetValorDefault(QStringLiteral("fixo"));
  L(*insp, "CODNAT").SetValorDefault(QStringLiteral("10"));
  insp->IniciaCarga();  // a stored default no longer fits its field
  // While loading, the text is accepted unchecked, so "zz" can stand as the default of an integer
  // field.
  L(*insp, "QTD").SetValorDefault(QStringLiteral("zz"));
  insp->TerminaCarga();

  // Starting the record applies the defaults. CODNAT gets its 10 although its text handler throws,
  // so that value cannot have passed through the handler.
  tab.t.Append();
  EXPECT_EQ(tab.codigo->AsInteger(), 7);
  EXPECT_EQ(tab.nome->AsString(), QStringLiteral("ABC"));
  EXPECT_EQ(textos, QStringList({"abc"}));
  EXPECT_DOUBLE_EQ(tab.valor->AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(tab.data->AsDateTime(), os::EncodeDate(2024, 2, 1));
  EXPECT_EQ(tab.obs->AsString(), QStringLiteral("fixo"));
  EXPECT_TRUE(tab.obs->ReadOnly);
  EXPECT_EQ(tab.codnat->AsInteger(), 10);
  // The default "zz" cannot be converted. The field is left null, without an error that would stop
  // the new record.
  EXPECT_TRUE(tab.qtd->IsNull());
  tab.t.Post();

  // Editing a record gives no defaults.
  tab.t.First();
  // The existing record keeps its CODIGO of 1 instead of taking the default 7.
  tab.t.Edit();
  EXPECT_EQ(tab.codigo->AsInteger(), 1);
  tab.t.Cancel();
}

TEST(InspetorMenu, CampoSomenteLeituraFicaFixoEMenuSegueALinha) {
  Tabela tab;
  tab.obs->ReadOnly = true;
  tab.valor->Required = true;
  auto insp = Inspetor(tab.t, kQuatro);
  auto* obs = insp->findChild<QLineEdit*>(QStringLiteral("ctlAD_OBS"));
  auto* nome = insp->findChild<QLineEdit*>(QStringLiteral("ctlNOME"));
  ASSERT_TRUE(obs && nome);
  // The row is not marked as fixed; its editor is read-only because of the field. That is also why
  // the menu does not offer to fix it.
  EXPECT_FALSE(L(*insp, "AD_OBS").Fixo());
  EXPECT_TRUE(obs->isReadOnly());
  EXPECT_FALSE(nome->isReadOnly());

  insp->PopupMenuPopup(obs);
  EXPECT_FALSE(insp->mnuFixar->isEnabled());
  // The menu finds the row from its label just as it does from its editor.
  insp->PopupMenuPopup(insp->findChild<QLabel*>(QStringLiteral("lblNOME")));
  EXPECT_EQ(insp->LinhaAtual(), &L(*insp, "NOME"));
  EXPECT_TRUE(insp->mnuFixar->isEnabled());
  EXPECT_FALSE(insp->mnuFixar->isChecked());
  EXPECT_TRUE(insp->mnuValor->isEnabled());
  insp->mnuFixarClick();
  EXPECT_TRUE(L(*insp, "NOME").Fixo());
  EXPECT_TRUE(nome->isReadOnly());
  // A fixed row can still be clicked but is passed over by the Tab key.
  EXPECT_EQ(nome->focusPolicy(), Qt::ClickFocus);
  // Reopening the dataset applies the fixed state again.
  nome->setReadOnly(false);
  tab.t.Close();
  tab.t.Open();
  EXPECT_TRUE(nome->isReadOnly());

  // Obligatory: only who may change the shared marks; a required field is
  // obligatory already.
  insp->SetPodeGravarObrigatorios(false);
  insp->PopupMenuPopup(nome);
  EXPECT_FALSE(insp->mnuObrigatorio->isEnabled());
  // Calling the click method without permission changes nothing, so the rule holds even when the
  // disabled menu entry is bypassed.
  insp->mnuObrigatorioClick();
  EXPECT_FALSE(L(*insp, "NOME").Obrigatorio);
  insp->SetPodeGravarObrigatorios(true);
  // The entries are set when the menu opens, so it has to be opened again to see the new
  // permission.
  insp->PopupMenuPopup(nome);
  EXPECT_TRUE(insp->mnuObrigatorio->isEnabled());
  insp->mnuObrigatorioClick();
  EXPECT_TRUE(L(*insp, "NOME").Obrigatorio);
  // VALOR is required by its field: the entry shows as checked and cannot be changed.
  insp->PopupMenuPopup(insp->findChild<QWidget*>(QStringLiteral("ctlVALOR")));
  EXPECT_TRUE(insp->mnuObrigatorio->isChecked());
  EXPECT_FALSE(insp->mnuObrigatorio->isEnabled());
  // Options switched off stay off.
  insp->MenuOptions = {moCampos};
  insp->PopupMenuPopup(nome);
  EXPECT_FALSE(insp->mnuValor->isEnabled());
  EXPECT_FALSE(insp->mnuRepos->isEnabled());
  EXPECT_TRUE(insp->mnuCampos->isEnabled());
}

TEST(InspetorEditores, TipoDaLinhaDecideOEditorEAutoCreateSegueOCampo) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("OBS"), db::FieldType::Memo);
  t.AddField(QStringLiteral("CODIGO"), db::FieldType::Integer);
  t.AddField(QStringLiteral("SEQ"), db::FieldType::SmallInt);
  t.AddField(QStringLiteral("VALOR"), db::FieldType::Float);
  t.AddField(QStringLiteral("NOME"), db::FieldType::String, 10);
  t.AddField(QStringLiteral("CONTROLE"), db::FieldType::String, 10);
  t.AddField(QStringLiteral("DTNEG"), db::FieldType::Date);
  t.AddField(QStringLiteral("OCULTO"), db::FieldType::String, 10).Visible = false;
  t.Open();
  TDBInspector insp;
  // Set before the data source, so that binding the table creates the rows.
  insp.SetAutoCreate(true);
  insp.SetDataSource(&t);
  // Seven rows for eight fields, as the invisible OCULTO gets none. NOME and CONTROLE have the
  // same type and size but different editors, so the field's name counts as well as its type.
  const QList<QPair<QString, TControlType>> esperado = {
      {"OBS", ctMemo}, {"CODIGO", ctSpin}, {"SEQ", ctSpin}, {"VALOR", ctCalc},
      {"NOME", ctEdit}, {"CONTROLE", ctControle}, {"DTNEG", ctDate}};
  ASSERT_EQ(insp.Lines().Count(), esperado.size());
  for (int i = 0; i < esperado.size(); ++i) {
    const TDBLine& l = insp.Lines().GetItem(i);
    EXPECT_EQ(l.FieldName(), esperado[i].first);
    EXPECT_EQ(l.ControlType(), esperado[i].second) << l.FieldName().toStdString();
    EXPECT_EQ(l.ControlOrder(), i);
    ASSERT_NE(l.Editor(), nullptr);
    // The editor carries its kind plus one in this property.
    EXPECT_EQ(l.Editor()->property("Tag").toInt(), esperado[i].second + 1);
  }
  EXPECT_NE(qobject_cast<TSpinDBEdit*>(insp.findChild<QWidget*>(QStringLiteral("ctlCODIGO"))), nullptr);

  // Another kind or field makes the editor again, at the same top.
  TDBLine& nome = *insp.Lines().LinhaPorCampo(QStringLiteral("NOME"));
  // Kept to show that the remade editor stays on its row.
  const int topo = nome.Editor()->y();
  nome.SetControlType(ctComb);
  EXPECT_NE(qobject_cast<TDBComboInspetor*>(insp.findChild<QWidget*>(QStringLiteral("ctlNOME"))), nullptr);
  // The editor is named after the field, so the old name must be gone and the new one must sit at
  // the same height.
  nome.SetFieldName(QStringLiteral("CONTROLE"));
  EXPECT_EQ(insp.findChild<QWidget*>(QStringLiteral("ctlNOME")), nullptr);
  EXPECT_EQ(nome.Editor()->objectName(), QStringLiteral("ctlCONTROLE"));
  EXPECT_EQ(nome.Editor()->y(), topo);

  // A new data source removes the rows.
  db::MemoryTable outra;
  outra.AddField(QStringLiteral("X"), db::FieldType::String, 5);
  outra.Open();
  // Switched off first, so that the second table creates no rows and the count shows that the old
  // ones were removed.
  insp.SetAutoCreate(false);
  insp.SetDataSource(&outra);
  EXPECT_EQ(insp.Lines().Count(), 0);
  // A number outside the known kinds raises an exception instead of giving an empty editor.
  EXPECT_THROW(CriaEditorInspetor(static_cast<TControlType>(42), nullptr), Exception);
}

TEST(InspetorEditores, ComboMapeiaValoresELinhaDeSenhaNuncaMostraOTexto) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("AD_ATIVO"), db::FieldType::String, 1);
  t.AddField(QStringLiteral("AD_SENHA"), db::FieldType::String, 20);
  t.Open();
  t.Append();
  t.FieldByName(QStringLiteral("AD_ATIVO")).SetAsString(QStringLiteral("N"));
  t.FieldByName(QStringLiteral("AD_SENHA")).SetAsString(QStringLiteral("segredo"));
  t.Post();
  TDBInspector insp;
  insp.SetDataSource(&t);
  // This reference is still used after the second Add, so a row has to keep its address when
  // others are added.
  TDBLine& ativo = insp.Lines().Add();
  ativo.SetFieldName(QStringLiteral("AD_ATIVO"));
  ativo.SetControlType(ctComb);
  // Items are the texts shown and Values what the field stores, matched by position: "N" is at 1
  // and shows "Não".
  ativo.Items = {QStringLiteral("Sim"), QStringLiteral("Não")};
  ativo.Values = {QStringLiteral("S"), QStringLiteral("N")};
  TDBLine& senha = insp.Lines().Add();
  senha.SetFieldName(QStringLiteral("AD_SENHA"));
  senha.SetControlType(ctEdit);
  // Set before the controls are made, because the editor takes its echo mode from it.
  senha.Password = true;
  insp.CriaControles();

  auto* combo = qobject_cast<TDBComboInspetor*>(ativo.Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Não"));
  // Qt sends this signal when a person picks an item, not when the index is set from code, so the
  // test sends it itself. Item 0 stands for "S".
  emit combo->activated(0);
  EXPECT_EQ(t.FieldByName(QStringLiteral("AD_ATIVO")).AsString(), QStringLiteral("S"));
  t.Post();

  auto* edit = qobject_cast<QLineEdit*>(senha.Editor());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // The text drawn on the screen differs from the field's value, which checks the masking itself
  // and not just the mode.
  EXPECT_NE(edit->displayText(), QStringLiteral("segredo"));

  // The default dialog: the combo keeps the value of the item shown; the
  // password editor hides what is typed.
  TfrmValorPadrao dlg;
  dlg.Prepara(ativo);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Definindo AD_ATIVO"));
  EXPECT_EQ(dlg.Editor()->objectName(), QStringLiteral("linectlAD_ATIVO"));
  // Picks "Não"; the default kept is its stored value "N", which is what a new record needs.
  qobject_cast<QComboBox*>(dlg.Editor())->setCurrentIndex(1);
  dlg.btnOKClick();
  EXPECT_EQ(ativo.ValorDefault(), QStringLiteral("N"));
  TfrmValorPadrao dlgSenha;
  dlgSenha.Prepara(senha);
  // The dialog follows the row's password setting too, so a default cannot be read while it is
  // typed.
  EXPECT_EQ(qobject_cast<QLineEdit*>(dlgSenha.Editor())->echoMode(), QLineEdit::Password);
}

TEST(InspetorTela, Fotografia) {
  Tabela tab;
  auto insp = Inspetor(tab.t, kQuatro);
  insp->SetLabelWidth(90);
  insp->show();
  // Lets the pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const QPixmap foto = insp->grab();
  EXPECT_FALSE(foto.isNull());
  const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // The picture is saved when the environment variable names a folder; without it the test just
  // checks that the panel can be drawn.
  if (!pasta.isEmpty()) EXPECT_TRUE(dvtest::Foto(foto, QStringLiteral("inspetor.png")));
}

}  // namespace
