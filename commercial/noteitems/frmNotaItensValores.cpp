// The value fields of an item (quantity, unit price, total, discount, net
// value, ICMS, bonus, ALTPRECO, package value) with the total, the clearing
// of taxes and the alternative-unit conversion; the measures, pieces, weight
// and purity; the calculated fields; the display texts of the coded fields;
// and the helpers every item rule shares.
#include <QBrush>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "base/hierarquia.h"
#include "base/listas.h"
#include "base/listasfiscais.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace {
namespace frmNotaItensValores {

// Turns what is typed into an item's fields into stored values and back into display text, keeping
// quantity, price, total, discount and taxes in step. LigaRegrasCampos binds the handlers to a
// data set's fields. A typed quantity or price is parsed, rounded, converted to the product's own
// unit and stored; CalculaTotal then rebuilds the total, clears the taxes and renews the discount.
// The display handlers convert the other way, to the item's unit. Rules write through Poe and
// PoeDec, which pass over missing fields and lift read-only, and use SemEventos where a derived
// value must not start its own rule. CalculaCampos fills the calculated fields and leaves the sack
// count for CalculaPesoSacas.
const char kSemValor[] = "Valor não foi informado.";


// Detaches a field's change and text handlers while a rule writes it.
struct SemEventos {
  // Held by reference, so the field must outlive the guard.
  db::Field& f;
  std::function<void(db::Field&)> change;
  std::function<void(db::Field&, const QString&)> setText;
  explicit SemEventos(db::Field& campo) : f(campo), change(campo.OnChange), setText(campo.OnSetText) {
    // The member initialisers have copied both handlers by now. The display handler is not
    // touched, so the field still shows its text as usual.
    f.OnChange = nullptr;
    f.OnSetText = nullptr;
  }
  // Puts the handlers back also when the rule throws. Nested guards on one field work, since the
  // inner one restores the empty handlers it found and the outer one the real ones.
  ~SemEventos() {
    f.OnChange = change;
    f.OnSetText = setText;
  }
};

// Lets a rule write a field the user may not type into.
struct Liberado {
  db::Field& f;
  bool ro;
  // Remembers the earlier state instead of assuming a lock, so a field that was writable stays
  // writable afterwards.
  explicit Liberado(db::Field& campo) : f(campo), ro(campo.ReadOnly) { f.ReadOnly = false; }
  ~Liberado() { f.ReadOnly = ro; }
};

// An empty mask falls back to two places with thousands separators.
QString Formata(const QString& mascara, Decimal v) {
  return os::FormatFloat(mascara.isEmpty() ? QStringLiteral("###,##0.00") : mascara, v.Valor());
}


}  // namespace frmNotaItensValores
}  // namespace

namespace fiv = frmNotaItensValores;

// ---- helpers -----------------------------------------------------------------------------------

db::Field& TfrmNotaItensGrade::Campo(const char* nome) const {
  // For fields the data set must have. Dec and the Poe helpers accept that a field is missing,
  // which suits columns found only in some installations.
  return dsetSingle->FieldByName(QString::fromLatin1(nome));
}

// Missing, null and 0 all come back as 0. A rule that must tell null from 0, as with BASEICMS, has
// to test IsNull on the field.
Decimal TfrmNotaItensGrade::Dec(const char* nome) const {
  db::Field* f = dsetSingle->FindField(QString::fromLatin1(nome));
  if (!f || f->IsNull()) return {};
  return Decimal::De(f->AsFloat());
}

// An invalid or null value clears the field. The field's change handler stays attached;
// PoeSemEvento is the variant that detaches it.
void TfrmNotaItensGrade::Poe(const char* nome, const QVariant& valor, bool soSeDiferente) {
  db::Field* f = dsetSingle->FindField(QString::fromLatin1(nome));
  if (!f) return;
  if (soSeDiferente) {
    // The new value is brought to the field's own type first, so the same number in another type
    // is no change. Two nulls are equal too, and null against a value always differs.
    const QVariant novo = f->Coerce(valor);
    const QVariant atual = f->Value();
    if (novo.isValid() == atual.isValid() && (!novo.isValid() || novo == atual)) return;
  }
  fiv::Liberado l(*f);
  if (!valor.isValid() || valor.isNull())
    f->Clear();
  else
    f->SetValue(valor);
}

void TfrmNotaItensGrade::PoeDec(const char* nome, Decimal valor, bool soSeDiferente) {
  db::Field* f = dsetSingle->FindField(QString::fromLatin1(nome));
  if (!f) return;
  // Compared as decimals, not as raw floating-point values. A null field is written even when the
  // new value is 0.
  if (soSeDiferente && !f->IsNull() && Decimal::De(f->AsFloat()) == valor) return;
  fiv::Liberado l(*f);
  f->SetAsFloat(valor.Valor());
}

// Writes even an equal value, with both handlers detached for the length of the call.
void TfrmNotaItensGrade::PoeSemEvento(const char* nome, const QVariant& valor) {
  db::Field* f = dsetSingle->FindField(QString::fromLatin1(nome));
  if (!f) return;
  fiv::SemEventos s(*f);
  Poe(nome, valor, false);
}

// Gives 0 for a closed data set or a null product, and callers read 0 as "no product".
int TfrmNotaItensGrade::ProdutoAtual() const {
  if (!dsetSingle->Active()) return 0;
  db::Field* f = dsetSingle->FindField(QStringLiteral("CODPROD"));
  return f && !f->IsNull() ? static_cast<int>(f->AsInteger()) : 0;
}

// Without the product module values keep every place they were given.
int TfrmNotaItensGrade::DecVlr() {
  return dmProd && ProdutoAtual() > 0 ? dmProd->DecVlr(ProdutoAtual()) : Decimal::kCasas;
}
int TfrmNotaItensGrade::DecQtd() {
  return dmProd && ProdutoAtual() > 0 ? dmProd->DecQtd(ProdutoAtual()) : Decimal::kCasas;
}

int TfrmNotaItensGrade::CustoDec() {
  // Above 4 places only on the installations that store more.
  const int casas = static_cast<int>(Inteiro(QStringLiteral("CUSTODEC")));
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // So 6 places are cut to 4 unless STEMBUT is on or the database is Oracle; 3 places stay 3
  // everywhere.
  if (casas > 4 && !Ligado(QStringLiteral("STEMBUT")) && !(dm && dm->BancoOracle)) return 4;
  return casas;
}

// Purchases round prices to the cost's places, other movements to the product's own.
int TfrmNotaItensGrade::CasasPreco() { return EhCompra ? CustoDec() : DecVlr(); }

int TfrmNotaItensGrade::CasasComerciais() {
  // A setting of 0 or less means there is none, and the product's places serve instead.
  if (TfrmNotaItensGrade::DmAtivo() && DmEst().DecimaisComerciais() > 0) return DmEst().DecimaisComerciais();
  return DecVlr();
}

// The default value, returned when the item is in the product's own unit or no alternative unit is
// loaded, stands for "no conversion". The figures come from the stock module's current alternative
// unit, so that must be the one of this item.
valoresItem::TUnidadeItem TfrmNotaItensGrade::UnidadeItem() {
  valoresItem::TUnidadeItem u;
  if (!EhUnidadeAlternativa()) return u;
  const auto& a = RegistroDmEst::Instancia().UnidadeAlternativaAtual;
  if (!a) return u;
  u.alternativa = true;
  u.quantidade = Decimal::De(a->Quantidade);
  u.divide = a->DivideMultiplica.trimmed() == QLatin1String("D");
  u.multipVlr = Decimal::De(a->MultipVlr);
  u.m3 = Decimal::De(a->M3);
  return u;
}

