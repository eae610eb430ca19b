// Totals and reloading of the header: the least behaviour each operation
// states; the note engine's totals and the item recalculation complete them.
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/frmNotaItens.h"
#include "commercial/notes/frmResumo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

namespace {

QString Texto(db::DataSet& d, const char* campo) {
  db::Field* f = d.Active() ? d.FindField(QLatin1String(campo)) : nullptr;
  return f ? f->AsString() : QString();
}

}  // namespace

void TfrmResumo::ReabreCabecalho() {
  const qint64 nuNota = NuNota();
  const bool primeira = PrimeiraAbertura;
  PrimeiraAbertura = true;
  try {
    AbreCabecalho(nuNota);
  } catch (...) {
    PrimeiraAbertura = primeira;
    throw;
  }
  PrimeiraAbertura = primeira;
  ParceiroCarregado = Texto(*queTGFCAB, "CODPARC").toLongLong();
  EmpresaCarregada = Texto(*queTGFCAB, "CODEMP").toInt();
  OrdemCargaCarregada = Texto(*queTGFCAB, "ORDEMCARGA").toLongLong();
}

void TfrmResumo::LeLiberacaoData() {
  // "Dt=" followed by the liberated number, up to ";" (six characters at
  // most).
  LiberacaoData = 0;
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const QString lib = dm->dba
                          .SelectValue(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                          .toString();
  const int p = lib.indexOf(QLatin1String("Dt="));
  if (p < 0) return;
  QString numero = lib.mid(p + 3);
  const int fim = numero.indexOf(QLatin1Char(';'));
  if (fim >= 0) numero.truncate(fim);
  LiberacaoData = numero.left(6).toInt();
}

void TfrmResumo::IniciaNovaNota() {
  queTGFCAB->DisableControls();
  try {
    queTGFCAB->Append();
  } catch (...) {
    queTGFCAB->EnableControls();
    throw;
  }
  queTGFCAB->EnableControls();
}

void TfrmResumo::AtualizaItensSubforms() {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->AtualizaItens();
}

void TfrmResumo::RecalculaItensCabecalho() {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos, ItensMateriasPrimas})
    if (i) i->RecalculaItens();
  if (queTGFCAB->State() == db::DataSetState::Edit || queTGFCAB->State() == db::DataSetState::Insert)
    queTGFCAB->Post();
}

void TfrmResumo::RecalculaTotais(bool defineValorNota, bool aplicaJuro) {
  Q_UNUSED(defineValorNota);
  Q_UNUSED(aplicaJuro);
  // The computed value is the header's own until the engine's totals run;
  // a negative value is refused on a note with finance.
  db::Field* vlr = queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("VLRNOTA")) : nullptr;
  if (!vlr) return;
  ValorNotaCalculado = vlr->AsFloat();
  const bool comFinanceiro = queTOP->Active() && !queTOP->IsEmpty() && Texto(*queTOP, "ATUALFIN").toInt() != 0;
  if (ValorNotaCalculado < 0 && comFinanceiro)
    throw Exception(QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
}

bool TfrmResumo::TemDescontoProgressivo(qint64 nuNota, int sequencia) {
  // Only when "Desconto Progressivo..." is enabled; false on any error.
  QAction* a = Entrada(QStringLiteral("Desconto Progressivo..."));
  TDmTSI* dm = Dm();
  if (!a || !a->isEnabled() || !dm) return false;
  bool tem = false;
  Ignora("TfrmResumo::TemDescontoProgressivo", "a failed look-up reads as no progressive discount", [&] {
    tem = dm->dba
              .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                           {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                            {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}})
              .toLongLong() > 0;
  });
  return tem;
}

void TfrmResumo::DescartaDescontoProgressivo() {}
void TfrmResumo::BloqueiaFretePedido() {}
void TfrmResumo::AtualizaPrevisaoMetas() {}
bool TfrmResumo::RateiaAutomaticamente() { return false; }

void TfrmResumo::AbreVersaoTOP() {
  queTOP->Close();
  queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(Texto(*queTGFCAB, "CODTIPOPER").toLongLong());
  db::Field* dh = queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("DHTIPOPER")) : nullptr;
  if (dh && !dh->IsNull())
    queTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dh->AsDateTime());
  else
    queTOP->ParamByName(QStringLiteral("DHALTER")).Clear();
  queTOP->Open();
}


QString TfrmResumo::ChaveFinanceiro() {
  const bool provisao = queTOP->Active() && Texto(*queTOP, "TIPATUALFIN") == QLatin1String("P");
  const bool naoConfirmada = (Letra() == QLatin1Char('V') || Letra() == QLatin1Char('C')) &&
                             Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L");
  return provisao || naoConfirmada ? QStringLiteral("S") : QStringLiteral("N");
}

double TfrmResumo::TotalProdutosNota() { return Texto(*queTGFCAB, "VLRNOTA").toDouble(); }
double TfrmResumo::TotalItensPromocao() { return 0; }
double TfrmResumo::ValorBonificacao() { return 0; }
void TfrmResumo::ZeraValorItens() {}
void TfrmResumo::AtualizaFinanceiro() {}
void TfrmResumo::DistribuiJuroDesconto() {}
void TfrmResumo::GravaDescontoProgressivo() {}
void TfrmResumo::RecalculaKitICMS() {}
void TfrmResumo::AtualizaValoresMoeda() {}
void TfrmResumo::AtualizaValoresSaca() {}
void TfrmResumo::AtualizaFreteOrdemCarga() {}
void TfrmResumo::AtualizaOrdemCarga() {}
