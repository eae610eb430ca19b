// The contingency of the NF-e module: the sending mode from the company's
// settings and the live status of the SEFAZ and SCAN services, the
// contingency records of a company (TGFCNF) with the notes issued in them
// (TGFICNF), and the marks of security DANFE and DPEC on the notes.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace {
namespace contingenciaNFe {

// The status class of a service in operation (107).
constexpr int kEmOperacao = 8;

QString Justificativa(int tpEmis) {
  if (tpEmis == 2) return QStringLiteral("Contingência em Danfe de Segurança em decorrência de problemas técnicos.");
  if (tpEmis == 3) return QStringLiteral("Contingência SCAN em decorrência de problemas técnicos.");
  return QStringLiteral("Contingência DPEC em decorrência de problemas técnicos.");
}

}  // namespace contingenciaNFe
}  // namespace

std::function<QString(bool scanEmOperacao)> TdmNFEFiscal::PerguntaContingencia;

// ---- the sending mode ----------------------------------------------------------------------------

int TdmNFEFiscal::ModoEnvio(const QString& tipoEnvio, const QString& letra, bool sefaz, bool scan) {
  const bool tipoB = tipoEnvio == QLatin1String("B");
  if (letra == QLatin1String("A")) {
    if (scan) return 3;
    if (tipoB && sefaz) return 1;
    throw Exception(QStringLiteral("Contingência SCAN não está com o serviço em operação."));
  }
  if (letra == QLatin1String("B")) return scan ? 3 : 4;
  if (letra == QLatin1String("C")) return 4;
  if (letra == QLatin1String("Z")) return 999;
  if (tipoB && sefaz) return 1;
  throw Exception(QStringLiteral("A SEFAZ não está ativa e a empresa está configurada para \"Não usar contingência\"."));
}

QString TdmNFEFiscal::EscolheContingencia(const QString& letra, bool scanEmOperacao) {
  QString escolhida;
  // The person is asked only while no transaction is open.
  if (letra == QLatin1String("D") && !dm_.dba.InTransaction() && PerguntaContingencia)
    escolhida = PerguntaContingencia(scanEmOperacao);
  if (!escolhida.isEmpty()) return escolhida;
  return letra == QLatin1String("D") ? QStringLiteral("N") : letra;
}

QString TdmNFEFiscal::TipoEnvioEmpresa() const {
  // Kept as a letter, or as the number 2 for "B" where the column is numeric.
  const QString t = conv::TextoSeAberto(*queTSIEmp, "TIPOENVIONFE").toUpper();
  return t == QLatin1String("B") || t == QLatin1String("2") ? QStringLiteral("B") : QStringLiteral("A");
}

int TdmNFEFiscal::TipoEnvioLote(const QStringList& notas) {
  using namespace contingenciaNFe;
  qint64 nuNota = 0;
  for (const QString& n : notas) {
    if (UsaNFe(n.trimmed().toLongLong())) {
      nuNota = n.trimmed().toLongLong();
      break;
    }
  }
  if (nuNota == 0) return -1;
  const QString tipoEnvio = TipoEnvioEmpresa();
  const QString contingencia = conv::TextoSeAberto(*queTSIEmp, "CONTINGENCIANFE").toUpper();
  const bool sefaz = Servidor().StatusServico(nuNota, 1) == kEmOperacao;
  if (sefaz && tipoEnvio == QLatin1String("A")) return 1;
  const bool scan = Servidor().StatusServico(nuNota, 3) == kEmOperacao;
  return ModoEnvio(tipoEnvio, EscolheContingencia(contingencia, scan), sefaz, scan);
}

// ---- contingency records ---------------------------------------------------------------------

qint64 TdmNFEFiscal::NuContingenciaAberta(int codEmp, int tpEmis, const QString& tipo) {
  const QVariantMap l = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT MAX(NUCONTING) AS NUCONTING FROM TGFCNF WHERE CODEMP = :CODEMP AND TPEMISNFE = :TPEMIS "
                     "AND TIPOCONTING = :TIPO AND DHFECHAMENTO IS NULL"),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("TPEMIS"), conv::Int(tpEmis)},
       {QStringLiteral("TIPO"), conv::Txt(tipo)}});
  return conv::Inteiro(l, "NUCONTING");
}

