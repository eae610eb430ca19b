// The printing commands of the brand-5 driver: coupon, non-fiscal receipts,
// management reports, linked receipts, cash, readings, drawer, cutter and
// cheques.
#include "base/rotinas.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfDaruma.h"

namespace ecfDarumaCupom {

using num::Decimal;

// Counts a payment in progress for as long as the object lives. The destructor lowers the counter
// on every way out, including an exception from a refused command, so the count cannot stay
// raised. A counter, unlike a flag, also stays right when scopes nest. It holds a reference, so
// the counter must outlive it.
struct EmPagamento {
  explicit EmPagamento(int& n) : n_(n) { ++n_; }
  ~EmPagamento() { --n_; }
  int& n_;
};

// Always throws and never returns, so the checks that call it need no else branch. The text is
// taken as UTF-8 because the messages carry accents.
void Recusa(const char* texto) { throw Exception(QString::fromUtf8(texto)); }

}  // namespace ecfDarumaCupom

// The status is read before AnalisaRetorno, which runs in both cases and has the last word. A
// return of 1 is what the other methods here also take as success.
void TEcfDaruma::ConfereComando() {
  if (!Mfd && UltimoRetorno == 1) InterpretaStatus();
  AnalisaRetorno(true);
}

// Asks the operator first and sends at most one command; Cancel, or any answer other than Yes or
// No, leaves the printer untouched.
void TEcfDaruma::ProgramaHorarioVerao() {
  const int resposta = ui::Ui().MessageBox(
      QStringLiteral("Clique em \"Sim\" para entrar no Horario de Verão. \n"
                     "Clique em \"Não\" para sair do Horario de Verão.\n"
                     "Clique em \"Cancelar\" para sair da operação."),
      QStringLiteral("Atenção"), ui::MB_YESNOCANCEL | ui::MB_ICONINFORMATION);
  // The answer is carried out: entering or leaving the summer time.
  if (resposta == ui::IDYES) {
    ChamaDLL(QStringLiteral("confHabilitarHorarioVerao"), {});
    GravaLog(QStringLiteral("HabilitarHorarioVerao"), {QString()});
    AnalisaRetorno(true);
  } else if (resposta == ui::IDNO) {
    ChamaDLL(QStringLiteral("confDesabilitarHorarioVerao"), {});
    GravaLog(QStringLiteral("DesabilitarHorarioVerao"), {QString()});
    AnalisaRetorno(true);
  }
}

void TEcfDaruma::AbreCupom(const QString& documento, const QString& nome, const QString& endereco) {
  // A document made only of blanks counts as none. The standard opening takes no arguments, so in
  // that case a given name or address is not sent either.
  if (!documento.trimmed().isEmpty())
    ChamaDLL(QStringLiteral("iCFAbrir"),
             {Arg::T(PreencheDireita(documento, 29, QLatin1Char(' '))), Arg::T(nome), Arg::T(endereco)});
  else
    ChamaDLL(QStringLiteral("iCFAbrirPadrao"), {});
  // The customer's document, name and address stay out of the log.
  GravaLog(QStringLiteral("AbreCupom"), {MascaraDocumento(documento), Mascara(nome), Mascara(endereco)});
  AnalisaRetorno(true);
}

void TEcfDaruma::ImprimeCodigoBarrasEAN13(const QString&) {
  ui::Ui().MessageBox(QStringLiteral("Em implementação!!"), QStringLiteral("Atenção"), ui::MB_OK | ui::MB_ICONINFORMATION);
}

