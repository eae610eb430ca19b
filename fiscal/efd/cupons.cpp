// The fiscal printers' days: per printer (C400) and Z reduction (C405) its
// PIS and COFINS (C410), the partial totalizers with the items sold under
// each (C420, C425), the coupons with their items (C460, C470) and the
// analytic totals (C490); profile B reports the month per rate and product
// instead (C495). Read from the reductions' book rows, the reduction records
// and the coupons themselves.
#include <QSet>
#include <algorithm>
#include <numeric>

#include "base/DmTSI.h"
#include "base/servicos/IDmReducaoZ.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace cupons {

using campos::Cod;
using campos::Int;
using campos::Txt;
using campos::Vlr;
using campos::Escondido;

// The columns of a coupon item; `I` the item table, `cab` the header's
// columns of the source.
QString Colunas(const QString& tipo, const QString& cab, bool exc) {
  return QStringLiteral(
             "SELECT %1.NUMNOTA, %1.NUNOTA, ITE.SEQUENCIA, '%2' AS TIPONOTA, %1.VLRNOTA * 1.0 AS VLRNOTA, %3, "
             "ITE.CODPROD, ITE.QTDNEG * 1.0 AS QTDNEG, ITE.VLRTOT * 1.0 AS VLRTOT, ITE.CODTRIB, ITE.CODTRIBISS, "
             "ITE.CODCFO, ITE.ALIQICMS * 1.0 AS ALIQICMS, ITE.ALIQICMSRED * 1.0 AS ALIQICMSRED, ITE.ALIQISS * 1.0 AS "
             "ALIQISS, ITE.VLRDESC * 1.0 AS VLRDESC, ITE.USOPROD, %4, PRO.ORIGPROD, PRO.CODVOL AS CODVOLPRO, "
             "PRO.CODGRUPOPROD, PRO.TIPSUBST, PRO.REFERENCIA ")
      .arg(cab, tipo,
           tipo == QLatin1String("CT")
               ? QStringLiteral("0.0 AS VLRDESCTOT, 0 AS NROCAIXA, NULL AS CPFCNPJADQUIRENTE, NULL AS "
                                "NOMEADQUIRENTE, CABX.TIPMOV, NULL AS CLASSIFICMS")
               : QStringLiteral("CAB.VLRDESCTOT * 1.0 AS VLRDESCTOT, CAB.NROCAIXA, CAB.CPFCNPJADQUIRENTE, "
                                "CAB.NOMEADQUIRENTE, CAB.TIPMOV, PAR.CLASSIFICMS"),
           exc ? QStringLiteral("NULL AS PRODUTONFE, 0.0 AS BASESUBSTIT, 0.0 AS BASEICMS")
               : QStringLiteral("ITE.PRODUTONFE, ITE.BASESUBSTIT * 1.0 AS BASESUBSTIT, ITE.BASEICMS * 1.0 AS BASEICMS"));
}

// The kit rule of the coupon's operation type (an empty kind counts as "P").
QString FiltroKit(const QString& nota, int impItens) {
  const QString k = QStringLiteral("COALESCE(NULLIF(TRIM(TPO.TIPOIMPKIT), ''), 'P')");
  return QStringLiteral(
             " AND (((%1 = 'K' OR (%1 = 'P' AND %3 = 0)) AND COALESCE(ITE.USOPROD, '') <> 'D') OR ((%1 = 'C' OR "
             "(%1 = 'P' AND %3 = 1)) AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = %2 AND "
             "VAR.NUNOTAORIG = %2 AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA)))")
      .arg(k, nota)
      .arg(impItens);
}

QString Condicao(const QString& alias, const QString& sufixo) {
  return QStringLiteral(" WHERE %1.CODEMP = :E%2 AND %1.CODMAQ = :M%2 AND %1.NROREDZ = :R%2 AND %1.DTNEG >= :I%2 AND "
                        "%1.DTNEG < :F%2 AND ITE.SEQUENCIA > 0 AND ITE.VLRTOT >= 0")
      .arg(alias, sufixo);
}

// The rate in hundredths as the totalizers write it ("1700").
QString Centesimos(Decimal aliquota) {
  return Zeros(aliquota.Vezes(Decimal::Inteiro(100)).Arredonda(0).EmUnidades(0), 4);
}

int Procura(const TabelaRegistro& t, const QStringList& campos, const QStringList& valores) {
  for (int i = 0; i < t.Linhas(); ++i) {
    bool igual = true;
    for (int k = 0; k < campos.size() && igual; ++k) igual = t.TextoDe(i, campos[k]) == valores[k];
    if (igual) return i;
  }
  return -1;
}

void Soma(TabelaRegistro& t, int l, const char* campo, Decimal v) {
  t.Define(l, QString::fromLatin1(campo), t.Quantia(l, QString::fromLatin1(campo)) + v);
}

}  // namespace cupons

// ---- rules ------------------------------------------------------------------------

Decimal ValorItemCupom(Decimal vlrtot, Decimal vlrdesc, Decimal descontoNota, Decimal vlrNota) {
  const Decimal liquido = vlrtot - vlrdesc;
  Decimal d = descontoNota + vlrNota;
  if (d.Zero()) d = Decimal::Inteiro(1);
  return liquido - descontoNota.Vezes(liquido).Dividido(d);
}

