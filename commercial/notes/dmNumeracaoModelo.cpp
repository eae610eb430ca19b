// Print models of a note (the template a note prints with, the additional
// note printed after it) and the e-mails of a confirmed note.
#include <QSet>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dmEmail.h"
#include "base/servicos/IFrmModelosNota.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/db/Query.h"
#include "platform/db/WriteEpochs.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace {
namespace dmNumeracaoModelo {

// The workstation's template of the models whose path is "REGISTER".
const QString& ModeloSecaoRegistro() {
  // The doubled backslashes are C++ escapes, so the key held has single ones. ModeloNota reads and
  // writes the value "Modelo" under this key.
  static const QString s = QStringLiteral("\\SOFTWARE\\TOVRELA\\ESTOQUE\\NOTA");
  return s;
}

// The model row: whether it exists, its template path and its formatter model.
struct ModeloLinha {
  // Tells a missing row apart from a row with a blank path: ModeloNota throws for the first and
  // opens the chooser for the second.
  bool existe = false;
  QString caminho;
  // A null NURFE is read as 0, and any other number marks a formatter model, which EnviaEmailNota
  // skips.
  qint64 nuRfe = 0;
};

// With no row for the code, the defaults come back: existe false, an empty path and nuRfe 0. The
// path is trimmed, so one made only of spaces counts as blank for the callers.
ModeloLinha ModeloLe(TDmTSI& dm, qint64 codModNF) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CAMINHO, COALESCE(NURFE, 0) AS NURFE FROM TGFMON"),
                      QStringLiteral("WHERE CODMODNF = :CODMODNF")};
  q.ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(codModNF);
  q.Open();
  ModeloLinha m;
  if (!q.IsEmpty()) {
    m.existe = true;
    m.caminho = q.FieldByName(QStringLiteral("CAMINHO")).AsString().trimmed();
    m.nuRfe = q.FieldByName(QStringLiteral("NURFE")).AsInteger();
  }
  return m;
}

// The model chooser; the chosen template, or empty when cancelled.
QString ModeloEscolhe() {
  QString caminho;
  // Cancelling and choosing a blank path both end as an empty string, so callers need a single
  // test.
  if (!RegistroModelosNota::Instancia().Escolhe(caminho)) return QString();
  return caminho.trimmed();
}

// Runs a query for one text value. No row, a null and a blank column all give an empty string, so
// callers can't tell these cases apart.
QString ModeloTexto(TDmTSI& dm, const QString& sql, const conv::Binds& binds) {
  const QVariant v = dm.dba.SelectValue(sql, binds);
  return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

}  // namespace dmNumeracaoModelo
}  // namespace

