// Rules of a note's confirmation that the engine's own confirmation and the
// note header's confirmation both apply: the budget release, the
// provisional flag of the budget, the cash movement, the taxes recomputed
// before confirming, the zeroed ICMS, the automatic compensation, the NF-e
// lot result, the ungrouping of boletos and the payment type's authorisation
// group; and the reads the header's confirmation decides on. Each caller
// keeps its own order of steps and, where they differ, gives its own texts;
// nothing here asks the person anything.
#include "base/DmTSI.h"
#include "base/security/metdreal.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/dmTGF.h"
#include "base/servicos/frmCompFDev.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"

// ---- budget --------------------------------------------------------------------------------

void TdmNumeracaoMotor::ValidaLiberacaoOrcamento(qint64 nuNota, const TTextosLiberacaoOrcamento& textos) {
  // Orcamento() hands out an object that outlives this call, so its LiberacaoSolicitada flag
  // carries state from one check to the next.
  TdmMetasONLine& orc = Orcamento();
  QString liberador, situacao;
  // The call fills liberador and situacao. The texts below are matched exactly, so any other
  // status, an empty one included, falls through to a fresh budget check.
  orc.SituacaoLiberacao(nuNota, liberador, QStringLiteral("E"), false, situacao);
  if (situacao == QLatin1String("Reprovada"))
    throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por %1.").arg(liberador));
  if (situacao == QLatin1String("Em andamento")) throw Exception(textos.EmAndamento + liberador);
  if (situacao == QLatin1String("Aprovada")) return;
  // Old requests are removed and the flag is cleared before the check, so a true
  // LiberacaoSolicitada afterwards can only come from this ValidaOrcamentoNota. Without the reset,
  // a value left by an earlier note would block this one.
  orc.ExcluiLiberacoesOrcamento(nuNota, QStringLiteral("E"));
  orc.LiberacaoSolicitada = false;
  orc.ValidaOrcamentoNota(nuNota);
  // No release was requested by the check, so the confirmation may go on.
  if (!orc.LiberacaoSolicitada) return;
  if (!textos.AguardandoComLiberador) throw Exception(textos.Aguardando);
  // The status is read again because the request was created after the first read, and liberador
  // must name who holds the new one. Texts used on this path need a %1 for that name.
  orc.SituacaoLiberacao(nuNota, liberador, QStringLiteral("E"), false, situacao);
  throw Exception(textos.Aguardando.arg(liberador));
}

// Movement J is provisional whatever the other values are. For the rest all three conditions must
// hold: V with S, P and -1 gives true, while V with S, P and 1 gives false.
bool TdmNumeracaoMotor::ProvisionaOrcamento(const QString& tipMov, const QString& pendente, const QString& tipAtualFin,
                                            qint64 atualFin) {
  return tipMov == QLatin1String("J") ||
         (pendente == QLatin1String("S") && tipAtualFin == QLatin1String("P") && atualFin == -1);
}

// ---- cash ----------------------------------------------------------------------------------

int TdmNumeracaoMotor::SinalCaixa(const QString& tipMov) {
  // The length test must come first: contains() is true for an empty string, so an empty type
  // would count as +1, and a text such as PV would match as well.
  if (tipMov.size() != 1) return 0;
  if (QStringLiteral("PVE").contains(tipMov)) return 1;
  if (QStringLiteral("OCD").contains(tipMov)) return -1;
  return 0;
}

