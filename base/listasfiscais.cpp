/*
 * Translates tax and stock-control codes to display texts and back. It uses three ways of
 * matching: IPI texts carry their number at the front and are parsed by ValorIPI, the ST reason
 * and CSOSN lists go by position in a list the caller passes in, and the others search pairs. For
 * the positional ones, fill the list with ListaMotivoST or ListaCSOSN first and hand that same
 * list to getter and setter. The setters differ in what an unknown text does: clear, keep the old
 * value, or store a default.
 */
#include "base/listasfiscais.h"

#include <utility>

#include "base/listas.h"
#include "platform/db/Field.h"

namespace {

QString UtfFiscal(const char* s) { return QString::fromUtf8(s); }

// Each text must begin with its number and a hyphen, or with "(" for -1, because ValorIPI reads
// the value from there. This table and the next must also have equal lengths: the loops that visit
// both put their addresses in one braced list, which compiles only when the array types are the
// same.
const char* const kIPIEntrada[] = {
    "00-Entrada c/Recuperação de Crédito", "01-Entrada c/Alíquota zero", "02-Entrada Isenta",
    "03-Entrada Não Tributada", "04-Entrada Imune", "05-Entrada c/Suspensão", "49-Outras Entradas",
    "(-1)-Não sujeita ao IPI",
};
const char* const kIPISaida[] = {
    "50-Saída c/Recuperação de Crédito", "51-Saída c/Alíquota zero", "52-Saída Isenta",
    "53-Saída Não Tributada", "54-Saída Imune", "55-Saída c/Suspensão", "99-Outras Saídas",
    "(-1)-Não sujeita ao IPI",
};

const std::pair<int, const char*> kCSTICMS[] = {
    {0, "Tributada integralmente"},
    {10, "Tributada e c/cobrança por substituiçåo"},
    {20, "Com reduçåo de base de cálculo"},
    {30, "Isenta e nåo tribut.e c/cobrança por subst."},
    {40, "Isenta"},
    {41, "Nåo tributada"},
    {50, "Suspensåo"},
    {51, "Diferimento"},
    {60, "ICMS cobrado anteriormente por substituiçåo"},
    {70, "Com reduçåo de base e c/cobrança por subst."},
    {90, "Outras"},
};

// The position is the meaning: 0 is "N", 1 to 6 are the digits themselves, and 7 is "A".
// Reordering or inserting a text would change what MotivoSTGetText shows and MotivoSTSetText
// stores.
const char* const kMotivoST[] = {
    "N-(Não Usa) Operação não envolve ST",
    "1-Pgto de ST efetuado pelo destinatário quando não efetuado ou efetuado a menor pelo substituto",
    "2-Antecip. tribut. efetuada pelo destinatário apenas como complemento do diferencial de alíquota",
    "3-Antecip. tribut. com MVA efetuada pelo destinatário sem encerrar a fase de tributação",
    "4-Antecip. tribut. com MVA efetuada pelo destinatário encerrando a fase de tributação",
    "5-Substituição tributária interna motivada por regime especial de tributação",
    "6-ICMS pago na importação",
    "A-ST informada pelo substituto/substituído que não incorra em nenhuma das situações anteriores",
};

// Runs in step with kCSOSN: entry i here is the code of text i there. A new code needs a place in
// both tables, and the limits of 10 in the getter and setter must grow with them.
const char* const kCodigosCSOSN[] = {"101", "102", "103", "201", "202", "203", "300", "400", "500", "900"};
const char* const kCSOSN[] = {
    "101-Tributada pelo Simples Nacional com permissão de crédito",
    "102-Tributada pelo Simples Nacional sem permissão de crédito",
    "103-Isenção do ICMS no Simples Nacional para faixa de receita bruta",
    "201-Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por substituição tributária",
    "202-Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por substituição tributária",
    "203-Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS por substituição "
    "tributária",
    "300-Imune",
    "400-Não tributada pelo Simples Nacional",
    "500-ICMS cobrado anteriormente por substituição tributária (substituído) ou por antecipação",
    "900-Outros",
};

const std::pair<const char*, const char*> kTipContEst[] = {
    {"C", "Cartão Telefônico"}, {"E", "Série"},  {"I", "Livre"},    {"L", "Número do lote"},
    {"N", "Sem controle adicional"}, {"O", "Ótica"}, {"P", "Parceiro"}, {"S", "Lista"}, {"V", "Data da validade"},
};

template <size_t N>
void Preenche(const char* const (&textos)[N], QStringList& lista, bool itemVazio) {
  lista.clear();
  // The empty item moves every text down by one place, which the CSOSN functions allow for and the
  // ST reason functions do not expect.
  if (itemVazio) lista << QString();
  for (const char* t : textos) lista << UtfFiscal(t);
}

// The value of an IPI text: the number before its first "-".
bool ValorIPI(const QString& texto, int& valor) {
  for (const auto* tabela : {&kIPIEntrada, &kIPISaida})
    for (const char* t : *tabela)
      if (texto == UtfFiscal(t)) {
        // "49-Outras Entradas" is cut at its first hyphen and gives 49. In "(-1)-..." the first
        // hyphen is the minus sign, so the cut would leave "(" and give 0; the bracket is
        // therefore tested first.
        valor = texto.startsWith(QLatin1Char('(')) ? -1 : texto.left(texto.indexOf(QLatin1Char('-'))).toInt();
        return true;
      }
  return false;
}

}  // namespace

