/*
 * Runs a window that shows one partner at a time through interchangeable sheets. A typed code is
 * checked against TGFPAR in ValidaParceiro, and the pressed button's index picks a row of
 * TabelaFichas that says how an empty code, the load and the rights are handled. spdClick drives
 * that path: it validates, creates the sheet on first use, loads it and hands it to MostraFicha,
 * which swaps it with the one on view. Sheets stay in Folhas for reuse and wait in a hidden
 * container when not shown. The service at the end opens or reuses this window for other callers,
 * and also makes single sheets for hosts of their own.
 */
#include "commercial/partners/frmFichaParceiro.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/telasAbertas.h"
#include "base/menuEdicao.h"
#include "base/rotinas.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/partners/folhaFicha.h"
#include "commercial/partners/frmFCAtendimentos.h"
#include "commercial/partners/frmProdPParc.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JanelaPrincipal.h"

namespace frmFichaParceiro {

TDmTSI* DmFicha() { return basesForm::Modulo(); }

constexpr int kCodigoTelaFicha = 12101;
// These are positions in TabelaFichas, which are also the positions in Botoes and Folhas and the
// button ids in grpBotoes. Moving a row of the table means changing them as well.
constexpr int kIndiceCadastro = 5;
constexpr int kIndiceDebitos = 7;
constexpr int kIndiceConsignacao = 8;
constexpr int kIndiceSaldoContratos = 11;
constexpr int kIndiceContratos = 12;
constexpr int kIndiceEquifax = 13;

using J = TfrmFichaParceiroJanela;

// A sheet's name as hosts list it ("Cadastro (Alt+6)") without its hot key.
QString NomeFolha(const QString& folha) {
  // The pattern is anchored at the end and takes exactly one digit, so a suffix such as "(Alt+12)"
  // would stay in the name. A name without a hot key is only trimmed.
  return QString(folha).remove(QRegularExpression(QStringLiteral("\\s*\\(Alt\\+\\d\\)$"))).trimmed();
}

// The insert and delete rights of a sheet of that kind: the telemarketing
// and contacts sheets insert and delete under the user's rights on the
// sheet itself; the agenda never does.
void DireitosDaFolha(TfrmFichaParceiroJanela::Direitos direitos, const QWidget& folha, bool& incluir, bool& excluir) {
  bool alterar = false, prop = false, especiais = false;
  // Both start as false, so Recusa, Nenhum and a run without the data module all end with no
  // rights. Under Permite the lookup key is the sheet's class name, so renaming a sheet class
  // changes which access entry is read.
  incluir = excluir = false;
  if (direitos == TfrmFichaParceiroJanela::Direitos::Permite)
    if (TDmTSI* dm = basesForm::Modulo())
      dm->PegaAcessoForm(QString::fromLatin1(folha.metaObject()->className()), incluir, alterar, excluir, prop, especiais);
}

}  // namespace frmFichaParceiro

using frmFichaParceiro::J;

// Running the dialog goes through this replaceable function, so another routine can take the place
// of the modal exec().
std::function<int(TfrmProdPParc&)> TfrmFichaParceiroJanela::ExecutaProdPParc = [](TfrmProdPParc& d) { return d.exec(); };

