/*
 * Closes a cash register in two stages, database first and fiscal printer second. Fecha loads the
 * register through Carrega, makes its refusals, then locks the row, lets SangraSaldoCaixa move the
 * balance to the bleed account and stamps DTFECHAMENTO, all in one transaction. Only after that is
 * the printer driven, and a failure there is recorded in SANGRIAPENDENTE instead of reopening the
 * register. The fields filled by the constructor and by Carrega are the state these steps share,
 * so Carrega has to succeed before SaldoCaixa or the bleed is used. PodeFechar is a separate
 * question for the caller: Fecha does not ask it.
 */
#include "pos/cash/fechaCaixa.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/IDmTGF.h"
#include "finance/titles/insereTitulo.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/ecfPadrao.h"

namespace fechaCaixa {

db::BoundValue InteiroCaixa(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue DecimalCaixa(num::Decimal v) { return {v.Valor(), db::FieldType::BCD}; }
db::BoundValue TextoCaixa(const QString& v) { return {v, db::FieldType::String}; }

}  // namespace fechaCaixa

using namespace fechaCaixa;

void MarcaCaixaConferido(TDmTSI& dm, int nuCaixa) {
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET CONFERIDO = 'S' WHERE NUCAIXA = :NUCAIXA"),
                 {{QStringLiteral("NUCAIXA"), conv::Int(nuCaixa)}});
}

TFechaCaixa::TFechaCaixa(TDmTSI& dm) : dm_(dm) {
  // Only the exact text "S" turns a switch on; any other value leaves it off.
  auto sn = [&](const char* chave) { return dm_.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  ExigeConferencia = sn("EXIGECONFCAIXA");
  GeraSangria = sn("GERSANGSALDOCX");
  FechaGerente = sn("FECHACXGERENTE");
  CodLancSangria = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODLANCSANGRIA")));
  // The destination account is read per user, unlike the operation type and the posting code. A
  // value of 0 counts as not informed and is refused when there is a balance to bleed.
  ContaSangria = static_cast<int>(dm_.ParamInteiroUsuario(QStringLiteral("CTASANGSUPRI")));
  TopSangria = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPSANGRIA")));
}

// The central module may still point to a register that another station has closed. The
// DTFECHAMENTO IS NULL filter makes that case return false, with NuCaixa left at 0 while the other
// fields keep what an earlier load put there.
bool TFechaCaixa::Carrega() {
  NuCaixa = 0;
  if (dm_.CaixaAberto == 0) return false;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUCAIXA, DTABERTURA, CODCTABCOINT, CODMAQ, CONFERIDO FROM TGFCAI "
                                     "WHERE NUCAIXA = :NUCAIXA AND DTFECHAMENTO IS NULL")};
  q.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(dm_.CaixaAberto);
  q.Open();
  if (q.Eof()) return false;
  NuCaixa = static_cast<int>(q.FieldByName(QStringLiteral("NUCAIXA")).AsInteger());
  Abertura = os::ToQDateTime(q.FieldByName(QStringLiteral("DTABERTURA")).AsDateTime());
  Conta = static_cast<int>(q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  CodMaq = static_cast<int>(q.FieldByName(QStringLiteral("CODMAQ")).AsInteger());
  // A null becomes an empty string, which is different from 'N', so Fecha does not demand a
  // conference for such a register.
  Conferido = q.FieldByName(QStringLiteral("CONFERIDO")).IsNull() ? QString()
                                                                  : q.FieldByName(QStringLiteral("CONFERIDO")).AsString().trimmed();
  return true;
}

// With FechaGerente off everyone may close. With it on, the user's CONTACESSO must contain a
// capital Y; a user without a row gives empty text and is refused.
bool TFechaCaixa::PodeFechar() {
  if (!FechaGerente) return true;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :K"), {{QStringLiteral("K"), InteiroCaixa(dm_.CodUsuLogado)}})
      .toString()
      .contains(QLatin1Char('Y'));
}

num::Decimal TFechaCaixa::SaldoCaixa() {
  const QVariant inicial = dm_.dba.SelectValue(QStringLiteral("SELECT SALDOINICIAL FROM TGFCAI WHERE NUCAIXA = :K"),
                                               {{QStringLiteral("K"), InteiroCaixa(NuCaixa)}});
  const QVariant movimentos =
      dm_.dba.SelectValue(QStringLiteral("SELECT SUM(VALOR * RECDESP) FROM TGFMCX WHERE NUCAIXA = :K AND ORIGEM IN ('F', 'B')"),
                          {{QStringLiteral("K"), InteiroCaixa(NuCaixa)}});
  return (num::Decimal::De(inicial.toDouble()) + num::Decimal::De(movimentos.toDouble())).Arredonda(2);
}

