// Defaults of a new title of a note and the rules run each time one is
// stored: header columns, plan defaults, bank account, due date against the
// negotiation date, classification, number, card discount, minimum-boleto
// fee and the share of the note's withheld taxes.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/metdreal.h"
#include "base/servicos/IDmTGF.h"
#include "finance/dmGeraFin.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using gerafin::TCampos;
using gerafin::TLinha;
using gerafin::TNotaFin;
using num::Decimal;

namespace {
namespace dmGeraFinRegras {

// A dataset row the caller posts.
class TCamposDataSet : public TCampos {
 public:
  // Keeps a reference to the dataset and acts on its current row, so the row must not change while
  // the rules run.
  explicit TCamposDataSet(db::DataSet& d) : d_(d) {}
  QVariant Le(const QString& c) const override {
    const db::Field* f = d_.FindField(c);
    return f ? f->Value() : QVariant();
  }
  void Poe(const QString& c, const QVariant& v) override {
    // A column the dataset lacks is skipped in silence, and reads as an empty value. The rules can
    // thus set their full list of columns on datasets that carry only some of them.
    if (db::Field* f = d_.FindField(c)) f->SetValue(v);
  }
  bool Tem(const QString& c) const override { return d_.FindField(c) != nullptr; }
  using TCampos::Poe;

 private:
  db::DataSet& d_;
};

// Column names are stored in upper case, the form the lookups use. An unknown account gives an
// empty row, which AplicaTaxas tests with isEmpty.
TLinha LinhaConta(db::Connection& c, qint64 conta) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT CODBCO, EXCLUSIVA, CODEMP, VLRMINBOLETA, TAXA FROM TSICTA WHERE CODCTABCOINT = :C")};
  q.ParamByName(QStringLiteral("C")).SetAsInteger(conta);
  q.Open();
  TLinha l;
  if (q.Eof()) return l;
  for (int i = 0; i < q.FieldCount(); ++i) l.insert(q.Fields(i).FieldName().toUpper(), q.Fields(i).Value());
  return l;
}

// Trimmed, so a flag padded with blanks still equals its letter.
QString Letra(const TLinha& l, const char* c) { return l.value(QLatin1String(c)).toString().trimmed(); }

// The whole moment of a note's movement: DTMOV (DTNEG when empty) with the
// time of HRMOV, as the finance module joins them.
QDateTime MomentoMovimento(const TNotaFin& nota) {
  QDate d = nota.Data("DTMOV");
  if (!d.isValid()) d = nota.Data("DTNEG");
  return dmTGF().DataHoraMovimento(QDateTime(d, QTime(0, 0)), nota.Int("HRMOV"));
}

}  // namespace dmGeraFinRegras
}  // namespace

// Called at the start of operations such as GeraFinanceiroParcelado and AjustaContaBoletoMinimo,
// before any cached lookup. Clearing agora_ makes the next stored title read the server time
// again.
void TDMGeraFinFinanceiro::LimpaCache() {
  lugares_.clear();
  contas_.clear();
  taxasCartao_.clear();
  centros_.clear();
  contasPadrao_.clear();
  movimentos_.clear();
  volumes_.clear();
  agora_ = QDateTime();
}

// The reference points into contas_, so it must not be kept past LimpaCache; callers that need the
// row for longer copy it. An unknown account is kept as an empty row and not queried again.
const TLinha& TDMGeraFinFinanceiro::Conta(qint64 codCta) {
  auto it = contas_.find(codCta);
  if (it == contas_.end()) it = contas_.insert(codCta, dmGeraFinRegras::LinhaConta(Con(), codCta));
  return *it;
}

qint64 TDMGeraFinFinanceiro::Centro(bool vendedor, qint64 codigo) {
  // The prefix keeps seller 5 and user 5 apart in the one map. EscolheContaBancaria keeps partner
  // accounts there too, under "PAR:".
  const QString k = (vendedor ? QStringLiteral("VEN:") : QStringLiteral("USU:")) + QString::number(codigo);
  if (!centros_.contains(k))
    centros_.insert(k, vendedor ? dmTGF().CentroResultadoVendedor(codigo) : dmTGF().CentroResultadoUsuario(codigo));
  return centros_.value(k);
}

