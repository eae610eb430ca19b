#include "commercial/noteitems/lotesItem.h"

#include "base/conversoes.h"

namespace lotesItem {

namespace {

conv::Binds Chave(const TLote& l) {
  return {{QStringLiteral("CODEMP"), conv::Int(l.codEmp)},
          {QStringLiteral("CODPROD"), conv::Int(l.codProd)},
          {QStringLiteral("CODLOCAL"), conv::Int(l.codLocal)},
          {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(l.controle))}};
}
QString OndeLote() {
  return QStringLiteral(" WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE");
}

}  // namespace

void GravaDataFabricacao(db::Connection& c, const TLote& lote, TDateTime data) {
  conv::Binds b = Chave(lote);
  b.append({QStringLiteral("DTFABRICACAO"), conv::DiaComoMomento(data)});
  const int n = c.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTFABRICACAO = :DTFABRICACAO WHERE CODEMP = :CODEMP"
                                         " AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"
                                         " AND CODPARC = 0"),
                          b);
  if (n == 0)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                             " ATIVO, DTFABRICACAO) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 0, 0, 'S',"
                             " :DTFABRICACAO)"),
              b);
}

void RefazLiberacaoValidade(db::Connection& c, qint64 nuNota) {
  c.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUNOTA AND TABELA = 'TGFCAB' AND EVENTO = :EVENTO"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("EVENTO"), conv::Int(61)}});
}

bool TemEstoque(db::Connection& c, const TLote& lote) {
  return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEST") + OndeLote(), Chave(lote)).toLongLong() != 0;
}

void InsereLoteComValidade(db::Connection& c, const TLote& lote, TDateTime dtVal) {
  conv::Binds b = Chave(lote);
  b.append({QStringLiteral("DTVAL"), conv::DiaComoMomento(os::DateOf(dtVal))});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                           " ATIVO, DTVAL) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 0, 0, 'S', :DTVAL)"),
            b);
}

void GravaValidade(db::Connection& c, const TLote& lote, TDateTime dtVal, TDateTime fabricacao) {
  conv::Binds b = Chave(lote);
  b.append({QStringLiteral("DTVAL"), conv::DiaComoMomento(os::DateOf(dtVal))});
  b.append({QStringLiteral("DTFABRICACAO"),
            fabricacao == 0 ? db::BoundValue{QVariant(), db::FieldType::Date} : conv::DiaComoMomento(fabricacao)});
  c.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL, DTFABRICACAO = :DTFABRICACAO") + OndeLote(), b);
}

void CopiaValidade(db::Connection& c, const TLote& origem, const TLote& destino) {
  const QList<QVariantMap> orig =
      conv::Linhas(c, QStringLiteral("SELECT DTVAL, DTFABRICACAO FROM TGFEST") + OndeLote(), Chave(origem));
  if (orig.isEmpty()) return;
  conv::Binds b = Chave(destino);
  b.append({QStringLiteral("DTVAL"), db::BoundValue{orig.first().value(QStringLiteral("DTVAL")), db::FieldType::DateTime}});
  b.append({QStringLiteral("DTFABRICACAO"),
            db::BoundValue{orig.first().value(QStringLiteral("DTFABRICACAO")), db::FieldType::Date}});
  c.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL, DTFABRICACAO = :DTFABRICACAO") + OndeLote(), b);
}

void CopiaStatus(db::Connection& c, const TLote& origem, const TLote& destino) {
  const QVariant status = c.SelectValue(QStringLiteral("SELECT STATUSLOTE FROM TGFEST") + OndeLote(), Chave(origem));
  if (!status.isValid()) return;
  conv::Binds b = Chave(destino);
  b.append({QStringLiteral("STATUSLOTE"), db::BoundValue{status, db::FieldType::String}});
  c.ExecSQL(QStringLiteral("UPDATE TGFEST SET STATUSLOTE = :STATUSLOTE") + OndeLote(), b);
}

void CopiaInfo(db::Connection& c, const TLote& origem, const TLote& destino) {
  // The destination company and location are bound values; only the
  // attributes the destination lot does not have yet are inserted, and any
  // other error of the copy is reported.
  conv::Binds b = Chave(origem);
  b.append({QStringLiteral("CODEMPDEST"), conv::Int(destino.codEmp)});
  b.append({QStringLiteral("CODLOCALDEST"), conv::Int(destino.codLocal)});
  c.ExecSQL(
      QStringLiteral("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, LOGICO, NUMERO, TEXTO, INTEIRO,"
                     " DATA) SELECT O.CODPROD, :CODEMPDEST, :CODLOCALDEST, O.CONTROLE, O.TITULO, O.LOGICO, O.NUMERO,"
                     " O.TEXTO, O.INTEIRO, O.DATA FROM TGFLOT O"
                     " WHERE O.CODPROD = :CODPROD AND O.CODEMP = :CODEMP AND O.CODLOCAL = :CODLOCAL"
                     " AND O.CONTROLE = :CONTROLE AND NOT EXISTS (SELECT 1 FROM TGFLOT D WHERE D.CODPROD = O.CODPROD"
                     " AND D.CODEMP = :CODEMPDEST AND D.CODLOCAL = :CODLOCALDEST AND D.CONTROLE = O.CONTROLE"
                     " AND D.TITULO = O.TITULO)"),
      b);
}

}  // namespace lotesItem
