// The central data module's core services on both engines.
#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include "tests/base/DmTSITest.h"
#include "base/security/senha.h"
#include "base/tsi/Numeracao.h"
#include "base/tsi/Parametros.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/os/Regional.h"
#include "tests/support/Estacoes.h"

namespace {

class DmTSICore : public DmTSITest {
 protected:
  void Usuario(int cod, const QString& nome, const QString& acessos, const QString& email = QString()) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO, EMAIL) VALUES (:C, :N, 'x', :A, :E)"),
                    {{"C", {cod, db::FieldType::Integer}},
                     {"N", {nome, db::FieldType::String}},
                     {"A", {acessos, db::FieldType::String}},
                     {"E", {email, db::FieldType::String}}});
  }
  void Parametro(const QString& chave, int codUsu, const QString& coluna, const QVariant& valor) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:K, :U, :V)").arg(coluna),
                    {{"K", {chave, db::FieldType::String}}, {"U", {codUsu, db::FieldType::Integer}}, {"V", {valor, db::FieldType::Unknown}}});
  }
  int Contagem(const QString& sql) { return dm->dba.SelectValue(sql).toInt(); }
};

TEST_P(DmTSICore, AccessFlagsFromTheUsersLetters) {
  Usuario(0, QStringLiteral("SUP"), QString());
  Usuario(5, QStringLiteral("ANA"), QStringLiteral("GR"), QStringLiteral("ana.sem.arroba"));
  dm->SetaUsuarioLogado(0);
  EXPECT_TRUE(dm->AcessoReceitas && dm->GerenteWMS && dm->GerenteArmazens && dm->RecalculaFrete && dm->GerenteProducao);
  EXPECT_FALSE(dm->AlteraNotaConfirmada);
  dm->SetaUsuarioLogado(5);
  EXPECT_FALSE(dm->AcessoReceitas);
  EXPECT_TRUE(dm->AcessoDespesas);
  EXPECT_TRUE(dm->GerenteArmazens);
  EXPECT_TRUE(dm->PesagemManual);
  EXPECT_FALSE(dm->GerenteWMS);
  EXPECT_FALSE(dm->RecalculaFrete);
  EXPECT_TRUE(dm->EmailUsuLogado.isEmpty());
  EXPECT_EQ(dm->NomeUsuLogado, QStringLiteral("ANA"));
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT CODUSULOGADO()")).toInt(), 5);
  // An unknown user leaves the row's fields empty.
  dm->SetaUsuarioLogado(99);
  EXPECT_TRUE(dm->NomeUsuLogado.isEmpty());
  EXPECT_TRUE(dm->AcessoReceitas);
  EXPECT_FALSE(dm->GerenteWMS);
}

TEST_P(DmTSICore, MainWindowCaptionCarriesOnlyTheCurrentUser) {
  Usuario(1, QStringLiteral("ANA"), QString());
  Usuario(2, QStringLiteral("JOSE"), QString());
  QWidget janela;
  janela.setWindowTitle(QStringLiteral("Importador"));
  dm->JanelaPrincipal = &janela;
  dm->SetaUsuarioLogado(1);
  EXPECT_EQ(janela.windowTitle(), QStringLiteral("Importador (ANA)"));
  dm->SetaUsuarioLogado(2);
  EXPECT_EQ(janela.windowTitle(), QStringLiteral("Importador (JOSE)"));
  dm->JanelaPrincipal = nullptr;
}

TEST_P(DmTSICore, ExecutaSQLReportsErrorsAsMinusOne) {
  EXPECT_EQ(dm->ExecutaSQL(QStringLiteral("SET LANGUAGE BRAZILIAN")), -1);
  EXPECT_EQ(dm->ExecutaSQL(QStringLiteral("UPDATE TSIEMP SET NOMEFANTASIA = NOMEFANTASIA WHERE CODEMP = 1")), 1);
}

