#include "fiscal/efd/inventario.h"

#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace efd {

namespace inventario {

Campo Tx(const char* nome, int tamanho = 0) { return Campo{QString::fromLatin1(nome), Forma::Texto, tamanho}; }
Campo Vl(const char* nome, int casas = 2) { return Campo{QString::fromLatin1(nome), Forma::Valor, casas}; }
Campo Dt(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Data}; }
Campo Nr(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Inteiro}; }
Campo Cd(const char* nome, int digitos) { return Campo{QString::fromLatin1(nome), Forma::Codigo, digitos}; }

QString TxH(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toString().trimmed(); }
qint64 IntH(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toLongLong(); }
num::Decimal ValH(const QVariantMap& l, const char* c) { return conv::Quantia4(l.value(QString::fromLatin1(c))); }
QDate DatH(const QVariantMap& l, const char* c) { return conv::DiaDe(l.value(QString::fromLatin1(c))); }
QString Zerado(qint64 v, int digitos) { return QString::number(v).rightJustified(digitos, QLatin1Char('0')); }

int DigitoLinha(qint64 linha) {
  switch (linha) {
    case 2: return 0;
    case 3: return 1;
    case 6: return 2;
    case 7: return 3;
    case 12: return 4;
    default: return -1;
  }
}

}  // namespace inventario

InventarioEFD::InventarioEFD(db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio, const QDate& fim,
                             const QDate& inventario, const QString& ufEmpresa, const QString& efdh010)
    : c_(c), w_(w), codemp_(codemp), inicio_(inicio), fim_(fim), inventario_(inventario), ufEmpresa_(ufEmpresa),
      efdh010_(efdh010.trimmed().toUpper()) {
  CodigoItem = [](qint64 codprod) { return QString::number(codprod); };
  CodigoModelo = [](qint64 mod) { return inventario::Zerado(mod, 2); };
  CodigoParticipante = [](const QString&, const QString&, qint64 codparc) { return inventario::Zerado(codparc, 9); };
  CustoContagem = [this](const QVariantMap& contagem) { return CustoDaContagem(contagem); };
  DefineTabelas();
}

void InventarioEFD::DefineTabelas() {
  using namespace inventario;
  w_.DefineTabela(TabelaRegistro("H010", {Tx("REG"), Tx("COD_ITEM", 60), Tx("UNID", 2), Vl("QTD", 3),
                                          Vl("VL_UNIT", 6), Vl("VL_ITEM"), Nr("IND_PROP"), Tx("COD_PART"),
                                          Tx("TXT_COMPL", 255), Tx("COD_CTA", 60)}));
  w_.DefineTabela(TabelaRegistro("1200", {Tx("REG"), Tx("COD_AJ_APUR", 8), Vl("SLD_CRED"), Vl("CRED_APR"),
                                          Vl("CRED_RECEB"), Vl("CRED_UTIL"), Vl("SLD_CRED_FIM")}));
  w_.DefineTabela(TabelaRegistro("1210", {Tx("REG"), Tx("TIPO_UTIL", 4), Tx("NR_DOC", 30), Vl("VL_CRED_UTIL")}));
  w_.DefineTabela(TabelaRegistro("1600", {Tx("REG"), Tx("COD_PART"), Vl("TOT_CREDITO"), Vl("TOT_DEBITO")}));
}

// ---- block H ----------------------------------------------------------------------

void InventarioEFD::GeraBlocoH() {
  w_.MostraRegistro(QStringLiteral("Bloco H"));
  w_.IniciaBloco(QStringLiteral("H"));
  const bool h005 = w_.RegistroGerado(QStringLiteral("H005"));
  const bool h010 = w_.RegistroGerado(QStringLiteral("H010"));
  if (h005 || h010) AbreRegH010();
  w_.GravaAbertura(QStringLiteral("H001"), inventario_.isValid() && h005);
  if (h005 || h010) {
    GeraRegistroH010();
    if (h005 && inventario_.isValid()) {
      w_.MostraRegistro(QStringLiteral("H005"));
      QString linha = QStringLiteral("|H005|") + inventario_.toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('|') +
                      FormataNumeroGeral(totalInventario_) + QLatin1Char('|');
      if (w_.IndiceVersao() > 4) linha += QStringLiteral("01|");
      w_.GravaLinhaArquivo(linha);
      w_.Conta(QStringLiteral("H005"), 1);
      w_.IncluiTotal9900(QStringLiteral("H005"), 1);
    }
    if (h010) {
      const int n = w_.GravaRegistros(w_.Tabela(QStringLiteral("H010")));
      w_.Conta(QStringLiteral("H010"), n);
      w_.IncluiTotal9900(QStringLiteral("H010"), n);
    }
  }
  w_.FechaBloco(QStringLiteral("H"));
}

