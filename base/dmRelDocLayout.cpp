// Document layouts (TRelatorioDoc) and their four functions
// (TfrTvlFunctionLibrary).
//
// A document layout is the page engine's text form with root TprReport. Its
// bands print over the dataset "Campos"; a nested TprReport component, when
// the layout holds one, is the second page and prints over "Dados_Pagina2".
// The four functions are registered with the expression registry under
// internal names (the registry's own Extenso is another function): before a
// layout runs, calls of DATAEXTENSO, EXTENSO, FORMATA and NROEXTENSO in its
// expressions are pointed at them, in a copy of the layout that is never
// stored.
#include <QDialog>
#include <QImage>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>
#include <cmath>

#include "platform/num/Decimal.h"
#include "base/dmRelDoc.h"
#include "base/nomesDatas.h"
#include "base/report/designer.h"
#include "base/report/exportaDados.h"
#include "base/report/funcoesRelatorio.h"
#include "base/report/qrPrev.h"
#include "base/rotinas.h"
#include "base/servicos/IExtenso.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Regional.h"
#include "platform/report/FormaTexto.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace {

const QString dmRelDocLayoutRecusa = QStringLiteral("Layout de documentos não suportado neste relatório.");
const QString dmRelDocLayoutCampos = QStringLiteral("Campos");
const QString dmRelDocLayoutPagina2 = QStringLiteral("Dados_Pagina2");
// Prefix of the names the four functions are registered under.
const QString dmRelDocLayoutPrefixo = QStringLiteral("_DOC");

// ---- the functions ---------------------------------------------------------------

// The width argument: an integer as written (the runtime's conversion error
// otherwise, also when it is missing); below 20 counts as 20.
int dmRelDocLayoutLargura(const QString& largura) {
  const qint64 l = os::StrToInt(largura.trimmed());
  return static_cast<int>(std::max<qint64>(l, 20));
}

bool dmRelDocLayoutEhNumero(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
      return true;
    default: return false;
  }
}

// The value as a number for EXTENSO and NROEXTENSO: its text without the
// thousands separators, else the value itself.
double dmRelDocLayoutNumero(const QVariant& v, bool moeda) {
  const QString texto = dmRelDocLayoutEhNumero(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float
                            ? QString::number(v.toLongLong())
                        : dmRelDocLayoutEhNumero(v) ? os::FloatToStr(v.toDouble())
                                                    : v.toString();
  double n = 0;
  if (os::TryStrToFloat(QString(texto).remove(os::Regional().ThousandSeparator), n))
    return moeda ? num::DeMoeda(num::ParaMoeda(n)) : n;
  if (dmRelDocLayoutEhNumero(v)) return v.toDouble();
  return os::StrToFloat(v.toString());  // the conversion error
}

QString dmRelDocLayoutPorExtenso(const QVariant& valor, const QString& largura, bool moeda) {
  const double n = std::fabs(dmRelDocLayoutNumero(valor, moeda));
  const QString numero = os::FormatFloat(QStringLiteral("#######0.00"), n);
  QString t = moeda ? ValorPorExtenso(numero) : NumeroPorExtenso(numero);
  for (int i = 0; i < 5; ++i) t += QStringLiteral(" #####");
  return t.left(dmRelDocLayoutLargura(largura));
}

// ---- the functions as the expression evaluator calls them ----------------------

// A text that reads whole as a date (or date and time) in the regional
// format: report expressions carry dates as such texts.
bool dmRelDocLayoutTextoData(const QString& t) {
  if (!t.contains(os::Regional().DateSeparator)) return false;
  TDateTime d = 0;
  return os::TryStrToDate(t.trimmed(), d) || os::TryStrToDateTime(t.trimmed(), d);
}

QVariant dmRelDocLayoutValor(const expr::Resultado& r) {
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro: return QVariant(r.inteiro);
    case expr::TipoResultado::Decimal: return QVariant(r.decimal);
    case expr::TipoResultado::Texto: return QVariant(r.texto);
    case expr::TipoResultado::Logico: return QVariant(r.logico);
    default: return QVariant();
  }
}

QString dmRelDocLayoutSegundo(const QList<expr::Resultado>& a) {
  if (a.size() < 2) return QString();
  const expr::Resultado& r = a[1];
  return r.tipo == expr::TipoResultado::Inteiro ? QString::number(r.inteiro) : r.ComoTexto();
}

