#pragma once
// Raw printer output: the bytes of a label or text printer's commands sent
// as they are, with no driver in between. A destination is the path a
// printer of the printer list gives (dmImpressora().CaminhoImpressora): a
// device or a file, written directly, or the name of a print queue, handed
// to the print system by "lp -d <queue> -o raw" (run with an argument
// vector, never through a shell). Callers convert their text to bytes
// (Windows-1252 unless the printer speaks another code page).
#include <QByteArray>
#include <QString>

class QFile;

class TSaidaBruta {
 public:
  explicit TSaidaBruta(QString destino);
  ~TSaidaBruta();
  TSaidaBruta(const TSaidaBruta&) = delete;
  TSaidaBruta& operator=(const TSaidaBruta&) = delete;

  // Opens the destination (a file is emptied); raises with the system's
  // message when it cannot be opened.
  void Abre();
  // Opens the destination keeping what a file already holds (a port opened
  // once per line, as a device keeps what it printed).
  void AbreAcrescentando();
  void Escreve(const QByteArray& bytes);
  // Writes what is pending and closes; a queue gets its job here. Raises
  // when the bytes could not be delivered.
  void Fecha();
  // Closes without delivering (after a failure): a queue gets no job.
  void Descarta();

  // Whether the destination is a print queue of the system (not a path).
  static bool EhFila(const QString& destino);
  // The program that takes a queue's raw jobs ("lp"); tests point it
  // elsewhere.
  static QString& ProgramaFila();

 private:
  QString destino_;
  bool fila_ = false;
  bool aberta_ = false;
  QFile* arquivo_ = nullptr;
  QByteArray pendente_;
  void AbreModo(bool acrescenta);
};