void InventarioEFD::AbreRegH010() {
  h010_.clear();
  if (!inventario_.isValid()) return;
  h010_ = conv::Linhas(
      c_,
      QStringLiteral("SELECT CTE.CODPROD, COALESCE(CTE.CODPARC, 0) AS CODPARC, CTE.TIPO, SUM(CTE.QTDEST) AS QTDEST, "
                     "PRO.CODVOL, PRO.COMPLDESC, PRO.CODCTACTB, PRO.CODCTACTB2, PRO.CODCTACTB3, PRO.CODCTACTB4 "
                     "FROM TGFCTE CTE JOIN TGFPRO PRO ON PRO.CODPROD = CTE.CODPROD WHERE CTE.CODEMP = :E AND "
                     "CTE.DTCONTAGEM >= :D AND CTE.DTCONTAGEM < :D1 AND CTE.QTDEST > 0 GROUP BY CTE.CODEMP, "
                     "CTE.CODPROD, COALESCE(CTE.CODPARC, 0), CTE.TIPO, PRO.CODVOL, PRO.COMPLDESC, PRO.CODCTACTB, "
                     "PRO.CODCTACTB2, PRO.CODCTACTB3, PRO.CODCTACTB4 ORDER BY CTE.CODPROD, 2, CTE.TIPO"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("D"), conv::Dia(inventario_)},
       {QStringLiteral("D1"), conv::Dia(inventario_.addDays(1))}});
}

num::Decimal InventarioEFD::CustoDaContagem(const QVariantMap& contagem) const {
  using namespace inventario;
  static const char* const kColunas[] = {"CUSMEDICM", "CUSSEMICM", "CUSGER", "CUSREP"};
  const char* coluna = kColunas[Custo.tipo >= 0 && Custo.tipo <= 3 ? Custo.tipo : 0];
  const qint64 codprod = IntH(contagem, "CODPROD");
  const QDate ate = inventario_.addDays(1);
  const QList<QVariantMap> linhas = conv::Linhas(
      c_,
      QStringLiteral("SELECT CTE.CODLOCAL, CTE.CONTROLE, SUM(CTE.QTDEST) AS QTDEST FROM TGFCTE CTE WHERE CTE.CODEMP = "
                     ":E AND CTE.CODPROD = :P AND COALESCE(CTE.CODPARC, 0) = :PARC AND COALESCE(CTE.TIPO, ' ') = :T AND "
                     "CTE.DTCONTAGEM >= :D AND CTE.DTCONTAGEM < :D1 AND CTE.QTDEST > 0 GROUP BY CTE.CODLOCAL, "
                     "CTE.CONTROLE ORDER BY CTE.CODLOCAL, CTE.CONTROLE"),
      {{QStringLiteral("E"), conv::Int(codemp_)},
       {QStringLiteral("P"), conv::Int(codprod)},
       {QStringLiteral("PARC"), conv::Int(IntH(contagem, "CODPARC"))},
       {QStringLiteral("T"), conv::Txt(TxH(contagem, "TIPO").isEmpty() ? QStringLiteral(" ") : TxH(contagem, "TIPO"))},
       {QStringLiteral("D"), conv::Dia(inventario_)},
       {QStringLiteral("D1"), conv::Dia(ate)}});
  num::Decimal total;
  for (const QVariantMap& l : linhas) {
    // The latest cost up to the inventory date, under the keys the costs
    // are kept by.
    QString sql = QStringLiteral("SELECT ") + QLatin1String(coluna) +
                  QStringLiteral(" AS CUSTO FROM TGFCUS WHERE CODPROD = :P AND DTATUAL < :D1");
    conv::Binds b{{QStringLiteral("P"), conv::Int(codprod)}, {QStringLiteral("D1"), conv::Dia(ate)}};
    if (Custo.porEmpresa) {
      sql += QStringLiteral(" AND CODEMP = :E");
      b.append({QStringLiteral("E"), conv::Int(codemp_)});
    }
    if (Custo.porControle) {
      const QString controle = TxH(l, "CONTROLE");
      sql += QStringLiteral(" AND CONTROLE = :C");
      b.append({QStringLiteral("C"), conv::Txt(controle.isEmpty() ? QStringLiteral(" ") : controle)});
    }
    if (Custo.porLocal) {
      sql += QStringLiteral(" AND CODLOCAL = :L");
      b.append({QStringLiteral("L"), conv::Int(IntH(l, "CODLOCAL"))});
    }
    const QList<QVariantMap> custo = conv::Linhas(c_, sql + QStringLiteral(" ORDER BY DTATUAL DESC"), b);
    if (custo.isEmpty()) continue;
    // The stored cost as it is: the unit cost keeps six places.
    total += conv::Quantia(custo.first().value(QStringLiteral("CUSTO"))) * ValH(l, "QTDEST");
  }
  return total;
}

