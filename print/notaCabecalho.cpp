// Header variables of a note template: the company, the parties (partner,
// sender, addressee, consignee, redispatcher, carrier, vehicle owner,
// contact, seller), dates, numbers, freight data, observation lines, cost
// centre, CFOP, contract, transport documents, linked orders and storage
// notes. Every value is text laid out for fixed-width printing.
#include <QtMath>
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "base/nomesDatas.h"
#include "base/rotinas.h"
#include "base/hierarquia.h"
#include "base/servicos/IDmEst.h"
#include "platform/os/Regional.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "print/frmFuncoesImpressao.h"
#include "print/frmRich.h"
#include "print/notaCampos.h"

namespace {
// The CPF picture ends in four blanks to be as long as the CNPJ one: 14 characters plus 4 make 18.
// Both kinds of registration then take the same column, and the places that blank a registration
// use the same 18.
const QString CabecalhoPictureCPF = QStringLiteral("!!!.!!!.!!!-!!    ");
const QString CabecalhoPictureCNPJ = QStringLiteral("!!.!!!.!!!/!!!!-!!");
QString CabecalhoFone(const QString& fone) { return MascaraTexto(fone, QStringLiteral("!!!!-!!!!!-!!!!")); }
QString CabecalhoCEP(const QString& cep) { return MascaraTexto(cep, QStringLiteral("!!.!!!-!!!")); }
// A registration by its length without blanks: up to eleven characters
// are a person's.
QString CabecalhoDocumentoPorTamanho(const QString& doc) {
  // Trimming comes first because blank padding would count towards the length: an eleven-character
  // number followed by three blanks would measure 14 and be laid out with the CNPJ picture.
  const QString numero = doc.trimmed();
  return MascaraTexto(numero, numero.size() > 11 ? CabecalhoPictureCNPJ : CabecalhoPictureCPF);
}
// A CFOP written with a hyphen after its first digit (four digits) or after
// its first two (three digits), right-aligned in five: 5102 "5-102", 512
// " 5-12".
QString CabecalhoFormaCFOP(qint64 cfop) {
  // The part after the hyphen is zero-padded so that its digits keep their places: 5012 splits
  // into 5 and 12 and must give "5-012", not "5-12". In the three-digit layout 501 gives "5-01",
  // with one blank in front.
  const QString texto = cfop >= 1000
                            ? QStringLiteral("%1-%2").arg(cfop / 1000).arg(cfop % 1000, 3, 10, QLatin1Char('0'))
                            : QStringLiteral("%1-%2").arg(cfop / 100).arg(cfop % 100, 2, 10, QLatin1Char('0'));
  return texto.rightJustified(5);
}
// A hierarchical code in its display form, or the plain number without a
// configured mask.
QString CabecalhoHierarquico(qint64 codigo, const QString& mascara, int largura) {
  // Mask and width come from the caller because cost centre, nature and project each have their
  // own. With an empty mask the width is not used, so the plain number comes back unpadded.
  return mascara.isEmpty() ? QString::number(codigo) : FormataCodigoHierarquico(codigo, largura, mascara);
}
// Splits on all three styles of line break. The CR LF pair stands first in the pattern so that it
// counts as one break; tried after the single characters it would give an extra empty line. An
// empty text gives an empty list, where split alone would return one empty string. Empty lines
// inside the text stay in the list.
QStringList CabecalhoLinhas(const QString& texto) {
  return texto.isEmpty() ? QStringList() : texto.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
}
// Width of a city name in the printed texts.
constexpr int CabecalhoLarguraCidade = 20;
// Opens a one-off lookup with bound parameters (integers or numbers).
void CabecalhoAbre(db::Query& q, const QString& sql, const QVariantMap& parametros) {
  q.Close();
  q.SQL = QStringList{sql};
  // Parameters are bound by name, so the key order of the map plays no part. Only a double is
  // bound as a float; every other type goes through toLongLong, where a text that is not a number
  // becomes 0. A lookup by text therefore cannot use this helper as it stands.
  for (auto it = parametros.begin(); it != parametros.end(); ++it) {
    const QVariant& v = it.value();
    if (v.typeId() == QMetaType::Double)
      q.ParamByName(it.key()).SetAsFloat(v.toDouble());
    else
      q.ParamByName(it.key()).SetAsInteger(v.toLongLong());
  }
  q.Open();
}
}  // namespace

void TfrmFuncoesImpressao::CriaConsultasCabecalho() {
  // The header lookups are short-lived queries made where they are used:
  // the fillers nest (a partner's address reads its city and street), so
  // no shared dataset is moved under a caller's feet.
}

// Reads the company's row once and spreads it over variables without a suffix, the corporate name
// in several widths. Street, city and district are only codes in TSIEMP; the Texto helpers resolve
// each with a query of their own, so q stays on the company row until the last field is read.
void TfrmFuncoesImpressao::CarregaEmpresa(int codEmp) {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT * FROM TSIEMP WHERE CODEMP = :CODEMP"), {{QStringLiteral("CODEMP"), codEmp}});
  const QString razao = NotaCampoTexto(&q, "RAZAOSOCIAL");
  const QString cgc = NotaCampoTexto(&q, "CGC");
  SetaVariavel(QStringLiteral("codemp3"), AlinhaDireita(QString::number(codEmp), 3));
  SetaVariavel(QStringLiteral("razsoc"), AlinhaEsquerda(razao, 36));
  SetaVariavel(QStringLiteral("razsoc4"), AlinhaEsquerda(razao, 40));
  // Unlike razsoc and razsoc4 this text is not laid out to a width: it is trimmed and cut at 30
  // characters, so its length varies with the name.
  SetaVariavel(QStringLiteral("razsoc2"), razao.trimmed().left(30));
  SetaVariavel(QStringLiteral("emaile"), AlinhaEsquerda(NotaCampoTexto(&q, "EMAIL"), 40));
  // The length of the stored number decides the picture: exactly 11 characters take the CPF one,
  // anything else, an empty number included, the CNPJ one. Blanks are not trimmed here, unlike in
  // CabecalhoDocumentoPorTamanho.
  SetaVariavel(QStringLiteral("cgcemp"),
               MascaraTexto(cgc, cgc.size() == 11 ? CabecalhoPictureCPF : CabecalhoPictureCNPJ));
  SetaVariavel(QStringLiteral("insemp"), AlinhaEsquerda(NotaCampoTexto(&q, "INSCESTAD"), 16));
  SetaVariavel(QStringLiteral("imuemp"), AlinhaEsquerda(NotaCampoTexto(&q, "INSCMUN"), 16));
  SetaVariavel(QStringLiteral("fonemp"), CabecalhoFone(NotaCampoTexto(&q, "TELEFONE")));
  SetaVariavel(QStringLiteral("faxemp"), CabecalhoFone(NotaCampoTexto(&q, "FAX")));
  SetaVariavel(QStringLiteral("endemp"), TextoEndereco(static_cast<int>(NotaCampoInteiro(&q, "CODEND")),
                                                       NotaCampoTexto(&q, "NUMEND"), NotaCampoTexto(&q, "COMPLEMENTO")));
  QString cidade, estado;
  TextoCidade(static_cast<int>(NotaCampoInteiro(&q, "CODCID")), cidade, estado);
  SetaVariavel(QStringLiteral("cidemp"), cidade);
  SetaVariavel(QStringLiteral("estemp"), estado);
  SetaVariavel(QStringLiteral("baiemp"), TextoBairro(static_cast<int>(NotaCampoInteiro(&q, "CODBAI"))));
  SetaVariavel(QStringLiteral("cepemp"), CabecalhoCEP(NotaCampoTexto(&q, "CEP")));
  // This picture lacks the four trailing blanks of CabecalhoPictureCPF, so it describes 14
  // positions instead of 18.
  SetaVariavel(QStringLiteral("cpfresp"), MascaraTexto(NotaCampoTexto(&q, "CPFRESP"), QStringLiteral("!!!.!!!.!!!-!!")));
}
// Fills the variables of one party. The suffix is added to each name, so one template can hold
// several parties side by side: with "_v" the name nomcli becomes nomcli_v, the vehicle's owner.
// TGFPAR gives the main data and TGFCPL the complement; the three address sets go out through
// DefineEnderecosParceiro. The result is the partner's city code, so that a caller who needs it
// does not have to read the partner again.
int TfrmFuncoesImpressao::CarregaParceiro(int codParc, const QString& sufixo) {
  auto seta = [&](const char* nome, const QString& valor) { SetaVariavel(QLatin1String(nome) + sufixo, valor); };
  db::Query par(nullptr, &dm_.dba);
  CabecalhoAbre(par, QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC"),
                {{QStringLiteral("CODPARC"), codParc}});
  // A partner without a complement row reads empty complement values.
  db::Query cpl(nullptr, &dm_.dba);
  CabecalhoAbre(cpl, QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC"),
                {{QStringLiteral("CODPARC"), codParc}});
  const bool fisica = NotaCampoTexto(&par, "TIPPESSOA") == QLatin1String("F");
  const QString razao = NotaCampoTexto(&par, "RAZAOSOCIAL");
  const QString inscricao = NotaCampoTexto(&par, "IDENTINSCESTAD");
  seta("codcli", FormataNumeroLargura(QStringLiteral("#######"), codParc));
  seta("nomcli", AlinhaEsquerda(NotaCampoTexto(&par, "NOMEPARC"), 36));
  seta("razcli", AlinhaEsquerda(razao, 36));
  seta("razcli4", AlinhaEsquerda(razao, 40));
  seta("emailc", AlinhaEsquerda(NotaCampoTexto(&par, "EMAIL"), 40));
  seta("loctra", AlinhaEsquerda(NotaCampoTexto(&cpl, "LOCALTRAB"), 36));
  // The person type decides the picture here, not the length of the number as in CarregaEmpresa.
  // Anything but F, an empty type included, counts as a company.
  seta("cgccpf", MascaraTexto(NotaCampoTexto(&par, "CGC_CPF"), fisica ? CabecalhoPictureCPF : CabecalhoPictureCNPJ));
  // The same registration can go to two variables, of which one is filled and the other blanked:
  // identi for a natural person, insjur for the rest. The 16 blanks keep a line that prints both
  // in its columns. insest carries the registration in either case.
  seta("identi", fisica ? AlinhaEsquerda(inscricao, 16) : Espacos(16));
  seta("insjur", fisica ? Espacos(16) : AlinhaEsquerda(inscricao, 16));
  seta("insest", AlinhaEsquerda(inscricao, 16));
  seta("imucli", AlinhaEsquerda(NotaCampoTexto(&par, "INSCMUN"), 16));
  seta("telcli", CabecalhoFone(NotaCampoTexto(&par, "TELEFONE")));
  seta("numfax", CabecalhoFone(NotaCampoTexto(&par, "FAX")));
  seta("codsuf", AlinhaEsquerda(NotaCampoTexto(&cpl, "CODSUFRAMA"), 11));

  const int codCid = static_cast<int>(NotaCampoInteiro(&par, "CODCID"));
  // The order of the five slots is shared with DefineEnderecosParceiro, whose name table is
  // indexed the same way. Swapping two of them here would print, for instance, the district under
  // the city's name.
  QString endereco[5];  // address, city, state, neighbourhood, postal code
  endereco[0] = TextoEndereco(static_cast<int>(NotaCampoInteiro(&par, "CODEND")), NotaCampoTexto(&par, "NUMEND"),
                              NotaCampoTexto(&par, "COMPLEMENTO"));
  TextoCidade(codCid, endereco[1], endereco[2]);
  endereco[3] = TextoBairro(static_cast<int>(NotaCampoInteiro(&par, "CODBAI")));
  endereco[4] = CabecalhoCEP(NotaCampoTexto(&par, "CEP"));
  // The receiving and the delivery addresses of the complement, or the
  // partner's own when the complement names no city for them.
  auto outro = [&](const char* codEnd, const char* num, const char* compl_, const char* codCidOutro,
                   const char* codBai, const char* cep, QString* destino) {
    const int cid = static_cast<int>(NotaCampoInteiro(&cpl, codCidOutro));
    // The city code alone decides whether the complement's address counts; a complement with a
    // street but city 0 is passed over. The five parts are taken as a set, so the partner's own
    // street is not combined with the complement's city.
    if (cid == 0) {
      for (int i = 0; i < 5; ++i) destino[i] = endereco[i];
      return;
    }
    destino[0] = TextoEndereco(static_cast<int>(NotaCampoInteiro(&cpl, codEnd)), NotaCampoTexto(&cpl, num),
                               NotaCampoTexto(&cpl, compl_));
    TextoCidade(cid, destino[1], destino[2]);
    destino[3] = TextoBairro(static_cast<int>(NotaCampoInteiro(&cpl, codBai)));
    destino[4] = CabecalhoCEP(NotaCampoTexto(&cpl, cep));
  };
  QString receb[5], entrega[5];
  outro("CODENDRECEB", "NUMRECEB", "COMPLRECEB", "CODCIDRECEB", "CODBAIRECEB", "CEPRECEB", receb);
  outro("CODENDENTREGA", "NUMENTREGA", "COMPLENTREGA", "CODCIDENTREGA", "CODBAIENTREGA", "CEPENTREGA", entrega);
  DefineEnderecosParceiro(sufixo, endereco, receb, entrega);

  const int codTipParc = static_cast<int>(NotaCampoInteiro(&par, "CODTIPPARC"));
  QString perfil;
  // Code 0 skips the query and an unknown code leaves the text empty. The variable is written in
  // both cases, so the profile of a party loaded earlier under the same suffix does not stay
  // behind. The bank account below follows the same pattern.
  if (codTipParc != 0) {
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT DESCRTIPPARC FROM TGFTPP WHERE CODTIPPARC = :CODTIPPARC"),
                  {{QStringLiteral("CODTIPPARC"), codTipParc}});
    if (!q.IsEmpty()) perfil = NotaCampoTexto(&q, "DESCRTIPPARC");
  }
  seta("perfil", AlinhaEsquerda(perfil, 60));
  const int conta = static_cast<int>(NotaCampoInteiro(&par, "CODCTABCOINT"));
  QString ctaBco;
  if (conta != 0) {
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT CODCTABCO FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT"),
                  {{QStringLiteral("CODCTABCOINT"), conta}});
    if (!q.IsEmpty()) ctaBco = NotaCampoTexto(&q, "CODCTABCO");
  }
  seta("ctaemp", AlinhaEsquerda(ctaBco, 14));
  seta("crea", AlinhaEsquerda(NotaCampoTexto(&cpl, "CREA"), 12));
  // The field is looked up as a pointer and tested before use: a table without the column and a
  // null date both give an empty text. That text is not padded to the ten positions of a date.
  const db::Field* dtCrea = cpl.FindField(QStringLiteral("DTCREA"));
  seta("dtcrea", dtCrea && !dtCrea->IsNull() ? os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dtCrea->AsDateTime())
                                             : QString());
  seta("ufcrea", AlinhaEsquerda(NotaCampoTexto(&cpl, "UFCREA"), 2));

  // Always without suffix.
  SetaVariavel(QStringLiteral("perdfi"), FormataNumeroLargura(QStringLiteral("##0.00"), NotaCampoNumero(&par, "DESCFIN")));
  QString banco;
  {
    // This lookup is not skipped for code 0, unlike the two above. A bank code without a row
    // leaves banco empty, which is then laid out like a name. The braces end the query before the
    // region is loaded.
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT NOMEBCO FROM TSIBCO WHERE CODBCO = :CODBCO"),
                  {{QStringLiteral("CODBCO"), NotaCampoInteiro(&par, "CODBCO")}});
    if (!q.IsEmpty()) banco = NotaCampoTexto(&q, "NOMEBCO");
  }
  SetaVariavel(QStringLiteral("nombcopar"), AlinhaEsquerda(banco, 40));
  VariaveisRegiao(static_cast<int>(NotaCampoInteiro(&par, "CODREG")));
  return codCid;
}

