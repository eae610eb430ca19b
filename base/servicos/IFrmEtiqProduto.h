#pragma once
// Product labels ("Impressão de Etiquetas por Produtos") for a note's
// items. The purchasing subsystem registers its dialog; the default shows
// nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmEtiqProduto : public QObject {
 public:
  explicit TfrmEtiqProduto(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmEtiqProduto")); }
  // Opens the dialog modally in a mode (10: the items of the notes of the
  // filter "(" + NUNOTA + ")").
  virtual void Executa(int modo, const QString& filtro) { Q_UNUSED(modo); Q_UNUSED(filtro); }
};
using RegistroFrmEtiqProduto = TRegistroServico<TfrmEtiqProduto>;
