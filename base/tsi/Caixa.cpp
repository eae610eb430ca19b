// Point-of-sale and cash rules: the shared point-of-sale module, the
// Z-reduction rule of Minas Gerais, the cash register's own account,
// opening a cash register, card networks and the record of order prints.
#include "base/tsi/Caixa.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

#include "base/DmTSI.h"
#include "base/finalizacao.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/tsi/Numeracao.h"
#include "platform/num/Decimal.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/SettingsStore.h"

namespace {

// Opens cash registers, checks the account a cashier uses, hands out the shared point-of-sale
// module and records order prints. The state behind these rules (UsaECF, UsaCaixa, CaixaAberto,
// ContaCaixa) lies on the data module, while this pointer is one for the whole program and is
// managed by PegaDmEcf. The datasets are children of the data module, and CriaDataSets must run
// before a method touches them. AbreCaixa joins the parts: the month's balance, the reuse of an
// open register, the point-of-sale module, then the insert in a transaction of its own.
TdmEcfVex* g_dmEcf = nullptr;  // the shared point-of-sale module

// A direct child of the module that already has this name is returned as it is, and linhas and
// live are then ignored. One name must therefore stand for one SQL text. A new query belongs to
// the module, which deletes it.
db::Query* NovaQueryCaixa(TDmTSI& dm, const QString& nome, std::initializer_list<const char*> linhas,
                          bool live = false) {
  if (auto* q = dm.findChild<db::Query*>(nome, Qt::FindDirectChildrenOnly)) return q;
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  // The SQL holds accented text ('IMPRESSÃO DE PEDIDO%'), which a Latin-1 conversion would garble.
  for (const char* l : linhas) q->SQL << QString::fromUtf8(l);
  q->RequestLive = live;
  return q;
}

// Movements of a bank account between two moments (receipts add, payments
// subtract).
double SaldoMovimentosConta(db::Connection& c, int conta, const QDateTime& inicio, const QDateTime& fim) {
  // The interval includes its start and excludes its end, so a caller passes midnight of the day
  // after the last one wanted.
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT SUM(VLRLANC * RECDESP) FROM TGFMBC"),
                      QStringLiteral("WHERE CODCTABCOINT = :CONTA AND DTLANC >= :INICIO AND DTLANC < :FIM")};
  q.ParamByName(QStringLiteral("CONTA")).SetAsInteger(conta);
  q.ParamByName(QStringLiteral("INICIO")).SetValue(inicio);
  q.ParamByName(QStringLiteral("FIM")).SetValue(fim);
  q.Open();
  // SUM without grouping answers one row even when there is no movement, so no Eof test is needed.
  return q.Fields(0).AsFloat();
}

}  // namespace

tsi::TCaixa::TCaixa(TDmTSI& dm) : dm_(dm) {}

