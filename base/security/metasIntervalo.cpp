// Budgets of one single interval (period kind 10): dates past the interval's
// end are refused, and budgets by product, group, local or brand compare the
// note's item quantities with the forecast quantity.
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/security/metasInterno.h"
#include "base/security/metdreal.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using namespace metas;

// Hands out a reference to one function object shared by the whole process, so assigning to the
// result replaces how requests are made for every instance. The default registers the request for
// event 54 on table TGFITE with the item's sequence, the same keys by which ValidaIntervaloUnico
// later looks the release up in TSILIB; a replacement has to keep them or the release is not
// found.
std::function<void(qint64, int, double, double, const QString&)>& TdmMetasONLine::SolicitaLiberacaoQuantidade() {
  static std::function<void(qint64, int, double, double, const QString&)> f =
      [](qint64 nuNota, int sequencia, double quantidade, double previsto, const QString& observacao) {
        std::unique_ptr<TfrmSolicitLibLimite> dlg(new TfrmSolicitLibLimite());
        dlg->RegistrarSolicitacao(nuNota, 54, QStringLiteral("TGFITE"), num::Dec(quantidade), num::Dec(previsto),
                                  num::Decimal(), true, sequencia,
                                  observacao);
      };
  return f;
}

// Answers from topsIntervalo_ when the TOP was asked before, a negative answer included, so a
// budget activated later does not change an answer already stored there.
bool TdmMetasONLine::TemIntervaloUnico(int codTipOper) {
  auto it = topsIntervalo_.constFind(codTipOper);
  if (it != topsIntervalo_.constEnd()) return *it;
  // Tests only the link between the TOP and an active budget; company, partner, cost centre and
  // project are matched later in ValidaIntervaloUnico.
  const bool tem = dba_.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMCFG CFG WHERE CFG.PERIODO = 10 AND CFG.ATIVO = 'S'"
                                                   " AND CFG.CODMETA IN (SELECT TME.CODMETA FROM TGMTME TME"
                                                   " WHERE TME.CODTIPOPER = :TOP)"),
                                    {{QStringLiteral("TOP"), Int(codTipOper)}})
                       .toLongLong() > 0;
  topsIntervalo_.insert(codTipOper, tem);
  return tem;
}

