/*
 * Opens a cashier's register and records it in the central data module. AbreCaixaUsuario decides
 * in a fixed order: a user who is no cashier is passed or refused, an open register is reused, an
 * exclusive account is opened, and otherwise the caller's callback decides. AbreConta opens an
 * account typed as text once ContaDisponivel accepts it. A register counts as open while its
 * TGFCAI row has a null DTFECHAMENTO.
 */
#include "pos/cash/abreCaixa.h"

#include "base/DmTSI.h"
#include "base/servicos/IDmEcfVex.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace abreCaixa {

db::BoundValue InteiroAbertura(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }

// Sets the central module's opening flag while the opening runs.
struct AbrindoCaixa {
  explicit AbrindoCaixa(TDmTSI& dm) : dm_(dm) { dm_.AbrindoCaixa = true; }
  // Runs on each way out of the scope, exceptions included, so a failed opening does not leave the
  // flag set.
  ~AbrindoCaixa() { dm_.AbrindoCaixa = false; }
  TDmTSI& dm_;
};

}  // namespace abreCaixa

using namespace abreCaixa;

TAbreCaixa::TAbreCaixa(TDmTSI& dm) : dm_(dm) {}

QString TAbreCaixa::SqlContasDisponiveis() {
  // A CODOPEREXCL of null or 0 means no exclusive user. ContaDisponivel repeats these conditions
  // for one account; if the two drift apart, the list offers accounts that AbreConta refuses.
  return QStringLiteral(
      "SELECT CTA.DESCRICAO AS LOONOME, CTA.CODCTABCOINT, CTA.CODBCO FROM TSICTA CTA WHERE "
      "COALESCE(CTA.CODOPEREXCL, 0) = 0 AND CTA.CLASSE = 'Z' AND NOT EXISTS (SELECT 1 FROM TGFCAI CAI WHERE "
      "CAI.CODCTABCOINT = CTA.CODCTABCOINT AND CAI.DTFECHAMENTO IS NULL) ORDER BY 1");
}

int TAbreCaixa::CaixaAberto(int usuario, int* conta) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT NUCAIXA, CODCTABCOINT FROM TGFCAI WHERE CODUSU = :CODUSU AND DTFECHAMENTO IS NULL "
                                     "ORDER BY NUCAIXA")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(usuario);
  q.Open();
  // conta is left untouched when nothing is open; with several open registers the lowest NUCAIXA
  // is used.
  if (q.Eof()) return 0;
  if (conta) *conta = static_cast<int>(q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  return static_cast<int>(q.FieldByName(QStringLiteral("NUCAIXA")).AsInteger());
}

bool TAbreCaixa::ContaLivre(int conta) {
  return !dm_.dba
              .SelectValue(QStringLiteral("SELECT USU.NOMEUSU FROM TGFCAI CAI JOIN TSIUSU USU ON USU.CODUSU = CAI.CODUSU "
                                          "WHERE CAI.CODCTABCOINT = :CONTA AND CAI.DTFECHAMENTO IS NULL"),
                           {{QStringLiteral("CONTA"), InteiroAbertura(conta)}})
              .isValid();
}

bool TAbreCaixa::ContaDisponivel(int conta) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CTA.CODCTABCOINT FROM TSICTA CTA WHERE CTA.CODCTABCOINT = :CONTA AND "
                                  "COALESCE(CTA.CODOPEREXCL, 0) = 0 AND CTA.CLASSE = 'Z' AND NOT EXISTS (SELECT 1 FROM "
                                  "TGFCAI CAI WHERE CAI.CODCTABCOINT = CTA.CODCTABCOINT AND CAI.DTFECHAMENTO IS NULL)"),
                   {{QStringLiteral("CONTA"), InteiroAbertura(conta)}})
      .isValid();
}

