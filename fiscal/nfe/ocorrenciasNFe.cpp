// The checks of a note before it is sent, the occurrence buffer and its
// writing to the note follow-up (TGFACT).
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace ocorrenciasNFe {

// Checks a note before sending and records why it was held back. The validators return false and
// put their reasons in the in-memory table memTGFACT through AdicionaOcorrencia. GravaOcorrencias
// then copies that buffer to the caller's memo and, row by row through ParametrosOcorrencia and
// InsereOcorrencia, to TGFACT. It does not empty the buffer, so a second call without clearing it
// would write the same reasons again.
const QString kQuebra = QStringLiteral("\n\r");

}  // namespace ocorrenciasNFe
}  // namespace

// Only fills the memory buffer; nothing reaches the database until GravaOcorrencias runs. One note
// may have several rows.
void TdmNFEFiscal::AdicionaOcorrencia(qint64 nuNota, const QString& texto) {
  memTGFACT->Append();
  memTGFACT->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).SetAsString(texto);
  memTGFACT->Post();
}

bool TdmNFEFiscal::ValidaTGFDIN(qint64 nuNota) {
  QString mensagem;
  if (RegistroDmNumeracao::Instancia().ValidaTGFDIN(nuNota, mensagem)) return true;
  AdicionaOcorrencia(nuNota, QStringLiteral("Validar TGFDIN: ") + mensagem.left(4000));
  return false;
}

// A return may go out only if the note it came from was approved. The movement type sets which
// origin to look for: D looks for V, E for C and L for Q; other types pass at once. A blank
// argument falls back to the type of the loaded note, if one is open.
bool TdmNFEFiscal::ValidaDevolucao(qint64 nuNota, const QString& tipMovDado) {
  QString tipMov = tipMovDado.trimmed();
  if (tipMov.isEmpty() && queTGFCAB->Active() && !queTGFCAB->Eof()) tipMov = conv::Texto(*queTGFCAB, "TIPMOV");
  QString origem;
  if (tipMov == QLatin1String("D"))
    origem = QStringLiteral("V");
  else if (tipMov == QLatin1String("E"))
    origem = QStringLiteral("C");
  else if (tipMov == QLatin1String("L"))
    origem = QStringLiteral("Q");
  else
    return true;
  // Links of the note to itself are left out. The order matters because only the first row is
  // judged below; with no matching origin the return passes.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.STATUSNFE, CAB.STATUSNFSE FROM TGFVAR VAR "
                     "JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTAORIG "
                     "WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG <> :NUNOTA AND CAB.TIPMOV = :TIPMOV "
                     "ORDER BY VAR.SEQUENCIA, VAR.NUNOTAORIG"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("TIPMOV"), conv::Txt(origem)}}, true);
  if (linhas.isEmpty()) return true;
  const QVariantMap& o = linhas.first();
  const qint64 nuOrigem = conv::Inteiro(o, "NUNOTA");
  if (nuOrigem == 0) return true;
  auto texto = [&](const QString& tipo) {
    return QStringLiteral("Nota de Devolução não pode ser enviada para a Sefaz porque a nota de origem é uma %1 e não "
                          "está \"APROVADA\".\rNúmero Único de Origem: %2. Número da Nota de Origem: %3")
        .arg(tipo)
        .arg(nuOrigem)
        .arg(conv::Inteiro(o, "NUMNOTA"));
  };
  bool ok = true;
  // The two document kinds are tested separately, each against its own status, so an origin that
  // counts as both can add two occurrences. An origin that is neither passes.
  if (dm_.NotaEhNFe(nuOrigem) && conv::Texto(o, "STATUSNFE") != QLatin1String("A")) {
    AdicionaOcorrencia(nuNota, QStringLiteral("Validar devolução: ") + texto(QStringLiteral("NF-e")));
    ok = false;
  }
  if (dm_.NotaEhNFSe(nuOrigem) && conv::Texto(o, "STATUSNFSE") != QLatin1String("A")) {
    AdicionaOcorrencia(nuNota, QStringLiteral("Validar devolução: ") + texto(QStringLiteral("NFS-e")));
    ok = false;
  }
  return ok;
}

// Warnings alone have two outcomes. With dialogoAvisos they are shown and the note passes; without
// it they are stored as an occurrence and the note fails, just as errors and pending items do. The
// dialog is skipped as soon as there is an error or a pending item, and the warnings then join the
// stored text.
bool TdmNFEFiscal::ValidarSilencioso(qint64 nuNota, bool dialogoAvisos) {
  using namespace ocorrenciasNFe;
  QStringList avisos, pendentes, erros;
  RegistroDmAtraso::Instancia().ValidarNota(nuNota, avisos, pendentes, erros);
  const QString primeira = QStringLiteral(" Nro Único: %1").arg(nuNota);
  if (dialogoAvisos && !avisos.isEmpty() && erros.isEmpty() && pendentes.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Validar silencioso: ") + primeira + kQuebra + avisos.join(kQuebra).left(4000));
    return true;
  }
  if (avisos.isEmpty() && erros.isEmpty() && pendentes.isEmpty()) return true;
  // Errors come first, so they are the last to be lost when the text is cut at 4000 characters.
  const QString mensagem = (QStringList{primeira} + erros + avisos + pendentes).join(kQuebra);
  AdicionaOcorrencia(nuNota, QStringLiteral("Validar silencioso: ") + mensagem.left(4000));
  return false;
}