// Writes the fifteen address variables of a party and locent. Each pointer must lead to at least
// five texts, since the loops read indexes 0 to 4 and no length is passed. Row g of the name table
// belongs to valores[g], and column i to the slot order address, city, state, district, postal
// code; names and slots have to change together.
void TfrmFuncoesImpressao::DefineEnderecosParceiro(const QString& sufixo, const QString* endereco,
                                                   const QString* receb, const QString* entrega) {
  const char* nomes[3][5] = {{"endcli", "cidcli", "estcli", "baicli", "cepcli"},
                             {"endrec", "cidrec", "estrec", "bairec", "ceprec"},
                             {"endent", "cident", "estent", "baient", "cepent"}};
  const QString* valores[3] = {endereco, receb, entrega};
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < 5; ++i) SetaVariavel(QLatin1String(nomes[g][i]) + sufixo, valores[g][i]);
  // locent is built from the delivery set, which holds the party's own address when no other was
  // named. The parts keep the padding they came with, so city and state start at fixed positions
  // within the text.
  SetaVariavel(QStringLiteral("locent") + sufixo,
               entrega[0] + QLatin1Char(' ') + entrega[1] + QLatin1Char(' ') + entrega[2]);
}
// Puts a company in the place of a partner: its TSIEMP row fills the party variables, so a
// template that prints a partner under this suffix prints the company without being changed.
// PlacaVeiculo uses it for an own vehicle. Contact, personal identity and the code read from
// CODSUFRAMA for a partner are written as blanks, because nothing is read for them here.
void TfrmFuncoesImpressao::CarregaEmpresaParceiro(int codEmp, const QString& sufixo) {
  auto seta = [&](const char* nome, const QString& valor) { SetaVariavel(QLatin1String(nome) + sufixo, valor); };
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT * FROM TSIEMP WHERE CODEMP = :CODEMP"), {{QStringLiteral("CODEMP"), codEmp}});
  const QString razao = NotaCampoTexto(&q, "RAZAOSOCIAL");
  const QString cgc = NotaCampoTexto(&q, "CGC");
  const QString inscricao = NotaCampoTexto(&q, "INSCESTAD");
  seta("codcli", AlinhaEsquerda(QString::number(codEmp), 6));
  seta("nomcli", AlinhaEsquerda(NotaCampoTexto(&q, "NOMEFANTASIA"), 36));
  seta("razcli", AlinhaEsquerda(razao, 36));
  seta("razcli4", AlinhaEsquerda(razao, 40));
  seta("emailc", AlinhaEsquerda(NotaCampoTexto(&q, "EMAIL"), 40));
  // For a partner loctra comes from LOCALTRAB in the complement; for a company it repeats the
  // corporate name.
  seta("loctra", AlinhaEsquerda(razao, 36));
  seta("contat", Espacos(20));
  seta("cgccpf", MascaraTexto(cgc, cgc.size() == 11 ? CabecalhoPictureCPF : CabecalhoPictureCNPJ));
  seta("identi", Espacos(16));
  seta("insjur", AlinhaEsquerda(inscricao, 16));
  seta("insest", AlinhaEsquerda(inscricao, 16));
  seta("telcli", CabecalhoFone(NotaCampoTexto(&q, "TELEFONE")));
  seta("numfax", CabecalhoFone(NotaCampoTexto(&q, "FAX")));
  seta("codsuf", Espacos(11));
  QString endereco[5];
  endereco[0] = TextoEndereco(static_cast<int>(NotaCampoInteiro(&q, "CODEND")), NotaCampoTexto(&q, "NUMEND"),
                              NotaCampoTexto(&q, "COMPLEMENTO"));
  TextoCidade(static_cast<int>(NotaCampoInteiro(&q, "CODCID")), endereco[1], endereco[2]);
  endereco[3] = TextoBairro(static_cast<int>(NotaCampoInteiro(&q, "CODBAI")));
  endereco[4] = CabecalhoCEP(NotaCampoTexto(&q, "CEP"));
  // One address serves as main, receiving and delivery address, so the same array goes in three
  // times. That works because the called method takes the arrays as const and only reads them.
  DefineEnderecosParceiro(sufixo, endereco, endereco, endereco);
}
// Writes blanks rather than empty texts, so that a line mixing party fields with others keeps its
// columns, and a value from a party loaded earlier under this suffix does not print again. The
// widths are literals that repeat those CarregaParceiro uses for its padded texts; a width changed
// there has to be changed here too.
void TfrmFuncoesImpressao::LimpaParceiro(const QString& sufixo) {
  auto seta = [&](const char* nome, int largura) {
    SetaVariavel(QLatin1String(nome) + sufixo, Espacos(largura));
  };
  seta("codcli", 7);
  for (const char* n : {"nomcli", "razcli", "loctra"}) seta(n, 36);
  for (const char* n : {"razcli4", "emailc"}) seta(n, 40);
  seta("cgccpf", 18);
  for (const char* n : {"identi", "insjur", "insest", "imucli"}) seta(n, 16);
  for (const char* n : {"telcli", "numfax", "ctaemp"}) seta(n, 14);
  seta("codsuf", 11);
  for (const char* grupo : {"cli", "rec", "ent"}) {
    const QString g = QLatin1String(grupo);
    const QString bairro = g == QLatin1String("cli") ? QStringLiteral("baicli") : QStringLiteral("bai") + g;
    SetaVariavel(QStringLiteral("end") + g + sufixo, Espacos(LarguraEndereco));
    SetaVariavel(QStringLiteral("cid") + g + sufixo, Espacos(CabecalhoLarguraCidade));
    SetaVariavel(QStringLiteral("est") + g + sufixo, Espacos(2));
    SetaVariavel(bairro + sufixo, Espacos(20));
    SetaVariavel(QStringLiteral("cep") + g + sufixo, Espacos(10));
  }
  // The 24 is made up of 20 for the city, 2 for the state and the two joining blanks in
  // DefineEnderecosParceiro. With an address width of 36 the blank text has 60 positions.
  seta("locent", LarguraEndereco + 24);
  seta("perfil", 60);
}
// Finds the contact by partner and contact code together, since the query filters on both. The
// names carry no suffix, so one contact is held at a time and the next call replaces it. The
// contact's name goes out in two widths, 20 and 40, and its address codes pass through the same
// Texto helpers as a party's.
void TfrmFuncoesImpressao::CarregaContato(int codParc, int codContato) {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT * FROM TGFCTT WHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO"),
                {{QStringLiteral("CODPARC"), codParc}, {QStringLiteral("CODCONTATO"), codContato}});
  const QString nome = NotaCampoTexto(&q, "NOMECONTATO");
  SetaVariavel(QStringLiteral("contat"), AlinhaEsquerda(nome, 20));
  SetaVariavel(QStringLiteral("nomcont"), AlinhaEsquerda(nome, 40));
  SetaVariavel(QStringLiteral("apecont"), AlinhaEsquerda(NotaCampoTexto(&q, "APELIDO"), 15));
  SetaVariavel(QStringLiteral("telcont"), CabecalhoFone(NotaCampoTexto(&q, "TELEFONE")));
  SetaVariavel(QStringLiteral("faxcont"), CabecalhoFone(NotaCampoTexto(&q, "FAX")));
  SetaVariavel(QStringLiteral("cargo"), AlinhaEsquerda(NotaCampoTexto(&q, "CARGO"), 20));
  SetaVariavel(QStringLiteral("emailcont"), AlinhaEsquerda(NotaCampoTexto(&q, "EMAIL"), 40));
  SetaVariavel(QStringLiteral("baicont"), TextoBairro(static_cast<int>(NotaCampoInteiro(&q, "CODBAI"))));
  QString cidade, estado;
  TextoCidade(static_cast<int>(NotaCampoInteiro(&q, "CODCID")), cidade, estado);
  SetaVariavel(QStringLiteral("cidadecont"), cidade);
  SetaVariavel(QStringLiteral("estadocont"), estado);
  SetaVariavel(QStringLiteral("enderecont"), TextoEndereco(static_cast<int>(NotaCampoInteiro(&q, "CODEND")),
                                                           NotaCampoTexto(&q, "NUMEND"), NotaCampoTexto(&q, "COMPLEMENTO")));
  SetaVariavel(QStringLiteral("cepcont"), CabecalhoCEP(NotaCampoTexto(&q, "CEP")));
}
// Only the alias comes from the seller's own row in TGFVEN; name, e-mail, registration and
// telephone belong to the partner the seller is linked to. The LEFT JOIN keeps a seller without a
// partner in the result, so the alias still prints. With an inner join such a seller would lose it
// as well.
void TfrmFuncoesImpressao::CarregaVendedor(int codVend) {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q,
                QStringLiteral("SELECT VEN.APELIDO, PAR.NOMEPARC, PAR.EMAIL, PAR.CGC_CPF, PAR.TIPPESSOA, PAR.TELEFONE "
                               "FROM TGFVEN VEN LEFT JOIN TGFPAR PAR ON PAR.CODPARC = VEN.CODPARC "
                               "WHERE VEN.CODVEND = :CODVEND"),
                {{QStringLiteral("CODVEND"), codVend}});
  SetaVariavel(QStringLiteral("codven"), AlinhaDireita(QString::number(codVend), 3));
  // Code 0 is treated as no seller: the alias is blanked even if TGFVEN has a row with that code.
  // The code itself still prints as 0.
  SetaVariavel(QStringLiteral("apelid"), AlinhaEsquerda(codVend == 0 ? QString() : NotaCampoTexto(&q, "APELIDO"), 15));
  SetaVariavel(QStringLiteral("nomven"), AlinhaEsquerda(NotaCampoTexto(&q, "NOMEPARC"), 36));
  SetaVariavel(QStringLiteral("emailven"), AlinhaEsquerda(NotaCampoTexto(&q, "EMAIL"), 40));
  SetaVariavel(QStringLiteral("cgccpfven"),
               MascaraTexto(NotaCampoTexto(&q, "CGC_CPF"), NotaCampoTexto(&q, "TIPPESSOA") == QLatin1String("F")
                                                              ? CabecalhoPictureCPF
                                                              : CabecalhoPictureCNPJ));
  SetaVariavel(QStringLiteral("telven"), CabecalhoFone(NotaCampoTexto(&q, "TELEFONE")));
}
void TfrmFuncoesImpressao::CarregaVendedorNota() {
  // The item lines of a template with executor data set the seller of each
  // item; the header shows the note's seller again afterwards.
  if (ModeloNotaMaiusculo.contains(QLatin1String("EXECUT")))
    CarregaVendedor(static_cast<int>(NotaCampoInteiro(TGFCAB, "CODVEND")));
}
// An executor is looked up in TGFVEN like a seller but has variables of its own, codexe and
// execut, so loading one leaves the seller's variables alone. The code prints in every case; for
// code 0 or a code without a row the alias is blank.
void TfrmFuncoesImpressao::CarregaExecutante(int codExec) {
  SetaVariavel(QStringLiteral("codexe"), AlinhaDireita(QString::number(codExec), 3));
  QString apelido;
  if (codExec != 0) {
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT APELIDO FROM TGFVEN WHERE CODVEND = :CODVEND"),
                  {{QStringLiteral("CODVEND"), codExec}});
    if (!q.IsEmpty()) apelido = NotaCampoTexto(&q, "APELIDO");
  }
  SetaVariavel(QStringLiteral("execut"), AlinhaEsquerda(apelido, 15));
}
void TfrmFuncoesImpressao::CarregaCentroResultado(int codCenCus) {
  QString codigo, descricao;
  TextoCentroResultado(codCenCus, codigo, descricao);
  SetaVariavel(QStringLiteral("cenres"), codigo);
  SetaVariavel(QStringLiteral("descre"), descricao);
}