// Must be the first fill of a new title: its neutral values would wipe out what the plan or the
// account choice had set.
void TDMGeraFinFinanceiro::PreencheDadosNota(TCampos& t, const TLinha& ppg, const TNotaFin& nota, int sinal,
                                             const QString& provisao, qint64 codEmp, qint64 codParc) {
  // Columns the table wants filled, in their neutral values first.
  for (const char* c : {"VLRDESC", "VLRMULTA", "VLRJURO", "VLRVENDOR", "VLRIRF", "VLRISS", "VLRINSS", "VLRJUROEMBUT",
                        "CARTAODESC", "VLRBAIXA", "VLRCHEQUE", "VLRALIBERAR"})
    t.Poe(c, 0.0);
  for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ", "CODTIPTIT", "CODBCO"}) t.Poe(c, 0);
  for (const char* c : {"IRFRETIDO", "ISSRETIDO", "INSSRETIDO", "AUTORIZADO", "PDD", "RATEADO"})
    t.Poe(c, QStringLiteral("N"));

  t.Poe("NUNOTA", nota.nuNota);
  t.Poe("CODEMP", codEmp);
  t.Poe("NUMNOTA", nota.Int("NUMNOTA"));
  t.Poe("SERIENOTA", nota.cab.value(QStringLiteral("SERIENOTA")));
  t.Poe("DTNEG", nota.Data("DTNEG"));
  const QDate dtEntSai = nota.Data("DTENTSAI");
  t.Poe("DTENTSAI", dtEntSai.isValid() ? QVariant(dtEntSai) : QVariant());
  // The moment is worked out once per note, so all its titles carry the same DHMOV.
  if (!movimentos_.contains(nota.nuNota)) movimentos_.insert(nota.nuNota, dmGeraFinRegras::MomentoMovimento(nota));
  t.Poe("DHMOV", movimentos_.value(nota.nuNota));
  const QString tipoPar = dmGeraFinRegras::Letra(ppg, "TIPOPAR");
  // TIPOPAR 'D' puts the title on the note's own partner, whatever codParc the caller found.
  t.Poe("CODPARC", tipoPar == QLatin1String("D") ? nota.Int("CODPARC") : codParc);
  // The contact belongs to the note's partner, so a title of another partner gets none. The test
  // reads the partner just written, after the TIPOPAR choice.
  if (t.Int("CODPARC") == nota.Int("CODPARC") && nota.cab.contains(QStringLiteral("CODCONTATO")))
    t.Poe("CODCONTATO", nota.cab.value(QStringLiteral("CODCONTATO")));
  else
    t.Poe("CODCONTATO", QVariant());
  t.Poe("CODTIPOPER", nota.Int("CODTIPOPER"));
  t.Poe("DHTIPOPER", nota.cab.value(QStringLiteral("DHTIPOPER")));
  t.Poe("CODVEND", nota.Int("CODVEND"));
  t.Poe("CODMOEDA", nota.Int("CODMOEDA"));
  t.Poe("VLRMOEDA", nota.cab.value(QStringLiteral("VLRMOEDA")).toDouble());
  // The load order is copied only to titles of the note's own company.
  if (codEmp == nota.Int("CODEMP")) t.Poe("ORDEMCARGA", nota.cab.value(QStringLiteral("ORDEMCARGA")));
  t.Poe("NUMCONTRATO", nota.cab.value(QStringLiteral("NUMCONTRATO")));
  t.Poe("TIPMARCCHEQ", sinal == 1 || nota.tipMov == QLatin1String("D") ? QStringLiteral("I") : QStringLiteral("A"));
  t.Poe("CODUSU", DmTSI().CodUsuLogado);
  // An empty text is stored as null.
  t.Poe("PROVISAO", provisao.isEmpty() ? QVariant() : QVariant(provisao));
  // The title counts as income or expense (sinal) when the note is confirmed or the title is
  // provisional; RECDESP is 0 only for an unconfirmed note with provisao 'N'.
  t.Poe("RECDESP", nota.Txt("STATUSNOTA") == QLatin1String("L") || provisao != QLatin1String("N") ? sinal : 0);
  t.Poe("ORIGEM", QStringLiteral("E"));
  // These notes take the header's codes here because PreencheDadosPlano may return without setting
  // any.
  if (nota.tipMov == QLatin1String("4"))
    for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"}) t.Poe(c, nota.Int(c));
  t.Poe("CODVEICULO", nota.cab.value(QStringLiteral("CODVEICULO")));
}

// Overwrites the neutral zeros with the plan row's defaults; a column missing from the row reads
// as 0. RegrasGravacao later fills the codes still at zero.
void TDMGeraFinFinanceiro::PreencheDadosPlano(TCampos& t, const TLinha& ppg, const TNotaFin& nota) {
  auto i = [&](const char* c) { return ppg.value(QLatin1String(c)).toLongLong(); };
  // Storage billing notes take the plan's defaults only inside the storage
  // billing run.
  if (nota.tipMov == QLatin1String("4")) {
    // Outside that run the codes copied from the header stay as they are.
    if (!RegistroDmArm::Instancia().CobrancaArmazenagem()) return;
    t.Poe("CODTIPTIT", CodTipTitForcado != 0 ? CodTipTitForcado : i("CODTIPTITPAD"));
  }
  t.Poe("CODNAT", i("CODNATPAD"));
  t.Poe("CODCENCUS", i("CODCENCUSPAD"));
  t.Poe("CODPROJ", i("CODPROJPAD"));
  // A forced title type wins over the plan's for every title of the operation.
  t.Poe("CODTIPTIT", CodTipTitForcado != 0 ? CodTipTitForcado : i("CODTIPTITPAD"));
  t.Poe("CODBCO", i("CODBCOPAD"));
  // Return notes may have a nature of their own in the settings; it comes last so that it replaces
  // the plan's.
  if (nota.tipMov == QLatin1String("D") && Config().natPadDev != 0) t.Poe("CODNAT", Config().natPadDev);
}

