// Storage addresses: the candidate addresses for a product in the order
// the rules give, the checks of one typed address, the free and physical
// capacity of an address and the unit it takes, and the stock the current
// planning run has placed in memory.
#include "logistics/wms/dmWMSEnderecos.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "pricing/paramComerciais.h"

namespace dmWMSEnderecos {

// A relation row in force on the date bound at :DATA.
QString Vigente(const QString& a) {
  // A missing start or end leaves that side open, and both bounds are inclusive: a row from day 10
  // to day 20 is in force on both days. Any statement that includes this text must bind :DATA.
  return QStringLiteral("%1.ATIVO = 'S' AND (%1.DTINICIO IS NULL OR %1.DTINICIO <= :DATA) AND (%1.DTFIM IS NULL OR "
                        "%1.DTFIM >= :DATA)")
      .arg(a);
}

// A rule row with control ' ' serves every control of the product; a row with a control serves
// only that one. The text in vig has to use the alias X of the inner table.
QString ExisteProduto(const QString& vig) {
  return QStringLiteral("EXISTS (SELECT 1 FROM TGWEXP X WHERE X.CODEND = E.CODEND AND X.CODPROD = :CODPROD AND "
                        "(X.CONTROLE = :CONTROLE OR X.CONTROLE = ' ') AND ") +
         vig + QLatin1Char(')');
}

QString ExisteGrupo() {
  return QStringLiteral("EXISTS (SELECT 1 FROM TGWEXG G WHERE G.CODEND = E.CODEND AND G.CODGRUPOPROD = :CODGRUPO AND ") +
         Vigente(QStringLiteral("G")) + QLatin1Char(')');
}

// The group and product rules of an address (alias E) for the product.
QString RegrasGrupoProduto() {
  // Flag 'S' makes the list a ban and 'N' makes it a list of what is accepted. An address with 'S'
  // on both and no rows takes everything; with 'N' on both, group and product must both be listed.
  // With groups banned and products listed, a product row overrides the ban on its group.
  // PROIBIRPRODUTO 'E' satisfies neither product branch, so such an address fails these rules.
  const QString prod = ExisteProduto(Vigente(QStringLiteral("X")));
  return QStringLiteral("((E.PROIBIRGRUPO = 'S' AND (NOT ") + ExisteGrupo() +
         QStringLiteral(" OR (E.PROIBIRPRODUTO = 'N' AND ") + prod + QStringLiteral("))) OR (E.PROIBIRGRUPO = 'N' AND ") +
         ExisteGrupo() + QStringLiteral(")) AND ((E.PROIBIRPRODUTO = 'S' AND NOT ") + prod +
         QStringLiteral(") OR (E.PROIBIRPRODUTO = 'N' AND ") + prod + QStringLiteral("))");
}

// The values of the names the text uses (a condition left out of a
// composed text leaves its names unbound).
conv::Binds Usados(const QString& sql, const conv::Binds& todos) {
  // The test is on plain text, so a name that begins a longer one counts as used as well:
  // :CODVOLPAD also brings in CODVOL. In the candidate query both occur anyway; the name that can
  // drop out there is CODLOCAL, present only for a non-exclusive product with UtilizaLocal on.
  conv::Binds r;
  for (const auto& b : todos)
    if (sql.contains(QLatin1Char(':') + b.first)) r << b;
  return r;
}

num::Decimal Zero() { return num::Decimal(); }

}  // namespace dmWMSEnderecos

// ---- candidates ------------------------------------------------------------------------------

