/*
 * Writes text files of fixed-width fields from layouts stored in TSIREM and TSIIRE.
 * GeraArquivoLayout walks the record types of a layout, MontaSelect prepares the query of each
 * one, and GravaLinha turns a row into text. AbreArquivo creates the target file and GravaLinha
 * reopens it to append, so arquivoAtual_, novoArquivo_ and arquivoPorLinha_ carry the file's state
 * from row to row. Sorting and e-mail wait until the last row is written. GeraEDINota takes the
 * same path for one note, after setting PastaRaiz, novoArquivo_ and nuNota_.
 */
#include "base/exportaTexto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dmEmail.h"
#include "base/hierarquia.h"
#include "base/montaWhere.h"
#include "base/parametrosDV.h"
#include "base/report/funcoesRelatorio.h"
#include "base/sqltexto.h"
#include "base/tokenizer.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/expr/FuncoesEmbutidas.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace {

// MontaSelect calls this before it touches the query, so a refused command leaves the dataset as
// it was.
void ExigeSomenteLeitura(const QString& sql) {
  if (!ComandoSomenteLeitura(sql))
    throw Exception(QStringLiteral("O comando do layout deve ser um único SELECT."));
}

// The whole field must be the marker; case and outer spaces don't matter. GravaLinha tests both
// markers before evaluating anything, since they stand for line ends and not for values.
bool EhFimLinha(const QString& c) { return c.trimmed().compare(QLatin1String("FIMLINHA"), Qt::CaseInsensitive) == 0; }
bool EhFimLinhaTrim(const QString& c) {
  return c.trimmed().compare(QLatin1String("FIMLINHATRIMRIGHT"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- value texts -------------------------------------------------------------------------

QString TdmIntercambio::NumeroSemSeparadores(double valor, int decimais) {
  // The mask "###,###,###,##0." followed by the decimal zeros: the units
  // digit is always written, so 0,05 gives 005 and -0,005 gives -001.
  const double r = expr::detalhe::ArredondaMeioAfastado(valor, std::max(decimais, 0));
  // Rounding comes before the point is dropped, so the number of decimals is fixed: 1234.5 with
  // two decimals gives 123450. The sign follows the rounded value, so -0.004 gives 000.
  QString t = QString::number(std::fabs(r), 'f', std::max(decimais, 0));
  t.remove(QLatin1Char('.'));
  bool zero = true;
  for (QChar c : t) zero = zero && c == QLatin1Char('0');
  return (r < 0 && !zero ? QStringLiteral("-") : QString()) + t;
}

// Takes the slashes out of a date text and returns other texts unchanged: 01/02/2024 becomes
// 01022024 and 01/02/24 becomes 010224.
QString TdmIntercambio::DataSoDigitos(const QString& texto) {
  if (texto.size() != 8 && texto.size() != 10) return texto;
  // Only the date separator "/" makes a date text: 01-02-2024 stays as it is.
  int digitos = 0, separadores = 0;
  for (QChar c : texto) {
    if (c.isDigit()) ++digitos;
    else if (c == QLatin1Char('/')) ++separadores;
  }
  // Both counts together must equal the length, so a single letter or space among the digits keeps
  // the text as it is.
  if ((digitos == 6 || digitos == 8) && separadores == 2 && digitos + separadores == texto.size()) {
    QString s;
    for (QChar c : texto)
      if (c.isDigit()) s += c;
    return s;
  }
  return texto;
}

// Fits a value to its column. At width 5, 123 becomes 00123 for types A, C and F, 123 and two
// spaces for E, and two spaces and 123 for other types.
QString TdmIntercambio::AjustaCampo(const QString& valor, int tamanho, const QString& tipo) {
  // A value that is too long loses its end without an error: 12345 at width 3 is written as 123.
  if (valor.size() >= tamanho) return valor.left(tamanho);
  const QString t = tipo.trimmed().toUpper();
  if (t == QLatin1String("A") || t == QLatin1String("C") || t == QLatin1String("F"))
    return QString(tamanho - valor.size(), QLatin1Char('0')) + valor;
  if (t == QLatin1String("E")) return valor + QString(tamanho - valor.size(), QLatin1Char(' '));
  return QString(tamanho - valor.size(), QLatin1Char(' ')) + valor;
}

// The number of decimals matters for decimal results alone; integers keep their plain digits. A
// kind with no case here gives an empty text, which AjustaCampo then pads to the full width.
QString TdmIntercambio::TextoResultado(const expr::Resultado& r, int decimais) {
  switch (r.tipo) {
    case expr::TipoResultado::Decimal: return NumeroSemSeparadores(r.decimal, decimais);
    case expr::TipoResultado::Inteiro: return QString::number(r.inteiro);
    case expr::TipoResultado::Texto: return DataSoDigitos(r.texto);
    case expr::TipoResultado::Logico: return r.logico ? QStringLiteral("S") : QStringLiteral("N");
    default: return QString();
  }
}

QString TdmIntercambio::MensagemEmail(const QString& modulo, const QString& quando) {
  if (modulo == QLatin1String("I"))
    return QStringLiteral("O Arquivo gerado pela Instrução Normativa 86 (IN86)\r\nem ") + quando +
           QStringLiteral(" está em anexo.");
  if (modulo == QLatin1String("C"))
    return QStringLiteral("O Arquivo gerado pelo Intercâmbio Eletrônico de Dados (EDI)\r\nem ") + quando +
           QStringLiteral(" está em anexo.");
  return QString();
}

// PreparaExpressao passes this name as the first argument of the variable functions. A module that
// is not listed gives an empty name.
QString TdmIntercambio::ConjuntoVariaveis(const QString& modulo) {
  static const QHash<QString, QString> c = {{QStringLiteral("I"), QStringLiteral("VARS_IN86")},
                                            {QStringLiteral("C"), QStringLiteral("VARS_EDI")},
                                            {QStringLiteral("B"), QStringLiteral("VARS_BANC")},
                                            {QStringLiteral("F"), QStringLiteral("VARS_FOLHA")},
                                            {QStringLiteral("P"), QStringLiteral("VARS_EDIFOL")}};
  return c.value(modulo);
}

// ---- the module --------------------------------------------------------------------------

TdmIntercambio::TdmIntercambio(TDmTSI& dm) : dm_(dm) {
  // The layouts call the report functions, BDGETVAR and BDSETVAR among them.
  RegistraFuncoesRelatorio();
  DefineConstantes();
  // The callback holds this, so it must not be called once the object is gone. GeraArquivoLayout
  // skips the mail when the callback is empty.
  EnviaEmail = [this](const QString& titulo, const QString& modulo, const QString& arquivo, const QString& emails) {
    EnviaArquivoPorEmail(titulo, modulo, arquivo, emails);
  };
}

void TdmIntercambio::EnviaArquivoPorEmail(const QString& titulo, const QString& modulo, const QString& arquivo,
                                          const QString& emails) {
  ui::Ampulheta ampulheta;
  TInfoEmail info;
  const QString mensagem = MensagemEmail(modulo, os::DateTimeToStr(os::Now()));
  if (!mensagem.isEmpty()) {
    info.Assunto = titulo;
    info.Mensagem << mensagem;
  }
  // Blank pieces between commas are dropped, so a trailing comma adds no empty recipient.
  QStringList destinatarios;
  for (const QString& e : emails.split(QLatin1Char(','))) {
    const QString endereco = e.trimmed();
    if (!endereco.isEmpty()) destinatarios << endereco;
  }
  // The first address becomes the main recipient and the rest stay in the list. takeFirst needs a
  // list with at least one entry, hence the test.
  if (!destinatarios.isEmpty()) info.Destinatario = destinatarios.takeFirst();
  info.OutrosDestinatarios = destinatarios;
  info.NomeRemetente = dm_.NomeUsuLogado;
  info.EmailRemetente = dm_.EmailUsuLogado;
  info.Anexos << arquivo;
  TdmEmail& email = DmEmail(dm_);
  email.MostraMensagens = true;
  email.EnviaEmail(info);
}

TdmIntercambio::~TdmIntercambio() = default;

// The query is created at the first call and handed out again later. GeraEDINota runs its layouts
// one after another on this same object, so its SQL and rows last only until the next layout.
db::Query& TdmIntercambio::Dados_Disp() {
  if (!dadosDisp_) {
    dadosDisp_ = std::make_unique<db::Query>(nullptr, &dm_.dba);
    dadosDisp_->setObjectName(QStringLiteral("Dados_Disp"));
  }
  return *dadosDisp_;
}

void TdmIntercambio::DefineConstantes() {
  // The constructor fills these values, so they don't move on while a file is being written. The
  // dates come from DataServidor, but the time comes from os::Now.
  const TDateTime hoje = dm_.DataServidor();
  const QString data = os::FormatDateTime(QStringLiteral("ddmmyyyy"), hoje);
  const QList<QPair<QString, QString>> valores = {
      {QStringLiteral("HoraAtual"), os::FormatDateTime(QStringLiteral("hhnnss"), os::Now())},
      {QStringLiteral("DataAtual"), data},
      {QStringLiteral("DataAtualPadrao"), data},
      {QStringLiteral("DataVencimento"), data},
      {QStringLiteral("DataNegociação"), data},
      {QStringLiteral("DataMovimento"), data},
      {QStringLiteral("MesAtual"), os::FormatDateTime(QStringLiteral("mm"), hoje)},
      {QStringLiteral("AnoAtual"), os::FormatDateTime(QStringLiteral("yyyy"), hoje)},
      {QStringLiteral("FimLinha"), QStringLiteral("'@#'")},
      {QStringLiteral("FimLinhaTrimRight"), QStringLiteral("'@R'")}};
  // A table with a single row lets an expression name a constant just as it names a field of the
  // query; AbreArquivo and GravaLinha add it to the evaluator after the row's dataset.
  constantes_ = std::make_unique<db::MemoryTable>();
  constantes_->setObjectName(QStringLiteral("Constantes"));
  for (const auto& v : valores) constantes_->FieldDefs.push_back({v.first, db::FieldType::String, 20, false});
  constantes_->Open();
  constantes_->Append();
  for (const auto& v : valores) constantes_->FieldByName(v.first).SetAsString(v.second);
  constantes_->Post();
}

// Adapts a layout expression to the evaluator: ampersands go, and the variable set of the module
// is put in as first argument. For module C, BDGETVAR('X') becomes BDGETVAR('VARS_EDI', 'X').
// conjunto_ must therefore be set before any expression is evaluated.
QString TdmIntercambio::PreparaExpressao(const QString& expressao) const {
  QString e = expressao;
  e.remove(QLatin1Char('&'));
  const QString prefixo = QStringLiteral("'") + conjunto_ + QStringLiteral("', ");
  e.replace(QStringLiteral("BDGETVAR("), QStringLiteral("BDGETVAR(") + prefixo, Qt::CaseInsensitive);
  e.replace(QStringLiteral("BDSETVAR("), QStringLiteral("BDSETVAR(") + prefixo, Qt::CaseInsensitive);
  return e;
}

namespace {
// An evaluation error becomes an exception that ends the generation, so callers need not test for
// it. The message quotes the text as the layout has it, not the prepared form.
expr::Resultado AvaliaResultado(expr::Avaliador& av, const QString& texto, const QString& original) {
  const expr::Resultado r = av.Avalia(texto);
  if (r.tipo == expr::TipoResultado::Erro)
    throw Exception(QStringLiteral("Erro ao calcular a expressão: \r") + original +
                    QStringLiteral(". Tamanho da expressão: ") + QString::number(original.size()) +
                    QStringLiteral("\rGeração Cancelada !"));
  return r;
}
}  // namespace

// Works out the file name, creates or empties the file and records it in arquivoAtual_. The handle
// closes on return, and GravaLinha opens the file again to add its text. With cria set, the user
// is asked before an existing file is replaced.
void TdmIntercambio::AbreArquivo(bool cria, db::Query* dados) {
  // The name may use the fields of the row being written.
  expr::Avaliador av;
  if (dados) av.DataSets << dados;
  av.DataSets << constantes_.get();
  QString nome = AvaliaResultado(av, PreparaExpressao(nomeArquivo_), nomeArquivo_).ComoTexto();
  // Only the last part of the path is searched for a dot, so a dot in a folder name does not stop
  // the extension from being added.
  if (!QFileInfo(nome).fileName().contains(QLatin1Char('.'))) nome += QStringLiteral(".TXT");
  const QString quadro = QStringLiteral("Layout: ") + codigo_ + QStringLiteral("\r\n") + nome + QStringLiteral("\r\n");
  // A name made by the layout's expression never leaves the allowed folder.
  if (!PastaRaiz.isEmpty() && !DentroDaPasta(PastaRaiz, nome))
    throw Exception(quadro + QStringLiteral("Arquivo fora da pasta permitida: ") + PastaRaiz);
  // With one file per row, a row that gives the same name as the row before is appended to that
  // file. Names A.TXT, A.TXT and B.TXT thus make two files, the first with two rows.
  bool acrescenta = false;
  if (cria) {
    if (QFile::exists(nome)) {
      if (ui::MessageDlg(quadro + QStringLiteral("Arquivo já existente. Substituir?"), ui::MsgDlgType::Warning,
                         ui::mbYesNo) != ui::mrYes)
        throw Exception(quadro + QStringLiteral("Geração foi cancelada! Escolha outro nome de arquivo."));
    }
  } else if (arquivoPorLinha_ && nome == arquivoAtual_ && QFile::exists(nome)) {
    acrescenta = true;
  }
  QFile f(nome);
  if (!f.open(acrescenta ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
    throw Exception(quadro + QStringLiteral("Nome do arquivo está inválido."));
  // These are set only after the open succeeded. GeraArquivoLayout reads escreveu_ to know whether
  // there is a file to sort, send or report.
  arquivoAtual_ = nome;
  escreveu_ = true;
}

// Writes one row. The fields must come ordered by sequence, because the special entries -2 and -1
// are looked for only at the front of the list.
void TdmIntercambio::GravaLinha(const QList<Campo>& campos, db::Query* dados) {
  expr::Avaliador av;
  if (dados) av.DataSets << dados;
  av.DataSets << constantes_.get();
  int i = 0;
  // Entry -2 holds expressions separated by semicolons that are run for their effects, such as
  // setting variables; their results are dropped. They run before the filter, so they also run for
  // rows the filter rejects.
  if (i < campos.size() && campos[i].sequencia == -2) {
    for (const QString& p : campos[i].campo.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      AvaliaResultado(av, PreparaExpressao(p), p);
    ++i;
  }
  if (i < campos.size() && campos[i].sequencia == -1) {
    const expr::Resultado r = AvaliaResultado(av, PreparaExpressao(campos[i].campo), campos[i].campo);
    if (r.tipo != expr::TipoResultado::Logico)
      throw Exception(QStringLiteral("O conteúdo da linha de filtro de um layout, deve ser uma expressão lógica."));
    // A rejected row returns before any file is opened, so a layout whose rows are all rejected
    // creates no file.
    if (!r.logico) return;
    ++i;
  }
  // With one file per row the name is worked out again each time, as it may depend on the row's
  // fields. Otherwise only the first accepted row opens the file, and clearing novoArquivo_ makes
  // later rows append to it.
  if (arquivoPorLinha_) AbreArquivo(false, dados);
  else if (novoArquivo_) {
    AbreArquivo(true, dados);
    novoArquivo_ = false;
  }
  QString linha;
  for (; i < campos.size(); ++i) {
    const Campo& c = campos[i];
    // Ampersands go first so that a marker containing one is still recognised.
    const QString expressao = QString(c.campo).remove(QLatin1Char('&'));
    if (EhFimLinha(expressao)) {
      linha += QStringLiteral("\r\n");
      continue;
    }
    // Cuts the spaces at the end of the text built so far, including the padding AjustaCampo
    // added, before it breaks the line.
    if (EhFimLinhaTrim(expressao)) {
      while (linha.endsWith(QLatin1Char(' '))) linha.chop(1);
      linha += QStringLiteral("\r\n");
      continue;
    }
    const expr::Resultado r = AvaliaResultado(av, PreparaExpressao(c.campo), c.campo);
    linha += AjustaCampo(TextoResultado(r, c.decimais), c.tamanho, c.tipo);
  }
  // Nothing here ends the line: breaks come only from the markers, so rows of a layout without
  // them run together.
  QFile f(arquivoAtual_);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
    throw Exception(QStringLiteral("Layout: ") + codigo_ + QStringLiteral("\r\n") + arquivoAtual_ +
                    QStringLiteral("\r\nNome do arquivo está inválido."));
  QStringEncoder enc("windows-1252");
  const QByteArray bytes = enc.encode(linha);
  // A short write is an error, as it would leave a cut row in the file.
  if (f.write(bytes) != bytes.size())
    throw Exception(QStringLiteral("Erro gravando o arquivo ") + arquivoAtual_);
}

// Prepares the query in two passes: a trial run without rows gives the filter builder its columns,
// then the real conditions go in. The query is left closed, with its parameters set, for
// GeraArquivoLayout to open.
void TdmIntercambio::MontaSelect(db::Query& dados, const QString& comSelect, const QString& filtro,
                                 const QString& orderBy, const QString& having, const QString& groupBy) {
  ExigeSomenteLeitura(comSelect + QLatin1Char('\n') + groupBy + QLatin1Char('\n') + having + QLatin1Char('\n') + orderBy);
  dados.Close();
  dados.SQL.clear();
  dados.SQL << comSelect.split(QLatin1Char('\n'));
  // The false condition must join an existing WHERE or start one. SELECT * FROM T gets WHERE 1 =
  // 0, which later turns into WHERE 1 = 1 so that the filters have a clause to extend; the AND
  // form is simply removed.
  dados.SQL << (comSelect.toUpper().contains(QLatin1String("WHERE")) ? QStringLiteral("AND 1 = 0")
                                                                      : QStringLiteral("WHERE 1 = 0"));
  if (!groupBy.trimmed().isEmpty()) dados.SQL << groupBy.split(QLatin1Char('\n'));
  // A layout may use some, all or none of these parameters, so each is set only when the SQL names
  // it.
  auto ligaPeriodo = [&] {
    if (auto* p = dados.Params().FindParam(QStringLiteral("DTINICIO"))) p->SetAsDateTime(DataInicio);
    if (auto* p = dados.Params().FindParam(QStringLiteral("DTFIM"))) p->SetAsDateTime(DataFim);
    if (auto* p = dados.Params().FindParam(QStringLiteral("NUNOTA"))) p->SetAsInteger(nuNota_);
  };
  ligaPeriodo();
  dados.Open();  // the columns, no rows
  TMontaWhere mw;
  mw.SetQuery(&dados);
  mw.Condicao = filtro.split(QLatin1Char('\n'));
  for (QString& l : mw.Condicao) l = l.trimmed();
  mw.MontaFiltros();
  dados.Close();
  TrocaTextoLista(QStringLiteral("WHERE 1 = 0"), dados.SQL, QStringLiteral("WHERE 1 = 1"));
  TrocaTextoLista(QStringLiteral("AND 1 = 0"), dados.SQL, QString());
  // The tail is set aside while the filters are added and then put back, so that the conditions
  // land before it.
  QStringList cauda;
  SeparaOrderBy(dados.SQL, cauda);
  AplicaFiltrosQuery(dados, mw.Filtros, mw.Parametros);
  AdicionaLinhasSQL(dados.SQL, cauda);
  // HAVING and ORDER BY go in last and in this order, as SQL demands. They take no part in the
  // trial run.
  if (!having.trimmed().isEmpty()) dados.SQL << having.split(QLatin1Char('\n'));
  if (!orderBy.trimmed().isEmpty()) dados.SQL << orderBy.split(QLatin1Char('\n'));
  // The SQL text has changed since the first binding, so the values are set again for the real
  // run.
  ligaPeriodo();
}

// Generates a whole layout. Before the call, novoArquivo_ must be true for a new file to be
// started, and DataInicio and DataFim must hold the period that queries and filters use.
// nomeArquivo is an expression, not a plain name.
void TdmIntercambio::GeraArquivoLayout(const QString& nomeArquivo, const QString& modulo, bool mostraMensagens,
                                       int nivel, db::Query& dados, const QString& emails, const QString& mascara,
                                       const QString& titulo, const QString& codigo) {
  conjunto_ = ConjuntoVariaveis(modulo);
  if (nomeArquivo.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o nome do arquivo destino para o Layout."));
  bool ok = false;
  const qint64 cod = codigo.trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("Este código de Layout é inválido."));
  nomeArquivo_ = nomeArquivo;
  codigo_ = codigo.trimmed();
  QList<qint64> divisores;
  CalculaDivisoresMascara(mascara, divisores, 9);
  escreveu_ = false;
  db::Query rem(nullptr, &dm_.dba);
  rem.SQL << QStringLiteral("SELECT *") << QStringLiteral("FROM TSIREM R")
          << QStringLiteral("WHERE ((R.CODIGO / :DIVMULT) * :DIVMULT) = :CODIGO") << QStringLiteral("  AND R.GRAU > 1")
          << QStringLiteral("  AND R.ATIVO = 'S'") << QStringLiteral("  AND R.MODULO = :MODULO")
          << QStringLiteral("ORDER BY R.CODIGO");
  // The divisor of the level selects a branch of the code tree by integer division. With divisor
  // 100 and code 200, record 215 gives 215 / 100 * 100 = 200 and belongs to it. A level without a
  // divisor uses 1, which matches the code alone.
  rem.ParamByName(QStringLiteral("DIVMULT")).SetAsInteger(divisores.value(std::clamp(nivel, 0, 9), 1));
  rem.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(cod);
  rem.ParamByName(QStringLiteral("MODULO")).SetAsString(modulo);
  rem.Open();
  // These two switches come from the first record type and hold for the whole file, while
  // ARQPORLINHA is read again for each record type.
  const bool ficha = conv::TextoBrutoOpcional(rem, "FICHA") == QLatin1String("S");
  const bool ordenar = conv::TextoBrutoOpcional(rem, "ORDENAR") == QLatin1String("S");
  int larguraChave = 0;
  for (; !rem.Eof(); rem.Next()) {
    arquivoPorLinha_ = conv::TextoBrutoOpcional(rem, "ARQPORLINHA") == QLatin1String("S");
    const QString codTipo = conv::TextoBrutoOpcional(rem, "CODIGO");
    QString filtro = conv::TextoBrutoOpcional(rem, "FILTRO");
    // The filter is text for the filter builder and not SQL with parameters, so the dates go in as
    // literals between # signs.
    filtro.replace(QStringLiteral("[DTINICIO]"), QLatin1Char('#') + os::DateTimeToStr(DataInicio) + QLatin1Char('#'));
    filtro.replace(QStringLiteral("[DTFIM]"), QLatin1Char('#') + os::DateTimeToStr(DataFim) + QLatin1Char('#'));
    if (nuNota_ != 0) filtro.replace(QStringLiteral("[NUNOTA]"), QString::number(nuNota_));
    const QString comSelect = conv::TextoBrutoOpcional(rem, "COMSELECT");
    if (!comSelect.trimmed().isEmpty())
      MontaSelect(dados, comSelect, filtro, conv::TextoBrutoOpcional(rem, "COMORDERBY"),
                  conv::TextoBrutoOpcional(rem, "COMHAVING"), conv::TextoBrutoOpcional(rem, "COMGROUPBY"));
    db::Query ire(nullptr, &dm_.dba);
    // Ordering by SEQUENCIA puts the entries -2 and -1 ahead of the printed fields, where
    // GravaLinha expects them.
    ire.SQL << QStringLiteral("SELECT CODIGO, SEQUENCIA, TAMANHO * 1.0 AS TAMANHO, QTDDEC, CAMPO, TIPO")
            << QStringLiteral("FROM TSIIRE") << QStringLiteral("WHERE CODIGO = :CODIGO AND MODULO = :MODULO")
            << QStringLiteral("ORDER BY CODIGO, SEQUENCIA");
    ire.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codTipo.toLongLong());
    ire.ParamByName(QStringLiteral("MODULO")).SetAsString(modulo);
    ire.Open();
    QList<Campo> campos;
    for (; !ire.Eof(); ire.Next())
      campos.append({static_cast<int>(ire.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()),
                     static_cast<int>(std::trunc(ire.FieldByName(QStringLiteral("TAMANHO")).AsFloat())),
                     static_cast<int>(ire.FieldByName(QStringLiteral("QTDDEC")).AsInteger()),
                     ire.FieldByName(QStringLiteral("CAMPO")).AsString(), ire.FieldByName(QStringLiteral("TIPO")).AsString()});
    // Yes cancels the generation, while No goes on with the next record type.
    if (campos.isEmpty()) {
      if (ui::MessageDlg(QStringLiteral("Layout sem registros: ") + codTipo +
                             QStringLiteral("\n\rDeseja Cancelar a Geração do Arquivo ?"),
                         ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
        throw Exception(QStringLiteral("Geração Cancelada !"));
      continue;
    }
    // Each record type gives the sort-key width in turn: the last one decides.
    if (ficha)
      for (const Campo& c : campos)
        if (c.sequencia >= 0) {
          // The first printed field is the sort key. Entries below zero print nothing and are
          // passed over.
          larguraChave = c.tamanho;
          break;
        }
    if (!comSelect.trimmed().isEmpty()) {
      dados.Open();
      if (dados.IsEmpty())
        throw Exception(QStringLiteral("Geração Cancelada. Layout: %1. O comando SELECT não encontrou informações no "
                                       "banco de dados!")
                            .arg(codTipo));
      for (dados.First(); !dados.Eof(); dados.Next()) GravaLinha(campos, &dados);
      dados.Close();
    } else {
      // Without a SELECT the record type is written once, and its expressions can use the
      // constants but no row fields.
      GravaLinha(campos, nullptr);
    }
  }
  // No file was opened, so there is nothing to sort, send or report.
  if (!escreveu_) return;
  if (!arquivoPorLinha_) {
    if (ordenar) {
      QFile f(arquivoAtual_);
      if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Nome do arquivo está inválido."));
      // Latin-1 maps each byte to one character and back, so the windows-1252 bytes written by
      // GravaLinha come through the sort unchanged.
      QStringList linhas = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
      f.close();
      // The final line break leaves an empty piece that would sort to the top. It is dropped here,
      // and the break is added again when the file is rewritten.
      if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
      // The sort is stable, so lines that compare equal keep the order in which they were written.
      std::stable_sort(linhas.begin(), linhas.end(),
                       [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
      // The key has done its work and is cut off: with a width of 5, 00012ABC becomes ABC. This
      // must follow the sort.
      if (ficha)
        for (QString& l : linhas) l = l.mid(larguraChave);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Exception(QStringLiteral("Nome do arquivo está inválido."));
      f.write((linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    if (!emails.trimmed().isEmpty()) {
      if (EnviaEmail) EnviaEmail(titulo, modulo, arquivoAtual_, emails);
      if (mostraMensagens)
        ui::ShowMessage(QStringLiteral("Geração do arquivo e Envio do(s) E-Mail(s) efetuadas com sucesso."));
    } else if (mostraMensagens) {
      ui::ShowMessage(QStringLiteral("Geração do arquivo efetuada com sucesso."));
    }
  } else if (mostraMensagens) {
    ui::ShowMessage(QStringLiteral("Geração de um arquivo para cada linha foi efetuada com sucesso."));
  }
}

// Both paths are made absolute and cleaned before they are compared, so /edi/../x counts as /x and
// lies outside /edi. The folder itself counts as inside.
bool TdmIntercambio::DentroDaPasta(const QString& pasta, const QString& caminho) {
  auto limpo = [](const QString& c) {
    return QDir::cleanPath(QFileInfo(QString(c).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath());
  };
  const QString raiz = limpo(pasta);
  const QString alvo = limpo(caminho);
  // The slash after the root matters: without it, /edi2/a.txt would pass as a path inside /edi.
  return alvo == raiz || alvo.startsWith(raiz.endsWith(QLatin1Char('/')) ? raiz : raiz + QLatin1Char('/'));
}

// Joins a relative path to the root and takes an absolute one as it is, but either must end up
// inside the root. With root /dados/edi, cliente\a gives /dados/edi/cliente/a/.
QString TdmIntercambio::PastaEDI(const QString& raiz, const QString& caminhoEdi) {
  QString caminho = QString(caminhoEdi).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString pasta =
      QDir::cleanPath(QDir::isAbsolutePath(caminho) ? caminho : raiz + QLatin1Char('/') + caminho);
  if (!DentroDaPasta(raiz, pasta))
    throw Exception(QStringLiteral("Caminho p/geração de EDI fora da pasta permitida: ") + caminhoEdi);
  // The closing slash lets the caller put a file name directly after the folder.
  return pasta + QLatin1Char('/');
}

// Generates the EDI files of one note: the note's operation type names the layout and the folder,
// and each layout of that branch with a file name makes its own run of GeraArquivoLayout.
void TdmIntercambio::GeraEDINota(qint64 nuNota) {
  QList<qint64> divisores;
  CalculaDivisoresMascara(MascaraLayout, divisores, 9);
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL << QStringLiteral("SELECT R.CODIGO, R.GRAU, R.NOMEARQ, R.TITULO, T.CAMINHOEDI")
          << QStringLiteral("FROM TGFCAB C, TGFTOP T, TSIREM R")
          << QStringLiteral("WHERE C.NUNOTA = :NUNOTA AND T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER")
          << QStringLiteral("  AND R.CODIGO = T.CODREMEDI AND R.ATIVO = 'S' AND R.MODULO = 'C'")
          << QStringLiteral("  AND C.STATUSNOTA = 'L' AND (C.STATUSNFE IS NULL OR C.STATUSNFE = 'A')")
          << QStringLiteral("  AND (C.STATUSNFSE IS NULL OR C.STATUSNFSE = 'A')");
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  // A note that does not meet the conditions on status and layout is no error; it simply produces
  // nothing.
  if (cab.IsEmpty()) return;
  const QString caminho = conv::TextoBrutoOpcional(cab, "CAMINHOEDI").trimmed();
  if (caminho.isEmpty()) throw Exception(QStringLiteral("Caminho p/geração de EDI não informado na TOP."));
  // The TOP names a folder inside the EDI root of the settings.
  QString raiz = dm_.ParamTexto(QString::fromLatin1(dv::kPastaEDI)).trimmed();
  if (raiz.isEmpty()) raiz = os::ProgramFile(QStringLiteral("edi"));
  const QString pasta = PastaEDI(raiz, caminho);
  const QString raizAntes = PastaRaiz;
  PastaRaiz = raiz;
  // The destructor puts the former PastaRaiz back on every way out, exceptions included, so the
  // folder limit of this note does not stay in force for later runs.
  struct Restaura {
    QString& alvo;
    QString valor;
    ~Restaura() { alvo = valor; }
  } restaura{PastaRaiz, raizAntes};
  const int grau = static_cast<int>(cab.FieldByName(QStringLiteral("GRAU")).AsInteger());
  db::Query busca(nullptr, &dm_.dba);
  busca.SQL << QStringLiteral("SELECT CODIGO, GRAU, NOMEARQ, TITULO") << QStringLiteral("FROM TSIREM R")
            << QStringLiteral("WHERE ((R.CODIGO / :DIVMULT) * :DIVMULT) = :CODIGO") << QStringLiteral("  AND R.GRAU >= 1")
            << QStringLiteral("  AND R.ATIVO = 'S'") << QStringLiteral("  AND R.MODULO = 'C'")
            << QStringLiteral("  AND R.NOMEARQ IS NOT NULL") << QStringLiteral("ORDER BY R.CODIGO");
  busca.ParamByName(QStringLiteral("DIVMULT")).SetAsInteger(divisores.value(std::clamp(grau, 0, 9), 1));
  busca.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(cab.FieldByName(QStringLiteral("CODIGO")).AsInteger());
  busca.Open();
  for (; !busca.Eof(); busca.Next()) {
    const QString nomeArq = conv::TextoBrutoOpcional(busca, "NOMEARQ");
    if (nomeArq.trimmed().isEmpty()) continue;
    // The folder is a literal of the expression: its quotes are doubled.
    const QString expressao = QLatin1Char('\'') + QString(pasta).replace(QStringLiteral("'"), QStringLiteral("''")) +
                              QStringLiteral("' + ") + nomeArq;
    // Each layout must start its own file. Without this, the second one would append to the file
    // of the first, since GravaLinha clears the flag.
    novoArquivo_ = true;
    nuNota_ = nuNota;
    try {
      GeraArquivoLayout(expressao, QStringLiteral("C"), false,
                        static_cast<int>(busca.FieldByName(QStringLiteral("GRAU")).AsInteger()), Dados_Disp(),
                        QString(), MascaraLayout, conv::TextoBrutoOpcional(busca, "TITULO"),
                        conv::TextoBrutoOpcional(busca, "CODIGO"));
    } catch (...) {
      // The number is cleared on failure too, or a later run would bind this note to its NUNOTA
      // parameter.
      nuNota_ = 0;
      throw;
    }
    nuNota_ = 0;
  }
}
