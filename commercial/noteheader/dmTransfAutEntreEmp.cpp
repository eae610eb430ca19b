// Automatic transfer notes between the companies of a group: selection of
// the items to transfer, the transfer headers and items with their links,
// pricing at cost or at the price table, and the confirmation of each note
// through the note engine inside the run's single transaction.
#include "commercial/noteheader/dmTransfAutEntreEmp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmTransfAutEntreEmp {

// The separation key: a return, or a company marked AD_TRANSFSEP (the
// note's or the items'), transfers each note apart.
const char* kChaveSeparacao =
    "CASE WHEN CAB.TIPMOV = 'D' OR EMP.AD_TRANSFSEP = 'S' THEN ITE.NUNOTA "
    "WHEN (SELECT AD_TRANSFSEP FROM TGFEMP E WHERE E.CODEMP = ITE.CODEMP) = 'S' THEN ITE.NUNOTA ELSE 0 END";

// The items of a confirmed, non-transfer note that move stock of another
// company than the note's, under a note company that keeps fiscal books and
// a TOP version that feeds them, not yet linked to a transfer note dated on
// or after the note. Only the columns the run reads are selected.
const char* kItensTransferir =
    "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODEMP, ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE, ITE.USOPROD, "
    "ITE.QTDNEG, ITE.QTDENTREGUE, ITE.ATUALESTOQUE, CAB.CODEMP AS CODEMPDEST, PRO.CODVOL AS CODVOLPRO, CAB.TIPMOV AS TIPMOVCAB, "
    "/* VORDALINE */ AS AD_TRANSFSEP "
    "FROM TGFITE ITE "
    "INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA "
    "INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
    "INNER JOIN TGFEMP EMP ON EMP.CODEMP = CAB.CODEMP "
    "INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
    "WHERE ITE.NUNOTA = :NUNOTA "
    "AND CAB.STATUSNOTA = 'L' AND CAB.TIPMOV <> 'T' "
    "AND ITE.ATUALESTOQUE <> 0 AND ITE.RESERVA = 'N' AND ITE.CODEMP <> CAB.CODEMP "
    "AND EMP.GERARLIVROS = 'S' AND TPO.ATUALLIVFIS <> 'N' "
    "AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR INNER JOIN TGFCAB TRF ON TRF.NUNOTA = VAR.NUNOTA "
    "WHERE VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA "
    "AND TRF.TIPMOV = 'T' AND TRF.DTNEG >= CAB.DTNEG) "
    "ORDER BY ITE.CODEMP, CAB.CODEMP, /* VORDALINE2 */, ITE.CODPROD, ITE.CONTROLE, ITE.NUNOTA";

// The cost column a TOP's USARPRECOCUSTO letter prices at; null: the price
// table prices.
const char* ColunaCusto(const QString& usarCusto) {
  // The size test comes first because QString::contains answers true for an empty string and would
  // also accept a run such as "GM". So "" and "GM" give null and lead to the price table, while
  // "G" gives CUSMED. V has no test of its own and takes the last branch, so a letter added to the
  // list needs its own case above it.
  if (usarCusto.size() != 1 || !QStringLiteral("EGMRV").contains(usarCusto)) return nullptr;
  return usarCusto == QLatin1String("R")   ? "CUSREP"
         : usarCusto == QLatin1String("E") ? "ENTRADACOMICMS"
         : usarCusto == QLatin1String("G") ? "CUSMED"
         : usarCusto == QLatin1String("M") ? "CUSMEDICM"
                                           : "CUSVARIAVEL";
}

// Runs a step on leaving a scope, also when an exception passes.
class AoSair {
 public:
  explicit AoSair(std::function<void()> f) : f_(std::move(f)) {}
  // A destructor that throws while another exception is passing ends the program, so whatever the
  // step throws is swallowed here and the first exception goes on to the caller.
  ~AoSair() {
    try {
      f_();
    } catch (...) {
    }
  }
  // A copy would run the step a second time when it left its own scope.
  AoSair(const AoSair&) = delete;
  AoSair& operator=(const AoSair&) = delete;

 private:
  std::function<void()> f_;
};

}  // namespace dmTransfAutEntreEmp
}  // namespace

