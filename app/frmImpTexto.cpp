#include "app/frmImpTexto.h"

#include <QBrush>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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

namespace {

// The lines of a text file, one at a time: Windows-1252, ending in CR LF or
// LF; a last line without a line end counts.
class LeitorLinhas {
 public:
  explicit LeitorLinhas(const QString& arquivo) : arquivo_(arquivo) {
    if (!arquivo_.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(arquivo, arquivo_.errorString()));
  }
  bool Proxima(QString& linha, qint64& caracteres) {
    if (arquivo_.atEnd()) return false;
    QByteArray bytes = arquivo_.readLine();
    if (bytes.isEmpty() && arquivo_.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(arquivo_.fileName(), arquivo_.errorString()));
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.endsWith('\r')) bytes.chop(1);
    linha = os::FromCp1252(bytes);
    caracteres = bytes.size();
    return true;
  }
  void Fecha() { arquivo_.close(); }

 private:
  QFile arquivo_;
};

}  // namespace


TfrmImpTexto::TfrmImpTexto(const Variante& variante, QWidget* parent) : TfTovOkCan(parent), variante_(variante) {
  setObjectName(variante.nomeObjeto);
  setWindowTitle(variante.legenda);
  resize(760, 430);

  // The mapping table.
  rxmDados = new db::MemoryTable(this);
  rxmDados->setObjectName(QStringLiteral("rxmDados"));
  using db::FieldType;
  struct Def {
    const char* nome;
    FieldType tipo;
    int tamanho;
    const char* legenda;
  };
  std::vector<Def> defs{{"COLUNA", FieldType::String, 20, "Coluna"},
                        {"TIPO", FieldType::String, 20, "Tipo"},
                        {"TAMANHO", variante.comprimento ? FieldType::Integer : FieldType::Float, 0, "Tamanho"},
                        {"PODE_NULO", FieldType::String, 20, "Pode Nulo?"},
                        {"VALOR_PADRAO", FieldType::String, 20, "Valor Padrão"},
                        {"FIXO", FieldType::String, 30, "Valor Fixo"}};
  if (variante.comprimento) {
    defs.push_back({"POSICAO_INICIAL", FieldType::Integer, 0, "Posição Inicial"});
    defs.push_back({"COMPRIMENTO", FieldType::Integer, 0, "Comprimento"});
  } else {
    defs.push_back({"POSICAO", FieldType::Integer, 0, "Posição"});
  }
  defs.push_back({"FORMULA", FieldType::String, 254, "Fórmula"});
  defs.push_back({"DE_PARA", variante.comprimento ? FieldType::Memo : FieldType::String,
                  variante.comprimento ? 0 : 254, "De Para"});
  for (const Def& d : defs) {
    const QString nome = QString::fromLatin1(d.nome);
    rxmDados->FieldDefs.push_back({nome, d.tipo, d.tamanho, false});
    rxmDados->AddField(nome, d.tipo, d.tamanho).DisplayLabel = QString::fromUtf8(d.legenda);
  }
  rxmDados->AfterPost = [this](db::DataSet&) {
    if (!carregando_) alterado_ = true;
  };
  rxmDados->Open();

  memDePara = new db::MemoryTable(this);
  memDePara->setObjectName(QStringLiteral("memDePara"));
  memDePara->FieldDefs = {{QStringLiteral("ORIGEM"), FieldType::String, 20, false},
                          {QStringLiteral("DESTINO"), FieldType::String, 20, false}};
  memDePara->AddField(QStringLiteral("ORIGEM"), FieldType::String, 20).DisplayLabel = QStringLiteral("Origem");
  memDePara->AddField(QStringLiteral("DESTINO"), FieldType::String, 20).DisplayLabel = QStringLiteral("Destino");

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
  setMinimumSize(400, 250);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (!mostrado_) Protegido([&] { FormShow(); });
}

void TfrmImpTexto::reject() {
  if (!FormCloseQuery()) return;
  TfTovOkCan::reject();
}

// ---- showing: the key, the mapping table, the pre-configuration -------------------------------

