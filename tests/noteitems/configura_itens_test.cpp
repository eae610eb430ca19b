// The item tabs set up for their side, kind and settings (the rows each
// lists, the flags, the stored column layout), the fields a product lets the user type
// into, the header's change guards, the deferred "Salvar" as one unit of
// work and the statements of updITE; on both engines.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/UpdateSQL.h"
#include "tests/noteitems/NotaItensTest.h"

namespace configura_itens_test {

using Aba = TfrmNotaItens::TTipoAba;

// Checks the items tab against a real database: a test stores settings, operation types, notes,
// products and items, opens a tab with Aba(), then compares its flags, rows and field states, or
// the rows it wrote back. The guard test works on the header form instead. Settings and the user's
// right live outside the tab, in the settings table and in dm, so looping tests put them back for
// each case before they open a form. The tests on saving query the tables directly, so what the
// tab holds in memory cannot hide a missing write.
class NoteItemsSetup : public ItensNotaTest {};

// ---- item SQL and flags by movement type, tab and settings ----------------------------------

// Each case lists the rows its tab shows of one note holding an item of
// every use (1 resale, 2 service, 3 raw material "D", 4 raw material "M",
// stored in reverse order); a transfer's items have their destination rows
// (negative sequences), without which a transfer lists nothing.
struct CasoSql {
  // Shown in the failure trace, but also compared with "ordem central" below to decide the
  // expected OrdenaCentral, so renaming that case changes what is checked.
  const char* nome;
  const char* tipMov;
  // Here Aba is the enum alias. Inside a test body the plain name finds the fixture's function,
  // while Aba::Produtos still finds the type, because lookup before :: ignores functions.
  Aba aba;
  std::vector<std::pair<const char*, const char*>> logicos;
  std::vector<std::pair<const char*, int>> inteiros;
  // Must not be null, as the loop reads its first character; an empty text leaves the setting
  // unstored.
  const char* topFechaLote;
  // Expected sequences in the order the tab shows them, joined by one blank: "1 4" means the
  // resale item, then raw material "M".
  const char* linhas;
  // Filled by position in the table below, so a flag inserted in the middle would shift the later
  // values of the rows without a compile error.
  bool compra, venda, transf, editaMP, mpPrecoItem, mpPrecoPe, cache;
  const char* nomeItem;
};

TEST_P(NoteItemsSetup, SqlEFlagsPorTipoDeMovimento) {
  // EDITMPSOMPRECO picks the price flag: 2 expects MPPrecoItem, 1 expects MPPrecoPe. EditaMP is
  // expected just for the sale's raw materials tab with EDITMP 1; the transfer with the same
  // EDITMP keeps it off. Item 4 ("M") shows in the products tab of a purchase, sale or order, but
  // not in that of the transfer or the requisition.
  const std::vector<CasoSql> casos = {
      {"compra produtos", "C", Aba::Produtos, {}, {}, "", "1 4", true, false, false, false, false, false, false, "Produto"},
      {"venda servicos", "V", Aba::Servicos, {}, {}, "", "2", false, true, false, false, false, false, false, "Serviço"},
      {"transferencia", "T", Aba::Produtos, {{"TEMMPTRAN", "S"}}, {}, "", "1", false, false, true, false, false, false,
       true, "Produto"},
      {"transferencia mp", "T", Aba::MateriasPrimas, {}, {{"EDITMP", 1}}, "", "3 4", false, false, true, false, false,
       false, false, "Matéria Prima"},
      {"requisicao com mp", "Q", Aba::Produtos, {}, {}, "", "1", false, false, false, false, false, false, false,
       "Produto"},
      {"editmp 0 mp", "V", Aba::MateriasPrimas, {}, {{"EDITMP", 0}}, "", "3 4", false, true, false, false, false, false,
       false, "Matéria Prima"},
      {"editmp 1 produtos preco item", "V", Aba::Produtos, {}, {{"EDITMP", 1}, {"EDITMPSOMPRECO", 2}}, "", "1 4", false,
       true, false, false, true, false, false, "Produto"},
      {"editmp 1 mp preco pe", "V", Aba::MateriasPrimas, {}, {{"EDITMP", 1}, {"EDITMPSOMPRECO", 1}}, "", "3 4", false,
       true, false, true, false, true, false, "Matéria Prima"},
      {"editmp 2 servicos", "V", Aba::Servicos, {}, {{"EDITMP", 2}, {"EDITMPSOMPRECO", 2}}, "", "2", false, true, false,
       false, true, false, false, "Serviço"},
      {"ordem central", "P", Aba::Produtos, {{"ORDITENSCENTR", "S"}}, {}, "", "1 4", false, true, false, false, false,
       false, true, "Produto"},
      {"fecha lote", "V", Aba::Produtos, {}, {}, "20,10", "1 4", false, true, false, false, false, false, false,
       "Produto"},
  };
  Produto(1);
  // Raised before use, so the cases get notes 101 to 111, with a TOP of the same number. The last
  // case is therefore TOP 111, which is not in its list "20,10", and its raw material 4 stays
  // listed.
  int nota = 100;
  for (const CasoSql& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases share one settings table; without this, an EDITMP from one case would still apply
    // in the next.
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    for (const auto& [k, v] : c.logicos) ParamLogico(QString::fromLatin1(k), v);
    for (const auto& [k, v] : c.inteiros) ParamInteiro(QString::fromLatin1(k), v);
    if (*c.topFechaLote) ParamTexto(QStringLiteral("TOPFECHALOTE"), QString::fromLatin1(c.topFechaLote));
    // The requisition's setting is stored as text here, outside the table's two lists of settings.
    if (c.tipMov == std::string("Q")) ParamTexto(QStringLiteral("TEMMPREQ"), QStringLiteral("S"));
    ++nota;
    TOP(nota, QString::fromLatin1(c.tipMov));
    Nota(nota, nota, QString::fromLatin1(c.tipMov));
    const bool transf = c.tipMov == std::string("T");
    // Indexed by sequence minus one: 1 gives "R", 2 "S", 3 "D" and 4 "M".
    const char* usos[] = {"R", "S", "D", "M"};
    // Storing from 4 down to 1 makes the ascending order expected in linhas evidence of the tab's
    // own sorting, not of the order of insertion.
    for (int seq = 4; seq >= 1; --seq) {
      Item(nota, seq, 1, 1, 10, {{"USOPROD", usos[seq - 1]}});
      if (transf) Item(nota, -seq, 1, 1, 10, {{"USOPROD", usos[seq - 1]}, {"CODLOCALORIG", 9}});
    }
    // Opened last, once the settings, the TOP, the note and its items of this case are stored.
    TfrmNotaItensGrade& a = Aba(nota, c.aba);
    QStringList linhas;
    db::DataSet& ds = *a.dsetSingle;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      linhas << ds.FieldByName(QStringLiteral("SEQUENCIA")).AsString();
    }
    EXPECT_EQ(linhas.join(QLatin1Char(' ')), QString::fromLatin1(c.linhas));
    EXPECT_EQ(a.OrdenaCentral, c.nome == std::string("ordem central"));
    EXPECT_EQ(a.EhCompra, c.compra);
    EXPECT_EQ(a.EhVenda, c.venda);
    EXPECT_EQ(a.EhTransferencia, c.transf);
    EXPECT_EQ(a.EditaMP, c.editaMP);
    EXPECT_EQ(a.MPPrecoItem, c.mpPrecoItem);
    EXPECT_EQ(a.MPPrecoPe, c.mpPrecoPe);
    // Cached updates are expected in two cases: the transfer with TEMMPTRAN "S" and the order with
    // ORDITENSCENTR "S".
    EXPECT_EQ(a.dsetSingle->CachedUpdates(), c.cache);
    EXPECT_EQ(a.NomeItem, QString::fromUtf8(c.nomeItem));
  }
}

