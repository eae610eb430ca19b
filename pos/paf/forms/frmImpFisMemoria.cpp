/*
 * Reads the printer's fiscal memory for a range of dates or Z reductions and sends it to the
 * printer or to a signed file. DefineModo fixes which readings are offered, and the click handlers
 * keep the visible fields and the allowed output consistent with the choice. btnOKClick validates
 * the visible range, derives the type from modo_ and the radio buttons, and then takes one of
 * three paths: the tax-layout file, the text file or the printout.
 */
#include "pos/paf/forms/frmImpFisMemoria.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/componentes/CalendarioEdit.h"
#include "base/servicos/ArquivosPAF.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecf.h"
#include "pos/paf/forms/telasPAF.h"
#include "pos/paf/moduloPDV.h"

namespace frmImpFisMemoria {

// Returns the two buttons through ra and rb, with the first one checked. Because they are children
// of the new group box, they exclude only each other and not the date and reduction buttons of the
// panel.
QGroupBox* Grupo(QWidget* pai, const QString& titulo, const QString& a, const QString& b, QRadioButton*& ra,
                 QRadioButton*& rb) {
  auto* g = new QGroupBox(titulo, pai);
  auto* l = new QVBoxLayout(g);
  ra = new QRadioButton(a, g);
  rb = new QRadioButton(b, g);
  l->addWidget(ra);
  l->addWidget(rb);
  ra->setChecked(true);
  return g;
}

}  // namespace frmImpFisMemoria

