#include "app/dmLodvar.h"

#include <QFileInfo>
#include <map>

#include "app/DTMConv.h"
#include "app/importacao/Fonte.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/IniFile.h"
#include "platform/os/Regional.h"
#include "platform/Erros.h"

QString ArqPreConfig;
QString ArqLog;
QString ArqDePara;

const QString TdmLodvar::MarcaRecusa = QStringLiteral("!@#$%");

using importacao::ComoTexto;

namespace {

TdmLodvar* g_instancia = nullptr;

QString Peca(const QStringList& pecas, int i) { return PecaDaLista(pecas, i); }

// The INI files held in memory by the IniEmMemoria alive, by absolute path.
struct IniAberto {
  std::unique_ptr<os::IniMemory> ini;
  int usos = 0;
};
std::map<QString, IniAberto>& IniAbertos() {
  static std::map<QString, IniAberto> abertos;
  return abertos;
}
QString ChaveIni(const QString& arquivo) { return QFileInfo(arquivo).absoluteFilePath(); }

os::IniMemory* IniAbertoDe(const QString& arquivo) {
  if (IniAbertos().empty()) return nullptr;
  const auto it = IniAbertos().find(ChaveIni(arquivo));
  return it == IniAbertos().end() ? nullptr : it->second.ini.get();
}

// The whole file, read once; a file too large to be settings is refused
// before a byte of it is read.
std::unique_ptr<os::IniMemory> LeIni(const QString& arquivo) {
  const QFileInfo info(arquivo);
  if (info.exists() && info.size() > TdmLodvar::kTamanhoMaximoIni)
    throw Exception(QStringLiteral("O arquivo %1 tem mais de 10 MB e não será lido.").arg(arquivo));
  return std::make_unique<os::IniMemory>(arquivo);
}

}  // namespace

QString PecaDaLista(const QStringList& pecas, int i) {
  if (i < 0 || i >= pecas.size()) ErroIndiceDaLista(i);
  return pecas.at(i);
}

void ErroIndiceDaLista(qint64 i) { throw Exception(QStringLiteral("Índice da lista fora dos limites (%1)").arg(i)); }

TdmLodvar& DmLodvar() {
  if (!g_instancia) throw Exception(QStringLiteral("Módulo de dados de importação não criado."));
  return *g_instancia;
}
bool DmLodvarExiste() { return g_instancia != nullptr; }

QString ValorPadraoSemNotacao(const QString& padrao) {
  QString t = padrao.trimmed();
  // Parentheses that wrap the whole text ("((0))"), not those of "(1)+(2)".
  auto envolve = [](const QString& s) {
    if (s.size() < 2 || !s.startsWith(QLatin1Char('(')) || !s.endsWith(QLatin1Char(')'))) return false;
    int nivel = 0;
    bool aspas = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
      const QChar c = s.at(i);
      if (c == QLatin1Char('\'')) aspas = !aspas;
      if (aspas) continue;
      if (c == QLatin1Char('(')) ++nivel;
      else if (c == QLatin1Char(')') && --nivel == 0 && i < s.size() - 1) return false;
    }
    return nivel == 0;
  };
  while (envolve(t)) t = t.mid(1, t.size() - 2).trimmed();
  if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
    t = t.mid(1, t.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
  return t;
}

TdmLodvar::TdmLodvar(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("dmLodvar"));
  g_instancia = this;
  DataModuleCreate();
}

TdmLodvar::~TdmLodvar() {
  DataModuleDestroy();
  if (g_instancia == this) g_instancia = nullptr;
}

void TdmLodvar::DataModuleCreate() {
  avaliador_ = std::make_unique<expr::Avaliador>();
  if (!dtmConv_) {
    dtmConv_ = new TDTMConv(this);
  }
}

void TdmLodvar::DataModuleDestroy() {
  avaliador_.reset();
  delete dtmConv_;
  dtmConv_ = nullptr;
}

