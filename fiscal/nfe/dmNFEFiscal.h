#pragma once
// The shared NF-e module of a company set up for electronic invoices: the
// NF-e settings, the loaded note, company and operation type, the layout
// versions, the XML text routines, the link to the NF-e transmission
// server, the access key and random code, the numbering of a note in an
// NF-e series, the checks of a note before it is sent and the occurrence
// log of the refusals (TGFACT).
//
// It is the module's face: the other modules call it, and it holds the parts
// that keep their own state, the writer of the document (xml/escritorXML.h),
// the DANFE (danfe/danfeNFe.h), the batches with their returns (loteNFe.h)
// and the server with the authority's single services (servidorNFe.h).
//
// Sources: dmNFEFiscal.cpp (creation, settings, loading, versions),
// textoXML.cpp (text routines),
// numeracaoNFe.cpp (series, numbering, key, vehicle, observations),
// ocorrenciasNFe.cpp (checks and occurrences), chaveAcesso.cpp (the key's
// layout) and the actions after approval (aposAprovacao.cpp).
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/servicos/IDmNFE.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/ligacaoServidor.h"
#include "fiscal/nfe/xml/documentoNFe.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TDanfeNFe;
class TEscritorXMLNFe;
class TLotesNFe;
class TServidorNFe;
class TClienteWeb;
class TVizinhosNFe;
struct TMensagemEmail;
namespace db {
class Query;
class MemoryTable;
}  // namespace db
namespace rel {
class Relatorio;
class Saida;
}  // namespace rel

// The NF-e settings of the general parameters, read once when the module
// is made, with their bounds applied.
struct TConfigNFe {
  QString Servidores = QStringLiteral("localhost");  // IPSERVNFE
  int TempoLimiteMs = 600000;                        // TOUTSEGSERVNFE, at least 600 s
  int TamanhoAssinatura = 3000;                      // TAMASSINATNFE
  int ValidaXML = 0;                                 // VALIDAXMLNFE 0..2
  int OrdemItens = 0;                                // ORDITENS 0..9
  int DigitosGrupoOrdem = 0;                         // QTDDIGORDGRUPRO
  int FonteItensDanfe = 5;                           // DANFEFONTIA 5..12
  int LarguraDescricaoDanfe = 0;                     // DANFETAMDESCR
  int NomeEmitenteDanfe = 0;                         // RAZEMITENTDANFE 0..2
  int NomeDestinatario = 0;                          // RAZDESTINADANFE 0..2
  bool HoraSaidaDanfe = false;                       // IMPHRSAIDADANFE
  bool ObservacaoPadrao = false, ObservacaoNota = false;       // ENVOBSPADNFE, ENVOBSNFE
  bool ComplementoFisco = false, DetalhaDuplicatas = false;    // CPLADFISCONFE, ESCDETDUPLNFE
  QString SeparadorInformacoes = QStringLiteral(" | ");        // SEPINFORMDANFE
  // The item complement: the package unit (empty: no package count), the
  // mask of its numbers, the item and product columns added after a plain
  // list, and the batch attributes (UTILIZACONTROLE and LOTEINFO).
  QString UnidadePacote;                             // UNIPACITEDANFE
  QString MascaraComplemento = QStringLiteral("#,##0.0000");  // MASCCOMPITEM
  QStringList ColunasItemComplemento, ColunasProdutoComplemento;  // CPLITENSDANFE, CPLPRODDANFE
  bool LoteInfo = false;
  QStringList SeriesSCAN;                            // SERIENFESCAN lines series=alternative
  // Lists of codes read from NATTITNAONOT and TOPNFEINTEGR: set when the
  // text is a comma-separated list of integers; otherwise the refusal.
  std::optional<QList<qint64>> NaturezasForaNota, TOPsIntegracao;
  QString ErroNaturezas, ErroTOPsIntegracao;
  // The document's settings.
  qint64 CodPaisBrasil = 0;                          // CODPAISBRASIL
  bool EnderecoEntregaXML = true;                    // ENDENTREGAXML unless "N"
  bool UnidadePadrao = false;                        // USARUNIDPADNFE
  bool OutroSemICMS = false;                         // VOUTITEMSEMICMS
  bool DivideTotalQuantidade = false;                // DIVTOTQTDNFE
  bool ProdutoSemPIS = false;                        // VLRPRODSEMPIS
  bool AceitaUnitarioZero = true;                    // ACEITARUNITZERO unless "N"
  qint64 CodProdArmCli = 0, CodProdBloCli = 0;       // CODPRODARMCLI, CODPRODBLOCLI
  qint64 CodTabPMC = 0;                              // CODTABPMC
};

