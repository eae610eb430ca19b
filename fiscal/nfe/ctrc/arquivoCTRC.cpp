// The electronic freight bill (model 57): the pipe-delimited send file
// "ENV_<key>.txt" the outside CT-e program reads, and the key read back
// from its return file "retsai_cte<key>.txt". Both files stay inside the
// folders of DIRENVIOCTRC and DIRRETORNOCTRC and are named from the key's
// digits only.
#include "fiscal/nfe/ctrc/arquivoCTRC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace ctrc {

// FormatFloat writes the machine's decimal separator, so under a comma locale 1234.5 with "#0.00"
// comes back as "1234,50" and leaves here as "1234.50". The pictures used in this file have no
// thousands group; with one, the grouping marks would end up as points too and the number could no
// longer be read back.
QString FormataValorCTRC(const QString& formato, const num::Decimal& valor) {
  return os::FormatFloat(formato, valor.Valor()).replace(QLatin1Char(','), QLatin1Char('.'));
}

// Each offending character is swapped for one blank, so the length of the text is kept: "a|b"
// gives "a b", and a CR LF pair gives two blanks. Lines put together by hand must call this
// themselves, since only RegistroCTRC does it for its fields.
QString CampoCTRC(const QString& texto) {
  QString t = texto;
  for (QChar c : {QLatin1Char('|'), QLatin1Char('\r'), QLatin1Char('\n')}) t.replace(c, QLatin1Char(' '));
  return t;
}

// An empty field still writes its own "|", so position is what identifies a field: "X01" with the
// fields "a", "" and "b" gives "X01|a||b|". Callers pass QString() to hold a place. The name
// itself is written as it is given.
QString RegistroCTRC(const QString& nome, const QStringList& campos) {
  QString linha = nome + QLatin1Char('|');
  for (const QString& c : campos) linha += CampoCTRC(c) + QLatin1Char('|');
  return linha;
}

// Only the listed marks go, so letters survive: "123.456-7" becomes "1234567", while a word in
// place of the number passes through whole.
QString InscricaoCTRC(const QString& ie) {
  return ie.trimmed().remove(QRegularExpression(QStringLiteral("[ \\-().]")));
}

// The point is not in this set, unlike in the registration's, so "(11) 5555-0000" becomes
// "1155550000" but a point typed in the number stays.
QString TelefoneCTRC(const QString& fone) {
  return fone.trimmed().remove(QRegularExpression(QStringLiteral("[ \\-()]")));
}

// The slash is dropped, not replaced by a blank: "12/14" becomes "1214" and "S/N" becomes "SN".
// The "0" stands in for a number that is missing or blank.
QString NumeroEnderecoCTRC(const QString& numero) {
  const QString n = numero.trimmed();
  return n.isEmpty() ? QStringLiteral("0") : QString(n).remove(QLatin1Char('/'));
}

// Padding comes before the cut, so a CPF that lost its zeros, such as "123456789", becomes
// "00123456789", and a longer text keeps its leftmost characters. Punctuation counts towards the
// length, so the caller passes bare digits. An empty document comes out as all zeros.
QString DocumentoCTRC(const QString& documento, bool juridica) {
  const int tamanho = juridica ? 14 : 11;
  return documento.trimmed().rightJustified(tamanho, QLatin1Char('0')).left(tamanho);
}

// The pattern is tested first, so the check digit is worked out only for text of the right shape.
// The first 43 digits are the input and the 44th is the expected result, the same split ChaveCTe
// uses when it builds a key.
bool ChaveCTeValida(const QString& chave) {
  static const QRegularExpression digitos(QStringLiteral("^[0-9]{44}$"));
  if (!digitos.match(chave).hasMatch()) return false;
  return DigitoModulo11(chave.left(43)) == chave.right(1).toInt();
}

