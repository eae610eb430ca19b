/*
 * Runs the header window's commands that change a note's items: pricing again, spreading the
 * header's discount, multiplying quantities or whole orders, computing weights and adding an
 * optical prescription. Some commands work through the item tabs, of which a window may lack one
 * or more, and others write TGFITE directly. The direct ones first store a pending header edit or
 * check the items being edited, then write, and refresh the tabs last so that these show the
 * stored rows. The prescription comes from a shared registry, and its services can be linked to
 * the lenses once both are items of the note.
 */
#include "commercial/noteheader/resumoItens.h"

#include <QLabel>
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmPedidoOtica.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmEstComercial.h"

namespace {
namespace resumoItens {

using num::Decimal;

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");
// Used for a note without items and for a multiplication that found no item to change.
const QString kSemItensMultiplicar = QStringLiteral("Não encontramos itens para Multiplicar. Cancelando a operação.");

// The items' quantities times the factor over their base quantity: the base
// (QTDFORMULA) is kept on its first multiplication, so a second factor
// applies to the base and not to the result of the first. The quantity
// keeps 9 places for an item in another unit than its product's, else the
// product's; the total and the discount follow with 2. sequencia 0: every
// item. Answers how many items changed.
int MultiplicaItens(TDmTSI& dm, qint64 nuNota, qint64 sequencia, int fator) {
  // No transaction is opened here: each item is written by its own UPDATE, so a caller that needs
  // all or nothing must hold one, as MultiplicaQuantidades does.
  auto p = conv::Nota(nuNota);
  // "Every item" means the positive sequences. A given sequencia replaces this filter instead of
  // adding to it.
  QString filtro = QStringLiteral(" AND I.SEQUENCIA > 0");
  if (sequencia != 0) {
    filtro = QStringLiteral(" AND I.SEQUENCIA = :SEQUENCIA");
    p.append({QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}});
  }
  const QList<QVariantMap> itens = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT I.SEQUENCIA, I.QTDNEG, I.QTDFORMULA, I.VLRUNIT, I.PERCDESC, I.CODVOL,"
                     " P.CODVOL AS CODVOLPRO, P.DECQTD FROM TGFITE I LEFT JOIN TGFPRO P ON P.CODPROD = I.CODPROD"
                     " WHERE I.NUNOTA = :NUNOTA") +
          filtro + QStringLiteral(" ORDER BY I.SEQUENCIA"),
      p);
  const Decimal vezes = Decimal::Inteiro(fator);
  for (const QVariantMap& item : itens) {
    const QVariant formula = item.value(QStringLiteral("QTDFORMULA"));
    // Take QTDNEG 3 and a null QTDFORMULA. Factor 4 stores base 3 and quantity 12; a later factor
    // 5 starts from the stored 3 and gives 15, not 60. Just a null QTDFORMULA falls back to
    // QTDNEG.
    const Decimal base = num::Dec(formula.isNull() ? conv::Numero(item, "QTDNEG") : formula.toDouble());
    const bool outraUnidade = conv::Texto(item, "CODVOL").trimmed() != conv::Texto(item, "CODVOLPRO").trimmed();
    const int casas = outraUnidade ? 9 : static_cast<int>(conv::Inteiro(item, "DECQTD"));
    // Each figure is computed from the rounded one before it, so the stored columns agree with
    // each other. Quantity 12 at 2.50 gives a total of 30.00, and 10 percent of that gives a
    // discount of 3.00. Rounding just at the end could leave a total that does not match the
    // stored quantity.
    const Decimal qtd = (base * vezes).Arredonda(casas);
    const Decimal total = (qtd * num::Dec(conv::Numero(item, "VLRUNIT"))).Arredonda(2);
    const Decimal desconto = total.Percentual(num::Dec(conv::Numero(item, "PERCDESC"))).Arredonda(2);
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDFORMULA = :BASE, QTDNEG = :QTDNEG, VLRTOT = :VLRTOT,"
                                  " VLRDESC = :VLRDESC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("BASE"), db::BoundValue{base.Valor()}},
                    {QStringLiteral("QTDNEG"), db::BoundValue{qtd.Valor()}},
                    {QStringLiteral("VLRTOT"), db::BoundValue{total.Valor()}},
                    {QStringLiteral("VLRDESC"), db::BoundValue{desconto.Valor()}},
                    {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                    {QStringLiteral("SEQUENCIA"), db::BoundValue{conv::Inteiro(item, "SEQUENCIA")}}});
  }
  // This counts the rows read, each of which was updated above. Zero tells MultiplicaQuantidades
  // that there was nothing to multiply.
  return static_cast<int>(itens.size());
}

