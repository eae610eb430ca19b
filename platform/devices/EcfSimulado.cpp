/*
 * Keeps a fiscal printer in memory and writes its days as fixed-width text records. A sale goes
 * into the open coupon's totals by rate, FechaCupomDia adds them to the running day, and
 * ReducaoZDia freezes that day in DiasReduzidos and starts a blank one. The day's gross and the
 * grand total grow at each sale, while the day's totals by rate wait for the close. Counters must
 * be raised before a document is recorded, since its record copies them. A log of calls and a
 * script of return codes stand beside this state.
 */
#include "platform/devices/EcfSimulado.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/os/Codec.h"

namespace dispositivos {

// One printer for the whole process, created at first use. State left by one user is seen by the
// next until Limpa is called.
TEcfSimulado& TEcfSimulado::Padrao() {
  static TEcfSimulado ecf;
  return ecf;
}

// Assigning a fresh object resets the script and the log too, yet the address stays the same, so
// pointers held by library handlers remain valid.
void TEcfSimulado::Limpa() { *this = TEcfSimulado(); }

// Codes queue up behind those already there. Code 0 given twice makes the next two calls of
// Retorno for that function answer 0, and the third falls back to the default.
void TEcfSimulado::Programa(const QString& funcao, int codigo, int vezes) {
  for (int i = 0; i < vezes; ++i) roteiro_[funcao].append(codigo);
}

QStringList TEcfSimulado::NomesChamados() const {
  QStringList nomes;
  for (const Chamada& c : Chamadas) nomes << c.funcao;
  return nomes;
}

int TEcfSimulado::Retorno(const QString& funcao) {
  auto it = roteiro_.find(funcao);
  if (it != roteiro_.end() && !it->isEmpty()) {
    const int codigo = it->takeFirst();
    // The code is copied out first, because erasing the entry invalidates the iterator.
    if (it->isEmpty()) roteiro_.erase(it);
    return codigo;
  }
  // A scripted code wins even when the printer is off; only without one does Ligada decide.
  return Ligada ? 1 : 0;
}

void TEcfSimulado::Registra(const QString& funcao, const QStringList& textos) { Chamadas.append({funcao, textos}); }

void TEcfSimulado::Imprime(const QStringList& linhas) {
  Impressao << linhas;
  // Without a file name the lines are kept in memory only.
  if (ArquivoImpressao.isEmpty()) return;
  for (const QString& l : linhas) os::AppendTextLine(ArquivoImpressao, l);
}

void TEcfSimulado::EscreveArquivo(const QString& nome, const QString& texto) const {
  // Without a folder nothing is written. Otherwise the folder is created and an older file of the
  // same name is replaced.
  if (PastaArquivos.isEmpty()) return;
  QDir().mkpath(PastaArquivos);
  QFile f(QDir(PastaArquivos).filePath(nome));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(os::ToCp1252(texto));
}

// A set DataHora stops the clock, which makes dates and times in the records repeatable.
QDateTime TEcfSimulado::Agora() const { return DataHora.isValid() ? DataHora : QDateTime::currentDateTime(); }

// Bits add up: an open coupon whose closing has begun gives 1 + 2 = 3.
int TEcfSimulado::Flags() const {
  int f = 0;
  if (CupomAberto) f |= 1;
  if (FechamentoIniciado) f |= 2;
  if (ReducaoZHoje) f |= 8;
  if (PodeCancelar) f |= 32;
  return f;
}

// PodeCancelar is left alone because the callers differ: closing a coupon sets it afterwards and
// cancelling clears it.
void TEcfSimulado::FechaDocumento() {
  CupomAberto = false;
  FechamentoIniciado = false;
  SubTotal = {};
}

}  // namespace dispositivos