QList<TEnderecoCandidato> TEnderecosWMS::EnderecosPermitidos(const TPedidoCandidatos& p) {
  using namespace dmWMSEnderecos;
  w_.Unidades().LinhaProduto(p.CodProd);
  // A blank control is compared as ' ', the value the rule rows use for "no control".
  const QString controle = conv::OuEspaco(p.Controle);
  // One exclusive address is enough to change the whole rule set: the product then goes only to
  // exclusive or picking addresses that list it.
  const bool exclusivo = ProdutoPossuiEnderecoExclusivo(p.CodProd);
  // The CASE columns are sort keys in which 0 comes first: picking, an address registered for the
  // product in this very unit, an empty address. ORDEM from the group and product rows counts only
  // where the list is not a ban, since a banned row's position says nothing about preference;
  // 999999999 sends addresses without an order to the end. Only active analytic addresses enabled
  // for EXPEDICAO take part, and root 0 lifts the prefix restriction.
  QStringList sql{QStringLiteral(
      "SELECT E.CODEND, E.ENDERECO, E.PICKING,\n"
      "  CASE WHEN E.PICKING = 'S' THEN 0 ELSE 1 END AS PRIORPICK,\n"
      "  CASE WHEN EXISTS (SELECT 1 FROM TGWEXP XU WHERE XU.CODEND = E.CODEND AND XU.CODPROD = :CODPROD AND "
      "XU.CODVOL = :CODVOL AND XU.ATIVO = 'S') THEN 0 ELSE 1 END AS UNIDCONF,\n"
      "  CASE WHEN COALESCE((SELECT SUM(S.ESTOQUEVOLPAD + S.ENTRPENDVOLPAD) FROM TGWEST S WHERE S.CODEND = E.CODEND), "
      "0) = 0 THEN 0 ELSE 1 END AS OCUPADO,\n"
      "  CASE WHEN E.PROIBIRGRUPO <> 'S' THEN COALESCE((SELECT MIN(G.ORDEM) FROM TGWEXG G WHERE G.CODEND = E.CODEND "
      "AND G.CODGRUPOPROD = :CODGRUPO AND G.ATIVO = 'S'), 999999999) ELSE 999999999 END AS ORDEMGRUPO,\n"
      "  CASE WHEN E.PROIBIRPRODUTO <> 'S' THEN COALESCE((SELECT MIN(X.ORDEM) FROM TGWEXP X WHERE X.CODEND = "
      "E.CODEND AND X.CODPROD = :CODPROD AND X.ATIVO = 'S'), 999999999) ELSE 999999999 END AS ORDEMPROD,\n"
      "  COALESCE(E.ORDEM, 999999999) AS ORDEMEND\n"
      "FROM TGWEND E\n"
      "WHERE E.ANALITICO = 'S' AND E.ATIVO = 'S' AND E.CODEND <> 0 AND E.EXPEDICAO = 'S'\n"
      "  AND (:RAIZ = 0 OR E.ENDERECO LIKE :RAIZTXT)")};
  if (exclusivo) {
    // The product's row must name the requested unit. Here the blank control on the request is the
    // wildcard: asking without a control accepts a row of any control, while asking with one needs
    // that same control on the row. Group, unit, control and local lists are not consulted on this
    // branch.
    sql << QStringLiteral("  AND (E.PROIBIRPRODUTO = 'E' OR E.PICKING = 'S') AND EXISTS (SELECT 1 FROM TGWEXP X "
                          "WHERE X.CODEND = E.CODEND AND X.CODPROD = :CODPROD AND X.CODVOL = :CODVOL AND (X.CONTROLE = "
                          ":CONTROLE OR :CONTROLE = ' ') AND ") +
               Vigente(QStringLiteral("X")) + QLatin1Char(')');
  } else {
    // Exclusive addresses are kept for the products that own them, so an ordinary product does not
    // see them even when they are empty.
    sql << QStringLiteral("  AND E.PROIBIRPRODUTO <> 'E' AND ") + RegrasGrupoProduto();
    // Picking addresses are exempt from the unit list. Elsewhere, no TGWEXU rows means any unit is
    // accepted, but once rows exist, even expired ones, one in force must name the unit. The
    // control and local lists below work the same way, without the picking exemption.
    sql << QStringLiteral("  AND (E.PICKING = 'S' OR NOT EXISTS (SELECT 1 FROM TGWEXU U WHERE U.CODEND = E.CODEND) OR "
                          "EXISTS (SELECT 1 FROM TGWEXU U WHERE U.CODEND = E.CODEND AND U.CODVOL = :CODVOL AND ") +
               Vigente(QStringLiteral("U")) + QStringLiteral("))");
    if (ParamComerciais.UtilizaControle)
      sql << QStringLiteral("  AND (NOT EXISTS (SELECT 1 FROM TGWEXC XC WHERE XC.CODEND = E.CODEND) OR EXISTS (SELECT 1 "
                            "FROM TGWEXC XC WHERE XC.CODEND = E.CODEND AND XC.CONTROLE = :CONTROLE AND ") +
                 Vigente(QStringLiteral("XC")) + QStringLiteral("))");
    if (ParamComerciais.UtilizaLocal)
      sql << QStringLiteral("  AND (NOT EXISTS (SELECT 1 FROM TGWEXL XL WHERE XL.CODEND = E.CODEND) OR EXISTS (SELECT 1 "
                            "FROM TGWEXL XL WHERE XL.CODEND = E.CODEND AND XL.CODLOCAL = :CODLOCAL AND ") +
                 Vigente(QStringLiteral("XL")) + QStringLiteral("))");
  }
  // Occupied stock that keeps the product out (unless stock is ignored or
  // the address takes several products).
  sql << QStringLiteral(
      "  AND (:IGNORA = 'S' OR E.MULTIPROD = 'S' OR NOT EXISTS (SELECT 1 FROM TGWEST S WHERE S.CODEND = E.CODEND AND "
      "S.ESTOQUE + S.ENTRADASPEND > 0 AND (S.CODEMP <> :CODEMP OR S.CODPROD <> :CODPROD\n"
      "     OR (:IDPALETE <> 0 AND E.PICKING <> 'S' AND COALESCE(S.IDPALETE, 0) <> :IDPALETE)\n"
      "     OR (E.PICKING <> 'S' AND S.CODVOL <> :CODVOL)\n"
      "     OR (E.PICKING = 'S' AND S.CODVOL <> :CODVOL AND S.CODVOL <> :CODVOLPAD)\n"
      "     OR S.CONTROLE <> :CONTROLE\n"
      "     OR (E.PICKING <> 'S' AND :TEMDTREC = 'S' AND (S.DTREC IS NULL OR S.DTREC <> :DTREC)))))");
  // Blocked addresses are offered only to callers that ask for them.
  if (!p.PermiteBloqueado) sql << QStringLiteral("  AND E.BLOQUEADO = 'N'");
  // A replenishment fills picking addresses, and those whose product list is a ban are left out
  // even when the product is not on it.
  if (p.Reabastecimento) sql << QStringLiteral("  AND ((E.PICKING = 'S') AND (E.PROIBIRPRODUTO <> 'S'))");
  // The exclusive branch already demands an active row in the requested unit, so UNIDCONF would be
  // 0 on every line and is left out. In the other branch PRIORPICK leads, so a picking address
  // without the unit still comes before a reserve address that has it. PrioEndVazioArm puts empty
  // addresses ahead of the configured orders; the address text settles ties.
  sql << (exclusivo ? QStringLiteral("ORDER BY PRIORPICK, ORDEMGRUPO, ORDEMPROD, ORDEMEND, E.ENDERECO")
                    : QStringLiteral("ORDER BY PRIORPICK, UNIDCONF") +
                          (par_.PrioEndVazioArm ? QStringLiteral(", OCUPADO") : QString()) +
                          QStringLiteral(", ORDEMGRUPO, ORDEMPROD, ORDEMEND, E.ENDERECO"));
  // The root is matched by the beginning of the address text: root '01.02' becomes '01.02%' and
  // takes in the root and everything below it. The stored text is trimmed first, or trailing
  // blanks before the % would keep the lower addresses from matching.
  QString raizTxt;
  if (p.CodEndRaiz != 0)
    raizTxt = C().SelectValue(QStringLiteral("SELECT ENDERECO FROM TGWEND WHERE CODEND = :C"),
                              {{QStringLiteral("C"), conv::Int(p.CodEndRaiz)}})
                  .toString()
                  .trimmed() +
              QLatin1Char('%');
  // Without a stock receipt date, TEMDTREC 'N' switches the date comparison off, and DTREC gets
  // today's date only so that the name has a value.
  const bool temDtRec = p.DataRecEstoque != 0;
  // DATA, the day on which the rules must be in force, is the receipt date when there is one and
  // the server's date otherwise. IDPALETE 0 turns off the pallet comparison in the occupied-stock
  // condition.
  const conv::Binds b{
      {QStringLiteral("CODEMP"), conv::Int(p.CodEmp)},
      {QStringLiteral("CODPROD"), conv::Int(p.CodProd)},
      {QStringLiteral("CODVOL"), conv::Txt(p.CodVol)},
      {QStringLiteral("CODVOLPAD"), conv::Txt(w_.Unidades().CodVolPadrao(p.CodProd))},
      {QStringLiteral("CONTROLE"), conv::Txt(controle)},
      {QStringLiteral("CODLOCAL"), conv::Int(p.CodLocal)},
      {QStringLiteral("CODGRUPO"), conv::Int(w_.Unidades().LinhaProduto(p.CodProd).codGrupo)},
      {QStringLiteral("DATA"), conv::Dia(p.DataRecebimento != 0 ? p.DataRecebimento : dm_.DataServidor())},
      {QStringLiteral("TEMDTREC"), conv::Txt(temDtRec ? QStringLiteral("S") : QStringLiteral("N"))},
      {QStringLiteral("DTREC"), conv::Dia(temDtRec ? p.DataRecEstoque : dm_.DataServidor())},
      {QStringLiteral("RAIZ"), conv::Int(p.CodEndRaiz)},
      {QStringLiteral("RAIZTXT"), conv::Txt(raizTxt)},
      {QStringLiteral("IDPALETE"), conv::Int(p.IdPalete)},
      {QStringLiteral("IGNORA"), conv::Txt(p.IgnoraEstoque ? QStringLiteral("S") : QStringLiteral("N"))}};
  QList<TEnderecoCandidato> r;
  const QString texto = sql.join(QLatin1Char('\n'));
  for (const QVariantMap& l : conv::Linhas(C(), texto, Usados(texto, b))) {
    TEnderecoCandidato c;
    c.CodEnd = static_cast<int>(conv::Inteiro(l, "CODEND"));
    c.Endereco = conv::Texto(l, "ENDERECO");
    c.Picking = conv::Texto(l, "PICKING") == QLatin1String("S");
    r << c;
  }
  return r;
}

