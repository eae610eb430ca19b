// The fiscal-book generator: creation (parameters), the reference tables
// kept for its life (CFOPs, states), the company's fiscal settings, the
// current note and the small lookups the saving rules use.
#include "fiscal/books/DmGeracao.h"

#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "pricing/paramComerciais.h"
#include "fiscal/books/tareROI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace livros {

namespace {
namespace dmGeracao {

// A null moment becomes 0, the zero date, so later code tests for 0 and not for an invalid date.
TDateTime Momento(const QVariant& v) { return conv::Nulo(v) ? 0 : os::FromQDateTime(v.toDateTime()); }
Decimal Valor(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QLatin1String(c))); }
QString Txt(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
int Int(const QVariantMap& l, const char* c) { return static_cast<int>(conv::Inteiro(l, c)); }
// A switch is on only when its parameter reads exactly "S"; any other value is off.
bool SN(TDmTSI& dm, const char* chave) { return dm.ParamLogico(QLatin1String(chave)) == QLatin1String("S"); }

// A comma-separated list of codes; anything that is not a whole number is
// left out (an unreadable list is an empty one).
QList<int> Codigos(const QString& texto) {
  QList<int> r;
  for (const QString& p : texto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = p.trimmed().toInt(&ok);
    if (ok) r.append(v);
  }
  return r;
}

}  // namespace dmGeracao
}  // namespace

QString TextoBR(Decimal valor, bool milhar) {
  // The dot form with two places, then the Brazilian marks.
  QString t = valor.Abs().Texto(2);
  const qsizetype ponto = t.indexOf(QLatin1Char('.'));
  QString inteiro = t.left(ponto);
  const QString casas = t.mid(ponto + 1);
  // Points go in from right to left, which keeps the remaining positions valid: "1234567" gets one
  // at 4 and then at 1, giving "1.234.567". With three digits or fewer the loop does not run.
  if (milhar)
    for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3) inteiro.insert(i, QLatin1Char('.'));
  return (valor.Sinal() < 0 ? QStringLiteral("-") : QString()) + inteiro + QLatin1Char(',') + casas;
}

// entSai is placed in the text as an SQL expression, not as a value: CarregaNota passes a
// parameter marker and binds it. The text ends after the joins, so the caller adds its own WHERE.
// The column aliases are the keys TNotaLivro::De reads, and both must change together.
QString SqlNotaLivro(const QString& entSai) {
  // TGFTOP is joined on DHALTER as well as on its code, which picks the version of the operation
  // type recorded in the note. The outer joins keep a note whose partner or city is missing,
  // whereas a missing operation type or company leaves no row. A document model on the note wins
  // over the operation type's unless it is null or 0, and TIPIMP multiplies each other tax before
  // the sum.
  return QStringLiteral(
      "SELECT CAB.NUNOTA, CAB.CODEMP, CAB.CODEMPNEGOC, CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.DTFATUR, "
      "CAB.DTENTSAI, CAB.DTMOV, CAB.CODPARC, CIDPAR.UF AS UFPAR, CIDEMP.UF AS UFEMP, CIDNEG.UF AS UFEMPNEG, "
      "TPO.CODCFO_SAIDA, TPO.CODCFO_SAIDA_FORA, TPO.CODCFO_ENTRADA, TPO.CODCFO_ENTRADA_FORA, TPO.TIPICMS, "
      "TPO.TIPIPI, TPO.VALTOTNOTAGERLIV, TPO.ATUALLIVFIS, TPO.DESCROPER, TPO.CALCDIFICMS, TPO.COMPLEMENTO, "
      "TPO.SOMASUBST, TPO.TIPOIMPKIT, TPO.TEMISS AS TOPTEMISS, "
      "CAB.BASEICMS, CAB.VLRICMS, CAB.BASEIPI, CAB.VLRIPI, "
      "CAB.VLRNOTA, CAB.TIPMOV, CAB.VLRDESCTOT, CAB.TIPFRETE, CAB.BASEICMSFRETE, CAB.ICMSFRETE, CAB.VLRSEG, "
      "CAB.ISSRETIDO, CAB.VLRISS, CAB.VLRINSS, CAB.CODTIPOPER, CAB.CODOBSPADRAO, CAB.VLRFRETE, CAB.VLRDESTAQUE, "
      "CAB.VLRJURO, CAB.VLRDESCSERV, CAB.VLRSUBST, CAB.BASESUBSTIT, CAB.BASESUBSTSEMRED, CAB.VLRIRF, "
      "CAB.CODPARCDEST, CAB.CODPARCREMETENTE, CAB.INSSRETIDO, CAB.CHAVENFE, PAR.CLASSIFICMS, "
      "PAR.IPIINCICMS, "
      "CASE WHEN CAB.CODMODDOCNOTA IS NOT NULL AND CAB.CODMODDOCNOTA <> 0 THEN CAB.CODMODDOCNOTA "
      "ELSE TPO.CODMODDOC END AS CODMODDOC, "
      "COALESCE((SELECT SUM(IMN.TIPIMP * IMN.VALOR) FROM TGFIMN IMN WHERE IMN.NUNOTA = CAB.NUNOTA), 0) "
      "AS VLROUTROSIMP, "
      "GEMP.CALCISS, ") + entSai + QStringLiteral(" AS ENTSAI "
      "FROM TGFCAB CAB "
      "JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER "
      "LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
      "LEFT JOIN TSICID CIDPAR ON CIDPAR.CODCID = PAR.CODCID "
      "JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP "
      "LEFT JOIN TSICID CIDEMP ON CIDEMP.CODCID = EMP.CODCID "
      "LEFT JOIN TSIEMP ENEG ON ENEG.CODEMP = CAB.CODEMPNEGOC "
      "LEFT JOIN TSICID CIDNEG ON CIDNEG.CODCID = ENEG.CODCID "
      "LEFT JOIN TGFEMP GEMP ON GEMP.CODEMP = CAB.CODEMP");
}

