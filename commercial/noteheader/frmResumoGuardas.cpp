// Change guards of the header: the least behaviour each operation states;
// the header's change rules complete them. Checks whose conditions are not
// yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/security/metdreal.h"
#include "base/servicos/dmAdmPedidos.h"
#include "base/servicos/dmSuvinil.h"
#include "base/servicos/dmOrdemCarga.h"
#include "base/servicos/frmNotaItens.h"
#include "commercial/noteheader/dmNotaConf.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/escritaForcada.h"
#include "base/forms/DBInsp.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmResumoGuardas {

using resumo::Editando;
using resumo::Int;
using resumo::Texto;

// Whether a header column differs from its value when the edit began.
bool MudouDesdeEdicao(const QMap<QString, QVariant>& anteriores, db::DataSet& cab, const char* nome) {
  if (anteriores.isEmpty()) return false;
  const QVariant antes = anteriores.value(QLatin1String(nome));
  db::Field* f = cab.FindField(QLatin1String(nome));
  return f && (antes.isNull() != f->IsNull() || (!antes.isNull() && antes.toString() != f->Value().toString()));
}

// Whether an item tab still has a line being edited (its item dataset in
// edit or insert).
bool ItensEmEdicao(const TfrmNotaItens* itens) {
  if (!itens) return false;
  for (const db::DataSet* d : itens->findChildren<db::DataSet*>())
    if (d->State() == db::DataSetState::Edit || d->State() == db::DataSetState::Insert) return true;
  return false;
}

}  // namespace frmResumoGuardas
}  // namespace

void TfrmResumo::CampoCabChanged(db::Field* campo) {
  // A new cost centre may name another supplier price table.
  if (campo && campo->FieldName().compare(QLatin1String("CODCENCUS"), Qt::CaseInsensitive) == 0)
    ConfiguraTabelaPrecoFornecedor(frmResumoGuardas::Int(*queTGFCAB, "CODPARC"), campo->AsInteger());
  // Only while the header is edited (not inserted) and with a field.
  if (!campo || queTGFCAB->State() != db::DataSetState::Edit) return;
  if (!CamposAlterados.contains(campo->FieldName())) CamposAlterados << campo->FieldName();
}

