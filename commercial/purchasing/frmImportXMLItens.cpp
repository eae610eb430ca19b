// The items of the supplier's file: products, units, lots, taxes and the
// pending purchase orders they serve.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/unidadesAlternativas.h"
#include "commercial/purchasing/frmImportXML.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "platform/Erros.h"

namespace {
namespace frmImportXMLItens {

using num::Decimal;

// An empty optional writes nothing, so a tax value absent from the file stays unset in the row
// instead of being stored as an explicit zero.
void PoeOpcional(db::DataSet& ds, const char* nome, const std::optional<Decimal>& v) {
  if (v) conv::Campo(ds, nome).SetValue(v->Valor());
}

// A unit of a product: its main unit (QUANTIDADE 1, no kind) or an
// alternative one.
struct TUnidadeProduto {
  // Quantidade is the conversion factor and DivideMultiplica tells which way it applies; the main
  // unit leaves the latter empty.
  QString CodVol;
  Decimal Quantidade;
  QString DivideMultiplica;
};

// An empty list means the product is not in TGFPRO, and btnRegistrarCodProdFornecClick relies on
// that as its existence check. A product that exists yields at least its main unit. codVolProduto
// may be null, and is left as it was when the product is not found.
QList<TUnidadeProduto> UnidadesDoProduto(db::Connection& c, qint64 codProd, QString* codVolProduto) {
  QList<TUnidadeProduto> r;
  const QList<QVariantMap> pro = conv::Linhas(c, QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                              {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
  if (pro.isEmpty()) return r;
  const QString principal = conv::Texto(pro.first(), "CODVOL");
  if (codVolProduto) *codVolProduto = principal;
  for (const QVariantMap& l :
       conv::Linhas(c,
                    QStringLiteral("SELECT VOA.CODVOL, VOA.QUANTIDADE, VOA.DIVIDEMULTIPLICA FROM TGFVOA VOA"
                                   " WHERE VOA.CODPROD = :CODPROD ORDER BY VOA.CODVOL"),
                    {{QStringLiteral("CODPROD"), conv::Int(codProd)}}))
    r.append({conv::Texto(l, "CODVOL"), Decimal::De(conv::Numero(l, "QUANTIDADE")), conv::Texto(l, "DIVIDEMULTIPLICA")});
  r.append({principal, Decimal::Inteiro(1), QString()});
  // The main unit was appended last, so sorting puts it in its place among the alternatives. The
  // sort has to be stable: if an alternative row carries the same code as the main unit, the
  // alternative stays first, and callers that stop at the first match get that one.
  std::stable_sort(r.begin(), r.end(), [](const TUnidadeProduto& a, const TUnidadeProduto& b) { return a.CodVol < b.CodVol; });
  return r;
}

// A quantity of the unit in the product's own unit, through the one
// conversion of alternative units (a blank kind reads as that conversion
// reads it).
Decimal NaUnidadeDoProduto(Decimal qtd, const TUnidadeProduto& u) {
  // A factor of 1 changes nothing and a factor of 0 cannot convert, so both give the quantity back
  // as it came. The same happens below when the conversion yields no value.
  if (u.Quantidade == Decimal::Inteiro(1) || u.Quantidade.Zero()) return qtd;
  return unidades::QtdDaUnidade(qtd, {u.Quantidade, u.DivideMultiplica, Decimal()}).value_or(qtd);
}

}  // namespace frmImportXMLItens
}  // namespace

using namespace frmImportXMLItens;

// Rebuilds memTGFITE and Lotes from the det elements of the note. Each row is filled from the
// file, matched to a product by ProcuraProduto, given a unit by DefineUnidade and then posted.
// FaltaProduto ends up true if one row or more lacks a product or unit, and CarregaPedidos refuses
// to run in that state.
void TfrmImportXML::LeItens() {
  VariosLotes = false;
  FaltaProduto = false;
  memTGFITE->Close();
  memTGFITE->Open();
  Lotes.clear();
  db::MemoryTable& m = *memTGFITE;
  // Controls stay disabled while the rows are appended; both the normal end and the catch block
  // must enable them again.
  m.DisableControls();
  try {
    for (const nfe::TElementoNFe* det : InfNFe->FilhosChamados(QStringLiteral("det"))) {
      const nfe::TElementoNFe* prod = det->Filho(QStringLiteral("prod"));
      if (!prod) continue;
      auto texto = [prod](const char* n) { return prod->TextoDe(QString::fromLatin1(n)); };
      m.Append();
      conv::Campo(m, "CODLOCAL").SetValue(LocalPadrao);
      conv::Campo(m, "SEQUENCIA").SetValue(det->Atributo(QStringLiteral("nItem")).toInt());
      conv::Campo(m, "UNIDADE").SetAsString(texto("uCom"));
      const Decimal qtd = nfe::Numero(texto("qCom"));
      const Decimal vlrTot = nfe::Numero(texto("vProd"));
      // The numeric fields are set only when their tag has text, which keeps a missing tag
      // distinct from a zero in the file.
      if (!texto("qCom").isEmpty()) conv::Campo(m, "QTDNEG").SetValue(qtd.Valor());
      if (!texto("vUnCom").isEmpty()) conv::Campo(m, "VLRUNIT").SetValue(nfe::Numero(texto("vUnCom")).Valor());
      if (!texto("vProd").isEmpty()) conv::Campo(m, "VLRTOT").SetValue(vlrTot.Valor());
      if (!texto("vDesc").isEmpty()) conv::Campo(m, "VLRDESC").SetValue(nfe::Numero(texto("vDesc")).Valor());
      conv::Campo(m, "CODCFO").SetValue(texto("CFOP").toInt());
      conv::Campo(m, "GTINNFE").SetAsString(texto("cEAN"));
      conv::Campo(m, "PRODUTONFE").SetAsString(texto("cProd"));
      conv::Campo(m, "PRODUTO").SetAsString(texto("xProd"));
      conv::Campo(m, "CONTROLE").SetAsString(QStringLiteral(" "));
      // The search returns 0 when it cannot settle on one product. That 0 is stored too, since
      // DefineUnidade reads CODPROD from the row to decide whether the user has to pick a product.
      const qint64 codProd = ProcuraProduto(texto("cProd"), texto("cEAN"), texto("xProd"));
      conv::Campo(m, "CODPROD").SetValue(codProd);
      const QString infAd = det->TextoDe(QStringLiteral("infAdProd"));
      // The additional information is cut to its first 4000 characters before it goes into the
      // row.
      if (!infAd.isEmpty()) conv::Campo(m, "OBSERVACAO").SetAsString(infAd.left(4000));
      // Lots of medicines.
      const QList<const nfe::TElementoNFe*> meds = prod->FilhosChamados(QStringLiteral("med"));
      // CONTLOTE holds the number of med groups of the item, 0 when there are none.
      conv::Campo(m, "CONTLOTE").SetValue(static_cast<int>(meds.size()));
      if (meds.size() > 1) VariosLotes = true;
      for (const nfe::TElementoNFe* med : meds) {
        TLoteXML l;
        // The item's SEQUENCIA ties the lot to its row. Lotes keeps the lots of all items in one
        // list, and MostraFilhos picks out those of the current row by this number.
        l.Sequencia = conv::Campo(m, "SEQUENCIA").AsInteger();
        l.Qtd = nfe::Numero(med->TextoDe(QStringLiteral("qLote")));
        l.Lote = med->TextoDe(QStringLiteral("nLote"));
        l.DtVal = nfe::Data(med->TextoDe(QStringLiteral("dVal")));
        l.DtFab = nfe::Data(med->TextoDe(QStringLiteral("dFab")));
        Lotes.push_back(l);
      }
      const nfe::TIPIItem ipi = nfe::LeIPI(*det, vlrTot);
      if (ipi.Presente) {
        if (!ipi.CST.isEmpty()) conv::Campo(m, "CSTIPI").SetValue(ipi.CST.toInt());
        PoeOpcional(m, "BASEIPI", ipi.Base);
        PoeOpcional(m, "VLRIPI", ipi.Valor);
        PoeOpcional(m, "ALIQIPI", ipi.Aliquota);
      }
      const nfe::TICMSItem icms = nfe::LeICMS(*det);
      // An empty group means no ICMS data was read, so CODTRIB stays unset rather than becoming 0.
      if (!icms.Grupo.isEmpty()) {
        conv::Campo(m, "CODTRIB").SetValue(icms.CST.toInt());
        PoeOpcional(m, "BASEICMS", icms.Base);
        PoeOpcional(m, "ALIQICMS", icms.Aliquota);
        PoeOpcional(m, "VLRICMS", icms.Valor);
        PoeOpcional(m, "BASESUBSTIT", icms.BaseST);
        PoeOpcional(m, "VLRSUBST", icms.ValorST);
      }
      // This must come after UNIDADE and CODPROD are filled, because it reads both from the row,
      // and before the check below, which looks at the CODVOL it may set.
      DefineUnidade();
      // One incomplete row is enough, and later complete rows do not reset the flag.
      if (codProd == 0 || conv::Campo(m, "CODVOL").AsString().trimmed().isEmpty()) FaltaProduto = true;
      m.Post();
    }
  } catch (...) {
    // A row left half filled by the exception is dropped before the controls come back, and the
    // exception then goes on to the caller.
    if (conv::EmEdicao(m)) m.Cancel();
    m.EnableControls();
    m.First();
    throw;
  }
  m.EnableControls();
  m.First();
}

// Returns the product for a supplier's item, or 0 when there is none or more than one candidate.
// The partner's own registration in TGFPAP comes first, then the GTIN, then the supplier's
// reference, and last the description. A later search runs only if the earlier codes are unknown
// in TGFPRO.
qint64 TfrmImportXML::ProcuraProduto(const QString& cProd, const QString& cEAN, const QString& xProd) {
  db::Connection& c = dm_.dba;
  const qint64 codParc = conv::Inteiro(*Cabecalho, "CODPARC");
  const QVariant pap = c.SelectValue(
      QStringLiteral("SELECT CODPROD FROM TGFPAP WHERE CODPARC = :CODPARC AND CODPROPARC = :CODPROD"),
      {{QStringLiteral("CODPARC"), conv::Int(codParc)}, {QStringLiteral("CODPROD"), conv::Txt(cProd)}});
  // A registered code wins outright and is not checked against the origin order.
  if (!pap.isNull() && pap.toLongLong() != 0) return pap.toLongLong();
  // Within the origin order's products when the note has one.
  const QString origem = QStringLiteral(
      " AND (:NUNOTAORIG = 0 OR EXISTS (SELECT 1 FROM TGFITE I WHERE I.NUNOTA = :NUNOTAORIG AND I.CODPROD = PRO.CODPROD))");
  // With NuNotaOrig at 0 the first half of the condition is true and the search covers all
  // products.
  const conv::Binds orig = {{QStringLiteral("NUNOTAORIG"), conv::Int(NuNotaOrig)}};
  QSet<qint64> achados;
  auto procura = [&](const QString& condicao, const QString& nome, const QString& valor) {
    conv::Binds b = orig;
    b.append({nome, conv::Txt(valor)});
    for (const QVariantMap& l :
         conv::Linhas(c, QStringLiteral("SELECT DISTINCT PRO.CODPROD FROM TGFPRO PRO WHERE ") + condicao + origem, b))
      achados.insert(conv::Inteiro(l, "CODPROD"));
  };
  // This check leaves out the origin order on purpose of the search sequence: a GTIN that belongs
  // to a product outside that order finds nothing in procura, yet still counts as known. The
  // search then ends with 0 instead of falling back to a weaker match by reference or description.
  auto existe = [&](const char* coluna, const QString& valor) {
    return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE %1 = :V").arg(QLatin1String(coluna)),
                         {{QStringLiteral("V"), conv::Txt(valor)}})
               .toLongLong() > 0;
  };
  // An empty GTIN (or "SEM GTIN") names no product: the other searches run.
  const QString gtin = cEAN.trimmed();
  const bool comGtin = !gtin.isEmpty() && gtin.toUpper() != QLatin1String("SEM GTIN");
  bool porGtin = false, porRef = false;
  if (comGtin) {
    procura(QStringLiteral("PRO.REFERENCIA = :REFERENCIA"), QStringLiteral("REFERENCIA"), gtin);
    porGtin = existe("REFERENCIA", gtin);
  }
  if (!porGtin && !cProd.isEmpty()) {
    procura(QStringLiteral("PRO.REFFORN = :REFFORN"), QStringLiteral("REFFORN"), cProd);
    porRef = existe("REFFORN", cProd);
  }
  // The description matches anywhere in DESCRPROD. If the file says PARAFUSO and the products are
  // PARAFUSO 10 and PARAFUSO 12, both are found and the result is 0.
  if (!porGtin && !porRef && !xProd.isEmpty())
    procura(QStringLiteral("PRO.DESCRPROD LIKE :DESCRPROD"), QStringLiteral("DESCRPROD"),
            QStringLiteral("%") + xProd + QStringLiteral("%"));
  // Two or more products are as good as none: the choice is left to the user.
  return achados.size() == 1 ? *achados.begin() : 0;
}

// Works on the current row, which must be in edit mode. GCOD becomes true when no product was
// found, and that is what enables the product picker and permits the registration of the
// supplier's code. CODVOL is left alone when the file's unit is not one of the product's units.
void TfrmImportXML::DefineUnidade() {
  db::DataSet& m = *memTGFITE;
  conv::Campo(m, "QTDUNDPADRAO").SetValue(0.0);
  const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
  if (codProd == 0) {
    conv::Campo(m, "GCOD").SetAsBoolean(true);
    return;
  }
  conv::Campo(m, "GCOD").SetAsBoolean(false);
  QString principal;
  const QString unidade = conv::Campo(m, "UNIDADE").AsString();
  for (const TUnidadeProduto& u : UnidadesDoProduto(dm_.dba, codProd, &principal)) {
    // The comparison is exact, so a unit written in another letter case does not match.
    if (u.CodVol != unidade) continue;
    // An alternative with factor 1 is equivalent to the main unit, so the main code is stored.
    // With main unit UN and an alternative PC of QUANTIDADE 1, an item in PC gets UN, while a CX
    // of 12 keeps CX.
    conv::Campo(m, "CODVOL").SetAsString(u.Quantidade == Decimal::Inteiro(1) ? principal : u.CodVol);
    break;
  }
}

// Derives the product-unit fields (CODVOLPRO, QTDNEGPRO, VLRUNITPRO, QTDUNDPADRAO) from the
// quantity, price and unit of the row. Without a product, or with one missing from TGFPRO, it
// returns early and leaves them as they are.
void TfrmImportXML::memTGFITEBeforePost() {
  db::DataSet& m = *memTGFITE;
  const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
  if (codProd == 0) return;
  const QList<QVariantMap> pro = conv::Linhas(dm_.dba, QStringLiteral("SELECT CODVOL, USOPROD FROM TGFPRO WHERE CODPROD = :C"),
                                              {{QStringLiteral("C"), conv::Int(codProd)}});
  if (pro.isEmpty()) return;
  const QString principal = conv::Texto(pro.first(), "CODVOL");
  conv::Campo(m, "USOPROD").SetAsString(conv::Texto(pro.first(), "USOPROD"));
  conv::Campo(m, "CODVOLPRO").SetAsString(principal);
  const Decimal qtd = conv::Quantia(m, "QTDNEG"), unit = conv::Quantia(m, "VLRUNIT");
  // Quantity and price start as copies of the file's values, so a row in the main unit, or with no
  // unit yet, carries them over unconverted.
  Decimal qtdPro = qtd, unitPro = unit, padrao;
  const QString codVol = conv::Campo(m, "CODVOL").AsString().trimmed();
  // The decimals of converted alternative-unit values (the product's value
  // decimals when none are set).
  const int casas = DmEst().DecimaisComerciais() > 0 ? DmEst().DecimaisComerciais() : CriarDmProd().DecVlr(static_cast<int>(codProd));
  if (!codVol.isEmpty()) {
    padrao = qtd;
    if (codVol != principal) {
      // The alternative unit converts only when its QUANTIDADE is not 1;
      // the standard-unit quantity goes through the same conversion, so an
      // item completed by hand has it too.
      for (const TUnidadeProduto& u : UnidadesDoProduto(dm_.dba, codProd, nullptr)) {
        // Skipping the factor 0 also keeps it out of the price division below.
        if (u.CodVol != codVol || u.Quantidade == Decimal::Inteiro(1) || u.Quantidade.Zero()) continue;
        const bool divide = unidades::Divide(u.DivideMultiplica);
        qtdPro = NaUnidadeDoProduto(qtd, u).Arredonda(casas);
        // The price goes the opposite way to the quantity, so that the total holds apart from
        // rounding. If 5 CX become 60 UN with a factor of 12, a price of 24 per CX becomes 24 / 12
        // = 2 per UN, and both sides give 120.
        unitPro = (divide ? unit * u.Quantidade : unit / u.Quantidade).Arredonda(casas);
        // Same conversion as QTDNEGPRO but rounded to DecVlrVolAlt decimals, so the two quantities
        // can differ in their last digits.
        padrao = NaUnidadeDoProduto(qtd, u).Arredonda(DecVlrVolAlt);
        break;
      }
    }
  }
  conv::Campo(m, "QTDNEGPRO").SetValue(qtdPro.Valor());
  conv::Campo(m, "VLRUNITPRO").SetValue(unitPro.Valor());
  conv::Campo(m, "QTDUNDPADRAO").SetValue(padrao.Valor());
}

// Brings the child tables and the editors in line with the current row. ProdutoEscolhido also
// calls it directly, so it has to work without an actual move between rows, and with an empty
// table.
void TfrmImportXML::memTGFITEAfterScroll() {
  db::DataSet& m = *memTGFITE;
  MostraFilhos();
  const bool temLinha = m.Active() && m.RecordCount() > 0;
  const bool gcod = temLinha && conv::Campo(m, "GCOD").AsBoolean();
  looProd->setEnabled(gcod);
  btnLooProd->setEnabled(gcod);
  looProd->setText(temLinha ? QString::number(conv::Campo(m, "CODPROD").AsInteger()) : QString());
  // The unit can be chosen by hand only while the row has none.
  const bool semUnidade = temLinha && conv::Campo(m, "CODVOL").AsString().trimmed().isEmpty();
  looVolume->setEnabled(semUnidade);
  looVolume->clear();
  // The combo holds just the row's current unit here; looVolumeClick replaces it with the
  // product's full list.
  if (temLinha) looVolume->addItem(conv::Campo(m, "CODVOL").AsString(), conv::Campo(m, "CODVOL").AsString());
  if (!conv::Campo(m, "CONTROLE").Visible || !temLinha) return;
  const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
  TdmProd& prod = CriarDmProd();
  cbLISTA->clear();
  // Only the control type S offers a list of values. For the other types, and for a row without
  // product, the list stays empty and disabled, and the generic label replaces the title a
  // previous row may have set.
  if (codProd == 0 || prod.TipContEst(static_cast<int>(codProd)) != QLatin1String("S")) {
    conv::Campo(m, "CONTROLE").DisplayLabel = QStringLiteral("Controle");
    cbLISTA->setEnabled(false);
    lblLISTA->setText(QStringLiteral("Controle:"));
    return;
  }
  const QString titulo = prod.TitContEst(static_cast<int>(codProd));
  conv::Campo(m, "CONTROLE").DisplayLabel = titulo;
  const QString lista =
      dm_.dba.SelectValue(QStringLiteral("SELECT LISCONTEST FROM TGFPRO WHERE CODPROD = :C"), {{QStringLiteral("C"), conv::Int(codProd)}})
          .toString();
  // LISCONTEST holds one value per line, with either kind of line break; blank lines add no entry.
  for (const QString& l : lista.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)) cbLISTA->addItem(l);
  cbLISTA->setEnabled(true);
  lblLISTA->setText(titulo + QLatin1Char(':'));
}