namespace dispositivos {

namespace {

using num::Decimal;

// Widens but does not cut: 7 in 3 places is "007", but 12345 stays five digits and would shift the
// columns after it.
QString Numeros(qint64 v, int largura) { return QString::number(v).rightJustified(largura, QLatin1Char('0')); }
QString Centavos(Decimal v, int largura) { return Numeros(v.EmUnidades(2), largura); }
// Cuts as well as pads, so the field has exactly largura characters: "ABC" in 2 gives "AB", in 5
// "ABC" and two blanks.
QString Texto(const QString& t, int largura) { return t.left(largura).leftJustified(largura, QLatin1Char(' ')); }
// A missing date still fills its eight places, which keeps the columns in line.
QString Data(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000"); }

// The totaliser of an item's tax text: "01" is the first rate of the table;
// "II", "FF", "NN" and the services' "SI", "SF", "SN".
QString Totalizador(const QStringList& aliquotas, const QString& tributo) {
  bool numero = false;
  const int i = tributo.toInt(&numero);
  // With three rates in the table, "03" gives the third and "04" comes back unchanged as its own
  // totaliser.
  if (numero) return i >= 1 && i <= aliquotas.size() ? aliquotas.at(i - 1) : tributo;
  // Services: "SI" (or "IS", as some brands write it) is the exempt service.
  if (tributo.size() == 2 && tributo != u"SS" && tributo.contains(QLatin1Char('S')))
    return QString(tributo.at(0) == QLatin1Char('S') ? tributo.at(1) : tributo.at(0)) + QLatin1Char('S');
  // "II" becomes "I" and "FF" becomes "F". "SS" also ends here, as "S", since the test above
  // leaves it out; "SI" and "IS" have already become "IS".
  return tributo.left(1);
}

// A totaliser's code in the electronic file: a rate by its place in the
// table ("01T1800"), the others with the digit 1 ("F1", "IS1").
QString CodigoArquivo(const QStringList& aliquotas, const QString& totalizador) {
  // indexOf gives -1 for a totaliser outside the table, hence 0 here. With T1200 and T1800 in the
  // table, "T1800" becomes "02T1800".
  const int indice = static_cast<int>(aliquotas.indexOf(totalizador)) + 1;
  return indice > 0 ? Numeros(indice, 2) + totalizador : totalizador + QLatin1Char('1');
}

}  // namespace

// Both counters are raised before they are copied into the coupon. The working totals start from
// zero, so nothing of an earlier coupon leaks into this one.
void TEcfSimulado::AbreCupomDia(const QString& consumidor) {
  ++COO;
  ++CCF;
  CupomAberto = true;
  // Once a new coupon is open, the one before it is no longer flagged as cancellable.
  PodeCancelar = false;
  SubTotal = {};
  CupomTotalizadores.clear();
  CupomBruto = {};
  Cupom = CupomDia();
  Cupom.COO = COO;
  Cupom.CCF = CCF;
  Cupom.Inicio = Agora();
  Cupom.Consumidor = consumidor.trimmed();
  // Only the first coupon of the day sets this; 0 means none has been opened yet.
  if (DiaAtual.COOInicial == 0) DiaAtual.COOInicial = COO;
  Imprime({QStringLiteral("CUPOM FISCAL  COO:%1  CCF:%2").arg(Numeros(COO, 6), Numeros(CCF, 6)),
           QStringLiteral("CPF/CNPJ consumidor: ") + consumidor.trimmed()});
}

Decimal TEcfSimulado::VendeItemDia(const QString& tributo, Decimal preco, Decimal quantidade, Decimal acrescimo,
                                   Decimal desconto, const QString& codigo, const QString& descricao,
                                   const QString& unidade) {
  // The first sale or document fixes the day's date, and it stays through midnight until the
  // reduction.
  if (!DiaAtual.Movimento.isValid()) DiaAtual.Movimento = Agora().date();
  // 1.99 x 0.335 is 0.66665: 0.66 when cut, 0.67 when rounded.
  const Decimal bruto = Trunca ? (preco * quantidade).Trunca(2) : (preco * quantidade).Arredonda(2);
  const Decimal liquido = bruto + acrescimo - desconto;
  const QString totalizador = Totalizador(Aliquotas, tributo);
  // The net amount goes to the rate, so the totals by rate and SubTotal move together.
  CupomTotalizadores[totalizador] += liquido;
  Cupom.Itens.append({codigo, descricao, unidade, totalizador, quantidade, preco, acrescimo, desconto, liquido,
                      false, Trunca});
  CupomBruto += bruto;
  SubTotal += liquido;
  DiaAtual.VendaBruta += bruto;
  DiaAtual.Descontos += desconto;
  DiaAtual.Acrescimos += acrescimo;
  // A discount does not lower the grand total. Gross 20.00 with surcharge 1.00 and discount 3.00
  // adds 18.00 to the subtotal but 21.00 here.
  GrandeTotal += bruto + acrescimo;
  return liquido;
}

// Works on the last item sold, so it must be called before the next sale. A zero adjustment or an
// empty coupon changes nothing.
void TEcfSimulado::AjustaItemDia(Decimal ajuste) {
  if (Cupom.Itens.isEmpty() || ajuste.Zero()) return;
  ItemCupom& item = Cupom.Itens.last();
  item.liquido += ajuste;
  (ajuste < Decimal() ? item.desconto : item.acrescimo) += ajuste < Decimal() ? -ajuste : ajuste;
  // The item, its rate and the subtotal must change by the same amount, or a later cancellation
  // would take out a different value from the one put in.
  CupomTotalizadores[item.totalizador] += ajuste;
  SubTotal += ajuste;
  if (ajuste < Decimal()) {
    // The adjustment is negative here, so subtracting it raises the discounts: -2.00 adds 2.00.
    DiaAtual.Descontos -= ajuste;
  } else {
    DiaAtual.Acrescimos += ajuste;
    GrandeTotal += ajuste;
  }
}

// Item numbers start at 1 and count cancelled items too. False means that the number is outside
// the coupon or the item was already cancelled, and nothing has changed.
bool TEcfSimulado::CancelaItemDia(int numero) {
  qsizetype i = numero - 1;
  // Zero or less looks for the last item still standing: of three items with the third cancelled,
  // it picks the second.
  if (numero <= 0)
    for (i = Cupom.Itens.size() - 1; i >= 0 && Cupom.Itens[i].cancelado; --i) {
    }
  if (i < 0 || i >= Cupom.Itens.size() || Cupom.Itens[i].cancelado) return false;
  ItemCupom& item = Cupom.Itens[i];
  // The item is marked and not removed, so later items keep their numbers and the electronic file
  // can still list it.
  item.cancelado = true;
  CupomTotalizadores[item.totalizador] -= item.liquido;
  SubTotal -= item.liquido;
  // The day's gross and the grand total keep the sale; the cancelled amount is counted separately.
  DiaAtual.Cancelamentos += item.liquido;
  return true;
}

void TEcfSimulado::PagaCupomDia(const QString& forma, Decimal valor) {
  // With no coupon open the payment is not stored, because Cupom is then only a blank waiting for
  // the next opening.
  if (CupomAberto) Cupom.Pagamentos.append({forma.trimmed(), valor});
}

void TEcfSimulado::AjustaCupomDia(Decimal ajuste) {
  if (ajuste.Zero()) return;
  SubTotal += ajuste;
  (ajuste < Decimal() ? Cupom.Desconto : Cupom.Acrescimo) += ajuste < Decimal() ? -ajuste : ajuste;
  // Summed from the totals by rate, which do not have the adjustment yet, so it is the base for
  // sharing it out.
  Decimal total;
  for (const Decimal v : CupomTotalizadores) total += v;
  // Avoids a division by zero, and also ends the empty case before ordem.last() is used.
  if (total.Zero()) return;
  QList<QString> ordem = CupomTotalizadores.keys();
  QMap<QString, Decimal> partes;
  if (ajuste < Decimal()) {
    // A discount is shared as the system shares a coupon's discount over
    // its items: a percentage of the gross cut to two places, each rate's
    // share cut to cents, the rates by ascending value and the last one
    // taking what is left. The Z per rate then equals the coupon's items
    // per rate.
    const Decimal desconto = -ajuste;
    // For 1.00 off rates of 10.00 and 20.00 the percentage is 3.33, cut from 3.333. The shares are
    // 0.33 and 0.66, and the missing 0.01 goes to the larger rate, making 0.67.
    const Decimal percentual = Decimal::De(desconto.Valor() / total.Valor() * 100).Trunca(2);
    // The last place takes the remainder, so the order decides which rate absorbs it; equal values
    // keep the order of the keys.
    std::stable_sort(ordem.begin(), ordem.end(),
                     [&](const QString& a, const QString& b) { return CupomTotalizadores[a] < CupomTotalizadores[b]; });
    Decimal repartido;
    for (const QString& k : ordem) {
      partes[k] = CupomTotalizadores[k].Percentual(percentual).Trunca(2);
      repartido += partes[k];
    }
    partes[ordem.last()] += desconto - repartido;
    // Subtracted in a second pass, after the last share has been corrected, so that the shares add
    // up to the discount exactly.
    for (const QString& k : ordem) CupomTotalizadores[k] -= partes[k];
    DiaAtual.Descontos += desconto;
    return;
  }
  // A surcharge: each rate its share, the last one what is left.
  Decimal repartido;
  for (int n = 0; n < ordem.size(); ++n) {
    Decimal& v = CupomTotalizadores[ordem[n]];
    // A surcharge of 1.00 over 10.00 and 20.00 gives 0.33 to the first and the remaining 0.67 to
    // the last. total stays the sum from before, although v changes in the loop.
    const Decimal parte = n + 1 == ordem.size() ? ajuste - repartido : (ajuste * v / total).Arredonda(2);
    v += parte;
    repartido += parte;
  }
  DiaAtual.Acrescimos += ajuste;
  GrandeTotal += ajuste;
}

void TEcfSimulado::FechaCupomDia() {
  for (auto it = CupomTotalizadores.cbegin(); it != CupomTotalizadores.cend(); ++it)
    DiaAtual.Totalizadores[it.key()] += it.value();
  // Kept so that CancelaCupomDia can later take exactly these amounts out of the day.
  UltimoCupomTotalizadores = CupomTotalizadores;
  CupomTotalizadores.clear();
  // Must come before FechaDocumento, which sets SubTotal back to zero.
  Cupom.Liquido = SubTotal;
  DiaAtual.Cupons.append(Cupom);
  Cupom = CupomDia();
  CupomBruto = {};
  DiaAtual.COOFinal = COO;
  FechaDocumento();
  // Set after FechaDocumento: from here the coupon can be cancelled until the next one opens.
  PodeCancelar = true;
}

void TEcfSimulado::CancelaCupomDia() {
  if (CupomAberto) {
    // An open coupon: what it registered is cancelled and never counted.
    Cupom.Liquido = SubTotal;
    Cupom.Cancelado = true;
    DiaAtual.Cupons.append(Cupom);
    // These amounts have not reached the day's totals by rate, so only the cancellations grow.
    // Items cancelled earlier have already left the coupon's totals and are not counted twice.
    for (const Decimal v : CupomTotalizadores) DiaAtual.Cancelamentos += v;
    CupomTotalizadores.clear();
    CupomBruto = {};
  } else {
    // An empty map means that no closed coupon is left to take back: none yet, already cancelled,
    // or its day reduced.
    if (!UltimoCupomTotalizadores.isEmpty() && !DiaAtual.Cupons.isEmpty()) DiaAtual.Cupons.last().Cancelado = true;
    for (auto it = UltimoCupomTotalizadores.cbegin(); it != UltimoCupomTotalizadores.cend(); ++it) {
      // A closed coupon is already in the day, so a coupon with 20.00 at one rate lowers that rate
      // by 20.00 and raises the cancellations by as much.
      DiaAtual.Totalizadores[it.key()] -= it.value();
      DiaAtual.Cancelamentos += it.value();
    }
    // Cleared so that a second call does not subtract the same coupon again.
    UltimoCupomTotalizadores.clear();
  }
  Cupom = CupomDia();
  DiaAtual.COOFinal = COO;
  FechaDocumento();
  PodeCancelar = false;
}

void TEcfSimulado::LeituraXDia() {
  // Raised first, so the document carries the reading's own number.
  ++COO;
  DocumentoDoDia(QStringLiteral("LX"));
  Imprime({QStringLiteral("LEITURA X")});
}

void TEcfSimulado::NaoFiscalDia(const QString& nome, Decimal valor) {
  ++COO;
  ++GNF;
  // Only these two names, in any letter case, move cash totals; another name still gets its
  // numbers and its document.
  if (nome.trimmed().compare(u"Sangria", Qt::CaseInsensitive) == 0) TotalSangria += valor;
  if (nome.trimmed().compare(u"Suprimento", Qt::CaseInsensitive) == 0) TotalSuprimento += valor;
  DocumentoDoDia(QStringLiteral("CN"), valor);
}

void TEcfSimulado::DocumentoDoDia(const QString& tipo, Decimal valor) {
  if (!DiaAtual.Movimento.isValid()) DiaAtual.Movimento = Agora().date();
  // The document belongs to the reduction still to come: with CRZ at 41 it records 42, the number
  // its day will have once reduced.
  DiaAtual.Documentos.append({COO, GNF, GRG, CDC, CRZ + 1, tipo, Agora(), valor});
}

void TEcfSimulado::ReducaoZDia() {
  ++COO;
  ++CRZ;
  ReducaoZHoje = true;
  // CRZ has just been raised, so it is used without adding 1. The entry goes in before the day is
  // copied, which puts the reduction among the documents of the day it closes.
  DiaAtual.Documentos.append({COO, GNF, GRG, CDC, CRZ, QStringLiteral("RZ"), Agora(), {}});
  Dia d = DiaAtual;
  // A day without movement takes the current date.
  if (!d.Movimento.isValid()) d.Movimento = Agora().date();
  // A day with no coupon begins and ends at the reduction's own COO.
  if (d.COOInicial == 0) d.COOInicial = COO;
  d.COOFinal = COO;
  d.CRZ = CRZ;
  d.CRO = CRO;
  d.COOReducao = COO;
  d.Emissao = Agora();
  // The grand total is copied and not reset; it runs on through the days.
  d.GrandeTotal = GrandeTotal;
  UltimoDia = d;
  DiasReduzidos.append(d);
  DiaAtual = Dia();
  // A coupon of the reduced day can no longer be taken out of the totals, which now belong to the
  // blank new day.
  UltimoCupomTotalizadores.clear();
  DataUltimaReducao = d.Movimento;
  GrandeTotalUltimaReducao = GrandeTotal;
  Imprime({QStringLiteral("REDUCAO Z")});
}

const TEcfSimulado::Dia* TEcfSimulado::DiaDoMovimento(const QDate& movimento) const {
  // Searched from the end, so the later of two reductions with the same date is found. The pointer
  // leads into the list and holds only until the list changes.
  for (qsizetype i = DiasReduzidos.size() - 1; i >= 0; --i)
    if (DiasReduzidos[i].Movimento == movimento) return &DiasReduzidos[i];
  return nullptr;
}

bool TEcfSimulado::EscreveArquivoEletronicoDia(const QString& nome, const QDate& movimento) const {
  // Without a valid date the last reduced day is used, if there is one.
  const Dia* d = movimento.isValid() ? DiaDoMovimento(movimento) : DiasReduzidos.isEmpty() ? nullptr : &UltimoDia;
  // Records given as text replace the simulated day, so no electronic file is made from it then.
  if (!d || !Registros60.isEmpty() || PastaArquivos.isEmpty()) return false;
  EscreveArquivo(nome, ArquivoEletronicoDia(*d).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  return true;
}

const TEcfSimulado::Dia* TEcfSimulado::DiaDaReducao(int crz) const {
  for (const Dia& d : DiasReduzidos)
    if (d.CRZ == crz) return &d;
  return nullptr;
}

QStringList TEcfSimulado::RegistrosTipo60Dia(const Dia& d) const {
  // CRZ is filled in by the reduction; 0 marks a day not yet reduced, which has no records.
  if (d.CRZ == 0) return {};
  const QString data = Data(d.Movimento), serie = Texto(NumeroSerie, 20);
  QStringList r;
  // Both kinds of record come to 126 characters, the blanks at the end making up the difference.
  r << QStringLiteral("60M") + data + serie + Numeros(1, 3) + QStringLiteral("2D") + Numeros(d.COOInicial, 6) +
           Numeros(d.COOFinal, 6) + Numeros(d.CRZ, 6) + Numeros(d.CRO, 3) + Centavos(d.VendaBruta, 16) +
           Centavos(d.GrandeTotal, 16) + QString(37, QLatin1Char(' '));
  auto a = [&](const QString& codigo, Decimal valor) {
    // Totals of zero get no record.
    if (valor.Zero()) return;
    r << QStringLiteral("60A") + data + serie + Texto(codigo, 4) + Centavos(valor, 12) + QString(79, QLatin1Char(' '));
  };
  // "T1800" is written as "1800" and "S" as "ISS"; "F" and "IS" stay as they are.
  for (auto it = d.Totalizadores.cbegin(); it != d.Totalizadores.cend(); ++it) {
    const QString& c = it.key();
    // Rates by their four digits; the others by their letter.
    a(c.size() == 5 && c.at(0) == QLatin1Char('T') ? c.mid(1) : c.startsWith(QLatin1Char('S')) ? QStringLiteral("ISS") : c,
      it.value());
  }
  a(QStringLiteral("CANC"), d.Cancelamentos);
  a(QStringLiteral("DESC"), d.Descontos);
  return r;
}

// Serial number, model and table of rates are read from the printer as it is now, not from the
// day, so changing them after a reduction changes the file of an older day.
QStringList TEcfSimulado::ArquivoEletronicoDia(const Dia& d) const {
  if (d.CRZ == 0) return {};
  const QString serie = Texto(NumeroSerie, 20), modelo = Texto(Modelo, 20);
  // A text in another form gives an invalid date, and its fields are then filled with zeros.
  const QDateTime instalacao = QDateTime::fromString(DataHoraSoftwareBasico, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  QStringList r;
  // CRZ and movement date appear twice because the file covers a range, here of a single day.
  r << QStringLiteral("E01") + serie + QLatin1Char(' ') + Texto(Tipo, 7) + Texto(Marca, 20) + modelo +
           Texto(QStringLiteral("01.00.00"), 10) + Data(instalacao.date()) +
           (instalacao.isValid() ? instalacao.toString(QStringLiteral("HHmmss")) : QStringLiteral("000000")) + Numeros(1, 3) +
           QString(14, QLatin1Char('0')) + QStringLiteral("TDM") + Numeros(d.CRZ, 6) + Numeros(d.CRZ, 6) +
           Data(d.Movimento) + Data(d.Movimento) + Texto(QStringLiteral("01.00.00"), 8) + Texto(QStringLiteral("PAF"), 15);
  // The user: serial, additional memory, model, CNPJ, IE, name, address,
  // when registered, the CRO then, the grand total then (none: the user of
  // the printer as it came out of the box), the user's number.
  r << QStringLiteral("E02") + serie + QLatin1Char(' ') + modelo + QString(28, QLatin1Char('0')) +
           QString(160, QLatin1Char(' ')) + Data(instalacao.date()) +
           (instalacao.isValid() ? instalacao.toString(QStringLiteral("HHmmss")) : QStringLiteral("000000")) +
           Numeros(d.CRO, 6) + QString(18, QLatin1Char('0')) + Numeros(1, 2);
  // Opens the records of the reduction and its totals; the records of documents further down use
  // the shorter usuario, without the CRZ.
  const QString cabeca = serie + QLatin1Char(' ') + modelo + Numeros(1, 2) + Numeros(d.CRZ, 6);
  r << QStringLiteral("E12") + cabeca + Numeros(d.COOReducao, 6) + Numeros(d.CRO, 6) + Data(d.Movimento) +
           Data(d.Emissao.date()) + d.Emissao.toString(QStringLiteral("HHmmss")) + Centavos(d.VendaBruta, 14) +
           QLatin1Char('N');
  auto e13 = [&](const QString& codigo, Decimal valor) {
    r << QStringLiteral("E13") + cabeca + Texto(codigo, 7) + Centavos(valor, 13);
  };
  // A rate is written even when its total is zero, unlike in the type 60 records; the three lines
  // after this loop skip zero.
  for (auto it = d.Totalizadores.cbegin(); it != d.Totalizadores.cend(); ++it)
    e13(CodigoArquivo(Aliquotas, it.key()), it.value());
  if (!d.Cancelamentos.Zero()) e13(QStringLiteral("Can-T"), d.Cancelamentos);
  if (!d.Descontos.Zero()) e13(QStringLiteral("DT"), d.Descontos);
  if (!d.Acrescimos.Zero()) e13(QStringLiteral("AT"), d.Acrescimos);
  // The coupons: serial, additional memory, model and user open each record.
  const QString usuario = serie + QLatin1Char(' ') + modelo + Numeros(1, 2);
  auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
  for (const CupomDia& c : d.Cupons) {
    // The sum leaves out cancelled items and comes before the coupon's own adjustment: items of
    // 20.00 and 10.00 with 1.00 off show 30.00 here and 29.00 as the net total.
    Decimal itens;
    for (const ItemCupom& i : c.Itens)
      if (!i.cancelado) itens += i.liquido;
    QString documento = c.Consumidor;
    // Dots, dashes and any other signs are dropped, leaving only digits for the 14 places.
    documento.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // CCF, COO, start, items' subtotal, discount and surcharge by value,
    // net total, cancelled, surcharge cancelled, discount applied first,
    // the customer's name and document.
    r << QStringLiteral("E14") + usuario + Numeros(c.CCF, 6) + Numeros(c.COO, 6) + Data(c.Inicio.date()) +
             Centavos(itens, 14) + Centavos(c.Desconto, 13) + QLatin1Char('V') + Centavos(c.Acrescimo, 13) +
             QLatin1Char('V') + Centavos(c.Liquido, 14) + sn(c.Cancelado) + Centavos(Decimal(), 13) +
             QLatin1Char('D') + Texto(QString(), 40) + Texto(documento, 14);
    // Cancelled items are written as well, so n + 1 is the same number that CancelaItemDia takes.
    for (int n = 0; n < c.Itens.size(); ++n) {
      // Quantity and price go in thousandths: 1.5 units at 2.99 are "0001500" and "00002990".
      const ItemCupom& i = c.Itens[n];
      // COO, CCF, item, code, description, quantity and price with three
      // places, discount, surcharge, net total, totaliser, cancelled (its
      // quantity and value), surcharge cancelled, cut or rounded, own
      // production, the places of quantity and price.
      r << QStringLiteral("E15") + usuario + Numeros(c.COO, 6) + Numeros(c.CCF, 6) + Numeros(n + 1, 3) +
               Texto(i.codigo, 14) + Texto(i.descricao, 100) + Numeros(i.quantidade.EmUnidades(3), 7) +
               Texto(i.unidade, 3) + Numeros(i.preco.EmUnidades(3), 8) + Centavos(i.desconto, 8) +
               Centavos(i.acrescimo, 8) + Centavos(i.liquido, 14) + Texto(CodigoArquivo(Aliquotas, i.totalizador), 7) +
               sn(i.cancelado) + Numeros(i.cancelado ? i.quantidade.EmUnidades(3) : 0, 7) +
               Centavos(i.cancelado ? i.liquido : Decimal(), 13) + Centavos(Decimal(), 13) +
               (i.truncado ? QLatin1Char('T') : QLatin1Char('A')) + QStringLiteral("T33");
    }
  }
  // Vouchers are left out here because they get an E19 record of their own below.
  for (const DocumentoDia& o : d.Documentos)
    if (o.Tipo != u"CN")
      r << QStringLiteral("E16") + usuario + Numeros(o.COO, 6) + Numeros(o.GNF, 6) + Numeros(o.GRG, 6) +
               Numeros(o.CDC, 4) + Numeros(o.CRZ, 6) + Texto(o.Tipo, 2) + Data(o.Fim.date()) +
               o.Fim.toString(QStringLiteral("HHmmss"));
  // The non-fiscal vouchers: COO, GNF, start, subtotal, no adjustments, net
  // total, not cancelled, no customer.
  for (const DocumentoDia& o : d.Documentos)
    if (o.Tipo == u"CN")
      r << QStringLiteral("E19") + usuario + Numeros(o.COO, 6) + Numeros(o.GNF, 6) + Data(o.Fim.date()) +
               Centavos(o.Valor, 14) + Centavos(Decimal(), 13) + QLatin1Char('V') + Centavos(Decimal(), 13) +
               QLatin1Char('V') + Centavos(o.Valor, 14) + QLatin1Char('N') + Centavos(Decimal(), 13) +
               QLatin1Char('D') + Texto(QString(), 40) + Texto(QString(), 14);
  // Each payment of a coupon: COO, CCF, no GNF, the method, its amount,
  // not reversed.
  for (const CupomDia& c : d.Cupons)
    for (const auto& [forma, valor] : c.Pagamentos)
      r << QStringLiteral("E21") + usuario + Numeros(c.COO, 6) + Numeros(c.CCF, 6) + Numeros(0, 6) + Texto(forma, 15) +
               Centavos(valor, 13) + QLatin1Char('N') + Centavos(Decimal(), 13);
  return r;
}

QString TEcfSimulado::NomeArquivoEletronicoDia(const QString& prefixo) const {
  // Before the first reduction the name is formed from today's date.
  return NomeArquivoEletronicoDia(prefixo, UltimoDia.Movimento.isValid() ? UltimoDia.Movimento : Agora().date());
}

QString TEcfSimulado::NomeArquivoEletronicoDia(const QString& prefixo, const QDate& m) const {
  // Day, month and two-digit year become one character each, counted from 1: 15/03/2024 gives
  // "F3O". Each number must be between 1 and 35 to find its character.
  static const QString letras = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  return prefixo + LetraModeloPAF + NumeroSerie.right(5) + QLatin1Char('.') + letras.at(m.day() - 1) +
         letras.at(m.month() - 1) + letras.at(m.year() % 100 - 1);
}

}  // namespace dispositivos
