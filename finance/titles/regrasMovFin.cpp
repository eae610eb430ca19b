/*
 * Holds the decisions of the movement window as functions over plain values, so the window only
 * has to copy its state in and out. LePreferencias fills the boxes, Desmarcou keeps each pair
 * usable, and Parametros turns boxes and dates into the values bound to the filter lines. Those
 * lines are put into the query by MontaFiltroPadrao, after which AdicionaParceiroENota may add its
 * conditions. The button rules stand apart and rest on PodeBaixar.
 */
#include "finance/titles/regrasMovFin.h"

#include <QHash>

namespace regrasMovFin {

// Two functions depend on the order: MontaFiltroPadrao recognises the filter by its first line,
// and AdicionaParceiroENota counts on the ORDER BY being last.
const QStringList& LinhasFiltroPadrao() {
  static const QStringList linhas = {
      QStringLiteral("WHERE FIN.DTVENC BETWEEN :DTINI AND :DTFIM"),
      QStringLiteral("AND FIN.CODPARC = PAR.CODPARC"),
      QStringLiteral("AND (FIN.RECDESP = :REC OR FIN.RECDESP = :DESP)"),
      QStringLiteral("AND (FIN.PROVISAO = :SIM OR FIN.PROVISAO = :NAO)"),
      QStringLiteral("AND (:BAIXADOS = 'S' OR FIN.DHBAIXA IS NULL)"),
      QStringLiteral("AND (:PENDENTES = 'S' OR FIN.DHBAIXA IS NOT NULL)"),
      QStringLiteral("AND NOT (PROVISAO = 'S' AND FIN.DHBAIXA IS NOT NULL AND FIN.ORIGEM='E')"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY FIN.DTVENC")};
  return linhas;
}

bool MontaFiltroPadrao(QStringList& sql, int linhaFiltro) {
  // An index equal to the size is accepted and simply appends the filter.
  if (linhaFiltro < 0 || linhaFiltro > sql.size()) return false;
  // Only the first line is compared, so a query that already has the filter keeps whatever was
  // added after that line.
  if (linhaFiltro < sql.size() && sql[linhaFiltro].trimmed() == LinhasFiltroPadrao().first()) return false;
  // Everything from linhaFiltro to the end is dropped, including conditions added earlier by
  // AdicionaParceiroENota.
  sql = sql.mid(0, linhaFiltro) + LinhasFiltroPadrao();
  return true;
}

bool Desmarcou(TCaixas& c, Caixa caixa) {
  // The first argument is the box's state after the click, so true means it is still checked and
  // nothing has to change. With Real and Provisao both unchecked, Provisao is set and the result
  // is true. If the other box is disabled, both stay unchecked.
  auto par = [](bool desmarcada, bool& outra, bool outraHabilitada) {
    if (desmarcada || outra || !outraHabilitada) return false;
    outra = true;
    return true;
  };
  switch (caixa) {
    case Caixa::Receitas: return par(c.Receitas, c.Despesas, c.DespesasHabilitada);
    case Caixa::Despesas: return par(c.Despesas, c.Receitas, c.ReceitasHabilitada);
    case Caixa::Real: return par(c.Real, c.Provisao, true);
    case Caixa::Provisao: return par(c.Provisao, c.Real, true);
    case Caixa::Pendentes: return par(c.Pendentes, c.Baixados, true);
    case Caixa::Baixados: return par(c.Baixados, c.Pendentes, true);
  }
  return false;
}

TParametrosFiltro Parametros(const TCaixas& c, const QDate& inicio, const QDate& fim) {
  auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  TParametrosFiltro p;
  // 9 matches no title: the kind left out.
  p.Rec = c.Receitas ? 1 : 9;
  p.Desp = c.Despesas ? -1 : 9;
  // With only Real checked both values are "N" and the OR in the filter keeps one kind; with both
  // boxes checked they are "S" and "N" and either kind passes.
  p.Sim = c.Provisao ? QStringLiteral("S") : QStringLiteral("N");
  p.Nao = c.Real ? QStringLiteral("N") : QStringLiteral("S");
  // Each "S" switches off one condition on DHBAIXA. Pendentes "S" with Baixados "N" leaves only
  // the test for a null DHBAIXA, which keeps the open titles.
  p.Pendentes = sn(c.Pendentes);
  p.Baixados = sn(c.Baixados);
  p.DtIni = inicio.isValid() ? inicio : QDate(1899, 12, 30);
  p.DtFim = fim.isValid() ? fim : QDate(9999, 12, 31);
  return p;
}

void AdicionaParceiroENota(QStringList& sql, bool temParceiro, bool temNota) {
  // Inserting at size - 1 pushes the ORDER BY down, so the partner condition comes first and the
  // note condition follows it. An empty list takes the line at 0, where size - 1 would be
  // negative.
  auto antesDaUltima = [&sql](const QString& linha) { sql.insert(sql.isEmpty() ? 0 : sql.size() - 1, linha); };
  if (temParceiro) antesDaUltima(QStringLiteral("AND FIN.CODPARC = :CODPARC"));
  if (temNota) antesDaUltima(QStringLiteral("AND NUMNOTA = :NUMNOTA"));
}

TPeriodo PeriodoVencimento(int tipoVencto, const QDate& hoje, int ultimos, int proximos) {
  switch (tipoVencto) {
    case 1: {
      // Qt numbers the days Monday 1 to Sunday 7: back to the last Sunday.
      const QDate domingo = hoje.addDays(-(hoje.dayOfWeek() % 7));
      return {domingo, domingo.addDays(6)};
    }
    case 2: return {QDate(hoje.year(), hoje.month(), 1), QDate(hoje.year(), hoje.month(), hoje.daysInMonth())};
    // Parametros reads two empty dates as its widest range.
    case 3: return {};
    case 4: return {hoje.addDays(-ultimos), hoje.addDays(proximos)};
    default: return {hoje, hoje};
  }
}

// The name=value lines as a table.
QHash<QString, QString> ValoresPreferencias(const QStringList& linhas) {
  QHash<QString, QString> v;
  for (const QString& l : linhas) {
    const int igual = l.indexOf(QLatin1Char('='));
    // A line without a name before the '=' is skipped. Only the first '=' splits, so "Nota=1=2"
    // gives "1=2", and a repeated name keeps its last value.
    if (igual > 0) v.insert(l.left(igual), l.mid(igual + 1));
  }
  return v;
}

TPreferencias LePreferencias(const QStringList& linhas) {
  const QHash<QString, QString> v = ValoresPreferencias(linhas);
  TPreferencias p;
  // The default serves only a missing name: "Receitas=" is present and reads false although its
  // default is true.
  auto logico = [&v](const char* nome, bool padrao) {
    const auto it = v.constFind(QLatin1String(nome));
    return it == v.cend() ? padrao : it->trimmed() == QLatin1String("S");
  };
  // Resize goes through here too, so an unreadable one becomes 0 and not its default of 30.
  auto numero = [&v](const char* nome, int padrao) {
    const auto it = v.constFind(QLatin1String(nome));
    if (it == v.cend()) return padrao;
    bool ok = false;
    const int n = it->trimmed().toInt(&ok);
    return ok ? n : 0;
  };
  // The two enabled flags are not among the stored lines and keep the true of TCaixas until the
  // caller sets them.
  p.Caixas.Receitas = logico("Receitas", true);
  p.Caixas.Despesas = logico("Despesas", true);
  p.Caixas.Real = logico("Real", true);
  p.Caixas.Provisao = logico("Provisao", false);
  p.Caixas.Pendentes = logico("Pendentes", true);
  p.Caixas.Baixados = logico("Baixados", false);
  p.Parceiro = v.value(QStringLiteral("Parceiro")).trimmed();
  p.Nota = v.value(QStringLiteral("Nota")).trimmed();
  p.RecargaAutomatica = logico("popRecarga", false);
  p.AVista = logico("AVista", false);
  p.TipoVencto = numero("TipoVencto", 0);
  p.Ultimos = numero("Ultimos", 0);
  p.Proximos = numero("Proximos", 0);
  p.Resize = numero("Resize", 30);
  return p;
}

QStringList GravaPreferencias(const TPreferencias& p, const QStringList& anteriores) {
  auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  // These names must match the ones LePreferencias looks up, or the setting falls back to its
  // default on the next read.
  QStringList linhas = {QStringLiteral("Receitas=") + sn(p.Caixas.Receitas),
                        QStringLiteral("Despesas=") + sn(p.Caixas.Despesas),
                        QStringLiteral("Real=") + sn(p.Caixas.Real),
                        QStringLiteral("Provisao=") + sn(p.Caixas.Provisao),
                        QStringLiteral("Pendentes=") + sn(p.Caixas.Pendentes),
                        QStringLiteral("Baixados=") + sn(p.Caixas.Baixados),
                        QStringLiteral("Parceiro=") + p.Parceiro.trimmed(),
                        QStringLiteral("Nota=") + p.Nota.trimmed(),
                        QStringLiteral("popRecarga=") + sn(p.RecargaAutomatica),
                        QStringLiteral("AVista=") + sn(p.AVista),
                        QStringLiteral("Resize=") + QString::number(p.Resize)};
  // What the bar does not own (the period) stays as it was written.
  const QHash<QString, QString> v = ValoresPreferencias(anteriores);
  // A period name absent before is not added, so LePreferencias goes on applying its default.
  // Other unknown names in anteriores are dropped.
  for (const char* nome : {"TipoVencto", "Ultimos", "Proximos"})
    if (v.contains(QLatin1String(nome))) linhas << QLatin1String(nome) + QLatin1Char('=') + v.value(QLatin1String(nome));
  return linhas;
}

TEstadoBotao EstadoBotaoBaixa(const TTituloBotao& t, const TDireitosBaixa& d) {
  TEstadoBotao e;
  const QString provisao = t.Provisao.trimmed();
  bool possivel;
  if (!t.Vazio && t.Baixado) {
    e.Caption = QStringLiteral("E&storno");
    // Reversal demands exactly "N", while the write-off below only rules out "S": a blank Provisao
    // allows the write-off but not the reversal.
    possivel = !d.SemEstorno && t.RecDesp != 0 && provisao == QLatin1String("N");
  } else {
    e.Caption = QStringLiteral("&Baixa");
    possivel = !t.Vazio && t.RecDesp != 0 && provisao != QLatin1String("S");
  }
  // The caption is already set, so a disabled button still shows which of the two actions it
  // stands for.
  if (!possivel) return e;
  // Reversal needs the same right as the write-off, on top of the SemEstorno test above.
  e.Habilitado = PodeBaixar(t.RecDesp, d);
  return e;
}

bool PodeBaixar(int recDesp, const TDireitosBaixa& d) {
  // The user's own right of the title's kind wins over the special right.
  const QVariant& proprio = recDesp == 1 ? d.BaixaRec : d.BaixaDesp;
  if (proprio.isNull() || !proprio.isValid()) return d.PodeEspeciais;
  // A filled value other than "S" refuses even a user who has the special right.
  return proprio.toString().trimmed() == QLatin1String("S");
}

QString MsgSemDireitoBaixa(int recDesp, qint64 nuFin) {
  return (recDesp == 1 ? QStringLiteral("Usuário sem acesso a baixas de receitas")
                       : QStringLiteral("Usuário sem acesso a baixas de despesas")) +
         QStringLiteral(" (Nro Único %1).").arg(nuFin);
}

}  // namespace regrasMovFin
