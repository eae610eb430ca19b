// Output of rendered pages: where a page goes (printer, port, share, file,
// HTML page), the print log and the note-number guard, the e-mail of a
// collected document, the e-mail recipient of a note and the boleto model of
// a bank account.
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>

#include "base/DmTSI.h"
#include "base/dmEmail.h"
#include "base/forms/frmMsg_F12.h"
#include "base/forms/frmPrn.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "print/codigoBarras.h"
#include "print/dmImpressoraImpressao.h"
#include "print/frmFuncoesImpressao.h"
#include "print/saidaHTML.h"

// ---- the HTML output service -------------------------------------------------------

namespace {

// Process-wide holder of the HTML output: the factory that can build it and the one instance in
// use. The instance may be null between uses, and SaidaHTML() fills it on demand.
struct SaidaHTMLServico {
  std::function<std::unique_ptr<TSaidaHTML>()> fabrica;
  std::unique_ptr<TSaidaHTML> saida;
};

SaidaHTMLServico& ServicoSaidaHTML() {
  static SaidaHTMLServico s;
  return s;
}

}  // namespace

// Builds the output on the first call and hands out the same object afterwards. A factory that
// returns null falls back to the plain TSaidaHTML, so the reference is always valid on return. It
// stays valid only until DefineFabricaSaidaHTML() or InstalaSaidaHTML() replaces the instance, so
// callers should not keep it.
TSaidaHTML& SaidaHTML() {
  SaidaHTMLServico& s = ServicoSaidaHTML();
  if (!s.saida) s.saida = s.fabrica ? s.fabrica() : std::make_unique<TSaidaHTML>();
  if (!s.saida) s.saida = std::make_unique<TSaidaHTML>();
  return *s.saida;
}

void DefineFabricaSaidaHTML(std::function<std::unique_ptr<TSaidaHTML>()> fabrica) {
  SaidaHTMLServico& s = ServicoSaidaHTML();
  s.fabrica = std::move(fabrica);
  // Dropping the current instance makes the next SaidaHTML() call go through the new factory.
  s.saida.reset();
}

// Puts a ready instance in place without touching the factory. Passing null discards the current
// one, and the next SaidaHTML() call builds another.
void InstalaSaidaHTML(std::unique_ptr<TSaidaHTML> saida) { ServicoSaidaHTML().saida = std::move(saida); }

// ---- datasets -----------------------------------------------------------------------

void TfrmFuncoesImpressao::CriaConsultasSaida() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  queTSICTA = nova("queTSICTA");
  // Can return both the account asked for and its bank's default account; ModeloBoletoConta()
  // reads only the first row. With account 7 asked and 3 as default, 7 sorts first (rank 0 against
  // 1); if 7 does not exist, 3 becomes the first row and serves as fallback.
  queTSICTA->SQL = QStringList{
      QStringLiteral("SELECT"),
      QStringLiteral("C.CODCTABCOINT, C.CODBCO, C.CODCTABCO, C.DESCRICAO, C.CARTEIRA, C.CLASSE, C.CONVENIO,"),
      QStringLiteral("C.EMITEBOLETA, C.IMPBOLETA, C.MODBOLETA, C.TIPOIMPRESSORA, C.CTADEFEMIBOL"),
      QStringLiteral("FROM TSICTA C"),
      QStringLiteral("WHERE ((C.CODBCO = :CODBCO AND C.CTADEFEMIBOL = 'S') OR"),
      QStringLiteral("(C.CODCTABCOINT = :CODCTABCOINT))"),
      // The account asked for comes before its bank's default account.
      QStringLiteral("ORDER BY CASE WHEN C.CODCTABCOINT = :CODCTABCOINT THEN 0 ELSE 1 END, C.CODCTABCOINT")};
  queTGFMON = nova("queTGFMON");
  queTGFMON->SQL = QStringList{QStringLiteral("SELECT M.CAMINHO, M.TIPOIMPRESSORA"), QStringLiteral("FROM TGFMON M"),
                               QStringLiteral("WHERE M.CODMODNF = :CODMODNF")};
  // The seller row holds no address of its own here: the e-mail comes from the partner record the
  // seller points to.
  queVendEmail = nova("queVendEmail");
  queVendEmail->SQL = QStringList{QStringLiteral("SELECT P.EMAIL"), QStringLiteral("FROM TGFVEN V, TGFPAR P"),
                                  QStringLiteral("WHERE V.CODVEND = :CODVEND"),
                                  QStringLiteral("AND P.CODPARC = V.CODPARC")};
}

