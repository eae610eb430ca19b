// The NFS-e batch of service notes: the notes are chosen, checked and their
// taxes recomputed, then numbered and confirmed, and sent through the
// company's web services; and the RPS marks of notes printed as provisional
// receipts. The batch works in transactions of its own: it refuses to run
// inside a caller's, and rolls back its own on an error before passing the
// error on.
#include <cmath>

#include "base/DmTSI.h"
#include "base/clienteWeb.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicoWeb.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace loteNFSe {

QString Linha(qint64 nuNota, const QString& texto) {
  return QStringLiteral("Nota de número único ") + QString::number(nuNota) + QStringLiteral(". ") + texto;
}

// The status a note already sent holds, as the message names it; empty
// when the note may be prepared.
QString JaEnviada(const QString& status) {
  if (status == QLatin1String("D")) return QStringLiteral("Denegada");
  if (status == QLatin1String("A")) return QStringLiteral("Aprovada");
  if (status == QLatin1String("I")) return QStringLiteral("Enviada");
  if (status == QLatin1String("E")) return QStringLiteral("Aguardando Autorização");
  if (status == QLatin1String("P")) return QStringLiteral("Pendente de Retorno");
  return QString();
}

QStringList Textos(const QList<qint64>& notas) {
  QStringList l;
  for (qint64 n : notas) l << QString::number(n);
  return l;
}

// The engine's own commit is off while a note is confirmed inside the
// batch's transaction, and on again afterwards, also on failure.
class SemCommitDoMotor {
 public:
  explicit SemCommitDoMotor(TdmNumeracaoMotor& m) : m_(m) { m_.FazCommit = false; }
  ~SemCommitDoMotor() { m_.FazCommit = true; }

 private:
  TdmNumeracaoMotor& m_;
};

}  // namespace loteNFSe

void TdmNFEFiscal::EnviaLoteNFSe(const QList<qint64>& notas) {
  QStringList l = loteNFSe::Textos(notas);
  EnviaLoteNFSe(l, nullptr, true);
}

void TdmNFEFiscal::TestaLigacaoServicosWeb() {
  servicoWeb::TSessao s(
      dm_, *ClienteWeb, UrlServicosWeb, [this] { return ProximoContadorServico(QStringLiteral("NFSe")); },
      [this] { return static_cast<qint64>(NumeroAleatorio()); });
  s.Entra();
  s.Sai();
}

void TdmNFEFiscal::EnviaLoteNFSe(QStringList& notas, QStringList* memo, bool confirmar) {
  using namespace loteNFSe;
  if (notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  // The batch commits its work before the web services see it: another's
  // open work is never committed here.
  if (c.InTransaction()) throw Exception(QStringLiteral("O banco de dados não pode estar em transação."));
  memTGFACT->EmptyTable();
  auto diz = [&](qint64 n, const QString& texto) {
    if (memo) *memo << Linha(n, texto);
  };

  // The notes that may go.
  QStringList escolhidas;
  for (const QString& texto : notas) {
    const qint64 n = texto.trimmed().toLongLong();
    if (n == 0 || !UsaNFSe(n)) continue;
    if (!ValidaDevolucao(n, conv::Texto(*queTGFCAB, "TIPMOV"))) continue;
    if (conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && confirmar && !ValidarSilencioso(n, false)) continue;
    escolhidas << QString::number(n);
  }
  notas = escolhidas;

  // Preparation.
  TdmNumeracaoMotor& motor = DmNumeracao();
  std::unique_ptr<db::Transaction> t;
  QStringList preparadas;
  for (const QString& texto : notas) {
    const qint64 n = texto.toLongLong();
    if (!UsaNFSe(n)) {
      diz(n, QStringLiteral("Não está configurada para ser NFSe."));
      continue;
    }
    const QString ja = JaEnviada(conv::TextoOpcional(*queTGFCAB, "STATUSNFSE"));
    if (!ja.isEmpty()) {
      diz(n, QStringLiteral("Já está ") + ja + QLatin1Char('.'));
      continue;
    }
    if (!t) {
      try {
        TestaLigacaoServicosWeb();
      } catch (const std::exception& e) {
        ui::ShowMessage(QStringLiteral("Não foi possível conectar ao servidor para enviar o lote.\nMotivo: ") +
                        QString::fromUtf8(e.what()));
        return;
      }
      t = std::make_unique<db::Transaction>(c);
    }
    if (conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L")) {
      motor.CalculaPIS(n);
      motor.CalculaCOFINS(n);
      motor.CalculaCSLL(n);
      motor.CalculaImpostosAcessorios(n, true, true, true, true, true);
    }
    if (!ValidaTGFDIN(n)) {
      diz(n, QStringLiteral("Erro na validação da TGFDIN, veja tela de acompanhamento de Pedido/Nota."));
      continue;
    }
    if (!UsaNFSe(n)) {
      diz(n, QStringLiteral("Não foi encontrada no banco de dados."));
      continue;
    }
    preparadas << texto;
  }
  GravaOcorrencias(memo, false);
  notas = preparadas;
  if (!t) return;
  t->Commit();

  // Numbering and confirmation, in a transaction rolled back on an error.
  QStringList lote;
  {
    db::Transaction numeracao(c);
    for (const QString& texto : notas) {
      const qint64 n = texto.toLongLong();
      if (!UsaNFSe(n)) {
        diz(n, QStringLiteral("Não está configurada para ser NFSe."));
        continue;
      }
      NumeraNotaNFSe(n);
      if (confirmar && conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L")) {
        SemCommitDoMotor semCommit(motor);
        motor.ConfirmaNotaOpcoes(n, false, true, true, false);
      }
      if (AposPrepararNFSe) AposPrepararNFSe(n);
      lote << texto;
    }
    numeracao.Commit();
  }
  if (!lote.isEmpty()) GeraLoteServico(lote);
}

void TdmNFEFiscal::NumeraNotaNFSe(qint64 nuNota) {
  const QString prefixo = QStringLiteral("Numerar Nota NFSe. Nota de número único = ") + QString::number(nuNota);
  db::Connection& c = dm_.dba;
  // The note is read again under its lock: a note another session numbered
  // meanwhile keeps its number.
  db::Transaction t(c);
  const QVariantMap cab = conv::Linha(
      c,
      QStringLiteral("SELECT NUMNOTA, SERIENOTA, DTMOV, DTNEG, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER FROM TGFCAB "
                     "WHERE NUNOTA = :NUNOTA") +
          c.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (cab.isEmpty()) throw Exception(prefixo + QStringLiteral(". Não foi encontrada no banco de dados."));
  if (AntesDeNumerarNFSe) AntesDeNumerarNFSe();
  if (conv::Inteiro(cab, "NUMNOTA") == 0) {
    AbreTOP(static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")),
            os::FromQDateTime(cab.value(QStringLiteral("DHTIPOPER")).toDateTime()));
    const db::Query& top = *queTGFTOP;
    const qint64 numero = DmNumeracao().ProximoNumeroNota(
        0, conv::Texto(top, "BASENUMERACAO"), conv::Texto(top, "TIPONUMERACAO"), conv::Texto(cab, "CODTIPOPER"),
        conv::Texto(top, "VALIDADATA"), conv::TextoBruto(cab, "SERIENOTA"), static_cast<int>(conv::Inteiro(cab, "CODEMP")),
        static_cast<int>(conv::Inteiro(top, "CODMODNF")), static_cast<int>(conv::Inteiro(cab, "CODPARC")),
        static_cast<int>(conv::InteiroOpcional(top, "CODMODNFSE")),
        os::FromQDateTime(cab.value(QStringLiteral("DTNEG")).toDateTime()));
    if (numero == 0) throw Exception(prefixo + QStringLiteral(". Não foi possível numerar."));
    const TDateTime agora = Relogio();
    const bool hoje = std::floor(os::FromQDateTime(cab.value(QStringLiteral("DTMOV")).toDateTime())) == std::floor(agora);
    conv::Binds b = conv::Nota(nuNota);
    b.append({QStringLiteral("NUMNOTA"), conv::Int(numero)});
    b.append({QStringLiteral("DTALTER"), conv::DataHora(agora)});
    b.append({QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)});
    if (hoje) b.append({QStringLiteral("HRMOV"), conv::Int(HoraToInt(agora))});
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = :NUMNOTA, DTALTER = :DTALTER, CODUSU = :CODUSU") +
                  (hoje ? QStringLiteral(", HRMOV = :HRMOV") : QString()) + QStringLiteral(" WHERE NUNOTA = :NUNOTA"),
              b);
  }
  t.Commit();
  if (!UsaNFSe(nuNota)) throw Exception(prefixo + QStringLiteral(". Gerou e não foi possível buscar os dados da nota."));
}

