#pragma once
// Before the station works with the fiscal printer, the vendor libraries and
// files the point of sale needs must be there and, for the printer's
// libraries, be the exact files the system was certified with. The check is
// a manifest of our own: the station's brand gives the files (the general
// ones always; the printer's by brand), each is looked for at its absolute
// path (the vendor system folder, then the program folder), and each printer
// library's SHA-256 must equal the one a manifest in the program folder
// gives for its name (lines "<sha-256> <file name>", "#" starts a comment).
// Nothing is downloaded or run: what is missing or differs is listed with
// the vendor installer that brings it, and the station goes on without the
// printer. With the simulated printer on, only the simulator is checked.
#include <QString>
#include <QStringList>
#include <functional>

struct TArquivoVerificado {
  QString nome;
  bool geral = false;   // a general file (else the printer's)
  bool versao = false;  // its SHA-256 is checked
  QString pasta;        // where it was found; empty: missing
  QString hash;         // the SHA-256 found (printer libraries)
  bool ok = false;
  QString motivo;       // empty when ok: "não encontrado", "versão diferente", "sem registro no manifesto"
};

struct TResultadoValidaDll {
  QString marca;  // "BEMATECH", ..., "URANO"; empty: general files only
  QString instaladorGeral = QStringLiteral("Dlls_Gerais.exe");
  QString instaladorEcf;
  QList<TArquivoVerificado> arquivos;
  bool Ok() const;
  // The failures as the operator reads them, with the installer of each
  // group; empty when all passed.
  QString Texto(const QString& versaoPrograma = QString()) const;
};

struct TEntradaValidaDll {
  int marca = 0;                // the station's brand code
  bool balanca = false;         // the scale files are wanted
  bool simulador = false;       // the simulated printer is on
  QString manifesto;            // absolute path of the manifest
  QString pastaSistema, pastaPrograma;
};

class TValidaDll {
 public:
  // "O ECF não está configurado. \nPara configurá-lo acesse o menu
  // Arquivos/Configurações ECF, no program Configurações" when the station's
  // printer was never configured.
  static void ExigeConfiguracao();
  static TResultadoValidaDll Verifica(const TEntradaValidaDll& e);
  // What the station checks: its brand and simulator from the station's
  // settings, the scale switch (USABALANCACUPOM) and the manifest's name
  // (DV_MANIFESTODLL, a file of the program folder) from the company's.
  static TEntradaValidaDll EntradaEstacao();
  // The station's check: refused when never configured (unless simulated),
  // the result shown through the registered window.
  static TResultadoValidaDll VerificaEstacao();
  // The general files and the printer's files of a brand code, in order.
  static QStringList ArquivosGerais(bool balanca);
  static QStringList ArquivosMarca(int marca, QString* nomeMarca = nullptr, QString* instalador = nullptr);
  // The manifest's entries: upper-cased file name → lower-case SHA-256.
  static QHash<QString, QString> LeManifesto(const QString& arquivo);
  static QString Sha256(const QString& arquivo);
};

namespace pos {
// The window that shows a check's result to the operator (the library-check
// dialog registers it); none: the check only refuses.
void RegistraJanelaValidaDll(std::function<void(const TResultadoValidaDll&)> janela);
void MostraValidaDll(const TResultadoValidaDll& resultado);
}  // namespace pos
