// Code-to-text lists of the data model and the fiscal and product code
// lists: texts shown for codes, codes stored for texts, combo items.
#include <gtest/gtest.h>

#include <QComboBox>

#include "base/listas.h"
#include "base/listasfiscais.h"
#include "base/tsi/Listas.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"

namespace {

using db::FieldType;

// One record being edited, with one field of the given type.
class Registro {
 public:
  // The record is appended but not posted, so the table stays in insert state and its field can be
  // rewritten as often as a test needs. The defaults suit the short letter codes; lists with
  // integer or longer codes pass their own type and size.
  explicit Registro(FieldType tipo = FieldType::String, int tamanho = 2) {
    t_.setObjectName(QStringLiteral("rxmCampo"));
    t_.FieldDefs = {{QStringLiteral("CAMPO"), tipo, tamanho, false}};
    t_.Open();
    t_.Append();
  }
  db::Field& Campo() { return t_.FieldByName(QStringLiteral("CAMPO")); }
  // An invalid QVariant stands for null and clears the field, so a table of cases can hold
  // QVariant() beside real codes. The reference returned is the same field each time: a later call
  // also changes what an earlier reference reads.
  db::Field& Com(const QVariant& v) {
    if (v.isValid()) Campo().SetValue(v);
    else Campo().Clear();
    return Campo();
  }

