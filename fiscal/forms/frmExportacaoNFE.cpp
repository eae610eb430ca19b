/*
 * Lets the user filter NF-e notes and write their XML to a folder, and installs the NF-e module's
 * screens and callbacks. The constructor builds the filter window and restores the user's choices,
 * which closing it saves again. A run copies the widgets into one filter, refuses bad input by
 * throwing, and hands the filter to nfeexporta::Exporta, whose callback updates the progress and
 * reads the stop flag. The functions in fiscalforms assign callbacks to static members of
 * TDanfeNFe and TLotesNFe, which then reach the printer and the progress window through them.
 */
#include "fiscal/forms/frmExportacaoNFE.h"
#include "fiscal/forms/frmServicosNFE.h"

#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QPrinterInfo>

#include "base/forms/frmPrn.h"
#include "fiscal/forms/frmContingenciaNFE.h"
#include "fiscal/forms/frmServicosNFSe.h"
#include "fiscal/forms/frmEventosNFE.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/loteNFe.h"
#include "platform/report/Saidas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEst.h"
#include "fiscal/forms/frmComplementoItemNota.h"
#include "fiscal/nfe/exportacaoNFe.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmExportacaoNFE {

const char* const kPreferencias = "ESTUEXNFE";
// The index carries the meaning: it is the position in radDatas, the number saved in the
// preferences and the value cast to nfeexporta::TData. Reordering the texts would change what
// saved preferences and the filter select.
const char* const kDatas[] = {"Negociação", "Movimento", "Faturamento", "Entrada/Saída"};

}  // namespace frmExportacaoNFE
}  // namespace

