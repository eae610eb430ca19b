/*
 * Lays out and sends a printed report: a common page header, and on top of it a listing whose
 * columns are built at run time from any dataset's visible fields. ImprimeDataSet drives the
 * listing: it settles the paper and pending edits, attaches the dataset, has MontaColunas fill the
 * header, row and total bands, then prints or previews and closes. Paper and orientation have to
 * be set before the columns are built, since each column is measured against the usable width. The
 * execution type, row counter and shared data module tie the report's events to the log entries.
 */
#include "base/report/relCab.h"

#include <QGuiApplication>
#include <QPrinterInfo>

#include "base/DmTSI.h"
#include "base/forms/criacaoForm.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// The hourglass while the columns are built.
class Ampulheta {
 public:
  // The override cursor is a stack, so the destructor may pop only what was pushed here; without a
  // GUI application nothing is pushed and ativa_ stays false.
  Ampulheta() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QGuiApplication::setOverrideCursor(Qt::WaitCursor), ativa_ = true;
  }
  ~Ampulheta() {
    if (ativa_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool ativa_ = false;
};

// Width of a column in characters when the field does not give one.
int LarguraCaracteres(const db::Field& f) {
  if (f.DisplayWidth > 0) return f.DisplayWidth;
  if (db::IsTextType(f.DataType())) return qMax(f.Size() > 0 ? f.Size() : 10, f.DisplayName().size());
  if (db::IsDateTimeType(f.DataType())) return f.DataType() == db::FieldType::DateTime ? 18 : 10;
  return qMax(10, f.DisplayName().size());
}

// Fields of these two types are right-aligned and may get a total in MontaColunas; integer fields
// are not among them.
bool CampoReal(const db::Field& f) { return f.DataType() == db::FieldType::Float || f.DataType() == db::FieldType::BCD; }

}  // namespace

// Returned by reference so callers can both read and replace it. The QPointer becomes null by
// itself when the report is destroyed.
QPointer<TrelCadBa>& RelCadBaAtual() {
  static QPointer<TrelCadBa> atual;
  return atual;
}

// ---- TrelCab -----------------------------------------------------------------------------------

TrelCab::TrelCab(QWidget* dono) : QWidget(dono) {
  setObjectName(QStringLiteral("relCab"));
  setWindowTitle(QStringLiteral("Relatório"));
  hide();
  quickrep1.nome = QStringLiteral("quickrep1");
  quickrep1.orientacao = QPageLayout::Portrait;
  quickrep1.imprimeSeVazio = false;
  // The bands and controls belong to the report; the members only keep the addresses Adiciona
  // returns, for later changes.
  qrbCab = &quickrep1.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("qrbCab"));
  qrbCab->altura = 64;
  const int largura = quickrep1.LarguraUtil();

  Titulo = &qrbCab->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("Titulo"));
  Titulo->fonte.SetaPontos(14);
  Titulo->autoTamanho = true;
  Titulo->altura = 24;

  qrsPagina = &qrbCab->Adiciona(rel::TipoControle::DadoSistema, QStringLiteral("qrsPagina"));
  qrsPagina->dado = rel::TipoDadoSistema::NumeroPagina;
  qrsPagina->texto = QStringLiteral("Página: ");
  qrsPagina->alinhamento = rel::Alinhamento::Direita;
  qrsPagina->alinhaNaBanda = true;
  qrsPagina->largura = 160;
  // Right edge flush with the usable width: with 700 available, a width of 160 starts at 540.
  // MontaColunas repeats this sum once the final orientation is known.
  qrsPagina->esquerda = largura - qrsPagina->largura;

  qrsHora = &qrbCab->Adiciona(rel::TipoControle::DadoSistema, QStringLiteral("qrsHora"));
  qrsHora->dado = rel::TipoDadoSistema::DataHora;
  qrsHora->texto = QStringLiteral("Emissão:");
  qrsHora->alinhamento = rel::Alinhamento::Direita;
  qrsHora->alinhaNaBanda = true;
  qrsHora->topo = 18;
  qrsHora->largura = 200;
  qrsHora->esquerda = largura - qrsHora->largura;

  subtitulo = &qrbCab->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("subtitulo"));
  subtitulo->fonte.SetaPontos(10);
  subtitulo->autoTamanho = true;
  subtitulo->topo = 26;

  labEmpresa = &qrbCab->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("labEmpresa"));
  labEmpresa->fonte.SetaPontos(10);
  labEmpresa->alinhamento = rel::Alinhamento::Centro;
  labEmpresa->alinhaNaBanda = true;
  labEmpresa->topo = 44;
  labEmpresa->largura = largura;

  // Creation: the program's title, the visibility rules of a logged user and
  // the adaptation of code fields.
  Titulo->texto = QStringLiteral("Datavarro");
  PassosCriacaoForm(*this, false);
}

