#include "commercial/notes/rotinasNotas.h"

#include <QList>
#include <algorithm>
#include <tuple>
#include <QString>

#include "base/conversoes.h"
#include "base/servicos/IDmGeraFin.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/WriteEpochs.h"

namespace {
namespace rotinasNotas {

TStatusConfirmado ultimoStatus;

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

// Moves the stock rows of several items in one statement when every item
// has a row of its own (distinct keys, all in the same column) and every
// row exists: the update applies only when all its rows are there, so a
// missing row leaves everything to the item-by-item road (false). The keys
// go in key order, so that two sessions lock shared rows in the same order.
// Only on PostgreSQL, where each statement is a round trip to the server:
// on SQLite a statement that changes several rows inside a transaction
// opens a statement journal, which costs more than the statements it saves.
bool MoveEstoqueJuntos(db::Connection& c, QList<ItemEstoque> itens) {
  if (itens.size() < 2 || c.GetEngine() != db::Engine::PostgreSQL) return false;
  for (const ItemEstoque& i : itens)
    if (i.reserva != itens.first().reserva) return false;
  auto menor = [](const ItemEstoque& a, const ItemEstoque& b) {
    return std::tie(a.codEmp, a.codProd, a.codLocal, a.controle) < std::tie(b.codEmp, b.codProd, b.codLocal, b.controle);
  };
  std::stable_sort(itens.begin(), itens.end(), menor);
  for (qsizetype k = 1; k < itens.size(); ++k)
    if (!menor(itens[k - 1], itens[k])) return false;  // two items of one row add up in order, one by one
  // The column comes from a fixed pair, never from data.
  const QString coluna = itens.first().reserva ? QStringLiteral("RESERVADO") : QStringLiteral("ESTOQUE");
  QStringList linhas;
  conv::Binds b;
  for (qsizetype k = 0; k < itens.size(); ++k) {
    const ItemEstoque& i = itens[k];
    linhas << QStringLiteral("(CAST(:E%1 AS INTEGER), CAST(:P%1 AS INTEGER), CAST(:L%1 AS INTEGER), "
                             "CAST(:C%1 AS VARCHAR(20)), CAST(:Q%1 AS DOUBLE PRECISION))")
                  .arg(k);
    b.append({QStringLiteral("E%1").arg(k), {i.codEmp, db::FieldType::Integer}});
    b.append({QStringLiteral("P%1").arg(k), {i.codProd, db::FieldType::Integer}});
    b.append({QStringLiteral("L%1").arg(k), {i.codLocal, db::FieldType::Integer}});
    b.append({QStringLiteral("C%1").arg(k), {i.controle, db::FieldType::String}});
    b.append({QStringLiteral("Q%1").arg(k), {i.quantidade, db::FieldType::Float}});
  }
  b.append({QStringLiteral("N"), {static_cast<qint64>(itens.size()), db::FieldType::Integer}});
  const QString chave = QStringLiteral(
      "%1.CODEMP = %2.CODEMP AND %1.CODPROD = %2.CODPROD AND %1.CODLOCAL = %2.CODLOCAL AND %1.CONTROLE = %2.CONTROLE "
      "AND %1.CODPARC = 0 AND %1.STATUSLOTE = 'N'");
  // The statement starts with the table it writes, so that the process
  // counts it as a write to TGFEST alone (db::WrittenTable); each value row
  // carries how many of the rows exist.
  const QString sql =
      QStringLiteral("UPDATE TGFEST SET %2 = COALESCE(%2, 0) + V.QTD FROM (SELECT W.CODEMP, W.CODPROD, W.CODLOCAL, "
                     "W.CONTROLE, W.QTD, COUNT(E.CODPROD) OVER () AS ACHADOS FROM (VALUES %1) AS W (CODEMP, "
                     "CODPROD, CODLOCAL, CONTROLE, QTD) LEFT JOIN TGFEST E ON %4) V WHERE %3 AND V.ACHADOS = :N")
          .arg(linhas.join(QStringLiteral(", ")), coluna, chave.arg(QStringLiteral("TGFEST"), QStringLiteral("V")),
               chave.arg(QStringLiteral("E"), QStringLiteral("W")));
  return c.ExecSQL(sql, b) == itens.size();
}

void ConfirmaNota2(db::Connection& c, db::Params& p) {
  const qint64 nuNota = p.ParamByName(QStringLiteral("P_NUNOTA")).AsInteger();
  QString provisao = p.ParamByName(QStringLiteral("P_PROVISAO")).AsString().trimmed().toUpper();
  if (provisao != QLatin1String("S")) provisao = QStringLiteral("N");
  const int recDesp = static_cast<int>(p.ParamByName(QStringLiteral("P_RECDESP")).AsInteger());
  const conv::Binds nota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};

  // The write is conditional on the status and takes the row lock itself:
  // a note another session confirmed meanwhile moves nothing again. Only
  // when it changes nothing is the row read (under the lock) to tell a
  // missing note from a confirmed one.
  ultimoStatus = {};
  const quint64 epocaAntes = db::TableRowsEpoch(QStringLiteral("TGFCAB"));
  if (c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = :NUNOTA "
                               "AND COALESCE(STATUSNOTA, ' ') <> 'L'"),
                nota) != 1) {
    const TNotaTravada cab = TravaNota(c, nuNota);
    if (!cab.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
    throw Exception(kNotaConfirmadaEnquantoDigitava);
  }
  ultimoStatus = {nuNota, epocaAntes, db::TableRowsEpoch(QStringLiteral("TGFCAB"))};
  MovimentaEstoqueNota(c, nuNota);
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L' WHERE NUNOTA = :NUNOTA"), nota);

  conv::Binds b = nota;
  b.append({QStringLiteral("PROVISAO"), {provisao, db::FieldType::String}});
  b.append({QStringLiteral("RECDESP"), {recDesp, db::FieldType::Integer}});
  const QString titulos =
      QStringLiteral("UPDATE TGFFIN SET PROVISAO = :PROVISAO, RECDESP = :RECDESP WHERE NUNOTA = :NUNOTA");
  if (c.ExecSQL(titulos, b) == 0 && recDesp != 0) {
    RegistroDmGeraFin::Nova()->GeraFinanceiro(nuNota, recDesp, 0, provisao);
    c.ExecSQL(titulos, b);
  }
  // Titles made while the note was open (its financial tab, a save) carry
  // no number yet: they take the number the note has now. A number a title
  // was given of its own (a supplier's duplicate) stays.
  c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUMNOTA = (SELECT CAB.NUMNOTA FROM TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA) "
                           "WHERE NUNOTA = :NUNOTA AND COALESCE(NUMNOTA, 0) = 0"),
            nota);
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
  const QList<rotinasNotas::ItemEstoque> itens = rotinasNotas::ItensQueMovemEstoque(c, nuNota);
  if (rotinasNotas::MoveEstoqueJuntos(c, itens)) return;
  for (const rotinasNotas::ItemEstoque& i : itens) rotinasNotas::MoveEstoque(c, i);
}

void MovimentaEstoqueItem(db::Connection& c, qint64 codEmp, qint64 codProd, qint64 codLocal, const QString& controle,
                          bool reserva, double quantidade) {
  rotinasNotas::ItemEstoque i;
  i.codEmp = codEmp;
  i.codProd = codProd;
  i.codLocal = codLocal;
  i.controle = controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle;
  i.reserva = reserva;
  i.quantidade = quantidade;
  rotinasNotas::MoveEstoque(c, i);
}

TStatusConfirmado UltimoStatusConfirmado() { return rotinasNotas::ultimoStatus; }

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
