#include "commercial/noteitems/dialogs/frmImpLaudoHvi.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "platform/xlsread/XLSRead.h"
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Dialect.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

using num::Decimal;

namespace {
namespace frmImpLaudoHvi {

const char kFormatoPeso[] = "#,##0.000";

// Rótulos of the report table's fields after CONTROLE, in file order.
const char* const kRotulos[laudoHvi::kColunasFixas] = {
    "Controle/Lote", "Fardo", "Peso", "UHML", "UI", "Str", "Elg", "Mic", "Rd", "+B",
    "CG", "Mr", "Leaf", "Sfi(W)", "SCI", "CSP", "Classificação", "Lote do Fornecedor", "Safra",
    "Nome do Fornecedor"};

db::BoundValue Valor(const QVariant& v, db::FieldType tipo) {
  if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty() && tipo != db::FieldType::String))
    return {QVariant(), tipo};
  if (tipo == db::FieldType::Date || tipo == db::FieldType::DateTime) return conv::Dia(v.toDouble());
  return {v, tipo};
}

}  // namespace frmImpLaudoHvi
}  // namespace

namespace flh = frmImpLaudoHvi;

std::function<int(TfrmImpLaudoHvi&)> TfrmImpLaudoHvi::ExecutaModal = [](TfrmImpLaudoHvi& d) { return d.exec(); };

