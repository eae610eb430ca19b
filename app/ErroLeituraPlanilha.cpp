/*
 * Translates the workbook readers' English messages by matching them against a table of regular
 * expressions, and shows reader errors in a message box. LendoPlanilha, in the header, passes a
 * caught exception's text through MensagemLeituraPlanilha and compares the result with the
 * original to decide whether to rethrow or replace it. The two functions are independent:
 * PerguntaErroLeitura shows the text it receives and translates nothing.
 */
#include "app/ErroLeituraPlanilha.h"

#include <QRegularExpression>
#include <utility>
#include <vector>

#include "platform/ui/Dialogs.h"

namespace {

// Parentheses and brackets that belong to the message are escaped in ingles, while bare ones form
// a group. An unescaped full stop matches any character, the stop itself included. A changed
// reader text needs its entry changed too, or it will come through in English.
struct Traducao {
  const char* ingles;   // a regular expression over the whole text
  const char* portugues;  // \1 and \2 repeat what the expression caught
};

// The messages of both readers (the spreadsheet reader component and the
// workbook model with its compound-file layer).
const Traducao kTraducoes[] = {
    // Spreadsheet reader component.
    {"Filename is missing", "Nome do arquivo da planilha não informado."},
    {"File is not a Excel Workbook", "O arquivo não é uma pasta de trabalho do Excel."},
    {"File is not a Excel file", "O arquivo não é um arquivo do Excel."},
    {"File is not a Excel 95/97 Workbook", "O arquivo não é uma pasta de trabalho do Excel 95/97."},
    {"File is not open", "A planilha não está aberta."},
    {"Can not find the sheet", "A aba da planilha não foi encontrada."},
    {"File has no data", "A planilha não tem dados."},
    {"File is damaged", "O arquivo da planilha está danificado."},
    {"Can not read, file is encrypted", "Não é possível ler a planilha: o arquivo está criptografado."},
    {"DBCELL record is missing", "O arquivo da planilha está danificado: falta um registro DBCELL."},
    {"ROW record is missing", "O arquivo da planilha está danificado: falta um registro de linha (ROW)."},
    {"CONTINUE record missing", "O arquivo da planilha está danificado: falta um registro CONTINUE."},
    {"SST Buffer owerflow \\((.*)\\)",
     "O arquivo da planilha está danificado: a tabela de textos termina antes do esperado (\\1)."},
    {"Unknown string \\[(.*)\\] in SST",
     "O arquivo da planilha está danificado: texto de formato desconhecido [\\1] na tabela de textos."},
    {"Unhandled string in SST \\[(.*)\\]",
     "O arquivo da planilha está danificado: texto de formato desconhecido [\\1] na tabela de textos."},
    {"Format string more than 255 characthers", "Formato de número com mais de 255 caracteres."},
    {"List index out of bounds \\((.*)\\)",
     "O arquivo da planilha está danificado: índice de lista fora dos limites (\\1)."},
    {"List index \\((.*)\\) out of bounds( !)?",
     "O arquivo da planilha está danificado: índice de lista fora dos limites (\\1)."},
    // Compound-file layer.
    {"Can not create a file", "Não foi possível criar o arquivo."},
    {"Can not create a stream", "Não foi possível criar um fluxo no arquivo."},
    {"Can not create a storage", "Não foi possível criar um armazenamento no arquivo."},
    {"Can not open a file \\(probably it is already opened or does not exist\\)",
     "Não foi possível abrir o arquivo (provavelmente já está aberto ou não existe)."},
    {"Can not open a stream", "O arquivo da planilha está danificado: não foi possível abrir um fluxo."},
    {"Can not open a storage", "Não foi possível abrir um armazenamento do arquivo."},
    {"Can not set stream position", "O arquivo da planilha está danificado: posição inválida num fluxo."},
    {"Can not commit a storage", "Não foi possível gravar o armazenamento do arquivo."},
    {"File is not an Excel 97-2003 workbook", "O arquivo não é uma planilha do Excel 97-2003."},
    // Workbook model.
    {"Buffer size is too small.", "O arquivo da planilha está danificado: registro menor que o esperado."},
    {"Stream not found: (.*)\\. File format is not Excel 97 or higher\\.",
     "Fluxo não encontrado: \\1. O arquivo não está no formato do Excel 97 ou superior."},
    {"Invalid cell value or type.", "Valor ou tipo de célula inválido."},
    {"Invalid cell property value.", "Valor de propriedade de célula inválido."},
    {"Invalid row or column number.", "Número de linha ou coluna inválido."},
    {"Invalid or duplicated sheet name.", "Nome de aba inválido ou repetido."},
    {"Sheet name must have a length 1..255.", "O nome da aba deve ter de 1 a 255 caracteres."},
    {"Invalid formula.", "Fórmula inválida."},
    {"Invalid function in formula: (.*)\\.", "Função inválida na fórmula: \\1."},
    {"String constants in formula must have a length 0..255.",
     "Textos constantes na fórmula devem ter de 0 a 255 caracteres."},
    {"Invalid range name: (.*)\\.", "Nome de intervalo inválido: \\1."},
    {"There are no sheets in the workbook.", "A pasta de trabalho não tem abas."},
    {"Formula not recognized.", "Fórmula não reconhecida."},
    {"Invalid data. Error in link table.", "Dados inválidos: erro na tabela de vínculos."},
    {"Invalid data. Error in drawing stream.", "Dados inválidos: erro nos desenhos."},
    {"Invalid data. Error in hyperlink.", "Dados inválidos: erro num hiperlink."},
    {"Error: BIFF record can not be processed", "Erro: registro BIFF que não pode ser processado."},
    {"Error: data is protected, and this encryption type not supported.",
     "Erro: os dados estão protegidos com um tipo de criptografia não suportado."},
    {"Error: strong encryption not supported.", "Erro: criptografia forte não suportada."},
    {"Error: file is protected, and password is invalid!", "Erro: o arquivo está protegido e a senha é inválida!"},
    {"File protection password must have 0-15 characters.",
     "A senha de proteção do arquivo deve ter de 0 a 15 caracteres."},
    {"Bad hash table size !", "Tamanho de tabela inválido!"},
};

}  // namespace