 private:
  db::MemoryTable t_;
};

// The expected texts carry accents, so they are decoded as UTF-8 rather than Latin-1; otherwise
// "Não" would become a different string and the exact comparisons would fail.
QString U(const char* s) { return QString::fromUtf8(s); }

TEST(ListasCodigos, TextosDeCodigos) {
  Registro r;
  using Getter = QString (*)(const db::Field&);
  // The getter is kept in each row as a plain function pointer, so lists with the same signature
  // share one loop. Getters that need an output string or a preloaded list cannot go in here and
  // have tests of their own.
  struct Caso {
    Getter getter;
    QVariant codigo;
    const char* esperado;
  } casos[] = {
      {TextoSimNao, "S", "Sim"},
      {TextoSimNao, "N", "Não"},
      {TextoSimNao, QVariant(), "Não"},  // also an empty field
      {TextoSimNao, "s", "Não"},
      {TextoFisicaJuridica, "F", "Física"},
      {TextoFisicaJuridica, "J", "Jurídica"},
      {TextoFisicaJuridica, QVariant(), ""},
      {TextoAnaliticoSintetico, "S", "Analítico"},
      {TextoAnaliticoSintetico, "N", "Sintético"},
      {TextoAnaliticaSintetica, "S", "Analítica"},
      {TextoAnaliticaSintetica, "X", "Sintética"},
      {TextoConceito, "P", "Péssimo"},
      {TextoConceito, "O", "Ótimo"},
      {TextoConceito, "E", "Excelente"},
      {TextoConceito, QVariant(), ""},
      {TextoTipoPagamento, "C", "Mês corrente"},
      {TextoTipoPagamento, "X", ""},
      {TextoTipoVendedor, "R", "Representante"},
      {TextoTipoVendedor, "E", "Executante"},  // no central module: the parameter reads as not 1
      {TextoTipoVendedor, "Z", ""},
      {TextoTributacaoISS, "B", "B-Com Deducão"},
      {TextoTributacaoISS, "Q", "Q-Não Tributável"},
      {TextoTributacaoISS, "Z", ""},
      {SerieNFDESGetText, "TF", "TF NF Venda e Serviços Transporte-Fatura"},
      {SerieNFDESGetText, "XX", ""},
      {ModeloNFDESGetText, "M",
       "Modelo \"EM BRANCO\" Modelo Único para Documento/Série V1, VF, 1A, 1F, TP, TF, CF, AV, G, R, OM, B, C e RE"},
      {ModeloNFDESGetText, "7", "Modelo 7-Série 7 para Documento/Série SF, V1, VF, 1A, 1F, TP e TF"},
      {ModeloNFDESGetText, "C", "Modelo C-Série C para Documento/Série S e IA"},
  };
  // One record serves the whole table, which works because Com overwrites or clears the field
  // before each getter runs. The code is printed on failure; a null code prints as an empty
  // string.
  for (const Caso& c : casos) EXPECT_EQ(c.getter(r.Com(c.codigo)), U(c.esperado)) << c.codigo.toString().toStdString();
}

TEST(ListasCodigos, GravaSimNaoEAnaliticoSintetico) {
  Registro r;
  struct Caso {
    const char* texto;
    const char* codigo;
  } casos[] = {{"Sim", "S"}, {"S", "S"}, {"sim", "S"}, {"s", "S"}, {"SIM", "S"}, {"Não", "N"}, {"", "N"}, {"x", "N"}};
  // Writing is looser than reading. "sim" and "s" are both stored as S, whereas TextoSimNao shows
  // a stored lowercase "s" as "Não". Text that is not recognised, the empty one included, stores N
  // and does not leave the previous code in place.
  for (const Caso& c : casos) {
    GravaSimNao(r.Campo(), U(c.texto));
    EXPECT_EQ(r.Campo().AsString(), QLatin1String(c.codigo)) << c.texto;
  }
  GravaAnaliticoSintetico(r.Campo(), U("Analítico"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("S"));
  GravaAnaliticoSintetico(r.Campo(), U("Sintético"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("N"));
}

TEST(ListasCodigos, SeriesEModelosIdaEVolta) {
  Registro r;
  for (bool serie : {true, false}) {
    // The list starts with a junk entry so that the checks on the first item and on the size also
    // prove that the loaders replace the contents instead of appending to them.
    QStringList lista{QStringLiteral("lixo")};
    if (serie) CarregaSeriesNFDES(lista);
    else CarregaModelosNFDES(lista);
    ASSERT_FALSE(lista.isEmpty());
    EXPECT_EQ(lista.first(), QString());
    // Both counts include the leading empty item: 21 series and 27 models follow it. A new entry
    // in either list changes the number here, and for models also the combo count and last index
    // checked further down.
    EXPECT_EQ(lista.size(), serie ? 22 : 28);
    // Every text stores a code that shows the same text again.
    for (const QString& texto : lista.mid(1)) {
      // The field is cleared before each write because the setters leave it unchanged for an
      // unknown text. Without this, a text the setter does not know would keep the code of the
      // previous turn and pass the null check below.
      r.Com(QVariant());
      (serie ? SerieNFDESSetText : ModeloNFDESSetText)(r.Campo(), texto);
      ASSERT_FALSE(r.Campo().IsNull()) << texto.toStdString();
      EXPECT_EQ((serie ? SerieNFDESGetText : ModeloNFDESGetText)(r.Campo()), texto);
    }
  }
  // The field starts with another valid code, S, so RE can only have come from the setter. The
  // next two calls then tell an unknown text, which is ignored, from an empty one, which sets the
  // field to null.
  SerieNFDESSetText(r.Com("S"), U("RE-Regime Especial"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("RE"));
  SerieNFDESSetText(r.Campo(), U("não existe"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("RE"));  // unknown: unchanged
  SerieNFDESSetText(r.Campo(), QString());
  EXPECT_TRUE(r.Campo().IsNull());                        // empty: cleared
  // Counter receipt, contract and duplicate are stored as L, I and H.
  struct Caso {
    const char* texto;
    const char* codigo;
  } modelos[] = {{"Modelo D-Duplicata para Documento/Série OT", "H"},
                 {"Modelo C-Contrato para Documento/Série OT", "I"},
                 {"Modelo B-Nota de Balcão para Documento/Série OT", "L"},
                 {"Modelo B-Série B para Documento/Série S e IA", "B"}};
  // The letter after "Modelo" is not a reliable code. Two texts start with "Modelo B-", yet "Nota
  // de Balcão" is stored as L and "Série B" as B, so a setter that took the letter from the text
  // would mix them up. The way back must give the full text again.
  for (const Caso& c : modelos) {
    ModeloNFDESSetText(r.Campo(), U(c.texto));
    EXPECT_EQ(r.Campo().AsString(), QLatin1String(c.codigo));
    EXPECT_EQ(ModeloNFDESGetText(r.Campo()), U(c.texto));
  }
  // The letter before the dash is stored here, D for "D-Devolução/Simples Remessa". A letter
  // outside the list is not copied: "Z-nada" leaves the D in place.
  GravaTributacaoISS(r.Com("A"), U("D-Devolução/Simples Remessa"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("D"));
  GravaTributacaoISS(r.Campo(), U("Z-nada"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("D"));
}

TEST(ListasCodigos, ListasDeComboComItemVazio) {
  QStringList iss;
  ListaTributacaoISS(iss);
  // The 18 items are the empty one plus the 17 letters A to Q, which puts A at index 1 and Q last.
  EXPECT_EQ(iss.size(), 18);
  EXPECT_EQ(iss.value(1), U("A-Sem Dedução"));
  EXPECT_EQ(iss.last(), U("Q-Não Tributável"));
  QComboBox combo;
  // The old item must be gone after loading, or the count would be 29 and the empty text would not
  // be at index 0. The combo version is expected to hold the same 28 entries as the string list.
  combo.addItem(QStringLiteral("antigo"));
  CarregaModelosNFDES(combo);
  EXPECT_EQ(combo.count(), 28);
  EXPECT_EQ(combo.itemText(0), QString());
  EXPECT_EQ(combo.itemText(2), U("Modelo U-Série Única para Documento/Série S, SE, NE, SF, ST e IA"));
  EXPECT_EQ(combo.itemText(27), U("Modelo Z-Boleto Bancário - para Documento/Série OT"));
}

TEST(ListasCodigos, OperadoresDeFiltroETiposWMS) {
  struct Caso {
    const char* texto;
    const char* sql;
  } casos[] = {{"> maior que", "> "},        {"<= menor igual a", "<= "}, {"<> diferente de", "<> "},
               {"contendo", "Like '%"},      {"terminando com", "Like '%"}, {"começando com", "Like '"},
               {"vazio", "is null "},        {"não vazio", "is null "},   {"LIKE", "LIKE "}};
  // For the comparison texts the result is the part before the first space plus one space: "<=
  // menor igual a" gives "<= ". The Like forms end inside an open SQL quote, so whoever builds the
  // condition has to add the value and the closing quote, and for "começando com" also the
  // trailing wildcard.
  for (const Caso& c : casos) EXPECT_EQ(OperadorFiltro(U(c.texto)), U(c.sql)) << c.texto;
  for (QChar t : QStringLiteral("CDEJLOPQTV")) EXPECT_TRUE(EhTipMovWMS(t)) << t.toLatin1();
  for (QChar t : QStringLiteral("BRGFIKM1234N")) EXPECT_FALSE(EhTipMovWMS(t)) << t.toLatin1();
}

TEST(ListasFiscais, SituacaoIPI) {
  Registro r(FieldType::Integer);
  QString texto;
  SituacaoIPIGetText(r.Com(6), texto);
  EXPECT_EQ(texto, QString());
  // Null must be told apart from zero here, because 0 is a real code with its own text,
  // "00-Entrada c/Recuperação de Crédito". Reading a null field simply as an integer would show
  // that text for an empty field.
  SituacaoIPIGetText(r.Com(QVariant()), texto);
  EXPECT_EQ(texto, QString());
  SituacaoIPIGetText(r.Com(0), texto);
  EXPECT_EQ(texto, U("00-Entrada c/Recuperação de Crédito"));
  SituacaoIPIGetText(r.Com(99), texto);
  EXPECT_EQ(texto, U("99-Outras Saídas"));
  // The parentheses keep the minus sign apart from the dash that ends the code. Cutting this text
  // at its first dash would leave just "(", so the negative code needs its own handling in the
  // setter.
  SituacaoIPISetText(r.Campo(), U("(-1)-Não sujeita ao IPI"));
  EXPECT_EQ(r.Campo().AsInteger(), -1);
  SituacaoIPIGetText(r.Campo(), texto);
  EXPECT_EQ(texto, U("(-1)-Não sujeita ao IPI"));
  SituacaoIPISetText(r.Campo(), U("49-Outras Entradas"));
  EXPECT_EQ(r.Campo().AsInteger(), 49);
  SituacaoIPISetText(r.Campo(), QString());
  EXPECT_TRUE(r.Campo().IsNull());
  QStringList entrada, saida;
  ListaSituacaoIPIEntrada(entrada);
  ListaSituacaoIPISaida(saida);
  EXPECT_EQ(entrada.size(), 9);
  EXPECT_EQ(saida.size(), 9);
  // Every listed text goes to a value and back.
  for (const QString& t : entrada.mid(1) + saida.mid(1)) {
    SituacaoIPISetText(r.Campo(), t);
    SituacaoIPIGetText(r.Campo(), texto);
    EXPECT_EQ(texto, t);
  }
}

TEST(ListasFiscais, CSTICMS) {
  Registro r(FieldType::Integer);
  QString texto;
  CSTICMSGetText(r.Com(10), texto);
  EXPECT_EQ(texto, U("Tributada e c/cobrança por substituiçåo"));
  CSTICMSGetText(r.Com(QVariant()), texto);
  EXPECT_EQ(texto, U("Tributada integralmente"));  // a null field reads as 0
  // The output string still holds the text of the previous call, so this also proves that an
  // unknown code empties it and does not leave the old text behind.
  CSTICMSGetText(r.Com(15), texto);
  EXPECT_EQ(texto, QString());
  // The list spells this word with "å", and the setter matches the exact text. Changing the
  // spelling on one side alone would make the setter ignore the choice. Starting from 40 makes
  // sure that 50 was really written.
  CSTICMSSetText(r.Com(40), U("Suspensåo"));
  EXPECT_EQ(r.Campo().AsInteger(), 50);
  CSTICMSSetText(r.Campo(), U("Suspensão"));  // written with "ã": not the list's text
  EXPECT_EQ(r.Campo().AsInteger(), 50);
}

TEST(ListasFiscais, MotivoSTECSOSNUsamALista) {
  Registro r(FieldType::String, 3);
  QStringList motivos;
  ListaMotivoST(motivos);
  // Later lines index the list up to 7, so a wrong size has to stop the test here rather than read
  // past the end.
  ASSERT_EQ(motivos.size(), 8);
  QString texto;
  // The getter and the setter work by position in the list the caller loaded, so the order of its
  // items matters. An unlisted code such as B falls back to item 0, and writing item 0 stores N:
  // an unlisted code does not survive a round trip. Item 3 stores "3" and item 7 stores the letter
  // A.
  MotivoSTGetText(motivos, r.Com("B"), texto);
  EXPECT_EQ(texto, motivos[0]);
  MotivoSTGetText(motivos, r.Com("A"), texto);
  EXPECT_EQ(texto, motivos[7]);
  MotivoSTGetText(motivos, r.Com("6"), texto);
  EXPECT_EQ(texto, U("6-ICMS pago na importação"));
  MotivoSTSetText(motivos, r.Campo(), motivos[0]);
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("N"));
  MotivoSTSetText(motivos, r.Campo(), motivos[3]);
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("3"));
  MotivoSTSetText(motivos, r.Campo(), motivos[7]);
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("A"));
  MotivoSTSetText(motivos, r.Campo(), QStringLiteral("outro"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("N"));

  QStringList csosn;
  ListaCSOSN(csosn);
  ASSERT_EQ(csosn.size(), 11);
  EXPECT_EQ(csosn[0], QString());
  // Codes and positions are tied through the list: 500 is item 9 and 201 is item 4. Unlike the ST
  // reasons, an unknown code gives an empty text, and writing the empty item 0 makes the field
  // null instead of storing a default.
  CSOSNGetText(csosn, r.Com("500"), texto);
  EXPECT_EQ(texto, csosn[9]);
  CSOSNGetText(csosn, r.Com("999"), texto);
  EXPECT_EQ(texto, QString());
  CSOSNSetText(csosn, r.Campo(), csosn[4]);
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("201"));
  CSOSNSetText(csosn, r.Campo(), csosn[0]);
  EXPECT_TRUE(r.Campo().IsNull());
}

TEST(ListasFiscais, ControleAdicionalDeEstoque) {
  Registro r(FieldType::String, 1);
  QString texto;
  TipContEstGetText(r.Com("L"), texto);
  EXPECT_EQ(texto, U("Número do lote"));
  TipContEstGetText(r.Com("X"), texto);
  EXPECT_EQ(texto, QString());
  TipContEstGetText(r.Com(QVariant()), texto);
  EXPECT_EQ(texto, QString());
  TipContEstSetText(r.Campo(), U("Ótica"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("O"));
  // An unknown text stores N here, overwriting the O just written. The series setter treats the
  // same situation differently and keeps the old code.
  TipContEstSetText(r.Campo(), U("qualquer"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("N"));
}

// Texts that read the central module: the grain-storage option, a
// parameter, the module's own lookup events and the document models.
class ListasModulo : public DmTSITest {};

TEST_P(ListasModulo, TipMovComESemArmazenagem) {
  Registro r(FieldType::String, 1);
  struct Caso {
    const char* codigo;
    const char* sem;
    const char* com;
  } casos[] = {
      {"3", "3-Saídas", "3-Devolução de Safra"}, {"8", "8-RD8", "8-Pedido de Safra"},
      {"N", "N-Entradas", "N-Entrada de Safra"}, {"V", "V-Venda", "V-Venda"},
      {"M", "M-Devolução de Transf.", "M-Devolução de Transf."}, {"2", "2-PD Devol. / Procuração / Warrant", "2-PD Devol. / Procuração / Warrant"},
      {"X", "", ""},
  };
  // Each code is read with the option off and then on, with no reload in between, so the text must
  // follow the flag at the time of the call. The texts of 3, 8 and N change; V, M and 2 must stay
  // the same, and X stays empty.
  for (const Caso& c : casos) {
    dm->OpcionalArmazenagem = false;
    EXPECT_EQ(TextoTipMov(r.Com(c.codigo)), U(c.sem)) << c.codigo;
    dm->OpcionalArmazenagem = true;
    EXPECT_EQ(TextoTipMov(r.Com(c.codigo)), U(c.com)) << c.codigo;
  }
}

TEST_P(ListasModulo, ExecutanteOuAssessorPeloParametro) {
  Registro r(FieldType::String, 1);
  EXPECT_EQ(TextoTipoVendedor(r.Com("E")), QStringLiteral("Executante"));
  // This is an UPDATE, so it depends on the test database already holding that parameter row for
  // user 0. The module is not reloaded afterwards: the next call must see the new value by itself.
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'PAREXECASSESSOR' AND CODUSU = 0"));
  EXPECT_EQ(TextoTipoVendedor(r.Campo()), QStringLiteral("Assessor"));
  EXPECT_EQ(TextoTipoVendedor(r.Com("G")), QStringLiteral("Gerente"));
}

TEST_P(ListasModulo, EventosDosLookups) {
  Registro r(FieldType::String, 1);
  QString t;
  dm->SimNaoGetText(r.Com("S"), t, true);
  EXPECT_EQ(t, QStringLiteral("Sim"));
  dm->SimNaoSetText(r.Campo(), QStringLiteral("Não"));
  EXPECT_EQ(r.Campo().AsString(), QStringLiteral("N"));
  dm->quelTSIMoeTIPMOEDAGetText(r.Com("I"), t, true);
  EXPECT_EQ(t, U("Índice"));
  dm->quelTSIMoeTIPMOEDAGetText(r.Com("V"), t, true);
  EXPECT_EQ(t, QStringLiteral("Valor"));
  const std::pair<const char*, const char*> ambitos[] = {
      {"N", "Nacional"}, {"I", "Internacional"}, {"E", "Estadual"}, {"M", "Municipal"}, {"X", ""}};
  for (const auto& [c, e] : ambitos) {
    dm->quelTSIFerNACIONALGetText(r.Com(c), t, true);
    EXPECT_EQ(t, U(e)) << c;
  }
  // A field's display handler bound to the module's event.
  r.Campo().OnGetText = [this](const db::Field& f, QString& texto, bool d) { dm->quelTGFREGTIPOGetText(f, texto, d); };
  // DisplayText goes through the handler bound above, so setting a new code is enough to change
  // what is shown. Calling the event directly, as elsewhere in this test, would not cover that
  // path.
  EXPECT_EQ(r.Com("R").DisplayText(), QStringLiteral("R - Proibido"));
  EXPECT_EQ(r.Com("P").DisplayText(), QStringLiteral("P - Permitido"));
  dm->quelTGFAGECONCLUIDOGetText(r.Com("S"), t, true);
  EXPECT_EQ(t, QStringLiteral("Sim"));
  dm->queITCSCONTIPPAGGetText(r.Com("V"), t, true);
  EXPECT_EQ(t, QStringLiteral("Vencido"));
  dm->quelTGFNATSubANALITICAGetText(r.Com("N"), t, true);
  EXPECT_EQ(t, U("Sintética"));
}

TEST_P(ListasModulo, ModelosDeDocumentoFiscal) {
  db::DataSet& t = dm->Listas().TabModDoc();
  t.Open();
  EXPECT_EQ(t.RecordCount(), 31);
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.FieldByName("CODMODDOC").AsInteger(), 0);  // no fiscal code sorts first
  EXPECT_EQ(t.FieldByName("CODMODDOCGOV").DisplayLabel, U("Cód.Fiscal"));
  t.Next();
  EXPECT_EQ(t.FieldByName("CODMODDOCGOV").AsString(), QStringLiteral("01"));
  t.Open();  // already open: nothing is added
  EXPECT_EQ(t.RecordCount(), 31);
  // Model codes are integers, while fiscal codes may contain letters: 55 maps to "55", but 901
  // maps to "1B". Code 0 is a real record, the first one above, and its fiscal code is empty.
  EXPECT_EQ(dm->CodModDocGov(55), QStringLiteral("55"));
  EXPECT_EQ(dm->CodModDocGov(901), QStringLiteral("1B"));
  EXPECT_EQ(dm->CodModDocGov(5), QString());
  EXPECT_EQ(dm->CodModDocGov(0), QString());
  // The lookup has to work on a closed table as well. The count after it is again 31, not 62, so
  // filling the table on reopening must not add to the earlier records.
  t.Close();
  EXPECT_EQ(dm->CodModDocGov(902), QStringLiteral("8B"));  // opens it again
  EXPECT_EQ(t.RecordCount(), 31);
}

// Tests written with TEST_P run only once their suite is instantiated, so a fixture of this kind
// needs such a line.
DV_DB_TEST_SUITE(ListasModulo);

}  // namespace
