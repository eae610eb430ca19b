// The short partner registration: a new partner with its companion row and
// main profile written in one transaction under a code of the counter, the
// person kind and ICMS class from the typed document, the registration
// rules in their order, a caller's open transaction left alone, the
// change right; and the partner documents checked by the finance module.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "base/servicos/ConfereCNPJCPF.h"
#include "base/servicos/IDmTGF.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Conflito.h"
#include "platform/ui/Dialogs.h"
#include <QTabWidget>
#include "commercial/partners/frmParceiro.h"
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/frmMovFinVariantes.h"
#include <QAction>
#include <QLineEdit>
#include "base/security/senha.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/partners/PartnerRegistrationTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"
#include "base/TovQuery.h"

namespace {

using Preenche = std::function<void(TfrmParceiroJanela&)>;

class PartnerRegistration : public PartnerRegistrationBase {
 protected:
  void TearDown() override {
    TfrmParceiroJanela::Executa = [](TfrmParceiroJanela& d) { return d.exec(); };
    PartnerRegistrationBase::TearDown();
  }
  // Opens the dialog on the code, lets `preenche` type into the partner
  // row, presses OK; the message of a refusal ("" when saved) and the
  // dialog's result.
  QString Grava(qint64 codParc, const Preenche& preenche, int* resultado = nullptr, TfrmParceiroJanela* usar = nullptr) {
    QString erro;
    TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& d) {
      preenche(d);
      erro = dvtest::MensagemDe([&] { d.btnOKClick(); });
      if (!erro.isEmpty()) d.btnCancelaClick();
      return d.result();
    };
    std::unique_ptr<TfrmParceiroJanela> propria;
    if (!usar) {
      propria = std::make_unique<TfrmParceiroJanela>();
      usar = propria.get();
    }
    int r = 0;
    const QString aberto = dvtest::MensagemDe([&] { r = usar->AbrirCadastro(codParc); });
    if (resultado) *resultado = r;
    return aberto.isEmpty() ? erro : aberto;
  }
  static void Poe(TfrmParceiroJanela& d, const char* campo, const QVariant& v) {
    if (d.quePar->State() == db::DataSetState::Browse) d.quePar->Edit();
    d.quePar->FieldByName(QLatin1String(campo)).SetValue(v);
  }
  // A reseller with a valid CNPJ in the home state.
  static void Revenda(TfrmParceiroJanela& d) {
    Poe(d, "NOMEPARC", QStringLiteral("MERCADO BOM PRECO"));
    Poe(d, "CODCID", 10);
    Poe(d, "CGC_CPF", QStringLiteral("11222333000181"));
    Poe(d, "IDENTINSCESTAD", QStringLiteral("110042490114"));
    Poe(d, "CODTIPPARC", 2);
  }
  qint64 UltimoCodigo() { return Valor("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFPAR'").toLongLong(); }
};

