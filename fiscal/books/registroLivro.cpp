// The row of the books: its header columns from the current note, the
// saving rules every row goes through, the rows that are skipped or
// discarded, the write itself and the follow-up of a saved row (TARE and
// REA rows).
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmEst.h"
#include "pricing/dmEstComercial.h"
#include "fiscal/books/DmGeracao.h"
#include "fiscal/books/tareROI.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"

namespace livros {

namespace {
namespace registroLivro {

// CFOPs whose rows are written even without any amount.
bool CFOPSemValor(int cfop) {
  // InsereRegistroLivro alone uses this list. GravaOuDescarta has its own shorter exemption, 1949
  // and 2949, so a change here does not reach it.
  static const QList<int> lista{1601, 1602, 1603, 1604, 5601, 5602, 5603, 1949, 2949, 5949, 6949};
  return lista.contains(cfop);
}
// CFOPs whose rows get the operation type's description.
bool CFOPComDescricao(int cfop) {
  // The test runs before PreparaInsercao turns the CFOP to the book's direction, which is why
  // codes of both directions, such as 1949 and 5949, are listed.
  static const QList<int> lista{1601, 1602, 1603, 1604, 5601, 5602, 5603, 1949, 2949,
                                5949, 6949, 199,  299,  599,  699};
  return lista.contains(cfop);
}

// The date part of a date-time.
TDateTime Dia(TDateTime t) { return t == 0 ? 0 : os::DateOf(t); }

// Appends a text after "; " (without the separator to a blank text).
void Acrescenta(QString& observacao, const QString& texto) {
  if (observacao.trimmed().isEmpty())
    observacao = texto;
  else
    observacao += QStringLiteral("; ") + texto;
}

// A date of 0 stands for "no date" in the row and goes to the table as a typed null. LeRegistro
// makes the opposite conversion, so both must keep the same convention.
QVariant DataOuNulo(TDateTime t) { return t == 0 ? QVariant(QMetaType(QMetaType::QDateTime)) : os::ToQDateTime(t); }

}  // namespace registroLivro
}  // namespace

// Starts from a blank record so that nothing of the previous row leaks into this one, and marks
// the row as new, which later lets PreparaInsercao add the standard observation. DHMOV is left to
// the callers, as their date rules differ.
void TDmGeracao::NovoRegistroDaNota() {
  Reg = TRegistroLivro();
  Reg.ORIGEM = OrigemAtual;
  inserindo_ = true;
  const TNotaLivro& n = Nota;
  Reg.NUNOTA = n.NUNOTA;
  Reg.ENTSAI = n.ENTSAI;
  Reg.CODEMP = n.CODEMP;
  Reg.NUMNOTA = n.NUMNOTA;
  Reg.SERIENOTA = n.SERIENOTA;
  Reg.SerieNula = n.SerieNula;
  Reg.DTDOC = n.DTNEG;
  // An entry is filtered by its entry date when it has one. A note negotiated on 30 January and
  // received on 2 February therefore falls in February as an entry, and in January as an exit.
  Reg.DTFILT = Reg.ENTSAI == QLatin1String("E") && n.DTENTSAI != 0 ? n.DTENTSAI : n.DTNEG;
}

void TDmGeracao::PreencheInsercao() {
  // Header columns of a grouped row: entries with an entry date are dated
  // by it, every other row by the negotiation date.
  NovoRegistroDaNota();
  const TNotaLivro& n = Nota;
  const bool entrada = Reg.ENTSAI == QLatin1String("E");
  Reg.DHMOV = entrada && n.DTENTSAI != 0 ? registroLivro::Dia(n.DTENTSAI) : registroLivro::Dia(n.DTNEG);
  // Must come after NovoRegistroDaNota, since it reads ENTSAI and ORIGEM from the row. Passing
  // false narrows the cases in which the states come from the sender and destination partners.
  PreencheCabecalho(false);
}

// Answers true when a new row was prepared and false when the row already existed and was loaded
// into `Reg`. The caller needs the answer to choose between insert and update.
bool TDmGeracao::AbreRegistroLivro() {
  Reg = TRegistroLivro();
  // The origin has to be in place before the lookup, because SequenciaLivro reads it to decide the
  // sign of the sequence.
  Reg.ORIGEM = OrigemAtual;
  Reg.ENTSAI = Nota.ENTSAI;
  if (LeRegistro(Nota.NUNOTA, SequenciaLivro(), OrigemAtual)) {
    // Both flags are meant for a single row. PreencheCabecalho clears them for a new row but does
    // not run for a loaded one, so without these lines they would affect the next row.
    CFOPDaTOPPedido = false;
    CFOPItemSuprimido = false;
    return false;
  }
  // Header rows: entries are dated by their entry, billing or movement
  // date, every other row by the negotiation date.
  NovoRegistroDaNota();
  const TNotaLivro& n = Nota;
  const bool entrada = Reg.ENTSAI == QLatin1String("E");
  // The first date present wins, in the order entry, billing, movement. If none is filled the next
  // line falls back on the negotiation date, which is also how exits get theirs.
  if (entrada) Reg.DHMOV = registroLivro::Dia(n.DTENTSAI != 0 ? n.DTENTSAI : n.DTFATUR != 0 ? n.DTFATUR : n.DTMOV);
  if (Reg.DHMOV == 0) Reg.DHMOV = registroLivro::Dia(n.DTNEG);
  PreencheCabecalho(true);
  return true;
}

void TDmGeracao::PreencheCabecalho(bool viva) {
  const TNotaLivro& n = Nota;
  const bool entrada = Reg.ENTSAI == QLatin1String("E");
  // The sequence: the group number, or the item's own in one-row-per-item
  // mode; the entry side of a transfer is told apart by negative numbers.
  Reg.SEQUENCIA = SequenciaLivro();
  Reg.CODPARC = n.CODPARC;

  // Three cases fix the partner and the two states: an ordinary note, a transfer booked against a
  // partner, and a transfer between companies. The CFOP choice further down compares these states,
  // so this block must stay before it.
  if (n.TIPMOV != QLatin1String("T")) {
    // Applies when the note names both a sender and a destination partner. Sales qualify unless
    // they are entries with `viva` false; purchases qualify only with `viva` true and "K" access
    // for the user. The access test stands last so that its query is made only when the answer
    // depends on it.
    const bool vendaComPartes = n.CODPARCDEST != 0 && n.CODPARCREMETENTE != 0 &&
                                ((n.TIPMOV == QLatin1String("V") && (viva || !entrada)) ||
                                 (viva && n.TIPMOV == QLatin1String("C") && UsuarioTemAcessoK()));
    if (vendaComPartes) {
      Reg.UFORIGEM = UFDe(UFDoParceiro(n.CODPARCREMETENTE));
      Reg.UFDESTINO = UFDoDestino(UFDoParceiro(n.CODPARCDEST), n.UFPAR);
    } else if (entrada) {
      Reg.UFORIGEM = UFParceiro;
      Reg.UFDESTINO = UFEmpresa;
    } else {
      Reg.UFORIGEM = UFEmpresa;
      Reg.UFDESTINO = UFParceiro;
    }
  } else if (GERTRANSFPAR && n.ATUALLIVFIS != QLatin1String("A") && n.CODPARCDEST > 0) {
    Reg.CODPARC = n.CODPARCDEST;
    const QString ufDest = UFDe(UFDoParceiro(n.CODPARCDEST));
    // "S" makes the goods leave the company for the partner; any other value that reaches this
    // point makes them come from the partner.
    if (n.ATUALLIVFIS != QLatin1String("S")) {
      Reg.UFORIGEM = ufDest;
      Reg.UFDESTINO = UFEmpresa;
    } else {
      Reg.UFORIGEM = UFEmpresa;
      Reg.UFDESTINO = ufDest;
    }
  } else {
    // With "E" in EMPPARC, CODPARC holds a company code and not a partner code, so the two must be
    // set together.
    Reg.EMPPARC = QStringLiteral("E");
    Reg.CODPARC = n.CODEMP;
    if (n.CODEMPNEGOC == n.CODEMP) {
      Reg.UFORIGEM = Reg.UFDESTINO = UFEmpresa;
    } else {
      Reg.UFORIGEM = UFEmpresa;
      Reg.UFDESTINO = UFDe(n.UFEMPNEG);
      // The two sides of a transfer swap company and counterpart but keep the same states. For a
      // note of company 1 negotiated with company 2, the exit row has CODEMP 1 and CODPARC 2, and
      // the entry row has CODEMP 2 and CODPARC 1.
      if (EhEntradaTransferencia()) {
        Reg.CODEMP = n.CODEMPNEGOC;
        Reg.CODPARC = n.CODEMP;
      } else {
        Reg.CODPARC = n.CODEMPNEGOC;
      }
    }
  }

  // The CFOP.
  if (CFOPDaTOPPedido) {
    // Picks one of four CFOPs by direction and by whether the states differ. This path does not
    // check that the code exists; PreparaInsercao does so before the write.
    const bool fora = Reg.UFORIGEM != Reg.UFDESTINO;
    Reg.CODCFO = entrada ? (fora ? n.CODCFO_ENTRADA_FORA : n.CODCFO_ENTRADA)
                         : (fora ? n.CODCFO_SAIDA_FORA : n.CODCFO_SAIDA);
    CFOPDaTOPPedido = false;
  } else if (!CFOPItemSuprimido) {
    // A CFOP already set in the group wins, and AjustaCFOP is asked only when it is 0. The ISS
    // argument can be true only in one-row-per-item mode with the note, its operation type and the
    // product all marked "S".
    Reg.CODCFO = Grupo.CODCFO;
    if (Reg.CODCFO == 0) {
      const bool iss = LivroPorItem && n.CALCISS == QLatin1String("S") && n.TOPTEMISS == QLatin1String("S") &&
                       Grupo.PROTEMISS == QLatin1String("S");
      const int grupoIcms = entrada && GRUPODECR5510 >= 1 ? Grupo.GRUPOICMS : 0;
      Reg.CODCFO = dm_.AjustaCFOP(Grupo.TIPSUBST, n.CLASSIFICMS, false, iss, 0, grupoIcms, dm_.CFOPDaTOP(n.NUNOTA),
                                  Grupo.CODTRIB, Grupo.BASEICMS.Valor(), Grupo.BASESUBSTIT.Valor(), n.TIPMOV,
                                  Grupo.USOPROD);
    }
    ValidaCFOP();
  }
  // Cleared after use, as it holds for one row. While it is set and no order CFOP applies, the row
  // keeps the CFOP of the blank record and skips validation here.
  CFOPItemSuprimido = false;

  // A blank kind starts as "1". This is provisional: PreparaInsercao adjusts both kinds to the
  // amounts when the row is saved.
  Reg.TIPICMS = n.TIPICMS.isEmpty() ? QStringLiteral("1") : n.TIPICMS;
  Reg.TIPIPI = n.TIPIPI.isEmpty() ? QStringLiteral("1") : n.TIPIPI;
  Reg.CODMODDOC = n.CODMODDOC;
  static const QList<int> modelosCT{7, 8, 9, 10, 11, 26, 27, 57, 902};
  Reg.ESPDOC = modelosCT.contains(n.CODMODDOC) ? QStringLiteral("CT") : QStringLiteral("NF");
  // The note keeps its access key in one field for both documents; the model decides the column.
  // Model 55 fills CHAVENFE, model 57 fills CHAVECTE, and other models leave both unset here.
  if (n.CODMODDOC == 55) Reg.CHAVENFE = n.CHAVENFE;
  if (n.CODMODDOC == 57) Reg.CHAVECTE = n.CHAVENFE;
  // Stays last because the entry side of a transfer replaces CODEMP above, and the company opened
  // must be that of the book.
  AbreEmpresa(Reg.CODEMP);
}

int TDmGeracao::SequenciaLivro() const {
  // For an entry of a transfer, group 3 gives -3. In one-row-per-item mode the sequence is already
  // -3 and stays so, except for origin "A", where it turns into 3. The `||` binds tighter than the
  // `?`, so either condition alone causes the negation.
  if (!EhEntradaTransferencia()) return Sequencia;
  // In one-row-per-item mode the entry items carry negative sequences
  // already; a complement note's are negated once more.
  return !LivroPorItem || Reg.ORIGEM == QLatin1String("A") ? -Sequencia : Sequencia;
}

// Each partner's state is queried once and then kept. A partner without a city row gives 0, and
// that 0 is remembered as well, so a city registered later is not seen by this object.
int TDmGeracao::UFDoParceiro(qint64 codParc) {
  const auto it = ufParceiros_.constFind(codParc);
  if (it != ufParceiros_.cend()) return *it;
  const int uf = dm_.dba
                     .SelectValue(QStringLiteral("SELECT CID.UF FROM TGFPAR PAR JOIN TSICID CID ON CID.CODCID = "
                                                 "PAR.CODCID WHERE PAR.CODPARC = :P"),
                                  {{QStringLiteral("P"), conv::Int(codParc)}})
                     .toInt();
  ufParceiros_.insert(codParc, uf);
  return uf;
}

QString TDmGeracao::UFDoDestino(int ufDestino, int ufParceiroNota) const {
  // "EX" when the destination's country is not that of the note partner's
  // state.
  const auto d = ufs_.constFind(ufDestino);
  const auto p = ufs_.constFind(ufParceiroNota);
  // A destination state that is not in the table gives an empty text. If the note partner's state
  // is the unknown one, the company's country takes its place in the comparison.
  if (d == ufs_.cend()) return QString();
  const int paisParceiro = p == ufs_.cend() ? PaisEmpresa : p->CODPAIS;
  return d->CODPAIS == paisParceiro ? d->UF : QStringLiteral("EX");
}

bool TDmGeracao::UsuarioTemAcessoK() {
  // Asked once per object and remembered, so a change to the user's access takes effect only with
  // a new object. User 0 has the access without a query.
  if (!acessoK_) {
    acessoK_ = dm_.CodUsuLogado == 0 ||
               dm_.dba
                   .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :U"),
                                {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)}})
                   .toString()
                   .contains(QLatin1Char('K'));
  }
  return *acessoK_;
}

