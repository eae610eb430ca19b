// Item commands of the barcode entry, the lots (split by lot, serving lots
// by validity, lot status, stock update cutting what is missing), the tax
// rows, the items without order link, the import declaration, the fixed
// assets and the extended warranty.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/BensDaNota.h"
#include "commercial/noteheader/frmOutrosImpostos.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "commercial/noteitems/dialogs/filProdSemLig.h"
#include "commercial/noteitems/dialogs/frmAltDin.h"
#include "commercial/noteitems/dialogs/frmDeclaracaoDeImportacao.h"
#include "commercial/noteitems/dialogs/frmLancCodBarra.h"
#include "commercial/noteitems/dialogs/frmLotes.h"
#include "commercial/noteitems/dialogs/frmSelFaixa.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmProd.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

using num::Decimal;

namespace {
namespace frmNotaItensCodigosLotes {

// These messages are shared: the refusal of pending edits by the lot split and the other taxes,
// the access refusal by the commands that test PodeAlterar.
const QString kConfirmeOuCancele = QStringLiteral("Confirme ou cancele as informações primeiro.");
const QString kAlteracaoProibida = QStringLiteral("Alteração proibida pelo controle de acesso.");
const QString kLinhaAlterada = QStringLiteral("A linha deve ter sido alterada por outro usuário.");
const QString kForaDaPastaScanner = QStringLiteral("A imagem deve estar na pasta do scanner (PATHSCANNER).");

// A line of the barcode list.
struct LinhaCodBarra {
  // In this code codBarra is used just to name the line in the error message; placing the product
  // and splitting the item work from codProd, codLocal, codVol and controle.
  QString codBarra, codVol, controle;
  qint64 codProd = 0;
  int codLocal = 0;
  // Kept as a decimal, so adding lines up and comparing the sum with the item's quantity brings in
  // no binary rounding.
  Decimal qtd;
};

// Copies the rows out from first to last, so the callers' loops no longer depend on the table's
// cursor. An empty table gives an empty list.
QList<LinhaCodBarra> Linhas(db::MemoryTable& t) {
  QList<LinhaCodBarra> r;
  for (t.First(); !t.Eof(); t.Next()) {
    LinhaCodBarra l;
    l.codBarra = conv::Texto(t, "CODBARRA");
    l.codVol = conv::Texto(t, "CODVOL");
    l.controle = conv::Campo(t, "CONTROLE").AsString();
    l.codProd = conv::Inteiro(t, "CODPROD");
    l.codLocal = conv::InteiroCurto(t, "CODLOCAL");
    l.qtd = num::Dec(conv::Numero(t, "QTD"));
    r << l;
  }
  return r;
}

}  // namespace frmNotaItensCodigosLotes
}  // namespace

namespace fic5 = frmNotaItensCodigosLotes;

// ---- barcode entry ---------------------------------------------------------------------------

void TfrmNotaItensGrade::popLancCodBarraClick() {
  // The item is posted line by line, not in one transaction: lines stored before a failing one
  // stay stored. The split in popLancCodBarra2Click works the other way, all or nothing.
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  // 1. The note must take changes (the header stores itself first).
  if (!PodeIncluir || !PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  // A note that refuses changes raises here, which ends the command before the dialog opens.
  Avisa(ui::MSG_PODE_ALTERAR);
  // 2.
  TfrmLancCodBarra dialogo(*dm);
  if (!dialogo.Executa(NuNota(), CampoCab("CODEMP").toInt())) return;
  // 3. Each line on an item; a line that cannot be stored is told and
  // skipped.
  const bool semLocal = Ligado(QStringLiteral("INFMINLOC"));
  // With INFMINLOC on, the location read with the bar code is ignored and the product is placed on
  // location 0.
  for (const fic5::LinhaCodBarra& l : fic5::Linhas(*dialogo.queTGFCON)) {
    try {
      // Leaves the dataset on the row to fill. Its state afterwards tells the two cases apart:
      // Insert means a new item, anything else an existing one that must grow.
      IncluiProduto(l.codProd, semLocal ? 0 : l.codLocal, l.codVol, l.controle);
      // A new item takes the line's quantity; an item of the same product,
      // location and lot grows by it.
      // (the stored quantity: placing the product may have reset the field).
      const bool novo = dsetSingle->State() == db::DataSetState::Insert;
      // The base is zero for a new item. For an existing one it is read from TGFITE: with 3 stored
      // and a line of 2, the item is posted with 5.
      const Decimal guardada =
          novo ? Decimal()
               : num::Dec(dsetSingle->Database()
                              .SelectValue(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                          " AND SEQUENCIA = :SEQUENCIA"),
                                           {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                                            {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())}})
                              .toDouble());
      const Decimal qtd = guardada + l.qtd;
      if (!l.codVol.isEmpty())
        Campo("QTDNEG").SetAsFloat(qtd.Valor());
      else
        PoeDec("QTDNEG", qtd);
      // Must follow the new quantity and come before Post, so that the row is stored with totals
      // that match it.
      CalculaTotal();
      dsetSingle->Post();
    } catch (const std::exception& e) {
      // Without the cancel the failed row would stay in edit or insert, and the next line would
      // start on top of it.
      if (Editando(*dsetSingle)) dsetSingle->Cancel();
      ui::MessageDlg(QStringLiteral("Produto: ") + l.codBarra + QStringLiteral(" não incluído.\n") + MensagemDe(e),
                     ui::MsgDlgType::Error, ui::mbOK);
    }
  }
}