TEST_P(PartnerRegistration, NewPartnerFromATypedCNPJWithCompanionAndProfileUnderTheCounterCode) {
  TfrmParceiroJanela d;
  QString tipo, classe;
  int resultado = 0;
  const QString erro = Grava(0, [&](TfrmParceiroJanela& j) {
    // A new row is a natural person and a consumer with a CPF of zeros.
    EXPECT_EQ(j.quePar->FieldByName("TIPPESSOA").AsString(), QStringLiteral("F"));
    EXPECT_EQ(j.quePar->FieldByName("CLASSIFICMS").AsString(), QStringLiteral("C"));
    EXPECT_EQ(j.quePar->FieldByName("CGC_CPF").AsString(), QStringLiteral("00000000000"));
    Revenda(j);
    tipo = j.quePar->FieldByName("TIPPESSOA").AsString();
    classe = j.quePar->FieldByName("CLASSIFICMS").AsString();
    j.queTGFCPL->FieldByName("NUMENTREGA").SetAsString(QStringLiteral("12"));
    j.show();
    dvtest::Foto(j, "frmParceiro.png");
  }, &resultado, &d);
  ASSERT_EQ(erro, QString());
  EXPECT_EQ(resultado, ui::mrOk);
  EXPECT_EQ(tipo, QStringLiteral("J"));
  EXPECT_EQ(classe, QStringLiteral("R"));
  const qint64 cod = d.CodParc;
  EXPECT_GT(cod, 0);
  EXPECT_EQ(cod, UltimoCodigo());
  const QString w = QStringLiteral(" WHERE CODPARC = %1").arg(cod);
  EXPECT_EQ(Valor("SELECT RAZAOSOCIAL FROM TGFPAR" + w).toString(), QStringLiteral("MERCADO BOM PRECO"));
  EXPECT_EQ(Valor("SELECT CODPARCMATRIZ FROM TGFPAR" + w).toLongLong(), cod);
  EXPECT_EQ(Valor("SELECT MOTBLOQ FROM TGFPAR" + w).toString(), QStringLiteral("Cadastro Resumido"));
  EXPECT_EQ(Valor("SELECT NUMENTREGA FROM TGFCPL" + w).toString(), QStringLiteral("12"));
  EXPECT_EQ(Valor("SELECT TIPMORADIA FROM TGFCPL" + w).toString(), QStringLiteral("P"));
  EXPECT_EQ(Valor("SELECT CODTIPPARC FROM TGFPPA" + w + " AND CODCONTATO = 0").toInt(), 2);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(PartnerRegistration, AFailureAfterThePartnerRowUndoesEverything) {
  // The main profile row of the next code exists already: its insert fails
  // after the partner row was written, and nothing of the new partner, nor
  // its code, stays.
  ASSERT_EQ(Grava(0,
                  [](TfrmParceiroJanela& j) {
                    Poe(j, "NOMEPARC", QStringLiteral("JOHN"));
                    Poe(j, "CODCID", 30);
                  }),
            QString());
  const qint64 antes = UltimoCodigo();
  Exec(QStringLiteral("INSERT INTO TGFPPA (CODPARC, CODTIPPARC, CODCONTATO) VALUES (%1, 2, 0)").arg(antes + 1));
  const QString erro = Grava(0, [](TfrmParceiroJanela& j) { Revenda(j); });
  EXPECT_NE(erro, QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = %1").arg(antes + 1)).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCPL WHERE CODPARC = %1").arg(antes + 1)).toInt(), 0);
  EXPECT_EQ(UltimoCodigo(), antes);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(PartnerRegistration, ACallersOpenTransactionIsRefusedAndLeftAlone) {
  const db::TransactionTicket chamador = dm->dba.StartTransaction();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (900, 'NOTA EM DIGITACAO')");
  const QString erro = Grava(0, [](TfrmParceiroJanela& j) { Revenda(j); });
  EXPECT_EQ(erro, QString::fromUtf8("Cadastro resumido não pode ser gravado\r\nporque o banco de dados está em transação."));
  ASSERT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 900").toInt(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPAR WHERE NOMEPARC = 'MERCADO BOM PRECO'").toInt(), 0);
  dm->Commit(chamador);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 900").toInt(), 1);
}

