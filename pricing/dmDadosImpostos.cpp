/*
 * Keeps the tax rows of one note at a time in a live query over TGFDIN, with changes held in
 * memory until they are applied. Saving a tax opens the note's rows, finds the one for the tax,
 * item and incidence, and appends or edits it; applying then writes the pending changes in a
 * transaction and closes the query. Changes of one note must be applied or cancelled before
 * another note is opened. Deletions go straight to the table and, like saving, spare the rows a
 * user typed. One shared instance is created on first use.
 */
#include "pricing/dmDadosImpostos.h"

#include <QPointer>

#include "base/DmTSI.h"
#include "pricing/consultaComercial.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostosComum.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
namespace dmDadosImpostos {

// A QPointer turns null by itself when the object it points to is destroyed, so an instance
// deleted by its owner doesn't leave a dangling pointer behind.
QPointer<TdmDadosImpostos>& InstanciaDadosImpostos() {
  static QPointer<TdmDadosImpostos> i;
  return i;
}

// This table and the two below are parallel and indexed by the tax type: 2 gives IPI, BASEIPI and
// VLRIPI. A new tax needs an entry at the same place in all three, and a wider range in
// TipoValido.
const char* const kNomes[] = {"ICMS", "ST", "IPI", "ISS", "INSS", "PIS", "COFINS", "IRF", "CSSL"};
const char* const kCamposBase[] = {"BASEICMS", "BASESUBSTIT", "BASEIPI", "BASEISS", "BASEINSS",
                                   "BASEPIS",  "BASECOFINS",  "BASEIRF", "BASECSSL"};
const char* const kCamposValor[] = {"VLRICMS", "VLRSUBST", "VLRIPI", "VLRISS", "VLRINSS",
                                    "VLRPIS",  "VLRCOFINS", "VLRIRF", "VLRCSSL"};

bool TipoValido(int tipo) { return tipo >= 0 && tipo <= 8; }

// Assigns only a different value, so that an update writes only the columns
// that changed.
void Poe(db::Field& f, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    if (!f.IsNull()) f.Clear();
    return;
  }
  // The new value is first converted to the field's own type; without that, equal values held in
  // different types could count as a change.
  if (f.IsNull() || f.Value() != f.Coerce(v)) f.SetValue(v);
}

// A nine-decimal amount: rewritten only when it moved beyond the ninth decimal.
void PoeValorImposto(db::Field& f, double novo) {
  // The difference is rounded, not the two amounts: 10.5 against 10.5000000001 differs by less
  // than the ninth decimal and leaves the field alone. A null field is always filled, even with 0.
  if (f.IsNull() || ArredondaImposto(f.AsFloat() - novo) != 0) f.SetAsFloat(novo);
}

void PoeValor(db::Field& f, double novo) {
  if (f.IsNull() || f.AsFloat() != novo) f.SetAsFloat(novo);
}

QVariant TextoOuNulo(const QString& s) { return s.trimmed().isEmpty() ? QVariant() : QVariant(s); }

}  // namespace dmDadosImpostos
}  // namespace

namespace dadosimpostos {

// Binds every value as an integer, so it suits only keys and codes.
ParamsSQL Inteiros(std::initializer_list<std::pair<const char*, qint64>> valores) {
  ParamsSQL p;
  for (const auto& [nome, valor] : valores)
    p.append({QString::fromLatin1(nome), db::BoundValue{valor, db::FieldType::Integer}});
  return p;
}

}  // namespace dadosimpostos

using dadosimpostos::Inteiros;

