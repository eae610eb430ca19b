// "Gravar": the file's items written into the note (one item per lot, stock
// rows of the lots, order links) or the note's existing items checked
// against the file; taxes, totals and titles compared, titles adjusted to
// the instalments, every divergence recorded as a follow-up entry. All of it
// in one transaction.
#include <QScopeGuard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "pricing/dmProd.h"
#include "commercial/purchasing/frmImportXML.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Conflito.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmImportXMLGrava {

using num::Decimal;

// A number as a user types it (regional decimal separator, no thousands
// marks, no trailing zeros), for the item rules' text entry.
QString Digitado(Decimal v) {
  // Texto is taken to write a decimal point: where the regional separator is a comma, 12.5 becomes
  // 12,5, the form the SetText calls in IncluiItem and ExplodeLotes are given.
  QString t = v.Texto(-1);
  t.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
  return t;
}
// A number in a divergence text.
QString Mostra(Decimal v) { return Digitado(v); }

// One tax column to compare. campo names the column both in the XML list and in the note's item; a
// difference above tolerancia is recorded with the texts calc and xml; soComValorXml leaves the
// column out when the file's value is zero.
struct TParImposto {
  const char* campo;
  Decimal tolerancia;
  const char* calc;
  const char* xml;
  bool soComValorXml;
};
const TParImposto* ParesImpostos() {
  // Built at the first call and shared by the check road and ComparaImpostos. Both loops stop at
  // the row whose campo is null, so that row has to stay the last one.
  static const TParImposto pares[] = {
      {"BASEIPI", Decimal::DeUnidades(5, 1), " Base IPI calc:", " Base IPI XML:", false},
      {"VLRIPI", Decimal::DeUnidades(5, 1), " Valor IPI calc:", " Valor IPI XML:", false},
      {"ALIQIPI", Decimal::DeUnidades(5, 2), " Alíquota IPI calc:", " Alíquota IPI XML:", false},
      {"BASEICMS", Decimal::DeUnidades(5, 1), " Base ICMS calc:", " Base ICMS XML:", false},
      {"VLRICMS", Decimal::DeUnidades(5, 1), " Valor ICMS calc:", " Valor ICMS XML:", false},
      {"ALIQICMS", Decimal::DeUnidades(5, 2), " Alíquota ICMS calc:", " Alíquota ICMS XML:", false},
      {"BASESUBSTIT", Decimal::DeUnidades(5, 1), " Base S.T.:", " Base S.T.XML:", true},
      {"VLRSUBST", Decimal::DeUnidades(5, 1), " Valor S.T.calc:", " Valor S.T.XML:", true},
      {nullptr, Decimal(), nullptr, nullptr, false}};
  return pares;
}

// The note's item rows as read when "Gravar" began (the check road).
struct TItemNota {
  // linha is a copy of the database row, so the check can replace taxes in it without touching the
  // table. existeXml is set once an XML item has found this row by its product.
  qint64 codProd = 0;
  QVariantMap linha;
  bool existeXml = false;
};

}  // namespace frmImportXMLGrava
}  // namespace

using namespace frmImportXMLGrava;

// Moves the list's cursor and throws at the first item without a product or with a blank unit.
// btnGravarClick calls it before the transaction begins, so nothing has to be undone.
void TfrmImportXML::ExigeItensCompletos() {
  db::MemoryTable& m = *memTGFITE;
  for (m.First(); !m.Eof(); m.Next())
    if (conv::Campo(m, "CODPROD").AsInteger() == 0 || conv::Campo(m, "CODVOL").AsString().trimmed().isEmpty())
      throw Exception(QString::fromUtf8("Código de produto ou cód.unidade não encontrados para alguns itens."));
}

