// The follow-up billings that a confirmation starts: the shipment note of a
// confirmed note (to its recipient or the partner of a model note, confirmed
// at once) and the billing of the note's stocked products into a note of the
// destination TOP; and the commercial checks of a new note.
#include <functional>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmAtraso.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamentoRemessa {

// Runs a step on leaving a scope, also when an exception passes.
class RemAoSair {
 public:
  explicit RemAoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~RemAoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  RemAoSair(const RemAoSair&) = delete;
  RemAoSair& operator=(const RemAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// The note with the flags of its own TOP version.
struct TNotaOrigem {
  QString TipMov;
  int CodTipOper = 0;
  qint64 CodParcDest = 0;
  bool GerarParcDest = false;
  bool CustoOrigem = false;  // USARPRECOCUSTO "O"
};

TNotaOrigem LeNota(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT CAB.TIPMOV, CAB.CODTIPOPER, COALESCE(CAB.CODPARCDEST, 0) AS CODPARCDEST,"),
           QStringLiteral(" TPO.GERARPARCDEST, TPO.USARPRECOCUSTO"),
           QStringLiteral("FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER"),
           QStringLiteral(" AND TPO.DHALTER = CAB.DHTIPOPER"), QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Não encontramos a nota."));
  TNotaOrigem n;
  n.TipMov = conv::Texto(q, "TIPMOV");
  n.CodTipOper = static_cast<int>(conv::Inteiro(q, "CODTIPOPER"));
  n.CodParcDest = conv::Inteiro(q, "CODPARCDEST");
  n.GerarParcDest = conv::Texto(q, "GERARPARCDEST") == QLatin1String("S");
  n.CustoOrigem = conv::Texto(q, "USARPRECOCUSTO") == QLatin1String("O");
  return n;
}

}  // namespace dmFaturamentoRemessa
}  // namespace

// ---- shipment notes ------------------------------------------------------------------------

void TdmFaturamento::GeraRemessa(qint64 nuNota, int codTipOperRemessa) {
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;

  // 1: the shipment TOP and the note with its TOP version.
  DataReferencia = dm.DataHoraServidor();
  MomentoFaturamento = DataReferencia;
  CarregaTOPDestino(codTipOperRemessa);
  const QString tipMovRemessa = conv::Texto(*queTOP, "TIPMOV");
  const bool naoIncluiConfirmada = conv::Texto(*queTOP, "NAOINCCONF") == QLatin1String("S");
  const qint64 nuNotaModelo = conv::Inteiro(*queTOP, "NUNOTAMODELO");
  const dmFaturamentoRemessa::TNotaOrigem nota = dmFaturamentoRemessa::LeNota(c, nuNota);

  // 2: a TOP that ships to the recipient does nothing for a note without one.
  if (nota.GerarParcDest && nota.CodParcDest == 0) return;

  // 3: the partner and the header data of the model note.
  TRemessaCabecalho remessa;
  QString serieModelo;
  qint64 codParcModelo = 0;
  if (nuNotaModelo != 0) {
    db::Query m(nullptr, &c);
    m.SQL = {QStringLiteral("SELECT CODPARC, SERIENOTA, CODEMP, CODNAT, CODCENCUS, CODPROJ, CODTIPVENDA FROM TGFCAB"),
             QStringLiteral("WHERE NUNOTA = :NUNOTA")};
    m.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaModelo);
    m.Open();
    if (!m.IsEmpty()) {
      codParcModelo = conv::Inteiro(m, "CODPARC");
      serieModelo = conv::Texto(m, "SERIENOTA");
      remessa.CodEmp = static_cast<int>(conv::Inteiro(m, "CODEMP"));
      remessa.CodNat = static_cast<int>(conv::Inteiro(m, "CODNAT"));
      remessa.CodCenCus = static_cast<int>(conv::Inteiro(m, "CODCENCUS"));
      remessa.CodProj = static_cast<int>(conv::Inteiro(m, "CODPROJ"));
      remessa.CodTipVenda = static_cast<int>(conv::Inteiro(m, "CODTIPVENDA"));
    }
  }
  remessa.CodParc = nota.CodParcDest != 0 ? nota.CodParcDest : codParcModelo;
  if (remessa.CodParc == 0) throw Exception(QStringLiteral("Parceiro p/gerar Remessa indefinido."));
  const bool semAtendimento = nota.GerarParcDest || tipMovRemessa == QLatin1String("V") ||
                              tipMovRemessa == QLatin1String("C");

  // 4: the shipment state, back to its defaults (and the caller's options
  // to theirs) on every way out.
  const int topAntes = TOPDestino();
  const QString serieAntes = SerieDestino();
  const TDateTime dataSaidaAntes = DataSaida(), horaSaidaAntes = HoraSaida();
  bool restaurado = false;
  auto restauraEstado = [&] {
    restaurado = true;
    FaturandoRemessa = false;
    RemessaAtual.reset();
    NuNotaRemessaOrigem = 0;
    LigacaoSemAtendimento = false;
    FaturandoSolCompra = false;
    DefineTOPDestino(topAntes);
    DefineSerieDestino(serieAntes);
    DefineDataSaida(dataSaidaAntes);
    DefineHoraSaida(horaSaidaAntes);
  };
  dmFaturamentoRemessa::RemAoSair restaura([&] {
    if (!restaurado) restauraEstado();
  });
  FaturandoRemessa = true;
  FaturandoSolCompra = false;
  RemessaAtual = remessa;
  NuNotaRemessaOrigem = nuNota;
  LigacaoSemAtendimento = semAtendimento;
  TOPDestinoFixa = false;
  AtualizarPreco = false;
  DefineTOPDestino(codTipOperRemessa);
  DefineSerieDestino(serieModelo);
  DefineDataSaida(0);

  // 5: the lots of the note's items that have a validity in stock are made
  // in the shipment company.
  if (CriaLoteEstoque) {
    db::Query lotes(nullptr, &c);
    lotes.SQL = {QStringLiteral("SELECT I.CODPROD, I.CODLOCALORIG, I.CONTROLE, MAX(E.DTVAL) AS DTVAL"),
                 QStringLiteral("FROM TGFITE I, TGFEST E"),
                 QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND E.CODPROD = I.CODPROD AND E.CODLOCAL = I.CODLOCALORIG"),
                 QStringLiteral("  AND E.CONTROLE = I.CONTROLE AND E.DTVAL IS NOT NULL"),
                 QStringLiteral("GROUP BY I.CODPROD, I.CODLOCALORIG, I.CONTROLE")};
    lotes.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    lotes.Open();
    for (lotes.First(); !lotes.Eof(); lotes.Next())
      CriaLoteEstoque(static_cast<int>(conv::Inteiro(lotes, "CODPROD")), static_cast<int>(conv::Inteiro(lotes, "CODLOCALORIG")),
                      lotes.FieldByName(QStringLiteral("DTVAL")).AsDateTime(),
                      lotes.FieldByName(QStringLiteral("CONTROLE")).AsString(), remessa.CodEmp);
  }

  // 6: the billing of the note into the shipment.
  const qint64 nova = FaturaPedido(nuNota, false, false, false, tipMovRemessa, nota.TipMov, true, false,
                                   os::DateOf(DataReferencia));

  // 7: a cost-origin note passes the links of its own origins on.
  if (nova != 0) {
    if (nota.CustoOrigem) {
      const QString status = c.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                           {{QStringLiteral("NUNOTA"), conv::Int(nova)}})
                                 .toString()
                                 .trimmed();
      // Committed here, or released into a caller's transaction.
      db::Transaction t(c);
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                               " ORDEMPROD, STATUSNOTA)"
                               " SELECT VN.NUNOTA, VN.SEQUENCIA, VE.NUNOTAORIG, VE.SEQUENCIAORIG, VE.QTDATENDIDA,"
                               " NULL, NULL, :STATUSNOTA"
                               " FROM TGFVAR VN, TGFVAR VE"
                               " WHERE VN.NUNOTA = :NOVA AND VN.NUNOTAORIG = :NUNOTA AND VN.NUNOTAORIG <> VN.NUNOTA"
                               " AND VE.NUNOTA = VN.NUNOTAORIG AND VE.SEQUENCIA = VN.SEQUENCIAORIG"
                               " AND VE.NUNOTAORIG <> VE.NUNOTA AND VE.QTDATENDIDA <> 0"),
                {{QStringLiteral("STATUSNOTA"), db::BoundValue{status, db::FieldType::String}},
                 {QStringLiteral("NOVA"), conv::Int(nova)},
                 {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      t.Commit();
    }
    ui::ShowMessage(QStringLiteral("Nota de Remessa gerada. Número Único: ") + QString::number(nova));
  }

  // 8: the state back to its defaults, then the shipment confirmed.
  restauraEstado();
  if (nova != 0 && !naoIncluiConfirmada) DmNumeracao().ConfirmaNota(nova);
}

