// Docks, receivings and the carriers' agenda: the dock-in-use rule, the
// reservation of a free dock, the dock of a load order, the agenda checks
// and the dock dialog.
#include "logistics/wms/dmWMSDocas.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmDadosRecExp.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSDocas {

// ValidaAgenda throws this text when the user answers no, so declining leaves the operation by the
// same path as an error.
const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

conv::Binds Doca(int codDoca) { return {{QStringLiteral("CODDOCA"), conv::Int(codDoca)}}; }

// The company of a company's load orders (its CODEMPOC, else itself).
QString CondicaoEmpresaOC(const QString& aliasEmp) {
  // The text needs :CODEMP bound, and 0 there accepts every company. With company 1 having no
  // CODEMPOC and company 3 pointing to 1, a bind of 1 matches both, while a bind of 3 does not
  // match company 3 itself.
  return QStringLiteral("(:CODEMP = 0 OR (CASE WHEN COALESCE(%1.CODEMPOC, 0) = 0 THEN %1.CODEMP ELSE %1.CODEMPOC END) = "
                        ":CODEMP)")
      .arg(aliasEmp);
}

}  // namespace dmWMSDocas

// The number is taken first, so it can be both stored and returned. The row starts with SITUACAO 0
// and STATUSNOTA 'N', which VerificaDocaEmUso counts as holding the dock; TGWDCA is not touched
// here, so marking the dock as reserved remains a separate step through ReservaDoca.
qint64 TDocasWMS::InsereRecebimento(qint64 nuNota, int codDoca, const QString& obs, TDateTime dtRecebimento) {
  const qint64 nu = dm_.PegaCodigo(QStringLiteral("TGWREC"), QStringLiteral("NURECEBIMENTO"), 0, 0);
  C().ExecSQL(QStringLiteral("INSERT INTO TGWREC (NURECEBIMENTO, NUNOTA, CODDOCA, CODENDDOCA, SITUACAO, DTRECEBIMENTO, "
                             "CODUSU, DTALTER, OBSERVACAO, STATUSNOTA) VALUES (:NURECEBIMENTO, :NUNOTA, :CODDOCA, "
                             ":CODENDDOCA, 0, :DTRECEBIMENTO, :CODUSU, :DTALTER, :OBSERVACAO, 'N')"),
              {{QStringLiteral("NURECEBIMENTO"), conv::Int(nu)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("CODDOCA"), conv::Int(codDoca)},
               {QStringLiteral("CODENDDOCA"), conv::Int(EnderecoDoca(codDoca))},
               {QStringLiteral("DTRECEBIMENTO"), conv::DataHora(dtRecebimento)},
               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())},
               {QStringLiteral("OBSERVACAO"),
                obs.isEmpty() ? db::BoundValue{QVariant(), db::FieldType::String} : conv::Txt(obs)}});
  return nu;
}

int TDocasWMS::EnderecoDoca(int codDoca) {
  return C().SelectValue(QStringLiteral("SELECT CODEND FROM TGWDCA WHERE CODDOCA = :CODDOCA"), dmWMSDocas::Doca(codDoca))
      .toInt();
}

// Pending entries count as stock, so goods still on their way already occupy the address. Rows
// that are not positive stay out of the sum: with rows of 5 and -5 it is 5, and the address still
// counts as occupied.
bool TDocasWMS::EnderecoTemEstoque(int codEnd) {
  const double s = C().SelectValue(QStringLiteral("SELECT SUM(ENTRPENDVOLPAD + ESTOQUEVOLPAD) FROM TGWEST WHERE "
                                                  "CODEND = :CODEND AND ENTRPENDVOLPAD + ESTOQUEVOLPAD > 0"),
                                   {{QStringLiteral("CODEND"), conv::Int(codEnd)}})
                       .toDouble();
  return s != 0;
}

