// The book values of a note's item groups: the item query (its grouping
// keys and filters as options), the factors that spread the note's header
// totals over the groups, the accounting value and the taxed, exempt and
// other amounts of each group, and the closing adjustment that makes the
// rows of a note add up to the note.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/books/DmGeracao.h"
#include "platform/Exception.h"

namespace livros {

namespace {
namespace gruposNota {

bool EntradaNaoDevolucao(const TNotaLivro& n, const TRegistroLivro& r) {
  return r.ENTSAI == QLatin1String("E") && n.TIPMOV != QLatin1String("D");
}

}  // namespace gruposNota
}  // namespace

void TDmGeracao::PreparaItens() {
  ProdutoPaiLivro = Opcoes.GERARPRODORIGKIT;
  ValorPelosItens = INCLUIRMPGERLIV;
  NotaTemComponentes = false;
  const QString kit = Nota.TIPOIMPKIT;
  auto modo = [&](bool pai, bool componentes, bool valorItens) {
    ProdutoPaiLivro = pai;
    ModoComponentes = componentes;
    NotaTemComponentes = false;  // every item
    ValorPelosItens = valorItens;
  };
  if (TDmTSI::TipoImpKitPadrao(kit)) {
    if (Nota.CODMODDOC == 55) {
      if (IMPITENSNFE == 1)
        modo(false, true, true);
      else if (IMPITENSNFE == 2)
        modo(true, true, true);
      else
        modo(true, false, false);
    } else if (ValorPelosItens) {
      ModoComponentes = true;
      NotaTemComponentes = false;
    } else {
      ModoComponentes = STEMBUT;
      NotaTemComponentes = TemComponentes(Nota.NUNOTA);
    }
  } else {
    if (Nota.SERIENOTA.trimmed() == QLatin1String("CF") && kit == QLatin1String("T"))
      throw Exception(QStringLiteral("TOP de Cupom Fiscal não pode estar configurada para imprimir Kit e Componentes."));
    if (kit == QLatin1String("K"))
      modo(true, false, false);
    else if (kit == QLatin1String("C"))
      modo(false, true, true);
    else
      modo(true, true, true);
  }
  UsoExcluido = Opcoes.TIRASERVLRCONTAB ? QStringLiteral("S") : QStringLiteral("*");
}

QString TDmGeracao::SqlItens(bool todosUsos) const {
  // The groups: the distinct combinations of the grouping keys; one row
  // per item when the company keeps one book row per item.
  const bool comIPI = !(!CompensaIPI && (Nota.TIPMOV == QLatin1String("C") || Nota.TIPMOV == QLatin1String("T")));
  const bool decreto = GRUPODECR5510 > 0;
  const bool garantido = RegimeGarantido();
  const QString soma = LivroPorItem ? QString() : QStringLiteral("SUM");
  auto s = [&](const QString& expr, const char* nome) {
    return soma + QLatin1Char('(') + expr + QStringLiteral(") AS ") + QLatin1String(nome);
  };
  QStringList colunas{s(QStringLiteral("COALESCE(ITE.BASEICMS, 0)"), "BASEICMS"),
                      QStringLiteral("ITE.ALIQICMS"),
                      s(QStringLiteral("COALESCE(ITE.VLRICMS, 0)"), "VLRICMS"),
                      s(QStringLiteral("COALESCE(ITE.BASESUBSTIT, 0)"), "BASESUBSTIT"),
                      s(QStringLiteral("COALESCE(ITE.BASESUBSTSEMRED, 0)"), "BASESUBSTSEMRED"),
                      s(QStringLiteral("COALESCE(ITE.VLRSUBST, 0)"), "VLRSUBST"),
                      s(QStringLiteral("COALESCE(ITE.BASEIPI, 0)"), "BASEIPI"),
                      comIPI ? QStringLiteral("ITE.ALIQIPI") : QStringLiteral("0.00 AS ALIQIPI"),
                      s(QStringLiteral("COALESCE(ITE.VLRIPI, 0)"), "VLRIPI"),
                      s(QStringLiteral("COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0)"
                                       " + COALESCE(ITE.VLRIPI, 0) + COALESCE(ITE.VLRSUBST, 0)"),
                        "VLRNOTA"),
                      QStringLiteral("PRO.TIPSUBST"),
                      QStringLiteral("PRO.TEMICMS"),
                      QStringLiteral("ITE.USOPROD"),
                      QStringLiteral("ITE.CODTRIB"),
                      QStringLiteral("ITE.CODCFO")};
  QStringList chaves{QStringLiteral("ITE.ALIQICMS"), QStringLiteral("PRO.TIPSUBST"), QStringLiteral("PRO.TEMICMS"),
                     QStringLiteral("ITE.USOPROD"), QStringLiteral("ITE.CODTRIB"), QStringLiteral("ITE.CODCFO")};
  if (comIPI) chaves << QStringLiteral("ITE.ALIQIPI");
  if (decreto) {
    colunas << QStringLiteral("GRU.GRUPOICMS");
    chaves << QStringLiteral("GRU.GRUPOICMS");
  }
  if (garantido) {
    colunas << QStringLiteral("ITE.CODOBSPADRAO");
    chaves << QStringLiteral("ITE.CODOBSPADRAO");
  }
  if (LivroPorItem)
    colunas << QStringLiteral("ITE.SEQUENCIA") << QStringLiteral("PRO.TEMISS AS PROTEMISS")
            << QStringLiteral("COALESCE(ITE.CODANTECIPST, 'N') AS CODANTECIPST") << QStringLiteral("ITE.CODPROD")
            << QStringLiteral("PRO.CODGRUPOPROD");
  QString sql = QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD");
  if (decreto) sql += QStringLiteral(" LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD");
  sql += QStringLiteral(" WHERE ") + FiltroItens(todosUsos);
  QStringList ordem;
  if (garantido) ordem << QStringLiteral("CASE WHEN ITE.CODOBSPADRAO = %1 THEN 0 ELSE 1 END").arg(CODOBSGARANTIDO);
  if (LivroPorItem) {
    ordem << QStringLiteral("ITE.SEQUENCIA");
  } else {
    sql += QStringLiteral(" GROUP BY ") + chaves.join(QStringLiteral(", "));
    ordem << QStringLiteral("MIN(ABS(ITE.SEQUENCIA))");
  }
  sql += QStringLiteral(" ORDER BY ") + ordem.join(QStringLiteral(", "));
  return sql;
}

QString TDmGeracao::FiltroItens(bool todosUsos) const {
  // The items of the note on its side (the entry side of a transfer has
  // negative sequences), of the uses booked, by the kit mode, without the
  // kits whose components are booked.
  const bool entradaTransf = Nota.TIPMOV == QLatin1String("T") && Nota.ATUALLIVFIS == QLatin1String("A") &&
                             Nota.ENTSAI == QLatin1String("E");
  QString f = QStringLiteral("ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA ") +
              (entradaTransf ? QStringLiteral("< 0") : QStringLiteral("> 0"));
  if (!todosUsos && UsoExcluido == QLatin1String("S")) f += QStringLiteral(" AND ITE.USOPROD <> 'S'");
  if (ModoComponentes) {
    if (NotaTemComponentes) f += QStringLiteral(" AND ITE.USOPROD = 'D'");
  } else {
    f += QStringLiteral(" AND ITE.USOPROD <> 'D'");
  }
  if (!ProdutoPaiLivro)
    f += QStringLiteral(
        " AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.NUNOTAORIG = ITE.NUNOTA "
        "AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA)");
  return f;
}

QList<TGrupoItens> TDmGeracao::AbreItens(bool todosUsos) {
  QList<TGrupoItens> grupos;
  for (const QVariantMap& l : conv::Linhas(dm_.dba, SqlItens(todosUsos), conv::Nota(Nota.NUNOTA)))
    grupos.append(TGrupoItens::De(l));
  return grupos;
}

void TDmGeracao::AbreGrupos() {
  PreparaItens();
  Grupos = AbreItens(false);
}

bool TDmGeracao::TemComponentes(qint64 nuNota) {
  if (marcasPasso_) return marcasPasso_->comComponentes.contains(nuNota);
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'D'"),
                          conv::Nota(nuNota))
             .toInt() > 0;
}

