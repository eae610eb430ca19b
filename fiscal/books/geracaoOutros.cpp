// The generations of the fiscal books besides notes: cancelled and denied
// documents (origin "C") and the financial titles booked without a note
// (origin "F").
#include <QElapsedTimer>
#include <algorithm>
#include <map>
#include <tuple>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include <QSet>

namespace livros {

namespace {
namespace geracaoOutros {

QString Plural(int n) { return n < 2 ? QString() : QStringLiteral("s"); }

TDateTime Momento(const QVariantMap& l, const char* c) {
  const QVariant v = l.value(QLatin1String(c));
  return conv::Nulo(v) ? TDateTime(0) : os::FromQDateTime(v.toDateTime());
}

// The period's condition on a column and its binds.
QString Periodo(const QString& coluna) {
  return coluna + QStringLiteral(" >= :DTINI AND ") + coluna + QStringLiteral(" < :DTFIM");
}

}  // namespace geracaoOutros
}  // namespace

int TDmGeracao::ModeloPorCFOP(int cfop) {
  auto entre = [&](int a, int b) { return cfop >= a && cfop <= b; };
  if (entre(140, 145) || entre(240, 245) || entre(1250, 1299) || entre(2250, 2299)) return 6;
  if (entre(150, 156) || entre(250, 256) || entre(1300, 1349) || entre(2300, 2349)) return 22;
  if (entre(160, 166) || entre(260, 266) || entre(1350, 1400) || entre(2350, 2400)) return 8;
  return 1;
}

void TDmGeracao::ApagaGerados(const QString& origens, const TArgsGeracao& a, const QString& extra) {
  QString sql = QStringLiteral("DELETE FROM TGFLIV WHERE DTFILT >= :DTINI AND DTFILT < :DTFIM AND ORIGEM IN (%1) "
                               "AND COALESCE(DIGITADO, 'N') <> 'S'")
                    .arg(origens) +
                extra;
  conv::Binds b{{QStringLiteral("DTINI"), conv::DiaComoMomento(a.Inicio)},
                {QStringLiteral("DTFIM"), conv::DiaComoMomento(a.Fim + 1)}};
  if (a.Empresa != 0) {
    sql += QStringLiteral(" AND CODEMPORIG = :CODEMP");
    b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
  }
  dm_.dba.ExecSQL(sql, b);
}

void TDmGeracao::GeraCanceladas(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes) {
  CalculaDifICMS = false;
  EmpresaDestino = a.EmpresaDestino;
  EmpresaArgumento = a.Empresa;
  DefineOpcoes(opcoes);
  Nota = TNotaLivro();
  const QString entrada = a.Entradas ? QStringLiteral("E") : QStringLiteral(" ");
  const QString saida = a.Saidas ? QStringLiteral("S") : QStringLiteral(" ");
  const QString transfEnt = a.Entradas ? QStringLiteral("A") : QStringLiteral(" ");
  const QString transfSai = a.Saidas ? QStringLiteral("A") : QStringLiteral(" ");
  const QString empresa = a.Empresa != 0 ? QStringLiteral(" AND %1.CODEMP = :CODEMP") : QString();
  // Cancellations, and NF-e the authority denied.
  const QString sql =
      QStringLiteral(
          "SELECT CAN.CODEMP, CAN.NUMNOTA, CAN.SERIENOTA, CAN.DTNEG, CAN.DTMOV, CAN.MOTCANCEL, CAN.ATUALLIVFIS, "
          "CAN.CODPARC, CAN.NUNOTA, CAN.CODMODDOC, CAN.NUMPROTOCESPONT, CAN.DHPROTOCESPONT, CAN.CHAVENFE, "
          "CIDEMP.UF AS UFEMP, CIDPAR.UF AS UFPAR, 'C' AS STATUSNFE, EXC.TIPMOV "
          "FROM TGFCAN CAN JOIN TGFEMP GEMP ON GEMP.CODEMP = CAN.CODEMP "
          "JOIN TSIEMP EMP ON EMP.CODEMP = CAN.CODEMP LEFT JOIN TSICID CIDEMP ON CIDEMP.CODCID = EMP.CODCID "
          "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAN.CODPARC LEFT JOIN TSICID CIDPAR ON CIDPAR.CODCID = PAR.CODCID "
          "LEFT JOIN TGFCAB_EXC EXC ON EXC.NUNOTA = CAN.NUNOTA "
          "WHERE CAN.ATUALLIVFIS <> 'N' AND (CAN.ATUALLIVFIS IN (:ENTRADA, :SAIDA) OR (CAN.ATUALLIVFIS = 'A' AND "
          ":SAIDA = 'S')) AND ") +
      geracaoOutros::Periodo(QStringLiteral("CAN.DTMOV")) +
      QStringLiteral(" AND GEMP.GERARLIVROS = 'S' AND (CAN.TPAMBNFE IS NULL OR CAN.TPAMBNFE = '1')") +
      empresa.arg(QStringLiteral("CAN")) +
      QStringLiteral(
          " UNION ALL "
          "SELECT CAB.CODEMP, CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.DTMOV, ' ', TPO.ATUALLIVFIS, CAB.CODPARC, "
          "CAB.NUNOTA, TPO.CODMODDOC, NULL, NULL, CAB.CHAVENFE, CIDEMP.UF, CIDPAR.UF, CAB.STATUSNFE, CAB.TIPMOV "
          "FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
          "JOIN TGFEMP GEMP ON GEMP.CODEMP = CAB.CODEMP "
          "JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP LEFT JOIN TSICID CIDEMP ON CIDEMP.CODCID = EMP.CODCID "
          "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC LEFT JOIN TSICID CIDPAR ON CIDPAR.CODCID = PAR.CODCID "
          "WHERE CAB.STATUSNFE = 'D' AND CAB.STATUSNOTA = 'L' AND TPO.ATUALLIVFIS <> 'N' "
          "AND COALESCE(CAB.TPAMBNFE, 1) = 1 AND GEMP.GERARLIVROS = 'S' AND "
          "(((TPO.ATUALLIVFIS = :ENTRADA OR TPO.ATUALLIVFIS = :TRANSFENT) AND ") +
      geracaoOutros::Periodo(QStringLiteral("COALESCE(CAB.DTENTSAI, CAB.DTNEG)")) +
      QStringLiteral(") OR ((TPO.ATUALLIVFIS = :SAIDA OR TPO.ATUALLIVFIS = :TRANSFSAI) AND ") +
      geracaoOutros::Periodo(QStringLiteral("CAB.DTNEG")) + QStringLiteral("))") + empresa.arg(QStringLiteral("CAB")) +
      QStringLiteral(" ORDER BY 1, 2");
  conv::Binds b{{QStringLiteral("ENTRADA"), conv::Txt(entrada)},   {QStringLiteral("SAIDA"), conv::Txt(saida)},
                {QStringLiteral("TRANSFENT"), conv::Txt(transfEnt)}, {QStringLiteral("TRANSFSAI"), conv::Txt(transfSai)},
                {QStringLiteral("DTINI"), conv::DiaComoMomento(a.Inicio)},
                {QStringLiteral("DTFIM"), conv::DiaComoMomento(a.Fim + 1)}};
  if (a.Empresa != 0) b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});

  int quantos = 0;
  if (AntesDaTrava) AntesDaTrava();
  {
    db::Transaction t(dm_.dba);
    TravaEmpresas(a.Empresa);
    // Older cancellation rows written as notes become cancellation rows:
    // of this company and period, not typed by hand, without a twin.
    QString converte = QStringLiteral(
        "UPDATE TGFLIV SET ORIGEM = 'C' WHERE NUNOTA < 0 AND ORIGEM = 'E' AND OBSERVACAO LIKE '%NF CANCELADA%' "
        "AND COALESCE(DIGITADO, 'N') <> 'S' AND DTFILT >= :DTINI AND DTFILT < :DTFIM AND NOT EXISTS (SELECT 1 FROM "
        "TGFLIV L2 WHERE L2.NUNOTA = TGFLIV.NUNOTA AND L2.SEQUENCIA = TGFLIV.SEQUENCIA AND L2.ORIGEM = 'C')");
    conv::Binds bc{{QStringLiteral("DTINI"), conv::DiaComoMomento(a.Inicio)},
                   {QStringLiteral("DTFIM"), conv::DiaComoMomento(a.Fim + 1)}};
    if (a.Empresa != 0) {
      converte += QStringLiteral(" AND CODEMPORIG = :CODEMP");
      bc.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
    }
    dm_.dba.ExecSQL(converte, bc);
    QStringList direcoes;
    if (a.Entradas) direcoes << QStringLiteral("'E'");
    if (a.Saidas) direcoes << QStringLiteral("'S'");
    ApagaGerados(QStringLiteral("'C'"), a,
                 QStringLiteral(" AND NUNOTA < 0 AND ENTSAI IN (%1)")
                     .arg(direcoes.isEmpty() ? QStringLiteral("''") : direcoes.join(QStringLiteral(", "))));

    for (const QVariantMap& l : conv::Linhas(dm_.dba, sql, b)) {
      if (Progresso) Progresso(quantos);
      EmpresaOrigem = static_cast<int>(conv::Inteiro(l, "CODEMP"));
      const qint64 nuNota = conv::Inteiro(l, "NUNOTA");
      const qint64 numNota = conv::Inteiro(l, "NUMNOTA");
      const qint64 chave = nuNota != 0 ? -nuNota : -numNota;
      if (LeRegistro(chave, 1, QStringLiteral("C"))) continue;
      const QString serie = conv::TextoBruto(l, "SERIENOTA");
      const TDateTime dtNeg = geracaoOutros::Momento(l, "DTNEG");
      // The same document booked as a note.
      const int empresaLivro = EmpresaDestino != 0 ? EmpresaDestino : EmpresaOrigem;
      const int gemeas =
          dm_.dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFLIV LIV WHERE LIV.ORIGEM = 'E' AND LIV.NUMNOTA = "
                                          ":NUMNOTA AND LIV.SERIENOTA = :SERIE AND LIV.DTDOC = :DTDOC AND LIV.CODEMP = "
                                          ":CODEMP AND EXISTS (SELECT 1 FROM TGFCAB C2 WHERE C2.NUNOTA = LIV.NUNOTA "
                                          "AND C2.TIPMOV = :TIPMOV)"),
                           {{QStringLiteral("NUMNOTA"), conv::Int(numNota)},
                            {QStringLiteral("SERIE"), conv::Txt(serie)},
                            {QStringLiteral("DTDOC"), conv::DataHora(os::DateOf(dtNeg))},
                            {QStringLiteral("CODEMP"), conv::Int(empresaLivro)},
                            {QStringLiteral("TIPMOV"), conv::Txt(conv::Texto(l, "TIPMOV"))}})
              .toInt();
      if (gemeas > 0)
        throw Exception(QStringLiteral("Nota \"%1\" Cancelada já existe como não cancelada.").arg(numNota));
      Reg = TRegistroLivro();
      inserindo_ = true;
      TRegistroLivro& r = Reg;
      r.ORIGEM = QStringLiteral("C");
      const TDateTime dtMov = geracaoOutros::Momento(l, "DTMOV");
      r.DTFILT = dtMov;
      r.NUNOTA = chave;
      r.CODEMP = EmpresaOrigem;
      r.NUMNOTA = numNota;
      r.SERIENOTA = serie;
      r.SerieNula = conv::Nulo(l.value(QStringLiteral("SERIENOTA")));
      r.DTDOC = dtNeg;
      r.DHMOV = os::DateOf(dtMov);
      CarregaUFs(static_cast<int>(conv::Inteiro(l, "UFEMP")), static_cast<int>(conv::Inteiro(l, "UFPAR")));
      const QString motivo = conv::TextoBruto(l, "MOTCANCEL").left(45);
      const QString protocolo = conv::Texto(l, "NUMPROTOCESPONT").left(15);
      if (conv::Texto(l, "STATUSNFE") == QLatin1String("D")) {
        r.OBSERVACAO = QStringLiteral("NF-e DENEGADA ") + motivo;
      } else if (protocolo.isEmpty() || !UFsCancelamentoEspontaneo.contains(UFEmpresa)) {
        r.OBSERVACAO = QStringLiteral("NF CANCELADA ") + motivo;
      } else {
        r.OBSERVACAO = QStringLiteral("NF-e nº ") + QString::number(numNota) + QStringLiteral(", chave de acesso nº ") +
                       conv::Texto(l, "CHAVENFE") + QStringLiteral(", cancelada conforme Denúncia Espontânea") +
                       QStringLiteral(" de protocolo nº ") + protocolo + QStringLiteral(", data ") +
                       os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), geracaoOutros::Momento(l, "DHPROTOCESPONT"));
      }
      const QString atual = conv::Texto(l, "ATUALLIVFIS");
      r.ENTSAI = atual == QLatin1String("A") ? QStringLiteral("S") : atual;
      r.CODPARC = conv::Inteiro(l, "CODPARC");
      r.CODMODDOC = static_cast<int>(conv::Inteiro(l, "CODMODDOC"));
      if (r.CODMODDOC == 55) r.CHAVENFE = conv::Texto(l, "CHAVENFE");
      if (r.CODMODDOC == 57) r.CHAVECTE = conv::Texto(l, "CHAVENFE");
      r.UFDESTINO = UFParceiro;
      r.UFORIGEM = UFEmpresa;
      PreparaInsercao();
      Grava(true);
      ++quantos;
    }
    t.Commit();
  }
  Mensagens << QStringLiteral("%1 cancelamento%2 gerado%2.").arg(quantos).arg(geracaoOutros::Plural(quantos));
}

