// Titles of the new note of a billing run: the provision flag, generation by
// the finance module (from the negotiation type or with the origin's titles
// as template) and the copy of the origin's titles scaled to the new value.
#include <QCoreApplication>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/consultaComercial.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoFinanceiro {

// Two amounts equal once rounded to cents.
// Two amounts equal to the cent.
bool MesmoValor(num::Decimal a, num::Decimal b) { return a.Arredonda(2) == b.Arredonda(2); }
num::Decimal Valor(const db::DataSet& d, const char* campo) { return num::Dec(conv::Numero(d, campo)); }

bool TemTitulosOrigem(const TdmFaturamento& f) { return f.quePesqFIN->Active() && !f.quePesqFIN->IsEmpty(); }

// The billing module's own title generator (its totals are never another
// caller's).
TDMGeraFin& GeraFin(TdmFaturamento& f) { return RegistroDmGeraFin::Propria(&f); }

// The billing moment (the validation's, or the server's now).
TDateTime Momento(TdmFaturamento& f) {
  return f.MomentoFaturamento != 0 ? f.MomentoFaturamento : f.Dm().DataHoraServidor();
}

// The new titles' dataset, opened empty to append.
db::Query& TitulosNovos(TdmFaturamento& f) {
  if (!f.queTGFFIN) {
    f.queTGFFIN = NovaConsultaComercial(&f, f.Dm(), "queTGFFIN",
                                        {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = 0")});
    f.queTGFFIN->RequestLive = true;
  }
  db::Query& q = *f.queTGFFIN;
  if (q.Active()) q.Close();
  q.Open();
  return q;
}

// Every listed column of the origin title into the new one; a column either
// side lacks, or a value it refuses, fails the billing with its name.
void CopiaColunas(const db::DataSet& origem, db::DataSet& destino) {
  for (const QString& nome : TdmFaturamento::ColunasTituloCopiadas()) {
    db::Field* de = origem.FindField(nome);
    db::Field* para = destino.FindField(nome);
    if (!de || !para)
      throw Exception(QStringLiteral("Não foi possível copiar a coluna %1 do financeiro de origem.").arg(nome));
    try {
      para->SetValue(de->Value());
    } catch (const Exception& e) {
      throw Exception(
          QStringLiteral("Não foi possível copiar a coluna %1 do financeiro de origem.\n%2").arg(nome, e.Message()));
    }
  }
}

bool AplicaBancos(const TdmFaturamento& f) { return f.ContaTitulos500 != 0 || f.ContaTitulos999 != 0; }

}  // namespace dmFaturamentoFinanceiro
}  // namespace

