/*
 * Builds a confirmation dialog whose grid groups the headers of the chosen orders by partner, with
 * their count and total. The constructor prepares the widgets and the fixed part of the SELECT but
 * opens nothing; DefineCondicao adds the condition, binds its codes and opens the query, so it
 * must run before the dialog is shown for the grid to have rows. The answer goes back only as the
 * dialog result, accepted or rejected.
 */
#include "commercial/central/frmFatMultiplos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TfrmFatMultiplos::TfrmFatMultiplos(QWidget* dono) : QDialog(dono) {
  setObjectName(QStringLiteral("frmFatMultiplos"));
  setWindowTitle(QStringLiteral("Faturamento de Múltiplos Parceiros"));
  resize(560, 320);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(new QLabel(QStringLiteral("As notas selecionadas para faturamento são de parceiros diferentes,\n"
                                            "O faturamento ficará conforme abaixo:"),
                             this));
  queParcMultiplos = new db::Query(this, &DmTSI().dba);
  queParcMultiplos->setObjectName(QStringLiteral("queParcMultiplos"));
  // Kept apart from the query because DefineCondicao rebuilds the whole text from it; WHERE 1 = 1
  // lets the condition follow as a plain AND line.
  sqlBase_ = {QStringLiteral("SELECT PAR.CODPARC, PAR.RAZAOSOCIAL, COUNT(*) * 1.0 AS QTDNOTAS, SUM(CAB.VLRNOTA) AS VLRTOTAL"),
              QStringLiteral("FROM TGFCAB CAB JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
              QStringLiteral("WHERE 1 = 1")};
  queParcMultiplos->OnFieldsDefined = [](db::DataSet& ds) {
    const QList<QPair<const char*, const char*>> rotulos{
        {"CODPARC", "Cód.Parc."}, {"RAZAOSOCIAL", "Nome Parceiro"}, {"QTDNOTAS", "Qtd.Notas"}, {"VLRTOTAL", "Vlr.Total"}};
    for (const auto& [c, r] : rotulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->DisplayLabel = QString::fromUtf8(r);
  };
  griParceiros = new TTovGrade(this);
  griParceiros->setObjectName(QStringLiteral("griParceiros"));
  griParceiros->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griParceiros->setSelectionBehavior(QAbstractItemView::SelectRows);
  griParceiros->SetDataSet(queParcMultiplos);
  raiz->addWidget(griParceiros, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnOK = new QPushButton(QStringLiteral("&Confirma"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancelar = new QPushButton(QStringLiteral("&Cancela"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  botoes->addWidget(btnOK);
  botoes->addWidget(btnCancelar);
  raiz->addLayout(botoes);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFatMultiplos::DefineCondicao(const TCondicaoCodigos& condicao) {
  queParcMultiplos->Close();
  // The window is kept for the whole run: it reads through the central
  // data module's connection of the moment.
  queParcMultiplos->SetDatabase(&DmTSI().dba);
  // Working on a copy makes a second call replace the earlier condition instead of piling up on
  // it. A condition on TGFITE.NUNOTA becomes one on CAB.NUNOTA, since this SELECT does not join
  // TGFITE.
  QStringList sql = sqlBase_;
  // The condition is written for items: the headers answer it here.
  sql << QStringLiteral("AND ") + QString(condicao.Texto).replace(QStringLiteral("TGFITE."), QStringLiteral("CAB."))
      << QStringLiteral("GROUP BY PAR.CODPARC, PAR.RAZAOSOCIAL")
      << QStringLiteral("ORDER BY PAR.CODPARC");
  queParcMultiplos->SQL = sql;
  // Binding comes after the text that names the parameters and before Open runs it.
  VinculaCodigos(*queParcMultiplos, condicao);
  queParcMultiplos->Open();
}