void TDmGeracao::ValidaCFOP() const {
  // Cancelled documents and return observations are written with CFOP 0.
  if ((Reg.ORIGEM == QLatin1String("C") || Reg.ORIGEM == QLatin1String("D")) && Reg.CODCFO == 0) return;
  // CFOP 0 of other origins goes through the lookup too. PreencheCabecalho calls this early, and
  // PreparaInsercao calls it again because its third step can change the code.
  if (ExisteCFOP(Reg.CODCFO)) return;
  throw Exception(MensagemCFOPInexistente(Reg.NUNOTA, Reg.NUMNOTA, Reg.ENTSAI, Reg.CODCFO));
}

QString TDmGeracao::MensagemCFOPInexistente(qint64 nuNota, qint64 numNota, const QString& entSai, int cfop) {
  return QStringLiteral("A nota de Número Único: ") + QString::number(nuNota) + QStringLiteral("\n\r") +
         QStringLiteral("Número Nota: ") + QString::number(numNota) + QStringLiteral("\n\r") +
         QStringLiteral("Entrada/Saída: ") + entSai + QStringLiteral("\n\r") + QStringLiteral("terá o código de CFOP ") +
         QString::number(cfop) + QStringLiteral(" e o mesmo não está cadastrado na tabela de CFOP.");
}

