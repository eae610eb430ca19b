#pragma once
// The import data module: the import log, INI access, the destination
// table's key, column formulas, value translations, the default rule and the
// dispatch of address texts to the address converter. One instance, created
// right after the central data module and shared by the import dialogs.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>
#include <QStringList>
#include <functional>

namespace db {
class DataSet;
class MemoryTable;
}  // namespace db
namespace expr {
class Avaliador;
}  // namespace expr
class TDTMConv;

// Full paths of the import's files in the program folder, set by the main
// form when it is created: pre-configurations, the log, value translations.
extern QString ArqPreConfig;
extern QString ArqLog;
extern QString ArqDePara;

class TdmLodvar : public QObject {
  Q_OBJECT
 public:
  explicit TdmLodvar(QObject* parent = nullptr);
  ~TdmLodvar() override;

  // What ValidaDePara answers for a value its translation refuses; no
  // column conversion accepts it.
  static const QString MarcaRecusa;
  // What ConverteEndereco answers when the column takes no address code.
  static constexpr qint64 SemConversao = -2;
  // What ConverteEndereco answers when the address gives no value (a blank
  // city): the import dialogs store null for it.
  static constexpr qint64 SemValor = -1;

  // The single key column of the destination table of the current import.
  QString ChavePrimaria;

  // Appends "server date and time -- text" to the file, creating it. When
  // the server's time cannot be read (a lost connection), the line takes
  // the workstation's clock, so that the failure itself still gets logged.
  void GravaLog(const QString& arquivo, const QString& texto);
  QString LeValorIni(const QString& arquivo, const QString& secao, const QString& chave,
                     const QString& semEfeito = QString());
  void GravaValorIni(const QString& arquivo, const QString& secao, const QString& chave, const QString& valor);
  bool ExisteSecaoIni(const QString& secao, const QString& arquivo);

  // While one exists for a file, the INI operations above read that file
  // once and answer from memory, and their changes wait for Grava(), which
  // replaces the file whole (a temporary file renamed over it): a dialog or
  // an import reads its "PreConfig.ini" or "DePara.ini" once, and a save
  // cut short leaves the previous file. Nested ones share the reading.
  class IniEmMemoria {
   public:
    explicit IniEmMemoria(const QString& arquivo);
    ~IniEmMemoria();
    IniEmMemoria(const IniEmMemoria&) = delete;
    IniEmMemoria& operator=(const IniEmMemoria&) = delete;
    void Grava();

   private:
    QString chave_;
  };
  // Above this size an INI file is refused rather than read.
  static constexpr qint64 kTamanhoMaximoIni = 10 * 1024 * 1024;

  // Sets ChavePrimaria, or fails for a composite key or a table without one.
  void BuscaChavePrimaria(const QString& tabela);

  void AdicionarDataSet(db::DataSet* dataSet);
  // Evaluates the formula into resultado (integer 0 for an empty formula);
  // the fields of the insert row and of the extra dataset may be named.
  void AvaliaFormula(const QString& formula, db::DataSet* inserir, QVariant& resultado,
                     db::DataSet* extra = nullptr);
  // The source value translated by the pairs of the translation text, as a
  // text; the behaviour for an unforeseen value comes from "DePara.ini".
  QVariant ValidaDePara(const QVariant& valor, const QString& dePara, const QString& secao, const QString& coluna);
  // A column's translation read once for a whole import: its pairs in order
  // and the behaviour for an unforeseen value from "DePara.ini".
  struct DeParaResolvido {
    bool vazio = true;                 // a blank translation text: values pass as text
    std::vector<QStringList> pares;    // each pair cut at ">"
    int comportamento = -1;
    QString naoPrevisto;
  };
  DeParaResolvido ResolveDePara(const QString& dePara, const QString& secao, const QString& coluna);
  // The translated value of a source value; nothing when the translation
  // refuses it (ValidaDePara answers MarcaRecusa then).
  static std::optional<QString> Traduz(const DeParaResolvido& traducao, const QString& origem);
  bool UsaValorPadrao(const QString& fixo, const QString& origem, const QString& formula, const QString& dePara,
                      const QString& valorPadrao);
  static QString RemoveCaracter(const QString& texto, QChar caracter);
  // The address code of the column for the source text; SemConversao when
  // the column takes none (or has a fixed value), SemValor for no value.
  // What the address conversion gives a column: whether it applies, and the
  // code (nothing when the address gives no value).
  struct CodigoEndereco {
    bool aplica = false;
    std::optional<qint64> codigo;
  };
  CodigoEndereco ConverteEnderecoEm(const QString& tabela, const QString& coluna, const QString& texto,
                                    const QString& fixo, bool temCodUF, const QString& uf);
  qint64 ConverteEndereco(const QString& tabela, const QString& coluna, const QString& texto, const QString& fixo,
                          bool temCodUF, const QString& uf);
  // Edits the translation text in the value-translation dialog, through the
  // pair table; answers the edited text.
  QString EditaDePara(db::MemoryTable& pares, const QString& dePara, const QString& secao, const QString& coluna);
  // The value-translation dialog EditaDePara opens: shows the pair table
  // for the section and key of "DePara.ini" it edits, until the person
  // closes it. The program sets it at start; while it is unset, the pairs
  // come back as a dialog closed without OK leaves them (nothing stored).
  using DialogoDePara = std::function<void(db::MemoryTable& pares, const QString& secao, const QString& chave)>;
  DialogoDePara MostraDePara;

  expr::Avaliador& Avaliador() { return *avaliador_; }
  TDTMConv& DTMConv() { return *dtmConv_; }

 private:
  void DataModuleCreate();
  void DataModuleDestroy();
  std::unique_ptr<expr::Avaliador> avaliador_;
  TDTMConv* dtmConv_ = nullptr;
};

// The one instance (created by the program's entry or a test).
TdmLodvar& DmLodvar();
bool DmLodvarExiste();

// Item i of a split text, or the list's index error (a line or a
// setting with fewer fields than its reader expects).
QString PecaDaLista(const QStringList& pecas, int i);
// The index error of a list of texts: "Índice da lista fora dos limites (i)".
[[noreturn]] void ErroIndiceDaLista(qint64 i);

// A catalogue default in the notation the database keeps it ('N', (0),
// ((1))) as the value it stands for: only the wrapping parentheses and one
// pair of wrapping quotes go.
QString ValorPadraoSemNotacao(const QString& padrao);
