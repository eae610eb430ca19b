#include "commercial/noteheader/frmVendaPorFormula.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "pricing/dmKit.h"
#include "pricing/paramComerciais.h"
#include "commercial/noteheader/visor.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmVendaPorFormula {
const char* const kSemFormula = "Produto não possui Fórmula de Composição.";

const QStringList kSqlFormula{
    QStringLiteral("SELECT 0.0 AS NUNOTA, 0.0 AS SEQUENCIA, ICP.CODMATPRIMA AS CODPROD,"),
    QStringLiteral("PRO.DESCRPROD, ICP.CODLOCALMP AS CODLOCALORIG,"),
    QStringLiteral("LOC.DESCRLOCAL, ICP.CONTROLEMP AS CONTROLE, ICP.CODVOL, "),
    QStringLiteral("ICP.QTDMISTURA * :QTD AS QTDNEG"),
    QStringLiteral("FROM TGFICP ICP, TGFPRO PRO, TGFLOC LOC, TGFFCP FCP"),
    QStringLiteral("WHERE FCP.CODPROD = :CODPROD"),
    QStringLiteral("AND (FCP.CODLOCAL = 0 OR FCP.CODLOCAL = :CODLOCAL)"),
    QStringLiteral("AND FCP.CONTROLE = :CONTROLE"),
    QStringLiteral("AND FCP.FORMPRINCIPAL = 'S'"),
    QStringLiteral("AND ICP.VARIACAO = FCP.VARIACAO"),
    QStringLiteral("AND ICP.CODPROD = FCP.CODPROD"),
    QStringLiteral("AND ICP.CODLOCAL = FCP.CODLOCAL"),
    QStringLiteral("AND ICP.CONTROLE = FCP.CONTROLE"),
    QStringLiteral("AND ICP.CODMATPRIMA = PRO.CODPROD"),
    QStringLiteral("AND ICP.CODLOCALMP = LOC.CODLOCAL"),
    QStringLiteral("ORDER BY ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP")};

const QStringList kSqlItens{
    QStringLiteral("SELECT (ITE.NUNOTA * 1.0) AS NUNOTA, (ITE.SEQUENCIA * 1.0) AS SEQUENCIA, ITE.CODPROD,"),
    QStringLiteral("PRO.DESCRPROD, ITE.CODLOCALORIG,"),
    QStringLiteral("LOC.DESCRLOCAL, ITE.CONTROLE, ITE.CODVOL,ITE.QTDNEG"),
    QStringLiteral("FROM TGFVAR VAR, TGFITE ITE, TGFPRO PRO, TGFLOC LOC"),
    QStringLiteral("WHERE VAR.NUNOTA = :NUNOTA"),
    QStringLiteral("AND VAR.NUNOTA = VAR.NUNOTAORIG"),
    QStringLiteral("AND VAR.SEQUENCIAORIG = :SEQUENCIA"),
    QStringLiteral("AND ITE.NUNOTA = :NUNOTA"),
    QStringLiteral("AND VAR.SEQUENCIA = ITE.SEQUENCIA"),
    QStringLiteral("AND ITE.CODPROD = PRO.CODPROD"),
    QStringLiteral("AND ITE.CODLOCALORIG = LOC.CODLOCAL"),
    QStringLiteral("ORDER BY ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE")};

// Cells of the columns that cannot be changed are painted in the
// button-face colour, except the selected cell.
class DelegadoMateriaPrima : public QStyledItemDelegate {
 public:
  explicit DelegadoMateriaPrima(TTovGrade* grade) : QStyledItemDelegate(grade), grade_(grade) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected) && CelulaSomenteLeitura(*grade_, index.column()))
      option->backgroundBrush = grade_->palette().brush(QPalette::Button);
  }

 private:
  TTovGrade* grade_;
};

}  // namespace frmVendaPorFormula
}  // namespace

bool CelulaSomenteLeitura(const TTovGrade& grade, int coluna) {
  const db::Field* f = grade.CampoDaColuna(coluna);
  return f && f->ReadOnly;
}

void ConfereTotalFormula(double soma, double totalFormula) {
  if (std::fabs(soma - totalFormula) > 0.0009)
    throw Exception(QString::fromUtf8("Total das quantidades (%1) difere do original (%2) da fórmula.")
                        .arg(os::FormatFloat(QStringLiteral("0.00"), soma),
                             os::FormatFloat(QStringLiteral("0.00"), totalFormula)));
}

std::function<void(TDmTSI&, db::DataSet&, qint64, const QString&, const QString&, int, int)>
    TfrmVendaPorFormula::IncluirItensFormula = [](TDmTSI& dm, db::DataSet& grade, qint64 nuNota,
                                                  const QString& reserva, const QString& pendente, int atualEstoque,
                                                  int sequencia) {
      TdmKit kit(dm);
      kit.IncluirItensLista(grade, nuNota, sequencia, atualEstoque, pendente, reserva);
    };
