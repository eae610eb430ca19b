// The links of an item to other items: the orders it serves (their served
// quantities follow a change of the item's quantity) and, inside the note,
// the raw materials of a finished item (linked to it, totalled into its
// price, discount and cost, rebuilt from a kit's composition, deleted with
// it). Everything runs inside the store's (or the deletion's) transaction.
//
// Two notes serving the same order item at once: the served quantity an
// increase takes is read with the order item's row locked, and the order's
// delivered quantity is moved by a relative update in the same transaction
// (commercial/notes/entregasPedidos), so the order is never served beyond
// its quantity and no update is lost.
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/entregasPedidos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "pricing/dmMargem.h"
#include "pricing/paramComerciais.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using num::Decimal;

namespace {
namespace frmNotaItensMateriaPrima {

const char kAcimaDoPedido[] = "A quantidade entregue não pode ser maior que a quantidade negociada.";
const char kSemPrecoTabela[] = "Produto principal TEM que ter Preço de Tabela.";
const char kLoteAutKit[] =
    "Não preparado para \"Atualização de Estoque na Confirmação\" quando o parâmetro LOTAUTKIT ligado.";
const char kExclusaoDiferida[] = "Exclusão incompatível para 'Atualização On-Line' desmarcada.";

// Detaches the store events of a dataset for a post of the rules' own and
// binds them again in every case.
struct SemEventosGravacao {
  db::DataSet& d;
  db::DataSetEvent antesEditar, antesGravar, depoisGravar;
  explicit SemEventosGravacao(db::DataSet& ds)
      : d(ds), antesEditar(ds.BeforeEdit), antesGravar(ds.BeforePost), depoisGravar(ds.AfterPost) {
    d.BeforeEdit = nullptr;
    d.BeforePost = nullptr;
    d.AfterPost = nullptr;
  }
  ~SemEventosGravacao() {
    d.BeforeEdit = antesEditar;
    d.BeforePost = antesGravar;
    d.AfterPost = depoisGravar;
  }
};

}  // namespace frmNotaItensMateriaPrima
}  // namespace

namespace fmp = frmNotaItensMateriaPrima;

// ---- served quantities of the order links ----------------------------------------------------

void TfrmNotaItensGrade::AjustaQtdAtendida(qint64 nuNota, qint64 sequencia, Decimal diferenca) {
  if (diferenca.Zero()) return;
  db::Connection& c = dsetSingle->Database();
  // The links of the item, newest origins first when the quantity went down,
  // oldest first when it went up.
  queVAR->Close();
  queVAR->SQL.last() = diferenca > Decimal() ? QStringLiteral("ORDER BY NUNOTAORIG DESC")
                                             : QStringLiteral("ORDER BY NUNOTAORIG");
  queVAR->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queVAR->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  queVAR->Open();
  struct Ligacao {
    qint64 nuNotaOrig, seqOrig;
    Decimal atendida;
  };
  QList<Ligacao> ligacoes;
  for (queVAR->First(); !queVAR->Eof(); queVAR->Next())
    ligacoes.append({conv::Inteiro(*queVAR, "NUNOTAORIG"), conv::Inteiro(*queVAR, "SEQUENCIAORIG"),
                     conv::Quantia(queVAR->FieldByName(QStringLiteral("QTDATENDIDA")).Value())});
  queVAR->Close();
  auto grava = [&](const Ligacao& l, Decimal nova) {
    c.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = :QTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                             " AND NUNOTAORIG = :NUNOTAORIG AND SEQUENCIAORIG = :SEQUENCIAORIG"),
              {{QStringLiteral("QTD"), conv::Num(nova.Valor())},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
               {QStringLiteral("NUNOTAORIG"), conv::Int(l.nuNotaOrig)},
               {QStringLiteral("SEQUENCIAORIG"), conv::Int(l.seqOrig)}});
    // The order's delivered quantity moves with its link, in the same unit
    // of work.
    RegistraEntregaPedido(c, l.nuNotaOrig, l.seqOrig, (nova - l.atendida).Valor());
  };

  if (diferenca > Decimal()) {
    // The quantity went down: the newest orders give back first.
    Decimal resta = diferenca;
    for (const Ligacao& l : ligacoes) {
      if (l.nuNotaOrig == nuNota || l.atendida.Zero()) continue;
      if (l.atendida > resta) {
        grava(l, l.atendida - resta);
        break;
      }
      resta = resta - l.atendida;
      grava(l, Decimal());
    }
    return;
  }

  // The quantity went up: the oldest orders serve first, each as far as it
  // is still open. The order item's row is locked before its open quantity
  // is read, so another note serving it waits for this one.
  Decimal resta = -diferenca;
  const QString trava = c.GetDialect().RowLockSql();
  for (const Ligacao& l : ligacoes) {
    if (l.nuNotaOrig == nuNota) continue;
    if (resta <= Decimal()) break;
    const Decimal qtdMax = conv::Quantia(c.SelectValue(
        QStringLiteral("SELECT QTDNEG - COALESCE(QTDENTREGUE, 0) AS QTDMAX FROM TGFITE"
                       " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA") +
            trava,
        {{QStringLiteral("NUNOTA"), conv::Int(l.nuNotaOrig)}, {QStringLiteral("SEQUENCIA"), conv::Int(l.seqOrig)}}));
    if (qtdMax <= Decimal()) continue;
    if (qtdMax > resta) {
      grava(l, l.atendida + resta);
      resta = Decimal();
      break;
    }
    grava(l, l.atendida + qtdMax);
    resta = resta - qtdMax;
  }
  const bool aceitaAcima = Ligado(EhCompra ? QStringLiteral("ACEITACACIMA") : QStringLiteral("ACEITAFATACIMA"));
  if (CampoTOP("EXIGECOTACAO") == QLatin1String("S") && !aceitaAcima && resta > Decimal())
    throw Exception(QString::fromUtf8(fmp::kAcimaDoPedido));
}