// Takes the note's lock, then chooses between two roads by whether the note already has items:
// checking them against the file, or writing the file's items. Both roads end with totals, titles,
// the last follow-up entry and confirma, in that order. The window closes by itself only when both
// divergence memos are empty.
void TfrmImportXML::btnGravarClick() {
  if (!Cabecalho || !memTGFITE->Active()) return;
  db::MemoryTable& m = *memTGFITE;
  m.DisableControls();
  // Declared before the transaction objects, so it is destroyed after them: the grid comes back,
  // on the first item, on return and on exception alike.
  struct TLibera {
    db::MemoryTable& m;
    ~TLibera() {
      m.EnableControls();
      if (m.Active()) m.First();
    }
  } libera{m};
  // The flag is cleared only after the check passes, so a refused attempt is checked again next
  // time. The origin orders are loaded again because the items have received their products since.
  if (FaltaProduto) {
    ExigeItensCompletos();
    FaltaProduto = false;
    CarregaPedidos();
  }
  memErrosItens->clear();
  // One server time for the whole run: the entries PostaAcompanhamento inserts take both DHOCOR
  // and HRACT from it.
  MomentoReferencia = dm_.DataHoraServidor();
  // The header has to be in TGFCAB before the lock is taken: TravaEReleNota selects the note by
  // NUNOTA and refuses one it does not find.
  if (conv::EmEdicao(*Cabecalho)) Cabecalho->Post();
  const qint64 nuNota = conv::Inteiro(*Cabecalho, "NUNOTA");
  // -1 means that no entry is open, and PostaAcompanhamento then returns at once. Zero would not
  // do, because RegistraDivergencia uses 0 as the sequence when the list is empty.
  seqAcomp_ = -1;
  textoAcomp_.clear();
  nuAcomp_ = 0;
  // One transaction around everything "Gravar" writes: the products tab's
  // batch when the header gave its tab (its items' stores stay inside it),
  // else a transaction of our own.
  std::unique_ptr<TfrmNotaItens::TLote> lote = AbaProdutos ? AbaProdutos->IniciaLote() : nullptr;
  std::optional<db::Transaction> transacao;
  if (!lote) transacao.emplace(dm_.dba);
  // Called once on each road, after the last write. An exception before it leaves the batch or the
  // transaction unconfirmed, and the writing goes back.
  auto confirma = [&] {
    if (lote)
      lote->Confirma();
    else
      transacao->Commit();
  };
  // The items decide the road; they are read under the note's lock.
  TravaEReleNota();
  // The note's items are written by this import alone while it holds the note's lock (checked above as read).
  std::vector<std::pair<db::Query*, bool>> semConferencia;
  // ItensServicos may be null; dynamic_cast then gives null as well, and the entry is passed over.
  for (db::DataSet* d : {ItensProdutos, ItensServicos})
    if (auto* q = dynamic_cast<db::Query*>(d)) {
      semConferencia.emplace_back(q, q->VerifyAsRead);
      q->VerifyAsRead = false;
    }
  // Puts each query's former VerifyAsRead back on every way out, including the early return of the
  // check road and an exception.
  const auto religa = qScopeGuard([&semConferencia] {
    for (auto& [q, antes] : semConferencia) q->VerifyAsRead = antes;
  });
  // Read after the lock, so another import that takes the same lock cannot add items between this
  // decision and the writing. An empty result means the writing road.
  const QList<QVariantMap> itensNota =
      conv::Linhas(dm_.dba, QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA"), conv::Nota(nuNota));
  conferindo_ = !itensNota.isEmpty();

  if (conferindo_) {
    // ---- check of a note that has items ----
    std::vector<TItemNota> nota;
    for (const QVariantMap& l : itensNota) nota.push_back({conv::Inteiro(l, "CODPROD"), l, false});
    for (m.First(); !m.Eof(); m.Next()) {
      const qint64 codProd = conv::Campo(m, "CODPROD").AsInteger();
      // Items are matched by product alone, not by sequence, and the first note row with the
      // product is taken.
      auto it = std::find_if(nota.begin(), nota.end(), [codProd](const TItemNota& i) { return i.codProd == codProd; });
      if (it == nota.end()) {
        RegistraDivergencia(QStringLiteral("Produto: ") + QString::number(codProd) + QString::fromUtf8(" não localizado na nota."));
        continue;
      }
      // Both quantities are rounded to the product's own number of decimals before they are
      // compared: with 2 decimals, 10.004 and 10.00 count as equal.
      const int d = CriarDmProd().DecQtd(static_cast<int>(codProd));
      const Decimal qtdNota = Decimal::De(conv::Numero(it->linha, "QTDNEG")).Arredonda(d);
      // The note's quantity is compared with QTDUNDPADRAO, while the text shows the file's QTDNEG
      // and its unit. A file item of 2 boxes whose QTDUNDPADRAO is 24 agrees with a note quantity
      // of 24.
      if (qtdNota != conv::Quantia(m, "QTDUNDPADRAO").Arredonda(d)) {
        RegistraDivergencia(QStringLiteral("Quantidade da nota diferente do XML para o produto: ") + QString::number(codProd) +
                            QStringLiteral(" Qtd. Xml: ") + Mostra(conv::Quantia(m, "QTDNEG")) + QLatin1Char(' ') +
                            conv::Campo(m, "CODVOL").AsString());
      } else if (CalcICMS == QLatin1String("D")) {
        // The note item's taxes against the file's; the replacement stays
        // in memory.
        for (const TParImposto* p = ParesImpostos(); p->campo; ++p) {
          const Decimal xml = conv::Quantia(m, p->campo);
          const Decimal calc = Decimal::De(conv::Numero(it->linha, p->campo));
          if (p->soComValorXml && xml.Zero()) continue;
          // Values that agree to the cent are left as they are: 10.004 and 10.001 both round to
          // 10.00. Beyond that the file's value replaces the row's, and the divergence is recorded
          // only above the tolerance.
          if (calc.Arredonda(2) == xml.Arredonda(2)) continue;
          if ((calc - xml).Abs() > p->tolerancia)
            RegistraDivergencia(conv::Campo(m, "PRODUTO").AsString() + QString::fromUtf8(p->calc) + Mostra(calc) +
                                QString::fromUtf8(p->xml) + Mostra(xml));
          it->linha.insert(QString::fromLatin1(p->campo), xml.Valor());
        }
      }
      // Set even when the quantity or the taxes differ, so the loop below reports only note rows
      // that no XML item matched.
      it->existeXml = true;
    }
    for (const TItemNota& i : nota)
      if (!i.existeXml) RegistraDivergencia(QString::number(i.codProd) + QString::fromUtf8(" existe na nota e não existe no XML."));
    // RegistraDivergencia files a text under the list's current item, so divergences of the totals
    // go to the entry of the file's last item.
    m.Last();
    ComparaTotais();
    AjustaFinanceiro();
    PostaAcompanhamento();
    confirma();
    if (memErrosItens->toPlainText().isEmpty() && memDivergFinan->toPlainText().isEmpty()) {
      close();
      return;
    }
    // Thrown after confirma: the adjusted titles and the follow-up entries stay written. The
    // exception only tells the user and leaves the window open with the divergences.
    throw Exception(QString::fromUtf8("Conferência realizada com divergências."));
  }

  // ---- writing a note that has no items ----
  // The XML list's own before-post rule stays out of the writing.
  const db::DataSetEvent antes = m.BeforePost;
  m.BeforePost = nullptr;
  db::Field* seqProd = ItensProdutos ? ItensProdutos->FindField(QStringLiteral("SEQUENCIA")) : nullptr;
  db::Field* substProd = ItensProdutos ? ItensProdutos->FindField(QStringLiteral("VLRSUBST")) : nullptr;
  // IncluiItem and ExplodeLotes set SEQUENCIA themselves, so the field is made writable for the
  // writing. The handler of VLRSUBST is taken off for the same time, so that storing the tax does
  // not run it.
  const bool seqSomenteLeitura = seqProd && seqProd->ReadOnly;
  std::function<void(db::Field&)> mudaSubst;
  if (substProd) mudaSubst = std::exchange(substProd->OnChange, nullptr);
  if (seqProd) seqProd->ReadOnly = false;
  // Declared before the try, so the rules are put back after the catch block has cancelled and
  // reopened the datasets, and equally after a normal end.
  struct TRestaura {
    std::function<void()> f;
    ~TRestaura() { f(); }
  } restaura{[&] {
    m.BeforePost = antes;
    if (seqProd) seqProd->ReadOnly = seqSomenteLeitura;
    if (substProd) substProd->OnChange = mudaSubst;
  }};
  try {
    if (!ItensProdutos) throw Exception(QString::fromUtf8("Aconteceu algum problema na inclusão do item."));
    // A note of an origin order whose items are not all served by it.
    if (NuNotaOrig != 0 &&
        dm_.dba
            .SelectValue(QStringLiteral("SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.QTDNEG <>"
                                        " (SELECT COALESCE(SUM(VAR.QTDATENDIDA), 0) FROM TGFVAR VAR"
                                        " WHERE VAR.NUNOTA = ITE.NUNOTA AND VAR.SEQUENCIA = ITE.SEQUENCIA)"),
                         conv::Nota(nuNota))
            .isValid())
      throw Exception(QString::fromUtf8("Existe itens da nota sem pedido de origem."));
    // Removes the note's entries whatever their REFERENCIA, so the writing road starts with none.
    // The check road deletes nothing and appends to the entries it finds.
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFACT WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
    ReabreQuery(ItensProdutos);
    if (ItensServicos) ReabreQuery(ItensServicos);
    for (m.First(); !m.Eof(); m.Next()) {
      const int seq = static_cast<int>(conv::Campo(m, "SEQUENCIA").AsInteger());
      if (AntesDeGravarItem) AntesDeGravarItem(seq);
      // A service goes to the services dataset only when the caller gave one; otherwise it is
      // written with the products. Items written as services get no lot and no stock row.
      const bool servico = ItensServicos && conv::Campo(m, "USOPROD").AsString() == QLatin1String("S");
      db::DataSet& itens = servico ? *ItensServicos : *ItensProdutos;
      // The first lot of this item, or null. An item with several lots is first written whole
      // under this lot's control; ExplodeLotes splits it afterwards. The pointer goes into Lotes,
      // so the vector must not change while it is in use.
      const TLoteXML* primeiro = nullptr;
      for (const TLoteXML& l : Lotes)
        if (l.Sequencia == seq) {
          primeiro = &l;
          break;
        }
      IncluiItem(itens, servico ? nullptr : primeiro);
      // The item must keep the file's sequence after its Post: ExplodeLotes looks it up by that
      // number, and the follow-up entries carry it. A different number stops the writing and
      // undoes it.
      if (conv::Campo(itens, "SEQUENCIA").AsInteger() != seq)
        throw Exception(QString::fromUtf8("Aconteceu algum problema na inclusão do item."));
      // Comes after IncluiItem because the stock key is read from the posted item: company,
      // product, location and control.
      if (!servico && primeiro && !primeiro->Lote.isEmpty()) GravaEstoqueLote(itens, *primeiro);
      ComparaImpostos(itens);
    }
    PostaAcompanhamento();
    if (VariosLotes) ExplodeLotes();
    // The links come after the split because each one points to a final item: 10 units split into
    // lots of 6 and 4 are linked as two items, not as one of 10.
    GravaLigacoes();
    m.Last();
    ComparaTotais();
    AjustaFinanceiro();
    PostaAcompanhamento();
    confirma();
  } catch (...) {
    // Nothing of the writing stays: the transaction goes back, and the
    // note's datasets show the note as it was.
    lote.reset();
    // At most one of the two is held. Both have to be gone before the datasets are reopened, or
    // they would read rows of the writing that is being undone.
    transacao.reset();
    Ignora("TfrmImportXML::btnGravarClick", "the writing failed: its own error is what the user sees", [&] {
      if (conv::EmEdicao(*ItensProdutos)) ItensProdutos->Cancel();
      if (ItensServicos && conv::EmEdicao(*ItensServicos)) ItensServicos->Cancel();
      if (conv::EmEdicao(*Cabecalho)) Cabecalho->Cancel();
      ReabreQuery(ItensProdutos);
      if (ItensServicos) ReabreQuery(ItensServicos);
    });
    throw;
  }
  if (memErrosItens->toPlainText().isEmpty() && memDivergFinan->toPlainText().isEmpty()) {
    close();
    return;
  }
  // Already committed at this point. Unlike the check road, which throws, this one only warns, and
  // the window stays open with the divergences.
  ui::MessageDlg(QString::fromUtf8("Gravação realizada com divergências."), ui::MsgDlgType::Warning, ui::mbOK);
}

// Must run inside the caller's transaction, because the row locks last only until that ends. The
// note's row is locked first and the supplier's second; keep that order, so that two imports do
// not wait for each other.
void TfrmImportXML::TravaEReleNota() {
  db::Connection& c = dm_.dba;
  const qint64 nuNota = conv::Inteiro(*Cabecalho, "NUNOTA");
  const QList<QVariantMap> nota = conv::Linhas(
      c, QStringLiteral("SELECT STATUSNOTA, CODPARC, CHAVENFE FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (nota.isEmpty()) throw Exception(QStringLiteral("Nota não existe."));
  // The status comes from the table and not from the header dataset, since another user may have
  // confirmed the note after the header was loaded.
  if (conv::Texto(nota.first(), "STATUSNOTA") == QLatin1String("L"))
    throw Exception(QString::fromUtf8("Importador de XML de NFe não atua sobre nota confirmada."));
  const qint64 itens =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toLongLong();
  // Only a change between no items and some items is refused, because it would switch the road: 0
  // at reading and 2 now stops here, while 3 and then 5 goes on to the check.
  if ((ItensAoLer == 0) != (itens == 0))
    throw Exception(db::MensagemRegistroAlterado());
  // Imports of one supplier take turns: the key is checked again once the
  // supplier's row is held.
  c.SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :CODPARC") + c.GetDialect().RowLockSql(),
                {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(nota.first(), "CODPARC"))}});
  // A file without an access key has nothing to compare with other notes, so the test is left out.
  const QString chave = Leitor.Chave();
  if (!chave.isEmpty()) RecusaChaveUsada(chave);
}