void TfrmResumo::queTGFCABCODTIPOPERSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
  // While a TOP change still waits for its recalculation, a new TOP typed
  // meanwhile is ignored.
  if (RecalcularAposTOP) return;
  const QString t = texto.trimmed();
  if (t.isEmpty()) {
    campo.Clear();
    return;
  }
  bool ok = false;
  const qint64 novaTOP = t.toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("TOP inválida."));
  TDmTSI* dm = Dm();
  if (!dm) {
    TOPValidada = true;
    campo.SetAsInteger(novaTOP);
    return;
  }
  // The TOP the header holds now (its version query is reopened only by the
  // change that follows); the field may already hold the typed code.
  const bool temAnterior = queTOP->Active() && !queTOP->IsEmpty();
  const QVariant codigoAnterior = temAnterior ? queTOP->FieldByName(QStringLiteral("CODTIPOPER")).Value() : QVariant();
  auto anterior = [&](const char* c) {
    db::Field* f = temAnterior ? queTOP->FindField(QLatin1String(c)) : nullptr;
    return f ? f->AsString().trimmed() : QString();
  };
  // A refusal puts the previous code back when the field already took the
  // typed one.
  auto recusa = [&](const QString& msg) {
    if (codigoAnterior.isValid() && !codigoAnterior.isNull() && campo.AsInteger() != codigoAnterior.toLongLong() &&
        frmResumoGuardas::Editando(cab)) {
      auto evento = std::move(campo.OnChange);
      campo.OnChange = nullptr;
      campo.SetValue(codigoAnterior);
      campo.OnChange = std::move(evento);
    }
    throw Exception(msg);
  };
  // The version valid at the note's moment: the creation for a new note,
  // else DTMOV with HRMOV.
  QDateTime referencia = DataHoraCriacao.isValid() ? DataHoraCriacao : QDateTime::currentDateTime();
  if (cab.State() != db::DataSetState::Insert) {
    db::Field* dtMov = cab.FindField(QStringLiteral("DTMOV"));
    if (dtMov && !dtMov->IsNull()) {
      const int hr = static_cast<int>(frmResumoGuardas::Int(cab, "HRMOV"));
      referencia = QDateTime(os::ToQDate(dtMov->AsDateTime()), QTime(hr / 10000 % 24, hr / 100 % 100 % 60, hr % 100 % 60));
    }
  }
  db::Query nova(nullptr, &dm->dba);
  nova.SQL = QStringList{QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = "
                                        "(SELECT MAX(V.DHALTER) FROM TGFTOP V WHERE V.CODTIPOPER = :CODTIPOPER "
                                        "AND V.DHALTER <= :DHREF)")};
  nova.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(novaTOP);
  nova.ParamByName(QStringLiteral("DHREF")).SetAsDateTime(os::FromQDateTime(referencia));
  nova.Open();
  if (nova.Eof()) recusa(QStringLiteral("TOP inválida."));
  auto novo = [&](const char* c) {
    db::Field* f = nova.FindField(QLatin1String(c));
    return f ? f->AsString().trimmed() : QString();
  };
  const qint64 nuNota = frmResumoGuardas::Int(cab, "NUNOTA");
  const bool guardadaComItens = temAnterior && cab.State() == db::DataSetState::Edit && nuNota > 0 && !NotaSemItens();
  try {
    // A TOP that provisions the financial, coming from one that did not,
    // needs every item of a stored note pending.
    auto provisiona = [](const QString& tipAtualFin, const QString& atualFin) {
      return tipAtualFin == QLatin1String("P") && atualFin.toInt() != 0;
    };
    const bool provisionaNova = provisiona(novo("TIPATUALFIN"), novo("ATUALFIN"));
    if (provisionaNova && provisionaNova != provisiona(anterior("TIPATUALFIN"), anterior("ATUALFIN")) && guardadaComItens &&
        dm->dba
                .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"
                                            " AND PENDENTE = 'N'"),
                             {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                .toLongLong() > 0)
      throw Exception(QStringLiteral("Não pode passar de uma TOP que provisione Financeiro tendo itens não Pendentes."));
    // The screen's movement type, and the stock adjustment's own TOPs.
    const QChar tela = Letra();
    if (tela != QLatin1Char('Z') && novo("USARPRECOCUSTO") == QLatin1String("Q"))
      throw Exception(QStringLiteral("TOP com \"Valor Líquido da origem\" não pode ser lançada aqui."));
    const QString tipMovNova = novo("TIPMOV");
    const bool confereMovimento =
        tela != QLatin1Char('Z') || tipMovNova.isEmpty() || !QStringLiteral("JQLTVPDCOEF38N").contains(tipMovNova.at(0));
    if (confereMovimento) {
      const qint64 topAtual = codigoAnterior.isValid() ? codigoAnterior.toLongLong() : 0;
      const bool transformacao =
          topAtual != 0 && (topAtual == Param().TransfVendaTop || topAtual == Param().TransfPedTop);
      const QString tipMovNota = frmResumoGuardas::Texto(cab, "TIPMOV");
      if ((!transformacao && tipMovNova != QString(tela)) ||
          (transformacao && !tipMovNota.isEmpty() && tipMovNova != tipMovNota))
        throw Exception(QStringLiteral("Tipo de Movimento inválido nesta opção."));
    }
    if (guardadaComItens) {
      if (novo("ATUALBEM") != anterior("ATUALBEM"))
        throw Exception(QStringLiteral("A TOP só pode ser alterada para outra \rdo MESMO tipo de atualização de BEM."));
      if (RegistroDmSuvinil::Registrado() && RegistroDmSuvinil::Instancia().VerificaDisponivel() && dm->BancoOracle &&
          (novo("ATUALEST") != anterior("ATUALEST") ||
           novo("ADIARATUALEST") != anterior("ADIARATUALEST")))
        throw Exception(
            QStringLiteral("A TOP só pode ser alterada para outra \rdo MESMO tipo de atualização de estoque."));
      if (novo("PRODREP") != anterior("PRODREP"))
        throw Exception(
            QStringLiteral("A TOP só pode ser alterada para outra \rdo MESMO tipo de Aceitar Produto Repetido."));
    }
    // The items of a note not yet confirmed (or of a TOP that does not
    // postpone its stock) must have the stock the new TOP takes.
    if (nuNota > 0 && cab.State() != db::DataSetState::Insert &&
        (frmResumoGuardas::Texto(cab, "STATUSNOTA") != QLatin1String("L") || novo("ADIARATUALEST") == QLatin1String("N"))) {
      const bool adiarMudou = novo("ADIARATUALEST") != anterior("ADIARATUALEST");
      const QString atualEst = novo("ATUALEST");
      if ((novo("ATUALEST") != anterior("ATUALEST") || adiarMudou) &&
          (atualEst == QLatin1String("B") || atualEst == QLatin1String("R")))
        ReservarEstoque().VerificarEstoque(nuNota, Param().AtualEstServ, Param().ModoPrecoMP, false, false);
      if ((novo("ATUALESTMP") != anterior("ATUALESTMP") || adiarMudou) && novo("ATUALESTMP").toInt() == -1)
        ReservarEstoque().VerificarEstoque(nuNota, Param().AtualEstServ, Param().ModoPrecoMP, false, true);
    }
  } catch (const Exception& e) {
    recusa(e.Message());
  }
  // The version goes with the code; the change handler applies the TOP.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  // A stored note with items whose tax settings change is recalculated
  // whole by the change handler.
  if (guardadaComItens)
    for (const char* c : {"CALCICMS", "TEMIRF", "TEMICMS", "TEMIPI", "SOMASUBST", "CLASSIFICMS", "TIPATUALFIN",
                          "CODCFO_SAIDA", "CODCFO_SAIDA_FORA", "CODCFO_ENTRADA", "CODCFO_ENTRADA_FORA", "CODCFO_TERC"})
      if (novo(c) != anterior(c)) {
        RecalcularAposTOP = true;
        break;
      }
  if (db::Field* dh = cab.FindField(QStringLiteral("DHTIPOPER"))) dh->SetValue(nova.FieldByName(QStringLiteral("DHALTER")).Value());
  // A note without company takes the first company the TOP is restricted
  // to, else the first one it does not exclude.
  if (db::Field* emp = cab.FindField(QStringLiteral("CODEMP")); emp && emp->AsInteger() == 0) {
    const QList<QPair<QString, db::BoundValue>> top{{QStringLiteral("CODTIPOPER"), db::BoundValue{novaTOP}}};
    QVariant empresa = dm->dba.SelectValue(
        QStringLiteral("SELECT MIN(CODCOLREST) FROM TGFREP WHERE CODTIPOPER = :CODTIPOPER AND TIPREST = 'E'"
                       " AND RESTRICAO = 'S'"),
        top);
    if (empresa.isNull() || !empresa.isValid())
      empresa = dm->dba.SelectValue(
          QStringLiteral("SELECT MIN(E.CODEMP) FROM TSIEMP E WHERE E.CODEMP > 0 AND NOT EXISTS (SELECT 1 FROM TGFREP R"
                         " WHERE R.CODTIPOPER = :CODTIPOPER AND R.TIPREST = 'E' AND R.RESTRICAO = 'N'"
                         " AND R.CODCOLREST = E.CODEMP)"),
          top);
    if (!empresa.isNull() && empresa.isValid() && empresa.toLongLong() > 0) SetaValorCampo(*emp, empresa.toLongLong());
  }
  // The company's own change may have stored the header meanwhile.
  if (cab.State() == db::DataSetState::Browse) cab.Edit();
  // The header's PENDENTE follows the new TOP unless it holds the old
  // TOP's or the new one's already (a transfer starts not pending).
  if (db::Field* pendente = cab.FindField(QStringLiteral("PENDENTE"))) {
    const QString atual = pendente->AsString().trimmed();
    if (atual.isEmpty() || (atual != novo("PENDENTE") && atual != anterior("PENDENTE")))
      SetaValorCampo(*pendente, Letra() == QLatin1Char('T') ? QStringLiteral("N") : novo("PENDENTE"));
  }
  TOPValidada = true;
  campo.SetAsInteger(novaTOP);
}

