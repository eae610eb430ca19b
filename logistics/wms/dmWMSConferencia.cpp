// The conference of receivings and separations: the warehouse terminals
// count goods by bar code into TGWCOI; these checks resolve each scanned
// code, sum the counts of every expected product, compare them with what
// the notes expect and leave the divergences with their proposed actions
// and the conference state (STATUSCONF: 0 clean, 1 divergent, 3 waiting
// for a recount). The state is written only when it changes; the release
// guards run the same checks without writing anything.
#include "logistics/wms/dmWMSConferencia.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace dmWMSConferencia {

// ErrosConferencia selects lines by exact equality with the command text, so this constant is also
// a selection key: a caller that filters for recounts must pass the same string.
const QString kRecontar = QStringLiteral("Recontar");
const QString kMenorNota = QStringLiteral("Quantidade da contagem menor que quantidade informada na Nota Fiscal");
const QString kMaiorNota = QStringLiteral("Quantidade da contagem maior que quantidade informada na Nota Fiscal");
const QString kNaoContado = QStringLiteral("Produto não foi contado");
const QString kEmRecontagem = QStringLiteral("Produto enviado para recontagem");
const QString kNaoConsta = QStringLiteral("Produto contado não consta na Nota Fiscal");

// Blank and null controls become one space and others are trimmed, so "" gives " " and " A1 "
// gives "A1". The single space matches the ' ' that the item queries return for products without
// WMS control, and it is also what ExisteRecontagem binds.
QString Controle(const QString& c) { return c.trimmed().isEmpty() ? QStringLiteral(" ") : c.trimmed(); }
// Trimming both sides makes an empty control equal to the single space that Controle produces.
bool MesmoControle(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }

}  // namespace dmWMSConferencia

// ---- products and bar codes ----

const TConferenciaWMS::ProdutoConf& TConferenciaWMS::ProdutoConferencia(int codProd) {
  // Indexing creates an empty entry on first use, and lido tells whether it was loaded. The flag
  // is set even when TGFPRO has no row, so a missing product keeps empty texts and is not queried
  // again. The reference points into produtosConf_.
  ProdutoConf& p = produtosConf_[codProd];
  if (p.lido) return p;
  const QVariantMap l = conv::Linha(C(), QStringLiteral("SELECT DESCRPROD, COMPLDESC, CODVOL FROM TGFPRO WHERE CODPROD = :P"),
                                    {{QStringLiteral("P"), conv::Int(codProd)}});
  p.lido = true;
  p.descr = conv::Texto(l, "DESCRPROD");
  p.complemento = conv::Texto(l, "COMPLDESC");
  p.codVol = conv::Texto(l, "CODVOL");
  return p;
}

// Lot kept by the warehouse: WMS control "S" and control kind "L".
bool TConferenciaWMS::ProdutoLote(int codProd) {
  const TUnidadesWMS::Produto p = w_.Unidades().LinhaProduto(codProd);
  return p.tipContEstWMS == QLatin1String("S") && p.tipContEst == QLatin1String("L");
}

// The control tells counts apart unless the product has no control kind,
// no WMS control, or a kind beginning with "V".
bool TConferenciaWMS::ControleImporta(int codProd) {
  // A lot product, kind "L" with WMS control "S", passes this test, so its counts are told apart
  // by lot unless the caller of SomaContagem asks for whatever control was read.
  const TUnidadesWMS::Produto p = w_.Unidades().LinhaProduto(codProd);
  return p.tipContEst != QLatin1String("N") && p.tipContEstWMS == QLatin1String("S") &&
         !p.tipContEst.startsWith(QLatin1Char('V'));
}

// Tries the stock rows, then the alternative units, then the product reference, and stops at the
// first hit. The product comes back in codProd, while the local and control are left in localLoc_
// and controleLoc_. Those two are overwritten by every call, so callers must read them before
// looking up another code.
bool TConferenciaWMS::LocalizaProdutoCodBarra(const QString& codBarra, int& codProd, const QString& controleContado) {
  const int entrada = codProd;
  localLoc_ = 0;
  controleLoc_ = QStringLiteral(" ");
  // A blank or unknown code must come back as product 0, not as the product the caller passed in.
  // SomaContagem relies on this to keep an unresolved count away from every expected product.
  codProd = 0;
  const QString codigo = codBarra.trimmed();
  if (codigo.isEmpty()) return false;
  const conv::Binds b{{QStringLiteral("B"), conv::Txt(codigo)}};
  // One code may stand on several stock rows; the ordering makes the choice repeatable by taking
  // the lowest product and then the lowest control.
  const QVariantMap est = conv::Linha(
      C(), QStringLiteral("SELECT CODPROD, CONTROLE FROM TGFEST WHERE CODBARRA = :B ORDER BY CODPROD, CONTROLE"), b);
  if (!est.isEmpty()) {
    codProd = static_cast<int>(conv::Inteiro(est, "CODPROD"));
    controleLoc_ = dmWMSConferencia::Controle(ProdutoLote(entrada) ? controleContado : conv::Texto(est, "CONTROLE"));
    return true;
  }
  const QVariantMap voa = conv::Linha(
      C(), QStringLiteral("SELECT CODPROD, CONTROLE FROM TGFVOA WHERE CODBARRA = :B ORDER BY CODPROD, CODVOL, CONTROLE"), b);
  if (!voa.isEmpty()) {
    codProd = static_cast<int>(conv::Inteiro(voa, "CODPROD"));
    // Without WMS control "S" the control stays at the single space set above, whatever the row
    // carries. With it, a lot product reports the lot typed at the count and other products report
    // the control of the row.
    if (w_.Unidades().LinhaProduto(codProd).tipContEstWMS == QLatin1String("S"))
      controleLoc_ = dmWMSConferencia::Controle(ProdutoLote(codProd) ? controleContado : conv::Texto(voa, "CONTROLE"));
    return true;
  }
  // MIN yields null when no product has this reference, and null converts to 0, which the test
  // below takes as not found. With several matches the lowest product code wins.
  const qint64 porReferencia =
      C().SelectValue(QStringLiteral("SELECT MIN(CODPROD) FROM TGFPRO WHERE REFERENCIA = :B"), b).toLongLong();
  if (porReferencia != 0) {
    codProd = static_cast<int>(porReferencia);
    // A reference carries no control of its own, so only a lot product takes the counted one; for
    // the rest the single space stays.
    if (ProdutoLote(codProd)) controleLoc_ = dmWMSConferencia::Controle(controleContado);
    return true;
  }
  return false;
}

