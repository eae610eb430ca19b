/*
 * Turns the text form of a stored layout into the report model and back. Reading runs from the
 * root down, through bands to controls; a band starts with the report's font and a control with
 * its band's, so a parent's font is read before its children. Report, bands and controls keep a
 * copy of the properties they were read from. Writing starts from that copy, changes the values
 * that differ and appends those that are not at their default, so properties the model does not
 * know survive. Links between bands are stored as names and resolved once the last band has been
 * read.
 */
#include "platform/report/LayoutTexto.h"

#include <limits>

#include <QHash>

#include "platform/Exception.h"

namespace rel {

namespace {

using V = ValorTexto;

// ---- reading helpers -------------------------------------------------------------

class Props {
 public:
  // Holds a reference, not a copy: the list must outlive this reader, and a pointer returned by
  // Acha is valid only while the list is unchanged.
  explicit Props(const QList<PropriedadeTexto>& p) : p_(p) {}
  // Returns the first property with that name, ignoring case, or null. Callers use null to tell
  // "not stated" from a stated empty value.
  const V* Acha(const char* nome) const {
    for (const PropriedadeTexto& x : p_)
      if (x.nome.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) return &x.valor;
    return nullptr;
  }
  int Inteiro(const char* n, int padrao) const {
    const V* v = Acha(n);
    // A decimal is cut toward zero, so 12.7 reads as 12. Escrita::Inteiro makes the same cut when
    // it decides whether the stored number still holds.
    return v && (v->tipo == V::Tipo::Inteiro || v->tipo == V::Tipo::Decimal) ? static_cast<int>(v->Numero()) : padrao;
  }
  double Decimal(const char* n, double padrao) const {
    const V* v = Acha(n);
    return v && (v->tipo == V::Tipo::Inteiro || v->tipo == V::Tipo::Decimal) ? v->Numero() : padrao;
  }
  bool Logico(const char* n, bool padrao) const {
    const V* v = Acha(n);
    // An identifier other than True reads as false; a value of another type counts as not stated
    // and gives the default.
    return v && v->tipo == V::Tipo::Identificador ? v->Logico() : padrao;
  }
  QString Texto(const char* n) const {
    const V* v = Acha(n);
    if (!v) return QString();
    // Items are joined with line feeds; Escrita::Linhas splits at the same character when the list
    // is written back.
    if (v->tipo == V::Tipo::Lista) {  // lines of text
      QStringList l;
      for (const V& i : v->itens) l << i.texto;
      return l.join(u'\n');
    }
    return v->texto;
  }
  QStringList Conjunto(const char* n) const {
    const V* v = Acha(n);
    return v && v->tipo == V::Tipo::Conjunto ? v->membros : QStringList();
  }
  QByteArray Bytes(const char* n) const {
    const V* v = Acha(n);
    return v && v->tipo == V::Tipo::Binario ? v->bytes : QByteArray();
  }

