/*
 * Checks the items of one order at one stock location and records the result. The constructor
 * reads the parameters and the user's rights, Carrega fills Linhas with the items and how much of
 * each may still be checked, and the editing methods change the counts within that limit. Grava
 * then reads the limits again under a lock and writes one TGFCOL row with a TGFCOI row per counted
 * line. Devolucao turns the flow round: the limit becomes what was already checked, and Grava
 * writes negative quantities. It has to be set before Carrega, because the limits are computed
 * there.
 */
#include "commercial/purchasing/conferenciaLocal.h"

#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/dmSuvinil.h"
#include "commercial/purchasing/conferenciaBarras.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"

namespace confbarras {

using num::Decimal;

namespace {
namespace conferenciaLocal {

// Null and absent columns both read as zero, so callers need no null test of their own.
Decimal Dl(const QVariantMap& m, const char* c) {
  const QVariant v = m.value(QString::fromLatin1(c));
  return v.isNull() ? Decimal() : Decimal::De(v.toDouble());
}

// The digit widths of the levels of a hierarchy mask ("9.99.9999;0").
QList<int> NiveisMascara(const QString& mascara) {
  QList<int> niveis;
  int n = 0;
  // Only the part before the semicolon counts. "9.99.9999;0" gives 1, 2 and 4; any character other
  // than 9 or A closes the level being counted.
  for (QChar c : mascara.section(QLatin1Char(';'), 0, 0)) {
    if (c == QLatin1Char('9') || c.toLower() == QLatin1Char('a')) {
      ++n;
    } else if (n > 0) {
      niveis << n;
      n = 0;
    }
  }
  if (n > 0) niveis << n;
  return niveis;
}

}  // namespace conferenciaLocal
}  // namespace

using namespace conferenciaLocal;

// With levels 1, 2 and 4, code 1020000 has its last filled level at "02", so the prefix is "102"
// and the range 1020000 to 1029999. A code filled down to its last level gives a range of itself
// alone, and code 0 gives the whole width, 0 to 9999999.
TFaixaLocal FaixaLocal(qint64 codigoBase, int largura, const QString& mascara) {
  const QString digitos = QStringLiteral("%1").arg(codigoBase, largura, 10, QLatin1Char('0')).right(largura);
  QList<int> niveis = NiveisMascara(mascara);
  // Without a mask the code is one single level, so a code other than 0 covers just itself.
  if (niveis.isEmpty()) niveis << largura;
  // The filled levels: up to the last one holding a digit other than 0.
  int pos = 0, prefixo = 0;
  for (int n : niveis) {
    const QString nivel = digitos.mid(pos, n);
    pos += n;
    // A zero level between filled ones does not end the prefix: 1000005 keeps all seven digits,
    // since the last level is filled.
    if (nivel.toLongLong() != 0) prefixo = pos;
  }
  const QString base = digitos.left(prefixo);
  return {base.leftJustified(largura, QLatin1Char('0')).toLongLong(), base.leftJustified(largura, QLatin1Char('9')).toLongLong()};
}

// The sum is net of returns, because Grava stores those with a negative sign: 6 checked and 2
// returned give 4. An item never checked has no rows, and its null sum becomes 0.
Decimal TConferenciaLocal::JaConferido(qint64 nuNota, int sequencia) {
  const QVariant ja = dm_.dba.SelectValue(
      QStringLiteral("SELECT SUM(COI.QTD)\nFROM TGFCOI COI\nWHERE COI.NUNOTAORIG = :NUNOTA\nAND COI.SEQUENCIAORIG = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  return ja.isNull() ? Decimal() : Decimal::De(ja.toDouble());
}

TConferenciaLocal::TConferenciaLocal(TDmTSI& dm) : dm_(dm) {
  auto logico = [&dm](const char* k) { return dm.ParamLogico(QString::fromLatin1(k)).trimmed().toUpper() == QLatin1String("S"); };
  CodBarras = logico("CODBARCONFLOCAL");
  LocalSintetico = logico("CONFLOCSINT");
  Separacao = dm.ParamInteiro(QStringLiteral("EDITMPSOMPRECO")) == 1;
  // In separation the minimum is fixed at -1 and the parameter is not read.
  QtdMin = Separacao ? Decimal::Inteiro(-1) : Decimal::De(dm.ParamDecimal(QStringLiteral("QTDMINCONFBAR")));
  // The user's own LOCALPADRAO row: the default location and, in its text,
  // a promotion location checked together with it.
  const QList<QVariantMap> padrao = conv::Linhas(
      dm.dba, QStringLiteral("SELECT INTEIRO, TEXTO FROM TSIPAR WHERE CHAVE = 'LOCALPADRAO' AND CODUSU = :CODUSU"),
      {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}});
  if (!padrao.isEmpty()) {
    LocalPadrao = conv::Inteiro(padrao.first(), "INTEIRO");
    bool ok = false;
    const qint64 promo = conv::Texto(padrao.first(), "TEXTO").toLongLong(&ok);
    // A text that is not a whole number leaves LocalPromocao as it was, and Carrega then looks at
    // the chosen location alone.
    if (ok) LocalPromocao = promo;
  }
  const QString letras = dm.dba
                             .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                          {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}})
                             .toString();
  // The letter E in the user's access letters takes away the right to return.
  PodeDevolver = !letras.contains(QLatin1Char('E'));
}

