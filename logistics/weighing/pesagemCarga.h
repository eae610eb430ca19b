#pragma once
// Weighing of load orders and notes at the gate ("Pesagem e Conferência"):
// a header (TGFPEC) per truck with its vehicle, driver, company, weighing
// type (TGFTPE) and link, its reading rows (TGFPEI, one per tare and gross
// pair), the conference rows of its notes (TGFPED) and the release requests
// of a weight deviation (TSILIB, event 47, table "TGFPEI", one per row).
//
// No widgets: the register window, the reading dialog and the other-entry
// dialog drive these rules. Rows are always read in SEQUENCIA order. A
// reading's row number, a conference row's SEQ and the status are written
// under the header's row lock; a new header is numbered and checked against
// the vehicle's other open weighings under the vehicle's row lock.
#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/servicos/IDmEst.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"

class TDmTSI;

namespace pescarga {

using num::Decimal;

inline constexpr int kEventoDesvio = 47;
inline const QString kTabelaLiberacao = QStringLiteral("TGFPEI");

// ---- rules without the database ----------------------------------------------------

// The release of a reading row: none, pending (no DHLIB, not rejected),
// approved (DHLIB set, not rejected) or rejected (REPROVADO 'S').
enum class Liberacao { Nenhuma, Pendente, Aprovada, Reprovada };
Liberacao EstadoLiberacao(bool temLiberacao, bool dhLibPreenchido, const QString& reprovado);

// One reading row as the rules see it.
struct Linha {
  int sequencia = 0;
  Decimal tara, bruto;
  bool taraNula = true, brutoNula = true;
  Liberacao liberacao = Liberacao::Nenhuma;
  QDateTime dhTara, dhBruto;
  int codUsuTara = 0, codUsuBruto = 0, balancaTara = 0, balancaBruto = 0;
  // Weights compared at four decimals.
  bool taraNaoZero() const { return !tara.Arredonda(4).Zero(); }
  bool brutoNaoZero() const { return !bruto.Arredonda(4).Zero(); }
};

// The weighing's phase: the count of complete readings (a row with an
// approved release counts whatever it holds; pending and rejected ones do
// not), or 3 when the first half-done row holds only a tare, 4 when it
// holds only a gross.
int ContaPesagens(const QList<Linha>& linhas);
// The status a phase gives ('S', 'C', 'D', 'E', 'F' or 'A'), or none to keep
// the status. `tipo` is TIPOPESAGEM ('E', 'S', any other "Ambas").
std::optional<QChar> StatusDaFase(QChar tipo, int fase, bool atualPendente, int linhasCompletas);
// The TIPMOV letters of a weighing type's PEDIDONOTA (empty: 'V'; 'A': 'P'
// and 'V'; any other: that letter); none without a company.
QStringList TiposMovimento(const QString& pedidoNota, bool temEmpresa);
// The row state shown: 'P' while a reading is missing, else 'L' (no
// release or approved), 'A' pending, 'R' rejected.
QChar LiberacaoDaLinha(const Linha& l);
QString TextoLiberacao(QChar liberacao);
QString TextoStatus(QChar status);
QChar StatusDoTexto(const QString& texto);
// The ticket may be printed for the row.
bool TicketHabilitado(Decimal tara, Decimal bruto, QChar status, QChar liberacao, const QString& imprimeTicket);
// A partial deletion clears the gross reading (else the tare): the gross
// came at the same time as the tare or later (an empty time is earliest).
bool ParcialLimpaBruto(const QDateTime& dhBruto, const QDateTime& dhTara);

// What the reading dialog knows of the stored rows.
struct EstadoLeituras {
  bool rejeitado = false;
  bool semLeitura = false;     // first row (type "Ambas": last row) has no reading
  bool soTara = false;         // exactly one row, tare only
  bool completa = false;       // exactly one row, both readings
  bool ultimoSoBruto = false;  // more rows, the last with a gross only
};
// The reading due: a tare (else a gross), in a new row (else the last), and
// whether it is stored at all.
struct Decisao {
  bool tara = false;
  bool nova = false;
  bool grava = true;
  bool operator==(const Decisao&) const = default;
};
Decisao DefineLeitura(QChar tipo, const EstadoLeituras& e);
// The rows the dialog decides on: those whose release was not rejected (an
// empty row when there are none), and an empty row more when one was.
EstadoLeituras Estado(QChar tipo, const QList<Linha>& linhas);
// The stage of the highest row: 'T' row 1 with both readings, 'Q' row 2 with
// a gross and no tare, else blank.
QChar Estagio(int sequencia, bool brutoNulo, bool taraNula);
// Net and difference from the expected weight, when both edits hold a
// weight: by stage the gross, the tare or the net less the expected.
std::optional<Decimal> Diferenca(QChar estagio, Decimal bruto, Decimal tara, Decimal previsto);

// The deviation of a net weight from the notes' weight.
struct Desvio {
  Decimal liquido, notas, tolerancia;
  bool excede = false;
};
Desvio CalculaDesvio(Decimal bruto, Decimal tara, Decimal notas, Decimal percentual);
QString MensagemDesvio(qint64 nuPesagem, Decimal liquido, Decimal notas, Decimal percentual);
// A quantity in a row's unit brought to the product's unit by the
// alternative unit found: "D" multiplies by its quantity, any other divides.
Decimal ConverteQuantidade(Decimal quantidade, const std::optional<TUnidadeAlternativa>& alternativa);

// The next SEQ of a weighing's conference rows and the closing reading of
// its row 1 in each database's own form: "ISNULL(" on SQL Server, "NVL(" on
// Oracle, COALESCE on the engines this program runs on.
enum class Dialeto { Nosso, SQLServer, Oracle };
QString SqlProximoSeq(Dialeto d);
QString SqlHabilitarOC(Dialeto d, QChar tipoPesagem);

// ---- the weighing on the database ----------------------------------------------------

struct TipoPesagem {
  bool achado = false;
  int codigo = 0;
  QString descricao;
  QChar tipo = u'S';     // TIPOPESAGEM
  QChar vinculo = u'S';  // TIPOVINC: 'S' none, 'O' load order, 'N' note
  QString pedidoNota, solicitaLib, atualizaNota, imprimeTicket, confereEntrada, confereSaida, permiteDevol;
  Decimal percEntrada, percSaida;
};

struct Cabecalho {
  qint64 nuPesagem = 0;
  int codVeiculo = 0, codMotorista = 0, codEmp = 0, codTipoPesagem = 0;
  qint64 ordemCarga = 0, nuNota = 0;
  QChar status = u'S';
  // The value of the visible link: the load order or the note.
  qint64 Vinculo(const TipoPesagem& t) const { return t.vinculo == u'O' ? ordemCarga : t.vinculo == u'N' ? nuNota : 0; }
};

// What the reading dialog decided when shown.
struct Leitura {
  qint64 nuPesagem = 0;
  int codEmp = 0;
  TipoPesagem tipo;
  Cabecalho cabecalho;
  EstadoLeituras estado;
  Decisao decisao;
  int sequencia = 0;               // the row the reading goes to
  std::optional<Linha> rejeitada;  // the rejected row whose other reading is copied
  Decimal taraMostrada, brutoMostrado;
  QChar estagio = u' ';
};

class TPesagemCarga {
 public:
  explicit TPesagemCarga(TDmTSI& dm);