void tsi::TCaixa::CriaDataSets() {
  // This one pointer stands for all five datasets.
  if (queTGFCAI) return;
  TDmTSI& dm = dm_;
  queUFEmpresa = NovaQueryCaixa(dm, QStringLiteral("queUFEmpresa"),
                                {"SELECT", "  UPPER(UFS.UF) AS UF", "FROM", "  TSIUFS UFS,", "  TSICID CID,",
                                 "  TSIEMP EMP", "WHERE", "  EMP.CODEMP = :CODEMP", "  AND CID.CODCID = EMP.CODCID",
                                 "  AND UFS.CODUF = CID.UF"});
  // The subquery picks the latest balance dated on or before DTREF, so a month without a row of
  // its own falls back to an earlier one.
  queSaldos = NovaQueryCaixa(dm, QStringLiteral("queSaldos"),
                             {"SELECT", "  T1.SALDOREAL,", "  T1.SALDOBCO", "FROM", "  TGFSBC T1", "WHERE",
                              "    T1.CODCTABCOINT = :CODCTABCOINT", "AND T1.REFERENCIA = (",
                              "          SELECT MAX(REFERENCIA)", "          FROM TGFSBC T2",
                              "          WHERE T2.CODCTABCOINT = T1.CODCTABCOINT",
                              "            AND T2.REFERENCIA <= :DTREF)"});
  // Account 0 means any account. A register counts as open while its DTFECHAMENTO is null.
  queTGFCAI = NovaQueryCaixa(dm, QStringLiteral("queTGFCAI"),
                             {"SELECT", "DTABERTURA,", "CODUSU,", "CODCTABCOINT,", "DTFECHAMENTO,", "SALDOINICIAL,",
                              "RECEITA,", "DESPESA,", "NUCAIXA,", "CODMAQ", "FROM TGFCAI", "WHERE CODUSU = :CODUSU",
                              "AND (:CODCTABCOINT = 0 OR CODCTABCOINT = :CODCTABCOINT)",
                              "AND DTFECHAMENTO IS NULL"},
                             true);
  // The pattern must keep matching the text that RegistraImpressaoPedido writes, or a second print
  // would no longer be recognised as a reprint.
  queTGFACT = NovaQueryCaixa(dm, QStringLiteral("queTGFACT"),
                             {"SELECT *", "FROM TGFACT", "WHERE NUNOTA = :NUNOTA",
                              "AND OCORRENCIAS LIKE 'IMPRESSÃO DE PEDIDO%'"},
                             true);
  queMaxACT = NovaQueryCaixa(dm, QStringLiteral("queMaxACT"),
                             {"SELECT MAX(SEQUENCIA)", "FROM TGFACT", "WHERE NUNOTA = :NUNOTA"});
}

// MostraErroECF works for one call. While it is set, a missing or failing module gives a null
// result; it is cleared on the way out, so the next failure raises. Callers must therefore handle
// both null and an exception.
TdmEcfVex* tsi::TCaixa::PegaDmEcf() {
  if (!dm_.UsaECF) {
    if (!dm_.MostraErroECF) throw Exception(dm_.MensagemSemECF);
    delete g_dmEcf;
    g_dmEcf = nullptr;
  } else if (!g_dmEcf) {
    g_dmEcf = CriaDmEcfVex(&dm_);
    // Keeps the shared pointer from dangling when the module is deleted from somewhere else.
    QObject::connect(g_dmEcf, &QObject::destroyed, [] { g_dmEcf = nullptr; });
    try {
      g_dmEcf->InicializaECF();
    } catch (const TFinalizationException&) {
      // Passes on before the general handler, which would delete the module and might only show
      // the message.
      throw;
    } catch (const Exception& e) {
      // A module that failed to initialise is not kept, so the next call creates a new one and
      // tries again.
      delete g_dmEcf;
      g_dmEcf = nullptr;
      if (!dm_.MostraErroECF) throw;
      dm_.Janelas.MostraErro(e.Message());
    }
  }
  dm_.MostraErroECF = false;
  return g_dmEcf;
}

// One filled setting out of the four is enough.
bool tsi::TCaixa::TEFConfigurado() {
  for (const char* nome : {"DirRespTecBan", "DirRespVisa", "DirRespHiper", "PathDLLs"})
    if (!os::SettingsStore::ReadString(QStringLiteral("TEF"), QString::fromLatin1(nome)).isEmpty()) return true;
  return false;
}

void tsi::TCaixa::ValidaCupomAposReducaoZ(int codEmp) {
  CriaDataSets();
  db::Query& q = *queUFEmpresa;
  q.Close();
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.Open();
  if (q.Eof()) {
    q.Close();
    throw Exception(
        QStringLiteral("Não foi possível obter a UF da empresa %1. Verifique as configurações da empresa.").arg(codEmp));
  }
  const QString uf = q.Fields(0).AsString().trimmed();
  q.Close();
  // Companies of other states leave here, without the point-of-sale module being created for them.
  if (uf != QLatin1String("MG")) return;
  TdmEcfVex* ecf = PegaDmEcf();
  // Without a module there is no flag to read, and the sale is not refused.
  if (ecf && ecf->FlagFiscal(3))
    throw Exception(QStringLiteral(
        "Só será permitido gerar nota de venda como CUPOM FISCAL amanhã\rMOTIVO: Já houve redução Z hoje."));
}

