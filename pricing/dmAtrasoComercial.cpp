/*
 * Decides whether a sale to a partner may go on, checking overdue titles, partner blocks,
 * liberated limits, daily production capacity and the bonus used by a project. The constructor
 * loads the parameters and builds named queries; the methods bind and reopen them, so the rows of
 * the last opening are state shared by all methods. Abre must run before the overdue figures are
 * read, and AbreNota before the tests on the kind of sale. ValidaParceiro chains these steps for
 * one partner and note. A broken limit passes through VerificaLiberacao, which looks for a
 * liberation in TSILIB and otherwise registers a request.
 */
#include "pricing/dmAtrasoComercial.h"

#include <QPointer>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IFrmMsg_F12.h"
#include "base/servicos/IFrmSolicitLibLimite.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmAtrasoInterno.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmAtrasoComercial {

// The item events keep their liberation rows under the item table.
const QList<int>& AtrEventosItem() {
  // Event 53 of ValidarCapM3 is not among them: its rows are kept under TGFCAB although they carry
  // an item sequence. Adding or removing a number here changes the table under which TabelaEvento
  // looks up, requests and deletes the rows of that event.
  static const QList<int> eventos{25, 27, 36, 37, 38, 40, 46};
  return eventos;
}

}  // namespace dmAtrasoComercial
}  // namespace

QString AtrCampo(const db::DataSet& ds, const char* campo) { return conv::Texto(ds, campo); }
// Amounts are compared as scaled integers, not as floating point, so that equal amounts compare as
// equal.
qint64 AtrMoedaCampo(const db::DataSet& ds, const char* campo) {
  return num::ParaMoeda(ds.FieldByName(QLatin1String(campo)).AsFloat());
}
qint64 AtrInteiro(const db::DataSet& ds, const char* campo) { return conv::Inteiro(ds, campo); }

// ---- creation --------------------------------------------------------------------------