  TipoPesagem Tipo(int codTipoPesagem);
  Cabecalho LeCabecalho(qint64 nuPesagem);
  // The rows in SEQUENCIA order with the state of each row's release.
  QList<Linha> Linhas(qint64 nuPesagem);
  int ContaPesagens(qint64 nuPesagem);
  // Recomputes and writes the status under the header's lock (in the
  // caller's transaction, or one of its own); answers it.
  QChar AtualizaStatus(qint64 nuPesagem);
  void GravaStatus(qint64 nuPesagem, QChar status);

  // "Veículo informado já está em uso na pesagem [%d]" when another header
  // with the vehicle is not finished.
  void VerificaVeiculoEmUso(int codVeiculo, qint64 nuPesagem);
  // The header's TIPOPESAGEM: the letter of its type ('E', 'S', 'A'), which
  // the liberator's approval of a deviation reads to finish the weighing.
  QString TipoDoCabecalho(int codTipoPesagem);
  // A new header (status 'S'), numbered, under the vehicle's row lock.
  qint64 IncluiCabecalho(Cabecalho c);
  // The header changed (vehicle, driver, company, type, link), under the
  // vehicle's row lock; refused on a finished weighing. The conference
  // rows follow the link.
  void AlteraCabecalho(const Cabecalho& c);
  // The link is frozen once row 1 holds its closing reading.
  bool VinculoCongelado(qint64 nuPesagem);

