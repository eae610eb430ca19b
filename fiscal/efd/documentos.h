#pragma once
// Blocks C and D of the digital fiscal book file: the commercial documents
// of the period (C100 with its complements, its items C170 and their
// complements, the analytic C190 and the adjustments C195/C197) and the
// transport and communication documents (D100 and D500 with theirs). Each
// document is built in the writer's record tables, written with its
// children and the tables are emptied, so memory holds one document.
// The rules that need no database are free functions beside the builders.
#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "fiscal/efd/escritorEFD.h"
#include "fiscal/efd/geradorEFD.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TdmLIV;
namespace db {
class Connection;
}

namespace efd {

class InventarioEFD;

// ---- rules of a document ------------------------------------------------------

// "0" for an entry, "1" for an exit.
QString IndicadorOperacao(const QString& entsai);
// Who issued the document: "0" the company, "1" the partner.
QString IndicadorEmitente(const QString& entsai, const QString& baseNumeracao, const QString& tipmov,
                          const QString& atualLivFis);
// The freight payer of C100 by the layout (older layouts number it otherwise).
QString IndicadorFrete(const QString& cifFob, int indiceVersao);
// COD_SIT: denied, cancelled, complementary, special regime or regular.
QString SituacaoDocumento(const QString& origem, const QString& statusNfe, const QString& complemento, int codcfo);
// IND_PGTO: cash, term, or without payment ("9" before layout index 5, "2" after).
QString IndicadorPagamento(bool atualizaFinanceiro, const QString& subTipoVenda, int indiceVersao);
// "N" for the entry side of a transfer (its tax rows have negative sequences).
QString SequenciaPositiva(const QString& entsai, const QString& tipmov);
// The reduced part of a base: base - reduced base when positive, else 0.
num::Decimal ReducaoBase(num::Decimal base, num::Decimal baseReduzida);
// Which of the eight adjustment totals a C197/D197 code adds to (0..7), -1 none.
int ClasseAjuste(const QString& codAj);
// The CFOPs of a return of goods taxed by substitution.
bool CFOPDevolucaoST(int cfop);
// CST_ICMS: the Simples code zero-filled to 3 when set, else origin + situation.
QString CstIcms(const QString& origprod, const QString& codtrib, qint64 csosn);
// An exit CFOP turned into the entry one (5xxx/6xxx/7xxx - 4000, 500..999 - 400).
int CFOPEntrada(int cfop);
// IND_FRT of D100.
QString IndicadorFreteD100(const QString& origem, const QString& entsai, qint64 codparcDest, qint64 codparcRemetente,
                           qint64 codparc, num::Decimal vlrNota, int indiceVersao);

// ---- values of an item ----------------------------------------------------------

struct ItemValores {
  num::Decimal vlrtot, vlrdesc, vlrrepred, vlrjuros;
  num::Decimal baseLivro, aliquotaLivro;
  int codtrib = 0;
};
// The item's figures from a query row (VLRTOT, VLRDESC, VLRREPRED, VLRJUROS,
// BASEICMS_LIV, ALIQICMS_LIV, CODTRIB).
ItemValores ValoresDaLinha(const QVariantMap& item);
struct ValoresCalculados {
  num::Decimal valor, desconto, parte, base, aliquota;
};
// Value, own discount, share of the header discount, ICMS base and rate of
// an item. `resto` is the rounding remainder of the header discount: the
// first item that can take it absorbs it and it becomes 0.
ValoresCalculados ValoresItem(const ItemValores& item, bool grandeCarga, bool valorLiquido, num::Decimal descontoNota,
                              num::Decimal totalItens, num::Decimal& resto);
// The remainder of spreading the header discount over the items' values
// (shares rounded to cents).
num::Decimal RestoDescontoRateio(const QVector<num::Decimal>& valores, num::Decimal totalItens,
                                 num::Decimal descontoNota);

// ---- the customer variants ---------------------------------------------------------

// The export model of a run: the items' CFOP carries the product's export
// code, every item of an own NF-e stays in C170, a company's "Isento" IE
// stays in 0150, and D100 carries five more columns (the sender's state in
// the last). Chosen once at the start of a run.
class ModeloExportacaoEFD {
 public:
  virtual ~ModeloExportacaoEFD() = default;
  virtual bool Ativo() const { return false; }
  // An item's CFOP; `codigoProduto` reads the product's export code.
  virtual qint64 CFOPItem(int cfop, const std::function<qint64()>& codigoProduto) const {
    (void)codigoProduto;
    return cfop;
  }
  // The CFOP of a row summed from the fiscal book.
  virtual qint64 CFOPLivro(int cfop) const { return cfop; }
  // The extra columns of D100 and their values (from the sender's state).
  virtual QVector<Campo> ColunasD100() const { return {}; }
  virtual void CompletaD100(TabelaRegistro& t, int linha, const QString& ufRemetente) const {
    (void)t, (void)linha, (void)ufRemetente;
  }
};
std::unique_ptr<ModeloExportacaoEFD> CriaModeloExportacao(bool ativo);

// ---- settings of a run -------------------------------------------------------------

struct ParametrosDocumentos {
  bool creditaICMSSTEntrada = false;
  qint64 tipTitDAE = 0, tipTitGNREST = 0, codTabPMC = 0;
  int impItensNFE = 0;
  bool incluirMPGerLiv = false, stEmbut = false;
  qint64 codObsGarantido = 0;
  bool empresaVestarimo = false;
  // The company keeps one book row per note item (LIVRO1PARA1TGFITE 'S');
  // otherwise a book row stands for a group of items and the items are
  // built from the groups.
  bool livroPorItem = true;
  // The complementary documents' items: 0 none, 1 with the 1604/2604 groups.
  int faixaAno = 1;
  bool tirarISS = false;
  bool modeloExportacao = false;
  // The inventory's cost kind (0 to 3) and the keys costs are kept by.
  int tipoCusto = 0;
  bool custoPorEmpresa = false, custoPorControle = false, custoPorLocal = false;
  // Stock controlled by location (UTILIZALOCAL): a medicine's batch is
  // looked up at the item's location, else at location 0.
  bool utilizaLocal = false;
  // The company row of record 0000.
  QString ufEmpresa, nfeEmpresa, vlrLiqItemNFeEmpresa, saldoLivQuinzIPI;
  // The company's profile (A, B or C): B reports the printers' coupons as
  // the month's summary per rate and product.
  QString perfilEFD = QStringLiteral("A");
};

// ---- rules of the consumer and printer documents ------------------------------------

// A code zero-filled on the left to `n` characters, its first `n` kept when longer.
QString PreencheEsquerda(const QString& texto, int n);
// A coupon item's value and ICMS base: its net value less its share of the
// header discount (the share is the header discount over discount plus note).
num::Decimal ValorItemCupom(num::Decimal vlrtot, num::Decimal vlrdesc, num::Decimal descontoNota,
                            num::Decimal vlrNota);
// The totalizer of a coupon item the printer has no rate for: exempt "I1",
// substituted "F1", not taxed "N1", services "IS1"/"NS1", else "***".
QString TotalizadorSemAliquota(bool servico, int codtrib, int codtribIss, num::Decimal aliquota,
                               num::Decimal aliquotaReduzida, num::Decimal aliquotaIss);
// The totalizer of a rate index: "01T1700".
QString TotalizadorDoIndice(int indice, const QString& tipo, num::Decimal aliquotaReduzida);
// An interstate CFOP on a coupon read as the internal one (5405 for the
// substitution codes 10, 30, 60 and 70, 5102 otherwise); other CFOPs unchanged.
int CFOPCupom(int cfop, int codtrib);
// C420's number and description of a rate totalizer ("01T1700": 1 and
// "Alíquota 17,00"); 0 and empty for the others.
int NumeroTotalizador(const QString& codigo, QString* descricao);
// The totalizers that do not add to the reduction's gross sales.
bool ForaDaVendaBruta(const QString& codigo);
// C490's ICMS base of an item by its tax code.
num::Decimal BaseC490(int codtrib, num::Decimal valor, num::Decimal base);

// The settings from TSIPAR and the company (EMPEFDVESTARIMO lists the
// companies whose items are built from the book groups).
ParametrosDocumentos CarregaParametrosDocumentos(TDmTSI& dm, db::Connection& c, int codemp);
// The complementary documents' items by the year the period ends in: 0 up
// to 2002, 1 in 2003, 2 from 2004 on.
int FaixaAno(const QDate& fim);
// The run's choices: the period's year range, the window's switches and
// its cost kind.
void AplicaOpcoes(ParametrosDocumentos& p, const OpcoesEFD& o);

class DocumentosEFD : public BlocosDocumentos {
 public:
  // `uf`: one state ("SP") or every state (blank or " TODAS").
  DocumentosEFD(TDmTSI& dm, db::Connection& c, EscritorEFD& w, int codemp, const QDate& inicio, const QDate& fim,
                const QString& uf, ParametrosDocumentos parametros);

