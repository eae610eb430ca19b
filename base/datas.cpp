#include "base/datas.h"

#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

// The date of that day, or of the month's last day when the month is shorter.
TDateTime DataNoMes(int ano, int mes, int dia) {
  const int ultimo = DiasNoMes(ano, mes);
  return os::EncodeDate(ano, mes, dia > ultimo ? ultimo : dia);
}

// The date moved by a number of months, counted from January of year 0 so
// that no count makes a loop; a year outside 1 to 9999 is no date.
TDateTime SomaMeses(TDateTime data, qint64 meses) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  const qint64 total = static_cast<qint64>(ano) * 12 + (mes - 1) + meses;
  if (total < 12 || total >= 10000 * 12) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return DataNoMes(static_cast<int>(total / 12), static_cast<int>(total % 12) + 1, dia);
}

}  // namespace

bool EhAnoBissexto(int ano) {
  return ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0);
}

int DiasNoMes(int ano, int mes) {
  static const int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes < 1 || mes > 12) return 0;
  return mes == 2 && EhAnoBissexto(ano) ? 29 : dias[mes - 1];
}

TDateTime PrimeiroDiaMes(TDateTime data) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  return os::EncodeDate(ano, mes, 1);
}

TDateTime UltimoDiaMes(TDateTime data) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  return os::EncodeDate(ano, mes, DiasNoMes(ano, mes));
}

TDateTime PrimeiroDiaAposMeses(int meses, TDateTime data) {
  if (meses <= 0 || data < 1) return 0;
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  const int total = ano * 12 + (mes - 1) + (meses - 1);
  return os::EncodeDate(total / 12, total % 12 + 1, 1);
}

QString DataVazia() {
  const QChar separador = os::Regional().DateSeparator;
  QString texto = os::DateToStr(0);
  for (QChar& c : texto)
    if (c != separador) c = QLatin1Char(' ');
  return texto.left(10);
}

bool ValidaPeriodo(const QString& dataInicial, const QString& dataFinal) {
  const QString vazia = DataVazia();
  TDateTime inicial = 0;
  TDateTime final = 0;
  if (dataInicial != vazia && !os::TryStrToDate(dataInicial, inicial)) return false;
  if (dataFinal != vazia && !os::TryStrToDate(dataFinal, final)) return false;
  return final == 0 || final >= inicial;
}

TDateTime IncMes(TDateTime data, int meses) {
  return SomaMeses(data, meses);
}

TDateTime DecMes(TDateTime data, int meses) {
  return SomaMeses(data, -static_cast<qint64>(meses));
}

int MesesEntre(int mesInicial, int mesFinal, int anoInicial, int anoFinal) {
  const qint64 inicial = static_cast<qint64>(anoInicial) * 100 + mesInicial;
  const qint64 final = static_cast<qint64>(anoFinal) * 100 + mesFinal;
  if (inicial <= 0 || final <= 0 || final < inicial) return 0;
  const qint64 meses = (static_cast<qint64>(anoFinal) - anoInicial) * 12 + (mesFinal - mesInicial) + 1;
  return meses < 0 ? 0 : static_cast<int>(meses);
}

int DiaDoMes(TDateTime data) { return DiaData(data); }
QString SubstituiCaractere(const QString& texto, QChar antigo, QChar novo) {
  return TrocaCaractere(texto, antigo, novo);
}
bool EhBissexto(int ano) { return EhAnoBissexto(ano); }
TDateTime InicioDoMes(TDateTime data) { return PrimeiroDiaMes(data); }
int QtdDiasMes(int ano, int mes) { return DiasNoMes(ano, mes); }
TDateTime FimDoMes(TDateTime data) { return UltimoDiaMes(data); }

QString CortaNiveisVazios(const QString& codigo) {
  if (codigo.isEmpty()) return QString();
  const qsizetype pos = codigo.indexOf(QStringLiteral(". "));
  return pos < 0 ? codigo : codigo.left(pos);
}

int ContaPosicoesMascara(const QString& mascara) {
  int posicoes = 0;
  for (QChar c : mascara)
    if (c == QLatin1Char('9') || c == QLatin1Char('a')) ++posicoes;
  return posicoes;
}
