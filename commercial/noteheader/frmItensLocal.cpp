#include "commercial/noteheader/frmItensLocal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include <QStyle>
#include <QStyledItemDelegate>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dbControle.h"
#include "base/hierarquia.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "commercial/notes/escritaForcada.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/paramComerciais.h"
#include "platform/os/Regional.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

bool ModoListaItensLocal(int usaLisCtrlG, const QString& tipMov) {
  const QString t = tipMov.trimmed();
  if (t.size() != 1) return false;
  switch (usaLisCtrlG) {
    case 1: return QStringLiteral("CEO").contains(t);
    case 2: return QStringLiteral("DPV").contains(t);
    case 3: return QStringLiteral("CDEOPV").contains(t);
    default: return false;
  }
}

TCamposEditaveisLocal CamposEditaveisItensLocal(const QString& tipLancNota, bool compra, const QString& tipMov) {
  const QString t = tipLancNota.trimmed();
  auto em = [&t](const char* letras) { return t.size() == 1 && QLatin1String(letras).contains(t.at(0)); };
  TCamposEditaveisLocal c;
  c.qtdNeg = em("QAV") || compra;
  c.vlrUnit = em("UA") || compra || tipMov.trimmed() == QLatin1String("T");
  c.vlrTot = em("TV") || compra;
  return c;
}

QString MensagemItensGerados(int gerados, int naoGerados) {
  if (gerados == 0)
    return QString::fromUtf8("Nenhum item foi gerado.\rVerifique a \"Quantidade\" e o \"Valor unitário\".");
  QString m = QString::number(gerados) +
              (gerados == 1 ? QStringLiteral(" item foi gerado.") : QStringLiteral(" itens foram gerados."));
  if (naoGerados > 0)
    m += QLatin1Char('\r') + QString::number(naoGerados) +
         (naoGerados == 1
              ? QString::fromUtf8(" item não foi gerado, verifique a quantidade e o valor unitário.")
              : QString::fromUtf8(" itens não foram gerados, verifique a quantidade e o valor unitário."));
  return m;
}

std::function<int(TfrmItensLocal&)> TfrmItensLocal::ExecutaModal = [](TfrmItensLocal& d) { return d.exec(); };

namespace {
namespace frmItensLocal {
const QString kQtd = QStringLiteral("QTDNEG"), kUnit = QStringLiteral("VLRUNIT"), kTot = QStringLiteral("VLRTOT");
const QString kControle = QStringLiteral("CONTROLE");

// The date editor of a grid cell: the calendar button opens the modal
// calendar pop-up.
class EditorDataControle : public TCalendarioEdit {
 public:
  using TCalendarioEdit::TCalendarioEdit;
  void AbreCalendario() override { EscolheDataCalendario(this); }
};

// The CONTROLE column's editor follows the product's control kind.
class DelegadoControle : public QStyledItemDelegate {
 public:
  DelegadoControle(TfrmItensLocal* dono, QObject* pai) : QStyledItemDelegate(pai), dono_(dono) {}

  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    if (EhControle(indice))
      if (QWidget* e = dono_->CriaEditorControle(pai)) return e;
    return QStyledItemDelegate::createEditor(pai, opcao, indice);
  }
  void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
    if (!EhControle(indice)) {
      QStyledItemDelegate::setEditorData(editor, indice);
      return;
    }
    const QString texto = indice.data(Qt::EditRole).toString();
    if (auto* lista = qobject_cast<QComboBox*>(editor)) {
      int achado = -1;
      for (int i = 0; i < lista->count() && achado < 0; ++i)
        if (lista->itemData(i).isValid() && lista->itemData(i).toString() == texto.trimmed()) achado = i;
      if (achado < 0) achado = lista->findText(texto);
      lista->setCurrentIndex(achado);
    } else if (auto* data = dynamic_cast<TCalendarioEdit*>(editor)) {
      data->setText(texto.trimmed());
    } else {
      QStyledItemDelegate::setEditorData(editor, indice);
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override {
    if (!EhControle(indice)) {
      QStyledItemDelegate::setModelData(editor, modelo, indice);
    } else if (auto* lista = qobject_cast<QComboBox*>(editor)) {
      if (lista->currentIndex() < 0) return;
      const QVariant chave = lista->currentData();
      modelo->setData(indice, chave.isValid() ? chave.toString() : lista->currentText());
    } else if (auto* data = dynamic_cast<TCalendarioEdit*>(editor)) {
      modelo->setData(indice, data->TemConteudo() ? data->Texto() : QString());
    } else {
      QStyledItemDelegate::setModelData(editor, modelo, indice);
    }
  }

 private:
  bool EhControle(const QModelIndex& indice) const {
    const db::Field* f = dono_->griItens->CampoDaColuna(indice.column());
    return f && f->FieldName() == kControle;
  }
  TfrmItensLocal* dono_;
};
}  // namespace frmItensLocal
}  // namespace