// Applied to `Reg` on each save, new or not, and the order matters. The CFOP is turned first (5102
// on an entry becomes 1102, 1949 on an exit becomes 5949; the 3000 and 7000 ranges stay), and then
// it is validated and tested for the rate difference. The exempt IPI is worked out before the
// kinds that depend on it. A reloaded row passes through here again, so steps that append text
// first look for it in the observation.
void TDmGeracao::PreparaInsercao() {
  TRegistroLivro& r = Reg;
  const bool entrada = r.ENTSAI == QLatin1String("E");
  // 1. The company of the book.
  if (r.ORIGEM == QLatin1String("E") && CafeEmpresa != 0 && CafeTOPs.contains(Nota.CODTIPOPER))
    r.CODEMP = CafeEmpresa;
  else if (EmpresaDestino != 0 && !EhEntradaTransferencia())
    r.CODEMP = EmpresaDestino;
  // 2. A blank series.
  if (r.SerieNula || r.SERIENOTA.trimmed().isEmpty()) {
    // A null or empty series is stored as one blank. Step 12 replaces that blank with "U" for
    // companies that do not keep series, so the null flag is cleared together with it.
    r.SERIENOTA = QStringLiteral(" ");
    r.SerieNula = false;
  }
  // 3. The CFOP in the book's direction.
  if (entrada && r.CODCFO > 5000 && r.CODCFO < 7000)
    r.CODCFO -= 4000;
  else if (!entrada && r.CODCFO > 1000 && r.CODCFO < 3000)
    r.CODCFO += 4000;
  // 4. The ST note of an entry.
  if (entrada && !r.BASERETENCAO.Zero() && !r.OBSERVACAO.contains(QLatin1String("Base subst:")) &&
      !(GRUPODECR5510 != 0 && Grupo.GRUPOICMS == GRUPODECR5510)) {
    // The label "Base subst:" tested above doubles as the mark that the note was already added, so
    // changing its wording in one place only would repeat the text on each save.
    if (!r.OBSERVACAO.isEmpty()) r.OBSERVACAO += QLatin1Char('\r');
    r.OBSERVACAO += QStringLiteral(" Base subst: ") + TextoBR(r.BASERETENCAO) + QStringLiteral(" Vlr subst: ") +
                    TextoBR(r.ICMSRETENCAO);
  }
  // 5. The CFOP must exist.
  ValidaCFOP();
  // 6. The ICMS rate difference of an interstate purchase, always at the
  // exact internal rate (one note, one result whatever the road).
  if (CalculaDifICMS && r.UFORIGEM != r.UFDESTINO && CFOPCalcDifICMS(r.CODCFO) == QLatin1String("S") &&
      r.DIFICMS.Zero()) {
    // Origin "F" works on the amounts of the row itself. With an internal rate of 18, a base of
    // 1000.00 and ICMS of 120.00, the difference is 180.00 - 120.00 = 60.00. A difference already
    // present is kept, because this step requires DIFICMS to be zero.
    if (r.ORIGEM == QLatin1String("F")) {
      r.DIFICMS = (AliquotaInterna(codUFEmpresa_).Percentual(r.BASEICMS) - r.VLRICMS).Arredonda(2);
    } else if (r.ORIGEM == QLatin1String("E")) {
      Decimal aliq;
      // A row per item asks for the rate of its product, product group and the company's city, and
      // takes the first one found; a grouped row uses the state's rate. The amounts for origin "E"
      // are those of the group and not the columns of the row.
      if (LivroPorItem) {
        const QList<TDmEst::TAliquotaInterna> l = DmEst().AbreAliquotaInterna(
            QString::number(codUFEmpresa_), Grupo.CODPROD, CidadeEmpresa(), Grupo.CODGRUPOPROD);
        if (!l.isEmpty()) aliq = Decimal::De(l.first().Aliq);
      } else {
        aliq = AliquotaInterna(codUFEmpresa_);
      }
      r.DIFICMS = (aliq.Percentual(BaseICMSGrupo) - ValorICMSGrupo).Arredonda(2);
    }
  }
  // Also raised for a difference that came with the row, and never lowered here, so one such row
  // is enough to mark the run.
  if (!r.DIFICMS.Zero()) TemDifICMS = true;
  // 7. The IPI compensation.
  if (CompensaIPI && !r.BASEIPI.Zero()) {
    // What remains of the book value after base, IPI and ST becomes exempt: 1150.00 - 1000.00 -
    // 100.00 - 0.00 leaves 50.00. A negative remainder counts as zero.
    r.ISENTASIPI = r.VLRCTB - r.BASEIPI - r.VLRIPI - r.ICMSRETENCAO;
    if (r.ISENTASIPI.Sinal() < 0) r.ISENTASIPI = Decimal();
    // The kind is set here because step 10 looks at the IPI kinds only when the base is zero,
    // which is not the case in this branch.
    if (r.VLRIPI.Zero() && !r.ISENTASIPI.Zero()) r.TIPIPI = QStringLiteral("2");
  }
  // 8. The standard observation.
  if (GravaObsPadrao && inserindo_ && (r.ORIGEM == QLatin1String("E") || r.ORIGEM == QLatin1String("A")) &&
      Nota.CODOBSPADRAO != 0) {
    // Limited to new rows through `inserindo_`, so a standard text removed from a saved row does
    // not come back when that row is updated.
    const QString obs = ObservacaoPadrao(Nota.CODOBSPADRAO);
    if (!obs.isEmpty() && !r.OBSERVACAO.contains(obs)) registroLivro::Acrescenta(r.OBSERVACAO, obs);
  }
  // 9. The note's observation.
  if (GravaObsNota && r.ORIGEM == QLatin1String("E")) {
    // Unlike the standard text, this one is tried on updates too, and the `contains` test is what
    // keeps it from being added again on each save.
    const QString obs = ObservacaoNota();
    if (!obs.isEmpty() && !r.OBSERVACAO.contains(obs)) registroLivro::Acrescenta(r.OBSERVACAO, obs);
  }
  // 10. The kinds of ICMS and IPI follow the amounts.
  if (!r.BASEICMS.Zero()) {
    // With a base, only kinds "4" and "5" are corrected to "1". Without a base, exempt amounts
    // take precedence over the others, and a row with neither keeps its kind.
    if (r.TIPICMS == QLatin1String("4") || r.TIPICMS == QLatin1String("5")) r.TIPICMS = QStringLiteral("1");
  } else if (!r.ISENTASICMS.Zero()) {
    r.TIPICMS = QStringLiteral("2");
  } else if (!r.OUTRASICMS.Zero()) {
    r.TIPICMS = QStringLiteral("3");
  }
  if (r.BASEIPI.Zero()) {
    if (!r.ISENTASIPI.Zero())
      r.TIPIPI = QStringLiteral("2");
    else if (!r.OUTRASIPI.Zero())
      r.TIPIPI = QStringLiteral("3");
  }
  // 11. The source company.
  r.CODEMPORIG = EmpresaOrigem;
  // 12. The series of a company that does not keep them.
  if (!GravaSerieNota && r.SERIENOTA.trimmed().isEmpty()) r.SERIENOTA = QStringLiteral("U");
}

