// Undoing a note: what its confirmation and its entry left in other tables.
#include "commercial/central/dmCancelNota.h"

#include <QList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/dmNFE.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "commercial/pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmCancelNota {

// A stock row one confirmed item moved, and by how much (signed, as the
// confirmation applied it: ATUALESTOQUE x QTDNEG, in RESERVADO for a
// reserving item, else in ESTOQUE).
struct CancMovimento {
  qint64 codEmp = 0, codProd = 0, codLocal = 0;
  QString controle;
  bool reserva = false;
  double quantidade = 0;
};

QList<CancMovimento> CancMovimentosNota(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE, RESERVA, ATUALESTOQUE, QTDNEG FROM TGFITE"),
           QStringLiteral("WHERE NUNOTA = :NUNOTA AND COALESCE(ATUALESTOQUE, 0) <> 0 ORDER BY SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<CancMovimento> lista;
  for (; !q.Eof(); q.Next()) {
    CancMovimento m;
    m.codEmp = q.FieldByName(QStringLiteral("CODEMP")).AsInteger();
    m.codProd = q.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    m.codLocal = q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger();
    m.controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    if (m.controle.isEmpty()) m.controle = QStringLiteral(" ");
    m.reserva = q.FieldByName(QStringLiteral("RESERVA")).AsString().trimmed() == QLatin1String("S");
    m.quantidade =
        q.FieldByName(QStringLiteral("ATUALESTOQUE")).AsFloat() * q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    lista << m;
  }
  return lista;
}

// Gives the movement back to its stock row. The row was made by the
// confirmation; when it was removed since, it is made again so that the
// reversal is not lost.
void CancDevolveEstoque(db::Connection& c, const CancMovimento& m) {
  const QString coluna = m.reserva ? QStringLiteral("RESERVADO") : QStringLiteral("ESTOQUE");
  const conv::Binds chave{{QStringLiteral("CODEMP"), {m.codEmp, db::FieldType::Integer}},
                        {QStringLiteral("CODPROD"), {m.codProd, db::FieldType::Integer}},
                        {QStringLiteral("CODLOCAL"), {m.codLocal, db::FieldType::Integer}},
                        {QStringLiteral("CONTROLE"), {m.controle, db::FieldType::String}}};
  conv::Binds b = chave;
  b.append({QStringLiteral("QTD"), {m.quantidade, db::FieldType::Float}});
  // The column comes from a fixed pair, never from data.
  const QString devolve = QStringLiteral("UPDATE TGFEST SET %1 = COALESCE(%1, 0) - :QTD"
                                         " WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                                         " AND CONTROLE = :CONTROLE AND CODPARC = 0 AND STATUSLOTE = 'N'")
                              .arg(coluna);
  int linhas = c.ExecSQL(devolve, b);
  if (linhas == 0) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, "
                             "RESERVADO) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 'N', 0, 0)"),
              chave);
    linhas = c.ExecSQL(devolve, b);
  }
  if (linhas != 1)
    throw Exception(QStringLiteral("Estoque do produto %1 não atualizado (empresa %2, local %3, controle \"%4\").")
                        .arg(m.codProd)
                        .arg(m.codEmp)
                        .arg(m.codLocal)
                        .arg(m.controle));
}

}  // namespace dmCancelNota
}  // namespace

TdmCancelNotaCentral::TdmCancelNotaCentral(TDmTSI& dm, QObject* dono) : TdmCancelNota(dono), dm_(dm) {}