// The TOPs of TOPFECHALOTE leave the raw materials out of the products tab;
// another TOP lists them.
TEST_P(NoteItemsSetup, FechaLoteDeixaMateriasPrimasDeFora) {
  // The blank after the comma must not spoil the code 10, and the 0 must be dropped from the
  // parsed list, as the last two checks show.
  ParamTexto(QStringLiteral("TOPFECHALOTE"), QStringLiteral("0, 10"));
  TOP(10, "V");
  TOP(100, "V");
  Produto(1);
  for (qint64 nota : {1, 2}) {
    // Note 1 has the listed TOP 10 and note 2 the TOP 100, which a search for "10" as plain text
    // would wrongly match.
    Nota(nota, nota == 1 ? 10 : 100, "V");
    Item(nota, 1, 1, 1, 10);
    Item(nota, 2, 1, 1, 10, {{"USOPROD", "M"}});
  }
  EXPECT_EQ(Aba(1).dsetSingle->RecordCount(), 1);
  EXPECT_EQ(Aba(2).dsetSingle->RecordCount(), 2);
  EXPECT_TRUE(aba->TOPsFechaLote.contains(10));
  EXPECT_FALSE(aba->TOPsFechaLote.contains(0));
}

// ---- stored layout ---------------------------------------------------------------------------