// Both live data sets select with a condition that is never true, so they open empty and serve
// only to append new rows. The NUNOTA of a header comes from the OnNewRecord handler, so that
// handler must be in place before the first Append.
TdmTransfAutEntreEmp::TdmTransfAutEntreEmp(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmTransfAutEntreEmp"));
  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB", {QStringLiteral("SELECT * FROM TGFCAB WHERE 1 <> 1")});
  queTGFCAB->RequestLive = true;
  queTGFCAB->OnNewRecord = [this](db::DataSet& ds) { queTGFCABNewRecord(ds); };
  queTGFITE = NovaConsultaComercial(this, dm_, "queTGFITE", {QStringLiteral("SELECT * FROM TGFITE WHERE 1 <> 1")});
  queTGFITE->RequestLive = true;
  // Reads one version of the TOP, the latest whose DHALTER is not after DTREF. With versions of 1
  // March and 1 June and a DTREF of 15 May, the March version is the one read.
  queTOP = NovaConsultaComercial(
      this, dm_, "queTOP",
      {QStringLiteral("SELECT CODTIPOPER, DHALTER, BASENUMERACAO, TIPONUMERACAO, VALIDADATA, CODMODNF, ATUALEST,"),
       QStringLiteral(" TIPMOV, CODCFO_SAIDA, CODTRIB, CALCICMS, ATUALFIN, TIPATUALFIN, USARPRECOCUSTO, CODMODDOC"),
       QStringLiteral("FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2"),
       QStringLiteral(" WHERE T2.CODTIPOPER = :CODTIPOPER AND T2.DHALTER <= :DTREF)")});
  DataModuleCreate();
}

TdmTransfAutEntreEmp::~TdmTransfAutEntreEmp() = default;

// Builds the item query once for the life of the module. VORDALINE decides whether the separation
// key is computed or is a constant 0, so a change of the parameter reaches only modules created
// afterwards.
void TdmTransfAutEntreEmp::DataModuleCreate() {
  NotasGeradas = 0;
  ItensGerados = 0;
  DtRef = dm_.DataHoraServidor();
  Vordaline = dm_.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S");
  QString sql = QString::fromLatin1(dmTransfAutEntreEmp::kItensTransferir);
  if (Vordaline) {
    sql.replace(QStringLiteral("/* VORDALINE */"), QString::fromLatin1(dmTransfAutEntreEmp::kChaveSeparacao));
    // The key in ORDER BY must be the same expression as the selected one, because
    // GeraNotasTransferencia takes lines for as long as the key stays equal and needs the lines of
    // each key to stand together.
    sql.replace(QStringLiteral("/* VORDALINE2 */"), QString::fromLatin1(dmTransfAutEntreEmp::kChaveSeparacao));
  } else {
    sql.replace(QStringLiteral("/* VORDALINE */"), QStringLiteral("0"));
    // SQL reads a bare integer in ORDER BY as a column position, and there is no column 0. The
    // cast turns the constant into an ordinary expression that leaves the order unchanged.
    sql.replace(QStringLiteral("/* VORDALINE2 */"), QStringLiteral("CAST(0 AS FLOAT)"));
  }
  sqlItens_ = sql;
}

TdmNumeracaoMotor& TdmTransfAutEntreEmp::Motor() { return DmNumeracao(); }

QVariant TdmTransfAutEntreEmp::Top(const char* campo) const {
  return queTOP->FieldByName(QString::fromLatin1(campo)).Value();
}
QString TdmTransfAutEntreEmp::TopTxt(const char* campo) const {
  return queTOP->FieldByName(QString::fromLatin1(campo)).AsString().trimmed();
}

// Asks with the very query the run uses, so both see the same lines. It does not look at
// quantities: a note whose lines add up to 0 answers true here, yet the run creates no transfer
// for it.
bool TdmTransfAutEntreEmp::TemItensATransferir(qint64 nuNota) {
  return !LinhasConsulta(dm_, sqlItens_, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}}).isEmpty();
}

// Tells whether a return note of company codEmp is linked to this item. The first question for a
// note and company reads all the returned sequences at once. The set is kept even when empty, so
// the items that follow cost no further query.
bool TdmTransfAutEntreEmp::Devolvido(qint64 nuNota, qint64 sequencia, qint64 codEmp) {
  const QPair<qint64, qint64> chave{nuNota, codEmp};
  auto it = devolvidos_.find(chave);
  if (it == devolvidos_.end()) {
    QSet<qint64> sequencias;
    for (const QVariant& v :
         dm_.dba.SelectColumn(QStringLiteral("SELECT DISTINCT VAR.SEQUENCIAORIG FROM TGFVAR VAR INNER JOIN TGFCAB DEV "
                                             "ON DEV.NUNOTA = VAR.NUNOTA WHERE VAR.NUNOTAORIG = :NUNOTA "
                                             "AND DEV.TIPMOV = 'D' AND DEV.CODEMP = :CODEMP"),
                              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}}))
      if (!v.isNull()) sequencias.insert(v.toLongLong());
    it = devolvidos_.insert(chave, sequencias);
  }
  return it->contains(sequencia);
}