// A result the header may use: the eyes it names carry a lens product and
// its value (the base), the other eye none.
bool ResultadoCompleto(const TResultadoReceituario& r) {
  // An eye with a product but no base, or a base but no product, is neither complete nor absent
  // and fails in every case. With Olhos "D", for instance, a left product left over from before
  // refuses the whole result. A text other than "A", "D" or "E" is refused too.
  const bool od = r.ProdutoOD != 0 && r.BaseOD.has_value(), oe = r.ProdutoOE != 0 && r.BaseOE.has_value();
  const bool semOD = r.ProdutoOD == 0 && !r.BaseOD.has_value(), semOE = r.ProdutoOE == 0 && !r.BaseOE.has_value();
  if (r.Olhos == QLatin1String("A")) return od && oe;
  if (r.Olhos == QLatin1String("D")) return od && semOE;
  if (r.Olhos == QLatin1String("E")) return oe && semOD;
  return false;
}

}  // namespace resumoItens
}  // namespace

// Tabs the window does not have are skipped. Commands that write TGFITE by SQL need this
// afterwards, because the tabs do not take part in those writes.
void TResumoItens::Atualiza() {
  for (TfrmNotaItens* i : {j_.ItensProdutos, j_.ItensServicos, j_.ItensMateriasPrimas})
    if (i) i->AtualizaItens();
}

void TResumoItens::Reprecifica() {
  // The raw materials first, then the products and the services; with items,
  // the accessory ICMS and the totals follow and the header is stored.
  const bool antes = j_.Reprecificando;
  // The earlier value is put back, not false, so a call made while a repricing is already marked
  // leaves the mark standing for the outer one. The scope guard does this on the early returns and
  // on exceptions as well.
  j_.Reprecificando = true;
  const auto volta = qScopeGuard([this, antes] { j_.Reprecificando = antes; });
  for (TfrmNotaItens* i : {j_.ItensMateriasPrimas, j_.ItensProdutos, j_.ItensServicos})
    if (i) i->ReprecificaItens();
  if (j_.NotaSemItens()) return;
  j_.CalculaICMSSeguroEmbalagem();
  db::DataSet& cab = *j_.queTGFCAB;
  // A header that is not being edited has nothing to store; the repriced items stay as they are.
  if (!resumo::Editando(cab)) return;
  try {
    // Just a database error leads to the second pricing below. Another kind of exception passes
    // straight through, with the flag still restored.
    cab.Post();
  } catch (const db::EDatabaseError&) {
    // The header could not be stored: its edit goes, and the items are
    // priced again for the header as it stands.
    if (resumo::Editando(cab)) cab.Cancel();
    // This must follow the Cancel: before it the header still holds the refused values, and the
    // items would be priced for them again. The rethrow then lets the caller know that the header
    // was not stored.
    for (TfrmNotaItens* i : {j_.ItensMateriasPrimas, j_.ItensProdutos, j_.ItensServicos})
      if (i) i->ReprecificaItens();
    throw;
  }
}