bool TDmGeracao::TemItemSTComTabela() {
  if (temItemSTComTabela_) return *temItemSTComTabela_;
  bool tem = false;
  const bool candidata = !marcasPasso_ || marcasPasso_->comSTTabela.contains(Nota.NUNOTA);
  if (candidata && !STEMBUT && (Nota.TIPMOV == QLatin1String("V") || Nota.TIPMOV == QLatin1String("D"))) {
    QString f = FiltroItens(false);
    f.replace(QStringLiteral("ITE.SEQUENCIA < 0"), QStringLiteral("ITE.SEQUENCIA > 0"));
    tem = dm_.dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = "
                                          "ITE.CODPROD WHERE ") +
                               f + QStringLiteral(" AND ITE.VLRSUBST > 0 AND PRO.CODTAB > 0"),
                           conv::Nota(Nota.NUNOTA))
              .toInt() > 0;
  }
  temItemSTComTabela_ = tem;
  return tem;
}

void TDmGeracao::CalculaFatoresRateio(bool servicosFora, bool outrosImpostos) {
  const QList<TGrupoItens> grupos = servicosFora ? AbreItens(true) : Grupos;
  const bool garantido = RegimeGarantido();
  Decimal mercadorias, servicos, somaBase, somaICMS, somaBaseIPI, somaIPI, somaBaseST, somaST, somaBaseSTSR;
  STDeduzida = false;
  for (const TGrupoItens& g : grupos) {
    const bool doRegime = garantido && g.CODOBSPADRAO == CODOBSGARANTIDO;
    if (g.USOPROD != QLatin1String("S"))
      mercadorias += g.VLRNOTA;
    else
      servicos += g.VLRNOTA;
    if (g.VLRSUBST.Sinal() > 0 &&
        (Nota.SOMASUBST == QLatin1String("N") || (doRegime && Nota.SOMASUBST == QLatin1String("S")))) {
      mercadorias -= g.VLRSUBST;
      STDeduzida = true;
    }
    somaBase += g.BASEICMS;
    somaICMS += g.VLRICMS;
    somaBaseIPI += g.BASEIPI;
    somaIPI += g.VLRIPI;
    if (!doRegime) {
      somaBaseST += g.BASESUBSTIT;
      somaST += g.VLRSUBST;
      somaBaseSTSR += g.BASESUBSTSEMRED;
    }
  }
  TFatoresRateio& f = Fatores;
  f = TFatoresRateio();
  const Decimal um = Decimal::Inteiro(1);
  f.Servicos = servicos.Zero() ? Decimal() : um - Nota.VLRDESCSERV / servicos;
  const bool freteFora = FreteSeparado && Nota.TIPFRETE == QLatin1String("S");
  Decimal espalhar;
  if (ValorPelosItens && Nota.ENTSAI == QLatin1String("S")) {
    ValorNota = Nota.VLRSEG + mercadorias + servicos * f.Servicos + Nota.VLRDESTAQUE - Nota.VLRDESCSERV +
                Nota.VLRJURO - Nota.VLRDESCTOT;
    if (Nota.TIPFRETE == QLatin1String("S")) ValorNota += Nota.VLRFRETE;
    espalhar = ValorNota - (freteFora ? Nota.VLRFRETE : Decimal());
  } else {
    espalhar = Nota.VLRNOTA;
    if (outrosImpostos) espalhar -= Nota.VLROUTROSIMP;
    if (Nota.ISSRETIDO == QLatin1String("S")) espalhar += Nota.VLRISS;
    espalhar += Nota.VLRIRF;
    if (freteFora) espalhar -= Nota.VLRFRETE;
  }
  const Decimal baseEspalhar = Nota.BASEICMS - (FreteSeparado ? Nota.BASEICMSFRETE : Decimal());
  const Decimal icmsEspalhar = Nota.VLRICMS - (FreteSeparado ? Nota.ICMSFRETE : Decimal());
  f.Mercadorias = mercadorias.Zero() ? Decimal()
                                     : (ValorINSSRetido() + espalhar - servicos * f.Servicos) / mercadorias;
  f.BaseICMS = somaBase.Zero() ? Decimal() : baseEspalhar / somaBase;
  f.ValorICMS = somaICMS.Zero() ? Decimal() : icmsEspalhar / somaICMS;
  const bool comTabela = TemItemSTComTabela();
  if (!somaBaseST.Zero() && !somaST.Zero()) {
    f.BaseST = comTabela ? um : Nota.BASESUBSTIT / somaBaseST;
    f.ValorST = comTabela ? um : Nota.VLRSUBST / somaST;
  } else {
    f.BaseST = f.ValorST = garantido ? um : Decimal();
  }
  f.BaseSTSemReducao = somaBaseSTSR.Zero() ? Decimal() : comTabela ? um : Nota.BASESUBSTSEMRED / somaBaseSTSR;
  f.BaseIPI = !somaBaseIPI.Zero() && somaBaseIPI != Nota.BASEIPI ? Nota.BASEIPI / somaBaseIPI : um;
  f.ValorIPI = !somaIPI.Zero() && somaIPI != Nota.VLRIPI ? Nota.VLRIPI / somaIPI : um;
  if (servicosFora) {
    Grupos = AbreItens(false);
    ValorNota -= servicos * f.Servicos;
  }
}

