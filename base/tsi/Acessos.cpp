// Access log (TSILAC), report log (TSILRE) and the form rights of the
// logged user.
#include "base/tsi/Acessos.h"

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"

namespace {

db::Query* NovaQuery(TDmTSI& dm, const QString& nome, const QStringList& sql) {
  auto* q = new db::Query(&dm, &dm.dba);
  q->setObjectName(nome);
  q->SQL = sql;
  return q;
}

}  // namespace

tsi::TAcessos::TAcessos(TDmTSI& dm) : dm_(dm) {
  queTSILAC = NovaQuery(dm, QStringLiteral("queTSILAC"),
                        {QStringLiteral("SELECT *"), QStringLiteral("FROM TSILAC"), QStringLiteral("WHERE IP = '1'"),
                         QStringLiteral("AND IP = '2'")});
  queTSILAC->RequestLive = true;
  queTSILOGREL =
      NovaQuery(dm, QStringLiteral("queTSILOGREL"),
                {QStringLiteral("SELECT"), QStringLiteral("  NUREL"), QStringLiteral(" ,CLASSNAME"),
                 QStringLiteral(" ,DTALTER"), QStringLiteral(" ,CODUSU"), QStringLiteral(" ,TIPO"),
                 QStringLiteral(" ,CONSULTA"), QStringLiteral(" ,IMPRESSORA"), QStringLiteral("FROM "),
                 QStringLiteral("  TSILRE"), QStringLiteral("WHERE NUREL = 1"), QStringLiteral("AND NUREL = 0")});
  queTSILOGREL->RequestLive = true;
}

tsi::TAcessos::~TAcessos() { queTSILOGREL->Close(); }

void tsi::TAcessos::GravaLogAcesso(const QString& modulo) {
  QString texto;
  const int traco = modulo.indexOf(QLatin1Char('-'));
  if (traco >= 0 && modulo.left(3) != QLatin1String("VEX") && modulo.left(3) != QLatin1String("Pel"))
    texto = modulo.mid(traco + 1).trimmed() + QLatin1Char('-') + modulo.left(traco).trimmed();
  const TDateTime agora = dm_.DataHoraServidor();
  try {
    // A duplicate key undoes only this row, never the caller's transaction.
    dm_.dba.Guarded([&] {
      queTSILAC->Open();
      queTSILAC->Append();
      queTSILAC->FieldByName(QStringLiteral("USUARIO")).SetAsString(dm_.NomeUsuLogado);
      queTSILAC->FieldByName(QStringLiteral("HOSTNAME")).SetAsString(dm_.HostName);
      queTSILAC->FieldByName(QStringLiteral("IP")).SetAsString(dm_.IP);
      queTSILAC->FieldByName(QStringLiteral("MODULO")).SetAsString(texto);
      queTSILAC->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(0);
      queTSILAC->FieldByName(QStringLiteral("SID")).SetAsInteger(dm_.SID);
      queTSILAC->FieldByName(QStringLiteral("TERMINAL")).SetAsString(dm_.Terminal);
      queTSILAC->FieldByName(QStringLiteral("DHACESSO")).SetAsDateTime(agora);
      queTSILAC->Post();
      queTSILAC->Close();
    });
  } catch (const db::EKeyViolation& e) {
    RegistraIgnorado("TAcessos::GravaLogAcesso", "an access already logged at the same moment needs no second row",
                     MensagemDe(e));
    queTSILAC->Cancel();
    queTSILAC->Close();
  } catch (...) {
    queTSILAC->Cancel();
    queTSILAC->Close();
    throw;
  }
}

void tsi::TAcessos::PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir,
                                   bool& podeProp, bool& podeEspeciais) {
  const QString nome = classe.toUpper();
  if (dm_.CodUsuLogado != 0) {
    QString flags = QStringLiteral("000000");
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString& linha : dm_.ListaAcessos) {
      if (linha.toUpper().startsWith(prefixo)) {
        // Places the stored text lacks count as granted (other programs
        // write these rows this way).
        flags = linha.mid(prefixo.size());
        flags = PreencheDireita(flags, 6, QLatin1Char('1'));
        break;
      }
    }
    podeIncluir = flags[0] == QLatin1Char('1');
    podeAlterar = flags[1] == QLatin1Char('1');
    podeExcluir = flags[2] == QLatin1Char('1');
    podeProp = flags[4] == QLatin1Char('1');
    podeEspeciais = flags[5] == QLatin1Char('1');
  } else {
    podeIncluir = podeAlterar = podeExcluir = podeProp = podeEspeciais = true;
  }
  if (nome == QLatin1String("TFRMCONCMBAN") || nome == QLatin1String("TFRMFORMACAOCARGA")) {
    podeIncluir = false;
    podeExcluir = false;
  }
}

void tsi::TAcessos::GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                                      const QString& impressora) {
  try {
    const TDateTime agora = dm_.DataHoraServidor();
    dm_.dba.Guarded([&] {
      queTSILOGREL->Open();
      queTSILOGREL->Append();
      queTSILOGREL->FieldByName(QStringLiteral("NUREL")).SetAsInteger(nuRel);
      queTSILOGREL->FieldByName(QStringLiteral("CLASSNAME")).SetAsString(className);
      queTSILOGREL->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
      queTSILOGREL->FieldByName(QStringLiteral("TIPO")).SetAsString(tipo);
      queTSILOGREL->FieldByName(QStringLiteral("CONSULTA")).SetAsString(consulta.left(4000));
      queTSILOGREL->FieldByName(QStringLiteral("IMPRESSORA")).SetAsString(impressora);
      queTSILOGREL->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
      queTSILOGREL->Post();
    });
  } catch (...) {
    RegistraIgnorado("TAcessos::GravaLogRelatorio", "report logging never fails the report", MensagemDaAtual());
    if (queTSILOGREL->State() == db::DataSetState::Insert) queTSILOGREL->Cancel();
  }
}
