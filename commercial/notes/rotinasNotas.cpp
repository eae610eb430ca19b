#include "commercial/notes/rotinasNotas.h"

#include <QList>
#include <QString>

#include "base/conversoes.h"
#include "base/servicos/dmGeraFin.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace rotinasNotas {

struct ItemEstoque {
  qint64 codEmp = 0, codProd = 0, codLocal = 0;
  QString controle;
  bool reserva = false;
  double quantidade = 0;  // signed: ATUALESTOQUE x QTDNEG
};

QList<ItemEstoque> ItensQueMovemEstoque(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE, RESERVA, ATUALESTOQUE, QTDNEG"),
           QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA AND COALESCE(ATUALESTOQUE, 0) <> 0"),
           QStringLiteral("ORDER BY SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  QList<ItemEstoque> itens;
  for (; !q.Eof(); q.Next()) {
    ItemEstoque i;
    i.codEmp = q.FieldByName(QStringLiteral("CODEMP")).AsInteger();
    i.codProd = q.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    i.codLocal = q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger();
    i.controle = q.FieldByName(QStringLiteral("CONTROLE")).AsString();
    if (i.controle.isEmpty()) i.controle = QStringLiteral(" ");
    i.reserva = q.FieldByName(QStringLiteral("RESERVA")).AsString().trimmed() == QLatin1String("S");
    i.quantidade =
        q.FieldByName(QStringLiteral("ATUALESTOQUE")).AsFloat() * q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    itens << i;
  }
  return itens;
}

conv::Binds ChaveEstoque(const ItemEstoque& i) {
  return {{QStringLiteral("CODEMP"), {i.codEmp, db::FieldType::Integer}},
          {QStringLiteral("CODPROD"), {i.codProd, db::FieldType::Integer}},
          {QStringLiteral("CODLOCAL"), {i.codLocal, db::FieldType::Integer}},
          {QStringLiteral("CONTROLE"), {i.controle, db::FieldType::String}}};
}

const QString kWhereEstoque = QStringLiteral(
    " WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"
    " AND CODPARC = 0 AND STATUSLOTE = 'N'");

// Moves the item's own stock row. The update locks the row until the
// transaction ends, so two sessions moving the same row serialise. A
// missing row is made first; two sessions may both find it missing: the
// one whose insert hits the key moves the row the other made.
void MoveEstoque(db::Connection& c, const ItemEstoque& i) {
  // The column comes from a fixed pair, never from data.
  const QString coluna = i.reserva ? QStringLiteral("RESERVADO") : QStringLiteral("ESTOQUE");
  conv::Binds b = ChaveEstoque(i);
  b.append({QStringLiteral("QTD"), {i.quantidade, db::FieldType::Float}});
  const QString move = QStringLiteral("UPDATE TGFEST SET %1 = COALESCE(%1, 0) + :QTD").arg(coluna) + kWhereEstoque;
  int linhas = c.ExecSQL(move, b);
  if (linhas == 0) {
    try {
      c.Guarded([&] {
        c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, "
                                 "ESTOQUE, RESERVADO) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 'N', 0, 0)"),
                  ChaveEstoque(i));
      });
    } catch (const db::EKeyViolation&) {
      // made meanwhile by another session
    }
    linhas = c.ExecSQL(move, b);
  }
  if (linhas != 1)
    throw Exception(QStringLiteral("Estoque do produto %1 não atualizado (empresa %2, local %3, controle \"%4\").")
                        .arg(i.codProd)
                        .arg(i.codEmp)
                        .arg(i.codLocal)
                        .arg(i.controle));
}

void ConfirmaNota2(db::Connection& c, db::Params& p) {
  const qint64 nuNota = p.ParamByName(QStringLiteral("P_NUNOTA")).AsInteger();
  QString provisao = p.ParamByName(QStringLiteral("P_PROVISAO")).AsString().trimmed().toUpper();
  if (provisao != QLatin1String("S")) provisao = QStringLiteral("N");
  const int recDesp = static_cast<int>(p.ParamByName(QStringLiteral("P_RECDESP")).AsInteger());
  const conv::Binds nota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};

  // The status decides under the row lock, and the write is conditional on
  // it: a note another session confirmed meanwhile moves nothing again.
  const TNotaTravada cab = TravaNota(c, nuNota);
  if (!cab.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  if (cab.status == QLatin1String("L")) throw Exception(kNotaConfirmadaEnquantoDigitava);
  if (c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = :NUNOTA "
                               "AND COALESCE(STATUSNOTA, ' ') <> 'L'"),
                nota) != 1)
    throw Exception(kNotaConfirmadaEnquantoDigitava);
  MovimentaEstoqueNota(c, nuNota);
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L' WHERE NUNOTA = :NUNOTA"), nota);

  conv::Binds b = nota;
  b.append({QStringLiteral("PROVISAO"), {provisao, db::FieldType::String}});
  b.append({QStringLiteral("RECDESP"), {recDesp, db::FieldType::Integer}});
  const QString titulos =
      QStringLiteral("UPDATE TGFFIN SET PROVISAO = :PROVISAO, RECDESP = :RECDESP WHERE NUNOTA = :NUNOTA");
  if (c.ExecSQL(titulos, b) == 0 && recDesp != 0) {
    RegistroDmGeraFin::Instancia().GeraFinanceiro(nuNota, recDesp, 0, provisao);
    c.ExecSQL(titulos, b);
  }
}

}  // namespace rotinasNotas
}  // namespace

TNotaTravada TravaNota(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT STATUSNOTA, NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
           c.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  TNotaTravada r;
  if (q.Eof()) return r;
  r.existe = true;
  r.status = q.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed();
  r.numNota = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
  return r;
}

void MovimentaEstoqueNota(db::Connection& c, qint64 nuNota) {
  for (const rotinasNotas::ItemEstoque& i : rotinasNotas::ItensQueMovemEstoque(c, nuNota)) rotinasNotas::MoveEstoque(c, i);
}

void RegistraRotinasNotas() {
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  db::RegisterRoutine(QStringLiteral("STP_CONFIRMANOTA2"), rotinasNotas::ConfirmaNota2);
}

int VersaoTabelaPreco(db::Connection& c, int codTab, double momento) {
  const QVariant v = c.SelectValue(
      QStringLiteral("SELECT MAX(NUTAB) FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR <= :DATA"),
      {{QStringLiteral("CODTAB"), conv::Int(codTab)}, {QStringLiteral("DATA"), conv::DataHora(momento)}});
  return v.isNull() ? 0 : v.toInt();
}