void TDmGeracao::ValidaTratamentoCodTrib(int codEmp, bool exige) {
  const TConfigFiscalEmpresa& e = AbreEmpresa(codEmp);
  if (!exige) return;
  for (const QString* v : {&e.CODTRIB20RED, &e.CODTRIB30, &e.CODTRIB40ISENT, &e.CODTRIB41NAOTRIB, &e.CODTRIB50SUSP,
                           &e.CODTRIB51DIF, &e.CODTRIB60STANT, &e.CODTRIB70REDST, &e.CODTRIB90OUT, &e.IPINAOINCID,
                           &e.STINCLUSA})
    if (v->isEmpty())
      throw Exception(QStringLiteral("Tratamento por cód.trib.imconpleto, corrija em Preferências/Empresa."));
}

void TDmGeracao::SomaIsentasOutras(const QString& config, Decimal valor) {
  if (config == QLatin1String("I"))
    Reg.ISENTASICMS += valor;
  else
    Reg.OUTRASICMS += valor;
}

void TDmGeracao::GravaIsentasOutras(const QString& config, Decimal valor) {
  if (config == QLatin1String("I")) {
    Reg.TIPICMS = QStringLiteral("2");
    Reg.ISENTASICMS = valor - Reg.OUTRASICMS;
  } else {
    Reg.TIPICMS = QStringLiteral("3");
    Reg.OUTRASICMS = valor - Reg.ISENTASICMS;
  }
}