TNotaLivro TNotaLivro::De(const QVariantMap& l) {
  using namespace dmGeracao;
  TNotaLivro n;
  n.NUNOTA = conv::Inteiro(l, "NUNOTA");
  n.CODEMP = Int(l, "CODEMP");
  n.CODEMPNEGOC = Int(l, "CODEMPNEGOC");
  n.NUMNOTA = conv::Inteiro(l, "NUMNOTA");
  // Kept beside the text so that a null series can be told from an empty one.
  n.SerieNula = conv::Nulo(l.value(QStringLiteral("SERIENOTA")));
  n.SERIENOTA = conv::TextoBruto(l, "SERIENOTA");
  n.DTNEG = Momento(l.value(QStringLiteral("DTNEG")));
  n.DTFATUR = Momento(l.value(QStringLiteral("DTFATUR")));
  n.DTENTSAI = Momento(l.value(QStringLiteral("DTENTSAI")));
  n.DTMOV = Momento(l.value(QStringLiteral("DTMOV")));
  n.CODPARC = conv::Inteiro(l, "CODPARC");
  n.UFPAR = Int(l, "UFPAR");
  n.UFEMP = Int(l, "UFEMP");
  n.UFEMPNEG = Int(l, "UFEMPNEG");
  n.CODCFO_SAIDA = Int(l, "CODCFO_SAIDA");
  n.CODCFO_SAIDA_FORA = Int(l, "CODCFO_SAIDA_FORA");
  n.CODCFO_ENTRADA = Int(l, "CODCFO_ENTRADA");
  n.CODCFO_ENTRADA_FORA = Int(l, "CODCFO_ENTRADA_FORA");
  n.TIPICMS = Txt(l, "TIPICMS");
  n.TIPIPI = Txt(l, "TIPIPI");
  n.VALTOTNOTAGERLIV = Txt(l, "VALTOTNOTAGERLIV");
  n.ATUALLIVFIS = Txt(l, "ATUALLIVFIS");
  n.DESCROPER = Txt(l, "DESCROPER");
  n.CALCDIFICMS = Txt(l, "CALCDIFICMS");
  n.COMPLEMENTO = Txt(l, "COMPLEMENTO");
  n.SOMASUBST = Txt(l, "SOMASUBST");
  n.TIPOIMPKIT = Txt(l, "TIPOIMPKIT");
  n.TOPTEMISS = Txt(l, "TOPTEMISS");
  // The header's taxes at two places; the IPI rate a whole number.
  n.BASEICMS = Valor(l, "BASEICMS").Arredonda(2);
  n.VLRICMS = Valor(l, "VLRICMS").Arredonda(2);
  n.BASEIPI = Valor(l, "BASEIPI").Arredonda(2);
  n.VLRIPI = Valor(l, "VLRIPI").Arredonda(2);
  // The rate is worked back from the two rounded amounts: 32.47 on 500.00 is 6.494 and becomes 6.
  // A zero base gives 0, which avoids the division.
  n.ALIQIPI = n.BASEIPI.Zero() ? Decimal() : (n.VLRIPI / n.BASEIPI * Decimal::Inteiro(100)).Arredonda(0);
  // From here on the amounts keep the places they were read with; only the four header taxes above
  // are rounded.
  n.VLRNOTA = Valor(l, "VLRNOTA");
  n.TIPMOV = Txt(l, "TIPMOV");
  n.VLRDESCTOT = Valor(l, "VLRDESCTOT");
  n.TIPFRETE = Txt(l, "TIPFRETE");
  n.BASEICMSFRETE = Valor(l, "BASEICMSFRETE");
  n.ICMSFRETE = Valor(l, "ICMSFRETE");
  n.VLRSEG = Valor(l, "VLRSEG");
  n.ISSRETIDO = Txt(l, "ISSRETIDO");
  n.VLRISS = Valor(l, "VLRISS");
  n.VLRINSS = Valor(l, "VLRINSS");
  n.CODTIPOPER = Int(l, "CODTIPOPER");
  n.CODOBSPADRAO = Int(l, "CODOBSPADRAO");
  n.VLRFRETE = Valor(l, "VLRFRETE");
  n.VLRDESTAQUE = Valor(l, "VLRDESTAQUE");
  n.VLRJURO = Valor(l, "VLRJURO");
  n.VLRDESCSERV = Valor(l, "VLRDESCSERV");
  n.VLRSUBST = Valor(l, "VLRSUBST");
  n.BASESUBSTIT = Valor(l, "BASESUBSTIT");
  n.BASESUBSTSEMRED = Valor(l, "BASESUBSTSEMRED");
  n.VLRIRF = Valor(l, "VLRIRF");
  n.CODPARCDEST = conv::Inteiro(l, "CODPARCDEST");
  n.CODPARCREMETENTE = conv::Inteiro(l, "CODPARCREMETENTE");
  n.INSSRETIDO = Txt(l, "INSSRETIDO");
  n.CHAVENFE = Txt(l, "CHAVENFE");
  n.CLASSIFICMS = Txt(l, "CLASSIFICMS");
  n.IPIINCICMS = Txt(l, "IPIINCICMS");
  n.CODMODDOC = Int(l, "CODMODDOC");
  n.VLROUTROSIMP = Valor(l, "VLROUTROSIMP");
  n.CALCISS = Txt(l, "CALCISS");
  n.ENTSAI = Txt(l, "ENTSAI");
  return n;
}