TrelCab::~TrelCab() = default;

// Returns true only for the two messages handled here; any other is left to the caller.
bool TrelCab::RecebeMensagem(int mensagem, QWidget*) {
  if (mensagem == ui::MSG_IMPRIMIR) {
    Imprime();
    return true;
  }
  if (mensagem == ui::MSG_VISUALIZAR) {
    Visualiza();
    return true;
  }
  return false;
}

// A report without a dataset is sent as it stands. Otherwise the dataset is opened if needed and
// rewound, so that printing starts at the first row.
void TrelCab::Imprime() {
  if (quickrep1.dados) {
    if (!quickrep1.dados->Active()) quickrep1.dados->Open();
    quickrep1.dados->First();
  }
  EnviaImpressora();
  close();
}

void TrelCab::Visualiza() {
  if (quickrep1.dados) {
    if (!quickrep1.dados->Active()) quickrep1.dados->Open();
    quickrep1.dados->First();
  }
  quickrep1.titulo += QStringLiteral(" (Visualização)");
  EnviaPreview();
  close();
}

QString TrelCab::NomeImpressora() const {
  return Impressora.isEmpty() ? QPrinterInfo::defaultPrinterName() : Impressora;
}

void TrelCab::EnviaImpressora() { TdmRelatImpressao::Impressora(quickrep1); }
void TrelCab::EnviaPreview() { TdmRelatImpressao::ExibePreview(quickrep1); }

// ---- TrelCadBa ---------------------------------------------------------------------------------

TrelCadBa::TrelCadBa(QWidget* dono) : TrelCab(dono) {
  setObjectName(QStringLiteral("relCadBa"));
  quickrep1.papel = QPageSize::A4;
  // Reverses the base form's setting, so a listing without rows still comes out, with its headings
  // and a count of 0.
  quickrep1.imprimeSeVazio = true;
  QRBandHeader = &quickrep1.Adiciona(rel::TipoBanda::CabecalhoColunas, QStringLiteral("QRBandHeader"));
  QRBandHeader->altura = 18;
  QRBandRows = &quickrep1.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("QRBandRows"));
  QRBandRows->altura = 16;
  qrbTotal = &quickrep1.Adiciona(rel::TipoBanda::Sumario, QStringLiteral("qrbTotal"));
  // The total band takes no space until MontaColunas adds a first total and gives it the height of
  // qrbReg.
  qrbTotal->altura = 0;
  qrbReg = &quickrep1.Adiciona(rel::TipoBanda::Filha, QStringLiteral("qrbReg"));
  qrbReg->pai = qrbTotal;
  qrbReg->altura = 20;
  rel::Controle& rotulo = qrbReg->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("QRLabel1"));
  rotulo.texto = QStringLiteral("Registros impressos:");
  rotulo.autoTamanho = true;
  rotulo.topo = 2;
  qrlTotReg = &qrbReg->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("qrlTotReg"));
  qrlTotReg->topo = 2;
  qrlTotReg->esquerda = 140;
  qrlTotReg->autoTamanho = true;

  // Report events: rows counted as they print; the summary shows the count
  // and starts it again; the preview and the print are logged.
  QRBandRows->AposImprimir = [this](rel::Banda&, bool impressa) {
    if (impressa) ++contador_;
  };
  qrbReg->AntesDeImprimir = [this](rel::Banda&, bool&) {
    qrlTotReg->texto = QString::number(contador_);
    contador_ = 0;
  };
  quickrep1.AntesDeImprimir = [this](rel::Relatorio& r, bool& continua) { AntesDeImprimir(r, continua); };

  contador_ = 0;
  // The owner's class name identifies the listing in the log; without an owner it is empty.
  tipoListagem_ = dono ? QString::fromLatin1(dono->metaObject()->className()) : QString();
  tipoExecucao_.clear();
  if (DmTSIExiste()) {
    DmTSI().TipoRelatorioAtual = tipoListagem_;
    DmTSI().CodigoRelatorioAtual = 0;
  }
}

TrelCadBa::~TrelCadBa() {
  // Only the current report clears the shared pointer; destroying another instance must leave it
  // alone.
  if (RelCadBaAtual() == this) RelCadBaAtual().clear();
}

// Looks for a known paper name anywhere in the text, ignoring case. The loop does not stop at a
// match, so the last one in the list wins: "A4 ou Carta" gives Letter. Without a match the result
// is A4.
QPageSize::PageSizeId TrelCadBa::PapelDoParametro(const QString& papel) {
  const QString p = papel.toUpper();
  QPageSize::PageSizeId escolhido = QPageSize::A4;
  const QList<QPair<QString, QPageSize::PageSizeId>> nomes{
      {QStringLiteral("A4"), QPageSize::A4},         {QStringLiteral("A5"), QPageSize::A5},
      {QStringLiteral("B5"), QPageSize::B5},         {QStringLiteral("CARTA"), QPageSize::Letter},
      {QStringLiteral("OFÍCIO"), QPageSize::Legal},  {QStringLiteral("TABLÓIDE"), QPageSize::Tabloid}};
  for (const auto& n : nomes)
    if (p.contains(n.first)) escolhido = n.second;
  return escolhido;
}

