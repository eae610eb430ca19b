/*
 * Reads the raw materials used by a production, works out their stock balance and what has to be
 * bought, and writes corrections of the quantities spent. Linhas groups the production's items by
 * product, location and control, so one summary row can stand for several items. Confirma goes the
 * other way: it takes a new total per group, spreads it over the items with Distribui and moves
 * the stock by the difference. The filter methods supply the fields, captions and columns from
 * which the conditions passed to Linhas can be built.
 */
#include "assets/production/resumoMateriaPrima.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"

using num::Decimal;

namespace resumoMP {

// Splits the new total in proportion to the current quantities. Three items of 1 corrected to 10
// with 2 decimals get 3.33 each, which adds up to 9.99; the missing 0.01 goes to the last one,
// which becomes 3.34.
QList<Decimal> Distribui(const QList<Decimal>& atuais, Decimal novo, int casas) {
  Decimal antigo;
  for (const Decimal& q : atuais) antigo += q;
  // An empty list also adds up to zero, so a correction that matches no item ends here too.
  if (antigo.Zero())
    throw Exception(QStringLiteral("A quantidade gasta anterior é zero: não há como distribuir a correção."));
  QList<Decimal> r;
  Decimal escrito;
  for (const Decimal& q : atuais) {
    const Decimal v = (q / antigo * novo).Arredonda(casas);
    r << v;
    escrito += v;
  }
  // Rounding each share can leave the sum off the requested total, so a difference that shows at
  // two decimals is added to the last item, whether positive or negative.
  const Decimal resto = novo - escrito;
  if (!resto.Arredonda(2).Zero() && !r.isEmpty()) r.last() += resto;
  return r;
}

namespace resumoMateriaPrima {

// One filterable field: its name in the result, the caption shown to the user and the qualified
// column that SQL conditions need.
struct CampoFiltro {
  const char* campo;
  const char* rotulo;
  const char* coluna;
};
// The columns use the aliases ITE and PRO, which the queries in SQLFiltro and Linhas both define.
// Renaming an alias there would break the conditions built from this table.
const CampoFiltro kCamposFiltro[] = {
    {"CODPROD", "Cód.Prod.", "ITE.CODPROD"},          {"REFERENCIA", "Referência", "PRO.REFERENCIA"},
    {"DESCRPROD", "Descrição", "PRO.DESCRPROD"},      {"CODLOCALORIG", "Cód.Local", "ITE.CODLOCALORIG"},
    {"CONTROLE", "Controle", "ITE.CONTROLE"},         {"CODGRUPOPROD", "Cód.Grupo", "PRO.CODGRUPOPROD"},
    {"COMPLDESC", "Complemento", "PRO.COMPLDESC"},    {"MARCA", "Marca", "PRO.MARCA"},
    {"LOCALIZACAO", "Localização", "PRO.LOCALIZACAO"}};

}  // namespace resumoMateriaPrima

// The condition 1 = 0 makes the query return no rows: it only describes the fields and their
// types.
QString TResumoMateriaPrima::SQLFiltro() {
  QStringList colunas;
  for (const auto& c : resumoMateriaPrima::kCamposFiltro)
    colunas << QLatin1String(c.coluna) + QStringLiteral(" AS ") + QLatin1String(c.campo);
  return QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) +
         QStringLiteral(" FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE 1 = 0");
}

QHash<QString, QString> TResumoMateriaPrima::RotulosFiltro() {
  QHash<QString, QString> r;
  for (const auto& c : resumoMateriaPrima::kCamposFiltro) r.insert(QLatin1String(c.campo), QString::fromUtf8(c.rotulo));
  return r;
}

QHash<QString, QString> TResumoMateriaPrima::ColunasFiltro() {
  QHash<QString, QString> r;
  for (const auto& c : resumoMateriaPrima::kCamposFiltro) r.insert(QLatin1String(c.campo), QLatin1String(c.coluna));
  return r;
}

