#pragma once
// The rules of the financial movement window that need no widget: the
// filter part of its title query and the values bound to it, the boxes that
// go in pairs, the due-date periods of the preferences, the preferences as
// the user's form settings keep them, and the state of the write-off and
// apportionment buttons.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace regrasMovFin {

// The filter part of the title query, in its order (the company-visibility
// markers are two lines), ending with the default order.
const QStringList& LinhasFiltroPadrao();

// Rewrites the query text from the line `linhaFiltro` on with the filter
// part, unless that line (trimmed) already is the filter's first line.
// True when the text changed.
bool MontaFiltroPadrao(QStringList& sql, int linhaFiltro);

// The filter bar's boxes.
struct TCaixas {
  bool Receitas = true, Despesas = true;
  bool Real = true, Provisao = false;
  bool Pendentes = true, Baixados = false;
  // A user without receivables or payables has that box disabled.
  bool ReceitasHabilitada = true, DespesasHabilitada = true;
};
enum class Caixa { Receitas, Despesas, Real, Provisao, Pendentes, Baixados };
// Unchecking the last checked box of a pair checks the other one (for
// "Receitas"/"Despesas" only when the other is enabled). Returns whether
// the other box was checked.
bool Desmarcou(TCaixas& caixas, Caixa caixa);

// The values bound to the filter part.
struct TParametrosFiltro {
  int Rec = 1, Desp = -1;
  QString Sim, Nao, Pendentes, Baixados;
  QDate DtIni, DtFim;
};
// From the boxes and the typed period: an empty end reads to 31/12/9999,
// an empty start from the zero date (30/12/1899).
TParametrosFiltro Parametros(const TCaixas& caixas, const QDate& inicio, const QDate& fim);
// The partner and the document number typed add their conditions before
// the last line (the order).
void AdicionaParceiroENota(QStringList& sql, bool temParceiro, bool temNota);

// The due-date period of the preference TipoVencto seen from the server's
// date: 0 today; 1 the week from the last Sunday (today included); 2 the
// month; 3 none (both dates empty); 4 today minus `ultimos` to today plus
// `proximos`. Another value reads as 0.
struct TPeriodo {
  QDate Inicio, Fim;
};
TPeriodo PeriodoVencimento(int tipoVencto, const QDate& hoje, int ultimos = 0, int proximos = 0);

// The window's preferences ("FinMov" of the user's form settings).
struct TPreferencias {
  TCaixas Caixas;
  QString Parceiro, Nota;
  bool RecargaAutomatica = false;
  bool AVista = false;
  int TipoVencto = 0, Ultimos = 0, Proximos = 0;
  int Resize = 30;
};
// Reads name=value lines; a name missing takes its default, and a day count
// that is no number reads 0.
TPreferencias LePreferencias(const QStringList& linhas);
// The name=value lines of the bar's own preferences (the period ones are
// written by the finance preferences dialog and kept as they were).
QStringList GravaPreferencias(const TPreferencias& p, const QStringList& anteriores);

// The write-off button of the current title.
struct TTituloBotao {
  bool Vazio = false;     // no title listed
  bool Baixado = false;   // DHBAIXA filled
  int RecDesp = 0;
  QString Provisao;       // "S" / "N"
};
struct TDireitosBaixa {
  bool PodeEspeciais = false;
  bool SemEstorno = false;  // CONTACESSO holds "X"
  QVariant BaixaRec, BaixaDesp;  // TSIUSU.BAIXAREC / BAIXADESP; null: the special right decides
};
struct TEstadoBotao {
  QString Caption;
  bool Habilitado = false;
};
TEstadoBotao EstadoBotaoBaixa(const TTituloBotao& titulo, const TDireitosBaixa& direitos);
// Whether the user may write off a title of that kind (RECDESP 1: a
// receivable, else a payable): BAIXAREC / BAIXADESP when set, else the
// special right.
bool PodeBaixar(int recDesp, const TDireitosBaixa& direitos);
// The refusal of a title the user may not write off.
QString MsgSemDireitoBaixa(int recDesp, qint64 nuFin);
// The apportionment button follows the special right.
inline bool BotaoRateioHabilitado(bool podeEspeciais) { return podeEspeciais; }

}  // namespace regrasMovFin