void TdmTransfAutEntreEmp::GeraTransferenciaNota(qint64 nuNota) {
  // What returns brought back is read afresh by every run.
  devolvidos_.clear();
  vinculosNota_.clear();
  custos_.clear();
  produtosCusto_.clear();
  empresaCustos_ = -1;
  NotasTransferencia.clear();
  NotasGeradas = 0;
  ItensGerados = 0;
  const QList<QVariantMap> linhas = LinhasConsulta(dm_, sqlItens_, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // The query reads a single note, so the first line's TIPMOV holds for all of them.
  ModoDevolucao = !linhas.isEmpty() && conv::Texto(linhas.first(), "TIPMOVCAB") == QLatin1String("D");
  CodTOP = 0;
  if (ModoDevolucao) CodTOP = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPTRANSFIEDEV")));
  // A return note without its own TOP (TOPTRANSFIEDEV at 0) falls back to the ordinary transfer
  // TOP. If that is 0 too, Prepara throws.
  if (CodTOP == 0) CodTOP = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPTRANSFIE")));
  // Declared before Prepara so that the return mode is also switched off when the preparation or a
  // later step throws.
  dmTransfAutEntreEmp::AoSair fimDevolucao([this] { ModoDevolucao = false; });

  // Runs before the transaction is opened and also when there are no lines, so a missing or unfit
  // TOP is reported even if nothing would be transferred.
  Prepara();

  // One commit for every note of the run; inside a caller's transaction the
  // run is a savepoint the caller commits. A failure undoes the run's notes
  // (only them) and goes on to the caller.
  db::Transaction t(dm_.dba);
  try {
    int pos = 0;
    while (pos < linhas.size()) {
      const QVariantMap& l = linhas.at(pos);
      // Each call takes one whole group and moves pos past it. It consumes at least the line at
      // pos, which is what makes this loop end.
      GeraNotasTransferencia(linhas, pos, static_cast<int>(conv::Inteiro(l, "CODEMP")), static_cast<int>(conv::Inteiro(l, "CODEMPDEST")));
    }
    t.Commit();
  } catch (...) {
    // t's end undoes the run.
    NotasTransferencia.clear();
    FechaConsultas();
    throw;
  }
  FechaConsultas();
}

// The order matters: DtRef must be set before ValidaTOPTransferencia, which uses it to choose the
// TOP version, and the TOP is checked before the header and item sets are opened for writing.
void TdmTransfAutEntreEmp::Prepara() {
  DtRef = dm_.DataHoraServidor();
  DataRef = os::DateOf(DtRef);
  int h = 0, m = 0, s = 0, ms = 0;
  os::DecodeTime(DtRef, h, m, s, ms);
  // The time is stored as the integer HHMMSS: 14:05:09 becomes 140509 and 09:05:07 becomes 90507,
  // without a leading zero.
  HoraMov = h * 10000 + m * 100 + s;
  CodTipVenda = 0;
  DhTipVenda = os::EncodeDate(1998, 1, 1);
  if (CodTOP == 0) throw Exception(QStringLiteral("Parâmetro \"TOPTRANSFIE\" não foi informado."));
  ValidaTOPTransferencia(CodTOP);
  Motor();
  // Closing first lets a run start with empty sets even if an earlier one left them open.
  queTGFCAB->Close();
  queTGFCAB->Open();
  queTGFITE->Close();
  queTGFITE->Open();
}

// Leaves queTOP open on the chosen version, because Top and TopTxt read its row through the rest
// of the run. The conditions match what the run writes: type T headers, items that neither move
// nor reserve stock, and taxes computed when FinalizaNota confirms the note.
void TdmTransfAutEntreEmp::ValidaTOPTransferencia(int codTipOper) {
  queTOP->Close();
  queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(DtRef);
  queTOP->Open();
  if (queTOP->IsEmpty()) throw Exception(QStringLiteral("A TOP %1 não existe.").arg(codTipOper));
  const QString a = QStringLiteral("A TOP ") + QString::number(codTipOper);
  if (TopTxt("TIPMOV") != QLatin1String("T")) throw Exception(a + QStringLiteral(" deve ser do tipo Transferência."));
  if (TopTxt("ATUALEST") != QLatin1String("N"))
    throw Exception(a + QStringLiteral(" não pode atualizar ou reservar estoque."));
  if (Top("ATUALFIN").toInt() != 0) throw Exception(a + QStringLiteral(" não pode atualizar o financeiro."));
  if (TopTxt("CALCICMS") != QLatin1String("G"))
    throw Exception(a + QStringLiteral(" deve calcular impostos na confirmação."));
  // "S" is the manual numbering base of the note engine.
  if (TopTxt("BASENUMERACAO") == QLatin1String("S"))
    throw Exception(a + QStringLiteral(" base de numeração não pode ser manual."));
}

// Turns the lines that share item company, note company and separation key into one or more
// transfer notes, starting at pos and leaving pos on the first line of the next group. It relies
// on the query's order, since a group is taken as a run of adjacent lines.
void TdmTransfAutEntreEmp::GeraNotasTransferencia(const QList<QVariantMap>& linhas, int& pos, int codEmpItem,
                                                  int codEmpNota) {
  ItensGerados = 0;
  vinculosNota_.clear();  // what a failed run left is gone with its rollback
  const QString base = TopTxt("BASENUMERACAO");
  const QString tipo = TopTxt("TIPONUMERACAO");
  // The issuing company. For a note of company 1 with items from the stock of company 2, company 2
  // issues the transfer to company 1. When the note is a return the direction turns round and
  // company 1 issues to company 2. The header below must use the same choice, since series and
  // numbering are taken for this company.
  const int codEmpEmissao = ModoDevolucao ? codEmpNota : codEmpItem;
  serie_.clear();
  if (tipo == QLatin1String("S")) {
    QString arquivo;
    // These two bases have no series key here, so the run stops before any header of the group is
    // written.
    if (base == QLatin1String("I") || base == QLatin1String("A"))
      throw Exception(QStringLiteral("Não preparado p/esta Base de Numeração."));
    arquivo = base == QLatin1String("T") ? QStringLiteral("TOP-") + QString::number(CodTOP) : ChaveNumeracao(base);
    // Takes the lowest series registered for the key and company, leaving out 'CF'. For base T and
    // TOP 35 the key is "TOP-35". With no row MIN gives null, which becomes an empty series.
    serie_ = dm_.dba
                 .SelectValue(QStringLiteral("SELECT MIN(SERIE) FROM TGFNUM WHERE ARQUIVO = :ARQUIVO "
                                             "AND CODEMP = :CODEMP AND SERIE <> 'CF'"),
                              {{QStringLiteral("ARQUIVO"), conv::Txt(arquivo)}, {QStringLiteral("CODEMP"), conv::Int(codEmpEmissao)}})
                 .toString();
  }
  TdmNumeracaoMotor& motor = Motor();
  // Called once per group, before its first header, with the same series and company the headers
  // will carry.
  motor.TravaNumeracao(base, tipo, QString::number(CodTOP), serie_, codEmpEmissao, Top("CODMODNF").toInt(),
                       Top("CODMODDOC").toInt());
  const int limite = motor.TotalItensNota();

  const QVariant chave = linhas.at(pos).value(QStringLiteral("AD_TRANSFSEP"));
  // The key is the origin note's number when that note is to be transferred apart, and 0
  // otherwise, so comparing it as an integer is enough.
  auto daVez = [&](const QVariantMap& l) {
    return l.value(QStringLiteral("AD_TRANSFSEP")).toLongLong() == chave.toLongLong() &&
           conv::Inteiro(l, "CODEMP") == codEmpItem && conv::Inteiro(l, "CODEMPDEST") == codEmpNota;
  };
  // The costs of the group's products, in one read.
  if (const char* coluna = dmTransfAutEntreEmp::ColunaCusto(TopTxt("USARPRECOCUSTO"))) {
    // Looks ahead with its own index: pos must stay on the first line, which has not been turned
    // into an item yet.
    int fim = pos;
    while (fim < linhas.size() && daVez(linhas.at(fim))) ++fim;
    CarregarParamComerciais();
    // The company passed here must be the one EmpresaCusto later gives for the header. If the two
    // differed, PrecificaItem would ignore these costs and query item by item.
    LeCustos(linhas, pos, fim, ParamComerciais.Custo.CustoPorEmp ? codEmpEmissao : 1, coluna);
  }
  bool notaAberta = false;
  while (pos < linhas.size() && daVez(linhas.at(pos))) {
    if (!notaAberta) {
      // Append fills the defaults through queTGFCABNewRecord, including NUNOTA. The header is
      // posted before its items, which copy NUNOTA, CODEMP and STATUSNOTA from it.
      queTGFCAB->Append();
      queTGFCAB->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(ModoDevolucao ? codEmpNota : codEmpItem);
      queTGFCAB->FieldByName(QStringLiteral("CODEMPNEGOC")).SetAsInteger(ModoDevolucao ? codEmpItem : codEmpNota);
      queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).SetAsString(serie_);
      queTGFCAB->Post();
      ++NotasGeradas;
      NotasTransferencia << queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
      TotalItensNota = {};
      itensNotaAtual_ = 0;
      notaAberta = true;
    }
    const QVariantMap linha = linhas.at(pos);
    queTGFITE->Append();
    auto campo = [this](const char* n) -> db::Field& { return queTGFITE->FieldByName(QString::fromLatin1(n)); };
    campo("NUNOTA").SetAsInteger(queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger());
    campo("CODEMP").SetAsInteger(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger());
    campo("CODPROD").SetAsInteger(conv::Inteiro(linha, "CODPROD"));
    campo("CODLOCALORIG").SetAsInteger(conv::Inteiro(linha, "CODLOCALORIG"));
    campo("CONTROLE").SetAsString(linha.value(QStringLiteral("CONTROLE")).toString());
    campo("PENDENTE").SetAsString(QStringLiteral("N"));
    campo("STATUSNOTA").SetAsString(queTGFCAB->FieldByName(QStringLiteral("STATUSNOTA")).AsString());
    campo("CODCFO").SetAsInteger(Top("CODCFO_SAIDA").toLongLong());
    campo("CODTRIB").SetAsInteger(Top("CODTRIB").toLongLong());
    campo("CODVOL").SetAsString(linha.value(QStringLiteral("CODVOLPRO")).toString());
    campo("USOPROD").SetAsString(linha.value(QStringLiteral("USOPROD")).toString());
    campo("RESERVA").SetAsString(QStringLiteral("N"));
    campo("ATUALESTOQUE").SetAsInteger(0);
    // Numbered from the items already posted, so a cancelled item leaves no gap: after items 1 and
    // 2, if the next adds up to 0, the one after it still gets 3.
    campo("SEQUENCIA").SetAsInteger(itensNotaAtual_ + 1);
    // AcumulaItens adds to this field, so it has to start at 0.
    campo("QTDNEG").SetAsFloat(0);
    // The IPI base the tax recomputation gives an item without one.
    campo("BASEIPI").SetAsFloat(0);
    vinculos_.clear();
    // Moves pos past every line it folds into this item, whether the item is then posted or
    // cancelled.
    AcumulaItens(linhas, pos);
    const double qtd = campo("QTDNEG").AsFloat();
    if (qtd != 0) {
      PrecificaItem();
      // Multiplied as decimals and rounded per item, so the note's total is the sum of the item
      // values as stored: 2.5 at 1.333 is 3.3325 and counts as 3.33.
      const num::Decimal vlrTot = num::Dec(campo("VLRUNIT").AsFloat()).Vezes(num::Dec(qtd)).Arredonda(2);
      campo("VLRTOT").SetAsFloat(vlrTot.Valor());
      TotalItensNota += vlrTot;
      queTGFITE->Post();
      ++ItensGerados;
      ++itensNotaAtual_;
      // The links of the posted item (the origin items it transfers).
      const qint64 nuNota = campo("NUNOTA").AsInteger();
      const qint64 seq = campo("SEQUENCIA").AsInteger();
      // Links are kept only for posted items. The origin lines of a cancelled item stay unlinked,
      // so a later run can select them again.
      for (const VinculoPendente& v : vinculos_) vinculosNota_.append({nuNota, seq, v.nuNotaOrig, v.sequenciaOrig});
    } else {
      queTGFITE->Cancel();
    }
    vinculos_.clear();
    // A limit of 0 or less means no limit. With a limit of 20, a group of 45 items gives notes of
    // 20, 20 and 5. The next header is opened only when another line is waiting, so a group that
    // fills its last note exactly leaves no empty one behind.
    if (limite > 0 && itensNotaAtual_ >= limite) {
      FinalizaNota();
      notaAberta = false;
    }
  }
  if (notaAberta) FinalizaNota();
}

