// The items of a new note: the selected origin items become new items, one
// per origin item or one per product, location and lot, with the quantity
// still to serve, the stock cut, the links to every origin item served and
// the header values of the new note.
#include <QString>
#include <cmath>

#include <functional>
#include <utility>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/entregasPedidos.h"
#include "commercial/notes/qtdVol.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmFaturamentoItens {

bool FatIteTem(const db::DataSet& ds, const char* nome) { return ds.FindField(QString::fromLatin1(nome)) != nullptr; }

// The stock-only mode of the connection during the transfer: announced to
// the database logic when a rule asks for it, withdrawn on every way out.
class FatIteSoEstoque {
 public:
  explicit FatIteSoEstoque(db::Connection& c) : c_(c) {}
  ~FatIteSoEstoque() {
    if (!ligado_) return;
    Ignora("FatIteSoEstoque", "a transação recusada pelo servidor desfaz o valor com o rollback",
           [this] { c_.SetSessionValue(QStringLiteral("SOESTOQUE"), QString()); });
  }
  void Liga() {
    if (ligado_) return;
    c_.SetSessionValue(QStringLiteral("SOESTOQUE"), QStringLiteral("S"));
    ligado_ = true;
  }
  FatIteSoEstoque(const FatIteSoEstoque&) = delete;
  FatIteSoEstoque& operator=(const FatIteSoEstoque&) = delete;

 private:
  db::Connection& c_;
  bool ligado_ = false;
};

// Ends the billing mark of the connection when the transfer leaves it on.
class FatIteFimFaturando {
 public:
  explicit FatIteFimFaturando(db::Connection& c) : c_(c) {}
  ~FatIteFimFaturando() {
    if (c_.SessionValue(QStringLiteral("FATURANDO")) != QLatin1String("S")) return;
    Ignora("FatIteFimFaturando", "a transação recusada pelo servidor desfaz o valor com o rollback", [this] {
      db::StoredProc stp(nullptr, &c_);
      stp.StoredProcName = QStringLiteral("STP_SET_FATURANDO");
      stp.Params.CreateParam(QStringLiteral("FATURANDO"), db::FieldType::String).SetAsString(QStringLiteral("N"));
      stp.ExecProc();
    });
  }
  FatIteFimFaturando(const FatIteFimFaturando&) = delete;
  FatIteFimFaturando& operator=(const FatIteFimFaturando&) = delete;

 private:
  db::Connection& c_;
};

// Runs a step on leaving a scope, also when an exception passes.
class FatIteAoSair {
 public:
  explicit FatIteAoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~FatIteAoSair() { f_(); }
  FatIteAoSair(const FatIteAoSair&) = delete;
  FatIteAoSair& operator=(const FatIteAoSair&) = delete;

 private:
  std::function<void()> f_;
};

// Closes one origin item that is still pending.
void FatIteFechaOrigem(TdmFaturamento& f, qint64 nuNota, qint64 sequencia) {
  f.Dm().dba.ExecSQL(
      QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                     " AND COALESCE(PENDENTE, 'S') <> 'N'"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
}

// The WMS event of a separated quantity that differs from the pending one.
void FatIteEventoWMS(TdmFaturamento& f, qint64 codProd, double pendente, double separado, const QString& notas) {
  if (!f.GravaEventoWMS) return;
  f.GravaEventoWMS(QStringLiteral("Erro no processo de faturamento com WMS. Produto: ") + QString::number(codProd) +
                       QStringLiteral(" Qtde pendente de faturamento: ") + QString::number(pendente) +
                       QStringLiteral(" Qtde separada no WMS: ") + QString::number(separado) +
                       QStringLiteral(". Faturamento ajustado para qtde separada no WMS."),
                   notas, f.DataFaturamento());
}

// The quantity cut to the available stock (0 when none), to a multiple of
// the product's minimum grouping when the TOP asks for it.
double FatIteCorte(TdmFaturamento& f, qint64 codProd) {
  double q = std::max(0.0, f.EstoqueDisponivel);
  if (conv::TextoOpcional(*f.queTOP, "VALIDAAGRUPMIN") == QLatin1String("S")) {
    const double agrup = CriarDmProd().AgrupMin(static_cast<int>(codProd));
    if (agrup > 0) q = std::floor(q / agrup + 1e-9) * agrup;
  }
  return q;
}

void FatIteZeraImpostos(db::DataSet& ite) {
  for (const char* c : {"ALIQIPI", "BASEIPI", "VLRIPI", "ALIQICMS", "ALIQICMSRED", "BASEICMS", "VLRICMS", "BASESUBSTIT",
                        "VLRSUBST"})
    conv::PoeOpcional(ite, c, 0.0);
  for (const char* c : {"BASICMMOD", "BASICMSTMOD"}) conv::PoeOpcional(ite, c, QVariant());
}

}  // namespace dmFaturamentoItens
}  // namespace

