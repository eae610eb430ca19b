/*
 * Loads the sales coupons of a period and builds, for one coupon at a time, an object with its
 * header, products and services. CarregaPeriodo has to run first: three queries fill maps keyed by
 * NUNOTA, and cupons_ keeps the order. InfoCupom works from those maps and returns to the database
 * for printer data, item serials and ISS rates. Printer data are cached in maps of their own,
 * which a new load does not clear. A period without coupons loads quietly, whereas asking for a
 * coupon without items raises an exception.
 */
#include "pos/paf/dmInfoCF.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace dmInfoCF {

using Linha = QHash<QString, QVariant>;
using Parametros = QList<QPair<QString, db::BoundValue>>;

// Copies the whole result into memory, so the query is gone on return and callers can run others
// while walking the rows.
QList<Linha> Le(db::Connection& c, const QString& sql, const Parametros& p) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{sql};
  for (const auto& [nome, valor] : p) {
    // The callers share one parameter list, so names the SQL does not use are skipped.
    if (!sql.contains(QLatin1Char(':') + nome)) continue;
    db::Param& par = q.ParamByName(nome);
    par.Value = valor.value;
    par.DataType = valor.type;
  }
  q.Open();
  QList<Linha> linhas;
  for (; !q.Eof(); q.Next()) {
    Linha l;
    // Names are stored in upper case because the lookups use upper-case literals and QHash keys
    // are case sensitive.
    for (int i = 0; i < q.FieldCount(); ++i) l.insert(q.Fields(i).FieldName().toUpper(), q.Fields(i).Value());
    linhas << l;
  }
  return linhas;
}

// An absent column and a null both give zero, so a misspelt name shows up as a zero, not as an
// error.
num::Decimal Dec(const Linha& l, const char* campo) {
  const QVariant v = l.value(QString::fromLatin1(campo));
  return v.isValid() && !v.isNull() ? num::Decimal::De(v.toDouble()) : num::Decimal();
}
QString Txt(const Linha& l, const char* campo) { return l.value(QString::fromLatin1(campo)).toString(); }
qint64 Int(const Linha& l, const char* campo) { return l.value(QString::fromLatin1(campo)).toLongLong(); }
num::Decimal NoMinimo(num::Decimal v, const char* minimo) {
  // The result of DeTexto is dereferenced unchecked, so minimo has to be a literal that parses as
  // a number.
  const num::Decimal m = *num::Decimal::DeTexto(QString::fromLatin1(minimo));
  return v < m ? m : v;
}

// The period's coupon headers: the printed sales of the companies whose Z
// reductions reach the company's fiscal books in the period.
const QString kFiltroCupons = QStringLiteral(
    "CAB.CODMAQ IS NOT NULL AND CAB.TIPMOV = 'V' AND CAB.DTNEG >= :INICIO AND CAB.DTNEG < :FIM AND CAB.CODTIPOPER <> "
    ":CODTIPOPER AND CAB.CODEMP IN (SELECT LIV.CODEMPORIG FROM TGFLIV LIV WHERE LIV.CODEMP = :CODEMP AND LIV.ORIGEM = "
    "'Z' AND LIV.DTFILT >= :INICIO AND LIV.DTFILT < :FIM)");

}  // namespace dmInfoCF

using namespace dmInfoCF;

void paf::RegistraDmInfoCF() {
  // The lambda captures nothing and evaluates DmTSI() and the application instance when it runs,
  // not at registration. The new module gets the application as its QObject parent, which deletes
  // it.
  RegistroDmInfoCF::Registra([] { return new TdmInfoCFPDV(DmTSI(), QCoreApplication::instance()); });
}

TdmInfoCFPDV::TdmInfoCFPDV(TDmTSI& dm, QObject* dono) : TdmInfoCF(dono), dm_(dm) {}

