// Menu and button commands of the header. The two transfer entries open
// their windows; the other commands hold the least behaviour their line
// states and stay disabled in the menu until their steps exist.
#include "base/servicos/frmNotPedLig.h"
#include "base/servicos/frmPedidoOtica.h"
#include <QCoreApplication>
#include <QLabel>

#include "base/DmTSI.h"
#include "base/servicos/frmRateio.h"
#include "base/TovQuery.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/conversoes.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"
#include "print/modeloExpedicao.h"
#include "commercial/noteheader/frmTransferenciaDaCompra.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"

namespace {
namespace frmResumoComandos {

// One shared module, owned by the application; one made for another data
// module (a connection since closed) is replaced.
TdmTransfAutEntreEmp& TransfAutEntreEmp(TDmTSI& dm) {
  auto* transf = qApp->findChild<TdmTransfAutEntreEmp*>(QStringLiteral("dmTransfAutEntreEmp"),
                                                          Qt::FindDirectChildrenOnly);
  if (transf && &transf->Dm() != &dm) {
    delete transf;
    transf = nullptr;
  }
  if (!transf) {
    transf = new TdmTransfAutEntreEmp(dm, qApp);
    transf->setObjectName(QStringLiteral("dmTransfAutEntreEmp"));
  }
  return *transf;
}

}  // namespace frmResumoComandos
}  // namespace

namespace frmresumocomandos {

// The logged user has the stock manager's access letter, or a stock manager
// authorises in the "Gerente Estoque" window.
bool AutorizaGerenteEstoque(TDmTSI& dm) {
  const QString acesso =
      dm.dba
          .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                       {{QStringLiteral("CODUSU"), db::BoundValue{dm.CodUsuLogado}}})
          .toString();
  if (acesso.contains(QLatin1Char('E'))) return true;
  TfrmSenhaGerenteEstoque dlg;
  return dlg.exec() == ui::mrOk;
}

}  // namespace frmresumocomandos

void TfrmResumo::btnRateioClick() {
  if (resumo::Num(*queTGFCAB, "VLRNOTA") == 0)
    throw Exception(QStringLiteral("Nota com valor zero não pode ser rateada."));
  RegistroRateio::Instancia().MostraRateio(this, QStringLiteral("ESTOQ"), NuNota(), PodeAlterar());
}

void TfrmResumo::mnuImpExpedicaoClick() {
  if (conv::TextoSeAberto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && !Param().BotaoExped)
    throw Exception(QStringLiteral(
        "Para imprimir uma Expedição não confirmada, o parâmetro BOTAOEXPED deve estar ligado."));
  // The confirmation prints the expedition document at its end when asked
  // from this entry.
  QObject entrada;
  entrada.setObjectName(QStringLiteral("mnuImpExpedicao"));
  btnConfirmaClick(&entrada);
}

