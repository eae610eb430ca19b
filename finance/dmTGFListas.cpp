// The finance module's lookup datasets and the display texts of their
// fields: each list gives its description as LOONOME first; the certified
// ones carry the company-visibility markers that the central data module
// fills for the logged user before they open.
#include "finance/dmTGF.h"

#include "base/DmTSI.h"
#include "base/listas.h"
#include "base/mascaras.h"
#include "finance/listasPesquisa.h"
#include "finance/titles/registroTitulo.h"
#include "platform/db/Query.h"

namespace dmTGFListas {

using Texto = std::function<QString(const db::Field&)>;

// Hangs a display text on one column while the stored value stays as it is. A column the query did
// not select is skipped without error, so one handler can serve lists with different columns. The
// function is copied into the handler, so it may be a temporary, but whatever it captures by
// pointer must outlive the field.
void Mostra(db::DataSet& ds, const char* campo, Texto texto) {
  if (db::Field* f = ds.FindField(QLatin1String(campo)))
    f->OnGetText = [texto](const db::Field& c, QString& t, bool) { t = texto(c); };
}

// "S" shown "Sim", anything else "Não".
void SimNao(db::DataSet& ds, std::initializer_list<const char*> campos) {
  // Goes through Mostra, so names missing from the result are ignored; callers may pass more
  // columns than a given list selects.
  for (const char* c : campos) Mostra(ds, c, [](const db::Field& f) { return TextoSimNao(f); });
}

// Picks between two given words for a flag column. Only "S", after trimming, gives the first; "N",
// an empty text or any other value gives the second.
QString Marca(const QString& sim, const QString& nao, const db::Field& f) {
  return f.AsString().trimmed() == QLatin1String("S") ? sim : nao;
}

// A telephone in its mask; an empty or blank one as stored.
QString Telefone(const db::Field& f) {
  // Tested trimmed but returned untrimmed, so a blank number keeps its stored spaces and never
  // reaches the mask.
  const QString t = f.AsString();
  if (t.trimmed().isEmpty()) return t;
  // The first four characters decide the mask. When they are blank the group is followed by a
  // space, otherwise by a hyphen, so a number without a prefix does not start with a dangling
  // hyphen. Both masks have groups of four, five and four characters.
  return MascaraTexto(t, t.left(4).trimmed().isEmpty() ? QStringLiteral("!!!! !!!!!-!!!!") : QStringLiteral("!!!!-!!!!!-!!!!"));
}

// Returns the query text with an empty pair of certification markers for the given table and
// alias. linhaWhere is the zero-based index of the WHERE line, which must hold the whole
// condition, since the markers go directly below it. The list is taken by value, so the caller's
// own stays unchanged.
QStringList Certificada(const char* tabela, const char* apelido, QStringList sql, int linhaWhere) {
  // The markers stand after the WHERE line, where the rules are added.
  sql.insert(linhaWhere + 1, QStringLiteral("/* INICIO CERTIFICACAO %1=%2 */").arg(QLatin1String(tabela), QLatin1String(apelido)));
  // Placed at +2 because the opening marker already sits at +1. With WHERE at 2 and ORDER BY at 3,
  // the markers land on 3 and 4 and ORDER BY moves to 5, so the sort stays last.
  sql.insert(linhaWhere + 2, QStringLiteral("/* FIM CERTIFICACAO */"));
  return sql;
}

}  // namespace dmTGFListas