// Maps a grid column to its SQL expression, ignoring case and outer spaces. An unknown column
// gives an empty string, which Carrega takes as the sign to fall back to the description.
QString TConferenciaLocal::OrigemOrdem(const QString& coluna) {
  static const QMap<QString, QString> origens = {{QStringLiteral("CODPROD"), QStringLiteral("ITE.CODPROD")},
                                                 {QStringLiteral("DESCRPROD"), QStringLiteral("PRO.DESCRPROD")},
                                                 {QStringLiteral("QTD"), QStringLiteral("ITE.QTDNEG")},
                                                 {QStringLiteral("CODVOL"), QStringLiteral("ITE.CODVOL")},
                                                 {QStringLiteral("REFERENCIA"), QStringLiteral("PRO.REFERENCIA")},
                                                 {QStringLiteral("CONTROLE"), QStringLiteral("ITE.CONTROLE")}};
  return origens.value(coluna.trimmed().toUpper());
}

// Replaces the whole list, so counts not yet saved are lost. The list is emptied before the
// location is examined: when the location is refused, no lines of the previous order remain for
// Grava to write.
void TConferenciaLocal::Carrega(qint64 nuNota, const QString& codLocal) {
  NuNota = nuNota;
  CodLocal = codLocal.trimmed();
  Linhas.clear();
  conv::Binds b = conv::Nota(nuNota);
  QString local;
  bool ok = false;
  const qint64 codigo = CodLocal.toLongLong(&ok);
  if (!ok) throw Exception(QString::fromUtf8("'%1' não é um valor inteiro válido.").arg(CodLocal));
  // The promotion location joins in only when the chosen location is the user's default one.
  // Otherwise promo repeats the chosen code, and the second half of the filter adds nothing.
  const qint64 promo = LocalPromocao != 0 && codigo == LocalPadrao ? LocalPromocao : codigo;
  if (LocalSintetico) {
    // Location 0 in this mode means no location filter at all; the order's items are read wherever
    // they are stored.
    if (codigo != 0) {
      auto faixa = [this](qint64 cod) {
        const QList<QVariantMap> l = conv::Linhas(
            dm_.dba, QStringLiteral("SELECT ANALITICO, GRAU, CODLOCALPAI FROM TGFLOC WHERE CODLOCAL = :CODLOCAL"),
            {{QStringLiteral("CODLOCAL"), conv::Int(cod)}});
        if (l.isEmpty()) throw Exception(QString::fromUtf8("Local %1 não encontrado.").arg(cod));
        // An analytic location below the first level is widened to its parent, so its sister
        // locations are checked with it. A synthetic or first-level one is used as it stands.
        const bool sintetico = conv::Texto(l.first(), "ANALITICO") != QLatin1String("S") || conv::Inteiro(l.first(), "GRAU") <= 1;
        const qint64 base = sintetico ? cod : conv::Inteiro(l.first(), "CODLOCALPAI");
        return FaixaLocal(base, dm_.HierLocal.Largura > 0 ? dm_.HierLocal.Largura : 7, dm_.HierLocal.Mascara);
      };
      const TFaixaLocal f = faixa(codigo);
      const TFaixaLocal p = promo == codigo ? f : faixa(promo);
      local = QStringLiteral(" AND ((ITE.CODLOCALORIG >= :CODLOCAL AND ITE.CODLOCALORIG <= :CODLOCALFIM) OR"
                             " (ITE.CODLOCALORIG >= :CODLOCALPROMO AND ITE.CODLOCALORIG <= :CODLOCALPROMOFIM))");
      // These names must match the placeholders of the condition above; without the condition
      // neither they nor the placeholders exist.
      b << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(f.Inicio)) << qMakePair(QStringLiteral("CODLOCALFIM"), conv::Int(f.Fim))
        << qMakePair(QStringLiteral("CODLOCALPROMO"), conv::Int(p.Inicio))
        << qMakePair(QStringLiteral("CODLOCALPROMOFIM"), conv::Int(p.Fim));
    }
  } else {
    // Here the code is compared exactly, with no widening, and 0 is a location like any other.
    local = QStringLiteral(" AND ITE.CODLOCALORIG IN (:CODLOCAL, :CODLOCALPROMO)");
    b << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(codigo)) << qMakePair(QStringLiteral("CODLOCALPROMO"), conv::Int(promo));
  }
  // Returned quantities (return notes linked to the item) are left out.
  const QString devolvido =
      QStringLiteral("COALESCE((SELECT SUM(D.QTDNEG) FROM TGFVAR V JOIN TGFITE D ON D.NUNOTA = V.NUNOTA AND D.SEQUENCIA = V.SEQUENCIA"
                     " JOIN TGFCAB DC ON DC.NUNOTA = D.NUNOTA WHERE V.NUNOTAORIG = ITE.NUNOTA AND V.SEQUENCIAORIG = ITE.SEQUENCIA"
                     " AND V.NUNOTAORIG <> V.NUNOTA AND DC.TIPMOV = 'D'), 0)");
  QString uso = QStringLiteral(" AND ITE.USOPROD <> 'D'");
  // Separation leaves out another kind of use, and also the items that a link within the same note
  // names as their origin.
  if (Separacao)
    uso = QStringLiteral(" AND ITE.USOPROD <> 'S' AND NOT EXISTS (SELECT 1 FROM TGFVAR V WHERE V.NUNOTA = ITE.NUNOTA"
                         " AND V.NUNOTAORIG = ITE.NUNOTA AND V.SEQUENCIAORIG = ITE.SEQUENCIA)");
  // The sort column comes from a fixed list (a remembered column that is
  // not one of them sorts by description).
  if (OrigemOrdem(Ordem).isEmpty()) Ordem = QStringLiteral("DESCRPROD");
  // This text is concatenated into the SQL, not bound, which is why it may come from the fixed
  // list alone. The item's sequence is added after it, so equal values keep a steady order.
  const QString ordem = OrigemOrdem(Ordem) + (Descendente ? QStringLiteral(" DESC") : QString());
  TdmSuvinil& tinta = RegistroDmSuvinil::Instancia();
  const bool tintas = tinta.VerificaDisponivel();
  const QList<QVariantMap> itens = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.CONTROLE, ITE.CODVOL, ITE.QTDNEG - ") + devolvido +
          QStringLiteral(" AS QTDNEG, PRO.DESCRPROD, PRO.DECQTD, PRO.REFERENCIA, PRO.CODVOL AS CODVOLPRO, PRO.CONFERE"
                         " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                         " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                         " WHERE ITE.NUNOTA = :NUNOTA") +
          local + uso +
          QStringLiteral(" AND (CAB.STATUSNOTA = 'L' OR (CAB.APROVADO = 'S' AND TPO.CUPOMFISCAL = 'S'))"
                         " AND ITE.QTDNEG - ") +
          devolvido + QStringLiteral(" > 0 ORDER BY ") + ordem + QStringLiteral(", ITE.SEQUENCIA"),
      b);
  for (const QVariantMap& it : itens) {
    TLinhaLocal l;
    l.NuNotaOrig = conv::Inteiro(it, "NUNOTA");
    l.SequenciaOrig = static_cast<int>(conv::Inteiro(it, "SEQUENCIA"));
    l.CodProd = static_cast<int>(conv::Inteiro(it, "CODPROD"));
    l.DescrProd = conv::Texto(it, "DESCRPROD");
    // A tinted paint shows the description of its base.
    if (tintas) {
      const QString base = tinta.DescricaoBase(l.NuNotaOrig, l.SequenciaOrig).trimmed();
      if (!base.isEmpty()) l.DescrProd = base;
    }
    l.CodVol = conv::Texto(it, "CODVOL");
    l.Controle = conv::Texto(it, "CONTROLE");
    l.Confere = conv::Texto(it, "CONFERE");
    l.DecQtd = static_cast<int>(conv::Inteiro(it, "DECQTD"));
    // With an empty reference, LeCodigo's first search passes over these products. They are meant
    // to be ticked by MarcaConferido, which accepts no others.
    l.Referencia = l.Confere == QLatin1String("N") ? QString() : conv::Texto(it, "REFERENCIA");
    // The item's quantity in the product's unit.
    Decimal f = Dl(it, "QTDNEG");
    if (l.CodVol != conv::Texto(it, "CODVOLPRO")) {
      // The descending order puts the row for the item's own control ahead of the blank one, and
      // just the first row is used.
      const QList<QVariantMap> voa = conv::Linhas(
          dm_.dba,
          QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA FROM TGFVOA WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL"
                         " AND (CONTROLE = :CONTROLE OR CONTROLE = ' ') ORDER BY CONTROLE DESC"),
          {{QStringLiteral("CODPROD"), conv::Int(l.CodProd)},
           {QStringLiteral("CODVOL"), conv::Txt(l.CodVol)},
           {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(l.Controle))}});
      // A factor of 1 would change nothing and 0 cannot divide, so both leave the quantity alone,
      // as does a missing row.
      if (!voa.isEmpty() && Dl(voa.first(), "QUANTIDADE") != Decimal::Inteiro(1) && !Dl(voa.first(), "QUANTIDADE").Zero()) {
        const Decimal q = Dl(voa.first(), "QUANTIDADE");
        f = conv::Texto(voa.first(), "DIVIDEMULTIPLICA") == QLatin1String("D") ? f * q : f / q;
      }
    }
    const Decimal conferido = JaConferido(l.NuNotaOrig, l.SequenciaOrig);
    l.JaConferido = conferido;
    // With 10 to check and 4 already checked, the limit is 6. By bar code the count starts at 0
    // and grows with each reading; otherwise it starts at 6, ready to be confirmed or lowered. For
    // a return the limit is 4.
    if (CodBarras) {
      l.Qtd = Decimal();
      l.QtdAnt = Devolucao ? conferido : f - conferido;
    } else {
      l.QtdAnt = Devolucao ? conferido : f - conferido;
      l.Qtd = l.QtdAnt;
    }
    Linhas.append(l);
  }
  if (Separacao)
    for (int i = static_cast<int>(Linhas.size()) - 1; i >= 0; --i)
      if (Linhas.at(i).QtdAnt <= Decimal()) Linhas.removeAt(i);
}

