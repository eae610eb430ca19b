// The brokers' commission receipts of the financial movement window
// ("Recibo"): the commission lines of a real-estate sale contract kept in
// the contract system's tables beside the titles, read with portable CASE
// statements; the button shows the receipt's report in the report preview.
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "base/report/qrPrev.h"
#include "base/servicos/extenso.h"
#include "finance/titles/frmMovFinFilho.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"

namespace frmMovFinFilhoRecibos {

// One commission line with the contract's data around it.
const char* const kLinhas[] = {
    "SELECT R.RCLIDENTIFICADOR, C.CLADATADAPROPOSTA AS DTPROPOSTA,",
    " CAST(C.CLAIMOVEL AS VARCHAR(20)) || ' - ' || COALESCE(I.IMVDESCRICAO, '') AS IMOVEL, COR.CORNOME, R.RCLVALOR,",
    " CASE WHEN R.RCLPESSOA = 7 THEN 'CR' ELSE 'db' END AS DEBCRED, R.RCLPARCELA,",
    " (SELECT MAX(Q.RCLPARCELA) FROM TBLCOMLANCRATEIO Q WHERE Q.RCLCONTRATO = R.RCLCONTRATO AND Q.RCLPESSOA = 7) AS QTDPARC,",
    " R.RCLCONTRATO, R.RCLVENCIMENTO, FIN.CODPARC, PAR.RAZAOSOCIAL, PAR.CGC_CPF, EMP.RAZAOSOCIAL AS RAZAOEMPRESA, CID.NOMECID,",
    " (SELECT MAX(P7.RAZAOSOCIAL) FROM TBLCOMLANCRATEIO R7 JOIN TGFFIN F7 ON F7.NUFIN = R7.RCLNUFIN",
    "   LEFT JOIN TGFPAR P7 ON P7.CODPARC = F7.CODPARC",
    "   WHERE R7.RCLCONTRATO = R.RCLCONTRATO AND R7.RCLPARCELA = R.RCLPARCELA AND R7.RCLPESSOA = 7) AS PARCPAGA",
    "%1",
    "FROM TBLCOMLANCRATEIO R",
    "JOIN TGFFIN FIN ON FIN.NUFIN = R.RCLNUFIN",
    "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC",
    "JOIN TSIEMP EMP ON EMP.CODEMP = FIN.CODEMP",
    "LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID",
    "LEFT JOIN TBLCORRETORES COR ON COR.CORCODIGO = R.RCLCORRETOR",
    "LEFT JOIN TBLCMPRACOMDELANCAMENTOS C ON C.CLACODIGO = R.RCLCONTRATO",
    "LEFT JOIN TBLIMOVEIS I ON I.IMVCODIGO = C.CLAIMOVEL"};

// The payer's line of the instalment: its value, its partner's document and
// its broker (the administration).
const char* const kExtrasPagador =
    ", (SELECT MAX(X.RCLVALOR) FROM TBLCOMLANCRATEIO X WHERE X.RCLCONTRATO = R.RCLCONTRATO"
    " AND X.RCLPARCELA = R.RCLPARCELA AND X.RCLPESSOA = 7) AS VALOREC,"
    " (SELECT MAX(PX.CGC_CPF) FROM TBLCOMLANCRATEIO X JOIN TGFFIN FX ON FX.NUFIN = X.RCLNUFIN"
    " LEFT JOIN TGFPAR PX ON PX.CODPARC = FX.CODPARC WHERE X.RCLCONTRATO = R.RCLCONTRATO"
    " AND X.RCLPARCELA = R.RCLPARCELA AND X.RCLPESSOA = 7) AS DOCPAGA,"
    " (SELECT MAX(CX.CORNOME) FROM TBLCOMLANCRATEIO X JOIN TBLCORRETORES CX ON CX.CORCODIGO = X.RCLCORRETOR"
    " WHERE X.RCLCONTRATO = R.RCLCONTRATO AND X.RCLPARCELA = R.RCLPARCELA AND X.RCLPESSOA = 7) AS NOMEADM";

// Surrounding blanks are trimmed, so padded column values drop cleanly into the middle of the
// receipt's sentences.
QString Texto(const db::Query& q, const char* campo) {
  return q.FieldByName(QLatin1String(campo)).AsString().trimmed();
}

// The column is read as floating point and rounded to two decimals at once. The additions and the
// subtraction done later for the payer's receipt therefore work on the same cents that are
// printed.
num::Decimal Valor(const db::Query& q, const char* campo) {
  return num::Decimal::De(q.FieldByName(QLatin1String(campo)).AsFloat()).Arredonda(2);
}

// An invalid date gives an empty string. That happens, for instance, when the LEFT JOIN to the
// contract finds no row: the label stays on the receipt with nothing after it.
QString Data(const db::Query& q, const char* campo) {
  const QDate d = q.FieldByName(QLatin1String(campo)).Value().toDate();
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString Moeda(const num::Decimal& v) { return QStringLiteral("R$ ") + v.TextoRegional(2); }

// The words are built from the amount's two-decimal text, the same precision Moeda prints, so
// figures and words on a line agree.
QString Extenso(const num::Decimal& v) { return ValorPorExtenso(v.TextoRegional(2, false)); }

// The receipt's report: one title band holding the receipt's lines.
std::unique_ptr<rel::Relatorio> Relatorio(const QString& nome, const QString& texto) {
  // The caller owns the returned report. The whole receipt goes into a single control as text
  // joined with line breaks, so the layout is decided by the Linhas methods and not by bands.
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = nome;
  r->margemSuperior = r->margemInferior = r->margemEsquerda = r->margemDireita = 0;
  rel::Banda& banda = r->Adiciona(rel::TipoBanda::Titulo, QStringLiteral("bndRecibo"));
  rel::Controle& memo = banda.Adiciona(rel::TipoControle::Rotulo, QStringLiteral("memRecibo"));
  // The width is 80 of the text output's characters. The height starts at one line and relies on
  // the control growing, since a receipt always has several lines.
  memo.largura = 80 * rel::SaidaTexto::kLarguraCaractere;
  memo.altura = rel::SaidaTexto::kAlturaLinha;
  memo.cresce = true;
  memo.texto = texto;
  return r;
}

// The report's text output (empty lines: no receipt).
QString Imprime(const QString& nome, const QString& texto) {
  // The Linhas methods return an empty string when their query finds nothing; stopping here keeps
  // an empty report from being run.
  if (texto.isEmpty()) return {};
  const auto r = Relatorio(nome, texto);
  // The engine is built on the report object, so r has to stay alive until printing is done.
  rel::Motor motor(*r);
  rel::SaidaTexto saida;
  motor.Imprime(saida);
  return saida.resultado;
}

}  // namespace frmMovFinFilhoRecibos

namespace rmf = frmMovFinFilhoRecibos;

// All four tables are required because the shared SELECT joins every one of them; with one absent
// the query could not run. The button's state and its click both depend on this check.
bool TfrmMovFinFilho::UsaRecibosComissao() {
  db::Catalogue& cat = Db().Catalog();
  for (const char* t : {"TBLCOMLANCRATEIO", "TBLCORRETORES", "TBLCMPRACOMDELANCAMENTOS", "TBLIMOVEIS"})
    if (!cat.TableExists(QLatin1String(t))) return false;
  return true;
}

// Enables the button only for a settled title (DHBAIXA filled) whose operation type is listed in
// TopsRecibo and whose NUFIN does not appear as NUFINORIG in TGFMDC. The tests on the current row
// come first, so the catalogue and the database are consulted only for titles that could qualify.
void TfrmMovFinFilho::AtualizaBotaoRecibo() {
  bool habilita = false;
  if (!Vazio() && !TopsRecibo.isEmpty() && !V("DHBAIXA").isNull() && TopsRecibo.contains(I("CODTIPOPER")) &&
      UsaRecibosComissao())
    habilita = !Db().SelectValue(QStringLiteral("SELECT NUFINORIG FROM TGFMDC WHERE NUFINORIG = :NUFIN"),
                                 {{QStringLiteral("NUFIN"), {I("NUFIN")}}})
                    .isValid();
  btnImprimeRecibo->setEnabled(habilita);
}

void TfrmMovFinFilho::btnImprimeReciboClick() {
  if (Vazio() || !UsaRecibosComissao()) return;
  // RECDESP 1 gives the payer's receipt; any other value gives the broker's.
  const bool pagador = I("RECDESP") == 1;
  const QString linhas = pagador ? LinhasReciboPagador() : LinhasReciboCorretor();
  if (linhas.isEmpty()) return;
  const auto r = rmf::Relatorio(pagador ? QStringLiteral("tfReciboPagador") : QStringLiteral("tfReciboCorretor"), linhas);
  TQRStandardPreview::Exibe(*r, this);
}

// The text versions skip the checks made by the button's click, so a current title and the
// commission tables must already be there. The result is empty when no line matches.
QString TfrmMovFinFilho::ImprimeReciboPagador() { return rmf::Imprime(QStringLiteral("tfReciboPagador"), LinhasReciboPagador()); }

QString TfrmMovFinFilho::ImprimeReciboCorretor() { return rmf::Imprime(QStringLiteral("tfReciboCorretor"), LinhasReciboCorretor()); }

// Starts from the current title's document, finds the contract instalments it belongs to, and
// lists their lines other than the payer's. What the brokers' lines leave of the amount received
// is shown as the administration's share.
QString TfrmMovFinFilho::LinhasReciboPagador() {
  db::Query q(nullptr, &Db());
  for (const char* l : rmf::kLinhas) q.SQL << QString::fromUtf8(l);
  // Index 8, counting from zero, is the "%1" element of kLinhas. Adding or removing an element
  // before it means changing this index here and in LinhasReciboCorretor. The extra columns begin
  // with their own comma, since the column before them has none.
  q.SQL[8] = QString::fromUtf8(rmf::kExtrasPagador);
  // The lines of the instalment the current title's document belongs to,
  // but the payer's own.
  q.SQL << QStringLiteral("WHERE R.RCLPESSOA <> 7 AND EXISTS (SELECT 1 FROM TBLCOMLANCRATEIO Z JOIN TGFFIN FZ ON FZ.NUFIN = Z.RCLNUFIN"
                          " WHERE Z.RCLCONTRATO = R.RCLCONTRATO AND Z.RCLPARCELA = R.RCLPARCELA AND FZ.CODTIPOPER = :CODTIPOPER"
                          " AND FZ.NUMNOTA = :NUMNOTA AND COALESCE(FZ.SERIENOTA, ' ') = :SERIENOTA)")
        << QStringLiteral("ORDER BY 6, COR.CORNOME, R.RCLIDENTIFICADOR");
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetValue(I("CODTIPOPER"));
  q.ParamByName(QStringLiteral("NUMNOTA")).SetValue(I("NUMNOTA"));
  const QString serie = T("SERIENOTA");
  // An empty series is sent as one blank to match the COALESCE in the query, which turns a null
  // SERIENOTA into the same blank.
  q.ParamByName(QStringLiteral("SERIENOTA")).SetValue(serie.isEmpty() ? QStringLiteral(" ") : serie);
  q.Open();
  if (q.IsEmpty()) return {};
  const num::Decimal recebido = rmf::Valor(q, "VALOREC");
  QStringList linhas;
  linhas << QStringLiteral("RECIBO DE PAGAMENTO DE PARCELA") << rmf::Texto(q, "RAZAOEMPRESA") << QString();
  // Passing all values in one arg call fills the places in a single pass, so a "%1" inside a
  // database text is not replaced by a later value. QTDPARC is the highest instalment number among
  // the contract's payer lines, giving for example "3/12".
  linhas << QStringLiteral("Contrato: %1  Parcela: %2/%3  Vencimento: %4")
                .arg(rmf::Texto(q, "RCLCONTRATO"), rmf::Texto(q, "RCLPARCELA"), rmf::Texto(q, "QTDPARC"), rmf::Data(q, "RCLVENCIMENTO"));
  linhas << QStringLiteral("Imóvel: %1  Proposta: %2").arg(rmf::Texto(q, "IMOVEL"), rmf::Data(q, "DTPROPOSTA"));
  linhas << QString();
  linhas << QStringLiteral("Recebemos de %1 (%2) a importância de %3 (%4), assim distribuída:")
                .arg(rmf::Texto(q, "PARCPAGA"), rmf::Texto(q, "DOCPAGA"), rmf::Moeda(recebido), rmf::Extenso(recebido));
  num::Decimal soma;
  for (q.First(); !q.Eof(); q.Next()) {
    const num::Decimal v = rmf::Valor(q, "RCLVALOR");
    soma = soma + v;
    linhas << QStringLiteral("  %1 %2: %3 (%4)").arg(rmf::Texto(q, "DEBCRED"), rmf::Texto(q, "CORNOME"), rmf::Moeda(v), rmf::Extenso(v));
  }
  // The loop left the cursor past the last row; the fields read below need it back on the first.
  q.First();
  // With 1000.00 received and broker lines of 300.00 and 150.50, soma is 450.50 and the
  // administration gets 549.50.
  const num::Decimal adm = recebido - soma;
  linhas << QStringLiteral("  Administração (%1): %2 (%3)").arg(rmf::Texto(q, "NOMEADM"), rmf::Moeda(adm), rmf::Extenso(adm));
  linhas << QString() << rmf::Texto(q, "NOMECID") << QString() << QStringLiteral("______________________________")
         << rmf::Texto(q, "RAZAOEMPRESA");
  return linhas.join(QLatin1Char('\n'));
}

// Selects by the current title's own NUFIN, not by its document, and prints one full block for
// each commission line linked to that title.
QString TfrmMovFinFilho::LinhasReciboCorretor() {
  db::Query q(nullptr, &Db());
  for (const char* l : rmf::kLinhas) q.SQL << QString::fromUtf8(l);
  // The broker's receipt uses none of the payer's columns. Emptying the element leaves a valid
  // statement, because PARCPAGA is then followed directly by FROM.
  q.SQL[8].clear();
  q.SQL << QStringLiteral("WHERE R.RCLNUFIN = :NUFIN") << QStringLiteral("ORDER BY R.RCLIDENTIFICADOR");
  q.ParamByName(QStringLiteral("NUFIN")).SetValue(I("NUFIN"));
  q.Open();
  if (q.IsEmpty()) return {};
  QStringList linhas;
  linhas << QStringLiteral("RECIBO DE COMISSÃO DE CORRETAGEM") << rmf::Texto(q, "RAZAOEMPRESA") << QString();
  for (q.First(); !q.Eof(); q.Next()) {
    const num::Decimal v = rmf::Valor(q, "RCLVALOR");
    linhas << QStringLiteral("Contrato: %1  Parcela: %2/%3  Vencimento: %4")
                  .arg(rmf::Texto(q, "RCLCONTRATO"), rmf::Texto(q, "RCLPARCELA"), rmf::Texto(q, "QTDPARC"), rmf::Data(q, "RCLVENCIMENTO"));
    linhas << QStringLiteral("Imóvel: %1  Proposta: %2").arg(rmf::Texto(q, "IMOVEL"), rmf::Data(q, "DTPROPOSTA"));
    linhas << QStringLiteral("Recebi de %1 a importância de %2 (%3), referente à comissão sobre a parcela paga por %4.")
                  .arg(rmf::Texto(q, "RAZAOEMPRESA"), rmf::Moeda(v), rmf::Extenso(v), rmf::Texto(q, "PARCPAGA"));
    linhas << QStringLiteral("Corretor: %1 (%2)  Parceiro: %3 %4 %5")
                  .arg(rmf::Texto(q, "CORNOME"), rmf::Texto(q, "DEBCRED"), rmf::Texto(q, "CODPARC"), rmf::Texto(q, "RAZAOSOCIAL"),
                       rmf::Texto(q, "CGC_CPF"));
    linhas << QString();
  }
  // City and signature are printed once, after all blocks, and come from the first line.
  q.First();
  linhas << rmf::Texto(q, "NOMECID") << QString() << QStringLiteral("______________________________") << rmf::Texto(q, "CORNOME");
  return linhas.join(QLatin1Char('\n'));
}