// Tries the entries in table order and returns the first translation that fits, with the caught
// parts put in.
QString MensagemLeituraPlanilha(const QString& texto) {
  // Built at the first call and kept, so the expressions are not put together again for each
  // message.
  static const std::vector<std::pair<QRegularExpression, QString>> tabela = [] {
    // anchoredPattern makes each expression cover the whole text. Without it "File is not open"
    // would also match inside a longer message, and the rest of that message would be lost.
    std::vector<std::pair<QRegularExpression, QString>> t;
    for (const Traducao& tr : kTraducoes)
      t.emplace_back(QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(tr.ingles))),
                     QString::fromUtf8(tr.portugues));
    return t;
  }();
  // The first match wins, so a more general expression must stand after the specific ones it would
  // also cover.
  for (const auto& [expressao, portugues] : tabela) {
    const QRegularExpressionMatch m = expressao.match(texto);
    if (!m.hasMatch()) continue;
    // A copy, because the marks are replaced in it while the table is kept for later calls.
    QString saida = portugues;
    // "SST Buffer owerflow (12)" catches "12", which takes the place of \1 in the Portuguese text.
    // A group that took no part at the end of the expression, such as the optional " !" of the
    // list index message, is beyond lastCapturedIndex. The limit of 9 keeps the marks to one
    // digit, as replacing \1 would also hit the start of \10.
    for (int i = 1; i <= m.lastCapturedIndex() && i <= 9; ++i)
      saida.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
    return saida;
  }
  // Must be the same text, unaltered: LendoPlanilha takes equality to mean "not a reader's
  // message" and rethrows the original exception with its own type.
  return texto;
}

// The reader is part of the signature but is not used. The result tells whether to go on, so a
// text that asks nothing gives false.
bool PerguntaErroLeitura(xlsread::TXLSRead&, const QString& texto, bool perguntaSeContinua) {
  // The record pass's own prompts ("Rec# ", "Continue?") are shown as the
  // pass writes them.
  if (!perguntaSeContinua) {
    ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbOK);
    return false;
  }
  // Anything but Yes, such as closing the box, counts as a refusal to continue.
  return ui::MessageDlg(texto, ui::MsgDlgType::Error, ui::mbYesNo) == ui::mrYes;
}
