/*
 * Finds and removes truck weighings still open, meaning TGAPCA rows whose PESOLIQ is null.
 * EmpresasBalanca turns the EMPFUNCBAL text into a comma list of company codes, and NotasPendentes
 * puts that list straight into its IN clause, so callers must obtain it there first.
 * ExcluiPesagemPendente checks the right, logs the attempt, then deletes inside a transaction.
 */
#include "logistics/weighing/notasPendentes.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

QString EmpresasBalanca(const QString& parametro) {
  QStringList codigos;
  // A CR LF pair becomes two line feeds; the empty piece between them is dropped by the blank
  // check below.
  for (const QString& linha : QString(parametro).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
    if (linha.trimmed().isEmpty()) continue;
    bool ok = false;
    const qint64 codigo = linha.trimmed().toLongLong(&ok);
    // Only whole numbers reach the statement.
    if (!ok) throw Exception(QStringLiteral("Parâmetro EMPFUNCBAL tem valores inválidos."));
    // The parsed number is written back, not the text: " 007" gives 7, so the list holds plain
    // integers.
    codigos << QString::number(codigo);
  }
  if (codigos.isEmpty()) throw Exception(QStringLiteral("Parâmetro EMPFUNCBAL não foi configurado."));
  return codigos.join(QLatin1Char(','));
}

QString EmpresasBalanca(TDmTSI& dm) { return EmpresasBalanca(dm.ParamTextoUsuario(QStringLiteral("EMPFUNCBAL"))); }

QList<QVariantMap> NotasPendentes(TDmTSI& dm, QChar tipMov, const QString& empresas) {
  return conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG, VEI.PLACA, CAB.CODPARC, P1.RAZAOSOCIAL, CAB.CODTIPOPER,"
                     " CAB.ORDEMCARGA, CAB.CODMOTORISTA, P2.NOMEPARC, CAB.CODUSU, USU.NOMEUSU, CAB.CODEMP, CAB.DTALTER"
                     " FROM TGFCAB CAB LEFT JOIN TGFPAR P1 ON P1.CODPARC = CAB.CODPARC"
                     " LEFT JOIN TGFPAR P2 ON P2.CODPARC = CAB.CODMOTORISTA"
                     " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
                     " LEFT JOIN TSIUSU USU ON USU.CODUSU = CAB.CODUSU"
                     " WHERE CAB.NUNOTA IN (SELECT NUNOTA FROM TGAPCA WHERE PESOLIQ IS NULL) AND CAB.TIPMOV = :TIPMOV"
                     " AND CAB.CODEMP IN ( ") +
          empresas + QStringLiteral(" ) ORDER BY CAB.NUNOTA"),
      {{QStringLiteral("TIPMOV"), conv::Txt(QString(tipMov))}});
}

void ExcluiPesagemPendente(TDmTSI& dm, qint64 nuNota) {
  bool incluir = false, alterar = false, excluir = false, prop = false, especiais = false;
  dm.PegaAcessoForm(QStringLiteral("TFRMPESAGEM"), incluir, alterar, excluir, prop, especiais);
  if (!excluir) throw Exception(QStringLiteral("Usuário sem permissão para excluir pesagem."));
  dm.GravaLogAcesso(QStringLiteral("TfrmNotasPendentes-Exclusão de Pesagem"));
  db::Transaction t(dm.dba);
  // PESOLIQ IS NULL is tested again here, so a note completed since the list was read keeps its
  // row and the count comes back 0.
  const int excluidas =
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGAPCA WHERE NUNOTA = :NUNOTA AND PESOLIQ IS NULL"), conv::Nota(nuNota));
  if (excluidas == 0) throw Exception(QStringLiteral("Não foi possível excluir a pesagem."));
  t.Commit();
}
