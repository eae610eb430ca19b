// Consumer sales notes of model 02 (the daily summaries per series, C300 to
// C321, and the notes one by one, C350 to C390) and the utility bills of
// models 06, 28 and 29 (C500 with its analytic C590). Both families read the
// fiscal-book rows of their models and the notes behind them.
#include <QSet>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/servicos/IDmNumeracao.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/linhaDocumento.h"
#include "platform/db/Connection.h"

namespace efd {

using namespace efd::linha;
using num::Decimal;

namespace consumidor {

using campos::Cod;
using campos::Int;
using campos::Txt;
using campos::Vlr;
using campos::Escondido;

// The items of a model-02 note with their book row, product, PIS and COFINS.
const char* kItensC370 =
    "SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, LIV.CODTRIB, ITE.PRODUTONFE, ITE.SEQUENCIAFISCAL, PRO.ORIGPROD, "
    "PRO.CODVOL AS CODVOLPRO, PRO.REFERENCIA, PRO.TIPSUBST, PRO.CODGRUPOPROD, ITE.USOPROD, ITE.CODCFO, "
    "ITE.BASEICMS, ITE.BASESUBSTIT, ITE.VLRTOT, ITE.VLRDESC, ITE.VLRREPRED, ITE.VLRJUROS, "
    "LIV.BASEICMS AS BASEICMS_LIV, LIV.ALIQICMS AS ALIQICMS_LIV, LIV.VLRICMS AS VLRICMS_LIV, PAR.CLASSIFICMS, "
    "(SELECT SUM(DIN.VALOR) * 1.0 FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA AND DIN.SEQUENCIA = ITE.SEQUENCIA "
    "AND DIN.CODIMP = 6) AS VL_PIS, (SELECT SUM(DIN.VALOR) * 1.0 FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA AND "
    "DIN.SEQUENCIA = ITE.SEQUENCIA AND DIN.CODIMP = 7) AS VL_COFINS "
    "FROM TGFITE ITE JOIN TGFLIV LIV ON LIV.NUNOTA = ITE.NUNOTA AND LIV.SEQUENCIA = ITE.SEQUENCIA AND LIV.ORIGEM = 'E' "
    "AND LIV.ENTSAI = :ES AND LIV.CODEMP = :E JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
    "LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
    "WHERE ITE.NUNOTA = :N AND ITE.VLRTOT >= 0 ORDER BY ITE.SEQUENCIAFISCAL, ITE.SEQUENCIA";

// Finds the row of a table whose fields equal the values, -1 when none.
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

// Adds an item's amounts to the analytic line of its CST, CFOP and rate
// (C320, C390), opening the line when the table has none yet.
void SomaAnalitico(TabelaRegistro& t, const QString& cst, int cfop, Decimal aliq, Decimal opr, Decimal base,
                   Decimal icms, Decimal redBc) {
  int l = Procura(t, {"CST_ICMS", "CFOP", "ALIQ_ICMS"}, {cst, Zeros(cfop, 4), FormataValor(aliq, 2)});
  if (l < 0) {
    l = t.Acrescenta();
    t.Define(l, "CST_ICMS", cst);
    t.Define(l, "CFOP", static_cast<qint64>(cfop));
    t.Define(l, "ALIQ_ICMS", aliq);
    for (const char* c : {"VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_RED_BC"}) t.Define(l, QString::fromLatin1(c), Decimal());
    t.Define(l, "COD_OBS", QString());
  }
  Soma(t, l, "VL_OPR", opr);
  Soma(t, l, "VL_BC_ICMS", base);
  Soma(t, l, "VL_ICMS", icms);
  Soma(t, l, "VL_RED_BC", redBc);
}

}  // namespace consumidor

// ---- rules ------------------------------------------------------------------------

QString PreencheEsquerda(const QString& texto, int n) {
  return texto.trimmed().rightJustified(n, QLatin1Char('0')).left(n);
}

// ---- tables -------------------------------------------------------------------------

void DocumentosEFD::DefineTabelasConsumidor() {
  using namespace consumidor;
  const int v = w_.IndiceVersao();
  w_.DefineTabela(TabelaRegistro("C300", {Txt("REG", 4), Txt("COD_MOD", 2), Txt("SER", 3), Txt("SUB", 3),
                                          Int("NUM_DOC_INI"), Int("NUM_DOC_FIN"), Txt("DT_DOC", 8), Vlr("VL_DOC"),
                                          Vlr("VL_PIS"), Vlr("VL_COFINS"), Txt("COD_CTA", 10)}));
  w_.DefineTabela(TabelaRegistro("C310", {Txt("REG", 4), Int("NUM_DOC_CANC")}));
  w_.DefineTabela(TabelaRegistro("C320", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_RED_BC"),
                                          Txt("COD_OBS", 10)}));
  w_.DefineTabela(TabelaRegistro(
      "C321", {Txt("REG", 4), Txt("COD_ITEM", 60), Vlr("QTD", 3), Txt("UNID", 2), Vlr("VL_ITEM"), Vlr("VL_DESC"),
               Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_PIS"), Vlr("VL_COFINS"), Escondido(Txt("CST_ICMS", 3)),
               Escondido(Cod("CFOP", 4)), Escondido(Vlr("ALIQ_ICMS")), Escondido(Int("CODPROD"))}));
  w_.DefineTabela(TabelaRegistro("C350", {Txt("REG", 4), Txt("SER", 2), Txt("SUB_SER", 3), Int("NUM_DOC"),
                                          Txt("DT_DOC", 8), Txt("CNPJ_CPF", 14), Vlr("VL_MERC"), Vlr("VL_DOC"),
                                          Vlr("VL_DESC"), Vlr("VL_PIS"), Vlr("VL_COFINS"), Txt("COD_CTA", 10)}));
  w_.DefineTabela(TabelaRegistro("C370", {Txt("REG", 4), Int("NUM_ITEM"), Txt("COD_ITEM", 60), Vlr("QTD", 3),
                                          Txt("UNID", 2), Vlr("VL_ITEM"), Vlr("VL_DESC")}));
  w_.DefineTabela(TabelaRegistro("C390", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_RED_BC"),
                                          Txt("COD_OBS", 10)}));
  w_.DefineTabela(TabelaRegistro(
      "C500", {Txt("REG", 4),       Txt("IND_OPER", 1),     Txt("IND_EMIT", 1),      Txt("COD_PART", 20),
               Txt("COD_MOD", 2),   Txt("COD_SIT", 2),      Txt("SER", 3),           Txt("SUB", 3),
               Txt("COD_CONS", 2),  Cod("NUM_DOC", 9),      Txt("DT_DOC", 8),        Txt("DT_E_S", 8),
               Vlr("VL_DOC"),       Vlr("VL_DESC"),         Vlr("VL_FORN"),          Vlr("VL_SERV_NT"),
               Vlr("VL_TERC"),      Vlr("VL_DA"),           Vlr("VL_BC_ICMS"),       Vlr("VL_ICMS"),
               Vlr("VL_BC_ICMS_ST"), Vlr("VL_ICMS_ST"),     Txt("COD_INF", 10),      Vlr("VL_PIS"),
               Vlr("VL_COFINS"),    Campo{"TP_LIGACAO", Forma::Texto, 1, v > 1},
               Campo{"COD_GRUPO_TENSAO", Forma::Texto, 2, v > 1}, Int("CHAVE")}));
  w_.DefineTabela(TabelaRegistro(
      "C510", {Txt("REG", 4),      Int("NUM_ITEM"),   Txt("COD_ITEM", 60), Cod("COD_CLASS", 4), Vlr("QTD", 3),
               Txt("UNID", 2),     Vlr("VL_ITEM"),    Vlr("VL_DESC"),      Txt("CST_ICMS", 3),  Cod("CFOP", 4),
               Vlr("VL_BC_ICMS"),  Vlr("ALIQ_ICMS"),  Vlr("VL_ICMS"),      Vlr("VL_BC_ICMS_ST"), Vlr("ALIQ_ST"),
               Vlr("VL_ICMS_ST"),  Txt("IND_REC", 1), Txt("COD_PART"),     Vlr("VL_PIS"),       Vlr("VL_COFINS"),
               Txt("COD_CTA", 10)}));
  w_.DefineTabela(TabelaRegistro("C590", {Txt("REG", 4), Txt("CST_ICMS", 3), Cod("CFOP", 4), Vlr("ALIQ_ICMS"),
                                          Vlr("VL_OPR"), Vlr("VL_BC_ICMS"), Vlr("VL_ICMS"), Vlr("VL_BC_ICMS_ST"),
                                          Vlr("VL_ICMS_ST"), Vlr("VL_RED_BC"), Txt("COD_OBS", 10)}));
  for (const char* r : {"C600", "C601", "C610", "C690"})
    w_.DefineTabela(TabelaRegistro(QString::fromLatin1(r), {Txt("REG", 4)}));
}

