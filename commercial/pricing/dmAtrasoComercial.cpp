/*
 * Gives callers one way to reach the TdmAtrasoComercial held by RegistroDmAtraso, registering its
 * factory when the registry holds another type. The member operations raise Exception as their
 * whole body, so they read no argument, change no state and deliver no result. Control runs from
 * DmAtraso() to the registry, from there to the factory, and back as a reference.
 */
#include "commercial/pricing/dmAtrasoComercial.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
// AbreAtraso at the end of the file does not catch this exception, so it reaches that function's
// caller too.
void TdmAtrasoComercial::Abre(int codParc, TDateTime data) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

QString TdmAtrasoComercial::MensagemAtraso() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
int TdmAtrasoComercial::DiasAtraso() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
qint64 TdmAtrasoComercial::ValorAtraso() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::AbreMatriz(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
int TdmAtrasoComercial::CodParcMatriz() const { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::AvisoBloqueio(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::MensagemBloqueio(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::VerificaBloqueioPrazo(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ValidaParceiro(const QString& modoAtraso, int codParc, qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::AbreNota(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmAtrasoComercial::EhVendaVista() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmAtrasoComercial::EhVendaVistaOuConsumidor() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmAtrasoComercial::EhCupomFiscal() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
// The throw comes before limite or solicitou is assigned, so a caller that catches it still holds
// its own values: a limite passed in as 500 is still 500.
bool TdmAtrasoComercial::VerificaLiberacao(qint64 nuNota, int evento, qint64& limite, qint64 atual, double total, bool& solicitou, bool mostraDialogo, int sequencia, const QString& observacao) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::MarcaLiberacaoItem(qint64 nuNota, int evento, const QString& observacao, const QString& tabela, int sequencia) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ExcluiLiberacaoPendente(int evento) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TdmAtrasoComercial::TabelaEvento(int evento) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ValidarCapM3(qint64 nuNota, QStringList* pendentes, bool mostraDialogo, QStringList* erros) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::SaldoBonificacaoProjeto(int codProj, qint64& limite, qint64& usado) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
// This and the next five accessors return references, so a caller has no null to test for and
// learns of a failure only through the exception.
TDMGeraFin& TdmAtrasoComercial::GeraFin() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
TfrmAvaliador& TdmAtrasoComercial::Avaliador() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
TdmDesconto& TdmAtrasoComercial::Desconto() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
TdmMargem& TdmAtrasoComercial::Margem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
TdmLimCredito& TdmAtrasoComercial::LimCredito() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
TdmTPVTaxas& TdmAtrasoComercial::TPVTaxas() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

// Completes the nested type ahead of the constructor and destructor; it carries no state.
struct TdmAtrasoComercial::Interno {};

// The owner goes to the base class, while dm_ is bound to the data module separately, so the two
// could be different objects.
TdmAtrasoComercial::TdmAtrasoComercial(TDmTSI& dm, QObject* dono) : TdmAtraso(dono), dm_(dm) {}
TdmAtrasoComercial::~TdmAtrasoComercial() = default;

// The registry may already hold an instance of another TdmAtraso type, so the type is tested on
// each call rather than assumed.
TdmAtrasoComercial& DmAtraso() {
  auto* a = dynamic_cast<TdmAtrasoComercial*>(&RegistroDmAtraso::Instancia());
  if (!a) {
    RegistraDmAtrasoComercial();
    // This cast is unchecked: it relies on the registry handing out an object made by the factory
    // registered on the line before.
    a = static_cast<TdmAtrasoComercial*>(&RegistroDmAtraso::Instancia());
  }
  return *a;
}
void RegistraDmAtrasoComercial() {
  // The lambda puts off both the construction and the DmTSI() calls until the registry runs it.
  // The same object then serves as data module and as owner.
  RegistroDmAtraso::Registra([] { return new TdmAtrasoComercial(DmTSI(), &DmTSI()); });
}
void AbreAtraso(int codParc, TDateTime data) { DmAtraso().Abre(codParc, data); }
