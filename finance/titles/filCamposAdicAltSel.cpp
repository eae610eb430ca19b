/*
 * One dialog serves two steps, told apart by escolhendo_: EscolheCampos fills a check list and
 * shows it, then DigitaValores reads the checks still held there and builds one inspector line per
 * ticked column over the caller's dataset. The choice must therefore come first and be for the
 * same table. Writing is separate: AlteraSelecionados takes names, values and keys from its
 * caller, checks the names and runs one UPDATE per key.
 */
#include "finance/titles/filCamposAdicAltSel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <QLabel>

#include "base/forms/DBInsp.h"
#include "platform/db/Query.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfilCamposAdicAltSel&)> TfilCamposAdicAltSel::ExecutaModal = [](TfilCamposAdicAltSel& d) {
  return d.exec();
};

TfilCamposAdicAltSel::TfilCamposAdicAltSel(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filCamposAdicAltSel"));
  setWindowTitle(QStringLiteral("Campos a serem Alterados"));
  auto* raiz = new QVBoxLayout(pnlCentro);
  pnlEscolha = new QWidget(pnlCentro);
  pnlEscolha->setObjectName(QStringLiteral("pnlEscolha"));
  auto* escolha = new QVBoxLayout(pnlEscolha);
  lstCampos = new QListWidget(pnlEscolha);
  lstCampos->setObjectName(QStringLiteral("lstCampos"));
  escolha->addWidget(lstCampos);
  auto* botoes = new QHBoxLayout;
  btnMarcarTodos = new QPushButton(QStringLiteral("Marcar Todos"), pnlEscolha);
  btnMarcarTodos->setObjectName(QStringLiteral("btnMarcarTodos"));
  btnDesmarcarTodos = new QPushButton(QStringLiteral("Desmarcar todos"), pnlEscolha);
  btnDesmarcarTodos->setObjectName(QStringLiteral("btnDesmarcarTodos"));
  botoes->addWidget(btnMarcarTodos);
  botoes->addWidget(btnDesmarcarTodos);
  botoes->addStretch();
  escolha->addLayout(botoes);
  raiz->addWidget(pnlEscolha);
  pnlDigitacao = new QWidget(pnlCentro);
  pnlDigitacao->setObjectName(QStringLiteral("pnlDigitacao"));
  auto* digitacao = new QVBoxLayout(pnlDigitacao);
  insValores = new TDBInspector(pnlDigitacao);
  insValores->setObjectName(QStringLiteral("insValores"));
  digitacao->addWidget(insValores);
  raiz->addWidget(pnlDigitacao);
  connect(btnMarcarTodos, &QPushButton::clicked, this, [this] { MarcaTodos(true); });
  connect(btnDesmarcarTodos, &QPushButton::clicked, this, [this] { MarcaTodos(false); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  resize(420, 360);
}

void TfilCamposAdicAltSel::MarcaTodos(bool marcar) {
  for (int i = 0; i < lstCampos->count(); ++i) lstCampos->item(i)->setCheckState(marcar ? Qt::Checked : Qt::Unchecked);
}

bool TfilCamposAdicAltSel::EscolheCampos(const QString& tabela) {
  escolhendo_ = true;
  pnlEscolha->show();
  pnlDigitacao->hide();
  // Emptied before the table name is tested, so that a call that returns false leaves no columns
  // of an earlier table selected.
  lstCampos->clear();
  if (tabela.trimmed().isEmpty()) return false;
  TdmCamposAdicionais& ca = DmCamposAdicionais();
  ca.AbreColunas(tabela.toUpper());
  // A local copy is sorted by name for the list; DigitaValores walks the module's own order, so
  // the inspector lines can come in another sequence.
  std::vector<TColunaAdicional> colunas = ca.Colunas();
  std::sort(colunas.begin(), colunas.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
  for (const TColunaAdicional& c : colunas) {
    // A column without a name shows its code, and sorts first because its name is empty.
    auto* item = new QListWidgetItem(c.Nome.isEmpty() ? c.Coluna : c.Nome, lstCampos);
    // The code travels with the row, since the visible text may be the name; ColunasSelecionadas
    // reads it back from here.
    item->setData(Qt::UserRole, c.Coluna);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  if (lstCampos->count() == 0) return false;
  return ExecutaModal(*this) == ui::mrOk;
}

QStringList TfilCamposAdicAltSel::ColunasSelecionadas() const {
  QStringList s;
  for (int i = 0; i < lstCampos->count(); ++i)
    if (lstCampos->item(i)->checkState() == Qt::Checked) s << lstCampos->item(i)->data(Qt::UserRole).toString();
  return s;
}

QString TfilCamposAdicAltSel::CamposSelecionados() const {
  QString s;
  // With AD_COR and AD_TAM ticked the result is ", AD_COR, AD_TAM", which can follow a column list
  // directly; with nothing ticked it is empty.
  for (const QString& c : ColunasSelecionadas()) s += QStringLiteral(", ") + c;
  return s;
}

void TfilCamposAdicAltSel::btnOKClick() {
  // The choice closes as cancelled when nothing is chosen.
  if (escolhendo_ && ColunasSelecionadas().isEmpty()) {
    done(ui::mrCancel);
    return;
  }
  // A value still being typed is posted before closing. If Post raises, done is not reached and
  // the dialog stays open.
  if (!escolhendo_ && insValores->DataSource() && insValores->DataSource()->State() != db::DataSetState::Browse)
    insValores->DataSource()->Post();
  done(ui::mrOk);
}

bool TfilCamposAdicAltSel::DigitaValores(const QString& tabela, db::DataSet* dataset) {
  escolhendo_ = false;
  pnlEscolha->hide();
  pnlDigitacao->show();
  insValores->SetDataSource(dataset);
  // The instance may be used for several typings, so the lines of the previous one are dropped
  // first.
  insValores->Lines().Clear();
  TdmCamposAdicionais& ca = DmCamposAdicionais();
  ca.AbreColunas(tabela.toUpper());
  const QStringList escolhidas = ColunasSelecionadas();
  for (const TColunaAdicional& c : ca.Colunas()) {
    if (!escolhidas.contains(c.Coluna)) continue;
    TDBLine& linha = ca.CriaLinhaInspetor(*insValores, tabela.toUpper(), c, dataset, QString());
    if (!c.FK.isEmpty()) {
      // The referenced name is cut out by position: the table name's length plus 4 is skipped and
      // up to 20 characters are taken. For TGFFIN the cut starts at index 10. Spaces around tabela
      // would shift it, so the name has to come without them.
      const QString referencia = c.FK.mid(tabela.size() + 4, 20);
      ca.CriaConsultaFK(referencia, c.Coluna, dataset, &linha, QString());
    }
  }
  insValores->CriaControles();
  return ExecutaModal(*this) == ui::mrOk;
}

namespace camposAdicAltSel {

void AlteraSelecionados(db::Connection& c, const QString& tabela, const QString& chave, const QList<qint64>& chaves,
                        const QList<QPair<QString, QVariant>>& valores) {
  // Table, key and column names become part of the SQL text, where they cannot be bound as
  // parameters; hence a strict pattern as well as the catalogue lookup.
  static const QRegularExpression nome(QStringLiteral("^AD_[A-Z0-9_]+$"));
  static const QRegularExpression identificador(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
  const QString t = tabela.trimmed().toUpper(), k = chave.trimmed().toUpper();
  // The pattern is tested before the catalogue, so a malformed name is never looked up there.
  if (!identificador.match(t).hasMatch() || !c.Catalog().TableExists(t) || !identificador.match(k).hasMatch() ||
      !c.Catalog().ColumnExists(t, k))
    throw Exception(QStringLiteral("Campo adicional inválido: ") + t + QLatin1Char('.') + k);
  // Names as the engine keeps them: the server folds unquoted names to
  // lower case.
  auto citado = [&c](const QString& n) {
    // A quoted name is case sensitive in PostgreSQL, so "TGFFIN" would not find the table kept as
    // tgffin.
    return QLatin1Char('"') + (c.GetEngine() == db::Engine::PostgreSQL ? n.toLower() : n) + QLatin1Char('"');
  };
  QStringList sets;
  QList<QPair<QString, db::BoundValue>> params;
  for (int i = 0; i < valores.size(); ++i) {
    const QString coluna = valores[i].first.trimmed().toUpper();
    if (!nome.match(coluna).hasMatch() || !c.Catalog().ColumnExists(t, coluna))
      throw Exception(QStringLiteral("Campo adicional inválido: ") + valores[i].first);
    // Parameters are named by position: two columns give "AD_COR" = :V0, "AD_TAM" = :V1. The list
    // of values below uses the same numbers.
    sets << citado(coluna) + QStringLiteral(" = :V%1").arg(i);
    params << qMakePair(QStringLiteral("V%1").arg(i), db::BoundValue{valores[i].second});
  }
  // Comes after the checks, so an invalid name is raised even when there is no key to update.
  if (sets.isEmpty() || chaves.isEmpty()) return;
  const QString sql = QStringLiteral("UPDATE ") + citado(t) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE ") + citado(k) + QStringLiteral(" = :CHAVE");
  db::Transaction tr(c);
  for (qint64 n : chaves) {
    // A fresh copy for each key; adding to params itself would pile up one CHAVE per turn.
    auto p = params;
    p << qMakePair(QStringLiteral("CHAVE"), db::BoundValue{n});
    c.ExecSQL(sql, p);
  }
  // Reached only when the update of every key has run.
  tr.Commit();
}

}  // namespace camposAdicAltSel
