/*
 * Edits the printer, print model, printer type and automatic-printing flag that one TGFNUM row
 * holds for a print key, plus the workstation settings behind a printer written as "REGISTER:" and
 * a name. Abre loads the row found by ChaveModelo() and records in novo_ whether it exists; edits
 * set alterado_, and btnOKClick uses both flags to choose between insert, update and no write. The
 * derived dialogs reuse this load and save path, and run FormCreate from their own constructors.
 * TfilRegisterImpressora is a second small dialog, opened from the printer field's context menu,
 * that reads and writes SettingsStore rather than the database.
 */
#include "commercial/noteheader/frmModImpNota.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/SettingsStore.h"
#include "print/frmFuncoesImpressao.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmModImpNota {

const QString kTituloNota = QStringLiteral("Modelo e Impressora para Nota");

}  // namespace frmModImpNota
}  // namespace

// The order is part of the stored data: both dialogs save a type as its position counted from 1,
// with a blank entry at 0, so "EPSON" is 2 in TIPOIMPRESSORA and in the workstation settings.
// Moving or removing a name would change the meaning of values already saved; new names belong at
// the end.
const QStringList& TfrmModImpNota::TiposImpressora() {
  static const QStringList t{QStringLiteral("ELEBRA/RIMA"), QStringLiteral("EPSON"),   QStringLiteral("RIMA/ITAUTEC"),
                             QStringLiteral("ELGIN"),       QStringLiteral("OUTRAS"),  QStringLiteral("DESKJET"),
                             QStringLiteral("XEROX LASER")};
  return t;
}

TfrmModImpNota::TfrmModImpNota(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, true) {}

// With criar false the caller must run FormCreate itself. A virtual call made while this
// constructor runs reaches only the base versions, so derived classes load from their own
// constructor bodies instead.
TfrmModImpNota::TfrmModImpNota(TDmTSI& dm, QWidget* parent, bool criar) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmModImpNota"));
  setWindowTitle(frmModImpNota::kTituloNota);
  btnHelp->hide();
  auto* form = new QFormLayout(pnlCentro);
  edtImpNota = new QLineEdit(pnlCentro);
  edtImpNota->setObjectName(QStringLiteral("edtImpNota"));
  edtImpNota->setContextMenuPolicy(Qt::CustomContextMenu);
  cmbModelo = new QComboBox(pnlCentro);
  cmbModelo->setObjectName(QStringLiteral("cmbModelo"));
  cmbTipoImpressora = new QComboBox(pnlCentro);
  cmbTipoImpressora->setObjectName(QStringLiteral("cmbTipoImpressora"));
  cmbTipoImpressora->addItem(QString(), QString());
  // The item data is the position plus one, as text: "ELEBRA/RIMA" gets "1" and "XEROX LASER" gets
  // "7". Abre looks the type up by this data, and btnOKClick stores it.
  for (int i = 0; i < TiposImpressora().size(); ++i)
    cmbTipoImpressora->addItem(TiposImpressora()[i], QString::number(i + 1));
  chkAutomatico = new QCheckBox(pnlCentro);
  chkAutomatico->setObjectName(QStringLiteral("chkAutomatico"));
  form->addRow(QStringLiteral("Impressora:"), edtImpNota);
  form->addRow(QStringLiteral("Modelo:"), cmbModelo);
  form->addRow(QStringLiteral("Tipo de Impressora:"), cmbTipoImpressora);
  form->addRow(QStringLiteral("Impressão automática:"), chkAutomatico);
  popProp = new QMenu(this);
  popEditarRegister = popProp->addAction(QStringLiteral("Editar o register..."));
  connect(popEditarRegister, &QAction::triggered, this, [this] { Protegido([this] { popEditarRegisterClick(); }); });
  connect(edtImpNota, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    popPropPopup();
    popProp->popup(edtImpNota->mapToGlobal(p));
  });
  // Filling the combo boxes and the check box from code emits the same signals as a user's change,
  // so carregando_ keeps Abre from marking the form as edited. The printer field uses textEdited,
  // which setText does not emit.
  auto marca = [this] {
    if (!carregando_) alterado_ = true;
  };
  connect(edtImpNota, &QLineEdit::textEdited, this, marca);
  connect(cmbModelo, &QComboBox::currentIndexChanged, this, marca);
  connect(cmbTipoImpressora, &QComboBox::currentIndexChanged, this, marca);
  connect(chkAutomatico, &QCheckBox::toggled, this, marca);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // Drops the connections already made from this button to the dialog, so that the handler below
  // alone decides what happens: pending edits are undone first, then the dialog ends with
  // mrCancel.
  disconnect(btnCancela, nullptr, this, nullptr);
  connect(btnCancela, &QPushButton::clicked, this, [this] {
    btnCancelaClick();
    done(ui::mrCancel);
  });
  resize(420, 200);
  if (criar) FormCreate();
}