TEST_P(NoteItemsSetup, LayoutIdaEVoltaELeituraDaFormaAntiga) {
  TOP(10, "V");
  Nota(1, 10, "V");
  {
    TfrmNotaItensGrade& a = Aba(1);
    EXPECT_EQ(a.ChaveLayout(), QStringLiteral("estuitePV"));
    // QTDNEG first, VLRDESC hidden.
    a.OrdemCampos.removeAll(QStringLiteral("QTDNEG"));
    // Taken out first and then put in front, so the name stands in the order once.
    a.OrdemCampos.prepend(QStringLiteral("QTDNEG"));
    a.dsetSingle->FieldByName(QStringLiteral("VLRDESC")).Visible = false;
    a.dsetSingle->FieldByName(QStringLiteral("QTDNEG")).DisplayWidth = 77;
    // Saved explicitly under the tab's own key, so the rows read below do not depend on when the
    // form is destroyed.
    a.SalvaConfiguracao(a.ChaveLayout());
  }
  QStringList lista;
  dm->CarregarConfiguracao(0, QStringLiteral("estuitePV"), lista);
  // The number in the key is the column's position: C0 names the first column and WC0 holds its
  // width, here the 77 set above.
  EXPECT_TRUE(lista.contains(QStringLiteral("C0=QTDNEG")));
  EXPECT_TRUE(lista.contains(QStringLiteral("WC0=77")));
  EXPECT_TRUE(lista.contains(QStringLiteral("OnLine=S")));
  {
    TfrmNotaItensGrade& a = Aba(1);
    EXPECT_EQ(a.OrdemCampos.value(0), QStringLiteral("QTDNEG"));
    EXPECT_FALSE(a.dsetSingle->FieldByName(QStringLiteral("VLRDESC")).Visible);
    EXPECT_TRUE(a.dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).Visible);
    // The grid's model has to follow the restored order too, not just the list of names.
    EXPECT_EQ(a.modelo->FieldAt(0)->FieldName(), QStringLiteral("QTDNEG"));
  }
  // The tab stores its layout when it goes, so it must be gone before the older rows are written,
  // or it could overwrite them.
  aba.reset();
  // The older form: read, then written in the new form only; a field that
  // no longer exists is skipped; a field the set-up hid stays hidden.
  dm->SalvarConfiguracao(0, QStringLiteral("estuitePV"),
                         {QStringLiteral("campo0=VLRUNIT"), QStringLiteral("Wcampo0=50"), QStringLiteral("Vcampo0=N"),
                          QStringLiteral("campo1=SUMIU"), QStringLiteral("campo2=QTDFAT"), QStringLiteral("Vcampo2=S"),
                          QStringLiteral("OnLine=N")});
  {
    TfrmNotaItensGrade& a = Aba(1);
    EXPECT_EQ(a.OrdemCampos.value(0), QStringLiteral("VLRUNIT"));
    // Hidden by the stored "Vcampo0=N", although it keeps the first place. QTDFAT is the opposite
    // case: its stored "S" does not bring it back.
    EXPECT_FALSE(a.dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).Visible);
    EXPECT_FALSE(a.dsetSingle->FieldByName(QStringLiteral("QTDFAT")).Visible);
    EXPECT_FALSE(a.OrdemCampos.contains(QStringLiteral("SUMIU")));
    // "OnLine" = "N": the tab opens deferred.
    EXPECT_FALSE(a.OnLine());
    EXPECT_TRUE(a.dsetSingle->CachedUpdates());
  }
  aba.reset();  // stored again when the tab goes
  dm->CarregarConfiguracao(0, QStringLiteral("estuitePV"), lista);
  EXPECT_TRUE(lista.contains(QStringLiteral("C0=VLRUNIT")));
  for (const QString& l : lista) EXPECT_FALSE(l.startsWith(QLatin1String("campo"))) << l.toStdString();
}