expr::Resultado dmRelDocLayoutChama(int numero, const QList<expr::Resultado>& a) {
  if (a.isEmpty()) return expr::Resultado::DeErro(QStringLiteral("Argumentos insuficientes."));
  QVariant valor = dmRelDocLayoutValor(a[0]);
  // FORMATA of a date gives nothing; dates reach it as their text.
  if (numero == 2 && a[0].tipo == expr::TipoResultado::Texto && dmRelDocLayoutTextoData(a[0].texto))
    return expr::Resultado::DeTexto(QString());
  return expr::Resultado::DeTexto(TfrTvlFunctionLibrary::Executa(numero, valor, dmRelDocLayoutSegundo(a)));
}

bool dmRelDocLayoutLetra(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

void TfrTvlFunctionLibrary::Registra() {
  const QStringList nomes = Funcoes();
  for (int i = 0; i < nomes.size(); ++i) {
    const QString nome = dmRelDocLayoutPrefixo + nomes[i];
    if (expr::Funcao(nome)) continue;
    expr::RegistraFuncao({nome, QString(), QString(), QString(),
                          [i](const QList<expr::Resultado>& a) { return dmRelDocLayoutChama(i, a); }});
  }
}

QString TfrTvlFunctionLibrary::Executa(int numero, const QVariant& valor, const QString& segundo) {
  switch (numero) {
    case 0: return DataExtenso(valor);
    case 1: return Extenso(valor, segundo);
    case 2: return Formata(valor, segundo);
    case 3: return NroExtenso(valor, segundo);
    default: return QString();
  }
}

QString TfrTvlFunctionLibrary::DataExtenso(const QVariant& data) {
  TDateTime d = 0;
  if (data.typeId() == QMetaType::QDate) d = os::FromQDate(data.toDate());
  else if (data.typeId() == QMetaType::QDateTime) d = os::FromQDateTime(data.toDateTime());
  else d = os::StrToDate(data.toString().trimmed());
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(d, ano, mes, dia);
  const QString t = QString::number(dia) + QStringLiteral(" de ") + NomeMes(mes).toLower() + QStringLiteral(" de ") +
                    QStringLiteral("%1").arg(ano, 4, 10, QLatin1Char('0'));
  return PreencheDireita(t, 23, QLatin1Char(' '));
}

QString TfrTvlFunctionLibrary::Extenso(const QVariant& valor, const QString& largura) {
  return dmRelDocLayoutPorExtenso(valor, largura, true);
}

QString TfrTvlFunctionLibrary::NroExtenso(const QVariant& valor, const QString& largura) {
  return dmRelDocLayoutPorExtenso(valor, largura, false);
}

QString TfrTvlFunctionLibrary::Formata(const QVariant& valor, const QString& mascara) {
  const QString m = QString(mascara).remove(QLatin1Char('\''));
  if (dmRelDocLayoutEhNumero(valor)) return os::FormatFloat(m, valor.toDouble());
  if (valor.typeId() == QMetaType::QString) return FormatMaskText(m, valor.toString());
  return QString();
}

// ---- the layout ----------------------------------------------------------------------

namespace {

// Points the calls of the four functions at their registered names and
// replaces bare names of the variables by their values (text literals).
QString dmRelDocLayoutReescreve(const QString& e, const QHash<QString, QString>& variaveis) {
  static const QStringList funcoes = TfrTvlFunctionLibrary::Funcoes();
  QString s;
  s.reserve(e.size() + 16);
  const qsizetype n = e.size();
  qsizetype i = 0;
  auto anteriorNaoBranco = [&s]() -> QChar {
    for (qsizetype k = s.size() - 1; k >= 0; --k)
      if (!s[k].isSpace()) return s[k];
    return QChar();
  };
  while (i < n) {
    const QChar c = e[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      while (j < n) {
        if (e[j] == c) {
          if (j + 1 < n && e[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      s += e.mid(i, j - i + 1);
      i = j + 1;
      continue;
    }
    if (c.isLetter() || c == QLatin1Char('_')) {
      qsizetype j = i;
      while (j < n && dmRelDocLayoutLetra(e[j])) ++j;
      const QString nome = e.mid(i, j - i);
      qsizetype k = j;
      while (k < n && e[k].isSpace()) ++k;
      const QChar seguinte = k < n ? e[k] : QChar();
      const bool qualificado = anteriorNaoBranco() == QLatin1Char('.');
      const QString maiusculo = nome.toUpper();
      if (!qualificado && seguinte == QLatin1Char('(') && funcoes.contains(maiusculo)) {
        s += dmRelDocLayoutPrefixo + maiusculo;
      } else if (!qualificado && seguinte != QLatin1Char('(') && seguinte != QLatin1Char('.') &&
                 variaveis.contains(maiusculo)) {
        s += QLatin1Char('\'') + QString(variaveis.value(maiusculo)).replace(QLatin1Char('\''), QStringLiteral("''")) +
             QLatin1Char('\'');
      } else {
        s += nome;
      }
      i = j;
      continue;
    }
    s += c;
    ++i;
  }
  return s;
}

void dmRelDocLayoutOferece(rel::Relatorio& r, const QHash<QString, QString>& variaveis) {
  TfrTvlFunctionLibrary::Registra();
  for (auto& b : r.bandas) {
    if (!b->expressaoQuebra.isEmpty()) b->expressaoQuebra = dmRelDocLayoutReescreve(b->expressaoQuebra, variaveis);
    for (auto& c : b->controles)
      if (!c->expressao.isEmpty()) c->expressao = dmRelDocLayoutReescreve(c->expressao, variaveis);
  }
}

bool dmRelDocLayoutNomePicture(const QString& nome) { return nome.contains(QLatin1String("Picture"), Qt::CaseInsensitive); }

// The first control of the page named like "Picture", in band order.
rel::Controle* dmRelDocLayoutPicture(rel::Relatorio& r) {
  for (auto& b : r.bandas)
    for (auto& c : b->controles)
      if (dmRelDocLayoutNomePicture(c->nome)) return c.get();
  return nullptr;
}

// Clears the picture of the first component of the page named like
// "Picture" (the logo is never stored); nested pages have their own.
bool dmRelDocLayoutLimpaPicture(rel::ObjetoTexto& o) {
  for (rel::ObjetoTexto& f : o.filhos) {
    if (f.classe == rel::kClasseDocumento) continue;
    if (dmRelDocLayoutNomePicture(f.nome)) {
      for (qsizetype i = f.propriedades.size() - 1; i >= 0; --i)
        if (f.propriedades[i].nome.startsWith(QLatin1String("Picture."), Qt::CaseInsensitive))
          f.propriedades.removeAt(i);
      return true;
    }
    if (dmRelDocLayoutLimpaPicture(f)) return true;
  }
  return false;
}

void dmRelDocLayoutLimpaPaginas(rel::ObjetoTexto& o) {
  dmRelDocLayoutLimpaPicture(o);
  for (rel::ObjetoTexto& f : o.filhos)
    if (f.classe == rel::kClasseDocumento) dmRelDocLayoutLimpaPaginas(f);
}

constexpr int dmRelDocLayoutLinha = 20;

// The plain listing of a dataset: the logo and the title, then every row as
// one line per field ("FIELD: value") and a blank line.
void dmRelDocLayoutListagem(rel::Relatorio& r, const QString& titulo, const QString& logomarca, const QString& nome,
                            db::DataSet* ds) {
  r.titulo = titulo;
  r.dados = ds;
  r.nomeDados = nome;
  rel::Banda& cab = r.Adiciona(rel::TipoBanda::Titulo, QStringLiteral("Titulo"));
  cab.altura = 0;
  int y = 0;
  if (!logomarca.isEmpty()) {
    const QImage logo(logomarca);
    if (!logo.isNull()) {
      rel::Controle& f = cab.Adiciona(rel::TipoControle::FiguraArquivo, QStringLiteral("Logomarca"));
      f.arquivo = logomarca;
      f.altura = std::min(logo.height(), dmRelDocLayoutLinha * 4);
      f.largura = logo.width() * f.altura / std::max(1, logo.height());
      f.esticado = true;
      y = f.altura + 4;
    }
  }
  rel::Controle& t = cab.Adiciona(rel::TipoControle::Rotulo, QStringLiteral("TituloDoc"));
  t.texto = titulo;
  t.fonte.negrito = true;
  t.topo = y;
  t.altura = dmRelDocLayoutLinha;
  t.largura = r.LarguraUtil();
  cab.altura = y + dmRelDocLayoutLinha;
  if (!ds) return;
  rel::Banda& det = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const QString campo = ds->Fields(i).FieldName();
    rel::Controle& c = det.Adiciona(rel::TipoControle::TextoDados, campo);
    c.campo = campo;
    c.topo = i * dmRelDocLayoutLinha;
    c.altura = dmRelDocLayoutLinha;
    c.largura = r.LarguraUtil();
    c.AoImprimir = [campo](rel::Controle&, QString& texto) { texto = campo + QStringLiteral(": ") + texto; };
  }
  det.altura = (ds->FieldCount() + 1) * dmRelDocLayoutLinha;
}

}  // namespace

void TfrTvlFunctionLibrary::OfereceAoRelatorio(rel::Relatorio& relatorio) { dmRelDocLayoutOferece(relatorio, {}); }

struct TRelatorioDoc::Dados {
  QHash<QString, QString> variaveis;  // by upper-case name
  QStringList nomesVariaveis;         // as defined
};

TRelatorioDoc::TRelatorioDoc() : d_(std::make_unique<Dados>()) {}
TRelatorioDoc::~TRelatorioDoc() = default;

void TRelatorioDoc::CarregaDesign(const QString& grafic) { Layout = grafic; }

TRelatorioDoc::FormaDesign TRelatorioDoc::Forma() const { return FormaDe(Layout); }

TRelatorioDoc::FormaDesign TRelatorioDoc::FormaDe(const QString& grafic) {
  if (grafic.trimmed().isEmpty()) return FormaDesign::Vazio;
  // Cheap test first: every document layout names its root class.
  if (!grafic.contains(rel::kClasseDocumento)) return FormaDesign::Outro;
  FormaDesign forma = FormaDesign::Outro;
  Ignora("TRelatorioDoc::FormaDe", "a design that cannot be read as text is of another format", [&] {
    if (rel::LeFormaTexto(grafic).classe == rel::kClasseDocumento) forma = FormaDesign::Documento;
  });
  return forma;
}

void TRelatorioDoc::ExigeSuportado() const {
  if (Forma() == FormaDesign::Outro) throw Exception(dmRelDocLayoutRecusa);
}

QString TRelatorioDoc::Design() const { return Layout; }

std::unique_ptr<rel::Relatorio> TRelatorioDoc::Relatorio() const {
  auto r = std::make_unique<rel::Relatorio>();
  if (Forma() == FormaDesign::Documento) {
    rel::CarregaLayout(*r, Layout);
  } else {
    r->nome = QStringLiteral("prReport1");
    rel::TornaLayoutDeDocumento(*r);
  }
  for (const auto& [nome, ds] : DataSets)
    if (nome == dmRelDocLayoutCampos) {
      r->dados = ds;
      r->nomeDados = nome;
    }
  return r;
}

void TRelatorioDoc::DefineRelatorio(const rel::Relatorio& relatorio) {
  rel::ObjetoTexto o = rel::DescreveLayout(relatorio);
  o.classe = rel::kClasseDocumento;
  dmRelDocLayoutLimpaPaginas(o);
  Layout = rel::EscreveFormaTexto(o);
}

TRelatorioDoc::TPaginas TRelatorioDoc::Paginas() const {
  TPaginas paginas;
  paginas.push_back(Relatorio());
  if (Forma() != FormaDesign::Documento) return paginas;
  db::DataSet* pagina2 = nullptr;
  for (const auto& [nome, ds] : DataSets)
    if (nome == dmRelDocLayoutPagina2) pagina2 = ds;
  for (const rel::ObjetoTexto& f : rel::LeFormaTexto(Layout).filhos)
    if (f.classe == rel::kClasseDocumento) {
      auto r = std::make_unique<rel::Relatorio>();
      rel::CarregaLayout(*r, f);
      r->dados = pagina2;
      r->nomeDados = dmRelDocLayoutPagina2;
      paginas.push_back(std::move(r));
      break;
    }
  return paginas;
}

std::unique_ptr<rel::Relatorio> TRelatorioDoc::NovaPagina() {
  auto r = std::make_unique<rel::Relatorio>();
  r->nome = QStringLiteral("prPagina2");
  rel::TornaLayoutDeDocumento(*r);
  return r;
}

void TRelatorioDoc::DefinePaginas(const QList<const rel::Relatorio*>& paginas) {
  if (paginas.isEmpty()) return;
  rel::ObjetoTexto o = rel::DescreveLayout(*paginas.first());
  o.classe = rel::kClasseDocumento;
  // The second page as edited replaces the one the first page kept as read.
  if (paginas.size() > 1)
    for (qsizetype i = o.filhos.size() - 1; i >= 0; --i)
      if (o.filhos[i].classe == rel::kClasseDocumento) o.filhos.removeAt(i);
  for (qsizetype k = 1; k < paginas.size(); ++k) {
    rel::ObjetoTexto f = rel::DescreveLayout(*paginas[k]);
    f.classe = rel::kClasseDocumento;
    o.filhos.append(f);
  }
  dmRelDocLayoutLimpaPaginas(o);
  Layout = rel::EscreveFormaTexto(o);
}

bool TRelatorioDoc::Desenha(QWidget* dono) {
  TPaginas paginas = Paginas();
  if (Editor) {
    if (!Editor(paginas, dono)) return false;
    QList<const rel::Relatorio*> salvas;
    for (const auto& p : paginas) salvas << p.get();
    DefinePaginas(salvas);
    return true;
  }
  QDialog janela(dono);
  janela.setWindowTitle(Titulo);
  auto* abas = new QTabWidget(&janela);
  abas->setObjectName(QStringLiteral("pgcPaginas"));
  QList<TQReportEditor*> editores;
  auto adiciona = [&](std::unique_ptr<rel::Relatorio> r) {
    auto* editor = new TQReportEditor(abas);
    editor->DefineRelatorio(std::move(r));
    editores << editor;
    abas->addTab(editor, QStringLiteral("Página %1").arg(editores.size()));
  };
  for (auto& p : paginas) adiciona(std::move(p));
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &janela);
  // A document has at most its second page, printed over "Dados_Pagina2".
  QPushButton* nova = botoes->addButton(QStringLiteral("Nova Página"), QDialogButtonBox::ActionRole);
  nova->setObjectName(QStringLiteral("btnNovaPagina"));
  nova->setEnabled(editores.size() < 2);
  QObject::connect(nova, &QPushButton::clicked, &janela, [&, nova] {
    std::unique_ptr<rel::Relatorio> r = NovaPagina();
    for (const auto& [nome, ds] : DataSets)
      if (nome == dmRelDocLayoutPagina2) {
        r->dados = ds;
        r->nomeDados = nome;
      }
    adiciona(std::move(r));
    abas->setCurrentIndex(static_cast<int>(editores.size()) - 1);
    nova->setEnabled(false);
  });
  QObject::connect(botoes, &QDialogButtonBox::accepted, &janela, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, &janela, &QDialog::reject);
  auto* l = new QVBoxLayout(&janela);
  l->addWidget(abas);
  l->addWidget(botoes);
  janela.resize(1000, 700);
  if (AntesDeDesenhar) AntesDeDesenhar(janela);
  if (janela.exec() != QDialog::Accepted) return false;
  QList<const rel::Relatorio*> salvas;
  for (TQReportEditor* e : editores) salvas << &e->Relatorio();
  DefinePaginas(salvas);
  return true;
}

void TRelatorioDoc::LigaDataSet(const QString& nome, db::DataSet* ds) {
  DesligaDataSet(nome);
  DataSets.append({nome, ds});
}

void TRelatorioDoc::DesligaDataSet(const QString& nome) {
  for (qsizetype i = DataSets.size() - 1; i >= 0; --i)
    if (DataSets[i].first == nome) DataSets.removeAt(i);
}

void TRelatorioDoc::LimpaVariaveis() {
  d_->variaveis.clear();
  d_->nomesVariaveis.clear();
}

void TRelatorioDoc::DefineVariavel(const QString& nome, const QString& valor) {
  const QString chave = nome.trimmed().toUpper();
  if (!d_->variaveis.contains(chave)) d_->nomesVariaveis << nome.trimmed();
  d_->variaveis.insert(chave, valor);
}

QStringList TRelatorioDoc::Variaveis() const { return d_->nomesVariaveis; }

void TRelatorioDoc::Prepara(rel::Saida& saida) const {
  ExigeSuportado();
  if (Forma() == FormaDesign::Vazio) {
    bool algum = false;
    for (const auto& [nome, ds] : DataSets) {
      if (!ds || !ds->Active() || ds->IsEmpty()) continue;
      algum = true;
      rel::Relatorio r;
      dmRelDocLayoutListagem(r, Titulo, Logomarca, nome, ds);
      rel::Motor(r).Imprime(saida);
    }
    if (!algum) {
      rel::Relatorio r;
      dmRelDocLayoutListagem(r, Titulo, QString(), QString(), nullptr);
      rel::Motor(r).Imprime(saida);
    }
    return;
  }
  db::DataSet* campos = nullptr;
  db::DataSet* pagina2 = nullptr;
  for (const auto& [nome, ds] : DataSets) {
    if (nome == dmRelDocLayoutCampos) campos = ds;
    if (nome == dmRelDocLayoutPagina2) pagina2 = ds;
  }
  const bool logo = !Logomarca.isEmpty() && QFileInfo(Logomarca).isFile();
  auto roda = [&](const rel::ObjetoTexto& pagina, db::DataSet* ds, const QString& nomeDados) {
    rel::Relatorio r;
    rel::CarregaLayout(r, pagina);
    r.titulo = Titulo;
    r.dados = ds;
    r.nomeDados = nomeDados;
    dmRelDocLayoutOferece(r, d_->variaveis);
    if (logo)
      if (rel::Controle* figura = dmRelDocLayoutPicture(r); figura && figura->tipo == rel::TipoControle::FiguraArquivo) {
        figura->arquivo = Logomarca;
        figura->imagem.clear();
      }
    rel::Motor(r).Imprime(saida);
  };
  const rel::ObjetoTexto raiz = rel::LeFormaTexto(Layout);
  roda(raiz, campos, dmRelDocLayoutCampos);
  if (pagina2 && pagina2->Active() && !pagina2->IsEmpty())
    for (const rel::ObjetoTexto& f : raiz.filhos)
      if (f.classe == rel::kClasseDocumento) {
        roda(f, pagina2, dmRelDocLayoutPagina2);
        break;
      }
}

void TRelatorioDoc::Renderiza(QPagedPaintDevice& dispositivo) const {
  ExigeSuportado();
  rel::SaidaDispositivo saida(dispositivo);
  Prepara(saida);
}

void TRelatorioDoc::GeraPdf(const QString& arquivo) const {
  ExigeSuportado();
  QPdfWriter pdf(arquivo);
  pdf.setTitle(Titulo);
  pdf.setResolution(96);
  Renderiza(pdf);
}

QString TRelatorioDoc::GeraHtml() const {
  rel::SaidaHtml s;
  Prepara(s);
  return s.resultado;
}

QString TRelatorioDoc::GeraTexto() const {
  rel::SaidaTexto s;
  Prepara(s);
  return s.resultado;
}

QString TRelatorioDoc::Despejo() const {
  rel::SaidaDespejo s;
  Prepara(s);
  return s.resultado;
}

void TRelatorioDoc::GeraCsv(const QString& arquivo) const {
  ExigeSuportado();
  db::DataSet* ds = nullptr;
  for (const auto& [nome, d] : DataSets)
    if (nome == dmRelDocLayoutCampos || !ds) ds = d;
  if (!ds || !ds->Active()) throw Exception(QStringLiteral("Nenhum registro encontrado para o relatório"));
  const QFileInfo info(arquivo);
  ExportaDataSet(*ds, info.absolutePath(), info.fileName(), 0, QLatin1Char(','), kTipoTabelaASCII);
}

void TRelatorioDoc::MostraPreview(QWidget* dono) {
  ExigeSuportado();
  rel::Documento doc;
  Prepara(doc);
  if (Previsualizador) {
    Previsualizador(doc.paginas, Titulo);
    return;
  }
  TRelatorioGerado gerado;
  gerado.titulo = Titulo;
  gerado.paginas = doc.paginas;
  TQRStandardPreview::Exibe(std::move(gerado), dono);
}

void TRelatorioDoc::Imprime() {
  ExigeSuportado();
  if (Impressora) {
    rel::Documento doc;
    Prepara(doc);
    Impressora(doc.paginas, Titulo);
    return;
  }
  const QPrinterInfo padrao = QPrinterInfo::defaultPrinter();
  if (padrao.isNull()) throw Exception(QStringLiteral("Nenhuma impressora instalada."));
  QPrinter impressora(padrao);
  impressora.setCopyCount(1);
  impressora.setDocName(Titulo);
  Renderiza(impressora);
}