// ---- raw materials ----------------------------------------------------------------------------

bool TfrmNotaItensGrade::SomaMateriaPrima() const {
  return !AbaMateriaPrima && (MPSomaPrecoLogico || Ligado(QStringLiteral("EDITMPSOMAEXT")));
}

void TfrmNotaItensGrade::LigaMateriaPrimaItem(qint64 nuNota, qint64 sequencia, const QString& statusNota,
                                              qint64 seqPai) {
  db::Connection& c = dsetSingle->Database();
  const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                          {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave)
          .toLongLong() > 0)
    return;
  conv::Binds b = chave;
  b.append({QStringLiteral("SEQUENCIAORIG"), conv::Int(seqPai)});
  b.append({QStringLiteral("STATUSNOTA"), conv::Txt(statusNota)});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA)"
                           " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :SEQUENCIAORIG, 0, :STATUSNOTA)"),
            b);
}

TfrmNotaItensGrade::TSomaMP TfrmNotaItensGrade::LeSomaMP(qint64 nuNota, qint64 sequencia) {
  db::Query& q = *queSomaMP;
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  TSomaMP s;
  s.vlrTot = conv::Quantia(q.FieldByName(QStringLiteral("VLRTOT")).Value());
  s.vlrDesc = conv::Quantia(q.FieldByName(QStringLiteral("VLRDESC")).Value());
  s.custoTotal = conv::Quantia(q.FieldByName(QStringLiteral("CUSTOTOTAL")).Value());
  s.vlrExtra = conv::Quantia(q.FieldByName(QStringLiteral("VLREXTRA")).Value());
  s.qtd = q.FieldByName(QStringLiteral("QTD")).AsInteger();
  q.Close();
  return s;
}

void TfrmNotaItensGrade::CalculaValoresPelaMP(const TSomaMP& s, bool tambemExtras) {
  const Decimal qtd = Dec("QTDNEG");
  PoeDec("PERCDESC", Decimal());
  if (MPPrecoPe) {
    const Decimal unit = (s.vlrTot / qtd).Arredonda(9);
    PoeDec("VLRUNIT", unit);
    PoeDec("VLRCUS", unit);
  } else {
    const Decimal base = tambemExtras ? s.vlrExtra : s.vlrTot;
    PoeDec("VLRUNIT", (base / qtd).Arredonda(9) + Dec("VLRCUS"));
  }
  CalculaTotal();
  PoeDec("VLRDESC", s.vlrDesc.Arredonda(2));
  const Decimal base = BaseDesconto();
  if (!base.Zero()) PoeDec("PERCDESC", (Dec("VLRDESC") / base * Decimal::Inteiro(100)).Arredonda(2));
}

