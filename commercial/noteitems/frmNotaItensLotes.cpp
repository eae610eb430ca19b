// Lots of an item: automatic lots (the check before the store gives a
// lot-less item the first lot able to serve it and cuts the quantity to that
// lot's stock; after the store the rest becomes a new item, which takes the
// next lot in turn), the manufacturing date of the item's lot, and the copy
// of a lot's dates, information and status to a transfer's destination.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmTransfEtapa.h"
#include "base/servicos/IFilDatSaldoEst.h"
#include "commercial/noteitems/frmLoteInfo.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/noteitems/lotesItem.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

namespace {
namespace frmNotaItensLotes {

const char kEstoqueInsuficiente[] = "Não foi possível concluir toda a movimentação. Estoque insuficiente.";
const char kFabricacaoFutura[] = "Data de Fabricação não pode ser maior que data do sistema.";
const char kCancelado[] = "Cancelado a pedido do usuário.";
const char kValidadeVazia[] = "Data de Validade deve ser informada.";
const char kValidadeMenorAviso[] = "Data de Validade menor que a data do sistema.";
const char kValidadeMenor[] = "Data de Validade não pode ser menor que data do sistema.";
const char kValidadeMinima[] =
    "Data de validade [%1] não atende a validade mínima [%2] estabelecida no parâmetro MINDIASVALENT.";
const char kValidadeMinimaLiberacao[] = "Será solicitado liberação para esta na confirmação da nota.";

}  // namespace frmNotaItensLotes
}  // namespace

namespace fil = frmNotaItensLotes;

TdmFaturamento& TfrmNotaItensGrade::FaturamentoItens() {
  if (!dmFaturamentoItens) dmFaturamentoItens = new TdmFaturamento(*DmAtivo(), this);
  return *dmFaturamentoItens;
}

qint64 TfrmNotaItensGrade::MaiorSequencia() {
  queMaxSeq->Close();
  queMaxSeq->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
  queMaxSeq->Open();
  const qint64 seq = queMaxSeq->FieldByName(QStringLiteral("SEQ")).AsInteger();
  queMaxSeq->Close();
  return seq;
}

void TfrmNotaItensGrade::DefineControle(const QString& lote) {
  if (CampoCab("RETDATACRITICA") == QLatin1String("S")) return;
  PoeSemEvento("CONTROLE", lote);
  if (EhTransferencia && CampoCab("CODEMP") != CampoCab("CODEMPNEGOC"))
    if (db::Field* dest = dsetSingle->FindField(QStringLiteral("CONTROLEDEST")); dest && !dest->ReadOnly)
      PoeSemEvento("CONTROLEDEST", lote);
}

Decimal TfrmNotaItensGrade::LoteTomadoPelaNota(int produto, const QString& lote, int local) {
  const QVariant v = dsetSingle->Database().SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(QTDNEG), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"
                     " AND SEQUENCIA <> :SEQUENCIA AND CODPROD = :CODPROD AND CONTROLE = :CONTROLE"
                     " AND CODLOCALORIG = :CODLOCAL AND STATUSNOTA <> 'L'"),
      {{QStringLiteral("NUNOTA"), conv::Int(NuNota())},
       {QStringLiteral("SEQUENCIA"), conv::Int(Campo("SEQUENCIA").AsInteger())},
       {QStringLiteral("CODPROD"), conv::Int(produto)},
       {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(lote))},
       {QStringLiteral("CODLOCAL"), conv::Int(local)}});
  return Decimal::De(v.toDouble());
}

