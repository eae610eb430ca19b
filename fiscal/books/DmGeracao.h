#pragma once
// The fiscal-book generator of a company (TGFLIV): the row of the books
// with its header columns, its saving rules, the rows it skips or
// discards and its follow-up (TARE and REA rows); and the book values of
// a note's item groups (apportionment of the header's totals, the split
// of each group's value into taxed, exempt and other amounts, the closing
// adjustment that makes a note's rows add up to the note).
//
// The generation that drives it note by note sets the current note
// (DefineNota), the company's options and the generation context, then
// calls the row and group operations. No widget here.
//
// Sources: DmGeracao.cpp (creation, settings, reference tables, the note),
// registroLivro.cpp (the row and its rules), gruposNota.cpp (item groups,
// factors, closing), tareROI.cpp (TdmTareROI).
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;

namespace livros {

class TdmTareROI;

using num::Decimal;

// One note as the note query of a generation gives it (header, operation
// type, partner, company and the book direction ENTSAI of this pass).
struct TNotaLivro {
  qint64 NUNOTA = 0;
  int CODEMP = 0;
  int CODEMPNEGOC = 0;
  qint64 NUMNOTA = 0;
  QString SERIENOTA;
  bool SerieNula = false;
  TDateTime DTNEG = 0, DTFATUR = 0, DTENTSAI = 0, DTMOV = 0;  // 0: not set
  qint64 CODPARC = 0;
  int UFPAR = 0, UFEMP = 0, UFEMPNEG = 0;  // state codes (TSIUFS.CODUF)
  int CODCFO_SAIDA = 0, CODCFO_SAIDA_FORA = 0, CODCFO_ENTRADA = 0, CODCFO_ENTRADA_FORA = 0;
  QString TIPICMS, TIPIPI, VALTOTNOTAGERLIV, ATUALLIVFIS, DESCROPER, CALCDIFICMS, COMPLEMENTO, SOMASUBST,
      TIPOIMPKIT, TOPTEMISS;
  Decimal BASEICMS, VLRICMS, BASEIPI, VLRIPI, ALIQIPI, VLRNOTA;
  QString TIPMOV;
  Decimal VLRDESCTOT;
  QString TIPFRETE;
  Decimal BASEICMSFRETE, ICMSFRETE, VLRSEG, VLRISS, VLRINSS, VLRFRETE, VLRDESTAQUE, VLRJURO, VLRDESCSERV, VLRSUBST,
      BASESUBSTIT, BASESUBSTSEMRED, VLRIRF, VLROUTROSIMP;
  QString ISSRETIDO, INSSRETIDO;
  int CODTIPOPER = 0;
  int CODOBSPADRAO = 0;
  qint64 CODPARCDEST = 0, CODPARCREMETENTE = 0;
  QString CHAVENFE;
  QString CLASSIFICMS, IPIINCICMS;  // the partner's
  int CODMODDOC = 0;
  QString CALCISS;  // TGFEMP.CALCISS of the note's company
  QString ENTSAI;   // "E" or "S": the book of this pass