TfrmImpFisMemoria::TfrmImpFisMemoria(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmImpFisMemoria"));
  setWindowTitle(QStringLiteral("Memória Fiscal"));
  auto* g = new QGridLayout(pnlCentro);
  radMemoriaData = new QRadioButton(QStringLiteral("Data"), pnlCentro);
  radMemoriaReducao = new QRadioButton(QStringLiteral("Reduções"), pnlCentro);
  radMemoriaData->setChecked(true);
  g->addWidget(radMemoriaData, 0, 0);
  g->addWidget(radMemoriaReducao, 0, 1);
  lblInicial = new QLabel(pnlCentro);
  lblFinal = new QLabel(pnlCentro);
  calDataInicial = new TCalendarioEdit(pnlCentro);
  calDataFinal = new TCalendarioEdit(pnlCentro);
  ediReducaoInicial = new QLineEdit(pnlCentro);
  ediReducaoFinal = new QLineEdit(pnlCentro);
  g->addWidget(lblInicial, 1, 0);
  g->addWidget(lblFinal, 1, 1);
  g->addWidget(calDataInicial, 2, 0);
  g->addWidget(calDataFinal, 2, 1);
  g->addWidget(ediReducaoInicial, 3, 0);
  g->addWidget(ediReducaoFinal, 3, 1);
  rgSaida = frmImpFisMemoria::Grupo(pnlCentro, QStringLiteral(" Saída "), QStringLiteral("Impressora Fiscal"),
                                    QStringLiteral("Arquivo Texto"), saidaImpressora, saidaArquivo);
  rgTipo = frmImpFisMemoria::Grupo(pnlCentro, QStringLiteral(" Tipo "), QStringLiteral("Resumida"),
                                   QStringLiteral("Completa"), tipo1, tipo2);
  g->addWidget(rgSaida, 4, 0);
  g->addWidget(rgTipo, 4, 1);
  // Listening to one button covers both directions, since checking the other one unchecks it.
  connect(radMemoriaData, &QRadioButton::toggled, this, [this] { radMemoriaDataClick(); });
  // clicked comes only from the user, so a setChecked made in code, as in DefineModo, does not run
  // rgTipoClick.
  connect(tipo1, &QRadioButton::clicked, this, [this] { rgTipoClick(); });
  connect(tipo2, &QRadioButton::clicked, this, [this] { rgTipoClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  const QDate hoje = QDate::currentDate();
  calDataInicial->SetValue(os::FromQDate(QDate(hoje.year(), hoje.month(), 1)));
  calDataFinal->SetValue(os::FromQDate(hoje));
  // The labels are created without text and all four range fields start visible; this call settles
  // both for the default choice, dates.
  radMemoriaDataClick();
  resize(420, 260);
  FormCreate();
}

// Until this is called modo_ is a null character: the type group stays enabled and its buttons
// decide between simplified and complete. Mode "C" gives the same buttons other meanings, so code
// that reads tipo2 must check modo_ as well. Any other mode locks the group on its first option.
void TfrmImpFisMemoria::DefineModo(QChar modo) {
  modo_ = modo;
  if (modo == u'C') {
    tipo1->setText(QStringLiteral("Completa"));
    tipo2->setText(QStringLiteral("Ato Cotepe 17/04"));
    tipo2->show();
    rgTipo->setEnabled(true);
  } else {
    tipo1->setChecked(true);
    rgTipo->setEnabled(false);
  }
}

void TfrmImpFisMemoria::radMemoriaDataClick() {
  const bool data = radMemoriaData->isChecked();
  calDataInicial->setVisible(data);
  calDataFinal->setVisible(data);
  ediReducaoInicial->setVisible(!data);
  ediReducaoFinal->setVisible(!data);
  lblInicial->setText(data ? QStringLiteral("Data Inicial") : QStringLiteral("Redução Inicial"));
  lblFinal->setText(data ? QStringLiteral("Data Final") : QStringLiteral("Redução Final"));
}

void TfrmImpFisMemoria::rgTipoClick() {
  // Only the file of the tax authority's layout must go to a file.
  const bool arquivo = modo_ == u'C' && tipo2->isChecked();
  if (arquivo) saidaArquivo->setChecked(true);
  // Going back to the first type enables the output group again but leaves the file option
  // checked.
  rgSaida->setEnabled(!arquivo);
}

void TfrmImpFisMemoria::ValidaDados() {
  if (radMemoriaData->isChecked()) {
    const QDate i = os::ToQDate(calDataInicial->Value()), f = os::ToQDate(calDataFinal->Value());
    // A value of 0 stands for an empty field and is refused separately, whatever date the
    // conversion makes of it.
    if (!i.isValid() || !f.isValid() || calDataInicial->Value() == 0 || calDataFinal->Value() == 0)
      throw Exception(QStringLiteral("Indique o intervalo de datas para o relatório de Memória Fiscal"));
    if (i > f) throw Exception(QStringLiteral("A data inicial deve ser menor ou igual a data final"));
  } else {
    bool a = false, b = false;
    // toInt reports empty or non-numeric text through a and b, so a blank field is not taken as
    // reduction 0. Equal limits are accepted and select a single reduction.
    const int i = ediReducaoInicial->text().trimmed().toInt(&a), f = ediReducaoFinal->text().trimmed().toInt(&b);
    if (!a || !b) throw Exception(QStringLiteral("Digite números indicando o intervalo de reduções"));
    if (i > f) throw Exception(QStringLiteral("O número da redução inicial deve ser menor ou igual ao da redução final"));
  }
}

void TfrmImpFisMemoria::btnOKClick() {
  ValidaDados();
  // Modes "C" and "R" fix the type regardless of the buttons; in any other mode the first button
  // gives "s" and the second "c".
  const QString tipo = modo_ == u'C'   ? QStringLiteral("c")
                       : modo_ == u'R' ? QStringLiteral("s")
                       : tipo1->isChecked() ? QStringLiteral("s")
                                            : QStringLiteral("c");
  const bool data = radMemoriaData->isChecked();
  // Both ranges are converted, but only the one chosen by data was validated; the other may hold
  // an invalid date or 0 and must not be used.
  const QDate di = os::ToQDate(calDataInicial->Value()), df = os::ToQDate(calDataFinal->Value());
  const int ri = ediReducaoInicial->text().trimmed().toInt(), rf = ediReducaoFinal->text().trimmed().toInt();
  const std::unique_ptr<paf::IModuloPDV> modulo = paf::ModuloPDV();
  TEcf& driver = modulo->Driver();
  // A folder set by the caller takes precedence over the default one.
  const QString pasta = Pasta.isEmpty() ? servicos::PastaArquivosPAF() : Pasta;
  if (modo_ == u'C' && tipo2->isChecked()) {
    QString produzido;
    const QString inicial = data ? di.toString(QStringLiteral("dd/MM/yyyy")) : QString::number(ri);
    const QString final_ = data ? df.toString(QStringLiteral("dd/MM/yyyy")) : QString::number(rf);
    // The limits travel as text, dates or counters, and the "D" or "C" argument tells the driver
    // which of the two they are. produzido receives the path of the file it wrote.
    modulo->ComChavesEAD([&](const QString& publica, const QString& privada) {
      driver.GeraArquivoMFD(0, data ? QStringLiteral("D") : QStringLiteral("C"), inicial, final_, publica, privada,
                            produzido);
    });
    const QString copia =
        QDir(pasta).filePath(data ? QStringLiteral("Arq_MF_Data.TXT") : QStringLiteral("Arq_MF_Redução.txt"));
    // QFile::copy refuses to overwrite, and the target name is fixed for each kind of range, so
    // the copy of an earlier run has to go first.
    QFile::remove(copia);
    if (!QFile::copy(produzido, copia)) throw Exception(QStringLiteral("Impossível copiar o arquivo ") + produzido);
    modulo->AssinaArquivoEAD(copia);
    ui::ShowMessage((data ? QStringLiteral("Arquivo MF gerado com sucesso em: ")
                          : QStringLiteral("Arquivo MF gerado com sucesso em ")) +
                    QStringLiteral("\r\n") + copia + QLatin1Char(' '));
    // The driver's own file is deleted only after the copy has been made and signed; if either
    // step throws, it remains.
    QFile::remove(produzido);
  } else if (saidaArquivo->isChecked()) {
    const bool completa = tipo == QLatin1String("c");
    // The name depends only on type and range kind: a complete reading by dates is
    // "LMFCompleta_Data.txt", so repeating the same choice targets the same file.
    const QString nome = (completa ? QStringLiteral("LMFCompleta_") : QStringLiteral("LMFSimplificada_")) +
                         (data ? QStringLiteral("Data.txt") : QStringLiteral("Redução.txt"));
    const QString arquivo = QDir(pasta).filePath(nome);
    if (data)
      driver.GravaMemoriaFiscalPorData(tipo, arquivo, di, df);
    else
      driver.GravaMemoriaFiscalPorReducao(ri, rf, tipo, arquivo);
    // Signing follows the driver call because it works on the file that call has written.
    modulo->AssinaArquivoEAD(arquivo);
    ui::ShowMessage(QStringLiteral("Emissão de memória fiscal concluída.\nArquivo gravado: ") + arquivo);
  } else {
    // The printed reading leaves no file behind, so this path has no signing step.
    if (data)
      driver.ImprimeMemoriaFiscalPorData(tipo, di, df);
    else
      driver.ImprimeMemoriaFiscalPorReducao(ri, rf, tipo);
    ui::ShowMessage(QStringLiteral("Impressão da memória fiscal concluída."));
  }
}