TEST_P(DmTSICore, ServerTimeDropsTheFractionAndCommitRollbackAreSafe) {
  db::TransactionTicket tx;
  Q("ServerDataHora").SQL << QStringLiteral("SELECT '2026-12-13 10:15:30.750' AS DATAHORA");
  os::Regional().DateSeparator = QLatin1Char('-');
  const TDateTime t = dm->DataHoraServidor();
  EXPECT_EQ(os::Regional().DateSeparator, QLatin1Char('-'));
  os::ResetRegional();
  EXPECT_EQ(os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss.zzz"), t), QStringLiteral("13/12/2026 10:15:30.000"));
  EXPECT_EQ(dm->DataServidor(), os::EncodeDate(2026, 12, 13));
  Q("ServerDataHora").SQL.clear();
  EXPECT_NEAR(dm->DataHoraServidor(), os::Now(), 5.0 / 86400);
  // Rollback never raises, not even for work that already ended.
  const db::TransactionTicket t1 = dm->dba.StartTransaction();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (9, 'G')"));
  dm->Rollback(t1);
  dm->Rollback(t1);
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = 9")), 0);
}

// A record that must outlive a refused operation stays when the caller's
// transaction is rolled back; the caller's own work goes. On PostgreSQL
// another session sees it before the caller ends; SQLite, which lets one
// connection write at a time, writes it as soon as the caller's work ends.
TEST_P(DmTSICore, RecordsKeptApartOutliveTheCallersRollback) {
  db::TransactionTicket tx;
  auto grupo = [&](int cod) {
    return Contagem(QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = %1").arg(cod));
  };
  auto grava = [&](int cod) {
    dm->GravaAutonoma([cod](db::Connection& c) {
      c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (:C, 'registro')"),
                {{"C", {cod, db::FieldType::Integer}}});
    });
  };
  grava(20);  // outside a transaction: at once
  EXPECT_EQ(grupo(20), 1);

  const db::TransactionTicket t = dm->dba.StartTransaction();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (21, 'da operação')"));
  {
    db::Transaction passo(dm->dba);  // the refusal comes from a nested step
    grava(22);
    if (Pg()) EXPECT_EQ(fresh_->SecondConnection()->SelectValue(
                            QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = 22")).toInt(),
                        1);
    EXPECT_EQ(dm->dba.TransactionDepth(), 2);  // the caller's work is still open
  }
  dm->Rollback(t);
  EXPECT_EQ(grupo(21), 0);
  EXPECT_EQ(grupo(22), 1);

  // A record whose row the caller's own transaction holds (deleted by it and
  // written again) cannot wait for that transaction: it goes in once the
  // caller's work ends.
  const db::TransactionTicket t2 = dm->dba.StartTransaction();
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIGRU WHERE CODGRUPO = 22"));
  dm->GravaAutonoma([](db::Connection& c) {
    c.ExecSQL(QStringLiteral("DELETE FROM TSIGRU WHERE CODGRUPO = 22"));
    c.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (22, 'de novo')"));
  });
  dm->Commit(t2);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT NOMEGRUPO FROM TSIGRU WHERE CODGRUPO = 22")).toString(),
            QStringLiteral("de novo"));
}

// Our own settings: the defaults when the keys are missing, and the values
// read again on demand.
TEST_P(DmTSICore, OwnSettingsDefaultsAndReload) {
  dm->CarregaChavesDV();
  EXPECT_EQ(dm->ChavesDV.RegraTabela, 0);
  EXPECT_TRUE(dm->ChavesDV.RegraTabelaSql.isEmpty());
  EXPECT_FALSE(dm->ChavesDV.ControlaStatusLote);
  EXPECT_FALSE(dm->ChavesDV.TruncaTotalItem);
  EXPECT_FALSE(dm->ChavesDV.ServicoZeroForaContagem);
  EXPECT_FALSE(dm->ChavesDV.LaudoSemLote);
  EXPECT_TRUE(dm->ChavesDV.LiberacaoEmTSILIB);
  EXPECT_FALSE(dm->ChavesDV.ICMSREA);
  Parametro(QStringLiteral("DV_REGRATAB"), 0, QStringLiteral("INTEIRO"), 9);
  Parametro(QStringLiteral("DV_REGRATABSQL"), 0, QStringLiteral("TEXTO"), QStringLiteral(" SELECT 1 "));
  Parametro(QStringLiteral("DV_STATUSLOTE"), 0, QStringLiteral("LOGICO"), QStringLiteral("S"));
  Parametro(QStringLiteral("DV_TRUNCTOTITE"), 0, QStringLiteral("LOGICO"), QStringLiteral("S"));
  Parametro(QStringLiteral("DV_LIBTSILIB"), 0, QStringLiteral("LOGICO"), QStringLiteral("N"));
  Parametro(QStringLiteral("DV_SERVZERO"), 7, QStringLiteral("LOGICO"), QStringLiteral("S"));  // a user's row: not ours
  EXPECT_EQ(dm->ChavesDV.RegraTabela, 0) << "kept until read again";
  dm->CarregaChavesDV();
  EXPECT_EQ(dm->ChavesDV.RegraTabela, 9);
  EXPECT_EQ(dm->ChavesDV.RegraTabelaSql, QStringLiteral("SELECT 1"));
  EXPECT_TRUE(dm->ChavesDV.ControlaStatusLote);
  EXPECT_TRUE(dm->ChavesDV.TruncaTotalItem);
  EXPECT_FALSE(dm->ChavesDV.LiberacaoEmTSILIB);
  EXPECT_FALSE(dm->ChavesDV.ServicoZeroForaContagem);
}

TEST_P(DmTSICore, ParametersGeneralAndUsersOwnRow) {
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("PAREXECASSESSOR")), 0);
  EXPECT_EQ(dm->ParamLogico(QStringLiteral("NAOEXISTE")), QString());
  Parametro(QStringLiteral("LISTA"), 0, QStringLiteral("TEXTO"), QStringLiteral("A\r\nB\r\nC"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'LISTA'"));
  EXPECT_EQ(dm->ParamLista(QStringLiteral("LISTA")), QStringLiteral("B"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 3 WHERE CHAVE = 'LISTA'"));
  EXPECT_EQ(dm->ParamLista(QStringLiteral("LISTA")), QString());
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = NULL WHERE CHAVE = 'LISTA'"));
  EXPECT_EQ(dm->ParamLista(QStringLiteral("LISTA")), QStringLiteral("A")) << "a null INTEIRO reads as 0";
  Parametro(QStringLiteral("TXT"), 0, QStringLiteral("TEXTO"), QStringLiteral("geral"));
  Parametro(QStringLiteral("TXT"), 7, QStringLiteral("TEXTO"), QString());
  Parametro(QStringLiteral("NUM"), 0, QStringLiteral("NUMDEC"), 12.5);
  Parametro(QStringLiteral("LOG"), 0, QStringLiteral("LOGICO"), QStringLiteral("S"));
  Parametro(QStringLiteral("QUOTE'S"), 0, QStringLiteral("INTEIRO"), 4);
  EXPECT_DOUBLE_EQ(dm->ParamDecimal(QStringLiteral("NUM")), 12.5);
  EXPECT_EQ(dm->ParamLogico(QStringLiteral("LOG")), QStringLiteral("S"));
  EXPECT_EQ(dm->ParamInteiro(QStringLiteral("QUOTE'S")), 4);
  dm->CodUsuLogado = 7;
  EXPECT_EQ(dm->ParamTextoUsuario(QStringLiteral("TXT")), QString());  // the user's row wins, even empty
  dm->CodUsuLogado = 8;
  EXPECT_EQ(dm->ParamTextoUsuario(QStringLiteral("TXT")), QStringLiteral("geral"));
  EXPECT_EQ(dm->ParamTexto(QStringLiteral("TXT")), QStringLiteral("geral"));
  // A row appended through queTSIPAR belongs to the key and user it was opened for.
  db::Query& par = Q("queTSIPAR");
  par.ParamByName(QStringLiteral("Chave")).SetAsString(QStringLiteral("NOVA"));
  par.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(8);
  par.Open();
  par.Append();
  EXPECT_EQ(par.FieldByName(QStringLiteral("CHAVE")).AsString(), QStringLiteral("NOVA"));
  EXPECT_EQ(par.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 8);
  par.FieldByName(QStringLiteral("TEXTO")).SetAsString(QStringLiteral("do 8"));
  par.Post();
  par.Close();
  EXPECT_EQ(dm->ParamTextoUsuario(QStringLiteral("NOVA")), QStringLiteral("do 8"));
  // The logical value by user: the stored letter of the user's row first,
  // else of the general row; no row at all gives an empty text.
  Parametro(QStringLiteral("LOGU"), 0, QStringLiteral("LOGICO"), QStringLiteral("N"));
  Parametro(QStringLiteral("LOGU"), 8, QStringLiteral("LOGICO"), QStringLiteral("S"));
  EXPECT_EQ(dm->ParamLogicoUsuario(QStringLiteral("LOGU")), QStringLiteral("S"));
  dm->CodUsuLogado = 9;
  EXPECT_EQ(dm->ParamLogicoUsuario(QStringLiteral("LOGU")), QStringLiteral("N"));
  EXPECT_EQ(dm->ParamLogicoUsuario(QStringLiteral("SEMCHAVE")), QString());
}

TEST_P(DmTSICore, SettingsSavedTwiceWriteOneRow) {
  QStringList lista{QStringLiteral("TipoArqPlanilha=S"), QStringLiteral("ArquivodeOrigem=C:\\x.xls")};
  QStringList lido{QStringLiteral("lixo")};
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lido);
  EXPECT_TRUE(lido.isEmpty());
  // The same lines again: read, not written (one statement).
  dm->SalvarConfiguracao(0, QStringLiteral("aenivqsnha "), lista);
  const quint64 antes = dm->dba.StatementCount();
  dm->SalvarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lista);
  EXPECT_EQ(dm->dba.StatementCount() - antes, 1u);
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSICONF")), 1);
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lido);
  EXPECT_EQ(lido, lista);
  lista << QStringLiteral("TabeladeDestino=TGFPAR");
  dm->SalvarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lista);
  dm->CarregarConfiguracao(0, QStringLiteral("AENIVQSNHA"), lido);
  EXPECT_EQ(lido, lista);
  dm->SalvarConfiguracao(3, QStringLiteral("TfrmImportadorComUmNomeMuitoLongo"), {});
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 3 AND FORM = 'TFRMIMPORTADORCOMUMN'")), 1);
}

