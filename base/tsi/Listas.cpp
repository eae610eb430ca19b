// Code lists of the central data module: its datasets for these services,
// display and entry events of its lookup fields (yes/no words, hierarchical
// codes through their masks, kinds of stock validation), the fiscal document
// models, the colour names of the point-of-sale windows, kits on printed
// notes, lists of codes kept in parameters and the working days of a company.
#include "base/tsi/Listas.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace {

// Each query gets the data module as its owner and works on that module's connection, so the raw
// pointers kept by TListas are never deleted here. The query is returned closed, with its SQL set
// but no parameter bound.
db::Query* NovaQueryListas(TDmTSI& dm, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

// The internal number and the fiscal code are separate because a fiscal code may hold a letter:
// "1B" cannot be stored as an integer, so it goes under 901, and "8B" under 902. For the other
// models that have a fiscal code, the two agree, as with 1 and "01".
struct ModeloDocumento {
  int codigo;
  const char* fiscal;  // nullptr: no fiscal code
  const char* descricao;
};

// The texts must fit the fields declared in CriaTabModDoc: two characters for the fiscal code and
// 60 for the description. Accented descriptions are read back as UTF-8, so the source must stay in
// that encoding.
const ModeloDocumento kModelosDocumento[] = {
    {0, nullptr, "Sem Modelo"},
    {1, "01", "Nota Fiscal"},
    {2, "02", "Nota Fiscal de Venda a Consumidor"},
    {3, "03", "Nota Fiscal de Entrada"},
    {4, "04", "Nota Fiscal de Produtor"},
    {6, "06", "Nota Fiscal Conta de Energia Elétrica"},
    {7, "07", "Nota Fiscal de Serviço de Transporte"},
    {8, "08", "Conhecimento de Transporte Rodoviário de Cargas"},
    {9, "09", "Conhecimento de Transporte Aquaviário de Cargas"},
    {10, "10", "Conhecimento Aéreo"},
    {11, "11", "Conhecimento de Transporte Ferroviário de Cargas"},
    {13, "13", "Bilhete de Passagem Rodoviário"},
    {14, "14", "Bilhete e Passagem Aquaviário"},
    {15, "15", "Bilhete de Passagem e Nota de Bagagem"},
    {16, "16", "Bilhete de Passagem Ferroviário"},
    {17, "17", "Despacho de Transporte"},
    {18, "18", "Resumo Movimento Diário"},
    {20, "20", "Ordem de Coleta de Carga"},
    {21, "21", "Nota Fiscal de Serviço de Comunicação"},
    {22, "22", "Nota Fiscal de Serviço de Telecomunicações"},
    {23, "23", "GNRE"},
    {24, "24", "Autorização de Carregamento de Transporte"},
    {25, "25", "Manifesto de Carga"},
    {26, "26", "Conhecimento de Transporte Multimodal de Cargas"},
    {27, "27", "Nota Fiscal De Transporte Ferroviário De Carga"},
    {28, "28", "Nota Fiscal/Conta de Fornecimento de Gás Canalizado"},
    {29, "29", "Nota Fiscal/Conta De Fornecimento D'água Canalizada"},
    {55, "55", "Nota Fiscal Eletrônica"},
    {57, "57", "Conhecimento Transporte Rodoviário Eletrônico"},
    {901, "1B", "Nota Fiscal Avulsa"},
    {902, "8B", "Conhecimento de Transporte de Cargas Avulso"},
};

// The table is created empty and gets its rows from its own AfterOpen handler, so a caller sees
// the models only once it has opened it. The handler captures the table's pointer, which stays
// valid because the handler belongs to that same table.
db::MemoryTable* CriaTabModDoc(TDmTSI& dm) {
  auto* t = new db::MemoryTable(&dm);
  t->setObjectName(QStringLiteral("tabModDoc"));
  t->AddField(QStringLiteral("CODMODDOC"), db::FieldType::Integer).DisplayLabel = QStringLiteral("Cód.Interno");
  t->AddField(QStringLiteral("CODMODDOCGOV"), db::FieldType::String, 2).DisplayLabel = QStringLiteral("Cód.Fiscal");
  t->AddField(QStringLiteral("DESCRMODDOC"), db::FieldType::String, 60).DisplayLabel = QStringLiteral("Descrição");
  t->AfterOpen = [t](db::DataSet&) {
    // Bound controls are held still while the rows are appended and sorted, so they do not follow
    // the cursor through each Append and Post.
    t->DisableControls();
    for (const ModeloDocumento& m : kModelosDocumento) {
      t->Append();
      t->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(m.codigo);
      // Model 0 has no fiscal code, so its field is simply not written, which keeps it apart from
      // a model with a real code.
      if (m.fiscal) t->FieldByName(QStringLiteral("CODMODDOCGOV")).SetAsString(QLatin1String(m.fiscal));
      t->FieldByName(QStringLiteral("DESCRMODDOC")).SetAsString(QString::fromUtf8(m.descricao));
      t->Post();
    }
    // The key is a text field, so the rows follow the fiscal code as text and not the internal
    // number: 901 takes its place by "1B". Appending and sorting move the cursor, hence the
    // First() that follows.
    t->SortOnFields(QStringLiteral("CODMODDOCGOV"));
    t->EnableControls();
    t->First();
  };
  return t;
}

// Only integers reach an IN condition; each one written as a plain number.
bool LeInteiro(const QString& texto, QString& numero) {
  // The pattern allows one optional sign and plain digits after trimming, so "10,20", "1.5" and an
  // empty text are refused before any conversion.
  static const QRegularExpression inteiro(QStringLiteral("^[+-]?[0-9]+$"));
  const QString t = texto.trimmed();
  if (!inteiro.match(t).hasMatch()) return false;
  bool ok = false;
  // The pattern sets no limit on length, so a number too large for 64 bits passes it and is caught
  // here. On any refusal the caller's numero stays as it was.
  const qlonglong n = t.toLongLong(&ok);
  if (!ok) return false;
  // Writing the parsed value back normalises it: " +007 " becomes "7" and "-3" stays "-3". The SQL
  // list therefore never carries the user's own characters.
  numero = QString::number(n);
  return true;
}

// The lines of a parameter text (blank lines are no codes).
QStringList LinhasTexto(const QString& texto) {
  QString t = texto;
  // Windows, old Mac and Unix line ends all become a single "\n" before the split. The lines kept
  // are not trimmed here; LeInteiro does that for each one.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList linhas;
  for (const QString& l : t.split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty()) linhas << l;
  return linhas;
}

QString NaoConfigurado(const QString& chave) {
  return QStringLiteral("Parâmetro %1 não foi configurado.").arg(chave);
}
QString ValoresInvalidos(const QString& chave) {
  return QStringLiteral("Parâmetro %1 tem valores inválidos.").arg(chave);
}

}  // namespace