void TrelCadBa::ImprimeDataSetPaisagem(const QString& titulo, db::DataSet& dados, bool imprimir) {
  quickrep1.orientacao = QPageLayout::Landscape;
  ImprimeDataSet(titulo, dados, imprimir);
}

void TrelCadBa::ImprimeDataSet(const QString& titulo, db::DataSet& dados, bool imprimir) {
  TDmTSI* dm = DmTSIExiste() ? &DmTSI() : nullptr;
  // 1. Paper.
  const QString papel = dm ? dm->ParamLista(QStringLiteral("PAPELPADRAO")) : QString();
  if (!papel.isEmpty()) quickrep1.papel = PapelDoParametro(papel);
  // 2. Pending changes.
  if (dados.State() == db::DataSetState::Edit || dados.State() == db::DataSetState::Insert) {
    // A refusal throws before the dataset is touched, so the edit stays pending and nothing is
    // printed.
    if (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation,
                       ui::mbYesNo) != ui::mrYes)
      throw Exception(QStringLiteral("Impressão/Visualização cancelada."));
    dados.Post();
  }
  // 3. The dataset becomes the report's, its place and controls restored at
  // the end whatever happens.
  const bool aberto = dados.Active();
  // Read before First() moves the cursor; 0 means there is no place to go back to.
  const int posicao = aberto ? dados.RecNo() : 0;
  dados.DisableControls();
  // The destructor also runs when printing throws. The position is restored only if it still lies
  // between 1 and RecordCount, and before the controls are enabled, so they don't follow the
  // intermediate moves. A dataset that was opened here stays open.
  struct Restaura {
    db::DataSet& d;
    bool aberto;
    int posicao;
    ~Restaura() {
      if (aberto && d.Active() && posicao > 0 && posicao <= d.RecordCount()) d.SetRecNo(posicao);
      d.EnableControls();
    }
  } restaura{dados, aberto, posicao};
  quickrep1.dados = &dados;
  // The data controls refer to the dataset by name, so a nameless one needs this before
  // MontaColunas reads NomeDados().
  if (quickrep1.nomeDados.isEmpty() && dados.objectName().isEmpty()) quickrep1.nomeDados = QStringLiteral("Dados");
  quickrep1.titulo = titulo + QStringLiteral(" (Visualização)");
  subtitulo->texto = titulo;
  if (aberto)
    dados.First();
  else
    dados.Open();
  {
    // The inner block ends the hourglass before the preview or print starts.
    Ampulheta ampulheta;
    MontaColunas(dados);
  }
  // 5. The listing's query for the log and the preview.
  if (auto* q = qobject_cast<db::Query*>(&dados); q && dm) dm->ConsultaRelatorioAtual = q->SQL.join(QLatin1Char('\n'));
  // 6. Print or preview.
  if (imprimir) {
    // Must be set before sending: AntesDeImprimir logs only "V", while "I" is logged by
    // EnviaImpressora once printing returns.
    tipoExecucao_ = QStringLiteral("I");
    EnviaImpressora();
  } else {
    tipoExecucao_ = QStringLiteral("V");
    EnviaPreview();
  }
  // 7.
  close();
}

