#pragma once
// The fixed-width state file of a company's period: the options of a run,
// the record conventions and small routines every register writer uses,
// and the driver that writes registers 10, 11, 50, 51, 53, 55 and 90 in
// the file's order. No widget here: the window fills the options and
// receives the progress through TProgressoSintegra.
//
// The file is written under a temporary name in the chosen folder and
// renamed to its final name only when every line was written; a failure or
// a stop leaves no file under the final name. Each line's width is checked
// before it is written.
//
// Sources: Sintegra.cpp (routines, driver, 10, 11, 90), registros50.cpp
// (50, 51, 53, 55), DmSintegra.cpp (the queries).
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "base/rotinas.h"
#include "base/servicos/IDmInfoCF.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmFTP;
class QSaveFile;

namespace sintegra {

using num::Decimal;

class TdmSintegra;

// " TODAS" (leading blank) in the state filter: no state restriction.
inline const QString kTodasUF = QStringLiteral(" TODAS");

// The choices of one file.
struct TOpcoesSintegra {
  int Empresa = -1;  // -1: none given
  QString UF = kTodasUF;
  bool Entradas = true, Saidas = true, SubsTrib = false, ImpFiscal = false;
  TDateTime Inicio = 0, Fim = 0;
  int Finalidade = 0;      // 0 normal, 1 total rectification, 2 additive, 3 undoing
  int IdentNatureza = 2;   // 0 ST only, 1 interstate, 2 all operations
  QString Responsavel;
  QString Pasta, Arquivo;
  bool Reg51 = false, Reg55 = false;
  // "88 Pernambuco": the partners seen by register 50 and the state's
  // records (881000 to 8900); "88 Paraíba": the assessment, accountant,
  // zero and GIM receipt records (8801 to 8830).
  bool Pernambuco88 = false;
  bool Paraiba88 = false;
  bool InscricaoEstadoDestino = false;    // register 10 with the registration of the chosen state
  bool ModoROI = false;
  // The moment in the ROI file's name (0: the workstation's clock).
  TDateTime MomentoROI = 0;
  bool VariasEmpresas = false;            // the company code is added to the file name
  // The fiscal-printer registers beyond 60M/60A (with ImpFiscal).
  bool Reg60D = false, Reg60I = false, Reg60R = false;
  bool Reg61R = false, Reg71 = true;
  // The inventory of a counting date, zero counts too, valued at the cost
  // kind (0 average with ICMS, 1 average without, 2 managerial now,
  // 3 replacement now, 4 managerial at the date, 5 replacement at the date).
  bool Reg74 = false, Reg74Zero = false;
  TDateTime DataInventario = 0;
  int CustoInventario = 0;
  bool Reg85 = false, Reg86 = false;
  // Type-60 orders: every kind by day and printer, or 60M each followed by
  // its 60A.
  bool Hierarquia60MADI = false, Hierarquia60MA = false;
  bool Reg54CodTribAliq = false;     // register 54 split by tax code and rate
  bool CodigoProdutoZeros = false;   // product codes zero-filled to 14
  bool TirarISS = false;             // service items out of the accounting value
  // The stock under tax substitution at the inventory date (with Reg74).
  bool Reg88STES = false;
  bool Reg88STITNF = false;
  // The statements of no entries / no exits in the period.
  bool Reg88SME = false, Reg88SMS = false;
  // The ST inventory (needs the counting date), the goods, transport and
  // restitution entries; 88SP03 splits interstate entries by the ICMS
  // groups given; 88SP05 carries the situation code (0 industry, 1 trade).
  bool Reg88SP2 = false, Reg88SP3 = false, Reg88SP4 = false, Reg88SP5 = false;
  QList<int> GruposICMS88SP3;
  // The accountant's and the software house's identification records.
  bool Reg88EC = false, Reg88SF = false;
  // 88SP05's situation (-1: none chosen) and the visa date of the
  // compensation, required with the box though no field carries it.
  int SituacaoSP5 = -1;
  TDateTime VistoSP5 = 0;
  // The ICMS-ST restitution file: registers 10, 11, the ST stock and 90
  // only; the traced quantities and amounts are kept in CB001.
  bool Restituicao88 = false;
  // The operation type of the ST collection notes (0: none): stock dated
  // before its first note is covered by the collection notes instead.
  int TopNotasST = 0;
  // 88STITNF: only products of the inventory's ST list; the book row's
  // other amounts as the own base of CST 60 entries (restitution).
  bool ColocarNo88STITNF = false;
  bool CodTrib60 = false;
};

// Where a run's progress goes. Parar() is asked after each line; true
// stops the run (nothing is left under the final name).
class TProgressoSintegra {
 public:
  virtual ~TProgressoSintegra() = default;
  virtual void MostraProgresso(const QString& tipo, const QString& id) = 0;
  virtual bool Parar() { return false; }
};

// ---- Shared routines -------------------------------------------------------

QString SoNumeros(const QString& t);
// Digits and P, R (either case); "0" when nothing remains.
QString SoNumerosPR(const QString& t);
// Zeros before the text up to the width; a longer text keeps its first width characters.
QString ZerosEsquerda(const QString& t, int largura);
// An amount as its digits with two implied decimals, zero-filled to the
// width (no sign, no separator).
QString Quantia(Decimal v, int largura);
QString DataArquivo(TDateTime d);  // yyyymmdd
bool EhIsento(const QString& t);
QString FormataInscricao(const QString& tipPessoa, const QString& classifIcms, const QString& inscricao);
// Area code (4) and number (8; 9 for a 13-character text of a 13-wide column).
QString FormataTelefone(const QString& t, int tamanhoColuna);
QString SerieNota(const QString& serie);
qint64 NumeroNota6(qint64 numero);
// A note number in six digits, without sign.
QString Numero6(qint64 numero);
// A quantity or amount formatted with a zero mask of `inteiros` whole
// digits and `casas` decimals, reduced to its digits (no sign).
QString Mascara(Decimal v, int inteiros, int casas);
// "yyyymmdd", or "00000000" for no date.
QString DataOuZeros(TDateTime d);
// The product code as written: the trimmed text, else the product number.
QString CodigoProdutoItem(const QString& produtoNfe, qint64 codProd);
// "0000" unless the company uses PRODEPE; then the product's two codes
// ("01" each when empty).
QString CodigoPRODEPE(const QString& prodepe, const QString& apura, const QString& indesp);
// Type-60 helpers.
QString LetraSituacao60(int situacao);
QString SituacaoAliquota60(int situacao, Decimal aliquota);
int OrdemTipo60(const QString& linha);
int ComparaTexto(const QString& a, const QString& b);
// The class code of a printer totaliser (TGFIEC.TRIBUTACAO).
QString ClasseTotalizador(const QString& tributacao);
// 0 up to 2002, 1 in 2003, 2 from 2004 on (year of the period's end).
int VersaoLeiaute(TDateTime fim);
// "Período inválido." unless both dates are set, in order and the period
// crosses neither from 2002 into 2003 nor from 2003 into 2004.
bool PeriodoValido(TDateTime inicio, TDateTime fim);
// The checks of the choices before anything is written; throws with the
// first failed check's message.
void ValidaFiltros(const TOpcoesSintegra& o);
// The file's path; in a several-companies run the company's code (three
// digits) goes before the extension.
QString CaminhoArquivo(const TOpcoesSintegra& o);
// The chosen companies as kept in the settings: "00001-00012-".
QString TextoEmpresasEscolhidas(const QList<int>& empresas);
QList<int> EmpresasEscolhidas(const QString& texto);
// The ROI file's single type-90 line: registers 10 and 11, then the counts
// of 50, 52, 53, 54 and 75 above zero, and the total with 10, 11 and 90.
QString LinhaRegistro90ROI(const QString& cnpj, const QString& ie, const std::map<QString, int>& contagens);
// "ROI" + CNPJ + the period's end day and the time of `agora`
// ("ddmmyyyyhhmmss") + ".txt".
QString NomeArquivoROI(const QString& cnpj, TDateTime fim, TDateTime agora);
// Sends a ROI file ("ROI" in its name, else "Arquivo inválido.") to the
// server of FTPROIDNS (a bare host name) with FTPROIUSUARIO and
// FTPROISENHA; the file takes its ".transferido" name only after a
// successful upload. Returns the outcome (the FTP module showed it).
bool TransfereArquivoROI(TDmTSI& dm, TdmFTP& ftp, const QString& arquivo);
// Whether the software house's identification for 88SF is set (every
// DV_SINT88SF* setting filled).
bool SoftwareHouse88Definida(TDmTSI& dm);
// Whether an item of a grouped book row takes the row's rate (it takes no
// own ICMS credit): rate kinds 2 and 3, CST 50, 51, 60, and CST 10, 30, 70
// of an entry that is not a return; never an entry of the decree's group.
bool UsaAliquotaLivro54(const QString& entSai, const QString& tipIcms, const QVariantMap& item, const QVariantMap& cab,
                        qint64 grupoDecreto);

// The accountant's registration (10 characters): the state of the CRC and
// its number, or the number alone.
QString CRCContador(const QVariantMap& emp);
// A Paraíba company's file for a period from May 2011 on needs the
// month's GIM receipt (TGFGIM); throws otherwise.
void ValidaGIM(TDmTSI& dm, const TOpcoesSintegra& o);

// The Pernambuco assessment of a period: the book's debits and credits,
// the adjustment sums by kind (2, 3, 6, 7, 9, 12), the ST columns and the
// ST deductions (BD).
struct TApuracaoPE {
  Decimal Debitos, Creditos, A2, A3, A6, A7, A9, A12, STEntradas, STFonte, BD;
};
// The lines 8500, 8510, 8520 and 8530 without their "88" and sequence
// (amounts without sign).
QStringList LinhasApuracaoPE(const TApuracaoPE& a);
// A partner's name intervals in a period from its name changes (moment,
// new name; in time order): changes of one day make one interval named by
// the day's last change, ending the day before the next day of changes.
struct TIntervaloNome {
  TDateTime Inicio = 0, Fim = 0;
  QString Nome;
};
QList<TIntervaloNome> IntervalosNome(TDateTime inicio, TDateTime fim, const QString& nomeAtual,
                                     const QList<QPair<TDateTime, QString>>& alteracoes);

// The type-90 lines for the counts by register type ("50", "51", ...; "52"
// only in the ROI file).
QStringList LinhasRegistro90(const QString& cnpj, const QString& ie, const std::map<QString, int>& contagens);

// ---- The run ---------------------------------------------------------------

// A type-60 line held with its sort key until the lines are ordered.
struct TLinha60 {
  QString Chave, Linha;
  int Largura = 126;
};
// -1, 0 or 1: by day and printer, kinds M, A, D, I inside; 60R after.
int ComparaHierarquia60(const TLinha60& a, const TLinha60& b);
// A day or month group of coupon items.
struct TGrupo60 {
  QString Chave;
  Decimal Quantidade, Total, Base, Icms;
  int Situacao = 0;
  Decimal Aliquota;
};
// Adds the item to the group of the key, or makes the group with the
// item's values, class and rate (groups kept in the order first met).
void AcumulaRegistro60(const QString& chave, QHash<QString, qsizetype>& indice, QList<TGrupo60>& grupos,
                       const TItemCF& item);
// Sorts by that order (hierarquia) or by kind first; stable, equal keys
// decided by the whole key.
void OrdenaRegistros60(QList<TLinha60>& linhas, bool hierarquia);

// The identification of the other party of a book row.
struct TParceiroArquivo {
  QString CNPJ, IE, UF, Tipo;
};

class TGeradorSintegra {
 public:
  TGeradorSintegra(TDmTSI& dm, const TOpcoesSintegra& o, TProgressoSintegra* progresso = nullptr);
  ~TGeradorSintegra();

