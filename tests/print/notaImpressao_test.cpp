// Note printing: the printer control codes by printer type, opening a note,
// the printer type of "REGISTER:" destinations, the conference variables,
// numbering-key models, the e-mail log and the origin of a note.
#include <QDir>
#include <QFileInfo>

#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "tests/print/ImpressaoTest.h"
#include "tests/support/Erros.h"

namespace {

class NotaImpressaoNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (1, '2026-01-01 00:00:00', 'V', 'VENDA')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA) "
         "VALUES (100, 1, 1, '2026-01-01 00:00:00', 'V', 55)");
  }
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  QString Var(const char* nome) {
    const expr::Resultado r = imp->Variaveis.Consulta(QLatin1String(nome));
    return r.erro.isEmpty() ? r.texto : QStringLiteral("#AUSENTE");
  }
  static QString Bytes(std::initializer_list<int> b) {
    QString s;
    for (int c : b) s.append(QChar(c));
    return s;
  }
};

TEST_P(NotaImpressaoNotePrintE2E, CodigosImpressoraPorTipo) {
  const char* nomes[] = {"cptrel", "cptre2", "dcprel", "dcpre2", "i05",    "i10",    "i7",     "id5",   "im",
                         "oitrel", "sexrel", "prirel", "grarel", "exprel", "dexrel", "pg1rel", "pg2rel"};
  auto codigos = [&](int tipo) {
    imp->TipoImpressora = tipo;
    imp->CarregaCodigosImpressora();
    QStringList v;
    for (const char* n : nomes) v << Var(n);
    return v;
  };
  const QStringList tipo2 = codigos(2);
  EXPECT_EQ(tipo2[0], Bytes({0x0F}));
  EXPECT_EQ(tipo2[11], QStringLiteral("?"));
  EXPECT_EQ(tipo2[12], Bytes({0x1B, 0x74, 0x31}));
  EXPECT_EQ(codigos(7), tipo2) << "types outside 1 to 6 print with type 2's codes";
  EXPECT_EQ(codigos(0), tipo2);
  EXPECT_EQ(Var("SaltaPagina"), Bytes({0x0C}));

  const QStringList tipo4 = codigos(4);
  EXPECT_EQ(tipo4[6], Bytes({0x1B, 0x5B, 0x37, 0x77, 0x1B, 0x5B, 0x30, 0x77}));
  EXPECT_EQ(tipo4[11], Bytes({0xDD}));
  EXPECT_EQ(codigos(6)[14], Bytes({0x1B, 0x28, 0x73, 0x30, 0x53, 0x20, 0x1B, 0x28, 0x73, 0x30, 0x42, 0x20}));
  EXPECT_EQ(codigos(3)[8], Bytes({0x1B, 0x5B, 0x32, 0x57}));

  // -1: the general TIPOIMP parameter.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('TIPOIMP', 0, 'I', 1)");
  EXPECT_EQ(codigos(-1)[0], Bytes({0x1E, 0x34}));

  // The codes replace whatever the store held.
  imp->SetaVariavel(QStringLiteral("nomcli"), QStringLiteral("X"));
  codigos(2);
  EXPECT_EQ(Var("nomcli"), QStringLiteral("#AUSENTE"));
}

TEST_P(NotaImpressaoNotePrintE2E, AbreNotaENotaInexistente) {
  imp->TipoImpressora = 2;
  imp->AbreNota(100);
  EXPECT_EQ(imp->TGFCAB->FieldByName(QStringLiteral("NUMNOTA")).AsInteger(), 55);
  EXPECT_EQ(Var("cptrel"), Bytes({0x0F}));
  EXPECT_EQ(dvtest::MensagemDe([&] { imp->AbreNota(999); }), QStringLiteral("Nota: 999 não encontrada."));
}

// The printer type of a "REGISTER:" destination is read before the note
// opens, so a missing note still shows which type was taken.
TEST_P(NotaImpressaoNotePrintE2E, TipoImpressoraDoRegistro) {
  ASSERT_EQ(&FuncoesImpressao(), imp.get());
  const QString modelo = Modelo(QStringLiteral("nota.txt"), {QStringLiteral("X")});
  const QString secao = TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora");
  os::SettingsStore::WriteInteger(secao, QStringLiteral("LASER"), 5);
  struct Caso {
    const char* destino;
    int esperado;
  } casos[] = {{"REGISTER:LASER", 5}, {"REGISTER:NENHUMA", 0}, {"lpt1:", 3}};
  for (const Caso& c : casos) {
    const QString msg = dvtest::MensagemDe([&] { ImprimirNota(modelo, QLatin1String(c.destino), 999, 3, false, false, -1); });
    EXPECT_EQ(msg, QStringLiteral("Nota: 999 não encontrada.")) << c.destino;
    EXPECT_EQ(imp->TipoImpressora, c.esperado) << c.destino;
    EXPECT_EQ(imp->Destino, QString::fromLatin1(c.destino).toUpper());
  }
  os::SettingsStore::DeleteValue(secao, QStringLiteral("LASER"));

  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(modelo, QString(), 100, 2, false, false, -1); }),
            QStringLiteral("Impressora não informada."));
  const QString falta = pasta.filePath(QStringLiteral("falta.txt"));
  EXPECT_EQ(dvtest::MensagemDe([&] { ImprimirNota(falta, QStringLiteral("lpt1:"), 100, 2, false, false, -1); }),
            QStringLiteral("O arquivo de modelo \"%1\" não existe!!!").arg(falta));
}

