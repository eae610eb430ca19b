// The preparation of the notes billing writes: the choices a person makes
// in the note header's preparation dialogs (a registered service), or the
// answers given beforehand when the dialogs are off (tests, batch runs).
#include "base/DmTSI.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

namespace {
namespace dmFaturamentoPreparo {

// Both ways of preparing a note, by prepared answers or by dialog, raise this same text, so a
// caller sees one cancellation message whichever way ran.
QString PreparoCancelado() { return QStringLiteral("Operação cancelada pelo usuário."); }

}  // namespace dmFaturamentoPreparo
}  // namespace

// While false, the methods below take their answers from RespostasPreparo; once true, they go to
// RegistroPrepNota, which must have its service by then.
bool TdmFaturamento::DialogosPreparo = false;

// Positive sequences only, since the negative ones hold the entry side of transfers. With items at
// locations 7 and 3 the result is 3; with no items MIN is null and the result is 0.
int TdmFaturamento::LocalOrigemNota(TDmTSI& dm, qint64 nuNota) {
  return dm.dba
      .SelectValue(QStringLiteral("SELECT MIN(CODLOCALORIG) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
      .toInt();
}

// Reports a refusal by returning false, where the other overload throws, so the caller must test
// the result.
bool TdmFaturamento::PrepararNota(int codTipOper) {
  if (!DialogosPreparo) {
    AtualizarPreco = RespostasPreparo.AtualizaPreco;
    return RespostasPreparo.Ok;
  }
  // The letter of the new documents is the TOP's own movement type.
  const QString letra = Dm().dba
                            .SelectValue(QStringLiteral("SELECT T.TIPMOV FROM TGFTOP T WHERE T.CODTIPOPER = :TOP"
                                                        " ORDER BY T.DHALTER DESC"),
                                         {{QStringLiteral("TOP"), {codTipOper, db::FieldType::Integer}}})
                            .toString()
                            .trimmed();
  return RegistroPrepNota::Instancia().Prepara(*this, letra, SerieDestino(), 0, false, false, codTipOper);
}

// An origin TOP of 0 counts as not given, which is how the flag for an informed origin is derived.
void TdmFaturamento::PrepararNota(const QString& letra, const QString& serie, int topOrigem, int topDestino) {
  ExibirPreparacaoNota(letra, serie, topOrigem, false, topOrigem > 0, topDestino);
}

void TdmFaturamento::ExibirPreparacaoNota(const QString& letra, const QString& serie, int topOrigem,
                                          bool destinatario, bool origemInformada, int topDestino) {
  if (!DialogosPreparo) {
    // The refusal is tested first, so a cancelled preparation leaves AtualizarPreco and the
    // destination TOP as they were.
    if (!RespostasPreparo.Ok) throw Exception(dmFaturamentoPreparo::PreparoCancelado());
    AtualizarPreco = RespostasPreparo.AtualizaPreco;
    // A destination of 0 keeps the TOP already in use.
    if (topDestino > 0) DefineTOPDestino(topDestino);
    return;
  }
  if (!RegistroPrepNota::Instancia().Prepara(*this, letra, serie, topOrigem, destinatario, origemInformada,
                                             topDestino))
    throw Exception(dmFaturamentoPreparo::PreparoCancelado());
}

int TdmFaturamento::PerguntaLocalDestino(qint64 nuNota) {
  const QString cancelado = QStringLiteral("Cancelado a pedido do usuário.");
  if (!DialogosPreparo) {
    if (!RespostasPreparo.Ok) throw Exception(cancelado);
    // Here 0 means that no location was answered, and the origin note's lowest location is taken
    // instead.
    const int destino =
        RespostasPreparo.CodLocalDestino != 0 ? RespostasPreparo.CodLocalDestino : LocalOrigemNota(Dm(), nuNota);
    // The fallback is checked as well as the given answer: a code with no row in TGFLOC stops the
    // billing here.
    if (!Dm().dba
             .SelectValue(QStringLiteral("SELECT 1 FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
                          {{QStringLiteral("CODLOCAL"), {destino, db::FieldType::Integer}}})
             .isValid())
      throw Exception(QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"));
    return destino;
  }
  const std::optional<int> destino = RegistroPrepNota::Instancia().LocalDestino(*this, nuNota);
  // An empty optional is the cancellation, which leaves every integer, 0 included, free to be a
  // real answer.
  if (!destino) throw Exception(cancelado);
  return *destino;
}