// ---- editable fields per entry kind ----------------------------------------------------------

TEST_P(NoteItemsSetup, CamposEditaveisPorTipoDeLancamento) {
  // True means locked. Kind "V", for example, leaves the quantity and the total open and locks the
  // unit price, while "T" leaves just the total open.
  struct Caso {
    const char* tipo;
    bool qtdRO, unitRO, totRO;
  };
  const Caso casos[] = {{"Q", false, true, true}, {"A", false, false, true}, {"V", false, true, false},
                        {"U", true, false, true}, {"T", true, true, false}};
  TOP(10, "V");
  Nota(1, 10, "V");
  int produto = 0;
  for (const Caso& c : casos) {
    // The product's number also serves as the item's sequence, giving one item per kind in the
    // order of casos; the loop below relies on this to step through both together.
    Produto(++produto, {{"TIPLANCNOTA", c.tipo}});
    Item(1, produto, produto, 1, 10);
  }
  TfrmNotaItensGrade& a = Aba(1);
  db::DataSet& ds = *a.dsetSingle;
  ds.First();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tipo);
    // ReadOnly belongs to the dataset's field, not to a row, so it has to be worked out again for
    // the current item after a move.
    a.AjustaCamposEditaveis();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTDNEG")).ReadOnly, c.qtdRO);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("VLRUNIT")).ReadOnly, c.unitRO);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("VLRTOT")).ReadOnly, c.totRO);
    ds.Next();
  }
}

// NOTAMODQUEBRA is a list of whole codes: each TOP of it matches, "1" does
// not match inside "10".
TEST_P(NoteItemsSetup, NotaModQuebraPorCodigoInteiro) {
  // Kind "U" had an open unit price in the test above, which stores no such list. With a list
  // stored, a TOP outside it finds the price locked.
  ParamTexto(QStringLiteral("NOTAMODQUEBRA"), QStringLiteral("10,20"));
  Produto(1, {{"TIPLANCNOTA", "U"}});
  for (int t : {1, 10, 20}) {
    TOP(t, "V");
    Nota(t, t, "V");
    Item(t, 1, 1, 1, 10);
  }
  // TOP 1 is the telling case: it is the first digit of the listed 10, so a substring search would
  // leave its price open.
  for (auto [t, ro] : {std::pair{10, false}, std::pair{20, false}, std::pair{1, true}}) {
    SCOPED_TRACE(t);
    TfrmNotaItensGrade& a = Aba(t);
    a.AjustaCamposEditaveis();
    EXPECT_EQ(a.dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).ReadOnly, ro);
  }
}

// ---- deferred "Salvar" -------------------------------------------------------------------------

TEST_P(NoteItemsSetup, SalvarNumeraNovosItensEDesfazRecusa) {
  // Items without a price may be stored.
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}});
  // A lone item with sequence 7 shows that numbering goes on from the highest sequence, not from
  // the number of items: the new ones become 8, 9 and 10.
  Item(1, 7, 1, 1, 10);
  TfrmNotaItensGrade& a = Aba(1);
  a.popOnLineClick();
  // Stops the test if the switch failed, since the posts below would then go straight to the table
  // and the deferred save would not be tested.
  ASSERT_FALSE(a.OnLine());
  db::DataSet& ds = *a.dsetSingle;
  for (int i = 0; i < 3; ++i) {
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(1);
    ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(i + 1);
    ds.Post();
  }
  // Still just item 7: the three posts have reached the dataset's cache but not the table.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toInt(), 1);
  a.popSalvarClick();
  EXPECT_FALSE(dm->dba.InTransaction());
  // The numbers follow the order of entry: quantity 1 gets sequence 8, quantity 2 gets 9 and
  // quantity 3 gets 10.
  for (auto [seq, qtd] : {std::pair{8, 1.0}, std::pair{9, 2.0}, std::pair{10, 3.0}})
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = %1").arg(seq))
                         .toDouble(),
                     qtd);
  // A refusal (the header refuses the totals) rolls the whole save back.
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(1);
  ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(4);
  ds.Post();
  // Confirmed directly in the table while the tab is open with a pending item, so the save must
  // read the stored status to notice it.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 1"));
  try {
    a.popSalvarClick();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A nota foi CONFIRMADA enquanto você digitava."));
  }
  // Item 7 and the three saved before make four; the refused item would have been the fifth.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toInt(), 4);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// ---- updITE --------------------------------------------------------------------------------------

