// The header's freight fields wired to their texts and handlers, and the
// freight commands, which the window's transport (TResumoTransporte) runs.
#include <QDate>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/listas.h"
#include "base/report/funcoesRelatorio.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/resumoTransporte.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Params.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

// ---- field texts ----------------------------------------------------------------------------

QString TfrmResumo::TextoTipoFrete(const QString& tipFrete) { return TResumoTransporte::TextoTipoFrete(tipFrete); }
QString TfrmResumo::CodigoTipoFrete(const QString& texto) { return TResumoTransporte::CodigoTipoFrete(texto); }
QString TfrmResumo::TextoCifFob(const QString& cifFob) { return TResumoTransporte::TextoCifFob(cifFob); }

// LigaComandosCabecalho hooks this to OnFieldsDefined and also calls it directly when the header
// is already open, so it can run several times over the same fields. Each block must therefore
// tolerate a repeated call.
void TfrmResumo::LigaCamposComandos() {
  db::DataSet& cab = *queTGFCAB;
  auto campo = [&](const char* nome) -> db::Field* {
    // A field missing from the dataset and a field already wired both give nullptr, so the
    // caller's if skips them. The second case matters for the handlers below that call the
    // previous one: wired twice, they would run their own step twice per change.
    db::Field* f = cab.FindField(QLatin1String(nome));
    if (!f || CamposLigadosComandos.contains(f)) return nullptr;
    CamposLigadosComandos.insert(f);
    return f;
  };
  if (db::Field* f = campo("TIPFRETE")) {
    // The field keeps the code and only its display is translated; OnSetText makes the opposite
    // trip, from the typed text back to the code.
    f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoTipoFrete(c.AsString()); };
    f->OnSetText = [](db::Field& c, const QString& texto) { c.SetAsString(CodigoTipoFrete(texto)); };
  }
  if (db::Field* f = campo("CIF_FOB")) {
    f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoCifFob(c.AsString()); };
    f->OnChange = [this](db::Field& c) { Transporte().CifFobMudou(c); };
  }
  // For this field and the next three, the typed text goes unparsed to a method of the header,
  // which decides what the field receives.
  if (db::Field* f = campo("VLRDESCSERV"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABVLRDESCSERVSetText(c, t); };
  if (db::Field* f = campo("FRETEPERCDESC"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABFRETEPERCDESCSetText(c, t); };
  if (db::Field* f = campo("FRETEVLRDESC"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABFRETEVLRDESCSetText(c, t); };
  if (db::Field* f = campo("VLRJURO"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABVLRJUROSetText(c, t); };
  if (db::Field* f = campo("NUNOTAPEDFRET")) {
    // The handler already on the field is copied before being replaced, and it runs first, so the
    // freight order step sees whatever it changed.
    const auto antes = f->OnChange;
    f->OnChange = [this, antes](db::Field& c) {
      if (antes) antes(c);
      Transporte().PedidoFreteEscolhido(c);
    };
  }
  // A BeforeOpen already set marks the search query as wired, so later calls leave it alone.
  if (quePesqPedFrete && !quePesqPedFrete->BeforeOpen) {
    quePesqPedFrete->BeforeOpen = [this](db::DataSet& d) { Transporte().PreparaPedidosFrete(d); };
    quePesqPedFrete->OnFieldsDefined = [](db::DataSet& d) {
      const std::pair<const char*, const char*> rotulos[] = {
          {"DTNEG", "Dt.Negociação"},  {"NUMNOTA", "Nro.Nota"},       {"CODPARC", "Parceiro"},
          {"NOMEPARC", "Nome Parceiro"}, {"CGC_CPF", "CNPJ/CPF"},     {"CODEMP", "Empresa"},
          {"STATUSNOTA", "Confirmada"}, {"CODTIPOPER", "TOP"},        {"DESCROPER", "Descrição TOP"},
          {"TIPMOV", "Tipo de Movimento"}, {"NUNOTA", "Nro.Único"}};
      for (const auto& [nome, rotulo] : rotulos)
        if (db::Field* f = d.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
      // Hidden from the user but still needed in the row: the CGC_CPF display below reads it.
      if (db::Field* f = d.FindField(QStringLiteral("TIPPESSOA"))) f->Visible = false;
      if (db::Field* f = d.FindField(QStringLiteral("TIPMOV")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoTipMov(c); };
      if (db::Field* f = d.FindField(QStringLiteral("STATUSNOTA")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) {
          // Only L, after trimming, shows as Sim; an empty status or another letter shows as Não.
          t = c.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não");
        };
      if (db::Field* f = d.FindField(QStringLiteral("CGC_CPF")))
        f->OnGetText = [&d](const db::Field& c, QString& t, bool) {
          // Looked up at display time, so the mask follows the person type of the dataset's
          // current row; without that field the mask gets an empty type.
          db::Field* pessoa = d.FindField(QStringLiteral("TIPPESSOA"));
          t = MascaraCgcCpf(c.AsString(), pessoa ? pessoa->AsString() : QString());
        };
    };
  }
  if (db::Field* f = campo("CODMOEDA")) {
    const auto antes = f->OnChange;
    f->OnChange = [this, antes](db::Field& c) {
      if (antes) antes(c);
      CampoCabChanged(&c);
    };
  }
}

// ---- the transport's commands ----------------------------------------------------------------

void TfrmResumo::popFinanceiroFreteClick(QObject* sender) { Transporte().FinanceiroFrete(sender); }
// The menu passes 1 for the value by formula and 2 for the manual value.
void TfrmResumo::popCalcularFreteClick(int tag) { Transporte().CalculaFrete(tag); }
void TfrmResumo::popEscolherFreteClick() { Transporte().EscolheFrete(); }