void TdmInfoCFPDV::CarregaPeriodo(int codEmp, int codTipOperFora, const QDate& inicio, const QDate& fim) {
  // Emptied before the queries, so a failed or empty load leaves no coupons of an earlier period
  // behind.
  cupons_.clear();
  cabecalhos_.clear();
  produtos_.clear();
  servicos_.clear();
  const Parametros p{{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                     {QStringLiteral("CODTIPOPER"), {codTipOperFora, db::FieldType::Integer}},
                     {QStringLiteral("INICIO"), {QDateTime(inicio, QTime(0, 0)), db::FieldType::Date}},
                     {QStringLiteral("FIM"), {QDateTime(fim.addDays(1), QTime(0, 0)), db::FieldType::Date}}};
  for (const Linha& l : Le(dm_.dba,
                           QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, CAB.CODMAQ, CAB.CODTIPOPER, "
                                          "CAB.VLRNOTA, CAB.VLRDESCTOT, CAB.VLRJURO, CAB.BASEISS, CAB.CODPARC FROM TGFCAB "
                                          "CAB WHERE ") +
                               kFiltroCupons + QStringLiteral(" ORDER BY CAB.NUNOTA"),
                           p)) {
    const qint64 nuNota = Int(l, "NUNOTA");
    cupons_ << nuNota;
    cabecalhos_.insert(nuNota, l);
  }
  // No coupons is a normal outcome: the maps stay empty and no exception is raised.
  if (cupons_.isEmpty()) return;

  // Which product items count: with tinted paints the untinted products and
  // the bases and varnishes; else all with raw materials, or with STEMBUT
  // the items of use "D" and every item of notes without one, or the items
  // whose use is not "D".
  QString filtroProduto;
  // The paint rule takes precedence, so incluiMateriaPrima has no effect while aplicaTintas is
  // set. With neither branch taken the filter stays empty and products of any use other than "S"
  // count.
  if (aplicaTintas)
    filtroProduto = QStringLiteral(" AND (COALESCE(PRO.AD_CODSUVINI, '0') IN ('', '0') OR PRO.DESCRPROD LIKE 'BASE%' OR "
                                   "PRO.DESCRPROD LIKE 'VERNIZ%')");
  else if (!incluiMateriaPrima) {
    if (dm_.ParamLogico(QStringLiteral("STEMBUT")) == QLatin1String("S"))
      filtroProduto = QStringLiteral(" AND (ITE.USOPROD = 'D' OR NOT EXISTS (SELECT 1 FROM TGFITE D WHERE D.NUNOTA = "
                                     "ITE.NUNOTA AND D.SEQUENCIA > 0 AND D.USOPROD = 'D'))");
    else
      filtroProduto = QStringLiteral(" AND COALESCE(ITE.USOPROD, 'R') <> 'D'");
  }
  const bool liquido = dm_.ParamLogico(QStringLiteral("VLRLIQCUPOM")) == QLatin1String("S");
  const QString itens = QStringLiteral(
      "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODVOL, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRDESC, ITE.VLRTOT, "
      "ITE.VLRIPI, ITE.VLRSUBST, ITE.CODTRIB, ITE.ALIQICMS, ITE.CONTROLE, ITE.BASESUBSTIT, PRO.TIPCONTEST, "
      "PRO.DESCRPROD, PRO.MARCA, PRO.DECVLR FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO "
      "ON PRO.CODPROD = ITE.CODPROD WHERE ");
  // COALESCE is needed because in SQL a null USOPROD compared with 'S' is neither true nor false,
  // and the row would drop out. With VLRLIQCUPOM on, rows are sorted by discount, so each coupon's
  // last product has its largest one; InfoCupom puts the net adjustment there.
  for (const Linha& l :
       Le(dm_.dba,
          itens + kFiltroCupons + QStringLiteral(" AND ITE.SEQUENCIA > 0 AND COALESCE(ITE.USOPROD, 'R') <> 'S'") +
              filtroProduto +
              (liquido ? QStringLiteral(" ORDER BY ITE.NUNOTA, ITE.VLRDESC, ITE.SEQUENCIA")
                       : QStringLiteral(" ORDER BY ITE.NUNOTA, ITE.SEQUENCIA")),
          p))
    produtos_[Int(l, "NUNOTA")] << l;
  for (const Linha& l : Le(dm_.dba,
                           itens + kFiltroCupons +
                               QStringLiteral(" AND ITE.SEQUENCIA > 0 AND ITE.USOPROD = 'S' ORDER BY ITE.NUNOTA, "
                                              "ITE.SEQUENCIA"),
                           p))
    servicos_[Int(l, "NUNOTA")] << l;
  // Fails just when the whole period has no items, naming the first coupon. A single coupon
  // without items is caught later by PosicionaNota.
  if (produtos_.isEmpty() && servicos_.isEmpty()) SemItens(cabecalhos_.value(cupons_.first()));
}

void TdmInfoCFPDV::SemItens(const Linha& c) {
  throw Exception(QStringLiteral("Não encontramos Produtos/Serviços para a nota: %1 %2 (número único: %3).")
                      .arg(Txt(c, "NUMNOTA"), c.value(QStringLiteral("DTNEG")).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                           Txt(c, "NUNOTA")));
}

