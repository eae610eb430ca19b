/*
 * Keeps one note's header (TGFCAB), its TOP version and the settings that numbering and tax work
 * read, so that one operation on a note does not query the same rows again. CarregaNota opens the
 * header and then the TOP the header names. While contextosNota_ is above zero, later calls reuse
 * these rows as long as the table-write and lock epochs taken at the load still match; outside
 * such a context they go to the database. Posts and direct writes of the header move the stored
 * epoch forward when nothing else was written, and EsqueceNotaCarregada drops what belongs to the
 * operation. Cria must run before use: it fills Param, rewrites the SQL texts from it and installs
 * the post handlers and the tax callbacks.
 */
#include "commercial/notes/dmNumeracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/exportaTexto.h"
#include "base/security/metdreal.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/sqltexto.h"
#include "pricing/consultaComercial.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmCotacao.h"
#include "pricing/dmCusto.h"
#include "platform/db/Query.h"
#include "platform/db/WriteEpochs.h"

// Helpers built on demand, plus the rewritten texts and the tax record. The QPointer members do
// not own their object: they turn null when it is destroyed, and the accessor then builds another.
// The unique_ptr members live exactly as long as this struct.
struct TdmNumeracaoMotor::Interno {
  QPointer<TdmMetasONLine> orcamento;
  QPointer<TdmCusto> custo;
  QPointer<TdmCotacao> cotacao;
  std::unique_ptr<TdmIntercambio> intercambio;
  QPointer<TfrmCompFinan> compFinan;
  QHash<QString, QStringList> textos;  // the rewritten SQL texts by query name
  std::unique_ptr<TDadosImposto> dadosImposto;
};

// The three queries must exist before Cria, which hangs the post handlers on queTGFCAB and hands
// the module to AdaptaCamposDataModule.
TdmNumeracaoMotor::TdmNumeracaoMotor(TDmTSI& dm, QObject* dono)
    : TdmNumeracao(dono), dm_(dm), d_(std::make_unique<Interno>()) {
  queTGFCAB = NovaConsultaComercial(this, dm_, "queTGFCAB",
                                    {QStringLiteral("SELECT CAB.*"), QStringLiteral("FROM TGFCAB CAB"),
                                     QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});
  queTGFCAB->RequestLive = true;
  queTGFTOP = NovaConsultaComercial(this, dm_, "queTGFTOP",
                                    {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFTOP"),
                                     QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER"),
                                     QStringLiteral("AND DHALTER = :DATA")});
  // Descending CODMODDOC puts the row of the requested model ahead of the general row 0. With
  // :CODMODDOC = 55 and rows 0 and 55 stored, the first row is 55; with only row 0 stored, that
  // one serves.
  queTGFNUM = NovaConsultaComercial(
      this, dm_, "queTGFNUM",
      {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFNUM"), QStringLiteral("WHERE ARQUIVO = :ARQUIVO"),
       QStringLiteral("AND CODEMP = :CODEMP"), QStringLiteral("AND SERIE = :SERIE"),
       QStringLiteral("AND (CODMODDOC = 0 OR CODMODDOC = :CODMODDOC)"), QStringLiteral("ORDER BY CODMODDOC DESC")});
  queTGFNUM->RequestLive = true;
  Cria();
}

// Defined here and not inline because unique_ptr needs the complete Interno to delete it.
TdmNumeracaoMotor::~TdmNumeracaoMotor() = default;

namespace {
namespace dmNumeracao {

// The table the header query reads (the _ERR copy when it was pointed there).
QString TabelaCabecalho(const QStringList& texto) {
  // The test looks for the longer name because "TGFCAB" is also contained in "TGFCAB_ERR" and
  // would match both texts.
  return texto.join(QLatin1Char(' ')).contains(QLatin1String("TGFCAB_ERR")) ? QStringLiteral("TGFCAB_ERR")
                                                                              : QStringLiteral("TGFCAB");
}

// Moves when a row lock may have been let go (a transaction's start or end)
// or another was taken: a row read before it is read again under the lock.
quint64 EpocaTravaLinhas(db::Connection& c) { return c.LockEpoch() + db::RowLockCount(); }

}  // namespace dmNumeracao
}  // namespace

