#include "commercial/noteitems/dialogs/frmLancCodBarra.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

using num::Decimal;

TLayoutEtiqueta LeLayoutEtiqueta(const QString& texto) {
  QHash<QString, QString> valores;
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    const qsizetype igual = linha.indexOf(QLatin1Char('='));
    if (igual > 0) valores.insert(linha.left(igual).trimmed().toUpper(), linha.mid(igual + 1).trimmed());
  }
  auto inteiro = [&](const char* chave) {
    bool ok = false;
    const int v = valores.value(QString::fromLatin1(chave)).toInt(&ok);
    if (!ok || v < 0) throw Exception(kLayoutEtiquetaInvalido);
    return v;
  };
  TLayoutEtiqueta l;
  l.posCodProd = inteiro("POSCODPROD");
  l.tamCodProd = inteiro("TAMCODPROD");
  l.posQtd = inteiro("POSQTD");
  l.tamQtd = inteiro("TAMQTD");
  l.decQtd = inteiro("DECQTD");
  if (l.posCodProd < 1 || l.posQtd < 1 || l.decQtd > l.tamQtd) throw Exception(kLayoutEtiquetaInvalido);
  return l;
}

TEtiquetaBalanca LeEtiquetaBalanca(const QString& codigo, const TLayoutEtiqueta& l) {
  TEtiquetaBalanca e;
  bool ok = false;
  const qint64 prod = codigo.mid(l.posCodProd - 1, l.tamCodProd).toLongLong(&ok);
  if (ok) e.codProd = prod;
  const QString digitos = codigo.mid(l.posQtd - 1, l.tamQtd);
  const QString inteira = digitos.left(digitos.size() - l.decQtd);
  const QString decimais = digitos.right(l.decQtd);
  static const QRegularExpression soDigitos(QStringLiteral("^[0-9]*$"));
  if (!digitos.isEmpty() && soDigitos.match(digitos).hasMatch())
    e.qtd = Decimal::DeTextoSimples(QString(inteira.isEmpty() ? QStringLiteral("0") : inteira) + QLatin1Char('.') +
                                        (decimais.isEmpty() ? QStringLiteral("0") : decimais),
                                    QLatin1Char('.'));
  return e;
}

std::function<int(TfrmLancCodBarra&)> TfrmLancCodBarra::ExecutaModal = [](TfrmLancCodBarra& d) { return d.exec(); };

namespace {
namespace frmLancCodBarra {
const QString kForm = QStringLiteral("TfrmLancCodBarra");
qint64 Inteira(double v) { return static_cast<qint64>(std::llround(v)); }
}  // namespace frmLancCodBarra
}  // namespace