QString TotalizadorSemAliquota(bool servico, int codtrib, int codtribIss, Decimal aliquota, Decimal aliquotaReduzida,
                               Decimal aliquotaIss) {
  if (servico) {
    if (codtribIss == 6) return QStringLiteral("IS1");
    if (aliquotaIss.Zero()) return QStringLiteral("NS1");
    return QStringLiteral("***");
  }
  if (codtrib == 3 || codtrib == 4 || codtrib == 30 || codtrib == 40) return QStringLiteral("I1");
  if (codtrib == 6 || codtrib == 60) return QStringLiteral("F1");
  if (codtrib == 41 || (aliquota.Zero() && aliquotaReduzida.Zero())) return QStringLiteral("N1");
  return QStringLiteral("***");
}

QString TotalizadorDoIndice(int indice, const QString& tipo, Decimal aliquotaReduzida) {
  return Zeros(indice, 2) + tipo + cupons::Centesimos(aliquotaReduzida);
}

int CFOPCupom(int cfop, int codtrib) {
  if (cfop <= 6000) return cfop;
  return codtrib == 10 || codtrib == 30 || codtrib == 60 || codtrib == 70 ? 5405 : 5102;
}

int NumeroTotalizador(const QString& codigo, QString* descricao) {
  if (codigo.size() < 7 || (codigo[2] != QLatin1Char('T') && codigo[2] != QLatin1Char('S'))) return 0;
  bool ok = false;
  const int n = codigo.left(2).toInt(&ok);
  if (!ok || n == 0) return 0;
  if (descricao) *descricao = QStringLiteral("Alíquota %1,%2").arg(codigo.mid(3, 2), codigo.mid(5, 2));
  return n;
}

bool ForaDaVendaBruta(const QString& codigo) {
  static const QSet<QString> fora{"OPNF", "DO", "AO", "Can-O", "IOF", "AT", "AS"};
  return fora.contains(codigo);
}

Decimal BaseC490(int codtrib, Decimal valor, Decimal base) {
  static const QSet<int> sem{3, 4, 6, 30, 40, 41, 50, 60};
  if (sem.contains(codtrib)) return {};
  return codtrib == 20 ? valor : base;
}

// ---- tables ---------------------------------------------------------------------------

