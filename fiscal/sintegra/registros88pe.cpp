// The register-88 records of the Pernambuco companies (file, company,
// partners, added value, inventory summary and the ICMS assessment, every
// line with the file's running sequence) and of the Paraíba companies
// (assessment, accountant, zero records and the GIM receipt).
#include <map>
#include <tuple>
#include <utility>

#include "base/DmTSI.h"
#include "fiscal/sintegra/DmSintegra.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/Exception.h"

namespace sintegra {

namespace {
namespace registros88pe {

Decimal Val(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
QString Texto(const QString& t, int largura) { return AlinhaEsquerda(t, largura); }
QString Digitos(const QString& t, int largura) { return ZerosEsquerda(SoNumerosPR(t), largura); }
QString Zeros13() { return QString(13, QLatin1Char('0')); }
QString MesReferencia(TDateTime d) { return os::ToQDate(d).toString(QStringLiteral("yyyyMM")); }

struct TFaixa {
  int de, ate;
};
bool NaFaixa(int cfop, std::initializer_list<TFaixa> faixas) {
  for (const TFaixa& f : faixas)
    if (cfop >= f.de && cfop <= f.ate) return true;
  return false;
}
// The CFOPs whose accounting value stays out of the added value.
bool EntradaForaDoValorAdicionado(int c) {
  return NaFaixa(c, {{1111, 1111}, {1113, 1113}, {1406, 1406}, {1551, 1555}, {1601, 1604}, {1919, 1919},
                     {1923, 1924}, {1933, 1933}, {2111, 2111}, {2113, 2113}, {2406, 2406}, {2551, 2555},
                     {2603, 2603}, {2919, 2919}, {2923, 2924}, {3551, 3551}, {3553, 3553}});
}
bool SaidaForaDoValorAdicionado(int c) {
  return NaFaixa(c, {{5111, 5114}, {5122, 5123}, {5412, 5412}, {5551, 5555}, {5601, 5603}, {5919, 5919},
                     {5922, 5924}, {5929, 5929}, {5932, 5933}, {6111, 6114}, {6122, 6123}, {6412, 6412},
                     {6551, 6555}, {6603, 6603}, {6919, 6919}, {6922, 6924}, {6929, 6929}, {6932, 6932},
                     {7551, 7551}, {7553, 7553}});
}

// The class of a book total: foreign partners apart, then by the CFOP's
// first digit (entries 8000/8001/8002, exits 8200/8201/8202).
QString ClasseCFOP(const QVariantMap& r, bool entrada) {
  const int cfop = static_cast<int>(conv::Inteiro(r, "CODCFO"));
  if (Txt(r, "EXTERIOR") == QLatin1String("S")) return entrada ? QStringLiteral("8002") : QStringLiteral("8202");
  if (cfop >= 1000 && cfop <= 1999) return QStringLiteral("8000");
  if (cfop >= 2000 && cfop <= 2999) return QStringLiteral("8001");
  if (cfop >= 5000 && cfop <= 5999) return QStringLiteral("8200");
  if (cfop >= 6000 && cfop <= 6999) return QStringLiteral("8201");
  return QString();
}

// One observation of an adjustment, written as 8900 after the assessment.
struct TObservacao {
  int Sequencia;
  QString Livro;
  TDateTime Data;
  QString Texto;
};

}  // namespace registros88pe
}  // namespace

void ValidaGIM(TDmTSI& dm, const TOpcoesSintegra& o) {
  if (!o.Paraiba88 || o.Empresa <= 0 || os::DateOf(o.Inicio) < os::EncodeDate(2011, 5, 1)) return;
  const QDate d = os::ToQDate(o.Inicio);
  const int n = dm.dba
                    .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFGIM WHERE CODEMP = :CODEMP AND DTREF = :DTREF"),
                                 {{QStringLiteral("CODEMP"), conv::Int(o.Empresa)},
                                  {QStringLiteral("DTREF"), conv::Dia(QDate(d.year(), d.month(), 1))}})
                    .toInt();
  if (n == 0)
    throw Exception(QStringLiteral("Registro 88 30. \"GIM - Guia de Informação Mensal (Recibo de Entrega)\" não foi "
                                   "encontrada para esse período."));
}

QStringList LinhasApuracaoPE(const TApuracaoPE& a) {
  const auto q = [](Decimal v) { return Quantia(v, 13); };
  const Decimal debitos = a.Debitos + a.A2 + a.A3;
  const Decimal creditos = a.A9 + a.Creditos + a.A6 + a.A7;
  Decimal transportar, devedor, recolher;
  if (debitos >= creditos) {
    devedor = debitos - creditos;
    recolher = devedor - a.A12;
    if (recolher.Sinal() < 0) recolher = Decimal();
  } else {
    transportar = creditos - debitos;
  }
  const Decimal stFonteBD = a.STFonte - a.BD;
  return {QStringLiteral("8500") + q(a.Debitos) + q(a.A2) + q(a.A3) + q(debitos),
          QStringLiteral("8510") + q(a.Creditos) + q(a.A6) + q(a.A7) + q(a.Creditos + a.A6 + a.A7) + q(a.A9) +
              q(creditos),
          QStringLiteral("8520") + q(transportar) + q(devedor) + q(a.A12) + q(recolher),
          QStringLiteral("8530") + q(a.STEntradas) + q(a.STFonte) + q(stFonteBD) + q(Decimal()) + q(Decimal()) +
              q(a.STEntradas + a.STFonte + stFonteBD + recolher)};
}

QList<TIntervaloNome> IntervalosNome(TDateTime inicio, TDateTime fim, const QString& nomeAtual,
                                     const QList<QPair<TDateTime, QString>>& alteracoes) {
  if (alteracoes.isEmpty()) return {{os::DateOf(inicio), os::DateOf(fim), nomeAtual}};
  // The changes of one day make one group named by its last change.
  QList<QPair<TDateTime, QString>> grupos;
  for (const auto& [momento, nome] : alteracoes) {
    const TDateTime dia = os::DateOf(momento);
    if (!grupos.isEmpty() && grupos.last().first == dia)
      grupos.last().second = nome;
    else
      grupos.append({dia, nome});
  }
  QList<TIntervaloNome> r;
  TDateTime de = os::DateOf(inicio);
  for (qsizetype i = 0; i < grupos.size(); ++i) {
    const TDateTime ate = i + 1 < grupos.size() ? grupos[i + 1].first - 1 : os::DateOf(fim);
    r.append({de, ate, grupos[i].second});
    de = ate + 1;
  }
  return r;
}

void TGeradorSintegra::TTotais88::Soma(const QVariantMap& r) {
  using namespace registros88pe;
  Ctb += Val(r, "VLRCTB");
  Base += Val(r, "BASEICMS");
  Icms += Val(r, "VLRICMS");
  STFonte += Val(r, "STFONTE");
  STEntrada += Val(r, "STENTRADA");
  Isentas += Val(r, "ISENTASICMS");
  Outras += Val(r, "OUTRASICMS");
  BaseIPI += Val(r, "BASEIPI");
  IPI += Val(r, "VLRIPI");
  IsentasIPI += Val(r, "ISENTASIPI");
  OutrasIPI += Val(r, "OUTRASIPI");
  Retencao += Val(r, "ICMSRETENCAO");
}

QString TGeradorSintegra::TTotais88::Onze() const {
  QString r;
  for (const Decimal& v : {Ctb, Base, Icms, STFonte, STEntrada, Isentas, Outras, BaseIPI, IPI, IsentasIPI, OutrasIPI})
    r += Quantia(v, 13);
  return r;
}

bool TGeradorSintegra::TTotais88::Negativo() const {
  for (const Decimal& v : {Ctb, Base, Icms, STFonte, STEntrada, Isentas, Outras, BaseIPI, IPI, IsentasIPI, OutrasIPI})
    if (v.Sinal() < 0) return true;
  return false;
}

QString TGeradorSintegra::Sequencial88PE() { return IntToStrZero(++sequencial88PE_, 9); }

QString TGeradorSintegra::Quantia88PE(Decimal v, const QString& registro) {
  if (v.Sinal() < 0)
    avisos_.append(QStringLiteral("Registro %1: valor negativo %2 gravado sem sinal.")
                       .arg(registro, v.Arredonda(2).TextoRegional(2)));
  return Quantia(v, 13);
}

QList<QVariantMap> TGeradorSintegra::AjustesApuracao(bool detalhe, TApuracaoPE& a) {
  QList<QVariantMap> r = consultas_->AjustesICMS(o_.Empresa, o_.Inicio, o_.Fim);
  for (QVariantMap& aj : r) {
    // Paraíba: the value of an adjustment is the sum of its notes.
    const Decimal v = detalhe ? consultas_->SomaAjusteNotas(conv::Inteiro(aj, "NUAJA")).Arredonda(2)
                              : conv::Quantia(aj.value(QStringLiteral("VLRAJUSTE"))).Arredonda(2);
    aj.insert(QStringLiteral("VALOR"), v.Valor());
    switch (conv::Inteiro(aj, "TIPAPURACAO")) {
      case 2: a.A2 += v; break;
      case 3: a.A3 += v; break;
      case 6: a.A6 += v; break;
      case 7: a.A7 += v; break;
      case 9: a.A9 += v; break;
      case 12: a.A12 += v; break;
      default: break;
    }
  }
  return r;
}

int TGeradorSintegra::GeraRegistros881000() {
  using namespace registros88pe;
  const QVariantMap emp = Empresa();
  const QString pre = QStringLiteral("88");
  const bool retifica = o_.Finalidade == 1 || o_.Finalidade == 2;
  Progresso(QStringLiteral("881000"), QString());
  Grava(QStringLiteral("881000"),
        pre + Sequencial88PE() + QStringLiteral("1000") + MesReferencia(o_.Inicio) +
            (retifica ? QStringLiteral("S") : QStringLiteral("N")) + QStringLiteral("SN"),
        QString(), 24);
  Progresso(QStringLiteral("881010"), QString());
  Grava(QStringLiteral("881010"),
        pre + Sequencial88PE() + QStringLiteral("1010") + Texto(Txt(emp, "RAZAOSOCIAL").left(35), 35) +
            InscricaoEmpresa(14) + CNPJEmpresa() + Digitos(Txt(emp, "TELEFONE"), 12) + Digitos(Txt(emp, "FAX"), 12) +
            QStringLiteral("000000") + Digitos(Txt(emp, "CEP"), 8) + Texto(Txt(emp, "EMAIL"), 50),
        QString(), 166);
  Progresso(QStringLiteral("881020"), QString());
  Grava(QStringLiteral("881020"),
        pre + Sequencial88PE() + QStringLiteral("1020") + Texto(Txt(emp, "PRINCTITULAR").left(40), 40) +
            Texto(Txt(emp, "CPFRESP"), 11) + Digitos(Txt(emp, "TELEFONE"), 12) + Espacos(50),
        QString(), 128);
  Progresso(QStringLiteral("881030"), QString());
  const QVariantMap cont = consultas_->Contador(o_.Empresa);
  Grava(QStringLiteral("881030"),
        pre + Sequencial88PE() + QStringLiteral("1030") + Texto(Txt(cont, "NOMECONTADOR"), 50) +
            Texto(Txt(cont, "CPFCONTADOR"), 11) + CRCContador(cont) + Digitos(Txt(cont, "TELCONTADOR"), 12) +
            QString(12, QLatin1Char('0')) + QString(12, QLatin1Char('0')) + QStringLiteral("000000") +
            Texto(Txt(cont, "EMAILCONTADOR"), 50),
        QString(), 178);
  return 4;
}

int TGeradorSintegra::GeraRegistro881040() {
  using namespace registros88pe;
  Progresso(QStringLiteral("881040"), QString());
  int n = 0;
  for (auto it = parceirosPE_.cbegin(); it != parceirosPE_.cend(); ++it) {
    const qint64 codParc = it.key();
    const QVariantMap p = consultas_->TGFPAR(codParc);
    const QString inicio = QStringLiteral("88");
    const QString parte = ZerosEsquerda(Txt(p, "CGC_CPF"), 14) +
                          FormataInscricao(Txt(p, "TIPPESSOA"), Txt(p, "CLASSIFICMS"), Txt(p, "IDENTINSCESTAD")) +
                          Texto(Txt(p, "UF"), 2);
    QList<QPair<TDateTime, QString>> alteracoes;
    for (const QVariantMap& a : consultas_->AbreAlteracoes(QStringLiteral("TGFPAR"), QString::number(codParc), o_.Fim,
                                                           o_.Inicio, QStringLiteral("RAZAOSOCIAL")))
      alteracoes.append({os::FromQDateTime(a.value(QStringLiteral("DHACAO")).toDateTime()), Txt(a, "CONTEUDO")});
    for (const TIntervaloNome& i : IntervalosNome(o_.Inicio, o_.Fim, Txt(p, "RAZAOSOCIAL"), alteracoes)) {
      Grava(QStringLiteral("881040"),
            inicio + Sequencial88PE() + QStringLiteral("1040") + parte + Texto(i.Nome.trimmed(), 35) +
                DataArquivo(i.Inicio) + DataArquivo(i.Fim) + QString::number(it.value()).left(1),
            QString::number(codParc), 97);
      ++n;
    }
  }
  return n;
}

int TGeradorSintegra::GeraRegistro881500() {
  using namespace registros88pe;
  Progresso(QStringLiteral("881500"), QString());
  Decimal entradas, saidas;
  for (const QVariantMap& r : consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 1000, 3999))
    if (!EntradaForaDoValorAdicionado(static_cast<int>(conv::Inteiro(r, "CODCFO")))) entradas += Val(r, "VLRCTB");
  for (const QVariantMap& r : consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 5000, 7999))
    if (!SaidaForaDoValorAdicionado(static_cast<int>(conv::Inteiro(r, "CODCFO")))) saidas += Val(r, "VLRCTB");
  const Decimal adicionado = saidas - entradas;
  // A negative added value is written as thirteen eights.
  const QString valor = adicionado.Sinal() < 0 ? QString(13, QLatin1Char('8')) : Quantia(adicionado, 13);
  Grava(QStringLiteral("881500"),
        QStringLiteral("88") + Sequencial88PE() + QStringLiteral("1500") +
            QString::number(os::ToQDate(o_.Inicio).year() - 1) + QStringLiteral("1231") + QStringLiteral("000000") +
            valor,
        QString(), 42);
  return 1;
}