TdmAtrasoComercial::TdmAtrasoComercial(TDmTSI& dm, QObject* dono)
    : TdmAtraso(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  CarregarParamComerciais();
  // Only the exact text "S" switches a parameter on; any other text reads as off.
  auto logico = [&dm](const char* chave) { return dm.ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  Param.ValM3DtEnt = logico("VALM3DTENT");
  Param.UsaTolerInadimp = logico("USATOLERINADIMP");
  Param.BloqMatriz = logico("BLOQMATRIZ");
  Param.ValDescMax = static_cast<int>(dm.ParamInteiro(QStringLiteral("VALDESCMAX")));
  Param.AliqDesc = static_cast<int>(dm.ParamInteiro(QStringLiteral("ALIQDESC")));
  Param.DescBonif = logico("DESCBONIF");
  Param.EditMPSomPreco = logico("EDITMPSOMPRECO");
  // The test is reversed here: everything except "N" switches it on.
  Param.BxaFutLcAtra = dm.ParamLogico(QStringLiteral("BXAFUTLCATRA")) != QLatin1String("N");
  Param.BloqVendaVist = logico("BLOQVENDAVIST");
  Param.LimCIF = num::ParaMoeda(dm.ParamDecimal(QStringLiteral("LIMCIF")));
  Param.VOrdAline = logico("VORDALINE");
  Param.DescFOB = logico("DESCFOB");

  // The note engine is shared: made here when nobody made it yet.
  RegistroDmNumeracao::Instancia();

  // Overdue titles: receivables (RECDESP 1) that are not provisional, due
  // before the reference date minus the tolerance, not settled or settled
  // after the settlement reference.
  d_->queAtraso = NovaConsultaComercial(
      this, dm, "queAtraso",
      {QStringLiteral("SELECT MIN(DTVENC) AS DTVENC, SUM(VLRDESDOB * RECDESP) AS DEBITO"), QStringLiteral("FROM TGFFIN "),
       QStringLiteral("WHERE CODPARC = :CODPARC"), QStringLiteral("AND DTVENC < :DTVENC"), QStringLiteral("AND RECDESP = 1"),
       QStringLiteral("AND (DHBAIXA IS NULL OR DHBAIXA > :DTBAIXA)"), QStringLiteral("AND PROVISAO = 'N'")});
  // The same for every branch of a head office.
  d_->queAtrasoMatriz = NovaConsultaComercial(
      this, dm, "queAtrasoMatriz",
      {QStringLiteral("SELECT MIN(FIN.DTVENC) AS DTVENC, SUM(FIN.VLRDESDOB * FIN.RECDESP) AS DEBITO"),
       QStringLiteral("FROM TGFFIN FIN"), QStringLiteral("INNER JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"),
       QStringLiteral("WHERE PAR.CODPARCMATRIZ = :CODPARC"), QStringLiteral("AND FIN.DTVENC < :DTVENC"),
       QStringLiteral("AND FIN.RECDESP = 1"), QStringLiteral("AND (FIN.DHBAIXA IS NULL OR FIN.DHBAIXA > :DTBAIXA)"),
       QStringLiteral("AND FIN.PROVISAO = 'N'")});
  if (DmEst().UsaTabelasErr()) {
    // The trailing blank in the search text matters. It keeps the replacement to the table name,
    // and it is why the first query writes "FROM TGFFIN " with a blank at the end: without it that
    // line would not match and the query would go on reading TGFFIN.
    for (db::Query* q : {d_->queAtraso, d_->queAtrasoMatriz})
      for (QString& linha : q->SQL) linha.replace(QStringLiteral("TGFFIN "), QStringLiteral("TGFFIN_ERR "));
  }

  // Serves two readers: CodParcMatriz takes the head office from it and Abre the tolerance. Each
  // AbreMatriz replaces the row for both.
  d_->queMatriz = NovaConsultaComercial(
      this, dm, "queMatriz",
      {QStringLiteral("SELECT CODPARCMATRIZ, TOLERINADIMP FROM TGFPAR"), QStringLiteral("WHERE CODPARC = :CODPARC")});
  // DESCBONIF of the partner and DESCPROM of the negotiation type hold
  // letters in columns that an older data model declared numeric: they are
  // read as text.
  queParceiro = NovaConsultaComercial(
      this, dm, "queParceiro",
      {QStringLiteral("SELECT CODPARC, MOTBLOQ, BLOQUEAR, PRAZOPAG, CODPARCMATRIZ, NOMEPARC, LIMCRED, LIMCREDMENSAL,"),
       QStringLiteral("CLASSIFICMS, CAST(DESCBONIF AS VARCHAR(1)) AS DESCBONIF, CODREG, CODCID"),
       QStringLiteral("FROM TGFPAR"),
       QStringLiteral("WHERE CODPARC = :CODPARC")});
  // A query apart from queParceiro, so that looking at the head office does not move queParceiro
  // away from the partner being checked.
  d_->queParcMatriz = NovaConsultaComercial(
      this, dm, "queParcMatriz",
      {QStringLiteral("SELECT MOTBLOQ, BLOQUEAR, PRAZOPAG FROM TGFPAR"), QStringLiteral("WHERE CODPARC = :CODPARC")});

  // TGFTPV and TGFTOP are joined by code and DHALTER, so the note is judged by the version of the
  // negotiation and operation types it was recorded with, not by the latest one. They are left
  // joins: a note without a matching version still returns its row, with those columns null.
  queNota = NovaConsultaComercial(
      this, dm, "queNota",
      {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.SERIENOTA, CAB.CODTIPVENDA, CAB.CODEMP, CAB.CODEMPNEGOC,"),
       QStringLiteral("CAB.DTNEG, CAB.DTENTSAI, CAB.CODPARC, CAB.CODPARCREMETENTE, CAB.CODPARCCONSIGNATARIO,"),
       QStringLiteral("CAB.CODPARCDEST, CAB.CODPARCTRANSP, CAB.VLRNOTA, CAB.TIPMOV, CAB.CODTIPOPER, CAB.DHTIPOPER,"),
       QStringLiteral("CAB.VLRDESCSERV, CAB.VLRDESCTOT, CAB.VLRDESCTOTITEM, CAB.PERCDESC, CAB.VLRSEG, CAB.VLRDESTAQUE,"),
       QStringLiteral("CAB.VLRJURO, CAB.TIPIPIEMB, CAB.IPIEMB, CAB.VLREMB, CAB.TIPFRETE, CAB.VLRFRETE, CAB.CIF_FOB,"),
       QStringLiteral("CAB.DHTIPVENDA, CAB.STATUSNOTA, CAB.BASEICMS, CAB.CODVEND,"),
       QStringLiteral("TPV.VALPRAZOCLIENTE, TPV.SUBTIPOVENDA, TPV.VENDAMIN, TPV.VENDAMAX, TPV.PRAZOMEDMAX, TPV.PRAZOMAX,"),
       QStringLiteral("CAST(TPV.DESCPROM AS VARCHAR(1)) AS DESCPROM, TPV.TIPJURO, TPV.CODFORMDESCMAX,"),
       QStringLiteral("TPV.CODFORMDESCMAXITENS, TPV.DESCMAX,"),
       QStringLiteral("TPV.LUCROMIN, TPV.MARGEMMIN,"),
       QStringLiteral("TPO.VALIDAATRASO, TPO.VALIDAMEDIANEGOC, TPO.CLASSIFICMS, TPO.CUPOMFISCAL, TPO.BONIFICACAO,"),
       QStringLiteral("TPO.EXIGELIB, TPO.EXIGANALITENS, TPO.EXIGELIBSEMPRE, TPO.ATUALFIN, TPO.TIPATUALFIN,"),
       QStringLiteral("TPO.EXIGELAUDO, TPO.EXIGECOTACAO, TPO.ATUALBEM, TPO.CALCICMS"),
       QStringLiteral("FROM TGFCAB CAB"),
       QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"),
       QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});

  // The four parameters together identify a liberation: the note, the table given by TabelaEvento,
  // the event and the sequence.
  d_->queLib = NovaConsultaComercial(
      this, dm, "queLib",
      {QStringLiteral("SELECT VLRLIBERADO, VLRATUAL, DHLIB, REPROVADO FROM TSILIB"),
       QStringLiteral("WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA")});
}

// Defined here, where Interno is a complete type, because destroying d_ needs it.
TdmAtrasoComercial::~TdmAtrasoComercial() = default;

// ---- overdue titles --------------------------------------------------------------------

void TdmAtrasoComercial::Abre(int codParc, TDateTime data) {
  // Zero is also the mark of "nothing opened yet" that ExigeAbertura tests, so it cannot be
  // accepted as a partner.
  if (codParc == 0) throw Exception(QString::fromUtf8("Não existe atraso para o parceiro zero."));
  d_->parceiroAberto = codParc;
  d_->queAtual = d_->queAtraso;
  if (ParamComerciais.AtrasMatriz) {
    AbreMatriz(codParc);
    // With ATRASMATRIZ behaviour on, the titles of the whole group count. If partner 12 has head
    // office 10, parceiroAberto becomes 10 and queAtrasoMatriz sums the titles of the partners
    // whose CODPARCMATRIZ is 10. A partner without a head office stays on its own titles.
    const int matriz = CodParcMatriz();
    if (matriz != 0) {
      d_->parceiroAberto = matriz;
      d_->queAtual = d_->queAtrasoMatriz;
    }
  }
  // The reference is the server's date of this call unless one is given.
  d_->dataRef = data == 0 ? os::DateOf(dm_.DataServidor()) : os::DateOf(data);
  // The general tolerance holds unless the tolerance per partner is switched on; then it is
  // replaced, not added to.
  int tolerancia = ParamComerciais.DiasCar;
  if (Param.UsaTolerInadimp) {
    // Reads the tolerance of the partner whose titles are summed, which is the head office when
    // the search moved there. It also leaves queMatriz on that partner, so a later CodParcMatriz
    // answers for it and no longer necessarily for codParc.
    AbreMatriz(d_->parceiroAberto);
    tolerancia = d_->queMatriz->IsEmpty() ? 0 : static_cast<int>(conv::Inteiro(*d_->queMatriz, "TOLERINADIMP"));
  }
  db::Query& q = *d_->queAtual;
  q.Close();
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(d_->parceiroAberto);
  // The comparison in the query is strict. With reference 10 March and tolerance 3 the bound is 7
  // March: a title due on the 6th is overdue, one due on the 7th is not yet.
  q.ParamByName(QStringLiteral("DTVENC")).SetAsDate(d_->dataRef - tolerancia);
  // A title settled after the reference day still counts on that day; with
  // BXAFUTLCATRA "N" only titles without a settlement count.
  q.ParamByName(QStringLiteral("DTBAIXA"))
      .SetAsDateTime(Param.BxaFutLcAtra ? d_->dataRef + 0.99999 : os::EncodeDate(2100, 12, 31));
  // The query has aggregates and no GROUP BY, so it returns one row even when no title matches;
  // DTVENC and DEBITO are then null. That is why the readers below test the values and not whether
  // the query is empty.
  q.Open();
}

// Abre stores a partner other than zero and chooses queAtual, so zero here means there is no query
// to read from.
void TdmAtrasoComercial::Interno::ExigeAbertura() const {
  if (parceiroAberto == 0) throw Exception(QString::fromUtf8("A função ABRE deve ser executada primeiro."));
}

// An empty text means that nothing is overdue, and ValidaParceiro relies on that to decide whether
// to go on.
QString TdmAtrasoComercial::MensagemAtraso() {
  d_->ExigeAbertura();
  const db::Query& q = *d_->queAtual;
  const qint64 debito = AtrMoedaCampo(q, "DEBITO");
  // A sum of zero or less counts as no debt, even when DTVENC holds a date.
  if (debito <= 0) return QString();
  return QString::fromUtf8("Cliente em atraso desde o dia %1. Total atrasado: %2")
      .arg(os::DateToStr(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()), FormataMoeda(debito));
}

int TdmAtrasoComercial::DiasAtraso() {
  d_->ExigeAbertura();
  const db::Field& venc = d_->queAtual->FieldByName(QStringLiteral("DTVENC"));
  // No overdue title was found, so there is no date to count from.
  if (venc.IsNull()) return 0;
  // The days run from the oldest due date and the tolerance is not taken off. A title due on 1
  // March gives 10 days at reference 11 March, even with a tolerance of 3. Cutting the time of day
  // from the due date keeps the difference in whole days.
  return static_cast<int>(std::trunc(d_->dataRef - os::DateOf(venc.AsDateTime())));
}

qint64 TdmAtrasoComercial::ValorAtraso() {
  d_->ExigeAbertura();
  return AtrMoedaCampo(*d_->queAtual, "DEBITO");
}

void TdmAtrasoComercial::AbreMatriz(int codParc) {
  db::Query& q = *d_->queMatriz;
  q.Close();
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
}

// Answers for the partner of the last AbreMatriz. Zero covers three cases alike: the query is
// closed, the partner was not found, or it has no head office.
int TdmAtrasoComercial::CodParcMatriz() const {
  const db::Query& q = *d_->queMatriz;
  if (!q.Active() || q.IsEmpty()) return 0;
  return static_cast<int>(conv::Inteiro(q, "CODPARCMATRIZ"));
}

// ---- partner blocks --------------------------------------------------------------------

void TdmAtrasoComercial::Interno::AbreParceiro(db::Query& q, int codParc) {
  q.Close();
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
}

// Shows the block reason as a warning. With VORDALINE on, BLOQUEAR is ignored and the reason
// appears only when the partner differs from the last one notified. With it off, the reason
// appears at each call, but only for a partner that is not blocked; MensagemBloqueio covers the
// blocked ones.
void TdmAtrasoComercial::AvisoBloqueio(int codParc) {
  d_->AbreParceiro(*queParceiro, codParc);
  const QString motivo = queParceiro->FieldByName(QStringLiteral("MOTBLOQ")).AsString();
  const bool temMotivo = !motivo.trimmed().isEmpty();
  if (Param.VOrdAline) {
    if (temMotivo && codParc != d_->ultimoNotificado) Msg_F12().MostraAviso(motivo);
  } else if (conv::Texto(*queParceiro, "BLOQUEAR") != QLatin1String("S") && temMotivo) {
    Msg_F12().MostraAviso(motivo);
  }
  // Recorded even when nothing was shown. With VORDALINE on, this keeps the MensagemBloqueio that
  // ValidaParceiro calls later from repeating the reason just shown for the same partner.
  d_->ultimoNotificado = codParc;
}

// The counterpart of AvisoBloqueio: with VORDALINE off it speaks only for a partner whose BLOQUEAR
// is "S". It informs without stopping the sale; the exception comes from VerificaBloqueioPrazo.
void TdmAtrasoComercial::MensagemBloqueio(int codParc) {
  d_->AbreParceiro(*queParceiro, codParc);
  const QString motivo = queParceiro->FieldByName(QStringLiteral("MOTBLOQ")).AsString();
  const bool temMotivo = !motivo.trimmed().isEmpty();
  if (Param.VOrdAline) {
    if (temMotivo && codParc != d_->ultimoNotificado) Msg_F12().MostraMensagem(motivo);
  } else if (conv::Texto(*queParceiro, "BLOQUEAR") == QLatin1String("S") && temMotivo) {
    Msg_F12().MostraMensagem(motivo);
  }
  d_->ultimoNotificado = codParc;
}

// Forgets the last partner notified, so that a new confirmation shows the reason again even when
// the partner is the same.
void TdmAtrasoComercial::IniciaConfirmacao() { d_->ultimoNotificado = 0; }

// Needs queParceiro open on the partner being checked. Returns the code of the blocked head
// office, or 0 when there is no block to apply; motivo is written only in the blocked case.
int TdmAtrasoComercial::Interno::MatrizBloqueada(TdmAtrasoComercial& m, QString& motivo) {
  const int codParc = static_cast<int>(conv::Inteiro(*m.queParceiro, "CODPARC"));
  const int matriz = static_cast<int>(conv::Inteiro(*m.queParceiro, "CODPARCMATRIZ"));
  // A partner that is its own head office is skipped: VerificaBloqueioPrazo has already tested its
  // BLOQUEAR before coming here.
  if (!m.Param.BloqMatriz || matriz == 0 || matriz == codParc) return 0;
  AbreParceiro(*queParcMatriz, matriz);
  if (queParcMatriz->IsEmpty() || conv::Texto(*queParcMatriz, "BLOQUEAR") != QLatin1String("S")) return 0;
  motivo = queParcMatriz->FieldByName(QStringLiteral("MOTBLOQ")).AsString();
  return matriz;
}

// Tests the partner's own block first and the head office's after it, so the partner's reason wins
// when both are blocked. Reopening queParceiro also supplies the row that MatrizBloqueada reads.
void TdmAtrasoComercial::VerificaBloqueioPrazo(int codParc) {
  d_->AbreParceiro(*queParceiro, codParc);
  if (conv::Texto(*queParceiro, "BLOQUEAR") == QLatin1String("S"))
    throw Exception(QString::fromUtf8("Venda à prazo bloqueada.\rMotivo: ") +
                    queParceiro->FieldByName(QStringLiteral("MOTBLOQ")).AsString());
  QString motivo;
  if (d_->MatrizBloqueada(*this, motivo) != 0)
    throw Exception(QString::fromUtf8("Venda à prazo bloqueada pela Matriz.\rMotivo: ") + motivo);
}

void TdmAtrasoComercial::ValidaParceiro(const QString& modoAtraso, int codParc, qint64 nuNota) {
  // Runs before the checks that may throw, so the operator sees the reason even when the sale is
  // then refused.
  AvisoBloqueio(codParc);
  // Opening the note moves queParceiro to the note's own partner. Without the reopening that
  // follows, EhVendaVista would test the name of that partner instead of codParc.
  AbreNota(nuNota);
  // The partner of the check, whatever the note says.
  d_->AbreParceiro(*queParceiro, codParc);
  // Mode "N" skips the overdue check and "A" only informs. Any other mode demands a liberation of
  // event 8, except for a cash sale, which is only informed.
  if (modoAtraso != QLatin1String("N") && codParc != 0) {
    Abre(codParc);
    const QString mensagem = MensagemAtraso();
    if (!mensagem.isEmpty()) {
      if (modoAtraso == QLatin1String("A") || EhVendaVista()) {
        ui::MessageDlg(mensagem, ui::MsgDlgType::Information, ui::mbOK);
      } else {
        // The limit is zero days, so one day late already needs a liberation. The days travel as a
        // scaled amount: 5 days become 50000. A liberation of 5 days covers the 5th day; on the
        // 6th the value is 60000 and a new request is made, unless the DIASTOLCREATR period still
        // holds.
        qint64 limite = 0;
        bool solicitou = false;
        if (!VerificaLiberacao(nuNota, 8, limite, static_cast<qint64>(DiasAtraso()) * 10000, 0, solicitou, true))
          throw Exception(mensagem);
      }
    }
  }
  // A cash sale to a blocked partner goes on with a message, while the last line of this method
  // refuses the same partner when the sale is on credit.
  if (EhVendaVista()) MensagemBloqueio(codParc);
  if (!queNota->IsEmpty() && conv::Texto(*queNota, "VALPRAZOCLIENTE") == QLatin1String("S")) {
    const db::Field& prazo = queParceiro->FieldByName(QStringLiteral("PRAZOPAG"));
    // Only a term filled in as zero blocks; a null PRAZOPAG passes.
    if (!prazo.IsNull() && prazo.AsInteger() == 0)
      throw Exception(QString::fromUtf8("Prazo bloqueado no cadastro de Parceiros."));
  }
  if (!EhVendaVista()) VerificaBloqueioPrazo(codParc);
}

// ---- the note --------------------------------------------------------------------------

void TdmAtrasoComercial::AbreNota(qint64 nuNota) {
  queNota->Close();
  queNota->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queNota->Open();
  // Kept for ExcluiLiberacaoPendente, which receives no note number of its own.
  d_->nuNotaExclusao = nuNota;
  // A note that is not found opens queParceiro for partner 0, so the row of the previous partner
  // does not linger in the tests below.
  const int codParc = queNota->IsEmpty() ? 0 : static_cast<int>(conv::Inteiro(*queNota, "CODPARC"));
  d_->AbreParceiro(*queParceiro, codParc);
}

// Looks at the partner last opened in queParceiro, by name and not by code. Blanks at the ends and
// letter case do not matter: " Consumidor " matches, "CONSUMIDOR FINAL" does not.
bool TdmAtrasoComercial::Interno::Consumidor(const TdmAtrasoComercial& m) {
  return !m.queParceiro->IsEmpty() &&
         m.queParceiro->FieldByName(QStringLiteral("NOMEPARC")).AsString().trimmed().toUpper() ==
             QLatin1String("CONSUMIDOR");
}

// Needs AbreNota to have run. Without a note the subtype is 0, so only the consumer partner counts
// as cash. Subtype 1 stops counting when BLOQVENDAVIST is on and then goes through the credit
// checks of ValidaParceiro.
bool TdmAtrasoComercial::EhVendaVista() {
  if (Interno::Consumidor(*this)) return true;
  const qint64 subTipo = queNota->IsEmpty() ? 0 : conv::Inteiro(*queNota, "SUBTIPOVENDA");
  return subTipo == 6 || subTipo == 7 || (subTipo == 1 && !Param.BloqVendaVist);
}

// Differs from EhVendaVista in one point: subtype 1 counts whatever BLOQVENDAVIST says.
bool TdmAtrasoComercial::EhVendaVistaOuConsumidor() {
  if (Interno::Consumidor(*this)) return true;
  const qint64 subTipo = queNota->IsEmpty() ? 0 : conv::Inteiro(*queNota, "SUBTIPOVENDA");
  return subTipo == 1 || subTipo == 6 || subTipo == 7;
}

// Either sign is enough: the series "CF" in any letter case, or the CUPOMFISCAL flag of the
// operation type.
bool TdmAtrasoComercial::EhCupomFiscal() {
  if (queNota->IsEmpty()) return false;
  return conv::Texto(*queNota, "SERIENOTA").toUpper() == QLatin1String("CF") ||
         conv::Texto(*queNota, "CUPOMFISCAL") == QLatin1String("S");
}

// ---- liberations -----------------------------------------------------------------------

QString TdmAtrasoComercial::TabelaEvento(int evento) {
  // Event 25 gives TGFITE and event 8 gives TGFCAB. Request, lookup and clean-up must use the same
  // answer, or a liberation would not be found again.
  return dmAtrasoComercial::AtrEventosItem().contains(evento) ? QStringLiteral("TGFITE") : QStringLiteral("TGFCAB");
}

// The sign of limite chooses the rule: zero or more is a ceiling for atual, a negative value is a
// floor given by its absolute value. It is also an output, and comes back positive after a floor
// check. True means a liberation or an exemption applies. False alone does not mean refusal: a
// value inside its limit with no liberation also returns false, and only solicitou tells that a
// request was made.
bool TdmAtrasoComercial::VerificaLiberacao(qint64 nuNota, int evento, qint64& limite, qint64 atual, double total,
                                           bool& solicitou, bool mostraDialogo, int sequencia,
                                           const QString& observacao) {
  solicitou = false;
  // A complementary note is exempt: the limit is raised to the current value and TSILIB is not
  // read.
  if (DmEst().EhNFComplementar(nuNota)) {
    limite = atual;
    return true;
  }
  const QString tabela = TabelaEvento(evento);
  db::Query& q = *d_->queLib;
  q.Close();
  q.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("TABELA")).SetAsString(tabela);
  q.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  qint64 liberado = 0;
  TDateTime dhLib = 0;
  if (!q.IsEmpty()) {
    // A rejected request stops the caller at once, before the tolerance days and even when the
    // value is now within its limit.
    if (conv::Texto(q, "REPROVADO") == QLatin1String("S"))
      throw Exception(QString::fromUtf8("Solicitação de Liberação reprovada."));
    liberado = AtrMoedaCampo(q, "VLRLIBERADO");
    if (!q.FieldByName(QStringLiteral("DHLIB")).IsNull()) dhLib = q.FieldByName(QStringLiteral("DHLIB")).AsDateTime();
  }
  q.Close();

  // Credit and overdue liberations stay valid for DIASTOLCREATR days.
  if ((evento == 3 || evento == 8) && ParamComerciais.DiasTolCreAtr > 0 && dhLib != 0 &&
      dm_.DataServidor() < os::DateOf(dhLib) + ParamComerciais.DiasTolCreAtr) {
    // The liberated amount is not compared in this case. With 5 days, a liberation given on 10
    // March at 14:00 holds through 14 March, because the count starts at midnight of the 10th and
    // the end is exclusive.
    limite = atual;
    return true;
  }

  bool resultado = false;
  bool pede = false;
  if (limite >= 0) {
    // Ceiling: a liberated value above the limit moves it up.
    if (liberado > limite) {
      // With limit 1000 and 1500 liberated, a current value of 1200 passes with limit 1500 and the
      // result is true. A current value of 1600 still exceeds it, so a new request is made and the
      // result goes back to false.
      limite = liberado;
      resultado = true;
    }
    pede = limite < atual;
  } else {
    // Floor: a liberated value below the minimum moves it down.
    limite = -limite;
    // Zero means nothing was liberated and must not count, or it would pull each floor down to
    // zero. With floor 100 and 80 liberated, a current value of 90 passes and one of 70 asks
    // again.
    if (liberado != 0 && liberado < limite) {
      limite = liberado;
      resultado = true;
    }
    pede = limite > atual;
  }
  // The request is registered with the limit in force, including one already moved by an earlier
  // liberation. Only afterwards is limite set to the current value, so the order of these lines
  // matters.
  if (pede) {
    SolicitLibLimite().RegistrarSolicitacao(nuNota, evento, tabela, num::DecimalDeMoeda(atual),
                                            num::DecimalDeMoeda(limite), num::Dec(total).Arredonda(2), mostraDialogo,
                                            sequencia, observacao, 0);
    solicitou = true;
    limite = atual;
    resultado = false;
  }
  return resultado;
}