// ---- consumer sales notes ---------------------------------------------------------------

QString DocumentosEFD::DocumentoParticipante(const QString& empparc, qint64 codigo) {
  if (empparc == QLatin1String("E"))
    return T(conv::Linha(c_, "SELECT CGC FROM TSIEMP WHERE CODEMP = :C", {{QStringLiteral("C"), conv::Int(codigo)}}),
             "CGC");
  return T(conv::Linha(c_, "SELECT CGC_CPF FROM TGFPAR WHERE CODPARC = :C", {{QStringLiteral("C"), conv::Int(codigo)}}),
           "CGC_CPF");
}

void DocumentosEFD::GravaRegistroC350_Aux() {
  w_.MostraRegistro(QStringLiteral("C350"));
  auxC350_.clear();
  for (const QVariantMap& linha : *documentosC350_) {
    QVariantMap doc = linha;
    const QVariantMap cab = Cabecalho(doc);
    for (auto it = cab.cbegin(); it != cab.cend(); ++it) doc.insert(it.key(), it.value());
    const qint64 nunota = I(doc, "NUNOTA");
    grandeCarga_ = RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nunota);
    DocC350 d;
    d.ser = T(doc, "SERIENOTA");
    d.numDoc = I(doc, "NUMNOTA");
    d.dtdoc = Dia(doc, "DTDOC");
    d.dtDoc = Ddmmyyyy(d.dtdoc);
    d.cnpjCpf = DocumentoParticipante(T(doc, "EMPPARC"), I(doc, "CODPARC"));
    const bool financeiro = T(doc, "ORIGEM") == QLatin1String("F");
    if (financeiro) {
      d.vlMerc = d.vlDoc = V(doc, "VLRCTB");
    } else {
      d.vlDoc = V(doc, "VLRNOTA");
      d.vlPis = V(doc, "VLRPIS");
      d.vlCofins = V(doc, "VLRCOFINS");
    }
    const Decimal descItem = V(doc, "VLRDESCTOTITEM");
    d.vlDesc = descItem >= Decimal() ? V(doc, "VLRDESCTOT") + descItem : V(doc, "VLRDESCTOT");
    d.nunota = nunota;
    d.codSit = SituacaoDocumento(T(doc, "ORIGEM"), T(doc, "STATUSNFE"), T(doc, "COMPLEMENTO"),
                                 static_cast<int>(I(doc, "CODCFO")));
    d.entsai = T(doc, "ENTSAI");
    MontaItensC370_Aux(doc, d);
    if (!financeiro) d.vlMerc = totalVlItem_;
    auxC350_.append(d);
  }
}

