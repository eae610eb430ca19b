// The same notes confirmed through the header's button and through the
// engine's confirmation leave the same stored rows (the note and its items,
// stock, titles, cash, counter), the same number and the same messages: a
// sale with items and stock, a purchase, a transfer, a sale with an open cash
// register and an NF-e whose lot is sent. The other roads that confirm a
// note through the engine leave the same stored rows as the header for the
// same note: the selection hub printing a purchase not yet confirmed, the
// point of sale confirming its coupon's note (its checks off) and an NF-e
// batch confirming the notes it sends (the engine's commit left to the
// batch, the lot not sent by the confirmation).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/forms/frmMsg_F12.h"
#include "base/servicos/IDmNFE.h"
#include "base/TovQuery.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "pos/module/dmEcfVexPDV.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/notes/VendaConfirmavelTest.h"

namespace equivalencia_test {

// Every note is an NF-e: the lots sent are kept, and a lot numbers its note
// as the authority's return would.
class NFeLote : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  bool UsaNFe(qint64) override { return true; }
  void EnviaLoteNFe(const QList<qint64>& notas) override {
    lotes << notas;
    for (qint64 n : notas)
      DmTSI().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 77, STATUSNFE = 'A' WHERE NUNOTA = :NUNOTA"),
                          {{QStringLiteral("NUNOTA"), {n, db::FieldType::Integer}}});
  }
  void ImprimeDANFE(qint64) override { ++danfes; }
  static inline QList<QList<qint64>> lotes;
  static inline int danfes = 0;
};

class NoteConfirmationEquivalencia : public VendaConfirmavelTest<ResumoTest> {
 protected:
  void SetUp() override { Prepara(); }
  void TearDown() override { Desfaz(); }
  void Prepara() {
    ResumoTest::SetUp();
    PreparaVenda(QStringLiteral("DVEQUIVALENCIA"), {{"UTILIZAWMS", "N"}});
    delete &DmFaturamento(*dm);
    NFeLote::lotes.clear();
    NFeLote::danfes = 0;
    mensagensF12.clear();
  }
  void Desfaz() {
    resumo.reset();
    delete &DmFaturamento(*dm);
    DesfazVenda();
    ResumoTest::TearDown();
  }

