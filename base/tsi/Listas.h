#pragma once
// Code lists of the central data module: display and entry events of its
// lookup fields (yes/no words, hierarchical codes through the module's
// masks, kinds of stock validation), the fiscal document models, the colour
// names of the point-of-sale windows, kits on printed notes, lists of codes
// kept in parameters and the working days of a company.
#include <QString>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
class Field;
class MemoryTable;
class Query;
}  // namespace db

namespace tsi {

class TListas {
 public:
  explicit TListas(TDmTSI& dm);
  TListas(const TListas&) = delete;
  TListas& operator=(const TListas&) = delete;

  // ---- display and entry events, in the shapes of db::Field::OnGetText and
  // db::Field::OnSetText ----
  void SimNaoGetText(const db::Field& campo, QString& texto, bool exibicao);
  void SimNaoSetText(db::Field& campo, const QString& texto);
  void quelTSIMoeTIPMOEDAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSIFerNACIONALGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CODGRUPOPRODGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CODLocGetText(const db::Field& campo, QString& texto, bool exibicao);
  void CodRegGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFGRUSubCODGRUPOPRODGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSICUSSubCODCENCUSGetText(const db::Field& campo, QString& texto, bool exibicao);
  void queANALITICOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFNATSubANALITICAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTSICtaATIVAGetText(const db::Field& campo, QString& texto, bool exibicao);
  void queITCSCONTIPPAGGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFREGTIPOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFAGECONCLUIDOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFGRUSubVALESTGetText(const db::Field& campo, QString& texto, bool exibicao);
  // A hierarchical code typed by the user, stored as its integer.
  void CodCenCusSetText(db::Field& campo, const QString& texto);
  void CodNatSetText(db::Field& campo, const QString& texto);

  // A colour name of the parameters as a Windows colour value (0xBBGGRR);
  // padrao for any other name.
  static int CorPeloNome(const QString& nome, int padrao);

  // Fiscal document models (in-memory table CODMODDOC, CODMODDOCGOV,
  // DESCRMODDOC), filled when opened.
  db::DataSet& TabModDoc();

  // ---- kits on printed notes (TGFTOP.TIPOIMPKIT) ----
  static bool TipoImpKitPadrao(const QString& tipoImpKit);
  bool ItemEhKit(qint64 nuNota, int sequencia);
  bool PulaItemKit(qint64 nuNota, int sequencia, const QString& tipoImpKit, const QString& usoProd);
  QString FiltroItensKit(const QString& tipoImpKit, const QString& tipoDocumento, const QString& alias);

  // ---- code lists kept in one parameter, ready for an IN condition:
  // integers only, joined by "," ----
  QString ParamCodigos(const QString& chave);
  QString ListaCodigosParametro(const QString& chave);
  QString ListaCodigosParametroOpc(const QString& chave, bool obrigatorio);
  QString ListaTOPsParametro(const QString& chave);
  QString TOPsAcumulaTroca(bool obrigatorio, bool gera);
  QString TOPsUsaTroca(bool obrigatorio, bool gera);

  // ---- working days and holidays (TSIFER) of a company ----
  int DiasUteis(int codEmp, TDateTime inicio, TDateTime fim);
  int ContaDiasUteis(TDateTime inicio, TDateTime fim);

 private:
  void CriaDataSetsListas();
  QString TOPsPorTipMov(const QString& chave, const QString& tipos, bool obrigatorio, bool gera);

  TDmTSI& dm_;
  db::Query* queParametros = nullptr;
  db::Query* queDiasUteis = nullptr;
  db::Query* queKit = nullptr;
  db::Query* queNotaModelo = nullptr;
  db::Query* queTOP = nullptr;
  db::MemoryTable* tabModDoc = nullptr;
  bool folgasLidas_ = false;
  bool folga_[8] = {};  // rest days by weekday, 1 = Sunday
};

}  // namespace tsi