// A closed or empty data set and a missing field all read as an empty text.
QString TfrmNotaItensGrade::TPV(const char* campo) const {
  if (!DataSetTPV || !DataSetTPV->Active() || DataSetTPV->IsEmpty()) return {};
  db::Field* f = DataSetTPV->FindField(QString::fromLatin1(campo));
  return f ? f->AsString().trimmed() : QString();
}

// Any one of the three marks is enough: the note's series, the TOP's own flag or its numbering
// base.
bool TfrmNotaItensGrade::EhCupomFiscal() const {
  return CampoCab("SERIENOTA") == QLatin1String("CF") || CampoTOP("CUPOMFISCAL") == QLatin1String("S") ||
         CampoTOP("BASENUMERACAO") == QLatin1String("A");
}

// Throws on a text that is no number, so a wrong entry never turns into 0. Handlers that take
// empty as 0 test for it before calling.
Decimal TfrmNotaItensGrade::TextoParaNumero(const QString& texto) {
  const auto v = valoresItem::TextoParaNumero(texto);
  if (!v) throw Exception(QString::fromUtf8(fiv::kSemValor));
  return *v;
}

// ---- the routines of the value fields ----------------------------------------------------------

void TfrmNotaItensGrade::ConverteParaUnidadeItem(Decimal& quantidade, Decimal& preco) {
  // Quantity and price are replaced together, since converting only one of them would change their
  // product.
  const valoresItem::TUnidadeItem u = UnidadeItem();
  if (!u.Converte()) return;
  const int casas = CasasComerciais();
  quantidade = valoresItem::QtdParaUnidadeItem(quantidade, u, casas);
  preco = valoresItem::PrecoParaUnidadeItem(preco, u, casas);
}

// Works on the stored quantity and price turned into the item's unit, so the total matches the
// figures on the screen. Outside an edit or insertion it does nothing.
void TfrmNotaItensGrade::CalculaTotal(bool comDesconto) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  Decimal qtd = Dec("QTDNEG"), preco = Dec("VLRUNIT");
  ConverteParaUnidadeItem(qtd, preco);
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const bool truncar = EhCupomFiscal() && dm && dm->ChavesDV.TruncaTotalItem;
  // Each factor is rounded before the multiplication: 2.344 at two places and a price of 10.00
  // give 23.40, not 23.44.
  const Decimal total = valoresItem::ValorTotal(qtd.Arredonda(DecQtd()), preco.Arredonda(CasasPreco()), truncar);
  {
    // With the handlers off, a derived total cannot start the VLRTOT rule, which works the unit
    // price back from the total.
    fiv::SemEventos s(Campo("VLRTOT"));
    PoeDec("VLRTOT", total);
  }
  // The taxes were worked out on the old total, so they are dropped before the discount is
  // renewed.
  LimpaImpostos();
  // The net-price rule passes false, because it works out the discount itself right afterwards.
  if (comDesconto) CalculaValorDesconto();
}

void TfrmNotaItensGrade::LimpaImpostos() {
  if (!conv::EmEdicao(*dsetSingle)) return;
  const QString calc = CampoTOP("CALCICMS");
  if (calc != QLatin1String("B")) LimpaICMS();
  if (db::Field* b = dsetSingle->FindField(QStringLiteral("BASEIPI"))) {
    // The base becomes null when the TOP has "C" or the user may type it, and 0 otherwise. Null
    // and 0 are kept apart on purpose here, so do not merge the branches.
    if (calc == QLatin1String("C") || !b->ReadOnly)
      Poe("BASEIPI", QVariant());
    else
      Poe("BASEIPI", 0.0);
  }
  Poe("ALIQIPI", 0.0);
  if (dsetSingle->FindField(QStringLiteral("VLRIPI"))) {
    // The change handler of VLRIPI would clear the ICMS and recompute the discount in the middle
    // of this clearing.
    fiv::SemEventos s(Campo("VLRIPI"));
    Poe("VLRIPI", 0.0);
  }
}

void TfrmNotaItensGrade::LimpaICMS() {
  // The test for "B" is repeated here because the change of VLRIPI calls this method directly,
  // without passing through LimpaImpostos.
  if (!conv::EmEdicao(*dsetSingle) || CampoTOP("CALCICMS") == QLatin1String("B")) return;
  // The ICMS base turns null only if one of the two bases holds a value, so a stored 0 with no
  // substitution stays 0. This must precede the loop, which sets BASESUBSTIT to 0.
  if (!Dec("BASEICMS").Zero() || !Dec("BASESUBSTIT").Zero()) Poe("BASEICMS", QVariant());
  for (const char* c : {"ALIQICMS", "VLRICMS", "BASESUBSTIT", "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT"})
    Poe(c, 0.0);
  if (dsetSingle->FindField(QStringLiteral("VLRSUBST"))) {
    // Detached because a change of VLRSUBST can recompute the discount.
    fiv::SemEventos s(Campo("VLRSUBST"));
    Poe("VLRSUBST", 0.0);
  }
}

// Derives the bonus amount from its percentage: 10 per cent of a total of 250 gives 25.00. The
// write is detached, or the amount's own rule could work the percentage back.
void TfrmNotaItensGrade::CalculaBonificacao() {
  const Decimal perc = Dec("PERCDESCBONIF"), tot = Dec("VLRTOT");
  const Decimal v = perc.Zero() || tot.Zero() ? Decimal() : tot.Percentual(perc).Arredonda(2);
  if (!dsetSingle->FindField(QStringLiteral("VLRDESCBONIF"))) return;
  fiv::SemEventos s(Campo("VLRDESCBONIF"));
  PoeDec("VLRDESCBONIF", v);
}

// Takes the net unit price in the header's currency rate: a total of 110 less 10 over 20 units is
// 5, and at a rate of 2.5 it gives 2.00. A quantity or rate of 0 gives 0 instead of a division by
// zero.
void TfrmNotaItensGrade::CalculaValorDolar() {
  const Decimal qtd = Dec("QTDNEG");
  const Decimal u = qtd.Zero() ? Decimal() : (Dec("VLRTOT") - Dec("VLRDESC")) / qtd;
  const Decimal moeda = Decimal::De(Cabecalho ? Cabecalho->FieldByName(QStringLiteral("VLRMOEDA")).AsFloat() : 0);
  const Decimal dolar = u.Zero() || moeda.Zero() ? Decimal() : (u / moeda).Arredonda(2);
  PoeDec("VLRUNITDOLAR", dolar);
}

void TfrmNotaItensGrade::InicializaNota() {
  // -1 stands for no table chosen. A table is taken from the current item only when the
  // negotiation allows several and the item has one.
  TabelaEscolhida = -1;
  if (dsetSingle->Active() && !dsetSingle->IsEmpty() && !Campo("NUTAB").IsNull() && NPVMultipla)
    TabelaEscolhida = CodTabItem();
  HabilitaCSOSN();
}

// CSOSN can be typed only when the TOP takes typed taxes ("B" or "D") and the company is under
// Simples Nacional. If the numbering engine is absent or of another type, the field stays locked.
void TfrmNotaItensGrade::HabilitaCSOSN() {
  const QString calc = CampoTOP("CALCICMS");
  bool simples = false;
  if (RegistroDmNumeracao::Registrado())
    if (auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia()))
      simples = motor->EmpresaSimplesNacional(static_cast<int>(CampoCab("CODEMP").toLongLong()));
  SomenteLeitura("CSOSN", !((calc == QLatin1String("B") || calc == QLatin1String("D")) && simples));
}

