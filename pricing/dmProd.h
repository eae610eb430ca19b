#pragma once
// The shared read-through cache of product master data: note entry,
// invoicing, the note engine, tax and discount rules and kits ask it for
// single attributes of a product (or of a product group) by code. A product
// is read from TGFPRO once, on first use, and then served from memory until
// LimparCache; groups (TGFGRU) are cached the same way and kept by
// LimparCache. A product that does not exist is asked for again on every
// call, and code 0 is never looked up. Every getter has a fixed answer for
// an unknown product; a null column gives its type's empty value.
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <unordered_map>
#include <vector>

class TDmTSI;
namespace db {
class Query;
}

class TdmProd : public QObject {
  Q_OBJECT
 public:
  explicit TdmProd(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmProd() override;

  // Makes the product's row the current one, reading it on first use; true
  // when the product exists.
  bool PosicionaProduto(int codProd);
  // The same for product groups.
  bool PosicionaGrupo(int codGrupoProd);
  // Empties the product cache (the group cache is kept).
  void LimparCache();
  // Reads the product's current promotion (at today's server date) into its
  // cached row: the active one with the latest start whose end date, if
  // any, is not past.
  void CarregarPromocao(int codProd);

  // The masks MascDecQtd and MascDecVlr answer for an unknown product;
  // empty until a screen sets its own.
  QString MascaraQtdPadrao;
  QString MascaraVlrPadrao;

  double AgrupMin(int codProd);
  int CodFormPrec(int codProd);
  int CodGrupoProd(int codProd);
  int CodMoeda(int codProd);
  QString CodVol(int codProd);
  QString CodVolCompra(int codProd);
  QString UnidMinArmaz(int codProd);
  QString ComplDesc(int codProd);
  int DecQtd(int codProd);
  int DecVlr(int codProd);
  double DescMax(int codProd);
  QString DescrProd(int codProd);
  double M3(int codProd);
  double MargLucro(int codProd);
  double PesoBruto(int codProd);
  double PesoLiq(int codProd);
  bool EmPromocao(int codProd);
  QString Referencia(int codProd);
  QString RefForn(int codProd);
  bool TemIPICompra(int codProd);
  bool TemIPIVenda(int codProd);
  QString TipContEst(int codProd);  // "N" when blank
  QString TipContEstWMS(int codProd);
  QString TipLancNota(int codProd);
  QString TitContEst(int codProd);  // "Controle" when blank
  bool UsaLocal(int codProd);
  QString MascDecQtd(int codProd);
  QString MascDecVlr(int codProd);
  int CodIPI(int codProd);
  int CodTab(int codProd);
  int GrupoICMS(int codProd);
  QString TemICMS(int codProd);  // empty for code 0, "N" for an unknown product
  QString UsoProd(int codProd);
  QString TipSubst(int codProd);
  int GrupoICMSGrupo(int codGrupoProd);
  bool TemDimensoes(int codProd);
  QString GrupoDescProd(int codProd);
  int PrazoVal(int codProd);
  bool TemGarantia(int codProd);
  QString Marca(int codProd);
  QString NCM(int codProd);
  bool TemSolCompra(int codProd);
  int QtdEmb(int codProd);
  int CSTIPIEnt(int codProd);
  int CSTIPISai(int codProd);
  QString Balanca(int codProd);
  // VALEST of the product's group; "E" for an unknown product or group.
  QString ValEst(int codProd);
  // GRUPOTRANSG as an integer variant; 1 for an unknown product.
  QVariant GrupoTransg(int codProd);
  // The promotion's company and location lists, upper-cased and wrapped in
  // commas (",1,3,"), so that a caller tests membership with ",code,". The
  // company list reads the promotion again on every call; the other
  // promotion getters read it once per cached product.
  QString EmpresasPromocao(int codProd);
  QString LocaisPromocao(int codProd);
  QString TipoPromocao(int codProd);
  double PercPromocao(int codProd);
  double VlrDescPromocao(int codProd);
  double PrecoPromocao(int codProd);
  double MVAAjustado(int codProd);
  QString InfPureza(int codProd);
  QString UsaStatusLote(int codProd);
  int TamLote(int codProd);
  int TamSerie(int codProd);
  QString QtdPecaFrac(int codProd);
  QString UtilOrdCorte(int codProd);
  QString InfTrapezio(int codGrupoProd);
  int ClasSubTrib(int codProd);
  int CodProdInNatura(int codProd);
  QString UtilSmartCard(int codProd);
  QString RegraWMS(int codProd);
  QString ImpLaudoLote(int codProd);
  double Lastro(int codProd);
  double Camadas(int codProd);
  int LocalPadrao(int codProd);
  QString TemISS(int codProd);  // empty for code 0, "N" for an unknown product

  db::Query* queProd = nullptr;
  db::Query* queGrupo = nullptr;
  db::Query* quePromocao = nullptr;

 private:
  struct Promocao {
    int CodPromo = 0;
    QString LisEmpresa, LisLocal, LisTipNeg, Tipo;
    double Percentual = 0, VlrDesc = 0, PrecoProm = 0;
  };
  struct Produto {
    int CodProd = 0;
    std::vector<QVariant> Colunas;  // in the order of the product query
    QString MascDecQtd, MascDecVlr;
    std::optional<Promocao> Promo;  // empty until the promotion was read
  };
  struct Grupo {
    int CodGrupoProd = 0;
    int GrupoICMS = 0;
    QString ValEst, InfTrapezio;
  };

  // The product's cached row, or nullptr when it does not exist.
  const Produto* Prod(int codProd);
  // Its promotion, read on first use; nullptr for an unknown product.
  const Promocao* Promo(int codProd);
  const Grupo* Grp(int codGrupoProd);
  QString Texto(int codProd, int coluna, const QString& naoAchado);
  qint64 Inteiro(int codProd, int coluna);
  double Decimal(int codProd, int coluna);
  bool IgualS(int codProd, int coluna);

  TDmTSI& dm_;
  // Node-based maps: the current-row pointers stay valid as rows are added.
  std::unordered_map<int, Produto> produtos_;
  std::unordered_map<int, Grupo> grupos_;
  Produto* atual_ = nullptr;
  Grupo* grupoAtual_ = nullptr;
};

// The shared instance of the run (nullptr until CriarDmProd, and again
// after it was destroyed).
extern TdmProd* dmProd;
// Makes dmProd, owned by the central data module, when it does not exist.
TdmProd& CriarDmProd();

// The display mask of a number of decimal places: 0 "#,0", n "#,0." and n
// zeros, a negative count "#,0.".
QString MascaraDecimaisProd(int casas);
