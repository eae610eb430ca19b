/*
 * Checks the values of an operation against the rules stored in TGFREP and throws on the first
 * violation. Header and item checks both work in two stages: a row with RESTRICAO N forbids the
 * value it names, and then, for each kind that has rows with S, the value must be among those
 * listed. The sets regras_ and topsExcecao_ tell in memory which queries are worth running.
 * CarregaListas must have filled them before a lookup: ValidaCabecalho calls it each time,
 * ValidaItem only when they were not read yet. The violation messages come from ErroRestricao.
 */
#include "base/security/dmRestTOP.h"

#include <QPointer>

#include "base/DmTSI.h"
#include "base/dadosforms.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

QPointer<TdmRestTOP>& ModuloRestTOPCompartilhado() {
  static QPointer<TdmRestTOP> modulo;
  return modulo;
}

// One kind of rule: its letter in TIPREST and the pieces of its message. descricao is a statement
// that takes the code as its single parameter and returns the text in its first column; a %d in
// sufixo stands for the TOP number and may be missing, as for users.
struct TipoRestricao {
  char tipo;
  const char* prefixo;
  const char* descricao;  // nullptr: the series itself
  const char* sufixo;
};

const TipoRestricao kTiposRestricao[] = {
    {'E', "Empresa", "SELECT RAZAOSOCIAL FROM TSIEMP WHERE CODEMP = :CODREST", "não pode ser usada com a TOP %d."},
    {'A', "Parceiro", "SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :CODREST", "não pode ser usado com a TOP %d."},
    {'V', "Vendedor/Comprador", "SELECT APELIDO FROM TGFVEN WHERE CODVEND = :CODREST",
     "não pode ser usado com a TOP %d."},
    {'T', "Tipo de Negociação", "SELECT DISTINCT T1.DESCRTIPVENDA FROM TGFTPV T1 WHERE T1.CODTIPVENDA = :CODREST",
     "não pode ser usado com a TOP %d."},
    {'L', "Perfil", "SELECT DESCRTIPPARC FROM TGFTPP WHERE CODTIPPARC = :CODREST", "não pode ser usado com a TOP %d."},
    {'U', "Usuário", "SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :CODREST", "não pode usar esta TOP."},
    {'S', "Série", nullptr, "não pode ser usada com a TOP %d."},
    {'P', "Produto", "SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODREST", "não pode ser usado com a TOP %d."},
    {'G', "Grupo de Produto", "SELECT DESCRGRUPOPROD FROM TGFGRU WHERE CODGRUPOPROD = :CODREST",
     "não pode ser usado com a TOP %d."},
    {'B', "Local", "SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODREST", "não pode ser usado com a TOP %d."},
};

// A letter outside the table is an error, so a new kind needs its row there before a message can
// be built for it; TemRestricao walks the same table.
const TipoRestricao& TipoRestricaoDe(QChar tipo) {
  for (const TipoRestricao& t : kTiposRestricao)
    if (QLatin1Char(t.tipo) == tipo) return t;
  throw Exception(QStringLiteral("Tipo de restrição desconhecido: %1.").arg(tipo));
}

db::Query* NovaQueryRestTOP(QObject* dono, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

// Key of one rule in regras_, for instance 1101|N|P for a TOP that forbids some product. Loading
// and lookup both build it here, so the two stay equal in form.
QString ChaveRegraTOP(int top, const QString& restricao, QChar tipo) {
  return QString::number(top) + QLatin1Char('|') + restricao + QLatin1Char('|') + tipo;
}

// Opens an item lookup for (TOP, value) unless it is open for them already.
bool ExisteExcecaoItem(db::Query& q, int top, qint64 valor) {
  db::Param& pTop = q.ParamByName(QStringLiteral("CODTIPOPER"));
  db::Param& pValor = q.ParamByName(QStringLiteral("CODCOLREST"));
  // Consecutive items with the same TOP and value reuse the open result and run no query; the
  // parameters themselves remember what it was opened for.
  if (!q.Active() || pTop.IsNull() || pValor.IsNull() || pTop.AsInteger() != top || pValor.AsInteger() != valor) {
    q.Close();
    pTop.SetAsInteger(top);
    pValor.SetAsInteger(valor);
    q.Open();
  }
  return !q.IsEmpty();
}

}  // namespace

