#include "base/nomesDatas.h"

#include <QStringList>

namespace nomes_datas {
const char* const kDias[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
const char* const kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                              "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
}  // namespace nomes_datas

QString NomeDiaSemana(int dia) { return dia >= 1 && dia <= 7 ? QString::fromUtf8(nomes_datas::kDias[dia - 1]) : QString(); }

QString NomeMes(int mes) { return mes >= 1 && mes <= 12 ? QString::fromUtf8(nomes_datas::kMeses[mes - 1]) : QString(); }

QString NomeDiaSemanaData(TDateTime data) { return NomeDiaSemana(os::DayOfWeek(data)); }

QString NomeMesData(TDateTime data) {
  int a = 0, m = 0, d = 0;
  os::DecodeDate(data, a, m, d);
  return NomeMes(m);
}