TGrupoItens TGrupoItens::De(const QVariantMap& l) {
  using namespace dmGeracao;
  // Unlike the note header, a group takes its IPI rate from the row and rounds nothing here, so
  // any rounding is left to whoever uses these amounts.
  TGrupoItens g;
  g.BASEICMS = Valor(l, "BASEICMS");
  g.ALIQICMS = Valor(l, "ALIQICMS");
  g.VLRICMS = Valor(l, "VLRICMS");
  g.BASESUBSTIT = Valor(l, "BASESUBSTIT");
  g.BASESUBSTSEMRED = Valor(l, "BASESUBSTSEMRED");
  g.VLRSUBST = Valor(l, "VLRSUBST");
  g.BASEIPI = Valor(l, "BASEIPI");
  g.ALIQIPI = Valor(l, "ALIQIPI");
  g.VLRIPI = Valor(l, "VLRIPI");
  g.VLRNOTA = Valor(l, "VLRNOTA");
  g.TIPSUBST = Txt(l, "TIPSUBST");
  g.TEMICMS = Txt(l, "TEMICMS");
  g.USOPROD = Txt(l, "USOPROD");
  g.CODTRIB = Int(l, "CODTRIB");
  g.CODCFO = Int(l, "CODCFO");
  g.GRUPOICMS = Int(l, "GRUPOICMS");
  g.CODOBSPADRAO = Int(l, "CODOBSPADRAO");
  g.SEQUENCIA = Int(l, "SEQUENCIA");
  g.CODPROD = Int(l, "CODPROD");
  g.CODGRUPOPROD = Int(l, "CODGRUPOPROD");
  g.PROTEMISS = Txt(l, "PROTEMISS");
  g.CODANTECIPST = Txt(l, "CODANTECIPST");
  return g;
}

