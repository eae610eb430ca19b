#include "fiscal/efd/apuracao.h"

#include <QMap>
#include <QSet>
#include <algorithm>

#include "base/conversoes.h"
#include "fiscal/efd/DmLIV.h"
#include "fiscal/efd/documentos.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace efd {

namespace apuracao {

using num::Decimal;

Campo T(const char* nome, int tamanho = 0) { return Campo{QString::fromLatin1(nome), Forma::Texto, tamanho}; }
Campo V(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Valor, 2}; }
Campo D(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Data}; }
Campo I(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Inteiro}; }
Campo C(const char* nome, int digitos) { return Campo{QString::fromLatin1(nome), Forma::Codigo, digitos}; }
Campo Oculto(const char* nome) { return Campo{QString::fromLatin1(nome), Forma::Inteiro, 0, false}; }

QString Tx(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toString().trimmed(); }
qint64 In(const QVariantMap& l, const char* c) { return l.value(QString::fromLatin1(c)).toLongLong(); }
Decimal Vl(const QVariantMap& l, const char* c) { return conv::Quantia4(l.value(QString::fromLatin1(c))); }
QString Zeros(qint64 v, int digitos) { return QString::number(v).rightJustified(digitos, QLatin1Char('0')); }

// The digit of an adjustment's line (-1: a line that takes no adjustment).
int DigitoDaLinha(int linha) {
  switch (linha) {
    case 2: return 0;
    case 3: return 1;
    case 6: return 2;
    case 7: return 3;
    case 12: return 4;
    default: return -1;
  }
}

Decimal NaoNegativo(Decimal v) { return v < Decimal() ? Decimal() : v; }

}  // namespace apuracao


QVector<Subperiodo> Subperiodos(const QString& frequencia, const QDate& inicio, const QDate& fim, bool ipi) {
  using namespace apuracao;
  const QString f = frequencia.trimmed().toUpper();
  QVector<int> inicios;
  if (f == QLatin1String("M"))
    return {Subperiodo{inicio, fim}};
  else if (f == QLatin1String("Q") && !ipi)
    inicios = {1, 16};
  else if (f == QLatin1String("D"))
    inicios = {1, 11, 21};
  else
    throw Exception(ipi ? QStringLiteral("A empresa deve estar configurada com \"Freqüência do saldo livro IPI\" "
                                         "decendial ou mensal.")
                        : QStringLiteral("A empresa deve estar configurada com \"Freqüência do saldo livro ICMS\" "
                                         "decendial, quinzenal ou mensal."));
  QVector<Subperiodo> partes;
  const int ultimo = inicio.daysInMonth();
  for (int i = 0; i < inicios.size(); ++i) {
    const QDate de(inicio.year(), inicio.month(), inicios[i]);
    const QDate ate(inicio.year(), inicio.month(), i + 1 < inicios.size() ? inicios[i + 1] - 1 : ultimo);
    if (ate < inicio || de > fim) continue;
    partes.append(Subperiodo{std::max(de, inicio), std::min(ate, fim)});
  }
  return partes;
}

ParametrosApuracao CarregaParametrosApuracao(db::Connection& c, int codemp, const QDate& inicio, const QDate& fim,
                                             const QString& uf) {
  using namespace apuracao;
  ParametrosApuracao p;
  p.codemp = codemp;
  p.inicio = inicio;
  p.fim = fim;
  p.uf = uf;
  const QVariantMap l = conv::Linha(
      c,
      QStringLiteral("SELECT UFS.UF, GEMP.SALDOLIVQUINZ, GEMP.SALDOLIVQUINZIPI FROM TSIEMP EMP "
                     "JOIN TGFEMP GEMP ON GEMP.CODEMP = EMP.CODEMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
                     "LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE EMP.CODEMP = :E"),
      {{QStringLiteral("E"), conv::Int(codemp)}});
  p.ufEmpresa = Tx(l, "UF");
  p.saldoLivQuinz = Tx(l, "SALDOLIVQUINZ");
  p.saldoLivQuinzIPI = Tx(l, "SALDOLIVQUINZIPI");
  return p;
}

ApuracaoEFD::ApuracaoEFD(TdmLIV& liv, db::Connection& c, EscritorEFD& w, ParametrosApuracao p,
                         TotaisDoPeriodo totaisC197)
    : liv_(liv), c_(c), w_(w), p_(std::move(p)), c197_(std::move(totaisC197)) {
  using namespace apuracao;
  CodigoItem = [](qint64 codprod) { return QString::number(codprod); };
  DefineTabelas();
}

bool ApuracaoEFD::Gerado(const char* reg) const { return w_.RegistroGerado(QString::fromLatin1(reg)); }

