#include "commercial/noteheader/gravaDescontos.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"

namespace gravaDescontos {

namespace {

db::BoundValue DiaOuNulo(const QDate& d) { return {d.isValid() ? QVariant(d) : QVariant(), db::FieldType::Date}; }

void GravaGrandeCarga(db::Connection& c, const TGravacao& g) {
  const conv::Binds chaves{{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(g.sequencia)}};
  const bool existe = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFDGC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                                    chaves)
                          .toLongLong() > 0;
  const TGrandeCarga& d = g.grandeCarga;
  conv::Binds b = chaves;
  b << qMakePair(QStringLiteral("BASEDESC"), conv::NumDe(d.baseDesc)) << qMakePair(QStringLiteral("PERCDESC"), conv::NumDe(d.percDesc))
    << qMakePair(QStringLiteral("VLRDESC"), conv::NumDe(d.vlrDesc)) << qMakePair(QStringLiteral("PRIPARFIXA"), conv::Txt(d.priParFixa))
    << qMakePair(QStringLiteral("VLRDESCPROM"), conv::NumDe(d.vlrDescProm))
    << qMakePair(QStringLiteral("PERCDESCPROGEXT"), conv::NumDe(d.percDescProgExt))
    << qMakePair(QStringLiteral("BASEDESCPROGEXT"), conv::NumDe(d.baseDescProgExt))
    << qMakePair(QStringLiteral("VLRDESCPROGEXT"), conv::NumDe(d.vlrDescProgExt));
  if (existe) {
    c.ExecSQL(QStringLiteral("UPDATE TGFDGC SET BASEDESC = :BASEDESC, PERCDESC = :PERCDESC, VLRDESC = :VLRDESC, "
                             "PRIPARFIXA = :PRIPARFIXA, VLRDESCPROM = :VLRDESCPROM, PERCDESCPROGEXT = :PERCDESCPROGEXT, "
                             "BASEDESCPROGEXT = :BASEDESCPROGEXT, VLRDESCPROGEXT = :VLRDESCPROGEXT "
                             "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              b);
  } else {
    b << qMakePair(QStringLiteral("CONFIRMADO"), conv::Txt(d.confirmado.isEmpty() ? QStringLiteral("N") : d.confirmado));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFDGC (NUNOTA, SEQUENCIA, BASEDESC, PERCDESC, VLRDESC, PRIPARFIXA, CONFIRMADO, "
                             "VLRDESCPROM, PERCDESCPROGEXT, BASEDESCPROGEXT, VLRDESCPROGEXT) VALUES (:NUNOTA, :SEQUENCIA, "
                             ":BASEDESC, :PERCDESC, :VLRDESC, :PRIPARFIXA, :CONFIRMADO, :VLRDESCPROM, :PERCDESCPROGEXT, "
                             ":BASEDESCPROGEXT, :VLRDESCPROGEXT)"),
              b);
  }
}

void GravaProgressivos(db::Connection& c, const TGravacao& g) {
  const conv::Binds chaves{{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(g.sequencia)}};
  c.ExecSQL(QStringLiteral("DELETE FROM TGFNDP WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chaves);
  for (const TProgressivo& l : g.progressivos) {
    conv::Binds b = chaves;
    b << qMakePair(QStringLiteral("CODTIPDESC"), conv::Int(l.codTipDesc)) << qMakePair(QStringLiteral("ORDEM"), conv::Int(l.ordem))
      << qMakePair(QStringLiteral("BASEDESC"), conv::NumDe(l.baseDesc)) << qMakePair(QStringLiteral("PERCDESC"), conv::NumDe(l.percDesc))
      << qMakePair(QStringLiteral("VLRDESC"), conv::NumDe(l.vlrDesc));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNDP (NUNOTA, SEQUENCIA, CODTIPDESC, ORDEM, BASEDESC, PERCDESC, VLRDESC) "
                             "VALUES (:NUNOTA, :SEQUENCIA, :CODTIPDESC, :ORDEM, :BASEDESC, :PERCDESC, :VLRDESC)"),
              b);
  }
}

// The items' promotion, discount and interest part, one statement each.
void GravaItens(db::Connection& c, const TGravacao& g) {
  for (const TItem& it : g.itens) {
    conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)},
                  {QStringLiteral("SEQUENCIA"), conv::Int(it.sequencia)},
                  {QStringLiteral("NUPROMOCAO"),
                   it.nuPromocao > 0 ? conv::Int(it.nuPromocao) : db::BoundValue{QVariant(), db::FieldType::Integer}},
                  {QStringLiteral("PERCDESCPROM"), conv::NumDe(it.percDescProm)}};
    QString sql = QStringLiteral("UPDATE TGFITE SET NUPROMOCAO = :NUPROMOCAO, PERCDESCPROM = :PERCDESCPROM");
    if (it.comDesconto) {
      sql += QStringLiteral(", VLRDESC = :VLRDESC");
      b << qMakePair(QStringLiteral("VLRDESC"), conv::NumDe(it.vlrDesc));
      if (it.comJuros) {
        sql += QStringLiteral(", VLRJUROS = :VLRJUROS");
        b << qMakePair(QStringLiteral("VLRJUROS"), conv::NumDe(it.vlrJuros));
      }
    }
    c.ExecSQL(sql + QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), b);
  }
}

}  // namespace

