// Lens prescriptions of optical sales orders and the lens data of their
// items, published as template variables of the note.
#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/servicos/IDmEst.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"

namespace {

// The prescription variables: the variable, its TOTREC column and how the
// column prints.
enum class NotaLentesTipo { Texto, Numero, Inteiro, Prisma };
// One row ties a template variable to the TOTREC column that feeds it and to the formatting case
// CarregaReceitaOtica picks for it. The pointers refer to string literals, so a row owns nothing.
struct NotaLentesCampo {
  const char* variavel;
  const char* coluna;
  NotaLentesTipo tipo;
};
constexpr NotaLentesTipo kNotaLentesTexto = NotaLentesTipo::Texto;
constexpr NotaLentesTipo kNotaLentesNumero = NotaLentesTipo::Numero;
constexpr NotaLentesTipo kNotaLentesPrisma = NotaLentesTipo::Prisma;
// This table drives both the blanking and the filling of the prescription, so a row added here
// takes part in both. Column names do not follow one pattern: odcodlim reads CODLIMITE while
// oecodlim reads OECODLIMITE, and odbase reads BASEOD. A column the query does not return is
// skipped without an error, so a misspelt name shows up as an empty variable.
const NotaLentesCampo kNotaLentesReceita[] = {
    {"odcodlim", "CODLIMITE", kNotaLentesTexto},          {"odmarca", "MARCA", kNotaLentesTexto},
    {"lodesfer", "LODESFERICO", kNotaLentesNumero},       {"lodcilin", "LODCILINDRICO", kNotaLentesNumero},
    {"lodeixo", "LODEIXO", kNotaLentesNumero},            {"lodprism", "LODPRISMA", kNotaLentesNumero},
    {"lodtippri", "LODTIPOPRISMA", kNotaLentesPrisma},    {"podesfer", "PODESFERICO", kNotaLentesNumero},
    {"podcilin", "PODCILINDRICO", kNotaLentesNumero},     {"podeixo", "PODEIXO", kNotaLentesNumero},
    {"podprism", "PODPRISMA", kNotaLentesNumero},         {"podtippri", "PODTIPOPRISMA", kNotaLentesPrisma},
    {"odadicao", "ODADICAO", kNotaLentesNumero},          {"oddnp", "ODDNP", kNotaLentesNumero},
    {"odaltura", "ODALTURA", kNotaLentesNumero},          {"odbase", "BASEOD", kNotaLentesNumero},
    {"odblocforn", "BLOCOFORNECIDOOD", kNotaLentesTexto}, {"oecodlim", "OECODLIMITE", kNotaLentesTexto},
    {"oemarca", "OEMARCA", kNotaLentesTexto},             {"loeesfer", "LOEESFERICO", kNotaLentesNumero},
    {"loecilin", "LOECILINDRICO", kNotaLentesNumero},     {"loeeixo", "LOEEIXO", kNotaLentesNumero},
    {"loeprism", "LOEPRISMA", kNotaLentesNumero},         {"loetippri", "LOETIPOPRISMA", kNotaLentesPrisma},
    {"poeesfer", "POEESFERICO", kNotaLentesNumero},       {"poecilin", "POECILINDRICO", kNotaLentesNumero},
    {"poeeixo", "POEEIXO", kNotaLentesNumero},            {"poeprism", "POEPRISMA", kNotaLentesNumero},
    {"poetippri", "POETIPOPRISMA", kNotaLentesPrisma},    {"oeadicao", "OEADICAO", kNotaLentesNumero},
    {"oednp", "OEDNP", kNotaLentesNumero},                {"oealtura", "OEALTURA", kNotaLentesNumero},
    {"oebase", "BASEOE", kNotaLentesNumero},              {"oeblocforn", "BLOCOFORNECIDOOE", kNotaLentesTexto},
    {"armdiametro", "DIAMETRO", NotaLentesTipo::Inteiro},
    {"armponte", "PONTE", kNotaLentesNumero},             {"armaro", "ARO", kNotaLentesNumero},
    {"armdiagmai", "DIAGMAIOR", kNotaLentesNumero},       {"armaltura", "ALTURA", kNotaLentesNumero},
    {"armcliente", "ARMPROPRIA", kNotaLentesTexto},       {"armacetato", "ACETATO", kNotaLentesTexto},
    {"armmetal", "METAL", kNotaLentesTexto},              {"armparafus", "PARAFUSADA", kNotaLentesTexto},
    {"armnylon", "NYLON", kNotaLentesTexto},              {"armobserv", "OBSERVACAO", kNotaLentesTexto},
    {"armcolorac", "COLORACAO", kNotaLentesTexto}};

// CarregaLenteItem blanks these names before it looks anything up. A variable filled there but
// left out of this list would keep the previous item's value whenever the lookups find no row.
const char* const kNotaLentesItem[] = {"otgrupolente", "otdiametro", "otnbase",   "otvbase",
                                       "otnadicao",    "otvadicao",  "otolho",    "otcontrole"};

// A missing column and a null one both give an empty text, so callers need no test of their own.
QString notaLentesTexto(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsString() : QString();
}

}  // namespace