TfrmItensLocal::TfrmItensLocal(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmItensLocal"));
  setWindowTitle(QString::fromUtf8("Digitação de Itens por Local/Controle"));
  CarregarParamComerciais();
  const QString local = ParamComerciais.DescrLocal;
  setWindowTitle(QStringLiteral("Lançamento por Grade(") + local + QStringLiteral("/Controle)"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("C&onfirmar"));
  btnCancela->setText(QStringLiteral("Sai&r"));
  usaLisCtrlG_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("USALISCTRLG")));
  utilizaLocal_ = dm.ParamLogico(QStringLiteral("UTILIZALOCAL")) == QLatin1String("S");
  custoPorCont_ = dm.ParamLogico(QStringLiteral("CUSTOPORCONT")) == QLatin1String("S");

  queTGFEST = new db::Query(this, &dm.dba);
  queTGFEST->setObjectName(QStringLiteral("queTGFEST"));
  queTGFEST->SQL = QStringList{
      QStringLiteral("SELECT DISTINCT"), QStringLiteral("EST.CODPROD, EST.CONTROLE, EST.CODLOCAL, LOC.DESCRLOCAL,"),
      QStringLiteral("EST.ESTMIN AS QTDNEG,"), QStringLiteral("EST.ESTMAX AS VLRUNIT,"),
      QStringLiteral("EST.RESERVADO AS VLRTOT"), QStringLiteral("FROM TGFEST EST, TGFLOC LOC"),
      QStringLiteral("WHERE EST.ATIVO = 'S'"), QStringLiteral("AND (:CODEMP = 0 OR EST.CODEMP = :CODEMP)"),
      QStringLiteral("AND EST.CODPROD = :CODPROD"), QStringLiteral("AND (:CODLOCAL = 0 OR EST.CODLOCAL = :CODLOCAL)"),
      QStringLiteral("AND (:CONTROLE = ' ' OR EST.CONTROLE = :CONTROLE)"),
      QStringLiteral("AND EST.CODLOCAL = LOC.CODLOCAL"), QStringLiteral("ORDER BY EST.CODLOCAL, EST.CONTROLE")};
  // An update object without statements: the grid never writes back.
  queTGFEST->UpdateObject = new db::UpdateSQL(this);
  queTGFEST->SetCachedUpdates(true);
  queTGFEST->BeforeInsert = [this](db::DataSet&) {
    if (!gerandoLista_) throw EAbort();
  };
  queTGFEST->AfterOpen = [this, local](db::DataSet& q) {
    q.FieldByName(QStringLiteral("CODPROD")).Visible = false;
    struct Coluna {
      const char* nome;
      QString titulo;
      bool leitura;
    };
    const Coluna colunas[] = {{"CODLOCAL", QStringLiteral("Cód.") + local, true},
                              {"DESCRLOCAL", local, true},
                              {"CONTROLE", QStringLiteral("Controle"), false},
                              {"QTDNEG", QStringLiteral("Quantidade"), false},
                              {"VLRUNIT", QString::fromUtf8("Valor Unitário"), false},
                              {"VLRTOT", QStringLiteral("QTD x VLR"), false}};
    for (const Coluna& c : colunas) {
      db::Field& f = q.FieldByName(QLatin1String(c.nome));
      f.DisplayLabel = c.titulo;
      f.ReadOnly = c.leitura;
    }
    db::Field& codLocal = q.FieldByName(QStringLiteral("CODLOCAL"));
    codLocal.OnGetText = [this](const db::Field& f, QString& texto, bool) {
      texto = f.IsNull() ? QString()
                         : FormataCodigoHierarquico(f.AsInteger(), dm_.HierLocal.Largura, dm_.HierLocal.Mascara);
    };
    codLocal.OnChange = [this](db::Field& f) { LocalDaLinha(f); };
    db::Field& controle = q.FieldByName(frmItensLocal::kControle);
    controle.DisplayWidth = 11;
    dm_.AjustaTamanhoControle(controle);
    q.FieldByName(frmItensLocal::kQtd).DisplayFormat = MascaraDecimais(static_cast<int>(ProdutoNum("DECQTD")));
    q.FieldByName(frmItensLocal::kUnit).DisplayFormat = MascaraDecimais(static_cast<int>(ProdutoNum("DECVLR")));
    q.FieldByName(frmItensLocal::kTot).DisplayFormat = QStringLiteral("#,##0.00");
    for (const QString& n : {frmItensLocal::kQtd, frmItensLocal::kUnit, frmItensLocal::kTot})
      q.FieldByName(n).OnChange = [this](db::Field& f) { Recalcula(f); };
    // An empty quantity changes nothing; an unreadable total is ignored.
    q.FieldByName(frmItensLocal::kQtd).OnSetText = [](db::Field& f, const QString& texto) {
      if (!texto.trimmed().isEmpty()) f.SetAsFloat(os::StrToFloat(texto.trimmed()));
    };
    q.FieldByName(frmItensLocal::kTot).OnSetText = [](db::Field& f, const QString& texto) {
      double v = 0;
      if (os::TryStrToFloat(texto.trimmed(), v)) f.SetAsFloat(v);
    };
  };

  queTGFPRO = new db::Query(this, &dm.dba);
  queTGFPRO->setObjectName(QStringLiteral("queTGFPRO"));
  queTGFPRO->SQL = QStringList{
      QStringLiteral("SELECT CODPROD, DESCRPROD, TIPLANCNOTA, DECQTD, DECVLR, TIPCONTEST, TITCONTEST, CODMOEDA,"),
      QStringLiteral("AGRUPMIN, USALOCAL, LISCONTEST FROM TGFPRO WHERE CODPROD = :CODPROD")};

  quelTGFLOC = new db::Query(this, &dm.dba);
  quelTGFLOC->setObjectName(QStringLiteral("quelTGFLOC"));
  sqlLocais_ = QStringList{QStringLiteral("SELECT DISTINCT DESCRLOCAL AS LOONOME, LOC.CODLOCAL"),
                           QStringLiteral("FROM"),
                           QStringLiteral("TGFLOC LOC,"),
                           QStringLiteral("TGFEST EST"),
                           QStringLiteral("WHERE LOC.ANALITICO = 'S'"),
                           QStringLiteral("AND LOC.ATIVO = 'S'"),
                           QStringLiteral("AND EST.CODLOCAL = LOC.CODLOCAL"),
                           QStringLiteral("AND EST.CODEMP = :CODEMP"),
                           QStringLiteral("AND EST.CODPROD = :CODPROD"),
                           QStringLiteral("ORDER BY 1")};
  quelTGFLOC->SQL = sqlLocais_;

  queControle = new db::Query(this, &dm.dba);
  queControle->setObjectName(QStringLiteral("queControle"));
  queControle->SQL = QStringList{QStringLiteral("SELECT DISTINCT CONTROLE FROM TGFEST"),
                                 QStringLiteral("WHERE CODPROD = :CODPROD"),
                                 QStringLiteral("AND (:CODEMP = 0 OR CODEMP = :CODEMP)"),
                                 QStringLiteral("AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL)"),
                                 QStringLiteral("ORDER BY CONTROLE")};

  quelTGFPar = new db::Query(this, &dm.dba);
  quelTGFPar->setObjectName(QStringLiteral("quelTGFPar"));
  quelTGFPar->SQL = QStringList{QStringLiteral("SELECT NOMEPARC AS LOONOME, CODPARC FROM TGFPAR"),
                                QStringLiteral("ORDER BY NOMEPARC")};

  PesProduto = new TPesqEdit(pnlCentro);
  PesProduto->setObjectName(QStringLiteral("PesProduto"));
  PesProduto->SetListTableDLG(DmEst().quelTGFPRO);
  PesProduto->LookupField = QStringLiteral("CODPROD");
  edtDescrProd = new QLineEdit(pnlCentro);
  edtDescrProd->setObjectName(QStringLiteral("edtDescrProd"));
  edtDescrProd->setReadOnly(true);
  edtDescrProd->setFocusPolicy(Qt::NoFocus);
  lblLocal = new QLabel(local + QStringLiteral(": "), pnlCentro);
  lblLocal->setObjectName(QStringLiteral("lblLocal"));
  pesLocal = new TPesqEdit(pnlCentro);
  pesLocal->setObjectName(QStringLiteral("pesLocal"));
  pesLocal->SetListTableDLG(quelTGFLOC);
  pesLocal->LookupField = QStringLiteral("CODLOCAL");
  lblControle = new QLabel(QStringLiteral("Controle:"), pnlCentro);
  lblControle->setObjectName(QStringLiteral("lblControle"));
  edControle = new TPesqEdit(pnlCentro);
  edControle->setObjectName(QStringLiteral("edControle"));
  edControle->SetListTableDLG(queControle);
  edControle->LookupField = frmItensLocal::kControle;
  cbxControle = new QComboBox(pnlCentro);
  cbxControle->setObjectName(QStringLiteral("cbxControle"));
  pesParceiro = new TPesqDuplo(pnlCentro);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  pesParceiro->SetLookupField(QStringLiteral("CODPARC"));
  pesParceiro->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesParceiro->SetLookUpSource(quelTGFPar);
  pesParceiro->SetListTableDLG(quelTGFPar);
  edData = new frmItensLocal::EditorDataControle(pnlCentro);
  edData->setObjectName(QStringLiteral("edData"));
  edLote = new QLineEdit(pnlCentro);
  edLote->setObjectName(QStringLiteral("edLote"));
  edTexto = new QLineEdit(pnlCentro);
  edTexto->setObjectName(QStringLiteral("edTexto"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCentro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this));
  griItens = new TTovGrade(pnlCentro);
  griItens->setObjectName(QStringLiteral("griItens"));
  griItens->SetDataSet(queTGFEST);
  griItens->setItemDelegate(new frmItensLocal::DelegadoControle(this, griItens));
  // Columns in the order location, name, control, quantity, unit value,
  // total, whatever the order of the query's columns.
  connect(griItens->model(), &QAbstractItemModel::modelReset, this, [this] { OrdenaColunas(); });

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(8, 8, 8, 8);
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(QStringLiteral("Produto:"), pnlCentro), 0, 0);
  grade->addWidget(PesProduto, 0, 1);
  grade->addWidget(edtDescrProd, 0, 2);
  grade->addWidget(lblLocal, 1, 0);
  grade->addWidget(pesLocal, 1, 1);
  grade->addWidget(lblControle, 2, 0);
  auto* filtros = new QHBoxLayout;
  for (QWidget* w : FiltrosNaOrdem()) filtros->addWidget(w);
  filtros->addStretch(1);
  grade->addLayout(filtros, 2, 1, 1, 2);
  grade->addWidget(btnAplicar, 2, 3);
  grade->setColumnStretch(2, 1);
  coluna->addLayout(grade);
  coluna->addWidget(griItens, 1);
  for (QWidget* w : FiltrosNaOrdem()) w->hide();
  lblControle->hide();
  if (!custoPorCont_) {
    // Cost is not kept per control: the control lookup is offered from the
    // start, over the control list.
    lblControle->show();
    edControle->show();
    queControle->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(0);
    queControle->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(0);
    queControle->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
    queControle->Open();
  }

  connect(PesProduto, &QLineEdit::editingFinished, this, [this] { Protegido([this] { LocalizaProduto(); }); });
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(680, 420);
  FormCreate();
  // "Sai&r" closes: its image replaces the base's cancel image.
  btnCancela->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton, nullptr, this));
}