// The lots and origin orders of the current item.
void TfrmImportXML::MostraFilhos() {
  const bool temLinha = memTGFITE->Active() && memTGFITE->RecordCount() > 0;
  // Without a current row the sequence is -1, so that no lot or order is picked up and both tables
  // end up empty.
  const int seq = temLinha ? static_cast<int>(conv::Campo(*memTGFITE, "SEQUENCIA").AsInteger()) : -1;
  memLotes->Close();
  memLotes->Open();
  for (const TLoteXML& l : Lotes) {
    if (l.Sequencia != seq) continue;
    memLotes->Append();
    conv::Campo(*memLotes, "SEQUENCIA").SetValue(l.Sequencia);
    conv::Campo(*memLotes, "LOTE").SetAsString(l.Lote);
    conv::Campo(*memLotes, "QTD").SetValue(l.Qtd.Valor());
    // A lot without a validity or manufacturing date leaves the field unset.
    if (l.DtVal) conv::Campo(*memLotes, "DTVAL").SetValue(*l.DtVal);
    if (l.DtFab) conv::Campo(*memLotes, "DTFAB").SetValue(*l.DtFab);
    memLotes->Post();
  }
  memLotes->First();
  quePedidos->Close();
  quePedidos->Open();
  for (const TPedidoXML& p : Pedidos) {
    if (p.Sequencia != seq) continue;
    quePedidos->Append();
    conv::Campo(*quePedidos, "NUMNOTA").SetValue(p.NumNota);
    conv::Campo(*quePedidos, "DTNEG").SetValue(p.DtNeg);
    conv::Campo(*quePedidos, "QTDATENDIDA").SetValue(p.QtdAtendida.Valor());
    conv::Campo(*quePedidos, "NUNOTAORIG").SetValue(p.NuNotaOrig);
    conv::Campo(*quePedidos, "SEQUENCIAORIG").SetValue(p.SequenciaOrig);
    conv::Campo(*quePedidos, "SEQUENCIA").SetValue(p.Sequencia);
    quePedidos->Post();
  }
  quePedidos->First();
}