// Folds adjacent lines of the same key, companies, product and batch into the current item, adding
// up their quantities and noting each origin line in vinculos_. Stock place and USOPROD are not
// compared, so the item keeps those of the first line.
void TdmTransfAutEntreEmp::AcumulaItens(const QList<QVariantMap>& linhas, int& pos) {
  const QVariantMap primeira = linhas.at(pos);
  auto mesmoGrupo = [&](const QVariantMap& l) {
    return l.value(QStringLiteral("AD_TRANSFSEP")).toLongLong() ==
               primeira.value(QStringLiteral("AD_TRANSFSEP")).toLongLong() &&
           conv::Inteiro(l, "CODEMP") == conv::Inteiro(primeira, "CODEMP") && conv::Inteiro(l, "CODEMPDEST") == conv::Inteiro(primeira, "CODEMPDEST") &&
           conv::Inteiro(l, "CODPROD") == conv::Inteiro(primeira, "CODPROD") && conv::Texto(l, "CONTROLE") == conv::Texto(primeira, "CONTROLE");
  };
  db::Field& qtdNeg = queTGFITE->FieldByName(QStringLiteral("QTDNEG"));
  while (pos < linhas.size() && mesmoGrupo(linhas.at(pos))) {
    const QVariantMap& l = linhas.at(pos);
    double qtd;
    if (ModoDevolucao) {
      qtd = conv::Numero(l, "QTDNEG");
    } else {
      // An item some return already brought back transfers its whole
      // quantity; otherwise the quantity not delivered yet.
      const bool devolvido = Devolvido(conv::Inteiro(l, "NUNOTA"), conv::Inteiro(l, "SEQUENCIA"), conv::Inteiro(l, "CODEMP"));
      // The -1 turns an outgoing movement into a positive quantity. With ATUALESTOQUE -1, QTDNEG
      // 10 and QTDENTREGUE 4, a line some return brought back gives 10 and any other gives 6.
      // Lines with ATUALESTOQUE 1 count with the opposite sign and reduce the sum.
      if (devolvido)
        qtd = conv::Numero(l, "ATUALESTOQUE") * conv::Numero(l, "QTDNEG") * -1;
      else
        qtd = (conv::Numero(l, "QTDNEG") - conv::Numero(l, "QTDENTREGUE")) * conv::Numero(l, "ATUALESTOQUE") * -1;
    }
    qtdNeg.SetAsFloat(qtdNeg.AsFloat() + qtd);
    // Recorded even when this line adds 0, for instance when it was wholly delivered. If the item
    // is posted, the line is linked too and is not selected again.
    vinculos_.append({conv::Inteiro(l, "NUNOTA"), static_cast<int>(conv::Inteiro(l, "SEQUENCIA"))});
    ++pos;
  }
}