// Opens the header of the note, or keeps the open one when an operation is running and the load is
// still current. The load record is cleared before the query runs, so an Open that throws leaves
// nothing that a later call could take for a valid load.
void TdmNumeracaoMotor::AbreNota(qint64 nuNota) {
  if (contextosNota_ > 0 && NotaCarregadaAtual(nuNota)) return;
  notaCarregada_ = {};
  queTGFCAB->Close();
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // The epoch before the read: a write during it makes the next load read.
  // The lock epoch after it: a lock taken later (or a transaction's end)
  // makes the next load read the row as the lock left it.
  const quint64 epoca = db::TableRowsEpoch(dmNumeracao::TabelaCabecalho(queTGFCAB->SQL));
  queTGFCAB->Open();
  const quint64 epocaTransacao = Dm().dba.LockEpoch();
  // SobTrava is true when NotaTravadaNaTransacao named this same note and the lock epoch has not
  // moved since. Such a load is judged later by the transaction alone, not by the count of row
  // locks.
  notaCarregada_ = {nuNota, epoca, queTGFCAB->SQL, dmNumeracao::EpocaTravaLinhas(Dm().dba),
                    notaTravada_.NuNota == nuNota && notaTravada_.EpocaTransacao == epocaTransacao, epocaTransacao};
}

// To be called once the note's row lock is held. The mark lapses by itself when LockEpoch moves. A
// load made before this call keeps SobTrava false, so it stays under the stricter test.
void TdmNumeracaoMotor::NotaTravadaNaTransacao(qint64 nuNota) {
  notaTravada_ = {nuNota, Dm().dba.LockEpoch()};
}

// Tells whether locks leave the load valid. A load under the note's own lock survives further row
// locks in the same transaction; another load does not. With LockEpoch 5 and RowLockCount 2 the
// stored sum is 7; one more row lock makes it 8, which outdates the unlocked load, while the
// locked one still compares 5 with 5.
bool TdmNumeracaoMotor::TravaDaNotaAtual() const {
  if (notaCarregada_.SobTrava) return notaCarregada_.EpocaTransacao == Dm().dba.LockEpoch();
  return notaCarregada_.EpocaTrava == dmNumeracao::EpocaTravaLinhas(Dm().dba);
}

// True only if the dataset still shows the note as stored: exactly one row, in Browse, unmoved
// past the end, with the same SQL text and parameter, and no write to its table since the load. A
// note without a row therefore gets queried again, and so does one whose dataset is being edited
// or was pointed at another table.
bool TdmNumeracaoMotor::NotaCarregadaAtual(qint64 nuNota) const {
  return nuNota != 0 && notaCarregada_.NuNota == nuNota && queTGFCAB->Active() &&
         queTGFCAB->State() == db::DataSetState::Browse && queTGFCAB->RecordCount() == 1 && !queTGFCAB->Eof() &&
         queTGFCAB->SQL == notaCarregada_.Texto &&
         notaCarregada_.Epoca == db::TableRowsEpoch(dmNumeracao::TabelaCabecalho(notaCarregada_.Texto)) &&
         TravaDaNotaAtual() && queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota;
}

// Lets a caller that wrote TGFCAB directly patch the loaded row instead of reading it again.
// epocaAntes must equal the load's epoch and epocaDepois the present one, which shows that no
// other write fell outside that span. `valores` must hold each column the write changed, or the
// dataset keeps old values as current.
void TdmNumeracaoMotor::NotaCarregadaGravada(qint64 nuNota, quint64 epocaAntes, quint64 epocaDepois,
                                              const QList<QPair<QString, QVariant>>& valores) {
  if (contextosNota_ == 0 || notaCarregada_.NuNota != nuNota || notaCarregada_.Epoca != epocaAntes ||
      dmNumeracao::TabelaCabecalho(notaCarregada_.Texto) != QLatin1String("TGFCAB") ||
      db::TableRowsEpoch(QStringLiteral("TGFCAB")) != epocaDepois)
    return;
  // The load was current up to the write (the other checks of a load that
  // is reused), and that write changed only the columns given.
  notaCarregada_.Epoca = epocaDepois;
  // NotaCarregadaAtual compares with the present table epoch, so the new epoch has to be in place
  // before the call. On failure the old epoch goes back, which leaves the load outdated and makes
  // the next AbreNota read.
  if (!NotaCarregadaAtual(nuNota)) {
    notaCarregada_.Epoca = epocaAntes;
    return;
  }
  try {
    // A failure partway would leave some columns new and others old, hence the dropped record in
    // the handler.
    for (const auto& v : valores) queTGFCAB->KeepStoredValue(v.first, v.second);
  } catch (...) {
    notaCarregada_ = {};  // read again
    throw;
  }
}