void TdmNumeracaoMotor::RegistraCaixaNota(qint64 nuNota, const QString& tipMov, std::optional<double> valor) {
  const int sinal = SinalCaixa(tipMov);
  // Types with no cash effect leave here, before any database read.
  if (sinal == 0) return;
  // The test is on presence, not on the amount: a caller's explicit 0 is kept, and only a missing
  // value is read from the stored note.
  if (!valor)
    valor = Dm().dba
                .SelectValue(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                             {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                .toDouble();
  // The direction travels separately in sinal; the value itself is not negated for outgoing cash.
  dmTGF().RegistraMovimentoCaixa(nuNota, sinal, 0, QStringLiteral("E"), num::Dec(*valor));
}

// ---- taxes ---------------------------------------------------------------------------------

void TdmNumeracaoMotor::CalculaImpostosConfirmacao(qint64 nuNota, const std::function<void(int)>& passo) {
  // The callback is optional, and calling an empty std::function would throw, hence the test.
  auto avisa = [&passo](int n) {
    if (passo) passo(n);
  };
  // Steps 0 to 3 are announced before their calculation starts, so a caller showing progress gets
  // no call after the last one ends.
  avisa(0);
  CalculaPIS(nuNota);
  avisa(1);
  CalculaCOFINS(nuNota);
  avisa(2);
  CalculaCSLL(nuNota);
  avisa(3);
  CalculaImpostosAcessorios(nuNota, true, true, true, true, true);
}

void TdmNumeracaoMotor::ZeraICMSNota(int codEmp, qint64 nuNota, bool cupom, qint64 codParc, const QString& tipMov) {
  // SIMPLES is read from the partner codParc, not from the company codEmp that is passed along
  // with it.
  const QString simples = Dm().dba
                              .SelectValue(QStringLiteral("SELECT SIMPLES FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                           {{QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}}})
                              .toString();
  ZeraICMS(codEmp, nuNota, cupom, simples, tipMov);
}

// ---- compensation and the NF-e lot ---------------------------------------------------------

bool TdmNumeracaoMotor::CompensaTituloNota(qint64 nuNota, bool avisos, const QString& tipAtualFin, qint64 atualFin,
                                           qint64 atualFinEsperado, const std::function<void()>& aoCompensar) {
  // Cheap conditions are tested before the search for a title. With an expected value of 1, a note
  // whose atualFin is -1 returns false here.
  if (!avisos || tipAtualFin == QLatin1String("P") || atualFin != atualFinEsperado) return false;
  TfrmCompFDev& comp = RegistroFrmCompFDev::Instancia();
  QString nossoNum;
  if (!comp.BuscaTituloCompensacao(nuNota, nossoNum)) return false;
  // The callback runs only once a title is found and before it is compensated, so an exception
  // thrown in it prevents the compensation.
  if (aoCompensar) aoCompensar();
  comp.CompensaAutomaticamente(nuNota, nossoNum);
  return true;
}

bool TdmNumeracaoMotor::ConsultaRetornoLoteNota(qint64 nuNota, const QString& statusNFe, const QString& numReceb,
                                                qint64 nuLote, const QString& chaveNFe) {
  // False means that nothing was queried. True says only that the query was made, not what the
  // lot's result was.
  if (!dmNFE || statusNFe.trimmed() != QLatin1String("E") || numReceb.trimmed().isEmpty()) return false;
  // The list pairs key and note as key=number: key ABC of note 15 is sent as ABC=15.
  dmNFE->ConsultaRetornoLote(nuLote, numReceb.trimmed(), {chaveNFe.trimmed() + QLatin1Char('=') + QString::number(nuNota)},
                             QStringLiteral("1"));
  return true;
}

// ---- boletos and the payment type's group ---------------------------------------------------

void TdmNumeracaoMotor::DecideDesagrupamentoBoletos(qint64 nuNota, bool devolucao) {
  if (devolucao)
    ValidaDesagrupamentoBoletos(nuNota);
  else
    DesagruparBoletos = false;
}

bool TdmNumeracaoMotor::GrupoAutorizado(const QString& grupoTipo, const QString& gruposParceiro) {
  // The partner's groups are one-character codes; blanks and separators are
  // no codes.
  if (grupoTipo.size() != 1) return false;
  const QChar c = grupoTipo.at(0);
  if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';')) return false;
  // The search is case sensitive: group B is found in A;B, group b is not. An empty partner list
  // authorises nothing.
  return gruposParceiro.contains(c);
}

QString TdmNumeracaoMotor::Formata82(double valor) {
  // The width of 8 is a minimum padded on the left: 12.5 gives three blanks and 12.50, while
  // 1234567.89 simply takes ten characters. asprintf writes a point in any locale, which is why it
  // is replaced next.
  QString s = QString::asprintf("%8.2f", valor);
  s.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
  return s;
}

// ---- reads of the header's confirmation ----------------------------------------------------

namespace {

db::BoundValue RcbInt(qint64 v) { return {v, db::FieldType::Integer}; }

// The SQL must use :NUNOTA as its parameter. A null result converts to 0, which the counting
// callers read as none.
qint64 RcbInteiroNota(TDmTSI& dm, const QString& sql, qint64 nuNota) {
  return dm.dba.SelectValue(sql, {{QStringLiteral("NUNOTA"), RcbInt(nuNota)}}).toLongLong();
}

}  // namespace

qint64 TdmNumeracaoMotor::TransportadoraOrdemCarga(TDmTSI& dm, qint64 codEmp, qint64 ordemCarga) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT CODPARCTRANSP FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA"),
                   {{QStringLiteral("CODEMP"), RcbInt(codEmp)}, {QStringLiteral("ORDEMCARGA"), RcbInt(ordemCarga)}})
      .toLongLong();
}