// After this the row no longer meets the VLRLIBERADO = 0 condition of ExcluiPendentes, so that
// clean-up leaves it in place.
void TdmAtrasoComercial::MarcaLiberacaoItem(qint64 nuNota, int evento, const QString& observacao,
                                            const QString& tabela, int sequencia) {
  // Only an open request is marked: an approved row keeps its liberated
  // value.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = -1, OBSERVACAO = :OBSERVACAO"
                                 " WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                                 " AND SEQUENCIA = :SEQUENCIA AND VLRLIBERADO = 0"),
                  {{QStringLiteral("OBSERVACAO"), {observacao.left(255)}},
                   {QStringLiteral("NUCHAVE"), {nuNota, db::FieldType::Integer}},
                   {QStringLiteral("TABELA"), {tabela}},
                   {QStringLiteral("EVENTO"), {evento, db::FieldType::Integer}},
                   {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
}

// Covers all sequences of the event in the note. Only rows still waiting go: a liberated value or
// a rejection is a decision already taken and stays for VerificaLiberacao to find.
void TdmAtrasoComercial::Interno::ExcluiPendentes(TDmTSI& dm, qint64 nuNota, int evento) {
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA"
                                " AND VLRLIBERADO = 0 AND EVENTO = :EVENTO AND REPROVADO = 'N'"),
                 {{QStringLiteral("NUCHAVE"), {nuNota, db::FieldType::Integer}},
                  {QStringLiteral("TABELA"), {TabelaEvento(evento)}},
                  {QStringLiteral("EVENTO"), {evento, db::FieldType::Integer}}});
}