// Sets caminho to the template nuNota prints with, or throws; it does not return normally with an
// empty path. The model code is picked first, then its path is resolved through the model row, the
// chooser and the workstation setting. queTGFNUM must already be open on a row, even for an NFS-e,
// whose model does not come from it.
void TdmNumeracaoMotor::ModeloNota(qint64 nuNota, QString& caminho) {
  TDmTSI& dm = Dm();
  if (!queTGFNUM->Active() || queTGFNUM->IsEmpty())
    throw Exception(QStringLiteral("Chamada inválida para o \"DMNumeracao.ModeloNota\"."));

  qint64 codModelo = 0;
  if (nuNota != 0 && dm.NotaEhNFSe(nuNota)) {
    // The header must be loaded before the NFS-e checks, because emission type, status and company
    // are all read from queTGFCAB.
    CarregaNota(nuNota);
    const int tpEmis = static_cast<int>(conv::InteiroOpcional(*queTGFCAB, "TPEMISNFSE"));
    // Status "A" passes whatever the emission type. Otherwise types 0 and 1 are refused, type 2
    // passes only if the company's MARCANOTRPS is "S", and other types are let through.
    if (queTGFCAB->FieldByName(QStringLiteral("STATUSNFSE")).AsString().trimmed() != QLatin1String("A")) {
      bool recusa = tpEmis == 0 || tpEmis == 1;
      if (tpEmis == 2)
        recusa = dmNumeracaoModelo::ModeloTexto(dm, QStringLiteral("SELECT MARCANOTRPS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                             {{QStringLiteral("CODEMP"),
                               {queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger()}}}) != QLatin1String("S");
      if (recusa)
        throw Exception(QStringLiteral("Impressão de nota NFS-e somente se estiver \"APROVADA\" ou\r\n"
                                       "se o campo \"Marca Nota como RPS por Padrão\" das preferências da empresa "
                                       "estiver marcado."));
    }
    // The emission type alone decides here, not the status: an approved note of type 2 still takes
    // CODMODRPS, and every other type takes CODMODNFSE.
    codModelo = tpEmis == 2 ? conv::InteiroOpcional(*queTGFTOP, "CODMODRPS") : conv::InteiroOpcional(*queTGFTOP, "CODMODNFSE");
  } else {
    // A non-zero CodModNFNumeracao overrides the model of the current numbering row. With 7 there
    // and MODNOTAFIS 3, model 7 is used; with 0 there, model 3.
    codModelo = CodModNFNumeracao != 0 ? CodModNFNumeracao : conv::InteiroOpcional(*queTGFNUM, "MODNOTAFIS");
  }

  const dmNumeracaoModelo::ModeloLinha modelo = dmNumeracaoModelo::ModeloLe(dm, codModelo);
  if (!modelo.existe)
    throw Exception(
        QStringLiteral("Não foi possível encontrar a entrada para o Modelo de Nota ( %1 ) na tabela de Modelos!")
            .arg(codModelo));
  caminho = modelo.caminho;
  // The chooser runs before the REGISTER test, so a chosen "REGISTER" is resolved just like one
  // stored in the model row.
  if (caminho.isEmpty()) caminho = dmNumeracaoModelo::ModeloEscolhe();
  if (caminho.toUpper() == QLatin1String("REGISTER")) {
    caminho = os::SettingsStore::ReadString(dmNumeracaoModelo::ModeloSecaoRegistro(), QStringLiteral("Modelo")).trimmed();
    // The user is asked only while the workstation has no path stored. The answer is written back,
    // so the next print with a REGISTER model finds it without asking.
    if (caminho.isEmpty()) {
      QString resposta;
      if (ui::Ui().InputQuery(QStringLiteral("Nota"), QStringLiteral("Informe o caminho do modelo:"), resposta) &&
          !resposta.trimmed().isEmpty()) {
        caminho = resposta.trimmed();
        os::SettingsStore::WriteString(dmNumeracaoModelo::ModeloSecaoRegistro(), QStringLiteral("Modelo"), caminho);
      }
    }
  }
  // A cancelled chooser and a cancelled or blank input box both end here, so the caller never goes
  // on to print without a template.
  if (caminho.isEmpty())
    throw Exception(QStringLiteral("Não foi possível encontrar o modelo %1 !").arg(codModelo));
}

// Finds the set-up of the additional note in TGFNUM. All outputs are reset first, so when no row
// is found the caller sees automatico false and an empty path, and prints nothing.
void TdmNumeracaoMotor::ModeloNotaAdicional(QString& impressora, QString& caminho, int& tipoImpressora,
                                            bool& automatico, int codTipOper, int codEmp) {
  automatico = false;
  impressora.clear();
  caminho.clear();
  tipoImpressora = 0;
  // Unless the parameter NotaAdicEmp is on, every company shares the rows of company 1.
  const int empresa = Param.NotaAdicEmp ? codEmp : 1;
  db::Query q(nullptr, &Dm().dba);
  // Several series may match; only the first row in this order is read.
  q.SQL = QStringList{QStringLiteral("SELECT AUTOMATICO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA FROM TGFNUM"),
                      QStringLiteral("WHERE ARQUIVO = :ARQUIVO AND CODEMP = :CODEMP"),
                      QStringLiteral("ORDER BY SERIE, CODMODDOC")};
  // The operation's own entry is tried before the general one. Operation 1100 looks for
  // "ADIC001100" and, if that has no row, for "NOTADIC". The zero padding to six digits is part of
  // the key.
  for (const QString& arquivo :
       {QStringLiteral("ADIC") + QStringLiteral("%1").arg(codTipOper, 6, 10, QLatin1Char('0')),
        QStringLiteral("NOTADIC")}) {
    // On the second pass the query is still open from the first, so it is closed before the new
    // values are bound.
    q.Close();
    q.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(empresa);
    q.Open();
    if (!q.IsEmpty()) break;
  }
  if (q.IsEmpty()) return;
  automatico = q.FieldByName(QStringLiteral("AUTOMATICO")).AsString().trimmed() == QLatin1String("S");
  impressora = q.FieldByName(QStringLiteral("IMPNOTA")).AsString().trimmed();
  caminho = dmNumeracaoModelo::ModeloLe(Dm(), conv::InteiroOpcional(q, "MODNOTAFIS")).caminho;
  if (caminho.isEmpty()) caminho = dmNumeracaoModelo::ModeloEscolhe();
  bool ok = false;
  // A blank or non-numeric type becomes 1, while a valid number, 0 included, is kept.
  tipoImpressora = q.FieldByName(QStringLiteral("TIPOIMPRESSORA")).AsString().trimmed().toInt(&ok);
  if (!ok) tipoImpressora = 1;
}