TEST_P(PartnerRegistration, RulesInTheirOrder) {
  const struct {
    const char* nome;
    Preenche preenche;
    const char* mensagem;
  } casos[] = {
      {"nome em branco antes do tamanho",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "NOMEPARC", QStringLiteral("   "));
         Poe(j, "CGC_CPF", QStringLiteral("123"));
       },
       "Nome deve ser informado."},
      {"tamanho do documento",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "CGC_CPF", QStringLiteral("1234567890"));
       },
       "Tamanho do CPF/CNPJ inválido."},
      {"isento sem a opção",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "CGC_CPF", QStringLiteral("123"));
         Poe(j, "CLASSIFICMS", QStringLiteral("I"));
       },
       "Classificação ICMS \"Isento de ICMS\" está proíbida!\nConsulte seu Gerente!"},
      {"MEI do Rio sem revenda",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "CGC_CPF", QStringLiteral("52998224725"));
         Poe(j, "MEIRJ", QStringLiteral("S"));
       },
       "Quando MEI(RJ) marcado a Classificação de ICMS deve ser REVENDEDOR."},
      {"MEI do Rio com inscrição",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "MEIRJ", QStringLiteral("S"));
       },
       "Quando MEI(RJ) marcado a Identidade/Insc. Est. NÃO deve ser informada."},
      {"CPF de zeros sem aceitar em branco",
       [](TfrmParceiroJanela& j) {
         Poe(j, "NOMEPARC", QStringLiteral("JOSE"));
         Poe(j, "CODCID", 10);
       },
       "CNPJ/CPF, deve ser informado."},
      {"revenda isenta",
       [](TfrmParceiroJanela& j) {
         Revenda(j);
         Poe(j, "IDENTINSCESTAD", QStringLiteral("isento"));
       },
       "Produtor Rural e Revenda não podem ser isento."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Grava(0, c.preenche), QString::fromUtf8(c.mensagem));
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC > 0").toInt(), 0);
  // A foreign city skips the document checks: a consumer without any
  // document abroad is saved.
  EXPECT_EQ(Grava(0,
                  [](TfrmParceiroJanela& j) {
                    Poe(j, "NOMEPARC", QStringLiteral("JOHN"));
                    Poe(j, "CODCID", 30);
                  }),
            QString());
}

TEST_P(PartnerRegistration, AnExistingPartnerKeepsItsStateAndNeedsTheChangeRight) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODCID, TIPPESSOA, CGC_CPF, CLASSIFICMS, CODPARCMATRIZ)"
       " VALUES (50, 'LOJA', 'LOJA', 10, 'F', '52998224725', 'C', 50)");
  // Another state is refused; another city of the same state is taken,
  // and the corporate name that followed the name keeps following it.
  EXPECT_EQ(Grava(50, [](TfrmParceiroJanela& j) { Poe(j, "CODCID", 20); }),
            QString::fromUtf8("O Estado do parceiro não pode ser alterado."));
  EXPECT_EQ(Grava(50,
                  [](TfrmParceiroJanela& j) {
                    Poe(j, "CODCID", 11);
                    Poe(j, "NOMEPARC", QStringLiteral("LOJA NOVA"));
                  }),
            QString());
  EXPECT_EQ(Valor("SELECT CODCID FROM TGFPAR WHERE CODPARC = 50").toInt(), 11);
  EXPECT_EQ(Valor("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = 50").toString(), QStringLiteral("LOJA NOVA"));
  // Without the change right even the user's own partner is refused; without
  // the insert right a new partner is not even opened.
  Usuario(5, {QStringLiteral("TFRMPAR=000000")});
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('PARCF2', 5, 'I', 50)");
  EXPECT_EQ(Grava(50, [](TfrmParceiroJanela& j) { Poe(j, "NOMEPARC", QStringLiteral("MINHA LOJA")); }),
            QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(Grava(0, [](TfrmParceiroJanela&) {}), QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  EXPECT_EQ(Valor("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 50").toString(), QStringLiteral("LOJA NOVA"));
}

TEST_P(PartnerRegistration, TheServiceOpensTheDialogAndAnswersTheNewCode) {
  RegistraFrmParceiro();
  TfrmParceiroJanela::Executa = [](TfrmParceiroJanela& j) {
    Revenda(j);
    j.btnOKClick();
    return j.result();
  };
  TfrmParceiro& servico = RegistroFrmParceiro::Instancia();
  servico.ClientePadrao = QStringLiteral("S");
  ASSERT_TRUE(servico.AbrirCadastro(0));
  EXPECT_EQ(servico.CodParc, UltimoCodigo());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CLIENTE FROM TGFPAR WHERE CODPARC = %1").arg(servico.CodParc)).toString(),
            QStringLiteral("S"));
  RegistroFrmParceiro::Registra(nullptr);
}