// ---- helpers --------------------------------------------------------------------------

namespace {

const QString kSaidaCrLf = QStringLiteral("\r\n");

QString SaidaDestinoNaoInformado() { return QStringLiteral("Impressora não foi informada. Impressão cancelada."); }

QString SaidaErroDestino(const QString& destino, const QString& mensagem) {
  return QStringLiteral("ERRO NO DESTINO DE IMPRESSÃO!") + kSaidaCrLf + QStringLiteral("Destino informado: ") + destino +
         kSaidaCrLf + QStringLiteral("Mensagem de erro: ") + mensagem;
}

// Accepts a null pointer, so callers can use it as the single test before dereferencing TGFCAB.
bool SaidaTemLinha(const db::Query* q) { return q && q->Active() && !q->IsEmpty(); }

QString SaidaCampoTexto(const db::Query& q, const char* campo) {
  const db::Field* f = q.FindField(QLatin1String(campo));
  return f ? f->AsString() : QString();
}

// A missing column and a NULL both read as 0, so callers treat 0 as "no value", as with NUNOTA and
// MODBOLETA.
qint64 SaidaCampoInteiro(const db::Query& q, const char* campo) {
  const db::Field* f = q.FindField(QLatin1String(campo));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The first column of a one-key lookup, empty without a row.
QString SaidaBuscaTexto(db::Connection& con, const QStringList& sql, const QString& parametro, qint64 valor) {
  db::Query q(nullptr, &con);
  q.SQL = sql;
  q.ParamByName(parametro).SetAsInteger(valor);
  q.Open();
  return q.IsEmpty() ? QString() : q.Fields(0).AsString().trimmed();
}

// The note whose guard is checked: NUMNOTA 0 on a released sale.
bool SaidaNotaSemNumero(const db::Query& cab) {
  return SaidaCampoInteiro(cab, "NUMNOTA") == 0 && SaidaCampoTexto(cab, "TIPMOV") == QLatin1String("V") &&
         SaidaCampoTexto(cab, "STATUSNOTA") == QLatin1String("L");
}

}  // namespace

// ---- terminal printers -----------------------------------------------------------------

QByteArray TfrmFuncoesImpressao::TraduzTerminal(const QByteArray& texto) {
  // Each pair is {input byte, output byte}. The input is the Windows-1252 text that Imprime()
  // produces; a byte without a pair passes unchanged.
  static const unsigned char pares[][2] = {
      {0xC0, 0xB7}, {0xC1, 0xB5}, {0xC2, 0xB6}, {0xC3, 0xC7}, {0xC8, 0xD4}, {0xC9, 0x90}, {0xCA, 0xD2},
      {0xCC, 0xDE}, {0xCD, 0xD6}, {0xD2, 0xE3}, {0xD3, 0xE0}, {0xD4, 0xE2}, {0xD5, 0xE5}, {0xD9, 0xEB},
      {0xDA, 0xE9}, {0xDB, 0xEA}, {0xDC, 0x9A}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83}, {0xE3, 0x84},
      {0xE8, 0x8A}, {0xE9, 0x82}, {0xEA, 0x88}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xF2, 0x95}, {0xF3, 0xA2},
      {0xF4, 0x93}, {0xF5, 0x92}, {0xF9, 0xEB}, {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81}, {0xC7, 0x80},
      {0xE7, 0x87}, {0xAA, 0xA6}, {0xBA, 0xA7}};
  // Built once, on the first call: an identity table of 256 entries, then overwritten at the
  // listed positions.
  static const QByteArray tabela = [] {
    QByteArray t(256, '\0');
    for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
    for (const auto& p : pares) t[p[0]] = static_cast<char>(p[1]);
    return t;
  }();
  QByteArray out(texto);
  // The cast matters where char is signed: byte 0xE9 would otherwise become index -23. Each byte
  // maps to one byte, so the length does not change.
  for (char& c : out) c = tabela.at(static_cast<unsigned char>(c));
  return out;
}

