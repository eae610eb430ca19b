/*
 * Answers questions about a product or a product group from rows held in memory. A getter goes
 * through Texto, Inteiro, Decimal, IgualS or Prod to PosicionaProduto, which points atual_ at the
 * cached row and runs queProd on a miss; groups take the matching path through Grp and
 * grupoAtual_. Promotion data hang on the product's row as an optional part that CarregarPromocao
 * fills. One macro lists the columns and yields both the SELECT text and the indexes of the
 * getters, so the two stay in step. A product row pointer must not be kept across LimparCache.
 */
#include "pricing/dmProd.h"

#include "base/DmTSI.h"
#include "pricing/consultaComercial.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// The constructor sets this and the destructor of the same object clears it. A second instance
// made while one exists leaves the pointer alone.
TdmProd* dmProd = nullptr;

namespace {

// The columns of the product cache, in the order of the product query.
#define DV_COLUNAS_PRODUTO(X)                                                                                        \
  X(CODPROD) X(DESCRPROD) X(COMPLDESC) X(REFERENCIA) X(REFFORN) X(TIPCONTEST) X(TIPCONTESTWMS) X(TITCONTEST)         \
  X(CODVOL) X(CODVOLCOMPRA) X(DESCMAX) X(AGRUPMIN) X(TIPLANCNOTA) X(MARGLUCRO) X(PROMOCAO) X(CODGRUPOPROD)           \
  X(TEMIPICOMPRA) X(TEMIPIVENDA) X(CODFORMPREC) X(CODMOEDA) X(DECVLR) X(DECQTD) X(USALOCAL) X(M3) X(PESOBRUTO)       \
  X(CODIPI) X(CODTAB) X(TEMICMS) X(USOPROD) X(GRUPOICMS) X(CODICMSFAST) X(TIPSUBST) X(PESOLIQ) X(DIMENSOES)          \
  X(PRAZOVAL) X(CODGAR) X(MARCA) X(NCM) X(SOLCOMPRA) X(QTDEMB) X(CSTIPIENT) X(CSTIPISAI) X(BALANCA) X(GRUPOTRANSG)  \
  X(RENDIMENTOHA) X(IMPRIMIR) X(CONFIRMAIMP) X(MVAAJUSTADO) X(INFPUREZA) X(GRUPODESCPROD) X(USASTATUSLOTE)          \
  X(TAMLOTE) X(TAMSERIE) X(QTDPECAFRAC) X(UTILORDCORTE) X(CLASSUBTRIB) X(CODPRODINNATURA) X(UTILSMARTCARD)          \
  X(REGRAWMS) X(UTILIZAWMS) X(IMPLAUDOLOTE) X(LASTRO) X(CAMADAS) X(CODLOCALPADRAO) X(PERMCOMPPROD) X(TEMISS)        \
  X(UNIDMINARMAZ)

// A column's place in the macro is its index: CODPROD gives cp_CODPROD = 0, DESCRPROD gives
// cp_DESCRPROD = 1, and NumColunasProd, coming last, equals the number of columns. A new column
// goes into the macro alone.
enum ColunaProd {
#define DV_ENUM_PROD(c) cp_##c,
  DV_COLUNAS_PRODUTO(DV_ENUM_PROD)
#undef DV_ENUM_PROD
      NumColunasProd
};

// Turns the same macro into the text "CODPROD, DESCRPROD, ..." for the SELECT. Since the enum and
// this list expand in one order, field i of the query is the column whose cp_ value is i.
QString ListaColunasProd() {
  QStringList nomes;
#define DV_NOME_PROD(c) nomes << QStringLiteral(#c);
  DV_COLUNAS_PRODUTO(DV_NOME_PROD)
#undef DV_NOME_PROD
  return nomes.join(QStringLiteral(", "));
}

// These three helpers fold an invalid or null variant into an empty text or 0, so a caller of the
// getters cannot tell a null column from a stored empty value or zero.
QString TextoProd(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }
qint64 InteiroProd(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toLongLong() : 0; }
double DecimalProd(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toDouble() : 0; }

// A list of the promotion as callers search it: ",1,3,".
QString ListaPromocao(const QString& lista) {
  // The outer commas let the first and last codes match like the others: "1,3" becomes ",1,3,",
  // where ",3," is found, while a search for ",1," does not hit inside ",11,". An empty list
  // becomes ",,".
  return QStringLiteral(",") + lista.toUpper() + QStringLiteral(",");
}

}  // namespace

