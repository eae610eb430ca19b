// The rules of a note before it is sent, and their run on a note: the
// refusals of each rule in one occurrence of the note.
#include "fiscal/nfe/regrasNotaNFe.h"

#include <QSet>

#include "base/conversoes.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/db/Query.h"

namespace {
namespace regrasNotaNFe {

QString Prefixo(const TdmNFEFiscal& nfe) {
  return QStringLiteral("Nota de Nro.Único %1").arg(nfe.XML().Contexto.NuNota);
}
QString PrefixoItem(const TdmNFEFiscal& nfe, const QVariantMap& item) {
  return Prefixo(nfe) + QStringLiteral(", item %1, produto %2")
                            .arg(conv::Inteiro(item, "SEQUENCIA"))
                            .arg(conv::Inteiro(item, "CODPROD"));
}

}  // namespace regrasNotaNFe
}  // namespace

QString TextoChaveInvalida(qint64 nuNota, const QString& chave) {
  return QStringLiteral("Nota de Nro.Único %1: a chave de acesso \"%2\" não é válida (a NF-e exige 44 dígitos, o "
                        "último o dígito verificador dos outros).")
      .arg(nuNota)
      .arg(chave);
}

QStringList RegraPISCOFINSItens(TdmNFEFiscal& nfe) {
  using namespace regrasNotaNFe;
  QSet<qint64> comPIS, comCOFINS;
  for (const nfexml::TLinhaImposto& l : nfe.XML().Contexto.Impostos) {
    if (l.CodImp == 6) comPIS.insert(l.Sequencia);
    if (l.CodImp == 7) comCOFINS.insert(l.Sequencia);
  }
  QStringList recusas;
  for (const QVariantMap& item : nfe.XML().Contexto.Itens) {
    const qint64 seq = conv::Inteiro(item, "SEQUENCIA");
    QStringList faltam;
    if (!comPIS.contains(seq)) faltam << QStringLiteral("PIS");
    if (!comCOFINS.contains(seq)) faltam << QStringLiteral("COFINS");
    if (faltam.isEmpty()) continue;
    recusas << PrefixoItem(nfe, item) +
                   QStringLiteral(": o item não possui os valores de %1; a NF-e exige os grupos PIS e COFINS em "
                                  "todo item.")
                       .arg(faltam.join(QStringLiteral(" e ")));
  }
  return recusas;
}

QStringList RegraGrupoEspecificoItem(TdmNFEFiscal& nfe) {
  using namespace regrasNotaNFe;
  QStringList recusas;
  for (const QVariantMap& item : nfe.XML().Contexto.Itens) {
    const QStringList grupos = nfe.XML().GruposEspecificosItem(item);
    if (grupos.size() < 2) continue;
    QStringList nomes;
    for (const QString& g : grupos) nomes << QLatin1Char('"') + g + QLatin1Char('"');
    recusas << PrefixoItem(nfe, item) +
                   QStringLiteral(": o item teria os grupos %1; a NF-e aceita um só grupo específico do produto "
                                  "(veículo, medicamento, armamento ou combustível) por item.")
                       .arg(nomes.join(QStringLiteral(" e ")));
  }
  return recusas;
}

QStringList RegraNomeDestinatario(TdmNFEFiscal& nfe) {
  using namespace regrasNotaNFe;
  const TEscritorXMLNFe::TNomeDestinatario d = nfe.XML().NomeDestinatario();
  if (d.Homologacao || !d.Nome.trimmed().isEmpty()) return {};
  return {Prefixo(nfe) + QStringLiteral(": %1 %2 está sem %3, o nome do destinatário na NF-e (xNome); complete o "
                                        "cadastro.")
                             .arg(d.Empresa ? QStringLiteral("a empresa") : QStringLiteral("o parceiro"))
                             .arg(d.Codigo)
                             .arg(d.Campo)};
}

QStringList RegraChaveArmazenada(TdmNFEFiscal& nfe) {
  const QString chave = conv::Texto(*nfe.queTGFCAB, "CHAVENFE").trimmed();
  if (chave.isEmpty() || ChaveNFeValida(chave)) return {};
  return {TextoChaveInvalida(nfe.XML().Contexto.NuNota, chave)};
}

const QList<TRegraNotaNFe>& RegrasNotaNFe() {
  static const QList<TRegraNotaNFe> regras{
      {"ChaveArmazenada", &RegraChaveArmazenada},
      {"NomeDestinatario", &RegraNomeDestinatario},
      {"PISCOFINSItens", &RegraPISCOFINSItens},
      {"GrupoEspecificoItem", &RegraGrupoEspecificoItem},
  };
  return regras;
}

bool TdmNFEFiscal::ValidaRegrasNFe(qint64 nuNota) {
  // The note as the caller loaded it, else loaded here.
  if (!queTGFCAB->Active() || queTGFCAB->Eof() || conv::Inteiro(*queTGFCAB, "NUNOTA") != nuNota)
    CarregaNota(nuNota);
  if (!queTGFCAB->Active() || queTGFCAB->Eof()) return true;
  XML().CarregaContextoXML();
  QStringList recusas;
  for (const TRegraNotaNFe& r : RegrasNotaNFe()) recusas << r.Verifica(*this);
  if (recusas.isEmpty()) return true;
  AdicionaOcorrencia(nuNota, QStringLiteral("Validar NF-e: ") + recusas.join(QStringLiteral("\n\r")).left(4000));
  return false;
}
