// Saved pages: a print of a definition that saves its pages records every
// printed detail row with the print number, its page and its place on the
// page (TGFCTP).
#include "base/DmTSI.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/frmNumeroDaImpressao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/Modelo.h"
#include "platform/ui/Dialogs.h"

#include <QSpinBox>

// Shows the dialog for PreparaPaginasSalvas. A replacement has to return the same codes as exec(),
// since the result is compared with QDialog::Accepted, and the chosen number is read back from
// spiNuImp afterwards.
std::function<int(TfrmNumeroDaImpressao&)> TdmRelatImpressao::PerguntaNumeroImpressao =
    [](TfrmNumeroDaImpressao& d) { return d.exec(); };

namespace {

// Writes a text as a quoted literal with inner apostrophes doubled: 12-D'Oeste becomes
// '12-D''Oeste'. PreparaPaginasSalvas uses it both to recognise the header title and to write the
// new one, so both sides must quote alike.
QString riAspasPag(const QString& texto) {
  QString t = texto;
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

// Checks the three columns before it reserves a number, so a refusal here leaves no claim behind.
// DetailBand1AfterPrint later reads these same columns from Query1 for each row it records.
void TdmRelatImpressao::PreparaPaginasSalvas() {
  if (!Query1->FindField(QStringLiteral("Cód. Prod.")))
    throw Exception(QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Código do Produto\" esteja escolhido."));
  if (!Query1->FindField(QStringLiteral("Cód. Local")))
    throw Exception(QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Local\" esteja escolhido."));
  if (!Query1->FindField(QStringLiteral("Controle")))
    throw Exception(QStringLiteral("A opção \"Salvar Página\" exige que o campo \"Controle\" esteja escolhido."));
  const qint64 reservado = ReservaProximoNumeroImpressao();
  TfrmNumeroDaImpressao dlg(dm_.dba);
  dlg.spiNuImp->setValue(static_cast<int>(reservado));
  // A typed number is claimed before the dialog closes: one another print
  // holds is refused there, never half-way through the print.
  qint64 reivindicado = 0;
  // Answers whether the dialog may close with this number. A new typed claim replaces the previous
  // one: with 50 reserved, typing 60 and then 70 claims 60, releases it and claims 70.
  dlg.ReservaNumero = [&](int numero) {
    // The reserved number already has its claim row, so claiming it a second time would be refused
    // as a duplicate.
    if (numero == reservado) return true;
    if (reivindicado == numero) return true;
    if (reivindicado != 0) LiberaNumeroImpressao(reivindicado);
    // Cleared before the new attempt, so that after a refusal the clean-up below does not release
    // a number that is no longer held.
    reivindicado = 0;
    if (!ReservaNumeroImpressao(numero)) return false;
    reivindicado = numero;
    return true;
  };
  int resposta = QDialog::Rejected;
  try {
    resposta = PerguntaNumeroImpressao(dlg);
  } catch (...) {
    // A failing dialog gives back both claims, the typed one and the reserved one, before the
    // exception goes on.
    if (reivindicado != 0) LiberaNumeroImpressao(reivindicado);
    LiberaNumeroImpressao(reservado);
    throw;
  }
  if (resposta != QDialog::Accepted) {
    // Cancelling is not an error: the method returns normally with saving switched off, before the
    // detail handler and the header text are set up.
    SalvaPaginas = false;
    if (reivindicado != 0) LiberaNumeroImpressao(reivindicado);
    LiberaNumeroImpressao(reservado);
    // The reserved number is given back, unless another workstation took a
    // number since.
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = :ULTCOD WHERE ARQUIVO = 'TGFCTP' AND CODEMP = 1 "
                                   "AND ULTCOD = :RESERVADO"),
                    {{QStringLiteral("ULTCOD"), {reservado > 0 ? reservado - 1 : 0, db::FieldType::Integer}},
                     {QStringLiteral("RESERVADO"), {reservado, db::FieldType::Integer}}});
    return;
  }
  NumeroImpressao = dlg.spiNuImp->value();
  // DetailBand1AfterPrint increments before it writes, so the first recorded row gets sequence 1.
  SequenciaPagina = 0;
  // With 50 reserved and 80 typed, the counter goes from 50 to 80. If another print has taken 51
  // meanwhile, the first update matches no row and the second raises 51 to 80; a typed 30 would
  // then leave the counter at 51.
  if (NumeroImpressao != reservado) {
    LiberaNumeroImpressao(reservado);
    // The counter is set to the typed number when nobody took a number
    // since the reservation; else it only moves forwards.
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = :ULTCOD WHERE ARQUIVO = 'TGFCTP' AND CODEMP = 1 "
                                       "AND ULTCOD = :RESERVADO"),
                        {{QStringLiteral("ULTCOD"), {NumeroImpressao, db::FieldType::Integer}},
                         {QStringLiteral("RESERVADO"), {reservado, db::FieldType::Integer}}}) == 0)
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = :ULTCOD WHERE ARQUIVO = 'TGFCTP' AND CODEMP = 1 "
                                     "AND ULTCOD < :ULTCOD"),
                      {{QStringLiteral("ULTCOD"), {NumeroImpressao, db::FieldType::Integer}}});
  }
  // The recording hangs on the first detail band; a model without one prints but records no rows.
  if (rel::Banda* det = relatorio_->Primeira(rel::TipoBanda::Detalhe))
    det->AposImprimir = [this](rel::Banda& b, bool impressa) { DetailBand1AfterPrint(b, impressa); };
  if (rel::Banda* cab = relatorio_->Primeira(rel::TipoBanda::CabecalhoPagina)) {
    // The title control is found by its exact expression, the quoted report code and name. For
    // report 12 named Estoque, '12-Estoque' becomes '12-Estoque - Nro Impressão: 57'.
    const QString atual = riAspasPag(QString::number(CodRel) + QLatin1Char('-') + NomeRelatorio);
    for (auto& c : cab->controles)
      if (c->tipo == rel::TipoControle::Expressao && c->expressao == atual) {
        const QString texto = QString::number(CodRel) + QLatin1Char('-') + NomeRelatorio +
                              QStringLiteral(" - Nro Impressão: ") + QString::number(NumeroImpressao);
        c->expressao = riAspasPag(texto);
        // The width is measured on the unquoted text, because the quotes belong to the expression
        // and not to what is printed.
        c->largura = rel::LarguraDoTexto(c->fonte, texto);
      }
  }
}