TfrmImpLaudoHvi::TfrmImpLaudoHvi(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmImpLaudoHvi"));
  setWindowTitle(QString::fromUtf8("Importação de Laudo HVI com Explosão de Lote"));
  queMLaudoHvi = new db::MemoryTable(this);
  queMLaudoHvi->setObjectName(QStringLiteral("queMLaudoHvi"));

  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* linhaArquivo = new QHBoxLayout;
  auto* lblOrigem = new QLabel(QStringLiteral("Arquivo:"), pnlCentro);
  ediOrigem = new QLineEdit(pnlCentro);
  ediOrigem->setObjectName(QStringLiteral("ediOrigem"));
  ediOrigem->setToolTip(QStringLiteral("Excel 97/2000/XP/2003 (*.xls)"));
  lblOrigem->setBuddy(ediOrigem);
  btnCarregar = new QPushButton(QStringLiteral("C&arregar Arquivo"), pnlCentro);
  btnCarregar->setObjectName(QStringLiteral("btnCarregar"));
  btnCarregar->setEnabled(false);
  linhaArquivo->addWidget(lblOrigem);
  linhaArquivo->addWidget(ediOrigem, 1);
  linhaArquivo->addWidget(btnCarregar);
  layout->addLayout(linhaArquivo);

  auto* grupo = new QGroupBox(QStringLiteral("Dados do Laudo HVI"), pnlCentro);
  auto* paineis = new QHBoxLayout(grupo);
  auto painel = [&](const char* nome) {
    auto* l = new QLabel(grupo);
    l->setObjectName(QLatin1String(nome));
    l->setFrameShape(QFrame::StyledPanel);
    paineis->addWidget(l, 1);
    return l;
  };
  panQtdeRegistros = painel("panQtdeRegistros");
  panTotalPesos = painel("panTotalPesos");
  panPesoInformado = painel("panPesoInformado");
  layout->addWidget(grupo);

  griLaudo = new QTableView(pnlCentro);
  griLaudo->setObjectName(QStringLiteral("griLaudo"));
  griLaudo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griLaudo->setModel(new db::GridModel(queMLaudoHvi, this));
  griLaudo->verticalHeader()->setDefaultSectionSize(20);
  layout->addWidget(griLaudo, 1);

  btnOK->setText(QStringLiteral("&Importar Arquivo"));
  btnOK->setMinimumWidth(btnOK->fontMetrics().horizontalAdvance(btnOK->text()) + 48);
  btnOK->setEnabled(false);
  connect(ediOrigem, &QLineEdit::textChanged, this, [this] { Protegido([this] { ediOrigemChange(); }); });
  connect(btnCarregar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCarregarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(900, 480);
  FormCreate();
}

void TfrmImpLaudoHvi::MontaTabela() {
  queMLaudoHvi->Close();
  queMLaudoHvi->FieldDefs.clear();
  auto campo = [&](const QString& nome, db::FieldType tipo, int tamanho, const QString& rotulo) {
    queMLaudoHvi->FieldDefs.push_back({nome, tipo, tamanho, false});
    return rotulo;
  };
  QStringList rotulos;
  rotulos << campo(QStringLiteral("SEQUENCIA"), db::FieldType::Integer, 0, QStringLiteral("Sequencia"))
          << campo(QStringLiteral("DTCHEGADA"), db::FieldType::Date, 0, QStringLiteral("Data de chegada"))
          << campo(QStringLiteral("CODPROD"), db::FieldType::Integer, 0, QString::fromUtf8("Código do Produto"));
  for (int c = 0; c < laudoHvi::kColunasFixas; ++c) {
    const laudoHvi::TColunaLaudo& col = laudoHvi::kColunas[c];
    int tamanho = 0;
    if (col.tipo == 'S') tamanho = c == 10 ? 4 : 20;
    if (c == 0) tamanho = dm_.TamanhoControle > 0 ? dm_.TamanhoControle : 20;
    rotulos << campo(QLatin1String(col.campo), col.tipo == 'S' ? db::FieldType::String : db::FieldType::Float,
                     tamanho, QString::fromUtf8(flh::kRotulos[c]));
  }
  for (const laudoHvi::TColunaExtra& e : extras_)
    rotulos << campo(e.nome, e.tipo, e.tipo == db::FieldType::String ? e.tamanho : 0, e.nome);
  queMLaudoHvi->Open();
  for (int i = 0; i < rotulos.size(); ++i) queMLaudoHvi->Fields(i).DisplayLabel = rotulos.at(i);
  queMLaudoHvi->FieldByName(QStringLiteral("PESO")).DisplayFormat = QLatin1String(flh::kFormatoPeso);
}

int TfrmImpLaudoHvi::Executa(qint64 nuNota, int sequencia, TDateTime dtChegada) {
  // 1. and 2.
  fardos_.clear();
  partes_.clear();
  const QList<QVariantMap> item = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CODPROD, QTDNEG, VLRTOT, BASEIPI, VLRIPI, BASEICMS, VLRICMS, BASESUBSTIT, VLRSUBST"
                     " FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  if (item.isEmpty()) throw Exception(QString::fromUtf8("Não Foi Possivel Capturar o Item para Anexar Laudo."));
  // 3.
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  dtChegada_ = dtChegada;
  codProd_ = static_cast<int>(conv::Inteiro(item.first(), "CODPROD"));
  qtdNeg_ = Decimal::De(conv::Numero(item.first(), "QTDNEG"));
  for (int v = 0; v < laudoHvi::kValoresItem; ++v)
    valores_[v] = Decimal::De(conv::Numero(item.first(), laudoHvi::kCamposValor[v]));
  PreparaTela();
  // 4.
  return ExecutaModal(*this);
}

void TfrmImpLaudoHvi::PreparaTela() {
  const QString zero = os::FormatFloat(QLatin1String(flh::kFormatoPeso), 0);
  panQtdeRegistros->setText(QStringLiteral("  Quantidade de Registros: ") + zero);
  panTotalPesos->setText(QStringLiteral("  Total de Pesos: ") + zero);
  panPesoInformado->setText(QStringLiteral("  Peso Informado: ") +
                            os::FormatFloat(QLatin1String(flh::kFormatoPeso), qtdNeg_.Valor()));
}

void TfrmImpLaudoHvi::ediOrigemChange() {
  PreparaTela();
  btnOK->setEnabled(false);
  partes_.clear();
  QString nome = ediOrigem->text();
  if (nome.contains(QLatin1Char('"'))) {
    nome.remove(QLatin1Char('"'));
    const QSignalBlocker bloqueio(ediOrigem);
    ediOrigem->setText(nome);
  }
  btnCarregar->setEnabled(!nome.trimmed().isEmpty() && QFileInfo(nome).isFile());
}

void TfrmImpLaudoHvi::btnCarregarClick() {
  btnOK->setEnabled(false);
  partes_.clear();
  fardos_.clear();
  // 3.
  const QString arquivo = ediOrigem->text().trimmed();
  if (arquivo.isEmpty()) {
    ediOrigem->setFocus();
    throw Exception(QString::fromUtf8("Escolha o arquivo para importação."));
  }
  // 1. and 4. The user columns of TGFHVI, as the catalogue lists them.
  extras_ = laudoHvi::ColunasExtras(dm_.dba);
  MontaTabela();
  xlsread::TXLSRead xls;
  xls.FileName = arquivo;
  xls.Open();
  laudoHvi::ValidaEstrutura(xls, extras_);
  // 5.
  fardos_ = laudoHvi::LeFardos(xls, extras_);
  xls.Close();
  totalPesos_ = Decimal();
  std::vector<Decimal> pesos;
  for (const laudoHvi::TFardoHvi& f : fardos_) {
    totalPesos_ += f.peso;
    pesos.push_back(f.peso);
  }
  panQtdeRegistros->setText(QStringLiteral("  Quantidade de Registros: ") + QString::number(fardos_.size()));
  panTotalPesos->setText(QStringLiteral("  Total de Pesos: ") +
                         os::FormatFloat(QLatin1String(flh::kFormatoPeso), totalPesos_.Valor()));
  // 6.
  const bool difere = totalPesos_.Arredonda(6) != qtdNeg_.Arredonda(6);
  const QString cor = difere ? QStringLiteral("color: red;") : QStringLiteral("color: black;");
  panTotalPesos->setStyleSheet(cor);
  panPesoInformado->setStyleSheet(cor);
  if (difere) throw Exception(QString::fromUtf8("Soma da qtde de pesos do laudo é Diferente do Item da NF."));
  // 7. The explosion, against the note's greatest sequence as it is now
  // (read again when the import writes).
  const int ultima = static_cast<int>(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota_))
          .toLongLong());
  partes_ = laudoHvi::DivideItemHvi(pesos, qtdNeg_, valores_, sequencia_, ultima);
  queMLaudoHvi->DisableControls();
  for (size_t i = 0; i < fardos_.size(); ++i) {
    const laudoHvi::TFardoHvi& f = fardos_[i];
    queMLaudoHvi->Append();
    queMLaudoHvi->FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(partes_[i].sequencia);
    queMLaudoHvi->FieldByName(QStringLiteral("DTCHEGADA")).SetAsDateTime(dtChegada_);
    queMLaudoHvi->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd_);
    for (int c = 0; c < laudoHvi::kColunasFixas; ++c)
      queMLaudoHvi->FieldByName(QLatin1String(laudoHvi::kColunas[c].campo)).SetValue(f.valores[c]);
    for (size_t k = 0; k < extras_.size(); ++k) queMLaudoHvi->FieldByName(extras_[k].nome).SetValue(f.extras.at(k));
    queMLaudoHvi->Post();
  }
  queMLaudoHvi->First();
  queMLaudoHvi->EnableControls();
  btnOK->setEnabled(true);
}