TOpcoesEmpresa TOpcoesEmpresa::DaEmpresa(TDmTSI& dm, int codEmp) {
  const QVariantMap l = conv::Linha(dm.dba, QStringLiteral("SELECT * FROM TGFEMP WHERE CODEMP = :E"),
                                    {{QStringLiteral("E"), conv::Int(codEmp)}});
  // An option is on only when its column reads exactly "S"; null or any other code leaves it off.
  auto s = [&](const char* c) { return conv::Texto(l, c) == QLatin1String("S"); };
  TOpcoesEmpresa o;
  o.COMPIPI = s("COMPIPI");
  o.COMPIPISEPICM = s("COMPIPISEPICM");
  o.TIRASERVLRCONTAB = s("TIRASERVLRCONTAB");
  o.GRAVAROBSNOTA = s("GRAVAROBSNOTA");
  o.GRAVAROBSPADRAO = s("GRAVAROBSPADRAO");
  o.GERNOTAENT = s("GERNOTAENT");
  o.GRAVARSERIENOTA = s("GRAVARSERIENOTA");
  o.TRATARTRIBUT = s("TRATARTRIBUT");
  o.TRATARDIFPARC = s("TRATARDIFPARC");
  o.FRETESEPCONSTRANSP = s("FRETESEPCONSTRANSP");
  o.FRETESEPSEMPRE = s("FRETESEPSEMPRE");
  o.CONSOUTROSIMP = s("CONSOUTROSIMP");
  o.GERARPRODLIVENT = s("GERARPRODLIVENT");
  o.GERARPRODORIGKIT = s("GERARPRODORIGKIT");
  o.TRATARTRIBUTDEFEMP = s("TRATARTRIBUTDEFEMP");
  return o;
}

// Keeps a reference to dm, which must outlive the generator because later lookups still query
// through it. The parameters and tables read here are not refreshed afterwards, so a change in
// them is seen only by a new generator.
TDmGeracao::TDmGeracao(TDmTSI& dm) : dm_(dm) {
  using namespace dmGeracao;
  HAUNI = SN(dm, "HAUNI");
  VORDALINE = SN(dm, "VORDALINE");
  GERTRANSFPAR = SN(dm, "GERTRANSFPAR");
  IN673CREDPRES = SN(dm, "IN673CREDPRES");
  INCLUIRMPGERLIV = SN(dm, "INCLUIRMPGERLIV");
  // The installation's REA switch of the central module.
  REAICMS = dm.ChavesDV.ICMSREA;
  RECMINTARE = Decimal::De(dm.ParamDecimal(QStringLiteral("RECMINTARE")));
  GRUPODECR5510 = static_cast<int>(dm.ParamInteiro(QStringLiteral("GRUPODECR5510")));
  IMPITENSNFE = static_cast<int>(dm.ParamInteiro(QStringLiteral("IMPITENSNFE")));
  // A value outside 0 to 2 is treated as 0, so later code has three cases to handle.
  if (IMPITENSNFE < 0 || IMPITENSNFE > 2) IMPITENSNFE = 0;
  // The same parameter is read twice: its whole-number part gives the company and its text part
  // the list of operation types.
  CafeEmpresa = static_cast<int>(dm.ParamInteiro(QStringLiteral("CAFEEMPTOPS")));
  CafeTOPs = Codigos(dm.ParamTexto(QStringLiteral("CAFEEMPTOPS")));
  TOPsTrataLivEnt = Codigos(dm.ParamTexto(QStringLiteral("TOPTRATAPLIVENT")));
  RotuloDifICMS = dm.ParamTexto(QStringLiteral("DIFICMS")).trimmed();
  // The default goes in before the colon test. A text such as "Dif. ICMS" becomes "Dif. ICMS:",
  // while a colon anywhere in the text is enough to leave it alone.
  if (RotuloDifICMS.isEmpty()) RotuloDifICMS = QStringLiteral("Diferença ICMS:");
  if (!RotuloDifICMS.contains(QLatin1Char(':'))) RotuloDifICMS += QLatin1Char(':');
  LIVDIAADIA = SN(dm, "LIVDIAADIA");
  LIVSOSERV = SN(dm, "LIVSOSERV");
  LIVFRETERENEG = SN(dm, "LIVFRETERENEG");
  // The parameter holds one state per line, with either kind of line end. Each is trimmed and
  // upper-cased, so "sp" is stored as "SP", and lines of blanks are left out.
  for (const QString& uf : dm.ParamTexto(QStringLiteral("UFORIGCANM168")).split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts))
    if (!uf.trimmed().isEmpty()) UFsCancelamentoEspontaneo << uf.trimmed().toUpper();
  // The three values below are copied out of ParamComerciais, so this load has to come first.
  CarregarParamComerciais();
  STEMBUT = ParamComerciais.StEmBut;
  CODOBSGARANTIDO = ParamComerciais.CodObsGarantido;
  CODIMPGARANTIDO = ParamComerciais.CodImpGarantido;

  // The CFOP and state tables, read once.
  for (const QVariantMap& l :
       conv::Linhas(dm.dba, QStringLiteral("SELECT CODCFO, CALCDIFICMS, TIPICMS FROM TGFCFO")))
    cfops_.insert(Int(l, "CODCFO"), TCfop{Txt(l, "CALCDIFICMS"), Txt(l, "TIPICMS")});
  // Transfers booked on both sides exist only with such an operation type;
  // other taxes only with a tax computed note by note.
  temTransferencia_ =
      dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTOP WHERE TIPMOV = 'T' AND ATUALLIVFIS = 'A'")).toInt() > 0;
  // True when no such tax exists. COALESCE makes a null CALCBASEMENSAL count as "N", so a tax that
  // never had it filled still counts as computed note by note.
  semOutrosImpostos_ = dm.dba
                           .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIMC WHERE CODIMP >= 0 AND "
                                                       "COALESCE(CALCBASEMENSAL, 'N') <> 'S'"))
                           .toInt() == 0;
  for (const QVariantMap& l :
       conv::Linhas(dm.dba, QStringLiteral("SELECT CODUF, UF, CODPAIS FROM TSIUFS ORDER BY CODUF")))
    ufs_.insert(Int(l, "CODUF"), TUf{Txt(l, "UF"), Int(l, "CODPAIS")});
}