tsi::TListas::TListas(TDmTSI& dm) : dm_(dm) { CriaDataSetsListas(); }

// Runs from the constructor, so every dataset pointer is set before any other method can use it.
// The queries are shared by all calls: a method closes one, binds its parameters, opens it, reads
// it and closes it again.
void tsi::TListas::CriaDataSetsListas() {
  TDmTSI& dm = dm_;
  // Goes from the company to its city, from there to the state and from the state to the country.
  // These are inner joins, so a company whose city or state is not found gives no row at all, a
  // case DiasUteis handles.
  queParametros = NovaQueryListas(
      dm, QStringLiteral("queParametros"),
      {QStringLiteral("SELECT"), QStringLiteral("   UFS.CODUF AS ESTADO"), QStringLiteral("  ,UFS.CODPAIS AS PAIS"),
       QStringLiteral("  ,CID.CODCID AS CIDADE"), QStringLiteral("FROM"), QStringLiteral("   TSIUFS UFS"),
       QStringLiteral("  ,TSICID CID"), QStringLiteral("  ,TSIEMP EMP"), QStringLiteral("WHERE EMP.CODEMP = :CODEMP"),
       QStringLiteral("  AND EMP.CODCID = CID.CODCID"), QStringLiteral("  AND CID.UF = UFS.CODUF")});
  // The place conditions are alternatives: one match on country, state or city is enough, and rows
  // with NACIONAL = 'I' apply to every company. A null parameter makes its comparison unknown, so
  // that place matches nothing while the others still work. Both ends of the date range are
  // included.
  queDiasUteis = NovaQueryListas(
      dm, QStringLiteral("queDiasUteis"),
      {QStringLiteral("SELECT DTFERIADO"), QStringLiteral("FROM TSIFER"), QStringLiteral("WHERE DTFERIADO >= :INICIO"),
       QStringLiteral("  AND DTFERIADO <= :FIM"), QStringLiteral("  AND RECORRENTE = :RECORRENTE"),
       QStringLiteral("  AND (CODPAIS = :CODPAIS"), QStringLiteral("  OR CODUF = :CODUF"),
       QStringLiteral("  OR CODCID = :CODCID"), QStringLiteral("  OR NACIONAL = 'I')")});
  // Finds rows whose origin is an item of the same note, which is how a kit item is told from an
  // ordinary one. FiltroItensKit writes the same test as SQL text, so the two must change
  // together.
  queKit = NovaQueryListas(dm, QStringLiteral("queKit"),
                           {QStringLiteral("SELECT VAR.NUNOTA"), QStringLiteral("FROM TGFVAR VAR"),
                            QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA"),
                            QStringLiteral("AND VAR.NUNOTAORIG = VAR.NUNOTA"),
                            QStringLiteral("AND VAR.SEQUENCIAORIG = :SEQUENCIAORIG")});
  queNotaModelo = NovaQueryListas(dm, QStringLiteral("queNotaModelo"),
                                  {QStringLiteral("SELECT"), QStringLiteral("  CODTIPOPER"), QStringLiteral("FROM"),
                                   QStringLiteral("  TGFCAB"), QStringLiteral("WHERE"),
                                   QStringLiteral("  NUNOTA = :NUNOTA")});
  // TGFTOP may hold several versions of one operation type, told apart by DHALTER. The subselect
  // takes the latest, so TOPsPorTipMov judges a code by its current movement type.
  queTOP = NovaQueryListas(
      dm, QStringLiteral("queTOP"),
      {QStringLiteral("SELECT TPO.TIPMOV"), QStringLiteral("FROM TGFTOP TPO"),
       QStringLiteral("WHERE TPO.CODTIPOPER = :CODTIPOPER"),
       QStringLiteral("AND TPO.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = TPO.CODTIPOPER)"),
       QStringLiteral("/* INICIO CERTIFICACAO TGFTOP=TPO */"), QStringLiteral("/* FIM CERTIFICACAO */")});
  tabModDoc = CriaTabModDoc(dm);
}