TdmRestTOP::TdmRestTOP(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("dmRestTOP"));
  queTiposRegra = NovaQueryRestTOP(this, "queTiposRegra",
                            {QStringLiteral("SELECT DISTINCT CODTIPOPER, RESTRICAO, TIPREST FROM TGFREP ORDER BY 1, 2, 3")});
  queTOPsExcecao = NovaQueryRestTOP(this, "queTOPsExcecao",
                             {QStringLiteral("SELECT DISTINCT CODTIPOPER FROM TGFREP"),
                              QStringLiteral("WHERE RESTRICAO = 'N' AND TIPREST IN ('E', 'A', 'V', 'T', 'U', 'L', 'S')")});
  queExcecoes = NovaQueryRestTOP(this, "queExcecoes", {});
  queRestricoes = NovaQueryRestTOP(this, "queRestricoes", {});
  quePerfil = NovaQueryRestTOP(this, "quePerfil", {QStringLiteral("SELECT CODTIPPARC FROM TGFPAR WHERE CODPARC = :CODPARC")});
  queDescricao = NovaQueryRestTOP(this, "queDescricao", {});
  const QString excecaoItem = QStringLiteral(
      "SELECT CODCOLREST FROM TGFREP WHERE CODTIPOPER = :CODTIPOPER AND RESTRICAO = 'N' AND TIPREST = '%1' "
      "AND CODCOLREST = :CODCOLREST");
  queExcProduto = NovaQueryRestTOP(this, "queExcProduto", {excecaoItem.arg(QLatin1Char('P'))});
  queExcGrupo = NovaQueryRestTOP(this, "queExcGrupo", {excecaoItem.arg(QLatin1Char('G'))});
  queExcLocal = NovaQueryRestTOP(this, "queExcLocal", {excecaoItem.arg(QLatin1Char('B'))});
}

TdmRestTOP::~TdmRestTOP() {
  if (ModuloRestTOPCompartilhado() == this) ModuloRestTOPCompartilhado() = nullptr;
}

TdmRestTOP& DmRestTOP() {
  QPointer<TdmRestTOP>& m = ModuloRestTOPCompartilhado();
  if (!m) m = new TdmRestTOP(&DmTSI());
  return *m;
}

void TdmRestTOP::CarregaListas() {
  regras_.clear();
  topsExcecao_.clear();
  queTiposRegra->Close();
  queTiposRegra->Open();
  for (queTiposRegra->First(); !queTiposRegra->Eof(); queTiposRegra->Next()) {
    const QString tipo = queTiposRegra->Fields(2).AsString().trimmed();
    if (tipo.isEmpty()) continue;
    regras_.insert(ChaveRegraTOP(static_cast<int>(queTiposRegra->Fields(0).AsInteger()),
                         queTiposRegra->Fields(1).AsString().trimmed(), tipo.at(0)));
  }
  queTiposRegra->Close();
  queTOPsExcecao->Close();
  queTOPsExcecao->Open();
  for (queTOPsExcecao->First(); !queTOPsExcecao->Eof(); queTOPsExcecao->Next())
    topsExcecao_.insert(static_cast<int>(queTOPsExcecao->Fields(0).AsInteger()));
  queTOPsExcecao->Close();
  listasLidas_ = true;
}

bool TdmRestTOP::TemRegra(int codTipOper, const QString& restricao, QChar tipo) const {
  return regras_.contains(ChaveRegraTOP(codTipOper, restricao, tipo));
}

// Looks at all kinds, item kinds included. A TOP with only product restrictions therefore passes
// this test in a header check, whose query then finds no row and lets the operation through.
bool TdmRestTOP::TemRestricao(int codTipOper) const {
  for (const TipoRestricao& t : kTiposRestricao)
    if (TemRegra(codTipOper, QStringLiteral("S"), QLatin1Char(t.tipo))) return true;
  return false;
}

// Kind A, code 7 and TOP 1101 give: Parceiro "7-NAME" não pode ser usado com a TOP 1101. A code
// without a row leaves the part after the hyphen empty.
QString TdmRestTOP::ErroRestricao(QChar tipo, qint64 codigo, const QString& serie, int codTipOper) {
  const TipoRestricao& t = TipoRestricaoDe(tipo);
  QString descricao;
  if (!t.descricao) {
    descricao = serie;
  } else {
    // One reusable query: its text changes only with the kind, and it is not
    // read again for the same code.
    if (tipoDescricao_ != tipo) {
      // The parameter is cleared with the change of text because the same number may be a partner
      // under one kind and a product under another; the index 0 relies on each statement having
      // one parameter.
      queDescricao->Close();
      queDescricao->SQL = QStringList{QString::fromUtf8(t.descricao)};
      queDescricao->Params()[0].Clear();
      tipoDescricao_ = tipo;
    }
    AbreComParametro(*queDescricao, codigo);
    descricao = QString::number(codigo) + QLatin1Char('-') +
                (queDescricao->IsEmpty() ? QString() : queDescricao->Fields(0).AsString().trimmed());
  }
  QString sufixo = QString::fromUtf8(t.sufixo);
  sufixo.replace(QLatin1String("%d"), QString::number(codTipOper));
  return QString::fromUtf8(t.prefixo) + QStringLiteral(" \"") + descricao + QStringLiteral("\" ") + sufixo;
}

