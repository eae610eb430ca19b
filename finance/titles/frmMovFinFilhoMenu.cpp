// The operations of the financial movement window's popup menu: the
// entries' enabled state (recomputed each time the menu opens), duplicate,
// the selection handed to the automatic write-off, the cheque band, the
// collector, the extra columns of the selected titles, the budget approvals
// and the windows of other work opened on the current title.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmCmc7.h"
#include "base/servicos/IFrmConsultaReneg.h"
#include "pricing/dmEstComercial.h"
#include "finance/settlement/frmOutrosImpostosFin.h"
#include "finance/titles/CopiarRateio.h"
#include "finance/titles/filCamposAdicAltSel.h"
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/frmSenhaFinanceiro.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace frmMovFinFilhoMenu {

// A Shift or Ctrl click on the grid asks the window whether the row may
// join the selection; a refused click is swallowed.
class FiltroSelecao : public QObject {
 public:
  FiltroSelecao(TfrmMovFinFilho* janela) : QObject(janela), janela_(janela) {}
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() != Qt::LeftButton || !(m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) return false;
    const int linha = janela_->gri1->rowAt(m->position().toPoint().y());
    if (linha < 0) return false;
    bool aceita = true;
    Protegido([&] { aceita = janela_->PodeSelecionarLinha(linha); });
    Q_UNUSED(obj);
    return !aceita;
  }

 private:
  TfrmMovFinFilho* janela_;
};

// Invokes a method of a window of other work by name; false when the
// window has no such method.
template <class... A>
bool Invoca(QObject* alvo, const char* metodo, A... args) {
  return QMetaObject::invokeMethod(alvo, metodo, Qt::DirectConnection, args...);
}

}  // namespace frmMovFinFilhoMenu


void TfrmMovFinFilho::MontaMenuOperacoes() {
  auto item = [this](const char* nome, const char* texto, bool marcavel = false) {
    return basesForm::ItemMenu(popProp, nome, texto, marcavel);
  };
  auto liga = [this](QAction* a, void (TfrmMovFinFilho::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { Protegido([this, f] { (this->*f)(); }); });
  };
  popDuplicar = item("popDuplicar", "Duplicar");
  liga(popDuplicar, &TfrmMovFinFilho::mnuDuplicarClick);
  popCMC7 = item("popCMC7", "CMC7");
  liga(popCMC7, &TfrmMovFinFilho::LeCMC7);
  popLiberaEstorno = item("popLiberaEstorno", "Libera estorno...");
  liga(popLiberaEstorno, &TfrmMovFinFilho::popLiberaEstornoClick);
  popSelecaoBaixa = item("popSelecaoBaixa", "Seleção para Baixa Automática", true);
  popBaixaAutomatica = item("popBaixaAutomatica", "Baixa Automática...");
  liga(popBaixaAutomatica, &TfrmMovFinFilho::popBaixaAutomaticaClick);
  popRenegociacao = item("popRenegociacao", "Mostrar Renegociação deste Título...");
  liga(popRenegociacao, &TfrmMovFinFilho::popRenegociacaoClick);
  popOutrosImpostos = item("popOutrosImpostos", "Outros Impostos...");
  liga(popOutrosImpostos, &TfrmMovFinFilho::popOutrosImpostosClick);
  popDevCheque = item("popDevCheque", "Devolução Individual de Cheque");
  liga(popDevCheque, &TfrmMovFinFilho::popDevChequeClick);
  popRateioParceiros = item("popRateioParceiros", "Rateio de valor por Parceiros...");
  liga(popRateioParceiros, &TfrmMovFinFilho::popRateioParceirosClick);
  popTransfCheques = item("popTransfCheques", "Consultar Transferência de Cheques...");
  liga(popTransfCheques, &TfrmMovFinFilho::popTransfChequesClick);
  popImprimeFinanceiro = item("popImprimeFinanceiro", "Imprimir Financeiro...");
  liga(popImprimeFinanceiro, &TfrmMovFinFilho::popImprimeFinanceiroClick);
  popCobrador = item("popCobrador", "Cobrador do Título...");
  liga(popCobrador, &TfrmMovFinFilho::popCobrTitClick);
  popSelecaoAdicionais = item("popSelecaoAdicionais", "Seleção para alteração de Campos Adicionais", true);
  popAltAdicionais = item("popAltAdicionais", "Alteração em Campos Adicionais dos Selecionados...");
  liga(popAltAdicionais, &TfrmMovFinFilho::popAltAdicionaisClick);
  popExcluiLibOrc = item("popExcluiLibOrc", "Excluir Liberações/Negações Orçamentárias");
  liga(popExcluiLibOrc, &TfrmMovFinFilho::popExcluiLibOrcClick);
  popExcluiLibOrc->setVisible(false);
  popCorrespondente->setText(QStringLiteral("Apresentar linhas p/Correspondente Bancário..."));
  popAprovacoes->setText(QStringLiteral("Exibir Aprovações/Reprovações deste Financeiro/Nota..."));
  popAprovacoes->setVisible(false);
  connect(popSelecaoBaixa, &QAction::triggered, this, [this] { popSelecaoClick(popSelecaoBaixa, popSelecaoAdicionais); });
  connect(popSelecaoAdicionais, &QAction::triggered, this,
          [this] { popSelecaoClick(popSelecaoAdicionais, popSelecaoBaixa); });
  // The window's entries after the base sub-form's, in this order.
  auto* favoritos = popProp->findChild<QAction*>(QStringLiteral("popAdicionarFavoritos"));
  const QList<QAction*> ordem = {favoritos,         popRecarga,         popDuplicar,        popLimparFiltro,
                                 popBarraFiltros,   popCMC7,            popPreferencias,    popCadResumido,
                                 popLiberaEstorno,  popSelecaoBaixa,    popBaixaAutomatica, popParcelamento,
                                 popCotacoes,       popRenegociacao,    popOutrosImpostos,  popAVista,
                                 popDevCheque,      popRateioParceiros, popTransfCheques,   popDescontos,
                                 popCorrespondente, popAprovacoes,      popImprimeFinanceiro, popCobrador,
                                 popSelecaoAdicionais, popAltAdicionais, popExcluiLibOrc};
  for (QAction* a : ordem)
    if (a) popProp->removeAction(a);
  popProp->addSeparator();
  for (QAction* a : ordem)
    if (a) popProp->addAction(a);
  connect(popProp, &QMenu::aboutToShow, this, [this] { Protegido([this] { AtualizaMenu(); }); });
  gri1->setSelectionMode(QAbstractItemView::SingleSelection);
  gri1->viewport()->installEventFilter(new frmMovFinFilhoMenu::FiltroSelecao(this));
}