void DocumentosEFD::MontaItensC370_Aux(const QVariantMap& doc, DocC350& d) {
  totalVlItem_ = Decimal();
  w_.MostraRegistro(QStringLiteral("C370"));
  if (T(doc, "ORIGEM") != QLatin1String("E")) return;
  const qint64 nunota = d.nunota;
  PreparaTotaisItens(nunota, CodModGov(I(doc, "CODMODDOC")), T(doc, "SERIENOTA"), T(doc, "TIPOIMPKIT"));
  const QList<QVariantMap> linhas = conv::Linhas(
      c_, QString::fromLatin1(consumidor::kItensC370),
      {{QStringLiteral("N"), conv::Int(nunota)}, {QStringLiteral("E"), conv::Int(codemp_)},
       {QStringLiteral("ES"), conv::Txt(d.entsai)}});
  if (linhas.isEmpty()) return;
  const bool pelaSequencia = I(linhas.first(), "SEQUENCIAFISCAL") != 0;
  const Decimal descontoNota = V(doc, "VLRDESCTOT");
  Decimal resto;
  if (descontoNota > Decimal()) {
    QVector<Decimal> valores;
    for (const QVariantMap& it : linhas) valores << V(it, "VLRTOT");
    resto = RestoDescontoRateio(valores, Totais().vlrtot, descontoNota);
  }
  const bool liquido = TDmTSI::UsaVlrLiqItemNFe(QString::number(I(doc, "CODMODDOC")), p_.vlrLiqItemNFeEmpresa,
                                                 T(doc, "VLRLIQITEMNFE"));
  int contador = 0;
  for (const QVariantMap& item : linhas) {
    ++contador;
    ItemC370 it;
    it.cfop = CFOPItem(item, nunota, T(doc, "TIPMOV"), d.entsai);
    const ValoresCalculados vc = ValoresItem(ValoresDaLinha(item), grandeCarga_, liquido, descontoNota,
                                             descontoNota > Decimal() ? Totais().vlrtot : Decimal(), resto);
    it.numItem = pelaSequencia ? I(item, "SEQUENCIAFISCAL") : contador;
    it.codprod = I(item, "CODPROD");
    it.codItem =
        CodigoItem(QString(), it.codprod, static_cast<int>(I(item, "PRODUTONFE")), T(item, "REFERENCIA"));
    it.qtd = V(item, "QTDNEG");
    it.unid = T(item, "CODVOLPRO");
    it.vlItem = vc.valor;
    totalVlItem_ += vc.valor;
    it.vlDesc = vc.desconto + vc.parte;
    it.cst = PreencheEsquerda(T(item, "ORIGPROD"), 1) + PreencheEsquerda(T(item, "CODTRIB"), 2);
    it.aliq = vc.aliquota;
    it.base = vc.base;
    it.icms = V(item, "VLRICMS_LIV");
    it.pis = V(item, "VL_PIS").Arredonda(2);
    it.cofins = V(item, "VL_COFINS").Arredonda(2);
    it.redBc = ValorReducaoBase(nunota, I(item, "SEQUENCIA"), 1, static_cast<int>(I(item, "CODTRIB")),
                                vc.base != vc.valor);
    d.itens.append(it);
  }
}

