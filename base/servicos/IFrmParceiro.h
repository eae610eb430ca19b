#pragma once
// "Cadastro resumido de parceiros": the short partner registration that the
// note header and the financial movement window open without leaving their
// screen. The partner card subsystem registers the dialog; the default
// opens nothing and answers Cancel.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmParceiro : public QObject {
 public:
  explicit TfrmParceiro(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmParceiro")); }
  // Opens the partner of the code (0: a new one) modally; true when the
  // user saved it with OK, CodParc then holding its code.
  virtual bool AbrirCadastro(qint64 codParc) { Q_UNUSED(codParc); return false; }
  // The partner opened, or the code given to the new partner.
  qint64 CodParc = 0;
  // FORNECEDOR and CLIENTE of a new partner ("S"/"N"), set by the caller.
  QString FornecedorPadrao = QStringLiteral("N");
  QString ClientePadrao = QStringLiteral("N");
};
using RegistroFrmParceiro = TRegistroServico<TfrmParceiro>;
