// What the header does once its row is posted (stock flags, commit, titles,
// recalculations), when a change is cancelled, when another user changed the
// row, and when the window closes; the display texts of the TOP lookup and
// small helpers of the other header files.
#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoPosPost {

QString TextoBrutoComRegistro(db::DataSet& d, const char* campo) {
  db::Field* f = d.Active() && !d.IsEmpty() ? d.FindField(QLatin1String(campo)) : nullptr;
  return f ? f->AsString() : QString();
}

// The note engine, when it is the one registered (the plain default has
// none of the checks the after-post steps run).

// Clicks and double clicks on the title go to the trace view.
class TFiltroTitulo : public QObject {
 public:
  TFiltroTitulo(TfrmResumo* form, QObject* dono) : QObject(dono), form_(form) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick)
      Protegido([this] { form_->labTituloDblClick(); });
    else if (e->type() == QEvent::MouseButtonRelease)
      Protegido([this] { form_->labTituloClick(); });
    return QObject::eventFilter(obj, e);
  }

 private:
  TfrmResumo* form_;
};

// Edit-conflict messages of the database layer, in both languages.
bool EhConflitoEdicao(const QString& msg) {
  return msg.contains(QStringLiteral("Não é possível editar pois outro usuário já alterou o registro.")) ||
         msg.contains(QStringLiteral("Couldn't perform the edit because another user changed the record."));
}

}  // namespace frmResumoPosPost
}  // namespace

void TfrmResumo::LigaEventosPosPost() {
  const db::DataSetEvent depoisGravar = queTGFCAB->AfterPost;
  queTGFCAB->AfterPost = [this, depoisGravar](db::DataSet& d) {
    if (depoisGravar) depoisGravar(d);
    if (!PosPostDesligado) queTGFCABAfterPost();
  };
  const db::DataSetEvent antesCancelar = queTGFCAB->BeforeCancel;
  queTGFCAB->BeforeCancel = [this, antesCancelar](db::DataSet& d) {
    if (antesCancelar) antesCancelar(d);
    queTGFCABBeforeCancel();
  };
  // The TOP lookup's texts, once its fields exist.
  const db::DataSetEvent camposTOP = quelSelTOP->OnFieldsDefined;
  quelSelTOP->OnFieldsDefined = [this, camposTOP](db::DataSet& d) {
    if (camposTOP) camposTOP(d);
    const struct {
      const char* campo;
      QString (TfrmResumo::*texto)(const db::Field&);
    } textos[] = {{"ATUALFIN", &TfrmResumo::quelSelTOPATUALFINGetText},
                  {"TIPATUALFIN", &TfrmResumo::quelSelTOPTIPATUALFINGetText},
                  {"ATUALEST", &TfrmResumo::quelSelTOPATUALESTGetText}};
    for (const auto& t : textos)
      if (db::Field* f = d.FindField(QLatin1String(t.campo)))
        f->OnGetText = [this, fn = t.texto](const db::Field& c, QString& texto, bool) { texto = (this->*fn)(c); };
  };
  lblTitulo->installEventFilter(new frmResumoPosPost::TFiltroTitulo(this, lblTitulo));
}

// ---- after post ---------------------------------------------------------------------------