TdmDadosImpostos::TdmDadosImpostos(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmDadosImpostos"));
  // A 0 in CODIMP or CODINC switches that filter off, which is how AbreImpostosNota loads all
  // taxes of a note.
  queImpostos = NovaConsultaComercial(
      this, dm, "queImpostos",
      {QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, PAUTA, ALIQUOTA, ALIQUOTANORMAL,"),
       QStringLiteral("VALOR, VLRREPRED, VLRCRED, IVA, PERCREDBASE, TIPO, CST, RETEMFIN, PERCVLR, COMIVA,"),
       QStringLiteral("CODTRIBMUNISS, TIPODEDISS, CODLST, DHALTER, CODUSU, DIGITADO"), QStringLiteral("FROM TGFDIN"),
       QStringLiteral("WHERE NUNOTA = :NUNOTA"),
       QStringLiteral("AND (CAST(:CODIMP AS INTEGER) = 0 OR CODIMP = CAST(:CODIMP AS INTEGER))"),
       QStringLiteral("AND (CAST(:CODINC AS INTEGER) = 0 OR CODINC = CAST(:CODINC AS INTEGER))"),
       QStringLiteral("ORDER BY CODIMP, SEQUENCIA, CODINC")});
  // With cached updates, Post only records the change in memory; the table is written by
  // ApplyUpdates in AplicaAlteracoes.
  queImpostos->RequestLive = true;
  queImpostos->SetCachedUpdates(true);
  queTOP = NovaConsultaComercial(this, dm, "queTOP",
                                 {QStringLiteral("SELECT TIPOIMPKIT, DIGINFIMPORTA, ATUALLIVFIS FROM TGFTOP"),
                                  QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")});
  codObsGarantido_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("CODOBSGARANTIDO")));
  // The first instance becomes the shared one, and further instances don't replace it.
  if (!dmDadosImpostos::InstanciaDadosImpostos()) dmDadosImpostos::InstanciaDadosImpostos() = this;
}

TdmDadosImpostos::~TdmDadosImpostos() {
  // Only the registered instance clears the entry, so destroying another one leaves the shared
  // instance in place.
  if (dmDadosImpostos::InstanciaDadosImpostos() == this) dmDadosImpostos::InstanciaDadosImpostos() = nullptr;
}

TdmDadosImpostos& TdmDadosImpostos::Instancia() {
  // The result of new is not stored here because the constructor registers the object itself.
  // DmTSI() is its parent and destroys it.
  if (!dmDadosImpostos::InstanciaDadosImpostos()) new TdmDadosImpostos(DmTSI(), &DmTSI());
  return *dmDadosImpostos::InstanciaDadosImpostos();
}

QString TdmDadosImpostos::NomeImposto(int tipoImposto) {
  if (!dmDadosImpostos::TipoValido(tipoImposto))
    throw Exception(QStringLiteral("Erro na busca do nome do Imposto: tipo do imposto inválido."));
  return QString::fromLatin1(dmDadosImpostos::kNomes[tipoImposto]);
}

int TdmDadosImpostos::CodImp(int tipoImposto) {
  if (!dmDadosImpostos::TipoValido(tipoImposto))
    throw Exception(QStringLiteral("Erro na busca do código do Imposto: tipo do imposto inválido."));
  // Codes start at 1 where types start at 0: ICMS is type 0 and code 1, CSSL type 8 and code 9.
  return tipoImposto + 1;
}

// An incidence passes the same 0 to 8 check as a tax type, but its code is the number itself,
// without the added 1.
int TdmDadosImpostos::CodInc(int tipoIncidencia) {
  if (!dmDadosImpostos::TipoValido(tipoIncidencia)) throw Exception(QStringLiteral("tipo incidência inválido."));
  return tipoIncidencia;
}

QPair<QString, QString> TdmDadosImpostos::CamposImpostoCabecalho(int tipoImposto) {
  if (!dmDadosImpostos::TipoValido(tipoImposto)) throw Exception(QStringLiteral("Tipo de imposto inválido."));
  return {QString::fromLatin1(dmDadosImpostos::kCamposBase[tipoImposto]), QString::fromLatin1(dmDadosImpostos::kCamposValor[tipoImposto])};
}

void TdmDadosImpostos::AbreImpostosNota(const TDadosImposto& d) {
  // The open rows are reused with their pending edits, so several taxes of one note can be saved
  // before a single apply.
  if (queImpostos->Active() && nuNotaCache_ == d.Nunota) return;
  // Loading another note closes the query, which would lose the unsaved rows without notice; hence
  // the exception.
  if (queImpostos->Active() && queImpostos->UpdatesPending())
    throw Exception(QStringLiteral("Existem alterações de impostos pendentes de outra nota."));
  CarregaCache(d.Nunota, 0, 0);
}