void TfrmItensLocal::OrdenaColunas() {
  QHeaderView* h = griItens->horizontalHeader();
  int visual = 0;
  for (const char* nome : {"CODLOCAL", "DESCRLOCAL", "CONTROLE", "QTDNEG", "VLRUNIT", "VLRTOT"})
    for (int c = 0; c < griItens->model()->columnCount(); ++c)
      if (griItens->CampoDaColuna(c)->FieldName() == QLatin1String(nome)) {
        h->moveSection(h->visualIndex(c), visual++);
        break;
      }
}

QList<QWidget*> TfrmItensLocal::FiltrosNaOrdem() const {
  return {edControle, cbxControle, pesParceiro, edData, edLote, edTexto};
}

QString TfrmItensLocal::Produto(const char* campo) const {
  return queTGFPRO->Active() && !queTGFPRO->Eof() ? queTGFPRO->FieldByName(QLatin1String(campo)).AsString()
                                                  : QString();
}
double TfrmItensLocal::ProdutoNum(const char* campo) const {
  return queTGFPRO->Active() && !queTGFPRO->Eof() ? queTGFPRO->FieldByName(QLatin1String(campo)).AsFloat() : 0;
}

QStringList TfrmItensLocal::LinhasLista() const {
  QStringList r;
  for (const QString& l : Produto("LISCONTEST").split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
    if (!l.trimmed().isEmpty()) r << l;
  return r;
}

QString TfrmItensLocal::TextoFiltro(QWidget* editor) const {
  if (editor == cbxControle) return cbxControle->currentText();
  if (editor == pesParceiro) return pesParceiro->Text();
  if (editor == edData) return edData->TemConteudo() ? edData->Texto() : QString();
  if (auto* e = qobject_cast<QLineEdit*>(editor)) return e->text();
  return QString();
}

void TfrmItensLocal::EscreveFiltro(QWidget* editor, const QString& filtro) {
  const QString t = filtro.trimmed();
  if (editor == cbxControle) cbxControle->setCurrentText(t);
  else if (editor == pesParceiro) pesParceiro->SetText(t);
  else if (editor == edData) edData->setText(t);
  else if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(t);
}

void TfrmItensLocal::FechaGrade() {
  if (queTGFEST->Active()) queTGFEST->CancelUpdates();
  queTGFEST->Close();
  preparada_ = false;
}

void TfrmItensLocal::AbreGrade(int codProd) {
  FechaGrade();
  queTGFEST->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
  queTGFEST->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queTGFEST->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocalFiltro_);
  queTGFEST->ParamByName(frmItensLocal::kControle).SetAsString(controleFiltro_);
  queTGFEST->Open();
}

