#include "commercial/noteheader/resumoTransporte.h"

#include <QAction>
#include <QDate>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/ExibeFreteNota.h"
#include "base/servicos/ExibeOutrosNota.h"
#include "base/servicos/IDmOrdemCarga.h"
#include "base/servicos/IFilSimularCalcFrete.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace resumoTransporte {

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

QDate Data(db::DataSet& cab, const char* campo) {
  db::Field* f = resumo::Campo(cab, campo);
  return f && !f->IsNull() ? os::ToQDate(f->AsDateTime()) : QDate();
}

// Puts the window's state back when the scope ends, whatever happened.
class EstadoJanela {
 public:
  explicit EstadoJanela(QWidget* w) : w_(w ? w->window() : nullptr), estado_(w_ ? w_->windowState() : Qt::WindowNoState) {}
  ~EstadoJanela() {
    if (w_ && w_->windowState() != estado_) w_->setWindowState(estado_);
  }
  EstadoJanela(const EstadoJanela&) = delete;
  EstadoJanela& operator=(const EstadoJanela&) = delete;

 private:
  QWidget* w_;
  Qt::WindowStates estado_;
};

}  // namespace resumoTransporte
}  // namespace

QString TResumoTransporte::TextoTipoFrete(const QString& tipFrete) {
  return tipFrete.trimmed() == QLatin1String("N") ? QStringLiteral("Extra nota") : QStringLiteral("Incluso");
}

QString TResumoTransporte::CodigoTipoFrete(const QString& texto) {
  return texto == QLatin1String("Extra nota") ? QStringLiteral("N") : QStringLiteral("S");
}

QString TResumoTransporte::TextoCifFob(const QString& cifFob) {
  const QString c = cifFob.trimmed();
  if (c == QLatin1String("C")) return QStringLiteral("CIF");
  if (c == QLatin1String("S")) return QStringLiteral("SEM FRETE");
  if (c == QLatin1String("T")) return QStringLiteral("TERCEIROS");
  return QStringLiteral("FOB");
}

void TResumoTransporte::PreparaPedidosFrete(db::DataSet& lista) {
  auto* q = dynamic_cast<db::Query*>(&lista);
  if (!q) return;
  const QList<qint64> servicos = j_.ServicosFrete();
  if (servicos.isEmpty()) throw Exception(QStringLiteral("Parâmetro para serviços de frete [SERVFRET] deve ser preenchido."));
  QList<QPair<QString, db::BoundValue>> binds;
  const QString in = j_.InCodigos(servicos, QStringLiteral("SERV"), binds);
  // The marker keeps its place so that the list is bound again at every
  // opening.
  for (QString& linha : q->SQL)
    if (linha.contains(QLatin1String("/*LISTA_SERVICOS_FRETE*/")))
      linha = QStringLiteral("  AND ITE.CODPROD /*LISTA_SERVICOS_FRETE*/") + in + QLatin1Char(')');
  for (const auto& [nome, valor] : std::as_const(binds)) q->ParamByName(nome).SetValue(valor.value);
  q->ParamByName(QStringLiteral("DTREF")).SetAsDate(os::FromQDate(j_.ParamCarga.DataPedidosFrete));
}

void TResumoTransporte::PedidoFreteEscolhido(db::Field& campo) {
  if (!j_.quePesqPedFrete || !j_.quePesqPedFrete->Active() || j_.quePesqPedFrete->IsEmpty() || campo.IsNull()) return;
  if (campo.AsInteger() != j_.quePesqPedFrete->FieldByName(QStringLiteral("NUNOTA")).AsInteger()) return;
  if (db::Field* transp = j_.queTGFCAB->FindField(QStringLiteral("CODPARCTRANSP")))
    transp->SetAsInteger(j_.quePesqPedFrete->FieldByName(QStringLiteral("CODPARC")).AsInteger());
}

void TResumoTransporte::CifFobMudou(db::Field& campo) {
  // The freight discounts by FOB follow who pays the freight.
  if (j_.Param().DescFob || j_.Param().PercDescFob) j_.Itens().Reprecifica();
  j_.CampoCabChanged(&campo);
}

// ---- weights ----------------------------------------------------------------------------------

QPair<double, double> TResumoTransporte::PesoVolumeItens() {
  TDmTSI* dm = j_.Dm();
  if (!dm) return {0, 0};
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT SUM(I.QTDNEG * COALESCE(P.PESOBRUTO, 0)) AS PESO, SUM(I.QTDNEG * COALESCE(P.M3, 0)) AS M3"
                     " FROM TGFITE I JOIN TGFPRO P ON P.CODPROD = I.CODPROD WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0"),
      {{QStringLiteral("NUNOTA"), db::BoundValue{j_.NuNota()}}}, true);
  if (l.isEmpty()) return {0, 0};
  return {conv::Numero(l.first(), "PESO"), conv::Numero(l.first(), "M3")};
}

// ---- freight titles -------------------------------------------------------------------------

