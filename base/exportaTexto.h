#pragma once
// Text export by layout: files whose records are kept in the database
// (TSIREM record types, TSIIRE fields given as report expressions), the EDI
// files of a confirmed note among them.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/montaWhere.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Query;
class MemoryTable;
}  // namespace db
namespace expr {
struct Resultado;
}

class TdmIntercambio {
 public:
  explicit TdmIntercambio(TDmTSI& dm);
  ~TdmIntercambio();

  void GeraArquivoLayout(const QString& nomeArquivo, const QString& modulo, bool mostraMensagens, int nivel,
                         db::Query& dados, const QString& emails, const QString& mascara, const QString& titulo,
                         const QString& codigo);
  void GeraEDINota(qint64 nuNota);

  // Mask of the layout codes (levels packed in the code's digits).
  QString MascaraLayout = QStringLiteral("99.99.99");
  TDateTime DataInicio = 0, DataFim = 0;  // the period of [DTINICIO] and [DTFIM]
  // Sends a generated file (title, module letter, file, recipients). It
  // starts pointed at EnviaArquivoPorEmail; a test may replace it.
  std::function<void(const QString&, const QString&, const QString&, const QString&)> EnviaEmail;
  // Sends the file through the shared e-mail module: the title as subject,
  // the module's message, the first recipient as main recipient and the
  // others as copies, the logged user as sender, the file attached.
  void EnviaArquivoPorEmail(const QString& titulo, const QString& modulo, const QString& arquivo,
                            const QString& emails);

  // Value texts of a field.
  static QString NumeroSemSeparadores(double valor, int decimais);
  static QString DataSoDigitos(const QString& texto);
  static QString AjustaCampo(const QString& valor, int tamanho, const QString& tipo);
  // The text of an evaluated field; a logical value is "S" or "N".
  static QString TextoResultado(const expr::Resultado& r, int decimais);
  // The message line of the e-mail that carries a file of the module.
  static QString MensagemEmail(const QString& modulo, const QString& quando);
  static QString ConjuntoVariaveis(const QString& modulo);

  db::Query& Dados_Disp();

  // The folder every file written must lie in (empty: anywhere). A note's
  // EDI files take the EDI root of the settings.
  QString PastaRaiz;
  // The folder of a note's EDI files: the TOP's CAMINHOEDI taken inside
  // the root (an absolute one must already lie in it); raises for a folder
  // that leaves the root. Ends with "/".
  static QString PastaEDI(const QString& raiz, const QString& caminhoEdi);
  // True when the path (made absolute) is the folder or lies inside it.
  static bool DentroDaPasta(const QString& pasta, const QString& caminho);

 private:
  struct Campo {
    int sequencia;
    int tamanho;
    int decimais;
    QString campo;
    QString tipo;
  };
  void DefineConstantes();
  QString PreparaExpressao(const QString& expressao) const;
  void MontaSelect(db::Query& dados, const QString& comSelect, const QString& filtro, const QString& orderBy,
                   const QString& having, const QString& groupBy);
  void GravaLinha(const QList<Campo>& campos, db::Query* dados);
  void AbreArquivo(bool cria, db::Query* dados);

  TDmTSI& dm_;
  std::unique_ptr<db::MemoryTable> constantes_;
  std::unique_ptr<db::Query> dadosDisp_;
  QString codigo_, nomeArquivo_, arquivoAtual_, conjunto_;
  bool escreveu_ = false, novoArquivo_ = true, arquivoPorLinha_ = false;
  qint64 nuNota_ = 0;
};