TDmGeracao::~TDmGeracao() = default;

// Call this before DefineNota: the note's value depends on Opcoes.CONSOUTROSIMP and is computed
// there once. Options changed later do not reach ValorNota until the next DefineNota.
void TDmGeracao::DefineOpcoes(const TOpcoesEmpresa& opcoes) {
  Opcoes = opcoes;
  // These four options are repeated in members of their own, so assigning Opcoes directly would
  // leave them at the previous company's values.
  CompensaIPI = opcoes.COMPIPI;
  GravaObsNota = opcoes.GRAVAROBSNOTA;
  GravaObsPadrao = opcoes.GRAVAROBSPADRAO;
  GravaSerieNota = opcoes.GRAVARSERIENOTA;
}

// Starts a new note by replacing Nota and clearing what was gathered for the one before. State
// kept per note has to be reset here too, or it would carry over into the next note's entries.
void TDmGeracao::DefineNota(const TNotaLivro& nota) {
  Nota = nota;
  // The lazily read values belong to the previous note; without the reset ObservacaoNota would go
  // on returning that note's text.
  observacaoNota_.reset();
  temItemSTComTabela_.reset();
  linhasNota_.clear();
  Grupo = TGrupoItens();
  Grupos.clear();
  TemDifICMS = false;
  BaseICMSGrupo = ValorICMSGrupo = Decimal();
  // These totals build up over one note, so each note has to start from zero.
  TotalCtb = TotalBase = TotalICMS = TotalBaseIPI = TotalIPI = Decimal();
  NotaGravada = false;
  STDeduzida = false;
  Fatores = TFatoresRateio();
  Sequencia = 1;
  // An empty COMPLEMENTO counts as "N" and gives origin "E"; any other filled value gives "A".
  // EhEntradaTransferencia accepts both origins.
  OrigemAtual = nota.COMPLEMENTO.isEmpty() || nota.COMPLEMENTO == QLatin1String("N") ? QStringLiteral("E")
                                                                                       : QStringLiteral("A");
  EmpresaOrigem = nota.CODEMP;
  // Both conditions are needed: the operation type must ask for the difference and the movement
  // must be of type "C".
  CalculaDifICMS = nota.CALCDIFICMS == QLatin1String("S") && nota.TIPMOV == QLatin1String("C");
  // Uses the states of the note's own company, not those of the CODEMPNEGOC one.
  CarregaUFs(nota.UFEMP, nota.UFPAR);
  // Comes after Nota is assigned, since the calculation reads the member and not the argument.
  ValorNota = CalculaValorNota();
}