// Writes one leg of a transfer and returns its number. The caller chooses the direction (recDesp),
// the account and the numTransf that ties the two legs together. The version query finds nothing
// when the newest version is inactive: it does not fall back to an older active one, and DHTIPOPER
// is then written as null.
qint64 TFechaCaixa::InsereMovimentoBancario(int codLanc, qint64 numDoc, num::Decimal valor, const QString& historico,
                                            const QString& origem, const QDateTime& data, int recDesp, int conta,
                                            qint64 numTransf) {
  // The operation type's latest version, when it is active.
  const QVariant dh = dm_.dba.SelectValue(
      QStringLiteral("SELECT DHALTER FROM TGFTOP WHERE CODTIPOPER = :TOP AND ATIVO = 'S' AND DHALTER = "
                     "(SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP)"),
      {{QStringLiteral("TOP"), InteiroCaixa(TopSangria)}});
  // Written by finance, numbered from the counter of company 0 as the
  // register's movements always were.
  titulos::TPedidoMovimentoBancario m;
  m.EmpresaContador = 0;
  m.CodLanc = codLanc;
  m.CodTipOper = TopSangria;
  m.CodCtaBcoInt = conta;
  m.RecDesp = recDesp;
  m.VlrLanc = valor;
  m.Outras = {{QStringLiteral("NUMDOC"), InteiroCaixa(numDoc)},
              {QStringLiteral("NUMTRANSF"), InteiroCaixa(numTransf)},
              {QStringLiteral("DTLANC"), {data, db::FieldType::DateTime}},
              {QStringLiteral("DTALTER"), {data, db::FieldType::DateTime}},
              {QStringLiteral("DHTIPOPER"), {dh.isValid() && !dh.isNull() ? dh.toDateTime() : QVariant(), db::FieldType::DateTime}},
              {QStringLiteral("ORIGMOV"), TextoCaixa(origem)},
              {QStringLiteral("CODUSU"), InteiroCaixa(dm_.CodUsuLogado)},
              {QStringLiteral("HISTORICO"), TextoCaixa(historico)}};
  return titulos::InsereMovimentoBancario(dm_, m);
}

// Runs inside the transaction opened by Fecha, before the closing stamp, so an exception here
// keeps the register open. The accounts and the operation type are checked before any number is
// taken or movement written. A zero or negative balance returns before those checks, so a register
// with nothing to bleed closes even with the bleed parameters unset.
num::Decimal TFechaCaixa::SangraSaldoCaixa(TdmEcfVex* ecf, const QDateTime& agora) {
  const num::Decimal saldo = SaldoCaixa();
  if (saldo <= num::Decimal()) return {};
  if (Conta == ContaSangria)
    throw Exception(QStringLiteral("A conta de lançamento origem esta igual a conta destino\r"
                                   "Favor verificar a conta destino no parâmetro 'CTASANGSUPRI'."));
  if (ContaSangria == 0)
    throw Exception(QStringLiteral("A conta de lançamento destino deve ser informada\r"
                                   "Favor informar a conta no parâmetro 'CTASANGSUPRI'."));
  // The bleed's movements name the operation type's active version: a
  // movement without one is refused before anything is written.
  const QVariant versao = dm_.dba.SelectValue(
      QStringLiteral("SELECT DHALTER FROM TGFTOP WHERE CODTIPOPER = :TOP AND ATIVO = 'S' AND DHALTER = "
                     "(SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :TOP)"),
      {{QStringLiteral("TOP"), InteiroCaixa(TopSangria)}});
  if (!versao.isValid() || versao.isNull())
    throw Exception(QStringLiteral("A TOP de sangria %1 (parâmetro 'TOPSANGRIA') não tem versão ativa.").arg(TopSangria));
  qint64 documento = 0;
  // With a printer the document is the number it reports plus one: "000122" gives 123. Without
  // one, a new number is taken from the NUFIN counter, where -1 means none could be obtained.
  if (ecf) {
    documento = ecf->NumeroCupom().trimmed().toLongLong() + 1;
  } else {
    documento = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
    if (documento == -1) throw Exception(dm_.MensagemSemCodigoNovo());
  }
  // One number for both legs, so that the withdrawal and the deposit can be matched later.
  const qint64 transferencia = dm_.PegaCodigo(QStringLiteral("TGFMBC_TRF"), QStringLiteral("NUMTRANSF"), 0, 0);
  if (transferencia == -1) throw Exception(dm_.MensagemSemCodigoNovo());
  const QString historico = QStringLiteral("Sangria");
  // For a balance of 120.00 this leg takes 120.00 out of the register's account (RECDESP -1) and
  // the next puts 120.00 into ContaSangria (RECDESP 1). The amount is positive in both; only the
  // sign column differs. The number of the outgoing leg is kept because the cash movement below
  // refers to it.
  const qint64 saida = InsereMovimentoBancario(CodLancSangria, documento, saldo, historico, QStringLiteral("T"), agora, -1,
                                               Conta, transferencia);
  InsereMovimentoBancario(CodLancSangria, documento, saldo, historico, QStringLiteral("T"), agora, 1, ContaSangria,
                          transferencia);
  dmTGF().RegistraMovimentoCaixa(saida, -1, saida, QStringLiteral("B"), saldo);
  return saldo;
}

