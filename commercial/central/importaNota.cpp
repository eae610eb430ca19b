#include "commercial/central/importaNota.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace importacao {

namespace {
namespace importaNota {

// The columns of a table, in their order, with their kinds.
struct TColuna {
  QString Nome;
  db::FieldType Tipo;
};

QList<TColuna> Colunas(db::Connection& c, const QString& tabela) {
  db::Query q(nullptr, &c);
  // The table name comes from the fixed import order, never from the file.
  q.SQL = {QStringLiteral("SELECT * FROM ") + tabela + QStringLiteral(" WHERE 1 = 0")};
  q.Open();
  QList<TColuna> r;
  for (int i = 0; i < q.FieldCount(); ++i) r.append({q.Fields(i).FieldName().toUpper(), q.Fields(i).DataType()});
  return r;
}

// The imported row: the block's values of the table's columns, converted.
struct TLinha {
  QList<TColuna> Colunas;
  QHash<QString, QVariant> Valores;  // only the columns the block set
};

db::BoundValue Vinculo(const TColuna& col, const QVariant& v) { return {v, col.Tipo}; }

// The canonical text of a value for comparison: text columns trimmed and
// upper-cased, others in the file's current form.
QString Comparavel(const QVariant& v, db::FieldType tipo) {
  if (v.isNull()) return QString();
  if (db::IsTextType(tipo)) return v.toString().trimmed().toUpper();
  return exportacao::TextoValor(v, tipo);
}

QString Mostravel(const QVariant& v, db::FieldType tipo) {
  return v.isNull() ? QString() : db::IsTextType(tipo) ? v.toString() : exportacao::TextoValor(v, tipo);
}

}  // namespace importaNota
}  // namespace

const QList<TTabela>& Ordem() {
  static const QList<TTabela> ordem{
      {QStringLiteral("TSIUFS"), QStringLiteral("Estado - TSIUFS"), {QStringLiteral("CODUF")}, false},
      {QStringLiteral("TSICID"), QStringLiteral("Cidade - TSICID"), {QStringLiteral("CODCID")}, false},
      {QStringLiteral("TGFVOL"), QStringLiteral("Unidades - TGFVOL"), {QStringLiteral("CODVOL")}, false},
      {QStringLiteral("TGFOBS"), QStringLiteral("Observação - TGFOBS"), {QStringLiteral("CODOBSPADRAO")}, false},
      {QStringLiteral("TSIEMP"), QStringLiteral("Empresa - TSIEMP"), {QStringLiteral("CODEMP")}, false},
      {QStringLiteral("TGFEMP"), QStringLiteral("Pref.Empresa - TGFEMP"), {QStringLiteral("CODEMP")}, false},
      {QStringLiteral("TGFIPI"), QStringLiteral("IPI - TGFIPI"), {QStringLiteral("CODIPI")}, false},
      {QStringLiteral("TGFGRU"), QStringLiteral("Grupo de Produto - TGFGRU"), {QStringLiteral("CODGRUPOPROD")}, false},
      {QStringLiteral("TGFGEM"), QStringLiteral("Grupo de ICMS por Grupo - TGFGEM"),
       {QStringLiteral("CODEMP"), QStringLiteral("CODGRUPOPROD")}, false},
      {QStringLiteral("TGFPAR"), QStringLiteral("Parceiro - TGFPAR"), {QStringLiteral("CODPARC")}, false},
      {QStringLiteral("TGFCPL"), QStringLiteral("Complemento de Parceiro - TGFCPL"), {QStringLiteral("CODPARC")}, false},
      {QStringLiteral("TGFTPV"), QStringLiteral("Tipo de Negociação - TGFTPV"),
       {QStringLiteral("CODTIPVENDA"), QStringLiteral("DHALTER")}, false},
      {QStringLiteral("TGFPPG"), QStringLiteral("Parcelas Tip.Negoc. - TGFPPG"), {QStringLiteral("CODTIPVENDA")}, false},
      {QStringLiteral("TGFTOP"), QStringLiteral("TOP - TGFTOP"), {QStringLiteral("CODTIPOPER"), QStringLiteral("DHALTER")},
       true},
      {QStringLiteral("TGFCAB"), QStringLiteral("Cabeçalho do Ped./Nota - TGFCAB"), {QStringLiteral("NUNOTA")}, false},
      {QStringLiteral("TGFPRO"), QStringLiteral("Produto - TGFPRO"), {QStringLiteral("CODPROD")}, false},
      {QStringLiteral("TGFVOA"), QStringLiteral("Volume Alternativo - TGFVOA"),
       {QStringLiteral("CODPROD"), QStringLiteral("CODVOL")}, false},
      {QStringLiteral("TGFPEM"), QStringLiteral("Grupo de ICMS por Produto - TGFPEM"),
       {QStringLiteral("CODEMP"), QStringLiteral("CODPROD")}, false},
      {QStringLiteral("TGFITE"), QStringLiteral("Itens da Nota - TGFITE"),
       {QStringLiteral("NUNOTA"), QStringLiteral("SEQUENCIA")}, false},
      {QStringLiteral("TGFVAR"), QStringLiteral("Ligação de PA/MP - TGFVAR"),
       {QStringLiteral("NUNOTA"), QStringLiteral("SEQUENCIA"), QStringLiteral("NUNOTAORIG"),
        QStringLiteral("SEQUENCIAORIG")},
       false},
      {QStringLiteral("TGFICM"), QStringLiteral("ICM - TGFICM"),
       {QStringLiteral("UFORIG"), QStringLiteral("UFDEST"), QStringLiteral("TIPRESTRICAO"),
        QStringLiteral("CODRESTRICAO"), QStringLiteral("TIPRESTRICAO2"), QStringLiteral("CODRESTRICAO2")},
       false},
      {QStringLiteral("TGFCTB"), QStringLiteral("Contabilização da TOP - TGFCTB"),
       {QStringLiteral("CODTIPOPER"), QStringLiteral("SEQUENCIA")}, true},
      {QStringLiteral("TGFREP"), QStringLiteral("Restrições da TOP - TGFREP"),
       {QStringLiteral("CODTIPOPER"), QStringLiteral("TIPREST"), QStringLiteral("CODCODREST"), QStringLiteral("SERIE")},
       true},
      {QStringLiteral("TGFMON"), QStringLiteral("Modelos de Ped./Notas - TGFMON"), {QStringLiteral("CODMODNF")}, true},
      {QStringLiteral("TGFNUM"), QStringLiteral("Controle de Numeração - TGFNUM"),
       {QStringLiteral("ARQUIVO"), QStringLiteral("CODEMP"), QStringLiteral("SERIE")}, true},
      {QStringLiteral("TGMTRA"), QStringLiteral("Suplem.,Antecip.Transf. - TGMTRA"), {QStringLiteral("NUNOTA")}, false}};
  return ordem;
}

