// The tax rows of an item, the warranty plans, the items without order
// link, the import declarations and the asset commands of the item tab.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "base/conversoes.h"
#include "base/servicos/BensDaNota.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmOutrosImpostos.h"
#include "commercial/noteitems/dialogs/filProdSemLig.h"
#include "commercial/noteitems/dialogs/frmAltDin.h"
#include "commercial/noteitems/dialogs/frmDeclaracaoDeImportacao.h"
#include "commercial/noteitems/dialogs/frmSelFaixa.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fotos.h"

namespace dialogos_itens_impostos_test {

// Each tax against each incidence 0 to 8: the refused pairs and their
// messages; names both ways.
TEST(NoteItemDialogsIncidencias, TabelaDeIncidencias) {
  // Refused incidences per tax (1 ICMS ... 9 CSSL).
  const QList<QList<int>> recusadas{{0, 2}, {0, 2}, {0, 2}, {0, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {0, 1}};
  for (int imp = 1; imp <= 9; ++imp)
    for (int inc = 0; inc <= 8; ++inc) {
      const QString r = RecusaIncidencia(imp, inc);
      EXPECT_EQ(!r.isEmpty(), recusadas[imp - 1].contains(inc)) << imp << " " << inc;
    }
  EXPECT_EQ(RecusaIncidencia(1, 0), QStringLiteral("Incidência de ICMS não pode ser Geral ou Serviço."));
  EXPECT_EQ(RecusaIncidencia(4, 1), QStringLiteral("Incidência de ISS não pode ser Geral ou Produto."));
  EXPECT_EQ(RecusaIncidencia(7, 2), QStringLiteral("Incidência de COFINS não pode ser Produto ou Serviço."));
  EXPECT_EQ(RecusaIncidencia(9, 1), QStringLiteral("Incidência de CSSL não pode ser Geral ou Produto."));
  EXPECT_TRUE(RecusaIncidencia(4, 2).isEmpty());  // ISS on services
  // Names: unknown codes and names fall back as the grid shows them.
  EXPECT_EQ(NomeImposto(12), QStringLiteral("ICMS"));
  EXPECT_EQ(CodigoImposto(QStringLiteral("XYZ")), 1);
  EXPECT_EQ(CodigoImposto(QStringLiteral("CSSL")), 9);
  EXPECT_EQ(NomeIncidencia(9), QStringLiteral("Produto"));
  EXPECT_EQ(CodigoIncidencia(QStringLiteral("Desconto")), 8);
  EXPECT_FALSE(IncidenciasDaLista().contains(QStringLiteral("Desconto")));
}

class NoteItemDialogsItens : public ItensNotaTest {
 protected:
  void TearDown() override {
    TfrmAltDin::ExecutaModal = [](TfrmAltDin& d) { return d.exec(); };
    TfrmSelFaixa::ExecutaModal = [](TfrmSelFaixa& d) { return d.exec(); };
    TfilProdSemLig::ExecutaModal = [](TfilProdSemLig& d) { return d.exec(); };
    TfrmDeclaracaoDeImportacao::ExecutaModal = [](TfrmDeclaracaoDeImportacao& d) { return d.exec(); };
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& d) { return d.exec(); };
    RegistroBensDaNota::Registra({});
    ItensNotaTest::TearDown();
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  void Din(qint64 nuNota, int seq, int codImp, int codInc, double valor) {
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"CODIMP", codImp}, {"CODINC", codInc},
                                      {"BASE", 100}, {"VALOR", valor}, {"DIGITADO", "S"}});
  }
  QString Rows(qint64 nuNota) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CODIMP, VALOR, DIGITADO FROM TGFDIN"
                                                                      " WHERE NUNOTA = :N ORDER BY SEQUENCIA, CODIMP"),
                                             {{QStringLiteral("N"), conv::Int(nuNota)}}))
      r << QStringLiteral("%1/%2/%3/%4")
               .arg(conv::Inteiro(l, "SEQUENCIA"))
               .arg(conv::Inteiro(l, "CODIMP"))
               .arg(conv::Numero(l, "VALOR"))
               .arg(conv::Texto(l, "DIGITADO"));
    return r.join(QLatin1Char(' '));
  }
};