// Gives back the code in 15 positions and the description in 50 instead of setting variables,
// because its two callers write them under different names: CarregaCentroResultado without a
// suffix, CarregaCentroResultadoTitulo with one. Both references are written on every path, so
// callers need not fill them first. A code missing from TSICUS still prints, with a blank
// description.
void TfrmFuncoesImpressao::TextoCentroResultado(int codCenCus, QString& codigo, QString& descricao) {
  if (codCenCus == 0) {
    codigo = Espacos(15);
    descricao = Espacos(50);
    return;
  }
  const QString mascara = dm_.HierCenCus.Mascara;
  codigo = AlinhaEsquerda(mascara.isEmpty()
                                 ? QString::number(codCenCus)
                                 : FormataCodigoHierarquico(codCenCus, dm_.HierCenCus.Largura, mascara),
                             15);
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT DESCRCENCUS FROM TSICUS WHERE CODCENCUS = :CODCENCUS"),
                {{QStringLiteral("CODCENCUS"), codCenCus}});
  descricao = AlinhaEsquerda(q.IsEmpty() ? QString() : NotaCampoTexto(&q, "DESCRCENCUS"), 50);
}
// Works on the current row of queTGFFIN. No dataset, a closed one and an empty one all lead to
// code 0, which TextoCentroResultado turns into blanks. The order of the tests matters: the
// pointer is checked before it is used, and the open state before the rows.
void TfrmFuncoesImpressao::CarregaCentroResultadoTitulo(const QString& sufixo) {
  const int codCenCus =
      queTGFFIN && queTGFFIN->Active() && !queTGFFIN->IsEmpty() ? static_cast<int>(NotaCampoInteiro(queTGFFIN, "CODCENCUS")) : 0;
  QString codigo, descricao;
  TextoCentroResultado(codCenCus, codigo, descricao);
  SetaVariavel(QStringLiteral("cenres") + sufixo, codigo);
  SetaVariavel(QStringLiteral("descre") + sufixo, descricao);
}
// Fills the addressee from its partner record, with two address sets: the first row of names gets
// the main address, the second the delivery address. CarregaCab passes CODPARCDEST. A code of 0 or
// without a partner row gives blanks throughout, so the addressee of an earlier note does not
// stay.
void TfrmFuncoesImpressao::CarregaDestinatario(int codParc) {
  db::Query par(nullptr, &dm_.dba);
  if (codParc != 0)
    CabecalhoAbre(par, QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC"),
                  {{QStringLiteral("CODPARC"), codParc}});
  // For code 0 the query is not opened, and the && stops before IsEmpty would be asked of it. From
  // here on achou guards each read of par.
  const bool achou = codParc != 0 && !par.IsEmpty();
  QString v[5];  // address, city, state, neighbourhood, postal code
  if (achou) {
    v[0] = TextoEndereco(static_cast<int>(NotaCampoInteiro(&par, "CODEND")), NotaCampoTexto(&par, "NUMEND"),
                         NotaCampoTexto(&par, "COMPLEMENTO"));
    TextoCidade(static_cast<int>(NotaCampoInteiro(&par, "CODCID")), v[1], v[2]);
    v[3] = TextoBairro(static_cast<int>(NotaCampoInteiro(&par, "CODBAI")));
    v[4] = CabecalhoCEP(NotaCampoTexto(&par, "CEP"));
  } else {
    v[0] = Espacos(LarguraEndereco);
    v[1] = Espacos(20);
    v[2] = Espacos(2);
    v[3] = Espacos(20);
    v[4] = Espacos(10);
  }
  // The delivery set starts as a copy of the main one and is replaced as a whole when the
  // complement names a delivery city. A partner that was not found keeps the blanks in both sets.
  // This is the rule CarregaParceiro follows for its addresses.
  QString e[5] = {v[0], v[1], v[2], v[3], v[4]};
  if (achou) {
    db::Query cpl(nullptr, &dm_.dba);
    CabecalhoAbre(cpl, QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC"),
                  {{QStringLiteral("CODPARC"), codParc}});
    const int cid = static_cast<int>(NotaCampoInteiro(&cpl, "CODCIDENTREGA"));
    if (cid != 0) {
      e[0] = TextoEndereco(static_cast<int>(NotaCampoInteiro(&cpl, "CODENDENTREGA")), NotaCampoTexto(&cpl, "NUMENTREGA"),
                           NotaCampoTexto(&cpl, "COMPLENTREGA"));
      TextoCidade(cid, e[1], e[2]);
      e[3] = TextoBairro(static_cast<int>(NotaCampoInteiro(&cpl, "CODBAIENTREGA")));
      e[4] = CabecalhoCEP(NotaCampoTexto(&cpl, "CEPENTREGA"));
    }
  }
  SetaVariavel(QStringLiteral("coddes"),
               achou ? FormataNumeroLargura(QStringLiteral("#######"), codParc) : Espacos(7));
  SetaVariavel(QStringLiteral("destin"), AlinhaEsquerda(achou ? NotaCampoTexto(&par, "NOMEPARC") : QString(), 40));
  SetaVariavel(QStringLiteral("razdes"), AlinhaEsquerda(achou ? NotaCampoTexto(&par, "RAZAOSOCIAL") : QString(), 40));
  // The trimmed length chooses the picture here, not TIPPESSOA: up to 11 characters are laid out
  // as a CPF, 12 or more as a CNPJ.
  SetaVariavel(QStringLiteral("cgcdes"),
               achou ? CabecalhoDocumentoPorTamanho(NotaCampoTexto(&par, "CGC_CPF")) : Espacos(18));
  SetaVariavel(QStringLiteral("insdes"),
               AlinhaEsquerda(achou ? NotaCampoTexto(&par, "IDENTINSCESTAD").left(16) : QString(), 16));
  SetaVariavel(QStringLiteral("teldes"), achou ? CabecalhoFone(NotaCampoTexto(&par, "TELEFONE")) : Espacos(14));
  // The names follow no single pattern (the city is mundes, not ciddes), so they are listed
  // instead of being composed. The columns keep the slot order of v and e.
  const char* nomes[2][5] = {{"enddes", "mundes", "estdest", "baides", "cepdes"},
                             {"endedes", "munedes", "estedest", "baiedes", "cepedes"}};
  for (int i = 0; i < 5; ++i) {
    SetaVariavel(QLatin1String(nomes[0][i]), v[i]);
    SetaVariavel(QLatin1String(nomes[1][i]), e[i]);
  }
}
// Fills the carrier from its partner record, plus espvol, the kind of volume, which depends on
// both the note and the carrier. Code 0 or an unknown partner gives blank carrier variables, while
// espvol still gets a text.
void TfrmFuncoesImpressao::CarregaTransportadora(int codParc) {
  db::Query par(nullptr, &dm_.dba);
  if (codParc != 0)
    CabecalhoAbre(par, QStringLiteral("SELECT * FROM TGFPAR WHERE CODPARC = :CODPARC"),
                  {{QStringLiteral("CODPARC"), codParc}});
  const bool achou = codParc != 0 && !par.IsEmpty();
  // Three sources with rising priority: the fixed word VOLUME, the note's VOLUME field, and the
  // first line of the carrier's OBSERVACOES. Remarks that begin with "CAIXAS DE PAPEL" give
  // "CAIXAS DE", the first nine characters. The tests on TGFCAB let the method run without an open
  // note header.
  QString volume = TGFCAB && TGFCAB->Active() ? NotaCampoTexto(TGFCAB, "VOLUME") : QString();
  if (volume.isEmpty()) volume = QStringLiteral("VOLUME");
  if (achou) {
    // Only the first line counts. If it is empty, the note's volume stays in force even when text
    // follows on the second line.
    const QString primeira = NotaCampoTexto(&par, "OBSERVACOES").split(QRegularExpression(QStringLiteral("\\r?\\n"))).value(0);
    if (!primeira.isEmpty()) volume = primeira.left(9);
  }
  SetaVariavel(QStringLiteral("espvol"), AlinhaEsquerda(volume, 9));
  QString cidade = Espacos(20), estado = Espacos(2);
  if (achou) TextoCidade(static_cast<int>(NotaCampoInteiro(&par, "CODCID")), cidade, estado);
  SetaVariavel(QStringLiteral("transp"), AlinhaEsquerda(achou ? NotaCampoTexto(&par, "NOMEPARC") : QString(), 40));
  SetaVariavel(QStringLiteral("cgctra"),
               achou ? CabecalhoDocumentoPorTamanho(NotaCampoTexto(&par, "CGC_CPF")) : Espacos(18));
  // TextoEndereco lays the address out in LarguraEndereco positions; the outer call then brings it
  // to the 30 this variable has, whatever the configured width.
  SetaVariavel(QStringLiteral("endtra"),
               AlinhaEsquerda(achou ? TextoEndereco(static_cast<int>(NotaCampoInteiro(&par, "CODEND")),
                                                       NotaCampoTexto(&par, "NUMEND"), NotaCampoTexto(&par, "COMPLEMENTO"))
                                       : QString(),
                                 30));
  SetaVariavel(QStringLiteral("munici"), AlinhaEsquerda(cidade, 20));
  SetaVariavel(QStringLiteral("esttra"), AlinhaEsquerda(estado, 2));
  SetaVariavel(QStringLiteral("instra"),
               AlinhaEsquerda(achou ? NotaCampoTexto(&par, "IDENTINSCESTAD").left(16) : QString(), 16));
  SetaVariavel(QStringLiteral("teltra"), achou ? CabecalhoFone(NotaCampoTexto(&par, "TELEFONE")) : Espacos(14));
}
// Returns the plate in 8 positions, but also sets plavei and modvei and loads the vehicle's owner
// under the suffix "_v". The call is therefore needed even where the plate itself is not. The
// note's own vehicle comes first; only when that code is 0 does the load order supply one.
QString TfrmFuncoesImpressao::PlacaVeiculo() {
  qint64 codVeiculo = NotaCampoInteiro(TGFCAB, "CODVEICULO");
  const qint64 ordem = NotaCampoInteiro(TGFCAB, "ORDEMCARGA");
  // TGFORD is a member dataset, not a local query: after this branch it stays open on the note's
  // load order. When the note names a vehicle itself, or has no load order, TGFORD is left as it
  // was.
  if (codVeiculo == 0 && ordem != 0) {
    // The note's load order (of the company that keeps the company's load
    // orders), as the loader opens it.
    TGFORD->Close();
    TGFORD->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(NotaCampoInteiro(TGFCAB, "CODEMP"));
    TGFORD->ParamByName(QStringLiteral("ORDEMCARGA")).SetAsInteger(ordem);
    TGFORD->Open();
    codVeiculo = NotaCampoInteiro(TGFORD, "CODVEICULO");
  }
  QString placa, modelo, proprio;
  qint64 dono = 0;
  if (codVeiculo != 0) {
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT PLACA, MARCAMODELO, CODPARC, PROPRIO FROM TGFVEI WHERE CODVEICULO = :CODVEICULO"),
                  {{QStringLiteral("CODVEICULO"), codVeiculo}});
    // A vehicle code without a row leaves the texts empty and dono at 0, so the plate prints blank
    // and the owner is cleared below.
    if (!q.IsEmpty()) {
      placa = NotaCampoTexto(&q, "PLACA");
      modelo = NotaCampoTexto(&q, "MARCAMODELO");
      dono = NotaCampoInteiro(&q, "CODPARC");
      proprio = NotaCampoTexto(&q, "PROPRIO");
    }
  }
  SetaVariavel(QStringLiteral("plavei"), AlinhaEsquerda(placa, 8));
  SetaVariavel(QStringLiteral("modvei"), AlinhaEsquerda(modelo, 30));
  const QString sufixo = QStringLiteral("_v");
  // The owner code is tested before PROPRIO. A note without a vehicle, an unknown vehicle and a
  // vehicle without an owner code all get a blanked owner, even where PROPRIO is S. Each path
  // writes to the "_v" names, so they do not depend on a vehicle loaded earlier.
  if (dono == 0)
    LimpaParceiro(sufixo);
  else if (proprio == QLatin1String("S"))
    // An own vehicle belongs to the company that issues the note.
    CarregaEmpresaParceiro(static_cast<int>(NotaCampoInteiro(TGFCAB, "CODEMP")), sufixo);
  else
    CarregaParceiro(static_cast<int>(dono), sufixo);
  return AlinhaEsquerda(placa, 8);
}
// Puts the note's first CFOP into ecodcfo and descfo, and the list into the numbered variables 01
// to 10. All of them are blanked before the early return, so the codes of a note printed before
// cannot remain. A complementary note takes a path of its own and fills only the names without a
// number.
void TfrmFuncoesImpressao::CarregaCFOP() {
  SetaVariavel(QStringLiteral("ecodcfo"), Espacos(5));
  SetaVariavel(QStringLiteral("descfo"), Espacos(30));
  for (int i = 1; i <= 10; ++i) {
    const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    SetaVariavel(QStringLiteral("vcfo_c") + n, Espacos(5));
    SetaVariavel(QStringLiteral("vdcf_c") + n, Espacos(30));
  }
  const QString& modelo = ModeloNotaMaiusculo;
  // The queries run only when the template contains one of these names. The search is made in
  // upper-cased text, so the names have to be in capitals here. ecodcfo needs no test of its own,
  // because ECODCFO contains CODCFO.
  const bool codigos = modelo.contains(QLatin1String("CODCFO")) || modelo.contains(QLatin1String("VCFO_C"));
  const bool descricoes = modelo.contains(QLatin1String("DESCFO")) || modelo.contains(QLatin1String("VDCF_C"));
  if (!codigos && !descricoes) return;
  const qint64 nuNota = NotaCampoInteiro(TGFCAB, "NUNOTA");
  if (TGFTOP->Active() && !TGFTOP->IsEmpty() && NotaCampoTexto(TGFTOP, "COMPLEMENTO") == QLatin1String("S")) {
    // A complementary note carries its operation type's CFOP.
    const int cfop = dm_.CFOPDaTOP(nuNota);
    SetaVariavel(QStringLiteral("ecodcfo"), CabecalhoFormaCFOP(cfop));
    if (descricoes) {
      db::Query q(nullptr, &dm_.dba);
      CabecalhoAbre(q, QStringLiteral("SELECT DESCRCFO FROM TGFCFO WHERE CODCFO = :CODCFO"),
                    {{QStringLiteral("CODCFO"), cfop}});
      SetaVariavel(QStringLiteral("descfo"), AlinhaEsquerda(NotaCampoTexto(&q, "DESCRCFO"), 30));
    }
    return;
  }
  db::Query q(nullptr, &dm_.dba);
  // The description column and its join come in together, only when the template prints
  // descriptions; otherwise their places are empty lines, which SQL ignores. DISTINCT gives each
  // CFOP once however many items carry it, and the LEFT JOIN keeps a code without a row in TGFCFO.
  // Items with sequence 0 or below, or with code 0, do not count.
  q.SQL = QStringList{QStringLiteral("SELECT DISTINCT ITE.CODCFO"),
                      descricoes ? QStringLiteral(",CFO.DESCRCFO") : QString(),
                      QStringLiteral("FROM TGFITE ITE"),
                      descricoes ? QStringLiteral("LEFT JOIN TGFCFO CFO ON CFO.CODCFO = ITE.CODCFO") : QString(),
                      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
                      QStringLiteral("AND ITE.SEQUENCIA > 0"),
                      QStringLiteral("AND ITE.CODCFO <> 0"),
                      QStringLiteral("ORDER BY 1")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // Items with 6102, 5102 and 5102 come back as 5102 and 6102: ecodcfo and vcfo_c01 get "5-102",
  // vcfo_c02 gets "6-102". The loop ends at ten, the number of variables blanked above, so an
  // eleventh code does not print.
  for (int i = 1; !q.Eof() && i <= 10; ++i, q.Next()) {
    const QString codigo = CabecalhoFormaCFOP(NotaCampoInteiro(&q, "CODCFO"));
    const QString descricao = AlinhaEsquerda(NotaCampoTexto(&q, "DESCRCFO"), 30);
    const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    if (i == 1) {
      SetaVariavel(QStringLiteral("ecodcfo"), codigo);
      if (descricoes) SetaVariavel(QStringLiteral("descfo"), descricao);
    }
    SetaVariavel(QStringLiteral("vcfo_c") + n, codigo);
    if (descricoes) SetaVariavel(QStringLiteral("vdcf_c") + n, descricao);
  }
}
// Cuts each line into pieces of the print width and stores them as nome1, nome2 and so on. With
// width 78 a line of 200 characters gives pieces of 78, 78 and 44. An empty line gives no piece
// and takes no number, so blank lines in the text close up. Numbers without text are not touched,
// which is why callers blank the twelve variables first.
void TfrmFuncoesImpressao::QuebraObservacao(const QStringList& linhas, const QString& nome) {
  // The same fallback of 78 stands in CarregaObservacoes and CarregaContrato, where the blank
  // lines are built. The three must agree, or blank and filled lines would differ in width.
  const int largura = LarguraObservacao > 0 ? LarguraObservacao : 78;
  int n = 0;
  for (qsizetype k = 0; k < linhas.size(); ++k) {
    const QString& linha = linhas[k];
    // The limit is tested between lines, not between pieces: with n at 11 a line of three pieces
    // still writes the numbers 12, 13 and 14, and the next line stops the loop.
    if (n >= 12) {
      // Only twelve lines print (a line already started prints whole); text
      // left over is reported, not dropped silently.
      for (qsizetype resto = k; resto < linhas.size(); ++resto)
        if (!linhas[resto].isEmpty()) {
          // One entry per text is enough, so the search ends at the first remaining line with
          // content. When only empty lines are left nothing was lost, and nothing is reported.
          Rastro().append(QStringLiteral("%1: texto além da linha 12 não impresso.").arg(nome));
          break;
        }
      break;
    }
    for (qsizetype i = 0; i < linha.size(); i += largura)
      SetaVariavel(nome + QString::number(++n), AlinhaEsquerda(linha.mid(i, largura), largura));
  }
}
// Fills three families of twelve lines: obser from the note's standard observation, obsno from its
// own text, obsit from the standard observations of its items. All 36 are blanked before any text
// goes in, because QuebraObservacao writes only as many lines as it has. The call at the end also
// fills the warehouse variables.
void TfrmFuncoesImpressao::CarregaObservacoes() {
  // Code 0 gives an empty text without a query. Each call uses a query object of its own, so the
  // item loop further down can call it while its own cursor is still open.
  auto padrao = [this](qint64 codObs) {
    if (codObs == 0) return QString();
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :CODOBSPADRAO"),
                  {{QStringLiteral("CODOBSPADRAO"), codObs}});
    return NotaCampoTexto(&q, "OBSERVACAO");
  };
  const QString branca = Espacos(LarguraObservacao > 0 ? LarguraObservacao : 78);
  for (const char* familia : {"obser", "obsno", "obsit"})
    for (int i = 1; i <= 12; ++i) SetaVariavel(QLatin1String(familia) + QString::number(i), branca);
  QuebraObservacao(CabecalhoLinhas(padrao(NotaCampoInteiro(TGFCAB, "CODOBSPADRAO"))), QStringLiteral("obser"));
  QuebraObservacao(CabecalhoLinhas(NotaCampoTexto(TGFCAB, "OBSERVACAO")), QStringLiteral("obsno"));
  // The items' standard observations, each code once, appended in code
  // order to one text.
  QString itens;
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q,
                QStringLiteral("SELECT DISTINCT CODOBSPADRAO FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY CODOBSPADRAO"),
                {{QStringLiteral("NUNOTA"), NotaCampoInteiro(TGFCAB, "NUNOTA")}});
  for (; !q.Eof(); q.Next()) itens += padrao(NotaCampoInteiro(&q, "CODOBSPADRAO"));
  QuebraObservacao(CabecalhoLinhas(itens), QStringLiteral("obsit"));
  CarregaObsArmazem();
}
// The movement type decides what the obsarm lines hold: 3 lists deposits with their quantities, 1
// lists numbers of notes two links back. Types 1 and N also fill the obsrd8 variables. Fortnight,
// origin partner and season are handled for every type, each depending on its own field of the
// note.
void TfrmFuncoesImpressao::CarregaObsArmazem() {
  for (int i = 1; i <= 12; ++i) DeclaraVariavel(QStringLiteral("obsarm") + QString::number(i), QString());
  DeclaraVariavel(QStringLiteral("razsocparcorig"), QString());
  DeclaraVariavel(QStringLiteral("safra"), QString());
  db::DataSet& cab = *TGFCAB;
  const qint64 nuNota = NotaCampoInteiro(&cab, "NUNOTA");
  const QString tipMov = NotaCampoTexto(&cab, "TIPMOV");
  const QVariantMap nota{{QStringLiteral("NUNOTA"), nuNota}};

  if (tipMov == QLatin1String("3")) {
    QMap<qint64, double> lista;
    QSet<qint64> caminho;
    // At level 1 each origin brings its own quantity, so the 0 passed here is not used. lista
    // collects the quantity per note number; as a QMap it is sorted by key, so the lines below
    // come out in ascending number order.
    RateiaDepositos(1, nuNota, 0, lista, caminho);
    int n = 0;
    for (auto it = lista.begin(); it != lista.end() && n < 13; ++it)
      SetaVariavel(QStringLiteral("obsarm") + QString::number(++n),
                   AlinhaDireita(QString::number(it.key()), 8) + QLatin1Char('|') +
                       AlinhaEsquerda(os::FormatFloat(QStringLiteral("###,###"), it.value()), 8));
  }
  if (tipMov == QLatin1String("1") || tipMov == QLatin1String("N")) {
    db::Query q(nullptr, &dm_.dba);
    // Type 1 takes two steps: to the origin notes of type N, and through their NURD8 to the note
    // whose number prints. Type N takes one step, to its origins of type 8. Both selects return
    // NUMNOTA in ascending order, so the loop below serves either.
    CabecalhoAbre(q,
                  tipMov == QLatin1String("1")
                      ? QStringLiteral("SELECT DISTINCT CAB2.NUMNOTA FROM TGFVAR VAR, TGFCAB CABN, TGFCAB CAB2 "
                                       "WHERE VAR.NUNOTA = :NUNOTA AND CABN.NUNOTA = VAR.NUNOTAORIG "
                                       "AND CABN.TIPMOV = 'N' AND CAB2.NUNOTA = CABN.NURD8 ORDER BY CAB2.NUMNOTA")
                      : QStringLiteral("SELECT DISTINCT CAB.NUMNOTA FROM TGFVAR VAR, TGFCAB CAB "
                                       "WHERE VAR.NUNOTA = :NUNOTA AND CAB.NUNOTA = VAR.NUNOTAORIG "
                                       "AND CAB.TIPMOV = '8' ORDER BY CAB.NUMNOTA"),
                  nota);
    for (int n = 1; !q.Eof() && n <= 13; ++n, q.Next())
      SetaVariavel(QStringLiteral("obsrd8") + QString::number(n),
                   AlinhaDireita(QString::number(NotaCampoInteiro(&q, "NUMNOTA")), 6));
  }
  if (tipMov == QLatin1String("1")) {
    // The operation types of transport notes come from a parameter list;
    // the notes are filtered here, the list never enters the SQL text.
    QSet<qint64> tops;
    // Blanks around the commas are allowed for, since each part is trimmed before conversion, and
    // empty parts are skipped. An empty parameter leaves the set empty, so no note passes the
    // filter below.
    const QString lista = dm_.ListaCodigosParametroOpc(QStringLiteral("TOPSNFTRANSP"), false);
    for (const QString& t : lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
      tops.insert(t.trimmed().toLongLong());
    db::Query q(nullptr, &dm_.dba);
    // VAR1 and VAR2 go back two links: from this note to its origins, and from those to their own
    // origins of type N. CODTIPOPER is selected only for the filter that follows.
    CabecalhoAbre(q,
                  QStringLiteral("SELECT DISTINCT CABN.NUMNOTA, CABN.CODTIPOPER FROM TGFVAR VAR1, TGFVAR VAR2, TGFCAB CABN "
                                 "WHERE VAR1.NUNOTA = :NUNOTA AND VAR2.NUNOTA = VAR1.NUNOTAORIG "
                                 "AND CABN.NUNOTA = VAR2.NUNOTAORIG AND CABN.TIPMOV = 'N' ORDER BY CABN.NUMNOTA"),
                  nota);
    QStringList numeros;
    for (; !q.Eof(); q.Next())
      if (tops.contains(NotaCampoInteiro(&q, "CODTIPOPER")))
        numeros << AlinhaDireita(QString::number(NotaCampoInteiro(&q, "NUMNOTA")), 6);
    // Twelve numbers share a line: 25 of them give lines of 12, 12 and 1. At six positions each
    // plus eleven commas a full line has 83 characters. mid() stops at the end of the list, so the
    // last, shorter line needs no case of its own.
    for (int n = 0; n * 12 < numeros.size() && n < 13; ++n)
      SetaVariavel(QStringLiteral("obsarm") + QString::number(n + 1), numeros.mid(n * 12, 12).join(QLatin1Char(',')));
  }

  int ano = 0, mes = 0, dia = 0;
  const db::Field* dtNeg = cab.FindField(QStringLiteral("DTNEG"));
  // The 15th still belongs to the first fortnight and the 16th starts the second. The date is
  // tested first because a null one has no day or month to take apart.
  if (dtNeg && !dtNeg->IsNull()) {
    os::DecodeDate(dtNeg->AsDateTime(), ano, mes, dia);
    SetaVariavel(QStringLiteral("quinzena"),
                 (dia <= 15 ? QStringLiteral("1ª quinzena de ") : QStringLiteral("2ª quinzena de ")) + NomeMes(mes));
  }
  const qint64 nuTransf = NotaCampoInteiro(&cab, "NUTRANSF");
  if (nuTransf != 0) {
    db::Query q(nullptr, &dm_.dba);
    // The partner wanted is that of the type 3 note sharing this note's transfer number, not the
    // partner of the note being printed. If several notes match, the first row is taken.
    CabecalhoAbre(q,
                  QStringLiteral("SELECT PAR.RAZAOSOCIAL FROM TGFCAB CAB, TGFPAR PAR "
                                 "WHERE CAB.NUTRANSF = :NUTRANSF AND CAB.TIPMOV = '3' AND PAR.CODPARC = CAB.CODPARC"),
                  {{QStringLiteral("NUTRANSF"), nuTransf}});
    if (!q.IsEmpty()) SetaVariavel(QStringLiteral("razsocparcorig"), NotaCampoTexto(&q, "RAZAOSOCIAL"));
  }
  const qint64 contrato = NotaCampoInteiro(&cab, "NUMCONTRATO");
  if (contrato != 0) {
    db::Query q(nullptr, &dm_.dba);
    // The season is reached through the contract: TCSCON holds its code and TGASAF the
    // description. A contract without a matching season gives no row, and safra keeps the empty
    // text declared at the top.
    CabecalhoAbre(q,
                  QStringLiteral("SELECT SAF.DESCRICAO FROM TCSCON CON, TGASAF SAF "
                                 "WHERE CON.NUMCONTRATO = :NUMCONTRATO AND SAF.CODSAF = CON.CODSAF"),
                  {{QStringLiteral("NUMCONTRATO"), contrato}});
    if (!q.IsEmpty()) SetaVariavel(QStringLiteral("safra"), NotaCampoTexto(&q, "DESCRICAO"));
  }
}
// Follows a note's origins backwards, recursively, until it meets notes of type 1, the deposits,
// and adds up in lista how much came from each. Origins of another type are followed further with
// the quantity they have to cover. A branch that ends without a deposit adds nothing.
void TfrmFuncoesImpressao::RateiaDepositos(int nivel, qint64 nuNota, double quantidade, QMap<qint64, double>& lista,
                                           QSet<qint64>& caminho) {
  // caminho holds just the notes of the branch being followed; each is taken out again on the last
  // line of the method. A note reached over two separate branches is therefore allowed. One that
  // is still being worked on means a cycle, which without this test would recurse without end.
  if (caminho.contains(nuNota))
    throw Exception(QStringLiteral("Modelos encadeados formam um ciclo: %1.").arg(nuNota));
  caminho.insert(nuNota);
  struct Origem {
    qint64 nuNotaOrig, numNota;
    double qtd;
    QString tipMov;
  };
  QList<Origem> origens;
  {
    // The origins are copied into a list and the query ends with this block, before any recursion.
    // Otherwise a chain of notes would hold one open query for each level.
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q,
                  QStringLiteral("SELECT DISTINCT VAR.NUNOTAORIG, VAR.QTDATENDIDA, CAB.TIPMOV, CAB.NUMNOTA "
                                 "FROM TGFVAR VAR, TGFCAB CAB "
                                 "WHERE VAR.NUNOTA = :NUNOTA AND CAB.NUNOTA = VAR.NUNOTAORIG"),
                  {{QStringLiteral("NUNOTA"), nuNota}});
    for (; !q.Eof(); q.Next())
      origens.append({NotaCampoInteiro(&q, "NUNOTAORIG"), NotaCampoInteiro(&q, "NUMNOTA"),
                      NotaCampoNumero(&q, "QTDATENDIDA"), NotaCampoTexto(&q, "TIPMOV")});
  }
  // Beyond the first level, deposit origins share the quantity in
  // proportion to what each one served.
  double soma = 0;
  // The count is tested before first() is called, which needs a list that is not empty. A single
  // origin is not shared out: it takes the whole quantity with a factor of 1.
  const bool proporcional = nivel >= 2 && origens.size() > 1 && origens.first().tipMov == QLatin1String("1");
  if (proporcional)
    for (const Origem& o : origens) soma += o.qtd;
  double totalPartes = 0;
  qint64 ultimoDeposito = -1;
  for (const Origem& o : origens) {
    // At the first level each link states its own served quantity. Deeper down, the quantity
    // handed over by the caller is what has to be covered; the served amounts there act only as
    // weights.
    const double qtd = nivel == 1 ? o.qtd : quantidade;
    if (o.tipMov != QLatin1String("1")) {
      RateiaDepositos(nivel + 1, o.nuNotaOrig, qtd, lista, caminho);
      continue;
    }
    // The test on soma avoids a division by zero when the origins served nothing.
    const double fator = proporcional && soma != 0 ? o.qtd / soma : 1.0;
    // With a quantity of 5 and two deposits that served equal amounts, each share is 2.5 and
    // becomes 2. nearbyint follows the rounding mode in force, which by default takes a half to
    // the even neighbour.
    const double parte = std::nearbyint(qtd * fator);  // half to even
    // Added rather than assigned, because several branches can end in the same deposit. The key is
    // the printed note number, as the lines show that number.
    lista[o.numNota] += parte;
    totalPartes += parte;
    ultimoDeposito = o.numNota;
  }
  // Rounded shares may not add up to the quantity, so the last deposit takes the difference:
  // shares of 2 and 2 out of 5 leave 1, and the result is 2 and 3. Level 1 is left out because its
  // quantities are not shares of a common total.
  if (nivel >= 2 && totalPartes > 0 && totalPartes != quantidade && ultimoDeposito >= 0)
    lista[ultimoDeposito] += quantidade - totalPartes;
  caminho.remove(nuNota);
}
// Fills the header variables by reading the codes of the current TGFCAB row and handing each to
// its loader. TGFCAB must be open on the note before the call, since the row is read without a
// test. CFOP, observations, contract and transport documents are not loaded from here; they have
// methods of their own.
void TfrmFuncoesImpressao::CarregaCab() {
  Rastro().append(QStringLiteral("CarregaCab"));
  db::DataSet& cab = *TGFCAB;
  QString cidade, estado;
  TextoCidade(static_cast<int>(NotaCampoInteiro(&cab, "CODCID")), cidade, estado);
  SetaVariavel(QStringLiteral("munserv"), cidade);
  SetaVariavel(QStringLiteral("estserv"), estado);
  CarregaCentroResultado(static_cast<int>(NotaCampoInteiro(&cab, "CODCENCUS")));
  CarregaDestinatario(static_cast<int>(NotaCampoInteiro(&cab, "CODPARCDEST")));
  CarregaTransportadora(static_cast<int>(NotaCampoInteiro(&cab, "CODPARCTRANSP")));
  const int prazo = RegistroDmEst::Instancia().PrazoMedio(NotaCampoInteiro(&cab, "NUNOTA"));
  // An average term of 0 prints as five blanks instead of a zero, at the same width as a real
  // term.
  SetaVariavel(QStringLiteral("przmed"), prazo == 0 ? Espacos(5) : AlinhaEsquerda(QString::number(prazo), 5));
  // With a configured width of 0 or less the user's name goes out at its natural length; otherwise
  // it is laid out to that width.
  SetaVariavel(QStringLiteral("nomusu"), dm_.TamanhoNomeUsu > 0
                                             ? AlinhaEsquerda(dm_.NomeUsuLogado, dm_.TamanhoNomeUsu)
                                             : dm_.NomeUsuLogado);
  SetaVariavel(QStringLiteral("qtdvol"), AlinhaEsquerda(NotaCampoTexto(&cab, "QTDVOL"), 5));
  SetaVariavel(QStringLiteral("plavei"), PlacaVeiculo());
  CarregaValoresCab();
  // The header tax totals and the ISS lines by rate.
  CarregaImpostosCabecalho();
  CarregaISS();
  CarregaMoedaCab();
  CarregaPedidosNota();
  CarregaNFSeCab();
}

