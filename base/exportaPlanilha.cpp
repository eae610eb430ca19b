// Export of a dataset to an Excel 97-2003 workbook: one column per field,
// a header row of display names, numbered default file names.
#include <QDir>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/xlsescrita.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// The counter row the user reads (his own before the general one) and its
// value; codUsu -1 when there is none.
struct Contador {
  qint64 codUsu = -1;
  qint64 valor = 0;
};

Contador LeContador(TDmTSI& dm) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODUSU, INTEIRO FROM TSIPAR"),
                      QStringLiteral("WHERE CHAVE = 'CONS_SEQUENCIA' AND CODUSU IN (0, :CODUSU)"),
                      QStringLiteral("ORDER BY CODUSU DESC")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.Open();
  Contador c;
  if (!q.Eof()) {
    c.codUsu = q.Fields(0).AsInteger();
    c.valor = q.Fields(1).AsInteger();
  }
  return c;
}

// Moves the counter on in its own short transaction; inside a transaction of
// the caller the change joins it (a savepoint), and the caller decides its
// fate. The counter only moves forwards: a workstation that moved it past
// the value read meanwhile keeps its step.
void AvancaContador(TDmTSI& dm, const Contador& c) {
  if (c.codUsu < 0) return;
  db::Transaction t(dm.dba);
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("UPDATE TSIPAR SET INTEIRO = :INTEIRO"),
                      QStringLiteral("WHERE CHAVE = 'CONS_SEQUENCIA' AND CODUSU = :CODUSU"),
                      QStringLiteral("AND (INTEIRO IS NULL OR INTEIRO < :INTEIRO)")};
  q.ParamByName(QStringLiteral("INTEIRO")).SetAsInteger(c.valor + 1);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(c.codUsu);
  q.ExecSQL();
  t.Commit();
}

}  // namespace

void TDmTSI::ExportaParaExcel(db::DataSet& dados, QString& arquivo) {
  if (!PodeExportarImprimir) throw Exception(QStringLiteral("Exportação proibida pelo controle de acesso."));
  arquivo.clear();
  if (dados.Bof() && dados.Eof()) return;
  if (dados.FieldCount() > xlsescrita::kMaxColunas)
    throw Exception(QStringLiteral("A planilha comporta no máximo %1 colunas.").arg(xlsescrita::kMaxColunas));

  const int registro = dados.RecNo();
  dados.DisableControls();
  auto restaura = [&] {
    if (registro > 0 && dados.Active()) dados.SetRecNo(registro);
    dados.EnableControls();
  };
  try {
    const Contador contador = LeContador(*this);
    QString nome = QStringLiteral("Consulta") + IntToStrZero(contador.valor, 4) + QStringLiteral(".xls");
    const QString pasta = ParamTextoUsuario(QStringLiteral("GIR_DIRETORIO")).trimmed();
    if (!pasta.isEmpty()) nome = QDir(pasta).filePath(nome);
    if (!ui::Ui().SaveFileName(QStringLiteral("Exportar para Excel"),
                               QStringLiteral("Pasta de trabalho do Excel 97-2003 (*.xls)"), pasta, nome))
      throw Exception(QStringLiteral("A escolha do arquivo foi cancelada"));
    AvancaContador(*this, contador);

    xlsescrita::TPlanilhaSimples planilha(QStringLiteral("Resultado Exportação"));
    // Secret fields (passwords) never leave the program.
    std::vector<int> colunas;
    for (int c = 0; c < dados.FieldCount(); ++c)
      if (!dados.Fields(c).Secreto) colunas.push_back(c);
    for (size_t c = 0; c < colunas.size(); ++c)
      planilha.Texto(0, static_cast<int>(c), dados.Fields(colunas[c]).DisplayName());
    int linha = 1;
    for (dados.First(); !dados.Eof(); dados.Next(), ++linha) {
      for (size_t i = 0; i < colunas.size(); ++i) {
        const int c = static_cast<int>(i);
        const db::Field& f = dados.Fields(colunas[i]);
        if (f.IsNull()) continue;
        switch (f.DataType()) {
          case db::FieldType::SmallInt:
          case db::FieldType::Integer:
            planilha.Numero(linha, c, static_cast<double>(f.AsInteger()), xlsescrita::Formato::Inteiro);
            break;
          case db::FieldType::BCD:
            planilha.Numero(linha, c, std::trunc(f.AsFloat()), xlsescrita::Formato::Inteiro);
            break;
          case db::FieldType::Float:
            planilha.Numero(linha, c, f.AsFloat(), xlsescrita::Formato::Decimal2);
            break;
          case db::FieldType::String:
          case db::FieldType::Memo:
            planilha.Texto(linha, c, f.AsString().left(255));
            break;
          case db::FieldType::Date:
          case db::FieldType::DateTime: {
            const double v = f.AsDateTime();
            planilha.Data(linha, c, v, v != std::floor(v));
            break;
          }
          default:
            break;
        }
      }
    }
    planilha.Salva(nome);
    arquivo = nome;
  } catch (...) {
    restaura();
    throw;
  }
  restaura();
}
