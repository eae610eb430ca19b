/*
 * Builds a purchase quotation from a note in two phases. GeraSolicitacaoCompra first checks the
 * note and copies its items into memory. It then takes a new number, claims the note, inserts the
 * header and inserts the item rows, all inside one InOwnTransaction block. The claim comes before
 * the header and items, so two simultaneous requests cannot both go on, and a later refusal is
 * thrown from inside the block so the claim can be undone. EscolheComprador and FaltaEstoque are
 * called from within that block to settle the responsible user and to drop items that stock
 * already covers.
 */
#include "pricing/dmCotacao.h"

#include <QHash>
#include <QList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmPesq.h"
#include "pricing/rotinasComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmCotacao {

// Ends with a line feed, so the specific reason appears on its own line under this sentence.
const QString kCotNaoGera = QStringLiteral("Não será gerada Solicitação de Compras.\n");

// Returns the exception instead of raising it, so the call site still needs its own throw. Errors
// that are raised as a plain Exception, such as the cancelled buyer window, do not carry the
// prefix.
Exception CotRecusa(const QString& texto) { return Exception(kCotNaoGera + texto); }

// Binds with an explicit String type, so a null observation or unit still reaches the statement
// with a known type.
db::BoundValue CotTexto(const QVariant& v) { return {v, db::FieldType::String}; }

// One note item as the generation reads it.
struct CotItem {
  int codProd = 0, codLocal = 0;
  QString controle, solCompraPro, solCompraGru;
  QVariant codVol, obs;  // null stays null
  double qtdCotada = 0;
};

}  // namespace dmCotacao
}  // namespace

// Static, so one setting serves the searches of all instances. While it is empty, EscolheComprador
// hands the empty function on to the search window.
std::function<int(TfrmPesq&)> TdmCotacao::MostraPesquisa;

// Keeps a reference to dm, which must outlive this object. DataModuleCreate runs last because it
// already works through dm_.
TdmCotacao::TdmCotacao(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmCotacao"));
  RegistraRotinasEstoque();
  DataModuleCreate();
}

TdmCotacao::~TdmCotacao() = default;

void TdmCotacao::DataModuleCreate() {
  dm_.AdaptaCamposDataModule(this);
  // Read once per instance: a parameter changed later is seen by the next instance, not by this
  // one. A value other than exactly "S" counts as off.
  RespCotCompr = dm_.ParamLogico(QStringLiteral("RESPCOTCOMPR")) == QLatin1String("S");
}