// Returns one row per product, location and control, with quantities summed over the items. The
// subquery on TGFVAR keeps only the items whose link has this same note as both note and origin.
QList<LinhaResumo> TResumoMateriaPrima::Linhas(qint64 nuNota, const QStringList& condicoes, const conv::Binds& binds) {
  QList<LinhaResumo> r;
  conv::Binds p = conv::Nota(nuNota);
  // The caller's binds join the note's own, so their names must not clash with NUNOTA.
  p << binds;
  // The conditions are joined with a space only, so each one after the first has to bring its own
  // AND or OR. The parentheses keep an OR among them from letting in items of other notes.
  const QString filtro = condicoes.isEmpty() ? QString() : QStringLiteral(" AND (") + condicoes.join(QLatin1Char(' ')) + QLatin1Char(')');
  for (const QVariantMap& m : conv::Linhas(
           dm_.dba,
           QStringLiteral("SELECT ITE.CODPROD, PRO.REFERENCIA, PRO.DESCRPROD, ITE.CODLOCALORIG, LOC.DESCRLOCAL, ITE.CONTROLE,"
                          " PRO.DECQTD, MAX(ITE.ATUALESTOQUE) AS ATUALESTOQUE, SUM(ITE.QTDNEG) AS QTDGASTA,"
                          " SUM(ITE.QTDCONFERIDA) AS QTDPREVISTA, AVG(ITE.QTDENTREGUE) AS DESVIOPADRAO,"
                          " PRO.CODGRUPOPROD, GRU.DESCRGRUPOPROD, PRO.COMPLDESC, PRO.MARCA, PRO.LOCALIZACAO,"
                          " PRO.CODPARCFORN, FORN.NOMEPARC AS NOMEPARCFORN"
                          " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                          " LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"
                          " LEFT JOIN TGFPAR FORN ON FORN.CODPARC = PRO.CODPARCFORN AND PRO.CODPARCFORN <> 0"
                          " LEFT JOIN TGFLOC LOC ON LOC.CODLOCAL = ITE.CODLOCALORIG"
                          " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR"
                          " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA)") + filtro +
               QStringLiteral(" GROUP BY ITE.CODPROD, PRO.REFERENCIA, PRO.DESCRPROD, ITE.CODLOCALORIG, LOC.DESCRLOCAL,"
                              " ITE.CONTROLE, PRO.DECQTD, PRO.CODGRUPOPROD, GRU.DESCRGRUPOPROD, PRO.COMPLDESC, PRO.MARCA,"
                              " PRO.LOCALIZACAO, PRO.CODPARCFORN, FORN.NOMEPARC ORDER BY PRO.REFERENCIA, ITE.CODPROD"),
           p)) {
    LinhaResumo l;
    l.codProd = static_cast<int>(conv::Inteiro(m, "CODPROD"));
    l.referencia = conv::Texto(m, "REFERENCIA");
    l.descrProd = conv::Texto(m, "DESCRPROD");
    l.codLocal = static_cast<int>(conv::Inteiro(m, "CODLOCALORIG"));
    l.local = conv::Texto(m, "DESCRLOCAL");
    l.controle = conv::TextoBruto(m, "CONTROLE");
    l.decQtd = static_cast<int>(conv::Inteiro(m, "DECQTD"));
    l.atualEstoque = conv::Inteiro(m, "ATUALESTOQUE");
    l.qtdGasta = conv::Quantia(m.value(QStringLiteral("QTDGASTA")));
    // The planned quantity comes from QTDCONFERIDA and the deviation from QTDENTREGUE, averaged
    // and not summed.
    l.qtdPrevista = conv::Quantia(m.value(QStringLiteral("QTDPREVISTA")));
    l.desvioPadrao = conv::Quantia(m.value(QStringLiteral("DESVIOPADRAO")));
    l.codGrupo = conv::Inteiro(m, "CODGRUPOPROD");
    l.descrGrupo = conv::Texto(m, "DESCRGRUPOPROD");
    l.complDesc = conv::Texto(m, "COMPLDESC");
    l.marca = conv::Texto(m, "MARCA");
    l.localizacao = conv::Texto(m, "LOCALIZACAO");
    l.codParcForn = conv::Inteiro(m, "CODPARCFORN");
    l.nomeParcForn = conv::Texto(m, "NOMEPARCFORN");
    // This is the stock as it stands now, which may or may not already include what the production
    // spent; the branch below tells the two cases apart.
    const Decimal estoque = conv::Quantia(dm_.dba.SelectValue(
        QStringLiteral("SELECT SUM(ESTOQUE) FROM TGFEST WHERE CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                       " AND CONTROLE = :CONTROLE"),
        {{QStringLiteral("CODPROD"), conv::Int(l.codProd)},
         {QStringLiteral("CODLOCAL"), conv::Int(l.codLocal)},
         {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(l.controle))}}));
    // A non-zero ATUALESTOQUE means that the items have already moved stock. With -1, a present
    // stock of 70 and 30 spent, the stock before was 70 + 30 = 100 and the balance is the present
    // 70. With 0, the spent quantity is still to be taken off: 100 in stock and 30 spent leave 70.
    if (l.atualEstoque != 0) {
      l.estoque = estoque - Decimal::Inteiro(l.atualEstoque) * l.qtdGasta;
      l.saldo = estoque;
    } else {
      l.estoque = estoque;
      l.saldo = estoque - l.qtdGasta;
    }
    // Only a shortage has to be bought: a stock of 20 with 30 still to take off gives a balance of
    // -10 and a purchase of 10.
    if (l.saldo < Decimal()) l.comprar = l.saldo.Abs();
    r << l;
  }
  return r;
}