void TdmInfoCFPDV::PosicionaNota(qint64 nuNota, const Linha& cabecalho) {
  // One of the two kinds is enough: a coupon with services alone passes.
  if (!produtos_.contains(nuNota) && !servicos_.contains(nuNota)) SemItens(cabecalho);
}

QString TdmInfoCFPDV::SerieECF(int codMaq) {
  // One query fills both series_ and modelos_ for a printer, so later coupons of the same printer
  // need no further read.
  if (!series_.contains(codMaq)) {
    const QList<Linha> l = Le(dm_.dba, QStringLiteral("SELECT NROSERIE, MODDOC FROM TGFMAQ WHERE CODMAQ = :CODMAQ"),
                              {{QStringLiteral("CODMAQ"), {codMaq, db::FieldType::Integer}}});
    if (l.isEmpty()) throw Exception(QStringLiteral("Código de ECF não encontrado. [%1]").arg(codMaq));
    series_.insert(codMaq, Txt(l.first(), "NROSERIE"));
    modelos_.insert(codMaq, Txt(l.first(), "MODDOC"));
  }
  return series_.value(codMaq);
}

QString TdmInfoCFPDV::SeriesDoItem(qint64 nuNota, int sequencia) {
  QStringList series;
  for (const QVariant& v : dm_.dba.SelectColumn(
           QStringLiteral("SELECT SERIE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY SERIE"),
           {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
            {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}}))
    series << v.toString().trimmed();
  if (series.isEmpty()) return {};
  QString texto = QStringLiteral("SERIE:") + series.join(QLatin1Char(','));
  // The limit counts the "SERIE:" prefix: 157 characters plus three dots make 160. A longer list
  // can be cut in the middle of a serial.
  if (texto.size() > 160) texto = texto.left(157) + QStringLiteral("...");
  return texto;
}