nfexml::TContingenciaNFe TdmNFEFiscal::ContingenciaAberta(int codEmp, int tpEmis, const QString& tipo) {
  const qint64 nu = NuContingenciaAberta(codEmp, tpEmis, tipo);
  if (nu == 0) return {};
  const QVariantMap l = conv::Linha(
      dm_.dba, QStringLiteral("SELECT DHABERTURA, JUSTIFICATIVA FROM TGFCNF WHERE NUCONTING = :NU"),
      {{QStringLiteral("NU"), conv::Int(nu)}});
  const QDateTime dh = l.value(QStringLiteral("DHABERTURA")).toDateTime();
  if (!dh.isValid()) return {};
  return {os::FromQDateTime(dh), conv::Texto(l, "JUSTIFICATIVA")};
}

nfexml::TContingenciaNFe TdmNFEFiscal::ContingenciaDaNota(qint64 nuNota, int tpEmis) {
  const QVariantMap l = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT CNF.DHABERTURA, CNF.JUSTIFICATIVA FROM TGFCNF CNF JOIN TGFICNF ICNF ON ICNF.NUCONTING = "
                     "CNF.NUCONTING WHERE ICNF.NUNOTA = :NUNOTA AND CNF.TPEMISNFE = :TPEMIS ORDER BY CNF.DHABERTURA "
                     "DESC, CNF.NUCONTING DESC"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("TPEMIS"), conv::Int(tpEmis)}});
  const QDateTime dh = l.value(QStringLiteral("DHABERTURA")).toDateTime();
  if (!dh.isValid()) return {};
  return {os::FromQDateTime(dh), conv::Texto(l, "JUSTIFICATIVA")};
}

void TdmNFEFiscal::FechaContingencia(qint64 nuConting) {
  if (nuConting == 0) return;
  const TDateTime agora = Relogio();
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCNF SET DHFECHAMENTO = :DH, CODUSU = :CODUSU, DHALTER = :DH WHERE "
                                 "NUCONTING = :NU AND DHFECHAMENTO IS NULL"),
                  {{QStringLiteral("DH"), conv::DataHora(agora)},
                   {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                   {QStringLiteral("NU"), conv::Int(nuConting)}});
}

void TdmNFEFiscal::InsereContingencia(qint64 nuConting, int codEmp, const QString& justificativa, const QString& tipo,
                                      int tpEmis) {
  if (nuConting == 0) return;
  const TDateTime agora = Relogio();
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCNF (NUCONTING, CODEMP, TPEMISNFE, TIPOCONTING, DHABERTURA, "
                                 "JUSTIFICATIVA, CODUSU, DHALTER) VALUES (:NU, :CODEMP, :TPEMIS, :TIPO, :DH, :JUST, "
                                 ":CODUSU, :DH)"),
                  {{QStringLiteral("NU"), conv::Int(nuConting)},
                   {QStringLiteral("CODEMP"), conv::Int(codEmp)},
                   {QStringLiteral("TPEMIS"), conv::Int(tpEmis)},
                   {QStringLiteral("TIPO"), conv::Txt(tipo)},
                   {QStringLiteral("DH"), conv::DataHora(agora)},
                   {QStringLiteral("JUST"), conv::Txt(justificativa)},
                   {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
}

void TdmNFEFiscal::VinculaNotaContingencia(qint64 nuConting, qint64 nuNota) {
  if (nuConting == 0) return;
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFICNF (NUCONTING, NUNOTA, CODUSU, DHALTER) VALUES (:NU, :NUNOTA, "
                                 ":CODUSU, :DH)"),
                  {{QStringLiteral("NU"), conv::Int(nuConting)},
                   {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                   {QStringLiteral("DH"), conv::DataHora(Relogio())}});
}

qint64 TdmNFEFiscal::AbreContingenciaAutomatica(int codEmp, int tpEmis) {
  using namespace contingenciaNFe;
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  if (AntesDeAbrirContingencia) AntesDeAbrirContingencia();
  // The company's row under its lock: two sessions open one record.
  conv::Linhas(c, QStringLiteral("SELECT CODEMP FROM TGFEMP WHERE CODEMP = :CODEMP") + c.GetDialect().RowLockSql(),
               {{QStringLiteral("CODEMP"), conv::Int(codEmp)}}, true);
  qint64 nu = NuContingenciaAberta(codEmp, tpEmis, QStringLiteral("M"));
  if (nu == 0) nu = NuContingenciaAberta(codEmp, tpEmis, QStringLiteral("A"));
  if (nu == 0) {
    nu = dm_.PegaCodigo(QStringLiteral("TGFCNF"), QStringLiteral("NUCONTING"), 0, 0);
    if (nu == -1)
      throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão.\nTGFCNF - Contingência "
                                     "de NF-e."));
    InsereContingencia(nu, codEmp, Justificativa(tpEmis), QStringLiteral("A"), tpEmis);
  }
  t.Commit();
  return nu;
}