  // The columns of a row of the note query.
  static TNotaLivro De(const QVariantMap& linha);
};

// One group of a note's items with one fiscal treatment (or one item when
// the company keeps one row per item).
struct TGrupoItens {
  Decimal BASEICMS, ALIQICMS, VLRICMS, BASESUBSTIT, BASESUBSTSEMRED, VLRSUBST, BASEIPI, ALIQIPI, VLRIPI, VLRNOTA;
  QString TIPSUBST, TEMICMS, USOPROD;
  int CODTRIB = 0, CODCFO = 0, GRUPOICMS = 0, CODOBSPADRAO = 0;
  int SEQUENCIA = 0;  // one row per item only
  int CODPROD = 0, CODGRUPOPROD = 0;  // one row per item only
  QString PROTEMISS, CODANTECIPST;
  static TGrupoItens De(const QVariantMap& linha);
};

// One row of the books: the columns the generator writes.
struct TRegistroLivro {
  QString ORIGEM;
  qint64 NUNOTA = 0;
  int SEQUENCIA = 1;
  int CODEMP = 0;
  qint64 NUMNOTA = 0;
  QString SERIENOTA;
  bool SerieNula = true;
  TDateTime DTFILT = 0, DTDOC = 0, DHMOV = 0;
  QString EMPPARC = QStringLiteral("P");
  qint64 CODPARC = 0;
  int CODCFO = 0;
  int NUMLANC = 0;
  QString ESPDOC = QStringLiteral("NF");
  int CODTRIB = 0;
  QString TIPICMS = QStringLiteral("1");
  Decimal BASEICMS, ALIQICMS, VLRICMS, ISENTASICMS, OUTRASICMS, DIFICMS, BASERETENCAOSEMRED, BASERETENCAO,
      ICMSRETENCAO;
  QString TIPIPI = QStringLiteral("1");
  Decimal BASEIPI, ALIQIPI, VLRIPI, ISENTASIPI, OUTRASIPI, VLRCTB, VLRTARE, VLRCTBTARE, BASEICMSTARE, VLRICMSTARE;
  QString DIGITADO = QStringLiteral("N");
  QString ENTSAI;
  QString UFORIGEM, UFDESTINO;
  QString OBSERVACAO;
  int CODEMPORIG = 0;
  int CODMODDOC = 0;
  QString CODANTECIPST;
  QString CHAVENFE, CHAVECTE, CHAVECTEREF;
};

// The options of the company being generated (TGFEMP columns the window
// passes to a generation).
struct TOpcoesEmpresa {
  bool COMPIPI = false, COMPIPISEPICM = false, TIRASERVLRCONTAB = false, GRAVAROBSNOTA = false,
       GRAVAROBSPADRAO = false, GERNOTAENT = false, GRAVARSERIENOTA = false, TRATARTRIBUT = false,
       TRATARDIFPARC = false, FRETESEPCONSTRANSP = false, FRETESEPSEMPRE = false, CONSOUTROSIMP = false,
       GERARPRODLIVENT = false, GERARPRODORIGKIT = false, TRATARTRIBUTDEFEMP = false;
  // The options as stored for a company.
  static TOpcoesEmpresa DaEmpresa(TDmTSI& dm, int codEmp);
};

// The fiscal settings of a company that the saving rules and the ICMS
// split read (TGFEMP).
struct TConfigFiscalEmpresa {
  int CODEMP = -1;
  QString RECMINTARE, CODTRIB20RED, CODTRIB30, CODTRIB40ISENT, CODTRIB41NAOTRIB, CODTRIB50SUSP, CODTRIB51DIF,
      CODTRIB60STANT, CODTRIB70REDST, CODTRIB90OUT, IPINAOINCID, STINCLUSA, IPIINCICMS, LIVRO1PARA1TGFITE,
      TEMREAICMS, GERARLIVROS;
};

// The apportionment factors of a note (also handed to the TARE follow-up).
struct TFatoresRateio {
  Decimal Mercadorias, Servicos, BaseICMS, ValorICMS, BaseST, ValorST, BaseSTSemReducao, BaseIPI, ValorIPI;
};

// The columns of a note's row in the note query: the header, its operation
// type, partner and company, and the book direction ENTSAI given as an
// expression. No WHERE: the callers add their conditions.
QString SqlNotaLivro(const QString& entSai);

// The arguments of a generation of notes.
struct TArgsNotas {
  bool Entradas = true, Saidas = true, Transferencias = true;
  int Empresa = 0, EmpresaDestino = 0;
  TDateTime Inicio = 0, Fim = 0;
  qint64 NuNota = 0;
  int TOPCupom = 0;  // the operation type of notes that stand for coupons
};
// The arguments of the other generations (cancelled documents, financial
// movements, Z reductions).
struct TArgsGeracao {
  bool Entradas = true, Saidas = true;
  int Empresa = 0, EmpresaDestino = 0;
  TDateTime Inicio = 0, Fim = 0;
};

// A number in the fixed Brazilian form of the books' observations ("1.234,56"
// with thousands marks, "1234,56" without), whatever the workstation's
// settings.
QString TextoBR(Decimal valor, bool milhar = true);

class TDmGeracao {
 public:
  explicit TDmGeracao(TDmTSI& dm);
  ~TDmGeracao();
  TDmGeracao(const TDmGeracao&) = delete;
  TDmGeracao& operator=(const TDmGeracao&) = delete;