std::unique_ptr<TInfoCF> TdmInfoCFPDV::InfoCupom(qint64 nuNota) {
  if (!cabecalhos_.contains(nuNota))
    throw Exception(QStringLiteral("O cupom de número único %1 não está no período carregado.").arg(nuNota));
  const Linha c = cabecalhos_.value(nuNota);
  PosicionaNota(nuNota, c);
  auto cf = std::make_unique<TInfoCF>();
  cf->numero = Int(c, "NUMNOTA");
  cf->data = c.value(QStringLiteral("DTNEG")).toDate();
  const int codMaq = static_cast<int>(Int(c, "CODMAQ"));
  // Has to precede the reading of modelos_, which SerieECF fills as a side effect.
  cf->serieECF = SerieECF(codMaq);
  // Brought to exactly two characters: longer models are cut, and shorter ones get zeros on the
  // right, so "2" becomes "20".
  cf->modDoc = modelos_.value(codMaq).left(2).leftJustified(2, QLatin1Char('0'));
  cf->vlrNota = Dec(c, "VLRNOTA");
  const num::Decimal descTot = Dec(c, "VLRDESCTOT"), juro = Dec(c, "VLRJURO");
  // Net discount, not below zero: 10.00 with VLRJURO 3.00 gives 7.00, while 2.00 with 5.00 gives
  // 0.
  cf->desconto = juro <= descTot ? descTot - juro : num::Decimal();

  const bool imprimeMarca = dm_.ParamLogico(QStringLiteral("IMPMARCACF")) == QLatin1String("S");
  const bool liquido = dm_.ParamLogico(QStringLiteral("VLRLIQCUPOM")) == QLatin1String("S");
  // Quantity, unit value, value decimals, gross value and total of a row.
  auto valores = [](TItemCF& i, const Linha& l) {
    i.casasValor = Int(l, "DECVLR") == 3 ? 3 : 2;
    // The lower limit also keeps the IPI division below from dividing by zero.
    i.quantidade = NoMinimo(Dec(l, "QTDNEG"), "0.001");
    i.vlrUnitario = NoMinimo(Dec(l, "VLRUNIT"), "0.01");
    const num::Decimal ipi = Dec(l, "VLRIPI");
    // IPI is spread over the quantity and added to the unit value: 10.00 with IPI 2.00 on 4 units
    // gives 10.50, and the gross value becomes 42.00.
    if (!ipi.Zero()) i.vlrUnitario = NoMinimo(ipi.Dividido(i.quantidade) + i.vlrUnitario, "0.01");
    i.desconto = Dec(l, "VLRDESC");
    i.vlrBruto = NoMinimo(i.vlrUnitario.Arredonda(i.casasValor).Vezes(i.quantidade.Arredonda(3)).Arredonda(2), "0.01");
    // Built from the row's stored VLRTOT, not from vlrBruto: 40.00 less a discount of 1.00 plus
    // IPI 2.00 gives 41.00.
    i.total = NoMinimo(Dec(l, "VLRTOT") - i.desconto + ipi + Dec(l, "VLRSUBST"), "0.01");
  };

  num::Decimal acumulado;
  const QList<Linha>& produtos = produtos_.value(nuNota);
  for (int n = 0; n < produtos.size(); ++n) {
    const Linha& l = produtos[n];
    TItemCF i;
    i.codProd = static_cast<int>(Int(l, "CODPROD"));
    i.codVol = Txt(l, "CODVOL");
    i.descricao = Txt(l, "DESCRPROD");
    // Brand and serials are alternatives: when the brand is printed, the serials of a "E" product
    // are neither read nor shown. CONTROLE is added in both cases.
    if (imprimeMarca && !Txt(l, "MARCA").trimmed().isEmpty())
      i.descricao += QLatin1Char(' ') + Txt(l, "MARCA");
    else if (Txt(l, "TIPCONTEST") == QLatin1String("E")) {
      const QString series = SeriesDoItem(nuNota, static_cast<int>(Int(l, "SEQUENCIA")));
      if (!series.isEmpty()) i.descricao += QLatin1Char(' ') + series;
    }
    if (!Txt(l, "CONTROLE").trimmed().isEmpty()) i.descricao += QLatin1Char(' ') + Txt(l, "CONTROLE").trimmed();
    valores(i, l);
    // Rates keep their decimals (0,5 % is a rate, not "not taxed").
    i.aliquota = Dec(l, "ALIQICMS");
    // The listed codes settle the situation by themselves. For the rest, a null code included, a
    // non-zero substitution base wins over a non-zero rate, and with both at zero the product is
    // not taxed.
    switch (static_cast<int>(Int(l, "CODTRIB"))) {
      case 30: case 3: case 4: case 40: i.situacao = TItemCF::Isento; break;
      case 41: i.situacao = TItemCF::NaoTributado; break;
      case 10: case 60: case 70: i.situacao = TItemCF::Substituicao; break;
      default:
        i.situacao = !Dec(l, "BASESUBSTIT").Zero() ? TItemCF::Substituicao
                     : !i.aliquota.Zero()          ? TItemCF::Tributado
                                                   : TItemCF::NaoTributado;
    }
    acumulado += i.vlrBruto - i.desconto.Arredonda(2);
    // The coupon's net value adjustment goes on the last product of each
    // coupon.
    if (liquido && n == produtos.size() - 1) i.desconto -= descTot + cf->vlrNota - juro - acumulado;
    cf->AdicionaItem(i);
  }

  qint64 parceiroLido = -1;
  QVariant cidade;
  for (const Linha& l : servicos_.value(nuNota)) {
    TItemCF i;
    i.servico = true;
    i.codProd = static_cast<int>(Int(l, "CODPROD"));
    i.codVol = Txt(l, "CODVOL");
    i.descricao = Txt(l, "DESCRPROD");
    if (Dec(c, "BASEISS") > num::Decimal()) {
      const qint64 parceiro = Int(c, "CODPARC");
      // The customer comes from the header, so the city is read once per coupon, at its first
      // service with an ISS base.
      if (parceiro != parceiroLido) {
        cidade = dm_.dba.SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                     {{QStringLiteral("CODPARC"), {parceiro, db::FieldType::Integer}}});
        parceiroLido = parceiro;
      }
      const QVariant iss = dm_.dba.SelectValue(
          QStringLiteral("SELECT PERCINSS FROM TGFISS WHERE CODCID = :CODCID AND CODPROD = :CODPROD ORDER BY CODEMP"),
          {{QStringLiteral("CODCID"), {cidade.toLongLong(), db::FieldType::Integer}},
           {QStringLiteral("CODPROD"), {i.codProd, db::FieldType::Integer}}});
      // With an ISS base on the coupon, a service lacking a rate for the customer's city stops the
      // build instead of passing as untaxed. If several companies have one, the lowest CODEMP
      // comes first.
      if (!iss.isValid() || iss.isNull()) throw Exception(QStringLiteral("Produto (%1) com ISS não cadastrado.").arg(i.codProd));
      i.aliquota = num::Decimal::De(iss.toDouble());
      i.situacao = TItemCF::Tributado;
    } else {
      i.situacao = TItemCF::NaoTributado;
    }
    valores(i, l);
    cf->AdicionaItem(i);
  }
  // Called last, once both loops have added their items, so products and services are present. The
  // caller owns the returned object.
  cf->RateiaDesconto();
  return cf;
}
