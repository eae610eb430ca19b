// The header's item tabs: one page per kind of item that the letter and the
// settings give, each holding the sub-form of the item implementation
// registered at start (none by default: then no page stays), and the two
// messages the sub-forms send the header around each item change.
#include <QBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmResumoAbas {

// Hands the sub-forms' messages, sent to the header as events, to its
// handler; every other event goes on as usual.
class TFiltroMensagensItens : public QObject {
 public:
  explicit TFiltroMensagensItens(TfrmResumo* resumo) : QObject(resumo), resumo_(resumo) {}
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    return alvo == resumo_ && resumo_->TrataMensagemItens(evento);
  }

 private:
  TfrmResumo* resumo_;
};

// A page of the item tabs with the box its sub-form is made in.
QWidget* Pagina(QTabWidget* abas, const char* nome, const char* nomeCaixa, const QString& caption, QWidget*& caixa) {
  auto* pagina = new QWidget;
  pagina->setObjectName(QLatin1String(nome));
  caixa = new QWidget(pagina);
  caixa->setObjectName(QLatin1String(nomeCaixa));
  auto* layout = new QVBoxLayout(pagina);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(caixa);
  abas->addTab(pagina, caption);
  return pagina;
}

}  // namespace frmResumoAbas
}  // namespace

void TfrmResumo::CriaAbasItens() {
  TDmTSI* dm = basesForm::Modulo();
  const TLetraResumo& l = Familias();
  const bool transferencia = Letra() == QLatin1Char('T');
  const QString lado = l.LadoCompra ? QStringLiteral("COMPRA") : QStringLiteral("VENDA");
  // A logical setting as stored (empty when absent), listed among the
  // header's parameters.
  auto logico = [this, dm](const QString& chave) {
    if (!ChavesParametros.contains(chave)) ChavesParametros << chave;
    return dm ? dm->ParamLogico(chave).trimmed() : QString();
  };

  pagItens = new QTabWidget(this);
  pagItens->setObjectName(QStringLiteral("pagItens"));
  tbsProdutos = frmResumoAbas::Pagina(pagItens, "tbsProdutos", "scbProdutos", QStringLiteral("Produtos"), scbProdutos);
  tbsServicos = frmResumoAbas::Pagina(pagItens, "tbsServicos", "scbServicos", QStringLiteral("Serviços"), scbServicos);
  tbsMP = frmResumoAbas::Pagina(pagItens, "tbsMP", "scbMP", QStringLiteral("Matérias Primas"), scbMP);
  if (auto* raiz = qobject_cast<QBoxLayout*>(layout())) raiz->addWidget(pagItens, 1);

  // Each sub-form works on the header's record and tells the header of its
  // changes.
  // Each is set up for its kind right after it is made, with the header's
  // movement type and its negotiation-type and operation-type versions (the
  // tax columns are shown).
  auto liga = [this](TfrmNotaItens* itens) {
    if (!itens) return itens;
    itens->Cabecalho = queTGFCAB;
    itens->Anfitriao = this;
    itens->Configura(Letra(), queTGFTPV, itens->Tipo == TfrmNotaItens::TTipoAba::MateriasPrimas,
                     itens->Tipo == TfrmNotaItens::TTipoAba::Servicos, false, false, queTOP);
    return itens;
  };
  auto remove = [this](QWidget*& pagina, QWidget*& caixa) {
    pagItens->removeTab(pagItens->indexOf(pagina));
    delete pagina;
    pagina = caixa = nullptr;
  };

  // 1. and 2. Services (none for transfers); then products only when the
  // side's setting keeps them.
  bool servicos = false, produtos = true;
  if (!transferencia) {
    QString temServ = l.LadoRequisicao ? logico(QStringLiteral("TEMSERVREQ")) : QString();
    if (temServ.isEmpty()) temServ = logico(QStringLiteral("TEMSERV") + lado);
    servicos = temServ == QLatin1String("S");
    if (servicos && !l.LadoRequisicao) produtos = logico(QStringLiteral("TEMPROD") + lado) == QLatin1String("S");
  }
  if (servicos) ItensServicos = liga(CriaNotaItens(TfrmNotaItens::TTipoAba::Servicos, scbServicos));
  if (!ItensServicos) remove(tbsServicos, scbServicos);
  // 3. Products.
  if (produtos) ItensProdutos = liga(CriaNotaItens(TfrmNotaItens::TTipoAba::Produtos, scbProdutos));
  if (!ItensProdutos) remove(tbsProdutos, scbProdutos);
  // 4. Services priced with the products.
  const bool mpSomaPreco = LeParamLogico(QStringLiteral("EDITMPSOMPRECO"));
  if (mpSomaPreco && ItensProdutos && ItensServicos && l.LadoVenda) ItensServicos->VinculaServicosProdutos(ItensProdutos);

  // 5. Raw materials.
  QString temMP;
  if (l.LadoRequisicao) temMP = logico(QStringLiteral("TEMMPREQ"));
  else if (transferencia) temMP = logico(QStringLiteral("TEMMPTRAN"));
  if (temMP.isEmpty()) temMP = logico(QStringLiteral("TEMMP") + lado);
  TemMateriaPrima = temMP == QLatin1String("S");
  if (TemMateriaPrima) ItensMateriasPrimas = liga(CriaNotaItens(TfrmNotaItens::TTipoAba::MateriasPrimas, scbMP));
  if (ItensMateriasPrimas) {
    const qint64 editMP = LeParamInteiro(QStringLiteral("EDITMP"));
    if (editMP == 1 && ItensProdutos) ItensMateriasPrimas->VinculaItensPai(ItensProdutos);
    else if (editMP == 2 && ItensServicos) ItensMateriasPrimas->VinculaItensPai(ItensServicos);
    if (ItensProdutos) ItensProdutos->DefineItensMP(ItensMateriasPrimas);
    // 6. The raw-material tab's caption.
    const QString nome = LeParamTexto(QStringLiteral("NOMECOMPPROD")).trimmed();
    QString caption = QStringLiteral("Matérias Primas");
    if (Param().DescIndeniz)
      caption = QStringLiteral("Trocas");
    else if ((editMP > 0 || mpSomaPreco) && !nome.isEmpty() && nome.toUpper() != QLatin1String("COMPONENTES"))
      caption = nome;
    pagItens->setTabText(pagItens->indexOf(tbsMP), caption);
  } else {
    remove(tbsMP, scbMP);
  }

  // 7. A single tab shows no tab; the first page is active.
  pagItens->tabBar()->setVisible(pagItens->count() > 1);
  pagItens->setVisible(pagItens->count() > 0);
  if (pagItens->count() > 0) pagItens->setCurrentIndex(0);

  // The sub-forms' messages reach the header through its events.
  installEventFilter(new frmResumoAbas::TFiltroMensagensItens(this));
  // The insert and delete steps that go with the tabs' sub-forms.
  LigaEventosExclusao();
}