// Creates the three lens queries with their fixed SQL; later calls change parameters and reopen
// them. It has to run before CarregaReceitaOtica and CarregaLenteItem, which use the pointers
// without testing them.
void TfrmFuncoesImpressao::CriaConsultasLentes() {
  auto nova = [this](const char* nome, const QStringList& sql) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = sql;
    return q;
  };
  TOTREC = nova("TOTREC", {QStringLiteral("SELECT *"), QStringLiteral("FROM TOTREC"),
                           QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  queTOTLEN = nova("queTOTLEN", {QStringLiteral("SELECT *"), QStringLiteral("FROM TOTLEN"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD")});
  queTOTCON = nova("queTOTCON", {QStringLiteral("SELECT *"), QStringLiteral("FROM TOTCON"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CONTROLE = :CONTROLE")});
}

// Loads the prescription of one note into the variables of the table above. A note without a
// TOTREC row returns before the blanking, so in that case no variable is touched here.
void TfrmFuncoesImpressao::CarregaReceitaOtica(qint64 nuNota) {
  TOTREC->Close();
  TOTREC->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  TOTREC->Open();
  if (TOTREC->IsEmpty()) return;
  // The loop below skips null columns, so their variables must already be empty. Without this call
  // they would still show the prescription loaded before.
  LimpaReceitaOtica();
  for (const NotaLentesCampo& c : kNotaLentesReceita) {
    const db::Field* f = TOTREC->FindField(QLatin1String(c.coluna));
    if (!f || f->IsNull()) continue;  // a null column leaves its variable empty
    QString valor;
    // Numero keeps two decimals, so 2.5 prints as 2.50, while Inteiro prints none. A type without
    // a case here would print empty, because valor starts out empty.
    switch (c.tipo) {
      case NotaLentesTipo::Texto: valor = f->AsString(); break;
      case NotaLentesTipo::Numero: valor = FormataNumeroLargura(QStringLiteral("##0.00"), f->AsFloat()); break;
      case NotaLentesTipo::Inteiro:
        valor = FormataNumeroLargura(QStringLiteral("##0"), static_cast<double>(f->AsInteger()));
        break;
      case NotaLentesTipo::Prisma: valor = TextoTipoPrisma(f->AsString()); break;
    }
    SetaVariavel(QLatin1String(c.variavel), valor);
  }
}

// Walks the same table as the load, so a prescription variable cannot be filled there without
// being blanked here.
void TfrmFuncoesImpressao::LimpaReceitaOtica() {
  for (const NotaLentesCampo& c : kNotaLentesReceita) DeclaraVariavel(QLatin1String(c.variavel), QString());
}

// The match is exact and case-sensitive: "N" gives Nasal, while "n", a padded "N " or an unknown
// letter gives an empty text.
QString TfrmFuncoesImpressao::TextoTipoPrisma(const QString& tipo) {
  if (tipo == QLatin1String("N")) return QStringLiteral("Nasal");
  if (tipo == QLatin1String("S")) return QStringLiteral("Superior");
  if (tipo == QLatin1String("I")) return QStringLiteral("Inferior");
  if (tipo == QLatin1String("T")) return QStringLiteral("Temporal");
  return QString();
}

// Publishes the lens data of one item. The order matters: blank all eight variables, set the
// control description, then fill the rest if both lookups find a row.
void TfrmFuncoesImpressao::CarregaLenteItem(int codProd, const QString& controle) {
  for (const char* nome : kNotaLentesItem) DeclaraVariavel(QLatin1String(nome), QString());
  // This text does not depend on the two queries below, so it is set before the early return and
  // also prints for products without lens rows.
  SetaVariavel(QStringLiteral("otcontrole"), RegistroDmEst::Instancia().DescrControleLente(codProd, controle));
  queTOTLEN->Close();
  queTOTLEN->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queTOTLEN->Open();
  queTOTCON->Close();
  queTOTCON->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queTOTCON->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  queTOTCON->Open();
  // The remaining variables combine the product's group with the data of its control. If either
  // row is missing they all stay empty, even when the other one was found.
  if (queTOTLEN->IsEmpty() || queTOTCON->IsEmpty()) return;
  const QString grupo = notaLentesTexto(*queTOTLEN, "GRUPOLENTE");
  SetaVariavel(QStringLiteral("otgrupolente"), grupo);
  const db::Field& diametro = queTOTCON->FieldByName(QStringLiteral("DIAMETRO"));
  // The mask prints a whole number of at least two digits, so 7 becomes 07 and 65 stays 65. A null
  // diameter stays empty instead of printing 00.
  SetaVariavel(QStringLiteral("otdiametro"), diametro.IsNull() ? QString() : os::FormatFloat(QStringLiteral("00"), diametro.AsFloat()));
  SetaVariavel(QStringLiteral("otnbase"),
               grupo == QLatin1String("B") || grupo == QLatin1String("C") ? QStringLiteral("E") : QStringLiteral("B"));
  // Together with otnbase above, group B gives E and C, group C gives E and A, and any other
  // group, an empty one included, gives B and A.
  SetaVariavel(QStringLiteral("otnadicao"), grupo == QLatin1String("B") ? QStringLiteral("C") : QStringLiteral("A"));
  // FieldByName hands back a reference, so these columns are expected to exist in TOTCON; a null
  // value still prints empty rather than 0.00.
  auto numero = [this](const char* coluna) {
    const db::Field& f = queTOTCON->FieldByName(QLatin1String(coluna));
    return f.IsNull() ? QString() : os::FormatFloat(QStringLiteral("##0.00"), f.AsFloat());
  };
  SetaVariavel(QStringLiteral("otvbase"), numero("BASE"));
  SetaVariavel(QStringLiteral("otvadicao"), numero("ADICAO"));
  SetaVariavel(QStringLiteral("otolho"), notaLentesTexto(*queTOTCON, "OLHO"));
}
