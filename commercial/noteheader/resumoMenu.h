#pragma once
// The header's pop-up menu: its entries in display order with their keys,
// and the rule that enables and shows them each time the menu opens, as a
// function of the note's state alone (no widget, no database).
#include <QChar>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

// One entry as designed. The key is the designed caption (the creation may
// change what the entry reads); a "-" caption is a separator; Submenu names
// the submenu the entry sits in ("" for the menu itself).
struct TItemMenuResumo {
  const char* Caption;
  const char* Atalho;   // QKeySequence text; "" none
  const char* Submenu;  // "Atalhos", "Outras Opções" or ""
  bool Oculto;          // hidden as designed
  bool Desligado;       // disabled as designed
};
// The menu's entries after the base sub-form's own, in order.
const TItemMenuResumo* ItensMenuResumo(int& quantos);
// The submenus' captions.
inline const char* const kSubmenuAtalhos = "Atalhos";
inline const char* const kSubmenuOutros = "Outras Opções";

// What the rule reads of the note when the menu opens.
struct TEstadoMenuResumo {
  QChar TipMov = QLatin1Char(' ');
  bool Aberto = false;      // the header is open and holds a row
  bool Editando = false;    // edit or insert
  bool Inserindo = false;   // insert
  QString StatusNota, StatusNFe, StatusNFSe, Pendente, TipFrete, AgrupBol;
  qint64 NuNota = 0, NumNota = 0, CodTipOper = 0, CodProj = 0, CodSite = 0, CodParcTransp = 0;
  double VlrDescTot = 0, VlrJuro = 0, VlrOutros = 0, VlrFrete = 0, PercDesc = 0;
  // The TOP.
  qint64 TopCodRemEdi = 0;
  QString TopPodePesagem, TopComplemento, TopExigeLaudo, TopImpNaoConf;
  bool TopAberto = false;
  // The note's items: any (for "Multiplicar..."), and whether it counts as
  // a note without items for printing (inserting, both tabs empty and no
  // stored goods item).
  bool TemItens = false, SemItensParaImprimir = false;
  bool BotaoFinanceiroHabilitado = false;
  // Options and lists read at creation.
  bool DistJuro = false, DescPro = false, UtilizaLocal = false, ImpNfCentral = true;
  QString TopsNfTransp, TopsNfsDevolArm, TopImpurezas, TopCompraTransf;
  // Looked up for the rule: a transfer note with this note as origin; items
  // to transfer between companies.
  bool TemTransferenciaOrigem = false, TemItensTransfEmpresas = false;
  // The active item tab: 0 another, 1 products, 2 services; its caption and
  // whether its sub-form lets the current item be changed.
  int AbaItens = 0;
  QString CaptionAba;
  bool PodeAlterarItem = false;
  // Entries whose rule depends on being visible.
  bool LaudoVisivel = true, TransfAutVisivel = true;
};

// What the rule sets on one entry (unset: left as it was).
struct TRegraEntradaResumo {
  std::optional<bool> Habilitado, Visivel;
  QString Caption;  // empty: unchanged
};
// The rule, keyed by designed caption ("Financeiro" is the shortcut entry
// of the financial panel).
QMap<QString, TRegraEntradaResumo> RegrasMenuResumo(const TEstadoMenuResumo& e);

// Whether `codigo` is one of the whole codes of a comma list.
bool CodigoEmListaResumo(const QString& lista, qint64 codigo);

// The grouped boletos of a note's titles (bank number, internal account),
// ordered by bank number: one per run of equal bank numbers.
QList<QPair<QString, int>> BoletosAgrupadosResumo(const QList<QPair<QString, int>>& titulos);
