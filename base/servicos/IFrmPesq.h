#pragma once
// "Pesquisa", the search window, as the engines ask for it: the person picks
// one row of a list and the list is left on it. The program's windows
// (RegistraJanelasDmTSI) register the search window; the default, with
// nobody to ask, answers cancelled.
#include <QObject>
#include <QString>
#include <functional>

#include "base/servicos/RegistroServico.h"
#include "platform/ui/Dialogs.h"

class QWidget;
class TfrmPesq;
namespace db {
class DataSet;
}  // namespace db

class TServicoPesq : public QObject {
 public:
  explicit TServicoPesq(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmPesq")); }
  // Opens the search window over the list (of the owner window, with the
  // caption when one is given). `mostra` shows it (empty: modally; tests
  // answer without a person). Answers ui::mrOk when a row was chosen, the
  // list being on it; otherwise ui::mrCancel.
  virtual int Pesquisa(QWidget* dono, db::DataSet& lista, const QString& titulo = QString(),
                       const std::function<int(TfrmPesq&)>& mostra = {}) {
    Q_UNUSED(dono); Q_UNUSED(lista); Q_UNUSED(titulo); Q_UNUSED(mostra);
    return ui::mrCancel;
  }
};
using RegistroPesq = TRegistroServico<TServicoPesq>;

// The registered search service (the default until one is).
inline TServicoPesq& Pesq() { return RegistroPesq::Instancia(); }