// Whatever is not a digit is dropped before the name is put together, so the text of the key can
// bring no folder separator into the path that QDir::filePath makes from it.
QString NomeEnvioCTRC(const QString& chave) {
  return QStringLiteral("ENV_") + QString(chave).remove(QRegularExpression(QStringLiteral("[^0-9]"))) +
         QStringLiteral(".txt");
}

QString NomeRetornoCTRC(const QString& chave) {
  return QStringLiteral("retsai_cte") + QString(chave).remove(QRegularExpression(QStringLiteral("[^0-9]"))) +
         QStringLiteral(".txt");
}

}  // namespace ctrc

namespace arquivoCTRC {

using ctrc::FormataValorCTRC;
using num::Decimal;

// Amounts in the records carry two decimals; the weight in L05 is the exception and calls
// FormataValorCTRC with four.
QString V(const Decimal& d) { return FormataValorCTRC(QStringLiteral("#0.00"), d); }
Decimal D(const QVariantMap& l, const char* c) { return conv::Quantia(l.value(QString::fromLatin1(c))); }
QString T(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }

// The outer trim matters when TIPO is empty: the joining blank would otherwise open the field.
QString Rua(const QVariantMap& p) {
  return (T(p, "TIPO") + QLatin1Char(' ') + T(p, "NOMEEND")).trimmed();
}

// Anything other than "J", an empty type included, counts as a natural person. The answer drives
// two choices that must agree: the record name (E02 or E03, for instance) and the document's
// length of 14 or 11.
bool Juridica(const QVariantMap& p) { return T(p, "TIPPESSOA") == QLatin1String("J"); }

// Street, number, complement, district, city code and name, postal code,
// state (the city from the cities' view).
QStringList Endereco(const QVariantMap& p, const QVariantMap& cidade) {
  // The order of this list is the order of the fields in the D06, B36, E07 and H08 records.
  // Inserting or moving an entry shifts the address in all four, along with the values their
  // callers append after it.
  return {Rua(p),
          ctrc::NumeroEnderecoCTRC(T(p, "NUMEND")),
          T(p, "COMPLEMENTO"),
          T(p, "NOMEBAI"),
          T(cidade, "CODMUNFIS"),
          T(cidade, "NOMECID"),
          T(p, "CEP"),
          T(cidade, "UF")};
}

// The country goes after the eight address fields. The issuer's D06 does not use this form: it
// appends the telephone there instead.
QStringList EnderecoPais(const QVariantMap& p, const QVariantMap& cidade) {
  return Endereco(p, cidade) << T(p, "CODPAISFIS") << T(p, "PAIS");
}

}  // namespace arquivoCTRC

