#include "fiscal/efd/ativos.h"

#include "base/conversoes.h"
#include "base/datas.h"
#include "fiscal/efd/documentos.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace efd {

namespace ativos {

Campo Tx(const char* nome, int tamanho = 0) { return Campo{QString::fromLatin1(nome), Forma::Texto, tamanho}; }
Campo Vl(const char* nome, int casas = 2) { return Campo{QString::fromLatin1(nome), Forma::Valor, casas}; }
Campo Dt(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Data}; }
Campo Nr(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Inteiro}; }
Campo Escondido(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Texto, 0, false}; }

QString Txt(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toString().trimmed(); }
qint64 Int(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toLongLong(); }
num::Decimal Num(const QVariantMap& l, const char* c) { return conv::Quantia4(l.value(QString::fromLatin1(c))); }
QDate Dia(const QVariantMap& l, const char* c) { return conv::DiaDe(l.value(QString::fromLatin1(c))); }
QDate Mes(const QDate& d) { return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate(); }
// The share of taxed exits to four places; `semSaidas` when there are none.
num::Decimal Indice(const TributadasCIAP& t, num::Decimal semSaidas) {
  return t.saidas == num::Decimal() ? semSaidas : (t.tributadas / t.saidas).Arredonda(4);
}

}  // namespace ativos

void CalculaBem(BemCIAP& b, const QDate& inicio) {
  b.parcela = MesesEntre(b.dtiniref.month(), inicio.month(), b.dtiniref.year(), inicio.year());
  b.tipoMov = b.parcela == 1 ? QStringLiteral("IM") : QStringLiteral("SI");
  b.baixado = b.dtbaixa.isValid() && ativos::Mes(b.dtbaixa) == ativos::Mes(inicio);
  b.creditoMensal = b.baixado || b.meses <= 0
                        ? num::Decimal()
                        : ((b.icmsST + b.icms + b.icmsFrete + b.icmsDif) / num::Decimal::Inteiro(b.meses)).Arredonda(2);
}

AtivosEFD::AtivosEFD(db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio, const QDate& fim)
    : c_(c), w_(w), codemp_(codemp), inicio_(inicio), fim_(fim) {
  CodigoItem = [](qint64 codprod) { return QString::number(codprod); };
  CodigoModelo = [](qint64 mod) { return QString::number(mod).rightJustified(2, QLatin1Char('0')); };
  CodigoParticipante = [](const QString&, const QString&, qint64 codparc) {
    return QString::number(codparc).rightJustified(9, QLatin1Char('0'));
  };
  DefineTabelas();
}

void AtivosEFD::DefineTabelas() {
  using namespace ativos;
  w_.DefineTabela(TabelaRegistro("G125", {Tx("REG"), Tx("COD_IND_BEM", 60), Dt("DT_MOV"), Tx("TIPO_MOV", 2),
                                          Vl("VL_IMOB_ICMS_OP"), Vl("VL_IMOB_ICMS_ST"), Vl("VL_IMOB_ICMS_FRT"),
                                          Vl("VL_IMOB_ICMS_DIF"), Nr("NUM_PARC"), Vl("VL_PARC_PASS"),
                                          Escondido("CODPROD")}));
  w_.DefineTabela(TabelaRegistro("G126", {Tx("REG"), Dt("DT_INI"), Dt("DT_FIM"), Nr("NUM_PARC"), Vl("VL_PARC_PASS"),
                                          Vl("VL_TRIB_OC"), Vl("VL_TOTAL"), Vl("IND_PER_SAI", 8), Vl("VL_PARC_APROP"),
                                          Escondido("CODPROD"), Escondido("CODBEM"), Escondido("TIPO_MOV")}));
  w_.DefineTabela(TabelaRegistro("G130", {Tx("REG"), Tx("IND_EMIT", 1), Tx("COD_PART", 60), Tx("COD_MOD", 2),
                                          Tx("SER", 3), Nr("NUM_DOC"), Tx("CHV_NFE_CTE", 44), Dt("DT_DOC"),
                                          Escondido("CODPROD"), Escondido("CODBEM"), Escondido("TIPO_MOV")}));
  w_.DefineTabela(TabelaRegistro("G140", {Tx("REG"), Nr("NUM_ITEM"), Tx("COD_ITEM", 60), Escondido("CODPROD"),
                                          Escondido("CODBEM"), Escondido("TIPO_MOV")}));
}