// Each row gives, in order, the button's object name, its caption, the registered sheet name, the
// title suffix, the answer to an empty code, the way to load, the rights, and whether leaving the
// search reloads the sheet. An empty sheet name means there is nothing to create, and an empty
// suffix leaves the window title as it is.
const std::array<J::TLinhaFicha, 14>& J::TabelaFichas() {
  static const std::array<TLinhaFicha, 14> t{{
      {"spdFin", "&1 - Financeiro", "Financeiro", "-> Financeiro", Vazio::Validacao, Carga::Padrao, Direitos::Nenhum, true},
      {"spdVend", "&2 - Vendas/Compras", "Vendas/Compras", "-> Vendas/Compras", Vazio::SoFoco, Carga::Padrao, Direitos::Nenhum, true},
      {"spdProd", "&3 - Produtos", "Produtos", "-> Produtos", Vazio::Validacao, Carga::Padrao, Direitos::Nenhum, true},
      {"spdTele", "&4 - Telemarketing", "Telemarketing", "-> Telemarketing", Vazio::Validacao, Carga::Padrao, Direitos::Permite, true},
      {"spdAgenda", "&5 - Agenda", "Agenda", "-> Agenda", Vazio::Validacao, Carga::Padrao, Direitos::Recusa, true},
      {"spdCad", "&6 - Cadastro", "Cadastro", "-> Cadastro", Vazio::Validacao, Carga::SemFlag, Direitos::Nenhum, true},
      {"spdContato", "&7 - Contatos", "Contatos", "-> Contatos", Vazio::Validacao, Carga::Padrao, Direitos::Permite, true},
      {"spdDebitos", "&8 - Limite de Crédito", "Limite de Crédito", "-> Limite de Crédito", Vazio::Validacao, Carga::Padrao, Direitos::Nenhum, true},
      {"spdConsignacao", "&9 - Consignações", "Consignações", "-> Consignações", Vazio::SoFoco, Carga::Padrao, Direitos::Nenhum, true},
      {"spdVisitaRural", "10 - Áreas de Plantio", "Áreas de Plantio", "-> Áreas de Plantio", Vazio::SoFoco, Carga::CodigoDigitado, Direitos::Nenhum, false},
      {"spdCN48", "11 - CN48", "CN48", "-> Controle de Caixas CN48", Vazio::FocoErro, Carga::CodigoDigitado, Direitos::Nenhum, false},
      {"spdSaldoContratos", "12 - Saldo Contratos", "", "", Vazio::Nada, Carga::Nenhuma, Direitos::Nenhum, false},
      {"spdContratos", "13 - C&ontratos", "Contratos", "-> Contratos", Vazio::SoFoco, Carga::Padrao, Direitos::Nenhum, true},
      {"spdEquifax", "14 - &Equifax", "Equifax", "", Vazio::SoFoco, Carga::Padrao, Direitos::Nenhum, false},
  }};
  return t;
}

