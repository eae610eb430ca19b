#pragma once
// The address converter: turns address texts of a source file into codes of
// the address tables. A street line is cut into type, name, number and
// complement; streets, districts and cities missing from their tables are
// added (with the highest code plus one), inside the open transaction of
// the import; states are only looked up.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Query;
}

class TDTMConv : public QObject {
  Q_OBJECT
 public:
  explicit TDTMConv(QObject* parent = nullptr);
  ~TDTMConv() override;

  struct Endereco {
    QString tipo;         // street type abbreviation, empty when none
    QString nome;         // street name
    QString numero;
    QString complemento;
  };

  // Cuts the address; the text becomes the street name.
  static Endereco SeparaEndereco(QString& texto);
  // The type abbreviation of the text's first word (empty when none); the
  // text loses the word (a highway's BR stays).
  static QString TipoLogradouro(QString& texto);
  // The digits at the start of the text (full stops skipped); the text
  // loses them.
  static QString ExtraiNumero(QString& texto);
  // 1-based position of the last non-digit before trailing digits; 0 when
  // the text does not end in digits or holds only digits.
  static int PosicaoNumeroFinal(const QString& texto);

  // Codes of the address tables; 0 for an empty name (street, district) or
  // a blank or unknown state.
  qint64 CodigoEndereco(const QString& nome, const QString& tipo);
  qint64 CodigoBairro(const QString& nome);
  qint64 CodigoUF(const QString& texto);
  // The city of the state (acronym, or the state's name when longer than two
  // characters); no value for a blank city. Fails when the state is not in
  // TSIUFS.
  std::optional<qint64> CodigoCidade(const QString& cidade, const std::optional<QString>& uf);
  // The highest value of the column plus one (1 for an empty table).
  qint64 ProximoCodigo(const QString& tabela, const QString& coluna);
  // Appends a row to the live query q with the next code of the column
  // (ProximoCodigo), its other fields set by preenche, and posts it; a code
  // another workstation wrote meanwhile (the key refuses the row) is taken
  // again. Returns the code written.
  qint64 IncluiComCodigo(db::Query& q, const QString& tabela, const QString& coluna,
                         const std::function<void(db::Query&)>& preenche);

  db::Query* queTSIEND = nullptr;
  db::Query* queTSIBAI = nullptr;
  db::Query* queTSIUFS = nullptr;
  db::Query* queTSICID = nullptr;
  db::Query* queBuscarUF = nullptr;
  db::Query* queCodAut = nullptr;

 private:
  QString SiglaDoEstado(const QString& nome);
};