// ---- counts ----

void TConferenciaWMS::AbreConferencia(qint64 nuConferencia, bool todas) {
  // Fills contagens_, which SomaContagem and the loops over unexpected products read, so it must
  // run before them. Rows with product 0 or null are left out here because
  // ListaCodBarrasNaoLocalizados reports them. With todas false, rows marked DEVOLVER "S" are left
  // out too. The order by SEQUENCIA matters, since SomaContagem keeps details of the last matching
  // row.
  contagens_.clear();
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT SEQUENCIA, CODPROD, CODBARRA, CONTROLE, QTDECONF, QTDAVARIA, ACEITARDIF, DEVOLVER, "
                     "RECEBERAVARIA, CODVOLCOMPRA FROM TGWCOI WHERE NUCONFERENCIA = :C AND CODPROD <> 0 AND "
                     "COALESCE(RECONTAGEM, 'N') = 'N' AND COALESCE(IGNORAR, 'N') = 'N' AND "
                     "COALESCE(CODBARRA, ' ') <> 'FLOWRACK' AND (:TODAS = 'S' OR COALESCE(DEVOLVER, 'N') = 'N') "
                     "ORDER BY SEQUENCIA"),
      {{QStringLiteral("C"), conv::Int(nuConferencia)},
       {QStringLiteral("TODAS"), conv::Txt(todas ? QStringLiteral("S") : QStringLiteral("N"))}});
  for (const QVariantMap& l : linhas) {
    LinhaContada c;
    c.Sequencia = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    c.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    c.CodBarra = conv::Texto(l, "CODBARRA");
    c.Controle = dmWMSConferencia::Controle(conv::Texto(l, "CONTROLE"));
    c.QtdConf = conv::Quantia(l.value(QStringLiteral("QTDECONF")));
    c.QtdAvaria = conv::Quantia(l.value(QStringLiteral("QTDAVARIA")));
    c.AceitarDif = conv::Texto(l, "ACEITARDIF");
    c.Devolver = conv::Texto(l, "DEVOLVER");
    c.ReceberAvaria = conv::Texto(l, "RECEBERAVARIA");
    c.CodVolCompra = conv::Texto(l, "CODVOLCOMPRA");
    contagens_ << c;
  }
}

// Adds up the counts that resolve to this product, local and, where it matters, control; returns
// false when none does. Quantities accumulate, but the sequence, bar code, purchase unit, control
// read and Aceita are those of the last matching row. Counts of 5 and 7 with sequences 1 and 4
// give 12 with sequence 4.
bool TConferenciaWMS::SomaContagem(int codProd, int codLocal, const QString& controle, TSomaContagem& soma,
                                   bool qualquerControle) {
  soma = TSomaContagem();
  // qualquerControle switches the control comparison off. The receiving check uses it for a lot
  // product that was counted only under other lots.
  const bool importa = ControleImporta(codProd) && !qualquerControle;
  bool contou = false;
  for (const LinhaContada& c : contagens_) {
    // The code is resolved again: a code registered for another product
    // since the count counts for that product.
    int prod = c.CodProd;
    // Besides replacing prod, this call sets localLoc_ and controleLoc_, which the two tests below
    // and ControleLido use. The stored product is only the starting value; when the code no longer
    // resolves, prod becomes 0 and the count is skipped.
    LocalizaProdutoCodBarra(c.CodBarra, prod, c.Controle);
    if (prod != codProd || localLoc_ != codLocal) continue;
    if (importa && !dmWMSConferencia::MesmoControle(controleLoc_, controle)) continue;
    contou = true;
    soma.QtdContada = soma.QtdContada + c.QtdConf;
    soma.QtdAvaria = soma.QtdAvaria + c.QtdAvaria;
    soma.Sequencia = c.Sequencia;
    soma.CodBarra = c.CodBarra;
    soma.CodVolCompra = c.CodVolCompra;
    soma.ControleLido = controleLoc_;
    // True means the quantities still have to be compared: the row has neither its difference
    // accepted nor its goods marked for return. The checks skip the quantity comparison when it is
    // false.
    soma.Aceita = c.AceitarDif != QLatin1String("S") && c.Devolver != QLatin1String("S");
  }
  return contou;
}