QString InventarioEFD::ContaContabil(qint64 codctactb) {
  auto it = contas_.constFind(codctactb);
  if (it != contas_.cend()) return *it;
  const QString texto = inventario::TxH(
      conv::Linha(c_, QStringLiteral("SELECT CTACTB FROM TCBPLA WHERE CODCTACTB = :C"),
                  {{QStringLiteral("C"), conv::Int(codctactb)}}),
      "CTACTB");
  contas_.insert(codctactb, texto);
  return texto;
}

void InventarioEFD::GeraRegistroH010() {
  using namespace inventario;
  totalInventario_ = num::Decimal();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("H010"));
  t.Esvazia();
  if (!w_.RegistroGerado(QStringLiteral("H010")) || !inventario_.isValid()) return;
  for (const QVariantMap& r : h010_) {
    const qint64 codprod = IntH(r, "CODPROD");
    const qint64 codparc = IntH(r, "CODPARC");
    const int prop = TxH(r, "TIPO") == QLatin1String("P") ? (codparc != 0 ? 1 : 0) : 2;
    const int l = t.Acrescenta();
    t.Define(l, "IND_PROP", static_cast<qint64>(prop));
    if (prop != 0) {
      t.Define(l, "COD_PART", Zerado(codparc, 9));
      w_.IncluiParticipante(codparc);
    }
    const QString item = CodigoItem(codprod);
    t.Define(l, "COD_ITEM", item);
    w_.IncluiProduto(codprod, item);
    const num::Decimal qtd = ValH(r, "QTDEST");
    const num::Decimal unitario = CustoInventario(CustoContagem(r), qtd);
    const num::Decimal total = (qtd * unitario).Arredonda(2);
    t.Define(l, "VL_UNIT", unitario);
    t.Define(l, "QTD", qtd);
    t.Define(l, "UNID", TxH(r, "CODVOL"));
    if (!TxH(r, "CODVOL").isEmpty()) w_.IncluiUnidade(TxH(r, "CODVOL"));
    t.Define(l, "VL_ITEM", total);
    totalInventario_ += total;
    t.Define(l, "TXT_COMPL", TxH(r, "COMPLDESC"));
    static const char* const kContas[] = {"CODCTACTB", "CODCTACTB2", "CODCTACTB3", "CODCTACTB4"};
    QString conta = efdh010_;
    for (int k = 0; k < 4; ++k)
      if (efdh010_ == QStringLiteral("CONTAPRODUTO%1").arg(k + 1)) conta = ContaContabil(IntH(r, kContas[k]));
    t.Define(l, "COD_CTA", conta);
    w_.MostraRegistro(QStringLiteral("H010"), QString::number(codprod));
  }
}