  // The whole block with its opening and closing records and its 9900 rows.
  void GeraBlocoC();
  void GeraBlocoD();
  void GeraBloco(const QString& bloco) override;
  bool GeraBlocoApuracao() override;
  bool GeraBlocoAtivos() override;
  bool GeraBlocoInventario() override;
  bool GeraBlocoOutrasInformacoes() override;
  // The inventory date of the run and the setting of the items' account.
  void DefineInventario(const QDate& data, const QString& efdh010) {
    inventario_ = data;
    efdh010_ = efdh010;
  }
  // The assessment rows the window holds (without it, one of the run's own).
  void UsaApuracao(TdmLIV* liv) { liv_ = liv; }

  // The content steps.
  void GravaRegistroC100();
  void GravaRegistroD100();
  void GravaRegistroD500();
  void GravaRegistroD600();
  // Consumer sales notes of model 02: the working tables, the daily
  // summaries per series (C300 to C321) and the notes one by one (C350 to C390).
  void GravaRegistroC350_Aux();
  void GravaRegistroC300();
  void GravaRegistroC350();
  // The fiscal printers' reductions (C400 to C490) and the month's summary (C495).
  void GravaRegistroC400();
  void GravaRegistroC495();
  // Utility bills (C500, C590) and the consolidation that writes nothing (C600).
  void GravaRegistroC500();
  void GravaRegistroC600();