QString MascaraDecimaisProd(int casas) {
  // Zero needs its own branch because the general form would leave a decimal point with nothing
  // after it. For 3 places the result is "#,0." plus "000", that is "#,0.000"; qMax keeps a
  // negative count away from the fill constructor.
  if (casas == 0) return QStringLiteral("#,0");
  return QStringLiteral("#,0.") + QString(qMax(0, casas), QLatin1Char('0'));
}

TdmProd& CriarDmProd() {
  // The result of new is not stored here because the constructor puts itself into dmProd. DmTSI is
  // the QObject parent and so deletes the instance, whose destructor then resets the pointer.
  if (!dmProd) new TdmProd(DmTSI(), &DmTSI());
  return *dmProd;
}

TdmProd::TdmProd(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmProd"));
  // The column list comes from the macro, so PosicionaProduto can read the fields by position
  // instead of by name.
  queProd = NovaConsultaComercial(this, dm, "queProd",
                         {QStringLiteral("SELECT ") + ListaColunasProd(), QStringLiteral("FROM TGFPRO"),
                          QStringLiteral("WHERE CODPROD = :CODPROD")});
  queGrupo = NovaConsultaComercial(this, dm, "queGrupo",
                          {QStringLiteral("SELECT GRUPOICMS, VALEST, INFTRAPEZIO"), QStringLiteral("FROM TGFGRU"),
                           QStringLiteral("WHERE CODGRUPOPROD = :CODGRUPOPROD")});
  // CarregarPromocao reads just the first row, so the descending order on DTINICIAL decides which
  // promotion wins when several are running. DTINICIAL serves that order and is not copied into
  // the cache.
  quePromocao = NovaConsultaComercial(
      this, dm, "quePromocao",
      {QStringLiteral("SELECT PROI.CODPROMO, PROI.LISEMPRESA, PROI.LISLOCAL, PROI.LISTIPNEG, PROI.PERCENTUAL,"),
       QStringLiteral("  PROI.VLRDESC, PROI.PRECOPROM, PROI.TIPO, PROM.DTINICIAL"),
       QStringLiteral("FROM TGFPROI PROI, TGFPROM PROM"), QStringLiteral("WHERE PROI.CODPROD = :CODPROD"),
       QStringLiteral("AND PROI.CODPROMO = PROM.CODPROMO"), QStringLiteral("AND PROM.DTINICIAL <= :DATHOJE"),
       QStringLiteral("AND (PROM.DTFINAL IS NULL OR PROM.DTFINAL >= :DATHOJE)"),
       QStringLiteral("AND PROM.ATIVO = 'S'"), QStringLiteral("ORDER BY PROM.DTINICIAL DESC")});
  // The lookups run again and again with other codes: prepared once.
  queProd->Prepare();
  queGrupo->Prepare();
  if (!dmProd) dmProd = this;
}

TdmProd::~TdmProd() {
  // The check keeps an instance that never became the shared one from clearing the pointer of the
  // one that did.
  if (dmProd == this) dmProd = nullptr;
}

// ---- the cache rule ---------------------------------------------------------------------------------------------