// Copying from the origin note: only the rows of the linked items are
// replaced (an item without link keeps its rows); for one item, only its
// own rows.
TEST_P(NoteItemDialogsItens, CopiaImpostosDaOrigem) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Nota(2, 10, "V");
  Produto(1);
  for (int s : {1, 2}) Item(1, s, 1, 1, 1);
  for (int s : {1, 2, 3}) Item(2, s, 1, 1, 1);
  Din(1, 1, 1, 1, 18);
  Din(1, 2, 3, 1, 5);
  Din(2, 1, 1, 1, 99);
  Din(2, 2, 1, 1, 98);
  Din(2, 3, 6, 0, 7);  // item 3 has no link
  Ligacao(2, 1, 1, 1, 1);
  Ligacao(2, 2, 1, 2, 1);
  EXPECT_EQ(CopiaImpostosOrigem(dm->dba, 2, 2, 5, Data(2026, 12, 17)), 1);
  EXPECT_EQ(Rows(2), QStringLiteral("1/1/99/S 2/3/5/N 3/6/7/S"));
  EXPECT_EQ(CopiaImpostosOrigem(dm->dba, 2, 0, 5, Data(2026, 12, 17)), 2);
  EXPECT_EQ(Rows(2), QStringLiteral("1/1/18/N 2/3/5/N 3/6/7/S"));
  EXPECT_EQ(Valor("SELECT CODUSU FROM TGFDIN WHERE NUNOTA = 2 AND SEQUENCIA = 1").toInt(), 5);
  EXPECT_EQ(dvtest::MensagemDe([&] { CopiaImpostosOrigem(dm->dba, 1, 0, 5, Data(2026, 12, 17)); }),
            QStringLiteral("Nota de Origem não foi encontrada para copiar os impostos."));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The window: rights per operation, the incidence check at the store, the
// stamp of a typed row; read-only when the note refuses changes.
TEST_P(NoteItemDialogsItens, JanelaDeImpostosDireitosERecusas) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 1, 1);
  Din(1, 1, 4, 2, 3);
  TfrmAltDin j(*dm);
  j.Executa(1, 1, true, false, false);  // insert only: may still edit
  db::Query& q = *j.queTGFDIN;
  EXPECT_FALSE(j.popCopiarTodos->isEnabled());
  q.Edit();
  q.FieldByName(QStringLiteral("CODINC")).SetText(QStringLiteral("Produto"));
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QStringLiteral("Incidência de ISS não pode ser Geral ou Produto."));
  q.FieldByName(QStringLiteral("CODINC")).SetText(QStringLiteral("Serviço"));
  q.Post();
  EXPECT_EQ(Valor("SELECT DIGITADO FROM TGFDIN WHERE NUNOTA = 1").toString(), "S");
  q.Append();
  q.FieldByName(QStringLiteral("CODINC")).SetText(QStringLiteral("Desconto"));
  q.Post();
  EXPECT_EQ(Valor("SELECT CODINC FROM TGFDIN WHERE NUNOTA = 1 AND CODIMP = 1").toInt(), 8);
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Delete(); }),
            QStringLiteral("A Nota não permite exclusão ou o usuário não tem permissão para exclusão."));
  dvtest::Foto(j, "itens_dados_imposto.png");
  TfrmAltDin k(*dm);
  k.Executa(1, 1, false, true, true);
  EXPECT_TRUE(k.popCopiarItem->isEnabled());
  EXPECT_EQ(dvtest::MensagemDe([&] { k.queTGFDIN->Append(); }),
            QStringLiteral("A Nota não permite inclusão ou o usuário não tem permissão para inclusão."));
  k.griTGFDINTitleButtonClick(QStringLiteral("VALOR"));
  k.griTGFDINTitleButtonClick(QStringLiteral("VALOR"));
  EXPECT_TRUE(k.Descendente());
}