// Tries in turn the account already on the title, the plan row's, the default of the settings and
// the partner's, and then searches by bank or company. Needs CODEMP and CODBCO already set, since
// both steer the search.
void TDMGeraFinFinanceiro::EscolheContaBancaria(TCampos& t, const TLinha& ppg, const TNotaFin& nota) {
  db::Connection& c = Con();
  const qint64 codEmp = t.Int("CODEMP");
  // An exclusive account may be used only by titles of its own company.
  auto exclusivaDeOutra = [&](const TLinha& conta) {
    return dmGeraFinRegras::Letra(conta, "EXCLUSIVA") == QLatin1String("S") && conta.value(QStringLiteral("CODEMP")).toLongLong() != codEmp;
  };
  if (t.Int("CODCTABCOINT") != 0) {
    // The bank is cleared with the account, so that the steps below do not search inside the bank
    // of the refused account.
    if (exclusivaDeOutra(Conta(t.Int("CODCTABCOINT")))) {
      t.Poe("CODCTABCOINT", QVariant());
      t.Poe("CODBCO", 0);
    }
  }
  if (t.Int("CODCTABCOINT") == 0) {
    const qint64 doPlano = ppg.value(QStringLiteral("CODCTABCOINT")).toLongLong();
    if (doPlano != 0) {
      t.Poe("CODCTABCOINT", doPlano);
      // The bank always follows the chosen account and replaces the plan's CODBCOPAD.
      t.Poe("CODBCO", Conta(doPlano).value(QStringLiteral("CODBCO")).toLongLong());
    } else if (Config().contaPadrao != 0) {
      t.Poe("CODCTABCOINT", Config().contaPadrao);
      t.Poe("CODBCO", Config().bancoContaPadrao);
    } else {
      const QString chaveParc = QStringLiteral("PAR:%1").arg(nota.Int("CODPARC"));
      // Zero is kept as well, so a partner without an account is asked for once per operation.
      if (!centros_.contains(chaveParc))
        centros_.insert(chaveParc, c.SelectValue(QStringLiteral("SELECT COALESCE(CODCTABCOINT, 0) FROM TGFPAR WHERE CODPARC = :C"),
                                                 {{QStringLiteral("C"), conv::Int(nota.Int("CODPARC"))}})
                                       .toLongLong());
      const QVariant doParceiro = centros_.value(chaveParc);
      if (!doParceiro.isNull() && doParceiro.isValid() && doParceiro.toLongLong() != 0) {
        const TLinha conta = Conta(doParceiro.toLongLong());
        t.Poe("CODCTABCOINT", doParceiro.toLongLong());
        t.Poe("CODBCO", conta.value(QStringLiteral("CODBCO")).toLongLong());
        // Only the account is dropped. The partner's bank stays, and the search below looks for
        // another account of that same bank.
        if (exclusivaDeOutra(conta)) t.Poe("CODCTABCOINT", 0);
      }
    }
  }
  if (t.Int("CODCTABCOINT") == 0) {
    const QString emite = nota.tpv.value(QStringLiteral("EMITEBOLETA")).toString().trimmed();
    // An empty flag of the type counts as 'N'. The flag must stay last in this list, because the
    // cache key takes it from b.last().
    const conv::Binds b{{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                        {QStringLiteral("EMITEBOLETA"), conv::Txt(emite.isEmpty() ? QStringLiteral("N") : emite)}};
    // The first account of the bank (or of the company) for the type's
    // boleto flag, read once per operation.
    const QString chave = QStringLiteral("CTA:%1:%2:%3").arg(t.Int("CODBCO")).arg(codEmp).arg(b.last().second.value.toString());
    if (!contasPadrao_.contains(chave)) {
      db::Query q(nullptr, &c);
      // With a bank, its default boleto accounts that are of the company or not exclusive,
      // exclusive ones first ('S' sorts after 'N'). Without a bank, the company's exclusive
      // accounts, by ATIVA descending and then the lowest number.
      if (t.Int("CODBCO") != 0) {
        q.SQL = QStringList{QStringLiteral(
            "SELECT CODCTABCOINT, CODBCO, CTADEFEMIBOL, EXCLUSIVA FROM TSICTA WHERE CODBCO = :CODBCO AND CTADEFEMIBOL = 'S'"
            " AND (CODEMP = :CODEMP OR EXCLUSIVA = 'N') AND EMITEBOLETA = :EMITEBOLETA ORDER BY CTADEFEMIBOL DESC, EXCLUSIVA DESC")};
        q.ParamByName(QStringLiteral("CODBCO")).SetAsInteger(t.Int("CODBCO"));
      } else {
        q.SQL = QStringList{QStringLiteral(
            "SELECT CODCTABCOINT, CODBCO, ATIVA FROM TSICTA WHERE CODEMP = :CODEMP AND EXCLUSIVA = 'S'"
            " AND EMITEBOLETA = :EMITEBOLETA ORDER BY ATIVA DESC, 1")};
      }
      for (const auto& p : b) {
        q.ParamByName(p.first).Value = p.second.value;
        q.ParamByName(p.first).DataType = p.second.type;
      }
      q.Open();
      // A search that finds nothing is kept as 0 and 0, so it too runs once; the title then keeps
      // its bank.
      contasPadrao_.insert(chave, q.Eof() ? qMakePair(qint64(0), qint64(0))
                                          : qMakePair(q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger(),
                                                      q.FieldByName(QStringLiteral("CODBCO")).AsInteger()));
    }
    const QPair<qint64, qint64> achada = contasPadrao_.value(chave);
    if (achada.first != 0) {
      t.Poe("CODCTABCOINT", achada.first);
      t.Poe("CODBCO", achada.second);
    }
  }
  // Zero served as "none" in the steps above; the title stores null instead.
  if (t.Int("CODCTABCOINT") == 0) t.Poe("CODCTABCOINT", QVariant());
  // Fills in only the bank, for storage billing titles that still have none; the account is not
  // changed.
  if (Config().contaBaixaSer != 0 && t.Int("CODBCO") == 0 && nota.tipMov == QLatin1String("4") &&
      RegistroDmArm::Instancia().CobrancaArmazenagem())
    t.Poe("CODBCO", Conta(Config().contaBaixaSer).value(QStringLiteral("CODBCO")).toLongLong());
}

void TDMGeraFinFinanceiro::ParteM2(TCampos& t, const TNotaFin& nota) {
  // The title's share of the note's volume (items' quantity times the
  // product's M3), by value.
  if (!volumes_.contains(nota.nuNota))
    volumes_.insert(nota.nuNota,
                    Con()
                        .SelectValue(QStringLiteral("SELECT SUM(ITE.QTDNEG * CASE WHEN PRO.M3 IS NULL THEN 0 ELSE PRO.M3 END)"
                                                    " FROM TGFITE ITE , TGFPRO PRO WHERE ITE.NUNOTA = :NUNOTA"
                                                    " AND ITE.CODPROD = PRO.CODPROD AND ITE.SEQUENCIA > 0"),
                                     conv::Nota(nota.nuNota))
                        .toDouble());
  // A volume of 12 on a note of 1000.00 gives a title of 250.00 a share of 12 * 250 / 1000 = 3.
  const double volume = volumes_.value(nota.nuNota);
  const Decimal vlrNota = nota.Valor("VLRNOTA");
  // Without volume there is nothing to share, and a note of zero value would divide by zero.
  if (volume == 0 || vlrNota.Zero()) {
    t.Poe("M2", 0.0);
    return;
  }
  t.PoeDec("M2", num::Dec(volume).Vezes(t.Dec("VLRDESDOB")).Dividido(vlrNota).Arredonda(6));
}

// Run on a filled row just before it is inserted or updated. The steps build on each other: the
// due date is settled before it is copied as the initial one, and the fees fix the value before
// the taxes are shared. novo adds what is set once in a title's life.
void TDMGeraFinFinanceiro::RegrasGravacao(TCampos& t, const TNotaFin& nota, int sinal, bool novo) {
  if (Config().usaM2) ParteM2(t, nota);
  if (t.Dec("VLRVENDOR") < Decimal()) t.Poe("VLRVENDOR", 0.0);
  const QDate dtVenc = t.Data("DTVENC"), dtNeg = t.Data("DTNEG");
  if (dtVenc.isValid() && dtNeg.isValid() && dtVenc < dtNeg) {
    const bool compra = nota.tipMov == QLatin1String("C") || nota.tipMov == QLatin1String("O");
    // The one early due date accepted is that of a purchase of subtype 1 due on its billing date;
    // it is raised to the negotiation date. Any other stops the store.
    if (compra && dtVenc == nota.Data("DTFATUR") && nota.tpv.value(QStringLiteral("SUBTIPOVENDA")).toInt() == 1)
      t.Poe("DTVENC", dtNeg);
    else
      throw Exception(QStringLiteral("A data de vencimento deve ser maior ou igual a data de negociação."));
  }
  TDmTSI& dm = DmTSI();
  // With this setting the header's codes replace whatever the plan gave. Without it, only codes
  // still at zero are filled.
  if (Config().codigosDoCabecalho) {
    for (const char* c : {"CODCENCUS", "CODNAT", "CODPROJ"}) t.Poe(c, nota.Int(c));
  } else {
    // The order is the priority of the result centre: the title's own, the seller's, the logged
    // user's and at last the header's.
    if (t.Int("CODVEND") > 0 && t.Int("CODCENCUS") == 0)
      t.Poe("CODCENCUS", Centro(true, t.Int("CODVEND")));
    if (t.Int("CODCENCUS") == 0)
      t.Poe("CODCENCUS", Centro(false, dm.CodUsuLogado));
    for (const char* c : {"CODCENCUS", "CODNAT", "CODPROJ"})
      if (t.Int(c) == 0) t.Poe(c, nota.Int(c));
  }
  // The on-line budget of a payable title of a confirmed note.
  if (t.Int("RECDESP") == -1 && nota.Txt("STATUSNOTA") == QLatin1String("L")) {
    if (!metas_) metas_ = new TdmMetasONLine(this);
    // Checked before a new title draws its number, so NUFIN may still be 0 here. The amount is the
    // title's value plus its VLRVENDOR.
    metas_->ValidaOrcamentoTitulo(nota.nuNota, t.Int("NUFIN"), static_cast<int>(t.Int("CODTIPOPER")),
                                  static_cast<int>(t.Int("CODEMP")), t.Int("CODCENCUS"), t.Int("CODNAT"), t.Int("CODPROJ"),
                                  t.Int("CODPARC"), 0, static_cast<int>(t.Int("CODVEND")), os::FromQDate(t.Data("DTNEG")),
                                  os::FromQDate(t.Data("DTVENC")), os::FromQDateTime(t.Le(QStringLiteral("DHMOV")).toDateTime()),
                                  (t.Dec("VLRDESDOB") + t.Dec("VLRVENDOR")).Valor());
  }
  // Read once and reused until LimpaCache, so the titles of one operation share the same DTALTER.
  if (!agora_.isValid()) agora_ = os::ToQDateTime(dm.DataHoraServidor());
  t.Poe("DTALTER", agora_);
  if (novo) {
    // Copied after the correction above, so it holds the due date really stored. Later updates
    // pass novo as false and leave it alone.
    t.Poe("DTVENCINIC", t.Data("DTVENC"));
    // A row that already has a number keeps it; a code is drawn only for a zero.
    if (t.Int("NUFIN") == 0)
      t.Poe("NUFIN", dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0));
  }
  // The fees come before the withheld taxes, because Retencoes shares them by the VLRDESDOB that
  // AplicaTaxas leaves.
  AplicaTaxas(t, sinal, nota.tipMov);
  if (Config().geraImposto) Retencoes(t, nota);
  t.Poe("VLRMOEDA", nota.cab.value(QStringLiteral("VLRMOEDA")).toDouble());
  if (t.Int("CODPARC") != nota.Int("CODPARC")) t.Poe("CODCONTATO", QVariant());
}