void TfrmFuncoesImpressao::CarregaMoedaCab() {
  db::DataSet& cab = *TGFCAB;
  const QString m12 = QStringLiteral("#####,##0.00");
  const TDateTime hoje = os::Date();
  const double vlrNota = NotaCampoNumero(&cab, "VLRNOTA"), vlrDescTot = NotaCampoNumero(&cab, "VLRDESCTOT");
  // Currency: re-expressed values only for templates that print them (a
  // missing quote then stops the print).
  const int codMoeda = static_cast<int>(NotaCampoInteiro(&cab, "CODMOEDA"));
  const db::Field* dtNeg = cab.FindField(QStringLiteral("DTNEG"));
  // A missing or null negotiation date becomes 0, and the currency service receives that 0 as the
  // date.
  const TDateTime dataNeg = dtNeg && !dtNeg->IsNull() ? dtNeg->AsDateTime() : 0;
  TDmEst& est = RegistroDmEst::Instancia();
  if (ModeloNotaMaiusculo.contains(QLatin1String("MDESTOT")))
    SetaVariavel(QStringLiteral("mdestot"),
                 FormataNumeroLargura(m12, est.AtualizaValorMoeda(codMoeda, hoje, dataNeg, vlrDescTot)));
  if (ModeloNotaMaiusculo.contains(QLatin1String("MTOTNOT")))
    SetaVariavel(QStringLiteral("mtotnot"),
                 FormataNumeroLargura(m12, est.AtualizaValorMoeda(codMoeda, hoje, dataNeg, vlrNota)));
  // Unlike the two values above, the quote is fetched for every template, at the negotiation date.
  SetaVariavel(QStringLiteral("vlrmoeda"), FormataNumeroLargura(m12, est.CotacaoMoeda(codMoeda, dataNeg)));
  // C gives 1; any other content, an empty field included, gives 2.
  SetaVariavel(QStringLiteral("ciffob"), NotaCampoTexto(&cab, "CIF_FOB") == QLatin1String("C") ? QStringLiteral("1")
                                                                                              : QStringLiteral("2"));
}

