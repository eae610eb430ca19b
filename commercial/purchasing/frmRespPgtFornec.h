#pragma once
// "Respostas às perguntas para avaliação de fornecedores": the
// supplier-evaluation questions that apply to a note's header or to one of
// its items, with the latest answer of each; every answer the user gives
// (or a formula or a laboratory report computes) is kept as a new TGVRES
// row, which the supplier scoring reads.
#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class TDBNavegador;
class QPushButton;
class TTovGrade;
class TDmTSI;
namespace db {
class DataSet;
class MemoryTable;
}  // namespace db

class TfrmRespPgtFornec : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRespPgtFornec(QWidget* dono = nullptr);
  ~TfrmRespPgtFornec() override;

  // The questions of record kind "C" (the note's header) or "I" (the item
  // `sequencia` of the note); the caller then shows the dialog.
  Q_INVOKABLE void AbrirPerguntas(const QString& tipoRegistro, qint64 nuNota, int sequencia, int codProd, int codParc);
  // Writes the current question's answer as a new TGVRES row, unless the
  // answer and its date are those it had before the change.
  void GravaResposta();
  // The result of a classification in the item's latest laboratory report.
  double ResultadoLaudo(qint64 nuNota, int sequencia, int codClc, int codProd);
  // Whether the user may answer the current question.
  bool PodeResponder();
  // Moving to a question: formula and report answers are computed.
  void queTGVPERGAfterScroll();
  void queTGVPERGBeforeEdit(db::DataSet& ds);
  void queTGVPERGBeforePost(db::DataSet& ds);
  // The answer kind of the current question and its list of choices.
  QString TipoRespostaAtual() const;
  QStringList OpcoesResposta() const;
  // A title click: sorts by the column, reversing on a second click.
  void griPerguntasTitleClick(const QString& campo);
  QString OrdemCampo = QStringLiteral("CODPERG");
  bool OrdemDescendente = false;

  QString TipoRegistro;
  qint64 NuNota = 0;
  int Sequencia = 0, CodProd = 0, CodParc = 0, CodTipOper = 0;
  QDateTime DtNeg, DtHoje;
  bool PodeIncluir = false, PodeAlterar = false, Especial = false;
  db::MemoryTable* queTGVPERG = nullptr;
  TTovGrade* griPerguntas = nullptr;
  QLabel *lblNota = nullptr, *lblProduto = nullptr;
  QLineEdit *edtFornecedor = nullptr, *edtProduto = nullptr;
  TDBNavegador* dbnRespostas = nullptr;
  QPushButton* btnSair = nullptr;

 private:
  void Responde(const QString& resposta);
  TDmTSI& dm_;
  QString respostaAntes_;
  QVariant dataAntes_;
  bool carregando_ = false;
};

void RegistraRespPgtFornec();
