// The document formatter: the data query (variables, date literals, the
// read-only run), the page design, preview, print and the exports.
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovOkCan.h"
#include "base/TovQuery.h"
#include "base/dmRelDoc.h"
#include "base/frmFiltros.h"
#include "base/report/exportaDados.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "print/frmRelDoc.h"

namespace {

// Executa raises this when a preview or print run ends with the data query closed or without rows.
// A design run is exempt, so a page can be drawn before its query returns anything.
const char* const kRelDocExeVazio = "Nenhum registro encontrado para o relatório";
// MontaConsulta shows this text first and then rethrows the original exception, so the specific
// error still reaches the caller.
const char* const kRelDocExeErroSql = "Erro ao Executar o SQL\rVerifique a Query!";

// Positions of the text outside single-quoted literals.
QVector<bool> RelDocExeForaDeTexto(const QString& sql) {
  // One flag per character, true outside quotes; the quote marks themselves count as inside. For
  // A='x' the flags are true, true, false, false, false.
  QVector<bool> fora(sql.size(), true);
  bool dentro = false;
  for (int i = 0; i < sql.size(); ++i) {
    if (sql[i] == QLatin1Char('\'')) {
      // A doubled quote toggles twice, so 'a''b' stays inside for its whole length. A quote that
      // is not closed marks the rest of the text as inside.
      dentro = !dentro;
      fora[i] = false;
      continue;
    }
    fora[i] = !dentro;
  }
  return fora;
}

// The caption of a "?": the column compared with it, else its number.
QString RelDocExeNomeInterrogacao(const QString& antes, int numero) {
  // Anchored at the end of the text before the "?", so only a column directly beside it counts.
  // "WHERE A.COD >= " gives A.COD, and "COD IN (" gives COD; the second "?" of "COD IN (?, ?)"
  // follows a comma and falls back to its number.
  static const QRegularExpression coluna(
      QStringLiteral("([A-Za-z_][A-Za-z0-9_.]*)\\s*(=|<>|>=|<=|>|<|\\bLIKE\\b|\\bIN\\s*\\()\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = coluna.match(antes);
  return m.hasMatch() ? m.captured(1) : QStringLiteral("Variável %1").arg(numero);
}

// The typed kinds are read from the trimmed answer; a text answer keeps its blanks, since they may
// matter in a comparison.
db::BoundValue RelDocExeValor(const QString& tipo, const QString& resposta) {
  const QString r = resposta.trimmed();
  if (tipo == QLatin1String("DAT")) return {os::ToQDateTime(os::StrToDate(r)), db::FieldType::DateTime};
  if (tipo == QLatin1String("DTH")) return {os::ToQDateTime(os::StrToDateTime(r)), db::FieldType::DateTime};
  if (tipo == QLatin1String("INT")) return {os::StrToInt(r), db::FieldType::Integer};
  if (tipo == QLatin1String("NUM")) return {os::StrToFloat(r), db::FieldType::Float};
  return {resposta, db::FieldType::String};
}

}  // namespace

// These hooks are static, so replacing one changes it for every document screen at once, the
// module subclasses included.
std::function<void(TRelatorioDoc&)> TfrmRelDoc::MostraPreview = [](TRelatorioDoc& r) { r.MostraPreview(); };
std::function<void(TRelatorioDoc&)> TfrmRelDoc::ImprimeRelatorio = [](TRelatorioDoc& r) { r.Imprime(); };
std::function<bool(TRelatorioDoc&, QWidget*)> TfrmRelDoc::AbreDesigner = [](TRelatorioDoc& r, QWidget* dono) {
  return r.Desenha(dono);
};
std::function<int(TfrmFRVar&)> TfrmRelDoc::PerguntaVariaveis = [](TfrmFRVar& d) { return d.exec(); };

// ---- query text helpers ------------------------------------------------------------------------

void TrocaDatasPorParametros(QString& sql, QList<QPair<QString, db::BoundValue>>& datas) {
  // Copies the text character by character, replacing only complete date literals: D >=
  // #01/02/2024# AND S = '#x#' becomes D >= :DAT1 AND S = '#x#'.
  datas.clear();
  const QVector<bool> fora = RelDocExeForaDeTexto(sql);
  QString resultado;
  int i = 0;
  while (i < sql.size()) {
    if (sql[i] == QLatin1Char('#') && fora[i]) {
      const int fim = sql.indexOf(QLatin1Char('#'), i + 1);
      TDateTime data = 0;
      // Both signs must lie outside quotes; otherwise the opening "#" is copied as ordinary text.
      if (fim > i && fora[fim]) {
        const QString texto = sql.mid(i + 1, fim - i - 1).trimmed();
        // A plain date is tried first, then a date with time. On failure only the opening "#" is
        // copied, so the next "#" can itself open a literal: #A#01/02/2024# becomes #A:DAT1.
        if (!texto.isEmpty() && (os::TryStrToDate(texto, data) || os::TryStrToDateTime(texto, data))) {
          const QString nome = QStringLiteral("DAT%1").arg(datas.size() + 1);
          datas.append({nome, {os::ToQDateTime(data), db::FieldType::DateTime}});
          resultado += QLatin1Char(':') + nome;
          i = fim + 1;
          continue;
        }
      }
    }
    resultado += sql[i];
    ++i;
  }
  sql = resultado;
}

// The order of this list is a contract: entry k is asked k-th, takes answer k and becomes
// parameter :VAR(k+1) in SubstituiVariaveis.
QList<TVariavelConsulta> VariaveisConsulta(const QString& sql) {
  QList<TVariavelConsulta> vars;
  const QVector<bool> fora = RelDocExeForaDeTexto(sql);
  int interrogacoes = 0;
  for (int i = 0; i < sql.size(); ++i) {
    if (!fora[i]) continue;
    if (sql[i] == QLatin1Char('?')) {
      TVariavelConsulta v;
      // Each "?" gets its own entry even when the caption repeats, because its position is its
      // only identity. The counter covers the "?" marks alone, not the bracketed names.
      v.nome = RelDocExeNomeInterrogacao(sql.left(i), ++interrogacoes);
      v.tipo = QStringLiteral("TXT");
      vars << v;
    } else if (sql[i] == QLatin1Char('[')) {
      const int fim = sql.indexOf(QLatin1Char(']'), i + 1);
      if (fim < 0) break;  // an unclosed bracket stays as written
      TVariavelConsulta v;
      v.nome = sql.mid(i, fim - i + 1);
      v.colchetes = true;
      // Skips the opening bracket: [DatIni] gives DAT and a date, while [CLIENTE] gives CLI and is
      // treated as text.
      const QString letras = v.nome.mid(1, 3).toUpper();
      v.tipo = letras == QLatin1String("DAT") || letras == QLatin1String("DTH") || letras == QLatin1String("INT") ||
                       letras == QLatin1String("NUM")
                   ? letras
                   : QStringLiteral("TXT");
      bool visto = false;
      // Names are compared without regard to case, so [INTX] and [intx] are asked once.
      // SubstituiVariaveis must match them the same way.
      for (const TVariavelConsulta& o : vars) visto = visto || (o.colchetes && o.nome.compare(v.nome, Qt::CaseInsensitive) == 0);
      if (!visto) vars << v;
      // Jumps to the closing bracket, so a "?" inside a bracketed name is not taken for a
      // variable.
      i = fim;
    }
  }
  return vars;
}

void SubstituiVariaveis(QString& sql, const QList<TVariavelConsulta>& variaveis, const QStringList& respostas,
                        QList<QPair<QString, db::BoundValue>>& parametros) {
  parametros.clear();
  QList<db::BoundValue> valores;
  // All answers are converted before the text is touched, so a conversion error leaves sql as it
  // was. A missing answer is read as an empty string.
  for (int k = 0; k < variaveis.size(); ++k) valores << RelDocExeValor(variaveis[k].tipo, respostas.value(k));
  for (int k = 0; k < variaveis.size(); ++k) parametros.append({QStringLiteral("VAR%1").arg(k + 1), valores[k]});
  // The "?" in order; a bracketed name by its entry.
  QList<int> interrogacoes;
  // Holds the list positions of the "?" entries, as bracketed names may stand between them. For A
  // = ? AND B = [INTX] AND C = ? AND D = [intx] it holds 0 and 2, and the parameters come out as
  // :VAR1, :VAR2, :VAR3, :VAR2.
  for (int k = 0; k < variaveis.size(); ++k)
    if (!variaveis[k].colchetes) interrogacoes << k;
  const QVector<bool> fora = RelDocExeForaDeTexto(sql);
  QString resultado;
  int proxima = 0;
  for (int i = 0; i < sql.size(); ++i) {
    // The bound on proxima keeps a "?" that has no entry in the list as written.
    if (fora[i] && sql[i] == QLatin1Char('?') && proxima < interrogacoes.size()) {
      resultado += QStringLiteral(":VAR%1").arg(interrogacoes[proxima++] + 1);
      continue;
    }
    if (fora[i] && sql[i] == QLatin1Char('[')) {
      const int fim = sql.indexOf(QLatin1Char(']'), i + 1);
      if (fim > i) {
        const QString nome = sql.mid(i, fim - i + 1);
        int k = -1;
        for (int j = 0; j < variaveis.size() && k < 0; ++j)
          if (variaveis[j].colchetes && variaveis[j].nome.compare(nome, Qt::CaseInsensitive) == 0) k = j;
        // A bracketed text with no entry falls through, and its characters are copied unchanged.
        if (k >= 0) {
          resultado += QStringLiteral(":VAR%1").arg(k + 1);
          i = fim;
          continue;
        }
      }
    }
    resultado += sql[i];
  }
  sql = resultado;
}

// ---- the data query ------------------------------------------------------------------------------

TfrmFRVar* TfrmRelDoc::DialogoVariaveis() {
  // The dialog is created once and kept for later runs; the form is its parent and deletes it.
  if (!frVar_) {
    frVar_ = new TfrmFRVar(this);
    frVar_->setObjectName(QStringLiteral("frmFRVar"));
  }
  return frVar_;
}

// One SELECT only, run on the main connection inside a read-only
// transaction of its own (inside one already open: a savepoint undone at
// once). The rows stay in the dataset.
void TfrmRelDoc::AbreConsulta(const QString& sql) {
  TDmTSI& dm = DmTSI();
  // Checked before the connection is used, so a refused text starts no transaction.
  if (!SqlSomenteLeitura(sql))
    throw Exception(QStringLiteral("O SQL do documento nº ") + dsetSingle->FieldByName(QStringLiteral("CODREL")).AsString() +
                    QStringLiteral(" deve ser uma consulta (SELECT)."));
  db::Connection& c = dm.dba;
  if (c.InTransaction()) {
    c.RunUndone([&] { Campos->Open(); });
    return;
  }
  const bool sqlite = c.GetEngine() == db::Engine::SQLite;
  const db::TransactionTicket t = c.StartTransaction();
  try {
    // In SQLite query_only belongs to the connection and outlives the transaction, so both the
    // success and the error path must turn it off, or later saves on this connection would fail.
    // The other form applies to the current transaction only.
    c.ExecSQL(sqlite ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("SET TRANSACTION READ ONLY"));
    Campos->Open();
  } catch (...) {
    // Errors raised while cleaning up are kept from replacing the one that stopped the query.
    Ignora("TfrmRelDoc::AbreConsulta", "the query's own error is the one reported", [&] {
      if (sqlite) c.ExecSQL(QStringLiteral("PRAGMA query_only = OFF"));
      c.Rollback(t);
    });
    throw;
  }
  if (sqlite) c.ExecSQL(QStringLiteral("PRAGMA query_only = OFF"));
  c.Rollback(t);
}

bool TfrmRelDoc::MontaConsulta() {
  if (!modoEdicao_) ExigeRelatorio();
  ui::Ampulheta ampulheta;
  // 1. The layout's query text.
  Campos->Close();
  // The text comes from the editor on screen, so changes not yet saved are what runs.
  QString sql = memQuery->toPlainText();
  // 2. The variables asked, each a bound value of its kind.
  const QList<TVariavelConsulta> vars = VariaveisConsulta(sql);
  QStringList respostas;
  if (!vars.isEmpty()) {
    TfrmFRVar& dlg = *DialogoVariaveis();
    dlg.GuardaRespostas();
    for (const TVariavelConsulta& v : vars) dlg.AdicionaVariavel(v.nome, v.tipo);
    const int r = PerguntaVariaveis(dlg);
    // A cancelled dialog leaves the data query closed, while Variaveis and ParametrosConsulta
    // still hold the previous run's values.
    if (r != ui::mrOk && r != QDialog::Accepted) return false;
    for (int i = 0; i < vars.size(); ++i) respostas << dlg.ValorVariavel(i);
    for (int i = 0; i < dlg.Valores.size() && i < respostas.size(); ++i) dlg.Valores[i] = respostas[i];
  }
  // 3. The engine's variables: names without brackets, values as typed.
  Variaveis.clear();
  // The report engine gets the answers as text under the bare name, [DATINI] as DATINI, while the
  // query gets the converted values.
  for (int i = 0; i < vars.size(); ++i) {
    QString nome = vars[i].nome;
    nome.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    Variaveis.append({nome, respostas.value(i)});
  }
  QList<QPair<QString, db::BoundValue>> parametros, datas;
  SubstituiVariaveis(sql, vars, respostas, parametros);
  // 4. Date literals become :DAT1, :DAT2, ...
  TrocaDatasPorParametros(sql, datas);
  // The VAR and DAT prefixes keep the names of the two lists apart, so they can be joined and
  // bound in one loop.
  ParametrosConsulta = parametros + datas;
  Campos->SQL = sql.split(QRegularExpression(QStringLiteral("\r?\n")));
  for (const auto& [nome, valor] : ParametrosConsulta) {
    db::Param& p = Campos->ParamByName(nome);
    p.SetValue(valor.value);
    // The type is set after the value, so the variable's declared kind is the last one assigned.
    p.DataType = valor.type;
  }
  // 5. Open.
  try {
    AbreConsulta(sql);
  } catch (...) {
    // This also covers the refusal of a text that is not a SELECT, since that check is inside
    // AbreConsulta.
    ui::ShowMessage(QString::fromUtf8(kRelDocExeErroSql));
    throw;
  }
  return true;
}

void TfrmRelDoc::btnMontarClick() { MontaConsulta(); }

void TfrmRelDoc::EditorQuery() {
  TfTovOkCan dlg(this);
  dlg.setWindowTitle(QStringLiteral("Editor de Query"));
  dlg.setObjectName(QStringLiteral("frmEditorQuery"));
  dlg.resize(560, 380);
  auto* l = new QVBoxLayout(dlg.pnlCentro);
  l->setContentsMargins(0, 0, 0, 0);
  auto* memo = new QPlainTextEdit(dlg.pnlCentro);
  memo->setObjectName(QStringLiteral("memEditor"));
  memo->setPlainText(memQuery->toPlainText());
  memo->setReadOnly(memQuery->isReadOnly());
  l->addWidget(memo);
  const int r = dlg.exec();
  if ((r != QDialog::Accepted && r != ui::mrOk) || memQuery->isReadOnly()) return;
  // Written back only when different, because setPlainText resets the undo history and signals a
  // change even for equal text.
  if (memo->toPlainText() != memQuery->toPlainText()) memQuery->setPlainText(memo->toPlainText());
  // Closes the rows of the former text. The SQL set here still has its "?" and bracketed
  // variables; MontaConsulta replaces it with the parameterised form on the next run.
  Campos->Close();
  Campos->SQL = memQuery->toPlainText().split(QRegularExpression(QStringLiteral("\r?\n")));
}

// ---- the page design -------------------------------------------------------------------------------

void TfrmRelDoc::CarregaLayout() {
  // Prepares repDoc from the stored design and the state left by MontaConsulta, which therefore
  // runs first in Executa.
  const qint64 codigo = dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger();
  queGrafico->Close();
  queGrafico->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codigo);
  queGrafico->ParamByName(QStringLiteral("TIPO")).SetAsString(Tipo);
  queGrafico->Open();
  db::Field* grafico = queGrafico->IsEmpty() ? nullptr : &queGrafico->FieldByName(QStringLiteral("GRAFIC"));
  // A null design loads as an empty one.
  repDoc->CarregaDesign(grafico && !grafico->IsNull() ? grafico->AsString() : QString());
  queGrafico->Close();
  // The logo, when ticked and the file exists.
  const QString logo = edtLogomarca->text();
  // A missing file or an unticked box gives an empty path, which also clears the logo of a
  // document loaded earlier.
  repDoc->Logomarca = chkLogomarca->isChecked() && !logo.isEmpty() && QFile::exists(logo) ? logo : QString();
  repDoc->Titulo = dsetSingle->FieldByName(QStringLiteral("NOME")).AsString();
  repDoc->LigaDataSet(QStringLiteral("Campos"), Campos);
  // Detached when inactive, so the report does not keep a binding from an earlier load.
  if (Dados_Pagina2->Active()) repDoc->LigaDataSet(QStringLiteral("Dados_Pagina2"), Dados_Pagina2);
  else repDoc->DesligaDataSet(QStringLiteral("Dados_Pagina2"));
  // Cleared first, so variables of another document do not linger in the report.
  repDoc->LimpaVariaveis();
  for (const auto& [nome, valor] : Variaveis) repDoc->DefineVariavel(nome, valor);
}

// Writes the design straight to its row, outside the dataset, in a transaction that is undone
// before the error is passed on.
void TfrmRelDoc::GravaLayout() {
  TDmTSI& dm = DmTSI();
  const qint64 codigo = dsetSingle->FieldByName(QStringLiteral("CODREL")).AsInteger();
  IniciaTransacao();
  try {
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :GRAFIC WHERE TIPO = :TIPO AND CODEMP = 1 AND CODREL = :CODREL"),
                   {{QStringLiteral("GRAFIC"), {repDoc->Design(), db::FieldType::Memo}},
                    {QStringLiteral("TIPO"), {Tipo, db::FieldType::String}},
                    {QStringLiteral("CODREL"), {codigo, db::FieldType::Integer}}});
    ConfirmaTransacao();
  } catch (...) {
    DesfazTransacao();
    throw;
  }
}

