#include "base/TovQuery.h"

#include "base/DmTSI.h"
#include "base/tsi/Parametros.h"
#include "platform/Erros.h"
#include "platform/Exception.h"

namespace {

QStringList Linhas(QString texto) {
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (texto.isEmpty()) return {};
  QStringList l = texto.split(QLatin1Char('\n'));
  if (texto.endsWith(QLatin1Char('\n'))) l.removeLast();
  return l;
}

}  // namespace

TTovQuery::TTovQuery(QObject* parent, db::Connection* database) : db::Query(parent, database) {}

TTovQuery::~TTovQuery() {
  if (!Salva) return;
  // A failure cannot leave a destructor: it is shown instead.
  try {
    SalvarLista();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TTovQuery::SetChave(const QString& chave) { chave_ = chave.left(20); }

void TTovQuery::Loaded() {
  carregado_ = true;
  if (chave_.isEmpty()) SetChave((parent() ? parent()->objectName() : QString()) + objectName());
}

QStringList TTovQuery::TipoControle(const QString& campo) const {
  for (const QString& linha : ControlType) {
    QStringList partes = linha.split(QLatin1Char(';'));
    if (partes.size() < 2 || partes.first().trimmed().compare(campo, Qt::CaseInsensitive) != 0) continue;
    partes.removeFirst();
    return partes;
  }
  return {};
}

void TTovQuery::Cancel() {
  if (BeforeCancelMaster) BeforeCancelMaster(*this);
  db::Query::Cancel();
}

// ---- field order --------------------------------------------------------------------

const QStringList& TTovQuery::Ordem() const {
  const QStringList nomes = FieldNames();
  bool valida = ordem_.size() == nomes.size();
  for (int i = 0; valida && i < nomes.size(); ++i) valida = ordem_.contains(nomes[i]);
  if (!valida) ordem_ = nomes;
  return ordem_;
}

void TTovQuery::ReiniciaOrdem() {
  ordem_ = FieldNames();
  // The screen's first columns lead; a stored layout is laid over them.
  int pos = 0;
  for (const QString& nome : OrdemPadrao) {
    int de = -1;
    for (int i = pos; i < ordem_.size() && de < 0; ++i)
      if (ordem_[i].compare(nome, Qt::CaseInsensitive) == 0) de = i;
    if (de >= 0) ordem_.move(de, pos++);
  }
}

int TTovQuery::PosicaoCampo(const db::Field& campo) const { return Ordem().indexOf(campo.FieldName()); }

db::Field& TTovQuery::CampoNaPosicao(int posicao) const { return FieldByName(Ordem().at(posicao)); }

void TTovQuery::SetPosicaoCampo(db::Field& campo, int posicao) {
  Ordem();
  const int de = ordem_.indexOf(campo.FieldName());
  if (de < 0) return;
  posicao = std::clamp(posicao, 0, static_cast<int>(ordem_.size()) - 1);
  if (de == posicao) return;
  ordem_.move(de, posicao);
  emit LayoutMudou();
}

int TTovQuery::LarguraExibicao(const db::Field& campo) {
  return campo.DisplayWidth > 0 ? campo.DisplayWidth : LarguraDoTipo(campo);
}

int TTovQuery::LarguraDoTipo(const db::Field& campo) {
  switch (campo.DataType()) {
    case db::FieldType::String:
    case db::FieldType::FixedChar: return campo.Size() > 0 ? campo.Size() : 20;
    case db::FieldType::SmallInt: return 6;
    case db::FieldType::Integer: return 11;
    case db::FieldType::LargeInt: return 15;
    case db::FieldType::Boolean: return 5;
    case db::FieldType::Date:
    case db::FieldType::Time: return 10;
    case db::FieldType::DateTime: return 18;
    default: return 10;
  }
}

// ---- layout lines ---------------------------------------------------------------------

bool TTovQuery::TemNome(const QString& nome) const {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : lista_)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return true;
  return false;
}

QString TTovQuery::Valor(const QString& nome) const {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : lista_)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) return l.mid(prefixo.size());
  return QString();
}