db::DataSet& tsi::TListas::TabModDoc() { return *tabModDoc; }

// ---- yes/no words and other flags of the module's lookups ---------------------------

void tsi::TListas::SimNaoGetText(const db::Field& campo, QString& texto, bool) { texto = TextoSimNao(campo); }
void tsi::TListas::SimNaoSetText(db::Field& campo, const QString& texto) { GravaSimNao(campo, texto); }

// An empty code shows as blank and "I" as the index; any other code, even an unknown one, falls
// into "Valor".
void tsi::TListas::quelTSIMoeTIPMOEDAGetText(const db::Field& campo, QString& texto, bool) {
  const QString c = campo.AsString();
  texto = c.isEmpty() ? QString() : c == QLatin1String("I") ? QStringLiteral("Índice") : QStringLiteral("Valor");
}

// Unlike the currency display, an unknown code shows as blank here. "I" is the same value that
// lets a holiday in queDiasUteis apply whatever the company's place.
void tsi::TListas::quelTSIFerNACIONALGetText(const db::Field& campo, QString& texto, bool) {
  const QString c = campo.AsString();
  if (c == QLatin1String("N")) texto = QStringLiteral("Nacional");
  else if (c == QLatin1String("I")) texto = QStringLiteral("Internacional");
  else if (c == QLatin1String("E")) texto = QStringLiteral("Estadual");
  else if (c == QLatin1String("M")) texto = QStringLiteral("Municipal");
  else texto.clear();
}

void tsi::TListas::queANALITICOGetText(const db::Field& c, QString& t, bool) { t = TextoAnaliticoSintetico(c); }
void tsi::TListas::quelTGFNATSubANALITICAGetText(const db::Field& c, QString& t, bool) {
  t = TextoAnaliticaSintetica(c);
}
void tsi::TListas::quelTSICtaATIVAGetText(const db::Field& c, QString& t, bool) { t = TextoSimNao(c); }
void tsi::TListas::queITCSCONTIPPAGGetText(const db::Field& c, QString& t, bool) { t = TextoTipoPagamento(c); }

// There is no blank case: everything but "R", including an empty value, shows as permitted.
void tsi::TListas::quelTGFREGTIPOGetText(const db::Field& campo, QString& texto, bool) {
  texto = campo.AsString() == QLatin1String("R") ? QStringLiteral("R - Proibido") : QStringLiteral("P - Permitido");
}

