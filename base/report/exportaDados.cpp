/*
 * Turns a dataset's rows into a text file of separated or fixed-width lines. ExportaDataSet checks
 * the name and type, opens the output and hands the dataset to one of two row writers. Each writer
 * picks its fields once, walks the records from the first and sends finished lines to
 * SaidaExporta, which encodes them. Small helpers decide which fields go out and how wide, aligned
 * or quoted a value is. A failure to open, write or flush raises an exception, and a destructor
 * puts the dataset's position and controls back.
 */
#include "base/report/exportaDados.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <vector>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/Codec.h"

QString AjustaLargura(const QString& texto, int largura, Qt::Alignment alinhamento) {
  // A negative width counts as 0 and gives an empty text; QString::left with a negative count
  // would return the whole text instead.
  if (largura < 0) largura = 0;
  if (texto.size() == largura) return texto;
  if (texto.size() > largura) return texto.left(largura);
  const int faltam = largura - static_cast<int>(texto.size());
  // Vertical flags are masked off, so AlignRight | AlignVCenter still pads on the left.
  const Qt::Alignment h = alinhamento & Qt::AlignHorizontal_Mask;
  if (h == Qt::AlignLeft) return texto + QString(faltam, QLatin1Char(' '));
  if (h == Qt::AlignRight) return QString(faltam, QLatin1Char(' ')) + texto;
  if (h == Qt::AlignHCenter) {
    // With 5 blanks missing, 2 go to the left and 3 to the right.
    const int esquerda = faltam / 2;
    return QString(esquerda, QLatin1Char(' ')) + texto + QString(faltam - esquerda, QLatin1Char(' '));
  }
  return texto;
}

bool CampoExportavel(const db::Field& f) {
  if (!f.Visible || f.Secreto) return false;
  switch (f.DataType()) {
    case db::FieldType::Unknown:
    case db::FieldType::Blob:
    case db::FieldType::Memo:
      return false;
    default:
      return true;
  }
}

Qt::Alignment AlinhamentoCampo(const db::Field& f) {
  return db::IsNumericType(f.DataType()) ? Qt::AlignRight : Qt::AlignLeft;
}

int LarguraCampo(const db::Field& f) {
  // A display width wins even when it is shorter than the values, which AjustaLargura then cuts.
  if (f.DisplayWidth > 0) return f.DisplayWidth;
  switch (f.DataType()) {
    case db::FieldType::String:
    case db::FieldType::FixedChar:
      return f.Size() > 0 ? f.Size() : 20;
    case db::FieldType::Boolean:
      return 5;
    case db::FieldType::SmallInt:
      return 6;
    case db::FieldType::Integer:
      return 11;
    case db::FieldType::Date:
    case db::FieldType::Time:
      return 10;
    case db::FieldType::DateTime:
      return 19;
    default:
      return 15;
  }
}

QString ValorSeparado(const QString& valor, bool texto, QChar separador) {
  // With "," as separator the number 1,5 leaves as "1,5" in quotes while 15 stays bare, and the
  // text a"b becomes "a""b".
  const bool precisa = texto || valor.contains(separador) || valor.contains(QLatin1Char('"')) ||
                       valor.contains(QLatin1Char('\n')) || valor.contains(QLatin1Char('\r'));
  if (!precisa) return valor;
  QString v = valor;
  v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + v + QLatin1Char('"');
}

namespace {

bool CampoTextoExporta(const db::Field& f) {
  return f.DataType() == db::FieldType::String || f.DataType() == db::FieldType::FixedChar;
}

// Writes the lines into the file as Windows-1252 text with CR LF ends.
class SaidaExporta {
 public:
  explicit SaidaExporta(const QString& caminho) : f_(caminho) {
    if (!f_.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho, f_));
    caminho_ = caminho;
  }
  void Linha(const QString& l) {
    if (f_.write(os::ToCp1252(l) + "\r\n") < 0)
      throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho_, f_));
  }
  void Fecha() {
    // QFile buffers its writes, so a full disk may show only at this flush; the implicit close in
    // the destructor would not report it.
    if (!f_.flush()) throw Exception(os::MensagemErroArquivo(os::OperacaoArquivo::Gravar, caminho_, f_));
    f_.close();
  }

 private:
  QFile f_;
  QString caminho_;
};