bool TdmProd::PosicionaProduto(int codProd) {
  if (codProd == 0) return false;
  // The shortest path: a run of getters on one product, as in filling an item, needs neither a map
  // search nor a query.
  if (atual_ && atual_->CodProd == codProd) return true;
  if (auto it = produtos_.find(codProd); it != produtos_.end()) {
    atual_ = &it->second;
    return true;
  }
  // Reached only on a miss. The query is closed before its parameter changes and again after the
  // read, since the row is copied out in full.
  queProd->Close();
  queProd->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queProd->Open();
  if (!queProd->Eof()) {
    Produto p;
    p.CodProd = codProd;
    p.Colunas.reserve(NumColunasProd);
    // Copies the whole row by position. This relies on the SELECT list and the cp_ enum having the
    // same order.
    for (int i = 0; i < NumColunasProd; ++i) p.Colunas.push_back(queProd->Fields(i).Value());
    // The masks are built once per cached row. DECQTD = 3 gives "#,0.000"; a null DECQTD reads as
    // 0 and gives "#,0".
    p.MascDecQtd = MascaraDecimaisProd(static_cast<int>(InteiroProd(p.Colunas[cp_DECQTD])));
    p.MascDecVlr = MascaraDecimaisProd(static_cast<int>(InteiroProd(p.Colunas[cp_DECVLR])));
    // insert_or_assign returns the map entry, and atual_ takes the address of the row inside the
    // map, not of the local p, which has been moved from.
    atual_ = &produtos_.insert_or_assign(codProd, std::move(p)).first->second;
  }
  queProd->Close();
  // When nothing was found atual_ still points at the product used before, so the code must be
  // compared; testing the pointer alone would answer with another product's row.
  return atual_ && atual_->CodProd == codProd;
}

// Works as PosicionaProduto does: current row, then map, then query. It also leaves grupoAtual_ on
// the earlier group when the code is not found, which the final comparison turns into false.
bool TdmProd::PosicionaGrupo(int codGrupoProd) {
  if (codGrupoProd == 0) return false;
  if (grupoAtual_ && grupoAtual_->CodGrupoProd == codGrupoProd) return true;
  if (auto it = grupos_.find(codGrupoProd); it != grupos_.end()) {
    grupoAtual_ = &it->second;
    return true;
  }
  queGrupo->Close();
  queGrupo->ParamByName(QStringLiteral("CODGRUPOPROD")).SetAsInteger(codGrupoProd);
  queGrupo->Open();
  if (!queGrupo->Eof()) {
    Grupo g;
    g.CodGrupoProd = codGrupoProd;
    // Positions 0, 1 and 2 follow the column order in the text of queGrupo; changing that SELECT
    // means changing these reads.
    g.GrupoICMS = static_cast<int>(InteiroProd(queGrupo->Fields(0).Value()));
    g.ValEst = TextoProd(queGrupo->Fields(1).Value());
    g.InfTrapezio = TextoProd(queGrupo->Fields(2).Value());
    grupoAtual_ = &grupos_.insert_or_assign(codGrupoProd, std::move(g)).first->second;
  }
  queGrupo->Close();
  return grupoAtual_ && grupoAtual_->CodGrupoProd == codGrupoProd;
}

void TdmProd::LimparCache() {
  // The current-row pointer is dropped together with the rows, otherwise the next PosicionaProduto
  // would compare a code through a pointer to freed memory. Promotions go too, as they live in the
  // product rows.
  atual_ = nullptr;
  produtos_.clear();
}

void TdmProd::CarregarPromocao(int codProd) {
  if (!PosicionaProduto(codProd)) return;
  // PosicionaProduto has just set atual_, so the promotion lands in this product's row. Any
  // promotion read earlier for it is replaced below.
  Produto& p = *atual_;
  quePromocao->Close();
  quePromocao->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  // Today's date at each reading, so that a run left open past midnight
  // sees the promotions of the new day.
  quePromocao->ParamByName(QStringLiteral("DATHOJE")).SetAsDate(dm_.DataServidor());
  quePromocao->Open();
  // Starts with zeros and empty texts, which remain when no promotion is running.
  Promocao r;
  if (!quePromocao->Eof()) {
    r.CodPromo = static_cast<int>(InteiroProd(quePromocao->Fields(0).Value()));
    r.LisEmpresa = TextoProd(quePromocao->Fields(1).Value());
    r.LisLocal = TextoProd(quePromocao->Fields(2).Value());
    r.LisTipNeg = TextoProd(quePromocao->Fields(3).Value());
    r.Percentual = DecimalProd(quePromocao->Fields(4).Value());
    r.VlrDesc = DecimalProd(quePromocao->Fields(5).Value());
    r.PrecoProm = DecimalProd(quePromocao->Fields(6).Value());
    r.Tipo = TextoProd(quePromocao->Fields(7).Value());
  }
  quePromocao->Close();
  // Stored even when no row came back. An engaged but empty Promo means "read, nothing running",
  // which keeps Promo() from querying again for each getter.
  p.Promo = r;
}

