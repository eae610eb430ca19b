// The warehouse stock rows: relative changes of stock and pending
// quantities (the terminals write the same rows), the bookings of task
// items, unit conversions at an address, the check of the pending
// quantities against the open tasks, pallets and the company's special
// addresses.
#include "logistics/wms/dmWMSEstoque.h"

#include <QSet>
#include <map>
#include <tuple>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/db/Errors.h"

namespace dmWMSEstoque {

// Keeps the TGWEST rows, each found by company, local, product, control, address and unit, with
// every quantity held twice: in the row's own unit and in the product's standard unit. The Reserva
// methods first make sure the row exists through GaranteEstoque and then go through a Soma method
// to AtualizaEstoqueRelativo, which adds in SQL instead of writing back a value read earlier. The
// Soma methods called directly need the row to be there. The two conversions move stock between
// the unit rows of one address inside a transaction. ValidaPendentesEstoque stands apart: it
// compares the whole table with the open task items and throws on a difference.
conv::Binds Chave(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd, int codEnd) {
  return {{QStringLiteral("CODEMP"), conv::Int(codEmp)},     {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
          {QStringLiteral("CODVOL"), conv::Txt(codVol)},     {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
          {QStringLiteral("CODPROD"), conv::Int(codProd)},   {QStringLiteral("CODEND"), conv::Int(codEnd)}};
}

// The parameter names must stay equal to those bound by Chave. The text starts with a space
// because it is joined straight to the table name, and it serves TGWEPL as well, which has the
// same six key columns.
const char* kOnde =
    " WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND CODEND = "
    ":CODEND AND CODVOL = :CODVOL";

}  // namespace dmWMSEstoque

// A row whose quantities are all zero counts as existing too, which is what GaranteEstoque needs
// before an UPDATE.
bool TEstoqueWMS::ExisteEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                   int codProd, int codEnd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                         dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd))
             .toLongLong() > 0;
}

// The row starts with zeros in all six quantity columns, so amounts reach it through the relative
// updates alone.
void TEstoqueWMS::InsereEstoqueWMS(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                   int codProd, int codEnd, TDateTime dtRec) {
  conv::Binds b = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  // A dtRec of 0 means no date and is bound as a null that still carries the Date type, not as day
  // zero.
  b << qMakePair(QStringLiteral("DTREC"), dtRec != 0 ? conv::Dia(dtRec) : db::BoundValue{QVariant(), db::FieldType::Date});
  C().ExecSQL(QStringLiteral("INSERT INTO TGWEST (CODEMP, CODLOCAL, CODPROD, CONTROLE, CODEND, CODVOL, ESTOQUE, "
                             "ENTRADASPEND, SAIDASPEND, ESTOQUEVOLPAD, ENTRPENDVOLPAD, SAIDPENDVOLPAD, DTREC) VALUES "
                             "(:CODEMP, :CODLOCAL, :CODPROD, :CONTROLE, :CODEND, :CODVOL, 0, 0, 0, 0, 0, 0, :DTREC)"),
              b);
}

// Makes the row available for a relative update without touching its quantities. A row created
// here has a null DTREC, since no date is passed on.
void TEstoqueWMS::GaranteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                                 int codEnd) {
  if (ExisteEstoqueWMS(codEmp, codLocal, codVol, controle, codProd, codEnd)) return;
  // The hook is optional and runs just when a row is about to be inserted. It stands outside the
  // try, so whatever it throws reaches the caller.
  if (w_.AntesDeGravar) w_.AntesDeGravar();
  // Another session may insert the same row meanwhile: only that duplicate
  // is let pass (the row is then there); any other error stops.
  try {
    C().Guarded([&] { InsereEstoqueWMS(codEmp, codLocal, codVol, controle, codProd, codEnd); });
  } catch (const db::EKeyViolation&) {
  }
}

