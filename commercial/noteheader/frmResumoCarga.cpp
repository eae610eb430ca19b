// Loading, showing and refreshing a note in the header; the window messages
// of the detail sub-forms; the detail panel buttons; closing.
#include <QLabel>
#include <QAbstractButton>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/ISubFormTransporte.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoValores.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/qtdVol.h"
#include "commercial/notes/regrasCabecalho.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoCarga {

// Runs f with the dataset's controls disabled, enabling them again in every
// case.
template <typename F>
void SemControles(db::DataSet& d, F&& f) {
  d.DisableControls();
  try {
    f();
  } catch (...) {
    d.EnableControls();
    throw;
  }
  d.EnableControls();
}

// The header's row locked until the caller's transaction ends and read
// again as the header's own query reads it: the totals computed next start
// from what is stored now (another user's items, or what this store wrote
// through other statements), and the header's post checks its row as
// stored, not as it was when the window read it.
void LeCabecalhoSobTrava(db::Query& cab, qint64 nuNota) {
  db::Connection& c = cab.Database();
  const QString tabela = cab.SQL.join(QLatin1Char(' ')).contains(QLatin1String("TGFCAB_ERR"), Qt::CaseInsensitive)
                             ? QStringLiteral("TGFCAB_ERR")
                             : QStringLiteral("TGFCAB");
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM %1 WHERE NUNOTA = :NUNOTA").arg(tabela) + c.GetDialect().RowLockSql(),
                {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
  TTovQuery atual(nullptr, &c);
  atual.SQL = cab.SQL;
  for (int i = 0; i < cab.Params().Count(); ++i) {
    const db::Param& p = cab.Params()[i];
    db::Param& q = atual.ParamByName(p.Name);
    q.DataType = p.DataType;
    q.Value = p.Value;
  }
  atual.Open();
  if (atual.IsEmpty()) return;
  for (int i = 0; i < cab.FieldCount(); ++i) {
    const db::Field& f = cab.Fields(i);
    if (f.Kind() != db::FieldKind::Data) continue;
    if (const db::Field* g = atual.FindField(f.FieldName())) cab.KeepStoredValue(f.FieldName(), g->Value());
  }
}

}  // namespace frmResumoCarga
}  // namespace

void TfrmResumo::LigaEventosCabecalho() {
  // The base keeps its own handlers; the header's run after them.
  const db::DataSetEvent depoisCancelar = queTGFCAB->AfterCancel;
  queTGFCAB->AfterCancel = [this, depoisCancelar](db::DataSet& d) {
    if (depoisCancelar) depoisCancelar(d);
    queTGFCABAfterCancel();
  };
  const db::DataSetEvent depoisRolar = queTGFCAB->AfterScroll;
  queTGFCAB->AfterScroll = [this, depoisRolar](db::DataSet& d) {
    if (depoisRolar) depoisRolar(d);
    queTGFCABAfterScroll();
  };
  // Closing the header drops its margin statement (read again for the next
  // note).
  const db::DataSetEvent antesFechar = queTGFCAB->BeforeClose;
  queTGFCAB->BeforeClose = [this, antesFechar](db::DataSet& d) {
    if (antesFechar) antesFechar(d);
    if (queRentabilidade) queRentabilidade->Close();
  };
  const db::DataSetEvent depoisInserir = queTGFCAB->AfterInsert;
  queTGFCAB->AfterInsert = [this, depoisInserir](db::DataSet& d) {
    if (depoisInserir) depoisInserir(d);
    Valores().Padroes();
    dsSingleStateChange();
  };
  for (db::DataSetEvent* evento : {&queTGFCAB->AfterEdit, &queTGFCAB->AfterPost}) {
    const db::DataSetEvent anterior = *evento;
    *evento = [this, anterior](db::DataSet& d) {
      if (anterior) anterior(d);
      dsSingleStateChange();
    };
  }
  LigaEventosDataset();
  Valores().Liga();
  LigaEventosPost();
  LigaEventosPosPost();
  LigaEventosParceiro();
  LigaRegrasRecalculo();
}