void TdmDadosImpostos::CarregaCache(int nuNota, int codImp, int codInc) {
  queImpostos->Close();
  queImpostos->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queImpostos->ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
  queImpostos->ParamByName(QStringLiteral("CODINC")).SetAsInteger(codInc);
  queImpostos->Open();
  nuNotaCache_ = nuNota;
  // Makes the next appended row fetch the server time again instead of using that of the rows
  // loaded before.
  dhAlter_ = 0;
}

// Leaves the query on the row it finds; GravaImposto edits that current row, so nothing may move
// the cursor in between.
bool TdmDadosImpostos::LocalizaImposto(const TDadosImposto& d) {
  return queImpostos->Locate(QStringLiteral("CODIMP;SEQUENCIA;CODINC"),
                             {CodImp(d.TipoImposto), d.Sequencia, CodInc(d.TipoIncidencia)});
}

// Adds or updates one tax row. With apliqueAgora the change is written at once, but only if the
// item is already in TGFITE; otherwise it stays pending until AplicaAlteracoes is called.
void TdmDadosImpostos::GravaImposto(const TDadosImposto& d, bool apliqueAgora, bool mantemAliquotaNormal) {
  // Both codes are checked before anything is read or written.
  const int codImp = CodImp(d.TipoImposto);
  const int codInc = CodInc(d.TipoIncidencia);
  AbreImpostosNota(d);
  db::Query& q = *queImpostos;
  auto c = [&q](const char* nome) -> db::Field& { return q.FieldByName(QString::fromLatin1(nome)); };
  if (q.IsEmpty() || !LocalizaImposto(d)) {
    // The time is read once for each load, so the rows appended to it share one DHALTER.
    if (dhAlter_ == 0) dhAlter_ = dm_.DataHoraServidor();
    q.Append();
    c("NUNOTA").SetAsInteger(nuNotaCache_);
    c("SEQUENCIA").SetAsInteger(d.Sequencia);
    c("CODIMP").SetAsInteger(codImp);
    c("CODINC").SetAsInteger(codInc);
    c("DHALTER").SetAsDateTime(dhAlter_);
    c("BASE").SetAsFloat(d.Base());
    c("BASERED").SetAsFloat(d.BaseRed());
    c("VLRREPRED").SetAsFloat(d.VlrRepRed());
    c("PAUTA").SetAsFloat(d.Pauta());
    c("ALIQUOTA").SetAsFloat(d.Aliquota());
    c("VALOR").SetAsFloat(d.Valor());
    c("VLRCRED").SetAsFloat(d.VlrCred());
    c("IVA").SetAsFloat(d.IVA);
    c("PERCREDBASE").SetAsFloat(d.PercRedBase());
    c("ALIQUOTANORMAL").SetAsFloat(0);
  } else {
    // A row the user typed stays as typed, and nothing is applied.
    if (c("DIGITADO").AsString() == QLatin1String("S")) return;
    q.Edit();
    // These four amounts tolerate differences beyond the ninth decimal; the five after them are
    // compared exactly.
    dmDadosImpostos::PoeValorImposto(c("BASE"), d.Base());
    dmDadosImpostos::PoeValorImposto(c("BASERED"), d.BaseRed());
    dmDadosImpostos::PoeValorImposto(c("ALIQUOTA"), d.Aliquota());
    dmDadosImpostos::PoeValorImposto(c("VALOR"), d.Valor());
    dmDadosImpostos::PoeValor(c("VLRREPRED"), d.VlrRepRed());
    dmDadosImpostos::PoeValor(c("PAUTA"), d.Pauta());
    dmDadosImpostos::PoeValor(c("VLRCRED"), d.VlrCred());
    dmDadosImpostos::PoeValor(c("IVA"), d.IVA);
    dmDadosImpostos::PoeValor(c("PERCREDBASE"), d.PercRedBase());
  }
  dmDadosImpostos::Poe(c("TIPO"), d.Tipo);
  dmDadosImpostos::Poe(c("CST"), d.CST);
  dmDadosImpostos::Poe(c("RETEMFIN"), d.RetemFin);
  dmDadosImpostos::Poe(c("PERCVLR"), d.PercVlr);
  // Anything other than "S", an empty text included, is stored as "N".
  dmDadosImpostos::Poe(c("COMIVA"), d.ComIVA == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N"));
  dmDadosImpostos::Poe(c("CODTRIBMUNISS"), dmDadosImpostos::TextoOuNulo(d.CodTribMunISS));
  dmDadosImpostos::Poe(c("TIPODEDISS"), dmDadosImpostos::TextoOuNulo(d.TipoDedISS));
  // -1 stands for no code and is stored as null.
  dmDadosImpostos::Poe(c("CODLST"), d.CodLST == -1 ? QVariant() : QVariant(d.CodLST));
  if (mantemAliquotaNormal) {
    // Read back from the row after the assignments above, so it sees the new figures. Only ICMS
    // with both a rate and a value keeps a reference: 18 with a value of 36 gives 18, while 18
    // with a value of 0 gives 0.
    const double aliquota = c("ALIQUOTA").AsFloat();
    const double referencia = d.TipoImposto == 0 && aliquota != 0 && c("VALOR").AsFloat() != 0 ? aliquota : 0;
    dmDadosImpostos::PoeValorImposto(c("ALIQUOTANORMAL"), referencia);
  }
  dmDadosImpostos::Poe(c("CODUSU"), dm_.CodUsuLogado);
  // Marks the row as calculated, which allows later calculations to overwrite it and the deletions
  // below to remove it.
  dmDadosImpostos::Poe(c("DIGITADO"), QStringLiteral("N"));
  q.Post();
  if (apliqueAgora && ItemExiste(d)) AplicaAlteracoes();
}

// Writes what is pending and closes the query in any case, so the next use reads the table again.
void TdmDadosImpostos::AplicaAlteracoes() {
  db::Query& q = *queImpostos;
  if (q.Active() && (q.UpdatesPending() || q.Modified())) {
    try {
      dm_.dba.InOwnTransaction([&] { q.ApplyUpdates(); });
    } catch (const std::exception& e) {
      const QString msg = MensagemDe(e);
      // The pending rows are dropped before the error goes on; left in place, they would make
      // AbreImpostosNota refuse the next note.
      CancelaAlteracoes();
      throw Exception(QStringLiteral("Erro de gravação na tabela de Impostos - TGFDIN.\n") + msg);
    }
    q.CommitUpdates();
  }
  q.Close();
}

void TdmDadosImpostos::CancelaAlteracoes() {
  if (queImpostos->Active()) {
    // The row being edited is given up first, then the changes already posted to the cache.
    queImpostos->Cancel();
    queImpostos->CancelUpdates();
  }
  queImpostos->Close();
}

// Removes one tax and incidence from all items of the note. A null DIGITADO counts as not typed,
// so those rows go too.
void TdmDadosImpostos::ExcluiImpostoNota(const TDadosImposto& d) {
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP AND CODINC = :CODINC "
                                 "AND COALESCE(DIGITADO, 'N') <> 'S'"),
                  Inteiros({{"NUNOTA", d.Nunota}, {"CODIMP", CodImp(d.TipoImposto)}, {"CODINC", CodInc(d.TipoIncidencia)}}));
  // The cached rows may no longer exist in the table, so the query is closed and read again on
  // next use.
  queImpostos->Close();
}

void TdmDadosImpostos::ExcluiImpostoItem(const TDadosImposto& d) {
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                 "AND CODIMP = :CODIMP AND CODINC = :CODINC AND COALESCE(DIGITADO, 'N') <> 'S'"),
                  Inteiros({{"NUNOTA", d.Nunota},
                            {"SEQUENCIA", d.Sequencia},
                            {"CODIMP", CodImp(d.TipoImposto)},
                            {"CODINC", CodInc(d.TipoIncidencia)}}));
}

bool TdmDadosImpostos::ItemExiste(const TDadosImposto& d) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                          Inteiros({{"NUNOTA", d.Nunota}, {"SEQUENCIA", d.Sequencia}}))
             .toLongLong() > 0;
}

// Code and DHALTER together identify a TOP version, so both must match for the open query to be
// reused. A version that doesn't exist leaves queTOP open but empty.
void TdmDadosImpostos::AbreTOP(int codTipOper, TDateTime dhAlter) {
  if (queTOP->Active() && topAberta_ == codTipOper && dhTopAberta_ == dhAlter) return;
  queTOP->Close();
  queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
  queTOP->Open();
  topAberta_ = codTipOper;
  dhTopAberta_ = dhAlter;
}