void DocumentosEFD::ListaUnidade(const QString& codvol, const QString& reg, qint64 nunota) {
  // The unit is written with its first two characters; a longer one is
  // listed for the clerk.
  if (codvol.size() > 2)
    w_.GravaErro(nunota, 0, QString(), reg,
                 QStringLiteral("Unidade %1 com mais de 2 caracteres: escrita como %2.").arg(codvol, codvol.left(2)));
  w_.IncluiUnidade(codvol.left(2));
}

void DocumentosEFD::GravaRegistroC300() {
  w_.MostraRegistro(QStringLiteral("C300"));
  const QStringList tabelas{"C300", "C310", "C320", "C321"};
  for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  if (auxC350_.isEmpty()) return;
  std::stable_sort(auxC350_.begin(), auxC350_.end(), [](const DocC350& a, const DocC350& b) {
    if (a.ser != b.ser) return a.ser < b.ser;
    if (a.subSer != b.subSer) return a.subSer < b.subSer;
    return a.dtdoc < b.dtdoc;
  });
  TabelaRegistro& c300 = w_.Tabela(QStringLiteral("C300"));
  TabelaRegistro& c310 = w_.Tabela(QStringLiteral("C310"));
  const DocC350* chave = nullptr;
  QSet<qint64> cancelados;
  for (const DocC350& d : auxC350_) {
    if (!w_.RegistroGerado(QStringLiteral("C300"), d.entsai)) continue;
    if (chave && (d.ser != chave->ser || d.subSer != chave->subSer || d.dtdoc != chave->dtdoc)) {
      FinalizaC300(*chave);
      chave = nullptr;
    }
    if (!chave) {
      chave = &d;
      cancelados.clear();
      IniciaC300(d);
    }
    const qint64 ini = std::get<qint64>(*c300.Valor(0, QStringLiteral("NUM_DOC_INI")));
    const qint64 fin = std::get<qint64>(*c300.Valor(0, QStringLiteral("NUM_DOC_FIN")));
    if (ini == 0 || d.numDoc < ini) c300.Define(0, "NUM_DOC_INI", d.numDoc);
    if (d.numDoc > fin) c300.Define(0, "NUM_DOC_FIN", d.numDoc);
    if (d.codSit != QLatin1String("02")) {
      consumidor::Soma(c300, 0, "VL_DOC", d.vlDoc);
      consumidor::Soma(c300, 0, "VL_PIS", d.vlPis);
      consumidor::Soma(c300, 0, "VL_COFINS", d.vlCofins);
      AcumulaC320(d);
    } else if (!cancelados.contains(d.numDoc)) {
      cancelados.insert(d.numDoc);
      c310.Acrescenta();
      c310.Define("NUM_DOC_CANC", d.numDoc);
    }
  }
  if (chave) FinalizaC300(*chave);
}