// The base-of-ICMS rule: BASEICMS 0 and the changed field at 0 ask for the
// ICMS to be computed again when the item is stored.
namespace {
namespace frmNotaItensValores {
// Must be called before the new value is written, because it tests the value the field still
// holds. An item with base 0 and price 0 that now gets a price of 10 has its base set to null; one
// that already had a price keeps its 0.
void RegraBaseICMS(TfrmNotaItensGrade& f, const char* campoAlterado) {
  if (f.CampoTOP("CALCICMS") == QLatin1String("B")) return;
  db::Field* base = f.dsetSingle->FindField(QStringLiteral("BASEICMS"));
  if (!base || base->IsNull() || base->AsFloat() != 0) return;
  if (!f.Dec(campoAlterado).Zero()) return;
  f.Poe("BASEICMS", QVariant());
}
}  // namespace frmNotaItensValores
}  // namespace

// ---- set-text and get-text handlers ------------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleQTDNEGSetText(db::Field&, const QString& texto) {
  // An empty quantity is refused, unlike an empty discount or tax, which counts as 0.
  if (texto.trimmed().isEmpty()) throw Exception(QString::fromUtf8(fiv::kSemValor));
  Decimal digitada = TextoParaNumero(texto);
  // From here on two figures run side by side: digitada in the item's unit, as typed, and
  // armazenada in the product's own unit, as stored.
  Decimal armazenada = digitada;
  const int produto = ProdutoAtual();
  const bool comUnidade = produto > 0 && !Campo("CODVOL").AsString().trimmed().isEmpty();
  valoresItem::TUnidadeItem u;
  if (comUnidade) {
    // Rounded to the product's places before the conversion, so the stored figure comes from the
    // quantity the user will see.
    digitada = digitada.Arredonda(DecQtd());
    u = UnidadeItem();
    armazenada = valoresItem::QtdDaUnidadeItem(digitada, u, CasasComerciais());
  }
  // The volume of the item.
  if (produto > 0 && dmProd && dsetSingle->FindField(QStringLiteral("M3"))) {
    // The volume uses the typed quantity: times the product's volume in its own unit, or times the
    // unit's volume in an alternative one, so 3 boxes of 0.2 give 0.6. With UnidadeM2M3 the
    // quantity is already the volume.
    Decimal m3;
    if (!u.alternativa)
      m3 = digitada * Decimal::De(dmProd->M3(produto));
    else if (UnidadeM2M3)
      m3 = digitada;
    else
      m3 = digitada * u.m3;
    PoeDec("M3", m3);
  }
  PoeDec("QTDPECA", armazenada);
  // The comparison is made here, so the write itself is forced. A null quantity is written even
  // when the new one is 0.
  if (Campo("QTDNEG").IsNull() || Dec("QTDNEG") != armazenada) PoeDec("QTDNEG", armazenada, false);
  // Called even if the stored quantity did not change, as its change handler, which also computes
  // the total, may not have run.
  CalculaTotal(true);
}

void TfrmNotaItensGrade::dsetSingleVLRUNITSetText(db::Field& campo, const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QString::fromUtf8(fiv::kSemValor));
  Decimal preco = TextoParaNumero(texto).Arredonda(CasasPreco());
  // The handler serves VLRUNIT and VlrUnitPadrao. The latter is already a price in the product's
  // own unit, so only the former is converted.
  const bool ehUnit = campo.FieldName() == QLatin1String("VLRUNIT");
  if (ehUnit) preco = valoresItem::PrecoDaUnidadeItem(preco, UnidadeItem(), CasasComerciais());
  // Compared after the conversion, so the typed price and VLRCUS are measured in the product's own
  // unit.
  if (Ligado(QStringLiteral("BLOQVLRMENORTAB")) && EhVenda && preco < Dec("VLRCUS"))
    throw Exception(QString::fromUtf8("Valor unitário não pode ser menor que o preço de tabela."));
  // An unchanged price stops here, because CalculaTotal would clear the taxes for nothing.
  if (Campo("VLRUNIT").IsNull() || preco != Dec("VLRUNIT")) {
    fiv::RegraBaseICMS(*this, "VLRUNIT");
    PoeDec("VLRUNIT", preco, false);
    CalculaTotal(true);
  }
  // Stands outside the test above, so the dollar price is refreshed even when the typed price is
  // the same.
  if (CampoTOP("TEMINDEX") == QLatin1String("S")) CalculaValorDolar();
}

void TfrmNotaItensGrade::dsetSinglePERCDESCSetText(db::Field&, const QString& texto) {
  Decimal perc = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto);
  // Purchases use the cost's places; other movements always keep four.
  perc = EhCompra ? perc.Arredonda(CustoDec()) : perc.ArredondaLonge(4);
  {
    fiv::SemEventos s(Campo("PERCDESC"));
    PoeDec("PERCDESC", perc, false);
  }
  // The percentage is the master here: the amount is derived from it once it is stored.
  LimpaImpostos();
  CalculaValorDesconto();
}

void TfrmNotaItensGrade::dsetSingleVLRTOTSetText(db::Field&, const QString& texto) {
  const Decimal qtd = Dec("QTDNEG");
  // The unit price below is the total divided by the quantity, so a quantity must exist first.
  if (qtd.Zero()) throw Exception(QStringLiteral("Informe a quantidade primeiro."));
  // A text that is no number is refused (it never counts as 0).
  const Decimal total = TextoParaNumero(texto).ArredondaLonge(4);
  fiv::RegraBaseICMS(*this, "VLRTOT");
  {
    fiv::SemEventos s(Campo("VLRTOT"));
    PoeDec("VLRTOT", total, false);
  }
  {
    // The typed total must stand: 100 over 3 units gives 33.33, and with the change handler
    // attached the total would be computed again as 99.99.
    fiv::SemEventos s(Campo("VLRUNIT"));
    PoeDec("VLRUNIT", (total / qtd).Arredonda(CasasPreco()), false);
  }
  LimpaImpostos();
  CalculaValorDesconto();
  // The bonus is a percentage of the total, so it follows the new one.
  CalculaBonificacao();
}

void TfrmNotaItensGrade::dsetSingleVLRDESCSetText(db::Field&, const QString& texto) {
  Decimal desc;
  if (!texto.trimmed().isEmpty()) {
    desc = TextoParaNumero(texto);
    // Four places while there is no product, the cost's places on a purchase, and otherwise two
    // places with DECDESC2 on or the product's own.
    if (ProdutoAtual() <= 0)
      desc = desc.ArredondaLonge(4);
    else if (EhCompra)
      desc = desc.Arredonda(CustoDec());
    else
      desc = desc.Arredonda(Ligado(QStringLiteral("DECDESC2")) ? 2 : DecVlr());
  }
  {
    // Amount and percentage are both written detached, so that neither rule recomputes the other
    // and shifts the typed amount by a rounding.
    fiv::SemEventos s(Campo("VLRDESC"));
    PoeDec("VLRDESC", desc, false);
  }
  {
    // A base of 0 leaves the percentage at 0.
    fiv::SemEventos s(Campo("PERCDESC"));
    PoeDec("PERCDESC", valoresItem::PercentualDoDesconto(desc, BaseDesconto()), false);
  }
  LimpaImpostos();
}