TEST_P(NoteItemsSetup, ServicoNovoGravaISSNaInclusao) {
  TOP(10, "V", {{"TEMISS", "S"}, {"CALCICMS", "D"}});
  Nota(1, 10, "V");
  Produto(5, {{"USOPROD", "S"}, {"TEMISS", "S"}, {"TIPLANCNOTA", "A"}});
  TfrmNotaItensGrade& a = Aba(1, Aba::Servicos);
  db::DataSet& ds = *a.dsetSingle;
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(5);
  ds.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(1);
  ds.FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(100);
  // The tax fields are given together and agree with each other: 5 % of the base 100 is 5.
  ds.FieldByName(QStringLiteral("ALIQISS")).SetAsFloat(5);
  ds.FieldByName(QStringLiteral("BASEISS")).SetAsFloat(100);
  ds.FieldByName(QStringLiteral("VLRISS")).SetAsFloat(5);
  ds.FieldByName(QStringLiteral("CODCFPS")).SetAsInteger(1933);
  ds.Post();
  EXPECT_FALSE(dm->dba.InTransaction());
  // A separate query reads the stored row, as the tab's dataset would show the typed values even
  // if the insert had left them out.
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT SEQUENCIA, USOPROD, ALIQISS, BASEISS, VLRISS, CODCFPS FROM TGFITE WHERE NUNOTA = 1")};
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), 1);
  // The test does not type the use on the item; "S" is the use of product 5.
  EXPECT_EQ(q.FieldByName(QStringLiteral("USOPROD")).AsString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("ALIQISS")).AsFloat(), 5);
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("BASEISS")).AsFloat(), 100);
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VLRISS")).AsFloat(), 5);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODCFPS")).AsInteger(), 1933);
}

// ---- the header's change guard -------------------------------------------------------------------