class TdmNFEFiscal : public TdmNFE {
  Q_OBJECT
 public:
  explicit TdmNFEFiscal(QObject* dono = nullptr);
  ~TdmNFEFiscal() override;

  TConfigNFe Config;
  // The settings as the parameter texts give them (also used at creation).
  static TConfigNFe LeConfiguracao(TDmTSI& dm);
  // The integer list of a parameter text ("1, 2,3"); empty text gives an
  // empty list; any other text raises naming the key.
  static QList<qint64> ListaInteiros(const QString& chave, const QString& texto);
  // The natures and operation types of those parameters (raise when their
  // text is no list of integers).
  QList<qint64> NaturezasTitulosForaNota() const;
  QList<qint64> TOPsIntegracaoNFe() const;
  // The program's version, sent as verProc.
  static QString VersaoPrograma();

  // ---- loading ----------------------------------------------------------------------------
  db::Query* queTGFCAB = nullptr;
  db::Query* queTGFTOP = nullptr;
  db::Query* queTSIEmp = nullptr;
  db::Query* queTGFITE = nullptr;
  bool UsaNFe(qint64 nuNota) override;
  QString MotivoSemNFe(qint64 nuNota) override;
  bool CarregaNota(qint64 nuNota);
  // The note and its operation type's version; false when there is none.
  bool AbreNota(qint64 nuNota);
  bool UsaNFeCancelada(qint64 nuNota);
  void AbreEmpresa(int codEmp);
  // The company AbreEmpresa opened last (-1: none).
  int CodEmpAberta() const { return codEmpAberta_; }
  void AbreTOP(int codTipOper, TDateTime dhTipOper);
  // The emitter's CNPJ must fit a request (14 characters, not zeros, right
  // check digits).
  void ValidaCNPJEmitente();

  // ---- layout versions -------------------------------------------------------------------
  // The list of name=version of a company version; consSit201: consSitNFe
  // gets "2.01" (layout 2.00 only).
  static QStringList ListaVersoes(int versaoNFe, bool consSit201);
  // Whether consSitNFe is "2.01" for a note date and the company's NFE.
  static bool ConsSitNFe201(const QDate& dtNeg, const QString& nfeEmpresa);
  QStringList Versoes;  // rebuilt when a company is opened
  QString VersaoLeiaute(const QString& nome) const;
  int VersaoNFe() const { return versaoNFe_; }
  bool Leiaute2() const { return versaoNFe_ > 400; }
  QString TextoEntradaSaida1, TextoEntradaSaida2;
  int MaximoNotasLote = 50;

  // ---- text routines (textoXML.cpp) -------------------------------------------------------
  static QString EscapaXML(const QString& texto);
  static QString LimpaTextoCodigo(qint64 codigo, const QString& texto);
  static QString TagTextoOpcional(const QString& formato, const QString& texto);
  static QString TagValorOpcional(const QString& formato, const QString& mascara, double valor);
  static QString TagInteiroOpcional(const QString& formato, qint64 valor);
  static QString SoDigitos(const QString& texto);
  static QString FormataIE(const QString& inscricao, const QString& tipo);
  // Fills LinhasQuebradas at LarguraDescricao + LarguraExtra.
  void QuebraLinhas(const QStringList& linhas);
  // The lines cut at the width: at the last blank within it when the cut
  // would split a word, else at the width.
  static QStringList QuebraTexto(const QStringList& linhas, int largura);
  int LarguraDescricao = 0, LarguraExtra = 0;
  QStringList LinhasQuebradas;
  static QString IndicadorPagamento(int subTipoVenda);
  static QString FinalidadeNFe(const QString& nfeTop);
  // The authority's receipt time (year-month-dayThh:mm:ss); invalid when
  // the text does not convert. Its text as dd/mm/yyyy hh:mm:ss.
  static QDateTime DataHoraRecebimento(const QString& texto);
  static QString TextoDataHora(const QDateTime& dh);

