/*
 * Translates between the short codes stored in fields and the texts users see. Most lists are
 * tables of (code, text) pairs that serve three ways: TextoDoCodigo looks up by code,
 * GravaCodigoDoTexto looks up by text, and PreencheLista copies the texts into a list for a combo.
 * Because display, entry and combo share one table, a changed text stays consistent among them. A
 * few getters decide some codes before the table, from options of the central data module, which
 * may be absent.
 */
#include "base/listas.h"

#include <QComboBox>
#include <utility>

#include "base/DmTSI.h"
#include "platform/db/Field.h"

namespace {

using Par = std::pair<const char*, const char*>;

// The table texts are UTF-8 literals; reading them as Latin-1 would garble the accents and make
// the comparisons with typed text fail.
QString Utf(const char* s) { return QString::fromUtf8(s); }

// The text of a code in a table of (code, text) pairs; empty when unknown.
template <size_t N>
QString TextoDoCodigo(const Par (&tabela)[N], const QString& codigo) {
  // The match is exact, case included, and the first pair wins, so a code must appear only once in
  // a table.
  for (const Par& p : tabela)
    if (codigo == QLatin1String(p.first)) return Utf(p.second);
  return QString();
}

// The setter of the ISS, series and model lists: an empty text clears the
// field, an unknown one leaves it alone.
template <size_t N>
void GravaCodigoDoTexto(const Par (&tabela)[N], db::Field& campo, const QString& texto) {
  if (texto.isEmpty()) {
    // Choosing the empty item that PreencheLista puts first arrives here, which is how a user
    // removes a code.
    campo.Clear();
    return;
  }
  // The whole text has to match, accents and case included: "F-Imune" stores "F", while "F" or
  // "f-imune" finds nothing and the old value stays.
  for (const Par& p : tabela)
    if (texto == Utf(p.second)) {
      campo.SetAsString(QLatin1String(p.first));
      return;
    }
}

template <size_t N>
void PreencheLista(const Par (&tabela)[N], QStringList& lista) {
  // Clearing first lets the same list be filled again without doubling its items.
  lista.clear();
  lista << QString();
  for (const Par& p : tabela) lista << Utf(p.second);
}

// The codes "3", "8" and "N" are left out on purpose: TextoTipMov words them itself, because their
// texts depend on an option.
const Par kTipMov[] = {
    {"P", "P-Pedido de venda"},     {"O", "O-Pedido de compra"},       {"C", "C-Compra"},
    {"V", "V-Venda"},               {"T", "T-Transferência"},          {"Q", "Q-Requisição"},
    {"D", "D-Devolução de venda"},  {"E", "E-Devolução de compra"},    {"R", "R-Recebimento"},
    {"G", "G-Pagamento"},           {"F", "F-Produção"},               {"I", "I-Financeiro"},
    {"J", "J-Pedido de Requisição"}, {"K", "K-Pedido de Transferência"}, {"L", "L-Devolução de Requisição"},
    {"M", "M-Devolução de Transf."}, {"1", "1-NF Depósito"},           {"2", "2-PD Devol. / Procuração / Warrant"},
    {"4", "4-Faturamento"},         {"B", "B-Movimento bancário"},
};

const Par kISS[] = {
    {"A", "A-Sem Dedução"},          {"B", "B-Com Deducão"},          {"C", "C-Isenta de ISSQN"},
    {"D", "D-Devolução/Simples Remessa"}, {"E", "E-Não Incidência"},  {"F", "F-Imune"},
    {"G", "G-Construção Civil"},     {"H", "H-Regime Estimativa"},    {"I", "I-Sociedade Profissional"},
    {"J", "J-Microempresa"},         {"K", "K-Depósito em Juízo"},    {"L", "L-Incentivo a Cultura"},
    {"M", "M-Inscrito na PBH"},      {"N", "N-Turismo/Fundos"},       {"O", "O-Intermed./Public. - Isento"},
    {"P", "P-Intermediação / Publicidade"}, {"Q", "Q-Não Tributável"},
};

// The stored code is the first member of the pair and is not cut out of the text, so the wording
// can change without changing what is stored. A text saved elsewhere would then no longer match.
const Par kSeries[] = {
    {"S", "S-NF Serviço"},
    {"SE", "SE-NFS-e"},
    {"NE", "NE-NF-e"},
    {"SF", "SF-NF Serviços-Fatura"},
    {"ST", "ST-NF Serviços-Conhecimento de Transportes"},
    {"V1", "V1-NF Venda e Serviços Modelo 1"},
    {"VF", "VF-NF Venda e Serviços Modelo 1-Fatura"},
    {"1A", "1A-NF Venda e Serviços Modelo 1A"},
    {"1F", "1F-NF Venda e Serviços Modelo 1A-Fatura"},
    {"TP", "TP-NF Venda e Serviços Transporte"},
    {"TF", "TF NF Venda e Serviços Transporte-Fatura"},
    {"CF", "CF-Cupom Fiscal"},
    {"AV", "AV-NF Avulsa"},
    {"G", "G-Contribuintes Dispensados de Utilizar NF"},
    {"OT", "OT-Outros Documentos (Pessoa Jurídica)"},
    {"R", "R-RPA ou Recibo (Pessoa Física)"},
    {"OM", "OM-NF de Outro Município"},
    {"IA", "IA-Ingresso Autorizado"},
    {"B", "B-Borderô"},
    {"C", "C-C.C.T."},
    {"RE", "RE-Regime Especial"},
};

// The # operator turns the argument into a literal that joins its neighbours, so SERIE_LETRA(A)
// becomes the code "A" with a text starting "Modelo A-Série A".
#define SERIE_LETRA(L) {#L, "Modelo " #L "-Série " #L " para Documento/Série S e IA"}
#define SERIE_DIGITO(D) {#D, "Modelo " #D "-Série " #D " para Documento/Série SF, V1, VF, 1A, 1F, TP e TF"}
// The letter in the text is not always the code. Choosing "Modelo B-Nota de Balcão..." stores "L",
// while "Modelo B-Série B..." stores "B". A new pair needs both a code and a text not used by
// another pair, as each search stops at the first match.
const Par kModelos[] = {
    {"M", "Modelo \"EM BRANCO\" Modelo Único para Documento/Série V1, VF, 1A, 1F, TP, TF, CF, AV, G, R, OM, B, C e RE"},
    {"U", "Modelo U-Série Única para Documento/Série S, SE, NE, SF, ST e IA"},
    SERIE_LETRA(A), SERIE_LETRA(B), SERIE_LETRA(C), SERIE_LETRA(D), SERIE_LETRA(E),
    SERIE_DIGITO(1), SERIE_DIGITO(2), SERIE_DIGITO(3), SERIE_DIGITO(4), SERIE_DIGITO(5),
    SERIE_DIGITO(6), SERIE_DIGITO(7), SERIE_DIGITO(8), SERIE_DIGITO(9),
    {"R", "Modelo R-Recibo para Documento/Série OT"},
    // Counter receipt, contract and duplicate show B, C and D but are stored
    // as L, I and H: B, C and D are series models.
    {"L", "Modelo B-Nota de Balcão para Documento/Série OT"},
    {"O", "Modelo O-Orçamento para Documento/Série OT"},
    {"P", "Modelo P-Pedido para Documento/Série OT"},
    {"S", "Modelo S-Ordem de Serviço para Documento/Série OT"},
    {"I", "Modelo C-Contrato para Documento/Série OT"},
    {"H", "Modelo D-Duplicata para Documento/Série OT"},
    {"F", "Modelo F-Fatura para Documento/Série OT"},
    {"Q", "Modelo Q-Tiquete para Documento/Série OT"},
    {"T", "Modelo T-Outros para Documento/Série OT"},
    {"Z", "Modelo Z-Boleto Bancário - para Documento/Série OT"},
};
#undef SERIE_LETRA
#undef SERIE_DIGITO

// Existence is tested first, so the lists also work before the module is created; the option then
// counts as off.
bool OpcionalArmazenagem() { return DmTSIExiste() && DmTSI().OpcionalArmazenagem; }

bool ExecutanteEhAssessor() {
  // This runs while a field's text is being produced, so a parameter that cannot be read falls
  // back to the "Executante" wording instead of breaking the display.
  try {
    return DmTSIExiste() && DmTSI().ParamInteiro(QStringLiteral("PAREXECASSESSOR")) == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace

void CarregaItensCombo(QComboBox& combo, const QStringList& itens) {
  // Clearing also drops the current choice; a caller that wants to keep it must save and restore
  // it.
  combo.clear();
  combo.addItems(itens);
}

QString TextoSimNao(const db::Field& campo) {
  return campo.AsString() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
}

void GravaSimNao(db::Field& campo, const QString& texto) {
  // Case is ignored but blanks are not: "sim" stores "S", " sim" stores "N". An empty text stores
  // "N" too, so this setter never leaves the field empty.
  const bool sim = texto.compare(QLatin1String("Sim"), Qt::CaseInsensitive) == 0 ||
                   texto.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
  campo.SetAsString(sim ? QStringLiteral("S") : QStringLiteral("N"));
}

// An empty field shows nothing (only the yes/no text has a word for it).
namespace {
bool Vazio(const db::Field& campo) { return campo.AsString().isEmpty(); }
}  // namespace

QString TextoFisicaJuridica(const db::Field& campo) {
  if (Vazio(campo)) return QString();
  // Any code other than "F" reads as "Jurídica", not just one particular letter.
  return campo.AsString() == QLatin1String("F") ? QStringLiteral("Física") : QStringLiteral("Jurídica");
}

QString TextoAnaliticoSintetico(const db::Field& campo) {
  if (Vazio(campo)) return QString();
  // Here "S" stands for analytic, not for synthetic, although "Sintético" begins with that letter;
  // any other non-empty code is synthetic.
  return campo.AsString() == QLatin1String("S") ? QStringLiteral("Analítico") : QStringLiteral("Sintético");
}

void GravaAnaliticoSintetico(db::Field& campo, const QString& texto) {
  // Only the exact masculine text stores "S". Everything else, an empty text included, stores "N",
  // so the field cannot be emptied this way.
  campo.SetAsString(texto == QStringLiteral("Analítico") ? QStringLiteral("S") : QStringLiteral("N"));
}

// The same codes as TextoAnaliticoSintetico with feminine wording. GravaAnaliticoSintetico does
// not recognise "Analítica" and would store "N" for it.
QString TextoAnaliticaSintetica(const db::Field& campo) {
  if (Vazio(campo)) return QString();
  return campo.AsString() == QLatin1String("S") ? QStringLiteral("Analítica") : QStringLiteral("Sintética");
}

QString TextoConceito(const db::Field& campo) {
  // The empty field must leave here, because below an unmatched code is given a text of its own.
  if (Vazio(campo)) return QString();
  static const Par tabela[] = {{"P", "Péssimo"}, {"R", "Regular"}, {"B", "Bom"}, {"O", "Ótimo"}};
  const QString t = TextoDoCodigo(tabela, campo.AsString());
  // Any non-empty code outside the table is shown as "Excelente": "B" gives "Bom", while "X" gives
  // "Excelente".
  return t.isEmpty() ? QStringLiteral("Excelente") : t;
}

QString TextoTipoPagamento(const db::Field& campo) {
  static const Par tabela[] = {{"A", "Antecipado"}, {"C", "Mês corrente"}, {"V", "Vencido"}};
  // No test for an empty field is needed: an empty code matches no pair, and the lookup returns an
  // empty text.
  return TextoDoCodigo(tabela, campo.AsString());
}

QString TextoTipoVendedor(const db::Field& campo) {
  const QString codigo = campo.AsString();
  // "E" is settled before the table, which does not hold it, so the parameter is read only for
  // this code and a change of it shows at the next call.
  if (codigo == QLatin1String("E")) return ExecutanteEhAssessor() ? QStringLiteral("Assessor") : QStringLiteral("Executante");
  static const Par tabela[] = {{"V", "Vendedor"},      {"G", "Gerente"},   {"S", "Supervisor"},
                               {"R", "Representante"}, {"C", "Comprador"}};
  return TextoDoCodigo(tabela, codigo);
}

QString TextoTipMov(const db::Field& campo) {
  const QString codigo = campo.AsString();
  // The option is read on each call, so the texts follow it without anything being reloaded.
  const bool safra = OpcionalArmazenagem();
  if (codigo == QLatin1String("3")) return safra ? QStringLiteral("3-Devolução de Safra") : QStringLiteral("3-Saídas");
  if (codigo == QLatin1String("8")) return safra ? QStringLiteral("8-Pedido de Safra") : QStringLiteral("8-RD8");
  if (codigo == QLatin1String("N")) return safra ? QStringLiteral("N-Entrada de Safra") : QStringLiteral("N-Entradas");
  return TextoDoCodigo(kTipMov, codigo);
}

// The string is a set of single letters and the test is case-sensitive: 'V' is true, 'v' and every
// digit are false.
bool EhTipMovWMS(QChar tipMov) { return QStringLiteral("CDEJLOPQTV").contains(tipMov); }

void ListaTributacaoISS(QStringList& lista) { PreencheLista(kISS, lista); }
void ListaTributacaoISS(QComboBox& combo) {
  // The combo form goes through the list form, so both offer the same items in the same order.
  QStringList l;
  ListaTributacaoISS(l);
  CarregaItensCombo(combo, l);
}

QString TextoTributacaoISS(const db::Field& campo) { return TextoDoCodigo(kISS, campo.AsString()); }
void GravaTributacaoISS(db::Field& campo, const QString& texto) { GravaCodigoDoTexto(kISS, campo, texto); }

void CarregaSeriesNFDES(QStringList& lista) { PreencheLista(kSeries, lista); }
void CarregaSeriesNFDES(QComboBox& combo) {
  QStringList l;
  CarregaSeriesNFDES(l);
  CarregaItensCombo(combo, l);
}
QString SerieNFDESGetText(const db::Field& campo) { return TextoDoCodigo(kSeries, campo.AsString()); }
void SerieNFDESSetText(db::Field& campo, const QString& texto) { GravaCodigoDoTexto(kSeries, campo, texto); }

void CarregaModelosNFDES(QStringList& lista) { PreencheLista(kModelos, lista); }
void CarregaModelosNFDES(QComboBox& combo) {
  QStringList l;
  CarregaModelosNFDES(l);
  CarregaItensCombo(combo, l);
}
QString ModeloNFDESGetText(const db::Field& campo) { return TextoDoCodigo(kModelos, campo.AsString()); }
void ModeloNFDESSetText(db::Field& campo, const QString& texto) { GravaCodigoDoTexto(kModelos, campo, texto); }

// Here the pairs are used the other way round: the first member is the text shown and the second
// the SQL piece. The pieces that start with Like leave their quote open, so the caller has to add
// the value and close it: "começando com" gives "Like '", to be followed by something like
// "Ana%'".
QString OperadorFiltro(const QString& texto) {
  static const Par tabela[] = {
      {"> maior que", "> "},     {"< menor que", "< "}, {">= maior igual a", ">= "}, {"<= menor igual a", "<= "},
      {"= igual a", "= "},       {"<> diferente de", "<> "}, {"contendo", "Like '%"}, {"terminando com", "Like '%"},
      {"começando com", "Like '"}, {"vazio", "is null "}, {"não vazio", "is null "},
  };
  for (const Par& p : tabela)
    if (texto == Utf(p.first)) return Utf(p.second);
  // A text outside the table is taken as the operator itself, with a blank added so that the value
  // can follow: "=" gives "= ".
  return texto + QLatin1Char(' ');
}
