// The header dataset's own events: the defaults of a new note, the checks
// before an edit begins, and the reactions to a new operation type, a new
// movement date and a typed note value.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/regrasLiberacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoEventos {

using resumo::Campo;
using resumo::Int;
using resumo::Marca;
using resumo::Num;
using resumo::SemEventos;
using resumo::Texto;

// Writes a value the code decided, also into a field the user may not type
// in.
void Define(db::DataSet& d, const char* nome, const QVariant& v) {
  resumo::EscreveForcado(d.FindField(QLatin1String(nome)), [&v](db::Field& f) { f.SetValue(v); });
}

// Returns null when no numbering service is registered. Both callers allow for that.
TdmNumeracao* Servico() { return RegistroDmNumeracao::Registrado() ? &RegistroDmNumeracao::Instancia() : nullptr; }


}  // namespace frmResumoEventos
}  // namespace

// Hooks the form into the dataset without dropping handlers already there: each earlier handler is
// kept by value and runs first, then the form's own. Calling this twice on the same dataset would
// chain the form's handlers twice.
void TfrmResumo::LigaEventosDataset() {
  const db::DataSetEvent novo = queTGFCAB->OnNewRecord;
  queTGFCAB->OnNewRecord = [this, novo](db::DataSet& d) {
    if (novo) novo(d);
    queTGFCABNewRecord();
  };
  const db::DataSetEvent antesEditar = queTGFCAB->BeforeEdit;
  queTGFCAB->BeforeEdit = [this, antesEditar](db::DataSet& d) {
    if (antesEditar) antesEditar(d);
    queTGFCABBeforeEdit(true);
  };
  // Field handlers can be attached only once the fields exist, so the linking waits for this
  // event.
  const db::DataSetEvent definidos = queTGFCAB->OnFieldsDefined;
  queTGFCAB->OnFieldsDefined = [this, definidos](db::DataSet& d) {
    if (definidos) definidos(d);
    LigaCamposDataset();
  };
  // For a dataset opened before this call the event has already passed, so its fields are linked
  // at once.
  if (queTGFCAB->Active()) LigaCamposDataset();
}

void TfrmResumo::LigaCamposDataset() {
  using Evento = std::function<void(db::Field&)>;
  // Puts a method of the form behind a field event given as a member pointer, so the same code
  // serves OnValidate and OnChange.
  auto encadeia = [this](db::Field& f, Evento db::Field::*evento, void (TfrmResumo::*fn)(db::Field&)) {
    // The old handler is copied before the event is replaced. Reading it inside the new one would
    // find the new handler itself and never end.
    Evento anterior = f.*evento;
    f.*evento = [this, fn, anterior](db::Field& c) {
      if (anterior) anterior(c);
      (this->*fn)(c);
    };
  };
  // Per field: its validation and its change handler (either may be absent).
  const struct {
    const char* nome;
    void (TfrmResumo::*valida)(db::Field&);
    void (TfrmResumo::*muda)(db::Field&);
  } ligacoes[] = {
      {"NUMNOTA", &TfrmResumo::queTGFCABNUMNOTAValidate, nullptr},
      {"CODTIPOPER", &TfrmResumo::queTGFCABCODTIPOPERValidate, &TfrmResumo::queTGFCABCODTIPOPERChange},
      {"DTMOV", nullptr, &TfrmResumo::queTGFCABDTMOVChange},
      {"VLRNOTA", nullptr, &TfrmResumo::queTGFCABVLRNOTAChange},
  };
  for (const auto& l : ligacoes) {
    db::Field* f = queTGFCAB->FindField(QLatin1String(l.nome));
    // The fields may be announced more than once. A field already linked is skipped, since a
    // second link would run its handler twice for each change.
    if (!f || CamposLigadosEventos.contains(f)) continue;
    CamposLigadosEventos.insert(f);
    if (l.valida) encadeia(*f, &db::Field::OnValidate, l.valida);
    if (l.muda) encadeia(*f, &db::Field::OnChange, l.muda);
  }
}