// ---- reading the cached rows ------------------------------------------------------------------------------------

const TdmProd::Produto* TdmProd::Prod(int codProd) { return PosicionaProduto(codProd) ? atual_ : nullptr; }

// The pointer leads into the cached row. A later CarregarPromocao for the same product overwrites
// what it points to, and LimparCache ends its life.
const TdmProd::Promocao* TdmProd::Promo(int codProd) {
  if (!PosicionaProduto(codProd)) return nullptr;
  // CarregarPromocao fills Promo for any product that was found, and this one was, so the
  // dereference that follows has a value.
  if (!atual_->Promo) CarregarPromocao(codProd);
  return &*atual_->Promo;
}

const TdmProd::Grupo* TdmProd::Grp(int codGrupoProd) {
  return PosicionaGrupo(codGrupoProd) ? grupoAtual_ : nullptr;
}

// naoAchado answers only for a product that does not exist. An existing product with a null column
// gives an empty text instead, so the two cases can differ.
QString TdmProd::Texto(int codProd, int coluna, const QString& naoAchado) {
  const Produto* p = Prod(codProd);
  return p ? TextoProd(p->Colunas[coluna]) : naoAchado;
}

// Unknown products and null columns both give 0. Many getters cast the result down to int.
qint64 TdmProd::Inteiro(int codProd, int coluna) {
  const Produto* p = Prod(codProd);
  return p ? InteiroProd(p->Colunas[coluna]) : 0;
}

double TdmProd::Decimal(int codProd, int coluna) {
  const Produto* p = Prod(codProd);
  return p ? DecimalProd(p->Colunas[coluna]) : 0;
}

// The match is exact: "s" or "S " counts as false, and so do a null column and an unknown product.
bool TdmProd::IgualS(int codProd, int coluna) { return Texto(codProd, coluna, QString()) == QLatin1String("S"); }

// ---- the getters ------------------------------------------------------------------------------------------------

double TdmProd::AgrupMin(int codProd) { return Decimal(codProd, cp_AGRUPMIN); }
int TdmProd::CodFormPrec(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODFORMPREC)); }
int TdmProd::CodGrupoProd(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODGRUPOPROD)); }
int TdmProd::CodMoeda(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODMOEDA)); }
QString TdmProd::CodVol(int codProd) { return Texto(codProd, cp_CODVOL, QString()); }
QString TdmProd::CodVolCompra(int codProd) { return Texto(codProd, cp_CODVOLCOMPRA, QString()); }
QString TdmProd::UnidMinArmaz(int codProd) { return Texto(codProd, cp_UNIDMINARMAZ, QString()); }
QString TdmProd::ComplDesc(int codProd) { return Texto(codProd, cp_COMPLDESC, QString()); }
int TdmProd::DecQtd(int codProd) { return static_cast<int>(Inteiro(codProd, cp_DECQTD)); }
int TdmProd::DecVlr(int codProd) { return static_cast<int>(Inteiro(codProd, cp_DECVLR)); }
double TdmProd::DescMax(int codProd) { return Decimal(codProd, cp_DESCMAX); }
QString TdmProd::DescrProd(int codProd) { return Texto(codProd, cp_DESCRPROD, QString()); }
double TdmProd::M3(int codProd) { return Decimal(codProd, cp_M3); }
double TdmProd::MargLucro(int codProd) { return Decimal(codProd, cp_MARGLUCRO); }
double TdmProd::PesoBruto(int codProd) { return Decimal(codProd, cp_PESOBRUTO); }
double TdmProd::PesoLiq(int codProd) { return Decimal(codProd, cp_PESOLIQ); }
bool TdmProd::EmPromocao(int codProd) { return IgualS(codProd, cp_PROMOCAO); }
QString TdmProd::Referencia(int codProd) { return Texto(codProd, cp_REFERENCIA, QString()); }
QString TdmProd::RefForn(int codProd) { return Texto(codProd, cp_REFFORN, QString()); }
bool TdmProd::TemIPICompra(int codProd) { return IgualS(codProd, cp_TEMIPICOMPRA); }
bool TdmProd::TemIPIVenda(int codProd) { return IgualS(codProd, cp_TEMIPIVENDA); }