// Reads the current header, so it may only be called after that header has been filled. When costs
// are not kept per company, they are looked up under company 1.
int TdmTransfAutEntreEmp::EmpresaCusto() {
  CarregarParamComerciais();
  return ParamComerciais.Custo.CustoPorEmp
             ? static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger())
             : 1;
}

// Gives the current item its unit value, from the cost column the TOP names or else from the price
// table, and writes it as both price and cost. It needs the open header as well as the item's
// product, place and batch.
void TdmTransfAutEntreEmp::PrecificaItem() {
  db::DataSet& ite = *queTGFITE;
  const int codProd = static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  const int codLocal = static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger());
  const QString controle = ite.FieldByName(QStringLiteral("CONTROLE")).AsString();
  double valor = 0;
  if (const char* coluna = dmTransfAutEntreEmp::ColunaCusto(TopTxt("USARPRECOCUSTO"))) {
    const int empresa = EmpresaCusto();
    // Once the product was part of the batch read, a missing key means there is no cost row. It
    // gives 0 and ends in the exception below, without asking the database again.
    if (empresa == empresaCustos_ && produtosCusto_.contains(codProd)) {
      valor = custos_.value(ChaveCusto(codProd, LocalCusto(codLocal), ControleCusto(controle)), 0.0);
    } else {
      const conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                          {QStringLiteral("CODEMP"), conv::Int(empresa)},
                          {QStringLiteral("CODLOCAL"), conv::Int(LocalCusto(codLocal))},
                          {QStringLiteral("CONTROLE"), conv::Txt(ControleCusto(controle))}};
      valor = dm_.dba
                  .SelectValue(QStringLiteral("SELECT %1 FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                                              "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL = "
                                              "(SELECT MAX(C2.DTATUAL) FROM TGFCUS C2 WHERE C2.CODPROD = :CODPROD "
                                              "AND C2.CODEMP = :CODEMP AND C2.CODLOCAL = :CODLOCAL "
                                              "AND C2.CONTROLE = :CONTROLE)")
                                   .arg(QString::fromLatin1(coluna)),
                               b)
                  .toDouble();
    }
  } else {
    TDmEstComercial& est = DmEst();
    // Without a price table in force the value stays 0, so this case also ends in the exception
    // below.
    const std::optional<int> nuTab =
        est.ObtemNuTab(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger()), 0, DataRef,
                       codLocal, CodTipVenda, 0);
    if (nuTab) {
      valor = est.ObtemPreco(*nuTab, codProd, controle, DataRef, codLocal);
      ite.FieldByName(QStringLiteral("NUTAB")).SetAsInteger(*nuTab);
      if (Vordaline) {
        // Whole-number maximum discount of the product.
        const qint64 descMax = static_cast<qint64>(
            dm_.dba
                .SelectValue(QStringLiteral("SELECT COALESCE(DESCMAX, 0) FROM TGFPRO WHERE CODPROD = :CODPROD"),
                             {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
                .toDouble());
        // The discount's fraction was cut off above, so 12.9 counts as 12. With a discount of 10
        // and a table price of 200 the value is 0.9 * 200 * 0.4 = 72.
        valor = (1 - static_cast<double>(descMax) / 100) * valor * 0.4;
      }
    }
  }
  ite.FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(valor);
  ite.FieldByName(QStringLiteral("VLRCUS")).SetAsFloat(valor);
  // A single product without a value stops everything: the exception reaches
  // GeraTransferenciaNota, which undoes all the notes of the run.
  if (valor == 0) throw Exception(QStringLiteral("Produto %1 sem Custo.").arg(codProd));
}