void TfrmNotaItensGrade::dsetSingleVLRLIQSetText(db::Field&, const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QString::fromUtf8(fiv::kSemValor));
  Decimal liquido = TextoParaNumero(texto).Arredonda(CasasPreco());
  // Brought to the product's own unit, because it is multiplied below by the stored quantity.
  liquido = valoresItem::PrecoDaUnidadeItem(liquido, UnidadeItem(), CasasComerciais());
  const Decimal qtd = Dec("QTDNEG");
  // A net price is reached through the discount: total 100, quantity 10 and net price 9 give a
  // discount of 10. A net price above the unit price makes it negative, which a coupon refuses.
  Decimal desconto = Dec("VLRTOT") - (qtd * liquido).Arredonda(2);
  if (EhCupomFiscal() && desconto < Decimal())
    throw Exception(QString::fromUtf8("TOP de Cupon Fiscal não pode ter Desconto negativo."));
  // The net unit price the item has now; VLRREPRED lowers it as well as the discount.
  const Decimal atual = qtd.Zero() ? Decimal() : valoresItem::ValorLiquidoUnitario(
                                                     Dec("VLRTOT") - Dec("VLRDESC") - Dec("VLRREPRED"), qtd);
  const bool comICMS = Ligado(QStringLiteral("CALCPRECICMS")) && EhVenda;
  // Nothing to do for the same net price, unless the ICMS factor may still move the unit price.
  if (liquido == atual && !comICMS) return;
  if (comICMS) {
    // The net price with ICMS: the unit price grows by the partner's factor
    // when the item's ICMS rate row restricts to the partner's ICMS group.
    const Decimal fator = FatorPrecoComICMS();
    if (!fator.Zero()) {
      {
        fiv::SemEventos s(Campo("VLRUNIT"));
        // The unit price is raised over the net one: net 9 with a factor of 10 gives 9.90. For 10
        // units the total is then 99.00, and the discount below becomes 9.00.
        PoeDec("VLRUNIT", (liquido * (Decimal::Inteiro(1) + fator / Decimal::Inteiro(100))).Arredonda(DecVlr()));
      }
      CalculaTotal(false);
      desconto = Dec("VLRTOT") - (qtd * liquido).Arredonda(2);
    }
  }
  fiv::RegraBaseICMS(*this, "VLRDESC");
  // The discount goes through its own text rule, so that rounding and percentage follow the same
  // path as a typed one. The text must carry the regional separator, since it is parsed again.
  db::Field& vlrDesc = Campo("VLRDESC");
  fiv::Liberado l(vlrDesc);
  dsetSingleVLRDESCSetText(vlrDesc, desconto.TextoRegional(4, false));
  LimpaImpostos();
}

// Returns the partner's index for this company, or 0 when any condition fails; the caller takes 0
// as "no increase".
Decimal TfrmNotaItensGrade::FatorPrecoComICMS() {
  const int produto = ProdutoAtual();
  const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
  const qint64 parceiro = CampoCab("CODPARC").toLongLong();
  const Decimal indice = Decimal::De(
      Cadastro(QStringLiteral("SELECT INDPRECOEMBUT FROM TGFPAEM WHERE CODPARC = :C AND CODEMP = :D"), parceiro, empresa)
          .toDouble());
  if (indice.Zero() || produto <= 0 || !dmProd || !TfrmNotaItensGrade::DmAtivo()) return {};
  const QString calc = CampoTOP("CALCICMS");
  if (calc == QLatin1String("B") || calc == QLatin1String("A")) return {};
  TdmImpostosProdutoEmpresa& impostos = RegistroImpostosProdutoEmpresa::Instancia();
  if (impostos.TemICMSProduto(empresa, produto) == QLatin1String("N")) return {};
  auto* motor = RegistroDmNumeracao::Registrado() ? dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia())
                                                  : nullptr;
  if (!motor) return {};
  // For a company that calculates ICMS this search chooses the rate row that TemAliquotaAtual and
  // CampoAliquota read below, so it must come before them.
  if (Cadastro(QStringLiteral("SELECT CALCICMS FROM TGFEMP WHERE CODEMP = :C"), empresa).toString().trimmed() ==
      QLatin1String("S"))
    motor->BuscaAliquotaICMS(produto, dmProd->CodGrupoProd(produto),
                             Cabecalho->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(), CampoCab("TIPMOV"),
                             static_cast<int>(CampoCab("CODPARCREMETENTE").toLongLong()),
                             static_cast<int>(CampoCab("CODPARCDEST").toLongLong()), static_cast<int>(parceiro),
                             static_cast<int>(CampoCab("CODEMPNEGOC").toLongLong()), empresa,
                             static_cast<int>(CampoCab("CODTIPOPER").toLongLong()));
  if (!motor->TemAliquotaAtual()) return {};
  const int grupo = impostos.GrupoICMSParceiro(empresa, static_cast<int>(parceiro));
  // A rate row has two restriction slots, and either one of type "E" with the partner's group is
  // enough.
  const bool restrito =
      (motor->CampoAliquota(QStringLiteral("TIPRESTRICAO")).AsString().trimmed() == QLatin1String("E") &&
       motor->CampoAliquota(QStringLiteral("CODRESTRICAO")).AsInteger() == grupo) ||
      (motor->CampoAliquota(QStringLiteral("TIPRESTRICAO2")).AsString().trimmed() == QLatin1String("E") &&
       motor->CampoAliquota(QStringLiteral("CODRESTRICAO2")).AsInteger() == grupo);
  return restrito ? indice : Decimal();
}

void TfrmNotaItensGrade::dsetSingleVLRICMSSetText(db::Field&, const QString& texto) {
  const Decimal valor = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto).Arredonda(2);
  PoeDec("VLRICMS", valor, false);
  const Decimal base = Dec("BASEICMS"), aliq = Dec("ALIQICMS");
  // Without a value or a base there is no rate to derive; this also keeps the base of 0 out of the
  // division.
  if (valor.Zero() || base.Zero()) {
    PoeDec("ALIQICMS", Decimal());
    return;
  }
  const QString calc = CampoTOP("CALCICMS");
  // A missing rate is always derived. An existing one is replaced only when it no longer yields
  // the value, and never under "D" or "B": base 200 at 18 gives 36, so a typed 30 changes the rate
  // to 15.
  const bool recalcula = aliq.Zero() || (base.Percentual(aliq).Arredonda(2) != valor && calc != QLatin1String("D") &&
                                         calc != QLatin1String("B"));
  if (recalcula) PoeDec("ALIQICMS", valoresItem::PercentualDoDesconto(valor, base));
}

// Stores the percentage detached, then derives the amount from it.
void TfrmNotaItensGrade::dsetSinglePERCDESCBONIFSetText(db::Field&, const QString& texto) {
  const Decimal v = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto).Arredonda(2);
  {
    fiv::SemEventos s(Campo("PERCDESCBONIF"));
    PoeDec("PERCDESCBONIF", v, false);
  }
  CalculaBonificacao();
}

void TfrmNotaItensGrade::dsetSingleVLRDESCBONIFSetText(db::Field&, const QString& texto) {
  const Decimal v = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto).Arredonda(2);
  {
    fiv::SemEventos s(Campo("VLRDESCBONIF"));
    PoeDec("VLRDESCBONIF", v, false);
  }
  const Decimal tot = Dec("VLRTOT");
  // With a total of 0 the amount is kept and the percentage stays as it was.
  if (tot.Zero()) return;
  // An amount of 25 on a total of 250 gives 10 per cent. Detached, so that the percentage does not
  // round the typed amount anew.
  fiv::SemEventos s(Campo("PERCDESCBONIF"));
  PoeDec("PERCDESCBONIF", valoresItem::PercentualDoDesconto(v, tot));
}