TfrmLancCodBarra::TfrmLancCodBarra(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  using namespace frmLancCodBarra;
  setObjectName(QStringLiteral("frmLancCodBarra"));
  setWindowTitle(QStringLiteral("Lançamento por Cód.Barra"));
  btnHelp->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  queTGFCON = new db::MemoryTable(this);
  queTGFCON->setObjectName(QStringLiteral("queTGFCON"));
  queTGFCON->FieldDefs = {{QStringLiteral("NUCONF"), db::FieldType::Integer, 0, false},
                          {QStringLiteral("SEQUENCIA"), db::FieldType::Integer, 0, false},
                          {QStringLiteral("CODBARRA"), db::FieldType::String, 25, false},
                          {QStringLiteral("QTD"), db::FieldType::Float, 0, false},
                          {QStringLiteral("CODUSU"), db::FieldType::SmallInt, 0, false},
                          {QStringLiteral("CODVOL"), db::FieldType::String, 2, false},
                          {QStringLiteral("CODPROD"), db::FieldType::Integer, 0, false},
                          {QStringLiteral("CONTROLE"), db::FieldType::String, 11, false},
                          {QStringLiteral("CODLOCAL"), db::FieldType::Integer, 0, false}};
  queTGFCON->OnFieldsDefined = [this](db::DataSet& d) {
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    db::Field& cod = d.FieldByName(QStringLiteral("CODBARRA"));
    cod.Visible = true;
    cod.DisplayLabel = QStringLiteral("Código de Barras");
    db::Field& qtd = d.FieldByName(QStringLiteral("QTD"));
    qtd.Visible = true;
    qtd.DisplayLabel = QStringLiteral("Quantidade");
    qtd.DisplayFormat = QStringLiteral("#,##0.0000");
    Ignora("TfrmLancCodBarra", "a database without the control column keeps the designed width",
           [&] { dm_.AjustaTamanhoControle(d.FieldByName(QStringLiteral("CONTROLE"))); });
  };
  // The running total in whole units.
  queTGFCON->BeforeInsert = [this](db::DataSet&) { qtdAnterior_ = 0; };
  queTGFCON->BeforeEdit = [this](db::DataSet& d) {
    qtdAnterior_ = Inteira(d.FieldByName(QStringLiteral("QTD")).AsFloat());
  };
  queTGFCON->BeforePost = [this](db::DataSet& d) {
    total_ += Inteira(d.FieldByName(QStringLiteral("QTD")).AsFloat()) - qtdAnterior_;
  };
  queTGFCON->BeforeDelete = [this](db::DataSet& d) {
    total_ -= Inteira(d.FieldByName(QStringLiteral("QTD")).AsFloat());
  };
  queTGFCON->AfterPost = [this](db::DataSet&) { MostraTotal(); };
  queTGFCON->AfterDelete = [this](db::DataSet&) { MostraTotal(); };

  auto* lay = new QVBoxLayout(pnlCentro);
  Panel1 = new QWidget(pnlCentro);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(41);
  auto* linha = new QHBoxLayout(Panel1);
  ediCodBarra = new QLineEdit(Panel1);
  ediCodBarra->setObjectName(QStringLiteral("ediCodBarra"));
  ediCodBarra->setMaxLength(25);
  btnIncluir = new QPushButton(QStringLiteral("Incluir"), Panel1);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  btnIncluir->setDefault(true);
  labLote = new QLabel(QStringLiteral("Lote:"), Panel1);
  ediLote = new QLineEdit(Panel1);
  ediLote->setObjectName(QStringLiteral("ediLote"));
  labLote->hide();
  ediLote->hide();
  linha->addWidget(ediCodBarra, 1);
  linha->addWidget(btnIncluir);
  linha->addWidget(labLote);
  linha->addWidget(ediLote);
  lay->addWidget(Panel1);
  griCodBarra = new TTovGrade(pnlCentro);
  griCodBarra->setObjectName(QStringLiteral("griCodBarra"));
  griCodBarra->SetDataSet(queTGFCON);
  griCodBarra->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lay->addWidget(griCodBarra, 1);
  labTotal = new QLabel(QStringLiteral("Total : 0"), this);
  labTotal->setObjectName(QStringLiteral("labTotal"));
  if (auto* barra = btnOK->parentWidget(); barra && barra->layout())
    if (auto* b = qobject_cast<QBoxLayout*>(barra->layout())) b->insertWidget(0, labTotal);

  popMenu = new QMenu(this);
  mnuSubtrair = popMenu->addAction(QStringLiteral("Subtrair"));
  mnuSubtrair->setCheckable(true);
  mnuAgrupar = popMenu->addAction(QStringLiteral("Agrupar código de barras"));
  mnuAgrupar->setCheckable(true);
  mnuAgrupar->setChecked(true);
  mnuCodEmp = popMenu->addAction(QStringLiteral("Usar o Cód.Emp.da nota p/pesquisar cód.barra"));
  mnuCodEmp->setCheckable(true);
  mnuCodEmp->setVisible(false);
  connect(mnuSubtrair, &QAction::triggered, this, [this] { mnuSubtrairClick(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->exec(mapToGlobal(p)); });
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(ediCodBarra, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t.size() >= tamCodBarra_) Protegido([this] { LeCodigo(); });
  });

  // Parameters and the user's settings.
  const qint64 tam = dm_.ParamInteiro(QStringLiteral("TAMCODBARRA"));
  tamCodBarra_ = tam == 0 ? 15 : static_cast<int>(tam);
  etiquetaBalanca_ = dm_.ParamLogico(QStringLiteral("CODBARDECOMP2")) != QLatin1String("N");
  lotePorLeitura_ = dm_.ParamLogico(QStringLiteral("INFDTVALCBAR")) == QLatin1String("S");
  formaBarrasQtd_ = dm_.ParamTexto(QStringLiteral("FORMABARRASQTD"));
  QStringList cfg;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, kForm, cfg);
  for (const QString& l : cfg) {
    if (l.startsWith(QLatin1String("CODEMP="))) mnuCodEmp->setChecked(l.mid(7) == QLatin1String("S"));
    if (l.startsWith(QLatin1String("AGRUPARCODBARRAS=")) && mnuAgrupar->isVisible())
      mnuAgrupar->setChecked(l.mid(17) != QLatin1String("N"));
  }
  resize(420, 360);
}