// ---- printer choice -----------------------------------------------------------------------

void TfrmFuncoesImpressao::ReiniciaEscolhaImpressora(bool manter) {
  // With manter true, the printer picked for the first "?" destination is reused for the following
  // ones. Clearing the name makes the next "?" open the dialog in either case.
  MantemEscolhaImpressora = manter;
  ImpressoraEscolhida.clear();
}

// ---- writing a page ----------------------------------------------------------------------

void TfrmFuncoesImpressao::Imprime(const QString& destino, bool porNossoNumero) {
  // The upper-case copy serves only to search for markers; what is printed comes from LinhasPagina
  // with its case intact. The formatter and e-mail exits come before the copy check, so those
  // documents do not fail on a template with no copies.
  QString textoPagina = LinhasPagina.join(kSaidaCrLf).toUpper();
  // Pages of the document formatter: nothing to write.
  if (textoPagina.contains(QLatin1String("#FORMATADOR"))) return;
  // An e-mail document was collected by the rendering.
  if (destino == QLatin1String("EMAIL")) return;
  // A template that asks for no copy ("COPIAS=0") prints nothing: no
  // printer is asked for, no destination opened or emptied, and the print
  // is not reported as done.
  if (Copias < 1)
    throw Exception(QStringLiteral("Nada foi impresso: o modelo \"%1\" pede COPIAS=0.").arg(ArquivoModelo));

  // Where the page goes.
  QString saida;
  const QString maiusculo = destino.toUpper();
  if (maiusculo.startsWith(QStringLiteral("\\\\") + NomeComputador().toUpper())) {
    saida = QStringLiteral("lpt1:");
  } else if (destino.left(9) == QLatin1String("REGISTER:")) {
    // The prefix is nine characters long and the rest names a setting: "REGISTER:NOTA" reads the
    // value NOTA under the Impressora section.
    const QString tipo = destino.mid(9, 200);
    const QString secao = ChaveRegistro() + QStringLiteral("\\Impressora");
    saida = os::SettingsStore::ReadString(secao, tipo);
    if (saida.isEmpty()) {
      QString resposta;
      if (!ui::Ui().InputQuery(QStringLiteral("Impressora"), QStringLiteral("Informe o caminho para impressao:"),
                               resposta) ||
          resposta.trimmed().isEmpty())
        throw Exception(SaidaDestinoNaoInformado());
      // Stored only after a non-blank answer, so a cancelled question leaves no setting behind and
      // is asked again next time.
      os::SettingsStore::WriteString(secao, tipo, resposta);
      saida = resposta;
    }
  } else {
    saida = destino;
  }
  // Tested after the setting was read, because a stored destination may itself be "?". The same
  // holds for PADRAO below.
  if (saida == QLatin1String("?")) {
    if (!MantemEscolhaImpressora || ImpressoraEscolhida.isEmpty()) {
      TfrmPrn& dlg = TfrmPrn::Instancia();
      // Cancelling raises an exception instead of returning, so the caller cannot take the page
      // for printed.
      if (dlg.exec() != ui::mrOk || dlg.NomeImpressora.isEmpty())
        throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
      ImpressoraEscolhida = dlg.NomeImpressora;
    }
    saida = ImpressoraEscolhida;
  }
  if (saida.trimmed().isEmpty()) throw Exception(SaidaDestinoNaoInformado());
  if (saida == QLatin1String("PADRAO")) saida = CaminhoImpressoraPadrao();

  Rastro() << QStringLiteral("Abrindo arquivo: ") + saida;

  // HTML pages go to a file of the work folder that the HTML output prints.
  const QString pasta = PastaTrabalho.isEmpty() ? dm_.DiretorioTemporario() : PastaTrabalho;
  bool html = false, imprimeTudo = false;
  // A destination that already names an .html file is written there as it stands and html stays
  // false, so it is not sent on to HTML printing.
  if (textoPagina.contains(QLatin1String("<HTML>")) && !saida.toUpper().contains(QLatin1String(".HTML"))) {
    const qint64 nuNota = SaidaTemLinha(TGFCAB) ? SaidaCampoInteiro(*TGFCAB, "NUNOTA") : 0;
    // The file name carries the note's unique number, or the user code padded to nine digits when
    // there is none: NUNOTA 1234 gives notahtml1234.html, user 15 gives notahtml000000015.html.
    const QString numero = nuNota != 0 ? QString::number(nuNota)
                                       : QStringLiteral("%1").arg(dm_.CodUsuLogado, 9, 10, QLatin1Char('0'));
    saida = QDir(pasta).filePath(QStringLiteral("notahtml") + numero + QStringLiteral(".html"));
    html = true;
    imprimeTudo = textoPagina.contains(QLatin1String("PRINTALL()"));
  }

  // The bar-code picture of an HTML boleto, named by its title.
  if (html && textoPagina.contains(QLatin1String("CODBAR.BMP"))) {
    const QString sufixo = porNossoNumero ? NossoNumeroAtual.trimmed() : QString::number(NuFinAtual);
    const QString figura = QStringLiteral("codbar") + sufixo + QStringLiteral(".bmp");
    // The picture is written only when there are at least 44 digits.
    if (DigitosCodigoBarras.size() > 43) codbar::GravaBmpI2de5(DigitosCodigoBarras, QDir(pasta).filePath(figura));
    // The page names the picture beside it in the same folder.
    for (QString& linha : LinhasPagina) {
      // The replacement is case-sensitive, so each spelling needs its own call. It changes
      // LinhasPagina itself, which is what gets written below.
      linha.replace(QLatin1String("codbar.bmp"), figura);
      linha.replace(QLatin1String("CODBAR.BMP"), figura);
    }
    // Replaces the name chosen above so that each title has its own page beside its picture: title
    // 501 gives codbar501.bmp and notahtml501.html.
    saida = QDir(pasta).filePath(QStringLiteral("notahtml") + sufixo + QStringLiteral(".html"));
  }

  // A printer of the list without a path of its own prints through Qt;
  // anything else is a device or file path ("lpt1:" and printer names
  // through the printer list).
  QString caminho = saida, impressoraQt;
  if (!html) {
    caminho = dmImpressora().CaminhoImpressora(saida);
    // When the resolved name is a printer known to Qt, impressoraQt is set and the file is never
    // opened; every later branch on impressoraQt depends on this.
    if (!QPrinterInfo::printerInfo(caminho).isNull()) impressoraQt = caminho;
  }

  // Decides whether the note guard, the print log and the header refresh run. It asks only for an
  // open header dataset; whether it has a row is tested separately at each use.
  const bool comNota = !dm_.BancoInterbase && TGFCAB && TGFCAB->Active();
  // Returns true when printing must stop. It has already shown the message by then, so the callers
  // raise EAbort without a text of their own.
  auto guarda = [&](bool aberto, qint64 numeroAntes) {
    if (!GuardaNumeroNota || !SaidaTemLinha(TGFCAB) || !SaidaNotaSemNumero(*TGFCAB)) return false;
    QStringList msg{QStringLiteral("Nota sem número. NUNOTA: ") + SaidaCampoTexto(*TGFCAB, "NUNOTA"),
                    QStringLiteral("Entre em contato com o suporte do sistema"),
                    QStringLiteral("antes de prosseguir no seu trabalho.")};
    if (aberto)
      msg << QStringLiteral("Deveria ter recebido o Número: ") + QString::number(numeroAntes) + QLatin1Char('.')
          << QStringLiteral("Local do diagnóstico: Imprime() após a abertura.");
    else
      msg << QStringLiteral("Local do diagnóstico: Imprime() antes da abertura.");
    MostraMensagemF12(msg.join(kSaidaCrLf));
    return true;
  };

  QFile arquivo(caminho);
  auto abre = [&] {
    // Qt printers are started later by ImprimeTextoImpressora(), so there is no file to open for
    // them.
    if (!impressoraQt.isEmpty()) return;
    // The first page of a document starts the file; the next pages follow
    // it, so a document written to a file keeps all its pages.
    const QIODevice::OpenMode modo = PaginaAtual > 1 ? QIODevice::Append : QIODevice::Truncate;
    // With an open note header the error names the destination as resolved above; otherwise it
    // uses the general file error text.
    if (!arquivo.open(QIODevice::WriteOnly | modo))
      throw Exception(comNota ? SaidaErroDestino(saida, arquivo.errorString())
                              : os::MensagemErroArquivo(os::OperacaoArquivo::Abrir, caminho, arquivo));
  };

  // Printing never commits: whoever started the transaction ends it after a
  // successful print.
  if (comNota) {
    // Checked before opening, so a refused note does not truncate an existing destination file.
    if (guarda(false, 0)) throw EAbort();
    // Remembered before the header is read again, so the second guard can say which number the
    // note had.
    const qint64 numeroAntes = SaidaTemLinha(TGFCAB) ? SaidaCampoInteiro(*TGFCAB, "NUMNOTA") : 0;
    abre();
    // The header is read again at a document's first page and when
    // anything was written since a page of the document last read it (the
    // print log below is not the header).
    const bool escrito = PaginaAtual <= 1 || epocaCabecalho_ != db::Connection::WriteEpoch();
    if (SaidaTemLinha(TGFCAB)) {
      const qint64 nuNota = SaidaCampoInteiro(*TGFCAB, "NUNOTA");
      dm_.GravaLogRelatorio(static_cast<int>(nuNota), QStringLiteral("TfrmFuncoesImpressao"), QStringLiteral("I"),
                            QStringLiteral("Nro da Nota: ") + QString::number(numeroAntes) +
                                QStringLiteral(", Nro Unico: ") + QString::number(nuNota),
                            saida);
    }
    // The decision was taken before the log was written; testing the epoch here would count the
    // log itself as a change.
    if (escrito) {
      // Closing and reopening fetches the header from the database again, so the guard below
      // judges the stored number and not the one held in memory.
      TGFCAB->Close();
      TGFCAB->Open();
    }
    // Taken after the log, so the log does not force a reread on the next page. If the log moves
    // the epoch from 10 to 11, 11 is stored, and the next page rereads only when something else
    // was written in between.
    epocaCabecalho_ = db::Connection::WriteEpoch();
    if (guarda(true, numeroAntes)) {
      // Stops before any text of this page is written.
      arquivo.close();
      throw EAbort();
    }
  } else {
    abre();
  }

  // The page text, copies times.
  const int copias = Copias;
  if (!impressoraQt.isEmpty()) {
    QStringList linhas;
    // The copies are joined into one list of lines and go out in a single print call, unlike the
    // file branch, which writes the same bytes repeatedly.
    for (int i = 0; i < copias; ++i) linhas += LinhasPagina;
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setPrinterName(impressoraQt);
    if (!ImprimeTextoImpressora(impressora, linhas))
      throw Exception(SaidaErroDestino(saida, QStringLiteral("a impressora não pôde ser iniciada.")));
  } else {
    QByteArray bytes;
    // Every line gets its own line end, the last one included, so an appended page starts on a new
    // line.
    for (const QString& linha : LinhasPagina) bytes += os::ToCp1252(linha + kSaidaCrLf);
    // Must follow the conversion to Windows-1252, since the table is indexed by those byte values.
    if (FonteTerminal) bytes = TraduzTerminal(bytes);
    for (int i = 0; i < copias; ++i) {
      // A partial write counts as a failure too. The error text is copied before close(), which
      // can clear it.
      if (arquivo.write(bytes) != bytes.size()) {
        const QString erro = arquivo.errorString();
        arquivo.close();
        throw Exception(SaidaErroDestino(saida, erro));
      }
    }
    arquivo.close();
  }

  const QString saidaMaiusculo = saida.toUpper();
  // Viewing replaces printing: the method returns before the HTML print step. The test looks at
  // the whole path, so it also covers destinations the caller named and not only the generated
  // pages.
  if (VerHTML && (saidaMaiusculo.contains(QLatin1String("HTM")) || saidaMaiusculo.contains(QLatin1String("TXT")))) {
    SaidaHTML().Mostra(saida);
    return;
  }
  if (html) {
    // A page containing PRINTALL() takes the print-all route, which does not receive
    // ImprimeDireto.
    if (imprimeTudo)
      SaidaHTML().ImprimeTudo(saida, TamanhoFonteHTML);
    else
      SaidaHTML().Imprime(saida, TamanhoFonteHTML, ImprimeDireto);
  }
}