void TfrmItensLocal::LancaItens(int codEmp, int codExec, db::DataSet* itens, db::DataSet* cabecalho,
                                db::DataSet* top, db::DataSet* negociacao, const QString& tipMov, bool compra) {
  PesProduto->clear();
  edtDescrProd->clear();
  pesLocal->clear();
  edControle->clear();
  cbxControle->clear();
  pesParceiro->SetText(QString());
  edData->clear();
  edLote->clear();
  edTexto->clear();
  FechaGrade();
  queTGFPRO->Close();
  quelTGFLOC->Close();
  codLocalFiltro_ = 0;
  controleFiltro_ = QStringLiteral(" ");
  codEmp_ = codEmp;
  codExec_ = codExec;
  itens_ = itens;
  cabecalho_ = cabecalho;
  top_ = top;
  negociacao_ = negociacao;
  tipMov_ = tipMov;
  compra_ = compra;
  modoLista_ = ModoListaItensLocal(usaLisCtrlG_, tipMov);
  btnOK->setEnabled(codEmp != 0);
  ExecutaModal(*this);
}

void TfrmItensLocal::LocalizaProduto() {
  FechaGrade();
  const QString texto = PesProduto->text().trimmed();
  if (texto.isEmpty()) return;
  bool ok = false;
  const int codProd = texto.toInt(&ok);
  queTGFPRO->Close();
  queTGFPRO->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(ok ? codProd : -1);
  queTGFPRO->Open();
  DmEst().AbreProduto(texto);
  // The new product's stock rows under the previous filters; "A&plicar"
  // prepares them.
  AbreGrade(ok ? codProd : -1);
  edtDescrProd->setText(Produto("DESCRPROD"));
  pesLocal->setEnabled(true);
  quelTGFLOC->Close();
  quelTGFLOC->SQL = sqlLocais_;
  if (modoLista_ && Produto("TIPCONTEST").trimmed() == QLatin1String("S")) {
    if (utilizaLocal_ && ok && CriarDmProd().UsaLocal(codProd)) {
      // Every active analytic location is offered.
      QStringList sql;
      for (const QString& l : sqlLocais_) {
        if (l == QLatin1String("AND EST.CODLOCAL = LOC.CODLOCAL") || l == QLatin1String("AND EST.CODEMP = :CODEMP") ||
            l == QLatin1String("AND EST.CODPROD = :CODPROD") || l == QLatin1String("TGFEST EST"))
          continue;
        sql << (l == QLatin1String("TGFLOC LOC,") ? QStringLiteral("TGFLOC LOC") : l);
      }
      quelTGFLOC->SQL = sql;
      quelTGFLOC->Open();
    } else {
      pesLocal->setEnabled(false);
      pesLocal->clear();
    }
  } else {
    quelTGFLOC->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
    quelTGFLOC->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(ok ? codProd : -1);
    quelTGFLOC->Open();
  }
}

