// Item commands of the bale, box, phone and prescription dialogs: the HVI
// report import, the boxes linked to an item and the entries that open
// them from the item popup menu.
#include <QAction>
#include <QMenu>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/ImpressaoLaudoLote.h"
#include "base/servicos/frmPesagem.h"
#include "commercial/noteitems/dialogs/frmAtendeItemLoteProd.h"
#include "commercial/noteitems/dialogs/frmCxVinculada.h"
#include "commercial/noteitems/dialogs/frmDevSorvi.h"
#include "commercial/noteitems/dialogs/filTelefones.h"
#include "commercial/noteitems/dialogs/frmImpLaudoHvi.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmNotaItensFardosCaixas {

const char kConfirmeOuCancele[] = "Confirme ou cancele as informações primeiro.";

// The entry of the menu (or of one of its submenus) with that caption,
// '&' left out; null when the menu has none.
QAction* Entrada(QMenu* menu, const QString& legenda) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions()) {
    // Qt marks the shortcut letter with '&' inside the text, so "Caixas &Vinculadas..." has to
    // match "Caixas Vinculadas...".
    if (QString(a->text()).remove(QLatin1Char('&')) == legenda) return a;
    // A plain entry has no submenu and passes null, which the guard at the top turns into "not
    // found". The search goes depth first and the first match wins.
    if (QAction* sub = Entrada(a->menu(), legenda)) return sub;
  }
  return nullptr;
}

}  // namespace frmNotaItensFardosCaixas
}  // namespace

namespace fic = frmNotaItensFardosCaixas;

// Entries are found by caption, so a text here must equal the menu's apart from '&'. A caption the
// menu lacks is skipped without an error, and its command then stays unbound.
void TfrmNotaItensGrade::LigaComandosItensVI() {
  const struct {
    const char* legenda;
    void (TfrmNotaItensGrade::*comando)();
  } comandos[] = {
      {"Importar laudo HVI com explosão de lote", &TfrmNotaItensGrade::popImprimirLaudoHviExpLoteClick},
      {"Imprimir laudo do produto/lote", &TfrmNotaItensGrade::popImprimirLaudoProdloteClick},
      {"Caixas Vinculadas...", &TfrmNotaItensGrade::popCaixasVinculadasClick},
      {"Caixas para Devolução...", &TfrmNotaItensGrade::popDevSorviClick},
      {"Separação de Carga...", &TfrmNotaItensGrade::popAtenderItemComLotesProdClick},
      {"Telefone e SIMCARD...", &TfrmNotaItensGrade::popTelefonesClick},
      {"Pesagem Item...", &TfrmNotaItensGrade::mnuPesagemItemClick},
  };
  for (const auto& c : comandos) {
    QAction* a = fic::Entrada(popProp, QString::fromUtf8(c.legenda));
    // An entry is bound once, however often the menu is set up again.
    if (!a || a->property("dvComandoVI").toBool()) continue;
    a->setProperty("dvComandoVI", true);
    // The table is local and gone by the time the entry is clicked, so the lambda takes its own
    // copy of the method pointer.
    const auto comando = c.comando;
    // With this tab as the context object, Qt drops the connection when the tab is destroyed. The
    // commands refuse by throwing, so each one runs through Protegido.
    QObject::connect(a, &QAction::triggered, this, [this, comando] { Protegido([this, comando] { (this->*comando)(); }); });
  }
}

void TfrmNotaItensGrade::popImprimirLaudoHviExpLoteClick() {
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(fic::kConfirmeOuCancele));
  TDmTSI* dm = DmAtivo();
  if (!dm || dsetSingle->IsEmpty()) return;
  // The key is read before the dialog opens, so that the reload afterwards can return to the same
  // item.
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  {
    TfrmImpLaudoHvi dialogo(*dm, qobject_cast<QWidget*>(Anfitriao));
    // Without a header the date goes in as 0.
    dialogo.Executa(Campo("NUNOTA").AsInteger(), static_cast<int>(sequencia),
                    Cabecalho ? Cabecalho->FieldByName(QStringLiteral("DTENTSAI")).AsDateTime() : 0);
  }
  // The bale items and their lots show in the list.
  ReabreItens(sequencia);
}

void TfrmNotaItensGrade::popImprimirLaudoProdloteClick() {
  // During an edit the fields hold values not yet stored, and the report would be asked for a
  // product or lot the item may never have.
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(fic::kConfirmeOuCancele));
  if (dsetSingle->IsEmpty()) return;
  RegistroImpressaoLaudoLote::Instancia().ImprimeLaudoProdutoLote(
      Campo("NUNOTA").AsInteger(), static_cast<int>(Campo("CODPROD").AsInteger()), Campo("CONTROLE").AsString());
}