// Appends the list's current item to itens; the caller positions the list and makes SEQUENCIA
// writable first. With a null or unnamed lot the control comes from the list. On return itens
// stands on the posted record, which ComparaImpostos and GravaEstoqueLote then read.
void TfrmImportXML::IncluiItem(db::DataSet& itens, const TLoteXML* lote) {
  db::DataSet& m = *memTGFITE;
  itens.Append();
  // Filled only when the appended record does not already bring its note number.
  if (conv::Campo(itens, "NUNOTA").IsNull()) SetaValorCampo(conv::Campo(itens, "NUNOTA"), conv::Inteiro(*Cabecalho, "NUNOTA"));
  SetaValorCampo(conv::Campo(itens, "SEQUENCIA"), conv::Campo(m, "SEQUENCIA").AsInteger());
  conv::Campo(itens, "CODPROD").SetValue(conv::Campo(m, "CODPROD").AsInteger());
  if (!conv::Campo(itens, "CODLOCALORIG").ReadOnly) conv::Campo(itens, "CODLOCALORIG").SetValue(conv::Campo(m, "CODLOCAL").AsInteger());
  // An installation without controls keeps its items' control blank (the
  // item tab makes the column read-only): the lots still split the items.
  if (!conv::Campo(itens, "CONTROLE").ReadOnly)
    conv::Campo(itens, "CONTROLE").SetAsString(lote && !lote->Lote.isEmpty() ? lote->Lote : conv::Campo(m, "CONTROLE").AsString());
  conv::Campo(itens, "CODVOL").SetAsString(conv::Campo(m, "CODVOL").AsString());
  // Without a CODTRIB in the list, whatever the new record already has stays.
  if (!conv::Campo(m, "CODTRIB").IsNull()) conv::Campo(itens, "CODTRIB").SetValue(conv::Campo(m, "CODTRIB").AsInteger());
  // As typed: the item rules run on each value.
  conv::Campo(itens, "QTDNEG").SetText(Digitado(conv::Quantia(m, "QTDNEG")));
  conv::Campo(itens, "VLRUNIT").SetText(Digitado(conv::Quantia(m, "VLRUNIT")));
  // Typed after quantity and price, so the file's total prevails over one the rules may derive
  // from them: 3 units at 3.3333 give 9.9999, where the file may say 10.00.
  conv::Campo(itens, "VLRTOT").SetText(Digitado(conv::Quantia(m, "VLRTOT")));
  if (!conv::Campo(m, "OBSERVACAO").IsNull()) conv::Campo(itens, "OBSERVACAO").SetAsString(conv::Campo(m, "OBSERVACAO").AsString());
  // With B the file's taxes go into the item before its Post, with nothing compared. With D they
  // are left to the item rules here, and ComparaImpostos compares and replaces them after the
  // Post.
  if (CalcICMS == QLatin1String("B"))
    for (const char* c : {"BASEIPI", "VLRIPI", "ALIQIPI", "BASEICMS", "VLRICMS", "ALIQICMS", "BASESUBSTIT", "VLRSUBST"})
      SetaValorCampo(conv::Campo(itens, c), conv::Quantia(m, c).Valor());
  if (!conv::Quantia(m, "VLRDESC").Zero()) conv::Campo(itens, "VLRDESC").SetText(Digitado(conv::Quantia(m, "VLRDESC")));
  itens.Post();
}