void TDmGeracao::GeraFinanceiro(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes) {
  QElapsedTimer relogio;
  relogio.start();
  EmpresaDestino = a.EmpresaDestino;
  EmpresaArgumento = a.Empresa;
  DefineOpcoes(opcoes);
  Nota = TNotaLivro();
  // The titles that the books take: booked without a note, or a note's
  // freight and renegotiations as the setting asks.
  QString sql = QStringLiteral(
      "SELECT FIN.NUFIN, FIN.CODEMP, FIN.NUMNOTA, FIN.SERIENOTA, FIN.DTNEG, FIN.DTENTSAI, FIN.DHMOV, FIN.CODPARC, "
      "CIDPAR.UF AS UFPAR, COALESCE(FIN.CODCFO, 0) AS CODCFO, TPO.CODCFO_ENTRADA, TPO.CODCFO_SAIDA, "
      "TPO.CODCFO_ENTRADA_FORA, TPO.CODCFO_SAIDA_FORA, TPO.TIPICMS, TPO.TIPIPI, TPO.CALCDIFICMS, TPO.ATUALLIVFIS, "
      "TPO.CODMODDOC, PAR.CLASSIFICMS, CIDEMP.UF AS UFEMP, TIT.ESPDOC, FIN.CHAVECTE, FIN.CHAVECTEREF, "
      "COALESCE(FIN.BASEICMS, 0) AS BASEICMS, COALESCE(FIN.ALIQICMS, 0) AS ALIQICMS, FIN.VLRDESDOB "
      "FROM TGFFIN FIN JOIN TGFTOP TPO ON TPO.CODTIPOPER = FIN.CODTIPOPER AND TPO.DHALTER = FIN.DHTIPOPER "
      "JOIN TGFEMP GEMP ON GEMP.CODEMP = FIN.CODEMP "
      "JOIN TSIEMP EMP ON EMP.CODEMP = FIN.CODEMP LEFT JOIN TSICID CIDEMP ON CIDEMP.CODCID = EMP.CODCID "
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC LEFT JOIN TSICID CIDPAR ON CIDPAR.CODCID = PAR.CODCID "
      "LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT "
      "WHERE COALESCE(FIN.DTENTSAI, FIN.DTNEG) >= :DTINI AND COALESCE(FIN.DTENTSAI, FIN.DTNEG) < :DTFIM "
      "AND GEMP.GERARLIVROS = 'S' AND FIN.PROVISAO = 'N' AND TPO.ATUALLIVFIS IS NOT NULL "
      "AND TPO.ATUALLIVFIS NOT IN ('N', 'A') AND ("
      "(FIN.ORIGEM = 'F' AND (FIN.NURENEG IS NULL OR (FIN.RECDESP = 0 AND EXISTS (SELECT 1 FROM TGFREN REN WHERE "
      "REN.NUFIN = FIN.NUFIN AND COALESCE(REN.NURENEGORIG, 0) = 0)))) "
      "OR ((FIN.DESDOBDUPL = 'F' OR EXISTS (SELECT 1 FROM TGFFNF FNF WHERE FNF.NUNOTA = FIN.NUNOTA)) AND "
      "((:RENEG = 'S' AND FIN.RECDESP <> 0) OR (:RENEG = 'N' AND ((FIN.RECDESP = 0 AND FIN.NURENEG IS NOT NULL AND "
      "NOT EXISTS (SELECT 1 FROM TGFREN REN WHERE REN.NUFIN = FIN.NUFIN AND COALESCE(REN.NURENEGORIG, 0) <> 0)) OR "
      "(FIN.RECDESP <> 0 AND FIN.NURENEG IS NULL))))))");
  if (a.Empresa != 0) sql += QStringLiteral(" AND FIN.CODEMP = :CODEMP");
  sql += QStringLiteral(" ORDER BY FIN.NUFIN");

  int quantos = 0;
  if (AntesDaTrava) AntesDaTrava();
  {
    db::Transaction t(dm_.dba);
    TravaEmpresas(a.Empresa);
    ApagaGerados(QStringLiteral("'F'"), a);
    for (const auto& [inicio, fim] : Passos(a.Inicio, a.Fim, 0)) {
      conv::Binds b{{QStringLiteral("DTINI"), conv::Dia(inicio)},
                    {QStringLiteral("DTFIM"), conv::Dia(fim + 1)},
                    {QStringLiteral("RENEG"), conv::Txt(LIVFRETERENEG ? QStringLiteral("S") : QStringLiteral("N"))}};
      if (a.Empresa != 0) b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
      // The titles of one document make one row.
      struct TGrupoFin {
        QVariantMap linha;
        qint64 nuFin = 0;
        Decimal base, icms, valor;
      };
      std::map<QStringList, TGrupoFin> grupos;
      for (const QVariantMap& l : conv::Linhas(dm_.dba, sql, b)) {
        QStringList chave;
        for (const char* c : {"CODEMP", "NUMNOTA", "SERIENOTA", "DTNEG", "DTENTSAI", "CODPARC", "UFPAR", "CODCFO",
                              "CODCFO_ENTRADA", "CODCFO_SAIDA", "CODCFO_ENTRADA_FORA", "CODCFO_SAIDA_FORA", "TIPICMS",
                              "TIPIPI", "CALCDIFICMS", "ATUALLIVFIS", "CODMODDOC", "CLASSIFICMS", "UFEMP", "ESPDOC",
                              "CHAVECTE", "CHAVECTEREF"})
          chave << l.value(QLatin1String(c)).toString();
        const TDateTime dia = geracaoOutros::Momento(l, "DTENTSAI") != 0 ? geracaoOutros::Momento(l, "DTENTSAI")
                                                                         : geracaoOutros::Momento(l, "DHMOV");
        chave << QString::number(os::DateOf(dia));
        TGrupoFin& g = grupos[chave];
        const qint64 nuFin = conv::Inteiro(l, "NUFIN");
        if (g.linha.isEmpty() || nuFin < g.nuFin) {
          g.nuFin = nuFin;
          if (g.linha.isEmpty()) g.linha = l;
        }
        const Decimal base = conv::Quantia(l.value(QStringLiteral("BASEICMS")));
        g.base += base;
        g.icms += base.Percentual(conv::Quantia(l.value(QStringLiteral("ALIQICMS"))));
        g.valor += conv::Quantia(l.value(QStringLiteral("VLRDESDOB")));
      }
      std::vector<const TGrupoFin*> ordem;
      for (const auto& [k, g] : grupos) ordem.push_back(&g);
      std::sort(ordem.begin(), ordem.end(), [](const TGrupoFin* x, const TGrupoFin* y) { return x->nuFin < y->nuFin; });
      for (const TGrupoFin* g : ordem) {
        if (Progresso) Progresso(quantos);
        const QVariantMap& l = g->linha;
        auto txt = [&](const char* c) { return conv::Texto(l, c); };
        auto inteiro = [&](const char* c) { return static_cast<int>(conv::Inteiro(l, c)); };
        EmpresaOrigem = inteiro("CODEMP");
        CalculaDifICMS = txt("CALCDIFICMS") == QLatin1String("S");
        TemDifICMS = false;
        Reg = TRegistroLivro();
        inserindo_ = true;
        TRegistroLivro& r = Reg;
        r.ORIGEM = QStringLiteral("F");
        r.NUNOTA = g->nuFin;
        r.CODEMP = EmpresaOrigem;
        r.NUMNOTA = conv::Inteiro(l, "NUMNOTA");
        r.SERIENOTA = conv::TextoBruto(l, "SERIENOTA");
        r.SerieNula = conv::Nulo(l.value(QStringLiteral("SERIENOTA")));
        r.DTDOC = geracaoOutros::Momento(l, "DTNEG");
        r.ENTSAI = txt("ATUALLIVFIS");
        const TDateTime dtEnt = geracaoOutros::Momento(l, "DTENTSAI");
        if (r.ENTSAI == QLatin1String("E") && dtEnt != 0) {
          r.DHMOV = os::DateOf(dtEnt);
          r.DTFILT = dtEnt;
        } else {
          r.DHMOV = r.DTFILT = r.DTDOC;
        }
        r.CODPARC = conv::Inteiro(l, "CODPARC");
        CarregaUFs(inteiro("UFEMP"), inteiro("UFPAR"));
        const bool entrada = r.ENTSAI == QLatin1String("E");
        r.CODCFO = inteiro("CODCFO");
        if (r.CODCFO == 0) {
          const bool fora = inteiro("UFPAR") != inteiro("UFEMP");
          r.CODCFO = entrada ? inteiro(fora ? "CODCFO_ENTRADA_FORA" : "CODCFO_ENTRADA")
                             : inteiro(fora ? "CODCFO_SAIDA_FORA" : "CODCFO_SAIDA");
        }
        r.TIPICMS = txt("TIPICMS").isEmpty() ? QStringLiteral("1") : txt("TIPICMS");
        if (r.TIPICMS != QLatin1String("1") && r.TIPICMS != QLatin1String("4") && r.TIPICMS != QLatin1String("5")) {
          (r.TIPICMS == QLatin1String("2") ? r.ISENTASICMS : r.OUTRASICMS) = g->valor;
        } else {
          r.BASEICMS = g->base;
          // The rate of the group: the ICMS over the sum of the bases.
          r.ALIQICMS = g->base.Zero() ? Decimal() : (g->icms / g->base * Decimal::Inteiro(100)).Arredonda(2);
          r.VLRICMS = g->icms.Arredonda(2);
          const Decimal resto = g->valor - r.BASEICMS;
          if (r.TIPICMS == QLatin1String("4") ||
              (r.TIPICMS == QLatin1String("1") && txt("CLASSIFICMS") == QLatin1String("I")))
            r.ISENTASICMS = resto;
          else
            r.OUTRASICMS = resto;
        }
        r.VLRCTB = g->valor;
        r.ESPDOC = txt("ESPDOC");
        r.TIPIPI = txt("TIPIPI").isEmpty() ? QStringLiteral("1") : txt("TIPIPI");
        if (CompensaIPI) {
          if (r.TIPIPI == QLatin1String("2")) r.ISENTASIPI = r.VLRCTB;
          if (r.TIPIPI == QLatin1String("3")) r.OUTRASIPI = r.VLRCTB;
        }
        r.CODMODDOC = inteiro("CODMODDOC") > 1 ? inteiro("CODMODDOC") : ModeloPorCFOP(r.CODCFO);
        if (r.CODMODDOC == 57) {
          r.CHAVECTE = txt("CHAVECTE");
          r.CHAVECTEREF = txt("CHAVECTEREF");
        }
        if (entrada) {
          r.UFORIGEM = UFParceiro;
          r.UFDESTINO = UFEmpresa;
        } else {
          r.UFORIGEM = UFEmpresa;
          r.UFDESTINO = UFParceiro;
        }
        PreparaInsercao();
        if (!Grava(true)) continue;  // the row exists: not counted
        if (TemDifICMS) GravaObsDifICMS(QStringLiteral("F"), g->nuFin);
        ++quantos;
      }
    }
    t.Commit();
  }
  Mensagens << QStringLiteral("%1 financeiro%2 gerado%2.").arg(quantos).arg(geracaoOutros::Plural(quantos)) +
                   QStringLiteral(" Tempo:") + TempoDecorrido(relogio.elapsed()) + QLatin1Char('.');
}