TfrmFichaParceiroJanela::TfrmFichaParceiroJanela(QWidget* parent) : TfTovr1DB(parent) {
  setObjectName(QStringLiteral("frmFichaParceiro"));
  setWindowTitle(TituloBase);
  TDmTSI* dm = frmFichaParceiro::DmFicha();
  // Without the data module the query is built with no database.
  quedCli = new db::Query(this, dm ? &dm->dba : nullptr);
  quedCli->setObjectName(QStringLiteral("quedCli"));
  // A partner without street or city is still a partner: outer joins.
  quedCli->SQL = {
      QStringLiteral("SELECT PAR.RAZAOSOCIAL, PAR.CODPARC, PAR.TELEFONE, PAR.NOMEPARC, PAR.CGC_CPF, ENDER.NOMEEND,"),
      QStringLiteral("PAR.NUMEND, PAR.COMPLEMENTO, CID.NOMECID, PAR.IDENTINSCESTAD, PAR.CODVEND, PAR.ATIVO, PAR.CODTIPPARC,"),
      QStringLiteral("PAR.CODPARCMATRIZ, PAR.TIPPESSOA, PAR.CLIENTE, PAR.FORNECEDOR, PAR.PRAZOPAG, PAR.CODRUDUDO, PAR.EMAIL"),
      QStringLiteral("FROM TGFPAR PAR"),
      QStringLiteral("LEFT JOIN TSIEND ENDER ON (PAR.CODEND = ENDER.CODEND)"),
      QStringLiteral("LEFT JOIN TSICID CID ON (PAR.CODCID = CID.CODCID)"),
      QStringLiteral("WHERE 1 = 1"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFPAR=PAR */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("AND PAR.CODPARC = :CODPARC"),
      QStringLiteral("ORDER BY PAR.RAZAOSOCIAL")};

  auto* raiz = new QHBoxLayout;
  raiz->setContentsMargins(0, 0, 0, 0);
  auto* divisor = new QSplitter(Qt::Horizontal, this);
  divisor->setObjectName(QStringLiteral("splTree"));
  pnlTree = new QWidget(divisor);
  pnlTree->setObjectName(QStringLiteral("pnlTree"));
  pnlTree->setMinimumWidth(135);
  auto* coluna = new QVBoxLayout(pnlTree);
  gruParceiro = new QGroupBox(QStringLiteral(" &0-Parceiro: "), pnlTree);
  gruParceiro->setObjectName(QStringLiteral("gruParceiro"));
  auto* gl = new QVBoxLayout(gruParceiro);
  pesParceiro = new TPesqEdit(gruParceiro);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  pesParceiro->LookupField = QStringLiteral("CODPARC");
  // The search reads the partners on demand through the lookup query.
  pesParceiro->SetListTableDLG(quedCli);
  labParceiro = new QLabel(gruParceiro);
  labParceiro->setObjectName(QStringLiteral("labParceiro"));
  labParceiro->setWordWrap(true);
  gl->addWidget(pesParceiro);
  gl->addWidget(labParceiro);
  // Focus given to the group passes on to the search field.
  gruParceiro->setFocusProxy(pesParceiro);
  coluna->addWidget(gruParceiro);
  grpBotoes = new QButtonGroup(this);
  grpBotoes->setExclusive(true);
  for (int i = 0; i < 14; ++i) {
    const TLinhaFicha& l = TabelaFichas()[i];
    auto* b = new QToolButton(pnlTree);
    b->setObjectName(QLatin1String(l.botao));
    b->setText(QString::fromUtf8(l.legenda));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is the table index, so checkedId() can be used directly to index TabelaFichas, Botoes
    // and Folhas.
    grpBotoes->addButton(b, i);
    coluna->addWidget(b);
    Botoes[i] = b;
    // The signal is clicked, not toggled: setChecked calls made by spdClick itself do not start it
    // again. It also means that the button is already down when spdClick runs, which is why a
    // refused click has to be undone there.
    connect(b, &QToolButton::clicked, this, [this, i] { Protegido([this, i] { spdClick(i); }); });
  }
  coluna->addStretch(1);
  auto* area = new QWidget(divisor);
  auto* al = new QVBoxLayout(area);
  al->setContentsMargins(0, 0, 0, 0);
  scbALL = new QWidget(area);
  scbALL->setObjectName(QStringLiteral("scbALL"));
  new QVBoxLayout(scbALL);
  scbALL->layout()->setContentsMargins(0, 0, 0, 0);
  // Sheets off view are parented here, so they stay alive with their data and can be brought back
  // without being created again.
  scbInvisivel = new QWidget(area);
  scbInvisivel->setObjectName(QStringLiteral("scbInvisivel"));
  new QVBoxLayout(scbInvisivel);
  scbInvisivel->hide();
  al->addWidget(scbALL, 1);
  al->addWidget(scbInvisivel);
  divisor->setStretchFactor(1, 1);
  raiz->addWidget(divisor);
  // When the base form already has a box layout, the sheet area goes in at its top with all the
  // stretch; otherwise this layout becomes the window's own.
  if (layout()) {
    if (auto* b = qobject_cast<QBoxLayout*>(layout())) b->insertLayout(0, raiz, 1);
  } else {
    setLayout(raiz);
  }
  // The grid is never shown here but still holds the current data set: spdClick sets it and
  // MostraFicha reads it back for the main window.
  gri1->hide();
  popExibirPorMatriz = basesForm::ItemMenu(popProp, "popExibirPorMatriz", "Exibir por matriz ou convênio", true);
  popProdParc = basesForm::ItemMenu(popProp, "popProdParc", "Produtos do Parceiro...");
  connect(popProdParc, &QAction::triggered, this, [this] { Protegido([this] { popProdParcClick(); }); });
  connect(popExibirPorMatriz, &QAction::triggered, this, [this] { Protegido([this] { popExibirPorMatrizClick(); }); });
  // editingFinished comes on Enter as well as on loss of focus, so either one reloads the pressed
  // button's sheet.
  connect(pesParceiro, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesParceiroExit(); }); });
  // This has to come last, because FormCreate works on the query text, the buttons and the menu
  // items made above.
  FormCreate();
}

TfrmFichaParceiroJanela::~TfrmFichaParceiroJanela() {
  if (TFichaParceiroServico::Aberta() == this) TFichaParceiroServico::Aberta() = nullptr;
}

