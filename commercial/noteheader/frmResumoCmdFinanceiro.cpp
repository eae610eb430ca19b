// Header commands of the note's money and cost side: the titles made
// again, compensation, costs and prices recomputed, the other taxes, and
// the PIS/COFINS/CSSL and gross-weight information.
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScopeGuard>

#include "base/servicos/IAvaliacaoFornecedores.h"
#include "base/servicos/ICotacaoMoedas.h"
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IAvaliacaoFornecedores.h"
#include "base/servicos/ICotacaoMoedas.h"
#include "base/servicos/IFrmCompFDev.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmOutrosImpostos.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoTransporte.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmCusto.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoCmdFinanceiro {

// Runs the header's financial and cost commands: titles, compensation, cost recalculation, other
// taxes, tax and weight information, exchange rate and supplier evaluation. Handlers read the
// current header row in queTGFCAB, test rights, note status or the TOP's settings where the
// command needs them, then hand the work to item forms, registries, dialogs or data modules. A
// refusal is either a thrown Exception, a message box or a silent return. Forms and modules that
// are costly to build, such as CompensacaoAvisos and dlgConfigICMS, are created at first use and
// kept for later clicks.
const QString kSemDireito = QStringLiteral("Alteração proibida pelo controle de acesso.");

// "###,###,##0.00" in the regional separators.

}  // namespace frmResumoCmdFinanceiro
}  // namespace

void TfrmResumo::popRefazoFinanceiroClick() { RefazFinanceiro(); }

// ---- compensation ---------------------------------------------------------------------------

void TfrmResumo::popCompDevClick() {
  // Either right is enough; the command is refused only when the user may neither include nor
  // alter.
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(frmResumoCmdFinanceiro::kSemDireito);
  if (NuNota() <= 0) return;
  RegistroFrmCompFDev::Instancia().ExibeCompensacaoDevolucao(NuNota(), resumo::Texto(*queTGFCAB, "TIPMOV"));
}

void TfrmResumo::popCompFinanClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(frmResumoCmdFinanceiro::kSemDireito);
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (resumo::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
    throw Exception(QStringLiteral("Para efetuar a compensação a nota deve estar confirmada."));
  const QString tipMov = resumo::Texto(cab, "TIPMOV");
  const int atualFin = CampoTOP(QStringLiteral("ATUALFIN")).toInt();
  // The TOP must move the finances in the direction that fits the note: with letter P or V,
  // ATUALFIN has to be 1, and with other letters -1. A V note whose TOP has ATUALFIN 0 or -1
  // therefore ends in the exception at the bottom.
  const bool sentido = conv::Em(Letra(), "PV") ? atualFin == 1 : atualFin == -1;
  QString nossoNum;
  // Order matters: the title search runs only after the parameter, TIPATUALFIN and the direction
  // have passed. nossoNum is handed to the search first and then on to the compensation screen.
  // When one condition fails the user gets the same "nothing registered" message as when no title
  // is found.
  if (Param().AvisosCompensacao && CampoTOP(QStringLiteral("TIPATUALFIN")) != QLatin1String("P") && sentido &&
      RegistroFrmCompFDev::Instancia().BuscaTituloCompensacao(NuNota(), nossoNum)) {
    RegistroFrmCompFDev::Instancia().ExibeCompensacao(NuNota(), tipMov, nossoNum);
    return;
  }
  // The word comes from the compensation form when one has already been created; otherwise the
  // purchase side says "débito" and the other side "crédito".
  const QString palavra = CompensacaoAvisos ? CompensacaoAvisos->PalavraSaldo()
                                            : (Familias().LadoCompra ? QStringLiteral("débito") : QStringLiteral("crédito"));
  throw Exception(QStringLiteral("Nenhum %1 foi registrado para compensação.").arg(palavra));
}

void TfrmResumo::popCodBarCompFinanClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  // Titles with NUCOMPENS null or 0 count as not compensated, so a single title with another value
  // is enough to refuse a new compensation.
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUCOMPENS IS NOT NULL"
                                      " AND NUCOMPENS <> 0"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Já existe compensação registrada para esta nota."));
  // An existing form is reused; a new one gets mode 2 on the purchase side and 1 otherwise, with
  // this form as its parent. Keeping it in CompensacaoAvisos also lets popCompFinanClick take its
  // wording from it.
  TfrmCompFinan* comp = CompensacaoAvisos ? CompensacaoAvisos : CriaCompFinan(Familias().LadoCompra ? 2 : 1, this);
  if (!CompensacaoAvisos) CompensacaoAvisos = comp;
  QString texto;
  comp->CompensaPorCodigoBarras(nuNota, texto);
}

// ---- costs and prices -----------------------------------------------------------------------

