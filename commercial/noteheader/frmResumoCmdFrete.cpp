// Header commands of the note's freight: the titles of an extra-note
// freight, the freight computed by the load-order module, the simulation
// with the choice of a carrier; and the texts of the freight fields.
#include <QAction>
#include <QDate>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/listas.h"
#include "base/report/funcoesRelatorio.h"
#include "base/servicos/ExibeFreteNota.h"
#include "base/servicos/ExibeOutrosNota.h"
#include "base/servicos/dmOrdemCarga.h"
#include "base/servicos/filSimularCalcFrete.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Params.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoCmdFrete {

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

}  // namespace frmResumoCmdFrete
}  // namespace

// ---- field texts ----------------------------------------------------------------------------

QString TfrmResumo::TextoTipoFrete(const QString& tipFrete) {
  return tipFrete.trimmed() == QLatin1String("N") ? QStringLiteral("Extra nota") : QStringLiteral("Incluso");
}

QString TfrmResumo::CodigoTipoFrete(const QString& texto) {
  return texto == QLatin1String("Extra nota") ? QStringLiteral("N") : QStringLiteral("S");
}

QString TfrmResumo::TextoCifFob(const QString& cifFob) {
  const QString c = cifFob.trimmed();
  if (c == QLatin1String("C")) return QStringLiteral("CIF");
  if (c == QLatin1String("S")) return QStringLiteral("SEM FRETE");
  if (c == QLatin1String("T")) return QStringLiteral("TERCEIROS");
  return QStringLiteral("FOB");
}