  // The lists a header's codes are chosen from and checked against: the
  // open load orders of the company that have notes of the type's movement
  // types; the company's notes of the last DIASNOTAPESAGEM days.
  struct Lista {
    QString sql;
    QList<QPair<QString, db::BoundValue>> binds;
  };
  Lista ListaOrdensCarga(int codEmp, const TipoPesagem& t);
  Lista ListaNotas(int codEmp);
  // "Linha não encontrada!" when the header's link is not in its list.
  void ValidaVinculo(const Cabecalho& c);

  // The checks before a new reading (with the user's include right).
  void VerificaAntesDePesar(qint64 nuPesagem, bool podeIncluir);

  // ---- the reading dialog ----
  // What is read and where; "Erro obtendo menor sequência: Pesagem não
  // encontrada." without the header.
  Leitura DefineLeitura(qint64 nuPesagem);
  // The notes' weight the dialog expects, none without a link.
  std::optional<Decimal> CalculaPrevisto(const Leitura& l);
  // Stores the reading decided in its own transaction under the header's
  // lock; answers the header's status before it. Raises when the row
  // cannot be stored.
  QChar GravaLeitura(const Leitura& l, Decimal valor, int balanca, const QString& manual);

  // ---- after a reading ----
  void VerificaDesvio(qint64 nuPesagem, QChar statusAntes);
  bool SolicitaLiberacaoDesvio(qint64 nuPesagem, int sequencia, const TipoPesagem& t, Decimal percentual,
                               Decimal tolerancia, Decimal notas, Decimal liquido);
  // The expected weight of an incoming truck: returned notes, other-entry
  // notes and other-entry items.
  Decimal PesoEsperadoEntrada(const Cabecalho& c, const TipoPesagem& t);
  Decimal PesoNotasSaida(const Cabecalho& c, const TipoPesagem& t);
  Decimal ConverteUnidade(Decimal quantidade, int codProd, const QString& codVol, const QString& controle);
  // Writes the net weight into a linked note; true when it did (the caller
  // then prints the ticket when the type says so).
  bool AtualizaPesoNota(qint64 nuPesagem);
  // The weighing cycle after the dialog stored a reading: the deviation
  // check and the note weight. True when the ticket is printed now.
  bool AposLeitura(qint64 nuPesagem, QChar statusAntes);

  // ---- conferences ----
  void GeraConferencias(qint64 nuPesagem, std::optional<qint64> vinculoAnterior = std::nullopt);
  void ValidaConferencias(qint64 nuPesagem);
  int ProximoSeq(qint64 nuPesagem);
  // An other entry picked in the selection dialog (a note, or one item).
  void IncluiOutraEntrada(qint64 nuPesagem, qint64 nuNota, QChar tipo, int sequencia = 0, Decimal qtd = {},
                          const QString& codVol = QString());
  // The checks of a conference row before it is posted.
  void VerificaEntrada(qint64 nuPesagem, qint64 nuNota, const QString& conferidoEnt);
  void VerificaOutraEntrada(qint64 nuPesagem, qint64 nuNota, const QString& tipo, const QString& conferidoEnt,
                            int sequencia, Decimal qtd, const QString& codVol);

  // ---- deletion ----
  // The last row; a finished weighing only with the special right. The
  // row's releases stay. False when the user said No.
  bool ExcluiUltima(qint64 nuPesagem, int sequencia, bool podeExcluir, bool podeEspecial);
  // The later reading of the last row.
  void ExclusaoParcial(qint64 nuPesagem, int sequencia, bool podeExcluir);

  // Tests hold two sessions here: inside the transaction, before the lock.
  std::function<void()> DentroDaTransacao;

 private:
  void TravaCabecalho(qint64 nuPesagem);
  int MaiorSequencia(qint64 nuPesagem, bool comLiberacoes);
  QChar StatusAtual(qint64 nuPesagem);
  TDmTSI& dm_;
};

}  // namespace pescarga