// Warranty bands: both bounds fit; one plan is recorded as a service item
// linked to the product item, updated (not added again) on a later store.
TEST_P(NoteItemDialogsItens, GarantiaFaixasInclusivasEItemDeGarantia) {
  TOP(10, "P", {{"EXIGEGAR", "S"}});
  Nota(1, 10, "P");
  Produto(1, {{"CODGAR", 900}});
  Produto(900, {{"USOPROD", "S"}});
  Insere(QStringLiteral("TGFPLA"), {{"CODPLANO", 1}, {"NOMEPLANO", "UM ANO"}});
  Insere(QStringLiteral("TGFPLA"), {{"CODPLANO", 2}, {"NOMEPLANO", "DOIS ANOS"}});
  Insere(QStringLiteral("TGFGAR"), {{"CODGAR", 900}, {"CODPLANO", 1}, {"VLRMIN", 100}, {"VLRMAX", 200}, {"PRECO", 15.5}});
  Insere(QStringLiteral("TGFGAR"), {{"CODGAR", 900}, {"CODPLANO", 2}, {"VLRMIN", 200.01}, {"VLRMAX", 400}, {"PRECO", 30}});
  Item(1, 1, 1, 2, 100);
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  const struct {
    double valor;
    int planos;
  } faixas[] = {{99.99, 0}, {100, 1}, {200, 1}, {200.01, 1}, {400, 1}, {400.01, 0}};
  for (const auto& f : faixas) {
    TfrmSelFaixa s(*dm);
    s.CodProd = 1;
    s.Valor = f.valor;
    s.AbrePlanos();
    EXPECT_EQ(s.quePlanos->RecordCount(), f.planos) << f.valor;
    EXPECT_EQ(Mensagem([&] { a.VerificaPlanoGarantia(1, f.valor); }).isEmpty(), f.planos > 0) << f.valor;
  }
  EXPECT_EQ(Mensagem([&] { a.VerificaPlanoGarantia(1, 50); }),
            QStringLiteral("Não foi encontrado plano de garantia para o\r\nproduto [ 1 ] com valor [ 50.000000 ] "));
  a.EscolhePlanoGarantia(1, 100);
  EXPECT_EQ(Valor("SELECT CODPROD FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2").toInt(), 900);
  EXPECT_NEAR(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2"), 31, 1e-9);
  EXPECT_EQ(Valor("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 2").toInt(), 1);
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 3 WHERE NUNOTA = 1 AND SEQUENCIA = 1"));
  a.AtualizaItens();
  a.dsetSingle->First();
  a.GravaItemGarantia(900, 2, 1, 30);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 2);
  EXPECT_NEAR(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2"), 90, 1e-9);
  EXPECT_EQ(Valor("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2").toString().trimmed(), "2");
  // A product without warranty code is never checked.
  EXPECT_EQ(Mensagem([&] { a.VerificaPlanoGarantia(900, 1); }), QString());
  TfrmSelFaixa s(*dm);
  s.CodProd = 1;
  s.Valor = 300;
  s.AbrePlanos();
  dvtest::Foto(s, "itens_plano_garantia.png");
}

// The items without link list every item with its tied and untied
// quantity (links to the note itself do not count); the choice moves the
// grid, cancel leaves it.
TEST_P(NoteItemDialogsItens, ItensSemLigacao) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 10, 1);
  Item(1, 2, 1, 5, 1);
  Ligacao(1, 1, 100, 1, 4);
  Ligacao(1, 2, 1, 1, 5);
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  QStringList linhas;
  TfilProdSemLig::ExecutaModal = [&](TfilProdSemLig& d) {
    db::Query& q = *d.queSemLig;
    for (q.First(); !q.Eof(); q.Next())
      linhas << QStringLiteral("%1:%2:%3")
                    .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
                    .arg(q.FieldByName(QStringLiteral("QTDLIGADA")).AsFloat())
                    .arg(q.FieldByName(QStringLiteral("QTDDESLIGADA")).AsFloat());
    dvtest::Foto(d, "itens_sem_ligacao.png");
    return int(QDialog::Accepted);
  };
  a.popPesqSemPedidoClick();
  EXPECT_EQ(linhas, (QStringList{"1:4:6", "2:0:5"}));
  EXPECT_EQ(a.Campo("SEQUENCIA").AsInteger(), 2);
  a.dsetSingle->First();
  TfilProdSemLig::ExecutaModal = [](TfilProdSemLig&) { return int(QDialog::Rejected); };
  a.popPesqSemPedidoClick();
  EXPECT_EQ(a.Campo("SEQUENCIA").AsInteger(), 1);
}