// Spreads the quantity of each item over purchase order lines, filling Pedidos with the links and
// QTDPED with the amount covered. With an origin order the candidates are the links already
// recorded in TGFVAR for this note; without one they are the partner's pending order lines for the
// product, oldest first.
void TfrmImportXML::CarregaPedidos() {
  if (FaltaProduto) throw Exception(QString::fromUtf8("Item sem código de produto ou cód.unidade."));
  Pedidos.clear();
  db::MemoryTable& m = *memTGFITE;
  const qint64 nuNota = conv::Inteiro(*Cabecalho, "NUNOTA");
  const conv::Binds cab = {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(*Cabecalho, "CODPARC"))},
                           {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(*Cabecalho, "CODEMP"))},
                           {QStringLiteral("NUNOTAORIG"), conv::Int(NuNotaOrig)}};
  m.DisableControls();
  try {
    for (m.First(); !m.Eof(); m.Next()) {
      const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
      const Decimal qtdNeg = conv::Quantia(m, "QTDNEG");
      Decimal qtdPed;
      QList<QVariantMap> candidatos;
      if (NuNotaOrig != 0) {
        candidatos = conv::Linhas(
            dm_.dba,
            QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, VAR.QTDATENDIDA AS QTD, CAB.NUMNOTA, CAB.DTNEG"
                           " FROM TGFVAR VAR JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG"
                           " JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"
                           " WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTAORIG AND ITE.CODPROD = :CODPROD"
                           " AND VAR.NUNOTA <> VAR.NUNOTAORIG ORDER BY ITE.SEQUENCIA"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
             {QStringLiteral("NUNOTAORIG"), conv::Int(NuNotaOrig)},
             {QStringLiteral("CODPROD"), conv::Int(codProd)}});
      } else {
        conv::Binds b = cab;
        b.append({QStringLiteral("CODPROD"), conv::Int(codProd)});
        candidatos = conv::Linhas(
            dm_.dba,
            QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG - ITE.QTDENTREGUE AS QTD, CAB.DTNEG, CAB.NUMNOTA"
                           " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                           " WHERE CAB.CODPARC = :CODPARC AND CAB.PENDENTE = 'S' AND CAB.STATUSNOTA = 'L' AND CAB.TIPMOV = 'O'"
                           " AND ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S' AND ITE.QTDNEG > ITE.QTDENTREGUE"
                           " AND ITE.CODEMP = :CODEMP AND (:NUNOTAORIG = 0 OR CAB.NUNOTA = :NUNOTAORIG)"
                           " ORDER BY CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA"),
            b);
      }
      for (const QVariantMap& cand : candidatos) {
        // Stops once the item is covered. An item of 10 against lines with 6 and 7 available takes
        // 6 from the first and 4 from the second, and a third line is not touched. With the first
        // line alone, QTDPED stays at 6.
        if (qtdPed >= qtdNeg) break;
        const Decimal qtd = Decimal::De(conv::Numero(cand, "QTD"));
        TPedidoXML p;
        p.Sequencia = static_cast<int>(conv::Campo(m, "SEQUENCIA").AsInteger());
        p.NuNotaOrig = conv::Inteiro(cand, "NUNOTA");
        p.SequenciaOrig = static_cast<int>(conv::Inteiro(cand, "SEQUENCIA"));
        p.NumNota = conv::Inteiro(cand, "NUMNOTA");
        p.DtNeg = cand.value(QStringLiteral("DTNEG")).toDate();
        // Takes the smaller of what the line offers and what the item still needs, so qtdPed does
        // not pass qtdNeg.
        p.QtdAtendida = qtdNeg - qtdPed >= qtd ? qtd : qtdNeg - qtdPed;
        qtdPed += p.QtdAtendida;
        Pedidos.push_back(p);
      }
      m.Edit();
      conv::Campo(m, "QTDPED").SetValue(qtdPed.Valor());
      m.Post();
    }
    // This pass runs after all rows have their QTDPED. It only adds messages to memErros and does
    // not stop the import: an item of 10 with 0 covered is reported as having no order, one with 6
    // covered as larger than its order.
    if (ExigeCotacao == QLatin1String("S"))
      for (m.First(); !m.Eof(); m.Next()) {
        if (conv::Quantia(m, "QTDNEG") == conv::Quantia(m, "QTDPED")) continue;
        memErros->appendPlainText(QStringLiteral("Produto ") + conv::Campo(m, "PRODUTO").AsString() +
                                  (conv::Quantia(m, "QTDPED").Zero() ? QStringLiteral(" sem pedido.") : QStringLiteral(" maior que pedido.")));
      }
  } catch (...) {
    m.EnableControls();
    throw;
  }
  m.EnableControls();
  m.First();
  // Pedidos has just been rebuilt, so the child tables must be refilled for the row now current.
  MostraFilhos();
}