// Replaces the selected item by the lines read for it. Everything is checked against the item
// first, then a single DivideItem call does the writing.
void TfrmNotaItensGrade::popLancCodBarra2Click() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  if (!PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  // 1.
  if (Editando(*dsetSingle)) dsetSingle->Post();
  Avisa(ui::MSG_PODE_ALTERAR);
  // Taken before the dialog runs, so the check and the split refer to the item that was selected
  // when the command started.
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  const qint64 produto = Campo("CODPROD").AsInteger();
  const Decimal qtdItem = Dec("QTDNEG");
  TfrmLancCodBarra dialogo(*dm);
  if (!dialogo.Executa(NuNota(), CampoCab("CODEMP").toInt())) return;
  // 2. Checked before anything changes: the same product, and the whole
  // quantity of the item (compared exactly, four places).
  const QList<fic5::LinhaCodBarra> linhas = fic5::Linhas(*dialogo.queTGFCON);
  // An empty list adds up to zero, so it is refused below for an item whose quantity is not zero
  // at four places.
  Decimal soma;
  for (const fic5::LinhaCodBarra& l : linhas) {
    // One foreign product refuses the whole list; nothing has been written at this point.
    if (l.codProd != produto)
      throw Exception(QStringLiteral("Produto lançado por cód.de barra diferente do produto original."));
    soma += l.qtd;
  }
  if (soma.Arredonda(4) != qtdItem.Arredonda(4))
    throw Exception(QStringLiteral("Quantidade lançada por cód.de barra diferente da quantidade original."));
  // 3. to 6. One split, all or nothing: the first line keeps the item, the
  // others become copies; the order links are shared out, so the served
  // quantity of the orders stays as it was.
  const bool semLocal = Ligado(QStringLiteral("INFMINLOC"));
  // One part per line, in reading order. An item of 10 read as 6 and 4 keeps 6 with the first
  // line's lot, and a copy is made with 4 and the second line's lot.
  QList<TParteItem> partes;
  for (int i = 0; i < linhas.size(); ++i) {
    TParteItem p;
    p.qtd = linhas[i].qtd;
    p.controle = linhas[i].controle;
    p.codLocal = i > 0 && semLocal ? 0 : linhas[i].codLocal;
    partes << p;
  }
  DivideItem(dsetSingle->Database(), NuNota(), sequencia, partes, TLigacaoPropria::Mantem);
  // DivideItem writes through the connection, behind the open dataset, so the rows are read again
  // before the header is told that the items changed.
  ReabreItens(sequencia);
  Avisa(ui::MSG_ITENS_ALTERADOS);
}

void TfrmNotaItensGrade::popCodBarraClick() { popPesqCodBarra->setChecked(!popPesqCodBarra->isChecked()); }

// Chooses the picture file of the item and puts its path in ENDIMAGEM. The field is just set here;
// it reaches the database when the row is posted.
void TfrmNotaItensGrade::comImagemCodBarraCustomDlg() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active()) return;
  // The field can be set only in edit or insert. The row is put in edit before the file dialog
  // opens, so it stays in edit when the dialog is cancelled.
  if (!Editando(*dsetSingle)) {
    if (!PodeAlterar) throw Exception(QStringLiteral("Coloque em modo de alteração primeiro."));
    dsetSingle->Edit();
  }
  // Trailing separators are cut in the loop below, so that joining folder and file name gives
  // exactly one. A blank parameter means no folder: no name is proposed and the location is not
  // checked.
  QString pasta = dm->ParamTexto(QStringLiteral("PATHSCANNER")).trimmed();
  while (pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\'))) pasta.chop(1);
  // With a scanner folder the picture is proposed there, under the item's
  // own name, and must be a file of that folder.
  QString arquivo;
  if (!pasta.isEmpty()) {
    // Follows the style of the parameter: a folder written with at least one '/' gets '/',
    // otherwise a backslash is used.
    const QChar sep = pasta.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    // Note number and item sequence are joined without a separator or an extension: note 1500,
    // item 2 proposes Imagem15002.
    arquivo = pasta + sep + QStringLiteral("Imagem") + QString::number(NuNota()) +
              QString::number(Campo("SEQUENCIA").AsInteger());
  }
  if (!ui::Ui().OpenFileName(QString(),
                             QStringLiteral("Todos (*.jpg;*.jpe;*.bmp;*.emf;*.wmf)|*.jpg;*.jpe;*.bmp;*.emf;*.wmf|"
                                            "Imagem Jpeg (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
                                            "Metafiles avançados (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"),
                             pasta, arquivo))
    return;
  if (!pasta.isEmpty()) {
    // Both paths are made canonical before they are compared, which resolves "..", "." and
    // symbolic links. Backslashes become '/' first, as that is the separator Qt uses.
    const QString raiz = QFileInfo(QString(pasta).replace(QLatin1Char('\\'), QLatin1Char('/'))).canonicalFilePath();
    const QString real = QFileInfo(QString(arquivo).replace(QLatin1Char('\\'), QLatin1Char('/'))).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder or file is
    // refused too. The '/' added to the root keeps out sibling folders: with root /scan,
    // /scan2/a.jpg does not match /scan/.
    if (raiz.isEmpty() || real.isEmpty() || !real.startsWith(raiz + QLatin1Char('/')))
      throw Exception(fic5::kForaDaPastaScanner);
  }
  Campo("ENDIMAGEM").SetAsString(arquivo);
}

