/*
 * Creates a freight bill for a purchase (a TGFCAB header, one service item, its titles and a
 * TGFNCT link) and edits the settings that drive it. The settings travel as "name=value" lines
 * under one configuration key: the dialog checks and saves them through TConfigCTRC, and GeraCTRC
 * loads them afresh on each call. The generation first decides whether the purchase qualifies,
 * then checks the settings, evaluates the freight formula and writes its rows before a single
 * commit. RegistraConfGerCtrc must run first, since it registers both the service that calls the
 * generation and the settings window.
 */
#include "commercial/purchasing/frmConfGerCtrc.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/frmAvaliador.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmConfGerCtrc {

// The key the settings are loaded and saved under. Carrega and Salva must share it, and changing
// it would leave settings already saved unread.
const char* const kForm = "frmCGCtrc";
// Starts with a blank because it is joined straight onto the sentence before it.
const char* const kTela = " na tela \"Configuração para geração automática de CTRC\"";
constexpr int kCodigoTelaConfGerCtrc = 11204;

// Takes the first line that starts with "nome=", ignoring case. The "=" is part of the match, so
// asking for "codtipoper" does not pick up "codtipopercompra=...". Whatever follows the first "="
// comes back whole, further "=" signs included; an absent name gives an empty string.
QString Valor(const QStringList& linhas, const char* nome) {
  const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
  for (const QString& l : linhas)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
  return QString();
}

// Overwrites the first line with that name where it stands, or appends one if there is none, so
// other lines keep their content and order. It matches names the same way as Valor, which must
// find what is written here.
void Define(QStringList& linhas, const char* nome, const QString& valor) {
  const QString prefixo = QString::fromLatin1(nome) + QLatin1Char('=');
  for (QString& l : linhas)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) {
      l = prefixo + valor;
      return;
    }
  linhas << prefixo + valor;
}

// The refusals of the generation name the settings screen.
[[noreturn]] void RecusaConfig(const QString& texto, const char* fim) {
  // The screen's name lands in the middle of the sentence, so "fim" is either the full stop or the
  // rest of the phrase: "A TOP definida" + the screen + " não foi encontrada.".
  throw Exception(texto + QString::fromUtf8(kTela) + QString::fromUtf8(fim));
}

}  // namespace frmConfGerCtrc
}  // namespace

using namespace frmConfGerCtrc;

namespace compras {

// A code that is absent or not a number becomes 0, which GeraCTRC treats as not defined and the
// dialog shows as blank. The list of TOPs stays text here; TopsDaLista parses it when it is used.
TConfigCTRC TConfigCTRC::Carrega(TDmTSI& dm) {
  QStringList linhas;
  dm.CarregarConfiguracao(0, QString::fromLatin1(kForm), linhas);
  TConfigCTRC c;
  c.CodEmp = Valor(linhas, "codemp").trimmed().toLongLong();
  c.CodTipOper = Valor(linhas, "codtipoper").trimmed().toLongLong();
  c.CodTpv = Valor(linhas, "codtpv").trimmed().toLongLong();
  c.CodProd = Valor(linhas, "codprod").trimmed().toLongLong();
  c.Formula = Valor(linhas, "formula");
  c.TopsCompra = Valor(linhas, "codtipopercompra");
  return c;
}

void TConfigCTRC::Salva(TDmTSI& dm) const {
  QStringList linhas;
  // The stored lines are read again before the changes, so lines under this key that are not set
  // below survive the save.
  dm.CarregarConfiguracao(0, QString::fromLatin1(kForm), linhas);
  Define(linhas, "codemp", QString::number(CodEmp));
  Define(linhas, "codtipoper", QString::number(CodTipOper));
  Define(linhas, "codtpv", QString::number(CodTpv));
  Define(linhas, "codprod", QString::number(CodProd));
  // A formula of several lines is kept on one line (the evaluator reads a
  // line break as a blank).
  QString f = Formula;
  // The two-character break goes first; replacing "\n" and "\r" on their own would turn each
  // Windows line break into two blanks.
  f.replace(QLatin1String("\r\n"), QLatin1String(" "));
  f.replace(QLatin1Char('\n'), QLatin1Char(' '));
  f.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Define(linhas, "formula", f);
  Define(linhas, "codtipopercompra", TopsCompra);
  dm.SalvarConfiguracao(0, QString::fromLatin1(kForm), linhas);
}

// Parses a comma-separated list of codes, keeping order and duplicates. One comma at each end is
// tolerated: ",12,15," gives 12 and 15. An empty part in the middle, as in "12,,15", is not a
// number and throws, as does other text that is not an integer.
QList<qint64> TopsDaLista(const QString& texto) {
  QString t = texto.trimmed();
  if (t.startsWith(QLatin1Char(','))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char(','))) t.chop(1);
  QList<qint64> r;
  // Needed before the split: splitting an empty text yields one empty part, which would be refused
  // as an invalid TOP instead of giving an empty list.
  if (t.trimmed().isEmpty()) return r;
  for (const QString& parte : t.split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 v = parte.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QString::fromUtf8("TOP de compra inválida na lista das que geram CTRC: \"") + parte.trimmed() +
                             QStringLiteral("\"."));
    r << v;
  }
  return r;
}