// Takes exactly two column names parted by a comma without a space: the first gets qtd, in the
// row's unit, the second qtdPadrao. The names become part of the SQL text, so they must come from
// literals in the code, while the amounts are bound. With "ESTOQUE,ESTOQUEVOLPAD", -2 and -24, the
// row loses 2 and 24. Negative amounts subtract, and no lower limit is checked here.
void TEstoqueWMS::AtualizaEstoqueRelativo(const QString& colunas, int codEmp, int codLocal, const QString& codVol,
                                          const QString& controle, int codProd, int codEnd, num::Decimal qtd,
                                          num::Decimal qtdPadrao) {
  const QStringList par = colunas.split(QLatin1Char(','));
  conv::Binds b = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  b << qMakePair(QStringLiteral("Q"), conv::NumDe(qtd)) << qMakePair(QStringLiteral("QP"), conv::NumDe(qtdPadrao));
  // The database does the addition on the current value, so a change made by a terminal since the
  // last read is kept.
  const int n = C().ExecSQL(QStringLiteral("UPDATE TGWEST SET %1 = %1 + :Q, %2 = %2 + :QP").arg(par.at(0), par.at(1)) +
                                QLatin1String(dmWMSEstoque::kOnde),
                            b);
  // An UPDATE that matches no row is not an SQL error; without this test the quantity would vanish
  // silently. This method does not create the row, so callers that cannot be sure of it go through
  // GaranteEstoque first.
  if (n != 1)
    throw Exception(QStringLiteral("Estoque do WMS não encontrado. Produto: ") + QString::number(codProd) +
                    QStringLiteral(" Endereço: ") + QString::number(codEnd) + QStringLiteral(" Unidade: ") + codVol);
}

// qtd is in the unit codVol and may be negative; the standard amount is derived from it. If one
// codVol converts to 12 standard units, a qtd of 2 adds 2 to ESTOQUE and 24 to ESTOQUEVOLPAD.
void TEstoqueWMS::SomaEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& codVol,
                              const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("ESTOQUE,ESTOQUEVOLPAD"), codEmp, codLocal, codVol, controle, codProd, codEnd,
                          qtd, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd));
}

// The standard quantity comes before the unit quantity here, the reverse of
// AtualizaEstoqueRelativo. Both have the same type, so the compiler does not notice a swap.
void TEstoqueWMS::SomaEntradaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd,
                                      const QString& codVol, const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("ENTRADASPEND,ENTRPENDVOLPAD"), codEmp, codLocal, codVol, controle, codProd,
                          codEnd, qtd, qtdPadrao);
}

// Same argument order as SomaEntradaPendente. Both amounts come from the caller, so a booking can
// be taken back with the very figures it was made with, negated.
void TEstoqueWMS::SomaSaidaPendente(int codEmp, int codLocal, num::Decimal qtdPadrao, num::Decimal qtd,
                                    const QString& codVol, const QString& controle, int codProd, int codEnd) {
  AtualizaEstoqueRelativo(QStringLiteral("SAIDASPEND,SAIDPENDVOLPAD"), codEmp, codLocal, codVol, controle, codProd,
                          codEnd, qtd, qtdPadrao);
}

// Row and booking are two separate writes with no transaction of their own; a caller that needs
// both or neither must open one.
void TEstoqueWMS::ReservaEntradaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                         int codProd, int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaEntradaPendente(codEmp, codLocal, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd), qtd, codVol,
                      controle, codProd, codEnd);
}

// Creates the row even for an exit and does not compare qtd with the stock, so a new row can hold
// pending exits over a stock of zero.
void TEstoqueWMS::ReservaSaidaPendente(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                       int codProd, int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaSaidaPendente(codEmp, codLocal, w_.Unidades().ConverteParaVolPadrao(codProd, codVol, qtd), qtd, codVol, controle,
                    codProd, codEnd);
}

// Differs from SomaEstoque in creating a missing row, which is why both unit conversions use it
// for the destination.
void TEstoqueWMS::ReservaEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle, int codProd,
                                 int codEnd, num::Decimal qtd) {
  GaranteEstoque(codEmp, codLocal, codVol, controle, codProd, codEnd);
  SomaEstoque(codEmp, codLocal, qtd, codVol, controle, codProd, codEnd);
}