void TfrmNotaItensGrade::TotalizaMateriaPrima(bool jaEmEdicao, bool tambemExtras) {
  db::DataSet& ds = *dsetSingle;
  if (!ds.Active() || (ds.IsEmpty() && !Editando(ds))) return;
  // 1. In the price modes only the items sold by their composition.
  if ((MPPrecoItem || MPPrecoPe) && DmAtivo()) {
    const int codEmp = static_cast<int>(CampoCab("CODEMP").toLongLong());
    if (RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(codEmp, ProdutoAtual()) != QLatin1String("D")) return;
  }
  // 2.
  if (!SomaMateriaPrima() || Dec("QTDNEG").Zero()) return;
  // 3.
  if (!Ligado(QStringLiteral("EDITMPEXPLOD")) && Dec("VLRCUS").Zero())
    throw Exception(QString::fromUtf8(fmp::kSemPrecoTabela));
  // 4.
  const TSomaMP s = LeSomaMP(NuNota(), Campo("SEQUENCIA").AsInteger());
  if (Ligado(QStringLiteral("EDITMPEXPLOD")) && !Ligado(QStringLiteral("EDITMPSOMAEXT")) && s.qtd == 0) return;
  // 5.
  if (jaEmEdicao) {
    CalculaValoresPelaMP(s, tambemExtras);
    return;
  }
  fmp::SemEventosGravacao sem(ds);
  if (!Editando(ds)) ds.Edit();
  try {
    CalculaValoresPelaMP(s, tambemExtras);
    if (OnLine() && !(CampoTOP("CALCICMS") == QLatin1String("G") && CampoCab("STATUSNOTA") != QLatin1String("L")))
      CalculaICMS(false);
    ds.Post();
  } catch (...) {
    if (Editando(ds)) ds.Cancel();
    throw;
  }
  AplicaAlteracoesPendentes();
}

void TfrmNotaItensGrade::AtualizaSomaMPItem(qint64 sequencia) {
  db::DataSet& ds = *dsetSingle;
  if (!ds.Active() || !ds.Locate({QStringLiteral("SEQUENCIA")}, {sequencia})) return;
  TotalizaMateriaPrima(false, Ligado(QStringLiteral("EDITMPSOMAEXT")));
}

void TfrmNotaItensGrade::SomaCustoMateriaPrima(bool jaEmEdicao) {
  db::DataSet& ds = *dsetSingle;
  if (!Ligado(QStringLiteral("EDITMPSOMCUSTO")) || AbaMateriaPrima || !ds.Active() || Dec("QTDNEG").Zero()) return;
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  const TSomaMP s = LeSomaMP(NuNota(), sequencia);
  if (!(s.qtd > 0 || !Ligado(QStringLiteral("EDITMPEXPLOD")) || Ligado(QStringLiteral("EDITMPSOMAEXT")))) return;
  const Decimal custo = (s.custoTotal / Dec("QTDNEG")).Arredonda(4);
  if (custo == Dec("CUSTO")) return;
  if (jaEmEdicao) {
    PoeDec("CUSTO", custo);
    return;
  }
  const bool navegando = !Editando(ds);
  {
    fmp::SemEventosGravacao sem(ds);
    if (navegando) ds.Edit();
    try {
      PoeDec("CUSTO", custo);
      ds.Post();
    } catch (...) {
      if (Editando(ds)) ds.Cancel();
      throw;
    }
  }
  AplicaAlteracoesPendentes();
  if (GravacaoInclusao && navegando) ReabreItens(sequencia);
}

void TfrmNotaItensGrade::ExcluiMateriaPrimaItem() {
  db::Connection& c = dsetSingle->Database();
  const qint64 nuNota = NuNota();
  const qint64 sequencia = Campo("SEQUENCIA").AsInteger();
  // The raw materials, smallest cost total first.
  const QList<QVariantMap> mps = conv::Linhas(
      c,
      QStringLiteral("SELECT I.SEQUENCIA, ROUND(CAST(COALESCE(I.VLRCUS, 0) * I.QTDNEG AS NUMERIC(24, 8)), 2) AS TOTAL FROM TGFVAR V, TGFITE I"
                     " WHERE V.NUNOTA = :NUNOTA AND V.NUNOTA = V.NUNOTAORIG AND V.SEQUENCIAORIG = :SEQUENCIA"
                     " AND I.NUNOTA = :NUNOTA AND V.SEQUENCIA = I.SEQUENCIA ORDER BY 2, 1"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  for (const QVariantMap& mp : mps) {
    if (!OnLine()) throw Exception(QString::fromUtf8(fmp::kExclusaoDiferida));
    const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(mp, "SEQUENCIA"))}};
    // The raw material's own link goes with it.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND NUNOTAORIG = :NUNOTA"),
              b);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), b);
  }
}