void DocumentosEFD::DefineTabelasCupons() {
  using namespace cupons;
  w_.DefineTabela(TabelaRegistro("C400", {Txt("REG", 4), Txt("COD_MOD", 2), Txt("ECF_MOD", 20), Txt("ECF_FAB", 20),
                                          Int("ECF_CX")}));
  w_.DefineTabela(TabelaRegistro("C405", {Txt("REG", 4), Txt("DT_DOC", 8), Int("CRO"), Int("CRZ"),
                                          Int("NUM_COO_FIN"), Vlr("GT_FIN"), Vlr("VL_BRT")}));
  w_.DefineTabela(TabelaRegistro("C410", {Txt("REG", 4), Vlr("VL_PIS"), Vlr("VL_COFINS")}));
  w_.DefineTabela(TabelaRegistro("C420", {Txt("REG", 4), Txt("COD_TOT_PAR", 10), Vlr("VLR_ACUM_TOT"), Int("NR_TOT"),
                                          Txt("DESCR_NR_TOT", 50), Escondido(Int("CRZ"))}));
  w_.DefineTabela(TabelaRegistro(
      "C425", {Txt("REG", 4), Txt("COD_ITEM", 60), Vlr("QTD", 3), Txt("UNID", 2), Vlr("VL_ITEM"), Vlr("VL_PIS"),
               Vlr("VL_COFINS"), Escondido(Int("CODPROD")), Escondido(Int("CRZ")), Escondido(Txt("COD_TOT_PAR", 10))}));
  w_.DefineTabela(TabelaRegistro("C460", {Txt("REG", 4), Txt("COD_MOD", 2), Cod("COD_SIT", 2), Int("NUM_DOC"),
                                          Txt("DT_DOC", 8), Txt("VL_DOC"), Txt("VL_PIS"), Txt("VL_COFINS"),
                                          Txt("CPF_CNPJ", 14), Txt("NOM_ADQ", 80)}));
  w_.DefineTabela(TabelaRegistro("C470", {Txt("REG", 4), Txt("COD_ITEM", 60), Vlr("QTD", 3), Vlr("QTD_CANC", 3),
                                          Txt("UNID", 2), Vlr("VL_ITEM"), Txt("CST_ICMS", 3), Cod("CFOP", 4),
                                          Vlr("ALIQ_ICMS"), Vlr("VL_PIS"), Vlr("VL_COFINS")}));
  w_.DefineTabela(TabelaRegistro("C490", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Int("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Txt("COD_OBS", 10)}));
  w_.DefineTabela(TabelaRegistro(
      "C495", {Txt("REG", 4),    Vlr("ALIQ_ICMS"), Txt("COD_ITEM", 60), Vlr("QTD", 3),       Vlr("QTD_CANC", 3),
               Txt("UNID", 2),   Vlr("VL_ITEM"),   Vlr("VL_DESC"),      Vlr("VL_CANC"),      Vlr("VL_ACMO"),
               Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"),  Vlr("VL_ISEN"),      Vlr("VL_NT"),        Vlr("VL_ICMS_ST"),
               Escondido(Int("CODPROD"))}));
}

// ---- the reductions -----------------------------------------------------------------------

QList<QVariantMap> DocumentosEFD::Reducoes() {
  QString sql = QStringLiteral(
      "SELECT DISTINCT LIV.CODEMP, ECF.CODMAQ, LIV.DHMOV, LIV.DTDOC, ECF.NUECF, LIV.NUMNOTA, LIV.SERIENOTA, LIV.ENTSAI, "
      "ECF.CONTINI, ECF.CONTFIM, ECF.TOTINI * 1.0 AS TOTINI, ECF.TOTFIM * 1.0 AS TOTFIM, ECF.CONTZ, ECF.CONTREINICIO, "
      "ECF.COOREDZ, MAQ.MODDOC, MAQ.NROSERIE, MAQ.MODELO, MAQ.NROCAIXA FROM TGFLIV LIV JOIN TGFECF ECF ON "
      "ECF.NUECF = LIV.NUNOTA AND ECF.CODEMP = LIV.CODEMP JOIN TGFMAQ MAQ ON MAQ.CODMAQ = ECF.CODMAQ AND "
      "MAQ.MODDOC = '2D' WHERE LIV.CODEMP = :EMP AND LIV.DTDOC >= :INI AND LIV.DTDOC < :FIM AND LIV.ENTSAI = 'S' "
      "AND LIV.SERIENOTA = 'CF' AND LIV.ORIGEM = 'Z'");
  conv::Binds b{{QStringLiteral("EMP"), conv::Int(codemp_)},
                {QStringLiteral("INI"), Inicio(inicio_)},
                {QStringLiteral("FIM"), Inicio(fim_.addDays(1))}};
  if (!uf_.isEmpty()) {
    sql += QStringLiteral(" AND LIV.UFDESTINO = :UF");
    b.append({QStringLiteral("UF"), conv::Txt(uf_)});
  }
  sql += QStringLiteral(" ORDER BY LIV.CODEMP, ECF.CODMAQ, LIV.DHMOV, ECF.NUECF");
  return conv::Linhas(c_, sql, b);
}

void DocumentosEFD::AbreTributacoesECF(qint64 codmaq) {
  if (tieMaq_ == codmaq) return;
  tie_ = conv::Linhas(c_,
                      "SELECT INDTRIB, TIPOTRIB, ALIQUOTA * 1.0 AS ALIQUOTA, ALIQUOTARED * 1.0 AS ALIQUOTARED FROM "
                      "TGFTIE WHERE CODMAQ = :M ORDER BY TIPOTRIB, ALIQUOTA, ALIQUOTARED",
                      {{QStringLiteral("M"), conv::Int(codmaq)}});
  tieMaq_ = codmaq;
}

QString DocumentosEFD::TotalizadorCupom(const QVariantMap& reducao, const LinhaCupom& c) {
  const QVariantMap& l = c.l;
  const bool servico = T(l, "USOPROD") == QLatin1String("S");
  if (c.tipoNota != QLatin1String("NF")) return servico ? QStringLiteral("Can-S") : QStringLiteral("Can-T");
  const QString tipo = servico ? QStringLiteral("S") : QStringLiteral("T");
  const Decimal aliq = servico ? V(l, "ALIQISS") : V(l, "ALIQICMS");
  const Decimal red = servico ? V(l, "ALIQISS") : c.aliqRed;
  const qint64 codmaq = I(reducao, "CODMAQ");
  auto exata = [&]() -> int {
    for (const QVariantMap& t : tie_)
      if (T(t, "TIPOTRIB") == tipo && V(t, "ALIQUOTA") == aliq && V(t, "ALIQUOTARED") == red)
        return static_cast<int>(I(t, "INDTRIB"));
    return -1;
  };
  int indice = -1;
  if (aliq > Decimal()) {
    indice = exata();
    if (indice < 0)
      for (const QVariantMap& t : tie_)
        if (T(t, "TIPOTRIB") == tipo && V(t, "ALIQUOTA").Arredonda(2) == aliq.Arredonda(2) &&
            V(t, "ALIQUOTARED").Arredonda(2) == red.Arredonda(2)) {
          indice = static_cast<int>(I(t, "INDTRIB"));
          break;
        }
    if (indice < 0) {
      // A rate the printer does not list yet is registered with its next index.
      RegistroDmReducaoZ::Instancia().achaTributacao(static_cast<int>(codmaq), tipo, aliq, red, true);
      tieMaq_ = -1;
      AbreTributacoesECF(codmaq);
      indice = exata();
    }
  }
  if (indice < 0)
    return TotalizadorSemAliquota(servico, static_cast<int>(I(l, "CODTRIB")), static_cast<int>(I(l, "CODTRIBISS")),
                                  V(l, "ALIQICMS"), c.aliqRed, V(l, "ALIQISS"));
  const QString parte = cupons::Centesimos(red);
  const QList<QVariantMap> iec =
      conv::Linhas(c_, "SELECT TRIBUTACAO FROM TGFIEC WHERE NUECF = :N ORDER BY SEQUENCIA",
                   {{QStringLiteral("N"), conv::Int(I(reducao, "NUECF"))}});
  for (const QVariantMap& r : iec) {
    const QString trib = T(r, "TRIBUTACAO");
    if (trib.size() >= 7 && trib.mid(2, 1) == tipo && trib.mid(3, 4) == parte) return trib;
  }
  return TotalizadorDoIndice(indice, tipo, red);
}

void DocumentosEFD::CarregaCuponsReducao(const QVariantMap& reducao, QStringList* codigos) {
  using namespace cupons;
  pisReducao_ = cofinsReducao_ = Decimal();
  AbreTributacoesECF(I(reducao, "CODMAQ"));
  const QString kit = cupons::FiltroKit(QStringLiteral("ITE.NUNOTA"), p_.impItensNFE);
  const QString tops = QStringLiteral(
      " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = %1.CODTIPOPER AND TPO.DHALTER = %1.DHTIPOPER ");
  const QString sql =
      Colunas(QStringLiteral("NF"), QStringLiteral("CAB"), false) +
      QStringLiteral("FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = "
                     "ITE.CODPROD LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC") +
      tops.arg(QStringLiteral("CAB")) + Condicao(QStringLiteral("CAB"), QStringLiteral("1")) +
      QStringLiteral(" AND CAB.STATUSNOTA = 'L'") + kit + QStringLiteral(" UNION ALL ") +
      Colunas(QStringLiteral("CI"), QStringLiteral("CAB"), true) +
      QStringLiteral("FROM TGFCAB CAB JOIN TGFITE_EXC ITE ON ITE.NUNOTA = CAB.NUNOTA JOIN TGFPRO PRO ON "
                     "PRO.CODPROD = ITE.CODPROD LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC") +
      tops.arg(QStringLiteral("CAB")) + Condicao(QStringLiteral("CAB"), QStringLiteral("2")) +
      QStringLiteral(" AND CAB.STATUSNOTA = 'L'") + kit + QStringLiteral(" UNION ALL ") +
      Colunas(QStringLiteral("CT"), QStringLiteral("CAN"), true) +
      QStringLiteral("FROM TGFCAN CAN JOIN TGFITE_EXC ITE ON ITE.NUNOTA = CAN.NUNOTA JOIN TGFCAB_EXC CABX ON "
                     "CABX.NUNOTA = CAN.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD") +
      tops.arg(QStringLiteral("CABX")) + Condicao(QStringLiteral("CAN"), QStringLiteral("3")) + kit +
      QStringLiteral(" ORDER BY 1, 2, 3");
  conv::Binds b;
  const QDate dia = Dia(reducao, "DTDOC");
  // The day's bounds as dates: a coupon's DTNEG is a date column, which the
  // embedded engine keeps as "yyyy-MM-dd" text, lower than a midnight
  // moment's text; a cancellation's moment still falls between them.
  for (const char* s : {"1", "2", "3"}) {
    const QString n = QString::fromLatin1(s);
    b.append({QStringLiteral("E") + n, conv::Int(I(reducao, "CODEMP"))});
    b.append({QStringLiteral("M") + n, conv::Int(I(reducao, "CODMAQ"))});
    b.append({QStringLiteral("R") + n, conv::Int(I(reducao, "CONTZ"))});
    b.append({QStringLiteral("I") + n, conv::Dia(dia)});
    b.append({QStringLiteral("F") + n, conv::Dia(dia.addDays(1))});
  }
  cupons_.clear();
  for (const QVariantMap& l : conv::Linhas(c_, sql, b)) {
    LinhaCupom c;
    c.l = l;
    c.tipoNota = T(l, "TIPONOTA");
    c.nunota = I(l, "NUNOTA");
    c.sequencia = I(l, "SEQUENCIA");
    c.codtrib = static_cast<int>(I(l, "CODTRIB"));
    c.aliqRed = !V(l, "ALIQICMSRED").Zero() ? V(l, "ALIQICMSRED") : V(l, "ALIQICMS");
    const Decimal valor = ValorItemCupom(V(l, "VLRTOT"), V(l, "VLRDESC"), V(l, "VLRDESCTOT"), V(l, "VLRNOTA"));
    c.vlrContabil = valor.Trunca(2);
    c.baseIcms = valor.Trunca(2);
    c.vlrIcms = valor.Vezes(c.aliqRed).Dividido(Decimal::Inteiro(100)).Trunca(2);
    if (c.tipoNota == QLatin1String("NF")) {
      for (const QVariantMap& r : conv::Linhas(c_,
                                               "SELECT CODIMP, SUM(VALOR) * 1.0 AS VALOR FROM TGFDIN WHERE NUNOTA = :N "
                                               "AND SEQUENCIA = :S AND CODIMP IN (6, 7) GROUP BY CODIMP",
                                               {{QStringLiteral("N"), conv::Int(c.nunota)},
                                                {QStringLiteral("S"), conv::Int(c.sequencia)}}))
        (I(r, "CODIMP") == 6 ? c.pis : c.cofins) = V(r, "VALOR").Arredonda(2);
    }
    c.codTotPar = TotalizadorCupom(reducao, c);
    if (c.codTotPar == QLatin1String("***")) {
      const QString tabelas = c.tipoNota == QLatin1String("NF")   ? QStringLiteral("TGFCAB e TGFITE")
                              : c.tipoNota == QLatin1String("CI") ? QStringLiteral("TGFCAB e TGFITE_EXC")
                                                                  : QStringLiteral("TGFCAN e TGFITE_EXC");
      w_.GravaErro(c.nunota, static_cast<int>(c.sequencia), QStringLiteral("Z"), QStringLiteral("C460"),
                   QStringLiteral(" TABELAS: ") + tabelas +
                       QStringLiteral("   Nome do Totalizador COD_TOT_PAR do C420 ficou com \"***\":") +
                       QStringLiteral("   ALIQ.NORMAL: ") + FormataValor(V(l, "ALIQICMS"), 2) +
                       QStringLiteral("   ALIQ.REDUZ.: ") + FormataValor(c.aliqRed, 2) +
                       QStringLiteral("   ALIQ.ISS.: ") + FormataValor(V(l, "ALIQISS"), 2) +
                       QStringLiteral("   CODTRIB PROD.: ") + QString::number(I(l, "CODTRIB")) +
                       QStringLiteral("   CODTRIB ISS: ") + QString::number(I(l, "CODTRIBISS")));
    }
    c.cfop = static_cast<int>(I(l, "CODCFO"));
    // A coupon item without CFOP gets the computed one in the file only.
    if (c.cfop == 0) c.cfop = CFOPItem(l, c.nunota, T(l, "TIPMOV"), QStringLiteral("S"));
    const int interna = CFOPCupom(c.cfop, c.codtrib);
    if (interna != c.cfop) {
      w_.GravaErro(c.nunota, static_cast<int>(c.sequencia), QStringLiteral("Z"), QStringLiteral("C470"),
                   QStringLiteral("CFOP %1 do cupom escrito como %2.").arg(c.cfop).arg(interna));
      c.cfop = interna;
    }
    if (c.tipoNota == QLatin1String("NF")) {
      pisReducao_ += c.pis;
      cofinsReducao_ += c.cofins;
    }
    if (codigos && !codigos->contains(c.codTotPar)) codigos->append(c.codTotPar);
    cupons_.append(c);
  }
}

QString DocumentosEFD::CstCupom(const LinhaCupom& c) const {
  return PreencheEsquerda(T(c.l, "ORIGPROD"), 1) + PreencheEsquerda(QString::number(c.codtrib), 2);
}

void DocumentosEFD::GravaRegistroC400() {
  w_.MostraRegistro(QStringLiteral("C400"));
  const QList<QVariantMap> semAdministradora = conv::Linhas(
      c_,
      "SELECT CODTIPTIT FROM TGFTIT WHERE COALESCE(ATIVO, 'S') = 'S' AND FASTUSA = 'S' AND SUBTIPOVENDA IN ('7', '8') "
      "AND COALESCE(CODPARCTEF, 0) = 0 ORDER BY CODTIPTIT");
  if (!semAdministradora.isEmpty()) {
    QStringList tipos;
    for (const QVariantMap& r : semAdministradora) tipos << QString::number(I(r, "CODTIPTIT"));
    throw Exception(QStringLiteral(
                        "Conforme determinação da SRF, as transações realizadas com cartão de crédito/débito devem "
                        "constar as informações da administradora do cartão.\r\nPara os tipos de títulos abaixo, "
                        "preencha o campo \"Parc.Administradora\" para cartão de crédito/débito.\r\n\r\n") +
                    tipos.join(QStringLiteral(", ")));
  }
  const QStringList tabelas{"C400", "C405", "C410", "C420", "C425", "C460", "C470", "C490"};
  auto esvazia = [&] {
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  };
  esvazia();
  qint64 ultima = -1;
  for (const QVariantMap& reducao : *reducoes_) {
    if (!w_.RegistroGerado(QStringLiteral("C400"))) continue;
    QStringList codigos;
    CarregaCuponsReducao(reducao, &codigos);
    const qint64 codmaq = I(reducao, "CODMAQ");
    if (codmaq != ultima) {
      TabelaRegistro& t = w_.Tabela(QStringLiteral("C400"));
      const int l = t.Acrescenta();
      t.Define(l, "COD_MOD", T(reducao, "MODDOC"));
      t.Define(l, "ECF_MOD", T(reducao, "MODELO"));
      t.Define(l, "ECF_FAB", T(reducao, "NROSERIE"));
      t.Define(l, "ECF_CX", cupons_.isEmpty() ? qint64(0) : I(cupons_.first().l, "NROCAIXA"));
      w_.MostraRegistro(QStringLiteral("C400"), Zeros(codmaq, 6));
      w_.Conta(QStringLiteral("C400"), w_.EscreveC400());
      ultima = codmaq;
    }
    GravaRegistroC405(reducao, codigos);
    esvazia();
  }
}

void DocumentosEFD::GravaRegistroC405(const QVariantMap& reducao, const QStringList& codigos) {
  if (!w_.RegistroGerado(QStringLiteral("C405"))) return;
  GravaRegistroC410();
  Decimal vlBrt;
  if (w_.RegistroGerado(QStringLiteral("C420")) && !w_.RegistroGerado(QStringLiteral("C495"))) {
    for (const QString& codigo : codigos) GravaTotalizadorC420(reducao, codigo, vlBrt);
    GravaTotalizadoresECF(reducao, vlBrt);
  }
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C405"));
  const int l = t.Acrescenta();
  t.Define(l, "DT_DOC", Ddmmyyyy(Dia(reducao, "DHMOV")));
  t.Define(l, "CRO", I(reducao, "CONTREINICIO"));
  t.Define(l, "CRZ", I(reducao, "CONTZ"));
  t.Define(l, "NUM_COO_FIN", I(reducao, "COOREDZ"));
  t.Define(l, "GT_FIN", V(reducao, "TOTFIM"));
  t.Define(l, "VL_BRT", vlBrt);
  w_.MostraRegistro(QStringLiteral("C405"),
                    Zeros(I(reducao, "CODMAQ"), 6) + QStringLiteral("   ") + Zeros(I(reducao, "CONTZ"), 6));
  w_.Conta(QStringLiteral("C405"), w_.GravaRegistros(t));
  w_.Conta(QStringLiteral("C410"), w_.GravaRegistros(w_.Tabela(QStringLiteral("C410"))));
  w_.Conta(QStringLiteral("C420"), w_.EscreveC420());
  w_.Tabela(QStringLiteral("C420")).Esvazia();
  w_.Tabela(QStringLiteral("C425")).Esvazia();
  if (p_.perfilEFD != QLatin1String("B"))
    GravaRegistroC460(reducao);
  else
    GravaRegistroC490();
  TabelaRegistro& c490 = w_.Tabela(QStringLiteral("C490"));
  QVector<int> ordem(c490.Linhas());
  std::iota(ordem.begin(), ordem.end(), 0);
  std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
    const QString ca = c490.TextoDe(a, "CST_ICMS"), cb = c490.TextoDe(b, "CST_ICMS");
    if (ca != cb) return ca < cb;
    const qint64 fa = std::get<qint64>(*c490.Valor(a, QStringLiteral("CFOP")));
    const qint64 fb = std::get<qint64>(*c490.Valor(b, QStringLiteral("CFOP")));
    if (fa != fb) return fa < fb;
    return c490.Quantia(a, "ALIQ_ICMS") < c490.Quantia(b, "ALIQ_ICMS");
  });
  c490.Reordena(ordem);
  w_.Conta(QStringLiteral("C490"), w_.GravaRegistros(c490));
  c490.Esvazia();
}

void DocumentosEFD::GravaRegistroC410() {
  if (!w_.RegistroGerado(QStringLiteral("C410"))) return;
  if (pisReducao_ <= Decimal() && cofinsReducao_ <= Decimal()) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C410"));
  const int l = t.Acrescenta();
  t.Define(l, "VL_PIS", pisReducao_);
  t.Define(l, "VL_COFINS", cofinsReducao_);
}

void DocumentosEFD::GravaTotalizadorC420(const QVariantMap& reducao, const QString& codigo, Decimal& vlBrt) {
  using cupons::Soma;
  // An item whose totalizer could not be named is in the error listing
  // only: it forms no line and adds nothing to the gross sales.
  if (codigo == QLatin1String("***")) return;
  const bool itens = w_.RegistroGerado(QStringLiteral("C425")) && !w_.RegistroGerado(QStringLiteral("C495")) &&
                     ((codigo.size() > 0 && codigo[0] == QLatin1Char('T')) ||
                      (codigo.size() > 2 && codigo[2] == QLatin1Char('T')) || codigo == QLatin1String("F1") ||
                      codigo == QLatin1String("I1") || codigo == QLatin1String("N1"));
  TabelaRegistro& c425 = w_.Tabela(QStringLiteral("C425"));
  Decimal total;
  for (const LinhaCupom& c : cupons_) {
    if (c.codTotPar != codigo) continue;
    if (c.tipoNota == QLatin1String("NF") && itens) {
      const qint64 codprod = I(c.l, "CODPROD");
      int k = cupons::Procura(c425, {"COD_TOT_PAR", "CODPROD"}, {codigo, QString::number(codprod)});
      if (k < 0) {
        k = c425.Acrescenta();
        const QString codItem =
            CodigoItem(QString(), codprod, static_cast<int>(I(c.l, "PRODUTONFE")), T(c.l, "REFERENCIA"));
        c425.Define(k, "COD_ITEM", codItem);
        w_.IncluiProduto(codprod, codItem);
        c425.Define(k, "CODPROD", codprod);
        c425.Define(k, "UNID", T(c.l, "CODVOLPRO"));
        ListaUnidade(T(c.l, "CODVOLPRO"), QStringLiteral("C425"), c.nunota);
        for (const char* f : {"QTD", "VL_ITEM", "VL_PIS", "VL_COFINS"}) c425.Define(k, QString::fromLatin1(f), Decimal());
        c425.Define(k, "COD_TOT_PAR", codigo);
      }
      Soma(c425, k, "QTD", V(c.l, "QTDNEG"));
      Soma(c425, k, "VL_ITEM", c.vlrContabil);
      Soma(c425, k, "VL_PIS", c.pis);
      Soma(c425, k, "VL_COFINS", c.cofins);
      c425.Define(k, "CRZ", I(reducao, "CONTZ"));
    }
    total += c.vlrContabil;
  }
  if (codigo == QLatin1String("Can-T") || codigo == QLatin1String("Can-S")) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C420"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_TOT_PAR", codigo);
  t.Define(l, "VLR_ACUM_TOT", total);
  if (!ForaDaVendaBruta(codigo)) vlBrt += total;
  QString descricao;
  const int nr = NumeroTotalizador(codigo, &descricao);
  if (nr != 0) {
    t.Define(l, "NR_TOT", static_cast<qint64>(nr));
    t.Define(l, "DESCR_NR_TOT", descricao);
  }
  t.Define(l, "CRZ", I(reducao, "CONTZ"));
}