// Mandatory profiles: with PARCPMB the exit negotiation suggestion and the
// four profiles are asked in their order, each refusal leaves nothing in
// the database and the rows as typed, and a retry writes the partner with
// its four profile rows in the one transaction.
TEST_P(PartnerRegistration, MandatoryProfilesInTheirOrderWrittenWithThePartner) {
  Logico("PARCPMB", "S");
  Exec("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC, ATIVO) VALUES (13100, 'BAR', 'S'), (20001, 'OURO', 'S'),"
       " (30001, 'ALTO', 'S'), (90001, 'CONTRATO A', 'S'), (90002, 'CONTRATO INATIVO', 'N')");
  const qint64 antes = UltimoCodigo();
  TfrmParceiroJanela d;
  QStringList erros;
  QStringList listas;
  bool abaVisivel = false;
  TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& j) {
    abaVisivel = j.pagDBN1->isTabVisible(j.pagDBN1->indexOf(j.tabObrigatorios));
    for (db::Query* l : j.quelPMB) listas << QString::number(l->RecordCount());
    Revenda(j);
    auto tenta = [&] {
      const QString e = dvtest::MensagemDe([&] { j.btnOKClick(); });
      erros << e;
      // Nothing of the refused save stays, and the rows are typed again.
      if (!e.isEmpty()) EXPECT_EQ(UltimoCodigo(), antes) << e.toStdString();
      EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPAR WHERE NOMEPARC = 'MERCADO BOM PRECO'").toInt(), e.isEmpty() ? 1 : 0);
      EXPECT_FALSE(dm->dba.InTransaction());
      return e;
    };
    auto perfil = [&](int i, int codigo) { j.quePMB[i]->FieldByName("CODTIPPARC").SetAsInteger(codigo); };
    tenta();
    EXPECT_EQ(j.quePar->State(), db::DataSetState::Insert);
    EXPECT_EQ(j.quePar->FieldByName("NOMEPARC").AsString(), QStringLiteral("MERCADO BOM PRECO"));
    EXPECT_EQ(j.pagDBN1->currentWidget(), j.tabObrigatorios);
    j.queTGFCPL->FieldByName("SUGTIPNEGSAID").SetAsInteger(5);
    tenta();
    perfil(0, 13100);
    tenta();
    perfil(1, 2);  // a profile outside the range
    tenta();
    perfil(1, 20001);
    perfil(2, 30001);
    perfil(3, 90002);  // an inactive one
    tenta();
    perfil(3, 90001);
    j.show();
    dvtest::Foto(j, "frmParceiroObrigatorios.png");
    tenta();
    return j.result();
  };
  ASSERT_EQ(dvtest::MensagemDe([&] { d.AbrirCadastro(0); }), QString());
  EXPECT_TRUE(abaVisivel);
  EXPECT_EQ(listas, (QStringList{"1", "1", "1", "1"}));
  EXPECT_EQ(erros, (QStringList{QString::fromUtf8("Campo 'Sugestão para Tipo de negociação (Saída)', deve ter um valor"),
                                QString::fromUtf8("Campo 'Tipo de Estabelecimento', deve ter um valor válido!"),
                                QString::fromUtf8("Campo 'Class de Merchandising', deve ter um valor válido!"),
                                QString::fromUtf8("Campo 'Class de Merchandising', deve ter um valor válido!"),
                                QString::fromUtf8("Campo 'Class Contratual', deve ter um valor válido!"), QString()}));
  const qint64 cod = d.CodParc;
  EXPECT_GT(cod, antes);
  EXPECT_EQ(cod, UltimoCodigo());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPPA WHERE CODPARC = %1 AND CODCONTATO = 0").arg(cod)).toInt(), 5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SUM(CODTIPPARC) FROM TGFPPA WHERE CODPARC = %1").arg(cod)).toInt(),
            2 + 13100 + 20001 + 30001 + 90001);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SUGTIPNEGSAID FROM TGFCPL WHERE CODPARC = %1").arg(cod)).toInt(), 5);
}