// Sets the card discount and the minimum-boleto fee. It first brings the title back to its bare
// value, so it can run on new and stored titles alike.
void TDMGeraFinFinanceiro::AplicaTaxas(TCampos& t, int sinal, const QString& tipMov) {
  db::Connection& c = Con();
  const TLinha conta = t.Int("CODCTABCOINT") != 0 ? Conta(t.Int("CODCTABCOINT")) : TLinha();
  // The last check on the account, whichever way it was chosen. AplicaTaxasTitulo recognises this
  // exception by its text, so both places must change together.
  if (dmGeraFinRegras::Letra(conta, "EXCLUSIVA") == QLatin1String("S") &&
      conta.value(QStringLiteral("CODEMP")).toLongLong() != t.Int("CODEMP"))
    throw Exception(QStringLiteral("Conta exclusiva de outra empresa."));
  // A fee added to the value by an earlier store comes out before the
  // rules run again, so that storing a title twice never charges it twice.
  Decimal valor = t.Dec("VLRDESDOB") - t.Dec("VLRJUROEMBUT");
  const qint64 tipTit = t.Int("CODTIPTIT");
  // Return notes have no card discount, so their rate is not even read. Other types are read once
  // and kept by title type.
  if (tipMov != QLatin1String("D") && !taxasCartao_.contains(tipTit))
    taxasCartao_.insert(tipTit, c.SelectValue(QStringLiteral("SELECT COALESCE(CARTAOTAXA, 0) FROM TGFTIT WHERE CODTIPTIT = :C"),
                                              {{QStringLiteral("C"), conv::Int(tipTit)}})
                                    .toDouble());
  const Decimal cartao = tipMov == QLatin1String("D") ? Decimal() : num::Dec(taxasCartao_.value(tipTit));
  // Taken on the value without the fee: 200.00 at 2.5 percent gives 5.00.
  t.PoeDec("CARTAODESC", valor.Percentual(cartao).Arredonda(2));
  // Earlier fees are cleared before the tests below, so a title that no longer qualifies loses
  // them.
  t.Poe("VLRJURO", 0.0);
  t.Poe("VLRJUROEMBUT", 0.0);
  t.PoeDec("VLRDESDOB", valor);
  if (!Config().cobraTaxaMinima || conta.isEmpty()) return;
  const Decimal minimo = num::Dec(conta.value(QStringLiteral("VLRMINBOLETA")).toDouble());
  const Decimal taxa = num::Dec(conta.value(QStringLiteral("TAXA")).toDouble());
  const bool receita = t.Int("RECDESP") == 1 || sinal == 1;
  // The fee is due only when the value is below the account's minimum: with a minimum of 50.00, a
  // title of 40.00 pays and one of 50.00 does not. It also needs a positive fee, a receivable
  // title and CobraTaxaBoleta.
  if (!(minimo > valor && taxa > Decimal() && receita && CobraTaxaBoleta)) return;
  // Asked last, so the query runs only for titles that would otherwise pay.
  const QString isento = c.SelectValue(QStringLiteral("SELECT ISENTOTAXAMINBOLETA FROM TGFCPL WHERE CODPARC = :C"),
                                       {{QStringLiteral("C"), conv::Int(t.Int("CODPARC"))}})
                             .toString()
                             .trimmed();
  if (isento == QLatin1String("S")) return;
  // With a fee of 3.00 on 40.00, the embedded form stores 43.00 and notes 3.00 in VLRJUROEMBUT,
  // which the next run takes out. The other form leaves 40.00 and puts 3.00 in VLRJURO.
  if (TaxaBoletaEmbutida) {
    t.PoeDec("VLRJUROEMBUT", taxa);
    t.PoeDec("VLRDESDOB", valor + taxa);
  } else {
    t.PoeDec("VLRJURO", taxa);
    t.Poe("TIPJURO", Config().taxaTipJuro1 ? QStringLiteral("1") : QStringLiteral("2"));
  }
}

