#include "finance/titles/parcelar.h"

#include <QRegularExpression>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "finance/titles/CopiarRateio.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace parcelar {

namespace {

Decimal Dec4(Decimal v) { return v.Arredonda(4); }

Decimal DecDe(const QVariant& v) { return v.isValid() && !v.isNull() ? Decimal::De(v.toDouble()) : Decimal(); }

}  // namespace

TDateTime IncrementaMes(TDateTime& data, int meses) {
  data = IncMes(data, meses);
  return data;
}

double Potencia(int n, bool menosUm, double base) {
  const int k = menosUm ? n - 1 : n;
  double r = 1;
  for (int i = 0; i < k; ++i) r *= base;
  return r;
}

Decimal Potencia(int n, bool menosUm, Decimal base) {
  const int k = menosUm ? n - 1 : n;
  Decimal r = Decimal::Inteiro(1);
  for (int i = 0; i < k; ++i) r = r.Vezes(base);
  return r;
}

Decimal ValorComJuroSimples(Decimal valor, Decimal taxa) {
  if (taxa.Zero()) return Dec4(valor);
  return Dec4(valor + valor.Percentual(taxa));
}

Decimal ValorComJuroComposto(int n, bool menosUm, Decimal valor, Decimal taxa) {
  return Dec4(valor.Vezes(Potencia(n, menosUm, Decimal::Inteiro(1) + taxa.Dividido(Decimal::Inteiro(100)))));
}

QStringList Frequencias() {
  return {QStringLiteral("Diária"),        QStringLiteral("Semanal"),    QStringLiteral("Dezena"),
          QStringLiteral("Quinzenal"),     QStringLiteral("30/60/90/120..."), QStringLiteral("Mensal"),
          QStringLiteral("Bimestral"),     QStringLiteral("Trimestral"), QStringLiteral("Quadrimestral"),
          QStringLiteral("Semestral"),     QStringLiteral("Anual"),      QStringLiteral("Personalizada")};
}

TDateTime ProximoVencimento(TDateTime data, const QString& f, int dias) {
  static const QList<QPair<QString, int>> porDias = {{QStringLiteral("Semanal"), 7},
                                                     {QStringLiteral("Dezena"), 10},
                                                     {QStringLiteral("Quinzenal"), 15},
                                                     {QStringLiteral("30/60/90/120..."), 30}};
  static const QList<QPair<QString, int>> porMeses = {{QStringLiteral("Mensal"), 1},     {QStringLiteral("Bimestral"), 2},
                                                      {QStringLiteral("Trimestral"), 3}, {QStringLiteral("Quadrimestral"), 4},
                                                      {QStringLiteral("Semestral"), 6},  {QStringLiteral("Anual"), 12}};
  for (const auto& [texto, n] : porDias)
    if (f == texto) return data + n;
  if (f == QLatin1String("Personalizada")) return data + dias;
  for (const auto& [texto, n] : porMeses)
    if (f == texto) return IncrementaMes(data, n);
  return data + 1;
}

bool FrequenciaMensal(const QString& f) {
  return f == QLatin1String("Mensal") || f == QLatin1String("Bimestral") || f == QLatin1String("Trimestral") ||
         f == QLatin1String("Quadrimestral") || f == QLatin1String("Semestral") || f == QLatin1String("Anual");
}

int MaiorDesdobramento(const QStringList& partes) {
  static const QRegularExpression numero(QStringLiteral("^\\s*\\d+\\s*$"));
  int maior = 0;
  for (const QString& p : partes)
    if (numero.match(p).hasMatch()) maior = std::max(maior, p.trimmed().toInt());
  return maior;
}

Decimal ValorMaisJuros(const QVariantMap& t) {
  Decimal v = DecDe(t.value(QStringLiteral("VLRDESDOB")));
  if (t.value(QStringLiteral("TIPJURO")).toString().trimmed() == QLatin1String("1")) v += DecDe(t.value(QStringLiteral("VLRJURO")));
  if (t.value(QStringLiteral("TIPMULTA")).toString().trimmed() == QLatin1String("1"))
    v += DecDe(t.value(QStringLiteral("VLRMULTA")));
  return v - DecDe(t.value(QStringLiteral("VLRDESC")));
}