TEST_P(NotaImpressaoNotePrintE2E, VariaveisConferencia) {
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (4, ' MARIA ', 'x')");
  Exec("INSERT INTO TGFCOL (NUCONF, CODUSU, DTALTER) VALUES (31, 4, '2026-03-05 14:07:09')");
  imp->NumeroConferencia = 31;
  imp->CarregaConferencia();
  EXPECT_EQ(Var("nuconf"), QStringLiteral("       31"));
  EXPECT_EQ(Var("datconf"), QStringLiteral("05/03/2026"));
  EXPECT_EQ(Var("horconf"), QStringLiteral("14:07:09"));
  EXPECT_TRUE(Var("usuconf").startsWith(QStringLiteral("MARIA")));
  EXPECT_EQ(Var("obsconf12"), QString(imp->LarguraObservacao, QLatin1Char(' ')));
}

// A numbering key without a row, or with AUTOMATICO "N", prints nothing, and
// the item query override is put back either way.
TEST_P(NotaImpressaoNotePrintE2E, ConferenciaSemImpressaoAutomatica) {
  const QString modelo = Modelo(QStringLiteral("conf.txt"), {QStringLiteral("X")});
  Exec("INSERT INTO TGFMON (CODMODNF, CAMINHO, TIPOIMPRESSORA) VALUES (8, 'x', 2)");
  Db().ExecSQL(QStringLiteral("UPDATE TGFMON SET CAMINHO = :C WHERE CODMODNF = 8"), {{QStringLiteral("C"), {modelo, db::FieldType::String}}});
  imp->SqlItensSubstituto = QStringList{QStringLiteral("SELECT 1")};
  imp->ImprimirConferencia(0, 100);  // no NOTCONF row
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, AUTOMATICO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA) "
       "VALUES ('NOTCONF', 1, ' ', 'N', 'lpt1:', 8, 'X')");
  imp->ImprimirConferencia(31, 100);
  EXPECT_EQ(imp->SqlItensSubstituto, QStringList{QStringLiteral("SELECT 1")});
  EXPECT_EQ(imp->NumeroConferencia, -1);
  EXPECT_FALSE(imp->TGFCAB->Active()) << "the note was never opened";

  QString impressora, caminho;
  bool automatico = true;
  int tipo = 0;
  ASSERT_TRUE(imp->ModeloNumeracao(QStringLiteral("NOTCONF"), impressora, automatico, tipo, caminho));
  EXPECT_FALSE(automatico);
  EXPECT_EQ(impressora, QStringLiteral("lpt1:"));
  EXPECT_EQ(tipo, 1) << "a printer type that is not a number gives 1";
  EXPECT_EQ(caminho, modelo);
  EXPECT_FALSE(imp->ModeloNumeracao(QStringLiteral("OUTRA"), impressora, automatico, tipo, caminho));
}

TEST_P(NotaImpressaoNotePrintE2E, EnvioEmailEOrigem) {
  dm->CodUsuLogado = 6;
  imp->RegistraEnvioEmail(100, QStringLiteral("cliente@exemplo.com.br"));
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, CODUSU, DHALTER, EMAIL FROM TGFENV")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 100);
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 6);
  EXPECT_FALSE(q.FieldByName(QStringLiteral("DHALTER")).IsNull());
  EXPECT_EQ(q.FieldByName(QStringLiteral("EMAIL")).AsString(), QStringLiteral("cliente@exemplo.com.br"));

  EXPECT_EQ(imp->NotaOrigem(100), -1);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 1, 77, 1)");
  EXPECT_EQ(imp->NotaOrigem(100), 77);

  // The e-mail subject: the movement text, or the TOP's description and
  // number under EMAILASSUNTTOP.
  imp->AbreNota(100);
  imp->DescricaoOperacao(100);
  EXPECT_FALSE(imp->DescricaoOperacaoEmail.isEmpty());
  imp->EmailAssuntoTOP = true;
  imp->DescricaoOperacao(100);
  EXPECT_EQ(imp->DescricaoOperacaoEmail, QStringLiteral("VENDA - (Nro: 55)"));
}

}  // namespace

DV_DB_TEST_SUITE(NotaImpressaoNotePrintE2E);