void TfrmResumo::btnCustosClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm) return;
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(frmResumoCmdFinanceiro::kSemDireito);
  // The button and the top panel are out of reach while it runs, on every
  // path.
  QWidget* topo = btnRecalculaCustos ? btnRecalculaCustos->parentWidget() : nullptr;
  if (btnRecalculaCustos) btnRecalculaCustos->setEnabled(false);
  // Declared right after the button is disabled and before the checks below, so that their early
  // returns and exceptions from the recalculation enable it again too.
  const auto volta = qScopeGuard([this] {
    if (btnRecalculaCustos) btnRecalculaCustos->setEnabled(true);
  });
  Q_UNUSED(topo);
  if (CampoTOP(QStringLiteral("PRECIFICA")) == QLatin1String("N")) {
    ui::ShowMessage(QStringLiteral("Esta TOP não atualiza Custos ou Preço."));
    return;
  }
  if (resumo::Texto(cab, "STATUSNOTA") != QLatin1String("L")) {
    ui::ShowMessage(QStringLiteral("A nota tem que estar confirmada."));
    return;
  }
  const QString tipMov = resumo::Texto(cab, "TIPMOV");
  // The length test is needed because contains() looks for substrings: an empty TIPMOV or "EO"
  // would otherwise pass. With it, only one of the single letters C, E, O, T, D or N goes on.
  const bool tipoCusto = tipMov.size() == 1 && QStringLiteral("CEOTDN").contains(tipMov);
  if (!tipoCusto || !cab.Active() || cab.IsEmpty() || NotaSemItens()) return;
  const qint64 nuNota = NuNota();
  {
    // The item forms that exist share one transaction, and Commit is reached only if none of them
    // throws. The block ends it before the purchase cost update below, which is therefore not part
    // of it.
    db::Transaction t(dm->dba);
    for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
      if (itens) itens->CalculaCustosPrecos();
    t.Commit();
  }
  // A purchase under one of the TOPs listed updates its items' costs (whole
  // codes of the list only: TOP 1 is not in "12,120").
  if (tipMov == QLatin1String("C") &&
      CodigoNaLista(LeParamTexto(QStringLiteral("TOPSCUSINDNOTA")), resumo::Int(cab, "CODTIPOPER"))) {
    // The module is found again by its object name among this form's direct children, so repeated
    // clicks reuse one instance. The name here and in setObjectName must stay equal, or each click
    // would add another child.
    TdmCusto* custo = findChild<TdmCusto*>(QStringLiteral("dmCustoCabecalho"), Qt::FindDirectChildrenOnly);
    if (!custo) {
      custo = new TdmCusto(*dm, this);
      custo->setObjectName(QStringLiteral("dmCustoCabecalho"));
    }
    custo->AtualizaCustoItens(static_cast<int>(nuNota), false);
  }
  ui::ShowMessage(QStringLiteral("Recálculo efetuado com sucesso!"));
}

// ---- other taxes ----------------------------------------------------------------------------

void TfrmResumo::popOutrosImpostosClick() {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  const bool confirmada = resumo::Texto(cab, "STATUSNOTA") == QLatin1String("L");
  // An unconfirmed note can be edited here without further tests; a confirmed one needs both the
  // right to alter and ALTNFCONF = 'S' on its TOP.
  bool editavel = !confirmada || (PodeAlterar() && CampoTOP(QStringLiteral("ALTNFCONF")) == QLatin1String("S"));
  if (editavel && cab.State() != db::DataSetState::Edit && cab.State() != db::DataSetState::Insert) {
    // If the header refuses to enter edit mode, the taxes still open, but for viewing only.
    try {
      cab.Edit();
    } catch (const std::exception&) {
      editavel = false;
    }
  }
  int resultado = 0;
  {
    TfrmOutrosImpostos janela(*dm, this);
    resultado = janela.ExibeImpostosItem(NuNota(), 0, editavel);
  }
  // Only result 1 recalculates the totals, and it does so while the header is still in edit mode.
  // The Post below comes last and runs for other results too, so the edit opened above does not
  // stay pending.
  if (resultado == 1) RecalculaTotais(true, true);
  if (resumo::Editando(cab)) cab.Post();
}

// ---- information --------------------------------------------------------------------------

