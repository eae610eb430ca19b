/*
 * Turns the quantities still pending on a set of notes into one transfer note. Rows are first
 * loaded per company, product and origin location, checked one at a time, and then passed back
 * with a typed quantity and destination. The write trusts none of the loaded figures: it locks the
 * origin notes, reads pending quantities and stock again, repeats the row checks and only then
 * inserts the header. Items go through the products tab, opened on that header, so the header has
 * to exist first. The list of origin items read under the lock is shared by all rows and run down
 * as they are served.
 */
#include "commercial/central/transferencia.h"

#include <QHash>
#include <QMap>
#include <QWidget>
#include <memory>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/dmNumeracao.h"
#include "base/servicos/frmNotaItens.h"
#include "base/sqltexto.h"
#include "commercial/central/conferenciaNota.h"
#include "commercial/central/conferenciaRegras.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace transferencia {

namespace transferenciaNota {

using conv::Binds;

// Goes through double, so a null or invalid value becomes zero rather than an error.
num::Decimal Dec(const QVariant& v) { return num::Decimal::De(v.toDouble()); }
db::BoundValue DecBind(num::Decimal v) { return {v.Valor(), db::FieldType::Float}; }

// The caller qualifies the column, so the same condition fits queries with and without the ITE
// alias. The text goes into the SQL while the codes travel apart: they still have to be bound, by
// VinculaCodigos on a query or ValoresCodigos on a direct select.
TCondicaoCodigos Notas(const QString& coluna, const QList<qint64>& notas) {
  return CondicaoListaCodigos(coluna, notas, QStringLiteral("NOTA"), 1000);
}

// The pending origin items of the notes (positive sequences), by note: what
// each one still has to serve, less what notes not yet confirmed already
// took of it.
struct TOrigemItem {
  int CodProd = 0, CodLocal = 0;
  // Its Restante starts as the pending quantity and shrinks as rows of the new note are served.
  conferencia::TOrigem Origem;
  // Both are for the whole item, not its pending part, so that their ratio is the item's net unit
  // price however much was already delivered.
  num::Decimal ValorLiquido, QtdNeg;
};
QList<TOrigemItem> OrigensPendentes(TDmTSI& dm, const QList<qint64>& notas) {
  const TCondicaoCodigos cond = Notas(QStringLiteral("ITE.NUNOTA"), notas);
  db::Query q(nullptr, &dm.dba);
  // With 10 on the item, 3 delivered and 2 taken by a note whose status is not 'L', PENDENTE is 5.
  // The WHERE clause looks at deliveries alone, so an item wholly taken by unconfirmed notes still
  // comes back, with nothing left. Links of a note to itself are not counted as taken. The order
  // by note and sequence is the order in which items are later served.
  q.SQL = {QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, COALESCE(ITE.CODLOCALORIG, 0) AS CODLOCAL,"),
           QStringLiteral(" ITE.QTDNEG, COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) AS VLRLIQ,"),
           QStringLiteral(" ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) - COALESCE((SELECT SUM(VAR.QTDATENDIDA)"),
           QStringLiteral("   FROM TGFVAR VAR JOIN TGFCAB NOVA ON NOVA.NUNOTA = VAR.NUNOTA"),
           QStringLiteral("   WHERE VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"),
           QStringLiteral("   AND VAR.NUNOTA <> VAR.NUNOTAORIG AND NOVA.STATUSNOTA <> 'L'), 0) AS PENDENTE"),
           QStringLiteral("FROM TGFITE ITE WHERE ") + cond.Texto,
           QStringLiteral("AND ITE.SEQUENCIA > 0 AND ITE.PENDENTE = 'S' AND ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) > 0"),
           QStringLiteral("ORDER BY ITE.NUNOTA, ITE.SEQUENCIA")};
  VinculaCodigos(q, cond);
  q.Open();
  QList<TOrigemItem> r;
  for (; !q.Eof(); q.Next()) {
    TOrigemItem o;
    o.CodProd = conv::InteiroCurto(q, "CODPROD");
    o.CodLocal = conv::InteiroCurto(q, "CODLOCAL");
    o.Origem = {conv::Inteiro(q, "NUNOTA"), conv::InteiroCurto(q, "SEQUENCIA"), conv::Quantia(q, "PENDENTE")};
    o.ValorLiquido = conv::Quantia(q, "VLRLIQ");
    o.QtdNeg = conv::Quantia(q, "QTDNEG");
    r.append(o);
  }
  return r;
}

// The sum is zero when the location has no stock row, and it can be negative when more is reserved
// than is in stock. Rows held under a partner (CODPARC other than 0) are left out.
num::Decimal EstoqueLocal(TDmTSI& dm, int codEmp, int codProd, int codLocal) {
  return Dec(dm.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(ESTOQUE - COALESCE(RESERVADO, 0)), 0) FROM TGFEST WHERE CODEMP = :CODEMP"
                     " AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL AND CODPARC = 0"),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal)}}));
}