bool TdmNumeracaoMotor::NotaTemFinanceiro(TDmTSI& dm, qint64 nuNota) {
  return RcbInteiroNota(dm, QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA"), nuNota) > 0;
}

bool TdmNumeracaoMotor::TemMotivosConferenciaImpostos(TDmTSI& dm, qint64 nuNota) {
  // Rows whose CODMOTIVO is null, 0 or 1 do not count as reasons.
  return RcbInteiroNota(dm,
                      QStringLiteral("SELECT COUNT(*) FROM TGFCCI WHERE NUNOTA = :NUNOTA AND "
                                     "COALESCE(CODMOTIVO, 0) NOT IN (0, 1)"),
                      nuNota) > 0;
}

bool TdmNumeracaoMotor::NotaConfirmadaGravada(TDmTSI& dm, qint64 nuNota) {
  // The status comes from the table, not from a loaded dataset, and is trimmed so that column
  // padding cannot defeat the comparison.
  return dm.dba
             .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                          {{QStringLiteral("NUNOTA"), RcbInt(nuNota)}})
             .toString()
             .trimmed() == QLatin1String("L");
}

qint64 TdmNumeracaoMotor::NumeroNotaGravado(TDmTSI& dm, qint64 nuNota) {
  return RcbInteiroNota(dm, QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nuNota);
}

void TdmNumeracaoMotor::ValidaReceituarios(TDmTSI& dm, qint64 nuNota, qint64 itensComReceituario) {
  const qint64 receitas =
      RcbInteiroNota(dm, QStringLiteral("SELECT COUNT(*) FROM TGAARTS WHERE NUNOTA = :NUNOTA"), nuNota);
  // The counts must match both ways: 3 items with 2 or with 4 prescriptions raise the error. With
  // no such items, the number of prescriptions is not looked at.
  if (itensComReceituario > 0 && itensComReceituario != receitas)
    throw Exception(QStringLiteral("Existem ítens sem receituário Agronômico."));
}

bool TdmNumeracaoMotor::ImprimeReceituarioAutomatico(TDmTSI& dm, qint64 nuNota) {
  // The items are counted only when automatic printing is configured, because && stops at the
  // first false.
  return dm.dba
                 .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO = 'IMPRECEIT' AND "
                                             "AUTOMATICO = 'S'"))
                 .toLongLong() > 0 &&
         RcbInteiroNota(dm,
                      QStringLiteral("SELECT COUNT(*) FROM TGFITE I INNER JOIN TGFPRO P ON P.CODPROD = "
                                     "I.CODPROD WHERE I.NUNOTA = :NUNOTA AND P.RECEITUARIO = 'S'"),
                      nuNota) > 0;
}

QList<int> TdmNumeracaoMotor::ProdutosLaudoInterno(TDmTSI& dm, qint64 nuNota) {
  db::Query q(nullptr, &dm.dba);
  // A product is listed once the number of distinct notes holding it reaches its QTDNFLAUDOSINT:
  // with 5, the fourth note does not list it and the fifth does, as do later ones. The current
  // note counts too. The test for at least 1 leaves out products with no limit, which would
  // otherwise always qualify.
  q.SQL = QStringList{QStringLiteral(
      "SELECT DISTINCT ITE.CODPROD FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
      "WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND COALESCE(PRO.QTDNFLAUDOSINT, 0) >= 1 "
      "AND (SELECT COUNT(DISTINCT I2.NUNOTA) FROM TGFITE I2 WHERE I2.CODPROD = ITE.CODPROD) >= "
      "PRO.QTDNFLAUDOSINT")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<int> produtos;
  for (; !q.Eof(); q.Next()) produtos << static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  return produtos;
}

bool TdmNumeracaoMotor::NotaTemLiberacoes(TDmTSI& dm, qint64 nuNota) {
  return dm.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE"),
                          {{QStringLiteral("NUCHAVE"), RcbInt(nuNota)}})
             .toLongLong() > 0;
}

// ---- printing inside a confirmation ----------------------------------------------------------

TImpressaoSemCommit::TImpressaoSemCommit() : antes_(FuncoesImpressao().CommitAposImprimir) {
  // The initialiser has already saved the old value in antes_, so it must stay ahead of this
  // assignment.
  FuncoesImpressao().CommitAposImprimir = false;
}

// Restoring in the destructor also covers an exception leaving the scope. Nested objects unwind
// correctly: the inner one puts back false, the outer one the original value.
TImpressaoSemCommit::~TImpressaoSemCommit() { FuncoesImpressao().CommitAposImprimir = antes_; }
