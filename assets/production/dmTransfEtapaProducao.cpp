/*
 * Generates the samples of a note's item as TGFRAM rows, one for each sample type that TGFAMP
 * lists for the product. GeraAmostrasItem first checks the operation type, a parameter and the
 * product, and leaves quietly when one of them rules samples out. For each type it then evaluates
 * the volume formula, settles the lot's two dates and inserts the row. The dates of the stock lot
 * come first, and the note's negotiation date fills in when there are none. The formula evaluator
 * is built at first need and kept for later items.
 */
#include "assets/production/dmTransfEtapaProducao.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "pricing/dmProd.h"
#include "pricing/frmAvaliador.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"

TdmTransfEtapaProducao::TdmTransfEtapaProducao(QObject* dono) : TdmTransfEtapa(dono) {}
// Defined here rather than in the header, which only forward-declares TfrmAvaliador: unique_ptr
// needs the complete type to delete it.
TdmTransfEtapaProducao::~TdmTransfEtapaProducao() = default;

double TdmTransfEtapaProducao::VolumesAmostra(double volumes) {
  // The rounding must come before ceil, or binary noise such as 3.0000000000000004 would cost a
  // whole extra volume.
  return std::ceil(num::Decimal::De(volumes).Arredonda(6).Valor());
}

// A zero codEmp or codLocal drops that condition, so the lot is looked up across companies or
// locations. The result is 0 when no valid date is found, which the caller tests with <= 0.
TDateTime TdmTransfEtapaProducao::DataValidadeLote(int codProd, int codEmp, const QString& controle, int codLocal) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT DTVAL FROM TGFEST WHERE CODPROD = :CODPROD AND ((0 = :CODEMP) OR (CODEMP = :CODEMP))"
                     " AND ((0 = :CODLOCAL) OR (CODLOCAL = :CODLOCAL)) AND CONTROLE = :CONTROLE"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
       {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(controle))}});
  const QDate d = conv::DiaDe(v);
  return d.isValid() ? os::FromQDate(d) : 0;
}

void TdmTransfEtapaProducao::GeraAmostrasItem(db::DataSet& item, db::DataSet& cab) {
  TDmTSI& dm = DmTSI();
  // Only movements of type C depend on the operation type's flag; other types go straight on to
  // the next checks. The flag is read with both CODTIPOPER and DHALTER, so it is that of the
  // operation type version recorded on the note.
  if (conv::Texto(cab, "TIPMOV") == QLatin1String("C")) {
    const QString gera = dm.dba
                             .SelectValue(QStringLiteral("SELECT GERAAMOSTRALAUDO FROM TGFTOP WHERE CODTIPOPER = :T"
                                                         " AND DHALTER = :D"),
                                          {{QStringLiteral("T"), conv::Int(conv::Inteiro(cab, "CODTIPOPER"))},
                                           {QStringLiteral("D"), conv::DataHora(conv::Campo(cab, "DHTIPOPER").AsDateTime())}})
                             .toString()
                             .trimmed();
    if (gera != QLatin1String("S")) return;
  }
  const int codProd = static_cast<int>(conv::Inteiro(item, "CODPROD"));
  if (dm.ParamLogico(QString::fromLatin1(dv::kAmostrasLote)) == QLatin1String("N")) return;
  TdmProd& prod = CriarDmProd();
  if (prod.UsaStatusLote(codProd) != QLatin1String("S")) return;
  const QList<QVariantMap> tipos = conv::Linhas(
      dm.dba, QStringLiteral("SELECT CODTIPAMOSTRA, FORMULA, QTDPORAMOSTRA FROM TGFAMP WHERE CODPROD = :CODPROD ORDER BY CODTIPAMOSTRA"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
  if (tipos.isEmpty()) return;
  const qint64 nuNota = conv::Inteiro(item, "NUNOTA");
  const int sequencia = static_cast<int>(conv::Inteiro(item, "SEQUENCIA"));
  const QString controle = conv::OuEspaco(conv::Campo(item, "CONTROLE").AsString());
  const int codLocal = static_cast<int>(conv::Inteiro(item, "CODLOCALORIG"));
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  const TDateTime dtNeg = conv::Campo(cab, "DTNEG").AsDateTime();
  // DTENTSAI dates the movement when it is filled; otherwise the negotiation date stands in.
  const TDateTime dtMov = conv::Nulo(cab, "DTENTSAI") ? dtNeg : conv::Campo(cab, "DTENTSAI").AsDateTime();
  for (const QVariantMap& t : tipos) {
    const QString formula = conv::Texto(t, "FORMULA");
    // Checked type by type, so the rows of the types before this one are already inserted when it
    // throws.
    if (formula.isEmpty())
      throw Exception(QStringLiteral("Faz-se necessário cadastrar uma fórmula para a o tipo de amostra %1 do produto [%2 - %3].")
                          .arg(conv::Inteiro(t, "CODTIPAMOSTRA"))
                          .arg(codProd)
                          .arg(prod.DescrProd(codProd)));
    if (!avaliador_) avaliador_ = std::make_unique<TfrmAvaliador>(dm);
    const double volumes =
        VolumesAmostra(avaliador_->AvaliaFormulaItem(static_cast<int>(nuNota), sequencia, formula));
    TDateTime fab = DataFabricacaoLote(codProd, codEmp, controle, codLocal);
    if (fab <= 0) fab = dtNeg;
    TDateTime val = DataValidadeLote(codProd, codEmp, controle, codLocal);
    // The product's term is added in days to the bare date, without the time of day: negotiated on
    // 10 March with a term of 30, the lot expires on 9 April.
    if (val <= 0) val = os::DateOf(dtNeg) + prod.PrazoVal(codProd);
    const qint64 nuRam = dm.PegaCodigo(QStringLiteral("TGFRAM"), QStringLiteral("NURAM"), 1, 0);
    // The stock lot's analysis number of the table's older key takes the
    // sample number, so that two kinds of sample of one lot never meet.
    dm.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFRAM (NURAM, NUCLL, NUNOTA, SEQUENCIA, CODPROD, CONTROLE, STATUS, DTMOV, QTDTOTVOL,"
                       " CODTIPAMOSTRA, QTDVOLAMOSTRA, QTDAMOSTRA, DTFABRICACAO, DTVALIDADE, DHALTER, CODUSU)"
                       " VALUES (:NURAM, :NURAM, :NUNOTA, :SEQUENCIA, :CODPROD, :CONTROLE, 'P', :DTMOV, :QTDTOTVOL,"
                       " :TIPO, :VOLUMES, :QTDAMOSTRA, :FAB, :VAL, :DH, :CODUSU)"),
        {{QStringLiteral("NURAM"), conv::Int(nuRam)},
         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
         {QStringLiteral("CODPROD"), conv::Int(codProd)},
         {QStringLiteral("CONTROLE"), conv::Txt(controle)},
         {QStringLiteral("DTMOV"), conv::Dia(os::DateOf(dtMov))},
         {QStringLiteral("QTDTOTVOL"), conv::Num(conv::Numero(item, "QTDVOL"))},
         {QStringLiteral("TIPO"), conv::Int(conv::Inteiro(t, "CODTIPAMOSTRA"))},
         {QStringLiteral("VOLUMES"), conv::Num(volumes)},
         {QStringLiteral("QTDAMOSTRA"), conv::Num(conv::Numero(t, "QTDPORAMOSTRA"))},
         {QStringLiteral("FAB"), conv::Dia(fab)},
         {QStringLiteral("VAL"), conv::Dia(val)},
         {QStringLiteral("DH"), conv::DataHora(dm.DataHoraServidor())},
         {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}});
  }
}