// Works on the item just posted and acts only when CalcICMS is D. The file's value ends up in the
// item whenever the two differ to the cent; the tolerance decides only whether the user is told.
void TfrmImportXML::ComparaImpostos(db::DataSet& itens) {
  if (CalcICMS != QLatin1String("D")) return;
  db::DataSet& m = *memTGFITE;
  for (const TParImposto* p = ParesImpostos(); p->campo; ++p) {
    const Decimal xml = conv::Quantia(m, p->campo);
    const Decimal calc = conv::Quantia(itens, p->campo);
    if (p->soComValorXml && xml.Zero()) continue;
    if (calc.Arredonda(2) == xml.Arredonda(2)) continue;
    if ((calc - xml).Abs() > p->tolerancia)
      RegistraDivergencia(conv::Campo(m, "PRODUTO").AsString() + QString::fromUtf8(p->calc) + Mostra(calc) + QString::fromUtf8(p->xml) +
                          Mostra(xml));
    // Edit mode is entered at the first difference, so several taxes share one Post and an item
    // that agrees is not posted again.
    if (!conv::EmEdicao(itens)) itens.Edit();
    SetaValorCampo(conv::Campo(itens, p->campo), xml.Valor());
  }
  if (conv::EmEdicao(itens)) itens.Post();
}