// Checks the whole item before the first command, so a refused item leaves the coupon as it was.
// It then turns the item into the eight texts the library takes: tax, quantity, price, adjustment
// type and value, code, unit and description.
void TEcfDaruma::VendeItem(TEcfItem& item) {
  using ecfDarumaCupom::Recusa;
  if (item.Codigo.isEmpty()) Recusa("Código do item deve ser informado");
  if (item.Codigo.size() > 48) Recusa("Tamanho máximo para código do produto excedido.\r\nO limite é 48 caracteres.");
  // The FS2000 takes shorter codes, so both limits are tested: a code of 10 characters passes the
  // first and is refused here on that model only.
  if (ModeloTexto == u"FS2000" && item.Codigo.size() > 6)
    Recusa("Tamanho máximo para código do produto excedido.\r\nO limite é 6 caracteres.");
  if (item.Descricao.isEmpty()) Recusa("Descrição do item deve ser informada");
  if (item.Descricao.size() > 200)
    Recusa("Tamanho máximo para descrição do produto excedido.\r\nO limite é 200 caracteres.");
  if (item.Codigo == item.Descricao) Recusa("Código e Descrição do produto não podem ser iguais.");
  ValidaValoresItem(item);

  QString tributo;
  switch (item.TipoTributacao) {
    case 0: tributo = IndiceAliquotaItem(item); break;
    case 1: tributo = item.ServicoISS ? QStringLiteral("SI") : QStringLiteral("II"); break;
    case 2: tributo = item.ServicoISS ? QStringLiteral("SF") : QStringLiteral("FF"); break;
    default: tributo = item.ServicoISS ? QStringLiteral("SN") : QStringLiteral("NN"); break;
  }
  // The library takes an adjustment on every sale, so an item without one goes out as a discount
  // in money of "0". A value above zero replaces both texts, with "A$" when it is not a discount.
  QString tipo = QStringLiteral("D$"), ajuste = QStringLiteral("0");
  if (item.ValorAjuste > Decimal()) {
    ajuste = ValorComSeparador(item.ValorAjuste);
    tipo = item.Desconto ? QStringLiteral("D$") : QStringLiteral("A$");
  }
  const QString quantidade = ValorComSeparador(item.Quantidade, 3);
  // The price is rounded to two decimals, or to three when PrecoTresDecimais is 1, but the text
  // always carries three. Rounding comes first, so that without that option the third decimal
  // cannot alter the sale.
  const QString preco = ValorComSeparador(item.ValorUnitario.Arredonda(item.PrecoTresDecimais == 1 ? 3 : 2), 3);
  // The default unit is written into the caller's item, which keeps "UN" after the sale.
  if (item.Unidade.isEmpty()) item.Unidade = QStringLiteral("UN");
  GravaLog(QStringLiteral("VendeItem"),
           {tributo, quantidade, preco, tipo, ajuste, item.Codigo, item.Unidade, item.Descricao});
  ChamaDLL(QStringLiteral("iCFVender"), {Arg::T(tributo), Arg::T(quantidade), Arg::T(preco), Arg::T(tipo), Arg::T(ajuste),
                                         Arg::T(item.Codigo), Arg::T(item.Unidade), Arg::T(item.Descricao)});
  AnalisaRetorno(true);
}

// Only the range is checked here; whether the item exists in the open coupon is for the printer to
// answer through its return code.
void TEcfDaruma::CancelaItem(int numero) {
  if (numero < 1 || numero > 100)
    throw Exception(QStringLiteral("Número do item a ser cancelado deve ser informado entre 1 e 100"));
  ChamaDLL(QStringLiteral("iCFCancelarItem"), {Arg::T(QString::number(numero))});
  GravaLog(QStringLiteral("CancelaItemGenerico"), {numero});
  AnalisaRetorno(true);
}

// Starts the closing of the coupon, before any payment, with one surcharge or discount on the
// total. A zero value is accepted and means no adjustment, which is how FechaCupomResumido uses
// it.
void TEcfDaruma::IniciaFechamentoCupom(quint8 tipoAjuste, int tipoValor, Decimal valor) {
  if (valor < Decimal()) throw Exception(QStringLiteral("Valor do acréscimo ou desconto não pode ser negativo."));
  // The two characters form the type text: adjustment 0 with value type 0 gives "A%", 1 with 1
  // gives "D$". Any other number leaves a blank in its place.
  const QChar tipo = tipoAjuste == 0 ? u'A' : tipoAjuste == 1 ? u'D' : u' ';
  const QChar modo = tipoValor == 0 ? u'%' : tipoValor == 1 ? u'$' : u' ';
  const QString texto = modo == u'$' ? ValorComSeparador(valor) : ValorComSeparador(valor, 2, 5);
  const QString tipoTexto = QString(tipo) + modo;
  ChamaDLL(QStringLiteral("iCFTotalizarCupom"), {Arg::T(tipoTexto), Arg::T(texto)});
  GravaLog(QStringLiteral("IniciaFechamentoCupom"), {tipoTexto, texto});
  ConfereComando();
}

