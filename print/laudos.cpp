// Batch reports (laudos): after a note document, or on request for one
// item, the laboratory analysis of the production batch behind each batch
// item prints with a template of its own; and the batch-analysis lookup
// behind the BuscaLaudo template function.
#include <QCoreApplication>
#include <QDate>
#include <cmath>

#include "base/DmTSI.h"
#include "base/dadosforms.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/frmPrn.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/IExtenso.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "print/dmImpressoraImpressao.h"
#include "print/frmFuncoesImpressao.h"
#include "print/notaCampos.h"
#include "print/preenchedorNota.h"

namespace {

// The note filler that also fills the batch-report variables of each row
// of the LAUDO section.
class LaudosPreenchedor : public TPreenchedorNota {
 public:
  explicit LaudosPreenchedor(TfrmFuncoesImpressao& m) : TPreenchedorNota(m), m_(m) {}
  // The row passed in is not read: CarregaLaudo takes its values from TGFCLL and TGFITELaudo, so
  // the cursor of TGFCLL must stand on the row being printed.
  void PreencheLaudo(db::DataSet& linha) override {
    Q_UNUSED(linha);
    m_.LimpaLaudo();
    m_.CarregaLaudo();
  }

 private:
  TfrmFuncoesImpressao& m_;
};

// The batch a user or an item gives: one blank (or nothing) is no batch.
bool LaudosSemLote(const QString& controle) { return controle.trimmed().isEmpty(); }

// RESULTADO is kept as text: read it with a decimal comma or a decimal
// point; anything that is not a number counts as no result (0).
double LaudosNumero(const db::Field* f) {
  if (!f || f->IsNull()) return 0;
  // Fields of other types need no parsing and are read directly.
  if (f->DataType() != db::FieldType::String && f->DataType() != db::FieldType::FixedChar &&
      f->DataType() != db::FieldType::Memo)
    return f->AsFloat();
  QString t = f->AsString().trimmed();
  // A comma marks the decimals, so dots are thousands marks: "1.234,5" becomes "1234.5". Without a
  // comma the dot is the decimal point, and "12.5" stays 12.5.
  if (t.contains(QLatin1Char(','))) {
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

QString LaudosData(const db::Field* f) {
  if (!f || f->IsNull()) return QString();
  return os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), f->AsDateTime());
}

QString LaudosNumeroTexto(double valor) { return FormataNumeroLargura(QStringLiteral("###,##0.0"), valor); }

// A number written out in words, without accents.
QString LaudosExtenso(qint64 n) { return TiraAcentos(NumeroPorExtenso(QString::number(n))); }

// Day in words, month name in upper case and year in words, without accents.
void LaudosDataExtenso(TDateTime data, QString& dia, QString& mes, QString& ano) {
  int a = 0, m = 0, d = 0;
  os::DecodeDate(data, a, m, d);
  dia = LaudosExtenso(d);
  mes = TiraAcentos(os::FormatDateTime(QStringLiteral("mmmm"), data).toUpper());
  ano = LaudosExtenso(a);
}

// The module is the query's parent and frees it. The query is only built here; each user sets the
// parameters and opens it.
db::Query* LaudosConsulta(TfrmFuncoesImpressao& m, const char* nome, QStringList sql) {
  auto* q = new db::Query(&m, &m.Dm().dba);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL = std::move(sql);
  return q;
}

}  // namespace