// Makes sure the lot has its stock row and puts the lot's dates on it. Quantities are not touched:
// a new row starts with zero stock and an existing one keeps its figures.
void TfrmImportXML::GravaEstoqueLote(db::DataSet& itens, const TLoteXML& lote) {
  qint64 emp = conv::Campo(itens, "CODEMP").AsInteger();
  // An item without a company of its own uses the header's.
  if (emp == 0) emp = conv::Inteiro(*Cabecalho, "CODEMP");
  // The same key serves the count, the insert and the update. The control passes through OuEspaco
  // once, here, so a blank control finds the same row in all three.
  const conv::Binds chave = {{QStringLiteral("CODEMP"), conv::Int(emp)},
                             {QStringLiteral("CODPROD"), conv::Int(conv::Campo(itens, "CODPROD").AsInteger())},
                             {QStringLiteral("CODLOCAL"), conv::Int(conv::Campo(itens, "CODLOCALORIG").AsInteger())},
                             {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(conv::Campo(itens, "CONTROLE").AsString()))}};
  const QString onde = QStringLiteral(" WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE");
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEST") + onde, chave).toLongLong() == 0)
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, ESTOQUE, RESERVADO)"
                                   " VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 0)"),
                    chave);
  conv::Binds b = chave;
  // A lot without a date binds a null typed as a date, so the update also clears a date the row
  // already had.
  b.append({QStringLiteral("DTVAL"), lote.DtVal ? conv::Dia(*lote.DtVal) : db::BoundValue{QVariant(), db::FieldType::Date}});
  b.append({QStringLiteral("DTFABRICACAO"), lote.DtFab ? conv::Dia(*lote.DtFab) : db::BoundValue{QVariant(), db::FieldType::Date}});
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL, DTFABRICACAO = :DTFABRICACAO") + onde, b);
}