// Prepares what depends on the installation and the user: search rules, buttons and preferences. A
// button may be disabled by one test and hidden by another, as the two states are set separately.
void TfrmFichaParceiroJanela::FormCreate() {
  TfTovr1DB::FormCreate();
  FichaAtiva = false;
  TDmTSI* dm = frmFichaParceiro::DmFicha();
  if (dm) {
    TopConsigVenda = dm->ParamTexto(QStringLiteral("TOPCONSIGV"));
    TopConsigCompra = dm->ParamTexto(QStringLiteral("TOPCONSIGC"));
  }
  UsaRazaoSocial = dmTGF().UsaRazaoSocial();
  for (int i = quedCli->SQL.size() - 1; i > 0; --i)
    if (quedCli->SQL[i].contains(QLatin1String("CODPARC ="))) {
      LinhaCodParc = i;
      break;
    }
  // The company-visibility rules bind the search as well as the validation.
  if (dm && dm->CodUsuLogado != 0) dm->CertificaQuery(*quedCli, dm->CodUsuLogado);
  dsetSingle->Salva = false;
  gri1->SetDataSet(nullptr);
  for (QAction* a : {mnuProp, popRecarga, popInclusaoContinua, mnuDuplicar})
    if (a) a->setVisible(false);
  // Sheets not registered in this installation: their buttons stay off.
  for (int i = 0; i < 14; ++i) {
    const TLinhaFicha& l = TabelaFichas()[i];
    // The "Saldo Contratos" row has no sheet name and so counts as present, which keeps its button
    // enabled.
    const bool tem = *l.folha == 0 || FolhaRegistrada(QString::fromUtf8(l.folha));
    Botoes[i]->setEnabled(tem);
    if (!tem) Botoes[i]->setToolTip(QStringLiteral("Ainda não disponível nesta instalação."));
  }
  // One of the two parameters is enough to keep consignments enabled. Without the data module both
  // are empty and the button goes off.
  if (TopConsigVenda.trimmed().isEmpty() && TopConsigCompra.trimmed().isEmpty())
    Botoes[frmFichaParceiro::kIndiceConsignacao]->setEnabled(false);
  // This button needs the parameter to be exactly "S", so it is hidden without the data module.
  // The credit-limit button below works the other way round and stays visible in that case.
  Botoes[frmFichaParceiro::kIndiceEquifax]->setVisible(dm && dm->ParamLogico(QStringLiteral("USAEQUIFAX")) == QLatin1String("S"));
  // The credit-limit sheet does not run on InterBase/Firebird databases.
  Botoes[frmFichaParceiro::kIndiceDebitos]->setVisible(!(dm && dm->BancoInterbase));
  if (dm && dm->CodUsuLogado != 0) {
    auto acesso = [dm](qint64 grupo, qint64 usuario) {
      const QList<QVariantMap> l = conv::Linhas(
          dm->dba,
          QStringLiteral("SELECT TIPOACESSO FROM TSIPER WHERE CODGRUPO = :CODGRUPO AND PERMISSAO = '581320' AND CODUSU = :CODUSU"),
          {{QStringLiteral("CODGRUPO"), conv::Int(grupo)}, {QStringLiteral("CODUSU"), conv::Int(usuario)}});
      return l.isEmpty() ? QVariant() : l.first().value(QStringLiteral("TIPOACESSO"));
    };
    // The user's own row is asked for first, and the group's row counts only when the user has
    // none. A user row with 0 therefore hides the contracts button even if the group's row holds
    // 1. No row at all hides it too, while user 0 skips the whole test.
    QVariant tipo = acesso(0, dm->CodUsuLogado);
    if (!tipo.isValid()) tipo = acesso(dm->CodGrupoUsu, 0);
    if (!tipo.isValid() || tipo.toLongLong() == 0) Botoes[frmFichaParceiro::kIndiceContratos]->setVisible(false);
  }
  CarregaPreferencias();
}

void TfrmFichaParceiroJanela::CarregaPreferencias() {
  TDmTSI* dm = frmFichaParceiro::DmFicha();
  if (!dm) return;
  QStringList lista;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTCFC"), lista);
  popExibirPorMatriz->setChecked(TextoToBool(basesForm::Preferencia(lista, QStringLiteral("popExibirPorMatriz"))));
}

void TfrmFichaParceiroJanela::SalvaPreferencias() {
  TDmTSI* dm = frmFichaParceiro::DmFicha();
  if (!dm) return;
  QStringList lista;
  // The stored list is read again before the write, so that only this one preference is replaced
  // and the other entries under the same key go back as they were.
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTCFC"), lista);
  basesForm::GravaPreferencia(lista, QStringLiteral("popExibirPorMatriz"),
                              popExibirPorMatriz->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("ESTCFC"), lista);
}

void TfrmFichaParceiroJanela::FormClose() {
  TfTovr1DB::FormClose();
  SalvaPreferencias();
  if (TFichaParceiroServico::Aberta() == this) TFichaParceiroServico::Aberta() = nullptr;
  // Folhas holds guarded pointers, so positions never filled and sheets already destroyed are both
  // null and are passed over.
  for (const QPointer<TFolhaFicha>& f : Folhas)
    if (f) f->close();
}