// Pending exits are not subtracted, so the result still includes quantities already booked to
// leave.
num::Decimal TEstoqueWMS::EstoqueEnderecoUnidade(int codEmp, int codLocal, const QString& codVol,
                                                 const QString& controle, int codProd, int codEnd) {
  return conv::Quantia(C().SelectValue(QStringLiteral("SELECT ESTOQUE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                                       dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd)));
}

// Mind the order: the destination unit comes before the origin, and qtd is in the origin unit.
// With 10 in stock, converting 4 leaves 6 in the origin row and adds the equivalent of 4 to the
// destination row.
void TEstoqueWMS::ConverteUnidadeEstoque(int codEmp, int codLocal, num::Decimal qtd, const QString& unidadeDestino,
                                         const QString& unidadeOrigem, const QString& controle, int codEnd,
                                         int codProd) {
  // Opened before the stock is read, so that the check, the withdrawal and the entry belong
  // together; an exception leaves before Commit.
  db::Transaction t(C());
  const num::Decimal origem = EstoqueEnderecoUnidade(codEmp, codLocal, unidadeOrigem, controle, codProd, codEnd);
  if (qtd > origem) throw Exception(QStringLiteral("Quantidade maior que o estoque disponível"));
  const conv::Binds chaveOrigem = dmWMSEstoque::Chave(codEmp, codLocal, unidadeOrigem, controle, codProd, codEnd);
  // The origin row is deleted when the conversion empties it and its pending quantities add up to
  // zero. Otherwise it stays, if need be with zero stock, because deleting it would lose the
  // bookings of open tasks.
  if (qtd == origem &&
      conv::Quantia(C().SelectValue(QStringLiteral("SELECT ENTRADASPEND + SAIDASPEND FROM TGWEST") +
                                        QLatin1String(dmWMSEstoque::kOnde),
                                    chaveOrigem))
          .Zero())
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde), chaveOrigem);
  else
    SomaEstoque(codEmp, codLocal, -qtd, unidadeOrigem, controle, codProd, codEnd);
  ReservaEstoque(codEmp, codLocal, unidadeDestino, controle, codProd, codEnd,
                 w_.Unidades().ConverteVolume(codProd, unidadeOrigem, qtd, unidadeDestino));
  t.Commit();
}

QString TEstoqueWMS::UnidadeEstoqueEndereco(int codEmp, int codLocal, const QString& controle, int codEnd,
                                            int codProd) {
  // The units are trimmed so that they compare equal to the CodVol values of the product's unit
  // list below.
  QStringList comEstoque;
  for (const QVariant& v :
       C().SelectColumn(QStringLiteral("SELECT CODVOL FROM TGWEST WHERE CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND "
                                       "CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND CODEND = :CODEND AND ESTOQUE > 0"),
                        {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                         {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                         {QStringLiteral("CODPROD"), conv::Int(codProd)},
                         {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))},
                         {QStringLiteral("CODEND"), conv::Int(codEnd)}}))
    comEstoque << v.toString().trimmed();
  QString melhor;
  num::Decimal menor;
  // A unit with stock that is missing from the product's unit list is passed over. With stock in
  // units of factor 1 and 0.1, the one with 0.1 is chosen; on equal factors the first in the list
  // stays.
  for (const TUnidadeProduto& u : w_.Unidades().CarregaUnidadesProduto(codProd))
    if (comEstoque.contains(u.CodVol) && (melhor.isEmpty() || u.Fator < menor)) {
      melhor = u.CodVol;
      menor = u.Fator;
    }
  return melhor;
}