// Order matters here: the filter row must exist before the searches are bound to it, FormCreate
// must run before queTOPs is opened, and the preferences come last because they write into widgets
// built above.
TfrmExportacaoNFE::TfrmExportacaoNFE(QWidget* parent) : TfTovOkCan(parent) {
  using namespace frmExportacaoNFE;
  setObjectName(QStringLiteral("frmExportacaoNFE"));
  setWindowTitle(QStringLiteral("Gerar Arquivo XML Assinado de NF-e para Diretório"));
  btnHelp->hide();
  btnCancela->hide();
  btnOK->setText(QStringLiteral("&Sair"));
  TDmTSI& dm = DmTSI();
  memFiltro = new db::MemoryTable(this);
  for (const char* c : {"CODEMP", "CODTIPOPER", "CODPARC"}) memFiltro->AddField(QLatin1String(c), db::FieldType::Integer);
  memFiltro->Open();
  memFiltro->Append();
  memFiltro->Post();
  auto lista = [&](const QString& sql) {
    auto* q = new db::Query(this, &dm.dba);
    q->SQL = QStringList{sql};
    q->Open();
    return q;
  };
  queEmpresas = lista(QStringLiteral("SELECT CODEMP, NOMEFANTASIA AS LOONOME FROM TSIEMP ORDER BY 1"));
  // The operation types the user's company-visibility rules let him see:
  // the form's creation writes the rules between the markers; opened then.
  queTOPs = new db::Query(this, &dm.dba);
  // TGFTOP can hold several rows for a type, told apart by DHALTER, so the subquery keeps the
  // newest: a type with three rows is listed once, under its latest description. The two marker
  // comments must stay in the text, on either side of the place where the rules go.
  queTOPs->SQL = QStringList{
      QStringLiteral("SELECT T1.CODTIPOPER, T1.DESCROPER AS LOONOME FROM TGFTOP T1"),
      QStringLiteral("WHERE T1.CODTIPOPER <> 0 AND T1.NFE IN ('N', 'C', 'A')"),
      QStringLiteral("AND T1.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)"),
      QStringLiteral("/* INICIO CERTIFICACAO TGFTOP=T1 */"), QStringLiteral("/* FIM CERTIFICACAO */"),
      QStringLiteral("ORDER BY 1")};
  queParceiros = lista(QStringLiteral("SELECT CODPARC, NOMEPARC AS LOONOME FROM TGFPAR ORDER BY 1"));
  // The column name does double duty, as the key in the lookup list and as the field of memFiltro,
  // so it must be one of the names added there.
  auto pesquisa = [this](const char* nome, const char* coluna, db::DataSet* l) {
    auto* p = new TPesqDuplo(pnlCentro);
    p->setObjectName(QLatin1String(nome));
    p->SetListTableDLG(l);
    p->SetLookUpSource(l);
    p->SetLookupField(QLatin1String(coluna));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(memFiltro);
    p->SetDataField(QLatin1String(coluna));
    p->setMinimumWidth(380);
    return p;
  };
  pesEmpresa = pesquisa("pesEmpresa", "CODEMP", queEmpresas);
  pesTOP = pesquisa("pesTOP", "CODTIPOPER", queTOPs);
  pesParceiro = pesquisa("pesParceiro", "CODPARC", queParceiros);
  // Leaving the partner positions the commercial module's partner view.
  connect(pesParceiro->EditChave(), &QLineEdit::editingFinished, this,
          [this] { RegistroDmEst::Instancia().AbreParceiro(pesParceiro->Text().trimmed()); });
  ediChaveNFE = new QLineEdit(pnlCentro);
  ediChaveNFE->setObjectName(QStringLiteral("ediChaveNFE"));
  ediChaveNFE->setMaxLength(44);
  spiNota = new QSpinBox(pnlCentro);
  spiNota->setObjectName(QStringLiteral("spiNota"));
  spiNota->setRange(0, 999999999);
  ediSerie = new QLineEdit(pnlCentro);
  ediSerie->setObjectName(QStringLiteral("ediSerie"));
  ediSerie->setMaxLength(3);
  ediSerie->setMaximumWidth(60);
  ediDiretorio = new QLineEdit(pnlCentro);
  ediDiretorio->setObjectName(QStringLiteral("ediDiretorio"));
  btnDiretorio = new QPushButton(QStringLiteral("..."), pnlCentro);
  btnDiretorio->setMaximumWidth(30);
  auto* linhaDiretorio = new QHBoxLayout;
  linhaDiretorio->addWidget(ediDiretorio);
  linhaDiretorio->addWidget(btnDiretorio);
  auto* linhaNota = new QHBoxLayout;
  linhaNota->addWidget(spiNota);
  linhaNota->addWidget(new QLabel(QStringLiteral("Série:"), pnlCentro));
  linhaNota->addWidget(ediSerie);
  linhaNota->addStretch();
  datIni = new TCalendarioEdit(pnlCentro);
  datIni->setObjectName(QStringLiteral("datIni"));
  datFim = new TCalendarioEdit(pnlCentro);
  datFim->setObjectName(QStringLiteral("datFim"));
  auto* grpPeriodo = new QGroupBox(QStringLiteral(" Período: "), pnlCentro);
  auto* lp = new QHBoxLayout(grpPeriodo);
  lp->addWidget(datIni);
  lp->addWidget(new QLabel(QStringLiteral("à"), grpPeriodo));
  lp->addWidget(datFim);
  auto* grpDatas = new QGroupBox(QStringLiteral(" Data: "), pnlCentro);
  grpDatas->setObjectName(QStringLiteral("radDatas"));
  auto* ld = new QHBoxLayout(grpDatas);
  for (int i = 0; i < 4; ++i) {
    radDatas[i] = new QRadioButton(QString::fromUtf8(kDatas[i]), grpDatas);
    ld->addWidget(radDatas[i]);
  }
  radDatas[0]->setChecked(true);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa:"), pesEmpresa);
  form->addRow(QStringLiteral("Chave NF-e:"), ediChaveNFE);
  form->addRow(QStringLiteral("Número da Nota:"), linhaNota);
  form->addRow(QStringLiteral("Diretório (*):"), linhaDiretorio);
  form->addRow(QStringLiteral("TOP:"), pesTOP);
  form->addRow(QStringLiteral("Parceiro:"), pesParceiro);
  btnGerar = new QPushButton(QStringLiteral("Gerar"), pnlCentro);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));
  btnParar = new QPushButton(QStringLiteral("Parar"), pnlCentro);
  btnParar->setObjectName(QStringLiteral("btnParar"));
  btnParar->setEnabled(false);
  barProgresso = new QProgressBar(pnlCentro);
  barProgresso->setObjectName(QStringLiteral("barProgresso"));
  barProgresso->setValue(0);
  lblProgresso = new QLabel(pnlCentro);
  auto* linhaGerar = new QHBoxLayout;
  linhaGerar->addWidget(barProgresso, 1);
  linhaGerar->addWidget(btnGerar);
  linhaGerar->addWidget(btnParar);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addLayout(form);
  raiz->addWidget(grpPeriodo);
  raiz->addWidget(grpDatas);
  raiz->addLayout(linhaGerar);
  raiz->addWidget(lblProgresso);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { close(); });
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  connect(btnParar, &QPushButton::clicked, this, [this] { btnPararClick(); });
  connect(btnDiretorio, &QPushButton::clicked, this, [this] {
    const QString d = QFileDialog::getExistingDirectory(this, QStringLiteral("Diretório"), ediDiretorio->text());
    if (!d.isEmpty()) ediDiretorio->setText(d);
  });
  FormCreate();
  queTOPs->Open();
  resize(620, 420);
  // The user's folder and date kind.
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QLatin1String(kPreferencias), linhas);
  for (const QString& l : linhas) {
    // The prefix is 13 characters long, so mid(13) is all that follows the equals sign, including
    // any further equals signs in the path.
    if (l.startsWith(QLatin1String("ediDiretorio="))) ediDiretorio->setText(l.mid(13));
    if (l.startsWith(QLatin1String("radDatas="))) {
      // With "radDatas=2" mid(9) gives 2 and Faturamento is checked. Text that is no number
      // converts to 0, the first kind, and an index outside 0 to 3 leaves the default choice.
      const int i = l.mid(9).toInt();
      if (i >= 0 && i < 4) radDatas[i]->setChecked(true);
    }
  }
}