void TfrmResumo::mnuImpAdicionalClick(QObject* sender) {
  // The TOP's additional note model. From the confirmation only a model
  // printed automatically; from the menu the special right, a TOP that lets
  // anyone print it, or a stock manager's authorisation.
  TDmTSI* dm = Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = NuNota();
  if (!dm || !motor || nuNota <= 0) return;
  const bool pelaConfirmacao = sender && sender == btnConfirmar;
  if (!pelaConfirmacao && !PodeEspeciais() && CampoTOP(QStringLiteral("IMPNAOCONF")) != QLatin1String("S") &&
      !frmresumocomandos::AutorizaGerenteEstoque(*dm))
    return;
  QString impressora, caminho;
  int tipoImpressora = 0;
  bool automatico = false;
  motor->ModeloNotaAdicional(impressora, caminho, tipoImpressora, automatico,
                             static_cast<int>(resumo::Int(*queTGFCAB, "CODTIPOPER")),
                             static_cast<int>(resumo::Int(*queTGFCAB, "CODEMP")));
  if (pelaConfirmacao && !automatico) return;
  if (caminho.isEmpty()) throw Exception(QStringLiteral("Não existe modelo adicional para impressão."));
  IniciaFuncoesImpressao();
  ImprimirNota(caminho, impressora, nuNota, tipoImpressora, false, false, -1);
}
// The linked-notes window and the warehouse view belong to modules not
// built yet: the entry stays disabled (LigaEntradasMenu).
void TfrmResumo::popExibNotPedLigadosClick() {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  RegistroFrmNotPedLig::Instancia().Exibir(queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), this);
}
// The prescription dialog of the optical module runs for the order; the
// lens result it leaves is read by the item steps of the products tab.
void TfrmResumo::popReceitaOticaClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (resumo::Editando(cab)) throw Exception(QStringLiteral("Confirme ou cancele as informações do cabeçalho primeiro."));
  VerificaAlteracaoPermitida();
  RegistroReceitaOtica::Instancia().ExibeReceita(cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger(), this);
  AdicionaItensReceita();
}
void TfrmResumo::popMultiplicarClick() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  db::DataSet& cab = *queTGFCAB;
  if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) cab.Post();
  int fator = 0;
  {
    TfrmMultiplicador dlg(*dm, this);
    dlg.setWindowTitle(QStringLiteral("Quantidade de ") + contexto_.DescrSite);
    dlg.lblMultiplicador->setText(QStringLiteral("Quantidade:"));
    if (TfrmMultiplicador::ExecutaModal(dlg) != ui::mrOk)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    fator = dlg.Repeticoes();
  }
  if (fator <= 1) return;
  // The copies, in the billing module's own transaction (it undoes its own
  // work when it fails).
  DmFaturamento(*dm).MultiplicaPedido(NuNota(), fator, 0);
  ui::ShowMessage(QString::number(fator - 1) + QStringLiteral(" pedido(s) incluído(s)."));
}

void TfrmResumo::popAjusteDeEntradaClick() {
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmAjusteDeEntrada"), nullptr);
  auto* janela = qobject_cast<TfrmAjusteDeEntrada*>(w);
  if (!janela) {
    delete w;
    return;
  }
  janela->show();
  janela->CarregaNota(NuNota());
}
// Filled by the financial titles module (the carrier's freight titles), not built yet.
void TfrmResumo::popFinanceiroFreteClick(QObject* sender) { Q_UNUSED(sender); }

void TfrmResumo::popTransfCompraClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  TfrmTransferenciaDaCompra janela(*dm, this);
  janela.Executa(NuNota());
}

void TfrmResumo::popTransfAutEntreEmpClick() {
  if (!PodeIncluir() && !PodeAlterar()) throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  TDmTSI* dm = Dm();
  if (!dm) return;
  frmResumoComandos::TransfAutEntreEmp(*dm).GeraTransferenciaNota(NuNota());
}

void TfrmResumo::popResumoPopup() {
  AtualizaEntradasMenu();
  // The automatic transfer is offered only when the note has items to
  // transfer.
  QAction* transf = Entrada(QStringLiteral("Gerar Transf.Aut.Entre Empresas"));
  TDmTSI* dm = Dm();
  if (!transf || !transf->isVisible() || !dm) return;
  const qint64 nuNota = NuNota();
  transf->setEnabled(nuNota > 0 && frmResumoComandos::TransfAutEntreEmp(*dm).TemItensATransferir(nuNota));
}