void TfrmMovFinFilho::LeParametrosMenu() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  PermiteDuplicar = dm->ParamLogico(QStringLiteral("PERDUPLFIN")) != QLatin1String("N");
  MostraAprovacoes = dm->ParamLogico(QStringLiteral("LIBCASC")) == QLatin1String("S");
  popDuplicar->setVisible(PermiteDuplicar);
  popAprovacoes->setVisible(MostraAprovacoes);
  popCorrespondente->setVisible(ExisteCorrespBancario());
}

void TfrmMovFinFilho::AtualizaMenu() {
  const bool aberto = dsetSingle->Active();
  const bool vazio = Vazio();
  const bool editando = aberto && conv::EmEdicao(*dsetSingle);
  const bool temTitulo = !vazio && I("NUFIN") != 0;
  const qint64 nuFin = temTitulo ? I("NUFIN") : 0;
  const bool baixado = !vazio && !conv::Nulo(V("DHBAIXA"));
  auto tem = [this, nuFin](const char* sql) {
    return nuFin != 0 && Db().SelectValue(QLatin1String(sql), {{QStringLiteral("NUFIN"), {nuFin}}}).isValid();
  };
  popExcluiLibOrc->setVisible(ExcluiLibOrc);
  popDuplicar->setVisible(PermiteDuplicar);
  popDuplicar->setEnabled(aberto && !editando && !vazio);
  popLimparFiltro->setEnabled(Filtros != nullptr);
  popCMC7->setEnabled(!vazio && CMC7Habilitado);
  popLiberaEstorno->setEnabled(!btnBaixa->isEnabled() && btnBaixa->text() == QLatin1String("E&storno") && !vazio);
  popSelecaoBaixa->setEnabled(btnBaixa->isEnabled() && !popSelecaoAdicionais->isChecked());
  const bool selecionados = !TitulosSelecionados().isEmpty();
  popBaixaAutomatica->setEnabled(btnBaixa->isEnabled() && popSelecaoBaixa->isChecked() && selecionados &&
                                 ui::ClasseRegistrada(ClasseBaixaAut()));
  popParcelamento->setEnabled(ParcelaTelaFin && temTitulo);
  popCotacoes->setEnabled(!vazio && I("CODMOEDA") != 0);
  popRenegociacao->setEnabled(!vazio && I("NURENEG") != 0 && RegistroConsultaReneg::Instancia().TemJanela());
  popOutrosImpostos->setEnabled(temTitulo);
  popDevCheque->setEnabled(temTitulo && HabilitaDevCheque());
  popRateioParceiros->setEnabled(tem("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :NUFIN"));
  popTransfCheques->setEnabled(ui::ClasseRegistrada(ClasseTransfCheques()) &&
                               tem("SELECT NUFIN FROM TGFTRC WHERE NUFIN = :NUFIN"));
  popDescontos->setEnabled(temTitulo && I("RECDESP") == 1 && !baixado && dmTGF().TemDescontoFinanceiroParceiro(nuFin) &&
                           dmTGF().EventoLimiteConfigurado(32));
  popCorrespondente->setEnabled(popCorrespondente->isVisible() && temTitulo && TemLinhasCorrespBancario(nuFin));
  popAprovacoes->setVisible(MostraAprovacoes);
  popAprovacoes->setEnabled(temTitulo);
  popImprimeFinanceiro->setEnabled(temTitulo);
  popCobrador->setEnabled(temTitulo);
  popSelecaoAdicionais->setEnabled(!popSelecaoBaixa->isChecked());
  popAltAdicionais->setEnabled(PodeAlterar() && popSelecaoAdicionais->isChecked() && selecionados);
  popExcluiLibOrc->setEnabled(temTitulo && !baixado && tem("SELECT NUFIN FROM TGMTRA WHERE NUFIN = :NUFIN"));
}

