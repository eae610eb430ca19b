// Titles of the new note of a billing run: the provision flag, generation by
// the finance module (from the negotiation type or with the origin's titles
// as template) and the copy of the origin's titles scaled to the new value.
#include <QCoreApplication>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/dmGeraFin.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/pricing/consultaComercial.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {

QString Texto(const db::DataSet& d, const char* campo) {
  return d.FieldByName(QString::fromLatin1(campo)).AsString().trimmed();
}
double Decimal(const db::DataSet& d, const char* campo) { return d.FieldByName(QString::fromLatin1(campo)).AsFloat(); }
qint64 Inteiro(const db::DataSet& d, const char* campo) { return d.FieldByName(QString::fromLatin1(campo)).AsInteger(); }
bool Nulo(const db::DataSet& d, const char* campo) { return d.FieldByName(QString::fromLatin1(campo)).IsNull(); }
db::Field& Campo(db::DataSet& d, const char* campo) { return d.FieldByName(QString::fromLatin1(campo)); }

// Two amounts equal once rounded to cents.
// Two amounts equal to the cent.
bool MesmoValor(num::Decimal a, num::Decimal b) { return a.Arredonda(2) == b.Arredonda(2); }
num::Decimal Valor(const db::DataSet& d, const char* campo) { return num::Dec(Decimal(d, campo)); }

bool TemTitulosOrigem(const TdmFaturamento& f) { return f.quePesqFIN->Active() && !f.quePesqFIN->IsEmpty(); }

// The shared title generator of the finance subsystem.
TDMGeraFin& GeraFin() { return RegistroDmGeraFin::Instancia(); }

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
  if (Texto(*queTOP, "TIPATUALFIN") == QLatin1String("P")) return QStringLiteral("S");
  if (modoCopia) return QStringLiteral("N");
  const QString tipMov = Texto(*queTGFCAB, "TIPMOV");
  if (tipMov == QLatin1String("V") || tipMov == QLatin1String("C"))
    return Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L") ? QStringLiteral("S") : QStringLiteral("N");
  return QStringLiteral("N");
}

void TdmFaturamento::GeraFinanceiroNota(bool usaOrigemComoModelo, const QString& provisao) {
  TDMGeraFin& gf = GeraFin();
  const qint64 nuNota = Inteiro(*queTGFCAB, "NUNOTA");
  const qint64 codTipVenda = Inteiro(*queTGFCAB, "CODTIPVENDA");
  const qint64 codTipVendaOrigem =
      quePesqCAB->Active() && !quePesqCAB->IsEmpty() ? Inteiro(*quePesqCAB, "CODTIPVENDA") : CodTipVendaOrigem;
  // The origin's titles lead only a note of the same negotiation type (or
  // none) of the origin's own partner.
  const bool modelo = usaOrigemComoModelo && TemTitulosOrigem(*this) && !OpcoesAtuais.FaturaDestinatario &&
                      (codTipVenda == 0 || codTipVenda == codTipVendaOrigem);
  // A negotiation type of a fixed instalment count gets its titles when
  // the note is confirmed.
  if (!modelo && gf.NroParcelasTipoVenda(codTipVenda, queTGFCAB->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()) != 0)
    return;
  if (modelo) quePesqFIN->First();
  gf.GeraFinanceiro(nuNota, static_cast<int>(Inteiro(*queTOP, "ATUALFIN")), modelo ? quePesqFIN : nullptr, provisao, 0);
  if (AplicaBancos(*this)) AlteraContaTitulos(nuNota);
}

