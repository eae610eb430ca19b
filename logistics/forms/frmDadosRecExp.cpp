#include "logistics/forms/frmDadosRecExp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/forms/frmErrosWMS.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

std::function<int(TfrmDadosRecExpJanela&)> TfrmDadosRecExpJanela::ExecutaModal = [](TfrmDadosRecExpJanela& d) {
  return d.exec();
};

namespace frmDadosRecExp {

QLineEdit* Campo(QWidget* pai, const char* nome, int largura) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setMinimumWidth(largura);
  return e;
}

// The code typed in a lookup field: 0 when empty; nullopt when it is not a
// number.
std::optional<int> Codigo(const QLineEdit* e) {
  const QString t = e->text().trimmed();
  if (t.isEmpty()) return 0;
  bool ok = false;
  const int v = t.toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace frmDadosRecExp

TfrmDadosRecExpJanela::TfrmDadosRecExpJanela(TdmWMSArmazem& wms, QWidget* parent) : TfTovOkCan(parent), wms_(wms) {
  setObjectName(QStringLiteral("frmDadosRecExp"));
  setWindowTitle(QStringLiteral("Dados para Recebimento"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("&Confirmar"));
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      Confirma();
      accept();
    } catch (const Exception& e) {
      ui::ShowMessage(e.Message());
    }
  });
  auto* g = new QGridLayout(pnlCentro);
  lblData = new QLabel(QStringLiteral("Data de Recebimento:"), pnlCentro);
  calData = frmDadosRecExp::Campo(pnlCentro, "calData", 90);
  lblDoca = new QLabel(QStringLiteral("Doca para Descarga (*):"), pnlCentro);
  pesDoca = new QComboBox(pnlCentro);
  pesDoca->setObjectName(QStringLiteral("pesDoca"));
  pesDoca->setMinimumWidth(260);
  lblVeiculo = new QLabel(QStringLiteral("Veículo:"), pnlCentro);
  pesCODVEICULO = frmDadosRecExp::Campo(pnlCentro, "pesCODVEICULO", 90);
  lblTransp = new QLabel(QStringLiteral("Transportadora:"), pnlCentro);
  pesCODPARCTRANSP = frmDadosRecExp::Campo(pnlCentro, "pesCODPARCTRANSP", 90);
  lblOC = new QLabel(QStringLiteral("Ordem de Carga:"), pnlCentro);
  ediOC = frmDadosRecExp::Campo(pnlCentro, "ediOC", 90);
  ediOC->setReadOnly(true);
  lblPedido = new QLabel(QStringLiteral("Pedido:"), pnlCentro);
  pesPedido = frmDadosRecExp::Campo(pnlCentro, "pesPedido", 90);
  pesPedido->setReadOnly(true);
  chkSelecao = new QCheckBox(QStringLiteral("Todos os Itens da Seleção"), pnlCentro);
  chkSelecao->setObjectName(QStringLiteral("chkSelecao"));
  int l = 0;
  for (auto [rotulo, campo] : std::initializer_list<std::pair<QLabel*, QWidget*>>{
           {lblData, calData}, {lblDoca, pesDoca}, {lblVeiculo, pesCODVEICULO}, {lblTransp, pesCODPARCTRANSP},
           {lblOC, ediOC}, {lblPedido, pesPedido}}) {
    g->addWidget(rotulo, l, 0);
    g->addWidget(campo, l++, 1);
  }
  g->addWidget(chkSelecao, l++, 0, 1, 2);
  g->setRowStretch(l, 1);
  FormCreate();
}