// Acts on the note last opened with AbreNota, so that call must come first.
void TdmAtrasoComercial::ExcluiLiberacaoPendente(int evento) { d_->ExcluiPendentes(dm_, d_->nuNotaExclusao, evento); }

// ---- daily capacity in cubic metres ----------------------------------------------------

void TdmAtrasoComercial::ValidarCapM3(qint64 nuNota, QStringList* pendentes, bool mostraDialogo, QStringList* erros) {
  Q_UNUSED(erros);
  if (!Param.ValM3DtEnt) return;
  // Waiting requests of an earlier check are dropped first, since the order may have changed: a
  // group that now fits leaves no request behind, and one that does not asks again with its new
  // total.
  d_->ExcluiPendentes(dm_, nuNota, 53);
  const QList<QPair<QString, db::BoundValue>> pNota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
  db::Query grupos(nullptr, &dm_.dba);
  // One row per company and start date, as the capacity is daily and belongs to the company. The
  // lowest item sequence stands for the group and becomes the key of its liberation, so removing
  // that item from the order changes the key.
  grupos.SQL = QStringList{
      QStringLiteral("SELECT ITE.CODEMP, ITE.DTINICIO, EMP.CAPDIAPRODM3, SUM(ITE.M3) AS TOTM3,"
                     " MIN(ITE.SEQUENCIA) AS SEQUENCIA"),
      QStringLiteral("FROM TGFITE ITE"), QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("LEFT JOIN TGFEMP EMP ON EMP.CODEMP = ITE.CODEMP"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND CAB.TIPMOV = 'P' AND PRO.VALCAPM3 = 'S'"),
      QStringLiteral("GROUP BY ITE.CODEMP, ITE.DTINICIO, EMP.CAPDIAPRODM3"),
      QStringLiteral("ORDER BY ITE.CODEMP, ITE.DTINICIO")};
  grupos.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  grupos.Open();
  QStringList locais;
  for (; !grupos.Eof(); grupos.Next()) {
    const qint64 codEmp = conv::Inteiro(grupos, "CODEMP");
    const TDateTime inicio = grupos.FieldByName(QStringLiteral("DTINICIO")).AsDateTime();
    // Inside a transaction the company row is locked first, so two orders
    // of the same day are checked one after the other.
    if (dm_.dba.InTransaction() && !dm_.dba.GetDialect().RowLockSql().isEmpty())
      dm_.dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFEMP WHERE CODEMP = :CODEMP") +
                              dm_.dba.GetDialect().RowLockSql(),
                          {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}});
    // The cubic metres of confirmed orders of that company and day; this
    // order's own items are counted once, from its own group.
    const double reservado =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COALESCE(SUM(ITE.M3), 0) FROM TGFITE ITE"
                                        " INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                                        " INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                        " WHERE ITE.STATUSNOTA = 'L' AND ITE.CODEMP = :CODEMP"
                                        " AND ITE.DTINICIO = :DTINICIO AND PRO.VALCAPM3 = 'S'"
                                        " AND CAB.TIPMOV = 'P' AND ITE.NUNOTA <> :NUNOTA"),
                         {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                          {QStringLiteral("DTINICIO"), {os::ToQDate(inicio), db::FieldType::Date}},
                          {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
            .toDouble();
    // Both sides are rounded to two decimals so that the residue of floating-point sums cannot
    // exceed the capacity by itself. With 80 reserved, 25.5 in this order and a capacity of 100,
    // the total is 105.5 and a liberation is needed.
    const double total = Arredonda(reservado + grupos.FieldByName(QStringLiteral("TOTM3")).AsFloat(), 2);
    const double capacidade = Arredonda(grupos.FieldByName(QStringLiteral("CAPDIAPRODM3")).AsFloat(), 2);
    // A total equal to the capacity still fits.
    if (capacidade >= total) continue;
    const int sequencia = static_cast<int>(conv::Inteiro(grupos, "SEQUENCIA"));
    qint64 limite = num::ParaMoeda(capacidade);
    bool solicitou = false;
    // The returned value is not used, because it is also false when nothing had to be liberated.
    // solicitou is what separates a group left waiting from one that an earlier liberation covers.
    VerificaLiberacao(nuNota, 53, limite, num::ParaMoeda(total), 0, solicitou, mostraDialogo, sequencia,
                      QStringLiteral("Empresa: ") + QString::number(codEmp) + QStringLiteral(" Data: ") +
                          os::DateToStr(inicio));
    // The line goes to the caller's list when there is one, and the caller then decides what to
    // do. Without a list it is gathered in locais.
    if (solicitou) {
      const QString linha = QString::fromUtf8("[ Item: %1 ] = Aguardando Liberação: M3 maior que o permitido na Capacidade de "
                                   "Produção Diária em M3 da Empresa na data %2")
                                .arg(sequencia)
                                .arg(os::DateToStr(inicio));
      (pendentes ? *pendentes : locais) << linha;
    }
  }
  // Thrown only after the loop, so each group over its capacity has its request registered and the
  // message names them all at once.
  if (!locais.isEmpty()) throw Exception(locais.join(QLatin1Char('\n')));
}