std::function<int(TfrmVendaPorFormula&)> TfrmVendaPorFormula::ExecutaModal = [](TfrmVendaPorFormula& d) {
  return d.exec();
};

TfrmVendaPorFormula::TfrmVendaPorFormula(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmVendaPorFormula"));
  setWindowTitle(QString::fromUtf8("Venda por Fórmula de Composição"));
  btnHelp->hide();
  btnCancela->hide();
  CarregarParamComerciais();
  const QString local = ParamComerciais.DescrLocal;
  const bool usaLocal = ParamComerciais.UtilizaLocal;

  updTGFICP = new db::UpdateSQL(this);
  updTGFICP->ModifySQL = QStringList{QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG"),
                                     QStringLiteral("WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA")};
  queTGFICP = new db::Query(this, &dm.dba);
  queTGFICP->setObjectName(QStringLiteral("queTGFICP"));
  queTGFICP->UpdateObject = updTGFICP;
  queTGFICP->SetCachedUpdates(true);
  queTGFICP->BeforeInsert = [](db::DataSet&) { throw Exception(QString::fromUtf8("Inclusão proibida.")); };
  queTGFICP->BeforeDelete = [](db::DataSet&) { throw Exception(QString::fromUtf8("Exclusão proibida.")); };
  queTGFICP->AfterOpen = [local, usaLocal](db::DataSet& q) {
    struct Coluna {
      const char* nome;
      QString titulo;
    };
    const Coluna colunas[] = {{"QTDNEG", QStringLiteral("Quantidade")},
                              {"CODPROD", QString::fromUtf8("Matéria Prima")},
                              {"DESCRPROD", QString::fromUtf8("Descrição")},
                              {"CODVOL", QStringLiteral("Unidade")},
                              {"CONTROLE", QStringLiteral("Controle")},
                              {"CODLOCALORIG", QStringLiteral("Cód.") + local},
                              {"DESCRLOCAL", local}};
    for (const Coluna& c : colunas) {
      db::Field& f = q.FieldByName(QLatin1String(c.nome));
      f.DisplayLabel = c.titulo;
      f.ReadOnly = QLatin1String(c.nome) != QLatin1String("QTDNEG");
    }
    for (const char* oculto : {"NUNOTA", "SEQUENCIA"}) q.FieldByName(QLatin1String(oculto)).Visible = false;
    for (const char* l : {"CODLOCALORIG", "DESCRLOCAL"}) q.FieldByName(QLatin1String(l)).Visible = usaLocal;
  };

  edtCodProd = Visor(pnlCentro, "edtCodProd");
  edtDescrProd = Visor(pnlCentro, "edtDescrProd");
  lblLocal = new QLabel(local + QLatin1Char(':'), pnlCentro);
  lblLocal->setObjectName(QStringLiteral("lblLocal"));
  edtCodLocal = Visor(pnlCentro, "edtCodLocal");
  edtDescrLocal = Visor(pnlCentro, "edtDescrLocal");
  edtControle = Visor(pnlCentro, "edtControle");
  for (QWidget* w : {static_cast<QWidget*>(lblLocal), static_cast<QWidget*>(edtCodLocal),
                     static_cast<QWidget*>(edtDescrLocal)})
    w->setVisible(usaLocal);
  griMateriaPrima = new TTovGrade(pnlCentro);
  griMateriaPrima->setObjectName(QStringLiteral("griMateriaPrima"));
  griMateriaPrima->SetDataSet(queTGFICP);
  griMateriaPrima->setItemDelegate(new frmVendaPorFormula::DelegadoMateriaPrima(griMateriaPrima));
  dbnMateriaPrima = new TDBNavegador(pnlCentro);
  dbnMateriaPrima->setObjectName(QStringLiteral("dbnMateriaPrima"));
  dbnMateriaPrima->SetDataSet(queTGFICP);
  // The refresh button reopens the grid instead of refreshing it.
  if (auto* atualizar = dbnMateriaPrima->findChild<QToolButton*>(QStringLiteral("nbRefresh"))) {
    disconnect(atualizar, &QToolButton::clicked, dbnMateriaPrima, nullptr);
    connect(atualizar, &QToolButton::clicked, this, [this] { Protegido([this] { Reabre(); }); });
  }
  connect(queTGFICP, &db::DataSet::StateChanged, dbnMateriaPrima, &TDBNavegador::AtualizaBotoes);
  connect(queTGFICP, &db::DataSet::CurrentRowChanged, dbnMateriaPrima, &TDBNavegador::AtualizaBotoes);

  auto* coluna = new QVBoxLayout(pnlCentro);
  coluna->setContentsMargins(8, 8, 8, 8);
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel(QStringLiteral("Produto:"), pnlCentro), 0, 0);
  grade->addWidget(edtCodProd, 0, 1);
  grade->addWidget(edtDescrProd, 0, 2);
  grade->addWidget(lblLocal, 1, 0);
  grade->addWidget(edtCodLocal, 1, 1);
  grade->addWidget(edtDescrLocal, 1, 2);
  grade->addWidget(new QLabel(QStringLiteral("Controle:"), pnlCentro), 2, 0);
  grade->addWidget(edtControle, 2, 1);
  grade->setColumnStretch(2, 1);
  coluna->addLayout(grade);
  coluna->addWidget(dbnMateriaPrima);
  coluna->addWidget(griMateriaPrima, 1);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(620, 360);
  FormCreate();
}