// ---- lots ------------------------------------------------------------------------------------

void TfrmNotaItensGrade::DesmembrarItemPorLote1Click() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // The dialog receives the quantity and location shown in the grid, so they must be the stored
  // ones; a pending edit is refused, not posted.
  if (Editando(*dsetSingle)) throw Exception(fic5::kConfirmeOuCancele);
  if (!PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  Avisa(ui::MSG_PODE_ALTERAR);
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  TfrmLotes dialogo(*dm);
  dialogo.Executa(static_cast<int>(Campo("CODEMP").AsInteger()), static_cast<int>(Campo("CODLOCALORIG").AsInteger()),
                  NuNota(), sequencia, ProdutoAtual(), Dec("QTDNEG"));
  // Any result but OK ends here, with no reread and no notice to the header.
  if (TfrmLotes::ExecutaModal(dialogo) != ui::mrOk) return;
  // The note's values follow the new items.
  ReabreItens(sequencia);
  Avisa(ui::MSG_ITENS_ALTERADOS);
}

// Gives a lot to each item that lacks one. Every pass takes the first such item from the database
// and either sets its lot or moves part of its quantity to a copy that has one. The item's
// remainder shrinks each time, so the loop ends when no item is left or when no lot has free
// stock.
void TfrmNotaItensGrade::popLoteAtenderClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  db::DataSet& ds = *dsetSingle;
  // 1.
  if (ds.State() == db::DataSetState::Insert) throw Exception(QStringLiteral("Confirme a inclusão primeiro."));
  const qint64 atualiza = Campo("ATUALESTOQUE").AsInteger();
  // Accepted are items that lower the stock (-1) and items with 1 whose RESERVA is not 'N'; a
  // blank RESERVA passes as well.
  if (!(atualiza == -1 || (atualiza == 1 && Campo("RESERVA").AsString().trimmed() != QLatin1String("N"))))
    throw Exception(QStringLiteral("Somente Baixas/Reservas de Estoque podem usar esta opção."));
  if (!PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  Avisa(ui::MSG_PODE_ALTERAR);
  // 2.
  struct Marca {
    TfrmNotaItensGrade* f;
    // A destructor does this because the loop leaves by exception when stock runs out or a row was
    // changed; the flag and the grid's controls must come back in those cases too.
    ~Marca() {
      f->AtendendoLotePorValidade = false;
      f->dsetSingle->EnableControls();
    }
  } marca{this};
  AtendendoLotePorValidade = true;
  ds.DisableControls();
  db::Connection& c = dsetSingle->Database();
  TdmFaturamento& fat = FaturamentoItens();
  // 3. Until every item of a lot-controlled product has its lot.
  for (;;) {
    // Asked again on every pass, since the previous pass changed the items. No lot is stored as
    // one space, hence the comparison with ' '.
    const QList<QVariantMap> semLote = conv::Linhas(
        c, QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODEMP, ITE.CODLOCALORIG, ITE.QTDNEG"
                          " FROM TGFITE ITE, TGFPRO PRO WHERE ITE.NUNOTA = :NUNOTA AND ITE.CONTROLE = ' '"
                          " AND ITE.CODPROD = PRO.CODPROD AND PRO.TIPCONTEST = 'L' AND ITE.SEQUENCIA > 0"
                          " ORDER BY ITE.SEQUENCIA"),
        conv::Nota(NuNota()), true);
    // The only normal way out of the loop.
    if (semLote.isEmpty()) break;
    const QVariantMap& item = semLote.first();
    const qint64 seq = conv::Inteiro(item, "SEQUENCIA");
    const int produto = static_cast<int>(conv::Inteiro(item, "CODPROD"));
    const int local = static_cast<int>(conv::Inteiro(item, "CODLOCALORIG"));
    const int empresa = static_cast<int>(conv::Inteiro(item, "CODEMP"));
    // 3.1
    if (!ds.Locate(QStringLiteral("SEQUENCIA"), {seq}) || !Campo("CONTROLE").AsString().trimmed().isEmpty())
      throw Exception(fic5::kLinhaAlterada);
    // 3.2 The first lot with stock the note's other items left free.
    const QString status = ds.FindField(QStringLiteral("STATUSLOTE")) ? Campo("STATUSLOTE").AsString().trimmed() : QString();
    // The lots are tried in the order this query returns them; the loop below takes the first with
    // something free and looks no further.
    db::Query* lotes = fat.ConsultaLotes(produto, local, TdmFaturamento::TodosLotes(), status, false, empresa);
    QString lote;
    int localLote = local;
    Decimal estoque;
    TDateTime validade = 0;
    for (; lotes && !lotes->Eof(); lotes->Next()) {
      const QString l = lotes->FieldByName(QStringLiteral("CONTROLE")).AsString();
      const int ll = static_cast<int>(lotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
      // What this note already takes from the lot is subtracted: a stock of 10 with 4 taken by
      // other items leaves 6. Without it, two items could be served from the same units.
      estoque = Decimal::De(lotes->FieldByName(QStringLiteral("ESTOQUE")).AsFloat()) - LoteTomadoPelaNota(produto, l, ll);
      if (estoque > Decimal()) {
        lote = l;
        localLote = ll;
        if (db::Field* dv = lotes->FindField(QStringLiteral("DTVAL"))) validade = dv->AsDateTime();
        break;
      }
    }
    // Reached when the query gave no rows or when every lot is used up. Items served in earlier
    // passes are already stored.
    if (lote.isEmpty())
      throw Exception(QStringLiteral("Não foi possível concluir toda a movimentação. Estoque insuficiente."));
    // The quantity comes from the row just queried, so after a split it is the reduced remainder
    // and not the original amount.
    const Decimal qtd = num::Dec(conv::Numero(item, "QTDNEG"));
    if (estoque >= qtd) {
      // 3.3 The whole item from this lot.
      ds.Edit();
      // The lot goes through the form's own DefineControle inside an edit and a post, so the item
      // is stored the way a typed lot would be.
      DefineControle(lote);
      ds.Post();
    } else {
      // 3.4 The lot's stock to a copy holding the lot; the rest stays on
      // the item, without lot, and is served from the next lot.
      TParteItem resto, parte;
      // An item of 10 with 6 free in the lot becomes a copy of 6 with the lot and a remainder of 4
      // without one.
      resto.qtd = qtd - estoque;
      resto.codLocal = local;
      parte.qtd = estoque;
      parte.controle = lote;
      parte.codLocal = local;
      // The order of the parts matters: the first stays on the item itself. With the remainder
      // first, the item still has no lot and the next pass finds it again under the same sequence.
      DivideItem(c, NuNota(), seq, {resto, parte}, TLigacaoPropria::Mantem);
      ReabreItens(seq);
    }
    // The hook is optional. It is called for each lot used, after the item has been stored,
    // whether the lot served all of it or a part.
    if (fat.CriaLoteEstoque) fat.CriaLoteEstoque(produto, localLote, validade, lote, empresa);
  }
  // The items are read again on the current row; 0 is passed when there is no row to return to.
  ReabreItens(ds.Active() && !ds.IsEmpty() ? Campo("SEQUENCIA").AsInteger() : 0);
  Avisa(ui::MSG_ITENS_ALTERADOS);
}