// Returns true when the dock can be used. Whoever holds it is gathered in linhas, one line each,
// and that text decides the result: empty means free, otherwise gera chooses between an exception
// carrying the list and a plain false. codEmpOC matters only together with a load order.
bool TDocasWMS::VerificaDocaEmUso(int codDoca, int codEmpOC, bool gera, qint64 ordemCarga) {
  QString linhas;
  // Receivings get no load order exemption: one open receiving blocks the dock for whoever asks.
  for (const QVariant& v : C().SelectColumn(QStringLiteral("SELECT NURECEBIMENTO FROM TGWREC WHERE CODDOCA = :CODDOCA "
                                                           "AND SITUACAO <> 6 AND COALESCE(STATUSNOTA, 'N') <> 'C' "
                                                           "ORDER BY NURECEBIMENTO"),
                                            dmWMSDocas::Doca(codDoca)))
    linhas += QStringLiteral("Recebimento: ") + v.toString() + QLatin1Char('\r');
  bool compartilhada = false;
  // A separation holds the dock only while at least one of its notes is not cancelled.
  for (const QVariantMap& s :
       conv::Linhas(C(),
                    QStringLiteral("SELECT SEP.NUSEPARACAO, SEP.ORDEMCARGA, SEP.CODEMPOC FROM TGWSEP SEP WHERE "
                                   "SEP.CODDOCA = :CODDOCA AND SEP.SITUACAO NOT IN (6, 8) AND EXISTS (SELECT 1 FROM "
                                   "TGWSXN SXN WHERE SXN.NUSEPARACAO = SEP.NUSEPARACAO AND SXN.STATUSNOTA <> 'C') "
                                   "ORDER BY SEP.NUSEPARACAO"),
                    dmWMSDocas::Doca(codDoca))) {
    if (ordemCarga == 0) {
      linhas += QStringLiteral("Separação: ") + conv::Texto(s, "NUSEPARACAO") + QLatin1Char('\r');
    } else if (conv::Inteiro(s, "ORDEMCARGA") == ordemCarga && conv::Inteiro(s, "CODEMPOC") == codEmpOC) {
      // Same load order and same company: the separation is not listed as a holder, so the dock
      // stays usable for its siblings. Both must match; the same order number under another
      // company blocks.
      compartilhada = true;
    } else {
      linhas += QStringLiteral("Separação: ") + conv::Texto(s, "NUSEPARACAO") + QStringLiteral(" / Ordem de Carga: ") +
                conv::Texto(s, "ORDEMCARGA") + QStringLiteral(" / Empresa: ") + conv::Texto(s, "CODEMPOC") +
                QLatin1Char('\r');
    }
  }
  // Stored before the returns and throws below, so DocaCompartilhada answers for this call even
  // when the dock is refused. The next call overwrites it, so it has to be read right away.
  docaCompartilhada_ = compartilhada;
  // Stock is looked at last, only when no document holds the dock. A dock shared with the same
  // load order skips the test, because goods lying there do not bar its other separations.
  if (linhas.isEmpty() && !compartilhada && EnderecoTemEstoque(EnderecoDoca(codDoca)))
    linhas = QStringLiteral("Existe estoque armazenado na Doca.");
  if (linhas.isEmpty()) return true;
  if (!gera) return false;
  if (ordemCarga == 0)
    throw Exception(QStringLiteral("Doca: ") + QString::number(codDoca) + QStringLiteral(" selecionada já está em uso.") +
                    QLatin1Char('\r') + linhas);
  throw Exception(QStringLiteral("OC: ") + QString::number(ordemCarga) + QStringLiteral(" Empresa: ") +
                  QString::number(codEmpOC) + QStringLiteral(" não pode ser enviada p/Doca: ") + QString::number(codDoca) +
                  QStringLiteral(". ") + QLatin1Char('\r') + QStringLiteral(" Doca selecionada já está em uso.") +
                  QLatin1Char('\r') + QLatin1Char('\r') + linhas);
}

void TDocasWMS::ReservaDoca(int codDoca) {
  // One conditional update: of two sessions reserving the same free dock,
  // the second waits for the first and then finds it taken.
  const int n = C().ExecSQL(
      QStringLiteral("UPDATE TGWDCA SET SITUACAO = 'R' WHERE CODDOCA = :CODDOCA AND SITUACAO = 'L'"),
      dmWMSDocas::Doca(codDoca));
  // No row changes when the dock is in any state other than 'L', or does not exist; both end in
  // this message.
  if (n == 0)
    throw Exception(QStringLiteral("Doca: ") + QString::number(codDoca) + QStringLiteral(" selecionada já está em uso."));
}

// Sets the dock free without asking who still holds it. LiberaDocaSeLivre is the variant that
// checks first.
void TDocasWMS::LiberaDoca(int codDoca) {
  C().ExecSQL(QStringLiteral("UPDATE TGWDCA SET SITUACAO = 'L' WHERE CODDOCA = :CODDOCA"), dmWMSDocas::Doca(codDoca));
}