// Returns the refusal to show, or an empty string when the count was taken. A row outside the list
// also returns empty, with nothing changed.
QString TConferenciaLocal::DefineQuantidade(int linha, Decimal qtd) {
  if (linha < 0 || linha >= Linhas.size()) return QString();
  TLinhaLocal& l = Linhas[linha];
  // A negative limit means more was checked than the item now asks, for instance after a later
  // return; such a line cannot be edited.
  if (l.QtdAnt < Decimal()) return QString::fromUtf8("Alteração não permitida para este item.");
  if (qtd > l.QtdAnt) return QString::fromUtf8("Quantidade maior que o permitido.");
  if (qtd < Decimal()) return QString::fromUtf8("Quantidade menor que o permitido.");
  l.Qtd = qtd.Arredonda(l.DecQtd);
  // For products not checked by reading, the tick follows the quantity, so typing 0 unticks the
  // line.
  if (l.Confere == QLatin1String("N")) l.Conferido = l.Qtd.Zero() ? QStringLiteral("N") : QStringLiteral("S");
  return QString();
}

void TConferenciaLocal::MarcaConferido(int linha, bool marcado) {
  if (linha < 0 || linha >= Linhas.size() || Linhas.at(linha).Confere != QLatin1String("N")) return;
  TLinhaLocal& l = Linhas[linha];
  l.Conferido = marcado ? QStringLiteral("S") : QStringLiteral("N");
  // Ticking keeps a quantity already typed and otherwise fills in the whole limit: with a limit of
  // 6, a typed 2 stays 2 and a 0 becomes 6. Unticking puts it back to 0.
  l.Qtd = marcado ? (l.Qtd.Zero() ? l.QtdAnt : l.Qtd) : Decimal();
}

