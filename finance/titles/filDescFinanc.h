#pragma once
// "Aplicação de Descontos Financeiros por Parceiro": the discounts applied
// to one title. It proposes once the discounts contracted for the title's
// partner on its negotiation date, lets the user set what is applied,
// spreads it over the partner's confirmed notes (page "Notas"), checks the
// notes against the title, writes the total into the title's VLRDESC and
// asks for a release of event 32 past the user's limit. The notes' rows are
// changed inside the dialog's own transaction: OK commits them with the
// title's discounts, cancel rolls them back.
#include <QDate>
#include <QMap>
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "base/servicos/IFilDescFinanc.h"
#include "platform/num/Decimal.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TforFiltros;
class TfrmPesq;
class QTabWidget;
class TTovGrade;
namespace db {
class Connection;
class DataSet;
class Query;
class Transaction;
class UpdateSQL;
}

namespace descontosFinanceiros {

struct TProposta {
  qint64 CodDesc = 0;
  QString DescrDesc;
  num::Decimal Contratado;
};
// The contracted discounts of the title's partner on its negotiation date
// (the title as stored): of several periods of one kind the one that
// started last; a percentage applies to vlrDesdob, a value gives what the
// partner's other titles of the period have not used.
QList<TProposta> Propostas(db::Connection& c, qint64 nuFin, num::Decimal vlrDesdob);
// Checks the notes' totals per kind against the title's applied discounts.
void ConfereDescontosNotas(const QMap<qint64, num::Decimal>& aplicados, const QMap<qint64, num::Decimal>& notas);
// A kind's share of a whole, in percent with four places (100 when the
// whole is 0).
num::Decimal Percentual(num::Decimal parte, num::Decimal todo);
// The column the title's discounts are ordered by, as kept in the
// settings: one of the dataset's columns that can be ordered, else
// DESCRDESC.
QString ColunaOrdem(const QString& guardada);

}  // namespace descontosFinanceiros

class TdlgDescFinanc : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TdlgDescFinanc(QWidget* parent = nullptr);
  ~TdlgDescFinanc() override;

  QTabWidget* pgcPaginas = nullptr;
  TTovGrade *griDFA = nullptr, *griNotas = nullptr, *griDFN = nullptr, *griTotaisFinanc = nullptr, *griTotaisNotas = nullptr;
  db::Query *queTGFDFA = nullptr, *queNotas = nullptr, *queTGFDFN = nullptr, *queTotaisFinanc = nullptr,
            *queTotaisNotas = nullptr;
  QLabel* lblTotaisDFA = nullptr;
  TforFiltros* Filtros = nullptr;
  QPushButton* btnFiltros = nullptr;
  db::Query* quelTGFDFI = nullptr;  // the discount kinds of the search
  QAction *popPaginaAnterior = nullptr, *popProximaPagina = nullptr;
  db::UpdateSQL* updTGFDFA = nullptr;
  QLineEdit *edtVlrDesdob = nullptr, *edtDesdobContratado = nullptr, *edtDesdobAplicado = nullptr;
  QLineEdit *calDataIni = nullptr, *calDataFin = nullptr;
  QPushButton* btnAplicar = nullptr;

  qint64 NuFin = 0, CodParc = 0;
  num::Decimal VlrDesdob;
  QDate DtNeg;
  int RecDesp = 1;
  bool Editavel = true, AlteradoPeloSistema = false;
  // The notes' discounts changed since the notes were listed.
  bool NotasAlteradas = false;
  // The order of the title's discounts (a column of queTGFDFA).
  QString Ordem = QStringLiteral("DESCRDESC");
  bool OrdemDescendente = false;
  num::Decimal TotalContratado, TotalAplicado, TotalDiferenca;

  // The entry routine: true when confirmed and written.
  bool AplicaDescontos(db::DataSet* titulo, qint64 nuFin, qint64 codParc, bool editavel, num::Decimal vlrDesdob,
                       const QDate& dtNeg, int recDesp);
  void CarregaDescontosContratados(qint64 nuFin, num::Decimal vlrDesdob);
  void AtualizaTotais();
  void btnAplicarClick();  // the notes of the period
  void btnOKClick();
  void btnCancelaClick();
  void queTGFDFABeforePost();
  void queTGFDFNNewRecord();
  void queTGFDFNBeforePost();
  void queTGFDFNBeforeEditOuDelete(bool exclusao);
  void queNotasAfterScroll();
  // Orders the title's discounts by a column title (clicking the current
  // one again reverses the order).
  void OrdenaPor(const QString& coluna);
  // The per-kind totals over the notes: of the title, and of the current
  // note.
  void AbreTotais();
  // The search of the kind of a new row (a double click on its code).
  void PesquisaDesconto();
  // The applied discounts by kind, and the notes' totals by kind.
  QMap<qint64, num::Decimal> Aplicados() const;
  QMap<qint64, num::Decimal> TotaisNotas() const;
  num::Decimal PercentualContratado(qint64 codDesc) const;

  static std::function<int(TdlgDescFinanc&)> ExecutaModal;
  static std::function<int(TfrmPesq&)> ExecutaPesquisa;
  // The settings' form name of the column order (user 0).
  static QString ChaveOrdem() { return QStringLiteral("filDescFinanc"); }

 private:
  void AbreNotasDaNota();
  void AbreTGFDFA();
  db::Transaction& Transacao();
  std::unique_ptr<db::Transaction> tr_;
  db::DataSet* titulo_ = nullptr;
};

class TfilDescFinancFinanceiro : public TfilDescFinanc {
 public:
  using TfilDescFinanc::TfilDescFinanc;
  void ExibeDescontosTitulo(qint64 nuFin, int recDesp, TDateTime dtNeg, double vlrDesdob, bool editavel,
                            qint64 codParc) override;
};

void RegistraDescFinanc();