void TdmFaturamento::CopiaFinanceiroOrigem(const QString& provisao) {
  TDMGeraFin& gf = GeraFin();
  db::Query& cab = *queTGFCAB;
  db::Query& orig = *quePesqCAB;
  db::Query& fin = *quePesqFIN;
  const qint64 nuNota = Inteiro(cab, "NUNOTA");
  const QString tipFatServ = Texto(*quePesqTOP, "TIPFATSERV");
  const bool servico = tipFatServ == QLatin1String("P") || tipFatServ == QLatin1String("S") ||
                       tipFatServ == QLatin1String("U");
  const bool parcial = tipFatServ == QLatin1String("P");

  // Due dates move by the days between the origin and the new note (the
  // billing dates when due dates count from them and both are set).
  int deslocamento = 0;
  if (Dm().ParamInteiro(QStringLiteral("DTCALCVENC")) != 0 && !Nulo(cab, "DTFATUR") && !Nulo(orig, "DTFATUR") &&
      Campo(cab, "DTFATUR").AsDateTime() != 0 && Campo(orig, "DTFATUR").AsDateTime() != 0)
    deslocamento = static_cast<int>(os::DateOf(Campo(cab, "DTFATUR").AsDateTime()) -
                                    os::DateOf(Campo(orig, "DTFATUR").AsDateTime()));
  else
    deslocamento = static_cast<int>(os::DateOf(Campo(cab, "DTNEG").AsDateTime()) -
                                    os::DateOf(Campo(orig, "DTNEG").AsDateTime()));
  if (servico || deslocamento < 0) deslocamento = 0;

  const num::Decimal vlrNota = Valor(cab, "VLRNOTA");
  const num::Decimal vlrNotaOrigem = Valor(orig, "VLRNOTA");
  // The origin's titles scaled by the new note's share of the origin's value.
  const bool escala = vlrNota != vlrNotaOrigem && !vlrNotaOrigem.Zero();
  auto escalado = [&](num::Decimal v) { return escala ? v.Vezes(vlrNota).Dividido(vlrNotaOrigem) : v; };

  num::Decimal totalOrigem, totalVendor;
  for (fin.First(); !fin.Eof(); fin.Next()) {
    totalOrigem += Valor(fin, "VLRDESDOB") + Valor(fin, "VLRBAIXADO");
    totalVendor += Valor(fin, "VLRVENDOR");
  }
  const bool residuoValor = MesmoValor(totalOrigem, vlrNotaOrigem);
  const bool residuoVendor = MesmoValor(totalVendor, Valor(orig, "VLRVENDOR"));

  fin.First();
  if (parcial)
    while (!fin.Eof() && !Nulo(fin, "DHBAIXA")) fin.Next();

  const TDateTime momento = Momento(*this);
  const int atualFin = static_cast<int>(Inteiro(*queTOP, "ATUALFIN"));
  const QString tipMov = Texto(cab, "TIPMOV");
  const bool confirmada = Texto(cab, "STATUSNOTA") == QLatin1String("L");
  const qint64 natDev = tipMov == QLatin1String("D") ? Dm().ParamInteiro(QStringLiteral("NATPADDEV")) : 0;
  db::Query& novos = TitulosNovos(*this);
  num::Decimal somaValor, somaVendor;
  while (!fin.Eof()) {
    const bool ultimo = fin.RecNo() == fin.RecordCount();
    novos.Append();
    CopiaColunas(fin, novos);
    if (OpcoesAtuais.FaturaDestinatario) Campo(novos, "CODPARC").SetAsInteger(Inteiro(cab, "CODPARC"));

    num::Decimal valor = servico ? Valor(fin, "VLRDESDOB")
                                 : escalado(Valor(fin, "VLRDESDOB") + Valor(fin, "VLRBAIXADO")).Arredonda(2);
    num::Decimal vendor = escalado(Valor(fin, "VLRVENDOR")).Arredonda(2);
    // The last title takes what the scaling lost, when the origin's titles
    // covered its whole value.
    if (ultimo) {
      if (residuoValor && !MesmoValor(somaValor + valor, vlrNota))
        valor = (valor + vlrNota - (somaValor + valor)).Arredonda(2);
      if (residuoVendor && !MesmoValor(somaVendor + vendor, Valor(cab, "VLRVENDOR")))
        vendor = (vendor + Valor(cab, "VLRVENDOR") - (somaVendor + vendor)).Arredonda(2);
    }
    somaValor += valor;
    somaVendor += vendor;
    Campo(novos, "VLRDESDOB").SetAsFloat(valor.Valor());
    Campo(novos, "VLRVENDOR").SetAsFloat(vendor.Valor());

    Campo(novos, "NUMNOTA").SetAsInteger(0);
    Campo(novos, "DTNEG").SetValue(Campo(cab, "DTNEG").Value());
    Campo(novos, "DTENTSAI").SetValue(Campo(cab, "DTENTSAI").Value());
    for (const char* data : {"DTVENCINIC", "DTVENC"})
      if (!Nulo(fin, data)) Campo(novos, data).SetAsDateTime(Campo(fin, data).AsDateTime() + deslocamento);
    Campo(novos, "DHMOV").SetAsDateTime(momento);
    Campo(novos, "DHBAIXA").Clear();
    Campo(novos, "VLRBAIXA").Clear();
    Campo(novos, "CODTIPOPER").SetAsInteger(Inteiro(cab, "CODTIPOPER"));
    Campo(novos, "DHTIPOPER").SetValue(Campo(cab, "DHTIPOPER").Value());
    Campo(novos, "CODTIPOPERBAIXA").SetAsInteger(0);
    Campo(novos, "DHTIPOPERBAIXA").SetAsDateTime(os::EncodeDate(1998, 1, 1));
    Campo(novos, "NUNOTA").SetAsInteger(nuNota);
    for (const char* limpa : {"NUBCO", "NURENEG", "NUDEV", "NOSSONUM", "NUMREMESSA"}) Campo(novos, limpa).Clear();
    Campo(novos, "NUFIN").SetAsInteger(Dm().PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0));
    Campo(novos, "PROVISAO").SetAsString(provisao);
    Campo(novos, "RECDESP").SetAsInteger(!confirmada && provisao == QLatin1String("N") ? 0 : atualFin);
    if (tipMov == QLatin1String("D")) {
      if (natDev != 0) Campo(novos, "CODNAT").SetAsInteger(natDev);
      Campo(novos, "TIPMARCCHEQ").SetAsString(QStringLiteral("I"));
    }
    Campo(novos, "CODUSU").SetAsInteger(Dm().CodUsuLogado);
    Campo(novos, "DTALTER").SetAsDateTime(momento);
    gf.AplicaTaxasTitulo(novos, atualFin, tipMov);
    gf.ProporcionaRetencoes(novos, cab);
    novos.Post();
    if (parcial) break;
    fin.Next();
  }
  if (AplicaBancos(*this)) AlteraContaTitulos(nuNota);
}
