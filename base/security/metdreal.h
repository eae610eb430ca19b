#pragma once
// The online budget check: commercial notes and financial titles are
// checked, when they are confirmed or changed, against the expense budgets
// configured for their operation type (TGMCFG, TGMTME, TGMMET). For every
// apportionment share the module finds the budget values of the share's key
// and period, adds what other documents already realised in that period,
// and, when the document pushes the realised value over the adjusted
// forecast, warns, refuses or records a budget-release request (TGMTRA TIPO
// "I") for the responsible of the cost centre. The same module answers the
// release state of a document, removes its budget movements, rebuilds the
// commitments of a title, checks the single-interval quantity budgets and
// consumes investment authorisations.
//
// Owned by the form or module that needs it and called repeatedly. Every
// operation that writes runs in a transaction of its own (a savepoint inside
// the caller's, when one is open) that is undone on any error; windows
// (warnings, the request dialog) are shown only after that transaction is
// over.
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db
class TDmTSI;
class TTovQuery;

// The key of a budget (the twelve dimension columns of TGMMET and TGMTRA).
struct TChaveMeta {
  qint64 CODEMP = 0, CODGER = 0, CODVEND = 0, CODCENCUS = 0, CODNAT = 0, CODREG = 0, CODPROJ = 0, CODPARC = 0,
         CODCID = 0, CODUF = 0, CODPAIS = 0, CODTIPPARC = 0;
  // The value of a key column by name (CODEMP ... CODTIPPARC).
  qint64& operator[](const QString& coluna);
  qint64 operator[](const QString& coluna) const;
  static const QStringList& Colunas();
};

// A substitution of a budget (TGMSUB).
struct TSubstituicaoMeta {
  QString CODCAMPO, CAMPOSUBSTITUTO;
  int GRAU = 0;
};

// One budget configuration (TGMCFG). Dimension values: 0 when the budget does
// not use the dimension.
struct TConfigMeta {
  int CODMETA = 0;
  QString TIPOMSG, TIPODATA, TIPMETA, INVESTIMENTO, VALORBRUTO, TIPVLR, TIPQTD;
  int PERIODO = 0;
  double PERCAVISO = 0;
  QHash<QString, int> Dimensoes;  // EMPRESA, CENTRORESULTADO, ... MARCA
  QList<TSubstituicaoMeta> Substituicoes;
  int Dim(const QString& coluna) const { return Dimensoes.value(coluna); }
  bool Usa(const QString& coluna) const { return Dim(coluna) != 0; }
  // The substitution of a dimension (its configuration column), or null.
  const TSubstituicaoMeta* Substituicao(const QString& codCampo) const;
};

class TdmMetasONLine : public QObject {
  Q_OBJECT
 public:
  explicit TdmMetasONLine(QObject* parent = nullptr);
  ~TdmMetasONLine() override;

  // Set when a check asked for a release (read by the callers after
  // ValidaOrcamentoNota and ValidaIntervaloUnicoNota).
  bool LiberacaoSolicitada = false;

  // ---- value check ----
  void ValidaOrcamentoNota(qint64 nuNota);
  bool ValidaOrcamentoTitulo(qint64 nuNota, qint64 nuFin, int codTipOper, int codEmp, qint64 codCenCus, qint64 codNat,
                             qint64 codProj, qint64 codParc, qint64 codReg, int codVend, TDateTime dtNeg,
                             TDateTime dtVenc, TDateTime dtMov, double valor);
  bool RevalidaOrcamentoTitulo(qint64 nuFin, int codTipOper, int codEmp, qint64 codCenCus, qint64 codNat,
                               qint64 codProj, qint64 codParc, qint64 codReg, int codVend, TDateTime dtNeg,
                               TDateTime dtVenc, TDateTime dtMov, double valor, bool depois);
  bool ConfereOrcamentoTitulo(qint64 nuNota, qint64 nuFin, bool pergunta, double valor, TDateTime dtNeg,
                              TDateTime dtVenc, TDateTime dtMov, int codEmp, qint64 codCenCus, qint64 codNat,
                              qint64 codProj, qint64 codParc, qint64 codReg, int codVend, int codTipOper);
  // Deletes the title's movements of types other than "C" and "M" (0: those
  // of the movement set open in the module).
  void ExcluiMovimentosOrcamento(qint64 nuFin);
  // The same for a note (tipo "E", by NUNOTA) or a title (by NUFIN).
  void ExcluiLiberacoesOrcamento(qint64 numero, const QString& tipo);
  // "Sem Solicitação", "Reprovada", "Aprovada", "Em andamento" or "Pendente",
  // and the liberator's name.
  void SituacaoLiberacao(qint64 numero, QString& liberador, const QString& tipo, bool comCompromissos,
                         QString& situacao);
  bool TemMetasAtivas();