// Rewrites the list by parsing it and printing it back, so " 007, 12," is stored as "7,12". The
// exception of TopsDaLista for an invalid part passes through to the caller.
QString ListaNormalizada(const QString& texto) {
  QStringList partes;
  for (qint64 v : TopsDaLista(texto)) partes << QString::number(v);
  return partes.join(QLatin1Char(','));
}

// Returns the number of the new freight bill, or 0 when none is due for this purchase. Settings
// that are missing or no longer valid throw, but only after the purchase has passed the tests that
// would return 0, apart from the list of TOPs, which is needed for the last of those tests.
qint64 GeraCTRC(TDmTSI& dm, qint64 nuNota) {
  const TConfigCTRC cfg = TConfigCTRC::Carrega(dm);
  // Nothing configured: purchases are confirmed as ever.
  if (cfg.Vazia()) return 0;
  db::Connection& c = dm.dba;
  db::Transaction transacao(c);
  // The purchase's row, locked until the end: a second confirmation of the
  // same purchase waits here and then finds the freight bill made.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(nuNota));
  // Read after the lock is obtained, so a call that had to wait works on the row as it stands
  // then. The join also filters: there is no row unless the purchase's partner is marked
  // GERCTRCAUTO = 'S'.
  const QList<QVariantMap> cabs = conv::Linhas(
      c,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.CODEMP, CAB.CODPARC, CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.HRMOV,"
                     " CAB.VLRNOTA, CAB.QTDVOL, CAB.PESOBRUTO, CAB.CODMODDOCNOTA FROM TGFCAB CAB"
                     " JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE CAB.NUNOTA = :NUNOTA AND PAR.GERCTRCAUTO = 'S'"),
      conv::Nota(nuNota));
  if (cabs.isEmpty()) return 0;
  const QVariantMap& cab = cabs.first();
  // The partner that stands for the purchasing company. It is the recipient both in the duplicate
  // test below and in the header written later.
  const qint64 parcEmpresa =
      c.SelectValue(QStringLiteral("SELECT CODPARC FROM TSIEMP WHERE CODEMP = :C"), {{QStringLiteral("C"), conv::Int(conv::Inteiro(cab, "CODEMP"))}})
          .toLongLong();
  // An earlier freight bill is recognised by the purchase's number in TGFNCT together with sender,
  // recipient, carrier company and a date not before the purchase's. The inserts below write these
  // same values, so a repeated call counts at least 1 and returns 0. Changing what is inserted
  // there means changing this test too.
  const qint64 existentes =
      c.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFCAB CAB JOIN TGFNCT NCT ON NCT.NUNOTA = CAB.NUNOTA"
                                   " WHERE NCT.NUMERO = :NUMNOTA AND CAB.CODPARCREMETENTE = :CODPARC"
                                   " AND CAB.CODPARCDEST = :CODPARCEMP AND CAB.CODEMP = :CODEMP AND CAB.DTNEG >= :DTNEG"),
                    {{QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(cab, "NUMNOTA"))},
                     {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(cab, "CODPARC"))},
                     {QStringLiteral("CODPARCEMP"), conv::Int(parcEmpresa)},
                     {QStringLiteral("CODEMP"), conv::Int(cfg.CodEmp)},
                     {QStringLiteral("DTNEG"), conv::Dia(cab.value(QStringLiteral("DTNEG")).toDate())}})
          .toLongLong();
  if (existentes > 0) return 0;
  // Parsed before the other settings are checked, so a purchase whose TOP is not listed leaves
  // with 0 and is not held up by, say, a missing formula.
  const QList<qint64> tops = TopsDaLista(cfg.TopsCompra);
  if (tops.isEmpty())
    throw Exception(QString::fromUtf8("Nenhuma TOP de compra que gera CTRC foi definida") + QString::fromUtf8(kTela) +
                    QLatin1Char('.'));
  // The listed TOPs as placeholders, never pasted into the text.
  QStringList marcas;
  // The purchase's own bind comes first, then one per TOP. With "12,15" the condition becomes IN
  // (:T0, :T1), with T0 = 12 and T1 = 15.
  conv::Binds binds = conv::Nota(nuNota);
  for (int i = 0; i < tops.size(); ++i) {
    marcas << QStringLiteral(":T%1").arg(i);
    binds.append({QStringLiteral("T%1").arg(i), conv::Int(tops[i])});
  }
  if (conv::Linhas(c, QStringLiteral("SELECT 1 AS X FROM TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA AND CAB.CODTIPOPER IN (") +
                          marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   binds, true)
          .isEmpty())
    return 0;
  // The settings themselves.
  if (cfg.CodEmp == 0) RecusaConfig(QString::fromUtf8("A Empresa Transportadora  não foi definifa"), ".");
  // Zero stands for a setting that was absent, blank or not a number when Carrega read it.
  if (cfg.CodTipOper == 0) RecusaConfig(QString::fromUtf8("O Tipo de Operação não foi definido"), ".");
  if (cfg.CodTpv == 0) RecusaConfig(QString::fromUtf8("O Tipo de Negociação não foi definido"), ".");
  if (cfg.CodProd == 0) RecusaConfig(QString::fromUtf8("O Serviço não foi definido"), ".");
  if (cfg.Formula.trimmed().isEmpty()) RecusaConfig(QString::fromUtf8("Fórmula de Cálculo de Frete não foi definido"), ".");
  // A TOP has several versions, told apart by DHALTER. The subquery finds the newest one whether
  // active or not, and the outer conditions then apply to it: if the newest version is inactive
  // there is no row, and an older active one is not used instead. The DHALTER found is stored in
  // the header as DHTIPOPER.
  const QList<QVariantMap> top = conv::Linhas(
      c,
      QStringLiteral("SELECT TOP.CODTIPOPER, TOP.DHALTER, TOP.TIPMOV, TOP.PENDENTE, TOP.ATUALEST, TOP.ATUALFIN, TOP.TIPATUALFIN,"
                     " TOP.CODMODDOC FROM TGFTOP TOP WHERE TOP.CODTIPOPER = :C AND TOP.TIPMOV = 'V' AND TOP.ATIVO = 'S'"
                     " AND TOP.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = TOP.CODTIPOPER)"),
      {{QStringLiteral("C"), conv::Int(cfg.CodTipOper)}}, true);
  if (top.isEmpty()) RecusaConfig(QStringLiteral("A TOP definida"), " não foi encontrada.");
  // Same choice of the newest version as for the TOP; its DHALTER becomes the header's DHTIPVENDA.
  const QList<QVariantMap> tpv = conv::Linhas(
      c,
      QStringLiteral("SELECT TPV.CODTIPVENDA, TPV.DHALTER FROM TGFTPV TPV WHERE TPV.CODTIPVENDA = :C AND TPV.ATIVO = 'S'"
                     " AND TPV.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2 WHERE T2.CODTIPVENDA = TPV.CODTIPVENDA)"),
      {{QStringLiteral("C"), conv::Int(cfg.CodTpv)}}, true);
  if (tpv.isEmpty()) RecusaConfig(QString::fromUtf8("Tipo de Negociação definido"), " não foi encontrado.");
  // The product must be a service (USOPROD = 'S'). Its CODVOL is needed for the item.
  const QList<QVariantMap> servico =
      conv::Linhas(c, QStringLiteral("SELECT CODPROD, CODVOL FROM TGFPRO WHERE CODPROD = :C AND USOPROD = 'S'"),
                   {{QStringLiteral("C"), conv::Int(cfg.CodProd)}}, true);
  if (servico.isEmpty()) RecusaConfig(QStringLiteral("Produto definido"), " não foi encontrado.");

  // ---- the freight ----
  TfrmAvaliador avaliador(dm);
  // The formula's result, rounded once to cents (its four places are only
  // working state: 10.00496 is 10.00, never 10.0050 and then 10.01): the
  // purchase's freight, the bill's total and item and its titles all carry
  // the same amount.
  const num::Decimal frete =
      num::Decimal::De(avaliador.AvaliaFormulaNota(static_cast<int>(nuNota), cfg.Formula.trimmed())).Arredonda(2);
  // The purchase itself also receives the freight. This comes after the formula was evaluated and
  // in the same transaction as the freight bill.
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = :VLRFRETE, TIPFRETE = 'N', CIF_FOB = 'C' WHERE NUNOTA = :NUNOTA"),
            {{QStringLiteral("VLRFRETE"), conv::NumDe(frete)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});

  // ---- the freight bill's header ----
  const qint64 parcTransp =
      c.SelectValue(QStringLiteral("SELECT CODPARC FROM TSIEMP WHERE CODEMP = :C"), {{QStringLiteral("C"), conv::Int(cfg.CodEmp)}})
          .toLongLong();
  // A purchase without a gross weight gets one from its items, quantity times the product's
  // weight, with a missing product weight counted as 0. Ten pieces of 0.5 and four of 1.25 give 5
  // + 5 = 10. The result is used in the freight bill's header; the purchase keeps its zero.
  double peso = conv::Numero(cab, "PESOBRUTO");
  if (peso == 0)
    peso = num::Decimal::De(c.SelectValue(QStringLiteral("SELECT SUM(ITE.QTDNEG * COALESCE(PRO.PESOBRUTO, 0)) FROM TGFITE ITE"
                                                         " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                                         " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"),
                                          conv::Nota(nuNota))
                                .toDouble())
               .Arredonda(4)
               .Valor();
  // Requested after the checks and the formula, so a refusal there ends the call before a number
  // is asked for. The value -1 means none could be obtained.
  const qint64 ctrc = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  if (ctrc == -1) throw Exception(QString::fromUtf8("Não conseguimos um código novo para realizar a inclusão."));
  const QVariantMap& t = top.first();
  const TDateTime agora = dm.DataHoraServidor();
  // The purchase's partner is both the bill's partner and its sender, the purchasing company is
  // the recipient, and the configured company's partner is the carrier. DTNEG is copied from the
  // purchase, not taken from the server's date, which keeps the "DTNEG >=" of the duplicate test
  // true for this bill. DTALTER does use the server's clock.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODPARC, CODPARCREMETENTE, CODPARCDEST,"
                           " CODPARCTRANSP, CODTIPOPER, DHTIPOPER, TIPMOV, PENDENTE, CODTIPVENDA, DHTIPVENDA, DTNEG, DTMOV,"
                           " HRMOV, DTALTER, CODUSU, VLRNOTA, NUMNOTA, QTDVOL, PESOBRUTO, STATUSNOTA) VALUES (:NUNOTA, :CODEMP,"
                           " :CODEMP, :CODPARC, :CODPARC, :CODPARCDEST, :CODPARCTRANSP, :CODTIPOPER, :DHTIPOPER, :TIPMOV,"
                           " :PENDENTE, :CODTIPVENDA, :DHTIPVENDA, :DTNEG, :DTNEG, :HRMOV, :DTALTER, :CODUSU, :VLRNOTA, 0,"
                           " :QTDVOL, :PESOBRUTO, 'A')"),
            {{QStringLiteral("NUNOTA"), conv::Int(ctrc)},
             {QStringLiteral("CODEMP"), conv::Int(cfg.CodEmp)},
             {QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(cab, "CODPARC"))},
             {QStringLiteral("CODPARCDEST"), conv::Int(parcEmpresa)},
             {QStringLiteral("CODPARCTRANSP"), conv::Int(parcTransp)},
             {QStringLiteral("CODTIPOPER"), conv::Int(cfg.CodTipOper)},
             {QStringLiteral("DHTIPOPER"), {t.value(QStringLiteral("DHALTER")), db::FieldType::DateTime}},
             {QStringLiteral("TIPMOV"), conv::Txt(conv::Texto(t, "TIPMOV"))},
             {QStringLiteral("PENDENTE"), conv::Txt(conv::Texto(t, "PENDENTE"))},
             {QStringLiteral("CODTIPVENDA"), conv::Int(cfg.CodTpv)},
             {QStringLiteral("DHTIPVENDA"), {tpv.first().value(QStringLiteral("DHALTER")), db::FieldType::DateTime}},
             {QStringLiteral("DTNEG"), conv::Dia(cab.value(QStringLiteral("DTNEG")).toDate())},
             {QStringLiteral("HRMOV"), {cab.value(QStringLiteral("HRMOV")), db::FieldType::Integer}},
             {QStringLiteral("DTALTER"), conv::Dia(agora)},
             {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
             {QStringLiteral("VLRNOTA"), conv::NumDe(frete)},
             {QStringLiteral("QTDVOL"), conv::Num(conv::Numero(cab, "QTDVOL"))},
             {QStringLiteral("PESOBRUTO"), conv::Num(peso)}});
  // ---- its item: the freight service ----
  const QString atualEst = conv::Texto(t, "ATUALEST");
  // Turns the TOP's stock setting into a sign for the item: "B" gives -1, "E" and "R" give 1, and
  // other values give 0, no movement.
  const int atualEstoque = atualEst == QLatin1String("B") ? -1 : (atualEst == QLatin1String("E") || atualEst == QLatin1String("R")) ? 1 : 0;
  // A single item with quantity 1, so the unit price and the total are the same figure: a freight
  // of 150.25 goes into both VLRUNIT and VLRTOT, and matches VLRNOTA in the header.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, PENDENTE,"
                           " ATUALESTOQUE, QTDNEG, VLRUNIT, VLRTOT, USOPROD, CODCFO, STATUSNOTA) VALUES (:NUNOTA, 1, :CODEMP,"
                           " :CODPROD, 0, ' ', :CODVOL, :PENDENTE, :ATUALESTOQUE, 1, :VLR, :VLR, 'S', 0, 'A')"),
            {{QStringLiteral("NUNOTA"), conv::Int(ctrc)},
             {QStringLiteral("CODEMP"), conv::Int(cfg.CodEmp)},
             {QStringLiteral("CODPROD"), conv::Int(cfg.CodProd)},
             {QStringLiteral("CODVOL"), conv::Txt(conv::Texto(servico.first(), "CODVOL"))},
             {QStringLiteral("PENDENTE"), conv::Txt(conv::Texto(t, "PENDENTE"))},
             {QStringLiteral("ATUALESTOQUE"), conv::Int(atualEstoque)},
             {QStringLiteral("VLR"), conv::NumDe(frete)}});
  // Taxes and totals, then the titles, all of them marked as the freight
  // bill's.
  RegistroDmNumeracao::Instancia().CalculaICMS(ctrc, 1);
  // Runs after the tax calculation, with the header and item already inserted. The last argument
  // is "S" when the TOP's TIPATUALFIN is "P", otherwise "N".
  RegistroDmGeraFin::Nova()->GeraFinanceiro(ctrc, static_cast<int>(conv::Inteiro(t, "ATUALFIN")), 0,
                                            conv::Texto(t, "TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S")
                                                                                                : QStringLiteral("N"));
  // Has to follow GeraFinanceiro, because an update reaches only titles that already exist.
  c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET DESDOBDUPL = 'T' WHERE NUNOTA = :NUNOTA"), conv::Nota(ctrc));
  // The link to the purchase it carries.
  const QVariant modDoc = cab.value(QStringLiteral("CODMODDOCNOTA")).isNull() ? t.value(QStringLiteral("CODMODDOC"))
                                                                              : cab.value(QStringLiteral("CODMODDOCNOTA"));
  // NUMERO holds the purchase's NUMNOTA, which the duplicate test looks for, and VLRNOTA is the
  // purchase's value, not the freight. The document model comes from the purchase, or from the TOP
  // when the purchase has none.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFNCT (NUNOTA, SEQUENCIA, NUMERO, DTEMISSAO, SERIE, VLRNOTA, CODMODDOC)"
                           " VALUES (:NUNOTA, 1, :NUMERO, :DTEMISSAO, :SERIE, :VLRNOTA, :CODMODDOC)"),
            {{QStringLiteral("NUNOTA"), conv::Int(ctrc)},
             {QStringLiteral("NUMERO"), conv::Int(conv::Inteiro(cab, "NUMNOTA"))},
             {QStringLiteral("DTEMISSAO"), conv::Dia(cab.value(QStringLiteral("DTNEG")).toDate())},
             {QStringLiteral("SERIE"), conv::Txt(conv::OuEspaco(conv::TextoBruto(cab, "SERIENOTA")))},
             {QStringLiteral("VLRNOTA"), conv::Num(conv::Numero(cab, "VLRNOTA"))},
             {QStringLiteral("CODMODDOC"), {modDoc, db::FieldType::Integer}}});
  // Reached only when each step above succeeded; the early returns and the refusals leave without
  // committing.
  transacao.Commit();
  return ctrc;
}

}  // namespace compras