QString TfrmResumo::TextoPISCofins(qint64 nuNota) {
  TDmTSI* dm = Dm();
  if (!dm) return QString();
  // Grouping gives one row per tax code, at most three, with base and value summed over the note.
  // No rows, or no data module, yields an empty string, which popVerPISCofinsClick turns into its
  // exception.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT CODIMP, SUM(BASERED) AS BASE, SUM(VALOR) AS VALOR FROM TGFDIN WHERE NUNOTA = :NUNOTA"
                     " AND CODIMP IN (6, 7, 9) GROUP BY CODIMP ORDER BY CODIMP"),
      {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
  QStringList texto;
  for (const QVariantMap& l : linhas) {
    const qint64 codigo = conv::Inteiro(l, "CODIMP");
    // CSSL is the fallback name and is right only because the query lets through 6, 7 and 9; a
    // code added there needs its own name here.
    const QString nome = codigo == 6 ? QStringLiteral("PIS") : codigo == 7 ? QStringLiteral("COFINS") : QStringLiteral("CSSL");
    texto << nome + QStringLiteral(" Base: ") + conv::TextoValor(conv::Numero(l, "BASE")) + QStringLiteral(" Valor: ") +
                 conv::TextoValor(conv::Numero(l, "VALOR"));
  }
  return texto.join(QLatin1Char('\n'));
}

void TfrmResumo::popVerPISCofinsClick() {
  const QString texto = TextoPISCofins(NuNota());
  if (texto.isEmpty()) throw Exception(QStringLiteral("Não tem PIS/COFINS/CSSL calculado."));
  ui::ShowMessage(texto);
}

// The dialog is run through this replaceable function, so a caller can substitute something that
// does not block on exec(). The result is ignored by popVerConfigICMSClick.
std::function<int(QDialog&)> TfrmResumo::ExecutaConfigICMS = [](QDialog& d) { return d.exec(); };

void TfrmResumo::popVerConfigICMSClick() {
  const qint64 nuNota = NuNota();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor || nuNota <= 0) return;
  const QStringList linhas = motor->DiagnosticoICMS(nuNota, 0);
  // Built once and owned by this form. memConfigICMS is created in the same block, so it is valid
  // whenever the dialog exists; only its text is replaced on later clicks.
  if (!dlgConfigICMS) {
    dlgConfigICMS = new QDialog(this);
    dlgConfigICMS->setObjectName(QStringLiteral("dlgConfigICMS"));
    dlgConfigICMS->setWindowTitle(QStringLiteral("Configurações para cálculo de ICMS"));
    dlgConfigICMS->resize(640, 480);
    auto* caixa = new QVBoxLayout(dlgConfigICMS);
    memConfigICMS = new QPlainTextEdit(dlgConfigICMS);
    memConfigICMS->setObjectName(QStringLiteral("memConfigICMS"));
    memConfigICMS->setReadOnly(true);
    memConfigICMS->setLineWrapMode(QPlainTextEdit::NoWrap);
    caixa->addWidget(memConfigICMS);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok, dlgConfigICMS);
    connect(botoes, &QDialogButtonBox::accepted, dlgConfigICMS, &QDialog::accept);
    caixa->addWidget(botoes);
  }
  // The text must be set before the dialog runs, since exec() does not return until it is closed.
  memConfigICMS->setPlainText(linhas.join(QLatin1Char('\n')));
  ExecutaConfigICMS(*dlgConfigICMS);
}

void TfrmResumo::popPesoBrutoClick() {
  // The number is padded to eight characters with two decimals, so 12.5 appears as three spaces
  // and 12.50.
  ui::ShowMessage(QString::asprintf("Peso Bruto: %8.2f", Transporte().PesoVolumeItens().first));
}

// ---- currency and supplier evaluation -------------------------------------------------------

void TfrmResumo::popMoedasClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active()) return;
  // The choice is offered before the TOP is consulted, so the quotations can be opened even when
  // the rate will not be stored. The header changes only with TEMINDEX = 'S' and a rate actually
  // chosen.
  const std::optional<double> cotacao =
      RegistroCotacaoMoedas::Instancia().EscolheCotacao(this, static_cast<int>(resumo::Int(cab, "CODMOEDA")));
  if (CampoTOP(QStringLiteral("TEMINDEX")) != QLatin1String("S") || !cotacao) return;
  // An edit already in progress is kept. The new rate is left unposted, to be saved or cancelled
  // with the rest of the header.
  if (!resumo::Editando(cab)) cab.Edit();
  cab.FieldByName(QStringLiteral("VLRMOEDA")).SetAsFloat(*cotacao);
}

void TfrmResumo::popAvalFornceCabClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  AbreAvaliacaoFornecedores(this, QStringLiteral("C"), NuNota(), 0, 0, static_cast<int>(resumo::Int(cab, "CODPARC")));
}

void TfrmResumo::popRecalcCustPrecoAutClick() {
  QAction* marca = Entrada(QStringLiteral("Recalcular Custos/Preços automaticamente?"));
  if (!marca) return;
  // The menu entry's current check state is stored as 'S' or 'N', and the flag below marks the
  // preferences as changed even if the value is the same as before.
  basesForm::GravaPreferencia(Preferencias, QStringLiteral("RecalcCustPrecoAut"),
                              marca->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  PreferenciasAlteradas = true;
}