void TfrmResumo::GuardaEstoqueTOP() {
  EstoqueTOPGuardado.clear();
  for (const char* c : {"ATUALEST", "ATUALESTMP", "ATUALESTTERC", "ADIARATUALEST"})
    EstoqueTOPGuardado << CampoTOP(QLatin1String(c));
}
// A requisition's employee list: the active employees of the employee
// company, reopened only when that company changed.
void TfrmResumo::AbreFuncionarios() {
  if (!QStringLiteral("JLQ").contains(Letra()) || !Dm()) return;
  const int empresa = EmpresaFuncionario();
  db::Param& codEmp = queTFPFun->ParamByName(QStringLiteral("CODEMP"));
  if (queTFPFun->Active() && codEmp.AsInteger() == empresa) return;
  queTFPFun->Close();
  codEmp.SetAsInteger(empresa);
  queTFPFun->Open();
}
// The consumption fields of public-service bills (electricity, gas,
// water, communication) are typed only where the company says they are
// informed per note; elsewhere they are read-only and, while the company
// or the TOP changes an edited header, a value they hold goes.
void TfrmResumo::AtualizaCamposGas() {
  db::DataSet& cab = *queTGFCAB;
  TDmTSI* dm = Dm();
  // The items' fiscal sequence is the NF-e's own on an NF-e.
  if (dm && cab.Active() && !cab.IsEmpty() && NuNota() > 0) {
    const bool nfe = dm->NotaEhNFe(NuNota());
    for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
      if (i) i->DefineSequenciaFiscalSomenteLeitura(nfe);
  }
  if (!dm || !cab.Active() || cab.IsEmpty() || !cab.FindField(QStringLiteral("TPLIGACAO"))) return;
  const QChar l = Letra();
  if (l != QLatin1Char('C') && l != QLatin1Char('E') && l != QLatin1Char('O')) return;
  const qint64 codEmp = frmResumoGuardas::Int(cab, "CODEMP");
  if (codEmp == 0 || !queTOP->Active() || queTOP->IsEmpty()) return;
  const QList<QVariantMap> linhas =
      conv::Linhas(dm->dba,
                   QStringLiteral("SELECT TPLIGACAOINF, TPLIGACAOINF_GAS, TPLIGACAOINF_AGUA, TPASSINANTEINF FROM TGFEMP"
                                  " WHERE CODEMP = :CODEMP"),
                   {{QStringLiteral("CODEMP"), db::BoundValue{codEmp}}}, true);
  const QVariantMap emp = linhas.value(0);
  auto informa = [&emp](const char* c) { return conv::Texto(emp, c) == QLatin1String("S"); };
  bool ligacao = false, tensao = false, classe = false, assinante = false;
  switch (CampoTOP(QStringLiteral("CODMODDOC")).toInt()) {
    case 6: ligacao = tensao = classe = informa("TPLIGACAOINF"); break;
    case 28: classe = informa("TPLIGACAOINF_GAS"); break;
    case 29: classe = informa("TPLIGACAOINF_AGUA"); break;
    case 21:
    case 22: assinante = informa("TPASSINANTEINF"); break;
    default: break;
  }
  const bool aplica = (TrocandoEmpresa || TrocandoTOP) && frmResumoGuardas::Editando(cab);
  const std::pair<const char*, bool> campos[] = {
      {"TPLIGACAO", ligacao}, {"CODGRUPOTENSAO", tensao}, {"CLASCONS", classe}, {"TPASSINANTE", assinante}};
  for (const auto& [nome, editavel] : campos) {
    db::Field* f = cab.FindField(QLatin1String(nome));
    if (!f) continue;
    f->ReadOnly = !editavel;
    if (aplica && !editavel && !f->IsNull() && !f->AsString().trimmed().isEmpty())
      EscreveForcado(f, [](db::Field& c) { c.Clear(); });
    for (TDBInspector* i : {dbiCab, dbiImpostos, dbiTotais})
      if (TDBLine* linha = i ? i->Lines().LinhaPorCampo(QLatin1String(nome)) : nullptr) linha->SetFixo(!editavel);
  }
}
// Filled by the electronic-invoice module (the NF-e operation fields of the header), not built yet.
void TfrmResumo::AtualizaTagNFe() {}
// Every item tab learns whether the TOP is one of the exchange TOPs of
// TOPSTROCA (read once), compared as whole codes.
void TfrmResumo::AjustaTOPTroca(int top) {
  if (!TOPsTrocaLidas) {
    TOPsTroca = LeParamTexto(QStringLiteral("TOPSTROCA"));
    TOPsTrocaLidas = true;
  }
  const bool troca = top != 0 && CodigoNaLista(TOPsTroca, top);
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->DefineNotaTroca(troca);
}
void TfrmResumo::AjustaBotaoAutDigital() { ConfiguraAutorizacaoDigital(); }
// Filled by the header's freight commands (the freight-order list), not built yet.
void TfrmResumo::AbrePedidosFrete() {}
bool TfrmResumo::TOPMudouEstoque() {
  // Without a snapshot (no note loaded yet) nothing changed.
  if (EstoqueTOPGuardado.size() != 4) return false;
  const QString mp = CampoTOP(QStringLiteral("ATUALESTMP"));
  return CampoTOP(QStringLiteral("ATUALEST")) != EstoqueTOPGuardado[0] ||
         mp.toInt() != EstoqueTOPGuardado[1].toInt() ||
         CampoTOP(QStringLiteral("ATUALESTTERC")) != EstoqueTOPGuardado[2] ||
         CampoTOP(QStringLiteral("ADIARATUALEST")) != EstoqueTOPGuardado[3];
}
void TfrmResumo::AtualizaEstoqueItens() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const QString atualEst = CampoTOP(QStringLiteral("ATUALEST"));
  const QString pendente = frmResumoGuardas::Texto(*queTGFCAB, "PENDENTE");
  // Items whose flags differ from the stock effect are rewritten; they take
  // the header's PENDENTE when it has one.
  auto grava = [&](int atualEstoque, const char* filtroUso) {
    QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("ATUALESTOQUE"), db::BoundValue{atualEstoque}},
                                            {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
    QString pendenteSql;
    if (!pendente.isEmpty()) {
      pendenteSql = QStringLiteral(", PENDENTE = :PENDENTE");
      p.append({QStringLiteral("PENDENTE"), db::BoundValue{pendente}});
    }
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET ATUALESTOQUE = :ATUALESTOQUE, RESERVA = 'N'%1 "
                                   "WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND (COALESCE(ATUALESTOQUE, 0) <> "
                                   ":ATUALESTOQUE OR COALESCE(RESERVA, 'N') <> 'N') AND %2")
                        .arg(pendenteSql, QLatin1String(filtroUso)),
                    p);
  };
  // A reserving TOP reserves every item (raw materials too) and stops there.
  if (atualEst == QLatin1String("R")) {
    ReservarEstoque().Reservar(nuNota, Param().AtualEstServ, Param().ModoPrecoMP);
    return;
  }
  if (atualEst == QLatin1String("B"))
    ReservarEstoque().Baixar(nuNota, Param().ModoPrecoMP, false, false);
  else
    grava(atualEst == QLatin1String("E") ? 1 : 0, "COALESCE(USOPROD, ' ') <> 'M'");
  const int atualEstMP = CampoTOP(QStringLiteral("ATUALESTMP")).toInt();
  if (atualEstMP == -1)
    ReservarEstoque().Baixar(nuNota, Param().ModoPrecoMP, false, true);
  else
    grava(atualEstMP, "USOPROD = 'M'");
}
void TfrmResumo::AtualizaEstoqueTerceiros(bool sempre) {
  // The items' flags of stock belonging to others follow the TOP's
  // ATUALESTTERC when it differs from the snapshot.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const QString atual = CampoTOP(QStringLiteral("ATUALESTTERC"));
  if (!sempre && EstoqueTOPGuardado.size() == 4 && EstoqueTOPGuardado[2] == atual) return;
  const db::BoundValue nota{nuNota};
  if (atual.isEmpty() || atual == QLatin1String("N") || atual == QLatin1String("P") || atual == QLatin1String("T")) {
    const QString terceiros = atual == QLatin1String("P") || atual == QLatin1String("T") ? QStringLiteral("S")
                                                                                          : QStringLiteral("N");
    const QString letra = terceiros == QLatin1String("S") ? atual : QStringLiteral("N");
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET TERCEIROS = :TERCEIROS, ATUALESTTERC = :ATUALESTTERC "
                                   "WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND (COALESCE(TERCEIROS, 'N') <> "
                                   ":TERCEIROS OR COALESCE(ATUALESTTERC, 'N') <> :ATUALESTTERC)"),
                    {{QStringLiteral("TERCEIROS"), db::BoundValue{terceiros}},
                     {QStringLiteral("ATUALESTTERC"), db::BoundValue{letra}},
                     {QStringLiteral("NUNOTA"), nota}});
    return;
  }
  // Other letters: an item is the partner's when the partner has stock of
  // it where the item moves.
  const QString estoqueDoParceiro = QStringLiteral(
      "EXISTS (SELECT 1 FROM TGFEST EST WHERE EST.CODEMP = TGFITE.CODEMP AND EST.CODPROD = TGFITE.CODPROD"
      " AND EST.CODLOCAL = TGFITE.CODLOCALORIG AND EST.CONTROLE = TGFITE.CONTROLE AND EST.CODPARC = :CODPARC)");
  const db::BoundValue parceiro{frmResumoGuardas::Int(*queTGFCAB, "CODPARC")};
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET TERCEIROS = 'S', ATUALESTTERC = :ATUALESTTERC WHERE NUNOTA = "
                                 ":NUNOTA AND SEQUENCIA > 0 AND COALESCE(TERCEIROS, 'N') = 'N' AND ") +
                      estoqueDoParceiro,
                  {{QStringLiteral("ATUALESTTERC"), db::BoundValue{atual}},
                   {QStringLiteral("NUNOTA"), nota},
                   {QStringLiteral("CODPARC"), parceiro}});
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET TERCEIROS = 'N', ATUALESTTERC = 'N' WHERE NUNOTA = :NUNOTA AND "
                                 "SEQUENCIA > 0 AND TERCEIROS = 'S' AND NOT ") +
                      estoqueDoParceiro,
                  {{QStringLiteral("NUNOTA"), nota}, {QStringLiteral("CODPARC"), parceiro}});
}
void TfrmResumo::VerificaItensEmEdicao() {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (frmResumoGuardas::ItensEmEdicao(i)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
}
void TfrmResumo::AtualizaItensTrocaTOP() {
  // The items follow a new TOP (code or version): no line may be half
  // typed, and each tab reads its items again under the new TOP.
  if (!frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, *queTGFCAB, "CODTIPOPER") &&
      !frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, *queTGFCAB, "DHTIPOPER"))
    return;
  VerificaItensEmEdicao();
  // The engine checks the new TOP against TOPSPDSEMPFAT and, once asked,
  // moves every item of the note to the header's company: one question
  // for the note, whichever tabs are open.
  if (ItensProdutos || ItensServicos || ItensMateriasPrimas)
    if (TdmNumeracaoMotor* motor = resumo::MotorNotas())
      motor->ValidaTrocaTOP(NuNota(), ValoresAnteriores.value(QStringLiteral("CODTIPOPER")).toInt(),
                            static_cast<int>(frmResumoGuardas::Int(*queTGFCAB, "CODTIPOPER")),
                            static_cast<int>(frmResumoGuardas::Int(*queTGFCAB, "CODEMP")));
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->AtualizaItens();
}
void TfrmResumo::RevalidaDescontoItensTPV() {
  // Nothing while the TOP is the one the edit began with and the
  // negotiation type is too, or keeps its formula of the items' maximum
  // discount; otherwise every item's discount is checked again (event 27).
  db::DataSet& cab = *queTGFCAB;
  const bool topMudou = frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, cab, "CODTIPOPER") ||
                        frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, cab, "DHTIPOPER");
  const bool tpvMudou = frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, cab, "CODTIPVENDA") ||
                        frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, cab, "DHTIPVENDA");
  if (!topMudou && (!tpvMudou || CampoTipoNegociacao(QStringLiteral("CODFORMDESCMAXITENS")).toString() ==
                                     ValoresAnteriores.value(QStringLiteral("TPV_CODFORMDESCMAXITENS")).toString()))
    return;
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
    if (i) i->RevalidaDescontoMaximo(27);
}
// Filled by the note items sub-form (its item discount releases, event 27), not built yet.
void TfrmResumo::RemoveLiberacoesDescontoItens() {}
// Filled by the flex balance of the note items module, not built yet.
void TfrmResumo::ValidaFlexCabecalho() {
  // Sales and returns that keep the flex balance on the order: a stored
  // note in edit whose TOP, negotiation type, partner, seller or company
  // changed, with flex products, may not move from or to a side where all
  // five carry flex (each in its latest version).
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  const QChar l = Letra();
  if (!dm || (l != QLatin1Char('D') && l != QLatin1Char('V')) || cab.State() != db::DataSetState::Edit ||
      !LeParamLogico(QStringLiteral("SALDOFLEXPEDIDO")))
    return;
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
  const QList<QVariantMap> gravado = conv::Linhas(
      dm->dba, QStringLiteral("SELECT CODTIPOPER, CODTIPVENDA, CODPARC, CODVEND, CODEMP FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
      nota, true);
  if (gravado.isEmpty()) return;
  static const char* const chaves[] = {"CODTIPOPER", "CODTIPVENDA", "CODPARC", "CODVEND", "CODEMP"};
  QVariantMap digitado;
  bool mudou = false;
  for (const char* c : chaves) {
    digitado.insert(QLatin1String(c), frmResumoGuardas::Int(cab, c));
    mudou = mudou || conv::Inteiro(gravado.first(), c) != frmResumoGuardas::Int(cab, c);
  }
  if (!mudou ||
      dm->dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                          " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND PRO.FLEX = 'S'"),
                           nota)
              .toLongLong() == 0)
    return;
  auto ladoFlex = [dm](const QVariantMap& v) {
    auto sim = [](const QVariant& x) {
      const QString t = x.toString().trimmed();
      return !t.isEmpty() && t != QLatin1String("N");
    };
    auto valor = [dm](const QString& sql, qint64 codigo) {
      return dm->dba.SelectValue(sql, {{QStringLiteral("C"), db::BoundValue{codigo}}});
    };
    return sim(valor(QStringLiteral("SELECT FLEX FROM TGFTPV T WHERE CODTIPVENDA = :C AND DHALTER = (SELECT MAX(DHALTER)"
                                    " FROM TGFTPV WHERE CODTIPVENDA = :C)"),
                     conv::Inteiro(v, "CODTIPVENDA"))) &&
           sim(valor(QStringLiteral("SELECT FLEX FROM TGFPAR WHERE CODPARC = :C"), conv::Inteiro(v, "CODPARC"))) &&
           !valor(QStringLiteral("SELECT GRUPORETENCAO FROM TGFVEN WHERE CODVEND = :C"), conv::Inteiro(v, "CODVEND"))
                .toString()
                .trimmed()
                .isEmpty() &&
           sim(valor(QStringLiteral("SELECT ATUALACDC FROM TGFTOP WHERE CODTIPOPER = :C AND DHALTER = (SELECT MAX(DHALTER)"
                                    " FROM TGFTOP WHERE CODTIPOPER = :C)"),
                     conv::Inteiro(v, "CODTIPOPER"))) &&
           sim(valor(QStringLiteral("SELECT FLEX FROM TGFEMP WHERE CODEMP = :C"), conv::Inteiro(v, "CODEMP")));
  };
  if (!ladoFlex(gravado.first()) && !ladoFlex(digitado)) return;
  cab.Cancel();
  throw Exception(QStringLiteral("Esta alteração afeta o saldo flex do parceiro. Não será permitida."));
}
// The company of the note's employees: the one typed when the TOP lets it
// differ, else the typed one or the note's.
int TfrmResumo::EmpresaFuncionario() {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return 0;
  // The header's TOP version first.
  const qint64 top = frmResumoGuardas::Int(*queTGFCAB, "CODTIPOPER");
  db::Field* dh = queTGFCAB->FindField(QStringLiteral("DHTIPOPER"));
  if (top != 0 && (!queTOP->Active() || frmResumoGuardas::Int(*queTOP, "CODTIPOPER") != top ||
                   (dh && !dh->IsNull() && queTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime() != dh->AsDateTime())))
    AbreVersaoTOP();
  if (!queTOP->Active() || queTOP->IsEmpty()) return 0;
  const qint64 empFunc = frmResumoGuardas::Int(*queTGFCAB, "CODEMPFUNC");
  if (CampoTOP(QStringLiteral("EMPFUNCDIF")) == QLatin1String("S")) return static_cast<int>(empFunc);
  return static_cast<int>(empFunc != 0 ? empFunc : frmResumoGuardas::Int(*queTGFCAB, "CODEMP"));
}
// The date prices are taken at, by DTPDTVIGOR: 0 DTNEG, 1 DTENTSAI, 2 DTMOV,
// 3 DTFATUR, any other DTMOV; an empty one is refused.
TDateTime TfrmResumo::DataReferenciaPreco() {
  const char* coluna = "DTMOV";
  switch (Param().DtpDtVigor) {
    case 0: coluna = "DTNEG"; break;
    case 1: coluna = "DTENTSAI"; break;
    case 3: coluna = "DTFATUR"; break;
    default: break;
  }
  db::Field* f = resumo::Campo(*queTGFCAB, coluna);
  if (!f || f->IsNull() || f->AsDateTime() == 0)
    throw Exception(QStringLiteral("A ") + QLatin1String(coluna) + QStringLiteral(" deve ser informada."));
  return f->AsDateTime();
}
void TfrmResumo::ValidaPedidoWis() {
  // An order whose load order went to the outside warehouse keeps its
  // company and load order: neither the pair it was stored with nor the new
  // one may be in the warehouse's hands. The warehouse order module lives
  // for this check only.
  struct Libera {
    ~Libera() { RegistroDmAdmPedidos::Libera(); }
  } libera;
  TdmAdmPedidos& pedidos = RegistroDmAdmPedidos::Instancia();
  const int codEmp = static_cast<int>(frmResumoGuardas::Int(*queTGFCAB, "CODEMP"));
  const qint64 ordemCarga = frmResumoGuardas::Int(*queTGFCAB, "ORDEMCARGA");
  if (pedidos.JaEnviadoWis(0, EmpresaPrimeiroPost, OrdemCargaPrimeiroPost, false) ||
      ((codEmp != EmpresaPrimeiroPost || ordemCarga != OrdemCargaPrimeiroPost) &&
       pedidos.JaEnviadoWis(0, codEmp, ordemCarga, false)))
    throw Exception(QStringLiteral("Pedido enviado ao Wis não pode ser alterado"));
}
void TfrmResumo::ValidaItensTOPCupom() {
  // Only when the TOP (code or version) differs from the one the edit began
  // with.
  if (!frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, *queTGFCAB, "CODTIPOPER") &&
      !frmResumoGuardas::MudouDesdeEdicao(ValoresAnteriores, *queTGFCAB, "DHTIPOPER"))
    return;
  TDmTSI* dm = Dm();
  if (!dm) return;
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND "
                                      "(COALESCE(QTDNEG, 0) <= 0 OR COALESCE(VLRUNIT, 0) <= 0)"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não é permitido alterar para uma top de cupom,\r\npois existe itens com:\r\n"
                                   "Quantidade Negociada Zero ou Negativo ou\r\nValor Unitário Zero ou Negativo"));
}
void TfrmResumo::ValidaFreteNotaGerado() {
  // The freight of a note whose freight titles exist stays as it is.
  const QVariant antes = ValoresAnteriores.value(QStringLiteral("VLRFRETE"));
  if (!ValoresAnteriores.contains(QStringLiteral("VLRFRETE")) ||
      qAbs(antes.toDouble() - resumo::Num(*queTGFCAB, "VLRFRETE")) < 0.005)
    return;
  RegistroDmOrdemCarga::Instancia().ValidaFreteGerado(NuNota());
}
double TfrmResumo::FreteBase() {
  const num::Decimal bruto = num::Dec(resumo::Num(*queTGFCAB, "FRETEVLRBRUTO"));
  const num::Decimal negociado = num::Dec(resumo::Num(*queTGFCAB, "FRETEVLRNEGOC"));
  return (negociado.Sinal() > 0 && negociado < bruto ? negociado : bruto).Valor();
}
void TfrmResumo::CalculaFreteDistancia() {
  if (CalculandoFreteDistancia) return;
  resumo::Marca emCurso(CalculandoFreteDistancia);
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active()) return;
  using num::Dec;
  using num::Decimal;
  // 1. The weight of the items.
  Decimal peso;
  db::Query itens(nullptr, &dm->dba);
  itens.SQL = QStringList{QStringLiteral("SELECT ITE.QTDNEG, PRO.PESOLIQ FROM TGFITE ITE INNER JOIN TGFPRO PRO ON "
                                         "PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
  itens.Open();
  for (; !itens.Eof(); itens.Next())
    peso += Dec(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat()) *
            Dec(itens.FieldByName(QStringLiteral("PESOLIQ")).AsFloat());
  itens.Close();
  // 2. The freight per 1000 weight units from the company's city to the
  // partner's delivery city (or its own city).
  const QVariant destino = dm->dba.SelectValue(
      QStringLiteral("SELECT CASE WHEN COALESCE(CPL.CODCIDENTREGA, 0) <> 0 THEN CPL.CODCIDENTREGA ELSE PAR.CODCID END "
                     "FROM TGFPAR PAR LEFT JOIN TGFCPL CPL ON CPL.CODPARC = PAR.CODPARC WHERE PAR.CODPARC = :CODPARC"),
      {{QStringLiteral("CODPARC"), db::BoundValue{resumo::Int(cab, "CODPARC")}}});
  const QVariant origem = dm->dba.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                              {{QStringLiteral("CODEMP"), db::BoundValue{resumo::Int(cab, "CODEMP")}}});
  const Decimal frete = Dec(dm->dba
                                .SelectValue(QStringLiteral("SELECT FRETE FROM TSIDIS WHERE CODCIDORIG = :ORIGEM AND "
                                                            "CODCIDDEST = :DESTINO"),
                                             {{QStringLiteral("ORIGEM"), db::BoundValue{origem.toLongLong()}},
                                              {QStringLiteral("DESTINO"), db::BoundValue{destino.toLongLong()}}})
                                .toDouble());
  auto escreve = [&](const char* campo, Decimal v) {
    if (db::Field* f = resumo::Campo(cab, campo)) AtribuiForcado(*f, v.Valor());
  };
  // 3. The gross freight.
  escreve("FRETEVLRBRUTO", (peso * frete / Decimal::Inteiro(1000)).Arredonda(2));
  // 4. Interest of the negotiation type over the base.
  const Decimal base = Dec(FreteBase());
  const Decimal juro = base.Percentual(Dec(CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble())).Arredonda(2);
  escreve("FRETEVLRJUR", juro);
  Decimal total = base + juro;
  // 5. The discount the parameter allows and the one asked.
  const Decimal permitido = total.Percentual(Dec(Param().FreteDescMax)).Arredonda(2);
  const Decimal percDesc = Dec(resumo::Num(cab, "FRETEPERCDESC"));
  const Decimal desconto = percDesc.Vezes(total).Dividido(Decimal::Inteiro(100)).Arredonda(2);
  {
    resumo::SemEventos semEventos(resumo::Campo(cab, "FRETEVLRDESC"), true, true);
    escreve("FRETEVLRDESC", desconto);
  }
  // 6. The tax over what is left.
  total -= desconto;
  const Decimal imposto = total.Percentual(Dec(Param().FreteImpost)).Arredonda(2);
  escreve("FRETEVLRIMP", imposto);
  escreve("VLRFRETE", total + imposto);
  // 7. The release of a discount above the allowed one.
  if (permitido >= desconto) {
    RemoveLiberacao(49);
    return;
  }
  Decimal limite = permitido;
  const bool liberado = SolicitaLiberacao(NuNota(), 49, QString(), percDesc, desconto, limite);
  if (limite < desconto)
    throw Exception(liberado ? QStringLiteral("Desconto de Frete acima do permitido na liberação.")
                             : QStringLiteral("Desconto de Frete acima do permitido."));
}
void TfrmResumo::ValidaFreteOrdemCarga() {
  // A changed freight: the note's load order must not have its freight
  // calculated. Otherwise a changed load order: neither the one loaded with
  // the note nor the new one may. A new note starts from no freight and no
  // load order.
  db::DataSet& cab = *queTGFCAB;
  const bool nova = cab.State() == db::DataSetState::Insert;
  TdmOrdemCarga& ordem = RegistroDmOrdemCarga::Instancia();
  const int codEmp = static_cast<int>(frmResumoGuardas::Int(cab, "CODEMP"));
  const qint64 ordemCarga = frmResumoGuardas::Int(cab, "ORDEMCARGA");
  const double freteAntes = nova ? 0.0 : ValoresAnteriores.value(QStringLiteral("VLRFRETE")).toDouble();
  const qint64 ordemAntes = nova ? 0 : OrdemCargaCarregada;
  if (qAbs(freteAntes - resumo::Num(cab, "VLRFRETE")) >= 0.005) {
    ordem.ValidaFreteNaoCalculado(codEmp, ordemCarga);
  } else if (ordemCarga != ordemAntes) {
    if (ordemAntes != 0) ordem.ValidaFreteNaoCalculado(codEmp, ordemAntes);
    if (ordemCarga != 0) ordem.ValidaFreteNaoCalculado(codEmp, ordemCarga);
  }
}
void TfrmResumo::ValidaDadosServicosPublicos() {
  // Purchases only, and not while the company or the TOP is being changed
  // or a cancel applied. By the TOP's document model the consumption data
  // come from the company, or are typed and checked.
  db::DataSet& cab = *queTGFCAB;
  const QString tipMov = frmResumoGuardas::Texto(cab, "TIPMOV").isEmpty() ? QString(Letra()) : frmResumoGuardas::Texto(cab, "TIPMOV");
  if (tipMov != QLatin1String("C") && tipMov != QLatin1String("E") && tipMov != QLatin1String("O")) return;
  if (TrocandoEmpresa || TrocandoTOP || CancelandoCabecalho) return;
  TDmTSI* dm = Dm();
  db::Field* ligacao = cab.FindField(QStringLiteral("TPLIGACAO"));
  if (!dm || !ligacao) return;
  db::Query empresa(nullptr, &dm->dba);
  empresa.SQL = {QStringLiteral("SELECT TPLIGACAOINF, TPLIGACAO, CODGRUPOTENSAO, CLASCONS_ENERG, TPLIGACAOINF_GAS, "
                                "CLASCONS_GAS, TPLIGACAOINF_AGUA, CLASCONS_AGUA, TPASSINANTEINF, TPASSINANTE"),
                 QStringLiteral("FROM TGFEMP WHERE CODEMP = :CODEMP")};
  empresa.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(frmResumoGuardas::Int(cab, "CODEMP"));
  empresa.Open();
  auto emp = [&](const char* c) { return frmResumoGuardas::Texto(empresa, c); };
  auto campo = [&](const char* c) -> db::Field& { return cab.FieldByName(QLatin1String(c)); };
  // Values are written only when they differ (an untouched record stays so).
  // Through the forced write: the fields the company fills are read-only to
  // the user.
  auto limpa = [](db::Field& f) {
    if (!f.IsNull()) EscreveForcado(&f, [](db::Field& c) { c.Clear(); });
  };
  auto poe = [&limpa](db::Field& f, const QVariant& v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
      limpa(f);
    else if (f.AsString() != v.toString())
      AtribuiForcado(f, v);
  };
  auto recusa = [](db::Field& f, const char* resto) {
    throw Exception(QStringLiteral("Botão Impostos. ") + f.DisplayName() + QString::fromUtf8(resto));
  };
  // The typed value as a whole number in a range (a blank or a text is out).
  auto entre = [&](db::Field& f, int de, int ate, const char* resto) {
    bool ok = false;
    const int v = f.AsString().trimmed().toInt(&ok);
    if (!ok || v < de || v > ate) recusa(f, resto);
  };
  const int modelo = CampoTOP(QStringLiteral("CODMODDOC")).toInt();
  if (modelo == 6) {
    if (emp("TPLIGACAOINF") != QLatin1String("S")) {
      poe(campo("TPLIGACAO"), empresa.Eof() ? QVariant() : empresa.FieldByName(QStringLiteral("TPLIGACAO")).Value());
      poe(campo("CODGRUPOTENSAO"), emp("CODGRUPOTENSAO"));
      poe(campo("CLASCONS"), emp("CLASCONS_ENERG"));
    } else {
      entre(campo("TPLIGACAO"), 1, 3, " deve estar entre 1 e 3.");
      db::Field& tensao = campo("CODGRUPOTENSAO");
      entre(tensao, 1, 14, " deve estar entre \"01\" e \"14\".");
      poe(tensao, tensao.AsString().trimmed().rightJustified(2, QLatin1Char('0')));
      db::Field& classe = campo("CLASCONS");
      entre(classe, 1, 8, " deve estar entre 1 e 8.");
      poe(classe, classe.AsString().trimmed());
    }
  } else {
    limpa(campo("CODGRUPOTENSAO"));
    limpa(campo("TPLIGACAO"));
    db::Field& classe = campo("CLASCONS");
    if (modelo == 28) {
      if (emp("TPLIGACAOINF_GAS") != QLatin1String("S"))
        poe(classe, emp("CLASCONS_GAS"));
      else
        entre(classe, 1, 8, " deve estar entre 1 e 8.");
    } else if (modelo == 29) {
      if (emp("TPLIGACAOINF_AGUA") != QLatin1String("S")) {
        poe(classe, emp("CLASCONS_AGUA"));
      } else {
        static const QList<int> kClassesAgua{0,  1,  2,  3,  4,  5,  6,  7,  20, 21, 22, 23, 24,
                                             25, 26, 27, 80, 90, 91, 92, 93, 94, 95, 96, 97, 99};
        bool ok = false;
        const int v = classe.AsString().trimmed().toInt(&ok);
        if (!ok || !kClassesAgua.contains(v))
          recusa(classe, " deve ser uma das opções [0,1,2,3,4,5,6,7,20,21,22,23,24,25,26,27,80,90,91,92,93,94,95,96,"
                         "97,99].");
      }
    }
  }
  db::Field& assinante = campo("TPASSINANTE");
  if (modelo == 21 || modelo == 22) {
    if (emp("TPASSINANTEINF") == QLatin1String("S"))
      entre(assinante, 1, 6, " deve estar entre 1 e 6.");
    else
      poe(assinante, empresa.Eof() ? QVariant() : empresa.FieldByName(QStringLiteral("TPASSINANTE")).Value());
  } else {
    limpa(assinante);
  }
}
void TfrmResumo::VerificaConfirmadaCabecalho() {
  // A note another user confirmed meanwhile: the header's edit is cancelled
  // without its after-cancel steps and the header shows the stored note.
  db::DataSet& cab = *queTGFCAB;
  const db::DataSetEvent depoisCancelar = cab.AfterCancel;
  cab.AfterCancel = nullptr;
  try {
    VerificaNotaConfirmada(cab);
  } catch (...) {
    cab.AfterCancel = depoisCancelar;
    ReabreCabecalho();
    throw;
  }
  cab.AfterCancel = depoisCancelar;
}
void TfrmResumo::ValidaFuncionarioEmpresa() {
  // The employee must be an active one of the employee's company (the
  // header's company when none is given).
  TDmTSI* dm = Dm();
  const qint64 codFunc = frmResumoGuardas::Int(*queTGFCAB, "CODFUNC");
  if (!dm || codFunc == 0) return;
  qint64 codEmp = EmpresaFuncionario();
  if (codEmp == 0) codEmp = frmResumoGuardas::Int(*queTGFCAB, "CODEMP");
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TFPFUN WHERE CODEMP = :CODEMP AND CODFUNC = :CODFUNC"
                                      " AND COALESCE(SITUACAO, 1) <> 0"),
                       {{QStringLiteral("CODEMP"), db::BoundValue{codEmp}},
                        {QStringLiteral("CODFUNC"), db::BoundValue{codFunc}}})
          .toLongLong() == 0)
    throw Exception(QStringLiteral("Funcionário não pertence a empresa informada."));
}
void TfrmResumo::ReatribuiLiberadores() {
  // A new result centre: the note's cascade releases must all be unanswered,
  // and they go to the new centre's responsible user when he has a limit
  // for their event. Only the note's own rows move: those of its table
  // (and, for an item event, of the item's sequence); a contract's release
  // under the same number stays with its liberator.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  db::Query lib(nullptr, &dm->dba);
  lib.SQL = QStringList{QStringLiteral("SELECT LIB.TABELA, LIB.SEQUENCIA, LIB.EVENTO, LIB.REPROVADO, LIB.DHLIB FROM TSILIB LIB"),
                        QStringLiteral("WHERE LIB.NUCHAVE = :NUNOTA AND LIB.TABELA IN ('TGFCAB', 'TGFITE')"),
                        QStringLiteral("AND EXISTS (SELECT 1 FROM TGFLIC LIC WHERE LIC.EVENTO = LIB.EVENTO AND "
                                       "LIC.ORDEM >= 0)")};
  lib.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  lib.Open();
  for (; !lib.Eof(); lib.Next()) {
    if (lib.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral("Existe REPROVAÇÃO de liberação para este pedido/nota."));
    if (!lib.FieldByName(QStringLiteral("DHLIB")).IsNull())
      throw Exception(QStringLiteral("Existe APROVAÇÃO de liberação para este pedido/nota."));
  }
  for (lib.First(); !lib.Eof(); lib.Next()) {
    const qint64 evento = lib.FieldByName(QStringLiteral("EVENTO")).AsInteger();
    const qint64 liberador =
        dm->dba
            .SelectValue(QStringLiteral("SELECT CUS.CODUSURESP FROM TSICUS CUS WHERE CUS.CODCENCUS = :CODCENCUS AND "
                                        "COALESCE(CUS.CODUSURESP, 0) > 0 AND EXISTS (SELECT 1 FROM TSILIM LIM WHERE "
                                        "LIM.CODUSU = CUS.CODUSURESP AND LIM.EVENTO = :EVENTO)"),
                         {{QStringLiteral("CODCENCUS"), db::BoundValue{frmResumoGuardas::Int(*queTGFCAB, "CODCENCUS")}},
                          {QStringLiteral("EVENTO"), db::BoundValue{evento}}})
            .toLongLong();
    if (liberador <= 0) continue;
    const QString tabela = lib.FieldByName(QStringLiteral("TABELA")).AsString().trimmed();
    QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODUSULIB"), db::BoundValue{liberador}},
                                            {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                                            {QStringLiteral("EVENTO"), db::BoundValue{evento}},
                                            {QStringLiteral("TABELA"), db::BoundValue{tabela}}};
    QString sql = QStringLiteral("UPDATE TSILIB SET CODUSULIB = :CODUSULIB WHERE NUCHAVE = :NUNOTA AND EVENTO = :EVENTO "
                                 "AND TABELA = :TABELA");
    if (tabela == QLatin1String("TGFITE")) {
      sql += QStringLiteral(" AND SEQUENCIA = :SEQUENCIA");
      p.append({QStringLiteral("SEQUENCIA"), db::BoundValue{lib.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()}});
    }
    dm->dba.ExecSQL(sql, p);
  }
}