void TfrmResumo::queTGFCABNUMNOTAValidate(db::Field& campo) {
  // Only a stored note being changed (not one being made).
  if (queTGFCAB->State() != db::DataSetState::Edit || NuNota() == 0) return;
  // Loads queTopAnt, which supplies both the numbering rule and the number to compare with.
  AbreTOPAnterior();
  if (queTopAnt->IsEmpty() || frmResumoEventos::Texto(*queTopAnt, "BASENUMERACAO") != QLatin1String("A")) return;
  // The field may be assigned the same number again; only a different one is refused.
  if (campo.AsInteger() != frmResumoEventos::Int(*queTopAnt, "NUMNOTA"))
    throw Exception(QStringLiteral("Não é permitido alterar o número do pedido \"DAV\""));
}

// The same guard as for the note number: only a stored note in edit whose earlier TOP has
// BASENUMERACAO A is held to its code.
void TfrmResumo::queTGFCABCODTIPOPERValidate(db::Field& campo) {
  if (queTGFCAB->State() != db::DataSetState::Edit || NuNota() == 0) return;
  AbreTOPAnterior();
  if (queTopAnt->IsEmpty() || frmResumoEventos::Texto(*queTopAnt, "BASENUMERACAO") != QLatin1String("A")) return;
  if (campo.AsInteger() != frmResumoEventos::Int(*queTopAnt, "CODTIPOPER"))
    throw Exception(QStringLiteral("Não é permitido alterar o tipo de operação em pedido \"DAV\""));
}

// Reads one column of the note's TOP as trimmed text, opening the TOP first if needed. An empty
// result may mean no TOP, no version found, no such column or an empty value, so the callers
// compare it with the value they want.
QString TfrmResumo::CampoTOP(const QString& coluna) {
  const qint64 top = frmResumoEventos::Int(*queTGFCAB, "CODTIPOPER");
  // A zero counts as no TOP only when the field is missing or null; a zero really stored in it is
  // looked up like another code.
  if (top == 0 && (!frmResumoEventos::Campo(*queTGFCAB, "CODTIPOPER") || frmResumoEventos::Campo(*queTGFCAB, "CODTIPOPER")->IsNull())) return QString();
  // Only the code is compared. A new date with the same code does not reload the version here; the
  // change handlers do that by calling AbreVersaoTOP themselves.
  if (!queTOP->Active() || queTOP->IsEmpty() || frmResumoEventos::Int(*queTOP, "CODTIPOPER") != top) AbreVersaoTOP();
  db::Field* f = queTOP->IsEmpty() ? nullptr : queTOP->FindField(coluna);
  return f ? f->AsString().trimmed() : QString();
}

QVariant TfrmResumo::CampoTipoNegociacao(const QString& coluna) {
  TDmTSI* dm = Dm();
  // Without the data module the result is an invalid QVariant, which callers that convert it to a
  // number see as 0.
  return dm ? regrasLiberacao::CampoTipoNegociacao(*dm, NotaVista(), coluna) : QVariant();
}

// ---- new record ------------------------------------------------------------------------

void TfrmResumo::queTGFCABNewRecord() {
  db::DataSet& cab = *queTGFCAB;
  // 1. The form's own title; the overdue check forgets its partner.
  AplicaTitulo();
  // Set to no partner, so a check made for the previous note does not count for this one.
  ParceiroAtrasoVerificado = 0;
  // 2. The server's date and time again.
  if (TDmTSI* dm = Dm()) DataHoraCriacao = os::ToQDateTime(dm->DataHoraServidor());
  // Date and hour come from a single server reading, so they cannot fall on different sides of
  // midnight. Hoje and DataHoraCriacao are kept because the movement date handler uses them again.
  Hoje = DataHoraCriacao.date();
  const TDateTime agora = os::FromQDateTime(DataHoraCriacao);
  const TDateTime hoje = os::EncodeDate(Hoje.year(), Hoje.month(), Hoje.day());
  frmResumoEventos::Define(cab, "HRMOV", HoraToInt(agora));
  if (db::Field* dtMov = cab.FindField(QStringLiteral("DTMOV"))) {
    // DTMOV is filled with its events held back. Its change handler would otherwise run the
    // operation type and negotiation type handlers on a record that is still being filled.
    frmResumoEventos::SemEventos semEvento(dtMov, true, false);
    dtMov->SetAsDateTime(hoje);
  }
  // 3. The state and values of a new note.
  frmResumoEventos::Define(cab, "STATUSNOTA", QStringLiteral("A"));
  frmResumoEventos::Define(cab, "APROVADO", QStringLiteral("N"));
  frmResumoEventos::Define(cab, "TIPMOV", QString(Letra()));
  for (const char* zero : {"NUMNOTA", "BASEIPI", "VLRIPI", "BASEICMS", "VLRICMS", "VLRFRETECPL", "CODCID", "PercDesc",
                           "VLRREPREDTOT"})
    frmResumoEventos::Define(cab, zero, 0);
  // 4. The order's validity.
  if (Param().DiasValidadePedido != 0)
    if (db::Field* dtVal = cab.FindField(QStringLiteral("DTVAL"))) dtVal->SetAsDateTime(hoje + Param().DiasValidadePedido);
  // 5. Requisitions, transfers and models: the fixed negotiation type.
  db::Field* tpv = cab.FindField(QStringLiteral("CODTIPVENDA"));
  // Applies only while the negotiation type is null, so a value set by the earlier OnNewRecord
  // handler, which has already run, is kept.
  if (QStringLiteral("JLQTZ").contains(Letra()) && tpv && tpv->IsNull()) {
    tpv->SetAsInteger(0);
    // Written after the code because the two go together: the code alone does not say which
    // version of the negotiation type is meant.
    frmResumoEventos::Define(cab, "DHTIPVENDA", QDateTime(QDate(1998, 1, 1), QTime(0, 0)));
  }
  // 6. No buyer yet.
  if (db::Field* comprador = cab.FindField(QStringLiteral("CODUSUCOMPRADOR"))) comprador->Clear();
}

