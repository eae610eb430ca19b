// Instalment variables of note and finance templates: the interest and fine
// rates, one title's instalment variables and their blank forms, the
// instalment block of a note, the partner's bank name and the last step of a
// note document.
#include <cmath>

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/mascaras.h"
#include "base/nomesDatas.h"
#include "base/servicos/IExtenso.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"

namespace {

// Its fourteen characters are also the width LimpaParcela uses to blank the money variables, so
// the two must change together.
const QString kNotaParcelasValor = QStringLiteral("###,###,##0.00");

// The result has exactly largura characters: longer texts are cut, shorter ones are padded on the
// right. At width 3, "1" becomes "1" and two spaces, and "12345" becomes "123".
QString NotaParcelasEsquerda(const QString& texto, int largura) {
  return texto.left(largura).leftJustified(largura, QLatin1Char(' '));
}

// Builds the suffix shared by the blank and the filled form of a title: 3 gives "03" and 12 gives
// "12". Both forms must use it, or they would address different variables.
QString NotaParcelasIndice(int indice) { return QStringLiteral("%1").arg(indice, 2, 10, QLatin1Char('0')); }

// One text column of one row of a table, looked up by an integer key.
QString NotaParcelasConsulta(db::Connection& dba, const QString& sql, const QString& parametro, qint64 chave) {
  // The query has no parent and ends with this function. The SQL passed in must name its column V,
  // since that is the name read back, and just the first row counts.
  db::Query q(nullptr, &dba);
  q.SQL = QStringList{sql};
  q.ParamByName(parametro).SetAsInteger(chave);
  q.Open();
  return NotaCampoTexto(&q, "V");
}

}  // namespace

// The title query is created without SQL, because CarregaParcelasNota writes its text for each
// note according to the template in use.
void TfrmFuncoesImpressao::CriaConsultasParcelas() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  // Templates reach the title query by the table's name (TGFFIN.VLRDESDOB ...).
  queTGFFIN = nova("TGFFIN");
  // Read once here and kept, so a later change of the parameter has no effect on CarregaParcela
  // until this method runs again.
  BoletaSemImpostos = dm_.ParamLogico(QStringLiteral("BOLETASEMIMP")) == QLatin1String("S");
}

double TfrmFuncoesImpressao::ValorSemImpostos(qint64 nuFin, double valor) {
  // The taxes come signed in ten-thousandths of the currency.
  const num::Decimal v = num::Decimal::De(valor) + dmTGF().TotalImpostosMensais(nuFin);
  // The taxes are added, not subtracted, because they carry their own sign: 100.00 with taxes of
  // -4.65 gives 95.35. Taxes larger than the title, such as -120.00, would give -20.00 and are
  // floored at zero.
  return v.Sinal() < 0 ? 0.0 : v.Valor();
}

// The restriction to positive title numbers is remembered by template rather than as a flag, so it
// lapses by itself once another template is loaded. The empty test keeps an unset name from
// matching a template name that is also empty.
bool TfrmFuncoesImpressao::NuFinPositivo() const {
  return !ModeloNuFinPositivo.isEmpty() && ModeloNuFinPositivo == ArquivoModelo;
}

// The template name is stored first because CarregaParcelasNota asks NuFinPositivo while it builds
// its SQL. Without an open header row the choice is just recorded for the next load.
void TfrmFuncoesImpressao::VariaveisParcelasNota(bool somentePositivos) {
  ModeloNuFinPositivo = somentePositivos ? ArquivoModelo : QString();
  if (TGFCAB && TGFCAB->Active() && !TGFCAB->IsEmpty()) CarregaParcelasNota(NotaCampoInteiro(TGFCAB, "NUNOTA"));
}