void TfrmResumo::AbreCabecalho(qint64 nuNota) {
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->ParamByName(QStringLiteral("TIPMOV")).SetAsString(QString(Letra()));
  queTGFCAB->Open();
}

void TfrmResumo::AbrirNota(qint64 nuNota, QChar letra) {
  // 1. Only notes of the header's own letter.
  if (letra != Letra())
    throw Exception(QStringLiteral("Tipo de Movimento previsto: \"%1\",\rTipo de Movimento recebido: \"%2\".")
                        .arg(QString(Letra()), QString(letra)));
  // 2. A pending edit is ended first.
  if (queTGFCAB->Active()) FechaEdicao();
  // 3. and 4. Reopen for the note; remember what the change checks compare.
  AbreCabecalho(nuNota);
  GuardaValoresAnteriores();
  ParceiroCarregado = conv::TextoSeAberto(*queTGFCAB, "CODPARC").toLongLong();
  EmpresaCarregada = conv::TextoSeAberto(*queTGFCAB, "CODEMP").toInt();
  OrdemCargaCarregada = conv::TextoSeAberto(*queTGFCAB, "ORDEMCARGA").toLongLong();
  LeLiberacaoData();
  ValorNotaCalculado = 0;
  ValorNotaAnterior = num::Decimal();
  if (nuNota > 0) {
    // 5. A missing note is reported and the header stays empty.
    if (queTGFCAB->IsEmpty()) {
      ui::ShowMessage(QStringLiteral("O registro não pôde ser localizado!"));
    } else if (TiposNegociacao) {
      TiposNegociacao->Limpa();
    }
  } else if (nuNota == 0) {
    // 6. A new note.
    IniciaNovaNota();
  }
  // 7. The totals panel and the items of the header.
  CabClick(spbTotais);
  Itens().Atualiza();
  AtualizaContagemItens();
}

void TfrmResumo::FechaEdicao() {
  const db::DataSetState s = queTGFCAB->State();
  if (s == db::DataSetState::Edit || s == db::DataSetState::Insert) {
    if (!queTGFCAB->Modified()) {
      CancelaSemEvento();
    } else if (ui::MessageDlg(QStringLiteral("Confirma dados do cabeçalho?"), ui::MsgDlgType::Confirmation,
                              ui::mbYesNo) == ui::mrYes) {
      queTGFCAB->Post();
    } else {
      queTGFCAB->Cancel();
    }
  }
  FechaEdicaoDetalhes();
}

void TfrmResumo::FechaEdicaoDetalhes() {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->FinalizaEdicao();
  for (ISubFormTransporte* t : {SubConhecimentos, SubColetaEntrega})
    if (t) t->ConfirmaPendente();
}

void TfrmResumo::pagTransporteChange() {
  QWidget* aba = pgcTransporte->currentWidget();
  if (aba == tabDocTransporte && !SubConhecimentos)
    SubConhecimentos = ISubFormTransporte::Cria(ISubFormTransporte::TAba::Conhecimentos, this, queTGFCAB, tabDocTransporte);
  else if (aba == tabColetaEntrega && !SubColetaEntrega)
    SubColetaEntrega = ISubFormTransporte::Cria(ISubFormTransporte::TAba::ColetaEntrega, this, queTGFCAB, tabColetaEntrega);
  else
    return;
  for (ISubFormTransporte* t : {SubConhecimentos, SubColetaEntrega})
    if (t && t->Janela()->parentWidget() == aba) t->Janela()->show();
}

void TfrmResumo::CancelaSemEvento() {
  const db::DataSetEvent depois = queTGFCAB->AfterCancel;
  queTGFCAB->AfterCancel = nullptr;
  try {
    queTGFCAB->Cancel();
  } catch (...) {
    queTGFCAB->AfterCancel = depois;
    throw;
  }
  queTGFCAB->AfterCancel = depois;
}