// ---- the divergence list ----

TErroConferencia TConferenciaWMS::NovoErro(int codProd) {
  // Reads tipoConf_ and atualEstConf_, so a check must set them before it adds its first line.
  // PermiteDevolucao is filled only for receivings: "N" when the operation's stock update is "N",
  // otherwise "S", which includes an empty value.
  TErroConferencia e;
  if (tipoConf_ == QLatin1String("E")) e.PermiteDevolucao = atualEstConf_ != QLatin1String("N") ? QStringLiteral("S") : QStringLiteral("N");
  e.CodProd = codProd;
  // Product 0 stands for a code that resolved to nothing, so there is no description to look up.
  if (codProd != 0) {
    const ProdutoConf& p = ProdutoConferencia(codProd);
    e.DescrProd = p.descr;
    e.ComplDesc = p.complemento;
    e.Unidade = p.codVol;
  }
  return e;
}

// Returns copies, and positions in this filtered list differ from those in errosConf_. The methods
// that change a line take the position in errosConf_.
QList<TErroConferencia> TConferenciaWMS::ErrosConferencia(const QString& comando) const {
  QList<TErroConferencia> l;
  for (const TErroConferencia& e : errosConf_)
    if (e.Comando == comando) l << e;
  return l;
}

// linha must be an existing position in errosConf_. The checks clear and rebuild that list, so a
// position kept from an earlier run may point to another divergence or to none.
void TConferenciaWMS::AlteraComandoErro(int linha, const QString& comando) { errosConf_[linha].Comando = comando; }
void TConferenciaWMS::AlteraReceberAvaria(int linha, bool receber) {
  errosConf_[linha].ReceberAvaria = receber ? QStringLiteral("S") : QStringLiteral("N");
}

// Handles the counts stored without a product. Both outcomes add a divergence, so registering the
// code afterwards changes the message but does not make the check pass while the row still has no
// product. Lines are appended, so the caller clears errosConf_ first.
void TConferenciaWMS::ListaCodBarrasNaoLocalizados(qint64 nuConferencia) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT SEQUENCIA, CODBARRA, CONTROLE, QTDECONF FROM TGWCOI WHERE NUCONFERENCIA = :C AND "
                     "COALESCE(CODPROD, 0) = 0 AND COALESCE(IGNORAR, 'N') = 'N' AND COALESCE(CODBARRA, ' ') <> "
                     "'FLOWRACK' ORDER BY SEQUENCIA"),
      {{QStringLiteral("C"), conv::Int(nuConferencia)}});
  for (const QVariantMap& l : linhas) {
    const QString codigo = conv::Texto(l, "CODBARRA");
    int prod = 0;
    const bool achou = LocalizaProdutoCodBarra(codigo, prod, conv::Texto(l, "CONTROLE"));
    TErroConferencia e = NovoErro(achou ? prod : 0);
    e.Contagem = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
    e.CodBarra = codigo;
    e.QtdeContada = conv::Quantia(l.value(QStringLiteral("QTDECONF")));
    if (achou) {
      e.CodLocal = localLoc_;
      e.Controle = controleLoc_;
      e.Erro = QStringLiteral("Cód. de Barras: ") + codigo + QStringLiteral(" atualizado no cadastro de produtos após a contagem");
    } else {
      e.Controle = QStringLiteral(" ");
      e.Erro = QStringLiteral("Cód. de Barras: ") + codigo + QStringLiteral(" do produto não está cadastrado");
      // Only a code that is still unknown may be eliminated from the count; one that now resolves
      // keeps its product, local and control in the line.
      e.PermiteEliminar = QStringLiteral("S");
    }
    errosConf_ << e;
  }
}

// ---- state ----

bool TConferenciaWMS::GravaStatusConferencia(const QString& tipo, qint64 numero, int status) {
  // A type other than "R" is written to the separation table. The condition on the old status
  // leaves an equal value untouched, so true means that a row really changed; the null test is
  // needed because a comparison with null would never match.
  const bool rec = tipo == QLatin1String("R");
  const QString sql = rec ? QStringLiteral("UPDATE TGWREC SET STATUSCONF = :S WHERE NURECEBIMENTO = :N AND "
                                           "(STATUSCONF IS NULL OR STATUSCONF <> :S)")
                          : QStringLiteral("UPDATE TGWSEP SET STATUSCONF = :S WHERE NUSEPARACAO = :N AND "
                                           "(STATUSCONF IS NULL OR STATUSCONF <> :S)");
  return C().ExecSQL(sql, {{QStringLiteral("S"), conv::Int(status)}, {QStringLiteral("N"), conv::Int(numero)}}) > 0;
}