// The value of modo picks how the tabs apply the percentage: 0 is the plain spread, 1 the limited
// one, and any other value the one over all items. Modes other than 0 also need the DescPro
// parameter.
void TResumoItens::DistribuiPercentual(int modo) {
  db::DataSet& cab = *j_.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (modo != 0 && !j_.Param().DescPro) return;
  // "% Desconto" 0: nothing to spread (the plain spread asks after the
  // guard, the others before it).
  if (modo != 0 && resumo::Num(cab, "PercDesc") == 0) return;
  j_.VerificaAlteracaoPermitida();
  // The percentage is read again after the Post, so the decision rests on the stored header. For
  // modo 0 this is the first test of the percentage.
  if (resumo::Editando(cab)) cab.Post();
  if (resumo::Num(cab, "PercDesc") == 0) return;
  for (TfrmNotaItens* itens : {j_.ItensProdutos, j_.ItensServicos, j_.ItensMateriasPrimas}) {
    if (!itens) continue;
    if (modo == 0)
      itens->AplicaDescontoCabecalho();
    else if (modo == 1)
      itens->AplicaDescontoCabecalhoLimitado();
    else
      itens->AplicaDescontoCabecalhoTodos();
  }
  // The header's discount now lives on the items.
  j_.ReabreCabecalho();
  // Both discount fields go to zero because the items carry the discount from here on. It also
  // keeps a repeated command from spreading the same percentage twice, since PercDesc 0 ends the
  // method early.
  cab.Edit();
  {
    // The two SemEventos objects cover just the writing of the zeros and end with this block,
    // before the Post and the recalculation of the totals.
    resumo::SemEventos semPerc(resumo::Campo(cab, "PercDesc"), true, true);
    resumo::SemEventos semValor(resumo::Campo(cab, "VLRDESCTOT"), true, true);
    // Written by the command even where the user may not type them.
    for (const char* c : {"PercDesc", "VLRDESCTOT"})
      if (db::Field* f = resumo::Campo(cab, c)) AtribuiForcado(*f, 0.0);
  }
  cab.Post();
  j_.RecalculaTotais(true, true);
}

// Spreads an amount, where DistribuiPercentual spreads a percentage. The work is done on the
// stored note by TDMJuroDesconto, so the header edit is posted first; the tabs are refreshed
// afterwards. A window without a products tab does nothing beyond the permission check.
void TResumoItens::DistribuiValor() {
  TDmTSI* dm = j_.Dm();
  db::DataSet& cab = *j_.queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  j_.VerificaAlteracaoPermitida();
  if (!j_.ItensProdutos) return;
  if (resumo::Editando(cab)) cab.Post();
  const qint64 nuNota = j_.NuNota();
  // The amount: the header discount, and with a TOP that settles
  // indemnities the part of the indemnity not spread yet.
  num::Decimal valor = num::Dec(resumo::Num(cab, "VLRDESCTOT"));
  // With VLRDESCTOT 100, VLRINDENIZ 50 and VLRINDENIZDIST 20, a TOP whose ATUALINDENIZ is -1
  // spreads 100 + 50 - 20 = 130. With another value the amount stays at 100.
  if (j_.CampoTOP(QStringLiteral("ATUALINDENIZ")).toInt() == -1)
    valor =
        valor.Arredonda(2) + num::Dec(resumo::Num(cab, "VLRINDENIZ")) - num::Dec(resumo::Num(cab, "VLRINDENIZDIST"));
  {
    TDMJuroDesconto jd(*dm);
    // ModoPrecoMP is decided first: the kit has to be prepared before its discount is spread, and
    // VordaLine is then just passed on as a flag. Without ModoPrecoMP, VordaLine chooses between
    // DistribuiDesconto and DistribuiJuro, which receive the same amount.
    if (j_.Param().ModoPrecoMP) {
      jd.PreparaKit(nuNota);
      jd.DistribuiDesconto(nuNota, j_.Param().VordaLine, valor.Valor());
    } else if (j_.Param().VordaLine) {
      jd.DistribuiDesconto(nuNota, true, valor.Valor());
    } else {
      jd.DistribuiJuro(nuNota, valor.Valor());
    }
  }
  // The taxes depend on the item values just written, so they come after the spread and before the
  // tabs and the header are read again. Without an engine this step is skipped.
  if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->RecalculaImpostosNota(nuNota);
  Atualiza();
  j_.ReabreCabecalho();
  j_.RecalculaTotais(true, true);
}