bool TfrmMovFinFilho::HabilitaDevCheque() {
  if (Vazio() || I("NUBCO") == 0 || I("NUDEV") != 0) return false;
  // A cheque return writes bank movements and titles: it needs the
  // window's special right, as the reversal does, and the dialog.
  if (!PodeEspeciais() || !ui::ClasseRegistrada(ClasseDevCheque())) return false;
  const QVariant aceita = Db().SelectValue(
      QStringLiteral("SELECT H.ACEITADEV FROM TGFMBC M JOIN TGFHBC H ON H.CODLANC = M.CODLANC WHERE M.NUBCO = :NUBCO"),
      {{QStringLiteral("NUBCO"), {I("NUBCO")}}});
  return aceita.toString().trimmed() == QLatin1String("S");
}

bool TfrmMovFinFilho::ExisteCorrespBancario() {
  // Looked up in the catalogue: a failing probe is never taken for a table.
  return dsetSingle && Db().Catalog().TableExists(QStringLiteral("POLICB"));
}

bool TfrmMovFinFilho::TemLinhasCorrespBancario(qint64 nuFin) {
  if (!ExisteCorrespBancario()) return false;
  return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM POLICB WHERE NUFIN = :NUFIN"),
                          {{QStringLiteral("NUFIN"), {nuFin}}})
             .toLongLong() > 0;
}