TfrmLancCodBarra::~TfrmLancCodBarra() {
  Ignora("TfrmLancCodBarra", "the settings of a closing dialog are not worth an error", [this] {
    dm_.SalvarConfiguracao(dm_.CodUsuLogado, frmLancCodBarra::kForm,
                           {QStringLiteral("CODEMP=") + BoolToSN(mnuCodEmp->isChecked()),
                            QStringLiteral("AGRUPARCODBARRAS=") + BoolToSN(mnuAgrupar->isChecked())});
  });
}

bool TfrmLancCodBarra::Executa(qint64 nuNota, int codEmp) {
  nuNota_ = nuNota;
  codEmp_ = codEmp;
  queTGFCON->Close();
  queTGFCON->Open();
  queTGFCON->EmptyTable();
  total_ = 0;
  MostraTotal();
  const bool ok = ExecutaModal(*this) == ui::mrOk;
  if (!ok) queTGFCON->Close();
  return ok;
}

void TfrmLancCodBarra::btnOKClick() {
  if (queTGFCON->Active() && queTGFCON->RecordCount() > 0)
    accept();
  else
    reject();
}

void TfrmLancCodBarra::MostraTotal() { labTotal->setText(QStringLiteral("Total : ") + QString::number(total_)); }

void TfrmLancCodBarra::mnuSubtrairClick() {
  btnIncluir->setText(mnuSubtrair->isChecked() ? QStringLiteral("Subtrair") : QStringLiteral("Incluir"));
}

bool TfrmLancCodBarra::LoteValido(const QString& referencia, const QString& lote) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODBARRA = :CODBARRA AND CONTROLE = :CONTROLE"),
                          {{QStringLiteral("CODBARRA"), conv::Txt(referencia)},
                           {QStringLiteral("CONTROLE"), conv::Txt(lote)}})
             .toLongLong() != 0;
}

void TfrmLancCodBarra::LeCodigo() {
  QString codigo = ediCodBarra->text().trimmed();
  if (codigo.isEmpty()) return;
  const bool emLote = modoLote_;
  const QString lote = ediLote->text().trimmed();
  // Whatever happens, lot mode ends and the barcode edit takes the focus.
  struct Fim {
    TfrmLancCodBarra* f;
    ~Fim() {
      f->modoLote_ = false;
      f->ediCodBarra->setFocus();
      f->ediCodBarra->selectAll();
    }
  } fim{this};
  db::Connection& c = dm_.dba;
  std::optional<Decimal> qtd;
  // Scale labels.
  if (etiquetaBalanca_ && codigo.startsWith(QLatin1Char('2'))) {
    const TEtiquetaBalanca e = LeEtiquetaBalanca(codigo, LeLayoutEtiqueta(formaBarrasQtd_));
    const QList<QVariantMap> pro = conv::Linhas(
        c, QStringLiteral("SELECT REFERENCIA, USACODBARRASQTD FROM TGFPRO WHERE CODPROD = :CODPROD"),
        {{QStringLiteral("CODPROD"), conv::Int(e.codProd)}}, true);
    codigo.clear();
    if (!pro.isEmpty()) {
      qtd = conv::Texto(pro.first(), "USACODBARRASQTD") == QLatin1String("S") && e.qtd ? *e.qtd : Decimal::Inteiro(1);
      codigo = conv::Texto(pro.first(), "REFERENCIA");
      if (codigo.isEmpty())
        codigo = c.SelectValue(QStringLiteral("SELECT CODBARRA FROM TGFVOA WHERE CODPROD = :CODPROD ORDER BY CODVOL"),
                               {{QStringLiteral("CODPROD"), conv::Int(e.codProd)}})
                     .toString()
                     .trimmed();
    }
  }
  db::MemoryTable& t = *queTGFCON;
  if (mnuAgrupar->isChecked() && !codigo.isEmpty() && t.Locate(QStringLiteral("CODBARRA"), {codigo})) {
    t.Edit();
  } else {
    qint64 codProd = 0;
    int codLocal = 0;
    QString codVol, controle;
    const conv::Binds b{{QStringLiteral("CODBARRA"), conv::Txt(codigo)}};
    const QList<QVariantMap> voa = conv::Linhas(
        c, QStringLiteral("SELECT V.CODPROD, V.CODVOL, V.CONTROLE, P.REFERENCIA FROM TGFVOA V"
                          " JOIN TGFPRO P ON P.CODPROD = V.CODPROD WHERE V.CODBARRA = :CODBARRA ORDER BY V.CODPROD, V.CODVOL"),
        b, true);
    const QList<QVariantMap> ref =
        voa.isEmpty() ? conv::Linhas(c, QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE REFERENCIA = :CODBARRA"
                                                       " ORDER BY CODPROD"),
                                     b, true)
                      : QList<QVariantMap>{};
    if (!voa.isEmpty() || !ref.isEmpty()) {
      if (emLote && !LoteValido(voa.isEmpty() ? codigo : conv::Texto(voa.first(), "REFERENCIA"), lote)) {
        ui::MessageDlg(QStringLiteral("O Lote Informado Não é Válido para o Produto."), ui::MsgDlgType::Warning,
                       ui::mbOK);
        ediLote->setFocus();
        return;
      }
      if (!voa.isEmpty()) {
        codProd = conv::Inteiro(voa.first(), "CODPROD");
        codVol = conv::Texto(voa.first(), "CODVOL");
        controle = emLote ? lote : conv::TextoBruto(voa.first(), "CONTROLE");
      } else {
        codProd = conv::Inteiro(ref.first(), "CODPROD");
        controle = emLote ? lote : QStringLiteral(" ");
      }
    } else {
      conv::Binds be = b;
      QString sql = QStringLiteral("SELECT CODPROD, CODLOCAL, CONTROLE FROM TGFEST WHERE CODBARRA = :CODBARRA");
      if (emLote) {
        sql += QStringLiteral(" AND CONTROLE = :CONTROLE ");
        be << qMakePair(QStringLiteral("CONTROLE"), conv::Txt(lote));
      }
      const QList<QVariantMap> est = conv::Linhas(c, sql + QStringLiteral(" ORDER BY ESTOQUE DESC"), be, true);
      if (est.isEmpty()) {
        ui::MessageDlg(QStringLiteral("Produto inexistente."), ui::MsgDlgType::Warning, ui::mbOK);
        return;
      }
      codProd = conv::Inteiro(est.first(), "CODPROD");
      codLocal = static_cast<int>(conv::Inteiro(est.first(), "CODLOCAL"));
      controle = emLote ? lote : conv::TextoBruto(est.first(), "CONTROLE");
    }
    t.Append();
    t.FieldByName(QStringLiteral("CODBARRA")).SetAsString(codigo);
    t.FieldByName(QStringLiteral("QTD")).SetAsFloat(0);
    t.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    t.FieldByName(QStringLiteral("CODVOL")).SetAsString(codVol);
    t.FieldByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    t.FieldByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  }
  db::Field& q = t.FieldByName(QStringLiteral("QTD"));
  Decimal atual = num::Dec(q.AsFloat());
  if (qtd)
    atual += *qtd;
  else
    atual += Decimal::Inteiro(mnuSubtrair->isChecked() ? -1 : 1);
  q.SetAsFloat(atual.Arredonda(4).Valor());
  t.Post();
  ediCodBarra->clear();
}

