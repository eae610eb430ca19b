// Cancelling and deleting a note: the flows, the cancelled-note record and
// the authority's protocol, and what the note's confirmation left in other
// tables.
#include "commercial/central/dmCancelNota.h"

#include <QList>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/listas.h"
#include "base/servicos/IDmAdmPedidos.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/notes/ports/armazemNota.h"
#include "commercial/central/filCancelamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/entregasPedidos.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmCancelNota {

// Thrown both when the reason dialog is closed without confirming and when the user chooses to
// abort at the WMS purchase-return question.
const QString kCanceladoUsuario = QStringLiteral("Cancelado a pedido do usuário.");

// A stock row one confirmed item moved, and by how much (signed, as the
// confirmation applied it: ATUALESTOQUE x QTDNEG, in RESERVADO for a
// reserving item, else in ESTOQUE).
struct CancMovimento {
  // These four fields and the blank-for-none control form the key of the TGFEST row; codLocal
  // comes from the item's CODLOCALORIG.
  qint64 codEmp = 0, codProd = 0, codLocal = 0;
  QString controle;
  bool reserva = false;
  num::Decimal quantidade;
};

// Reads the movements from TGFITE, so it has to run while the note's items still exist. Items
// whose ATUALESTOQUE is null or zero moved nothing and are left out.
QList<CancMovimento> CancMovimentosNota(db::Connection& c, qint64 nuNota) {
  QList<CancMovimento> lista;
  for (const QVariantMap& l :
       conv::Linhas(c, QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE, RESERVA, ATUALESTOQUE, QTDNEG"
                                      " FROM TGFITE WHERE NUNOTA = :NUNOTA AND COALESCE(ATUALESTOQUE, 0) <> 0"
                                      " ORDER BY SEQUENCIA"),
                    conv::Nota(nuNota))) {
    CancMovimento m;
    m.codEmp = conv::Inteiro(l, "CODEMP");
    m.codProd = conv::Inteiro(l, "CODPROD");
    m.codLocal = conv::Inteiro(l, "CODLOCALORIG");
    // An item without a control is stored as a single blank, the form the key comparison on
    // CONTROLE expects.
    m.controle = conv::OuEspaco(conv::TextoBruto(l, "CONTROLE"));
    m.reserva = conv::Texto(l, "RESERVA") == QLatin1String("S");
    // The sign is kept. An item with ATUALESTOQUE -1 and QTDNEG 10 gives -10; the reversal
    // subtracts that, so the stock rises by 10. With ATUALESTOQUE 1 the same item gives 10 and the
    // reversal lowers the stock by 10.
    m.quantidade = num::Decimal::Inteiro(conv::Inteiro(l, "ATUALESTOQUE")) * num::Decimal::De(conv::Numero(l, "QTDNEG"));
    lista << m;
  }
  return lista;
}

// Gives the movement back to its stock row. The row was made by the
// confirmation; when it was removed since, it is made again so that the
// reversal is not lost.
void CancDevolveEstoque(db::Connection& c, const CancMovimento& m) {
  const QString coluna = m.reserva ? QStringLiteral("RESERVADO") : QStringLiteral("ESTOQUE");
  // The key is kept apart from the quantity because the INSERT further down binds the key alone,
  // while the UPDATE needs both.
  const conv::Binds chave{{QStringLiteral("CODEMP"), conv::Int(m.codEmp)},
                          {QStringLiteral("CODPROD"), conv::Int(m.codProd)},
                          {QStringLiteral("CODLOCAL"), conv::Int(m.codLocal)},
                          {QStringLiteral("CONTROLE"), conv::Txt(m.controle)}};
  conv::Binds b = chave;
  b.append({QStringLiteral("QTD"), conv::Num(m.quantidade.Valor())});
  // The column comes from a fixed pair, never from data.
  const QString devolve = QStringLiteral("UPDATE TGFEST SET %1 = COALESCE(%1, 0) - :QTD"
                                         " WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND CODLOCAL = :CODLOCAL"
                                         " AND CONTROLE = :CONTROLE AND CODPARC = 0 AND STATUSLOTE = 'N'")
                              .arg(coluna);
  // The row count tells whether the stock row still exists. With none, a row with zero balances is
  // inserted and the same UPDATE is run again, so the reversal is computed in one place for both
  // cases.
  int linhas = c.ExecSQL(devolve, b);
  if (linhas == 0) {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, "
                             "RESERVADO) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0, 'N', 0, 0)"),
              chave);
    linhas = c.ExecSQL(devolve, b);
  }
  // Exactly one row must have changed. Zero means that even the new row was not matched, and more
  // than one means that the key was not unique; either way the exception stops the cancellation
  // instead of leaving a wrong balance.
  if (linhas != 1)
    throw Exception(QStringLiteral("Estoque do produto %1 não atualizado (empresa %2, local %3, controle \"%4\").")
                        .arg(m.codProd)
                        .arg(m.codEmp)
                        .arg(m.codLocal)
                        .arg(m.controle));
}

// The note with every TGFCAB column and its TOP version (the latest one
// not after the note's DHTIPOPER), the TOP's columns prefixed "TOP_".
const QString kNotaComTOP = QStringLiteral(
    "SELECT CAB.*, TPO.CODTIPOPER AS TOP_CODTIPOPER, TPO.DHALTER AS TOP_DHALTER, TPO.ATUALFIN AS TOP_ATUALFIN,"
    " TPO.BASENUMERACAO AS TOP_BASENUMERACAO, TPO.TIPONUMERACAO AS TOP_TIPONUMERACAO, TPO.CODMODNF AS TOP_CODMODNF,"
    " TPO.CUPOMFISCAL AS TOP_CUPOMFISCAL, TPO.ATUALLIVFIS AS TOP_ATUALLIVFIS, TPO.ATUALLIVISS AS TOP_ATUALLIVISS,"
    " TPO.EXIGECONF AS TOP_EXIGECONF, TPO.COMPLEMENTO AS TOP_COMPLEMENTO, TPO.CODMODDOC AS TOP_CODMODDOC,"
    " TPO.VALIDADATA AS TOP_VALIDADATA, TPO.EXIGELIB AS TOP_EXIGELIB, TPO.NUMSOMAUT AS TOP_NUMSOMAUT,"
    " TPO.TIPATUALWMS AS TOP_TIPATUALWMS, TPO.ATUALACDC AS TOP_ATUALACDC, TPO.GERARPARCDEST AS TOP_GERARPARCDEST"
    " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER ="
    " (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = CAB.CODTIPOPER AND T2.DHALTER <= CAB.DHTIPOPER)"
    " WHERE CAB.NUNOTA = :NUNOTA");

// "yyyy-mm-ddThh:nn:ss" (a time zone after it ignored) as a moment.
QDateTime MomentoRecebimento(const QString& texto) {
  // Nineteen characters are the date, the T and the time. Anything shorter yields an invalid
  // moment, which LeProtocoloCancelamento turns into an error.
  if (texto.size() < 19) return QDateTime();
  // Rearranged by position: "2024-03-05T14:07:09-03:00" becomes "05/03/2024 14:07:09". The
  // separators are not checked here, but digits out of place make the conversion below return an
  // invalid moment.
  const QString dh = texto.mid(8, 2) + QLatin1Char('/') + texto.mid(5, 2) + QLatin1Char('/') + texto.left(4) +
                     QLatin1Char(' ') + texto.mid(11, 8);
  return QDateTime::fromString(dh, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

}  // namespace dmCancelNota
}  // namespace