// Looks at the whole conference and takes every task item not yet in state "F". ExisteRecontagem
// is narrower: one product, company, local and control, and only state "A". The conference can
// therefore be in state 3 while a product's own line does not say it was sent for recount.
bool TConferenciaWMS::ExisteRecontagemAberta(qint64 nuConferencia) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWTAR TAR JOIN TGWITT ITT ON ITT.NUTAREFA = TAR.NUTAREFA "
                                        "WHERE TAR.CODTAREFA = 1 AND TAR.NUCONFERENCIA = :C AND ITT.SITUACAO <> 'F'"),
                         {{QStringLiteral("C"), conv::Int(nuConferencia)}})
             .toLongLong() > 0;
}

bool TConferenciaWMS::ExisteRecontagem(qint64 nuConferencia, int codEmp, const QString& controle, int codLocal,
                                       int codProd) {
  return C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGWTAR TAR JOIN TGWITT ITT ON ITT.NUTAREFA = TAR.NUTAREFA "
                                        "WHERE TAR.CODTAREFA = 1 AND TAR.NUCONFERENCIA = :C AND ITT.SITUACAO = 'A' AND "
                                        "ITT.CODPROD = :P AND ITT.CODEMP = :E AND ITT.CODLOCAL = :L AND ITT.CONTROLE = :CT"),
                         {{QStringLiteral("C"), conv::Int(nuConferencia)},
                          {QStringLiteral("P"), conv::Int(codProd)},
                          {QStringLiteral("E"), conv::Int(codEmp)},
                          {QStringLiteral("L"), conv::Int(codLocal)},
                          {QStringLiteral("CT"), conv::Txt(dmWMSConferencia::Controle(controle))}})
             .toLongLong() > 0;
}

// The result of a check and its state: 0 clean; 3 while a recount of the
// conference is open, else 1. Written only when it changed.
int TConferenciaWMS::FechaConferencia(bool ok, qint64 nuConferencia, const QString& tipo, qint64 numero,
                                      int statusAnterior, bool gravaEstado) {
  // The open recount is looked up only when there are divergences; a clean check gives 0 even if a
  // recount task is still open.
  const int status = ok ? 0 : (ExisteRecontagemAberta(nuConferencia) ? 3 : 1);
  if (gravaEstado && status != statusAnterior) GravaStatusConferencia(tipo, numero, status);
  return status;
}

// ---- what the notes expect ----

QList<TItemConferido> TConferenciaWMS::AbreItensRecebimento(qint64 nuRecebimento) {
  // Gives one item per product, control and unit, taking only positive WMS quantities from notes
  // with status "N" and products that use the WMS. Where the product has no WMS control the query
  // blanks the control, so notes with different controls fall into the same item.
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT ITE.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITE.CONTROLE ELSE ' ' "
                     "END AS CONTROLE, ITE.CODVOL, SUM(ITR.QTDWMS) AS QTDE, MAX(ITE.VLRIPI) AS VARIACAO "
                     "FROM TGWITER ITR JOIN TGWRXN RXN ON RXN.NURECEBIMENTO = ITR.NURECEBIMENTO AND RXN.NUNOTA = ITR.NUNOTA "
                     "JOIN TGFITE ITE ON ITE.NUNOTA = ITR.NUNOTA AND ITE.SEQUENCIA = ITR.SEQNOTA "
                     "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                     "WHERE ITR.NURECEBIMENTO = :R AND ITR.QTDWMS > 0 AND RXN.STATUSNOTA = 'N' AND PRO.UTILIZAWMS = 'S' "
                     "GROUP BY ITE.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITE.CONTROLE ELSE ' ' "
                     "END, ITE.CODVOL ORDER BY 1, 2, 3"),
      {{QStringLiteral("R"), conv::Int(nuRecebimento)}});
  // The variation of a product is the greatest its items carry.
  QHash<int, qint64> variacao;
  // This needs its own pass because the rows are split by control and unit while the variation
  // belongs to the product. Rows carrying 5 and 8 for one product must both end up with 8, and the
  // first of them is reached before the 8 is known.
  for (const QVariantMap& l : linhas) {
    const int p = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    variacao[p] = qMax(variacao.value(p, 0), static_cast<qint64>(l.value(QStringLiteral("VARIACAO")).toDouble()));
  }
  QList<TItemConferido> itens;
  for (const QVariantMap& l : linhas) {
    TItemConferido i;
    i.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    i.Controle = dmWMSConferencia::Controle(conv::Texto(l, "CONTROLE"));
    i.CodVol = conv::Texto(l, "CODVOL");
    i.Qtde = conv::Quantia(l.value(QStringLiteral("QTDE")));
    i.Variacao = variacao.value(i.CodProd);
    itens << i;
  }
  return itens;
}

