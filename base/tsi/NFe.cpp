// NF-e and NFS-e questions about a note (company TGFEMP, the note's version
// of its operation type TGFTOP), status texts and the shared NF-e module.
#include "base/tsi/NFe.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/servicos/IDmNFE.h"
#include "base/tsi/Listas.h"
#include "platform/db/Catalogue.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

// What LeNota copies out of one row of the note. existe tells a note that was not found from one
// whose flags are blank, and modelo stays a QVariant so that a null model can be told from a
// number, which NotaEhNFeTerceiro depends on.
struct tsi::TNFe::DadosNota {
  bool existe = false;
  QVariant modelo;
  QString topNfe, topNfse, empNfe, empNfse;
};

namespace {

// The module passed as parent owns the query, so TNFe keeps plain pointers and deletes nothing.
db::Query* NovaQueryNFe(TDmTSI& dm, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

// Test for the company flags: both values switch the feature on, while blank or anything else
// leaves it off.
bool UmOuDois(const QString& s) { return s == QLatin1String("1") || s == QLatin1String("2"); }

// The texts both status columns share.
QString TextoStatusComum(const QString& letra) {
  if (letra == QLatin1String("I")) return QStringLiteral("Enviada");
  if (letra == QLatin1String("D")) return QStringLiteral("DENEGADA");
  if (letra == QLatin1String("A")) return QStringLiteral("Aprovada");
  if (letra == QLatin1String("E")) return QStringLiteral("Aguardando Autoriz.");
  if (letra == QLatin1String("R")) return QStringLiteral("Aguardando Correção");
  if (letra == QLatin1String("V")) return QStringLiteral("Com erro de Validação");
  if (letra == QLatin1String("P")) return QStringLiteral("Pendente de Retorno");
  // Empty means the letter is not a shared one; the callers then try their own letters and the
  // note itself.
  return QString();
}

}  // namespace

tsi::TNFe::TNFe(TDmTSI& dm) : dm_(dm) {
  // Matching DHTIPOPER with DHALTER picks the operation type as it stood for the note, not its
  // latest version. The joins are inner, so a note lacking its company or that version yields no
  // row and counts as not found.
  queVerificaNFE_NFSE = NovaQueryNFe(
      dm_, QStringLiteral("queVerificaNFE_NFSE"),
      {QStringLiteral("SELECT CAB.CODMODDOCNOTA"), QStringLiteral(", TPO.NFE AS TOPNFE"),
       QStringLiteral(", TPO.NFSE AS TOPNFSE"), QStringLiteral(", GEMP.NFE AS EMPNFE"),
       QStringLiteral(", GEMP.NFSE AS EMPNFSE"), QStringLiteral("FROM TGFCAB CAB"), QStringLiteral(", TGFTOP TPO"),
       QStringLiteral(", TGFEMP GEMP"), QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA"),
       QStringLiteral("AND CAB.CODTIPOPER = TPO.CODTIPOPER"), QStringLiteral("AND CAB.DHTIPOPER = TPO.DHALTER"),
       QStringLiteral("AND CAB.CODEMP = GEMP.CODEMP")});
  // Kept apart from the query above because AD_NFSE may not exist: naming it there would break
  // every other question about a note.
  queNFSePorTxt = NovaQueryNFe(
      dm_, QStringLiteral("queNFSePorTxt"),
      {QStringLiteral("SELECT TPO.AD_NFSE"), QStringLiteral("FROM TGFCAB CAB"), QStringLiteral(", TGFTOP TPO"),
       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA"), QStringLiteral("AND CAB.CODTIPOPER = TPO.CODTIPOPER"),
       QStringLiteral("AND CAB.DHTIPOPER = TPO.DHALTER")});
}

// Runs the query afresh on each call and closes it before returning, so callers work on copies and
// the shared query is free for the next note.
tsi::TNFe::DadosNota tsi::TNFe::LeNota(qint64 nuNota) {
  DadosNota d;
  db::Query& q = *queVerificaNFE_NFSE;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (!q.IsEmpty()) {
    d.existe = true;
    d.modelo = q.FieldByName(QStringLiteral("CODMODDOCNOTA")).Value();
    d.topNfe = q.FieldByName(QStringLiteral("TOPNFE")).AsString().trimmed();
    d.topNfse = q.FieldByName(QStringLiteral("TOPNFSE")).AsString().trimmed();
    d.empNfe = q.FieldByName(QStringLiteral("EMPNFE")).AsString().trimmed();
    d.empNfse = q.FieldByName(QStringLiteral("EMPNFSE")).AsString().trimmed();
  }
  q.Close();
  return d;
}

void tsi::TNFe::CriaDmNFE() {
  if (!dmNFE) dmNFE = CriaInstanciaDmNFE(QCoreApplication::instance());
}

bool tsi::TNFe::EmpresaUsaNFe(const QString& nfeEmpresa) { return UmOuDois(nfeEmpresa.trimmed()); }

// "T" is left out on purpose: it belongs to NotaEhNFeTerceiro, so a note never satisfies both
// tests.
bool tsi::TNFe::TOPUsaNFe(const QString& nfeTop) {
  const QString t = nfeTop.trimmed();
  return t == QLatin1String("N") || t == QLatin1String("C") || t == QLatin1String("A");
}

bool tsi::TNFe::NotaEhNFe(qint64 nuNota) {
  if (nuNota == 0) return false;
  const DadosNota d = LeNota(nuNota);
  return d.existe && EmpresaUsaNFe(d.empNfe) && TOPUsaNFe(d.topNfe);
}

bool tsi::TNFe::NotaEhNFeTerceiro(qint64 nuNota) {
  if (nuNota == 0) return false;
  const DadosNota d = LeNota(nuNota);
  // The company's flag plays no part here, unlike in NotaEhNFe.
  if (!d.existe || d.topNfe != QLatin1String("T")) return false;
  // A note without a model is accepted on the operation type alone; a filled one must match, so
  // model 1 gives false.
  if (!d.modelo.isValid() || d.modelo.isNull()) return true;
  const qint64 modelo = d.modelo.toLongLong();
  return modelo == 55 || modelo == 57;
}

bool tsi::TNFe::NotaEhNFSe(qint64 nuNota) {
  if (nuNota == 0) return false;
  const DadosNota d = LeNota(nuNota);
  return d.existe && UmOuDois(d.empNfse) && d.topNfse == QLatin1String("N");
}

// The catalogue is asked first, since opening the query without the column would fail. A missing
// note or a null flag gives false.
bool tsi::TNFe::NotaNFSePorTxt(qint64 nuNota) {
  if (nuNota == 0) return false;
  // AD_NFSE is a column some installations add to TGFTOP.
  if (!dm_.dba.Catalog().ColumnExists(QStringLiteral("TGFTOP"), QStringLiteral("AD_NFSE"))) return false;
  db::Query& q = *queNFSePorTxt;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  const bool porTxt = !q.IsEmpty() && q.Fields(0).AsString().trimmed() == QLatin1String("S");
  q.Close();
  return porTxt;
}

// The operation type overrides the company, which is consulted only when the former is blank: "N"
// on the operation with "S" on the company gives false, blank with "S" gives true.
bool tsi::TNFe::UsaVlrLiqItemNFe(const QString& modelo, const QString& configEmpresa, const QString& configTop) {
  if (modelo.trimmed() != QLatin1String("55")) return false;
  const QString top = configTop.trimmed();
  if (top == QLatin1String("S")) return true;
  return top.isEmpty() && configEmpresa.trimmed() == QLatin1String("S");
}

QString tsi::TNFe::CodModDocGov(int codModDoc) {
  // The table is filled on opening, so it must be open before the lookup.
  db::DataSet& tabModDoc = dm_.Listas().TabModDoc();
  tabModDoc.Open();
  return tabModDoc.Lookup(QStringLiteral("CODMODDOC"), {codModDoc}, QStringLiteral("CODMODDOCGOV")).toString();
}

// The parameter lists the exceptions, one company per line: with "3\r\n7", company 7 gives false
// and company 5 true. An empty parameter lets every company through. Lines are compared as text,
// so "07" does not exclude company 7.
bool tsi::TNFe::EmpresaGeraCTRC(int codEmp) {
  QString texto = dm_.ParamTexto(QStringLiteral("G2KACTRC"));
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString empresa = QString::number(codEmp);
  for (const QString& linha : texto.split(QLatin1Char('\n')))
    if (linha.trimmed() == empresa) return false;
  return true;
}

// A recognised letter settles the text without reading the note. Otherwise the note is read, up to
// twice: a blank status gives "NF-e Terceiro" for operation flag "T" with model 55, and "Não
// enviada" for flag "N" when the company flag is 1. With note number 0 the last text is returned.
QString tsi::TNFe::StatusNFeGetText(const db::Field& status, qint64 nuNota) {
  const QString letra = status.AsString().trimmed();
  const QString comum = TextoStatusComum(letra);
  if (!comum.isEmpty()) return comum;
  if (letra == QLatin1String("S")) return QStringLiteral("Enviada DPEC");
  if (nuNota != 0 && NotaEhNFeTerceiro(nuNota)) return QStringLiteral("NF-e Terceiro");
  if (nuNota != 0 && NotaEhNFe(nuNota)) return QStringLiteral("Não enviada");
  return QStringLiteral("Não é NF-e");
}

// Same order as StatusNFeGetText, but "L" takes the place of "S" as the extra letter, and an
// unknown letter is decided by NotaEhNFSe.
QString tsi::TNFe::StatusNFSeGetText(const db::Field& status, qint64 nuNota) {
  const QString letra = status.AsString().trimmed();
  const QString comum = TextoStatusComum(letra);
  if (!comum.isEmpty()) return comum;
  if (letra == QLatin1String("L")) return QStringLiteral("Lote rejeitado");
  if (nuNota != 0 && NotaEhNFSe(nuNota)) return QStringLiteral("Não enviada");
  return QStringLiteral("Não é NFS-e");
}

// Any other value, blank included, shows as empty text.
QString tsi::TNFe::TpAmbNFeGetText(const db::Field& ambiente) {
  const QString a = ambiente.AsString().trimmed();
  if (a == QLatin1String("1")) return QStringLiteral("Produção");
  if (a == QLatin1String("2")) return QStringLiteral("Homologação");
  return QString();
}