void TfrmModImpNota::FormCreate() {
  TfTovOkCan::FormCreate();
  Abre();
}

// Also serves to discard edits, since it refills every field from the database and clears
// alterado_. It can be called again at any time; the model list is rebuilt on each call.
void TfrmModImpNota::Abre() {
  carregando_ = true;
  cmbModelo->clear();
  // The first entry carries an invalid QVariant, which btnOKClick turns into a null MODNOTAFIS.
  cmbModelo->addItem(QString(), QVariant());
  db::Query mon(nullptr, &dm_.dba);
  mon.SQL = QStringList{QStringLiteral("SELECT DESCRICAO, CODMODNF, CAMINHO FROM TGFMON ORDER BY DESCRICAO")};
  mon.Open();
  for (; !mon.Eof(); mon.Next())
    cmbModelo->addItem(mon.FieldByName(QStringLiteral("DESCRICAO")).AsString(),
                       mon.FieldByName(QStringLiteral("CODMODNF")).AsInteger());
  db::Query num(nullptr, &dm_.dba);
  // Only the first row in SERIE order fills the form, when the key has several.
  num.SQL = QStringList{QStringLiteral("SELECT IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA, AUTOMATICO FROM TGFNUM"),
                        QStringLiteral("WHERE ARQUIVO = :ARQUIVO AND CODEMP = 1 ORDER BY SERIE")};
  num.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(ChaveModelo());
  num.Open();
  // No row right after Open means the key was never saved, so the next OK must insert.
  novo_ = num.Eof();
  if (novo_) {
    // A new row: automatic printing off and the model of the purchase
    // request parameter for that kind.
    edtImpNota->clear();
    const qint64 mod = ChaveModelo() == QLatin1String("IMPSOLCMP") ? dm_.ParamInteiro(QStringLiteral("CODMODSOLCOMP")) : 0;
    // findData gives -1 for a model that is not in TGFMON; the max turns that into 0, the blank
    // entry.
    cmbModelo->setCurrentIndex(mod ? std::max(0, cmbModelo->findData(mod)) : 0);
    cmbTipoImpressora->setCurrentIndex(0);
    chkAutomatico->setChecked(false);
  } else {
    edtImpNota->setText(num.FieldByName(QStringLiteral("IMPNOTA")).AsString());
    db::Field& mod = num.FieldByName(QStringLiteral("MODNOTAFIS"));
    cmbModelo->setCurrentIndex(mod.IsNull() ? 0 : std::max(0, cmbModelo->findData(mod.AsInteger())));
    // The stored text is trimmed before the lookup, so "2 " still selects "EPSON"; an empty or
    // unknown type falls back to the blank entry.
    cmbTipoImpressora->setCurrentIndex(
        std::max(0, cmbTipoImpressora->findData(num.FieldByName(QStringLiteral("TIPOIMPRESSORA")).AsString().trimmed())));
    chkAutomatico->setChecked(num.FieldByName(QStringLiteral("AUTOMATICO")).AsString() == QLatin1String("S"));
  }
  // Cleared only after all the fields are filled, and before change tracking is switched on again.
  alterado_ = false;
  carregando_ = false;
}