// Splits each posted item that has several lots into one item per lot. The first lot takes over
// the existing item; the others are copies of it under new sequences. Values are shared by
// quantity, and the sums are then checked against the file's item.
void TfrmImportXML::ExplodeLotes() {
  db::MemoryTable& m = *memTGFITE;
  db::DataSet& itens = *ItensProdutos;
  // VLRTOT is not in this list because a lot's total comes from its quantity and price, not from a
  // share of the file's total.
  static const char* const kColunas[] = {"BASEIPI", "VLRIPI", "BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST", "VLRDESC"};
  for (m.First(); !m.Eof(); m.Next()) {
    // An item with one lot, or none, was already complete after IncluiItem.
    if (conv::Campo(m, "CONTLOTE").AsInteger() <= 1) continue;
    const int seq = static_cast<int>(conv::Campo(m, "SEQUENCIA").AsInteger());
    const Decimal qtdXml = conv::Quantia(m, "QTDNEG");
    // What is still to be handed out, starting at the file's values. Each lot but the last takes
    // its part off, and the last one receives the remainder.
    QHash<QString, Decimal> resto;
    resto.insert(QStringLiteral("VLRTOT"), conv::Quantia(m, "VLRTOT"));
    for (const char* c : kColunas) resto.insert(QString::fromLatin1(c), conv::Quantia(m, c));
    QHash<QString, Decimal> totais;
    std::vector<const TLoteXML*> lotes;
    for (const TLoteXML& l : Lotes)
      if (l.Sequencia == seq) lotes.push_back(&l);
    for (size_t i = 0; i < lotes.size(); ++i) {
      const TLoteXML& l = *lotes[i];
      const bool ultimo = i + 1 == lotes.size();
      // Found again for each lot, because the previous pass may have left the dataset on a copy.
      // The copies are thus always made from the item with the file's own sequence.
      if (!LocalizaRegistro(itens, QStringLiteral("SEQUENCIA"), seq))
        throw Exception(QString::fromUtf8("Problema na localização do item, na parte da explosão de Lotes."));
      if (i == 0) {
        itens.Edit();
      } else {
        DuplicaRegistro(itens);
        // The next free number among the note's positive sequences, read before the copy is
        // posted. In a note with items 1 and 2, where item 1 has three lots, the copies become 3
        // and 4.
        const qint64 maior = dm_.dba
                                 .SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                                              conv::Nota(conv::Inteiro(*Cabecalho, "NUNOTA")))
                                 .toLongLong();
        SetaValorCampo(conv::Campo(itens, "SEQUENCIA"), maior + 1);
        if (!conv::Campo(itens, "CONTROLE").ReadOnly) conv::Campo(itens, "CONTROLE").SetAsString(l.Lote);
      }
      // The quantity goes in before the values, so anything the item rules recalculate from it is
      // overwritten by the shares below.
      conv::Campo(itens, "QTDNEG").SetText(Digitado(l.Qtd));
      // The lot's share of the item's values; the last lot takes what is
      // left, so that the lots add up to the file's item.
      if (ultimo) {
        for (auto it = resto.cbegin(); it != resto.cend(); ++it) SetaValorCampo(itens.FieldByName(it.key()), it.value().Valor());
      } else {
        for (const char* c : kColunas) {
          const QString col = QString::fromLatin1(c);
          if (resto.value(col).Zero()) continue;
          // For 3 units in three lots of 1 and a VLRIPI of 10.00, the first two lots get 3.33 each
          // and the last takes the remaining 3.34.
          const Decimal parte = (l.Qtd * conv::Quantia(m, c) / qtdXml).Arredonda(2);
          SetaValorCampo(conv::Campo(itens, c), parte.Valor());
          resto[col] -= parte;
        }
        // Taken from the item's quantity and price as they stand after the rules ran. The amount
        // is deducted from the file's VLRTOT, so the last lot also absorbs the rounding of the
        // total.
        const Decimal total = (conv::Quantia(itens, "QTDNEG") * conv::Quantia(itens, "VLRUNIT")).Arredonda(2);
        SetaValorCampo(conv::Campo(itens, "VLRTOT"), total.Valor());
        resto[QStringLiteral("VLRTOT")] -= total;
      }
      itens.Post();
      // The first lot's stock row was already written by btnGravarClick, right after the item was
      // included.
      if (i > 0) GravaEstoqueLote(itens, l);
      // Summed from the posted items and not from the calculated shares, so a value changed by the
      // item rules shows up in the comparison below.
      for (const char* c : {"BASEIPI", "VLRIPI", "BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST"})
        totais[QString::fromLatin1(c)] += conv::Quantia(itens, c).Arredonda(4);
    }
    struct TRotulo {
      const char *campo, *calc, *xml;
      bool st;
    };
    static const TRotulo rotulos[] = {{"BASEIPI", " Base IPI calc:", " Base IPI XML:", false},
                                      {"VLRIPI", " Valor IPI calc:", " Valor IPI XML:", false},
                                      {"BASEICMS", " Base ICMS calc:", " Base ICMS XML:", false},
                                      {"VLRICMS", " Valor ICMS calc:", " Valor ICMS XML:", false},
                                      {"BASESUBSTIT", " Base S.T.calc:", " Base S.T.XML:", true},
                                      {"VLRSUBST", " Valor S.T.calc:", " Valor S.T.XML:", true}};
    for (const TRotulo& r : rotulos) {
      // There is no tolerance here: any difference left after rounding to four places is recorded.
      // ST values are compared only when the file has them.
      const Decimal xml = conv::Quantia(m, r.campo).Arredonda(4), total = totais.value(QString::fromLatin1(r.campo));
      if (r.st && xml.Zero()) continue;
      if (total != xml)
        RegistraDivergencia(conv::Campo(m, "PRODUTO").AsString() + QString::fromUtf8(r.calc) + Mostra(total) + QString::fromUtf8(r.xml) +
                            Mostra(xml) + QStringLiteral(" por causa dos Lotes."));
    }
  }
  // RegistraDivergencia writes an entry only when the item changes, so the last one is still in
  // memory here.
  PostaAcompanhamento();
}

// Links the product items to the supplier's confirmed, pending orders, oldest order first, until
// the item's quantity is covered. A quantity that no order covers stays unlinked, and no
// divergence is recorded for it.
void TfrmImportXML::GravaLigacoes() {
  db::DataSet& itens = *ItensProdutos;
  const qint64 nuNota = conv::Inteiro(*Cabecalho, "NUNOTA");
  // What earlier items of this writing already took from each order item:
  // items of the same product (a product's lots, say) never link more than
  // an order item has pending.
  QHash<QPair<qint64, qint64>, Decimal> tomado;
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const Decimal qtdNeg = conv::Quantia(itens, "QTDNEG");
    Decimal atendido;
    // NuNotaOrig of 0 admits any order of the supplier; another value restricts the search to that
    // one order.
    const QList<QVariantMap> pend = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG - ITE.QTDENTREGUE AS QTD"
                       " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA"
                       " WHERE CAB.CODPARC = :CODPARC AND CAB.PENDENTE = 'S' AND CAB.STATUSNOTA = 'L' AND CAB.TIPMOV = 'O'"
                       " AND ITE.CODPROD = :CODPROD AND ITE.PENDENTE = 'S' AND ITE.QTDNEG > ITE.QTDENTREGUE"
                       " AND ITE.CODEMP = :CODEMP AND (:NUNOTAORIG = 0 OR CAB.NUNOTA = :NUNOTAORIG)"
                       " ORDER BY CAB.DTNEG, ITE.NUNOTA, ITE.SEQUENCIA"),
        {{QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(*Cabecalho, "CODPARC"))},
         {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(*Cabecalho, "CODEMP"))},
         {QStringLiteral("NUNOTAORIG"), conv::Int(NuNotaOrig)},
         {QStringLiteral("CODPROD"), conv::Int(conv::Campo(itens, "CODPROD").AsInteger())}});
    for (const QVariantMap& p : pend) {
      if (atendido >= qtdNeg) break;
      const QPair<qint64, qint64> chave{conv::Inteiro(p, "NUNOTA"), conv::Inteiro(p, "SEQUENCIA")};
      // The orders' own rows are not updated here, so what earlier items took has to be deducted.
      // With 10 pending and lots of 6 and 7, the first lot takes 6 and the second finds 4; its
      // other 3 go to the next order item, if there is one.
      const Decimal qtd = Decimal::De(conv::Numero(p, "QTD")) - tomado.value(chave);
      if (qtd <= Decimal()) continue;
      // The smaller of what the order item still has and what this item still needs.
      const Decimal parte = qtd <= qtdNeg - atendido ? qtd : qtdNeg - atendido;
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                                     " ORDEMPROD, STATUSNOTA) VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG,"
                                     " :QTDATENDIDA, NULL, NULL, :STATUSNOTA)"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                       {QStringLiteral("SEQUENCIA"), conv::Int(conv::Campo(itens, "SEQUENCIA").AsInteger())},
                       {QStringLiteral("NUNOTAORIG"), conv::Int(chave.first)},
                       {QStringLiteral("SEQUENCIAORIG"), conv::Int(chave.second)},
                       {QStringLiteral("QTDATENDIDA"), conv::Num(parte.Valor())},
                       {QStringLiteral("STATUSNOTA"), conv::Txt(conv::Campo(itens, "STATUSNOTA").AsString())}});
      tomado[chave] += parte;
      atendido += parte;
    }
  }
}