void TfrmResumo::CabClick(QAbstractButton* botao) {
  auto* b = qobject_cast<QToolButton*>(botao);
  if (!b) return;  // only the detail buttons count
  b->setChecked(true);
  const int tag = b->property("Tag").toInt();
  pnlTotais->setVisible(tag == 0);
  pnlTransporte->setVisible(tag == 1);
  pnlImpostos->setVisible(tag == 2);
  if (pnlFinanceiro->isVisibleTo(this) != (tag == 4)) pnlFinanceiro->setVisible(tag == 4);
}

void TfrmResumo::RecolocaPaineis() {
  // The host may show panels elsewhere; each goes back when it is away.
  if (dbiCab->parentWidget() != this) dbiCab->setParent(this);
  if (dbiTotais->parentWidget() != pnlTotais) dbiTotais->setParent(pnlTotais);
  if (pgcTransporte->parentWidget() != pnlTransporte) pgcTransporte->setParent(pnlTransporte);
  if (dbiImpostos->parentWidget() != pnlImpostos) dbiImpostos->setParent(pnlImpostos);
}

void TfrmResumo::ReacomodaPaineis() {
  RecolocaPaineis();
  for (QToolButton* b : {spbTotais, spbTransporte, btnImpostos, spbFinanceiro})
    if (b->isChecked()) {
      CabClick(b);
      break;
    }
  dbiImpostos->setVisible(!(ImpostosConfirmados && CFOPConfirmado));
}

bool TfrmResumo::NotaSemItens() {
  return regrasCabecalho::NotaSemItens(Dm(), NuNota(), queTGFCAB->State() == db::DataSetState::Insert,
                                         [this] { return ListasComItens(); });
}

bool TfrmResumo::ListasComItens() {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
    if (i && !i->EstaVazio()) return true;
  return false;
}

bool TfrmResumo::TemFormulaParcelasEspecial() {
  TDmTSI* dm = Dm();
  if (!dm || !queTGFCAB->Active() || queTGFCAB->IsEmpty()) return false;
  const QString sql = QStringLiteral(
      "SELECT COUNT(*) FROM TGFPPG WHERE CODTIPVENDA = :CODTIPVENDA AND ("
      "UPPER(FORMULA) LIKE '%VALORIMPOSTO%' OR UPPER(FORMULA) LIKE '%VLRBONIFICACAO%' OR "
      "UPPER(FORMULA) LIKE '%TOTSERVICO%' OR UPPER(FORMULA) LIKE '%TOTTERCEIROS%')");
  return dm->dba.SelectValue(sql, {{QStringLiteral("CODTIPVENDA"),
                                    db::BoundValue{conv::TextoSeAberto(*queTGFCAB, "CODTIPVENDA").toLongLong()}}})
             .toLongLong() > 0;
}