// The direct way to write a new row; false means it was dropped and nothing was saved. It relies
// on `inserindo_` having been set by NovoRegistroDaNota, as it does not set it itself.
bool TDmGeracao::InsereRegistroLivro() {
  TRegistroLivro& r = Reg;
  // IPI alone is enough to keep a row here, while ICMS without any of these amounts is not.
  // GravaOuDescarta tests VLRICMS in place of VLRIPI, so the two filters are not interchangeable.
  if (r.BASEICMS.Zero() && r.VLRIPI.Zero() && r.VLRCTB.Zero() && r.ISENTASICMS.Zero() && r.OUTRASICMS.Zero() &&
      !registroLivro::CFOPSemValor(r.CODCFO))
    return false;
  if (Nota.TIPMOV == QLatin1String("T") && r.ENTSAI == QLatin1String("S") &&
      TOPsTrataLivEnt.contains(Nota.CODTIPOPER))
    return false;
  // Must precede PreparaInsercao, so that the description comes before the standard and the note's
  // observations and the test sees the CFOP as it was given.
  if (r.ORIGEM == QLatin1String("E") && !VORDALINE && registroLivro::CFOPComDescricao(r.CODCFO))
    registroLivro::Acrescenta(r.OBSERVACAO, Nota.DESCROPER);
  // Counted before the write, so a row whose key already exists in the table is counted as well.
  if (r.SEQUENCIA == 9999) ++QtdeDiferencas;
  PreparaInsercao();
  // The result is not used: the follow-up runs and true is returned even if the key was taken and
  // the insert was skipped.
  Grava(true);
  FollowUp();
  // Keeps a copy of the row with its group, as it stands after the saving rules, under the
  // sequence it was written with.
  linhasNota_[r.SEQUENCIA] = {r, Grupo};
  return true;
}

