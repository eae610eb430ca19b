#pragma once
// Duplicate formation, apart from its window: the open titles of a period
// without duplicate number (or a range of numbers to print again), their
// groups (by partner code or head office, company, bank, account and
// date), each group's common due date, the totals and the question, and
// the write of every duplicate in its own transaction: the group's titles
// locked and read again, the number claimed from the company's counter in
// that transaction, the titles stamped, or replaced by one renegotiation
// title for their net total.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "finance/collection/renegociacao.h"
#include "platform/num/Decimal.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace formacaoDup {

using num::Decimal;
using TTitulo = QVariantMap;
using renegociacao::TConsulta;

enum CampoData { Negociacao = 0, Movimento = 1, Vencimento = 2 };
enum Ajuste { Primeiro = 0, Ultimo = 1, Media = 2, Fixo = 3 };

struct TFiltro {
  QDate Inicio, Fim;
  int Campo = Vencimento;
  bool Receitas = true, Despesas = false;
  bool Agrupar = false, PorEmpresa = true, PorBanco = false, PorConta = false, PorMatriz = false;
  bool PelaDataFiltro = false;             // "pela data do Filtro"; else "todos no Período"
  bool Reimpressao = false;
  qint64 DuplicataInicio = 0, DuplicataFim = 0;
  bool PreservaDesdobDupl = false, Renegociar = false;
  QList<qint64> Notas;                     // note mode: the notes' open receivables
  // Without grouping: the column ordering the list (NUFIN: partner name,
  // date, number) and its direction.
  QString Ordem = QStringLiteral("NUFIN");
  bool Descendente = false;
  // A condition of the saved filter and its bound values.
  QString CondicaoFiltroSalvo;
  QList<QPair<QString, QVariant>> ParametrosFiltroSalvo;
};
// The origin of a list column the list can be ordered by; "Impossível
// ordenar por este campo !" for any other.
QString OrigemOrdem(const QString& campo);
// The list's query, after the checks of the period or the reprint range.
TConsulta MontaLista(const TFiltro& f);
// The date column of the filter.
QString ColunaData(int campo);

struct TOpcoes {
  bool Agrupar = false, Renegociar = false, SoVarios = false;
  int Ajuste = Primeiro;
  QDate DataFixa;
  int TitulosPorDuplicata = 500;           // the our-number option gives the titles per slip
  qint64 TipoTitulo = 0;                   // 0 keeps each title's type
  int CodBco = -1, CodCtaBcoInt = -1;      // the chosen bank and account (-1: the title's own)
  bool PreservaDesdobDupl = false;
  bool NaoAlteraDtNeg = false;             // NALTDTNEG
  bool PorMatriz = false;
  qint64* NumeroManual = nullptr;          // payables only: the next number typed by the user (0: none)
  // Called once a group's titles are locked and read again, before anything
  // of its duplicate is written (tests hold two users there).
  std::function<void()> TitulosLidos;
};

// The group key of a title: the partner code (the head office's with
// PorMatriz), then company, bank, account and filter date as asked;
// the title number without grouping.
QString Chave(const TTitulo& t, const TFiltro& f);
struct TGrupo {
  QList<int> Linhas;   // positions in the list
  bool Unico = false;  // one title only
  QDate Vencimento;
};
// The duplicates of the list in order: rows of the same key, at most N a
// duplicate; each with its common due date (hoje for "Média").
QList<TGrupo> Agrupa(const QList<TTitulo>& lista, const TFiltro& f, const TOpcoes& o, const QDate& hoje);
// The common due date of these rows.
QDate VencimentoDoGrupo(const QList<TTitulo>& titulos, const TOpcoes& o, const QDate& hoje);

struct TTotais {
  int QtdReceitas = 0, QtdDespesas = 0;
  Decimal TotalReceitas, TotalDespesas;
  int QtdTitulos = 0, QtdDuplicatas = 0;
  Decimal TotalDuplicatas;
};
// The totals of the status line; refuses a list without titles to form.
TTotais Totais(const QList<TTitulo>& lista, const QList<TGrupo>& grupos, const TOpcoes& o);
QString Confirmacao(const TTotais& t);
// Whether the titles do not share the first one's bank and account (an
// account of 0 always differs): the bank and account are asked then.
bool PedeContaBancaria(const QList<TTitulo>& lista);

struct TResultado {
  QList<qint64> Duplicatas;     // the numbers formed
  QList<qint64> NovosTitulos;   // renegotiation titles stored
  QStringList Avisos;           // groups passed over
  QList<QList<qint64>> Titulos; // per duplicate, the titles to print
  QString Mensagem;             // the closing report
};
// Forms the duplicates of the groups. Each duplicate is one transaction (a
// savepoint inside a caller's); a failure stops the run and keeps the
// duplicates committed before it.
// `progresso` gets the titles done and the total before each duplicate;
// false stops the run with "Cancelado a pedido do usuário." before that
// duplicate's transaction (those formed before it stay).
TResultado Forma(TDmTSI& dm, const QList<TTitulo>& lista, const QList<TGrupo>& grupos, const TOpcoes& o,
                 const std::function<bool(int, int)>& progresso = {});

// What the formed duplicates print with "Imprimir usando modelo TXT?": with
// the our-number option, the slip of each duplicate that is one receivable
// title (the renegotiation title stored, or a group of one) with its
// account, and nothing for the others; without it, the duplicates' model
// over each duplicate's titles.
struct TImpressao {
  bool Boleto = false;
  QList<qint64> Titulos;
  int Conta = 0;
};
QList<TImpressao> Impressoes(db::Connection& c, const TResultado& r, bool nossoNumero);

// The titles to print per duplicate number of a reprint list (in list
// order): a title without renegotiation with the others of its number; a
// renegotiated one with every title of its renegotiation (TGFREN) when it
// has two or more, else alone.
QList<QPair<qint64, QList<qint64>>> ListasReimpressao(db::Connection& c, const QList<TTitulo>& lista);

}  // namespace formacaoDup
