#pragma once
// The movement file of one printer and period: reads the printer, the
// company, the application record, the Z reductions with their totalisers,
// the coupons with their items, the other documents and the payments, marks
// every record whose data were altered outside the system (its stored
// digest differs from the digest computed now, or is missing), writes the
// lines R01 to R07 and has the file signed.
#include <QDate>
#include <QStringList>
#include <functional>

class TDmTSI;

namespace paf {

// The developer's data, from the scrambled "ArqDesenvolvedora.txt".
struct TDadosDesenvolvedora {
  QString cnpj, ie, im, nome, aplicativo, versao, md5;
};
// Reads the file (every line that is not one blank, its first 100
// characters unscrambled and trimmed; the first seven in order).
TDadosDesenvolvedora LeArquivoDesenvolvedora(const QString& arquivo, int chave, int multiplicador, int soma);

class TArquivoMovimento {
 public:
  explicit TArquivoMovimento(TDmTSI& dm);

  // The folder of the developer file and of the files written (empty: the
  // point of sale's files folder).
  QString Pasta;
  // The printer's basic-software installation (invalid: unknown); by
  // default asked of the point of sale's printer driver.
  std::function<QDateTime()> InstalacaoSoftwareBasico;
  // Signs the written file; by default the point of sale's signing.
  std::function<void(const QString& arquivo)> Assina;
  // Called as records are written; answering false stops the generation
  // before any file is written.
  std::function<bool(int registros)> Progresso;

  // Checks the period and the printer ("Indique o intervalo de datas para o
  // relatório", "A data inicial deve ser menor ou igual a data final",
  // "Código do ECF não localizado no Banco de Dados").
  void ValidaDados(int codMaq, const QDate& inicio, const QDate& fim);
  // The file's lines, R01 to R07.
  QStringList Linhas(int codMaq, const QDate& inicio, const QDate& fim);
  // Writes and signs the file named after `dataNome`; returns its path.
  QString Gera(int codMaq, const QDate& inicio, const QDate& fim, const QDate& dataNome);

 private:
  QString PastaArquivos() const;
  TDmTSI& dm_;
};

// The file of a request ("MF": named after today, closing message of the
// dialog) or of a Z reduction ("RZ": named after the printer's last
// reduction day, the automatic closing message); the message is shown and
// the path returned.
QString GerarArquivoMovimento(TArquivoMovimento& arquivo, const QString& tipo, bool interativo, int codMaq,
                              const QDate& inicio, const QDate& fim, const QDate& dataNome);

}  // namespace paf