// Tests only whether the product's row is active, not its start and end dates; EnderecosPermitidos
// applies the dates afterwards when it picks the addresses.
bool TEnderecosWMS::ProdutoPossuiEnderecoExclusivo(int codProd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEND E JOIN TGWEXP X ON X.CODEND = E.CODEND WHERE "
                                        "E.PROIBIRPRODUTO = 'E' AND E.ANALITICO = 'S' AND E.ATIVO = 'S' AND E.CODEND "
                                        "<> 0 AND E.EXPEDICAO = 'S' AND X.CODPROD = :CODPROD AND X.ATIVO = 'S'"),
                         {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
             .toLongLong() > 0;
}

// ---- one typed address -----------------------------------------------------------------------

namespace dmWMSEnderecos {

// The map is empty when the address does not exist, and the flags then read as not 'S'.
// ValidaProdutoEndereco and ValidaEmpresaEndereco test for that explicitly.
QVariantMap Endereco(db::Connection& c, int codEnd) {
  return conv::Linha(c,
                     QStringLiteral("SELECT CODEND, ENDERECO, ANALITICO, ATIVO, MULTIPROD, PICKING, PROIBIRPRODUTO, "
                                    "PROIBIRGRUPO FROM TGWEND WHERE CODEND = :CODEND"),
                     {{QStringLiteral("CODEND"), conv::Int(codEnd)}});
}

QString ProibidoEmpresa(int codEmp) {
  return QStringLiteral("É proibido armazenar Estoque da Empresa: ") + QString::number(codEmp) +
         QStringLiteral(" no endereço informado.");
}

}  // namespace dmWMSEnderecos

// Like the other Valida methods that return text, an empty result accepts the address and any
// other text is the refusal to show. A company without a configured root may use any building.
QString TEnderecosWMS::ValidaRaizEmpresa(int codEnd, int codEmp) {
  const int raiz = w_.EnderecoRaizEmpresa(w_.EmpresaWMS(codEmp));
  if (raiz == 0) return {};
  if (C().SelectValue(sql_.Texto(QStringLiteral("queValidaEndereco")),
                      {{QStringLiteral("CODEND"), conv::Int(codEnd)}, {QStringLiteral("CODENDRAIZ"), conv::Int(raiz)}})
          .toLongLong() > 0)
    return {};
  return dmWMSEnderecos::ProibidoEmpresa(codEmp) + QStringLiteral("Prédio não configurado para esta empresa.");
}

// Address 0, an unknown one, a non-analytic one and an inactive one are refused with the same
// message as an address holding another company's stock. MULTIPROD does not relax this check:
// several products may share an address here, several companies may not. Pending entries count, so
// a company whose goods are only on the way already keeps others out.
QString TEnderecosWMS::ValidaEmpresaEndereco(int codEnd, int codEmp) {
  const QVariantMap e = dmWMSEnderecos::Endereco(C(), codEnd);
  const bool usavel = !e.isEmpty() && codEnd != 0 && conv::Texto(e, "ANALITICO") == QLatin1String("S") &&
                      conv::Texto(e, "ATIVO") == QLatin1String("S");
  if (usavel && C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :CODEND AND CODEMP <> :CODEMP "
                                               "AND ESTOQUE + ENTRADASPEND > 0"),
                                {{QStringLiteral("CODEND"), conv::Int(codEnd)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                        .toLongLong() == 0)
    return {};
  return dmWMSEnderecos::ProibidoEmpresa(codEmp) + QStringLiteral("Já existe outra empresa armazenada neste endereço.");
}

// Stock without a pallet counts as another pallet: pallet 7 is refused where loose stock lies.
// Goods without a pallet skip the check, whatever the address holds.
QString TEnderecosWMS::ValidaPaleteEndereco(int codEnd, qint64 idPalete) {
  if (idPalete == 0) return {};
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :CODEND AND ESTOQUE + ENTRADASPEND > 0 "
                                     "AND COALESCE(IDPALETE, 0) <> :IDPALETE"),
                      {{QStringLiteral("CODEND"), conv::Int(codEnd)}, {QStringLiteral("IDPALETE"), conv::Int(idPalete)}})
          .toLongLong() == 0)
    return {};
  return QStringLiteral("É proibido armazenar o Estoque com ID de Palete: ") + QString::number(idPalete) +
         QStringLiteral(" no endereço informado.") + QStringLiteral("Já existe outro ID de Palete armazenado neste endereço.");
}