qint64 TdmCotacao::GeraSolicitacaoCompra(qint64 nuNota, bool somenteFaltaEstoque, bool somenteItensMarcados) {
  // Unlike RESPCOTCOMPR, this parameter is read again on each call. It decides below whether equal
  // items are merged and how rows are numbered.
  const bool cotHist = dm_.ParamLogico(QStringLiteral("COTHIST")) == QLatin1String("S");
  const QString n = QString::number(nuNota);

  db::Query cab(nullptr, &dm_.dba);
  // The TIPMOV condition is part of the search, so a note of another type gets the same "não foi
  // encontrado" refusal as a number that does not exist. The query stays open because the header
  // insert reads its fields later.
  cab.SQL = QStringList{
      QStringLiteral("SELECT CAB.CODNAT, CAB.CODCENCUS, CAB.CODPROJ, CAB.CODEMP, CAB.TIPMOV, CAB.NUMCOTACAO,"),
      QStringLiteral("  CAB.STATUSNOTA, CAB.CODUSUCOMPRADOR, CAB.OBSERVACAO, CAB.NUMNOTA"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND CAB.TIPMOV IN ('P', 'V', 'Q', 'J')")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (cab.IsEmpty())
    throw dmCotacao::CotRecusa(QStringLiteral("E") + QStringLiteral("ste Número Único: ") + n +
                    QStringLiteral(" não foi encontrado no Banco de Dados."));
  // An early answer that avoids needless work. It does not replace the conditional UPDATE below,
  // since another user may link the note between this read and the transaction.
  if (cab.FieldByName(QStringLiteral("NUMCOTACAO")).AsInteger() != 0)
    throw dmCotacao::CotRecusa(QStringLiteral("Já existe cotação para e") + QStringLiteral("ste Número Único: ") + n +
                    QStringLiteral("."));
  if (cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed() != QLatin1String("L"))
    throw dmCotacao::CotRecusa(QStringLiteral("E") + QStringLiteral("ste Número Único: ") + n +
                    QStringLiteral(" não está confirmado."));
  const int codEmp = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  const int codComprador = static_cast<int>(cab.FieldByName(QStringLiteral("CODUSUCOMPRADOR")).AsInteger());

  // The items of products that may be bought, in item order; in the marked
  // mode only the items marked for purchase.
  db::Query ite(nullptr, &dm_.dba);
  // The pending quantity is negotiated less delivered less checked, with nulls as zero: 10
  // negotiated, 3 delivered and 2 checked leave 5. A blank or null PERMCOMPPROD counts as
  // permitted, and the LEFT JOIN keeps products whose group is not found.
  ite.SQL = QStringList{
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE, ITE.CODVOL, ITE.OBSERVACAO,"),
      QStringLiteral("  COALESCE(ITE.QTDNEG, 0) - COALESCE(ITE.QTDENTREGUE, 0) - COALESCE(ITE.QTDCONFERIDA, 0) AS QTDCOTADA,"),
      QStringLiteral("  PRO.SOLCOMPRA AS SOLCOMPRAPRO, PRO.PERMCOMPPROD, GRU.SOLCOMPRA AS SOLCOMPRAGRU"),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("LEFT JOIN TGFGRU GRU ON GRU.CODGRUPOPROD = PRO.CODGRUPOPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
      QStringLiteral("AND TRIM(COALESCE(PRO.PERMCOMPPROD, '')) IN ('S', '')"),
      QStringLiteral("AND (:SOLCOMPRA = '*' OR ITE.SOLCOMPRA = :SOLCOMPRA)"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // The asterisk makes the first half of the SQL condition true, which switches the mark filter
  // off without needing a second statement.
  ite.ParamByName(QStringLiteral("SOLCOMPRA")).SetAsString(somenteItensMarcados ? QStringLiteral("S") : QStringLiteral("*"));
  ite.Open();
  if (ite.IsEmpty()) throw dmCotacao::CotRecusa(QStringLiteral("Não encontramos produtos no Banco de Dados."));
  // Items are copied out so that this query can be closed before the transaction, where the loop
  // runs stock lookups and inserts.
  QList<dmCotacao::CotItem> itens;
  for (ite.First(); !ite.Eof(); ite.Next()) {
    dmCotacao::CotItem i;
    i.codProd = static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    i.codLocal = static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
    i.controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
    i.codVol = ite.FieldByName(QStringLiteral("CODVOL")).Value();
    i.obs = ite.FieldByName(QStringLiteral("OBSERVACAO")).Value();
    i.solCompraPro = ite.FieldByName(QStringLiteral("SOLCOMPRAPRO")).AsString().trimmed();
    i.solCompraGru = ite.FieldByName(QStringLiteral("SOLCOMPRAGRU")).AsString().trimmed();
    i.qtdCotada = ite.FieldByName(QStringLiteral("QTDCOTADA")).AsFloat();
    itens << i;
  }
  ite.Close();

  qint64 numCotacao = -1;
  // An error anywhere from here on undoes the header, the link and the
  // items when this call opened the transaction.
  dm_.dba.InOwnTransaction([&] {
    // PegaCodigo reports failure with -1, so the number is tested before it is written to the note
    // or used as a key.
    numCotacao = dm_.PegaCodigo(QStringLiteral("TGFCOT"), QStringLiteral("NUMCOTACAO"), 1, 0);
    if (numCotacao == -1)
      throw Exception(TDmTSI::MensagemSemCodigoNovo() + QStringLiteral("\nTGFCOT - Cotação."));
    // The note is claimed for this quotation under its row lock: a request
    // another user made meanwhile is refused, never made twice.
    if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMCOTACAO = :NUMCOTACAO WHERE NUNOTA = :NUNOTA"
                                       " AND COALESCE(NUMCOTACAO, 0) = 0"),
                        {{QStringLiteral("NUMCOTACAO"), conv::Int(numCotacao)},
                         {QStringLiteral("NUNOTA"), conv::Int(nuNota)}}) == 0)
      throw dmCotacao::CotRecusa(QStringLiteral("Já existe cotação para e") + QStringLiteral("ste Número Único: ") + n +
                                 QStringLiteral("."));
    // The note's own buyer wins, and the window is the fallback. It opens after the note has been
    // claimed, so cancelling it raises inside the block and the claim is undone with the rest when
    // this call owns the transaction.
    const int codUsuResp = codComprador != 0 ? codComprador : EscolheComprador();
    // Taken from the server once and bound to both DHINIC and DTALTER, so a new quotation has
    // equal start and change moments.
    const QDateTime dhInic = os::ToQDateTime(dm_.DataHoraServidor());
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCOT (NUMCOTACAO, DHINIC, CODUSURESP, PESOPRECO, SITUACAO, CODUSUREQ, DTALTER, "
                       "GERPEDREAL, CODNAT, CODCENCUS, CODPROJ, CODEMP, NUNOTAORIG, NUMNOTAORIG, OBSERVACAO) "
                       "VALUES (:NUMCOTACAO, :DHINIC, :CODUSURESP, 1, 'A', :CODUSUREQ, :DHINIC, 'S', :CODNAT, "
                       ":CODCENCUS, :CODPROJ, :CODEMP, :NUNOTA, :NUMNOTA, :OBSERVACAO)"),
        {{QStringLiteral("NUMCOTACAO"), conv::Int(numCotacao)},
         {QStringLiteral("DHINIC"), {dhInic, db::FieldType::DateTime}},
         {QStringLiteral("CODUSURESP"), conv::Int(codUsuResp)},
         {QStringLiteral("CODUSUREQ"), conv::Int(dm_.CodUsuLogado)},
         {QStringLiteral("CODNAT"), conv::Int(cab.FieldByName(QStringLiteral("CODNAT")).AsInteger())},
         {QStringLiteral("CODCENCUS"), conv::Int(cab.FieldByName(QStringLiteral("CODCENCUS")).AsInteger())},
         {QStringLiteral("CODPROJ"), conv::Int(cab.FieldByName(QStringLiteral("CODPROJ")).AsInteger())},
         {QStringLiteral("CODEMP"), conv::Int(codEmp)},
         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("NUMNOTA"), conv::Int(cab.FieldByName(QStringLiteral("NUMNOTA")).AsInteger())},
         {QStringLiteral("OBSERVACAO"), dmCotacao::CotTexto(cab.FieldByName(QStringLiteral("OBSERVACAO")).Value())}});

    // The next DIFERENCIADOR of each product in this quotation.
    QHash<int, int> proximo;
    // With quotation history every row of a product has DIFERENCIADOR 0, so
    // the items of one product, location and control make one row with
    // their quantities summed (the first item's unit and observation).
    QList<dmCotacao::CotItem> linhas;
    // Runs parallel to linhas: entry k belongs to row k, so both lists must grow together.
    // linhaDaChave stores positions in linhas, so rows must not be removed or reordered while the
    // loop runs.
    QList<int> diferenciadores;
    QHash<QString, int> linhaDaChave;
    for (const dmCotacao::CotItem& i : itens) {
      // In marked mode the item's mark, already filtered by the query, is not enough: the product
      // or its group must also say "S". In the other mode each item passes this test.
      const bool pedeCompra = !somenteItensMarcados || i.solCompraPro == QLatin1String("S") ||
                              i.solCompraGru == QLatin1String("S");
      // A fully delivered item has nothing left to buy: 10 negotiated and 10 delivered give 0 and
      // are skipped. Negative results are skipped too.
      if (!pedeCompra || i.qtdCotada <= 0) continue;
      // Marked mode takes precedence: when both flags are set, stock is not consulted. The test
      // looks at one item at a time, before quantities are merged.
      if (somenteFaltaEstoque && !somenteItensMarcados &&
          !FaltaEstoque(codEmp, i.codProd, i.controle, i.codLocal, i.qtdCotada))
        continue;
      if (cotHist) {
        // An empty control is turned into one space here and again in the insert, so empty and
        // single-space controls share a row. Product 100 at location 1 without control gives
        // "100|1| ".
        const QString chave = QStringLiteral("%1|%2|%3").arg(i.codProd).arg(i.codLocal).arg(
            i.controle.isEmpty() ? QStringLiteral(" ") : i.controle);
        const auto achou = linhaDaChave.constFind(chave);
        if (achou != linhaDaChave.constEnd()) {
          dmCotacao::CotItem& l = linhas[*achou];
          l.qtdCotada = (num::Dec(l.qtdCotada) + num::Dec(i.qtdCotada)).Valor();
          continue;
        }
        linhaDaChave.insert(chave, static_cast<int>(linhas.size()));
      }
      linhas << i;
      // A missing product starts at 0 in the hash and the old value is used before the increment.
      // Items of products 100, 100 and 200 therefore get 0, 1 and 0.
      diferenciadores << (cotHist ? 0 : proximo[i.codProd]++);
    }
    int gravados = 0;
    for (int k = 0; k < linhas.size(); ++k) {
      const dmCotacao::CotItem& i = linhas[k];
      const int diferenciador = diferenciadores[k];
      dm_.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD, CODLOCAL, CONTROLE, CODVOL, QTDCOTADA, OBS, "
                         "CODTIPVENDA, DIFERENCIADOR, CABECALHO) VALUES (:NUMCOTACAO, 0, :CODPROD, :CODLOCAL, "
                         ":CONTROLE, :CODVOL, :QTDCOTADA, :OBS, 0, :DIFERENCIADOR, 'S')"),
          {{QStringLiteral("NUMCOTACAO"), conv::Int(numCotacao)},
           {QStringLiteral("CODPROD"), conv::Int(i.codProd)},
           {QStringLiteral("CODLOCAL"), conv::Int(i.codLocal)},
           {QStringLiteral("CONTROLE"), dmCotacao::CotTexto(i.controle.isEmpty() ? QStringLiteral(" ") : i.controle)},
           {QStringLiteral("CODVOL"), dmCotacao::CotTexto(i.codVol)},
           {QStringLiteral("QTDCOTADA"), conv::Num(i.qtdCotada)},
           {QStringLiteral("OBS"), dmCotacao::CotTexto(i.obs)},
           {QStringLiteral("DIFERENCIADOR"), conv::Int(diferenciador)}});
      ++gravados;
    }
    // Thrown inside the block on purpose: by now the note is linked and the header exists, and the
    // exception is what undoes them. It is also reached when the filters above skipped the whole
    // list.
    if (gravados == 0) throw dmCotacao::CotRecusa(QStringLiteral("Os Produtos originais já foram todos entregues ou cortados."));
  });
  return numCotacao;
}

