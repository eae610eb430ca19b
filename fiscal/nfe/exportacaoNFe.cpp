// The export of stored NF-e documents to a folder, note by note.
#include "fiscal/nfe/exportacaoNFe.h"

#include <QDir>
#include <QFile>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace exportacaoNFe {

// Writes a text as the file; false when it could not.
bool Grava(const QString& arquivo, const QString& texto) {
  // Replaces an existing file. The text is converted first because write counts bytes, not
  // characters: "ação" has 4 characters but 6 bytes in UTF-8, and a shorter count gives false.
  QFile f(arquivo);
  const QByteArray dados = texto.toUtf8();
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(dados) == dados.size();
}

}  // namespace exportacaoNFe
}  // namespace

namespace nfeexporta {

// Text made only of spaces counts as empty. Canceladas and Data are left out because they choose
// the source and the date column without narrowing the search. Exporta does not call this: given
// an empty filter, it takes every note its base query finds.
bool TFiltro::Vazio() const {
  return CodEmp == 0 && CodTipOper == 0 && CodParc == 0 && NumNota == 0 && Serie.trimmed().isEmpty() &&
         Chave.trimmed().isEmpty() && !Inicio.isValid() && !Fim.isValid();
}

// Builds one query from the filter, then writes up to two files per note into the folder. Throws
// when no note matches or a file can't be written; files written before that stay on disk.
TResultado Exporta(TDmTSI& dm, const TFiltro& f, const QString& pasta, const std::function<bool(int, int)>& progresso) {
  using namespace exportacaoNFe;
  const QString alias = f.Canceladas ? QStringLiteral("CAN") : QStringLiteral("CAB");
  // Cancelled notes come from TGFCAN with their cancellation document; the others from TGFCAB,
  // approved or denied, with the note's document and its correction letter.
  QString sql = f.Canceladas
                    ? QStringLiteral("SELECT CAN.NUNOTA, CAN.CHAVENFE, NFE.XMLENVCLICANC FROM TGFCAN CAN JOIN TGFNFE NFE ON "
                                     "NFE.NUNOTA = CAN.NUNOTA WHERE CAN.CHAVENFE IS NOT NULL AND NFE.XMLENVCLICANC IS NOT NULL")
                    : QStringLiteral("SELECT CAB.NUNOTA, CAB.CHAVENFE, NFE.XMLENVCLI, NFE.XMLENVCLICARTA FROM TGFCAB CAB JOIN "
                                     "TGFNFE NFE ON NFE.NUNOTA = CAB.NUNOTA WHERE CAB.STATUSNFE IN ('A', 'D') AND "
                                     "NFE.XMLENVCLI IS NOT NULL");
  conv::Binds binds;
  // Adds condition and value together, so they can't drift apart: CODEMP gives " AND CAB.CODEMP =
  // :CODEMP". Column names come from the literals below, while the user's values are bound.
  auto filtro = [&](const char* coluna, const QString& nome, const db::BoundValue& valor) {
    sql += QStringLiteral(" AND %1.%2 = :%3").arg(alias, QLatin1String(coluna), nome);
    binds.append({nome, valor});
  };
  if (f.CodEmp != 0) filtro("CODEMP", QStringLiteral("CODEMP"), conv::Int(f.CodEmp));
  if (f.CodParc != 0) filtro("CODPARC", QStringLiteral("CODPARC"), conv::Int(f.CodParc));
  if (f.NumNota != 0) filtro("NUMNOTA", QStringLiteral("NUMNOTA"), conv::Int(f.NumNota));
  if (!f.Serie.trimmed().isEmpty()) filtro("SERIENOTA", QStringLiteral("SERIENOTA"), conv::Txt(f.Serie.trimmed()));
  if (!f.Chave.trimmed().isEmpty()) filtro("CHAVENFE", QStringLiteral("CHAVENFE"), conv::Txt(f.Chave.trimmed()));
  // Applies to approved and denied notes only; an export of cancelled ones ignores the operation
  // type.
  if (!f.Canceladas && f.CodTipOper != 0) filtro("CODTIPOPER", QStringLiteral("CODTIPOPER"), conv::Int(f.CodTipOper));
  if (f.Inicio.isValid() || f.Fim.isValid()) {
    // Indexed by the value of f.Data, so the order here must follow that enumeration. The fourth
    // entry depends on the source: cancellation date or entry and exit date.
    const char* colunas[] = {"DTNEG", "DTMOV", "DTFATUR", f.Canceladas ? "DTCANC" : "DTENTSAI"};
    const QString coluna = QLatin1String(colunas[static_cast<int>(f.Data)]);
    // One date is enough. With only a start of 10 March, the range runs from that day to the end
    // of the server's current day; with only an end, it starts in 1900.
    const QDate fim = f.Fim.isValid() ? f.Fim : os::ToQDateTime(dm.DataServidor()).date();
    const QDate inicio = f.Inicio.isValid() ? f.Inicio : QDate(1900, 1, 1);
    sql += QStringLiteral(" AND (%1.%2 IS NOT NULL AND %1.%2 BETWEEN :DATINI AND :DATFIM)").arg(alias, coluna);
    // The end date holds its whole day.
    binds.append({QStringLiteral("DATINI"), conv::Dia(inicio)});
    binds.append({QStringLiteral("DATFIM"), conv::DataHora(QDateTime(fim, QTime(23, 59, 59, 999)))});
  }
  sql += QStringLiteral(" ORDER BY %1.NUNOTA").arg(alias);
  const QList<QVariantMap> notas = conv::Linhas(dm.dba, sql, binds);
  if (notas.isEmpty())
    throw Exception(f.Canceladas
                        ? QStringLiteral("Não foram encontradas notas Canceladas para os filtros informados.")
                        : QStringLiteral("Não foram encontradas notas Aprovadas ou Denegadas para os filtros informados."));
  TResultado r;
  const QDir dir(pasta);
  for (const QVariantMap& n : notas) {
    const QString chave = conv::Texto(n, "CHAVENFE");
    // The key names the file: digits only.
    if (!chave.isEmpty() && TdmNFEFiscal::SoDigitos(chave) == chave) {
      // An empty column produces no file and no error, so a note without a correction letter
      // yields just its "-nfe.xml".
      auto escreve = [&](const char* coluna, const char* sufixo) {
        const QString texto = n.value(QLatin1String(coluna)).toString();
        if (texto.isEmpty()) return;
        const QString arquivo = dir.filePath(chave + QLatin1String(sufixo));
        if (!Grava(arquivo, texto))
          throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo + QLatin1Char('.'));
        r.Arquivos << arquivo;
      };
      if (f.Canceladas) {
        escreve("XMLENVCLICANC", "-can.xml");
      } else {
        escreve("XMLENVCLI", "-nfe.xml");
        escreve("XMLENVCLICARTA", "-cce.xml");
      }
    }
    // Counts notes visited, not files: one with two documents adds 1, and so does one skipped for
    // its key.
    ++r.Notas;
    // Called after each note with the count so far and the total; false stops the export. Stopping
    // at 3 of 5 sets Interrompido, but at 5 of 5 it stays false, as nothing was left out.
    if (progresso && !progresso(r.Notas, static_cast<int>(notas.size()))) {
      r.Interrompido = r.Notas < notas.size();
      break;
    }
  }
  return r;
}

}  // namespace nfeexporta