// Records in TGFPAP which product the partner's code stands for, the table ProcuraProduto reads
// first, so the next file from this partner finds it directly. It needs a row still marked by
// GCOD, for which a product has been chosen.
void TfrmImportXML::btnRegistrarCodProdFornecClick() {
  db::DataSet& m = *memTGFITE;
  const qint64 codParc = conv::Inteiro(*Cabecalho, "CODPARC");
  if (codParc == 0) throw Exception(QStringLiteral("Parceiro deve ser informado."));
  if (!conv::Campo(m, "GCOD").AsBoolean()) throw Exception(QString::fromUtf8("Só pode registrar produtos não encontrados."));
  const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
  if (codProd == 0 || UnidadesDoProduto(dm_.dba, codProd, nullptr).isEmpty())
    throw Exception(QString::fromUtf8("Informe um código de produto válido."));
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAP (CODPARC, CODPROD, CODPROPARC) VALUES (:CODPARC, :CODPROD, :CODPROPARC)"),
                  {{QStringLiteral("CODPARC"), conv::Int(codParc)},
                   {QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("CODPROPARC"), conv::Txt(conv::Campo(m, "PRODUTONFE").AsString())}});
  // GCOD is cleared only after the insert has gone through; if the insert throws, the row remains
  // open for another attempt.
  if (!conv::EmEdicao(m)) m.Edit();
  conv::Campo(m, "GCOD").SetAsBoolean(false);
  m.Post();
  ui::ShowMessage(QStringLiteral("Registrado."));
}