void DocumentosEFD::GravaTotalizadoresECF(const QVariantMap& reducao, Decimal& vlBrt) {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C420"));
  const QList<QVariantMap> linhas = conv::Linhas(
      c_,
      "SELECT SEQUENCIA, VLRACUM * 1.0 AS VLRACUM, CASE WHEN TRIBUTACAO = 'DESC' THEN 'DT' ELSE TRIBUTACAO END AS "
      "TRIBUTACAO FROM TGFIEC WHERE NUECF = :N AND TRIBUTACAO IN ('AT', 'AS', 'DT', 'DS', 'OPNF', 'Can-O', 'Can-T', "
      "'Can-S', 'DESC') ORDER BY SEQUENCIA",
      {{QStringLiteral("N"), conv::Int(I(reducao, "NUECF"))}});
  for (const QVariantMap& r : linhas) {
    const int l = t.Acrescenta();
    t.Define(l, "COD_TOT_PAR", T(r, "TRIBUTACAO"));
    t.Define(l, "VLR_ACUM_TOT", V(r, "VLRACUM"));
    t.Define(l, "CRZ", I(reducao, "CONTZ"));
    if (!ForaDaVendaBruta(T(r, "TRIBUTACAO"))) vlBrt += V(r, "VLRACUM");
  }
}

