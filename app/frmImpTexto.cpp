/*
 * Lets a person map the columns of a destination table to positions in a text file, then imports
 * that file. Showing the dialog resolves the primary key and fills the mapping table rxmDados from
 * the catalogue and, if accepted, from a saved configuration. Starting the import checks that
 * table, copies it into mapa_ and gives the copy, the insert query and an opened source to
 * importacao::Importador. The order matters, because the check also sets TemCodUF, which
 * Parametros passes on. Messages are processed while the importer runs, so importando_ guards
 * against a second start or a close in mid-import.
 */
#include "app/frmImpTexto.h"

#include <QBrush>
#include <algorithm>
#include <climits>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MapeamentoComum.h"
#include "app/dmLodvar.h"
#include "app/frmInforma.h"
#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/ui/Application.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

using namespace mapeamento;



TfrmImpTexto::TfrmImpTexto(const Variante& variante, QWidget* parent) : TfTovOkCan(parent), variante_(variante) {
  setObjectName(variante.nomeObjeto);
  setWindowTitle(variante.legenda);
  resize(760, 430);

  // The mapping table.
  rxmDados = new db::MemoryTable(this);
  rxmDados->setObjectName(QStringLiteral("rxmDados"));
  using db::FieldType;
  // Numeric and memo fields carry size 0; only the string fields give a length here.
  struct Def {
    const char* nome;
    FieldType tipo;
    int tamanho;
  };
  std::vector<Def> defs{{"COLUNA", FieldType::String, 20},
                        {"DESCRICAO", FieldType::String, 60},
                        {"TIPO", FieldType::String, 20},
                        {"TAMANHO", variante.comprimento ? FieldType::Integer : FieldType::Float, 0},
                        {"PODE_NULO", FieldType::String, 20},
                        {"VALOR_PADRAO", FieldType::String, 20},
                        {"FIXO", FieldType::String, 30}};
  // The two layouts name their position fields differently. CarregaMapeamento, Layout,
  // ValidaMapeamento and PreparaMapa repeat this choice, so a field renamed here must be renamed
  // in all of them.
  if (variante.comprimento) {
    defs.push_back({"POSICAO_INICIAL", FieldType::Integer, 0});
    defs.push_back({"COMPRIMENTO", FieldType::Integer, 0});
  } else {
    defs.push_back({"POSICAO", FieldType::Integer, 0});
  }
  defs.push_back({"FORMULA", FieldType::String, 254});
  defs.push_back({"DE_PARA", variante.comprimento ? FieldType::Memo : FieldType::String, variante.comprimento ? 0 : 254});
  for (const Def& d : defs) CriaCampoMapa(*rxmDados, QString::fromLatin1(d.nome), d.tipo, d.tamanho);
  // Posts made while the table is being filled are not edits by the person, so carregando_ keeps
  // them from raising the question about unsaved changes.
  rxmDados->AfterPost = [this](db::DataSet&) {
    if (!carregando_) alterado_ = true;
  };
  rxmDados->Open();

  memDePara = new db::MemoryTable(this);
  memDePara->setObjectName(QStringLiteral("memDePara"));
  CriaTabelaDePara(*memDePara);

  queInserir = new db::Query(this, &DmTSI().dba);
  queInserir->setObjectName(QStringLiteral("queInserir"));
  queInserir->RequestLive = true;

  // The grid.
  const Grade grade = MontaGrade(
      pnlCentro, this, rxmDados,
      [this](const db::Field& campo, int linha, int papel) { return griDadosCalcCellColors(campo, linha, papel); },
      [this](const QString& campo) { griDadosTitleButtonClick(campo); });
  griDados = grade.grade;
  dsoDados = grade.modelo;
  cboDlgDePara = new TEditorBotao(this, QStringLiteral("cboDlgDePara"), rxmDados, [this] { cboDlgDeParaCustomDlg(); },
                                  variante.dicaDePara);
  PoeEditor(grade, QStringLiteral("DE_PARA"), cboDlgDePara);

  const Opcoes opcoes = MontaOpcoes(*this, griDados, variante.nomeChkLog, QStringLiteral("Salvar a cada X linhas: "),
                                    [this] { btnOKClick(); }, [this] { btnGravarClick(); });
  chkLog = opcoes.log;
  labLinhasCommit = opcoes.labLinhasCommit;
  spiLinhasCommit = opcoes.spiLinhasCommit;
  btnGravar = opcoes.btnGravar;

  frmInforma = new TfrmInforma(this);
  TornaRedimensionavel(*this);
}