// Both parameters are input and output: they enter as the item's key and leave as its origin's. If
// item 2 of note 30 links to item 1 of sales note 20, and that to item 4 of order 10, the first
// pass moves to (20, 1) and the second returns (10, 4). Failure is reported through GeraErro,
// never by returning false, and may leave the parameters partway up the chain, so callers that
// still need the item's key pass copies. DmAtivo must not be null; the callers check it first.
bool TfrmNotaItensGrade::BuscaPedidoOrigem(qint64& nuNota, qint64& sequencia) {
  // Climbs the item's links until an item of an order, a return or a
  // transfer; an item without links ends the search.
  TDmTSI* dm = DmAtivo();
  // The starting item is not put in the set, so a loop through it is followed a little further
  // before it is caught: from A to B and back to A, the search stops on reaching B the second
  // time.
  QSet<QPair<qint64, qint64>> vistos;
  for (;;) {
    const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                            {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
    const QString base = QStringLiteral(
        "SELECT CAB.NUNOTA, VAR.SEQUENCIAORIG FROM TGFCAB CAB, TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA"
        " AND VAR.SEQUENCIA = :SEQUENCIA AND VAR.NUNOTAORIG = CAB.NUNOTA");
    // Origins of type P, D or T are tried first, so an item with several links goes to one of
    // these before any other note is climbed.
    QList<QVariantMap> achou = conv::Linhas(
        dm->dba, base + QStringLiteral(" AND (CAB.TIPMOV = 'P' OR CAB.TIPMOV = 'D' OR CAB.TIPMOV = 'T')"), chave);
    const bool pedido = !achou.isEmpty();
    if (!pedido) achou = conv::Linhas(dm->dba, base, chave);
    // The lines below read the first row, so they depend on GeraErro not returning here.
    if (achou.isEmpty()) GeraErro(QStringLiteral("Erro na busca pelo pedido de Orgigem."), false);
    nuNota = conv::Inteiro(achou.first(), "NUNOTA");
    sequencia = conv::Inteiro(achou.first(), "SEQUENCIAORIG");
    if (pedido) return true;
    // A chain of links that comes back to an item already seen has no
    // order at its start.
    if (vistos.contains({nuNota, sequencia})) GeraErro(QStringLiteral("Erro na busca pelo pedido de Orgigem."), false);
    vistos.insert({nuNota, sequencia});
  }
}

void TfrmNotaItensGrade::popCaixasVinculadasClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm || dsetSingle->IsEmpty()) return;
  // The dialog is created on first use and kept, so the grid has to be filled again for each item
  // before it is shown.
  if (!cxVinculada_) cxVinculada_ = new TfrmCxVinculada(*dm, qobject_cast<QWidget*>(Anfitriao));
  qint64 nuNota = Campo("NUNOTA").AsInteger();
  qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  // An item of a note of type D, P or T is looked up under its own key; for other types the boxes
  // are sought under the origin's key.
  if (!conv::Em(TipMov, "DPT")) BuscaPedidoOrigem(nuNota, sequencia);
  if (!cxVinculada_->PopulaGrid(nuNota, sequencia))
    GeraErro(QString::fromUtf8("Não existem caixas vinculadas a este ítem."), false);
  TfrmCxVinculada::ExecutaModal(*cxVinculada_);
}

// Unlike popCaixasVinculadasClick, the search runs whatever TipMov is, so an item of a return also
// climbs at least one link. The item's own key is kept beside the origin's because the dialog
// needs both.
void TfrmNotaItensGrade::popDevSorviClick() {
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(fic::kConfirmeOuCancele));
  TDmTSI* dm = DmAtivo();
  if (!dm || dsetSingle->IsEmpty()) return;
  if (Campo("CONTROLE").AsString().trimmed().isEmpty()) throw Exception(QString::fromUtf8("Item não possui um controle."));
  const qint64 nuNota = Campo("NUNOTA").AsInteger();
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  qint64 nuNotaOrig = nuNota, seqOrig = sequencia;
  BuscaPedidoOrigem(nuNotaOrig, seqOrig);
  // Declared outside the block so that the dialog is destroyed before the list is read again.
  int resultado = 0;
  {
    TfrmDevSorvi dialogo(*dm, qobject_cast<QWidget*>(Anfitriao));
    resultado = dialogo.Executa(nuNota, sequencia, nuNotaOrig, seqOrig);
  }
  // The item's quantity follows its boxes.
  if (resultado == ui::mrOk) ReabreItens(sequencia);
}