void TfrmNotaItensGrade::dsetSingleVlrEmUnSetText(db::Field&, const QString& texto) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  const Decimal valor = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto);
  const int produto = ProdutoAtual();
  const int emb = produto > 0 && dmProd ? dmProd->QtdEmb(produto) : 0;
  // Without a pack quantity there is no way from the single price to the unit price, so the entry
  // is dropped.
  if (emb == 0) return;
  Decimal fator = Decimal::Inteiro(emb);
  const valoresItem::TUnidadeItem u = UnidadeItem();
  // The factor says how many singles one unit of the item holds. A pack of 12 in a unit that
  // multiplies by 2 gives 24; a dividing unit of 2 gives 6.
  if (u.Converte()) fator = u.divide ? fator / u.quantidade : (fator * u.quantidade).Arredonda(CasasComerciais());
  db::Field& unit = Campo("VLRUNIT");
  fiv::Liberado l(unit);
  // Goes in as text to run the full price rule, which expects a price in the item's unit: 2.00
  // with a factor of 12 is entered as 24.00.
  unit.SetText((valor * fator).TextoRegional(std::max(CasasPreco(), 2), false));
}

// The texts must match those of the display handler below letter for letter; any other text clears
// the field.
void TfrmNotaItensGrade::dsetSingleALTPRECOSetText(db::Field&, const QString& texto) {
  const QString t = texto.trimmed();
  if (t == QLatin1String("Atualiza maior"))
    Poe("ALTPRECO", QStringLiteral("M"), false);
  else if (t == QLatin1String("Atualiza menor"))
    Poe("ALTPRECO", QStringLiteral("B"), false);
  else if (t == QString::fromUtf8("Não Atualiza"))
    Poe("ALTPRECO", QStringLiteral("N"), false);
  else
    Poe("ALTPRECO", QVariant(), false);
}

void TfrmNotaItensGrade::dsetSingleALTPRECOGetText(const db::Field& campo, QString& texto, bool) {
  const QString v = campo.AsString().trimmed();
  texto = v == QLatin1String("M")   ? QStringLiteral("Atualiza maior")
          : v == QLatin1String("B") ? QStringLiteral("Atualiza menor")
          : v == QLatin1String("N") ? QString::fromUtf8("Não Atualiza")
                                    : QString();
}

void TfrmNotaItensGrade::dsetSingleQTDNEGGetText(const db::Field& campo, QString& texto, bool) {
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  const int produto = ProdutoAtual();
  db::Field* vol = dsetSingle->FindField(QStringLiteral("CODVOL"));
  // The quantity is converted only while the unit column is visible. With it hidden the reader
  // could not tell the unit, so the stored quantity is shown.
  if (produto > 0 && dmProd && vol && vol->Visible && !vol->AsString().trimmed().isEmpty()) {
    const Decimal q = valoresItem::QtdParaUnidadeItem(Decimal::De(campo.AsFloat()), UnidadeItem(), CasasComerciais());
    texto = fiv::Formata(dmProd->MascDecQtd(produto), q);
    return;
  }
  texto = fiv::Formata(Texto(QStringLiteral("_MQTD")), Decimal::De(campo.AsFloat()));
}

void TfrmNotaItensGrade::dsetSingleVLRUNITGetText(const db::Field& campo, QString& texto, bool) {
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  const int produto = ProdutoAtual();
  db::Field* vol = dsetSingle->FindField(QStringLiteral("CODVOL"));
  Decimal v = Decimal::De(campo.AsFloat());
  if (produto > 0 && dmProd && vol && vol->Visible && !vol->AsString().trimmed().isEmpty()) {
    // VLRUNIT and VLRLIQ share this handler and are shown per item's unit; VlrUnitPadrao keeps the
    // price of the product's own unit.
    if (campo.FieldName() != QLatin1String("VlrUnitPadrao"))
      v = valoresItem::PrecoParaUnidadeItem(v, UnidadeItem(), CasasComerciais());
    texto = fiv::Formata(EhCompra ? Texto(QStringLiteral("_MVEN")) : dmProd->MascDecVlr(produto), v);
    return;
  }
  texto = fiv::Formata(Texto(QStringLiteral("_MVEN")), v);
}

void TfrmNotaItensGrade::dsetSingleVLRDESCGetText(const db::Field& campo, QString& texto, bool) {
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  const int produto = ProdutoAtual();
  const Decimal v = Decimal::De(campo.AsFloat());
  // A discount is an amount for the whole item, so it has no unit conversion, only a choice of
  // mask.
  texto = fiv::Formata(produto <= 0 || EhCompra || !dmProd ? Texto(QStringLiteral("_MVEN")) : dmProd->MascDecVlr(produto),
                       v);
}

void TfrmNotaItensGrade::dsetSingleVlrEmUnGetText(const db::Field&, QString& texto, bool) {
  const int produto = ProdutoAtual();
  if (produto <= 0 || !dmProd) {
    texto.clear();
    return;
  }
  const int emb = dmProd->QtdEmb(produto);
  const Decimal unit = Dec("VLRUNIT");
  // Derived from VLRUNIT, not from the field itself: 24.00 with a pack of 12 shows 2.00. Without a
  // pack the unit price is shown.
  texto = fiv::Formata(dmProd->MascDecVlr(produto), emb == 0 ? unit : unit / Decimal::Inteiro(emb));
}

void TfrmNotaItensGrade::dsetSingleVLRIPIChange(db::Field&) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  // The ICMS may rest on the IPI, so it is dropped when the IPI changes. The discount is renewed
  // only while its percentage takes taxes into account (PERCSEMIMP off).
  LimpaICMS();
  if (!Ligado(QStringLiteral("PERCSEMIMP"))) CalculaValorDesconto();
}

void TfrmNotaItensGrade::dsetSingleVLRSUBSTChange(db::Field&) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  // Substitution matters to the discount only when the TOP adds it to the total; a value other
  // than "N" counts as adding.
  if (CampoTOP("SOMASUBST") != QLatin1String("N")) CalculaValorDesconto();
}

// ---- measures, pieces, weight and purity ---------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleQTDPECASetText(db::Field&, const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QString::fromUtf8("Quantidade de Peças não foi informado."));
  Decimal pecas = TextoParaNumero(texto);
  const int produto = ProdutoAtual();
  if (produto > 0 && !Campo("CODVOL").AsString().trimmed().isEmpty()) pecas = pecas.Arredonda(DecQtd());
  PoeDec("QTDPECA", pecas, false);
  // A coupon uses the product's quantity places, other notes the commercial ones.
  const Decimal qtd = EhCupomFiscal() ? pecas.Arredonda(DecQtd()) : pecas.Arredonda(CasasComerciais());
  const valoresItem::TUnidadeItem u = UnidadeItem();
  if (dsetSingle->FindField(QStringLiteral("M3")))
    PoeDec("M3", qtd * (u.alternativa ? u.m3 : Decimal::De(dmProd && produto > 0 ? dmProd->M3(produto) : 0)));
  // Assigned as a number, not as text, so the typed pieces are taken as the product's own unit
  // without conversion and QTDPECA is not overwritten.
  PoeDec("QTDNEG", qtd);
  CalculaTotal(true);
}

void TfrmNotaItensGrade::dsetSingleMedidaSetText(db::Field& campo, const QString& texto) {
  const Decimal v = texto.trimmed().isEmpty() ? Decimal() : TextoParaNumero(texto);
  // Width and height are stored as typed, without rounding and without touching the quantity; an
  // empty text is 0.
  fiv::Liberado l(campo);
  campo.SetAsFloat(v.Valor());
}