void TfrmImpTexto::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // Set after the base handler has run, so that these limits replace any it applied.
  setMinimumSize(400, 250);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A widget gets a show event each time it is shown again; without this test the mapping would be
  // reloaded over the person's edits.
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpTexto::reject() {
  // During an import "&Cancelar", Esc and the close button offer to stop it.
  if (importando_) {
    // The dialog stays open here. If closing was asked for, the end of ImportaArquivo queues
    // another reject(), which then finds importando_ false.
    PerguntaInterromper();
    return;
  }
  if (!FormCloseQuery()) return;
  TfTovOkCan::reject();
}

// ---- showing: the key, the mapping table, the pre-configuration -------------------------------

void TfrmImpTexto::FormShow() {
  mostrado_ = true;  // once per dialog, whether run by the first show or by a caller
  setWindowTitle(variante_.titulo.arg(TabelaDestino));
  mapeamento::RecusaTabelaDoPrograma(TabelaDestino);
  // With a key of two or more columns, ChavePrimaria stays empty, so ValidaMapeamento exempts no
  // column and each required key column needs a position, default or fixed value.
  if (AceitaChaveComposta &&
      DmTSI().dba.Catalog().PrimaryKey(TabelaDestino.trimmed()).size() > 1) {
    // Every column of the key comes from the file: no key is numbered.
    DmLodvar().ChavePrimaria.clear();
  } else {
    DmLodvar().BuscaChavePrimaria(TabelaDestino);
    ui::ProcessMessages();
    if (DmLodvar().ChavePrimaria.trimmed().isEmpty())
      throw Exception(QStringLiteral("Não foi possível encontrar o campo PK da tabela."));
  }
  CarregaMapeamento();
  griDados->resizeColumnsToContents();
  for (int c = 0; c < dsoDados->columnCount(); ++c) {
    const db::Field* f = dsoDados->FieldAt(c);
    // 140 pixels is a floor for the columns that hold long texts: a width of 90 grows to 140,
    // while 200 stays.
    if (f && (f->FieldName() == QLatin1String("FORMULA") || f->FieldName() == QLatin1String("DE_PARA") ||
              f->FieldName() == QLatin1String("FIXO")))
      griDados->setColumnWidth(c, std::max(griDados->columnWidth(c), 140));
  }
  frmInforma->setInformacao(TabelaDestino);
}

void TfrmImpTexto::SomenteLeituraCatalogo(bool somenteLeitura) {
  mapeamento::SomenteLeituraCatalogo(*rxmDados, somenteLeitura);
}

void TfrmImpTexto::CarregaMapeamento() {
  const std::vector<db::ColumnInfo> colunas = DmTSI().dba.Catalog().Columns(TabelaDestino.trimmed());
  carregando_ = true;
  // Runs on success and on an exception alike. A mapping just loaded counts as unchanged, even
  // though filling it posted rows.
  struct Fim {
    TfrmImpTexto* d;
    ~Fim() {
      d->carregando_ = false;
      d->alterado_ = false;
    }
  } fim{this};
  // The catalogue's columns must be writable while they are filled; they are locked again below,
  // whether or not loading the saved configuration succeeds.
  SomenteLeituraCatalogo(false);
  // As wide as the catalogue's names and defaults.
  AjustaLarguras(*rxmDados, colunas, false);
  // Position 0 means "not given", and ValidaMapeamento relies on that for required columns.
  PreencheDoCatalogo(*rxmDados, colunas, false, [this] {
    if (variante_.comprimento) {
      rxmDados->FieldByName(QStringLiteral("POSICAO_INICIAL")).SetAsInteger(0);
      rxmDados->FieldByName(QStringLiteral("COMPRIMENTO")).SetAsInteger(0);
    } else {
      rxmDados->FieldByName(QStringLiteral("POSICAO")).SetAsInteger(0);
    }
  }, TabelaDestino);
  rxmDados->First();
  try {
    // One reading of "PreConfig.ini" serves the question and the loading.
    TdmLodvar::IniEmMemoria preConfig(ArqPreConfig);
    if (DmLodvar().ExisteSecaoIni(Secao(), ArqPreConfig) &&
        PerguntaCarregaPreConfiguracao(TabelaDestino))
      CarregaPreConfiguracao();
  } catch (...) {
    SomenteLeituraCatalogo(true);
    throw;
  }
  SomenteLeituraCatalogo(true);
}