// Builds the report queries and the result table on first use. The printing and lookup methods
// call it before they touch any of them, so no caller has to prepare anything.
void TfrmFuncoesImpressao::PreparaLaudos() {
  // TGFITELaudo is the first one created below, so it serves as the mark that the setup has been
  // done.
  if (TGFITELaudo) return;
  using L = QStringList;
  auto s = [](const char* t) { return QString::fromLatin1(t); };
  // Lists the note items that call for a report: both the product and the partner must ask for it.
  // SEQUENCIA = -1 takes all items of the note, another value just that item. The current row
  // later supplies the customer and product texts of the report.
  TGFITELaudo = LaudosConsulta(
      *this, "TGFITELaudo",
      L{s("SELECT CAB.ORDEMCARGA, CAB.NUNOTA, CAB.NUMNOTA, PAR.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL,"),
        s("  ITE.CODPROD, PRO.DESCRPROD, PRO.PRAZOVAL, ITE.CONTROLE, ITE.SEQUENCIA"),
        s("FROM TGFITE ITE"),
        s("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
        s("INNER JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
        s("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
        s("WHERE ITE.NUNOTA = :NUNOTA"),
        s("AND (ITE.SEQUENCIA = :SEQUENCIA OR :SEQUENCIA = -1)"),
        s("AND ITE.SEQUENCIA > 0"),
        s("AND ITE.USOPROD <> 'S'"),
        s("AND PRO.IMPLAUDOLOTE = 'S'"),
        s("AND PAR.EXIGELAUDOPRD = 'S'"),
        s("ORDER BY ITE.SEQUENCIA")});
  // The batch as asked (CONTROLEORIG) is kept beside the query, not sent to
  // the server.
  queLaudo = LaudosConsulta(
      *this, "queLaudo",
      L{s("SELECT ITE.CODPROD, ITE.CONTROLE, MAX(PRD.DTNEG) AS DTNEG, MAX(PRD.NUNOTA) AS NUNOTAPRODUCAO"),
        s("FROM TGFCAB PRD"),
        s("INNER JOIN TGFITE ITE ON ITE.NUNOTA = PRD.NUNOTA"),
        s("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
        s("WHERE ITE.CODPROD = :CODPROD"),
        s("AND ITE.CONTROLE = :CONTROLE"),
        s("AND PRO.TIPCONTEST = 'L'"),
        s("AND PRO.IMPLAUDOLOTE = 'S'"),
        s("AND PRD.TIPMOV = 'F'"),
        s("AND PRD.STATUSNOTA = 'L'"),
        s("AND EXISTS (SELECT 1 FROM TGACLL CLL WHERE CLL.NUNOTA = PRD.NUNOTA AND CLL.CODPROD = ITE.CODPROD)"),
        s("GROUP BY ITE.CODPROD, ITE.CONTROLE")});
  // Lists the materials used in the productions of a batch, with quantities summed over those
  // productions. The test on SEQUENCIA keeps the produced item itself out, and the descending
  // order puts the largest quantity in the first row, the one PerguntaLotesLaudo reads.
  queProducaoLote = LaudosConsulta(
      *this, "queProducaoLote",
      L{s("SELECT ITE.CODPROD, ITE.CONTROLE, IMP.CODPROD AS MATPRIMA, IMP.CONTROLE AS LOTEMP,"),
        s("  MAX(PRD.DTNEG) AS DTNEG, MAX(PRD.NUNOTA) AS NUNOTA, SUM(IMP.QTDNEG) AS QTDE"),
        s("FROM TGFCAB PRD"),
        s("INNER JOIN TGFITE ITE ON ITE.NUNOTA = PRD.NUNOTA"),
        s("INNER JOIN TGFITE IMP ON IMP.NUNOTA = PRD.NUNOTA"),
        s("INNER JOIN TGFPRO PMP ON PMP.CODPROD = IMP.CODPROD"),
        s("WHERE ITE.CODPROD = :CODPROD"),
        s("AND ITE.CONTROLE = :CONTROLE"),
        s("AND PRD.TIPMOV = 'F'"),
        s("AND PRD.STATUSNOTA = 'L'"),
        s("AND IMP.USOPROD IN ('M', 'D')"),
        s("AND IMP.SEQUENCIA <> ITE.SEQUENCIA"),
        s("AND PMP.IMPLAUDOLOTE = 'S'"),
        s("GROUP BY ITE.CODPROD, ITE.CONTROLE, IMP.CODPROD, IMP.CONTROLE"),
        s("ORDER BY QTDE DESC")});
  // Finds the item of the batch in its highest-numbered note of movement type F. The outer query
  // repeats the product, batch and stock tests because the inner one yields just a note number; if
  // several items of that note match, the lowest sequence comes first.
  queUltEntLote = LaudosConsulta(
      *this, "queUltEntLote",
      L{s("SELECT NUNOTA, SEQUENCIA"),
        s("FROM TGFITE"),
        s("WHERE CODPROD = :CODPROD"),
        s("AND CONTROLE = :CONTROLE"),
        s("AND ATUALESTOQUE = 1"),
        s("AND NUNOTA = (SELECT MAX(I.NUNOTA)"),
        s("  FROM TGFITE I"),
        s("  INNER JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA"),
        s("  WHERE I.CODPROD = :CODPROD AND I.CONTROLE = :CONTROLE"),
        s("  AND I.ATUALESTOQUE = 1 AND C.TIPMOV = 'F')"),
        s("ORDER BY SEQUENCIA")});
  // Every result of the item, newest record first within each
  // characteristic: RESULTADO is a text column, so which results count as
  // non-zero is decided when the rows are read.
  queResultAnalise = LaudosConsulta(
      *this, "queResultAnalise",
      L{s("SELECT CLL.DHANALISE, CLR.NUCLL, CLR.CODCLC, CLC.NOMECLC, CLR.RESULTADO, CLR.DESCONTAR, CLR.CODCLT,"),
        s("  CLT.DESCRCLT, CLL.PESOBRUTO, CLL.TARA, CLL.NOTAROMANEIO, CLL.STATUS, CLL.APROVADO, PRO.PRAZOVAL,"),
        s("  CLL.IDAMOSTRA, CLL.DHRECAMOSTRA, CLL.DHCONCTESTE"),
        s("FROM TGACLL CLL"),
        s("INNER JOIN TGACLR CLR ON CLR.NUCLL = CLL.NUCLL"),
        s("INNER JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"),
        s("LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLR.CODCLT"),
        s("LEFT JOIN TGFPRO PRO ON PRO.CODPROD = CLL.CODPROD"),
        s("WHERE CLL.NUNOTA = :NUNOTA"),
        s("AND CLL.SEQUENCIA = :SEQUENCIA"),
        s("ORDER BY CLC.CODCLC, CLR.NUCLL DESC")});
  // Additional fields of the four tables join the select list under the aliases used in the SQL
  // above, so the alias pairs here must change together with that query.
  TdmCamposAdicionais& extras = DmCamposAdicionais();
  const char* const tabelas[][2] = {{"TGACLL", "CLL"}, {"TGACLR", "CLR"}, {"TGACLC", "CLC"}, {"TGACLT", "CLT"}};
  for (const auto& t : tabelas)
    if (extras.TemCamposAdicionais(QLatin1String(t[0])))
      extras.AdicionaCampos(QLatin1String(t[0]), QLatin1String(t[1]), nullptr, *queResultAnalise);

  // Holds the outcome of one lookup. RESULTADO is a float here, although the query delivers it as
  // text, and the date parts in words have columns of their own.
  auto* r = new db::MemoryTable(this);
  r->setObjectName(QStringLiteral("queResultComValor"));
  using T = db::FieldType;
  const struct {
    const char* nome;
    T tipo;
    int tamanho;
  } campos[] = {{"NUCLL", T::Integer, 0},       {"CODCLC", T::Integer, 0},     {"NOMECLC", T::String, 50},
                {"RESULTADO", T::Float, 0},     {"DESCONTAR", T::String, 1},   {"CODCLT", T::Integer, 0},
                {"DESCRCLT", T::String, 40},    {"EXTENSO", T::String, 250},   {"DTVALIDADE", T::DateTime, 0},
                {"DIAVAL", T::String, 100},     {"MESVAL", T::String, 20},     {"ANOVAL", T::String, 100},
                {"DIAANALISE", T::String, 100}, {"MESANALISE", T::String, 20}, {"ANOANALISE", T::String, 100},
                {"DHANALISE", T::DateTime, 0},  {"PESOBRUTO", T::Float, 0},    {"TARA", T::Float, 0},
                {"NOTAROMANEIO", T::Integer, 0}, {"STATUS", T::String, 1},     {"APROVADO", T::String, 1},
                {"IDAMOSTRA", T::String, 20},   {"DHRECAMOSTRA", T::DateTime, 0}, {"DHCONCTESTE", T::DateTime, 0}};
  // The columns are defined before the table is first opened, which happens in
  // ResultadoAnaliseLote.
  for (const auto& c : campos) r->FieldDefs.push_back({QLatin1String(c.nome), c.tipo, c.tamanho});
  // ResultadoAnaliseLote casts this pointer back to MemoryTable, so the object assigned here has
  // to stay of that type.
  queResultComValor = r;
  // Template expressions reach the lookup's datasets by name.
  PreencheDataSetsAvaliador();
}

// ---- batch reports --------------------------------------------------------------------------

int TfrmFuncoesImpressao::ImprimirLaudosNota(qint64 nuNota, int codProd, const QString& controle) {
  // Returns how many reports were printed. The count is 0, with no message, when there is neither
  // a template nor a parameter for one, or when no item of the note calls for a report.
  PreparaLaudos();
  // The template and destination of this call only: whatever this call
  // decides is gone when it ends, so no later document prints with them.
  struct Limpa {
    TfrmFuncoesImpressao& m;
    ~Limpa() {
      // The destructor runs on early returns and exceptions too. It also clears ModeloLaudo and
      // ImpressoraLaudo, so a caller has to set them again before each call.
      m.ModeloLaudoAtual.clear();
      m.ImpressoraLaudoAtual.clear();
      m.ControleLaudoDigitado.clear();
      m.ModeloLaudo.clear();
      m.ImpressoraLaudo.clear();
    }
  } limpa{*this};
  // ImprimirLaudo reads these working copies, which the steps below may fill in from the
  // parameter, the current destination or the printer dialog.
  ModeloLaudoAtual = ModeloLaudo;
  ImpressoraLaudoAtual = ImpressoraLaudo;
  const qint64 modeloParametro = dm_.ParamInteiro(QStringLiteral("MODLAUDOPROLOT"));
  if (ModeloLaudoAtual.isEmpty() && modeloParametro == 0) return 0;

  TGFITELaudo->Close();
  TGFITELaudo->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // All items are loaded even when one product is asked for; the wanted row is located further
  // down.
  TGFITELaudo->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(-1);
  TGFITELaudo->Open();
  if (TGFITELaudo->IsEmpty()) return 0;

  if (ModeloLaudoAtual.isEmpty()) {
    queTGFMON->Close();
    queTGFMON->ParamByName(QStringLiteral("CODMODNF")).SetAsInteger(modeloParametro);
    queTGFMON->Open();
    // A model that is not found and one with a blank path both end in the exception below. The
    // path is copied out before the query closes.
    const QString caminho = queTGFMON->IsEmpty() ? QString()
                                                 : queTGFMON->FieldByName(QStringLiteral("CAMINHO")).AsString().trimmed();
    queTGFMON->Close();
    if (caminho.isEmpty())
      throw Exception(QStringLiteral("Modelo informado no parâmetro MODLAUDOPROLOT está vazio."));
    ModeloLaudoAtual = caminho;
  }

  // The report's own printer comes first, then the document's current destination, and the user is
  // asked only if both are blank. If the name is still empty after that, ImprimirLaudo throws when
  // it is about to print.
  if (ImpressoraLaudoAtual.trimmed().isEmpty()) ImpressoraLaudoAtual = Destino;
  if (ImpressoraLaudoAtual.trimmed().isEmpty()) {
    TfrmPrn& dlg = TfrmPrn::Instancia();
    dlg.exec();
    ImpressoraLaudoAtual = dlg.NomeImpressora;
  }
  // Resolved last, so the word PADRAO is replaced whichever of the sources it came from.
  if (ImpressoraLaudoAtual == QLatin1String("PADRAO")) ImpressoraLaudoAtual = CaminhoImpressoraPadrao();

  int impressos = 0;
  // A product code below 1 means the whole note.
  if (codProd < 1) {
    // The walk matters beyond the batch and product read here: CarregaLaudo takes the customer and
    // product texts from the row on which this cursor stands.
    for (TGFITELaudo->First(); !TGFITELaudo->Eof(); TGFITELaudo->Next()) {
      const QString lote = TGFITELaudo->FieldByName(QStringLiteral("CONTROLE")).AsString();
      const int produto = static_cast<int>(TGFITELaudo->FieldByName(QStringLiteral("CODPROD")).AsInteger());
      impressos += ImprimirLaudosLote(lote, produto);
    }
  } else {
    // The product and partner texts of the report come from the item of
    // that product and batch (or of that product), not the note's first.
    if (!TGFITELaudo->Locate({QStringLiteral("CODPROD"), QStringLiteral("CONTROLE")}, QVariantList{codProd, controle}))
      TGFITELaudo->Locate(QStringLiteral("CODPROD"), QVariantList{codProd});
    impressos = ImprimirLaudosLote(controle, codProd);
  }
  if (impressos > 0)
    ui::MessageDlg(QString::asprintf("%d Laudo(s) Impresso(s) com sucesso!", impressos), ui::MsgDlgType::Information,
                   ui::mbOK);
  return impressos;
}

// Works in two ways: with a batch given it makes one pass, and with a blank batch it prints the
// batches the user types, provided the LaudoSemLote switch is on. A blank batch with the switch
// off prints nothing and returns 0.
int TfrmFuncoesImpressao::ImprimirLaudosLote(const QString& controleInicial, int codProdInicial) {
  PreparaLaudos();
  int impressos = 0;
  QString controle = controleInicial;
  int codProd = codProdInicial;
  // The batch text shown on the report, kept apart from the batch used for the search because the
  // two can differ for a batch found through its raw material.
  QString digitado = controle;
  QList<TLoteLaudo> lotes;
  bool perguntou = false;
  if (dm_.ChavesDV.LaudoSemLote && LaudosSemLote(controle)) {
    lotes = PerguntaLotesLaudo(codProd);
    perguntou = true;
  }
  qsizetype proximo = 0;
  while (perguntou || !LaudosSemLote(controle)) {
    if (perguntou) {
      // After a question only the end of the list stops the loop; an empty list, from a user who
      // cancelled at once, stops it on the first pass.
      if (proximo >= lotes.size()) break;
      const TLoteLaudo& l = lotes[proximo++];
      codProd = l.CodProd;
      controle = l.Controle;
      digitado = l.ControleDigitado;
    }
    queLaudo->Close();
    queLaudo->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    queLaudo->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    queLaudo->Open();
    if (!queLaudo->IsEmpty()) {
      // Set before printing because CarregaLaudo puts it in the batch variables of the report.
      ControleLaudoDigitado = digitado;
      // The query groups by product and batch, so there is at most one row, with the highest
      // production note number. A note without analysis rows returns false and is not counted.
      if (ImprimirLaudo(queLaudo->FieldByName(QStringLiteral("NUNOTAPRODUCAO")).AsInteger())) ++impressos;
    }
    // Ends the loop after the single pass for a given batch. In the other mode the next list entry
    // overwrites it.
    controle = QStringLiteral(" ");
  }
  return impressos;
}

// Asks for batches until the user cancels and returns those that have a report, in the order
// typed. The list is empty if none was accepted.
QList<TfrmFuncoesImpressao::TLoteLaudo> TfrmFuncoesImpressao::PerguntaLotesLaudo(int codProd) {
  PreparaLaudos();
  QList<TLoteLaudo> lotes;
  // Read from the current row of TGFITELaudo, so the note's items must already be open and placed
  // on the right one.
  const QString parceiro = NotaCampoTexto(TGFITELaudo, "CODPARC");
  // Shares queLaudo with ImprimirLaudosLote, which opens it again for each batch and so does not
  // depend on the row left here.
  auto temLaudo = [this](int produto, const QString& lote) {
    queLaudo->Close();
    queLaudo->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto);
    queLaudo->ParamByName(QStringLiteral("CONTROLE")).SetAsString(lote);
    queLaudo->Open();
    return !queLaudo->IsEmpty();
  };
  for (;;) {
    QString digitado;
    if (!ui::Ui().InputQuery(QStringLiteral("Impressão de Laudo"),
                             QStringLiteral("Informe o Lote do Produto ") + QString::number(codProd) +
                                 QStringLiteral(" do cliente ") + parceiro + QStringLiteral(": "),
                             digitado))
      break;
    int produto = codProd;
    QString lote = digitado;
    bool achou = temLaudo(produto, lote);
    if (!achou) {
      // A batch made from a raw-material batch with a report of its own
      // prints that report: the raw material used in the largest quantity.
      queProducaoLote->Close();
      queProducaoLote->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      queProducaoLote->ParamByName(QStringLiteral("CONTROLE")).SetAsString(digitado);
      queProducaoLote->Open();
      // Only the first row is tried. If that material batch has no report of its own, the others
      // are not looked at and the user gets the message below.
      if (!queProducaoLote->IsEmpty()) {
        produto = static_cast<int>(queProducaoLote->FieldByName(QStringLiteral("MATPRIMA")).AsInteger());
        lote = queProducaoLote->FieldByName(QStringLiteral("LOTEMP")).AsString();
        achou = temLaudo(produto, lote);
      }
      queProducaoLote->Close();
    }
    if (!achou) {
      ui::ShowMessage(QStringLiteral("Não existe Laudo para este Lote deste Produto"));
      continue;
    }
    // If "L10" of product 5 has no report but was made from batch "M3" of product 9, the entry is
    // 9, "M3", "L10": the analysis printed is that of M3, under the batch name L10.
    lotes.append({produto, lote, digitado});
  }
  return lotes;
}

// Prints the report of one production note and returns true, or false if the note has no analysis
// rows. Template and printer come from the working copies set by ImprimirLaudosNota.
bool TfrmFuncoesImpressao::ImprimirLaudo(qint64 nuNotaProducao) {
  PreparaLaudos();
  const QString modelo = ModeloLaudoAtual;
  const QString destino = ImpressoraLaudoAtual;
  if (destino.isEmpty()) throw Exception(QStringLiteral("Impressora não informada para Laudo."));
  // The prefix is 9 characters long, so "REGISTER:LASER1" looks up the printer type under
  // "LASER1", with 0 if none is stored. The name is taken from destino, before Destino gets the
  // upper-case form.
  if (destino.left(9) == QLatin1String("REGISTER:"))
    TipoImpressora = static_cast<int>(os::SettingsStore::ReadInteger(
        ChaveRegistro() + QStringLiteral("\\TipoImpressora"), destino.mid(9, 200), 0));
  Destino = destino.toUpper();
  // Lines left from an earlier document must not run into this report.
  LinhasPagina.clear();

  TGFCLL->Close();
  TGFCLL->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaProducao);
  TGFCLL->Open();
  if (TGFCLL->IsEmpty()) {
    TGFCLL->Close();
    return false;
  }

  LaudosPreenchedor preenchedor(*this);
  TPreenchedorImpressao* anterior = Preenchedor();
  // Declared after preenchedor and therefore destroyed before it: the former filler is back in
  // place before the local one goes away, also when a step below throws.
  struct Restaura {
    TfrmFuncoesImpressao& m;
    TPreenchedorImpressao* anterior;
    ~Restaura() {
      m.DefinePreenchedor(anterior);
      m.EmailAssunto.clear();
      m.TGFCLL->Close();
    }
  } restaura{*this, anterior};
  DefinePreenchedor(&preenchedor);
  // The note opened here is the production note. The customer's data come from TGFITELaudo, which
  // still stands on the item sold.
  AbreNota(nuNotaProducao);
  QStringList linhas;
  CarregarModelo(modelo, linhas, -1, nuNotaProducao);
  CarregaNota();
  EmailAssunto = QStringLiteral("Laudo ") + QString::number(nuNotaProducao);
  // The variables are loaded from the first analysis row before the template runs, so that lines
  // outside the LAUDO section have values too; within the section the filler loads them again for
  // each row.
  TGFCLL->First();
  LimpaLaudo();
  CarregaLaudo();
  ModeloToImpressao(linhas, false);
  QCoreApplication::processEvents();
  return true;
}

// The names are the same ones CarregaLaudo sets, so a variable added there belongs here as well;
// otherwise it could keep a value from an earlier report.
void TfrmFuncoesImpressao::LimpaLaudo() {
  for (const char* nome : {"nrolaudo", "datasis", "numnot", "codcli", "nomcli", "razcli", "nomepro", "vnom01",
                           "codpro", "vcd701", "ctrpro", "vcon01", "datfab", "datana", "przval", "caract", "padrao",
                           "resultado", "minimo", "maximo"})
    SetaVariavel(QLatin1String(nome), QString());
}

// Combines two current rows: TGFCLL gives the analysis, with its dates, characteristic and limits,
// and TGFITELaudo gives the customer, the note and the product sold. Numbers are aligned right and
// texts left, each to a set width, so that the template's columns line up.
void TfrmFuncoesImpressao::CarregaLaudo() {
  PreparaLaudos();
  db::DataSet* cll = TGFCLL;
  db::DataSet* ite = TGFITELaudo;
  SetaVariavel(QStringLiteral("nrolaudo"), AlinhaDireita(NotaCampoTexto(cll, "NUCLL"), 7));
  SetaVariavel(QStringLiteral("datasis"), os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), os::Date()));
  SetaVariavel(QStringLiteral("numnot"), AlinhaDireita(NotaCampoTexto(ite, "NUMNOTA"), 7));
  SetaVariavel(QStringLiteral("codcli"), AlinhaDireita(NotaCampoTexto(ite, "CODPARC"), 6));
  SetaVariavel(QStringLiteral("nomcli"), AlinhaEsquerda(NotaCampoTexto(ite, "NOMEPARC"), 50));
  SetaVariavel(QStringLiteral("razcli"), AlinhaEsquerda(NotaCampoTexto(ite, "RAZAOSOCIAL"), 50));
  const QString descricao = AlinhaEsquerda(NotaCampoTexto(ite, "DESCRPROD"), 36);
  // The description, product code and batch are each set under two variable names, so a template
  // can use either one.
  SetaVariavel(QStringLiteral("nomepro"), descricao);
  SetaVariavel(QStringLiteral("vnom01"), descricao);
  const QString produto = AlinhaDireita(NotaCampoTexto(ite, "CODPROD"), 7);
  SetaVariavel(QStringLiteral("codpro"), produto);
  SetaVariavel(QStringLiteral("vcd701"), produto);
  // Shows the batch as it was asked for, which may not be the one whose analysis is printed.
  const QString lote = AlinhaEsquerda(ControleLaudoDigitado, 11);
  SetaVariavel(QStringLiteral("ctrpro"), lote);
  SetaVariavel(QStringLiteral("vcon01"), lote);
  SetaVariavel(QStringLiteral("datfab"), LaudosData(NotaCampo(cll, "DTNEG")));
  SetaVariavel(QStringLiteral("datana"), LaudosData(NotaCampo(cll, "DHANALISE")));
  SetaVariavel(QStringLiteral("przval"), AlinhaDireita(NotaCampoTexto(ite, "PRAZOVAL"), 4));
  SetaVariavel(QStringLiteral("caract"), AlinhaEsquerda(NotaCampoTexto(cll, "NOMECLC"), 40));
  SetaVariavel(QStringLiteral("padrao"), AlinhaEsquerda(NotaCampoTexto(cll, "DESCRCLT"), 40));
  // RESULTADO goes through LaudosNumero because it is kept as text; an entry that is no number
  // therefore prints as zero.
  SetaVariavel(QStringLiteral("resultado"), LaudosNumeroTexto(LaudosNumero(NotaCampo(cll, "RESULTADO"))));
  SetaVariavel(QStringLiteral("minimo"), LaudosNumeroTexto(NotaCampoNumero(cll, "MINIMO")));
  SetaVariavel(QStringLiteral("maximo"), LaudosNumeroTexto(NotaCampoNumero(cll, "MAXIMO")));
}

