#pragma once
// Block E of the digital fiscal book file: the ICMS assessment of the
// company's own operations per sub-period (E100 to E116), the substituted
// ICMS per state (E200 to E250) and the IPI (E500 to E530), from the
// assessment rows of the month, the fiscal books and what blocks C and D
// left behind (the adjustment totals of their documents and the
// substituted tax per state).
#include <QDate>
#include <QString>
#include <QVector>
#include <array>
#include <functional>

#include "fiscal/efd/escritorEFD.h"
#include "platform/num/Decimal.h"

class TdmLIV;
namespace db {
class Connection;
}

namespace efd {

struct Subperiodo {
  QDate inicio, fim;
};
// The parts of the period by the book frequency: "M" one, "Q" fortnights
// (not for the IPI), "D" ten-day parts of the start's month, each cut at
// the period's end. Any other frequency throws Exception with the message
// the company must read.
QVector<Subperiodo> Subperiodos(const QString& frequencia, const QDate& inicio, const QDate& fim, bool ipi);

struct ParametrosApuracao {
  int codemp = 0;
  QDate inicio, fim;
  QString uf;  // the run's state filter: blank or " TODAS" for every state
  QString ufEmpresa, saldoLivQuinz, saldoLivQuinzIPI;
};
// The company's state and frequencies.
ParametrosApuracao CarregaParametrosApuracao(db::Connection& c, int codemp, const QDate& inicio, const QDate& fim,
                                             const QString& uf);

class ApuracaoEFD {
 public:
  // The eight adjustment totals of the documents of a sub-period (own
  // credits, debits, deductions, special debits, then the same for
  // substitution), by the documents' book dates.
  using TotaisAjuste = std::array<num::Decimal, 8>;
  using TotaisDoPeriodo = std::function<TotaisAjuste(const QDate& inicio, const QDate& fim)>;
  ApuracaoEFD(TdmLIV& liv, db::Connection& c, EscritorEFD& w, ParametrosApuracao p, TotaisDoPeriodo totaisC197 = {});

  // The whole block with its opening and closing records.
  void GeraBlocoE();
  void GravaRegistroE100();
  void GravaRegistroE200();
  void GravaRegistroE500();
  void IncluiRegistroE100(bool comE110, const QDate& inicio, const QDate& fim);
  void IncluiRegistroE200(const QString& uf, int coduf, const QDate& inicio, const QDate& fim);
  void IncluiRegistroE500(const QDate& inicio, const QDate& fim);

  // Substituted tax of one state between two days (both included).
  num::Decimal SomaSTDevolucao(const QString& uf, const QDate& inicio, const QDate& fim) const;
  num::Decimal SomaSTRessarcimento(const QString& uf, const QDate& inicio, const QDate& fim) const;
  num::Decimal SomaSTOutrosCreditos(const QString& uf, const QDate& inicio, const QDate& fim) const;
  num::Decimal SomaSTRetencao(const QString& uf, const QDate& inicio, const QDate& fim) const;

  // The product code of E113/E240 (default: the product's own code).
  std::function<QString(qint64 codprod)> CodigoItem;
  // The authority's model code of a document model (default: zero-filled).
  std::function<QString(qint64 codmoddoc)> CodigoModelo;

 private:
  // Six totals by the digit of the code: other debits, reversals of
  // credits, other credits, reversals of debits, deductions, special debits.
  using Seis = std::array<num::Decimal, 6>;
  void DefineTabelas();
  void GeraRegistroE110(const QDate& inicio, const QDate& fim);
  Seis GeraRegistroE111(const QDate& inicio, const QDate& fim);
  Seis AjustesDoMes(const QString& imposto, int coduf, const QDate& inicio, const QString& reg,
                    const QString& regProc, const QString& regDoc, const QString& indicador);
  void GeraProcesso(const QString& reg, const QVariantMap& ajuste);
  num::Decimal GeraDocumentos(const QString& reg, qint64 nuaja);
  void GeraObrigacoes(const QString& reg, const QString& tipo, int coduf, const QDate& inicio);
  void GeraRegistroE115(const QDate& inicio);
  void GeraRegistroE210(const QString& uf, int coduf, const QDate& inicio, const QDate& fim);
  void GeraRegistroE510(const QDate& inicio, const QDate& fim);
  void GeraRegistroE520(const QDate& inicio);
  void GeraRegistroE530(const QDate& inicio);
  num::Decimal SomaST(const QString& uf, const QDate& inicio, const QDate& fim,
                      const std::function<bool(int)>& cfop) const;
  QString FiltroUF(const QString& alias) const;
  bool Gerado(const char* reg) const;

  TdmLIV& liv_;
  db::Connection& c_;
  EscritorEFD& w_;
  ParametrosApuracao p_;
  TotaisDoPeriodo c197_;
  num::Decimal ipiSaidas_, ipiEntradas_, ipiOutrosDebitos_, ipiOutrosCreditos_;
  // The block's totals over its sub-periods and states, checked against the
  // month's documents at the block's end.
  struct Escrito {
    bool e110 = false, e210 = false, e520 = false;
    num::Decimal debitos, creditos, retencaoST, debitosIPI, creditosIPI;
  } escrito_;
  void ConfereComDocumentos();
};

}  // namespace efd