// Gives one item per product and control, without splitting by unit, so the unit is the product's
// default one. Corte is the negotiated quantity less the part in QTDCONFERIDA: 10 negotiated with
// 4 there leaves 6. The expedition check uses it to decide whether an uncounted product is still
// missing.
QList<TItemConferido> TConferenciaWMS::AbreProdutosSeparacao(qint64 nuSeparacao) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT ITE.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITE.CONTROLE ELSE ' ' "
                     "END AS CONTROLE, SUM(WI.QTDWMS) AS QTDE, SUM(ITE.QTDNEG) - SUM(COALESCE(ITE.QTDCONFERIDA, 0)) AS CORTE "
                     "FROM TGWITE WI JOIN TGWSXN SXN ON SXN.NUSEPARACAO = WI.NUSEPARACAO AND SXN.NUNOTA = WI.NUNOTA "
                     "JOIN TGFITE ITE ON ITE.NUNOTA = WI.NUNOTA AND ITE.SEQUENCIA = WI.SEQNOTA "
                     "JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
                     "WHERE WI.NUSEPARACAO = :S AND SXN.STATUSNOTA = 'N' "
                     "GROUP BY ITE.CODPROD, CASE WHEN COALESCE(PRO.TIPCONTESTWMS, 'N') = 'S' THEN ITE.CONTROLE ELSE ' ' "
                     "END ORDER BY 1, 2"),
      {{QStringLiteral("S"), conv::Int(nuSeparacao)}});
  QList<TItemConferido> itens;
  for (const QVariantMap& l : linhas) {
    TItemConferido i;
    i.CodProd = static_cast<int>(conv::Inteiro(l, "CODPROD"));
    i.Controle = dmWMSConferencia::Controle(conv::Texto(l, "CONTROLE"));
    i.CodVol = w_.Unidades().CodVolPadrao(i.CodProd);
    i.Qtde = conv::Quantia(l.value(QStringLiteral("QTDE")));
    i.Corte = conv::Quantia(l.value(QStringLiteral("CORTE")));
    itens << i;
  }
  return itens;
}

// ---- the receiving check ----

