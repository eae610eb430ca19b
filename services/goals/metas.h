#pragma once
// The realised side of goals and budgets: for each goal the grouped queries
// over confirmed notes (commercial goals) or financial titles (financial
// goals), per period and per the goal's dimensions, posted into the goal
// rows (TGMMET); and the budget commitments of notes (TGMTRA) with the
// check of a billed note against the approved ones. No widget.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>

#include "base/servicos/dmMETAS.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace metasReal {

// ---- dimensions ---------------------------------------------------------------------
// One used position of a goal's key: the select expression, the group
// expression and the result column; `campo` is the TGMCFG switch.
struct TDimensao {
  QString campo;
  QString select;
  QString grupo;
  QString resultado;
};
// A substitution of a dimension (TGMSUB).
struct TSubstituicao {
  QString campo;       // CODCAMPO
  QString substituto;  // CAMPOSUBSTITUTO
  int grau = 0;
};
// The goal-row column of a result column (CODLOCALORIG is CODLOCAL, UF is
// CODUF).
QString NomeColunaMeta(const QString& resultado);
// The used positions of the goal, in position order, with the
// substitutions applied. A substitution must name a column the catalogue
// knows, as ALIAS.COLUMN of a table the query reads; anything else is
// refused ("Substituição inválida na meta %d: %s"). `colunaExiste` answers
// whether the table has the column. `juntaRegiao` tells whether TSIREG must
// be joined.
QVector<TDimensao> MontaDimensoes(int codMeta, const QVariantMap& cfg, const QList<TSubstituicao>& subs,
                                  const std::function<bool(const QString&, const QString&)>& colunaExiste,
                                  bool& juntaRegiao);

// ---- periods ---------------------------------------------------------------------------
// ", " and the start of the period of the date column, in the text of
// Oracle or else SQL Server; on InterBase the column itself.
QString ExpressaoPeriodo(int periodo, const QString& coluna, bool interbase, bool oracle);
// The first day of the period (kinds 0 and 10: the day itself).
QDate InicioDoPeriodo(int periodo, const QDate& d);
// DIA of a goal row: the day of the month for kind 0, 1 for kind 10, else 0.
int DiaDaLinha(int periodo, const QDate& dtRef);

// A title's value grossed up by the taxes withheld from it and from its
// note (FIN the title); a note of value 0 divides by nothing.
QString ValorBrutoTitulo();

// ---- filters ---------------------------------------------------------------------------
// A condition on a column of the note (commercial goals) or the title
// (financial goals), or on CODGER, the seller's manager; the value is bound.
struct TFiltroMeta {
  QString coluna;
  QString operador = QStringLiteral("=");
  QVariant valor;
};

// ---- the realised queries ---------------------------------------------------------------
// The passes of a goal, each a SQL text for the engine in use with its
// parameters DATINI, DATFIM, CODMETA and F0, F1... of the filters.
struct TConsultaRealizado {
  QString nome;  // "base", "criterios", "rateio notas", ...
  QString sql;
};
struct TPedidoRealizado {
  QVariantMap cfg;  // the TGMCFG row
  QVector<TDimensao> dimensoes;
  bool juntaRegiao = false;
  bool criterios = false;  // automatic apportionment criteria exist
  bool topTitulos = false; // single-interval goal whose TOPs include one of type 'I'
  QList<TFiltroMeta> filtros;
  db::Engine engine = db::Engine::SQLite;
  // Goals by profit or contribution margin: the margin settings' select
  // item (its column named VALOR) and the cost-row conditions fitted to the
  // keys costs are kept under.
  QString itemMargem;
  QStringList condicoesCusto;
};
QList<TConsultaRealizado> ConsultasRealizado(const TPedidoRealizado& p);