void TEstoqueWMS::ConverteEstoqueParaPadrao(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                            int codEnd, int codProd) {
  const QString padrao = w_.Unidades().CodVolPadrao(codProd);
  // Without this return, origin and destination would be the same row, which would be emptied or
  // deleted and then filled again.
  if (codVol == padrao) return;
  const conv::Binds chave = dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd);
  const QVariantMap l = conv::Linha(C(), QStringLiteral("SELECT ESTOQUE, ESTOQUEVOLPAD, ENTRADASPEND, SAIDASPEND FROM "
                                                        "TGWEST") + QLatin1String(dmWMSEstoque::kOnde),
                                    chave);
  const num::Decimal padraoQtd = conv::Quantia(l.value(QStringLiteral("ESTOQUEVOLPAD")));
  // A missing row, or one with no stock in the standard unit, leaves nothing to move.
  if (l.isEmpty() || padraoQtd.Zero()) return;
  db::Transaction t(C());
  // A row that still has pending quantities keeps them: only its stock
  // moves.
  if (conv::Quantia(l.value(QStringLiteral("ENTRADASPEND"))).Zero() &&
      conv::Quantia(l.value(QStringLiteral("SAIDASPEND"))).Zero())
    C().ExecSQL(QStringLiteral("DELETE FROM TGWEST") + QLatin1String(dmWMSEstoque::kOnde), chave);
  else
    AtualizaEstoqueRelativo(QStringLiteral("ESTOQUE,ESTOQUEVOLPAD"), codEmp, codLocal, codVol, controle, codProd, codEnd,
                            -conv::Quantia(l.value(QStringLiteral("ESTOQUE"))), -padraoQtd);
  // Enters the standard quantity stored in the row instead of converting ESTOQUE again, so the
  // amount taken out and the amount put in agree. A row with 3 and 36 gives 36 to the standard
  // row.
  ReservaEstoque(codEmp, codLocal, padrao, controle, codProd, codEnd, padraoQtd);
  t.Commit();
}

// The number of rows changed is not looked at, so an unknown transfer number changes nothing and
// raises no error.
void TEstoqueWMS::GravaTransferenciaRecebimento(qint64 nuRecebimento, qint64 nuTransferencia) {
  C().ExecSQL(QStringLiteral("UPDATE TGWTRA SET NURECEBIMENTO = :R WHERE NUTRANSFERENCIA = :T"),
              {{QStringLiteral("R"), conv::Int(nuRecebimento)}, {QStringLiteral("T"), conv::Int(nuTransferencia)}});
}

// Looks across all companies, locals and controls of the address. Entries still on their way count
// as occupation, and pending exits are not deducted.
bool TEstoqueWMS::ExisteOutraUnidadeEndereco(int codEnd, int codProd, const QString& codVol) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = :E AND CODPROD = :P AND CODVOL <> :V "
                                        "AND ESTOQUE + ENTRADASPEND > 0"),
                         {{QStringLiteral("E"), conv::Int(codEnd)},
                          {QStringLiteral("P"), conv::Int(codProd)},
                          {QStringLiteral("V"), conv::Txt(codVol)}})
             .toLongLong() > 0;
}

bool TEstoqueWMS::ExistePaleteEstoque(int codEmp, int codLocal, const QString& codVol, const QString& controle,
                                      int codProd, int codEnd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWEPL") + QLatin1String(dmWMSEstoque::kOnde),
                         dmWMSEstoque::Chave(codEmp, codLocal, codVol, controle, codProd, codEnd))
             .toLongLong() > 0;
}