// Gives the NF-e and NFS-e settings of the note's TOP and company from rows already loaded. No
// value means the loaded rows cannot answer and the caller must ask the database; a value with
// `existe` false is an answer: the TOP or company row does not exist.
std::optional<TdmNumeracaoMotor::TDocFiscalNota> TdmNumeracaoMotor::DocFiscalCarregado(qint64 nuNota) {
  if (contextosNota_ == 0 || dmNumeracao::TabelaCabecalho(notaCarregada_.Texto) != QLatin1String("TGFCAB") ||
      !NotaCarregadaAtual(nuNota))
    return std::nullopt;
  // The TOP version the header names (the join on CODTIPOPER and DHALTER).
  const qint64 codTipOper = queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger();
  const db::Field& dhTipOper = queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER"));
  // queTGFTOP may still be open on the TOP of another note, so both parameters must match the
  // header's pair before its fields are read.
  if (dhTipOper.IsNull() || !queTGFTOP->Active() ||
      queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() != codTipOper ||
      queTGFTOP->ParamByName(QStringLiteral("DATA")).AsDateTime() != dhTipOper.AsDateTime())
    return std::nullopt;
  TDocFiscalNota d;
  if (queTGFTOP->IsEmpty()) return d;
  const qint64 codEmp = queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger();
  const QVariantMap emp = LinhaDaOperacao(QStringLiteral("NFE:EMP:%1").arg(codEmp), {QStringLiteral("TGFEMP")}, [&] {
    db::Query q(nullptr, &Dm().dba);
    q.SQL = QStringList{QStringLiteral("SELECT NFE, NFSE FROM TGFEMP WHERE CODEMP = :CODEMP")};
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    q.Open();
    QVariantMap m;
    // A company that is found gives a map with two keys even if both texts are blank, so an empty
    // map can only mean there is no row.
    if (!q.Eof())
      m = {{QStringLiteral("NFE"), q.FieldByName(QStringLiteral("NFE")).AsString().trimmed()},
           {QStringLiteral("NFSE"), q.FieldByName(QStringLiteral("NFSE")).AsString().trimmed()}};
    return m;
  });
  if (emp.isEmpty()) return d;
  d.existe = true;
  d.topNfe = queTGFTOP->FieldByName(QStringLiteral("NFE")).AsString().trimmed();
  d.topNfse = queTGFTOP->FieldByName(QStringLiteral("NFSE")).AsString().trimmed();
  d.empNfe = emp.value(QStringLiteral("NFE")).toString();
  d.empNfse = emp.value(QStringLiteral("NFSE")).toString();
  return d;
}