// ---- batch-analysis lookup ------------------------------------------------------------------

void TfrmFuncoesImpressao::ResultadoAnaliseLote(int codProd, int codClc, const QString& controle) {
  // Leaves exactly one row in queResultComValor: the analysis found, or a row of nulls if the
  // batch has no non-zero result for the characteristic.
  PreparaLaudos();
  db::DataSet& r = *queResultComValor;
  if (!r.Active()) r.Open();
  static_cast<db::MemoryTable&>(r).EmptyTable();
  // The row is added before the search, so a miss still leaves a row to read and nothing of the
  // previous lookup remains.
  r.Append();

  queUltEntLote->Close();
  queUltEntLote->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queUltEntLote->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  queUltEntLote->Open();
  queResultAnalise->Close();
  // Both parameters are taken from queUltEntLote before it closes. If the batch has no such item,
  // the sequence is set to -1.
  queResultAnalise->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NotaCampoInteiro(queUltEntLote, "NUNOTA"));
  queResultAnalise->ParamByName(QStringLiteral("SEQUENCIA"))
      .SetAsInteger(queUltEntLote->IsEmpty() ? -1 : NotaCampoInteiro(queUltEntLote, "SEQUENCIA"));
  queResultAnalise->Open();
  queUltEntLote->Close();

  // The newest record of the characteristic whose result is not zero.
  bool achou = false;
  // Rows come with the highest NUCLL first, so the first match is the newest: with "0" in record
  // 30 and "7,5" in record 25, record 25 is chosen. The break leaves the cursor on that row, from
  // which the code below copies.
  for (queResultAnalise->First(); !queResultAnalise->Eof(); queResultAnalise->Next()) {
    if (queResultAnalise->FieldByName(QStringLiteral("CODCLC")).AsInteger() != codClc) continue;
    if (LaudosNumero(queResultAnalise->FindField(QStringLiteral("RESULTADO"))) == 0) continue;
    achou = true;
    break;
  }
  if (achou) {
    db::DataSet& a = *queResultAnalise;
    // RESULTADO is missing from this list because it has to be converted from text first. Null
    // values are skipped and stay null in the new row.
    for (const char* nome : {"NUCLL", "CODCLC", "NOMECLC", "DESCONTAR", "CODCLT", "DESCRCLT", "DHANALISE",
                             "DHRECAMOSTRA", "DHCONCTESTE", "PESOBRUTO", "TARA", "NOTAROMANEIO", "STATUS",
                             "APROVADO", "IDAMOSTRA"}) {
      const db::Field& origem = a.FieldByName(QLatin1String(nome));
      if (!origem.IsNull()) r.FieldByName(QLatin1String(nome)).SetValue(origem.Value());
    }
    const double resultado = LaudosNumero(a.FindField(QStringLiteral("RESULTADO")));
    r.FieldByName(QStringLiteral("RESULTADO")).SetAsFloat(resultado);
    // The words are for the whole number without its sign: 12.3 is written out as 12, and -7 as 7.
    r.FieldByName(QStringLiteral("EXTENSO"))
        .SetAsString(TiraAcentos(NumeroPorExtenso(os::FormatFloat(QStringLiteral("#######0"), std::fabs(resultado)))));

    // The last day of the month PRAZOVAL months after the month the test
    // was concluded.
    const db::Field& conclusao = a.FieldByName(QStringLiteral("DHCONCTESTE"));
    // Without a conclusion date the validity date and its three texts stay null.
    if (!conclusao.IsNull()) {
      const QDate d = os::ToQDate(conclusao.AsDateTime());
      // For a test concluded on 15/03/2025 with PRAZOVAL 6, the steps give 01/03, 01/04, 01/10 and
      // then 30/09/2025. Starting from day 1 keeps addMonths from shortening the date in a month
      // with fewer days.
      const QDate validade = QDate(d.year(), d.month(), 1)
                                 .addMonths(1)
                                 .addMonths(static_cast<int>(a.FieldByName(QStringLiteral("PRAZOVAL")).AsInteger()))
                                 .addDays(-1);
      const TDateTime dt = os::FromQDate(validade);
      r.FieldByName(QStringLiteral("DTVALIDADE")).SetAsDateTime(dt);
      QString dia, mes, ano;
      LaudosDataExtenso(dt, dia, mes, ano);
      r.FieldByName(QStringLiteral("DIAVAL")).SetAsString(dia);
      r.FieldByName(QStringLiteral("MESVAL")).SetAsString(mes);
      r.FieldByName(QStringLiteral("ANOVAL")).SetAsString(ano);
    }
    const db::Field& analise = a.FieldByName(QStringLiteral("DHANALISE"));
    if (!analise.IsNull()) {
      QString dia, mes, ano;
      // The time of day is cut off first, since only the date is put into words.
      LaudosDataExtenso(os::DateOf(analise.AsDateTime()), dia, mes, ano);
      r.FieldByName(QStringLiteral("DIAANALISE")).SetAsString(dia);
      r.FieldByName(QStringLiteral("MESANALISE")).SetAsString(mes);
      r.FieldByName(QStringLiteral("ANOANALISE")).SetAsString(ano);
    }
  }
  // Posted outside the test, so the blank row of a miss is stored as well.
  r.Post();
}

double TfrmFuncoesImpressao::BuscaLaudo(int codProd, const QString& controle, int codClc) {
  // Runs the search on every call. Besides the number returned, it leaves the full row in place
  // for template expressions that read its other columns.
  ResultadoAnaliseLote(codProd, codClc, controle);
  return queResultComValor->FieldByName(QStringLiteral("RESULTADO")).AsFloat();
}