void TfrmImpLaudoHvi::btnOKClick() {
  if (partes_.empty()) return;
  ImportarArquivo();
  accept();
}

void TfrmImpLaudoHvi::ImportarArquivo() {
  // Every write of the import in one transaction: a failure anywhere
  // leaves the note's items, taxes, links and reports as they were.
  db::Transaction t(dm_.dba);
  ConfereItem();
  // 1. and 2. and 3.1: refused before anything is written.
  ValidaControleNaEst();
  if (dm_.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFHVI WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(sequencia_)}})
          .toLongLong() > 0)
    throw Exception(QString::fromUtf8("Erro já foi importado um laudo HVI com está NF e Item."));
  for (const laudoHvi::TFardoHvi& f : fardos_)
    if (dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFHVI WHERE CONTROLE = :CONTROLE AND CODPROD = :CODPROD"),
                         {{QStringLiteral("CONTROLE"), conv::Txt(f.controle)},
                          {QStringLiteral("CODPROD"), conv::Int(codProd_)}})
            .toLongLong() > 0)
      throw Exception(QString::fromUtf8("Erro de Integridade, Já existe um registro com este código de produto é Controle."));
  // 3.2, 3.3, 4. and 5.
  AtualizaTGFITE();
  GravaTGFHVI();
  AtualizaTGFDIN();
  AtualizaTGFVAR();
  t.Commit();
}

void TfrmImpLaudoHvi::ConfereItem() {
  // The note's header is locked so that the new sequences are the note's
  // own, and the item is read again: the explosion is made of what is
  // stored now, not of what the dialog saw when it opened.
  dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") +
                          dm_.dba.GetDialect().RowLockSql(),
                      conv::Nota(nuNota_));
  const QList<QVariantMap> item = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT QTDNEG, VLRTOT, BASEIPI, VLRIPI, BASEICMS, VLRICMS, BASESUBSTIT, VLRSUBST"
                     " FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia_)}});
  if (item.isEmpty())
    throw Exception(QString::fromUtf8("Erro na localização do item, na hora de alterar da TGFITE."));
  qtdNeg_ = Decimal::De(conv::Numero(item.first(), "QTDNEG"));
  if (totalPesos_.Arredonda(6) != qtdNeg_.Arredonda(6))
    throw Exception(QString::fromUtf8("Soma da qtde de pesos do laudo é Diferente do Item da NF."));
  for (int v = 0; v < laudoHvi::kValoresItem; ++v)
    valores_[v] = Decimal::De(conv::Numero(item.first(), laudoHvi::kCamposValor[v]));
  const int ultima = static_cast<int>(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota_))
          .toLongLong());
  std::vector<Decimal> pesos;
  for (const laudoHvi::TFardoHvi& f : fardos_) pesos.push_back(f.peso);
  partes_ = laudoHvi::DivideItemHvi(pesos, qtdNeg_, valores_, sequencia_, ultima);
}