// Turns pieces, width and length into the quantity. The three columns belong to some installations
// only, and if one is missing nothing happens.
void TfrmNotaItensGrade::CalculaQuantidadeM3() {
  const char* campos[] = {"AD_MQTDE", "AD_MLARG", "AD_MCOMP"};
  for (const char* c : campos)
    if (!dsetSingle->FindField(QString::fromLatin1(c))) return;
  const int produto = ProdutoAtual();
  const Decimal m3 = Decimal::De(dmProd && produto > 0 ? dmProd->M3(produto) : 0);
  for (const char* c : campos) {
    // The measures are all or nothing: a product with a volume needs the three of them, and one
    // without must have them all at 0.
    const bool zero = Dec(c).Zero();
    if (!m3.Zero() && zero) throw Exception(Campo(c).DisplayName() + QStringLiteral(" deve ser diferente de zero."));
    if (m3.Zero() && !zero) throw Exception(Campo(c).DisplayName() + QStringLiteral(" deve ser zero."));
  }
  if (m3.Zero()) return;
  const Decimal q = valoresItem::QuantidadeM3(Dec("AD_MQTDE"), Dec("AD_MLARG"), Dec("AD_MCOMP"), m3);
  db::Field& qtd = Campo("QTDNEG");
  fiv::Liberado l(qtd);
  // Entered as text with at least four places, so that the quantity's own rule also renews pieces,
  // volume and total.
  qtd.SetText(q.TextoRegional(std::max(DecQtd(), 4), false));
}

// Purity needs three consents: a movement of type "N", the TOP and the product.
bool TfrmNotaItensGrade::DigitaPureza() {
  const int produto = ProdutoAtual();
  return CampoCab("TIPMOV") == QLatin1String("N") && CampoTOP("DIGPUREZA") == QLatin1String("S") && dmProd &&
         produto > 0 && dmProd->InfPureza(produto) == QLatin1String("S");
}

void TfrmNotaItensGrade::CalculaPrecoPureza() {
  if (!conv::EmEdicao(*dsetSingle) || !DigitaPureza()) return;
  const auto preco = valoresItem::PrecoPureza(Dec("VLRPTOPUREZA"), Dec("PERCPUREZA"), Dec("QTDNEG"), DecVlr());
  // No price can be worked out from the present values, so the item's price stays as it is.
  if (!preco) return;
  PoeDec("VLRUNIT", *preco);
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // Follows the write of VLRUNIT, whose change handler computes a total of its own, so this total
  // is the one that stays.
  PoeDec("VLRTOT", valoresItem::ValorTotal(Dec("QTDNEG"), *preco, EhCupomFiscal() && dm && dm->ChavesDV.TruncaTotalItem));
}

// Uses the sack count left by the last run of CalculaCampos, so that must have run for this row. A
// sack weight that was not read counts as 0.
void TfrmNotaItensGrade::CalculaPesoSacas() {
  if (!conv::EmEdicao(*dsetSingle) || !dsetSingle->FindField(QStringLiteral("PESO"))) return;
  const Decimal pesoSaca = Decimal::De(lidos_.value(QStringLiteral("DV_PESOSACA")).toDouble());
  PoeDec("PESO", valoresItem::PesoSacas(QtdSacasCalculada, pesoSaca));
}

// ---- calculated fields ----------------------------------------------------------------------------

void TfrmNotaItensGrade::CalculaCampos(db::DataSet& ds) {
  // Only fields that are really calculated are handed out, so a stored column with the same name
  // is never overwritten.
  auto campo = [&ds](const char* nome) -> db::Field* {
    db::Field* f = ds.FindField(QString::fromLatin1(nome));
    return f && f->IsCalculated() ? f : nullptr;
  };
  // Reads from the data set passed in, whereas the member Dec always reads dsetSingle.
  auto dec = [&ds](const char* nome) {
    db::Field* f = ds.FindField(QString::fromLatin1(nome));
    return f && !f->IsNull() ? Decimal::De(f->AsFloat()) : Decimal();
  };
  auto poe = [&](const char* nome, Decimal v) {
    if (db::Field* f = campo(nome)) f->SetAsFloat(v.Valor());
  };
  // Reset on each run, so that no other row's sacks remain when the dollar fields are absent.
  QtdSacasCalculada = {};
  // IPI and substitution count towards the foot's base unless the TOP says "N".
  const Decimal ipi = CampoTOP("SOMARIPI") != QLatin1String("N") ? dec("VLRIPI") : Decimal();
  const Decimal st = CampoTOP("SOMASUBST") != QLatin1String("N") ? dec("VLRSUBST") : Decimal();
  const Decimal liquido = dec("VLRTOT") - dec("VLRDESC") - dec("VLRREPRED");
  // 1.
  if (db::Field* f = campo("Tot-Desc"); f && f->Visible) {
    // Substitution is added on purchases, on returns ("D") and on notes of status "L". With total
    // 100, IPI 5, discount 10 and ST 8, a sale shows 95 before that status and 103 with it.
    const bool semST = !EhCompra && TipMov != QLatin1Char('D') && CampoCab("STATUSNOTA") != QLatin1String("L");
    poe("Tot-Desc", dec("VLRTOT") + ipi - dec("VLRDESC") - dec("VLRREPRED") + (semST ? Decimal() : dec("VLRSUBST")));
  }
  // 2. The share of the note foot.
  if (db::Field* f = campo("VLRDESCPE"); f && f->Visible && Cabecalho && Cabecalho->Active()) {
    valoresItem::TPe pe;
    pe.abaServicos = AbaServicos;
    auto cab = [this](const char* nome) {
      db::Field* c = Cabecalho->FindField(QString::fromLatin1(nome));
      return c && !c->IsNull() ? Decimal::De(c->AsFloat()) : Decimal();
    };
    // The item's own part goes in here and the header's totals below; a header field that is
    // missing or null counts as 0.
    pe.base = liquido + ipi + st;
    pe.totServ = cab("AD_TOTSERV");
    pe.vlrDescServ = cab("VLRDESCSERV");
    pe.totProd = cab("AD_TOTPROD");
    pe.vlrSeg = cab("VLRSEG");
    pe.vlrDestaque = cab("VLRDESTAQUE");
    pe.vlrJuro = cab("VLRJURO");
    pe.vlrDescTot = cab("VLRDESCTOT");
    pe.vlrEmb = cab("VLREMB");
    pe.ipiEmb = cab("IPIEMB");
    pe.vlrFrete = cab("VLRFRETE");
    pe.ipiEmbIncluso = CampoCab("TIPIPIEMB") == QLatin1String("I");
    pe.freteIncluso = CampoCab("TIPFRETE") == QLatin1String("S");
    const Decimal share = valoresItem::ParticipacaoPe(pe);
    poe("VLRDESCPE", share);
    // What is left after the foot: a base of 100 with a share of 3 gives 97. It is filled only
    // while VLRDESCPE is visible.
    poe("VLRLIQPE", pe.base - share);
  }
  // 3. and 4.
  if (db::Field* f = campo("VlrUnitPadrao"); f && f->Visible) poe("VlrUnitPadrao", dec("VLRUNIT"));
  const Decimal qtd = dec("QTDNEG");
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  const bool regra9 = dm && dm->ChavesDV.RegraTabela == 9 && !EhCompra;
  // Under table rule 9, purchases aside, the net unit price includes IPI and substitution whatever
  // the TOP says about adding them.
  poe("VLRLIQ", valoresItem::ValorLiquidoUnitario(regra9 ? liquido + dec("VLRIPI") + dec("VLRSUBST") : liquido, qtd));
  // 5. The product's texts and weights.
  const qint64 produto = ds.FieldByName(QStringLiteral("CODPROD")).AsInteger();
  if (produto > 0) {
    // Without the product module only the description can be looked up; the other texts and the
    // weights stay unfilled.
    if (!dmProd) {
      if (db::Field* d = campo("DESCRICAO")) d->SetValue(DescricaoProduto(produto));
    } else {
      const int p = static_cast<int>(produto);
      auto texto = [&](const char* nome, const QString& v) {
        if (db::Field* f = campo(nome); f && f->AsString() != v) f->SetValue(v);
      };
      texto("Referencia", dmProd->Referencia(p));
      texto("RefForn", dmProd->RefForn(p));
      texto("DESCRICAO", dmProd->DescrProd(p));
      texto("COMPLDESC", dmProd->ComplDesc(p));
      texto("MARCA", dmProd->Marca(p));
      texto("NCM", dmProd->NCM(p));
      if (db::Field* g = campo("CODGRUPOPROD")) g->SetValue(dmProd->CodGrupoProd(p));
      // Weights follow the stored quantity, which is in the product's own unit, and not the
      // quantity shown.
      poe("PESOLIQ", qtd * Decimal::De(dmProd->PesoLiq(p)));
      poe("PESOBRUTO", qtd * Decimal::De(dmProd->PesoBruto(p)));
    }
  }
  // 6. The billing origins of an order priced by partner and company.
  if (produto > 0 && TfrmNotaItensGrade::DmAtivo() && Cabecalho && Cabecalho->Active()) {
    const qint64 top = CampoCab("CODTIPOPER").toLongLong();
    // A side effect of the calculation: it opens the origins for the row being calculated, so
    // their data set follows that row.
    if (DmEst().PedidoComPrecoParceiro(QString(TipMov), static_cast<int>(top)))
      AbreOrigensFaturamento(produto, CampoCab("CODPARC").toLongLong(), top);
  }
  // 7. Dollar values of an indexed sale.
  if (campo("VLRTOTDOLAR")) {
    const Decimal totDolar = (qtd * dec("VLRUNITDOLAR")).Arredonda(2);
    poe("VLRTOTDOLAR", totDolar);
    const Decimal saca = Cabecalho && Cabecalho->Active() && Cabecalho->FindField(QStringLiteral("VLRSACADOLAR"))
                             ? Decimal::De(Cabecalho->FieldByName(QStringLiteral("VLRSACADOLAR")).AsFloat())
                             : Decimal();
    // 20 units at 2.00 dollars make 40.00, and at 8 dollars a sack that is 5 sacks. The figure is
    // also kept in the member because the weight rule needs it when the field is absent.
    QtdSacasCalculada = totDolar.Zero() || saca.Zero() ? Decimal() : (totDolar / saca).Arredonda(2);
    poe("QTDSACAS", QtdSacasCalculada);
  }
}

