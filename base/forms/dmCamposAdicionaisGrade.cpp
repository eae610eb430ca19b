// The extra columns in grids: the lookup field of a foreign key, the lists a
// grid edits lookup and option columns with, and the grid query's
// control-type lines.
#include <QComboBox>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "platform/db/Query.h"

namespace {

QStringList OpcoesDaGrade(const TColunaAdicional& c) {
  QString t = c.Opcoes;
  t.remove(QLatin1Char('\r'));
  QStringList l = t.split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

// "looAD" + column, followed by a number from 0 when the form already has a
// control of that name.
QString NomeDoCombo(QWidget* forma, const QString& coluna) {
  const QString base = QStringLiteral("looAD") + coluna;
  auto livre = [forma](const QString& nome) { return forma->objectName() != nome && !forma->findChild<QObject*>(nome); };
  if (livre(base)) return base;
  for (int n = 0;; ++n)
    if (livre(base + QString::number(n))) return base + QString::number(n);
}

}  // namespace

void TdmCamposAdicionais::RegistraControle(db::DataSet& dataset, const QString& linha) {
  auto* consulta = qobject_cast<TTovQuery*>(&dataset);
  if (consulta && !consulta->ControlType.contains(linha)) consulta->ControlType << linha;
}

void TdmCamposAdicionais::CriaCampoPesquisa(db::DataSet& dataset, const QString& nome, const QString& chave,
                                            const TConsultaFK& fk) {
  db::Field& campo =
      dataset.AddLookupField(nome, db::FieldType::String, 30, chave, fk.Consulta, fk.CampoChave, fk.CampoExibido);
  const db::Field* exibido = fk.Consulta->FindField(fk.CampoExibido);
  campo.DisplayLabel = exibido ? exibido->DisplayName() : fk.CampoExibido;
}

void TdmCamposAdicionais::MostraNaGrade(const TColunaAdicional& c, const QString& campo, db::DataSet* dataset,
                                        TTovGrade* grade, const TConsultaFK& fk) {
  if (!dataset || !grade || !qobject_cast<TTovQuery*>(dataset)) return;
  QWidget* forma = grade->window();
  auto* combo = new QComboBox(forma);
  combo->setObjectName(NomeDoCombo(forma, c.Coluna));
  combo->hide();
  combo->setProperty("DataField", campo);
  if (fk.Consulta) {
    // A lookup list: the shown column, the key as the item's data; with
    // several fields, one entry per field (name, size, label).
    db::Query& q = *fk.Consulta;
    QStringList colunas;
    if (q.FieldCount() >= 2)
      for (int i = 0; i < q.FieldCount(); ++i) {
        const db::Field& f = q.Fields(i);
        colunas << f.FieldName() + QLatin1Char('\t') + QString::number(f.Size()) + QLatin1Char('\t') + f.DisplayName();
      }
    combo->setProperty("Colunas", colunas);
    if (q.Active()) {
      const int atual = q.RecNo();
      for (q.First(); !q.Eof(); q.Next())
        combo->addItem(q.FieldByName(fk.CampoExibido).AsString(), q.FieldByName(fk.CampoChave).Value());
      if (atual > 0) q.SetRecNo(atual);
    }
  } else {
    QStringList itens = OpcoesDaGrade(c);
    itens.sort();
    combo->addItems(itens);
  }
  RegistraControle(*dataset, campo + QStringLiteral(";CustomEdit;") + combo->objectName());
}