void AtivosEFD::GeraBlocoG() {
  w_.MostraRegistro(QStringLiteral("Bloco G"));
  w_.IniciaBloco(QStringLiteral("G"));
  const bool g110 = w_.RegistroGerado(QStringLiteral("G110"));
  if (g110) AbreRegG125();
  GravaRegistroG001();
  if (g110) {
    GravaRegistroG110();
    EscreveG125();
  }
  for (const char* r : {"G110", "G125", "G126", "G130", "G140"})
    w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
  w_.FechaBloco(QStringLiteral("G"));
}

void AtivosEFD::AbreRegG125() {
  using namespace ativos;
  bens_.clear();
  const QList<QVariantMap> l = conv::Linhas(
      c_,
      QStringLiteral(
          "SELECT CODPROD, CODBEM, DTCOMPRA, NUMNOTA, DTBAIXA, NUMNOTABAIXA, DTINIREFCIAP, DTFIMREFCIAP, VLRICMSCIAP, "
          "VLRICMSSTCIAP, VLRICMSFRTCIAP, QTDMESESCIAP, NUNOTA, NUNOTABAIXA FROM TCIBEM WHERE CODEMP = :E AND "
          "CODBEM <> '<TODOS>' AND (DTBAIXA IS NULL OR DTBAIXA >= :INI) AND DTINIREFCIAP IS NOT NULL AND "
          "DTFIMREFCIAP IS NOT NULL AND QTDMESESCIAP > 0 AND VLRICMSCIAP > 0 AND DTCOMPRA >= :MODC AND "
          "DTINIREFCIAP <= :INI AND DTFIMREFCIAP >= :INI ORDER BY CODBEM"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("INI"), conv::Dia(inicio_)},
       {QStringLiteral("MODC"), conv::Dia(QDate(2000, 8, 1))}});
  for (const QVariantMap& r : l) {
    BemCIAP b;
    b.codprod = Int(r, "CODPROD");
    b.codbem = Txt(r, "CODBEM");
    b.dtcompra = Dia(r, "DTCOMPRA");
    b.dtbaixa = Dia(r, "DTBAIXA");
    b.dtiniref = Dia(r, "DTINIREFCIAP");
    b.dtfimref = Dia(r, "DTFIMREFCIAP");
    b.icms = Num(r, "VLRICMSCIAP");
    b.icmsST = Num(r, "VLRICMSSTCIAP");
    b.icmsFrete = Num(r, "VLRICMSFRTCIAP");
    b.meses = static_cast<int>(Int(r, "QTDMESESCIAP"));
    b.nunota = Int(r, "NUNOTA");
    b.nunotaBaixa = Int(r, "NUNOTABAIXA");
    b.icmsDif = DiferencialICMS(b);
    CalculaBem(b, inicio_);
    bens_.append(b);
  }
}

num::Decimal AtivosEFD::DiferencialICMS(const BemCIAP& b) const {
  // The ICMS difference of the asset's entry, per unit of its note item.
  const QList<QVariantMap> l = conv::Linhas(
      c_,
      QStringLiteral("SELECT LIV.DIFICMS, ITE.QTDNEG FROM TCIIBE IBE JOIN TGFITE ITE ON ITE.NUNOTA = IBE.NUNOTA AND "
                     "ITE.SEQUENCIA = IBE.SEQUENCIA JOIN TGFLIV LIV ON LIV.NUNOTA = IBE.NUNOTA AND LIV.SEQUENCIA = "
                     "IBE.SEQUENCIA AND LIV.ORIGEM = 'E' WHERE IBE.NUNOTA = :N AND IBE.CODPROD = :P AND IBE.CODBEM = :B "
                     "ORDER BY IBE.SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(b.nunota)}, {QStringLiteral("P"), conv::Int(b.codprod)},
       {QStringLiteral("B"), conv::Txt(b.codbem)}});
  if (l.isEmpty()) return num::Decimal();
  const num::Decimal qtd = ativos::Num(l.first(), "QTDNEG");
  if (qtd.Zero()) return num::Decimal();
  return (ativos::Num(l.first(), "DIFICMS") / qtd).Arredonda(2);
}