const QStringList& ColunasZeradas() {
  static const QStringList c = {
      QStringLiteral("VLRIRF"),        QStringLiteral("VLRISS"),        QStringLiteral("BASEICMS"),     QStringLiteral("ALIQICMS"),
      QStringLiteral("VLRDESDOB"),     QStringLiteral("VLRVENDOR"),     QStringLiteral("DESPCART"),     QStringLiteral("VLRINSS"),
      QStringLiteral("VLRJURO"),       QStringLiteral("VLRMULTA"),      QStringLiteral("VLRDESC"),      QStringLiteral("VLRCHEQUE"),
      QStringLiteral("CARTAODESC"),    QStringLiteral("VLRVARCAMBIAL"), QStringLiteral("VLRDESCEMBUT"), QStringLiteral("VLRJUROEMBUT"),
      QStringLiteral("VLRMULTAEMBUT"), QStringLiteral("VLRMOEDA"),      QStringLiteral("VLRMULTANEGOC"), QStringLiteral("VLRJURONEGOC"),
      QStringLiteral("VLRMULTALIB"),   QStringLiteral("VLRJUROLIB")};
  return c;
}

QList<TLinha> CalculaParcelas(const TOpcoes& o, const TTitulo& t, int maiorParte, const QDate& hoje) {
  const int c = std::max(1, o.Parcelas);
  const Decimal cem = Decimal::Inteiro(100);
  const bool d = o.ComEntrada && o.Entrada > Decimal();
  const Decimal v = d ? t.ValorMaisJuros - o.Entrada : t.ValorMaisJuros;
  if (o.ComEntrada && c < 2) throw Exception(QStringLiteral("Com entrada, o nro de parcelas deve ser maior que 1."));
  const int n = d ? c - 1 : c;
  // Parts of a note's titles: the title stays "1" and each new row takes
  // the next number after the greatest; the column holds two digits.
  if (maiorParte + c > kMaximoDesdobramento) throw Exception(QStringLiteral("Desdobramento excede 99 parcelas."));
  QDate base;
  switch (o.BaseVencimento.unicode()) {
    case 'O': base = t.DtVenc; break;
    case 'N': base = t.DtNeg; break;
    case 'U': base = o.DataInformada; break;
    default: base = hoje; break;
  }
  const int b0 = base.day();
  Decimal parte = v.Abs().Dividido(Decimal::Inteiro(n)).Arredonda(2);
  Decimal soma;
  const Decimal nDec = Decimal::Inteiro(n);
  Decimal sJuroEmbut = t.JuroEmbut.Abs().Dividido(nDec).Arredonda(2), sMultaEmbut = t.MultaEmbut.Abs().Dividido(nDec).Arredonda(2),
          sJuroNegoc = t.JuroNegoc.Abs().Dividido(nDec).Arredonda(2), sMultaNegoc = t.MultaNegoc.Abs().Dividido(nDec).Arredonda(2);
  const bool gruposLigados = o.Tipo != Duplicacao;
  const Decimal i = o.Juro.Dividido(cem);
  QList<TLinha> linhas;
  TDateTime venc = os::FromQDateTime(base.startOfDay());
  bool primeira = true;
  int p = maiorParte;
  for (int r = 1; r <= c; ++r) {
    TLinha l;
    const TDateTime inicio = venc;
    if (!(primeira && o.ComEntrada)) {
      venc = ProximoVencimento(venc, o.Frequencia, o.Dias);
      if (FrequenciaMensal(o.Frequencia)) {
        int ano, mes, dia;
        os::DecodeDate(venc, ano, mes, dia);
        if (dia < b0 && DiasNoMes(ano, mes) >= b0) venc = os::EncodeDate(ano, mes, b0);
      }
    }
    if (r == 1 && d) {
      l.Entrada = true;
      l.VlrDesdob = o.Entrada;
      venc = ProximoVencimento(venc, o.Frequencia, o.Dias);
    } else {
      primeira = false;
      soma += parte;
      Decimal juro, multa;
      if (o.Tipo == Duplicacao) {
        parte = v;
      } else if (r == c && (v - soma).Abs() > Decimal::DeUnidades(9, 3)) {
        parte += v - soma;
      }
      switch (o.Tipo) {
        case JuroSimples: juro = ValorComJuroSimples(parte, o.Juro); break;
        case JuroComposto: juro = ValorComJuroComposto(o.ComEntrada ? r - 1 : r, false, parte, o.Juro); break;
        case JuroCompostoFixas:
          if (n == 1) {
            juro = parte.Vezes(Potencia(d ? r - 2 : r, false, Decimal::Inteiro(1) + i));
          } else if (i.Zero()) {
            // No rate, no interest: the share itself (the even split V / N
            // would give the last row the cent of its rounding as interest).
            juro = parte;
          } else {
            // The fixed payment of an annuity of n periods on v.
            const Decimal pot = Potencia(n, false, Decimal::Inteiro(1) + i);
            juro = v.Vezes(i).Vezes(pot).Dividido(pot - Decimal::Inteiro(1));
            if (o.ComEntrada) juro = juro.Dividido(Decimal::Inteiro(1) + i);
          }
          juro = juro.Abs();
          break;
        case Duplicacao: l.VlrDesdob = parte.Abs(); break;
        default: juro = parte; break;
      }
      if (o.Multa > Decimal()) multa = parte.Percentual(o.Multa);
      if (r == c) {
        const Decimal resto = Decimal::Inteiro(n - 1);
        sJuroEmbut = t.JuroEmbut.Abs() - resto.Vezes(sJuroEmbut);
        sMultaEmbut = t.MultaEmbut.Abs() - resto.Vezes(sMultaEmbut);
        sJuroNegoc = t.JuroNegoc.Abs() - resto.Vezes(sJuroNegoc);
        sMultaNegoc = t.MultaNegoc.Abs() - resto.Vezes(sMultaNegoc);
      }
      l.JuroEmbut = sJuroEmbut;
      l.MultaEmbut = sMultaEmbut;
      l.JuroNegoc = sJuroNegoc;
      l.MultaNegoc = sMultaNegoc;
      if (gruposLigados) {
        const Decimal acrescimo = (juro - parte).Arredonda(2);
        switch (o.GravaJuros) {
          case SomadoAoValor:
            l.JuroEmbut = acrescimo + sJuroEmbut;
            l.VlrDesdob = juro.Arredonda(2);
            break;
          case SeparadoDoValor:
            l.VlrJuro = acrescimo;
            l.VlrDesdob = parte.Arredonda(2);
            break;
          default:
            l.JuroNegoc = acrescimo + sJuroNegoc;
            l.VlrDesdob = parte.Arredonda(2);
            break;
        }
        const Decimal m = multa.Arredonda(2);
        switch (o.GravaMulta) {
          case SomadoAoValor:
            l.MultaEmbut = m + sMultaEmbut;
            l.VlrDesdob += m;
            break;
          case SeparadoDoValor:
            l.VlrMulta = m;
            if (l.VlrDesdob.Zero()) l.VlrDesdob = parte.Arredonda(2);
            break;
          default:
            l.MultaNegoc = m + sMultaNegoc;
            if (l.VlrDesdob.Zero()) l.VlrDesdob = parte.Arredonda(2);
            break;
        }
      }
    }
    l.Historico = t.Historico;
    if (o.Historico) l.Historico += QStringLiteral(" Par. %1/%2").arg(r).arg(c);
    l.DtVencInic = os::ToQDate(venc);
    l.DtVenc = l.Entrada ? os::ToQDate(inicio) : os::ToQDate(venc);
    ++p;
    l.Desdobramento = r == 1 ? QStringLiteral("1") : QString::number(p);
    if (l.VlrDesdob.Zero()) throw Exception(QStringLiteral("Valor Desdobramento não pode ser zero."));
    linhas << l;
  }
  return linhas;
}