// Returns true only when the item's row was updated. A row that is not being edited returns false
// without any check or message; the refusals are raised as exceptions.
bool TfrmNotaItensGrade::AlteraStatusLote(const QString& novoStatus) {
  db::DataSet& ds = *dsetSingle;
  if (!Editando(ds)) return false;
  // The rights and the header's change checks come first: the status is
  // written to every stock row of the lot.
  if (!PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  Avisa(ui::MSG_PODE_ALTERAR);
  db::Connection& c = dsetSingle->Database();
  const qint64 produto = Campo("CODPROD").AsInteger();
  // A blank lot is stored as one space, so the key must carry that space to match the rows of
  // TGFEST.
  const QString lote = conv::OuEspaco(Campo("CONTROLE").AsString());
  const conv::Binds chaveLote{{QStringLiteral("CODPROD"), conv::Int(produto)},
                              {QStringLiteral("CONTROLE"), conv::Txt(lote)}};
  // 2.
  const QString statusEstoque =
      c.SelectValue(QStringLiteral("SELECT DISTINCT STATUSLOTE FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
                    chaveLote)
          .toString()
          .trimmed();
  // StatusLoteInicial is compared with the stock, not with the new status. When the lot has no
  // stock row the text read is empty, which matches just a blank initial status.
  if (statusEstoque != StatusLoteInicial.trimmed())
    throw Exception(QStringLiteral(
        "Só é permitido alteração do Status Lote quando o status do item for igual ao status do estoque."));
  // 3.
  if (novoStatus != QLatin1String("Q") && novoStatus != QLatin1String("A"))
    throw Exception(QStringLiteral(
        "Só é permitido alterar o status lote somente para \"Aguardando Aprovação\" ou \"Quarentena\"."));
  // 4.
  if (novoStatus != StatusLoteInicial.trimmed()) VerificaAmostrasPendentes(NuNota(), Campo("SEQUENCIA").AsInteger());
  // 5. and 6. The item and every stock row of the lot, together.
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  int escritas = 0;
  // One transaction, so the item cannot end up with a status that its stock rows did not get.
  c.InOwnTransaction([&] {
    escritas = c.ExecSQL(QStringLiteral("UPDATE TGFITE SET STATUSLOTE = :STATUSLOTE WHERE NUNOTA = :NUNOTA"
                                        " AND SEQUENCIA = :SEQUENCIA"),
                         {{QStringLiteral("STATUSLOTE"), conv::Txt(novoStatus)},
                          {QStringLiteral("NUNOTA"), conv::Int(NuNota())},
                          {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
    // A copy of the lot's key with the status added; chaveLote itself is left as it was.
    conv::Binds b = chaveLote;
    b << qMakePair(QStringLiteral("STATUSLOTE"), conv::Txt(novoStatus));
    c.ExecSQL(QStringLiteral("UPDATE TGFEST SET STATUSLOTE = :STATUSLOTE WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
              b);
  });
  if (escritas > 0) {
    // The row is still in edit with the values read before the UPDATE. Cancelling keeps a later
    // post from writing them back; other changes typed in the row are dropped as well.
    ds.Cancel();
    ReabreItens(sequencia);
  }
  return escritas > 0;
}

// Walks through the items once. Each one that does not move stock yet is either deleted, when
// nothing is available, or cut to what is available and marked to lower the stock.
void TfrmNotaItensGrade::popAtualEstCortandoClick() {
  if (!dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  if (!PodeAlterar) throw Exception(fic5::kAlteracaoProibida);
  Avisa(ui::MSG_PODE_ALTERAR);
  db::DataSet& ds = *dsetSingle;
  db::Connection& c = dsetSingle->Database();
  const QString atualEst = CampoTOP("ATUALEST");
  const QString atualEstMP = CampoTOP("ATUALESTMP");
  const TSemPerguntaExclusao semPergunta(*this);
  ds.First();
  while (!ds.Eof()) {
    const QString uso = Campo("USOPROD").AsString().trimmed();
    // 1. and 2.
    const bool valida = (atualEst == QLatin1String("B") && uso != QLatin1String("M") && uso != QLatin1String("D")) ||
                        atualEstMP == QLatin1String("-1");
    // Left alone are items that already move stock, items with use 'S' and those the operation
    // type does not cover. With ATUALEST 'B' the uses 'M' and 'D' are left out, unless ATUALESTMP
    // is "-1", which lets every use but 'S' through.
    if (Campo("ATUALESTOQUE").AsInteger() != 0 || uso == QLatin1String("S") || !valida) {
      ds.Next();
      continue;
    }
    // 3.
    const QString statusLote = ds.FindField(QStringLiteral("STATUSLOTE")) && !Campo("STATUSLOTE").AsString().trimmed().isEmpty()
                                   ? Campo("STATUSLOTE").AsString().trimmed()
                                   : QStringLiteral("N");
    // The stock is asked for the exact company, product, location, lot and lot status of the item.
    // A blank lot goes as one space, and a missing or blank status as 'N'.
    const TEstoqueValidado est =
        ValidaEstoque312(c, Campo("CODEMP").AsInteger(), ProdutoAtual(), Campo("CODLOCALORIG").AsInteger(),
                         conv::OuEspaco(Campo("CONTROLE").AsString()), statusLote);
    const Decimal disponivel = Decimal::De(est.quantidade);
    const QString valEst = est.valEst;
    // 4.
    if (valEst == QLatin1String("I") || disponivel <= Decimal()) {
      // No Next after the delete: the row that follows takes the deleted one's place, and moving
      // on would skip it.
      ds.Delete();
      continue;
    }
    ds.Edit();
    // Lowers the quantity, never raises it: 10 asked with 7 available becomes 7, while 5 asked
    // with 7 available stays 5.
    if (Dec("QTDNEG") > disponivel) PoeDec("QTDNEG", disponivel);
    // From here on the item counts as lowering the stock, so running the command again passes over
    // it.
    Poe("ATUALESTOQUE", -1);
    CalculaTotal();
    ds.Post();
    ds.Next();
  }
}

// ---- fixed assets ----------------------------------------------------------------------------

namespace {
namespace frmNotaItensCodigosLotes {

// The preconditions every asset command checks, in this order.
void PreCondicoesBens(TfrmNotaItensGrade& f, bool compra) {
  // The asset routines get note and sequence numbers, so what they read must already be stored;
  // header and item may not have edits pending.
  if (f.Cabecalho && TfrmNotaItensGrade::Editando(*f.Cabecalho))
    throw Exception(QStringLiteral("Confirme ou cancele as informações do cabeçalho primeiro."));
  if (TfrmNotaItensGrade::Editando(*f.dsetSingle))
    throw Exception(QStringLiteral("Confirme ou cancele as informações do produto primeiro."));
  // Required for purchases only. A missing header or a header without the field counts the same as
  // an empty date.
  if (compra && (!f.Cabecalho || !f.Cabecalho->FindField(QStringLiteral("DTENTSAI")) ||
                 f.Cabecalho->FieldByName(QStringLiteral("DTENTSAI")).IsNull()))
    throw Exception(QStringLiteral("Data de Entrada/Saida deve estar informada."));
}

qint64 QtdInteira(TfrmNotaItensGrade& f) { return f.Dec("QTDNEG").Arredonda(0).EmUnidades(0); }

// After a write-off, transfer or return: the items read again when the
// operation type changes assets and the tab does not keep linked parts.
void RelerBens(TfrmNotaItensGrade& f, qint64 sequencia) {
  // Both conditions are needed: ATUALBEM must be 'B', 'D' or 'T', and CONSPECAVINC must be 'N'.
  // Otherwise the grid keeps the rows it has.
  const QString atualBem = f.CampoTOP("ATUALBEM");
  if ((atualBem == QLatin1String("B") || atualBem == QLatin1String("D") || atualBem == QLatin1String("T")) &&
      f.ParamLogico(QStringLiteral("CONSPECAVINC")) == QLatin1String("N")) {
    f.ReabreItens(sequencia);
    f.AtualizaListaMP();
  }
}

}  // namespace frmNotaItensCodigosLotes
}  // namespace

void TfrmNotaItensGrade::mnuBemCompraClick() {
  // The only asset command that asks for the entry date, and the only one that hands over the
  // dataset itself instead of the item's numbers.
  fic5::PreCondicoesBens(*this, true);
  RegistroBensDaNota::Nova()->Compra(*dsetSingle);
}

void TfrmNotaItensGrade::mnuBemBaixaClick() {
  fic5::PreCondicoesBens(*this, false);
  // Kept before the call so that RelerBens can return to the same item after the rows are read
  // again. The transfer and the return below do the same.
  const qint64 seq = Campo("SEQUENCIA").AsInteger();
  RegistroBensDaNota::Nova()->Baixa(NuNota(), seq, ProdutoAtual(), fic5::QtdInteira(*this));
  fic5::RelerBens(*this, seq);
}

void TfrmNotaItensGrade::mnuBemTransferClick() {
  fic5::PreCondicoesBens(*this, false);
  const qint64 seq = Campo("SEQUENCIA").AsInteger();
  RegistroBensDaNota::Nova()->TransfSaida(NuNota(), seq, ProdutoAtual(), fic5::QtdInteira(*this));
  fic5::RelerBens(*this, seq);
}

void TfrmNotaItensGrade::mnuBemRetornoClick() {
  fic5::PreCondicoesBens(*this, false);
  const qint64 seq = Campo("SEQUENCIA").AsInteger();
  RegistroBensDaNota::Nova()->TransfDevol(NuNota(), seq, ProdutoAtual(), fic5::QtdInteira(*this));
  fic5::RelerBens(*this, seq);
}

void TfrmNotaItensGrade::mnuBemDevolucaoVendaClick() {
  // Unlike the write-off, transfer and return, this command does not read the items again
  // afterwards; neither does the invoicing below, which also passes no quantity.
  fic5::PreCondicoesBens(*this, false);
  RegistroBensDaNota::Nova()->DevolucaoVenda(NuNota(), Campo("SEQUENCIA").AsInteger(), ProdutoAtual(),
                                             fic5::QtdInteira(*this));
}

void TfrmNotaItensGrade::mnuBemFaturamentoClick() {
  fic5::PreCondicoesBens(*this, false);
  RegistroBensDaNota::Nova()->Faturamento(NuNota(), Campo("SEQUENCIA").AsInteger(), ProdutoAtual());
}

// ---- extended warranty -----------------------------------------------------------------------

void TfrmNotaItensGrade::VerificaPlanoGarantia(int codProd, double valor) {
  // Products without a warranty pass silently, as does a form without the product module; the
  // exception is only for a product that has a warranty but no plan for this value.
  if (!dmProd || !dmProd->TemGarantia(codProd)) return;
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = SqlPlanosGarantia();
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("VALOR")).SetAsFloat(valor);
  q.Open();
  if (q.Eof())
    throw Exception(QString::asprintf("Não foi encontrado plano de garantia para o\r\nproduto [ %d ] com valor [ %f ] ",
                                      codProd, valor));
}

void TfrmNotaItensGrade::EscolhePlanoGarantia(int codProd, double valor) {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dmProd || !dmProd->TemGarantia(codProd)) return;
  // Raises when no plan fits, so the code below has to deal only with one plan or several.
  VerificaPlanoGarantia(codProd, valor);
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = SqlPlanosGarantia();
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("VALOR")).SetAsFloat(valor);
  q.Open();
  // A single plan leaves nothing to choose, so it is stored without asking.
  if (q.RecordCount() == 1) {
    GravaItemGarantia(conv::InteiroCurto(q, "CODGAR"), conv::InteiroCurto(q, "CODPLANO"), sequencia,
                      conv::Numero(q, "PRECO"));
    return;
  }
  // Several plans: the dialog comes back until one is chosen.
  TfrmSelFaixa dialogo(*dm);
  dialogo.CodProd = codProd;
  dialogo.Valor = valor;
  // Closing the dialog is not a way out: the message appears and the dialog opens again until it
  // returns OK.
  while (TfrmSelFaixa::ExecutaModal(dialogo) != ui::mrOk)
    ui::MessageDlg(QStringLiteral("Escolha um Plano/Faixa."), ui::MsgDlgType::Information, ui::mbOK);
  // The chosen plan is the row on which the dialog's query was left.
  db::Query& p = *dialogo.quePlanos;
  GravaItemGarantia(conv::InteiroCurto(p, "CODGAR"), conv::InteiroCurto(p, "CODPLANO"), sequencia,
                    conv::Numero(p, "PRECO"));
}

// Stores the warranty as an item of its own in the same note, linked to the product's item through
// TGFVAR. The link decides between the two cases: without one a new item is inserted, with one the
// linked item is updated, so choosing again does not add a second warranty.
void TfrmNotaItensGrade::GravaItemGarantia(int codGar, int codPlano, qint64 sequencia, double preco) {
  db::Connection& c = dsetSingle->Database();
  struct Estado {
    TfrmNotaItensGrade* f;
    // Resets the flag when the transaction throws as well.
    ~Estado() { f->GarantiaEmAndamento = false; }
  } estado{this};
  GarantiaEmAndamento = true;
  const qint64 nuNota = NuNota();
  c.InOwnTransaction([&] {
    // The warranty item's sequence is taken under the note's lock.
    ::TravaNota(c, nuNota);
    const QList<QVariantMap> produto = conv::Linhas(
        c, QStringLiteral("SELECT CODEMP, CODVEND, QTDNEG, STATUSNOTA FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}}, true);
    // The product's item is gone: nothing is written, though the header is still told below.
    if (produto.isEmpty()) return;
    const Decimal qtd = num::Dec(conv::Numero(produto.first(), "QTDNEG"));
    const Decimal unit = num::Dec(preco).Arredonda(2);
    // The total uses the unit price already rounded to two places, so it agrees with the printed
    // price. For 1.6 at 3.33 the product is 5.328: a fiscal receipt cuts it to 5.32, other notes
    // round it to 5.33.
    const Decimal total = EhCupomFiscal() ? (qtd * unit).Trunca(2) : (qtd * unit).Arredonda(2);
    const QVariant ligado = c.SelectValue(
        QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTA"
                       " AND SEQUENCIAORIG = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
    // MIN over no rows still returns a row, holding null, so a null answer means there is no link
    // yet.
    const bool novo = ligado.isNull() || !ligado.isValid();
    // A new item takes the highest sequence plus one: with 7 as the highest it becomes 8. This
    // holds only under the lock above, otherwise two stations could take the same number.
    const qint64 seqGar =
        novo ? c.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
                       .toLongLong() +
                   1
             : ligado.toLongLong();
    // One list of values serves the three statements below, each of which names just part of it.
    // The warranty's code is stored as the product, and the plan number as the lot (CONTROLE).
    conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                  {QStringLiteral("SEQUENCIA"), conv::Int(seqGar)},
                  {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(produto.first(), "CODEMP"))},
                  {QStringLiteral("CODVEND"), conv::Int(conv::Inteiro(produto.first(), "CODVEND"))},
                  {QStringLiteral("STATUSNOTA"), conv::Txt(conv::OuEspaco(conv::Texto(produto.first(), "STATUSNOTA")))},
                  {QStringLiteral("CODPROD"), conv::Int(codGar)},
                  {QStringLiteral("CODVOL"), conv::Txt(dmProd ? dmProd->CodVol(codGar) : QString())},
                  {QStringLiteral("QTDNEG"), conv::Num(qtd.Valor())},
                  {QStringLiteral("CONTROLE"), conv::Txt(QString::number(codPlano))},
                  {QStringLiteral("VLRUNIT"), conv::Num(unit.Valor())},
                  {QStringLiteral("VLRTOT"), conv::Num(total.Valor())},
                  {QStringLiteral("ORIGEM"), conv::Int(sequencia)}};
    if (novo) {
      // The warranty is a service line: use 'S', location 0, no stock movement, no reservation and
      // nothing pending. Because of the 'S', popAtualEstCortandoClick passes over it.
      c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODVEND, STATUSNOTA, CODPROD, CODVOL,"
                               " USOPROD, QTDNEG, CONTROLE, VLRUNIT, VLRTOT, PENDENTE, CODLOCALORIG, ATUALESTOQUE, RESERVA)"
                               " VALUES (:NUNOTA, :SEQUENCIA, :CODEMP, :CODVEND, :STATUSNOTA, :CODPROD, :CODVOL, 'S',"
                               " :QTDNEG, :CONTROLE, :VLRUNIT, :VLRTOT, 'N', 0, 0, 'N')"),
                b);
      // Origin and target are the same note here. This row is what the MIN query above finds next
      // time.
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG)"
                               " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :ORIGEM)"),
                b);
    } else {
      // Company, seller and status are left as they were inserted; only what depends on the plan,
      // the price or the quantity is renewed.
      c.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODPROD = :CODPROD, CODVOL = :CODVOL, USOPROD = 'S', QTDNEG = :QTDNEG,"
                               " CONTROLE = :CONTROLE, VLRUNIT = :VLRUNIT, VLRTOT = :VLRTOT"
                               " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                b);
    }
  });
  // The header and its services tab show the warranty item.
  Avisa(ui::MSG_ITENS_ALTERADOS);
}