// ---- the settings dialog ---------------------------------------------------------------------------

TfrmConfGerCtrcJanela::TfrmConfGerCtrcJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConfGerCtrc"));
  setWindowTitle(QString::fromUtf8("Configuração para geração automática de CTRC"));
  btnOK->setText(QStringLiteral("&Confirmar"));
  btnCancela->setText(QStringLiteral("&Sair"));
  auto* corpo = new QVBoxLayout(pnlCentro);
  auto* form = new QFormLayout;
  // The tool tip does double duty: btnOKClick throws this same text when the field is refused, so
  // editing it changes the error message as well.
  auto linha = [this](const char* nome, const char* dica) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QString::fromLatin1(nome));
    e->setToolTip(QString::fromUtf8(dica));
    return e;
  };
  pesqEmpTransp = linha("pesqEmpTransp", "A Empresa Transportadora  não foi definifa");
  pesTOP = linha("pesTOP", "O Tipo de Operação não foi definido");
  pesTPV = linha("pesTPV", "O Tipo de Negociação não foi definido");
  pesServico = linha("pesServico", "O Serviço não foi definido");
  // No tool tip, because this field does not go through the code lookup of btnOKClick; its
  // messages are given there.
  ediTopsCompra = linha("ediTopsCompra", "");
  // Each code with its name beside it.
  auto comNome = [this, form](const char* rotulo, QLineEdit* e, const char* sql) {
    auto* linhaCodigo = new QHBoxLayout;
    auto* nome = new QLabel(pnlCentro);
    nome->setObjectName(e->objectName() + QStringLiteral("Nome"));
    e->setMaximumWidth(90);
    linhaCodigo->addWidget(e);
    linhaCodigo->addWidget(nome, 1);
    form->addRow(QString::fromUtf8(rotulo), linhaCodigo);
    const QString consulta = QString::fromUtf8(sql);
    // Runs at each change of the text, including the values FormCreate fills in. The label and the
    // query are captured by value because the handler outlives this constructor's local variables.
    // Text that is not a number, or a missing data module, clears the name.
    connect(e, &QLineEdit::textChanged, nome, [nome, consulta](const QString& t) {
      bool ok = false;
      const qint64 v = t.trimmed().toLongLong(&ok);
      nome->setText(ok && DmTSIExiste()
                        ? DmTSI().dba.SelectValue(consulta, {{QStringLiteral("C"), conv::Int(v)}}).toString()
                        : QString());
    });
  };
  comNome("Empresa Transportadora (*):", pesqEmpTransp, "SELECT RAZAOSOCIAL FROM TSIEMP WHERE CODEMP = :C");
  // MAX reduces the several versions of a TOP to one description; the negotiation type below needs
  // the same.
  comNome("Tipo de Operação (*):", pesTOP,
          "SELECT MAX(DESCROPER) FROM TGFTOP WHERE CODTIPOPER = :C AND TIPMOV = 'V'");
  comNome("Tipo de Negociação (*):", pesTPV, "SELECT MAX(DESCRTIPVENDA) FROM TGFTPV WHERE CODTIPVENDA = :C");
  comNome("Serviço (*):", pesServico, "SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :C AND USOPROD = 'S'");
  form->addRow(QStringLiteral("TOPs de compra que geram CTRC (*):"), ediTopsCompra);
  corpo->addLayout(form);
  corpo->addWidget(new QLabel(QString::fromUtf8("Fórmula de Cálculo de Frete (*):"), pnlCentro));
  memFormula = new QPlainTextEdit(pnlCentro);
  memFormula->setObjectName(QStringLiteral("memFormula"));
  corpo->addWidget(memFormula, 1);
  btnConstrutor = new QPushButton(QString::fromUtf8("Construtor de E&xpressões"), pnlCentro);
  btnConstrutor->setObjectName(QStringLiteral("btnConstrutor"));
  corpo->addWidget(btnConstrutor, 0, Qt::AlignLeft);
  // btnOKClick refuses by throwing, so it is called through Protegido and not connected directly.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
  connect(btnConstrutor, &QPushButton::clicked, this, [this] { Protegido([this] { btnConstrutorClick(); }); });
  resize(520, 420);
  // Must come last: it fills the fields created above, and the handlers already connected then
  // show the names beside the codes.
  FormCreate();
}