namespace {
namespace dmGeraFinRegras {
// inss and iss are the 'S' or 'N' flags for the titles, w is the sum of the taxes withheld, and
// base is the note's title total with w added back, the divisor of the shares.
struct TRetencoes {
  QString inss, iss;
  Decimal w, base;
};
TRetencoes Flags(const TNotaFin& nota, const gerafin::TConfigGeraFin& cfg) {
  TRetencoes r;
  const bool compra = nota.tipMov == QLatin1String("C") || nota.tipMov == QLatin1String("E") || nota.tipMov == QLatin1String("O");
  // INSS counts as withheld unless the note is a purchase (C, E or O), temFunrural is on and
  // retemFunrural is off; then the header's IRFRETIDO decides. An empty flag becomes 'N'.
  r.inss = !cfg.retemFunrural && compra && cfg.temFunrural ? nota.Txt("IRFRETIDO") : QStringLiteral("S");
  if (r.inss.isEmpty()) r.inss = QStringLiteral("N");
  r.iss = nota.Txt("ISSRETIDO");
  if (r.iss.isEmpty()) r.iss = QStringLiteral("N");
  // INSS and ISS enter the sum only with their flag at 'S'; VLRIRF enters without a test.
  r.w = (r.inss == QLatin1String("S") ? nota.Valor("VLRINSS") : Decimal()) +
        (r.iss == QLatin1String("S") ? nota.Valor("VLRISS") : Decimal()) + nota.Valor("VLRIRF");
  r.base = nota.ValorTitulos() + r.w;
  return r;
}
}  // namespace dmGeraFinRegras
}  // namespace