// ---- log and INI files ---------------------------------------------------------------

void TdmLodvar::GravaLog(const QString& arquivo, const QString& texto) {
  TDateTime agora = 0;
  try {
    agora = DmTSI().DataHoraServidor();
  } catch (const std::exception& e) {
    RegistraIgnorado("TdmLodvar::GravaLog",
                     "the server cannot tell its time (the connection was lost): the line is still written, "
                     "with the workstation's clock",
                     MensagemDe(e));
    agora = os::Now();
  }
  os::AppendTextLine(arquivo, os::DateTimeToStr(agora) + QStringLiteral(" -- ") + texto);
}

QString TdmLodvar::LeValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString&) {
  if (os::IniMemory* ini = IniAbertoDe(arquivo)) return ini->ReadString(secao, chave, QString());
  return LeIni(arquivo)->ReadString(secao, chave, QString());
}

void TdmLodvar::GravaValorIni(const QString& arquivo, const QString& secao, const QString& chave,
                              const QString& valor) {
  if (os::IniMemory* ini = IniAbertoDe(arquivo)) {
    ini->WriteString(secao, chave, valor);
    return;
  }
  const std::unique_ptr<os::IniMemory> ini = LeIni(arquivo);
  ini->WriteString(secao, chave, valor);
  ini->Save();
}

bool TdmLodvar::ExisteSecaoIni(const QString& secao, const QString& arquivo) {
  if (os::IniMemory* ini = IniAbertoDe(arquivo)) return ini->SectionExists(secao);
  if (!QFileInfo::exists(arquivo)) return false;
  return LeIni(arquivo)->SectionExists(secao);
}

TdmLodvar::IniEmMemoria::IniEmMemoria(const QString& arquivo) : chave_(ChaveIni(arquivo)) {
  auto it = IniAbertos().find(chave_);
  if (it == IniAbertos().end()) {
    IniAberto aberto;
    aberto.ini = LeIni(arquivo);
    it = IniAbertos().emplace(chave_, std::move(aberto)).first;
  }
  ++it->second.usos;
}

TdmLodvar::IniEmMemoria::~IniEmMemoria() {
  const auto it = IniAbertos().find(chave_);
  if (it != IniAbertos().end() && --it->second.usos == 0) IniAbertos().erase(it);
}

void TdmLodvar::IniEmMemoria::Grava() {
  const auto it = IniAbertos().find(chave_);
  if (it != IniAbertos().end() && it->second.ini->Modified()) it->second.ini->Save();
}

// ---- key of the destination table ------------------------------------------------------

void TdmLodvar::BuscaChavePrimaria(const QString& tabela) {
  const QStringList chave = DmTSI().dba.Catalog().PrimaryKey(tabela.trimmed());
  if (chave.size() > 1)
    throw Exception(QStringLiteral("Este programa não pode ser utilizado para importar tabelas com PK composta."));
  if (chave.isEmpty()) throw Exception(QStringLiteral("A PK da tabela não foi encontrada. Tente Novamente..."));
  ChavePrimaria = chave.first();
}

// ---- formulas ------------------------------------------------------------------------------

void TdmLodvar::AdicionarDataSet(db::DataSet* dataSet) {
  avaliador_->DataSets.clear();
  if (dataSet) avaliador_->DataSets << dataSet;
}