void TfrmFuncoesImpressao::CarregaNFSeCab() {
  db::DataSet& cab = *TGFCAB;
  // The variable takes the field's name in lower case, so NUMNFSE is stored as numnfse. A field
  // added to this list therefore gets its variable without a second table of names.
  for (const char* campo : {"NULOTENFSE", "NUMNFSE", "STATUSNFSE", "TPEMISNFSE"})
    SetaVariavel(QString::fromLatin1(campo).toLower(), NotaCampoTexto(&cab, campo));
  // The service e-invoice of the note (opened with the note; opened here
  // when the header was opened some other way).
  const qint64 nuNota = NotaCampoInteiro(&cab, "NUNOTA");
  // The open query is reused only when its row belongs to this note. Without the comparison,
  // printing several notes in a row could show the service invoice of an earlier one.
  if (!queTGFNFSE->Active() || NotaCampoInteiro(queTGFNFSE, "NUNOTA") != nuNota) {
    queTGFNFSE->Close();
    queTGFNFSE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queTGFNFSE->Open();
  }
  // A date of 0 is treated like a null one and gives an empty text; without that test the zero
  // would be formatted and printed as if it were a real date.
  const db::Field* emissao = NotaCampo(queTGFNFSE, "DHEMISSNFSE");
  SetaVariavel(QStringLiteral("dhemissnfse"),
               emissao && !emissao->IsNull() && emissao->AsDateTime() != 0
                   ? os::FormatDateTime(QStringLiteral("dd/mm/yy hh:nn:ss"), emissao->AsDateTime())
                   : QString());
  SetaVariavel(QStringLiteral("codverifnfse"), NotaCampoTexto(queTGFNFSE, "CODVERIFNFSE"));
}

