// The named rules of the confirmation's check lists (see regrasConfirmacao.h).
#include "commercial/notes/regrasConfirmacao.h"

#include "base/DmTSI.h"
#include "base/parametroSim.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/armazemNota.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace regrasConfirmacao {

TNotaVista::TNotaVista(db::DataSet& cab, std::function<QString(const QString&)> top, QChar letra)
    : cab_(cab), top_(std::move(top)), letra_(letra) {}

QString TNotaVista::Cab(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsString().trimmed() : QString();
}
qint64 TNotaVista::CabInt(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsInteger() : 0;
}
double TNotaVista::CabDbl(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return f ? f->AsFloat() : 0;
}
bool TNotaVista::CabVazio(const char* campo) const {
  const db::Field* f = cab_.FindField(QLatin1String(campo));
  return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}
QString TNotaVista::Top(const char* campo) const { return top_ ? top_(QLatin1String(campo)).trimmed() : QString(); }
qint64 TNotaVista::TopInt(const char* campo) const { return Top(campo).toLongLong(); }
QChar TNotaVista::Letra() const {
  if (!letra_.isNull()) return letra_;
  const QString tipMov = Cab("TIPMOV");
  return tipMov.isEmpty() ? QChar() : tipMov.at(0);
}

// ---- the header's confirmation ----------------------------------------------------------

void ValidaDataEntradaSaida(TDmTSI& dm, const TNotaVista& n) {
  if (dm.ParamInteiro(QStringLiteral("DTCALCVENC")) == 2 && n.CabVazio("DTENTSAI"))
    throw Exception(QStringLiteral("O campo Data de Ent./Saída é de preenchimento obrigatório."));
}

bool RefazTitulosAntes(TDmTSI& dm, const TNotaVista& n) {
  return dm.ParamInteiro(QStringLiteral("DTCALCVENC")) == 2 && n.Cab("STATUSNOTA") == QLatin1String("A") &&
         n.TopInt("ATUALFIN") != 0;
}

bool ConfirmadaNaTela(const TNotaVista& n) { return n.Cab("STATUSNOTA") == QLatin1String("L"); }

void ValidaCaixasDevolucao(const TNotaVista& n) {
  if (n.Letra() == QLatin1Char('D') && !DmEst().TemCaixas(n.NuNota(), 0))
    throw Exception(QStringLiteral("Devolução sem caixas vinculadas, não pode ser confirmada."));
}

void ValidaPrevisaoEntrega(TdmNumeracaoMotor& m, const TNotaVista& n) {
  if (n.Letra() != QLatin1Char('C') && n.Top("PROVISENTREGA") == QLatin1String("S")) m.ValidaPrevisaoEntrega(n.NuNota());
}

void ValidaDireitoAlteracao(bool podeIncluir, bool podeAlterar) {
  if (!podeIncluir && !podeAlterar) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
}

void ValidaNumeracaoManual(const TNotaVista& n) {
  if (n.CabInt("NUMNOTA") == 0 && n.Top("BASENUMERACAO") == QLatin1String("S"))
    throw Exception(QStringLiteral("Base de Numeração da TOP marcada para Manual e o número não foi informado."));
}

bool FaltaDigital(const TNotaVista& n) { return n.Top("AUTDIGITAL") == QLatin1String("S") && n.CabVazio("DIGITAL"); }

void ValidaEntradaWMS(TDmTSI& dm, const TNotaVista& n) {
  if (n.Top("UTILIZAWMS") == QLatin1String("N") || n.Top("TIPATUALWMS") != QLatin1String("E")) return;
  TdmWMS& wms = RegistroDmWMS::Instancia();
  if (!ParametroSim(dm, "CONFENTRMANWMS") && wms.NotaTemItensWMS(n.NuNota()))
    throw Exception(QStringLiteral(
        "'Atualização do WMS', na TOP, está configurada para 'Entrar', e isto não permite confirmação manual.\n"
        "A confirmação será automática após a conferência de entrada."));
  if (wms.NotaEnviadaWMS(n.NuNota(), QStringLiteral("E"))) wms.ValidaConfirmacaoRecebimento(n.NuNota());
}

