// The generation of a company's book rows from its confirmed notes of a
// period: the note query (all notes, and the two sides of transfers), the
// NF-e conditions, the per-day passes, the rows written from a note's
// header (complements, services, coupon substitutes, freight) or from its
// item groups, and the observation rows of return notes.
#include <QElapsedTimer>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace livros {

namespace {
namespace geracaoNotas {

QString Plural(int n) { return n < 2 ? QString() : QStringLiteral("s"); }

// " %d nota%1:s gerada%1:s." and its siblings: the count and the plural
// ending of every word marked with %s.
QString Linha(const char* modelo, int n) {
  return QString::fromUtf8(modelo).arg(n).replace(QStringLiteral("%s"), Plural(n));
}

// The codes of `sql` (its "%1" holds the condition on `coluna`) for a list
// of codes, one statement per 900.
QSet<qint64> CodigosEmLotes(db::Connection& c, const QString& sql, const QString& coluna, QList<qint64> codigos) {
  std::sort(codigos.begin(), codigos.end());
  codigos.erase(std::unique(codigos.begin(), codigos.end()), codigos.end());
  QSet<qint64> r;
  constexpr qsizetype kLote = 900;
  for (qsizetype i = 0; i < codigos.size(); i += kLote) {
    const TCondicaoCodigos cond = CondicaoListaCodigos(coluna, codigos.mid(i, kLote));
    for (const QVariant& v : c.SelectColumn(sql.arg(cond.Texto), ValoresCodigos(cond))) r.insert(v.toLongLong());
  }
  return r;
}


}  // namespace geracaoNotas
}  // namespace