// ---- block 1 ----------------------------------------------------------------------

QList<QVariantMap> InventarioEFD::Exportacoes() {
  return conv::Linhas(
      c_,
      QStringLiteral(
          "SELECT DISTINCT EXP.TIPODEC, EXP.NRODECLARACAO, EXP.DTDECLARACAO, EXP.NATUREZA, EXP.NRORE, EXP.DTRE, "
          "EXP.NROCONHEC, EXP.DTCONHEC, EXP.TIPOCONHEC, EXP.DTAVERBACAO, L.NUMNOTA, L.DTDOC, L.CODMODDOC, "
          "L.SERIENOTA, L.NUNOTA, PAI.CODPAISFIS FROM TGFEXP EXP JOIN TGFLIV L ON L.NUNOTA = EXP.NUNOTA AND "
          "L.ORIGEM = 'E' AND L.CODEMP = :E LEFT JOIN TGFPAR PAR ON PAR.CODPARC = L.CODPARC LEFT JOIN TSICID CID ON "
          "CID.CODCID = PAR.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF LEFT JOIN TSIPAI PAI ON PAI.CODPAIS = "
          "UFS.CODPAIS WHERE EXP.DTAVERBACAO >= :I AND EXP.DTAVERBACAO <= :F ORDER BY EXP.DTAVERBACAO, "
          "EXP.DTCONHEC, EXP.NRODECLARACAO, L.NUMNOTA"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("I"), conv::Dia(inicio_)},
       {QStringLiteral("F"), conv::Dia(fim_)}});
}

void InventarioEFD::AbreReg1200() {
  reg1200_ = conv::Linhas(
      c_,
      QStringLiteral("SELECT AJA.NUAJA, CASE WHEN AJA.TIPIMPOSTO = 'C' THEN 0 ELSE 1 END AS TIPIMPOSTO, "
                     "AJA.TIPAPURACAO, AJA.SEQUENCIA, AJC.SALDOCREDANT, AJC.CREDAPROPRIADO, AJC.CREDRECEBIDO, "
                     "AJC.CREDUTILIZADO, AJC.SALDOCREDPROX, AJC.SEQUENCIA AS SEQAJC, AJA.TIPAJUSTE FROM TGFAJC AJC "
                     "JOIN TGFAJA AJA ON AJA.NUAJA = AJC.NUAJA WHERE AJA.CODEMP = :E AND AJA.DTREF >= :I AND "
                     "AJA.DTREF <= :F AND AJA.TIPIMPOSTO NOT IN ('I', 'Z') ORDER BY AJA.NUAJA, AJC.SEQUENCIA"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("I"), conv::Dia(inicio_)},
       {QStringLiteral("F"), conv::Dia(fim_)}});
}

void InventarioEFD::AbreReg1600() {
  reg1600_ = conv::Linhas(
      c_,
      QStringLiteral("SELECT TIT.CODPARCTEF, SUM(CASE WHEN TIT.SUBTIPOVENDA = '7' THEN FIN.VLRDESDOB ELSE 0 END) * 1.0 "
                     "AS TOT_CREDITO, SUM(CASE WHEN TIT.SUBTIPOVENDA = '8' THEN FIN.VLRDESDOB ELSE 0 END) * 1.0 AS "
                     "TOT_DEBITO FROM TGFFIN FIN JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT WHERE FIN.CODEMP = "
                     ":E AND FIN.DTNEG >= :I AND FIN.DTNEG < :F AND FIN.ORIGEM = 'E' AND FIN.RECDESP = 1 AND "
                     "FIN.PROVISAO = 'N' AND TIT.SUBTIPOVENDA IN ('7', '8') AND COALESCE(TIT.CODPARCTEF, 0) <> 0 "
                     "GROUP BY TIT.CODPARCTEF ORDER BY TIT.CODPARCTEF"),
      {{QStringLiteral("E"), conv::Int(codemp_)}, {QStringLiteral("I"), conv::Dia(inicio_)},
       {QStringLiteral("F"), conv::Dia(fim_.addDays(1))}});
  QList<QVariantMap> positivos;
  for (const QVariantMap& r : reg1600_)
    if (inventario::ValH(r, "TOT_CREDITO") > num::Decimal() || inventario::ValH(r, "TOT_DEBITO") > num::Decimal())
      positivos << r;
  reg1600_ = positivos;
}