void TdmNumeracaoMotor::ImprimeNotaAdicional(qint64 nuNota, int codTipOper, int codEmp) {
  QString impressora, caminho;
  int tipoImpressora = 0;
  bool automatico = false;
  ModeloNotaAdicional(impressora, caminho, tipoImpressora, automatico, codTipOper, codEmp);
  // A set-up that is not automatic, or one left without a template, is skipped silently: the
  // additional note is optional and must not stop the caller.
  if (automatico && !caminho.isEmpty())
    ImprimirNota(caminho, impressora, nuNota, tipoImpressora, false, false, -1);
}

// ---- e-mail of a note ------------------------------------------------------------------

namespace {
namespace dmNumeracaoModelo {

// The addresses of one set-up row of a note (kind O: every contact).
QStringList EmailEnderecos(TDmTSI& dm, db::DataSet& cab, const QString& tipo) {
  // Every code below is read from the header passed in, so cab must already stand on the note's
  // row.
  auto campo = [&cab](const char* nome) { return conv::InteiroOpcional(cab, nome); };
  auto texto = [&dm](const char* sql, const conv::Binds& b) { return ModeloTexto(dm, QString::fromLatin1(sql), b); };
  auto parceiro = [&](qint64 codParc) {
    // Code 0 means the note has no such partner, so no query is run and the address is empty.
    return codParc == 0 ? QString()
                        : texto("SELECT EMAIL FROM TGFPAR WHERE CODPARC = :CODPARC", {{QStringLiteral("CODPARC"), {codParc}}});
  };
  auto usuario = [&](qint64 codUsu) {
    return texto("SELECT EMAIL FROM TSIUSU WHERE CODUSU = :CODUSU", {{QStringLiteral("CODUSU"), {codUsu}}});
  };
  // Only the first letter counts, and it must be upper case, as the caller makes it. An empty kind
  // gives a null character and falls to the default, with no addresses. Kind F is not handled
  // here, since its address is in the set-up row itself.
  const QChar t = tipo.isEmpty() ? QChar() : tipo.at(0);
  switch (t.toLatin1()) {
    case 'N': {
      const qint64 codFunc = campo("CODFUNC");
      if (codFunc == 0) return {};
      return {texto("SELECT EMAIL FROM TFPFUN WHERE CODEMP = :CODEMP AND CODFUNC = :CODFUNC",
                    {{QStringLiteral("CODEMP"), {campo("CODEMP")}}, {QStringLiteral("CODFUNC"), {codFunc}}})};
    }
    case 'M': {
      const qint64 codParc = campo("CODPARC");
      if (codParc == 0) return {};
      const qint64 matriz =
          dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(CODPARCMATRIZ, 0) FROM TGFPAR WHERE CODPARC = :CODPARC"),
                             {{QStringLiteral("CODPARC"), {codParc}}})
              .toLongLong();
      // The head office's address is used when there is one. Partner 10 with CODPARCMATRIZ 25
      // gives the address of 25; with 0 or 10 it gives that of partner 10.
      return {parceiro(matriz != 0 && matriz != codParc ? matriz : codParc)};
    }
    case 'C': return {parceiro(campo("CODPARCCONSIGNATARIO"))};
    case 'E': return {parceiro(campo("CODPARCREMETENTE"))};
    case 'D': return {parceiro(campo("CODPARCDEST"))};
    case 'T': return {parceiro(campo("CODPARCTRANSP"))};
    case 'P': return {parceiro(campo("CODPARC"))};
    case 'U': return {usuario(dm.CodUsuLogado)};
    case 'V':
      return {texto("SELECT EMAIL FROM TGFVEN WHERE CODVEND = :CODVEND", {{QStringLiteral("CODVEND"), {campo("CODVEND")}}})};
    case 'R': {
      const qint64 resp =
          dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(CODUSURESP, 0) FROM TSICUS WHERE CODCENCUS = :CODCENCUS"),
                             {{QStringLiteral("CODCENCUS"), {campo("CODCENCUS")}}})
              .toLongLong();
      // Both a cost centre without a row and one without a responsible user give 0, and so no
      // address.
      return resp == 0 ? QStringList() : QStringList{usuario(resp)};
    }
    case 'O': {
      const qint64 codParc = campo("CODPARC");
      if (codParc == 0) return {};
      db::Query q(nullptr, &dm.dba);
      q.SQL = QStringList{QStringLiteral("SELECT EMAIL FROM TGFCTT WHERE CODPARC = :CODPARC ORDER BY CODCONTATO")};
      q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
      q.Open();
      QStringList r;
      // Contacts without an e-mail add blank entries to the list; the caller's loop drops them.
      for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("EMAIL")).AsString().trimmed();
      return r;
    }
    default: return {};
  }
}

}  // namespace dmNumeracaoModelo
}  // namespace