void TResumoTransporte::FinanceiroFrete(QObject* sender) {
  TDmTSI* dm = j_.Dm();
  db::DataSet& cab = *j_.queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  const qint64 nuNota = j_.NuNota();
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFNF WHERE NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Existe Frete lançado pela opção \"Frete para Multiplas notas\"."));
  const QDate vencimento = resumoTransporte::Data(cab, "VENCFRETE");
  if (resumo::Texto(cab, "TIPMOV") == QLatin1String("V") && !vencimento.isValid()) return;
  if (resumo::Int(cab, "NUNOTAPEDFRET") != 0) return;
  resumoTransporte::EstadoJanela estado(&j_);
  const bool pelaEntrada = qobject_cast<QAction*>(sender) != nullptr;
  const qint64 transportadora = resumo::Int(cab, "CODPARCTRANSP");
  if (resumo::Texto(cab, "TIPFRETE") == QLatin1String("N") && resumo::Num(cab, "VLRFRETE") > 0 && transportadora != 0) {
    const QDate dtNeg = resumoTransporte::Data(cab, "DTNEG");
    // A due date more than 30 days before the negotiation was not typed for
    // this note.
    if (!vencimento.isValid() || (dtNeg.isValid() && vencimento < dtNeg.addDays(-30)))
      throw Exception(QStringLiteral("Vencimento do frete deve ser informado."));
    if (!(pelaEntrada && j_.Param().StEmbut)) {
      TExibeFreteNota::TFrete frete;
      frete.CodEmp = static_cast<int>(resumo::Int(cab, "CODEMP"));
      frete.CodParcTransp = transportadora;
      frete.DtNeg = dtNeg;
      frete.DtEntSai = resumoTransporte::Data(cab, "DTENTSAI");
      frete.DtVenc = vencimento;
      if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) frete.ValorIrf = motor->ValorIRRFFrete(cab);
      frete.ValorIcms = resumo::Num(cab, "ICMSFRETE");
      frete.BaseIcms = resumo::Num(cab, "BASEICMSFRETE");
      frete.Valor = resumo::Num(cab, "VLRFRETE");
      frete.NumDupl = resumo::Int(cab, "NUMNOTA");
      frete.NuNota = nuNota;
      if (!RegistroExibeFreteNota::Instancia().ExibeFreteNota(frete)) throw Exception(resumoTransporte::kCancelado);
    }
  }
  if (j_.Param().StEmbut && resumo::Num(cab, "VLROUTROS") != 0 &&
      !RegistroExibeOutrosNota::Instancia().ExibeOutrosNota(static_cast<int>(resumo::Int(cab, "CODEMP")), transportadora,
                                                            resumo::Num(cab, "VLROUTROS"), nuNota))
    throw Exception(resumoTransporte::kCancelado);
}

// ---- freight by the load-order module -------------------------------------------------------

void TResumoTransporte::CalculaFrete(int tag) {
  TDmTSI* dm = j_.Dm();
  db::DataSet& cab = *j_.queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  j_.VerificaAlteracaoPermitida();
  const int modo = tag == 1 ? 1 : tag == 2 ? 3 : 0;
  if (modo == 0) return;
  const qint64 ordem = resumo::Int(cab, "ORDEMCARGA");
  if (modo == 3) {
    if (ordem == 0)
      throw Exception(QStringLiteral("A ordem de carga deve ser informada para\no cálculo de frete com valor manual."));
    const qint64 tipo =
        dm->dba
            .SelectValue(QStringLiteral("SELECT TIPCALCFRETE FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEM"),
                         {{QStringLiteral("CODEMP"), db::BoundValue{resumo::Int(cab, "CODEMP")}},
                          {QStringLiteral("ORDEM"), db::BoundValue{ordem}}})
            .toLongLong();
    if (tipo != 6)
      throw Exception(
          QStringLiteral("A ordem de carga não está configurada com o tipo de cálculo: \nValor Manual / Rateio por Peso."));
  }
  RegistroDmOrdemCarga::Instancia().CalculaFreteNota(j_.NuNota(), 0, modo);
  // The computation may not change who carries the freight.
  const QString tipFrete = resumo::Texto(cab, "TIPFRETE");
  j_.ReabreCabecalho();
  if (resumo::Texto(cab, "TIPFRETE") != tipFrete) {
    cab.Edit();
    cab.FieldByName(QStringLiteral("TIPFRETE")).SetAsString(tipFrete);
    cab.Post();
  }
}

// ---- simulation with the choice of a carrier ------------------------------------------------

void TResumoTransporte::EscolheFrete() {
  db::DataSet& cab = *j_.queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  j_.VerificaAlteracaoPermitida();
  const qint64 destino =
      resumo::Int(cab, "CODPARCDEST") != 0 ? resumo::Int(cab, "CODPARCDEST") : resumo::Int(cab, "CODPARC");
  const QPair<double, double> itens = PesoVolumeItens();
  // The weight typed on the header wins over the items'.
  const double peso = resumo::Num(cab, "PESOBRUTO") != 0 ? resumo::Num(cab, "PESOBRUTO") : itens.first;
  std::unique_ptr<TfilSimularCalcFrete> simulacao = RegistroFilSimularCalcFrete::Nova();
  if (!simulacao->Simula(static_cast<int>(resumo::Int(cab, "CODEMP")), destino, 0, itens.second, peso,
                         resumo::Num(cab, "VLRNOTA")))
    return;
  if (!resumo::Editando(cab)) cab.Edit();
  cab.FieldByName(QStringLiteral("CODPARCTRANSP")).SetAsInteger(simulacao->Transportadora());
  cab.FieldByName(QStringLiteral("VLRFRETE")).SetAsFloat(simulacao->ValorFrete());
}

void TfrmResumo::TApagaTransporte::operator()(TResumoTransporte* t) const { delete t; }

TResumoTransporte& TfrmResumo::Transporte() {
  if (!Transporte_) Transporte_.reset(new TResumoTransporte(*this));
  return *Transporte_;
}