// ---- tax rows, items without order link, import declaration -----------------------------------

void TfrmNotaItensGrade::popAltDadosImpostoClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // The note's change checks decide, without raising, whether the rows may
  // be changed at all.
  bool pode = Ignora("TfrmNotaItensGrade::popAltDadosImpostoClick", "a note that refuses changes opens read-only",
                     [this] { Avisa(ui::MSG_PODE_ALTERAR); });
  TfrmAltDin janela(*dm);
  // Each right needs both the note's consent and the user's own right for that action.
  janela.Executa(NuNota(), Campo("SEQUENCIA").AsInteger(), pode && PodeIncluir, pode && PodeAlterar,
                 pode && PodeExcluir);
  TfrmAltDin::ExecutaModal(janela);
}

void TfrmNotaItensGrade::popOutrosImpostosClick() {
  TDmTSI* dm = DmAtivo();
  db::DataSet& ds = *dsetSingle;
  if (!dm || !ds.Active() || ds.IsEmpty()) return;
  const bool confirmada = CampoCab("STATUSNOTA") == QLatin1String("L");
  // A confirmed note ('L') can be changed only if its operation type has ALTNFCONF equal to 'S'.
  const bool editavel = PodeAlterar && (!confirmada || CampoTOP("ALTNFCONF") == QLatin1String("S"));
  // Refused before the window opens, because the item is put in edit and posted afterwards, which
  // would also store a half-typed change.
  if (Editando(ds)) throw Exception(fic5::kConfirmeOuCancele);
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  {
    TfrmOutrosImpostos janela(*dm);
    janela.ExibeImpostosItem(NuNota(), static_cast<int>(sequencia), editavel);
  }
  // Opened for viewing only, the window cannot have changed a tax, so nothing is recomputed.
  if (!editavel) return;
  // The taxes of the item follow the typed ones: the header recomputes the
  // note when it computes the whole note's ICMS, otherwise the item's own
  // store recomputes them.
  const TControlesDesligados desligados(ds, sequencia);
  const QString calc = CampoTOP("CALCICMS");
  // 'A' always leaves the work to the header, 'G' only while the note is not confirmed. A
  // confirmed note with 'G' therefore takes the path through the item's own post below.
  if ((calc == QLatin1String("G") && !confirmada) || calc == QLatin1String("A")) {
    Avisa(ui::MSG_ITENS_ALTERADOS);
    return;
  }
  // No field is changed: the edit and post are there to run the item's store, which recomputes the
  // taxes.
  ds.Edit();
  try {
    ds.Post();
  } catch (...) {
    // Takes the row out of edit before the error goes on, so the grid is not left with a change
    // the user never typed.
    if (Editando(ds)) ds.Cancel();
    throw;
  }
}

