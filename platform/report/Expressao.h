#pragma once
// Report expressions: the evaluator of platform/expr, with two additions of
// report layouts. Field references are written DATASET.LABEL, where the
// label is the field's name as the dataset has it, blanks, points and accents
// included (the longest field name that matches wins). Sum, Count, Max, Min
// and Average are running values over the detail rows printed so far; they
// start again when the control is reset (after it prints, or at a break).
#include <QString>
#include <memory>
#include <vector>

#include "platform/expr/Avaliador.h"

namespace db {
class DataSet;
class Field;
}  // namespace db

namespace rel {

enum class TipoAgregado { Soma, Contagem, Maximo, Minimo, Media };

class ExpressaoRelatorio {
 public:
  // `nomeDados` is the dataset's name in the expression ("Query1").
  ExpressaoRelatorio(const QString& expressao, db::DataSet* dados, const QString& nomeDados);
  ~ExpressaoRelatorio();
  ExpressaoRelatorio(const ExpressaoRelatorio&) = delete;
  ExpressaoRelatorio& operator=(const ExpressaoRelatorio&) = delete;

  // The value for the current record (aggregates: their running values).
  expr::Resultado Valor() const;
  // The value as printed: numbers and dates through the mask when there is one.
  // `numero`/`valor`, when given, tell whether the value is a number and which.
  QString Texto(const QString& mascara, bool* numero = nullptr, double* valor = nullptr) const;
  bool TemAgregado() const { return !agregados_.empty(); }
  // A detail row was printed: every aggregate takes its value.
  void Acumula();
  void Zera();
  // The expression as given to the evaluator (field references and
  // aggregates rewritten), for messages and tests.
  const QString& Reescrita() const { return reescrita_; }

 private:
  struct Agregado;
  friend struct ContextoExpressao;
  QString Reescreve(const QString& origem);
  expr::Resultado ValorCampo(int i) const;

  db::DataSet* dados_;
  QString nomeDados_;
  std::vector<db::Field*> campos_;
  std::vector<std::unique_ptr<Agregado>> agregados_;
  QString reescrita_;
  expr::Avaliador avaliador_;
  enum class Forma { Geral, Constante, Campo, Agregado } forma_ = Forma::Geral;
  expr::Resultado constante_;
};

// The result as text: numbers through FormatFloat when a mask is given,
// otherwise with the regional settings.
QString TextoDoResultado(const expr::Resultado& r, const QString& mascara);

}  // namespace rel