// The parameters are read once, here, and kept for the life of the object. A malformed state code
// makes the construction itself fail. The stock routine is registered first, so that CancelaNota
// finds one to execute.
TdmCancelNotaCentral::TdmCancelNotaCentral(TDmTSI& dm, QObject* dono) : TdmCancelNota(dono), dm_(dm) {
  RegistraRotinasCancelamento();
  topNfDevolAgr_ = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPNFDEVOLAGR")));
  const qint64 dias = dm_.ParamInteiro(QStringLiteral("DIASCANNOTA"));
  // A missing, zero or negative value falls back to 7 days.
  diasCanNota_ = dias <= 0 ? 7 : static_cast<int>(dias);
  saldoFlexPedido_ = dm_.ParamLogico(QStringLiteral("SALDOFLEXPEDIDO")).trimmed() == QLatin1String("S");
  descFlexPeNota_ = dm_.ParamLogico(QStringLiteral("DESCFLEXPENOTA")).trimmed() == QLatin1String("S");
  planDeruVote_ = dm_.ParamLogico(QStringLiteral("PLANDERUVOTE")).trimmed() == QLatin1String("S");
  for (const QString& t : dm_.ParamCodigos(QStringLiteral("TOPSINTERCOMP")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    topsIntercomp_ << t.trimmed().toInt();
  // State codes, one a line: only two letters are taken (they are bound,
  // never pasted into the query).
  for (const QString& linha : dm_.ParamTexto(QStringLiteral("UFORIGCANM168")).split(QRegularExpression(QStringLiteral("[\r\n,]+")), Qt::SkipEmptyParts)) {
    // Line breaks and commas both separate, and case does not matter: "sp", a line break and
    // "RJ,mg" give SP, RJ and MG. An entry such as "SPO" is refused.
    const QString uf = linha.trimmed().toUpper();
    if (uf.isEmpty()) continue;
    if (!QRegularExpression(QStringLiteral("^[A-Z]{2}$")).match(uf).hasMatch())
      throw Exception(QStringLiteral("Parâmetro UFORIGCANM168 tem valores inválidos."));
    ufsTardio_ << uf;
  }
  dm_.CriaDmNFE();
}

// ---- the open note ------------------------------------------------------------------------------

void TdmCancelNotaCentral::AbreNota(qint64 nuNota) {
  // Replaces whatever note was open. When the number does not exist nota_ is left empty, which is
  // how callers detect a missing note.
  const QList<QVariantMap> l = conv::Linhas(dm_.dba, dmCancelNota::kNotaComTOP, conv::Nota(nuNota), true);
  nota_ = l.isEmpty() ? QVariantMap() : l.first();
}

// A note already open is not read again, so changes made to it since then stay unseen. Where fresh
// values matter, as before the flows decide, AbreNota is called instead.
void TdmCancelNotaCentral::AbreNotaSeFechada(qint64 nuNota) {
  if (nota_.isEmpty() || InteiroNota("NUNOTA") != nuNota) AbreNota(nuNota);
}

QString TdmCancelNotaCentral::TextoNota(const char* coluna) const { return conv::Texto(nota_, coluna); }
qint64 TdmCancelNotaCentral::InteiroNota(const char* coluna) const { return conv::Inteiro(nota_, coluna); }
// The query gives the TOP's columns a prefix so they do not clash with those of TGFCAB: asking for
// CODMODDOC here reads TOP_CODMODDOC.
QString TdmCancelNotaCentral::TextoTOP(const char* coluna) const {
  return conv::Texto(nota_, (QByteArrayLiteral("TOP_") + coluna).constData());
}

// Either sign is enough: the TOP's own flag, or a sale (TIPMOV V) with series CF. A note of series
// CF with another TIPMOV does not count unless its TOP says so.
bool TdmCancelNotaCentral::EhCupomFiscal() const {
  return TextoTOP("CUPOMFISCAL") == QLatin1String("S") ||
         (TextoNota("SERIENOTA") == QLatin1String("CF") && TextoNota("TIPMOV") == QLatin1String("V"));
}

// Needs a confirmed note (STATUSNOTA L) with a number. Past that, a coupon qualifies at once;
// otherwise ATUALLIVFIS decides: A and S qualify, E does so when the TOP's BASENUMERACAO is V.
// ExecutaCancelamentoExclusao uses the negative answer to choose the notes whose freight invoice
// is removed.
bool TdmCancelNotaCentral::EhNotaFiscalPropria() const {
  if (TextoNota("STATUSNOTA") != QLatin1String("L") || InteiroNota("NUMNOTA") == 0) return false;
  if (EhCupomFiscal()) return true;
  const QString livro = TextoTOP("ATUALLIVFIS");
  return livro == QLatin1String("A") || livro == QLatin1String("S") ||
         (livro == QLatin1String("E") && TextoTOP("BASENUMERACAO") == QLatin1String("V"));
}

bool TdmCancelNotaCentral::NotaEhNFe(qint64 nuNota) { return dm_.NotaEhNFe(nuNota); }

// ---- reason ----------------------------------------------------------------------------------------

void TdmCancelNotaCentral::DefineMotivo(const QString& motivo) { motivo_ = motivo.trimmed(); }

// Does nothing when a reason was already given, through DefineMotivo or an earlier question, so
// nested flows ask once. The length limit applies to the dialog's field alone; a reason set
// through DefineMotivo can be longer and is cut when the record is written.
void TdmCancelNotaCentral::PedeMotivo(int tamanhoMaximo) {
  if (!motivo_.isEmpty()) return;
  TfilCancelamento dlg;
  dlg.strMot->setMaxLength(tamanhoMaximo);
  if (!dlg.Executa()) throw Exception(dmCancelNota::kCanceladoUsuario);
  motivo_ = dlg.strMot->text().trimmed();
  // The per-note texts were built from an earlier reason. GravaNotaCancelada fills the list again
  // from the new one.
  ListaMotivos.clear();
}

void TdmCancelNotaCentral::PedeProtocolosTardios() {
  if (ListaTardios.isEmpty()) return;
  // Sorted by unique number, so the dialogs come in a predictable order.
  std::sort(ListaTardios.begin(), ListaTardios.end(),
            [](const TCancelamentoTardio& a, const TCancelamentoTardio& b) { return a.nuNota < b.nuNota; });
  QList<TCancelamentoTardio> respostas = ListaTardios;
  for (TCancelamentoTardio& t : respostas) {
    TfrmProtcCanNfeM168 dlg(dm_);
    dlg.ExibeNota(t.numNota);
    if (!dlg.Executa()) throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
    t.momento = dlg.edidatahoraprotoc->dateTime();
    // Cut to the 15 characters that GravaNotaCancelada stores. An empty answer passes here and is
    // refused there, before the record is inserted.
    t.protocolo = dlg.ediProtocoloCancNFeM168->text().trimmed().left(15);
  }
  // Stored only once every protocol was given.
  ListaTardios = respostas;
}

// ---- the flows ------------------------------------------------------------------------------------

void TdmCancelNotaCentral::RecusaCancelamentoCupom() {
  throw Exception(QStringLiteral("Cupom Fiscal só pode ser cancelado pelo Vendilo."));
}

// A non-empty result is the sign that the authority has cancelled the NF-e. The flows decide by
// this stored reply, so a retry in a later session still knows what happened.
QString TdmCancelNotaCentral::XmlProtocoloCancelamento(qint64 nuNota) {
  return dm_.dba.SelectValue(QStringLiteral("SELECT XMLPROTCANC FROM TGFNFE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
      .toString()
      .trimmed();
}

void TdmCancelNotaCentral::CancelaNFSePrefeitura(qint64 nuNota) {
  // The reply of this call is not what decides: success is read from XMLCONFCANC just after. When
  // there is no NF-e service the request is skipped and the stored confirmation is still required.
  if (dmNFE) dmNFE->CancelaNFSe({nuNota}, motivo_);
  const QString conf =
      dm_.dba.SelectValue(QStringLiteral("SELECT XMLCONFCANC FROM TGFNFSE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toString()
          .trimmed();
  if (conf.isEmpty())
    throw Exception(QStringLiteral("Nota de número único %1.\r\nNão foi possível cancelar a nota NFS-e na Prefeitura.\r\n"
                                   "Veja o erro na tela de acompanhamento de Pedido/Nota.")
                        .arg(nuNota));
}

// With validar, all the checks and questions run first, then the note goes one of two ways. An
// ordinary NF-e not yet cancelled at the authority takes the tested first pass and comes back here
// with validar false; the others go straight to the transaction below. With validar false nothing
// is asked or checked at this level: the note is reopened and cancelled for good.
void TdmCancelNotaCentral::CancelaNota(qint64 nuNota, bool validar) {
  db::Connection& c = dm_.dba;
  // Puts perguntouWMS_ back on every way out, exceptions and early returns included. The nested
  // second pass saves true and restores true, so the WMS answer holds until the outer call ends.
  struct Esquece {
    bool& perguntou;
    bool antes;
    ~Esquece() { perguntou = antes; }
  } esquece{perguntouWMS_, perguntouWMS_};
  bool nfe = false;
  if (validar) {
    AbreNota(nuNota);
    if (!nota_.isEmpty() && EhCupomFiscal()) RecusaCancelamentoCupom();
    ValidaNotaAberta();
    ValidaFinanceiroBaixado(nuNota);
    ValidaFinanceiroRenegociado(nuNota);
    if (dm_.ChavesDV.Modulos.Otica) ValidaPedidoReceituario(nuNota);
    // Emptied before the checks, so that late cancellations left from an earlier note neither open
    // a protocol dialog nor change the route taken below.
    ListaTardios.clear();
    nfe = NotaEhNFe(nuNota);
    // The authority already cancelled it (a second pass that failed): the
    // cancellation is completed without asking the authority again.
    const bool jaNaSefaz = nfe && !XmlProtocoloCancelamento(nuNota).isEmpty();
    // The authority's rules are skipped for a note it has already cancelled; otherwise an expired
    // deadline could block the completion of a cancellation that is a fact there.
    if (!jaNaSefaz) ValidaCancelamentoNFe(nuNota);
    ValidaCancelamentoNFSe(nuNota);
    if (dm_.NotaEhNFSe(nuNota)) {
      // At most 180 characters for every municipality.
      PedeMotivo(180);
      // The service note's path ends with the municipality's confirmation: this call does not go
      // on to the transaction below. A missing confirmation is raised as an exception, so
      // returning means it was confirmed.
      CancelaNFSePrefeitura(nuNota);
      return;
    }
    PedeMotivo(180);
    // Both ends are tested because the reason may not come from the dialog, which stops at 180
    // characters. "Erro de valor", with 13, is refused here before anything is written or sent.
    if (nfe && (motivo_.size() < 15 || motivo_.size() > 255))
      throw Exception(QStringLiteral("Nota de número único %1.\r\nMotivo do cancelamento de NF-e deve ter de 15 a 255 "
                                     "caracteres.")
                          .arg(nuNota));
    // The checks below read nota_, so it must hold this note again whatever the validations opened
    // meanwhile.
    AbreNotaSeFechada(nuNota);
    ValidaNotaAberta();
    // A note of a transfer or a shipment is validated as a package. The transfer wins when both
    // numbers are filled, and the same order is repeated when the cancellation is carried out.
    const bool transf = InteiroNota("NUTRANSF") != 0, remessa = InteiroNota("NUREM") != 0;
    if (transf)
      ValidaPacoteTransferencia(nuNota);
    else if (remessa)
      ValidaPacoteRemessa(nuNota);
    else
      ValidaCancelamentoExclusao(nuNota, true);
    if (!ListaTardios.isEmpty()) PedeProtocolosTardios();
    AbreNota(nuNota);
    // Asked before this method opens its transaction, so no rows are locked while the user thinks.
    // Inside a caller's transaction nothing is asked and the answer is taken as false. The flag on
    // the next line makes CancelaExcluiNota use this answer instead of asking again.
    novoRecebimentoWMS_ = !c.InTransaction() && ConfirmaDevolucaoCompraWMS();
    perguntouWMS_ = true;
    if (nfe && !jaNaSefaz && ListaTardios.isEmpty() && !transf && !remessa) {
      // First pass: tried in the database and undone, cancelled at the
      // authority with the note still in TGFCAB, then for good.
      CancelaExcluiNota(nuNota, true, true, true);
      // The second pass depends on the stored reply, not on the first pass having returned. It
      // finds the note untouched in TGFCAB, since the trial run was undone.
      if (!XmlProtocoloCancelamento(nuNota).isEmpty()) CancelaNota(nuNota, false);
      return;
    }
  } else {
    nfe = NotaEhNFe(nuNota);
    AbreNota(nuNota);
    if (nota_.isEmpty()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  }
  const bool transf = InteiroNota("NUTRANSF") != 0, remessa = InteiroNota("NUREM") != 0;
  // True when the authority has already cancelled this note. It decides two things below: the
  // protocol is copied to the cancelled-note record, and a failure leaves a mark on the note
  // instead of just being passed on.
  const bool protocolo = nfe && ListaTardios.isEmpty() && !transf && !remessa &&
                         !XmlProtocoloCancelamento(nuNota).isEmpty();
  // Copied now because the steps below open notes into nota_ and delete the row, while the stock
  // routine still needs these values afterwards.
  const qint64 pedOrig = InteiroNota("AD_PEDORIG"), toper = InteiroNota("CODTIPOPER");
  db::Transaction t(c);
  try {
    // The warehouse steps come before the cancellation because they work from the note, which is
    // gone from TGFCAB afterwards. They share its transaction, so an exception in either keeps the
    // commit from being reached.
    if (dm_.ChavesDV.Modulos.Wis) AtualizaWis();
    PassosWMS();
    if (transf)
      CancelaPacoteTransferencia(nuNota);
    else if (remessa)
      CancelaPacoteRemessa(nuNota, true);
    else
      CancelaExcluiNota(nuNota, true, false, false);
    // Must follow the cancellation, which inserts the TGFCAN row this updates, and stay before the
    // commit, so that the record and its protocol are stored together.
    if (protocolo) GravaProtocoloCancelamento(nuNota);
    // The column's presence marks the databases where the stock routine applies; elsewhere the
    // call is skipped.
    if (c.Catalog().ColumnExists(QStringLiteral("TGFCAB"), QStringLiteral("AD_TPINTEGRA"))) {
      db::StoredProc p(nullptr, &c);
      p.StoredProcName = QStringLiteral("TVL_PESTOQUE_PC");
      p.Params.CreateParam(QStringLiteral("p_num_sopv"), db::FieldType::Integer).SetAsInteger(pedOrig);
      p.Params.CreateParam(QStringLiteral("p_registro"), db::FieldType::Integer).SetAsInteger(nuNota);
      p.Params.CreateParam(QStringLiteral("p_status"), db::FieldType::Integer).SetAsInteger(9);
      p.Params.CreateParam(QStringLiteral("p_toper"), db::FieldType::Integer).SetAsInteger(toper);
      p.Params.CreateParam(QStringLiteral("p_Error"), db::FieldType::String, db::ParamDirection::Output).SetAsString(QString());
      p.ExecProc();
      // The routine reports failure through its output text, not by raising. Any non-blank text
      // becomes an exception here, before the commit.
      const QString erro = p.ParamByName(QStringLiteral("p_Error")).AsString().trimmed();
      if (!erro.isEmpty())
        throw Exception(QStringLiteral("Atenção! Nota de número único %1.\r\nProcedure [TVL_PESTOQUE_PC] retornou erro %2")
                            .arg(nuNota)
                            .arg(erro));
    }
    t.Commit();
  } catch (const Exception& e) {
    // When the authority was not involved the original exception goes on unchanged, with no mark
    // on the note.
    if (!protocolo) throw;
    // The authority cancelled the NF-e but the note could not follow: the
    // note keeps the mark and the cancellation is done again from the
    // authority's reply.
    t.Rollback();
    // Written after the rollback and through a separate write, so that the mark outlives the
    // undone cancellation.
    MarcaCanceladaSefaz(nuNota, e.Message());
    throw Exception(MensagemSefaz(nuNota, e.Message()));
  }
  // Reached on success alone; after an exception the note stays open in nota_.
  FechaNota();
}

// The two-character breaks are replaced before the single ones, so a break gives one comma:
// "A\r\nB" becomes "A,B" and not "A,,B".
QString TdmCancelNotaCentral::SemQuebras(QString texto) {
  return texto.replace(QLatin1String("\r\n"), QLatin1String(","))
      .replace(QLatin1String("\n\r"), QLatin1String(","))
      .replace(QLatin1Char('\n'), QLatin1Char(','))
      .replace(QLatin1Char('\r'), QLatin1Char(','));
}

// The error's own breaks become commas, so a long database message stays on the third line of the
// text.
QString TdmCancelNotaCentral::MensagemSefaz(qint64 nuNota, const QString& erro) {
  return QStringLiteral("A nota de número único %1 não foi cancelada na SEFAZ.\n\rFaça o cancelamento novamente.\n\rErro: %2")
      .arg(nuNota)
      .arg(SemQuebras(erro));
}

// Finishes a cancellation that stopped after the authority's reply. The full checks run again in
// CancelaNota, but the stored reply makes it skip the authority's rules and the first pass and go
// straight to the local steps.
void TdmCancelNotaCentral::CompletaCancelamentoNFe(qint64 nuNota) {
  if (XmlProtocoloCancelamento(nuNota).isEmpty())
    throw Exception(QStringLiteral("Nota de número único %1 não foi cancelada na SEFAZ.").arg(nuNota));
  CancelaNota(nuNota, true);
}

void TdmCancelNotaCentral::MarcaCanceladaSefaz(qint64 nuNota, const QString& erro) {
  const QString texto = QStringLiteral("NF-E CANCELADA NA SEFAZ, CANCELAMENTO DA NOTA NÃO CONCLUÍDO: ") + erro;
  // Copied to a local so that the function below captures plain values and does not depend on this
  // object.
  const int codUsu = dm_.CodUsuLogado;
  dm_.GravaAutonoma([nuNota, texto, codUsu](db::Connection& c) {
    // Occurrences are numbered per note: the first gets 1, and a note whose highest is 4 gets 5.
    const qint64 seq =
        c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFACT WHERE NUNOTA = :NUNOTA"),
                      conv::Nota(nuNota))
            .toLongLong();
    conv::Binds b = conv::Nota(nuNota);
    b.append({QStringLiteral("SEQUENCIA"), conv::Int(seq)});
    b.append({QStringLiteral("DHOCOR"), {QDateTime::currentDateTime(), db::FieldType::DateTime}});
    b.append({QStringLiteral("CODUSU"), conv::Int(codUsu)});
    // The fixed prefix comes first, so the cut at 255 characters shortens the error text and keeps
    // the notice that the authority already cancelled.
    b.append({QStringLiteral("OCORRENCIAS"), conv::Txt(texto.left(255))});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, CODUSU, OCORRENCIAS)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :DHOCOR, :CODUSU, :OCORRENCIAS)"),
              b);
  });
}

// Carries out one note's cancellation, or its deletion when cancelar is false, which leaves no
// TGFCAN record and does not contact the authority. With testarAntes, and when the authority is to
// be asked, the local steps are tried and undone, the authority is asked, and the method returns
// with the note still in place. Otherwise the local steps are committed and the authority, if
// wanted, is asked after them.
void TdmCancelNotaCentral::CancelaExcluiNota(qint64 nuNota, bool cancelar, bool enviarSefaz, bool testarAntes) {
  db::Connection& c = dm_.dba;
  AbreNota(nuNota);
  if (nota_.isEmpty()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  ValidaSaldoFlex();
  const QString chave = TextoNota("CHAVENFE");
  // Read as (in a transaction or already asked) ? stored answer : ask now. The dialog therefore
  // opens only when no transaction is open and CancelaNota has not asked before.
  const bool wms = c.InTransaction() || perguntouWMS_ ? novoRecebimentoWMS_ : ConfirmaDevolucaoCompraWMS();
  // All the conditions must hold. A note without a key has nothing to cancel at the authority, and
  // a pending late cancellation is recorded with the protocol typed by the user instead.
  const bool sefaz = cancelar && enviarSefaz && ListaTardios.isEmpty() && !chave.isEmpty() && dmNFE;
  auto naSefaz = [&](bool daTGFCAB) {
    try {
      // The reason comes from ListaMotivos, filled by GravaNotaCancelada while the local steps
      // ran. That list is in memory, so it keeps the text even after the trial run was undone in
      // the database.
      dmNFE->CancelaNFe(nuNota, ListaMotivos.value(nuNota), daTGFCAB);
    } catch (const Exception& e) {
      throw Exception(MensagemSefaz(nuNota, e.Message()));
    }
  };
  if (sefaz && testarAntes) {
    // A refusal by any local step shows up here, before the authority is asked for something that
    // cannot be taken back.
    c.RunUndone([&] { ExecutaCancelamentoExclusao(cancelar, wms); });
    naSefaz(true);
    return;
  }
  db::Transaction t(c);
  ExecutaCancelamentoExclusao(cancelar, wms);
  t.Commit();
  // Sent after the commit, so a failure here does not bring the note back. The false tells the
  // service that the note is no longer to be looked for in TGFCAB.
  if (sefaz) naSefaz(false);
}

// The local steps, in one transaction. It works on the note in nota_, so AbreNota must have run.
// The order matters: the record is copied from TGFCAB before the row goes, the stock is read from
// the items before they go, and the intercompany origin is read from TGFVAR before the links go.
void TdmCancelNotaCentral::ExecutaCancelamentoExclusao(bool cancelar, bool novoRecebimentoWMS) {
  db::Connection& c = dm_.dba;
  const qint64 nuNota = InteiroNota("NUNOTA");
  const conv::Binds nota = conv::Nota(nuNota);
  // Called outside a transaction, it asks for itself and the argument is replaced. Inside one it
  // trusts the caller's answer, so no dialog opens while rows may be locked.
  if (!c.InTransaction()) novoRecebimentoWMS = ConfirmaDevolucaoCompraWMS();
  db::Transaction t(c);
  // The note's row locked and read again before anything is decided: a
  // second cancellation of the same note waits for the first one's commit
  // and then finds the note gone, so nothing is given back twice.
  const TNotaTravada travada = TravaNota(c, nuNota);
  if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  // Repeated although CancelaNota already validated: this time the row is locked, so what is
  // checked is what will be cancelled.
  ValidaCancelamentoExclusao(nuNota, cancelar);
  if (novoRecebimentoWMS) RegistroDmWMS::Instancia().GeraRecebimentoDevolucaoCompra(nuNota);
  // A deletion leaves no record. For a cancellation this copies from the TGFCAB row, which must
  // still exist, and also prepares the reason sent to the authority.
  if (cancelar) GravaNotaCancelada(nuNota, false);
  const bool confirmada = TextoNota("STATUSNOTA") == QLatin1String("L");
  // Clears the settlement of the coupon's titles first, because a settled title would be refused
  // when the titles are deleted further down.
  if (EhCupomFiscal()) EstornaFinanceiroCupom(nuNota);
  // Cash movements of the note itself carry ORIGEM E and the note's number. Those of its titles
  // carry F and the title's number, and EstornaFinanceiroCupom removes them.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFMCX WHERE ORIGEM = 'E' AND NROUNICO = :NUNOTA"), nota);
  TDmEstComercial& est = DmEst();
  if (!EhNotaFiscalPropria() && confirmada && InteiroNota("NUNOTAPEDFRET") > 0)
    est.ExcluiFaturaFrete(InteiroNota("NUNOTAPEDFRET"), InteiroNota("NUMNOTA"), conv::Numero(nota_, "VLRNOTA"),
                          os::FromQDateTime(nota_.value(QStringLiteral("DTNEG")).toDateTime()));
  // A parameter of zero turns this step off, so a note whose TOP is 0 does not match by accident.
  if (topNfDevolAgr_ != 0 && InteiroNota("CODTIPOPER") == topNfDevolAgr_) {
    conv::Binds b = nota;
    b.append({QStringLiteral("NUTRANSF"), conv::Int(InteiroNota("NUTRANSF"))});
    c.ExecSQL(QStringLiteral("DELETE FROM TGANGI WHERE NUNOTA = :NUNOTA AND NUTRANSFCAB = :NUTRANSF"), b);
  }
  // The stock the confirmation moved goes back (read before the items go).
  if (confirmada) DevolveEstoqueNota(nuNota);
  // The intercompany entry note this note generated, looked up before the
  // links go.
  const bool intercompany = !topsIntercomp_.isEmpty() && topsIntercomp_.contains(static_cast<int>(InteiroNota("CODTIPOPER")));
  const QString tipMov = TextoNota("TIPMOV");
  // The entry side of an intercompany pair cannot be cancelled by itself. It passes only when
  // ExcluiOrigemIntercompany set the flag, that is, when its exit note is being cancelled.
  if (intercompany && tipMov == QLatin1String("C") && !origemIntercompany_)
    throw Exception(QStringLiteral("O Cancelamento/Exclusão de MOVIMENTO INTERCOMPANY deve ser feito pela nota de saída."));
  // The link of the whole note has both sequences at zero; links between items are ignored.
  // Without a link MAX gives null, which becomes 0, and the intercompany step at the end is
  // skipped.
  const qint64 origem =
      intercompany && tipMov != QLatin1String("C")
          ? c.SelectValue(QStringLiteral("SELECT MAX(NUNOTAORIG) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = 0"
                                         " AND SEQUENCIAORIG = 0 AND NUNOTAORIG <> NUNOTA"),
                          nota)
                .toLongLong()
          : 0;
  // Titles and items; a settled, renegotiated or bank-numbered title
  // refuses. Oracle and InterBase keep them to the database: the header
  // row is only stamped there.
  if (dm_.BancoOracle || dm_.BancoInterbase)
    est.MarcaAlteracaoNota(nuNota);
  else
    est.ExcluiItensFinanceiro(nuNota);
  // The orders the note served get back what it delivered.
  DevolveEntregasPedidos(c, nuNota);
  // Removes the links in both directions, those where this note is the result and those where it
  // is the origin.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA"), nota);
  if (dm_.ChavesDV.Modulos.WMS && RegistroDmWMS::Instancia().NotaGeradaPeloWMS(nuNota))
    RegistroDmWMS::Instancia().EstornaNotaGeradaWMS(nuNota);
  // A caller that still needs the header sets NaoExcluiCabecalho. The other steps run all the
  // same, so such a header stays without its links and with its stock returned.
  if (!NaoExcluiCabecalho) c.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota);
  // Comes last but before the commit, so a refusal of the entry note keeps the exit note from
  // being committed as cancelled.
  if (origem > 0) ExcluiOrigemIntercompany(origem, cancelar);
  t.Commit();
}

void TdmCancelNotaCentral::DevolveEstoqueNota(qint64 nuNota) {
  // The whole list is read before the first update. Two items of the same product and location are
  // two movements, each subtracted from the same row in turn.
  for (const dmCancelNota::CancMovimento& m : dmCancelNota::CancMovimentosNota(dm_.dba, nuNota))
    dmCancelNota::CancDevolveEstoque(dm_.dba, m);
}

// The entry note of an intercompany movement goes with its exit note,
// through the same checks and steps; its refusal fails the exit note's.
void TdmCancelNotaCentral::ExcluiOrigemIntercompany(qint64 origem, bool cancelar) {
  // CancelaExcluiNota opens the entry note over nota_, and the exit note's flow still needs its
  // own values afterwards.
  const QVariantMap guardada = nota_;
  const bool guardaCabecalho = NaoExcluiCabecalho;
  // Restores the exit note's state even when the entry note is refused. Without it, a later
  // cancellation would start with the intercompany flag still set and could accept an entry note
  // by itself.
  struct Volta {
    TdmCancelNotaCentral* m;
    QVariantMap nota;
    bool cabecalho;
    ~Volta() {
      m->origemIntercompany_ = false;
      m->NaoExcluiCabecalho = cabecalho;
      m->nota_ = nota;
    }
  } volta{this, guardada, guardaCabecalho};
  origemIntercompany_ = true;
  // The entry note's header goes even when the exit note's flow was told to keep its own.
  NaoExcluiCabecalho = false;
  // The authority is not asked for the entry note. The call runs inside the exit note's open
  // transaction, so the WMS question is not asked either.
  CancelaExcluiNota(origem, cancelar, false, false);
}

// Returns true when a new WMS receipt must be generated, which concerns notes of TIPMOV E created
// by the WMS itself. It may open dialogs, so callers keep it outside transactions.
bool TdmCancelNotaCentral::ConfirmaDevolucaoCompraWMS() {
  if (!dm_.ChavesDV.Modulos.WMS || TextoNota("TIPMOV") != QLatin1String("E")) return false;
  TdmWMS& wms = RegistroDmWMS::Instancia();
  if (!wms.NotaGeradaPeloWMS(InteiroNota("NUNOTA"))) return false;
  // The question is whether to abort, so Yes stops the cancellation and No goes on with it.
  if (ui::MessageDlg(QStringLiteral("Esta nota foi gerada por uma devolução de compra no WMS. \rAo cancelar/excluir esta "
                                    "devolução será gerado um novo recebimento no WMS, \rpara receber os itens que tinham "
                                    "sido devolvidos. Deseja abortar esta operação?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    throw Exception(dmCancelNota::kCanceladoUsuario);
  // The receipt's data is asked for now, while no rows are locked; GeraRecebimentoDevolucaoCompra
  // is called later, inside the transaction.
  wms.PedeDadosRecebimento();
  return true;
}

void TdmCancelNotaCentral::PassosWMS() {
  if (!dm_.ChavesDV.Modulos.WMS) return;
  const QString tipMov = TextoNota("TIPMOV");
  // The emptiness test protects the access to the first character.
  if (tipMov.isEmpty() || !EhTipMovWMS(tipMov.at(0))) return;
  TdmWMS& wms = RegistroDmWMS::Instancia();
  const QString tipo = TextoTOP("TIPATUALWMS");
  const qint64 nuNota = InteiroNota("NUNOTA");
  // A note that did not reach the WMS has nothing to undo there. For one that did, TIPATUALWMS
  // chooses: E cancels its receipts, B its separations, and any other value does nothing.
  if (!wms.NotaEnviadaWMS(nuNota, tipo)) return;
  if (tipo == QLatin1String("E"))
    wms.CancelaRecebimentosNota(nuNota);
  else if (tipo == QLatin1String("B"))
    wms.CancelaSeparacoesNota(nuNota);
}

// Chooses the interface's movement type from TIPMOV. Returns and purchases go as entry documents
// and other movements as exits, while an order (TIPMOV P) is refused if its load order was already
// sent. A TIPMOV in none of these groups does nothing.
void TdmCancelNotaCentral::AtualizaWis() {
  const QString tipMov = TextoNota("TIPMOV");
  const qint64 nuNota = InteiroNota("NUNOTA");
  const int codEmp = static_cast<int>(InteiroNota("CODEMP"));
  const std::unique_ptr<TdmAdmPedidos> wis = RegistroDmAdmPedidos::Nova();
  // The numbers are the type codes of the entry side and overlap with those of the exit side
  // below: 3 means TIPMOV C here and E there, so each map must be used with its own method.
  static const QMap<QString, int> entradas{{QStringLiteral("C"), 3}, {QStringLiteral("D"), 5},
                                           {QStringLiteral("L"), 7}, {QStringLiteral("V"), 4}};
  static const QMap<QString, int> saidas{{QStringLiteral("E"), 3}, {QStringLiteral("Q"), 7}, {QStringLiteral("T"), 5}};
  if (entradas.contains(tipMov))
    wis->EnviarEntradaWis(entradas.value(tipMov), nuNota);
  else if (saidas.contains(tipMov))
    wis->EnviarSaidaWis(saidas.value(tipMov), codEmp, 0, nuNota);
  else if (tipMov == QLatin1String("P") && wis->JaEnviadoWis(0, codEmp, InteiroNota("ORDEMCARGA"), false))
    throw Exception(QStringLiteral("Pedido enviado ao Wis não pode ser Cancelado/Excluido."));
}

// Reopens each title of the coupon and deletes its bank and cash movements. The cash check runs
// title by title, so a refusal on the second comes after the first was changed; the caller's
// transaction must undo it.
void TdmCancelNotaCentral::EstornaFinanceiroCupom(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  for (const QVariant& v :
       c.SelectColumn(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUNOTA = :NUNOTA ORDER BY NUFIN"), conv::Nota(nuNota))) {
    const qint64 nuFin = v.toLongLong();
    ValidaCaixaTitulo(nuFin);
    const conv::Binds fin{{QStringLiteral("NUFIN"), conv::Int(nuFin)}};
    // Read before the update below clears NUBCO; afterwards the bank movement could no longer be
    // found.
    const qint64 nuBco =
        c.SelectValue(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = :NUFIN"), fin).toLongLong();
    conv::Binds b = fin;
    b.append({QStringLiteral("DHTIPOPERBAIXA"), {QDateTime(QDate(1998, 1, 1), QTime(0, 0)), db::FieldType::DateTime}});
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUBCO = NULL, DHBAIXA = NULL, VLRBAIXA = 0, CODTIPOPERBAIXA = 0,"
                             " DHTIPOPERBAIXA = :DHTIPOPERBAIXA WHERE NUFIN = :NUFIN"),
              b);
    // Deleted after the title has let go of it, so no title of this loop points at a missing bank
    // movement. Zero means that the title had none.
    if (nuBco != 0)
      c.ExecSQL(QStringLiteral("DELETE FROM TGFMBC WHERE NUBCO = :NUBCO"), {{QStringLiteral("NUBCO"), conv::Int(nuBco)}});
    c.ExecSQL(QStringLiteral("DELETE FROM TGFMCX WHERE NROUNICO = :NUFIN AND ORIGEM = 'F'"), fin);
  }
}

// A settlement can be undone when its cash register is still open, is the one open in this session
// and belongs to the logged user. With register 15 open, a title received in register 12 is
// refused. A title without cash movements passes, as there is no row to check.
void TdmCancelNotaCentral::ValidaCaixaTitulo(qint64 nuFin) {
  const QString motivo = QStringLiteral("Cancelamento não permitido, Motivo: \n");
  for (const QVariantMap& l : conv::Linhas(
           dm_.dba,
           QStringLiteral("SELECT MCX.NUCAIXA, CAI.DTFECHAMENTO, CAI.CODUSU, USU.NOMEUSU FROM TGFMCX MCX"
                          " LEFT JOIN TGFCAI CAI ON CAI.NUCAIXA = MCX.NUCAIXA LEFT JOIN TSIUSU USU ON USU.CODUSU = CAI.CODUSU"
                          " WHERE MCX.NROUNICO = :NUFIN AND MCX.ORIGEM = 'F'"),
           {{QStringLiteral("NUFIN"), conv::Int(nuFin)}})) {
    const qint64 caixa = conv::Inteiro(l, "NUCAIXA");
    if (!l.value(QStringLiteral("DTFECHAMENTO")).isNull())
      throw Exception(QStringLiteral("%1 Caixa %2 deste cupom já está fechado.").arg(motivo).arg(caixa));
    if (caixa != dm_.CaixaAberto)
      throw Exception(QStringLiteral("%1 Cupom está vinculado ao caixa: %2").arg(motivo).arg(caixa));
    if (conv::Inteiro(l, "CODUSU") != dm_.CodUsuLogado)
      throw Exception(QStringLiteral("%1 Cupom pertence a caixa do usuário: %2").arg(motivo, conv::Texto(l, "NOMEUSU")));
  }
}

// ---- the cancelled-note record -----------------------------------------------------------------------

bool TdmCancelNotaCentral::ExisteNumeroCancelado() {
  // The same number, company, series and date make the same cancelled number. The date is compared
  // inside the database through the TGFCAB row, so the note must still exist there; the series
  // uses a single blank for none, as the record is written.
  conv::Binds b{{QStringLiteral("NUMNOTA"), conv::Int(InteiroNota("NUMNOTA"))},
                {QStringLiteral("CODEMP"), conv::Int(InteiroNota("CODEMP"))},
                {QStringLiteral("SERIE"), conv::Txt(conv::OuEspaco(TextoNota("SERIENOTA")))},
                {QStringLiteral("NUNOTA"), conv::Int(InteiroNota("NUNOTA"))}};
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN CAN, TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA"
                                         " AND CAN.NUMNOTA = :NUMNOTA AND CAN.CODEMP = :CODEMP AND CAN.SERIENOTA = :SERIE"
                                         " AND CAN.DTNEG = CAB.DTNEG"),
                          b)
             .toLongLong() > 0;
}

// With novoNumero false the record takes the note's own unique number, since the note is leaving
// TGFCAB. With true the note stays and only its old number is cancelled, so the record gets a
// unique number of its own. The caller provides the transaction.
void TdmCancelNotaCentral::GravaNotaCancelada(qint64 nuNota, bool novoNumero) {
  db::Connection& c = dm_.dba;
  AbreNotaSeFechada(nuNota);
  const conv::Binds nota = conv::Nota(nuNota);
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAN WHERE NUNOTA = :NUNOTA"), nota).toLongLong() > 0)
    throw Exception(QStringLiteral("\"Nro único da nota\" %1 já utilizado em nota cancelada.").arg(nuNota));
  QString motCancel = motivo_;
  if (TextoTOP("ATUALLIVFIS") == QLatin1String("E")) motCancel += QStringLiteral(" NF DE ENTRADA");
  // The suffix counts in the limit: a reason of 175 characters plus the 14 of the suffix makes
  // 189, so only " NF D" of the suffix is kept.
  motCancel = motCancel.left(180);
  // The reason goes with the note also when its number is already recorded
  // (the NF-e cancellation sends it).
  ListaMotivos.insert(nuNota, motCancel);
  // A number already recorded (reused by a later note) stays as it is.
  if (ExisteNumeroCancelado()) return;
  // Using the note's own number here for a renumbering would block its later cancellation, because
  // the check above refuses a NUNOTA already in TGFCAN.
  const qint64 registro = novoNumero ? dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0) : nuNota;
  // Typed nulls: without a late cancellation for this record both columns are stored as NULL.
  db::BoundValue protocolo{QVariant(), db::FieldType::String}, momento{QVariant(), db::FieldType::DateTime};
  if (!ListaTardios.isEmpty()) {
    for (const TCancelamentoTardio& t : ListaTardios) {
      if (t.nuNota != registro) continue;
      if (t.protocolo.trimmed().isEmpty())
        throw Exception(QStringLiteral("Cancelamento da nota de Nro único %1. Erro na atribuição do número do protocolo de "
                                       "denúncia espontânea.")
                            .arg(registro));
      if (!t.momento.isValid())
        throw Exception(QStringLiteral("Cancelamento da nota de Nro único %1. Erro na atribuição da data do protocolo de "
                                       "denúncia espontânea.")
                            .arg(registro));
      protocolo.value = t.protocolo.left(15);
      momento.value = t.momento;
    }
  }
  conv::Binds b = nota;
  b.append({QStringLiteral("REGISTRO"), conv::Int(registro)});
  b.append({QStringLiteral("MOTIVO"), conv::Txt(motCancel)});
  b.append({QStringLiteral("SERIE"), conv::Txt(conv::OuEspaco(TextoNota("SERIENOTA")))});
  b.append({QStringLiteral("DTCANC"), conv::DataHora(dm_.DataServidor())});
  b.append({QStringLiteral("PROTESP"), protocolo});
  b.append({QStringLiteral("DHESP"), momento});
  // The values are copied from TGFCAB inside the database, so the row must still be there; were it
  // gone, the SELECT would yield nothing and nothing would be inserted. The TOP columns come from
  // the version valid at the note's DHTIPOPER, not from the current one.
  c.ExecSQL(
      QStringLiteral(
          "INSERT INTO TGFCAN (NUMNOTA, CODEMP, SERIENOTA, DTNEG, NUNOTA, DTFATUR, DTMOV, MOTCANCEL, ATUALLIVFIS,"
          " ATUALLIVISS, CODPARC, DTCANC, CODMODDOC, CHAVENFE, NUMPROTOCNFE, DHPROTOCNFE, TPEMISNFE, NUMREGDPEC,"
          " DHREGDPEC, NROREDZ, CODMAQ, NUMCF, VLRNOTA, NATUREZAOPERDES, SERIENFDES, MODELONFDES, NUREM,"
          " NUMPROTOCESPONT, DHPROTOCESPONT, TPAMBNFE)"
          " SELECT CAB.NUMNOTA, CAB.CODEMP, :SERIE, CAB.DTNEG, :REGISTRO, CAB.DTFATUR, CAB.DTMOV, :MOTIVO,"
          " TPO.ATUALLIVFIS, TPO.ATUALLIVISS, CAB.CODPARC, :DTCANC, TPO.CODMODDOC, CAB.CHAVENFE,"
          " CAB.NUMPROTOC, CAB.DHPROTOC, CAB.TPEMISNFE, CAB.NUMREGDPEC, CAB.DHREGDPEC,"
          " COALESCE(CAB.NROREDZ, 0), COALESCE(CAB.CODMAQ, 0), COALESCE(CAB.NUMCF, 0), CAB.VLRNOTA,"
          " CAB.NATUREZAOPERDES, CAB.SERIENFDES, CAB.MODELONFDES, CAB.NUREM, :PROTESP, :DHESP,"
          " CAST(CAB.TPAMBNFE AS VARCHAR(1))"
          " FROM TGFCAB CAB"
          " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER ="
          " (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = CAB.CODTIPOPER AND T2.DHALTER <= CAB.DHTIPOPER)"
          " WHERE CAB.NUNOTA = :NUNOTA"),
      b);
}

// Walks the reply and keeps the path of open tags below the root. Both values are required, and
// protocolo is assigned last, once the moment has also proved valid.
void TdmCancelNotaCentral::LeProtocoloCancelamento(const QString& xml, QString& protocolo, QDateTime& momento) {
  QXmlStreamReader r(xml);
  while (!r.atEnd() && !r.isStartElement()) r.readNext();
  // An empty or unreadable text has no start element, so it ends in this same error.
  if (r.name() != QLatin1String("retCancNFe"))
    throw Exception(QStringLiteral("Tag <retCancNFe> não foi encontrada no XML do protocolo de cancelamento da NF-e."));
  QString nProt, dhRecbto;
  QStringList caminho;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      // The root was consumed before the loop, so paths start below it: the number is found at
      // "infCanc/nProt". A tag of the same name elsewhere in the reply is ignored.
      caminho << r.name().toString();
      const QString p = caminho.join(QLatin1Char('/'));
      if (p == QLatin1String("infCanc/nProt") || p == QLatin1String("infCanc/dhRecbto")) {
        const QString texto = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        // readElementText has already consumed the end tag, so the branch below will not see it.
        // Without this removal the following tags would get a wrong path, and the second value
        // would be missed.
        caminho.removeLast();
        (p.endsWith(QLatin1String("nProt")) ? nProt : dhRecbto) = texto;
      }
    } else if (r.isEndElement() && !caminho.isEmpty()) {
      caminho.removeLast();
    }
  }
  if (nProt.isEmpty())
    throw Exception(QStringLiteral("Tag <nProt> não foi encontrada no XML do protocolo de cancelamento da NF-e."));
  if (dhRecbto.isEmpty())
    throw Exception(QStringLiteral("Tag <dhRecbto> não foi encontrada no XML do protocolo de cancelamento da NF-e."));
  momento = dmCancelNota::MomentoRecebimento(dhRecbto);
  if (!momento.isValid() || momento.date() <= QDate(1899, 12, 30))
    throw Exception(QStringLiteral("Tag <dhRecbto> com conteúdo inválido no XML do protocolo de cancelamento da NF-e."));
  protocolo = nProt;
}

void TdmCancelNotaCentral::GravaProtocoloCancelamento(qint64 nuNota) {
  QString protocolo;
  QDateTime momento;
  // The reply is read again from the database and parsed before the update, so a malformed one
  // stops the cancellation before its commit.
  LeProtocoloCancelamento(XmlProtocoloCancelamento(nuNota), protocolo, momento);
  // The series as the record was written (a single blank for none).
  conv::Binds b = conv::Nota(nuNota);
  b.append({QStringLiteral("PROT"), conv::Txt(protocolo.left(15))});
  b.append({QStringLiteral("DH"), {momento, db::FieldType::DateTime}});
  // The key is taken from nota_ in memory, because by now the note's row may already be deleted.
  b.append({QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(nota_, "NUMNOTA"))});
  b.append({QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(nota_, "CODEMP"))});
  b.append({QStringLiteral("SERIE"), conv::Txt(conv::OuEspaco(conv::Texto(nota_, "SERIENOTA")))});
  // No row updated means that the cancelled-note record is not there under this key. It is raised
  // as an error, so the cancellation is not committed without its protocol.
  if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAN SET NUMPROTOCCAN = :PROT, DHPROTOCCAN = :DH WHERE NUNOTA = :NUNOTA"
                                     " AND NUMNOTA = :NUMNOTA AND CODEMP = :CODEMP AND SERIENOTA = :SERIE"),
                      b) == 0)
    throw Exception(QStringLiteral("Erro na gravação do número do protocolo de cancelamento da NF-e."));
}