// The same user's other workstation stores the row between this one's read
// and its write, inside this one's transaction: this one's settings replace
// the other's, with no error, and the transaction goes on.
TEST_P(DmTSICore, SettingsSavedWhileAnotherWorkstationStoresThem) {
  dm->Parametros().AntesDeGravarConfiguracao = [&] {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (4, 'ESTUSELV', 'Outra=1')"));
  };
  {
    db::Transaction t(dm->dba);
    dm->SalvarConfiguracao(4, QStringLiteral("estuselV"), {QStringLiteral("Minha=2")});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (4, 'DEPOIS', 'x')"));
    t.Commit();
  }
  dm->Parametros().AntesDeGravarConfiguracao = nullptr;
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 4 AND FORM = 'DEPOIS'")), 1);
  QStringList lido;
  dm->CarregarConfiguracao(4, QStringLiteral("estuselV"), lido);
  EXPECT_EQ(lido, QStringList{QStringLiteral("Minha=2")});
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 4 AND FORM = 'ESTUSELV'")), 1);
}

// Two workstations of user 5 open the same screen for the first time at
// once (on PostgreSQL each inside a transaction of its own, where a refused
// insert would spoil it): both read no settings row, meet at the barrier,
// then write; both succeed and one row holds one of the two.
TEST_P(DmTSICore, SettingsOfOneUserSavedByTwoWorkstations) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'LOTES', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("LOTES"), QStringLiteral("lotes-5"))}}});
  const QString tr = Pg() ? QStringLiteral("transacao") : QString();
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("LOTES"), QStringLiteral("lotes-5"),
                                                 QStringLiteral("SalvaConfiguracao"),
                                                 {{QStringLiteral("estuselV"), QStringLiteral("Estacao=1"), tr},
                                                  {QStringLiteral("estuselV"), QStringLiteral("Estacao=2"), tr}},
                                                 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("ok")) << e.erro.toStdString();
  }
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 5 AND FORM = 'ESTUSELV'")), 1);
  QStringList lido;
  dm->CarregarConfiguracao(5, QStringLiteral("estuselV"), lido);
  EXPECT_TRUE(lido == QStringList{QStringLiteral("Estacao=1")} || lido == QStringList{QStringLiteral("Estacao=2")})
      << lido.join(QLatin1Char('|')).toStdString();
}