// ---- e-mail ---------------------------------------------------------------------------------

void TfrmFuncoesImpressao::EnviaEmail(const QString& endereco) {
  // An empty address ends in EAbort after the message. This happens before the try block, so
  // AssuntoVazio keeps its value for the next attempt.
  if (endereco.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Destino do email não informado."));
    throw EAbort();
  }
  const bool temNota = SaidaTemLinha(TGFCAB);
  auto emailEmpresa = [&] {
    // Without a note there is no company to look up; the empty result lets the sender fall through
    // to the logged-in user.
    if (!temNota) return QString();
    return SaidaBuscaTexto(dm_.dba, {QStringLiteral("SELECT EMAIL FROM TSIEMP WHERE CODEMP = :CODEMP")},
                           QStringLiteral("CODEMP"), SaidaCampoInteiro(*TGFCAB, "CODEMP"));
  };
  auto emailVendedor = [&] {
    if (!temNota) return QString();
    // Closed before the parameter changes so that opening runs the query for this seller, and
    // closed again afterwards because the dataset is shared by the whole form.
    queVendEmail->Close();
    queVendEmail->ParamByName(QStringLiteral("CODVEND")).SetAsInteger(SaidaCampoInteiro(*TGFCAB, "CODVEND"));
    queVendEmail->Open();
    const QString email = queVendEmail->IsEmpty() ? QString() : queVendEmail->Fields(0).AsString().trimmed();
    queVendEmail->Close();
    return email;
  };

  TdmEmail& modulo = DmEmail(dm_);
  TInfoEmail info;
  try {
    // With AssuntoVazio set the subject is left untouched; otherwise an empty EmailAssunto becomes
    // "Pedido".
    if (!AssuntoVazio) info.Assunto = EmailAssunto.isEmpty() ? QStringLiteral("Pedido") : EmailAssunto;
    QString remetente = EmailRemetente;
    // The explicit sender wins, then the company (0) or the seller (1) by EmailPed, and last the
    // logged-in user, also when the chosen lookup found no address.
    if (remetente.isEmpty()) {
      if (Param.EmailPed == 0)
        remetente = emailEmpresa();
      else if (Param.EmailPed == 1)
        remetente = emailVendedor();
    }
    if (remetente.isEmpty()) remetente = dm_.EmailUsuLogado;
    info.EmailRemetente = remetente;
    info.Destinatario = endereco;
    QString copia;
    switch (Param.EmailPedCop) {
      case 0: copia = emailEmpresa(); break;
      case 1: {
        const QString vendedor = emailVendedor();
        // The seller is copied only if the address contains "@"; the company and user addresses
        // are merely checked for being blank.
        if (vendedor.contains(QLatin1Char('@'))) copia = vendedor;
        break;
      }
      case 2: copia = dm_.EmailUsuLogado; break;
      default: break;
    }
    if (!copia.trimmed().isEmpty()) info.OutrosDestinatarios << copia.trimmed();
    info.Mensagem = DocumentoEmail;
    modulo.EnviaEmail(info);
  } catch (...) {
    // AssuntoVazio applies to one e-mail only, so it is cleared on failure as well as on success.
    AssuntoVazio = false;
    throw;
  }
  AssuntoVazio = false;
}