// Every TGFFIN column but those the copy sets from the new note, the run or
// the new title's number (NUFIN, NUNOTA, NUMNOTA, RECDESP, PROVISAO,
// CODTIPOPER, DHTIPOPER, DTNEG, DTENTSAI, DHMOV, DHBAIXA, VLRBAIXA,
// CODTIPOPERBAIXA, DHTIPOPERBAIXA, NUBCO, NURENEG, NUDEV, NOSSONUM,
// NUMREMESSA, CODUSU, DTALTER). A new TGFFIN column is copied only once it
// is listed here.
const QStringList& TdmFaturamento::ColunasTituloCopiadas() {
  static const QStringList colunas{
      QStringLiteral("CODEMP"),         QStringLiteral("SERIENOTA"),      QStringLiteral("DESDOBRAMENTO"),
      QStringLiteral("NUMDUPL"),        QStringLiteral("DESDOBDUPL"),     QStringLiteral("ORIGEM"),
      QStringLiteral("CODPARC"),        QStringLiteral("CODPARCRESP"),    QStringLiteral("CODNAT"),
      QStringLiteral("CODCENCUS"),      QStringLiteral("CODPROJ"),        QStringLiteral("CODTIPTIT"),
      QStringLiteral("CODBCO"),         QStringLiteral("CODCTABCOINT"),   QStringLiteral("CODVEND"),
      QStringLiteral("CODCFO"),         QStringLiteral("CODMOEDA"),       QStringLiteral("VLRMOEDA"),
      QStringLiteral("DTVENC"),         QStringLiteral("DTVENCINIC"),     QStringLiteral("VLRDESDOB"),
      QStringLiteral("VLRDESC"),        QStringLiteral("VLRMULTA"),       QStringLiteral("VLRJURO"),
      QStringLiteral("TIPMULTA"),       QStringLiteral("TIPJURO"),        QStringLiteral("VLRALIBERAR"),
      QStringLiteral("VLRVENDOR"),      QStringLiteral("VLRIRF"),         QStringLiteral("VLRISS"),
      QStringLiteral("VLRINSS"),        QStringLiteral("IRFRETIDO"),      QStringLiteral("ISSRETIDO"),
      QStringLiteral("INSSRETIDO"),     QStringLiteral("AUTORIZADO"),     QStringLiteral("PDD"),
      QStringLiteral("RATEADO"),        QStringLiteral("CODBARRA"),       QStringLiteral("CODIGOBARRA"),
      QStringLiteral("LINHADIGITAVEL"), QStringLiteral("HISTORICO"),      QStringLiteral("NUMCONTRATO"),
      QStringLiteral("VLRCHEQUE"),      QStringLiteral("CODEMPBAIXA"),    QStringLiteral("CODUSUBAIXA"),
      QStringLiteral("DESPCART"),       QStringLiteral("CARTAODESC"),     QStringLiteral("ALIQICMS"),
      QStringLiteral("BASEICMS"),       QStringLiteral("VLRJURONEGOC"),   QStringLiteral("CONVENIO"),
      QStringLiteral("NUCOMPENS"),      QStringLiteral("SEQUENCIA"),      QStringLiteral("TIPMARCCHEQ"),
      QStringLiteral("ORDEMCARGA")};
  return colunas;
}

QString TdmFaturamento::TipoProvisao(bool modoCopia) {
  if (conv::Texto(*queTOP, "TIPATUALFIN") == QLatin1String("P")) return QStringLiteral("S");
  if (modoCopia) return QStringLiteral("N");
  const QString tipMov = conv::Texto(*queTGFCAB, "TIPMOV");
  if (tipMov == QLatin1String("V") || tipMov == QLatin1String("C"))
    return conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") ? QStringLiteral("S") : QStringLiteral("N");
  return QStringLiteral("N");
}

void TdmFaturamento::GeraFinanceiroNota(bool usaOrigemComoModelo, const QString& provisao) {
  TDMGeraFin& gf = dmFaturamentoFinanceiro::GeraFin(*this);
  const qint64 nuNota = conv::Inteiro(*queTGFCAB, "NUNOTA");
  const qint64 codTipVenda = conv::Inteiro(*queTGFCAB, "CODTIPVENDA");
  const qint64 codTipVendaOrigem =
      quePesqCAB->Active() && !quePesqCAB->IsEmpty() ? conv::Inteiro(*quePesqCAB, "CODTIPVENDA") : CodTipVendaOrigem;
  // The origin's titles lead only a note of the same negotiation type (or
  // none) of the origin's own partner.
  const bool modelo = usaOrigemComoModelo && dmFaturamentoFinanceiro::TemTitulosOrigem(*this) && !OpcoesAtuais.FaturaDestinatario &&
                      (codTipVenda == 0 || codTipVenda == codTipVendaOrigem);
  // A negotiation type of a fixed instalment count gets its titles when
  // the note is confirmed.
  if (!modelo && gf.NroParcelasTipoVenda(codTipVenda, queTGFCAB->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()) != 0)
    return;
  if (modelo) quePesqFIN->First();
  gf.GeraFinanceiro(nuNota, static_cast<int>(conv::Inteiro(*queTOP, "ATUALFIN")), modelo ? quePesqFIN : nullptr, provisao, 0);
  if (dmFaturamentoFinanceiro::AplicaBancos(*this)) AlteraContaTitulos(nuNota);
}