QString TDmGeracao::TempoDecorrido(qint64 ms) {
  const qint64 s = ms / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QList<std::pair<TDateTime, TDateTime>> TDmGeracao::Passos(TDateTime inicio, TDateTime fim, qint64 nuNota) const {
  QList<std::pair<TDateTime, TDateTime>> passos;
  inicio = os::DateOf(inicio);
  fim = os::DateOf(fim);
  if (LIVDIAADIA && nuNota == 0) {
    for (TDateTime d = inicio; d <= fim; d += 1) passos.append({d, d});
  } else {
    passos.append({inicio, fim});
  }
  return passos;
}

QString TDmGeracao::CondicaoNFe(bool verificacao) const {
  const QString nfe = QStringLiteral(
      "(GEMP.NFE IS NOT NULL AND GEMP.NFE IN ('1','2') AND TPO.NFE IS NOT NULL AND TPO.NFE IN ('N','C','A'))");
  const QString producao = CertificacaoPAF ? QStringLiteral("COALESCE(CAB.TPAMBNFE, 1) IN (1, 2)")
                                           : QStringLiteral("COALESCE(CAB.TPAMBNFE, 1) = 1");
  const QString pendente = QStringLiteral("(CAB.STATUSNFE IS NOT NULL AND CAB.STATUSNFE IN ('I','E','P'))");
  const QString aprovada = QStringLiteral("(CAB.STATUSNFE IS NOT NULL AND CAB.STATUSNFE = 'A')");
  const QString seguranca = QStringLiteral("(CAB.TPEMISNFE IS NOT NULL AND CAB.TPEMISNFE = 2)");
  if (verificacao) return QStringLiteral(" AND (%1 AND %2)").arg(producao, pendente);
  return QStringLiteral(" AND (NOT %1 OR (%2 AND (%3 OR %4)))").arg(nfe, producao, seguranca, aprovada);
}

QString TDmGeracao::SqlNotas(const TArgsNotas& a, bool verificacao) const {
  // Every part: confirmed notes of the companies that keep books, the
  // given note, the NF-e condition.
  QString comum = QStringLiteral(" AND CAB.STATUSNOTA = 'L' AND GEMP.GERARLIVROS = 'S'");
  if (a.Empresa != 0) comum += QStringLiteral(" AND CAB.CODEMP = :CODEMP");
  if (a.NuNota != 0) comum += QStringLiteral(" AND CAB.NUNOTA = :NUNOTA");
  comum += CondicaoNFe(verificacao);
  const QString dataEntrada =
      QStringLiteral("COALESCE(CAB.DTENTSAI, CAB.DTNEG) >= :DTINI AND COALESCE(CAB.DTENTSAI, CAB.DTNEG) < :DTFIM");
  const QString dataSaida = QStringLiteral("CAB.DTNEG >= :DTINI AND CAB.DTNEG < :DTFIM");
  QString sql = SqlNotaLivro(QStringLiteral("TPO.ATUALLIVFIS")) + QStringLiteral(" WHERE ((TPO.ATUALLIVFIS = :ENTRADA AND ") +
                dataEntrada + QStringLiteral(") OR (TPO.ATUALLIVFIS = :SAIDA AND ") + dataSaida +
                QStringLiteral(")) AND CAB.TIPMOV <> :PRODUCAO") + comum;
  if (a.Transferencias && temTransferencia_) {
    sql += QStringLiteral(" UNION ALL ") + SqlNotaLivro(QStringLiteral("'E'")) +
           QStringLiteral(" WHERE CAB.TIPMOV = 'T' AND TPO.ATUALLIVFIS = :TRANSFENT AND ") + dataEntrada + comum;
    sql += QStringLiteral(" UNION ALL ") + SqlNotaLivro(QStringLiteral("'S'")) +
           QStringLiteral(" WHERE CAB.TIPMOV = 'T' AND TPO.ATUALLIVFIS = :TRANSFSAI AND ") + dataSaida + comum;
  }
  return sql + QStringLiteral(" ORDER BY 2, 1, ENTSAI");
}

QList<TNotaLivro> TDmGeracao::AbreNotas(const TArgsNotas& a, TDateTime inicio, TDateTime fim, bool verificacao) {
  conv::Binds b{{QStringLiteral("DTINI"), conv::Dia(inicio)},
                {QStringLiteral("DTFIM"), conv::Dia(fim + 1)},
                {QStringLiteral("ENTRADA"), conv::Txt(a.Entradas ? QStringLiteral("E") : QStringLiteral(" "))},
                {QStringLiteral("SAIDA"), conv::Txt(a.Saidas ? QStringLiteral("S") : QStringLiteral(" "))},
                {QStringLiteral("PRODUCAO"),
                 conv::Txt(Opcoes.GERARPRODLIVENT ? QStringLiteral("*") : QStringLiteral("F"))}};
  if (a.Empresa != 0) b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
  if (a.NuNota != 0) b.append({QStringLiteral("NUNOTA"), conv::Int(a.NuNota)});
  if (a.Transferencias && temTransferencia_) {
    b.append({QStringLiteral("TRANSFENT"), conv::Txt(a.Entradas ? QStringLiteral("A") : QStringLiteral("."))});
    b.append({QStringLiteral("TRANSFSAI"), conv::Txt(a.Saidas ? QStringLiteral("A") : QStringLiteral("."))});
  }
  QList<TNotaLivro> notas;
  for (const QVariantMap& l : conv::Linhas(dm_.dba, SqlNotas(a, verificacao), b, verificacao)) {
    TNotaLivro n = TNotaLivro::De(l);
    if (semOutrosImpostos_) n.VLROUTROSIMP = Decimal();
    notas.append(n);
  }
  return notas;
}

void TDmGeracao::TravaEmpresas(int empresa) {
  // One generation of a company at a time: a second one waits here and then
  // rewrites the rows whole.
  const QString trava = dm_.dba.GetDialect().RowLockSql();
  if (empresa != 0)
    dm_.dba.SelectColumn(QStringLiteral("SELECT CODEMP FROM TGFEMP WHERE CODEMP = :E") + trava,
                         {{QStringLiteral("E"), conv::Int(empresa)}});
  else
    dm_.dba.SelectColumn(QStringLiteral("SELECT CODEMP FROM TGFEMP WHERE GERARLIVROS = 'S' ORDER BY CODEMP") + trava);
}

void TDmGeracao::LeMarcasPasso(const QList<TNotaLivro>& notas) {
  using geracaoNotas::CodigosEmLotes;
  QList<qint64> nunotas, numeros;
  for (const TNotaLivro& n : notas) {
    nunotas << n.NUNOTA;
    numeros << n.NUMNOTA;
  }
  TMarcasPasso m;
  m.comComponentes = CodigosEmLotes(
      dm_.dba, QStringLiteral("SELECT DISTINCT NUNOTA FROM TGFITE WHERE USOPROD = 'D' AND %1"), QStringLiteral("NUNOTA"),
      nunotas);
  m.comSTTabela = CodigosEmLotes(dm_.dba,
                                 QStringLiteral("SELECT DISTINCT ITE.NUNOTA FROM TGFITE ITE JOIN TGFPRO PRO ON "
                                                "PRO.CODPROD = ITE.CODPROD WHERE ITE.VLRSUBST > 0 AND PRO.CODTAB > 0 "
                                                "AND %1"),
                                 QStringLiteral("ITE.NUNOTA"), nunotas);
  m.numerosCancelados = CodigosEmLotes(
      dm_.dba, QStringLiteral("SELECT DISTINCT NUMNOTA FROM TGFLIV WHERE ORIGEM = 'C' AND %1"), QStringLiteral("NUMNOTA"),
      numeros);
  marcasPasso_ = std::move(m);
}

void TDmGeracao::GeraNotas(const TArgsNotas& a, const TOpcoesEmpresa& opcoes) {
  if (!a.Entradas && !a.Saidas) throw Exception(QStringLiteral("Escolha Entradas, Saídas ou as duas."));
  QElapsedTimer relogio;
  relogio.start();
  QtdeDiferencas = 0;
  EmpresaDestino = a.EmpresaDestino;
  EmpresaArgumento = a.Empresa;
  DefineOpcoes(opcoes);
  if (a.Empresa != 0) {
    const QVariant gera = dm_.dba.SelectValue(QStringLiteral("SELECT GERARLIVROS FROM TGFEMP WHERE CODEMP = :E"),
                                              {{QStringLiteral("E"), conv::Int(a.Empresa)}});
    if (gera.toString().trimmed() != QLatin1String("S"))
      throw Exception(QStringLiteral("Empresa não está marcada para gerar livros."));
  }
  int notas = 0, transferencias = 0, complementos = 0;
  if (AntesDaTrava) AntesDaTrava();
  {
    db::Transaction t(dm_.dba);
    TravaEmpresas(a.Empresa);
    // The generated note rows of the period go; rows typed by hand stay.
    QStringList direcoes;
    if (a.Entradas) direcoes << QStringLiteral("'E'");
    if (a.Saidas) direcoes << QStringLiteral("'S'");
    QString apaga = QStringLiteral(
                        "DELETE FROM TGFLIV WHERE DTFILT >= :DTINI AND DTFILT < :DTFIM AND ORIGEM IN ('A', 'D', 'E') "
                        "AND COALESCE(DIGITADO, 'N') <> 'S' AND ENTSAI IN (%1)")
                        .arg(direcoes.join(QStringLiteral(", ")));
    conv::Binds b{{QStringLiteral("DTINI"), conv::DiaComoMomento(a.Inicio)},
                  {QStringLiteral("DTFIM"), conv::DiaComoMomento(a.Fim + 1)}};
    if (a.Empresa != 0) {
      apaga += QStringLiteral(" AND CODEMPORIG = :CODEMP");
      b.append({QStringLiteral("CODEMP"), conv::Int(a.Empresa)});
    }
    if (a.NuNota != 0) {
      apaga += QStringLiteral(" AND NUNOTA = :NUNOTA");
      b.append({QStringLiteral("NUNOTA"), conv::Int(a.NuNota)});
    }
    dm_.dba.ExecSQL(apaga, b);

    for (const auto& [inicio, fim] : Passos(a.Inicio, a.Fim, a.NuNota)) {
      ++PassosExecutados;
      if (!AbreNotas(a, inicio, fim, true).isEmpty())
        throw Exception(QStringLiteral("Geração interrompida porque existem notas nesse período com situação "
                                       "\"ENVIADA\", \"AGUARDANDO AUTORIZAÇÃO\" ou \"PENDENTE DE RETORNO\"."));
      const QList<TNotaLivro> lista = AbreNotas(a, inicio, fim, false);
      struct Esquece {
        std::optional<TMarcasPasso>& m;
        ~Esquece() { m.reset(); }
      } esquece{marcasPasso_};
      LeMarcasPasso(lista);
      for (const TNotaLivro& nota : lista) {
        if (Progresso) Progresso(notas + transferencias + complementos);
        switch (GeraNota(nota, a)) {
          case TResultadoNota::Nota: ++notas; break;
          case TResultadoNota::Transferencia: ++transferencias; break;
          case TResultadoNota::Complemento: ++complementos; break;
          case TResultadoNota::Nenhum: break;
        }
      }
    }
    t.Commit();
  }
  if (notas > 0) Mensagens << geracaoNotas::Linha(" %1 nota%s gerada%s.", notas);
  if (transferencias > 0)
    Mensagens << geracaoNotas::Linha(" %1 nota%s de transferência%s gerada%s.", transferencias);
  if (complementos > 0) Mensagens << geracaoNotas::Linha(" %1 nota%s de complemento gerada%s.", complementos);
  if (QtdeDiferencas > 0)
    Mensagens << QStringLiteral(" ") + QString::number(QtdeDiferencas) +
                     QStringLiteral(" lançamentos com diferença no fechamento dos valores.") + QStringLiteral("\r") +
                     QStringLiteral(" Use o botão direito \"Apresentar somente lançamentos com diferença na geração "
                                    "do Livro Fiscal\"") +
                     QStringLiteral("\r") +
                     QStringLiteral(" da seleção das Centrais para verificar e corrigir as notas de origem.");
  if (opcoes.GERNOTAENT) GeraObservacaoDevolucao(a.Empresa, a.Inicio, a.Fim, a.NuNota);
  Mensagens << QStringLiteral("Tempo:") + TempoDecorrido(relogio.elapsed()) + QLatin1Char('.');
}

TDmGeracao::TResultadoNota TDmGeracao::GeraNota(const TNotaLivro& nota, const TArgsNotas& a) {
  DefineNota(nota);
  FreteSeparado = false;
  const TNotaLivro& n = Nota;
  // A cancelled row of the same document.
  const int empresaLivro = CafeEmpresa != 0 && CafeTOPs.contains(n.CODTIPOPER) ? CafeEmpresa
                           : EmpresaDestino != 0                              ? EmpresaDestino
                                                                              : n.CODEMP;
  const bool semCancelada = marcasPasso_ && !marcasPasso_->numerosCancelados.contains(n.NUMNOTA);
  const QVariant cancelada = semCancelada ? QVariant(0) : dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFLIV LIV WHERE LIV.ORIGEM = 'C' AND LIV.NUMNOTA = :NUMNOTA AND "
                     "LIV.SERIENOTA = :SERIE AND LIV.DTDOC = :DTDOC AND LIV.CODEMP = :CODEMP AND "
                     "(EXISTS (SELECT 1 FROM TGFCAB C2 WHERE C2.NUNOTA = -LIV.NUNOTA AND C2.TIPMOV = :TIPMOV) OR "
                     "EXISTS (SELECT 1 FROM TGFCAB_EXC C3 WHERE C3.NUNOTA = -LIV.NUNOTA AND C3.TIPMOV = :TIPMOV))"),
      {{QStringLiteral("NUMNOTA"), conv::Int(n.NUMNOTA)},
       {QStringLiteral("SERIE"), conv::Txt(n.SERIENOTA)},
       {QStringLiteral("DTDOC"), conv::DataHora(os::DateOf(n.DTNEG))},
       {QStringLiteral("CODEMP"), conv::Int(empresaLivro)},
       {QStringLiteral("TIPMOV"), conv::Txt(n.TIPMOV)}});
  if (cancelada.toInt() > 0)
    throw Exception(QStringLiteral("Nota \"%1\" já existe como Cancelada.").arg(n.NUMNOTA));

  Sequencia = 1;
  ValidaTratamentoCodTrib(EmpresaParametros(), Opcoes.TRATARTRIBUTDEFEMP);
  LivroPorItem = Empresa().LIVRO1PARA1TGFITE == QLatin1String("S");

  // A note that stands for fiscal coupons: one row without value.
  if (a.TOPCupom != 0 && n.CODTIPOPER == a.TOPCupom) {
    CFOPItemSuprimido = true;
    if (AbreRegistroLivro()) {
      Reg.OBSERVACAO = QStringLiteral("NF REFERENTE A ") + ObservacaoNota().section(QLatin1Char('\n'), 0, 0).trimmed();
      const bool entrada = Reg.ENTSAI == QLatin1String("E");
      const bool fora = Reg.UFORIGEM != Reg.UFDESTINO;
      Reg.CODCFO = entrada ? (fora ? n.CODCFO_ENTRADA_FORA : n.CODCFO_ENTRADA)
                           : (fora ? n.CODCFO_SAIDA_FORA : n.CODCFO_SAIDA);
      GravaRegistro(true);
    }
    return TResultadoNota::Nota;
  }

  AbreGrupos();
  // A complement note from its header.
  if (n.COMPLEMENTO == QLatin1String("S") &&
      (n.VALTOTNOTAGERLIV == QLatin1String("N") || (!LivroPorItem && Grupos.size() <= 1))) {
    CFOPDaTOPPedido = true;
    if (LivroPorItem && !Grupos.isEmpty()) Sequencia = Grupos.first().SEQUENCIA;
    if (!Grupos.isEmpty()) Grupo = Grupos.first();
    GravaNotaInteira(Opcoes.COMPIPI);
    return TResultadoNota::Complemento;
  }
  // A note of services only.
  if (Opcoes.TIRASERVLRCONTAB && n.COMPLEMENTO != QLatin1String("S")) {
    const bool temComponentes = TemComponentes(n.NUNOTA);
    const int mercadorias =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND "
                                        "(USOPROD <> 'S' OR COALESCE(BASEICMS, 0) <> 0)") +
                             (temComponentes ? QStringLiteral(" AND USOPROD = 'D'") : QString()),
                         conv::Nota(n.NUNOTA))
            .toInt();
    if (mercadorias == 0) {
      if (!LIVSOSERV) return TResultadoNota::Nenhum;
      CFOPItemSuprimido = true;
      if (AbreRegistroLivro()) {
        Reg.CODCFO = dm_.CFOPDaTOP(n.NUNOTA);
        Reg.OBSERVACAO = QStringLiteral("NF DE SERVICOS");
        Reg.TIPICMS = QStringLiteral("3");
        Reg.TIPIPI = QStringLiteral("3");
        GravaRegistro(true);
      }
      return TResultadoNota::Nota;
    }
  }
  // A note of freight only.
  if (n.VLRFRETE.Sinal() > 0 && n.VLRFRETE == n.VLRNOTA && n.TIPFRETE == QLatin1String("S") &&
      (n.TIPICMS == QLatin1String("2") || n.TIPICMS == QLatin1String("3"))) {
    Sequencia = 9998;
    GravaFrete();
    return TResultadoNota::Nota;
  }
  // The freight apart from the goods.
  bool apartado = false;
  if (n.TIPFRETE == QLatin1String("S")) {
    if (Opcoes.FRETESEPSEMPRE)
      apartado = true;
    else if (Opcoes.FRETESEPCONSTRANSP)
      apartado = n.CODMODDOC == 8 || SeparaFrete();
    else
      apartado = SeparaFrete();
  }
  if (apartado) {
    Sequencia = 9998;
    GravaFrete();
    Sequencia = 1;
    FreteSeparado = true;
    GeraGruposNota(n.VLRFRETE, n.BASEICMSFRETE, n.ICMSFRETE);
  } else {
    Sequencia = 1;
    GeraGruposNota();
  }
  if (!NotaGravada) return TResultadoNota::Nenhum;
  return n.TIPMOV == QLatin1String("T") ? TResultadoNota::Transferencia : TResultadoNota::Nota;
}

