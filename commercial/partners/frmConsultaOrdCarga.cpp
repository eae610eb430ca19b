/*
 * Fills a window of labels, a memo and radio buttons from the single row of a parameterised query.
 * The constructor builds the query and the controls; Abre then sets the two parameters, reopens
 * the query and calls MostraDados, which copies the row to the screen. The controls are not bound
 * to the dataset, so a new row shows only once MostraDados has run.
 */
#include "commercial/partners/frmConsultaOrdCarga.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"

namespace frmConsultaOrdCarga {

// Makes one sunken value label owned by pai. QLabel does not paint its own background by default,
// so autofill is turned on for the button colour to show. The object name is the same as the
// member that receives the label.
QLabel* Valor(const char* nome, QWidget* pai) {
  auto* l = new QLabel(pai);
  l->setObjectName(QLatin1String(nome));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setAutoFillBackground(true);
  l->setBackgroundRole(QPalette::Button);
  QFont f(QStringLiteral("Arial"));
  f.setBold(true);
  l->setFont(f);
  return l;
}

}  // namespace frmConsultaOrdCarga

TfrmConsultaOrdCarga::TfrmConsultaOrdCarga(QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("frmConsultaOrdCarga"));
  setWindowTitle(QStringLiteral("Ordem de Carga"));
  TDmTSI* dm = basesForm::Modulo();
  // Modulo() may return null; the query then gets no database, but the window can still be built.
  dsetSingle = new db::Query(this, dm ? &dm->dba : nullptr);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  // The subselect decides which company the order is looked up in: if company 5 has CODEMPOC 1 the
  // order is read from company 1, and if CODEMPOC is null it is read from company 5. A company
  // without a TGFEMP row makes the subselect null, and the query then returns no row.
  dsetSingle->SQL = {
      QStringLiteral("SELECT ORD.CODEMP, EMP.NOMEFANTASIA, ORD.ORDEMCARGA, ORD.DTINIC, ORD.DTPREVSAIDA, ORD.CODPARCTRANSP,"),
      QStringLiteral("  PAR.NOMEPARC, ORD.CODVEICULO, VEI.PLACA, ORD.CODREG, REG.NOMEREG, ORD.ROTEIRO, ORD.SITUACAO,"),
      QStringLiteral("  ORD.TIPCARGA, ORD.HORASAIDA"),
      QStringLiteral("FROM TGFORD ORD"),
      QStringLiteral("LEFT JOIN TSIEMP EMP ON ORD.CODEMP = EMP.CODEMP"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON ORD.CODPARCTRANSP = PAR.CODPARC"),
      QStringLiteral("LEFT JOIN TGFVEI VEI ON ORD.CODVEICULO = VEI.CODVEICULO"),
      QStringLiteral("LEFT JOIN TSIREG REG ON ORD.CODREG = REG.CODREG"),
      QStringLiteral("WHERE ORD.ORDEMCARGA = :ORDEM"),
      QStringLiteral("AND ORD.CODEMP = (SELECT CASE WHEN CODEMPOC IS NULL THEN CODEMP ELSE CODEMPOC END"),
      QStringLiteral("                  FROM TGFEMP WHERE CODEMP = :EMPRESA)")};
  using frmConsultaOrdCarga::Valor;
  auto* raiz = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  dbtEmpresa = Valor("dbtEmpresa", this);
  dbtOrdemCarga = Valor("dbtOrdemCarga", this);
  dbtDtInic = Valor("dbtDtInic", this);
  dbtDtPrevSaida = Valor("dbtDtPrevSaida", this);
  dbtHoraSaida = Valor("dbtHoraSaida", this);
  dbtTransportadora = Valor("dbtTransportadora", this);
  dbtVeiculo = Valor("dbtVeiculo", this);
  dbtRegiao = Valor("dbtRegiao", this);
  form->addRow(QStringLiteral("Empresa:"), dbtEmpresa);
  form->addRow(QStringLiteral("Ordem de carga:"), dbtOrdemCarga);
  form->addRow(QStringLiteral("Data início:"), dbtDtInic);
  form->addRow(QStringLiteral("Data prevista para saída:"), dbtDtPrevSaida);
  form->addRow(QStringLiteral("Hora da Saída:"), dbtHoraSaida);
  form->addRow(QStringLiteral("Transportadora:"), dbtTransportadora);
  form->addRow(QStringLiteral("Veículo:"), dbtVeiculo);
  form->addRow(QStringLiteral("Região:"), dbtRegiao);
  memRoteiro = new QPlainTextEdit(this);
  memRoteiro->setObjectName(QStringLiteral("memRoteiro"));
  memRoteiro->setReadOnly(true);
  // Without wrapping, the route keeps the line breaks it was stored with and long lines are
  // reached by scrolling.
  memRoteiro->setLineWrapMode(QPlainTextEdit::NoWrap);
  memRoteiro->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memRoteiro->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  form->addRow(QStringLiteral("Roteiro:"), memRoteiro);
  raiz->addLayout(form);
  // Builds a titled pair of radio buttons and hands them back through r1 and r2. Each pair gets
  // its own group box as parent, and Qt makes radio buttons exclusive per parent, so the cargo
  // type and the status are marked independently.
  auto grupo = [this, raiz](const char* titulo, const char* n1, const char* t1, const char* n2, const char* t2,
                            QRadioButton*& r1, QRadioButton*& r2) {
    auto* g = new QGroupBox(QString::fromUtf8(titulo), this);
    auto* h = new QHBoxLayout(g);
    r1 = new QRadioButton(QString::fromUtf8(t1), g);
    r1->setObjectName(QLatin1String(n1));
    r2 = new QRadioButton(QString::fromUtf8(t2), g);
    r2->setObjectName(QLatin1String(n2));
    for (QRadioButton* r : {r1, r2}) {
      // Ignoring mouse and focus makes the buttons display only, while they keep the normal look
      // that disabling them would grey out.
      r->setAttribute(Qt::WA_TransparentForMouseEvents);
      r->setFocusPolicy(Qt::NoFocus);
      h->addWidget(r);
    }
    raiz->addWidget(g);
  };
  grupo(" Tipo de Carga:  ", "rdbFechada", "Fechada", "rdbFracionada", "Fracionada", rdbFechada, rdbFracionada);
  grupo(" Situação: ", "rdbAberta", "Aberta", "rdbSitFechada", "Fechada", rdbAberta, rdbSitFechada);
  // Runs last, when the query and the controls already exist.
  FormCreate();
}