bool CaminhoNaPasta(const QString& caminho, const QString& pasta) {
  if (caminho.trimmed().isEmpty()) return true;
  const QString base = QDir::cleanPath(QDir(pasta).absolutePath());
  const QString alvo = QDir::cleanPath(QDir(base).absoluteFilePath(caminho.trimmed()));
  return alvo.startsWith(base + QLatin1Char('/'));
}

TColisao TImportaNota::Importa(const exportacao::TLeitura& leitura, const QSet<QString>& desmarcadas) {
  Log.clear();
  TColisao colisao;
  const QList<TTabela>& ordem = Ordem();
  // Steps 1 to 25, then 26, each in its own transaction: a stop or a
  // failure undoes that transaction's rows and leaves nothing open.
  for (const auto& [inicio, fim] : {std::pair{0, 25}, std::pair{25, 26}}) {
    db::Transaction t(c_);
    for (int i = inicio; i < fim; ++i) {
      const TTabela& tab = ordem[i];
      if (desmarcadas.contains(tab.Item)) {
        Log << QStringLiteral("xxxxxxx Tabela Desmarcada: ") + tab.Item;
        continue;
      }
      if (!ImportaTabela(tab, leitura, colisao)) return colisao;  // the transaction rolls back
    }
    t.Commit();
  }
  return colisao;
}