void AtivosEFD::GravaRegistroG001() {
  if (!w_.RegistroGerado(QStringLiteral("G001"))) return;
  w_.MostraRegistro(QStringLiteral("G001"));
  const bool semMovimento = bens_.isEmpty() || !w_.RegistroGerado(QStringLiteral("G110")) ||
                            !w_.RegistroGerado(QStringLiteral("G125"));
  w_.GravaLinhaArquivo(QStringLiteral("|G001|") + (semMovimento ? QLatin1Char('1') : QLatin1Char('0')) +
                       QLatin1Char('|'));
  w_.Conta(QStringLiteral("G001"), 1);
  w_.IncluiTotal9900(QStringLiteral("G001"), 1);
}

TributadasCIAP AtivosEFD::Tributadas(const QDate& inicio, const QDate& fim) const {
  const QVariantMap r = conv::Linha(
      c_,
      QStringLiteral("SELECT SUM(CASE WHEN CFO.TRIBUTADASCIAP = 'V' THEN L.VLRCTB WHEN CFO.TRIBUTADASCIAP = 'B' THEN "
                     "L.BASEICMS ELSE 0 END) * 1.0 AS TRIBUTADAS, SUM(CASE WHEN COALESCE(CFO.TRIBUTADASCIAP, 'N') <> "
                     "'N' THEN L.VLRCTB ELSE 0 END) * 1.0 AS SAIDAS FROM TGFLIV L JOIN TGFCFO CFO ON CFO.CODCFO = "
                     "L.CODCFO WHERE L.CODEMP = :E AND L.ENTSAI = 'S' AND L.CODCFO <> 0 AND L.DTDOC >= :I AND "
                     "L.DTDOC < :F"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("I"), conv::Dia(inicio)},
       {QStringLiteral("F"), conv::Dia(fim.addDays(1))}});
  return TributadasCIAP{ativos::Num(r, "TRIBUTADAS"), ativos::Num(r, "SAIDAS")};
}

void AtivosEFD::AcrescentaG125(const BemCIAP& b, const QString& tipo, const QDate& dtMov, bool comParcela) {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("G125"));
  const int l = t.Acrescenta();
  t.Define(l, "COD_IND_BEM", b.codbem);
  t.Define(l, "CODPROD", QString::number(b.codprod));
  t.Define(l, "DT_MOV", dtMov);
  t.Define(l, "TIPO_MOV", tipo);
  t.Define(l, "VL_IMOB_ICMS_OP", b.icms);
  t.Define(l, "VL_IMOB_ICMS_ST", b.icmsST);
  t.Define(l, "VL_IMOB_ICMS_FRT", b.icmsFrete);
  t.Define(l, "VL_IMOB_ICMS_DIF", b.icmsDif);
  if (comParcela) {
    t.Define(l, "NUM_PARC", static_cast<qint64>(b.parcela));
    t.Define(l, "VL_PARC_PASS", b.creditoMensal);
  }
  w_.IncluiBem(b.codbem, b.codprod);
}

void AtivosEFD::GravaRegistroG110() {
  num::Decimal saldo, somaParc, somaOC;
  if (w_.RegistroGerado(QStringLiteral("G110")) && w_.RegistroGerado(QStringLiteral("G125"))) {
    for (const BemCIAP& b : bens_) {
      w_.MostraRegistro(QStringLiteral("G125"), b.codbem);
      if (b.tipoMov == QLatin1String("SI")) saldo += b.icms + b.icmsST + b.icmsFrete + b.icmsDif;
      AcrescentaG125(b, b.tipoMov, b.tipoMov == QLatin1String("IM") ? b.dtcompra : inicio_, true);
      somaParc += b.creditoMensal;
      GeraRegistroG126(b, somaOC);
      GeraRegistroG130(b, b.tipoMov, b.nunota);
      if (ativos::Mes(b.dtfimref) == ativos::Mes(inicio_)) AcrescentaG125(b, QStringLiteral("BA"), b.dtfimref, false);
      if (b.baixado && b.nunotaBaixa != 0) {
        const QVariantMap top = conv::Linha(
            c_,
            QStringLiteral("SELECT TPO.TIPMOVBEMSPED FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = "
                           "CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :N"),
            {{QStringLiteral("N"), conv::Int(b.nunotaBaixa)}});
        if (!top.isEmpty()) {
          const QString tipo = ativos::Txt(top, "TIPMOVBEMSPED");
          AcrescentaG125(b, tipo, b.dtbaixa, false);
          GeraRegistroG130(b, tipo, b.nunotaBaixa);
        }
      }
    }
  }
  const TributadasCIAP trib = Tributadas(inicio_, fim_);
  const num::Decimal indice = ativos::Indice(trib, num::Decimal());
  TabelaRegistro g110("G110", {ativos::Tx("REG"), ativos::Dt("DT_INI"), ativos::Dt("DT_FIM"),
                               ativos::Vl("SALDO_IN_ICMS"), ativos::Vl("SOM_PARC"), ativos::Vl("VL_TRIB_EXP"),
                               ativos::Vl("VL_TOTAL"), ativos::Vl("IND_PER_SAI", 8), ativos::Vl("ICMS_APROP"),
                               ativos::Vl("SOM_ICMS_OC")});
  const int l = g110.Acrescenta();
  g110.Define(l, "DT_INI", inicio_);
  g110.Define(l, "DT_FIM", fim_);
  g110.Define(l, "SALDO_IN_ICMS", saldo);
  g110.Define(l, "SOM_PARC", somaParc);
  g110.Define(l, "VL_TRIB_EXP", trib.tributadas);
  g110.Define(l, "VL_TOTAL", trib.saidas);
  g110.Define(l, "IND_PER_SAI", indice);
  // Kept as a number until written (rounded once, by the field).
  g110.Define(l, "ICMS_APROP", indice * somaParc);
  g110.Define(l, "SOM_ICMS_OC", somaOC);
  w_.MostraRegistro(QStringLiteral("G110"));
  w_.GravaLinha(g110, l);
  w_.Conta(QStringLiteral("G110"), 1);
}