// The query is closed before the parameters change so that Open runs it again with the new values.
// An order that is not found leaves the dataset empty, and MostraDados then blanks the texts.
void TfrmConsultaOrdCarga::Abre(qint64 empresa, qint64 ordemCarga) {
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
  dsetSingle->ParamByName(QStringLiteral("ORDEM")).SetAsInteger(ordemCarga);
  dsetSingle->Open();
  MostraDados();
}

void TfrmConsultaOrdCarga::MostraDados() {
  // Fields are read only when there is a row; the lambdas below return an empty text otherwise.
  const bool tem = dsetSingle->Active() && !dsetSingle->IsEmpty();
  auto texto = [this, tem](const char* c) {
    return tem ? dsetSingle->FieldByName(QLatin1String(c)).AsString().trimmed() : QString();
  };
  auto data = [this, tem](const char* c) {
    // A null date gives an empty label instead of a made-up date. A stored 5 March 2024 shows as
    // 05/03/2024.
    if (!tem || dsetSingle->FieldByName(QLatin1String(c)).IsNull()) return QString();
    return os::ToQDateTime(dsetSingle->FieldByName(QLatin1String(c)).AsDateTime()).date().toString(QStringLiteral("dd/MM/yyyy"));
  };
  dbtEmpresa->setText(texto("NOMEFANTASIA"));
  dbtOrdemCarga->setText(texto("ORDEMCARGA"));
  dbtDtInic->setText(data("DTINIC"));
  dbtDtPrevSaida->setText(data("DTPREVSAIDA"));
  // The departure time alone, in the long time form.
  dbtHoraSaida->setText(tem && !dsetSingle->FieldByName(QStringLiteral("HORASAIDA")).IsNull()
                            ? os::ToQDateTime(dsetSingle->FieldByName(QStringLiteral("HORASAIDA")).AsDateTime())
                                  .time()
                                  .toString(QStringLiteral("HH:mm:ss"))
                            : QString());
  dbtTransportadora->setText(texto("NOMEPARC"));
  dbtVeiculo->setText(texto("PLACA"));
  dbtRegiao->setText(texto("NOMEREG"));
  memRoteiro->setPlainText(texto("ROTEIRO"));
  // The letter F occurs in both columns, so each column is compared only within its own pair:
  // TIPCARGA R with SITUACAO F marks Fracionada in the first box and Fechada in the second.
  const QString tipo = texto("TIPCARGA"), situacao = texto("SITUACAO");
  rdbFechada->setChecked(tipo == QLatin1String("F"));
  rdbFracionada->setChecked(tipo == QLatin1String("R"));
  rdbAberta->setChecked(situacao == QLatin1String("A"));
  rdbSitFechada->setChecked(situacao == QLatin1String("F"));
}

void RegistraConsultaOrdCarga() {
  // The factory captures nothing, so it stays valid after this call, and it passes the caller's
  // parent on to the window.
  ui::RegistraClasse(QStringLiteral("TfrmConsultaOrdCarga"),
                     [](QWidget* p) -> QWidget* { return new TfrmConsultaOrdCarga(p); });
}