void TFechaCaixa::Fecha(TdmEcfVex* ecf) {
  if (!Carrega()) throw Exception(QStringLiteral("O Caixa Número %1 foi fechado em uma outra operação.").arg(dm_.CaixaAberto));
  // A register opened on a printer (CODMAQ above 0) cannot be closed without one; when a printer
  // is given, the match is left to its own validation.
  if (ecf) {
    ecf->ValidaCaixaECF(true);
  } else if (CodMaq > 0) {
    throw Exception(QStringLiteral("O caixa foi aberto para este usuário com um ECF\r\n"
                                   "É preciso fechar o caixa comunicando com ECF [ %1 ]")
                        .arg(CodMaq));
  }
  // Only an explicit 'N' blocks the closing; both 'S' and an empty value pass.
  if (ExigeConferencia && Conferido == QLatin1String("N"))
    throw Exception(QStringLiteral("É preciso conferir o caixa antes de fechar."));
  // Declared outside the transaction because the printer stage and its error path still need the
  // amount.
  num::Decimal sangrado;
  // One server time serves the bank movements and the closing stamp, so they agree whatever the
  // station's clock says.
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  dm_.dba.InOwnTransaction([&] {
    // The register is held and read again: of two closings at once, the
    // second finds it closed and bleeds nothing.
    const QVariant fechamento = dm_.dba.SelectValue(
        QStringLiteral("SELECT COALESCE(CAST(DTFECHAMENTO AS VARCHAR(30)), '') FROM TGFCAI WHERE NUCAIXA = :K") +
            dm_.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("K"), InteiroCaixa(NuCaixa)}});
    // COALESCE turns the null of an open register into empty text, so any text found here is a
    // closing stamp.
    if (!fechamento.isValid() || !fechamento.toString().isEmpty())
      throw Exception(QStringLiteral("O Caixa Número %1 foi fechado em uma outra operação.").arg(NuCaixa));
    if (AntesDeFechar) AntesDeFechar();
    if (GeraSangria) sangrado = SangraSaldoCaixa(ecf, agora);
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET DTFECHAMENTO = :DTFECHAMENTO WHERE NUCAIXA = :NUCAIXA AND "
                                   "DTFECHAMENTO IS NULL"),
                    {{QStringLiteral("DTFECHAMENTO"), {agora, db::FieldType::DateTime}}, {QStringLiteral("NUCAIXA"), InteiroCaixa(NuCaixa)}});
  });
  // The printer after the commit: a printer that stops leaves the bleed to
  // be withdrawn on it, recorded in the database. The register is closed:
  // the user has no current register any more.
  dm_.CaixaAberto = 0;
  if (!ecf) return;
  try {
    // A printer without detail-tape memory keeps a money balance of its
    // own: it is withdrawn too.
    auto* padrao = dynamic_cast<TdmEcfPadrao*>(ecf);
    bool saldoDaImpressora = false;
    // With GeraSangria on, the amount to withdraw is already the register balance bled above, so
    // the printer's own balance is not consulted.
    if (padrao && padrao->TemDriver() && !padrao->Driver().Mfd && !GeraSangria) {
      const num::Decimal saldoEcf = padrao->Driver().SaldoDinheiro();
      if (saldoEcf > num::Decimal()) {
        if (padrao->MostraMensagem) padrao->MostraMensagem(QStringLiteral("Emitindo Sangria para zerar saldo no ECF.\r\nAguarde..."));
        // Set before the withdrawal is sent, so that a failure stores this amount as pending.
        sangrado = saldoEcf;
        saldoDaImpressora = true;
      }
    }
    if (sangrado > num::Decimal()) {
      ecf->Sangria(sangrado);
      // An operator who gave up on a silent printer: the bleed was not
      // issued.
      if (padrao && padrao->Interrompido) throw Exception(QStringLiteral("A impressora fiscal não está respondendo."));
      // The printer's own balance: the printer is given 3 s to finish the
      // withdrawal's paper before the message goes.
      if (saldoDaImpressora) {
        if (Espera) Espera(3000);
        else padrao->Driver().Dorme(3000);
      }
      if (padrao && padrao->FechaMensagem) padrao->FechaMensagem();
    }
  } catch (const std::exception& e) {
    const Exception* ex = dynamic_cast<const Exception*>(&e);
    // The closing is already committed, so the pending amount needs a transaction of its own. The
    // exception raised afterwards tells the operator, and also means the Z reduction is not
    // offered while a bleed is outstanding.
    dm_.dba.InOwnTransaction([&] {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAI SET SANGRIAPENDENTE = :VALOR WHERE NUCAIXA = :NUCAIXA"),
                      {{QStringLiteral("VALOR"), DecimalCaixa(sangrado)}, {QStringLiteral("NUCAIXA"), InteiroCaixa(NuCaixa)}});
    });
    throw Exception(QStringLiteral("O caixa %1 foi fechado, mas a sangria de %2 não foi emitida na impressora fiscal: "
                                   "emita-a antes da redução Z.\r\n")
                        .arg(NuCaixa)
                        .arg(sangrado.TextoRegional(2)) +
                    (ex ? ex->Message() : QString::fromUtf8(e.what())));
  }
  // Reached only with a printer and after any withdrawal went through; an unset question counts as
  // a no.
  if (PerguntaReducaoZ && PerguntaReducaoZ()) ecf->ReducaoZ();
}
