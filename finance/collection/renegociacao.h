#pragma once
// Renegotiation of open titles, apart from its window: the candidate query
// built from the filter panel with every typed value bound, the valuation
// of the chosen titles at a reference date (late interest and fine, index
// correction, the monthly accrual of titles kept in a fixed currency,
// embedded values and taxes), the checks of the chosen titles, the
// instalment plan, the checks of the new titles against the chosen ones,
// and the writes: create, apply edits and undo, each in one transaction (a
// savepoint inside a caller's) under row locks of the titles it replaces.
//
// Title rows travel as column-name maps (upper case), as read with
// SELECT * FROM TGFFIN, so a new title copies every column of the first
// chosen title.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace renegociacao {

using num::Decimal;
using TTitulo = QVariantMap;

// ---- settings -------------------------------------------------------------------------
struct TParametros {
  bool TravaAltDhMov = false;   // TRAVAALTDHMOV
  bool PreservaUsuario = false; // RENPRESEVUSU
  bool NaoAlteraDtNeg = false;  // NALTDTNEG
  Decimal TaxaJuroMinima;       // RENTAXJUROMIN, percent a month
  qint64 DiasValJuro = 0;       // RENDIASVALJUR (the user's TSIUSU value when set)
  bool Menor = false;           // RENMENOR
  bool DescontoMaior = false;   // RENDESCMAIOR
  bool MultiEmpresa = false;    // RENMULTEMP
  bool TipoTitulo = false;      // RENEGTIPTIT
  qint64 ContaPadrao = 0;       // CONTAPADRAOFIN (per user)
  bool CopiaNota = false;       // RENEGNOTA
  bool ParceiroDiferente = false;  // RENEGPARCDIF
  qint64 RelatorioVisualizar = 0;  // COBTITVISU
  // The finance settings of interest.
  bool JuroSimples = false;     // JUROSIMPLES "S", or JUROSIMPLESCP's INTEIRO 0
  bool ModoSimplesComposto = false;  // a JUROSIMPLESCP row exists
  qint64 TipoJuroModo = -1;     // JUROSIMPLESCP's INTEIRO
  qint64 QtdDiaCalcJS = 0;
  Decimal TaxaDiaAtraso, PercMulta;  // percent
  // The release control of the finance (instalment counts by TGFQPR).
  bool ControlaLiberacao = true;
};
// Reads the settings of the logged user.
TParametros CarregaParametros(TDmTSI& dm);

// ---- the filter -------------------------------------------------------------------------
struct TFiltro {
  QString Renegociacao, Empresa, Parceiro, OrdemCarga;  // as typed
  QDate PeriodoInicio, PeriodoFim;                      // null: not set
  bool Receitas = true, Despesas = false, MostrarRenegociados = false;
  QString NotaInicio, NotaFim;                          // 0 or empty: no bound
  QString Ordem = QStringLiteral("NUMNOTA");            // a column of the list
  bool Descendente = false;
  // A condition of the saved filter (its stored definition), its values
  // already bound by the caller in ParametrosFiltroSalvo.
  QString CondicaoFiltroSalvo;
  QList<QPair<QString, QVariant>> ParametrosFiltroSalvo;
};
struct TConsulta {
  QString Sql;
  QList<QPair<QString, QVariant>> Parametros;
};
// A typed code as an integer: empty gives 0; anything but digits (an
// optional minus sign) is refused with "Valor inválido em <campo>: <texto>".
qint64 CodigoDigitado(const QString& texto, const QString& campo);
// The candidate query: refuses a period that starts after it ends, a filter
// without partner, renegotiation, load order or saved filter, and an order
// column that is not a column of the list.
TConsulta MontaConsulta(const TFiltro& f);
// The renegotiation's new titles (R given) or an empty list (R 0).
TConsulta ConsultaNovos(qint64 renegociacao);
// The "Tipo" text of a title.
QString TextoTipo(int recDesp, qint64 nuReneg);
// Reads the rows of a query.
QList<TTitulo> Le(db::Connection& c, const TConsulta& q);

