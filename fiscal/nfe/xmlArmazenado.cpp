// The XML documents of a note kept in TGFNFE (as sent, the protocols and
// the processed forms for the recipient), their files in the work folder
// (optionally zipped), and the e-mails of an approved and of a cancelled
// note with the XML attached and an HTML body.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <zip.h>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dmEmail.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {
namespace xmlArmazenado {

// The processed document built when a protocol column is stored: the
// "as sent" column it joins, the processed column and the root element.
struct TProcessado {
  const char *Protocolo, *Enviado, *Processado, *Raiz;
};
// Each protocol column appears once here, so GravaXMLProcessado builds at most one processed
// document per call. Enviado and Processado go to column lookups and SQL as they stand, so both
// must be real TGFNFE columns.
constexpr TProcessado kProcessados[] = {{"XMLPROTAUTNOT", "XML", "XMLENVCLI", "nfeProc"},
                                        {"XMLPROTCANC", "XMLCANC", "XMLENVCLICANC", "procCancNFe"},
                                        {"XMLPROTAUTCARTA", "XMLENVCARTA", "XMLENVCLICARTA", "procEventoNFe"}};

const char* const kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
// Shared by the bands of the HTML body and the drawn logo, so that the two match.
const char* const kCorFaixa = "#00863C";

// A text for the HTML body: the markup characters escaped, and the
// characters the declared charset (ISO-8859-1) lacks as references.
QString Html(const QString& t) {
  QString r;
  for (QChar c : t) {
    switch (c.unicode()) {
      case '&': r += QStringLiteral("&amp;"); break;
      case '<': r += QStringLiteral("&lt;"); break;
      case '>': r += QStringLiteral("&gt;"); break;
      case '"': r += QStringLiteral("&quot;"); break;
      default:
        // ISO-8859-1 ends at 0xFF, so "ç" (0xE7) passes as it is, while a dash U+2013 becomes
        // "&#8211;".
        if (c.unicode() > 0xFF)
          r += QStringLiteral("&#%1;").arg(c.unicode());
        else
          r += c;
    }
  }
  return r;
}

// The program's own logo for the e-mail body, drawn once into the work
// folder when the program's folder has none: nothing is downloaded.
QString LogoPadrao(const QString& pasta) {
  const QString arquivo = QDir(pasta).filePath(QStringLiteral("logo_nfe.png"));
  // A file left by an earlier call is reused as it is; a change to the drawing below shows up once
  // the old file is gone.
  if (QFileInfo::exists(arquivo)) return arquivo;
  // 151 x 37 are also the width and height written in the img tag of MontaCorpoEmailNFe. The text
  // takes the top 29 rows and the band the last 8.
  QImage img(151, 37, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.fillRect(0, 29, 151, 8, QColor(QString::fromLatin1(kCorFaixa)));
  p.setPen(QColor(QString::fromLatin1(kCorFaixa)));
  p.drawText(QRect(0, 0, 151, 29), Qt::AlignCenter, QStringLiteral("NF-e"));
  p.end();
  // An empty result means no logo: the body then gets an empty cell and the message no image part.
  return img.save(arquivo, "PNG") ? arquivo : QString();
}

}  // namespace xmlArmazenado
}  // namespace

const QStringList& TdmNFEFiscal::ColunasXML() {
  // Three groups of three: as sent, protocol, processed, for the note, its cancellation and its
  // correction letter. The match is case-sensitive.
  static const QStringList colunas{
      QStringLiteral("XML"),           QStringLiteral("XMLPROTAUTNOT"), QStringLiteral("XMLENVCLI"),
      QStringLiteral("XMLCANC"),       QStringLiteral("XMLPROTCANC"),   QStringLiteral("XMLENVCLICANC"),
      QStringLiteral("XMLENVCARTA"),   QStringLiteral("XMLPROTAUTCARTA"), QStringLiteral("XMLENVCLICARTA")};
  return colunas;
}

// Column names are pasted into the SQL text, since a bind parameter cannot stand for a column.
// This check has to run before such a statement is built from a caller's value.
void TdmNFEFiscal::ValidaColunaXML(const QString& coluna) {
  if (!ColunasXML().contains(coluna))
    throw Exception(QStringLiteral("Coluna \"%1\" não é uma coluna de XML da NF-e.").arg(coluna));
}