// Has three outcomes: true with quedCli on the partner's row, false with a message in the label
// and the focus back on the search, or an exception when access is refused. Empty text is not a
// number, so it takes the "inválido" path; rows marked Vazio::Validacao count on that.
bool TfrmFichaParceiroJanela::ValidaParceiro(const QString& texto) {
  bool ok = false;
  const qint64 codigo = texto.trimmed().toLongLong(&ok);
  if (!ok) {
    labParceiro->setText(QStringLiteral("Cód.Parceiro inválido."));
    pesParceiro->setFocus();
    return false;
  }
  // The query runs only when the open row is not already the wanted one. Switching sheets for
  // partner 25 reuses its row, while typing 30 closes the query and opens it with the new code.
  // The access test further down runs in both cases.
  if (!quedCli->Active() || quedCli->IsEmpty() || quedCli->FieldByName(QStringLiteral("CODPARC")).AsInteger() != codigo) {
    quedCli->Close();
    quedCli->ParamByName(QStringLiteral("CODPARC")).SetValue(codigo);
    if (TDmTSI* dm = frmFichaParceiro::DmFicha(); dm && dm->CodUsuLogado != 0) dm->CertificaQuery(*quedCli, dm->CodUsuLogado);
    quedCli->Open();
  }
  if (quedCli->IsEmpty() || quedCli->FieldByName(QStringLiteral("CODPARC")).AsInteger() != codigo) {
    labParceiro->setText(QStringLiteral("Parceiro não encontrado."));
    pesParceiro->setFocus();
    return false;
  }
  labParceiro->setText(quedCli->FieldByName(UsaRazaoSocial ? QStringLiteral("RAZAOSOCIAL") : QStringLiteral("NOMEPARC")).AsString());
  const QString recusa =
      TFolhaFicha::RecusaAcesso(quedCli->FieldByName(QStringLiteral("CLIENTE")).AsString().trimmed() == QLatin1String("S"),
                                quedCli->FieldByName(QStringLiteral("FORNECEDOR")).AsString().trimmed() == QLatin1String("S"));
  if (!recusa.isEmpty()) {
    // Closed before the exception, so the refused partner's row is not left open for others to
    // read and the next attempt queries again.
    quedCli->Close();
    throw Exception(recusa);
  }
  return true;
}

// Gives -1 when no button is down, which callers must test before indexing.
int TfrmFichaParceiroJanela::BotaoAbaixado() const { return grpBotoes->checkedId(); }

// The container's children include its layout, hence the cast. MostraFicha moves the former sheet
// out before it adds another, so the first match is the sheet on view.
TFolhaFicha* TfrmFichaParceiroJanela::FolhaEmVista() const {
  for (QObject* o : scbALL->children())
    if (auto* f = qobject_cast<TFolhaFicha*>(o)) return f;
  return nullptr;
}