void InventarioEFD::GeraBloco1() {
  w_.MostraRegistro(QStringLiteral("Bloco 1"));
  w_.IniciaBloco(QStringLiteral("1"));
  if (w_.RegistroGerado(QStringLiteral("1200"))) AbreReg1200();
  if (w_.RegistroGerado(QStringLiteral("1600"))) AbreReg1600();
  // From layout 006 on the block always has its 1010.
  w_.GravaAbertura(QStringLiteral("1001"), Exige1010(w_));
  GravaRegistro1010();
  if (w_.RegistroGerado(QStringLiteral("1100"))) GravaRegistro1100();
  if (w_.RegistroGerado(QStringLiteral("1200"))) GravaRegistro1200();
  if (w_.RegistroGerado(QStringLiteral("1600"))) {
    GeraRegistro1600();
    const int n = w_.GravaRegistros(w_.Tabela(QStringLiteral("1600")));
    w_.Conta(QStringLiteral("1600"), n);
  }
  for (const char* r : {"1010", "1100", "1105", "1110", "1200", "1210", "1600"})
    if (w_.Contador(QString::fromLatin1(r)) > 0)
      w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
  w_.FechaBloco(QStringLiteral("1"));
}

void InventarioEFD::GravaRegistro1010() {
  if (!Exige1010(w_)) return;
  const bool exp = w_.RegistroGerado(QStringLiteral("1100")) && !Exportacoes().isEmpty();
  const bool ccrf = w_.RegistroGerado(QStringLiteral("1200")) && !reg1200_.isEmpty();
  const bool cart = w_.RegistroGerado(QStringLiteral("1600")) && !reg1600_.isEmpty();
  efd::GravaRegistro1010(w_, exp, ccrf, cart);
}