void AtivosEFD::GeraRegistroG126(const BemCIAP& b, num::Decimal& somaOC) {
  if (!w_.RegistroGerado(QStringLiteral("G126")) || !Janeiro2011()) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("G126"));
  int parcela = 0;
  for (QDate mes = ativos::Mes(b.dtiniref); mes < ativos::Mes(inicio_); mes = mes.addMonths(1)) {
    const QDate fim(mes.year(), mes.month(), mes.daysInMonth());
    const TributadasCIAP trib = Tributadas(mes, fim);
    const num::Decimal indice = ativos::Indice(trib, num::Decimal::Inteiro(1));
    const num::Decimal apropriado = (b.creditoMensal * indice).Trunca(2);
    const int l = t.Acrescenta();
    t.Define(l, "DT_INI", mes);
    t.Define(l, "DT_FIM", fim);
    t.Define(l, "NUM_PARC", static_cast<qint64>(++parcela));
    t.Define(l, "VL_PARC_PASS", b.creditoMensal);
    t.Define(l, "VL_TRIB_OC", trib.tributadas);
    t.Define(l, "VL_TOTAL", trib.saidas);
    t.Define(l, "IND_PER_SAI", indice);
    t.Define(l, "VL_PARC_APROP", apropriado);
    t.Define(l, "CODPROD", QString::number(b.codprod));
    t.Define(l, "CODBEM", b.codbem);
    t.Define(l, "TIPO_MOV", b.tipoMov);
    somaOC += apropriado;
  }
}