void TfrmImpLaudoHvi::ValidaControleNaEst() {
  // One bound parameter per internal number: the file's texts never
  // become SQL.
  QStringList marcas;
  conv::Binds binds{{QStringLiteral("CODPROD"), conv::Int(codProd_)}};
  for (size_t i = 0; i < fardos_.size(); ++i) {
    const QString nome = QStringLiteral("C%1").arg(i);
    marcas << QLatin1Char(':') + nome;
    binds.append({nome, conv::Txt(fardos_[i].controle)});
  }
  if (marcas.isEmpty()) return;
  const QVariantList achados = dm_.dba.SelectColumn(
      QStringLiteral("SELECT CONTROLE FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE IN (") +
          marcas.join(QLatin1Char(',')) + QLatin1Char(')'),
      binds);
  if (achados.isEmpty()) return;
  QStringList lista;
  for (const QVariant& v : achados)
    if (!lista.contains(v.toString())) lista << v.toString();
  throw Exception(QString::fromUtf8("Já existe estoque com este(s) controle(s): ") + QStringLiteral("\r\n") +
                  lista.join(QStringLiteral(", ")));
}

void TfrmImpLaudoHvi::AtualizaTGFITE() {
  db::Query itens(nullptr, &dm_.dba);
  itens.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA")};
  itens.RequestLive = true;
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  itens.Open();
  for (size_t i = 0; i < partes_.size(); ++i) {
    const laudoHvi::TParteItem& p = partes_[i];
    if (!LocalizaRegistro(itens, QStringLiteral("SEQUENCIA"), sequencia_))
      throw Exception(QString::fromUtf8("Erro na localização do item, na hora de alterar da TGFITE."));
    if (p.sequencia == sequencia_) {
      itens.Edit();
    } else {
      DuplicaRegistro(itens);
      itens.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
      itens.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(p.sequencia);
    }
    itens.FieldByName(QStringLiteral("CONTROLE")).SetAsString(fardos_[i].controle);
    itens.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(p.peso.Valor());
    for (int v = 0; v < laudoHvi::kValoresItem; ++v)
      itens.FieldByName(QLatin1String(laudoHvi::kCamposValor[v])).SetAsFloat(p.valores[v].Valor());
    itens.Post();
  }
}

void TfrmImpLaudoHvi::GravaTGFHVI() {
  QStringList colunas{QStringLiteral("NUNOTA"), QStringLiteral("SEQUENCIA"), QStringLiteral("DTCHEGADA"),
                      QStringLiteral("CODPROD")};
  for (int c = 0; c < laudoHvi::kColunasFixas; ++c) colunas << QLatin1String(laudoHvi::kColunas[c].colunaHvi);
  // The user columns' names come from the database's own catalogue.
  for (const laudoHvi::TColunaExtra& e : extras_) colunas << e.nome;
  QStringList marcas;
  for (int i = 0; i < colunas.size(); ++i) marcas << QStringLiteral(":P%1").arg(i);
  const QString sql = QStringLiteral("INSERT INTO TGFHVI (") + colunas.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  for (size_t i = 0; i < fardos_.size(); ++i) {
    const laudoHvi::TFardoHvi& f = fardos_[i];
    QList<db::BoundValue> valores{conv::Int(nuNota_), conv::Int(partes_[i].sequencia), conv::Dia(dtChegada_),
                                  conv::Int(codProd_)};
    for (int c = 0; c < laudoHvi::kColunasFixas; ++c)
      valores << flh::Valor(f.valores[c],
                            laudoHvi::kColunas[c].tipo == 'S' ? db::FieldType::String : db::FieldType::Float);
    for (size_t k = 0; k < extras_.size(); ++k) valores << flh::Valor(f.extras.at(k), extras_[k].tipo);
    conv::Binds binds;
    for (int p = 0; p < valores.size(); ++p) binds.append({QStringLiteral("P%1").arg(p), valores.at(p)});
    dm_.dba.ExecSQL(sql, binds);
  }
}