// ---- RPS marks ---------------------------------------------------------------------------------------

void TdmNFEFiscal::MarcaRPS(const QList<qint64>& notas) {
  QStringList l = loteNFSe::Textos(notas);
  QString r;
  MarcaRPS(l, r);
}

void TdmNFEFiscal::DesmarcaRPS(const QList<qint64>& notas) {
  QStringList l = loteNFSe::Textos(notas);
  QString r;
  DesmarcaRPS(l, r);
}

void TdmNFEFiscal::MarcaRPS(QStringList& notas, QString& resultado) { MudaMarcaRPS(notas, resultado, true); }

void TdmNFEFiscal::DesmarcaRPS(QStringList& notas, QString& resultado) { MudaMarcaRPS(notas, resultado, false); }

void TdmNFEFiscal::MudaMarcaRPS(const QStringList& notas, QString& resultado, bool marca) {
  resultado.clear();
  db::Connection& c = dm_.dba;
  // Both work in a transaction of their own, or in a savepoint of the
  // caller's: the caller's transaction is never ended here.
  db::Transaction t(c);
  const TDateTime agora = Relogio();
  for (const QString& texto : notas) {
    const qint64 n = texto.trimmed().toLongLong();
    if (n == 0 || !UsaNFSe(n)) continue;
    // Read again under the note's lock.
    const QVariantMap cab = conv::Linha(
        c, QStringLiteral("SELECT STATUSNFSE, TPEMISNFSE FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
        conv::Nota(n));
    if (cab.isEmpty()) continue;
    const QString status = conv::Texto(cab, "STATUSNFSE");
    if (!status.isEmpty() && !QStringList{QStringLiteral("N"), QStringLiteral("I"), QStringLiteral("E"),
                                          QStringLiteral("V"), QStringLiteral("L")}
                                  .contains(status))
      continue;
    const bool marcada = conv::Texto(cab, "TPEMISNFSE") == QLatin1String("2");
    if (marcada == marca) continue;
    conv::Binds b = conv::Nota(n);
    b.append({QStringLiteral("DTALTER"), conv::DataHora(agora)});
    b.append({QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)});
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET TPEMISNFSE = ") + (marca ? QStringLiteral("'2'") : QStringLiteral("NULL")) +
                  QStringLiteral(", DTALTER = :DTALTER, CODUSU = :CODUSU WHERE NUNOTA = :NUNOTA"),
              b);
  }
  t.Commit();
}
