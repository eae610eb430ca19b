/*
 * Asks for a product, unit, quantity and printer and writes the sales label to that printer the
 * requested number of times. Leaving the product field looks up its description and fills the unit
 * list; OK refuses an empty unit, so the lookup has to come first. OK checks the fields, opens the
 * output and hands it to ImprimirEtiqueta, which is static so that other code can print to an
 * output of its own. The printer's name is read from the user's saved configuration on creation
 * and written back on closing.
 */
#include "commercial/purchasing/frmEtiqueta.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmImpressora.h"
#include "commercial/purchasing/etiquetaVenda.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "print/saidaBruta.h"

namespace {
namespace frmEtiqueta {

// FormCreate reads and FormClose writes under this one key; changing it would lose the printers
// already saved.
const char* const kChave = "VdETIQUETA";

}  // namespace frmEtiqueta
}  // namespace

TfrmEtiqueta::TfrmEtiqueta(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmEtiqueta"));
  setWindowTitle(QStringLiteral("Impressão de Etiquetas"));
  btnHelp->hide();
  btnOK->setText(QStringLiteral("&Imprimir Etiqueta"));
  // The width is measured without the "&", which only marks the shortcut key. The maximum is
  // lifted so that no earlier limit cuts the longer caption.
  btnOK->setMinimumWidth(btnOK->fontMetrics().horizontalAdvance(QStringLiteral("Imprimir Etiqueta")) + 48);
  btnOK->setMaximumWidth(QWIDGETSIZE_MAX);
  btnCancela->setText(QStringLiteral("Sai&r"));
  // Without the data module the queries get a null connection; FormCreate then returns before it
  // opens one.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;
  queTGFVOL = new db::Query(this, c);
  queTGFVOL->setObjectName(QStringLiteral("queTGFVOL"));
  // The product's own unit plus its active alternative units. UNION drops equal rows, so a unit
  // present in both tables is listed once, and the left joins keep units that have no TGFVOL row.
  queTGFVOL->SQL = QStringList{QStringLiteral("SELECT PRO.CODVOL, VOL.DESCRVOL FROM TGFPRO PRO"),
                               QStringLiteral("LEFT JOIN TGFVOL VOL ON VOL.CODVOL = PRO.CODVOL"),
                               QStringLiteral("WHERE PRO.CODPROD = :CODPROD"),
                               QStringLiteral("UNION"),
                               QStringLiteral("SELECT VOA.CODVOL, VOL.DESCRVOL FROM TGFVOA VOA"),
                               QStringLiteral("LEFT JOIN TGFVOL VOL ON VOL.CODVOL = VOA.CODVOL"),
                               QStringLiteral("WHERE VOA.CODPROD = :CODPROD AND VOA.ATIVO = 'S'")};
  queTGFVEN = new db::Query(this, c);
  queTGFVEN->setObjectName(QStringLiteral("queTGFVEN"));
  queTGFVEN->SQL = QStringList{QStringLiteral("SELECT VEN.CODVEND, VEN.APELIDO FROM TSIUSU USU, TGFVEN VEN"),
                               QStringLiteral("WHERE USU.CODUSU = :CODUSU AND VEN.CODVEND = USU.CODVEND")};
  queProduto = new db::Query(this, c);
  queProduto->setObjectName(QStringLiteral("queProduto"));
  queProduto->SQL = QStringList{QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD")};

  pesProduto = new QLineEdit(pnlCentro);
  pesProduto->setObjectName(QStringLiteral("pesProduto"));
  labDescricao = new QLabel(pnlCentro);
  labDescricao->setObjectName(QStringLiteral("labDescricao"));
  looVolume = new QComboBox(pnlCentro);
  looVolume->setObjectName(QStringLiteral("looVolume"));
  looVolume->setEnabled(false);
  pesVendedor = new QLineEdit(pnlCentro);
  pesVendedor->setObjectName(QStringLiteral("pesVendedor"));
  pesVendedor->setEnabled(false);
  ediQtde = new QLineEdit(pnlCentro);
  ediQtde->setObjectName(QStringLiteral("ediQtde"));
  ediImpressora = new QComboBox(pnlCentro);
  ediImpressora->setObjectName(QStringLiteral("ediImpressora"));
  ediQtdeEtq = new QLineEdit(QStringLiteral("1"), pnlCentro);
  ediQtdeEtq->setObjectName(QStringLiteral("ediQtdeEtq"));
  auto* f = new QFormLayout(pnlCentro);
  f->addRow(QStringLiteral("Produto:"), pesProduto);
  f->addRow(QString(), labDescricao);
  f->addRow(QStringLiteral("Unidade:"), looVolume);
  f->addRow(QStringLiteral("Vendedor:"), pesVendedor);
  f->addRow(QStringLiteral("Quantidade:"), ediQtde);
  f->addRow(QStringLiteral("Impressora:"), ediImpressora);
  f->addRow(QStringLiteral("Qtde Etiqueta:"), ediQtdeEtq);
  connect(pesProduto, &QLineEdit::editingFinished, this, [this] { Protegido([this] { pesProdutoExit(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(440, 300);
  // Comes last because it fills the combo and the seller field created above. Called from a
  // constructor, it runs this class's version, not a descendant's override.
  FormCreate();
}

void TfrmEtiqueta::FormCreate() {
  TfTovOkCan::FormCreate();
  // Printers are listed before the connection test, so the combo is filled even without a
  // database.
  for (const auto& i : dmImpressora().Impressoras()) ediImpressora->addItem(i.Nome);
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  TDmTSI& dm = DmTSI();
  queTGFVEN->ParamByName(QStringLiteral("CODUSU")).SetValue(dm.CodUsuLogado);
  queTGFVEN->Open();
  if (!queTGFVEN->IsEmpty()) pesVendedor->setText(queTGFVEN->FieldByName(QStringLiteral("CODVEND")).AsString());
  queTGFVEN->Close();
  QStringList conf;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QString::fromLatin1(frmEtiqueta::kChave), conf);
  for (const QString& l : conf)
    if (l.startsWith(QLatin1String("Impressora="))) {
      // "Impressora=" has 11 characters, so mid(11) is the printer's name. A saved printer that is
      // no longer configured is not found, and the combo keeps its current choice.
      const int i = ediImpressora->findText(l.mid(11));
      if (i >= 0) ediImpressora->setCurrentIndex(i);
    }
}

// The previous product's data is cleared before anything is tested, so text that is not a number,
// or 0, leaves the unit list empty and OK refuses to print.
void TfrmEtiqueta::pesProdutoExit() {
  looVolume->clear();
  labDescricao->clear();
  looVolume->setEnabled(false);
  bool ok = false;
  const int cod = pesProduto->text().trimmed().toInt(&ok);
  if (!ok || cod == 0) return;
  queProduto->Close();
  queProduto->ParamByName(QStringLiteral("CODPROD")).SetValue(cod);
  queProduto->Open();
  if (!queProduto->IsEmpty()) labDescricao->setText(queProduto->Fields(0).AsString());
  queProduto->Close();
  queTGFVOL->Close();
  queTGFVOL->ParamByName(QStringLiteral("CODPROD")).SetValue(cod);
  queTGFVOL->Open();
  for (queTGFVOL->First(); !queTGFVOL->Eof(); queTGFVOL->Next()) {
    const QString vol = queTGFVOL->Fields(0).AsString().trimmed();
    // Blank units are skipped. The first one added to the emptied combo becomes the current
    // choice, so the user has a unit without picking it.
    if (!vol.isEmpty()) looVolume->addItem(vol);
  }
  queTGFVOL->Close();
  looVolume->setEnabled(looVolume->count() > 0);
}

void TfrmEtiqueta::ImprimirEtiqueta(TSaidaBruta& f, int codProd, int vendedor, int etiquetas, num::Decimal quantidade,
                                    const QString& unidade, const QString& descricao) {
  const etiquetaVenda::TEtiqueta e{codProd, vendedor, quantidade, unidade, descricao};
  // Limits and commands are worked out outside the try, so their own messages reach the user; a
  // failed write gets the general text below. The commands are built once and repeated for each
  // copy.
  etiquetaVenda::Valida(e);
  const QByteArray comandos = etiquetaVenda::Comandos(e);
  try {
    for (int i = 0; i < etiquetas; ++i) f.Escreve(comandos);
  } catch (const std::exception&) {
    throw Exception(QStringLiteral("Falha na impressão da etiqueta!!!"));
  }
}

void TfrmEtiqueta::btnOKClick() {
  bool ok = false;
  const int cod = pesProduto->text().trimmed().toInt(&ok);
  if (!ok || cod == 0) {
    pesProduto->setFocus();
    throw Exception(QStringLiteral("Informe um produto válido!"));
  }
  // Text that is not a number becomes zero and is refused like an empty field.
  const num::Decimal qtd = num::Decimal::DeTextoRegional(ediQtde->text().trimmed()).value_or(num::Decimal());
  if (qtd.Zero()) {
    ediQtde->setFocus();
    throw Exception(QStringLiteral("Informe a quantidade!"));
  }
  // 99.999 itself still passes; 100 is refused.
  if (qtd > *num::Decimal::DeTexto(QStringLiteral("99.999"))) {
    ediQtde->setFocus();
    throw Exception(QStringLiteral("Quantidade deve ser MENOR que 100,000"));
  }
  const QString unidade = looVolume->currentText().trimmed();
  if (unidade.isEmpty()) {
    looVolume->setFocus();
    throw Exception(QStringLiteral("Informe a unidade!"));
  }
  if (ediImpressora->currentText().trimmed().isEmpty()) {
    ediImpressora->setFocus();
    throw Exception(QStringLiteral("Informe o caminha da impressora!"));
  }
  // An empty seller field gives 0, since toInt returns 0 for text it cannot convert.
  const int vendedor = pesVendedor->text().trimmed().toInt();
  const int etiquetas = ediQtdeEtq->text().trimmed().toInt();
  // The label's own limits before anything is opened.
  etiquetaVenda::Valida({cod, vendedor, qtd, unidade, labDescricao->text()});
  TSaidaBruta saida(dmImpressora().CaminhoImpressora(ediImpressora->currentText()));
  {
    ui::Ampulheta ampulheta;
    saida.Abre();
    // Fecha is inside the try as well: when writing or closing fails, the output is discarded and
    // the error goes on to the caller, so the success message is not shown.
    try {
      ImprimirEtiqueta(saida, cod, vendedor, etiquetas, qtd, unidade, labDescricao->text());
      saida.Fecha();
    } catch (...) {
      saida.Descarta();
      throw;
    }
  }
  ui::ShowMessage(QStringLiteral("Impressão concluída!"));
}

void TfrmEtiqueta::FormClose() {
  if (!DmTSIExiste() || !DmTSI().dba.Connected()) return;
  TDmTSI& dm = DmTSI();
  QStringList conf;
  // The saved lines are read again and only the printer's is replaced, so other entries under the
  // key survive. Removing the old line first keeps a single one even if closing runs this twice.
  dm.CarregarConfiguracao(dm.CodUsuLogado, QString::fromLatin1(frmEtiqueta::kChave), conf);
  conf.erase(std::remove_if(conf.begin(), conf.end(),
                            [](const QString& l) { return l.startsWith(QLatin1String("Impressora=")); }),
             conf.end());
  conf << QStringLiteral("Impressora=") + ediImpressora->currentText();
  dm.SalvarConfiguracao(dm.CodUsuLogado, QString::fromLatin1(frmEtiqueta::kChave), conf);
}

void TfrmEtiqueta::closeEvent(QCloseEvent* e) {
  Protegido([this] { FormClose(); });
  TfTovOkCan::closeEvent(e);
}

// Accepting or rejecting a dialog goes through done without a close event, so the printer is saved
// here too.
void TfrmEtiqueta::done(int r) {
  Protegido([this] { FormClose(); });
  TfTovOkCan::done(r);
}

void RegistraFrmEtiqueta(TModeloMenu& modelo) {
  // The menu model and the class registry get the same class name; change both together.
  modelo.RegistraTela(11, kCodigoTelaEtiquetaVenda,
                      {QStringLiteral("Relatórios"), QStringLiteral("Etiquetas"), QStringLiteral("Impressão de Etiquetas")},
                      QStringLiteral("TfrmEtiqueta"));
  ui::RegistraClasse(QStringLiteral("TfrmEtiqueta"), [](QWidget* p) -> QWidget* { return new TfrmEtiqueta(p); });
}