void AtivosEFD::GeraRegistroG130(const BemCIAP& b, const QString& tipo, qint64 nunota) {
  using namespace ativos;
  if (!w_.RegistroGerado(QStringLiteral("G130")) || nunota == 0 || (tipo == QLatin1String("SI") && !Janeiro2011()))
    return;
  const QVariantMap n = conv::Linha(
      c_,
      QStringLiteral("SELECT L.ENTSAI, L.ORIGEM, L.EMPPARC, L.CODPARC, L.CODMODDOC, L.SERIENOTA, L.NUMNOTA, L.DTDOC, "
                     "L.CHAVENFE, CAB.TIPMOV, TPO.BASENUMERACAO, TPO.ATUALLIVFIS FROM TGFLIV L JOIN TGFCAB CAB ON "
                     "CAB.NUNOTA = L.NUNOTA LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = "
                     "CAB.DHTIPOPER WHERE L.NUNOTA = :N AND L.ORIGEM IN ('E', 'A') ORDER BY L.SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(nunota)}});
  if (n.isEmpty()) return;
  const QString keyProd = QString::number(b.codprod);
  TabelaRegistro& t = w_.Tabela(QStringLiteral("G130"));
  const int l = t.Acrescenta();
  const QString emitente =
      IndicadorEmitente(Txt(n, "ENTSAI"), Txt(n, "BASENUMERACAO"), Txt(n, "TIPMOV"), Txt(n, "ATUALLIVFIS"));
  t.Define(l, "IND_EMIT", emitente);
  const QString part = CodigoParticipante(Txt(n, "ORIGEM"), Txt(n, "EMPPARC"), Int(n, "CODPARC"));
  t.Define(l, "COD_PART", part);
  if (!part.isEmpty()) w_.IncluiParticipante(Int(n, "CODPARC"));
  t.Define(l, "COD_MOD", CodigoModelo(Int(n, "CODMODDOC")));
  t.Define(l, "SER", Txt(n, "SERIENOTA"));
  t.Define(l, "NUM_DOC", Int(n, "NUMNOTA"));
  t.Define(l, "CHV_NFE_CTE", emitente == QLatin1String("0") ? Txt(n, "CHAVENFE") : QString());
  t.Define(l, "DT_DOC", Dia(n, "DTDOC"));
  t.Define(l, "CODPROD", keyProd);
  t.Define(l, "CODBEM", b.codbem);
  t.Define(l, "TIPO_MOV", tipo);
  const QVariantMap elo = conv::Linha(
      c_, QStringLiteral("SELECT SEQUENCIA FROM TCIIBE WHERE NUNOTA = :N AND CODPROD = :P AND CODBEM = :B"),
      {{QStringLiteral("N"), conv::Int(nunota)}, {QStringLiteral("P"), conv::Int(b.codprod)},
       {QStringLiteral("B"), conv::Txt(b.codbem)}});
  if (elo.isEmpty()) return;
  const QList<QVariantMap> itens = conv::Linhas(
      c_,
      QStringLiteral("SELECT ITE.SEQUENCIA, COALESCE(ITE.SEQUENCIAFISCAL, 0) AS SEQUENCIAFISCAL, ITE.CODPROD, "
                     "PRO.CODVOL FROM TGFITE ITE LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = "
                     ":N AND ITE.SEQUENCIA > 0 ORDER BY COALESCE(ITE.SEQUENCIAFISCAL, 0), ITE.SEQUENCIA"),
      {{QStringLiteral("N"), conv::Int(nunota)}});
  const bool fiscal = !itens.isEmpty() && Int(itens.first(), "SEQUENCIAFISCAL") != 0;
  for (int i = 0; i < itens.size(); ++i) {
    if (Int(itens[i], "SEQUENCIA") != Int(elo, "SEQUENCIA")) continue;
    TabelaRegistro& g140 = w_.Tabela(QStringLiteral("G140"));
    const int k = g140.Acrescenta();
    g140.Define(k, "NUM_ITEM", fiscal ? Int(itens[i], "SEQUENCIAFISCAL") : static_cast<qint64>(i + 1));
    const QString item = CodigoItem(Int(itens[i], "CODPROD"));
    g140.Define(k, "COD_ITEM", item);
    w_.IncluiProduto(Int(itens[i], "CODPROD"), item);
    if (!Txt(itens[i], "CODVOL").isEmpty()) w_.IncluiUnidade(Txt(itens[i], "CODVOL"));
    g140.Define(k, "CODPROD", keyProd);
    g140.Define(k, "CODBEM", b.codbem);
    g140.Define(k, "TIPO_MOV", tipo);
    break;
  }
}

int AtivosEFD::EscreveG125() {
  const TabelaRegistro& g125 = w_.Tabela(QStringLiteral("G125"));
  const int n = g125.Linhas();
  for (int i = 0; i < n; ++i) {
    w_.GravaLinha(g125, i);
    for (const char* r : {"G126", "G130", "G140"}) {
      const TabelaRegistro& f = w_.Tabela(QString::fromLatin1(r));
      int k = 0;
      for (int j = 0; j < f.Linhas(); ++j)
        if (f.TextoDe(j, "CODPROD") == g125.TextoDe(i, "CODPROD") &&
            f.TextoDe(j, "CODBEM") == g125.TextoDe(i, "COD_IND_BEM") &&
            f.TextoDe(j, "TIPO_MOV") == g125.TextoDe(i, "TIPO_MOV")) {
          w_.GravaLinha(f, j);
          ++k;
        }
      w_.Conta(QString::fromLatin1(r), k);
    }
  }
  w_.Conta(QStringLiteral("G125"), n);
  for (const char* r : {"G125", "G126", "G130", "G140"}) w_.Tabela(QString::fromLatin1(r)).Esvazia();
  return n;
}

}  // namespace efd