// ---- valuation --------------------------------------------------------------------------
// What the instalment dialog says.
enum Tipo { JuroSimples = 0, JuroComposto = 1, JuroCompostoFixas = 2, Duplicacao = 3, JuroSimplesComposto = 4 };
enum Gravacao { SomadoAoValor = 0, SeparadoDoValor = 1, SeparadoNegociado = 2 };
enum ModoDescontos { Zerar, Parcelar, Manter, Nenhum };
struct TOpcoes {
  int Tipo = JuroSimples;
  int Parcelas = 1;
  Decimal Juro, Multa;  // percent per period
  QString Frequencia = QStringLiteral("Mensal");
  int Dias = 30;
  bool ComEntrada = false;
  Decimal Entrada;
  QChar BaseVencimento = QLatin1Char('O');  // O original, N negotiation, H today, U typed
  QDate DataInformada;
  int GravaJuros = SeparadoDoValor, GravaMulta = SeparadoDoValor;
  bool HistoricoParcela = false;
  bool JurosAteDataAtual = false;
  ModoDescontos Modo = Zerar;
};
// The period of the frequency in days.
int PeriodoFrequencia(const QString& frequencia, int dias);

struct TAvaliacao {
  Decimal T, J, M, JT, MT, D, JE, ME, A, B;
  // [0] receivables, [1] payables: INSS, INSS RETIDO, ISS, ISS RETIDO, IRF, IRF RETIDO.
  Decimal Impostos[2][6];
  Decimal Locacao, Taxa;
  bool Receita = false, Despesa = false;
  QDate DataBase, VencInicComum;
  QString Historico;
  int RecDespPadrao = 1;
  QList<TTitulo> Titulos;          // the chosen titles with VLRJURO and VLRMULTA of the valuation
  // Titles valued by the monthly accrual (a fixed currency): their months
  // are computed again and written to TGFJUM by the create only.
  QList<qint64> TitulosJuroMensal;
  QDate Referencia;
};
static const char* const kNomesImpostos[6] = {"INSS", "INSS RETIDO", "ISS", "ISS RETIDO", "IRF", "IRF RETIDO"};

// Interest by the title type's rule for one receivable, d days late, base
// p0 (value plus correction), rate r (daily outside the mode, per period L
// inside it): simple or compound, rounded to the cent (halves to even).
Decimal JuroAtraso(Decimal p0, int d, Decimal r, int periodo, const TParametros& p, int diasAtraso);
// The correction factor of the index currency between the due date's month
// and the reference date (TSICOT of kind 'I', newest first).
Decimal FatorCorrecao(db::Connection& c, int codMoeda, const QDate& vencimento, const QDate& referencia);

// Values the chosen titles at `referencia`. `renegociacao` is the typed
// number (signs by NURENEG), 0 otherwise.
TAvaliacao Avalia(TDmTSI& dm, const QList<TTitulo>& escolhidos, const QDate& referencia, const TOpcoes& o,
                  const TParametros& p, qint64 renegociacao);

// ---- checks of the chosen titles -------------------------------------------------------
void VerificaSelecao(db::Connection& c, const QList<TTitulo>& escolhidos);
void VerificaComissaoOrigem(db::Connection& c, const QList<TTitulo>& escolhidos);
void VerificaMisturaImpostos(const TAvaliacao& a);
void VerificaOrigemArmazem(db::Connection& c, const QList<TTitulo>& escolhidos);
// With the extra columns AD_VLRLOC and AD_TXBOL: one slip fee for all.
void VerificaTaxaBoleto(const QList<TTitulo>& escolhidos);
// The common note of the chosen titles to copy (0 for none), after the
// contact and note checks.
struct TNotaCopia {
  qint64 NuNota = 0;
  bool Pendente = false;
};
TNotaCopia VerificaContatosENotas(db::Connection& c, const QList<TTitulo>& escolhidos, const TParametros& p,
                                  bool contatosIguais);