void TfrmResumo::LigaCamposComandos() {
  db::DataSet& cab = *queTGFCAB;
  auto campo = [&](const char* nome) -> db::Field* {
    db::Field* f = cab.FindField(QLatin1String(nome));
    if (!f || CamposLigadosComandos.contains(f)) return nullptr;
    CamposLigadosComandos.insert(f);
    return f;
  };
  if (db::Field* f = campo("TIPFRETE")) {
    f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoTipoFrete(c.AsString()); };
    f->OnSetText = [](db::Field& c, const QString& texto) { c.SetAsString(CodigoTipoFrete(texto)); };
  }
  if (db::Field* f = campo("CIF_FOB")) {
    f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = TextoCifFob(c.AsString()); };
    f->OnChange = [this](db::Field& c) { queTGFCABCIF_FOBChange(c); };
  }
  if (db::Field* f = campo("VLRDESCSERV"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABVLRDESCSERVSetText(c, t); };
  if (db::Field* f = campo("FRETEPERCDESC"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABFRETEPERCDESCSetText(c, t); };
  if (db::Field* f = campo("FRETEVLRDESC"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABFRETEVLRDESCSetText(c, t); };
  if (db::Field* f = campo("VLRJURO"))
    f->OnSetText = [this](db::Field& c, const QString& t) { queTGFCABVLRJUROSetText(c, t); };
  if (db::Field* f = campo("NUNOTAPEDFRET")) {
    const auto antes = f->OnChange;
    f->OnChange = [this, antes](db::Field& c) {
      if (antes) antes(c);
      queTGFCABNUNOTAPEDFRETChange(c);
    };
  }
  if (quePesqPedFrete && !quePesqPedFrete->BeforeOpen) {
    quePesqPedFrete->BeforeOpen = [this](db::DataSet& d) { quePesqPedFreteBeforeOpen(d); };
    quePesqPedFrete->OnFieldsDefined = [](db::DataSet& d) {
      const std::pair<const char*, const char*> rotulos[] = {
          {"DTNEG", "Dt.Negociação"},  {"NUMNOTA", "Nro.Nota"},       {"CODPARC", "Parceiro"},
          {"NOMEPARC", "Nome Parceiro"}, {"CGC_CPF", "CNPJ/CPF"},     {"CODEMP", "Empresa"},
          {"STATUSNOTA", "Confirmada"}, {"CODTIPOPER", "TOP"},        {"DESCROPER", "Descrição TOP"},
          {"TIPMOV", "Tipo de Movimento"}, {"NUNOTA", "Nro.Único"}};
      for (const auto& [nome, rotulo] : rotulos)
        if (db::Field* f = d.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
      if (db::Field* f = d.FindField(QStringLiteral("TIPPESSOA"))) f->Visible = false;
      if (db::Field* f = d.FindField(QStringLiteral("TIPMOV")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoTipMov(c); };
      if (db::Field* f = d.FindField(QStringLiteral("STATUSNOTA")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) {
          t = c.AsString().trimmed() == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não");
        };
      if (db::Field* f = d.FindField(QStringLiteral("CGC_CPF")))
        f->OnGetText = [&d](const db::Field& c, QString& t, bool) {
          db::Field* pessoa = d.FindField(QStringLiteral("TIPPESSOA"));
          t = MascaraCgcCpf(c.AsString(), pessoa ? pessoa->AsString() : QString());
        };
    };
  }
  if (db::Field* f = campo("CODMOEDA")) {
    const auto antes = f->OnChange;
    f->OnChange = [this, antes](db::Field& c) {
      if (antes) antes(c);
      CampoCabChanged(&c);
    };
  }
}

void TfrmResumo::quePesqPedFreteBeforeOpen(db::DataSet& lista) {
  auto* q = dynamic_cast<db::Query*>(&lista);
  if (!q) return;
  const QList<qint64> servicos = ServicosFrete();
  if (servicos.isEmpty()) throw Exception(QStringLiteral("Parâmetro para serviços de frete [SERVFRET] deve ser preenchido."));
  QList<QPair<QString, db::BoundValue>> binds;
  const QString in = InCodigos(servicos, QStringLiteral("SERV"), binds);
  // The marker keeps its place so that the list is bound again at every
  // opening.
  for (QString& linha : q->SQL)
    if (linha.contains(QLatin1String("/*LISTA_SERVICOS_FRETE*/")))
      linha = QStringLiteral("  AND ITE.CODPROD /*LISTA_SERVICOS_FRETE*/") + in + QLatin1Char(')');
  for (const auto& [nome, valor] : std::as_const(binds)) q->ParamByName(nome).SetValue(valor.value);
  q->ParamByName(QStringLiteral("DTREF")).SetAsDate(os::FromQDate(ParamCarga.DataPedidosFrete));
}

void TfrmResumo::queTGFCABNUNOTAPEDFRETChange(db::Field& campo) {
  if (!quePesqPedFrete || !quePesqPedFrete->Active() || quePesqPedFrete->IsEmpty() || campo.IsNull()) return;
  if (campo.AsInteger() != quePesqPedFrete->FieldByName(QStringLiteral("NUNOTA")).AsInteger()) return;
  if (db::Field* transp = queTGFCAB->FindField(QStringLiteral("CODPARCTRANSP")))
    transp->SetAsInteger(quePesqPedFrete->FieldByName(QStringLiteral("CODPARC")).AsInteger());
}

void TfrmResumo::queTGFCABCIF_FOBChange(db::Field& campo) {
  // The freight discounts by FOB follow who pays the freight.
  if (Param().DescFob || Param().PercDescFob) RecalculaItensCabecalho();
  CampoCabChanged(&campo);
}

// ---- weights ----------------------------------------------------------------------------------

QPair<double, double> TfrmResumo::PesoVolumeItens() {
  TDmTSI* dm = Dm();
  if (!dm) return {0, 0};
  const QList<QVariantMap> l = conv::Linhas(
      dm->dba,
      QStringLiteral("SELECT SUM(I.QTDNEG * COALESCE(P.PESOBRUTO, 0)) AS PESO, SUM(I.QTDNEG * COALESCE(P.M3, 0)) AS M3"
                     " FROM TGFITE I JOIN TGFPRO P ON P.CODPROD = I.CODPROD WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0"),
      {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}}, true);
  if (l.isEmpty()) return {0, 0};
  return {conv::Numero(l.first(), "PESO"), conv::Numero(l.first(), "M3")};
}

// ---- freight titles -------------------------------------------------------------------------

void TfrmResumo::popFinanceiroFreteClick(QObject* sender) {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  const qint64 nuNota = NuNota();
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFNF WHERE NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Existe Frete lançado pela opção \"Frete para Multiplas notas\"."));
  const QDate vencimento = frmResumoCmdFrete::Data(cab, "VENCFRETE");
  if (resumo::Texto(cab, "TIPMOV") == QLatin1String("V") && !vencimento.isValid()) return;
  if (resumo::Int(cab, "NUNOTAPEDFRET") != 0) return;
  frmResumoCmdFrete::EstadoJanela estado(this);
  const bool pelaEntrada = qobject_cast<QAction*>(sender) != nullptr;
  const qint64 transportadora = resumo::Int(cab, "CODPARCTRANSP");
  if (resumo::Texto(cab, "TIPFRETE") == QLatin1String("N") && resumo::Num(cab, "VLRFRETE") > 0 && transportadora != 0) {
    const QDate dtNeg = frmResumoCmdFrete::Data(cab, "DTNEG");
    // A due date more than 30 days before the negotiation was not typed for
    // this note.
    if (!vencimento.isValid() || (dtNeg.isValid() && vencimento < dtNeg.addDays(-30)))
      throw Exception(QStringLiteral("Vencimento do frete deve ser informado."));
    if (!(pelaEntrada && Param().StEmbut)) {
      TExibeFreteNota::TFrete frete;
      frete.CodEmp = static_cast<int>(resumo::Int(cab, "CODEMP"));
      frete.CodParcTransp = transportadora;
      frete.DtNeg = dtNeg;
      frete.DtEntSai = frmResumoCmdFrete::Data(cab, "DTENTSAI");
      frete.DtVenc = vencimento;
      if (TdmNumeracaoMotor* motor = resumo::MotorNotas()) frete.ValorIrf = motor->ValorIRRFFrete(cab);
      frete.ValorIcms = resumo::Num(cab, "ICMSFRETE");
      frete.BaseIcms = resumo::Num(cab, "BASEICMSFRETE");
      frete.Valor = resumo::Num(cab, "VLRFRETE");
      frete.NumDupl = resumo::Int(cab, "NUMNOTA");
      frete.NuNota = nuNota;
      if (!RegistroExibeFreteNota::Instancia().ExibeFreteNota(frete)) throw Exception(frmResumoCmdFrete::kCancelado);
    }
  }
  if (Param().StEmbut && resumo::Num(cab, "VLROUTROS") != 0 &&
      !RegistroExibeOutrosNota::Instancia().ExibeOutrosNota(static_cast<int>(resumo::Int(cab, "CODEMP")), transportadora,
                                                            resumo::Num(cab, "VLROUTROS"), nuNota))
    throw Exception(frmResumoCmdFrete::kCancelado);
}

// ---- freight by the load-order module -------------------------------------------------------

void TfrmResumo::popCalcularFreteClick(int tag) {
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  VerificaAlteracaoPermitida();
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
  RegistroDmOrdemCarga::Instancia().CalculaFreteNota(NuNota(), 0, modo);
  // The computation may not change who carries the freight.
  const QString tipFrete = resumo::Texto(cab, "TIPFRETE");
  ReabreCabecalho();
  if (resumo::Texto(cab, "TIPFRETE") != tipFrete) {
    cab.Edit();
    cab.FieldByName(QStringLiteral("TIPFRETE")).SetAsString(tipFrete);
    cab.Post();
  }
}

// ---- simulation with the choice of a carrier ------------------------------------------------

void TfrmResumo::popEscolherFreteClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  VerificaAlteracaoPermitida();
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