// Compares the header's totals with those of the file, to four places and without tolerance. It
// changes no total; it only records the differences, under the list's current item.
void TfrmImportXML::ComparaTotais() {
  db::DataSet& c = *Cabecalho;
  struct TTotal {
    const char *campo, *xml, *texto;
  };
  static const TTotal totais[] = {{"BASEICMS", "total/ICMSTot/vBC", "Base ICMS total Nota: "},
                                  {"VLRICMS", "total/ICMSTot/vICMS", "Valor ICMS total Nota: "},
                                  {"BASESUBSTIT", "total/ICMSTot/vBCST", "Base ST total Nota: "},
                                  {"VLRSUBST", "total/ICMSTot/vST", "Valor ST total Nota: "},
                                  {"VLRNOTA", "total/ICMSTot/vNF", "Valor total Nota: "}};
  for (const TTotal& t : totais) {
    const Decimal nota = conv::Quantia(c, t.campo).Arredonda(4), xml = ValorNFe(QString::fromLatin1(t.xml)).Arredonda(4);
    if (nota != xml)
      RegistraDivergencia(QString::fromLatin1(t.texto) + Mostra(nota) + QStringLiteral(" diferente do XML: ") + Mostra(xml));
  }
}

// Brings the note's titles to the number, due dates, values and document numbers of the file's
// instalments. Differences go to memDivergFinan and not into the follow-up entries. An exception
// here undoes the whole run, because the caller has not confirmed yet.
void TfrmImportXML::AjustaFinanceiro() {
  memDivergFinan->clear();
  const qint64 nuNota = conv::Inteiro(*Cabecalho, "NUNOTA");
  // The titles are adjusted by the title generator's rule of deletion: a
  // note with a settled, renegotiated or written-off provision title is
  // refused, and the special splits (commissions, titles of other modules)
  // are neither counted as instalments nor touched.
  RegistroDmGeraFin::Instancia().VerificaParcelasBaixadas(nuNota);
  db::Query fin(nullptr, &dm_.dba);
  // The order by due date and key decides which title meets which instalment, and which title
  // counts as the last one below.
  fin.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0") +
             QLatin1String(kFiltroTitulosGerados) + QStringLiteral(" ORDER BY DTVENC, NUFIN")};
  fin.RequestLive = true;
  fin.ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  fin.Open();
  QStringList linhas;
  const int parcelas = memTGFFIN->Active() ? memTGFFIN->RecordCount() : 0;
  int titulos = fin.RecordCount();
  const int n = std::abs(parcelas - titulos);
  // Missing titles are made by copying the last one, so at least one must exist. With instalments
  // in the file and no title in the note, neither branch runs and the count check further down
  // throws.
  if (parcelas > titulos && titulos > 0) {
    for (int k = 0; k < n; ++k) {
      fin.Last();
      const int desdob = fin.FieldByName(QStringLiteral("DESDOBRAMENTO")).AsString().trimmed().toInt();
      DuplicaRegistro(fin);
      // The copy takes the next instalment number: after 2 comes 3. A text that is not a number
      // reads as 0 and gives 1.
      SetaValorCampo(fin.FieldByName(QStringLiteral("DESDOBRAMENTO")), QString::number(desdob + 1));
      // The copy still carries the original's key, so it needs a new one before the Post.
      SetaValorCampo(fin.FieldByName(QStringLiteral("NUFIN")), dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0));
      fin.Post();
    }
    linhas << QStringLiteral("  - XML com %1 parcelas a mais;").arg(n);
  } else if (parcelas < titulos) {
    for (int k = 0; k < n; ++k) {
      // Surplus titles are removed from the end, so those with the latest due dates go first.
      fin.Last();
      fin.Delete();
    }
    linhas << QStringLiteral("  - XML com %1 parcelas a menos;").arg(n);
  }
  // Reopened so that count and order come from the table again, with the copied and deleted titles
  // taken into account.
  fin.Close();
  fin.Open();
  titulos = fin.RecordCount();
  if (titulos != parcelas) throw Exception(QStringLiteral("Erro no ajuste das quantidades de parcelas."));
  int i = 0;
  // Pairs the lists by position: the first instalment with the first title, and so on. The counts
  // are equal here, so neither list has a remainder.
  for (memTGFFIN->First(), fin.First(); !memTGFFIN->Eof() && !fin.Eof(); memTGFFIN->Next(), fin.Next()) {
    ++i;
    const bool mostra = n == 0 || i < titulos - n;
    fin.Edit();
    const QDate venc = os::ToQDate(conv::Campo(*memTGFFIN, "DTVENC").AsDateTime());
    const QDate atual = os::ToQDate(fin.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
    if (venc.isValid() && venc != atual) {
      // Only an earlier due date is reported; a later one is taken over without a line. An
      // instalment without a valid date leaves the title's own.
      if (venc < atual && mostra)
        linhas << QStringLiteral("  - Parcela %1 com vencimento menor que a gerada pelo tipo de negociação.").arg(i);
      SetaValorCampo(fin.FieldByName(QStringLiteral("DTVENC")), venc);
    }
    const Decimal valor = conv::Quantia(*memTGFFIN, "VALOR").Arredonda(4);
    if (conv::Quantia(fin, "VLRDESDOB").Arredonda(4) != valor) {
      if (mostra) linhas << QStringLiteral("  - Parcela %1 do XML com valor diferente da gerada pelo tipo de negociação.").arg(i);
      SetaValorCampo(fin.FieldByName(QStringLiteral("VLRDESDOB")), valor.Valor());
    }
    const QString dup = conv::Campo(*memTGFFIN, "DUP").AsString();
    SetaValorCampo(fin.FieldByName(QStringLiteral("HISTORICO")), dup);
    bool numero = false;
    // NUMNOTA is replaced only when the whole text is a number: 001 gives 1, while 123/A leaves
    // the field alone. HISTORICO receives the text in either case.
    const qint64 numNota = dup.trimmed().toLongLong(&numero);
    if (numero) SetaValorCampo(fin.FieldByName(QStringLiteral("NUMNOTA")), numNota);
    fin.Post();
  }
  // The memo stays empty when nothing differs, and btnGravarClick reads that emptiness as
  // agreement.
  if (!linhas.isEmpty()) {
    memDivergFinan->setPlainText(QString::fromUtf8("Diferenças na gravação do financeiro:\n") + linhas.join(QLatin1Char('\n')));
  }
}