void TfrmImpTexto::FormShow() {
  mostrado_ = true;  // once per dialog, whether run by the first show or by a caller
  setWindowTitle(variante_.titulo.arg(TabelaDestino));
  DmLodvar().BuscaChavePrimaria(TabelaDestino);
  ui::ProcessMessages();
  if (DmLodvar().ChavePrimaria.trimmed().isEmpty())
    throw Exception(QStringLiteral("Não foi possível encontrar o campo PK da tabela."));
  CarregaMapeamento();
  griDados->resizeColumnsToContents();
  for (int c = 0; c < dsoDados->columnCount(); ++c) {
    const db::Field* f = dsoDados->FieldAt(c);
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
  struct Fim {
    TfrmImpTexto* d;
    ~Fim() {
      d->carregando_ = false;
      d->alterado_ = false;
    }
  } fim{this};
  SomenteLeituraCatalogo(false);
  // As wide as the catalogue's names and defaults.
  AjustaLarguras(*rxmDados, colunas, false);
  PreencheDoCatalogo(*rxmDados, colunas, false, [this] {
    if (variante_.comprimento) {
      rxmDados->FieldByName(QStringLiteral("POSICAO_INICIAL")).SetAsInteger(0);
      rxmDados->FieldByName(QStringLiteral("COMPRIMENTO")).SetAsInteger(0);
    } else {
      rxmDados->FieldByName(QStringLiteral("POSICAO")).SetAsInteger(0);
    }
  });
  rxmDados->First();
  if (DmLodvar().ExisteSecaoIni(Secao(), ArqPreConfig) &&
      ui::MessageDlg(QStringLiteral("Já existe uma pre-configuração para a tabela %1. Deseja carregar ? ").arg(TabelaDestino),
                     ui::MsgDlgType::Information, ui::mbYesNo) == ui::mrYes) {
    try {
      CarregaPreConfiguracao();
    } catch (...) {
      SomenteLeituraCatalogo(true);
      throw;
    }
  }
  SomenteLeituraCatalogo(true);
}

QStringList TfrmImpTexto::Layout() const {
  if (variante_.comprimento)
    return {QStringLiteral("FIXO"), QStringLiteral("POSICAO_INICIAL"), QStringLiteral("COMPRIMENTO"),
            QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
  return {QStringLiteral("FIXO"), QStringLiteral("POSICAO"), QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")};
}

void TfrmImpTexto::CarregaPreConfiguracao() {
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
  ValidaMapeamento();
  GravaPreConfiguracao(*rxmDados, Layout(), Secao());
  alterado_ = false;
}

void TfrmImpTexto::ValidaMapeamento() {
  TemCodUF = false;
  ConfirmaEdicao(*rxmDados);
  GuardaMapa guarda(*rxmDados);
  const QString chave = DmLodvar().ChavePrimaria;
  const QString campoPosicao = variante_.comprimento ? QStringLiteral("POSICAO_INICIAL") : QStringLiteral("POSICAO");
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    const QString coluna = rxmDados->FieldByName(QStringLiteral("COLUNA")).AsString();
    if (coluna != chave && rxmDados->FieldByName(campoPosicao).AsInteger() == 0 &&
        rxmDados->FieldByName(QStringLiteral("PODE_NULO")).AsString() == QStringLiteral("NÃO") &&
        rxmDados->FieldByName(QStringLiteral("VALOR_PADRAO")).AsString().trimmed().isEmpty() &&
        rxmDados->FieldByName(QStringLiteral("FIXO")).AsString().trimmed().isEmpty())
      throw Exception(QStringLiteral("Deve-se Informar a Posição Inicial para o campo %1").arg(coluna));
    if (coluna == QLatin1String("CODUF")) TemCodUF = true;
  }
}

bool TfrmImpTexto::FormCloseQuery() {
  return PerguntaGravar(*rxmDados, alterado_, TabelaDestino, [this] { btnGravarClick(); });
}

// ---- the grid ---------------------------------------------------------------------------------------

QVariant TfrmImpTexto::griDadosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  return CorDaCelula(*this, *rxmDados, campo, linha, papel, ordenando_);
}

void TfrmImpTexto::griDadosTitleButtonClick(const QString& campo) { OrdenaMapa(*rxmDados, campo, ordenando_); }

void TfrmImpTexto::cboDlgDeParaCustomDlg() {
  if (EditaDePara(*rxmDados, *memDePara, Secao())) btnGravarClick();
}

// ---- the import -----------------------------------------------------------------------------------------

void TfrmImpTexto::PreparaInsercao(const QString& tabela) { AbreTabelaVazia(*queInserir, tabela, false); }

void TfrmImpTexto::GravaLog(const QString& texto) { DmLodvar().GravaLog(ArqLog, texto); }

void TfrmImpTexto::LogDetalhe(const QString& texto) {
  if (LogDetalhado) GravaLog(texto);
}

void TfrmImpTexto::PreparaMapa() {
  mapa_.clear();
  GuardaMapa guarda(*rxmDados);
  for (rxmDados->First(); !rxmDados->Eof(); rxmDados->Next()) {
    auto texto = [&](const char* nome) { return rxmDados->FieldByName(QString::fromLatin1(nome)).AsString(); };
    Mapa m;
    m.coluna = texto("COLUNA");
    m.tipo = texto("TIPO");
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

db::Field& TfrmImpTexto::Campo(Mapa& m) {
  if (!m.campo) m.campo = &queInserir->FieldByName(m.coluna);
  return *m.campo;
}

bool TfrmImpTexto::SemOrigem(const Mapa& m) const {
  return m.podeNulo == QLatin1String("SIM") && m.valorPadrao.isEmpty() && m.fixo.isEmpty() && m.formula.isEmpty() &&
         m.dePara.isEmpty() && m.posicao == 0 && (!variante_.comprimento || m.comprimento == 0);
}

void TfrmImpTexto::FalhaLeitura(const QString& mensagem) const {
  ui::ShowMessage(mensagem);
  throw EConvertError(mensagem);
}

QVariant TfrmImpTexto::InteiroDePara(const Mapa& m, const QString& bruto) {
  try {
    LogDetalhe(QStringLiteral("Retorno de getCellContents [%1]. Campo: %2").arg(bruto, m.coluna));
    const QString traduzido = DmLodvar().ValidaDePara(bruto, m.dePara, Secao(), m.coluna).toString();
    LogDetalhe(QStringLiteral("Retorno de dmLodvar.ValidaDePara( %1 ). Campo: %2").arg(traduzido, m.coluna));
    return QVariant(static_cast<qlonglong>(os::StrToInt(traduzido.trimmed())));
  } catch (const std::exception&) {
    throw Exception(QStringLiteral(
        "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
        "retornado é o esperado pelo campo de destino."));
  }
}

bool TfrmImpTexto::EhMenosUm(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) return v.toString().trimmed() == QLatin1String("-1");
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok && d == -1.0;
}

QString TfrmImpTexto::ComoTexto(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return os::FloatToStr(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
  }
}

void TfrmImpTexto::btnOKClick() {
  LogDetalhado = chkLog->isChecked();
  GravaLog(variante_.inicio.arg(TabelaDestino));
  ValidaMapeamento();
  PreparaInsercao(TabelaDestino);
  PreparaMapa();
  PreparaProgresso();
  const int linhasCommit = spiLinhasCommit->value();
  if (linhasCommit > 0 && linhasCommit < 200)
    FocaControle(spiLinhasCommit,
                 QStringLiteral("Valor mínimo é de 200 linhas por commit ou ZERO para gravar apenas ao final."));
  ImportaArquivo(linhasCommit);
}

void TfrmImpTexto::ImportaArquivo(int linhasCommit) {
  TDmTSI& dm = DmTSI();
  rxmDados->DisableControls();
  std::optional<ui::Ampulheta> ampulheta(std::in_place);
  frmInforma->show();
  struct Fim {
    TfrmImpTexto* d;
    std::optional<ui::Ampulheta>& ampulheta;
    ~Fim() {
      d->frmInforma->hide();
      ampulheta.reset();
      d->rxmDados->EnableControls();
      try {
        d->GravaLog(d->variante_.fim.arg(d->TabelaDestino));
      } catch (const std::exception& e) {
        ui::ShowException(e);
      }
    }
  } fim{this, ampulheta};

  LeitorLinhas leitor(ArquivoOrigem);
  dm.dba.StartTransaction();
  ContadorLinhas = 0;
  indiceMapa_ = -1;
  try {
    qint64 caracteres = 0;
    while (leitor.Proxima(LinhaAtual, caracteres)) {
      NovaLinha();
      ImportaLinha();
      ++ContadorLinhas;
      if (linhasCommit > 0 && ContadorLinhas % linhasCommit == 0) {
        dm.Commit();
        GravaLog(QStringLiteral("Gravado no banco de dados até a linha [%1]").arg(ContadorLinhas));
        dm.dba.StartTransaction();
      }
      // The insert query keeps the rows it posted; start it afresh now and
      // then so that a large file does not pile them up in memory.
      if (ContadorLinhas % 1000 == 0) {
        queInserir->Close();
        queInserir->Open();
        for (Mapa& m : mapa_) m.campo = nullptr;  // found again in the reopened query
      }
      AvancaProgresso(caracteres + 2);
      ui::ProcessMessages();
    }
    dm.Commit();
    leitor.Fecha();

    MarcaArquivoImportado(ArquivoOrigem, frmInforma);
  } catch (const std::exception& e) {
    dm.Rollback();
    QString coluna;
    if (indiceMapa_ >= 0 && indiceMapa_ < static_cast<int>(mapa_.size())) {
      coluna = mapa_[indiceMapa_].coluna;
      Protegido([&] { rxmDados->SetRecNo(indiceMapa_ + 1); });
    }
    if (EscondeAntesDeLogar()) frmInforma->hide();
    GravaLog(QStringLiteral("Erro importando linha: %1. %2 %3 - %4")
                 .arg(ContadorLinhas + 1)
                 .arg(variante_.marcaErro, Mensagem(e), coluna));
    frmInforma->hide();
    OfereceLog(linhasCommit);
    leitor.Fecha();
  }
}