void ListaSituacaoIPIEntrada(QStringList& lista) { Preenche(kIPIEntrada, lista, true); }
void ListaSituacaoIPISaida(QStringList& lista) { Preenche(kIPISaida, lista, true); }
void ListaSituacaoIPIEntrada(QComboBox& combo) {
  QStringList l;
  ListaSituacaoIPIEntrada(l);
  CarregaItensCombo(combo, l);
}
void ListaSituacaoIPISaida(QComboBox& combo) {
  QStringList l;
  ListaSituacaoIPISaida(l);
  CarregaItensCombo(combo, l);
}

void SituacaoIPIGetText(const db::Field& campo, QString& texto) {
  texto.clear();
  // Null has to be told apart from zero, since 0 is a real code with the text "00-...".
  if (campo.IsNull()) return;
  const qint64 valor = campo.AsInteger();
  for (const auto* tabela : {&kIPIEntrada, &kIPISaida})
    for (const char* t : *tabela) {
      int v = 0;
      // Each text is put through the same parser the setter uses, so the two directions cannot
      // disagree. The value -1 stands in both tables with the same text, so finding it in the
      // first one is enough.
      if (ValorIPI(UtfFiscal(t), v) && v == valor) {
        texto = UtfFiscal(t);
        return;
      }
    }
}

void SituacaoIPISetText(db::Field& campo, const QString& texto) {
  int valor = 0;
  // A text from either table is accepted, entry or exit; the empty item and unknown texts clear
  // the field.
  if (ValorIPI(texto, valor)) campo.SetAsInteger(valor);
  else campo.Clear();
}

void CSTICMSGetText(const db::Field& campo, QString& texto) {
  texto.clear();
  // A null field reads as code 0 and so shows "Tributada integralmente". A number outside the
  // table, such as 15, shows an empty text.
  const qint64 valor = campo.IsNull() ? 0 : campo.AsInteger();
  for (const auto& [v, t] : kCSTICMS)
    if (v == valor) texto = UtfFiscal(t);
}

void CSTICMSSetText(db::Field& campo, const QString& texto) {
  // With no match the field keeps its value, so an empty text does not clear it.
  for (const auto& [v, t] : kCSTICMS)
    if (texto == UtfFiscal(t)) {
      campo.SetAsInteger(v);
      return;
    }
}

void ListaMotivoST(QStringList& lista) { Preenche(kMotivoST, lista, false); }

void MotivoSTGetText(const QStringList& lista, const db::Field& campo, QString& texto) {
  const QString codigo = campo.AsString();
  // Starting at 0 makes an empty or unknown code show the "N" text: "3" takes item 3, "A" item 7,
  // and "7" or "B" item 0.
  int indice = 0;
  if (codigo.size() == 1 && codigo[0] >= QLatin1Char('1') && codigo[0] <= QLatin1Char('6')) indice = codigo.toInt();
  else if (codigo == QLatin1String("A")) indice = 7;
  // QStringList::value gives an empty text when the list is too short, where direct indexing would
  // be out of range.
  texto = lista.value(indice);
}

void MotivoSTSetText(const QStringList& lista, db::Field& campo, const QString& texto) {
  // A text not found gives -1 and ends in the last branch with index 0, so both store "N" and the
  // field is never cleared.
  const qsizetype indice = lista.indexOf(texto);
  if (indice >= 1 && indice <= 6) campo.SetAsString(QString::number(indice));
  else if (indice == 7) campo.SetAsString(QStringLiteral("A"));
  else campo.SetAsString(QStringLiteral("N"));
}

void ListaCSOSN(QStringList& lista) { Preenche(kCSOSN, lista, true); }

void CSOSNGetText(const QStringList& lista, const db::Field& campo, QString& texto) {
  const QString codigo = campo.AsString();
  int indice = 0;
  for (int i = 0; i < 10; ++i)
    if (codigo == QLatin1String(kCodigosCSOSN[i])) indice = i + 1;
  texto = lista.value(indice);
}

void CSOSNSetText(const QStringList& lista, db::Field& campo, const QString& texto) {
  const qsizetype indice = lista.indexOf(texto);
  // Takes that one off again, so item 9 stores "500". The empty item and an unknown text clear the
  // field.
  if (indice >= 1 && indice <= 10) campo.SetAsString(QLatin1String(kCodigosCSOSN[indice - 1]));
  else campo.Clear();
}

void TipContEstGetText(const db::Field& campo, QString& texto) {
  texto.clear();
  const QString codigo = campo.AsString();
  for (const auto& [c, t] : kTipContEst)
    if (codigo == QLatin1String(c)) texto = UtfFiscal(t);
}

void TipContEstSetText(db::Field& campo, const QString& texto) {
  for (const auto& [c, t] : kTipContEst)
    if (texto == UtfFiscal(t)) {
      campo.SetAsString(QLatin1String(c));
      return;
    }
  // An empty or unknown text stores "N", no additional control, whereas TipContEstGetText shows an
  // unknown code as empty.
  campo.SetAsString(QStringLiteral("N"));
}
