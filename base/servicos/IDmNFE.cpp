#include "base/servicos/IDmNFE.h"
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/Exception.h"
#include "platform/os/SettingsStore.h"

QPointer<TdmNFE> dmNFE;

namespace {
TFabricaDmNFE& Fabrica() {
  static TFabricaDmNFE fabrica;
  return fabrica;
}
}  // namespace

TdmNFE::TdmNFE(QObject* dono) : QObject(dono) { setObjectName(QStringLiteral("dmNFE")); }

void RegistraFabricaDmNFE(TFabricaDmNFE fabrica) { Fabrica() = std::move(fabrica); }

TdmNFE* CriaInstanciaDmNFE(QObject* dono) {
  if (Fabrica()) return Fabrica()(dono);
  return new TdmNFE(dono);
}

bool TdmNFE::LeRetornoCTRC(qint64 nuNota) {
  Q_UNUSED(nuNota);
  throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado."));
}

int TdmNFE::NumeroAleatorio() {
  return static_cast<int>(QRandomGenerator::system()->bounded(1, LimiteNumeroAleatorio()));
}

qint64 TdmNFE::ContadorServico(const QString& servico) {
  // The web services' section of the workstation settings.
  const QString secao = QStringLiteral("VEX");
  const QString nome = QStringLiteral("ContadorChamaServico") + servico;
  const qint64 novo = os::SettingsStore::ReadInteger(secao, nome, 0) + 1;
  os::SettingsStore::WriteInteger(secao, nome, novo);
  return novo;
}

QStringList TdmNFE::DecodificaBase64(const QString& texto) {
  QString t = texto;
  t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  QStringList r;
  for (const QString& linha : t.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
    const QByteArray bytes = QByteArray::fromBase64(linha.trimmed().toLatin1());
    for (const QString& l : QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\\r?\\n")))) r << l;
  }
  return r;
}