// Sets what can be taken straight from the header row and the clock: dates and numbers first, then
// freight, then amounts. It opens no query. A field is printed as stored, except for the few sums
// and the percentage worked out at the end.
void TfrmFuncoesImpressao::CarregaValoresCab() {
  db::DataSet& cab = *TGFCAB;
  auto data = [&](const char* campo, const QString& formato) {
    const db::Field* f = cab.FindField(QLatin1String(campo));
    // A missing date keeps its slashes and has the length of a real one, ten characters in the
    // long form and eight in the short one, so the fields after it stay in place.
    if (!f || f->IsNull()) return formato == QLatin1String("dd/mm/yyyy") ? QStringLiteral("  /  /    ")
                                                                        : QStringLiteral("  /  /  ");
    return os::FormatDateTime(formato, f->AsDateTime());
  };
  auto extenso = [&](const char* campo) {
    const db::Field* f = cab.FindField(QLatin1String(campo));
    return !f || f->IsNull() ? Espacos(23) : DataPorExtenso(f->AsDateTime());
  };
  const QString longa = QStringLiteral("dd/mm/yyyy"), curta = QStringLiteral("dd/mm/yy");
  const TDateTime hoje = os::Date();
  // Fields and variables are paired by index. The short list has four names and uses the first
  // four fields, so DTFATUR, the fifth, has no short form. A field inserted in the middle would
  // shift the pairs of both lists.
  const char* campos[] = {"DTVAL", "DTNEG", "DTENTSAI", "DTMOV", "DTFATUR"};
  const char* longas[] = {"dataval", "dataneg", "dataes", "datamov", "datafat"};
  for (int i = 0; i < 5; ++i) SetaVariavel(QLatin1String(longas[i]), data(campos[i], longa));
  SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(longa, hoje));
  const char* curtas[] = {"datval", "datneg", "dates", "datmov"};
  for (int i = 0; i < 4; ++i) SetaVariavel(QLatin1String(curtas[i]), data(campos[i], curta));
  SetaVariavel(QStringLiteral("datsis"), os::FormatDateTime(curta, hoje));
  SetaVariavel(QStringLiteral("datnegx"), extenso("DTNEG"));
  SetaVariavel(QStringLiteral("datmovx"), extenso("DTMOV"));
  SetaVariavel(QStringLiteral("datfatx"), extenso("DTFATUR"));
  SetaVariavel(QStringLiteral("datsisx"), DataPorExtenso(hoje));
  SetaVariavel(QStringLiteral("horasis"), os::FormatDateTime(QStringLiteral("hh:nn:ss"), os::Now()));
  SetaVariavel(QStringLiteral("nunota"), AlinhaDireita(QString::number(NotaCampoInteiro(&cab, "NUNOTA")), 9));
  // Ten digits with leading zeros: 1234 prints as 0000001234.
  SetaVariavel(QStringLiteral("numnot"),
               AlinhaDireita(QStringLiteral("%1").arg(NotaCampoInteiro(&cab, "NUMNOTA"), 10, 10, QLatin1Char('0')), 10));
  const QString serie = NotaCampoTexto(&cab, "SERIENOTA");
  SetaVariavel(QStringLiteral("sernot"), AlinhaEsquerda(serie, 2));
  SetaVariavel(QStringLiteral("sernot3"), AlinhaEsquerda(serie, 3));
  const qint64 ordem = NotaCampoInteiro(&cab, "ORDEMCARGA");
  // Up to 9999 the load order takes 4 positions, a greater one takes 9. Whatever follows it on a
  // line of the template then moves by five positions.
  SetaVariavel(QStringLiteral("ordcar"), AlinhaDireita(QString::number(ordem), ordem > 9999 ? 9 : 4));
  SetaVariavel(QStringLiteral("tipmov"), NotaCampoTexto(&cab, "TIPMOV"));

  // Freight data: a database without one of these columns prints the ones
  // before it and goes on without the rest.
  {
    // An entry is either a number with a mask or a text with a width: a null mask selects the text
    // form, and largura is read only then. Since the loop stops at the first missing column, an
    // entry that some databases lack belongs behind the ones they have.
    struct Frete {
      const char* campo;
      const char* variavel;
      const char* mascara;  // nullptr: text of width
      int largura;
    } fretes[] = {{"PESO", "frepeso", "###,##0.00", 0},
                  {"VLRMERCADORIA", "frevlrm", "###,###,##0.00", 0},
                  {"NOTASCF", "frenfs", nullptr, 35},
                  {"LOCALCOLETA", "loccole", nullptr, 40},
                  {"LOCALENTREGA", "locentr", nullptr, 40}};
    for (const Frete& f : fretes) {
      if (!cab.FindField(QLatin1String(f.campo))) break;
      SetaVariavel(QLatin1String(f.variavel), f.mascara
                                                  ? FormataNumeroLargura(QLatin1String(f.mascara), NotaCampoNumero(&cab, f.campo))
                                                  : AlinhaEsquerda(NotaCampoTexto(&cab, f.campo), f.largura));
    }
  }

  const QString m14 = QStringLiteral("###,###,##0.00"), m12 = QStringLiteral("#####,##0.00");
  auto num = [&](const char* campo) { return NotaCampoNumero(&cab, campo); };
  const double vlrNota = num("VLRNOTA"), vlrDescTot = num("VLRDESCTOT");
  SetaVariavel(QStringLiteral("totnot"), FormataNumeroLargura(m14, vlrNota));
  // The note's total less the VLRSEG, VLRFRETE and VLREMB fields: 1000 with 20, 50 and 5 gives
  // 925.
  SetaVariavel(QStringLiteral("subtoi"),
               FormataNumeroLargura(m14, vlrNota - num("VLRSEG") - num("VLRFRETE") - num("VLREMB")));
  SetaVariavel(QStringLiteral("tipfre"), NotaCampoTexto(&cab, "TIPFRETE"));
  SetaVariavel(QStringLiteral("totfre"), FormataNumeroLargura(m12, num("VLRFRETE")));
  SetaVariavel(QStringLiteral("totseg"), FormataNumeroLargura(m12, num("VLRSEG")));
  SetaVariavel(QStringLiteral("ipiemb"), FormataNumeroLargura(m12, num("IPIEMB")));
  SetaVariavel(QStringLiteral("eipiemb"), FormataNumeroLargura(m12, num("IPIEMB")));
  SetaVariavel(QStringLiteral("tipiemb"), NotaCampoTexto(&cab, "TIPIPIEMB"));
  SetaVariavel(QStringLiteral("evlremb"), FormataNumeroLargura(m12, num("VLREMB")));
  SetaVariavel(QStringLiteral("eoutros"), FormataNumeroLargura(m12, num("VLROUTROS")));
  SetaVariavel(QStringLiteral("destaq"), FormataNumeroLargura(m12, num("VLRDESTAQUE")));
  SetaVariavel(QStringLiteral("vendor"), FormataNumeroLargura(m12, num("VLRVENDOR")));
  SetaVariavel(QStringLiteral("vlrjur"), FormataNumeroLargura(m12, num("VLRJURO")));
  SetaVariavel(QStringLiteral("irfret"), NotaCampoTexto(&cab, "IRFRETIDO"));
  SetaVariavel(QStringLiteral("segfre"), FormataNumeroLargura(m12, num("VLRSEG") + num("VLRFRETE")));
  // The blank form has 22 positions: ten for the label "Desconto: " and twelve for the mask m12.
  SetaVariavel(QStringLiteral("descon"), vlrDescTot != 0
                                             ? QStringLiteral("Desconto: ") + FormataNumeroLargura(m12, vlrDescTot)
                                             : Espacos(22));
  // The discount is measured against the value before discount, which is the note's total plus the
  // discount: 90 with a discount of 10 gives 10 / 100, or 10%. Without a positive discount the
  // division is skipped, so a note with both values at 0 does not divide by zero.
  SetaVariavel(QStringLiteral("perdes"),
               FormataNumeroLargura(QStringLiteral("#0.00%"),
                                    vlrDescTot > 0 ? Arredonda(vlrDescTot / (vlrNota + vlrDescTot) * 100, 2) : 0));
  // A zero discount prints as twelve blanks, the length of m12, instead of 0.00.
  auto seNaoZero = [&](double v) { return v != 0 ? FormataNumeroLargura(m12, v) : Espacos(12); };
  SetaVariavel(QStringLiteral("destot"), seNaoZero(vlrDescTot));
  SetaVariavel(QStringLiteral("desite"), seNaoZero(num("VLRDESCTOTITEM")));
  SetaVariavel(QStringLiteral("desser"), seNaoZero(num("VLRDESCSERV")));
  // Summed as currency amounts (ten-thousandths), so the parts add exactly.
  const qint64 desito =
      num::ParaMoeda(num("VLRDESCSERV")) + num::ParaMoeda(vlrDescTot) + num::ParaMoeda(num("VLRDESCTOTITEM"));
  SetaVariavel(QStringLiteral("desito"), seNaoZero(num::DeMoeda(desito)));
}