// Saving and loading share this list, so both handle the same fields.
QStringList TfrmImpTexto::Layout() const {
  if (variante_.comprimento)
    return {QStringLiteral("FIXO"), QStringLiteral("POSICAO_INICIAL"), QStringLiteral("COMPRIMENTO"),
            QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
  return {QStringLiteral("FIXO"), QStringLiteral("POSICAO"), QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
}

void TfrmImpTexto::CarregaPreConfiguracao() {
  // CarregaMapeamento calls this with the flag already set. Restoring the earlier value, not plain
  // false, keeps its own loading covered until it ends.
  const bool antes = carregando_;
  carregando_ = true;
  struct Fim {
    TfrmImpTexto* d;
    bool antes;
    ~Fim() { d->carregando_ = antes; }
  } fim{this, antes};
  LePreConfiguracao(*rxmDados, Layout(), Secao());
}

// ---- saving and checking the mapping --------------------------------------------------------------

void TfrmImpTexto::btnGravarClick() {
  // A mapping that fails the check throws here, so nothing is written and alterado_ stays set.
  ValidaMapeamento();
  GravaPreConfiguracao(*rxmDados, Layout(), Secao());
  alterado_ = false;
}

void TfrmImpTexto::ValidaMapeamento() {
  // Worked out afresh on each check, since the mapping may have changed since the last one.
  TemCodUF = false;
  ConfirmaEdicao(*rxmDados);
  GuardaMapa guarda(*rxmDados);
  const QString chave = DmLodvar().ChavePrimaria;
  const QString campoPosicao = variante_.comprimento ? QStringLiteral("POSICAO_INICIAL") : QStringLiteral("POSICAO");
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
    // A column is refused only when all conditions hold. A required non-key column with position 0
    // and no default or fixed value throws; the same column with FIXO "1" passes. A formula or
    // translation alone does not satisfy the check.
    if (coluna != chave && rxmDados->FieldByName(campoPosicao).AsInteger() == 0 &&
        rxmDados->FieldByName(QStringLiteral("PODE_NULO")).AsString() == QStringLiteral("NÃO") &&
        rxmDados->FieldByName(QStringLiteral("VALOR_PADRAO")).AsString().trimmed().isEmpty() &&
        rxmDados->FieldByName(QStringLiteral("FIXO")).AsString().trimmed().isEmpty())
      throw Exception(QStringLiteral("Deve-se Informar a Posição Inicial para o campo %1").arg(coluna));
    if (coluna == QLatin1String("CODUF")) TemCodUF = true;
  }
}

bool TfrmImpTexto::FormCloseQuery() {
  // Saving from this question goes through btnGravarClick, so the mapping is validated as with the
  // button.
  return PerguntaGravar(*rxmDados, alterado_, TabelaDestino, [this] { btnGravarClick(); });
}

// ---- the grid ---------------------------------------------------------------------------------------

QVariant TfrmImpTexto::griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  return CorDaCelula(*this, *rxmDados, campo, linha, papel, ordenando_);
}

void TfrmImpTexto::griDadosTitleButtonClick(const QString& campo) { OrdenaMapa(*rxmDados, campo, ordenando_); }