void TDmGeracao::DivideICMS(const TGrupoItens& g, Decimal base, Decimal icms, Decimal ipi, Decimal stParte) {
  TRegistroLivro& r = Reg;
  const Decimal ctb = r.VLRCTB;
  const QString tipTop = Nota.TIPICMS.isEmpty() ? QStringLiteral("1") : Nota.TIPICMS;
  const QString tipCfo = CFOPTipICMS(r.CODCFO);
  const bool entrada = r.ENTSAI == QLatin1String("E");
  const bool decreto = GRUPODECR5510 > 0 && g.GRUPOICMS == GRUPODECR5510;
  auto tributado = [&] {
    r.BASEICMS = base;
    r.ALIQICMS = g.ALIQICMS.Arredonda(2);
    r.VLRICMS = icms;
  };
  if (tipCfo == QLatin1String("2") || tipTop == QLatin1String("2")) {
    r.TIPICMS = QStringLiteral("2");
    r.ISENTASICMS = ctb;
    return;
  }
  if (tipCfo == QLatin1String("3") || tipTop == QLatin1String("3")) {
    r.TIPICMS = QStringLiteral("3");
    r.OUTRASICMS = ctb;
    return;
  }
  if (Opcoes.TRATARTRIBUTDEFEMP) {
    // The treatment by the company's settings, by CST.
    r.TIPICMS = QStringLiteral("1");
    ValidaTratamentoCodTrib(EmpresaParametros(), true);
    const TConfigFiscalEmpresa& e = Empresa();
    SomaIsentasOutras(e.STINCLUSA, stParte);
    if (g.VLRIPI.Sinal() > 0 &&
        ((!entrada && e.IPIINCICMS == QLatin1String("N")) || (entrada && Nota.IPIINCICMS == QLatin1String("N"))))
      SomaIsentasOutras(e.IPINAOINCID, ipi);
    auto reduzida = [&](const QString& config) {
      SomaIsentasOutras(config, (ctb - base - r.ISENTASICMS - r.OUTRASICMS).Arredonda(2));
      tributado();
    };
    const int cst = g.CODTRIB;
    if ((cst == 10 || cst == 30 || cst == 70) && gruposNota::EntradaNaoDevolucao(Nota, r) && decreto) {
      r.TIPICMS = tipTop;
      tributado();
    } else if (cst == 10 && entrada && !QList<int>{1410, 1411, 2410, 2411}.contains(r.CODCFO)) {
      GravaIsentasOutras(e.STINCLUSA, ctb);
    } else if (cst == 20) {
      reduzida(e.CODTRIB20RED);
    } else if (cst == 30) {
      GravaIsentasOutras(e.CODTRIB30, ctb);
    } else if (cst == 40) {
      GravaIsentasOutras(e.CODTRIB40ISENT, ctb);
    } else if (cst == 41) {
      GravaIsentasOutras(e.CODTRIB41NAOTRIB, ctb);
    } else if (cst == 50) {
      GravaIsentasOutras(e.CODTRIB50SUSP, ctb);
    } else if (cst == 51) {
      if (!base.Zero())
        reduzida(e.CODTRIB51DIF);
      else
        GravaIsentasOutras(e.CODTRIB51DIF, ctb);
    } else if (cst == 60) {
      GravaIsentasOutras(e.CODTRIB60STANT, ctb);
    } else if (cst == 70) {
      if (entrada)
        GravaIsentasOutras(e.STINCLUSA, ctb);
      else
        reduzida(e.CODTRIB70REDST);
    } else if (cst == 90) {
      GravaIsentasOutras(e.CODTRIB90OUT, ctb);
    } else {
      tributado();
    }
    return;
  }
  // The classic treatment.
  const Decimal ipiParte = base != ctb ? ipi : Decimal();
  if (tipTop != QLatin1String("1")) {
    tributado();
    const Decimal resto = CompensaIPI ? (ctb - base - ipiParte).Arredonda(2) : (ctb - base).Arredonda(2);
    if (tipTop == QLatin1String("4"))
      r.ISENTASICMS = resto;
    else
      r.OUTRASICMS = resto;
    return;
  }
  const int cst = g.CODTRIB;
  if (cst == 41) {
    r.TIPICMS = QStringLiteral("3");
    r.OUTRASICMS = ctb;
  } else if (cst == 50 || (cst == 40 && Opcoes.TRATARTRIBUT) || (cst == 51 && !Opcoes.TRATARDIFPARC)) {
    r.TIPICMS = QStringLiteral("2");
    r.ISENTASICMS = ctb;
  } else if (cst == 60 || ((cst == 10 || cst == 30 || cst == 70) && gruposNota::EntradaNaoDevolucao(Nota, r))) {
    if (entrada && decreto) {
      r.TIPICMS = tipTop;
      tributado();
      r.OUTRASICMS = g.VLRSUBST.Vezes(Fatores.ValorST).Arredonda(2);
    } else {
      r.TIPICMS = QStringLiteral("3");
      r.OUTRASICMS = ctb;
    }
  } else {
    tributado();
    Decimal& resto = g.TIPSUBST == QLatin1String("A") ? r.OUTRASICMS : r.ISENTASICMS;
    if (!CompensaIPI || Opcoes.COMPIPISEPICM) {
      if (Nota.BASEIPI.Sinal() > 0) {
        r.ISENTASICMS = (ctb - base - ipiParte).Arredonda(2);
        r.OUTRASICMS = ipi;
      } else {
        resto = (ctb - base).Arredonda(2);
      }
    } else {
      resto = (ctb - base).Arredonda(2);
    }
  }
}