// Rows of one kind are alternatives, while different kinds must all be met. With companies 1 and 2
// and seller 5 listed, company 2 with seller 5 passes, and company 2 with seller 9 fails on the
// seller. A kind without rows limits nothing.
void TdmRestTOP::ConfereRestricoes(int codTipOper, const QString& tipos, const std::function<qint64(QChar)>& valor,
                                   const QString& serie) {
  // Kinds P and G become 'P', 'G' for the IN list. tipos must not be empty, or the list would have
  // no element; ValidaItem returns early in that case.
  QStringList lista;
  for (QChar c : tipos) lista << QLatin1Char('\'') + c + QLatin1Char('\'');
  queRestricoes->Close();
  queRestricoes->SQL = QStringList{
      QStringLiteral("SELECT TIPREST, CODCOLREST, SERIE FROM TGFREP"),
      QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND RESTRICAO = 'S' AND TIPREST IN (%1)").arg(lista.join(QStringLiteral(", "))),
      QStringLiteral("ORDER BY TIPREST")};
  queRestricoes->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queRestricoes->Open();
  // Kinds present, each with whether the operation's value is listed.
  QString presentes;
  QSet<QChar> atendidos;
  // All rows are read before any decision, since a later row of a kind may still match. presentes
  // keeps the order of the query, so the first unmet kind by letter is the one reported.
  for (queRestricoes->First(); !queRestricoes->Eof(); queRestricoes->Next()) {
    const QString tipoTexto = queRestricoes->Fields(0).AsString().trimmed();
    if (tipoTexto.isEmpty()) continue;
    const QChar tipo = tipoTexto.at(0);
    if (!presentes.contains(tipo)) presentes += tipo;
    const bool confere = tipo == QLatin1Char('S') ? queRestricoes->Fields(2).AsString().trimmed() == serie.trimmed()
                                                  : queRestricoes->Fields(1).AsInteger() == valor(tipo);
    if (confere) atendidos.insert(tipo);
  }
  queRestricoes->Close();
  for (QChar tipo : presentes)
    if (!atendidos.contains(tipo))
      throw Exception(ErroRestricao(tipo, tipo == QLatin1Char('S') ? 0 : valor(tipo), serie, codTipOper));
}