TNotaLivro TDmGeracao::CarregaNota(qint64 nuNota, const QString& entSai) {
  // The marker goes in as the expression for ENTSAI, so the direction travels as a bound value and
  // comes back as a column of the row.
  const QVariantMap l = conv::Linha(dm_.dba,
                                    SqlNotaLivro(QStringLiteral(":ENTSAI")) + QStringLiteral(" WHERE CAB.NUNOTA = :NUNOTA"),
                                    {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("ENTSAI"), conv::Txt(entSai)}});
  // An empty row also results when the note exists but one of the inner joins finds no match.
  if (l.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  TNotaLivro n = TNotaLivro::De(l);
  // Sets the direction again from the argument, so it is exactly what the caller asked for
  // whatever the text conversion did to the column.
  n.ENTSAI = entSai;
  return n;
}

Decimal TDmGeracao::CalculaValorNota() const {
  // Withheld taxes are added back to the note's total: IRF without a flag, INSS and ISS only when
  // marked "S". With 1000 in VLRNOTA, 30 of other taxes under CONSOUTROSIMP, 15 of IRF, and 110 of
  // INSS and 50 of ISS withheld, the result is 1145.
  Decimal v = Nota.VLRNOTA;
  if (Opcoes.CONSOUTROSIMP) v -= Nota.VLROUTROSIMP;
  v += Nota.VLRIRF;
  v += ValorINSSRetido();
  if (Nota.ISSRETIDO == QLatin1String("S")) v += Nota.VLRISS;
  return v;
}

Decimal TDmGeracao::ValorINSSRetido() const {
  // A VLRINSS filled without the "S" mark counts as nothing withheld.
  return Nota.INSSRETIDO == QLatin1String("S") ? Nota.VLRINSS : Decimal();
}

QString TDmGeracao::ObservacaoNota() {
  // Read on the first request and kept until DefineNota; an empty observation is kept too, so the
  // query runs once per note. The text is upper-cased, so whatever is compared with it must be
  // upper case as well.
  if (!observacaoNota_)
    observacaoNota_ = dm_.dba
                          .SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                       conv::Nota(Nota.NUNOTA))
                          .toString()
                          .trimmed()
                          .toUpper();
  return *observacaoNota_;
}

// Picks the company whose settings apply, with 0 meaning not set: the destination first, then the
// one given as argument, and last the note's own.
int TDmGeracao::EmpresaParametros() const {
  if (EmpresaDestino != 0) return EmpresaDestino;
  if (EmpresaArgumento != 0) return EmpresaArgumento;
  return Nota.CODEMP;
}

QString TDmGeracao::UFDe(int codUf) const {
  const auto it = ufs_.constFind(codUf);
  if (it == ufs_.cend()) return QString();
  // Depends on PaisEmpresa, so CarregaUFs must have run for the current company. A known state of
  // another country reads "EX", while a code missing from the table gives an empty text.
  return it->CODPAIS == PaisEmpresa ? it->UF : QStringLiteral("EX");
}

void TDmGeracao::CarregaUFs(int ufEmpresa, int ufParceiro) {
  codUFEmpresa_ = ufEmpresa;
  const auto emp = ufs_.constFind(ufEmpresa);
  UFEmpresa = emp == ufs_.cend() ? QString() : emp->UF;
  // Must be set before the UFDe call below, which compares countries. A company state not in the
  // table gives country 0, and then a partner in a country with another code reads "EX".
  PaisEmpresa = emp == ufs_.cend() ? 0 : emp->CODPAIS;
  UFParceiro = UFDe(ufParceiro);
}