// The project's sites decide the route. Without sites the user gives a number, used either for the
// quantities of this order or for copies of it; with sites the number of copies follows from the
// list and nothing is asked.
void TResumoItens::Multiplica() {
  TDmTSI* dm = j_.Dm();
  db::DataSet& cab = *j_.queTGFCAB;
  if (!dm) return;
  j_.VerificaAlteracaoPermitida();
  // The pending header edit is stored first, because the project read below and the copies should
  // reflect what the user typed.
  if (resumo::Editando(cab)) cab.Post();
  const qint64 nuNota = j_.NuNota();
  QList<qint64> sites;
  for (const QVariantMap& l : conv::Linhas(
           dm->dba,
           QStringLiteral("SELECT CODSITE FROM TGFPSI WHERE CODPROJ = :CODPROJ AND CODSITE <> 0 ORDER BY CODSITE"),
           {{QStringLiteral("CODPROJ"), db::BoundValue{resumo::Int(cab, "CODPROJ")}}}))
    sites << conv::Inteiro(l, "CODSITE");
  if (sites.isEmpty()) {
    int fator = 0;
    {
      TfrmMultiplicador dlg(*dm, &j_);
      dlg.setWindowTitle(QStringLiteral("Quantidade de ") + j_.contexto_.DescrSite);
      dlg.lblMultiplicador->setText(QStringLiteral("Quantidade:"));
      if (TfrmMultiplicador::ExecutaModal(dlg) != ui::mrOk) throw Exception(resumoItens::kCancelado);
      fator = dlg.Repeticoes();
    }
    // The number counts this order too, so 1 asks for no change.
    if (fator <= 1) return;
    // With SalvaMultip the order itself grows and no copy is made. The items being edited are
    // checked first, since the multiplication reads and writes the stored rows.
    if (j_.Param().SalvaMultip) {
      j_.VerificaItensEmEdicao();
      MultiplicaQuantidades(nuNota, fator);
      return;
    }
    // The copies, in the billing module's own transaction.
    DmFaturamento(*dm).MultiplicaPedido(nuNota, fator, 0);
    // The factor includes the original: 3 means two new orders, and the message says 2.
    ui::ShowMessage(QString::number(fator - 1) + QStringLiteral(" pedido(s) incluído(s)."));
    return;
  }
  // One copy per further site; this order takes the first.
  for (int i = 1; i < sites.size(); ++i) DmFaturamento(*dm).MultiplicaPedido(nuNota, 2, static_cast<int>(sites[i]));
  // With sites 4, 7 and 9, the loop above makes one copy for 7 and one for 9, each asked with
  // factor 2, meaning this order plus one. This order then takes 4 and the message counts 2. With
  // a single site no copy is made and just the header changes.
  cab.Edit();
  cab.FieldByName(QStringLiteral("CODSITE")).SetAsInteger(sites.first());
  cab.Post();
  ui::ShowMessage(QString::number(sites.size() - 1) + QStringLiteral(" pedido(s) incluído(s) e este pedido alterado."));
}

void TResumoItens::MultiplicaQuantidades(qint64 nuNota, int fator) {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  if (j_.NotaSemItens()) throw Exception(resumoItens::kSemItensMultiplicar);
  db::DataSet& cab = *j_.queTGFCAB;
  db::Field* perc = resumo::Campo(cab, "PercDesc");
  // Kept before the work starts, because the header is reopened further down and the percentage is
  // then typed in again from this text.
  const QString percTexto = perc ? perc->AsString() : QString();
  const bool temPercentual = perc && perc->AsFloat() != 0;
  // One unit of work: a refusal of any item leaves every quantity as it was.
  db::Transaction t(dm->dba);
  // With ValEstMult the items go one by one, each checked against the stock before it is
  // multiplied. Otherwise one call handles them all and its count shows whether there were any.
  if (j_.ParamCarga.ValEstMult) {
    MultiplicaComValidacaoEstoque(nuNota, fator);
  } else if (resumoItens::MultiplicaItens(*dm, nuNota, 0, fator) == 0) {
    throw Exception(resumoItens::kSemItensMultiplicar);
  }
  // The links of the note's items to their origins serve the new
  // quantities.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = (SELECT I.QTDNEG FROM TGFITE I WHERE I.NUNOTA ="
                                 " TGFVAR.NUNOTA AND I.SEQUENCIA = TGFVAR.SEQUENCIA) WHERE NUNOTA = :NUNOTA AND"
                                 " NUNOTAORIG <> :NUNOTA"),
                  conv::Nota(nuNota));
  // Still inside the transaction, after the new quantities and links, so that the taxes are
  // computed from them and are undone with them if a later step fails.
  if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->RecalculaImpostosNota(nuNota);
  j_.ReabreCabecalho();
  if (temPercentual) {
    // The header's percentage applied again over the new values.
    cab.Edit();
    // The header now holds the reread values, so the percentage is set after the reopening; set
    // earlier, the reopening would discard it.
    cab.FieldByName(QStringLiteral("PercDesc")).SetText(percTexto);
    cab.Post();
  }
  // The commit waits for the header's Post, so a refusal there undoes the quantities too. The tabs
  // are refreshed after it and show what was finally stored.
  t.Commit();
  Atualiza();
}

