#include "commercial/pricing/frmAvaliador.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"

namespace {
[[noreturn]] void Falta() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
}  // namespace

TfrmAvaliador::TfrmAvaliador(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), avaliador_(new expr::Avaliador), ambiente_(new expr::Ambiente) {}

TfrmAvaliador::~TfrmAvaliador() = default;

void TfrmAvaliador::IniciaVariaveis() { Falta(); }
void TfrmAvaliador::AtribuiVariavel(const QString&, const QVariant&) { Falta(); }
void TfrmAvaliador::DesativaCache() { Falta(); }
void TfrmAvaliador::CarregaCabecalho(db::DataSet&, bool) { Falta(); }
void TfrmAvaliador::CalculaCustoItem(db::DataSet&, int, double&, TDateTime, const QString&, int) { Falta(); }
void TfrmAvaliador::SimulaCustoItem(db::DataSet&, int, double&, double&, double&, double&, double&, TDateTime,
                                    const QString&, int) {
  Falta();
}
double TfrmAvaliador::AvaliaFormula(const QString&) { Falta(); }
void TfrmAvaliador::CarregaCustoMedio(TDateTime) { Falta(); }
void TfrmAvaliador::DefineTabelaPreco(int) { Falta(); }
QString TfrmAvaliador::FormulaPrecoTabela(int) { Falta(); }
bool TfrmAvaliador::GravaPrecoVenda(int, int, const QString&, TDateTime, TDateTime, const QString&, double) {
  Falta();
}
void TfrmAvaliador::GravaPrecoFamilia(int, int, TDateTime, TDateTime, const QString&, double) { Falta(); }
void TfrmAvaliador::GravaCusto(int, int, const QString&, const QString&, double, double, bool, const QString&,
                               TDateTime, double, double, double, double, double, double, int) {
  Falta();
}
void TfrmAvaliador::GravaCustoFamilia(int, int, const QString&, TDateTime, double, double, double, double, double,
                                      int) {
  Falta();
}
QVariant TfrmAvaliador::Variavel(const QString&) const { return {}; }
db::Query* TfrmAvaliador::Fonte(const QString&) const { return nullptr; }
void TfrmAvaliador::RegistraFontes(const QList<db::Query*>&) { Falta(); }
void TfrmAvaliador::LimpaAmbiente() { Falta(); }
void TfrmAvaliador::DeclaraVariavel(const QString&, const QString&) { Falta(); }
void TfrmAvaliador::PreparaAmbiente() { Falta(); }
void TfrmAvaliador::AbreCom(db::Query&, const QVariant&) { Falta(); }

void CalculaIndicesNota(TDmTSI&, db::DataSet&, double&, double&, const QString&, double&) { Falta(); }
void CalculaValorUnitarioItem(TDmTSI&, db::DataSet&, double&, double&, double, double, double) { Falta(); }