void ApuracaoEFD::DefineTabelas() {
  using namespace apuracao;
  const QVector<Campo> docs{T("REG"), T("COD_PART"), T("COD_MOD", 2), T("SER", 3), T("SUB", 3), I("NUM_DOC"),
                            D("DT_DOC"), T("COD_ITEM", 60), V("VL_AJ_ITEM"), Oculto("NUAJA")};
  const QVector<Campo> obrig{T("REG"), C("COD_OR", 3), V("VL_OR"), D("DT_VCTO"), T("COD_REC"), T("NUM_PROC"),
                             T("IND_PROC"), T("PROC", 255), T("TXT_COMPL", 255), T("MES_REF", 6)};
  const QVector<Campo> proc{T("REG"), T("NUM_DA"), T("NUM_PROC"), T("IND_PROC", 1), T("PROC", 250),
                            T("TXT_COMPL", 255), Oculto("NUAJA")};
  w_.DefineTabela(TabelaRegistro("E100", {T("REG"), D("DT_INI"), D("DT_FIN")}));
  w_.DefineTabela(TabelaRegistro(
      "E110", {T("REG"), V("VL_TOT_DEBITOS"), V("VL_AJ_DEBITOS"), V("VL_TOT_AJ_DEBITOS"), V("VL_ESTORNOS_CRED"),
               V("VL_TOT_CREDITOS"), V("VL_AJ_CREDITOS"), V("VL_TOT_AJ_CREDITOS"), V("VL_ESTORNOS_DEB"),
               V("VL_SLD_CREDOR_ANT"), V("VL_SLD_APURADO"), V("VL_TOT_DED"), V("VL_ICMS_RECOLHER"),
               V("VL_SLD_CREDOR_TRANSPORTAR"), V("DEB_ESP")}));
  w_.DefineTabela(TabelaRegistro("E111", {T("REG"), T("COD_AJ_APUR", 8), T("DESCR_COMPL_AJ", 255), V("VL_AJ_APUR"),
                                          Oculto("NUAJA")}));
  w_.DefineTabela(TabelaRegistro("E112", proc));
  w_.DefineTabela(TabelaRegistro("E113", docs));
  w_.DefineTabela(TabelaRegistro("E115", {T("REG"), T("COD_INF_ADIC", 8), V("VL_INF_ADIC"), T("DESCR_COMPL_AJ", 255)}));
  QVector<Campo> e116 = obrig;
  if (w_.IndiceVersao() < 3) e116.removeLast();
  w_.DefineTabela(TabelaRegistro("E116", e116));
  w_.DefineTabela(TabelaRegistro("E200", {T("REG"), T("UF", 2), D("DT_INI"), D("DT_FIN")}));
  w_.DefineTabela(TabelaRegistro(
      "E210", {T("REG"), T("IND_MOV_ST", 1), V("VL_SLD_CRED_ANT_ST"), V("VL_DEVOL_ST"), V("VL_RESSARC_ST"),
               V("VL_OUT_CRED_ST"), V("VL_AJ_CREDITOS_ST"), V("VL_RETENCAO_ST"), V("VL_OUT_DEB_ST"),
               V("VL_AJ_DEBITOS_ST"), V("VL_SLD_DEV_ANT_ST"), V("VL_DEDUCOES_ST"), V("VL_ICMS_RECOL_ST"),
               V("VL_SLD_CRED_ST_TRANSPORTAR"), V("DEB_ESP_ST")}));
  w_.DefineTabela(TabelaRegistro("E220", {T("REG"), T("COD_AJ_APUR", 8), T("DESCR_COMPL_AJ", 40), V("VL_AJ_APUR"),
                                          Oculto("NUAJA")}));
  QVector<Campo> e230 = proc;
  e230[0] = T("REG");
  w_.DefineTabela(TabelaRegistro("E230", e230));
  QVector<Campo> e240 = docs;
  w_.DefineTabela(TabelaRegistro("E240", e240));
  QVector<Campo> e250 = obrig;
  if (w_.IndiceVersao() < 3) e250.removeLast();
  w_.DefineTabela(TabelaRegistro("E250", e250));
  w_.DefineTabela(TabelaRegistro("E500", {T("REG"), T("IND_APUR", 1), D("DT_INI"), D("DT_FIN")}));
  w_.DefineTabela(TabelaRegistro("E510", {T("REG"), C("CFOP", 4), T("CST_IPI", 2), V("VL_CONT_IPI"), V("VL_BC_IPI"),
                                          V("VL_IPI")}));
  w_.DefineTabela(TabelaRegistro("E520", {T("REG"), V("VL_SD_ANT_IPI"), V("VL_DEB_IPI"), V("VL_CRED_IPI"),
                                          V("VL_OD_IPI"), V("VL_OC_IPI"), V("VL_SC_IPI"), V("VL_SD_IPI")}));
  w_.DefineTabela(TabelaRegistro("E530", {T("REG"), T("IND_AJ", 1), V("VL_AJ"), C("COD_AJ", 3), T("IND_DOC", 1),
                                          T("NUM_DOC", 30), T("DESCR_AJ", 250)}));
}

void ApuracaoEFD::GeraBlocoE() {
  using namespace apuracao;
  w_.MostraRegistro(QStringLiteral("Bloco E"));
  w_.IniciaBloco(QStringLiteral("E"));
  w_.GravaAbertura(QStringLiteral("E001"), Gerado("E100") || Gerado("E200") || Gerado("E500"));
  GravaRegistroE100();
  GravaRegistroE200();
  GravaRegistroE500();
  ConfereComDocumentos();
  w_.FechaBloco(QStringLiteral("E"));
}

void ApuracaoEFD::ConfereComDocumentos() {
  // The own ICMS of E110 is what the clerk typed in the assessment's
  // adjustments; ST and IPI come from the books. Each total that is not
  // what the month's documents carry is listed with both amounts.
  using namespace apuracao;
  const EscritorEFD::TotaisDocumentos& d = w_.Documentos();
  auto confere = [&](const char* reg, const char* campo, const Decimal& escrito, const Decimal& documentos,
                     const char* origem) {
    if (escrito == documentos) return;
    w_.GravaErro(0, 0, QString(), QString::fromLatin1(reg),
                 QStringLiteral("%1 do %2 (%3) difere do total dos documentos do período (%4: %5).")
                     .arg(QLatin1String(campo), QLatin1String(reg), FormataValor(escrito, 2),
                          FormataValor(documentos, 2), QString::fromUtf8(origem)));
  };
  if (escrito_.e110) {
    confere("E110", "VL_TOT_DEBITOS", escrito_.debitos, d.icmsSaidas,
            "ICMS das saídas em C190, C390, C490, C590, D190 e D590");
    confere("E110", "VL_TOT_CREDITOS", escrito_.creditos, d.icmsEntradas,
            "ICMS das entradas em C190, C590, D190 e D590");
  }
  if (escrito_.e210)
    confere("E210", "VL_RETENCAO_ST", escrito_.retencaoST, d.stSaidas, "ICMS ST das saídas em C190 e C590");
  if (escrito_.e520) {
    confere("E520", "VL_DEB_IPI", escrito_.debitosIPI, d.ipiSaidas, "IPI das saídas em C190");
    confere("E520", "VL_CRED_IPI", escrito_.creditosIPI, d.ipiEntradas, "IPI das entradas em C190");
  }
}

