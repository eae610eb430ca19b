#pragma once
// The commercial parameter set: one record per run filled from TSIPAR (and
// four counts over TGFPRO) by CarregarParamComerciais and read from memory
// afterwards, with the small rules that depend on it: under which company,
// location and lot costs and prices are kept, the base date of a note's due
// dates, the note date that dates cost updates, the cost-join conditions
// that do not apply, and the captions of some product fields.
#include <QString>
#include <QStringList>

#include "base/servicos/IDmEst.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
}

struct TParamComerciais {
  // Cost and price keying (CarregarParamCusto).
  TParamCusto Custo;

  // Product field captions (CarregarDescrCampos).
  QString DescrLocal, DescrMarca, DescrRef, DescrCompl, DescrSite, NomeCompProd, DescrCav;

  int CustoDec = 2;
  bool ExisteIPICompra = false, ExisteIPIVenda = false, ExisteSubstTribPAC = false, ExisteSubstTribPA = false;
  QString MascaraQtd, MascaraVen;  // _MQTD, _MVEN
  int TamLinhaObs = 78;
  QString LinhaObsBranca;
  int NroDiasNota = 0;
  TDateTime DataMinimaNota = 0;
  int DiasCar = 0, ValLimCred = 0, DtpAtuCust = 0, ProcMoe = 0, ProcMoeInex = 0;
  int EmailPed = 0, EmailPedCop = 0, EmailCot = 0, EmailCotCop = 0, TopTabaco = 0, NatPadDev = 0;
  bool AtrasMatriz = false, UtilizaControle = false, UtilizaLocal = false, StEmBut = false;
  bool SegIncICMS = true, DescPro = true, TransfVenc = true;
  bool AgrupaProd = false, TemServVenda = false, TemServCompra = false, ImpMarcaCF = false, ImpComplCF = false;
  bool FatRetro = false, UsaEstoqReEnt = false, HabFLV = false, TemTOPSPedFatFLV = false;
  QString TopSPedFatFLV;
  int TopImpFiscal = 0, DtCalcVenc = 0;
  double VlrCalIRRF = 0, VlrCalcINSS = 0;  // currency amounts (4 places)
  bool LimCredMatriz = false, VlrLiqCupom = false, UsaTabSTParc = false, DescIndeniz = false;
  int CodObsGarantido = 0;
  bool RecalcCFOGar = false;
  int CodImpGarantido = 0, DiasTolCreAtr = 0;
  bool ExigeConfEnt = false, ExigeConfCpa = false, ExigeConfTransf = false, UsaCanalVenda = false,
       ImpBolImpDanfe = false, UsaDescGrdCar = false;
  QString TopSpdSemPFat;
  bool TemTOPSPdSemPFat = false;
  int ValDescMax = 0, ImpItensNFe = 0, EmpPDesMCus = 0;
  int CFOPAquServDen = 0, CFOPAquServFor = 0, CFOPPreServDen = 0, CFOPPreServFor = 0, CriticaIEF2 = 0;
  // Decimals of unit values in alternative units (setting of ours, integer
  // DV_DECVLRUNALT); 0, the default, keeps the product's DECVLR.
  int DecVlrUnidAlt = 0;
};

// The record of the run and whether it holds a complete load.
extern TParamComerciais ParamComerciais;
extern bool ParamComerciaisCarregados;

// Loads the whole set unless it is loaded already (forcar: always). The
// record counts as loaded only after a complete load: a failed load raises
// and the next call tries again.
void CarregarParamComerciais(bool forcar = false);
// The six cost and price keying keys only (into ParamComerciais.Custo).
void CarregarParamCustoComerciais();
// The seven captions only.
void CarregarDescrCampos();
// Gives COMPLDESC, MARCA and "Referencia" of the dataset the captions.
void AplicarDescrCampos(db::DataSet& ds);
// True when the dataset is given, open and holds at least one row.
bool TemRegistros(const db::DataSet* ds);

// The decimals of a unit value in an alternative unit, for a product of
// decVlrProduto value decimals: DV_DECVLRUNALT when set, else the product's.
int DecimaisValorUnidade(int decVlrProduto);

int LocalCusto(int codLocal);
QString ControleCusto(const QString& controle);
int LocalPreco(int codLocal);
QString ControlePreco(const QString& controle);
// The base date (whole day) of the due dates of the note current in the
// header dataset (DTENTSAI, TIPMOV, DTFATUR, DTNEG).
TDateTime DataBaseVencimento(const db::DataSet& cabecalho);
TDateTime DataBaseVencimento(TDateTime dtEntSai, const QString& tipMov, TDateTime dtFatur, TDateTime dtNeg);
// The note date field that dates cost updates (DTPATUCUST).
QString CampoDataCusto();
// Removes, from every line, the cost-join conditions of keys under which
// costs are not kept.
void AjustarSqlCusto(QStringList& sql);