  // C197/D197 amounts by the class of their code, for the assessment.
  const std::array<num::Decimal, 8>& TotaisAjusteC197() const { return totaisAjuste_; }
  // The same for the documents whose book date lies between two days.
  std::array<num::Decimal, 8> TotaisAjusteEntre(const QDate& inicio, const QDate& fim) const;
  // Only this note (0: every note).
  void FiltraNota(qint64 nunota) { filtroNota_ = nunota; }

  // The item code: the given one, else the product's reference when the
  // company issues NF-e and the item says so, else the product code.
  QString CodigoItem(const QString& codigo, qint64 codprod, int produtoNfe, const QString& referencia) const;

 private:
  using Linha = QVariantMap;
  // The inventory and other-information writer of this run, with its cost
  // keys and the run's participant and model codes.
  std::unique_ptr<InventarioEFD> InventarioDaExecucao();
  void DefineTabelas();
  void DefineTabelasConsumidor();
  void DefineTabelasCupons();
  QString CodigoParticipante(const QString& origem, const QString& empparc, qint64 codparc);
  QString CodModGov(qint64 codmoddoc);
  num::Decimal ValorReducaoBase(qint64 nunota, qint64 sequencia, int codimp, int cst, bool calcula);
  void SomaPISCOFINS(qint64 nunota, bool positiva, num::Decimal& pis, num::Decimal& cofins);
  QList<Linha> Documentos(const QString& modelos, bool transporte);
  Linha Cabecalho(const Linha& doc);
  QList<Linha> Inutilizadas(const QString& modelos);