// Writes the links gathered for the current note. They are what the item query's NOT EXISTS looks
// for, so they keep a later run from transferring the same items again.
void TdmTransfAutEntreEmp::GravaVinculos() {
  if (vinculosNota_.isEmpty()) return;
  // On a server each statement is a round trip: the note's links go in one.
  // On SQLite one prepared statement, bound again for each link, costs less
  // than a long multi-row one inside the run's transaction.
  if (dm_.dba.GetEngine() != db::Engine::PostgreSQL) {
    const QString sql = QStringLiteral(
        "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA) "
        "VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, 0, 'L')");
    for (const VinculoItem& v : vinculosNota_)
      dm_.dba.ExecSQL(sql, {{QStringLiteral("NUNOTA"), conv::Int(v.nuNota)},
                            {QStringLiteral("SEQUENCIA"), conv::Int(v.sequencia)},
                            {QStringLiteral("NUNOTAORIG"), conv::Int(v.nuNotaOrig)},
                            {QStringLiteral("SEQUENCIAORIG"), conv::Int(v.sequenciaOrig)}});
    vinculosNota_.clear();
    return;
  }
  QStringList linhas;
  conv::Binds b;
  for (qsizetype k = 0; k < vinculosNota_.size(); ++k) {
    const VinculoItem& v = vinculosNota_[k];
    // Each row gets its own parameter names: row 0 is (:N0, :S0, :NO0, :SO0, 0, 'L') and row 1
    // uses :N1 and so on. The binds below must use the same k.
    linhas << QStringLiteral("(:N%1, :S%1, :NO%1, :SO%1, 0, 'L')").arg(k);
    b.append({QStringLiteral("N%1").arg(k), conv::Int(v.nuNota)});
    b.append({QStringLiteral("S%1").arg(k), conv::Int(v.sequencia)});
    b.append({QStringLiteral("NO%1").arg(k), conv::Int(v.nuNotaOrig)});
    b.append({QStringLiteral("SO%1").arg(k), conv::Int(v.sequenciaOrig)});
  }
  // The values are already copied into b, so the list can be emptied before the statement runs.
  vinculosNota_.clear();
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, "
                                 "STATUSNOTA) VALUES ") +
                      linhas.join(QStringLiteral(", ")),
                  b);
}