  // ---- realised values and commitments ----
  double ValorRealizado(qint64 nuNota, qint64 nuFin, int codMeta);
  double SomaPendentes(int codMeta, qint64 nuNota, TDateTime dtRef, qint64 nuFin);
  double SomaCompromissos(qint64 nuNota, qint64 nuFin);
  void AtualizaOrcamentoFinanceiro(qint64 nuFin, int codTipOper, qint64 codNat, qint64 codCenCus, qint64 codProj);

  // ---- single-interval quantity budgets ----
  void ValidaIntervaloUnicoNota(int codTipOper, qint64 nuNota);
  void ValidaIntervaloUnico(int codTipOper, int codEmp, TDateTime dtNeg, TDateTime dtMov, qint64 codParc,
                            qint64 codCenCus, qint64 codProj, qint64 nuNota);
  bool TemIntervaloUnico(int codTipOper);

  // ---- investment authorisations ----
  void UsaAutorizacaoInvestimento(qint64 nuNota, int codTipOper, double valor, const QString& pendente);

  // ---- the check in progress (set by ConfereMetas; tests set them to ask
  // the realised value of a key) ----
  TConfigMeta ConfigAtual;
  TChaveMeta ChaveAtual;
  TDateTime DtRefAtual = 0;
  // Reads a configuration with its substitutions.
  TConfigMeta LeConfiguracao(int codMeta);
  // The SQL texts the last ValorRealizado ran, in order (passes A, B, C and
  // the note queries), with their parameters bound.
  QList<QStringList> TextosRealizado;

  // ---- texts ----
  QString DescricaoChave(const TChaveMeta& chave);
  static QString TextoPrevistoRealizado(double previsto, double realizado);
  QString DescricaoOrcamentoInvestimento(int codMeta, int codEmp, qint64 codCenCus, qint64 codNat, qint64 codProj);

  // The movements of the document under check (TGMTRA), as the request
  // dialog edits them.
  TTovQuery* queTGMTRA = nullptr;
  // Movement-set events.
  void queTGMTRABeforePost(db::DataSet& ds);
  void AjustaNiveisObservacao();
  void ValidaNaturezaMovimento();
  void EnviaEmailLiberador();

  // The request dialog over the movements; true on OK. Tests replace it.
  static std::function<bool(TTovQuery&)>& ConfirmaSolicitacao();
  // The quantity-release request of a note item (event 54, shown to the
  // requester): NUNOTA, item sequence, quantity, forecast, observation.
  // Tests replace it.
  static std::function<void(qint64, int, double, double, const QString&)>& SolicitaLiberacaoQuantidade();

 private:
  struct Documento;
  struct Cota;
  bool ConfereMetas(const Documento& doc, const Cota& cota);
  bool GravaSolicitacaoOrcamento(qint64 nuNota, qint64 nuFin, double total, double excesso, int cota, int codTipOper);
  void TrataMovimentos(qint64 nuNota, qint64 nuFin, bool tituloSozinho);
  void AbreMovimentos(qint64 nuNota, qint64 nuFin, bool naoAprovados);
  void ResolveChave(const Cota& cota, TChaveMeta& chave, bool& resolvida);
  void CortaNivel(TChaveMeta& chave, const TConfigMeta& cfg);
  qint64 CortaCodigo(const QString& tipo, qint64 codigo, int grau) const;
  int Requisitante(qint64 nuNota);
  void Responsavel(qint64 codCenCus, int codEmp, int& codUsu, int& grau);
  void MostraMensagens();
  double ValorRealizadoNotas(const QStringList& texto, qint64 nuNota, int codMeta);
  double SomaTexto(const QStringList& texto, const QList<QPair<QString, db::BoundValue>>& params);
  QString FiltroDimensao(const QString& codCampo, const QString& coluna, const QString& parametro,
                         const QStringList& tabelas);
  QString ColunaValidada(const QString& coluna, const QStringList& tabelas);
  void GeraCompromissosTitulo(qint64 nuFin, const TConfigMeta& cfg, qint64 codNat, qint64 codCenCus, qint64 codProj,
                              int& contador, double percentual);
  void UsaAutorizacaoOrigem(qint64 nuNota, const QString& pendente, double necessidade,
                            const QList<QVariantList>& origens);
  // Adds to the authorisation's committed and used totals (negative values
  // give back); with confere, only what is still available, else the
  // refusal of an authorisation without enough.
  void AjustaTotaisAutorizacao(qint64 nuAutInv, double compromisso, double usado, bool confere);
  void InsereUso(qint64 nuAutInv, qint64 nuNota, qint64 nuNotaDest, double compromisso, double usado,
                 const QString& pendente);

  TDmTSI& dm_;
  db::Connection& dba_;
  QHash<int, bool> topsIntervalo_;
  int nivelSupl_ = 1, nivelAntecip_ = 1, nivelTransf_ = 1;
  QHash<QString, QList<qint64>> divisores_;  // per code kind, entries 0..4
  bool temAdRequisit_ = false;
  bool porEmpresa_ = false;  // TSICEU exists
  TDateTime agora_ = 0;
  bool dentroNota_ = false;
  qint64 notaEmpresa_ = 0;
  QStringList mensagens_;  // information boxes of the check, shown after it
};