// Callable from a click or from code. An empty or invalid code puts the earlier button back, and
// sheet, title and rights change only after validation has passed.
void TfrmFichaParceiroJanela::spdClick(int i) {
  const TLinhaFicha& l = TabelaFichas()[i];
  // The clicked button is already checked at this point, so the group can no longer tell which one
  // was down before; the property remembers the last accepted index.
  const int anterior = property("botaoAnterior").isValid() ? property("botaoAnterior").toInt() : -1;
  // Undoes the click. With an earlier index, checking that button releases the new one. With none
  // (-1), the group has to stop being exclusive for a moment, because an exclusive group does not
  // let its checked button be released.
  auto volta = [this, anterior] {
    QSignalBlocker b(grpBotoes);
    if (anterior >= 0) {
      Botoes[anterior]->setChecked(true);
    } else if (QAbstractButton* c = grpBotoes->checkedButton()) {
      grpBotoes->setExclusive(false);
      c->setChecked(false);
      grpBotoes->setExclusive(true);
    }
  };
  // This row only keeps its button down: the sheet on view, the title and the search stay
  // untouched, and no partner code is needed.
  if (l.vazio == Vazio::Nada) {
    Botoes[i]->setChecked(true);
    setProperty("botaoAnterior", i);
    return;
  }
  const QString texto = pesParceiro->text().trimmed();
  // Vazio::Validacao matches neither case and goes on to ValidaParceiro, which reports the empty
  // code in the label.
  if (texto.isEmpty()) {
    if (l.vazio == Vazio::SoFoco) {
      volta();
      pesParceiro->setFocus();
      return;
    }
    if (l.vazio == Vazio::FocoErro) {
      volta();
      pesParceiro->setFocus();
      throw Exception(QStringLiteral("Parceiro deve ser informado."));
    }
  }
  bool valido = false;
  // A refusal comes as an exception, and the button has to be restored then too before it travels
  // on to the caller.
  try {
    valido = ValidaParceiro(texto);
  } catch (...) {
    volta();
    throw;
  }
  if (!valido) {
    volta();
    return;
  }
  EstadoJanela = windowState();
  // Needed when the call comes from code such as AbreChamada, where no click has checked the
  // button.
  Botoes[i]->setChecked(true);
  setProperty("botaoAnterior", i);
  if (*l.sufixo) setWindowTitle(TituloBase + QString::fromUtf8(l.sufixo));
  if (!Folhas[i]) {
    ui::Ampulheta ampulheta;
    // Created in the hidden container, so the sheet is not seen while it loads. Later clicks find
    // it in Folhas and only load it again.
    Folhas[i] = ::CriaFolha(QString::fromUtf8(l.folha), scbInvisivel);
    if (!Folhas[i]) return;
  }
  TFolhaFicha* folha = Folhas[i];
  const bool porMatriz = popExibirPorMatriz->isChecked();
  const qint64 matriz = quedCli->FieldByName(QStringLiteral("CODPARCMATRIZ")).AsInteger();
  const qint64 parceiro = quedCli->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  // Take partner 25 with head office 10 and the by-head-office option on: Padrao calls
  // Carrega(true, 10, 25), SemFlag calls Carrega(false, 10, 25), and CodigoDigitado calls
  // Carrega(false, 0, 25) from the typed text.
  switch (l.carga) {
    case Carga::Padrao: folha->Carrega(porMatriz, matriz, parceiro); break;
    case Carga::SemFlag: folha->Carrega(false, matriz, parceiro); break;
    case Carga::CodigoDigitado: folha->Carrega(false, 0, texto.toLongLong()); break;
    case Carga::Nenhuma: break;
  }
  if (l.direitos != Direitos::Nenhum) {
    bool incluir = false, excluir = false;
    frmFichaParceiro::DireitosDaFolha(l.direitos, *folha, incluir, excluir);
    SetPodeIncluir(incluir);
    SetPodeExcluir(excluir);
  }
  // The credit-limit sheet leaves the grid on the source it had.
  if (i != frmFichaParceiro::kIndiceDebitos) gri1->SetDataSet(folha->FonteDados());
  MostraFicha(folha);
}

void TfrmFichaParceiroJanela::MostraFicha(TFolhaFicha* folha) {
  // Moving the focus to the tree panel can make the search emit editingFinished, and
  // pesParceiroExit would then load the sheet a second time from inside this call. The flag makes
  // it return at once, and is cleared on an exception too, or leaving the search would stop
  // working.
  FichaAtiva = true;
  try {
    pnlTree->setFocus();
  } catch (...) {
    FichaAtiva = false;
    throw;
  }
  FichaAtiva = false;
  gri1->setProperty("Tag", 1);
  // The former sheet is parked, not deleted, so its pointer in Folhas stays good. Showing the same
  // sheet again skips both moves.
  if (TFolhaFicha* atual = FolhaEmVista(); atual && atual != folha) {
    scbALL->layout()->removeWidget(atual);
    atual->setParent(scbInvisivel);
    scbInvisivel->layout()->addWidget(atual);
  }
  if (folha->parentWidget() != scbALL) {
    if (folha->parentWidget() && folha->parentWidget()->layout()) folha->parentWidget()->layout()->removeWidget(folha);
    folha->setParent(scbALL);
    scbALL->layout()->addWidget(folha);
  }
  // Puts back the window state that spdClick saved before creating and loading the sheet.
  setWindowState(EstadoJanela);
  // The main window follows the record of the sheet on view.
  DefineFonteDadosPrincipal(ui::JanelaPrincipal(), gri1->DataSet());
  // Setting null first means the source is assigned afresh even when the same sheet is shown
  // again.
  mnuDB->SetDataSource(nullptr);
  mnuDB->SetDataSource(folha->FonteDados());
  // Lasts to the end of the method, so that giving the focus to the sheet cannot make the search
  // field start another load.
  const QSignalBlocker semSaida(pesParceiro);
  // setParent hides a widget, so a sheet that has just been moved has to be shown explicitly.
  folha->show();
  folha->raise();
  folha->setFocus();
}