bool TdmNumeracaoMotor::NotaSemDetalhesImposto(qint64 nuNota, bool todos) {
  if (contextosNota_ == 0 || nuNota == 0) return false;
  auto it = detalhesImposto_.find(nuNota);
  if (it == detalhesImposto_.end()) {
    TDetalhesImposto d;
    // Taken before the count, so a write that happens during the query makes the entry outdated.
    d.epoca = db::TableRowsEpoch(QStringLiteral("TGFDIN"));
    db::Query q(nullptr, &Dm().dba);
    q.SQL = QStringList{
        QStringLiteral("SELECT COUNT(*) AS TODOS, COALESCE(SUM(CASE WHEN COALESCE(DIGITADO, 'N') <> 'S' THEN 1 "
                       "ELSE 0 END), 0) AS APAGAVEIS FROM TGFDIN WHERE NUNOTA = :NUNOTA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    d.todos = q.FieldByName(QStringLiteral("TODOS")).AsInteger();
    d.apagaveis = q.FieldByName(QStringLiteral("APAGAVEIS")).AsInteger();
    it = detalhesImposto_.insert(nuNota, d);
  } else if (it->epoca != db::TableRowsEpoch(QStringLiteral("TGFDIN"))) {
    // The entry is not counted again: the answer stays false for this note until
    // EsqueceNotaCarregada empties the map.
    return false;  // written since the count
  }
  return (todos ? it->todos : it->apagaveis) == 0;
}

// Answers from the loaded header when DocFiscalCarregado can, and otherwise through the module's
// own query. Both the company and the TOP have to use NF-e.
bool TdmNumeracaoMotor::NotaEhNFeOperacao(qint64 nuNota) {
  if (nuNota == 0) return false;
  const std::optional<TDocFiscalNota> d = DocFiscalCarregado(nuNota);
  if (!d) return Dm().NotaEhNFe(nuNota);
  return d->existe && TDmTSI::EmpresaUsaNFe(d->empNfe) && TDmTSI::TOPUsaNFe(d->topNfe);
}

bool TdmNumeracaoMotor::NotaEhNFSeOperacao(qint64 nuNota) {
  if (nuNota == 0) return false;
  const std::optional<TDocFiscalNota> d = DocFiscalCarregado(nuNota);
  if (!d) return Dm().NotaEhNFSe(nuNota);
  // The company's setting reads as for the NF-e (1 or 2).
  return d->existe && TDmTSI::EmpresaUsaNFe(d->empNfse) && d->topNfse == QLatin1String("N");
}

// Keeps the open row when code and version date both match. The date has to be compared too, as
// the same CODTIPOPER can have rows under several DHALTER values.
void TdmNumeracaoMotor::AbreTOP(int codTipOper, TDateTime dhAlter) {
  if (queTGFTOP->Active() && queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      queTGFTOP->ParamByName(QStringLiteral("DATA")).AsDateTime() == dhAlter)
    return;
  queTGFTOP->Close();
  queTGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  queTGFTOP->ParamByName(QStringLiteral("DATA")).SetAsDateTime(dhAlter);
  queTGFTOP->Open();
}

// The order is fixed: the TOP's two keys come from the header row that AbreNota has just made
// current.
void TdmNumeracaoMotor::CarregaNota(qint64 nuNota) {
  AbreNota(nuNota);
  AbreTOP(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
}

// Does not go through Custo(), which would create the cost module just to find nothing pending.
void TdmNumeracaoMotor::AplicaCustosPendentes() {
  if (d_->custo) d_->custo->AplicaCustosST();
}

// The record is created in Cria and shared by its callers; the reference stays valid as long as
// this module.
TDadosImposto& TdmNumeracaoMotor::DadosImposto() { return *d_->dadosImposto; }

// Forgets what was kept for the operation, the lock mark and the fixed server time included.
// linhasVersao_ stays: its rows are meant to outlive an operation and are checked by table epochs
// at each use.
void TdmNumeracaoMotor::EsqueceNotaCarregada() {
  notaCarregada_ = {};
  notaTravada_ = {};
  agoraOperacao_.reset();
  linhasOperacao_.clear();
  detalhesImposto_.clear();
}

// Fixes the server time at the first call within an operation, so headers posted during it get the
// same DTALTER. Outside one, each call asks the server.
TDateTime TdmNumeracaoMotor::AgoraDaOperacao() {
  if (contextosNota_ == 0) return dm_.DataHoraServidor();
  if (!agoraOperacao_) agoraOperacao_ = dm_.DataHoraServidor();
  return *agoraOperacao_;
}

// Epochs are compared with `tabelas` by position, so a key must be used with the same tables in
// the same order each time. `le` must read from those tables only, since writes to others go
// unnoticed.
QVariantMap TdmNumeracaoMotor::LinhaDaVersao(const QString& chave, const QStringList& tabelas,
                                             const std::function<QVariantMap()>& le) {
  if (contextosNota_ == 0) return le();
  // The key names the version (a TOP's CODTIPOPER and DHALTER), so the row
  // serves every operation on notes of that version while this process
  // wrote none of its tables.
  auto it = linhasVersao_.find(chave);
  if (it != linhasVersao_.end()) {
    bool atual = true;
    for (int i = 0; atual && i < tabelas.size(); ++i)
      atual = it->epocas.value(i) == db::TableRowsEpoch(tabelas[i]);
    if (atual) return it->linha;
  }
  // Bounds the map, which no end of operation clears. At 64 entries the whole map is emptied, not
  // just the oldest entry; the rows are read again when next asked for.
  if (linhasVersao_.size() >= 64) linhasVersao_.clear();
  TLinhaOperacao l;
  // Epochs are taken before `le` runs, so a write during the read makes the next call read again.
  for (const QString& t : tabelas) l.epocas << db::TableRowsEpoch(t);
  l.linha = le();
  linhasVersao_.insert(chave, l);
  return l.linha;
}

// Same epoch check as LinhaDaVersao, for rows that last one operation. It needs no size limit
// because EsqueceNotaCarregada clears the map. An empty result is kept as well, so a missing row
// is not looked up again.
QVariantMap TdmNumeracaoMotor::LinhaDaOperacao(const QString& chave, const QStringList& tabelas,
                                               const std::function<QVariantMap()>& le) {
  if (contextosNota_ == 0) return le();
  // Kept while this process wrote none of its tables (a transaction's or a
  // savepoint's start or end writes none; a rollback counts): these are
  // settings of the operation, read once per operation, none decided under
  // a row lock.
  auto it = linhasOperacao_.find(chave);
  if (it != linhasOperacao_.end()) {
    bool atual = true;
    for (int i = 0; atual && i < tabelas.size(); ++i)
      atual = it->epocas.value(i) == db::TableRowsEpoch(tabelas[i]);
    if (atual) return it->linha;
  }
  TLinhaOperacao l;
  for (const QString& t : tabelas) l.epocas << db::TableRowsEpoch(t);
  l.linha = le();
  linhasOperacao_.insert(chave, l);
  return l.linha;
}

namespace {
namespace dmNumeracao {

// Logical settings: on only when the stored text is "S", or on unless it is "N".
bool MotorParS(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() == QLatin1String("S");
}
// Empty text, or any text other than "N", counts as on.
bool MotorParNaoN(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)).trimmed() != QLatin1String("N");
}
int MotorParInt(TDmTSI& dm, const char* chave) {
  return static_cast<int>(dm.ParamInteiro(QString::fromLatin1(chave)));
}

// A comma list of integers kept in the text of a setting, blanks removed; a
// piece that is no integer refuses the whole setting.
QList<int> MotorListaInteiros(TDmTSI& dm, const char* chave) {
  // "1, 2,,3" gives 1, 2 and 3, as blanks go first and empty pieces are skipped; "1;2" is a single
  // piece that is no integer and raises. Empty text gives an empty list.
  QString texto = dm.ParamTexto(QString::fromLatin1(chave));
  texto.remove(QRegularExpression(QStringLiteral("\\s")));
  QList<int> lista;
  for (const QString& parte : texto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = parte.toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Parâmetro %1 tem valores inválidos.").arg(QString::fromLatin1(chave)));
    lista << v;
  }
  return lista;
}

// The lines of a text setting that hold something, trimmed.
QStringList MotorLinhas(const QString& texto) {
  QStringList r;
  // Splitting at either character turns a CR LF pair into an empty piece, which is skipped, so
  // both line-end styles give the same lines.
  for (const QString& l : texto.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts))
    if (!l.trimmed().isEmpty()) r << l.trimmed();
  return r;
}

QString MotorNomeBanco(TDmTSI& dm) {
  if (dm.BancoOracle) return QStringLiteral("ORACLE");
  return dm.dba.GetEngine() == db::Engine::PostgreSQL ? QStringLiteral("POSTGRESQL") : QStringLiteral("SQLITE");
}

}  // namespace dmNumeracao
}  // namespace