void TfrmNotaItensGrade::PreparaMenorLocal() {
  db::Query& q = *queMenorLocal;
  const qint64 top = CampoCab("CODTIPOPER").toLongLong();
  if (topRestricoes_ != top) {
    // The TOP's location restrictions (type B), read again only when the
    // note's TOP changes. The codes are whole numbers bound as parameters,
    // never pasted into the text.
    topRestricoes_ = top;
    const QList<QVariantMap> rest =
        conv::Linhas(dsetSingle->Database(),
                     QStringLiteral("SELECT RESTRICAO, CODCOLREST FROM TGFREP WHERE CODTIPOPER = :CODTIPOPER"
                                    " AND TIPREST = 'B' ORDER BY CODCOLREST"),
                     {{QStringLiteral("CODTIPOPER"), conv::Int(top)}});
    locaisRestricao_.clear();
    for (const QVariantMap& r : rest) locaisRestricao_ << conv::Inteiro(r, "CODCOLREST");
    const bool inclui = !rest.isEmpty() && conv::Texto(rest.first(), "RESTRICAO") == QLatin1String("S");
    QStringList sql = sqlMenorLocal_;
    if (!locaisRestricao_.isEmpty()) {
      QStringList marcas;
      for (int i = 0; i < locaisRestricao_.size(); ++i) marcas << QStringLiteral(":LOCREST%1").arg(i);
      const QString condicao = QStringLiteral("AND EST.CODLOCAL ") +
                               (inclui ? QStringLiteral("IN (") : QStringLiteral("NOT IN (")) +
                               marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
      for (QString& linha : sql) linha.replace(QStringLiteral("/*COLOCAR RESTRICAO*/"), condicao);
    }
    sql << QStringLiteral("ORDER BY 1, 2");
    q.Close();
    q.SQL = sql;
  }
  q.Close();
  for (int i = 0; i < locaisRestricao_.size(); ++i)
    q.ParamByName(QStringLiteral("LOCREST%1").arg(i)).SetAsInteger(locaisRestricao_.at(i));
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(CampoCab("CODEMP").toLongLong());
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(top);
  q.ParamByName(QStringLiteral("HOJE")).SetAsDate(os::DateOf(DmAtivo() ? DmAtivo()->DataServidor() : os::Now()));
  QString status = QStringLiteral("N");
  if (DmAtivo()) {
    const QString s = DmEst().getStatusLote(CampoCab("TIPMOV"), NuNota(), ProdutoAtual(), -1, QStringLiteral("N"));
    if (!s.trimmed().isEmpty()) status = s.trimmed();
  }
  q.ParamByName(QStringLiteral("STATUSLOTE")).SetAsString(status);
}