// ---- project bonus ---------------------------------------------------------------------

void TdmAtrasoComercial::SaldoBonificacaoProjeto(int codProj, qint64& limite, qint64& usado) {
  const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODPROJ"), {codProj, db::FieldType::Integer}}};
  // Bonus notes (TOP version with BONIFICACAO "S") that are not open orders.
  const QString bonificadas =
      QStringLiteral(" INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE TPO.BONIFICACAO = 'S' AND (CAB.TIPMOV <> 'P' OR CAB.PENDENTE = 'S')");
  db::Query q(nullptr, &dm_.dba);
  // The first half takes notes apportioned in TGFRAT by the project's percentage: a note of 1000
  // with PERCRATEIO 30 counts 300. The second takes the full value of notes whose header names the
  // project. Its NOT EXISTS keeps an apportioned note from counting twice. UNION ALL is needed
  // because UNION would merge two halves with the same type and amount into one row.
  q.SQL = QStringList{
      QStringLiteral("SELECT CAB.TIPMOV, SUM(CAB.VLRNOTA * RAT.PERCRATEIO) / 100 AS VALOR"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("INNER JOIN TGFRAT RAT ON RAT.NUFIN = CAB.NUNOTA AND RAT.ORIGEM = 'E' AND RAT.CODPROJ = :CODPROJ"),
      bonificadas,
      QStringLiteral("GROUP BY CAB.TIPMOV"),
      QStringLiteral("UNION ALL"),
      QStringLiteral("SELECT CAB.TIPMOV, SUM(CAB.VLRNOTA) AS VALOR"),
      QStringLiteral("FROM TGFCAB CAB"),
      bonificadas,
      QStringLiteral("AND CAB.CODPROJ = :CODPROJ"),
      QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFRAT R2 WHERE R2.NUFIN = CAB.NUNOTA AND R2.ORIGEM = 'E')"),
      QStringLiteral("GROUP BY CAB.TIPMOV")};
  q.ParamByName(QStringLiteral("CODPROJ")).SetAsInteger(codProj);
  q.Open();
  usado = 0;
  for (; !q.Eof(); q.Next()) {
    const qint64 valor = AtrMoedaCampo(q, "VALOR");
    // Type "D" gives back bonus: 500 in other types and 200 in "D" leave 300 used.
    usado += conv::Texto(q, "TIPMOV") == QLatin1String("D") ? -valor : valor;
  }
  // Amounts given back beyond what was used do not add to the project's limit.
  if (usado < 0) usado = 0;
  limite = num::ParaMoeda(
      dm_.dba.SelectValue(QStringLiteral("SELECT LIMBONIF FROM TCSPRJ WHERE CODPROJ = :CODPROJ"), p).toDouble());
}