// Creates the lists with their SQL and hangs the handlers that run around each opening. Display
// texts are set in AfterOpen, where the result's fields can be looked up. ORDER BY 1 sorts by the
// first column selected, so the order of a SELECT line also decides the order of the list.
void TdmTGFFinanceiro::CriaListas() {
  using namespace dmTGFListas;
  // The cast from DataSet to Query holds because this handler is only hung on db::Query objects;
  // keep it off any other kind of dataset.
  auto certifica = [](db::DataSet& ds) { DmTSI().CertificaQuery(static_cast<db::Query&>(ds), 0); };
  quelTGFNatA_ = CriaLista("quelTGFNatA", Certificada("TGFNAT", "NAT", {QStringLiteral("SELECT NAT.DESCRNAT AS LOONOME, NAT.CODNAT, NAT.CODNATPAI, NAT.GRAU, NAT.ANALITICA"),
                                                                         QStringLiteral("FROM TGFNAT NAT"),
                                                                         QStringLiteral("WHERE NAT.ATIVA = 'S'"),
                                                                         QStringLiteral("ORDER BY 1")}, 2));
  // Takes its text from the list created just above, markers included, so the two statements must
  // keep this order.
  quelTGFNat_ = CriaLista("quelTGFNat", quelTGFNatA_->SQL);
  for (db::Query* q : {quelTGFNatA_, quelTGFNat_}) {
    q->BeforeOpen = certifica;
    q->AfterOpen = [](db::DataSet& ds) {
      Mostra(ds, "ANALITICA", [](const db::Field& f) { return Marca(QStringLiteral("Analítica"), QStringLiteral("Sintética"), f); });
      // FieldByName is used rather than Mostra, so CODNAT has to stay among the selected columns
      // of both lists.
      MascaraHierarquica(ds.FieldByName(QStringLiteral("CODNAT")), DmTSI(), QStringLiteral("CODNAT"));
    };
  }
  const QStringList projetos = Certificada("TCSPRJ", "PRJ", {QStringLiteral("SELECT PRJ.IDENTIFICACAO AS LOONOME, PRJ.CODPROJ, PRJ.ABREVIATURA, PRJ.CODPROJPAI,"
                                                                             " PRJ.GRAU, PRJ.ANALITICO"),
                                                             QStringLiteral("FROM TCSPRJ PRJ"),
                                                             QStringLiteral("WHERE PRJ.ATIVO = 'S'"),
                                                             QStringLiteral("ORDER BY 1")}, 2);
  quelTCSPRJ_ = CriaLista("quelTCSPRJ", projetos);
  QStringList detalhe = projetos;
  detalhe[0] = QStringLiteral("SELECT PRJ.IDENTIFICACAO, PRJ.CODPROJ, PRJ.ABREVIATURA, PRJ.CODPROJPAI, PRJ.GRAU,"
                              " PRJ.ANALITICO, PRJ.CODPROD, PRJ.ATIVO");
  quedTCSPRJ_ = CriaLista("quedTCSPRJ", detalhe);
  for (db::Query* q : {quelTCSPRJ_, quedTCSPRJ_}) {
    q->BeforeOpen = certifica;
    q->AfterOpen = [](db::DataSet& ds) {
      Mostra(ds, "ANALITICO", [](const db::Field& f) { return Marca(QStringLiteral("Analítico"), QStringLiteral("Sintético"), f); });
      // ATIVO is selected by the detail list alone; for the other one this does nothing.
      SimNao(ds, {"ATIVO"});
      MascaraHierarquica(ds.FieldByName(QStringLiteral("CODPROJ")), DmTSI(), QStringLiteral("CODPROJ"));
    };
  }
  quelTGFVen_ = CriaLista("quelTGFVen", {QStringLiteral("SELECT APELIDO AS LOONOME, CODVEND, CODEMP, CODGER"),
                                         QStringLiteral("FROM TGFVEN"), QStringLiteral("WHERE ATIVO = 'S'"),
                                         QStringLiteral("ORDER BY 1")});
  // The certification is on the partner's alias PAR, not on the seller's, so the join to TGFPAR
  // must stay even if no partner column were shown. The LEFT JOIN itself keeps sellers that have
  // no partner row.
  quedTGFVen_ = CriaLista("quedTGFVen", Certificada("TGFPAR", "PAR",
                                                    {QStringLiteral("SELECT VEN.APELIDO, PAR.NOMEPARC, VEN.CODVEND, VEN.TIPVEND,"
                                                                    " PAR.IDENTINSCESTAD, VEN.CODFORM, VEN.CODFUNC"),
                                                     QStringLiteral("FROM TGFVEN VEN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = VEN.CODPARC"),
                                                     QStringLiteral("WHERE VEN.ATIVO = 'S'"), QStringLiteral("ORDER BY 1")}, 2));
  quedTGFVen_->BeforeOpen = certifica;
  quedTGFVen_->AfterOpen = [](db::DataSet& ds) {
    Mostra(ds, "TIPVEND", [](const db::Field& f) { return TextoTipoVendedor(f); });
    ds.FieldByName(QStringLiteral("CODFORM")).DisplayLabel = QStringLiteral("Fórmula de Comissão");
  };
  // Seller 0 is let in whatever its ATIVO or TIPVEND, as it stands for no choice; the others must
  // be active and of type E. The parentheses keep the AND from being read apart from that
  // exception.
  queeTGFVen_ = CriaLista("queeTGFVen", {QStringLiteral("SELECT APELIDO AS LOONOME, CODVEND"), QStringLiteral("FROM TGFVEN"),
                                         QStringLiteral("WHERE CODVEND = 0 OR (ATIVO = 'S' AND TIPVEND = 'E')"),
                                         QStringLiteral("ORDER BY 1")});
  queeTGFVen_->AfterOpen = [this](db::DataSet& ds) {
    db::Field& nome = ds.FieldByName(QStringLiteral("LOONOME"));
    // The name's text depends on another column of the same row, so the handler keeps a pointer to
    // the CODVEND field and reads it at display time. Both fields are looked up again at each
    // opening, which renews the pointer.
    db::Field* codigo = &ds.FieldByName(QStringLiteral("CODVEND"));
    // Read once per opening: a change of the setting shows only after the list is closed and
    // opened again.
    const bool executante = UsaTermoExecutante();
    nome.OnGetText = [codigo, executante](const db::Field& f, QString& t, bool) {
      if (codigo->AsInteger() != 0)
        t = f.AsString();
      else
        t = executante ? QStringLiteral("<sem executante>") : QStringLiteral("<sem assessor>");
    };
  };
  quelTGFTipP_ = CriaLista("quelTGFTipP", {QStringLiteral("SELECT DESCRTIPPARC AS LOONOME, CODTIPPARC, GRAU, CODTIPPARCPAI, ANALITICO"),
                                           QStringLiteral("FROM TGFTPP"), QStringLiteral("WHERE ATIVO = 'S'"),
                                           QStringLiteral("ORDER BY 1")});
  quelTGFTipP_->AfterOpen = [](db::DataSet& ds) {
    Mostra(ds, "ANALITICO", [](const db::Field& f) { return Marca(QStringLiteral("Analítico"), QStringLiteral("Sintético"), f); });
    MascaraHierarquica(ds.FieldByName(QStringLiteral("CODTIPPARC")), DmTSI(), QStringLiteral("CODTIPPARC"));
  };
  // Companies: TSIEMP's, those with a TGFEMP row only while it is active.
  const QStringList empresas = Certificada("TSIEMP", "EMP",
                                           {QStringLiteral("SELECT EMP.NOMEFANTASIA AS LOONOME, EMP.CODEMP, FEMP.CODCTABCOIPAD,"
                                                           " FEMP.CODLANCBCOREC, FEMP.CODLANCBCOPAG, EMP.CODEMPMATRIZ,"
                                                           " FEMP.SERIENFDES, FEMP.MODELONFDES"),
                                            QStringLiteral("FROM TSIEMP EMP LEFT JOIN TGFEMP FEMP ON FEMP.CODEMP = EMP.CODEMP"),
                                            QStringLiteral("WHERE COALESCE(FEMP.ATIVO, 'S') = 'S'"), QStringLiteral("ORDER BY 1")},
                                           2);
  quelTGFEmp_ = CriaLista("quelTGFEmp", empresas);
  QStringList empresasDetalhe = empresas;
  // Swaps the SELECT line alone, as for the projects, so the join, the active filter and the
  // markers are shared. The sort does change: ORDER BY 1 now means RAZAOSOCIAL instead of
  // NOMEFANTASIA. UTILIZAWMS is null for a company without a TGFEMP row.
  empresasDetalhe[0] = QStringLiteral("SELECT EMP.RAZAOSOCIAL, EMP.NOMEFANTASIA, EMP.CODEMP, EMP.CGC, EMP.INSCESTAD,"
                                      " EMP.CODEMPMATRIZ, FEMP.UTILIZAWMS");
  quedTGFEmp_ = CriaLista("quedTGFEmp", empresasDetalhe);
  for (db::Query* q : {quelTGFEmp_, quedTGFEmp_}) q->BeforeOpen = certifica;
  quelTGFTit_ = CriaLista("quelTGFTit", {QStringLiteral("SELECT DESCRTIPTIT AS LOONOME, CODTIPTIT, ESPDOC, CARENCIA, FISCAL,"
                                                        " CARTAOTAXA"),
                                         QStringLiteral("FROM TGFTIT"), QStringLiteral("WHERE ATIVO = 'S'"),
                                         QStringLiteral("ORDER BY 1")});
  quelTGFTit_->AfterOpen = [](db::DataSet& ds) {
    db::Field& carencia = ds.FieldByName(QStringLiteral("CARENCIA"));
    carencia.DisplayLabel = QStringLiteral("Float");
    // Null is shown as empty text and kept away from the mask; a stored 0 is not null and does go
    // through it.
    carencia.OnGetText = [](const db::Field& f, QString& t, bool) { t = f.IsNull() ? QString() : MascaraTexto(f.AsString(), QStringLiteral("99")); };
    ds.FieldByName(QStringLiteral("FISCAL")).DisplayLabel = QStringLiteral("TEF");
  };
  quelTGFCri_ = CriaLista("quelTGFCri", {QStringLiteral("SELECT DESCRICAO AS LOONOME, CODCRITERIO"),
                                         QStringLiteral("FROM TGFCRI"), QStringLiteral("ORDER BY 1")});
  // Operation types by their latest version, 0 left out.
  quelTGFTop_ = CriaLista("quelTGFTop", Certificada("TGFTOP", "T",
                                                    {QStringLiteral("SELECT T.DESCROPER AS LOONOME, T.CODTIPOPER, T.TIPMOV, T.DHALTER, T.ATIVO"),
                                                     QStringLiteral("FROM TGFTOP T"),
                                                     QStringLiteral("WHERE T.CODTIPOPER <> 0 AND T.DHALTER = (SELECT MAX(T2.DHALTER)"
                                                                    " FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)"),
                                                     QStringLiteral("ORDER BY 1")}, 2));
  // Only this list is certified. queMaxTOP_ below has no markers and gets no BeforeOpen.
  quelTGFTop_->BeforeOpen = certifica;
  // Finds the version of an operation type in force at DTREF, that is, the latest DHALTER not
  // after it. With versions of 1 March and 1 June, a DTREF of 15 May gives the March one; a DTREF
  // before 1 March gives no row.
  queMaxTOP_ = CriaLista("queMaxTOP", {QStringLiteral("SELECT * FROM TGFTOP"),
                                       QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = (SELECT MAX(DHALTER)"
                                                      " FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER <= :DTREF)")});
  // One handler for two shapes of result: quelTGFTop_ selects only ATIVO and TIPMOV of the columns
  // below, while queMaxTOP_ selects the whole row. The texts for absent columns are skipped by
  // Mostra.
  for (db::Query* q : {quelTGFTop_, queMaxTOP_})
    q->AfterOpen = [](db::DataSet& ds) {
      SimNao(ds, {"ATIVO"});
      Mostra(ds, "TIPMOV", [](const db::Field& f) { return TextoTipMov(f); });
      Mostra(ds, "ATUALEST", [](const db::Field& f) { return registroTitulo::TextoAtualEstoque(f.AsString()); });
      Mostra(ds, "TIPATUALFIN", [](const db::Field& f) { return registroTitulo::TextoTipoAtualFinanceiro(f.AsString()); });
      Mostra(ds, "ATUALFIN", [](const db::Field& f) { return registroTitulo::TextoAtualFinanceiro(f.AsString()); });
    };
  quelTGFHiBa_ = CriaLista("quelTGFHiBa", {QStringLiteral("SELECT DESCRLANCBCO AS LOONOME, CODLANC, TIPLANC"),
                                           QStringLiteral("FROM TGFHBC"), QStringLiteral("ORDER BY 1")});
  quelTGFHiBa_->AfterOpen = [](db::DataSet& ds) {
    Mostra(ds, "TIPLANC", [](const db::Field& f) {
      // Only "1" reads as a debit; every other value, null included, reads as a credit.
      return f.AsString().trimmed() == QLatin1String("1") ? QStringLiteral("Débito") : QStringLiteral("Crédito");
    });
  };
  quelTGFADC_ = CriaLista("quelTGFADC", {QStringLiteral("SELECT DESCALINEACHEQDEV AS LOONOME, ALINEACHEQDEV, REAPRESENTCHEQDEV"),
                                         QStringLiteral("FROM TGFADC"), QStringLiteral("ORDER BY 1")});
  quelTGFADC_->AfterOpen = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("REAPRESENTCHEQDEV")).DisplayLabel = QStringLiteral("Pode Reapresentar?");
    SimNao(ds, {"REAPRESENTCHEQDEV"});
  };
  quelTGFGTT_ = CriaLista("quelTGFGTT", {QStringLiteral("SELECT DESCRGRUPOTIPTIT AS LOONOME, CODGRUPOTIPTIT"),
                                         QStringLiteral("FROM TGFGTT"), QStringLiteral("ORDER BY 1")});
  // Sums reconciled bank entries, each multiplied by its RECDESP: 100 with 1 and 30 with -1 give
  // 70. The period includes REFERENCIA and excludes DTREF, so adjoining periods count no entry
  // twice. With no entries the SUM is null, not 0.
  queSaldoDiasBco_ = CriaLista("queSaldoDiasBco",
                               {QStringLiteral("SELECT SUM(VLRLANC * RECDESP) AS VALOR FROM TGFMBC"),
                                QStringLiteral("WHERE CODCTABCOINT = :CODCTABCOINT AND CONCILIADO = 'S'"),
                                QStringLiteral("AND DHCONCILIACAO >= :REFERENCIA AND DHCONCILIACAO < :DTREF")});
  // The real, open titles of a note whose instalment its payment plan marks
  // for writing off at once.
  queBaixaNota_ = CriaLista("queBaixaNota",
                            {QStringLiteral("SELECT FIN.NUFIN FROM TGFFIN FIN, TGFCAB CAB, TGFPPG PPG"),
                             QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA AND CAB.NUNOTA = FIN.NUNOTA"),
                             QStringLiteral("AND FIN.PROVISAO = 'N' AND FIN.DHBAIXA IS NULL"),
                             QStringLiteral("AND PPG.CODTIPVENDA = CAB.CODTIPVENDA AND PPG.SEQUENCIA = ABS(FIN.SEQUENCIA)"),
                             QStringLiteral("AND PPG.BAIXA = 'S'"), QStringLiteral("ORDER BY FIN.NUFIN")});
  // The partners' lists take their name column when first opened.
  quelTGFPar_ = CriaLista("quelTGFPar", {});
  quelPesqParc_ = CriaLista("quelPesqParc", {});
  quedTGFPar_ = CriaLista("quedTGFPar", {});
}