// ---- before an edit ---------------------------------------------------------------------

void TfrmResumo::queTGFCABBeforeEdit(bool comoEvento) {
  // Each check that refuses throws, which stops the edit before it begins. The snapshot is taken
  // only after all of them have passed, so a refused edit leaves the earlier snapshot and change
  // list alone.
  db::DataSet& cab = *queTGFCAB;
  const qint64 nuNota = frmResumoEventos::Int(cab, "NUNOTA");
  // 1. Rights and the states of the note.
  if (!PodeAlterarNota(*this, QStringLiteral("Alteração"), PodeAlterar())) throw EAbort();
  PodeAlterarNotaTroca(*this, QStringLiteral("Alteração"));
  // 2. Remittances.
  if (!Confirmando && frmResumoEventos::Int(cab, "NUREM") != 0)
    throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  // Without the data module the guarantee and billing checks are skipped, as both need the
  // database.
  TDmTSI* dm = Dm();
  // 3. A confirmed guarantee contract.
  if (dm && Letra() == QLatin1Char('P') && frmResumoEventos::Int(cab, "NROGAR") != 0 &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT CONFIRMADA FROM TGAGAR WHERE NROGAR = :NROGAR"),
                           {{QStringLiteral("NROGAR"), db::BoundValue{frmResumoEventos::Int(cab, "NROGAR")}}})
              .toString()
              .trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral(
        "Pedido associado a um Contrato de Garantia/CPR já confirmado, não pode ser alterado."));
  // 4. An order already billed: its stock may be affected.
  if (comoEvento && dm && (Letra() == QLatin1Char('O') || Letra() == QLatin1Char('P')) && nuNota > 0 &&
      CampoTOP(QStringLiteral("ATUALEST")) != QLatin1String("N")) {
    // Counts the links in which this order is the origin of another note. Links of the note to
    // itself are left out, as they are not a billing.
    const qint64 servidas =
        dm->dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = :NUNOTA AND NUNOTA <> :NUNOTA"),
                         {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
            .toLongLong();
    // The question appears only when such links exist and starts on No, so a hurried Enter cancels
    // the edit. A direct call with comoEvento false does not ask.
    if (servidas > 0 &&
        ui::MessageDlg(QStringLiteral("Este pedido já foi FATURADO.\nSuas alterações poderão AFETAR o ESTOQUE.\n\nContinua?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo, ui::mbNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  // 5. Budget liberation and production planning.
  VerificaLiberacaoOrcamento(*this);
  // The cast gives null both when no service is registered and when the registered one is of
  // another class; the planning check is then skipped.
  if (nuNota > 0)
    if (auto* motor = dynamic_cast<TdmNumeracaoMotor*>(frmResumoEventos::Servico())) motor->VerificaPlanejamentoProducao(nuNota);
  // 6. A confirmed note with a freight order keeps its freight.
  BloqueiaFretePedido();
  // 7. The snapshot the change rules compare with.
  GuardaValoresAnteriores();
  // The list of changed fields starts empty together with the new snapshot, so both describe the
  // same edit.
  CamposAlterados.clear();
}

// ---- operation type -----------------------------------------------------------------------

void TfrmResumo::queTGFCABCODTIPOPERChange(db::Field& campo) {
  if (campo.IsNull() || campo.AsString().trimmed().isEmpty()) return;
  db::DataSet& cab = *queTGFCAB;
  // Outside an edit or insert, as when a stored note is displayed, no version is picked again and
  // the handler goes straight to updating the form.
  const bool editando = cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert;
  if (editando && !TOPValidada) {
    // The text handler picks the version and assigns the field again; the
    // assignment runs this handler with the flag on.
    TOPValidada = true;
    // The flag must not survive a failure: left on, the next change would be taken as already
    // validated and skip the text handler.
    try {
      queTGFCABCODTIPOPERSetText(campo, campo.AsString());
    } catch (...) {
      TOPValidada = false;
      throw;
    }
    // If the text handler assigned the field, the nested run has done all the work below and
    // cleared the flag, so this outer run stops. If nothing was assigned, the flag is still on and
    // the work is done here, so it happens once either way.
    if (!TOPValidada) return;  // already handled by the assignment
  }
  TOPValidada = false;
  // Stays on until the handler is left, also by an exception, because the local object below turns
  // it off in its destructor.
  TrocandoTOP = true;
  struct Fim {
    TfrmResumo* f;
    ~Fim() {
      f->TrocandoTOP = false;
      // A destructor that lets an exception out ends the program, so a failure here is recorded
      // instead of passed on.
      try {
        f->AtualizaCamposGas();
      } catch (...) {
        RegistraIgnorado("TfrmResumo::queTGFCABCODTIPOPERChange", "the utilities-bill fields follow at the next change",
                         MensagemDaAtual());
      }
    }
  } fim{this};
  // Comes before the CampoTOP calls below. CampoTOP reloads only for a different code, so after a
  // mere date change it would go on reading the old version.
  AbreVersaoTOP();
  AjustaBotaoAutDigital();
  AtualizaTagNFe();
  if (cab.State() == db::DataSetState::Browse) GuardaEstoqueTOP();
  // Title by the complement kind.
  const QString complemento = CampoTOP(QStringLiteral("COMPLEMENTO"));
  QPalette pal = lblTitulo->palette();
  // S and A get a suffix in the title and a cyan background. Other values go through AplicaTitulo,
  // the same way a new record gets its title.
  if (complemento == QLatin1String("S") || complemento == QLatin1String("A")) {
    lblTitulo->setText(Titulo() + (complemento == QLatin1String("S") ? QStringLiteral("- Complemento ")
                                                                      : QStringLiteral("- de Ajuste ")));
    pal.setColor(QPalette::Window, Qt::cyan);
    lblTitulo->setPalette(pal);
  } else {
    AplicaTitulo();
  }
  // The substitution tax is the engine's: its lines are fixed for the user.
  for (TDBInspector* i : {dbiImpostos, dbiTotais})
    for (const char* c : {"BASESUBSTIT", "VLRSUBST"})
      if (TDBLine* l = i->Lines().LinhaPorCampo(QLatin1String(c))) l->SetFixo(true);
  // A fiscal-coupon TOP of a sale prints and confirms elsewhere.
  if (Letra() == QLatin1Char('V') && CampoTOP(QStringLiteral("CUPOMFISCAL")) == QLatin1String("S")) {
    // The captions hold accented letters in plain char literals, so they are decoded as UTF-8 to
    // match the entries' names.
    for (const char* e : {"Imprimir nota...", "Imprimir expedição...", "Imprimir nota adicional...",
                          "Ligar a Nota com Pedidos", "Desligar a Nota dos Pedidos", "Transformar Pedido em Nota"})
      if (QAction* a = Entrada(QString::fromUtf8(e))) a->setVisible(false);
    btnConfirmar->setEnabled(false);
    if (btnExpedicao) btnExpedicao->setEnabled(false);
  }
  // The financial follows the TOP's ATUALFIN.
  const bool comFinanceiro = CampoTOP(QStringLiteral("ATUALFIN")).toInt() != 0;
  // The financial frame may not exist, while the button and panel below are set in either case.
  if (NotaFinanceiro) {
    NotaFinanceiro->Provisao = ChaveFinanceiro();
    NotaFinanceiro->RecDesp = CampoTOP(QStringLiteral("ATUALFIN")).toInt();
  }
  spbFinanceiro->setEnabled(comFinanceiro);
  if (QAction* a = Entrada(QStringLiteral("Refazer o &Financeiro"))) a->setEnabled(comFinanceiro);
  // If the financial page is showing when the TOP has no financial, the form moves to the totals
  // first, so the user is not left on a page whose panel is hidden next.
  if (spbFinanceiro->isChecked() && !comFinanceiro) CabClick(spbTotais);
  if (!comFinanceiro) pnlFinanceiro->setVisible(false);
  // The CFOP of the items, unless the whole note is being recalculated.
  if (!RecalculoNotaRodando) AtualizaCFOPItens();
  if (RecalcularAposTOP) {
    // Cleared before the recalculation, so a TOP change set off by it does not start another one.
    RecalcularAposTOP = false;
    RecalcularNota(cab.State() != db::DataSetState::Insert, false);
  }
  // Requisitions: the employee's company may be fixed to the note's.
  if (CampoTOP(QStringLiteral("EMPFUNCDIF")) == QLatin1String("N")) {
    if (db::Field* empFunc = cab.FindField(QStringLiteral("CODEMPFUNC"))) {
      if (cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert) {
        // The lock may be left over from an earlier change, so it is lifted for the write and set
        // again below. Outside an edit only the lock is applied and the stored value stays.
        empFunc->ReadOnly = false;
        SetaValorCampo(*empFunc, cab.FieldByName(QStringLiteral("CODEMP")).Value());
      }
      empFunc->ReadOnly = true;
    }
  }
  AbreFuncionarios();
  // The general handler runs after the TOP version is open and the fields above are set, so it
  // sees the new state.
  CampoCabChanged(&campo);
  if (CampoTOP(QStringLiteral("EXIGEPEDFRET")) == QLatin1String("S")) AbrePedidosFrete();
  if (Familias().LadoVenda) AjustaTOPTroca(static_cast<int>(campo.AsInteger()));
}

void TfrmResumo::AtualizaCFOPItens() {
  db::DataSet& cab = *queTGFCAB;
  auto i = [&cab](const char* c) { return static_cast<int>(frmResumoEventos::Int(cab, c)); };
  TdmNumeracao* servico = frmResumoEventos::Servico();
  // The note counts as interstate only when the service says so; without a service it is treated
  // as in-state.
  NotaInterestadual = servico && servico->EhInterestadual(i("CODEMP"), i("CODEMPNEGOC"), i("CODPARC"),
                                                          i("CODPARCREMETENTE"), i("CODPARCCONSIGNATARIO"),
                                                          i("CODPARCDEST"), QString(Letra()));
  // The column name is put together from two choices. ATUALLIVFIS E on an interstate note reads
  // CODCFO_ENTRADA_FORA; another value on an in-state note reads CODCFO_SAIDA.
  const QString sufixo = NotaInterestadual ? QStringLiteral("_FORA") : QString();
  const QString coluna = CampoTOP(QStringLiteral("ATUALLIVFIS")) == QLatin1String("E")
                             ? QStringLiteral("CODCFO_ENTRADA")
                             : QStringLiteral("CODCFO_SAIDA");
  // An empty column converts to 0, so the item frames then receive 0 as their CFOP.
  const int cfop = CampoTOP(coluna + sufixo).toInt();
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos}) {
    if (!itens) continue;
    itens->DefineCFOP(0, NotaInterestadual);
    itens->DefineCFOP(cfop, NotaInterestadual);
    // Items are recalculated only when a stored note is in edit; during an insert they just take
    // the new CFOP.
    if (cab.State() == db::DataSetState::Edit) itens->RecalculaItens();
  }
  // Raw materials receive the CFOP but are not recalculated here.
  if (ItensMateriasPrimas) ItensMateriasPrimas->DefineCFOP(cfop, NotaInterestadual);
}

// ---- movement date ------------------------------------------------------------------------

void TfrmResumo::queTGFCABDTMOVChange(db::Field& campo) {
  if (campo.IsNull()) return;
  db::DataSet& cab = *queTGFCAB;
  // The versions of the TOP and of the negotiation type follow the date.
  if (db::Field* top = cab.FindField(QStringLiteral("CODTIPOPER"))) queTGFCABCODTIPOPERChange(*top);
  if (db::Field* tpv = cab.FindField(QStringLiteral("CODTIPVENDA"))) queTGFCABCODTIPVENDAChange(*tpv);
  const bool editando = cab.State() == db::DataSetState::Edit || cab.State() == db::DataSetState::Insert;
  // When the date is set back to today, the hour returns to the server hour read at creation. With
  // another date the hour already in the note stays.
  if (editando && os::ToQDate(campo.AsDateTime()) == Hoje)
    frmResumoEventos::Define(cab, "HRMOV", HoraToInt(os::FromQDateTime(DataHoraCriacao)));
  CampoCabChanged(&campo);
}

void TfrmResumo::AplicaDataServidor() {
  db::DataSet& cab = *queTGFCAB;
  // Edit runs the BeforeEdit checks, so on a note that may not be changed this call can throw
  // before a date is written.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  const TDateTime hoje = os::EncodeDate(Hoje.year(), Hoje.month(), Hoje.day());
  cab.FieldByName(QStringLiteral("DTNEG")).SetAsDateTime(hoje);
  db::Field* entSai = cab.FindField(QStringLiteral("DTENTSAI"));
  // The date only moves forward: empty or earlier than today becomes today, and a later one is
  // kept. With today 10 March, the 8th becomes the 10th and the 15th stays.
  if (entSai && (entSai->IsNull() || hoje > entSai->AsDateTime())) entSai->SetAsDateTime(hoje);
  db::Field* fatur = cab.FindField(QStringLiteral("DTFATUR"));
  if (fatur && !fatur->IsNull() && hoje > static_cast<qint64>(fatur->AsDateTime())) fatur->SetAsDateTime(hoje);
}

// ---- typed note value ---------------------------------------------------------------------

void TfrmResumo::queTGFCABVLRNOTAChange(db::Field& campo) {
  db::DataSet& cab = *queTGFCAB;
  // 1. The handlers of the values written here stay out meanwhile.
  frmResumoEventos::SemEventos semNota(&campo, true, false);
  // The guards are locals that last until the method ends, so they also cover the general handler
  // called last and the way out by an exception.
  frmResumoEventos::SemEventos semDesconto(cab.FindField(QStringLiteral("VLRDESCTOT")), true, false);
  frmResumoEventos::SemEventos semJuro(cab.FindField(QStringLiteral("VLRJURO")), true, false);
  frmResumoEventos::SemEventos semPerc(cab.FindField(QStringLiteral("PercDesc")), false, true);
  // 2. Without interest on the negotiation type the values start from zero.
  if (CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble() == 0)
    for (const char* c : {"VLRDESCTOT", "VLRJURO", "PercDesc"}) frmResumoEventos::Define(cab, c, 0);
  // 3. The computed value C against the typed value V.
  const double v = campo.AsFloat();
  // The typed value is read before this call because the recalculation works on the same totals.
  // Its result is taken from ValorNotaCalculado right after.
  RecalculaTotais(false, false);
  const double c = ValorNotaCalculado;
  // The 1 is added on both sides because qFuzzyCompare is not meaningful when one of the values is
  // zero.
  if (Param().ModoPrecoMP && Familias().LadoVenda && !qFuzzyCompare(1 + v, 1 + c)) {
    // 4. Raw-material pricing: the discount comes off the products.
    if (frmResumoEventos::Num(cab, "AD_TOTPROD") == 0) {
      // The computed value is put back before the exception, so the refused value does not stay in
      // the field.
      campo.SetAsFloat(c);
      throw Exception(QStringLiteral("Valor da nota não pode ser alterado qdo possui apenas serviço."));
    }
    auto d = [&cab](const char* nome) { return num::Dec(frmResumoEventos::Num(cab, nome)); };
    num::Decimal r = num::Dec(c);
    if (frmResumoEventos::Texto(cab, "IRFRETIDO") == QLatin1String("S")) r -= d("VLRINSS");
    if (frmResumoEventos::Texto(cab, "ISSRETIDO") == QLatin1String("S")) r -= d("VLRISS");
    r -= d("VLRIRF") + d("VLRDESCSERV");
    const double desconto = (r - num::Dec(v)).Arredonda(2).Valor();
    const double base = TotalProdutosNota();
    frmResumoEventos::Define(cab, "VLRDESCTOT", desconto);
    // The percentage is taken over the products' total: a discount of 30 on 600 gives 5. A zero
    // total gives 0 instead of a division by zero.
    frmResumoEventos::Define(cab, "PercDesc", base != 0 ? Arredonda(desconto / base * 100, 2) : 0.0);
    RecalculaTotais(true, false);
  } else if (c > v + 0.00001) {
    // 5. Lowered: a discount.
    const double desconto = (num::Dec(frmResumoEventos::Num(cab, "VLRDESCTOT")) + num::Dec(c) - num::Dec(v)).Arredonda(2).Valor();
    // The new discount is the old one plus the drop. With no discount before, C 200 and V 180 give
    // 20, and the percentage below is 20 / 200, that is 10.
    frmResumoEventos::Define(cab, "VLRDESCTOT", desconto);
    frmResumoEventos::Define(cab, "PercDesc", c != 0 ? Arredonda(desconto / c * 100, 2) : 0.0);
    RecalculaTotais(true, false);
  } else if (c < v - 0.00001) {
    // 6. Raised: interest, except on complement and adjustment notes.
    const QString complemento = CampoTOP(QStringLiteral("COMPLEMENTO"));
    // On complement and adjustment notes the raised value produces no interest and no second
    // recalculation.
    if (complemento != QLatin1String("S") && complemento != QLatin1String("A")) {
      // The difference is added to the interest already there: V 210, interest 5 and C 200 give
      // 15. Values within 0.00001 of each other reach neither this branch nor the discount one.
      frmResumoEventos::Define(cab, "VLRJURO", (num::Dec(v) + num::Dec(frmResumoEventos::Num(cab, "VLRJURO")) - num::Dec(c)).Arredonda(2).Valor());
      RecalculaTotais(true, false);
    }
  }
  // 7. The general change handler last.
  CampoCabChanged(&campo);
}

// ---- model note ---------------------------------------------------------------------------

void TfrmResumo::CopiaNotaModelo() {
  db::DataSet& cab = *queTGFCAB;
  TDmTSI* dm = Dm();
  // The model is the note named by the negotiation type. Zero means it has none, and nothing is
  // copied.
  const qint64 modelo = CampoTipoNegociacao(QStringLiteral("NUNOTA")).toLongLong();
  // Only a note being inserted takes the model's values, so an existing note is never overwritten
  // by it.
  if (!dm || modelo == 0 || cab.State() != db::DataSetState::Insert) return;
  db::Query m(nullptr, &dm->dba);
  m.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  m.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(modelo);
  m.Open();
  if (m.Eof()) return;
  // Skips a column missing on either side. With seNaoNulo a null in the model leaves the new
  // note's value alone; without it the null is copied over.
  auto copia = [&](const char* c, bool seNaoNulo) {
    db::Field* origem = m.FindField(QLatin1String(c));
    db::Field* destino = cab.FindField(QLatin1String(c));
    if (!origem || !destino || (seNaoNulo && origem->IsNull())) return;
    SetaValorCampo(*destino, origem->Value());
  };
  copia("CODEMP", false);
  for (const char* c : {"CODEMPNEGOC", "NUMNOTA", "SERIENOTA", "CODVEICULO"}) copia(c, true);
  // The TOP goes through its text handler rather than a plain copy, so the version is chosen for
  // the new note instead of being taken from the model.
  if (db::Field* top = m.FindField(QStringLiteral("CODTIPOPER")); top && !top->IsNull())
    queTGFCABCODTIPOPERSetText(cab.FieldByName(QStringLiteral("CODTIPOPER")), top->AsString());
  if (db::Field* parc = m.FindField(QStringLiteral("CODPARC")); parc && !parc->IsNull()) {
    // The contact is copied only along with its partner, and also when null, so a contact already
    // in the note is not left beside a different partner.
    copia("CODPARC", false);
    copia("CODCONTATO", false);
  }
  for (const char* c : {"CODMOEDA", "VLRMOEDA", "CODOBSPADRAO", "OBSERVACAO"}) copia(c, false);
}
