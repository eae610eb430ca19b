#include "platform/devices/EcfSimulado.h"

void TEcf::Verifica() const {
  if (!Respondendo) throw EComunicationErrorEcf(QStringLiteral("Impressora fiscal não responde."));
}

QString TEcf::NumeroCupom() {
  Verifica();
  return QString::number(UltimoCupom).rightJustified(6, QLatin1Char('0'));
}

bool TEcf::LeituraX() {
  Verifica();
  ++UltimoCupom;
  Registro << QStringLiteral("LeituraX");
  return true;
}

bool TEcf::FlagFiscal(int tipo) {
  Verifica();
  return tipo == 3 && ReducaoZHoje;
}

void TEcf::Suprimento(const QString& formaPagamento, double valor) {
  Verifica();
  ++UltimoCupom;
  Registro << QStringLiteral("Suprimento %1 %2").arg(formaPagamento).arg(valor, 0, 'f', 2);
}

void TdmEcfVex::InicializaECF() {
  Ecf.NumeroCupom();
  Inicializado = true;
}

void TdmEcfVex::RegistraSuprimento(const QString& formaPagamento, double valor) {
  Ecf.Suprimento(formaPagamento, valor);
}