// A new row is written even when nothing was edited, while an existing one is written only after a
// change. The flags are cleared after the statement, so an exception from ExecSQL leaves them set
// and does not reach done.
void TfrmModImpNota::btnOKClick() {
  if (alterado_ || novo_) {
    const QVariant mod = cmbModelo->currentData();
    const QList<QPair<QString, db::BoundValue>> p{
        {QStringLiteral("ARQUIVO"), conv::Txt(ChaveModelo())},
        {QStringLiteral("IMPNOTA"), conv::Txt(edtImpNota->text())},
        {QStringLiteral("MODNOTAFIS"), {mod.isValid() ? mod : QVariant(), db::FieldType::Integer}},
        {QStringLiteral("TIPOIMPRESSORA"), conv::Txt(cmbTipoImpressora->currentData().toString())},
        {QStringLiteral("AUTOMATICO"), conv::Txt(chkAutomatico->isChecked() ? QStringLiteral("S") : QStringLiteral("N"))}};
    if (novo_) {
      // NOMEARQ is bound for the insert alone, because the update statement has no such parameter
      // and leaves the stored description as it is.
      auto q = p;
      q.append({QStringLiteral("NOMEARQ"), conv::Txt(DescricaoModelo())});
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, NOMEARQ, AUTOMATICO, ULTCOD, "
                                     "ULTNOTATALAO, IMPNOTA, MODNOTAFIS, TIPOIMPRESSORA) VALUES (:ARQUIVO, 1, ' ', 0, "
                                     ":NOMEARQ, :AUTOMATICO, 0, 32700, :IMPNOTA, :MODNOTAFIS, :TIPOIMPRESSORA)"),
                      q);
    } else {
      // The condition has no SERIE, so the values go to each row of this key under CODEMP 1.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET IMPNOTA = :IMPNOTA, MODNOTAFIS = :MODNOTAFIS, "
                                     "TIPOIMPRESSORA = :TIPOIMPRESSORA, AUTOMATICO = :AUTOMATICO "
                                     "WHERE ARQUIVO = :ARQUIVO AND CODEMP = 1"),
                      p);
    }
    novo_ = false;
    alterado_ = false;
  }
  done(ui::mrOk);
}

// Restores the stored values, so that a form object kept after Cancel does not hold edits still
// marked as pending.
void TfrmModImpNota::btnCancelaClick() {
  if (alterado_) Abre();
}

bool TfrmModImpNota::FormCloseQuery() {
  // A kind's new row, not saved yet, is a pending change too.
  if (!alterado_ && !novo_) return true;
  // Yes saves through btnOKClick, which also ends the dialog with mrOk; No reloads the stored
  // values; any other answer keeps the dialog open with its edits intact.
  switch (ui::MessageDlg(QStringLiteral("Deseja gravar as alterações ?"), ui::MsgDlgType::Confirmation,
                         ui::mbYesNoCancel)) {
    case ui::mrYes: btnOKClick(); return true;
    case ui::mrNo: Abre(); return true;
    default: return false;
  }
}

void TfrmModImpNota::closeEvent(QCloseEvent* e) {
  bool fecha = true;
  Protegido([&] { fecha = FormCloseQuery(); });
  if (fecha)
    e->accept();
  else
    e->ignore();
}

// Runs just before the menu is shown. The prefix has nine characters and is compared without
// regard to case, so "register:Caixa" enables the entry.
void TfrmModImpNota::popPropPopup() {
  popEditarRegister->setEnabled(edtImpNota->text().left(9).toUpper() == QLatin1String("REGISTER:"));
}

// Relies on popPropPopup having checked the prefix: the nine characters are cut without another
// test, and "REGISTER: Caixa" gives the key "Caixa".
void TfrmModImpNota::popEditarRegisterClick() {
  TfilRegisterImpressora r;
  r.EditaImpressora(edtImpNota->text().mid(9).trimmed());
}

TfrmModImpNotaConferencia::TfrmModImpNotaConferencia(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, false) {
  FormCreate();
}

TfrmModImpNotaTOP::TfrmModImpNotaTOP(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, false) { FormCreate(); }

// The constructor has already loaded a row before this code was set, so the form is loaded again;
// edits made before the call are lost.
void TfrmModImpNotaTOP::SetCodTipOper(int codTipOper) {
  codTipOper_ = codTipOper;
  Abre();
}

TfrmModImpAdiantamentoEmprestimo::TfrmModImpAdiantamentoEmprestimo(TDmTSI& dm, QWidget* parent)
    : TfrmModImpNota(dm, parent, false) {
  setWindowTitle(QStringLiteral("Modelo e Impressora para Adiantamento/Empréstimo"));
  FormCreate();
}

// The hidden check box still takes part in loading and saving: a new row gets AUTOMATICO "N", and
// an existing row keeps "S" only if it held exactly that.
TfrmModImpRenegociacao::TfrmModImpRenegociacao(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, false) {
  setWindowTitle(QStringLiteral("Modelo e Impressora para Renegociação"));
  chkAutomatico->hide();
  FormCreate();
}