QString TEnderecosWMS::ValidaProdutoEndereco(int codEnd, int codProd) {
  const QVariantMap e = dmWMSEnderecos::Endereco(C(), codEnd);
  if (e.isEmpty()) return QStringLiteral("Produto não pode ser armazenado no endereço informado.");
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(codEnd)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}};
  // A single-product address is compared with the stored stock and then with what this planning
  // run has already placed. Without the second part two products of the same run could be sent to
  // one empty address, because the first is not yet in TGWEST.
  if (conv::Texto(e, "MULTIPROD") != QLatin1String("S")) {
    bool outro = C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :CODEND AND CODPROD <> "
                                                ":CODPROD AND ESTOQUE + ENTRADASPEND > 0"),
                                 b)
                     .toLongLong() > 0;
    // The separator belongs to the prefix: "12|" finds "12|45" but not "123|45", which a bare "12"
    // would also catch.
    const QString prefixo = QString::number(codEnd) + QLatin1Char('|');
    // Only entries with a positive planned quantity count, so a placement that was taken back does
    // not keep the address closed.
    for (auto it = estPlan_.cbegin(); !outro && it != estPlan_.cend(); ++it)
      outro = it.key().startsWith(prefixo) && it.key() != ChaveEstPlan(codEnd, codProd) &&
              it.value().EntradasPend.Sinal() > 0;
    if (outro)
      return QStringLiteral("O endereço ") + conv::Texto(e, "ENDERECO") +
             QStringLiteral(" não é multi produto e já existe outro produto nele.");
  }
  conv::Binds hoje = b;
  hoje << qMakePair(QStringLiteral("DATA"), conv::Dia(dm_.DataServidor()));
  // An address with no product rows in force is accepted at this point, before the group rules are
  // tried.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXP X WHERE X.CODEND = :CODEND AND ") +
                          dmWMSEnderecos::Vigente(QStringLiteral("X")),
                      hoje)
          .toLongLong() == 0)
    return {};
  // The blank control means that only product rows without a control are matched here; the control
  // itself is judged by ValidaControleEndereco.
  hoje << qMakePair(QStringLiteral("CODGRUPO"), conv::Int(w_.Unidades().LinhaProduto(codProd).codGrupo))
       << qMakePair(QStringLiteral("CONTROLE"), conv::Txt(QStringLiteral(" ")));
  // Runs the same rule text as the candidate list, restricted to one address, so a typed address
  // and a suggested one are judged alike on group and product.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEND E WHERE E.CODEND = :CODEND AND ") +
                          dmWMSEnderecos::RegrasGrupoProduto(),
                      hoje)
          .toLongLong() > 0)
    return {};
  return QStringLiteral("Produto não pode ser armazenado no endereço informado.");
}

QString TEnderecosWMS::ValidaControleEndereco(int codEnd, int codProd, const QString& controle) {
  if (!ParamComerciais.UtilizaControle) return {};
  const QString recusa = QStringLiteral("Endereço informado não permite armazenar o controle informado.");
  const QVariantMap e = dmWMSEnderecos::Endereco(C(), codEnd);
  const bool multi = conv::Texto(e, "MULTIPROD") == QLatin1String("S");
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(codEnd)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
                      {QStringLiteral("DATA"), conv::Dia(dm_.DataServidor())}};
  // Looks at all products in the address, not only at this one.
  const bool outroOcupado = C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :CODEND AND "
                                                           "CONTROLE <> :CONTROLE AND ESTOQUE + ENTRADASPEND > 0"),
                                            b)
                                .toLongLong() > 0;
  if (!multi) {
    bool outro = outroOcupado;
    // The planned entry keeps the control of its first placement, so a later item of the same
    // product with another control is refused in a single-product address.
    const auto it = estPlan_.constFind(ChaveEstPlan(codEnd, codProd));
    if (it != estPlan_.cend() && it.value().Controle != conv::OuEspaco(controle)) outro = true;
    if (outro) return recusa;
  }
  // Any row in TGWEXC, in force or not, makes the address selective, and then a row in force must
  // name this control. An address without rows takes any control.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXC WHERE CODEND = :CODEND"), b).toLongLong() > 0) {
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXC XC WHERE XC.CODEND = :CODEND AND XC.CONTROLE = "
                                       ":CONTROLE AND ") +
                            dmWMSEnderecos::Vigente(QStringLiteral("XC")),
                        b)
            .toLongLong() == 0)
      return recusa;
    if (!multi && outroOcupado) return recusa;
  }
  return {};
}