TEST_P(NoteItemsSetup, PodeAlterarNotaPorSituacao) {
  struct Caso {
    const char* nome;
    QVariantMap cab;
    QVariantMap top;
    const char* param;  // a setting that makes the note an NF-e, NFS-e or CT-e
    // Goes to dm.AlteraNotaConfirmada, the user's right to change confirmed notes; podeAlterar is
    // handed to the guard as its last argument.
    bool usuarioAltera;
    bool podeAlterar;
    const char* recusa;  // empty: allowed
  };
  // A confirmed NF-e with status empty, "V" or "R" is allowed even though ALTNFCONF is "N" and the
  // user lacks the right, whereas "A" and "D" are refused with both granted. For the CT-e the
  // stored key decides: with 3512 the change is refused, without one it is allowed.
  const std::vector<Caso> casos = {
      {"aberta", {}, {}, "", false, true, ""},
      {"remessa", {{"NUREM", 9}}, {}, "", false, true, "Alteração proibida. Nota Associada por Remessa, não pode ser alterada."},
      {"confirmada altnfconf N", {{"STATUSNOTA", "L"}}, {{"ALTNFCONF", "N"}}, "", false, true,
       "Alteração proibida. O Tipo de Operação (TOP) não permite ou usuário está com o campo \"Altera Nota Fiscal "
       "Confirmada\" desmarcado."},
      {"confirmada usuario altera", {{"STATUSNOTA", "L"}}, {{"ALTNFCONF", "N"}}, "", true, true, ""},
      {"confirmada sem direito", {{"STATUSNOTA", "L"}}, {{"ALTNFCONF", "S"}}, "", true, false,
       "Alteração proibida. O controle de acesso não permite."},
      {"nfe vazia", {{"STATUSNOTA", "L"}, {"STATUSNFE", ""}}, {{"ALTNFCONF", "N"}, {"NFE", "N"}}, "nfe", false, true, ""},
      {"nfe V", {{"STATUSNOTA", "L"}, {"STATUSNFE", "V"}}, {{"ALTNFCONF", "N"}, {"NFE", "N"}}, "nfe", false, true, ""},
      {"nfe R", {{"STATUSNOTA", "L"}, {"STATUSNFE", "R"}}, {{"ALTNFCONF", "N"}, {"NFE", "N"}}, "nfe", false, true, ""},
      {"nfe A", {{"STATUSNOTA", "L"}, {"STATUSNFE", "A"}}, {{"ALTNFCONF", "S"}, {"NFE", "N"}}, "nfe", true, true,
       "Alteração proibida. Nota NF-e está com \"Status NF-e\" Aprovada. Não pode ser modificada."},
      {"nfe D", {{"STATUSNOTA", "L"}, {"STATUSNFE", "D"}}, {{"ALTNFCONF", "S"}, {"NFE", "N"}}, "nfe", true, true,
       "Alteração proibida. Nota NF-e está com \"Status NF-e\" DENEGADA. Não pode ser modificada."},
      {"cte com chave", {{"STATUSNOTA", "L"}, {"CHAVENFE", "3512"}}, {{"ALTNFCONF", "N"}, {"CODMODDOC", 57}}, "", false,
       true, "Alteração proibida. Nota CT-e está com \"Chave NF-e\" 3512. Não pode ser modificada."},
      {"cte sem chave", {{"STATUSNOTA", "L"}}, {{"ALTNFCONF", "N"}, {"CODMODDOC", 57}}, "", false, true, ""},
      {"nfse", {{"STATUSNOTA", "L"}, {"STATUSNFSE", "L"}}, {{"ALTNFCONF", "N"}, {"NFSE", "N"}}, "nfse", false, true, ""},
      {"contrato", {{"STATUSNOTA", "L"}, {"NUMCONTRATO", 77}}, {{"ALTNFCONF", "S"}}, "", false, true,
       "Alteração proibida. Ped./Nota que gerou Contrato não pode ser modificado."},
  };
  // This contract points at note 1 during the whole loop, yet the case "aberta" is allowed: the
  // refusal is expected where the header itself carries NUMCONTRATO 77.
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 77}, {"CODEMP", 1}, {"CODPARC", 1}, {"CODSAF", 0}, {"NUNOTA", 1}});
  int top = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    // The loop deletes notes and settings but not TOPs, so each case takes a new TOP number,
    // starting at 11, while note 1 is used again.
    ++top;
    TOP(top, "V", c.top);
    Nota(1, top, "V", c.cab);
    Exec(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = 1"));
    // Company 1 is stored anew per case because its NFE and NFSE columns, "1" or "N", turn the
    // note into an electronic one.
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", c.param == std::string("nfe") ? "1" : "N"},
                                       {"NFSE", c.param == std::string("nfse") ? "1" : "N"}});
    dm->AlteraNotaConfirmada = c.usuarioAltera;
    auto f = Cria('V');
    f->AbrirNota(1, QLatin1Char('V'));
    QString recusa;
    try {
      // The third flag is Exige: when it is true a refusal arrives as an exception, so a normal
      // return must be true and recusa stays empty. The second call turns it off and must give the
      // same verdict as its result.
      EXPECT_TRUE(PodeAlterarNota(*f, QStringLiteral("Alteração"), true, true, true, false, true, c.podeAlterar));
    } catch (const Exception& e) {
      recusa = e.Message();
    }
    EXPECT_EQ(recusa, QString::fromUtf8(c.recusa));
    // Without Exige the guard only answers.
    EXPECT_EQ(PodeAlterarNota(*f, QStringLiteral("Alteração"), true, true, false, false, true, c.podeAlterar),
              recusa.isEmpty());
  }
}

// Parameterized tests run only when their suite is instantiated. None here needs a second
// connection or row locks, unlike the suites registered for PostgreSQL alone.
DV_DB_TEST_SUITE(NoteItemsSetup);

}  // namespace configura_itens_test