// The separators keep product 1 at place 12 ("1|12|") apart from product 11 at place 2 ("11|2|").
// The batch goes last because it is free text: a bar inside it cannot be mistaken for one of the
// first two.
QString TdmTransfAutEntreEmp::ChaveCusto(qint64 codProd, qint64 codLocal, const QString& controle) {
  return QString::number(codProd) + QLatin1Char('|') + QString::number(codLocal) + QLatin1Char('|') + controle;
}

// Replaces the cost cache with the costs of the lines from inicio up to, but not including, fim.
// produtosCusto_ also takes the products that turn out to have no cost row, which lets
// PrecificaItem tell "no cost" from "not read".
void TdmTransfAutEntreEmp::LeCustos(const QList<QVariantMap>& linhas, int inicio, int fim, int codEmpCusto,
                                    const char* coluna) {
  custos_.clear();
  produtosCusto_.clear();
  empresaCustos_ = codEmpCusto;
  QList<qint64> produtos;
  for (int k = inicio; k < fim; ++k) {
    const qint64 p = conv::Inteiro(linhas.at(k), "CODPROD");
    if (!produtosCusto_.contains(p)) {
      produtosCusto_.insert(p);
      produtos << p;
    }
  }
  // Each product's latest cost row per stock place and batch, as the
  // single look-up reads it; the products go in slices of a bounded list.
  constexpr int kFatia = 500;
  for (qsizetype k = 0; k < produtos.size(); k += kFatia) {
    QStringList lista;
    // With 1200 products the slices hold 500, 500 and 200. The codes are integers turned into
    // digits, so they can stand in the SQL text.
    for (qsizetype j = k; j < std::min(produtos.size(), k + kFatia); ++j) lista << QString::number(produtos.at(j));
    const QList<QVariantMap> linhasCusto = LinhasConsulta(
        dm_,
        QStringLiteral("SELECT C.CODPROD, C.CODLOCAL, C.CONTROLE, C.%1 AS CUSTO FROM TGFCUS C "
                       "WHERE C.CODEMP = :CODEMP AND C.CODPROD IN (%2) AND C.DTATUAL = "
                       "(SELECT MAX(C2.DTATUAL) FROM TGFCUS C2 WHERE C2.CODPROD = C.CODPROD "
                       "AND C2.CODEMP = C.CODEMP AND C2.CODLOCAL = C.CODLOCAL AND C2.CONTROLE = C.CONTROLE)")
            .arg(QString::fromLatin1(coluna), lista.join(QLatin1Char(','))),
        {{QStringLiteral("CODEMP"), conv::Int(codEmpCusto)}});
    for (const QVariantMap& c : linhasCusto) {
      const QString chave = ChaveCusto(conv::Inteiro(c, "CODPROD"), conv::Inteiro(c, "CODLOCAL"),
                                       c.value(QStringLiteral("CONTROLE")).toString());
      // The first row of a key, as a single look-up would read it.
      if (!custos_.contains(chave)) custos_.insert(chave, c.value(QStringLiteral("CUSTO")).toDouble());
    }
  }
}

