#pragma once
// The station's fiscal-printer settings as the settings dialog shows and
// keeps them, without the dialog: loaded from the settings store (section
// "ECF") with the defaults of the brand table, checked, saved as codes (the
// brand code and the port text, never list positions), mirrored to the
// vendor's own settings (its INI file in the vendor system folder or the
// program folder, or its settings-store section) and turned into the
// driver's settings record. The control rules of the dialog are here too.
#include <QString>
#include <QStringList>
#include <functional>

#include "pos/drivers/ecfRegistros.h"

struct TConfiguracaoEcf {
  QString Marca;  // the brand's name in the list; empty: none chosen
  QString Porta;  // "COM1" to "COM8", "USB"; empty: none chosen
  QString Pasta;
  bool Local = true, Rede = false, Servidor = false, Cliente = false;
  bool Mfd = true, Log = false, PoucoPapel = true, CupomAdicional = false, Emulador = false;
  bool EmuladorVisivel = true;
  // The station's printer is the program's simulated one ("Simulador" of
  // section "ECF"), whatever the brand.
  bool Simulador = false;
  int TempoResposta = 0;  // seconds, 0 to 9
};

// The company settings the first use takes over.
struct TParametrosEmpresaEcf {
  bool PoucoPapel = true, CupomAdicional = false, Log = false;
  int TempoResposta = 0;
};

class TConfigEcf {
 public:
  static QStringList Marcas();
  // The ports of a brand's list: "USB" only for brand 1.
  static QStringList Portas(int codigoMarca);
  // The code of a brand name; "Impressora inválida." when none or unknown.
  static quint8 CodigoMarca(const QString& nome);

  // Whether the station was configured (its "Marca" is stored).
  static bool Configurada();
  static TConfiguracaoEcf Carrega();
  // In order: "Marca da impressora deve ser informada.", "Porta Serial deve
  // ser informada.", "Local ou Rede deve ser informado.", "Em modo rede o
  // diretório deve ser informado.", "Em modo rede deve ser informado
  // cliente ou servidor.".
  static void Valida(const TConfiguracaoEcf& c);
  // The vendor's settings, then the station's.
  static void Salva(const TConfiguracaoEcf& c);
  // First use: the settings of a vendor file found ("BEMAFI32.INI", else
  // "SWC.INI") and of the company; false when neither file is there.
  static bool ImportaFabricante(TConfiguracaoEcf& c, const TParametrosEmpresaEcf& empresa);
  // The company settings of the first use (MENSPOUCOPAPEL, IMPCUPOMADIC,
  // GRAVARLOGECF, TEMPORESPECF); defaults without a central data module.
  static TParametrosEmpresaEcf ParametrosEmpresa();
  // The driver's settings record of the stored configuration; a station
  // never configured first takes a vendor file's settings when there is one.
  static TEcfParams Parametros();

  // ---- control rules ----
  static bool AcessoHabilitado(int codigoMarca) { return codigoMarca == 1; }
  static bool EmuladorHabilitado(int codigoMarca) { return codigoMarca == 1 || codigoMarca == 4 || codigoMarca == 6; }
  static bool MfdHabilitado(int codigoMarca) { return codigoMarca != 6; }
  // A brand chosen: the access and emulator boxes follow it.
  static void AplicaMarca(TConfiguracaoEcf& c);
  // Rede ticked or not: Servidor and Cliente follow it.
  static void AplicaRede(TConfiguracaoEcf& c);
  // The emulator ticked: local access with a detail-tape memory.
  static void AplicaEmulador(TConfiguracaoEcf& c);

  // The folders the vendor files are looked for in: the vendor system
  // folder, then the program folder (tests replace them).
  static QString PastaSistema();
  static QString PastaPrograma();
  static std::function<QString()> PastaSistemaTeste, PastaProgramaTeste;
};
