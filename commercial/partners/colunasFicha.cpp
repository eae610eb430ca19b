/*
 * Finds a table's user-defined columns as SQL select items, and carries a column arrangement
 * between settings lines and a dataset. The select items come from letting the extra-columns
 * module extend a throwaway statement and reading back what it inserted. An arrangement is applied
 * by AplicaLayout to an open query, or for widths alone by AplicaLarguras, and GravaLayout writes
 * it under the same key scheme. No state is kept here between calls.
 */
#include "commercial/partners/colunasFicha.h"

#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "platform/db/Query.h"

namespace colunasFicha {

QStringList ColunasAdicionais(const QString& tabela, const QString& alias, db::Query& query, QStringList* opcoes,
                              QStringList* ordenaveis) {
  if (ordenaveis) ordenaveis->clear();
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  if (!ad.TemCamposAdicionais(tabela)) return {};
  // The module extends a statement in place: it is given a bare one and its
  // select items are taken from the lines it inserted before FROM.
  query.Close();
  query.SQL = QStringList{QStringLiteral("SELECT 1 AS UM"), QStringLiteral("FROM ") + tabela + QLatin1Char(' ') + alias};
  ad.AdicionaCampos(tabela, alias, opcoes, query);
  QStringList itens;
  // Inserted items are recognised by their leading comma and space, which is cut off: ", FIN.AD_X
  // AS FINAD_X" is kept as "FIN.AD_X AS FINAD_X".
  for (const QString& l : query.SQL)
    if (l.startsWith(QLatin1String(", "))) itens << l.mid(2);
  query.SQL.clear();
  if (ordenaveis) {
    ad.AbreColunas(tabela);
    QSet<QString> longas;
    for (const TColunaAdicional& c : ad.Colunas())
      if (c.EhLonga()) longas.insert(c.Coluna);
    const QString prefixo = alias + QLatin1Char('.');
    for (const QString& i : itens) {
      // The column is the text up to the first blank, without the alias: "FIN.AD_X AS FINAD_X"
      // gives "AD_X", which is looked up in upper case among the long columns.
      const QString coluna = i.section(QLatin1Char(' '), 0, 0).trimmed();
      const QString nome = coluna.startsWith(prefixo, Qt::CaseInsensitive) ? coluna.mid(prefixo.size()) : coluna;
      if (!longas.contains(nome.toUpper())) *ordenaveis << i;
    }
  }
  return itens;
}

void AplicaLayout(TTovQuery& query, const QStringList& conf, const QStringList& prefixos) {
  if (conf.isEmpty() || !query.Active()) return;
  const int n = query.FieldCount();
  for (int i = 0; i < n; ++i) {
    QString chave, nome;
    for (const QString& p : prefixos) {
      nome = basesForm::Preferencia(conf, p + QString::number(i)).trimmed();
      if (!nome.isEmpty()) {
        // The full key is kept so that the width is read under the same prefix that supplied the
        // name.
        chave = p + QString::number(i);
        break;
      }
    }
    if (nome.isEmpty()) continue;
    db::Field* f = query.FindField(nome);
    if (!f) continue;
    query.SetPosicaoCampo(*f, i);
    bool ok = false;
    const int largura = basesForm::Preferencia(conf, QLatin1Char('W') + chave).trimmed().toInt(&ok);
    if (ok && largura > 0) f->DisplayWidth = largura;
  }
}

void AplicaLarguras(db::DataSet& dataset, const QStringList& conf, const QStringList& prefixos) {
  if (conf.isEmpty()) return;
  for (int i = 0; i < dataset.FieldCount(); ++i)
    for (const QString& p : prefixos) {
      const QString nome = basesForm::Preferencia(conf, p + QString::number(i)).trimmed();
      if (nome.isEmpty()) continue;
      bool ok = false;
      const int largura = basesForm::Preferencia(conf, QLatin1Char('W') + p + QString::number(i)).trimmed().toInt(&ok);
      if (db::Field* f = dataset.FindField(nome); f && ok && largura > 0) f->DisplayWidth = largura;
      break;
    }
}

void GravaLayout(const TTovQuery& query, QStringList& conf, const QString& prefixo) {
  if (!query.Active()) return;
  // Keys left from a wider arrangement stay in the lines; AplicaLayout does not reach them, as it
  // stops at the query's field count.
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.CampoNaPosicao(i);
    basesForm::GravaPreferencia(conf, prefixo + QString::number(i), f.FieldName());
    basesForm::GravaPreferencia(conf, QLatin1Char('W') + prefixo + QString::number(i),
                                QString::number(TTovQuery::LarguraExibicao(f)));
  }
}

}  // namespace colunasFicha