void TdmRestTOP::ValidaCabecalho(int codTipOper, qint64 codParc, int codTipVenda, int codEmp, int codVend,
                                 int codUsu, const QString& serie) {
  CarregaListas();
  // Read once, so that the exception query, its parameters and the restriction kinds agree on
  // whether negotiation types count.
  const bool validaTPV = VALIDATPV == QLatin1String("S");

  // The profile is looked up only when the TOP has a rule about profiles; without a partner, or
  // without its row, it stays 0.
  qint64 codTipParc = 0;
  if (codParc != 0 &&
      (TemRegra(codTipOper, QStringLiteral("N"), QLatin1Char('L')) ||
       TemRegra(codTipOper, QStringLiteral("S"), QLatin1Char('L')))) {
    quePerfil->Close();
    quePerfil->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    quePerfil->Open();
    codTipParc = quePerfil->IsEmpty() ? 0 : quePerfil->Fields(0).AsInteger();
    quePerfil->Close();
  }
  auto valor = [&](QChar tipo) -> qint64 {
    switch (tipo.toLatin1()) {
      case 'E': return codEmp;
      case 'A': return codParc;
      case 'V': return codVend;
      case 'T': return codTipVenda;
      case 'L': return codTipParc;
      case 'U': return codUsu;
      default: return 0;
    }
  };

  // Each clause pairs a kind with its own value, so partner 7 is not stopped by a rule about
  // seller 7. One matching row is enough to refuse the header.
  if (topsExcecao_.contains(codTipOper)) {
    QStringList sql{QStringLiteral("SELECT TIPREST, CODCOLREST, SERIE FROM TGFREP"),
                    QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND RESTRICAO = 'N' AND ("),
                    QStringLiteral("(TIPREST = 'E' AND CODCOLREST = :CODEMP)"),
                    QStringLiteral("OR (TIPREST = 'A' AND CODCOLREST = :CODPARC)"),
                    QStringLiteral("OR (TIPREST = 'V' AND CODCOLREST = :CODVEND)")};
    if (validaTPV) sql << QStringLiteral("OR (TIPREST = 'T' AND CODCOLREST = :CODTIPVENDA)");
    sql << QStringLiteral("OR (TIPREST = 'U' AND CODCOLREST = :CODUSU)")
        << QStringLiteral("OR (TIPREST = 'L' AND CODCOLREST = :CODTIPPARC)")
        << QStringLiteral("OR (TIPREST = 'S' AND SERIE = :SERIE))") << QStringLiteral("ORDER BY TIPREST");
    queExcecoes->Close();
    queExcecoes->SQL = sql;
    queExcecoes->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
    // CODTIPVENDA is left out here because the statement has that parameter only when negotiation
    // types count.
    const std::pair<const char*, char> parametros[] = {
        {"CODEMP", 'E'}, {"CODPARC", 'A'}, {"CODVEND", 'V'}, {"CODUSU", 'U'}, {"CODTIPPARC", 'L'}};
    for (const auto& [nome, tipo] : parametros)
      queExcecoes->ParamByName(QLatin1String(nome)).SetAsInteger(valor(QLatin1Char(tipo)));
    if (validaTPV) queExcecoes->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
    queExcecoes->ParamByName(QStringLiteral("SERIE")).SetAsString(serie);
    queExcecoes->Open();
    if (!queExcecoes->IsEmpty()) {
      const QChar tipo = queExcecoes->Fields(0).AsString().trimmed().at(0);
      const qint64 codigo = queExcecoes->Fields(1).AsInteger();
      const QString serieRegra = queExcecoes->Fields(2).AsString().trimmed();
      queExcecoes->Close();
      throw Exception(ErroRestricao(tipo, codigo, serieRegra, codTipOper));
    }
    queExcecoes->Close();
  }

  if (TemRestricao(codTipOper))
    ConfereRestricoes(codTipOper, validaTPV ? QStringLiteral("EAVTLUS") : QStringLiteral("EAVLUS"), valor, serie);
}

// Tests the exceptions in the order product, group, local, then all restriction kinds in one
// query. If the TOP lists product 10 and group 3, product 10 in group 4 is refused because of its
// group.
void TdmRestTOP::ValidaItem(int codTipOper, qint64 codProd, qint64 codGrupoProd, qint64 codLocal) {
  if (!listasLidas_) CarregaListas();
  struct Consulta {
    QChar tipo;
    db::Query* query;
    qint64 valor;
  };
  const Consulta consultas[] = {{QLatin1Char('P'), queExcProduto, codProd},
                                {QLatin1Char('G'), queExcGrupo, codGrupoProd},
                                {QLatin1Char('B'), queExcLocal, codLocal}};
  for (const Consulta& c : consultas)
    if (TemRegra(codTipOper, QStringLiteral("N"), c.tipo) && ExisteExcecaoItem(*c.query, codTipOper, c.valor))
      throw Exception(ErroRestricao(c.tipo, c.valor, QString(), codTipOper));

  QString tipos;
  for (const Consulta& c : consultas)
    if (TemRegra(codTipOper, QStringLiteral("S"), c.tipo)) tipos += c.tipo;
  if (tipos.isEmpty()) return;
  ConfereRestricoes(
      codTipOper, tipos,
      [&](QChar tipo) -> qint64 {
        for (const Consulta& c : consultas)
          if (c.tipo == tipo) return c.valor;
        return 0;
      },
      QString());
}

void TdmRestTOP::ValidaRestricoesTOP(int codTipOper, qint64 codParc, int codTipVenda, int codEmp, int codVend,
                                     int codUsu, const QString& serie) {
  if (codTipOper == 0) return;
  ValidaCabecalho(codTipOper, codParc, codTipVenda, codEmp, codVend, codUsu, serie);
}

void TdmRestTOP::ValidaRestricoesTOPSemTPV(int codTipOper, qint64 codParc, int codEmp, int codVend, int codUsu,
                                           const QString& serie) {
  if (codTipOper == 0) return;
  // Puts VALIDATPV back to S on every way out, also when a violation throws; otherwise later
  // header checks on the same module would skip negotiation types. It restores S, not the value
  // found on entry.
  struct Volta {
    TdmRestTOP* m;
    ~Volta() { m->VALIDATPV = QStringLiteral("S"); }
  } volta{this};
  VALIDATPV = QStringLiteral("N");
  // The 0 for the negotiation type is not compared, as its kind is left out of both stages.
  ValidaCabecalho(codTipOper, codParc, 0, codEmp, codVend, codUsu, serie);
}

void TdmRestTOP::ValidaRestricoesTOPItem(int codTipOper, qint64 codProd, qint64 codGrupoProd, qint64 codLocal) {
  if (codTipOper == 0) return;
  ValidaItem(codTipOper, codProd, codGrupoProd, codLocal);
}