// Sends the payments one by one and fills each with the printer's counters. Every payment is
// checked just before it is sent, so an exception at the third leaves the first two already made
// at the printer and already reported through OnPagamento.
void TEcfDaruma::EfetuaPagamentos(TEcfPagamentos& pagamentos) {
  ecfDarumaCupom::EmPagamento guarda(emPagamento_);
  for (int i = 0; i < pagamentos.Quantidade(); ++i) {
    TEcfPagamento& p = pagamentos.Pagamento(i);
    if (p.Valor <= Decimal())
      throw Exception(QStringLiteral("O valor pago da forma de pagamento deve ser maior que ZERO."));
    // Trimming makes a description of blanks empty, so the next check refuses it.
    QString forma = PreencheDireita(p.Descricao, 16, QLatin1Char(' ')).trimmed();
    if (forma.isEmpty()) throw Exception(QStringLiteral("A descrição da forma de pagamento deve ser informada."));
    // The payment list is kept in capitals, while the library is given cash as "Dinheiro", the
    // same spelling Sangria uses.
    if (forma == u"DINHEIRO") forma = QStringLiteral("Dinheiro");
    if (TempoEntrePagamentos > 0) Dorme(TempoEntrePagamentos);
    const QString valor = ValorComSeparador(p.Valor);
    ChamaDLL(QStringLiteral("iCFEfetuarPagamentoFormatado"), {Arg::T(forma), Arg::T(valor)});
    GravaLog(QStringLiteral("EfetuaFormaPagamento"), {forma, valor});
    // Must come before the readings below: they are commands of their own and would replace the
    // return code of this payment.
    ConfereComando();
    // The reductions already made plus one: the current day will be closed by the next reduction,
    // so with 120 made the payment belongs to 121.
    p.CRZ = NumeroReducoes() + 1;
    p.CCF = ContadorCupomFiscal().trimmed().toInt();
    p.COO = NumeroCupom().trimmed().toInt();
    p.Data = DataHoraImpressora().date();
    // Called last, so that the receiver sees the payment with its counters and date filled in. The
    // handler is optional.
    if (OnPagamento) OnPagamento(p);
  }
}

// Ends the coupon with the message lines, each followed by a line break, the last one included.
// Eight lines pass and nine are refused before any command is sent; the text is joined first so
// that the error can show it.
void TEcfDaruma::TerminaFechamentoCupom(const QStringList& mensagem) {
  QString texto;
  for (const QString& l : mensagem) texto += l + QStringLiteral("\r\n");
  if (mensagem.size() > 8)
    throw Exception(QStringLiteral("Limite de 8 linhas para a observação do cupom fiscal foi excedido:\r\n") + texto);
  ChamaDLL(QStringLiteral("iCFEncerrar"), {Arg::T(CodigoCupomAdicional), Arg::T(texto)});
  AnalisaRetorno(true);
  GravaLog(QStringLiteral("TerminaFechamentoCupom"), {texto});
}

// Closes a coupon paid whole with one payment method, by running the three normal steps in their
// order: start of closing, payment, end. An exception in one of them keeps the later ones from
// running.
void TEcfDaruma::FechaCupomResumido(const QString& forma, const QString& mensagem) {
  if (forma.isEmpty()) throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada."));
  const QString f = forma.left(16);
  // A refused closing start or payment stops the coupon here, where the
  // operator sees why, instead of at its end.
  IniciaFechamentoCupom(1, 1, Decimal());
  TEcfPagamentos pagamentos;
  auto p = std::make_unique<TEcfPagamento>();
  // With a zero adjustment the subtotal is the whole amount due, so the single payment covers the
  // coupon.
  p->Valor = SubTotal();
  p->Descricao = f;
  p->TipoTitulo = f;
  p->TipoTEF = 6;
  // The list takes ownership of the payment and p is empty from here on.
  pagamentos.Adiciona(std::move(p));
  EfetuaPagamentos(pagamentos);
  // The end step adds the line breaks back, so the text is split at them here. The limit of eight
  // lines applies to this message too, and an empty message counts as one empty line.
  TerminaFechamentoCupom(mensagem.split(QStringLiteral("\r\n")));
}

