/*
 * Builds a simulated library whose handlers read and change one TEcfSimulado, so that a driver's
 * calls act on a printer kept in memory. Each function is registered through def; for a name
 * without an underscore, the handler logs the call, takes a return code from the printer and runs
 * the action only when that code is 1. Actions read their inputs by position and answer by writing
 * into the buffers passed. Coupon functions share the open coupon's state, so their order matters:
 * open, sell, total, pay, close. The library keeps a pointer to the printer, which must outlive
 * it.
 */
#include "platform/devices/DarumaSimulada.h"

#include "platform/devices/BematechSimulada.h"
#include "platform/os/Codec.h"

namespace dispositivos {

namespace DarumaSimulada {

// Pads but does not cut: Zeros(4, 42) gives "0042", while Zeros(4, 12345) keeps all five digits,
// so the value must fit the field.
QString Zeros(int n, qint64 v) { return QString::number(v).rightJustified(n, QLatin1Char('0')); }
// An amount of 12.34 in 13 places becomes "0000000001234", with no decimal mark.
QString Centavos(num::Decimal v, int n) { return Zeros(n, v.EmUnidades(2)); }

// A date of a report's range: "ddmmyyyy" or "dd/mm/yyyy".
QDate DataDoRelatorio(const QString& texto) {
  // When neither form matches, the result is an invalid date, which callers have to test for or
  // compare with care.
  const QDate d = QDate::fromString(texto, QStringLiteral("ddMMyyyy"));
  return d.isValid() ? d : QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
}

// The value of an information index from the printer's state.
QString Informacao(const TEcfSimulado& e, const QString& indice) {
  // An answer given by index wins over the printer's state, even for the indices computed below.
  // The key is matched as text, so "06" and "6" are different here, though both reach case 6.
  if (e.Indices.contains(indice)) return e.Indices.value(indice);
  // A text that is not a number becomes 0 and ends in the empty default.
  const int i = indice.toInt();
  num::Decimal dinheiro;
  for (const TEcfSimulado::Forma& f : e.Formas)
    if (f.nome.compare(QStringLiteral("Dinheiro"), Qt::CaseInsensitive) == 0) dinheiro = f.valor;
  switch (i) {
    case 1: return Centavos(e.GrandeTotal, 18);
    case 6: return Centavos(dinheiro, 13);
    case 8: return Centavos(e.TotalSangria, 13);
    case 9: return Centavos(e.TotalSuprimento, 13);
    case 24: return Zeros(4, e.CRZ);
    case 26: return Zeros(6, e.COO);
    case 28: return Zeros(6, e.GNF);
    case 30: return Zeros(6, e.CCF);
    case 33: return Zeros(4, e.GRG);
    case 45: return Zeros(4, e.CDC);
    // Bit 1 of the flags is the open coupon, so the answer is "1" while one is open and "0"
    // otherwise.
    case 57: return QString::number(e.Flags() & 1);
    case 78: return e.NumeroSerie;
    case 79: return e.Tipo;
    case 80: return e.Marca;
    case 81: return e.Modelo;
    case 85: {
      // Leaves the digits alone: "15/03/2020 10:20:30" becomes "15032020102030".
      QString t = e.DataHoraSoftwareBasico;
      return t.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    }
    // 26 characters, 8 of date and 18 of total, or nothing until a reduction has set the date.
    case 140:
      // The date of the last reduction and its grand total.
      return e.DataUltimaReducao.isValid()
                 ? e.DataUltimaReducao.toString(QStringLiteral("ddMMyyyy")) + Centavos(e.GrandeTotalUltimaReducao, 18)
                 : QString();
    // The change starts at offset 560, after zeros that fill the places before it, and the whole
    // answer has 574 characters.
    case 169: return QString(560, QLatin1Char('0')) + Centavos(e.Troco, 14);
    default: return {};
  }
}

}  // namespace DarumaSimulada

// Libraries built over the same printer share its counters, log and script. Without an argument
// that is the common one from Padrao.
std::unique_ptr<TBibliotecaSimulada> CriaDarumaSimulada(TEcfSimulado& e) {
  using namespace DarumaSimulada;
  auto lib = std::make_unique<TBibliotecaSimulada>(QStringLiteral("DARUMAFRAMEWORK.DLL"));
  // The handlers outlive this function, so they copy this pointer instead of holding a reference
  // to a local name.
  TEcfSimulado* ecf = &e;
  // Names as the library exports them: those without an underscore get
  // the brand's suffix.
  auto def = [&lib, &e](const char* nome, std::function<void(ArgsFornecedor&)> acao) {
    const QString n = QString::fromLatin1(nome);
    // "iCFAbrir" is registered as "iCFAbrir_ECF_Daruma", while "eAbrirSerial_Daruma" keeps its
    // name.
    if (n.contains(QLatin1Char('_'))) {
      DefineEcfSimulada(*lib, e, QString(), n, std::move(acao));
    } else {
      // Recorded under the exported name, scripted by the generic one.
      TEcfSimulado* p = &e;
      const QString exportado = n + QStringLiteral("_ECF_Daruma");
      lib->Define(exportado, [p, n, exportado, acao](ArgsFornecedor& a) {
        QStringList textos;
        for (const ArgFornecedor& x : a)
          textos << (x.tipo == ArgFornecedor::Tipo::Buffer ? QStringLiteral("[%1]").arg(x.texto.size())
                     : x.tipo == ArgFornecedor::Tipo::Texto ? os::FromCp1252(x.texto)
                                                              : QString::number(x.inteiro));
        // Logged before the code is known, so a call scripted to fail still appears in the list. A
        // buffer is logged by its size, as in "[14]".
        p->Registra(exportado, textos);
        // Takes one scripted code under the short name: a script for "iCFAbrir" works, one for the
        // exported name is not looked at.
        const int codigo = p->Retorno(n);
        // A function defined with nullptr has no effect on the printer beyond the log and the code
        // it returns.
        if (codigo == 1 && acao) acao(a);
        return codigo;
      });
    }
  };
  def("eVerificarVersaoDLL_Daruma", [](ArgsFornecedor& a) { a[0].Escreve(QStringLiteral("01.02.03")); });
  def("eDefinirProduto_Daruma", nullptr);
  def("eAbrirSerial_Daruma", nullptr);
  def("eFecharSerial_Daruma", nullptr);
  def("rRetornarInformacao", [ecf](ArgsFornecedor& a) { a[1].Escreve(Informacao(*ecf, os::FromCp1252(a[0].texto))); });
  def("rVerificarReducaoZ", [ecf](ArgsFornecedor& a) {
    // "1" means a day left open from another date: movement on the 14th with the clock on the
    // 15th. Without a movement date the answer is "0".
    a[0].Escreve(ecf->DataMovimento.isValid() && ecf->DataMovimento != ecf->Agora().date() ? QStringLiteral("1")
                                                                                             : QStringLiteral("0"));
  });
  def("rDataHoraImpressora", [ecf](ArgsFornecedor& a) {
    a[0].Escreve(ecf->Agora().date().toString(QStringLiteral("ddMMyyyy")));
    a[1].Escreve(ecf->Agora().time().toString(QStringLiteral("HHmmss")));
  });
  def("rLerAliquotas", [ecf](ArgsFornecedor& a) { a[0].Escreve(ecf->Aliquotas.join(QLatin1Char(';'))); });
  def("rLerMeiosPagto", [ecf](ArgsFornecedor& a) {
    QStringList nomes;
    for (const TEcfSimulado::Forma& f : ecf->Formas) nomes << f.nome;
    a[0].Escreve(nomes.join(QLatin1Char(';')));
  });
  def("rLerCNF", [ecf](ArgsFornecedor& a) {
    // The two built-in totalisers come first, so the first programmed one stands in third place.
    a[0].Escreve((QStringList{QStringLiteral("Sangria"), QStringLiteral("Suprimento")} + ecf->TotalizadoresNaoFiscais)
                     .join(QLatin1Char(';')));
  });
  def("rLerRG", [ecf](ArgsFornecedor& a) { a[0].Escreve(ecf->RelatoriosGerenciais.join(QLatin1Char(';'))); });
  // Values go to the end of their table. For a rate the place matters, because a sale names it by
  // number: the second one added to an empty table is "02". A kind other than these four changes
  // nothing.
  def("confCadastrarPadrao", [ecf](ArgsFornecedor& a) {
    const QString tipo = os::FromCp1252(a[0].texto), valor = os::FromCp1252(a[1].texto);
    if (tipo == u"TNF") ecf->TotalizadoresNaoFiscais << valor;
    if (tipo == u"RG") ecf->RelatoriosGerenciais << valor;
    if (tipo == u"FPGTO") ecf->Formas.append({valor, false, {}});
    if (tipo == u"ALIQUOTA") ecf->Aliquotas << valor;
  });
  // ---- the coupon, receipts, reports and cash ----
  auto txt = [](const ArgsFornecedor& a, int i) { return i < a.size() ? os::FromCp1252(a[i].texto) : QString(); };
  // The comma is the decimal mark. A text that does not parse counts as zero, so an empty
  // adjustment or amount has no effect.
  auto valor = [](const QString& t) {
    return num::Decimal::DeTextoSimples(t.trimmed(), QLatin1Char(',')).value_or(num::Decimal());
  };
  // An adjustment "D$", "A$", "D%" or "A%" of `valor` over `base`: the
  // amount, negative for a discount.
  auto ajuste = [valor](const QString& tipo, const QString& texto, num::Decimal base) {
    num::Decimal v = valor(texto);
    // "D%" with "10,00" over 50.00 gives -5.00, and "A$" with "2,00" gives 2.00 whatever the base.
    // A kind that does not start with D is a surcharge.
    if (tipo.endsWith(u'%')) v = (base * v / num::Decimal::Inteiro(100)).Arredonda(2);
    return tipo.startsWith(u'D') ? -v : v;
  };
  auto abre = [ecf, txt](ArgsFornecedor& a) { ecf->AbreCupomDia(txt(a, 0)); };
  def("iCFAbrir", abre);
  def("iCFAbrirPadrao", abre);
  def("iCFVender", [ecf, txt, valor, ajuste](ArgsFornecedor& a) {
    // tax, quantity, price, kind, value, code, unit, description
    const num::Decimal qtd = valor(txt(a, 1)), preco = valor(txt(a, 2));
    // The item is sold first without adjustment, because a percentage needs the line's amount
    // already brought to cents. For 2 x 10,00 with "D%" of 10, the line is 20.00 and the
    // adjustment -2.00.
    const num::Decimal linha = ecf->VendeItemDia(txt(a, 0), preco, qtd, {}, {}, txt(a, 5), txt(a, 7), txt(a, 6));
    ecf->AjustaItemDia(ajuste(txt(a, 3), txt(a, 4), linha));
    // Read back from the item, since the adjustment has changed its net amount; the example above
    // prints 18.00.
    const num::Decimal total = ecf->Cupom.Itens.isEmpty() ? linha : ecf->Cupom.Itens.last().liquido;
    ecf->Imprime({QStringLiteral("%1 %2 %3 x %4 %5 %6").arg(txt(a, 5), txt(a, 7), txt(a, 1), txt(a, 2), total.Texto(2),
                                                             txt(a, 0))});
  });
  def("iCFCancelarItem", [ecf, txt](ArgsFornecedor& a) {
    // "0", or a text that is not a number, cancels the last item not yet cancelled.
    ecf->CancelaItemDia(txt(a, 0).trimmed().toInt());
    ecf->Imprime({QStringLiteral("ITEM CANCELADO ") + txt(a, 0)});
  });
  def("iCFTotalizarCupom", [ecf, txt, ajuste](ArgsFornecedor& a) {
    // The base is the subtotal after item adjustments and cancellations. The line printed below
    // shows it with this adjustment included.
    ecf->AjustaCupomDia(ajuste(txt(a, 0), txt(a, 1), ecf->SubTotal));
    ecf->FechamentoIniciado = true;
    ecf->Imprime({QStringLiteral("TOTAL R$ ") + ecf->SubTotal.Texto(2)});
  });
  auto paga = [ecf, txt, valor](ArgsFornecedor& a) {
    // Serves coupons and vouchers alike: the method's running total grows in both cases, but
    // PagaCupomDia keeps the payment only while a coupon is open. A method missing from the table
    // adds to no total.
    for (TEcfSimulado::Forma& f : ecf->Formas)
      if (f.nome.compare(txt(a, 0).trimmed(), Qt::CaseInsensitive) == 0) f.valor += valor(txt(a, 1));
    ecf->PagaCupomDia(txt(a, 0), valor(txt(a, 1)));
    ecf->Imprime({txt(a, 0) + QStringLiteral(" ") + txt(a, 1)});
  };
  def("iCFEfetuarPagamentoFormatado", paga);
  def("iCFEncerrar", [ecf, txt](ArgsFornecedor& a) {
    ecf->FechaCupomDia();
    // Each part between line breaks is printed as a line of its own.
    ecf->Imprime(txt(a, 1).split(QStringLiteral("\r\n")));
  });
  def("iCFCancelar", [ecf](ArgsFornecedor&) {
    // The last coupon is taken back by a cancellation coupon of its own.
    if (!ecf->CupomAberto) ++ecf->COO;
    // Must follow the COO step: it clears CupomAberto, which that step tests, and records COO as
    // the day's last number.
    ecf->CancelaCupomDia();
    ecf->Imprime({QStringLiteral("CUPOM CANCELADO")});
  });
  def("SubTotal", [ecf](ArgsFornecedor& a) { a[0].Escreve(Centavos(ecf->SubTotal, 14)); });
  // Opens a voucher of no name and no value; the amount is added by iCNFReceberSemDesc.
  def("iCNFAbrirPadrao", [ecf](ArgsFornecedor&) { ecf->NaoFiscalDia(QString(), {}); });
  // The amount received goes to the voucher just opened.
  def("iCNFReceberSemDesc", [ecf, txt, valor](ArgsFornecedor& a) {
    // Adds to the newest document of the day whatever its kind, so no other document may come
    // between opening the voucher and this call.
    if (!ecf->DiaAtual.Documentos.isEmpty()) ecf->DiaAtual.Documentos.last().Valor += valor(txt(a, 1));
  });
  def("iCNFTotalizarComprovantePadrao", nullptr);
  def("iCNFEfetuarPagamentoFormatado", paga);
  def("iCNFEncerrarPadrao", nullptr);
  def("iCCDAbrirSimplificado", [ecf](ArgsFornecedor&) {
    // Raised before the document is recorded, because the record copies the counters as they
    // stand. The management report does the same with GRG.
    ++ecf->CDC;
    ecf->DocumentoDoDia(QStringLiteral("CC"));
  });
  def("iCCDImprimirTexto", [ecf, txt](ArgsFornecedor& a) { ecf->Imprime({txt(a, 0)}); });
  def("iCCDFechar", nullptr);
  def("iRGAbrirIndice", [ecf](ArgsFornecedor&) {
    ++ecf->GRG;
    ecf->DocumentoDoDia(QStringLiteral("RG"));
  });
  def("iRGImprimirTexto", [ecf, txt](ArgsFornecedor& a) { ecf->Imprime({txt(a, 0)}); });
  def("iRGFechar", nullptr);
  def("eAbrirGaveta", [ecf](ArgsFornecedor&) { ecf->GavetaAberta = true; });
  def("iAcionarGuilhotina", nullptr);
  def("iLeituraX", [ecf](ArgsFornecedor&) { ecf->LeituraXDia(); });
  def("iReducaoZ", [ecf](ArgsFornecedor&) { ecf->ReducaoZDia(); });
  // A bleed and a supply are non-fiscal vouchers: COO and GNF as every brand counts them.
  def("iSangria", [ecf, txt, valor](ArgsFornecedor& a) { ecf->NaoFiscalDia(QStringLiteral("Sangria"), valor(txt(a, 0))); });
  def("iSuprimento",
      [ecf, txt, valor](ArgsFornecedor& a) { ecf->NaoFiscalDia(QStringLiteral("Suprimento"), valor(txt(a, 0))); });
  def("iChequeImprimir_FS2100_Daruma", nullptr);
  def("confHabilitarHorarioVerao", nullptr);
  def("confDesabilitarHorarioVerao", nullptr);

  // ---- fiscal files: written into the printer's file folder ----
  def("rGerarRelatorio", [ecf, txt](ArgsFornecedor& a) {
    const QString relatorio = txt(a, 0), faixa = txt(a, 1);
    // The dates select the days; the texts as received are what the last branch writes.
    const QDate inicio = DataDoRelatorio(txt(a, 2)), fim = DataDoRelatorio(txt(a, 3));
    if (relatorio == u"SINTEGRA") {
      // The text given to the simulator, else the records of the days
      // reduced in the range.
      QString registros = ecf->Registros60;
      if (registros.isEmpty())
        for (const TEcfSimulado::Dia& d : ecf->DiasReduzidos)
          if (d.Movimento >= inicio && d.Movimento <= fim)
            registros += ecf->RegistrosTipo60Dia(d).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
      // On a file system that ignores case the two names are one file, written twice with the same
      // text; elsewhere both spellings can be opened.
      ecf->EscreveArquivo(QStringLiteral("Sintegra.txt"), registros);
      ecf->EscreveArquivo(QStringLiteral("SINTEGRA.TXT"), registros);
    } else if (relatorio == u"NFPTDM") {
      // The electronic file of the day, under the brand's name for it.
      if (fim.isValid()) ecf->EscreveArquivoEletronicoDia(ecf->NomeArquivoEletronicoDia(QStringLiteral("DR"), fim), fim);
    } else {
      // The range "DATAM" is shortened in the name: report "MFD" gives "ATO_MFD_DATA.TXT". The
      // file holds one line with the report and its two limits.
      ecf->EscreveArquivo(QStringLiteral("ATO_%1_%2.TXT").arg(relatorio, faixa == u"DATAM" ? QStringLiteral("DATA") : faixa),
                          QStringLiteral("%1 %2 %3\r\n").arg(relatorio, txt(a, 2), txt(a, 3)));
    }
  });
  def("rGerarEspelhoMFD", [ecf, txt](ArgsFornecedor& a) {
    ecf->EscreveArquivo(QStringLiteral("Espelho_MFD.txt"),
                        QStringLiteral("ESPELHO %1 %2 %3\r\n").arg(txt(a, 0), txt(a, 1), txt(a, 2)));
  });
  // The serial form leaves the given text in a file, while iMFLer only prints a line.
  def("iMFLerSerial", [ecf](ArgsFornecedor&) { ecf->EscreveArquivo(QStringLiteral("RETORNO.TXT"), ecf->LeituraMemoriaFiscal); });
  def("iMFLer", [ecf](ArgsFornecedor&) { ecf->Imprime({QStringLiteral("LEITURA DA MEMORIA FISCAL")}); });
  def("regAlterarValor_Daruma", nullptr);

  def("rStatusUltimoCmdInt", [](ArgsFornecedor& a) {
    a[0].inteiro = 0;
    a[1].inteiro = 0;
  });
  // An empty answer still puts a zero in the first byte, so the caller reads an empty text and not
  // the buffer's blanks.
  def("eInterpretarErro_ECF_Daruma", [](ArgsFornecedor& a) { a[1].Escreve(QString()); });
  def("eInterpretarAviso_ECF_Daruma", [](ArgsFornecedor& a) { a[1].Escreve(QString()); });
  return lib;
}

}  // namespace dispositivos
