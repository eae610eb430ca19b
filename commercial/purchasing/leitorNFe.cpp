/*
 * Reads an NFe XML file into a tree of elements and takes typed values out of it. CarregaArquivo
 * checks the size and passes the bytes to Carrega, which builds the tree and keeps raiz_ as its
 * owner and infNFe_ as a pointer into it. LeICMS and LeIPI then read the taxes of one det element,
 * turning text into numbers through Numero. ValidaNFe checks key, sizes and formats against the
 * layout and throws at the first problem. Loading does not run it: it is a separate call on the
 * infNFe element.
 */
#include "commercial/purchasing/leitorNFe.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include "platform/Exception.h"

namespace nfe {

TElementoNFe::~TElementoNFe() {
  // Children are taken out level by level and released once empty, so that
  // no destructor ever calls another one of its own kind.
  std::vector<std::unique_ptr<TElementoNFe>> pendentes;
  for (auto& f : Filhos) pendentes.push_back(std::move(f));
  Filhos.clear();
  while (!pendentes.empty()) {
    std::unique_ptr<TElementoNFe> e = std::move(pendentes.back());
    pendentes.pop_back();
    for (auto& f : e->Filhos) pendentes.push_back(std::move(f));
    e->Filhos.clear();
  }
}

// Looks at direct children only and gives the first match in document order. The tree keeps
// ownership of the element.
const TElementoNFe* TElementoNFe::Filho(const QString& nome) const {
  for (const auto& f : Filhos)
    if (f->Nome == nome) return f.get();
  return nullptr;
}

// The pointers are borrowed: they hold only while the tree lives, which for a TLeitorNFe ends at
// the next Carrega.
QList<const TElementoNFe*> TElementoNFe::FilhosChamados(const QString& nome) const {
  QList<const TElementoNFe*> r;
  for (const auto& f : Filhos)
    if (f->Nome == nome) r.append(f.get());
  return r;
}

// Follows the first child of each name, as in "imposto/ICMS", and does not go back to try a later
// sibling when a step fails. An empty path gives the element itself.
const TElementoNFe* TElementoNFe::Descendente(const QString& caminho) const {
  const TElementoNFe* e = this;
  for (const QString& passo : caminho.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    e = e->Filho(passo);
    if (!e) return nullptr;
  }
  return e;
}

// A missing element and an empty one both give an empty string; a caller that must tell them apart
// asks Descendente or Filho.
QString TElementoNFe::TextoDe(const QString& caminho) const {
  const TElementoNFe* e = Descendente(caminho);
  return e ? e->Texto : QString();
}

void TLeitorNFe::CarregaArquivo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Não foi possível abrir o arquivo ") + caminho + QLatin1Char('.'));
  // The limit is checked before the file is read into memory.
  if (f.size() > tamanhoMaximo_)
    throw Exception(QStringLiteral("Arquivo XML maior que o limite de %1 bytes.").arg(tamanhoMaximo_));
  Carrega(f.readAll());
}