// A save refused after the partner row was written (here by its companion
// row) leaves the partner showing what was typed, in edit, while the
// database keeps the old row; the retry writes both.
TEST_P(PartnerRegistration, ARefusedSaveReopensTheTouchedRowsAsTyped) {
  Logico("PARCPMB", "S");
  Exec("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC, ATIVO) VALUES (13100, 'BAR', 'S'), (20001, 'OURO', 'S'),"
       " (30001, 'ALTO', 'S'), (90001, 'CONTRATO A', 'S')");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODCID, TIPPESSOA, CGC_CPF, CLASSIFICMS, CODPARCMATRIZ)"
       " VALUES (50, 'LOJA', 'LOJA', 10, 'F', '52998224725', 'C', 50)");
  Exec("INSERT INTO TGFCPL (CODPARC, SUGTIPNEGSAID, NUMENTREGA) VALUES (50, 0, '1')");
  Exec("INSERT INTO TGFPPA (CODPARC, CODTIPPARC, CODCONTATO) VALUES (50, 13100, 0), (50, 20001, 0), (50, 30001, 0),"
       " (50, 90001, 0)");
  QString erro, segunda;
  TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& j) {
    Poe(j, "NOMEPARC", QStringLiteral("LOJA NOVA"));
    j.queTGFCPL->Edit();
    j.queTGFCPL->FieldByName("NUMENTREGA").SetAsString(QStringLiteral("99"));
    erro = dvtest::MensagemDe([&] { j.btnOKClick(); });
    EXPECT_EQ(Valor("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 50").toString(), QStringLiteral("LOJA"));
    EXPECT_EQ(j.quePar->State(), db::DataSetState::Edit);
    EXPECT_EQ(j.quePar->FieldByName("NOMEPARC").AsString(), QStringLiteral("LOJA NOVA"));
    EXPECT_EQ(j.queTGFCPL->FieldByName("NUMENTREGA").AsString(), QStringLiteral("99"));
    EXPECT_FALSE(dm->dba.InTransaction());
    j.queTGFCPL->FieldByName("SUGTIPNEGSAID").SetAsInteger(3);
    segunda = dvtest::MensagemDe([&] { j.btnOKClick(); });
    return j.result();
  };
  TfrmParceiroJanela d;
  ASSERT_EQ(dvtest::MensagemDe([&] { d.AbrirCadastro(50); }), QString());
  EXPECT_EQ(erro, QString::fromUtf8("Campo 'Sugestão para Tipo de negociação (Saída)', deve ter um valor"));
  EXPECT_EQ(segunda, QString());
  EXPECT_EQ(Valor("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 50").toString(), QStringLiteral("LOJA NOVA"));
  EXPECT_EQ(Valor("SELECT NUMENTREGA FROM TGFCPL WHERE CODPARC = 50").toString(), QStringLiteral("99"));
  EXPECT_EQ(Valor("SELECT SUGTIPNEGSAID FROM TGFCPL WHERE CODPARC = 50").toInt(), 3);
}