TfrmExportacaoNFE::~TfrmExportacaoNFE() = default;

// Writes the same two "name=value" lines the constructor reads, so a name changed here must change
// there too, along with the prefix length cut off.
void TfrmExportacaoNFE::SalvaPreferencias() {
  using namespace frmExportacaoNFE;
  TDmTSI& dm = DmTSI();
  int data = 0;
  for (int i = 0; i < 4; ++i)
    if (radDatas[i]->isChecked()) data = i;
  dm.SalvarConfiguracao(dm.CodUsuLogado, QLatin1String(kPreferencias),
                        {QStringLiteral("ediDiretorio=") + ediDiretorio->text().trimmed(),
                         QStringLiteral("radDatas=") + QString::number(data)});
}

// Saves while the widgets still hold the choices; the Sair button arrives here too, through
// close().
void TfrmExportacaoNFE::closeEvent(QCloseEvent* e) {
  Protegido([this] { SalvaPreferencias(); });
  TfTovOkCan::closeEvent(e);
}

void TfrmExportacaoNFE::ModoCanceladas(bool canceladas) {
  using namespace frmExportacaoNFE;
  canceladas_ = canceladas;
  setWindowTitle(canceladas ? QStringLiteral("Gerar Arquivo XML de NF-e Cancelada para Diretório")
                            : QStringLiteral("Gerar Arquivo XML Assinado de NF-e para Diretório"));
  radDatas[3]->setText(canceladas ? QStringLiteral("Cancelamento") : QString::fromUtf8(kDatas[3]));
  if (canceladas) pesTOP->SetText(QString());
  pesTOP->setEnabled(!canceladas);
}

// The checks throw before the buttons, the stop flag or the file count change, so a refused filter
// leaves the window ready for another try. The export then runs inside this same call, with its
// callback driving the window.
void TfrmExportacaoNFE::btnGerarClick() {
  for (QLineEdit* e : {ediChaveNFE, ediSerie, ediDiretorio}) e->setText(e->text().trimmed());
  if (conv::EmEdicao(*memFiltro)) memFiltro->Post();
  nfeexporta::TFiltro f;
  f.CodEmp = pesEmpresa->Text().trimmed().toLongLong();
  f.CodTipOper = canceladas_ ? 0 : pesTOP->Text().trimmed().toLongLong();
  f.CodParc = pesParceiro->Text().trimmed().toLongLong();
  f.NumNota = spiNota->value();
  f.Serie = ediSerie->text();
  f.Chave = ediChaveNFE->text();
  // A calendar value of 0 is an empty date, and that end of the period stays unset in the filter.
  if (datIni->Value() != 0) f.Inicio = os::ToQDateTime(datIni->Value()).date();
  if (datFim->Value() != 0) f.Fim = os::ToQDateTime(datFim->Value()).date();
  f.Canceladas = canceladas_;
  for (int i = 0; i < 4; ++i)
    if (radDatas[i]->isChecked()) f.Data = static_cast<nfeexporta::TData>(i);
  if (f.Vazio()) throw Exception(QStringLiteral("Informe pelo menos um dos campos para filtrar as notas."));
  for (TPesqDuplo* p : {pesEmpresa, pesTOP, pesParceiro})
    if (p->isEnabled() && p->Text().trimmed().toLongLong() != 0) p->Valida();
  if (!f.Chave.isEmpty() && f.Chave.size() != 44) throw Exception(QStringLiteral("Chave NF-e deve ter 44 caracteres."));
  if (ediDiretorio->text().isEmpty()) throw Exception(QStringLiteral("O diretório deve ser informado."));
  // Without this reset a stop asked for in the last run would end the new one at its first
  // callback.
  parar_ = false;
  arquivos_ = 0;
  // The callback lets events through, so an enabled Gerar button could start a second export
  // inside the first.
  btnGerar->setEnabled(false);
  btnParar->setEnabled(true);
  barProgresso->setValue(0);
  nfeexporta::TResultado r;
  try {
    // The callback's result decides whether to go on. Its processEvents call lets a click on Parar
    // be handled while this method is still busy, so that parar_ can already be true when it is
    // returned.
    r = nfeexporta::Exporta(DmTSI(), f, ediDiretorio->text(), [this](int n, int total) {
      barProgresso->setMaximum(total);
      barProgresso->setValue(n);
      lblProgresso->setText(QStringLiteral("Nota %1 de %2").arg(n).arg(total));
      QApplication::processEvents();
      return !parar_;
    });
  } catch (...) {
    // The buttons must come back on failure too; the exception then goes on to the caller, and
    // arquivos_ stays 0.
    btnGerar->setEnabled(true);
    btnParar->setEnabled(false);
    throw;
  }
  btnGerar->setEnabled(true);
  btnParar->setEnabled(false);
  arquivos_ = static_cast<int>(r.Arquivos.size());
  ui::ShowMessage(QStringLiteral("Fim da geração do(s) Arquivo(s) XML de NF-e."));
}

