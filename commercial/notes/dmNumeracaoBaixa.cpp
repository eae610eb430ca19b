// Cross write-off of finance between companies of the same group, and the
// removal of a note's open titles with their bank movements.
#include <QVariantMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace dmNumeracaoBaixa {

const QString kBxHistorico = QStringLiteral("BAIXA CRUZADA");

// The first row of a query as column name -> value (empty when none).
QVariantMap BxLinha(TDmTSI& dm, const QString& sql, const conv::Binds& params) {
  return LinhaConsulta(dm, sql, params);
}

qint64 BxCodigo(TDmTSI& dm, const char* tabela, const char* campo) {
  // A counter with no code left answers -1: refuse instead of writing key -1.
  const qint64 codigo = dm.PegaCodigo(QString::fromLatin1(tabela), QString::fromLatin1(campo), 1, 0);
  if (codigo < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  return codigo;
}

// The first open, non-provisional title of a note (empty when none).
QVariantMap BxPrimeiroTitulo(TDmTSI& dm, qint64 nuNota) {
  return BxLinha(dm,
                 QStringLiteral("SELECT NUFIN, RECDESP, VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA"
                                " AND DHBAIXA IS NULL AND PROVISAO = 'N' ORDER BY NUFIN"),
                 {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// A bank movement of one side of the write-off, written by finance; returns
// its NUBCO. The operation type's version is the latest one at the moment.
qint64 BxMovimentoBancario(TDmTSI& dm, TDateTime momento, int codTipOper, int codCtaBcoInt, int codLanc, int recDesp,
                           double valor) {
  const QVariant versao = dm.dba.SelectValue(
      QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER <= :MOMENTO"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(codTipOper)}, {QStringLiteral("MOMENTO"), conv::DataHora(momento)}});
  titulos::TPedidoMovimentoBancario m;
  m.CodTipOper = codTipOper;
  m.CodCtaBcoInt = codCtaBcoInt;
  m.CodLanc = codLanc;
  m.RecDesp = recDesp;
  m.VlrLanc = num::Decimal::De(valor);
  m.Outras = {{QStringLiteral("ORIGMOV"), conv::Txt(QStringLiteral("F"))},
              {QStringLiteral("DTLANC"), conv::DataHora(os::DateOf(momento))},
              {QStringLiteral("CONCILIADO"), conv::Txt(QStringLiteral("N"))},
              {QStringLiteral("DTALTER"), conv::DataHora(momento)},
              {QStringLiteral("DTINCLUSAO"), conv::DataHora(momento)},
              {QStringLiteral("DHTIPOPER"), {versao.isValid() && !versao.isNull() ? versao : QVariant(), db::FieldType::DateTime}},
              {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}};
  return titulos::InsereMovimentoBancario(dm, m);
}

// Settles a title with a bank movement; a compensation link and the history
// text when given.
void BxQuitaTitulo(TDmTSI& dm, TDateTime momento, qint64 nuFin, qint64 nuBco, qint64 nuCompens = 0) {
  QString sql = QStringLiteral(
      "UPDATE TGFFIN SET CODUSUBAIXA = :CODUSU, DHBAIXA = :DHBAIXA, VLRBAIXA = VLRDESDOB,"
      " CODTIPOPERBAIXA = (SELECT CODTIPOPER FROM TGFMBC WHERE NUBCO = :NUBCO),"
      " DHTIPOPERBAIXA = (SELECT DHTIPOPER FROM TGFMBC WHERE NUBCO = :NUBCO), NUBCO = :NUBCO");
  conv::Binds p{{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
             {QStringLiteral("DHBAIXA"), conv::DataHora(os::DateOf(momento))},
             {QStringLiteral("NUBCO"), conv::Int(nuBco)},
             {QStringLiteral("NUFIN"), conv::Int(nuFin)}};
  if (nuCompens != 0) {
    sql += QStringLiteral(", NUCOMPENS = :NUCOMPENS, HISTORICO = :HISTORICO");
    p.append({QStringLiteral("NUCOMPENS"), conv::Int(nuCompens)});
    p.append({QStringLiteral("HISTORICO"), {kBxHistorico, db::FieldType::String}});
  }
  sql += QStringLiteral(" WHERE NUFIN = :NUFIN");
  if (dm.dba.ExecSQL(sql, p) != 1)
    throw Exception(QStringLiteral("Título %1 não encontrado para baixa cruzada.").arg(nuFin));
}

const QString kBxNaoEncontrado = QString::fromUtf8("Financeiro não encontrado para baixa cruzada.");

}  // namespace dmNumeracaoBaixa
}  // namespace

void TdmNumeracaoMotor::BaixaCruzada(qint64 nuNota) {
  TDmTSI& dm = Dm();
  // The pair: the note's TOP version, the company that is the note's
  // partner, the partner that is the note's company and the set-up row.
  const QVariantMap par = dmNumeracaoBaixa::BxLinha(
      dm,
      QStringLiteral(
          "SELECT CAB.NUMNOTA, CAB.VLRNOTA, TPO.ATUALEST, TPO.ATUALFIN, EMPPARC.CODEMP AS EMPPARC,"
          " EMP.CODPARC AS PARCEMP, FAT.CODTIPOPERDESP, FAT.CODTIPOPERREC, FAT.CODCTABCOINTDESP,"
          " FAT.CODCTABCOINTREC, FAT.CODLANCDESP, FAT.CODLANCREC, FAT.CODNAT, FAT.CODCENCUS, FAT.CODPROJ"
          " FROM TGFCAB CAB"
          " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
          " JOIN TSIEMP EMPPARC ON EMPPARC.CODPARC = CAB.CODPARC"
          " JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"
          " JOIN TSIFAT FAT ON FAT.CODEMP = CAB.CODEMP AND FAT.CODPARC = CAB.CODPARC"
          " WHERE CAB.NUNOTA = :NUNOTA AND CAB.CODPARC <> 0 AND COALESCE(TPO.ATUALFIN, 0) <> 0"
          " AND COALESCE(TPO.TIPATUALFIN, ' ') <> 'P'"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (par.isEmpty()) return;

  const TDateTime momento = dm.DataHoraServidor();
  const int atualFin = par.value(QStringLiteral("ATUALFIN")).toInt();
  const qint64 empParc = par.value(QStringLiteral("EMPPARC")).toLongLong();
  const qint64 parcEmp = par.value(QStringLiteral("PARCEMP")).toLongLong();
  auto inteiro = [&](const char* c) { return par.value(QString::fromLatin1(c)).toInt(); };

  if (par.value(QStringLiteral("ATUALEST")).toString().trimmed() != QLatin1String("N")) {
    // A purchase from a group company: settle this payable title against
    // the twin sale's receivable title.
    if (atualFin != -1) return;
    const QVariant gemea = dm.dba.SelectValue(
        QStringLiteral("SELECT MIN(GEM.NUNOTA) FROM TGFCAB GEM, TGFCAB CAB"
                       " WHERE CAB.NUNOTA = :NUNOTA AND GEM.NUNOTA <> CAB.NUNOTA"
                       " AND GEM.CODEMP = :EMPPARC AND GEM.CODPARC = :PARCEMP"
                       " AND GEM.DTNEG = CAB.DTNEG AND GEM.NUMNOTA = CAB.NUMNOTA AND GEM.VLRNOTA = CAB.VLRNOTA"
                       " AND EXISTS (SELECT 1 FROM TGFFIN FIN WHERE FIN.NUNOTA = GEM.NUNOTA"
                       " AND FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N' AND FIN.RECDESP = 1)"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("EMPPARC"), conv::Int(empParc)},
         {QStringLiteral("PARCEMP"), conv::Int(parcEmp)}});
    if (gemea.isNull() || !gemea.isValid())
      throw Exception(QString::fromUtf8("Não encontramos a nota de origem para baixa cruzada."));

    const QVariantMap titulo = dmNumeracaoBaixa::BxPrimeiroTitulo(dm, nuNota);
    if (titulo.isEmpty() || titulo.value(QStringLiteral("RECDESP")).toInt() != -1) throw Exception(dmNumeracaoBaixa::kBxNaoEncontrado);
    const qint64 bcoDesp = dmNumeracaoBaixa::BxMovimentoBancario(dm, momento, inteiro("CODTIPOPERDESP"), inteiro("CODCTABCOINTDESP"),
                                               inteiro("CODLANCDESP"), -1,
                                               titulo.value(QStringLiteral("VLRDESDOB")).toDouble());
    dmNumeracaoBaixa::BxQuitaTitulo(dm, momento, titulo.value(QStringLiteral("NUFIN")).toLongLong(), bcoDesp);

    const QVariantMap tituloGemea = dmNumeracaoBaixa::BxPrimeiroTitulo(dm, gemea.toLongLong());
    if (tituloGemea.isEmpty() || tituloGemea.value(QStringLiteral("RECDESP")).toInt() != 1)
      throw Exception(dmNumeracaoBaixa::kBxNaoEncontrado);
    const qint64 bcoRec = dmNumeracaoBaixa::BxMovimentoBancario(dm, momento, inteiro("CODTIPOPERREC"), inteiro("CODCTABCOINTREC"),
                                              inteiro("CODLANCREC"), 1,
                                              tituloGemea.value(QStringLiteral("VLRDESDOB")).toDouble());
    dmNumeracaoBaixa::BxQuitaTitulo(dm, momento, tituloGemea.value(QStringLiteral("NUFIN")).toLongLong(), bcoRec);
    return;
  }

  // No stock movement (a service billed to a group company): the partner
  // company's payable title is created here as a copy of this one.
  if (atualFin != 1) throw Exception(QString::fromUtf8("Sistema não está preparado para baixa cruzada de despesa."));
  const QVariantMap titulo = dmNumeracaoBaixa::BxPrimeiroTitulo(dm, nuNota);
  if (titulo.isEmpty() || titulo.value(QStringLiteral("RECDESP")).toInt() != 1) throw Exception(dmNumeracaoBaixa::kBxNaoEncontrado);
  const qint64 nuFinNota = titulo.value(QStringLiteral("NUFIN")).toLongLong();
  const double valor = titulo.value(QStringLiteral("VLRDESDOB")).toDouble();

  const qint64 bcoDesp = dmNumeracaoBaixa::BxMovimentoBancario(dm, momento, inteiro("CODTIPOPERDESP"), inteiro("CODCTABCOINTDESP"),
                                             inteiro("CODLANCDESP"), -1, valor);
  const qint64 nuFinCopia = dmNumeracaoBaixa::BxCodigo(dm, "TGFFIN", "NUFIN");
  conv::Binds alteracoes{{QStringLiteral("NUFIN"), conv::Int(nuFinCopia)},
                         {QStringLiteral("RECDESP"), conv::Int(-1)},
                         {QStringLiteral("CODEMP"), conv::Int(empParc)},
                         {QStringLiteral("CODPARC"), conv::Int(parcEmp)}};
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"})
    if (inteiro(c) != 0) alteracoes.append({QString::fromLatin1(c), conv::Int(inteiro(c))});
  if (inteiro("CODCTABCOINTDESP") != 0)
    alteracoes.append({QStringLiteral("CODCTABCOINT"), conv::Int(inteiro("CODCTABCOINTDESP"))});
  titulos::CopiaTitulo(dm, nuFinNota, alteracoes,
                       QStringLiteral("Título %1 não encontrado para baixa cruzada.").arg(nuFinNota));
  dmNumeracaoBaixa::BxQuitaTitulo(dm, momento, nuFinCopia, bcoDesp, nuFinNota);

  const qint64 bcoRec = dmNumeracaoBaixa::BxMovimentoBancario(dm, momento, inteiro("CODTIPOPERREC"), inteiro("CODCTABCOINTREC"),
                                            inteiro("CODLANCREC"), 1, valor);
  dmNumeracaoBaixa::BxQuitaTitulo(dm, momento, nuFinNota, bcoRec, nuFinCopia);
}

void TdmNumeracaoMotor::ExcluiFinanceiroNota(qint64 nuNota) {
  TDmTSI& dm = Dm();
  const TDateTime momento = dm.DataHoraServidor();
  // The open titles, and those the cross write-off settled (their
  // settlement is undone here together with its bank movement).
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUFIN, NUBCO FROM TGFFIN WHERE NUNOTA = :NUNOTA AND PROVISAO = 'N'"
                                     " AND (DHBAIXA IS NULL OR HISTORICO = :HISTORICO) ORDER BY NUFIN")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("HISTORICO")).SetAsString(dmNumeracaoBaixa::kBxHistorico);
  q.Open();
  QList<QPair<qint64, QVariant>> titulos;
  for (q.First(); !q.Eof(); q.Next())
    titulos.append({q.FieldByName(QStringLiteral("NUFIN")).AsInteger(), q.FieldByName(QStringLiteral("NUBCO")).Value()});
  q.Close();
  for (const auto& [nuFin, nuBco] : titulos) {
    const conv::Binds chave{{QStringLiteral("NUFIN"), conv::Int(nuFin)}};
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODUSU = :CODUSU, DTALTER = :DTALTER, NUBCO = NULL,"
                                  " DHBAIXA = NULL, CODTIPOPERBAIXA = NULL, DHTIPOPERBAIXA = NULL, VLRBAIXA = 0"
                                  " WHERE NUFIN = :NUFIN"),
                   {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                    {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                    {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    if (nuBco.isValid() && !nuBco.isNull())
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFMBC WHERE NUBCO = :NUBCO"),
                     {{QStringLiteral("NUBCO"), conv::Int(nuBco.toLongLong())}});
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN"), chave);
  }
}
