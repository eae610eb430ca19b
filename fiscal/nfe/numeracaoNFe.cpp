// NF-e series rules, the numbering of a note with its random code and
// access key, and two lookups of the loaded note (vehicle, observation).
#include <QRandomGenerator>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmNumeracao.h"
#include "finance/titles/insereTitulo.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace {
namespace numeracaoNFe {

// Numbers a note and builds its access key, and looks up the vehicle and observation data of the
// loaded note. NumeraNotaNFe drives the numbering: it reads the TGFCAB row, settles the series and
// number, reopens the note and has GeraChaveNFe build the key. The helpers share the open queries
// queTSIEmp, queTGFCAB and queTGFTOP. CamposChave takes the company, the note and the operation
// type from whatever those hold, so they must be opened on the right rows first. Series 900 to 999
// count as SCAN here.
bool SerieSCAN(int serie) { return serie >= 900 && serie <= 999; }

// A null date becomes 0, so it cannot equal today's date in the comparison made by NumeraNotaNFe.
TDateTime Momento(const QVariant& v) { return v.isNull() ? 0 : os::FromQDateTime(v.toDateTime()); }

}  // namespace numeracaoNFe
}  // namespace

// The upper bound is exclusive: a limit of 10 gives 1 to 9. A limit of 1 or less leaves no such
// range and returns 0 without drawing.
int TdmNFEFiscal::NumeroAleatorioAte(int limite) const {
  // The system's random source: the code protects the access key, so it
  // must not be guessed from the time of day.
  if (limite <= 1) return 0;
  return static_cast<int>(QRandomGenerator::system()->bounded(1, limite));
}

int TdmNFEFiscal::ValidaSerieNFe(const QString& serie, const QString& prefixo) const {
  bool ok = false;
  const int numero = serie.toInt(&ok);
  // Turning the number back into text catches what toInt alone would let through: "007" reads as
  // 7, and "7" differs from "007", so it is refused. The series must already be in its shortest
  // form.
  if (!ok || numero < 0 || numero > 999 || QString::number(numero) != serie)
    throw Exception(prefixo + QStringLiteral("Série de Nota NFe deve ser de 0 a 999, não pode ter zero a esquerda e "
                                             "não pode ter espaço em branco."));
  // This range is closed only for versions above 400; at 400 itself, 895 is accepted.
  if (versaoNFe_ > 400 && numero >= 890 && numero <= 899)
    throw Exception(prefixo + QStringLiteral("Série de Nota NFe não pode estar entre 890 e 899."));
  return numero;
}

// Each entry has the form a=b and is read both ways: with "1=901", series 1 gives 901 and series
// 901 gives 1. The comparison is on the exact text. An empty result means that no pair was found,
// which NumeraNotaNFe turns into an error.
QString TdmNFEFiscal::SerieAlternativaSCAN(const QString& serie) const {
  for (const QString& l : Config.SeriesSCAN) {
    const qsizetype igual = l.indexOf(QLatin1Char('='));
    if (igual >= 0 && l.left(igual) == serie) return l.mid(igual + 1);
  }
  // The right-hand sides are tried only after the whole list failed on the left, so a left match
  // in a later entry wins over a right match in an earlier one.
  for (const QString& l : Config.SeriesSCAN) {
    const qsizetype igual = l.indexOf(QLatin1Char('='));
    if (igual >= 0 && l.mid(igual + 1) == serie) return l.left(igual);
  }
  return QString();
}

// The number and emission type are parameters because GeraChaveValidacao passes values that differ
// from the note's. The rest comes from the open queries. An invalid series throws here, before a
// key is assembled.
TCamposChaveNFe TdmNFEFiscal::CamposChave(qint64 numero, int tipoEmissao, qint64 cNF) {
  TCamposChaveNFe c;
  c.cUF = static_cast<int>(conv::Inteiro(*queTSIEmp, "CODIBGE"));
  c.dtNeg = os::ToQDateTime(queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime()).date();
  c.cnpj = conv::Texto(*queTSIEmp, "CGC");
  c.modelo = dm_.CodModDocGov(static_cast<int>(conv::Inteiro(*queTGFTOP, "CODMODDOC")));
  c.serie = ValidaSerieNFe(conv::Texto(*queTGFCAB, "SERIENOTA"), QString());
  c.numero = numero;
  c.tipoEmissao = tipoEmissao;
  c.codigo = cNF;
  c.versaoNFe = versaoNFe_;
  return c;
}