void TfrmResumo::queTGFCABAfterScroll() {
  const QString status = conv::TextoSeAberto(*queTGFCAB, "STATUSNOTA");
  try {
    // 1. While the creation opens the empty header.
    if (PrimeiraAbertura) btnConfirmar->setEnabled(status != QLatin1String("L") && !status.isEmpty());
    // 3. Buttons; the apportionment text maroon for an apportioned note.
    HabilitaBotoes();
    QPalette pal = btnRateio->palette();
    pal.setColor(QPalette::ButtonText, conv::TextoSeAberto(*queTGFCAB, "RATEADO") == QLatin1String("S")
                                           ? QColor(128, 0, 0)
                                           : palette().color(QPalette::WindowText));
    btnRateio->setPalette(pal);
    // The names of the note's partner and carrier beside their codes.
    AbreListasNomes();
  } catch (...) {
    // 4. The finishing steps run in every case.
    ImpostosConfirmados = CFOPConfirmado = false;
    AjustaOrdemCarga();
    throw;
  }
  dsSingleStateChange();
  // 4. Letter C: the TOP confirms taxes or CFOP.
  ImpostosConfirmados = CFOPConfirmado = false;
  if (Letra() == QLatin1Char('C') && queTOP->Active() && !queTOP->IsEmpty()) {
    ImpostosConfirmados = conv::TextoSeAberto(*queTOP, "CONFIMPOSTO") == QLatin1String("S");
    CFOPConfirmado = conv::TextoSeAberto(*queTOP, "CONFCFOP") == QLatin1String("S");
  }
  if (ImpostosConfirmados) {
    btnImpostos->setVisible(false);
    dbiImpostos->setVisible(false);
  }
  // The TOP's stock settings as loaded, which a later change compares with.
  GuardaEstoqueTOP();
  AjustaOrdemCarga();
  // The item tabs start the opened note over.
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->InicializaNota();
}

void TfrmResumo::HabilitaBotoes() {
  const TLetraResumo& l = Familias();
  if (l.LadoCompra || l.LadoRequisicao || Param().LibRateioCac) {
    const bool pode = queTGFCAB->State() != db::DataSetState::Insert &&
                      resumo::Num(*queTGFCAB, "VLRNOTA") > 0;
    btnRateio->setEnabled(pode);
    if (mnuRateio) mnuRateio->setEnabled(pode);
    if (btnExpedicao) btnExpedicao->setEnabled(btnConfirmar->isEnabled());
  }
  if (l.LadoCusto && btnRecalculaCustos)
    btnRecalculaCustos->setEnabled(!btnConfirmar->isEnabled() &&
                                   !(queTOP->Active() && conv::TextoSeAberto(*queTOP, "PRECIFICA") == QLatin1String("N")));
}

void TfrmResumo::AjustaOrdemCarga() {
  TDmTSI* dm = Dm();
  db::Field* ordem = queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("ORDEMCARGA")) : nullptr;
  if (!dm || !ordem || queTGFCAB->IsEmpty()) return;
  const QVariant v = dm->dba.SelectValue(
      QStringLiteral("SELECT VINCROT FROM TGFORD WHERE ORDEMCARGA = :ORDEMCARGA AND CODEMP = :CODEMP"),
      {{QStringLiteral("ORDEMCARGA"), db::BoundValue{ordem->AsInteger()}},
       {QStringLiteral("CODEMP"), db::BoundValue{conv::TextoSeAberto(*queTGFCAB, "CODEMP").toLongLong()}}});
  ordem->ReadOnly = v.toString() == QLatin1String("S");
}

void TfrmResumo::GuardaValoresAnteriores() {
  // The header as it was before the edit (the posting rules and the
  // financial update compare with it): the header's columns under their
  // names, the TOP's under "TOP_" and the negotiation type's under "TPV_";
  // DIAFATUR is the billing day (DTFATUR's, else DTNEG's). A frozen snapshot
  // is kept as it is.
  if (SnapshotCongelado) return;
  ValoresAnteriores.clear();
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  for (const char* c : {"CODEMP", "CODPARC", "CODEMPFUNC", "CODFUNC", "CODCENCUS", "DTNEG", "CODTIPVENDA",
                        "DHTIPVENDA", "VLRNOTA", "VLRVENDOR", "TROCO", "VLROUTROS", "NUMCONTRATO", "VLRMOEDA",
                        "CODTIPOPER", "DHTIPOPER", "VLRFRETE", "ORDEMCARGA", "CODCID"})
    if (db::Field* f = queTGFCAB->FindField(QLatin1String(c))) ValoresAnteriores.insert(QLatin1String(c), f->Value());
  db::Field* fatur = queTGFCAB->FindField(QStringLiteral("DTFATUR"));
  if (!fatur || fatur->IsNull()) fatur = queTGFCAB->FindField(QStringLiteral("DTNEG"));
  if (fatur && !fatur->IsNull())
    ValoresAnteriores.insert(QStringLiteral("DIAFATUR"), static_cast<qint64>(fatur->AsDateTime()));
  const QString tipAtualFin = CampoTOP(QStringLiteral("TIPATUALFIN"));
  ValoresAnteriores.insert(QStringLiteral("TOP_TIPFIN"), tipAtualFin.isEmpty() ? QString() : ChaveFinanceiro().left(1));
  for (const char* c : {"ATUALFIN", "UTILIZAWMS", "TIPATUALWMS"})
    ValoresAnteriores.insert(QStringLiteral("TOP_") + QLatin1String(c), CampoTOP(QLatin1String(c)));
  ValoresAnteriores.insert(QStringLiteral("TPV_CODFORMDESCMAXITENS"),
                           CampoTipoNegociacao(QStringLiteral("CODFORMDESCMAXITENS")));
}