TfrmModImpReceituario::TfrmModImpReceituario(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, false) {
  setWindowTitle(QStringLiteral("Modelo e Impressora para Receituário Agronômico"));
  FormCreate();
}

TfrmModImpMovFin::TfrmModImpMovFin(TDmTSI& dm, QWidget* parent) : TfrmModImpNota(dm, parent, false) {
  setWindowTitle(QStringLiteral("Modelo e Impressora para Movimentação Financeira"));
  chkAutomatico->hide();
  FormCreate();
}

// Replaceable at run time, so the modal loop can be substituted; EditaImpressora saves only when
// the result equals QDialog::Accepted.
std::function<int(TfilRegisterImpressora&)> TfilRegisterImpressora::ExecutaModal =
    [](TfilRegisterImpressora& d) { return d.exec(); };

TfilRegisterImpressora::TfilRegisterImpressora(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filRegisterImpressora"));
  setWindowTitle(QStringLiteral("Configuração de Impressora"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  btnHelp->hide();
  auto* form = new QFormLayout(pnlCentro);
  cmbTipo = new QComboBox(pnlCentro);
  cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
  cmbTipo->addItem(QString());
  // Follows the blank entry, so the combo index itself is the number stored, matching the item
  // data used in the note dialog.
  cmbTipo->addItems(TfrmModImpNota::TiposImpressora());
  edtNome = new QLineEdit(pnlCentro);
  edtNome->setObjectName(QStringLiteral("edtNome"));
  form->addRow(QStringLiteral("Tipo:"), cmbTipo);
  form->addRow(QStringLiteral("Impressora:"), edtNome);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  resize(360, 130);
  FormCreate();
}

// The sections of the workstation's printing key that printing reads.
QString TfilRegisterImpressora::SecaoTipo() {
  return TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\TipoImpressora");
}

// Holds the printer name under the same entry name that SecaoTipo uses for the type, so the two
// values form a pair.
QString TfilRegisterImpressora::SecaoImpressora() {
  return TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora");
}

void TfilRegisterImpressora::EditaImpressora(const QString& chave) {
  const qint64 pos = os::SettingsStore::ReadInteger(SecaoTipo(), chave, 0);
  // The combo has eight entries, so positions 0 to 7 are accepted; a stored 9 or a negative number
  // selects the blank one.
  cmbTipo->setCurrentIndex(pos >= 0 && pos < cmbTipo->count() ? static_cast<int>(pos) : 0);
  edtNome->setText(os::SettingsStore::ReadString(SecaoImpressora(), chave).toUpper());
  if (ExecutaModal(*this) == QDialog::Accepted) Grava(chave);
}

// Writes both values even if only one changed. The name is trimmed and put in upper case, so "
// laser 1 " is stored as "LASER 1".
void TfilRegisterImpressora::Grava(const QString& chave) {
  os::SettingsStore::WriteInteger(SecaoTipo(), chave, cmbTipo->currentIndex());
  os::SettingsStore::WriteString(SecaoImpressora(), chave, edtNome->text().trimmed().toUpper());
}

// The registered factories keep a reference to dm, which must therefore outlive any creation of
// these dialogs by class name.
void RegistraModelosImpressao(TDmTSI& dm) {
  auto registra = [&dm](const char* nome, auto cria) {
    ui::RegistraClasse(QLatin1String(nome), [&dm, cria](QWidget* parent) -> QWidget* { return cria(dm, parent); });
  };
  registra("TfrmModImpNota", [](TDmTSI& d, QWidget* p) { return new TfrmModImpNota(d, p); });
  registra("TfrmModImpNotaConferencia", [](TDmTSI& d, QWidget* p) { return new TfrmModImpNotaConferencia(d, p); });
  registra("TfrmModImpNotaTOP", [](TDmTSI& d, QWidget* p) { return new TfrmModImpNotaTOP(d, p); });
  registra("TfrmModImpAdiantamentoEmprestimo",
           [](TDmTSI& d, QWidget* p) { return new TfrmModImpAdiantamentoEmprestimo(d, p); });
  registra("TfrmModImpRenegociacao", [](TDmTSI& d, QWidget* p) { return new TfrmModImpRenegociacao(d, p); });
  registra("TfrmModImpReceituario", [](TDmTSI& d, QWidget* p) { return new TfrmModImpReceituario(d, p); });
  registra("TfrmModImpMovFin", [](TDmTSI& d, QWidget* p) { return new TfrmModImpMovFin(d, p); });
}