// Three rules in turn: the units already lying in a single-product address, the units registered
// for the product there, and the units the address accepts in general. The first one that fails
// gives the refusal.
QString TEnderecosWMS::ValidaUnidadeEndereco(int codEnd, int codProd, const QString& codVol) {
  const QString recusa = QStringLiteral("Endereço informado não permite armazenar na unidade indicada.");
  const QVariantMap e = dmWMSEnderecos::Endereco(C(), codEnd);
  const bool multi = conv::Texto(e, "MULTIPROD") == QLatin1String("S");
  const bool picking = conv::Texto(e, "PICKING") == QLatin1String("S");
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(codEnd)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("CODVOL"), conv::Txt(codVol)},
                      {QStringLiteral("DATA"), conv::Dia(dm_.DataServidor())}};
  const bool outraOcupada = C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :CODEND AND "
                                                           "CODVOL <> :CODVOL AND ESTOQUE + ENTRADASPEND > 0"),
                                            b)
                                .toLongLong() > 0;
  if (!multi) {
    bool outra = outraOcupada;
    // The prefix includes the product, so this scan finds only other units of the same product;
    // other products planned for the address are the concern of ValidaProdutoEndereco.
    const QString prefixo = QString::number(codEnd) + QLatin1Char('|') + QString::number(codProd) + QLatin1Char('|');
    for (auto it = estPlanVol_.cbegin(); !outra && it != estPlanVol_.cend(); ++it)
      outra = it.key().startsWith(prefixo) && it.key() != ChaveEstPlanVol(codEnd, codProd, codVol) &&
              it.value().Qtde.Sinal() > 0;
    if (outra) return recusa;
  }
  const QVariantList unidadesProduto = C().SelectColumn(
      QStringLiteral("SELECT DISTINCT X.CODVOL FROM TGWEXP X WHERE X.CODEND = :CODEND AND X.CODPROD = :CODPROD AND ") +
          dmWMSEnderecos::Vigente(QStringLiteral("X")),
      b);
  // Units registered for the product in this address take precedence. If only 'CX' is registered,
  // 'UN' is refused even when it is the product's standard unit. With nothing registered, a
  // picking address takes only the standard unit and other addresses go on to the general list.
  if (!unidadesProduto.isEmpty()) {
    bool lista = false;
    for (const QVariant& v : unidadesProduto) lista = lista || v.toString().trimmed() == codVol;
    if (!lista) return recusa;
  } else if (picking && codVol != w_.Unidades().CodVolPadrao(codProd)) {
    return recusa;
  }
  // Only rows in force make the general list binding here; when all have lapsed, any unit passes
  // this step.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXU U WHERE U.CODEND = :CODEND AND ") +
                          dmWMSEnderecos::Vigente(QStringLiteral("U")),
                      b)
          .toLongLong() > 0) {
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXU U WHERE U.CODEND = :CODEND AND U.CODVOL = :CODVOL AND ") +
                            dmWMSEnderecos::Vigente(QStringLiteral("U")),
                        b)
            .toLongLong() == 0)
      return recusa;
    if (!multi && outraOcupada) return recusa;
  }
  return {};
}

QString TEnderecosWMS::ValidaLocalEndereco(int codEnd, int codLocal) {
  // The local rule of the candidate list, applied to a typed address too:
  // an address that lists locals takes only those.
  if (!ParamComerciais.UtilizaLocal) return {};
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(codEnd)},
                      {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                      {QStringLiteral("DATA"), conv::Dia(dm_.DataServidor())}};
  // Lapsed rows count as well, so an address whose locals have all expired accepts none until a
  // row is in force again.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXL WHERE CODEND = :CODEND"), b).toLongLong() == 0)
    return {};
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEXL XL WHERE XL.CODEND = :CODEND AND XL.CODLOCAL = "
                                     ":CODLOCAL AND ") +
                          dmWMSEnderecos::Vigente(QStringLiteral("XL")),
                      b)
          .toLongLong() > 0)
    return {};
  return QStringLiteral("Endereço informado não permite armazenar no local informado.");
}

QString TEnderecosWMS::ValidaDataRecEndereco(int codEnd, int codProd, TDateTime dtRec) {
  const QVariantMap e = dmWMSEnderecos::Endereco(C(), codEnd);
  // Multi-product addresses may mix receipt dates, so nothing is compared for them.
  if (conv::Texto(e, "MULTIPROD") == QLatin1String("S")) return {};
  const QString recusa = QStringLiteral("Endereço informado não permite armazenar produtos com esta data de recebimento.");
  // Comparison is by day; the time of receipt does not separate two lots of the same date.
  const QDate dia = os::ToQDate(dtRec);
  for (const QVariant& v : C().SelectColumn(QStringLiteral("SELECT DTREC FROM TGWEST WHERE CODEND = :CODEND AND ESTOQUE + "
                                                           "ENTRADASPEND > 0"),
                                            {{QStringLiteral("CODEND"), conv::Int(codEnd)}})) {
    const QDate d = v.toDate();
    // With a date given, stock of another day or without a date refuses the address. Without one,
    // any dated stock refuses it, so dated and undated goods do not mix.
    if (dtRec != 0 ? d != dia : d.isValid()) return recusa;
  }
  // The same rule for goods placed earlier in this run. The scan covers every product in the
  // address, which is why codProd plays no part.
  for (auto it = estPlan_.cbegin(); it != estPlan_.cend(); ++it)
    if (it.key().startsWith(QString::number(codEnd) + QLatin1Char('|')) && it.value().EntradasPend.Sinal() > 0 &&
        os::DateOf(it.value().DataRec) != os::DateOf(dtRec))
      return recusa;
  Q_UNUSED(codProd);
  return {};
}

// The checks run in a fixed order and the first refusal is thrown, so the order decides which
// message the user sees when several rules fail. Capacity comes last, after the address has been
// accepted for the product.
void TEnderecosWMS::ValidaEnderecoDestino(const TItemTarefa& item, int codEnd) {
  auto recusa = [](const QString& m) {
    if (!m.isEmpty()) throw Exception(m);
  };
  recusa(ValidaRaizEmpresa(codEnd, item.CodEmp));
  recusa(ValidaEmpresaEndereco(codEnd, item.CodEmp));
  recusa(ValidaPaleteEndereco(codEnd, item.IdPalete));
  recusa(ValidaProdutoEndereco(codEnd, item.CodProd));
  recusa(ValidaControleEndereco(codEnd, item.CodProd, item.Controle));
  recusa(ValidaUnidadeEndereco(codEnd, item.CodProd, item.CodVolDest));
  recusa(ValidaLocalEndereco(codEnd, item.CodLocal));
  recusa(ValidaDataRecEndereco(codEnd, item.CodProd, item.DataRec));
  // The free quantity comes back in CodVolDest, the unit of QtdDest, rounded down to whole
  // CodVolOrig units. No value means no limit is configured, and the item passes; a quantity equal
  // to the free capacity passes too.
  const std::optional<num::Decimal> livre =
      CapacidadeLivre(codEnd, item.CodProd, item.CodVolDest, item.CodVolOrig, item.IdPalete);
  if (livre && *livre < item.QtdDest)
    throw Exception(QStringLiteral("Endereço informado não possui capacidade para armazenar este produto."));
}

