#include "commercial/purchasing/leitorNFe.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include "platform/Exception.h"

namespace nfe {

const TElementoNFe* TElementoNFe::Filho(const QString& nome) const {
  for (const auto& f : Filhos)
    if (f->Nome == nome) return f.get();
  return nullptr;
}

QList<const TElementoNFe*> TElementoNFe::FilhosChamados(const QString& nome) const {
  QList<const TElementoNFe*> r;
  for (const auto& f : Filhos)
    if (f->Nome == nome) r.append(f.get());
  return r;
}

const TElementoNFe* TElementoNFe::Descendente(const QString& caminho) const {
  const TElementoNFe* e = this;
  for (const QString& passo : caminho.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    e = e->Filho(passo);
    if (!e) return nullptr;
  }
  return e;
}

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
  raiz_.reset();
  infNFe_ = nullptr;
  if (bytesArquivo.isEmpty()) throw Exception(QStringLiteral("Arquivo vazio."));
  if (bytesArquivo.size() > tamanhoMaximo_)
    throw Exception(QStringLiteral("Arquivo XML maior que o limite de %1 bytes.").arg(tamanhoMaximo_));
  // Bytes before the first "<" among the first 19 of the first line (a
  // byte-order mark, blanks) are left out, so that the XML declaration
  // opens the document.
  QByteArray bytes = bytesArquivo;
  {
    const qsizetype fimLinha = bytes.indexOf('\n');
    const qsizetype menor = bytes.indexOf('<');
    if (menor > 0 && menor < 19 && (fimLinha < 0 || menor < fimLinha)) bytes.remove(0, menor);
  }
  QXmlStreamReader xml(bytes);
  xml.setNamespaceProcessing(true);
  std::unique_ptr<TElementoNFe> raiz;
  std::vector<TElementoNFe*> pilha;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    switch (t) {
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
        throw Exception(QStringLiteral("O arquivo XML declara tipo de documento ou entidades, o que não é aceito."));
      case QXmlStreamReader::StartElement: {
        auto novo = std::make_unique<TElementoNFe>();
        novo->Nome = xml.name().toString();
        for (const QXmlStreamAttribute& a : xml.attributes()) novo->Atributos.insert(a.name().toString(), a.value().toString());
        TElementoNFe* p = novo.get();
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
        if (!pilha.empty()) pilha.back()->Texto += xml.text();
        break;
      default:
        break;
    }
  }
  if (xml.hasError())
    throw Exception(QStringLiteral("Erro na leitura do XML (linha %1, coluna %2): %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
  if (!raiz) throw Exception(QStringLiteral("NFe não encontrada no arquivo."));
  const TElementoNFe* inf =
      raiz->Nome == QLatin1String("NFe") ? raiz->Filho(QStringLiteral("infNFe")) : raiz->Descendente(QStringLiteral("NFe/infNFe"));
  if (!inf) throw Exception(QStringLiteral("NFe não encontrada no arquivo."));
  raiz_ = std::move(raiz);
  infNFe_ = inf;
}

QString TLeitorNFe::Chave() const { return infNFe_ ? infNFe_->Atributo(QStringLiteral("Id")).mid(3, 44) : QString(); }

num::Decimal Numero(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return {};
  const std::optional<num::Decimal> v = num::Decimal::DeTexto(t);
  if (!v) throw EConvertError(QStringLiteral("'") + texto + QStringLiteral("' não é um valor numérico válido."));
  return *v;
}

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

std::optional<num::Decimal> Opcional(const TElementoNFe& g, const char* nome) {
  const TElementoNFe* e = g.Filho(QString::fromLatin1(nome));
  if (!e) return std::nullopt;
  return Numero(e->Texto);
}

}  // namespace leitorNFe
}  // namespace

TICMSItem LeICMS(const TElementoNFe& det) {
  using leitorNFe::Opcional;
  TICMSItem r;
  const TElementoNFe* icms = det.Descendente(QStringLiteral("imposto/ICMS"));
  if (!icms) return r;
  struct TGrupo {
    const char* nome;
    bool proprio, st;
  };
  static const TGrupo grupos[] = {{"ICMS00", true, false}, {"ICMS10", true, true}, {"ICMSPart", true, true},
                                  {"ICMS20", true, false}, {"ICMS30", false, true}, {"ICMS40", false, false},
                                  {"ICMS51", true, false}, {"ICMS60", false, true}, {"ICMS70", true, true},
                                  {"ICMS90", true, true}};
  for (const TGrupo& g : grupos) {
    const TElementoNFe* e = icms->Filho(QString::fromLatin1(g.nome));
    if (!e) continue;
    r.Grupo = QString::fromLatin1(g.nome);
    r.CST = e->TextoDe(QStringLiteral("CST"));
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
      r.BaseST = Opcional(*e, "vBCSTRet");
      r.ValorST = Opcional(*e, "vICMSSTRet");
    }
    return r;
  }
  return r;
}

TIPIItem LeIPI(const TElementoNFe& det, num::Decimal valorProduto) {
  using leitorNFe::Opcional;
  TIPIItem r;
  const TElementoNFe* ipi = det.Descendente(QStringLiteral("imposto/IPI"));
  if (!ipi) return r;
  r.Presente = true;
  if (const TElementoNFe* trib = ipi->Filho(QStringLiteral("IPITrib"))) {
    r.CST = trib->TextoDe(QStringLiteral("CST"));
    if (trib->Filho(QStringLiteral("vBC"))) {
      r.Base = Opcional(*trib, "vBC");
      r.Valor = Opcional(*trib, "vIPI");
      r.Aliquota = Opcional(*trib, "pIPI");
    } else {
      // IPI by unit of quantity: the base is the product value and the
      // rate follows from value and base. A zero product value has no base
      // to derive a rate from: the rate is 0.
      r.PorUnidade = true;
      const num::Decimal base = valorProduto.Arredonda(2);
      const num::Decimal valor = Opcional(*trib, "vIPI").value_or(num::Decimal());
      r.Base = base;
      r.Valor = valor;
      r.Aliquota = base.Zero() ? num::Decimal() : (valor / base * num::Decimal::Inteiro(100)).Arredonda(2);
    }
  } else if (const TElementoNFe* nt = ipi->Filho(QStringLiteral("IPINT"))) {
    r.CST = nt->TextoDe(QStringLiteral("CST"));
  }
  return r;
}

}  // namespace nfe