// ---- auxiliary modules -----------------------------------------------------------------

TDMGeraFin& TdmAtrasoComercial::GeraFin() { return RegistroDmGeraFin::Propria(this); }

// Made at the first request and owned by this module, which keeps the pointer and frees the object
// with itself. Desconto and Margem work the same way.
TfrmAvaliador& TdmAtrasoComercial::Avaliador() {
  if (!d_->avaliador) d_->avaliador = new TfrmAvaliador(dm_, this);
  return *d_->avaliador;
}

TdmDesconto& TdmAtrasoComercial::Desconto() {
  if (!d_->desconto) d_->desconto = new TdmDesconto(dm_, this);
  return *d_->desconto;
}

TdmMargem& TdmAtrasoComercial::Margem() {
  if (!d_->margem) d_->margem = new TdmMargem(dm_, this);
  return *d_->margem;
}

// This one and TPVTaxas create nothing here: they pass on an instance that this module does not
// own, so it must not be deleted through them.
TdmLimCredito& TdmAtrasoComercial::LimCredito() { return DmLimCredito(); }

TdmTPVTaxas& TdmAtrasoComercial::TPVTaxas() { return TdmTPVTaxas::Instancia(); }

// ---- the shared instance ---------------------------------------------------------------

namespace {
namespace dmAtrasoComercial {
// The shared instance last handed out; cleared when it is freed.
QPointer<TdmAtrasoComercial>& AtrasoCompartilhado() {
  // QPointer turns null when the object is destroyed, so DmAtrasoExistente cannot return a pointer
  // to a freed module.
  static QPointer<TdmAtrasoComercial> a;
  return a;
}
}  // namespace dmAtrasoComercial
}  // namespace