  // ---- parameters read at creation ------------------------------------------------
  bool HAUNI = false, VORDALINE = false, GERTRANSFPAR = false, IN673CREDPRES = false, INCLUIRMPGERLIV = false,
       REAICMS = false;
  Decimal RECMINTARE;
  int GRUPODECR5510 = 0, IMPITENSNFE = 0;
  int CafeEmpresa = 0;             // CAFEEMPTOPS (integer)
  QList<int> CafeTOPs;             // CAFEEMPTOPS (text)
  QList<int> TOPsTrataLivEnt;      // TOPTRATAPLIVENT
  QString RotuloDifICMS;           // DIFICMS
  bool LIVDIAADIA = false, LIVSOSERV = false, LIVFRETERENEG = false;
  QStringList UFsCancelamentoEspontaneo;  // UFORIGCANM168
  bool STEMBUT = false;
  int CODOBSGARANTIDO = 0, CODIMPGARANTIDO = 0;
  // The point of sale's certification flag: homologation NF-e count as
  // production ones.
  bool CertificacaoPAF = false;

  // ---- generations ------------------------------------------------------------------
  // Each rewrites its kind of rows of a company (0: every company that
  // keeps books) and period in one transaction of its own, under the lock
  // of the companies' TGFEMP rows, and adds its result lines to Mensagens.
  void GeraNotas(const TArgsNotas& a, const TOpcoesEmpresa& opcoes);
  void GeraCanceladas(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes);
  void GeraFinanceiro(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes);
  void GeraReducaoZ(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes);
  void GeraObservacaoDevolucao(int empresa, TDateTime inicio, TDateTime fim, qint64 nuNota);
  QStringList Mensagens;
  // Called before each document; a throw stops the run (nothing of it is
  // kept).
  std::function<void(int feitos)> Progresso;
  // Called before a generation takes its companies' lock (tests of two
  // users hold both runs there).
  std::function<void()> AntesDaTrava;
  int PassosExecutados = 0;  // note query passes run (per day with LIVDIAADIA)
  static int ModeloPorCFOP(int cfop);
  static QString TempoDecorrido(qint64 ms);
  bool RegimeGarantido() const { return CODOBSGARANTIDO > 0 && CODIMPGARANTIDO > 0; }

  // ---- generation context ----------------------------------------------------------
  int EmpresaDestino = 0;
  int EmpresaOrigem = 0;
  int EmpresaArgumento = 0;  // the company a generation was asked for
  bool CalculaDifICMS = false;
  Decimal BaseICMSGrupo, ValorICMSGrupo;
  bool LivroPorItem = false;
  bool CompensaIPI = false, GravaObsNota = false, GravaObsPadrao = false, GravaSerieNota = false;
  bool TemDifICMS = false;
  int QtdeDiferencas = 0;
  TOpcoesEmpresa Opcoes;
  // The options of a generation: the context's four flags follow them.
  void DefineOpcoes(const TOpcoesEmpresa& opcoes);

  // ---- the current note ------------------------------------------------------------
  TNotaLivro Nota;
  // Makes the note current: its state, its partner's and company's state
  // letters (CarregaUFs) and the per-note values start afresh.
  void DefineNota(const TNotaLivro& nota);
  // The note as the note query gives it, for the book direction given.
  TNotaLivro CarregaNota(qint64 nuNota, const QString& entSai);
  // The note's observation in upper case (TGFCAB.OBSERVACAO).
  QString ObservacaoNota();
  // The company whose fiscal settings govern the current note.
  int EmpresaParametros() const;

  // ---- reference data ---------------------------------------------------------------
  // Sets the company's and the partner's state letters and the company's
  // country ("EX" for a partner's state in another country).
  void CarregaUFs(int ufEmpresa, int ufParceiro);
  QString UFEmpresa, UFParceiro;
  int PaisEmpresa = 0;
  // The letters of a state ("EX" when its country is not the company's).
  QString UFDe(int codUf) const;
  // The fiscal settings of a company, read again only when it changes.
  const TConfigFiscalEmpresa& AbreEmpresa(int codEmp);
  const TConfigFiscalEmpresa& Empresa() const { return empresa_; }
  // Whether the CFOP exists in TGFCFO, and its columns.
  bool ExisteCFOP(int codCfo) const { return cfops_.contains(codCfo); }
  QString CFOPCalcDifICMS(int codCfo) const;
  QString CFOPTipICMS(int codCfo) const;
  // The internal ICMS rate of a state (TGFICM), with its decimals.
  Decimal AliquotaInterna(int codUf);
  bool CFOPNaIN572();
  bool EhEntradaTransferencia() const;