void DocumentosEFD::GravaRegistroC460(const QVariantMap& reducao) {
  if (!w_.RegistroGerado(QStringLiteral("C460")) || !w_.RegistroGerado(QStringLiteral("C470")) ||
      w_.RegistroGerado(QStringLiteral("C495")))
    return;
  const bool c490 = w_.RegistroGerado(QStringLiteral("C490"));
  TabelaRegistro& c460 = w_.Tabela(QStringLiteral("C460"));
  TabelaRegistro& c470 = w_.Tabela(QStringLiteral("C470"));
  qint64 atual = 0;
  Decimal pis, cofins;
  for (const LinhaCupom& c : cupons_) {
    if (atual != 0 && c.nunota != atual) FinalizaC460(pis, cofins);
    if (c.nunota != atual) {
      atual = c.nunota;
      pis = cofins = Decimal();
      const int l = c460.Acrescenta();
      c460.Define(l, "COD_MOD", T(reducao, "MODDOC"));
      c460.Define(l, "NUM_DOC", I(c.l, "NUMNOTA"));
      if (c.tipoNota != QLatin1String("CT")) {
        c460.Define(l, "COD_SIT", qint64(0));
        c460.Define(l, "DT_DOC", Ddmmyyyy(Dia(reducao, "DTDOC")));
        c460.Define(l, "VL_DOC", FormataValor(V(c.l, "VLRNOTA"), 2));
        c460.Define(l, "CPF_CNPJ", T(c.l, "CPFCNPJADQUIRENTE"));
        c460.Define(l, "NOM_ADQ", T(c.l, "NOMEADQUIRENTE"));
      } else {
        c460.Define(l, "COD_SIT", qint64(2));
      }
    }
    if (c.tipoNota != QLatin1String("NF")) continue;
    const int k = c470.Acrescenta();
    const qint64 codprod = I(c.l, "CODPROD");
    const QString codItem = CodigoItem(QString(), codprod, static_cast<int>(I(c.l, "PRODUTONFE")), T(c.l, "REFERENCIA"));
    c470.Define(k, "COD_ITEM", codItem);
    w_.IncluiProduto(codprod, codItem);
    c470.Define(k, "QTD", V(c.l, "QTDNEG"));
    c470.Define(k, "QTD_CANC", Decimal());
    c470.Define(k, "UNID", T(c.l, "CODVOLPRO"));
    ListaUnidade(T(c.l, "CODVOLPRO"), QStringLiteral("C470"), c.nunota);
    c470.Define(k, "VL_ITEM", c.vlrContabil);
    const QString cst = CstCupom(c);
    c470.Define(k, "CST_ICMS", cst);
    const qint64 cfop = modelo_->CFOPItem(c.cfop, [&] { return CodigoExportacao(codprod); });
    c470.Define(k, "CFOP", cfop);
    c470.Define(k, "ALIQ_ICMS", c.aliqRed);
    c470.Define(k, "VL_PIS", c.pis);
    c470.Define(k, "VL_COFINS", c.cofins);
    pis += c.pis;
    cofins += c.cofins;
    if (c490 && p_.perfilEFD == QLatin1String("A")) AcumulaC490(c, cst, cfop);
  }
  if (atual != 0) FinalizaC460(pis, cofins);
}