void TfrmImpTexto::cboDlgDeParaCustomDlg() {
  // This saves the whole mapping, not just the edited pairs, so a required column still lacking a
  // position raises its error here too.
  if (EditaDePara(*rxmDados, *memDePara, Secao())) btnGravarClick();
}

// ---- the import -----------------------------------------------------------------------------------------

void TfrmImpTexto::PreparaInsercao(const QString& tabela) { AbreTabelaVazia(*queInserir, tabela, false); }

void TfrmImpTexto::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

void TfrmImpTexto::PreparaMapa() {
  // Entries follow the current row order, so entry i is record i + 1 of rxmDados. ImportaArquivo
  // uses this to find the row that failed.
  mapa_.clear();
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    importacao::Coluna m;
    m.nome = texto("COLUNA");
    m.tipo = importacao::TipoDoTexto(texto("TIPO"));
    m.podeNulo = texto("PODE_NULO");
    m.valorPadrao = texto("VALOR_PADRAO");
    m.fixo = texto("FIXO");
    m.formula = texto("FORMULA");
    m.dePara = texto("DE_PARA");
    if (variante_.comprimento) {
      m.posicao = static_cast<int>(rxmDados->FieldByName(QStringLiteral("POSICAO_INICIAL")).AsInteger());
      m.comprimento = static_cast<int>(rxmDados->FieldByName(QStringLiteral("COMPRIMENTO")).AsInteger());
    } else {
      m.posicao = static_cast<int>(rxmDados->FieldByName(QStringLiteral("POSICAO")).AsInteger());
    }
    mapa_.push_back(m);
  }
}

void TfrmImpTexto::FalhaLeitura(const QString& mensagem) const {
  ui::ShowMessage(mensagem);
  throw EConvertError(mensagem);
}

// LogDetalhado and TemCodUF must be up to date by now; btnOKClick sets the first and
// ValidaMapeamento the second.
importacao::Parametros TfrmImpTexto::Parametros(int linhasCommit) const {
  importacao::Parametros p;
  p.estrada = Estrada();
  p.tabela = TabelaDestino;
  p.secao = Secao();
  p.linhasCommit = linhasCommit;
  p.logDetalhado = LogDetalhado;
  p.temCodUF = TemCodUF;
  return p;
}

void TfrmImpTexto::ImportaLinhaAtual() {
  // The map is built once and reused for later lines. Edits to rxmDados do not reach it until
  // PreparaMapa runs again.
  if (mapa_.empty()) PreparaMapa();
  importacao::Ganchos ganchos;
  ganchos.mostra = [](const QString& m) { ui::ShowMessage(m); };
  importacao::Importador importador(Parametros(0), mapa_, *queInserir, FonteAtual(), ganchos);
  importador.ImportaUm(ContadorLinhas);
  indiceMapa_ = importador.IndiceMapa();
}

void TfrmImpTexto::btnOKClick() {
  // Window messages run while a file is imported: a second press waits for the first.
  if (importando_) return;
  LogDetalhado = chkLog->isChecked();
  GravaLog(variante_.inicio.arg(TabelaDestino));
  // Checked before the insert query is opened, so an incomplete mapping stops the import before
  // any of it is prepared.
  ValidaMapeamento();
  PreparaInsercao(TabelaDestino);
  PreparaMapa();
  PreparaProgresso();
  const int linhasCommit = spiLinhasCommit->value();
  ConfereLinhasCommit(spiLinhasCommit, linhasCommit);
  ImportaArquivo(linhasCommit);
}

void TfrmImpTexto::PreparaProgresso() {
  // The bar counts the bytes of the file (a missing file fails when it is
  // opened for the import).
  const qint64 tamanho = QFileInfo(ArquivoOrigem).size();
  // The bar takes int values, and a range of 0 to 0 would turn it into a busy indicator. An empty
  // or missing file therefore gets a maximum of 1, and one of 3,000,000,000 bytes gets
  // 2,147,483,647.
  frmInforma->Gauge->setRange(0, static_cast<int>(std::clamp<qint64>(tamanho, 1, INT_MAX)));
  frmInforma->Gauge->setValue(0);
}