// Closes the current note: first the links, then the total, then taxes and confirmation, so the
// engine works on a note whose items, links and value are already stored. A note without posted
// items has no links either, so deleting its header leaves none pointing at it.
void TdmTransfAutEntreEmp::FinalizaNota() {
  GravaVinculos();
  const qint64 nuNota = queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  if (itensNotaAtual_ > 0) {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = :VLRNOTA WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("VLRNOTA"), conv::Num(TotalItensNota.Arredonda(2).Valor())},
                     {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    TdmNumeracaoMotor& motor = Motor();
    // The taxes and the confirmation of the new note are one operation.
    TContextoNota contexto(motor);
    motor.CalculaICMS(nuNota, 1);
    // The engine must not commit: the run commits once, at its end.
    TRestauraFlagsNumeracao restaura(motor);
    // A commit inside the engine would end the run's transaction halfway, and the notes confirmed
    // so far would remain if a later one failed.
    motor.FazCommit = false;
    motor.ConfirmaNota(nuNota);
  } else {
    // A header whose items all came to nothing is dropped.
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                    {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
    // Takes back the count and the list entry made when the header was posted.
    --NotasGeradas;
    NotasTransferencia.removeAll(nuNota);
  }
  itensNotaAtual_ = 0;
  TotalItensNota = {};
}

// After this the TOP row is gone too, so Top and TopTxt have nothing to read until the next
// Prepara.
void TdmTransfAutEntreEmp::FechaConsultas() {
  queTGFCAB->Close();
  queTGFITE->Close();
  queTOP->Close();
}

// Fills a new header with what all notes of the run share. The companies and the series are set by
// GeraNotasTransferencia afterwards, before the row is posted.
void TdmTransfAutEntreEmp::queTGFCABNewRecord(db::DataSet& cab) {
  auto campo = [&cab](const char* n) -> db::Field& { return cab.FieldByName(QString::fromLatin1(n)); };
  const qint64 nuNota = dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  // A negative code means no new number could be obtained. Throwing here stops the run before the
  // header is posted.
  if (nuNota < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  campo("NUNOTA").SetAsInteger(nuNota);
  campo("CODTIPVENDA").SetAsInteger(CodTipVenda);
  campo("DHTIPVENDA").SetAsDateTime(DhTipVenda);
  // The date goes in without its time. The item query compares a transfer's DTNEG with the origin
  // note's, and a transfer dated the same day must count as on or after it.
  campo("DTNEG").SetAsDateTime(DataRef);
  campo("DTFATUR").SetAsDateTime(DataRef);
  campo("DTMOV").SetAsDateTime(DataRef);
  campo("HRMOV").SetAsInteger(HoraMov);
  campo("VLRNOTA").SetAsFloat(0);
  campo("PENDENTE").SetAsString(QStringLiteral("N"));
  campo("STATUSNOTA").SetAsString(QStringLiteral("L"));
  campo("TIPMOV").SetAsString(QStringLiteral("T"));
  campo("CODPARC").SetAsInteger(0);
  campo("CODTIPOPER").SetAsInteger(CodTOP);
  // Fixes the TOP version that was validated. Queries join TGFTOP on code and DHALTER, so a later
  // change of the TOP does not alter what this note refers to.
  campo("DHTIPOPER").SetAsDateTime(queTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime());
  campo("CODVEND").SetAsInteger(0);
  campo("CODPARCTRANSP").SetAsInteger(0);
  campo("DTALTER").SetAsDateTime(DtRef);
  campo("CODUSU").SetAsInteger(dm_.CodUsuLogado);
  campo("NUMNOTA").SetAsInteger(0);
  campo("CODVEICULO").SetAsInteger(0);
}