qint64 TdmRelatImpressao::ReservaProximoNumeroImpressao() {
  // A number another print claimed meanwhile (a typed one, say) is passed
  // over for the counter's next.
  for (int tentativa = 1;; ++tentativa) {
    const qint64 numero = dm_.PegaCodigo(QStringLiteral("TGFCTP"), QStringLiteral("NUIMP"), 1, 0);
    if (ReservaNumeroImpressao(numero)) return numero;
    // The tenth refused number in a row ends the search with an exception instead of looping on.
    if (tentativa >= 10) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  }
}

// A claim is a row in DVRESERVAIMP, and the table's key decides between two prints that want the
// same number. False means the number is claimed or already has saved rows; database errors other
// than the key violation go to the caller.
bool TdmRelatImpressao::ReservaNumeroImpressao(qint64 nuImp) {
  const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUIMP"), {nuImp, db::FieldType::Integer}}};
  try {
    // A savepoint: a refused insert must not spoil the caller's transaction.
    db::Transaction sp(dm_.dba);
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO DVRESERVAIMP (NUIMP) VALUES (:NUIMP)"), p);
    sp.Commit();
  } catch (const db::EKeyViolation&) {
    return false;
  }
  // Read after the claim: a print that held the number until just now has
  // its rows written.
  if (dm_.dba.SelectValue(QStringLiteral("SELECT NUIMP FROM TGFCTP WHERE NUIMP = :NUIMP"), p).isValid()) {
    // The insert succeeded but the number already has saved pages, so the claim just made is taken
    // back before refusing.
    LiberaNumeroImpressao(nuImp);
    return false;
  }
  return true;
}

void TdmRelatImpressao::LiberaNumeroImpressao(qint64 nuImp) {
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM DVRESERVAIMP WHERE NUIMP = :NUIMP"),
                  {{QStringLiteral("NUIMP"), {nuImp, db::FieldType::Integer}}});
}

// Reads its values from the current row of Query1, so it has to run while the query still stands
// on the row just printed. A band that was not printed uses up no sequence number.
void TdmRelatImpressao::DetailBand1AfterPrint(rel::Banda&, bool impressa) {
  if (!impressa || !SalvaPaginas) return;
  QString codVol;
  const qint64 codProd = Query1->FieldByName(QStringLiteral("Cód. Prod.")).AsInteger();
  if (db::Field* v = Query1->FindField(QStringLiteral("Cód. Vol."))) {
    codVol = v->AsString();
  } else {
    // Without a volume column in the report, the unit comes from the product's own record, at the
    // cost of one query per printed row. A product that is not found leaves codVol empty.
    db::Query q(nullptr, &dm_.dba);
    q.SQL << QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :CODPROD");
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    q.Open();
    if (!q.Eof()) codVol = q.Fields(0).AsString();
  }
  ++SequenciaPagina;
  GravaItemPagina(NumeroImpressao, PaginaImpressa, SequenciaPagina, codProd,
                  Query1->FieldByName(QStringLiteral("Cód. Local")).AsInteger(),
                  Query1->FieldByName(QStringLiteral("Controle")).AsString(), codVol);
}

// An empty codVol is stored as NULL. Its type is given explicitly because an empty QVariant
// carries none.
void TdmRelatImpressao::GravaItemPagina(qint64 nuImp, int pagina, int sequencia, qint64 codProd, qint64 codLocal,
                                        const QString& controle, const QString& codVol) {
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCTP (NUIMP, PAGINA, SEQUENCIA, CODPROD, CODLOCAL, CONTROLE, CODVOL) "
                                 "VALUES (:NUIMP, :PAGINA, :SEQUENCIA, :CODPROD, :CODLOCAL, :CONTROLE, :CODVOL)"),
                  {{QStringLiteral("NUIMP"), {nuImp}},
                   {QStringLiteral("PAGINA"), {pagina}},
                   {QStringLiteral("SEQUENCIA"), {sequencia}},
                   {QStringLiteral("CODPROD"), {codProd}},
                   {QStringLiteral("CODLOCAL"), {codLocal}},
                   {QStringLiteral("CONTROLE"), {controle}},
                   {QStringLiteral("CODVOL"), {codVol.isEmpty() ? QVariant() : QVariant(codVol), db::FieldType::String}}});
}