void TfrmItensLocal::ConfiguraControle() {
  for (QWidget* w : FiltrosNaOrdem()) w->hide();
  lblControle->hide();
  editorFiltro_ = nullptr;
  db::Field* controle = queTGFEST->Active() ? &queTGFEST->FieldByName(frmItensLocal::kControle) : nullptr;
  if (controle) {
    controle->ReadOnly = false;
    controle->Visible = true;
  }
  if (!ParamComerciais.UtilizaControle) {
    if (controle) {
      controle->Visible = false;
      controle->ReadOnly = true;
    }
    return;
  }
  const QString tip = Produto("TIPCONTEST").trimmed();
  const QString titulo = Produto("TITCONTEST").trimmed();
  QString caption = QStringLiteral("Controle");
  if (tip == QLatin1String("E")) {
    editorFiltro_ = edTexto;
    caption = titulo.isEmpty() ? QString::fromUtf8("Série") : titulo;
  } else if (tip == QLatin1String("I")) {
    editorFiltro_ = edTexto;
    caption = titulo.isEmpty() ? QStringLiteral("Controle") : titulo;
  } else if (tip == QLatin1String("L")) {
    editorFiltro_ = edLote;
    caption = QStringLiteral("Lote");
  } else if (tip == QLatin1String("N")) {
    editorFiltro_ = edControle;
    queControle->Close();
    queControle->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp_);
    queControle->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(pesLocal->text().trimmed().toInt());
    queControle->ParamByName(QStringLiteral("CODPROD"))
        .SetAsInteger(static_cast<int>(queTGFPRO->Active() && !queTGFPRO->Eof()
                                           ? queTGFPRO->FieldByName(QStringLiteral("CODPROD")).AsInteger()
                                           : -1));
    queControle->Open();
  } else if (tip == QLatin1String("P")) {
    editorFiltro_ = pesParceiro;
    caption = QStringLiteral("Parceiros");
    if (!quelTGFPar->Active()) quelTGFPar->Open();
  } else if (tip == QLatin1String("S")) {
    editorFiltro_ = cbxControle;
    caption = titulo;
    const QString atual = cbxControle->currentText();
    cbxControle->clear();
    cbxControle->addItem(QString());
    cbxControle->addItems(LinhasLista());
    cbxControle->setCurrentText(atual);
  } else if (tip == QLatin1String("V")) {
    editorFiltro_ = edData;
    caption = QStringLiteral("Data");
  } else if (controle) {
    controle->ReadOnly = true;
  }
  if (caption.isEmpty()) caption = QStringLiteral("Controle");
  if (controle) controle->DisplayLabel = caption;
  lblControle->setText(caption + QLatin1Char(':'));
  if (editorFiltro_) {
    editorFiltro_->show();
    lblControle->show();
  }
}