void TfrmVendaPorFormula::AbreFormula() {
  queTGFICP->Close();
  queTGFICP->SQL = frmVendaPorFormula::kSqlFormula;
  queTGFICP->ParamByName(QStringLiteral("QTD")).SetAsFloat(quantidade_);
  queTGFICP->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd_);
  queTGFICP->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal_);
  queTGFICP->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle_);
  queTGFICP->Open();
  if (queTGFICP->RecordCount() == 0) throw Exception(QString::fromUtf8(frmVendaPorFormula::kSemFormula));
}

void TfrmVendaPorFormula::AbreItens() {
  queTGFICP->Close();
  queTGFICP->SQL = frmVendaPorFormula::kSqlItens;
  queTGFICP->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  queTGFICP->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  queTGFICP->Open();
}

void TfrmVendaPorFormula::VenderPorFormula(qint64 nuNota, int sequencia, const QString& reserva,
                                           const QString& pendente, const QString& descrLocal,
                                           const QString& descrProd, const QString& controle, double quantidade,
                                           int atualEstoque, int codLocal, int codProd) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  reserva_ = reserva;
  pendente_ = pendente;
  controle_ = controle.isEmpty() ? QStringLiteral(" ") : controle;
  quantidade_ = quantidade;
  atualEstoque_ = atualEstoque;
  codLocal_ = codLocal;
  codProd_ = codProd;
  edtCodProd->setText(QString::number(codProd));
  edtDescrProd->setText(descrProd);
  edtCodLocal->setText(QString::number(codLocal));
  edtDescrLocal->setText(descrLocal);
  edtControle->setText(controle);
  lblLocal->setText(ParamComerciais.DescrLocal + QLatin1Char(':'));

  if (queTGFICP->Active() && queTGFICP->UpdatesPending()) queTGFICP->CancelUpdates();
  AbreFormula();
  totalFormula_ = 0;
  for (queTGFICP->First(); !queTGFICP->Eof(); queTGFICP->Next())
    totalFormula_ += queTGFICP->FieldByName(QStringLiteral("QTDNEG")).AsFloat();
  AbreItens();
  modoEdicao_ = queTGFICP->RecordCount() > 0;
  if (!modoEdicao_) AbreFormula();
  queTGFICP->First();
  dbnMateriaPrima->AtualizaBotoes();
  fechando_ = false;
  ExecutaModal(*this);
}

void TfrmVendaPorFormula::Reabre() {
  if (queTGFICP->UpdatesPending()) queTGFICP->CancelUpdates();
  if (modoEdicao_)
    AbreItens();
  else
    AbreFormula();
  dbnMateriaPrima->AtualizaBotoes();
}

void TfrmVendaPorFormula::btnOKClick() {
  db::Query& q = *queTGFICP;
  if (q.State() == db::DataSetState::Edit) {
    if (ui::MessageDlg(QString::fromUtf8("Matéria-Prima está sendo alterada.\n\rDeseja gravar as alterações ?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
      q.Post();
    else
      q.Cancel();
  }
  double soma = 0;
  const int atual = q.RecNo();
  for (q.First(); !q.Eof(); q.Next()) soma += q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
  if (atual > 0) q.SetRecNo(atual);
  ConfereTotalFormula(soma, totalFormula_);

  if (!modoEdicao_) {
    try {
      IncluirItensFormula(dm_, q, nuNota_, reserva_, pendente_, atualEstoque_, sequencia_);
    } catch (...) {
      // The dialog closes; the message is shown by the caller of the handler.
      q.CancelUpdates();
      fechando_ = true;
      done(ui::mrCancel);
      throw;
    }
    q.CancelUpdates();
  } else if (q.UpdatesPending()) {
    {
      // Committed here, or a savepoint released into the caller's
      // transaction; a failure undoes only these rows.
      db::Transaction t(dm_.dba);
      q.ApplyUpdates();
      t.Commit();
    }
    q.CommitUpdates();
  }
  fechando_ = true;
  done(ui::mrOk);
}

void TfrmVendaPorFormula::reject() {
  // The window closes only through "&Ok" (Esc and the window's close button
  // end here).
  if (fechando_) {
    TfTovOkCan::reject();
    return;
  }
  Protegido([] { throw Exception(QString::fromUtf8("A janela só pode ser fechada pelo botão ok.")); });
}
