#include "logistics/weighing/forms/frmImpRomaneio.h"

#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmImpressora.h"
#include "logistics/weighing/romaneio.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "print/dmImpressoraImpressao.h"

namespace frmImpRomaneio {

const char* const kColunas[] = {"DTNEG", "CODEMP", "NUNOTA", "NUMNOTA", "HRMOV", "STATUSNOTA", "CODTIPOPER", "DESCROPER",
                                "TIPMOV"};
const char* const kTitulos[] = {"Dt.Negoc.", "Empresa", "Nro.Único", "Nro.Nota", "Hora", "Status", "TOP", "Descrição TOP",
                                "Tipo Mov."};

}  // namespace frmImpRomaneio


std::function<int(QDialog&)> TfrmImpRomaneio::ExecutaPreview = [](QDialog& d) { return d.exec(); };

TfrmImpRomaneio::TfrmImpRomaneio(QWidget* parent) : TfTovr1(parent) {
  setObjectName(QStringLiteral("frmImpRomaneio"));
  setWindowTitle(QStringLiteral("Impressão de Romaneio"));
  auto* raiz = new QVBoxLayout(this);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Nota (*):"), this));
  pesNota = new QLineEdit(this);
  pesNota->setObjectName(QStringLiteral("pesNota"));
  linha->addWidget(pesNota);
  linha->addWidget(new QLabel(QStringLiteral("Impressora:"), this));
  cmbImpressora = new QComboBox(this);
  cmbImpressora->setObjectName(QStringLiteral("cmbImpressora"));
  for (const TdmImpressora::Impressora& i : dmImpressora().Impressoras()) cmbImpressora->addItem(i.Nome);
  linha->addWidget(cmbImpressora, 1);
  raiz->addLayout(linha);
  griNotas = new QTableWidget(this);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griNotas->setSelectionBehavior(QAbstractItemView::SelectRows);
  griNotas->setColumnCount(static_cast<int>(std::size(frmImpRomaneio::kColunas)));
  QStringList titulos;
  for (const char* t : frmImpRomaneio::kTitulos) titulos << QString::fromUtf8(t);
  griNotas->setHorizontalHeaderLabels(titulos);
  griNotas->verticalHeader()->hide();
  raiz->addWidget(griNotas, 1);
  auto* botoes = new QHBoxLayout;
  btnVisualizar = new QPushButton(QStringLiteral("&Visualizar"), this);
  btnVisualizar->setObjectName(QStringLiteral("btnOK"));
  btnImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
  btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addStretch(1);
  botoes->addWidget(btnVisualizar);
  botoes->addWidget(btnImprimir);
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  connect(griNotas, &QTableWidget::cellClicked, this, [this](int l) { pesNota->setText(griNotas->item(l, 2)->text()); });
  connect(btnVisualizar, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { Protegido([this] { btnImprimirClick(); }); });
  connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
  FormCreate();
  const QString padrao = CaminhoImpressoraPadrao();
  for (int i = 0; i < cmbImpressora->count(); ++i)
    if (dmImpressora().CaminhoImpressora(cmbImpressora->itemText(i)) == padrao) cmbImpressora->setCurrentIndex(i);
  QTimer::singleShot(0, this, [this] { Protegido([this] { AbreNotas(); }); });
}

void TfrmImpRomaneio::AbreNotas() {
  TDmTSI& dm = DmTSI();
  const QList<QVariantMap> notas =
      conv::Linhas(dm.dba,
                   QStringLiteral("SELECT CAB.DTNEG, CAB.CODEMP, CAB.NUNOTA, CAB.NUMNOTA, CAB.HRMOV, CAB.STATUSNOTA,"
                                  " CAB.CODTIPOPER, TOP.DESCROPER, CAB.TIPMOV FROM TGFCAB CAB"
                                  " LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER"
                                  " WHERE CAB.CODTIPOPER = :TOP ORDER BY CAB.DTNEG DESC, CAB.NUNOTA DESC"),
                   {{QStringLiteral("TOP"), conv::Int(dm.ParamInteiro(QStringLiteral("TOPROMANEIO")))}});
  griNotas->setRowCount(static_cast<int>(notas.size()));
  for (int l = 0; l < notas.size(); ++l)
    for (int c = 0; c < static_cast<int>(std::size(frmImpRomaneio::kColunas)); ++c) {
      const QVariant v = notas[l].value(QLatin1String(frmImpRomaneio::kColunas[c]));
      griNotas->setItem(l, c,
                        new QTableWidgetItem(v.typeId() == QMetaType::QDateTime
                                                 ? v.toDateTime().toString(QStringLiteral("dd/MM/yyyy"))
                                                 : v.toString().trimmed()));
    }
  griNotas->resizeColumnsToContents();
}

