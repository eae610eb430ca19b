#pragma once
// A small Excel 97-2003 (BIFF8) workbook writer: one sheet of text, number
// and date cells with the built-in number formats, saved in a compound file.
#include <QByteArray>
#include <QString>
#include <map>
#include <utility>
#include <variant>

namespace xlsescrita {

// Built-in number formats the writer offers.
enum class Formato { Geral, Inteiro, Decimal2, Data, DataHora };

constexpr int kMaxColunas = 256;
constexpr int kMaxLinhas = 65536;

class TPlanilhaSimples {
 public:
  explicit TPlanilhaSimples(QString nomeAba) : nomeAba_(std::move(nomeAba)) {}
  void Texto(int linha, int coluna, const QString& texto);
  void Numero(int linha, int coluna, double valor, Formato formato);
  // A date serial (days since 30/12/1899) shown with a date format.
  void Data(int linha, int coluna, double serial, bool comHora);
  // The workbook stream (BIFF8 records) and the whole compound file.
  QByteArray Biff() const;
  QByteArray Arquivo() const;
  void Salva(const QString& arquivo) const;  // Exception when it cannot write

 private:
  struct Celula {
    std::variant<QString, double> valor;
    Formato formato = Formato::Geral;
  };
  void Verifica(int linha, int coluna) const;
  QString nomeAba_;
  std::map<std::pair<int, int>, Celula> celulas_;
};

// A compound file holding one stream named `nome`.
QByteArray ArquivoComposto(const QString& nome, const QByteArray& dados);

}  // namespace xlsescrita