// ---- capacity ----------------------------------------------------------------------------------

std::optional<num::Decimal> TEnderecosWMS::CapacidadeLivre(int codEnd, int codProd, const QString& codVol,
                                                           const QString& unidArmaz, qint64 idPalete) {
  using dmWMSEnderecos::Zero;
  // The work is done in standard units: a figure for each limit that is configured, then the
  // smallest of them, then rounding to whole storage units and conversion to codVol. No value
  // means that no limit applies, which callers must tell apart from 0, a full address.
  const QVariantMap e = conv::Linha(C(),
                                    QStringLiteral("SELECT COALESCE(M3MAX, 0) AS M3MAX, COALESCE(PESOMAX, 0) AS PESOMAX, "
                                                   "PICKING FROM TGWEND WHERE CODEND = :CODEND"),
                                    {{QStringLiteral("CODEND"), conv::Int(codEnd)}});
  const conv::Binds b{{QStringLiteral("CODEND"), conv::Int(codEnd)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}};
  // The maximum is the sum over the product's active rows in the address, since it may be
  // registered once per unit or control. A sum of 0 means no maximum.
  const num::Decimal maxProd = conv::Quantia(C().SelectValue(
      QStringLiteral("SELECT SUM(ESTMAXVOLPAD) FROM TGWEXP WHERE CODEND = :CODEND AND CODPROD = :CODPROD AND ATIVO = 'S'"),
      b));
  const auto planejado = estPlan_.value(ChaveEstPlan(codEnd, codProd));
  // These totals cover every product planned for the address, because volume, weight and pallet
  // space are shared; planejado above holds this product alone, for its own maximum.
  num::Decimal volPlan, pesoPlan, entPlan;
  for (auto it = estPlan_.cbegin(); it != estPlan_.cend(); ++it)
    if (it.key().startsWith(QString::number(codEnd) + QLatin1Char('|'))) {
      volPlan += it.value().Volume;
      pesoPlan += it.value().Peso;
      entPlan += it.value().EntradasPend;
    }
  std::optional<num::Decimal> porProduto;
  if (!maxProd.Zero()) {
    const num::Decimal estoque = conv::Quantia(C().SelectValue(
        QStringLiteral("SELECT SUM(ENTRPENDVOLPAD + ESTOQUEVOLPAD - SAIDPENDVOLPAD) FROM TGWEST WHERE CODEND = :CODEND "
                       "AND CODPROD = :CODPROD"),
        b));
    // Pending exits already give room back here: a maximum of 100, with 70 in stock, 10 due out
    // and 15 planned in this run, leaves 100 - 60 - 15 = 25. A product beyond its maximum gives 0,
    // not a negative figure.
    num::Decimal l = maxProd - estoque - planejado.EntradasPend;
    porProduto = l.Sinal() > 0 ? l : Zero();
  }
  // The figures of volume, weight and pallet (standard units), each only
  // where the address and the product both define it.
  std::optional<num::Decimal> porVolume, porPeso, porPalete;
  // Grouped by product because each quantity has to be multiplied by its own unit volume and
  // weight. Pending exits are not deducted, so goods take up space until they have left.
  const QList<QVariantMap> estoques = conv::Linhas(
      C(), QStringLiteral("SELECT S.CODPROD, SUM(S.ENTRPENDVOLPAD + S.ESTOQUEVOLPAD) AS QTD FROM TGWEST S WHERE "
                          "S.CODEND = :CODEND GROUP BY S.CODPROD"),
      {{QStringLiteral("CODEND"), conv::Int(codEnd)}});
  const num::Decimal m3Max = conv::Quantia(e.value(QStringLiteral("M3MAX")));
  const num::Decimal pesoMax = conv::Quantia(e.value(QStringLiteral("PESOMAX")));
  const num::Decimal m3 = w_.Unidades().M3Produto(codProd), peso = w_.Unidades().PesoBrutoProduto(codProd);
  // Both the address limit and the product's volume must be known, which also avoids dividing by
  // zero. With M3MAX 2, 0.5 occupied and 0.1 per unit, (2 - 0.5) / 0.1 leaves 15 units.
  if (m3Max.Sinal() > 0 && m3.Sinal() > 0) {
    num::Decimal ocupado = volPlan;
    for (const QVariantMap& s : estoques)
      ocupado += conv::Quantia(s.value(QStringLiteral("QTD"))) *
                 w_.Unidades().M3Produto(static_cast<int>(conv::Inteiro(s, "CODPROD")));
    const num::Decimal f = ((m3Max - ocupado) / m3);
    porVolume = f.Sinal() > 0 ? f : Zero();
  }
  if (pesoMax.Sinal() > 0 && peso.Sinal() > 0) {
    num::Decimal ocupado = pesoPlan;
    for (const QVariantMap& s : estoques)
      ocupado += conv::Quantia(s.value(QStringLiteral("QTD"))) *
                 w_.Unidades().PesoBrutoProduto(static_cast<int>(conv::Inteiro(s, "CODPROD")));
    const num::Decimal f = ((pesoMax - ocupado) / peso);
    porPeso = f.Sinal() > 0 ? f : Zero();
  }
  const num::Decimal palete = w_.Unidades().QtdePalete(codProd, codVol);
  // The pallet figure applies to addresses that are not picking, for goods without a pallet ID and
  // a product with a known pallet size. A pallet of 10 boxes of 12 makes 120 standard units; with
  // 30 already there, 90 remain.
  if (conv::Texto(e, "PICKING") != QLatin1String("S") && idPalete == 0 && palete.Sinal() > 0) {
    num::Decimal ocupado = entPlan;
    for (const QVariantMap& s : estoques) ocupado += conv::Quantia(s.value(QStringLiteral("QTD")));
    const num::Decimal f = w_.Unidades().ConverteParaVolPadrao(codProd, codVol, palete) - ocupado;
    porPalete = f.Sinal() > 0 ? f : Zero();
  }
  // The product's maximum is the starting point; without it, the first figure above zero is taken,
  // or 0 when all defined ones are 0. The loop further down then lowers it to the smallest: 25 by
  // product, 15 by volume and 90 by pallet give 15.
  std::optional<num::Decimal> livre = porProduto;
  if (!livre) {
    for (const auto& f : {porVolume, porPeso, porPalete})
      if (f && !f->Zero()) {
        livre = f;
        break;
      }
    if (!livre && (porVolume || porPeso || porPalete)) livre = Zero();
  }
  if (!livre) return std::nullopt;
  for (const auto& f : {porVolume, porPeso, porPalete})
    if (f && *f < *livre) livre = f;
  num::Decimal padrao = *livre;
  // Space for part of a storage unit is of no use, so the figure is cut to whole ones: 29 free
  // units with boxes of 12 are 2 boxes, hence 24. The standard unit itself is not truncated.
  if (!unidArmaz.isEmpty() && unidArmaz != w_.Unidades().CodVolPadrao(codProd)) {
    const num::Decimal inteiros = w_.Unidades().ConverteDeVolPadrao(codProd, unidArmaz, padrao).Trunca(0);
    padrao = w_.Unidades().ConverteParaVolPadrao(codProd, unidArmaz, inteiros);
  }
  return codVol == w_.Unidades().CodVolPadrao(codProd) ? padrao
                                                       : w_.Unidades().ConverteDeVolPadrao(codProd, codVol, padrao);
}