void TEcfDaruma::CancelaCupom() {
  ChamaDLL(QStringLiteral("iCFCancelar"), {});
  GravaLog(QStringLiteral("CancelaCupom"), {QString()});
  AnalisaRetorno(true);
}

// Issues a complete non-fiscal receipt in five commands: open, receive, total, pay and close. All
// the arguments are checked before the first, so bad input never leaves a receipt open.
void TEcfDaruma::RecebimentoNaoFiscal(TEcfPagamento& pagamento) {
  if (pagamento.Totalizador.isEmpty()) throw Exception(QStringLiteral("Totalizador deve ser informado."));
  if (pagamento.Descricao.isEmpty())
    throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada."));
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor do recebimento não fiscal deve ser informado."));
  if (pagamento.Valor < Decimal())
    throw Exception(QStringLiteral("Valor do recebimento não fiscal não pode ser negativo."));
  // This receipt cuts the payment name at 15 characters, while the coupon and the linked receipt
  // use 16.
  const QString descricao = pagamento.Descricao.left(15);
  const QString valor = ValorComSeparador(pagamento.Valor);
  // Taken only after the checks and held to the end, so the counter covers all five commands and
  // is lowered if one of them throws.
  ecfDarumaCupom::EmPagamento guarda(emPagamento_);
  GravaLog(QStringLiteral("RecebimentoNaoFiscal"), {pagamento.Totalizador, valor, descricao});
  // Each step is checked: a receipt never goes on past a refused step.
  ChamaDLL(QStringLiteral("iCNFAbrirPadrao"), {});
  AnalisaRetorno(true);
  ChamaDLL(QStringLiteral("iCNFReceberSemDesc"), {Arg::T(pagamento.Totalizador), Arg::T(valor)});
  AnalisaRetorno(true);
  ChamaDLL(QStringLiteral("iCNFTotalizarComprovantePadrao"), {});
  AnalisaRetorno(true);
  ChamaDLL(QStringLiteral("iCNFEfetuarPagamentoFormatado"), {Arg::T(descricao), Arg::T(valor)});
  AnalisaRetorno(true);
  ChamaDLL(QStringLiteral("iCNFEncerrarPadrao"), {});
  AnalisaRetorno(true);
}

// Shared by management reports and linked receipts, which differ only in the library function and
// the log name. The result is that of the last piece sent. An empty list would send nothing and
// return the outcome of some earlier command, so both callers refuse it beforehand.
bool TEcfDaruma::EnviaLinhas(QStringList& linhas, const QString& funcao, const QString& nomeLog) {
  QString pendente;
  for (int i = 0; i < linhas.size(); ++i) {
    // Changes the caller's list: an empty line becomes a single blank there.
    if (linhas[i].isEmpty()) linhas[i] = QStringLiteral(" ");
    // The lines are joined without line breaks, so each is filled with blanks to the report's
    // width to make the next one start on a new printed line.
    pendente += PreencheDireita(linhas[i], ColunasRelatorio, QLatin1Char(' '));
    if (i % 3 == 0 || i == linhas.size() - 1) {
      ChamaDLL(funcao, {Arg::T(pendente)});
      AnalisaRetorno(true);
      GravaLog(nomeLog, {pendente});
      pendente.clear();
    }
  }
  return UltimoRetorno == 1;
}

// The index goes to the library as an integer; a text that is not a number converts to 0.
bool TEcfDaruma::AbreRelatorioGerencial(const QString& indice) {
  ChamaDLL(QStringLiteral("iRGAbrirIndice"), {Arg::I(indice.trimmed().toInt())});
  GravaLog(QStringLiteral("iRGAbrirIndice"), {indice});
  AnalisaRetorno(true);
  return UltimoRetorno == 1;
}

bool TEcfDaruma::RelatorioGerencial(QStringList& linhas) {
  if (linhas.isEmpty()) throw Exception(QStringLiteral("Relatório vazio"));
  return EnviaLinhas(linhas, QStringLiteral("iRGImprimirTexto"), QStringLiteral("RelatorioGerencial"));
}