// The finance module's yes/no display: "Sim" for "S", anything else "Não".
void tsi::TListas::quelTGFAGECONCLUIDOGetText(const db::Field& c, QString& t, bool) { t = TextoSimNao(c); }

void tsi::TListas::quelTGFGRUSubVALESTGetText(const db::Field& campo, QString& texto, bool) {
  const QString c = campo.AsString();
  if (c == QLatin1String("A")) texto = QStringLiteral("Pela EMPRESA, mas aceita");
  else if (c == QLatin1String("E")) texto = QStringLiteral("Pela EMPRESA");
  else if (c == QLatin1String("G")) texto = QStringLiteral("Pela soma de TODAS AS EMPRESAS");
  else if (c == QLatin1String("L")) {
    // The word for the stock location can be renamed by parameter: with DESCRLOCAL set to
    // "Depósito" the text is "Pela EMPRESA/Depósito", and with a blank parameter it is "Pela
    // EMPRESA/Local".
    QString local = dm_.ParamTexto(QStringLiteral("DESCRLOCAL")).trimmed();
    if (local.isEmpty()) local = QStringLiteral("Local");
    texto = QStringLiteral("Pela EMPRESA/%1").arg(local);
  } else if (c == QLatin1String("N")) texto = QStringLiteral("Não valida");
  else if (c == QLatin1String("S")) texto = QStringLiteral("Pelo GRUPO DE EMPRESAS");
  else texto.clear();
}

// ---- hierarchical codes ------------------------------------------------------------------

namespace {
// A null code shows as blank instead of being formatted as the number 0. The width and mask come
// from the register that the calling handler picks, so each handler must pass the hierarchy its
// field belongs to.
void TextoHierarquico(const db::Field& campo, QString& texto, const TDmTSI::TMascaraHierarquia& tipo) {
  texto = campo.IsNull() ? QString() : FormataCodigoHierarquico(campo.AsInteger(), tipo.Largura, tipo.Mascara);
}
}  // namespace

void tsi::TListas::CODGRUPOPRODGetText(const db::Field& c, QString& t, bool) {
  TextoHierarquico(c, t, dm_.HierGrupoProd);
}
void tsi::TListas::CODLocGetText(const db::Field& c, QString& t, bool) { TextoHierarquico(c, t, dm_.HierLocal); }
void tsi::TListas::CodRegGetText(const db::Field& c, QString& t, bool) { TextoHierarquico(c, t, dm_.HierRegiao); }
void tsi::TListas::quelTGFGRUSubCODGRUPOPRODGetText(const db::Field& c, QString& t, bool) {
  TextoHierarquico(c, t, dm_.HierGrupoProd);
}
void tsi::TListas::quelTSICUSSubCODCENCUSGetText(const db::Field& c, QString& t, bool) {
  TextoHierarquico(c, t, dm_.HierCenCus);
}

// Turns typed text back into the stored integer with the same mask and width that the cost centre
// display uses. If the two sides used different settings, a code shown on screen could be saved as
// another one.
void tsi::TListas::CodCenCusSetText(db::Field& campo, const QString& texto) {
  campo.SetAsInteger(CodigoDigitado(texto, dm_.HierCenCus.Mascara, dm_.HierCenCus.Largura));
}
void tsi::TListas::CodNatSetText(db::Field& campo, const QString& texto) {
  campo.SetAsInteger(CodigoDigitado(texto, dm_.HierNatureza.Mascara, dm_.HierNatureza.Largura));
}

// ---- colours ------------------------------------------------------------------------------

int tsi::TListas::CorPeloNome(const QString& nome, int padrao) {
  // The values hold blue in the high byte and red in the low one, the reverse of the usual web
  // order: "Vermelho" is 0x0000FF and "Azul" is 0xFF0000. A colour added in red-green-blue order
  // would come out with red and blue swapped.
  static const std::pair<const char*, int> cores[] = {
      {"Preto", 0x000000},          {"Bordô", 0x000080},  {"Verde", 0x008000},        {"Verde Oliva", 0x008080},
      {"Azul Marinho", 0x800000},   {"Roxo", 0x800080},   {"Azul Petróleo", 0x808000}, {"Cinza", 0x808080},
      {"Prateado", 0xC0C0C0},       {"Vermelho", 0x0000FF}, {"Amarelo Limão", 0x00FF00}, {"Amarelo", 0x00FFFF},
      {"Azul", 0xFF0000},           {"Rosa", 0xFF00FF},   {"Azul Piscina", 0xFFFF00}, {"Branco", 0xFFFFFF},
  };
  // Only the outer spaces are forgiven; case and accents must match, so "vermelho" or "Bordo"
  // gives the caller's default.
  const QString n = nome.trimmed();
  for (const auto& [texto, cor] : cores)
    if (n == QString::fromUtf8(texto)) return cor;
  return padrao;
}