void EscreveCSV(db::DataSet& ds, SaidaExporta& s, int limite, QChar sep) {
  // CampoExportavel refuses memo fields, so they are gathered apart and written as blocks below
  // their record; Blob fields enter neither list.
  std::vector<db::Field*> campos, memos;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    if (CampoExportavel(f)) campos.push_back(&f);
    else if (f.Visible && !f.Secreto && f.DataType() == db::FieldType::Memo) memos.push_back(&f);
  }
  const QString estrelas(66, QLatin1Char('*'));
  const QString tracos(66, QLatin1Char('-'));
  int escritos = 0;
  for (ds.First(); !ds.Eof() && (limite == 0 || escritos < limite); ds.Next()) {
    if (!memos.empty()) s.Linha(estrelas);
    QStringList valores;
    // A null text field is not quoted for its kind alone, whereas an empty text that is not null
    // leaves as a pair of quotes.
    for (db::Field* f : campos) valores << ValorSeparado(f->Text(), CampoTextoExporta(*f) && !f->IsNull(), sep);
    s.Linha(valores.join(sep));
    for (db::Field* m : memos) {
      s.Linha(tracos);
      s.Linha(m->DisplayName() + QLatin1Char(':'));
      s.Linha(tracos);
      QString texto = m->AsString();
      // Reduced to a single line break form so that the split leaves no CR at the end of a piece;
      // Linha adds its own CR LF.
      texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      // Splitting an empty text would give one empty piece and so a blank line; an empty memo
      // keeps just its heading.
      if (!texto.isEmpty())
        for (const QString& l : texto.split(QLatin1Char('\n'))) s.Linha(l);
    }
    ++escritos;
  }
}

void EscreveLarguraFixa(db::DataSet& ds, SaidaExporta& s, int limite, const QHash<QString, Qt::Alignment>& alinhamentos) {
  std::vector<db::Field*> campos;
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (CampoExportavel(ds.Fields(i))) campos.push_back(&ds.Fields(i));
  int sequencia = 0;
  int escritos = 0;
  for (ds.First(); !ds.Eof() && (limite == 0 || escritos < limite); ds.Next()) {
    QString linha;
    for (db::Field* f : campos) {
      const int largura = LarguraCampo(*f);
      // This column ignores the field's value and carries a running number filled with zeros: at
      // width 4 the third line gets 0003. Past the width the last digits remain, so 12345 gives
      // 2345.
      if (f->DisplayName().toUpper() == QLatin1String("SEQTXT"))
        linha += QStringLiteral("%1").arg(++sequencia, largura, 10, QLatin1Char('0')).right(largura);
      else
        linha += AjustaLargura(f->Text(), largura, alinhamentos.value(f->FieldName(), AlinhamentoCampo(*f)));
    }
    s.Linha(linha);
    ++escritos;
  }
}

}  // namespace

void ExportaDataSet(db::DataSet& ds, const QString& pasta, const QString& nome, int limite, QChar separador,
                    int tipo, const QHash<QString, Qt::Alignment>& alinhamentos) {
  if (nome.trimmed().isEmpty()) throw Exception(QStringLiteral("Nome de Arquivo inválido!"));
  // The last dot decides: "dados.jan.csv" gives CSV, and a name without a dot gives an empty
  // extension, which is refused below.
  const int ponto = static_cast<int>(nome.lastIndexOf(QLatin1Char('.')));
  const QString extensao = ponto < 0 ? QString() : nome.mid(ponto + 1).toUpper();
  const bool csv = tipo == kTipoTabelaASCII && extensao == QLatin1String("CSV");
  const bool txt = tipo == kTipoTabelaASCII && extensao == QLatin1String("TXT");
  if (!csv && !txt)
    throw Exception(QStringLiteral("Tipo de arquivo não suportado na exportação: use ASCII (.CSV ou .TXT)."));
  if (limite < 0) limite = 0;
  const QString caminho = pasta.isEmpty() ? nome : QDir(pasta).filePath(nome);

  ds.DisableControls();
  const int posicao = ds.RecNo();
  // Declared before the output is opened, so that a file that cannot be created also brings the
  // position and controls back. The move runs inside Ignora because an exception leaving a
  // destructor would end the program.
  struct Restaura {
    db::DataSet& ds;
    int posicao;
    ~Restaura() {
      Ignora("ExportaDataSet", "a posição anterior pode ter deixado de existir", [&] {
        if (posicao > 0 && ds.Active()) ds.SetRecNo(posicao);
      });
      ds.EnableControls();
    }
  } restaura{ds, posicao};

  SaidaExporta s(caminho);
  if (csv) EscreveCSV(ds, s, limite, separador);
  else EscreveLarguraFixa(ds, s, limite, alinhamentos);
  s.Fecha();
}