// Shares each tax by value: a tax of 30.00 on a base of 1000.00 gives a title of 250.00 a part of
// 7.50. Parts are rounded one by one, so their sum may miss the total by cents until
// RedistribuiRetencoes runs.
void TDMGeraFinFinanceiro::Retencoes(TCampos& t, const TNotaFin& nota) {
  const dmGeraFinRegras::TRetencoes r = dmGeraFinRegras::Flags(nota, Config());
  t.Poe("INSSRETIDO", r.inss);
  t.Poe("ISSRETIDO", r.iss);
  t.Poe("IRFRETIDO", QStringLiteral("S"));
  const Decimal valor = t.Dec("VLRDESDOB");
  for (const char* c : {"VLRINSS", "VLRISS", "VLRIRF"}) {
    // Nothing withheld gives zero parts, without dividing.
    const Decimal parte = r.w.Zero() ? Decimal() : nota.Valor(c).Vezes(valor).Dividido(r.base).Arredonda(2);
    t.PoeDec(c, parte);
  }
}

void TDMGeraFinFinanceiro::RedistribuiRetencoes(qint64 nuNota) { RedistribuiRetencoes(AbreNota(nuNota)); }

void TDMGeraFinFinanceiro::RedistribuiRetencoes(const TNotaFin& nota) {
  // Generated, unsettled titles only, in title order; the last one takes
  // what the rounding of the others left.
  db::Connection& c = Con();
  db::Query q(nullptr, &c);
  q.SQL = QStringList{Tit(QStringLiteral(
      "SELECT NUFIN, VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0 AND DHBAIXA IS NULL"
      " AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K')) ORDER BY NUFIN"))};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nota.nuNota);
  q.Open();
  // Collected before any update, because the loop must know which title is the last.
  QList<QPair<qint64, Decimal>> titulos;
  for (q.First(); !q.Eof(); q.Next())
    titulos.append({q.FieldByName(QStringLiteral("NUFIN")).AsInteger(), num::Dec(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat())});
  if (titulos.isEmpty()) return;
  const dmGeraFinRegras::TRetencoes r = dmGeraFinRegras::Flags(nota, Config());
  Decimal somas[3];
  const char* const colunas[3] = {"VLRINSS", "VLRISS", "VLRIRF"};
  for (int i = 0; i < titulos.size(); ++i) {
    // The row carries just the key and the tax columns; no other rule runs for the title here.
    TLinha u;
    u.insert(QStringLiteral("NUFIN"), titulos[i].first);
    u.insert(QStringLiteral("INSSRETIDO"), r.inss);
    u.insert(QStringLiteral("ISSRETIDO"), r.iss);
    u.insert(QStringLiteral("IRFRETIDO"), QStringLiteral("S"));
    for (int k = 0; k < 3; ++k) {
      Decimal parte;
      if (!r.w.Zero()) {
        // If a tax of 10.00 gives the first two of three titles 3.33 each, the last gets 10.00 -
        // 6.66 = 3.34.
        parte = i + 1 == titulos.size() ? nota.Valor(colunas[k]) - somas[k]
                                        : nota.Valor(colunas[k]).Vezes(titulos[i].second).Dividido(r.base).Arredonda(2);
      }
      // Sums the rounded parts actually written, one total per tax, so the difference on the last
      // title is exact.
      somas[k] += parte;
      u.insert(QLatin1String(colunas[k]), parte.Valor());
    }
    AtualizaTitulo(u);
  }
}