void TfrmResumo::queTGFCABAfterCancel() {
  // Progressive steps typed for the cancelled edit go with it.
  DescartaDescontoProgressivo();
  if (CancelandoCabecalho) return;
  CancelandoCabecalho = true;
  try {
    if (!CancelouUsuario && queTGFCAB->Active() && !queTGFCAB->IsEmpty()) {
      // A cancel not made by the user: totals recomputed and stored quietly
      // when they changed.
      // (the engine may store the header itself: the posting rules stay
      // off throughout, as for the quiet store below).
      queTGFCABAfterScroll();
      const bool regras = RegrasPostDesligadas;
      RegrasPostDesligadas = true;
      try {
        queTGFCAB->Edit();
        RecalculaTotais(true, false);
      } catch (...) {
        RegrasPostDesligadas = regras;
        throw;
      }
      RegrasPostDesligadas = regras;
      if (queTGFCAB->Modified())
        GravaCabecalhoSemRegras();
      else
        CancelaSemEvento();
    }
  } catch (...) {
    CancelandoCabecalho = CancelouUsuario = false;
    throw;
  }
  CancelandoCabecalho = CancelouUsuario = false;
}

void TfrmResumo::MsgPodeAlterar() {
  // The header's edit checks without a dataset (no "FATURADO" question):
  // the first that refuses raises in the sender's context.
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  if (queTGFCAB->State() == db::DataSetState::Insert) return;
  queTGFCABBeforeEdit(false);
}

void TfrmResumo::MsgItensAlterados() {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  TDmTSI* dm = Dm();
  // 2. The post handlers detached and the controls disabled meanwhile.
  const db::DataSetEvent antesGravar = queTGFCAB->BeforePost, depoisGravar = queTGFCAB->AfterPost;
  queTGFCAB->BeforePost = nullptr;
  queTGFCAB->AfterPost = nullptr;
  auto restaura = [&] {
    queTGFCAB->BeforePost = antesGravar;
    queTGFCAB->AfterPost = depoisGravar;
  };
  try {
    frmResumoCarga::SemControles(*queTGFCAB, [&] {
      // The totals are computed and stored under the note's row lock, from
      // the header and the items as stored (inside the item store's
      // transaction when one is open, in one of their own otherwise).
      db::Transaction trava(queTGFCAB->Database());
      // 3. Edit (reloading first with RECARRECALCTOT).
      if (queTGFCAB->State() == db::DataSetState::Browse && Param().RecarRecalcTot) ReabreCabecalho();
      frmResumoCarga::LeCabecalhoSobTrava(*queTGFCAB, NuNota());
      if (queTGFCAB->State() == db::DataSetState::Browse) queTGFCAB->Edit();
      // 4. The freight discount of a sales order.
      if (Param().FreteDescMax != 0 && Letra() == QLatin1Char('P')) CalculaFreteDistancia();
      // 5. Totals, the change date and user.
      RecalculaTotais(true, true);
      if (dm) {
        if (db::Field* f = queTGFCAB->FindField(QStringLiteral("DTALTER"))) f->SetAsDateTime(dm->DataHoraServidor());
        if (db::Field* f = queTGFCAB->FindField(QStringLiteral("CODUSU"))) f->SetAsInteger(dm->CodUsuLogado);
      }
      // 6. A confirmed note is validated again.
      if (conv::TextoSeAberto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L") && Param().ValNotaConf) {
        ValidaValorMinimo();
        ValidaValorMaximo();
      }
      // 7. Stored; apportionment and goals.
      queTGFCAB->Post();
      trava.Commit();
      if (Param().RecarRecalcTot) ReabreCabecalho();
      RateiaAutomaticamente();
      AtualizaPrevisaoMetas();
      // 8. Special instalment formulas force the financial to be redone.
      if (TemFormulaParcelasEspecial()) ValorNotaAnterior = num::Decimal();
      AtualizaFinanceiro();
    });
  } catch (...) {
    restaura();
    throw;
  }
  restaura();
  // 10. The actions of the header's state.
  dsSingleStateChange();
}