void TdmFaturamento::TransfereItens(bool ignoraAtendidos, bool estoqueWMS) {
  db::Query& soma = *queSomaITE;
  db::Query& soma2 = *queSomaITE2;
  db::Query& ite = *queTGFITE;
  db::Query& cab = *queTGFCAB;
  db::Connection& c = Dm().dba;

  // Preparation: the origin and destination movements and the stock-only
  // mode of the connection.
  const QString tipMovOrig = quePesqTOP->Active() ? conv::TextoOpcional(*quePesqTOP, "TIPMOV") : QString();
  const QString atualEstOrig = quePesqTOP->Active() ? conv::TextoOpcional(*quePesqTOP, "ATUALEST") : QString();
  const QString valEstOrig = quePesqTOP->Active() ? conv::TextoOpcional(*quePesqTOP, "VALEST") : QString();
  const QString tipMovNovo = conv::TextoOpcional(cab, "TIPMOV");
  const bool reservaOrig = atualEstOrig == QLatin1String("R");
  const bool especial = FaturamentoEspecial();
  dmFaturamentoItens::FatIteFimFaturando fimFaturando(c);
  dmFaturamentoItens::FatIteSoEstoque soEstoque(c);
  if ((reservaOrig && !Param.FatEstReserv && especial) || (Param.Vurza && reservaOrig) ||
      (tipMovNovo == QLatin1String("T") && conv::InteiroOpcional(cab, "CODEMP") == 1))
    soEstoque.Liga();
  else if (reservaOrig && Param.FatEstReserv && especial)
    throw Exception(QStringLiteral(
        "Quando faturando pelo estoque não é permitido a TOP de origem reservar e o parâmetro FATEST-RESERV estar "
        "ligado."));

  // A sale whose company pair was swapped into a purchase: the items go to
  // the location the person chooses (the item rule puts it on them).
  if (EmpresasTrocadas && ParamComerciais.UtilizaLocal) LocalTroca = PerguntaLocalDestino(NuNotaOrigemAtual);

  const int topNova = static_cast<int>(conv::InteiroOpcional(cab, "CODTIPOPER"));
  const bool transfICMS = Param.TopTransfICMS != 0 && topNova == Param.TopTransfICMS;
  const bool cupom = UsaRegraCupom();
  const bool descIndeniz = ParamComerciais.DescIndeniz;
  TotalValorItens = TotalBaseICMSItens = TotalICMSItens = 0;
  SomaDescIndeniz = 0;
  num::Decimal icmsTransferido, icmsOrigem;
  double qtdLinhaOrig = 0;
  QString colQtd = QStringLiteral("QTDNEG");

  // Mode: grouped (one item per product, location and lot) or item by item.
  const bool parcDiv = Agrupamento == TAgrupamentoFat::PorParceiroDiv || AgruparParceiroDiv;
  bool itemAItem = false;
  if (!(Param.AgrupFatSEmp || parcDiv)) {
    if (OpcoesAtuais.FaturaDestinatario) {
      itemAItem = true;
      if (dmFaturamentoItens::FatIteTem(soma, "AD_QTDNEG")) colQtd = QStringLiteral("AD_QTDNEG");
    } else if (tipMovNovo == QLatin1String("C")) {
      itemAItem = !Param.AgrupFatCpa;
    } else {
      itemAItem = Param.AceitarProdRep || SelecaoAtual.ItemAItem;
    }
  }
  if (ModuloOtica) itemAItem = false;
  const QByteArray colQtdL = colQtd.toLatin1();
  // Deposit notes: the origin movement, or the letter the selection was
  // built for.
  auto ehDeposito = [](const QString& t) { return t == QLatin1String("1") || t == QLatin1String("2"); };
  const QString tipoDeposito = ehDeposito(OpcoesAtuais.TipoOrigem) ? OpcoesAtuais.TipoOrigem : tipMovOrig;
  const bool deposito = ehDeposito(tipoDeposito);

  // Asset map: which new item took each origin item, for the asset links
  // (only when components are not counted apart and the TOP moves assets).
  const QString atualBem = conv::TextoOpcional(*queTOP, "ATUALBEM");
  const bool mapaBens = !Param.ConsPecaVinc && (atualBem == QLatin1String("B") || atualBem == QLatin1String("D") ||
                                                atualBem == QLatin1String("T"));
  QList<QPair<QString, int>> mapa;

  // The links of each new item go out in one statement when its origin
  // rows are done, unless a step between them reads or writes TGFVAR
  // (optical orders, assets, serial numbers).
  const bool adiaLigacoes = !ModuloOtica && !mapaBens;
  AdiaLigacoes = false;
  LigacoesPendentes.clear();
  dmFaturamentoItens::FatIteAoSair fimLigacoes([this] {
    AdiaLigacoes = false;
    LigacoesPendentes.clear();
  });

  qint64 anteriorNota = -1, anteriorSeq = -1;
  soma2.Close();
  soma.First();
  while (!soma.Eof()) {
    // The origin item waits for the next note when this one is full.
    QString chave;
    bool notaCheia = false;
    if (!ChaveAgrupamentoItem(chave, notaCheia)) {
      MaisNotas = true;
      soma.Next();
      continue;
    }
    ite.Append();
    if (conv::TextoOpcional(*queTOP, "SOLCOMPRA") == QLatin1String("S")) conv::PoeOpcional(ite, "SOLCOMPRA", QStringLiteral("S"));
    const QString calcICMS = conv::TextoOpcional(*queTOP, "CALCICMS");
    if (calcICMS == QLatin1String("A") || calcICMS == QLatin1String("G")) dmFaturamentoItens::FatIteZeraImpostos(ite);
    const qint64 codProd = ProdutoDoReceituario();
    QString usoProd = conv::TextoOpcional(ite, "USOPROD");
    // An optical order's lenses billed as the product made from them.
    bool industrializado = false;

    const bool statusLoteProd = Dm().ChavesDV.ControlaStatusLote &&
                                CriarDmProd().UsaStatusLote(static_cast<int>(codProd)) == QLatin1String("S");
    double qtdFaturar = 0, atendido = 0, totalDolar = 0;
    if (itemAItem) {
      // A sale takes the lot status that the TOP's stock write-off gives.
      if (tipMovNovo == QLatin1String("V") && statusLoteProd)
        conv::PoeOpcional(ite, "STATUSLOTE", conv::TextoOpcional(*queTOP, "STATUSBAIXAEST"));
      qtdFaturar = conv::NumeroOpcional(soma, colQtdL.constData());
      if (ModuloIndexacao) totalDolar = conv::NumeroOpcional(soma, "VLRUNITDOLAR") * qtdFaturar;
      // A lot split of the same origin item continues its quantity.
      if (conv::InteiroOpcional(soma, "NUNOTA") != anteriorNota || conv::InteiroOpcional(soma, "SEQUENCIA") != anteriorSeq)
        qtdLinhaOrig = qtdFaturar;
      atendido = (dmFaturamentoItens::FatIteTem(soma, "QTDTGFCOI") || dmFaturamentoItens::FatIteTem(soma, "QTDSEPWMS") || ignoraAtendidos)
                     ? 0
                     : conv::NumeroOpcional(soma, "QTDENTREGUE") + conv::NumeroOpcional(soma, "QTDCONFERIDA");
      PrecoItemOrigem(qtdFaturar);
    } else {
      if (!Param.QuebraTecAnual && tipoDeposito == QLatin1String("1") && soma2.Active()) {
        soma2.Next();
      } else {
        soma2.Close();
        auto par = [&soma2](const char* nome) { return soma2.Params().FindParam(QString::fromLatin1(nome)); };
        if (db::Param* p = par("PRODUTO_PAI")) p->SetAsString(conv::TextoOpcional(soma, "PRODUTO_PAI"));
        if (db::Param* p = par("USOPROD")) p->SetAsString(usoProd);
        soma2.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
        QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
        if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
        if (!ModoTransbordo && !parcDiv) {
          if (db::Param* p = par("CODLOCAL")) p->SetAsInteger(conv::InteiroOpcional(ite, "CODLOCALORIG"));
          if (db::Param* p = par("CONTROLE")) p->SetAsString(controle);
        }
        if (ModuloOtica)
          if (db::Param* p = par("TEMREC")) p->SetAsInteger(conv::InteiroOpcional(soma, "TemReceituario"));
        if (deposito && (Param.QuebraTecAnual || tipoDeposito == QLatin1String("2"))) {
          if (db::Param* p = par("VLRUNIT")) p->SetAsFloat(conv::NumeroOpcional(ite, "VLRUNIT"));
          if (Param.QuebraTecAnual)
            if (db::Param* p = par("CONTROLE")) p->SetAsString(controle);
        }
        soma2.Open();
      }
      if (deposito && soma2.RecordCount() > 8)
        throw Exception(
            QStringLiteral("Limite de itens ( %1 ) atingido.\r\nEscolha um número menor de notas de depósito.").arg(8));
      // Optical orders: the lenses of a prescription become one item of the
      // product made from them, summed over all their batches; the item
      // then has no batch of its own and is sold as resale.
      if (ModuloOtica && conv::InteiroOpcional(soma, "TemReceituario") == 1 &&
          conv::InteiroOpcional(soma, "CODPRODIND") != 0) {
        soma2.Close();
        if (db::Param* p = soma2.Params().FindParam(QStringLiteral("CONTROLE"))) p->SetAsString(QStringLiteral("*I*"));
        soma2.Open();
        if (!soma2.Eof() && !soma2.FieldByName(QStringLiteral("QTDNEG")).IsNull()) {
          ite.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(conv::InteiroOpcional(soma, "CODPRODIND"));
          ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
          ite.FieldByName(QStringLiteral("USOPROD")).SetAsString(QStringLiteral("V"));
          usoProd = QStringLiteral("V");
          industrializado = true;
        }
      }
      if (!parcDiv && !ModoTransbordo && conv::InteiroOpcional(soma2, "CODVOL") > 1)
        throw Exception(QStringLiteral("Produto %1. Não podemos agrupar produtos com unidades diferentes.").arg(codProd));
      if (ModuloOtica && conv::TextoOpcional(soma, "USOPROD") == QLatin1String("S"))
        dmFaturamentoItens::FatIteFechaOrigem(*this, conv::InteiroOpcional(soma, "NUNOTA"), conv::InteiroOpcional(soma, "SEQUENCIA"));
      const bool wms = dmFaturamentoItens::FatIteTem(soma2, "QTDSEPWMS");
      if (wms) {
        const double pendente = conv::NumeroOpcional(soma2, "QTDNEG") -
                                (conv::NumeroOpcional(soma2, "QTDENTREGUE") + conv::NumeroOpcional(soma2, "QTDCONFERIDA"));
        const double separado = conv::NumeroOpcional(soma2, "QTDSEPWMS");
        if (std::fabs(separado - pendente) > 1e-9)
          dmFaturamentoItens::FatIteEventoWMS(*this, codProd, pendente, separado, SelecaoAtual.NuNotas.isEmpty() ? QString()
                                                                   : QString::number(SelecaoAtual.NuNotas.first()));
      }
      qtdFaturar = conv::NumeroOpcional(soma2, "QTDNEG");
      qtdLinhaOrig = qtdFaturar;
      totalDolar = conv::NumeroOpcional(soma2, "VLRTOTDOLAR");
      if (ignoraAtendidos)
        atendido = 0;
      else if (wms)
        atendido = conv::NumeroOpcional(soma2, "QTDNEG") - conv::NumeroOpcional(soma2, "QTDSEPWMS");
      else
        atendido = conv::NumeroOpcional(soma2, "QTDENTREGUE") + conv::NumeroOpcional(soma2, "QTDCONFERIDA");
      // The group's price and total (its eleven values copied too); the
      // proportion below takes them to the billed quantity.
      PrecoItemAgrupado(qtdFaturar);
    }

    // Quantity of the new item.
    double qtd = qtdFaturar - atendido;
    if (itemAItem && dmFaturamentoItens::FatIteTem(soma, "QTDSEPWMS")) {
      const double pendente =
          conv::NumeroOpcional(soma, "QTDNEG") - conv::NumeroOpcional(soma, "QTDENTREGUE") - conv::NumeroOpcional(soma, "QTDCONFERIDA");
      const double separado = conv::NumeroOpcional(soma, "QTDSEPWMS");
      if (std::fabs(separado - pendente) > 1e-9)
        dmFaturamentoItens::FatIteEventoWMS(*this, codProd, pendente, separado,
                        QStringLiteral("%1/%2").arg(conv::InteiroOpcional(soma, "NUNOTA")).arg(conv::InteiroOpcional(soma, "SEQUENCIA")));
      qtd = separado;
    } else if (dmFaturamentoItens::FatIteTem(soma, "QTDTGFCOI")) {
      qtd = conv::NumeroOpcional(soma, "QTDTGFCOI");
    }
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtd);
    if (ModuloIndexacao) conv::PoeOpcional(ite, "VLRUNITDOLAR", qtd != 0 ? Arredonda(totalDolar / qtd, 4) : 0.0);
    conv::PoeOpcional(ite, "VLRTOT", Arredonda(conv::NumeroOpcional(ite, "VLRTOT"), 2));
    bool recalculaDesconto = false;
    AtualizaPrecoTransferencia(recalculaDesconto);

    // Sales channels: a lot-less item of a lot-controlled product billed
    // from an order of a project with a channel is spread over the lots that
    // last until the channel's critical date; each full lot becomes an item
    // of its own, linked to the origin row.
    if (ParamComerciais.UsaCanalVenda && tipMovOrig == QLatin1String("P") && conv::InteiroOpcional(cab, "CODPROJ") != 0 &&
        conv::TextoOpcional(soma, "CONTROLE").isEmpty() &&
        CriarDmProd().TipContEst(static_cast<int>(codProd)) == QLatin1String("L") &&
        c.SelectValue(QStringLiteral("SELECT 1 FROM TGFCVN WHERE CODPROJ = :CODPROJ"),
                      {{QStringLiteral("CODPROJ"), conv::Int(conv::InteiroOpcional(cab, "CODPROJ"))}})
            .isValid()) {
      double resto = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
      DistribuiLotesDataCritica(
          static_cast<int>(codProd), static_cast<int>(conv::InteiroOpcional(ite, "CODLOCALORIG")), resto, qtdLinhaOrig,
          TotalValorItens, TotalBaseICMSItens, TotalICMSItens,
          [&] {
            GravaLigacao(conv::InteiroOpcional(soma, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(soma, "SEQUENCIA")), ignoraAtendidos,
                         conv::TextoOpcional(soma, "FATURAR") != QLatin1String("N"), conv::NumeroOpcional(ite, "QTDNEG"));
          },
          [&] { ProporcionalizaValores(conv::NumeroOpcional(ite, "QTDNEG"), qtdLinhaOrig); });
    }

    // A purchase-side note puts a lot without status under quality control.
    const bool compra = tipMovNovo == QLatin1String("C") || tipMovNovo == QLatin1String("E") ||
                        tipMovNovo == QLatin1String("O");
    if (statusLoteProd && compra && conv::TextoOpcional(ite, "STATUSLOTE") == QLatin1String("N"))
      conv::PoeOpcional(ite, "STATUSLOTE", QStringLiteral("Q"));

    // Stock sign and lot-status change.
    const bool mp = (usoProd == QLatin1String("M") && conv::TextoOpcional(ite, "RESERVA") == QLatin1String("N")) ||
                    (usoProd == QLatin1String("D") && descIndeniz);
    const int sinal = mp ? SinalEstoqueMPDestino : SinalEstoqueDestino;
    conv::PoeOpcional(ite, "ATUALESTOQUE", sinal);
    const QString statusLote = conv::TextoOpcional(ite, "STATUSLOTE");
    const bool mudaStatusLote = sinal != 0 && !statusLote.isEmpty() && statusLote != QLatin1String("N") &&
                                statusLote != conv::TextoOpcional(soma, "STATUSLOTE");
    if (mudaStatusLote && StatusItensNovos == QLatin1String("X")) soEstoque.Liga();

    // Stock of the item: a lot-less item of a lot-controlled product may
    // take its lot automatically; a reserving origin is cut only when
    // billing from stock; otherwise the item is validated and, billing from
    // stock, cut.
    bool origemConsumida = true;
    const qint64 sinalItem = conv::InteiroOpcional(ite, "ATUALESTOQUE");
    const bool loteAutomatico =
        itemAItem && Param.LoteAutCent && LoteAutomaticoItem &&
        (sinalItem == -1 || (Param.FatEstReserv && conv::TextoOpcional(ite, "RESERVA") == QLatin1String("S") &&
                             conv::TextoOpcional(*queTOP, "VALEST") != QLatin1String("N") && sinalItem == 1)) &&
        conv::TextoOpcional(soma, "CONTROLE").isEmpty() &&
        CriarDmProd().TipContEst(static_cast<int>(codProd)) == QLatin1String("L");
    if (loteAutomatico) {
      origemConsumida = LoteAutomaticoItem();
    } else if (conv::TextoOpcional(soma, "RESERVA") == QLatin1String("S") && valEstOrig != QLatin1String("N") &&
               !mudaStatusLote) {
      if (!Param.FatEstReserv && especial) {
        if (estoqueWMS) {
          EstoqueDisponivel = 0;
          ValEstItem = QStringLiteral("N");
        } else {
          ConsultaEstoqueItem();
        }
        if (ValEstItem != QLatin1String("N") && EstoqueDisponivel < qtd)
          ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(dmFaturamentoItens::FatIteCorte(*this, codProd));
      }
    } else if (conv::TextoOpcional(cab, "RETDATACRITICA") != QLatin1String("S")) {
      if (estoqueWMS) {
        EstoqueDisponivel = 0;
        ValEstItem = QStringLiteral("N");
      } else {
        ValidaEstoqueItem(mudaStatusLote);
      }
      if (especial && ValEstItem != QLatin1String("N") &&
          EstoqueDisponivel < ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat()) {
        ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(dmFaturamentoItens::FatIteCorte(*this, codProd));
        if (tipMovNovo == QLatin1String("E"))
          ui::Ui().ShowMessage(QStringLiteral("Estamos ajustando a qtd da devolução para a qtd em estoque. Cód.Produto: ") +
                               QString::number(codProd) + QStringLiteral("."));
      }
    }

    // Indemnity discounts and the total of a changed quantity.
    const double qtdNeg = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    if (descIndeniz && usoProd == QLatin1String("D")) {
      const double desc = conv::NumeroOpcional(ite, "VLRDESC");
      if (Arredonda(desc, 4) == Arredonda(conv::NumeroOpcional(ite, "VLRTOT"), 4) && desc != 0) {
        SomaValor(SomaDescIndeniz, num::Dec(desc).Abs());
        conv::PoeOpcional(ite, "VLRDESC", 0.0);
      }
    } else if (usoProd != QLatin1String("D") && Arredonda(qtdNeg, 9) != Arredonda(qtdLinhaOrig, 9)) {
      conv::PoeOpcional(ite, "VLRTOT", DmEst().CalculaValorTotal(cupom, qtdNeg, conv::NumeroOpcional(ite, "VLRUNIT")));
    }

    // Fiscal-coupon notes: at most 3 decimals in quantity and unit price.
    if (cupom && !(Param.Vordaline && usoProd == QLatin1String("D"))) {
      TdmProd& prod = CriarDmProd();
      const int decVlr = prod.DecVlr(static_cast<int>(codProd));
      const int decQtd = prod.DecQtd(static_cast<int>(codProd));
      if (decVlr > 3 || decQtd > 3)
        throw Exception(QStringLiteral("Impressora fiscal permite no máximo 3 casas decimais na \r\nquantidade e no "
                                       "valor unitário do produto/serviço.\r\nProduto/Serviço: ") +
                        QString::number(codProd));
      if (!TemVolumeAlternativo(static_cast<int>(codProd), conv::TextoOpcional(ite, "CODVOL"), conv::TextoOpcional(ite, "CONTROLE"))) {
        const int decItem = DecimaisValorItemFn ? DecimaisValorItemFn() : DecimaisValorItem();
        const double q = Arredonda(ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), decQtd);
        const double u = Arredonda(conv::NumeroOpcional(ite, "VLRUNIT"), decItem);
        ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(q);
        conv::PoeOpcional(ite, "VLRUNIT", u);
        conv::PoeOpcional(ite, "VLRTOT", DmEst().CalculaValorTotal(true, q, u));
      }
    }

    // An item left without quantity leaves the note.
    const double qtdFinal = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    if (qtdFinal <= 0 && !(descIndeniz && usoProd == QLatin1String("D"))) {
      ite.Cancel();
      RetiraChaveAgrupamento(chave);
      if (!MantemPendenciaOrigem() && especial)
        dmFaturamentoItens::FatIteFechaOrigem(*this, conv::InteiroOpcional(soma, "NUNOTA"), conv::InteiroOpcional(soma, "SEQUENCIA"));
      soma.Next();
      continue;
    }
    if (qtdFinal != qtdLinhaOrig) ProporcionalizaValores(qtdFinal, qtdLinhaOrig);
    if (recalculaDesconto) CalculaDescontoItem();
    AjustaCSTIPI(ite.FindField(QStringLiteral("CSTIPI")), tipMovNovo, calcICMS);
    ite.Post();

    // Header sums.
    if (transfICMS) {
      const double qOrig = conv::NumeroOpcional(soma, colQtdL.constData());
      const num::Decimal icms = num::Dec(conv::NumeroOpcional(soma, "VLRICMS"));
      if (qOrig != 0) icmsTransferido += num::Dec(qtdFinal).Vezes(icms).Dividido(num::Dec(qOrig));
      icmsOrigem += icms;
    }
    if (usoProd != QLatin1String("D")) {
      auto v = [&ite](const char* nome) { return num::Dec(conv::NumeroOpcional(ite, nome)); };
      SomaValor(TotalValorItens, v("VLRTOT") + v("VLRIPI") - v("VLRDESC") - v("VLRREPRED"));
      SomaValor(TotalBaseICMSItens, v("BASEICMS"));
      SomaValor(TotalICMSItens, v("VLRICMS"));
    }

    // Links to every origin row the new item serves.
    const QString paiPrimeiro = conv::TextoOpcional(soma, "PRODUTO_PAI");
    const qint64 localPrimeiro = conv::InteiroOpcional(soma, "CODLOCALORIG");
    const QString controlePrimeiro = conv::TextoOpcional(soma, "CONTROLE");
    const qint64 temRecPrimeiro = conv::InteiroOpcional(soma, "TemReceituario");
    const int decVlrItem = CriarDmProd().DecVlr(static_cast<int>(codProd));
    double restante = qtdFinal;
    anteriorNota = conv::InteiroOpcional(soma, "NUNOTA");
    anteriorSeq = conv::InteiroOpcional(soma, "SEQUENCIA");
    auto pertence = [&]() {
      if (ProdutoDoReceituario() != codProd) return false;
      if (dmFaturamentoItens::FatIteTem(soma, "PRODUTO_PAI") && conv::TextoOpcional(soma, "PRODUTO_PAI") != paiPrimeiro) return false;
      if (!ModoTransbordo && !parcDiv && conv::InteiroOpcional(soma, "CODLOCALORIG") != localPrimeiro) return false;
      // The made product's item takes the lenses of every batch: its sums
      // were read over all of them.
      if (!parcDiv && !industrializado && conv::TextoOpcional(soma, "CONTROLE") != controlePrimeiro) return false;
      if (ModuloOtica && conv::InteiroOpcional(soma, "TemReceituario") != temRecPrimeiro) return false;
      if (deposito && (conv::TextoOpcional(soma, "CONTROLE") != conv::TextoOpcional(ite, "CONTROLE") ||
                       Arredonda(conv::NumeroOpcional(soma, "VLRUNIT"), decVlrItem) !=
                           Arredonda(conv::NumeroOpcional(ite, "VLRUNIT"), decVlrItem)))
        return false;
      return true;
    };
    AdiaLigacoes = adiaLigacoes && !(tipMovOrig != QLatin1String("T") && CopiaSeriesOrigem &&
                                     CriarDmProd().TipContEst(static_cast<int>(codProd)) == QLatin1String("E"));
    for (;;) {
      double servido = 0;
      if (itemAItem) {
        servido = (dmFaturamentoItens::FatIteTem(soma, "QTDTGFCOI") || ignoraAtendidos) ? 0 : qtdFinal;
      } else if (!ignoraAtendidos) {
        const double q = conv::NumeroOpcional(soma, colQtdL.constData());
        const double entregue = conv::NumeroOpcional(soma, "QTDENTREGUE");
        servido = q - entregue - conv::NumeroOpcional(soma, "QTDCONFERIDA");
        if (std::fabs(entregue) > std::fabs(q)) servido = restante;
        if ((especial || dmFaturamentoItens::FatIteTem(soma, "QTDSEPWMS")) && servido > restante) servido = restante;
      }
      restante -= servido;
      GravaLigacao(conv::InteiroOpcional(soma, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(soma, "SEQUENCIA")), ignoraAtendidos,
                   conv::TextoOpcional(soma, "FATURAR") != QLatin1String("N"), servido);
      if (mapaBens) {
        const int seqNova = static_cast<int>(conv::InteiroOpcional(ite, "SEQUENCIA"));
        mapa.append({QStringLiteral("%1|%2").arg(conv::InteiroOpcional(soma, "NUNOTA")).arg(conv::InteiroOpcional(soma, "SEQUENCIA")), seqNova});
        CopiaBensItem(conv::InteiroOpcional(cab, "NUNOTA"), seqNova, atualBem, static_cast<int>(conv::InteiroOpcional(soma, "CODPROD")),
                      static_cast<int>(conv::InteiroOpcional(soma, "SEQUENCIA")), conv::InteiroOpcional(soma, "NUNOTA"),
                      static_cast<int>(conv::InteiroOpcional(ite, "CODPROD")));
      }
      if (tipMovOrig != QLatin1String("T") && CopiaSeriesOrigem &&
          CriarDmProd().TipContEst(static_cast<int>(codProd)) == QLatin1String("E"))
        CopiaSeriesOrigem(conv::InteiroOpcional(soma, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(soma, "SEQUENCIA")));
      if (!Param.QuebraTecAnual && tipoDeposito == QLatin1String("1")) {
        soma.Next();
        break;
      }
      // A row whose lot was split stays for the next new item.
      if (!origemConsumida) break;
      soma.Next();
      if (itemAItem || soma.Eof() || !pertence()) break;
    }
    GravaLigacoesPendentes();
    AdiaLigacoes = false;

    // Status of the item when the new items are written apart.
    if (StatusItensNovos == QLatin1String("X"))
      c.ExecSQL(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = :STATUSNOTA, ATUALESTOQUE = :ATUALESTOQUE"
                               " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND STATUSNOTA = 'P'"),
                {{QStringLiteral("STATUSNOTA"), db::BoundValue{conv::TextoOpcional(cab, "STATUSNOTA"), db::FieldType::String}},
                 {QStringLiteral("ATUALESTOQUE"), conv::Int(sinal)},
                 {QStringLiteral("NUNOTA"), conv::Int(conv::InteiroOpcional(ite, "NUNOTA"))},
                 {QStringLiteral("SEQUENCIA"), conv::Int(conv::InteiroOpcional(ite, "SEQUENCIA"))}});

    // The raw material of the production order that served the item, for
    // the TOPs listed in KEP-TOPPRODOP.
    if (Param.KepTopProdOP != QLatin1String(",") &&
        (QLatin1Char(',') + Param.KepTopProdOP).contains(QLatin1Char(',') + QString::number(topNova) + QLatin1Char(',')) &&
        CriarDmProd().TemDimensoes(static_cast<int>(codProd)))
      IncluiMateriaPrimaOP(anteriorNota, static_cast<int>(anteriorSeq));
  }

  // Kit links: a new component item is linked to the new item of its kit
  // line as the origin component was to the origin kit line. The joins go
  // in this order (SQLite keeps the order of a CROSS JOIN): the origin link
  // of each new item is looked up first and is almost never a component's,
  // so the note's links are not paired with each other.
  const qint64 nuNota = conv::InteiroOpcional(cab, "NUNOTA");
  c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                           " ORDEMPROD, STATUSNOTA)"
                           " SELECT VN.NUNOTA, VN.SEQUENCIA, VN.NUNOTA, VK.SEQUENCIA, 0.0, 0.0, 0, :STATUSNOTA"
                           " FROM TGFVAR VN CROSS JOIN TGFVAR VO CROSS JOIN TGFVAR VK"
                           " WHERE VN.NUNOTA = :NUNOTA AND VN.NUNOTAORIG <> VN.NUNOTA"
                           " AND VO.NUNOTA = VN.NUNOTAORIG AND VO.SEQUENCIA = VN.SEQUENCIAORIG"
                           " AND VO.NUNOTAORIG = VO.NUNOTA AND VO.SEQUENCIAORIG <> VO.SEQUENCIA"
                           " AND VK.NUNOTA = VN.NUNOTA AND VK.NUNOTAORIG = VO.NUNOTA"
                           " AND VK.SEQUENCIAORIG = VO.SEQUENCIAORIG"
                           " AND NOT EXISTS (SELECT 1 FROM TGFVAR VX WHERE VX.NUNOTA = VN.NUNOTA"
                           " AND VX.SEQUENCIA = VN.SEQUENCIA AND VX.NUNOTAORIG = VN.NUNOTA"
                           " AND VX.SEQUENCIAORIG = VK.SEQUENCIA)"),
            {{QStringLiteral("STATUSNOTA"), db::BoundValue{conv::TextoOpcional(cab, "STATUSNOTA"), db::FieldType::String}},
             {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (mapaBens) LigaBensNota(nuNota, conv::TextoOpcional(cab, "STATUSNOTA"), mapa);

  // Import declarations of a complement, kit parents from their components,
  // and the note's volumes.
  CopiaDadosImportacao(NuNotaOrigemAtual, nuNota);  // only for a complement TOP that asks for them
  if (Param.EditMPSomPreco) TotalizaItensPai(nuNota);
  if (!Param.PreserQtdVol) {
    TQtdVol volumes(nullptr, &c);
    const double qtdVol = std::round(volumes.Soma(nuNota));
    if (cab.State() != db::DataSetState::Edit && cab.State() != db::DataSetState::Insert) cab.Edit();
    cab.FieldByName(QStringLiteral("QTDVOL")).SetAsFloat(qtdVol);
  }

  // Header values of the new note.
  if (FaturandoRemessa) {
    RecalculaTotais();
    const double vlrOrig = Arredonda(conv::NumeroOpcional(*quePesqCAB, "VLRNOTA"), 2);
    const double vlrNovo = Arredonda(conv::NumeroOpcional(cab, "VLRNOTA"), 2);
    if (vlrOrig != vlrNovo && conv::TextoOpcional(*queTOP, "USARPRECOCUSTO") == QLatin1String("Q")) {
      const QVariant seq = c.SelectValue(
          QStringLiteral("SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY VLRTOT DESC, SEQUENCIA"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      if (seq.isValid() && !seq.isNull()) {
        c.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRTOT = ROUND(CAST(VLRTOT + :DIF AS NUMERIC(18, 4)), 2)"
                                 " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("DIF"), db::BoundValue{Arredonda(vlrOrig - vlrNovo, 2), db::FieldType::Float}},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(seq.toLongLong())}});
        ite.Close();
        ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
        ite.Open();
        RecalculaTotais();
      }
    }
  } else {
    // The ICMS transfer operation adds to the discount the origin header's
    // ICMS in the share of the origin's ICMS the items took (the whole when
    // the items carry none). Any other note keeps the orders' discount as
    // they said it: the order's header ICMS is no discount of the customer.
    num::Decimal transferido;
    if (transfICMS) {
      const num::Decimal icmsCab = num::Dec(conv::NumeroOpcional(*quePesqCAB, "VLRICMS"));
      transferido = icmsOrigem.Zero() ? icmsCab : icmsTransferido.Vezes(icmsCab).Dividido(icmsOrigem);
    }
    CalcularDescPeDaNota(transferido.Arredonda(2).Valor(), TotalICMSItens, TotalBaseICMSItens,
                         TotalValorItens);
  }
}

void TdmFaturamento::GravaLigacao(qint64 nuNotaOrig, int sequenciaOrig, bool ignoraAtendidos, bool regraFechamento,
                                  double qtdAtendida) {
  db::Connection& c = Dm().dba;
  db::Query& ite = *queTGFITE;
  const qint64 nuNota = conv::InteiroOpcional(*queTGFCAB, "NUNOTA");
  const qint64 sequencia = conv::InteiroOpcional(ite, "SEQUENCIA");
  const QString statusNota = conv::TextoOpcional(*queTGFCAB, "STATUSNOTA");
  const QString tipMovOrig = quePesqTOP->Active() ? conv::TextoOpcional(*quePesqTOP, "TIPMOV") : QString();
  const QString tipMovNovo = conv::TextoOpcional(*queTOP, "TIPMOV");
  const db::BoundValue status{statusNota, db::FieldType::String};

  // Optical orders: the order's step is recorded once per order and note,
  // and the order's own links from the item follow it.
  if (!ignoraAtendidos && ModuloOtica && tipMovOrig == QLatin1String("P") && tipMovNovo == QLatin1String("V")) {
    const QString chave = QStringLiteral("%1|%2").arg(nuNota).arg(nuNotaOrig);
    if (property("dvUltimaEtapaOtica").toString() != chave) {
      DmEst().RegistraEtapaOtica(nuNotaOrig, nuNota, 8);
      setProperty("dvUltimaEtapaOtica", chave);
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA)"
                             " SELECT :NUNOTA, :SEQUENCIA, V.NUNOTA, V.SEQUENCIA, :QTD, :STATUSNOTA FROM TGFVAR V"
                             " WHERE V.NUNOTA = :NUNOTAORIG AND V.NUNOTAORIG = V.NUNOTA AND V.SEQUENCIAORIG = :SEQORIG"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
               {QStringLiteral("QTD"), db::BoundValue{qtdAtendida, db::FieldType::Float}},
               {QStringLiteral("STATUSNOTA"), status},
               {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrig)},
               {QStringLiteral("SEQORIG"), conv::Int(sequenciaOrig)}});
  }

  // The link itself; billing to the recipient or a TOP that generates the
  // recipient's shipment serves nothing yet.
  const bool semAtendimento =
      LigacaoSemAtendimento || OpcoesAtuais.FaturaDestinatario || conv::TextoOpcional(*queTOP, "GERARPARCDEST") == QLatin1String("S");
  if (AdiaLigacoes) {
    LigacoesPendentes.append(
        {nuNota, sequencia, nuNotaOrig, sequenciaOrig, semAtendimento ? 0.0 : qtdAtendida, statusNota});
  } else {
    db::Query& var = *queInsVar;
    var.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    var.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    var.ParamByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(nuNotaOrig);
    var.ParamByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(sequenciaOrig);
    var.ParamByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(semAtendimento ? 0.0 : qtdAtendida);
    db::Param& cus = var.ParamByName(QStringLiteral("CUSATEND"));
    cus.Clear();
    cus.DataType = db::FieldType::Float;
    db::Param& ordem = var.ParamByName(QStringLiteral("ORDEMPROD"));
    ordem.Clear();
    ordem.DataType = db::FieldType::Integer;
    var.ParamByName(QStringLiteral("STATUSNOTA")).SetAsString(statusNota);
    var.ExecSQL();
    // What the link served is the order's delivered quantity, written with
    // the note.
    if (!semAtendimento) RegistraEntregaPedido(c, nuNotaOrig, sequenciaOrig, qtdAtendida);
  }

  // Delivery forecasts of the origin item.
  if (conv::TextoOpcional(*queTOP, "PROVISENTREGA") == QLatin1String("S"))
    c.ExecSQL(QStringLiteral("INSERT INTO TGFDTP (NUNOTA, SEQUENCIA, SEQENTREGA, DTPREVISTA, QTD, QTDENTREGUE, CODUSU,"
                             " DTALTER)"
                             " SELECT :NUNOTA, :SEQUENCIA, D.SEQENTREGA, D.DTPREVISTA, D.QTD, 0, :CODUSU, :DTALTER"
                             " FROM TGFDTP D WHERE D.NUNOTA = :NUNOTAORIG AND D.SEQUENCIA = :SEQORIG"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
               {QStringLiteral("CODUSU"), conv::Int(Dm().CodUsuLogado)},
               {QStringLiteral("DTALTER"), db::BoundValue{os::ToQDateTime(DataFaturamento()), db::FieldType::DateTime}},
               {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaOrig)},
               {QStringLiteral("SEQORIG"), conv::Int(sequenciaOrig)}});

  // The origin item closes unless the origins keep their pending mark, or
  // it may still be billed (FATURAR not "N") outside billing from stock.
  if (!MantemPendenciaOrigem() && !(regraFechamento && !FaturamentoEspecial()))
    dmFaturamentoItens::FatIteFechaOrigem(*this, nuNotaOrig, sequenciaOrig);
}