void TTovQuery::SetValor(const QString& nome, const QString& valor) {
  const QString prefixo = nome + QLatin1Char('=');
  for (QString& l : lista_)
    if (l.startsWith(prefixo, Qt::CaseInsensitive)) {
      l = prefixo + valor;
      return;
    }
  lista_ << prefixo + valor;
}

void TTovQuery::Remove(const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (int i = lista_.size() - 1; i >= 0; --i)
    if (lista_[i].startsWith(prefixo, Qt::CaseInsensitive)) lista_.removeAt(i);
}

QString TTovQuery::TextoLista() const {
  QString t;
  for (const QString& l : lista_) t += l + QStringLiteral("\r\n");
  return t;
}

// ---- settings row ---------------------------------------------------------------------

bool TTovQuery::AbreConfiguracao() {
  if (!procurouConfiguracao_) {
    procurouConfiguracao_ = true;
    // The settings query of the central data module, when this query works
    // on its connection.
    Ignora("TTovQuery::AbreConfiguracao", "without the central module the query opens without its layout", [&] {
      if (DmTSIExiste() && &Database() == &DmTSI().dba) configuracao_ = &DmTSI().Parametros().Configuracoes();
    });
  }
  if (!configuracao_) return false;
  db::Query& q = *configuracao_;
  // Reading the layout never stops the query from opening.
  bool atual = false;
  Ignora("TTovQuery::AbreConfiguracao", "reading the layout never stops the query from opening", [&] {
    if (q.Active() && !q.IsEmpty() && q.ParamByName(QStringLiteral("CODUSU")).AsInteger() == CodUsuario &&
        q.ParamByName(QStringLiteral("FORM")).AsString() == chave_) {
      atual = true;
      return;
    }
    q.Close();
    q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(CodUsuario);
    q.ParamByName(QStringLiteral("FORM")).SetAsString(chave_);
    q.Open();
  });
  return atual || q.Active();
}

void TTovQuery::AplicaLayout() {
  if (lista_.isEmpty()) return;
  const QString nomeQuery = objectName();
  for (int n = 0; n < FieldCount(); ++n) {
    // A missing field or a width that is no number skips that position only.
    const QString antiga = nomeQuery + QString::number(n);
    const QString chave = TemNome(antiga) ? antiga : QStringLiteral("C") + QString::number(n);
    const QString nome = Valor(chave);
    if (nome.isEmpty()) continue;
    db::Field* f = FindField(nome);
    if (!f) continue;
    Ordem();
    const int de = ordem_.indexOf(f->FieldName());
    if (de >= 0 && n < ordem_.size()) ordem_.move(de, n);
    bool ok = false;
    const int largura = Valor(QStringLiteral("W") + chave).toInt(&ok);
    if (ok) f->DisplayWidth = largura;
  }
  emit LayoutMudou();
}

void TTovQuery::Captura() {
  const QString nomeQuery = objectName();
  for (int n = 0; n < FieldCount(); ++n) {
    Remove(nomeQuery + QString::number(n));
    Remove(QStringLiteral("W") + nomeQuery + QString::number(n));
    const db::Field& f = CampoNaPosicao(n);
    SetValor(QStringLiteral("C") + QString::number(n), f.FieldName());
    SetValor(QStringLiteral("WC") + QString::number(n), QString::number(LarguraExibicao(f)));
  }
}

void TTovQuery::GuardaLayout() {
  if (Salva && Active()) Captura();
}

bool TTovQuery::ColunaSecreta(const QString& campo) {
  static const QStringList secretas{QStringLiteral("INTERNO"), QStringLiteral("SENHASMTP"), QStringLiteral("AD_SENHA")};
  return secretas.contains(campo.toUpper());
}

