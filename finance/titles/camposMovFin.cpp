/*
 * Plain functions translate between the stored column values and the texts shown or typed, and
 * AplicaRegrasCampos hangs them on the dataset's fields as OnGetText and OnSetText handlers. The
 * guard for advances and loans is bound last because it wraps the OnSetText a column already has.
 * Several handlers keep the dataset's address, so they must not be called once that dataset is
 * gone.
 */
#include "finance/titles/camposMovFin.h"

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "finance/listasPesquisa.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/num/Decimal.h"

namespace camposMovFin {

// The cheque markings, letter and text.
const QList<QPair<QString, QString>>& MarcacoesCheque() {
  static const QList<QPair<QString, QString>> m = {
      {QStringLiteral("A"), QStringLiteral("Nominal ao fornecedor")},
      {QStringLiteral("B"), QStringLiteral("Agrupar nominal ao fornecedor")},
      {QStringLiteral("C"), QStringLiteral("Nominal ao bco de pagto")},
      {QStringLiteral("D"), QStringLiteral("Agrupar nominal ao bco de pagto")},
      {QStringLiteral("E"), QStringLiteral("Não nominal")},
      {QStringLiteral("F"), QStringLiteral("Agrupar não nominal")},
      {QStringLiteral("G"), QStringLiteral("Nominal ao histórico")},
      {QStringLiteral("H"), QStringLiteral("Agrupar nominal ao histórico")},
      {QStringLiteral("I"), QStringLiteral("Sem emitir cheque")},
      {QStringLiteral("J"), QStringLiteral("Nominal à empresa")},
      {QStringLiteral("K"), QStringLiteral("Agrupar nominal à empresa")}};
  return m;
}

QString TextoTipMarcCheq(const QString& valor, qint64 recDesp) {
  const QString letra = valor.trimmed();
  // The empty marking depends on the title: with recDesp -1 it reads "Nominal ao fornecedor", with
  // 0 or 1 "Sem emitir cheque".
  if (letra.isEmpty()) return recDesp == -1 ? QStringLiteral("Nominal ao fornecedor") : QStringLiteral("Sem emitir cheque");
  for (const auto& [l, t] : MarcacoesCheque())
    if (l == letra) return t;
  return QString();
}

std::optional<QString> LetraTipMarcCheq(const QString& texto) {
  // The comparison is exact in case, accents and spaces: "nominal ao fornecedor" finds no letter.
  for (const auto& [l, t] : MarcacoesCheque())
    if (t == texto) return l;
  return std::nullopt;
}

QString TextoOrigem(const QString& valor) {
  // Trimmed for the comparison alone; a value not recognised goes back untouched, spaces included.
  const QString v = valor.trimmed();
  if (v == QLatin1String("E")) return QStringLiteral("Estoque");
  if (v == QLatin1String("F")) return QStringLiteral("Financeiro");
  if (v == QLatin1String("P")) return QStringLiteral("Pessoal");
  return valor;
}

QString TextoCgcCpf(const QString& valor, const QString& tipPessoa) {
  if (valor.trimmed().isEmpty()) return QString();
  // Any tipPessoa but "F" takes the CNPJ mask, also the empty one passed when the dataset has no
  // TIPPESSOA.
  return FormataTextoMascara(tipPessoa.trimmed() == QLatin1String("F") ? QStringLiteral("999.999.999-99;0")
                                                                        : QStringLiteral("99.999.999\\/9999-99;0"),
                             valor.trimmed());
}

QString DigitosCgcCpf(const QString& texto) {
  QString d;
  // "12.345.678/0001-95" becomes "12345678000195".
  for (const QChar c : texto)
    if (c.isDigit()) d += c;
  return d;
}

std::optional<double> CotacaoDigitada(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return 0.0;
  // The caller has to tell an empty text, which is 0, from an unreadable one, which is no value.
  // With a decimal comma, "5,123456" gives 5.12346.
  const std::optional<num::Decimal> v = num::Decimal::DeTextoRegional(t);
  if (!v) return std::nullopt;
  return v->Arredonda(5).Valor();
}

void AplicaRegrasCampos(db::DataSet& titulo, std::function<bool()> adiantamento) {
  db::DataSet* ds = &titulo;
  if (db::Field* f = titulo.FindField(QStringLiteral("TIPMARCCHEQ"))) {
    f->OnGetText = [ds](const db::Field& c, QString& t, bool) {
      // RECDESP is looked up at each display, so the text follows the current record; without that
      // column 0 is used, which reads as not payable.
      const db::Field* rd = ds->FindField(QStringLiteral("RECDESP"));
      t = TextoTipMarcCheq(c.AsString(), rd ? rd->AsInteger() : 0);
    };
    f->OnSetText = [](db::Field& c, const QString& t) {
      // A text outside the list leaves the stored letter as it was, without an error.
      if (const auto letra = LetraTipMarcCheq(t)) c.SetAsString(*letra);
    };
  }
  if (db::Field* f = titulo.FindField(QStringLiteral("ORIGEM")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoOrigem(c.AsString()); };
  if (db::Field* f = titulo.FindField(QStringLiteral("CGC_CPF"))) {
    f->OnGetText = [ds](const db::Field& c, QString& t, bool) {
      const db::Field* tp = ds->FindField(QStringLiteral("TIPPESSOA"));
      t = TextoCgcCpf(c.AsString(), tp ? tp->AsString() : QString());
    };
    f->OnSetText = [](db::Field& c, const QString& t) { c.SetAsString(DigitosCgcCpf(t)); };
  }
  for (const char* nome : {"VLRMOEDA", "VLRMOEDABAIXA"})
    if (db::Field* f = titulo.FindField(QLatin1String(nome)))
      f->OnSetText = [](db::Field& c, const QString& t) {
        // This tests whether there is a value, not whether it is zero, so an emptied quote is
        // stored as 0.
        if (const auto v = CotacaoDigitada(t)) c.SetValue(*v);
        else c.SetAsString(t);  // the field's own conversion refuses it
      };
  if (db::Field* f = titulo.FindField(QStringLiteral("PDD")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
  for (const char* nome : {"CODCENCUS", "CODNAT", "CODPROJ"})
    if (db::Field* f = titulo.FindField(QLatin1String(nome))) MascaraHierarquica(*f, DmTSI(), QLatin1String(nome));
  // Columns an advance or loan keeps as they are.
  const QList<QPair<const char*, const char*>> guardadas = {
      {"CODCENCUS", "Centro de Resultado"}, {"CODNAT", "Natureza"},           {"CODPROJ", "Projeto"},
      {"CODTIPOPER", "Tipo de Operação"},   {"DESDOBDUPL", "Desdob.Duplicata"}, {"CODVEICULO", "Veículo"},
      {"NUMDUPL", "Número Duplicata"},      {"CODPARC", "Parceiro"},           {"PROVISAO", "Provisão"},
      {"VLRDESDOB", "Valor do Desdobramento"}, {"PDD", "PDD"}};
  for (const auto& [nome, rotulo] : guardadas) {
    db::Field* f = titulo.FindField(QLatin1String(nome));
    if (!f) continue;
    // Taken before the field gets its new handler, so that the conversion bound above, such as
    // that of PDD or a hierarchical code, where there is one, still runs after the guard. Binding
    // the guard first would let the later assignments replace it.
    auto anterior = f->OnSetText;
    const QString texto = QString::fromUtf8(rotulo);
    f->OnSetText = [anterior, adiantamento, texto](db::Field& c, const QString& t) {
      // Asked at each typed text and not when binding, so the answer can change from one title to
      // the next. An empty function means no restriction.
      if (adiantamento && adiantamento())
        throw Exception(QStringLiteral("Não pode alterar %1 de Adiantamento/Empréstimo.").arg(texto));
      if (anterior) anterior(c, t);
      else c.SetAsString(t);
    };
  }
}

}  // namespace camposMovFin