void TDmGeracao::GeraGruposNota(Decimal ctbInicial, Decimal baseInicial, Decimal icmsInicial) {
  CalculaFatoresRateio(Opcoes.TIRASERVLRCONTAB, Opcoes.CONSOUTROSIMP);
  const TFatoresRateio& f = Fatores;
  const bool garantido = RegimeGarantido();
  TotalCtb = ctbInicial;
  TotalBase = baseInicial;
  TotalICMS = icmsInicial;
  TotalBaseIPI = TotalIPI = Decimal();
  TCandidatos c;
  const Decimal valorNota = ValorNota.Arredonda(2);

  for (int i = 0; i < Grupos.size(); ++i) {
    const TGrupoItens& g = Grupos[i];
    Grupo = g;
    const bool servico = g.USOPROD == QLatin1String("S");
    const bool doRegime = garantido && g.CODOBSPADRAO == CODOBSGARANTIDO;
    // 1. IPI; the last group with IPI takes what the spreading left over.
    Decimal baseIPI = g.BASEIPI.Vezes(f.BaseIPI).Arredonda(2);
    Decimal vlrIPI = g.VLRIPI.Vezes(f.ValorIPI).Arredonda(2);
    TotalBaseIPI += baseIPI;
    TotalIPI += vlrIPI;
    bool ultimoComIPI = !g.VLRIPI.Zero();
    for (int j = i + 1; ultimoComIPI && j < Grupos.size(); ++j)
      if (!Grupos[j].VLRIPI.Zero()) ultimoComIPI = false;
    if (ultimoComIPI) {
      const Decimal restoBase = Nota.BASEIPI - TotalBaseIPI;
      const Decimal restoIPI = Nota.VLRIPI - TotalIPI;
      baseIPI += restoBase;
      TotalBaseIPI += restoBase;
      vlrIPI += restoIPI;
      TotalIPI += restoIPI;
    }
    // 2. The accounting value.
    Decimal ctb;
    Decimal stParte;
    if (!servico) {
      if (STEMBUT && doRegime) {
        ctb = g.VLRNOTA.Vezes(f.Mercadorias).Arredonda(2) - g.VLRSUBST;
      } else {
        ctb = (STDeduzida ? g.VLRNOTA - g.VLRSUBST : g.VLRNOTA).Vezes(f.Mercadorias).Arredonda(2);
        if (Nota.SOMASUBST == QLatin1String("S")) stParte = g.VLRSUBST.Vezes(f.ValorST).Arredonda(2);
        if (STDeduzida && !(doRegime && Nota.ATUALLIVFIS == QLatin1String("E"))) ctb += stParte;
      }
    } else {
      ctb = g.VLRNOTA.Vezes(f.Servicos).Arredonda(2);
    }
    // 3. ICMS base and amount.
    Decimal base = g.BASEICMS.Vezes(f.BaseICMS).Arredonda(2);
    if (HAUNI && g.CODCFO > 2999 && g.CODCFO <= 3999) ctb = base;
    Decimal icms = g.VLRICMS.Vezes(f.ValorICMS).Arredonda(2);
    // 4. Nothing beyond the note's totals.
    if (TotalCtb + ctb > valorNota) ctb = (ValorNota - TotalCtb).Arredonda(2);
    if (TotalBase + base > Nota.BASEICMS) base = Nota.BASEICMS - TotalBase;
    if (TotalICMS + icms > Nota.VLRICMS) icms = (Nota.VLRICMS - TotalICMS).Arredonda(2);
    // 5.
    if (f.Mercadorias < Decimal::Inteiro(1) && ctb < base) ctb = base;
    BaseICMSGrupo = base;
    ValorICMSGrupo = icms;
    // 6.
    TotalCtb += ctb;
    TotalBase += base;
    TotalICMS += icms;
    if (LivroPorItem) Sequencia = g.SEQUENCIA;
    // 7. The row.
    PreencheInsercao();
    Reg.CODANTECIPST = LivroPorItem && !g.CODANTECIPST.isEmpty() ? g.CODANTECIPST : QStringLiteral("N");
    Reg.CODTRIB = g.CODTRIB;
    Reg.VLRCTB = ctb;
    if (CFOPNaIN572()) Reg.VLRICMSTARE = icms;
    // 8. Taxed, exempt and other amounts.
    DivideICMS(g, base, icms, vlrIPI, stParte);
    // 9. ST.
    if (!g.BASESUBSTIT.Zero()) {
      if (doRegime) {
        Reg.BASERETENCAO = g.BASESUBSTIT;
        Reg.ICMSRETENCAO = g.VLRSUBST;
        Reg.BASERETENCAOSEMRED = g.BASESUBSTSEMRED;
      } else {
        Reg.BASERETENCAO = g.BASESUBSTIT.Vezes(f.BaseST).Arredonda(2);
        Reg.ICMSRETENCAO = g.VLRSUBST.Vezes(f.ValorST).Arredonda(2);
        Reg.BASERETENCAOSEMRED = g.BASESUBSTSEMRED.Vezes(f.BaseSTSemReducao).Arredonda(2);
      }
    }
    // 10. IPI.
    const bool saida = Reg.ENTSAI == QLatin1String("S");
    if ((baseIPI.Sinal() > 0 || vlrIPI.Sinal() > 0) && (saida || CompensaIPI)) {
      const QString tipIPI = Nota.TIPIPI.isEmpty() ? QStringLiteral("1") : Nota.TIPIPI;
      if (tipIPI == QLatin1String("1")) {
        Reg.BASEIPI = baseIPI;
        Reg.ALIQIPI = g.ALIQIPI;
        Reg.VLRIPI = vlrIPI;
      } else if (tipIPI == QLatin1String("2")) {
        Reg.ISENTASIPI = ctb;
      } else {
        Reg.OUTRASIPI = ctb;
      }
    } else if (CompensaIPI) {
      Reg.TIPIPI = QStringLiteral("2");
      Reg.ISENTASIPI = ctb - baseIPI - vlrIPI;
    }
    // 11. Written, and remembered for the closing.
    if (!LivroPorItem) ++Sequencia;
    if (InsereRegistroLivro()) {
      NotaGravada = true;
      const TRegistroLivro& r = Reg;
      if (servico) {
        c.houveServico = true;
        if (!c.servico || r.SEQUENCIA > *c.servico) c.servico = r.SEQUENCIA;
      } else {
        if (!c.maiorBase || r.BASEICMS >= c.valorBase) {
          c.maiorBase = r.SEQUENCIA;
          c.valorBase = r.BASEICMS;
        }
        if (!c.maiorOutras || r.OUTRASICMS >= c.valorOutras) {
          c.maiorOutras = r.SEQUENCIA;
          c.valorOutras = r.OUTRASICMS;
        }
        if (!c.maiorIsentas || r.ISENTASICMS >= c.valorIsentas) {
          c.maiorIsentas = r.SEQUENCIA;
          c.valorIsentas = r.ISENTASICMS;
        }
      }
    }
  }
  FechaNota(c);
}