  // The rows a confirmation leaves, as text.
  QStringList Linhas(const QString& sql) {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{sql};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      QStringList campos;
      for (int i = 0; i < q.FieldCount(); ++i) {
        const db::Field& f = q.Fields(i);
        campos << (f.IsNull() ? QStringLiteral("-")
                   : f.DataType() == db::FieldType::Float ? QString::number(f.AsFloat(), 'f', 2)
                                                           : f.AsString().trimmed());
      }
      r << campos.join(QLatin1Char('|'));
    }
    return r;
  }
  // The stored rows only (what the roads write), without the counter of
  // print jobs: the hub prints the note it confirmed.
  QStringList Gravado() {
    QStringList r = Retrato();
    r = r.mid(0, r.indexOf(QStringLiteral("LOTES")));
    r.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("TSIIMP|")); });
    return r;
  }
  QStringList Retrato() {
    QStringList r;
    r << QStringLiteral("CAB") << Linhas(QStringLiteral(
                                      "SELECT NUNOTA, STATUSNOTA, NUMNOTA, VLRNOTA, TIPMOV, CODPARCTRANSP, STATUSNFE "
                                      "FROM TGFCAB ORDER BY NUNOTA"));
    r << QStringLiteral("ITE") << Linhas(QStringLiteral(
                                      "SELECT NUNOTA, SEQUENCIA, CODPROD, QTDNEG, VLRTOT, STATUSNOTA, PENDENTE "
                                      "FROM TGFITE ORDER BY NUNOTA, SEQUENCIA"));
    r << QStringLiteral("EST") << Linhas(QStringLiteral(
                                      "SELECT CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO "
                                      "FROM TGFEST ORDER BY CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC"));
    r << QStringLiteral("FIN") << Linhas(QStringLiteral(
                                      "SELECT NUNOTA, DESDOBRAMENTO, RECDESP, VLRDESDOB FROM TGFFIN "
                                      "ORDER BY NUNOTA, DESDOBRAMENTO"));
    r << QStringLiteral("MCX") << Linhas(QStringLiteral(
                                      "SELECT NUCAIXA, ORIGEM, NROUNICO, VALOR, RECDESP FROM TGFMCX "
                                      "ORDER BY NUCAIXA, SEQUENCIA"));
    r << QStringLiteral("NUM") << Linhas(QStringLiteral("SELECT ARQUIVO, CODEMP, ULTCOD FROM TGFNUM ORDER BY ARQUIVO, CODEMP"));
    r << QStringLiteral("LOTES") << QString::number(NFeLote::lotes.size());
    QFile f(Saida());
    r << QStringLiteral("IMPRESSOES")
      << QString::number(f.open(QIODevice::ReadOnly) ? f.readAll().count("NOTA DE VENDA") : 0);
    // The header tells a success once the confirmation returned ("Nota
    // confirmada com o número N."): that is the window's showing of the
    // result, not a message of the confirmation, and the engine has no window.
    QStringList textos = ui_.script.Texts().mid(inicioTextos);
    textos.removeIf([](const QString& t) { return t.startsWith(QStringLiteral("Nota confirmada")); });
    r << QStringLiteral("MENSAGENS") << textos << mensagensF12;
    r << QStringLiteral("TRANSACAO") << QString::number(dm->dba.InTransaction());
    return r;
  }

  // The header's button; the F12 windows it shows are read and closed.
  void PeloCabecalho(char letra) {
    Motor();
    resumo = Cria(letra);
    resumo->SetPodeIncluir(true);
    resumo->SetPodeAlterar(true);
    resumo->LigaConfirmacao();
    resumo->AbrirNota(1000, QLatin1Char(letra));
    // What opening the header said is not the confirmation's.
    inicioTextos = ui_.script.Texts().size();
    ClicaLendoF12(resumo->btnConfirmar, mensagensF12);
    resumo.reset();
  }
  // The engine's confirmation, as the central and billing ask for it.
  void PeloMotor() {
    inicioTextos = ui_.script.Texts().size();
    try {
      confirmacaoNota::Confirma(Motor(), {.NuNota = 1000});
    } catch (const Exception& e) {
      mensagensF12 << e.Message();
    }
  }

  // The selection hub's note print of the marked note (a purchase not
  // confirmed yet is confirmed, to be printed).
  void PeloHub(char letra) {
    Motor();
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    TfrmSelecao hub(nullptr, QLatin1Char(letra));
    hub.DireitoEspecial = true;
    hub.btnAplicarClick();
    bool achou = false;
    for (int l = 0; l < hub.queSel->RecordCount(); ++l)
      if (hub.NuNotaDaLinha(l) == 1000) {
        hub.MarcaLinha(l);
        achou = true;
      }
    ASSERT_TRUE(achou) << hub.queSel->RecordCount() << " " << hub.queSel->SQL.join(QLatin1Char('\n')).toStdString();
    try {
      hub.mnuImpNotaClick();
    } catch (const Exception& e) {
      mensagensF12 << e.Message();
    }
  }
  // The point of sale's confirmation of its coupon's note.
  void PeloPDV() {
    Motor();
    TdmEcfVexPDV pdv(*dm);
    pdv.NuNotaAtual = 1000;
    try {
      pdv.ConfirmaCupom();
    } catch (const Exception& e) {
      mensagensF12 << e.Message();
    }
  }
  // An NF-e batch: the engine confirms each note without committing and
  // without sending its lot; the batch commits, then sends the lot that
  // numbers the note.
  void PeloLoteNFe() {
    TdmNumeracaoMotor& m = Motor();
    try {
      db::Transaction t(dm->dba);
      m.FazCommit = false;
      m.ConfirmaNotaOpcoes(1000, false, false, true, false);
      m.FazCommit = true;
      t.Commit();
      dmNFE->EnviaLoteNFe({1000});
    } catch (const Exception& e) {
      m.FazCommit = true;
      mensagensF12 << e.Message();
    }
  }

  // The cases: a sale with items and stock, a purchase, a transfer, a sale
  // with an open cash register, an NF-e whose lot is sent.
  static constexpr int kCasos = 5;
  static const char* NomeCaso(int caso) {
    static const char* const nomes[] = {"venda com itens e estoque", "compra", "transferencia",
                                        "venda com caixa aberto", "nfe com lote"};
    return nomes[caso];
  }
  char PreparaCaso(int caso) {
    if (caso != 3) dm->CaixaAberto = 0;
    // Negotiated today: the header's question about another date is the
    // window's own, not the confirmation's.
    Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :DTNEG WHERE NUNOTA = 1000"),
         {{QStringLiteral("DTNEG"), {QDateTime(QDate::currentDate(), QTime(0, 0)), db::FieldType::Date}}});
    switch (caso) {
      case 1:
        Exec(QStringLiteral("UPDATE TGFTOP SET TIPMOV = 'C', ATUALEST = 'E' WHERE CODTIPOPER = 100"));
        Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'C' WHERE NUNOTA = 1000"));
        return 'C';
      case 2:
        Exec(QStringLiteral("UPDATE TGFTOP SET TIPMOV = 'T' WHERE CODTIPOPER = 100"));
        Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'T', CODEMPNEGOC = 2 WHERE NUNOTA = 1000"));
        return 'T';
      case 4:
        dmNFE = new NFeLote(QCoreApplication::instance());
        return 'V';
      default:
        return 'V';
    }
  }

  std::unique_ptr<TfrmResumo> resumo;
  QStringList mensagensF12;
  qsizetype inicioTextos = 0;
};

