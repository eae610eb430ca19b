#pragma once
// Restrictions of the operation types (TGFREP): a TOP may be limited to some
// companies, partners, sellers, negotiation types, partner profiles, users,
// series, products, product groups or stock locations (RESTRICAO "S"), or
// forbid some of them (RESTRICAO "N"). The screens that accept a TOP call
// these checks; a violation raises an Exception naming the value and the
// TOP. One shared module, created on first use and owned by the central data
// module.
//
// The lists of which TOPs have rules of which kind are read again at every
// header check, so a rule added meanwhile applies to the next note; item
// checks use them as last read (an item loop runs no query for a TOP
// without item rules).
#include <QObject>
#include <functional>
#include <QSet>
#include <QString>

namespace db {
class Query;
}

class TdmRestTOP : public QObject {
  Q_OBJECT
 public:
  explicit TdmRestTOP(QObject* parent = nullptr);
  ~TdmRestTOP() override;

  // "S" applies the negotiation-type rules (kind "T").
  QString VALIDATPV = QStringLiteral("S");

  // Header check of a note or order.
  void ValidaRestricoesTOP(int codTipOper, qint64 codParc, int codTipVenda, int codEmp, int codVend, int codUsu,
                           const QString& serie);
  // The same for financial movements, without negotiation types.
  void ValidaRestricoesTOPSemTPV(int codTipOper, qint64 codParc, int codEmp, int codVend, int codUsu,
                                 const QString& serie);
  // Item check.
  void ValidaRestricoesTOPItem(int codTipOper, qint64 codProd, qint64 codGrupoProd, qint64 codLocal);

  // The message of a violation: prefix, a blank, the quoted description
  // (code, "-" and the description read for the code; the series itself for
  // kind "S"), a blank and the suffix with the TOP number.
  QString ErroRestricao(QChar tipo, qint64 codigo, const QString& serie, int codTipOper);

  db::Query* queTiposRegra = nullptr;     // distinct (CODTIPOPER, RESTRICAO, TIPREST) of all rules
  db::Query* queTOPsExcecao = nullptr;    // TOPs with exception rows of the header kinds
  db::Query* queExcecoes = nullptr;       // exception rows of a header
  db::Query* queRestricoes = nullptr;     // restriction rows of a TOP
  db::Query* quePerfil = nullptr;         // partner profile
  db::Query* queDescricao = nullptr;      // description of a code (text follows the kind)
  db::Query* queExcProduto = nullptr;     // item exception lookups
  db::Query* queExcGrupo = nullptr;
  db::Query* queExcLocal = nullptr;

 private:
  void ValidaCabecalho(int codTipOper, qint64 codParc, int codTipVenda, int codEmp, int codVend, int codUsu,
                       const QString& serie);
  void ValidaItem(int codTipOper, qint64 codProd, qint64 codGrupoProd, qint64 codLocal);
  void CarregaListas();
  bool TemRegra(int codTipOper, const QString& restricao, QChar tipo) const;
  bool TemRestricao(int codTipOper) const;
  // Checks the restriction rows of the kinds given against the operation's
  // values (value per kind; the series for "S").
  void ConfereRestricoes(int codTipOper, const QString& tipos, const std::function<qint64(QChar)>& valor,
                         const QString& serie);
  bool listasLidas_ = false;
  QSet<QString> regras_;    // "TOP|R|K"
  QSet<int> topsExcecao_;
  QChar tipoDescricao_;
};

// The shared module, created on first use (its owner is the central data
// module; its destruction clears the reference).
TdmRestTOP& DmRestTOP();
