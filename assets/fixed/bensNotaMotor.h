#pragma once
// The assets of a note item, without windows: the codes typed or generated
// for a purchase and the asset rows it creates (values, depreciation and
// the monthly credit of the ICMS paid on the asset), and the assets that a
// write-off, a transfer out, a transfer return or a sale return picks, with
// the note stamped on each. Every write is one transaction (a savepoint in
// the caller's).
#include <QDate>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace bens {

// The asset kinds of an operation type (TGFTOP.ATUALBEM) that pick assets.
enum class TipoMovBem { Baixa, TransfSaida, TransfDevol, DevolucaoVenda };

// "" passes; a leading or trailing blank, a line feed or a carriage return
// raises the label followed by the reason.
void ValidaTextoCodigo(const QString& rotulo, const QString& texto);

// One attribute of the description of a product's assets (TCIEST): its
// title, kind ("N" number, "I" integer, "D" date, other text), size and the
// values a list offers.
struct CampoEstrutura {
  QString titulo;
  QString tipo;
  int tamanho = 0;
  QStringList lista;
};
QList<CampoEstrutura> CamposEstrutura(TDmTSI& dm, int codProd);
// The description: one "title=value" line per attribute, in order.
QString TextoDosCampos(const QList<QPair<QString, QString>>& valores);
// The values of a description, by title (an attribute without a line has
// no value).
QHash<QString, QString> CarregaCamposDoTexto(const QString& texto);

// One asset typed on a purchase item.
struct NovoBem {
  QString codBem;
  QString descricao;   // title=value lines
  QString descrAbrev;
  qint64 codDepto = 0;
};

// The meter reading of a rented asset: its initial figures when it leaves
// on a transfer under a contract, its final reading when it comes back.
struct Medicao {
  QString codBem;
  num::Decimal medInicio, medFim, precoMedicao, minMensal, maxDia;
  bool temMedFim = false;
};

class TBensNotaMotor {
 public:
  explicit TBensNotaMotor(TDmTSI& dm);

  // ---- purchase -------------------------------------------------------------
  // The unit value (without taxes with VLRAQUISSEMIMP) and the unit ICMS
  // credit of the item.
  void ValoresUnitarios(qint64 nuNota, int sequencia, num::Decimal& valor, num::Decimal& icms);
  // Creates the asset rows (TCIBEM, TCIIBE, TCILOC) of the item's new codes.
  // The item's cents that the rounded unit values leave go to the asset that
  // completes the item's quantity.
  void GravaBensCompra(qint64 nuNota, int sequencia, int codProd, const QList<NovoBem>& novos,
                       QDate dtInicioDep = {}, QDate dtFimDep = {});
  // Writes the description and abbreviation typed again for assets already
  // stored on the purchase item (an asset of another item is refused).
  void AlteraDescricoesBens(qint64 nuNota, int sequencia, int codProd, const QList<NovoBem>& alterados);
  // Removes assets of a purchase item that no later note carries.
  void ExcluiBensCompra(qint64 nuNota, int sequencia, int codProd, const QStringList& codigos);

  enum class Numeracao { Sequencial, InicialSequencia };
  // The next code of the sequential numbering ("0000001" when none given).
  QString ProximoCodigoSequencial();
  // Proposed initials: the note in 8 digits, "-", the product in 6.
  static QString IniciaisPropostas(qint64 nuNota, int codProd);
  // Generates the item's missing assets in one go: in sequence mode the codes
  // are the initials, "-" and the row number zero-filled to QTDDIGGERBEM;
  // in sequential mode the numbers come from the counter of asset codes
  // (QTDDIGGERBEM + 3 digits). Returns the codes created.
  QStringList GeraBensAutomaticamente(qint64 nuNota, int sequencia, int codProd, Numeracao modo,
                                      const QString& iniciais, qint64 codDepto);

  // Asset rows of the note whose item no longer exists: none gives false;
  // otherwise `pergunta` is asked the Part's question and, when it answers
  // yes, the rows go in a savepoint of an open transaction (its own
  // otherwise); true when they went.
  bool VerificaIntegridade(qint64 nuNota, const std::function<bool(const QString&)>& pergunta);

  // ---- write-off, transfer and returns --------------------------------------
  // The checks on opening of a dialog of that kind (contract rules).
  void VerificaAbertura(TipoMovBem tipo, qint64 nuNota);
  bool BemDisponivel(TipoMovBem tipo, qint64 nuNota, int codProd, const QString& codBem);
  // The asset codes available to the note (the search of a dialog).
  QStringList BensDisponiveis(TipoMovBem tipo, qint64 nuNota, int codProd);
  // Adds and removes asset rows of the item and stamps the note on the
  // assets added; an asset removed gets its stamp back from the notes that
  // still carry it.
  void GravaMovimentoBens(TipoMovBem tipo, qint64 nuNota, int sequencia, int codProd, const QStringList& incluidos,
                          const QStringList& excluidos = {}, const QList<Medicao>& medicoes = {});
  // ---- mounted parts and meter readings -------------------------------------
  // Parts travel with their equipment on write-offs, transfers and returns
  // when CONSPECAVINC is "N".
  bool ModoPecasVinculadas(TipoMovBem tipo);
  // A part mounted in an equipment (of this product and code) cannot be
  // typed on its own.
  void ValidaBemVinculado(int codProd, const QString& codBem);
  // One item per mounted part of each equipment added (quantity 1, USOPROD
  // "D", its value columns 0, linked to the equipment's item), with the
  // part's asset row and location; removed again with the equipment.
  void IncluiPecasVinculadas(qint64 nuNota, int sequencia, int codProd, const QStringList& equipamentos);
  void ExcluiPecasVinculadas(qint64 nuNota, int sequencia, int codProd, const QStringList& equipamentos);
  // Meter mode: a contract on the note, a transfer out or return, and a
  // product with TEMMEDICAO "S".
  bool ModoMedicao(TipoMovBem tipo, qint64 nuNota, int codProd);
  // The checks of the figures the kind lets the user type.
  void ValidaMedicao(TipoMovBem tipo, const Medicao& m);
  // The readings a dialog opens with, by asset code: on a transfer out the
  // asset's first reading (by DHALTER) of the note's DTNEG under the
  // contract; on a return the asset's latest reading under the contract
  // (latest REFERENCIA, then latest DTINICIO), the one its final reading
  // closes.
  QHash<QString, Medicao> LeMedicoes(TipoMovBem tipo, qint64 nuNota, int codProd);
  // Transfer out: a new reading per asset; return: the final reading of the
  // asset's latest reading under the contract.
  void GravaMedicoes(TipoMovBem tipo, qint64 nuNota, int codProd, const QList<Medicao>& medicoes);

  // Inserts a location row; a second entry of the same asset at the same
  // time moves a minute later until the time is free.
  void InsereLocalizacao(qint64 nuNota, int sequencia, int codProd, const QString& codBem, qint64 codDepto,
                         const QDateTime& entrada, qint64 codEmp);

  // Called before the counter row of asset codes is claimed (tests hold two
  // sessions here).
  std::function<void()> AntesDeNumerar;
  // Told each asset a generation made (made, to make): the wait window.
  std::function<void(qint64 feitos, qint64 total)> Progresso;

 private:
  TDmTSI& dm_;
};

// Registers the database routine TVL_INC_TCIIBE (the rest of a generated
// item's assets).
void RegistraRotinasBens();

}  // namespace bens
