#pragma once
// The financial sub-form of the note header: the titles (TGFFIN) of the
// note shown in a panel of the header. The financial subsystem registers
// its factory at program start; the default sub-form answers as a note
// without titles: nothing to check, regenerate or delete.
#include <QDate>
#include <QObject>
#include <functional>

#include "platform/num/Decimal.h"

class QWidget;
namespace db {
class DataSet;
class Field;
}  // namespace db
class TfrmNotaFinanceiro;

// The implementation's factory: the sub-form of a header (dono), given the
// TOP's ALTNFCONF field, the header dataset and the panel it fills.
using TFabricaNotaFinanceiro =
    std::function<TfrmNotaFinanceiro*(QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho, QWidget* painel)>;
inline TFabricaNotaFinanceiro& FabricaNotaFinanceiro() {
  static TFabricaNotaFinanceiro fabrica;
  return fabrica;
}

class TfrmNotaFinanceiro : public QObject {
 public:
  explicit TfrmNotaFinanceiro(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmNotaFinanceiro"));
  }
  // The registered implementation's sub-form, or the default.
  static TfrmNotaFinanceiro* CreateSubForm(QObject* dono, db::Field* altNFConf, db::DataSet* cabecalho,
                                           QWidget* painel) {
    return FabricaNotaFinanceiro() ? FabricaNotaFinanceiro()(dono, altNFConf, cabecalho, painel)
                                   : new TfrmNotaFinanceiro(dono);
  }
  // The split column (DESDOBRAMENTO) is editable (purchase side).
  bool DesdobramentoEditavel = false;
  // The header has no compensation window.
  bool SemCompensacao = false;
  // The header's compensation window of the compensation warnings (owned by
  // the header); null without it.
  class TfrmCompFinan* Compensacao = nullptr;
  // Set by the header whenever it loads the note's operation type: the
  // provision flag ("S"/"N"), the receivable/payable sign (the TOP's
  // ATUALFIN: 1, -1, 0) and the title type of the compensation routine (-1
  // when the note has none).
  QString Provisao = QStringLiteral("N");
  int RecDesp = 0;
  int TipTitCompensacao = -1;
  // The header's check that another user did not confirm the note while
  // this one typed (raises; empty: nothing checked).
  std::function<void(db::DataSet& cabecalho)> VerificaConfirmacao;
  // The list of titles is empty.
  virtual bool Vazio() const { return true; }

  // Down payment and first due date of a note's titles.
  virtual num::Decimal ValorEntrada(qint64 nuNota) { Q_UNUSED(nuNota); return {}; }
  virtual QDate PrimeiroVencimento(qint64 nuNota) { Q_UNUSED(nuNota); return QDate(); }
  // Raises when the titles do not add up to the note value.
  virtual void ConfereTotal() {}
  // Raises when the note's financial may not be changed (remittance,
  // return, renegotiation, payment).
  virtual void ConfereAlteracao() {}
  // Deletes the note's generated titles and reloads.
  virtual void ExcluiFinanceiro() {}
  // Deletes every title row of the note through the sub-form's dataset.
  virtual void ExcluiTitulos() {}
  // Regenerates the note's titles (refused when an instalment was written
  // off or renegotiated) and reloads.
  virtual void GeraFinanceiro() {}
  virtual void GeraFinanceiroParcelado(num::Decimal entrada, int parcelas, const QDate& primeiroVencimento) {
    Q_UNUSED(entrada); Q_UNUSED(parcelas); Q_UNUSED(primeiroVencimento);
  }
  virtual void RecalculaParcelas() {}
  virtual void RecalculaParcelasValor() {}
  // The titles follow the header's currency values, and its nature, result
  // centre and project.
  virtual void AtualizaMoeda() {}
  virtual void AtualizaTitulosCabecalho() {}
};
