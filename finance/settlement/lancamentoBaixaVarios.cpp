#include "finance/settlement/lancamentoBaixaVarios.h"

#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/servicos/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"

namespace lancamentoBaixa {

namespace {

// What the user types in a payment row over the title's columns.
const char* const kDigitadas[] = {"CODTIPTIT", "NOSSONUM", "HISTORICO", "CODBCO", "CODBARRA", "DTALTER"};

// A column name as the engine keeps it, quoted.
QString Citado(db::Connection& con, const QString& n) {
  return QLatin1Char('"') + (con.GetEngine() == db::Engine::PostgreSQL ? n.toLower() : n) + QLatin1Char('"');
}

}  // namespace

QStringList ColunasAdicionais(db::Connection& con, const TLinha& titulo) {
  static const QRegularExpression nome(QStringLiteral("^AD_[A-Z0-9_]+$"));
  QStringList r;
  for (const db::ColumnInfo& c : con.Catalog().Columns(QStringLiteral("TGFFIN"))) {
    const QString n = c.name.trimmed().toUpper();
    if (!nome.match(n).hasMatch() && n != QLatin1String("IMPORTADO")) continue;
    if (!titulo.Nulo(n)) r << n;
  }
  return r;
}

QString GeraMovimentosBancariosTitulos(TDmTSI& dm, const TMovimentosTitulos& m, std::vector<TLinha>& linhas) {
  const QDate hoje = os::ToQDateTime(dm.DataServidor()).date();
  QStringList lista;
  for (TLinha& l : linhas) {
    TMovimentoBaixa mov;
    mov.CodTipOper = m.CodTipOper;
    mov.DhTipOper = m.DhTipOper;
    const int contaLinha = static_cast<int>(l.I(QStringLiteral("CODCTABCOINT")));
    mov.CodCtaBcoInt = m.ContaPorLinha && contaLinha != 0 ? contaLinha : m.CodCtaBcoInt;
    mov.CodEmpBaixa = m.CodEmpBaixa;
    mov.CodLanc = m.CodLanc;
    const QDateTime dhBaixa(l.T(QStringLiteral("DHBAIXA")).date(), QTime(0, 0));
    mov.DtLanc = dhBaixa.date() == hoje ? m.Agora : dhBaixa;
    mov.PreData = dhBaixa;
    mov.Historico = l.S(QStringLiteral("HISTORICO"));
    // The document: the last 9 characters of the row's number, when they
    // are a number.
    bool ok = false;
    const qint64 doc = l.S(QStringLiteral("NOSSONUM")).right(9).toLongLong(&ok);
    mov.NumDoc = ok ? doc : 0;
    mov.Valor = l.D(QStringLiteral("VLRBAIXA"));
    mov.VlrMoedaBaixa = l.D(QStringLiteral("VLRMOEDABAIXA"));
    mov.RecDesp = static_cast<int>(l.I(QStringLiteral("RECDESP")));
    mov.Agora = m.Agora;
    mov.CodUsu = m.CodUsu;
    if (m.Concilia && !l.Nulo(QStringLiteral("DTALTER"))) mov.Conciliacao = l.T(QStringLiteral("DTALTER"));
    const qint64 nuBco = InsereMovimentoBaixa(dm, mov);
    lista << QString::number(nuBco);
    l.Poe(QStringLiteral("NUBCO"), nuBco);
    l.PoeData(QStringLiteral("DTALTER"), m.Agora);
  }
  return lista.join(QLatin1Char(','));
}

namespace varios {

Decimal TotalDigitado(const std::vector<TLinha>& digitadas) {
  Decimal t;
  for (const TLinha& l : digitadas) t += l.D(QStringLiteral("VLRBAIXA"));
  return t;
}

TPagamentos Prepara(const std::vector<TLinha>& digitadas, const TLinha& titulo, Decimal outrosImpostos, Decimal troco,
                    const creditoCompensar::TPreferenciasCredito* pref, const creditoCompensar::TCreditoBaixa& credito) {
  TPagamentos p;
  p.Total = TotalDigitado(digitadas);
  const qint64 nuFin = titulo.I(QStringLiteral("NUFIN"));
  // The rows: the title's columns with what the user typed.
  for (size_t i = 0; i < digitadas.size(); ++i) {
    const TLinha& d = digitadas[i];
    TLinha l = titulo;
    if (i > 0) {
      l.Poe(QStringLiteral("NUFIN"), qint64(0));
      l.Limpa(QStringLiteral("NUBCO"));
    }
    for (const char* c : kDigitadas)
      if (d.Tem(QLatin1String(c))) l.v[QLatin1String(c)] = d.v[QLatin1String(c)];
    if (!d.Nulo(QStringLiteral("DHBAIXA"))) l.PoeData(QStringLiteral("DHBAIXA"), QDateTime(d.T(QStringLiteral("DHBAIXA")).date(), QTime(0, 0)));
    if (d.I(QStringLiteral("CODCTABCOINT")) != 0) l.Poe(QStringLiteral("CODCTABCOINT"), d.I(QStringLiteral("CODCTABCOINT")));
    p.Linhas.push_back(l);
  }
  if (!p.Linhas.empty() && p.Linhas.front().I(QStringLiteral("NUFIN")) != nuFin)
    throw Exception(QStringLiteral("A primeira linha dos pagamentos deve ser o título baixado."));

  // The title's values spread by what each row pays.
  auto marca = [&titulo](const char* c) { return titulo.S(QLatin1String(c)) == QLatin1String("S"); };
  TValoresLinha t;
  t.VlrDesdob = titulo.D(QStringLiteral("VLRDESDOB"));
  t.VlrProv = titulo.D(QStringLiteral("VLRPROV"));
  t.VlrBaixa = titulo.D(QStringLiteral("VLRBAIXA"));
  for (int c = 0; c < kColunas; ++c) t.Col[c] = titulo.D(NomeColuna(static_cast<Coluna>(c)));
  t.TipMulta = static_cast<int>(titulo.I(QStringLiteral("TIPMULTA")));
  t.TipJuro = static_cast<int>(titulo.I(QStringLiteral("TIPJURO")));
  t.IrfRetido = marca("IRFRETIDO");
  t.IssRetido = marca("ISSRETIDO");
  t.InssRetido = marca("INSSRETIDO");
  std::vector<TValoresLinha> valores;
  for (size_t i = 0; i < digitadas.size(); ++i) {
    TValoresLinha v;
    v.VlrBaixa = digitadas[i].D(QStringLiteral("VLRBAIXA"));
    v.Principal = i == 0;
    valores.push_back(v);
  }
  if (pref)
    DistribuiPagamentoComCredito(t, outrosImpostos, valores, p.Sobra);
  else
    DistribuiValoresPagamento(t, outrosImpostos, true, valores, troco);

  for (size_t i = 0; i < valores.size(); ++i) {
    const TValoresLinha& v = valores[i];
    TLinha& l = p.Linhas[i];
    p.Marcas.push_back(v.NuCompens);
    if (v.NuCompens == SoCredito && pref) {
      // All surplus: a credit title of its own, with what the user typed and
      // the write-off's data kept.
      creditoCompensar::TCreditoBaixa b = credito;
      b.Mestre = &titulo;
      const TLinha defaults = creditoCompensar::DefaultsTituloCredito(*pref, b, 0);
      const TLinha antes = l;
      for (auto it = defaults.v.cbegin(); it != defaults.v.cend(); ++it) l.v[it.key()] = it.value();
      for (const char* c : {"CODTIPTIT", "NOSSONUM", "HISTORICO", "CODBCO", "CODBARRA", "CODCTABCOINT", "DHBAIXA",
                            "CODTIPOPERBAIXA", "DHTIPOPERBAIXA", "CODEMPBAIXA", "CODUSUBAIXA", "RECDESP"})
        if (antes.Tem(QLatin1String(c))) l.v[QLatin1String(c)] = antes.v[QLatin1String(c)];
      l.Poe(QStringLiteral("NUMNOTA"), qint64(-1));
    }
    l.Poe(QStringLiteral("VLRDESDOB"), v.VlrDesdob);
    l.Poe(QStringLiteral("VLRPROV"), v.VlrProv);
    l.Poe(QStringLiteral("VLRBAIXA"), v.VlrBaixa);
    l.Poe(QStringLiteral("VLRCHEQUE"), v.VlrCheque);
    for (int c = 0; c < kColunas; ++c) l.Poe(NomeColuna(static_cast<Coluna>(c)), v.Col[c]);
  }
  return p;
}

void Numera(TDmTSI& dm, TPagamentos& p, const creditoCompensar::TPreferenciasCredito* pref,
            const creditoCompensar::TCreditoBaixa& credito) {
  for (size_t i = 0; i < p.Linhas.size(); ++i) {
    TLinha& l = p.Linhas[i];
    if (l.I(QStringLiteral("NUFIN")) == 0) {
      const qint64 nuFin = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
      if (nuFin == -1) throw Exception(QStringLiteral("Numeração estourada para Financeiro!"));
      l.Poe(QStringLiteral("NUFIN"), nuFin);
      if (pref && p.Marcas[i] == SoCredito && l.I(QStringLiteral("RECDESP")) == 1) {
        const qint64 acerto = dm.PegaCodigo(QStringLiteral("TGFFRE"), QStringLiteral("NUACERTO"), 1, 0);
        creditoCompensar::TCreditoBaixa b = credito;
        b.Mestre = &l;
        creditoCompensar::GeraCreditoDespesaSobra(dm, *pref, b, l.D(QStringLiteral("VLRCHEQUE")), acerto);
        l.Poe(QStringLiteral("NUCOMPENS"), acerto);
        l.Poe(QStringLiteral("NUMDUPL"), acerto);
        l.Poe(QStringLiteral("NUMNOTA"), nuFin);
      }
    }
    dmTGF().RegistraMovimentoCaixa(l.I(QStringLiteral("NUFIN")), static_cast<int>(l.I(QStringLiteral("RECDESP"))),
                                   l.I(QStringLiteral("NUBCO")), QStringLiteral("F"), l.D(QStringLiteral("VLRBAIXA")));
  }
}

void InsereNovos(TDmTSI& dm, const TPagamentos& p, qint64 nuAcerto, const QStringList& adicionais, int codUsu,
                 const QDateTime& agora) {
  db::Connection& con = dm.dba;
  for (size_t i = 1; i < p.Linhas.size(); ++i) {
    TLinha l = p.Linhas[i];
    if (p.Marcas[i] == CruzaAdicional) l.Poe(QStringLiteral("NUCOMPENS"), qint64(0));
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> prm;
    for (const QString& c : ColunasNovoTitulo()) {
      if (l.Nulo(c)) continue;
      nomes << c;
      marcas << QLatin1Char(':') + c;
      prm.append({c, l.v[c]});
    }
    // The title's additional columns, checked against the catalogue by
    // ColunasAdicionais, quoted and bound.
    for (int k = 0; k < adicionais.size(); ++k) {
      const QString& c = adicionais[k];
      if (l.Nulo(c)) continue;
      nomes << Citado(con, c);
      marcas << QStringLiteral(":ADIC%1").arg(k);
      prm.append({QStringLiteral("ADIC%1").arg(k), l.v[c]});
    }
    con.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (%1) VALUES (%2)")
                    .arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                prm);
    const qint64 nuFin = l.I(QStringLiteral("NUFIN"));
    if (l.I(QStringLiteral("RECDESP")) == 1 && l.I(QStringLiteral("NUMNOTA")) == nuFin &&
        l.S(QStringLiteral("DESDOBDUPL")) == QLatin1String("ZZ") && l.I(QStringLiteral("NUCOMPENS")) > 0)
      creditoCompensar::InsereLigacao(con, l.I(QStringLiteral("NUCOMPENS")), nuFin, codUsu, agora, QStringLiteral("A"));
    else if (p.Marcas[i] != CruzaAdicional && nuAcerto != 0)
      creditoCompensar::InsereLigacao(con, nuAcerto, nuFin, codUsu, agora, QStringLiteral("P"));
  }
}

}  // namespace varios

}  // namespace lancamentoBaixa