// The products tab of the new note, as the note header would hold it: its
// items are stored by the tab's own rules (which also write each item's
// destination row), all of them in one batch of the caller's transaction.
class TAbaTransferencia {
 public:
  // The header row must already be inserted, because both its operation type and the version date
  // of that type are read back from it to find the TGFTOP row.
  TAbaTransferencia(TDmTSI& dm, qint64 nuNota) : cab_(nullptr, &dm.dba), top_(nullptr, &dm.dba) {
    cab_.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
    cab_.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab_.Open();
    top_.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")};
    top_.ParamByName(QStringLiteral("CODTIPOPER")).SetValue(cab_.FieldByName(QStringLiteral("CODTIPOPER")).Value());
    top_.ParamByName(QStringLiteral("DHALTER")).SetValue(cab_.FieldByName(QStringLiteral("DHTIPOPER")).Value());
    // Set after the value, so that the parameter is bound as a full date and time, which the
    // equality on DHALTER needs.
    top_.ParamByName(QStringLiteral("DHALTER")).DataType = db::FieldType::DateTime;
    top_.Open();
    aba_.reset(CriaNotaItens(TfrmNotaItens::TTipoAba::Produtos, &pagina_));
    if (!aba_ || !aba_->Itens())
      throw Exception(QStringLiteral("Aconteceu algum problema na inclusão do item."));
    // The tab keeps pointers to the header, the page and the TGFTOP row, so these members must
    // outlive it.
    aba_->Cabecalho = &cab_;
    aba_->Anfitriao = &pagina_;
    aba_->Configura(QLatin1Char('T'), nullptr, false, false, false, false, &top_);
    aba_->AtualizaItens();
    // Opened last, once the tab is configured and its items are loaded. Items posted from here on
    // belong to the batch until Confirma.
    lote_ = aba_->IniciaLote();
  }
  // Stores one item and answers its sequence.
  int Inclui(const TLinhaTransf& l, num::Decimal vlrUnit) {
    db::DataSet& itens = *aba_->Itens();
    itens.Append();
    try {
      // These go through Poe because a field may be locked for typing at this point.
      Poe(itens, "CODPROD", l.CodProd);
      Poe(itens, "CODLOCALORIG", l.CodLocalOrig);
      Poe(itens, "CODLOCALDEST", l.LocalDest);
      Poe(itens, "QTDNEG", l.QtdeTransf.Valor());
      Poe(itens, "VLRUNIT", vlrUnit.Valor());
      itens.Post();
    } catch (...) {
      // A failed row is dropped from the dataset before the error goes on, so it does not stay
      // there half edited. After a Post that already returned to browsing there is nothing to
      // cancel.
      if (itens.State() != db::DataSetState::Browse) itens.Cancel();
      throw;
    }
    // Read after Post, from the row just stored; the caller needs it to link the item to its
    // origins.
    return static_cast<int>(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  }
  // The batch is released once confirmed, so a second call does nothing. If an error skips this
  // call, the batch is destroyed unconfirmed along with the object.
  void Confirma() {
    if (lote_) lote_->Confirma();
    lote_.reset();
  }

 private:
  // A value written past the field's typing lock (the destination location
  // is shown read-only once the item has it).
  static void Poe(db::DataSet& ds, const char* campo, const QVariant& v) {
    db::Field& f = ds.FieldByName(QLatin1String(campo));
    // The former state is put back on both the normal and the failing path, so one write does not
    // leave the field open for typing.
    const bool somenteLeitura = f.ReadOnly;
    f.ReadOnly = false;
    try {
      f.SetValue(v);
    } catch (...) {
      f.ReadOnly = somenteLeitura;
      throw;
    }
    f.ReadOnly = somenteLeitura;
  }
  // Members are destroyed in reverse order of declaration: the batch, then the tab, then the
  // datasets and the page it points to. Keep this order when adding members.
  QWidget pagina_;
  TTovQuery cab_, top_;
  std::unique_ptr<TfrmNotaItens> aba_;
  std::unique_ptr<TfrmNotaItens::TLote> lote_;
};

}  // namespace transferenciaNota