// Loads the saved settings into the fields. A code of 0 is shown as a blank field, not as "0",
// since it means not defined.
void TfrmConfGerCtrcJanela::FormCreate() {
  TfTovOkCan::FormCreate();
  const compras::TConfigCTRC c = compras::TConfigCTRC::Carrega(DmTSI());
  auto codigo = [](QLineEdit* e, qint64 v) { e->setText(v == 0 ? QString() : QString::number(v)); };
  codigo(pesqEmpTransp, c.CodEmp);
  codigo(pesTOP, c.CodTipOper);
  codigo(pesTPV, c.CodTpv);
  codigo(pesServico, c.CodProd);
  memFormula->setPlainText(c.Formula);
  ediTopsCompra->setText(c.TopsCompra);
}

// Collects everything into a fresh TConfigCTRC and saves only after the last check. The first
// refusal throws, so nothing is stored and the window is not closed. GeraCTRC checks the codes
// again, because a TOP or product can change after it was saved here.
void TfrmConfGerCtrcJanela::btnOKClick() {
  // Each lookup must name an existing row.
  TDmTSI& dm = DmTSI();
  // Returns the code typed, or puts the focus on the field and throws its tool tip when the text
  // is not a number, is 0, or the count finds no row.
  auto existe = [&dm](QLineEdit* e, const char* sql) {
    bool ok = false;
    const qint64 v = e->text().trimmed().toLongLong(&ok);
    if (!ok || v == 0 ||
        dm.dba.SelectValue(QString::fromUtf8(sql), {{QStringLiteral("C"), conv::Int(v)}}).toLongLong() == 0) {
      e->setFocus();
      throw Exception(e->toolTip());
    }
    return v;
  };
  compras::TConfigCTRC c;
  c.CodEmp = existe(pesqEmpTransp, "SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = :C");
  c.CodTipOper = existe(pesTOP, "SELECT COUNT(*) FROM TGFTOP WHERE CODTIPOPER = :C AND TIPMOV = 'V' AND ATIVO = 'S'");
  c.CodTpv = existe(pesTPV, "SELECT COUNT(*) FROM TGFTPV WHERE CODTIPVENDA = :C AND ATIVO = 'S'");
  c.CodProd = existe(pesServico, "SELECT COUNT(*) FROM TGFPRO WHERE CODPROD = :C AND USOPROD = 'S'");
  if (memFormula->toPlainText().trimmed().isEmpty()) {
    memFormula->setFocus();
    throw Exception(QString::fromUtf8("A Fórmula para Cálculo de Frete deve ser definifa"));
  }
  QString lista;
  // The focus goes to the field, and the exception continues unchanged because it quotes the part
  // of the list that is invalid.
  try {
    lista = compras::ListaNormalizada(ediTopsCompra->text());
  } catch (...) {
    ediTopsCompra->setFocus();
    throw;
  }
  // Not covered by the parsing above: a blank field or a lone comma gives an empty list without
  // throwing.
  if (lista.isEmpty()) {
    ediTopsCompra->setFocus();
    throw Exception(QStringLiteral("As TOPs de compra que geram CTRC devem ser informadas"));
  }
  // Kept as typed, line breaks included; Salva puts it on one line.
  c.Formula = memFormula->toPlainText();
  c.TopsCompra = lista;
  c.Salva(dm);
  done(ui::mrOk);
}

