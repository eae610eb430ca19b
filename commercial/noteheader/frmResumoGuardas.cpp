// Change guards of the header: the least behaviour each operation states;
// the header's change rules complete them. Checks whose conditions are not
// yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/dmSuvinil.h"
#include "base/servicos/frmNotaItens.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmResumoGuardas {

using resumo::Editando;
using resumo::Int;
using resumo::Texto;

}  // namespace frmResumoGuardas
}  // namespace

void TfrmResumo::CampoCabChanged(db::Field* campo) {
  // Only while the header is edited (not inserted) and with a field.
  if (!campo || queTGFCAB->State() != db::DataSetState::Edit) return;
  if (!CamposAlterados.contains(campo->FieldName())) CamposAlterados << campo->FieldName();
}

void TfrmResumo::queTGFCABCODTIPOPERSetText(db::Field& campo, const QString& texto) {
  db::DataSet& cab = *queTGFCAB;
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
  if (db::Field* dh = cab.FindField(QStringLiteral("DHTIPOPER"))) dh->SetValue(nova.FieldByName(QStringLiteral("DHALTER")).Value());
  TOPValidada = true;
  campo.SetAsInteger(novaTOP);
}

void TfrmResumo::queTGFCABCODTIPVENDAChange(db::Field& campo) {
  if (Letra() == QLatin1Char('T') && !campo.IsNull() && campo.AsInteger() != 0)
    throw Exception(QStringLiteral("Tipo de Negociação não pode ser informado para Transferência."));
}

void TfrmResumo::GuardaEstoqueTOP() {}
void TfrmResumo::AtualizaEmpresaFuncionario() {}
void TfrmResumo::AtualizaCamposGas() {}
void TfrmResumo::AtualizaTagNFe() {}
void TfrmResumo::AjustaTOPTroca(int top) { Q_UNUSED(top); }
void TfrmResumo::AjustaBotaoAutDigital() {}
void TfrmResumo::AbrePedidosFrete() {}
bool TfrmResumo::TOPMudouEstoque() { return false; }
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
void TfrmResumo::AtualizaEstoqueTerceiros() {}
void TfrmResumo::AtualizaItensTrocaTOP() {}
void TfrmResumo::RemoveLiberacoesDescontoItens() {}
void TfrmResumo::ValidaFlexCabecalho() {}
void TfrmResumo::ValidaPedidoWis() {}
void TfrmResumo::VerificaConfirmadaCabecalho() {}
void TfrmResumo::ValidaFuncionarioEmpresa() {}
void TfrmResumo::ValidaLiberacoesCentroResultado() {}
QString TfrmResumo::ClassificacaoICMS() { return QString(); }
QString TfrmResumo::IPIIncideICMS() { return QStringLiteral("N"); }

void TfrmResumo::AvisaPedidosPendentes(bool temPendentes) {
  ui::EnviaMensagem(parentWidget(), temPendentes ? ui::MSG_PEDIDOS_PENDENTES : ui::MSG_SEM_PEDIDOS_PENDENTES, this);
}

bool TfrmResumo::UsaOrcamento() { return false; }

bool PodeAlterarNota(TfrmResumo& form, const QString& operacao, bool direito) {
  Q_UNUSED(form);
  Q_UNUSED(operacao);
  // Without the right the note may not be changed; the other states pass.
  return direito;
}

void PodeAlterarNotaTroca(TfrmResumo& form, const QString& operacao) {
  Q_UNUSED(form);
  Q_UNUSED(operacao);
}

void VerificaLiberacaoOrcamento(TfrmResumo& form) { Q_UNUSED(form); }