void TfrmRelDoc::Executa(TModoExecucao modo) {
  if (modo != TModoExecucao::Desenhar && !modoEdicao_) ExigeRelatorio();
  Campos->Close();
  // Cancelling the variables ends a preview or print, but a design goes on with the data query
  // closed.
  if (!MontaConsulta()) {
    if (modo != TModoExecucao::Desenhar) return;
  }
  CarregaLayout();
  if (modo != TModoExecucao::Desenhar && (!Campos->Active() || Campos->IsEmpty()))
    throw Exception(QString::fromUtf8(kRelDocExeVazio));
  // Skipped for a design, so a page that fails this check can still be opened in the designer.
  if (modo != TModoExecucao::Desenhar) repDoc->ExigeSuportado();
  switch (modo) {
    case TModoExecucao::Visualizar: MostraPreview(*repDoc); break;
    case TModoExecucao::Imprimir: ImprimeRelatorio(*repDoc); break;
    case TModoExecucao::Desenhar:
      // The design mode only prepares the report and puts the record in edit state; btnLayoutClick
      // opens the designer afterwards.
      if (!Editando()) dsetSingle->Edit();
      break;
  }
}

void TfrmRelDoc::btnLayoutClick() {
  ExigeSemInsercao();
  if (memQuery->toPlainText().trimmed().isEmpty()) throw Exception(QStringLiteral("A Query está vazia!."));
  Executa(TModoExecucao::Desenhar);
  // The design is stored only when the designer returns true; otherwise the row keeps its former
  // GRAFIC.
  if (AbreDesigner(*repDoc, this)) GravaLayout();
}