TEST_P(DmTSICore, CheckDigitAndProbeOfCodesInUse) {
  EXPECT_EQ(TDmTSI::CodigoComDigito(123, 0), 1230);
  EXPECT_EQ(TDmTSI::CodigoComDigito(123, 9), 1231);
  EXPECT_EQ(TDmTSI::CodigoComDigito(124, 9), 1249);
  EXPECT_EQ(TDmTSI::CodigoComDigito(124, 0), 1248);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('TGFPAR', 1, 'E', 122, 0)"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), 1, 1), 1231);
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = 122"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (1231, 'X')"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), 1, 1), 1249);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFPAR'")).toInt(), 124);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(DmTSICore, NewCounterStartsAtTwoAndLimitWarns) {
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIEnd"), QStringLiteral("CODEND"), 1, 0), 2);
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIEnd"), QStringLiteral("CODEND"), 1, 0), 3);
  // A counter made by NumeracaoAutomatica starts at 1 and stops at 999999.
  EXPECT_FALSE(dm->NumeracaoAutomatica(QStringLiteral("TSIBAI"), 1));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIBAI"), QStringLiteral("CODBAI"), 1, 0), 1);
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = 999999 WHERE ARQUIVO = 'TSIBAI'"));
  try {
    dm->PegaCodigo(QStringLiteral("TSIBAI"), QStringLiteral("CODBAI"), 1, 0);
    FAIL() << "expected the range to be exhausted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não foi possível gerar um código para este cadastro:\nTabela = TSIBAI")));
  }
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Acabou a disponibilidade de códigos para este Cadastro"));
  EXPECT_THROW(dm->PegaCodigo(QString(), QStringLiteral("X"), 1, 0), Exception);
  // Identifiers from the caller are checked against the catalogue.
  EXPECT_THROW(dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND; DROP TABLE TSIEND"), 1, 0), Exception);
}