void tsi::TCaixa::AtualizaUsaCaixa() {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CAIXA FROM TSIUSU WHERE CODUSU = :CODUSU")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  q.Open();
  // A user without a row in TSIUSU counts as one who does not use a register.
  dm_.UsaCaixa = !q.Eof() && q.Fields(0).AsString().trimmed() == QLatin1String("S");
}

// The user's setting is read again at each call, so a change to it takes effect at once. Zero in
// operadorExclusivo or in ContaCaixa switches off the check that uses it.
void tsi::TCaixa::ValidaContaDoCaixa(int conta, int operadorExclusivo) {
  AtualizaUsaCaixa();
  if (!dm_.UsaCaixa) return;
  if (operadorExclusivo != 0 && operadorExclusivo != dm_.CodUsuLogado)
    throw Exception(QStringLiteral("Conta Exclusiva do operador: ") + QString::number(operadorExclusivo) +
                    QStringLiteral("."));
  if (dm_.ContaCaixa != 0 && conta != dm_.ContaCaixa)
    throw Exception(QStringLiteral("Conta bancária inválida! Deve ser a Conta do Caixa."));
}

// Reuses the user's open register or inserts a new one, leaving its number in CaixaAberto. With
// novoSaldoZero an open register is not reused and the new one starts at 0. Apart from the
// parameter check, a failure shows a message and returns false; a TFinalizationException goes on
// to the caller after the rollback.
bool tsi::TCaixa::AbreCaixa(int codUsu, int conta, bool novoSaldoZero, bool filtraConta) {
  // Without the installation's opening of registers nothing is opened, also
  // not from the opening dialog: a cashier never goes on without a register.
  if (dm_.ParamLogico(QStringLiteral("ABRIRCAIXARETAG")) != QLatin1String("S"))
    throw Exception(QStringLiteral("So é permitido abrir o caixa pelo modulo Vendilo."));
  CriaDataSets();
  db::TransactionTicket propria;
  try {
    // The opening commits its own work: it must not end the caller's.
    if (dm_.dba.InTransaction())
      throw Exception(QStringLiteral("Há uma transação em andamento: conclua-a antes de abrir o caixa."));
    // One reading of the server's clock gives the opening time, the day and the month, so they
    // cannot fall on different sides of midnight.
    const TDateTime agora = dm_.DataHoraServidor();
    const QDate hoje = os::ToQDate(agora);
    const QDate inicioMes(hoje.year(), hoje.month(), 1);

    queSaldos->Close();
    queSaldos->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
    queSaldos->ParamByName(QStringLiteral("DTREF")).SetValue(inicioMes);
    queSaldos->Open();
    // An account without any earlier balance starts from zero.
    const double saldoReal = queSaldos->Eof() ? 0.0 : queSaldos->FieldByName(QStringLiteral("SALDOREAL")).AsFloat();
    queSaldos->Close();

    auto abreCaixaDoOperador = [&] {
      queTGFCAI->Close();
      queTGFCAI->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
      // Without filtraConta the search takes 0, so the user's open register on any account is
      // found.
      queTGFCAI->ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(filtraConta ? conta : 0);
      queTGFCAI->Open();
    };
    // The user's open register, when there is one: it is used again.
    auto usaAberto = [&] {
      abreCaixaDoOperador();
      // The query stays open when the answer is false; the next search or the failure handler
      // closes it.
      if (queTGFCAI->Eof() || novoSaldoZero) return false;
      dm_.CaixaAberto = static_cast<int>(queTGFCAI->FieldByName(QStringLiteral("NUCAIXA")).AsInteger());
      queTGFCAI->Close();
      return true;
    };
    if (usaAberto()) return true;

    TdmEcfVex* ecf = nullptr;
    if (dm_.UsaECF) {
      ecf = PegaDmEcf();
      if (!ecf) throw Exception(dm_.MensagemSemECF);
      // The result is not used. The call comes before the transaction, so an exception from it
      // ends the opening with nothing written.
      ecf->NumeroCupom();
    }
    double saldoInicial = 0;
    // For an opening on 15 March, the balance dated up to 1 March is added to the movements from 1
    // March 00:00 to before 16 March 00:00. A balance of 100.00, receipts of 250.00 and payments
    // of 50.00 give 300.00.
    if (!novoSaldoZero) {
      // Movements of the month up to the end of the opening day.
      saldoInicial = (num::Decimal::De(saldoReal) +
                      num::Decimal::De(SaldoMovimentosConta(dm_.dba, conta, QDateTime(inicioMes, QTime(0, 0)),
                                                            QDateTime(hoje.addDays(1), QTime(0, 0)))))
                         .Valor();
    }
    qint64 nuCaixa = 0;
    if (AntesDeGravarCaixa) AntesDeGravarCaixa();
    propria = dm_.dba.StartTransaction();
    try {
      nuCaixa = dm_.PegaCodigo(QStringLiteral("TGFCAI"), QStringLiteral("NUCAIXA"), 1, 0);
      if (nuCaixa == -1) throw Exception(MensagemSemCodigoNovo());
      // The account's one open register is claimed by the database's unique
      // index on the open registers of an account, not by what was read
      // before: of two openings at once, the second is refused there.
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, DTABERTURA, CODUSU, CODCTABCOINT, DTFECHAMENTO, "
                                     "SALDOINICIAL, RECEITA, DESPESA, CODMAQ) VALUES (:NUCAIXA, :DTABERTURA, :CODUSU, "
                                     ":CODCTABCOINT, NULL, :SALDOINICIAL, 0, 0, :CODMAQ)"),
                      {{QStringLiteral("NUCAIXA"), {QVariant(static_cast<qlonglong>(nuCaixa)), db::FieldType::Integer}},
                       {QStringLiteral("DTABERTURA"), {os::ToQDateTime(agora), db::FieldType::DateTime}},
                       {QStringLiteral("CODUSU"), {codUsu, db::FieldType::Integer}},
                       {QStringLiteral("CODCTABCOINT"), {conta, db::FieldType::Integer}},
                       {QStringLiteral("SALDOINICIAL"), {saldoInicial, db::FieldType::Float}},
                       {QStringLiteral("CODMAQ"), {ecf ? QVariant(ecf->CodMaquina) : QVariant(), db::FieldType::Integer}}});
    } catch (const db::EKeyViolation&) {
      // The ticket is taken out of propria before the rollback, so that the outer handlers do not
      // roll the same transaction back again.
      const db::TransactionTicket aberta = propria;
      propria = db::TransactionTicket();
      dm_.dba.Rollback(aberta);
      // Another station opened the account meanwhile: the user's own
      // register is used; another user's is refused by name.
      if (usaAberto()) return true;
      const QString dono = dm_.dba
                               .SelectValue(QStringLiteral("SELECT USU.NOMEUSU FROM TGFCAI CAI JOIN TSIUSU USU ON "
                                                           "USU.CODUSU = CAI.CODUSU WHERE CAI.CODCTABCOINT = :CONTA AND "
                                                           "CAI.DTFECHAMENTO IS NULL"),
                                            {{QStringLiteral("CONTA"), {conta, db::FieldType::Integer}}})
                               .toString();
      throw Exception(QStringLiteral("Caixa já está aberto para %1.").arg(dono));
    }
    // Both calls come before the commit, so an exception from either one undoes the new register.
    if (ecf) {
      ecf->LeituraX();
      if (saldoInicial > 0) ecf->Suprimento(QStringLiteral("Dinheiro"), num::Decimal::De(saldoInicial));
    }
    // Emptied before the commit for the same reason: if the commit raises, the handlers below find
    // no ticket to roll back.
    const db::TransactionTicket aberta = propria;
    propria = db::TransactionTicket();
    dm_.dba.Commit(aberta);
    dm_.CaixaAberto = static_cast<int>(nuCaixa);
    dm_.Janelas.ExibeCaixa(dm_.CaixaAberto);
    return true;
  } catch (const TFinalizationException&) {
    dm_.CaixaAberto = 0;
    if (propria.Valid()) dm_.Rollback(propria);
    throw;
  } catch (const std::exception& e) {
    // No register counts as open after a failure, even if one was set before this call.
    dm_.CaixaAberto = 0;
    if (propria.Valid()) dm_.Rollback(propria);
    queTGFCAI->Close();
    // Message() gives the text of the program's own exceptions; what() of other exceptions is read
    // as UTF-8.
    const Exception* ex = dynamic_cast<const Exception*>(&e);
    dm_.Janelas.MostraMensagem(
        QStringLiteral("Não foi possível efetuar a abertura do caixa.\n\rVocê deve sair do sistema e entrar novamente.\n\r") +
        (ex ? ex->Message() : QString::fromUtf8(e.what())));
    return false;
  }
}