bool TImportaNota::ImportaTabela(const TTabela& t, const exportacao::TLeitura& leitura, TColisao& colisao) {
  using importaNota::TColuna;
  Log << QStringLiteral("======== Inicio Tabela: ") + t.Item;
  const QList<TColuna> colunas = importaNota::Colunas(c_, t.Tabela);
  QHash<QString, int> indice;
  for (int i = 0; i < colunas.size(); ++i) indice.insert(colunas[i].Nome, i);
  for (const exportacao::TBloco& b : leitura.Blocos) {
    if (b.Tabela != t.Tabela) continue;
    // The block's columns that the table has, converted by their kind.
    QHash<QString, QVariant> valores;
    for (const exportacao::TCampo& f : b.Campos) {
      const auto it = indice.constFind(f.Nome.toUpper());
      if (it == indice.constEnd()) continue;
      valores.insert(f.Nome.toUpper(), exportacao::ValorColuna(f.Valor, colunas[*it].Tipo, leitura.FormaAtual));
    }
    if (valores.isEmpty()) continue;
    if (t.Tabela == QLatin1String("TGFMON") && !CaminhoNaPasta(valores.value(QStringLiteral("CAMINHO")).toString(), pastaModelos_))
      throw Exception(QStringLiteral("O caminho do modelo \"%1\" está fora da pasta de modelos \"%2\".")
                          .arg(valores.value(QStringLiteral("CAMINHO")).toString(), pastaModelos_));
    // The stored row of the key, looked up first.
    QStringList condicao;
    QList<QPair<QString, db::BoundValue>> binds;
    QStringList chaveTexto;
    for (int k = 0; k < t.Chaves.size(); ++k) {
      const QString& nome = t.Chaves[k];
      const QVariant v = valores.value(nome);
      chaveTexto << (v.isNull() ? QString() : b.Valor(nome));
      const auto it = indice.constFind(nome);
      if (it == indice.constEnd()) continue;
      if (v.isNull()) {
        condicao << nome + QStringLiteral(" IS NULL");
      } else {
        const QString p = QStringLiteral("CHAVE%1").arg(k + 1);
        condicao << nome + QStringLiteral(" = :") + p;
        binds.append({p, importaNota::Vinculo(colunas[*it], v)});
      }
    }
    db::Query guardada(nullptr, &c_);
    guardada.SQL = {QStringLiteral("SELECT * FROM ") + t.Tabela + QStringLiteral(" WHERE ") +
                    condicao.join(QStringLiteral(" AND "))};
    for (const auto& [n, v] : binds) {
      db::Param& p = guardada.ParamByName(n);
      p.Value = v.value;
      p.DataType = v.type;
    }
    guardada.Open();
    if (guardada.IsEmpty()) {
      QStringList nomes, marcas;
      QList<QPair<QString, db::BoundValue>> vals;
      for (const TColuna& col : colunas) {
        if (!valores.contains(col.Nome)) continue;
        nomes << col.Nome;
        marcas << QStringLiteral(":") + col.Nome;
        vals.append({col.Nome, importaNota::Vinculo(col, valores.value(col.Nome))});
      }
      c_.ExecSQL(QStringLiteral("INSERT INTO ") + t.Tabela + QStringLiteral(" (") + nomes.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")"),
                 vals);
    } else {
      QList<TDiferenca> dif;
      for (const TColuna& col : colunas) {
        if (!valores.contains(col.Nome) || valores.value(col.Nome).isNull()) continue;
        const QVariant antigo = guardada.FieldByName(col.Nome).Value();
        const QVariant novo = valores.value(col.Nome);
        if (importaNota::Comparavel(antigo, col.Tipo) != importaNota::Comparavel(novo, col.Tipo))
          dif.append({col.Nome, importaNota::Mostravel(antigo, col.Tipo), importaNota::Mostravel(novo, col.Tipo)});
      }
      if (!dif.isEmpty()) {
        Log << QStringLiteral("----------------") << QStringLiteral("<TABELA name=\"%1\">").arg(t.Tabela)
            << QStringLiteral("Chave: ") + t.Chaves.first() + QLatin1Char('=') + chaveTexto.first();
        for (const TDiferenca& d : dif)
          Log << QStringLiteral("Campo \"%1\" Valor Antigo \"%2\" Valor Novo \"%3\"").arg(d.Coluna, d.Antigo, d.Novo);
        colisao.Tabela = t.Tabela;
        colisao.Bloco = b;
        colisao.FormaAtual = leitura.FormaAtual;
        colisao.Diferencas = dif;
        return false;
      }
    }
    Log << QStringLiteral("Chave : ") + chaveTexto.join(QLatin1Char(',')) + QStringLiteral(" importada");
  }
  Log << QStringLiteral("======== Fim Tabela: ") + t.Tabela;
  return true;
}

void TImportaNota::Sobrepoe(const TColisao& colisao) {
  using importaNota::TColuna;
  if (colisao.Vazia()) return;
  const TTabela* tab = nullptr;
  for (const TTabela& t : Ordem())
    if (t.Tabela == colisao.Tabela) tab = &t;
  if (!tab) return;
  const QList<TColuna> colunas = importaNota::Colunas(c_, tab->Tabela);
  QHash<QString, TColuna> porNome;
  for (const TColuna& col : colunas) porNome.insert(col.Nome, col);
  QHash<QString, QVariant> valores;
  for (const exportacao::TCampo& f : colisao.Bloco.Campos)
    if (porNome.contains(f.Nome.toUpper()))
      valores.insert(f.Nome.toUpper(),
                     exportacao::ValorColuna(f.Valor, porNome.value(f.Nome.toUpper()).Tipo, colisao.FormaAtual));
  if (tab->Tabela == QLatin1String("TGFMON") &&
      !CaminhoNaPasta(valores.value(QStringLiteral("CAMINHO")).toString(), pastaModelos_))
    throw Exception(QStringLiteral("O caminho do modelo \"%1\" está fora da pasta de modelos \"%2\".")
                        .arg(valores.value(QStringLiteral("CAMINHO")).toString(), pastaModelos_));
  QStringList sets, condicao;
  QList<QPair<QString, db::BoundValue>> binds;
  for (const TDiferenca& d : colisao.Diferencas) {
    sets << d.Coluna + QStringLiteral(" = :N_") + d.Coluna;
    binds.append({QStringLiteral("N_") + d.Coluna, {valores.value(d.Coluna), porNome.value(d.Coluna).Tipo}});
  }
  for (const QString& k : tab->Chaves) {
    if (!porNome.contains(k)) continue;
    const QVariant v = valores.value(k);
    if (v.isNull()) {
      condicao << k + QStringLiteral(" IS NULL");
    } else {
      condicao << k + QStringLiteral(" = :K_") + k;
      binds.append({QStringLiteral("K_") + k, {v, porNome.value(k).Tipo}});
    }
  }
  db::Transaction t(c_);
  c_.ExecSQL(QStringLiteral("UPDATE ") + tab->Tabela + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE ") + condicao.join(QStringLiteral(" AND ")),
             binds);
  t.Commit();
}

}  // namespace importacao