void TdmCancelNotaCentral::CancelaNota(qint64 nuNota, bool cancelaNFe, bool opcao2, bool opcao3) {
  Q_UNUSED(cancelaNFe);
  Q_UNUSED(opcao2);
  Q_UNUSED(opcao3);
  db::Connection& c = dm_.dba;
  const conv::Binds nota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
  TDmEstComercial& est = DmEst();
  c.InOwnTransaction([&] {
    // The note's row locked and read again before anything is decided: a
    // second cancellation of the same note waits for the first one's
    // commit and then finds the note gone (or nothing left to give back),
    // so the stock is never given back twice.
    const TNotaTravada travada = TravaNota(c, nuNota);
    if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
    db::Query cab(nullptr, &c);
    cab.SQL = {QStringLiteral("SELECT VLRNOTA, DTNEG, NUNOTAPEDFRET FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab.Open();
    const bool confirmada = travada.status == QLatin1String("L");
    const qint64 pedidoFrete = cab.FieldByName(QStringLiteral("NUNOTAPEDFRET")).AsInteger();
    const qint64 numNota = travada.numNota;
    const double vlrNota = cab.FieldByName(QStringLiteral("VLRNOTA")).AsFloat();
    const TDateTime dtNeg = cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    cab.Close();

    // The items say how much stock the confirmation moved; read before
    // they go.
    const QList<dmCancelNota::CancMovimento> movimentos = confirmada ? dmCancelNota::CancMovimentosNota(c, nuNota) : QList<dmCancelNota::CancMovimento>();
    // Titles and items first: a settled, renegotiated or bank-numbered
    // title refuses before anything is written. Oracle and InterBase keep
    // them to the database: the header row is only stamped there.
    if (dm_.BancoOracle || dm_.BancoInterbase)
      est.MarcaAlteracaoNota(nuNota);
    else
      est.ExcluiItensFinanceiro(nuNota);
    for (const dmCancelNota::CancMovimento& m : movimentos) dmCancelNota::CancDevolveEstoque(c, m);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFMCX WHERE ORIGEM = 'E' AND NROUNICO = :NUNOTA"), nota);
    if (confirmada && pedidoFrete > 0) est.ExcluiFaturaFrete(pedidoFrete, numNota, vlrNota, dtNeg);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA"), nota);
    if (!Exclusao) c.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota);
  });
}

namespace {
namespace dmCancelNota {

// The note's checks before its number is given up (the note as read now).
void ValidaNotaNumero(db::Query& cab, qint64 nuNota, bool preVenda) {
  if (cab.IsEmpty()) throw Exception(QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
  if (conv::InteiroOpcional(cab, "NUREM") == 0) {
    if (conv::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
      throw Exception(QStringLiteral("Não pode cancelar, não foi confirmada ainda."));
    if (conv::InteiroOpcional(cab, "NUMNOTA") == 0)
      throw Exception(QStringLiteral("Não pode cancelar com a numeração igual a ZERO."));
  }
  if (preVenda && conv::Texto(cab, "SERIENOTA") == QLatin1String("PV"))
    throw Exception(QStringLiteral("Não é permitido excluir pré-venda. \rTransforme-a em cupom e cancele."));
  Q_UNUSED(nuNota);
}

void AbreNotaTOP(db::Query& cab, qint64 nuNota) {
  cab.Close();
  cab.SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.STATUSNOTA, CAB.NUREM, CAB.SERIENOTA, CAB.CODEMP,"),
             QStringLiteral(" CAB.CODPARC, CAB.CODTIPOPER, CAB.DTNEG, CAB.CHAVENFE, TPO.BASENUMERACAO,"),
             QStringLiteral(" TPO.TIPONUMERACAO, TPO.VALIDADATA, TPO.CODMODDOC, TPO.CODMODNF"),
             QStringLiteral("FROM TGFCAB CAB"),
             QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
             QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
}

}  // namespace dmCancelNota
}  // namespace

void TdmCancelNotaCentral::GravaNotaCancelada(qint64 nuNota, bool novoNumero, const QString& motivo) {
  db::Connection& c = dm_.dba;
  const conv::Binds nota = conv::Nota(nuNota);
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = :NUNOTA"), nota).toLongLong() > 0)
    throw Exception(QStringLiteral("\"Nro único da nota\" %1 já utilizado em nota cancelada.").arg(nuNota));
  // A number already recorded (reused by a later note) stays as it is.
  const QString serie = QStringLiteral("CASE WHEN CAB.SERIENOTA IS NULL OR TRIM(CAB.SERIENOTA) = '' THEN ' '"
                                       " ELSE CAB.SERIENOTA END");
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN CAN, TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA"
                                   " AND CAN.NUMNOTA = CAB.NUMNOTA AND CAN.CODEMP = CAB.CODEMP AND CAN.DTNEG = CAB.DTNEG"
                                   " AND CAN.SERIENOTA = ") + serie,
                    nota)
          .toLongLong() > 0)
    return;
  const qint64 registro =
      novoNumero ? dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0) : nuNota;
  conv::Binds b = nota;
  b.append({QStringLiteral("REGISTRO"), conv::Int(registro)});
  b.append({QStringLiteral("MOTIVO"), {motivo, db::FieldType::String}});
  c.ExecSQL(
      QStringLiteral("INSERT INTO TGFCAN (NUMNOTA, CODEMP, SERIENOTA, DTNEG, NUNOTA, DTFATUR, DTMOV, MOTCANCEL, ATUALLIVFIS,"
                     " ATUALLIVISS, CODPARC, CODMODDOC, CHAVENFE, NUMPROTOCNFE, DHPROTOCNFE, TPEMISNFE, NUMREGDPEC,"
                     " DHREGDPEC, NROREDZ, CODMAQ, NUMCF, VLRNOTA, NATUREZAOPERDES, SERIENFDES, MODELONFDES, NUREM, TPAMBNFE)"
                     " SELECT CAB.NUMNOTA, CAB.CODEMP, ") +
          serie +
          QStringLiteral(", CAB.DTNEG, CAST(:REGISTRO AS INTEGER), CAB.DTFATUR, CAB.DTMOV,"
                         " CASE WHEN TPO.ATUALLIVFIS = 'E' THEN SUBSTR(CAST(:MOTIVO AS VARCHAR(180)) || ' NF DE ENTRADA', 1, 180)"
                         " ELSE CAST(:MOTIVO AS VARCHAR(180)) END,"
                         " TPO.ATUALLIVFIS, TPO.ATUALLIVISS, CAB.CODPARC, TPO.CODMODDOC, CAB.CHAVENFE,"
                         " CAB.NUMPROTOC, CAB.DHPROTOC, CAB.TPEMISNFE, CAB.NUMREGDPEC, CAB.DHREGDPEC,"
                         " COALESCE(CAB.NROREDZ, 0), COALESCE(CAB.CODMAQ, 0), COALESCE(CAB.NUMCF, 0), CAB.VLRNOTA,"
                         " CAB.NATUREZAOPERDES, CAB.SERIENFDES, CAB.MODELONFDES, CAB.NUREM, CAST(CAB.TPAMBNFE AS VARCHAR(1))"
                         " FROM TGFCAB CAB"
                         " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                         " WHERE CAB.NUNOTA = :NUNOTA"),
      b);
  // The server's date, bound where the column gives its type.
  c.ExecSQL(QStringLiteral("UPDATE TGFCAN SET DTCANC = :DTCANC WHERE NUNOTA = :REGISTRO"),
            {{QStringLiteral("DTCANC"), conv::DataHora(dm_.DataServidor())}, {QStringLiteral("REGISTRO"), conv::Int(registro)}});
}