// The order of the tests decides: "TECBAN CHEQUE" gives 2, "VISANET" 3 and "VISANET CHEQUE" 4,
// while "HIPERCARD CHEQUE" stays 5 because that test ignores CHEQUE. A name that matches nothing
// gives 6, which EhRedeTEF does not count.
int tsi::TCaixa::TipoTEFRede(const QString& rede) {
  const QString r = rede.toUpper();
  auto tem = [&r](const char* s) { return r.contains(QString::fromLatin1(s)); };
  if (tem("TECBAN") || tem("BANRISUL")) return tem("CHEQUE") ? 2 : 1;
  if (tem("HIPERCARD")) return 5;
  if (tem("REDECARD") || tem("AMEX") || tem("DIAL") || tem("VISANET")) return tem("CHEQUE") ? 4 : 3;
  return 6;
}

bool tsi::TCaixa::EhRedeTEF(const QString& rede) {
  const int t = TipoTEFRede(rede);
  return t >= 1 && t <= 5;
}

void tsi::TCaixa::RegistraImpressaoPedido(qint64 nuNota, bool reimpressaoVedada) {
  CriaDataSets();
  db::Query& act = *queTGFACT;
  act.Close();
  act.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  act.Open();
  const bool reimpressao = !act.Eof();
  if (reimpressao) {
    // The ban is tested first, so the user is not asked about a reprint that would be refused
    // anyway.
    if (reimpressaoVedada) throw Exception(QStringLiteral("A reimpressão de DAV é vedada, conforme determinação da SEF."));
    if (!dm_.Janelas.Pergunta(QStringLiteral("Pedido já foi impresso.\nDeseja REIMPRIMIR ?")))
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  queMaxACT->Close();
  queMaxACT->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queMaxACT->Open();
  const qint64 maior = queMaxACT->Fields(0).AsInteger();
  queMaxACT->Close();
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  // A reprint rewrites the row found instead of adding one: if the print has sequence 2 and the
  // order's highest is 4, that row moves to 5.
  if (reimpressao) act.Edit();
  else act.Append();
  act.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  act.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(maior + 1);
  act.FieldByName(QStringLiteral("DHOCOR")).SetAsDateTime(os::FromQDate(agora.date()));
  const QTime t = agora.time();
  // The time is packed into one number, hhmmss: 14:05:09 becomes 140509 and 09:05:07 becomes
  // 90507. DHOCOR takes the date alone.
  act.FieldByName(QStringLiteral("HRACT")).SetAsInteger(t.hour() * 10000 + t.minute() * 100 + t.second());
  act.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  act.FieldByName(QStringLiteral("OCORRENCIAS")).SetAsString(QStringLiteral("IMPRESSÃO DE PEDIDO"));
  act.Post();
  act.Close();
}

// Blank text is not added. Duplicates are compared after trimming and with case, so "Loja "
// repeats "Loja" but "LOJA" does not.
void tsi::TCaixa::AdicionaNaLista(const QString& texto, QStringList& lista) {
  const QString t = texto.trimmed();
  if (!t.isEmpty() && !lista.contains(t)) lista << t;
}