void TdmLodvar::AvaliaFormula(const QString& formula, db::DataSet* inserir, QVariant& resultado, db::DataSet* extra) {
  resultado = QVariant(static_cast<qlonglong>(0));
  if (formula.isEmpty()) return;
  try {
    // The text keeps its case: names of fields and functions are matched
    // without regard to case, and string literals stay as written.
    QString texto = formula;
    texto.remove(QLatin1Char('&')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    for (db::DataSet* ds : {inserir, extra})
      if (ds && !avaliador_->DataSets.contains(ds)) avaliador_->DataSets << ds;
    const expr::Resultado r = avaliador_->Avalia(texto);
    switch (r.tipo) {
      case expr::TipoResultado::Inteiro: resultado = QVariant(static_cast<qlonglong>(r.inteiro)); break;
      case expr::TipoResultado::Decimal: resultado = QVariant(r.decimal); break;
      case expr::TipoResultado::Texto: resultado = QVariant(r.texto); break;
      case expr::TipoResultado::Logico: resultado = QVariant(r.logico); break;
      case expr::TipoResultado::Erro: throw Exception(QStringLiteral("Erro na fórmula: ") + r.erro);
    }
  } catch (const std::exception& e) {
    throw Exception(QStringLiteral("Não pode resolver a formula. ") + MensagemDe(e));
  }
}

// ---- value translation and the default rule ------------------------------------------------

QVariant TdmLodvar::ValidaDePara(const QVariant& valor, const QString& dePara, const QString& secao,
                                 const QString& coluna) {
  return QVariant(Traduz(ResolveDePara(dePara, secao, coluna), ComoTexto(valor)).value_or(MarcaRecusa));
}

TdmLodvar::DeParaResolvido TdmLodvar::ResolveDePara(const QString& dePara, const QString& secao,
                                                    const QString& coluna) {
  DeParaResolvido r;
  if (dePara.trimmed().isEmpty()) return r;
  r.vazio = false;
  try {
    if (ExisteSecaoIni(secao, ArqDePara)) {
      const QStringList pecas = SeparaTexto(LeValorIni(ArqDePara, secao, coluna), QLatin1Char('|'));
      r.comportamento = static_cast<int>(os::StrToIntDef(Peca(pecas, 0), -1));
      r.naoPrevisto = Peca(pecas, 1);
      if (r.naoPrevisto == QLatin1String("_")) r.naoPrevisto.clear();
    }
  } catch (const std::exception& e) {
    RegistraIgnorado("TdmLodvar::ResolveDePara", "a behaviour that cannot be read refuses unforeseen values",
                     MensagemDe(e));
    r.comportamento = 0;
    r.naoPrevisto.clear();
  }
  for (const QString& par : SeparaTexto(dePara, QLatin1Char(';'))) r.pares.push_back(SeparaTexto(par, QLatin1Char('>')));
  return r;
}

std::optional<QString> TdmLodvar::Traduz(const DeParaResolvido& r, const QString& origem) {
  if (r.vazio) return origem;
  // A pair without its target fails only when its source matches.
  for (const QStringList& lados : r.pares) {
    QString de = Peca(lados, 0);
    if (de == QLatin1String("_")) de.clear();
    if (de == origem) {
      QString para = Peca(lados, 1);
      if (para == QLatin1String("_")) para.clear();
      return para;
    }
  }
  switch (r.comportamento) {
    case 1: return origem;
    case 2: return r.naoPrevisto;
    default: return std::nullopt;
  }
}

bool TdmLodvar::UsaValorPadrao(const QString& fixo, const QString& origem, const QString& formula,
                               const QString& dePara, const QString& valorPadrao) {
  return fixo.isEmpty() && origem.trimmed().isEmpty() && formula.trimmed().isEmpty() && dePara.trimmed().isEmpty() &&
         !valorPadrao.isEmpty();
}

QString TdmLodvar::RemoveCaracter(const QString& texto, QChar caracter) {
  QString saida = texto;
  return saida.remove(caracter);
}

// ---- addresses ---------------------------------------------------------------------------------

qint64 TdmLodvar::ConverteEndereco(const QString& tabela, const QString& coluna, const QString& texto,
                                   const QString& fixo, bool temCodUF, const QString& uf) {
  const CodigoEndereco r = ConverteEnderecoEm(tabela, coluna, texto, fixo, temCodUF, uf);
  if (!r.aplica) return SemConversao;
  return r.codigo ? *r.codigo : SemValor;
}

TdmLodvar::CodigoEndereco TdmLodvar::ConverteEnderecoEm(const QString& tabela, const QString& coluna,
                                                        const QString& texto, const QString& fixo, bool temCodUF,
                                                        const QString& uf) {
  static const QStringList tabelasEndereco{QStringLiteral("TSIEND"), QStringLiteral("TSICID"), QStringLiteral("TSIBAI"),
                                           QStringLiteral("TSIUFS")};
  if (tabelasEndereco.contains(tabela.trimmed().toUpper()) || !fixo.isEmpty()) return {};
  const QString t = texto.toUpper();
  const QString c = coluna.trimmed().toUpper();
  auto codigo = [](std::optional<qint64> v) {
    CodigoEndereco r;
    r.aplica = true;
    if (v && *v != SemValor) r.codigo = v;
    return r;
  };
  if (c == QLatin1String("CODEND")) {
    QString endereco = t;
    const TDTMConv::Endereco partes = TDTMConv::SeparaEndereco(endereco);
    return codigo(dtmConv_->CodigoEndereco(partes.nome, partes.tipo));
  }
  if (c == QLatin1String("CODCID")) {
    if (temCodUF) return codigo(dtmConv_->CodigoCidade(t.trimmed(), uf.trimmed()));
    if (!t.contains(QLatin1Char('#'))) return codigo(dtmConv_->CodigoCidade(t.trimmed(), std::nullopt));
    QStringList pecas = t.split(QLatin1Char('#'));
    const QString estado = pecas.takeLast().trimmed();
    if (estado.size() != 2)
      throw Exception(QStringLiteral("Formato de Cidade/UF inválido.\r\nExemplo válido: \r\nUBERLANDIA#MG"));
    // The pieces before the state make one name, a single blank between
    // them: SAO#PAULO#SP is the city SAO PAULO of SP.
    for (QString& p : pecas) p = p.trimmed();
    pecas.removeAll(QString());
    return codigo(dtmConv_->CodigoCidade(pecas.join(QLatin1Char(' ')).trimmed(), estado));
  }
  if (c == QLatin1String("CODBAI")) return codigo(dtmConv_->CodigoBairro(t));
  if (c == QLatin1String("CODUF")) return codigo(dtmConv_->CodigoUF(t));
  return {};
}

// ---- editing a translation ----------------------------------------------------------------------

QString TdmLodvar::EditaDePara(db::MemoryTable& pares, const QString& dePara, const QString& secao,
                               const QString& coluna) {
  pares.Close();
  pares.Open();
  db::Field& origem = pares.FieldByName(QStringLiteral("ORIGEM"));
  db::Field& destino = pares.FieldByName(QStringLiteral("DESTINO"));
  origem.ReadOnly = false;
  destino.ReadOnly = false;
  if (!dePara.trimmed().isEmpty()) {
    for (const QString& par : SeparaTexto(dePara, QLatin1Char(';'))) {
      const QStringList lados = SeparaTexto(par, QLatin1Char('>'));
      const QString de = Peca(lados, 0);
      const QString para = Peca(lados, 1);
      pares.Append();
      origem.SetAsString(de == QLatin1String("_") ? QString() : de);
      destino.SetAsString(para == QLatin1String("_") ? QString() : para);
      pares.Post();
    }
  }
  pares.First();
  if (MostraDePara) MostraDePara(pares, secao, coluna);
  if (pares.State() == db::DataSetState::Edit || pares.State() == db::DataSetState::Insert) pares.CheckBrowseMode();
  QStringList texto;
  for (pares.First(); !pares.Eof(); pares.Next()) {
    const QString de = origem.AsString().trimmed().isEmpty() ? QStringLiteral("_") : origem.AsString();
    const QString para = destino.AsString().trimmed().isEmpty() ? QStringLiteral("_") : destino.AsString();
    texto << de + QLatin1Char('>') + para;
  }
  return texto.join(QLatin1Char(';'));
}