void TfrmImportXML::looProdCustomDlg() {
  // The price and stock query as the product picker: the partner's pending
  // purchase orders' products; the code picked comes back through
  // ProdutoEscolhido.
  TfrmConsPreEst& picker = RegistroFrmConsPreEst::Instancia();
  const qint64 codParc = conv::Inteiro(*Cabecalho, "CODPARC");
  picker.DefineSolicitante(this, codParc);
  picker.ListaPendentesParceiro(codParc, QStringLiteral("C"), true);
  picker.Exibe();
}

// Stores the picked product in the current row. GCOD stays true, which is what still lets the user
// register the supplier's code afterwards.
void TfrmImportXML::ProdutoEscolhido(qint64 codProd) {
  db::DataSet& m = *memTGFITE;
  if (!m.Active() || m.RecordCount() == 0) return;
  if (!conv::EmEdicao(m)) m.Edit();
  conv::Campo(m, "CODPROD").SetValue(codProd);
  m.Post();
  // The current row has not changed, so the editors and lists are refreshed by hand.
  memTGFITEAfterScroll();
}

void TfrmImportXML::looVolumeClick() {
  db::DataSet& m = *memTGFITE;
  looVolume->clear();
  if (!m.Active() || m.RecordCount() == 0) return;
  for (const TUnidadeProduto& u : UnidadesDoProduto(dm_.dba, conv::Campo(m, "CODPROD").AsInteger(), nullptr)) {
    const QString descr = dm_.dba
                              .SelectValue(QStringLiteral("SELECT DESCRVOL FROM TGFVOL WHERE CODVOL = :C"),
                                           {{QStringLiteral("C"), conv::Txt(u.CodVol)}})
                              .toString();
    // The text shows code and description, while the bare unit code travels as the item's data.
    looVolume->addItem(u.CodVol + QStringLiteral(" - ") + descr, u.CodVol);
  }
}

// Receives the picker's answer as a posted-style event and hands the product code to
// ProdutoEscolhido. Both the event type and the class must match; otherwise the event goes on to
// the base form.
bool TfrmImportXML::event(QEvent* e) {
  if (e->type() == static_cast<QEvent::Type>(ui::MSG_ESCOLHE_PRODUTO)) {
    if (auto* m = dynamic_cast<TEventoMensagemItens*>(e)) {
      const qint64 codProd = m->Parametro;
      Protegido([&] { ProdutoEscolhido(codProd); });
      return true;
    }
  }
  return TfTovr1::event(e);
}