  // ---- key, random code, series and numbering (numeracaoNFe.cpp) ------------------------
  int LimiteNumeroAleatorio() const override { return limiteAleatorio_; }
  int NumeroAleatorioAte(int limite) const;
  QString GeraChaveNFe(qint64 nuNota, qint64 cNF);
  QString GeraChaveValidacao(qint64& numero, qint64& cNF);
  int ValidaSerieNFe(const QString& serie, const QString& prefixo) const;
  QString SerieAlternativaSCAN(const QString& serie) const;
  bool NumeraNotaNFe(qint64 nuNota, int tipoEmissao);
  void DadosVeiculo(QString& uf, QString& placa, QString& antt);
  bool ExisteObservacao(qint64 codObs);
  // Runs after the note was read under its lock and before its number is
  // asked (tests hold two sessions there).
  std::function<void()> AntesDeNumerar;

  // ---- checks and occurrences (ocorrenciasNFe.cpp) ---------------------------------------
  db::MemoryTable* memTGFACT = nullptr;
  void AdicionaOcorrencia(qint64 nuNota, const QString& texto);
  bool ValidaTGFDIN(qint64 nuNota);
  bool ValidaDevolucao(qint64 nuNota, const QString& tipMov);
  bool ValidarSilencioso(qint64 nuNota, bool dialogoAvisos);
  // The rules of regrasNotaNFe.h on the note (the loaded one, else loaded
  // here): their refusals in one occurrence of the note; false when any
  // rule refused. (regrasNotaNFe.cpp)
  bool ValidaRegrasNFe(qint64 nuNota);
  // memo: the lines the caller's memo shows (null: nothing is shown).
  void GravaOcorrencias(QStringList* memo, bool erroValidacao);
  // The parameters of the TGFACT insert, set by the caller before
  // InsereOcorrencia.
  struct TOcorrencia {
    qint64 nuNota = 0;
    int sequencia = 0;
    TDateTime dhOcor = 0;
    int hrAct = 0;
    int codUsu = 0;
    QString ocorrencias;
  } ParametrosOcorrencia;
  void InsereOcorrencia();
  // The server's clock (tests put their own).
  std::function<TDateTime()> Relogio;

  // ---- the document (xml/escritorXML.h) ---------------------------------------------------
  // The writer of the loaded note's document and the state it keeps.
  TEscritorXMLNFe& XML();
  const TEscritorXMLNFe& XML() const;
  void GeraXMLNFe(bool validaChave, const QString& chave, QString& resultado, int tpEmis = 0,
                  qint64 numAleatorio = 0, qint64 numNota = 0);
  // What the document asks of the contingency records and of the template
  // printing (tests and the program's modules put their own).
  // The contingency opening of the note for the emission type, and the
  // company's open contingency of a type and kind; none until the
  // contingency records exist.
  virtual nfexml::TContingenciaNFe ContingenciaDaNota(qint64 nuNota, int tpEmis);
  virtual nfexml::TContingenciaNFe ContingenciaAberta(int codEmp, int tpEmis, const QString& tipo);
  // The text of the operation type's print model (CODMODDAD) for the note:
  // the model printed into a file of the work folder, its non-empty lines
  // trimmed and joined by blanks; empty without a model.
  virtual QString TextoModeloDocumento();
  // Prints a template (path) for a note into a file with a printer type;
  // set by the template printing (none: no print-model text).
  static std::function<void(const QString& modelo, const QString& arquivo, qint64 nuNota, int tipoImpressora)>
      ImprimeModelo;
  // The laboratory result of a characteristic of a batch (its value and the
  // sample's identification), through the template printing's laboratory
  // reports (empty while none is set).
  struct TResultadoLaboratorio {
    QString Resultado, IdAmostra;
  };
  virtual TResultadoLaboratorio ResultadoAnaliseLote(qint64 codProd, int caracteristica, const QString& controle);
  // The textile composition and the care symbols of a product, through the
  // template printing (empty while none is set).
  virtual QString TextoComposicao(qint64 codProd);
  virtual QString ReferenciasGrupo(qint64 codProd);
  // Set by the template printing at program start.
  static std::function<TResultadoLaboratorio(qint64 codProd, int caracteristica, const QString& controle)> LaboratorioLote;
  static std::function<QString(qint64 codProd)> ComposicaoTextil, SimbologiaTextil;

