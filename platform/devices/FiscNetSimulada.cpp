/*
 * Simulates a fiscal printer library that is driven by named commands instead of one function per
 * operation. The caller starts the driver, clears the parameter list, adds name and value texts,
 * runs a command, then reads back its answer text or its error. Executa turns each command into
 * steps on the shared TEcfSimulado and leaves the answer in Estado, which the registered functions
 * share. Registro serves the reading commands, computing a register from the printer's present
 * state or from a day it has reduced. Parameters stay in the list from one command to the next
 * until the caller clears them.
 */
#include "platform/devices/FiscNetSimulada.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/os/Codec.h"

namespace dispositivos {

namespace FiscNetSimulada {

using num::Decimal;
using Args = ArgsFornecedor;

struct Parametro {
  QString nome, valor;
  int tipo = 0;
};

// The library's state beside the printer: the parameter list, the returns
// and the error of the last command, the document in emission.
struct Estado {
  // Not owned: the printer must outlive the library, whose functions reach it through this
  // pointer.
  TEcfSimulado* ecf = nullptr;
  // 0 while the driver is not started; ExecutaComando then answers -1 without touching the
  // printer.
  int handle = 0;
  QList<Parametro> parametros;
  // Emptied at the start of each command, so a refused command never leaves the answer of the one
  // before.
  QString retornos;
  // 0 after a command that ran, else the scripted code, or 1001 for an unknown command.
  int erro = 0;
  QString comandoErro;
  int docEmissao = 0;     // 0 none, 1 fiscal coupon, 12 management report, 13 linked receipt, 14 non-fiscal
  int ultimoDoc = 0;
  // Lines of the last reading sent to the computer rather than to paper; they stay until another
  // such reading, so LeImpressao can be repeated.
  QStringList ultimaImpressao;