  // ---- the row ----------------------------------------------------------------------
  TRegistroLivro Reg;        // the row being written
  QString OrigemAtual = QStringLiteral("E");
  bool CFOPDaTOPPedido = false;    // the next header fill takes the TOP's CFOP
  bool CFOPItemSuprimido = false;  // the next header fill leaves the CFOP at 0
  TGrupoItens Grupo;               // the item group being written

  // Opens the row of the current note for the sequence and origin: true
  // with a new row filled from the note; false when the row exists.
  bool AbreRegistroLivro();
  // Resets the row to a new one and fills its header columns from the
  // current note and item group.
  void PreencheInsercao();
  // The saving rules, applied to the row about to be written.
  void PreparaInsercao();
  // Writes a group row: false (nothing written) when it is empty or a
  // listed transfer exit.
  bool InsereRegistroLivro();
  // Saves the opened header row, or discards it (false) when it has no
  // number or no value.
  bool GravaOuDescarta();
  // Writes the row (saving rules, insert or update, follow-up).
  void GravaRegistro(bool novo);
  void AcrescentaDescricaoTOP();
  void GravaObsDifICMS(const QString& origem, qint64 nuNota);
  // Reads an existing row into Reg (false when there is none).
  bool LeRegistro(qint64 nuNota, int sequencia, const QString& origem);

  // ---- item groups of a note ---------------------------------------------------------
  int Sequencia = 1;
  Decimal ValorNota;  // the note value of the generation
  TFatoresRateio Fatores;
  bool STDeduzida = false;
  Decimal TotalCtb, TotalBase, TotalICMS, TotalBaseIPI, TotalIPI;  // written so far
  bool NotaGravada = false;
  // The item query of the note's groups (the text), and the groups it gives.
  QString SqlItens(bool todosUsos) const;
  QList<TGrupoItens> AbreItens(bool todosUsos);
  QList<TGrupoItens> Grupos;
  // Sets the switches of the item query and opens the note's groups.
  void AbreGrupos();
  // The freight is booked apart (its own row): the factors leave it out.
  bool FreteSeparado = false;
  // The switches of the item query set from the operation type and the
  // parameters (kits, services, transfer entries); raises for a coupon TOP
  // that prints kit and components.
  void PreparaItens();
  bool ModoComponentes = false, NotaTemComponentes = false, ProdutoPaiLivro = false, ValorPelosItens = false;
  QString UsoExcluido = QStringLiteral("*");
  void CalculaFatoresRateio(bool servicosFora, bool outrosImpostos);
  bool TemItemSTComTabela();
  // Whether a note has kit component items (USOPROD "D").
  bool TemComponentes(qint64 nuNota);
  void ValidaTratamentoCodTrib(int codEmp, bool exige);
  void SomaIsentasOutras(const QString& config, Decimal valor);
  void GravaIsentasOutras(const QString& config, Decimal valor);
  Decimal ValorINSSRetido() const;
  // Writes the rows of the note's groups and closes its totals; the
  // running totals start at the given values (the freight booked apart).
  void GeraGruposNota(Decimal ctbInicial = {}, Decimal baseInicial = {}, Decimal icmsInicial = {});
  // The freight: whether it is booked apart from the goods (the note's
  // groups opened), its own row at the current sequence, and the standard
  // ICMS rate of a computed freight rate.
  bool SeparaFrete();
  void GravaFrete();
  static Decimal AliquotaPadrao(Decimal aliquota);
  // The note value of a generation (VLRNOTA with other taxes, IRF, INSS,
  // ISS withheld).
  Decimal CalculaValorNota() const;

  // ---- TARE and REA ------------------------------------------------------------------
  TdmTareROI& TareROI();

  // The row writer's insert and update hooks (tests count statements).
  TDmTSI& Dm() { return dm_; }