  // ---- XML stored, its files and e-mails (xmlArmazenado.cpp) -------------------------------
  // The XML columns of TGFNFE; any other column named by a caller is refused.
  static const QStringList& ColunasXML();
  static void ValidaColunaXML(const QString& coluna);
  // Stores a text in a column of the note's row (inserted with the key when
  // missing); false for an empty text. Inside a caller's transaction it is a
  // savepoint, alone a short transaction of its own. When another session
  // inserted the note's row meanwhile, its document stays: an empty column
  // takes this text, the same text passes, a different one is refused.
  bool GravaXML(qint64 nuNota, const QString& chave, const QString& xml, const QString& coluna);
  // Runs after GravaXML found no row and before it inserts one (tests hold
  // two sessions there).
  std::function<void()> AntesDeInserirXML;
  // As GravaXML; a protocol column also builds the processed document from
  // the document as sent (versao: the version attribute text).
  bool GravaXMLProcessado(qint64 nuNota, const QString& chave, const QString& xml, const QString& coluna,
                          const QString& versao);
  // The folder of the note files (empty: the work folder).
  QString PastaArquivosXML;
  QString PastaTrabalho();
  // The file of a processed column of a row holding CHAVENFE, TIPANEXONFE and
  // the column: "<key>-nfe.xml", "-can.xml" or "-cce.xml", zipped into
  // ".Zip" when TIPANEXONFE is "Z"; empty when nothing was written.
  QString ArquivoXMLNota(const QVariantMap& linha, const QString& coluna);
  static QString FormataCNPJCPF(const QString& numero);
  QStringList ListaEmails;
  void AdicionaEmails(const QString& enderecos, bool substitui);
  // The logo of the e-mail body: this file when set, else the program's
  // own; and the maker's line under the message.
  QString LogoEmail;
  QString RodapeEmail = QStringLiteral("Datavarro");
  QString ArquivoLogoEmail();
  void MontaCorpoEmailNFe(const QStringList& linhas, const QStringList& anexos, TMensagemEmail& mensagem);
  // VURZA: the NF-e e-mails never go through the desktop mail program.
  bool Vurza = false;
  void EnviaEmailXML(qint64 nuNota, int naoUsado = 0);
  void EnviaEmailCancelamento(qint64 nuNota);

  // ---- batches and their returns (loteNFe.h) ------------------------------------------------
  // The batches sent and the returns fetched, with their hooks and the
  // summaries of the last run; the calls of the other modules forward there.
  TLotesNFe& Lotes();
  void EnviaLoteNFe(const QList<qint64>& notas) override;
  void EnviaLoteNFe(qint64 nuLote, const QList<qint64>& notas) override;
  void EnviaNotasEmLote(const QStringList& notas, bool danfeSeguranca, bool confirmar) override;
  QString GeraXMLNotaArquivo(qint64 nuNota) override;
  void ConsultaRetornoLote(qint64 nuLote, const QString& numReceb, const QStringList& notas,
                           const QString& modo) override;
  void MarcaPendenteRetorno(const QList<qint64>& notas) override;
  // The run asks these of the contingency and of the situation query.
  // The sending mode of the notes: 1 normal, 3 SCAN, 4 DPEC, 999 security
  // DANFE confirming, -1 no NF-e among them; from the company's settings and
  // the live status of the services (contingenciaNFe.cpp).
  virtual int TipoEnvioLote(const QStringList& notas);
  // The situation query of a note at the tax authority: true when it
  // settled the note there (approved or denied). (servicosSefaz.cpp)
  virtual bool ConsultaSituacaoNFe(qint64 nuNota, QStringList* memo, bool processosAposAprovacao);
  // The contingency steps of a run (security DANFE confirming, the
  // automatic SCAN record opened, closed or linked); nothing here.
  virtual void ConfirmaDanfeSeguranca(const QStringList& notas, QStringList* memo);
  virtual void AbreContingenciaAutomatica(int codEmp);
  virtual void FechaContingenciasAutomaticas(int codEmp);
  virtual void VinculaNotasContingencia(int codEmp, const QList<qint64>& notas, int tipo);

  // ---- the server and the authority's single services (servidorNFe.h) -----------------------
  // The link to the transmission server, the requests and the single
  // services (cancellation, voiding, situation, service status); the calls
  // of the other modules forward there.
  TServidorNFe& Servidor();
  void CancelaNFe(qint64 nuNota, const QString& motivo, bool daTGFCAB) override;
  void GravaXMLAssinadoNotas(const QList<qint64>& notas) override;

