#pragma once
// The budget results of a note: for the budget goal the note touches, the
// expense budget of its goal row with its changes, what was realised, what
// is committed, the balance and what awaits confirmation, for the note's
// period and for the whole year. No widget: the window shows these values.
#include <QDate>
#include <QVariantMap>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace metasReal {

struct TValoresOrcamento {
  num::Decimal orcado, suplementacao, antecipacao, transferencias, transfSaldo;
  num::Decimal realizado, compromisso, pendente;
  // Budget and its changes, less what was realised and committed (what
  // awaits confirmation is not taken off).
  num::Decimal Saldo() const {
    return orcado + suplementacao + antecipacao + transferencias + transfSaldo - realizado - compromisso;
  }
};

struct TResultadoOrcamento {
  int codMeta = 0;
  QString descricao;
  QDate inicio, fim;        // the period
  QDate inicioAno, fimAno;  // the year, when shown
  bool mostraAno = true;
  TValoresOrcamento periodo, ano;
};

class TResultadosOrcamento {
 public:
  explicit TResultadosOrcamento(TDmTSI& dm);
  // The results of the note's budget: from its first budget movement when
  // it has one, else from the first goal of its TOP. A number that is no
  // note with budget data gives the values of goal 0 (zeros).
  TResultadoOrcamento Calcula(qint64 nuNota);

 private:
  TValoresOrcamento Valores(const QVariantMap& cfg, const QVariantMap& chave, const QDate& ini, const QDate& fim);
  num::Decimal Realizado(const QVariantMap& cfg, const QVariantMap& chave, const QDate& ini, const QDate& fim);
  TDmTSI& dm_;
};

}  // namespace metasReal
