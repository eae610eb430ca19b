#pragma once
// The queries of the state file: each run builds its register queries
// afresh from the options of that run (the entry/exit and state filters
// are conditions with bound values), so nothing of an earlier run reaches
// the next. Also the change-log lookup of historical registrations and the
// order of the type-60 lines. No widget here.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "base/conversoes.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace sintegra {

// The book rows a register reads: company, period and the window's filters.
struct TFiltroNotas {
  int Empresa = 0;
  TDateTime Inicio = 0, Fim = 0;  // days, both inclusive
  bool Entradas = true, Saidas = true;
  QString UF;  // " TODAS" or a state
  bool ModoROI = false;
};

// How the items of a note are chosen for register 54.
struct TSelecaoItens {
  bool SemServicos = false;   // service items left out
  bool TemKit = false;        // the note has kit components
  bool GerarProdPai = true;   // kit heads written
  bool Componentes = false;   // component items (USOPROD "D") taken
  bool Juros = false;         // item interest read (big-load discount)
  // Tinted paints in use: the tinted formulas are left out and their
  // components carry the tinted item's taxes.
  bool Tintas = false;
};

// A type-60 line held for sorting.
struct TRegistro60 {
  QString Texto;
};

class TdmSintegra {
 public:
  // Reads the parameters the queries depend on. TOPSCONSUMO and
  // CODIMPRETREG54 must be comma lists of whole numbers; anything else is
  // refused with a message naming the parameter.
  explicit TdmSintegra(TDmTSI& dm);

  // Final-consumer partners (PARCF2 rows above zero).
  const QList<qint64>& ParceirosF2() const { return parcF2_; }
  const QList<int>& TopsConsumo() const { return topsConsumo_; }
  // Empty: no retained taxes in the item registers.
  const QList<int>& ImpostosRetidos() const { return impRetidos_; }
  bool SemImpostosRetidos() const { return impRetidos_.isEmpty(); }
  int ObsGarantido() const { return obsGarantido_; }

  // The condition of the entry/exit and state filters on LIV with its binds.
  static QString FiltroNotas(const TFiltroNotas& f, conv::Binds& b);

