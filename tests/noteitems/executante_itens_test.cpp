// What the logged user may change or delete on items that name an executor
// (EXECEXCL): an executor his own items without their prices, an ordinary
// seller no executor's item, a manager everything; on both engines.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace executante_itens_test {

// Checks which item edits and deletions are refused according to the logged user's seller kind and
// the item's executor. Prepara stores the parameter, the note with its single item, the user and
// perhaps a seller, then opens the tab on note 10. The tests then change or delete that item
// through the tab and compare the message that comes back, where an empty one means the operation
// went through. Both tests are tables of cases, each starting from a fresh setup.
class NoteItemsStoreExecutante : public ItensNotaTest {
 protected:
  // A sale of product 100 with item 1 of executor `executante`; the logged
  // user 5 is employee 9 of company 1, whose seller (when `tipVend` is not
  // empty) is seller 20 of that kind.
  void Prepara(const char* tipVend, int executante, double qtd = 10) {
    ParamLogico(QStringLiteral("EXECEXCL"), "S");
    TOP(1, QStringLiteral("V"), {});
    TPV(1);
    Produto(100, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 4}});
    Parceiro(50);
    Nota(10, 1, QStringLiteral("V"), {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    Item(10, 1, 100, qtd, 50, {{"CODEXEC", executante}, {"VLRTOT", qtd * 50}});
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", 5}, {"NOMEUSU", "USUARIO"}, {"INTERNO", "x"}, {"CODFUNC", 9},
                                       {"CODEMP", 1}});
    // An empty kind leaves the user without a seller row. Otherwise CODFUNC 9 and CODEMP 1 match
    // the values in the user's row, which is what ties user 5 to seller 20.
    if (*tipVend)
      Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 20}, {"CODFUNC", 9}, {"CODEMP", 1}, {"TIPVEND", tipVend}});
    dm->CodUsuLogado = 5;
    Aba(10);
  }
};

TEST_P(NoteItemsStoreExecutante, AlteracaoDeItensDeExecutantes) {
  const QString bloqueado =
      QString::fromUtf8("Usuário logado não pode alterar:\r\nExecutante, Produto, Quantidade, Volume, Local e Controle.");
  // In these cases executor 20 is the logged user's own seller number, 21 is somebody else and 0
  // stands for an item without executor.
  struct Caso {
    const char* nome;
    const char* tipVend;
    int executante;
    const char* campo;
    QVariant valor;
    QString mensagem;  // empty: stored
  } casos[] = {
      {"vendedor muda o preço do item de outro executante", "V", 21, "VLRUNIT", 40.0, {}},
      {"vendedor muda a quantidade do item de outro", "V", 21, "QTDNEG", 12.0, bloqueado},
      {"vendedor muda a quantidade do seu item", "V", 20, "QTDNEG", 12.0, {}},
      {"quantidade igual até a terceira casa", "V", 21, "QTDNEG", 10.0004, {}},
      {"sem vendedor muda a quantidade", "", 21, "QTDNEG", 12.0, bloqueado},
      {"vendedor troca o executante", "V", 21, "CODEXEC", 20, QString::fromUtf8("Executante não pode ser alterado.")},
      {"gerente troca o executante", "G", 21, "CODEXEC", 20, {}},
      {"item sem executante", "", 0, "QTDNEG", 12.0, {}},
      {"executante muda a quantidade do seu item", "E", 20, "QTDNEG", 12.0, {}},
      {"executante muda o preço do seu item", "E", 20, "VLRUNIT", 40.0, QStringLiteral("preço")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Prepara inserts the same keys each time (note 10, product 100, user 5), so every case needs
    // the previous one's rows gone.
    Recria();
    // The case is picked by a word in its name, so renaming it would change its starting quantity.
    // It goes from 10.0001 to 10.0004: different numbers, but both 10.000 to three places, so no
    // change of quantity is reported even for another executor's item.
    Prepara(c.tipVend, c.executante, QString::fromLatin1(c.nome).contains(QStringLiteral("terceira")) ? 10.0001 : 10);
    const QString msg = GravaItem({{QString::fromLatin1(c.campo), c.valor}});
    // Here the expected text is only a marker. The real message contains the display names of two
    // fields, which can be read only once Prepara has opened the tab.
    if (c.mensagem == QStringLiteral("preço")) {
      EXPECT_EQ(msg, QString::fromUtf8("Usuário logado (EXECUTANTE) não pode alterar ") +
                         aba->dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).DisplayName() + QStringLiteral(" ou ") +
                         aba->dsetSingle->FieldByName(QStringLiteral("VLRDESC")).DisplayName() + QLatin1Char('.'));
    } else {
      EXPECT_EQ(msg, c.mensagem);
    }
  }
}

TEST_P(NoteItemsStoreExecutante, ExclusaoDeItensDeExecutantes) {
  struct Caso {
    const char* nome;
    const char* tipVend;
    int executante;
    QString mensagem;  // empty: deleted
  } casos[] = {
      {"sem vendedor, item sem executante", "", 0, {}},
      {"sem vendedor, item de executante", "", 21, QString::fromUtf8("Vendedor não pode excluir itens de executantes.")},
      {"executante, item de outro", "E", 21, QString::fromUtf8("Executante só pode excluir seus itens.")},
      {"executante, seu item", "E", 20, {}},
      {"gerente, item de executante", "G", 21, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Prepara(c.tipVend, c.executante);
    aba->dsetSingle->First();
    // The answer is queued before Delete runs, so that a confirmation asked during the call finds
    // it.
    ui_.script.Push(ui::mrYes, QString());
    EXPECT_EQ(dvtest::MensagemDe([&] { aba->dsetSingle->Delete(); }), c.mensagem);
    // The note has a single item, so the count is 0 after a deletion and stays 1 after a refusal.
    EXPECT_EQ(aba->dsetSingle->RecordCount(), c.mensagem.isEmpty() ? 0 : 1);
  }
}

DV_DB_TEST_SUITE(NoteItemsStoreExecutante);

}  // namespace executante_itens_test