// ---- kits on printed notes -------------------------------------------------------------------

bool tsi::TListas::TipoImpKitPadrao(const QString& tipoImpKit) {
  // Empty or "P" means that the operation type has no choice of its own, which sends
  // FiltroItensKit to the general parameter.
  const QString m = tipoImpKit.trimmed();
  return m.isEmpty() || m == QLatin1String("P");
}

// The query is closed before binding, so a result left from another item cannot be read, and
// closed again once the answer is taken.
bool tsi::TListas::ItemEhKit(qint64 nuNota, int sequencia) {
  queKit->Close();
  queKit->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queKit->ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(sequencia);
  queKit->Open();
  const bool kit = !queKit->IsEmpty();
  queKit->Close();
  return kit;
}

// Decides for one item what FiltroItensKit decides in SQL: "K" skips items whose USOPROD is "D",
// and "C" skips the kit item itself, at the cost of one query. Any other value skips nothing; the
// general setting IMPITENSNFE is not read here, so an empty value or "P" also returns false.
bool tsi::TListas::PulaItemKit(qint64 nuNota, int sequencia, const QString& tipoImpKit, const QString& usoProd) {
  const QString m = tipoImpKit.trimmed();
  if (m == QLatin1String("K")) return usoProd.trimmed() == QLatin1String("D");
  if (m == QLatin1String("C")) return ItemEhKit(nuNota, sequencia);
  return false;
}

// Returns a fragment that begins with AND, to be added to an existing WHERE clause, or an empty
// text when every item is printed. The alias must be the one the caller's SQL gives to the item
// table, since it qualifies USOPROD, NUNOTA and SEQUENCIA.
QString tsi::TListas::FiltroItensKit(const QString& tipoImpKit, const QString& tipoDocumento, const QString& alias) {
  // The alias is written into SQL text: a plain identifier only.
  static const QRegularExpression identificador(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!identificador.match(alias).hasMatch())
    throw Exception(QStringLiteral("Apelido de tabela inválido no filtro de kits: %1").arg(alias));
  const QString condicaoK = QStringLiteral("AND %1.USOPROD <> 'D'").arg(alias);
  const QString condicaoC = QStringLiteral(
                                "AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = %1.NUNOTA AND "
                                "VAR.NUNOTAORIG = %1.NUNOTA AND VAR.SEQUENCIAORIG = %1.SEQUENCIA)")
                                .arg(alias);
  const QString m = tipoImpKit.trimmed();
  if (TipoImpKitPadrao(m)) {
    // The general setting of the commercial parameters.
    const qint64 impItensNFe = dm_.ParamInteiro(QStringLiteral("IMPITENSNFE"));
    // In the general setting 0 acts like "K" and 1 like "C"; any other number applies no filter.
    if (impItensNFe == 0) return condicaoK;
    if (impItensNFe == 1) return condicaoC;
    return QString();
  }
  // Reached only with an explicit type, since the default has already returned above. Only "T" on
  // a fiscal coupon is refused; on other documents "T" falls through to the empty filter.
  if (tipoDocumento.trimmed() == QLatin1String("CF") && m == QLatin1String("T"))
    throw Exception(QStringLiteral("TOP de Cupom Fiscal não pode estar configurada para imprimir Kit e Componentes."));
  if (m == QLatin1String("K")) return condicaoK;
  if (m == QLatin1String("C")) return condicaoC;
  return QString();
}

// ---- code lists from parameters ------------------------------------------------------------