// Refills Param from the settings, starting from a fresh record so that no earlier value survives.
// Some fields depend on others read before them, so the order matters. It can show a warning,
// raise on a malformed list and, through LePautaCompra, update TSIPAR.
void TdmNumeracaoMotor::LeParametros() {
  TDmTSI& dm = dm_;
  TParamNumeracao& p = Param;
  p = TParamNumeracao();
  p.PlanDerUvote = dmNumeracao::MotorParS(dm, "PLANDERUVOTE");
  p.MeliQuortes = dmNumeracao::MotorParS(dm, "MELIQUORTES");
  p.Vurza = dmNumeracao::MotorParS(dm, "VURZA");
  p.Vordaline = dmNumeracao::MotorParS(dm, "VORDALINE");
  p.PercSTCat137SP = dm.ParamDecimal(QStringLiteral("PERCSTCAT137SP"));
  p.CodRelRegVol = dmNumeracao::MotorParInt(dm, "CODRELREGVOL");
  p.ValPlanAltPed = dmNumeracao::MotorParNaoN(dm, "VALPLANALTPED");
  p.LoteDtVal = dmNumeracao::MotorParS(dm, "LOTEDTVAL");
  p.ZerarNumTop = dmNumeracao::MotorParS(dm, "ZERARNUMTOP");
  p.RedBaseIPIICMS = dmNumeracao::MotorParS(dm, "REDBASEIPIICMS");
  p.Combustivel = dmNumeracao::MotorParS(dm, "COMBUSTIVEL");
  // Needs both settings on; CALCPRECICMS alone has no effect.
  p.CalcPrecICMS = dmNumeracao::MotorParS(dm, "EDITVLRUNITLIQ") && dmNumeracao::MotorParS(dm, "CALCPRECICMS");
  p.FretDigIcmCac = dmNumeracao::MotorParS(dm, "FRETDIGICMCAC");
  p.BxCruzEmp = dmNumeracao::MotorParS(dm, "BXCRUZEMP");
  p.ExigeConfTransf = dmNumeracao::MotorParS(dm, "EXIGECONFTRANSF");
  p.EditMPSubICMSMP = dmNumeracao::MotorParS(dm, "EDITMPSUBICMSMP");
  p.ICMSPanasMPS = dmNumeracao::MotorParS(dm, "ICMSPANASMPS");
  p.EditMPSomaICMS = dmNumeracao::MotorParS(dm, "EDITMPSOMAICMS");
  // The two options exclude each other and ICMSPANASMPS wins. Only the value in memory is turned
  // off, so the message returns at each reading until the stored setting changes.
  if (p.EditMPSomaICMS && p.ICMSPanasMPS) {
    p.EditMPSomaICMS = false;
    ui::MessageDlg(QStringLiteral("Param.EDITMPSOMAICMS não pode estar ligado quando ICMSPANASMPS está ligado.\n"
                                  "Desligando-o temporariamente."),
                   ui::MsgDlgType::Warning, ui::mbOK);
  }
  p.RecarRecalcTot = dmNumeracao::MotorParS(dm, "RECARRECALCTOT");
  p.NotaAdicEmp = dmNumeracao::MotorParS(dm, "NOTAADICEMP");
  p.CalcIE = dmNumeracao::MotorParS(dm, "CALCIE");
  LePautaCompra();
  p.AvisaCodTribErr = dmNumeracao::MotorParNaoN(dm, "AVISACODTRIBERR");
  // The same key is read twice, as a logical and as an integer value, and both are kept.
  p.AvisaCodTribErrInt = dmNumeracao::MotorParInt(dm, "AVISACODTRIBERR");
  p.TemMPCompra = dmNumeracao::MotorParS(dm, "TEMMPCOMPRA");
  p.TemMPVenda = dmNumeracao::MotorParS(dm, "TEMMPVENDA");
  p.VlrAquisSemImp = dmNumeracao::MotorParS(dm, "VLRAQUISSEMIMP");
  p.AceitaCSenha = dmNumeracao::MotorParS(dm, "ACEITACSENHA");
  p.AjuDepDevBem = dmNumeracao::MotorParS(dm, "AJUDEPDEVBEM");
  // The engine's files go to this folder; without the setting, the
  // system's temporary folder.
  p.PathTemp = dm.ParamTexto(QStringLiteral("PATHTEMP")).trimmed();
  if (p.PathTemp.isEmpty()) p.PathTemp = QDir::tempPath();
  // Guarantees a trailing separator, so a file name can be appended directly: "/tmp" becomes
  // "/tmp/". Either slash is accepted as already present.
  if (!p.PathTemp.endsWith(QLatin1Char('/')) && !p.PathTemp.endsWith(QLatin1Char('\\')))
    p.PathTemp += QDir::separator();
  p.CopiarSeries = dmNumeracao::MotorParS(dm, "COPIARSERIES");
  p.ObrigInterComp = dmNumeracao::MotorParS(dm, "OBRIGINTERCOMP");
  p.GrupoDecr5510 = dmNumeracao::MotorParInt(dm, "GRUPODECR5510");
  p.LudoVant = dmNumeracao::MotorParS(dm, "LUDOVANT");
  p.ValTotFinNot = dmNumeracao::MotorParS(dm, "VALTOTFINNOT");
  // The logical value must be "S" and the integer value 1. DistJuro, read next, is forced off when
  // this is on, so this line has to come first.
  p.EditMPSomPreco = dmNumeracao::MotorParS(dm, "EDITMPSOMPRECO") && dmNumeracao::MotorParInt(dm, "EDITMPSOMPRECO") == 1;
  p.DistJuro = !p.EditMPSomPreco && dmNumeracao::MotorParS(dm, "DISTJURO");
  p.CalcImpMP = dmNumeracao::MotorParNaoN(dm, "CALCIMPMP");
  p.CodTabPMC = dmNumeracao::MotorParInt(dm, "CODTABPMC");
  p.TaxBolTPV = dmNumeracao::MotorParS(dm, "TAXBOLTPV");
  p.ObsST = dmNumeracao::MotorParInt(dm, "OBSST");
  p.FormIRFFrete = dm.ParamTexto(QStringLiteral("FORMIRFFRETE")).remove(QLatin1Char('&')).trimmed();
  p.TopPISRedAquis = dmNumeracao::MotorParInt(dm, "TOPPISREDAQUIS");
  p.TopRomaneio = dmNumeracao::MotorParInt(dm, "TOPROMANEIO");
  p.TopProdSemNF = dmNumeracao::MotorParInt(dm, "TOPPRODSEMNF");
  p.TopVlrSemICM = dmNumeracao::MotorLinhas(dm.ParamTexto(QStringLiteral("TOPVLRSEMICM")));
  p.UnidadeSacaria = dm.ParamTexto(QStringLiteral("UNIDADESACARIA")).trimmed();
  p.CalcCustoMedCAF = dmNumeracao::MotorParS(dm, "CALCCUSTOMEDCAF");
  p.VendaCasada = dmNumeracao::MotorParS(dm, "VENDACASADA");
  p.DistJDConf = dmNumeracao::MotorParS(dm, "DISTJDCONF");
  p.DistDescNFe = dmNumeracao::MotorParS(dm, "DISTDESCNFE");
  p.AvisarDebFor = dmNumeracao::MotorParS(dm, "AVISARDEBFOR");
  p.AvisarCredCli = dmNumeracao::MotorParS(dm, "AVISARCREDCLI");
  p.EntIPISemDesc = dmNumeracao::MotorParS(dm, "ENTIPISEMDESC");
  p.SaiIPISemDesc = dmNumeracao::MotorParS(dm, "SAIIPISEMDESC");
  // Code 0 of the list is the empty integer of the setting, no TOP.
  for (const QString& c : dm.ParamCodigos(QStringLiteral("TOPIMPETIQUETA")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (const int v = c.toInt(); v > 0) p.TopImpEtiqueta << v;
  // A piece that is no integer raises here and so ends Cria and the constructor, whereas in the
  // TOPIMPETIQUETA loop above such a piece converts to 0 and is dropped.
  p.TopsReqCon = dmNumeracao::MotorListaInteiros(dm, "TOPSREQCON");
  p.FreteDescMax = dm.ParamDecimal(QStringLiteral("FRETEDESCMAX"));
  p.VlrMinAquDep = dm.ParamDecimal(QStringLiteral("VLRMINAQUDEP"));
  const QString trocas = dm.TOPsUsaTroca(false, false);
  // Commas at both ends allow a whole code to be searched: "12,112" becomes ",12,112,", where
  // ",12," cannot match inside 112. No codes at all gives empty text, not ",,".
  p.TopsTroca = trocas.isEmpty() ? QString() : QLatin1Char(',') + trocas + QLatin1Char(',');
  p.ValBonifTroca = dmNumeracao::MotorParInt(dm, "VALBONIFTROCA");
  p.TopsPDSemPFat = dm.ParamTexto(QStringLiteral("TOPSPDSEMPFAT"));
  p.TopsPedFatFLV = dm.ParamTexto(QStringLiteral("TOPSPEDFATFLV"));
  p.CodObsGarantido = dmNumeracao::MotorParInt(dm, "CODOBSGARANTIDO");
  p.StpCalcQtdSugCP = dm.ParamTexto(QStringLiteral("STPCALCQTDSUGCP")).trimmed();
  p.CustoDec = dmNumeracao::MotorParInt(dm, "CUSTODEC");
  // Zero stands for "not set" and becomes 2, so zero decimals cannot be chosen through this
  // setting; DecVlrFiscalCpa below does the same with 9.
  if (p.CustoDec == 0) p.CustoDec = 2;
  p.NatTitNaoNot = dmNumeracao::MotorListaInteiros(dm, "NATTITNAONOT");
  p.DecVlrFiscalCpa = dmNumeracao::MotorParInt(dm, "DECVLRFISCALCPA");
  if (p.DecVlrFiscalCpa == 0) p.DecVlrFiscalCpa = 9;
  p.TemFunrural = dmNumeracao::MotorParS(dm, "TEMFUNRURAL");
  p.NatVT = dmNumeracao::MotorParInt(dm, "NATVT");
  p.NatVA = dmNumeracao::MotorParInt(dm, "NATVA");
}

// Sets PautaCompra and PautaVenda from the general row (CODUSU 0) of the setting. It must follow
// the reset of Param in LeParametros, which would wipe both.
void TdmNumeracaoMotor::LePautaCompra() {
  TDmTSI& dm = dm_;
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("CHAVE"), {QStringLiteral("PAUTACOMPRA")}}};
  // COALESCE keeps a row with a null TIPO apart from a missing row: the first gives a blank and
  // goes on to the integer reading, the second gives an invalid value.
  const QVariant tipo =
      dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(TIPO, ' ') FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0"), chave);
  if (!tipo.isValid()) {
    // No row: the price table is the ST base of sales only.
    Param.PautaCompra = false;
    Param.PautaVenda = true;
    return;
  }
  if (tipo.toString().trimmed() == QLatin1String("L")) {
    // An older logical row becomes the list row it stands for.
    const bool compra = dm.ParamLogico(QStringLiteral("PAUTACOMPRA")).trimmed() == QLatin1String("S");
    // INTEIRO is the position in the list held in TEXTO: a logical "S" becomes 0 (Na Compra),
    // anything else 1 (Na Venda). With TIPO now 'C', later readings take the integer path and
    // reach the same two flags.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TIPO = 'C', TEXTO = :TEXTO, DESCRICAO = :DESCRICAO, "
                                  "INTEIRO = :INTEIRO WHERE CHAVE = :CHAVE AND CODUSU = 0"),
                   {{QStringLiteral("TEXTO"), {QStringLiteral("Na Compra\r\nNa Venda\r\nAmbas\r\nNão usa")}},
                    {QStringLiteral("DESCRICAO"), {QStringLiteral("Usa tabela p/base de S.T.")}},
                    {QStringLiteral("INTEIRO"), {compra ? 0 : 1}},
                    {QStringLiteral("CHAVE"), {QStringLiteral("PAUTACOMPRA")}}});
    Param.PautaCompra = compra;
    Param.PautaVenda = !compra;
    return;
  }
  const qint64 uso = dm.ParamInteiro(QStringLiteral("PAUTACOMPRA"));
  // 0 is purchases, 1 sales, 2 both; 3 (Não usa), like any other number, leaves both off.
  Param.PautaCompra = uso == 0 || uso == 2;
  Param.PautaVenda = uso == 1 || uso == 2;
}