// Works from the loaded queTGFCAB; nuNota serves only the error text. It refuses a note without a
// number or with a key already, so the query must be reopened after an update that sets the number
// or clears the key. It returns the key without storing it.
QString TdmNFEFiscal::GeraChaveNFe(qint64 nuNota, qint64 cNF) {
  if (conv::Inteiro(*queTGFCAB, "NUMNOTA") == 0)
    throw Exception(QStringLiteral("Não é possível gerar a \"Chave da NFE\" para uma nota com número zero."));
  if (!conv::Texto(*queTGFCAB, "CHAVENFE").isEmpty())
    throw Exception(QStringLiteral("A Chave da NFE já existe para a nota de número único = %1.").arg(nuNota));
  return MontaChaveNFe(CamposChave(conv::Inteiro(*queTGFCAB, "NUMNOTA"),
                                   static_cast<int>(conv::Inteiro(*queTGFCAB, "TPEMISNFE")), cNF));
}

// Builds a key for checking only: nothing is written to the note, an existing key is no obstacle,
// and the emission type is fixed at 1. A note without a number uses 1. The number and random code
// used go back through the parameters, so that the caller can repeat them along with the key.
QString TdmNFEFiscal::GeraChaveValidacao(qint64& numero, qint64& cNF) {
  numero = conv::Inteiro(*queTGFCAB, "NUMNOTA");
  if (numero <= 0) numero = 1;
  cNF = NumeroAleatorio();
  return MontaChaveNFe(CamposChave(numero, 1, cNF));
}