// Tries out the formula as it stands in the field, without saving it, on the purchase with the
// highest number. The message appears only if the evaluation returns; an exception skips it. The
// amount is shown with two places, as the generation rounds it.
void TfrmConfGerCtrcJanela::btnConstrutorClick() {
  TDmTSI& dm = DmTSI();
  const qint64 nota =
      dm.dba.SelectValue(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE TIPMOV = 'C'")).toLongLong();
  TfrmAvaliador avaliador(dm);
  const double v = avaliador.AvaliaFormulaNota(static_cast<int>(nota), memFormula->toPlainText().trimmed());
  ui::ShowMessage(QString::fromUtf8("Fórmula válida. Valor na nota de compra %1: %2")
                      .arg(nota)
                      .arg(num::Decimal::De(v).TextoRegional(2)));
}

// The number of the new bill is dropped, so a caller cannot tell a created bill from a purchase
// that needed none; refusals still arrive as exceptions.
void TGeraCTRCCompras::GeraCTRCNota(qint64 nuNota) { compras::GeraCTRC(DmTSI(), nuNota); }

// The service is registered as a function that builds a new object when called, owned by the
// application object. The class name given to the menu must be the one registered with
// RegistraClasse, although the window's C++ type is TfrmConfGerCtrcJanela.
void RegistraConfGerCtrc(TModeloMenu& modelo) {
  RegistroFrmConfGerCtrc::Registra([] { return new TGeraCTRCCompras(QCoreApplication::instance()); });
  modelo.RegistraTela(11, kCodigoTelaConfGerCtrc,
                      {QStringLiteral("Comercial"), QStringLiteral("Compras"),
                       QString::fromUtf8("Configuração para geração automática de CTRC")},
                      QStringLiteral("TfrmConfGerCtrc"));
  ui::RegistraClasse(QStringLiteral("TfrmConfGerCtrc"), [](QWidget* p) -> QWidget* { return new TfrmConfGerCtrcJanela(p); });
}
