// Change guards of the header: the least behaviour each operation states;
// the header's change rules complete them. Checks whose conditions are not
// yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/frmNotaItens.h"
#include "commercial/notes/frmResumo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Mensagens.h"

void TfrmResumo::CampoCabChanged(db::Field* campo) {
  // Only while the header is edited (not inserted) and with a field.
  if (!campo || queTGFCAB->State() != db::DataSetState::Edit) return;
  if (!CamposAlterados.contains(campo->FieldName())) CamposAlterados << campo->FieldName();
}

void TfrmResumo::queTGFCABCODTIPOPERSetText(db::Field& campo, const QString& texto) {
  bool ok = false;
  const qint64 top = texto.trimmed().toLongLong(&ok);
  if (!texto.trimmed().isEmpty() && !ok) throw Exception(QStringLiteral("TOP inválida."));
  if (texto.trimmed().isEmpty()) {
    campo.Clear();
    return;
  }
  // The version of the TOP in force at the note's reference date (today
  // while the header has no date yet); a TOP with no version then is not
  // a TOP of this note.
  TDmTSI* dm = Dm();
  db::Field* dh = queTGFCAB->FindField(QStringLiteral("DHTIPOPER"));
  if (dm && dh) {
    QDate data = Hoje.isValid() ? Hoje : QDate::currentDate();
    Ignora("TfrmResumo::queTGFCABCODTIPOPERSetText", "a header without its reference date takes today's version",
           [&] { data = DataReferencia(); });
    const QVariant versao = dm->dba.SelectValue(
        QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER <= :DATA"),
        {{QStringLiteral("CODTIPOPER"), db::BoundValue{top}},
         {QStringLiteral("DATA"), {QDateTime(data, QTime(23, 59, 59)), db::FieldType::DateTime}}});
    if (versao.isNull()) throw Exception(QStringLiteral("TOP inválida."));
    const QDateTime dhVersao =
        versao.typeId() == QMetaType::QDateTime ? versao.toDateTime() : os::ParseIsoDateTime(versao.toString());
    dh->SetAsDateTime(os::FromQDateTime(dhVersao));
  }
  campo.SetAsInteger(top);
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
void TfrmResumo::AtualizaEstoqueItens() {}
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