// Sets the two factors that CarregaParcela multiplies by, so it must run before the first title is
// loaded.
void TfrmFuncoesImpressao::CarregaTaxasJuroMulta() {
  // Both settings are percentages: kept as fractions, divided once.
  auto taxa = [this](const char* chave) {
    db::Query q(nullptr, &dm_.dba);
    // Rows of TSIPAR with another CODUSU are ignored, so both rates come from the row of user code
    // 0.
    q.SQL = QStringList{QStringLiteral("SELECT NUMDEC FROM TSIPAR WHERE CHAVE = :CHAVE AND CODUSU = 0")};
    q.ParamByName(QStringLiteral("CHAVE")).SetAsString(QLatin1String(chave));
    q.Open();
    return NotaCampoNumero(&q, "NUMDEC") / 100;
  };
  TaxaPermanencia = taxa("TAXAPERMAN");
  PercMulta = taxa("PERCMULTA");
}

// Declares the indexed variables of one title as spaces of their printed width, so that a template
// line with an unused title keeps its columns aligned. The widths repeat those of the masks and
// cuts in CarregaParcela and have to follow them.
void TfrmFuncoesImpressao::LimpaParcela(int indice) {
  const QString nn = NotaParcelasIndice(indice);
  auto branco = [this, &nn](const char* nome, int largura) {
    DeclaraVariavel(QLatin1String(nome) + nn, QString(largura, QLatin1Char(' ')));
  };
  for (const char* nome : {"multa", "jurdia", "jurtot", "veninc", "venext", "jurinc", "jurext", "venjur", "vlrdct",
                           "vlrven"})
    branco(nome, 14);
  // The widths come from the filled forms: six for ##0.00, eight for dd/MM/yy, ten for dd/MM/yyyy
  // and nine for the month name.
  branco("perdct", 6);
  branco("datvct", 8);
  branco("dat2vct", 10);
  branco("mesvctx", 9);
  // Eight characters hold six digits of the note number, the backslash and one digit of the
  // instalment.
  branco("notdes", 8);
  branco("desdob", 1);
  branco("codnat", 15);
  branco("ecodnat", 15);
  branco("desnat", 40);
  branco("cenres", 15);
  branco("descre", 40);
  branco("destip", 15);
  branco("descta", 10);
  branco("bcofin", 3);
  branco("nombco", 40);
  branco("abrbco", 15);
  // These two start as "0" rather than spaces; CarregaParcela later fills them with plain numbers
  // without padding.
  DeclaraVariavel(QStringLiteral("vlrdfi") + nn, QStringLiteral("0"));
  DeclaraVariavel(QStringLiteral("empfin") + nn, QStringLiteral("0"));
}