void DocumentosEFD::IniciaC300(const DocC350& d) {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C300"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_MOD", QStringLiteral("02"));
  t.Define(l, "SER", d.ser);
  t.Define(l, "SUB", d.subSer);
  t.Define(l, "NUM_DOC_INI", d.numDoc);
  t.Define(l, "NUM_DOC_FIN", d.numDoc);
  t.Define(l, "DT_DOC", d.dtDoc);
  for (const char* c : {"VL_DOC", "VL_PIS", "VL_COFINS"}) t.Define(l, QString::fromLatin1(c), Decimal());
  t.Define(l, "COD_CTA", QString());
}

void DocumentosEFD::FinalizaC300(const DocC350& chave) {
  if (w_.Tabela(QStringLiteral("C300")).Linhas() > 0) {
    GravaRegistroC310(chave);
    w_.Conta(QStringLiteral("C300"), w_.EscreveC300());
  }
  for (const char* r : {"C300", "C310", "C320", "C321"}) w_.Tabela(QString::fromLatin1(r)).Esvazia();
}

void DocumentosEFD::GravaRegistroC310(const DocC350& chave) {
  if (!w_.RegistroGerado(QStringLiteral("C310"))) {
    w_.Tabela(QStringLiteral("C310")).Esvazia();
    return;
  }
  w_.MostraRegistro(QStringLiteral("C310"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C310"));
  QSet<qint64> ja;
  for (int i = 0; i < t.Linhas(); ++i) ja.insert(std::get<qint64>(*t.Valor(i, QStringLiteral("NUM_DOC_CANC"))));
  // A number cancelled both as a document and in the cancellation table is listed once.
  const QList<QVariantMap> canc = conv::Linhas(
      c_,
      "SELECT NUMNOTA FROM TGFCAN WHERE CODEMP = :E AND SERIENOTA = :S AND DTNEG >= :D1 AND DTNEG < :D2 AND "
      "CODMODDOC = 2 ORDER BY NUMNOTA",
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("S"), conv::Txt(chave.ser)},
       {QStringLiteral("D1"), Inicio(chave.dtdoc)}, {QStringLiteral("D2"), Inicio(chave.dtdoc.addDays(1))}});
  for (const QVariantMap& r : canc) {
    const qint64 n = I(r, "NUMNOTA");
    if (ja.contains(n)) continue;
    ja.insert(n);
    t.Acrescenta();
    t.Define("NUM_DOC_CANC", n);
  }
}