QWidget* TfrmItensLocal::CriaEditorControle(QWidget* pai) {
  const QString tip = Produto("TIPCONTEST").trimmed();
  if (!ParamComerciais.UtilizaControle) return nullptr;
  if (tip == QLatin1String("S")) {
    auto* lista = new QComboBox(pai);
    lista->addItems(LinhasLista());
    return lista;
  }
  if (tip == QLatin1String("P")) {
    if (!quelTGFPar->Active()) quelTGFPar->Open();
    auto* lista = new QComboBox(pai);
    db::Query& p = *quelTGFPar;
    for (p.First(); !p.Eof(); p.Next())
      lista->addItem(p.FieldByName(QStringLiteral("LOONOME")).AsString(),
                     p.FieldByName(QStringLiteral("CODPARC")).AsString());
    return lista;
  }
  if (tip == QLatin1String("V")) return new frmItensLocal::EditorDataControle(pai);
  return nullptr;
}

void TfrmItensLocal::SetaCamposEditaveis() {
  const TCamposEditaveisLocal c = CamposEditaveisItensLocal(Produto("TIPLANCNOTA"), compra_, tipMov_);
  queTGFEST->FieldByName(frmItensLocal::kQtd).ReadOnly = !c.qtdNeg;
  queTGFEST->FieldByName(frmItensLocal::kUnit).ReadOnly = !c.vlrUnit;
  queTGFEST->FieldByName(frmItensLocal::kTot).ReadOnly = !c.vlrTot;
}

void TfrmItensLocal::btnAplicarClick() {
  if (PesProduto->text().trimmed().isEmpty()) {
    edtDescrProd->clear();
    FechaGrade();
    return;
  }
  if (!quelTGFLOC->Active()) LocalizaProduto();
  // The filter, and the editor that gave it.
  QWidget* deOnde = nullptr;
  QString filtro;
  for (QWidget* w : FiltrosNaOrdem())
    if (w->isVisibleTo(this)) {
      deOnde = w;
      filtro = TextoFiltro(w);
      break;
    }
  if (filtro.trimmed().isEmpty()) filtro = QStringLiteral(" ");
  // A filter typed for another control kind does not apply to this product.
  ConfiguraControle();
  if (deOnde != editorFiltro_) filtro = QStringLiteral(" ");

  const int codProd = queTGFPRO->Active() && !queTGFPRO->Eof()
                          ? static_cast<int>(queTGFPRO->FieldByName(QStringLiteral("CODPROD")).AsInteger())
                          : -1;
  const int codLocal = pesLocal->text().trimmed().toInt();
  codLocalFiltro_ = codLocal;
  controleFiltro_ = filtro;
  AbreGrade(codProd);
  ConfiguraControle();
  if (editorFiltro_) EscreveFiltro(editorFiltro_, filtro);

  if (modoLista_ && Produto("TIPCONTEST").trimmed() == QLatin1String("S")) {
    while (!queTGFEST->Eof() && queTGFEST->RecordCount() > 0) queTGFEST->Delete();
    QString nomeLocal;
    if (quelTGFLOC->Active() && quelTGFLOC->Locate({QStringLiteral("CODLOCAL")}, {codLocal}))
      nomeLocal = quelTGFLOC->FieldByName(QStringLiteral("LOONOME")).AsString();
    gerandoLista_ = true;
    try {
      for (const QString& l : LinhasLista()) {
        if (filtro.trimmed().size() > 0 && l != filtro.trimmed()) continue;
        queTGFEST->Append();
        AtribuiForcado(queTGFEST->FieldByName(QStringLiteral("CODPROD")), codProd);
        AtribuiForcado(queTGFEST->FieldByName(QStringLiteral("CODLOCAL")), codLocal);
        AtribuiForcado(queTGFEST->FieldByName(QStringLiteral("DESCRLOCAL")), nomeLocal);
        AtribuiForcado(queTGFEST->FieldByName(frmItensLocal::kControle), l);
        queTGFEST->Post();
      }
    } catch (...) {
      gerandoLista_ = false;
      if (queTGFEST->State() != db::DataSetState::Browse) queTGFEST->Cancel();
      throw;
    }
    gerandoLista_ = false;
    queTGFEST->FieldByName(frmItensLocal::kControle).ReadOnly = true;
  }

  // Prepares the rows: starting quantity, price, total.
  const TCamposEditaveisLocal editaveis = CamposEditaveisItensLocal(Produto("TIPLANCNOTA"), compra_, tipMov_);
  const double agrupMin = ProdutoNum("AGRUPMIN");
  recalculando_ = true;
  try {
    for (queTGFEST->First(); !queTGFEST->Eof(); queTGFEST->Next()) {
      queTGFEST->Edit();
      const double qtd = editaveis.qtdNeg ? 0.0 : (agrupMin != 0 ? agrupMin : 1.0);
      AtribuiForcado(queTGFEST->FieldByName(frmItensLocal::kQtd), qtd);
      AtribuiForcado(queTGFEST->FieldByName(frmItensLocal::kUnit), 0.0);
      PrecoItem();
      queTGFEST->Post();
    }
  } catch (...) {
    recalculando_ = false;
    if (queTGFEST->State() != db::DataSetState::Browse) queTGFEST->Cancel();
    throw;
  }
  recalculando_ = false;
  preparada_ = true;
  queTGFEST->First();
  SetaCamposEditaveis();
}