TEST_P(DmTSICore, CompanyScopedProbeAndUsersOwnCounter) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('TGFFIN', 3, 'E', 0, 0)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) VALUES (1, 3, 1, 1, '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 0)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) VALUES (2, 4, 1, 1, '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 0)"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 3, -1), 2);
  // User 12 with an own partner counter numbers from it.
  dm->CodUsuLogado = 12;
  EXPECT_EQ(dm->ControleNumeracao->ArquivoNumeracao(QStringLiteral("TGFPAR"), 12), QStringLiteral("TGFPAR"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('PAR0000012', 1, 'E', 500, 600)"));
  EXPECT_EQ(dm->ControleNumeracao->ArquivoNumeracao(QStringLiteral("tgfpar"), 12), QStringLiteral("PAR0000012"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), 1, 0), 501);
  EXPECT_EQ(TControleNumeracaoUsuario::PadraoArquivosUsuario(12), QStringLiteral("___0000012"));
  EXPECT_EQ(dm->ControleNumeracao->ListaNumeracoes(12).size(), 3);
  EXPECT_THROW(TControleNumeracaoUsuario::ValidaFaixa(QStringLiteral("BAI0000012"), 1, 40000), Exception);
  EXPECT_THROW(TControleNumeracaoUsuario::ValidaFaixa(QStringLiteral("PAR0000012"), 5, 4), Exception);
  EXPECT_NO_THROW(TControleNumeracaoUsuario::ValidaFaixa(QStringLiteral("PAR0000012"), 5, 40000));
}