void Grava(TDmTSI& dm, const TGravacao& g) {
  db::Connection& c = dm.dba;
  db::Transaction t(c);
  if (g.gravaGrandeCarga) GravaGrandeCarga(c, g);
  if (g.gravaProgressivos) GravaProgressivos(c, g);
  c.ExecSQL(QStringLiteral("DELETE FROM TGFNFI WHERE NUNOTA = :NUNOTA"), {{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)}});
  for (int i = 0; i < g.parcelas.size(); ++i) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNFI (NUNOTA, SEQUENCIA, CODTIPVENDA, DHTIPVENDA, VLRDESDOB, DTVENC) "
                             "VALUES (:NUNOTA, :SEQUENCIA, :CODTIPVENDA, :DHTIPVENDA, :VLRDESDOB, :DTVENC)"),
              {{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(i + 1)},
               {QStringLiteral("CODTIPVENDA"), conv::Int(g.codTipVenda)},
               {QStringLiteral("DHTIPVENDA"), db::BoundValue{g.dhTipVenda, db::FieldType::DateTime}},
               {QStringLiteral("VLRDESDOB"), conv::NumDe(g.parcelas[i].vlrDesdob)},
               {QStringLiteral("DTVENC"), DiaOuNulo(g.parcelas[i].dtVenc)}});
  }
  if (g.confirmar) {
    if (g.gravaFrete)
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRFRETE = :VLRFRETE WHERE NUNOTA = :NUNOTA AND VLRFRETE <> :VLRFRETE"),
                {{QStringLiteral("VLRFRETE"), conv::NumDe(g.vlrFrete)}, {QStringLiteral("NUNOTA"), conv::Int(g.nuNota)}});
    for (const TParcela& l : g.parcelas)
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :VLRDESDOB, DTVENC = :DTVENC WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("VLRDESDOB"), conv::NumDe(l.totalParcela)},
                 {QStringLiteral("DTVENC"), DiaOuNulo(l.dtVenc)},
                 {QStringLiteral("NUFIN"), conv::Int(l.nuFin)}});
    GravaItens(c, g);
    // The shared note engine, made on first use when none exists yet.
    if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(dm);
    TdmNumeracaoMotor& motor = DmNumeracao();
    const bool fazCommit = motor.FazCommit;
    motor.FazCommit = false;
    struct Restaura {
      TdmNumeracaoMotor& m;
      bool v;
      ~Restaura() { m.FazCommit = v; }
    } restaura{motor, fazCommit};
    QString passo;
    try {
      passo = QStringLiteral("Calculando os impostos.");
      motor.CalculaICMS(g.nuNota, 1);
      passo = QStringLiteral("Gravando desconto de grande carga.");
      c.ExecSQL(QStringLiteral("UPDATE TGFDGC SET CONFIRMADO = 'S' WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                {{QStringLiteral("NUNOTA"), conv::Int(g.nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(g.sequencia)}});
      passo.clear();
      motor.ValidaDescontoGrandeCarga(g.nuNota, g.sequencia);
      passo = QStringLiteral("Realizando validações gerais.");
      if (g.validacoesGerais) g.validacoesGerais();
      passo = QStringLiteral("Realizando a confirmação.");
      motor.ConfirmaNota(g.nuNota);
    } catch (const Exception& e) {
      // Everything written since the start is undone; the dialog stays open
      // with the user's entries (also when the general validations failed).
      throw Exception(passo + QStringLiteral("\r\n") + e.Message());
    }
  }
  t.Commit();
}

}  // namespace gravaDescontos