void TdmFaturamento::CopiaFinanceiroOrigem(const QString& provisao) {
  TDMGeraFin& gf = dmFaturamentoFinanceiro::GeraFin(*this);
  db::Query& cab = *queTGFCAB;
  db::Query& orig = *quePesqCAB;
  db::Query& fin = *quePesqFIN;
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  const QString tipFatServ = conv::Texto(*quePesqTOP, "TIPFATSERV");
  const bool servico = tipFatServ == QLatin1String("P") || tipFatServ == QLatin1String("S") ||
                       tipFatServ == QLatin1String("U");
  const bool parcial = tipFatServ == QLatin1String("P");

  // Due dates move by the days between the origin and the new note (the
  // billing dates when due dates count from them and both are set).
  int deslocamento = 0;
  if (Dm().ParamInteiro(QStringLiteral("DTCALCVENC")) != 0 && !conv::Nulo(cab, "DTFATUR") && !conv::Nulo(orig, "DTFATUR") &&
      conv::Campo(cab, "DTFATUR").AsDateTime() != 0 && conv::Campo(orig, "DTFATUR").AsDateTime() != 0)
    deslocamento = static_cast<int>(os::DateOf(conv::Campo(cab, "DTFATUR").AsDateTime()) -
                                    os::DateOf(conv::Campo(orig, "DTFATUR").AsDateTime()));
  else
    deslocamento = static_cast<int>(os::DateOf(conv::Campo(cab, "DTNEG").AsDateTime()) -
                                    os::DateOf(conv::Campo(orig, "DTNEG").AsDateTime()));
  if (servico || deslocamento < 0) deslocamento = 0;

  const num::Decimal vlrNota = dmFaturamentoFinanceiro::Valor(cab, "VLRNOTA");
  const num::Decimal vlrNotaOrigem = dmFaturamentoFinanceiro::Valor(orig, "VLRNOTA");
  // The origin's titles scaled by the new note's share of the origin's value.
  const bool escala = vlrNota != vlrNotaOrigem && !vlrNotaOrigem.Zero();
  auto escalado = [&](num::Decimal v) { return escala ? v.Vezes(vlrNota).Dividido(vlrNotaOrigem) : v; };

  num::Decimal totalOrigem, totalVendor;
  for (fin.First(); !fin.Eof(); fin.Next()) {
    totalOrigem += dmFaturamentoFinanceiro::Valor(fin, "VLRDESDOB") + dmFaturamentoFinanceiro::Valor(fin, "VLRBAIXADO");
    totalVendor += dmFaturamentoFinanceiro::Valor(fin, "VLRVENDOR");
  }
  const bool residuoValor = dmFaturamentoFinanceiro::MesmoValor(totalOrigem, vlrNotaOrigem);
  const bool residuoVendor = dmFaturamentoFinanceiro::MesmoValor(totalVendor, dmFaturamentoFinanceiro::Valor(orig, "VLRVENDOR"));

  fin.First();
  if (parcial)
    while (!fin.Eof() && !conv::Nulo(fin, "DHBAIXA")) fin.Next();

  const TDateTime momento = dmFaturamentoFinanceiro::Momento(*this);
  const int atualFin = static_cast<int>(conv::Inteiro(*queTOP, "ATUALFIN"));
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  const bool confirmada = conv::Texto(cab, "STATUSNOTA") == QLatin1String("L");
  const qint64 natDev = tipMov == QLatin1String("D") ? Dm().ParamInteiro(QStringLiteral("NATPADDEV")) : 0;
  db::Query& novos = dmFaturamentoFinanceiro::TitulosNovos(*this);
  num::Decimal somaValor, somaVendor;
  while (!fin.Eof()) {
    const bool ultimo = fin.RecNo() == fin.RecordCount();
    novos.Append();
    dmFaturamentoFinanceiro::CopiaColunas(fin, novos);
    if (OpcoesAtuais.FaturaDestinatario) conv::Campo(novos, "CODPARC").SetAsInteger(conv::Inteiro(cab, "CODPARC"));

    num::Decimal valor = servico ? dmFaturamentoFinanceiro::Valor(fin, "VLRDESDOB")
                                 : escalado(dmFaturamentoFinanceiro::Valor(fin, "VLRDESDOB") + dmFaturamentoFinanceiro::Valor(fin, "VLRBAIXADO")).Arredonda(2);
    num::Decimal vendor = escalado(dmFaturamentoFinanceiro::Valor(fin, "VLRVENDOR")).Arredonda(2);
    // The last title takes what the scaling lost, when the origin's titles
    // covered its whole value.
    if (ultimo) {
      if (residuoValor && !dmFaturamentoFinanceiro::MesmoValor(somaValor + valor, vlrNota))
        valor = (valor + vlrNota - (somaValor + valor)).Arredonda(2);
      if (residuoVendor && !dmFaturamentoFinanceiro::MesmoValor(somaVendor + vendor, dmFaturamentoFinanceiro::Valor(cab, "VLRVENDOR")))
        vendor = (vendor + dmFaturamentoFinanceiro::Valor(cab, "VLRVENDOR") - (somaVendor + vendor)).Arredonda(2);
    }
    somaValor += valor;
    somaVendor += vendor;
    conv::Campo(novos, "VLRDESDOB").SetAsFloat(valor.Valor());
    conv::Campo(novos, "VLRVENDOR").SetAsFloat(vendor.Valor());

    conv::Campo(novos, "NUMNOTA").SetAsInteger(0);
    conv::Campo(novos, "DTNEG").SetValue(conv::Campo(cab, "DTNEG").Value());
    conv::Campo(novos, "DTENTSAI").SetValue(conv::Campo(cab, "DTENTSAI").Value());
    for (const char* data : {"DTVENCINIC", "DTVENC"})
      if (!conv::Nulo(fin, data)) conv::Campo(novos, data).SetAsDateTime(conv::Campo(fin, data).AsDateTime() + deslocamento);
    conv::Campo(novos, "DHMOV").SetAsDateTime(momento);
    conv::Campo(novos, "DHBAIXA").Clear();
    conv::Campo(novos, "VLRBAIXA").Clear();
    conv::Campo(novos, "CODTIPOPER").SetAsInteger(conv::Inteiro(cab, "CODTIPOPER"));
    conv::Campo(novos, "DHTIPOPER").SetValue(conv::Campo(cab, "DHTIPOPER").Value());
    conv::Campo(novos, "CODTIPOPERBAIXA").SetAsInteger(0);
    conv::Campo(novos, "DHTIPOPERBAIXA").SetAsDateTime(os::EncodeDate(1998, 1, 1));
    conv::Campo(novos, "NUNOTA").SetAsInteger(nuNota);
    for (const char* limpa : {"NUBCO", "NURENEG", "NUDEV", "NOSSONUM", "NUMREMESSA"}) conv::Campo(novos, limpa).Clear();
    conv::Campo(novos, "NUFIN").SetAsInteger(Dm().PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0));
    conv::Campo(novos, "PROVISAO").SetAsString(provisao);
    conv::Campo(novos, "RECDESP").SetAsInteger(!confirmada && provisao == QLatin1String("N") ? 0 : atualFin);
    if (tipMov == QLatin1String("D")) {
      if (natDev != 0) conv::Campo(novos, "CODNAT").SetAsInteger(natDev);
      conv::Campo(novos, "TIPMARCCHEQ").SetAsString(QStringLiteral("I"));
    }
    conv::Campo(novos, "CODUSU").SetAsInteger(Dm().CodUsuLogado);
    conv::Campo(novos, "DTALTER").SetAsDateTime(momento);
    gf.AplicaTaxasTitulo(novos, atualFin, tipMov);
    gf.ProporcionaRetencoes(novos, cab);
    novos.Post();
    if (parcial) break;
    fin.Next();
  }
  if (dmFaturamentoFinanceiro::AplicaBancos(*this)) AlteraContaTitulos(nuNota);
}
