#pragma once
// The item grid's pop-up menu: its entries in display order with their
// keys, and the rule that enables and shows them each time the menu opens,
// as a function of the item's state alone (no widget, no database).
#include <QChar>
#include <QMap>
#include <QString>

#include "commercial/noteheader/resumoMenu.h"

// One entry as designed (the key is its caption; "-" a separator).
struct TItemMenuItens {
  const char* Caption;
  const char* Atalho;   // QKeySequence text; "" none
  const char* Submenu;  // "" for the menu itself
  bool Oculto;          // hidden as designed
  bool Desligado;       // disabled as designed
  bool Marcavel;        // carries a tick
};
const TItemMenuItens* ItensMenuItens(int& quantos);

// What the opening rule reads of the current item, its TOP and the tab.
struct TEstadoMenuItens {
  QChar TipMov = QLatin1Char(' ');
  bool OnLine = true, AbaProdutos = true, ListaVazia = true, PodeAlterarItem = false, PodeAlterar = true;
  bool TemProduto = false;
  QString Kind;         // the product's stock-control kind
  QString UsoProd;      // the item's product use
  QString UsoEmpresa;   // the product's use for the header's company
  QString Pendente;     // the item's PENDENTE
  bool MPPrecoItem = false, MPPrecoPe = false;
  bool LoteInfo = false, LoteDtVal = false;  // the lot parameters the set-up applied
  bool CarrinhoComItens = false, TemDimensoes = false;
  bool EstoqueCortando = false;
  // The TOP.
  QString AtualEst, AtualBem, AdiarAtualEst, BuscMpTerc, DigInfImporta, PesaItem, LaudoItem, ProvisEntrega,
      EmiteLaudoLote;
  qint64 AtualEstMP = 0;
  bool TopNaListaLaudos = false;  // the TOP is one of the lab-report TOPs
  // Product, partner and company marks.
  QString UtilOrdCorteProduto, UtilOrdCorteEmpresa, ExigeLaudoParceiro, ImpLaudoLote;
  // "Data Vigor: " and the date shown after it.
  QString DataVigor;
  // Entries whose rule depends on being visible.
  QMap<QString, bool> Visiveis;
};

// The opening rule, keyed by designed caption.
QMap<QString, TRegraEntradaResumo> RegrasMenuItens(const TEstadoMenuItens& e);