void TfrmNotaItensGrade::AtribuiLoteAutomatico() {
  TDmTSI* dm = DmAtivo();
  // 1.
  ValidadeLoteEscolhido = 0;
  DataReferenciaLote = dm ? dm->DataServidor() : os::Now();
  // 2.
  if (!dm || !Campo("CONTROLE").AsString().trimmed().isEmpty() || !UsaLoteAutomatico()) return;
  // 3. The first lot able to serve the item.
  const bool laudo = CampoTOP("VALVCTLAUDOEST") == QLatin1String("S");
  const int produto = ProdutoAtual();
  QString status = dsetSingle->FindField(QStringLiteral("STATUSLOTE")) ? Campo("STATUSLOTE").AsString().trimmed()
                                                                       : QString();
  TdmFaturamento& fat = FaturamentoItens();
  db::Query* lotes = fat.ConsultaLotes(produto, static_cast<int>(Campo("CODLOCALORIG").AsInteger()),
                                       TdmFaturamento::TodosLotes(), status, laudo,
                                       static_cast<int>(Campo("CODEMP").AsInteger()));
  if (!lotes || lotes->Eof()) return;
  // 4. A first lot without stock stops the store. Stock rows move only when
  // the note is confirmed: what the note's other items already took of a
  // lot is not free, so a lot they took whole gives way to the next one
  // (the rest of a cut item would otherwise be served by the same lot
  // again).
  if (Decimal::De(lotes->FieldByName(QStringLiteral("ESTOQUE")).AsFloat()) <= Decimal())
    throw Exception(QString::fromUtf8(fil::kEstoqueInsuficiente));
  Decimal estoque;
  for (; !lotes->Eof(); lotes->Next()) {
    estoque = Decimal::De(lotes->FieldByName(QStringLiteral("ESTOQUE")).AsFloat()) -
              LoteTomadoPelaNota(produto, lotes->FieldByName(QStringLiteral("CONTROLE")).AsString(),
                                 static_cast<int>(lotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger()));
    if (estoque > Decimal()) break;
  }
  if (lotes->Eof()) throw Exception(QString::fromUtf8(fil::kEstoqueInsuficiente));
  const QString lote = lotes->FieldByName(QStringLiteral("CONTROLE")).AsString();
  const TDateTime validade = conv::DataHoraOpcional(*lotes, "DTVAL");
  // 5.
  if (laudo) fat.ValidadeLaudoLote(produto, lote);
  // 6.
  ValidadeLoteEscolhido = validade;
  if (validade != 0 && CampoTOP("BLOQESTVENC") == QLatin1String("S") &&
      os::DateOf(validade) < os::DateOf(DataReferenciaLote))
    throw Exception(QStringLiteral(" Produto %1 com data de validade vencida para o %2 [%3]. ")
                        .arg(produto)
                        .arg(Campo("CONTROLE").DisplayLabel.isEmpty() ? QStringLiteral("Controle")
                                                                     : Campo("CONTROLE").DisplayLabel,
                             lote));
  // 7.
  DefineControle(lote);
  if (laudo) fat.ValidadeLaudoLote(produto, Campo("CONTROLE").AsString());
  // 8. The item takes what the lot has; the rest waits for the store.
  const Decimal qtd = Dec("QTDNEG");
  if (qtd > estoque) {
    RestoLote = qtd - estoque;
    PoeDec("QTDNEG", estoque);
    CalculaTotal();
    if (!(CampoTOP("CALCICMS") == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L")))
      CalculaICMS(false);
  }
}

void TfrmNotaItensGrade::CompletaLoteAutomatico() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  db::DataSet& ds = *dsetSingle;
  // 1. The chosen lot's stock row, with its validity.
  if (ValidadeLoteEscolhido != 0) {
    TdmFaturamento& fat = FaturamentoItens();
    if (fat.CriaLoteEstoque)
      fat.CriaLoteEstoque(ProdutoAtual(), static_cast<int>(Campo("CODLOCALORIG").AsInteger()), ValidadeLoteEscolhido,
                          Campo("CONTROLE").AsString(), static_cast<int>(Campo("CODEMP").AsInteger()));
    ValidadeLoteEscolhido = 0;
  }
  // 2. The rest of the quantity becomes a new item, stored in its turn
  // (which chooses its own lot and may leave a rest again).
  if (RestoLote <= Decimal() || !UsaLoteAutomatico()) {
    RestoLote = Decimal();
    return;
  }
  const Decimal resto = RestoLote;
  RestoLote = Decimal();
  DuplicaRegistro(ds);
  PoeSemEvento("SEQUENCIA", MaiorSequencia() + 1);
  DefineControle(QStringLiteral(" "));
  PoeDec("QTDNEG", resto);
  CalculaTotal();
  ds.Post();
}

void TfrmNotaItensGrade::InformaDataFabricacao() {
  TDmTSI* dm = DmAtivo();
  // 1.
  if (!dm || TipMov == QLatin1Char('E')) return;
  // 2. The lot's current manufacturing date.
  if (!dmTransfEtapaItens) {
    dmTransfEtapaItens = &RegistroDmTransfEtapa::Propria(this);
  }
  const int produto = ProdutoAtual();
  const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
  const int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  const QString lote = Campo("CONTROLE").AsString();
  TDateTime data = dmTransfEtapaItens->DataFabricacaoLote(produto, empresa, lote, local);
  // 3. and 4. Asked until the date is not later than the server's.
  TfilDatSaldoEst& dialogo = RegistroFilDatSaldoEst::Instancia();
  for (;;) {
    if (!dialogo.PerguntaDataTitulo(QString::fromUtf8("Data de Fabricação"), data))
      throw Exception(QString::fromUtf8(fil::kCancelado));
    if (data == 0 || os::DateOf(data) <= os::DateOf(dm->DataServidor())) break;
    ui::Ui().ShowError(QString::fromUtf8(fil::kFabricacaoFutura));
  }
  // 5. An empty date changes nothing.
  if (data == 0) return;
  lotesItem::GravaDataFabricacao(dsetSingle->Database(), {empresa, produto, local, lote}, data);
}

void TfrmNotaItensGrade::popDataDeFabricaoClick() { InformaDataFabricacao(); }

void TfrmNotaItensGrade::popLoteInfoClick() {
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  try {
    TfrmLoteInfo dialogo(*dm);
    dialogo.Executa(ProdutoAtual(), static_cast<int>(Campo("CODEMP").AsInteger()),
                    static_cast<int>(Campo("CODLOCALORIG").AsInteger()), NuNota(), sequencia,
                    Campo("CONTROLE").AsString());
  } catch (...) {
    Ignora("TfrmNotaItensGrade::popLoteInfoClick", "the dialog's own failure is what the user sees",
           [&] { ReabreItens(sequencia); });
    throw;
  }
  // The item may have taken an earlier lot of the same supplier lot.
  ReabreItens(sequencia);
}

void TfrmNotaItensGrade::popLoteDtValClick(bool peloNavegador) {
  TDmTSI* dm = DmAtivo();
  // 1.
  if (!dm || TipMov == QLatin1Char('E')) return;
  db::Connection& c = dsetSingle->Database();
  const int produto = ProdutoAtual();
  const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
  const int local = static_cast<int>(Campo("CODLOCALORIG").AsInteger());
  const QString lote = conv::OuEspaco(Campo("CONTROLE").AsString());
  // 2. The header's validity, or the first one the lot has anywhere.
  TDateTime data = Cabecalho && Cabecalho->FindField(QStringLiteral("DTVAL"))
                       ? Cabecalho->FieldByName(QStringLiteral("DTVAL")).AsDateTime()
                       : TDateTime(0);
  {
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT DTVAL FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"
                            " AND DTVAL IS NOT NULL ORDER BY DTVAL")};
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto);
    q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(lote);
    q.Open();
    if (!q.Eof() && q.FieldByName(QStringLiteral("DTVAL")).AsDateTime() > 0)
      data = q.FieldByName(QStringLiteral("DTVAL")).AsDateTime();
  }
  // 3. and 4.
  QString titulo = peloNavegador ? QStringLiteral("Data de Validade") : QStringLiteral("Data de Validade (Usuário)");
  DataValidadePedida = dm->DataServidor();
  const TDateTime hoje = os::DateOf(DataValidadePedida);
  TfilDatSaldoEst& dialogo = RegistroFilDatSaldoEst::Instancia();
  for (;;) {
    if (!dialogo.PerguntaDataTitulo(titulo, data)) throw EAbort();
    titulo = QStringLiteral("Data de Validade (Usuário)");
    // 5.
    if (data == 0) {
      ui::ShowMessage(QString::fromUtf8(fil::kValidadeVazia));
      continue;
    }
    // 6.
    if (os::DateOf(data) < hoje) {
      if (Ligado(QStringLiteral("PERPRODVENC"))) {
        ui::MessageDlg(QString::fromUtf8(fil::kValidadeMenorAviso), ui::MsgDlgType::Warning, ui::mbOK);
      } else {
        ui::ShowMessage(QString::fromUtf8(fil::kValidadeMenor));
        continue;
      }
    }
    break;
  }
  // 7. A purchase's lot short of the minimum validity asks its release at
  // the confirmation again.
  const qint64 minDias = dm->ParamInteiro(QStringLiteral("MINDIASVALENT"));
  if (TipMov == QLatin1Char('C') && minDias > 0 && os::DateOf(data) <= hoje + static_cast<double>(minDias)) {
    const QString formato = os::Regional().ShortDateFormat;
    ui::ShowMessage(QString::fromUtf8(fil::kValidadeMinima)
                        .arg(os::FormatDateTime(formato, data),
                             os::FormatDateTime(formato, hoje + static_cast<double>(minDias))) +
                    QStringLiteral("\r\n") + QString::fromUtf8(fil::kValidadeMinimaLiberacao));
    lotesItem::RefazLiberacaoValidade(c, NuNota());
  }
  // 8. The lot's stock row takes the date (and the lot's manufacturing
  // date); a lot without one gets its row, and the row of the item's
  // previous lot goes when it was left empty.
  const lotesItem::TLote chave{empresa, produto, local, lote};
  if (!lotesItem::TemEstoque(c, chave)) {
    if (DadosEstoque.codProd != 0)
      if (TdmNumeracaoMotor* motor = MotorNumeracao())
        motor->ExcluiEstoqueZerado(DadosEstoque.codEmp, DadosEstoque.codProd, DadosEstoque.codLocal,
                                   DadosEstoque.controle);
    lotesItem::InsereLoteComValidade(c, chave, data);
    return;
  }
  if (!dmTransfEtapaItens) dmTransfEtapaItens = &RegistroDmTransfEtapa::Propria(this);
  const TDateTime fabricacao = dmTransfEtapaItens->DataFabricacaoLote(produto, empresa, lote, local);
  lotesItem::GravaValidade(c, chave, data, fabricacao);
}

// ---- transfer copies ------------------------------------------------------------------------------


void TfrmNotaItensGrade::CopiaValidadeLoteDestino(int codEmpOrig, int codProd, const QString& controle,
                                                  int codLocalDest, int codEmpDest, int codLocalOrig) {
  lotesItem::CopiaValidade(dsetSingle->Database(), {codEmpOrig, codProd, codLocalOrig, controle},
                           {codEmpDest, codProd, codLocalDest, controle});
}

void TfrmNotaItensGrade::CopiaStatusLoteDestino(int codEmpOrig, int codProd, const QString& controle,
                                                int codLocalDest, int codEmpDest, int codLocalOrig) {
  lotesItem::CopiaStatus(dsetSingle->Database(), {codEmpOrig, codProd, codLocalOrig, controle},
                         {codEmpDest, codProd, codLocalDest, controle});
}

void TfrmNotaItensGrade::CopiaInfoLoteDestino(int codEmpOrig, int codProd, const QString& controle,
                                              int codLocalDest, int codEmpDest, int codLocalOrig) {
  lotesItem::CopiaInfo(dsetSingle->Database(), {codEmpOrig, codProd, codLocalOrig, controle},
                       {codEmpDest, codProd, codLocalDest, controle});
}