// Publishes the title on which queTGFFIN stands, under the suffix of indice, and does not move the
// cursor. The rates must be loaded already, and LimpaParcela should have run for the same index,
// because several branches below leave a variable as it was. With semCamposNota the note number
// and instalment variables are left alone.
void TfrmFuncoesImpressao::CarregaParcela(int indice, bool semCamposNota) {
  const QString nn = NotaParcelasIndice(indice);
  db::DataSet* t = queTGFFIN;
  auto valor = [this, &nn](const char* nome, double v) {
    SetaVariavel(QLatin1String(nome) + nn, FormataNumeroLargura(kNotaParcelasValor, v));
  };
  const double desdob = NotaCampoNumero(t, "VLRDESDOB");
  const double juro = NotaCampoNumero(t, "VLRJURO");
  const double desconto = NotaCampoNumero(t, "VLRDESC");
  // Type "1" means the interest counts as included; any other value, an empty one too, counts as
  // separate. This flag decides four of the variables below.
  const bool juroIncluso = NotaCampoTexto(t, "TIPJURO") == QLatin1String("1");

  // The rates are fractions already: the fine of 2 % on 100.00 is 2.00.
  valor("multa", desdob * PercMulta);
  valor("jurdia", desdob * TaxaPermanencia);
  valor("jurtot", juro);
  // The discount as a percentage of the title: 5.00 on 200.00 prints 2.50. A title of zero prints
  // 0.00 instead of dividing by zero.
  SetaVariavel(QStringLiteral("perdct") + nn,
               FormataNumeroLargura(QStringLiteral("##0.00"), desdob == 0 ? 0.0 : desconto / desdob * 100));
  // For a title of 100.00 with interest of 3.00, included interest gives veninc 103.00 and venext
  // 100.00; separate interest gives veninc 100.00 and venext 103.00.
  valor("veninc", juroIncluso ? desdob + juro : desdob);
  valor("venext", juroIncluso ? desdob : desdob + juro);
  const QString zero = FormataNumeroLargura(kNotaParcelasValor, 0);
  // The interest appears in one of jurinc and jurext and the other prints zero, so their columns
  // can be added without counting it twice.
  SetaVariavel(QStringLiteral("jurinc") + nn, juroIncluso ? FormataNumeroLargura(kNotaParcelasValor, juro) : zero);
  SetaVariavel(QStringLiteral("jurext") + nn, juroIncluso ? zero : FormataNumeroLargura(kNotaParcelasValor, juro));
  valor("venjur", desdob + juro);
  valor("vlrdct", desconto);
  // The boleto base value: without the monthly-base taxes on a receivable
  // title when BOLETASEMIMP is on.
  valor("vlrven", BoletaSemImpostos && NotaCampoInteiro(t, "RECDESP") == 1
                      ? ValorSemImpostos(NotaCampoInteiro(t, "NUFIN"), desdob)
                      : desdob);

  // The query itself is tested before the field, so a closed or empty query counts as no due date.
  // The date variables then keep the spaces set by LimpaParcela.
  const db::Field* vencimento = t && t->Active() && !t->IsEmpty() ? t->FindField(QStringLiteral("DTVENC")) : nullptr;
  if (vencimento && !vencimento->IsNull()) {
    const QDate data = os::ToQDate(vencimento->AsDateTime());
    SetaVariavel(QStringLiteral("datvct") + nn, data.toString(QStringLiteral("dd/MM/yy")));
    SetaVariavel(QStringLiteral("dat2vct") + nn, data.toString(QStringLiteral("dd/MM/yyyy")));
    // The month in words, indexed and not, from the Portuguese month table.
    const QString mes = NotaParcelasEsquerda(NomeMes(data.month()), 9);
    // The name without a suffix is overwritten by each dated title, so after the whole note it
    // holds the month of the last one that has a due date.
    SetaVariavel(QStringLiteral("mesvctx"), mes);
    SetaVariavel(QStringLiteral("mesvctx") + nn, mes);
  }

  if (!semCamposNota) {
    const int desdobramento = static_cast<int>(NotaCampoInteiro(t, "DESDOBRAMENTO"));
    // Note 1234 with instalment 2 prints as 001234\2. Six is a minimum width, so a longer note
    // number is not cut.
    SetaVariavel(QStringLiteral("notdes") + nn,
                 QStringLiteral("%1").arg(NotaCampoInteiro(t, "NUMNOTA"), 6, 10, QLatin1Char('0')) +
                     QLatin1Char('\\') + QString::number(desdobramento));
    SetaVariavel(QStringLiteral("desdob") + nn, QString::number(desdobramento));
  }

  // The discount of the title's own partner.
  db::Query parceiro(nullptr, &dm_.dba);
  parceiro.SQL = QStringList{QStringLiteral("SELECT DESCFIN FROM TGFPAR WHERE CODPARC = :CODPARC")};
  parceiro.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(NotaCampoInteiro(t, "CODPARC"));
  parceiro.Open();
  // DESCFIN is a percentage: 3 on 250.00 gives 7.50, rounded to cents. It is written without a
  // mask, so unlike the other amounts it has no fixed width.
  SetaVariavel(QStringLiteral("vlrdfi") + nn,
               os::FloatToStr(Arredonda(desdob * NotaCampoNumero(&parceiro, "DESCFIN") / 100, 2)));

  // The nature in its display form without trailing empty levels.
  const qint64 codNat = NotaCampoInteiro(t, "CODNAT");
  // Without a configured mask the code prints as a plain number. Either form is then brought to
  // fifteen characters, so the column stays the same width.
  SetaVariavel(QStringLiteral("ecodnat") + nn,
               NotaParcelasEsquerda(dm_.HierNatureza.Mascara.isEmpty()
                                        ? QString::number(codNat)
                                        : FormataCodigoHierarquico(codNat, dm_.HierNatureza.Largura,
                                                                   dm_.HierNatureza.Mascara),
                                    15));
  SetaVariavel(QStringLiteral("desnat") + nn,
               NotaParcelasEsquerda(NotaParcelasConsulta(dm_.dba,
                                                         QStringLiteral("SELECT DESCRNAT AS V FROM TGFNAT WHERE CODNAT = :CODNAT"),
                                                         QStringLiteral("CODNAT"), NotaCampoInteiro(t, "CODNAT")),
                                    40));
  SetaVariavel(QStringLiteral("destip") + nn,
               NotaParcelasEsquerda(
                   NotaParcelasConsulta(dm_.dba, QStringLiteral("SELECT DESCRTIPTIT AS V FROM TGFTIT WHERE CODTIPTIT = :CODTIPTIT"),
                                        QStringLiteral("CODTIPTIT"), NotaCampoInteiro(t, "CODTIPTIT")),
                   15));
  CarregaCentroResultadoTitulo(nn);
  const qint64 conta = NotaCampoInteiro(t, "CODCTABCOINT");
  // A title without an account keeps the ten spaces from LimpaParcela. The bank lookups further
  // down have no such test and also run for code 0.
  if (conta != 0)
    SetaVariavel(QStringLiteral("descta") + nn,
                 NotaParcelasEsquerda(NotaParcelasConsulta(dm_.dba,
                                                           QStringLiteral("SELECT DESCRICAO AS V FROM TSICTA WHERE CODCTABCOINT = :CONTA"),
                                                           QStringLiteral("CONTA"), conta),
                                      10));
  SetaVariavel(QStringLiteral("empfin") + nn, QString::number(NotaCampoInteiro(t, "CODEMP")));
  const qint64 codBco = NotaCampoInteiro(t, "CODBCO");
  SetaVariavel(QStringLiteral("bcofin") + nn, NotaParcelasEsquerda(QString::number(codBco), 3));
  SetaVariavel(QStringLiteral("nombco") + nn,
               NotaParcelasEsquerda(NotaParcelasConsulta(dm_.dba, QStringLiteral("SELECT NOMEBCO AS V FROM TSIBCO WHERE CODBCO = :CODBCO"),
                                                         QStringLiteral("CODBCO"), codBco),
                                    40));
  SetaVariavel(QStringLiteral("abrbco") + nn,
               NotaParcelasEsquerda(
                   NotaParcelasConsulta(dm_.dba, QStringLiteral("SELECT ABREVIATURA AS V FROM TSIBCO WHERE CODBCO = :CODBCO"),
                                        QStringLiteral("CODBCO"), codBco),
                   15));
  // Both texts come back through the arguments of the call, which start out empty.
  QString codigoProjeto, nomeProjeto;
  TextoProjeto(static_cast<int>(NotaCampoInteiro(t, "CODPROJ")), codigoProjeto, nomeProjeto);
  SetaVariavel(QStringLiteral("codprj") + nn, codigoProjeto);
  SetaVariavel(QStringLiteral("desprj") + nn, nomeProjeto);
}