qint64 TfrmImpRomaneio::NotaEscolhida() const {
  const qint64 digitada = pesNota->text().trimmed().toLongLong();
  if (digitada != 0) return digitada;
  const int l = griNotas->currentRow();
  return l >= 0 && griNotas->item(l, 2) ? griNotas->item(l, 2)->text().toLongLong() : 0;
}

QChar TfrmImpRomaneio::Tipo(qint64 nuNota) const {
  const QString tipMov = DmTSI()
                             .dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                              conv::Nota(nuNota))
                             .toString()
                             .trimmed();
  // The exits' romaneios are made for return notes ("3").
  return tipMov == QLatin1String("3") ? u'S' : u'E';
}

QString TfrmImpRomaneio::Destino() const {
  const QString destino = cmbImpressora->currentText().isEmpty()
                              ? QString()
                              : dmImpressora().CaminhoImpressora(cmbImpressora->currentText());
  if (destino.isEmpty()) throw Exception(QStringLiteral("Informe a impressora."));
  return destino;
}

void TfrmImpRomaneio::btnOKClick() {
  const qint64 nuNota = NotaEscolhida();
  if (nuNota == 0) throw Exception(QStringLiteral("Nota de romaneio não encontrada."));
  const DadosRomaneio dados = MontaRomaneio(DmTSI(), nuNota, Tipo(nuNota));
  QDialog preview(this);
  preview.setObjectName(QStringLiteral("frmPreviewRomaneio"));
  preview.setWindowTitle(QStringLiteral("Impressão de Romaneio"));
  auto* lay = new QVBoxLayout(&preview);
  prePreview = new QPlainTextEdit(&preview);
  prePreview->setObjectName(QStringLiteral("prePreview"));
  prePreview->setReadOnly(true);
  prePreview->setLineWrapMode(QPlainTextEdit::NoWrap);
  prePreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  prePreview->setPlainText(romaneio::LinhasVisiveis(dados).join(QLatin1Char('\n')));
  lay->addWidget(prePreview);
  auto* imprimir = new QPushButton(QStringLiteral("&Imprimir"), &preview);
  imprimir->setObjectName(QStringLiteral("btnImprimirPreview"));
  lay->addWidget(imprimir);
  connect(imprimir, &QPushButton::clicked, &preview, [&] {
    Protegido([&] {
      romaneio::ImprimeRomaneio(dados, Destino());
      preview.accept();
    });
  });
  preview.resize(760, 640);
  ExecutaPreview(preview);
  prePreview = nullptr;
}

void TfrmImpRomaneio::btnImprimirClick() {
  const qint64 nuNota = NotaEscolhida();
  if (nuNota == 0) throw Exception(QStringLiteral("Nota de romaneio não encontrada."));
  romaneio::ImprimeRomaneio(MontaRomaneio(DmTSI(), nuNota, Tipo(nuNota)), Destino());
  ui::ShowMessage(QStringLiteral("Romaneio impresso."));
}

void TfrmImpRomaneio::Imprime(qint64 nuNota, QChar tipo) {
  const DadosRomaneio dados = MontaRomaneio(DmTSI(), nuNota, tipo);
  const QString destino = CaminhoImpressoraPadrao();
  if (destino.isEmpty()) throw Exception(QStringLiteral("Nenhuma impressora padrão encontrada."));
  romaneio::ImprimeRomaneio(dados, destino);
}

void RegistraTelaImpRomaneio(TModeloMenu& modelo) {
  modelo.RegistraTela(22, kCodigoTelaImpRomaneio,
                      {QString::fromUtf8("Armazém"), QString::fromUtf8("Impressão de Romaneio...")},
                      QStringLiteral("TfrmImpRomaneio"));
  ui::RegistraClasse(QStringLiteral("TfrmImpRomaneio"), [](QWidget* p) -> QWidget* { return new TfrmImpRomaneio(p); });
}