void TfrmImpTexto::AvancaProgresso(qint64 lido) {
  QProgressBar* g = frmInforma->Gauge;
  // QProgressBar ignores values outside its range, so past the maximum the bar is held full. The
  // comparison is made in 64 bits, before narrowing.
  g->setValue(static_cast<int>(std::min<qint64>(lido, g->maximum())));
}

void TfrmImpTexto::ImportaArquivo(int linhasCommit) {
  ReiniciaInterrupcao();
  rxmDados->DisableControls();
  // Held in optionals so that Fim can release them early, before the closing log entry and any
  // error message it brings up.
  std::optional<ui::Ampulheta> ampulheta(std::in_place);
  std::optional<BloqueioImportacao> bloqueio(std::in_place, *this,
                                              std::initializer_list<QWidget*>{griDados, btnGravar, chkLog,
                                                                              labLinhasCommit, spiLinhasCommit});
  importando_ = true;
  // Restores the dialog on every way out, exceptions included. It is declared after the two
  // optionals it refers to, so it is destroyed before them. A pending close is queued, not called
  // directly, so it runs after this function has returned.
  struct Fim {
    TfrmImpTexto* d;
    std::optional<ui::Ampulheta>& ampulheta;
    std::optional<BloqueioImportacao>& bloqueio;
    ~Fim() {
      d->importando_ = false;
      d->fonteArquivo_ = nullptr;
      d->frmInforma->hide();
      ampulheta.reset();
      bloqueio.reset();
      d->rxmDados->EnableControls();
      // An exception leaving a destructor would end the program, so a failed log entry is only
      // shown.
      try {
        d->GravaLog(d->variante_.fim.arg(d->TabelaDestino));
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
      // Leaving the program waited for this import to stop.
      if (d->fechaAoTerminar_) QMetaObject::invokeMethod(d, [dialogo = d] { dialogo->reject(); }, Qt::QueuedConnection);
    }
  } fim{this, ampulheta, bloqueio};
  frmInforma->Mostra();

  // Opened after Fim exists, so a file that cannot be opened still leaves the dialog usable.
  std::unique_ptr<importacao::Fonte> fonte = AbreFonte();
  // A borrowed pointer: fonte owns the source, and the pointer is cleared before the source is
  // destroyed.
  fonteArquivo_ = fonte.get();
  importacao::Ganchos ganchos;
  ganchos.mostra = [](const QString& m) { ui::ShowMessage(m); };
  ganchos.progresso = [this](qint64 lido) { AvancaProgresso(lido); };
  // Processing messages is what lets Cancel be pressed during the import; the importer learns of
  // it through the interromper hook.
  ganchos.processa = [] { ui::ProcessMessages(); };
  ganchos.aoFalhar = [this] {
    if (EscondeAntesDeLogar()) frmInforma->hide();
  };
  ganchos.interromper = [this] { return interromper_; };
  ContadorLinhas = 0;
  // -1 stands for no mapping row, so a failure not tied to a column leaves the grid's selection
  // alone.
  indiceMapa_ = -1;
  importacao::Importador importador(Parametros(linhasCommit), mapa_, *queInserir, *fonte, ganchos);
  const importacao::Resultado r = importador.Executa();
  ContadorLinhas = static_cast<int>(r.registros);
  indiceMapa_ = r.indiceMapa;
  fonteArquivo_ = nullptr;
  fonte.reset();  // the file is closed before it is renamed
  if (r.sucesso) {
    MarcaArquivoImportado(ArquivoOrigem, frmInforma, AvisaConclusao);
    return;
  }
  frmInforma->hide();
  // Stopped by the person: the file keeps its name, nothing more to say.
  if (r.interrompido) return;
  // The map counts from 0 and records from 1, so index 2 selects record 3. The row is selected
  // before the failure is reported, so the column concerned is already current.
  if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size()))
    Protegido([&] { rxmDados->SetRecNo(indiceMapa_ + 1); });
  RelataFalha(r.mensagem, r.mensagemMostrada, linhasCommit);
}