// Works in two passes: the first reads the items of all corrections and checks them, the second
// writes. A refusal in the checks therefore comes before any update. As quantities are read before
// the writes, each product, location and control should appear only once in the list.
void TResumoMateriaPrima::Confirma(qint64 nuNota, const QList<Correcao>& correcoes) {
  db::Transaction transacao(dm_.dba);
  // The production is locked: a second correction waits and then spreads
  // over what this one wrote.
  dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
                          dm_.dba.GetDialect().RowLockSql(),
                      conv::Nota(nuNota));
  struct Itens { Correcao c; QList<QVariantMap> linhas; int casas = 0; };
  QList<Itens> todos;
  for (const Correcao& c : correcoes) {
    // The same TGFVAR restriction as in Linhas, so the total is spread over the items that the
    // summary row added up. The order by SEQUENCIA settles which item is last and takes the
    // rounding difference.
    Itens it{c, conv::Linhas(dm_.dba,
                             QStringLiteral("SELECT ITE.SEQUENCIA, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRCUS, ITE.ATUALESTOQUE, ITE.CODEMP,"
                                            " ITE.RESERVA, PRO.DECQTD FROM TGFITE ITE"
                                            " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                            " WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD"
                                            " AND ITE.CODLOCALORIG = :CODLOCAL AND ITE.CONTROLE = :CONTROLE"
                                            " AND ITE.SEQUENCIA IN (SELECT VAR.SEQUENCIA FROM TGFVAR VAR"
                                            " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA) ORDER BY ITE.SEQUENCIA"),
                             {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                              {QStringLiteral("CODPROD"), conv::Int(c.codProd)},
                              {QStringLiteral("CODLOCAL"), conv::Int(c.codLocal)},
                              {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(c.controle))}}),
             0};
    // Every row's stage is checked, not only the first one's.
    for (const QVariantMap& l : it.linhas) {
      // All the rows belong to one product, so the number of decimals is the same whichever row
      // sets it last.
      it.casas = static_cast<int>(conv::Inteiro(l, "DECQTD"));
      // VLRCUS holds the item's stage code here, which is why a cost column is compared with
      // CODETAPA. One tracking record with a note for that stage is enough to refuse the whole
      // call.
      if (dm_.dba
              .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFEAC WHERE NUPROD = :NUNOTA AND NUNOTA IS NOT NULL"
                                          " AND CODETAPA = :ETAPA"),
                           {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                            {QStringLiteral("ETAPA"), conv::Int(static_cast<qint64>(conv::Numero(l, "VLRCUS")))}})
              .toLongLong() > 0)
        throw Exception(QStringLiteral("Esta produção já tem acompanhamento, não pode ser alterada por aqui."));
    }
    todos << it;
  }
  for (const Itens& it : todos) {
    QList<Decimal> atuais;
    for (const QVariantMap& l : it.linhas) atuais << conv::Quantia(l.value(QStringLiteral("QTDNEG")));
    // The result has one quantity per item, in the same order as it.linhas, which the loop below
    // relies on.
    const QList<Decimal> novas = Distribui(atuais, it.c.nova, it.casas);
    for (int i = 0; i < it.linhas.size(); ++i) {
      // The total has to follow the quantity: 3.34 at a unit price of 2.50 gives 8.35.
      const Decimal vlrTot = (conv::Quantia(it.linhas[i].value(QStringLiteral("VLRUNIT"))) * novas[i]).Arredonda(2);
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTD, VLRTOT = :VLRTOT WHERE NUNOTA = :NUNOTA"
                                     " AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("QTD"), conv::NumDe(novas[i])},
                       {QStringLiteral("VLRTOT"), conv::NumDe(vlrTot)},
                       {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(it.linhas[i], "SEQUENCIA"))}});
      // An item that moved stock already moves it by the difference.
      const qint64 atualEstoque = conv::Inteiro(it.linhas[i], "ATUALESTOQUE");
      // The old quantity comes from the row read before the update, so it is still the one the
      // stock was moved by. Going from 30 to 35 with ATUALESTOQUE -1 passes 5 x -1 = -5. An
      // unchanged quantity moves nothing.
      const Decimal diferenca = novas[i] - conv::Quantia(it.linhas[i].value(QStringLiteral("QTDNEG")));
      if (atualEstoque != 0 && !diferenca.Zero())
        MovimentaEstoqueItem(dm_.dba, conv::Inteiro(it.linhas[i], "CODEMP"), it.c.codProd, it.c.codLocal, it.c.controle,
                             conv::Texto(it.linhas[i], "RESERVA") == QLatin1String("S"),
                             (diferenca * Decimal::Inteiro(atualEstoque)).Valor());
    }
  }
  // Reached only when no correction threw, so the new quantities, totals and stock movements are
  // confirmed together.
  transacao.Commit();
}

}  // namespace resumoMP