// Loads all titles of a note: select, blank, read the rates, then publish them one by one while
// collecting the note's own totals. Freight and the amount in words come from TGFCAB, so the
// header has to be on the same note.
void TfrmFuncoesImpressao::CarregaParcelasNota(qint64 nuNota) {
  queTGFFIN->Close();
  // Titles with DESDOBDUPL filled are left out, so they take up no index and do not enter the
  // interest totals.
  queTGFFIN->SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                               QStringLiteral("AND (DESDOBDUPL IS NULL)")};
  if (NuFinPositivo()) queTGFFIN->SQL.append(QStringLiteral("AND NUFIN > 0"));
  // This has to be appended after the optional NUFIN condition to keep the SQL valid. It also
  // fixes the numbering: titles are grouped by company and run by due date inside it, so suffix 01
  // is the earliest title of the lowest company code.
  queTGFFIN->SQL.append(QStringLiteral("ORDER BY CODEMP, DTVENC"));
  queTGFFIN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFFIN->Open();
  // Blanking comes before the loop so that a note with fewer titles shows spaces in the remaining
  // slots.
  for (int n = 1; n <= QtdParcFin; ++n) LimpaParcela(n);
  CarregaTaxasJuroMulta();

  // The interest is summed as decimals, so adding many cents does not build up binary rounding
  // errors.
  num::Decimal juroIncluso, juroSeparado;
  QStringList dias;
  int j = 0;
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    ++j;
    // The thirteenth title is the first beyond a twelve-slot layout, so the next twelve slots are
    // declared at that point, once. With fourteen titles, 13 and 14 are then filled and 15 to 24
    // stay blank.
    if (j == 13 && QtdParcFin == 12)
      for (int n = 13; n <= 24; ++n) LimpaParcela(n);
    CarregaParcela(j, false);
    const num::Decimal juro = num::Decimal::De(NotaCampoNumero(queTGFFIN, "VLRJURO"));
    // The same test as in CarregaParcela, so encinc and encext are the sums of the jurinc and
    // jurext columns.
    if (NotaCampoTexto(queTGFFIN, "TIPJURO") == QLatin1String("1"))
      juroIncluso += juro;
    else
      juroSeparado += juro;
    const double prazo = queTGFFIN->FieldByName(QStringLiteral("DTVENC")).AsDateTime() -
                         queTGFFIN->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    // The difference is in days and may have a fraction when a date carries a time. From 10:00 on
    // one day to midnight thirty days later it is 29.58, which is rounded to 30 rather than cut to
    // 29.
    dias << QString::number(static_cast<qint64>(std::llround(prazo)));
  }
  // One entry per title in the order of the query, for example 30\60\90.
  SetaVariavel(QStringLiteral("qtddia"), dias.join(QLatin1Char('\\')));
  SetaVariavel(QStringLiteral("encfre"), FormataNumeroLargura(kNotaParcelasValor, NotaCampoNumero(TGFCAB, "VLRFRETE")));
  SetaVariavel(QStringLiteral("encinc"), FormataNumeroLargura(kNotaParcelasValor, juroIncluso.Valor()));
  SetaVariavel(QStringLiteral("encext"), FormataNumeroLargura(kNotaParcelasValor, juroSeparado.Valor()));
  SetaVariavel(QStringLiteral("encfin"), FormataNumeroLargura(kNotaParcelasValor, 0));
  // The sign is dropped before the amount is written out, so a note of -150.00 reads the same as
  // one of 150.00.
  const QString extenso =
      ValorPorExtenso(os::FormatFloat(QStringLiteral("0.00"), std::fabs(NotaCampoNumero(TGFCAB, "VLRNOTA"))));
  SetaVariavel(QStringLiteral("extenso"), extenso);
  // The split is by position, not at word ends: characters 1 to 65, then up to 70 more. Text past
  // character 135 appears just in extenso, and a short text leaves the second line empty.
  SetaVariavel(QStringLiteral("extensoL1"), extenso.mid(0, 65));
  SetaVariavel(QStringLiteral("extensoL2"), extenso.mid(65, 70));
}