// Completes the construction. LeParametros must come before ReescreveSQL, which builds the texts
// from Param, and before the copy of CodObsGarantido to ParamComerciais.
void TdmNumeracaoMotor::Cria() {
  TDmTSI& dm = dm_;
  // Diagnostic lines and the tax record reused by every tax computation.
  Diagnostico.clear();
  d_->dadosImposto = std::make_unique<TDadosImposto>(dm);
  // The header's before-post stamps who changed it and when, on every post.
  queTGFCAB->BeforePost = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(AgoraDaOperacao());
    ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
    // Decided before the post because the write itself moves the table epoch; afterwards it could
    // not be told whether the load had been current. Inserts do not qualify, only edits.
    postSobreNotaCarregada_ = queTGFCAB->State() == db::DataSetState::Edit &&
                              notaCarregada_.Epoca == db::TableRowsEpoch(dmNumeracao::TabelaCabecalho(notaCarregada_.Texto)) &&
                              TravaDaNotaAtual() &&
                              queTGFCAB->SQL == notaCarregada_.Texto;
  };
  // A post of the loaded note's own header leaves the dataset as stored:
  // the load stays current (no other write came between).
  queTGFCAB->AfterPost = [this](db::DataSet&) {
    // Adopts the epoch left by the post. The flag is then cleared so that one post does not vouch
    // for a later one.
    if (postSobreNotaCarregada_) notaCarregada_.Epoca = db::TableRowsEpoch(dmNumeracao::TabelaCabecalho(notaCarregada_.Texto));
    postSobreNotaCarregada_ = false;
  };
  CriarDmProd();
  LeParametros();
  d_->textos = ReescreveSQL(TextosSQLDefinidos(), Param, dmNumeracao::MotorNomeBanco(dm),
                            dm.dba.Catalog().ColumnExists(QStringLiteral("TGFLOC"), QStringLiteral("AD_DESPLOCINTER")),
                            // The _ERR copies of notes exist on no database of ours.
                            false);
  // Set after LeParametros, whose reset of Param would lose it. Anyone who calls LeParametros
  // again has to set this flag again.
  Param.TemProdutoSerie =
      dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE TIPCONTEST = 'E'")).toLongLong() > 0;
  TdmImpostos::Instancia();
  // Called for its effect: the object is created now instead of at first use.
  Orcamento();
  FazCommit = true;
  VerificaAntes = true;
  IgnoraPrecificacao = false;
  TdmDadosImpostos::Instancia();
  dm.AdaptaCamposDataModule(this);
  dm.ValidaParametroGarantido(Param.CodObsGarantido, QStringLiteral("CODOBSGARANTIDO"));
  ParamComerciais.CodObsGarantido = Param.CodObsGarantido;
  // The item CFOP and the freight spread read the engine's own tax lookups.
  ClassificacaoICMSParaCFOP = [this](int codEmp) {
    // Turns the output argument of ClassificacaoICMS into the return value the callback needs.
    QString classif;
    ClassificacaoICMS(codEmp, classif);
    return classif;
  };
  // These callbacks capture this module, so they must not be called after it is destroyed.
  CFOPOrigemParaCFOP = [this](qint64 nuNota, int sequencia) { return CFOPOrigem(nuNota, sequencia); };
  AliquotaFreteNota = [this](qint64 nuNota) { return AliquotaFreteDaNota(nuNota); };
}