// A neighbourhood and a city typed outside their lists are registered on
// the spot (the user confirms) and chosen; the extra columns of TGFPAR
// have their tab and are written with the partner.
TEST_P(PartnerRegistration, TypedNamesAreRegisteredAndExtraColumnsHaveTheirTab) {
  Exec("ALTER TABLE TGFPAR ADD COLUMN AD_REDE VARCHAR(20)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (70, 'TGFPAR', 'Parceiros')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, GRUPO, ORDEM)"
       " VALUES (70, 'AD_REDE', 'Rede', 20, 'T', 'N', '', 1)");
  dm->dba.Catalog().Invalidate();
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD) VALUES ('TSIBAI', 1, ' ', 10)");
  script.script.shown.clear();
  script.script.Push(ui::mrYes);
  QString aba;
  bool menu = false;
  const QString erro = Grava(0, [&](TfrmParceiroJanela& j) {
    Revenda(j);
    j.looBairro->setEditText(QStringLiteral("vila nova"));
    j.looBairroExit();
    j.looCidade->setEditText(QStringLiteral("campinas"));  // in the list: chosen, nothing asked
    j.looCidadeExit();
    menu = j.popCamposAdicionais->isEnabled();
    j.popCamposAdicionais->trigger();
    aba = j.pagDBN1->tabText(j.pagDBN1->currentIndex());
    j.quePar->FieldByName("AD_REDE").SetAsString(QStringLiteral("NORTE"));
  });
  ASSERT_EQ(erro, QString());
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Bairro não Cadastrado. Deseja cadastrar?"));
  const qint64 bairro = Valor("SELECT CODBAI FROM TSIBAI WHERE NOMEBAI = 'VILA NOVA'").toLongLong();
  EXPECT_EQ(bairro, 11);
  EXPECT_TRUE(menu);
  EXPECT_EQ(aba, QStringLiteral("Campos Adicionais"));
  EXPECT_EQ(Valor("SELECT CODBAI FROM TGFPAR WHERE NOMEPARC = 'MERCADO BOM PRECO'").toLongLong(), bairro);
  EXPECT_EQ(Valor("SELECT CODCID FROM TGFPAR WHERE NOMEPARC = 'MERCADO BOM PRECO'").toInt(), 11);
  EXPECT_EQ(Valor("SELECT AD_REDE FROM TGFPAR WHERE NOMEPARC = 'MERCADO BOM PRECO'").toString(), QStringLiteral("NORTE"));
}

// The financial movement window's "Cadastro resumido de parceiro..." (F2):
// a title being typed takes the partner just registered; a title only
// shown keeps its own.
TEST_P(PartnerRegistration, TheMovementWindowRegistersAPartnerForItsTitle) {
  RegistraFrmParceiro();
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (0, '<SEM PARCEIRO>', 'S'), (5, 'CLIENTE', 'S')");
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, VALNUM) VALUES (100, '2020-01-01 00:00:00', 'I', 'FIN', 'N')");
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB, CODTIPOPER,"
       " DHTIPOPER) VALUES (1, 1, 1, 'N', 'F', 5, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', 100, 100,"
       " '2020-01-01 00:00:00')");
  dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
  int aberturas = 0;
  QList<qint64> abertos;
  TfrmParceiroJanela::Executa = [&](TfrmParceiroJanela& j) {
    ++aberturas;
    abertos << j.CodParc;
    if (j.CodParc == 0) Revenda(j);
    j.btnOKClick();
    return j.result();
  };
  {
    TfrmMovFin janela;
    TfrmMovFinFilho& m = *janela.Filho;
    ASSERT_NE(m.popCadResumido, nullptr);
    EXPECT_EQ(m.popCadResumido->text(), QStringLiteral("Cadastro resumido de parceiro..."));
    EXPECT_EQ(m.popCadResumido->shortcut(), QKeySequence(Qt::Key_F2));
    m.calInicio->setText(QStringLiteral("01/03/2026"));
    m.calTermino->setText(QStringLiteral("31/12/2026"));
    m.btnAplicarClick();
    ASSERT_TRUE(m.dsetSingle->Locate(QStringLiteral("NUFIN"), {1}));
    m.popCadResumido->trigger();  // shown only: the title keeps its partner
    EXPECT_EQ(m.dsetSingle->FieldByName("CODPARC").AsInteger(), 5);
    m.dsetSingle->Edit();
    m.dsetSingle->FieldByName("CODPARC").SetAsInteger(0);  // a title whose partner is still to be typed
    m.popCadResumidoClick();
    EXPECT_EQ(aberturas, 2);
    EXPECT_EQ(abertos, (QList<qint64>{5, 0}));
    EXPECT_EQ(m.dsetSingle->FieldByName("CODPARC").AsInteger(), UltimoCodigo());
    m.dsetSingle->Cancel();
  }
  RegistroFrmParceiro::Registra(nullptr);
}

// ---- the partner's documents ----------------------------------------------------------------------

