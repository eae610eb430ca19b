// Spreadsheet export of a report: the report's dataset written into an
// Excel 97-2003 workbook whose name carries a running number (FH_SEQ_EXCEL),
// then the report shown on screen.
#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "base/xlsescrita.h"
#include <QFileInfo>

#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/report/Modelo.h"
#include "platform/ui/Dialogs.h"

// Writes the rows of Query1 to an .xls file and then shows the same report on screen. ExportaExcel
// takes the running number and the folder from the parameters, asks for the file name, moves the
// number on, lets riEscreveConjunto fill the sheet and logs the run. Query1 must be open and
// relatorio_ ready before the call, since both are used without a check.
QString TdmRelatImpressao::LetraColuna(int coluna) {
  QString letras;
  // The letters have no zero digit, hence the n - 1: column 26 gives n = 27, which yields "A",
  // then n = 1 and another "A", so "AA".
  for (int n = coluna + 1; n > 0; n = (n - 1) / 26) letras.prepend(QChar(u'A' + (n - 1) % 26));
  return letras;
}

namespace {

// Row 0 takes the titles and records start at row 1. Null and blob fields leave their cell
// unwritten, so the columns stay aligned with the field index.
void riEscreveConjunto(db::DataSet& ds, xlsescrita::TPlanilhaSimples& planilha) {
  for (int c = 0; c < ds.FieldCount(); ++c) planilha.Texto(0, c, ds.Fields(c).DisplayName());
  int linha = 1;
  for (ds.First(); !ds.Eof(); ds.Next(), ++linha) {
    for (int c = 0; c < ds.FieldCount(); ++c) {
      db::Field& f = ds.Fields(c);
      if (f.IsNull()) continue;
      switch (f.DataType()) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
          planilha.Numero(linha, c, static_cast<double>(f.AsInteger()), xlsescrita::Formato::Inteiro);
          break;
        case db::FieldType::Float:
        case db::FieldType::BCD:
          planilha.Numero(linha, c, f.AsFloat(), xlsescrita::Formato::Decimal2);
          break;
        case db::FieldType::Date:
        case db::FieldType::DateTime: {
          const double serial = f.AsDateTime();
          // The flag is true when the value has a time part: 45000.5 differs from 45000, a plain
          // date does not.
          planilha.Data(linha, c, serial, serial != static_cast<double>(static_cast<qint64>(serial)));
          break;
        }
        case db::FieldType::Blob:
          break;
        default:
          planilha.Texto(linha, c, f.AsString());
      }
    }
  }
  ds.First();
}

}  // namespace

void TdmRelatImpressao::ExportaExcel() {
  // The logged user's rows win over the general ones (CODUSU 0).
  const qint64 n = dm_.ParamInteiroUsuario(QStringLiteral("FH_SEQ_EXCEL"));
  const QString pasta = dm_.ParamTextoUsuario(QStringLiteral("GIR_DIRETORIO")).trimmed();
  QString arquivo = QStringLiteral("FormatRelConsult") + QString::number(n).rightJustified(4, QLatin1Char('0')) +
                    QStringLiteral(".xls");
  ArquivoProposto = arquivo;
  // Cancelling returns before the number moves, so no number is used up and nothing is logged.
  if (!ui::Ui().SaveFileName(QStringLiteral("Exportar p/ Excel"), QStringLiteral("Arquivos Excel - *.xls|xls"), pasta,
                             arquivo))
    return;
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".xls");
  ArquivoExcel = arquivo;
  // The running number moves forward at once, in a transaction of its own,
  // and never back.
  {
    db::Transaction t(dm_.dba);
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = :INTEIRO WHERE CHAVE = 'FH_SEQ_EXCEL' "
                                   "AND (INTEIRO IS NULL OR INTEIRO < :INTEIRO)"),
                    {{QStringLiteral("INTEIRO"), {n + 1}}});
    t.Commit();
  }
  xlsescrita::TPlanilhaSimples planilha(QStringLiteral("Resultado Exportação"));
  riEscreveConjunto(*Query1, planilha);
  planilha.Salva(arquivo);

  TipoSaida = QStringLiteral("V");
  InformaRelatorioAtual();
  ExibePreview(*relatorio_);
  dm_.GravaLogRelatorio(CodRel, Tipo, QStringLiteral("E"), Query1->SQL.join(QStringLiteral("\r\n")), arquivo);
  // Tried last, so the log row exists even when opening fails.
  if (AbrirExcel && !ui::Ui().OpenDocument(arquivo))
    throw Exception(QStringLiteral("Não foi possível abrir a planilha ") + arquivo);
}