// These four columns are the same ones whose addresses ValidaPendentesEstoque leaves out of its
// comparison.
int TEstoqueWMS::EnderecoAvaria(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDAVARIA"); }
int TEstoqueWMS::EnderecoPerda(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDPERDA"); }
int TEstoqueWMS::EnderecoDivergencia(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDDIVERG"); }
int TEstoqueWMS::EnderecoSobra(int codEmp) { return w_.InteiroEmpresa(codEmp, "CODENDSOBRA"); }

// Sums the open task items and the stock rows by the same key and compares them, exits and entries
// apart. It reads and throws but corrects nothing, so it belongs before a Commit, as the deletions
// in dmWMSLiberacao.cpp call it. The company is not part of the key: rows of several companies
// with the same other values are added together on both sides.
void TEstoqueWMS::ValidaPendentesEstoque() {
  if (!par_.ValidaEntSaiPend) return;
  // A stock row: product, control, address, unit, local.
  using Chave = std::tuple<qint64, QString, qint64, QString, qint64>;
  // Collected from every company, not just one, and left out of both sums, so bookings at these
  // addresses cannot cause a refusal.
  QSet<qint64> especiais;
  for (const QVariantMap& e : conv::Linhas(C(), QStringLiteral("SELECT CODENDAVARIA, CODENDDIVERG, CODENDPERDA, "
                                                               "CODENDSOBRA FROM TGFEMP")))
    for (const QVariant& v : e)
      if (!conv::Nulo(v)) especiais.insert(v.toLongLong());
  auto soma = [&](const QString& sql) {
    std::map<Chave, num::Decimal> m;
    for (const QVariantMap& l : conv::Linhas(C(), sql)) {
      const qint64 end = conv::Inteiro(l, "CODEND");
      if (especiais.contains(end)) continue;
      const Chave k{conv::Inteiro(l, "CODPROD"), conv::Texto(l, "CONTROLE"), end, conv::Texto(l, "CODVOL"),
                    conv::Inteiro(l, "CODLOCAL")};
      // Rounding to six places keeps smaller remainders from counting as a difference. Adding
      // instead of assigning matters when two result rows come out with the same key.
      m[k] += conv::Quantia(l.value(QStringLiteral("QTD"))).Arredonda(6);
    }
    return m;
  };
  // %1 is the address column, %2 the unit and %3 the quantity, so one text serves the origin and
  // the destination side. Items in SITUACAO F or C, tasks with CODTAREFA 6 and items without an
  // address on that side stay out.
  const QString tarefas = QStringLiteral(
      "SELECT ITT.CODPROD, ITT.CONTROLE, ITT.%1 AS CODEND, ITT.%2 AS CODVOL, ITT.CODLOCAL, SUM(ITT.%3) AS QTD FROM "
      "TGWITT ITT JOIN TGWTAR TAR ON TAR.NUTAREFA = ITT.NUTAREFA WHERE ITT.SITUACAO NOT IN ('F', 'C') AND "
      "TAR.CODTAREFA <> 6 AND ITT.%1 IS NOT NULL GROUP BY ITT.CODPROD, ITT.CONTROLE, ITT.%1, ITT.%2, ITT.CODLOCAL");
  const QString estoque = QStringLiteral(
      "SELECT CODPROD, CONTROLE, CODEND, CODVOL, CODLOCAL, SUM(%1) AS QTD FROM TGWEST GROUP BY CODPROD, CONTROLE, "
      "CODEND, CODVOL, CODLOCAL");
  // A key missing on one side counts as zero, so a stock row with nothing pending and no task is
  // no difference. Both loops are needed: a pending 3 in the stock without any task exists just in
  // b, and the first loop would miss it.
  auto difere = [](const std::map<Chave, num::Decimal>& a, const std::map<Chave, num::Decimal>& b) {
    for (const auto& [k, v] : a) {
      auto it = b.find(k);
      if ((it == b.end() ? num::Decimal() : it->second) != v) return true;
    }
    for (const auto& [k, v] : b) {
      auto it = a.find(k);
      if ((it == a.end() ? num::Decimal() : it->second) != v) return true;
    }
    return false;
  };
  // Exits belong to the origin side of a task item and entries to its destination side, each in
  // that side's own unit. Both are worked out before any throw, so that the message can name the
  // two together.
  const bool saidas =
      difere(soma(tarefas.arg(QStringLiteral("CODENDORIGEM"), QStringLiteral("CODVOLORIG"), QStringLiteral("QTDORIG"))),
             soma(estoque.arg(QStringLiteral("SAIDASPEND"))));
  const bool entradas = difere(
      soma(tarefas.arg(QStringLiteral("CODENDDESTINO"), QStringLiteral("CODVOLDEST"), QStringLiteral("QTDDEST"))),
      soma(estoque.arg(QStringLiteral("ENTRADASPEND"))));
  const QString fim = QStringLiteral(" inconsistentes no Estoque do WMS. Entre em contato com a TOVRELA.");
  if (saidas && entradas)
    throw Exception(QStringLiteral("Cancelando operação. Este procedimento está gerando entradas e saídas pendentes") +
                    fim);
  if (saidas)
    throw Exception(QStringLiteral("Cancelando operação. Este procedimento está gerando saídas pendentes") + fim);
  if (entradas)
    throw Exception(QStringLiteral("Cancelando operação. Este procedimento está gerando entradas pendentes") + fim);
}