// ---- exports and messages -----------------------------------------------------------------------------

void TfrmRelDoc::ExportarExcel(bool abrir) {
  // Open rows are reused only while the grid tab is in front; from another tab the query runs
  // again and asks its variables again.
  if (pagRelDoc->currentWidget() != tabGrade || !Campos->Active()) {
    if (!MontaConsulta()) return;
  }
  QString arquivo;
  DmTSI().ExportaParaExcel(*Campos, arquivo);
  // The name starts out empty, and if it is still empty after the export there is nothing to open.
  if (!abrir || arquivo.isEmpty()) return;
  if (!ui::Ui().OpenDocument(arquivo)) throw Exception(QStringLiteral("Não foi possível abrir a planilha ") + arquivo);
}

namespace {
void RelDocExeGrava(const QString& arquivo, const QByteArray& bytes) {
  QFile f(arquivo);
  // A short write counts as a failure too. Truncating means an existing file loses its old content
  // as soon as it opens.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo);
}
}  // namespace

void TfrmRelDoc::ExportaCsv(const QString& arquivo) { repDoc->GeraCsv(arquivo); }

// The three exports run no query themselves; they use repDoc as the last load left it.
void TfrmRelDoc::ExportaHtml(const QString& arquivo) { RelDocExeGrava(arquivo, repDoc->GeraHtml().toUtf8()); }

void TfrmRelDoc::ExportaTexto(const QString& arquivo) {
  // The text export is written in the Windows-1252 code page, unlike the HTML one, which is UTF-8.
  RelDocExeGrava(arquivo, os::ToCp1252(repDoc->GeraTexto()));
}

bool TfrmRelDoc::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem == ui::MSG_IMPRIMIR) {
    Protegido([&] { Executa(TModoExecucao::Imprimir); });
    // True means the message was recognised, not that something was printed: it is also returned
    // when the user cancels the variables.
    return true;
  }
  if (mensagem == ui::MSG_VISUALIZAR) {
    Protegido([&] { Executa(TModoExecucao::Visualizar); });
    return true;
  }
  return false;
}