void TDmGeracao::GravaNotaInteira(bool compensaIPI) {
  if (!AbreRegistroLivro()) return;
  const TNotaLivro& n = Nota;
  TRegistroLivro& r = Reg;
  const Decimal cem = Decimal::Inteiro(100);
  r.VLRCTB = n.VLRNOTA;
  r.BASEICMS = n.BASEICMS;
  r.VLRICMS = n.VLRICMS;
  r.BASEIPI = n.BASEIPI;
  r.VLRIPI = n.VLRIPI;
  r.ALIQICMS = n.BASEICMS.Zero() ? Decimal() : (n.VLRICMS / n.BASEICMS * cem).Arredonda(2);
  r.ALIQIPI = n.BASEIPI.Zero() ? Decimal() : (n.VLRIPI / n.BASEIPI * cem).Arredonda(2);
  r.BASERETENCAO = n.BASESUBSTIT;
  r.BASERETENCAOSEMRED = n.BASESUBSTSEMRED;
  r.ICMSRETENCAO = n.VLRSUBST;
  r.OBSERVACAO = ObservacaoNota();
  const Decimal ipi = compensaIPI ? n.VLRIPI : Decimal();
  if (n.TIPICMS == QLatin1String("2")) {
    r.TIPICMS = QStringLiteral("2");
    r.ISENTASICMS = r.VLRCTB;
  } else if (n.TIPICMS == QLatin1String("3")) {
    r.TIPICMS = QStringLiteral("3");
    r.OUTRASICMS = r.VLRCTB;
  } else if (n.TIPICMS == QLatin1String("4")) {
    r.TIPICMS = QStringLiteral("2");
    r.ISENTASICMS = r.VLRCTB - r.BASEICMS - ipi;
  } else if (n.TIPICMS == QLatin1String("5")) {
    r.TIPICMS = QStringLiteral("3");
    r.OUTRASICMS = r.VLRCTB - r.BASEICMS - ipi;
  }
  GravaRegistro(true);
}