void DocumentosEFD::AcumulaC320(const DocC350& d) {
  using consumidor::Soma;
  if (!w_.RegistroGerado(QStringLiteral("C320"))) return;
  TabelaRegistro& c320 = w_.Tabela(QStringLiteral("C320"));
  TabelaRegistro& c321 = w_.Tabela(QStringLiteral("C321"));
  const bool itens = w_.RegistroGerado(QStringLiteral("C321"));
  for (const ItemC370& it : d.itens) {
    w_.MostraRegistro(QStringLiteral("C320"));
    const QStringList chave{it.cst, Zeros(it.cfop, 4), FormataValor(it.aliq, 2)};
    consumidor::SomaAnalitico(c320, it.cst, it.cfop, it.aliq, it.vlItem, it.base, it.icms, it.redBc);
    if (!itens) continue;
    w_.MostraRegistro(QStringLiteral("C321"));
    int k = consumidor::Procura(c321, {"CST_ICMS", "CFOP", "ALIQ_ICMS", "CODPROD"},
                                chave + QStringList{QString::number(it.codprod)});
    if (k >= 0) {
      Soma(c321, k, "QTD", it.qtd);
      Soma(c321, k, "VL_ITEM", it.vlItem);
      Soma(c321, k, "VL_DESC", it.vlDesc);
      Soma(c321, k, "VL_BC_ICMS", it.base);
      Soma(c321, k, "VL_ICMS", it.icms);
      Soma(c321, k, "VL_PIS", it.pis);
      Soma(c321, k, "VL_COFINS", it.cofins);
    } else {
      k = c321.Acrescenta();
      c321.Define(k, "CST_ICMS", it.cst);
      c321.Define(k, "CFOP", static_cast<qint64>(it.cfop));
      c321.Define(k, "ALIQ_ICMS", it.aliq);
      c321.Define(k, "COD_ITEM", it.codItem);
      w_.IncluiProduto(it.codprod, it.codItem);
      c321.Define(k, "QTD", it.qtd);
      c321.Define(k, "UNID", it.unid);
      ListaUnidade(it.unid, QStringLiteral("C321"), d.nunota);
      c321.Define(k, "VL_ITEM", it.vlItem);
      c321.Define(k, "VL_DESC", it.vlDesc);
      c321.Define(k, "VL_BC_ICMS", it.base);
      c321.Define(k, "VL_ICMS", it.icms);
      c321.Define(k, "VL_PIS", it.pis);
      c321.Define(k, "VL_COFINS", it.cofins);
      c321.Define(k, "CODPROD", it.codprod);
    }
  }
}

void DocumentosEFD::GravaRegistroC350() {
  w_.MostraRegistro(QStringLiteral("C350"));
  const QStringList tabelas{"C350", "C370", "C390"};
  for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C350"));
  for (const DocC350& d : auxC350_) {
    if (!w_.RegistroGerado(QStringLiteral("C350"), d.entsai)) continue;
    // The record holds two characters of the series; a longer one is
    // written cut and listed for the clerk.
    if (d.ser.size() > 2)
      w_.GravaErro(d.nunota, 0, QString(), QStringLiteral("C350"),
                   QStringLiteral("Série %1 com mais de 2 caracteres: escrita como %2.").arg(d.ser, d.ser.left(2)));
    const int l = t.Acrescenta();
    t.Define(l, "SER", d.ser);
    t.Define(l, "SUB_SER", d.subSer);
    t.Define(l, "NUM_DOC", d.numDoc);
    t.Define(l, "DT_DOC", d.dtDoc);
    t.Define(l, "CNPJ_CPF", d.cnpjCpf);
    t.Define(l, "VL_MERC", d.vlMerc);
    t.Define(l, "VL_DOC", d.vlDoc);
    t.Define(l, "VL_DESC", d.vlDesc);
    t.Define(l, "VL_PIS", d.vlPis);
    t.Define(l, "VL_COFINS", d.vlCofins);
    t.Define(l, "COD_CTA", QString());
    GravaRegistroC370(d);
    w_.Conta(QStringLiteral("C350"), w_.EscreveC350());
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  }
}

void DocumentosEFD::GravaRegistroC370(const DocC350& d) {
  const bool c370 = w_.RegistroGerado(QStringLiteral("C370")), c390 = w_.RegistroGerado(QStringLiteral("C390"));
  if (!c370 && !c390) return;
  w_.MostraRegistro(QStringLiteral("C370"));
  TabelaRegistro& ti = w_.Tabela(QStringLiteral("C370"));
  TabelaRegistro& ta = w_.Tabela(QStringLiteral("C390"));
  for (const ItemC370& it : d.itens) {
    if (c370) {
      const int l = ti.Acrescenta();
      ti.Define(l, "NUM_ITEM", it.numItem);
      ti.Define(l, "COD_ITEM", it.codItem);
      w_.IncluiProduto(it.codprod, it.codItem);
      ti.Define(l, "QTD", it.qtd);
      ti.Define(l, "UNID", it.unid);
      ListaUnidade(it.unid, QStringLiteral("C370"), d.nunota);
      ti.Define(l, "VL_ITEM", it.vlItem);
      ti.Define(l, "VL_DESC", it.vlDesc);
    }
    if (!c390) continue;
    consumidor::SomaAnalitico(ta, it.cst, it.cfop, it.aliq, it.vlItem, it.base, it.icms, it.redBc);
  }
}