void TfrmImpLaudoHvi::AtualizaTGFDIN() {
  db::Query din(nullptr, &dm_.dba);
  din.SQL = {QStringLiteral("SELECT * FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  din.RequestLive = true;
  din.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  din.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  din.Open();
  static const char* const kCampos[] = {"BASE", "BASERED", "VLRREPRED", "VALOR", "VLRCRED"};
  struct Linha {
    qint64 codImp, codInc;
    std::vector<Decimal> valores;
  };
  std::vector<Linha> linhas;
  for (din.First(); !din.Eof(); din.Next()) {
    Linha l{conv::Inteiro(din, "CODIMP"), conv::Inteiro(din, "CODINC"), {}};
    for (const char* c : kCampos) l.valores.push_back(Decimal::De(conv::NumeroOpcional(din, c)));
    linhas.push_back(std::move(l));
  }
  std::vector<Decimal> pesos;
  for (const laudoHvi::TParteItem& p : partes_) pesos.push_back(p.peso);
  const int resto = laudoHvi::IndiceResto(pesos);
  const QStringList chave{QStringLiteral("SEQUENCIA"), QStringLiteral("CODIMP"), QStringLiteral("CODINC")};
  for (const Linha& l : linhas) {
    const auto rateio = laudoHvi::RateiaPorPeso(pesos, qtdNeg_, l.valores, resto, 2);
    for (size_t i = 0; i < partes_.size(); ++i) {
      if (!din.Locate(chave, {sequencia_, l.codImp, l.codInc}))
        throw Exception(QString::fromUtf8("Erro não foi possivel localizar o registro original na TGFDIN."));
      if (partes_[i].sequencia == sequencia_) {
        din.Edit();
      } else {
        DuplicaRegistro(din);
        din.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
        din.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(partes_[i].sequencia);
        din.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(l.codImp);
        din.FieldByName(QStringLiteral("CODINC")).SetAsInteger(l.codInc);
      }
      for (int v = 0; v < 5; ++v) din.FieldByName(QLatin1String(kCampos[v])).SetAsFloat(rateio[i][v].Valor());
      din.Post();
    }
  }
}

void TfrmImpLaudoHvi::AtualizaTGFVAR() {
  // Every link of the item to another note's item is shared by weight (the
  // bales serve the order in proportion to what they weigh).
  db::Query var(nullptr, &dm_.dba);
  var.SQL = {QStringLiteral("SELECT * FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                            " AND NUNOTAORIG <> NUNOTA")};
  var.RequestLive = true;
  var.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  var.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  var.Open();
  struct Ligacao {
    qint64 nuNotaOrig, seqOrig;
    Decimal atendida;
  };
  std::vector<Ligacao> ligacoes;
  for (var.First(); !var.Eof(); var.Next())
    ligacoes.push_back({conv::Inteiro(var, "NUNOTAORIG"), conv::Inteiro(var, "SEQUENCIAORIG"),
                        Decimal::De(conv::NumeroOpcional(var, "QTDATENDIDA"))});
  std::vector<Decimal> pesos;
  for (const laudoHvi::TParteItem& p : partes_) pesos.push_back(p.peso);
  const int resto = laudoHvi::IndiceResto(pesos);
  const QStringList chave{QStringLiteral("SEQUENCIA"), QStringLiteral("NUNOTAORIG"), QStringLiteral("SEQUENCIAORIG")};
  for (const Ligacao& l : ligacoes) {
    const auto rateio = laudoHvi::RateiaPorPeso(pesos, qtdNeg_, {l.atendida}, resto, 6);
    Decimal soma;
    for (const auto& r : rateio) soma += r[0];
    if (soma.Arredonda(6) != l.atendida.Arredonda(6))
      throw Exception(QString::fromUtf8("Erro no calculo de Explosão da TGFVAR."));
    for (size_t i = 0; i < partes_.size(); ++i) {
      if (!var.Locate(chave, {sequencia_, l.nuNotaOrig, l.seqOrig}))
        throw Exception(QString::fromUtf8("Erro não foi possivel localizar o registro original na TGFVAR."));
      if (partes_[i].sequencia == sequencia_) {
        var.Edit();
      } else {
        DuplicaRegistro(var);
        var.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
        var.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(partes_[i].sequencia);
        var.FieldByName(QStringLiteral("NUNOTAORIG")).SetAsInteger(l.nuNotaOrig);
        var.FieldByName(QStringLiteral("SEQUENCIAORIG")).SetAsInteger(l.seqOrig);
      }
      var.FieldByName(QStringLiteral("QTDATENDIDA")).SetAsFloat(rateio[i][0].Valor());
      var.Post();
    }
  }
}