// Import declaration: one tax row; a declaration needs a stored tax row;
// SEQAD restarts at 1 per declaration; deleting needs only the change
// right; a note with a shipment link opens read-only.
TEST_P(NoteItemDialogsItens, DeclaracaoDeImportacao) {
  TOP(10, "C");
  Nota(1, 10, "C");
  Nota(2, 10, "C", {{"NUREM", 7}});
  Produto(1);
  Item(1, 1, 1, 1, 1);
  Item(2, 1, 1, 1, 1);
  TfrmDeclaracaoDeImportacao j(*dm);
  j.Abre(1, 1, true, true, false);
  db::Query &ii = *j.queTGFIII, &di = *j.queTGFIDI, &ad = *j.queTGFIAD;
  ii.Append();
  EXPECT_EQ(dvtest::MensagemDe([&] { di.Append(); }),
            QStringLiteral("Inclusão não permitida, \"IMPOSTOS DE IMPORTAÇÃO - II\" não existe ou não está salvo."));
  ii.FieldByName(QStringLiteral("VLRIOF")).SetAsFloat(-1);
  EXPECT_EQ(dvtest::MensagemDe([&] { ii.Post(); }), QStringLiteral("Valor do IOF deve ser maior ou igual a zero."));
  ii.FieldByName(QStringLiteral("VLRIOF")).SetAsFloat(3);
  ii.Post();
  EXPECT_EQ(dvtest::MensagemDe([&] { ii.Append(); }),
            QStringLiteral("Impostos de Importação - II já possui informações."));
  auto declaracao = [&](const char* doc) {
    di.Append();
    di.FieldByName(QStringLiteral("NRODOCUMENTO")).SetAsString(QString::fromLatin1(doc));
    di.FieldByName(QStringLiteral("DTREGISTRO")).SetValue(QDate(2026, 12, 1));
    di.FieldByName(QStringLiteral("LOCDESEMBARACO")).SetAsString(QStringLiteral("SANTOS"));
    di.FieldByName(QStringLiteral("DTDESEMBARACO")).SetValue(QDate(2026, 12, 2));
    EXPECT_EQ(dvtest::MensagemDe([&] { di.Post(); }), QStringLiteral("UF Desembaraço deve ser diferente de zero."));
    di.FieldByName(QStringLiteral("CODUFDESEMB")).SetAsInteger(35);
    di.FieldByName(QStringLiteral("CODEXPORTADOR")).SetAsString(QStringLiteral("EXP"));
    di.Post();
  };
  auto adicao = [&](int nro) {
    ad.Append();
    ad.FieldByName(QStringLiteral("NROADICAO")).SetAsInteger(nro);
    ad.FieldByName(QStringLiteral("CODFABRICANTE")).SetAsString(QStringLiteral("FAB"));
    ad.Post();
  };
  declaracao("D1");
  adicao(1);
  adicao(2);
  declaracao("D2");
  di.Last();
  adicao(3);
  EXPECT_EQ(ad.RecordCount(), 1);
  QStringList seqs;
  for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT SEQDI, SEQAD FROM TGFIAD WHERE NUNOTA = 1 ORDER BY SEQDI, SEQAD")))
    seqs << QStringLiteral("%1.%2").arg(conv::Inteiro(l, "SEQDI")).arg(conv::Inteiro(l, "SEQAD"));
  EXPECT_EQ(seqs, (QStringList{"1.1", "1.2", "2.1"}));
  dvtest::Foto(j, "itens_declaracao_importacao.png");
  ad.Delete();  // the change right is enough
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFIAD WHERE NUNOTA = 1").toInt(), 2);
  // The command: a note with a shipment link opens read-only.
  TfrmNotaItensGrade& a = Aba(2);
  a.dsetSingle->First();
  bool inclui = true;
  TfrmDeclaracaoDeImportacao::ExecutaModal = [&](TfrmDeclaracaoDeImportacao& d) {
    inclui = dvtest::MensagemDe([&] { d.queTGFIII->Append(); }).isEmpty();
    return int(QDialog::Accepted);
  };
  a.popDeclaracaoImportacaoAdicoesClick();
  EXPECT_FALSE(inclui);
}

// The asset commands: the purchase needs the entry date, the others not;
// a quantity of 2.6 goes to the write-off as 3; the item menu's entries
// run them.
TEST_P(NoteItemDialogsItens, ComandosDeBens) {
  struct Bens : TBensDaNota {
    QStringList *log;
    explicit Bens(QStringList* l) : log(l) {}
    void Compra(db::DataSet&) override { *log << QStringLiteral("compra"); }
    void Baixa(qint64, qint64 s, int p, qint64 q) override { *log << QStringLiteral("baixa %1 %2 %3").arg(s).arg(p).arg(q); }
    void Faturamento(qint64, qint64, int) override { *log << QStringLiteral("fat"); }
  };
  QStringList log;
  RegistroBensDaNota::Registra([&log] { return new Bens(&log); });
  TOP(10, "C");
  Nota(1, 10, "C");
  Produto(1);
  Item(1, 1, 1, 2.6, 1);
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  EXPECT_EQ(Mensagem([&] { a.mnuBemCompraClick(); }), QStringLiteral("Data de Entrada/Saida deve estar informada."));
  a.mnuBemBaixaClick();
  a.mnuBemFaturamentoClick();
  EXPECT_EQ(log, (QStringList{"baixa 1 1 3", "fat"}));
  // The menu's entries, looked up by caption.
  QMenu* bens = a.popProp->addMenu(QStringLiteral("Bens"));
  QAction* baixa = bens->addAction(QStringLiteral("Baixa de Bens..."));
  a.LigaComandosItensV();
  a.LigaComandosItensV();  // once only
  baixa->trigger();
  EXPECT_EQ(log.size(), 3);
  a.dsetSingle->Edit();
  EXPECT_EQ(Mensagem([&] { a.mnuBemBaixaClick(); }),
            QStringLiteral("Confirme ou cancele as informações do produto primeiro."));
  a.dsetSingle->Cancel();
}