// Returns true when a new key was stored and false when the note kept the one it had. A note with
// number and key at most gets its missing emission type, one with a number but no key gets a key,
// and one without a number gets both. Problems are raised as exceptions before the commit.
bool TdmNFEFiscal::NumeraNotaNFe(qint64 nuNota, int tipoEmissao) {
  using namespace numeracaoNFe;
  const QString prefixo = QStringLiteral("Numerar Nota NFe. Nota de número único = %1").arg(nuNota);
  db::Connection& c = dm_.dba;
  // A transaction of its own, or a savepoint in the caller's: the caller's
  // transaction is never ended here, and the counter row stays locked until
  // it ends.
  db::Transaction transacao(c);
  // The dialect's lock clause goes on this read because the choice between numbering and keeping
  // rests on the values read here.
  const QList<QVariantMap> lidas = conv::Linhas(
      c,
      QStringLiteral("SELECT NUMNOTA, SERIENOTA, TPEMISNFE, CHAVENFE, DTMOV, DTNEG, CODEMP, CODPARC, CODTIPOPER, "
                     "DHTIPOPER FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
          c.GetDialect().RowLockSql(),
      conv::Nota(nuNota), true);
  if (lidas.isEmpty()) throw Exception(prefixo + QStringLiteral(". Nota não encontrada."));
  const QVariantMap& cab = lidas.first();
  const TDateTime agora = Relogio();
  const double hoje = std::floor(agora);
  // HRMOV is touched only when the movement date is today; a note moved on another day keeps its
  // stored hour. The floor drops the time of day: 45000.75 becomes 45000.
  const bool movimentoHoje = std::floor(Momento(cab.value(QStringLiteral("DTMOV")))) == hoje;
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  // Must come before the environment is read below, and also serves CamposChave, which takes the
  // state code and CNPJ from the same query.
  AbreEmpresa(codEmp);
  const QString ambiente = conv::Texto(*queTSIEmp, "NFE");
  const QString serieNota = conv::TextoBruto(cab, "SERIENOTA");
  const bool tinhaChave = !conv::Texto(cab, "CHAVENFE").isEmpty();
  conv::Binds comuns = conv::Nota(nuNota);
  comuns.append({QStringLiteral("DTALTER"), conv::DataHora(agora)});
  comuns.append({QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)});
  // The HRMOV fragment and its bind depend on the same flag, so the placeholder is in the SQL
  // exactly when its value is in the list.
  auto hrmov = [&] {
    return movimentoHoje ? QStringLiteral(", HRMOV = :HRMOV") : QString();
  };
  if (movimentoHoje) comuns.append({QStringLiteral("HRMOV"), conv::Int(HoraToInt(agora))});

  // The key and the XML carry the operation type's document model: a
  // note without one gets no number nor key.
  if (conv::Texto(cab, "CHAVENFE").isEmpty()) DmNumeracao().ValidaModeloDocumentoNFe(nuNota);
  bool numeradaAgora = false;
  if (conv::Inteiro(cab, "NUMNOTA") != 0) {
    // An emission type already recorded is left alone. When it is missing, a SCAN series forces 3
    // whatever the caller asked: series 901 with type 1 stores 3, while series 5 with type 1
    // stores 1.
    if (conv::Inteiro(cab, "TPEMISNFE") == 0) {
      const int serie = ValidaSerieNFe(serieNota, QString());
      conv::Binds b = comuns;
      b.append({QStringLiteral("TPEMISNFE"), conv::Int(SerieSCAN(serie) ? 3 : tipoEmissao)});
      b.append({QStringLiteral("TPAMBNFE"), conv::Txt(ambiente)});
      c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET TPEMISNFE = :TPEMISNFE, DTALTER = :DTALTER, CODUSU = :CODUSU, "
                               "TPAMBNFE = :TPAMBNFE") +
                    hrmov() + QStringLiteral(" WHERE NUNOTA = :NUNOTA"),
                b);
    }
  } else {
    QString serie = serieNota;
    const int numeroSerie = ValidaSerieNFe(serie, QString());
    const bool scan = SerieSCAN(numeroSerie);
    // Type 1 needs an ordinary series and type 3 a SCAN one; other types keep the note's series.
    // With "1=901" configured, a note of series 1 sent as type 3 is numbered in series 901.
    if ((tipoEmissao == 1 && scan) || (tipoEmissao == 3 && !scan)) {
      const QString alternativa = SerieAlternativaSCAN(serie);
      if (alternativa.isEmpty())
        throw Exception(prefixo + QStringLiteral(". Série = ") + serieNota +
                        QStringLiteral(". Não encontrada a série alternativa no parâmetro SERIENFESCAN."));
      // The configured partner is validated too and must lie in the opposite group, otherwise the
      // swap would leave the same mismatch.
      const bool alternativaSCAN = SerieSCAN(ValidaSerieNFe(alternativa, QStringLiteral("Parâmetro SERIENFESCAN. ")));
      if (!scan && !alternativaSCAN)
        throw Exception(prefixo + QStringLiteral(". Série = ") + serieNota +
                        QStringLiteral(". Série alternativa no parâmetro SERIENFESCAN é da SEFAZ e deveria ser dp SCAN."));
      if (scan && alternativaSCAN)
        throw Exception(prefixo + QStringLiteral(". Série = ") + serieNota +
                        QStringLiteral(". Série alternativa no parâmetro SERIENFESCAN é do SCAN e deveria ser da SEFAZ."));
      serie = alternativa;
    }
    if (AntesDeNumerar) AntesDeNumerar();
    // Opened with the DHTIPOPER recorded on the note, since the numbering rules passed below are
    // read from this query.
    AbreTOP(static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")), Momento(cab.value(QStringLiteral("DHTIPOPER"))));
    const db::Query& top = *queTGFTOP;
    // Takes the series after any swap, so the number belongs to the series that is stored with it.
    const qint64 numero = DmNumeracao().ProximoNumeroNota(
        0, conv::Texto(top, "BASENUMERACAO"), conv::Texto(top, "TIPONUMERACAO"), conv::Texto(cab, "CODTIPOPER"),
        conv::Texto(top, "VALIDADATA"), serie, codEmp, static_cast<int>(conv::Inteiro(top, "CODMODNF")),
        static_cast<int>(conv::Inteiro(cab, "CODPARC")), static_cast<int>(conv::Inteiro(top, "CODMODDOC")),
        Momento(cab.value(QStringLiteral("DTNEG"))));
    if (numero == 0) throw Exception(prefixo + QStringLiteral(". Não foi possível numerar."));
    conv::Binds b = comuns;
    b.append({QStringLiteral("NUMNOTA"), conv::Int(numero)});
    b.append({QStringLiteral("SERIENOTA"), conv::Txt(serie)});
    b.append({QStringLiteral("TPEMISNFE"), conv::Int(tipoEmissao)});
    b.append({QStringLiteral("TPAMBNFE"), conv::Txt(ambiente)});
    // A key belongs to a number: a note numbered now gets a new one.
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = :NUMNOTA, SERIENOTA = :SERIENOTA, TPEMISNFE = :TPEMISNFE, "
                             "DTALTER = :DTALTER, CODUSU = :CODUSU, TPAMBNFE = :TPAMBNFE, CHAVENFE = NULL") +
                  hrmov() + QStringLiteral(" WHERE NUNOTA = :NUNOTA"),
              b);
    // Its titles, made before it had a number, take the number now (as a
    // note numbered at its confirmation gives it to them).
    titulos::NumeraTitulosDaNota(c, nuNota, numero);
    numeradaAgora = true;
  }
  // The commit keeps an emission type filled in above. Notes that were just numbered go on,
  // because their old key was cleared.
  if (tinhaChave && !numeradaAgora) {
    transacao.Commit();
    return false;
  }
  // The note as it now stands, for its key.
  queTGFCAB->Close();
  // GeraChaveNFe reads the number, series, type and key from this query; the row as loaded earlier
  // could still show number zero and make it throw.
  queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFCAB->Open();
  // A note that already had a number skipped the earlier opening, and the key needs the document
  // model from this query.
  AbreTOP(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODTIPOPER")),
          queTGFCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
  // The same code goes into the key and into NUMALEATORIO, so the two must be written together.
  const qint64 cNF = NumeroAleatorio();
  conv::Binds b = comuns;
  b.append({QStringLiteral("NUMALEATORIO"), conv::Int(cNF)});
  b.append({QStringLiteral("CHAVENFE"), conv::Txt(GeraChaveNFe(nuNota, cNF))});
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMALEATORIO = :NUMALEATORIO, CHAVENFE = :CHAVENFE, DTALTER = :DTALTER, "
                           "CODUSU = :CODUSU") +
                hrmov() + QStringLiteral(" WHERE NUNOTA = :NUNOTA"),
            b);
  transacao.Commit();
  // Reloads the note so that later readers of queTGFCAB see the key just stored.
  queTGFCAB->Close();
  queTGFCAB->Open();
  return true;
}

