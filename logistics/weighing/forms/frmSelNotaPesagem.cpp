/*
 * Settles which note is meant when a search brings back several candidate rows. EscolheNota is the
 * way in: it deals with an empty list and a single row by itself, and otherwise fills a read-only
 * grid through CarregaNotas and runs the dialog through ExecutaModal. NotaEscolhida then reads the
 * answer back from the text of the current row, so the column table decides both what is shown and
 * what can be returned.
 */
#include "logistics/weighing/forms/frmSelNotaPesagem.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace frmSelNotaPesagem {

struct Coluna {
  const char* campo;
  const char* titulo;
};
// Order matters: NotaEscolhida reads grid column 1, so NUNOTA must stay second. Each campo is also
// the key looked up in the row maps, and the grid takes its column count from this array.
const Coluna kColunas[] = {{"NUMNOTA", "Número Nota"},
                           {"NUNOTA", "Nro.Único Nota"},
                           {"SERIENOTA", "Série Nota"},
                           {"PLACA", "Placa"},
                           {"CODPARC", "Cód.Parceiro"},
                           {"NOMEPARC", "Nome Parc."},
                           {"COR", "Cor"},
                           {"RAZAOSOCIAL", "Razão Social Parc."},
                           {"TIPPESSOATRANSP", "Tipo Pessoa Transp."},
                           {"RAZAOSOCIALTRANSP", "Razão Social Transp."},
                           {"CODPARCTRANSP", "Cód.Transp."},
                           {"NOMEPARCTRANSP", "Nome Transp."},
                           {"CODTIPOPER", "Cód.Tip.Oper."},
                           {"MARCAMODELO", "Marca/Modelo"},
                           {"TIPPESSOA", "Tipo Pessoa"}};

}  // namespace frmSelNotaPesagem


std::function<int(TfrmSelNotaPesagem&)> TfrmSelNotaPesagem::ExecutaModal = [](TfrmSelNotaPesagem& d) {
  return d.exec();
};

TfrmSelNotaPesagem::TfrmSelNotaPesagem(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSelNotaPesagem"));
  setWindowTitle(QString::fromUtf8("Seleção de Nota"));
  btnHelp->hide();
  auto* lay = new QVBoxLayout(pnlCentro);
  labTexto = new QLabel(
      QString::fromUtf8("Existe mais de uma nota com este número informado, selecione uma das opções abaixo:"), pnlCentro);
  lay->addWidget(labTexto);
  griNotas = new QTableWidget(pnlCentro);
  griNotas->setObjectName(QStringLiteral("DBGrid1"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griNotas->setSelectionBehavior(QAbstractItemView::SelectRows);
  griNotas->setSelectionMode(QAbstractItemView::SingleSelection);
  griNotas->setColumnCount(static_cast<int>(std::size(frmSelNotaPesagem::kColunas)));
  QStringList titulos;
  for (const frmSelNotaPesagem::Coluna& c : frmSelNotaPesagem::kColunas) titulos << QString::fromUtf8(c.titulo);
  griNotas->setHorizontalHeaderLabels(titulos);
  griNotas->verticalHeader()->hide();
  lay->addWidget(griNotas);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // NotaEscolhida gives 0 for a missing row or for text that is not a number, and this handler
    // then accepts nothing.
    if (NotaEscolhida() != 0) accept();
  });
  // Goes through the button, so a double click meets the same check as OK.
  connect(griNotas, &QTableWidget::cellDoubleClicked, this, [this] { btnOK->click(); });
  resize(760, 320);
  FormCreate();
}

void TfrmSelNotaPesagem::CarregaNotas(const QList<QVariantMap>& notas) {
  griNotas->setRowCount(static_cast<int>(notas.size()));
  for (int l = 0; l < notas.size(); ++l)
    for (int c = 0; c < static_cast<int>(std::size(frmSelNotaPesagem::kColunas)); ++c)
      griNotas->setItem(l, c, new QTableWidgetItem(notas[l].value(QLatin1String(frmSelNotaPesagem::kColunas[c].campo)).toString().trimmed()));
  griNotas->resizeColumnsToContents();
  // Starts on the first row so that OK has an answer at once.
  if (!notas.isEmpty()) griNotas->setCurrentCell(0, 0);
}

qint64 TfrmSelNotaPesagem::NotaEscolhida() const {
  const int l = griNotas->currentRow();
  return l >= 0 && griNotas->item(l, 1) ? griNotas->item(l, 1)->text().toLongLong() : 0;
}

qint64 TfrmSelNotaPesagem::EscolheNota(QWidget* dono, const QList<QVariantMap>& notas, const QString& nenhuma) {
  if (notas.isEmpty()) throw Exception(nenhuma);
  if (notas.size() == 1) return notas.first().value(QStringLiteral("NUNOTA")).toLongLong();
  TfrmSelNotaPesagem d(dono);
  d.CarregaNotas(notas);
  // The note is tested again because a replaced ExecutaModal can answer mrOk without passing
  // through the check on the OK button.
  if (ExecutaModal(d) != ui::mrOk || d.NotaEscolhida() == 0)
    throw Exception(QString::fromUtf8("Cancelado a pedido do usuário."));
  return d.NotaEscolhida();
}