// ---- posting sums --------------------------------------------------------------------
struct TSomaMeta {
  double qtdReal = 0;
  num::Decimal realRec, realDesp;
};
// Adds one realised row: revenue (RECDESP 1) adds its quantity and value to
// QTDREAL and REALREC; an expense subtracts its quantity and adds its value
// to REALDESP (whatever the period kind); sign 0 is not posted.
void SomaRealizado(TSomaMeta& s, int recDesp, double qtd, num::Decimal valor);

// ---- budget commitments --------------------------------------------------------------
// 1 + DESPACESS / TOTALPROD and 1 - VLRDESCSERV / TOTALSERV (1 when either
// term is 0).
num::Decimal IndiceProdutos(num::Decimal despAcess, num::Decimal totalProd);
num::Decimal IndiceServicos(num::Decimal descServ, num::Decimal totalServ);
// The outcome of comparing an approved value with the current one (0.03 of
// tolerance): "" when they match, the refusal's message when the approved
// is below, or the factor the commitment rows are scaled by.
struct TComparaCompromisso {
  QString mensagem;
  std::optional<num::Decimal> indice;
};
TComparaCompromisso ComparaCompromisso(num::Decimal aprovado, num::Decimal atual);

class TCalculoMetas : public TdmMETAS {
 public:
  explicit TCalculoMetas(TDmTSI& dm, QObject* dono = nullptr);

  // Every active goal (or one) recomputed between inicio and fim in one
  // transaction (a savepoint inside the caller's), zeroed first when asked.
  // Answers the realised rows posted.
  int CalculaMetas(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                   TDateTime inicio) override;
  int CalculaMetasFiltradas(int codMeta, bool limpaAntes, const QList<TFiltroMeta>& filtros, TDateTime fim,
                            TDateTime inicio);
  // Zeroes QTDREAL, REALREC and REALDESP of the goal rows (every goal for
  // 0) of the period, within the filters.
  void LimpaRealizado(int codMeta, const QList<TFiltroMeta>& filtros, TDateTime fim, TDateTime inicio);
  // Builds and posts the realised queries of one goal; answers the rows
  // posted.
  int CalculaRealizadoMeta(int codMeta, const QList<TFiltroMeta>& filtros, TDateTime fim, TDateTime inicio);
  // Nature, project and centre cut to the level of the goal's
  // substitutions.
  void AjustaGrauRateio(int codMeta, qint64& codNat, qint64& codProj, qint64& codCenCus);

  // Budget commitments of a note (TGMTRA): rebuilt after a commitment order
  // is saved; a billed note checked against the approved ones.
  void RefazCompromissos(qint64 nuNota);
  void AtualizaCompromissoNota(qint64 nuNota) override { RefazCompromissos(nuNota); }
  void AtualizaMetasNota(qint64 nuNota) override;
  void MostraSaldoMetas(qint64 nuNota) override;

  // Called once a goal row is found, before it is read again under its
  // lock and written (tests hold two sessions here).
  std::function<void()> AntesDeGravar;
  // Told the rows posted so far; answering false stops the recomputation
  // (nothing of it is kept).
  std::function<bool(int)> Progresso;

 private:
  QVariantMap Configuracao(int codMeta);
  QList<TSubstituicao> Substituicoes(int codMeta);
  QVector<TDimensao> Dimensoes(int codMeta, const QVariantMap& cfg, bool& juntaRegiao);
  bool Posta(const QVariantMap& cfg, const QVector<TDimensao>& dims, const QVariantMap& linha, bool executante);
  qint64 CortaCodigo(const QString& tipo, qint64 codigo, int grau) const;
  void GeraCompromissos(qint64 nuNota, int codTipOper);
  void ValidaCompromissoNota(qint64 nuNota, int codMeta, const QVariantMap& nota);
  QList<QVariantMap> RealizadoNota(qint64 nuNota, const QVariantMap& cfg, const QVector<TDimensao>& dims,
                                   bool soPendentes, int modo, bool rateio);
  TDmTSI& dm_;
  int postadas_ = 0;
};

// Registers the goals module behind base/servicos/dmMETAS.h.
void RegistraMetas(TDmTSI& dm);

}  // namespace metasReal