// Applies the fee rules to a title being edited in a dataset, with recDesp in the place of sinal.
// The values are set on the row, and posting is left to the caller.
void TDMGeraFinFinanceiro::AplicaTaxasTitulo(db::DataSet& titulo, int recDesp, const QString& tipMov) {
  LimpaCache();
  dmGeraFinRegras::TCamposDataSet t(titulo);
  try {
    AplicaTaxas(t, recDesp, tipMov);
  } catch (const Exception& e) {
    // The edit is undone only for the exclusive account; after any other error the row stays as it
    // is. The exception goes on to the caller in both cases.
    if (e.Message() == QLatin1String("Conta exclusiva de outra empresa.")) titulo.Cancel();
    throw;
  }
}

// The note is built from the header dataset's current row rather than read by number, so values
// being edited there count. nuNota is set before CompletaNota, which receives the note with its
// header already loaded.
void TDMGeraFinFinanceiro::ProporcionaRetencoes(db::DataSet& titulo, db::DataSet& cabecalho) {
  if (!Config().geraImposto) return;
  TNotaFin nota;
  for (int i = 0; i < cabecalho.FieldCount(); ++i)
    nota.cab.insert(cabecalho.Fields(i).FieldName().toUpper(), cabecalho.Fields(i).Value());
  nota.nuNota = nota.Int("NUNOTA");
  CompletaNota(nota);
  dmGeraFinRegras::TCamposDataSet t(titulo);
  Retencoes(t, nota);
}

