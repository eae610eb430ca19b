// Working days of a company: weekdays that are not rest days (parameters
// FOLGADOM ... FOLGASAB) and not holidays of the company's country, state or
// city (TSIFER; yearly holidays are stored in the year 1900).
#include <QSet>

#include "base/DmTSI.h"
#include "platform/db/Query.h"

namespace {

// A date of the year 1900 with the month and day of another (29 February,
// which 1900 lacks, becomes the 28th).
TDateTime Em1900(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(data, ano, mes, dia);
  if (mes == 2 && dia == 29) dia = 28;
  return os::EncodeDate(1900, mes, dia);
}

void ParametroCodigo(db::Query& q, const char* nome, const QVariant& valor) {
  db::Param& p = q.ParamByName(QString::fromLatin1(nome));
  if (!valor.isValid() || valor.isNull()) {
    p.Clear();
    p.DataType = db::FieldType::Integer;
  } else {
    p.SetAsInteger(valor.toLongLong());
  }
}

}  // namespace

int TDmTSI::ContaDiasUteis(TDateTime inicio, TDateTime fim) {
  if (!folgasLidas_) {
    // Sunday and Saturday rest unless told otherwise; weekdays only when told.
    folga_[1] = ParamLogico(QStringLiteral("FOLGADOM")) != QLatin1String("N");
    folga_[2] = ParamLogico(QStringLiteral("FOLGASEG")) == QLatin1String("S");
    folga_[3] = ParamLogico(QStringLiteral("FOLGATER")) == QLatin1String("S");
    folga_[4] = ParamLogico(QStringLiteral("FOLGAQUA")) == QLatin1String("S");
    folga_[5] = ParamLogico(QStringLiteral("FOLGAQUI")) == QLatin1String("S");
    folga_[6] = ParamLogico(QStringLiteral("FOLGASEX")) == QLatin1String("S");
    folga_[7] = ParamLogico(QStringLiteral("FOLGASAB")) != QLatin1String("N");
    folgasLidas_ = true;
  }
  const qint64 primeiro = static_cast<qint64>(os::DateOf(inicio));
  const qint64 ultimo = static_cast<qint64>(os::DateOf(fim));
  if (primeiro > ultimo) return 0;
  int porSemana = 0;
  for (int d = 1; d <= 7; ++d)
    if (!folga_[d]) ++porSemana;
  const qint64 dias = ultimo - primeiro + 1;
  qint64 conta = (dias / 7) * porSemana;
  for (qint64 d = primeiro + (dias / 7) * 7; d <= ultimo; ++d)
    if (!folga_[os::DayOfWeek(static_cast<TDateTime>(d))]) ++conta;
  return static_cast<int>(conta);
}

int TDmTSI::DiasUteis(int codEmp, TDateTime inicio, TDateTime fim) {
  const TDateTime primeiro = os::DateOf(inicio);
  const TDateTime ultimo = os::DateOf(fim);
  const int semana = ContaDiasUteis(primeiro, ultimo);  // reads the rest days
  if (primeiro > ultimo) return semana;

  queParametros->Close();
  queParametros->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queParametros->Open();
  // A company without a place matches only the holidays of every place.
  QVariant pais, estado, cidade;
  if (!queParametros->IsEmpty()) {
    pais = queParametros->FieldByName(QStringLiteral("PAIS")).Value();
    estado = queParametros->FieldByName(QStringLiteral("ESTADO")).Value();
    cidade = queParametros->FieldByName(QStringLiteral("CIDADE")).Value();
  }
  queParametros->Close();

  auto abre = [&](const char* recorrente, TDateTime de, TDateTime ate) {
    db::Query& q = *queDiasUteis;
    q.Close();
    q.ParamByName(QStringLiteral("INICIO")).SetAsDate(de);
    q.ParamByName(QStringLiteral("FIM")).SetAsDate(ate);
    q.ParamByName(QStringLiteral("RECORRENTE")).SetAsString(QLatin1String(recorrente));
    ParametroCodigo(q, "CODPAIS", pais);
    ParametroCodigo(q, "CODUF", estado);
    ParametroCodigo(q, "CODCID", cidade);
    q.Open();
  };
  // Every holiday date on a working weekday counts once, however many rows
  // (one-time and yearly, of several scopes) fall on it.
  QSet<qint64> feriados;
  auto conta = [&](TDateTime dia) {
    if (dia >= primeiro && dia <= ultimo && !folga_[os::DayOfWeek(dia)]) feriados.insert(static_cast<qint64>(dia));
  };

  abre("N", primeiro, ultimo);
  for (queDiasUteis->First(); !queDiasUteis->Eof(); queDiasUteis->Next())
    conta(os::DateOf(queDiasUteis->FieldByName(QStringLiteral("DTFERIADO")).AsDateTime()));

  int anoInicio = 0, anoFim = 0, mes = 0, dia = 0;
  os::DecodeDate(primeiro, anoInicio, mes, dia);
  os::DecodeDate(ultimo, anoFim, mes, dia);
  // Within one year only the days between the two dates; across the turn of
  // a year every yearly holiday may fall in the period.
  if (anoInicio == anoFim) abre("S", Em1900(primeiro), Em1900(ultimo));
  else abre("S", os::EncodeDate(1900, 1, 1), os::EncodeDate(1900, 12, 31));
  for (queDiasUteis->First(); !queDiasUteis->Eof(); queDiasUteis->Next()) {
    int a = 0, m = 0, d = 0;
    os::DecodeDate(queDiasUteis->FieldByName(QStringLiteral("DTFERIADO")).AsDateTime(), a, m, d);
    for (int ano = anoInicio; ano <= anoFim; ++ano) {
      TDateTime data = 0;
      if (os::TryEncodeDate(ano, m, d, data)) conta(data);
    }
  }
  queDiasUteis->Close();
  return semana - static_cast<int>(feriados.size());
}