void TfrmNotaItensGrade::ExplodeMateriaPrima() {
  TDmTSI* dm = DmAtivo();
  if (!Ligado(QStringLiteral("EDITMPEXPLOD")) || !dm) return;
  // 1. The stock effect of the components.
  int atualEst = CampoTOP("ATUALESTMP").toInt();
  if (CampoTOP("ADIARATUALEST") == QLatin1String("S")) {
    if (Ligado(QStringLiteral("LOTAUTKIT"))) throw Exception(QString::fromUtf8(fmp::kLoteAutKit));
    atualEst = 0;
  }
  // 2. An edit that left quantity, product, location and control alone.
  const TValoresIniciais& v = ValoresIniciais;
  if (!GravacaoInclusao && Dec("QTDNEG") == v.qtdNeg && Campo("CODPROD").AsInteger() == v.codProd &&
      Campo("CODLOCALORIG").AsInteger() == v.codLocal &&
      Campo("CONTROLE").AsString().trimmed() == v.controle.trimmed())
    return;
  // 3.
  const qint64 s = Campo("SEQUENCIA").AsInteger();
  const qint64 nuNota = NuNota();
  ExcluiMateriaPrimaItem();
  // 4.
  db::Query* locais = nullptr;
  if (Ligado(QStringLiteral("INFMINLOC"))) {
    PreparaMenorLocal();
    locais = queMenorLocal;
  }
  // 5.
  TdmKit& kit = DmKit();
  kit.AbreNota(nuNota);
  const bool explodiu = kit.ExplodeFormula(
      ProdutoAtual(), nuNota, static_cast<int>(Campo("CODLOCALORIG").AsInteger()), Campo("CONTROLE").AsString(),
      Campo("PENDENTE").AsString(), Campo("RESERVA").AsString(),
      CampoTOP("USARPRECOCUSTO") == QLatin1String("S") ? QStringLiteral("C") : QString(), static_cast<int>(s),
      atualEst, Campo("QTDNEG").AsFloat(), locais);
  if (!explodiu) return;
  // 6.
  if (!MPPrecoPe && !Ligado(QStringLiteral("EDITMPSOMCUSTO")) && !SomaMateriaPrima())
    RateiaPrecoKit(nuNota, static_cast<int>(s), Dec("VLRDESC"), Dec("VLRTOT"));
  // 7.
  if (MPPrecoPe || Ligado(QStringLiteral("CALCIMPMP")))
    if (TdmNumeracaoMotor* motor = MotorNumeracao()) motor->CalculaICMS(nuNota, 1);
  // 8.
  if (SomaMateriaPrima()) {
    TotalizaMateriaPrima(false, Ligado(QStringLiteral("EDITMPSOMAEXT")));
    ReabreItens(s);
  }
  // 9.
  if (Ligado(QStringLiteral("EDITMPSOMCUSTO")) && !AbaMateriaPrima) {
    SomaCustoMateriaPrima(false);
    ReabreItens(s);
  }
  AtualizaListaMP();
}

qint64 TfrmNotaItensGrade::SequenciaOrigemServico(qint64 nuNota, qint64 sequencia) {
  if (!SubFormProdutos) return 0;
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTA"
                                  " AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}})
      .toLongLong();
}

void TfrmNotaItensGrade::AtualizaItemOrigemServico(qint64 nuNota, qint64 sequencia) {
  const qint64 origem = SequenciaOrigemServico(nuNota, sequencia);
  if (origem != 0 && SubFormProdutos) SubFormProdutos->AtualizaSomaMPItem(origem);
}

void TfrmNotaItensGrade::VinculaServicosProdutos(TfrmNotaItens* produtos) {
  SubFormProdutos = dynamic_cast<TfrmNotaItensGrade*>(produtos);
}

// ---- the raw-material tab -------------------------------------------------------------------

void TfrmNotaItensGrade::ConfiguraMateriaPrima(TfrmNotaItensGrade* pai) {
  ItensPai = pai;
  if (pai) pai->ItensMP = this;
  if (EditaMP && pai) {
    // 2.1.
    if (KitTinta)
      throw Exception(QString::fromUtf8("Parâmetro \"EDITMP\" não pode ser usado com parâmetro \"KIT SUVINIL\"."));
    // 2.2. Only the raw materials of the parent's selected item.
    dsetSingle->Close();
    QStringList& sql = dsetSingle->SQL;
    for (int i = 0; i < sql.size(); ++i)
      if (sql.at(i).contains(QStringLiteral("ORDER BY"))) {
        sql.insert(i, QStringLiteral("                    AND SEQUENCIAORIG = :SEQUENCIA)"));
        sql.insert(i, QStringLiteral("                    AND NUNOTAORIG = :NUNOTA"));
        sql.insert(i, QStringLiteral("                    WHERE NUNOTA = :NUNOTA"));
        sql.insert(i, QStringLiteral("                    FROM TGFVAR "));
        sql.insert(i, QStringLiteral("  AND SEQUENCIA IN (SELECT SEQUENCIA "));
        break;
      }
    // 2.3. The parent's selected item is the master: the list follows it.
    db::DataSet& dsPai = *pai->dsetSingle;
    const db::DataSetEvent anterior = dsPai.AfterScroll;
    QPointer<TfrmNotaItensGrade> eu(this);
    dsPai.AfterScroll = [eu, anterior](db::DataSet& d) {
      if (anterior) anterior(d);
      if (eu) eu->SegueItemPai();
    };
    if (!labPai) {
      labPai = new QLabel(pagina_);
      labPai->setObjectName(QStringLiteral("labPai"));
      if (auto* caixa = pagina_ ? qobject_cast<QBoxLayout*>(pagina_->layout()) : nullptr) caixa->insertWidget(0, labPai);
    }
    labPai->setVisible(true);
    // 2.4. Always on line: each raw material is written by its own store
    // (numbered under the note's lock, inside the store's transaction),
    // which is what updates applied at once after each post amount to.
    if (popOnLine) popOnLine->setVisible(false);
    // 2.5. The totals or the total cost of the parent's raw materials.
    CriaPaineisMP();
    SegueItemPai();
    return;
  }
  if (!EditaMP && !DescIndenizacao && AbaMateriaPrima) {
    // 3. A read-only list.
    PodeIncluir = PodeAlterar = PodeExcluir = PodeProp = false;
    if (!OrdenaCentral)
      for (const char* c : {"DESCRICAO", "COMPLDESC", "MARCA"}) Oculta(c);
  }
}