TdmAtrasoComercial& DmAtraso() {
  // The registry may hold another kind of TdmAtraso. In that case the commercial factory is
  // registered and the instance asked for again; the static_cast relies on that second call
  // returning an object made by this factory.
  auto* a = dynamic_cast<TdmAtrasoComercial*>(&RegistroDmAtraso::Instancia());
  if (!a) {
    RegistraDmAtrasoComercial();
    a = static_cast<TdmAtrasoComercial*>(&RegistroDmAtraso::Instancia());
  }
  dmAtrasoComercial::AtrasoCompartilhado() = a;
  return *a;
}
// Null when there is no instance yet or it was freed. Unlike DmAtraso it creates nothing, so it
// suits code that must not bring the module to life, such as a shutdown step.
TdmAtrasoComercial* DmAtrasoExistente() { return dmAtrasoComercial::AtrasoCompartilhado().data(); }
void RegistraDmAtrasoComercial() {
  RegistroDmAtraso::Registra([] {
    // The module is built when the registry runs this function, not at registration, and DmTSI
    // owns it. The pointer is also set here so that DmAtrasoExistente finds an instance obtained
    // straight from the registry without passing through DmAtraso.
    auto* a = new TdmAtrasoComercial(DmTSI(), &DmTSI());
    dmAtrasoComercial::AtrasoCompartilhado() = a;
    return a;
  });
}
void AbreAtraso(int codParc, TDateTime data) { DmAtraso().Abre(codParc, data); }