// ---- utility bills -------------------------------------------------------------------------

void DocumentosEFD::GravaRegistroC500() {
  w_.MostraRegistro(QStringLiteral("C500"));
  const QStringList tabelas{"C500", "C510", "C590"};
  for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C500"));
  for (const QVariantMap& linha : *documentosC500_) {
    QVariantMap doc = linha;
    const QVariantMap cab = Cabecalho(doc);
    for (auto it = cab.cbegin(); it != cab.cend(); ++it) doc.insert(it.key(), it.value());
    const qint64 nunota = I(doc, "NUNOTA");
    const QString entsai = T(doc, "ENTSAI"), origem = T(doc, "ORIGEM");
    const qint64 modelo = I(doc, "CODMODDOC");
    grandeCarga_ = RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(nunota);
    if (modelo == 29) {
      // Water bills have no record of their own here: listed, not written.
      w_.GravaErro(nunota, 0, origem, QStringLiteral("C500"),
                   QStringLiteral("Conta de água (modelo 29) número %1 não gera o registro C500.")
                       .arg(I(doc, "NUMNOTA")));
      continue;
    }
    if (!w_.RegistroGerado(QStringLiteral("C500"), entsai)) continue;
    const int l = t.Acrescenta();
    t.Define(l, "IND_OPER", IndicadorOperacao(entsai));
    t.Define(l, "IND_EMIT",
             IndicadorEmitente(entsai, T(doc, "BASENUMERACAO"), T(doc, "TIPMOV"), T(doc, "ATUALLIVFIS")));
    const QString codPart = CodigoParticipante(origem, T(doc, "EMPPARC"), I(doc, "CODPARC"));
    t.Define(l, "COD_PART", codPart);
    t.Define(l, "COD_MOD", CodModGov(modelo));
    t.Define(l, "COD_SIT", SituacaoDocumento(origem, T(doc, "STATUSNFE"), T(doc, "COMPLEMENTO"),
                                             static_cast<int>(I(doc, "CODCFO"))));
    t.Define(l, "SER", T(doc, "SERIENOTA"));
    t.Define(l, "SUB", QString());
    t.Define(l, "COD_CONS", QString());
    t.Define(l, "NUM_DOC", I(doc, "NUMNOTA"));
    t.Define(l, "DT_DOC", Ddmmyyyy(Dia(doc, "DTDOC")));
    t.Define(l, "DT_E_S", Ddmmyyyy(Dia(doc, "DHMOV")));
    t.Define(l, "CHAVE", nunota);
    if (origem != QLatin1String("F")) {
      t.Define(l, "VL_DOC", V(doc, "VLRNOTA"));
      const Decimal descItem = V(doc, "VLRDESCTOTITEM");
      t.Define(l, "VL_DESC", descItem >= Decimal() ? V(doc, "VLRDESCTOT") + descItem : V(doc, "VLRDESCTOT"));
      t.Define(l, "VL_FORN", V(doc, "VLRNOTA"));
      t.Define(l, "VL_DA", V(doc, "VLRDESPESAS"));
      Decimal pis, cofins;
      SomaPISCOFINS(nunota, SequenciaPositiva(entsai, T(doc, "TIPMOV")) == QLatin1String("S"), pis, cofins);
      t.Define(l, "VL_PIS", pis.Arredonda(2));
      t.Define(l, "VL_COFINS", cofins.Arredonda(2));
      t.Define(l, "COD_CONS", T(doc, "CLASCONS"));
      if (modelo == 6) {
        t.Define(l, "TP_LIGACAO", T(doc, "TPLIGACAO"));
        t.Define(l, "COD_GRUPO_TENSAO", T(doc, "CODGRUPOTENSAO"));
      }
    } else {
      t.Define(l, "VL_DOC", V(doc, "VLRCTB"));
      t.Define(l, "VL_FORN", V(doc, "VLRCTB"));
      for (const char* c : {"VL_DESC", "VL_DA", "VL_PIS", "VL_COFINS"}) t.Define(l, QString::fromLatin1(c), Decimal());
    }
    t.Define(l, "VL_SERV_NT", Decimal());
    t.Define(l, "VL_TERC", Decimal());
    t.Define(l, "VL_BC_ICMS", V(doc, "BASEICMS"));
    t.Define(l, "VL_ICMS", V(doc, "VLRICMS"));
    t.Define(l, "VL_BC_ICMS_ST", V(doc, "BASESUBSTIT"));
    t.Define(l, "VL_ICMS_ST", V(doc, "VLRSUBST"));
    t.Define(l, "COD_INF", QString());
    const qint64 codobs = I(doc, "CODOBSPADRAO");
    if (codobs != 0 &&
        T(conv::Linha(c_, "SELECT GERAREFD FROM TGFOBS WHERE CODOBSPADRAO = :C", {{QStringLiteral("C"), conv::Int(codobs)}}),
          "GERAREFD") == QLatin1String("I")) {
      t.Define(l, "COD_INF", QString::number(codobs));
      w_.IncluiInformacao(codobs);
    }
    w_.IncluiParticipante(codPart.toLongLong());
    w_.MostraRegistro(QStringLiteral("C500"), QString::number(nunota));
    GravaRegistroC590(doc);
    w_.Conta(QStringLiteral("C500"), w_.EscreveC500());
    for (const QString& r : tabelas) w_.Tabela(r).Esvazia();
  }
}