bool IguaisAoGravado(const QVariant& a, const QVariant& b) {
  const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
  if (na || nb) return na == nb;
  if (a.metaType().id() == QMetaType::QDateTime || b.metaType().id() == QMetaType::QDateTime ||
      a.metaType().id() == QMetaType::QDate || b.metaType().id() == QMetaType::QDate)
    return a.toDateTime() == b.toDateTime();
  bool oka = false, okb = false;
  const double da = a.toDouble(&oka), db = b.toDouble(&okb);
  if (oka && okb) return Decimal::De(da) == Decimal::De(db);
  return a.toString().trimmed() == b.toString().trimmed();
}

namespace {

const QString kOutroUsuario = QStringLiteral("Não é possível editar pois outro usuário já alterou o registro.");

// The columns of the title compared with what the user saw.
const char* const kConferidas[] = {"DTALTER", "VLRDESDOB", "VLRDESC", "VLRJURO", "VLRMULTA", "DESDOBRAMENTO", "DTVENC",
                                   "DHBAIXA", "NURENEG"};

void PoeValores(QVariantMap& linha, const TLinha& l) {
  for (const QString& coluna : ColunasZeradas()) linha[coluna] = 0.0;
  linha[QStringLiteral("VLRDESDOB")] = l.VlrDesdob.Valor();
  linha[QStringLiteral("VLRJURO")] = l.VlrJuro.Valor();
  linha[QStringLiteral("VLRMULTA")] = l.VlrMulta.Valor();
  linha[QStringLiteral("VLRJUROEMBUT")] = l.JuroEmbut.Valor();
  linha[QStringLiteral("VLRMULTAEMBUT")] = l.MultaEmbut.Valor();
  linha[QStringLiteral("VLRJURONEGOC")] = l.JuroNegoc.Valor();
  linha[QStringLiteral("VLRMULTANEGOC")] = l.MultaNegoc.Valor();
  linha[QStringLiteral("DTVENC")] = l.DtVenc.startOfDay();
  linha[QStringLiteral("DTVENCINIC")] = l.DtVencInic.startOfDay();
  linha[QStringLiteral("DESDOBRAMENTO")] = l.Desdobramento;
  linha[QStringLiteral("HISTORICO")] = l.Historico;
}

}  // namespace