  // Writes the whole file; returns its path. Throws on any fault, leaving
  // no file under the final name.
  QString Gera();
  // The lines written by the last run, by register type.
  const std::map<QString, int>& Contagens() const { return contagens_; }
  // The notes of the run ("<file>.erro" when not empty).
  const QStringList& Avisos() const { return avisos_; }
  // Why notes of the period are not in the file (notes confirmed without
  // book rows, book rows without a document model), one line each; also in
  // Avisos and the side file. Empty when every note went in.
  const QStringList& NotasForaDoArquivo() const { return notasFora_; }
  // The partners of register 50 marked for the Pernambuco records:
  // partner -> 1 own documents, 2 others', 3 both.
  const QMap<qint64, int>& ParceirosPE() const { return parceirosPE_; }
  // A stop before the next line (test hook for write failures as well).
  std::function<void(const QString& linha)> AntesDeGravar;

  // Writers: each returns the lines it wrote.
  int GeraRegistro10(QString& cnpj, QString& ie, QString& uf);
  int GeraRegistro11();
  int GeraRegistro50();
  int GeraRegistro51();
  int GeraRegistro52();  // the ROI file only
  int GeraRegistro53();
  int GeraRegistro54();
  int GeraRegistro55();
  int GeraRegistros60();
  void GeraRegistro60MA(QList<TLinha60>& destino);
  void GeraRegistro60DIR(QList<TLinha60>& destino);
  int GeraRegistro61();
  int GeraRegistro61R();
  int GeraRegistro70();
  int GeraRegistro71();
  int GeraRegistro74(const QString& cnpj, const QString& ie, const QString& uf);
  int GeraRegistro75();
  int GeraRegistro85();
  int GeraRegistro86();
  // The ST stock of the inventory date traced back to the latest entries
  // before the period; uncovered quantities listed in "<file>.erro".
  int GeraRegistro88STES(const QString& cnpj, bool restituicao);
  // The items of the period's ST entry notes and of the older notes that
  // 88STES used in the same run.
  int GeraRegistro88STITNF(bool restituicao);
  // "88SME"/"88SMS" when the period has no goods notes of that direction
  // (exits: only when no register-60 line was written).
  int GeraRegistro88SM(const QString& tipo, const QString& cnpj, bool houve60, const QString& uf, const QString& ie);
  int GeraRegistro88SP2(const QString& cnpj, const QString& ie, const QString& uf);
  int GeraRegistro88SP3();
  int GeraRegistro88SP4();
  int GeraRegistro88SP5();
  int GeraRegistro88EC();
  int GeraRegistro88SF();
  // Pernambuco: each line carries the file's running nine-digit sequence.
  int GeraRegistros881000();
  int GeraRegistro881040();
  int GeraRegistro881500();
  int GeraRegistro887400();
  int GeraRegistro8877();
  // Paraíba.
  int GeraRegistro8801();
  int GeraRegistro8805();
  int GeraRegistro8815();
  int GeraRegistro8830();