void DocumentosEFD::FinalizaC460(Decimal pis, Decimal cofins) {
  TabelaRegistro& c460 = w_.Tabela(QStringLiteral("C460"));
  if (c460.Linhas() == 0) return;
  if (std::get<qint64>(*c460.Valor(0, QStringLiteral("COD_SIT"))) != 2) {
    c460.Define(0, "VL_PIS", FormataValor(pis, 2));
    c460.Define(0, "VL_COFINS", FormataValor(cofins, 2));
  }
  w_.Conta(QStringLiteral("C460"), w_.EscreveC460());
  c460.Esvazia();
  w_.Tabela(QStringLiteral("C470")).Esvazia();
}

void DocumentosEFD::GravaRegistroC490() {
  if (!w_.RegistroGerado(QStringLiteral("C490"))) return;
  for (const LinhaCupom& c : cupons_) {
    if (T(c.l, "USOPROD") == QLatin1String("S") || c.tipoNota != QLatin1String("NF")) continue;
    const qint64 codprod = I(c.l, "CODPROD");
    AcumulaC490(c, CstCupom(c), modelo_->CFOPItem(c.cfop, [&] { return CodigoExportacao(codprod); }));
  }
}

void DocumentosEFD::AcumulaC490(const LinhaCupom& c, const QString& cst, qint64 cfop) {
  if (T(c.l, "USOPROD") == QLatin1String("S") || c.tipoNota != QLatin1String("NF")) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C490"));
  const Decimal base = BaseC490(c.codtrib, c.vlrContabil, c.baseIcms);
  int l = -1;
  for (int i = 0; i < t.Linhas() && l < 0; ++i)
    if (t.TextoDe(i, "CST_ICMS") == cst && std::get<qint64>(*t.Valor(i, QStringLiteral("CFOP"))) == cfop &&
        t.Quantia(i, "ALIQ_ICMS") == c.aliqRed)
      l = i;
  if (l >= 0) {
    cupons::Soma(t, l, "VL_OPR", c.vlrContabil);
    cupons::Soma(t, l, "VL_BC_ICMS", base);
  } else {
    l = t.Acrescenta();
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", cfop);
    t.Define(l, "ALIQ_ICMS", c.aliqRed);
    t.Define(l, "VL_OPR", c.vlrContabil);
    t.Define(l, "VL_BC_ICMS", base);
    t.Define(l, "COD_OBS", QString());
  }
  t.Define(l, "VL_ICMS", t.Quantia(l, "ALIQ_ICMS").Vezes(t.Quantia(l, "VL_BC_ICMS")).Dividido(Decimal::Inteiro(100)).Arredonda(2));
}