QList<qint64> Parcela(db::Connection& c, qint64 nuFin, const TOpcoes& o, const QVariantMap& lido, bool travaDhMov,
                      bool naoAlteraDtNeg) {
  TDmTSI& dm = DmTSI();
  const QString trava = c.GetDialect().RowLockSql();
  const QList<QPair<QString, db::BoundValue>> pTitulo = {{QStringLiteral("N"), {nuFin}}};
  db::Transaction tr(c);
  // The note's row first (the note's screens lock it before its titles):
  // two splits of titles of one note number their parts in turn.
  const qint64 nuNota = c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFFIN WHERE NUFIN = :N"), pTitulo).toLongLong();
  if (nuNota != 0)
    c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :N") + trava, {{QStringLiteral("N"), {nuNota}}});
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N") + trava};
  q.ParamByName(QStringLiteral("N")).SetValue(nuFin);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Título a ser parcelado não foi encontrado."));
  QVariantMap atual;
  QList<QPair<QString, db::FieldType>> colunas;
  for (int k = 0; k < q.FieldCount(); ++k) {
    const db::Field& f = q.Fields(k);
    if (f.IsCalculated()) continue;
    atual[f.FieldName().toUpper()] = f.Value();
    colunas << qMakePair(f.FieldName().toUpper(), f.DataType());
  }
  q.Close();
  if (!atual.value(QStringLiteral("DHBAIXA")).isNull() && atual.value(QStringLiteral("DHBAIXA")).isValid())
    throw Exception(QStringLiteral("Este lançamento já foi baixado.\nNão pode ser parcelado."));
  if (atual.value(QStringLiteral("NURENEG")).toLongLong() != 0)
    throw Exception(QStringLiteral("Este lançamento foi renegociado.\nNão pode ser parcelado."));
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOM COM WHERE COM.NUFINORIG = :N AND COM.NUNOTAORIG = 0"), pTitulo)
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não pode Parcelar este título porque existe comissão com origem no financeiro."));
  for (const char* coluna : kConferidas) {
    const QString nome = QLatin1String(coluna);
    if (lido.contains(nome) && !IguaisAoGravado(lido.value(nome), atual.value(nome))) throw Exception(kOutroUsuario);
  }
  int maiorParte = 0;
  if (nuNota != 0) {
    QStringList partes;
    db::Query p(nullptr, &c);
    p.SQL = {QStringLiteral("SELECT DESDOBRAMENTO FROM TGFFIN WHERE NUNOTA = :N")};
    p.ParamByName(QStringLiteral("N")).SetValue(nuNota);
    p.Open();
    for (; !p.Eof(); p.Next()) partes << p.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString();
    maiorParte = MaiorDesdobramento(partes);
  }
  TTitulo t;
  t.ValorMaisJuros = ValorMaisJuros(atual);
  t.JuroEmbut = DecDe(atual.value(QStringLiteral("VLRJUROEMBUT")));
  t.MultaEmbut = DecDe(atual.value(QStringLiteral("VLRMULTAEMBUT")));
  t.JuroNegoc = DecDe(atual.value(QStringLiteral("VLRJURONEGOC")));
  t.MultaNegoc = DecDe(atual.value(QStringLiteral("VLRMULTANEGOC")));
  t.DtVenc = atual.value(QStringLiteral("DTVENC")).toDate();
  t.DtNeg = atual.value(QStringLiteral("DTNEG")).toDate();
  t.Historico = atual.value(QStringLiteral("HISTORICO")).toString();
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  const QList<TLinha> linhas = CalculaParcelas(o, t, maiorParte, agora.date());

  QList<qint64> numeros;
  auto tipo = [&colunas](const QString& nome) {
    for (const auto& [n, t] : colunas)
      if (n == nome) return t;
    return db::FieldType::Unknown;
  };
  for (int r = 0; r < linhas.size(); ++r) {
    QVariantMap linha = atual;
    PoeValores(linha, linhas[r]);
    linha[QStringLiteral("DTALTER")] = agora;
    linha[QStringLiteral("CODUSU")] = static_cast<qint64>(dm.CodUsuLogado);
    QList<QPair<QString, db::BoundValue>> params;
    if (r == 0) {
      // The title itself: its values and dates, while still open.
      QStringList sets;
      for (const QString& coluna : ColunasZeradas() + QStringList{QStringLiteral("DTVENC"), QStringLiteral("DTVENCINIC"),
                                                                  QStringLiteral("DESDOBRAMENTO"), QStringLiteral("HISTORICO"),
                                                                  QStringLiteral("DTALTER"), QStringLiteral("CODUSU")}) {
        if (!atual.contains(coluna)) continue;
        sets << coluna + QStringLiteral(" = :") + coluna;
        params << qMakePair(coluna, db::BoundValue{linha.value(coluna), tipo(coluna)});
      }
      params << qMakePair(QStringLiteral("NUFIN_"), db::BoundValue{nuFin});
      if (c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE NUFIN = :NUFIN_ AND DHBAIXA IS NULL"),
                    params) != 1)
        throw Exception(kOutroUsuario);
      numeros << nuFin;
      continue;
    }
    const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
    if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    linha[QStringLiteral("NUFIN")] = novo;
    if (!travaDhMov) {
      linha[QStringLiteral("DHMOV")] = agora;
      if (!naoAlteraDtNeg) linha[QStringLiteral("DTNEG")] = QDateTime(agora.date(), QTime(0, 0));
    }
    if (!o.CopiarRateio) linha[QStringLiteral("RATEADO")] = QStringLiteral("N");
    QStringList nomes, marcas;
    for (const auto& [nome, t] : colunas) {
      const QVariant valor = linha.value(nome);
      if (!valor.isValid() || valor.isNull()) continue;
      nomes << nome;
      marcas << QStringLiteral(":") + nome;
      params << qMakePair(nome, db::BoundValue{valor, t});
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (") + nomes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marcas.join(QStringLiteral(", ")) + QStringLiteral(")"),
              params);
    numeros << novo;
  }
  if (o.CopiarRateio) {
    TCopiarRateio copia;
    QObject dono;
    for (qint64 n : numeros) copia.Copia(nuFin, n, &dono);
  }
  tr.Commit();
  return numeros;
}

}  // namespace parcelar