  // ---- contingency (contingenciaNFe.cpp) ----------------------------------------------------------
  // The mode of a send: TIPOENVIONFE ("A" or "B"), the contingency letter to
  // use and whether the SEFAZ and SCAN services are in operation; raises
  // when no mode fits.
  static int ModoEnvio(const QString& tipoEnvio, const QString& letra, bool sefaz, bool scan);
  // The letter to use for the company's setting; "D" asks the person
  // (PerguntaContingencia) while no transaction is open, else counts as "N".
  QString EscolheContingencia(const QString& letra, bool scanEmOperacao);
  // The contingency dialog: the letter chosen; set by the screens.
  static std::function<QString(bool scanEmOperacao)> PerguntaContingencia;
  QString TipoEnvioEmpresa() const;
  qint64 NuContingenciaAberta(int codEmp, int tpEmis, const QString& tipo);
  void FechaContingencia(qint64 nuConting);
  void InsereContingencia(qint64 nuConting, int codEmp, const QString& justificativa, const QString& tipo, int tpEmis);
  void VinculaNotaContingencia(qint64 nuConting, qint64 nuNota);
  // The record to use for the company and emission type (manual first, then
  // automatic), an automatic one opened when there is none.
  qint64 AbreContingenciaAutomatica(int codEmp, int tpEmis);
  // Run before the company's row is locked and the open record looked up
  // (tests hold two sessions there).
  std::function<void()> AntesDeAbrirContingencia;
  // Emission type marks: security DANFE (2) and DPEC (4).
  void MarcaEmissao(QList<qint64>& notas, int k, bool dialogoAvisos);
  void DesmarcaEmissao(const QList<qint64>& notas, int k);
  void MarcaDanfeSeguranca(const QList<qint64>& notas, int opcao) override;
  // Marks, numbers, confirms and links the notes as security DANFE.
  void MarcaDanfeSegurancaConfirmando(const QList<qint64>& notas) override;
  void DesmarcaDanfeSeguranca(const QList<qint64>& notas) override;
  void MarcaDPEC(const QList<qint64>& notas) override;
  void DesmarcaDPEC(const QList<qint64>& notas) override;

  // ---- DPEC (dpecNFe.cpp) ---------------------------------------------------------------------------
  using TRoteamento = TRoteamentoNFe;
  // The DPEC routing: "DPEC" before layout 2.00, else the company's UF with
  // the sending option "4".
  TRoteamento RoteamentoDPEC() const;
  // The open infDPEC element with the declarant block of the loaded company.
  QString GeraIdeDPEC();
  // The resNFe summary of the loaded note (an empty key: the note's own).
  QString GeraResNFeDPEC(bool validaChave, const QString& chave);
  // The authority's basic check of a DPEC registration of the loaded note
  // (an empty summary: built from the key given); answers as
  // ValidaNotaSefaz, the note joining `aprovadas` when nothing is wrong.
  bool ValidaDPEC(qint64 nuNota, const QString& uf, const QString& resumo, QStringList& aprovadas,
                  QStringList& mensagens, QStringList& resposta, const QString& ide, const QString& chave,
                  const QString& opcaoEnvio);
  // Registers the notes marked DPEC (numbered here when they are not);
  // refuses inside a caller's transaction. On return the notes of the last
  // registered batch.
  void EnviaDPEC(QStringList& notas, QStringList* memo, bool notaUnica, bool confirmar);
  void EnviaDPEC(const QList<qint64>& notas) override;
  void ConsultaDPEC(qint64 nuNota, QStringList* memo, QString& resposta);

  // ---- events (eventosNFe.cpp) ------------------------------------------------------------------------
  // Sends a correction letter (event 110110) for an approved note; true when
  // the authority registered it. Refuses inside a caller's transaction; every
  // attempt keeps a TGFENFE row, and its failures an occurrence (TGFAEV).
  bool EnviaCartaCorrecao(qint64 nuNota, const QString& texto);
  void InsereEvento(qint64 nuNota, int codEvento, const QString& texto, const QString& processado, qint64 nuLote,
                    int seqEvento);
  void InsereOcorrenciaEvento(qint64 nuNota, int codEvento, const QString& texto, TDateTime dhOcor, int seqEvento);
  // The database's time zone as "-03:00", appended to the event's time.
  QString FusoHorarioBanco();
  static const QString CondicaoUsoCarta;
  // The note an event window opens on must be an approved NF-e; raises the
  // windows' messages otherwise.
  void ValidaNotaEvento(qint64 nuNota);
  // The event windows, set by the screens: the correction letter of a note
  // and the events of a note (every code when 0).
  static std::function<void(TdmNFEFiscal& nfe, qint64 nuNota)> JanelaCartaCorrecao;
  static std::function<void(TdmNFEFiscal& nfe, qint64 nuNota, int codEvento)> JanelaEventos;
  void ExibeCartaCorrecao(qint64 nuNota) override;
  void ExibeEventos(qint64 nuNota, int codEvento) override;
  // Run once the attempt's number was read under the note's lock, before it
  // is written
  // (tests hold two sessions there).
  std::function<void()> AntesDeNumerarEvento;