void TfrmNotaItensGrade::popAtenderItemComLotesProdClick() {
  if (Editando(*dsetSingle)) throw Exception(QString::fromUtf8(fic::kConfirmeOuCancele));
  TDmTSI* dm = DmAtivo();
  if (!dm || dsetSingle->IsEmpty()) return;
  // The reverse of popDevSorviClick: the lots are chosen in this dialog, so an item that already
  // has a CONTROLE is refused.
  if (!Campo("CONTROLE").AsString().trimmed().isEmpty()) throw Exception(QString::fromUtf8("Item já possui um Controle."));
  const qint64 nuNota = Campo("NUNOTA").AsInteger();
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  // The highest SEQUENCIA is read from the table, not from the list, so it also counts stored rows
  // the list does not show.
  const int maior = static_cast<int>(
      dm->dba.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toLongLong());
  // The item deletion's question is not asked while the picking stores
  // its items.
  const TSemPerguntaExclusao semPergunta(*this);
  int resultado = 0;
  {
    TfrmAtendeItemLoteProd dialogo(*dm, TipMov, nuNota, sequencia, qobject_cast<QWidget*>(Anfitriao), this);
    resultado = dialogo.Executa(maior);
  }
  // The item and the copies of its further lots show in the list.
  if (resultado == ui::mrOk) ReabreItens(sequencia);
}

// Stores one lot of a picked item. For item 3 split into lots of 60 and 40, a call with sequences
// 3 and 3 edits the item down to 60, and one with 3 and 8 adds a copy numbered 8 with 40.
void TfrmNotaItensGrade::GravaLoteSeparacao(qint64 sequencia, qint64 novaSequencia, const QString& controle,
                                            num::Decimal qtd) {
  db::DataSet& ds = *dsetSingle;
  // The source row is located on every call, because the previous one may have left the cursor on
  // a copy, and DuplicaRegistro would then start from the wrong row.
  if (!ds.Locate(QStringLiteral("SEQUENCIA"), {sequencia}))
    throw Exception(QString::fromUtf8("O item em questão foi excluído por outro usuário do sistema!!!"));
  if (novaSequencia == sequencia) {
    ds.Edit();
  } else {
    DuplicaRegistro(ds);
    PoeSemEvento("SEQUENCIA", novaSequencia);
  }
  // The total is calculated after the lot and quantity are set and before the post; otherwise the
  // row would be stored with the total of the old quantity.
  DefineControle(controle);
  PoeDec("QTDNEG", qtd);
  CalculaTotal();
  ds.Post();
}

void TfrmNotaItensGrade::popTelefonesClick() {
  if (!PodeAlterar) throw Exception(QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = DmAtivo();
  if (!dm || dsetSingle->IsEmpty()) return;
  // The note must take changes (the header's guards, with this tab's
  // rights).
  Avisa(ui::MSG_PODE_ALTERAR);
  // A pending edit is posted here, not refused as in the other commands, so the key read next
  // belongs to a stored item.
  if (Editando(*dsetSingle)) dsetSingle->Post();
  const qint64 nuNota = Campo("NUNOTA").AsInteger();
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  // Phones are items of the same note linked to this one, hence NUNOTAORIG equal to NUNOTA. The
  // join with TGFITE leaves out links whose item no longer exists. One linked item is enough to
  // refuse a second entry.
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR VAR, TGFITE ITE WHERE VAR.NUNOTA = :NUNOTA"
                                      " AND VAR.NUNOTAORIG = VAR.NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA"
                                      " AND ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}})
          .toLongLong() > 0)
    throw Exception(QString::fromUtf8("Já existe telefones lançados p/este produto."));
  bool gravou = false;
  {
    TfilTelefones dialogo(*dm, qobject_cast<QWidget*>(Anfitriao));
    gravou = dialogo.Executa(nuNota, sequencia);
  }
  if (gravou) ReabreItens(sequencia);
}

void TfrmNotaItensGrade::mnuPesagemItemClick() {
  if (!PodeAlterar) throw Exception(QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  if (!DmAtivo() || dsetSingle->IsEmpty()) return;
  Avisa(ui::MSG_PODE_ALTERAR);
  // The weighing window of the storage subsystem, kept by the tab.
  TfrmPesagem& pesagem = RegistroFrmPesagem::Propria(this);
  // The item is loaded before the window is shown. The list is not read again here, unlike after
  // the dialogs that return a result.
  pesagem.CarregaNotaItem(Campo("NUNOTA").AsInteger(), Campo("SEQUENCIA").AsInteger(), QString(TipMov));
  pesagem.Exibe(qobject_cast<QWidget*>(Anfitriao));
}