  QVariantMap Reg10(int empresa);
  QVariantMap Reg11(int empresa);
  QList<QVariantMap> Reg50(const TFiltroNotas& f, int topAcompanhamento);
  QList<QVariantMap> Reg51(const TFiltroNotas& f);
  // Returns of the period tied to the rows of their origin notes.
  QList<QVariantMap> Reg52(const TFiltroNotas& f);
  QList<QVariantMap> Reg53(const TFiltroNotas& f);
  QList<QVariantMap> Reg55(const TFiltroNotas& f, int tipoTitulo);
  QVariantMap TSIEMP(int empresa);
  QVariantMap TGFPAR(qint64 parceiro);
  // The company's registration in a state (empty when there is none).
  QString InscricaoUF(int empresa, const QString& uf, bool* existe = nullptr);
  // The rows of the change log of a table's key, up to the end of `fim`'s
  // day and from `inicio`'s day, for one field (empty: all fields), ordered
  // by field and time.
  QList<QVariantMap> AbreAlteracoes(const QString& tabela, const QString& chave, TDateTime fim, TDateTime inicio,
                                    const QString& campo);
  // ---- Item, coupon, transport, inventory and export registers ----
  // The company's options (TGFEMP) and whether its partner is a carrier.
  QVariantMap FlagsEmpresa(int empresa);
  // The book rows of register 54, grouped per note, CFOP, rate and code.
  QList<QVariantMap> Reg54(const TFiltroNotas& f, bool pe);
  // A note's header with its operation type's columns.
  QVariantMap CabecalhoNota(qint64 nuNota);
  // The headers of up to 900 notes in one statement, by note (a note not
  // found: an empty map), each as CabecalhoNota reads it.
  QHash<qint64, QVariantMap> CabecalhosNotas(const QList<qint64>& notas);
  // Whether the note has kit component items.
  bool NotaTemComponentes(qint64 nuNota);
  // The note's items for register 54, in SEQUENCIA order.
  QList<QVariantMap> ItensNota(qint64 nuNota, const QString& entSai, const TSelecaoItens& s);
  // The items of up to 900 notes of the same side and choice in one
  // statement, by note (a note without items: an empty list), each list as
  // ItensNota reads it.
  QHash<qint64, QList<QVariantMap>> ItensNotas(const QList<qint64>& notas, const QString& entSai,
                                               const TSelecaoItens& s);
  // The tinted paints' components of a note with the tinted items' taxes.
  void AjustaTintas(qint64 nuNota, QList<QVariantMap>& itens);
  // The book row of one item (empty when none).
  QVariantMap LivroItem(qint64 nuNota, int sequencia);
  // The rounded sums of the tax-detail rows of a note (sequence 0: the
  // whole note) for one tax and incidence.
  QVariantMap AbreImpostosItem(qint64 nuNota, int sequencia, bool digInfImporta, int codInc, int codImp);
  // The retained taxes of an item (codes of CODIMPRETREG54) when the
  // note's partner has a SUFRAMA code.
  num::Decimal RetidosItem(qint64 nuNota, int sequencia);
  // The Z reductions of the period, one row per reduction and class.
  QList<QVariantMap> Reg60(int empresa, TDateTime inicio, TDateTime fim);
  QList<QVariantMap> Reg61(const TFiltroNotas& f);
  QList<QVariantMap> Reg61R(const TFiltroNotas& f);
  QList<QVariantMap> Reg70(const TFiltroNotas& f, bool pe);
  QList<QVariantMap> Reg71(const TFiltroNotas& f);
  // The inventory counts of the date (zero counts too when asked).
  QList<QVariantMap> Reg74(int empresa, TDateTime contagem, bool zeros);
  // The cost row of a product that applies at a date (empty when none).
  QVariantMap Custo(int empresa, qint64 codProd, const QString& controle, int codLocal, TDateTime data);
  // The latest production note up to the date of a product and control,
  // with the raw materials linked to its item.
  QList<QVariantMap> MateriasPrimas(int empresa, qint64 codProd, const QString& controle, TDateTime data);
  // The product's columns for registers 74 and 75.
  QVariantMap Produto(int empresa, qint64 codProd);
  QVariantMap IPI(int codIpi);
  // The ROI file's products: those of the period's exit and return notes,
  // one row per product, item CFOP and ICMS class ("I" a transfer between
  // companies or a partner of class "I", else "A"), without the CFOPs of
  // CFOPNAOROI, the consumption operations and (semServicos) services.
  QList<QVariantMap> Reg75ROI(const TFiltroNotas& f, bool semServicos);
  QList<QVariantMap> Reg85(int empresa, TDateTime inicio, TDateTime fim);
  // The entry items of a product under tax substitution booked before
  // `antes` (newest first): quantity, ST and own ICMS of each item, with
  // the book row of the item's sequence when the company keeps one book
  // row per item (porItem), else the note's first book row.
  QList<QVariantMap> EntradasST88(int empresa, qint64 codProd, TDateTime antes, bool porItem);
  // Replaces the rows of the ST restitution table by those given (CODPROD,
  // QTD, VLRST, TOTALICMS) in one transaction of its own; the table is
  // locked so that two runs never mix their rows.
  void GravaCB001(const QList<QVariantMap>& linhas);
  // The entry notes of the period with retained ST (restitution: every
  // entry note that is not a return), one row per note and CFOP group.
  QList<QVariantMap> NotasST88(const TFiltroNotas& f, bool restituicao);
  // The items of a product in the confirmed ST collection notes of an
  // operation type (no stock movement), oldest first.
  QList<QVariantMap> NotasRecolhimentoST(int empresa, qint64 codProd, int top);
  // The products of the period's entries with retained ST that the
  // inventory count of the date does not hold (semServicos: service items
  // left out).
  QList<qint64> ProdutosSTSemInventario(const TFiltroNotas& f, TDateTime contagem, bool zeros, bool semServicos);
  // How many goods-note rows of one direction ("E"/"S") the period has
  // from or to the chosen state (coupon rows and CFOP 5929/6929 aside).
  int ContaMovimento88(const TFiltroNotas& f, const QString& entSai);
  // The entry rows of the period of the given models grouped per note,
  // CFOP and (comAliquota) rate; only CFOP 1603 with `restituicao`.
  QList<QVariantMap> EntradasSP88(const TFiltroNotas& f, const QList<int>& modelos, bool comAliquota,
                                  bool restituicao);
  // A note's book rows of a CFOP and rate summed by benefit: "1" for the
  // items whose product or product group is of one of the ICMS groups.
  QList<QVariantMap> BeneficiosSP88(qint64 nuNota, qint64 cfop, double aliquota, const QList<int>& grupos);
  // The internal ICMS rate of a state (0 when none).
  num::Decimal AliquotaInterna(const QString& uf);
  // Whether the partner has a profile of a micro company.
  bool MicroEmpresa(qint64 codParc);
  QString CifFob(qint64 nuNota);
  // The company's accountant (TGFEMP).
  QVariantMap Contador(int empresa);
  QList<QVariantMap> Reg86(int empresa, TDateTime inicio, TDateTime fim);
  // ---- The Pernambuco and Paraíba records ----
  // The book rows of the period with a CFOP of the range summed per CFOP
  // and direction, apart for a foreign partner (EXTERIOR 'S': an entry from
  // or an exit to "EX"), in CFOP order; ST columns are zero.
  QList<QVariantMap> TotCFO(int empresa, TDateTime inicio, TDateTime fim, int cfoIni, int cfoFim);
  // The entries of CFOP 2000 to 2999 from RS, SC, PR, SP, RJ and MG summed.
  QVariantMap TotEntSudeste(int empresa, TDateTime inicio, TDateTime fim);
  // The ICMS adjustments of the period of kinds 2, 3, 6, 7, 9 and 12, in
  // reference date and key order.
  QList<QVariantMap> AjustesICMS(int empresa, TDateTime inicio, TDateTime fim);
  // The sum of an adjustment's note rows.
  num::Decimal SomaAjusteNotas(qint64 nuAja);
  // The GIM receipt of the company for a month's first day (empty: none).
  QVariantMap GIM(int empresa, TDateTime mes);

  // -1, 0 or 1: 60M, 60A, 60D, 60I, 60R; equal kinds by the text.
  static int ComparaRegistro60(const TRegistro60& a, const TRegistro60& b);

 private:
  // " AND <coluna> NOT IN (...)" over the optics products, bound; empty
  // without them.
  QString ExclusaoOticas(const QString& coluna, conv::Binds& b, const QString& prefixo) const;
  // The header query up to its WHERE, and the item query with `notas` as
  // the condition on the notes (LADO and the optics codes added to b).
  static QString SqlCabecalhoNota();
  QString SqlItensNota(const QString& notas, conv::Binds& b, const QString& entSai, const TSelecaoItens& s) const;
  TDmTSI& dm_;
  QList<qint64> parcF2_;
  QList<int> topsConsumo_, impRetidos_;
  QList<qint64> produtosOticos_;
  int obsGarantido_ = 0;
};

}  // namespace sintegra