TEST_P(DmTSICore, DataSyncRangesMoveTheCode) {
  dm->NoDataSync = QStringLiteral("FILIAL");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSDNUM (NOMETAB, NOMENO, CODIGOMIN, CODIGOMAX) VALUES ('TSIEND', 'FILIAL', 1000, 1001)"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND"), 1, 0), 1000);
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND"), 1, 0), 1001);
  EXPECT_EQ(script.script.Texts().last(),
            QStringLiteral("Esta é a última numeração para a tabela TSIEND na TSDNUM. Crie novas Faixas."));
  EXPECT_THROW(dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND"), 1, 0), Exception);
}

// The keys whose codes live in another table than the key names: each probe
// finds the codes in use there (6 and 7) and passes over them.
TEST_P(DmTSICore, KeysProbedInTheirOwnTables) {
  const struct {
    const char* chave;
    const char* campo;
    const char* usado;  // a row holding the code %1, none for a table filled before
  } casos[] = {
      {"TGFMBC_TRF", "NUMTRANSF",
       "INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, NUMTRANSF) "
       "VALUES (%1, 1, '2024-01-01 00:00:00', 1, 0, %1)"},
      {"LOTE", "NUMLOTE", "INSERT INTO TCBLOT (CODEMP, REFERENCIA, NUMLOTE) VALUES (1, '2024-01-01', %1)"},
      {"LOTECTB", "NUMLOTE", nullptr},  // any key beginning with LOT: the batches above
      {"RENEG", "NURENEG", "INSERT INTO TGFREN (NUFIN, NURENEG, CODUSU) VALUES (%1, %1, 0)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave);
    const QString chave = QString::fromLatin1(c.chave);
    if (c.usado)
      for (int usado : {6, 7}) dm->dba.ExecSQL(QString::fromLatin1(c.usado).arg(usado));
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES (:A, 1, 'E', 5, 0)"),
                    {{"A", {chave, db::FieldType::String}}});
    EXPECT_EQ(dm->PegaCodigo(chave, QString::fromLatin1(c.campo), 1, 0), 8);
    EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = :A"),
                                  {{"A", {chave, db::FieldType::String}}})
                  .toInt(),
              8);
  }
  // A new transfer counter starts after the highest transfer number.
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFNUM WHERE ARQUIVO = 'TGFMBC_TRF'"));
  EXPECT_EQ(dm->PegaCodigo(QStringLiteral("TGFMBC_TRF"), QStringLiteral("NUMTRANSF"), 1, 0), 9);
}

TEST_P(DmTSICore, TwoConnectionsNeverGetTheSameCode) {
  db::TransactionTicket tx;
  dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND"), 1, 0);  // creates the counter
  // A second central module numbers the same key from another thread, while
  // this one holds the counter inside its transaction.
  const db::ConnectionParams params = fresh_->Params();
  tx = dm->dba.StartTransaction();
  const qint64 meu = dm->PegaCodigo(QStringLiteral("TSIEND"), QStringLiteral("CODEND"), 1, 0);
  std::atomic<qint64> dele{0};
  std::atomic<bool> terminou{false};
  std::thread t([&] {
    try {
      // A connection belongs to the thread that opens it.
      auto outra = std::make_unique<db::Connection>(QStringLiteral("OUTRA"));
      outra->Open(params);
      const db::TransactionTicket seu = outra->StartTransaction();
      // The same statements PegaCodigo runs: lock the row, then advance.
      outra->ExecSQL(QStringLiteral("UPDATE TGFNUM SET NOMEARQ = 'Y' WHERE ARQUIVO = 'TSIEND'"));
      const qint64 ult = outra->SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TSIEND'")).toLongLong();
      outra->ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = :U WHERE ARQUIVO = 'TSIEND'"), {{"U", {ult + 1, db::FieldType::Integer}}});
      outra->Commit(seu);
      dele = ult + 1;
    } catch (...) {
      dele = -1;
    }
    terminou = true;
  });
  QThread::msleep(300);
  EXPECT_FALSE(terminou.load());  // blocked by the lock this transaction holds
  dm->Commit(tx);
  t.join();
  EXPECT_EQ(meu, 3);
  EXPECT_EQ(dele.load(), 4);
}