bool TDmGeracao::GravaOuDescarta() {
  TRegistroLivro& r = Reg;
  // A row without a note number is discarded whatever its amounts.
  if (r.NUMNOTA == 0) return false;
  if (r.BASEICMS.Zero() && r.VLRICMS.Zero() && r.VLRCTB.Zero() && r.ISENTASICMS.Zero() && r.OUTRASICMS.Zero() &&
      r.CODCFO != 1949 && r.CODCFO != 2949)
    return false;
  if (r.ORIGEM == QLatin1String("E")) AcrescentaDescricaoTOP();
  if (r.SEQUENCIA == 9999) ++QtdeDiferencas;
  GravaRegistro(true);
  return true;
}

// `novo` chooses between insert and update and is stored first, because PreparaInsercao reads it
// through `inserindo_`.
void TDmGeracao::GravaRegistro(bool novo) {
  inserindo_ = novo;
  PreparaInsercao();
  Grava(novo);
  FollowUp();
  // The map is keyed by sequence alone, so a row of another note would overwrite the current
  // note's row with the same number.
  if (Reg.NUNOTA == Nota.NUNOTA) linhasNota_[Reg.SEQUENCIA] = {Reg, Grupo};
}

void TDmGeracao::AcrescentaDescricaoTOP() {
  if (VORDALINE) return;
  // Works on the digits after the first: 199 and 599 match through "99", 1949 and 6949 through
  // "949". Unlike InsereRegistroLivro, it does not repeat a description that the observation
  // already holds, which matters for rows saved more than once.
  const QString c = QString::number(Reg.CODCFO);
  const bool lista = (Reg.CODCFO < 1000 && c.mid(1, 2) == QLatin1String("99")) ||
                     (Reg.CODCFO > 1000 && c.mid(1, 3) == QLatin1String("949"));
  if (lista && !Reg.OBSERVACAO.contains(Nota.DESCROPER)) registroLivro::Acrescenta(Reg.OBSERVACAO, Nota.DESCROPER);
}