bool TEcfDaruma::FechaRelatorioGerencial() {
  ChamaDLL(QStringLiteral("iRGFechar"), {});
  GravaLog(QStringLiteral("FechaRelatorioGerencial"), {QString()});
  // This code is tested before AnalisaRetorno so that the operator gets the specific message that
  // no report was open.
  if (UltimoRetorno == -12) {
    const QString texto = QStringLiteral("Relatório Gerencial não aberto.");
    GravaLog(QStringLiteral("FechaRelatorioGerencial"), {texto});
    throw Exception(texto);
  }
  // A report that did not close is a failure the caller hears of.
  AnalisaRetorno(true);
  // Any return but 1 that AnalisaRetorno let pass still throws here, so this method either returns
  // true or throws, never false.
  if (UltimoRetorno != 1)
    throw Exception(QStringLiteral("O ECF não fechou o Relatório Gerencial (retorno %1).").arg(UltimoRetorno));
  return true;
}

// Opens the receipt linked to the coupon whose number is in coo. The method name, cut to 16
// characters, and the value are sent with it, and all of them are checked before the printer is
// called.
bool TEcfDaruma::AbreComprovanteVinculado(TEcfPagamento& pagamento, const QString& coo) {
  if (pagamento.Descricao.isEmpty())
    throw Exception(QStringLiteral("Descrição da forma de pagamento deve ser informada"));
  if (pagamento.Valor.Zero()) throw Exception(QStringLiteral("Valor para a forma de pagamento deve ser informada"));
  if (pagamento.Valor < Decimal())
    throw Exception(QStringLiteral("Valor para a forma de pagamento não pode ser negativo"));
  if (coo.isEmpty()) throw Exception(QStringLiteral("Número do cupom deve ser informado"));
  const QString descricao = pagamento.Descricao.left(16), valor = ValorComSeparador(pagamento.Valor);
  ChamaDLL(QStringLiteral("iCCDAbrirSimplificado"),
           {Arg::T(descricao), Arg::T(QStringLiteral("1")), Arg::T(coo), Arg::T(valor)});
  GravaLog(QStringLiteral("AbreComprovanteNaoFiscalVinculado"), {descricao, valor, coo});
  AnalisaRetorno(true);
  return UltimoRetorno == 1;
}

bool TEcfDaruma::UsaComprovanteVinculado(QStringList& linhas) {
  if (linhas.isEmpty()) throw Exception(QStringLiteral("Comprovante vazio"));
  return EnviaLinhas(linhas, QStringLiteral("iCCDImprimirTexto"), QStringLiteral("UsaComprovanteNaoFiscalVinculado"));
}

bool TEcfDaruma::FechaComprovanteVinculado() {
  ChamaDLL(QStringLiteral("iCCDFechar"), {});
  GravaLog(QStringLiteral("FechaComprovanteNaoFiscalVinculado"), {QString()});
  AnalisaRetorno(true);
  return UltimoRetorno == 1;
}

// The cash withdrawal always names "Dinheiro" as its payment method, while Suprimento takes the
// method from its caller. Zero and negative values are refused in both.
void TEcfDaruma::Sangria(Decimal valor) {
  if (valor <= Decimal()) throw Exception(QStringLiteral("Valor da sangria deve ser maior que ZERO."));
  const QString texto = ValorComSeparador(valor);
  ChamaDLL(QStringLiteral("iSangria"), {Arg::T(texto), Arg::T(QStringLiteral("Dinheiro"))});
  AnalisaRetorno(true);
  GravaLog(QStringLiteral("Sangria"), {texto});
}

void TEcfDaruma::Suprimento(const QString& forma, Decimal valor) {
  if (valor <= Decimal()) throw Exception(QStringLiteral("Valor do suprimento deve ser maior que ZERO."));
  const QString texto = ValorComSeparador(valor);
  ChamaDLL(QStringLiteral("iSuprimento"), {Arg::T(texto), Arg::T(forma)});
  GravaLog(QStringLiteral("Suprimento"), {texto, forma});
  AnalisaRetorno(true);
}

