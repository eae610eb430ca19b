// Register 54 of the state file: the items of every note of registers 50,
// 51 and 53 per CFOP, with the header's totals spread over them so that
// they add up to the book, the note's freight, insurance, substitution and
// expense lines (991, 992, 997, 999), and the lines of book rows of other
// origins closed by a 994 or 997 line.
#include <QSet>
#include <algorithm>
#include <functional>

#include "base/DmTSI.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IDmSuvinil.h"
#include "fiscal/books/tareROI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"

namespace sintegra {

namespace {
namespace registros54 {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
qint64 Int(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }

// One grouped book row, with its partner's identification.
struct TLinha54 {
  QString CGC, IE, UF, Serie;
  qint64 NumNota = 0, NuNota = 0, CodParc = 0;
  TDateTime DhMov = 0;
  QString Origem, EntSai, TipIcms, TipoImpKit;
  int CFOP = 0, Modelo = 0, CodTrib = 0;
  Decimal Aliq, BaseRet, VlrCtb, BaseIcms, VlrIcms, BaseIpi, VlrIpi;
};

// The five ratios and residues that bring the items to the header.
struct TRateio {
  Decimal RazaoDesc = Decimal::Inteiro(1), RazaoIcms = Decimal::Inteiro(1), RazaoST = Decimal::Inteiro(1),
          RazaoBaseIpi = Decimal::Inteiro(1), RazaoIpi = Decimal::Inteiro(1);
  Decimal ResDesc, ResIcms, ResST, ResBaseIpi, ResIpi;
};

TRateio RateiaTotaisNota(const QVariantMap& cab, const QList<QVariantMap>& itens, bool grandeCarga) {
  TRateio r;
  Decimal total, icms, st, baseIpi, ipi;
  for (const QVariantMap& i : itens) {
    total += Val(i, "VLRTOT") + (grandeCarga ? Val(i, "VLRJUROS") : Decimal());
    icms += Val(i, "BASEICMS");
    st += Val(i, "BASESUBSTIT");
    baseIpi += Val(i, "BASEIPI");
    ipi += Val(i, "VLRIPI");
  }
  const Decimal desc = Val(cab, "VLRDESCTOT"), hIcms = Val(cab, "BASEICMS"), hST = Val(cab, "BASESUBSTIT"),
                hBaseIpi = Val(cab, "BASEIPI"), hIpi = Val(cab, "VLRIPI");
  if (!desc.Zero() || icms != hIcms || st != hST || baseIpi != hBaseIpi || ipi != hIpi) {
    Decimal sDesc, sIcms, sST, sBaseIpi, sIpi;
    const auto parte = [](Decimal cabecalho, Decimal item, Decimal soma) {
      return soma.Zero() ? Decimal() : (cabecalho * item / soma).Arredonda(2);
    };
    for (const QVariantMap& i : itens) {
      sDesc += parte(desc, Val(i, "VLRTOT") + (grandeCarga ? Val(i, "VLRJUROS") : Decimal()), total);
      sIcms += parte(hIcms, Val(i, "BASEICMS"), icms);
      sST += parte(hST, Val(i, "BASESUBSTIT"), st);
      sBaseIpi += parte(hBaseIpi, Val(i, "BASEIPI"), baseIpi);
      sIpi += parte(hIpi, Val(i, "VLRIPI"), ipi);
    }
    r.ResDesc = desc - sDesc;
    r.ResIcms = hIcms - sIcms;
    r.ResST = hST - sST;
    r.ResBaseIpi = hBaseIpi - sBaseIpi;
    r.ResIpi = hIpi - sIpi;
  }
  if (!desc.Zero() && !total.Zero()) r.RazaoDesc = desc / total;
  const auto razao = [](Decimal cabecalho, Decimal soma) {
    return !soma.Zero() && soma != cabecalho ? cabecalho / soma : Decimal::Inteiro(1);
  };
  r.RazaoIcms = razao(hIcms, icms);
  r.RazaoST = razao(hST, st);
  r.RazaoBaseIpi = razao(hBaseIpi, baseIpi);
  r.RazaoIpi = razao(hIpi, ipi);
  return r;
}

// How the note's items are chosen: services, kit heads and components by
// the operation type's kit mode, the NF-e setting or the general switches.
TSelecaoItens PreparaItensNota(const TLinha54& m, const QVariantMap& flags, bool tirarIss, bool stembut, bool incluirMP,
                               qint64 impItensNFe, bool temKit) {
  TSelecaoItens s;
  s.SemServicos = tirarIss;
  s.GerarProdPai = conv::Texto(flags, "GERARPRODORIGKIT") == QLatin1String("S");
  s.TemKit = temKit;
  if (!TDmTSI::TipoImpKitPadrao(m.TipoImpKit)) {
    s.GerarProdPai = m.TipoImpKit != QLatin1String("C");
    s.Componentes = m.TipoImpKit != QLatin1String("K");
    s.TemKit = false;
  } else if (m.Modelo == 55 && impItensNFe >= 0 && impItensNFe <= 2) {
    s.GerarProdPai = impItensNFe != 1;
    s.Componentes = impItensNFe != 0;
    s.TemKit = false;
  } else if (incluirMP) {
    s.Componentes = true;
    s.TemKit = false;
  } else {
    s.Componentes = stembut;
  }
  return s;
}

// The choice of items as a key: notes of one key are read together.
QString ChaveSelecao(const QString& entSai, const TSelecaoItens& s) {
  QString k = entSai + QLatin1Char('|');
  for (bool b : {s.SemServicos, s.TemKit, s.GerarProdPai, s.Componentes, s.Juros, s.Tintas})
    k += b ? QLatin1Char('1') : QLatin1Char('0');
  return k;
}

// A share of an amount with the residue added the first time the sum stays
// positive.
Decimal ComResiduo(Decimal parte, Decimal& residuo) {
  if (!residuo.Zero() && (parte + residuo).Sinal() > 0) {
    parte += residuo;
    residuo = Decimal();
  }
  return parte;
}

}  // namespace registros54
}  // namespace

bool UsaAliquotaLivro54(const QString& entSai, const QString& tipIcms, const QVariantMap& item, const QVariantMap& cab,
                        qint64 grupoDecreto) {
  const bool entrada = entSai == QLatin1String("E");
  const qint64 codTrib = conv::Inteiro(item, "CODTRIB");
  if (entrada && grupoDecreto > 0 && grupoDecreto == conv::Inteiro(item, "GRUPOICMS")) return false;
  if (tipIcms == QLatin1String("2") || tipIcms == QLatin1String("3")) return true;
  if (codTrib == 50 || codTrib == 51 || codTrib == 60) return true;
  if (codTrib == 10 || codTrib == 30 || codTrib == 70)
    return entrada && conv::Texto(cab, "TIPMOV") != QLatin1String("D");
  return false;
}

int TGeradorSintegra::GeraRegistro54() {
  using namespace registros54;
  const QString tipo = QStringLiteral("54");
  Progresso(tipo, QString());
  const TFiltroNotas f{o_.Empresa, o_.Inicio, o_.Fim, o_.Entradas, o_.Saidas, o_.UF, o_.ModoROI};
  const bool pe = EmpresaPE();
  const QVariantMap& flags = FlagsEmpresa();
  const bool v0 = leiaute_ == 0;
  const int largura = pe ? 154 : 126;

  // Staging: the rows with their partners, in the file's order.
  QList<TLinha54> linhas;
  for (const QVariantMap& l : consultas_->Reg54(f, pe)) {
    TLinha54 m;
    const TParceiroArquivo p = IdentificaParceiro(Txt(l, "EMPPARC"), Txt(l, "ORIGEM"), Int(l, "CODPARC"));
    m.CGC = p.CNPJ;
    m.IE = p.IE;
    m.UF = p.UF;
    m.Serie = conv::TextoBruto(l, "SERIENOTA");
    m.NumNota = NumeroNota6(Int(l, "NUMNOTA"));
    m.NuNota = Int(l, "NUNOTA");
    m.CodParc = Int(l, "CODPARC");
    const QVariant dh = l.value(QStringLiteral("DHMOV"));
    m.DhMov = conv::Nulo(dh) ? 0 : os::FromQDateTime(dh.toDateTime());
    m.Origem = Txt(l, "ORIGEM");
    m.EntSai = Txt(l, "ENTSAI");
    m.TipIcms = Txt(l, "TIPICMS");
    m.TipoImpKit = Txt(l, "TIPOIMPKIT");
    m.CFOP = static_cast<int>(Int(l, "CODCFO"));
    m.Modelo = static_cast<int>(Int(l, "CODMODDOC"));
    m.CodTrib = static_cast<int>(Int(l, "CODTRIB"));
    m.Aliq = Val(l, "ALIQICMS");
    m.BaseRet = m.EntSai == QLatin1String("E") && p.UF.trimmed() == QLatin1String("PE") ? Decimal()
                                                                                         : Val(l, "BASERETENCAO");
    m.VlrCtb = Val(l, "VLRCTB");
    m.BaseIcms = Val(l, "BASEICMS");
    m.VlrIcms = Val(l, "VLRICMS");
    m.BaseIpi = Val(l, "BASEIPI");
    m.VlrIpi = Val(l, "VLRIPI");
    linhas.append(m);
  }
  std::stable_sort(linhas.begin(), linhas.end(), [](const TLinha54& a, const TLinha54& b) {
    if (const int c = QString::compare(a.CGC, b.CGC, Qt::CaseInsensitive)) return c < 0;
    if (const int c = QString::compare(a.Serie, b.Serie, Qt::CaseInsensitive)) return c < 0;
    if (a.NumNota != b.NumNota) return a.NumNota < b.NumNota;
    if (a.CFOP != b.CFOP) return a.CFOP < b.CFOP;
    if (a.Aliq != b.Aliq) return a.Aliq < b.Aliq;
    return a.CodTrib < b.CodTrib;
  });

  // Settings of the run.
  const bool stembut = dm_.ParamLogico(QStringLiteral("STEMBUT")) == QLatin1String("S");
  const bool incluirMP = dm_.ParamLogico(QStringLiteral("INCLUIRMPGERLIV")) == QLatin1String("S");
  const qint64 impItensNFe = dm_.ParamInteiro(QStringLiteral("IMPITENSNFE"));
  const bool usaGrandeCarga = dm_.ParamLogico(QStringLiteral("USADESCGRDCAR")) == QLatin1String("S");
  const bool hauni = dm_.ParamLogico(QStringLiteral("HAUNI")) == QLatin1String("S");
  const qint64 grupoDecreto = dm_.ParamInteiro(QStringLiteral("GRUPODECR5510"));
  const bool livroPorItem = Txt(flags, "LIVRO1PARA1TGFITE") == QLatin1String("S");
  const bool calcIss = Txt(flags, "CALCISS") == QLatin1String("S");
  const QString prodepe = Txt(flags, "PRODEPE");
  const bool tintas = RegistroDmSuvinil::Instancia().VerificaDisponivel();
  const bool rs = Txt(Empresa(), "UF") == QLatin1String("RS") || o_.UF.trimmed().toUpper() == QLatin1String("RS");

  int n = 0;
  int numeroItem = 1;
  QString chaveNota;
  QSet<QString> gravados;
  // The last note taken up: its row key and the CFOP of its last item.
  qint64 ultimaNota = 0;
  bool temUltima = false;
  int ultimoCfop = 0, ultimoCodTrib = 0, cfopUltimoItem = 0;
  Decimal ultimaAliq;
  QVariantMap cab;
  bool notaAberta = false;  // a note path row was taken up for the current NUNOTA
  Decimal somaCtb, somaBase, somaST, somaIpi;
  // The headers and items of the notes, read ahead for up to 900 notes a
  // statement in the order of the lines (a group is kept until a note
  // outside it is asked for). Items are read ahead when the choice of a
  // note's items needs no query of its own (kit components, big-load
  // discount); otherwise one note at a time.
  constexpr qsizetype kGrupo = 900;
  const auto grupoDesde = [&](qsizetype r, const std::function<bool(const TLinha54&)>& entra) {
    QList<qint64> grupo;
    QSet<qint64> vistos;
    for (qsizetype j = r; j < linhas.size() && grupo.size() < kGrupo; ++j)
      if (entra(linhas[j]) && !vistos.contains(linhas[j].NuNota)) {
        vistos.insert(linhas[j].NuNota);
        grupo << linhas[j].NuNota;
      }
    return grupo;
  };
  QHash<qint64, QVariantMap> cabecalhos;
  const auto cabecalho = [&](qsizetype r) -> const QVariantMap& {
    auto it = cabecalhos.constFind(linhas[r].NuNota);
    if (it == cabecalhos.cend()) {
      cabecalhos = consultas_->CabecalhosNotas(grupoDesde(r, [](const TLinha54&) { return true; }));
      it = cabecalhos.constFind(linhas[r].NuNota);
    }
    return *it;
  };
  const bool itensAntes = !(stembut || incluirMP) && !usaGrandeCarga;
  const auto selecao = [&](const TLinha54& m) {
    TSelecaoItens s = PreparaItensNota(m, flags, o_.TirarISS, stembut, incluirMP, impItensNFe, false);
    s.Tintas = tintas;
    return s;
  };
  // One group per choice of items, so that notes of two choices taking
  // turns do not evict each other's group.
  QHash<QString, QHash<qint64, QList<QVariantMap>>> itensLidos;
  const auto itensNota = [&](qsizetype r, const TSelecaoItens& s) -> QList<QVariantMap> {
    const TLinha54& m = linhas[r];
    if (!itensAntes) return consultas_->ItensNota(m.NuNota, m.EntSai, s);
    const QString chave = ChaveSelecao(m.EntSai, s);
    QHash<qint64, QList<QVariantMap>>& grupo = itensLidos[chave];
    auto it = grupo.constFind(m.NuNota);
    if (it == grupo.cend()) {
      grupo = consultas_->ItensNotas(
          grupoDesde(r, [&](const TLinha54& o) { return ChaveSelecao(o.EntSai, selecao(o)) == chave; }), m.EntSai, s);
      it = grupo.constFind(m.NuNota);
    }
    return *it;
  };
  QStringList tops;
  for (int t : consultas_->TopsConsumo()) tops << QString::number(t);
  const QString topsConsumo = QLatin1Char(',') + tops.join(QLatin1Char(',')) + QLatin1Char(',');
  const auto inicio = [&](const TLinha54& m) {
    return tipo + m.CGC + AlinhaEsquerda(ModeloFiscal(m.Modelo), 2) + AlinhaEsquerda(SerieNota(m.Serie), 3) +
           (v0 ? QStringLiteral("  ") : QString()) + Numero6(m.NumNota);
  };
  const auto finalPE = [&](const TLinha54& m, const QString& apura, const QString& indesp) {
    return pe ? m.IE + DataArquivo(m.DhMov) + m.UF + CodigoPRODEPE(prodepe, apura, indesp) : QString();
  };
  const auto grava = [&](const TLinha54& m, const QString& linha) {
    Grava(tipo, linha, Numero6(m.NumNota), largura);
    ++n;
  };
  const QString qtdZero = v0 ? Mascara(Decimal(), 10, 3) : Mascara(Decimal(), 8, 3);
  // The freight, insurance, substitution and expense lines of a note.
  const auto extras = [&](const TLinha54& m) {
    const QVariantMap& c = cab;
    const bool importacao = Txt(c, "TEMII") == QLatin1String("S");
    const bool digImporta = Txt(c, "DIGINFIMPORTA") == QLatin1String("S");
    const QString cfop = pe ? QStringLiteral("0000") : IntToStrZero(cfopUltimoItem, v0 ? 3 : 4);
    const QString cst = v0 ? QString() : (leiaute_ == 1 || pe) ? QStringLiteral("000") : Espacos(3);
    const auto linha = [&](const char* item, Decimal despesa, Decimal base, Decimal ipi, Decimal aliq) {
      grava(m, inicio(m) + cfop + cst + QLatin1String(item) + Espacos(14) + qtdZero + Quantia(Decimal(), 12) +
                   Quantia(despesa, 12) + Quantia(base, 12) + Quantia(Decimal(), 12) + Quantia(ipi, 12) +
                   Quantia(aliq, 4) + finalPE(m, QString(), QString()));
    };
    const auto acessoria = [&](const char* item, Decimal valor, int incidencia) {
      Decimal base, ipi, aliq;
      if (importacao) {
        const QVariantMap icms = consultas_->AbreImpostosItem(m.NuNota, 0, digImporta, incidencia, 1);
        base = Val(icms, "BASERED");
        aliq = Val(icms, "ALIQUOTA");
        ipi = Val(consultas_->AbreImpostosItem(m.NuNota, 0, digImporta, incidencia, 3), "VALOR");
      }
      linha(item, valor, base, ipi, aliq);
    };
    if (Txt(c, "TIPFRETE") == QLatin1String("S") && Val(c, "VLRFRETE").Sinal() > 0)
      acessoria("991", Val(c, "VLRFRETE"), 3);
    if (Val(c, "VLRSEG").Sinal() > 0) acessoria("992", Val(c, "VLRSEG"), 4);
    if (m.EntSai == QLatin1String("S") && Val(c, "VLRSUBST").Sinal() > 0 &&
        Txt(flags, "REG54SEQ997ST") == QLatin1String("S"))
      linha("997", Val(c, "VLRSUBST"), Decimal(), Decimal(), Decimal());
    const Decimal outras = Val(c, "VLRDESTAQUE") +
                           (Txt(c, "TIPIPIEMB") == QLatin1String("I") ? Val(c, "VLREMB") + Val(c, "IPIEMB") : Decimal()) +
                           Val(c, "VLRJURO");
    if (outras.Sinal() > 0) {
      Decimal base, ipi, aliq;
      if (importacao) {
        for (int inc : {5, 6, 7}) {
          const QVariantMap icms = consultas_->AbreImpostosItem(m.NuNota, 0, digImporta, inc, 1);
          base += Val(icms, "BASERED");
          const Decimal a = Val(icms, "ALIQUOTA");
          if (inc == 5)
            aliq = a;
          else if (!a.Zero() && a < aliq)
            aliq = a;
          ipi += Val(consultas_->AbreImpostosItem(m.NuNota, 0, digImporta, inc, 3), "VALOR");
        }
      }
      linha("999", outras, base, ipi, aliq);
    }
  };

  for (qsizetype r = 0; r < linhas.size(); ++r) {
    const TLinha54& m = linhas[r];
    const bool ultimaDaNota = r + 1 == linhas.size() || linhas[r + 1].NuNota != m.NuNota;
    TSelecaoItens s = PreparaItensNota(m, flags, o_.TirarISS, stembut, incluirMP, impItensNFe,
                                       (stembut || incluirMP) && consultas_->NotaTemComponentes(m.NuNota));
    s.Tintas = tintas;
    const QVariantMap& c = cabecalho(r);
    if (m.Origem == QLatin1String("E")) {
      // Note path.
      const bool repetida = temUltima && m.NuNota == ultimaNota && m.CFOP == ultimoCfop && m.CodTrib == ultimoCodTrib &&
                            m.Aliq.Arredonda(2) == ultimaAliq.Arredonda(2);
      if (!repetida) {
        temUltima = true;
        ultimaNota = m.NuNota;
        ultimoCfop = m.CFOP;
        ultimoCodTrib = m.CodTrib;
        ultimaAliq = m.Aliq;
        const bool deConsumo =
            !c.isEmpty() && topsConsumo.contains(QLatin1Char(',') + Txt(c, "CODTIPOPER") + QLatin1Char(','));
        if (!deConsumo) {
          cab = c;
          notaAberta = true;
          const bool grandeCarga = usaGrandeCarga && RegistroDmNumeracao::Instancia().GrandeCargaConfirmada(m.NuNota);
          s.Juros = grandeCarga;
          const QList<QVariantMap> itens = itensNota(r, s);
          TRateio rat = RateiaTotaisNota(c, itens, grandeCarga);
          const QString chave =
              QStringLiteral("%1|%2|%3").arg(m.NumNota).arg(m.CodParc).arg(m.Serie);
          if (chave != chaveNota) {
            numeroItem = 1;
            chaveNota = chave;
            gravados.clear();
          }
          const bool entrada = m.EntSai == QLatin1String("E");
          const bool importacao = Txt(c, "TEMII") == QLatin1String("S");
          const bool digImporta = Txt(c, "DIGINFIMPORTA") == QLatin1String("S");
          const bool liquido = TDmTSI::UsaVlrLiqItemNFe(Txt(c, "CODMODDOCTOP"), Txt(flags, "VLRLIQITEMNFE"),
                                                        Txt(c, "VLRLIQITEMNFE"));
          const Decimal descTot = Val(c, "VLRDESCTOT");
          for (const QVariantMap& it : itens) {
            const int seq = static_cast<int>(Int(it, "SEQUENCIA"));
            const qint64 codProd = Int(it, "CODPROD");
            const int codTrib = static_cast<int>(Int(it, "CODTRIB"));
            int cfop = static_cast<int>(Int(it, "CODCFO"));
            if (cfop == 0) {
              const bool iss = calcIss && Txt(c, "TEMISS") == QLatin1String("S") &&
                               Txt(it, "TEMISS") == QLatin1String("S");
              cfop = dm_.AjustaCFOP(Txt(it, "TIPSUBST"), Txt(c, "CLASSIFICMS"), false, iss,
                                    dm_.ValorGrupoProduto(static_cast<int>(Int(it, "CODGRUPOPROD"))), 0,
                                    dm_.CFOPDaTOP(m.NuNota), codTrib, conv::Numero(it, "BASEICMS"),
                                    conv::Numero(it, "BASESUBSTIT"), Txt(c, "TIPMOV"), Txt(it, "USOPROD"));
            }
            if (entrada) {
              if (cfop > 4999)
                cfop -= 4000;
              else if (cfop >= 500 && cfop <= 999)
                cfop -= 400;
            }
            QVariantMap livro;
            if (hauni && livroPorItem && cfop >= 3000 && cfop <= 3999) {
              livro = consultas_->LivroItem(m.NuNota, seq);
              if (!livro.isEmpty()) cfop = static_cast<int>(Int(livro, "CODCFO"));
            }
            const bool rotaLivro = !livro.isEmpty();
            cfopUltimoItem = cfop;
            if (cfop != m.CFOP) continue;
            if (o_.Reg54CodTribAliq && ((cfop >= 1000 && cfop <= 2999) || (cfop >= 5000 && cfop <= 7999))) {
              if (codTrib != m.CodTrib) continue;
              if (m.TipIcms == QLatin1String("1") && Val(it, "ALIQICMS").Arredonda(2) != m.Aliq.Arredonda(2)) continue;
            }
            const QString chaveItem = QStringLiteral("%1-%2").arg(m.NuNota).arg(seq);
            if (gravados.contains(chaveItem)) continue;
            gravados.insert(chaveItem);

            Decimal valor, desconto;
            if (grandeCarga) {
              valor = Val(it, "VLRTOT") + Val(it, "VLRJUROS");
              desconto = Val(it, "VLRDESC") + Val(it, "VLRREPRED") + Val(it, "VLRJUROS");
            } else if (liquido) {
              valor = Val(it, "VLRTOT") - Val(it, "VLRDESC") - Val(it, "VLRREPRED");
            } else {
              valor = Val(it, "VLRTOT");
              desconto = Val(it, "VLRDESC") + Val(it, "VLRREPRED");
            }
            Decimal parte;
            if (!descTot.Zero()) parte = ComResiduo((valor * rat.RazaoDesc).Arredonda(2), rat.ResDesc);
            Decimal baseST, base, ipi;
            if (rotaLivro) {
              baseST = Val(livro, "BASERETENCAO");
              base = Val(livro, "BASEICMS");
              ipi = Val(livro, "VLRIPI");
            } else {
              if (!Val(it, "BASESUBSTIT").Zero())
                baseST = ComResiduo((Val(it, "BASESUBSTIT") * rat.RazaoST).Arredonda(2), rat.ResST);
              if (!Val(it, "BASEICMS").Zero())
                base = ComResiduo((Val(it, "BASEICMS") * rat.RazaoIcms).Arredonda(2), rat.ResIcms);
              if (!Val(it, "VLRIPI").Zero()) ipi = ComResiduo((Val(it, "VLRIPI") * rat.RazaoIpi).Arredonda(2), rat.ResIpi);
            }
            // The rate: the book's where the item's own would mislead.
            const bool aliqLivro = UsaAliquotaLivro54(m.EntSai, m.TipIcms, it, c, grupoDecreto);
            Decimal aliq;
            if (aliqLivro) {
              aliq = m.Aliq;
            } else if ((entrada && Val(it, "BASESUBSTIT").Sinal() > 0 && base.Zero()) ||
                       (base.Zero() && Val(it, "ALIQICMS").Zero())) {
              aliq = m.Aliq;
            } else if (codTrib == 60 || codTrib == 30) {
              aliq = Decimal();
            } else {
              aliq = Val(it, "ALIQICMS");
            }
            if (aliq.Zero() && m.BaseIcms.Zero() && base.Sinal() > 0) base = Decimal();
            const QString codigo = CodigoProdutoItem(conv::TextoBruto(it, "PRODUTONFE"), codProd);
            // The ROI file puts the product's two-character ROI code before it.
            const QString codigoArq =
                o_.ModoROI ? TdmTareROI::Instancia(dm_).CodigoProdutoROI(Txt(it, "CODPRODROI"), Txt(it, "TIPSUBST"),
                                                                         static_cast<int>(Int(it, "CODCFO")),
                                                                         Txt(c, "CLASSIFICMS")) +
                                 AlinhaEsquerda(codigo, 12)
                           : CodigoProdutoArquivo(codigo);
            RegistraProduto75(codProd, codigoArq.trimmed());
            Decimal qtd = Val(it, "QTDNEG").Abs().Trunca(3);
            if (qtd.Zero()) qtd = Decimal::DeUnidades(1, 3);
            if (importacao) {
              const QVariantMap i1 = consultas_->AbreImpostosItem(m.NuNota, seq, digImporta, 1, 1);
              if (Val(i1, "ALIQUOTA").Sinal() > 0) aliq = Val(i1, "ALIQUOTA");
              if (Val(i1, "BASERED").Sinal() > 0) base = Val(i1, "BASERED");
              const Decimal red = Val(consultas_->AbreImpostosItem(m.NuNota, seq, digImporta, 8, 1), "BASERED");
              if (!red.Zero()) base = base > red.Abs() ? base + red : Decimal();
              const Decimal vIpi = Val(consultas_->AbreImpostosItem(m.NuNota, seq, digImporta, 1, 3), "VALOR");
              if (vIpi.Sinal() > 0) ipi = vIpi;
            }
            desconto += consultas_->RetidosItem(m.NuNota, seq);
            if (pe) {
              if (cfop == 5929 || cfop == 6929) {
                valor = desconto = parte = base = baseST = ipi = Decimal();
              } else if (cfop >= 1000 && cfop <= 2999) {
                baseST = Decimal();
              }
            }
            const QString linha =
                inicio(m) + IntToStrZero(cfop, v0 ? 3 : 4) +
                (v0 ? QString() : ZerosEsquerda(Txt(it, "ORIGPROD"), 1) + IntToStrZero(codTrib, 2)) +
                IntToStrZero(numeroItem, 3) + codigoArq + (v0 ? Mascara(qtd, 10, 3) : Mascara(qtd, 8, 3)) +
                Quantia(valor, 12) + Quantia(parte + desconto, 12) + Quantia(base, 12) + Quantia(baseST, 12) +
                Quantia(ipi, 12) + Quantia(aliq.Arredonda(2), 4) +
                finalPE(m, Txt(it, "APURAPRODEPE"), Txt(it, "INDESPPRODEPE"));
            grava(m, linha);
            ++numeroItem;
          }
        }
      }
      // The note's extra lines at each change of note, also when its last
      // rows were repeats.
      if (ultimaDaNota && notaAberta) extras(m);
      if (ultimaDaNota) notaAberta = false;
      continue;
    }

    if (leiaute_ == 0) continue;
    // Other origins: complement notes, cancelled documents, financial
    // movements.
    const bool devolucaoCredito = m.CFOP == 1604 || m.CFOP == 2604;
    if (m.Origem == QLatin1String("A") && devolucaoCredito && leiaute_ != 1) continue;
    {
      const QString chave = QStringLiteral("%1|%2|%3").arg(m.NumNota).arg(m.CodParc).arg(m.Serie);
      if (chave != chaveNota) {
        numeroItem = 1;
        chaveNota = chave;
        gravados.clear();
        somaCtb = somaBase = somaST = somaIpi = Decimal();
      }
      const QList<QVariantMap> itens = itensNota(r, s);
      if (!itens.isEmpty()) {
        const QVariantMap* escolhido = &itens.last();
        for (const QVariantMap& it : itens)
          if (Int(it, "CODCFO") == m.CFOP && Int(it, "CODTRIB") == m.CodTrib &&
              Val(it, "ALIQICMS").Arredonda(2) == m.Aliq.Arredonda(2)) {
            escolhido = &it;
            break;
          }
        const QVariantMap& it = *escolhido;
        const qint64 codProd = Int(it, "CODPROD");
        const QString codigoArq = CodigoProdutoArquivo(CodigoProdutoItem(conv::TextoBruto(it, "PRODUTONFE"), codProd));
        RegistraProduto75(codProd, codigoArq.trimmed());
        Decimal qtd = Val(it, "QTDNEG").Abs().Trunca(3);
        if (qtd.Zero()) qtd = Decimal::DeUnidades(1, 3);
        if (!pe) {
          grava(m, inicio(m) + IntToStrZero(m.CFOP, 4) + ZerosEsquerda(Txt(it, "ORIGPROD"), 1) +
                       IntToStrZero(Int(it, "CODTRIB"), 2) + IntToStrZero(numeroItem, 3) + codigoArq +
                       Mascara(qtd, 8, 3) + Quantia(m.VlrCtb, 12) +
                       Quantia(devolucaoCredito ? Decimal() : m.VlrCtb, 12) + Quantia(m.BaseIcms, 12) +
                       Quantia(m.BaseRet, 12) + Quantia(m.VlrIpi, 12) + Quantia(m.Aliq, 4));
          ++numeroItem;
        }
        somaCtb += m.VlrCtb;
        somaBase += m.BaseIcms;
        somaST += m.BaseRet;
        somaIpi += m.VlrIpi;
      }
    }
    if (ultimaDaNota) {
      const Decimal um = rs ? Decimal() : Decimal::Inteiro(1);
      const Decimal despesa = rs ? somaCtb : devolucaoCredito ? Decimal() : somaCtb;
      grava(m, inicio(m) + IntToStrZero(m.CFOP, 4) + (pe ? QStringLiteral("000") : Espacos(3)) +
                   (devolucaoCredito ? QStringLiteral("994") : QStringLiteral("997")) + Espacos(14) +
                   Mascara(um, 8, 3) + Quantia(rs ? Decimal() : somaCtb, 12) + Quantia(despesa, 12) +
                   Quantia(somaBase, 12) + Quantia(somaST, 12) + Quantia(somaIpi, 12) + Quantia(m.Aliq, 4) +
                   finalPE(m, QString(), QString()));
    }
  }
  return n;
}

}  // namespace sintegra