bool TDmGeracao::Grava(bool novo) {
  const TRegistroLivro& r = Reg;
  // The names serve both as column names and as parameter names, and both statements below are
  // built from them. A new column needs its entry here and its counterpart in LeRegistro, or it
  // would be lost when a row is loaded and saved again.
  const conv::Binds binds{
      {QStringLiteral("ORIGEM"), conv::Txt(r.ORIGEM)},
      {QStringLiteral("NUNOTA"), conv::Int(r.NUNOTA)},
      {QStringLiteral("SEQUENCIA"), conv::Int(r.SEQUENCIA)},
      {QStringLiteral("CODEMP"), conv::Int(r.CODEMP)},
      {QStringLiteral("NUMNOTA"), conv::Int(r.NUMNOTA)},
      {QStringLiteral("SERIENOTA"), conv::Txt(r.SERIENOTA)},
      {QStringLiteral("DTFILT"), {registroLivro::DataOuNulo(r.DTFILT), db::FieldType::DateTime}},
      {QStringLiteral("DTDOC"), {registroLivro::DataOuNulo(r.DTDOC), db::FieldType::DateTime}},
      {QStringLiteral("DHMOV"), {registroLivro::DataOuNulo(r.DHMOV), db::FieldType::DateTime}},
      {QStringLiteral("EMPPARC"), conv::Txt(r.EMPPARC)},
      {QStringLiteral("CODPARC"), conv::Int(r.CODPARC)},
      {QStringLiteral("CODCFO"), conv::Int(r.CODCFO)},
      {QStringLiteral("NUMLANC"), conv::Int(r.NUMLANC)},
      {QStringLiteral("ESPDOC"), conv::Txt(r.ESPDOC)},
      {QStringLiteral("CODTRIB"), conv::Int(r.CODTRIB)},
      {QStringLiteral("TIPICMS"), conv::Txt(r.TIPICMS)},
      {QStringLiteral("BASEICMS"), conv::NumDe(r.BASEICMS)},
      {QStringLiteral("ALIQICMS"), conv::NumDe(r.ALIQICMS)},
      {QStringLiteral("VLRICMS"), conv::NumDe(r.VLRICMS)},
      {QStringLiteral("ISENTASICMS"), conv::NumDe(r.ISENTASICMS)},
      {QStringLiteral("OUTRASICMS"), conv::NumDe(r.OUTRASICMS)},
      {QStringLiteral("DIFICMS"), conv::NumDe(r.DIFICMS)},
      {QStringLiteral("BASERETENCAOSEMRED"), conv::NumDe(r.BASERETENCAOSEMRED)},
      {QStringLiteral("BASERETENCAO"), conv::NumDe(r.BASERETENCAO)},
      {QStringLiteral("ICMSRETENCAO"), conv::NumDe(r.ICMSRETENCAO)},
      {QStringLiteral("TIPIPI"), conv::Txt(r.TIPIPI)},
      {QStringLiteral("BASEIPI"), conv::NumDe(r.BASEIPI)},
      {QStringLiteral("ALIQIPI"), conv::NumDe(r.ALIQIPI)},
      {QStringLiteral("VLRIPI"), conv::NumDe(r.VLRIPI)},
      {QStringLiteral("ISENTASIPI"), conv::NumDe(r.ISENTASIPI)},
      {QStringLiteral("OUTRASIPI"), conv::NumDe(r.OUTRASIPI)},
      {QStringLiteral("VLRCTB"), conv::NumDe(r.VLRCTB)},
      {QStringLiteral("VLRTARE"), conv::NumDe(r.VLRTARE)},
      {QStringLiteral("VLRCTBTARE"), conv::NumDe(r.VLRCTBTARE)},
      {QStringLiteral("BASEICMSTARE"), conv::NumDe(r.BASEICMSTARE)},
      {QStringLiteral("VLRICMSTARE"), conv::NumDe(r.VLRICMSTARE)},
      {QStringLiteral("DIGITADO"), conv::Txt(r.DIGITADO)},
      {QStringLiteral("ENTSAI"), conv::Txt(r.ENTSAI)},
      {QStringLiteral("UFORIGEM"), conv::Txt(r.UFORIGEM)},
      {QStringLiteral("UFDESTINO"), conv::Txt(r.UFDESTINO)},
      {QStringLiteral("OBSERVACAO"), conv::Txt(r.OBSERVACAO)},
      {QStringLiteral("CODEMPORIG"), conv::Int(r.CODEMPORIG)},
      {QStringLiteral("CODMODDOC"), conv::Int(r.CODMODDOC)},
      {QStringLiteral("CODANTECIPST"),
       r.CODANTECIPST.isEmpty() ? db::BoundValue{QVariant(QMetaType(QMetaType::QString)), db::FieldType::String}
                                : conv::Txt(r.CODANTECIPST)},
      {QStringLiteral("CHAVENFE"), conv::Txt(r.CHAVENFE)},
      {QStringLiteral("CHAVECTE"), conv::Txt(r.CHAVECTE)},
      {QStringLiteral("CHAVECTEREF"), conv::Txt(r.CHAVECTEREF)}};
  // The texts depend only on the names, the same for every row: built once.
  static const auto textos = [&binds] {
    QStringList nomes, marcas, pares;
    for (const auto& b : binds) {
      nomes << b.first;
      marcas << QLatin1Char(':') + b.first;
      // The three key columns are left out of SET because they locate the row in WHERE; an update
      // can therefore not change a row's key.
      if (b.first != QLatin1String("NUNOTA") && b.first != QLatin1String("SEQUENCIA") &&
          b.first != QLatin1String("ORIGEM"))
        pares << b.first + QStringLiteral(" = :") + b.first;
    }
    // A row that exists already (the same key written before) stays as it
    // is: the insert skips a key taken and only that, any other error stops
    // the run. In one statement, without a savepoint around each row.
    return std::pair{QStringLiteral("INSERT INTO TGFLIV (%1) VALUES (%2) ON CONFLICT DO NOTHING")
                         .arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                     QStringLiteral("UPDATE TGFLIV SET %1 WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA "
                                    "AND ORIGEM = :ORIGEM")
                         .arg(pares.join(QStringLiteral(", ")))};
  }();
  // False means the key was taken and the stored row was kept.
  if (novo) return dm_.dba.ExecSQL(textos.first, binds) > 0;
  dm_.dba.ExecSQL(textos.second, binds);
  // True here tells only that the statement ran; the number of rows it changed is not examined.
  return true;
}