// Moves titles below their account's boleto minimum to the account named in CTAMINBOLETA, together
// with that account's bank. Does nothing unless the settings say such accounts exist.
void TDMGeraFinFinanceiro::AjustaContaBoletoMinimo(qint64 nuNota) {
  if (!Config().temContaMinima) return;
  LimpaCache();
  const TNotaFin nota = AbreNota(nuNota);
  db::Connection& c = Con();
  QList<TLinha> titulos = conv::Linhas(
      c,
      Tit(QStringLiteral("SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0"
                         " AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K', 'T')) ORDER BY NUFIN")),
      conv::Nota(nuNota));
  for (TLinha& l : titulos) {
    const qint64 conta = l.value(QStringLiteral("CODCTABCOINT")).toLongLong();
    db::Query m(nullptr, &c);
    m.SQL = QStringList{QStringLiteral(
        "SELECT C.VLRMINBOLETA, C.CTAMINBOLETA, C2.CODBCO FROM TSICTA C, TSICTA C2 WHERE ((C.CODBCO = :CODBCO AND"
        " C.CTADEFEMIBOL = 'S') OR C.CODCTABCOINT = :CODCTABCOINT) AND C.CTAMINBOLETA = C2.CODCTABCOINT")};
    // One of the two conditions is switched off with -1: a title with an account is looked up by
    // that account, one without by the default boleto account of its bank.
    m.ParamByName(QStringLiteral("CODBCO")).SetAsInteger(conta != 0 ? -1 : l.value(QStringLiteral("CODBCO")).toLongLong());
    m.ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta != 0 ? conta : -1);
    m.Open();
    if (m.Eof()) continue;
    const Decimal minimo = num::Dec(m.FieldByName(QStringLiteral("VLRMINBOLETA")).AsFloat());
    const qint64 ctaMin = m.FieldByName(QStringLiteral("CTAMINBOLETA")).AsInteger();
    // The value must be strictly below a positive minimum; a title equal to it keeps its account.
    if (!(minimo > Decimal() && ctaMin != 0 && num::Dec(l.value(QStringLiteral("VLRDESDOB")).toDouble()) < minimo)) continue;
    l.insert(QStringLiteral("CODCTABCOINT"), ctaMin);
    l.insert(QStringLiteral("CODBCO"), m.FieldByName(QStringLiteral("CODBCO")).AsInteger());
    gerafin::TLinha u = l;
    class TCamposMapa : public TCampos {
     public:
      explicit TCamposMapa(TLinha& l) : l_(l) {}
      QVariant Le(const QString& c) const override { return l_.value(c); }
      void Poe(const QString& c, const QVariant& v) override { l_.insert(c, v); }
      bool Tem(const QString&) const override { return true; }

     private:
      TLinha& l_;
    } campos(u);
    // The rules run again because the new account has its own minimum and fee. The title's RECDESP
    // serves as sinal, and false keeps its number and initial due date.
    RegrasGravacao(campos, nota, static_cast<int>(l.value(QStringLiteral("RECDESP")).toLongLong()), false);
    AtualizaTitulo(u);
  }
}

// Gives a title added by hand the same defaults as a generated one, from the first plan row and
// with sinal 1. It does not run RegrasGravacao, so number, fees and withheld taxes are not set
// here.
void TDMGeraFinFinanceiro::PreencheNovoTitulo(qint64 nuNota, db::DataSet& titulos) {
  LimpaCache();
  const TNotaFin nota = AbreNota(nuNota);
  const QList<TLinha> plano = PlanoDe(nota.Int("CODTIPVENDA"));
  const TLinha ppg = plano.isEmpty() ? TLinha() : plano.first();
  // A first plan row that does not apply to this note leaves the note's
  // own company and partner.
  qint64 codEmp = 0, codParc = 0;
  if (!EmpresaPorTipo(ppg, nota, codEmp)) codEmp = nota.Int("CODEMP");
  if (!ParceiroPorTipo(ppg, nota, codParc)) codParc = nota.Int("CODPARC");
  dmGeraFinRegras::TCamposDataSet t(titulos);
  PreencheDadosNota(t, ppg, nota, 1, provisao_, codEmp, codParc);
  PreencheDadosPlano(t, ppg, nota);
  EscolheContaBancaria(t, ppg, nota);
}

// Copies new header codes to the note's titles, and only under the setting that makes titles
// follow the header. True means at least one title was updated; false covers both the setting
// being off and a note without titles.
bool TDMGeraFinFinanceiro::AtualizaDadosDaNota(qint64 nuNota, qint64 codCenCus, qint64 codProj, qint64 codNat) {
  if (!Config().codigosDoCabecalho) return false;
  return Con().ExecSQL(Tit(QStringLiteral("UPDATE TGFFIN SET CODCENCUS = :CODCENCUS , CODNAT = :CODNAT , CODPROJ = :CODPROJ"
                                          " WHERE NUNOTA = :NUNOTA")),
                       {{QStringLiteral("CODCENCUS"), conv::Int(codCenCus)},
                        {QStringLiteral("CODNAT"), conv::Int(codNat)},
                        {QStringLiteral("CODPROJ"), conv::Int(codProj)},
                        {QStringLiteral("NUNOTA"), conv::Int(nuNota)}}) > 0;
}