void TfrmMovFinFilho::mnuDuplicarClick() {
  if (!PermiteDuplicar || !dsetSingle->Active() || Vazio() || conv::EmEdicao(*dsetSingle)) return;
  if (T("DESDOBDUPL") == QLatin1String("ZZ")) throw Exception(QStringLiteral("Adiantamento/Empréstimo não pode ser Duplicado."));
  const qint64 origem = I("NUFIN");
  bool copiaRateio = Db().SelectValue(QStringLiteral("SELECT NUFIN FROM TGFRAT WHERE NUFIN = :NUFIN AND ORIGEM = 'F'"),
                                      {{QStringLiteral("NUFIN"), {origem}}})
                         .isValid();
  if (copiaRateio && AbreRatDupFin &&
      ui::MessageDlg(QStringLiteral("Deseja copiar o rateio também?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    copiaRateio = false;
  const bool vlrALiberar = dsetSingle->FindField(QStringLiteral("VLRALIBERAR")) != nullptr;
  const QVariant aLiberar = vlrALiberar ? V("VLRALIBERAR") : QVariant();
  Duplicando = true;
  NuFinDuplicado = origem;
  CopiaRateioDuplicado = copiaRateio;
  try {
    DuplicaRegistro(*dsetSingle);
    auto poe = [this](const char* campo, const QVariant& v) {
      if (db::Field* f = dsetSingle->FindField(QLatin1String(campo))) SetaValorCampo(*f, v);
    };
    TDmTSI* dm = basesForm::Modulo();
    poe("DHMOV", dm ? os::ToQDateTime(dm->DataHoraServidor()) : QDateTime::currentDateTime());
    poe("ORIGEM", QString(OrigemLetra));
    for (const char* c : {"NUFIN", "DHBAIXA", "VLRBAIXA", "CODUSUBAIXA", "CODTIPOPERBAIXA", "DHTIPOPERBAIXA", "NUBCO", "NUNOTA",
                          "NURENEG", "NUCOMPENS", "NUDEV", "VLRCHEQUE", "NFENTSEQFIX", "NFCOMPLFIX", "NUMCOMPLFIX",
                          "NUMENTSAFFIX", "SERIEENTSAFFIX", "SERIENOTACOMPL", "CODUSUCOBR", "DTBAIXAPREV", "NOSSONUM"})
      poe(c, QVariant());
    for (const char* c : {"VLRVARCAMBIAL", "VLRJUROEMBUT", "VLRMULTAEMBUT", "VLRMULTANEGOC", "VLRJURONEGOC", "VLRMULTALIB",
                          "VLRJUROLIB"})
      poe(c, 0);
    poe("AUTORIZADO", QStringLiteral("N"));
    if (vlrALiberar && aLiberar.toDouble() != 0 && V("VLRDESDOB").toDouble() == 0) {
      poe("VLRDESDOB", aLiberar);
      poe("VLRALIBERAR", 0);
    }
    if (!copiaRateio) poe("RATEADO", QStringLiteral("N"));
    for (const char* c : {"AD_DTREPASSE", "AD_DTFECHAMENTO", "AD_DTINIPER", "AD_FECHAMENTO"}) poe(c, QVariant());
  } catch (...) {
    if (dsetSingle->State() == db::DataSetState::Insert) dsetSingle->Cancel();
    Duplicando = false;
    NuFinDuplicado = 0;
    CopiaRateioDuplicado = false;
    throw;
  }
}

QList<qint64> TfrmMovFinFilho::TitulosSelecionados() const {
  QList<qint64> nufins;
  if (!dsetSingle->Active() || !gri1->selectionModel()) return nufins;
  if (gri1->selectionMode() == QAbstractItemView::SingleSelection) return nufins;
  const db::Field* f = dsetSingle->FindField(QStringLiteral("NUFIN"));
  if (!f) return nufins;
  QList<int> linhas;
  for (const QModelIndex& i : gri1->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  for (int l : linhas) nufins << dsetSingle->ValueAt(l, f->Index()).toLongLong();
  return nufins;
}

void TfrmMovFinFilho::popSelecaoClick(QAction* marcada, QAction* outra) {
  // The two selections exclude each other; while one is ticked the grid
  // takes several rows.
  if (marcada->isChecked()) outra->setChecked(false);
  gri1->clearSelection();
  gri1->setSelectionMode(marcada->isChecked() ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TfrmMovFinFilho::PodeSelecionarLinha(int linha) {
  if (!popSelecaoBaixa->isChecked() || !dsetSingle->Active()) return true;
  const db::Field* f = dsetSingle->FindField(QStringLiteral("CODMOEDA"));
  if (!f || linha < 0 || dsetSingle->ValueAt(linha, f->Index()).toLongLong() == 0) return true;
  throw Exception(QStringLiteral("Só é permitido selecionar financeiro com código moeda igual a ZERO."));
}

void TfrmMovFinFilho::popBaixaAutomaticaClick() {
  if (!dsetSingle->Active()) return;
  const db::Field* fNuFin = dsetSingle->FindField(QStringLiteral("NUFIN"));
  const db::Field* fProv = dsetSingle->FindField(QStringLiteral("PROVISAO"));
  const db::Field* fBaixa = dsetSingle->FindField(QStringLiteral("DHBAIXA"));
  const db::Field* fRecDesp = dsetSingle->FindField(QStringLiteral("RECDESP"));
  if (!fNuFin || !fProv || !fBaixa || !fRecDesp) return;
  QList<int> linhas;
  for (const QModelIndex& i : gri1->selectionModel()->selectedRows()) linhas << i.row();
  std::sort(linhas.begin(), linhas.end());
  // The titles go over as a list of numbers, never as statement text.
  QVariantList nufins;
  bool receitas = false, despesas = false;
  for (int l : linhas) {
    if (dsetSingle->ValueAt(l, fProv->Index()).toString().trimmed() == QLatin1String("S")) continue;
    if (!conv::Nulo(dsetSingle->ValueAt(l, fBaixa->Index()))) continue;
    nufins << dsetSingle->ValueAt(l, fNuFin->Index()).toLongLong();
    const qint64 rd = dsetSingle->ValueAt(l, fRecDesp->Index()).toLongLong();
    receitas = receitas || rd == 1;
    despesas = despesas || rd == -1;
  }
  gri1->clearSelection();
  if (nufins.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Nenhum título para baixar."));
    return;
  }
  // An automatic write-off already open is brought up and reused.
  QWidget* janela = ProcuraFormAberto(ClasseBaixaAut());
  if (!janela) {
    janela = ui::CriaPorNome(ClasseBaixaAut(), nullptr);
    if (!janela) return;
    janela->setAttribute(Qt::WA_DeleteOnClose);
  }
  janela->show();
  janela->raise();
  janela->activateWindow();
  if (!frmMovFinFilhoMenu::Invoca(janela, "CarregaTitulosSelecionados", Q_ARG(QVariantList, nufins), Q_ARG(bool, receitas),
                                  Q_ARG(bool, despesas)))
    throw Exception(QStringLiteral("A janela de baixa automática não recebeu os títulos selecionados."));
  dsetSingle->Close();
}

void TfrmMovFinFilho::LeCMC7() {
  if (Vazio()) return;
  db::Field* dhBaixa = dsetSingle->FindField(QStringLiteral("DHBAIXA"));
  const bool visivel = dhBaixa ? dhBaixa->Visible : false;
  if (dhBaixa) dhBaixa->Visible = true;
  struct Restaura {
    db::Field* f;
    bool v;
    ~Restaura() {
      if (f) f->Visible = v;
    }
  } restaura{dhBaixa, visivel};
  TDmTSI* dm = basesForm::Modulo();
  const bool pelaData = dm && (dm->ParamInteiro(QStringLiteral("CMC7DTCHEQUE")) == 1 ||
                               dm->ParamLogico(QStringLiteral("CMC7DTCHEQUE")) == QLatin1String("S"));
  TfrmCmc7& banda = RegistroFrmCmc7::Instancia();
  banda.DataPadrao = (pelaData ? V("DTVENC") : V("DHBAIXA")).toDate();
  banda.CodParc = I("CODPARC");
  banda.Banda.clear();
  if (!banda.Executa()) return;
  const bool jaEditando = conv::EmEdicao(*dsetSingle);
  if (!jaEditando) dsetSingle->Edit();
  try {
    dsetSingle->FieldByName(QStringLiteral("CODBARRA")).SetValue(banda.Banda);
    if (!jaEditando) dsetSingle->Post();
  } catch (...) {
    if (!jaEditando && conv::EmEdicao(*dsetSingle)) dsetSingle->Cancel();
    throw;
  }
}

void TfrmMovFinFilho::popCobrTitClick() {
  if (Vazio()) return;
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT USU.CODUSU, USU.NOMEUSU FROM TSIUSU USU"),
           QStringLiteral("JOIN TGFTEL TEL ON TEL.CODUSU = USU.CODUSU"),
           QStringLiteral("JOIN TGFREF REF ON REF.NUREL = TEL.NUREL"),
           QStringLiteral("WHERE REF.NUFIN = :NUFIN AND TEL.PENDENTE = 'S' ORDER BY TEL.NUREL")};
  q.ParamByName(QStringLiteral("NUFIN")).SetValue(I("NUFIN"));
  q.Open();
  if (q.IsEmpty()) {
    ui::ShowMessage(QStringLiteral("Nenhum cobrador foi localizado para o título."));
    return;
  }
  ui::ShowMessage(q.FieldByName(QStringLiteral("CODUSU")).AsString() + QStringLiteral(" - ") +
                  q.FieldByName(QStringLiteral("NOMEUSU")).AsString().trimmed());
}

void TfrmMovFinFilho::popAltAdicionaisClick() {
  if (!PodeAlterar()) return;
  const QList<qint64> nufins = TitulosSelecionados();
  if (nufins.isEmpty()) return;
  TfilCamposAdicAltSel escolha(this);
  if (!escolha.EscolheCampos(QStringLiteral("TGFFIN"))) return;
  // Only extra columns of the table in the catalogue (upper-case letters,
  // digits and "_") reach the statement; the title's number is bound.
  static const QRegularExpression nome(QStringLiteral("^AD_[A-Z0-9_]+$"));
  db::Connection& c = Db();
  // While the error tables are in use the titles' columns are kept there.
  const QString tabela = basesForm::Modulo() && DmEst().UsaTabelasErr() ? QStringLiteral("TGFFIN_ERR") : QStringLiteral("TGFFIN");
  QStringList colunas;
  for (const QString& col : escolha.ColunasSelecionadas()) {
    const QString n = col.trimmed().toUpper();
    if (!nome.match(n).hasMatch() || !c.Catalog().ColumnExists(tabela, n))
      throw Exception(QStringLiteral("Campo adicional inválido: ") + col);
    colunas << n;
  }
  if (colunas.isEmpty()) return;
  dsetSingle->Locate(QStringLiteral("NUFIN"), {nufins.first()});
  db::Query queAdicionais(nullptr, &c);
  queAdicionais.setObjectName(QStringLiteral("queAdicionais"));
  QStringList lista;
  for (const QString& n : colunas) lista << n;
  queAdicionais.SQL = {QStringLiteral("SELECT NUFIN, ") + lista.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE NUFIN = :NUFIN")};
  // Typed in the dialog, written below for every selected title.
  queAdicionais.RequestLive = true;
  queAdicionais.ParamByName(QStringLiteral("NUFIN")).SetValue(nufins.first());
  queAdicionais.Open();
  queAdicionais.FieldByName(QStringLiteral("NUFIN")).Visible = false;
  if (!escolha.DigitaValores(QStringLiteral("TGFFIN"), &queAdicionais)) return;
  QList<QPair<QString, QVariant>> valores;
  for (const QString& n : colunas) valores << qMakePair(n, queAdicionais.FieldByName(n).Value());
  if (conv::EmEdicao(queAdicionais)) queAdicionais.Cancel();
  queAdicionais.Close();
  camposAdicAltSel::AlteraSelecionados(c, tabela, QStringLiteral("NUFIN"), nufins, valores);
  ui::ShowMessage(QString::number(nufins.size()) + QStringLiteral(" título(s) alterado(s)."));
  gri1->clearSelection();
  ReabreNoTitulo(nufins.first());
}

void TfrmMovFinFilho::popExcluiLibOrcClick() {
  if (Vazio() || !ExcluiLibOrc) return;
  if (!ConfirmaPendentes()) return;
  const qint64 nuFin = I("NUFIN");
  if (!conv::Nulo(V("DHBAIXA"))) return;
  int excluidas = 0;
  db::Connection& c = Db();
  c.InOwnTransaction([&] {
    // Read again: a title written off meanwhile keeps its approvals.
    const QVariant dh = c.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                      {{QStringLiteral("NUFIN"), {nuFin}}});
    if (!conv::Nulo(dh)) throw Exception(QStringLiteral("Título já baixado."));
    excluidas = c.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), {nuFin}}});
  });
  ui::ShowMessage(QString::number(excluidas) + QStringLiteral(" Liberações/Negações excluídas."));
  // The budget control of the title after its post: a correction it makes
  // is posted at once, without the post's own budget check; when the check
  // fails the value is parked the same way and the user told why.
  if (Orcamento()) {
    const QString erro = OrcamentoAposGravar();
    ReabreNoTitulo(nuFin);
    if (!erro.isEmpty()) throw Exception(erro + QStringLiteral("\nTítulo sem valor e sem solicitação de liberação."));
    return;
  }
  ReabreNoTitulo(nuFin);
}

QString TfrmMovFinFilho::OrcamentoAposGravar() {
  dsetSingle->Edit();
  QString erro;
  try {
    try {
      ControleOrcamento(true);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      erro = e.Message();
      if (num::Dec(V("VLRDESDOB").toDouble()) != num::Decimal()) Poe("VLRALIBERAR", V("VLRDESDOB"));
      Poe("VLRDESDOB", 0);
      Poe("VLRVENDOR", 0);
    }
    CalculandoOrcamento = true;
    struct Fim {
      bool& b;
      ~Fim() { b = false; }
    } fim{CalculandoOrcamento};
    dsetSingle->Post();
  } catch (...) {
    if (conv::EmEdicao(*dsetSingle)) dsetSingle->Cancel();
    throw;
  }
  return erro;
}

void TfrmMovFinFilho::popDevChequeClick() {
  if (!HabilitaDevCheque()) return;
  if (!ConfirmaPendentes()) return;
  const qint64 nuFin = I("NUFIN"), nuBco = I("NUBCO");
  const double cheque = V("VLRCHEQUE").toDouble();
  const num::Decimal valor = num::Decimal::De(cheque != 0 ? cheque : V("VLRBAIXA").toDouble()).Arredonda(2);
  QWidget* w = ui::CriaPorNome(ClasseDevCheque(), this);
  if (!w) return;
  struct Libera {
    QWidget* w;
    ~Libera() { delete w; }
  } libera{w};
  const bool ok = frmMovFinFilhoMenu::Invoca(w, "ExibeDevolucaoIndividual", Q_ARG(qint64, nuBco), Q_ARG(qint64, nuFin),
                                             Q_ARG(QString, valor.Texto(2)));
  ReabreNoTitulo(nuFin);
  if (!ok) throw Exception(QStringLiteral("A devolução de cheque não recebeu o título."));
}

void TfrmMovFinFilho::popTransfChequesClick() {
  if (Vazio()) return;
  QWidget* w = ui::CriaPorNome(ClasseTransfCheques(), this);
  if (!w) return;
  struct Libera {
    QWidget* w;
    ~Libera() { delete w; }
  } libera{w};
  if (!frmMovFinFilhoMenu::Invoca(w, "ExibeTransferencias", Q_ARG(qint64, I("NUFIN"))))
    throw Exception(QStringLiteral("A consulta de transferências não recebeu o título."));
}

void TfrmMovFinFilho::popRenegociacaoClick() {
  if (Vazio() || I("NURENEG") == 0) return;
  RegistroConsultaReneg::Instancia().MostraRenegociacao(I("NUFIN"));
}

void TfrmMovFinFilho::popOutrosImpostosClick() {
  if (Vazio()) return;
  TfrmOutrosImpostosFin::ExibeImpostosTitulo(I("NUFIN"), conv::Nulo(V("DHBAIXA")), this);
}

void TfrmMovFinFilho::popLiberaEstornoClick() {
  if (btnBaixa->isEnabled() || btnBaixa->text() != QLatin1String("E&storno")) return;
  TfrmSenhaFinanceiro senha(this);
  if (senha.exec() != ui::mrOk) return;
  // The authorised reversal runs as the button's.
  btnBaixa->setEnabled(true);
  btnBaixaClick();
}

void TfrmMovFinFilho::popImprimeFinanceiroClick() {
  if (Vazio()) return;
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  auto* funcoes = qobject_cast<TfrmFuncoesImpressao*>(FuncoesImpressao);
  if (!funcoes) {
    funcoes = new TfrmFuncoesImpressao(*dm, this);
    FuncoesImpressao = funcoes;
  }
  funcoes->ImprimirMovimentoFinanceiro(I("NUFIN"));
}

void TfrmMovFinFilho::AposGravarDuplicado() {
  if (!CopiaRateioDuplicado || NuFinDuplicado == 0 || NuFinPostado == 0) return;
  const qint64 origem = NuFinDuplicado;
  NuFinDuplicado = 0;
  CopiaRateioDuplicado = false;
  // The apportionment's rows and the title's mark go together.
  const qint64 destino = NuFinPostado;
  Db().InOwnTransaction([&] {
    TCopiarRateio copia;
    copia.Copia(origem, destino, this);
  });
}
