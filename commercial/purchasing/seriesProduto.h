#pragma once
// The serial numbers of one note item (TGFSER, or TCESER for imports): one
// row per unit, checked against the serial stock (VGFSER) of the company and
// location the item moves from or to, with the mirror row of a transfer
// (the same serial at the negated sequence and stock effect). No widgets:
// the serial dialog drives it, and so can a test or a second session.
//
// Every write runs in a transaction of its own or, inside the caller's (the
// confirmation of a note), in a savepoint; nothing here ends a transaction
// it did not begin. The stock check and the write of a serial run under the
// lock of the product's stock rows at the company checked, so two sessions
// never take the same serial out of stock.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/os/DateTime.h"

namespace db {
class Connection;
class Query;
}

namespace seriesProduto {

// The item as the caller hands it over.
struct TItemSerie {
  qint64 NuNota = 0;
  int Sequencia = 0, CodEmp = 0, CodEmpNegoc = 0, CodLocalOrig = 0, CodLocalDest = 0, CodProd = 0;
  int AtualEstoque = 0;  // the rows' stock effect: 1 in, -1 out, 0 none
  QString StatusNota, TipMov;
  double Quantidade = 0;
  bool PodeIncluir = false, PodeAlterar = false, PodeExcluir = false;
};

class TSeries {
 public:
  // `tabela` is TGFSER or TCESER; COPIARSERIES drops the location checks.
  TSeries(db::Connection& c, const QString& tabela, int codUsu, bool copiarSeries);

  // Keeps the item: the rights (all of them while the note is not
  // confirmed), the whole quantity, the locations (0 with COPIARSERIES),
  // whether it is a transfer; `agora` stamps the rows written.
  void Define(const TItemSerie& item, TDateTime agora);
  const TItemSerie& Item() const { return item_; }
  int Quantidade() const { return quantidade_; }
  bool PodeIncluir() const { return incluir_; }
  bool PodeAlterar() const { return alterar_; }
  bool PodeExcluir() const { return excluir_; }
  bool Editavel() const { return incluir_ || alterar_ || excluir_; }
  bool Transferencia() const { return transferencia_; }
  // The installation's modes for this item: serials that carry their smart
  // card (SMARTCARD required, one serial per card), and the broadcast-date
  // mode (qtdDatas not 0: the rows are dates, without the entry refusals
  // and the stock checks).
  void DefineModos(bool smartCard, int qtdDatas);
  bool SmartCard() const { return smartCard_; }

  // The statement of the serials offered for choosing: the product's
  // serials in stock (VGFSER, sum at least 1) with their smart cards, in
  // order, at the negotiating company and destination location for a
  // transfer coming in, otherwise at the company and origin location (the
  // locations as handed over, also with COPIARSERIES).
  void PreparaSeriesEstoque(db::Query& q) const;

  // The item's serials, in order, and how many there are.
  QStringList Series() const;
  int Contagem() const;

  // A new row may be started: the quantity is not complete and the rights
  // allow it (else the refusal).
  void ChecaInclusao() const;
  // A stored row cannot be changed: the refusal of a change (none in the
  // broadcast-date mode).
  void ChecaAlteracao() const;
  // Posts one serial: the insert rules, the stock check under the stock
  // lock, the smart-card rules, the row and (for a transfer) its mirror.
  void Inclui(const QString& serie, const QString& smartCard = QString(), const QDate& dtVeicula = QDate());
  // The card of a serial among the item company's entries of the product
  // (read once per company and product); empty when none.
  QString CartaoEmEstoque(const QString& serie);
  // Another serial already holds the card (any note, item or product).
  bool SmartCardEmOutraSerie(const QString& serie, const QString& smartCard) const;
  // The broadcast dates stored for the item, and the replacement of the
  // item's rows (of its stock direction) by one row per date: the count
  // checked first, then the deletion and the writes as one unit.
  QList<QDate> DatasGravadas() const;
  void GravaDatas(const QList<QDate>& datas);
  // Deletes one serial after the rights and, for a row that moved stock,
  // the check that it is still in stock where it went; with its mirror.
  void Exclui(const QString& serie);
  // Every serial of the item (not of the whole note), each checked as
  // Exclui checks it, in one transaction: all or none.
  void ExcluiTodas();
  // The serial's stock at the company (at least 1), then at the company and
  // location unless COPIARSERIES.
  void ValidaEstoqueSerie(int codEmp, int codLocal, const QString& serie) const;
  // OK: no row in entry and as many serials as the quantity.
  void ChecaOK(bool emEdicao) const;

 private:
  void ChecaExclusao() const;
  void ChecaEstoqueExclusao(const QString& serie) const;
  void TravaEstoque(int codEmp) const;
  void ApagaLinha(const QString& serie);

  db::Connection& c_;
  QString tabela_;
  int codUsu_ = 0;
  bool copiarSeries_ = false;
  TItemSerie item_;
  int locOrigPassado_ = 0, locDestPassado_ = 0;
  int quantidade_ = 0;
  bool incluir_ = false, alterar_ = false, excluir_ = false, transferencia_ = false;
  TDateTime agora_ = 0;
  bool smartCard_ = false;
  int qtdDatas_ = 0;
  QString chaveCartoes_;
  QHash<QString, QString> cartoes_;
};

// The broadcast dates offered: `quantidade` working days (`util`) from the
// negotiation date on. The search stops after 366 days with "Não há dias
// úteis suficientes.".
QList<QDate> DatasVeiculacao(const std::function<bool(const QDate&)>& util, const QDate& inicio, int quantidade);

// "Série inicial": the serials of `faltam` rows counting up from the typed
// number, each with leading zeros to the typed length ("0098" and 4: 0098,
// 0099, 0100, 0101). Refuses an empty or non-numeric start.
QStringList GeraAPartirDe(const QString& inicial, int faltam);
// An interval with constant texts: inicio + the number with leading zeros
// to `digitos` + fim, for every number from nroIni to nroFim.
QStringList GeraIntervalo(const QString& inicio, const QString& fim, qint64 nroIni, qint64 nroFim, int digitos);

}  // namespace seriesProduto