void TfrmResumo::EnviaPedidoWis() {
  // The engine hands the note over by its movement type when the TOP sends
  // confirmed notes to the outside warehouse.
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = NuNota();
  if (!motor || nuNota <= 0) return;
  motor->CarregaNota(nuNota);
  motor->EnviarWis(resumo::Texto(*queTGFCAB, "TIPMOV"));
}
void TfrmResumo::ExcluiNotasGeradas(const QString& lista) {
  // The notes a failed confirmation made (a comma-terminated list of
  // NUNOTA); only whole numbers reach the statement. It begins and ends its
  // own unit of work: a transaction, or a savepoint inside the caller's.
  TDmTSI* dm = Dm();
  if (!dm) return;
  QStringList notas;
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 nuNota = parte.trimmed().toLongLong(&ok);
    if (ok && nuNota > 0) notas << QString::number(nuNota);
  }
  if (notas.isEmpty()) return;
  db::Transaction t(dm->dba);
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA IN (%1)").arg(notas.join(QLatin1Char(','))));
  t.Commit();
}
qint64 TfrmResumo::FaturaPedidoFrete() { return 0; }
// Filled by the grain storage module (sale authorisations of contracts), not built yet.
void TfrmResumo::GeraDevolucaoAutorizacaoVenda() {}
void TfrmResumo::ImprimeExpedicao() {
  // The company's expedition model prints the whole note to the model's
  // expedition printer.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const TModeloExpedicao modelo = ModeloExpedicao(dm->dba, resumo::Int(*queTGFCAB, "CODEMP"));
  IniciaFuncoesImpressao();
  ImprimirNota(modelo.Caminho, modelo.Impressora, nuNota, modelo.TipoImpressora, false, false, -1);
}
void TfrmResumo::LigaDevolucaoOrigem() {
  // A return gives its quantities back to the orders its returned items
  // served: for each link of the return to a sold item, the sold item's own
  // order links (highest order first) take a negative link each, until the
  // link's quantity, and the return's, is given back.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const db::BoundValue nota{nuNota};
  db::Query ligacoes(nullptr, &dm->dba);
  ligacoes.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR "
                                            "WHERE NUNOTA = :NUNOTA AND NUNOTAORIG <> :NUNOTA AND QTDATENDIDA > 0 "
                                            "ORDER BY SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG")};
  ligacoes.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ligacoes.Open();
  num::Decimal falta;
  for (ligacoes.First(); !ligacoes.Eof(); ligacoes.Next())
    falta += num::Dec(ligacoes.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
  db::Query origens(nullptr, &dm->dba);
  origens.SQL = QStringList{QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR WHERE NUNOTA = "
                                           ":NUNOTA AND SEQUENCIA = :SEQUENCIA AND NUNOTAORIG <> :NUNOTA AND "
                                           "QTDATENDIDA > 0 ORDER BY NUNOTAORIG DESC, SEQUENCIAORIG")};
  for (ligacoes.First(); !ligacoes.Eof() && falta > num::Decimal(); ligacoes.Next()) {
    const qint64 sequencia = ligacoes.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
    num::Decimal f = num::Dec(ligacoes.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
    origens.Close();
    origens.ParamByName(QStringLiteral("NUNOTA"))
        .SetAsInteger(ligacoes.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger());
    origens.ParamByName(QStringLiteral("SEQUENCIA"))
        .SetAsInteger(ligacoes.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger());
    origens.Open();
    for (; !origens.Eof() && f > num::Decimal() && falta > num::Decimal(); origens.Next()) {
      const num::Decimal atendida = num::Dec(origens.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
      // The order link takes what it served while the returned quantity
      // exceeds it; the rest of the link otherwise.
      num::Decimal h = f;
      if (f - atendida > num::Decimal()) {
        h = atendida;
        f = f - atendida;
      } else {
        f = num::Decimal();
      }
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                                     "VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA)"),
                      {{QStringLiteral("NUNOTA"), nota},
                       {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}},
                       {QStringLiteral("NUNOTAORIG"),
                        db::BoundValue{origens.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger()}},
                       {QStringLiteral("SEQUENCIAORIG"),
                        db::BoundValue{origens.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger()}},
                       {QStringLiteral("QTDATENDIDA"), db::BoundValue{(num::Decimal() - h).Valor()}}});
      falta = falta - h;
    }
  }
}
void TfrmResumo::MarcaItensFaturar(qint64 nuNota, const QString& faturar) {
  Q_UNUSED(nuNota);
  Q_UNUSED(faturar);
}