// An empty code takes the sheet off view but leaves its button down, so typing a new code and
// leaving the field brings that sheet back. Rows with recarregaAoSair false load only on a click.
void TfrmFichaParceiroJanela::pesParceiroExit() {
  if (FichaAtiva) return;
  if (pesParceiro->text().trimmed().isEmpty()) {
    if (TFolhaFicha* atual = FolhaEmVista()) {
      scbALL->layout()->removeWidget(atual);
      atual->setParent(scbInvisivel);
      scbInvisivel->layout()->addWidget(atual);
    }
    return;
  }
  const int i = BotaoAbaixado();
  if (i >= 0 && TabelaFichas()[i].recarregaAoSair) spdClick(i);
}

// Takes the same path as leaving the search, so the sheet is loaded again with the new setting; an
// empty code only puts the sheet away.
void TfrmFichaParceiroJanela::popExibirPorMatrizClick() { pesParceiroExit(); }

// Works from the typed text alone and needs no sheet or pressed button. Text that is not a number,
// empty included, raises the message.
void TfrmFichaParceiroJanela::popProdParcClick() {
  bool ok = false;
  const qint64 codParc = pesParceiro->text().trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("Nenhum parceiro foi informado"));
  TfrmProdPParc d(this);
  d.CarregaProdutos(codParc);
  ExecutaProdPParc(d);
}

// setText does not emit editingFinished, so the exit handler is called by hand. With no button
// down it loads nothing: the code is filled in and the user picks the sheet.
void TfrmFichaParceiroJanela::AbreFichaParceiro(qint64 codParc) {
  pesParceiro->setText(QString::number(codParc));
  pesParceiroExit();
  show();
  raise();
  activateWindow();
}

// Sends print (true) or preview (false) to the pressed button's sheet. Equifax is passed over in
// silence, "Saldo Contratos" refuses both, and "Cadastro" refuses only the preview. A sheet not
// created yet gets nothing.
void TfrmFichaParceiroJanela::Encaminha(bool imprimir) {
  const int i = BotaoAbaixado();
  if (i < 0 || i == frmFichaParceiro::kIndiceEquifax) return;
  if (i == frmFichaParceiro::kIndiceSaldoContratos)
    throw Exception(imprimir ? QStringLiteral("Saldo Contratos não possui impressão de relatório.")
                             : QStringLiteral("Saldo Contratos não possui visualização de relatório."));
  if (i == frmFichaParceiro::kIndiceCadastro && !imprimir)
    throw Exception(QStringLiteral("Cadastro não possui visualização de relatório."));
  if (TFolhaFicha* f = Folhas[i]) f->Imprime(imprimir);
}

void TfrmFichaParceiroJanela::WMImprimir() { Encaminha(true); }
void TfrmFichaParceiroJanela::WMVisualizar() { Encaminha(false); }

// The two messages count as handled even when no button is down and nothing is printed; other
// messages are left to the caller.
bool TfrmFichaParceiroJanela::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem != ui::MSG_IMPRIMIR && mensagem != ui::MSG_VISUALIZAR) return false;
  Protegido([&] { Encaminha(mensagem == ui::MSG_IMPRIMIR); });
  return true;
}

// wParam carries the NUREL of the call, while the partner and the date-time are read from the
// agenda that sent the message. Any other sender gets false.
bool TfrmFichaParceiroJanela::RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) {
  if (mensagem != ui::MSG_TELEMARKETING) return RecebeMensagem(mensagem, origem);
  Q_UNUSED(lParam);
  auto* agenda = qobject_cast<TfrmFCAgenda*>(origem);
  if (!agenda) return false;
  Protegido([&] { AbreChamada(agenda->CodParc, wParam, agenda->DhChamadaSel); });
  return true;
}