  // Block C, documents.
  void GravaInutilizadasC100();
  bool MesmoDocumento(const Linha& a, const Linha& b) const;
  num::Decimal DescontoDocumento(const Linha& d) const;
  void GravaRegistroC110(qint64 codobs, const QString& textoItem, qint64 nunota);
  void GravaRegistroC111(const Linha& obs);
  void GravaRegistroC112(const Linha& obs);
  void GravaRegistroC113();
  void GravaRegistroC115();
  void GravaRegistroC120();
  void GravaRegistroC140();
  void GravaRegistroC141(int& quantidade, num::Decimal& total);
  void GravaRegistroC160();
  void AcumulaC190(const QString& cst, int cfop, num::Decimal aliquota, num::Decimal vlOpr, num::Decimal base,
                   num::Decimal icms, num::Decimal baseST, num::Decimal st, num::Decimal redBase, num::Decimal ipi);
  void GravaRegistroC195(const QString& reg, const QString& origem, bool unico, qint64 nunota,
                         const QString& listaNotas, const QString& entsai);
  bool EhNFePropria() const;

  // Block C, items.
  struct TotaisItens {
    qint64 nunota = 0;
    QString fstembut, temkit, usoprod;
    bool aberto = false;
    num::Decimal vlrtot, basesubst, baseicms, vlricms, vlrcontabil;
  };
  void PreparaTotaisItens(qint64 nunota, const QString& codMod, const QString& serie, const QString& tipoImpKit);
  const TotaisItens& Totais();
  QString FiltroKit(const QString& alias) const;
  // The items of a book group: the tinted-paint filter where products have
  // AD_CODSUVINI, else the kit filter.
  QString FiltroItensGrupo() const;
  void GravaRegistroC170(int& contador);
  void GravaRegistroC170Agrupado(int& contador);
  int CFOPItem(const Linha& item, qint64 nunota, const QString& tipmov, const QString& entsai);
  struct PisCofins {
    QString cst;
    num::Decimal valor, base, aliqPerc, aliqValor;
    int csts = 0;
  };
  void PISCOFINSItem(qint64 nunota, qint64 sequencia, PisCofins& pis, PisCofins& cofins);
  // The PIS and COFINS rows of a note per item, read once per note.
  const QList<Linha>& ImpostosNota(qint64 nunota);
  void DefinePisCofins(TabelaRegistro& t, int linha, PisCofins pis, PisCofins cofins, qint64 sequencia);
  void ZeraICMSRegimeEspecial(TabelaRegistro& t, int linha);
  void RemoveSTEntrada(TabelaRegistro& t, int linha, int cfop);
  void GravaRegistroC172(const Linha& item, const TabelaRegistro& c170, int linha);
  bool GravaRegistroC173(const Linha& item, const TabelaRegistro& c170, int linha, const QString& indEmit);
  bool GravaRegistroC176(const Linha& item, const TabelaRegistro& c170, int linha, int cfop);
  void GravaRegistroC178(const Linha& item, const TabelaRegistro& c170, int linha);
  // The product's code of the export model (0 where the column is absent).
  qint64 CodigoExportacao(qint64 codprod);
  // The items of a C100: the regular builder, or the one from the book
  // groups for the companies of EMPEFDVESTARIMO. Chosen at the start.
  class ItensDocumento {
   public:
    virtual ~ItensDocumento() = default;
    virtual void Grava(DocumentosEFD& d, int& contador) const = 0;
    // Entry notes of one paper document make one C100.
    virtual bool UneEntradas() const = 0;
    // The guaranteed ST of the items adds to the C100 totals.
    virtual bool SomaSTGarantido() const = 0;
  };
  class ItensRegulares;
  class ItensAgrupados;
  class ItensLivroAgrupado;