// Holds one company at a time and returns a reference to that member. A call for another company
// overwrites what the reference shows, so copy the settings when two companies are needed
// together.
const TConfigFiscalEmpresa& TDmGeracao::AbreEmpresa(int codEmp) {
  // Repeated calls for the same company cost no query, but a change to its TGFEMP row goes unseen
  // until another company has been loaded in between.
  if (empresa_.CODEMP == codEmp) return empresa_;
  const QVariantMap l = conv::Linha(dm_.dba, QStringLiteral("SELECT * FROM TGFEMP WHERE CODEMP = :E"),
                                    {{QStringLiteral("E"), conv::Int(codEmp)}});
  TConfigFiscalEmpresa c;
  c.CODEMP = codEmp;
  auto t = [&](const char* col) { return conv::Texto(l, col); };
  c.RECMINTARE = t("RECMINTARE");
  c.CODTRIB20RED = t("CODTRIB20RED");
  c.CODTRIB30 = t("CODTRIB30");
  c.CODTRIB40ISENT = t("CODTRIB40ISENT");
  c.CODTRIB41NAOTRIB = t("CODTRIB41NAOTRIB");
  c.CODTRIB50SUSP = t("CODTRIB50SUSP");
  c.CODTRIB51DIF = t("CODTRIB51DIF");
  c.CODTRIB60STANT = t("CODTRIB60STANT");
  c.CODTRIB70REDST = t("CODTRIB70REDST");
  c.CODTRIB90OUT = t("CODTRIB90OUT");
  c.IPINAOINCID = t("IPINAOINCID");
  c.STINCLUSA = t("STINCLUSA");
  c.IPIINCICMS = t("IPIINCICMS");
  c.LIVRO1PARA1TGFITE = t("LIVRO1PARA1TGFITE");
  c.TEMREAICMS = t("TEMREAICMS");
  c.GERARLIVROS = t("GERARLIVROS");
  // The member is replaced only once the new settings are complete, so a read that throws leaves
  // the previous company's settings whole.
  empresa_ = c;
  return empresa_;
}

// A code not in the table yields the fields of a default TCfop and adds no entry to it; no error
// is raised.
QString TDmGeracao::CFOPCalcDifICMS(int codCfo) const { return cfops_.value(codCfo).CALCDIFICMS; }
QString TDmGeracao::CFOPTipICMS(int codCfo) const { return cfops_.value(codCfo).TIPICMS; }

// The internal rate is the TGFICM row whose origin and destination are the same state, with both
// restriction types "S".
Decimal TDmGeracao::AliquotaInterna(int codUf) {
  const auto it = aliquotasInternas_.constFind(codUf);
  if (it != aliquotasInternas_.cend()) return *it;
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT ALIQUOTA FROM TGFICM WHERE CODUFORIG = :UF AND CODUFDEST = :UF "
                     "AND TIPRESTRICAO = 'S' AND TIPRESTRICAO2 = 'S'"),
      {{QStringLiteral("UF"), conv::Int(codUf)}});
  const Decimal aliq = conv::Quantia(v);
  // Stored whatever the query gave, so a state without a rate is not looked up again. Rates
  // changed during the run are not seen.
  aliquotasInternas_.insert(codUf, aliq);
  return aliq;
}

bool TDmGeracao::CFOPNaIN572() {
  // Read again when the company changes. A failed read stops the run: the
  // rule cannot be switched off in silence, or VLRICMSTARE would be wrong.
  if (empresaIN572_ != Reg.CODEMP) {
    in572_.clear();
    for (const QVariant& v : dm_.dba.SelectColumn(QStringLiteral("SELECT CODCFO FROM TGFIN572 WHERE CODEMP = :E"),
                                                  {{QStringLiteral("E"), conv::Int(Reg.CODEMP)}}))
      in572_.insert(v.toInt());
    empresaIN572_ = Reg.CODEMP;
  }
  // Company and CFOP both come from Reg, not from Nota, so Reg must have them filled before this
  // is asked.
  return in572_.contains(Reg.CODCFO);
}

bool TDmGeracao::EhEntradaTransferencia() const {
  // Nota tells whether the operation is a transfer booked on both sides, and Reg whether the entry
  // at hand is the incoming side. The same note therefore answers true for one entry and false for
  // the other, so Reg.ORIGEM and Reg.ENTSAI must be set first.
  return (Reg.ORIGEM == QLatin1String("E") || Reg.ORIGEM == QLatin1String("A")) &&
         Nota.TIPMOV == QLatin1String("T") && Nota.ATUALLIVFIS == QLatin1String("A") &&
         Reg.ENTSAI == QLatin1String("E");
}

TdmTareROI& TDmGeracao::TareROI() { return TdmTareROI::Instancia(dm_); }

}  // namespace livros