void TfrmFichaParceiroJanela::AbreChamada(qint64 codParc, qint64 nuRel, const QDateTime& dhChamada) {
  int indice = -1;
  // The row is found by its sheet name, so this keeps working if the table is reordered.
  for (int i = 0; i < static_cast<int>(TabelaFichas().size()); ++i)
    if (QLatin1String(TabelaFichas()[i].folha) == QLatin1String("Telemarketing")) indice = i;
  if (indice < 0) return;
  pesParceiro->setText(QString::number(codParc));
  spdClick(indice);
  // spdClick may return without a sheet, for example when the partner is not found, so the pointer
  // is tested before use.
  auto* tele = qobject_cast<TfrmFCAtendimentos*>(Folhas[indice].data());
  if (!tele) return;
  // A call outside the sheet's period is loaded by its date-time.
  if (!tele->queTel->Locate({QStringLiteral("NUREL")}, {nuRel})) {
    // The second load keeps the head office and flag that spdClick's load has just set, and
    // changes only the moment looked at; the call is then searched for again.
    tele->CarregaAtendimentos(tele->PorMatriz, tele->CodParcMatriz, dhChamada, codParc);
    tele->queTel->Locate({QStringLiteral("NUREL")}, {nuRel});
  }
}

// ---- the service -------------------------------------------------------------------------------

QPointer<TfrmFichaParceiroJanela>& TFichaParceiroServico::Aberta() {
  static QPointer<TfrmFichaParceiroJanela> aberta;
  return aberta;
}

void TFichaParceiroServico::MostraParceiro(qint64 codParc) {
  // Being a reference, each assignment below also updates what the service remembers. The known
  // window is tried first, then one already open by another way, such as the menu, and only then
  // is a new one made, which deletes itself on closing.
  QPointer<TfrmFichaParceiroJanela>& ficha = Aberta();
  if (!ficha)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TfrmFichaParceiroJanela*>(w)) {
        ficha = f;
        break;
      }
  if (!ficha) {
    ficha = new TfrmFichaParceiroJanela(nullptr);
    ficha->setAttribute(Qt::WA_DeleteOnClose);
  }
  ficha->AbreFichaParceiro(codParc);
}

// Makes a sheet outside the window, under the host's widget and always without the by-head-office
// flag. Returns null when no sheet could be created for that name.
QWidget* TFichaParceiroServico::CriaFolha(const QString& folha, QWidget* pai, qint64 codParc) {
  const QString nome = frmFichaParceiro::NomeFolha(folha);
  TFolhaFicha* f = ::CriaFolha(nome, pai);
  if (!f) return nullptr;
  TDmTSI* dm = frmFichaParceiro::DmFicha();
  const qint64 matriz =
      dm ? dm->dba.SelectValue(QStringLiteral("SELECT CODPARCMATRIZ FROM TGFPAR WHERE CODPARC = :CODPARC"),
                               {{QStringLiteral("CODPARC"), conv::Int(codParc)}}).toLongLong()
         : 0;
  try {
    f->Carrega(false, matriz, codParc);
  } catch (...) {
    // A sheet whose load failed is already a child of the host's widget, so it is deleted here and
    // the host is not left with a half-loaded one.
    delete f;
    throw;
  }
  return f;
}

bool TFichaParceiroServico::TemFolhas() const { return !FolhasRegistradas().isEmpty(); }

void TFichaParceiroServico::DireitosFolha(const QString& folha, QWidget* feita, bool& incluir, bool& excluir) const {
  // Cleared first, so a missing sheet or a name not in the table gives no rights.
  incluir = excluir = false;
  if (!feita) return;
  const QString nome = frmFichaParceiro::NomeFolha(folha);
  for (const J::TLinhaFicha& l : J::TabelaFichas())
    if (nome == QString::fromUtf8(l.folha)) frmFichaParceiro::DireitosDaFolha(l.direitos, *feita, incluir, excluir);
}

bool TFichaParceiroServico::TemFolha(const QString& folha) const {
  return FolhaRegistrada(frmFichaParceiro::NomeFolha(folha));
}

void RegistraFichaParceiro(TModeloMenu& modelo) {
  // The service is a child of the application object, so it lives as long as the program does.
  RegistroFichaParceiro::Registra([] { return new TFichaParceiroServico(QCoreApplication::instance()); });
  modelo.RegistraTela(12, frmFichaParceiro::kCodigoTelaFicha,
                      {QStringLiteral("Comercial"), QStringLiteral("Parceiros"), QStringLiteral("Ficha de Parceiros")},
                      QStringLiteral("TfrmFichaParceiro"));
  // The name has to match the one given to RegistraTela above; it differs from the C++ class name,
  // TfrmFichaParceiroJanela.
  ui::RegistraClasse(QStringLiteral("TfrmFichaParceiro"),
                     [](QWidget* p) -> QWidget* { return new TfrmFichaParceiroJanela(p); });
}
