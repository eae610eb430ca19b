#pragma once
// The data module of the report functions: one instance for the whole run
// of the program, owned by the central data module (its queries use its
// connection) and reached through dmTqrEval()
// (made on first use). Creating it registers the report functions with the
// evaluator, creates the accounting module when it is absent, and gives
// layouts the logged user's code and name (CodigoUsuarioLogado,
// NomeUsuarioLogado, as they were at that moment). Its datasets serve the
// business functions of the reports.
#include <QObject>

namespace db {
class Query;
class Field;
}  // namespace db

class TdmTqrEval : public QObject {
  Q_OBJECT
 public:
  explicit TdmTqrEval(QObject* dono = nullptr);
  ~TdmTqrEval() override;

  void DataModuleCreate();
  void DataModuleDestroy();

  db::Query* queSaldoDiasReal = nullptr;
  db::Query* queSaldoDiasBco = nullptr;
  db::Query* queUltVlr = nullptr;
  db::Query* quePesoDescontar = nullptr;
  db::Query* queTGCINF = nullptr;
  db::Query* queTGCCAL = nullptr;
  db::Query* incTGCCAL = nullptr;
  db::Query* queDescProgressValor = nullptr;
  db::Query* queDescProgressPerc = nullptr;
  db::Query* queDescProgressBase = nullptr;

  // The formula evaluator a credit analysis attached to the module; freed
  // with it.
  QObject* AvaliadorCredito = nullptr;
};

// The program's instance (made, owned by the central data module, when absent).
TdmTqrEval& dmTqrEval();
bool dmTqrEvalExiste();

// When the logical parameter USAREXPLONGA is "S", the text field of the
// query becomes a memo field (same name, label, width, size, visibility and
// read-only flag), so that expressions longer than a text column fit; an
// open query is closed for the change and opened again. Otherwise nothing.
void TrocaCampoPorMemo(db::Query& query, db::Field& campo);