std::vector<db::DataSet::Row> TTovQuery::InternalOpen() {
  const bool abrindo = !Active();
  std::vector<Row> linhas = db::Query::InternalOpen();
  // Password columns stay masked in grids and out of exports and listings.
  for (int i = 0; i < FieldCount(); ++i)
    if (ColunaSecreta(Fields(i).FieldName())) Fields(i).Secreto = true;
  if (!abrindo) return linhas;  // a refresh keeps the arrangement
  ReiniciaOrdem();
  if (!carregado_) Loaded();
  if (Salva) {
    if (!lista_.isEmpty()) {
      AplicaLayout();
    } else {
      bool aplicado = false;
      if (AbreConfiguracao()) {
        const QString conf = configuracao_->IsEmpty() ? QString()
                                                      : configuracao_->FieldByName(QStringLiteral("CONF")).AsString();
        if (!conf.isEmpty()) {
          lista_ = Linhas(conf);
          AplicaLayout();
          aplicado = true;
        }
      }
      if (!aplicado) Captura();
      lido_ = TextoLista();
    }
  }
  emit LayoutMudou();
  return linhas;
}

void TTovQuery::InternalClose() {
  // Captured before closing: a later open keeps the user's arrangement
  // without reading the database.
  GuardaLayout();
  db::Query::InternalClose();
}

bool TTovQuery::LinhaDeColuna(const QString& linha) const {
  // "C<n>", "WC<n>" and the older "<query><n>", "W<query><n>".
  const int igual = linha.indexOf(QLatin1Char('='));
  if (igual <= 0) return false;
  QString nome = linha.left(igual);
  if (nome.startsWith(QLatin1Char('W'), Qt::CaseInsensitive)) nome = nome.mid(1);
  for (const QString& prefixo : {QStringLiteral("C"), objectName()}) {
    if (prefixo.isEmpty() || !nome.startsWith(prefixo, Qt::CaseInsensitive)) continue;
    const QString numero = nome.mid(prefixo.size());
    bool ok = false;
    numero.toInt(&ok);
    if (ok && !numero.isEmpty() && numero.at(0).isDigit()) return true;
  }
  return false;
}

QStringList TTovQuery::LinhasDeColuna(const QStringList& linhas) const {
  QStringList l;
  for (const QString& linha : linhas)
    if (LinhaDeColuna(linha)) l << linha;
  return l;
}

void TTovQuery::SalvarLista() {
  if (!Salva) return;
  if (!carregado_) Loaded();
  GuardaLayout();
  const QStringList colunas = LinhasDeColuna(lista_);
  if (colunas == LinhasDeColuna(Linhas(lido_))) return;
  if (!AbreConfiguracao()) return;
  db::Query& q = *configuracao_;
  // The row as it stands now: a form keeps its own lines in the same row
  // and may have written them since this query read it. Only the column
  // lines are this query's; the others are kept as stored.
  Ignora("TTovQuery::SalvarLista", "the row is read again below when it cannot be refreshed", [&] {
    q.Close();
    q.Open();
  });
  if (!q.Active()) return;
  QStringList linhas;
  if (!q.IsEmpty())
    for (const QString& l : Linhas(q.FieldByName(QStringLiteral("CONF")).AsString()))
      if (!LinhaDeColuna(l)) linhas << l;
  lista_ = linhas + colunas;
  const bool novo = q.IsEmpty();
  db::Field& conf = q.FieldByName(QStringLiteral("CONF"));
  QString texto = TextoLista();
  if (conf.DataType() != db::FieldType::Memo && conf.Size() == 4000 && texto.size() > 4000) {
    // The last line may have been cut in the middle: it goes.
    lista_ = Linhas(texto.left(3996));
    if (!lista_.isEmpty()) lista_.removeLast();
    texto = TextoLista();
  }
  if (novo) {
    // No row yet: made in one statement, so that the same user's other
    // workstation making it at the same moment is no key violation.
    DmTSI().Parametros().GravaConfiguracao(CodUsuario, q.ParamByName(QStringLiteral("FORM")).AsString(),
                                           texto);
  } else {
    try {
      q.Edit();
      conf.SetAsString(texto);
      q.Post();
    } catch (...) {
      q.Cancel();
      throw;
    }
  }
  lido_ = TextoLista();
}