int TGeradorSintegra::GeraRegistro887400() {
  using namespace registros88pe;
  // The inventory of this run's register 74 serves this summary once.
  const QList<TInventarioPE> inventario = std::exchange(inventarioPE_, {});
  if (inventario.isEmpty()) return 0;
  Progresso(QStringLiteral("88"), QString());
  int n = 0;
  // One pass per grouping: the group's key of a row, and the possession,
  // NCM and item kind its line carries.
  const auto passe = [&](const QString& tipoGrupo, const auto& chave, const auto& campos) {
    std::map<QString, Decimal> grupos;
    for (const TInventarioPE& l : inventario) grupos[chave(l)] += l.Valor;
    for (const auto& [k, soma] : grupos) {
      const auto [posse, ncm, item] = campos(k);
      Grava(QStringLiteral("887400"),
            QStringLiteral("88") + Sequencial88PE() + QStringLiteral("7400") + Texto(posse, 1) + Texto(ncm, 8) +
                Texto(item, 1) + tipoGrupo + Quantia(soma, 13),
            posse, 39);
      ++n;
    }
  };
  using Campos = std::tuple<QString, QString, QString>;
  const QString zero = QStringLiteral("0");
  passe(QStringLiteral("1"), [](const TInventarioPE& l) { return l.TipoItem; },
        [&](const QString& k) { return Campos{zero, QString(), k}; });
  passe(QStringLiteral("2"), [](const TInventarioPE& l) { return l.NCM; },
        [&](const QString& k) { return Campos{zero, k, zero}; });
  passe(QStringLiteral("3"), [](const TInventarioPE& l) { return l.Posse; },
        [&](const QString& k) { return Campos{k, QString(), zero}; });
  passe(QStringLiteral("9"), [](const TInventarioPE&) { return QString(); },
        [&](const QString&) { return Campos{zero, QString(), zero}; });
  return n;
}