namespace fiscalforms {
// The DANFE's printer: the printer dialog for a numbering row's "?", the
// system's printers, and the print on a named printer with its copies.
void RegistraImpressaoDanfe() {
  TDanfeNFe::EscolheImpressoraDanfe = [](QString& impressora) {
    TfrmPrn& d = TfrmPrn::Instancia();
    if (d.exec() != QDialog::Accepted || d.NomeImpressora.isEmpty()) return false;
    impressora = d.NomeImpressora;
    return true;
  };
  TDanfeNFe::ImpressorasInstaladas = [] { return QPrinterInfo::availablePrinterNames(); };
  TDanfeNFe::ImprimeDanfeNaImpressora = [](TdmNFEFiscal& nfe, const QString& impressora, int copias) {
    QPrinter printer(QPrinter::HighResolution);
    // The name PADRAO, in any letter case, leaves QPrinter on the system's default printer.
    if (impressora.compare(QLatin1String("PADRAO"), Qt::CaseInsensitive) != 0) printer.setPrinterName(impressora);
    printer.setCopyCount(copias);
    rel::SaidaDispositivo saida(printer);
    nfe.ImprimeRelatorioDanfe(saida);
    // Closes the output before the printer it was built on goes out of scope.
    saida.Fecha();
  };
}

// The progress of the sending per company: a window with "Cancelar" that
// stops the run before its next batch; it closes when the run ends.
void RegistraProgressoLotesNFe() {
  // Called with the count done: with a total of 3, the calls for 0, 1 and 2 open or update the
  // window and 3 closes it. True lets the run go on and false stops it. The static QPointer keeps
  // the window between calls and turns null by itself if its parent window destroys it.
  TLotesNFe::ProgressoLotesPrograma = [](int feitas, int total) {
    static QPointer<QProgressDialog> janela;
    if (feitas >= total) {
      if (janela) janela->deleteLater();
      janela = nullptr;
      return true;
    }
    if (!janela) {
      janela = new QProgressDialog(QStringLiteral("Enviando as notas fiscais para a SEFAZ..."),
                                   QStringLiteral("Cancelar"), 0, total, QApplication::activeWindow());
      janela->setWindowTitle(QStringLiteral("Nota Fiscal Eletrônica"));
      janela->setWindowModality(Qt::ApplicationModal);
      janela->setMinimumDuration(0);
      janela->setMinimumWidth(380);
    }
    janela->setMaximum(total);
    janela->setValue(feitas);
    QApplication::processEvents();
    if (janela->wasCanceled()) {
      // Dropping the cancelled window makes the next run start with a new one; a kept window would
      // still report the cancel.
      janela->deleteLater();
      janela = nullptr;
      return false;
    }
    return true;
  };
}

// Installs the callbacks and the other NF-e windows first, then the two menu entries below. For
// each entry the class name given to the menu must equal the one given to RegistraClasse, since
// that text links the entry to the function that creates the window.
void RegistraTelasNFe(TModeloMenu& modelo) {
  RegistraImpressaoDanfe();
  RegistraContingenciaNFe();
  RegistraProgressoLotesNFe();
  RegistraTelasServicosNFSe(modelo);
  RegistraEventosNFe();
  RegistraServicosNFe();
  modelo.RegistraTela(16, TfrmExportacaoNFE::kCodigoTela,
                      {QStringLiteral("Fiscal"), QStringLiteral("NF-e"),
                       QStringLiteral("Gerar Arquivo XML Assinado de NF-e para Diretório")},
                      QStringLiteral("TfrmExportacaoNFE"));
  ui::RegistraClasse(QStringLiteral("TfrmExportacaoNFE"), [](QWidget* p) -> QWidget* { return new TfrmExportacaoNFE(p); });
  modelo.RegistraTela(16, TfrmComplementoItemNota::kCodigoTela,
                      {QStringLiteral("Fiscal"), QStringLiteral("NF-e"), QStringLiteral("Complemento para Itens da Nota")},
                      QStringLiteral("TfrmComplementoItemNota"));
  ui::RegistraClasse(QStringLiteral("TfrmComplementoItemNota"),
                     [](QWidget* p) -> QWidget* { return new TfrmComplementoItemNota(p); });
}
}  // namespace fiscalforms