// Lists the notes that this note draws from, in several lengths for templates with more or less
// room. Grouping gives one row per number and pair of dates, with the served quantity summed over
// the items. A link from the note to itself and items with USOPROD S are left out.
void TfrmFuncoesImpressao::CarregaPedidosNota() {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q,
                QStringLiteral("SELECT C.NUMNOTA, C.DTNEG, C.DTFATUR, SUM(V.QTDATENDIDA) AS QTD "
                               "FROM TGFVAR V, TGFITE I, TGFCAB C "
                               "WHERE V.NUNOTA = :NUNOTA "
                               "AND V.NUNOTA <> V.NUNOTAORIG "
                               "AND I.NUNOTA = V.NUNOTA AND I.SEQUENCIA = V.SEQUENCIA "
                               "AND C.NUNOTA = V.NUNOTAORIG "
                               "AND I.USOPROD <> 'S' "
                               "GROUP BY C.NUMNOTA, C.DTNEG, C.DTFATUR "
                               "ORDER BY C.NUMNOTA"),
                {{QStringLiteral("NUNOTA"), NotaCampoInteiro(TGFCAB, "NUNOTA")}});
  QString numped, numped80, numped500, datped, datfat;
  double qtd = 0;
  bool primeiro = true;
  // Adds a piece whole or not at all, so a number is not printed cut in two. The comparison is
  // strict, so a list for 20 positions holds at most 19 characters. Orders 1001 to 1004 grow it to
  // 4, 10 and 16; the fourth would make 22 and is left out, while numped80 still takes it.
  auto junta = [](QString& alvo, const QString& peca, int limite) {
    if ((alvo + peca).size() < limite) alvo += peca;
  };
  auto dataTexto = [&](const char* campo) {
    const db::Field& f = q.FieldByName(QLatin1String(campo));
    return f.IsNull() ? QString() : os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), f.AsDateTime());
  };
  for (; !q.Eof(); q.Next()) {
    // The separator is part of the piece, so the length test counts it too and no list can end in
    // a lone comma for lack of room.
    const QString sep = primeiro ? QString() : QStringLiteral(", ");
    primeiro = false;
    const QString peca = sep + QString::number(NotaCampoInteiro(&q, "NUMNOTA"));
    junta(numped, peca, 20);
    junta(numped80, peca, 80);
    junta(numped500, peca, 500);
    // Four dates fit into 50: 10, 22, 34 and 46 characters; a fifth would make 58. Orders with the
    // same date repeat it, as the dates are not reduced to distinct ones.
    junta(datped, sep + dataTexto("DTNEG"), 50);
    junta(datfat, sep + dataTexto("DTFATUR"), 50);
    // The quantity counts every row read, including the orders for which a list had no room.
    qtd += NotaCampoNumero(&q, "QTD");
  }
  DeclaraVariavel(QStringLiteral("numped"), AlinhaEsquerda(numped, 20));
  DeclaraVariavel(QStringLiteral("numped80"), AlinhaEsquerda(numped80, 80));
  DeclaraVariavel(QStringLiteral("numped500"), AlinhaEsquerda(numped500, 500));
  DeclaraVariavel(QStringLiteral("qtdped"), FormataNumeroLargura(QStringLiteral("##0"), qtd));
  DeclaraVariavel(QStringLiteral("datped"), AlinhaEsquerda(datped, 50));
  DeclaraVariavel(QStringLiteral("datfat"), AlinhaEsquerda(datfat, 50));
}
// Sets the clause lines and the number of months between contract and note. Both are blanked
// first, so a note without a contract, or with a contract that is not found, does not print the
// clauses of an earlier one.
void TfrmFuncoesImpressao::CarregaContrato() {
  const QString branca = Espacos(LarguraObservacao > 0 ? LarguraObservacao : 78);
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("ctrclaus") + QString::number(i), branca);
  QString meses = Espacos(2);
  const qint64 contrato = NotaCampoInteiro(TGFCAB, "NUMCONTRATO");
  if (contrato != 0) {
    db::Query q(nullptr, &dm_.dba);
    CabecalhoAbre(q, QStringLiteral("SELECT DTCONTRATO, CLAUSCONTRATO FROM TCSCON WHERE NUMCONTRATO = :NUMCONTRATO"),
                  {{QStringLiteral("NUMCONTRATO"), contrato}});
    const db::Field* dtContrato = q.IsEmpty() ? nullptr : q.FindField(QStringLiteral("DTCONTRATO"));
    const db::Field* dtNeg = TGFCAB->FindField(QStringLiteral("DTNEG"));
    if (dtContrato && !dtContrato->IsNull() && dtNeg && !dtNeg->IsNull()) {
      int a1 = 0, m1 = 0, d1 = 0, a2 = 0, m2 = 0, d2 = 0;
      os::DecodeDate(dtContrato->AsDateTime(), a1, m1, d1);
      os::DecodeDate(dtNeg->AsDateTime(), a2, m2, d2);
      // Whole calendar months, without regard to the day: a contract of November 2023 and a note
      // of February 2024 give 24290 - 24287 = 3, printed as "03". From 31 January to 1 February it
      // already counts 1.
      const int n = (a2 * 12 + m2) - (a1 * 12 + m1);
      // A note dated before its contract's month has no month count.
      if (n >= 0) meses = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    if (!q.IsEmpty()) {
      const QString clausulas = NotaCampoTexto(&q, "CLAUSCONTRATO");
      // The clauses are converted from RTF to plain text before they are split; otherwise the
      // control words would be cut into lines and printed with the text.
      if (!clausulas.isEmpty()) QuebraObservacao(CabecalhoLinhas(TextoDeRtf(clausulas)), QStringLiteral("ctrclaus"));
    }
  }
  SetaVariavel(QStringLiteral("ctrmeses"), meses);
}
// Numbers the note's transport documents in NUMERO order, with four variables each. The index has
// two digits, so the first number is ctnum01. The first twelve places are blanked before reading,
// which keeps the columns when there are fewer documents.
void TfrmFuncoesImpressao::CarregaConhecimentos(qint64 nuNota) {
  auto branco = [this](int de, int ate) {
    for (int k = de; k <= ate; ++k) {
      const QString kk = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
      SetaVariavel(QStringLiteral("ctnum") + kk, Espacos(6));
      SetaVariavel(QStringLiteral("ctdat") + kk, Espacos(10));
      SetaVariavel(QStringLiteral("ctser") + kk, Espacos(3));
      SetaVariavel(QStringLiteral("ctvlr") + kk, Espacos(14));
    }
  };
  branco(1, 12);
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT NUMERO, DTEMISSAO, SERIE, VLRNOTA FROM TGFNCT WHERE NUNOTA = :NUNOTA "
                                 "ORDER BY NUMERO"),
                {{QStringLiteral("NUNOTA"), nuNota}});
  int k = 0;
  for (; !q.Eof(); q.Next()) {
    // The second block of twelve is blanked only when a thirteenth document turns up, and before
    // that document is written. With 15 documents the places 16 to 24 are then blank; done after
    // the write, it would erase number 13.
    if (++k == 13) branco(13, 24);
    const QString kk = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
    SetaVariavel(QStringLiteral("ctnum") + kk, QStringLiteral("%1").arg(NotaCampoInteiro(&q, "NUMERO"), 6, 10, QLatin1Char('0')));
    const db::Field& dt = q.FieldByName(QStringLiteral("DTEMISSAO"));
    SetaVariavel(QStringLiteral("ctdat") + kk,
                 dt.IsNull() ? QString() : os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dt.AsDateTime()));
    SetaVariavel(QStringLiteral("ctser") + kk, NotaCampoTexto(&q, "SERIE"));
    SetaVariavel(QStringLiteral("ctvlr") + kk,
                 FormataNumeroLargura(QStringLiteral("###,###,##0.00"), NotaCampoNumero(&q, "VLRNOTA")));
  }
}
// Distances are kept between partners, so the company is first turned into its own partner code
// through TSIEMP. The direction counts: the row read has the company as origin and the note's
// partner as destination.
void TfrmFuncoesImpressao::CarregaDistancia() {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q,
                QStringLiteral("SELECT DIS.DISTANCIA FROM TSIDIS DIS, TSIEMP EMP "
                               "WHERE EMP.CODEMP = :CODEMP AND DIS.CODPARCORIG = EMP.CODPARC "
                               "AND DIS.CODPARCDEST = :CODPARC"),
                {{QStringLiteral("CODEMP"), NotaCampoInteiro(TGFCAB, "CODEMP")},
                 {QStringLiteral("CODPARC"), NotaCampoInteiro(TGFCAB, "CODPARC")}});
  SetaVariavel(QStringLiteral("DISTANCIA"),
               AlinhaDireita(os::FormatFloat(QStringLiteral("###0.00"), NotaCampoNumero(&q, "DISTANCIA")), 7));
}
// Splits the item discounts into services (USOPROD S) and everything else in one pass. Items with
// USOPROD D are left out, and so are items where it is null, because a comparison with null is not
// true in SQL. A SUM without GROUP BY returns one row even for a note without items.
void TfrmFuncoesImpressao::CarregaDescontosItens(qint64 nuNota) {
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q,
                QStringLiteral("SELECT "
                               "SUM(CASE WHEN USOPROD = 'S' THEN 0 ELSE VLRDESC END) AS PRODUTOS, "
                               "SUM(CASE WHEN USOPROD = 'S' THEN VLRDESC ELSE 0 END) AS SERVICOS "
                               "FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND USOPROD <> 'D'"),
                {{QStringLiteral("NUNOTA"), nuNota}});
  SetaVariavel(QStringLiteral("desiteprod"),
               FormataNumeroLargura(QStringLiteral("#####,##0.00"), NotaCampoNumero(&q, "PRODUTOS")));
  SetaVariavel(QStringLiteral("desiteserv"),
               FormataNumeroLargura(QStringLiteral("#####,##0.00"), NotaCampoNumero(&q, "SERVICOS")));
}
// Fills the rat variables from the current row of linha. Each call overwrites the values of the
// one before, so the caller has to move the dataset and print a line before calling again.
void TfrmFuncoesImpressao::CarregaRateio(db::DataSet& linha) {
  SetaVariavel(QStringLiteral("ratcodcr"), CabecalhoHierarquico(NotaCampoInteiro(&linha, "CODCENCUS"),
                                                                dm_.HierCenCus.Mascara, dm_.HierCenCus.Largura));
  SetaVariavel(QStringLiteral("ratdescr"), NotaCampoTexto(&linha, "DESCRCENCUS"));
  SetaVariavel(QStringLiteral("ratcodnat"), CabecalhoHierarquico(NotaCampoInteiro(&linha, "CODNAT"),
                                                                 dm_.HierNatureza.Mascara, dm_.HierNatureza.Largura));
  SetaVariavel(QStringLiteral("ratdesnat"), NotaCampoTexto(&linha, "DESCRNAT"));
  SetaVariavel(QStringLiteral("ratcodproj"), CabecalhoHierarquico(NotaCampoInteiro(&linha, "CODPROJ"),
                                                                  dm_.HierProjeto.Mascara, dm_.HierProjeto.Largura));
  SetaVariavel(QStringLiteral("ratdesproj"), NotaCampoTexto(&linha, "IDENTIFICACAO"));
  const double perc = NotaCampoNumero(&linha, "PERCRATEIO");
  SetaVariavel(QStringLiteral("ratperc"), FormataNumeroLargura(QStringLiteral("###,##0.00"), perc));
  // The line's share of the note's total, rounded to cents: 33.33 percent of 1000 gives 333.30.
  // TGFCAB has to be on the note for this.
  SetaVariavel(QStringLiteral("ratvlrnota"),
               FormataNumeroLargura(QStringLiteral("###,##0.00"),
                                    Arredonda(perc * NotaCampoNumero(TGFCAB, "VLRNOTA") / 100, 2)));
  const qint64 site = NotaCampoInteiro(&linha, "CODSITE");
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT CODSITE, ABREVIATURA, NOMESITE FROM TGFSIT WHERE CODSITE = :CODSITE"),
                {{QStringLiteral("CODSITE"), site}});
  // The code printed is that of the row found, not the one in the line, so an unknown site gives
  // an empty text instead of a bare number. Site 42 prints as 000042.
  SetaVariavel(QStringLiteral("ratsite"),
               q.IsEmpty() ? QString() : QStringLiteral("%1").arg(NotaCampoInteiro(&q, "CODSITE"), 6, 10, QLatin1Char('0')));
  SetaVariavel(QStringLiteral("ratsiteabrev"), AlinhaEsquerda(NotaCampoTexto(&q, "ABREVIATURA"), 40));
  SetaVariavel(QStringLiteral("ratsitenome"), AlinhaEsquerda(NotaCampoTexto(&q, "NOMESITE"), 40));
}
void TfrmFuncoesImpressao::AbreContaBancaria(int codBco, int codCtaBcoInt) {
  // Without an account: the bank's account marked for boletos.
  queTSICTA->Close();
  // One of the two parameters carries a code and the other gets -1: bank 5 without an account
  // binds 5 and -1, account 12 binds -1 and 12. With an account given, the bank code plays no
  // part.
  queTSICTA->ParamByName(QStringLiteral("CODBCO")).SetAsInteger(codCtaBcoInt == 0 ? codBco : -1);
  queTSICTA->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(codCtaBcoInt == 0 ? -1 : codCtaBcoInt);
  queTSICTA->Open();
}
// Puts TGFTOP on one version of an operation type, named by its code and the DHALTER date
// together. CarregaCFOP later reads the same dataset to recognise a complementary note, so this
// call belongs before it.
void TfrmFuncoesImpressao::AbreTOP(int codTipOper, TDateTime dhAlter) {
  // When that version is already loaded the query is spared. The date has to be compared too: with
  // the code alone, a note made under an older version would be printed with the rules of the one
  // loaded before.
  if (TGFTOP->Active() && !TGFTOP->IsEmpty() && NotaCampoInteiro(TGFTOP, "CODTIPOPER") == codTipOper &&
      TGFTOP->FieldByName(QStringLiteral("DHALTER")).AsDateTime() == dhAlter)
    return;
  TGFTOP->Close();
  TGFTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  TGFTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
  TGFTOP->Open();
  // A missing version stops the print here, so code after this call can rely on TGFTOP having a
  // row.
  if (TGFTOP->IsEmpty()) throw Exception(QStringLiteral("TOP [%1] inexistente.").arg(codTipOper));
}
// Reopens the sale type on each call, without the reuse test of AbreTOP, and does not raise an
// error when nothing is found. Callers have to allow for an empty TGFTPV.
void TfrmFuncoesImpressao::AbreTPV(int codTipVenda, TDateTime dhAlter) {
  TGFTPV->Close();
  TGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
  TGFTPV->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhAlter);
  TGFTPV->Open();
}
// Writes the date in words, such as "5 de março de 2024"; the day has no leading zero. The 23
// positions fit the longest case with full Portuguese month names: 28 de fevereiro de 2024 has 2 +
// 4 + 9 + 4 + 4 characters. CarregaValoresCab uses the same 23 for a missing date.
QString TfrmFuncoesImpressao::DataPorExtenso(TDateTime data) {
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(data, ano, mes, dia);
  return AlinhaEsquerda(QStringLiteral("%1 de %2 de %3").arg(dia).arg(NomeMes(mes)).arg(ano, 4, 10, QLatin1Char('0')),
                           23);
}
// Joins type, name, number and complement into one text of the configured width: RUA, DAS FLORES,
// 10 and SALA 2 give "RUA DAS FLORES, 10 SALA 2". Type and name come from TSIEND; number and
// complement are passed in, because they belong to the party and not to the street.
QString TfrmFuncoesImpressao::TextoEndereco(int codEnd, const QString& numero, const QString& complemento) {
  const int largura = LarguraEndereco > 0 ? LarguraEndereco : 36;
  // Without a street code only the complement is laid out, and the number is not used. The width
  // falls back to 36 when none is configured.
  if (codEnd == 0) return AlinhaEsquerda(complemento, largura);
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT TIPO, NOMEEND FROM TSIEND WHERE CODEND = :CODEND"),
                {{QStringLiteral("CODEND"), codEnd}});
  const QString tipo = q.IsEmpty() ? QString() : NotaCampoTexto(&q, "TIPO");
  const QString nome = q.IsEmpty() ? QString() : NotaCampoTexto(&q, "NOMEEND");
  return AlinhaEsquerda(tipo + QLatin1Char(' ') + nome + QStringLiteral(", ") + numero + QLatin1Char(' ') + complemento,
                           largura);
}
// Returns the district's name in 20 positions. Code 0 gives blanks without a query, and an unknown
// code gives blanks after one, so the column keeps its width.
QString TfrmFuncoesImpressao::TextoBairro(int codBai) {
  if (codBai == 0) return Espacos(20);
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = :CODBAI"),
                {{QStringLiteral("CODBAI"), codBai}});
  return AlinhaEsquerda(q.IsEmpty() ? QString() : NotaCampoTexto(&q, "NOMEBAI"), 20);
}
// Turns a numeric state code into its two letters. The column UF in TSIUFS is the abbreviation,
// whereas UF in TSICID is the code, which is why a city's state needs this second lookup.
QString TfrmFuncoesImpressao::TextoEstado(int codUF) {
  if (codUF == 0) return Espacos(2);
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT UF FROM TSIUFS WHERE CODUF = :CODUF"), {{QStringLiteral("CODUF"), codUF}});
  return AlinhaEsquerda(q.IsEmpty() ? QString() : NotaCampoTexto(&q, "UF"), 2);
}
// Gives back city and state together, since the state is known only through the city's row. Both
// references are written on every path, at 20 and 2 positions, so callers can pass fresh strings.
void TfrmFuncoesImpressao::TextoCidade(int codCid, QString& cidade, QString& estado) {
  if (codCid == 0) {
    cidade = Espacos(CabecalhoLarguraCidade);
    estado = Espacos(2);
    return;
  }
  db::Query q(nullptr, &dm_.dba);
  CabecalhoAbre(q, QStringLiteral("SELECT NOMECID, UF FROM TSICID WHERE CODCID = :CODCID"),
                {{QStringLiteral("CODCID"), codCid}});
  cidade = AlinhaEsquerda(q.IsEmpty() ? QString() : NotaCampoTexto(&q, "NOMECID"), CabecalhoLarguraCidade);
  // A city without a row passes 0 on, which TextoEstado answers with two blanks and no further
  // query.
  estado = TextoEstado(q.IsEmpty() ? 0 : static_cast<int>(NotaCampoInteiro(&q, "UF")));
}