// ---- the plan ---------------------------------------------------------------------------
struct TContexto {
  QDateTime Servidor;        // the server's date-time
  qint64 Renegociacao = 0;   // N, taken by the caller when still 0
  qint64 CodUsu = 0;
  std::function<qint64()> NovoNufin;
};
// JuroSimples and JuroComposto of the window.
Decimal ValorJuroSimples(Decimal taxa, Decimal valor);
Decimal ValorJuroComposto(int k, Decimal taxa, Decimal valor);
// The annuity payment of `total` over n periods at rate i (inicio: paid at
// the start of each period).
Decimal Prestacao(Decimal total, int n, Decimal taxa, bool inicio);
// The new titles of the plan, built in a list of their own: a failing plan
// leaves nothing.
QList<TTitulo> MontaPlano(const TAvaliacao& a, const TOpcoes& o, const TParametros& p, const TContexto& ctx);
// The per-instalment shares of the simple-and-compound mode: principal,
// interest, fine, embedded and negotiated shares and the total divided.
struct TParcelaModo {
  Decimal Parcela, Juro, Multa, JuroEmbut, MultaEmbut, JuroNegoc, MultaNegoc, Total;
};
TParcelaModo ParcelaModo(const TAvaliacao& a, const TOpcoes& o);
// Recomputes a new title's interest and fine at its due date from the
// shares (the simple-and-compound mode; nothing with a zero rate). The plan
// runs it on every instalment but the entry, the window when a due date
// changes.
void RecalculaParcela(TTitulo& t, const TParcelaModo& s, const TOpcoes& o, const TParametros& p);
// ValorMaisJuros of a new title ("Total" of the grid).
Decimal ValorMaisJuros(const TTitulo& t);

// ---- checks of the new titles -----------------------------------------------------------
// A question answered OK (true) or Cancel (false).
using Pergunta = std::function<bool(const QString&)>;
// The totals of the new titles against the chosen ones; false when a
// question was answered Cancel (abort silently).
bool ConfereTotais(const TAvaliacao& a, const QList<TTitulo>& novos, const TParametros& p, const Pergunta& pergunta);
void VerificaJuroMinimo(const QList<TTitulo>& escolhidos, const QList<TTitulo>& novos, const TParametros& p);
void VerificaQuantidadeParcelas(TDmTSI& dm, const QList<TTitulo>& escolhidos, int novos, const TParametros& p);

// ---- writes -----------------------------------------------------------------------------
struct TCriacao {
  TAvaliacao Avaliacao;      // the chosen titles as read and valued
  QList<TTitulo> Novos;
  TParametros Parametros;
  qint64 Renegociacao = 0;   // N
  bool MantemNossoNumero = false;
  bool ContatosIguais = false;
  bool MetasPorVencimento = false;
};
struct TResultado {
  QList<qint64> Substituidos, Novos;
  QList<qint64> NotasCopiadas;
};
// "Numeração estourada para Renegociação!" when the counter is exhausted.
qint64 NovoNumeroRenegociacao(TDmTSI& dm);
// Writes the renegotiation after the checks of the chosen titles and, with
// `pergunta`, the totals check (a question answered Cancel writes nothing
// and answers an empty result). Every replaced title is locked and read
// again: one settled, renegotiated or changed since it was read refuses
// the whole.
TResultado Cria(TDmTSI& dm, TCriacao& r, const Pergunta& pergunta = {});
// "Renegociação já possui parcela baixada, ..." / "Algum título desta
// renegociação já foi renegociado novamente.".
void VerificaRenegociacaoAlteravel(db::Connection& c, qint64 n);
// Applies edits of the new titles of renegotiation n (existing rows only).
// Every new title of n is locked and checked again inside the transaction:
// one settled meanwhile refuses the whole. `antesDeTravar` runs after the
// first check and before the transaction (tests meet another user there).
void Altera(TDmTSI& dm, qint64 n, const QList<TTitulo>& editados, const std::function<void()>& antesDeTravar = {});
// Undoes renegotiation n: its new titles are locked and checked inside the
// transaction, and only open ones are deleted. `antesDeGravar` runs after
// the locked read and its checks, before the first write.
void Desfaz(TDmTSI& dm, qint64 n, bool metasPorVencimento, const TParametros& p,
            const std::function<void()>& antesDeGravar = {});
// The goals of the operation types by due date, recomputed for the periods
// of the titles' due dates.
void AtualizaMetasVencimento(TDmTSI& dm, const QList<TTitulo>& titulos);

}  // namespace renegociacao
