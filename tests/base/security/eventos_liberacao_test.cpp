// The vocabulary of the limit events: the lines that follow parameters of
// the logged database, and the display and entry handlers of EVENTO fields.
#include <gtest/gtest.h>

#include "base/security/eventosLiberacao.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/security/LimitesTest.h"

namespace {

class EventosLiberacaoTest : public LimitesTest {};
DV_DB_TEST_SUITE(EventosLiberacaoTest);

TEST_P(EventosLiberacaoTest, LinesFollowTheParameters) {
  // The old entry proves that loading replaces the list instead of adding to it.
  QStringList lista{QStringLiteral("velha")};
  CarregarEventosLiberacao(lista);
  // Event 64 is left out while its parameter is off, so 64 lines end with number 65, and the
  // position no longer gives the number after 63.
  ASSERT_EQ(lista.size(), 64);
  EXPECT_EQ(lista.first(), QStringLiteral("01-Desconto Tipo Negociação"));
  EXPECT_EQ(lista[41], QStringLiteral("42-Limite de Crédito por Grupo de Tip.Título"));
  EXPECT_EQ(lista[52], QStringLiteral("53-OPCIONAL NÃO HABILITADO (Capacidade Produção Diária em M3)"));
  EXPECT_EQ(lista.last(), QStringLiteral("65-Variação no valor Pedido/Nota"));

  Logico("VALM3DTENT", "S");
  Logico("UTILIZALIBCORTE", "S");
  CarregarEventosLiberacao(lista);
  ASSERT_EQ(lista.size(), 65);
  EXPECT_EQ(lista[52], QStringLiteral("53-Capacidade Produção Diária em M3"));
  EXPECT_EQ(lista[63], QStringLiteral("64-Liberação de corte de pedido (Conferência)."));
  // With both parameters on there is no gap, so index 0 holds event 1 and index 64 holds event 65.
  for (int i = 0; i < lista.size(); ++i) EXPECT_EQ(NumeroEventoLiberacao(lista[i]), i + 1);
}

TEST_P(EventosLiberacaoTest, FieldHandlersShowAndStoreTheEvent) {
  db::MemoryTable t;
  t.FieldDefs = {{QStringLiteral("EVENTO"), db::FieldType::Integer, 0, false}};
  t.Open();
  t.Append();
  db::Field& campo = t.FieldByName(QStringLiteral("EVENTO"));
  LigaCampoEvento(campo);
  struct Caso { qint64 valor; const char* texto; };
  // Event 64 shows nothing because this test doesn't turn its parameter on; 66 lies beyond the
  // list.
  for (const Caso& c : {Caso{3, "03-Limite de Crédito"}, Caso{22, "22-D e s a t i v a d o"}, Caso{64, ""}, Caso{66, ""}}) {
    campo.SetAsInteger(c.valor);
    EXPECT_EQ(campo.DisplayText(), QString::fromUtf8(c.texto)) << c.valor;
  }
  struct Entrada { const char* texto; qint64 valor; };
  // An entry that begins with two digits stores that number, so "07" gives 7. "7-", plain words
  // and an empty text all read back as 0.
  for (const Entrada& e : {Entrada{"17-Procedure de Validação de Desconto", 17}, Entrada{"07", 7}, Entrada{"7-", 0}, Entrada{"xx", 0}, Entrada{"", 0}}) {
    campo.SetText(QString::fromUtf8(e.texto));
    EXPECT_EQ(campo.AsInteger(), e.valor) << e.texto;
  }
  // Event 65 is measured as a percentage, event 3 as an amount.
  EXPECT_TRUE(EventoPercentual(65));
  EXPECT_FALSE(EventoPercentual(3));
}

}  // namespace