QString ApuracaoEFD::FiltroUF(const QString& alias) const {
  using namespace apuracao;
  if (p_.uf.trimmed().isEmpty() || p_.uf == QLatin1String(" TODAS")) return QString();
  return QStringLiteral(" AND ((%1.ENTSAI = 'E' AND %1.UFORIGEM = :UF) OR (%1.ENTSAI <> 'E' AND %1.UFDESTINO = :UF))")
      .arg(alias);
}

// ---- E100 -------------------------------------------------------------------------

void ApuracaoEFD::GravaRegistroE100() {
  using namespace apuracao;
  if (!Gerado("E100")) return;
  for (const Subperiodo& s : Subperiodos(p_.saldoLivQuinz, p_.inicio, p_.fim, false)) {
    IncluiRegistroE100(true, s.inicio, s.fim);
    w_.Conta(QStringLiteral("E100"), w_.EscreveE100());
  }
  for (const char* r : {"E100", "E110", "E111", "E112", "E113", "E115", "E116"})
    w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
}

void ApuracaoEFD::IncluiRegistroE100(bool comE110, const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  w_.MostraRegistro(QStringLiteral("E100"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E100"));
  const int l = t.Acrescenta();
  t.Define(l, "DT_INI", inicio);
  t.Define(l, "DT_FIN", fim);
  if (comE110) GeraRegistroE110(inicio, fim);
}

void ApuracaoEFD::GeraRegistroE110(const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  if (!Gerado("E110")) return;
  w_.MostraRegistro(QStringLiteral("E110"));
  const Seis aj = GeraRegistroE111(inicio, fim);
  const TotaisAjuste doc = c197_ ? c197_(inicio, fim) : TotaisAjuste{};
  const int e = p_.codemp;
  const QString c = QStringLiteral("C");
  const Decimal debitos = liv_.ValorAjusteApuracao(e, 1, c, inicio);
  const Decimal creditos = liv_.ValorAjusteApuracao(e, 5, c, inicio);
  const Decimal anterior = liv_.ValorAjusteApuracao(e, 9, c, inicio);
  const Decimal transportar = liv_.ValorAjusteApuracao(e, 14, c, inicio);
  const Decimal apurado = NaoNegativo(debitos + doc[1] + aj[0] + aj[1] - creditos - doc[0] - aj[2] - aj[3] - anterior);
  const Decimal deducoes = aj[4] + doc[2];
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E110"));
  const int l = t.Acrescenta();
  escrito_.e110 = true;
  escrito_.debitos += debitos;
  escrito_.creditos += creditos;
  t.Define(l, "VL_TOT_DEBITOS", debitos);
  t.Define(l, "VL_AJ_DEBITOS", doc[1]);
  t.Define(l, "VL_TOT_AJ_DEBITOS", aj[0]);
  t.Define(l, "VL_ESTORNOS_CRED", aj[1]);
  t.Define(l, "VL_TOT_CREDITOS", creditos);
  t.Define(l, "VL_AJ_CREDITOS", doc[0]);
  t.Define(l, "VL_TOT_AJ_CREDITOS", aj[2]);
  t.Define(l, "VL_ESTORNOS_DEB", aj[3]);
  t.Define(l, "VL_SLD_CREDOR_ANT", anterior);
  t.Define(l, "VL_SLD_APURADO", apurado);
  t.Define(l, "VL_TOT_DED", deducoes);
  t.Define(l, "VL_ICMS_RECOLHER", NaoNegativo(apurado - deducoes));
  t.Define(l, "VL_SLD_CREDOR_TRANSPORTAR", transportar);
  t.Define(l, "DEB_ESP", doc[3] + aj[5]);
  // The stored balance carried over is written; a computed one that
  // disagrees is listed for the clerk.
  const Decimal calculado =
      NaoNegativo(creditos + doc[0] + aj[2] + aj[3] + anterior - debitos - doc[1] - aj[0] - aj[1]);
  if (calculado != transportar)
    w_.GravaErro(0, 0, QString(), QStringLiteral("E110"),
                 QStringLiteral("Saldo credor a transportar gravado (%1) difere do calculado (%2) no período %3 a %4.")
                     .arg(FormataValor(transportar, 2), FormataValor(calculado, 2),
                          inicio.toString(QStringLiteral("dd/MM/yyyy")), fim.toString(QStringLiteral("dd/MM/yyyy"))));
  GeraRegistroE115(inicio);
  if (Gerado("E116")) GeraObrigacoes(QStringLiteral("E116"), QStringLiteral("C"), -1, inicio);
}

ApuracaoEFD::Seis ApuracaoEFD::GeraRegistroE111(const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  if (!Gerado("E111")) return {};
  Seis totais = AjustesDoMes(QStringLiteral("C"), 0, inicio, QStringLiteral("E111"), QStringLiteral("E112"),
                             QStringLiteral("E113"), QStringLiteral("0"));
  // The automatic adjustments by operation code.
  const QString sql = QStringLiteral(
      "SELECT L.CODCFO, TAA.CODIGO, TAA.PERC, SUM(L.VLRICMS) AS VLRICMS, SUM(L.BASEICMS) AS BASEICMS "
      "FROM TGFLIV L JOIN TGFTAA TAA ON TAA.CODEMP = L.CODEMP AND TAA.CODCFO = L.CODCFO AND TAA.CODIGO <> 0 "
      "WHERE L.CODEMP = :E AND ((L.ENTSAI = 'E' AND L.DHMOV >= :I1 AND L.DHMOV < :F1) OR "
      "(L.ENTSAI <> 'E' AND L.DTDOC >= :I2 AND L.DTDOC < :F2))") +
                      FiltroUF(QStringLiteral("L")) + QStringLiteral(" GROUP BY L.CODCFO, TAA.CODIGO, TAA.PERC "
                                                                     "ORDER BY L.CODCFO, TAA.CODIGO, TAA.PERC");
  conv::Binds b{{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("I1"), conv::Dia(inicio)},
                {QStringLiteral("F1"), conv::Dia(fim.addDays(1))}, {QStringLiteral("I2"), conv::Dia(inicio)},
                {QStringLiteral("F2"), conv::Dia(fim.addDays(1))}};
  if (!FiltroUF(QStringLiteral("L")).isEmpty()) b.append({QStringLiteral("UF"), conv::Txt(p_.uf)});
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E111"));
  QVariantMap taa;
  qint64 cfoLido = -1, codLido = -1;
  for (const QVariantMap& g : conv::Linhas(c_, sql, b)) {
    const int digito = DigitoDaLinha(static_cast<int>(In(g, "CODIGO")));
    if (digito < 0) continue;
    const Decimal perc = Vl(g, "PERC");
    const Decimal valor = perc == Decimal() ? Vl(g, "VLRICMS")
                                            : (Vl(g, "BASEICMS") * perc / Decimal::Inteiro(100)).Arredonda(2);
    if (In(g, "CODCFO") != cfoLido || In(g, "CODIGO") != codLido) {
      cfoLido = In(g, "CODCFO");
      codLido = In(g, "CODIGO");
      taa = conv::Linha(c_, QStringLiteral("SELECT TEXTO, TIPAJUSTE FROM TGFTAA WHERE CODEMP = :E AND CODCFO = :C "
                                           "AND CODIGO = :K"),
                        {{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("C"), conv::Int(cfoLido)},
                         {QStringLiteral("K"), conv::Int(codLido)}});
    }
    totais[digito] += valor;
    const int l = t.Acrescenta();
    t.Define(l, "COD_AJ_APUR", p_.ufEmpresa + QStringLiteral("0") + QString::number(digito) + Zeros(In(taa, "TIPAJUSTE"), 4));
    t.Define(l, "DESCR_COMPL_AJ", RemoveQuebrasLinha(Tx(taa, "TEXTO")));
    t.Define(l, "VL_AJ_APUR", valor);
  }
  // In the order of the codes.
  QVector<int> ordem(t.Linhas());
  for (int i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](int a, int b) { return t.TextoDe(a, "COD_AJ_APUR") < t.TextoDe(b, "COD_AJ_APUR"); });
  t.Reordena(ordem);
  return totais;
}

ApuracaoEFD::Seis ApuracaoEFD::AjustesDoMes(const QString& imposto, int coduf, const QDate& inicio, const QString& reg,
                                            const QString& regProc, const QString& regDoc, const QString& indicador) {
  using namespace apuracao;
  Seis totais{};
  TabelaRegistro& t = w_.Tabela(reg);
  const QList<QVariantMap> ajustes = conv::Linhas(
      c_,
      QStringLiteral("SELECT AJA.*, OBS.OBSERVACAO AS TEXTOOBS FROM TGFAJA AJA JOIN TGFOBS OBS ON "
                     "OBS.CODOBSPADRAO = AJA.CODOBSPADRAO WHERE AJA.CODEMP = :E AND AJA.DTREF = :D AND AJA.CODUF = :U "
                     "AND AJA.TIPIMPOSTO = :T AND AJA.TIPAPURACAO IN (2, 3, 6, 7, 12) ORDER BY AJA.NUAJA"),
      {{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("D"), conv::Dia(inicio)},
       {QStringLiteral("U"), conv::Int(coduf)}, {QStringLiteral("T"), conv::Txt(imposto)}});
  for (const QVariantMap& a : ajustes) {
    const qint64 nuaja = In(a, "NUAJA");
    const Decimal valor = GeraDocumentos(regDoc, nuaja);
    const int digito = Tx(a, "DEBESP") == QLatin1String("S") ? 5 : DigitoDaLinha(static_cast<int>(In(a, "TIPAPURACAO")));
    totais[digito] += valor;
    const int l = t.Acrescenta();
    t.Define(l, "COD_AJ_APUR", p_.ufEmpresa + indicador + QString::number(digito) + Zeros(In(a, "TIPAJUSTE"), 4));
    const QString obs = In(a, "CODOBSPADRAO") != 0 ? Tx(a, "TEXTOOBS") : QString();
    t.Define(l, "DESCR_COMPL_AJ", RemoveQuebrasLinha((obs + QLatin1Char(' ') + Tx(a, "OBSERVACAO")).trimmed()));
    t.Define(l, "VL_AJ_APUR", valor);
    t.Define(l, "NUAJA", nuaja);
    GeraProcesso(regProc, a);
  }
  return totais;
}

void ApuracaoEFD::GeraProcesso(const QString& reg, const QVariantMap& a) {
  using namespace apuracao;
  if (!w_.RegistroGerado(reg)) return;
  const bool semOrigem = conv::Nulo(a.value(QStringLiteral("ORIGPROCESSO")));
  if (Tx(a, "NUMDA").isEmpty() && Tx(a, "NUMPROCESSO").isEmpty() && Tx(a, "DESCRPROCESSO").isEmpty() && semOrigem)
    return;
  TabelaRegistro& t = w_.Tabela(reg);
  const int l = t.Acrescenta();
  t.Define(l, "NUM_DA", Tx(a, "NUMDA"));
  t.Define(l, "NUM_PROC", Tx(a, "NUMPROCESSO"));
  t.Define(l, "IND_PROC", semOrigem ? QString() : QString::number(In(a, "ORIGPROCESSO")));
  t.Define(l, "PROC", Tx(a, "DESCRPROCESSO"));
  t.Define(l, "TXT_COMPL", In(a, "CODOBSPADRAO") != 0 ? Tx(a, "TEXTOOBS") : QString());
  t.Define(l, "NUAJA", In(a, "NUAJA"));
}

num::Decimal ApuracaoEFD::GeraDocumentos(const QString& reg, qint64 nuaja) {
  using namespace apuracao;
  const QList<QVariantMap> grupos = conv::Linhas(
      c_,
      QStringLiteral("SELECT AJN.CODPARC, AJN.CODMODDOC, AJN.SERIENOTA, AJN.NUMDOC, AJN.DTDOC, "
                     "COALESCE(ITE.CODPROD, 0) AS CODPROD, SUM(AJN.VLRAJUSTE) AS VLRAJUSTE FROM TGFAJN AJN "
                     "LEFT JOIN TGFITE ITE ON ITE.NUNOTA = AJN.NUNOTA AND ITE.SEQUENCIA = AJN.SEQUENCIA "
                     "WHERE AJN.NUAJA = :A GROUP BY AJN.CODPARC, AJN.CODMODDOC, AJN.SERIENOTA, AJN.NUMDOC, AJN.DTDOC, "
                     "COALESCE(ITE.CODPROD, 0) HAVING SUM(AJN.VLRAJUSTE) <> 0 "
                     "ORDER BY AJN.NUMDOC, AJN.CODPARC, AJN.SERIENOTA, 6"),
      {{QStringLiteral("A"), conv::Int(nuaja)}});
  Decimal total;
  const bool gera = w_.RegistroGerado(reg);
  for (const QVariantMap& g : grupos) {
    const Decimal valor = Vl(g, "VLRAJUSTE");
    total += valor;
    if (!gera || In(g, "NUMDOC") == 0) continue;
    TabelaRegistro& t = w_.Tabela(reg);
    const int l = t.Acrescenta();
    t.Define(l, "COD_PART", Zeros(In(g, "CODPARC"), 9));
    w_.IncluiParticipante(In(g, "CODPARC"));
    const qint64 mod = In(g, "CODMODDOC");
    t.Define(l, "COD_MOD", CodigoModelo ? CodigoModelo(mod) : Zeros(mod, 2));
    t.Define(l, "SER", Tx(g, "SERIENOTA"));
    t.Define(l, "SUB", QString());
    t.Define(l, "NUM_DOC", In(g, "NUMDOC"));
    t.Define(l, "DT_DOC", conv::DiaDe(g.value(QStringLiteral("DTDOC"))));
    const qint64 codprod = In(g, "CODPROD");
    QString item;
    if (codprod != 0) {
      item = CodigoItem(codprod);
      w_.IncluiProduto(codprod, item);
      const QVariantMap pro = conv::Linha(c_, QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :P"),
                                          {{QStringLiteral("P"), conv::Int(codprod)}});
      if (!Tx(pro, "CODVOL").isEmpty()) w_.IncluiUnidade(Tx(pro, "CODVOL"));
    }
    t.Define(l, "COD_ITEM", item);
    t.Define(l, "VL_AJ_ITEM", valor);
    t.Define(l, "NUAJA", nuaja);
  }
  return total;
}

void ApuracaoEFD::GeraRegistroE115(const QDate& inicio) {
  using namespace apuracao;
  if (!Gerado("E115")) return;
  // Written once, in the sub-period whose start is the row's date.
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E115"));
  for (const QVariantMap& r : conv::Linhas(
           c_, QStringLiteral("SELECT CODIGO, VALOR, DESCRIAA FROM TGFIAA WHERE CODEMP = :E AND DTREF = :D AND "
                              "VALOR >= 0 ORDER BY CODIGO"),
           {{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("D"), conv::Dia(inicio)}})) {
    const int l = t.Acrescenta();
    t.Define(l, "COD_INF_ADIC", Tx(r, "CODIGO"));
    t.Define(l, "VL_INF_ADIC", Vl(r, "VALOR"));
    t.Define(l, "DESCR_COMPL_AJ", Tx(r, "DESCRIAA"));
  }
}

void ApuracaoEFD::GeraObrigacoes(const QString& reg, const QString& tipo, int coduf, const QDate& inicio) {
  using namespace apuracao;
  // Written once, in the sub-period whose start is the row's date.
  QString sql = QStringLiteral(
      "SELECT * FROM TGFOIR WHERE CODEMP = :E AND DTREF = :D AND TIPAPURACAO = :T AND VALOR <> 0");
  conv::Binds b{{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("D"), conv::Dia(inicio)},
                {QStringLiteral("T"), conv::Txt(tipo)}};
  if (coduf >= 0) {
    sql += QStringLiteral(" AND CODUF = :U");
    b.append({QStringLiteral("U"), conv::Int(coduf)});
  }
  sql += QStringLiteral(" ORDER BY CODUF, SEQUENCIA");
  TabelaRegistro& t = w_.Tabela(reg);
  const bool st = reg == QLatin1String("E250");
  for (const QVariantMap& r : conv::Linhas(c_, sql, b)) {
    const int l = t.Acrescenta();
    t.Define(l, "COD_OR", In(r, "CODOBR"));
    t.Define(l, "VL_OR", Vl(r, "VALOR"));
    t.Define(l, "DT_VCTO", conv::DiaDe(r.value(QStringLiteral("DTVCTO"))));
    t.Define(l, "COD_REC", Tx(r, "CODREC"));
    const bool comProcesso = !Tx(r, "NUMPROCESSO").isEmpty();
    const QString ind = conv::Nulo(r.value(QStringLiteral("ORIGPROCESSO"))) ? QString() : QString::number(In(r, "ORIGPROCESSO"));
    t.Define(l, "NUM_PROC", comProcesso || st ? Tx(r, "NUMPROCESSO") : QString());
    t.Define(l, "IND_PROC", comProcesso ? ind : QString());
    t.Define(l, "PROC", comProcesso || st ? Tx(r, "DESCRPROCESSO") : QString());
    t.Define(l, "TXT_COMPL", Tx(r, "DESCRCOMPL"));
    if (t.TemCampo(QStringLiteral("MES_REF")))
      t.Define(l, "MES_REF", conv::DiaDe(r.value(QStringLiteral("DTREF"))).toString(QStringLiteral("MMyyyy")));
  }
}

// ---- E200 -------------------------------------------------------------------------

num::Decimal ApuracaoEFD::SomaST(const QString& uf, const QDate& inicio, const QDate& fim,
                            const std::function<bool(int)>& cfop) const {
  using namespace apuracao;
  using namespace apuracao;
  Decimal soma;
  for (const EscritorEFD::ICMSSTUF& s : w_.ICMSSTPorUF())
    if (s.uf == uf && s.data >= inicio && s.data <= fim && cfop(s.codcfo)) soma += s.valor;
  return soma;
}
num::Decimal ApuracaoEFD::SomaSTDevolucao(const QString& uf, const QDate& inicio, const QDate& fim) const {
  using namespace apuracao;
  return SomaST(uf, inicio, fim, [](int c) { return CFOPDevolucaoST(c); });
}
num::Decimal ApuracaoEFD::SomaSTRessarcimento(const QString& uf, const QDate& inicio, const QDate& fim) const {
  using namespace apuracao;
  return SomaST(uf, inicio, fim, [](int c) { return c == 1603 || c == 2603; });
}
num::Decimal ApuracaoEFD::SomaSTOutrosCreditos(const QString& uf, const QDate& inicio, const QDate& fim) const {
  using namespace apuracao;
  return SomaST(uf, inicio, fim, [](int c) { return c >= 1000 && c <= 2999 && !CFOPDevolucaoST(c); });
}
num::Decimal ApuracaoEFD::SomaSTRetencao(const QString& uf, const QDate& inicio, const QDate& fim) const {
  using namespace apuracao;
  return SomaST(uf, inicio, fim, [](int c) { return c >= 5000 && c <= 6999; });
}

void ApuracaoEFD::GravaRegistroE200() {
  using namespace apuracao;
  if (!Gerado("E200")) return;
  QStringList ufs;
  auto lista = [&](QStringList novos) {
    novos.sort();
    for (const QString& u : novos)
      if (!u.isEmpty() && !ufs.contains(u)) ufs << u;
  };
  QStringList st;
  for (const EscritorEFD::ICMSSTUF& s : w_.ICMSSTPorUF()) st << s.uf;
  lista(st);
  QStringList inscricoes;
  for (const QVariantMap& r : conv::Linhas(
           c_, QStringLiteral("SELECT UFS.UF FROM TSIIUF IUF JOIN TSIUFS UFS ON UFS.CODUF = IUF.CODUF WHERE "
                              "IUF.CODEMP = :E"),
           {{QStringLiteral("E"), conv::Int(p_.codemp)}}))
    inscricoes << Tx(r, "UF");
  lista(inscricoes);
  lista({p_.ufEmpresa});
  const QVector<Subperiodo> partes = Subperiodos(p_.saldoLivQuinz, p_.inicio, p_.fim, false);
  for (const QString& uf : ufs) {
    const QVariantMap r = conv::Linha(c_, QStringLiteral("SELECT CODUF FROM TSIUFS WHERE UF = :U"),
                                      {{QStringLiteral("U"), conv::Txt(uf)}});
    if (r.isEmpty()) continue;
    for (const Subperiodo& s : partes) {
      IncluiRegistroE200(uf, static_cast<int>(In(r, "CODUF")), s.inicio, s.fim);
      w_.Conta(QStringLiteral("E200"), w_.EscreveE200());
    }
  }
  for (const char* r : {"E200", "E210", "E220", "E230", "E240", "E250"})
    w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
}

void ApuracaoEFD::IncluiRegistroE200(const QString& uf, int coduf, const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  w_.MostraRegistro(QStringLiteral("E200"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E200"));
  const int l = t.Acrescenta();
  t.Define(l, "UF", uf);
  t.Define(l, "DT_INI", inicio);
  t.Define(l, "DT_FIN", fim);
  GeraRegistroE210(uf, coduf, inicio, fim);
}

void ApuracaoEFD::GeraRegistroE210(const QString& uf, int coduf, const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  if (!Gerado("E210") || uf == QLatin1String("EX")) return;
  const Seis aj = Gerado("E220") ? AjustesDoMes(QStringLiteral("S"), coduf, inicio, QStringLiteral("E220"),
                                                QStringLiteral("E230"), QStringLiteral("E240"), QStringLiteral("1"))
                                 : Seis{};
  Decimal ajCred, ajDeb, ded, debEsp;
  if (uf == p_.ufEmpresa && c197_) {
    const TotaisAjuste doc = c197_(inicio, fim);
    ajCred = doc[4];
    ajDeb = doc[5];
    ded = doc[6];
    debEsp = doc[7];
  }
  // The state's own balance of the previous period (the company's state
  // falls back on the row of its own assessment).
  Decimal anterior;
  const QVariantMap sald = conv::Linha(
      c_,
      QStringLiteral("SELECT VLRAJUSTE FROM TGFAJA WHERE CODEMP = :E AND DTREF = :D AND CODUF = :U AND "
                     "TIPIMPOSTO = 'S' AND TIPAPURACAO = 9 AND SEQUENCIA = 1"),
      {{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("D"), conv::Dia(inicio)},
       {QStringLiteral("U"), conv::Int(coduf)}});
  if (!sald.isEmpty())
    anterior = Vl(sald, "VLRAJUSTE").Arredonda(2);
  else if (uf == p_.ufEmpresa)
    anterior = liv_.ValorAjusteApuracao(p_.codemp, 9, QStringLiteral("S"), inicio);
  const Decimal devol = SomaSTDevolucao(uf, inicio, fim);
  const Decimal ressarc = SomaSTRessarcimento(uf, inicio, fim);
  const Decimal outCred = SomaSTOutrosCreditos(uf, inicio, fim) + aj[2] + aj[3];
  const Decimal retencao = SomaSTRetencao(uf, inicio, fim);
  const Decimal outDeb = aj[0] + aj[1];
  Decimal devedor = retencao + outDeb + ajDeb - (anterior + devol + ressarc + outCred + ajCred);
  Decimal transportar;
  if (devedor < Decimal()) {
    transportar = Decimal() - devedor;
    devedor = Decimal();
  }
  ded += aj[4];
  debEsp += aj[5];
  // An amount to pay is never negative: deductions above the balance are
  // carried over as credit.
  Decimal recolher = devedor - ded;
  if (recolher < Decimal()) {
    transportar += Decimal() - recolher;
    recolher = Decimal();
  }
  const bool semMovimento = devol == Decimal() && ressarc == Decimal() && outCred == Decimal() &&
                            ajCred == Decimal() && retencao == Decimal() && outDeb == Decimal() &&
                            ajDeb == Decimal() && ded == Decimal();
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E210"));
  const int l = t.Acrescenta();
  t.Define(l, "IND_MOV_ST", semMovimento ? QStringLiteral("0") : QStringLiteral("1"));
  t.Define(l, "VL_SLD_CRED_ANT_ST", anterior);
  t.Define(l, "VL_DEVOL_ST", devol);
  t.Define(l, "VL_RESSARC_ST", ressarc);
  t.Define(l, "VL_OUT_CRED_ST", outCred);
  t.Define(l, "VL_AJ_CREDITOS_ST", ajCred);
  escrito_.e210 = true;
  escrito_.retencaoST += retencao;
  t.Define(l, "VL_RETENCAO_ST", retencao);
  t.Define(l, "VL_OUT_DEB_ST", outDeb);
  t.Define(l, "VL_AJ_DEBITOS_ST", ajDeb);
  t.Define(l, "VL_SLD_DEV_ANT_ST", devedor);
  t.Define(l, "VL_DEDUCOES_ST", ded);
  t.Define(l, "VL_ICMS_RECOL_ST", recolher);
  t.Define(l, "VL_SLD_CRED_ST_TRANSPORTAR", transportar);
  t.Define(l, "DEB_ESP_ST", debEsp);
  if (Gerado("E250")) GeraObrigacoes(QStringLiteral("E250"), QStringLiteral("S"), coduf, inicio);
}

// ---- E500 -------------------------------------------------------------------------

void ApuracaoEFD::GravaRegistroE500() {
  using namespace apuracao;
  if (!Gerado("E500")) return;
  for (const Subperiodo& s : Subperiodos(p_.saldoLivQuinzIPI, p_.inicio, p_.fim, true)) {
    IncluiRegistroE500(s.inicio, s.fim);
    w_.Conta(QStringLiteral("E500"), w_.EscreveE500());
  }
  for (const char* r : {"E500", "E510", "E520", "E530"})
    w_.IncluiTotal9900(QString::fromLatin1(r), w_.Contador(QString::fromLatin1(r)));
}

void ApuracaoEFD::IncluiRegistroE500(const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  w_.MostraRegistro(QStringLiteral("E500"));
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E500"));
  const int l = t.Acrescenta();
  t.Define(l, "IND_APUR", p_.saldoLivQuinzIPI.trimmed().toUpper() == QLatin1String("D") ? QStringLiteral("1")
                                                                                           : QStringLiteral("0"));
  t.Define(l, "DT_INI", inicio);
  t.Define(l, "DT_FIN", fim);
  GeraRegistroE510(inicio, fim);
  GeraRegistroE530(inicio);
  GeraRegistroE520(inicio);
}

void ApuracaoEFD::GeraRegistroE510(const QDate& inicio, const QDate& fim) {
  using namespace apuracao;
  ipiSaidas_ = ipiEntradas_ = Decimal();
  if (!Gerado("E510")) return;
  const QString cst = QStringLiteral(
      "COALESCE(ITE.CSTIPI, CASE WHEN L.CODCFO < 5000 THEN 49 ELSE 99 END)");
  const QString sql =
      QStringLiteral("SELECT L.CODCFO, %1 AS CST, SUM(L.VLRCTB) AS VLRCTB, SUM(L.BASEIPI) AS BASEIPI, "
                     "SUM(L.VLRIPI) AS VLRIPI FROM TGFLIV L LEFT JOIN TGFITE ITE ON ITE.NUNOTA = L.NUNOTA AND "
                     "ITE.SEQUENCIA = L.SEQUENCIA WHERE L.CODEMP = :E AND ((L.ENTSAI = 'E' AND L.DHMOV >= :I1 AND "
                     "L.DHMOV < :F1) OR (L.ENTSAI <> 'E' AND L.DTDOC >= :I2 AND L.DTDOC < :F2)) AND "
                     "L.CODMODDOC IN (1, 4, 55, 901) AND L.ORIGEM IN ('E', 'A') AND COALESCE(ITE.CSTIPI, 0) <> -1")
          .arg(cst) +
      FiltroUF(QStringLiteral("L")) + QStringLiteral(" GROUP BY L.CODCFO, %1 ORDER BY L.CODCFO, 2").arg(cst);
  conv::Binds b{{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("I1"), conv::Dia(inicio)},
                {QStringLiteral("F1"), conv::Dia(fim.addDays(1))}, {QStringLiteral("I2"), conv::Dia(inicio)},
                {QStringLiteral("F2"), conv::Dia(fim.addDays(1))}};
  if (!FiltroUF(QStringLiteral("L")).isEmpty()) b.append({QStringLiteral("UF"), conv::Txt(p_.uf)});
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E510"));
  for (const QVariantMap& g : conv::Linhas(c_, sql, b)) {
    const qint64 cfop = In(g, "CODCFO");
    const int l = t.Acrescenta();
    t.Define(l, "CFOP", cfop);
    t.Define(l, "CST_IPI", Zeros(In(g, "CST"), 2).right(2));
    t.Define(l, "VL_CONT_IPI", Vl(g, "VLRCTB"));
    t.Define(l, "VL_BC_IPI", Vl(g, "BASEIPI"));
    t.Define(l, "VL_IPI", Vl(g, "VLRIPI"));
    if (cfop >= 1000 && cfop <= 3999) ipiEntradas_ += Vl(g, "VLRIPI");
    if (cfop >= 5000 && cfop <= 6999) ipiSaidas_ += Vl(g, "VLRIPI");
  }
}

void ApuracaoEFD::GeraRegistroE530(const QDate& inicio) {
  using namespace apuracao;
  ipiOutrosDebitos_ = ipiOutrosCreditos_ = Decimal();
  if (!Gerado("E530")) return;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E530"));
  for (const QVariantMap& r : conv::Linhas(
           c_, QStringLiteral("SELECT * FROM TGFLOU WHERE CODEMP = :E AND DATA = :D AND TIPOIMPOSTO = 'P' AND "
                              "CODIGO IN (4, 5, 10, 11, 12) AND VALOR <> 0 ORDER BY CODIGO"),
           {{QStringLiteral("E"), conv::Int(p_.codemp)}, {QStringLiteral("D"), conv::Dia(inicio)}})) {
    const bool debito = In(r, "CODIGO") >= 10;
    (debito ? ipiOutrosDebitos_ : ipiOutrosCreditos_) += Vl(r, "VALOR");
    const int l = t.Acrescenta();
    t.Define(l, "IND_AJ", debito ? QStringLiteral("0") : QStringLiteral("1"));
    t.Define(l, "VL_AJ", Vl(r, "VALOR"));
    t.Define(l, "COD_AJ", In(r, "CODAJUSTE"));
    t.Define(l, "IND_DOC", conv::Nulo(r.value(QStringLiteral("ORIGPROCESSO"))) ? QString()
                                                                                : QString::number(In(r, "ORIGPROCESSO")));
    t.Define(l, "NUM_DOC", Tx(r, "NUMPROCESSO"));
    t.Define(l, "DESCR_AJ", RemoveQuebrasLinha(Tx(r, "OBSERVACAO")));
  }
}

void ApuracaoEFD::GeraRegistroE520(const QDate& inicio) {
  using namespace apuracao;
  if (!Gerado("E520")) return;
  const Decimal anterior = liv_.ValorLancamentoApuracao(p_.codemp, 7, QStringLiteral("P"), inicio);
  const Decimal debitos = (ipiOutrosDebitos_ + ipiSaidas_).Arredonda(4);
  const Decimal creditos = (ipiEntradas_ + anterior + ipiOutrosCreditos_).Arredonda(4);
  const Decimal d = debitos - creditos;
  TabelaRegistro& t = w_.Tabela(QStringLiteral("E520"));
  const int l = t.Acrescenta();
  t.Define(l, "VL_SD_ANT_IPI", anterior);
  escrito_.e520 = true;
  escrito_.debitosIPI += ipiSaidas_;
  escrito_.creditosIPI += ipiEntradas_;
  t.Define(l, "VL_DEB_IPI", ipiSaidas_);
  t.Define(l, "VL_CRED_IPI", ipiEntradas_);
  t.Define(l, "VL_OD_IPI", ipiOutrosDebitos_);
  t.Define(l, "VL_OC_IPI", ipiOutrosCreditos_);
  t.Define(l, "VL_SC_IPI", d < Decimal() ? Decimal() - d : Decimal());
  t.Define(l, "VL_SD_IPI", d < Decimal() ? Decimal() : d);
}

}  // namespace efd