// Relies on the transaction opened by MultiplicaQuantidades: items are written as the loop goes,
// so a refusal at the third item must also undo the first two.
void TResumoItens::MultiplicaComValidacaoEstoque(qint64 nuNota, int fator) {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  const QList<QVariantMap> itens = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE, STATUSLOTE, QTDNEG, ATUALESTOQUE, RESERVA,"
                     " USOPROD, SEQUENCIA, NUNOTA, TERCEIROS, ATUALESTTERC FROM TGFITE WHERE NUNOTA = :NUNOTA AND"
                     " SEQUENCIA > 0 ORDER BY SEQUENCIA"),
      conv::Nota(nuNota));
  for (const QVariantMap& item : itens) {
    // A blank value or "N" means the item leaves third-party stock alone. Another value stops the
    // whole multiplication, not just this item.
    const QString terc = conv::Texto(item, "ATUALESTTERC").trimmed();
    if (!terc.isEmpty() && terc != QLatin1String("N"))
      throw Exception(QStringLiteral("Não preparado para multiplicar estoque de terceiros."));
    const bool servico = conv::Texto(item, "USOPROD").trimmed() == QLatin1String("S");
    // An item touches the stock when it reserves it or when ATUALESTOQUE is exactly -1; with
    // RESERVA "N" and ATUALESTOQUE 1 it is not checked. Services also need the AtualEstServ
    // parameter to be checked.
    const bool mexeEstoque =
        conv::Texto(item, "RESERVA").trimmed() == QLatin1String("S") || conv::Inteiro(item, "ATUALESTOQUE") == -1;
    if ((!servico || j_.Param().AtualEstServ) && mexeEstoque) {
      const num::Decimal nova = num::Dec(conv::Numero(item, "QTDNEG")) * num::Decimal::Inteiro(fator);
      DmEst().ValidaEstoque(
          nuNota, static_cast<int>(conv::Inteiro(item, "SEQUENCIA")), static_cast<int>(conv::Inteiro(item, "CODEMP")),
          static_cast<int>(conv::Inteiro(item, "CODPROD")), static_cast<int>(conv::Inteiro(item, "CODLOCALORIG")),
          conv::Texto(item, "CONTROLE"), conv::Texto(item, "STATUSLOTE"), nova.Valor(), false, false);
    }
    // Outside the stock condition on purpose of the result: items that need no check are
    // multiplied as well.
    resumoItens::MultiplicaItens(*dm, nuNota, conv::Inteiro(item, "SEQUENCIA"), fator);
  }
}