// Stores one document in its column, creating the note's row if needed. The column is checked
// first, so a bad name throws even with an empty text; an empty text then returns false and leaves
// what is stored untouched. The key is written with a new row and ignored when the row exists.
bool TdmNFEFiscal::GravaXML(qint64 nuNota, const QString& chave, const QString& xml, const QString& coluna) {
  ValidaColunaXML(coluna);
  if (xml.isEmpty()) return false;
  db::Connection& c = dm_.dba;
  // A short transaction of its own, or a savepoint in the caller's.
  db::Transaction t(c);
  // The lock is asked for with the read, so that the choice between UPDATE and INSERT still holds
  // when the statement runs.
  const bool existe = !conv::Linhas(c, QStringLiteral("SELECT NUNOTA FROM TGFNFE WHERE NUNOTA = :NUNOTA") +
                                           c.GetDialect().RowLockSql(),
                                    conv::Nota(nuNota), true)
                           .isEmpty();
  auto atualiza = [&] {
    c.ExecSQL(QStringLiteral("UPDATE TGFNFE SET %1 = :XML WHERE NUNOTA = :NUNOTA").arg(coluna),
              {{QStringLiteral("XML"), conv::Txt(xml)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  };
  // A row seen at the first read is the ordinary case: its column is replaced without comparing
  // the old text. The comparison below is kept for a row that appeared in between.
  if (existe) {
    atualiza();
  } else {
    // No row to lock yet: another session may store the note's first
    // document at the same moment. Its row is then locked and read again,
    // and its document is never written over.
    if (AntesDeInserirXML) AntesDeInserirXML();
    try {
      // The inner transaction confines a failed INSERT. It is destroyed uncommitted before the
      // handler runs, so the handler goes on working inside t.
      db::Transaction ponto(c);
      c.ExecSQL(QStringLiteral("INSERT INTO TGFNFE (NUNOTA, CHAVENFE, %1) VALUES (:NUNOTA, :CHAVENFE, :XML)").arg(coluna),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                 {QStringLiteral("CHAVENFE"), conv::Txt(chave)},
                 {QStringLiteral("XML"), conv::Txt(xml)}});
      ponto.Commit();
    } catch (const db::EKeyViolation&) {
      // The column is read under the alias XML, so the lookup below is the same whichever column
      // is being stored.
      const QList<QVariantMap> outra = conv::Linhas(
          c, QStringLiteral("SELECT %1 AS XML FROM TGFNFE WHERE NUNOTA = :NUNOTA").arg(coluna) + c.GetDialect().RowLockSql(),
          conv::Nota(nuNota), true);
      const QString gravado = outra.isEmpty() ? QString() : outra.first().value(QStringLiteral("XML")).toString();
      // Three outcomes: the other session filled another column and this one is empty, so it is
      // updated; it stored the same text, so nothing is left to do; or the texts differ, and the
      // exception leaves the other one in place.
      if (gravado.isEmpty())
        atualiza();
      else if (gravado != xml)
        throw Exception(QStringLiteral("O XML (%1) da nota de número único %2 já foi gravado por outra sessão.")
                            .arg(coluna)
                            .arg(nuNota));
    }
  }
  t.Commit();
  return true;
}

// Stores a document and, when the column is a protocol, also joins it to the document as sent and
// stores the processed form. Returns true once the document itself is stored, even if no processed
// form was built; false means the text was empty.
bool TdmNFEFiscal::GravaXMLProcessado(qint64 nuNota, const QString& chave, const QString& xml, const QString& coluna,
                                      const QString& versao) {
  using namespace xmlArmazenado;
  ValidaColunaXML(coluna);
  if (xml.isEmpty()) return false;
  db::Connection& c = dm_.dba;
  // Spans GravaXML, which opens its own transaction inside this one, so that the protocol and the
  // processed form are committed together.
  db::Transaction t(c);
  // The whole row is read because the column needed depends on the table entry. An empty list
  // means the note has no row yet; GravaXML then creates it, and there is nothing to join.
  const QList<QVariantMap> antes = conv::Linhas(
      c, QStringLiteral("SELECT * FROM TGFNFE WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(), conv::Nota(nuNota),
      true);
  GravaXML(nuNota, chave, xml, coluna);
  for (const TProcessado& p : kProcessados) {
    if (coluna != QLatin1String(p.Protocolo)) continue;
    const QString enviado = antes.isEmpty() ? QString() : antes.first().value(QLatin1String(p.Enviado)).toString();
    // Without the document as sent there is nothing to wrap: the protocol stays stored and the
    // processed column keeps its value.
    if (enviado.isEmpty()) continue;
    const QString raiz = QLatin1String(p.Raiz);
    const QString cr = QStringLiteral("\r");
    // The result is the declaration, the root's opening tag, the document as sent, the protocol
    // and the closing tag, separated by carriage returns. versao is placed inside the opening tag
    // unchanged, so it must be a complete attribute with its quotes. Neither inner document may
    // carry an XML declaration of its own, as XML allows one just at the start. The nfeProc root
    // alone gets a blank after its ">".
    const QString processado = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + cr + QLatin1Char('<') +
                               raiz + QStringLiteral(" xmlns=\"%1\" ").arg(QLatin1String(kNamespaceNFe)) + versao +
                               (raiz == QLatin1String("nfeProc") ? QStringLiteral("> ") : QStringLiteral(">")) + cr +
                               enviado + cr + xml + cr + QStringLiteral("</") + raiz + QLatin1Char('>');
    // A plain UPDATE is enough: a non-empty document as sent proves that the row was already
    // there. The column comes from the constant table, so it needs no ValidaColunaXML.
    c.ExecSQL(QStringLiteral("UPDATE TGFNFE SET %1 = :XML WHERE NUNOTA = :NUNOTA").arg(QLatin1String(p.Processado)),
              {{QStringLiteral("XML"), conv::Txt(processado)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  }
  t.Commit();
  return true;
}

// The configured folder wins over the temporary one. Both the XML files and the drawn logo are
// written here.
QString TdmNFEFiscal::PastaTrabalho() {
  if (!PastaArquivosXML.isEmpty()) return PastaArquivosXML;
  return dm_.DiretorioTemporario();
}

QString TdmNFEFiscal::ArquivoXMLNota(const QVariantMap& linha, const QString& coluna) {
  QString sufixo;
  // The suffix keeps the documents of one key apart: key 123 gives 123-nfe.xml, 123-can.xml and
  // 123-cce.xml.
  if (coluna == QLatin1String("XMLENVCLI")) sufixo = QStringLiteral("-nfe");
  else if (coluna == QLatin1String("XMLENVCLICANC")) sufixo = QStringLiteral("-can");
  else if (coluna == QLatin1String("XMLENVCLICARTA")) sufixo = QStringLiteral("-cce");
  else return QString();
  const QString chave = linha.value(QStringLiteral("CHAVENFE")).toString().trimmed();
  // The key names the file: digits only.
  if (chave.isEmpty() || SoDigitos(chave) != chave) return QString();
  const QString base = QDir(PastaTrabalho()).filePath(chave + sufixo);
  const QString arquivo = base + QStringLiteral(".xml");
  // The previous copy goes first, so that a failure to open the new one does not leave an old
  // document under this name.
  QFile::remove(arquivo);
  {
    // The inner block closes the file, and so flushes it, before the zip code below reads it.
    QFile f(arquivo);
    // UTF-8 agrees with the declaration GravaXMLProcessado writes. The size compared below is in
    // bytes, not characters, as accented letters take two.
    const QByteArray dados = linha.value(coluna).toString().toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size()) return QString();
  }
  // Zipping is the partner's choice, marked by "Z". From here on a failure falls back to the plain
  // file, which is already written, instead of losing the attachment.
  if (linha.value(QStringLiteral("TIPANEXONFE")).toString().trimmed() != QLatin1String("Z")) return arquivo;
  const QString zipado = base + QStringLiteral(".Zip");
  QFile::remove(zipado);
  int erro = 0;
  zip_t* z = zip_open(QFile::encodeName(zipado).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  if (!z) return arquivo;
  // Offset 0 and length -1 mean the whole file. libzip reads it when the archive is closed, so the
  // .xml must stay in place until then.
  zip_source_t* fonte = zip_source_file(z, QFile::encodeName(arquivo).constData(), 0, -1);
  bool ok = fonte != nullptr;
  zip_int64_t indice = -1;
  if (ok) {
    // The entry gets the bare file name, without the work folder's path. Once added, the source
    // belongs to the archive.
    indice = zip_file_add(z, QFile::encodeName(QFileInfo(arquivo).fileName()).constData(), fonte, ZIP_FL_OVERWRITE);
    if (indice < 0) {
      // A source that was not accepted still belongs to the caller and must be freed here.
      zip_source_free(fonte);
      ok = false;
    }
  }
  if (ok) zip_set_file_compression(z, static_cast<zip_uint64_t>(indice), ZIP_CM_DEFLATE, 9);
  if (!ok) {
    // Drops the archive handle without writing anything.
    zip_discard(z);
    QFile::remove(zipado);
    return arquivo;
  }
  // The archive is really written here. When zip_close fails the handle stays open, so it still
  // has to be discarded.
  if (zip_close(z) != 0) {
    zip_discard(z);
    QFile::remove(zipado);
    return arquivo;
  }
  // The archive must read back whole; else the plain file goes.
  zip_t* leitura = zip_open(QFile::encodeName(zipado).constData(), ZIP_CHECKCONS | ZIP_RDONLY, &erro);
  if (!leitura) return arquivo;
  zip_close(leitura);
  return zipado;
}

// Chooses the mask by length: under 12 characters it is a CPF, otherwise a CNPJ. Leading zeros
// lost by the stored number are put back; an empty number stays empty.
QString TdmNFEFiscal::FormataCNPJCPF(const QString& numero) {
  const QString n = numero.trimmed();
  if (n.isEmpty()) return QString();
  if (n.size() < 12) {
    // Ten digits, 1234567890, become 01234567890 and then 012.345.678-90.
    const QString d = n.rightJustified(11, QLatin1Char('0')).left(11);
    return d.mid(0, 3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') + d.mid(9, 2);
  }
  // Thirteen digits, 1234567000195, become 01234567000195 and then 01.234.567/0001-95.
  const QString d = n.rightJustified(14, QLatin1Char('0')).left(14);
  return d.mid(0, 2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') +
         d.mid(8, 4) + QLatin1Char('-') + d.mid(12, 2);
}

// Splits an address field into ListaEmails, taking both ";" and "," as separators: "A; B;" gives A
// and B. With substitui the list is cleared even when the field is empty, so an empty list
// afterwards means that nothing was filled in. Repeated addresses are kept.
void TdmNFEFiscal::AdicionaEmails(const QString& enderecos, bool substitui) {
  QString t = enderecos;
  t.remove(QLatin1Char(' '));
  t.replace(QLatin1Char(';'), QLatin1Char(','));
  if (substitui) ListaEmails.clear();
  for (const QString& e : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) ListaEmails << e;
}

// The configured logo comes first, then logo_nfe.png beside the program, then the drawn one. A
// configured path that does not exist is passed over silently.
QString TdmNFEFiscal::ArquivoLogoEmail() {
  using namespace xmlArmazenado;
  if (!LogoEmail.isEmpty() && QFileInfo::exists(LogoEmail)) return LogoEmail;
  const QString doPrograma = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("logo_nfe.png"));
  if (QFileInfo::exists(doPrograma)) return doPrograma;
  return LogoPadrao(PastaTrabalho());
}

// Fills the message with the HTML body, the inline logo and the attachments. The lines go in as
// HTML, unescaped, because the callers put line breaks in them; data inside them must have passed
// through Html already.
void TdmNFEFiscal::MontaCorpoEmailNFe(const QStringList& linhas, const QStringList& anexos, TMensagemEmail& mensagem) {
  using namespace xmlArmazenado;
  const QString logo = ArquivoLogoEmail();
  // The same name goes into the "cid:" reference and the inline part, and the two must stay equal
  // for the image to appear in the body.
  const QString nomeLogo = QFileInfo(logo).fileName();
  const QString faixa = QStringLiteral("<td colspan=\"2\" style=\"background-color: %1; height: 4px;\"></td>")
                            .arg(QLatin1String(kCorFaixa));
  QStringList h;
  // The charset declared in this head is the one Html escapes for; changing it means changing the
  // 0xFF limit there too.
  h << QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"pt_BR\" lang=\"pt_BR\">")
    << QStringLiteral("<head>")
    << QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\" />")
    << QStringLiteral("<title>Nota fiscal eletrônica</title>") << QStringLiteral("</head>")
    << QStringLiteral("<body>") << QStringLiteral("<table align=\"center%\" width=\"100%\">") << QStringLiteral("<tr>")
    << QStringLiteral("<td colspan=\"2\">");
  for (const QString& l : linhas) h << QStringLiteral("<span>") << l << QStringLiteral("</span><br />");
  h << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("<tr>") << faixa << QStringLiteral("</tr>")
    << QStringLiteral("<tr style=\"height: 80px;\">")
    << QStringLiteral("<td>Powered by %1</td>").arg(Html(RodapeEmail))
    << (nomeLogo.isEmpty() ? QStringLiteral("<td></td>")
                           : QStringLiteral("<td><img src=\"cid:%1\" width=\"151\" height=\"37\" align=\"right\" /></td>")
                                 .arg(nomeLogo))
    << QStringLiteral("</tr>") << QStringLiteral("<tr>") << faixa << QStringLiteral("</tr>") << QStringLiteral("</table>")
    << QStringLiteral("</body>") << QStringLiteral("</html>");
  // The message object belongs to the mail module and is used again for the next e-mail, so
  // earlier parts must be cleared before new ones are appended.
  mensagem.Limpa();
  mensagem.ContentType = QStringLiteral("text/html");
  mensagem.Corpo = h;
  if (!nomeLogo.isEmpty())
    mensagem.Partes << TMensagemEmail::TParte{logo, QStringLiteral("image/png"), QStringLiteral("inline"), nomeLogo};
  for (const QString& a : anexos)
    mensagem.Partes << TMensagemEmail::TParte{a, QStringLiteral("text/xml"), QStringLiteral("attachment"), QString()};
}

// Sends one prepared e-mail through the mail module. Its settings are changed for this send alone
// and put back on success and on failure, so the order is save, change, build, send, restore.
void TdmNFEFiscal::EnviaEmailNota(const TEmailNota& e) {
  using namespace xmlArmazenado;
  TdmEmail& correio = DmEmail(dm_);
  const bool avisava = correio.MostraMensagens;
  const QString outlookPad = correio.SMTP.MailOutlookPad, outlookEnv = correio.SMTP.MailOutlookEnv;
  // With VURZA the desktop mail program is never used for these e-mails.
  if (Vurza) correio.SMTP.MailOutlookPad = correio.SMTP.MailOutlookEnv = QStringLiteral("N");
  // Called on both ways out. MensagemPronta goes back to false rather than to a saved value, so
  // the flag does not outlive this message.
  auto restaura = [&] {
    correio.MensagemPronta = false;
    correio.MostraMensagens = avisava;
    correio.SMTP.MailOutlookPad = outlookPad;
    correio.SMTP.MailOutlookEnv = outlookEnv;
  };
  correio.MostraMensagens = false;
  try {
    TInfoEmail info;
    info.Assunto = e.Assunto;
    info.NomeRemetente = dm_.NomeUsuLogado;
    info.EmailRemetente = e.Remetente;
    // The first address is the main recipient and the rest go as others. The callers throw on an
    // empty list before coming here.
    info.Destinatario = e.Destinatarios.value(0);
    info.OutrosDestinatarios = e.Destinatarios.mid(1);
    info.Mensagem = QStringList{e.Linha};
    info.Anexos = e.Anexos;
    // The body must be complete in IdMessage before MensagemPronta is set and EnviaEmail is
    // called.
    MontaCorpoEmailNFe(info.Mensagem, e.Anexos, correio.IdMessage);
    correio.MensagemPronta = true;
    correio.EnviaEmail(info);
  } catch (...) {
    // The settings are restored before the exception goes on, so the caller receives the original
    // error with the module as it was.
    restaura();
    throw;
  }
  restaura();
}

// Sends the approved note's XML, and its correction letter if there is one, to the partner and the
// carrier. A note that does not qualify, or a company not using NF-e, ends quietly; a missing
// address throws. The second parameter is not used.
void TdmNFEFiscal::EnviaEmailXML(qint64 nuNota, int) {
  using namespace xmlArmazenado;
  // The joins to TGFNFE and TGFPAR are required, while those to the company tables are not: a note
  // without a company row still comes back, and is then judged by its empty NFE value.
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.SERIENOTA, CAB.CHAVENFE, CAB.CODEMP, CAB.CODPARCTRANSP, "
                     "PAR.RAZAOSOCIAL, PAR.NOMEPARC, PAR.CGC_CPF, PAR.EMAILNFE, PAR.TIPANEXONFE, EMP.RAZAOSOCIAL AS "
                     "RAZAOEMP, EMP.EMAIL AS EMAILEMP, GEMP.NFE, NFE.XMLENVCLI, NFE.XMLENVCLICARTA FROM TGFCAB CAB "
                     "JOIN TGFNFE NFE ON NFE.NUNOTA = CAB.NUNOTA JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC "
                     "LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP LEFT JOIN TGFEMP GEMP ON GEMP.CODEMP = CAB.CODEMP "
                     "WHERE CAB.NUNOTA = :NUNOTA AND CAB.STATUSNFE = 'A' AND NFE.XML IS NOT NULL"),
      conv::Nota(nuNota), true);
  if (l.isEmpty()) return;
  const QVariantMap& n = l.first();
  const QString nfe = conv::Texto(n, "NFE");
  if (!TDmTSI::EmpresaUsaNFe(nfe)) return;
  // ListaEmails serves first to split the company's own field; its first address becomes the
  // sender, and the list is then refilled with the recipients.
  AdicionaEmails(conv::Texto(n, "EMAILEMP"), true);
  if (ListaEmails.isEmpty() || ListaEmails.first().isEmpty())
    throw Exception(QStringLiteral("Nota de Nro.Único %1. E-mail da empresa não está preenchido.").arg(nuNota));
  const QString remetente = ListaEmails.first();
  // With NFE equal to "2" the e-mail goes to the sender's own address, and neither the partner nor
  // the carrier receives it.
  if (nfe != QLatin1String("2")) {
    AdicionaEmails(conv::Texto(n, "EMAILNFE"), true);
    // Zero means no carrier. Its addresses are added to the partner's, so one of the two being
    // filled in is enough to pass the check below.
    const qint64 transp = conv::Inteiro(n, "CODPARCTRANSP");
    if (transp != 0)
      AdicionaEmails(dm_.dba
                         .SelectValue(QStringLiteral("SELECT EMAILNFE FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                      {{QStringLiteral("CODPARC"), conv::Int(transp)}})
                         .toString(),
                     false);
  } else {
    AdicionaEmails(remetente, true);
  }
  if (ListaEmails.isEmpty())
    throw Exception(
        QStringLiteral("Nota de Nro.Único %1. E-mail do parceiro ou da transportadora não está preenchido.").arg(nuNota));
  TEmailNota e;
  e.Remetente = remetente;
  e.Destinatarios = ListaEmails;
  // Each processed form present becomes an attachment; one whose file could not be written is left
  // out and the e-mail still goes.
  for (const char* coluna : {"XMLENVCLI", "XMLENVCLICARTA"})
    if (!n.value(QLatin1String(coluna)).toString().isEmpty()) {
      const QString a = ArquivoXMLNota(n, QLatin1String(coluna));
      if (!a.isEmpty()) e.Anexos << a;
    }
  const bool carta = !n.value(QStringLiteral("XMLENVCLICARTA")).toString().isEmpty();
  // Without a letter, note 123 of company X gives: "NF-e" gerada por: X - Nota Fiscal nro: 123.
  e.Assunto = (carta ? QStringLiteral("\"NF-e\" e \"CC-e\" geradas") : QStringLiteral("\"NF-e\" gerada")) +
              QStringLiteral(" por: ") + conv::Texto(n, "RAZAOEMP") + QStringLiteral(" - Nota Fiscal nro: ") +
              QString::number(conv::Inteiro(n, "NUMNOTA"));
  // The trade name stands in when the partner has no registered name.
  QString destinatario = conv::Texto(n, "RAZAOSOCIAL");
  if (destinatario.isEmpty()) destinatario = conv::Texto(n, "NOMEPARC");
  // The seven values go in one arg call, which replaces them in a single pass: a "%1" inside a
  // company name stays text. With chained calls it would be taken for a placeholder. The values
  // read from the note pass through Html, since the line itself is markup.
  e.Linha = QStringLiteral("Mensagem referente a Nota Fiscal Eletrônica Nacional de número/Série [%1/%2] emitida por %3 "
                           "para %4 - CNPJ/CPF [%5]. <br>Para verificar a autorização da SEFAZ referente à nota acima "
                           "mencionada, acesse o site %6 informando a chave de acesso NFe%7. <br>")
                .arg(Html(QString::number(conv::Inteiro(n, "NUMNOTA"))), Html(conv::Texto(n, "SERIENOTA")),
                     Html(conv::Texto(n, "RAZAOEMP")), Html(destinatario), Html(FormataCNPJCPF(conv::Texto(n, "CGC_CPF"))),
                     PortalNacionalNFe, Html(conv::Texto(n, "CHAVENFE")));
  if (carta) e.Linha += QStringLiteral("<br><br> Essa nota fiscal possui Carta de Correção e o XML está em anexo. <br>");
  EnviaEmailNota(e);
}

// The cancellation counterpart of EnviaEmailXML: it reads the note from TGFCAN and attaches the
// processed cancellation. The carrier is not among the recipients here.
void TdmNFEFiscal::EnviaEmailCancelamento(qint64 nuNota) {
  using namespace xmlArmazenado;
  // A cancellation without its processed XML or without a key yields no row, and so no e-mail and
  // no error.
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAN.NUNOTA, CAN.NUMNOTA, CAN.SERIENOTA, CAN.CHAVENFE, PAR.RAZAOSOCIAL, PAR.NOMEPARC, "
                     "PAR.CGC_CPF, PAR.EMAILNFE, PAR.TIPANEXONFE, EMP.RAZAOSOCIAL AS RAZAOEMP, EMP.EMAIL AS EMAILEMP, "
                     "GEMP.NFE, NFE.XMLENVCLICANC FROM TGFCAN CAN JOIN TGFNFE NFE ON NFE.NUNOTA = CAN.NUNOTA "
                     "JOIN TGFPAR PAR ON PAR.CODPARC = CAN.CODPARC LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAN.CODEMP "
                     "LEFT JOIN TGFEMP GEMP ON GEMP.CODEMP = CAN.CODEMP WHERE CAN.NUNOTA = :NUNOTA AND "
                     "CAN.CHAVENFE IS NOT NULL AND NFE.XMLENVCLICANC IS NOT NULL"),
      conv::Nota(nuNota), true);
  if (l.isEmpty()) return;
  const QVariantMap& n = l.first();
  const QString nfe = conv::Texto(n, "NFE");
  if (!TDmTSI::EmpresaUsaNFe(nfe)) return;
  AdicionaEmails(conv::Texto(n, "EMAILEMP"), true);
  if (ListaEmails.isEmpty() || ListaEmails.first().isEmpty())
    throw Exception(QStringLiteral("Nota de Nro.Único %1. E-mail da empresa não está preenchido.").arg(nuNota));
  const QString remetente = ListaEmails.first();
  // The sender is copied out before this call because the list is cleared here. The same rule for
  // "2" applies as for an approved note.
  AdicionaEmails(nfe != QLatin1String("2") ? conv::Texto(n, "EMAILNFE") : remetente, true);
  if (ListaEmails.isEmpty())
    throw Exception(QStringLiteral("Nota de Nro.Único %1. E-mail do parceiro não está preenchido.").arg(nuNota));
  TEmailNota e;
  e.Remetente = remetente;
  e.Destinatarios = ListaEmails;
  // The file gets the "-can" suffix, so it does not replace the approved note's file of the same
  // key.
  const QString a = ArquivoXMLNota(n, QStringLiteral("XMLENVCLICANC"));
  if (!a.isEmpty()) e.Anexos << a;
  e.Assunto = QStringLiteral("NF-e CANCELADA por: ") + conv::Texto(n, "RAZAOEMP") +
              QStringLiteral(" - Nota Fiscal nro: ") + QString::number(conv::Inteiro(n, "NUMNOTA"));
  QString destinatario = conv::Texto(n, "RAZAOSOCIAL");
  if (destinatario.isEmpty()) destinatario = conv::Texto(n, "NOMEPARC");
  e.Linha = QStringLiteral("Mensagem referente a Nota Fiscal Eletrônica Nacional de número/Série [%1/%2] CANCELADA por "
                           "%3 para %4 - CNPJ/CPF [%5]. <br>Para verificar a autorização da SEFAZ referente à nota acima "
                           "mencionada, acesse o site %6 informando a chave de acesso NFe%7. <br>")
                .arg(Html(QString::number(conv::Inteiro(n, "NUMNOTA"))), Html(conv::Texto(n, "SERIENOTA")),
                     Html(conv::Texto(n, "RAZAOEMP")), Html(destinatario), Html(FormataCNPJCPF(conv::Texto(n, "CGC_CPF"))),
                     PortalNacionalNFe, Html(conv::Texto(n, "CHAVENFE")));
  EnviaEmailNota(e);
}