bool TConferenciaWMS::ConferenciaRecebimentoOk(qint64 nuRecebimento, bool gravaEstado) {
  using namespace dmWMSConferencia;
  // NovoErro reads this, so it is set before the first divergence is created.
  tipoConf_ = QStringLiteral("E");
  const conv::Binds rb{{QStringLiteral("R"), conv::Int(nuRecebimento)}};
  const QVariantMap rec = conv::Linha(
      C(), QStringLiteral("SELECT SITUACAO, STATUSCONF, NUCONFERENCIA FROM TGWREC WHERE NURECEBIMENTO = :R"), rb);
  // The receiving's first note gives the kind of movement, the stock
  // update of its operation and the warehouse company (the destination
  // company of a transfer).
  const QVariantMap nota = conv::Linha(
      C(),
      QStringLiteral("SELECT CAB.NUNOTA, CAB.TIPMOV, CAB.CODEMP, CAB.CODEMPNEGOC, TPO.ATUALEST, TPO.TRANSFWMS "
                     "FROM TGWRXN RXN JOIN TGFCAB CAB ON CAB.NUNOTA = RXN.NUNOTA "
                     "LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = (SELECT MAX(T2.DHALTER) "
                     "FROM TGFTOP T2 WHERE T2.CODTIPOPER = CAB.CODTIPOPER) "
                     "WHERE RXN.NURECEBIMENTO = :R ORDER BY CAB.NUNOTA"),
      rb);
  atualEstConf_ = conv::Texto(nota, "ATUALEST");
  // A transfer takes its destination company only when one is filled in; otherwise the note's own
  // company is used, as for other movements.
  const int codEmp = conv::Texto(nota, "TRANSFWMS") == QLatin1String("S") && conv::Inteiro(nota, "CODEMPNEGOC") != 0
                         ? static_cast<int>(conv::Inteiro(nota, "CODEMPNEGOC"))
                         : static_cast<int>(conv::Inteiro(nota, "CODEMP"));
  codEmpConf_ = w_.EmpresaWMS(codEmp);
  const int statusAnterior = static_cast<int>(conv::Inteiro(rec, "STATUSCONF"));
  const qint64 nuConf = conv::Inteiro(rec, "NUCONFERENCIA");
  errosConf_.clear();
  ListaCodBarrasNaoLocalizados(nuConf);
  // A receiving in situation 2 without a conference has nothing to check. It returns to situation
  // 0 when writing is allowed, and the check fails without touching STATUSCONF. The update tests
  // the situation again, so a receiving that has moved on since it was read keeps its new one.
  if (conv::Inteiro(rec, "SITUACAO") == 2 && nuConf == 0) {
    if (gravaEstado)
      C().ExecSQL(QStringLiteral("UPDATE TGWREC SET SITUACAO = 0 WHERE NURECEBIMENTO = :R AND SITUACAO = 2"), rb);
    return false;
  }
  // Counts marked for return are loaded too. They make their product count as counted, but when
  // such a row is the last match its Aceita is false and the quantities are not compared.
  AbreConferencia(nuConf, true);
  const QList<TItemConferido> itens = AbreItensRecebimento(nuRecebimento);
  // Both flags come from the receiving's first note and are applied to all its items.
  const bool devolucaoVenda = conv::Texto(nota, "TIPMOV") == QLatin1String("D");
  const bool producao = NotaTemProducao(conv::Inteiro(nota, "NUNOTA"));
  for (const TItemConferido& item : itens) {
    // Builds a line with the expected quantity and control of the item. For an uncounted item the
    // sequence and quantity are forced to zero, whatever the sum holds.
    auto linha = [&](const TSomaContagem& s, bool contado) {
      TErroConferencia e = NovoErro(item.CodProd);
      e.Contagem = contado ? s.Sequencia : 0;
      e.CodBarra = s.CodBarra;
      e.QtdeNota = item.Qtde;
      e.QtdeContada = contado ? s.QtdContada : num::Decimal();
      e.QtdeAvariada = s.QtdAvaria;
      e.CodLocal = 0;
      e.Controle = item.Controle;
      e.PermiteDevolver = QStringLiteral("S");
      return e;
    };
    TSomaContagem s;
    bool contado = SomaContagem(item.CodProd, 0, item.Controle, s);
    // A lot product counted only under other lots is counted, with its lot
    // divergence.
    if (!contado && ProdutoLote(item.CodProd)) contado = SomaContagem(item.CodProd, 0, item.Controle, s, true);
    // If a recount of this item is already in state "A", the line only says so and offers no
    // command, so the same recount is not proposed twice. It remains a divergence and keeps the
    // check from passing.
    if (!contado) {
      TErroConferencia e = linha(s, false);
      if (ExisteRecontagem(nuConf, codEmpConf_, item.Controle, 0, item.CodProd)) {
        e.Erro = kEmRecontagem;
      } else {
        e.Erro = kNaoContado;
        e.PermiteRecontar = QStringLiteral("S");
        e.Comando = kRecontar;
      }
      errosConf_ << e;
      continue;
    }
    if (s.Aceita) {
      const num::Decimal contada = s.QtdContada;
      // Damaged pieces are part of the counted quantity here. With 10 expected, 10 counted and 2
      // of them damaged, this branch reports the damage; with 9 counted and 2 damaged, the
      // shortage below is reported and the 2 go along in QtdeAvariada.
      if (contada == item.Qtde && s.QtdAvaria > num::Decimal()) {
        TErroConferencia e = linha(s, true);
        e.Erro = QStringLiteral("Existem itens avariados.");
        e.PermiteRecontar = QStringLiteral("S");
        // In a sales return the damaged goods are proposed to be received and registered; in other
        // movements they are proposed to be sent back.
        if (devolucaoVenda) {
          e.Comando = QStringLiteral("Registrar avaria");
          e.ReceberAvaria = QStringLiteral("S");
        } else {
          e.Comando = QStringLiteral("Devolver avaria");
        }
        errosConf_ << e;
      } else if (contada != item.Qtde) {
        TErroConferencia e = linha(s, true);
        e.Erro = item.Qtde > contada ? kMenorNota : kMaiorNota;
        e.PermiteRecontar = QStringLiteral("S");
        e.Comando = kRecontar;
        // A production note may take the count when it lies within the
        // deviation its main formula accepts.
        if (producao) {
          // The pair holds percentages, the first below and the second above the expected
          // quantity. For 200 expected with 5 and 10, the range is 190 to 220, both ends included.
          // Being inside it only adds the option to adjust the origin: the line stays, with
          // recount as its command.
          const auto faixa = AbreFaixaFormula(item.CodProd, item.Variacao);
          const num::Decimal cem = num::Decimal::Inteiro(100);
          const num::Decimal minimo = item.Qtde * (cem - faixa.first) / cem;
          const num::Decimal maximo = item.Qtde * (cem + faixa.second) / cem;
          if (contada >= minimo && contada <= maximo) e.PermiteAjustarOrigem = QStringLiteral("S");
        }
        errosConf_ << e;
      }
      // Runs for matching quantities as well as divergent ones, whenever the last matching count
      // has no purchase unit. The gravaEstado test keeps the release guards from writing.
      if (s.CodVolCompra.isEmpty() && gravaEstado) GravaVolCompraContagem(nuConf, item.CodProd, s.CodBarra, item.CodVol);
    }
    // Independent of the quantity test, so one item can leave two lines. With lot A expected and
    // the same quantity counted only under lot B, the quantities agree and this line alone is
    // added.
    if (ProdutoLote(item.CodProd) && !MesmoControle(s.ControleLido, item.Controle)) {
      TErroConferencia e = linha(s, true);
      e.Erro = QStringLiteral("Lote informado na conferência diferente do lote informado na Nota Fiscal");
      e.ControleConf = s.ControleLido;
      e.PermiteAcertaLote = QStringLiteral("S");
      e.PermiteRecontar = QStringLiteral("S");
      e.Comando = kRecontar;
      errosConf_ << e;
    }
  }
  // Counted products the notes do not have (a lot product is compared by
  // product and local only).
  QHash<QString, int> naoConsta;
  // Each count is resolved again, and one that matches no expected item becomes a divergence. A
  // count whose code no longer resolves has product 0 and so ends up here.
  for (const LinhaContada& c : contagens_) {
    // A difference already accepted is not raised again.
    if (c.AceitarDif == QLatin1String("S")) continue;
    int prod = c.CodProd;
    LocalizaProdutoCodBarra(c.CodBarra, prod, c.Controle);
    // Lots are left out of this comparison because the loop above has already reported a wrong lot
    // against its item.
    const bool lote = prod != 0 && ProdutoLote(prod);
    bool esperado = false;
    for (const TItemConferido& item : itens)
      if (item.CodProd == prod && localLoc_ == 0 && (lote || MesmoControle(item.Controle, controleLoc_))) esperado = true;
    if (esperado) continue;
    // Counts of the same product, control and bar code share one line: counts of 3 and 4 become a
    // single divergence of 7 with the later sequence. The map holds the position of that line in
    // errosConf_, which stays valid because the loop only appends.
    const QString chave = QString::number(prod) + QLatin1Char('|') + controleLoc_ + QLatin1Char('|') + c.CodBarra;
    if (naoConsta.contains(chave)) {
      TErroConferencia& e = errosConf_[naoConsta.value(chave)];
      e.QtdeContada = e.QtdeContada + c.QtdConf;
      e.QtdeAvariada = e.QtdeAvariada + c.QtdAvaria;
      e.Contagem = c.Sequencia;
      continue;
    }
    TErroConferencia e = NovoErro(prod);
    e.Contagem = c.Sequencia;
    e.CodBarra = c.CodBarra;
    e.CodLocal = localLoc_;
    e.Controle = controleLoc_;
    e.QtdeContada = c.QtdConf;
    e.QtdeAvariada = c.QtdAvaria;
    e.Erro = kNaoConsta;
    e.PermiteRecontar = QStringLiteral("S");
    e.Comando = kRecontar;
    e.PermiteEliminar = QStringLiteral("S");
    e.PermiteDevolver = QStringLiteral("S");
    // The size is taken before the append because it is the position the new line is about to get.
    naoConsta.insert(chave, static_cast<int>(errosConf_.size()));
    errosConf_ << e;
  }
  // Every line counts against the result, including those that only say a recount is under way.
  const bool ok = errosConf_.isEmpty();
  FechaConferencia(ok, nuConf, QStringLiteral("R"), nuRecebimento, statusAnterior, gravaEstado);
  return ok;
}