void TfrmResumo::GravaCabecalhoParaItens() {
  if (!queTGFCAB->Active()) throw Exception(QStringLiteral("Nenhuma nota aberta para receber itens."));
  // The first item of a new note: the header is stored first.
  if (queTGFCAB->State() == db::DataSetState::Insert) queTGFCAB->Post();
  db::Field* nu = queTGFCAB->IsEmpty() ? nullptr : queTGFCAB->FindField(QStringLiteral("NUNOTA"));
  if (!nu || nu->IsNull() || nu->AsInteger() <= 0)
    throw Exception(QStringLiteral("Nenhuma nota aberta para receber itens."));
}

bool TfrmResumo::TrataMensagemItens(QEvent* evento) {
  auto* m = dynamic_cast<TEventoMensagemItens*>(evento);
  if (!m) return false;
  try {
    switch (m->Mensagem) {
      case ui::MSG_PODE_ALTERAR:
        GravaCabecalhoParaItens();
        MsgPodeAlterar();
        break;
      case ui::MSG_ITENS_ALTERADOS:
        MsgItensAlterados();
        break;
      case ui::MSG_CONTAGEM_ITENS:
        MsgContagemItens(m->Parametro);
        break;
      default:
        return false;
    }
    m->accept();
  } catch (const Exception& e) {
    // Refused: the sub-form raises the reason in its own context (an abort
    // without a message of its own stays silent).
    m->Motivo = e.Message();
    m->ignore();
  } catch (const std::exception& e) {
    m->Motivo = MensagemDe(e);
    m->ignore();
  }
  return true;
}