TEST_P(NoteConfirmationEquivalencia, MesmasLinhasPeloCabecalhoEPeloMotor) {
  for (int caso = 0; caso < kCasos; ++caso) {
    SCOPED_TRACE(NomeCaso(caso));
    PeloCabecalho(PreparaCaso(caso));
    const QStringList cabecalho = Retrato();
    Desfaz();
    Prepara();
    PreparaCaso(caso);
    PeloMotor();
    const QStringList motor = Retrato();
    EXPECT_EQ(cabecalho, motor) << "header:\n"
                                << cabecalho.join(QLatin1Char('\n')).toStdString() << "\nengine:\n"
                                << motor.join(QLatin1Char('\n')).toStdString();
    // The note was confirmed on both roads.
    EXPECT_TRUE(std::any_of(motor.begin(), motor.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("1000|L|")); }))
        << motor.join(QLatin1Char('\n')).toStdString();
    Desfaz();
    Prepara();
  }
}

// The other roads against the header, for the same note: the hub prints a
// purchase whose TOP numbers it (the hub confirms it first), the point of
// sale confirms a sale, an NF-e batch confirms an NF-e sale.
TEST_P(NoteConfirmationEquivalencia, MesmasLinhasPeloHubPDVELoteNFe) {
  struct Via {
    const char* nome;
    int caso;
    std::function<void()> confirma;
  };
  const Via vias[] = {
      {"hub", 1, [this] { PeloHub('C'); }},
      {"ponto de venda", 0, [this] { PeloPDV(); }},
      {"lote de nf-e", 4, [this] { PeloLoteNFe(); }},
  };
  for (const Via& via : vias) {
    SCOPED_TRACE(via.nome);
    auto prepara = [&] {
      const char letra = PreparaCaso(via.caso);
      // The hub confirms a purchase only when its TOP numbers it, and lists
      // the notes moved in its period.
      if (via.caso == 1) {
        Exec(QStringLiteral("UPDATE TGFTOP SET NUMSOMAUT = 'S' WHERE CODTIPOPER = 100"));
        Exec(QStringLiteral("UPDATE TGFCAB SET DTMOV = DTNEG WHERE NUNOTA = 1000"));
      }
      return letra;
    };
    PeloCabecalho(prepara());
    const QString cabecalho = Gravado().join(QLatin1Char('\n'));
    Desfaz();
    Prepara();
    prepara();
    via.confirma();
    const QString outra = Gravado().join(QLatin1Char('\n'));
    EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cabecalho.toStdString(), outra.toStdString());
    EXPECT_TRUE(outra.contains(QStringLiteral("\n1000|L|"))) << outra.toStdString();
    Desfaz();
    Prepara();
  }
}

DV_DB_TEST_SUITE(NoteConfirmationEquivalencia);

}  // namespace equivalencia_test
