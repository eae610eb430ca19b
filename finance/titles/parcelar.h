#pragma once
// Instalments of an open title, apart from their dialog: the date and
// interest routines the renegotiation and contract windows call too, the
// rows an open title is split into (down payment, simple, compound and
// annuity interest, duplication, the rest on the last row), and the write
// of a split in one transaction that refuses a title another user changed
// meanwhile.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace db {
class Connection;
}

namespace parcelar {

// ---- routines ----------------------------------------------------------------------
// Data moved `meses` months ahead, the day cut to the last day of a shorter
// month (Gregorian leap years), the time dropped; also stored in `data`.
TDateTime IncrementaMes(TDateTime& data, int meses);
// Base raised to n - 1 (menosUm) or n; an exponent of 0 or less gives 1.
double Potencia(int n, bool menosUm, double base);
num::Decimal Potencia(int n, bool menosUm, num::Decimal base);
// valor + valor x taxa / 100, to four places.
num::Decimal ValorComJuroSimples(num::Decimal valor, num::Decimal taxa);
// valor x Potencia(n, menosUm, 1 + taxa / 100), to four places.
num::Decimal ValorComJuroComposto(int n, bool menosUm, num::Decimal valor, num::Decimal taxa);

// The frequency texts of the dialog, in order.
QStringList Frequencias();
// The next due date after `data` for the frequency text (`dias` for
// "Personalizada"); an unknown text moves one day.
TDateTime ProximoVencimento(TDateTime data, const QString& frequencia, int dias);
// "Mensal" to "Anual".
bool FrequenciaMensal(const QString& frequencia);

// The greatest numeric instalment part among `partes` (texts that are no
// whole number ignored), 0 when none.
int MaiorDesdobramento(const QStringList& partes);
// The most parts the column holds.
constexpr int kMaximoDesdobramento = 99;

// Whether a value as a user read it still equals the value stored now:
// nulls alike, dates and times by their moment, numbers as decimals, texts
// without trailing blanks.
bool IguaisAoGravado(const QVariant& a, const QVariant& b);

// ---- the split ------------------------------------------------------------------------
enum Tipo { JuroSimples = 0, JuroComposto = 1, JuroCompostoFixas = 2, Duplicacao = 3, JuroSimplesComposto = 4 };
enum Gravacao { SomadoAoValor = 0, SeparadoDoValor = 1, SeparadoNegociado = 2 };

struct TOpcoes {
  int Tipo = JuroCompostoFixas;
  int Parcelas = 2;
  num::Decimal Juro, Multa;  // percent
  QString Frequencia = QStringLiteral("Mensal");
  int Dias = 1;
  bool ComEntrada = false;
  num::Decimal Entrada;
  bool Historico = false;
  int GravaJuros = SeparadoDoValor, GravaMulta = SeparadoDoValor;
  bool CopiarRateio = false;
  QChar BaseVencimento = QLatin1Char('O');  // O original, N negotiation, H today, U typed
  QDate DataInformada;
};

// What the split reads of the title.
struct TTitulo {
  num::Decimal ValorMaisJuros;  // VLRDESDOB + VLRJURO (TIPJURO "1") + VLRMULTA (TIPMULTA "1") - VLRDESC
  num::Decimal JuroEmbut, MultaEmbut, JuroNegoc, MultaNegoc;
  QDate DtVenc, DtNeg;
  QString Historico;
};
// ValorMaisJuros of a title row (column name -> value).
num::Decimal ValorMaisJuros(const QVariantMap& titulo);

struct TLinha {
  bool Entrada = false;
  num::Decimal VlrDesdob, VlrJuro, VlrMulta, JuroEmbut, MultaEmbut, JuroNegoc, MultaNegoc;
  QDate DtVenc, DtVencInic;
  QString Desdobramento;
  QString Historico;
};

// The rows of the split: the first is the title itself. `maiorParte` is
// the greatest part of the title's note (0 without a note), `hoje` the
// server date. Refuses parts past kMaximoDesdobramento and a row of value 0.
QList<TLinha> CalculaParcelas(const TOpcoes& o, const TTitulo& t, int maiorParte, const QDate& hoje);

// The columns set to zero on every row before its values are written.
const QStringList& ColunasZeradas();

// Splits the open title `nuFin` as `o` says in one transaction (a savepoint
// inside the caller's): the title is locked and read again, refused when it
// was written off, renegotiated, carries a commission of its own, or
// differs from `lido` (the row as the user saw it: another user changed it
// meanwhile); the title becomes the first row and the others are inserted
// as new titles numbered by the title counter, with the apportionment
// copied when asked. Returns the NUFIN of every row, the title's first.
QList<qint64> Parcela(db::Connection& c, qint64 nuFin, const TOpcoes& o, const QVariantMap& lido, bool travaDhMov,
                      bool naoAlteraDtNeg);

}  // namespace parcelar