bool TEcfDaruma::LeituraX() {
  ChamaDLL(QStringLiteral("iLeituraX"), {});
  if (!Mfd && UltimoRetorno < 1) {
    // NumeroReducoes is called for its exchange with the printer and its result is dropped. As a
    // reading it can replace UltimoRetorno, so the code of the failed report is kept and put back;
    // otherwise the check and the result below would judge the wrong command.
    const int codigo = UltimoRetorno;
    NumeroReducoes();
    UltimoRetorno = codigo;
  }
  GravaLog(QStringLiteral("LeituraX"), {QString()});
  AnalisaRetorno(true);
  return UltimoRetorno == 1;
}

// Closes the fiscal day, and only after the two clocks have been compared. The command carries the
// computer's date and time, so a refusal here happens before anything is sent to close the day.
void TEcfDaruma::ReducaoZ() {
  // Taken once, so that the comparison, the date and the hour all come from the same instant, even
  // around midnight.
  const QDateTime agora = Agora();
  // The printer keeps its own clock: a computer clock far from it would
  // stamp the reduction with the wrong day or hour.
  const QDateTime impressora = DataHoraImpressora();
  // The difference counts in both directions. With the default of 5 minutes the limit is 300
  // seconds: 300 passes and 301 is refused. A printer clock that cannot be read also refuses the
  // reduction, and the message shows it as "?".
  if (!impressora.isValid() || qAbs(impressora.secsTo(agora)) > qint64(ToleranciaRelogioMinutos) * 60)
    throw Exception(QStringLiteral("O relógio do computador (%1) difere do relógio do ECF (%2).\r\n"
                                   "Acerte o relógio antes da Redução Z.")
                        .arg(agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                             impressora.isValid() ? impressora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                                  : QStringLiteral("?")));
  const QString data = agora.toString(QStringLiteral("ddMMyy")), hora = agora.toString(QStringLiteral("HHmmss"));
  ChamaDLL(QStringLiteral("iReducaoZ"), {Arg::T(data), Arg::T(hora)});
  GravaLog(QStringLiteral("ReducaoZ"), {data, hora});
  AnalisaRetorno(true);
}

void TEcfDaruma::AcionaGaveta() {
  ChamaDLL(QStringLiteral("eAbrirGaveta"), {});
  GravaLog(QStringLiteral("AcionaGaveta"), {QString()});
  AnalisaRetorno(true);
}

void TEcfDaruma::AcionaGuilhotina() {
  // A printer without MFD gets no command and no error, so callers may ask for the cut on any
  // model.
  if (!Mfd) return;
  ChamaDLL(QStringLiteral("iAcionarGuilhotina"), {Arg::T(QStringLiteral("1"))});
  AnalisaRetorno(true);
}

// Checks every required field, then sends bank, city, date, payee and value as text. The function
// name holds underscores and is used as written.
void TEcfDaruma::ImprimeCheque(const QString& banco, const QString& favorecido, const QString& cidade,
                               const QString& mensagem, QDate data, Decimal valor) {
  if (banco.isEmpty()) throw Exception(QStringLiteral("Informe o Banco"));
  if (cidade.isEmpty()) throw Exception(QStringLiteral("Informe a Cidade"));
  if (valor.Zero()) throw Exception(QStringLiteral("Informe o Valor"));
  if (valor < Decimal()) throw Exception(QStringLiteral("O valor do cheque não pode ser negativo"));
  if (!data.isValid()) throw Exception(QStringLiteral("Informe a Data"));
  bool ok = false;
  // The bank must be a whole number, blanks around it allowed; it is then filled with zeros to
  // three digits, so "1" becomes "001". A text of blanks passes the empty test above and is
  // refused here.
  const int numeroBanco = banco.trimmed().toInt(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(banco));
  const QString b = IntToStrZero(numeroBanco, 3), v = ValorComSeparador(valor), d = DataTexto(data);
  ChamaDLL(QStringLiteral("iChequeImprimir_FS2100_Daruma"),
           {Arg::T(b), Arg::T(cidade), Arg::T(d), Arg::T(favorecido), Arg::T(v), Arg::T(QStringLiteral("H"))});
  GravaLog(QStringLiteral("ImprimerCheque"),
           {b, v, PreencheDireita(favorecido, 45, QLatin1Char(' ')), PreencheDireita(cidade, 27, QLatin1Char(' ')), d,
            PreencheDireita(mensagem, 120, QLatin1Char(' '))});
  AnalisaRetorno(true);
}