// A plate typed on the note wins; otherwise the vehicle comes from the load order or from the note
// itself. The outputs are cleared first and stay empty when no vehicle is found.
void TdmNFEFiscal::DadosVeiculo(QString& uf, QString& placa, QString& antt) {
  uf.clear();
  placa.clear();
  antt.clear();
  const db::Query& cab = *queTGFCAB;
  qint64 codUF = 0;
  placa = conv::Texto(cab, "PLACA");
  if (!placa.isEmpty()) {
    codUF = conv::Inteiro(cab, "UFVEICULO");
    if (codUF == 0)
      throw Exception(QStringLiteral("Informe o UF do veículo para a Nota %1 (número único %2).")
                          .arg(conv::Inteiro(cab, "NUMNOTA"))
                          .arg(conv::Inteiro(cab, "NUNOTA")));
    antt = conv::Texto(cab, "ANTT");
  } else {
    qint64 codVeiculo = 0;
    const qint64 ordem = conv::Inteiro(cab, "ORDEMCARGA");
    // With a load order, only its vehicle counts; the note's own CODVEICULO is not consulted even
    // if the order yields none.
    if (ordem != 0) {
      codVeiculo = dm_.dba
                       .SelectValue(QStringLiteral("SELECT CODVEICULO FROM TGFORD WHERE CODEMP = :CODEMP AND "
                                                   "ORDEMCARGA = :ORDEMCARGA"),
                                    {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))},
                                     {QStringLiteral("ORDEMCARGA"), conv::Int(ordem)}})
                       .toLongLong();
    } else {
      codVeiculo = conv::Inteiro(cab, "CODVEICULO");
    }
    if (codVeiculo != 0) {
      // The outer join keeps the plate and ANTT of a vehicle whose city is not registered. A
      // missing state does not throw here, unlike for a plate typed on the note.
      const QList<QVariantMap> vei = conv::Linhas(
          dm_.dba,
          QStringLiteral("SELECT VEI.PLACA, VEI.ANTT, CID.UF FROM TGFVEI VEI LEFT JOIN TSICID CID ON CID.CODCID = "
                         "VEI.CODCID WHERE VEI.CODVEICULO = :CODVEICULO"),
          {{QStringLiteral("CODVEICULO"), conv::Int(codVeiculo)}}, true);
      if (!vei.isEmpty()) {
        placa = conv::Texto(vei.first(), "PLACA");
        antt = conv::Texto(vei.first(), "ANTT");
        codUF = conv::Inteiro(vei.first(), "UF");
      }
    }
  }
  if (codUF != 0)
    uf = dm_.dba
             .SelectValue(QStringLiteral("SELECT UF FROM TSIUFS WHERE CODUF = :CODUF"),
                          {{QStringLiteral("CODUF"), conv::Int(codUF)}})
             .toString()
             .trimmed();
}

// Remembers the answer for the last code asked, so repeated calls with one code run a single
// query. A change to TGFOBS in between is not noticed until another code has been asked.
bool TdmNFEFiscal::ExisteObservacao(qint64 codObs) {
  if (codObs != codObsAberta_) {
    existeObsAberta_ = dm_.dba
                           .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFOBS WHERE CODOBSPADRAO = :CODOBS"),
                                        {{QStringLiteral("CODOBS"), conv::Int(codObs)}})
                           .toLongLong() > 0;
    codObsAberta_ = codObs;
  }
  return existeObsAberta_;
}