void TfrmResumo::queTGFCABAfterPost() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const bool aposAlteracao = NuNotaLembrado == -1;
  bool estoqueMudou = false;
  try {
    if (!queTOP->Active() || frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "CODTIPOPER") != frmResumoPosPost::TextoBrutoComRegistro(*queTGFCAB, "CODTIPOPER")) AbreVersaoTOP();
    const bool confirmada = frmResumoPosPost::TextoBrutoComRegistro(*queTGFCAB, "STATUSNOTA") == QLatin1String("L");
    // 1. A new sales order starts its optical steps.
    if (NotaNova && Letra() == QLatin1Char('P') && dm) DmEst().RegistraEtapaOtica(nuNota, nuNota, 1);
    // 2. After a change the items follow the TOP's stock behaviour (the TOP
    // that postpones the update leaves an open note as it is).
    if (aposAlteracao) {
      const bool adia = frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "ADIARATUALEST") != QLatin1String("N") &&
                        !frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "ADIARATUALEST").isEmpty();
      if (!(adia && !confirmada) && TOPMudouEstoque() && !NotaSemItens()) {
        AtualizaEstoqueItens();
        AtualizaEstoqueTerceiros();
        estoqueMudou = true;
      }
    }
    // 3. Pending progressive discounts.
    GravaDescontoProgressivo();
    // 4. Titles, apportionment, goals.
    if (NotaFinanceiro) NotaFinanceiro->AtualizaTitulosCabecalho();
    RateiaAutomaticamente();
    AtualizaPrevisaoMetas();
    // 5. A new note of a TOP that marks it not pending: nothing to bill.
    if (NotaNova && frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "MARCARNAOPENDENTE") == QLatin1String("S"))
      MarcaItensFaturar(nuNota, QStringLiteral("N"));
    // 6. The post's transaction is committed; the release requests that
    // waited for it are filed.
    if (dm && TransacaoDoPost.Valid()) {
      const db::TransactionTicket t = TransacaoDoPost;
      TransacaoDoPost = db::TransactionTicket();
      dm->Commit(t);
    }
  } catch (...) {
    // A failure before the commit undoes what the post wrote: no
    // transaction of the post stays open.
    if (TransacaoDoPost.Valid() && dm) dm->Rollback(TransacaoDoPost);
    TransacaoDoPost = db::TransactionTicket();
    TerminaPosPost();
    throw;
  }
  ArquivaPedidosAdiados();
  try {
    // 7. The negotiated freight: the follow-up window, then the check again
    // with its message.
    if (!Confirmando) ValidaFreteNegociadoCab();
    // 8. The stock snapshot takes the TOP's values.
    GuardaEstoqueTOP();
    // 9. A modified row.
    if (CabecalhoModificado) {
      const bool confirmada = frmResumoPosPost::TextoBrutoComRegistro(*queTGFCAB, "STATUSNOTA") == QLatin1String("L");
      // 9.1 Requisitions: protective-equipment movements when a field they
      // depend on changed.
      if (QStringLiteral("JLQ").contains(Letra()) && dm) {
        bool iguais = true;
        for (const char* c : {"DTNEG", "CODTIPOPER", "CODEMPFUNC", "CODFUNC", "CODCENCUS"}) {
          db::Field* f = queTGFCAB->FindField(QLatin1String(c));
          const QString nome = QLatin1String(c);
          if (!f) continue;
          if (!ValoresAnteriores.contains(nome) || ValoresAnteriores.value(nome) != f->Value()) iguais = false;
        }
        if (!iguais) DmEst().AtualizaMovimentoEPI(nuNota, false);
      }
      if (aposAlteracao) {
        // 9.2 Indexed TOPs, fixed assets, items and titles.
        if (frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "TEMINDEX") == QLatin1String("S") && CamposAlterados.contains(QStringLiteral("VLRMOEDA")))
          AtualizaValoresMoeda();
        if (confirmada && frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "ATUALBEM") == QLatin1String("C"))
          if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) motor->ConfereValorAquisicaoBens(nuNota);
        for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
          if (i) i->RecalculaItens();
        AtualizaFinanceiro();
        if (estoqueMudou)
          for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
            if (i) i->AtualizaItens();
      } else {
        // 9.3 After an insert: titles, then the header reloaded by its number.
        AtualizaFinanceiro();
        queTGFCAB->DisableControls();
        try {
          AbreCabecalho(NuNotaLembrado);
        } catch (...) {
          queTGFCAB->EnableControls();
          throw;
        }
        queTGFCAB->EnableControls();
      }
      // 9.4 Costs and prices recalculated automatically.
      QAction* recalc = Entrada(QStringLiteral("Recalcular Custos/Preços automaticamente?"));
      if (recalc && recalc->isChecked() && frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "PRECIFICA") != QLatin1String("N") && confirmada &&
          btnRecalculaCustos)
        btnRecalculaCustos->click();
      // 9.5 The note value of a fiscal coupon is not typed.
      if (db::Field* vlr = queTGFCAB->FindField(QStringLiteral("VLRNOTA"))) vlr->ReadOnly = EhCupomFiscal();
      // 9.6 Reloaded after each post by setting.
      if (Param().RecarRecalcTot) ReabreCabecalho();
      // 9.7 The freight fields of a confirmed note with a freight order.
      if (confirmada && frmResumoPosPost::TextoBrutoComRegistro(*queTGFCAB, "NUNOTAPEDFRET").toLongLong() != 0) BloqueiaFretePedido();
      // 9.8 Commercial checks of a new note.
      if (NotaNova) {
        VerificaDiasSemNegociar(ParceiroAtual(), true);
        ValidaAtraso(false);
        ValidaPrazos();
      }
      // 9.9 The average purchase term.
      if (frmResumoPosPost::TextoBrutoComRegistro(*queTOP, "VALPRZMEDCPA") == QLatin1String("S"))
        if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) {
          motor->ValidaPrazoMedioCompra(nuNota, true);
          ReabreCabecalho();
        }
    }
  } catch (...) {
    TerminaPosPost();
    throw;
  }
  TerminaPosPost();
}

void TfrmResumo::dsetSingleAfterPost() {
  ForamIncluidos = true;
  // Without the after-post steps the post's own transaction is committed
  // here (the sub-form's plain commit); the header ends only what it began.
  if (PosPostDesligado && TransacaoDoPost.Valid()) {
    const db::TransactionTicket t = TransacaoDoPost;
    TransacaoDoPost = db::TransactionTicket();
    if (TDmTSI* dm = Dm()) dm->Commit(t);
  }
}