// Item weights of a note priced per sack: each item's PESO follows its
// dollar value in sacks (QTDNEG x VLRUNITDOLAR over the header's
// VLRSACADOLAR) times the weight of one sack. A note without a sack price
// keeps the weights its items have: recomputing them there would write
// PESO 0 over every typed weight.
void TResumoItens::AtualizaPeso() {
  TDmTSI* dm = j_.Dm();
  if (!dm || !j_.queTGFCAB->Active() || !j_.queTGFCAB->FindField(QStringLiteral("VLRSACADOLAR"))) return;
  const qint64 nuNota = j_.NuNota();
  const num::Decimal saca = num::Decimal::De(j_.queTGFCAB->FieldByName(QStringLiteral("VLRSACADOLAR")).AsFloat());
  // A zero sack price is also the divisor further down, so leaving here keeps the division from
  // failing.
  if (nuNota <= 0 || saca.Zero()) return;
  // The loop reads and writes the stored rows, so this check has to come before them.
  j_.VerificaItensEmEdicao();
  num::Decimal pesoSaca = num::Decimal::De(j_.LeParamDecimal(QStringLiteral("DV_PESOSACA")));
  // A parameter that is zero, negative or not filled in counts as 60 per sack.
  if (pesoSaca <= num::Decimal()) pesoSaca = num::Decimal::Inteiro(60);
  const db::BoundValue nota{nuNota};
  {
    db::Transaction tr(dm->dba);
    db::Query itens(nullptr, &dm->dba);
    itens.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, QTDNEG, VLRUNITDOLAR FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                            QStringLiteral("AND SEQUENCIA > 0 ORDER BY SEQUENCIA")};
    itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    itens.Open();
    for (; !itens.Eof(); itens.Next()) {
      // Rounding to 2 places happens at each step and shows in the result. A value of 100.00 at 30
      // per sack gives 3.33 sacks, and at 60 each a PESO of 199.80, not 200. An item without a
      // dollar value gets PESO 0.
      const num::Decimal valor = (num::Decimal::De(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat()) *
                                  num::Decimal::De(itens.FieldByName(QStringLiteral("VLRUNITDOLAR")).AsFloat()))
                                     .Arredonda(2);
      const num::Decimal sacas = valor.Zero() ? num::Decimal() : (valor / saca).Arredonda(2);
      const num::Decimal peso = sacas.Zero() ? num::Decimal() : (sacas * pesoSaca).Arredonda(2);
      dm->dba.ExecSQL(
          QStringLiteral("UPDATE TGFITE SET PESO = :PESO WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
          {{QStringLiteral("PESO"), db::BoundValue{peso.Valor()}},
           {QStringLiteral("NUNOTA"), nota},
           {QStringLiteral("SEQUENCIA"), db::BoundValue{itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()}}});
    }
    // The reading query is closed before the commit, and the tabs are refreshed after it, so they
    // read the committed weights.
    itens.Close();
    tr.Commit();
  }
  for (TfrmNotaItens* i : {j_.ItensProdutos, j_.ItensServicos, j_.ItensMateriasPrimas})
    if (i) i->AtualizaItens();
}

// Turns the prescription result into items: the lenses, then their services, then the links
// between them, and last the customer's own frame. An incomplete result adds nothing at all.
void TResumoItens::AdicionaReceita() {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  if (!j_.ItensProdutos || !resumoItens::ResultadoCompleto(r)) return;
  auto lente = [&](bool direito) {
    const bool indiferente = direito ? r.ControleIndiferenteOD : r.ControleIndiferenteOE;
    // The type sent with the lens is "I" when its control is indifferent for that eye; otherwise
    // it is the eye itself, "D" or "E".
    const QChar tipo = indiferente ? QLatin1Char('I') : (direito ? QLatin1Char('D') : QLatin1Char('E'));
    j_.ItensProdutos->AdicionaItemReceita(direito ? r.ProdutoOD : r.ProdutoOE, tipo,
                                          direito ? r.BlocoFornecidoOD : r.BlocoFornecidoOE,
                                          direito ? r.ControleOD : r.ControleOE, 1);
  };
  // Each test excludes the opposite eye, so "A" passes both and adds two lenses, while "D" adds
  // just the right one.
  if (r.Olhos != QLatin1String("E")) lente(true);
  if (r.Olhos != QLatin1String("D")) lente(false);
  AdicionaServicosReceita(r.Olhos);
  // This looks the items up in TGFITE by product and control, so the lenses and services must
  // already be added.
  LigaServicosReceita();
  // Needs both the mark in the prescription and a product configured for customers' frames; code 0
  // means none is configured.
  if (r.ArmacaoPropria && j_.Param().CodProdArmCli != 0)
    j_.ItensProdutos->AdicionaArmacaoCliente(j_.Param().CodProdArmCli);
}

void TResumoItens::AdicionaServicosReceita(const QString& olhos) {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  // The products tab refuses a service product: the services go to the
  // services tab when the note has one.
  TfrmNotaItens* aba = j_.ItensServicos ? j_.ItensServicos : j_.ItensProdutos;
  if (!aba) return;
  // The two eyes are handled apart, so a service listed for both is added once for each.
  // LigaServicosReceita counts on this to give each lens its own service row.
  if (olhos != QLatin1String("E"))
    for (qint64 s : r.ServicosOD) aba->AdicionaServicoReceita(s, 1);
  if (olhos != QLatin1String("D"))
    for (qint64 s : r.ServicosOE) aba->AdicionaServicoReceita(s, 1);
}