// Shows the text at once and adds it to the entry of the list's current item, so the list has to
// stand on the right item before the call. The entry reaches the table when another item's
// divergence arrives or when PostaAcompanhamento is called.
void TfrmImportXML::RegistraDivergencia(const QString& texto) {
  memErrosItens->appendPlainText(texto);
  const int seq = memTGFITE->Active() && memTGFITE->RecordCount() > 0 ? static_cast<int>(conv::Campo(*memTGFITE, "SEQUENCIA").AsInteger()) : 0;
  if (seq != seqAcomp_) {
    PostaAcompanhamento();
    seqAcomp_ = seq;
    // The item's entry on its product written by an earlier import, when
    // there is one; an entry the user wrote on the note is left alone.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = {QStringLiteral("SELECT NUACT, OCORRENCIAS FROM TGFACT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
             QStringLiteral("AND REFERENCIA = 'R' ORDER BY NUACT")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetValue(conv::Inteiro(*Cabecalho, "NUNOTA"));
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(seq);
    q.Open();
    // Continues from the saved text, because the later update replaces the whole column: starting
    // empty would lose what the entry already said. Zero makes PostaAcompanhamento insert a new
    // entry.
    nuAcomp_ = q.RecordCount() > 0 ? q.FieldByName(QStringLiteral("NUACT")).AsInteger() : 0;
    textoAcomp_ = q.RecordCount() > 0 ? q.FieldByName(QStringLiteral("OCORRENCIAS")).AsString() : QString();
  }
  textoAcomp_ += QLatin1Char(' ') + texto;
}

// Leaves the accumulated state in place, so it can be called repeatedly: the first call inserts
// the entry and keeps its key, and later calls for the same item update that row with the longer
// text.
void TfrmImportXML::PostaAcompanhamento() {
  if (seqAcomp_ < 0) return;
  if (nuAcomp_ != 0) {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFACT SET OCORRENCIAS = :OCORRENCIAS WHERE NUACT = :NUACT"),
                    {{QStringLiteral("OCORRENCIAS"), conv::Txt(textoAcomp_)}, {QStringLiteral("NUACT"), conv::Int(nuAcomp_)}});
    return;
  }
  // The engine numbers the new entry; its key serves the next updates.
  nuAcomp_ = dm_.dba
                 .SelectValue(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, HRACT, CODUSU, REFERENCIA, OCORRENCIAS)"
                                             " VALUES (:NUNOTA, :SEQUENCIA, :DHOCOR, :HRACT, :CODUSU, 'R', :OCORRENCIAS)"
                                             " RETURNING NUACT"),
                              {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(*Cabecalho, "NUNOTA"))},
                               {QStringLiteral("SEQUENCIA"), conv::Int(seqAcomp_)},
                               {QStringLiteral("OCORRENCIAS"), conv::Txt(textoAcomp_)},
                               {QStringLiteral("DHOCOR"), conv::Dia(MomentoReferencia)},
                               {QStringLiteral("HRACT"), conv::Int(HoraToInt(MomentoReferencia))},
                               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}})
                 .toLongLong();
}

// A failure to read the header again is ignored, so it does not keep the window from closing.
void TfrmImportXML::closeEvent(QCloseEvent* e) {
  // The note header shows what was written.
  if (Cabecalho)
    Ignora("TfrmImportXML::closeEvent", "the header reads the note again when it is next used", [this] {
      Cabecalho->Close();
      Cabecalho->Open();
    });
  TfTovr1::closeEvent(e);
}