void TdmFaturamento::GravaLigacoesPendentes() {
  if (LigacoesPendentes.isEmpty()) return;
  const QList<TLigacaoPendente> linhas = std::exchange(LigacoesPendentes, {});
  QStringList valores;
  QList<QPair<QString, db::BoundValue>> binds;
  for (int k = 0; k < linhas.size(); ++k) {
    const TLigacaoPendente& l = linhas.at(k);
    const QString n = QString::number(k);
    valores << QStringLiteral("(:NUNOTA%1, :SEQUENCIA%1, :NUNOTAORIG%1, :SEQUENCIAORIG%1, :QTDATENDIDA%1, NULL, NULL,"
                              " :STATUSNOTA%1)")
                   .arg(n);
    binds.append({QStringLiteral("NUNOTA") + n, conv::Int(l.NuNota)});
    binds.append({QStringLiteral("SEQUENCIA") + n, conv::Int(l.Sequencia)});
    binds.append({QStringLiteral("NUNOTAORIG") + n, conv::Int(l.NuNotaOrig)});
    binds.append({QStringLiteral("SEQUENCIAORIG") + n, conv::Int(l.SequenciaOrig)});
    binds.append({QStringLiteral("QTDATENDIDA") + n, db::BoundValue{l.QtdAtendida, db::FieldType::Float}});
    binds.append({QStringLiteral("STATUSNOTA") + n, db::BoundValue{l.StatusNota, db::FieldType::String}});
  }
  Dm().dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                                  " ORDEMPROD, STATUSNOTA) VALUES ") +
                       valores.join(QStringLiteral(", ")),
                   binds);
  for (const TLigacaoPendente& l : linhas) RegistraEntregaPedido(Dm().dba, l.NuNotaOrig, l.SequenciaOrig, l.QtdAtendida);
}
