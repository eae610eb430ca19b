#pragma once
// A company whose notes may be electronic (company 1 in São Paulo, NF-e on),
// an own fiscal sale TOP with NF-e, an electronic-invoice module that
// answers the authority's cancellation with a retCancNFe reply, the
// stock routine TVL_PESTOQUE_PC counted, and the reason dialog answered.
#include <QDateTime>
#include <QLineEdit>
#include <QStringList>

#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/central/filCancelamento.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/StoredProc.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace cancelamento_test {

// The authority: keeps the reply in TGFNFE (or refuses with `erro`).
class NFeFalsa : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  struct Chamada {
    qint64 nuNota;
    QString motivo;
    bool daTGFCAB;
  };
  static inline QList<Chamada> chamadas;
  static inline QString erro;
  bool UsaNFe(qint64) override { return false; }
  void CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB) override {
    chamadas << Chamada{nuNota, motivo, daTGFCAB};
    if (!erro.isEmpty()) throw Exception(erro);
    db::Connection& c = *db::Connection::Default();
    const conv::Binds n{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
    c.ExecSQL(QStringLiteral("DELETE FROM TGFNFE WHERE NUNOTA = :NUNOTA"), n);
    conv::Binds b = n;
    b.append({QStringLiteral("XML"),
              {QStringLiteral("<retCancNFe versao=\"2.00\"><infCanc><tpAmb>1</tpAmb><nProt>135%1</nProt>"
                              "<dhRecbto>2026-12-10T10:20:30-03:00</dhRecbto></infCanc></retCancNFe>")
                   .arg(nuNota),
               db::FieldType::String}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNFE (NUNOTA, XMLPROTCANC) VALUES (:NUNOTA, :XML)"), b);
  }
};

class CancelamentoTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    db::Connection::SetDefault(&dm->dba);
    NFeFalsa::chamadas.clear();
    NFeFalsa::erro.clear();
    delete dmNFE.data();
    RegistraFabricaDmNFE([](QObject* dono) -> TdmNFE* { return new NFeFalsa(dono); });
    tvlChamadas = 0;
    tvlErros.clear();
    db::RegisterRoutine(QStringLiteral("TVL_PESTOQUE_PC"), [this](db::Connection&, db::Params& p) {
      ++tvlChamadas;
      p.ParamByName(QStringLiteral("p_Error")).SetAsString(tvlErros.isEmpty() ? QString() : tvlErros.takeFirst());
    });
    Motivo(QStringLiteral("Erro de digitação do preço"));
    Exec(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'SAO PAULO', 35)"));
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 1"));
    Parceiro(1);
    Produto(1, {{"AD_WIS", "S"}});
    // Own fiscal sale with NF-e; a sale TOP without NF-e.
    TOP(20, QStringLiteral("V"), {{"NFE", "N"}, {"ATUALLIVFIS", "S"}, {"ATUALEST", "B"}, {"ALTNFCONF", "S"}});
    TOP(21, QStringLiteral("V"), {{"ATUALLIVFIS", "S"}, {"ATUALEST", "B"}, {"ALTNFCONF", "S"}});
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 10}, {"RESERVADO", 0}});
  }
  void TearDown() override {
    TfilCancelamento::ExecutaModal = nullptr;
    TfrmProtcCanNfeM168::ExecutaModal = nullptr;
    RegistroDmCancelNota::Registra({});
    m.reset();
    delete dmNFE.data();
    RegistraFabricaDmNFE(nullptr);
    db::RegisterRoutine(QStringLiteral("TVL_PESTOQUE_PC"), [](db::Connection&, db::Params& p) {
      p.ParamByName(QStringLiteral("p_Error")).SetAsString(QString());
    });
    MotorNotasTest::TearDown();
  }
  // The reason typed in the dialog (empty: the dialog is cancelled).
  void Motivo(const QString& texto) {
    TfilCancelamento::ExecutaModal = [texto](TfilCancelamento& d) {
      if (texto.isEmpty()) return int(QDialog::Rejected);
      d.strMot->setText(texto);
      d.btnOKClick();
      return d.result();
    };
  }
  // The module, created again (its parameters are read at creation).
  TdmCancelNotaCentral& Modulo() {
    m = std::make_unique<TdmCancelNotaCentral>(*dm);
    return *m;
  }
  // A confirmed own fiscal sale with one item out of stock; NF-e with a
  // protocol `diasProtocolo` days old when `nfe`.
  void Venda(qint64 nuNota, const QVariantMap& extra = {}, bool nfe = true, double diasProtocolo = 2) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"NUMNOTA", nuNota + 500}, {"SERIENOTA", "1"}, {"VLRNOTA", 20},
                  {"CODPARC", 1},      {"DTMOV", Dt(2026, 12, 1)}};
    if (nfe) {
      c.insert(QStringLiteral("CHAVENFE"), QStringLiteral("3526%1").arg(nuNota, 40, 10, QLatin1Char('0')));
      c.insert(QStringLiteral("STATUSNFE"), QStringLiteral("A"));
      c.insert(QStringLiteral("NUMPROTOC"), QStringLiteral("135000%1").arg(nuNota));
      c.insert(QStringLiteral("DHPROTOC"),
               QDateTime::currentDateTime().addSecs(static_cast<qint64>(-diasProtocolo * 86400)));
      c.insert(QStringLiteral("TPAMBNFE"), QStringLiteral("1"));
    }
    c.insert(extra);
    Nota(nuNota, nfe ? 20 : 21, QStringLiteral("V"), c);
    Item(nuNota, 1, 1, 2, 10, {{"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
    MovimentaEstoqueNota(dm->dba, nuNota);
  }
  double Estoque() {
    return Valor(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODEMP = 1 AND CODPROD = 1")).toDouble();
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  // The integration columns that make the cancellation call TVL_PESTOQUE_PC.
  void ColunasIntegracao() {
    Exec(QStringLiteral("ALTER TABLE TGFCAB ADD AD_TPINTEGRA CHAR(1)"));
    Exec(QStringLiteral("ALTER TABLE TGFCAB ADD AD_PEDORIG INTEGER"));
    dm->dba.Catalog().Invalidate();
  }

  std::unique_ptr<TdmCancelNotaCentral> m;
  int tvlChamadas = 0;
  QStringList tvlErros;
};

}  // namespace cancelamento_test