// ---- display texts of the coded fields -----------------------------------------------------------

void TfrmNotaItensGrade::dsetSingleCODTRIBGetText(const db::Field& campo, QString& texto, bool) {
  // A null code shows as blank and never reaches the list of texts.
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  CSTICMSGetText(campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCODTRIBSetText(db::Field& campo, const QString& texto) {
  // The helper writes the field itself, so the lock is lifted around it, as in the other coded
  // fields below.
  fiv::Liberado l(campo);
  CSTICMSSetText(campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCSTIPIGetText(const db::Field& campo, QString& texto, bool) {
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  SituacaoIPIGetText(campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCSTIPISetText(db::Field& campo, const QString& texto) {
  fiv::Liberado l(campo);
  SituacaoIPISetText(campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCODANTECIPSTGetText(const db::Field& campo, QString& texto, bool) {
  QStringList lista;
  // The same list is built for display and for entry, so that a text shown can be turned back into
  // its code.
  ListaMotivoST(lista);
  MotivoSTGetText(lista, campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCODANTECIPSTSetText(db::Field& campo, const QString& texto) {
  QStringList lista;
  ListaMotivoST(lista);
  fiv::Liberado l(campo);
  MotivoSTSetText(lista, campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCSOSNGetText(const db::Field& campo, QString& texto, bool) {
  QStringList lista;
  ListaCSOSN(lista);
  CSOSNGetText(lista, campo, texto);
}
void TfrmNotaItensGrade::dsetSingleCSOSNSetText(db::Field& campo, const QString& texto) {
  QStringList lista;
  ListaCSOSN(lista);
  fiv::Liberado l(campo);
  CSOSNSetText(lista, campo, texto);
}
void TfrmNotaItensGrade::SimNaoGetText(const db::Field& campo, QString& texto, bool) { texto = TextoSimNao(campo); }
void TfrmNotaItensGrade::SimNaoSetText(db::Field& campo, const QString& texto) {
  fiv::Liberado l(campo);
  GravaSimNao(campo, texto);
}

// The lot is searched exactly as given, so an item without one must be passed as it is stored.
// With no stock row the text is empty; with several statuses the first row counts.
QString TfrmNotaItensGrade::StatusLoteEstoque(qint64 produto, const QString& controle) {
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT DISTINCT STATUSLOTE FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE")};
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
  q.ParamByName(QStringLiteral("CONTROLE")).SetValue(controle);
  q.Open();
  return q.Eof() ? QString() : q.Fields(0).AsString();
}

void TfrmNotaItensGrade::queOrigFatAfterOpen() {
  // The number of rows is taken as the number of companies; the cursor then goes back to the first
  // row.
  QtdEmpresasFaturamento = queOrigFat->RecordCount();
  queOrigFat->First();
}

void TfrmNotaItensGrade::quelTOTCONOLHOGetText(const db::Field& campo, QString& texto, bool) {
  const QString olho = campo.AsString().trimmed();
  // Only "D" and "E" name an eye; any other value, also empty, serves both.
  texto = olho == QLatin1String("D") ? QStringLiteral("Direito")
          : olho == QLatin1String("E") ? QStringLiteral("Esquerdo")
                                       : QStringLiteral("Indiferente");
}

void TfrmNotaItensGrade::quelTGFLOCANALITICOGetText(const db::Field& campo, QString& texto, bool) {
  texto = TextoAnaliticoSintetico(campo);
}

void TfrmNotaItensGrade::AbreControlesLente(int produto) {
  // The open list is kept while the product stays the same, so rows changed meanwhile show up only
  // after another product was opened.
  if (quelTOTCON->Active() && quelTOTCON->ParamByName(QStringLiteral("CODPROD")).AsInteger() == produto) return;
  quelTOTCON->Close();
  quelTOTCON->ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
  quelTOTCON->Open();
}

void TfrmNotaItensGrade::queTGFEstNewRecord() {
  // The new row takes its key from the query's own parameters, so it belongs to the stock position
  // that was searched.
  for (const char* c : {"CODPROD", "CODEMP", "CODLOCAL", "CONTROLE"})
    queTGFEst->FieldByName(QString::fromLatin1(c)).SetValue(queTGFEst->ParamByName(QString::fromLatin1(c)).Value);
  queTGFEst->FieldByName(QStringLiteral("ESTOQUE")).SetAsFloat(0);
}

// ---- the handlers bound to the item fields --------------------------------------------------------

void TfrmNotaItensGrade::LigaRegrasCampos(db::DataSet& ds) {
  // Fields are looked up without being required, so one that is absent from this data set just
  // gets no handler.
  auto campo = [&ds](const char* nome) { return ds.FindField(QString::fromLatin1(nome)); };
  auto texto = [&](const char* nome, void (TfrmNotaItensGrade::*h)(db::Field&, const QString&)) {
    // The handlers hold a pointer to this form, so the fields must not call them after it is gone.
    if (db::Field* f = campo(nome)) f->OnSetText = [this, h](db::Field& c, const QString& t) { (this->*h)(c, t); };
  };
  auto mostra = [&](const char* nome, void (TfrmNotaItensGrade::*h)(const db::Field&, QString&, bool)) {
    if (db::Field* f = campo(nome))
      f->OnGetText = [this, h](const db::Field& c, QString& t, bool e) { (this->*h)(c, t, e); };
  };
  auto muda = [&](const char* nome, void (TfrmNotaItensGrade::*h)(db::Field&)) {
    if (db::Field* f = campo(nome)) f->OnChange = [this, h](db::Field& c) { (this->*h)(c); };
  };
  muda("CODPROD", &TfrmNotaItensGrade::dsetSingleCODPRODChange);
  // A quantity or unit price a caller assigns recomputes the total too.
  if (db::Field* f = campo("QTDNEG"))
    f->OnChange = [this](db::Field& c) {
      // The quantity's own rule runs first, so the total is computed on what it leaves behind.
      dsetSingleQTDNEGChange(c);
      CalculaTotal(true);
    };
  // Typed prices reach this too, through the write their text handler makes, which is why rules
  // that derive a price detach it.
  if (db::Field* f = campo("VLRUNIT")) f->OnChange = [this](db::Field&) { CalculaTotal(true); };
  muda("VLRIPI", &TfrmNotaItensGrade::dsetSingleVLRIPIChange);
  muda("VLRSUBST", &TfrmNotaItensGrade::dsetSingleVLRSUBSTChange);
  muda("CODLOCALORIG", &TfrmNotaItensGrade::dsetSingleCODLOCALORIGChange);
  muda("CONTROLE", &TfrmNotaItensGrade::dsetSingleCONTROLEChange);
  muda("CODVOL", &TfrmNotaItensGrade::dsetSingleCODVOLChange);
  muda("CODEMP", &TfrmNotaItensGrade::dsetSingleCODEMPChange);
  // Either purity input starts the price again; the rule itself checks that the item is one that
  // takes purity.
  if (db::Field* f = campo("PERCPUREZA")) f->OnChange = [this](db::Field&) { CalculaPrecoPureza(); };
  if (db::Field* f = campo("VLRPTOPUREZA")) f->OnChange = [this](db::Field&) { CalculaPrecoPureza(); };
  texto("QTDNEG", &TfrmNotaItensGrade::dsetSingleQTDNEGSetText);
  texto("VLRUNIT", &TfrmNotaItensGrade::dsetSingleVLRUNITSetText);
  texto("VlrUnitPadrao", &TfrmNotaItensGrade::dsetSingleVLRUNITSetText);
  texto("PERCDESC", &TfrmNotaItensGrade::dsetSinglePERCDESCSetText);
  texto("VLRTOT", &TfrmNotaItensGrade::dsetSingleVLRTOTSetText);
  texto("VLRDESC", &TfrmNotaItensGrade::dsetSingleVLRDESCSetText);
  // Decided when the handlers are bound: a later change of the parameter has no effect until they
  // are bound again.
  if (Ligado(QStringLiteral("EDITVLRUNITLIQ"))) texto("VLRLIQ", &TfrmNotaItensGrade::dsetSingleVLRLIQSetText);
  texto("VLRICMS", &TfrmNotaItensGrade::dsetSingleVLRICMSSetText);
  texto("PERCDESCBONIF", &TfrmNotaItensGrade::dsetSinglePERCDESCBONIFSetText);
  texto("VLRDESCBONIF", &TfrmNotaItensGrade::dsetSingleVLRDESCBONIFSetText);
  texto("VlrEmUn", &TfrmNotaItensGrade::dsetSingleVlrEmUnSetText);
  texto("ALTPRECO", &TfrmNotaItensGrade::dsetSingleALTPRECOSetText);
  texto("QTDPECA", &TfrmNotaItensGrade::dsetSingleQTDPECASetText);
  texto("LARGURA", &TfrmNotaItensGrade::dsetSingleMedidaSetText);
  texto("ALTURA", &TfrmNotaItensGrade::dsetSingleMedidaSetText);
  texto("CODLOCALORIG", &TfrmNotaItensGrade::dsetSingleCODLOCALORIGSetText);
  texto("USOPROD", &TfrmNotaItensGrade::dsetSingleUSOPRODSetText);
  texto("CODTRIB", &TfrmNotaItensGrade::dsetSingleCODTRIBSetText);
  texto("CSTIPI", &TfrmNotaItensGrade::dsetSingleCSTIPISetText);
  texto("CODANTECIPST", &TfrmNotaItensGrade::dsetSingleCODANTECIPSTSetText);
  texto("CSOSN", &TfrmNotaItensGrade::dsetSingleCSOSNSetText);
  texto("SOLCOMPRA", &TfrmNotaItensGrade::SimNaoSetText);
  texto("TERCEIROS", &TfrmNotaItensGrade::SimNaoSetText);
  texto("AD_PERCDESC", &TfrmNotaItensGrade::dsetSingleADPercDescSetText);
  texto("AD_PRECO", &TfrmNotaItensGrade::dsetSingleADPrecoSetText);
  mostra("QTDNEG", &TfrmNotaItensGrade::dsetSingleQTDNEGGetText);
  mostra("VLRUNIT", &TfrmNotaItensGrade::dsetSingleVLRUNITGetText);
  mostra("VLRLIQ", &TfrmNotaItensGrade::dsetSingleVLRUNITGetText);
  mostra("VlrUnitPadrao", &TfrmNotaItensGrade::dsetSingleVLRUNITGetText);
  mostra("VLRDESC", &TfrmNotaItensGrade::dsetSingleVLRDESCGetText);
  mostra("VlrEmUn", &TfrmNotaItensGrade::dsetSingleVlrEmUnGetText);
  mostra("ALTPRECO", &TfrmNotaItensGrade::dsetSingleALTPRECOGetText);
  mostra("CODLOCALORIG", &TfrmNotaItensGrade::dsetSingleCODLOCALORIGGetText);
  mostra("CODLOCALDEST", &TfrmNotaItensGrade::dsetSingleCODLOCALORIGGetText);
  mostra("USOPROD", &TfrmNotaItensGrade::dsetSingleUSOPRODGetText);
  mostra("CODTRIB", &TfrmNotaItensGrade::dsetSingleCODTRIBGetText);
  mostra("CSTIPI", &TfrmNotaItensGrade::dsetSingleCSTIPIGetText);
  mostra("CODANTECIPST", &TfrmNotaItensGrade::dsetSingleCODANTECIPSTGetText);
  mostra("CSOSN", &TfrmNotaItensGrade::dsetSingleCSOSNGetText);
  mostra("SOLCOMPRA", &TfrmNotaItensGrade::SimNaoGetText);
  mostra("TERCEIROS", &TfrmNotaItensGrade::SimNaoGetText);
  if (db::Field* f = campo("ATUALESTTERC"))
    f->OnGetText = [](const db::Field& c, QString& t, bool) { t = DescrAtualEstTerc(c.AsString().trimmed()); };
  if (db::Field* f = campo("INFPUREZA")) f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
  if (db::Field* f = campo("CODGRUPOPROD"))
    f->OnGetText = [](const db::Field& c, QString& t, bool) {
      // Without the main module, or for a null group, the plain code is shown instead of the
      // hierarchical one.
      TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
      t = dm && !c.IsNull() ? FormataCodigoHierarquico(c.AsInteger(), dm->HierGrupoProd.Largura,
                                                       dm->HierGrupoProd.Mascara)
                            : c.AsString();
    };
  for (const char* nome : {"CONTROLE", "CONTROLEDEST"})
    if (db::Field* f = campo(nome))
      f->OnGetText = [this](const db::Field& c, QString& t, bool) {
        // The product is read when the text is drawn, so the description follows the current item.
        // Without a product the lot is shown as stored.
        const int produto = ProdutoAtual();
        t = produto > 0 && TfrmNotaItensGrade::DmAtivo() ? RegistroDmEst::Instancia().DescrControleLente(produto, c.AsString())
                                     : c.AsString();
      };
}