// An unknown name gives an empty list, not an error.
QStringList TdmNumeracaoMotor::TextoSQL(const QString& nome) const { return d_->textos.value(nome); }


// Created at first use with this module as parent, which deletes it. If it is destroyed earlier,
// the QPointer reads null and the next call creates a new one; Custo and Cotacao work the same
// way.
TdmMetasONLine& TdmNumeracaoMotor::Orcamento() {
  if (!d_->orcamento) d_->orcamento = new TdmMetasONLine(this);
  return *d_->orcamento;
}

TdmCusto& TdmNumeracaoMotor::Custo() {
  if (!d_->custo) d_->custo = new TdmCusto(dm_, this);
  return *d_->custo;
}

TdmCotacao& TdmNumeracaoMotor::Cotacao() {
  if (!d_->cotacao) d_->cotacao = new TdmCotacao(dm_, this);
  return *d_->cotacao;
}

// Held by unique_ptr and created without a parent, so its lifetime is that of d_.
TdmIntercambio& TdmNumeracaoMotor::Intercambio() {
  if (!d_->intercambio) d_->intercambio = std::make_unique<TdmIntercambio>(dm_);
  return *d_->intercambio;
}

// `modo` counts only when the form is created; while it exists, later calls return the same form
// whatever mode they pass.
TfrmCompFinan& TdmNumeracaoMotor::CompFinan(int modo) {
  if (!d_->compFinan) d_->compFinan = CriaCompFinan(modo, this);
  return *d_->compFinan;
}

// The cast is unchecked: it relies on the registered factory being the one from
// RegistraDmNumeracaoMotor.
TdmNumeracaoMotor& DmNumeracao() { return static_cast<TdmNumeracaoMotor&>(RegistroDmNumeracao::Instancia()); }

// Registers a factory and creates nothing yet. The factory keeps the address of `dm`, which must
// outlive it, and takes the application object as parent, so that object must exist by the time
// the module is first requested.
void RegistraDmNumeracaoMotor(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmNumeracao::Registra([p] { return new TdmNumeracaoMotor(*p, QCoreApplication::instance()); });
}