int TGeradorSintegra::GeraRegistro8877() {
  using namespace registros88pe;
  Progresso(QStringLiteral("88"), QString());
  Progresso(QStringLiteral("8877"), QString());
  const QString mes = MesReferencia(o_.Inicio);
  const QString pre = QStringLiteral("88");
  int n = 0;
  TApuracaoPE a;
  QList<TObservacao> observacoes;
  // The adjustment lines (kind 9 only adds to the credits).
  for (const QVariantMap& aj : AjustesApuracao(false, a)) {
    const int tipo = static_cast<int>(conv::Inteiro(aj, "TIPAPURACAO"));
    if (tipo == 9) continue;
    const Decimal v = Val(aj, "VALOR");
    const QString tipoTexto = tipo == 12 ? QStringLiteral("13") : IntToStrZero(tipo, 2);
    const QString codigo = Txt(aj, "CODAJUSTE");
    int numeroObs = 0;
    if (!Txt(aj, "OBSERVACAO").isEmpty()) {
      numeroObs = static_cast<int>(observacoes.size()) + 1;
      const QString livro = tipo == 2                ? QStringLiteral("40")
                            : tipo == 3 || tipo == 7 ? QStringLiteral("45")
                            : tipo == 6              ? QStringLiteral("50")
                                                     : QStringLiteral("57");
      observacoes.append(
          {numeroObs, livro, os::FromQDate(conv::DiaDe(aj.value(QStringLiteral("DTREF")))), Txt(aj, "OBSERVACAO")});
    }
    if ((tipoTexto == QLatin1String("07") && codigo == QLatin1String("B")) ||
        (tipoTexto == QLatin1String("13") && codigo == QLatin1String("D")))
      a.BD += v;
    Grava(QStringLiteral("887700"),
          pre + Sequencial88PE() + QStringLiteral("7700") + tipoTexto + codigo + Quantia88PE(v, QStringLiteral("887700")) +
              mes + Texto(Txt(aj, "NUMPROCESSO"), 30) + Texto(Txt(aj, "ORIGPROCESSO"), 30) + QStringLiteral("00") +
              IntToStrZero(numeroObs, 5),
          QString(), 103 + static_cast<int>(codigo.size()));
    ++n;
  }
  // The book's totals per class and CFOP, a direction at a time.
  const auto direcao = [&](bool entrada, const QStringList& classes, const QString& linhaTotal) {
    const QList<QVariantMap> linhas = entrada ? consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 1000, 3999)
                                              : consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 5000, 7999);
    TTotais88 todos;
    for (const QVariantMap& r : linhas) todos.Soma(r);
    for (const QString& classe : classes) {
      std::map<qint64, TTotais88> porCFOP;
      TTotais88 daClasse;
      for (const QVariantMap& r : linhas) {
        if (ClasseCFOP(r, entrada) != classe) continue;
        porCFOP[conv::Inteiro(r, "CODCFO")].Soma(r);
        daClasse.Soma(r);
      }
      for (const auto& [cfop, t] : porCFOP) {
        if (t.Negativo())
          avisos_.append(QStringLiteral("Registro 88%1 CFOP %2: valores negativos gravados sem sinal.").arg(classe).arg(cfop));
        Grava(pre + classe, pre + Sequencial88PE() + classe + QStringLiteral("00") + IntToStrZero(cfop, 4) + t.Onze(),
              QString(), 164);
        ++n;
      }
      Grava(pre + classe, pre + Sequencial88PE() + classe + QStringLiteral("01") + QStringLiteral("0000") + daClasse.Onze(),
            QString(), 164);
      ++n;
      if (classe == QLatin1String("8001")) {
        TTotais88 sudeste;
        sudeste.Soma(consultas_->TotEntSudeste(o_.Empresa, o_.Inicio, o_.Fim));
        Grava(QStringLiteral("88800102"),
              pre + Sequencial88PE() + QStringLiteral("800102") + QStringLiteral("0000") + sudeste.Onze(), QString(), 164);
        ++n;
      }
    }
    Grava(pre + linhaTotal, pre + Sequencial88PE() + linhaTotal + todos.Onze(), QString(), 158);
    ++n;
    return todos;
  };
  Progresso(QStringLiteral("8880"), QString());
  const TTotais88 entradas =
      direcao(true, {QStringLiteral("8000"), QStringLiteral("8001"), QStringLiteral("8002")}, QStringLiteral("8010"));
  a.Creditos = entradas.Icms;
  a.STEntradas = entradas.STEntrada;
  Progresso(QStringLiteral("8882"), QString());
  const TTotais88 saidas =
      direcao(false, {QStringLiteral("8200"), QStringLiteral("8201"), QStringLiteral("8202")}, QStringLiteral("8210"));
  a.Debitos = saidas.Icms;
  a.STFonte = saidas.STFonte;
  Progresso(QStringLiteral("8885"), QString());
  const QStringList apuracao = LinhasApuracaoPE(a);
  // The layout has no sign: ST deductions above the ST and the ICMS to pay
  // are written as their absolute value and listed.
  if ((a.STFonte - a.BD).Sinal() < 0 || (a.STEntradas + a.STFonte + a.STFonte - a.BD).Sinal() < 0)
    avisos_.append(QStringLiteral("Registro 888530: deduções de ST (%1) acima do ST e do ICMS a recolher; "
                                  "valores gravados sem sinal.")
                       .arg(a.BD.Arredonda(2).TextoRegional(2)));
  for (const QString& l : apuracao) {
    Grava(pre + l.left(4), pre + Sequencial88PE() + l, QString(), l.startsWith(QLatin1String("8510")) ||
                                                                      l.startsWith(QLatin1String("8530"))
                                                                  ? 93
                                                                  : 67);
    ++n;
  }
  Progresso(QStringLiteral("8889"), QString());
  for (const TObservacao& ob : observacoes) {
    Grava(QStringLiteral("888900"),
          pre + Sequencial88PE() + QStringLiteral("8900") + mes + IntToStrZero(ob.Sequencia, 5) + Texto(ob.Livro, 2) +
              Espacos(14) + QString(12, QLatin1Char('0')) + Espacos(2) + DataArquivo(ob.Data) + Espacos(20) +
              QStringLiteral("00000") + Espacos(20) + QStringLiteral("0000") + Espacos(30) + Texto(ob.Texto, 70),
          QString(), 213);
    ++n;
  }
  return n;
}