class PartnerRegistrationDocumentos : public PartnerRegistrationBase {
 protected:
  void SetUp() override {
    PartnerRegistrationBase::SetUp();
    par.AddField(QStringLiteral("CODPARC"), db::FieldType::Integer);
    for (const char* c : {"CGC_CPF", "CLASSIFICMS", "TIPPESSOA", "IDENTINSCESTAD", "MEIRJ", "TRANSPORTADORA"})
      par.AddField(QLatin1String(c), db::FieldType::String, 20);
    par.AddField(QStringLiteral("CODCID"), db::FieldType::Integer);
    par.Open();
    par.Append();
  }
  void Linha(const char* cgc, const char* classe, const char* ie, int cidade, const char* tipo = "F",
             const char* transp = "N") {
    par.FieldByName("CODPARC").SetAsInteger(0);
    par.FieldByName("CGC_CPF").SetAsString(QLatin1String(cgc));
    par.FieldByName("CLASSIFICMS").SetAsString(QLatin1String(classe));
    par.FieldByName("IDENTINSCESTAD").SetAsString(QLatin1String(ie));
    par.FieldByName("CODCID").SetAsInteger(cidade);
    par.FieldByName("TIPPESSOA").SetAsString(QLatin1String(tipo));
    par.FieldByName("MEIRJ").SetAsString(QStringLiteral("N"));
    par.FieldByName("TRANSPORTADORA").SetAsString(QLatin1String(transp));
  }
  QString Valida(bool dispensaCGC, bool permiteCGC, bool dispensaIE, bool permiteIE, bool mesmaClasse = false) {
    return dvtest::MensagemDe(
        [&] { dmTGF().ValidaDocumentosParceiro(par, dispensaCGC, permiteCGC, dispensaIE, permiteIE, mesmaClasse); });
  }
  db::MemoryTable par;
};

TEST_P(PartnerRegistrationDocumentos, ChecksInOrder) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF, IDENTINSCESTAD, CODPARCMATRIZ, CLASSIFICMS) VALUES"
       " (7, 'TRANSPORTES SUL', '11444777000161', '555', 7, 'R')");
  // A consumer without documents, documents not required: accepted.
  Linha("", "C", "", 10);
  EXPECT_EQ(Valida(true, false, true, false), QString());
  // A blank document where it is required, and a reseller without one.
  EXPECT_EQ(Valida(false, false, true, false), QString::fromUtf8("CNPJ/CPF, deve ser informado."));
  Linha("", "R", "555", 10);
  EXPECT_EQ(Valida(true, false, true, false),
            QString::fromUtf8("Na ausência do CNPJ/CPF, apenas a Classificação \rICMS 'Consumidor' é permitida."));
  // A partner abroad skips both "Na ausência" checks.
  Linha("", "R", "", 30);
  EXPECT_EQ(Valida(true, false, true, false), QString());
  // An "isento" reseller (the test is on the upper-case text).
  Linha("11222333000181", "R", "isento", 10, "J");
  EXPECT_EQ(Valida(false, false, false, false), QString::fromUtf8("Produtor Rural e Revenda não podem ser isento."));
  // A wrong check digit is reported by the check itself and aborts silently.
  Linha("52998224724", "C", "", 10);
  EXPECT_EQ(Valida(false, false, true, false), QString());
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Dígito de CPF inválido"));
  EXPECT_THROW(dmTGF().ValidaDocumentosParceiro(par, false, false, true, false, false), EAbort);
  // A repeated CNPJ: refused, or asked when repeats are accepted.
  Linha("11444777000161", "R", "777", 10, "J");
  EXPECT_EQ(Valida(false, false, false, false),
            QString::fromUtf8("CNPJ/CPF já existente para o parceiro: 7-TRANSPORTES SUL\r"));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(Valida(false, true, false, false), QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("CNPJ/CPF já existente para o parceiro: 7-TRANSPORTES SUL\rConfirma a operação?"));
}