void DocumentosEFD::GravaRegistroC495() {
  using cupons::Soma;
  w_.MostraRegistro(QStringLiteral("C495"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C495"));
  t.Esvazia();
  for (const QVariantMap& reducao : *reducoes_) {
    if (!w_.RegistroGerado(QStringLiteral("C495"))) continue;
    CarregaCuponsReducao(reducao, nullptr);
    for (const LinhaCupom& c : cupons_) {
      if (c.tipoNota != QLatin1String("NF")) continue;
      const Decimal vlrtot = V(c.l, "VLRTOT");
      Decimal desconto = vlrtot - c.vlrContabil;
      if (desconto < Decimal()) desconto = Decimal();
      const qint64 codprod = I(c.l, "CODPROD");
      int l = -1;
      for (int i = 0; i < t.Linhas() && l < 0; ++i)
        if (t.Quantia(i, "ALIQ_ICMS") == c.aliqRed && std::get<qint64>(*t.Valor(i, QStringLiteral("CODPROD"))) == codprod)
          l = i;
      if (l >= 0) {
        Soma(t, l, "QTD", V(c.l, "QTDNEG"));
        Soma(t, l, "VL_ITEM", vlrtot);
        Soma(t, l, "VL_DESC", desconto);
        Soma(t, l, "VL_BC_ICMS", c.baseIcms);
        Soma(t, l, "VL_ICMS", c.vlrIcms);
      } else {
        l = t.Acrescenta();
        t.Define(l, "ALIQ_ICMS", c.aliqRed);
        const QString codItem =
            CodigoItem(QString(), codprod, static_cast<int>(I(c.l, "PRODUTONFE")), T(c.l, "REFERENCIA"));
        t.Define(l, "COD_ITEM", codItem);
        w_.IncluiProduto(codprod, codItem);
        t.Define(l, "CODPROD", codprod);
        t.Define(l, "QTD", V(c.l, "QTDNEG"));
        t.Define(l, "UNID", T(c.l, "CODVOLPRO"));
        ListaUnidade(T(c.l, "CODVOLPRO"), QStringLiteral("C495"), c.nunota);
        t.Define(l, "VL_ITEM", vlrtot);
        t.Define(l, "VL_DESC", desconto);
        t.Define(l, "VL_BC_ICMS", c.baseIcms);
        t.Define(l, "VL_ICMS", c.vlrIcms);
        for (const char* f : {"QTD_CANC", "VL_CANC", "VL_ACMO", "VL_ISEN", "VL_NT", "VL_ICMS_ST"})
          t.Define(l, QString::fromLatin1(f), Decimal());
      }
      w_.MostraRegistro(QStringLiteral("C495"),
                        Zeros(I(reducao, "CODMAQ"), 6) + QStringLiteral("   ") + QString::number(c.nunota));
    }
  }
  QVector<int> ordem(t.Linhas());
  std::iota(ordem.begin(), ordem.end(), 0);
  std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) {
    if (t.Quantia(a, "ALIQ_ICMS") != t.Quantia(b, "ALIQ_ICMS")) return t.Quantia(a, "ALIQ_ICMS") < t.Quantia(b, "ALIQ_ICMS");
    return std::get<qint64>(*t.Valor(a, QStringLiteral("CODPROD"))) < std::get<qint64>(*t.Valor(b, QStringLiteral("CODPROD")));
  });
  t.Reordena(ordem);
  w_.Conta(QStringLiteral("C495"), w_.GravaRegistros(t));
  t.Esvazia();
}

}  // namespace efd