// Finds the address by a rule on the partner record, picked by the note's movement type. Returns
// true only with an address containing "@"; in every false case endereco is left empty.
bool TfrmFuncoesImpressao::DestinoEmailNota(QString& endereco) {
  endereco.clear();
  if (!SaidaTemLinha(TGFCAB)) return false;
  const QString tipMov = SaidaCampoTexto(*TGFCAB, "TIPMOV").trimmed();
  const qint64 codParc = SaidaCampoInteiro(*TGFCAB, "CODPARC");
  db::Query parceiro(nullptr, &dm_.dba);
  parceiro.SQL = QStringList{QStringLiteral("SELECT ECOMPRA, EVENDA, EMAIL"), QStringLiteral("FROM TGFPAR"),
                             QStringLiteral("WHERE CODPARC = :CODPARC")};
  parceiro.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  parceiro.Open();
  if (parceiro.IsEmpty()) return false;
  // "N" means no e-mail and stays in force for movement types not handled below, such as "V".
  QString regra = QStringLiteral("N");
  // A blank type, "O" and "C" follow the partner's ECOMPRA rule; "P" follows EVENDA.
  if (tipMov.isEmpty() || tipMov == QLatin1String("O") || tipMov == QLatin1String("C"))
    regra = SaidaCampoTexto(parceiro, "ECOMPRA").trimmed();
  else if (tipMov == QLatin1String("P"))
    regra = SaidaCampoTexto(parceiro, "EVENDA").trimmed();
  QString email;
  // "P" takes the partner's own address, "C" that of the contact named on the note. Other rule
  // values leave the address empty and fail the final test.
  if (regra == QLatin1String("P")) {
    email = SaidaCampoTexto(parceiro, "EMAIL").trimmed();
  } else if (regra == QLatin1String("C")) {
    db::Query contato(nullptr, &dm_.dba);
    contato.SQL = QStringList{QStringLiteral("SELECT EMAIL"), QStringLiteral("FROM TGFCTT"),
                              QStringLiteral("WHERE CODPARC = :CODPARC"), QStringLiteral("AND CODCONTATO = :CODCONTATO")};
    contato.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    contato.ParamByName(QStringLiteral("CODCONTATO")).SetAsInteger(SaidaCampoInteiro(*TGFCAB, "CODCONTATO"));
    contato.Open();
    if (!contato.IsEmpty()) email = contato.Fields(0).AsString().trimmed();
  }
  if (regra == QLatin1String("N") || !email.contains(QLatin1Char('@'))) return false;
  endereco = email;
  return true;
}