 private:
  void NovoRegistroDaNota();
  void PreencheCabecalho(bool viva);
  void IniciaGeracao(const TArgsGeracao& a, const TOpcoesEmpresa& opcoes);
  static QString MensagemCFOPInexistente(qint64 nuNota, qint64 numNota, const QString& entSai, int cfop);
  int SequenciaLivro() const;
  int UFDoParceiro(qint64 codParc);
  QString UFDoDestino(int ufDestino, int ufParceiroNota) const;
  bool UsuarioTemAcessoK();
  QString ObservacaoPadrao(int codObs);
  int CidadeEmpresa();
  // Writes the row; false when an insert met a row of the same key (left
  // as it is).
  bool Grava(bool novo);
  void ApagaGerados(const QString& origens, const TArgsGeracao& a, const QString& extra = QString());
  int codUFEmpresa_ = 0;
  void FollowUp();
  void ValidaCFOP() const;
  // The rows a note's closing may adjust: the last goods rows with the
  // largest base, other and exempt amounts, and the last service row.
  struct TCandidatos {
    std::optional<int> maiorBase, maiorOutras, maiorIsentas, servico;
    Decimal valorBase, valorOutras, valorIsentas;
    bool houveServico = false;
  };
  QString FiltroItens(bool todosUsos) const;
  void DivideICMS(const TGrupoItens& g, Decimal base, Decimal icms, Decimal ipi, Decimal stParte);
  void FechaNota(const TCandidatos& c);
  enum class TResultadoNota { Nenhum, Nota, Transferencia, Complemento };
  TResultadoNota GeraNota(const TNotaLivro& nota, const TArgsNotas& a);
  void GravaNotaInteira(bool compensaIPI);
  QList<std::pair<TDateTime, TDateTime>> Passos(TDateTime inicio, TDateTime fim, qint64 nuNota) const;
  QString CondicaoNFe(bool verificacao) const;
  QString SqlNotas(const TArgsNotas& a, bool verificacao) const;
  QList<TNotaLivro> AbreNotas(const TArgsNotas& a, TDateTime inicio, TDateTime fim, bool verificacao);
  void TravaEmpresas(int empresa);
  bool temTransferencia_ = false, semOutrosImpostos_ = false;
  // Opens a row written for the note (its group made current); raises
  // when there is none.
  TRegistroLivro& LinhaDaNota(const std::optional<int>& sequencia);
  void AplicaDiferencaValor(Decimal diferenca, Decimal ctbAnterior);

  TDmTSI& dm_;
  struct TCfop {
    QString CALCDIFICMS, TIPICMS;
  };
  QHash<int, TCfop> cfops_;
  struct TUf {
    QString UF;
    int CODPAIS = 0;
  };
  QHash<int, TUf> ufs_;
  TConfigFiscalEmpresa empresa_;
  int empresaIN572_ = -1;
  QSet<int> in572_;
  QHash<int, Decimal> aliquotasInternas_;
  std::optional<QString> observacaoNota_;
  std::optional<bool> temItemSTComTabela_;
  // What the notes of the current pass hold, read for the whole pass (one
  // statement per 900 notes) in place of a count per note: the notes with
  // kit component items, those with an item under substitution whose
  // product has a price table, and the document numbers that have a
  // cancelled book row. A note outside a set has none; one inside asks its
  // own exact question where the set is wider than it. Held only while the
  // pass runs, inside its transaction.
  struct TMarcasPasso {
    QSet<qint64> comComponentes, comSTTabela, numerosCancelados;
  };
  std::optional<TMarcasPasso> marcasPasso_;
  void LeMarcasPasso(const QList<TNotaLivro>& notas);
  bool inserindo_ = false;
  QHash<qint64, int> ufParceiros_;
  std::optional<bool> acessoK_;
  QHash<int, QString> observacoesPadrao_;
  std::pair<int, int> cidadeEmpresa_{-1, 0};
  // The rows written for the current note (by sequence), for the closing.
  struct TLinhaNota {
    TRegistroLivro registro;
    TGrupoItens grupo;
  };
  std::map<int, TLinhaNota> linhasNota_;
};

}  // namespace livros

using livros::TDmGeracao;
