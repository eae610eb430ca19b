// Note documents: opening a note, the printer control codes, the note
// loader's fixed filler order, the e-mail log, the conference sheet and the
// one print entry for notes (ImprimirNota).
#include <QDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "base/DmTSI.h"
#include "base/dmEmail.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmModelosNota.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"
#include "print/frmListaEmail.h"
#include "print/preenchedorNota.h"

namespace {

// Checks that the column exists and nothing else: an absent column gives an empty text, while
// opening the dataset and standing on a row stay the caller's job.
QString notaImpressaoTexto(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// An absent column, a null and a stored 0 all give 0, so the "!= 0" tests in CarregaNota treat the
// three alike as "no code".
qint64 notaImpressaoInteiro(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Each number becomes the one character with that code, so {0x1B, 0x4D} gives a text of two
// characters and 0xDD gives U+00DD. No text codec takes part here.
QString notaImpressaoBytes(std::initializer_list<int> bytes) {
  QString s;
  for (int b : bytes) s.append(QChar(b));
  return s;
}

// The control codes of one printer type: the columns of types 1 to 6; every
// other type prints with type 2's codes.
struct NotaImpressaoCodigo {
  // The name of the template variable that CarregaCodigosImpressora declares with this row's
  // codes.
  const char* nome;
  // Index 0 holds type 1 and index 5 holds type 6. An initializer_list does not own its elements:
  // it works here because the table is initialised at namespace scope, which keeps the lists'
  // arrays alive as long as the table. Assigning a temporary list later would leave it dangling.
  std::initializer_list<int> tipo[6];
};

// Every row must give six sequences in type order. A row with fewer still compiles, and the types
// left out would get an empty text as their code.
const NotaImpressaoCodigo kNotaImpressaoCodigos[] = {
    {"cptrel", {{0x1E, 0x34}, {0x0F}, {0x1E, 0x34}, {0x1B, 0x5B, 0x36, 0x77}, {0x0F},
                {0x1B, 0x28, 0x73, 0x31, 0x36, 0x2C, 0x37, 0x48}}},
    {"cptre2", {{0x1E, 0x32}, {0x1B, 0x4D}, {0x1E, 0x32}, {0x1B, 0x5B, 0x35, 0x77}, {0x1E, 0x32},
                {0x1B, 0x28, 0x73, 0x31, 0x32, 0x48}}},
    {"dcprel", {{0x1E, 0x31}, {0x12}, {0x1E, 0x31}, {0x1B, 0x5B, 0x33, 0x77}, {0x12}, {0x1B, 0x45}}},
    {"dcpre2", {{0x1E, 0x31}, {0x1B, 0x50}, {0x1E, 0x31}, {0x1B, 0x5B, 0x33, 0x77}, {0x12}, {0x1B, 0x45}}},
    {"i05", {{0x0E}, {0x0E}, {0x0E}, {0x1B, 0x5B, 0x30, 0x77}, {0x0E},
             {0x1B, 0x28, 0x73, 0x31, 0x53, 0x20, 0x1B, 0x28, 0x73, 0x33, 0x42, 0x20}}},
    {"i10", {{0x1E, 0x30}, {0x1E, 0x30}, {0x1E, 0x30}, {0x1B, 0x5B, 0x33, 0x77}, {0x1E, 0x30},
             {0x1B, 0x28, 0x73, 0x31, 0x30, 0x48}}},
    {"i7", {{0x0F, 0x0E}, {0x0F, 0x0E}, {0x1E, 0x30}, {0x1B, 0x5B, 0x37, 0x77, 0x1B, 0x5B, 0x30, 0x77}, {0x0F, 0x0E},
            {0x1B, 0x28, 0x73, 0x37, 0x48}}},
    {"id5", {{0x14}, {0x14}, {0x14}, {0x1B, 0x5B, 0x33, 0x77}, {0x14}, {0x1B, 0x28, 0x73, 0x31, 0x30, 0x48}}},
    {"im", {{0x1E, 0x33}, {0x1E, 0x33}, {0x1B, 0x5B, 0x32, 0x57}, {0x1B, 0x5B, 0x32, 0x77}, {0x1E, 0x33},
            {0x1B, 0x28, 0x73, 0x31, 0x36, 0x2C, 0x33, 0x48}}},
    {"oitrel", {{0x1B, 0x30}, {0x1B, 0x30}, {0x1B, 0x30}, {0x1B, 0x5B, 0x34, 0x7A}, {0x1B, 0x30},
                {0x1B, 0x26, 0x6C, 0x38, 0x44}}},
    {"sexrel", {{0x1B, 0x32}, {0x1B, 0x32}, {0x1B, 0x32}, {0x1B, 0x5B, 0x33, 0x7A}, {0x1B, 0x32},
                {0x1B, 0x26, 0x6C, 0x36, 0x44}}},
    {"prirel", {{0xDD}, {0x3F}, {0x3F}, {0xDD}, {0x3F}, {0xA7}}},
    {"grarel", {{0x1B, 0x63, 0x32}, {0x1B, 0x74, 0x31}, {0x1B, 0x63, 0x32}, {0x1B, 0x63, 0x32}, {0x1B, 0x63, 0x32},
                {0x1B, 0x63, 0x32}}},
    {"exprel", {{0x0E}, {0x0E}, {0x0E}, {0x0E}, {0x0E},
                {0x1B, 0x28, 0x73, 0x31, 0x53, 0x20, 0x1B, 0x28, 0x73, 0x33, 0x42, 0x20}}},
    {"dexrel", {{0x1B}, {0x1B}, {0x1B}, {0x1B}, {0x1B},
                {0x1B, 0x28, 0x73, 0x30, 0x53, 0x20, 0x1B, 0x28, 0x73, 0x30, 0x42, 0x20}}},
    {"pg1rel", {{0x1B, 0x43, 0x42}, {0x1B, 0x43, 0x42}, {0x1B, 0x43, 0x42}, {0x1B, 0x43, 0x42}, {0x1B, 0x43, 0x42},
                {0x1B, 0x43, 0x42}}},
    {"pg2rel", {{0x1B, 0x43, 0x48}, {0x1B, 0x43, 0x48}, {0x1B, 0x43, 0x48}, {0x1B, 0x43, 0x48}, {0x1B, 0x43, 0x48},
                {0x1B, 0x43, 0x48}}},
};

// ISS taxation text of a TOP's CODNATOPERISS.
QString notaImpressaoNaturezaISS(const QString& codigo) {
  // The comparison is exact, so the caller passes the code trimmed. Any code not tested here, an
  // empty one included, falls through to "Isenção".
  if (codigo == QLatin1String("1")) return QStringLiteral("Tributação no município");
  if (codigo == QLatin1String("2")) return QStringLiteral("Tributação fora do município");
  if (codigo == QLatin1String("4")) return QStringLiteral("Imune");
  if (codigo == QLatin1String("5")) return QStringLiteral("Exigib.suspensa por decisão judicial");
  if (codigo == QLatin1String("6")) return QStringLiteral("Exigib.suspensa por proc.administrativo");
  return QStringLiteral("Isenção");
}

// The templates of the ImprimirNota calls under way, so that a chain of
// templates that comes back to one of them stops instead of printing forever.
QStringList& notaImpressaoCadeia() {
  // One list serves every nested call: ImprimirNota appends its template before it prints and
  // removes it on leaving, so a chained call sees all the templates above it.
  static QStringList cadeia;
  return cadeia;
}

// The ".HTM" twin of a ".TXT" template, when it exists; else the template.
// The file system tells letter case apart, so only the extension changes
// and both spellings of it are tried.
QString notaImpressaoGemeoHTM(const QString& modelo) {
  // The suffix is compared in capitals, so ".txt" and ".TXT" both qualify, and the 4 characters
  // cut below are the dot and those three letters. "nota.txt" becomes "nota", then "nota.HTM" and
  // "nota.htm" are looked for.
  if (QFileInfo(modelo).suffix().toUpper() != QLatin1String("TXT")) return modelo;
  const QString base = modelo.left(modelo.size() - 4);
  // The capital spelling is tried first, so it wins when both files exist.
  for (const char* extensao : {".HTM", ".htm"}) {
    const QString gemeo = base + QLatin1String(extensao);
    if (QFileInfo::exists(gemeo)) return gemeo;
  }
  return modelo;
}

// Loads a note template and keeps it upper-cased for the header fillers,
// which fill some values only when the template names them.
void notaImpressaoCarregaModelo(TfrmFuncoesImpressao& f, const QString& arquivo, QStringList& linhas, int sequencia,
                                qint64 nuNota) {
  // Emptied before the load, so a load that throws does not leave the previous template's text for
  // the fillers to search.
  f.ModeloNotaMaiusculo.clear();
  f.CarregarModelo(arquivo, linhas, sequencia, nuNota);
  // A document with its own item query (the conference sheet) reads its
  // items through it; the template's filter lines still apply.
  if (!f.SqlItensSubstituto.isEmpty()) {
    // This runs after CarregarModelo so that the substitute is the last SQL given to the item
    // query. The record in SqlCarregado, kept under the query's object name, changes along with it
    // so that both describe the same query.
    f.SqlCarregado.insert(f.TGFITE->objectName(), f.SqlItensSubstituto);
    f.TGFITE->Close();
    f.TGFITE->SQL = f.SqlItensSubstituto;
    f.TGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    f.TGFITE->Open();
  }
  // The search text is built on a copy: the group header, group total and positioned texts are
  // added for searching, while the lines that go on to ImprimeDocumento stay as loaded.
  QStringList partes = linhas;
  partes << f.CabGrupo << f.TotGrupo;
  for (const TTextoPosicional& t : std::as_const(f.Posicionais)) partes << t.Texto;
  f.ModeloNotaMaiusculo = partes.join(QLatin1Char('\n')).toUpper();
}

// The note filler in use while a note document loads and renders, and the
// document's e-mail subject and address: the previous ones come back on
// every path, so no later document goes to this one's recipient.
class NotaImpressaoDocumento {
 public:
  // The previous filler, subject and address are read in the initialiser list, before the body
  // installs the new filler. Create this object before changing EmailAssunto or EmailEndereco, or
  // the changed values are the ones that come back.
  explicit NotaImpressaoDocumento(TfrmFuncoesImpressao& f)
      : f_(f), preenchedor_(f), anterior_(f.Preenchedor()), assunto_(f.EmailAssunto), endereco_(f.EmailEndereco) {
    f_.DefinePreenchedor(&preenchedor_);
  }
  // The destructor body runs before the members are destroyed, so the module stops pointing at
  // preenchedor_ while that filler still exists. AssuntoVazio is not saved: it goes back to false
  // whatever it was before.
  ~NotaImpressaoDocumento() {
    f_.DefinePreenchedor(anterior_);
    f_.EmailAssunto = assunto_;
    f_.EmailEndereco = endereco_;
    f_.AssuntoVazio = false;
  }
  // A copy would restore the saved values a second time, at a moment of its own, so copying is
  // ruled out.
  NotaImpressaoDocumento(const NotaImpressaoDocumento&) = delete;
  NotaImpressaoDocumento& operator=(const NotaImpressaoDocumento&) = delete;

 private:
  TfrmFuncoesImpressao& f_;
  // Owned by this object, while the module holds a pointer to it between the constructor and the
  // destructor.
  TPreenchedorNota preenchedor_;
  // Not owned: it is kept to be handed back to the module.
  TPreenchedorImpressao* anterior_;
  QString assunto_, endereco_;
};

// The e-mail list form for the note's partner: false on Cancel, else the
// chosen addresses are in the module's ListaEmail.
bool notaImpressaoEscolheListaEmail(TfrmFuncoesImpressao& f, qint64 codParc) {
  // The form lives just for this call. The choice comes back through the module's ListaEmail,
  // which the caller reads after true; any result other than mrOk counts as Cancel.
  TfrmListaEmail lista(f.Dm(), f);
  lista.AbreParceiro(codParc);
  return TfrmFuncoesImpressao::ExecutaListaEmail(lista) == ui::mrOk;
}

}  // namespace

// Held in a replaceable function, so the form can be answered without showing it. A replacement
// returns ui::mrOk to accept the list.
std::function<int(QDialog&)> TfrmFuncoesImpressao::ExecutaListaEmail = [](QDialog& d) { return d.exec(); };

// Sets the text widths and creates the note queries without opening them. The methods below use
// these pointers without a null check, so this must run before the first note is opened.
void TfrmFuncoesImpressao::CriaConsultasNota() {
  LarguraObservacao = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TAMLINHAOBS")));
  // A parameter of 0 counts as not set and gives 78 columns. The default must come before the next
  // line, which builds the blank observation line from this width.
  if (LarguraObservacao == 0) LarguraObservacao = 78;
  LinhaObservacaoBranca = QString(LarguraObservacao, QLatin1Char(' '));
  LarguraEndereco = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TAMENDCLI")));
  if (LarguraEndereco == 0) LarguraEndereco = 36;
  EmailAssuntoTOP = dm_.ParamLogico(QStringLiteral("EMAILASSUNTTOP")) == QLatin1String("S");
  // Gives a query its name and SQL only. Each user closes it, binds its parameters and opens it
  // again, so one query serves note after note.
  auto nova = [this](const char* nome, const QStringList& sql) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    q->SQL = sql;
    return q;
  };
  queTGFNFSE = nova("queTGFNFSE", {QStringLiteral("SELECT NUNOTA, DHEMISSNFSE, CODVERIFNFSE"),
                                   QStringLiteral("FROM TGFNFSE"), QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  queTGAPCA = nova("queTGAPCA",
                   {QStringLiteral("SELECT NUNOTA, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB, TARA, DHTARA,"),
                    QStringLiteral("CODUSUTARA, BALANCATARA, CODPARCTRANSP, PESOLIQ, NFTRANSP, NUNOTADEST,"),
                    QStringLiteral("NUPESAGEM, CODVEICULO, VARIASNOTAS"), QStringLiteral("FROM TGAPCA"),
                    QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  queNotaOrigem = nova("queNotaOrigem", {QStringLiteral("SELECT NUNOTAORIG"), QStringLiteral("FROM TGFVAR"),
                                         QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  // The numbering row is read from company 1, whatever company the note belongs to.
  queNotaAdic = nova("queNotaAdic", {QStringLiteral("SELECT MODNOTAFIS, TIPOIMPRESSORA, AUTOMATICO, IMPNOTA"),
                                     QStringLiteral("FROM TGFNUM"), QStringLiteral("WHERE ARQUIVO = :ARQUIVO"),
                                     QStringLiteral("AND CODEMP = 1")});
  // The user is joined in, so a conference whose user has no TSIUSU row gives no row at all.
  queConf = nova("queConf", {QStringLiteral("SELECT C.NUCONF, C.DTALTER AS DHCONF, U.NOMEUSU, C.OBSERVACAO "),
                             QStringLiteral("FROM TGFCOL C, TSIUSU U"), QStringLiteral("WHERE C.NUCONF = :NUCONF"),
                             QStringLiteral("AND U.CODUSU = C.CODUSU")});
  queTGFENV = nova("queTGFENV", {QStringLiteral("SELECT NUNOTA, CODUSU, DHALTER, EMAIL"),
                                 QStringLiteral("FROM TGFENV"), QStringLiteral("WHERE NUNOTA = :NUNOTA")});
  // RegistraEnvioEmail appends through this query, so it has to be an editable one.
  queTGFENV->RequestLive = true;
  TCSCON = nova("TCSCON", {QStringLiteral("SELECT *"), QStringLiteral("FROM TCSCON"),
                           QStringLiteral("WHERE NUMCONTRATO = :NUMCONTRATO")});
  // Load orders may be kept under another company: if company 3 has CODEMPOC 1, the order is
  // looked up with CODEMP 1, and with a null CODEMPOC it is looked up with 3.
  TGFORD = nova("TGFORD", {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFORD"),
                           QStringLiteral("WHERE ORDEMCARGA = :ORDEMCARGA"),
                           QStringLiteral("AND CODEMP = (SELECT CASE WHEN CODEMPOC IS NULL THEN CODEMP ELSE CODEMPOC "
                                          "END FROM TGFEMP WHERE CODEMP = :CODEMP)")});
  TGFTPV = nova("TGFTPV", {QStringLiteral("SELECT *"), QStringLiteral("FROM TGFTPV"),
                           QStringLiteral("WHERE CODTIPVENDA = :CODTIPVENDA"), QStringLiteral("AND DHALTER = :DHALTER")});
}

// Starts the variables of a document: everything declared before is dropped, then the control
// codes are declared. It has to come before any filler, and TipoImpressora must already be set.
void TfrmFuncoesImpressao::CarregaCodigosImpressora() {
  int tipo = TipoImpressora;
  // -1 means that no type was given, and the TIPOIMP parameter decides.
  if (tipo == -1) tipo = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TIPOIMP")));
  // Type 4 reads index 3. Types outside 1 to 6, such as 0 or 9, read index 1, which is type 2's
  // column.
  const int coluna = tipo >= 1 && tipo <= 6 ? tipo - 1 : 1;
  Variaveis.Limpa();
  DeclaraVariavel(QStringLiteral("SaltaPagina"), QString(QChar(0x0C)));
  for (const NotaImpressaoCodigo& c : kNotaImpressaoCodigos) {
    QString nome = QLatin1String(c.nome);
    if (tipo == 4 && nome == QLatin1String("dexrel")) nome = QStringLiteral("DExRel");
    DeclaraVariavel(nome, notaImpressaoBytes(c.tipo[coluna]));
  }
}

// Makes the note current for all later steps: it resets the variables, then opens the header,
// weighing and NFS-e rows. CarregaNota and DescricaoOperacao read the open TGFCAB, so they must
// follow it. A note that does not exist throws here, before anything is printed.
void TfrmFuncoesImpressao::AbreNota(qint64 nuNota) {
  FaixasICMS.clear();
  CarregaCodigosImpressora();
  TGFCAB->Close();
  TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  TGFCAB->Open();
  if (TGFCAB->IsEmpty())
    throw Exception(QStringLiteral("Nota: ") + QString::number(nuNota) + QStringLiteral(" não encontrada."));
  queTGAPCA->Close();
  queTGAPCA->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGAPCA->Open();
  queTGFNFSE->Close();
  queTGFNFSE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFNFSE->Open();
}

// Gives the note this one was made from, or -1 when TGFVAR has no row for it. With several
// origins, the first row returned is used.
qint64 TfrmFuncoesImpressao::NotaOrigem(qint64 nuNota) {
  queNotaOrigem->Close();
  queNotaOrigem->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queNotaOrigem->Open();
  const qint64 origem =
      queNotaOrigem->IsEmpty() ? -1 : queNotaOrigem->FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger();
  queNotaOrigem->Close();
  return origem;
}

// Fills the variables from the note that AbreNota left open. The template must be loaded first,
// because fillers look in ModeloNotaMaiusculo, and the order of the steps matters, since later
// ones read datasets and variables left by earlier ones.
void TfrmFuncoesImpressao::CarregaNota() {
  db::Query& cab = *TGFCAB;
  const qint64 nuNota = notaImpressaoInteiro(cab, "NUNOTA");
  const int codEmp = static_cast<int>(notaImpressaoInteiro(cab, "CODEMP"));

  // Contract of the note: its months and clauses (CarregaContrato reads
  // the open TCSCON).
  TCSCON->Close();
  // A note without a contract binds 0 here, and CarregaContrato still runs.
  TCSCON->ParamByName(QStringLiteral("NUMCONTRATO")).SetAsInteger(notaImpressaoInteiro(cab, "NUMCONTRATO"));
  TCSCON->Open();
  CarregaContrato();

  // Load order of the note.
  TGFORD->Close();
  TGFORD->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  TGFORD->ParamByName(QStringLiteral("ORDEMCARGA")).SetAsInteger(notaImpressaoInteiro(cab, "ORDEMCARGA"));
  TGFORD->Open();

  CarregaEmpresa(codEmp);
  // The totals belong to one note: without this reset, those of the note printed before would
  // carry into this one.
  Acumulados = TAcumuladosNota();

  // Titles: an accompanying note prints its origin's.
  const qint64 codTipOper = notaImpressaoInteiro(cab, "CODTIPOPER");
  // A company without an accompanying operation type gives 0, which the next test takes as "none".
  const qint64 topAcompanha = dm_.dba
                                  .SelectValue(QStringLiteral("SELECT CODTIPOPERACOMP FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                               {{QStringLiteral("CODEMP"), {QVariant(codEmp), db::FieldType::Integer}}})
                                  .toLongLong();
  qint64 notaTitulos = nuNota;
  // If the company's accompanying type is 110 and this note has type 110 with origin 5000, the
  // titles of 5000 are loaded. Without an origin the note keeps its own.
  if (topAcompanha != 0 && codTipOper == topAcompanha) {
    const qint64 origem = NotaOrigem(nuNota);
    if (origem != -1) notaTitulos = origem;
  }
  CarregaParcelasNota(notaTitulos);

  CarregaConhecimentos(nuNota);
  CarregaObservacoes();
  // Gives the variable a blank value of 20 columns ahead of CarregaContato, which runs further
  // down.
  SetaVariavel(QStringLiteral("contat"), QString(20, QLatin1Char(' ')));

  // Parties.
  const QString tipMov = notaImpressaoTexto(cab, "TIPMOV").trimmed();
  const int codParc = static_cast<int>(notaImpressaoInteiro(cab, "CODPARC"));
  const int codContato = static_cast<int>(notaImpressaoInteiro(cab, "CODCONTATO"));
  // For movement types T and Q the other party is a company, CODEMPNEGOC. It takes the variables
  // without a suffix, and the note's partner moves to those ending in "_t". For all other types
  // the partner takes the unsuffixed names and the four further roles get their own suffixes.
  if (tipMov != QLatin1String("T") && tipMov != QLatin1String("Q")) {
    const struct {
      const char* coluna;
      const char* sufixo;
    } partes[] = {{"CODPARCREMETENTE", "_r"}, {"CODPARCDEST", "_d"}, {"CODPARCCONSIGNATARIO", "_c"},
                  {"CODPARCREDESPACHO", "_p"}};
    for (const auto& p : partes) {
      const int codigo = static_cast<int>(notaImpressaoInteiro(cab, p.coluna));
      // A role without a partner goes through LimpaParceiro instead of being skipped, so all four
      // suffixes are dealt with for each such note.
      if (codigo != 0)
        CarregaParceiro(codigo, QLatin1String(p.sufixo));
      else
        LimpaParceiro(QLatin1String(p.sufixo));
    }
    CarregaParceiro(codParc, QString());
  } else {
    CarregaEmpresaParceiro(static_cast<int>(notaImpressaoInteiro(cab, "CODEMPNEGOC")), QString());
    CarregaParceiro(codParc, QStringLiteral("_t"));
  }
  CarregaContato(codParc, codContato);

  CarregaCab();
  // ImprimirNotaComItens sets this number around its own printing and puts it back to -1, so an
  // ordinary note skips the conference variables.
  if (NumeroConferencia > 0) CarregaConferencia();

  // Reads a variable declared earlier in this load. A failed lookup gives an empty text instead of
  // stopping the note.
  auto valor = [this](const char* nome) {
    const expr::Resultado r = Variaveis.Consulta(QLatin1String(nome));
    return r.erro.isEmpty() ? r.texto : QString();
  };
  // These two are copies of estemp and estcli as they stand now, so the steps that fill those must
  // stay above.
  SetaVariavel(QStringLiteral("estori"), valor("estemp"));
  SetaVariavel(QStringLiteral("estdes"), valor("estcli"));

  // Operation type version.
  const db::Field* dhTipOper = cab.FindField(QStringLiteral("DHTIPOPER"));
  // Operation types are kept in versions, so the date goes along with the code. TGFTOP has to be
  // open before the variables below read it.
  AbreTOP(static_cast<int>(codTipOper), dhTipOper ? dhTipOper->AsDateTime() : TDateTime());
  SetaVariavel(QStringLiteral("codtpo"), QString::number(codTipOper).rightJustified(3));
  SetaVariavel(QStringLiteral("destpo"), AlinhaEsquerda(notaImpressaoTexto(*TGFTOP, "DESCROPER"), 20));
  SetaVariavel(QStringLiteral("natiss"),
               AlinhaEsquerda(notaImpressaoNaturezaISS(notaImpressaoTexto(*TGFTOP, "CODNATOPERISS").trimmed()), 40));
  const QString atualEst = notaImpressaoTexto(*TGFTOP, "ATUALEST").trimmed();
  // The result is one character in every case, which keeps fixed columns aligned: B gives D, E
  // gives C, R stays R, and anything else gives a blank.
  SetaVariavel(QStringLiteral("atuest"), atualEst == QLatin1String("B")   ? QStringLiteral("D")
                                         : atualEst == QLatin1String("E") ? QStringLiteral("C")
                                         : atualEst == QLatin1String("R") ? QStringLiteral("R")
                                                                          : QStringLiteral(" "));

  // Negotiation type version and its standard observation.
  const qint64 codTipVenda = notaImpressaoInteiro(cab, "CODTIPVENDA");
  const db::Field* dhTipVenda = cab.FindField(QStringLiteral("DHTIPVENDA"));
  AbreTPV(static_cast<int>(codTipVenda), dhTipVenda ? dhTipVenda->AsDateTime() : TDateTime());
  // All twelve lines are blanked first, so a note whose negotiation type has no standard
  // observation prints blank lines of the full width.
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obstn%1").arg(i), LinhaObservacaoBranca);
  // The negotiation type may still be closed after AbreTPV, so Active is tested before its columns
  // are read, here and for the description below.
  const qint64 codObs = TGFTPV->Active() ? notaImpressaoInteiro(*TGFTPV, "CODOBSPADRAO") : 0;
  if (codObs != 0) {
    const QVariant obs = dm_.dba.SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :CODOBS"),
                                             {{QStringLiteral("CODOBS"), {QVariant(codObs), db::FieldType::Integer}}});
    // The two-character break comes first in the pattern: "a\r\nb" splits into two lines, where
    // trying "\r" first would add an empty one between them.
    if (!obs.isNull())
      QuebraObservacao(obs.toString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))), QStringLiteral("obstn"));
  }
  const QString descrTipVenda = TGFTPV->Active() ? notaImpressaoTexto(*TGFTPV, "DESCRTIPVENDA") : QString();
  // The width is a minimum: 7 becomes " 7", while 123 keeps its three digits.
  SetaVariavel(QStringLiteral("codtip"), QString::number(codTipVenda).rightJustified(2));
  SetaVariavel(QStringLiteral("tipven"), AlinhaEsquerda(descrTipVenda, 20));
  SetaVariavel(QStringLiteral("tven36"), AlinhaEsquerda(descrTipVenda, 36));

  CarregaVendedor(static_cast<int>(notaImpressaoInteiro(cab, "CODVEND")));
  const int codProj = static_cast<int>(notaImpressaoInteiro(cab, "CODPROJ"));
  // Blank texts of the full widths stand in when the note has no project. TextoProjeto overwrites
  // them, so its results are brought back to 15 and 40 columns afterwards.
  QString codigoProjeto(15, QLatin1Char(' ')), nomeProjeto(40, QLatin1Char(' '));
  if (codProj != 0) {
    TextoProjeto(codProj, codigoProjeto, nomeProjeto);
    codigoProjeto = AlinhaEsquerda(codigoProjeto, 15);
    nomeProjeto = AlinhaEsquerda(nomeProjeto, 40);
  }
  SetaVariavel(QStringLiteral("codprj"), codigoProjeto);
  SetaVariavel(QStringLiteral("desprj"), nomeProjeto);
  CarregaDistancia();

  if (tipMov == QLatin1String("P")) CarregaReceitaOtica(nuNota);
  CarregaICMSSimples(nuNota);
}

// Fills the variables of the conference in NumeroConferencia, with the twelve observation lines
// blanked before any text is broken into them. It uses its own query and closes it at the end,
// leaving the note's datasets as they were.
void TfrmFuncoesImpressao::CarregaConferencia() {
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obsconf%1").arg(i), LinhaObservacaoBranca);
  queConf->Close();
  queConf->ParamByName(QStringLiteral("NUCONF")).SetAsInteger(NumeroConferencia);
  queConf->Open();
  const QDateTime quando = os::ToQDateTime(queConf->FieldByName(QStringLiteral("DHCONF")).AsDateTime());
  SetaVariavel(QStringLiteral("nuconf"), notaImpressaoTexto(*queConf, "NUCONF").rightJustified(9));
  SetaVariavel(QStringLiteral("datconf"), quando.toString(QStringLiteral("dd/MM/yyyy")));
  SetaVariavel(QStringLiteral("horconf"), quando.toString(QStringLiteral("hh:mm:ss")));
  SetaVariavel(QStringLiteral("usuconf"),
               AlinhaEsquerda(notaImpressaoTexto(*queConf, "NOMEUSU").trimmed(), dm_.TamanhoNomeUsu));
  const db::Field& obs = queConf->FieldByName(QStringLiteral("OBSERVACAO"));
  if (!obs.IsNull() && !obs.AsString().isEmpty())
    QuebraObservacao(obs.AsString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))), QStringLiteral("obsconf"));
  queConf->Close();
}

// Leaves the e-mail subject in DescricaoOperacaoEmail, which the callers copy to EmailAssunto. It
// reads the open TGFCAB instead of its parameter, so AbreNota must have opened the same note.
void TfrmFuncoesImpressao::DescricaoOperacao(qint64 nuNota) {
  Q_UNUSED(nuNota);
  if (EmailAssuntoTOP) {
    // Both callers come here before CarregaNota, which is what opens TGFTOP for the note, so the
    // operation type has to be opened separately.
    AbreTOPModelo();
    QString texto = notaImpressaoTexto(*TGFTOP, "DESCROPER");
    const qint64 numNota = notaImpressaoInteiro(*TGFCAB, "NUMNOTA");
    // The number is added when there is one: "Venda" with number 15 becomes "Venda - (Nro: 15)",
    // and with number 0 it stays "Venda".
    if (numNota != 0) texto += QStringLiteral(" - (Nro: ") + QString::number(numNota) + QStringLiteral(")");
    DescricaoOperacaoEmail = texto;
  } else {
    DescricaoOperacaoEmail = TextoTipMov(TGFCAB->FieldByName(QStringLiteral("TIPMOV")));
  }
}

// Appends a row for each call, so sending a note twice leaves two entries. The time is the
// database server's, not this machine's.
void TfrmFuncoesImpressao::RegistraEnvioEmail(qint64 nuNota, const QString& endereco) {
  queTGFENV->Close();
  queTGFENV->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFENV->Open();
  queTGFENV->Append();
  queTGFENV->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFENV->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  queTGFENV->FieldByName(QStringLiteral("DHALTER")).SetAsDateTime(dm_.DataHoraServidor());
  queTGFENV->FieldByName(QStringLiteral("EMAIL")).SetAsString(endereco);
  queTGFENV->Post();
  queTGFENV->Close();
}

// Looks up how the documents of a numbering key are printed. False means that the key has no row
// and the output parameters are untouched. True does not promise a template: modelo can still be
// empty, so callers must test it.
bool TfrmFuncoesImpressao::ModeloNumeracao(const QString& chave, QString& impressora, bool& automatico,
                                          int& tipoImpressora, QString& modelo) {
  queNotaAdic->Close();
  queNotaAdic->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(chave);
  queNotaAdic->Open();
  if (queNotaAdic->IsEmpty()) {
    queNotaAdic->Close();
    return false;
  }
  automatico = notaImpressaoTexto(*queNotaAdic, "AUTOMATICO").trimmed() == QLatin1String("S");
  impressora = notaImpressaoTexto(*queNotaAdic, "IMPNOTA");
  modelo.clear();
  queTGFMON->Close();
  queTGFMON->ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(notaImpressaoInteiro(*queNotaAdic, "MODNOTAFIS"));
  queTGFMON->Open();
  if (!queTGFMON->IsEmpty()) modelo = notaImpressaoTexto(*queTGFMON, "CAMINHO").trimmed();
  queTGFMON->Close();
  // Without a registered path, the template comes from the chooser in RegistroModelosNota. If that
  // declines, modelo stays empty.
  if (modelo.isEmpty()) {
    QString escolhido;
    if (RegistroModelosNota::Instancia().Escolhe(escolhido)) modelo = escolhido.trimmed();
  }
  bool ok = false;
  // A type that is not a number, an empty one included, becomes type 1. The numbering query stays
  // open until this last column has been read.
  tipoImpressora = notaImpressaoTexto(*queNotaAdic, "TIPOIMPRESSORA").trimmed().toInt(&ok);
  if (!ok) tipoImpressora = 1;
  queNotaAdic->Close();
  return true;
}

// The conference sheet is a note print under the "NOTCONF" key with no extra condition.
void TfrmFuncoesImpressao::ImprimirConferencia(int nuConf, qint64 nuNota) {
  ImprimirNotaComItens(nuConf, nuNota, QStringLiteral("NOTCONF"), QString());
}

// Prints a note with its items joined to their conference counts. An item appears once for each
// matching TGFCOI row, with that row's count in QTD__CONF. The query is passed on through
// SqlItensSubstituto, which the template load picks up.
void TfrmFuncoesImpressao::ImprimirNotaComItens(int nuConf, qint64 nuNota, const QString& chaveNumeracao,
                                               const QString& condicaoExtra) {
  // The conference number is bound by its integer value; the extra
  // condition is the caller's own SQL text.
  QStringList sql{QStringLiteral("SELECT I.*"),
                  QStringLiteral(",COI.QTD AS QTD__CONF"),
                  QStringLiteral("FROM TGFITE I"),
                  QStringLiteral(", TGFCOI COI"),
                  QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
                  QStringLiteral("AND I.SEQUENCIA > 0"),
                  QStringLiteral("AND I.USOPROD <> 'S'")};
  // With number 0 the filter is left out, and the counts of every conference of the note take
  // part.
  if (nuConf != 0) sql << QStringLiteral("AND COI.NUCONF = %1").arg(nuConf);
  sql << QStringLiteral("AND COI.NUNOTAORIG = I.NUNOTA") << QStringLiteral("AND COI.SEQUENCIAORIG = I.SEQUENCIA");
  // Appended as it stands after the last condition, so the caller's text must bring its own
  // leading "AND".
  if (!condicaoExtra.isEmpty()) sql << condicaoExtra;
  // Kept so that both the normal and the failing path can put it back. A substitute left behind
  // would make the next ordinary note read its items through this join.
  const QStringList anterior = SqlItensSubstituto;
  SqlItensSubstituto = sql;
  try {
    QString impressora, modelo;
    bool automatico = false;
    int tipo = 1;
    // Without a numbering row, the automatic flag or a template, nothing is printed and no error
    // is raised.
    if (ModeloNumeracao(chaveNumeracao, impressora, automatico, tipo, modelo) && automatico && !modelo.isEmpty()) {
      NumeroConferencia = nuConf;
      try {
        ImprimirNota(modelo, impressora, nuNota, tipo, false, false, -1);
      } catch (...) {
        NumeroConferencia = -1;
        throw;
      }
      NumeroConferencia = -1;
    }
  } catch (...) {
    SqlItensSubstituto = anterior;
    throw;
  }
  SqlItensSubstituto = anterior;
}

// The destination as the printing compares it: the keywords ("EMAIL",
// "REGISTER:", "?", "PADRAO") and printer names in capitals, whatever case
// they came in; a file path (it has a '/') exactly as given, since paths
// tell case apart.
static QString notaImpressaoDestino(const QString& destino) {
  // "padrao" becomes "PADRAO" and "/tmp/Nota.txt" stays as given. "register:a/b" has a slash too,
  // but its prefix marks it as a keyword, so it goes to capitals.
  if (destino.contains(QLatin1Char('/')) &&
      destino.left(9).compare(QLatin1String("REGISTER:"), Qt::CaseInsensitive) != 0)
    return destino;
  return destino.toUpper();
}

// Prints one note with a template and then with any template chained to it; true means that at
// least one of them printed. An empty destination, a missing template, a cycle or an unknown note
// throws, while an e-mail left without an address returns false.
bool ImprimirNota(const QString& modelo, const QString& destino, qint64 nuNota, int tipoImpressora, bool comEmail,
                  bool assuntoEmail, int sequencia) {
  IniciaFuncoesImpressao();
  // Every call works on this one shared object, a chained call included, so whatever is needed
  // after the chained call has to be copied to local variables first.
  TfrmFuncoesImpressao& f = FuncoesImpressao();
  f.AssuntoEmail = assuntoEmail;
  if (destino.isEmpty()) throw Exception(QStringLiteral("Impressora não informada."));
  if (!QFileInfo::exists(modelo))
    throw Exception(QStringLiteral("O arquivo de modelo \"%1\" não existe!!!").arg(modelo));

  // A chain of templates that comes back to one printing in this call stops.
  const QString chaveModelo = QFileInfo(modelo).absoluteFilePath().toUpper();
  // The key is the absolute path in capitals, so a relative and a full spelling of the same
  // template match.
  QStringList& cadeia = notaImpressaoCadeia();
  if (cadeia.contains(chaveModelo))
    throw Exception(QStringLiteral("Modelos encadeados formam um ciclo: %1.").arg(modelo));
  cadeia.append(chaveModelo);
  struct Desempilha {
    QStringList& c;
    // Runs on every return and throw. Chained calls have removed their own entries by then, so the
    // last one is this call's.
    ~Desempilha() { c.removeLast(); }
  } desempilha{cadeia};

  TfrmFuncoesImpressao::Rastro().clear();
  f.Destino = notaImpressaoDestino(destino);
  // The name is taken from destino, not from the capitalised copy, so "register:Caixa1" reads the
  // value "Caixa1" in its own letter case. The type has to be settled before AbreNota, which picks
  // the control codes by it; a missing value gives 0, and so type 2's codes.
  if (f.Destino.left(9) == QLatin1String("REGISTER:"))
    f.TipoImpressora = static_cast<int>(os::SettingsStore::ReadInteger(
        TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora"), destino.mid(9, 200), 0));
  else
    f.TipoImpressora = tipoImpressora;

  TfrmFuncoesImpressao::Rastro() << QStringLiteral("Nota: ") + QString::number(nuNota) << QStringLiteral("Abre");
  f.AbreNota(nuNota);
  TfrmFuncoesImpressao::Rastro() << QStringLiteral("Se tem EMail");
  // Addresses left by an earlier document are dropped before this note's recipient is worked out.
  f.EmailEndereco.clear();
  f.ListaEmail.clear();

  const bool paraEmail = f.Destino == QLatin1String("EMAIL");
  QString endereco;
  // The address is looked up for a printer destination as well, since a note with an address also
  // gets the HTM template and a subject below. CarregaNota has not run yet, so the partner and the
  // contact are loaded here first.
  if (comEmail) {
    const int codParc = static_cast<int>(f.TGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger());
    const db::Field* contato = f.TGFCAB->FindField(QStringLiteral("CODCONTATO"));
    f.CarregaParceiro(codParc, QString());
    // The contact filler reads the note's one contact row, so the recipient
    // rule sees that contact's address.
    f.CarregaContato(codParc, contato && !contato->IsNull() ? static_cast<int>(contato->AsInteger()) : 0);
    f.DestinoEmailNota(endereco);
    // The list form is shown when e-mail is the destination and no address was found. A printer
    // destination goes on without one, and Cancel ends the call before anything is printed.
    if (paraEmail && endereco.isEmpty()) {
      if (!notaImpressaoEscolheListaEmail(f, codParc)) return false;
      endereco = f.ListaEmail;
    }
  }
  // "EMAIL" without an address has nowhere to go.
  if (paraEmail && endereco.isEmpty()) return false;

  bool impresso = false;
  QString outroModelo, outraImpressora, modeloLaudo, impressoraLaudo;
  {
    // The block ends before the chained print, so the previous filler, subject and address are
    // back in place when the nested call saves and replaces them itself.
    NotaImpressaoDocumento documento(f);
    QString arquivo = modelo;
    // An address is what decides here, not the destination. The template changes to its HTM twin
    // if there is one, and the subject comes from the operation.
    if (!endereco.isEmpty()) {
      arquivo = notaImpressaoGemeoHTM(modelo);
      f.DescricaoOperacao(nuNota);
      f.EmailAssunto = f.DescricaoOperacaoEmail;
      f.AssuntoVazio = assuntoEmail;
    }
    f.EmailEndereco = endereco;
    QStringList linhas;
    notaImpressaoCarregaModelo(f, arquivo, linhas, sequencia, nuNota);
    f.CarregaNota();
    impresso = f.ImprimeDocumento(linhas);
    // Copied now because the chained call loads its own template into the same object.
    outroModelo = f.OutroModelo;
    outraImpressora = f.OutraImpressora;
    // A chained template's load resets the batch-report lines: keep this one's.
    modeloLaudo = f.ModeloLaudo;
    impressoraLaudo = f.ImpressoraLaudo;
  }
  // The chained call is the left operand, so it runs even when this document has already printed;
  // on the right, the || would skip it. Its template is checked against the chain that still holds
  // this one.
  if (!outroModelo.isEmpty())
    impresso = ImprimirNota(outroModelo, outraImpressora, nuNota, tipoImpressora, comEmail, assuntoEmail, -1) ||
               impresso;
  // The batch reports of the note's batch items (nothing without a
  // batch-report template or MODLAUDOPROLOT).
  f.ModeloLaudo = modeloLaudo;
  f.ImpressoraLaudo = impressoraLaudo;
  // Runs whether or not the note printed, and after the chained template, with this template's
  // report settings put back.
  f.ImprimirLaudosNota(nuNota, 0, QStringLiteral(" "));
  return impresso;
}

// Sends a note to one given address without the list form, and records the sending. It prints this
// one template: a chained template and the batch reports belong to ImprimirNota. A missing
// template throws, while a blank address returns false before the note is opened.
bool EnviarNotaEmail(const QString& modelo, const QString& endereco, qint64 nuNota) {
  if (!QFileInfo::exists(modelo))
    throw Exception(QStringLiteral("Não encontramos o arquivo de modelo \"%1\"!").arg(modelo));
  const QString arquivo = notaImpressaoGemeoHTM(modelo);
  IniciaFuncoesImpressao();
  TfrmFuncoesImpressao& f = FuncoesImpressao();
  if (endereco.trimmed().isEmpty()) return false;
  // Created before the address and subject are set below, so it saves the previous ones and puts
  // them back on return or throw.
  NotaImpressaoDocumento documento(f);
  f.Destino = QStringLiteral("EMAIL");
  f.EmailEndereco = endereco;
  f.AbreNota(nuNota);
  f.DescricaoOperacao(nuNota);
  f.EmailAssunto = f.DescricaoOperacaoEmail;
  QStringList linhas;
  notaImpressaoCarregaModelo(f, arquivo, linhas, -1, nuNota);
  f.CarregaNota();
  TdmEmail& email = DmEmail(f.Dm());
  // The e-mail module outlives this call, so its message setting is saved, switched off for the
  // sending and put back on both the normal and the failing path.
  const bool mostra = email.MostraMensagens;
  email.MostraMensagens = false;
  bool enviado = false;
  try {
    enviado = f.ImprimeDocumento(linhas);
  } catch (...) {
    email.MostraMensagens = mostra;
    throw;
  }
  email.MostraMensagens = mostra;
  // A failed sending leaves no entry. The entry is written after the mail has gone, so an error
  // here reaches the caller even though the note was sent.
  if (enviado) f.RegistraEnvioEmail(nuNota, endereco);
  return enviado;
}