// ---- reprint renumbering -----------------------------------------------------------------------------

bool TdmCancelNotaCentral::CancelaNumeroAnterior(qint64 nuNota) {
  // Cancels the number a note had before a reprint and gives it the next one. Electronic notes and
  // a No from the user leave the number as it is and still return true; failures come as
  // exceptions.
  db::Connection& c = dm_.dba;
  AbreNota(nuNota);
  ValidaNotaAberta();
  // An electronic note keeps its number (its key names it); so does a
  // service note of a company and TOP that issue NFS-e.
  const bool eletronica = (dmNFE && dmNFE->UsaNFe(nuNota)) || !TextoNota("CHAVENFE").isEmpty() ||
                          dm_.NotaEhNFe(nuNota) || dm_.NotaEhNFSe(nuNota);
  if (eletronica) return true;
  // The number the user saw and agreed to cancel. It is compared again under the lock.
  const qint64 numeroVisto = InteiroNota("NUMNOTA");
  if (ui::MessageDlg(QStringLiteral("Deseja cancelar a nota anterior Nº: ") + QString::number(numeroVisto),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return true;
  // The dialogs come before the transaction, so the note is not locked while the user types.
  PedeMotivo(180);
  db::Transaction t(c);
  // Under the note's lock: another user may have renumbered or cancelled it.
  const TNotaTravada travada = TravaNota(c, nuNota);
  if (!travada.existe || travada.numNota != numeroVisto)
    throw Exception(QStringLiteral("Nota não encontrada, Alguém alterou enquanto você digitava."));
  // Read again under the lock, so the record and the new number are based on current values and
  // not on those from before the dialogs.
  AbreNota(nuNota);
  ValidaNotaAberta();
  // Must come before the update below, because the record copies NUMNOTA from the TGFCAB row. If
  // number 500 is replaced by 501, TGFCAN keeps 500 and the note goes on with 501.
  GravaNotaCancelada(nuNota, true);
  const qint64 numero = DmNumeracao().ProximoNumeroNota(
      0, TextoTOP("BASENUMERACAO"), TextoTOP("TIPONUMERACAO"), QString::number(InteiroNota("CODTIPOPER")),
      TextoTOP("VALIDADATA"), TextoNota("SERIENOTA"), static_cast<int>(InteiroNota("CODEMP")),
      static_cast<int>(conv::Inteiro(nota_, "TOP_CODMODNF")), static_cast<int>(InteiroNota("CODPARC")),
      static_cast<int>(conv::Inteiro(nota_, "TOP_CODMODDOC")),
      os::FromQDateTime(nota_.value(QStringLiteral("DTNEG")).toDateTime()));
  conv::Binds b = conv::Nota(nuNota);
  b.append({QStringLiteral("NUMNOTA"), conv::Int(numero)});
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = :NUMNOTA WHERE NUNOTA = :NUNOTA"), b);
  t.Commit();
  // The reason was for this renumbering only.
  motivo_.clear();
  return true;
}

// May be called repeatedly, and is, by the constructor and by the registration below: a routine
// already registered is left in place.
void RegistraRotinasCancelamento() {
  // The routine of the stock integration: accepts every cancellation
  // unless an installation (or a test) registers its own.
  if (!db::RoutineRegistered(QStringLiteral("TVL_PESTOQUE_PC")))
    db::RegisterRoutine(QStringLiteral("TVL_PESTOQUE_PC"), [](db::Connection&, db::Params& p) {
      p.ParamByName(QStringLiteral("p_Error")).SetAsString(QString());
    });
}

void RegistraDmCancelNota() {
  RegistraRotinasCancelamento();
  // DmTSI is reached when an instance is created, not at registration, and it becomes the owner of
  // the new object.
  RegistroDmCancelNota::Registra([] { return new TdmCancelNotaCentral(DmTSI(), &DmTSI()); });
}