void TfrmResumo::AvisaPedidosPendentes(bool temPendentes) {
  ui::EnviaMensagem(parentWidget(), temPendentes ? ui::MSG_PEDIDOS_PENDENTES : ui::MSG_SEM_PEDIDOS_PENDENTES, this);
}

bool TfrmResumo::UsaOrcamento() {
  if (!MetasOnLine && Dm()) MetasOnLine = new TdmMetasONLine(this);
  return true;
}

bool PodeAlterarNota(TfrmResumo& form, const QString& operacao, bool podeIncluir, bool paraItem, bool exige,
                     bool confereFinanceiro, bool podeExcluir, bool podeAlterar) {
  db::DataSet& cab = *form.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty() || !DmTSIExiste()) return true;
  TDmTSI& dm = DmTSI();
  const qint64 nuNota = frmResumoGuardas::Int(cab, "NUNOTA");
  const bool confirmada = frmResumoGuardas::Texto(cab, "STATUSNOTA") == QLatin1String("L");
  QString recusa;
  // 1. A note tied to a remittance.
  if (!form.Confirmando && frmResumoGuardas::Int(cab, "NUREM") != 0)
    recusa = QStringLiteral("Nota Associada por Remessa, não pode ser alterada.");
  // 2. A confirmed note is free by the status of its electronic document.
  bool livre = false;
  if (recusa.isEmpty() && confirmada) {
    const int codEmp = static_cast<int>(frmResumoGuardas::Int(cab, "CODEMP"));
    if (form.CampoTOP(QStringLiteral("CODMODDOC")).toInt() == 57 && dm.EmpresaGeraCTRC(codEmp)) {
      const QString chave = frmResumoGuardas::Texto(cab, "CHAVENFE");
      if (!chave.isEmpty())
        recusa = QStringLiteral("Nota CT-e está com \"Chave NF-e\" %1. Não pode ser modificada.").arg(chave);
      else
        livre = true;
    } else if (dm.NotaEhNFe(nuNota)) {
      const QString status = frmResumoGuardas::Texto(cab, "STATUSNFE");
      if (frmResumoGuardas::Int(cab, "TPEMISNFE") == 2)
        recusa = QStringLiteral("Nota NF-e confirmada e marcada como Danfe de Segurança. Não pode ser modificada.");
      else if (status.isEmpty() || status == QLatin1String("V") || status == QLatin1String("R"))
        livre = true;
      else
        recusa = QStringLiteral("Nota NF-e está com \"Status NF-e\" %1. Não pode ser modificada.")
                     .arg(dm.StatusNFeGetText(cab.FieldByName(QStringLiteral("STATUSNFE")), nuNota));
    } else if (dm.NotaEhNFSe(nuNota) || dm.NotaNFSePorTxt(nuNota)) {
      const QString status = frmResumoGuardas::Texto(cab, "STATUSNFSE");
      if (frmResumoGuardas::Int(cab, "TPEMISNFSE") == 2)
        recusa = QStringLiteral("Nota NFS-e confirmada e marcada como RPS. Não pode ser modificada.");
      else if (status.isEmpty() || status == QLatin1String("V") || status == QLatin1String("R") ||
               status == QLatin1String("L"))
        livre = true;
      else
        recusa = QStringLiteral("Nota NFS-e está com \"Status NFS-e\" %1. Não pode ser modificada.")
                     .arg(dm.StatusNFSeGetText(cab.FieldByName(QStringLiteral("STATUSNFSE")), nuNota));
    }
  }
  // 3. The rights of the calling form.
  if (recusa.isEmpty()) {
    bool semDireito;
    if (paraItem)
      semDireito = confirmada && !podeAlterar;
    else if (operacao == QLatin1String("Inclusão"))
      semDireito = !podeIncluir;
    else if (operacao == QLatin1String("Exclusão"))
      semDireito = !podeExcluir;
    else
      semDireito = confirmada && !podeAlterar;
    if (semDireito) recusa = QStringLiteral("O controle de acesso não permite.");
  }
  // 4. A confirmed note: the TOP and the user, the titles, the contract.
  if (recusa.isEmpty() && confirmada) {
    if (!livre && form.CampoTOP(QStringLiteral("ALTNFCONF")) == QLatin1String("N") && !dm.AlteraNotaConfirmada) {
      recusa = QStringLiteral("O Tipo de Operação (TOP) não permite ou usuário está com o campo \"Altera Nota Fiscal "
                              "Confirmada\" desmarcado.");
    } else {
      if (confereFinanceiro && form.NotaFinanceiro) form.NotaFinanceiro->ConfereAlteracao();
      const qint64 contrato = frmResumoGuardas::Int(cab, "NUMCONTRATO");
      if (contrato > 0 &&
          dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSCON WHERE NUMCONTRATO = :NUMCONTRATO AND "
                                            "COALESCE(CODSAF, 0) = 0 AND NUNOTA = :NUNOTA"),
                             {{QStringLiteral("NUMCONTRATO"), db::BoundValue{contrato}},
                              {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                  .toLongLong() > 0)
        recusa = QStringLiteral("Ped./Nota que gerou Contrato não pode ser modificado.");
    }
  }
  // 5.
  if (!recusa.isEmpty() && exige) throw Exception(QStringLiteral("%1 proibida. %2").arg(operacao, recusa));
  return recusa.isEmpty();
}