int TGeradorSintegra::GeraRegistro8801() {
  using namespace registros88pe;
  Progresso(QStringLiteral("88"), QString());
  TApuracaoPE a;
  AjustesApuracao(true, a);
  TTotais88 entradas, saidas;
  for (const QVariantMap& r : consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 1000, 3999)) entradas.Soma(r);
  for (const QVariantMap& r : consultas_->TotCFO(o_.Empresa, o_.Inicio, o_.Fim, 5000, 7999)) saidas.Soma(r);
  const QString inicio = InscricaoEmpresa(9) + MesReferencia(o_.Inicio) + QStringLiteral("N");
  const auto q = [](Decimal v) { return Quantia(v, 13); };
  Grava(QStringLiteral("8801"),
        QStringLiteral("8801") + inicio + q(entradas.Icms) + Zeros13() + Zeros13() + Zeros13() + Zeros13() + q(a.A6) +
            q(a.A7) + q(a.A9) + Espacos(2),
        QString(), 126);
  Grava(QStringLiteral("8802"),
        QStringLiteral("8802") + inicio + q(saidas.Icms) + Zeros13() + q(a.A2) + q(a.A3) + Zeros13() + Zeros13() +
            q(saidas.Retencao) + q(saidas.STFonte) + Espacos(2),
        QString(), 126);
  const QVariantMap emp = Empresa();
  const QVariant abertura = emp.value(QStringLiteral("DTABERTURA"));
  const QDate dia = conv::DiaDe(abertura);
  Grava(QStringLiteral("8804"),
        QStringLiteral("8804") + inicio + Zeros13() + Zeros13() + Texto(Txt(emp, "EMAIL"), 40) +
            (dia.isValid() ? dia.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000")) + Espacos(4) +
            QStringLiteral("1") + Espacos(27),
        QString(), 126);
  return 3;
}