void TfrmNotaItensGrade::SegueItemPai() {
  if (!ItensPai || !EditaMP) return;
  db::DataSet& pai = *ItensPai->dsetSingle;
  if (Editando(*dsetSingle)) return;
  const qint64 seqPai = pai.Active() && !pai.IsEmpty() && pai.State() == db::DataSetState::Browse
                            ? pai.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()
                            : 0;
  dsetSingle->Close();
  if (Cabecalho && Cabecalho->Active()) {
    dsetSingle->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seqPai);
    AbreItens();
  }
  if (labPai)
    labPai->setText(seqPai != 0 ? DescricaoProduto(pai.FieldByName(QStringLiteral("CODPROD")).AsInteger()) : QString());
  AtualizaPaineisMP();
}

void TfrmNotaItensGrade::CriaPaineisMP() {
  QLayout* layout = pagina_ ? pagina_->layout() : nullptr;
  if (MPPrecoPe) {
    // The sums of the parent's raw materials.
    queSoma = new db::Query(this, &dsetSingle->Database());
    queSoma->setObjectName(QStringLiteral("queSoma"));
    queSoma->SQL = {QStringLiteral("SELECT SUM(CASE WHEN USOPROD = 'S' THEN VLRTOT ELSE 0 END) AS TOTSERVICO"),
                    QStringLiteral(", SUM(CASE WHEN USOPROD = 'S' THEN 0 ELSE VLRTOT END) AS PRODBRUT"),
                    QStringLiteral(", SUM(CASE WHEN USOPROD = 'S' THEN 0 ELSE VLRTOT END) - SUM(VLRDESC) AS PRODLIQ"),
                    QStringLiteral(", SUM(VLRTOT) AS MONTBRUT"),
                    QStringLiteral(", SUM(VLRTOT - VLRDESC) AS MONTLIQ"),
                    QStringLiteral("FROM TGFITE"),
                    QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                    QStringLiteral("AND SEQUENCIA IN (SELECT SEQUENCIA FROM TGFVAR WHERE NUNOTA = :NUNOTA"),
                    QStringLiteral("AND NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA)")};
    panTotal = new QWidget(pagina_);
    panTotal->setObjectName(QStringLiteral("panTotal"));
    auto* grade = new QHBoxLayout(panTotal);
    const QList<QPair<const char*, const char*>> rotulos{{"TOTSERVICO", "Serviços"},
                                                        {"PRODBRUT", "Produtos Bruto"},
                                                        {"PRODLIQ", "Produtos Líquido"},
                                                        {"MONTBRUT", "Montante Bruto"},
                                                        {"MONTLIQ", "Montante Líquido"}};
    for (const auto& [campo, rotulo] : rotulos) {
      auto* l = new QLabel(QString::fromUtf8(rotulo), panTotal);
      auto* v = new QLabel(panTotal);
      v->setObjectName(QStringLiteral("lab") + QString::fromLatin1(campo));
      v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      v->setFrameShape(QFrame::StyledPanel);
      grade->addWidget(l);
      grade->addWidget(v, 1);
    }
    if (layout) layout->addWidget(panTotal);
    panTotal->setVisible(true);
  } else if (Ligado(QStringLiteral("KEP-CUSTOVEMMP"))) {
    // The total cost of the parent's raw materials, by the cost kind of
    // KEP-TIPOCUSTO, from each one's cost row in force today.
    QString coluna = CampoTipoCusto(static_cast<int>(Inteiro(QStringLiteral("KEP-TIPOCUSTO"))));
    if (coluna.isEmpty()) coluna = QStringLiteral("CUS.CUSREP");
    queSomaCusto = new db::Query(this, &dsetSingle->Database());
    queSomaCusto->setObjectName(QStringLiteral("queSomaCusto"));
    QStringList sql{QStringLiteral("SELECT SUM(") + coluna + QStringLiteral("* ITE.QTDNEG) AS CUSTOTOTAL"),
                    QStringLiteral("FROM TGFITE ITE, TGFCUS CUS"),
                    QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
                    QStringLiteral("AND ITE.SEQUENCIA IN (SELECT SEQUENCIA FROM TGFVAR WHERE NUNOTA = :NUNOTA"),
                    QStringLiteral("AND NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA)"),
                    QStringLiteral("AND ITE.CODPROD = CUS.CODPROD"),
                    QStringLiteral("AND ITE.CODLOCALORIG = CUS.CODLOCAL"),
                    QStringLiteral("AND ITE.CONTROLE = CUS.CONTROLE"),
                    QStringLiteral("AND ITE.CODEMP = CUS.CODEMP"),
                    QStringLiteral("AND CUS.DTATUAL = (SELECT MAX(CN.DTATUAL) FROM TGFCUS CN"),
                    QStringLiteral("  WHERE CN.CODPROD = ITE.CODPROD"),
                    QStringLiteral("  AND CN.CODLOCAL = ITE.CODLOCALORIG"),
                    QStringLiteral("  AND CN.CONTROLE = ITE.CONTROLE"),
                    QStringLiteral("  AND CN.CODEMP = ITE.CODEMP"),
                    QStringLiteral("  AND CN.DTATUAL <= :HOJE)")};
    AjustarSqlCusto(sql);
    queSomaCusto->SQL = sql;
    panCusTotMP = new QWidget(pagina_);
    panCusTotMP->setObjectName(QStringLiteral("panCusTotMP"));
    auto* linha = new QHBoxLayout(panCusTotMP);
    linha->addWidget(new QLabel(QString::fromUtf8("Custo Total das Matérias Primas"), panCusTotMP));
    auto* v = new QLabel(panCusTotMP);
    v->setObjectName(QStringLiteral("labCUSTOTOTAL"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setFrameShape(QFrame::StyledPanel);
    linha->addWidget(v, 1);
    if (layout) layout->addWidget(panCusTotMP);
    panCusTotMP->setVisible(true);
  }
}

void TfrmNotaItensGrade::AtualizaPaineisMP() {
  const qint64 seqPai = ItensPai && ItensPai->dsetSingle->Active() && !ItensPai->dsetSingle->IsEmpty()
                            ? ItensPai->dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()
                            : 0;
  auto mostra = [this](db::Query* q, QWidget* painel, const QStringList& campos, bool hoje) {
    if (!q || !painel) return;
    q->Close();
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
    q->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(
        ItensPai && ItensPai->dsetSingle->Active() && !ItensPai->dsetSingle->IsEmpty()
            ? ItensPai->dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()
            : 0);
    if (hoje)
      q->ParamByName(QStringLiteral("HOJE"))
          .SetAsDateTime(os::DateOf(DmAtivo() ? DmAtivo()->DataServidor() : os::Now()) + 1 - 1e-9);
    q->Open();
    for (const QString& c : campos)
      if (auto* l = painel->findChild<QLabel*>(QStringLiteral("lab") + c))
        l->setText(conv::Quantia(q->FieldByName(c).Value()).TextoRegional(2));
    q->Close();
  };
  Q_UNUSED(seqPai);
  if (!Cabecalho || !Cabecalho->Active()) return;
  mostra(queSoma, panTotal,
         {QStringLiteral("TOTSERVICO"), QStringLiteral("PRODBRUT"), QStringLiteral("PRODLIQ"),
          QStringLiteral("MONTBRUT"), QStringLiteral("MONTLIQ")},
         false);
  mostra(queSomaCusto, panCusTotMP, {QStringLiteral("CUSTOTOTAL")}, true);
}