void TLeitorNFe::Carrega(const QByteArray& bytesArquivo) {
  // The old document is dropped first and the new one stored only at the end, so after an
  // exception the reader holds no document, not a stale or partial one.
  raiz_.reset();
  infNFe_ = nullptr;
  if (bytesArquivo.isEmpty()) throw Exception(QStringLiteral("Arquivo vazio."));
  // Repeated here because Carrega can also be called directly, without CarregaArquivo.
  if (bytesArquivo.size() > tamanhoMaximo_)
    throw Exception(QStringLiteral("Arquivo XML maior que o limite de %1 bytes.").arg(tamanhoMaximo_));
  // Bytes before the first "<" among the first 19 of the first line (a
  // byte-order mark, blanks) are left out, so that the XML declaration
  // opens the document.
  QByteArray bytes = bytesArquivo;
  {
    const qsizetype fimLinha = bytes.indexOf('\n');
    const qsizetype menor = bytes.indexOf('<');
    // A three-byte UTF-8 mark puts "<" at index 3, and three bytes are removed. At index 0 there
    // is nothing to remove, and a line break before the "<" leaves the bytes untouched.
    if (menor > 0 && menor < 19 && (fimLinha < 0 || menor < fimLinha)) bytes.remove(0, menor);
  }
  QXmlStreamReader xml(bytes);
  // With namespaces processed, name() gives the local name, so the lookups work whatever prefix
  // the file uses.
  xml.setNamespaceProcessing(true);
  std::unique_ptr<TElementoNFe> raiz;
  // The open elements, from the root to the innermost one. The pointers do not own: each element
  // belongs to its parent's Filhos or to raiz, and moving a unique_ptr leaves the element where it
  // is.
  std::vector<TElementoNFe*> pilha;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    switch (t) {
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
        // Without a DTD a file cannot declare entities of its own, so no text gets expanded.
        // Predefined ones such as &amp; are not affected, since they arrive as plain characters.
        throw Exception(QStringLiteral("O arquivo XML declara tipo de documento ou entidades, o que não é aceito."));
      case QXmlStreamReader::StartElement: {
        auto novo = std::make_unique<TElementoNFe>();
        novo->Nome = xml.name().toString();
        for (const QXmlStreamAttribute& a : xml.attributes()) novo->Atributos.insert(a.name().toString(), a.value().toString());
        // Taken before novo is moved into its owner, which leaves novo null.
        TElementoNFe* p = novo.get();
        // The stack's size is the number of open ancestors, so an element at exactly
        // kProfundidadeMaxima levels is accepted and the next one down is refused.
        if (static_cast<int>(pilha.size()) >= kProfundidadeMaxima)
          throw Exception(QStringLiteral("O arquivo XML tem elementos aninhados além de %1 níveis, o que não é aceito.")
                              .arg(kProfundidadeMaxima));
        if (pilha.empty()) {
          if (raiz) throw Exception(QStringLiteral("Erro na leitura do XML: mais de um elemento raiz."));
          raiz = std::move(novo);
        } else {
          pilha.back()->Filhos.push_back(std::move(novo));
        }
        pilha.push_back(p);
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!pilha.empty()) pilha.pop_back();
        break;
      case QXmlStreamReader::Characters:
        // The text of one element may come in several pieces, for example around a CDATA section
        // or a child, so it is appended. Line breaks and indentation between children end up in
        // the parent's Texto too.
        if (!pilha.empty()) pilha.back()->Texto += xml.text();
        break;
      default:
        break;
    }
  }
  // atEnd is also true after an error, so the loop ending does not mean the document was complete.
  // A truncated file is caught here, before its partial tree is used.
  if (xml.hasError())
    throw Exception(QStringLiteral("Erro na leitura do XML (linha %1, coluna %2): %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
  if (!raiz) throw Exception(QStringLiteral("NFe não encontrada no arquivo."));
  // NFe may be the root itself or a direct child of a wrapper such as nfeProc.
  const TElementoNFe* inf =
      raiz->Nome == QLatin1String("NFe") ? raiz->Filho(QStringLiteral("infNFe")) : raiz->Descendente(QStringLiteral("NFe/infNFe"));
  if (!inf) throw Exception(QStringLiteral("NFe não encontrada no arquivo."));
  // Only the owning pointer moves, so inf still points at the same element.
  raiz_ = std::move(raiz);
  infNFe_ = inf;
}

// Id holds "NFe" and then the 44 digits of the key, hence the cut from index 3. With no document
// loaded the key is empty.
QString TLeitorNFe::Chave() const { return infNFe_ ? infNFe_->Atributo(QStringLiteral("Id")).mid(3, 44) : QString(); }

// Blank text gives a default Decimal, not an error; anything else that does not parse throws.
num::Decimal Numero(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return {};
  const std::optional<num::Decimal> v = num::Decimal::DeTexto(t);
  if (!v) throw EConvertError(QStringLiteral("'") + texto + QStringLiteral("' não é um valor numérico válido."));
  return *v;
}

// Reads by position: year at 0, month at 5, day at 8. Separators and whatever follows the day are
// not looked at, so "2024-03-15T10:00" gives 15 March 2024. ValidaData is the one that insists on
// the exact shape. Empty text means no date.
std::optional<QDate> Data(const QString& texto) {
  if (texto.isEmpty()) return std::nullopt;
  bool okA = false, okM = false, okD = false;
  const int ano = texto.mid(0, 4).toInt(&okA);
  const int mes = texto.mid(5, 2).toInt(&okM);
  const int dia = texto.mid(8, 2).toInt(&okD);
  const QDate d(ano, mes, dia);
  if (!okA || !okM || !okD || !d.isValid())
    throw EConvertError(QStringLiteral("'") + texto + QStringLiteral("' não é uma data válida."));
  return d;
}

namespace {
namespace leitorNFe {

// Keeps "not in the file" (nullopt) apart from "present but blank", which Numero turns into a
// default Decimal.
std::optional<num::Decimal> Opcional(const TElementoNFe& g, const char* nome) {
  const TElementoNFe* e = g.Filho(QString::fromLatin1(nome));
  if (!e) return std::nullopt;
  return Numero(e->Texto);
}

}  // namespace leitorNFe
}  // namespace

// Finds which ICMS group the item carries and fills only the fields that group has. Without an
// ICMS element, or with a group not in the table, the result comes back as constructed.
TICMSItem LeICMS(const TElementoNFe& det) {
  using leitorNFe::Opcional;
  TICMSItem r;
  const TElementoNFe* icms = det.Descendente(QStringLiteral("imposto/ICMS"));
  if (!icms) return r;
  struct TGrupo {
    const char* nome;
    bool proprio, st;
  };
  // proprio marks groups with their own base, rate and value; st marks those with a substitution
  // base and value. ICMS10 fills all five fields, ICMS30 only BaseST and ValorST, and ICMS40 just
  // Grupo and CST. The first row whose group is present wins.
  static const TGrupo grupos[] = {{"ICMS00", true, false}, {"ICMS10", true, true}, {"ICMSPart", true, true},
                                  {"ICMS20", true, false}, {"ICMS30", false, true}, {"ICMS40", false, false},
                                  {"ICMS51", true, false}, {"ICMS60", false, true}, {"ICMS70", true, true},
                                  {"ICMS90", true, true}};
  for (const TGrupo& g : grupos) {
    const TElementoNFe* e = icms->Filho(QString::fromLatin1(g.nome));
    if (!e) continue;
    r.Grupo = QString::fromLatin1(g.nome);
    r.CST = e->TextoDe(QStringLiteral("CST"));
    // toInt gives 0 for a missing or non-numeric CST, so that is refused as well.
    if (r.Grupo == QLatin1String("ICMSPart") && r.CST.toInt() != 10 && r.CST.toInt() != 90)
      throw Exception(QStringLiteral("ICMSPart com CST diferente de 10 e de 90."));
    if (g.proprio) {
      r.Base = Opcional(*e, "vBC");
      r.Aliquota = Opcional(*e, "pICMS");
      r.Valor = Opcional(*e, "vICMS");
    }
    if (g.st) {
      r.BaseST = Opcional(*e, "vBCST");
      r.ValorST = Opcional(*e, "vICMSST");
    }
    // ICMS charged earlier by substitution: the retained base and value
    // when the group gives no substitution base of its own.
    if (r.Grupo == QLatin1String("ICMS60") && r.CST.toInt() == 60 && r.BaseST.value_or(num::Decimal()).Zero()) {
      // value_or above treats a missing vBCST like a zero one. Base and value are replaced
      // together, so they come from the same pair of tags.
      r.BaseST = Opcional(*e, "vBCSTRet");
      r.ValorST = Opcional(*e, "vICMSSTRet");
    }
    return r;
  }
  return r;
}

// Without an IPI element Presente is not set. IPITrib brings CST, base, value and rate, while
// IPINT brings the CST alone. valorProduto matters only when the tax is charged by unit.
TIPIItem LeIPI(const TElementoNFe& det, num::Decimal valorProduto) {
  using leitorNFe::Opcional;
  TIPIItem r;
  const TElementoNFe* ipi = det.Descendente(QStringLiteral("imposto/IPI"));
  if (!ipi) return r;
  r.Presente = true;
  if (const TElementoNFe* trib = ipi->Filho(QStringLiteral("IPITrib"))) {
    r.CST = trib->TextoDe(QStringLiteral("CST"));
    // The presence of vBC, not its value, decides between a tax by percentage and one by unit.
    if (trib->Filho(QStringLiteral("vBC"))) {
      r.Base = Opcional(*trib, "vBC");
      r.Valor = Opcional(*trib, "vIPI");
      r.Aliquota = Opcional(*trib, "pIPI");
    } else {
      // IPI by unit of quantity: the base is the product value and the
      // rate follows from value and base. A zero product value has no base
      // to derive a rate from: the rate is 0.
      r.PorUnidade = true;
      // Rounded before the division, so that the rate agrees with the base that is stored.
      const num::Decimal base = valorProduto.Arredonda(2);
      const num::Decimal valor = Opcional(*trib, "vIPI").value_or(num::Decimal());
      r.Base = base;
      r.Valor = valor;
      // A vIPI of 7.50 on a product value of 150.00 gives 7.50 / 150.00 * 100 = 5.00.
      r.Aliquota = base.Zero() ? num::Decimal() : (valor / base * num::Decimal::Inteiro(100)).Arredonda(2);
    }
  } else if (const TElementoNFe* nt = ipi->Filho(QStringLiteral("IPINT"))) {
    r.CST = nt->TextoDe(QStringLiteral("CST"));
  }
  return r;
}

}  // namespace nfe