// Opens a partner list on first use and hands back the open one afterwards. colunas is glued
// straight after PAR.CODPARC, so it must begin with a comma. The WHERE keeps code 0 and drops
// negative codes.
db::DataSet& TdmTGFFinanceiro::ListaParceiros(db::Query* lista, const QString& colunas) {
  // An open list is returned as it is, without a refresh; the name column and the certification
  // are settled again only after it has been closed.
  if (lista->Active()) return *lista;
  const QString nome = UsaRazaoSocial() ? QStringLiteral("PAR.RAZAOSOCIAL") : QStringLiteral("PAR.NOMEPARC");
  lista->SQL = dmTGFListas::Certificada("TGFPAR", "PAR",
                                        {QStringLiteral("SELECT ") + nome + QStringLiteral(" AS LOONOME, PAR.CODPARC") + colunas,
                                         QStringLiteral("FROM TGFPAR PAR"), QStringLiteral("WHERE PAR.CODPARC >= 0"),
                                         QStringLiteral("ORDER BY 1")},
                                        2);
  // Called directly, since these lists have no BeforeOpen handler. It must come after the SQL is
  // assigned, which brings in the empty markers, and before Open.
  DmTSI().CertificaQuery(*lista, 0);
  lista->Open();
  // The names cover all three partner lists together; each list takes only those it selects.
  dmTGFListas::SimNao(*lista, {"ATIVO", "BLOQUEAR", "CLIENTE", "FORNECEDOR", "TRANSPORTADORA", "VENDEDOR"});
  dmTGFListas::Mostra(*lista, "TELEFONE", dmTGFListas::Telefone);
  dmTGFListas::Mostra(*lista, "TIPPESSOA", [](const db::Field& f) { return TextoFisicaJuridica(f); });
  // Only the detail list selects CODTIPPARC, hence the search that may find nothing instead of
  // FieldByName.
  if (db::Field* perfil = lista->FindField(QStringLiteral("CODTIPPARC")))
    MascaraHierarquica(*perfil, DmTSI(), QStringLiteral("CODTIPPARC"));
  return *lista;
}