void DocumentosEFD::GravaRegistroC590(const QVariantMap& doc) {
  const QList<QVariantMap> linhas = conv::Linhas(
      c_,
      "SELECT CODTRIB, CODCFO, ALIQICMS, SUM(VLRCTB) * 1.0 AS VLRCTB, SUM(BASEICMS) * 1.0 AS BASEICMS, "
      "SUM(VLRICMS) * 1.0 AS VLRICMS FROM TGFLIV WHERE CODEMP = :E AND ORIGEM = :O AND NUNOTA = :N AND ENTSAI = :ES "
      "GROUP BY CODTRIB, CODCFO, ALIQICMS ORDER BY CODTRIB, CODCFO, ALIQICMS",
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("O"), conv::Txt(T(doc, "ORIGEM"))},
       {QStringLiteral("N"), conv::Int(I(doc, "NUNOTA"))}, {QStringLiteral("ES"), conv::Txt(T(doc, "ENTSAI"))}});
  for (const QVariantMap& r : linhas)
    AcumulaC590(T(doc, "ENTSAI"), PreencheEsquerda(T(r, "CODTRIB"), 3), I(r, "CODCFO"), V(r, "ALIQICMS"),
                V(r, "VLRCTB"), V(r, "BASEICMS"), V(r, "VLRICMS"));
}

void DocumentosEFD::AcumulaC590(const QString& entsai, const QString& cst, qint64 cfop, Decimal aliquota,
                                Decimal valor, Decimal base, Decimal icms) {
  using consumidor::Soma;
  if (!w_.RegistroGerado(QStringLiteral("C590"), entsai)) return;
  w_.MostraRegistro(QStringLiteral("C590"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("C590"));
  int l = consumidor::Procura(t, {"CST_ICMS", "CFOP", "ALIQ_ICMS"}, {cst, Zeros(cfop, 4), FormataValor(aliquota, 2)});
  if (l >= 0) {
    Soma(t, l, "VL_OPR", valor);
    Soma(t, l, "VL_BC_ICMS", base);
    Soma(t, l, "VL_ICMS", icms);
    return;
  }
  l = t.Acrescenta();
  t.Define(l, "CST_ICMS", cst);
  t.Define(l, "CFOP", cfop);
  t.Define(l, "ALIQ_ICMS", aliquota);
  t.Define(l, "VL_OPR", valor);
  t.Define(l, "VL_BC_ICMS", base);
  t.Define(l, "VL_ICMS", icms);
  for (const char* c : {"VL_BC_ICMS_ST", "VL_ICMS_ST", "VL_RED_BC"}) t.Define(l, QString::fromLatin1(c), Decimal());
  t.Define(l, "COD_OBS", QString());
}

void DocumentosEFD::GravaRegistroC600() {
  w_.MostraRegistro(QStringLiteral("C600"));
  // No consolidated utility documents are built: the tables stay empty.
  for (const char* r : {"C600", "C601", "C610", "C690"}) w_.Tabela(QString::fromLatin1(r)).Esvazia();
}

}  // namespace efd