int TGeradorSintegra::GeraRegistro8805() {
  using namespace registros88pe;
  Progresso(QStringLiteral("8805"), QString());
  const QVariantMap c = consultas_->Contador(o_.Empresa);
  Grava(QStringLiteral("8805"),
        QStringLiteral("8805") + Texto(Txt(c, "CPFCONTADOR"), 11) + Espacos(3) + CRCContador(c) +
            Texto(Txt(c, "NOMECONTADOR"), 40) + Texto(conv::TextoBruto(c, "TELCONTADOR"), 12) +
            Texto(Txt(c, "EMAILCONTADOR"), 46),
        QString(), 126);
  return 1;
}

int TGeradorSintegra::GeraRegistro8815() {
  using namespace registros88pe;
  Progresso(QStringLiteral("8815"), QString());
  Grava(QStringLiteral("8815"), QStringLiteral("8815") + Zeros13().repeated(8) + Espacos(18), QString(), 126);
  Grava(QStringLiteral("8816"), QStringLiteral("8816") + Zeros13().repeated(5) + Espacos(57), QString(), 126);
  return 2;
}

int TGeradorSintegra::GeraRegistro8830() {
  using namespace registros88pe;
  Progresso(QStringLiteral("8830"), QString());
  const QVariantMap g = consultas_->GIM(o_.Empresa, o_.Inicio);
  if (g.isEmpty()) return 0;
  const QString situacao = Txt(g, "CODSITUACAO");
  const QDateTime momento = g.value(QStringLiteral("DHSITUACAO")).toDateTime();
  const QString data = conv::Inteiro(g, "CODSITUACAO") != 0 && momento.isValid()
                           ? momento.toString(QStringLiteral("ddMMyyyy"))
                           : QStringLiteral("00000000");
  Grava(QStringLiteral("8830"),
        QStringLiteral("8830") + Texto(Txt(g, "NUMRECIBO"), 32) + (situacao.isEmpty() ? QStringLiteral("0") : situacao.right(1)) +
            data + Espacos(81),
        QString(), 126);
  return 1;
}

}  // namespace sintegra