QString tsi::TListas::ParamCodigos(const QString& chave) {
  // The list starts with the parameter's integer value and goes on with the codes in its text, so
  // it is never empty and can stand inside IN (...). With integer 0 and the text "10," followed by
  // a line " 20", the result is "0,10,20". Duplicates are kept.
  QStringList codigos{QString::number(dm_.ParamInteiro(chave))};
  QString texto = dm_.ParamTexto(chave);
  texto.replace(QLatin1Char('\r'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
  for (const QString& parte : texto.split(QLatin1Char(','))) {
    if (parte.trimmed().isEmpty()) continue;
    QString numero;
    // One part that is no integer refuses the whole parameter, while empty parts between
    // separators are skipped above.
    if (!LeInteiro(parte, numero)) throw Exception(ValoresInvalidos(chave));
    codigos << numero;
  }
  return codigos.join(QLatin1Char(','));
}

namespace {
// The lines of the parameter's text joined by ","; when required, no line and
// a line that is no integer are refused, otherwise such lines are left out.
QString CodigosDasLinhas(TDmTSI& dm, const QString& k, bool obrigatorio) {
  // Codes are separated by line breaks only. A line "10,20" is no integer, so it raises an error
  // when the list is required and is left out when it is optional.
  const QStringList linhas = LinhasTexto(dm.ParamTexto(k));
  if (linhas.isEmpty()) {
    if (obrigatorio) throw Exception(NaoConfigurado(k));
    // An optional list can come back empty, here or when none of its lines is an integer. The
    // caller must test for that before building an IN condition, because "IN ()" is not valid SQL.
    return QString();
  }
  QStringList codigos;
  for (const QString& l : linhas) {
    QString numero;
    if (LeInteiro(l, numero)) codigos << numero;
    else if (obrigatorio) throw Exception(ValoresInvalidos(k));
  }
  return codigos.join(QLatin1Char(','));
}
}  // namespace

QString tsi::TListas::ListaCodigosParametro(const QString& chave) { return CodigosDasLinhas(dm_, chave, true); }

// The key is put in upper case before it is looked up and before it appears in a message;
// ListaCodigosParametro uses the key as given.
QString tsi::TListas::ListaCodigosParametroOpc(const QString& chave, bool obrigatorio) {
  return CodigosDasLinhas(dm_, chave.toUpper(), obrigatorio);
}

QString tsi::TListas::ListaTOPsParametro(const QString& chave) {
  const QString k = chave.toUpper();
  // A parameter with NOTAMOD in its name holds the number of a model note, not an operation type.
  // The type is read from that note, so the result is a single code.
  if (k.contains(QLatin1String("NOTAMOD"))) {
    const qint64 nuNota = dm_.ParamInteiro(k);
    if (nuNota == 0) throw Exception(QStringLiteral("Parâmetro %1 deve ser preenchido.").arg(k));
    queNotaModelo->Close();
    queNotaModelo->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queNotaModelo->Open();
    // A note that does not exist and a note without an operation type both give 0 and end in the
    // same error.
    const qint64 top = queNotaModelo->IsEmpty() ? 0 : queNotaModelo->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger();
    queNotaModelo->Close();
    if (top == 0) throw Exception(QStringLiteral("TOP não configurada na nota modelo do parâmetro %1.").arg(k));
    return QString::number(top);
  }
  // These three parameters hold one code as an integer, so their text is not read; 0 counts as not
  // configured. Other keys go on to the required list, which raises an error when empty.
  if (k == QLatin1String("TOPROMANEIO") || k == QLatin1String("TOPIMPUREZAE") || k == QLatin1String("TOPIMPUREZAS")) {
    const qint64 top = dm_.ParamInteiro(k);
    if (top == 0) throw Exception(NaoConfigurado(k));
    return QString::number(top);
  }
  return ListaCodigosParametro(k);
}

QString tsi::TListas::TOPsPorTipMov(const QString& chave, const QString& tipos, bool obrigatorio, bool gera) {
  QString texto = dm_.ParamTexto(chave).trimmed();
  texto.replace(QLatin1Char('\r'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
  // Spaces are removed even inside a piece, so "1 0" is read as 10. The line breaks must already
  // be commas by now: a Windows line end leaves an empty piece, which fails the conversion below
  // and is skipped.
  texto.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
  QStringList tops;
  for (const QString& parte : texto.split(QLatin1Char(','))) {
    bool ok = false;
    const qlonglong top = parte.toLongLong(&ok);
    // Pieces that are no positive integer are dropped without a message; they matter only if the
    // list ends up empty and was required.
    if (!ok || top <= 0) continue;
    queTOP->Close();
    queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(top);
    queTOP->Open();
    const QString tipMov =
        queTOP->IsEmpty() ? QString() : queTOP->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
    queTOP->Close();
    // The size test is needed because contains() also accepts an empty text and longer pieces: for
    // "CDO" both "" and "CD" would pass. With it, tipos works as a set of single letters, and an
    // unknown code, whose type is empty, is left out.
    if (tipMov.size() == 1 && tipos.contains(tipMov)) tops << QString::number(top);
  }
  const QString lista = tops.join(QLatin1Char(','));
  // An empty optional list is returned silently. When the list is required, gera chooses between
  // an exception and a message on screen; after the message the empty list is still returned, so
  // the caller must be ready for it.
  if (lista.isEmpty() && obrigatorio) {
    const QString msg = QStringLiteral("Parâmetro %1 não foi configurado corretamente.").arg(chave);
    if (gera) throw Exception(msg);
    dm_.Janelas.MostraMensagem(msg);
  }
  return lista;
}

QString tsi::TListas::TOPsAcumulaTroca(bool obrigatorio, bool gera) {
  return TOPsPorTipMov(QStringLiteral("TOPSACUMTROCA"), QStringLiteral("CDO"), obrigatorio, gera);
}

QString tsi::TListas::TOPsUsaTroca(bool obrigatorio, bool gera) {
  return TOPsPorTipMov(QStringLiteral("TOPSUSATROCA"), QStringLiteral("EPV"), obrigatorio, gera);
}

// ---- working days ------------------------------------------------------------------------

// Working days of a company: weekdays that are not rest days (parameters
// FOLGADOM ... FOLGASAB) and not holidays of the company's country, state or
// city (TSIFER; yearly holidays are stored in the year 1900).

namespace {

// A date of the year 1900 with the month and day of another (29 February,
// which 1900 lacks, becomes the 28th).
TDateTime Em1900(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(data, ano, mes, dia);
  // As the start of a range this widens it by a day: a period from 29/02/2024 searches from
  // 28/02/1900. A yearly holiday on the 28th is then found, but its 2024 date lies before the
  // period and is dropped by the check in DiasUteis.
  if (mes == 2 && dia == 29) dia = 28;
  return os::EncodeDate(1900, mes, dia);
}

void ParametroCodigo(db::Query& q, const char* nome, const QVariant& valor) {
  db::Param& p = q.ParamByName(QString::fromLatin1(nome));
  // A missing place becomes a null that still has the integer type, so the same SQL runs unchanged
  // and that condition matches no row.
  if (!valor.isValid() || valor.isNull()) {
    p.Clear();
    p.DataType = db::FieldType::Integer;
  } else {
    p.SetAsInteger(valor.toLongLong());
  }
}

}  // namespace

int tsi::TListas::ContaDiasUteis(TDateTime inicio, TDateTime fim) {
  // The rest days are read once and kept for the life of the object, so a later change to these
  // parameters is not seen. Positions 1 to 7 run from Sunday to Saturday and must agree with
  // os::DayOfWeek, which indexes the array.
  if (!folgasLidas_) {
    // Sunday and Saturday rest unless told otherwise; weekdays only when told.
    folga_[1] = dm_.ParamLogico(QStringLiteral("FOLGADOM")) != QLatin1String("N");
    folga_[2] = dm_.ParamLogico(QStringLiteral("FOLGASEG")) == QLatin1String("S");
    folga_[3] = dm_.ParamLogico(QStringLiteral("FOLGATER")) == QLatin1String("S");
    folga_[4] = dm_.ParamLogico(QStringLiteral("FOLGAQUA")) == QLatin1String("S");
    folga_[5] = dm_.ParamLogico(QStringLiteral("FOLGAQUI")) == QLatin1String("S");
    folga_[6] = dm_.ParamLogico(QStringLiteral("FOLGASEX")) == QLatin1String("S");
    folga_[7] = dm_.ParamLogico(QStringLiteral("FOLGASAB")) != QLatin1String("N");
    folgasLidas_ = true;
  }
  // Dropping the time of day first makes both ends whole day numbers, so the count includes both
  // dates whatever their hours.
  const qint64 primeiro = static_cast<qint64>(os::DateOf(inicio));
  const qint64 ultimo = static_cast<qint64>(os::DateOf(fim));
  if (primeiro > ultimo) return 0;
  int porSemana = 0;
  for (int d = 1; d <= 7; ++d)
    if (!folga_[d]) ++porSemana;
  const qint64 dias = ultimo - primeiro + 1;
  // Any seven days in a row hold each weekday once, so full weeks are multiplied and only the
  // remainder is walked. For 17 days from a Monday with Saturday and Sunday off: 2 weeks of 5 give
  // 10, the last 3 days add 3, in all 13.
  qint64 conta = (dias / 7) * porSemana;
  for (qint64 d = primeiro + (dias / 7) * 7; d <= ultimo; ++d)
    if (!folga_[os::DayOfWeek(static_cast<TDateTime>(d))]) ++conta;
  return static_cast<int>(conta);
}

// Takes the count by weekday and subtracts the holidays that fall on working days. ContaDiasUteis
// must run first, because it fills the rest days that the holiday check reads. Reversed dates end
// early with 0, before any query.
int tsi::TListas::DiasUteis(int codEmp, TDateTime inicio, TDateTime fim) {
  const TDateTime primeiro = os::DateOf(inicio);
  const TDateTime ultimo = os::DateOf(fim);
  const int semana = ContaDiasUteis(primeiro, ultimo);  // reads the rest days
  if (primeiro > ultimo) return semana;

  queParametros->Close();
  queParametros->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queParametros->Open();
  // A company without a place matches only the holidays of every place.
  QVariant pais, estado, cidade;
  if (!queParametros->IsEmpty()) {
    pais = queParametros->FieldByName(QStringLiteral("PAIS")).Value();
    estado = queParametros->FieldByName(QStringLiteral("ESTADO")).Value();
    cidade = queParametros->FieldByName(QStringLiteral("CIDADE")).Value();
  }
  queParametros->Close();

  // Both passes reuse one query, so the rows of the first must be read to the end before the
  // second call closes and reopens it.
  auto abre = [&](const char* recorrente, TDateTime de, TDateTime ate) {
    db::Query& q = *queDiasUteis;
    q.Close();
    q.ParamByName(QStringLiteral("INICIO")).SetAsDate(de);
    q.ParamByName(QStringLiteral("FIM")).SetAsDate(ate);
    q.ParamByName(QStringLiteral("RECORRENTE")).SetAsString(QLatin1String(recorrente));
    ParametroCodigo(q, "CODPAIS", pais);
    ParametroCodigo(q, "CODUF", estado);
    ParametroCodigo(q, "CODCID", cidade);
    q.Open();
  };
  // Every holiday date on a working weekday counts once, however many rows
  // (one-time and yearly, of several scopes) fall on it.
  QSet<qint64> feriados;
  // Holidays on rest days are ignored because the weekday count never included them; subtracting
  // them would take the same day off twice. The period is checked again because yearly rows are
  // tried in years where they may fall outside it.
  auto conta = [&](TDateTime dia) {
    if (dia >= primeiro && dia <= ultimo && !folga_[os::DayOfWeek(dia)]) feriados.insert(static_cast<qint64>(dia));
  };

  abre("N", primeiro, ultimo);
  for (queDiasUteis->First(); !queDiasUteis->Eof(); queDiasUteis->Next())
    conta(os::DateOf(queDiasUteis->FieldByName(QStringLiteral("DTFERIADO")).AsDateTime()));

  int anoInicio = 0, anoFim = 0, mes = 0, dia = 0;
  os::DecodeDate(primeiro, anoInicio, mes, dia);
  os::DecodeDate(ultimo, anoFim, mes, dia);
  // Within one year only the days between the two dates; across the turn of
  // a year every yearly holiday may fall in the period.
  if (anoInicio == anoFim) abre("S", Em1900(primeiro), Em1900(ultimo));
  else abre("S", os::EncodeDate(1900, 1, 1), os::EncodeDate(1900, 12, 31));
  for (queDiasUteis->First(); !queDiasUteis->Eof(); queDiasUteis->Next()) {
    int a = 0, m = 0, d = 0;
    os::DecodeDate(queDiasUteis->FieldByName(QStringLiteral("DTFERIADO")).AsDateTime(), a, m, d);
    // The stored year is dropped and the month and day are tried in each year of the period. From
    // 20/12/2023 to 10/01/2024, a holiday on 25 December counts in 2023 and falls after the end in
    // 2024, while 1 January falls before the start in 2023 and counts in 2024.
    for (int ano = anoInicio; ano <= anoFim; ++ano) {
      TDateTime data = 0;
      if (os::TryEncodeDate(ano, m, d, data)) conta(data);
    }
  }
  queDiasUteis->Close();
  // In that same period, with Saturday and Sunday off, the 22 days give 3 weeks of 5 plus one
  // Wednesday, so 16. Both holidays fall on Mondays, which leaves 14.
  return semana - static_cast<int>(feriados.size());
}