// The item's other taxes: typed only with the change right on a note not
// confirmed, or confirmed under an operation type that allows changing it;
// afterwards the header recomputes the note (whole-note ICMS) or the item is
// stored again so that its own taxes follow. An item in edit is refused.
TEST_P(NoteItemDialogsItens, OutrosImpostosDoItem) {
  struct Cabecalho : QWidget {
    int avisos = 0;
    bool event(QEvent* e) override {
      if (auto* m = dynamic_cast<TEventoMensagemItens*>(e); m && m->Mensagem == ui::MSG_ITENS_ALTERADOS) ++avisos;
      return QWidget::event(e);
    }
  };
  const struct {
    const char *status, *altNfConf, *calcIcms;
    bool podeAlterar, editavel, grava, avisa;
  } casos[] = {
      {"A", "N", "N", true, true, true, false},   {"L", "N", "N", true, false, false, false},
      {"L", "S", "N", true, true, true, false},   {"A", "S", "N", false, false, false, false},
      {"A", "N", "G", true, true, false, true},    {"L", "S", "G", true, true, true, false},
      {"L", "S", "A", true, true, false, true},
  };
  for (const auto& c : casos) {
    const QString rotulo = QStringLiteral("%1 %2 %3 %4").arg(c.status, c.altNfConf, c.calcIcms).arg(c.podeAlterar);
    Recria();
    TOP(10, "V", {{"ALTNFCONF", c.altNfConf}, {"CALCICMS", c.calcIcms}});
    Nota(1, 10, "V", {{"STATUSNOTA", c.status}});
    Produto(1);
    Item(1, 1, 1, 1, 1);
    Item(1, 2, 1, 1, 1);
    auto* cabecalho = new Cabecalho;
    pagina.reset(cabecalho);
    TfrmNotaItensGrade& a = Aba(1);
    a.PodeAlterar = c.podeAlterar;
    a.dsetSingle->Last();
    int gravacoes = 0;
    const db::DataSetEvent depois = a.dsetSingle->AfterPost;
    a.dsetSingle->AfterPost = [&](db::DataSet& d) {
      ++gravacoes;
      if (depois) depois(d);
    };
    bool editavel = !c.editavel;
    TfrmOutrosImpostos::ExecutaModal = [&](TfrmOutrosImpostos& d) {
      editavel = d.navImposto->isEnabled();
      return int(QDialog::Accepted);
    };
    const QString msg = Mensagem([&] { a.popOutrosImpostosClick(); });
    EXPECT_EQ(editavel, c.editavel) << rotulo.toStdString() << " " << msg.toStdString();
    EXPECT_EQ(gravacoes > 0, c.grava) << rotulo.toStdString() << " " << msg.toStdString();
    if (c.avisa) EXPECT_GT(cabecalho->avisos, 0) << rotulo.toStdString();
    EXPECT_EQ(a.Campo("SEQUENCIA").AsInteger(), 2) << rotulo.toStdString();
    EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // The menu entry runs it; an item in edit is refused first.
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  QAction* outros = a.popProp->addAction(QStringLiteral("Outros Impostos..."));
  a.LigaComandosItensV();
  int aberturas = 0;
  TfrmOutrosImpostos::ExecutaModal = [&](TfrmOutrosImpostos&) { return ++aberturas, int(QDialog::Rejected); };
  outros->trigger();
  EXPECT_EQ(aberturas, 1);
  a.dsetSingle->Edit();
  EXPECT_EQ(Mensagem([&] { a.popOutrosImpostosClick(); }), QStringLiteral("Confirme ou cancele as informações primeiro."));
  EXPECT_EQ(aberturas, 1);
  a.dsetSingle->Cancel();
}

DV_DB_TEST_SUITE(NoteItemDialogsItens);

}  // namespace dialogos_itens_impostos_test