void TDmGeracao::FollowUp() {
  // Runs after Grava because the TARE and REA steps receive the row by its key. It concerns origin
  // "E" alone, for exits from DF or entries into DF, and other rows leave early.
  const TRegistroLivro& r = Reg;
  if (r.ORIGEM != QLatin1String("E")) return;
  // Uses the company of the book, which PreparaInsercao may have replaced, so it can differ from
  // that of the note.
  const TConfigFiscalEmpresa& emp = AbreEmpresa(r.CODEMP);
  const bool df = (r.UFORIGEM == QLatin1String("DF") && r.ENTSAI == QLatin1String("S")) ||
                  (r.UFDESTINO == QLatin1String("DF") && r.ENTSAI == QLatin1String("E"));
  if (!df) return;
  if (IN673CREDPRES || (emp.RECMINTARE == QLatin1String("S") && RECMINTARE.Sinal() > 0)) {
    // The book-value factor depends on whether the group is a service ("S") or goods; the base and
    // tax factors are the same for both.
    const Decimal fatorCtb = Grupo.USOPROD == QLatin1String("S") ? Fatores.Servicos : Fatores.Mercadorias;
    TareROI().CalculaTare(r.NUNOTA, r.SEQUENCIA, LivroPorItem, fatorCtb, Fatores.BaseICMS, Fatores.ValorICMS,
                          Grupo.CODCFO, Grupo.CODTRIB, Grupo.USOPROD, Grupo.TEMICMS, Grupo.TIPSUBST, Grupo.ALIQICMS,
                          r.ORIGEM);
  }
  // Independent of the TARE condition above: a row can get both, either or neither.
  if (REAICMS && emp.TEMREAICMS == QLatin1String("S")) TareROI().GravaLivroREA(r.NUNOTA, r.SEQUENCIA, r.ORIGEM);
}

// Writes the note's total rate difference into the observation of its row with sequence 1. The
// total is read from the table, so it has to run once the rows of that note and origin are
// written.
void TDmGeracao::GravaObsDifICMS(const QString& origem, qint64 nuNota) {
  const conv::Binds chave{{QStringLiteral("N"), conv::Int(nuNota)}, {QStringLiteral("O"), conv::Txt(origem)}};
  const Decimal soma = conv::Quantia(
      dm_.dba.SelectValue(QStringLiteral("SELECT SUM(DIFICMS) FROM TGFLIV WHERE NUNOTA = :N AND ORIGEM = :O"), chave));
  // Covers a note without rows or differences, and also differences that cancel out, such as 10.00
  // and -10.00.
  if (soma.Zero()) return;
  const QVariantMap linha = conv::Linha(
      dm_.dba, QStringLiteral("SELECT OBSERVACAO FROM TGFLIV WHERE NUNOTA = :N AND SEQUENCIA = 1 AND ORIGEM = :O"),
      chave);
  if (linha.isEmpty()) return;
  const QString obs = conv::TextoBruto(linha, "OBSERVACAO");
  // The label marks the job as done. A second call leaves the text alone, even if the sum has
  // changed since.
  if (obs.contains(RotuloDifICMS)) return;
  const QString nova = obs + QLatin1Char(' ') + RotuloDifICMS + QLatin1Char(' ') + TextoBR(soma);
  dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFLIV SET OBSERVACAO = :OBS WHERE NUNOTA = :N AND SEQUENCIA = 1 AND ORIGEM = :O"),
      {{QStringLiteral("OBS"), conv::Txt(nova)}, chave[0], chave[1]});
  // Brings the copy in `linhasNota_` in line with the table; without this, the copy would still
  // carry the observation without the total. The origin is compared because the map's key does not
  // include it.
  auto it = linhasNota_.find(1);
  if (nuNota == Nota.NUNOTA && it != linhasNota_.end() && it->second.registro.ORIGEM == origem)
    it->second.registro.OBSERVACAO = nova;
}

