#include "print/frmFuncoesImpressao.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

struct TfrmFuncoesImpressao::Interno {
  TPreenchedorImpressao plano;
  TPreenchedorImpressao* preenchedor = nullptr;
};

namespace {
QPointer<TfrmFuncoesImpressao>& ModuloImpressao() {
  static QPointer<TfrmFuncoesImpressao> m;
  return m;
}
}  // namespace

TfrmFuncoesImpressao::TfrmFuncoesImpressao(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  setObjectName(QStringLiteral("frmFuncoesImpressao"));
  DataModuleCreate();
}

TfrmFuncoesImpressao::~TfrmFuncoesImpressao() { DataModuleDestroy(); }

void TfrmFuncoesImpressao::DataModuleCreate() {
  CriaConsultasModelo();
  CriaConsultasRender();
  CriaConsultasSaida();
}

void TfrmFuncoesImpressao::DataModuleDestroy() {}

QString TfrmFuncoesImpressao::ChaveRegistro() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

QStringList& TfrmFuncoesImpressao::Rastro() {
  static QStringList rastro;
  return rastro;
}

TPreenchedorImpressao* TfrmFuncoesImpressao::Preenchedor() const {
  return d_->preenchedor ? d_->preenchedor : &d_->plano;
}

void TfrmFuncoesImpressao::DefinePreenchedor(TPreenchedorImpressao* preenchedor) { d_->preenchedor = preenchedor; }

TfrmFuncoesImpressao& FuncoesImpressao() {
  QPointer<TfrmFuncoesImpressao>& m = ModuloImpressao();
  if (!m) m = new TfrmFuncoesImpressao(DmTSI(), QCoreApplication::instance());
  return *m;
}

bool ExisteFuncoesImpressao() { return !ModuloImpressao().isNull(); }

void IniciaFuncoesImpressao() { FuncoesImpressao().EmailRemetente.clear(); }

void RegistraImpressaoModelos() {}
