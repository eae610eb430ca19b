#include "pos/retail/dmNotas.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"

namespace dmNotas {

bool Ligado(TDmTSI& dm, const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); }

QString Mascara(TDmTSI& dm, const char* chave) {
  const QString m = dm.ParamTexto(QString::fromLatin1(chave));
  return m.isEmpty() ? QStringLiteral("###,###,##0.00") : m;
}

// The authorisation new modules start with, registered by the cash windows.
std::function<bool()>& PedeGerentePadrao() {
  static std::function<bool()> pede;
  return pede;
}

}  // namespace dmNotas

using namespace dmNotas;

TdmNotas::TdmNotas(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmNotas"));
  ValCancItem = Ligado(dm_, "VALCANCITEM");
  ValCancCupom = Ligado(dm_, "VALCANCCUPOM");
  TipNegVarejo = Ligado(dm_, "TIPNEGVAREJO");
  RegistroDmPAF::Instancia();
  MascaraQuantidade = Mascara(dm_, "_MQTD");
  MascaraVenda = Mascara(dm_, "_MVEN");
  PedeGerenteCaixa = PedeGerentePadrao();
}

void TdmNotas::RegistraPedeGerenteCaixa(std::function<bool()> pede) { PedeGerentePadrao() = std::move(pede); }

TdmNotas& TdmNotas::Instancia() {
  static QPointer<TdmNotas> i;
  // The module belongs to the central data module it reads from.
  if (!i || &i->dm_ != &DmTSI()) i = new TdmNotas(DmTSI(), &DmTSI());
  return *i;
}

int TdmNotas::ModeloCupom() {
  if (modeloCupom_ == 0) modeloCupom_ = static_cast<int>(dm_.ParamInteiroUsuario(QStringLiteral("MODELOCUPOM")));
  return modeloCupom_;
}

int TdmNotas::EmpresaModeloCupom() {
  const int modelo = ModeloCupom();
  if (modelo == 0) throw Exception(QStringLiteral("Não encontrado modelo de cupom para usuário logado."));
  const QVariant codEmp = dm_.dba.SelectValue(QStringLiteral("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                              {{QStringLiteral("NUNOTA"), {modelo, db::FieldType::Integer}}});
  if (!codEmp.isValid() || codEmp.isNull() || codEmp.toInt() == 0)
    throw Exception(QStringLiteral("O modelo de cupom informado para o usuário logado, não existe\r\n"
                                   "ou seus dados estão incompleto."));
  return codEmp.toInt();
}

void TdmNotas::AutorizaCancelamento(int tipo) {
  ValCancCupom = Ligado(dm_, "VALCANCCUPOM");
  // Nobody logged in cannot stand for a cancellation.
  if (dm_.CodUsuLogado == 0)
    throw Exception(QStringLiteral("Cancelamento não autorizado: nenhum usuário identificado."));
  QString assunto;
  if (tipo == 0) {
    if (!ValCancItem) return;
    assunto = QStringLiteral("item");
  } else if (tipo == 1) {
    if (!ValCancCupom) return;
    assunto = QStringLiteral("venda");
  } else {
    throw Exception(QStringLiteral("Tipo inválido"));
  }
  if (!PedeGerenteCaixa || !PedeGerenteCaixa())
    throw Exception(QStringLiteral("Cancelamento de %1 não autorizado.").arg(assunto));
}

bool TdmNotas::PermiteTrocoEmCartao(num::Decimal troco) {
  return Ligado(dm_, "TROCOEMCARTAO") && UFEmpresa == QLatin1String("SC") && troco > num::Decimal::Inteiro(10);
}