// The memo is optional: with a null pointer the occurrences still go to TGFACT. An empty buffer
// writes nothing, not even the separator line.
void TdmNFEFiscal::GravaOcorrencias(QStringList* memo, bool erroValidacao) {
  if (memTGFACT->RecordCount() == 0) return;
  const QString linha(54, QLatin1Char('='));
  if (memo) {
    for (memTGFACT->First(); !memTGFACT->Eof(); memTGFACT->Next()) {
      *memo << linha
            << QStringLiteral("ERRO NA VALIDAÇÃO. Número Único: %1")
                   .arg(memTGFACT->FieldByName(QStringLiteral("NUNOTA")).AsInteger())
            << memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString();
    }
    *memo << linha;
  }
  // Starts again from the first row, since the memo loop leaves the cursor at the end.
  for (memTGFACT->First(); !memTGFACT->Eof(); memTGFACT->Next()) {
    const qint64 nuNota = memTGFACT->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    // The NULL test is needed because in SQL a null status does not satisfy <> 'V'. Notes already
    // marked are not updated again, which also covers a note with several rows in the buffer.
    if (erroValidacao)
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'V' WHERE NUNOTA = :NUNOTA AND "
                                     "(STATUSNFE IS NULL OR STATUSNFE <> 'V')"),
                      conv::Nota(nuNota));
    const TDateTime agora = Relogio();
    ParametrosOcorrencia.nuNota = nuNota;
    // Zero asks InsereOcorrencia to find a free sequence. It is reset for each row because the
    // parameters are shared state.
    ParametrosOcorrencia.sequencia = 0;
    // Day and time are stored apart: the whole part of the clock value goes here and the time of
    // day into HRACT.
    ParametrosOcorrencia.dhOcor = std::floor(agora);
    ParametrosOcorrencia.hrAct = HoraToInt(agora);
    ParametrosOcorrencia.codUsu = dm_.CodUsuLogado;
    ParametrosOcorrencia.ocorrencias = memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString();
    InsereOcorrencia();
  }
}

void TdmNFEFiscal::InsereOcorrencia() {
  db::Connection& c = dm_.dba;
  const TOcorrencia& p = ParametrosOcorrencia;
  // Occurrences of one note in one second are told apart by the sequence:
  // when that second already holds one (an occurrence, or a follow-up entry
  // typed on the note), the new one takes the lowest sequence minus 1. Any
  // failure goes to the caller: an occurrence explains why a note was not
  // sent and must not be lost unseen.
  qint64 sequencia = p.sequencia;
  // Only a zero sequence is searched for; any other value is inserted as given.
  if (sequencia == 0) {
    const QVariant menor =
        c.SelectValue(QStringLiteral("SELECT MIN(SEQUENCIA) FROM TGFACT WHERE NUNOTA = :NUNOTA AND "
                                     "DHOCOR = :DHOCOR AND HRACT = :HRACT AND SEQUENCIA <= 0"),
                      {{QStringLiteral("NUNOTA"), conv::Int(p.nuNota)},
                       {QStringLiteral("DHOCOR"), conv::Dia(p.dhOcor)},
                       {QStringLiteral("HRACT"), conv::Int(p.hrAct)}});
    // With no row in that second the sequence stays 0. If 0 is taken the next is -1, and if the
    // lowest is -1 the next is -2, so three occurrences of one note in one second get 0, -1 and
    // -2. Positive sequences are left out of the search.
    if (!menor.isNull()) sequencia = std::min<qint64>(menor.toLongLong() - 1, -1);
  }
  c.Guarded([&] {
    c.ExecSQL(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, HRACT, CODUSU, OCORRENCIAS) "
                             "VALUES (:NUNOTA, :SEQUENCIA, :DHOCOR, :HRACT, :CODUSU, :OCORRENCIAS)"),
              {{QStringLiteral("NUNOTA"), conv::Int(p.nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
               {QStringLiteral("DHOCOR"), conv::Dia(p.dhOcor)},
               {QStringLiteral("HRACT"), conv::Int(p.hrAct)},
               {QStringLiteral("CODUSU"), conv::Int(p.codUsu)},
               {QStringLiteral("OCORRENCIAS"), {p.ocorrencias, db::FieldType::Memo}}});
  });
}