  // The unit cost of an inventory row at the run's cost kind.
  Decimal CustoInventario(int codEmp, qint64 codProd, const QString& controle, int codLocal);
  // Records a product written under a code for register 75 (first code wins).
  void RegistraProduto75(qint64 codProd, const QString& codigo);
  // The products of the run's register 75, by code.
  const std::map<QString, qint64>& Produtos75() const;

  // Shared routines that read the database.
  TParceiroArquivo IdentificaParceiro(const QString& empParc, const QString& origem, qint64 codParc);
  QString EmitenteDocumento(const QString& entSai, qint64 nuNota, const QString& origem);
  qint64 ParceiroDocumento(const QString& origem, const QString& empParc, qint64 codParc);
  void MarcaParceiro88PE(qint64 parceiro, const QString& emitente);
  bool EmpresaPE();
  QString CNPJEmpresa();
  // Refuses a company without CNPJ or state registration before the file
  // is opened.
  void ValidaIdentificacaoEmpresa();
  void ProcuraNotasFora();
  QString InscricaoEmpresa(int largura);
  int Leiaute() const { return leiaute_; }

 private:
  struct Estado;
  void Grava(const QString& tipo, const QString& linha, const QString& id, int largura);
  void Progresso(const QString& tipo, const QString& id);
  QVariantMap& Empresa();
  TParceiroArquivo DadosParceiro(qint64 codParc);
  QString ModeloFiscal(int codModDoc);
  QVariantMap& FlagsEmpresa();
  QString CodigoProdutoArquivo(const QString& codigo);
  // The products of register 75, taken out of the run (the list serves one file).
  std::map<QString, qint64> TomaProdutos75();
  // A line written after register 75.
  void Adia(const QString& tipo, const QString& linha);
  void GeraArquivo();