  // Block C, consumer sales notes.
  struct ItemC370 {
    qint64 numItem = 0, codprod = 0;
    num::Decimal qtd, vlItem, vlDesc, aliq, base, icms, redBc, pis, cofins;
    QString unid, cst, codItem;
    int cfop = 0;
  };
  struct DocC350 {
    QString ser, subSer, dtDoc, cnpjCpf, codSit, entsai;
    qint64 numDoc = 0, nunota = 0;
    QDate dtdoc;
    num::Decimal vlMerc, vlDoc, vlDesc, vlPis, vlCofins;
    QVector<ItemC370> itens;
  };
  QString DocumentoParticipante(const QString& empparc, qint64 codigo);
  void MontaItensC370_Aux(const Linha& doc, DocC350& d);
  void IniciaC300(const DocC350& d);
  void FinalizaC300(const DocC350& chave);
  void GravaRegistroC310(const DocC350& chave);
  void AcumulaC320(const DocC350& d);
  void GravaRegistroC370(const DocC350& d);
  void ListaUnidade(const QString& codvol, const QString& reg, qint64 nunota);
  QVector<DocC350> auxC350_;
  std::optional<QList<Linha>> documentosC350_;

  // Block C, fiscal printers.
  struct LinhaCupom {
    Linha l;
    QString tipoNota, codTotPar;
    qint64 nunota = 0, sequencia = 0;
    int cfop = 0, codtrib = 0;
    num::Decimal aliqRed, vlrContabil, baseIcms, vlrIcms, pis, cofins;
  };
  QList<Linha> Reducoes();
  void CarregaCuponsReducao(const Linha& reducao, QStringList* codigos);
  void AbreTributacoesECF(qint64 codmaq);
  QString TotalizadorCupom(const Linha& reducao, const LinhaCupom& c);
  void GravaRegistroC405(const Linha& reducao, const QStringList& codigos);
  void GravaRegistroC410();
  void GravaTotalizadorC420(const Linha& reducao, const QString& codigo, num::Decimal& vlBrt);
  void GravaTotalizadoresECF(const Linha& reducao, num::Decimal& vlBrt);
  void GravaRegistroC460(const Linha& reducao);
  void FinalizaC460(num::Decimal pis, num::Decimal cofins);
  void GravaRegistroC490();
  void AcumulaC490(const LinhaCupom& c, const QString& cst, qint64 cfop);
  QString CstCupom(const LinhaCupom& c) const;
  std::optional<QList<Linha>> reducoes_;
  QList<LinhaCupom> cupons_;
  QList<Linha> tie_;
  qint64 tieMaq_ = -1;
  num::Decimal pisReducao_, cofinsReducao_;

  // Block C, utility bills.
  void GravaRegistroC590(const Linha& doc);
  void AcumulaC590(const QString& entsai, const QString& cst, qint64 cfop, num::Decimal aliquota, num::Decimal valor,
                   num::Decimal base, num::Decimal icms);
  std::optional<QList<Linha>> documentosC500_;

