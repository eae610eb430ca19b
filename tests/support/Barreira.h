#pragma once
// A barrier for tests of two users on the same rows: every party reads what
// it will change, then waits here until all parties have read, and only then
// writes. The race that a real office meets by chance happens on every run.
//
// The barrier is a folder: a party arrives by creating a file named after
// itself and waits until the folder holds one file per party. It works
// between processes (dv_estacao workstations) and between threads of one
// test alike.
#include <QString>

namespace dvtest {

class Barreira {
 public:
  // `pasta` is created when missing; `partes` is the number of parties.
  Barreira(QString pasta, int partes);
  // Arrives as `parte` and waits for the others; throws past `prazoMs`.
  void Espera(const QString& parte, int prazoMs = 30000) const;
  // Arrives as `parte` and waits for the others until the moment `limite`
  // (msecs since the epoch); false when the moment came first.
  bool EsperaAte(const QString& parte, qint64 limite) const;
  const QString& Pasta() const { return pasta_; }
  int Partes() const { return partes_; }

  // The barrier of a workstation, from the environment that RodaEstacoes
  // sets when asked for one (kEstacaoBarreira: "<partes>:<pasta>"); null
  // text when the workstation runs without one.
  static QString TextoAmbiente(const Barreira& b);
  // Waits at the workstation's barrier when it has one (a scenario calls it
  // between its read and its write); does nothing otherwise.
  static void EsperaEstacao(int prazoMs = 30000);
  // The same at a second point of the scenario, named `etapa`: a barrier of
  // its own beside the first, for races between two later steps.
  static void EsperaEstacao(const QString& etapa, int prazoMs = 30000);

 private:
  QString pasta_;
  int partes_;
};

inline constexpr const char* kEstacaoBarreira = "DV_ESTACAO_BARREIRA";

}  // namespace dvtest