  // The first parameter of that name wins. An absent one reads as empty, just like one given
  // empty; Tem tells the two apart.
  QString Param(const QString& nome) const {
    for (const Parametro& p : parametros)
      if (p.nome == nome) return p.valor;
    return {};
  }
  bool Tem(const QString& nome) const {
    for (const Parametro& p : parametros)
      if (p.nome == nome) return true;
    return false;
  }
};

// An argument beyond those passed reads as empty text, so a short call does not index past the
// list.
QString TextoArg(const Args& a, int i) { return i < a.size() ? os::FromCp1252(a[i].texto) : QString(); }

// Amounts as the printer writes them: "," before the cents, "." between
// thousands ("1.234,56").
QString Moeda(Decimal v) {
  // The sign comes off before grouping, else "-123" would become "-.123". Dots go in from the
  // right, so the positions still to come do not shift: "1234567" gets one at 4, then at 1, giving
  // "1.234.567".
  QString t = v.Texto(2);
  const bool negativo = t.startsWith(QLatin1Char('-'));
  if (negativo) t.remove(0, 1);
  QString inteiro = t.section(QLatin1Char('.'), 0, 0), centavos = t.section(QLatin1Char('.'), 1, 1);
  for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3) inteiro.insert(i, QLatin1Char('.'));
  return (negativo ? QStringLiteral("-") : QString()) + inteiro + QLatin1Char(',') + centavos;
}

// The reverse of Moeda: "1.234,56" loses its dot and is read with "," as the decimal mark. A dot
// therefore always counts as a thousands mark here, and unreadable text gives zero.
Decimal Valor(const QString& texto) {
  QString t = texto.trimmed();
  t.remove(QLatin1Char('.'));
  return Decimal::DeTextoSimples(t, QLatin1Char(',')).value_or(Decimal());
}

// Ignores case and the blanks around the name asked. The pointer leads into e.Formas, so it must
// not be kept across a change to that list; null when no method has the name.
TEcfSimulado::Forma* FormaPorNome(TEcfSimulado& e, const QString& nome) {
  for (TEcfSimulado::Forma& f : e.Formas)
    if (f.nome.compare(nome.trimmed(), Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

// The payment methods by the printer's code: -2 cash, 0 and on the others.
QStringList Meios(const TEcfSimulado& e) {
  // Cash is skipped wherever it stands, so codes are not positions in Formas: with Dinheiro,
  // Cartao and Cheque, code 0 is Cartao and 1 is Cheque.
  QStringList m;
  for (const TEcfSimulado::Forma& f : e.Formas)
    if (f.nome.compare(u"Dinheiro", Qt::CaseInsensitive) != 0) m << f.nome;
  return m;
}

// The two fixed totalisers take codes 0 and 1, so the first one programmed by DefineNaoFiscal has
// code 2.
QStringList NaoFiscais(const TEcfSimulado& e) {
  return QStringList{QStringLiteral("Sangria"), QStringLiteral("Suprimento")} + e.TotalizadoresNaoFiscais;
}

// Bit 5 (32): the Z was already made today. Bit 7 (128): the open movement has another date than
// today. Bit 10 (1024): a document is open. A coupon open on yesterday's movement gives 128 + 1024
// = 1152.
int Indicadores(const Estado& s) {
  const TEcfSimulado& e = *s.ecf;
  int v = 0;
  if (e.ReducaoZHoje) v |= 1 << 5;
  if (e.DataMovimento.isValid() && e.DataMovimento != e.Agora().date()) v |= 1 << 7;
  if (e.CupomAberto || s.docEmissao != 0) v |= 1 << 10;
  return v;
}

// A register of reduction n ("VendaBrutaReducao[3]") from the day the
// printer kept; empty when it reduced no such day or the name is not one of
// a reduction's.
QString RegistroReducao(const TEcfSimulado& e, const QString& nome) {
  // For "VendaBrutaReducao[3]" the text after the bracket is "3]", and chopping its last character
  // leaves the counter 3.
  const qsizetype abre = nome.indexOf(QLatin1Char('['));
  if (abre < 0 || !nome.endsWith(QLatin1Char(']'))) return {};
  const TEcfSimulado::Dia* d = e.DiaDaReducao(nome.mid(abre + 1).chopped(1).toInt());
  if (!d) return {};
  const QString base = nome.left(abre);
  if (base == u"COOReducao") return QString::number(d->COOReducao);
  if (base == u"DataReducao") return d->Emissao.toString(QStringLiteral("dd/MM/yyyy"));
  if (base == u"HoraReducao") return d->Emissao.toString(QStringLiteral("HH:mm:ss"));
  if (base == u"VendaBrutaReducao") return Moeda(d->VendaBruta);
  if (base == u"CancelamentosICMSReducao") return Moeda(d->Cancelamentos);
  if (base == u"DescontosReducao") return Moeda(d->Descontos);
  if (base == u"AcrescimosReducao") return Moeda(d->Acrescimos);
  // The totals outside the rates: "TotalAliquotaF1Reducao" is "F",
  // "TotalAliquotaIS1Reducao" the exempt service.
  static const QRegularExpression fora(QStringLiteral("^TotalAliquota([FIN]S?)1Reducao$"));
  if (const auto m = fora.match(base); m.hasMatch()) return Moeda(d->Totalizadores.value(m.captured(1)));
  // A rate's position NN of the table (from 00).
  static const QRegularExpression posicao(QStringLiteral("^(Total)?Aliquota(\\d\\d)(ICMS)?Reducao$"));
  // With "T1800" first in the table, "TotalAliquota00Reducao" is the day's total under that code,
  // "Aliquota00ICMSReducao" is "1" and "Aliquota00Reducao" is "18,00", from 1800 hundredths. The
  // rate comes from the printer's present table; the day keeps only the totals by code.
  if (const auto m = posicao.match(base); m.hasMatch()) {
    const QString codigo = e.Aliquotas.value(m.captured(2).toInt());
    // A position past the end of the table reads as zero, in the form its kind of register uses.
    if (codigo.isEmpty()) return m.captured(3).isEmpty() ? Moeda(Decimal()) : QStringLiteral("0");
    if (!m.captured(1).isEmpty()) return Moeda(d->Totalizadores.value(codigo));
    if (!m.captured(3).isEmpty()) return codigo.startsWith(QLatin1Char('T')) ? QStringLiteral("1") : QStringLiteral("0");
    return Moeda(Decimal::DeUnidades(codigo.mid(1).toLongLong(), 2));
  }
  // Other registers of a reduction read as zero money. An empty result would make Registro go on
  // looking among the current registers.
  if (base.endsWith(u"Reducao")) return Moeda(Decimal());
  return {};
}

// The detail-tape copy of a Z report the printer issued: the movement date
// 38 characters after its label, the grand total 19 after its own.
QString RelatorioZ(const TEcfSimulado::Dia& d) {
  // Both distances count from the start of the label: 17 characters plus 21 blanks make 38, and
  // the second label is itself 19 long. Changing a label's wording therefore means changing its
  // padding.
  return QStringLiteral("REDUCAO Z\r\nMOVIMENTO DO DIA:") + QString(21, u' ') +
         d.Movimento.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("\r\nTOTALIZADOR GERAL: ") +
         Moeda(d.GrandeTotal).rightJustified(29) + QStringLiteral("\r\nFIM");
}

// The generic tax text of the printer's code: a table position (from 00)
// as "01" (from 01), and the codes outside the table as "FF", "II", "NN",
// "SF", "SI", "SN".
QString Tributo(const QString& codigo) {
  static const QHash<QString, QString> fora{{QStringLiteral("-2"), QStringLiteral("FF")},
                                            {QStringLiteral("-3"), QStringLiteral("II")},
                                            {QStringLiteral("-4"), QStringLiteral("NN")},
                                            {QStringLiteral("-11"), QStringLiteral("SF")},
                                            {QStringLiteral("-12"), QStringLiteral("SI")},
                                            {QStringLiteral("-13"), QStringLiteral("SN")}};
  if (fora.contains(codigo)) return fora.value(codigo);
  // Table positions count from 0 in the command and from 1 in the generic text: "0" gives "01" and
  // "11" gives "12".
  return QString::number(codigo.toInt() + 1).rightJustified(2, QLatin1Char('0'));
}

// A register by its name, computed from the printer; `Indices` first.
QString Registro(const Estado& s, const QString& nome) {
  const TEcfSimulado& e = *s.ecf;
  // A given answer wins even when it is empty, since the test is for the key and not for the
  // value.
  if (e.Indices.contains(nome)) return e.Indices.value(nome);
  if (const QString r = RegistroReducao(e, nome); !r.isEmpty()) return r;
  static const QStringList contadores{QStringLiteral("COO"), QStringLiteral("CCF"), QStringLiteral("GNF"),
                                      QStringLiteral("CDC"), QStringLiteral("GRG"), QStringLiteral("CRZ"),
                                      QStringLiteral("CRO")};
  // The position found here indexes the array below, so the names and the values must stay in the
  // same order.
  const int c = static_cast<int>(contadores.indexOf(nome));
  if (c >= 0) {
    const int v[] = {e.COO, e.CCF, e.GNF, e.CDC, e.GRG, e.CRZ, e.CRO};
    return QString::number(v[c]);
  }
  if (nome == u"Marca") return e.Marca;
  if (nome == u"Modelo") return e.Modelo;
  if (nome == u"TipoECF") return e.Tipo;
  if (nome == u"NumeroSerieECF") return e.NumeroSerie;
  if (nome == u"TotalDocLiquido") return Moeda(e.SubTotal);
  if (nome == u"GT") return Moeda(e.GrandeTotal);
  if (nome == u"Indicadores") return QString::number(Indicadores(s));
  if (nome == u"EstadoFiscal") return QStringLiteral("0");
  if (nome == u"Data") return e.Agora().toString(QStringLiteral("dd/MM/yyyy"));
  if (nome == u"Hora") return e.Agora().toString(QStringLiteral("HH:mm:ss"));
  if (nome == u"TipoDocEmEmissao") return QString::number(s.docEmissao);
  if (nome == u"TipoUltimoDocEmitido") return QString::number(s.ultimoDoc);
  if (nome == u"SensorGaveta") return e.GavetaAberta ? QStringLiteral("1") : QStringLiteral("0");
  if (nome == u"SensorPoucoPapel" || nome == u"HorarioVerao") return QStringLiteral("0");
  if (nome == u"TotalDiaTroco") return Moeda(e.Troco);
  if (nome == u"TotalDiaDinheiro") {
    // The cast only serves the lookup, which takes a printer it may change; the method found is
    // just read.
    const TEcfSimulado::Forma* f = FormaPorNome(const_cast<TEcfSimulado&>(e), QStringLiteral("Dinheiro"));
    return Moeda(f ? f->valor : Decimal());
  }
  if (nome.startsWith(u"TotalDiaNaoFiscal[")) {
    // The prefix with its bracket is 18 characters, so "TotalDiaNaoFiscal[1]" leaves "1",
    // Suprimento. A programmed totaliser reads as zero.
    const QString n = NaoFiscais(e).value(nome.mid(18).chopped(1).toInt());
    if (n.compare(u"Sangria", Qt::CaseInsensitive) == 0) return Moeda(e.TotalSangria);
    if (n.compare(u"Suprimento", Qt::CaseInsensitive) == 0) return Moeda(e.TotalSuprimento);
    return Moeda(Decimal());
  }
  if (nome == u"ContadorProprietarios" || nome == u"ECF") return QStringLiteral("1");
  if (nome == u"VersaoSW") return QStringLiteral("01.00.05");
  if (nome == u"DadosUltimaReducaoZ") {
    // 588 characters: "01" when a reduction was made, its grand total in
    // cents at 3 to 20, its date DDMMYY at 583 to 588.
    QString t(588, QLatin1Char('0'));
    t.replace(0, 2, e.CRZ > 0 ? QStringLiteral("01") : QStringLiteral("00"));
    // Padded to 18 digits so that the text keeps its length and the date below lands in its place:
    // 1.234,56 is written as 000000000000123456.
    t.replace(2, 18, QString::number(e.GrandeTotalUltimaReducao.EmUnidades(2)).rightJustified(18, QLatin1Char('0')));
    if (e.DataUltimaReducao.isValid()) t.replace(582, 6, e.DataUltimaReducao.toString(QStringLiteral("ddMMyy")));
    return t;
  }
  return {};
}

// The quotes keep a value with blanks in one piece, as answers with several fields separate them
// by a blank.
QString Citado(const QString& nome, const QString& valor) {
  return nome + QStringLiteral("=\"") + valor + QLatin1Char('"');
}

// An open coupon goes through the fiscal day's closing, and other documents through the printer's
// plain one. The kind of the last document is taken from docEmissao before that is reset.
void FechaDocumento(Estado& s) {
  TEcfSimulado& e = *s.ecf;
  if (e.CupomAberto)
    e.FechaCupomDia();
  else
    e.FechaDocumento();
  // A fiscal coupon closed is reported as kind 3, the kind of a last
  // document the printer lets be cancelled.
  s.ultimoDoc = s.docEmissao == 1 ? 3 : s.docEmissao;
  s.docEmissao = 0;
}

// An adjustment of the parameters "ValorAcrescimo" (an amount, negative for
// a discount) or "ValorPercentual" (of `base`).
Decimal Acrescimo(const Estado& s, Decimal base) {
  // An amount wins over a percentage when both are given. "-10,00" percent of 25,50 gives -2,55, a
  // discount; with neither parameter the adjustment is zero.
  if (s.Tem(QStringLiteral("ValorAcrescimo"))) return Valor(s.Param(QStringLiteral("ValorAcrescimo")));
  if (s.Tem(QStringLiteral("ValorPercentual")))
    return (base * Valor(s.Param(QStringLiteral("ValorPercentual"))) / Decimal::Inteiro(100)).Arredonda(2);
  return {};
}

// Runs one command over the printer; false: the command is unknown.
bool Executa(Estado& s, const QString& cmd) {
  // True means only that the command is known: a lookup that finds nothing also answers true, with
  // retornos left empty.
  TEcfSimulado& e = *s.ecf;
  const auto P = [&s](const char* n) { return s.Param(QString::fromLatin1(n)); };
  s.retornos.clear();
  // A register the printer does not fill reads as zero.
  const auto ouZero = [](const QString& v, const QString& zero) { return v.isEmpty() ? zero : v; };
  if (cmd == u"LeTexto") {
    s.retornos = Citado(QStringLiteral("ValorTexto"), Registro(s, P("NomeTexto")));
  } else if (cmd == u"LeInteiro") {
    s.retornos = QStringLiteral("ValorInteiro=") + ouZero(Registro(s, P("NomeInteiro")), QStringLiteral("0"));
  } else if (cmd == u"LeMoeda") {
    s.retornos = QStringLiteral("ValorMoeda=") + ouZero(Registro(s, P("NomeDadoMonetario")), QStringLiteral("0,00"));
  } else if (cmd == u"LeData") {
    s.retornos = QStringLiteral("ValorData=") + Registro(s, P("NomeData"));
  } else if (cmd == u"LeHora") {
    s.retornos = QStringLiteral("ValorHora=") + Registro(s, P("NomeHora"));
  } else if (cmd == u"LeIndicador") {
    s.retornos = QStringLiteral("ValorNumericoIndicador=") + ouZero(Registro(s, P("NomeIndicador")), QStringLiteral("0"));
  } else if (cmd == u"LeAliquota") {
    // "T1800" is answered as 18,00 with AliquotaICMS=Y, and a code starting with "S" gives N. A
    // position outside the table leaves the answer empty.
    const QString c = e.Aliquotas.value(P("CodAliquotaProgramavel").toInt());
    if (!c.isEmpty())
      s.retornos = QStringLiteral("PercentualAliquota=%1,%2 AliquotaICMS=%3")
                       .arg(c.mid(1, 2), c.mid(3, 2), c.startsWith(QLatin1Char('T')) ? QStringLiteral("Y")
                                                                                     : QStringLiteral("N"));
  } else if (cmd == u"DefineAliquota") {
    // Removing the comma turns "5,00" into "500", padded to "0500", so the text must carry both
    // decimals. Only "F" makes it a service rate; an absent AliquotaICMS gives "T".
    QString r = P("PercentualAliquota");
    r.remove(QLatin1Char(','));
    e.Aliquotas << (P("AliquotaICMS") == u"F" ? QStringLiteral("S") : QStringLiteral("T")) +
                       r.rightJustified(4, QLatin1Char('0'));
  } else if (cmd == u"LeMeioPagamento") {
    // Code -2 is cash even when the printer has no such method registered; other negative codes,
    // and codes past the end, find no name and leave the answer empty.
    const int c = P("CodMeioPagamentoProgram").toInt();
    const QString nome = c == -2 ? QStringLiteral("Dinheiro") : c >= 0 ? Meios(e).value(c) : QString();
    const TEcfSimulado::Forma* f = FormaPorNome(e, nome);
    if (!nome.isEmpty())
      s.retornos = Citado(QStringLiteral("NomeMeioPagamento"), nome) + QStringLiteral(" PermiteVinculado=") +
                   (f && f->tef ? QStringLiteral("Y") : QStringLiteral("N"));
  } else if (cmd == u"DefineMeioPagamento") {
    // Appended without looking for the same name; lookups by name then find the older entry.
    e.Formas.append({P("NomeMeioPagamento"), P("PermiteVinculado") == u"Y", {}});
  } else if (cmd == u"LeNaoFiscal") {
    const QString nome = NaoFiscais(e).value(P("CodNaoFiscal").toInt());
    if (!nome.isEmpty()) s.retornos = Citado(QStringLiteral("NomeNaoFiscal"), nome);
  } else if (cmd == u"DefineNaoFiscal") {
    e.TotalizadoresNaoFiscais << P("NomeNaoFiscal");
  } else if (cmd == u"LeGerencial") {
    const QString nome = e.RelatoriosGerenciais.value(P("CodGerencial").toInt());
    if (!nome.isEmpty()) s.retornos = Citado(QStringLiteral("NomeGerencial"), nome);
  } else if (cmd == u"DefineGerencial") {
    e.RelatoriosGerenciais << P("NomeGerencial");
  } else if (cmd == u"AbreCupomFiscal") {
    // AbreCupomDia advances COO and CCF itself, so they are not counted here.
    e.AbreCupomDia(P("IdConsumidor"));
    s.docEmissao = 1;
  } else if (cmd == u"VendeItem") {
    // Sold with no surcharge or discount; those arrive afterwards through AcresceItemFiscal.
    const Decimal total = e.VendeItemDia(Tributo(P("CodAliquota")), Valor(P("PrecoUnitario")), Valor(P("Quantidade")),
                                         {}, {}, P("CodProduto"), P("NomeProduto"), P("Unidade"));
    e.Imprime({QStringLiteral("%1 %2 %3 %4 x %5 %6 %7")
                   .arg(P("CodProduto"), P("NomeProduto"), P("Unidade"), P("Quantidade"), P("PrecoUnitario"),
                        total.Texto(2), P("CodAliquota"))});
  } else if (cmd == u"AcresceItemFiscal") {
    // A percentage applies to the net value of the last item in the list. The empty test comes
    // first because last() needs at least one item.
    e.AjustaItemDia(Acrescimo(s, e.Cupom.Itens.isEmpty() ? Decimal() : e.Cupom.Itens.last().liquido));
  } else if (cmd == u"AcresceSubtotal") {
    e.AjustaCupomDia(Acrescimo(s, e.SubTotal));
    e.FechamentoIniciado = true;
  } else if (cmd == u"CancelaItemFiscal") {
    // Without NumItem, 0 asks for the last item still sold.
    e.CancelaItemDia(s.Tem(QStringLiteral("NumItem")) ? P("NumItem").toInt() : 0);
    e.Imprime({QStringLiteral("ITEM CANCELADO ") + P("NumItem")});
  } else if (cmd == u"PagaCupom") {
    // Cash is recognised by its code, the other methods by the name sent with the payment.
    const QString forma = P("CodMeioPagamento") == u"-2" ? QStringLiteral("Dinheiro") : P("NomeMeioPagamento");
    const Decimal v = Valor(P("Valor"));
    // The day's total of the method is kept here, apart from the coupon's own payments. A method
    // not registered still enters the coupon but adds to no daily total.
    if (TEcfSimulado::Forma* f = FormaPorNome(e, forma)) f->valor += v;
    e.PagaCupomDia(forma, v);
    e.Imprime({forma + QLatin1Char(' ') + v.Texto(2)});
  } else if (cmd == u"EncerraDocumento") {
    // Printed before the closing, so that the text still belongs to the document.
    if (s.Tem(QStringLiteral("TextoPromocional"))) e.Imprime(P("TextoPromocional").split(QStringLiteral("\r\n")));
    FechaDocumento(s);
  } else if (cmd == u"CancelaCupom") {
    // Cancelling a coupon already closed takes a new COO, while an open one keeps its own. The
    // test runs before CancelaCupomDia, while CupomAberto still tells which case it is.
    if (!e.CupomAberto) ++e.COO;
    s.docEmissao = 0;
    s.ultimoDoc = 0;
    e.CancelaCupomDia();
    e.Imprime({QStringLiteral("CUPOM FISCAL CANCELADO")});
  } else if (cmd == u"EmiteItemNaoFiscal") {
    // The voucher stays in emission until EncerraDocumento. NaoFiscalDia advances its COO and GNF.
    s.docEmissao = 14;
    const Decimal v = Valor(P("Valor"));
    const QString nome = P("NomeNaoFiscal");
    e.NaoFiscalDia(nome, v);
    e.Imprime({QStringLiteral("NAO FISCAL ") + nome + QLatin1Char(' ') + v.Texto(2)});
  } else if (cmd == u"AbreGerencial") {
    // The counters go first because DocumentoDoDia records them as they stand.
    ++e.COO;
    ++e.GRG;
    s.docEmissao = 12;
    e.DocumentoDoDia(QStringLiteral("RG"));
  } else if (cmd == u"AbreCreditoDebito") {
    // A voucher counts in GNF as well as in CDC, and again before it is recorded.
    ++e.COO;
    ++e.GNF;
    ++e.CDC;
    s.docEmissao = 13;
    e.DocumentoDoDia(QStringLiteral("CC"));
  } else if (cmd == u"ImprimeTexto") {
    e.Imprime(P("TextoLivre").split(QStringLiteral("\r\n")));
  } else if (cmd == u"AbreGaveta") {
    e.GavetaAberta = true;
  } else if (cmd == u"EmiteLeituraX") {
    e.LeituraXDia();
  } else if (cmd == u"EmiteReducaoZ") {
    e.ReducaoZDia();
  } else if (cmd == u"EmiteLeituraMF") {
    // Destination "S" keeps the text for LeImpressao; any other prints a line and leaves the kept
    // text as it was.
    if (P("Destino") == u"S")
      s.ultimaImpressao = e.LeituraMemoriaFiscal.split(QStringLiteral("\r\n"));
    else
      e.Imprime({QStringLiteral("LEITURA DA MEMORIA FISCAL")});
  } else if (cmd == u"EmiteLeituraFitaDetalhe") {
    // A text given for the document, else the Z report of a day the
    // printer reduced with that COO.
    const int coo = P("COOInicial").toInt();
    // The fallback when neither a given text nor a reduced day matches. The test coo > 0 below
    // keeps a missing COOInicial, read as 0, from matching a day whose reduction has no COO. If
    // several days match, the last one counts.
    QString texto = QStringLiteral("FITA DETALHE ") + P("COOInicial") + QLatin1Char(' ') + P("COOFinal") + P("DataInicial");
    for (const TEcfSimulado::Dia& d : e.DiasReduzidos)
      if (d.COOReducao == coo && coo > 0) texto = RelatorioZ(d);
    s.ultimaImpressao = e.Indices.value(QStringLiteral("FitaDetalhe[%1]").arg(coo), texto).split(QStringLiteral("\r\n"));
  } else if (cmd == u"LeImpressao") {
    s.retornos = Citado(QStringLiteral("TextoImpressao"), s.ultimaImpressao.join(QStringLiteral("\r\n")));
  } else if (cmd == u"ImprimeCupomAdicional") {
    e.Imprime({QStringLiteral("CUPOM ADICIONAL")});
  } else if (cmd == u"AvancaPapel" || cmd == u"CortaPapel" || cmd == u"EscreveTexto" ||
             cmd == u"AcertaHorarioVerao") {
  } else {
    // ExecutaComando turns this into error 1001. The commands in the branch above are accepted and
    // do nothing.
    return false;
  }
  return true;
}

}  // namespace FiscNetSimulada

std::unique_ptr<TBibliotecaSimulada> CriaFiscNetSimulada(TEcfSimulado& e) {
  using namespace FiscNetSimulada;
  auto lib = std::make_unique<TBibliotecaSimulada>(QStringLiteral("DLLG2.DLL"));
  // Each registered function holds a copy of this pointer, so the state lives as long as they do,
  // after this function has returned.
  auto s = std::make_shared<Estado>();
  s->ecf = &e;
  // Every raw call is recorded with its texts.
  auto registra = [s](const char* nome, const Args& a) {
    QStringList t;
    for (const ArgFornecedor& x : a) {
      switch (x.tipo) {
        case ArgFornecedor::Tipo::Texto: t << os::FromCp1252(x.texto); break;
        case ArgFornecedor::Tipo::Buffer: t << QStringLiteral("[%1]").arg(x.texto.size()); break;
        case ArgFornecedor::Tipo::Inteiro: t << QString::number(x.inteiro); break;
        default: t << QStringLiteral("nil"); break;
      }
    }
    s->ecf->Registra(QString::fromLatin1(nome), t);
  };
  auto def = [&lib, registra](const char* nome, std::function<int(Args&)> f) {
    // `nome` is kept as a bare pointer, so it must be a string literal. The call is recorded
    // before it runs, so a refused one appears in the record too.
    lib->Define(QString::fromLatin1(nome), [registra, nome, f](Args& a) {
      registra(nome, a);
      return f(a);
    });
  };
  def("DLLG2_IniciaDriver", [s](Args&) {
    // A printer that is off leaves the handle as it was. For a started driver the rest of the code
    // needs only a value other than 0.
    if (!s->ecf->Ligada) return -1;
    s->handle = 7;
    return s->handle;
  });
  def("DLLG2_EncerraDriver", [s](Args&) {
    s->handle = 0;
    return 0;
  });
  def("DLLG2_DefineTimeout", [](Args&) { return 0; });
  def("DLLG2_LimpaParams", [s](Args&) {
    s->parametros.clear();
    return 0;
  });
  def("DLLG2_AdicionaParam", [s](Args& a) {
    // A second parameter of the same name is added behind the first and so stays hidden from
    // Param; a caller must clear the list before reusing a name.
    s->parametros.append({TextoArg(a, 1), TextoArg(a, 2), a.value(3).inteiro});
    return 0;
  });
  def("DLLG2_ExecutaComando", [s](Args& a) {
    const QString cmd = TextoArg(a, 1);
    QStringList t;
    for (const Parametro& p : s->parametros) t << p.nome + QLatin1Char('=') + p.valor;
    // A second record, under the command's own name with its parameters as "name=value", beside
    // the raw call already recorded.
    s->ecf->Registra(cmd, t);
    s->erro = 0;
    s->retornos.clear();
    // Tested before Retorno, so a call without a started driver does not use up a scripted answer.
    if (s->handle == 0) return -1;
    const int codigo = s->ecf->Retorno(cmd);
    // 0 and -1 go back as failures of the call itself. Any other scripted code is a refusal by the
    // printer: the call answers 1 and the code waits in `erro`. With 8017 scripted for PagaCupom,
    // the caller gets 1, then reads 8017 from ObtemCodErro, and no payment is registered.
    if (codigo == 0 || codigo == -1) return codigo;
    if (codigo != 1) {
      s->erro = codigo;
      s->comandoErro = cmd;
      return 1;
    }
    if (!Executa(*s, cmd)) {
      s->erro = 1001;
      s->comandoErro = cmd;
    }
    return 1;
  });
  def("DLLG2_ObtemRetornos", [s](Args& a) {
    a[1].Escreve(s->retornos);
    // The length of the whole answer in characters; 0 means that the command gave none.
    return static_cast<int>(s->retornos.size());
  });
  def("DLLG2_ObtemCodErro", [s](Args&) { return s->erro; });
  def("DLLG2_ObtemNomeErro", [s](Args& a) {
    a[1].Escreve(s->erro == 8017 ? QStringLiteral("ErroCMDTotalPagoInferior")
                                 : QStringLiteral("ErroSimulado%1").arg(s->erro));
    return 0;
  });
  def("DLLG2_ObtemCircunstancia", [s](Args& a) {
    // comandoErro keeps the last refused command even after later ones succeed, so this text means
    // something only while ObtemCodErro is not 0.
    a[1].Escreve(QStringLiteral("Comando %1 recusado pela impressora simulada.").arg(s->comandoErro));
    return 0;
  });
  return lib;
}

}  // namespace dispositivos