// ---- planned stock of the run --------------------------------------------------------------------

QString TEnderecosWMS::ChaveEstPlan(int codEnd, int codProd) const {
  // Address comes first, then product, so that all entries of one address can be found by the
  // prefix "address|". Changing the layout breaks those scans.
  return QString::number(codEnd) + QLatin1Char('|') + QString::number(codProd);
}

QString TEnderecosWMS::ChaveEstPlanVol(int codEnd, int codProd, const QString& codVol) const {
  return ChaveEstPlan(codEnd, codProd) + QLatin1Char('|') + codVol;
}

// Both maps describe the same placements and must be emptied together; entries left from an
// earlier run would occupy addresses in the next.
void TEnderecosWMS::LimpaEstoquePlanejado() {
  estPlan_.clear();
  estPlanVol_.clear();
}

// Books one movement in two maps: per address and product in standard units, and per address,
// product and unit in the unit given. An entry of 3 boxes of 12 adds 36 to EntradasPend and 3 to
// Qtde. Only "E" is an entry; any other type is booked as an exit.
void TEnderecosWMS::AdicionaEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                                             const QString& codVol, num::Decimal qtd, TDateTime dtRec) {
  const num::Decimal padrao = w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd);
  const QString k = ChaveEstPlan(codEnd, codProd);
  // Asked before the next line, because operator[] creates the entry and the key would then always
  // be found.
  const bool novo = !estPlan_.contains(k);
  TEstoquePlanejado& p = estPlan_[k];
  // Only the first placement sets the control, and ValidaControleEndereco compares later items
  // with it.
  if (novo) p.Controle = conv::OuEspaco(controle);
  TEstoquePlanejadoUnidade& u = estPlanVol_[ChaveEstPlanVol(codEnd, codProd, codVol)];
  if (tipo == QLatin1String("E")) {
    p.EntradasPend += padrao;
    // Volume and weight grow with entries only. A planned exit does not lower them, so the
    // capacity methods do not count on space that is still taken.
    p.Volume += padrao * w_.Unidades().M3Produto(codProd);
    p.Peso += padrao * w_.Unidades().PesoBrutoProduto(codProd);
    if (novo) p.DataRec = dtRec;
    u.Qtde += qtd;
  } else {
    p.SaidasPend += padrao;
    u.SaidasPend += qtd;
  }
}

// Undoes an AdicionaEstoquePlanejado and must get the same type, unit and quantity, or the two
// maps stop agreeing. Removing a placement that was not booked does nothing.
void TEnderecosWMS::RemoveEstoquePlanejado(const QString& tipo, int codEnd, int codProd, const QString& controle,
                                           const QString& codVol, num::Decimal qtd) {
  Q_UNUSED(controle);
  const num::Decimal padrao = w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd);
  const QString k = ChaveEstPlan(codEnd, codProd);
  const QString kv = ChaveEstPlanVol(codEnd, codProd, codVol);
  // Tested with contains because operator[] would create an entry and leave it with negative
  // amounts.
  if (estPlan_.contains(k)) {
    TEstoquePlanejado& p = estPlan_[k];
    if (tipo == QLatin1String("E")) {
      p.EntradasPend -= padrao;
      p.Volume -= padrao * w_.Unidades().M3Produto(codProd);
      p.Peso -= padrao * w_.Unidades().PesoBrutoProduto(codProd);
    } else {
      p.SaidasPend -= padrao;
    }
  }
  if (estPlanVol_.contains(kv)) {
    TEstoquePlanejadoUnidade& u = estPlanVol_[kv];
    if (tipo == QLatin1String("E"))
      u.Qtde -= qtd;
    else
      u.SaidasPend -= qtd;
    // A unit entry goes away once neither entries nor exits remain in it.
    if (u.Qtde.Zero() && u.SaidasPend.Zero()) estPlanVol_.remove(kv);
  }
}

// value() returns an empty entry for an unknown key without adding it to the map, so asking about
// an address leaves the plan unchanged. The result is in standard units.
num::Decimal TEnderecosWMS::SaidasPlanejadas(int codEnd, int codProd) {
  return estPlan_.value(ChaveEstPlan(codEnd, codProd)).SaidasPend;
}