QString TdmProd::TipContEst(int codProd) {
  // An unknown product also ends up as "N", since Texto gives it an empty text. A value that is
  // not blank is returned as stored, untrimmed.
  const QString v = Texto(codProd, cp_TIPCONTEST, QString());
  return v.trimmed().isEmpty() ? QStringLiteral("N") : v;
}

QString TdmProd::TipContEstWMS(int codProd) { return Texto(codProd, cp_TIPCONTESTWMS, QString()); }
QString TdmProd::TipLancNota(int codProd) { return Texto(codProd, cp_TIPLANCNOTA, QString()); }

QString TdmProd::TitContEst(int codProd) {
  const QString v = Texto(codProd, cp_TITCONTEST, QString());
  return v.trimmed().isEmpty() ? QStringLiteral("Controle") : v;
}

bool TdmProd::UsaLocal(int codProd) { return IgualS(codProd, cp_USALOCAL); }

QString TdmProd::MascDecQtd(int codProd) {
  // Falls back to a public member that the screens set, so the answer for an unknown product can
  // change during the run.
  const Produto* p = Prod(codProd);
  return p ? p->MascDecQtd : MascaraQtdPadrao;
}

QString TdmProd::MascDecVlr(int codProd) {
  const Produto* p = Prod(codProd);
  return p ? p->MascDecVlr : MascaraVlrPadrao;
}

int TdmProd::CodIPI(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODIPI)); }
int TdmProd::CodTab(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODTAB)); }
int TdmProd::GrupoICMS(int codProd) { return static_cast<int>(Inteiro(codProd, cp_GRUPOICMS)); }

QString TdmProd::TemICMS(int codProd) {
  // Three outcomes: empty for code 0, "N" for a code that is not found, and the column's own text,
  // possibly empty, for a found product.
  if (codProd == 0) return QString();
  return Texto(codProd, cp_TEMICMS, QStringLiteral("N"));
}

QString TdmProd::UsoProd(int codProd) { return Texto(codProd, cp_USOPROD, QString()); }
QString TdmProd::TipSubst(int codProd) { return Texto(codProd, cp_TIPSUBST, QString()); }

// Takes a group code and reads the group's own GRUPOICMS; the getter GrupoICMS reads the column of
// the same name from the product.
int TdmProd::GrupoICMSGrupo(int codGrupoProd) {
  const Grupo* g = Grp(codGrupoProd);
  return g ? g->GrupoICMS : 0;
}

bool TdmProd::TemDimensoes(int codProd) { return IgualS(codProd, cp_DIMENSOES); }
QString TdmProd::GrupoDescProd(int codProd) { return Texto(codProd, cp_GRUPODESCPROD, QString()); }
int TdmProd::PrazoVal(int codProd) { return static_cast<int>(Inteiro(codProd, cp_PRAZOVAL)); }
bool TdmProd::TemGarantia(int codProd) { return Inteiro(codProd, cp_CODGAR) != 0; }
QString TdmProd::Marca(int codProd) { return Texto(codProd, cp_MARCA, QString()); }
QString TdmProd::NCM(int codProd) { return Texto(codProd, cp_NCM, QString()); }
bool TdmProd::TemSolCompra(int codProd) { return IgualS(codProd, cp_SOLCOMPRA); }
int TdmProd::QtdEmb(int codProd) { return static_cast<int>(Inteiro(codProd, cp_QTDEMB)); }
int TdmProd::CSTIPIEnt(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CSTIPIENT)); }
int TdmProd::CSTIPISai(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CSTIPISAI)); }
QString TdmProd::Balanca(int codProd) { return Texto(codProd, cp_BALANCA, QString()); }