bool FaltaConferenciaCompra(TDmTSI& dm, const TNotaVista& n) {
  return ParametroSim(dm, "CONFMULTCODBAR") && n.Top("EXIGECONF") == QLatin1String("S") &&
         n.Cab("APROVADO") == QLatin1String("N") && n.Cab("TIPMOV") == QLatin1String("C");
}

void ValidaTransferenciaConferida(TDmTSI& dm, const TNotaVista& n) {
  if (ParametroSim(dm, "EXIGECONFTRANSF") && n.Top("EXIGECONF") == QLatin1String("S") && n.Cab("APROVADO") == QLatin1String("N"))
    throw Exception(QStringLiteral("Transferência não conferida."));
}

bool EscolheTipoNegociacao(const TNotaVista& n, qint64 nroParcelas, qint64 tipoEscolhido) {
  return nroParcelas != 0 && tipoEscolhido == 0 && n.TopInt("ATUALFIN") != 0 && n.CabDbl("VLRNOTA") != 0;
}

// ---- the header's checks before confirming ------------------------------------------------

void ValidaNumeroNota(const TNotaVista& n) {
  if (n.Top("NUMSOMAUT") == QLatin1String("S") && n.Top("BASENUMERACAO") != QLatin1String("A") && n.CabInt("NUMNOTA") != 0)
    throw Exception(QStringLiteral("Número da nota não pode ser informado."));
  if (n.Top("BASENUMERACAO") == QLatin1String("S") && n.CabInt("NUMNOTA") == 0)
    throw Exception(QStringLiteral("Número de nota deve ser diferente de zero."));
}

void ValidaTransportadoraExigida(TDmTSI& dm, const TNotaVista& n) {
  if (n.Top("EXIGETRANSP") != QLatin1String("S") || n.CabInt("CODPARCTRANSP") != 0) return;
  // Accepted when the note's load order gives the carrier.
  if (n.CabInt("ORDEMCARGA") != 0 && n.Top("ATUALTRANSPNFOC") != QLatin1String("N") &&
      TdmNumeracaoMotor::TransportadoraOrdemCarga(dm, n.CabInt("CODEMP"), n.CabInt("ORDEMCARGA")) != 0)
    return;
  throw Exception(QStringLiteral("A TOP exige que a transportadora seja informada."));
}

void ValidaCupomAdiaEstoque(const TNotaVista& n) {
  if (n.Top("CUPOMFISCAL") == QLatin1String("S") && n.Top("ADIARATUALEST") == QLatin1String("S"))
    throw Exception(QStringLiteral(
        "TOP de Cupom Fiscal não pode estar configurada para atualizar estoq. a partir da confirmação."));
}

void ValidaTransportadoraFOB(const TNotaVista& n, bool transporteVisivel) {
  const QString cifFob = n.Cab("CIF_FOB");
  if ((cifFob.isEmpty() || cifFob == QLatin1String("F")) && n.CabInt("CODPARCTRANSP") == 0 && n.CabDbl("VLRFRETE") != 0 &&
      transporteVisivel)
    throw Exception(QStringLiteral("Frete FOB exige que a transportadora seja informada."));
}

void ValidaItemComOrigem(TdmNumeracaoMotor& m, const TNotaVista& n) {
  if (n.Top("EXIGECOTACAO") == QLatin1String("S") && !m.TemItensComOrigem(n.NuNota()))
    throw Exception(QStringLiteral("A TOP exige que tenha pelo menos 1 item Pedido/Nota de origem."));
}

void ValidaTaxaBoleta(bool temTaxa, const QString& tipJuro, const QString& tipTaxa) {
  if (temTaxa && tipJuro.trimmed() == QLatin1String("O") && tipTaxa.trimmed() == QLatin1String("U"))
    throw Exception(QStringLiteral("Sistema não preparado para Taxa para Boleta (Conta bancária) e Taxa "
                                   "Destacada (Tipo de Negociação)."));
}

}  // namespace regrasConfirmacao
