#include "base/periodos.h"

#include <algorithm>

#include "base/datas.h"
#include "base/rotinas.h"

TDateTime InicioPeriodo(int tipo, TDateTime data) {
  const TDateTime dia = os::DateOf(data);
  int ano = 0, mes = 0, d = 0;
  os::DecodeDate(dia, ano, mes, d);
  switch (tipo) {
    case 1: return dia - (os::DayOfWeek(dia) - 1);
    case 2: return os::EncodeDate(ano, mes, d <= 10 ? 1 : (d <= 20 ? 11 : 21));
    case 3: return os::EncodeDate(ano, mes, d <= 15 ? 1 : 16);
    case 4: return os::EncodeDate(ano, mes, 1);
    case 5:
    case 6:
    case 7:
    case 8: {
      const int n = tipo == 5 ? 2 : tipo == 6 ? 3 : tipo == 7 ? 4 : 6;
      return os::EncodeDate(ano, ((mes - 1) / n) * n + 1, 1);
    }
    case 9: return os::EncodeDate(ano, 1, 1);
    default: return data;
  }
}

TDateTime FimPeriodo(int tipo, TDateTime data) {
  const TDateTime inicio = InicioPeriodo(tipo, data);
  switch (tipo) {
    case 1: return inicio + 6;
    // The last ten days and the second half run to the month's last day.
    case 2: return DiaData(inicio) == 21 ? UltimoDiaMes(inicio) : inicio + 9;
    case 3: return DiaData(inicio) == 16 ? UltimoDiaMes(inicio) : inicio + 14;
    case 4: return UltimoDiaMes(inicio);
    case 5: return IncMes(inicio, 2) - 1;
    case 6: return IncMes(inicio, 3) - 1;
    case 7: return IncMes(inicio, 4) - 1;
    case 8: return IncMes(inicio, 6) - 1;
    case 9: return os::EncodeDate(AnoData(inicio), 12, 31);
    default: return data;
  }
}

QString TrocaExtensao(const QString& arquivo, const QString& extensao) {
  const qsizetype barra = std::max(arquivo.lastIndexOf(QLatin1Char('/')), arquivo.lastIndexOf(QLatin1Char('\\')));
  const qsizetype ponto = arquivo.lastIndexOf(QLatin1Char('.'));
  const QString base = ponto > barra ? arquivo.left(ponto) : arquivo;
  return base + QLatin1Char('.') + extensao;
}