void TfrmDadosRecExpJanela::Prepara(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao,
                                    int codEmpOC, qint64 ordemCarga, const QString& pedido) {
  mostraTransporte_ = mostraTransporte;
  codEmpOC_ = codEmpOC;
  ordemCarga_ = ordemCarga;
  chkSelecao->setChecked(todosItens);
  lblOC->setVisible(ordemCarga != 0);
  ediOC->setVisible(ordemCarga != 0);
  ediOC->setText(ordemCarga != 0 ? QString::number(ordemCarga) : QString());
  const bool mostraPedido = ordemCarga == 0 && !pedido.isEmpty();
  lblPedido->setVisible(mostraPedido);
  pesPedido->setVisible(mostraPedido);
  pesPedido->setText(pedido);
  const bool recebimento = tipo == QLatin1String("R");
  setWindowTitle(recebimento ? QStringLiteral("Dados para Recebimento") : QStringLiteral("Dados para Separação"));
  lblData->setText(recebimento ? QStringLiteral("Data de Recebimento:") : QStringLiteral("Data da Separação:"));
  lblDoca->setText(recebimento ? QStringLiteral("Doca para Descarga (*):") : QStringLiteral("Doca para Separação (*):"));
  const bool transporte = mostraTransporte && tipo != QLatin1String("O");
  for (QWidget* w : {static_cast<QWidget*>(lblVeiculo), static_cast<QWidget*>(pesCODVEICULO),
                     static_cast<QWidget*>(lblTransp), static_cast<QWidget*>(pesCODPARCTRANSP)})
    w->setVisible(transporte);
  lblTransp->setText(mostraTransporte ? QStringLiteral("Transportadora (*):") : QStringLiteral("Transportadora:"));
  pesDoca->clear();
  pesDoca->addItem(QString(), 0);
  for (const TDocaLivre& d : wms_.AbreDocasLivres(recebimento ? QStringLiteral("E") : QStringLiteral("S"), balcao))
    pesDoca->addItem(QString::number(d.CodDoca) + QStringLiteral(" - ") + d.Descricao, d.CodDoca);
  calData->setText(os::ToQDate(wms_.Dm().DataServidor()).toString(QStringLiteral("dd/MM/yyyy")));
  pesCODVEICULO->clear();
  pesCODPARCTRANSP->clear();
  resize(420, transporte ? 240 : 185);
}

void TfrmDadosRecExpJanela::Confirma() {
  db::Connection& c = wms_.Dm().dba;
  const QDate dia = QDate::fromString(calData->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
  if (!dia.isValid()) throw Exception(QStringLiteral("Informe a data de Recebimento."));
  const int doca = pesDoca->currentData().toInt();
  if (doca == 0) throw Exception(QStringLiteral("Informe um código válido para a Doca"));
  const std::optional<int> veiculo = frmDadosRecExp::Codigo(pesCODVEICULO);
  if (!veiculo || (*veiculo != 0 && c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVEI WHERE CODVEICULO = :C"),
                                                  {{QStringLiteral("C"), conv::Int(*veiculo)}})
                                            .toLongLong() == 0))
    throw Exception(QStringLiteral("Informe um código válido para o veículo"));
  const std::optional<int> transp = frmDadosRecExp::Codigo(pesCODPARCTRANSP);
  const bool exigeTransp = mostraTransporte_;
  if (!transp || (exigeTransp && *transp == 0) ||
      (*transp != 0 && c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :C AND ATIVO = 'S' AND "
                                                    "TRANSPORTADORA = 'S'"),
                                     {{QStringLiteral("C"), conv::Int(*transp)}})
                           .toLongLong() == 0))
    throw Exception(QStringLiteral("Informe um código válido para transportadora"));
  wms_.VerificaDocaEmUso(doca, codEmpOC_, true, ordemCarga_);
  CodDoca = doca;
  Data = os::FromQDate(dia);
  CodVeiculo = *veiculo;
  CodParcTransp = *transp;
}

bool TfrmDadosRecExpWMS::Exibe(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC,
                               qint64 ordemCarga, const QString& pedido) {
  auto* wms = dynamic_cast<TdmWMSArmazem*>(Modulo);
  if (!wms) return false;
  TfrmDadosRecExpJanela j(*wms);
  j.Prepara(tipo, mostraTransporte, todosItens, balcao, codEmpOC, ordemCarga, pedido);
  if (TfrmDadosRecExpJanela::ExecutaModal(j) != ui::mrOk) return false;
  CodDoca = j.CodDoca;
  Data = j.Data;
  CodVeiculo = j.CodVeiculo;
  CodParcTransp = j.CodParcTransp;
  TodosItens = j.chkSelecao->isChecked();
  return true;
}

void RegistraJanelasWMS() {
  RegistroFrmDadosRecExp::Registra([] { return new TfrmDadosRecExpWMS(nullptr); });
  RegistroFrmErrosWMS::Registra([] { return new TfrmErrosWMSJanela(nullptr); });
  RegistroFrmVolumesWMS::Registra([] { return new TfrmVolumesWMSJanela(nullptr); });
  RegistroProgressoWMS::Registra([] { return new TfrmProgressoWMSJanela(nullptr); });
}