// Sends the note to the addresses of its operation's active set-up rows. With a record in email, a
// copy goes through the e-mail module; with null, EnviarNotaEmail is called with each row's
// template. An operation without matching rows ends quietly, with no message.
void TdmNumeracaoMotor::EnviaEmailNota(qint64 nuNota, TInfoEmail* email, const TFiltroEmailNota& filtro,
                                       bool avisar) {
  TDmTSI& dm = Dm();
  // After the operation's own commit the header it loaded (or posted, or
  // kept through the stamp and the routine's status write) is the one it
  // stored while this process wrote nothing to the table since (a rollback
  // counts as a write): the e-mail goes out for the note as committed,
  // without reading it again. From here the load counts as one read outside
  // the lock, so that the next lock or transaction reads the row again.
  if (contextosNota_ > 0 && !dm.dba.InTransaction() && notaCarregada_.NuNota == nuNota &&
      queTGFCAB->SQL == notaCarregada_.Texto &&
      !notaCarregada_.Texto.join(QLatin1Char(' ')).contains(QLatin1String("TGFCAB_ERR")) &&
      notaCarregada_.Epoca == db::TableRowsEpoch(QStringLiteral("TGFCAB"))) {
    notaCarregada_.EpocaTrava = dm.dba.LockEpoch() + db::RowLockCount();
    notaCarregada_.SobTrava = false;
  }
  // The header gives both the CODTIPOPER bound below and the codes EmailEnderecos reads, so it has
  // to be loaded before either.
  CarregaNota(nuNota);

  // The active set-up rows of the note's TOP, narrowed by the filter (kinds
  // bound one by one).
  db::Query tem(nullptr, &dm.dba);
  tem.SQL = QStringList{QStringLiteral("SELECT TEM.TIPO, TEM.EMAIL, COALESCE(TEM.MODELO, 0) AS MODELO, TEM.TEXTO"),
                        QStringLiteral("FROM TGFTEM TEM"), QStringLiteral("WHERE TEM.CODTIPOPER = :CODTIPOPER"),
                        QStringLiteral("AND TEM.ATIVO = 'S'")};
  QStringList tipos;
  // Spaces and repeated letters are dropped: "PC P" leaves P and C, which become "IN (:TIPO0,
  // :TIPO1)". An empty filter adds no condition, so rows of every kind are taken.
  for (const QChar c : filtro.Tipos)
    if (!c.isSpace() && !tipos.contains(QString(c))) tipos << QString(c);
  if (!tipos.isEmpty()) {
    QStringList marcas;
    for (int i = 0; i < tipos.size(); ++i) marcas << QStringLiteral(":TIPO%1").arg(i);
    tem.SQL << QStringLiteral("AND TEM.TIPO IN (%1)").arg(marcas.join(QStringLiteral(", ")));
  }
  if (filtro.SomenteDataCritica) tem.SQL << QStringLiteral("AND TEM.DATACRITICA = 'S'");
  // The sequence matters beyond display: when two rows lead to the same address, the earlier one
  // decides the text or template it gets.
  tem.SQL << QStringLiteral("ORDER BY TEM.SEQUENCIA");
  // Parameters are bound only after the last piece of SQL is added, as the optional conditions
  // change the text and its parameters.
  tem.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger());
  for (int i = 0; i < tipos.size(); ++i) tem.ParamByName(QStringLiteral("TIPO%1").arg(i)).SetAsString(tipos.at(i));
  tem.Open();
  if (tem.IsEmpty()) return;

  ui::Ampulheta ampulheta;
  // The e-mail module keeps its own message quiet: the note tells once, at
  // the end.
  TdmEmail* modulo = email ? &DmEmail(dm) : nullptr;
  // Puts the module's message flag back on every way out, including an exception during a send.
  // The old value is captured before the flag is turned off below; swapping those steps would
  // leave the module silent for good.
  struct Silencio {
    TdmEmail* m;
    bool antes;
    ~Silencio() {
      if (m) m->MostraMensagens = antes;
    }
  } silencio{modulo, modulo ? modulo->MostraMensagens : false};
  if (modulo) modulo->MostraMensagens = false;
  QSet<QString> servidos;  // addresses already sent to, in lower case
  // Set only on the record path, so sends through EnviarNotaEmail bring no closing message from
  // here.
  bool enviadoPorRegistro = false;
  for (tem.First(); !tem.Eof(); tem.Next()) {
    const dmNumeracaoModelo::ModeloLinha modelo = dmNumeracaoModelo::ModeloLe(dm, tem.FieldByName(QStringLiteral("MODELO")).AsInteger());
    if (modelo.nuRfe != 0) continue;  // a report-formatter model is not sent by e-mail
    const QString tipo = tem.FieldByName(QStringLiteral("TIPO")).AsString().trimmed().toUpper();
    const QString texto = tem.FieldByName(QStringLiteral("TEXTO")).AsString();
    // Kind F carries a fixed address in its own row; the other kinds are looked up from the note.
    const QStringList enderecos = tipo == QLatin1String("F")
                                      ? QStringList{tem.FieldByName(QStringLiteral("EMAIL")).AsString().trimmed()}
                                      : dmNumeracaoModelo::EmailEnderecos(dm, *queTGFCAB, tipo);
    for (const QString& endereco : enderecos) {
      // Nothing goes to a blank address; without a record, nothing goes
      // without a template.
      if (endereco.isEmpty() || (!email && modelo.caminho.isEmpty())) continue;
      // Addresses that differ only in letter case count as one, so a partner who is also the
      // carrier gets a single e-mail.
      const QString chave = endereco.toLower();
      if (servidos.contains(chave)) continue;
      if (email) {
        // Each address gets the caller's record with this row's text on top.
        TInfoEmail envio = *email;
        envio.Destinatario = endereco;
        // The text goes on a fresh copy, so one row's text never piles up in the next address's
        // message. No separator is added between it and the caller's message.
        if (!texto.isEmpty()) envio.Mensagem.prepend(texto);
        modulo->EnviaEmail(envio);
        enviadoPorRegistro = true;
      } else {
        EnviarNotaEmail(modelo.caminho, endereco, nuNota);
      }
      // Marked only after the send call has returned. Skipped rows leave no mark, so a later row
      // with a usable template can still serve the same address.
      servidos.insert(chave);
    }
  }
  if (avisar && enviadoPorRegistro) ui::ShowMessage(QStringLiteral("E-Mail enviado com sucesso!!!"));
}