void TfrmResumo::TerminaPosPost() {
  // 10. On every path.
  NotaNova = false;
  AjustaOrdemCarga();
  Itens().AtualizaPeso();
}

// ---- cancel, edit conflicts, closing -------------------------------------------------------

void TfrmResumo::queTGFCABBeforeCancel() {
  // The quiet cancel of the after-cancel's own recalculation is not the
  // user's: it keeps what the user's cancel recorded.
  if (CancelandoCabecalho) return;
  CancelaNovoOuIntacto = queTGFCAB->State() == db::DataSetState::Insert || !queTGFCAB->Modified();
  // A new or untouched row is simply dropped; a cancelled change makes the
  // after-cancel step recompute and store the totals.
  CancelouUsuario = CancelaNovoOuIntacto;
}

bool TfrmResumo::queTGFCABEditError(db::DataSet& dados, const std::exception& erro) {
  const auto* e = dynamic_cast<const Exception*>(&erro);
  const QString msg = e ? e->Message() : QString::fromUtf8(erro.what());
  if (!RecarregaEmConflito || !frmResumoPosPost::EhConflitoEdicao(msg)) return false;
  RecarregaEmConflito = false;
  dados.Close();
  dados.Open();
  return true;
}

bool TfrmResumo::FormCloseQuery() {
  // The sub-forms first: one that ignores the close event keeps the window.
  for (QObject* sub : {static_cast<QObject*>(ItensProdutos), static_cast<QObject*>(ItensServicos),
                       static_cast<QObject*>(ItensMateriasPrimas), static_cast<QObject*>(NotaFinanceiro)}) {
    if (!sub) continue;
    QCloseEvent pedido;
    QCoreApplication::sendEvent(sub, &pedido);
    if (!pedido.isAccepted()) return false;
  }
  const db::DataSetState s = queTGFCAB->State();
  if (s != db::DataSetState::Edit && s != db::DataSetState::Insert) return true;
  const int r = ui::MessageDlg(QStringLiteral("Janela ") + windowTitle() + QStringLiteral(":\n\r") +
                                   QStringLiteral("Deseja gravar as alterações ?"),
                               ui::MsgDlgType::Confirmation, ui::mbYesNoCancel);
  if (r == ui::mrYes)
    queTGFCAB->Post();
  else if (r == ui::mrNo)
    queTGFCAB->Cancel();
  else
    return false;
  return true;
}

// ---- trace view -----------------------------------------------------------------------------

QStringList& TfrmResumo::ListaRastro() {
  static QStringList lista;
  return lista;
}

void TfrmResumo::labTituloDblClick() { VisaoRastro = !VisaoRastro; }

void TfrmResumo::labTituloClick() {
  if (VisaoRastro && !ListaRastro().isEmpty()) ui::ShowMessage(ListaRastro().join(QLatin1Char('\n')));
}

// ---- TOP lookup texts ------------------------------------------------------------------------

QString TfrmResumo::quelSelTOPATUALFINGetText(const db::Field& campo) {
  if (campo.IsNull()) return QString();
  switch (campo.AsInteger()) {
    case 0: return QStringLiteral("Não atualiza");
    case -1: return QStringLiteral("Despesas");
    case 1: return QStringLiteral("Receitas");
    default: return campo.AsString();
  }
}

QString TfrmResumo::quelSelTOPTIPATUALFINGetText(const db::Field& campo) {
  // Only when the TOP moves the finance.
  db::Field* atualFin = campo.Owner().FindField(QStringLiteral("ATUALFIN"));
  if (atualFin && atualFin->AsString() == QLatin1String("0")) return QString();
  return campo.AsString() == QLatin1String("P") ? QStringLiteral("Provisiona") : QStringLiteral("Inclui");
}

QString TfrmResumo::quelSelTOPATUALESTGetText(const db::Field& campo) {
  const QString v = campo.AsString();
  if (v == QLatin1String("N")) return QStringLiteral("Não atualiza");
  if (v == QLatin1String("E")) return QStringLiteral("Entrada");
  if (v == QLatin1String("B")) return QStringLiteral("Baixa");
  if (v == QLatin1String("R")) return QStringLiteral("Reserva");
  return v;
}

// ---- helpers ----------------------------------------------------------------------------------

void TfrmResumo::GravaCabecalhoSemRegras() {
  NuNotaLembrado = NuNota();
  RegrasPostDesligadas = true;
  try {
    queTGFCAB->Post();
  } catch (...) {
    RegrasPostDesligadas = false;
    throw;
  }
  RegrasPostDesligadas = false;
}

bool TfrmResumo::CabecalhoVazio() { return !queTGFCAB->Active() || queTGFCAB->IsEmpty(); }

qint64 TfrmResumo::ParceiroAtual() {
  if (!queTGFCAB->Active()) return 0;
  db::Field* f = queTGFCAB->FindField(QStringLiteral("CODPARC"));
  return f ? f->AsInteger() : 0;
}