// Uses the same lookup and width as nombco of a title, but writes a single variable without a
// suffix.
void TfrmFuncoesImpressao::NomeBancoParceiro(int codBco) {
  SetaVariavel(QStringLiteral("nombcopar"),
               NotaParcelasEsquerda(NotaParcelasConsulta(dm_.dba, QStringLiteral("SELECT NOMEBCO AS V FROM TSIBCO WHERE CODBCO = :CODBCO"),
                                                         QStringLiteral("CODBCO"), codBco),
                                    40));
}

// Renders the loaded template and returns false when nothing was rendered, which the caller must
// tell apart from a finished document. The search for LINDIG ignores case.
bool TfrmFuncoesImpressao::ImprimeDocumento(QStringList& linhas) {
  // A template with filter lines that no item nor service of the note
  // passes renders nothing, and creates no file.
  // The grouped item queries open while rendering; the plain one is open
  // since the template loaded, with the filter lines applied.
  db::Query* itens = ConsultaItens();
  if (!itens || !itens->Active()) itens = TGFITE;
  // A list that is missing, closed or empty counts as having no rows. Items and services are
  // tested together, so a note with services alone still prints.
  const bool semItens = (!itens || !itens->Active() || itens->IsEmpty()) &&
                        (!TGFSER || !TGFSER->Active() || TGFSER->IsEmpty());
  // Without filter lines an empty note is rendered all the same; the refusal applies just to
  // templates that select their items.
  if (semItens && !LinhasFiltro.isEmpty()) return false;
  // A note template that prints the typeable line gets the boleto
  // variables of the note's first title.
  if (linhas.join(QLatin1Char('\n')).toUpper().contains(QLatin1String("LINDIG")) && queTGFFIN && queTGFFIN->Active() &&
      !queTGFFIN->IsEmpty()) {
    // CarregaParcelasNota leaves the cursor behind the last title, so it has to go back before the
    // bank and account are read.
    queTGFFIN->First();
    AbreContaBancaria(static_cast<int>(queTGFFIN->FieldByName(QStringLiteral("CODBCO")).AsInteger()),
                      static_cast<int>(queTGFFIN->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger()));
    CarregaBoleto(true, false);
  }
  // Comes last because the boleto variables must have their values when the template lines are
  // rendered.
  ModeloToImpressao(linhas, false);
  return true;
}