void TfrmNotaItensGrade::popPesqSemPedidoClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active()) return;
  TfilProdSemLig dialogo(*dm);
  const qint64 seq = dialogo.Executa(NuNota());
  // A result of 0 leaves the grid on its current row.
  if (seq != 0) dsetSingle->Locate(QStringLiteral("SEQUENCIA"), {seq});
}

void TfrmNotaItensGrade::popDeclaracaoImportacaoAdicoesClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  // The rights by the note's state.
  bool direitos = false;
  // The first test that fits decides: a note with NUREM is view-only whatever its status, an
  // unconfirmed note may be changed, and so may a confirmed one whose STATUSNFE is 'R'.
  if (CampoCab("NUREM").toLongLong() != 0) {
    direitos = false;
  } else if (CampoCab("STATUSNOTA") != QLatin1String("L")) {
    direitos = true;
  } else if (CampoCab("STATUSNFE") == QLatin1String("R")) {
    direitos = true;
  } else {
    // For the remaining confirmed notes, either the operation type or an 'A' in the user's
    // CONTACESSO is enough. A blank ALTNFCONF permits the change here, while
    // popOutrosImpostosClick demands 'S'.
    const QString acesso = dm->dba
                               .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                            {{QStringLiteral("CODUSU"), conv::Int(dm->CodUsuLogado)}})
                               .toString();
    direitos = CampoTOP("ALTNFCONF") != QLatin1String("N") || acesso.contains(QLatin1Char('A'));
  }
  TfrmDeclaracaoDeImportacao janela(*dm);
  janela.Executa(NuNota(), Campo("SEQUENCIA").AsInteger(), ProdutoAtual(), DescricaoProduto(ProdutoAtual()),
                 direitos && PodeIncluir, direitos && PodeAlterar, direitos && PodeExcluir);
}