bool PodeAlterarNota(TfrmResumo& form, const QString& operacao, bool direito) {
  // The header's own edit and delete: without the right the note is not
  // changed (silently); with it, the guard raises its refusal.
  if (!direito) return false;
  return PodeAlterarNota(form, operacao, form.PodeIncluir(), false, true, operacao == QLatin1String("Alteração"),
                         form.PodeExcluir(), form.PodeAlterar());
}

bool PodeAlterarNotaTroca(TfrmResumo& form, const QString& operacao, bool exige) {
  db::DataSet& cab = *form.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty() || !DmTSIExiste()) return true;
  if (frmResumoGuardas::Texto(cab, "STATUSNOTA") != QLatin1String("L")) return true;
  if (DmTSI().TOPsUsaTroca(false, false).trimmed().isEmpty()) return true;
  qint64 troca = 0, origem = 0;
  if (!DmNumeracao().BuscaLigacaoTroca(frmResumoGuardas::Int(cab, "NUNOTA"), troca, origem)) return true;
  if (exige)
    throw Exception(QStringLiteral("%1 proibida. Nota já está confirmada e ligada a outro pedido de troca/venda.")
                        .arg(operacao));
  return false;
}

void PodeAlterarNotaTroca(TfrmResumo& form, const QString& operacao) { PodeAlterarNotaTroca(form, operacao, true); }

void VerificaLiberacaoOrcamento(TfrmResumo& form) {
  // The note's budget release: refused, or in progress, blocks every change;
  // approved blocks every change but the confirmation itself.
  db::DataSet& cab = *form.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty() || !DmTSIExiste()) return;
  const qint64 nuNota = frmResumoGuardas::Int(cab, "NUNOTA");
  if (nuNota <= 0 || !form.UsaOrcamento() || !form.MetasOnLine) return;
  QString liberador, situacao;
  form.MetasOnLine->SituacaoLiberacao(nuNota, liberador, QStringLiteral("E"), false, situacao);
  if (situacao == QLatin1String("Reprovada"))
    throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por %1.").arg(liberador));
  if (situacao == QLatin1String("Aprovada") && !form.Confirmando)
    throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento foi aprovada, nota não pode ser alterada."));
  if (situacao == QLatin1String("Em andamento"))
    throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, nota não pode ser "
                                   "alterada.\rAguardando: ") +
                    liberador);
}