db::DataSet& TdmTGFFinanceiro::quelTGFPar() {
  return ListaParceiros(quelTGFPar_, QStringLiteral(", PAR.TELEFONE, PAR.RAMAL, PAR.SITUACAO, PAR.BLOQUEAR, PAR.EMAIL,"
                                                    " PAR.ATIVO, PAR.CODPARCMATRIZ"));
}
// RAZAOSOCIAL is selected beside LOONOME so that the legal name is there even when the list shows
// NOMEPARC. None of the columns given display texts is among these, so values appear as stored.
db::DataSet& TdmTGFFinanceiro::quelPesqParc() {
  return ListaParceiros(quelPesqParc_, QStringLiteral(", PAR.RAZAOSOCIAL, PAR.CGC_CPF"));
}
// Carries both NOMEPARC and RAZAOSOCIAL, so callers can read either one whichever of them LOONOME
// holds.
db::DataSet& TdmTGFFinanceiro::quedTGFPar() {
  return ListaParceiros(quedTGFPar_, QStringLiteral(", PAR.NOMEPARC, PAR.TELEFONE, PAR.RAZAOSOCIAL, PAR.TIPPESSOA,"
                                                    " PAR.CODPARCMATRIZ, PAR.IDENTINSCESTAD, PAR.CGC_CPF, PAR.CLIENTE,"
                                                    " PAR.FORNECEDOR, PAR.TRANSPORTADORA, PAR.VENDEDOR, PAR.CODBCO,"
                                                    " PAR.CODCTABCO, PAR.CODAGE, PAR.CODVEND, PAR.SITUACAO, PAR.ATIVO,"
                                                    " PAR.CODTIPPARC, PAR.BLOQUEAR, PAR.EMAIL"));
}

QString TdmTGFFinanceiro::quedTGFFINRECDESPGetText(const db::Field& campo) {
  return registroTitulo::TextoRecDesp(campo.AsInteger());
}