TEST_P(PartnerRegistrationDocumentos, ACarrierOfAListedStateIsAskedAndAnEmptyListLetsNoneThrough) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF, IDENTINSCESTAD, CODPARCMATRIZ) VALUES"
       " (7, 'TRANSPORTES SUL', '11444777000161', '555', 7)");
  const QString repetida = QString::fromUtf8("Inscrição Estadual/Identidade já existente para o parceiro: 7-TRANSPORTES SUL\r");
  Linha("11222333000181", "R", "555", 10, "J", "S");
  // The list is empty: the carrier is refused like anyone.
  EXPECT_EQ(Valida(false, false, false, false), repetida);
  // São Paulo listed: asked, and accepted on Yes.
  Texto("DV_UFTRANSPIE", "RJ, SP");
  RegistraDmTGF();
  script.script.Push(ui::mrYes);
  EXPECT_EQ(Valida(false, false, false, false), QString());
  EXPECT_EQ(script.script.Last().text, repetida + QString::fromUtf8("Confirma a operação?"));
  // A partner that is no carrier still is refused.
  par.FieldByName("TRANSPORTADORA").SetAsString(QStringLiteral("N"));
  EXPECT_EQ(Valida(false, false, false, false), repetida);
}

TEST_P(PartnerRegistrationDocumentos, CheckDigitsAndTheHomeCountry) {
  const struct {
    const char* documento;
    bool valido;
    const char* motivo;
  } casos[] = {{"52998224725", true, ""},         {"11222333000181", true, ""},
               {"00000000000", true, ""},         {"00000000000000", true, ""},
               {"52998224735", false, "Dígito de CPF inválido"},
               {"11222333000191", false, "Dígito de CNPJ inválido"},
               {"1234", false, "Quantidade de dígitos de CNPJ/CPF incorreta"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    EXPECT_EQ(ConfereCNPJCPF(QLatin1String(c.documento)), c.valido);
    if (!c.valido) EXPECT_EQ(script.script.Last().text, QString::fromUtf8(c.motivo));
  }
  EXPECT_TRUE(dmTGF().CidadeNacional(20));
  EXPECT_FALSE(dmTGF().CidadeNacional(30));
  EXPECT_TRUE(dmTGF().CidadeDoPais(999));  // unknown city
  EXPECT_EQ(dmTGF().UFDaCidade(20), QStringLiteral("RJ"));
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID) VALUES (8, 'IMPORTADORA', 30)");
  EXPECT_TRUE(dmTGF().ParceiroExportador(8));
  // Without the company's city the home country is not set: every city is
  // domestic.
  Exec("UPDATE TSIEMP SET CODCID = NULL WHERE CODEMP = 1");
  EXPECT_TRUE(dmTGF().CidadeNacional(30));
}


// One partner renamed by two users, each holding the partner before either
// confirms: one stores, the other is told another user saved first.
class PartnerRegistrationDoisUsuarios : public PartnerRegistrationBase {};

TEST_P(PartnerRegistrationDoisUsuarios, ParceiroSalvoPorDois) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODCID, TIPPESSOA, CGC_CPF, CLASSIFICMS, CODPARCMATRIZ)"
       " VALUES (50, 'LOJA', 'LOJA', 10, 'F', '52998224725', 'C', 50)");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), QStringLiteral("senha"))}}});
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), QStringLiteral("senha"),
                                                 QStringLiteral("AlteraParceiro"),
                                                 {{QStringLiteral("50"), QStringLiteral("LOJA A")},
                                                  {QStringLiteral("50"), QStringLiteral("LOJA B")}},
                                                 180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  EXPECT_TRUE(r[1 - ok].saida.contains(db::MensagemRegistroAlterado())) << r[1 - ok].saida.toStdString();
  EXPECT_EQ(Valor("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = 50").toString(),
            ok == 0 ? QStringLiteral("LOJA A") : QStringLiteral("LOJA B"));
}

DV_DB_TEST_SUITE(PartnerRegistration);
DV_DB_TEST_SUITE(PartnerRegistrationDoisUsuarios);
DV_DB_TEST_SUITE(PartnerRegistrationDocumentos);

}  // namespace