void TfrmResumo::MsgAtualizaItens() {
  // While the header is inserted the pending item edits are cancelled.
  if (queTGFCAB->State() != db::DataSetState::Insert) return;
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->CancelaEdicao();
}

void TfrmResumo::MsgContagemItens(qint64 itens) {
  if (itens <= 0) {
    AtualizaContagemItens();
    return;
  }
  ContagemItens = itens;
  if (labProdutos) labProdutos->setText(QStringLiteral(" Itens: ") + QString::number(itens));
}

void TfrmResumo::AtualizaContagemItens() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  ContagemItens = 0;
  double volumes = 0;
  if (dm && nuNota > 0) {
    ContagemItens = dm->dba
                        .SelectValue(ParamCarga.AgrupaProd
                                         ? QStringLiteral("SELECT COUNT(DISTINCT CODPROD) AS CONT FROM TGFITE"
                                                          " WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0")
                                         : QStringLiteral("SELECT COUNT(*) AS CONT FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                          " AND SEQUENCIA > 0 AND COALESCE(USOPROD, ' ') <> 'D'"),
                                     {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                        .toLongLong();
    if (QtdVol) volumes = QtdVol->Soma(nuNota);
  }
  if (labProdutos) labProdutos->setText(QStringLiteral(" Itens: ") + QString::number(ContagemItens));
  if (labQtd) labQtd->setText(QStringLiteral(" Qtd: ") + os::FormatFloat(QStringLiteral("###,###,##0.00"), volumes).trimmed());
}

bool TfrmResumo::RecebeMensagem(int mensagem, QWidget* origem) {
  Q_UNUSED(origem);
  switch (mensagem) {
    case ui::MSG_PODE_ALTERAR:
      MsgPodeAlterar();
      return true;
    case ui::MSG_ITENS_ALTERADOS:
      MsgItensAlterados();
      return true;
    case ui::MSG_ATUALIZA_ITENS:
      MsgAtualizaItens();
      return true;
    case ui::MSG_CONTAGEM_ITENS:
      MsgContagemItens();
      return true;
    default:
      return false;
  }
}

void TfrmResumo::FormClose() {
  if (fechado_) return;
  fechado_ = true;
  for (TTovQuery* q : {quedTGFCTT, quedTGFORD, quelSelTOP, queTGFCAB, queTGFTPV, quedCli, queTGFCPL})
    if (q) q->Close();
  RecolocaPaineis();
  delete NotaFinanceiro;
  NotaFinanceiro = nullptr;
  for (TfrmNotaItens** i : {&ItensProdutos, &ItensServicos, &ItensMateriasPrimas}) {
    delete *i;
    *i = nullptr;
  }
  ChavesParametros.clear();
}