// Places the columns left to right, header and data sharing position and width, with a gap of 8: a
// first column 80 wide puts the second at 88. Controls are appended to the bands and earlier ones
// are not removed.
void TrelCadBa::MontaColunas(db::DataSet& dados) {
  int esquerda = 0;
  for (int i = 0; i < dados.FieldCount(); ++i) {
    db::Field& f = dados.Fields(i);
    if (!f.Visible || f.Secreto) continue;  // secrets never reach paper
    const int largura = LarguraCaracteres(f);
    // Header: the label left-aligned in the field's width in characters.
    rel::Controle& cab = QRBandHeader->Adiciona(rel::TipoControle::Rotulo, QStringLiteral("Label%1").arg(i));
    cab.fonte.negrito = true;
    cab.autoTamanho = true;
    cab.topo = 0;
    // Padding makes the measured width cover the data and not just the label; a longer label is
    // cut, so "Descrição" in 5 characters becomes "Descr".
    cab.texto = f.DisplayName().leftJustified(largura, QLatin1Char(' '), true);
    cab.esquerda = esquerda;
    cab.largura = rel::LarguraDoTexto(cab.fonte, cab.texto);
    // Data.
    rel::Controle& dado = QRBandRows->Adiciona(rel::TipoControle::TextoDados, f.FieldName());
    dado.autoTamanho = false;
    dado.topo = 0;
    dado.esquerda = cab.esquerda;
    dado.largura = cab.largura;
    dado.conjunto = quickrep1.NomeDados();
    dado.campo = f.FieldName();
    dado.mascara = f.DisplayFormat;
    rel::Controle* total = nullptr;
    if (CampoReal(f)) {
      cab.alinhamento = rel::Alinhamento::Direita;
      dado.alinhamento = rel::Alinhamento::Direita;
      const bool moeda = f.DataType() == db::FieldType::BCD || CamposMoeda.contains(f.FieldName());
      // BCD fields always get a total; a Float field gets one unless Tags holds a nonzero value
      // for it.
      if (f.DataType() == db::FieldType::BCD || Tags.value(f.FieldName(), 0) == 0) {
        qrbTotal->altura = qrbReg->altura;
        total = &qrbTotal->Adiciona(rel::TipoControle::Expressao, QStringLiteral("Total%1").arg(i));
        total->alinhamento = rel::Alinhamento::Direita;
        total->moldura.topo = true;
        total->autoTamanho = false;
        total->topo = 0;
        total->esquerda = cab.esquerda;
        total->largura = cab.largura;
        total->zeraAposImprimir = true;
        const QString nome = f.FieldName().toUpper();
        // These amounts are multiplied by RECDESP when the dataset has that field: 100 with 1 and
        // 30 with -1 add up to 70. Without the field they are summed plainly.
        const bool comSinal = (nome == QStringLiteral("VLRLANC") || nome == QStringLiteral("VLRDESDOB") ||
                               nome == QStringLiteral("VLRBAIXA")) &&
                              dados.FindField(QStringLiteral("RECDESP"));
        total->expressao = comSinal ? QStringLiteral("Sum(%1 * RECDESP)").arg(f.FieldName())
                                    : QStringLiteral("Sum(%1)").arg(f.FieldName());
        if (!f.DisplayFormat.isEmpty())
          total->mascara = f.DisplayFormat;
        else if (moeda)
          total->mascara = QStringLiteral("'%1 '#,##0.00").arg(os::Regional().CurrencyString);
      }
    }
    // 4. A column past the band's width turns the page to landscape; one
    // that still does not fit is left out, with every column after it.
    if (dado.esquerda + dado.largura > quickrep1.LarguraUtil() &&
        quickrep1.orientacao == QPageLayout::Portrait)
      quickrep1.orientacao = QPageLayout::Landscape;
    // LarguraUtil() is read again because the page may just have turned. With 700 upright and 1000
    // across, a column ending at 760 turns the page and stays, while one ending at 1040 is
    // dropped. Its controls are the last ones added, so pop_back removes exactly those; the total
    // goes only if one was created.
    if (dado.esquerda + dado.largura > quickrep1.LarguraUtil()) {
      QRBandHeader->controles.pop_back();
      QRBandRows->controles.pop_back();
      if (total) qrbTotal->controles.pop_back();
      break;
    }
    esquerda = cab.esquerda + cab.largura + 8;
  }
  // The page header's right-aligned texts follow the page's width.
  const int largura = quickrep1.LarguraUtil();
  // The constructor placed these for the initial page, which the paper parameter or the turn to
  // landscape may have changed.
  qrsPagina->esquerda = largura - qrsPagina->largura;
  qrsHora->esquerda = largura - qrsHora->largura;
  labEmpresa->largura = largura;
}

// Logs the preview as it starts, then clears the type so that another run of the same report is
// not logged again.
void TrelCadBa::AntesDeImprimir(rel::Relatorio&, bool&) {
  if (tipoExecucao_ != QStringLiteral("V")) return;
  if (DmTSIExiste()) {
    TDmTSI& dm = DmTSI();
    dm.GravaLogRelatorio(0, tipoListagem_, QStringLiteral("V"), dm.ConsultaRelatorioAtual, QString());
  }
  tipoExecucao_.clear();
}

void TrelCadBa::EnviaImpressora() {
  // The flag covers just the time spent in the base call and is lowered on failure too. The
  // exception goes on to the caller, so a failed print leaves no log entry.
  imprimindo_ = true;
  try {
    TrelCab::EnviaImpressora();
  } catch (...) {
    imprimindo_ = false;
    throw;
  }
  imprimindo_ = false;
  // After the report prints: the print log.
  if (DmTSIExiste()) {
    TDmTSI& dm = DmTSI();
    dm.GravaLogRelatorio(0, tipoListagem_, QStringLiteral("I"), dm.ConsultaRelatorioAtual, NomeImpressora());
  }
}