void TfrmFuncoesImpressao::CarregaFamiliaEscolar(int codParc) {
  // The latest enrolment of the partner as a student.
  db::Query q(nullptr, &dm_.dba);
  // Three outer joins to the partner table, so an enrolment without a father or mother still
  // returns the others. The newest enrolment sorts first, with the higher number winning on the
  // same date, and just that row is read.
  q.SQL = QStringList{QStringLiteral("SELECT PR.CGC_CPF AS CGCRES, PP.CGC_CPF AS CGCPAI, PM.CGC_CPF AS CGCMAE"),
                      QStringLiteral("FROM TCAALU A"),
                      QStringLiteral("JOIN TCAMAT M ON M.CODALU = A.CODALU"),
                      QStringLiteral("LEFT JOIN TGFPAR PR ON PR.CODPARC = M.CODPARCRESP"),
                      QStringLiteral("LEFT JOIN TGFPAR PP ON PP.CODPARC = M.CODPARCPAI"),
                      QStringLiteral("LEFT JOIN TGFPAR PM ON PM.CODPARC = M.CODPARCMAE"),
                      QStringLiteral("WHERE A.CODPARC = :CODPARC"),
                      QStringLiteral("ORDER BY M.DTMAT DESC, M.NUMAT DESC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  // A person's number (up to 11 digits) or a company's.
  auto documento = [&q](const char* campo) {
    // Trimming comes first, since trailing spaces would push an 11-digit number past the limit and
    // into the company mask.
    const QString numero = NotaCampoTexto(&q, campo).trimmed();
    // 12345678901 becomes 123.456.789-01 followed by four spaces, which brings the shorter mask to
    // the eighteen characters of the longer one. An empty number also takes the shorter mask.
    return MascaraTexto(numero, numero.size() <= 11 ? QStringLiteral("!!!.!!!.!!!-!!    ")
                                                    : QStringLiteral("!!.!!!.!!!/!!!!-!!"));
  };
  SetaVariavel(QStringLiteral("cgcres"), documento("CGCRES"));
  SetaVariavel(QStringLiteral("cgcpai"), documento("CGCPAI"));
  SetaVariavel(QStringLiteral("cgcmae"), documento("CGCMAE"));
}