int TdmCotacao::EscolheComprador() {
  // With the parameter off no window opens, and the 0 returned here is stored as CODUSURESP.
  if (!RespCotCompr) return 0;
  // The users whose employee is registered as a buyer (a user without an
  // employee, CODFUNC 0, is nobody's).
  db::Query compradores(nullptr, &dm_.dba);
  compradores.setObjectName(QStringLiteral("queComprador"));
  compradores.SQL = QStringList{
      QStringLiteral("SELECT USU.NOMEUSU, USU.CODUSU, USU.CODGRUPO FROM TSIUSU USU"),
      QStringLiteral("WHERE USU.CODFUNC IN (SELECT VEN.CODFUNC FROM TGFVEN VEN WHERE VEN.TIPVEND = 'C' AND VEN.CODFUNC <> 0)"),
      QStringLiteral("ORDER BY USU.NOMEUSU")};
  compradores.Open();
  // The window works on this query directly, so after OK the chosen buyer is read from its current
  // row. A closed or empty query is treated like a cancel, because there would be no row to read.
  if (Pesq().Pesquisa(nullptr, compradores, QStringLiteral("Comprador"), MostraPesquisa) != ui::mrOk ||
      !compradores.Active() || compradores.IsEmpty())
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  return static_cast<int>(compradores.FieldByName(QStringLiteral("CODUSU")).AsInteger());
}

bool TdmCotacao::FaltaEstoque(int codEmp, int codProd, const QString& controle, int codLocal, double qtdCotada) {
  // A blank control is looked up as a single space, the same form in which the quotation rows are
  // written.
  const TEstoqueValidado est =
      ValidaEstoque312(dm_.dba, codEmp, codProd, codLocal,
                       controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle, QStringLiteral("N"));
  // Strictly greater: 10 wanted with 10 in stock is not a shortage, 10.5 wanted is.
  return qtdCotada > est.quantidade;
}