// ---- stocked products ----------------------------------------------------------------------

void TdmFaturamento::FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino) {
  TDmTSI& dm = Dm();
  const dmFaturamentoRemessa::TNotaOrigem nota = dmFaturamentoRemessa::LeNota(dm.dba, nuNota);

  // 1: the stocked-products state, back to its defaults on every way out.
  const int topAntes = TOPDestino();
  dmFaturamentoRemessa::RemAoSair restaura([&] {
    FaturandoProdutosEstoque = false;
    FaturandoSolCompra = false;
    DefineTOPDestino(topAntes);
  });
  FaturandoProdutosEstoque = true;
  FaturandoSolCompra = Param.GerSolCompArc;

  // 2: the destination TOP.
  DataReferencia = dm.DataHoraServidor();
  MomentoFaturamento = DataReferencia;
  CarregaTOPDestino(codTipOperDestino);
  const QString tipMovDestino = conv::Texto(*queTOP, "TIPMOV");
  if (tipMovDestino == QLatin1String("T"))
    throw Exception(QStringLiteral(
        "Não preparado para gerar Transf.na opção \"Faturar Produtos com Estoque na Confirmação?\" da TOP."));
  DefineTOPDestino(codTipOperDestino);

  // 3: the preparation of the new note (exit date, series, options).
  if (!PrepararNota(codTipOperDestino)) return;

  // 4-5: the billing, item by item.
  const qint64 nova = FaturaPedido(nuNota, false, false, false, tipMovDestino, nota.TipMov, true, false,
                                   os::DateOf(DataReferencia));
  if (nova != 0 && dm.Interativo)
    ui::ShowMessage(QStringLiteral("Produtos com estoque foram faturados conforme a marcação da TOP. Número Único: ") +
                    QString::number(nova));
}

// ---- commercial checks ---------------------------------------------------------------------

bool TdmFaturamento::ValidaNotaComercial(qint64 nuNota) {
  QStringList avisos, pendentes, erros;
  RegistroDmAtraso::Instancia().ValidarNota(nuNota, avisos, pendentes, erros);
  QStringList linhas{QStringLiteral(" Nro Único: ") + QString::number(nuNota)};
  linhas << avisos << pendentes << erros;
  if (linhas.size() <= 1) return true;
  ui::ShowMessage(linhas.join(QStringLiteral("\r\n")));
  return false;
}
