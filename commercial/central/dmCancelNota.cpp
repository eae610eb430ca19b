// Undoing a note: what its confirmation and its entry left in other tables.
#include "commercial/central/dmCancelNota.h"

#include <QList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/rotinasNotas.h"
#include "commercial/pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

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

void RegistraDmCancelNota() {
  RegistroDmCancelNota::Registra([] { return new TdmCancelNotaCentral(DmTSI(), &DmTSI()); });
}
