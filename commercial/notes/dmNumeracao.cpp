#include "commercial/notes/dmNumeracao.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "base/exportaTexto.h"
#include "base/security/metdreal.h"
#include "base/servicos/frmCompFinan.h"
#include "commercial/pricing/consultaComercial.h"
#include "commercial/pricing/dmCotacao.h"
#include "commercial/pricing/dmCusto.h"
#include "platform/db/Query.h"

struct TdmNumeracaoMotor::Interno {
  QPointer<TdmMetasONLine> orcamento;
  QPointer<TdmCusto> custo;
  QPointer<TdmCotacao> cotacao;
  std::unique_ptr<TdmIntercambio> intercambio;
  QPointer<TfrmCompFinan> compFinan;
  QHash<QString, QStringList> textos;  // the rewritten SQL texts by query name
};

TdmNumeracaoMotor::TdmNumeracaoMotor(TDmTSI& dm, QObject* dono)
    : TdmNumeracao(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB",
                                    {QStringLiteral("SELECT CAB.*"), QStringLiteral("FROM TGFCAB CAB"),
                                     QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});
  queTGFCAB->RequestLive = true;
  queTGFTOP = NovaConsultaComercial(this, dm_, "queTGFTOP",
                                    {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFTOP"),
                                     QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER"),
                                     QStringLiteral("AND DHALTER = :DATA")});
  queTGFNUM = NovaConsultaComercial(
      this, dm_, "queTGFNUM",
      {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFNUM"), QStringLiteral("WHERE ARQUIVO = :ARQUIVO"),
       QStringLiteral("AND CODEMP = :CODEMP"), QStringLiteral("AND SERIE = :SERIE"),
       QStringLiteral("AND (CODMODDOC = 0 OR CODMODDOC = :CODMODDOC)"), QStringLiteral("ORDER BY CODMODDOC DESC")});
  queTGFNUM->RequestLive = true;
}

TdmNumeracaoMotor::~TdmNumeracaoMotor() = default;

void TdmNumeracaoMotor::AbreNota(qint64 nuNota) {
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
}

void TdmNumeracaoMotor::AbreTOP(int codTipOper, TDateTime dhAlter) {
  if (queTGFTOP->Active() && queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      queTGFTOP->ParamByName(QStringLiteral("DATA")).AsDateTime() == dhAlter)
    return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DATA")).SetAsDateTime(dhAlter);
  queTGFTOP->Open();
}

void TdmNumeracaoMotor::CarregaNota(qint64 nuNota) {
  AbreNota(nuNota);
  AbreTOP(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
}

void TdmNumeracaoMotor::GravaCustosPendentes() {}

void TdmNumeracaoMotor::LePautaCompra() {}

QStringList TdmNumeracaoMotor::TextoSQL(const QString& nome) const { return d_->textos.value(nome); }

QHash<QString, QStringList> TdmNumeracaoMotor::ReescreveSQL(const QHash<QString, QStringList>& textos,
                                                            const TParamNumeracao& p, const QString& banco,
                                                            bool colunaDespLocInter, bool tabelasErr) {
  return textos;
}

TdmMetasONLine& TdmNumeracaoMotor::Orcamento() {
  if (!d_->orcamento) d_->orcamento = new TdmMetasONLine(this);
  return *d_->orcamento;
}

TdmCusto& TdmNumeracaoMotor::Custo() {
  if (!d_->custo) d_->custo = new TdmCusto(dm_, this);
  return *d_->custo;
}

TdmCotacao& TdmNumeracaoMotor::Cotacao() {
  if (!d_->cotacao) d_->cotacao = new TdmCotacao(dm_, this);
  return *d_->cotacao;
}

TdmIntercambio& TdmNumeracaoMotor::Intercambio() {
  if (!d_->intercambio) d_->intercambio = std::make_unique<TdmIntercambio>(dm_);
  return *d_->intercambio;
}

TfrmCompFinan& TdmNumeracaoMotor::CompFinan(int modo) {
  if (!d_->compFinan) d_->compFinan = CriaCompFinan(modo, this);
  return *d_->compFinan;
}

TdmNumeracaoMotor& DmNumeracao() { return static_cast<TdmNumeracaoMotor&>(RegistroDmNumeracao::Instancia()); }

void RegistraDmNumeracaoMotor(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmNumeracao::Registra([p] { return new TdmNumeracaoMotor(*p, QCoreApplication::instance()); });
}