 private:
  const QList<PropriedadeTexto>& p_;
};

const Fonte kFontePadrao;
const Moldura kMolduraPadrao;

// Changes only what the layout states, so f must already hold the inherited font.
void LeFonte(const Props& p, Fonte& f) {
  if (p.Acha("Font.Name")) f.nome = p.Texto("Font.Name");
  // A height may be stored negative while the model keeps positive pixels: -13 becomes 13. The
  // fallback is negated to match, so a value that is not a number leaves the size as it was.
  if (p.Acha("Font.Height")) f.pixels = std::abs(p.Inteiro("Font.Height", -f.pixels));
  // Read after Font.Height, so the size in points wins when a layout states both.
  if (p.Acha("Font.Size")) f.SetaPontos(p.Decimal("Font.Size", 10));
  // A stated set replaces the three inherited styles, even when it is empty: [] under a bold
  // parent gives plain text. Without the property the inherited styles stay.
  if (p.Acha("Font.Style")) {
    const QStringList s = p.Conjunto("Font.Style");
    f.negrito = s.contains(QStringLiteral("fsBold"));
    f.italico = s.contains(QStringLiteral("fsItalic"));
    f.sublinhado = s.contains(QStringLiteral("fsUnderline"));
  }
}

void LeMoldura(const Props& p, Moldura& m) {
  m.topo = p.Logico("Frame.DrawTop", m.topo);
  m.base = p.Logico("Frame.DrawBottom", m.base);
  m.esquerda = p.Logico("Frame.DrawLeft", m.esquerda);
  m.direita = p.Logico("Frame.DrawRight", m.direita);
  m.largura = p.Inteiro("Frame.Width", m.largura);
}

bool EhAcessoADados(const QString& classe) {
  return classe == QLatin1String("TwwQuery") || classe == QLatin1String("TTable") ||
         classe == QLatin1String("TQuery");
}

// Several classes share one control type, so the type alone cannot give the class back;
// ClasseDoControle looks at the class kept in the origin for that.
const QHash<QString, TipoControle>& ClassesControle() {
  static const QHash<QString, TipoControle> h{
      {QStringLiteral("TQRLabel"), TipoControle::Rotulo},      {QStringLiteral("TQRMemo"), TipoControle::Rotulo},
      {QStringLiteral("TQRExpr"), TipoControle::Expressao},    {QStringLiteral("TQRDBText"), TipoControle::TextoDados},
      {QStringLiteral("TQRRichText"), TipoControle::TextoRico}, {QStringLiteral("TQRDBRichText"), TipoControle::TextoRico},
      {QStringLiteral("TQRDBImage"), TipoControle::FiguraDados}, {QStringLiteral("TQREDBImage"), TipoControle::FiguraDados},
      {QStringLiteral("TQRImage"), TipoControle::FiguraArquivo}, {QStringLiteral("TQRSysData"), TipoControle::DadoSistema},
      {QStringLiteral("TQRShape"), TipoControle::Forma}};
  return h;
}

// Enumerators are stored as int so that one pair of lookup templates serves the tables of
// different enums; callers cast back to the enum they asked for.
struct Par {
  const char* nome;
  int valor;
};
constexpr Par kTiposBanda[] = {
    {"rbPageHeader", int(TipoBanda::CabecalhoPagina)}, {"rbTitle", int(TipoBanda::Titulo)},
    {"rbColumnHeader", int(TipoBanda::CabecalhoColunas)}, {"rbDetail", int(TipoBanda::Detalhe)},
    {"rbGroupHeader", int(TipoBanda::CabecalhoGrupo)}, {"rbGroupFooter", int(TipoBanda::RodapeGrupo)},
    {"rbSummary", int(TipoBanda::Sumario)}, {"rbChild", int(TipoBanda::Filha)},
    {"rbPageFooter", int(TipoBanda::RodapePagina)}};
constexpr Par kAlinhamentos[] = {{"taLeftJustify", int(Alinhamento::Esquerda)},
                                 {"taRightJustify", int(Alinhamento::Direita)},
                                 {"taCenter", int(Alinhamento::Centro)}};
constexpr Par kDadosSistema[] = {
    {"qrsDate", int(TipoDadoSistema::Data)}, {"qrsTime", int(TipoDadoSistema::Hora)},
    {"qrsDateTime", int(TipoDadoSistema::DataHora)}, {"qrsPageNumber", int(TipoDadoSistema::NumeroPagina)},
    {"qrsPageCount", int(TipoDadoSistema::TotalPaginas)}, {"qrsReportTitle", int(TipoDadoSistema::TituloRelatorio)},
    {"qrsDetailCount", int(TipoDadoSistema::ContagemDetalhe)}, {"qrsDetailNo", int(TipoDadoSistema::NumeroDetalhe)}};
constexpr Par kFormas[] = {{"qrsRectangle", int(TipoForma::Retangulo)}, {"qrsHorLine", int(TipoForma::LinhaHorizontal)},
                           {"qrsVertLine", int(TipoForma::LinhaVertical)}, {"qrsCircle", int(TipoForma::Circulo)}};
struct Papel {
  const char* nome;
  QPageSize::PageSizeId id;
};
constexpr Papel kPapeis[] = {{"A4", QPageSize::A4},         {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                             {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}, {"Tabloid", QPageSize::Tabloid},
                             {"A3", QPageSize::A3}};

// Looks an identifier up in the table, ignoring case. A missing property, a value of another type
// and a name not in the table give padrao.
template <size_t N>
int Enumerado(const Props& p, const char* prop, const Par (&tabela)[N], int padrao) {
  const V* v = p.Acha(prop);
  if (!v || v->tipo != V::Tipo::Identificador) return padrao;
  for (const Par& x : tabela)
    if (v->texto.compare(QLatin1String(x.nome), Qt::CaseInsensitive) == 0) return x.valor;
  return padrao;
}

// The reverse of Enumerado; a value without an entry gives an empty string.
template <size_t N>
QString NomeEnumerado(const Par (&tabela)[N], int valor) {
  for (const Par& x : tabela)
    if (x.valor == valor) return QLatin1String(x.nome);
  return QString();
}

OrigemTexto Origem(const ObjetoTexto& o) { return {o.prefixo, o.classe, o.posicao, o.propriedades}; }

// Adds the control to the band first, which gives it the band's font and, if it came without a
// name, a generated one. The properties then override what they state.
void LeControle(Banda& b, const ObjetoTexto& o, TipoControle tipo) {
  Controle& c = b.Adiciona(tipo, o.nome);
  // The whole property list is kept, including what is parsed below, because DescreveControle
  // writes on top of it.
  c.origem = Origem(o);
  const Props p(o.propriedades);
  c.esquerda = p.Inteiro("Left", c.esquerda);
  c.topo = p.Inteiro("Top", c.topo);
  c.largura = p.Inteiro("Width", c.largura);
  c.altura = p.Inteiro("Height", c.altura);
  c.alinhamento = static_cast<Alinhamento>(Enumerado(p, "Alignment", kAlinhamentos, int(c.alinhamento)));
  // The fallbacks of these logical properties equal the defaults DescreveControle passes when
  // writing. The two must agree, or a property left out on writing would come back with another
  // value.
  c.alinhaNaBanda = p.Logico("AlignToBand", false);
  c.autoTamanho = p.Logico("AutoSize", false);
  c.cresce = p.Logico("AutoStretch", false);
  c.transparente = p.Logico("Transparent", true);
  c.ativo = p.Logico("Enabled", true);
  c.mascara = p.Texto("Mask");
  c.zeraAposImprimir = p.Logico("ResetAfterPrint", false);
  c.esticado = p.Logico("Stretch", false);
  LeFonte(p, c.fonte);
  LeMoldura(p, c.moldura);
  c.conjunto = p.Texto("DataSet");
  c.campo = p.Texto("DataField");
  switch (tipo) {
    // Label and memo are the same control type; only the class tells whether the text is in
    // Caption or in a list of lines. The writer makes the same choice.
    case TipoControle::Rotulo: c.texto = o.classe == QLatin1String("TQRMemo") ? p.Texto("Lines.Strings") : p.Texto("Caption"); break;
    case TipoControle::Expressao: c.expressao = p.Texto("Expression"); break;
    case TipoControle::TextoRico: c.texto = p.Texto("Lines.Strings"); break;
    case TipoControle::FiguraArquivo: c.imagem = p.Bytes("Picture.Data"); break;
    case TipoControle::DadoSistema:
      c.dado = static_cast<TipoDadoSistema>(Enumerado(p, "Data", kDadosSistema, int(c.dado)));
      c.texto = p.Texto("Text");
      break;
    case TipoControle::Forma:
      c.forma = static_cast<TipoForma>(Enumerado(p, "Shape", kFormas, int(c.forma)));
      // A shape keeps its line width in the frame's field, so Pen.Width, when stated, takes the
      // place of the Frame.Width read above.
      c.moldura.largura = p.Inteiro("Pen.Width", c.moldura.largura);
      break;
    default: break;
  }
}

// Reads one band with its controls. The names in FooterBand and ParentBand go into rodapes and
// pais, since the band they mean may come later in the text; CarregaLayout resolves them.
void LeBanda(Relatorio& r, const ObjetoTexto& o, QHash<Banda*, QString>& rodapes, QHash<Banda*, QString>& pais) {
  const Props p(o.propriedades);
  TipoBanda tipo = TipoBanda::Detalhe;
  // For these three classes the class decides and BandType is not looked at. A plain band without
  // a known BandType is a detail band.
  if (o.classe == QLatin1String("TQRGroup")) tipo = TipoBanda::CabecalhoGrupo;
  else if (o.classe == QLatin1String("TQRChildBand")) tipo = TipoBanda::Filha;
  else if (o.classe == QLatin1String("TQRSubDetail")) tipo = TipoBanda::Detalhe;
  else tipo = static_cast<TipoBanda>(Enumerado(p, "BandType", kTiposBanda, int(TipoBanda::Detalhe)));
  // Relatorio::Adiciona is not used here because it ties a group footer to a group at once, before
  // the FooterBand names are known.
  r.bandas.push_back(std::make_unique<Banda>(tipo, o.nome));
  Banda& b = *r.bandas.back();
  // Must come before LeFonte, which overrides only the stated parts, and before the children,
  // which copy the band's font.
  b.fonte = r.fonte;
  b.origem = Origem(o);
  b.altura = p.Inteiro("Height", b.altura);
  b.ativa = p.Logico("Enabled", true);
  LeFonte(p, b.fonte);
  LeMoldura(p, b.moldura);
  b.expressaoQuebra = p.Texto("Expression");
  b.novaPagina = p.Logico("ForceNewPage", false);
  b.reimprime = p.Logico("ReprintOnNewPage", false);
  // Zero and negative counts become 1.
  b.colunas = std::max(1, p.Inteiro("Columns", 1));
  // The band's address can serve as key because the report holds bands through unique_ptr: it
  // stays the same while the list grows.
  if (const V* v = p.Acha("FooterBand")) rodapes[&b] = v->texto;
  if (const V* v = p.Acha("ParentBand")) pais[&b] = v->texto;
  int indice = 0;
  for (const ObjetoTexto& filho : o.filhos) {
    const auto it = ClassesControle().constFind(filho.classe);
    if (it != ClassesControle().constEnd()) {
      LeControle(b, filho, *it);
    } else if (!EhAcessoADados(filho.classe)) {
      // The index counts the children that are kept. With label, TQuery, TFoo, label, the TFoo
      // gets index 1, and DescreveBanda puts it back between the two labels.
      b.desconhecidos.append({indice, filho});
    } else {
      // A dropped data-access component must not advance the index, or the unknown components
      // after it would be put back one place too far.
      continue;
    }
    ++indice;
  }
}

// ---- writing helpers -------------------------------------------------------------

class Escrita {
 public:
  explicit Escrita(QList<PropriedadeTexto>& p) : p_(p) {}
  // Updates the property read, or adds it when the value is not the default.
  void Poe(const char* nome, const V& v, bool padrao) {
    for (PropriedadeTexto& x : p_)
      if (x.nome.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) {
        // An equal value is not assigned, because that would lose the text it was read from. A
        // property already in the list keeps its place and is updated even when the new value is
        // the default.
        if (!(x.valor == v)) x.valor = v;
        return;
      }
    if (!padrao) p_.append({QLatin1String(nome), v});
  }
  void Inteiro(const char* n, qint64 v, qint64 padrao) {
    const V* lido = Lido(n);
    // The reader cut a stored decimal to an integer. If 12.7 was read as 12 and is still 12, the
    // 12.7 stays; a change to 13 replaces it.
    if (lido && lido->tipo == V::Tipo::Decimal && static_cast<qint64>(lido->decimal) == v) return;
    Poe(n, V::DeInteiro(v), v == padrao);
  }
  void Decimal(const char* n, double v, double padrao) {
    const V* lido = Lido(n);
    // A margin stored as the integer 10 is not rewritten as a floating-point value while it still
    // equals 10.0.
    if (lido && lido->tipo == V::Tipo::Inteiro && static_cast<double>(lido->inteiro) == v) return;
    Poe(n, V::DeDecimal(v), v == padrao);
  }
  void Logico(const char* n, bool v, bool padrao) {
    Poe(n, V::DeIdentificador(v ? QStringLiteral("True") : QStringLiteral("False")), v == padrao);
  }
  // Empty text is the default: it is not added, but a stored property is set to empty rather than
  // removed.
  void Texto(const char* n, const QString& v) { Poe(n, V::DeTexto(v), v.isEmpty()); }
  void Identificador(const char* n, const QString& v, bool padrao) { Poe(n, V::DeIdentificador(v), padrao); }
  void Linhas(const char* n, const QString& v) {
    V l;
    l.tipo = V::Tipo::Lista;
    // Splitting an empty string would give one empty line, so empty text is kept apart as a list
    // without items. "a\n\nb" gives three items, the middle one empty.
    if (!v.isEmpty())
      for (const QString& s : v.split(u'\n')) l.itens << V::DeTexto(s);
    Poe(n, l, v.isEmpty());
  }
  const V* Lido(const char* n) const {
    for (const PropriedadeTexto& x : p_)
      if (x.nome.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return &x.valor;
    return nullptr;
  }

 private:
  QList<PropriedadeTexto>& p_;
};

// padrao is the font the element would inherit on reading: the band's for a control, the report's
// for a band. What equals it is left out unless the layout had stated it.
void EscreveFonte(Escrita& w, const Fonte& f, const Fonte& padrao) {
  // The empty string makes Texto treat an inherited name as default, so it is not added. A name
  // that was stated is passed on even when it equals the inherited one.
  w.Texto("Font.Name", f.nome == padrao.nome && !w.Lido("Font.Name") ? QString() : f.nome);
  // Only one of the two sizes is brought up to date. LeFonte lets Font.Size win, so that one is
  // used when the layout stated it; otherwise the height is written, negative.
  if (w.Lido("Font.Size")) {
    w.Decimal("Font.Size", f.pixels * 72.0 / kPixelsPorPolegada, 0);
  } else {
    w.Inteiro("Font.Height", -f.pixels, -padrao.pixels);
  }
  QStringList estilo;
  if (f.negrito) estilo << QStringLiteral("fsBold");
  if (f.italico) estilo << QStringLiteral("fsItalic");
  if (f.sublinhado) estilo << QStringLiteral("fsUnderline");
  const V* lido = w.Lido("Font.Style");
  if (lido && lido->tipo == V::Tipo::Conjunto) {
    // Members the model does not know stay.
    QStringList mantidos;
    for (const QString& m : lido->membros)
      if (m != QLatin1String("fsBold") && m != QLatin1String("fsItalic") && m != QLatin1String("fsUnderline"))
        mantidos << m;
    // Members keep the order they were read in and new ones go to the end, so an unchanged style
    // gives the same list. From [fsBold, fsStrikeOut], with bold turned off and italic on, comes
    // [fsStrikeOut, fsItalic].
    QStringList novo;
    for (const QString& m : lido->membros)
      if (estilo.contains(m) || mantidos.contains(m)) novo << m;
    for (const QString& m : estilo)
      if (!novo.contains(m)) novo << m;
    w.Poe("Font.Style", V::DeConjunto(novo), false);
  } else {
    // The comparison is with the inherited style, not with plain text: a plain control in a bold
    // band needs a stated empty set, or it would be read back bold.
    w.Poe("Font.Style", V::DeConjunto(estilo),
          f.negrito == padrao.negrito && f.italico == padrao.italico && f.sublinhado == padrao.sublinhado);
  }
}

void EscreveMoldura(Escrita& w, const Moldura& m) {
  w.Logico("Frame.DrawTop", m.topo, false);
  w.Logico("Frame.DrawBottom", m.base, false);
  w.Logico("Frame.DrawLeft", m.esquerda, false);
  w.Logico("Frame.DrawRight", m.direita, false);
  w.Inteiro("Frame.Width", m.largura, 1);
}

// Keeps the class the control was read with while it still maps to the control's type, so a
// TQRMemo does not turn into a TQRLabel. Otherwise the type picks the class.
QString ClasseDoControle(const Controle& c) {
  // The lookup answers Forma for a class it does not know, so contains is needed as well: without
  // it an unknown class would be accepted for a shape.
  if (!c.origem.classe.isEmpty() && ClassesControle().value(c.origem.classe, TipoControle::Forma) == c.tipo &&
      ClassesControle().contains(c.origem.classe))
    return c.origem.classe;
  switch (c.tipo) {
    case TipoControle::Rotulo: return QStringLiteral("TQRLabel");
    case TipoControle::Expressao: return QStringLiteral("TQRExpr");
    case TipoControle::TextoDados: return QStringLiteral("TQRDBText");
    case TipoControle::TextoRico: return c.campo.isEmpty() ? QStringLiteral("TQRRichText") : QStringLiteral("TQRDBRichText");
    case TipoControle::FiguraDados: return QStringLiteral("TQRDBImage");
    case TipoControle::FiguraArquivo: return QStringLiteral("TQRImage");
    case TipoControle::DadoSistema: return QStringLiteral("TQRSysData");
    case TipoControle::Forma: return QStringLiteral("TQRShape");
  }
  return QString();
}

ObjetoTexto DescreveControle(const Controle& c, const Banda& b) {
  ObjetoTexto o;
  o.prefixo = c.origem.prefixo;
  o.posicao = c.origem.posicao;
  o.nome = c.nome;
  o.classe = ClasseDoControle(c);
  // Starting from the stored list keeps properties that the switch below does not write for this
  // type, such as a Mask on a label.
  o.propriedades = c.origem.propriedades;
  Escrita w(o.propriedades);
  // A control made here always states its place and size (a place of -1
  // is a place too); one read from a text keeps a position it did not
  // state while that stays at the reader's 0.
  const bool lido = !c.origem.classe.isEmpty();
  // No int coordinate can equal this value, so the comparison with the default fails and the
  // property is added.
  const qint64 semPadrao = std::numeric_limits<qint64>::min();
  w.Inteiro("Left", c.esquerda, lido ? 0 : semPadrao);
  w.Inteiro("Top", c.topo, lido ? 0 : semPadrao);
  // The default of -1 means that an ordinary size is stated even if the text had left it out.
  w.Inteiro("Width", c.largura, lido ? -1 : semPadrao);
  w.Inteiro("Height", c.altura, lido ? -1 : semPadrao);
  w.Identificador("Alignment", NomeEnumerado(kAlinhamentos, int(c.alinhamento)), c.alinhamento == Alinhamento::Esquerda);
  w.Logico("AlignToBand", c.alinhaNaBanda, false);
  w.Logico("AutoSize", c.autoTamanho, false);
  w.Logico("AutoStretch", c.cresce, false);
  w.Logico("Transparent", c.transparente, true);
  w.Logico("Enabled", c.ativo, true);
  EscreveFonte(w, c.fonte, b.fonte);
  EscreveMoldura(w, c.moldura);
  switch (c.tipo) {
    case TipoControle::Rotulo:
      if (o.classe == QLatin1String("TQRMemo")) w.Linhas("Lines.Strings", c.texto);
      else w.Texto("Caption", c.texto);
      break;
    case TipoControle::Expressao:
      w.Texto("Expression", c.expressao);
      w.Texto("Mask", c.mascara);
      w.Logico("ResetAfterPrint", c.zeraAposImprimir, false);
      break;
    case TipoControle::TextoDados:
    case TipoControle::FiguraDados:
      w.Identificador("DataSet", c.conjunto, c.conjunto.isEmpty());
      w.Texto("DataField", c.campo);
      if (c.tipo == TipoControle::TextoDados) w.Texto("Mask", c.mascara);
      else w.Logico("Stretch", c.esticado, false);
      break;
    case TipoControle::TextoRico:
      // A field name makes the rich text a data-bound one; its lines are then not written.
      // ClasseDoControle uses the same test for a control without a stored class.
      if (!c.campo.isEmpty()) {
        w.Identificador("DataSet", c.conjunto, c.conjunto.isEmpty());
        w.Texto("DataField", c.campo);
      } else {
        w.Linhas("Lines.Strings", c.texto);
      }
      break;
    case TipoControle::FiguraArquivo:
      w.Poe("Picture.Data", V::DeBinario(c.imagem), c.imagem.isEmpty());
      w.Logico("Stretch", c.esticado, false);
      break;
    case TipoControle::DadoSistema:
      // Stated even at its default value, unlike Shape and Alignment.
      w.Identificador("Data", NomeEnumerado(kDadosSistema, int(c.dado)), false);
      w.Texto("Text", c.texto);
      break;
    case TipoControle::Forma:
      w.Identificador("Shape", NomeEnumerado(kFormas, int(c.forma)), c.forma == TipoForma::Retangulo);
      w.Inteiro("Pen.Width", c.moldura.largura, 1);
      break;
  }
  return o;
}

// The type comes before the stored class: a TQRBand read with BandType rbGroupHeader is written as
// TQRGroup, which reads back as the same type. The stored class matters only in telling a
// TQRSubDetail from a plain detail band.
QString ClasseDaBanda(const Banda& b) {
  if (b.tipo == TipoBanda::CabecalhoGrupo) return QStringLiteral("TQRGroup");
  if (b.tipo == TipoBanda::Filha) return QStringLiteral("TQRChildBand");
  if (b.tipo == TipoBanda::Detalhe && b.origem.classe == QLatin1String("TQRSubDetail")) return b.origem.classe;
  return QStringLiteral("TQRBand");
}

ObjetoTexto DescreveBanda(const Banda& b, const Relatorio& r) {
  ObjetoTexto o;
  o.prefixo = b.origem.prefixo;
  o.posicao = b.origem.posicao;
  o.nome = b.nome;
  o.classe = ClasseDaBanda(b);
  o.propriedades = b.origem.propriedades;
  Escrita w(o.propriedades);
  if (o.classe == QLatin1String("TQRBand"))
    w.Identificador("BandType", NomeEnumerado(kTiposBanda, int(b.tipo)), false);
  w.Inteiro("Height", b.altura, -1);
  w.Logico("Enabled", b.ativa, true);
  EscreveFonte(w, b.fonte, r.fonte);
  EscreveMoldura(w, b.moldura);
  if (b.tipo == TipoBanda::CabecalhoGrupo) {
    w.Texto("Expression", b.expressaoQuebra);
    // The name is taken from the linked band, so renaming the footer is followed here. A group
    // that got its footer by position now states it by name.
    w.Identificador("FooterBand", b.rodape ? b.rodape->nome : QString(), !b.rodape);
    w.Logico("ForceNewPage", b.novaPagina, false);
    w.Logico("ReprintOnNewPage", b.reimprime, false);
  }
  if (b.tipo == TipoBanda::Filha) w.Identificador("ParentBand", b.pai ? b.pai->nome : QString(), !b.pai);
  if (b.tipo == TipoBanda::Detalhe) w.Inteiro("Columns", b.colunas, 1);
  QList<ObjetoTexto> filhos;
  for (auto& c : b.controles) filhos << DescreveControle(*c, b);
  // Indices were recorded in ascending order, so each insertion finds the earlier unknown
  // components already in place. The clamp covers a band that has lost controls since: index 5
  // among 2 children goes to the end.
  for (const auto& [indice, d] : b.desconhecidos) filhos.insert(std::clamp<qsizetype>(indice, 0, filhos.size()), d);
  o.filhos = filhos;
  return o;
}

}  // namespace

const QString kClasseDocumento = QStringLiteral("TprReport");

bool LayoutDeDocumento(const Relatorio& r) { return r.origem.classe == kClasseDocumento; }

// Changes only the root class; the stored properties stay and are written under the new root.
void TornaLayoutDeDocumento(Relatorio& r) { r.origem.classe = kClasseDocumento; }

// The text is parsed before the report is touched, so malformed text throws and leaves it as it
// was.
void CarregaLayout(Relatorio& r, const QString& texto) { CarregaLayout(r, LeFormaTexto(texto)); }

// Bands, unknown components, name and origin are replaced. The data set name, paper, orientation,
// margins and font keep what r holds when the layout does not state them, so r has to start out
// empty.
void CarregaLayout(Relatorio& r, const ObjetoTexto& raiz) {
  // Checked before anything is cleared: a wrong root leaves the report unchanged.
  if (raiz.classe != QLatin1String("TQuickRep") && raiz.classe != kClasseDocumento)
    throw Exception(QStringLiteral("Layout inválido: o componente principal é %1.").arg(raiz.classe));
  r.bandas.clear();
  r.desconhecidos.clear();
  r.nome = raiz.nome;
  r.origem = Origem(raiz);
  const Props p(raiz.propriedades);
  r.titulo = p.Texto("ReportTitle");
  if (const V* v = p.Acha("DataSet")) r.nomeDados = v->texto;
  r.imprimeSeVazio = p.Logico("PrintIfEmpty", true);
  // A paper name that is not in the table leaves the report's paper as it was.
  if (const V* v = p.Acha("Page.PaperSize"))
    for (const Papel& x : kPapeis)
      if (v->texto.compare(QLatin1String(x.nome), Qt::CaseInsensitive) == 0) r.papel = x.id;
  if (const V* v = p.Acha("Page.Orientation"))
    r.orientacao = v->texto == QLatin1String("poLandscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
  r.margemSuperior = p.Decimal("Page.TopMargin", r.margemSuperior);
  r.margemInferior = p.Decimal("Page.BottomMargin", r.margemInferior);
  r.margemEsquerda = p.Decimal("Page.LeftMargin", r.margemEsquerda);
  r.margemDireita = p.Decimal("Page.RightMargin", r.margemDireita);
  // Must precede the loop below, since LeBanda copies this font into each band.
  LeFonte(p, r.fonte);
  QHash<Banda*, QString> rodapes, pais;
  int indice = 0;
  for (const ObjetoTexto& filho : raiz.filhos) {
    if (filho.classe == QLatin1String("TQRBand") || filho.classe == QLatin1String("TQRGroup") ||
        filho.classe == QLatin1String("TQRChildBand") || filho.classe == QLatin1String("TQRSubDetail")) {
      LeBanda(r, filho, rodapes, pais);
    } else if (!EhAcessoADados(filho.classe)) {
      r.desconhecidos.append({indice, filho});
    } else {
      continue;
    }
    ++indice;
  }
  // Footers named by their group; groups without a name take the footers
  // that follow, the innermost group first.
  QList<Banda*> abertos;
  // Example: groups A and B without FooterBand, then footers X and Y. X goes to B, the last one
  // opened, and Y to A. A group with a FooterBand is not in the list, even if no band has that
  // name.
  for (auto& b : r.bandas) {
    if (b->tipo == TipoBanda::CabecalhoGrupo && !rodapes.contains(b.get())) abertos << b.get();
    if (b->tipo == TipoBanda::RodapeGrupo && !abertos.isEmpty()) {
      bool nomeado = false;
      // A footer that some group names is reserved for that group and must not use up an open one.
      for (const QString& n : rodapes)
        if (n.compare(b->nome, Qt::CaseInsensitive) == 0) nomeado = true;
      if (!nomeado) abertos.takeLast()->rodape = b.get();
    }
  }
  // Resolved after the loop because a name may refer to a later band. Procura ignores case and
  // returns null for an unknown name, which leaves the link empty.
  for (auto it = rodapes.cbegin(); it != rodapes.cend(); ++it) it.key()->rodape = r.Procura(it.value());
  for (auto it = pais.cbegin(); it != pais.cend(); ++it) it.key()->pai = r.Procura(it.value());
}

ObjetoTexto DescreveLayout(const Relatorio& r) {
  ObjetoTexto o;
  o.prefixo = r.origem.prefixo;
  o.posicao = r.origem.posicao;
  o.nome = r.nome;
  // A report built in code has no stored class and gets the TQuickRep root unless
  // TornaLayoutDeDocumento was called.
  o.classe = r.origem.classe == kClasseDocumento ? kClasseDocumento : QStringLiteral("TQuickRep");
  o.propriedades = r.origem.propriedades;
  Escrita w(o.propriedades);
  w.Texto("ReportTitle", r.titulo);
  w.Identificador("DataSet", r.nomeDados, r.nomeDados.isEmpty());
  w.Logico("PrintIfEmpty", r.imprimeSeVazio, true);
  QString papel = QStringLiteral("A4");
  for (const Papel& x : kPapeis)
    if (x.id == r.papel) papel = QLatin1String(x.nome);
  w.Identificador("Page.PaperSize", papel, r.papel == QPageSize::A4);
  w.Identificador("Page.Orientation",
                  r.orientacao == QPageLayout::Landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"),
                  r.orientacao == QPageLayout::Portrait);
  // A margin of 10 is left out if the layout had not stated it. The reader then keeps the report's
  // own margin, so this number must match the one a new report starts with.
  w.Decimal("Page.TopMargin", r.margemSuperior, 10);
  w.Decimal("Page.BottomMargin", r.margemInferior, 10);
  w.Decimal("Page.LeftMargin", r.margemEsquerda, 10);
  w.Decimal("Page.RightMargin", r.margemDireita, 10);
  // The report has no parent to inherit from, so its font is compared with a newly made Fonte.
  EscreveFonte(w, r.fonte, kFontePadrao);
  QList<ObjetoTexto> filhos;
  for (auto& b : r.bandas) filhos << DescreveBanda(*b, r);
  for (const auto& [indice, d] : r.desconhecidos) filhos.insert(std::clamp<qsizetype>(indice, 0, filhos.size()), d);
  o.filhos = filhos;
  return o;
}

QString EscreveLayout(const Relatorio& r) { return EscreveFormaTexto(DescreveLayout(r)); }

}  // namespace rel