// Loads a stored row into `Reg`. When the key is not found `Reg` and `inserindo_` stay untouched,
// because the row is built apart and assigned at the end.
bool TDmGeracao::LeRegistro(qint64 nuNota, int sequencia, const QString& origem) {
  const QVariantMap l =
      conv::Linha(dm_.dba,
                  QStringLiteral("SELECT * FROM TGFLIV WHERE NUNOTA = :N AND SEQUENCIA = :S AND ORIGEM = :O"),
                  {{QStringLiteral("N"), conv::Int(nuNota)},
                   {QStringLiteral("S"), conv::Int(sequencia)},
                   {QStringLiteral("O"), conv::Txt(origem)}});
  if (l.isEmpty()) return false;
  TRegistroLivro r;
  auto d = [&](const char* c) { return conv::Quantia(l.value(QLatin1String(c))); };
  // Codes are trimmed where they are read, so that padding does not upset the exact comparisons
  // made on them elsewhere. The series and the observation keep their blanks, as these are part of
  // the stored value.
  auto t = [&](const char* c) { return conv::TextoBruto(l, c); };
  auto m = [&](const char* c) {
    const QVariant v = l.value(QLatin1String(c));
    return conv::Nulo(v) ? TDateTime(0) : os::FromQDateTime(v.toDateTime());
  };
  r.ORIGEM = t("ORIGEM").trimmed();
  r.NUNOTA = conv::Inteiro(l, "NUNOTA");
  r.SEQUENCIA = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
  r.CODEMP = static_cast<int>(conv::Inteiro(l, "CODEMP"));
  r.NUMNOTA = conv::Inteiro(l, "NUMNOTA");
  r.SERIENOTA = t("SERIENOTA");
  // Remembers a null apart from a blank text, since SERIENOTA alone could not show the difference.
  r.SerieNula = conv::Nulo(l.value(QStringLiteral("SERIENOTA")));
  r.DTFILT = m("DTFILT");
  r.DTDOC = m("DTDOC");
  r.DHMOV = m("DHMOV");
  r.EMPPARC = t("EMPPARC").trimmed();
  r.CODPARC = conv::Inteiro(l, "CODPARC");
  r.CODCFO = static_cast<int>(conv::Inteiro(l, "CODCFO"));
  r.NUMLANC = static_cast<int>(conv::Inteiro(l, "NUMLANC"));
  r.ESPDOC = t("ESPDOC").trimmed();
  r.CODTRIB = static_cast<int>(conv::Inteiro(l, "CODTRIB"));
  r.TIPICMS = t("TIPICMS").trimmed();
  r.BASEICMS = d("BASEICMS");
  r.ALIQICMS = d("ALIQICMS");
  r.VLRICMS = d("VLRICMS");
  r.ISENTASICMS = d("ISENTASICMS");
  r.OUTRASICMS = d("OUTRASICMS");
  r.DIFICMS = d("DIFICMS");
  r.BASERETENCAOSEMRED = d("BASERETENCAOSEMRED");
  r.BASERETENCAO = d("BASERETENCAO");
  r.ICMSRETENCAO = d("ICMSRETENCAO");
  r.TIPIPI = t("TIPIPI").trimmed();
  r.BASEIPI = d("BASEIPI");
  r.ALIQIPI = d("ALIQIPI");
  r.VLRIPI = d("VLRIPI");
  r.ISENTASIPI = d("ISENTASIPI");
  r.OUTRASIPI = d("OUTRASIPI");
  r.VLRCTB = d("VLRCTB");
  r.VLRTARE = d("VLRTARE");
  r.VLRCTBTARE = d("VLRCTBTARE");
  r.BASEICMSTARE = d("BASEICMSTARE");
  r.VLRICMSTARE = d("VLRICMSTARE");
  r.DIGITADO = t("DIGITADO").trimmed();
  r.ENTSAI = t("ENTSAI").trimmed();
  r.UFORIGEM = t("UFORIGEM").trimmed();
  r.UFDESTINO = t("UFDESTINO").trimmed();
  r.OBSERVACAO = t("OBSERVACAO");
  r.CODEMPORIG = static_cast<int>(conv::Inteiro(l, "CODEMPORIG"));
  r.CODMODDOC = static_cast<int>(conv::Inteiro(l, "CODMODDOC"));
  r.CODANTECIPST = t("CODANTECIPST").trimmed();
  r.CHAVENFE = t("CHAVENFE").trimmed();
  r.CHAVECTE = t("CHAVECTE").trimmed();
  r.CHAVECTEREF = t("CHAVECTEREF").trimmed();
  Reg = r;
  // From here on the row counts as existing, so saving it through PreparaInsercao does not add the
  // standard observation.
  inserindo_ = false;
  return true;
}

QString TDmGeracao::ObservacaoPadrao(int codObs) {
  const auto it = observacoesPadrao_.constFind(codObs);
  if (it != observacoesPadrao_.cend()) return *it;
  const QString obs = dm_.dba
                          .SelectValue(QStringLiteral("SELECT OBSERVACAO FROM TGFOBS WHERE CODOBSPADRAO = :C"),
                                       {{QStringLiteral("C"), conv::Int(codObs)}})
                          .toString()
                          .trimmed();
  // An empty text is kept as well, so a code without an observation is queried once;
  // PreparaInsercao reads the empty result as nothing to add.
  observacoesPadrao_.insert(codObs, obs);
  return obs;
}

int TDmGeracao::CidadeEmpresa() {
  // Holds one company at a time and queries again when the note's company changes. The key is the
  // company of the note and not that of the row, which PreparaInsercao may have replaced.
  if (cidadeEmpresa_.first != Nota.CODEMP) {
    cidadeEmpresa_ = {Nota.CODEMP,
                      dm_.dba
                          .SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :E"),
                                       {{QStringLiteral("E"), conv::Int(Nota.CODEMP)}})
                          .toInt()};
  }
  return cidadeEmpresa_.second;
}

}  // namespace livros