// Links each service row to the lens of its eye. A service used by both eyes has two rows: the
// first gets its link at once, and the next search passes over rows that already have one, so the
// second lens receives the other row.
void TResumoItens::LigaServicosReceita() {
  const TResultadoReceituario& r = RegistroReceitaOtica::Instancia().Resultado;
  db::DataSet& cab = *j_.queTGFCAB;
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const QString status = cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString();
  auto liga = [&](qint64 seqLente, const QList<qint64>& servicos) {
    for (qint64 s : servicos) {
      const qint64 seqServico = SequenciaItemReceita(nuNota, s, QStringLiteral(" "), 0);
      if (seqServico > 0) GravaLigacaoReceita(nuNota, seqServico, status, seqLente);
    }
  };
  const qint64 seqOD = SequenciaItemReceita(nuNota, r.ProdutoOD, r.ControleOD, 0);
  if (seqOD > 0) liga(seqOD, r.ServicosOD);
  // The right lens must be excluded by hand, because the link names it as the origin and the
  // search does not pass over origins. With the same lens in items 1 and 2, the right eye takes 1
  // and the left one 2. If the right lens was not found, the 0 excludes nothing.
  const qint64 seqOE = SequenciaItemReceita(nuNota, r.ProdutoOE, r.ControleOE, seqOD);
  if (seqOE > 0 && seqOE != seqOD) liga(seqOE, r.ServicosOE);
}

// Answers the lowest matching sequence that has no link yet. When nothing matches, MIN gives null,
// which converts to 0, and the callers read that as not found. An excluir of 0 turns the exclusion
// off, and an empty control is searched as a single space.
qint64 TResumoItens::SequenciaItemReceita(qint64 nuNota, qint64 codProd, const QString& controle, qint64 excluir) {
  return j_.queTGFCAB->Database()
      .SelectValue(
          QStringLiteral("SELECT MIN(ITE.SEQUENCIA) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"
                         " AND ITE.CODPROD = :CODPROD AND ITE.CONTROLE = :CONTROLE AND ITE.SEQUENCIA > 0"
                         " AND (:EXCLUIR = 0 OR ITE.SEQUENCIA <> :EXCLUIR2)"
                         " AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                         " AND VAR.SEQUENCIA = ITE.SEQUENCIA)"),
          {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
           {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
           {QStringLiteral("CONTROLE"), {controle.isEmpty() ? QStringLiteral(" ") : controle, db::FieldType::String}},
           {QStringLiteral("EXCLUIR"), {excluir, db::FieldType::Integer}},
           {QStringLiteral("EXCLUIR2"), {excluir, db::FieldType::Integer}}})
      .toLongLong();
}

// Both ends of the link lie in the same note, so NUNOTA and NUNOTAORIG are equal. For that reason
// the update of links in MultiplicaQuantidades passes over these rows, and their QTDATENDIDA stays
// 0.
void TResumoItens::GravaLigacaoReceita(qint64 nuNota, qint64 seqServico, const QString& statusNota, qint64 seqLente) {
  j_.queTGFCAB->Database().ExecSQL(
      QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA)"
                     " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, 0, :STATUSNOTA)"),
      {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIA"), {seqServico, db::FieldType::Integer}},
       {QStringLiteral("NUNOTAORIG"), {nuNota, db::FieldType::Integer}},
       {QStringLiteral("SEQUENCIAORIG"), {seqLente, db::FieldType::Integer}},
       {QStringLiteral("STATUSNOTA"), {statusNota, db::FieldType::String}}});
}

// Kept in this file, where TResumoItens is a complete type and its destructor can run.
void TfrmResumo::TApagaParte::operator()(TResumoItens* p) const { delete p; }

// Created on the first call and reused; it holds a reference to this window and so must not
// outlive it.
TResumoItens& TfrmResumo::Itens() {
  if (!Itens_) Itens_.reset(new TResumoItens(*this));
  return *Itens_;
}