QString TdmProd::ValEst(int codProd) {
  // Two lookups in a row: an unknown product gives group 0, PosicionaGrupo refuses 0, and the
  // answer falls to "E". A group that exists with a null VALEST gives an empty text, not "E".
  const Grupo* g = Grp(CodGrupoProd(codProd));
  return g ? g->ValEst : QStringLiteral("E");
}

QVariant TdmProd::GrupoTransg(int codProd) {
  const Produto* p = Prod(codProd);
  // A found product with a null column gives 0, so 0 and 1 tell an empty value from an unknown
  // product.
  return p ? QVariant(static_cast<int>(InteiroProd(p->Colunas[cp_GRUPOTRANSG]))) : QVariant(1);
}

QString TdmProd::EmpresasPromocao(int codProd) {
  if (!PosicionaProduto(codProd)) return QString();
  CarregarPromocao(codProd);  // read again on every call
  // For a found product without a promotion the result is ",,", not an empty text; empty means the
  // product is unknown. LocaisPromocao follows the same rule.
  return ListaPromocao(atual_->Promo->LisEmpresa);
}

QString TdmProd::LocaisPromocao(int codProd) {
  const Promocao* p = Promo(codProd);
  return p ? ListaPromocao(p->LisLocal) : QString();
}

QString TdmProd::TipoPromocao(int codProd) {
  const Promocao* p = Promo(codProd);
  return p ? p->Tipo : QString();
}

double TdmProd::PercPromocao(int codProd) {
  const Promocao* p = Promo(codProd);
  return p ? p->Percentual : 0;
}

double TdmProd::VlrDescPromocao(int codProd) {
  const Promocao* p = Promo(codProd);
  return p ? p->VlrDesc : 0;
}

double TdmProd::PrecoPromocao(int codProd) {
  const Promocao* p = Promo(codProd);
  return p ? p->PrecoProm : 0;
}

double TdmProd::MVAAjustado(int codProd) { return Decimal(codProd, cp_MVAAJUSTADO); }
QString TdmProd::InfPureza(int codProd) { return Texto(codProd, cp_INFPUREZA, QStringLiteral("N")); }
QString TdmProd::UsaStatusLote(int codProd) { return Texto(codProd, cp_USASTATUSLOTE, QStringLiteral("N")); }
int TdmProd::TamLote(int codProd) { return static_cast<int>(Inteiro(codProd, cp_TAMLOTE)); }
int TdmProd::TamSerie(int codProd) { return static_cast<int>(Inteiro(codProd, cp_TAMSERIE)); }
QString TdmProd::QtdPecaFrac(int codProd) { return Texto(codProd, cp_QTDPECAFRAC, QStringLiteral("N")); }
QString TdmProd::UtilOrdCorte(int codProd) { return Texto(codProd, cp_UTILORDCORTE, QStringLiteral("N")); }

// The argument is a group code, unlike that of the getters around it.
QString TdmProd::InfTrapezio(int codGrupoProd) {
  const Grupo* g = Grp(codGrupoProd);
  return g ? g->InfTrapezio : QStringLiteral("N");
}

int TdmProd::ClasSubTrib(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CLASSUBTRIB)); }
int TdmProd::CodProdInNatura(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODPRODINNATURA)); }
QString TdmProd::UtilSmartCard(int codProd) { return Texto(codProd, cp_UTILSMARTCARD, QStringLiteral("N")); }
QString TdmProd::RegraWMS(int codProd) { return Texto(codProd, cp_REGRAWMS, QStringLiteral("O")); }
QString TdmProd::ImpLaudoLote(int codProd) { return Texto(codProd, cp_IMPLAUDOLOTE, QStringLiteral("N")); }
double TdmProd::Lastro(int codProd) { return Decimal(codProd, cp_LASTRO); }
double TdmProd::Camadas(int codProd) { return Decimal(codProd, cp_CAMADAS); }
int TdmProd::LocalPadrao(int codProd) { return static_cast<int>(Inteiro(codProd, cp_CODLOCALPADRAO)); }

QString TdmProd::TemISS(int codProd) {
  // Same three outcomes as TemICMS.
  if (codProd == 0) return QString();
  return Texto(codProd, cp_TEMISS, QStringLiteral("N"));
}

#undef DV_COLUNAS_PRODUTO