void TfrmItensLocal::PrecoItem() {
  db::Query& q = *queTGFEST;
  if (q.State() == db::DataSetState::Browse) return;
  const int codProd = static_cast<int>(q.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  if (codProd == 0) return;
  const int codLocal = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
  const QString controle = q.FieldByName(frmItensLocal::kControle).AsString();
  const QString usaCusto =
      top_ && top_->Active() ? top_->FieldByName(QStringLiteral("USARPRECOCUSTO")).AsString().trimmed() : QString();
  const bool antes = recalculando_;
  recalculando_ = true;
  try {
    db::Field& unit = q.FieldByName(frmItensLocal::kUnit);
    if (usaCusto != QLatin1String("R")) {
      if (cabecalho_ && cabecalho_->Active()) {
        auto campo = [this](const char* n) -> db::Field& { return cabecalho_->FieldByName(QLatin1String(n)); };
        const TDateTime dtNeg = campo("DTNEG").AsDateTime();
        if (auto nuTab = DmEst().ObtemNuTab(static_cast<int>(campo("CODEMP").AsInteger()),
                                            static_cast<int>(campo("CODPARC").AsInteger()), dtNeg, codLocal,
                                            static_cast<int>(campo("CODTIPVENDA").AsInteger()),
                                            static_cast<int>(campo("CODVEND").AsInteger()))) {
          double preco = DmEst().ObtemPreco(*nuTab, codProd, controle, dtNeg, codLocal);
          const int codMoeda = static_cast<int>(ProdutoNum("CODMOEDA"));
          if (codMoeda != 0) {
            double cotacao = 0;
            preco = DmEst().ConverteMoeda(codMoeda, cotacao, preco, dtNeg);
          }
          AtribuiForcado(unit, preco);
          if (preco > 0 && negociacao_ && negociacao_->Active())
            EscreveForcado(&unit, [&](db::Field&) {
              TdmTPVTaxas::Instancia().AplicarTaxa(codProd, static_cast<int>(ProdutoNum("DECVLR")), nullptr, unit,
                                                   preco, campo("DHTIPVENDA").AsDateTime(),
                                                   static_cast<int>(campo("CODTIPVENDA").AsInteger()));
            });
        }
      }
    } else {
      CarregarParamComerciais();
      const int codEmpCusto = ParamComerciais.Custo.CustoPorEmp && cabecalho_ && cabecalho_->Active()
                                  ? static_cast<int>(cabecalho_->FieldByName(QStringLiteral("CODEMP")).AsInteger())
                                  : 1;
      const QList<QPair<QString, db::BoundValue>> p{
          {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
          {QStringLiteral("CODEMP"), {codEmpCusto, db::FieldType::Integer}},
          {QStringLiteral("CODLOCAL"), {LocalCusto(codLocal), db::FieldType::Integer}},
          {QStringLiteral("CONTROLE"), {ControleCusto(controle), db::FieldType::String}}};
      const QVariant cus = dm_.dba.SelectValue(
          QStringLiteral("SELECT CUSREP FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                         "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL = "
                         "(SELECT MAX(DTATUAL) FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                         "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE)"),
          p);
      if (!cus.isNull()) AtribuiForcado(unit, cus.toDouble());
      else if (tipMov_.trimmed() == QLatin1String("T")) AtribuiForcado(unit, 0.0);
    }
    AtribuiForcado(q.FieldByName(frmItensLocal::kTot), Arredonda(unit.AsFloat() * q.FieldByName(frmItensLocal::kQtd).AsFloat(), 2));
  } catch (...) {
    recalculando_ = antes;
    throw;
  }
  recalculando_ = antes;
}

void TfrmItensLocal::LocalDaLinha(db::Field& codLocal) {
  const qint64 codigo = codLocal.IsNull() ? 0 : codLocal.AsInteger();
  if (codigo == 0) return;
  db::Field& nome = queTGFEST->FieldByName(QStringLiteral("DESCRLOCAL"));
  if (!nome.AsString().isEmpty()) return;
  db::Query& locais = *DmEst().quelTGFLOC;
  if (!locais.Active()) locais.Open();
  if (!locais.Locate(QStringLiteral("CODLOCAL"), {codigo})) return;
  if (locais.FieldByName(QStringLiteral("ANALITICO")).AsString().trimmed() == QLatin1String("N")) {
    EscreveForcado(&codLocal, [](db::Field& f) { f.Clear(); });
    throw Exception(QString::fromUtf8("Não pode usar local sintético."));
  }
  AtribuiForcado(nome, locais.FieldByName(QStringLiteral("LOONOME")).AsString());
}

void TfrmItensLocal::Recalcula(db::Field& origem) {
  if (recalculando_) return;
  recalculando_ = true;
  try {
    db::Query& q = *queTGFEST;
    const int decVlr = static_cast<int>(ProdutoNum("DECVLR"));
    if (origem.FieldName() == frmItensLocal::kTot) {
      const double qtd = q.FieldByName(frmItensLocal::kQtd).AsFloat();
      if (qtd == 0) throw Exception(QStringLiteral("Quantidade zero."));
      AtribuiForcado(q.FieldByName(frmItensLocal::kUnit), Arredonda(origem.AsFloat() / qtd, static_cast<qint16>(decVlr)));
    } else {
      if (origem.FieldName() == frmItensLocal::kUnit && !origem.IsNull())
        origem.SetAsFloat(Arredonda(origem.AsFloat(), static_cast<qint16>(decVlr)));
      AtribuiForcado(q.FieldByName(frmItensLocal::kTot), Arredonda(q.FieldByName(frmItensLocal::kUnit).AsFloat() * q.FieldByName(frmItensLocal::kQtd).AsFloat(), 2));
    }
  } catch (...) {
    recalculando_ = false;
    throw;
  }
  recalculando_ = false;
}

void TfrmItensLocal::btnOKClick() {
  if (result() == QDialog::Accepted) return;
  if (!queTGFEST->Active() || !itens_) {
    ui::ShowMessage(MensagemItensGerados(0, 0));
    return;
  }
  db::Query& q = *queTGFEST;
  if (q.State() != db::DataSetState::Browse) q.Post();
  if (!preparada_) {
    // Rows not prepared by "A&plicar" still hold stock figures, never entries.
    ui::ShowMessage(MensagemItensGerados(0, q.RecordCount()));
    return;
  }
  int gerados = 0, naoGerados = 0;
  itens_->DisableControls();
  try {
    q.First();
    while (!q.Eof()) {
      const double qtd = q.FieldByName(frmItensLocal::kQtd).AsFloat();
      const double tot = q.FieldByName(frmItensLocal::kTot).AsFloat();
      if (qtd == 0 || tot == 0) {
        ++naoGerados;
        q.Next();
        continue;
      }
      QString controle = q.FieldByName(frmItensLocal::kControle).AsString();
      if (controle.isEmpty()) controle = QStringLiteral(" ");
      itens_->Append();
      itens_->FieldByName(QStringLiteral("CODPROD")).SetValue(q.FieldByName(QStringLiteral("CODPROD")).Value());
      itens_->FieldByName(QStringLiteral("CODLOCALORIG")).SetValue(q.FieldByName(QStringLiteral("CODLOCAL")).Value());
      itens_->FieldByName(frmItensLocal::kControle).SetAsString(controle);
      itens_->FieldByName(frmItensLocal::kQtd).SetAsFloat(qtd);
      itens_->FieldByName(frmItensLocal::kUnit).SetAsFloat(q.FieldByName(frmItensLocal::kUnit).AsFloat());
      itens_->FieldByName(frmItensLocal::kTot).SetAsFloat(tot);
      itens_->FieldByName(QStringLiteral("CODEXEC")).SetAsInteger(codExec_);
      itens_->Post();
      ++gerados;
      q.Delete();
    }
  } catch (...) {
    if (itens_->State() != db::DataSetState::Browse) itens_->Cancel();
    itens_->EnableControls();
    throw;
  }
  itens_->EnableControls();
  ui::ShowMessage(MensagemItensGerados(gerados, naoGerados));
}