// Loads what the key and the records are built from. The data is gathered in a local copy and
// reaches DadosCTRC only when complete; since DadosCTRC is emptied first, a false result leaves no
// data of an earlier note behind. cCT is the number that goes into the key, so reading a return
// file needs the same one that was used for sending.
bool TdmNFEFiscal::AbreCTRC(qint64 nuNota, qint64 cCT) {
  using namespace arquivoCTRC;
  DadosCTRC = {};
  // This has to come first, as the queries read below, queTGFCAB among them, belong to the note it
  // loads.
  if (!CarregaNota(nuNota)) return false;
  db::Connection& c = dm_.dba;
  auto linha = [&](const QString& sql, const conv::Binds& b) { return conv::Linha(c, sql, b); };
  // Cities are read through this one query so that each role gets both codes: CODMUNFIS for the
  // address fields and CODIBGE, whose two-digit form opens the key.
  auto cidade = [&](qint64 codCid) {
    return linha(QStringLiteral("SELECT CODCID, NOMECID, CODMUNFIS, UF, CODIBGE FROM VGFCIDUF WHERE CODCID = :CODCID"),
                 {{QStringLiteral("CODCID"), conv::Int(codCid)}});
  };
  const db::Query& cab = *queTGFCAB;
  TDadosCTRC d;
  d.NuNota = nuNota;
  // The whole row is taken because LinhasCTRC later reads user columns such as AD_REFCTE and
  // AD_NATCARGA, which a fixed column list could not name on a database without them.
  d.Nota = linha(QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  d.Empresa = XML().EmpresaXML(conv::Inteiro(cab, "CODEMP"));
  d.Parceiro = XML().ParceiroXML(conv::Inteiro(cab, "CODPARC"));
  d.Remetente = XML().ParceiroXML(conv::Inteiro(d.Nota, "CODPARCREMETENTE"));
  d.Destinatario = XML().ParceiroXML(conv::Inteiro(d.Nota, "CODPARCDEST"));
  d.CidadeEmpresa = cidade(conv::Inteiro(d.Empresa, "CODCID"));
  d.CidadeParceiro = cidade(conv::Inteiro(d.Parceiro, "CODCID"));
  d.CidadeRemetente = cidade(conv::Inteiro(d.Remetente, "CODCID"));
  d.CidadeDestinatario = cidade(conv::Inteiro(d.Destinatario, "CODCID"));
  // One item row stands for the whole note: the order puts the lowest positive SEQUENCIA first.
  // The LEFT JOIN keeps an item whose CFOP has no row in TGFCFO, leaving the description empty,
  // whereas the product must exist.
  d.Item = linha(QStringLiteral("SELECT ITE.*, PRO.DESCRPROD, CFO.DESCRCFO FROM TGFITE ITE JOIN TGFPRO PRO ON "
                                "PRO.CODPROD = ITE.CODPROD LEFT JOIN TGFCFO CFO ON CFO.CODCFO = ITE.CODCFO WHERE "
                                "ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 ORDER BY ITE.SEQUENCIA"),
                 conv::Nota(nuNota));
  // The documents carried; the user columns only when the table has them.
  QString colunas = QStringLiteral("NCT.SEQUENCIA, NCT.CODMODDOC, NCT.SERIE, NCT.NUMERO, NCT.VLRNOTA");
  // A column the table lacks is selected as NULL under its own name, for example ", NULL AS
  // AD_VBC", so the statement stays valid and LinhasCTRC can read the same keys on any database.
  for (const char* ad : {"AD_CHAVENFE", "AD_VBC", "AD_VICMS", "AD_VBCST", "AD_VST", "AD_VPROD", "AD_NCFOP"})
    colunas += QStringLiteral(", ") +
               (c.Catalog().ColumnExists(QStringLiteral("TGFNCT"), QString::fromLatin1(ad))
                    ? QStringLiteral("NCT.") + QString::fromLatin1(ad)
                    : QStringLiteral("NULL AS ") + QString::fromLatin1(ad));
  d.Documentos = conv::Linhas(c,
                              QStringLiteral("SELECT ") + colunas +
                                  QStringLiteral(" FROM TGFNCT NCT WHERE NCT.NUNOTA = :NUNOTA ORDER BY NCT.SEQUENCIA, "
                                                 "NCT.NUMERO"),
                              conv::Nota(nuNota));
  // A note without a carried document, partner, address, district or city
  // gives no file.
  for (const QVariantMap* p : {&d.Parceiro, &d.Remetente, &d.Destinatario, &d.Empresa})
    if (p->isEmpty() || T(*p, "NOMEEND").isEmpty() || T(*p, "NOMEBAI").isEmpty()) return false;
  // The partner's city is required even when the partner is the sender or the recipient and its
  // address record is not written.
  for (const QVariantMap* p : {&d.CidadeEmpresa, &d.CidadeParceiro, &d.CidadeRemetente, &d.CidadeDestinatario})
    if (p->isEmpty()) return false;
  // The item is required as well: the CFOP, the tax situation and the fallback description of the
  // goods are read from it.
  if (d.Documentos.isEmpty() || d.Item.isEmpty()) return false;
  d.CCT = cCT;
  DadosCTRC = d;
  return true;
}

// Builds the 44-digit key from DadosCTRC and keeps it in ChaveCTRC, with its last digit in
// DigitoCTRC. AbreCTRC must have succeeded before. The result depends only on the loaded data, so
// the repeated calls from LinhasCTRC and the two file name methods give the same key.
QString TdmNFEFiscal::ChaveCTe() {
  using namespace arquivoCTRC;
  const TDadosCTRC& d = DadosCTRC;
  const QDate dtNeg = conv::DiaDe(d.Nota.value(QStringLiteral("DTNEG")));
  const QString serie = T(d.Nota, "SERIENOTA");
  // The widths are 2 for the state, 4 for year and month, 14 for the CNPJ, 2 for the model, 3 for
  // the series, 9 for the number, 1 for the series 999 mark and 8 for cCT, 43 in all. Series "1"
  // gives "001" and number 1234 gives "000001234". Padding never shortens, so the total holds only
  // for values that fit their width.
  const QString semDigito =
      T(d.CidadeEmpresa, "CODIBGE").rightJustified(2, QLatin1Char('0')) + dtNeg.toString(QStringLiteral("yyMM")) +
      SoDigitos(T(d.Empresa, "CGC")).rightJustified(14, QLatin1Char('0')) +
      QString::number(conv::InteiroOpcional(*queTGFTOP, "CODMODDOC")) +
      QString::number(serie.toInt()).rightJustified(3, QLatin1Char('0')) +
      QString::number(conv::Inteiro(d.Nota, "NUMNOTA")).rightJustified(9, QLatin1Char('0')) +
      (serie == QLatin1String("999") ? QStringLiteral("2") : QStringLiteral("1")) +
      QString::number(d.CCT).rightJustified(8, QLatin1Char('0'));
  // The digit is also kept apart because the B01 record carries it as a field of its own.
  DigitoCTRC = QString::number(DigitoModulo11(semDigito));
  ChaveCTRC = semDigito + DigitoCTRC;
  return ChaveCTRC;
}

// The key is built again here, so the name follows the note that is loaded at the time of the
// call.
QString TdmNFEFiscal::NomeArquivoEnvioCTRC() {
  return QDir(dm_.ParamTexto(QStringLiteral("DIRENVIOCTRC")).trimmed()).filePath(ctrc::NomeEnvioCTRC(ChaveCTe()));
}

// The name can match the returned file only if series, number, date, issuer and cCT are still
// those of the sending, as all of them are part of the key.
QString TdmNFEFiscal::NomeArquivoRetornoCTRC() {
  return QDir(dm_.ParamTexto(QStringLiteral("DIRRETORNOCTRC")).trimmed()).filePath(ctrc::NomeRetornoCTRC(ChaveCTe()));
}

// Returns the records in the order they are written: header, payer, remarks, issuer, sender with
// the carried documents, recipient, values, tax, cargo, insurance and road data. It writes nothing
// to disk and needs a successful AbreCTRC. As a side effect it sets ChaveCTRC and DigitoCTRC.
QStringList TdmNFEFiscal::LinhasCTRC() {
  using namespace arquivoCTRC;
  using ctrc::RegistroCTRC;
  const TDadosCTRC& d = DadosCTRC;
  const QVariantMap& n = d.Nota;
  const QString serie = T(n, "SERIENOTA");
  // The test runs before the key is built because toInt gives 0 for text it can't read, and the
  // key would then carry series "000". An empty series fails here too.
  bool serieNumerica = false;
  serie.toInt(&serieNumerica);
  if (!serieNumerica)
    throw Exception(QStringLiteral("\nPara gerar arquivo de CTRC a \"série da nota\" deve ser numérica e entre o intervalo "
                                   "000 a 999"));
  // Must precede the B01 record, which reads the DigitoCTRC that this call fills.
  const QString chave = ChaveCTe();
  auto temColuna = [&](const char* tabela, const char* coluna) {
    return dm_.dba.Catalog().ColumnExists(QString::fromLatin1(tabela), QString::fromLatin1(coluna));
  };
  const QDate dtNeg = conv::DiaDe(n.value(QStringLiteral("DTNEG")));
  // HRMOV holds the time as the number hhmmss: 93005 splits into 9, 30 and 5, that is 09:30:05. An
  // empty column takes the server's time instead, while a stored 0 means midnight.
  const qint64 hrMov = conv::Inteiro(n, "HRMOV");
  const QTime hora = T(n, "HRMOV").isEmpty()
                         ? os::ToQDateTime(dm_.DataHoraServidor()).time()
                         : QTime(static_cast<int>(hrMov / 10000), static_cast<int>(hrMov / 100 % 100), static_cast<int>(hrMov % 100));
  const QString dhEmi = dtNeg.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + hora.toString(QStringLiteral("hh:mm:ss"));
  const QString refCTE = temColuna("TGFCAB", "AD_REFCTE") ? T(n, "AD_REFCTE") : QString();
  const QString cfop = T(d.Item, "CODCFO");
  const qint64 codParc = conv::Inteiro(n, "CODPARC");
  // The sender is tested first, so a partner who is both sender and recipient gives 0. Code 4 is
  // any other payer, the one case in which the partner's own data has to be written below.
  const int pagador = codParc == conv::Inteiro(n, "CODPARCREMETENTE") ? 0
                      : codParc == conv::Inteiro(n, "CODPARCDEST") ? 3
                                                                    : 4;
  QStringList l;
  l << QStringLiteral("CTE|1|") << QStringLiteral("A01|1.04|CTe") + chave + QLatin1Char('|');
  // The fields are positional and the empty ones hold their place. The series 999 mark and the
  // padded cCT repeat what ChaveCTe put in the key, so a change there must be made here too. A
  // complement TOP wins over a referenced key: "1" is written even when AD_REFCTE is filled.
  l << RegistroCTRC(
      QStringLiteral("B01"),
      {T(d.CidadeEmpresa, "CODIBGE").rightJustified(2, QLatin1Char('0')),
       QString::number(d.CCT).rightJustified(8, QLatin1Char('0')), cfop, T(d.Item, "DESCRCFO"),
       T(n, "CIF_FOB") == QLatin1String("C") ? QStringLiteral("0") : QStringLiteral("1"),
       QString::number(conv::InteiroOpcional(*queTGFTOP, "CODMODDOC")), serie, T(n, "NUMNOTA"), dhEmi,
       QStringLiteral("1"), serie == QLatin1String("999") ? QStringLiteral("2") : QStringLiteral("1"), DigitoCTRC,
       QStringLiteral(" "),
       conv::TextoOpcional(*queTGFTOP, "COMPLEMENTO") == QLatin1String("S") ? QStringLiteral("1")
       : !refCTE.isEmpty()                                                 ? QStringLiteral("2")
                                                                           : QStringLiteral("0"),
       QStringLiteral("0"), QStringLiteral("3.10"), refCTE, T(d.CidadeEmpresa, "CODMUNFIS"),
       T(d.CidadeEmpresa, "NOMECID"), T(d.CidadeEmpresa, "UF"), QStringLiteral("01"),
       cfop == QLatin1String("5351") || cfop == QLatin1String("6351") ? QStringLiteral("1") : QStringLiteral("0"),
       T(d.CidadeRemetente, "CODMUNFIS"), T(d.CidadeRemetente, "NOMECID"), T(d.CidadeRemetente, "UF"),
       T(d.CidadeDestinatario, "CODMUNFIS"), T(d.CidadeDestinatario, "NOMECID"), T(d.CidadeDestinatario, "UF"),
       QStringLiteral("1"), QString()});
  // Payers 0 and 3 are already described by the E and H records, so a reference by code is enough.
  // For 4 the registration, document and address follow in three records.
  if (pagador != 4) {
    l << RegistroCTRC(QStringLiteral("B28"), {QString::number(pagador), QString()});
  } else {
    const QVariantMap& p = d.Parceiro;
    l << RegistroCTRC(QStringLiteral("B30"), {QStringLiteral("4"), ctrc::InscricaoCTRC(T(p, "IDENTINSCESTAD")),
                                               T(p, "RAZAOSOCIAL"), T(p, "NOMEPARC")});
    l << RegistroCTRC(Juridica(p) ? QStringLiteral("B31") : QStringLiteral("B32"),
                      {ctrc::DocumentoCTRC(T(p, "CGC_CPF"), Juridica(p))});
    l << RegistroCTRC(QStringLiteral("B36"), EnderecoPais(p, d.CidadeParceiro));
  }
  // The note's own remark comes first and the standard one after a blank. Line breaks in either
  // turn into blanks when the record is made, and the trim below keeps two blank remarks from
  // producing a record.
  QString c01 = T(n, "OBSERVACAO");
  const qint64 codObs = conv::Inteiro(n, "CODOBSPADRAO");
  if (codObs > 0) {
    c01 += QLatin1Char(' ') + conv::Texto(conv::Linha(dm_.dba,
                                                      QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :C"),
                                                      {{QStringLiteral("C"), conv::Int(codObs)}}),
                                          "OBSERVACAO");
  }
  c01 = c01.trimmed();
  if (!c01.isEmpty()) l << RegistroCTRC(QStringLiteral("C01"), {QString(), QString(), QString(), QString(), QString(), c01});
  const QVariantMap& e = d.Empresa;
  // The issuer's document is written at 14 digits without looking at a person type.
  l << RegistroCTRC(QStringLiteral("D01"), {ctrc::DocumentoCTRC(T(e, "CGC"), true), ctrc::InscricaoCTRC(T(e, "INSCESTAD")),
                                             T(e, "RAZAOSOCIAL"), T(e, "NOMEFANTASIA")});
  l << RegistroCTRC(QStringLiteral("D06"), Endereco(e, d.CidadeEmpresa) << ctrc::TelefoneCTRC(T(e, "TELEFONE")));
  const QVariantMap& r = d.Remetente;
  l << RegistroCTRC(QStringLiteral("E01"), {ctrc::InscricaoCTRC(T(r, "IDENTINSCESTAD")), T(r, "RAZAOSOCIAL"),
                                             T(r, "NOMEPARC"), ctrc::TelefoneCTRC(T(r, "TELEFONE"))});
  l << RegistroCTRC(Juridica(r) ? QStringLiteral("E02") : QStringLiteral("E03"),
                    {ctrc::DocumentoCTRC(T(r, "CGC_CPF"), Juridica(r))});
  l << RegistroCTRC(QStringLiteral("E07"), EnderecoPais(r, d.CidadeRemetente));
  Decimal vMerc;
  for (const QVariantMap& doc : d.Documentos) {
    // The sum is taken before the branch below, so documents with a key and those without one both
    // count in the cargo value of L01.
    vMerc += D(doc, "VLRNOTA");
    // A document with its own electronic key is given by that key alone; the other details are
    // written only for those without one.
    if (!T(doc, "AD_CHAVENFE").isEmpty()) {
      l << RegistroCTRC(QStringLiteral("E45"), {T(doc, "AD_CHAVENFE"), QString()});
      continue;
    }
    // The date is the freight note's DTNEG, since no date is loaded for the carried documents. The
    // amounts come from the optional AD_ columns, apart from VLRNOTA.
    l << RegistroCTRC(QStringLiteral("E19"),
                      {QString(), QString(), T(doc, "CODMODDOC").rightJustified(2, QLatin1Char('0')), T(doc, "SERIE"),
                       T(doc, "NUMERO"), dtNeg.toString(QStringLiteral("yyyy-MM-dd")), V(D(doc, "AD_VBC")),
                       V(D(doc, "AD_VICMS")), V(D(doc, "AD_VBCST")), V(D(doc, "AD_VST")), V(D(doc, "AD_VPROD")),
                       V(D(doc, "VLRNOTA")), T(doc, "AD_NCFOP"), QString(), QString()});
  }
  const QVariantMap& h = d.Destinatario;
  l << RegistroCTRC(QStringLiteral("H01"), {ctrc::InscricaoCTRC(T(h, "IDENTINSCESTAD")), T(h, "RAZAOSOCIAL"),
                                             ctrc::TelefoneCTRC(T(h, "TELEFONE")), QString()});
  l << RegistroCTRC(Juridica(h) ? QStringLiteral("H02") : QStringLiteral("H03"),
                    {ctrc::DocumentoCTRC(T(h, "CGC_CPF"), Juridica(h))});
  l << RegistroCTRC(QStringLiteral("H08"), EnderecoPais(h, d.CidadeDestinatario));
  const Decimal vlrNota = D(n, "VLRNOTA");
  l << RegistroCTRC(QStringLiteral("I01"), {V(vlrNota), V(vlrNota)});
  // The item's ICMS line by its tax situation.
  XML().CarregaContextoXML();
  const nfexml::TImpostoItem icms = XML().AbreImpostosItem(conv::Inteiro(d.Item, "SEQUENCIA"), 1, 0, false);
  const qint64 codTrib = conv::Inteiro(d.Item, "CODTRIB");
  const QStringList valores{V(icms.BaseRed), V(icms.Aliquota), V(icms.Valor)};
  // The tax situation picks both the record name and the fields. A code not listed adds no J
  // record here, and the file goes on with the next group.
  switch (codTrib) {
    case 0: l << RegistroCTRC(QStringLiteral("J11"), valores); break;
    case 20: {
      Decimal perc = icms.PercRedBase;
      // With no percentage given, it is worked out from the two bases: 1000 reduced to 800 gives
      // 100 - 80 = 20.00. The conditions keep the divisor above zero and the result from being
      // negative.
      if (perc == Decimal() && icms.Base > Decimal() && icms.Base > icms.BaseRed)
        perc = (Decimal::Inteiro(100) - Decimal::De(icms.BaseRed.Valor() / icms.Base.Valor() * 100)).Arredonda(2);
      l << RegistroCTRC(QStringLiteral("J12"), QStringList{V(perc)} + valores);
      break;
    }
    // These three share a record that carries only the code, without base, rate or amount.
    case 40:
    case 41:
    case 51: l << RegistroCTRC(QStringLiteral("J13"), {QString::number(codTrib)}); break;
    case 80: l << RegistroCTRC(QStringLiteral("J14"), valores + QStringList{QString()}); break;
    case 81: l << RegistroCTRC(QStringLiteral("J15"), valores); break;
    case 90: l << RegistroCTRC(QStringLiteral("J16"), QStringList{QString()} + valores + QStringList{QString()}); break;
    default: break;
  }
  const int codEmp = static_cast<int>(conv::Inteiro(n, "CODEMP"));
  // The version is tested first, so the company's tax regime is looked up only from 401 on.
  if (conv::Inteiro(e, "VERSAONFE") >= 401 && DmNumeracao().EmpresaSimplesNacional(codEmp)) l << QStringLiteral("J18|1|");
  l << QStringLiteral("K01");
  // The existence of the column decides, not its content; the product's description is used on
  // databases without it.
  const QString natureza = temColuna("TGFCAB", "AD_NATCARGA") ? T(n, "AD_NATCARGA") : T(d.Item, "DESCRPROD");
  l << RegistroCTRC(QStringLiteral("L01"), {V(vMerc), natureza, QString()});
  l << QStringLiteral("L05|01|PESO BRUTO|") + FormataValorCTRC(QStringLiteral("#0.0000"), D(n, "PESO")) +
           QLatin1Char('|');
  // This line is joined by hand, so the parameter's text has to go through CampoCTRC here to keep
  // a "|" in it from shifting the fields.
  l << QStringLiteral("N01|4|") + ctrc::CampoCTRC(dm_.ParamTexto(QStringLiteral("SEGCTRC")).trimmed()) +
           QStringLiteral("||") + V(vlrNota) + QLatin1Char('|');
  l << QStringLiteral("O||");
  const QDate dtVal = conv::DiaDe(n.value(QStringLiteral("DTVAL")));
  // Without a valid DTVAL the date is three days after DTNEG, counted over the month's end: the
  // 30th of a 30-day month gives the 3rd of the next.
  l << RegistroCTRC(QStringLiteral("O01"),
                    {temColuna("TSIEMP", "AD_RNTRC") ? T(e, "AD_RNTRC") : QString(),
                     (dtVal.isValid() ? dtVal : dtNeg.addDays(3)).toString(QStringLiteral("yyyy-MM-dd")),
                     QStringLiteral("0"), QString()});
  return l;
}

// Draws a new number, loads the note with it, writes the file and then stores the number. Each run
// therefore makes a new key and a new file name, and LeRetornoCTRC looks for the return of the
// last number stored.
void TdmNFEFiscal::GeraArquivoCTRC(qint64 nuNota) {
  const qint64 cCT = NumeroAleatorioAte(kLimiteAleatorioCTRC);
  if (!AbreCTRC(nuNota, cCT))
    throw Exception(QStringLiteral("Nota sem os dados do arquivo e-CTRC (documentos transportados, remetente, "
                                   "destinatário, endereços ou cidades)."));
  // The lines are complete before the file is opened, so an exception raised while building them
  // leaves nothing in the send folder.
  const QStringList linhas = LinhasCTRC();
  const QString nome = NomeArquivoEnvioCTRC();
  // QSaveFile writes to a temporary file and gives it the final name on commit, so the outside
  // program can't pick up a half-written file under this name.
  QSaveFile f(nome);
  if (!f.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Não foi possível criar o arquivo e-CTRC ") + nome + QStringLiteral(": ") + f.errorString());
  // Records are parted by CR LF and the last one is closed by it too. The text is Latin-1, so
  // characters outside that set are lost. The result of write isn't tested here because commit
  // returns false after a failed write.
  f.write((linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
  if (!f.commit())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo e-CTRC ") + nome + QStringLiteral(": ") + f.errorString());
  // The code of the key goes to the note once its file exists.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMALEATORIO = :NUMALEATORIO WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("NUMALEATORIO"), conv::Int(cCT)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// Rebuilds the key from the stored number to find the return file, then takes the authorised key
// from its first line. True means the key was stored, false that the file is there but holds no
// key yet; a missing note or file and a malformed key raise an exception.
bool TdmNFEFiscal::LeRetornoCTRC(qint64 nuNota) {
  const QList<QVariantMap> l = conv::Linhas(dm_.dba, QStringLiteral("SELECT NUMALEATORIO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                            conv::Nota(nuNota), true);
  // The empty test must stay on the left, as first() needs a row.
  if (l.isEmpty() || !AbreCTRC(nuNota, conv::Inteiro(l.first(), "NUMALEATORIO"))) {
    ChaveCTRC.clear();
    throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado."));
  }
  const QString nome = NomeArquivoRetornoCTRC();
  QFile f(nome);
  if (!QFileInfo::exists(nome) || !f.open(QIODevice::ReadOnly)) {
    // Working out the file name has just set ChaveCTRC; it is emptied so that a caller who catches
    // the exception doesn't find a key with no return behind it.
    ChaveCTRC.clear();
    throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado.\n") + QDir::toNativeSeparators(nome));
  }
  const QString primeira = QString::fromLatin1(f.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  // The key takes 44 characters after the first nine. On a shorter line mid gives what is left or
  // nothing, and nothing leads to the false result with CHAVENFE untouched.
  const QString chave = primeira.mid(9, 44).trimmed();
  if (chave.isEmpty()) return false;
  // Only a well-formed key is stored.
  if (!ctrc::ChaveCTeValida(chave))
    throw Exception(QStringLiteral("Chave de acesso inválida no arquivo de retorno e-CTRC: ") + chave);
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET CHAVENFE = :CHAVENFE WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("CHAVENFE"), conv::Txt(chave)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  return true;
}