void TDmGeracao::GeraReducaoZ(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes) {
  QElapsedTimer relogio;
  relogio.start();
  EmpresaDestino = a.EmpresaDestino;
  EmpresaArgumento = a.Empresa;
  DefineOpcoes(opcoes);
  Nota = TNotaLivro();
  // The totalisers of each reduction that the books take (cancellations,
  // discounts, services and non-fiscal totals left out).
  QString sql = QStringLiteral(
      "SELECT ECF.CODEMP, ECF.NUECF, ECF.CONTZ, ECF.DTMOV, ECF.CONTINI, ECF.CONTFIM, ECF.TOTFIM, ECF.CODMAQ, "
      "IEC.TRIBUTACAO, IEC.CFO, IEC.BASECALC, IEC.VLRCONTAB, IEC.VLRACUM, IEC.VLRICMS, IEC.SEQUENCIA, "
      "CID.UF AS UFEMP FROM TGFECF ECF JOIN TGFIEC IEC ON IEC.NUECF = ECF.NUECF "
      "JOIN TSIEMP EMP ON EMP.CODEMP = ECF.CODEMP LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID "
      "WHERE ECF.DTMOV >= :DTINI AND ECF.DTMOV < :DTFIM");
  conv::Binds b{{QStringLiteral("DTINI"), conv::DiaComoMomento(a.Inicio)},
                {QStringLiteral("DTFIM"), conv::DiaComoMomento(a.Fim + 1)}};
  if (a.Empresa != 0) {
    sql += QStringLiteral(" AND ECF.CODEMP = :CODEMP");
    b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
  }
  sql += QStringLiteral(" ORDER BY ECF.NUECF, IEC.SEQUENCIA");
  static const QStringList foraDoLivro{QStringLiteral("CANC"), QStringLiteral("DESC"), QStringLiteral("ISS"),
                                       QStringLiteral("Can-T"), QStringLiteral("Can-S"), QStringLiteral("DS"),
                                       QStringLiteral("DT"),   QStringLiteral("IS1"),  QStringLiteral("NS1"),
                                       QStringLiteral("OPNF"), QStringLiteral("AT"),   QStringLiteral("AS")};
  QSet<qint64> reducoes;
  if (AntesDaTrava) AntesDaTrava();
  {
    db::Transaction t(dm_.dba);
    TravaEmpresas(a.Empresa);
    ApagaGerados(QStringLiteral("'Z'"), a);
    for (const QVariantMap& l : conv::Linhas(dm_.dba, sql, b)) {
      const QString totalizador = conv::Texto(l, "TRIBUTACAO").left(4);
      if (foraDoLivro.contains(totalizador) ||
          (totalizador.size() >= 3 && totalizador.startsWith(QLatin1Char('F')) && totalizador.mid(1, 2) == QLatin1String("S1")) ||
          (totalizador.size() >= 3 && totalizador.at(2) == QLatin1Char('S')))
        continue;
      if (Progresso) Progresso(static_cast<int>(reducoes.size()));
      const qint64 nuEcf = conv::Inteiro(l, "NUECF");
      reducoes.insert(nuEcf);
      EmpresaOrigem = static_cast<int>(conv::Inteiro(l, "CODEMP"));
      const QString uf = UFDe(static_cast<int>(conv::Inteiro(l, "UFEMP")));
      int cfo = static_cast<int>(conv::Inteiro(l, "CFO"));
      if (cfo > 1000 && cfo < 3000) cfo += 4000;
      if (!ExisteCFOP(cfo))
        throw Exception(QStringLiteral("A nota de Número Único: ") + QString::number(nuEcf) + QStringLiteral("\n\r") +
                        QStringLiteral("Número Nota: ") + QString::number(conv::Inteiro(l, "CONTINI")) +
                        QStringLiteral("\n\r") + QStringLiteral("Entrada/Saída: S") + QStringLiteral("\n\r") +
                        QStringLiteral("terá o código de CFOP ") + QString::number(cfo) +
                        QStringLiteral(" e o mesmo não está cadastrado na tabela de CFOP."));
      const Decimal contabil = conv::Quantia(l.value(QStringLiteral("VLRCONTAB")));
      const Decimal acumulado = conv::Quantia(l.value(QStringLiteral("VLRACUM")));
      Decimal base, aliq, icms, isentas, outras, ctb;
      QString tipIcms;
      if (totalizador == QLatin1String("I") || totalizador == QLatin1String("I1") || totalizador == QLatin1String("N") ||
          totalizador == QLatin1String("N1")) {
        tipIcms = QStringLiteral("2");
        isentas = ctb = contabil;
      } else if ((totalizador == QLatin1String("F") || totalizador == QLatin1String("F1")) && !acumulado.Zero()) {
        tipIcms = QStringLiteral("3");
        outras = ctb = acumulado;
      } else {
        tipIcms = QStringLiteral("1");
        base = conv::Quantia(l.value(QStringLiteral("BASECALC")));
        icms = conv::Quantia(l.value(QStringLiteral("VLRICMS")));
        ctb = contabil;
        // The rate is the totaliser read as a number over 100 ("1800" is
        // 18.00), or its characters from the fourth on.
        bool ok = false;
        int n = totalizador.toInt(&ok);
        if (!ok) n = conv::Texto(l, "TRIBUTACAO").mid(3).toInt(&ok);
        if (ok) aliq = Decimal::DeUnidades(n, 2);
      }
      const TDateTime dtMov = geracaoOutros::Momento(l, "DTMOV");
      const conv::Binds z{
          {QStringLiteral("DT"), conv::DataHora(dtMov)},
          {QStringLiteral("NUNOTA"), conv::Int(nuEcf)},
          {QStringLiteral("SEQ"), conv::Int(conv::Inteiro(l, "SEQUENCIA"))},
          {QStringLiteral("UF"), conv::Txt(uf)},
          {QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(l, "CONTINI"))},
          {QStringLiteral("NUMNOTA2"), conv::Int(conv::Inteiro(l, "CONTFIM"))},
          {QStringLiteral("GT"), conv::NumDe(conv::Quantia(l.value(QStringLiteral("TOTFIM"))))},
          {QStringLiteral("EMPORIG"), conv::Int(EmpresaOrigem)},
          {QStringLiteral("EMP"), conv::Int(EmpresaDestino != 0 ? EmpresaDestino : EmpresaOrigem)},
          {QStringLiteral("CFO"), conv::Int(cfo)},
          {QStringLiteral("CTB"), conv::NumDe(ctb)},
          {QStringLiteral("TIPICMS"), conv::Txt(tipIcms)},
          {QStringLiteral("BASE"), conv::NumDe(base)},
          {QStringLiteral("ALIQ"), conv::NumDe(aliq)},
          {QStringLiteral("ICMS"), conv::NumDe(icms)},
          {QStringLiteral("ISENTAS"), conv::NumDe(isentas)},
          {QStringLiteral("OUTRAS"), conv::NumDe(outras)},
          {QStringLiteral("OBS"), conv::Txt(QStringLiteral("G.T.=") +
                                            TextoBR(conv::Quantia(l.value(QStringLiteral("TOTFIM")))))}};
      try {
        dm_.dba.Guarded([&] {
          dm_.dba.ExecSQL(
              QStringLiteral(
                  "INSERT INTO TGFLIV (DTFILT, DTDOC, DHMOV, NUNOTA, SEQUENCIA, UFORIGEM, UFDESTINO, NUMNOTA, NUMNOTA2, "
                  "GTOTECF, SERIENOTA, ORIGEM, CODEMPORIG, CODPARC, CODEMP, EMPPARC, CODCFO, NUMLANC, ESPDOC, "
                  "CODMODDOC, CODTRIB, VLRCTB, TIPICMS, BASEICMS, ALIQICMS, VLRICMS, ISENTASICMS, OUTRASICMS, TIPIPI, "
                  "BASEIPI, ALIQIPI, VLRIPI, ISENTASIPI, OUTRASIPI, BASERETENCAO, BASERETENCAOSEMRED, ICMSRETENCAO, "
                  "VLRTARE, VLRCTBTARE, BASEICMSTARE, VLRICMSTARE, ENTSAI, DIGITADO, OBSERVACAO, DIFICMS) VALUES "
                  "(:DT, :DT, :DT, :NUNOTA, :SEQ, :UF, :UF, :NUMNOTA, :NUMNOTA2, :GT, 'CF', 'Z', :EMPORIG, :EMPORIG, "
                  ":EMP, 'E', :CFO, 0, 'CF', 2, 0, :CTB, :TIPICMS, :BASE, :ALIQ, :ICMS, :ISENTAS, :OUTRAS, '1', 0, 0, "
                  "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'S', 'N', :OBS, 0)"),
              z);
        });
      } catch (const db::EKeyViolation&) {
        throw Exception(QStringLiteral("A redução Z do equipamento %1 de %2 já está no livro fiscal.")
                            .arg(conv::Inteiro(l, "CODMAQ"))
                            .arg(os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dtMov)));
      }
    }
    t.Commit();
  }
  const int n = static_cast<int>(reducoes.size());
  Mensagens << QStringLiteral("%1 reduç%2 Z gerada%3.")
                       .arg(n)
                       .arg(n < 2 ? QStringLiteral("ão") : QStringLiteral("ões"))
                       .arg(geracaoOutros::Plural(n)) +
                   QStringLiteral(" Tempo:") + TempoDecorrido(relogio.elapsed()) + QLatin1Char('.');
}

}  // namespace livros
