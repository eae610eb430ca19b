#pragma once
// Supplier evaluation: collects the questions of the evaluations that apply
// to a supplier (and to a purchase note, a quotation or a product), refuses
// to go on while a mandatory question has no answer, scores every answer
// through the question's formula, combines the scores per evaluation and per
// product with the weights and criteria of the questions and writes the
// results with their validity (TGVRAV).
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/os/DateTime.h"

class TDmTSI;
class TfrmAvaliador;
namespace db {
class Query;
}

class TdmAvalFornec : public QObject {
  Q_OBJECT
 public:
  // ---- Working tables (emptied at each evaluation) -----------------------

  // An applicable question with its latest answer (none: Respondida false).
  struct Pergunta {
    int CODPARC = 0, CODPROD = 0, NUNOTA = 0, NUMCOTACAO = 0;
    QString OBRIGATORIA, COTACAO, RESPOSTA, VENCIDA, TIPORESP, REGRESP, CRITERIO, TIPORESULT;
    int CODPERG = 0, CODAVAL = 0;
    double CORTE = 0, CORTEAVALIACAO = 0, PESO = 0;
    bool Respondida = false;
  };
  // An evaluation met: the sum of its header and supplier scores (and, after
  // the results, of its combined item scores), their weights and count.
  struct Avaliacao {
    int CODAVAL = 0;
    QString TIPORESULT;
    double VALOR = 0, PESO = 0, CORTEAVALIACAO = 0;
    int QTD = 0;
  };
  struct ResultadoProduto {
    int CODAVAL = 0, CODPROD = 0;
    double VALOR = 0;
  };
  struct PerguntaItem {
    int CODAVAL = 0, CODPERG = 0;
    double VALOR = 0;
    int QTD = 0;
    double PESO = 0, MIN = 0, MAX = 0;
  };
  struct BaseSemProduto {
    int CODAVAL = 0;
    double VALOR = 0;
  };
  struct ResultadoValido {
    int CODAVAL = 0;
    double VALOR = 0;
    int CODPROD = 0;
  };
  struct PerguntaCotacao {
    int CODAVAL = 0, CODPERG = 0, CODPROD = 0;
    double VALOR = 0, VALORCORTE = 0, VALORCORTEAVAL = 0;
    int NUMCOTACAO = 0, CODPARC = 0;
  };

  explicit TdmAvalFornec(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmAvalFornec() override;

  // Evaluates the supplier (on a note, a quotation or a product; 0 for
  // none; codAval 0 = every evaluation) and writes the results. semValidos
  // switches off the lookup of results still valid. Raises "A pergunta "
  // ... " deve obrigatoriamente ser respondida." when a mandatory question
  // has no answer, before anything is written.
  void AvaliaFornecedor(int codParc, int nuNota, bool semValidos, int codProd, int codAval, int numCotacao);
  // Fills the questions and the evaluations.
  void PreparaPerguntas(int codParc, int nuNota, int codProd, int codAval, int numCotacao);
  // Combines the scores and writes the TGVRAV rows, in a transaction of its
  // own when none is open.
  void CalculaResultados(int codParc, int codProd, int numCotacao, int nuNota);
  // Appends one TGVRAV row (note and quotation 0 for none).
  void GravaResultado(int codParc, int codAval, double valor, int codProd, int nuNota = 0, int numCotacao = 0);
  // The evaluation's start plus the smallest VALIDADE (days) of its questions.
  TDateTime ValidadeAvaliacao(int codAval);
  // The question's scoring formula in the evaluation, trimmed.
  QString FormulaPergunta(int codAval, int codPerg);

  // The latest results of the evaluated evaluations on a quotation for a
  // supplier (:NUMCOTACAO, :CODPARC), with the evaluations last evaluated put
  // at the marker "/*AVALIACAOCOTACAO*/".
  QStringList SqlResultadoCotacaoAvaliadas() const;

  // Scores an answer: (evaluation, question, formula, quotation, product,
  // supplier, note). The answer formula of the evaluator by default.
  std::function<double(int, int, const QString&, int, int, int, int)> Pontuacao;

  // ---- Read-only state for callers and tests -----------------------------
  const QList<Pergunta>& Perguntas() const { return perguntas_; }
  const QList<ResultadoValido>& ResultadosValidos() const { return resultadosValidos_; }
  const QList<PerguntaCotacao>& PerguntasCotacao() const { return perguntasCotacao_; }
  // The codes of the evaluations evaluated, separated by commas.
  const QString& AvaliacoesAvaliadas() const { return avaliacoesAvaliadas_; }

 private:
  double Pontua(const Pergunta& p);
  TfrmAvaliador& Avaliador();
  void BuscaValidos(const Pergunta& p, int nuNota, int numCotacao);
  TDateTime DataNegociacao(int nuNota);

  TDmTSI& dm_;
  std::unique_ptr<TfrmAvaliador> avaliador_;
  QStringList sqlPerguntas_;
  QStringList sqlResultadoCotacao_;
  db::Query* quePerguntas_ = nullptr;
  TDateTime dhAvaliacao_ = 0;
  bool semValidos_ = false;

  QList<Pergunta> perguntas_;
  QList<Avaliacao> avaliacoes_;
  QList<ResultadoProduto> resultadosProduto_;
  QList<PerguntaItem> perguntasItem_;
  QList<BaseSemProduto> basesSemProduto_;
  QList<ResultadoValido> resultadosValidos_;
  QList<PerguntaCotacao> perguntasCotacao_;
  QString avaliacoesAvaliadas_;
};