// Validates a stored note once for each apportionment row, or once with the note's own cost centre
// and project when it has none. A value missing in both places becomes 0. A note number that is
// not found gives no rows, so nothing is checked and LiberacaoSolicitada ends false.
void TdmMetasONLine::ValidaIntervaloUnicoNota(int codTipOper, qint64 nuNota) {
  auto linhas = Abre(dba_,
                     {QStringLiteral("SELECT CAB.CODEMP, CAB.DTNEG, CAB.DTMOV, CAB.CODPARC,"),
                      QStringLiteral("COALESCE(RAT.CODCENCUS, CAB.CODCENCUS, 0) AS CODCENCUS, COALESCE(RAT.CODPROJ, CAB.CODPROJ, 0) AS CODPROJ"),
                      QStringLiteral("FROM TGFCAB CAB"),
                      QStringLiteral("LEFT JOIN TGFRAT RAT ON (RAT.ORIGEM = 'E' AND RAT.NUFIN = CAB.NUNOTA)"),
                      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA ORDER BY 5, 6")},
                     {{QStringLiteral("NUNOTA"), Int(nuNota)}});
  // Each call below resets LiberacaoSolicitada, so the answers are gathered here. If the first row
  // asks for a release and the second does not, the member alone would end false.
  bool pediu = false;
  for (linhas->First(); !linhas->Eof(); linhas->Next()) {
    ValidaIntervaloUnico(codTipOper, static_cast<int>(linhas->Fields(0).AsInteger()), linhas->Fields(1).AsDateTime(),
                         linhas->Fields(2).AsDateTime(), linhas->Fields(3).AsInteger(), linhas->Fields(4).AsInteger(),
                         linhas->Fields(5).AsInteger(), nuNota);
    pediu = pediu || LiberacaoSolicitada;
  }
  LiberacaoSolicitada = pediu;
}

// Checks one combination of company, partner, cost centre and project against each single interval
// that covers it. The end date is tested first; then, for budgets with a product, group, local or
// brand dimension, each item's quantity is compared with the forecast. The outcome is an
// exception, a message or a release request, the last one signalled through LiberacaoSolicitada.
void TdmMetasONLine::ValidaIntervaloUnico(int codTipOper, int codEmp, TDateTime dtNeg, TDateTime dtMov,
                                          qint64 codParc, qint64 codCenCus, qint64 codProj, qint64 nuNota) {
  // Cleared before the early return, so that a TOP without such budgets does not keep the answer
  // of an earlier call.
  LiberacaoSolicitada = false;
  if (!TemIntervaloUnico(codTipOper)) return;
  // Shared by the budget query and the item query; each names only some of these parameters and
  // Abre leaves out the rest.
  const Parametros filtro{{QStringLiteral("TOP"), Int(codTipOper)},   {QStringLiteral("EMP"), Int(codEmp)},
                          {QStringLiteral("PARC"), Int(codParc)},     {QStringLiteral("CENCUS"), Int(codCenCus)},
                          {QStringLiteral("PROJ"), Int(codProj)},     {QStringLiteral("NUNOTA"), Int(nuNota)}};
  // A zero in the interval's company, partner, cost centre or project means it applies to any
  // value, hence the IN (0, ...) tests. One note can match several budgets, and each is checked in
  // turn.
  auto metas = Abre(
      dba_,
      {QStringLiteral("SELECT CFG.CODMETA, MI.DTFIM, CFG.TIPODATA, CFG.TIPOMSG, CFG.PRODUTO, CFG.GRUPO, CFG.LOCAL,"
                      " CFG.MARCA, CFG.PERCAVISO, MI.DTINIC, MI.CODEMP, MI.CODPARC, MI.CODCENCUS, MI.CODPROJ"),
       QStringLiteral("FROM TGMCFG CFG, TGMCFGI MI"),
       QStringLiteral("WHERE MI.CODMETA = CFG.CODMETA AND CFG.PERIODO = 10 AND CFG.ATIVO = 'S'"),
       QStringLiteral("AND CFG.CODMETA IN (SELECT TME.CODMETA FROM TGMTME TME WHERE TME.CODTIPOPER = :TOP)"),
       QStringLiteral("AND MI.CODEMP IN (0, :EMP) AND MI.CODPARC IN (0, :PARC)"),
       QStringLiteral("AND MI.CODCENCUS IN (0, :CENCUS) AND MI.CODPROJ IN (0, :PROJ)"),
       QStringLiteral("ORDER BY MI.DTFIM DESC, CFG.CODMETA")},
      filtro);
  for (metas->First(); !metas->Eof(); metas->Next()) {
    auto m = [&](int i) -> db::Field& { return metas->Fields(i); };
    const int codMeta = static_cast<int>(m(0).AsInteger());
    const TDateTime dtFim = os::DateOf(m(1).AsDateTime());
    const QString tipoMsg = m(3).AsString().trimmed();
    const bool produto = m(4).AsInteger() != 0, grupo = m(5).AsInteger() != 0, local = m(6).AsInteger() != 0,
               marca = m(7).AsInteger() != 0;
    const double percAviso = m(8).AsFloat();
    // Both sides are cut to whole days, so a note dated 15:00 on the interval's last day is still
    // accepted.
    const TDateTime data = os::DateOf(m(2).AsString().trimmed() == QLatin1String("L") ? dtMov : dtNeg);
    // This comes before the message type is looked at, so a budget of type "I" refuses late dates
    // too, although its quantities are not checked.
    if (dtFim < data)
      throw Exception(QStringLiteral("Data posterior a data máxima ") + os::DateToStr(dtFim) +
                      QStringLiteral(" permitida no Orçamento ") + QString::number(codMeta) + QStringLiteral("."));
    if (tipoMsg == QLatin1String("I") || !(produto || grupo || local || marca)) continue;

    // The same column list goes into SELECT and GROUP BY, which must agree for the grouping to be
    // valid. SEQUENCIA is in both as well, giving one row per item, as the release request is made
    // per item.
    QString colunas;
    if (produto) colunas += QStringLiteral(", ITE.CODPROD, PRO.DESCRPROD");
    if (grupo) colunas += QStringLiteral(", PRO.CODGRUPOPROD");
    if (local) colunas += QStringLiteral(", ITE.CODLOCALORIG");
    if (marca) colunas += QStringLiteral(", PRO.MARCA");
    auto itens = Abre(dba_,
                      {QStringLiteral("SELECT ITE.SEQUENCIA") + colunas + QStringLiteral(", SUM(ITE.QTDNEG) AS QTDNEG"),
                       QStringLiteral("FROM TGFITE ITE"), QStringLiteral(", TGFPRO PRO"), QStringLiteral(", TGFCAB"),
                       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND TGFCAB.NUNOTA = :NUNOTA"),
                       QStringLiteral("AND PRO.CODPROD = ITE.CODPROD"), QStringLiteral("AND TGFCAB.TIPMOV <> 'E'"),
                       QStringLiteral("AND (TGFCAB.TIPMOV <> 'O' OR ITE.PENDENTE = 'S')"),
                       QStringLiteral("GROUP BY ITE.SEQUENCIA") + colunas},
                      filtro);
    for (itens->First(); !itens->Eof(); itens->Next()) {
      auto campo = [&](const char* n) { return itens->FindField(QLatin1String(n)); };
      const int sequencia = static_cast<int>(itens->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
      // These columns exist in the result only when their dimension is on, so the same flags must
      // guard the reads. Dimensions that are off get 0, or "*" for the brand, which the queries
      // below take as "no filter".
      const qint64 codProd = produto ? campo("CODPROD")->AsInteger() : 0;
      const qint64 codGrupo = grupo ? campo("CODGRUPOPROD")->AsInteger() : 0;
      const qint64 codLocal = local ? campo("CODLOCALORIG")->AsInteger() : 0;
      const QString nomeMarca = marca ? campo("MARCA")->AsString().trimmed() : QStringLiteral("*");
      QStringList linhasProduto;
      if (produto) linhasProduto << QStringLiteral("Produto: ") + campo("DESCRPROD")->AsString().trimmed();
      if (grupo) linhasProduto << QStringLiteral("Grupo: ") + QString::number(codGrupo);
      if (local) linhasProduto << QStringLiteral("Local: ") + QString::number(codLocal);
      if (marca) linhasProduto << QStringLiteral("Marca: ") + nomeMarca;

      double quantidade = itens->FieldByName(QStringLiteral("QTDNEG")).AsFloat();
      double previsto = 0;
      // Type "S" skips the forecast, so previsto stays 0 and any positive quantity needs a
      // release.
      if (tipoMsg != QLatin1String("S")) {
        const Parametros p{{QStringLiteral("CODMETA"), Int(codMeta)},  {QStringLiteral("CODPROD"), Int(codProd)},
                           {QStringLiteral("GRUPO"), Int(codGrupo)},  {QStringLiteral("LOCAL"), Int(codLocal)},
                           {QStringLiteral("MARCA"), Txt(nomeMarca)}, {QStringLiteral("NUNOTA"), Int(nuNota)},
                           {QStringLiteral("DTINIC"), Dia(os::DateOf(m(9).AsDateTime()))},
                           {QStringLiteral("MIEMP"), Int(m(10).AsInteger())},  {QStringLiteral("EMP"), Int(codEmp)},
                           {QStringLiteral("MIPARC"), Int(m(11).AsInteger())}, {QStringLiteral("PARC"), Int(codParc)},
                           {QStringLiteral("MICENCUS"), Int(m(12).AsInteger())}, {QStringLiteral("CENCUS"), Int(codCenCus)},
                           {QStringLiteral("MIPROJ"), Int(m(13).AsInteger())}, {QStringLiteral("PROJ"), Int(codProj)}};
        auto prev = Abre(dba_,
                         {QStringLiteral("SELECT QTDPREV FROM TGMMET WHERE CODMETA = :CODMETA"),
                          QStringLiteral("AND (:CODPROD = 0 OR CODPROD = :CODPROD)"),
                          QStringLiteral("AND (:GRUPO = 0 OR CODGRUPOPROD = :GRUPO)"),
                          QStringLiteral("AND (:LOCAL = 0 OR CODLOCAL = :LOCAL)"),
                          QStringLiteral("AND (:MARCA = '*' OR MARCA = :MARCA)")},
                         p);
        // Without a forecast row previsto stays 0 and the quantities of other notes are not added;
        // the item's own quantity, if positive, is then already above the forecast.
        if (!prev->IsEmpty()) {
          previsto = prev->Fields(0).AsFloat();
          // Adds what other notes with status "L" hold from the interval's start on, for the
          // budget's TOPs. This note is excluded because its item is already in quantidade. An
          // item of 10 with 4 delivered adds 6, and items of notes of type "E" count negative.
          // Where the interval names a company, partner, cost centre or project, only notes with
          // the same value count.
          auto real = Abre(
              dba_,
              {QStringLiteral("SELECT SUM((ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) * CASE WHEN CAB.TIPMOV = 'E'"
                              " THEN -1 ELSE 1 END)"),
               QStringLiteral("FROM TGFITE ITE, TGFCAB CAB, TGFPRO PRO"),
               QStringLiteral("WHERE ITE.NUNOTA = CAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD"),
               QStringLiteral("AND CAB.STATUSNOTA = 'L' AND CAB.NUNOTA <> :NUNOTA AND CAB.DTNEG >= :DTINIC"),
               QStringLiteral("AND CAB.CODTIPOPER IN (SELECT TME.CODTIPOPER FROM TGMTME TME WHERE TME.CODMETA = :CODMETA)"),
               QStringLiteral("AND (:MIEMP = 0 OR CAB.CODEMP = :EMP) AND (:MIPARC = 0 OR CAB.CODPARC = :PARC)"),
               QStringLiteral("AND (:MICENCUS = 0 OR CAB.CODCENCUS = :CENCUS) AND (:MIPROJ = 0 OR CAB.CODPROJ = :PROJ)"),
               QStringLiteral("AND (:CODPROD = 0 OR ITE.CODPROD = :CODPROD)"),
               QStringLiteral("AND (:GRUPO = 0 OR PRO.CODGRUPOPROD = :GRUPO)"),
               QStringLiteral("AND (:LOCAL = 0 OR ITE.CODLOCALORIG = :LOCAL)"),
               QStringLiteral("AND (:MARCA = '*' OR PRO.MARCA = :MARCA)"),
               QStringLiteral("AND (CAB.TIPMOV <> 'O' OR ITE.PENDENTE = 'S')")},
              p);
          if (!real->IsEmpty()) quantidade += real->Fields(0).AsFloat();
        }
      }
      const QString orcamento = QStringLiteral("Orçamento: ") + QString::number(codMeta);
      if (quantidade <= previsto) {
        // The warning does not stop the item. With a forecast of 100 and a warning at 80 percent,
        // 85 shows it, while exactly 80 does not.
        if (tipoMsg != QLatin1String("S") && percAviso > 0 && quantidade > Arredonda(percAviso * previsto / 100, 2))
          ui::MessageDlg(QStringLiteral("AVISO: \n\n") +
                             (QStringList{orcamento + QStringLiteral(" com mais de ") + QString::number(percAviso, 'g', 15) +
                                          QStringLiteral("% do previsto.")} +
                              linhasProduto)
                                 .join(QLatin1Char('\n')),
                         ui::MsgDlgType::Information, ui::mbOK);
        continue;
      }
      const QString linhas = (QStringList{orcamento} + linhasProduto).join(QLatin1Char('\n'));
      // Type "A" only informs: the excess is shown and the next item is checked without a release.
      if (tipoMsg == QLatin1String("A")) {
        ui::MessageDlg(QStringLiteral("Qtd acima do permitido.\n\n") + linhas, ui::MsgDlgType::Information, ui::mbOK);
        continue;
      }
      // Only the first row in cascade order is read, and it alone decides.
      auto lib = Abre(dba_,
                      {QStringLiteral("SELECT REPROVADO, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUNOTA"
                                      " AND TABELA = 'TGFITE' AND EVENTO = 54 AND SEQUENCIA = :SEQ ORDER BY SEQCASCATA")},
                      {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("SEQ"), Int(sequencia)}});
      const double liberado = lib->IsEmpty() ? 0 : lib->Fields(1).AsFloat();
      // A refusal is tested before the released value, so a refused row blocks the note whatever
      // value it carries.
      if (!lib->IsEmpty() && lib->Fields(0).AsString().trimmed() == QLatin1String("S"))
        throw Exception(QStringLiteral("SOLICITAÇÃO REPROVADA.\n\n") + linhas);
      // The released value must cover the whole accumulated quantity, not just the excess. With 10
      // in this item and 95 in other notes, 105 released passes and 100 throws; 0, or no row,
      // leads to the request below.
      if (liberado >= quantidade) continue;
      if (liberado > 0) throw Exception(QStringLiteral("Qtd acima do permitido na liberação.\n\n") + linhas);
      SolicitaLiberacaoQuantidade()(nuNota, sequencia, quantidade, previsto, linhas);
      // The loop goes on after a request, so one pass can ask for releases for several items and
      // budgets.
      LiberacaoSolicitada = true;
    }
  }
}