num::Decimal TEnderecosWMS::EntradasPlanejadas(int codEnd, int codProd) {
  return estPlan_.value(ChaveEstPlan(codEnd, codProd)).EntradasPend;
}

num::Decimal TEnderecosWMS::CapacidadeFisica(int codEnd, int codProd, const QString& codVol) {
  // Only the address's volume and weight, as the free capacity reckons
  // them, without the product's configured maximum.
  const QVariantMap e = conv::Linha(C(),
                                    QStringLiteral("SELECT COALESCE(M3MAX, 0) AS M3MAX, COALESCE(PESOMAX, 0) AS "
                                                   "PESOMAX FROM TGWEND WHERE CODEND = :C"),
                                    {{QStringLiteral("C"), conv::Int(codEnd)}});
  const num::Decimal m3Max = conv::Quantia(e.value(QStringLiteral("M3MAX")));
  const num::Decimal pesoMax = conv::Quantia(e.value(QStringLiteral("PESOMAX")));
  const num::Decimal m3 = w_.Unidades().M3Produto(codProd), peso = w_.Unidades().PesoBrutoProduto(codProd);
  std::optional<num::Decimal> livre;
  num::Decimal volOcup, pesoOcup;
  const QString prefixo = QString::number(codEnd) + QLatin1Char('|');
  // Goods placed in this run take up room together with the stored stock added below, whatever
  // their product.
  for (auto it = EstoquePlanejado().cbegin(); it != EstoquePlanejado().cend(); ++it)
    if (it.key().startsWith(prefixo)) {
      volOcup += it.value().Volume;
      pesoOcup += it.value().Peso;
    }
  for (const QVariantMap& s : conv::Linhas(C(),
                                           QStringLiteral("SELECT CODPROD, SUM(ENTRPENDVOLPAD + ESTOQUEVOLPAD) AS "
                                                          "QTD FROM TGWEST WHERE CODEND = :C GROUP BY CODPROD"),
                                           {{QStringLiteral("C"), conv::Int(codEnd)}})) {
    const int p = static_cast<int>(conv::Inteiro(s, "CODPROD"));
    const num::Decimal q = conv::Quantia(s.value(QStringLiteral("QTD")));
    volOcup += q * w_.Unidades().M3Produto(p);
    pesoOcup += q * w_.Unidades().PesoBrutoProduto(p);
  }
  // May be negative for an overfilled address; it stays so until both limits are compared, and is
  // turned into 0 at the end.
  if (m3Max.Sinal() > 0 && m3.Sinal() > 0) livre = (m3Max - volOcup) / m3;
  if (pesoMax.Sinal() > 0 && peso.Sinal() > 0) {
    const num::Decimal f = (pesoMax - pesoOcup) / peso;
    // The tighter limit wins: room for 15 units by volume and 8 by weight gives 8.
    if (!livre || f < *livre) livre = f;
  }
  // Where CapacidadeLivre returns no value, this method returns a very large number, so callers
  // can compare it directly. It is not converted to codVol.
  if (!livre) return num::Decimal::Inteiro(999999999);
  if (livre->Sinal() < 0) return {};
  // Converted without cutting to whole units, so the result can be fractional: 30 standard units
  // are 2.5 boxes of 12.
  return codVol == w_.Unidades().CodVolPadrao(codProd) ? *livre
                                                       : w_.Unidades().ConverteDeVolPadrao(codProd, codVol, *livre);
}

// Picks the unit in which the goods will lie at the address and restates the quantity in it. The
// unit already stored there comes first, then the one registered for the product, then the
// standard unit. With usaUnidadeEndereco off, unit and quantity return untouched.
QPair<QString, num::Decimal> TEnderecosWMS::UnidadeDestinoEndereco(int codEnd, int codProd, num::Decimal qtd,
                                                                   bool usaUnidadeEndereco, const QString& codVol) {
  if (!usaUnidadeEndereco) return {codVol, qtd};
  QString unidade;
  const QString guardada =
      C().SelectValue(QStringLiteral("SELECT MIN(CODVOL) FROM TGWEST WHERE CODEND = :E AND CODPROD "
                                     "= :P AND ESTOQUE + ENTRADASPEND > 0"),
                      {{QStringLiteral("E"), conv::Int(codEnd)}, {QStringLiteral("P"), conv::Int(codProd)}})
          .toString()
          .trimmed();
  // The stored unit is used only if the address still accepts it, since its rules may have changed
  // after the goods were put there. When several units are stored, MIN settles on one, so the same
  // data gives the same answer.
  if (!guardada.isEmpty() && ValidaUnidadeEndereco(codEnd, codProd, guardada).isEmpty()) unidade = guardada;
  if (unidade.isEmpty()) {
    const QString esperada =
        C().SelectValue(
               QStringLiteral("SELECT MIN(CODVOL) FROM TGWEXP WHERE CODEND = :E AND CODPROD = :P AND ATIVO = "
                              "'S' AND (DTINICIO IS NULL OR DTINICIO <= :D) AND (DTFIM IS NULL OR DTFIM >= :D)"),
               {{QStringLiteral("E"), conv::Int(codEnd)},
                {QStringLiteral("P"), conv::Int(codProd)},
                {QStringLiteral("D"), conv::Dia(dm_.DataServidor())}})
            .toString()
            .trimmed();
    // The registered unit goes through the same validation, which also looks at what is stored and
    // planned there.
    if (!esperada.isEmpty() && ValidaUnidadeEndereco(codEnd, codProd, esperada).isEmpty()) unidade = esperada;
  }
  // The last resort is not validated here; an address that refuses the standard unit is found out
  // by ValidaEnderecoDestino.
  if (unidade.isEmpty()) unidade = w_.Unidades().CodVolPadrao(codProd);
  // With no change of unit the quantity skips the conversion and returns exactly as given.
  // Otherwise 3 boxes of 12 sent to an address kept in single units become 36.
  if (unidade == codVol) return {codVol, qtd};
  return {unidade, w_.Unidades().ConverteVolume(codProd, codVol, qtd, unidade)};
}