void TfrmLancCodBarra::btnIncluirClick() {
  const QString codigo = ediCodBarra->text().trimmed();
  if (codigo.isEmpty()) {
    if (ui::MessageDlg(QStringLiteral("Fechar a tela?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      btnOKClick();
    return;
  }
  if (!lotePorLeitura_) {
    LeCodigo();
    return;
  }
  if (modoLote_) {
    if (ediLote->text().trimmed().isEmpty()) {
      ui::MessageDlg(QStringLiteral("Defina o Lote."), ui::MsgDlgType::Warning, ui::mbOK);
      ediLote->setFocus();
      return;
    }
    LeCodigo();
    return;
  }
  // The product behind the code, when it is lot-controlled.
  const QVariant prod = dm_.dba.SelectValue(
      QStringLiteral("SELECT MAX(P.CODPROD) FROM TGFPRO P WHERE P.TIPCONTEST = 'L' AND P.CODPROD IN ("
                     "SELECT CODPROD FROM TGFVOA WHERE CODBARRA = :CODBARRA"
                     " UNION SELECT CODPROD FROM TGFEST WHERE CODBARRA = :CODBARRA"
                     " UNION SELECT CODPROD FROM TGFPRO WHERE REFERENCIA = :CODBARRA)"),
      {{QStringLiteral("CODBARRA"), conv::Txt(codigo)}});
  if (prod.isNull()) {
    Panel1->setFixedHeight(41);
    labLote->hide();
    ediLote->hide();
    LeCodigo();
    return;
  }
  Panel1->setFixedHeight(64);
  labLote->show();
  ediLote->show();
  modoLote_ = true;
  ediLote->setFocus();
}

void TfrmLancCodBarra::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ediLote->isVisible() &&
      !ediLote->text().trimmed().isEmpty()) {
    Protegido([this] { btnIncluirClick(); });
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ediCodBarra->hasFocus()) {
    Protegido([this] { LeCodigo(); });
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}
