/*
 * Gathers one printer's fiscal records for a date range into an ordered list of record lines,
 * writes the list to disk and passes the path to a signer. Linhas does the gathering: it builds
 * the identification record, then runs six queries in turn through one shared db::Query, whose
 * current row the campo lambda reads. Integridade compares stored digests with recomputed ones.
 * Marks flow downward, from a reduction to its totalisers and from a coupon to its items, so
 * parents have to be processed first. Gera calls Linhas before touching the disk, so an exception
 * there leaves no new file.
 */
#include "pos/paf/dmArquivoMovimento.h"

#include <QDir>
#include <QFileInfo>

#include "base/DmTSI.h"
#include "base/linhaFixa.h"
#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "base/servicos/IDmEcfVex.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/registrosMovimento.h"
#include "pos/paf/senhaEAD.h"

namespace dmArquivoMovimento {

// The exception text in Linhas spells this name out again, so a change here needs the same change
// there.
const QString kArquivoDesenvolvedora = QStringLiteral("ArqDesenvolvedora.txt");

// Null becomes zero, so the sums and comparisons made with the result need no null test.
num::Decimal Dec(const db::Field& f) { return f.IsNull() ? num::Decimal() : num::Decimal::De(f.AsFloat()); }
// Narrows to int, for counters and codes that fit one. NUNOTA, NUECF and NUDOCECF are read
// directly as 64-bit values instead.
int Int(const db::Field& f) { return static_cast<int>(f.AsInteger()); }
// Null becomes an invalid QDate, which Integridade::Diverge treats as a row without a date.
QDate Dia(const db::Field& f) { return f.IsNull() ? QDate() : f.Value().toDate(); }

// Opens a query of the period of one printer.
void Abre(db::Query& q, const QString& sql, int codMaq, const QDate& inicio, const QDate& fim) {
  // Linhas reuses one query object from record type to record type, so the previous result is
  // closed before its SQL is replaced.
  q.Close();
  q.SQL = QStringList{sql};
  // A parameter is set just when the SQL names it, which lets a query leave out the printer or
  // either bound.
  if (sql.contains(QLatin1String(":CODMAQ"))) q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(codMaq);
  auto dia = [&](const QString& nome, const QDate& d) {
    db::Param& p = q.ParamByName(nome);
    // Bounds are midnight values typed as dates, to match the half-open comparisons in the SQL.
    p.Value = QDateTime(d, QTime(0, 0));
    p.DataType = db::FieldType::Date;
  };
  if (sql.contains(QLatin1String(":INICIO"))) dia(QStringLiteral("INICIO"), inicio);
  // The upper bound is the day after the last one, because the queries test with "<". For 1 to 31
  // March, FIM is 1 April at midnight, so a row stamped 31 March 18:40 is still included.
  if (sql.contains(QLatin1String(":FIM"))) dia(QStringLiteral("FIM"), fim.addDays(1));
  q.Open();
}

// Whether a stored digest tells the row was changed outside the system: it
// differs from the digest computed now, or it is missing, except for rows
// older than the day the integrity data began.
struct Integridade {
  // First day on which digests are expected. When it is invalid, an absent digest counts as a
  // divergence whatever the row's date.
  QDate inicio;
  bool Diverge(const db::Field& guardado, const QString& calculado, const QDate& dataLinha = {}) const {
    const QString g = guardado.IsNull() ? QString() : guardado.AsString().trimmed();
    // Example with a starting day of 01/03/2012: a row of 28/02/2012 without a digest is accepted,
    // one of 01/03/2012 diverges, and one with no date is accepted. The date excuses absence
    // alone; a digest that is present is compared even on old rows.
    if (g.isEmpty()) return !(inicio.isValid() && (!dataLinha.isValid() || dataLinha < inicio));
    return g != calculado;
  }
};

// DTMOV, not DTEMISSAO, decides whether a reduction belongs to the period. TOTINI and TOTFIM are
// fetched because gross sales are their difference.
const QString kSqlReducoes = QStringLiteral(
    "SELECT NUECF, CONTZ, COOREDZ, CONTREINICIO, DTMOV, DTEMISSAO, HREMISSAO, TOTINI, TOTFIM, MD5PAF FROM TGFECF "
    "WHERE CODMAQ = :CODMAQ AND DTMOV >= :INICIO AND DTMOV < :FIM ORDER BY CONTZ, CONTREINICIO, NUECF");
// Uses the same CODMAQ and DTMOV conditions as kSqlReducoes, so the reduction behind a totaliser
// has already been visited when its mark is looked up. Keep the two filters in step.
const QString kSqlTotalizadores = QStringLiteral(
    "SELECT IEC.NUECF, IEC.SEQUENCIA, IEC.TRIBUTACAO, IEC.VLRACUM, IEC.MD5PAF, ECF.CONTZ, ECF.MD5PAF AS MD5ECF, "
    "ECF.DTMOV FROM TGFIEC IEC JOIN TGFECF ECF ON ECF.NUECF = IEC.NUECF WHERE ECF.CODMAQ = :CODMAQ AND ECF.DTMOV >= "
    ":INICIO AND ECF.DTMOV < :FIM ORDER BY ECF.CONTZ, IEC.TRIBUTACAO, IEC.SEQUENCIA");
// Live coupons come from TGFCAB and cancelled ones from TGFCAN, told apart by the literal in
// CANCELADO. Both halves must keep the same column order, since the names come from the first half
// and the sort is by position: NUMCF, then NUNOTA.
const QString kSqlCupons = QStringLiteral(
    "SELECT CAB.NUNOTA, CAB.NUMCF, CAB.NUMNOTA, CAB.DTFATUR, CAB.DTNEG, CAB.VLRNOTA, CAB.VLRDESCTOT, CAB.VLRJURO, "
    "'N' AS CANCELADO, '' AS MOTCANCEL, CAB.MD5PAF, PAR.NOMEPARC, PAR.CGC_CPF FROM TGFCAB CAB LEFT JOIN TGFPAR PAR "
    "ON PAR.CODPARC = CAB.CODPARC WHERE CAB.CODMAQ = :CODMAQ AND CAB.DTNEG >= :INICIO AND CAB.DTNEG < :FIM "
    "UNION ALL SELECT CAN.NUNOTA, CAN.NUMCF, CAN.NUMNOTA, CAN.DTFATUR, CAN.DTNEG, CAN.VLRNOTA, 0, 0, 'S', "
    "CAN.MOTCANCEL, CAN.MD5PAF, PAR.NOMEPARC, PAR.CGC_CPF FROM TGFCAN CAN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = "
    "CAN.CODPARC WHERE CAN.CODMAQ = :CODMAQ AND CAN.DTNEG >= :INICIO AND CAN.DTNEG < :FIM ORDER BY 2, 1");
// TGFITE_EXC supplies the items of cancelled coupons. The constants in that half fill columns read
// just for live items, as a cancelled item gets its totaliser before rates are looked at. The sort
// is by NUMCF, then SEQUENCIA.
const QString kSqlItens = QStringLiteral(
    "SELECT ITE.NUNOTA, CAB.NUMNOTA, CAB.NUMCF, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.CODVOL, ITE.VLRUNIT, "
    "ITE.VLRDESC, ITE.VLRTOT, ITE.ALIQICMS, ITE.ALIQICMSRED, ITE.ALIQISS, ITE.CODTRIB, ITE.CODTRIBISS, ITE.USOPROD, "
    "ITE.MD5PAF, 'N' AS CANCELADO, CAB.DTNEG, PRO.DESCRPROD, PRO.MARCA, PRO.COMPLDESC, PRO.DECQTD, PRO.DECVLR "
    "FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD "
    "WHERE CAB.CODMAQ = :CODMAQ AND CAB.DTNEG >= :INICIO AND CAB.DTNEG < :FIM AND ITE.SEQUENCIA > 0 "
    "UNION ALL SELECT ITE.NUNOTA, CAN.NUMNOTA, CAN.NUMCF, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.CODVOL, "
    "ITE.VLRUNIT, ITE.VLRDESC, ITE.VLRTOT, ITE.ALIQICMS, 0, 0, ITE.CODTRIB, 7, ITE.USOPROD, ITE.MD5PAF, 'S', "
    "CAN.DTNEG, PRO.DESCRPROD, PRO.MARCA, PRO.COMPLDESC, PRO.DECQTD, PRO.DECVLR FROM TGFITE_EXC ITE JOIN TGFCAN CAN "
    "ON CAN.NUNOTA = ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE CAN.CODMAQ = :CODMAQ AND "
    "CAN.DTNEG >= :INICIO AND CAN.DTNEG < :FIM AND ITE.SEQUENCIA > 0 ORDER BY 3, 4");
// Payments, of type 'MP', are left out here because kSqlPagamentos reads them for R07.
const QString kSqlDocumentos = QStringLiteral(
    "SELECT NUDOCECF, NUMCOODOC, NUMGNFDOC, NUMGRGDOC, NUMCDCDOC, TIPDOC, DTEMISSAO, HREMISSAO, MD5PAF FROM TGFDEE "
    "WHERE CODMAQ = :CODMAQ AND TIPDOC NOT IN ('MP', 'RV') AND DTEMISSAO >= :INICIO AND DTEMISSAO < :FIM "
    "ORDER BY NUMCOODOC, NUDOCECF");
// Three sources are joined: payments of live coupons, payments of cancelled coupons, and 'CN'
// documents with SUPRIMENTO 'N', which are reported as 'DINHEIRO'. The first two are dated by the
// coupon's DTNEG, the third by its own DTEMISSAO. The sort is by NUMCOODOC, payment form and
// NUDOCECF.
const QString kSqlPagamentos = QStringLiteral(
    "SELECT DEE.NUDOCECF, DEE.NUMCOODOC, DEE.NUMCCFCUPOM, DEE.NUMGNFDOC, DEE.DESCRFORMAPAGTO, DEE.VLRPAGO, "
    "DEE.ESTORNADO, DEE.VLRESTORNO, 'N' AS CANCELADO, DEE.MD5PAF, DEE.DTEMISSAO FROM TGFDEE DEE JOIN TGFCAB CAB ON "
    "CAB.NUNOTA = DEE.NUNOTA WHERE DEE.TIPDOC = 'MP' AND CAB.CODMAQ = :CODMAQ AND CAB.DTNEG >= :INICIO AND "
    "CAB.DTNEG < :FIM "
    "UNION ALL SELECT DEE.NUDOCECF, DEE.NUMCOODOC, DEE.NUMCCFCUPOM, DEE.NUMGNFDOC, DEE.DESCRFORMAPAGTO, DEE.VLRPAGO, "
    "DEE.ESTORNADO, DEE.VLRESTORNO, 'S', DEE.MD5PAF, DEE.DTEMISSAO FROM TGFDEE DEE JOIN TGFCAN CAN ON CAN.NUNOTA = "
    "DEE.NUNOTA WHERE (DEE.TIPDOC = 'MP' OR (DEE.TIPDOC = 'CN' AND DEE.SUPRIMENTO = 'N')) AND CAN.CODMAQ = :CODMAQ "
    "AND CAN.DTNEG >= :INICIO AND CAN.DTNEG < :FIM "
    "UNION ALL SELECT DEE.NUDOCECF, DEE.NUMCOODOC, DEE.NUMCCFCUPOM, DEE.NUMGNFDOC, 'DINHEIRO', DEE.VLRPAGO, "
    "DEE.ESTORNADO, DEE.VLRESTORNO, 'N', DEE.MD5PAF, DEE.DTEMISSAO FROM TGFDEE DEE WHERE DEE.TIPDOC = 'CN' AND "
    "DEE.SUPRIMENTO = 'N' AND DEE.CODMAQ = :CODMAQ AND DEE.DTEMISSAO >= :INICIO AND DEE.DTEMISSAO < :FIM "
    "ORDER BY 2, 5, 1");

// The digests of a cancelled coupon and of its items, from the rows the
// cancellation kept, with the fields and renderings of a live note's.
QString MD5NotaCancelada(db::Connection& c, qint64 nuNota) {
  db::Query q(nullptr, &c);
  // The order of these columns is part of the digest: TextoRegistro receives them by position, so
  // reordering or adding one would change the result for rows already stored.
  q.SQL = QStringList{QStringLiteral("SELECT NUMCF, NUMNOTA, DTNEG, VLRNOTA, CODPARC FROM TGFCAN WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // Positions 0 to 4 span the five selected columns. With no row the result is empty, which
  // differs from a non-empty stored digest and so marks the coupon.
  return q.Eof() ? QString() : paf::Digest(paf::TextoRegistro(q, 0, 4));
}
// Same scheme as MD5NotaCancelada, for one item. NUNOTA, CODPROD and SEQUENCIA together pick the
// row, and the query runs once per cancelled item, whereas live items are digested as a batch.
QString MD5ItemCancelado(db::Connection& c, qint64 nuNota, int codProd, int sequencia) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral(
      "SELECT CAN.NUMNOTA, CAN.DTNEG, ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG, ITE.CODVOL, ITE.VLRUNIT, "
      "ITE.VLRDESC, ITE.VLRTOT, ITE.ALIQICMS, ITE.ALIQISS FROM TGFITE_EXC ITE JOIN TGFCAN CAN ON CAN.NUNOTA = "
      "ITE.NUNOTA JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD "
      "AND ITE.SEQUENCIA = :SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  // Positions 0 to 11 match the twelve columns above; the last index has to follow the column list
  // if that changes.
  return q.Eof() ? QString() : paf::Digest(paf::TextoRegistro(q, 0, 11));
}

}  // namespace dmArquivoMovimento

using namespace dmArquivoMovimento;

paf::TDadosDesenvolvedora paf::LeArquivoDesenvolvedora(const QString& arquivo, int chave, int multiplicador, int soma) {
  QStringList dados;
  for (const QString& linha : os::ReadTextLines(arquivo)) {
    // A line holding exactly one blank is skipped, but an empty line is kept and counts as a
    // value, so it shifts the ones after it.
    if (linha == QLatin1String(" ")) continue;
    dados << DesembaralhaTexto(linha.left(100), chave, multiplicador, soma).trimmed();
  }
  // The count is the one thing checked: wrong scrambling numbers would still give seven strings,
  // and lines beyond the seventh are ignored.
  if (dados.size() < 7)
    throw Exception(QStringLiteral("O arquivo \"%1\" deve ter sete linhas com os dados da desenvolvedora.")
                        .arg(QFileInfo(arquivo).fileName()));
  // The values fill the struct in its declaration order, so reordering the fields of
  // TDadosDesenvolvedora would silently swap them.
  return {dados.at(0), dados.at(1), dados.at(2), dados.at(3), dados.at(4), dados.at(5), dados.at(6)};
}

paf::TArquivoMovimento::TArquivoMovimento(TDmTSI& dm) : dm_(dm) {}

// Used both to find the developer file and to place the finished one, so setting Pasta moves the
// two together.
QString paf::TArquivoMovimento::PastaArquivos() const {
  return Pasta.isEmpty() ? servicos::PastaArquivosPAF() : Pasta;
}

void paf::TArquivoMovimento::ValidaDados(int codMaq, const QDate& inicio, const QDate& fim) {
  // Validity is tested before order because comparing an invalid QDate raises no error by itself.
  if (!inicio.isValid() || !fim.isValid()) throw Exception(QStringLiteral("Indique o intervalo de datas para o relatório"));
  if (inicio > fim) throw Exception(QStringLiteral("A data inicial deve ser menor ou igual a data final"));
  // An invalid QVariant stands for "no row"; the value itself is not used.
  if (!dm_.dba.SelectValue(QStringLiteral("SELECT CODMAQ FROM TGFMAQ WHERE CODMAQ = :CODMAQ"),
                           {{QStringLiteral("CODMAQ"), {codMaq, db::FieldType::Integer}}})
           .isValid())
    throw Exception(QStringLiteral("Código do ECF não localizado no Banco de Dados"));
}

QStringList paf::TArquivoMovimento::Linhas(int codMaq, const QDate& inicio, const QDate& fim) {
  const QString pasta = PastaArquivos();
  const QString arquivoDesenv = QDir(pasta).filePath(kArquivoDesenvolvedora);
  // Tested before the period and the printer, so when several inputs are wrong this is the error
  // the user sees.
  if (!QFileInfo::exists(arquivoDesenv))
    throw Exception(QStringLiteral("O arquivo \"ArqDesenvolvedora.txt\" que contem os dados\n"
                                   "da desenvolvedora para geração do arquivo com as informações\n"
                                   "da reduçãoZ, não foi encontrado na pasta do Vendilo."));
  ValidaDados(codMaq, inicio, fim);
  db::Connection& c = dm_.dba;
  TdmPAF& integridade = RegistroDmPAF::Instancia();
  // An empty or badly formed parameter gives an invalid date, which makes Diverge strict about
  // absent digests.
  Integridade marca{QDate::fromString(dm_.ParamTexto(QStringLiteral("DV_PAFINICIO")).trimmed(),
                                      QStringLiteral("dd/MM/yyyy"))};

  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral(
      "SELECT MAQ.NROSERIE, MAQ.MARCA, MAQ.MODELO, MAQ.TIPOECF, MAQ.NROCAIXA, MAQ.NUMUSUECF, MAQ.VERSAOSB, "
      "MAQ.MD5PAF, EMP.CODEMP, EMP.CGC, EMP.INSCESTAD, EMP.MD5PAF AS MD5EMP FROM TGFMAQ MAQ LEFT JOIN TSIEMP EMP ON "
      "EMP.CODEMP = MAQ.CODEMP WHERE MAQ.CODMAQ = :CODMAQ")};
  q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(codMaq);
  // ValidaDados has already found the printer, so the row is read without an Eof test. The LEFT
  // JOIN keeps it when no company matches, and the company fields are then null.
  q.Open();
  // Reads from whatever result q holds at that moment, so the same lambda serves the later
  // queries. Values needed after q is closed or reopened have to be copied first.
  auto campo = [&](const char* nome) -> db::Field& { return q.FieldByName(QString::fromLatin1(nome)); };
  TCabecalhoMovimento cab{campo("NROSERIE").AsString().trimmed(), campo("MODELO").AsString(),
                          Int(campo("NUMUSUECF"))};
  TRegR01 r01;
  r01.serie = cab.serie;
  r01.tipoEcf = campo("TIPOECF").AsString();
  r01.marca = campo("MARCA").AsString();
  r01.modelo = cab.modelo;
  r01.versaoSB = campo("VERSAOSB").AsString();
  r01.nroCaixa = Int(campo("NROCAIXA"));
  r01.cnpj = campo("CGC").AsString().trimmed();
  r01.inscEstadual = campo("INSCESTAD").AsString().trimmed();
  // Neither this call nor the company's passes a row date, so once a starting day is set an absent
  // digest is accepted for both. The company text joins CODEMP and CGC with no separator and with
  // CGC untrimmed, although r01.cnpj is trimmed; changing that text would make stored digests
  // differ.
  const bool maquina = marca.Diverge(campo("MD5PAF"), integridade.MD5Maquina(codMaq));
  const bool empresa = marca.Diverge(
      campo("MD5EMP"), MD5Texto(QString::number(campo("CODEMP").AsInteger()) + campo("CGC").AsString()));
  q.Close();

  const QVariant md5App = c.SelectValue(QStringLiteral("SELECT MD5PAF FROM TGFPAF WHERE CODAPLICATIVO = 0"));
  // An invalid value means there is no application row and stops the generation; a null digest in
  // an existing row is handled further down.
  if (!md5App.isValid())
    throw Exception(QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados"));
  // The three numbers that unscramble the developer file, passed on as key, multiplier and addend
  // in that order.
  const std::array<int, 3> chave = ead::NumerosEmbaralha(dm_);
  const TDadosDesenvolvedora desenv = LeArquivoDesenvolvedora(arquivoDesenv, chave[0], chave[1], chave[2]);
  r01.desenvCnpj = desenv.cnpj;
  r01.desenvIE = desenv.ie;
  r01.desenvIM = desenv.im;
  r01.desenvNome = desenv.nome;
  r01.aplicativo = desenv.aplicativo;
  r01.versao = desenv.versao;
  r01.md5Aplicativo = desenv.md5;
  r01.inicio = inicio;
  r01.fim = fim;
  const QString md5AppGuardado = md5App.isNull() ? QString() : md5App.toString().trimmed();
  // Same outcome as Diverge without a row date, written out because the stored value is a QVariant
  // here and not a field.
  const bool aplicativo = md5AppGuardado.isEmpty() ? !marca.inicio.isValid()
                                                   : md5AppGuardado != integridade.MD5Aplicativo(0);
  // Company and application divergences mark R01 alone; the records that follow take over just the
  // printer's mark.
  r01.marcado = maquina || empresa || aplicativo;
  r01.contadorDivergente = integridade.ContadoresDivergentes(TdmPAF::tDEE | TdmPAF::tIEC | TdmPAF::tECF);
  if (InstalacaoSoftwareBasico) {
    // A failing installation query must not stop the file, so the date is reset to its default
    // value and generation goes on.
    try {
      r01.instalacaoSB = InstalacaoSoftwareBasico();
    } catch (const std::exception&) {
      r01.instalacaoSB = {};
    }
  }

  QStringList linhas{LinhaR01(r01)};
  // Starts at one because R01 is already in the list.
  int registros = 1;
  auto conta = [&] {
    ++registros;
    // The callback is consulted at 100, 200, 300 and so on. Cancelling is done by throwing, which
    // leaves Linhas before Gera can write.
    if (Progresso && registros % 100 == 0 && !Progresso(registros))
      throw Exception(QStringLiteral("Geração do arquivo interrompida pelo usuário."));
  };

  // R02: the Z reductions; their digests are kept for their totalisers.
  QHash<qint64, bool> reducaoMarcada;
  Abre(q, kSqlReducoes, codMaq, inicio, fim);
  for (; !q.Eof(); q.Next()) {
    const qint64 nuEcf = campo("NUECF").AsInteger();
    TRegR02 r;
    r.contZ = Int(campo("CONTZ"));
    r.cooRedZ = Int(campo("COOREDZ"));
    r.contReinicio = Int(campo("CONTREINICIO"));
    r.dtMov = Dia(campo("DTMOV"));
    r.dtEmissao = Dia(campo("DTEMISSAO"));
    r.hrEmissao = Int(campo("HREMISSAO"));
    // Gross sales come from the two running totals: 14000.00 at the start and 15200.00 at the end
    // give 1200.00.
    r.vendaBruta = Dec(campo("TOTFIM")) - Dec(campo("TOTINI"));
    const bool reducao = marca.Diverge(campo("MD5PAF"), MD5ReducaoZ(c, nuEcf), r.dtMov);
    // Keeps the reduction's own result without the printer's mark, which the totaliser loop adds
    // again by itself.
    reducaoMarcada.insert(nuEcf, reducao);
    r.marcado = maquina || reducao;
    linhas << LinhaR02(cab, r);
    conta();
  }

  Abre(q, kSqlTotalizadores, codMaq, inicio, fim);
  for (; !q.Eof(); q.Next()) {
    const qint64 nuEcf = campo("NUECF").AsInteger();
    TRegR03 r;
    r.contZ = Int(campo("CONTZ"));
    r.tributacao = campo("TRIBUTACAO").AsString().trimmed();
    r.valor = Dec(campo("VLRACUM"));
    // The cheap tests come first: when the printer or the reduction is marked, no digest is
    // computed for the totaliser.
    r.marcado = maquina || reducaoMarcada.value(nuEcf) ||
                marca.Diverge(campo("MD5PAF"), MD5Totalizador(c, nuEcf, Int(campo("SEQUENCIA"))), Dia(campo("DTMOV")));
    linhas << LinhaR03(cab, r);
    conta();
  }

  // R04: the coupons; a header's mark also marks its items. The digests of
  // the period's live coupons are read together first.
  QHash<qint64, bool> cupomMarcado;
  Abre(q, kSqlCupons, codMaq, inicio, fim);
  QList<qint64> vivos;
  // First pass over the result, just to collect the live notes; the q.First() of the next loop
  // rewinds it for the real pass.
  for (; !q.Eof(); q.Next())
    if (campo("CANCELADO").AsString() != QLatin1String("S")) vivos << campo("NUNOTA").AsInteger();
  const QHash<qint64, QString> md5Cupons = integridade.MD5Notas(vivos);
  for (q.First(); !q.Eof(); q.Next()) {
    const qint64 nuNota = campo("NUNOTA").AsInteger();
    TRegR04 r;
    r.ccf = Int(campo("NUMCF"));
    r.coo = Int(campo("NUMNOTA"));
    r.dtEmissao = Dia(campo("DTFATUR"));
    r.cancelado = campo("CANCELADO").AsString() == QLatin1String("S");
    if (r.cancelado) {
      // A cancelled coupon whose reason carries this text is reported with a zero subtotal instead
      // of VLRNOTA. Discount, surcharge and total keep their defaults for cancelled coupons.
      r.subtotal = campo("MOTCANCEL").AsString().contains(QLatin1String("*** CF SEM TOTALIZAR ***"))
                       ? num::Decimal()
                       : Dec(campo("VLRNOTA"));
      r.ordem = QStringLiteral(" ");
    } else {
      // Discount and surcharge are netted into one signed value and the subtotal is worked back
      // from the net. With VLRNOTA 95.00, discount 8.00 and VLRJURO 3.00, d is 5.00, the subtotal
      // 100.00 and the order "D". With no discount and VLRJURO 5.00 on 105.00, d is -5.00, the
      // subtotal 100.00 and the surcharge 5.00, with order "A".
      const num::Decimal d = Dec(campo("VLRDESCTOT")) - Dec(campo("VLRJURO"));
      r.subtotal = Dec(campo("VLRNOTA")) + d;
      r.desconto = d > num::Decimal() ? d : num::Decimal();
      r.acrescimo = d < num::Decimal() ? -d : num::Decimal();
      r.ordem = d > num::Decimal() ? QStringLiteral("D") : d < num::Decimal() ? QStringLiteral("A") : QStringLiteral(" ");
      r.total = Dec(campo("VLRNOTA"));
    }
    // For this one document value, name and document stay blank in the record.
    if (campo("CGC_CPF").AsString().trimmed() != QLatin1String("99999999999")) {
      r.nomeAdquirente = campo("NOMEPARC").AsString();
      r.documentoAdquirente = campo("CGC_CPF").AsString().trimmed();
    }
    // A live note absent from the batch yields an empty digest, so a stored one then counts as
    // different.
    const bool cupom = marca.Diverge(
        campo("MD5PAF"), r.cancelado ? MD5NotaCancelada(c, nuNota) : md5Cupons.value(nuNota), Dia(campo("DTNEG")));
    cupomMarcado.insert(nuNota, cupom);
    r.marcado = maquina || cupom;
    linhas << LinhaR04(cab, r);
    conta();
  }

  const bool imprimeMarca = dm_.ParamLogico(QStringLiteral("IMPMARCACF")) == QLatin1String("S");
  const bool imprimeComplemento = dm_.ParamLogico(QStringLiteral("IMPCOMPLCF")) == QLatin1String("S");
  TdmReducaoZ& reducoes = RegistroDmReducaoZ::Instancia();
  // The printer's index of each rate, looked up (or added) once per file:
  // the items of a month share a handful of rates.
  QHash<QString, int> indices;
  auto indice = [&](const QString& tipo, num::Decimal aliquota, num::Decimal taxa) {
    // The effective rate is part of the key because the same nominal rate can have different
    // reductions, and those must not share an index.
    const QString chave = tipo + QLatin1Char('|') + aliquota.Texto() + QLatin1Char('|') + taxa.Texto();
    const auto it = indices.constFind(chave);
    if (it != indices.constEnd()) return *it;
    const int achado = reducoes.achaTributacao(codMaq, tipo, aliquota, taxa, true);
    // A negative result is not cached; both callers turn it into an exception.
    if (achado >= 0) indices.insert(chave, achado);
    return achado;
  };
  Abre(q, kSqlItens, codMaq, inicio, fim);
  QList<TdmPAF::ChaveItem> itensVivos;
  for (; !q.Eof(); q.Next())
    if (campo("CANCELADO").AsString() != QLatin1String("S"))
      itensVivos.append({campo("NUNOTA").AsInteger(), Int(campo("CODPROD")), Int(campo("SEQUENCIA"))});
  // The result is keyed by the text form of ChaveItem, so the lookup below has to build its key
  // with the same Texto().
  const QHash<QString, QString> md5Itens = integridade.MD5Itens(itensVivos);
  for (q.First(); !q.Eof(); q.Next()) {
    const qint64 nuNota = campo("NUNOTA").AsInteger();
    TRegR05 r;
    r.coo = Int(campo("NUMNOTA"));
    r.ccf = Int(campo("NUMCF"));
    r.sequencia = Int(campo("SEQUENCIA"));
    r.codProd = Int(campo("CODPROD"));
    r.descricao = campo("DESCRPROD").AsString();
    if (imprimeMarca && !campo("MARCA").AsString().trimmed().isEmpty())
      r.descricao += QLatin1Char(' ') + campo("MARCA").AsString();
    if (imprimeComplemento && !campo("COMPLDESC").AsString().trimmed().isEmpty())
      r.descricao += QLatin1Char(' ') + campo("COMPLDESC").AsString();
    r.quantidade = Dec(campo("QTDNEG"));
    r.unidade = campo("CODVOL").AsString();
    r.vlrUnitario = Dec(campo("VLRUNIT"));
    const num::Decimal desconto = Dec(campo("VLRDESC"));
    r.desconto = desconto > num::Decimal() ? desconto : num::Decimal();
    r.acrescimo = desconto < num::Decimal() ? desconto : num::Decimal();
    // VLRDESC is signed, so subtracting it covers both cases: 50.00 with 5.00 gives 45.00, and
    // 50.00 with -2.00 gives 52.00.
    r.liquido = Dec(campo("VLRTOT")) - desconto;
    r.cancelado = campo("CANCELADO").AsString() == QLatin1String("S");
    const QString uso = campo("USOPROD").AsString();
    r.producaoPropria = uso == QLatin1String("S") || uso == QLatin1String("V");
    r.decQtd = Int(campo("DECQTD"));
    r.decVlr = Int(campo("DECVLR"));
    // Cancellation is decided before taxation, so a cancelled item causes no rate lookup and
    // cannot fail for want of an index. After that, use "S" takes the ISS path and other uses take
    // the ICMS one.
    if (r.cancelado) {
      r.totalizador = QStringLiteral("Can-T");
    } else if (uso != QLatin1String("S")) {
      const num::Decimal aliq = Dec(campo("ALIQICMS")), red = Dec(campo("ALIQICMSRED"));
      const TTributacaoProduto tributacao = TributacaoProduto(aliq, red, Int(campo("CODTRIB")));
      if (tributacao == TTributacaoProduto::Tributado) {
        const num::Decimal taxa = AliquotaTributada(aliq, red);
        // The index is looked up with both the nominal and the effective rate, while the totaliser
        // text shows the effective one.
        const int indiceTaxa = indice(QStringLiteral("T"), aliq, taxa);
        if (indiceTaxa < 0)
          throw Exception(QStringLiteral("Aliquota de ICMS %1% não encontrada na tabela TGFTIE").arg(taxa.TextoRegional(2, false)));
        // Two digits of index, the letter and four digits of rate in hundredths: index 3 at 18.00
        // % gives "03T1800".
        r.totalizador = IntToStrZero(indiceTaxa, 2) + QLatin1Char('T') + IntToStrZero(taxa.EmUnidades(2), 4);
      } else if (tributacao == TTributacaoProduto::Isento) {
        r.totalizador = QStringLiteral("I1");
      } else if (tributacao == TTributacaoProduto::Substituicao) {
        r.totalizador = QStringLiteral("F1");
      } else {
        r.totalizador = QStringLiteral("N1");
      }
    } else {
      const num::Decimal iss = Dec(campo("ALIQISS"));
      const TTributacaoProduto tributacao = TributacaoServico(iss, Int(campo("CODTRIBISS")));
      if (tributacao == TTributacaoProduto::Tributado) {
        // ISS has no reduction here, so the same rate serves as nominal and effective.
        const int indiceIss = indice(QStringLiteral("S"), iss, iss);
        if (indiceIss < 0)
          throw Exception(QStringLiteral("Aliquota de ISS %1% não encontrada na tabela TGFTIE").arg(iss.TextoRegional(2, false)));
        r.totalizador = IntToStrZero(indiceIss, 2) + QLatin1Char('S') + IntToStrZero(iss.EmUnidades(2), 4);
      } else {
        r.totalizador = tributacao == TTributacaoProduto::Isento ? QStringLiteral("IS1") : QStringLiteral("NS1");
      }
    }
    const QString md5Item = r.cancelado ? MD5ItemCancelado(c, nuNota, r.codProd, r.sequencia)
                                        : md5Itens.value(TdmPAF::ChaveItem{nuNota, r.codProd, r.sequencia}.Texto());
    // cupomMarcado was filled in the R04 loop; a note not found there counts as unmarked.
    r.marcado = maquina || cupomMarcado.value(nuNota) || marca.Diverge(campo("MD5PAF"), md5Item, Dia(campo("DTNEG")));
    linhas << LinhaR05(cab, r);
    conta();
  }

  // The documents' and payments' digests, read together per query.
  auto md5Documentos = [&] {
    QList<qint64> documentos;
    for (; !q.Eof(); q.Next()) documentos << campo("NUDOCECF").AsInteger();
    // Rewinds after collecting the keys, so the caller's loop starts at the first row. Call it
    // right after Abre, before reading records.
    q.First();
    return paf::MD5Documentos(c, documentos);
  };
  Abre(q, kSqlDocumentos, codMaq, inicio, fim);
  const QHash<qint64, QString> md5Docs = md5Documentos();
  for (; !q.Eof(); q.Next()) {
    TRegR06 r;
    r.coo = Int(campo("NUMCOODOC"));
    r.gnf = Int(campo("NUMGNFDOC"));
    r.grg = Int(campo("NUMGRGDOC"));
    r.cdc = Int(campo("NUMCDCDOC"));
    r.tipo = campo("TIPDOC").AsString();
    r.dtEmissao = Dia(campo("DTEMISSAO"));
    r.hrEmissao = Int(campo("HREMISSAO"));
    r.marcado = maquina || marca.Diverge(campo("MD5PAF"), md5Docs.value(campo("NUDOCECF").AsInteger()), r.dtEmissao);
    linhas << LinhaR06(cab, r);
    conta();
  }

  Abre(q, kSqlPagamentos, codMaq, inicio, fim);
  const QHash<qint64, QString> md5Pagamentos = md5Documentos();
  for (; !q.Eof(); q.Next()) {
    TRegR07 r;
    r.coo = Int(campo("NUMCOODOC"));
    r.ccf = Int(campo("NUMCCFCUPOM"));
    r.gnf = Int(campo("NUMGNFDOC"));
    r.forma = campo("DESCRFORMAPAGTO").AsString();
    r.valor = Dec(campo("VLRPAGO"));
    // A payment counts as reversed either by its own flag or because its coupon was cancelled.
    r.estornado = campo("CANCELADO").AsString() == QLatin1String("S") || campo("ESTORNADO").AsString() == QLatin1String("S");
    // A zero or null VLRESTORNO stands for the full payment: 80.00 paid with no value gives 80.00,
    // while 30.00 stays 30.00. The field is filled even when the payment is not reversed.
    r.vlrEstorno = Dec(campo("VLRESTORNO")).Zero() ? r.valor : Dec(campo("VLRESTORNO"));
    r.marcado = maquina || marca.Diverge(campo("MD5PAF"), md5Pagamentos.value(campo("NUDOCECF").AsInteger()),
                                         Dia(campo("DTEMISSAO")));
    linhas << LinhaR07(cab, r);
    conta();
  }
  return linhas;
}

QString paf::TArquivoMovimento::Gera(int codMaq, const QDate& inicio, const QDate& fim, const QDate& dataNome) {
  const QStringList linhas = Linhas(codMaq, inicio, fim);
  // Linhas returns text alone, so the serial and the national identifier needed for the file name
  // are read here.
  const QVariant serie = dm_.dba.SelectValue(QStringLiteral("SELECT NROSERIE FROM TGFMAQ WHERE CODMAQ = :CODMAQ"),
                                             {{QStringLiteral("CODMAQ"), {codMaq, db::FieldType::Integer}}});
  const QVariant nacional = dm_.dba.SelectValue(
      QStringLiteral("SELECT CODNACIONALIDENT FROM TGFMAQ WHERE CODMAQ = :CODMAQ"),
      {{QStringLiteral("CODMAQ"), {codMaq, db::FieldType::Integer}}});
  const QString arquivo =
      QDir(PastaArquivos()).filePath(NomeArquivoMovimento(nacional.toString(), serie.toString(), dataNome));
  GravaLinhasFixas(arquivo, linhas);
  // Signing works on the finished file and so comes after the write. Without a callback it goes
  // through the global DmTSI(), not through dm_.
  if (Assina)
    Assina(arquivo);
  else
    DmTSI().PegaDmEcf()->AssinaArquivoEAD(arquivo);
  return arquivo;
}

QString paf::GerarArquivoMovimento(TArquivoMovimento& arquivo, const QString& tipo, bool interativo, int codMaq,
                                   const QDate& inicio, const QDate& fim, const QDate& dataNome) {
  Q_UNUSED(tipo);
  const QString caminho = arquivo.Gera(codMaq, inicio, fim, dataNome);
  // Reached when Gera has returned, so an exception from it shows neither message. The wording
  // depends on interativo alone.
  if (interativo)
    ui::ShowMessage(QStringLiteral("Geração do arquivo concluída.\r\r") + caminho);
  else
    ui::ShowMessage(QStringLiteral("O arquivo eletônico dos registros efetuados pelo PAF-ECF foi gerado "
                                   "automaticamente.\nArquivo gerado: ") +
                    caminho);
  return caminho;
}