  // ---- the services window of a note (regrasServicosNFe.cpp) --------------------------------------
  // The services window (cancelled: its cancelled-note form) and the
  // messages window of a batch return (red when a note was not approved),
  // set by the screens.
  static std::function<void(TdmNFEFiscal& nfe, qint64 nuNota, bool cancelada, bool direitoEspecial)> JanelaServicos;
  static std::function<void(const QStringList& linhas, bool vermelho)> JanelaMensagens;
  void ExibeServicos(qint64 nuNota, bool direitoEspecial) override;
  void ExibeServicosCancelada(qint64 nuNota) override;

  // ---- NFS-e batches and RPS marks (services/loteNFSe.cpp) ------------------------------------
  // Prepares, numbers, confirms (confirmar: the unconfirmed ones) and sends
  // the notes as one NFS-e batch; the list keeps the notes prepared.
  // Refuses inside a caller's transaction; its own is rolled back on error.
  void EnviaLoteNFSe(QStringList& notas, QStringList* memo, bool confirmar);
  void EnviaLoteNFSe(const QList<qint64>& notas) override;
  // Gives the note its number when it has none (under its lock) and loads it.
  void NumeraNotaNFSe(qint64 nuNota);
  void MarcaRPS(QStringList& notas, QString& resultado);
  void DesmarcaRPS(QStringList& notas, QString& resultado);
  void MarcaRPS(const QList<qint64>& notas) override;
  void DesmarcaRPS(const QList<qint64>& notas) override;
  // A login and logout of the web services; raises when they fail.
  void TestaLigacaoServicosWeb();
  // Run after the note was read under its lock, before it is numbered, and
  // after a note of the batch was numbered and confirmed (tests hold two
  // sessions, or fail, there).
  std::function<void()> AntesDeNumerarNFSe;
  std::function<void(qint64 nuNota)> AposPrepararNFSe;

  // ---- the e-CTRC file (ctrc/arquivoCTRC.cpp) ------------------------------------------------------
  // Writes the note's send file with a new random code, stored on the note
  // once the file is written.
  void GeraArquivoCTRC(qint64 nuNota) override;
  // Reads the key of the return file into CHAVENFE (plain update); false
  // when its first line holds none; raises when the file is missing or the
  // key is malformed.
  bool LeRetornoCTRC(qint64 nuNota) override;
  // The 44-digit key of the note read by AbreCTRC; keeps key and digit.
  QString ChaveCTe();
  QString NomeArquivoEnvioCTRC();
  QString NomeArquivoRetornoCTRC();
  // The rows of the file: false when the note lacks a carried document, a
  // partner, an address or a city.
  bool AbreCTRC(qint64 nuNota, qint64 cCT);
  QStringList LinhasCTRC();
  struct TDadosCTRC {
    qint64 NuNota = 0, CCT = 0;
    QVariantMap Nota, Empresa, Parceiro, Remetente, Destinatario, Item;
    QVariantMap CidadeEmpresa, CidadeParceiro, CidadeRemetente, CidadeDestinatario;
    QList<QVariantMap> Documentos;
  } DadosCTRC;
  QString ChaveCTRC, DigitoCTRC;
  static constexpr int kLimiteAleatorioCTRC = 99999999;

  // ---- actions after approval (aposAprovacao.cpp) -----------------------------------------------
  // The neighbours the steps call (the note engine, printing, finance).
  TVizinhosNFe& Vizinhos();
  void DefineVizinhos(std::unique_ptr<TVizinhosNFe> vizinhos);
  void ProcessosAposAprovacao(qint64 nuNota);
  // The partner's SIMPLES flag (the ICMS zeroing reads it).
  QString SimplesParceiro(qint64 codParc);
  void ProcessosAposAprovacaoNFSe(const QStringList& notas, QString& resultado);