  TDmTSI& dm_;
  TOpcoesSintegra o_;
  TProgressoSintegra* progresso_;
  std::unique_ptr<TdmSintegra> consultas_;
  std::unique_ptr<Estado> e_;
  int leiaute_ = 2;
  std::map<QString, int> contagens_;
  QStringList avisos_;
  QStringList notasFora_;
  QMap<qint64, int> parceirosPE_;
  // The fields 2 to 9 shared by the 88SP03 to 88SP05 lines.
  QString InicioLinha88SP(const QVariantMap& grupo, TParceiroArquivo& parceiro);
  // The older notes 88STES used in this run (one row per note and product).
  QList<QVariantMap> notasST88_;
  // The ST products of the inventory seen by 88STES in this run.
  QSet<qint64> produtosST_;
  // The restitution table's rows of this run: per product the quantity,
  // ST and ICMS the entries covered (zeros for a product that only
  // 88STITNF wrote). CB001 takes them whole once both records are written.
  struct TRestituicaoCB001 {
    Decimal Qtd, ST, Icms;
  };
  std::map<qint64, TRestituicaoCB001> restituicoes_;
  void GravaRestituicaoCB001();
  // The inventory lines register 74 wrote in this run, for 887400.
  struct TInventarioPE {
    QString Posse, TipoItem, NCM;
    Decimal Valor;
  };
  QList<TInventarioPE> inventarioPE_;
  // The Pernambuco lines' running number.
  int sequencial88PE_ = 0;
  QString Sequencial88PE();
  // The amounts of a group of book rows.
  struct TTotais88 {
    Decimal Ctb, Base, Icms, STFonte, STEntrada, Isentas, Outras, BaseIPI, IPI, IsentasIPI, OutrasIPI, Retencao;
    void Soma(const QVariantMap& r);
    QString Onze() const;
    bool Negativo() const;
  };
  // The assessment's adjustments of the period: sums by kind into a.
  QList<QVariantMap> AjustesApuracao(bool detalhe, TApuracaoPE& a);
  // An amount of a Pernambuco line: written without sign, a negative one
  // listed in "<file>.erro".
  QString Quantia88PE(Decimal v, const QString& registro);
};

}  // namespace sintegra