void TdmNFEFiscal::AbreContingenciaAutomatica(int codEmp) { AbreContingenciaAutomatica(codEmp, 3); }

void TdmNFEFiscal::FechaContingenciasAutomaticas(int codEmp) {
  db::Transaction t(dm_.dba);
  for (int tipo : {2, 3, 4}) FechaContingencia(NuContingenciaAberta(codEmp, tipo, QStringLiteral("A")));
  t.Commit();
}

void TdmNFEFiscal::VinculaNotasContingencia(int codEmp, const QList<qint64>& notas, int tipo) {
  if ((tipo != 2 && tipo != 3 && tipo != 4) || notas.isEmpty()) return;
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  const qint64 nu = AbreContingenciaAutomatica(codEmp, tipo);
  for (qint64 n : notas) {
    if (n == 0) continue;
    // A link that exists already is kept; any other failure is reported.
    db::Transaction ligacao(c);
    try {
      VinculaNotaContingencia(nu, n);
      ligacao.Commit();
    } catch (const db::EKeyViolation&) {
      ligacao.Rollback();
    }
  }
  t.Commit();
}

// ---- marks of security DANFE and DPEC -----------------------------------------------------------

bool TdmNFEFiscal::PodeMudarEmissao(int k, bool marcar) {
  const int serie = ValidaSerieNFe(conv::Texto(*queTGFCAB, "SERIENOTA"), QString());
  if (serie >= 900 && serie <= 999) return false;
  const int tpEmis = static_cast<int>(conv::Inteiro(*queTGFCAB, "TPEMISNFE"));
  if (marcar == (tpEmis == k)) return false;
  const QString status = conv::Texto(*queTGFCAB, "STATUSNFE");
  if (!status.isEmpty() && !conv::Em(status, "RV")) return false;
  const QString chave = conv::Texto(*queTGFCAB, "CHAVENFE");
  if (Leiaute2() && chave.size() >= 35) {
    const bool chaveDoTipo = chave.at(34) == QChar(QLatin1Char('0' + k));
    if (marcar != chaveDoTipo) return false;
  }
  return true;
}

void TdmNFEFiscal::MarcaEmissao(QList<qint64>& notas, int k, bool dialogoAvisos) {
  if (notas.isEmpty()) return;
  memTGFACT->EmptyTable();
  QList<qint64> aptas;
  for (qint64 n : notas) {
    if (!UsaNFe(n) || !PodeMudarEmissao(k, true)) continue;
    if (!ValidaDevolucao(n, conv::Texto(*queTGFCAB, "TIPMOV"))) continue;
    if (conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") && !ValidarSilencioso(n, dialogoAvisos)) continue;
    aptas << n;
  }
  GravaOcorrencias(nullptr, false);
  notas = aptas;
  GravaEmissao(aptas, QString::number(k));
}

void TdmNFEFiscal::DesmarcaEmissao(const QList<qint64>& notas, int k) {
  if (notas.isEmpty()) return;
  QList<qint64> mudar;
  for (qint64 n : notas)
    if (UsaNFe(n) && PodeMudarEmissao(k, false)) mudar << n;
  GravaEmissao(mudar, QString());
}

void TdmNFEFiscal::GravaEmissao(const QList<qint64>& notas, const QString& tpEmis) {
  db::Connection& c = dm_.dba;
  db::Transaction t(c);
  const TDateTime agora = Relogio();
  for (qint64 n : notas)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET TPEMISNFE = :TPEMIS, DTALTER = :DH, CODUSU = :CODUSU WHERE NUNOTA = "
                             ":NUNOTA"),
              {{QStringLiteral("TPEMIS"),
                {tpEmis.isEmpty() ? QVariant() : QVariant(tpEmis.toInt()), db::FieldType::Integer}},
               {QStringLiteral("DH"), conv::DataHora(agora)},
               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("NUNOTA"), conv::Int(n)}});
  t.Commit();
}

void TdmNFEFiscal::MarcaDanfeSeguranca(const QList<qint64>& notas, int) {
  QList<qint64> l = notas;
  MarcaEmissao(l, 2, false);
}
void TdmNFEFiscal::DesmarcaDanfeSeguranca(const QList<qint64>& notas) { DesmarcaEmissao(notas, 2); }
void TdmNFEFiscal::MarcaDPEC(const QList<qint64>& notas) {
  QList<qint64> l = notas;
  MarcaEmissao(l, 4, false);
}
void TdmNFEFiscal::DesmarcaDPEC(const QList<qint64>& notas) { DesmarcaEmissao(notas, 4); }