TEST_P(DmTSICore, AccessLogTurnsTheTextAndIgnoresDuplicates) {
  db::TransactionTicket tx;
  dm->NomeUsuLogado = QStringLiteral("ANA");
  dm->HostName = QStringLiteral("ESTACAO1");
  dm->IP = QStringLiteral("10.0.0.9");
  dm->SID = 77;
  Q("ServerDataHora").SQL << QStringLiteral("SELECT '2026-12-13 10:15:30' AS DATAHORA");
  tx = dm->dba.StartTransaction();
  dm->GravaLogAcesso(QStringLiteral("TfrmAbc-Cadastro de Abc"));
  dm->GravaLogAcesso(QStringLiteral("TfrmOutro-Outro"));  // same second: duplicate key, ignored
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIGRU (CODGRUPO, NOMEGRUPO) VALUES (9, 'G')"));
  dm->Commit(tx);  // the caller's transaction survived the duplicate
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSILAC")), 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT MODULO FROM TSILAC")).toString(), QStringLiteral("Cadastro de Abc-TfrmAbc"));
  EXPECT_EQ(Contagem(QStringLiteral("SELECT COUNT(*) FROM TSIGRU WHERE CODGRUPO = 9")), 1);
}

TEST_P(DmTSICore, RightsPerFormClass) {
  struct Caso {
    const char* flags;
    bool inc, alt, exc, prop, esp;
  };
  const Caso casos[] = {
      {"1", true, true, true, true, true},
      {"10", true, false, true, true, true},
      {"101101", true, false, true, false, true},
      {"0000000", false, false, false, false, false},
  };
  dm->CodUsuLogado = 5;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.flags);
    dm->ListaAcessos = {QStringLiteral("TFRMTESTE=") + QString::fromLatin1(c.flags)};
    bool i, a, e, p, s;
    dm->PegaAcessoForm(QStringLiteral("TfrmTeste"), i, a, e, p, s);
    EXPECT_EQ(i, c.inc);
    EXPECT_EQ(a, c.alt);
    EXPECT_EQ(e, c.exc);
    EXPECT_EQ(p, c.prop);
    EXPECT_EQ(s, c.esp);
  }
  bool i, a, e, p, s;
  dm->PegaAcessoForm(QStringLiteral("TfrmSemDireito"), i, a, e, p, s);
  EXPECT_FALSE(i || a || e || p || s);
  dm->CodUsuLogado = 0;
  dm->PegaAcessoForm(QStringLiteral("TfrmConcMBan"), i, a, e, p, s);
  EXPECT_TRUE(a && p && s);
  EXPECT_FALSE(i || e);
}

TEST_P(DmTSICore, ReportLogKeepsFirst4000Characters) {
  dm->GravaLogRelatorio(3, QStringLiteral("TrelTeste"), QStringLiteral("V"), QString(5000, QLatin1Char('x')), QString());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT CONSULTA FROM TSILRE")).toString().size(), 4000);
}

DV_DB_TEST_SUITE(DmTSICore);

}  // namespace

namespace {
TEST(DmTSINomes, DateTextsUsePortugueseNamesFromCreation) {
  TDmTSI dm;
  EXPECT_EQ(os::FormatDateTime(QStringLiteral("mmm"), os::EncodeDate(2026, 3, 10)), QStringLiteral("Mar"));
  EXPECT_EQ(os::FormatDateTime(QStringLiteral("dddd"), os::EncodeDate(2026, 12, 13)), QStringLiteral("Domingo"));
  EXPECT_EQ(dm.MascaraData, QStringLiteral("!99/99/9999;1;_"));
  os::ResetRegional();
}
}  // namespace