bool TAbreCaixa::AbreCaixaUsuario(int usuario, bool mensagens, const std::function<bool()>& escolheConta) {
  AbrindoCaixa flag(dm_);
  const QString caixa = dm_.dba
                            .SelectValue(QStringLiteral("SELECT CAIXA FROM TSIUSU WHERE CODUSU = :K"),
                                         {{QStringLiteral("K"), InteiroAbertura(usuario)}})
                            .toString()
                            .trimmed();
  // Without messages, a user who is no cashier gets true, so the caller goes on with no register
  // opened here.
  if (caixa != QLatin1String("S")) {
    if (mensagens) throw Exception(QStringLiteral("Usuário logado não é caixa."));
    return true;
  }
  int conta = 0;
  if (const int aberto = CaixaAberto(usuario, &conta); aberto > 0) {
    dm_.CaixaAberto = aberto;
    dm_.ContaCaixa = conta;
    if (dm_.UsaECF) {
      TdmEcfVex* ecf = nullptr;
      try {
        dm_.MostraErroECF = false;
        ecf = dm_.PegaDmEcf();
      } catch (const Exception& e) {
        // Both values were set before PegaDmEcf was called, so its failure takes them back to 0.
        dm_.CaixaAberto = 0;
        dm_.ContaCaixa = 0;
        ui::MessageDlg(e.Message() + QStringLiteral("\r\n\r\nO caixa não será aberto"), ui::MsgDlgType::Error, ui::mbOK);
      }
      if (ecf && dm_.CaixaAberto > 0) ecf->ValidaCaixaECF(false);
    }
    if (mensagens) ui::ShowMessage(QStringLiteral("Caixa já está aberto."));
    return true;
  }
  // The user's exclusive cash account opens without a choice.
  const QVariant exclusiva = dm_.dba.SelectValue(
      QStringLiteral("SELECT MIN(CODCTABCOINT) FROM TSICTA WHERE CODOPEREXCL = :USU AND CLASSE = 'Z'"),
      {{QStringLiteral("USU"), InteiroAbertura(usuario)}});
  // MIN returns a row holding null when no account matches, so a valid variant alone proves
  // nothing. With several exclusive accounts the lowest code is used.
  if (exclusiva.isValid() && !exclusiva.isNull() && exclusiva.toInt() != 0) {
    const int codigo = exclusiva.toInt();
    const QVariant dono = dm_.dba.SelectValue(
        QStringLiteral("SELECT USU.NOMEUSU FROM TGFCAI CAI JOIN TSIUSU USU ON USU.CODUSU = CAI.CODUSU "
                       "WHERE CAI.CODCTABCOINT = :CONTA AND CAI.DTFECHAMENTO IS NULL"),
        {{QStringLiteral("CONTA"), InteiroAbertura(codigo)}});
    // The user has no open register at this point, so the holder found here is another user.
    if (dono.isValid()) throw Exception(QStringLiteral("Caixa já está aberto para %1.").arg(dono.toString().trimmed()));
    if (!dm_.AbreCaixa(usuario, codigo, false, false)) return false;
    dm_.ContaCaixa = codigo;
    return true;
  }
  // An empty callback counts as no account chosen and gives false.
  return escolheConta && escolheConta();
}

void TAbreCaixa::AbreConta(int usuario, const QString& textoConta) {
  bool numero = false;
  // toInt clears numero for text that is no number or does not fit an int: 12 with spaces around
  // it is accepted, while 12a, an empty text and 0 are refused.
  const int conta = textoConta.trimmed().toInt(&numero);
  if (!numero || conta == 0) throw Exception(QStringLiteral("Informe uma conta válida!"));
  if (!ContaDisponivel(conta)) throw Exception(QStringLiteral("Conta não cadastrada ou não disponível!"));
  AbrindoCaixa flag(dm_);
  // A refused opening leaves through EAbort, before ContaCaixa is set below.
  if (!dm_.AbreCaixa(usuario, conta, false, false)) throw EAbort();
  dm_.ContaCaixa = conta;
}