// ---- the expedition check ----

bool TConferenciaWMS::ConferenciaExpedicaoOk(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado) {
  using namespace dmWMSConferencia;
  tipoConf_ = QStringLiteral("S");
  const conv::Binds sb{{QStringLiteral("S"), conv::Int(nuSeparacao)}};
  const QVariantMap sep = conv::Linha(
      C(),
      QStringLiteral("SELECT SEP.SITUACAO, SEP.STATUSCONF, SEP.FLOWRACK, SEP.CODAREASEP, SEP.NUMNOTA, SEP.CODDOCA, "
                     "(SELECT MIN(CAB.CODEMP) FROM TGWSXN SXN JOIN TGFCAB CAB ON CAB.NUNOTA = SXN.NUNOTA WHERE "
                     "SXN.NUSEPARACAO = SEP.NUSEPARACAO) AS CODEMP FROM TGWSEP SEP WHERE SEP.NUSEPARACAO = :S"),
      sb);
  codEmpConf_ = w_.EmpresaWMS(static_cast<int>(conv::Inteiro(sep, "CODEMP")));
  // Separations flagged FLOWRACK are handed to their own check. This happens after tipoConf_ and
  // codEmpConf_ are set but before errosConf_ is cleared here.
  if (conv::Texto(sep, "FLOWRACK") == QLatin1String("S"))
    return ConfereSeparacaoPortaPalete(nuSeparacao, nuConferencia, gravaEstado);
  const int statusAnterior = static_cast<int>(conv::Inteiro(sep, "STATUSCONF"));
  errosConf_.clear();
  ListaCodBarrasNaoLocalizados(nuConferencia);
  // Unlike in the receiving check, counts marked for return are not loaded, so a product that has
  // only such counts is treated as not counted.
  AbreConferencia(nuConferencia, false);
  const QList<TItemConferido> produtos = AbreProdutosSeparacao(nuSeparacao);
  for (const TItemConferido& item : produtos) {
    TSomaContagem s;
    const bool contado = SomaContagem(item.CodProd, 0, item.Controle, s);
    // The line is prepared before it is known whether there is a divergence; each continue below
    // that comes without an append discards it.
    TErroConferencia e = NovoErro(item.CodProd);
    e.CodLocal = 0;
    e.Controle = item.Controle;
    e.QtdeNota = item.Qtde;
    e.PermiteDevolver = QStringLiteral("S");
    if (!contado) {
      // Whatever is still to go and was not counted is a divergence;
      // a product cut entirely has nothing left to count.
      if (item.Qtde <= num::Decimal() || item.Corte <= num::Decimal()) continue;
      e.Contagem = 0;
      if (ExisteRecontagem(nuConferencia, codEmpConf_, item.Controle, 0, item.CodProd)) {
        e.Erro = kEmRecontagem;
      } else {
        e.Erro = kNaoContado;
        e.PermiteRecontar = QStringLiteral("S");
        e.Comando = kRecontar;
      }
      errosConf_ << e;
      continue;
    }
    // Here damaged pieces do not satisfy the order, so the net count is compared. With 10
    // expected, 12 counted with 2 damaged is clean, while 10 counted with 2 damaged is a
    // divergence.
    if (!s.Aceita || item.Qtde == s.QtdContada - s.QtdAvaria) continue;
    e.Contagem = s.Sequencia;
    e.CodBarra = s.CodBarra;
    e.QtdeContada = s.QtdContada;
    e.QtdeAvariada = s.QtdAvaria;
    e.PermiteRecontar = QStringLiteral("S");
    e.Comando = kRecontar;
    // Damage is tested first, so any damaged piece decides the message, even with a gross count
    // above or below the expected one. In the branches after it the net count equals the gross
    // count, and since it differs from the expected quantity, the last branch can only mean too
    // many. The cancelled quantity is looked up for damage and for excess, not for a shortage.
    if (s.QtdAvaria > num::Decimal()) {
      e.Erro = QStringLiteral("Existem itens avariados");
      e.QtdeCancelada = QtdeCanceladaSeparacao(nuSeparacao, item.CodProd, item.Controle, 0);
    } else if (item.Qtde > s.QtdContada) {
      e.Erro = kMenorNota;
    } else {
      e.Erro = kMaiorNota;
      e.QtdeCancelada = QtdeCanceladaSeparacao(nuSeparacao, item.CodProd, item.Controle, 0);
    }
    errosConf_ << e;
  }
  QHash<QString, int> naoConsta;
  for (const LinhaContada& c : contagens_) {
    if (c.AceitarDif == QLatin1String("S")) continue;
    int prod = c.CodProd;
    LocalizaProdutoCodBarra(c.CodBarra, prod, c.Controle);
    bool esperado = false;
    // Controls are compared for lot products too, unlike in the receiving check. If lot A is
    // expected and only lot B was counted, lot B is listed here as not on the note, and lot A is
    // listed above as not counted while it is still to go.
    for (const TItemConferido& item : produtos)
      if (item.CodProd == prod && localLoc_ == 0 && (!ControleImporta(prod) || MesmoControle(item.Controle, controleLoc_)))
        esperado = true;
    if (esperado) continue;
    const QString chave = QString::number(prod) + QLatin1Char('|') + controleLoc_ + QLatin1Char('|') + c.CodBarra;
    if (naoConsta.contains(chave)) {
      TErroConferencia& e = errosConf_[naoConsta.value(chave)];
      e.QtdeContada = e.QtdeContada + c.QtdConf;
      e.Contagem = c.Sequencia;
      continue;
    }
    TErroConferencia e = NovoErro(prod);
    e.Contagem = c.Sequencia;
    e.CodBarra = c.CodBarra;
    e.CodLocal = localLoc_;
    e.Controle = controleLoc_;
    e.QtdeContada = c.QtdConf;
    e.Erro = kNaoConsta;
    e.PermiteRecontar = QStringLiteral("S");
    e.Comando = kRecontar;
    e.PermiteEliminar = QStringLiteral("S");
    e.PermiteDevolver = QStringLiteral("S");
    naoConsta.insert(chave, static_cast<int>(errosConf_.size()));
    errosConf_ << e;
  }
  const bool ok = errosConf_.isEmpty();
  // Labels are produced only after a clean check that may write; the release guards pass
  // gravaEstado as false and skip all of this.
  if (ok && gravaEstado) {
    const QString tipoArea =
        C().SelectValue(QStringLiteral("SELECT TIPOSEP FROM TGWARS WHERE CODAREASEP = :A"),
                        {{QStringLiteral("A"), conv::Int(conv::Inteiro(sep, "CODAREASEP"))}})
            .toString()
            .trimmed();
    const qint64 situacao = conv::Inteiro(sep, "SITUACAO");
    // Volumes are registered only for area type "P", with a note number, in situation 7, and only
    // while the separation has no labels yet, so repeating a clean check does not ask for them
    // twice.
    if (par_.ImpEtiqVolConf && tipoArea == QLatin1String("P") && conv::Inteiro(sep, "NUMNOTA") != 0 && situacao == 7 &&
        !SeparacaoTemEtiquetas(nuSeparacao)) {
      RegistraVolumesSeparacao(nuSeparacao);
    } else if (par_.ImpEtiqSepOC && tipoArea == QLatin1String("L")) {
      // The separation waits at the dock while the load order's labels are
      // produced; when they fail it goes back to where it was.
      C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET SITUACAO = 5 WHERE NUSEPARACAO = :S"), sb);
      try {
        RegistraEtiquetasDoca(static_cast<int>(conv::Inteiro(sep, "CODDOCA")));
      } catch (const Exception& e) {
        // Restores the situation read at the start of the check, since the update before the try
        // has already replaced it with 5.
        C().ExecSQL(QStringLiteral("UPDATE TGWSEP SET SITUACAO = :SIT WHERE NUSEPARACAO = :S"),
                    {{QStringLiteral("SIT"), conv::Int(situacao)}, {QStringLiteral("S"), conv::Int(nuSeparacao)}});
        ui::ShowMessage(QStringLiteral("Nro.Separação: %1. Erro na geração das etiquetas de volume por OC.\n\r")
                            .arg(nuSeparacao) +
                        e.Message());
        // Leaves before FechaConferencia, so STATUSCONF keeps its former value. The result is
        // false although errosConf_ is empty, so callers must go by the return value and not by
        // the list.
        return false;
      }
    }
  }
  // Comes after the label step so that state 0 is stored only once the labels due have been
  // produced without an Exception.
  FechaConferencia(ok, nuConferencia, QStringLiteral("S"), nuSeparacao, statusAnterior, gravaEstado);
  return ok;
}