// ---- boleto model of a bank account ------------------------------------------------------------

bool TfrmFuncoesImpressao::ModeloBoletoConta(int codBco, int codCtaBcoInt, QString& imprimeComNota,
                                             QString& caminhoModelo) {
  // Both outputs are cleared first, so an early return leaves no values of an earlier account.
  imprimeComNota.clear();
  caminhoModelo.clear();
  queTSICTA->Close();
  queTSICTA->ParamByName(QStringLiteral("CODBCO")).SetAsInteger(codBco);
  queTSICTA->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(codCtaBcoInt);
  queTSICTA->Open();
  // Reset before the row is examined: -1 means that no printer type is known for this account.
  TipoImpressoraBoleto = -1;
  if (queTSICTA->IsEmpty()) return false;
  const db::Field& tipo = queTSICTA->FieldByName(QStringLiteral("TIPOIMPRESSORA"));
  if (!tipo.IsNull()) TipoImpressoraBoleto = static_cast<int>(tipo.AsInteger());
  // Filled before the EMITEBOLETA test, so the caller receives it even when the result is false
  // for an account that issues no boleto.
  imprimeComNota = queTSICTA->FieldByName(QStringLiteral("IMPBOLETA")).AsString();
  if (queTSICTA->FieldByName(QStringLiteral("EMITEBOLETA")).AsString() != QLatin1String("S")) return false;
  const qint64 modelo = SaidaCampoInteiro(*queTSICTA, "MODBOLETA");
  // An account without a model still succeeds, with caminhoModelo empty; callers must expect true
  // with no path.
  if (modelo == 0) return true;
  queTGFMON->Close();
  queTGFMON->ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(modelo);
  queTGFMON->Open();
  if (!queTGFMON->IsEmpty()) {
    caminhoModelo = queTGFMON->FieldByName(QStringLiteral("CAMINHO")).AsString();
    const db::Field& tipoModelo = queTGFMON->FieldByName(QStringLiteral("TIPOIMPRESSORA"));
    // The account's type has priority when above zero. An account with NULL (-1) and a model with
    // 2 gives 2; an account with 1 keeps 1.
    if (TipoImpressoraBoleto <= 0 && !tipoModelo.IsNull()) TipoImpressoraBoleto = static_cast<int>(tipoModelo.AsInteger());
  }
  queTGFMON->Close();
  // Once a model is named, a missing row or an empty path counts as failure, unlike an account
  // with no model.
  return !caminhoModelo.isEmpty();
}