// Finds the line a reading belongs to and adds the quantity to it, returning the refusal or an
// empty string. It tries the reference, then the product code as a number, and last the bar codes
// of alternative units; the first match wins, so a product whose code equals another's reference
// is found second.
QString TConferenciaLocal::LeCodigo(const QString& campo, Decimal quantidade, const QString& controle) {
  if (quantidade <= Decimal()) return QString::fromUtf8("Quantidade deve ser maior que zero.");
  // The first two searches look at 15 characters at most; the bar code search below uses the whole
  // field.
  const QString codigo = campo.left(15).trimmed();
  Decimal q = quantidade;
  int achada = -1;
  for (int i = 0; i < Linhas.size() && achada < 0; ++i)
    if (!Linhas.at(i).Referencia.isEmpty() && Linhas.at(i).Referencia == codigo) achada = i;
  bool numero = false;
  const qint64 prod = codigo.toLongLong(&numero);
  for (int i = 0; i < Linhas.size() && achada < 0 && numero; ++i)
    if (Linhas.at(i).CodProd == prod) achada = i;
  // The line found may be of another control of the same product. With lines A and B, a reading of
  // B lands on A first and is moved to B here. A blank control is accepted only if the product has
  // a single line. Lines without control take any reading.
  if (achada >= 0 && !Linhas.at(achada).Controle.isEmpty() && Linhas.at(achada).Controle != controle.trimmed()) {
    int outra = -1, doProduto = 0;
    for (int i = 0; i < Linhas.size(); ++i) {
      if (Linhas.at(i).CodProd != Linhas.at(achada).CodProd) continue;
      ++doProduto;
      if (outra < 0 && Linhas.at(i).Controle == controle.trimmed()) outra = i;
    }
    if (outra >= 0) achada = outra;
    else if (!(doProduto == 1 && controle.trimmed().isEmpty())) return QString::fromUtf8("Controle não encontrado.");
  }
  if (achada < 0) {
    // An alternative unit's bar code: the line of its product, unit and
    // control (a unit row without control matches any control).
    const QList<QVariantMap> voa = conv::Linhas(
        dm_.dba, QStringLiteral("SELECT CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA FROM TGFVOA WHERE CODBARRA = :CODBARRA"),
        {{QStringLiteral("CODBARRA"), conv::Txt(campo.trimmed())}});
    for (const QVariantMap& u : voa) {
      for (int i = 0; i < Linhas.size() && achada < 0; ++i) {
        const TLinhaLocal& l = Linhas.at(i);
        const QString ctrl = conv::Texto(u, "CONTROLE");
        if (l.CodProd == conv::Inteiro(u, "CODPROD") && l.CodVol == conv::Texto(u, "CODVOL") &&
            (ctrl.isEmpty() || ctrl == l.Controle))
          achada = i;
      }
      if (achada >= 0) {
        const Decimal qu = Dl(u, "QUANTIDADE");
        // The quantity is converted only on this path; a reference or product code adds it as
        // given.
        if (qu != Decimal::Inteiro(1) && !qu.Zero())
          q = (conv::Texto(u, "DIVIDEMULTIPLICA") == QLatin1String("D") ? q / qu : q * qu).Arredonda(9);
        break;
      }
    }
  }
  if (achada < 0) return QString::fromUtf8("Código de barra não encontrado.");
  TLinhaLocal& l = Linhas[achada];
  const Decimal nova = l.Qtd + q;
  // The line is untouched on refusal: with a limit of 10 and 8 counted, reading 3 more is refused
  // and the count stays 8.
  if (nova > l.QtdAnt) return QString::fromUtf8("Quantidade maior que o permitido.");
  l.Qtd = nova;
  return QString();
}

