// The lens result of the optical prescription turned into items of the
// order: one lens per eye (or the block the customer brings), the services
// ticked for each eye linked to that eye's lens through TGFVAR, and the
// customer's own frame.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmPedidoOtica.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"

namespace {
namespace frmResumoReceita {

// A result the header may use: the eyes it names carry a lens product and
// its value (the base), the other eye none.
bool ResultadoCompleto(const TResultadoReceituario& r) {
  const bool od = r.ProdutoOD != 0 && r.BaseOD.has_value(), oe = r.ProdutoOE != 0 && r.BaseOE.has_value();
  const bool semOD = r.ProdutoOD == 0 && !r.BaseOD.has_value(), semOE = r.ProdutoOE == 0 && !r.BaseOE.has_value();
  if (r.Olhos == QLatin1String("A")) return od && oe;
  if (r.Olhos == QLatin1String("D")) return od && semOE;
  if (r.Olhos == QLatin1String("E")) return oe && semOD;
  return false;
}

}  // namespace frmResumoReceita
}  // namespace

using namespace frmResumoReceita;

void TfrmResumo::AdicionaItensReceita() {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  if (!ItensProdutos || !ResultadoCompleto(r)) return;
  auto lente = [&](bool direito) {
    const bool indiferente = direito ? r.ControleIndiferenteOD : r.ControleIndiferenteOE;
    const QChar tipo = indiferente ? QLatin1Char('I') : (direito ? QLatin1Char('D') : QLatin1Char('E'));
    ItensProdutos->AdicionaItemReceita(direito ? r.ProdutoOD : r.ProdutoOE, tipo,
                                       direito ? r.BlocoFornecidoOD : r.BlocoFornecidoOE,
                                       direito ? r.ControleOD : r.ControleOE, 1);
  };
  if (r.Olhos != QLatin1String("E")) lente(true);
  if (r.Olhos != QLatin1String("D")) lente(false);
  AdicionaServicosReceita(r.Olhos);
  LigaServicosReceita();
  if (r.ArmacaoPropria && Param().CodProdArmCli != 0) ItensProdutos->AdicionaArmacaoCliente(Param().CodProdArmCli);
}

void TfrmResumo::AdicionaServicosReceita(const QString& olhos) {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  // The products tab refuses a service product: the services go to the
  // services tab when the note has one.
  TfrmNotaItens* aba = ItensServicos ? ItensServicos : ItensProdutos;
  if (!aba) return;
  if (olhos != QLatin1String("E"))
    for (qint64 s : r.ServicosOD) aba->AdicionaServicoReceita(s, 1);
  if (olhos != QLatin1String("D"))
    for (qint64 s : r.ServicosOE) aba->AdicionaServicoReceita(s, 1);
}

void TfrmResumo::LigaServicosReceita() {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  db::DataSet& cab = *queTGFCAB;
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const QString status = cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString();
  auto liga = [&](qint64 seqLente, const QList<qint64>& servicos) {
    for (qint64 s : servicos) {
      const qint64 seqServico = SequenciaItemReceita(nuNota, s, QStringLiteral(" "), 0);
      if (seqServico > 0) GravaLigacaoReceita(nuNota, seqServico, status, seqLente);
    }
  };
  const qint64 seqOD = SequenciaItemReceita(nuNota, r.ProdutoOD, r.ControleOD, 0);
  if (seqOD > 0) liga(seqOD, r.ServicosOD);
  const qint64 seqOE = SequenciaItemReceita(nuNota, r.ProdutoOE, r.ControleOE, seqOD);
  if (seqOE > 0 && seqOE != seqOD) liga(seqOE, r.ServicosOE);
}

qint64 TfrmResumo::SequenciaItemReceita(qint64 nuNota, qint64 codProd, const QString& controle, qint64 excluir) {
  return queTGFCAB->Database()
      .SelectValue(QStringLiteral("SELECT MIN(ITE.SEQUENCIA) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"
                                  " AND ITE.CODPROD = :CODPROD AND ITE.CONTROLE = :CONTROLE AND ITE.SEQUENCIA > 0"
                                  " AND (:EXCLUIR = 0 OR ITE.SEQUENCIA <> :EXCLUIR2)"
                                  " AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                                  " AND VAR.SEQUENCIA = ITE.SEQUENCIA)"),
                   {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                    {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                    {QStringLiteral("CONTROLE"), {controle.isEmpty() ? QStringLiteral(" ") : controle, db::FieldType::String}},
                    {QStringLiteral("EXCLUIR"), {excluir, db::FieldType::Integer}},
                    {QStringLiteral("EXCLUIR2"), {excluir, db::FieldType::Integer}}})
      .toLongLong();
}

void TfrmResumo::GravaLigacaoReceita(qint64 nuNota, qint64 seqServico, const QString& statusNota, qint64 seqLente) {
  queTGFCAB->Database().ExecSQL(
      QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA)"
                     " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, 0, :STATUSNOTA)"),
      {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIA"), {seqServico, db::FieldType::Integer}},
       {QStringLiteral("NUNOTAORIG"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIAORIG"), {seqLente, db::FieldType::Integer}},
       {QStringLiteral("STATUSNOTA"), {statusNota, db::FieldType::String}}});
}