bool TdmCancelNotaCentral::CancelaNumeroAnterior(qint64 nuNota) {
  using namespace dmCancelNota;
  db::Connection& c = dm_.dba;
  const bool preVenda = dm_.ChavesDV.Modulos.PreVenda;
  db::Query cab(nullptr, &c);
  AbreNotaTOP(cab, nuNota);
  ValidaNotaNumero(cab, nuNota, preVenda);
  // An electronic note keeps its number (its key names it); so does a
  // service note of a company and TOP that issue NFS-e (the city's record
  // names it).
  const bool eletronica =
      (dmNFE && dmNFE->UsaNFe(nuNota)) || !conv::Texto(cab, "CHAVENFE").isEmpty() || dm_.NotaEhNFSe(nuNota);
  if (eletronica) return true;
  const qint64 numeroVisto = conv::Inteiro(cab, "NUMNOTA");
  if (ui::MessageDlg(QStringLiteral("Deseja cancelar a nota anterior Nº: ") + QString::number(numeroVisto),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return true;
  QString motivo;
  if (!ui::Ui().InputQuery(QStringLiteral("Cancelamento"), QStringLiteral("Motivo:"), motivo))
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  motivo = motivo.trimmed().left(180);
  db::Transaction t(c);
  // Under the note's lock: another user may have renumbered or cancelled it.
  const TNotaTravada travada = TravaNota(c, nuNota);
  // The number the user agreed to give up is the one still there: a note
  // another user renumbered meanwhile is not renumbered again.
  if (!travada.existe || travada.numNota != numeroVisto)
    throw Exception(QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
  AbreNotaTOP(cab, nuNota);
  ValidaNotaNumero(cab, nuNota, preVenda);
  GravaNotaCancelada(nuNota, true, motivo);
  const qint64 numero = DmNumeracao().ProximoNumeroNota(
      0, conv::Texto(cab, "BASENUMERACAO"), conv::Texto(cab, "TIPONUMERACAO"),
      QString::number(conv::Inteiro(cab, "CODTIPOPER")), conv::Texto(cab, "VALIDADATA"), conv::Texto(cab, "SERIENOTA"),
      static_cast<int>(conv::Inteiro(cab, "CODEMP")), static_cast<int>(conv::InteiroOpcional(cab, "CODMODNF")),
      static_cast<int>(conv::InteiroOpcional(cab, "CODPARC")), static_cast<int>(conv::InteiroOpcional(cab, "CODMODDOC")),
      cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  conv::Binds b = conv::Nota(nuNota);
  b.append({QStringLiteral("NUMNOTA"), conv::Int(numero)});
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = :NUMNOTA WHERE NUNOTA = :NUNOTA"), b);
  t.Commit();
  return true;
}

void RegistraDmCancelNota() {
  RegistroDmCancelNota::Registra([] { return new TdmCancelNotaCentral(DmTSI(), &DmTSI()); });
}