using namespace transferenciaNota;

// Counts the distinct combinations of partner, TOP and company. Two notes of the same partner and
// TOP but of companies 1 and 2 give 2 and are refused; no matching note gives 0 and passes. The
// mode changes which company column is compared and which message is shown.
void ValidaNotas(TDmTSI& dm, const QList<qint64>& notas, bool modoEmpresaDestino) {
  const TCondicaoCodigos cond = Notas(QStringLiteral("NUNOTA"), notas);
  const QString emp = modoEmpresaDestino ? QStringLiteral("CODEMPNEGOC") : QStringLiteral("CODEMP");
  const qint64 n =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT CODPARC, CODTIPOPER, %1 FROM TGFCAB"
                                      " WHERE %2) X")
                           .arg(emp, cond.Texto),
                       ValoresCodigos(cond))
          .toLongLong();
  if (n > 1)
    throw Exception(modoEmpresaDestino
                        ? QStringLiteral("Só é permitido gerar transferência de notas da mesma Empresa Destino, TOP e "
                                         "Parceiro.")
                        : QStringLiteral("Só é permitido gerar transferência de notas da mesma Empresa, TOP e Parceiro."));
}

QList<TLinhaTransf> CarregaItens(TDmTSI& dm, const QList<qint64>& notas) {
  const TCondicaoCodigos cond = Notas(QStringLiteral("ITE.NUNOTA"), notas);
  db::Query q(nullptr, &dm.dba);
  // Transfer notes contribute their negative sequences and other notes their positive ones, so a
  // transfer's two sides are not added together. The pending quantity here does not discount what
  // unconfirmed notes took, so a quantity accepted on these rows can still be refused when the
  // note is written.
  q.SQL = {QStringLiteral("SELECT ITE.CODEMP, ITE.CODPROD, PRO.DESCRPROD, PRO.USALOCAL,"),
           QStringLiteral(" COALESCE(ITE.CODLOCALORIG, 0) AS CODLOCALORIG,"),
           QStringLiteral(" SUM(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) AS QTDNEG,"),
           QStringLiteral(" SUM(COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0)) AS VLRLIQ, SUM(ITE.QTDNEG) AS QTDTOTAL"),
           QStringLiteral("FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
           QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral("WHERE ") + cond.Texto,
           QStringLiteral("AND ITE.PENDENTE = 'S' AND ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0) > 0"),
           QStringLiteral("AND ((CAB.TIPMOV = 'T' AND ITE.SEQUENCIA < 0) OR (CAB.TIPMOV <> 'T' AND ITE.SEQUENCIA > 0))"),
           QStringLiteral("GROUP BY ITE.CODEMP, ITE.CODPROD, PRO.DESCRPROD, PRO.USALOCAL, COALESCE(ITE.CODLOCALORIG, 0)"),
           QStringLiteral("ORDER BY ITE.CODPROD, COALESCE(ITE.CODLOCALORIG, 0)")};
  VinculaCodigos(q, cond);
  q.Open();
  QList<TLinhaTransf> linhas;
  for (; !q.Eof(); q.Next()) {
    TLinhaTransf l;
    l.CodEmp = conv::InteiroCurto(q, "CODEMP");
    l.CodProd = conv::InteiroCurto(q, "CODPROD");
    l.DescrProd = conv::Texto(q, "DESCRPROD");
    l.UsaLocal = conv::Texto(q, "USALOCAL");
    l.CodLocalOrig = conv::InteiroCurto(q, "CODLOCALORIG");
    l.QtdNeg = conv::Quantia(q, "QTDNEG");
    // Net value and quantity are both summed over whole items: 100 for 10 units and 60 for 5 units
    // give 160 / 15. This is a fallback price, rounded to two places where it is used.
    l.VlrUnitLiqMed = conv::Quantia(q, "VLRLIQ") / conv::Quantia(q, "QTDTOTAL");
    linhas.append(l);
  }
  q.Close();
  if (linhas.isEmpty()) throw Exception(QStringLiteral("Não existe quantidade de produto pendente para transferência."));
  // One stock query per row, run after the item query is closed.
  for (TLinhaTransf& l : linhas) l.QtdEst = EstoqueLocal(dm, l.CodEmp, l.CodProd, l.CodLocalOrig);
  return linhas;
}

// Expects QtdNeg and QtdEst to be filled in. The first failing check decides the message: with 8
// pending and 5 in stock, typing 6 passes the pending check and fails on stock, while 9 fails on
// pending.
void ValidaLinha(const TLinhaTransf& l) {
  if (l.QtdeTransf < num::Decimal()) throw Exception(QStringLiteral("Não é permitido informar valores negativo."));
  if (l.QtdeTransf > l.QtdNeg)
    throw Exception(QStringLiteral("Quantidade a transferir não pode ser maior que a quantidade."));
  if (l.QtdeTransf > l.QtdEst) throw Exception(QStringLiteral("Estoque neste local insuficiente para transferência."));
  // Any value other than "N", an empty one included, counts as using locations and makes the
  // destination mandatory.
  if (l.UsaLocal != QLatin1String("N") && l.LocalDest == 0)
    throw Exception(QStringLiteral("Local de Destino deve ser informado."));
  if (l.UsaLocal == QLatin1String("N") && l.LocalDest != 0)
    throw Exception(QStringLiteral("Não informe local para este produto, pois o produto não utiliza local."));
}

qint64 GravaNotaTransferencia(TDmTSI& dm, const QList<qint64>& notas, const TDestino& destino,
                              const QList<TLinhaTransf>& linhas) {
  if (destino.CodEmpDest == 0) throw Exception(QStringLiteral("Campo Empresa deve estar preenchido."));
  if (destino.CodParc == 0) throw Exception(QStringLiteral("Campo Parceiro deve estar preenchido."));
  if (destino.CodTipOper == 0) throw Exception(QStringLiteral("Campo TOP deve estar preenchido."));
  // Declared outside the transaction's function, which fills it in, so the number can be returned
  // afterwards.
  qint64 nuNota = 0;
  dm.dba.InOwnTransaction([&] {
    // The origin notes are locked, in one order for every user, before their
    // pending quantities and the stock are read again.
    const TCondicaoCodigos cond = Notas(QStringLiteral("NUNOTA"), notas);
    // The selected values are discarded; the statement runs for its locks. With a common order,
    // two users whose notes overlap wait for one another instead of deadlocking.
    dm.dba.SelectColumn(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE ") + cond.Texto +
                            QStringLiteral(" ORDER BY NUNOTA") + dm.dba.GetDialect().RowLockSql(),
                        ValoresCodigos(cond));
    // Must come after the locks, otherwise another user could take the same quantities between the
    // reading and the write.
    QList<TOrigemItem> origens = OrigensPendentes(dm, notas);
    num::Decimal total;
    for (const TLinhaTransf& l : linhas) {
      if (l.QtdeTransf <= num::Decimal()) continue;
      TLinhaTransf atual = l;
      // The loaded pending quantity is replaced by the sum of what matching origin items have
      // left. Items with 4 and 3 left allow 7, so 8 is refused; with no matching item the sum
      // stays zero and the row is refused too.
      atual.QtdNeg = {};
      for (const TOrigemItem& o : std::as_const(origens))
        if (o.CodProd == l.CodProd && o.CodLocal == l.CodLocalOrig) atual.QtdNeg += o.Origem.Restante;
      atual.QtdEst = EstoqueLocal(dm, l.CodEmp, l.CodProd, l.CodLocalOrig);
      ValidaLinha(atual);
      total += l.QtdeTransf;
    }
    // Also catches an empty list, so the header below can rely on there being a first row.
    if (total.Zero()) throw Exception(QStringLiteral("Não é possivel gerar uma transferencia sem quantidade de produto"));

    const TDateTime agora = dm.DataHoraServidor();
    // Picks the version of the TOP in force at the server's time: with versions from 9:00 and
    // 11:00, a note made at 10:00 gets the 9:00 one. MAX over no rows gives null, which is refused
    // below.
    const QVariant dhTop = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP AND DHALTER <= :DH"),
        {{QStringLiteral("TOP"), conv::Int(destino.CodTipOper)}, {QStringLiteral("DH"), conv::DataHora(agora)}});
    if (!dhTop.isValid() || dhTop.isNull()) throw Exception(QStringLiteral("Campo TOP deve estar preenchido."));
    nuNota = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
    // Shared by the header and the links. As it is not 'L', OrigensPendentes counts this note's
    // links as already taken when a later transfer reads the same origins.
    const QString status = QStringLiteral("A");
    dm.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV,"
                       " STATUSNOTA, NUMNOTA, DTNEG, DTMOV, DTENTSAI, PENDENTE, APROVADO, VLRNOTA, CODUSU, DTALTER)"
                       " VALUES (:NUNOTA, :CODEMP, :CODEMPNEGOC, :CODPARC, :TOP, :DHTOP, 'T', :STATUS, 0, :DIA, :DIA2,"
                       " :DIA3, 'S', 'N', 0, :CODUSU, :AGORA)"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("CODEMP"), conv::Int(linhas.first().CodEmp)},
         {QStringLiteral("CODEMPNEGOC"), conv::Int(destino.CodEmpDest)},
         {QStringLiteral("CODPARC"), conv::Int(destino.CodParc)},
         {QStringLiteral("TOP"), conv::Int(destino.CodTipOper)},
         {QStringLiteral("DHTOP"), {dhTop, db::FieldType::DateTime}},
         {QStringLiteral("STATUS"), conv::Txt(status)},
         {QStringLiteral("DIA"), conv::Dia(agora)},
         {QStringLiteral("DIA2"), conv::Dia(agora)},
         {QStringLiteral("DIA3"), conv::Dia(agora)},
         {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
         {QStringLiteral("AGORA"), conv::DataHora(agora)}});

    // Created after the insert, because its constructor reads the header back.
    TAbaTransferencia aba(dm, nuNota);
    for (const TLinhaTransf& l : linhas) {
      if (l.QtdeTransf <= num::Decimal()) continue;
      // Served from the origin items of the same product and location, in
      // note order, each one no further than what it has left.
      QList<conferencia::TOrigem> servidas;
      // Position in origens of each entry of servidas, needed to carry the remainders back.
      QList<int> indices;
      for (int i = 0; i < origens.size(); ++i)
        if (origens.at(i).CodProd == l.CodProd && origens.at(i).CodLocal == l.CodLocalOrig) {
          servidas.append(origens.at(i).Origem);
          indices.append(i);
        }
      const QList<conferencia::TAtendimento> atendidos = conferencia::Atende(l.QtdeTransf, servidas);
      QList<conferencia::TPrecoOrigem> precos;
      // Without this copy back, a later row of the same product and location would be served again
      // from quantities already used. If items with 4 and 6 left serve 7, they go on with 0 and 3.
      for (int i = 0; i < indices.size(); ++i) origens[indices.at(i)].Origem.Restante = servidas.at(i).Restante;
      for (const conferencia::TAtendimento& a : atendidos)
        for (const TOrigemItem& o : std::as_const(origens))
          if (o.Origem.NuNota == a.NuNotaOrig && o.Origem.Sequencia == a.SequenciaOrig)
            precos.append({o.ValorLiquido, o.QtdNeg, a.Qtd});
      // Each origin's net unit price weighs by the quantity taken from it: 4 units at 10 and 3 at
      // 12 average 76 / 7. The loaded average stands in when nothing was served.
      const num::Decimal vlrUnit = atendidos.isEmpty() ? l.VlrUnitLiqMed.Arredonda(2)
                                                       : conferencia::PrecoMedioPonderado(precos);
      const int seq = aba.Inclui(l, vlrUnit);
      // Follows the item's insertion, since the links need its sequence.
      conferencia::GravaLigacoes(dm, nuNota, seq, atendidos, status);
    }
    // Comes before the ICMS calculation, which receives just the note number and so depends on
    // what has been stored.
    aba.Confirma();
    RegistroDmNumeracao::Instancia().CalculaICMS(nuNota, 1);
  });
  return nuNota;
}

}  // namespace transferencia