  // ---- the company's web services (services/servicosWeb.cpp) ------------------------------
  // The client of the calls (https only, certificate checked) and the base
  // address from URLTOVRELAW ("/" appended).
  std::unique_ptr<TClienteWeb> ClienteWeb;
  QString UrlServicosWeb;
  // The next counter of the service-invoice calls.
  qint64 ProximoContadorServico(const QString& servico) { return ContadorServico(servico); }
  // Each call logs in, calls, reads the reply and logs out; a refusal of
  // the server raises its message.
  void GeraLoteServico(const QStringList& notas);
  void BuscaAutorizacaoNFSe(const QList<qint64>& notas) override;
  void BuscaAutorizacaoNFSePorData(int codEmp, const QDate& dtMov);
  void CancelaNFSe(const QList<qint64>& notas, const QString& motivo) override;
  // The list is reduced to the service-invoice notes (an empty one sends
  // nothing).
  void CancelaNFSe(QStringList& notas, const QString& motivo);
  void InutilizaNumeracaoRPS(int codEmp, qint64 inicial, qint64 final);
  void RegistraEtiquetasVolume(qint64 nuConferencia, int qtdVolumes) override;
  void RegistraEtiquetasConferenciaDoca(qint64 codDoca) override;
  // Where the counts of a call are told (a message box by default).
  std::function<void(const QString&)> InformaServicoWeb;
  // The voiding and authorisation dialogs, installed by the screens.
  static std::function<void()> TelaInutilizacaoNFSe, TelaAutorizacaoEmpData;
  void ExibeInutilizacaoNFSe() override {
    if (TelaInutilizacaoNFSe) TelaInutilizacaoNFSe();
  }
  void ExibeBuscaAutorizacaoEmpData() override {
    if (TelaAutorizacaoEmpData) TelaAutorizacaoEmpData();
  }
  void MostraErrosProcessos();
  QString RotuloProcesso;
  void ImprimeNotaTXT();
  void ImprimeFinanceiro();
  void BaixaFinanceiro();
  void ImprimeNotaAdicional();
  void ImprimeReceituario();
  void GeraNotaRemessa();
  void FaturaNaConfirmacao();
  void GeraSolicitacaoCompra();
  // The NFS-e of a note (loaded, status "A" and emission type read).
  virtual bool UsaNFSe(qint64 nuNota);

  // ---- DANFE (danfe/danfeNFe.h) -----------------------------------------------------------
  // The DANFE of the loaded note: its printing and the state of the last print.
  TDanfeNFe& DANFE();
  bool ImprimeDANFE(qint64 nuNota, QStringList* log, QString& resultado);
  void ImprimeDANFE(qint64 nuNota) override;
  void ImprimeDANFEContingencia(qint64 nuNota) override;
  int ImprimeRelatorioDanfe(rel::Saida& saida);
  // The national NF-e portal named on the DANFE and in the e-mails.
  static inline const QString PortalNacionalNFe = QStringLiteral("http://www.nfe.fazenda.gov.br/portal");

 private:
  struct TEmailNota {
    QString Assunto, Remetente, Linha;
    QStringList Destinatarios, Anexos;
  };
  void EnviaEmailNota(const TEmailNota& e);
  // The note's items; false when it has none.
  bool AbreItens(qint64 nuNota);
  // The key fields of the loaded note with the number, type and code given.
  TCamposChaveNFe CamposChave(qint64 numero, int tipoEmissao, qint64 cNF);
  // Whether the loaded note may take (marcar) or lose the emission type k.
  bool PodeMudarEmissao(int k, bool marcar);
  void MudaMarcaRPS(const QStringList& notas, QString& resultado, bool marca);
  void GravaEmissao(const QList<qint64>& notas, const QString& tpEmis);
  TDmTSI& dm_;
  std::unique_ptr<TVizinhosNFe> vizinhos_;
  std::unique_ptr<TEscritorXMLNFe> xml_;
  std::unique_ptr<TDanfeNFe> danfe_;
  std::unique_ptr<TLotesNFe> lotes_;
  std::unique_ptr<TServidorNFe> servidor_;
  int versaoNFe_ = 0;
  int limiteAleatorio_ = 999999999;
  int codEmpAberta_ = -1;
  qint64 codObsAberta_ = -1;
  bool existeObsAberta_ = false;
};

// Installs the module as the program's NF-e module (program start, tests).
void RegistraDmNFEFiscal();