// ---- the item menu's entries -------------------------------------------------------------------

void TfrmNotaItensGrade::LigaComandosItensV() {
  if (!popProp) return;
  // Every entry of the menu and its submenus by its caption (without '&').
  QHash<QString, QAction*> entradas;
  // Held in a std::function so that it can call itself for submenus of any depth.
  std::function<void(QMenu*)> percorre = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      // With two entries of the same caption the later one replaces the earlier, and only that one
      // gets connected.
      entradas.insert(a->text().remove(QLatin1Char('&')).trimmed(), a);
      if (a->menu()) percorre(a->menu());
    }
  };
  percorre(popProp);
  auto liga = [&](const char* legenda, std::function<void()> f) {
    QAction* a = entradas.value(QString::fromUtf8(legenda));
    // The property marks entries already connected, so calling this method again does not make a
    // command run twice per click.
    if (!a || a->property("dvLigadoV").toBool()) return;
    a->setProperty("dvLigadoV", true);
    // The command is copied into the connection, and the action is also its context, so the
    // connection ends with the action. The call goes through Protegido because the commands refuse
    // by throwing, and Qt's event loop is no place for exceptions.
    QObject::connect(a, &QAction::triggered, a, [f] { Protegido(f); });
  };
  liga("Lançar por Cód.Barra...", [this] { popLancCodBarraClick(); });
  liga("Separação por cód. barra p/ produto selecionado...", [this] { popLancCodBarra2Click(); });
  liga("Desmembrar Item Por Lote...", [this] { DesmembrarItemPorLote1Click(); });
  liga("Atender Lote por Data de Validade", [this] { popLoteAtenderClick(); });
  liga("Data de Fabricação", [this] { popDataDeFabricaoClick(); });
  liga("Atualizar Estoque de todos os itens, EXCLUINDO os que estejam em falta", [this] { popAtualEstCortandoClick(); });
  liga("Consultar/Alterar Dados do Imposto do Item...", [this] { popAltDadosImpostoClick(); });
  liga("Outros Impostos...", [this] { popOutrosImpostosClick(); });
  liga("Pesquisar sem pedido de origem...", [this] { popPesqSemPedidoClick(); });
  liga("Declaração de Importação e Adições...", [this] { popDeclaracaoImportacaoAdicoesClick(); });
  liga("Compra de Bens...", [this] { mnuBemCompraClick(); });
  liga("Baixa de Bens...", [this] { mnuBemBaixaClick(); });
  liga("Transferência de Bens...", [this] { mnuBemTransferClick(); });
  liga("Retorno de Bens...", [this] { mnuBemRetornoClick(); });
  liga("Devolução de Venda de Bens...", [this] { mnuBemDevolucaoVendaClick(); });
  liga("Faturamento...", [this] { mnuBemFaturamentoClick(); });
}