void TDocasWMS::LiberaDocaSeLivre(int codDoca) {
  // Passing gera as false leaves an occupied dock as it is, without an error. Load order 0 makes
  // every open separation count as a holder, and stock left on the dock also prevents the release.
  // Dock 0 means there is nothing to release.
  if (codDoca != 0 && VerificaDocaEmUso(codDoca, 0, false, 0)) LiberaDoca(codDoca);
}

// Asking for 'R' brings docks of type 'R' and 'A'; asking for 'P' brings only 'P'; asking for 'A'
// brings all types. The list reserves nothing, so a dock shown here can be taken by another
// session before ReservaDoca runs. The left join keeps docks that have no address.
QList<TDocaLivre> TDocasWMS::AbreDocasLivres(const QString& tipo, bool balcao) {
  QList<TDocaLivre> r;
  for (const QVariantMap& l :
       conv::Linhas(C(),
                    QStringLiteral("SELECT D.CODDOCA, D.DESCRICAO, E.ENDERECO FROM TGWDCA D LEFT JOIN TGWEND E ON "
                                   "E.CODEND = D.CODEND WHERE D.ATIVO = 'S' AND (D.TIPDOCA = :TIPO OR (D.TIPDOCA = 'A' "
                                   "AND :TIPO <> 'P') OR :TIPO = 'A') AND D.BALCAO = :BALCAO AND D.SITUACAO = 'L' "
                                   "ORDER BY D.CODDOCA"),
                    {{QStringLiteral("TIPO"), conv::Txt(tipo)},
                     {QStringLiteral("BALCAO"), conv::Txt(balcao ? QStringLiteral("S") : QStringLiteral("N"))}})) {
    TDocaLivre d;
    d.CodDoca = static_cast<int>(conv::Inteiro(l, "CODDOCA"));
    d.Descricao = conv::Texto(l, "DESCRICAO");
    d.Endereco = conv::Texto(l, "ENDERECO");
    r << d;
  }
  return r;
}

// A dock is returned only when all matching load order rows agree on it. Rows with docks 4 and 4
// give 4; rows with 4 and none give 0, since a missing dock becomes 0 and counts as a different
// value.
int TDocasWMS::DocaDaOrdemCarga(int codEmp, qint64 ordemCarga) {
  const QVariantList docas = C().SelectColumn(
      QStringLiteral("SELECT DISTINCT COALESCE(ORD.CODDOCA, 0) FROM TGFORD ORD JOIN TGFEMP EMP ON EMP.CODEMP = "
                     "ORD.CODEMP WHERE ORD.ORDEMCARGA = :ORDEMCARGA AND ") +
          dmWMSDocas::CondicaoEmpresaOC(QStringLiteral("EMP")),
      {{QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}});
  return docas.size() == 1 ? docas.first().toInt() : 0;
}

// Writes the dock on the load order and on its 'P' notes, so both show the same one. Company 0
// reaches the load order's rows in every company.
void TDocasWMS::GravaDocaOrdemCarga(int codEmp, qint64 ordemCarga, int codDoca) {
  const conv::Binds b{{QStringLiteral("ORDEMCARGA"), conv::Int(ordemCarga)},
                      {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                      {QStringLiteral("CODDOCA"), conv::Int(codDoca)}};
  C().ExecSQL(QStringLiteral("UPDATE TGFORD SET CODDOCA = :CODDOCA WHERE ORDEMCARGA = :ORDEMCARGA AND CODEMP IN "
                             "(SELECT EMP.CODEMP FROM TGFEMP EMP WHERE ") +
                  dmWMSDocas::CondicaoEmpresaOC(QStringLiteral("EMP")) + QLatin1Char(')'),
              b);
  // Notes are limited to companies that use the WMS. DHTIPOPER picks the version of the operation
  // type the note was made with; only an explicit 'N' in that version leaves the note out.
  C().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODDOCA = :CODDOCA WHERE ORDEMCARGA = :ORDEMCARGA AND TIPMOV = 'P' "
                             "AND CODEMP IN (SELECT EMP.CODEMP FROM TGFEMP EMP WHERE EMP.UTILIZAWMS = 'S' AND ") +
                  dmWMSDocas::CondicaoEmpresaOC(QStringLiteral("EMP")) +
                  QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM TGFTOP TPO WHERE TPO.CODTIPOPER = TGFCAB.CODTIPOPER "
                                 "AND TPO.DHALTER = TGFCAB.DHTIPOPER AND TPO.UTILIZAWMS = 'N')"),
              b);
}