void TConferenciaLocal::ZeraTodos() {
  for (TLinhaLocal& l : Linhas) l.Qtd = Decimal();
}

// True when each line's count equals its limit, and also for an empty list, which Grava rules out
// before asking.
bool TConferenciaLocal::Completa() const {
  for (const TLinhaLocal& l : Linhas)
    if (l.Qtd != l.QtdAnt) return false;
  return true;
}

// Returns false only for an empty list; other failures raise. NuConf stays 0 until the commit has
// passed, so a number other than 0 means the check was saved.
bool TConferenciaLocal::Grava(const QString& observacao, bool fim) {
  NuConf = 0;
  if (Linhas.isEmpty()) return false;
  db::Transaction t(dm_.dba);
  // The order is locked and what earlier checks took of each item is read
  // again under the lock: a second clerk checking the same items waits here
  // and is refused beyond what the first one left.
  dm_.dba.SelectColumn(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + dm_.dba.GetDialect().RowLockSql(),
                       conv::Nota(NuNota));
  bool excede = false;
  for (TLinhaLocal& l : Linhas) {
    const Decimal agora = JaConferido(l.NuNotaOrig, l.SequenciaOrig);
    // Adding back the old checked amount restores the full quantity before the new one is taken
    // off. With a limit of 6 after 4 checked, and 3 more saved by someone else since, agora is 7
    // and the limit becomes 6 + 4 - 7 = 3; a count of 5 is then refused.
    l.QtdAnt = Devolucao ? agora : l.QtdAnt + l.JaConferido - agora;
    l.JaConferido = agora;
    // The refusal waits until the loop ends, so all lines already carry their new limits when it
    // is raised. Uncounted lines never cause it.
    excede = excede || (!l.Qtd.Zero() && l.Qtd > l.QtdAnt);
  }
  if (excede) throw Exception(QString::fromUtf8("Quantidade maior que o permitido."));
  // Has to follow the loop above, since completeness is measured against the refreshed limits.
  const bool completa = Completa();
  qint64 nuConf = dm_.PegaCodigo(QStringLiteral("TGFCOL"), QStringLiteral("NUCONF"), 0, 0);
  if (nuConf <= 0) throw Exception(QString::fromUtf8("Não conseguimos um código novo para realizar a inclusão."));
  // The sign of the number tells a return from a check, and the quantities below take the same
  // sign.
  if (Devolucao) nuConf = -nuConf;
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  // DTALTER from the server's clock: the order's last check is shown by it.
  conv::Binds cab = {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                     {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                     {QStringLiteral("OBSERVACAO"), conv::Txt(observacao)},
                     {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}}};
  if (Separacao) {
    bool ok = false;
    const qint64 local = CodLocal.toLongLong(&ok);
    const bool termina = completa || fim;
    // Ending the separation, because it is complete or because the caller asks, also dates the
    // earlier checks of this order and location. The update runs before the insert, and the new
    // row gets the same DTFIM through its own bind, or null while the work is still open.
    if (termina)
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCOL SET DTFIM = :DTFIM WHERE NUNOTA = :NUNOTA AND CODLOCAL = :CODLOCAL"),
                      {{QStringLiteral("DTFIM"), {agora, db::FieldType::DateTime}},
                       {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                       {QStringLiteral("CODLOCAL"), conv::Int(ok ? local : 0)}});
    cab << qMakePair(QStringLiteral("CODLOCAL"), conv::Int(ok ? local : 0)) << qMakePair(QStringLiteral("NUNOTA"), conv::Int(NuNota))
        << qMakePair(QStringLiteral("DTFIM"), db::BoundValue{termina ? QVariant(agora) : QVariant(), db::FieldType::DateTime});
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOL (NUCONF, CODUSU, OBSERVACAO, DTALTER, CODLOCAL, DTFIM, NUNOTA)"
                                   " VALUES (:NUCONF, :CODUSU, :OBSERVACAO, :DTALTER, :CODLOCAL, :DTFIM, :NUNOTA)"),
                    cab);
  } else {
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCOL (NUCONF, CODUSU, OBSERVACAO, DTALTER) VALUES (:NUCONF, :CODUSU, :OBSERVACAO, :DTALTER)"),
        cab);
  }
  int seq = 0;
  for (const TLinhaLocal& l : Linhas) {
    // Uncounted lines write no row and use no sequence number, so SEQUENCIA runs without gaps. The
    // TGFCOL row exists even when no line was counted.
    if (l.Qtd.Zero()) continue;
    // A separation returned while the item was already delivered would
    // leave the delivery without its picking: refused, nothing written.
    if (Separacao && Devolucao &&
        !Dl(conv::Linhas(dm_.dba,
                         QStringLiteral("SELECT COALESCE(QTDENTREGUE, 0) AS QTDENTREGUE FROM TGFITE"
                                        " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                         {{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(l.SequenciaOrig)}})
                .value(0),
            "QTDENTREGUE")
             .Zero())
      throw Exception(QStringLiteral("Produto ") + l.DescrProd + QString::fromUtf8(" já foi Entregue,\n Exclua ou Devolva a entrega primeiro."));
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOI (NUCONF, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTD)"
                                   " VALUES (:NUCONF, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTD)"),
                    {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                     {QStringLiteral("SEQUENCIA"), conv::Int(++seq)},
                     {QStringLiteral("NUNOTAORIG"), conv::Int(NuNota)},
                     {QStringLiteral("SEQUENCIAORIG"), conv::Int(l.SequenciaOrig)},
                     {QStringLiteral("QTD"), conv::Num((Devolucao ? -l.Qtd : l.Qtd).Valor())}});
  }
  // In this mode the order's approval follows the check: "S" when the loaded lines are complete,
  // else "N". Null is tested apart because a comparison with null is not true in SQL, and an order
  // already holding the value is not written again.
  if (!Separacao && CodBarras && LocalSintetico)
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = :APROVADO WHERE NUNOTA = :NUNOTA"
                                   " AND (APROVADO IS NULL OR APROVADO <> :APROVADO)"),
                    {{QStringLiteral("APROVADO"), conv::Txt(completa ? QStringLiteral("S") : QStringLiteral("N"))},
                     {QStringLiteral("NUNOTA"), conv::Int(NuNota)}});
  t.Commit();
  NuConf = nuConf;
  return true;
}

}  // namespace confbarras
