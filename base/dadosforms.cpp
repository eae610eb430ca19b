#include "base/dadosforms.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QWidget>

#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/Erros.h"

bool EmEdicao(const db::DataSet* dataSet) {
  return dataSet && (dataSet->State() == db::DataSetState::Edit || dataSet->State() == db::DataSetState::Insert);
}

void AbreComParametro(db::Query& query, qint64 valor) {
  db::Param& p = query.Params()[0];
  if (query.Active() && !p.IsNull() && p.Value.toLongLong() == valor) return;
  query.Close();
  p.SetAsInteger(valor);
  query.Open();
}

void ReabreComParametro(db::Query& query, qint64 valor) {
  query.Close();
  query.Params()[0].SetAsInteger(valor);
  query.Open();
}

void ReabreDataSet(db::DataSet* dataSet, const QString& camposChave, const QVariantList& valoresChave) {
  if (!dataSet) return;
  dataSet->DisableControls();
  try {
    db::DataSetEvent aposRolar = dataSet->AfterScroll;
    dataSet->AfterScroll = nullptr;
    try {
      dataSet->Close();
      dataSet->Open();
    } catch (...) {
      dataSet->AfterScroll = aposRolar;
      throw;
    }
    dataSet->AfterScroll = aposRolar;
    if (!camposChave.isEmpty()) dataSet->Locate(camposChave, valoresChave);
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
}

void ReabreQuery(db::DataSet* dataSet) { ReabreDataSet(dataSet); }

void SetaValorCampo(db::Field& campo, const QVariant& valor) {
  const QVariant novo = campo.Coerce(valor);
  const QVariant atual = campo.Coerce(campo.Value());
  const bool atualNulo = !atual.isValid() || atual.isNull();
  const bool novoNulo = !novo.isValid() || novo.isNull();
  if (atualNulo && novoNulo) return;
  if (!atualNulo && !novoNulo && atual == novo) return;
  const bool somenteLeitura = campo.ReadOnly;
  campo.ReadOnly = false;
  try {
    campo.SetValue(novo);
  } catch (...) {
    campo.ReadOnly = somenteLeitura;
    throw;
  }
  campo.ReadOnly = somenteLeitura;
}

bool LocalizaRegistro(db::DataSet& dataSet, const QString& campo, const QVariant& valor) {
  if (!valor.isValid() || valor.isNull() || campo.isEmpty() || !dataSet.Active()) return false;
  db::Field& f = dataSet.FieldByName(campo);
  const QVariant procurado = f.Coerce(valor);
  dataSet.First();
  while (!dataSet.Eof()) {
    if (f.Value() == procurado) return true;
    dataSet.Next();
  }
  return false;
}

void DuplicaRegistro(db::DataSet& dataSet) {
  static const QStringList naoCopiados = {
      "DANFE",        "CHAVENFE",    "NUMALEATORIO",  "NUMPROTOC",     "DHPROTOC",        "NULOTENFE",
      "STATUSNFE",    "TPEMISNFE",   "NUMREGDPEC",    "DHREGDPEC",     "CODMAQ",          "NUNOTAPEDFRET",
      "DTPREVENT",    "DHBAIXA",     "VLRBAIXA",      "CODUSUBAIXA",   "CODTIPOPERBAIXA", "DHTIPOPERBAIXA",
      "NUBCO",        "QTDWMS",      "QTDFIXADA",     "QTDENTREGUE",   "QTDCONFERIDA",    "NUMNFSE",
      "TPEMISNFSE",   "NULOTENFSE",  "STATUSNFSE",    "NUPROMOCAO",    "QTDVOLAMOSTRA",   "VLRTROCA",
      "NUMPEDIDO",    "SEQPEDIDO",   "NUMPEDIDO2",    "SEQPEDIDO2",    "TPAMBNFE",        "ORDEMCARGAANT",
      "SEQUENCIAFISCAL"};
  QList<QPair<QString, QVariant>> valores;
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    const db::Field& f = dataSet.Fields(i);
    valores.append({f.FieldName(), f.Value()});
  }
  dataSet.Append();
  for (const auto& [nome, valor] : valores) {
    if (naoCopiados.contains(nome.toUpper())) continue;
    Ignora("CopiaRegistro", "a field that cannot take the value keeps its new-record value", [&, nome = nome, valor = valor] {
      if (db::Field* f = dataSet.FindField(nome)) SetaValorCampo(*f, valor);
    });
  }
}

int BoolToInt(bool valor) { return valor ? 1 : 0; }

QWidget* ProcuraFormAberto(const QString& nomeClasse) {
  // The class's own name, without the namespace it may be declared in.
  auto eh = [&](const QWidget* w) {
    if (!w) return false;
    const QString nome = QString::fromLatin1(w->metaObject()->className());
    const qsizetype fimEspaco = nome.lastIndexOf(QLatin1String("::"));
    return nome.mid(fimEspaco < 0 ? 0 : fimEspaco + 2).compare(nomeClasse, Qt::CaseInsensitive) == 0;
  };
  for (QWidget* w : QApplication::topLevelWidgets())
    if (eh(w)) return w;
  // Screens open inside the main window's work area.
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QMdiSubWindow* sub : w->findChildren<QMdiSubWindow*>())
      if (eh(sub->widget())) return sub->widget();
  return nullptr;
}

void GeraErro(const QString& mensagem, bool gera) {
  if (gera) throw Exception(mensagem);
  ui::MessageDlg(mensagem, ui::MsgDlgType::Error, ui::mbOK);
  throw EAbort();
}

QString TiraAcentos(const QString& texto) {
  static const QString de = QStringLiteral("áéíóúâêôàüãõçÁÉÍÓÚÂÊÔÀÜÃÕÇ");
  static const QString para = QStringLiteral("aeiouaeoauaocAEIOUAEOAUAOC");
  QString r = texto;
  for (QChar& c : r) {
    const qsizetype i = de.indexOf(c);
    if (i >= 0) c = para[i];
  }
  return r;
}

TCompositeCampo::TCompositeCampo(const QString& tabela, const QString& campoChave, const QString& campoResultado,
                                 db::Connection* conexao) {
  db::Connection* c = conexao ? conexao : db::Connection::Default();
  if (!c) throw Exception(QStringLiteral("Sem conexão com o banco de dados."));
  // The names go into the SQL text: only what the catalogue knows.
  db::Catalogue& cat = c->Catalog();
  const QString t = cat.CheckedTable(tabela);
  const QString chave = cat.CheckedColumn(t, campoChave);
  const QString resultado = cat.CheckedColumn(t, campoResultado);
  query_ = std::make_unique<db::Query>(nullptr, c);
  query_->setObjectName(QStringLiteral("queComposite"));
  query_->SQL << QStringLiteral(" SELECT ") + resultado + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ") +
                     chave + QStringLiteral(" = :CHAVE");
}

TCompositeCampo::~TCompositeCampo() = default;

QString TCompositeCampo::Valor(qint64 chave) {
  const QString texto = QString::number(chave);
  if (auto it = cache_.constFind(texto); it != cache_.constEnd()) return it.value()->Valor;
  query_->Close();
  query_->ParamByName(QStringLiteral("CHAVE")).SetAsInteger(chave);
  query_->Open();
  const QString valor = query_->IsEmpty() ? QString() : query_->Fields(0).AsString();
  query_->Close();
  cache_.insert(texto, std::make_shared<TSingletonCampo>(valor));
  return valor;
}