namespace nfe {

namespace {
namespace leitorNFeValida {

// A number field of the layout: its name, integer digits and decimals.
struct TCampoNumero {
  const char* caminho;
  int inteiros;
  int decimais;
};

// Does not return, so the checks below can go on after a call to it as if the value were good.
[[noreturn]] void Recusa(const QString& onde, const QString& problema) {
  throw Exception(QStringLiteral("XML inválido: ") + onde + QLatin1Char(' ') + problema);
}

// Item 0 stands for a field of the whole note, and the message then names no item.
QString Onde(const char* caminho, int item) {
  const QString campo = QStringLiteral("campo ") + QString::fromLatin1(caminho);
  return item > 0 ? campo + QStringLiteral(" do item ") + QString::number(item) : campo;
}

void ValidaNumero(const TElementoNFe& base, const TCampoNumero& c, int item) {
  const TElementoNFe* e = base.Descendente(QString::fromLatin1(c.caminho));
  // A missing or blank number passes: this checks the form of what is there, not whether it is
  // required.
  if (!e) return;
  const QString t = e->Texto.trimmed();
  if (t.isEmpty()) return;
  const QString onde = Onde(c.caminho, item) + QStringLiteral(" (\"") + t.left(40) + QStringLiteral("\")");
  const bool negativo = t.startsWith(QLatin1Char('-'));
  const QString digitos = negativo ? t.mid(1) : t;
  const qsizetype ponto = digitos.indexOf(QLatin1Char('.'));
  const QString inteira = ponto < 0 ? digitos : digitos.left(ponto);
  const QString fracao = ponto < 0 ? QString() : digitos.mid(ponto + 1);
  auto soDigitos = [](const QString& s) {
    for (QChar ch : s)
      if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
  };
  // Refuses forms such as "1,50", ".5", "5.", "+5" and "1e3". The sign was taken off before, so
  // "-5" gets past this test and is reported below as negative.
  if (inteira.isEmpty() || !soDigitos(inteira) || !soDigitos(fracao) || (ponto >= 0 && fracao.isEmpty()))
    Recusa(onde, QStringLiteral("não é um número válido."));
  if (negativo) Recusa(onde, QStringLiteral("não pode ser negativo."));
  // Leading zeros hold no digit of the value.
  qsizetype zeros = 0;
  while (zeros + 1 < inteira.size() && inteira.at(zeros) == QLatin1Char('0')) ++zeros;
  // "000123.45" has three leading zeros and counts as 3 integer digits. The loop spares the last
  // digit, so "0" still counts as one. Zeros at the end of the fraction do count: "1.500" does not
  // fit a field of 2 decimals.
  if (inteira.size() - zeros > c.inteiros || fracao.size() > c.decimais)
    Recusa(onde, QStringLiteral("tem mais dígitos do que o campo comporta (%1 inteiros e %2 decimais).")
                     .arg(c.inteiros)
                     .arg(c.decimais));
}

// Digits only, from one to `maximo` of them (an absent element is left to
// the import).
void ValidaDigitos(const TElementoNFe& base, const char* caminho, int maximo, const QString& descricao, int item = 0) {
  const TElementoNFe* e = base.Descendente(QString::fromLatin1(caminho));
  if (!e) return;
  const QString t = e->Texto.trimmed();
  // Unlike in ValidaNumero, an element that is present but blank is refused.
  bool ok = !t.isEmpty() && t.size() <= maximo;
  // Compared with '0' and '9' because QChar::isDigit would also accept digits of other scripts.
  for (QChar ch : t) ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  if (!ok)
    Recusa(Onde(caminho, item) + QStringLiteral(" (") + descricao + QStringLiteral(", \"") + t.left(40) +
               QStringLiteral("\")"),
           QStringLiteral("deve ter só dígitos, de 1 a %1.").arg(maximo));
}

void ValidaData(const TElementoNFe& base, const char* caminho, int item) {
  const TElementoNFe* e = base.Descendente(QString::fromLatin1(caminho));
  if (!e || e->Texto.isEmpty()) return;
  const QString& t = e->Texto;
  // The length is tested first, so that at(4) and at(7) stay inside the text.
  bool ok = t.size() == 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-');
  if (ok) {
    // Data does the calendar check: "2024-02-30" has the right shape but throws there. The
    // exception is caught so that the message can name the field and the item.
    try {
      Data(t);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  if (!ok)
    Recusa(Onde(caminho, item) + QStringLiteral(" (\"") + t.left(40) + QStringLiteral("\")"),
           QStringLiteral("não é uma data válida (aaaa-mm-dd)."));
}

// The layout's sizes: values 13.2, quantities 11.4, unit prices 11.10,
// rates 3.4, weights 12.3, lot quantities 8.3, volumes 15.
const TCampoNumero kTotais[] = {{"total/ICMSTot/vBC", 13, 2},  {"total/ICMSTot/vICMS", 13, 2},
                                {"total/ICMSTot/vBCST", 13, 2}, {"total/ICMSTot/vST", 13, 2},
                                {"total/ICMSTot/vProd", 13, 2}, {"total/ICMSTot/vFrete", 13, 2},
                                {"total/ICMSTot/vSeg", 13, 2},  {"total/ICMSTot/vDesc", 13, 2},
                                {"total/ICMSTot/vIPI", 13, 2},  {"total/ICMSTot/vOutro", 13, 2},
                                {"total/ICMSTot/vNF", 13, 2},   {"transp/retTransp/vServ", 13, 2},
                                {"transp/retTransp/vBCRet", 13, 2}, {"transp/retTransp/vICMSRet", 13, 2},
                                {"transp/vol/qVol", 15, 0},     {"transp/vol/pesoL", 12, 3},
                                {"transp/vol/pesoB", 12, 3}};
const TCampoNumero kProduto[] = {{"qCom", 11, 4}, {"vUnCom", 11, 10}, {"vProd", 13, 2}, {"vDesc", 13, 2}};
// Each name is tried on each tax group; those a group does not have pass as missing elements.
const char* const kValoresImposto[] = {"vBC", "vICMS", "vBCST", "vICMSST", "vBCSTRet", "vICMSSTRet", "vIPI"};
const char* const kAliquotas[] = {"pICMS", "pIPI"};

}  // namespace leitorNFeValida
}  // namespace

// Checks the last digit by modulo 11: the 43 digits before it are weighted from right to left by 2
// to 9, over and over. If they are all zeros but for a final 1, the sum is 2 and the check digit
// must be 11 - 2 = 9.
bool ChaveValida(const QString& chave) {
  if (chave.size() != 44) return false;
  for (QChar ch : chave)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
  int soma = 0, peso = 2;
  for (int i = 42; i >= 0; --i) {
    soma += (chave.at(i).unicode() - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int resto = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both map to 0.
  const int digito = resto < 2 ? 0 : 11 - resto;
  return chave.at(43).unicode() - '0' == digito;
}

// Only the Id and each det's nItem are required here; other elements are checked when present.
// Returning normally means no rule was broken.
void ValidaNFe(const TElementoNFe& inf) {
  using namespace leitorNFeValida;
  const QString id = inf.Atributo(QStringLiteral("Id"));
  // The whole rest of the Id is checked, so extra characters after the key are refused, whereas
  // Chave would simply cut them off.
  if (!id.startsWith(QLatin1String("NFe")) || !ChaveValida(id.mid(3)))
    Recusa(QStringLiteral("chave de acesso (atributo Id de infNFe, \"") + id.left(60) + QStringLiteral("\")"),
           QStringLiteral("deve ser \"NFe\" seguido de 44 dígitos com o dígito verificador correto."));
  ValidaDigitos(inf, "ide/nNF", 9, QStringLiteral("número da nota"));
  ValidaDigitos(inf, "ide/cNF", 9, QStringLiteral("código numérico"));
  ValidaDigitos(inf, "ide/serie", 3, QStringLiteral("série"));
  ValidaData(inf, "ide/dEmi", 0);
  for (const TCampoNumero& c : kTotais) ValidaNumero(inf, c, 0);
  for (const TElementoNFe* det : inf.FilhosChamados(QStringLiteral("det"))) {
    const QString nItem = det->Atributo(QStringLiteral("nItem"));
    bool ok = false;
    const int item = nItem.toInt(&ok);
    // The length test refuses padded numbers such as "0001", whose value alone would pass.
    if (!ok || item < 1 || item > 990 || nItem.size() > 3)
      Recusa(QStringLiteral("atributo nItem de det (\"") + nItem.left(40) + QStringLiteral("\")"),
             QStringLiteral("deve ser um número de 1 a 990."));
    if (const TElementoNFe* prod = det->Filho(QStringLiteral("prod"))) {
      for (const TCampoNumero& c : kProduto) ValidaNumero(*prod, c, item);
      ValidaDigitos(*prod, "CFOP", 4, QStringLiteral("CFOP"), item);
      for (const TElementoNFe* med : prod->FilhosChamados(QStringLiteral("med"))) {
        ValidaNumero(*med, {"qLote", 8, 3}, item);
        ValidaData(*med, "dVal", item);
        ValidaData(*med, "dFab", item);
      }
    }
    // Every group of ICMS and IPI the import may read.
    for (const char* imposto : {"imposto/ICMS", "imposto/IPI"}) {
      const TElementoNFe* grupoImposto = det->Descendente(QString::fromLatin1(imposto));
      if (!grupoImposto) continue;
      // Goes through all children, not just the groups LeICMS and LeIPI know. A child without
      // elements of its own has nothing to check and passes.
      for (const auto& grupo : grupoImposto->Filhos) {
        for (const char* v : kValoresImposto) ValidaNumero(*grupo, {v, 13, 2}, item);
        for (const char* a : kAliquotas) ValidaNumero(*grupo, {a, 3, 4}, item);
        ValidaDigitos(*grupo, "CST", 3, QStringLiteral("CST"), item);
      }
    }
  }
  // The billing block is optional. Its installments belong to no item, hence the item number 0.
  if (const TElementoNFe* cobr = inf.Filho(QStringLiteral("cobr")))
    for (const TElementoNFe* dup : cobr->FilhosChamados(QStringLiteral("dup"))) {
      ValidaNumero(*dup, {"vDup", 13, 2}, 0);
      ValidaData(*dup, "dVenc", 0);
    }
}

}  // namespace nfe