TRegistroLivro& TDmGeracao::LinhaDaNota(const std::optional<int>& sequencia) {
  const auto it = sequencia ? linhasNota_.find(*sequencia) : linhasNota_.end();
  if (it == linhasNota_.end())
    throw Exception(QStringLiteral("Nota : ") + QString::number(Nota.NUMNOTA) + QStringLiteral(" Tip.Movto: ") +
                    Nota.TIPMOV + QStringLiteral(", não gerou registro no livro. Deve estar errada."));
  Reg = it->second.registro;
  Grupo = it->second.grupo;
  return Reg;
}

void TDmGeracao::AplicaDiferencaValor(Decimal diferenca, Decimal ctbAnterior) {
  TRegistroLivro& r = Reg;
  if (r.OUTRASIPI != ctbAnterior && r.ISENTASIPI == ctbAnterior)
    r.ISENTASIPI = ctbAnterior - diferenca;
  else if (r.OUTRASIPI == ctbAnterior)
    r.OUTRASIPI = ctbAnterior - diferenca;
}

void TDmGeracao::FechaNota(const TCandidatos& c) {
  // 1. The row that takes the differences.
  const std::optional<int> escolhida =
      c.houveServico && !Fatores.Servicos.Zero() && Fatores.Mercadorias.Zero() ? c.servico : c.maiorBase;
  // 2.
  if (TemDifICMS) GravaObsDifICMS(OrigemAtual, Nota.NUNOTA);
  BaseICMSGrupo = ValorICMSGrupo = Decimal();
  // 3. Differences.
  const QString tipTop = Nota.TIPICMS;
  Decimal difBase, difICMS;
  if (!c.valorBase.Zero() && tipTop != QLatin1String("2") && tipTop != QLatin1String("3")) {
    difBase = TotalBase.Arredonda(2) - Nota.BASEICMS;
    difICMS = TotalICMS.Arredonda(2) - Nota.VLRICMS;
  } else {
    TotalBase = Nota.BASEICMS;
    TotalICMS = Nota.VLRICMS;
  }
  const Decimal difValor = TotalCtb.Arredonda(2) - ValorNota;
  // 4. Within the tolerance, the chosen row absorbs them.
  const Decimal tolerancia = HAUNI ? Decimal::Inteiro(1) : Decimal::DeUnidades(3, 2);
  auto dentro = [&](Decimal d) { return !d.Zero() && d.Abs() <= tolerancia; };
  bool adiada = false;
  if (dentro(difBase) || dentro(difValor) || dentro(difICMS)) {
    TRegistroLivro& r = LinhaDaNota(escolhida);
    if (dentro(difBase)) {
      r.BASEICMS -= difBase;
      TotalBase = Nota.BASEICMS;
    }
    if (dentro(difValor)) {
      const Decimal anterior = r.VLRCTB;
      if (r.OUTRASICMS == r.VLRCTB) {
        r.VLRCTB -= difValor;
        r.OUTRASICMS = r.VLRCTB;
      } else if (r.ISENTASICMS == r.VLRCTB) {
        r.VLRCTB -= difValor;
        r.ISENTASICMS = r.VLRCTB;
      } else if (escolhida == c.maiorBase && difBase.Zero() && r.BASEICMS.Sinal() > 0 && r.BASEICMS == r.VLRCTB &&
                 r.ISENTASICMS.Zero() && r.OUTRASICMS.Zero()) {
        adiada = true;
      } else {
        r.VLRCTB -= difValor;
      }
      if (!adiada) {
        AplicaDiferencaValor(difValor, anterior);
        TotalCtb = ValorNota;
      }
    }
    if (dentro(difICMS)) {
      r.VLRICMS -= difICMS;
      TotalICMS = Nota.VLRICMS;
    }
    GravaRegistro(false);
  }
  // 5. A fully taxed row leaves the value difference to the row of other
  // or exempt amounts.
  if (adiada && (!c.valorOutras.Zero() || !c.valorIsentas.Zero())) {
    const bool outras = c.valorOutras.Sinal() > 0;
    TRegistroLivro& r = LinhaDaNota(outras ? c.maiorOutras : c.maiorIsentas);
    const Decimal anterior = r.VLRCTB;
    AplicaDiferencaValor(difValor, anterior);
    r.VLRCTB -= difValor;
    (outras ? r.OUTRASICMS : r.ISENTASICMS) = r.VLRCTB;
    GravaRegistro(false);
    TotalCtb = ValorNota;
  }
  // 6. What is still apart: a small total discount goes into the chosen
  // row, anything else into a closing-difference row.
  if (Nota.VALTOTNOTAGERLIV != QLatin1String("N") &&
      (Nota.BASEICMS != TotalBase.Arredonda(2) || ValorNota != TotalCtb.Arredonda(2))) {
    if (Nota.VLRDESCTOT.Sinal() > 0 && Nota.VLRDESCTOT < Decimal::DeUnidades(9, 2)) {
      TRegistroLivro& r = LinhaDaNota(escolhida);
      r.BASEICMS -= Nota.VLRDESCTOT;
      if (r.BASEICMS.Sinal() > 0) r.VLRICMS -= Nota.VLRICMS - TotalICMS;
      r.VLRCTB -= Nota.VLRDESCTOT;
      GravaRegistro(false);
    } else {
      if (!escolhida || linhasNota_.find(*escolhida) == linhasNota_.end()) LinhaDaNota(std::nullopt);
      Sequencia = 9999;
      PreencheInsercao();
      Reg.CODANTECIPST = QStringLiteral("N");
      Reg.BASEICMS = Nota.BASEICMS - TotalBase;
      if (Reg.BASEICMS.Sinal() > 0) {
        Reg.VLRICMS = Nota.VLRICMS - TotalICMS;
        Reg.ALIQICMS = (Reg.VLRICMS / Reg.BASEICMS * Decimal::Inteiro(100)).Arredonda(0);
      }
      Reg.VLRCTB = ValorNota - TotalCtb;
      Reg.ISENTASICMS = Reg.VLRCTB - Reg.BASEICMS;
      if (InsereRegistroLivro()) NotaGravada = true;
    }
  }
}

}  // namespace livros
