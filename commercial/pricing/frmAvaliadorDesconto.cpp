#include "commercial/pricing/frmAvaliador.h"

#include "platform/Exception.h"

namespace {
[[noreturn]] void FaltaDesconto() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
}  // namespace

void TfrmAvaliador::CalculaDescontoMaximo(int, double&) { FaltaDesconto(); }
void TfrmAvaliador::CalculaDescontoMaximoItem(db::DataSet&, double&) { FaltaDesconto(); }
double TfrmAvaliador::AvaliaFormulaFornecedor(int, int, const QString&, int) { FaltaDesconto(); }
double TfrmAvaliador::AvaliaFormulaResposta(int, const QString&, int, int, int, int) { FaltaDesconto(); }
double TfrmAvaliador::AvaliaFormulaItem(int, int, const QString&) { FaltaDesconto(); }
double TfrmAvaliador::AvaliaFormulaNota(int, const QString&) { FaltaDesconto(); }