// The maxima also run over agendas already closed by DHSAIDA, so once the latest one is closed an
// older open one does not count as pending.
bool TDocasWMS::ExisteAgendaPendente(int codParcTransp, const QString& motivo) {
  // The carrier's current agenda of the asked kind: the latest planned time
  // and the highest number are taken within that kind, so a later loading
  // agenda does not hide a pending unloading one.
  return C().SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM TGWAGE A WHERE A.CODPARCTRANSP = :T AND A.MOTIVO = :M AND "
                               "A.DHSAIDA IS NULL AND A.DHPREVISTA = (SELECT MAX(B.DHPREVISTA) FROM TGWAGE B WHERE "
                               "B.CODPARCTRANSP = :T AND B.MOTIVO = :M) AND A.NUAGENDA = (SELECT MAX(B.NUAGENDA) FROM "
                               "TGWAGE B WHERE B.CODPARCTRANSP = :T AND B.MOTIVO = :M)"),
                {{QStringLiteral("T"), conv::Int(codParcTransp)}, {QStringLiteral("M"), conv::Txt(motivo)}})
             .toLongLong() > 0;
}

// Uses the same conditions as ExisteAgendaPendente, and the two must change together, or the dock
// would go to an agenda other than the one checked. False means no pending agenda was there to
// update.
bool TDocasWMS::AtualizaDocaAgenda(int codParcTransp, int codDoca, const QString& motivo) {
  return C().ExecSQL(
             QStringLiteral("UPDATE TGWAGE SET CODDOCA = :CODDOCA WHERE CODPARCTRANSP = :T AND MOTIVO = :M AND DHSAIDA "
                            "IS NULL AND DHPREVISTA = (SELECT MAX(B.DHPREVISTA) FROM TGWAGE B WHERE B.CODPARCTRANSP = "
                            ":T AND B.MOTIVO = :M) AND NUAGENDA = (SELECT MAX(B.NUAGENDA) FROM TGWAGE B WHERE "
                            "B.CODPARCTRANSP = :T AND B.MOTIVO = :M)"),
             {{QStringLiteral("CODDOCA"), conv::Int(codDoca)},
              {QStringLiteral("T"), conv::Int(codParcTransp)},
              {QStringLiteral("M"), conv::Txt(motivo)}}) > 0;
}

// Either returns true or throws. Only "B" asks for a loading agenda ('C'); any other value asks
// for an unloading one ('D').
bool TDocasWMS::ValidaAgenda(int codParcTransp, bool exigeAgenda, const QString& tipAtualWMS) {
  const bool carga = tipAtualWMS == QLatin1String("B");
  const QString motivo = carga ? QStringLiteral("C") : QStringLiteral("D");
  const QString texto = carga ? QStringLiteral("Carga") : QStringLiteral("Descarga");
  if (ExisteAgendaPendente(codParcTransp, motivo)) return true;
  const QString msg = QStringLiteral("Agenda de ") + texto +
                      QStringLiteral(" pendente para o Veículo/Transportador informados não foi localizada.");
  if (exigeAgenda) throw Exception(msg);
  // When the agenda is not mandatory the user decides. With no carrier given there is nothing to
  // ask about, and the check passes in silence.
  if (codParcTransp != 0 && !ui::PerguntaSimNao(msg + QStringLiteral(" Continua ?")))
    throw Exception(dmWMSDocas::kCancelado);
  return true;
}

bool TDocasWMS::EscolheDoca(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC,
                            qint64 ordemCarga, const QString& pedido, TDadosDoca& dados) {
  std::unique_ptr<TfrmDadosRecExp> dlg = RegistroFrmDadosRecExp::Nova();
  dlg->Modulo = &w_;
  // A cancelled dialog returns before dados is written, so the caller's earlier values survive.
  if (!dlg->Exibe(tipo, mostraTransporte, todosItens, balcao, codEmpOC, ordemCarga, pedido)) return false;
  dados.CodDoca = dlg->CodDoca;
  dados.Data = dlg->Data;
  dados.CodVeiculo = dlg->CodVeiculo;
  dados.CodParcTransp = dlg->CodParcTransp;
  return true;
}