void TDmGeracao::GeraObservacaoDevolucao(int empresa, TDateTime inicio, TDateTime fim, qint64 nuNota) {
  int quantas = 0;
  {
    db::Transaction t(dm_.dba);
    QString apaga = QStringLiteral(
        "DELETE FROM TGFLIV WHERE DTFILT >= :DTINI AND DTFILT < :DTFIM AND NUNOTA < 0 AND COALESCE(DIGITADO, 'N') "
        "<> 'S' AND (OBSERVACAO LIKE '%NF DE DEVOLUÇÃO%' OR OBSERVACAO LIKE '%NF DE ENTRADA%')");
    conv::Binds b{{QStringLiteral("DTINI"), conv::DiaComoMomento(inicio)},
                  {QStringLiteral("DTFIM"), conv::DiaComoMomento(fim + 1)}};
    if (empresa != 0) {
      apaga += QStringLiteral(" AND CODEMPORIG = :CODEMP");
      b.append({QStringLiteral("CODEMP"), conv::Int(empresa)});
    }
    if (nuNota != 0) {
      apaga += QStringLiteral(" AND NUNOTA = :NUNOTA");
      b.append({QStringLiteral("NUNOTA"), conv::Int(-nuNota)});
    }
    dm_.dba.ExecSQL(apaga, b);
    for (const auto& [ini, f] : Passos(inicio, fim, nuNota)) {
      QString sql = QStringLiteral(
          "SELECT CAB.NUNOTA, CAB.CODEMP, CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.DTENTSAI, CAB.DTFATUR, "
          "CAB.DTMOV, CAB.TIPMOV FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND "
          "TPO.DHALTER = CAB.DHTIPOPER JOIN TGFEMP GEMP ON GEMP.CODEMP = CAB.CODEMP "
          "WHERE COALESCE(CAB.DTENTSAI, CAB.DTNEG) >= :DTINI AND COALESCE(CAB.DTENTSAI, CAB.DTNEG) < :DTFIM "
          "AND CAB.STATUSNOTA = 'L' AND CAB.TIPMOV IN ('D', 'E', 'C', 'N') AND TPO.ATUALLIVFIS = 'E' "
          "AND TPO.BASENUMERACAO IN ('V', 'D') AND (TPO.NFE IS NULL OR TPO.NFE NOT IN ('N', 'C', 'A') OR "
          "(COALESCE(CAB.TPAMBNFE, 1) = 1 AND (CAB.TPEMISNFE = 2 OR CAB.STATUSNFE = 'A')))");
      conv::Binds bn{{QStringLiteral("DTINI"), conv::Dia(ini)}, {QStringLiteral("DTFIM"), conv::Dia(f + 1)}};
      if (empresa != 0) {
        sql += QStringLiteral(" AND CAB.CODEMP = :CODEMP");
        bn.append({QStringLiteral("CODEMP"), conv::Int(empresa)});
      }
      if (nuNota != 0) {
        sql += QStringLiteral(" AND CAB.NUNOTA = :NUNOTA");
        bn.append({QStringLiteral("NUNOTA"), conv::Int(nuNota)});
      }
      for (const QVariantMap& l : conv::Linhas(dm_.dba, sql + QStringLiteral(" ORDER BY CAB.NUNOTA"), bn)) {
        const qint64 nunota = conv::Inteiro(l, "NUNOTA");
        if (LeRegistro(-nunota, 1, QStringLiteral("D"))) continue;
        auto momento = [&](const char* c) {
          const QVariant v = l.value(QLatin1String(c));
          return conv::Nulo(v) ? TDateTime(0) : os::FromQDateTime(v.toDateTime());
        };
        Reg = TRegistroLivro();
        Reg.ORIGEM = QStringLiteral("D");
        Reg.NUNOTA = -nunota;
        Reg.CODEMP = static_cast<int>(conv::Inteiro(l, "CODEMP"));
        Reg.NUMNOTA = conv::Inteiro(l, "NUMNOTA");
        Reg.SERIENOTA = conv::TextoBruto(l, "SERIENOTA");
        Reg.SerieNula = conv::Nulo(l.value(QStringLiteral("SERIENOTA")));
        Reg.DTDOC = momento("DTNEG");
        const TDateTime dtEnt = momento("DTENTSAI");
        const TDateTime dh = dtEnt != 0 ? dtEnt : momento("DTFATUR") != 0 ? momento("DTFATUR")
                                                  : momento("DTMOV") != 0 ? momento("DTMOV")
                                                                          : momento("DTNEG");
        Reg.DHMOV = os::DateOf(dh);
        Reg.DTFILT = dtEnt != 0 ? dtEnt : momento("DTNEG");
        Reg.OBSERVACAO = conv::Texto(l, "TIPMOV") == QLatin1String("C") ? QStringLiteral("NF DE ENTRADA")
                                                                        : QStringLiteral("NF DE DEVOLUÇÃO");
        Reg.ENTSAI = QStringLiteral("S");
        EmpresaOrigem = Reg.CODEMP;
        inserindo_ = true;
        PreparaInsercao();
        Grava(true);
        ++quantas;
      }
    }
    t.Commit();
  }
  if (quantas > 0)
    Mensagens << geracaoNotas::Linha("%1 nota%s do livro de entradas, gerada%s na observação do livro de saídas.",
                                     quantas);
}

}  // namespace livros