void InventarioEFD::GravaRegistro1100() {
  using namespace inventario;
  TabelaRegistro t1100("1100", {Tx("REG"), Nr("IND_DOC"), Tx("NRO_DE", 11), Dt("DT_DE"), Nr("NAT_EXP"),
                                Tx("NRO_RE", 12), Dt("DT_RE"), Tx("CHC_EMB", 18), Dt("DT_CHC"), Dt("DT_AVB"),
                                Cd("TP_CHC", 2), Nr("PAIS")});
  TabelaRegistro t1105("1105", {Tx("REG"), Tx("COD_MOD", 2), Tx("SER", 3), Nr("NUM_DOC"), Tx("CHV_NFE", 44),
                                Dt("DT_DOC"), Tx("COD_ITEM", 60)});
  TabelaRegistro t1110("1110", {Tx("REG"), Tx("COD_PART"), Tx("COD_MOD", 2), Tx("SER", 3), Nr("NUM_DOC"),
                                Dt("DT_DOC"), Tx("CHV_NFE", 44), Nr("NROMEMO"), Tx("QTD"), Tx("UNID", 2)});
  for (const QVariantMap& e : Exportacoes()) {
    const QString natureza = TxH(e, "NATUREZA");
    if (natureza != QLatin1String("1") && natureza != QLatin1String("2"))
      throw Exception(QStringLiteral("Natureza da Exportação deve ser Direta ou Indireta. Nro Declaração: %1")
                          .arg(TxH(e, "NRODECLARACAO")));
    const bool indireta = natureza == QLatin1String("2");
    t1100.Esvazia();
    const int l = t1100.Acrescenta();
    t1100.Define(l, "IND_DOC", IntH(e, "TIPODEC"));
    t1100.Define(l, "NRO_DE", TxH(e, "NRODECLARACAO"));
    t1100.Define(l, "DT_DE", DatH(e, "DTDECLARACAO"));
    t1100.Define(l, "NAT_EXP", static_cast<qint64>(indireta ? 1 : 0));
    t1100.Define(l, "NRO_RE", TxH(e, "NRORE"));
    if (DatH(e, "DTRE").isValid()) t1100.Define(l, "DT_RE", DatH(e, "DTRE"));
    t1100.Define(l, "CHC_EMB", TxH(e, "NROCONHEC"));
    t1100.Define(l, "DT_CHC", DatH(e, "DTCONHEC"));
    t1100.Define(l, "DT_AVB", DatH(e, "DTAVERBACAO"));
    t1100.Define(l, "TP_CHC", IntH(e, "TIPOCONHEC"));
    // Kept as the authority's table reads it: the fiscal code without its last digit.
    const QString pais = TxH(e, "CODPAISFIS");
    t1100.Define(l, "PAIS", pais.left(pais.size() - 1).toLongLong());
    w_.GravaLinha(t1100, l);
    w_.Conta(QStringLiteral("1100"), 1);
    const QList<QVariantMap> itens = conv::Linhas(
        c_,
        QStringLiteral("SELECT DISTINCT L.CODMODDOC, L.SERIENOTA, L.NUMNOTA, L.DTDOC, CAB.CHAVENFE, ITE.CODPROD, "
                       "PRO.CODVOL AS CODVOLPRO FROM TGFLIV L JOIN TGFCAB CAB ON CAB.NUNOTA = L.NUNOTA JOIN TGFITE ITE "
                       "ON ITE.NUNOTA = L.NUNOTA AND ITE.SEQUENCIA > 0 JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                       "WHERE L.NUNOTA = :N AND L.ORIGEM = 'E' ORDER BY ITE.CODPROD"),
        {{QStringLiteral("N"), conv::Int(IntH(e, "NUNOTA"))}});
    for (const QVariantMap& i : itens) {
      t1105.Esvazia();
      const int k = t1105.Acrescenta();
      t1105.Define(k, "COD_MOD", CodigoModelo(IntH(i, "CODMODDOC")));
      t1105.Define(k, "SER", TxH(i, "SERIENOTA"));
      t1105.Define(k, "NUM_DOC", IntH(i, "NUMNOTA"));
      t1105.Define(k, "CHV_NFE", TxH(i, "CHAVENFE"));
      t1105.Define(k, "DT_DOC", DatH(i, "DTDOC"));
      const QString item = CodigoItem(IntH(i, "CODPROD"));
      t1105.Define(k, "COD_ITEM", item);
      w_.IncluiProduto(IntH(i, "CODPROD"), item);
      w_.GravaLinha(t1105, k);
      w_.Conta(QStringLiteral("1105"), 1);
      if (!indireta) continue;
      for (const QVariantMap& s : conv::Linhas(
               c_,
               QStringLiteral("SELECT DISTINCT L.NUMNOTA, L.DTDOC, L.CODMODDOC, L.SERIENOTA, L.CODPARC, L.EMPPARC, "
                              "CAB.CHAVENFE, CAB.DTNEG, VAR.QTDATENDIDA, VAR.NROMEMORANDO FROM TGFVAR VAR JOIN TGFITE "
                              "ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG AND "
                              "ITE.SEQUENCIA > 0 JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG JOIN TGFLIV L ON "
                              "L.NUNOTA = VAR.NUNOTAORIG AND L.ORIGEM = 'E' WHERE VAR.NUNOTA = :N AND ITE.CODPROD = :P "
                              "AND COALESCE(VAR.NROMEMORANDO, 0) <> 0 ORDER BY L.DTDOC"),
               {{QStringLiteral("N"), conv::Int(IntH(e, "NUNOTA"))},
                {QStringLiteral("P"), conv::Int(IntH(i, "CODPROD"))}})) {
        t1110.Esvazia();
        const int m = t1110.Acrescenta();
        t1110.Define(m, "COD_PART", CodigoParticipante(QStringLiteral("E"), TxH(s, "EMPPARC"), IntH(s, "CODPARC")));
        w_.IncluiParticipante(IntH(s, "CODPARC"));
        t1110.Define(m, "COD_MOD", CodigoModelo(IntH(s, "CODMODDOC")));
        t1110.Define(m, "SER", TxH(s, "SERIENOTA"));
        t1110.Define(m, "NUM_DOC", IntH(s, "NUMNOTA"));
        t1110.Define(m, "DT_DOC", DatH(s, "DTNEG"));
        t1110.Define(m, "CHV_NFE", TxH(s, "CHAVENFE"));
        t1110.Define(m, "NROMEMO", IntH(s, "NROMEMORANDO"));
        t1110.Define(m, "QTD", FormataNumeroGeral(ValH(s, "QTDATENDIDA")));
        t1110.Define(m, "UNID", TxH(i, "CODVOLPRO"));
        if (!TxH(i, "CODVOLPRO").isEmpty()) w_.IncluiUnidade(TxH(i, "CODVOLPRO"));
        w_.GravaLinha(t1110, m);
        w_.Conta(QStringLiteral("1110"), 1);
      }
    }
  }
}

void InventarioEFD::GravaRegistro1200() {
  using namespace inventario;
  AbreReg1200();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("1200"));
  TabelaRegistro& u = w_.Tabela(QStringLiteral("1210"));
  for (const QVariantMap& r : reg1200_) {
    const int digito = DigitoLinha(IntH(r, "TIPAPURACAO"));
    if (digito < 0) continue;
    t.Esvazia();
    u.Esvazia();
    const int l = t.Acrescenta();
    t.Define(l, "COD_AJ_APUR", (ufEmpresa_ + QString::number(IntH(r, "TIPIMPOSTO")) + QString::number(digito) +
                                Zerado(IntH(r, "TIPAJUSTE"), 4))
                                   .trimmed());
    t.Define(l, "SLD_CRED", ValH(r, "SALDOCREDANT"));
    t.Define(l, "CRED_APR", ValH(r, "CREDAPROPRIADO"));
    t.Define(l, "CRED_RECEB", ValH(r, "CREDRECEBIDO"));
    t.Define(l, "CRED_UTIL", ValH(r, "CREDUTILIZADO"));
    t.Define(l, "SLD_CRED_FIM", ValH(r, "SALDOCREDPROX"));
    if (w_.RegistroGerado(QStringLiteral("1210")))
      for (const QVariantMap& s : conv::Linhas(
               c_, QStringLiteral("SELECT TIPUTIL, NUMDOC, TOTALCRED FROM TGFAJU WHERE NUAJA = :A AND SEQUENCIA = :S "
                                  "ORDER BY TIPUTIL, NUMDOC"),
               {{QStringLiteral("A"), conv::Int(IntH(r, "NUAJA"))},
                {QStringLiteral("S"), conv::Int(IntH(r, "SEQAJC"))}})) {
        const int k = u.Acrescenta();
        const QString tipo = TxH(s, "TIPUTIL");
        bool numero = false;
        const qint64 n = tipo.toLongLong(&numero);
        u.Define(k, "TIPO_UTIL", (ufEmpresa_ + (numero ? Zerado(n, 2) : tipo.rightJustified(2, QLatin1Char('0'))))
                                     .trimmed());
        u.Define(k, "NR_DOC", TxH(s, "NUMDOC"));
        u.Define(k, "VL_CRED_UTIL", ValH(s, "TOTALCRED"));
      }
    w_.GravaLinha(t, l);
    w_.Conta(QStringLiteral("1200"), 1);
    const int n = w_.GravaRegistros(u);
    w_.Conta(QStringLiteral("1210"), n);
  }
  t.Esvazia();
  u.Esvazia();
}

void InventarioEFD::GeraRegistro1600() {
  TabelaRegistro& t = w_.Tabela(QStringLiteral("1600"));
  t.Esvazia();
  for (const QVariantMap& r : reg1600_) {
    const int l = t.Acrescenta();
    const qint64 parc = inventario::IntH(r, "CODPARCTEF");
    t.Define(l, "COD_PART", inventario::Zerado(parc, 9));
    w_.IncluiParticipante(parc);
    t.Define(l, "TOT_CREDITO", inventario::ValH(r, "TOT_CREDITO"));
    t.Define(l, "TOT_DEBITO", inventario::ValH(r, "TOT_DEBITO"));
  }
}

}  // namespace efd