  // Block D.
  void GravaInutilizadasD100();
  void GeraRegistroD110();
  // The items of a transport or utility document (its book rows with their
  // items) with what both item records take of them: CFOP, values with the
  // header discount's share, ICMS situation and the book's ICMS.
  struct ItemServico {
    QVariantMap item;
    int cfop = 0;
    ValoresCalculados vc;
    QString cst;
    num::Decimal icms;
  };
  QList<ItemServico> ItensServico(const QString& registroPai, bool& pelaSequencia);
  void GeraRegistroD120();
  // An error line naming the document when its vehicle or a municipality is missing.
  void ListaFaltasTransporte(const TabelaRegistro& t, int linha, const QString& placa);
  void GeraRegistroD130();
  void GeraRegistroD160();
  void GeraRegistroD161();
  void GeraRegistroD510();
  void AcumulaRegistroD190(const QString& cst, int cfop, num::Decimal redBase, num::Decimal icms, num::Decimal base,
                           num::Decimal vlOpr, num::Decimal aliquota);
  void AcumulaRegistroD590(const QString& cst, int cfop, num::Decimal redBase, num::Decimal st, num::Decimal baseST,
                           num::Decimal icms, num::Decimal base, num::Decimal vlOpr, num::Decimal aliquota);
  void DadosVeiculo(qint64 codveiculo, QString& placa, QString& uf, qint64 ufVeiculo, qint64 ordemCarga);
  qint64 MunicipioParticipante(qint64 codparc, qint64 alternativo);
  Linha Parceiro(qint64 codparc);
  // The note's referenced CT-e in the extra column AD_REFCTE.
  bool TemReferenciaCTe(qint64 nunota);

  TDmTSI& dm_;
  db::Connection& c_;
  EscritorEFD& w_;
  int codemp_;
  QDate inicio_, fim_;
  QString uf_;
  ParametrosDocumentos p_;
  std::unique_ptr<ModeloExportacaoEFD> modelo_;
  std::unique_ptr<ItensDocumento> itens_;
  bool temRefCTE_ = false;
  bool temSuvinil_ = false;
  // Tinted paints in use (the module answers and products have
  // AD_CODSUVINI): their raw materials take the paint's values in the file.
  bool tintas_ = false;
  qint64 tintasNunota_ = 0;
  QHash<qint64, QVariantMap> ajusteTintas_;
  // The adjusted values of the note's tinted-paint raw materials (empty
  // without tinted paints), read once per note.
  const QHash<qint64, QVariantMap>& AjusteTintas(qint64 nunota);
  qint64 filtroNota_ = 0;

  // The document being built: its book row and header.
  Linha doc_;
  Linha cab_;
  bool temObsMarcada_ = false;
  bool grandeCarga_ = false;
  num::Decimal totalVlItem_, totalBCSTGarantido_, totalICMSSTGarantido_;
  int chaveC195_ = 0;
  std::array<num::Decimal, 8> totaisAjuste_{};
  QMap<QDate, std::array<num::Decimal, 8>> totaisAjustePorDia_;
  TdmLIV* liv_ = nullptr;
  QDate inventario_;
  QString efdh010_;
  TotaisItens totais_;
  struct UltimaEntrada {
    QDate ate;
    std::optional<Linha> entrada;
  };
  QHash<qint64, UltimaEntrada> c176_;
  QHash<qint64, QString> codModGov_;
  // The period's documents as the block's opening record found them.
  std::optional<QList<Linha>> documentosC_;
  qint64 impostosNunota_ = 0;
  QList<Linha> impostosNota_;
  // The notes of the C100 documents in their order while block C writes
  // them: a per-note query reads the rows of the next 900 of them at once.
  QList<qint64> notasAdiante_;
  QHash<qint64, qsizetype> posicaoAdiante_;
  struct LidosAdiante {
    QHash<qint64, QList<Linha>> porNota;
  };
  LidosAdiante impostosAdiante_, gruposAdiante_, itensAdiante_;
  // The rows of a per-note query (its text holds "%1" for the condition
  // on `coluna` and lists NUNOTA first in its SELECT, GROUP BY and ORDER
  // BY): from the group read ahead when the note is one of the documents,
  // else read alone; each row as the query of one note gives it (without
  // NUNOTA).
  QList<Linha> PorNota(LidosAdiante& lidos, qint64 nunota, const QString& sql, const QString& coluna);
  // The items of a book group of the note (C170 by groups), from its items
  // read ahead.
  QList<Linha> DoGrupo(qint64 nunota, const Linha& g, int cfopItem, bool negativa);
  QHash<qint64, QString> parceiroEmpresa_;
};

}  // namespace efd
