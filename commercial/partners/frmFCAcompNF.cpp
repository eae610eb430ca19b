/*
 * Lists, adds, edits and deletes the follow-up entries of one note in a modal dialog. The controls
 * are filled by hand from queACT: its scroll, insert and cancel events call MostraRegistro, while
 * user input goes back to the fields through the escreve lambda and rgReferenciaClick. The flag
 * mostrando_ keeps the filling from being taken for typing. Default values, the item rule and the
 * reread after an insert sit in the dataset's events, so they apply whichever method posts.
 * AbrirAcompanhamento must run before the dialog is used, as it sets the note that the events and
 * queries depend on.
 */
#include "commercial/partners/frmFCAcompNF.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmFCAcompNF {

// Ties the letter stored in REFERENCIA to the radio caption and to the label of the reference box.
// A row's position doubles as its radio button id, and the numbers 3, 8 and 9 and the switch in
// MostraReferencia depend on these positions, so a row added or moved means changing them too.
struct TReferencia {
  const char* letra;
  const char* palavra;
  const char* rotulo;  // the reference box's label ("" for the freight: hidden)
};
// In the order of the radio group.
const TReferencia kReferencias[] = {{"N", "Nota", "Nota:"},
                                    {"P", "Parceiro", "Parceiro:"},
                                    {"C", "Contato", "Contato:"},
                                    {"R", "Produto", "Produto:"},
                                    {"T", "Transportadora", "Transportadora:"},
                                    {"E", "Empresa", "Empresa:"},
                                    {"V", "Vendedor", "Vendedor:"},
                                    {"I", "Veículo", "Veículo:"},
                                    {"F", "Frete", ""}};

// Returns the position of the letter in the table, which is also the radio id: R gives 3, T gives
// 4. An empty or unknown letter gives -1, and callers must test for it before indexing.
int ItemDaLetra(const QString& letra) {
  for (int i = 0; i < 9; ++i)
    if (letra == QLatin1String(kReferencias[i].letra)) return i;
  return -1;
}


// HHMMSS shown as HH:MM:SS.
QString HoraTexto(const db::Field& f) {
  if (f.IsNull()) return QString();
  // Padding to six digits keeps the cuts below in place for hours before ten: 93005 becomes 093005
  // and shows as 09:30:05.
  const QString t = QStringLiteral("%1").arg(f.AsInteger(), 6, 10, QLatin1Char('0'));
  return t.mid(0, 2) + QLatin1Char(':') + t.mid(2, 2) + QLatin1Char(':') + t.mid(4, 2);
}

}  // namespace frmFCAcompNF
}  // namespace

using namespace frmFCAcompNF;

// The queACT handlers are set before the controls they fill have been created, so queACT must stay
// closed until the constructor has finished.
TfrmFCAcompNFJanela::TfrmFCAcompNFJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmFCAcompNF"));
  setWindowTitle(QStringLiteral("Acompanhamento de notas"));
  TDmTSI& dm = DmTSI();

  queACT = new db::Query(this, &dm.dba);
  queACT->setObjectName(QStringLiteral("queACT"));
  queACT->SQL = {QStringLiteral("SELECT * FROM TGFACT WHERE NUNOTA = :NUNOTA ORDER BY NUACT")};
  // Asks for an updatable result, because entries are inserted, edited and deleted through this
  // dataset.
  queACT->RequestLive = true;
  // The summary; a note without contact, carrier, seller or vehicle still
  // shows (outer joins).
  queCAB = new db::Query(this, &dm.dba);
  queCAB->setObjectName(QStringLiteral("queCAB"));
  // TGFPAR is joined twice, once for the partner and once for the carrier, and the aliases keep
  // the two names apart for MostraReferencia. A contact is matched by partner and contact number
  // together.
  queCAB->SQL = {
      QStringLiteral("SELECT CAB.NUMNOTA, PAR.NOMEPARC AS PARCEIRO, PAR2.NOMEPARC AS TRANSPORTADORA, VEN.APELIDO AS VENDEDOR,"),
      QStringLiteral("       CTT.NOMECONTATO, EMP.NOMEFANTASIA, VEI.PLACA, VEI.ESPECIETIPO, CAB.NULOTENFE, CAB.NULOTENFSE,"),
      QStringLiteral("       CAB.FRETEVLRNEGOC"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFPAR PAR ON CAB.CODPARC = PAR.CODPARC"),
      QStringLiteral("LEFT JOIN TGFPAR PAR2 ON CAB.CODPARCTRANSP = PAR2.CODPARC"),
      QStringLiteral("LEFT JOIN TGFVEN VEN ON CAB.CODVEND = VEN.CODVEND"),
      QStringLiteral("LEFT JOIN TSIEMP EMP ON CAB.CODEMP = EMP.CODEMP"),
      QStringLiteral("LEFT JOIN TGFVEI VEI ON CAB.CODVEICULO = VEI.CODVEICULO"),
      QStringLiteral("LEFT JOIN TGFCTT CTT ON CAB.CODPARC = CTT.CODPARC AND CAB.CODCONTATO = CTT.CODCONTATO"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  queItens = new db::Query(this, &dm.dba);
  queItens->setObjectName(QStringLiteral("queItens"));
  // SEQUENCIA is what an entry stores, so two items of the same product remain distinct choices.
  queItens->SQL = {QStringLiteral("SELECT PRO.DESCRPROD, ITE.SEQUENCIA, ITE.CODPROD FROM TGFITE ITE"),
                   QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA"),
                   QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  queUsu = new db::Query(this, &dm.dba);
  queUsu->setObjectName(QStringLiteral("queUsu"));
  queUsu->SQL = {QStringLiteral("SELECT CODUSU, NOMEUSU FROM TSIUSU WHERE CODUSU = :CODUSU")};
  queLote = new db::Query(this, &dm.dba);
  queLote->setObjectName(QStringLiteral("queLote"));
  queLote->SQL = {QStringLiteral("SELECT NULOTE, NUMRECEB, DHRECEB, OBSERVACAO FROM TGFLNF WHERE NULOTE = :NULOTE")};

  // Runs when the fields have been defined, to set titles, hide columns and attach display texts.
  // FindField results are tested, so a column absent from SELECT * is passed over.
  queACT->OnFieldsDefined = [](db::DataSet& ds) {
    auto titulo = [&ds](const char* campo, const char* texto) {
      if (db::Field* f = ds.FindField(QString::fromLatin1(campo))) f->DisplayLabel = QString::fromUtf8(texto);
    };
    if (db::Field* f = ds.FindField(QStringLiteral("NUNOTA"))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("NUACT"))) f->Visible = false;
    if (db::Field* f = ds.FindField(QStringLiteral("OCORRENCIAS"))) f->Visible = false;
    titulo("SEQUENCIA", "Sequencia");
    titulo("DHOCOR", "Data ");
    titulo("HRACT", "Hora");
    titulo("CODUSU", "Usuário");
    titulo("NOTAQUALIDADE", "Qualidade");
    titulo("NOTAPONTUAL", "Pontualidade");
    titulo("REFERENCIA", "Referência");
    // Only the displayed text changes here; the field itself still holds the HHMMSS number, or the
    // letter in the case of REFERENCIA below.
    if (db::Field* f = ds.FindField(QStringLiteral("HRACT")))
      f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = HoraTexto(c); };
    if (db::Field* f = ds.FindField(QStringLiteral("REFERENCIA")))
      f->OnGetText = [](const db::Field& c, QString& texto, bool) { texto = PalavraReferencia(c.AsString()); };
  };
  // A new entry: the note, the item given, the server's date and time and
  // the logged user.
  queACT->OnNewRecord = [this](db::DataSet& ds) {
    TDmTSI& d = DmTSI();
    // The server time is read once so that DHOCOR and HRACT describe the same moment; two reads
    // could fall on either side of midnight.
    const TDateTime agora = d.DataHoraServidor();
    ds.FieldByName(QStringLiteral("REFERENCIA")).SetAsString(QStringLiteral("N"));
    ds.FieldByName(QStringLiteral("NUNOTA")).SetValue(NuNota);
    ds.FieldByName(QStringLiteral("DHOCOR")).SetValue(os::ToQDate(agora));
    ds.FieldByName(QStringLiteral("HRACT")).SetValue(HoraToInt(agora));
    ds.FieldByName(QStringLiteral("CODUSU")).SetValue(d.CodUsuLogado);
    // The item is filled in although the entry starts as N. If the dialog was opened for item 3
    // and the user picks Produto, 3 is saved; if the entry stays on Nota, BeforePost turns it into
    // 0.
    ds.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(Sequencia);
  };
  // An entry that does not refer to a product belongs to no item.
  queACT->BeforePost = [this](db::DataSet& ds) {
    if (ds.FieldByName(QStringLiteral("REFERENCIA")).AsString() != QLatin1String("R"))
      ds.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(0);
    // Noted before the post, because afterwards the dataset's state no longer tells an insert from
    // an edit.
    inclusao_ = ds.State() == db::DataSetState::Insert;
  };
  // After an insert the entries are read again and the new one (the
  // newest of this user on the note: the engine numbers NUACT) is current.
  queACT->AfterPost = [this](db::DataSet&) {
    if (inclusao_) {
      inclusao_ = false;
      TDmTSI& d = DmTSI();
      // The filter on the user keeps an entry that somebody else adds to the same note at that
      // moment from being taken for the new one. The key is fetched before the reread, and a null
      // result leaves the position as the reread set it.
      const QVariant chave = d.dba.SelectValue(
          QStringLiteral("SELECT MAX(NUACT) FROM TGFACT WHERE NUNOTA = :NUNOTA AND CODUSU = :CODUSU"),
          {{QStringLiteral("NUNOTA"), {NuNota, db::FieldType::Integer}},
           {QStringLiteral("CODUSU"), {d.CodUsuLogado, db::FieldType::Integer}}});
      Atualizar();
      if (!chave.isNull()) queACT->Locate(QStringList{QStringLiteral("NUACT")}, QVariantList{chave});
    }
  };
  // These three events cover a change of row, a new entry and dropped changes, each of which
  // leaves the controls showing old values.
  queACT->AfterScroll = [this](db::DataSet&) { MostraRegistro(); };
  queACT->AfterInsert = [this](db::DataSet&) { MostraRegistro(); };
  queACT->AfterCancel = [this](db::DataSet&) { MostraRegistro(); };

  // ---- controls ---------------------------------------------------------------------
  auto* corpo = new QVBoxLayout(pnlCentro);
  modelo = new db::GridModel(queACT, this);
  griAcomp = new QTableView(pnlCentro);
  griAcomp->setObjectName(QStringLiteral("griAcomp"));
  griAcomp->setModel(modelo);
  griAcomp->setSelectionBehavior(QAbstractItemView::SelectRows);
  griAcomp->setEditTriggers(QAbstractItemView::NoEditTriggers);
  corpo->addWidget(griAcomp, 2);
  // The selection model exists only once setModel has been called, so this connection has to come
  // after it.
  connect(griAcomp->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    Protegido([&] {
      // Grid rows count from 0 and RecNo from 1: with RecNo 2, choosing row 4 moves by 4 + 1 - 2 =
      // 3. While an entry is being edited the dataset stays where it is, so a click in the grid
      // does not take the user's unsaved input off its row.
      if (i.isValid() && queACT->Active() && !conv::EmEdicao(*queACT) && queACT->RecNo() != i.row() + 1)
        queACT->MoveBy(i.row() + 1 - queACT->RecNo());
    });
  });
  auto* nav = new QHBoxLayout;
  auto botao = [this, nav](const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pnlCentro);
    b->setObjectName(QString::fromLatin1(nome));
    nav->addWidget(b);
    return b;
  };
  btnIncluir = botao("btnIncluir", "Incluir");
  btnExcluir = botao("btnExcluir", "Excluir");
  btnGravar = botao("btnGravar", "Gravar");
  btnCancelar = botao("btnCancelar", "Cancelar");
  btnAtualizar = botao("btnAtualizar", "Atualizar");
  nav->addStretch();
  corpo->addLayout(nav);
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { Incluir(); }); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { Protegido([this] { Excluir(); }); });
  connect(btnGravar, &QPushButton::clicked, this, [this] { Protegido([this] { Gravar(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Protegido([this] { Cancelar(); }); });
  connect(btnAtualizar, &QPushButton::clicked, this, [this] { Protegido([this] { Atualizar(); }); });

  auto* edicao = new QHBoxLayout;
  auto* campos = new QFormLayout;
  ediData = new QDateEdit(pnlCentro);
  ediData->setObjectName(QStringLiteral("ediData"));
  ediData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  ediData->setCalendarPopup(true);
  ediHora = new QLineEdit(pnlCentro);
  ediHora->setObjectName(QStringLiteral("ediHora"));
  ediHora->setInputMask(QStringLiteral("99:99:99"));
  // The range is left at Qt's default, 0 to 99, for both grades.
  spiQualidade = new QSpinBox(pnlCentro);
  spiQualidade->setObjectName(QStringLiteral("spiQualidade"));
  spiPontualidade = new QSpinBox(pnlCentro);
  spiPontualidade->setObjectName(QStringLiteral("spiPontualidade"));
  ediUsuario = new QLineEdit(pnlCentro);
  ediUsuario->setObjectName(QStringLiteral("ediUsuario"));
  ediUsuario->setReadOnly(true);
  campos->addRow(QStringLiteral("Data:"), ediData);
  campos->addRow(QStringLiteral("Hora:"), ediHora);
  campos->addRow(QStringLiteral("Nota para qualidade:"), spiQualidade);
  campos->addRow(QStringLiteral("Nota para pontualidade:"), spiPontualidade);
  campos->addRow(QStringLiteral("Usuário:"), ediUsuario);
  edicao->addLayout(campos);
  rgReferencia = new QGroupBox(QStringLiteral(" Referência: "), pnlCentro);
  rgReferencia->setObjectName(QStringLiteral("rgReferencia"));
  grupoReferencia = new QButtonGroup(this);
  auto* grade = new QGridLayout(rgReferencia);
  // The id given to each button is its position in kReferencias. Five rows are filled before the
  // next column starts, so item 6 lands in row 1, column 1.
  for (int i = 0; i < 9; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(kReferencias[i].palavra), rgReferencia);
    grupoReferencia->addButton(r, i);
    grade->addWidget(r, i % 5, i / 5);
  }
  // idClicked comes from clicks only, not from setChecked, so marking a radio button in
  // MostraRegistro does not come back here.
  connect(grupoReferencia, &QButtonGroup::idClicked, this, [this](int i) { Protegido([&] { rgReferenciaClick(i); }); });
  edicao->addWidget(rgReferencia);
  auto* ref = new QVBoxLayout;
  lblReferencia = new QLabel(QStringLiteral("Nota:"), pnlCentro);
  lblReferencia->setObjectName(QStringLiteral("lblReferencia"));
  ediReferencia = new QLineEdit(pnlCentro);
  ediReferencia->setObjectName(QStringLiteral("ediReferencia"));
  ediReferencia->setReadOnly(true);
  // Shares its place with ediReferencia; MostraReferencia shows the combo for a product and the
  // line edit for the other references except the freight.
  looProduto = new QComboBox(pnlCentro);
  looProduto->setObjectName(QStringLiteral("looProduto"));
  looProduto->hide();
  ref->addWidget(lblReferencia);
  ref->addWidget(ediReferencia);
  ref->addWidget(looProduto);
  ref->addStretch();
  edicao->addLayout(ref, 1);
  corpo->addLayout(edicao);
  corpo->addWidget(new QLabel(QStringLiteral("Ocorrências:"), pnlCentro));
  memOcorrencias = new QPlainTextEdit(pnlCentro);
  memOcorrencias->setObjectName(QStringLiteral("memOcorrencias"));
  corpo->addWidget(memOcorrencias, 1);
  lblObsLote = new QLabel(QStringLiteral("Observação do Lote:"), pnlCentro);
  lblObsLote->setObjectName(QStringLiteral("lblObsLote"));
  memObsLote = new QPlainTextEdit(pnlCentro);
  memObsLote->setObjectName(QStringLiteral("memObsLote"));
  memObsLote->setReadOnly(true);
  corpo->addWidget(lblObsLote);
  corpo->addWidget(memObsLote, 1);

  // What is typed goes to the entry (one in browse state is put in edit).
  auto escreve = [this](const char* campo, const QVariant& valor) {
    // Without the test of mostrando_, merely moving to another row would put that entry in edit as
    // the controls are filled.
    if (mostrando_ || !queACT->Active()) return;
    Protegido([&] {
      if (!conv::EmEdicao(*queACT)) {
        // With no entries there is nothing to edit, so the input is not stored anywhere until
        // Incluir makes an entry.
        if (queACT->RecordCount() == 0) return;
        queACT->Edit();
      }
      queACT->FieldByName(QString::fromLatin1(campo)).SetValue(valor);
    });
  };
  // escreve is a local variable, so each handler keeps its own copy; a reference would dangle once
  // the constructor returns.
  connect(ediData, &QDateEdit::dateChanged, this, [escreve](const QDate& d) { escreve("DHOCOR", d); });
  connect(ediHora, &QLineEdit::textEdited, this, [escreve](const QString& t) {
    // The reverse of HoraTexto: 14:05:30 loses its colons and is stored as 140530, and 09:30:05 as
    // 93005. A blank mask stores null, not midnight.
    QString digitos = t;
    digitos.remove(QLatin1Char(':'));
    escreve("HRACT", digitos.trimmed().isEmpty() ? QVariant() : QVariant(digitos.toInt()));
  });
  connect(spiQualidade, &QSpinBox::valueChanged, this, [escreve](int v) { escreve("NOTAQUALIDADE", v); });
  connect(spiPontualidade, &QSpinBox::valueChanged, this, [escreve](int v) { escreve("NOTAPONTUAL", v); });
  connect(memOcorrencias, &QPlainTextEdit::textChanged, this,
          [this, escreve] { escreve("OCORRENCIAS", memOcorrencias->toPlainText()); });
  // activated reports only the user's choice, so the selection made in MostraReferencia is not
  // written back. The item data holds the item's SEQUENCIA.
  connect(looProduto, &QComboBox::activated, this, [this, escreve](int i) {
    if (i >= 0) escreve("SEQUENCIA", looProduto->itemData(i));
  });

  btnOK->setText(QStringLiteral("&Ok"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { btnCancelaClick(); }); });
  resize(640, 560);
}

QString TfrmFCAcompNFJanela::PalavraReferencia(const QString& letra) {
  const int i = ItemDaLetra(letra);
  return i < 0 ? QString() : QString::fromUtf8(kReferencias[i].palavra);
}

// Compares the whole caption, accents and case included: "Produto" gives R and "Veículo" gives I,
// so the letter cannot be taken from the initial.
QString TfrmFCAcompNFJanela::LetraReferencia(const QString& palavra) {
  for (const TReferencia& r : kReferencias)
    if (palavra == QString::fromUtf8(r.palavra)) return QString::fromLatin1(r.letra);
  return QString();
}

// Runs one short query per call, and MostraRegistro calls it through MostraUsuario for each entry
// it shows. The name is copied before the query is closed, and an unknown user gives an empty
// text.
QString TfrmFCAcompNFJanela::NomeUsuario(qint64 codUsu) {
  queUsu->Close();
  queUsu->ParamByName(QStringLiteral("CODUSU")).SetValue(codUsu);
  queUsu->Open();
  const QString nome = queUsu->RecordCount() > 0 ? queUsu->FieldByName(QStringLiteral("NOMEUSU")).AsString() : QString();
  queUsu->Close();
  return nome;
}

void TfrmFCAcompNFJanela::AbrirAcompanhamento(qint64 nuNota, qint64 sequencia) {
  // Kept as members because OnNewRecord and AfterPost read them long after this call has returned.
  NuNota = nuNota;
  Sequencia = sequencia;
  // The summary and the items are loaded before queACT opens, since a scroll event from queACT
  // runs MostraRegistro, which reads queCAB and the product combo.
  queCAB->Close();
  queCAB->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  queCAB->Open();
  queItens->Close();
  queItens->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  queItens->Open();
  looProduto->clear();
  for (queItens->First(); !queItens->Eof(); queItens->Next())
    looProduto->addItem(queItens->FieldByName(QStringLiteral("DESCRPROD")).AsString(),
                        queItens->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  queACT->Close();
  queACT->ParamByName(QStringLiteral("NUNOTA")).SetValue(nuNota);
  queACT->Open();
  // The lot observation: the NF-e lot, else the NFS-e lot, else none.
  const qint64 loteNFe = queCAB->RecordCount() ? queCAB->FieldByName(QStringLiteral("NULOTENFE")).AsInteger() : 0;
  const qint64 loteNFSe = queCAB->RecordCount() ? queCAB->FieldByName(QStringLiteral("NULOTENFSE")).AsInteger() : 0;
  // Zero stands for no lot. With NULOTENFE 0 and NULOTENFSE 42, lot 42 is read and the label names
  // the NFS-e.
  const qint64 lote = loteNFe != 0 ? loteNFe : loteNFSe;
  if (lote != 0) {
    lblObsLote->setText(loteNFe != 0 ? QStringLiteral("Observação do Lote NF-e") : QStringLiteral("Observação do Lote NFS-e"));
    queLote->Close();
    queLote->ParamByName(QStringLiteral("NULOTE")).SetValue(lote);
    queLote->Open();
    memObsLote->setPlainText(queLote->RecordCount() ? queLote->FieldByName(QStringLiteral("OBSERVACAO")).AsString()
                                                    : QString());
    lblObsLote->show();
    memObsLote->show();
  } else {
    // The height is measured before the two controls are hidden. If they take 120 pixels, a dialog
    // 560 high shrinks to 440, but never below its minimum size hint.
    const int altura = lblObsLote->sizeHint().height() + memObsLote->height();
    lblObsLote->hide();
    memObsLote->hide();
    resize(width(), std::max(minimumSizeHint().height(), height() - altura));
  }
  // Called outright so that a note without entries also gets its controls set, without relying on
  // a scroll event.
  MostraRegistro();
}

void TfrmFCAcompNFJanela::MostraUsuario() {
  // The first entry of a note can be in insertion while the record count is still 0, so the state
  // is tested as well.
  if (!queACT->Active() || (queACT->RecordCount() == 0 && queACT->State() != db::DataSetState::Insert)) {
    ediUsuario->clear();
    return;
  }
  ediUsuario->setText(NomeUsuario(queACT->FieldByName(QStringLiteral("CODUSU")).AsInteger()));
}

void TfrmFCAcompNFJanela::MostraRegistro() {
  // The date, the spin boxes and the memo emit their change signals even when set from code, so
  // the flag has to stay on until the last control is filled.
  mostrando_ = true;
  const bool vazio = !queACT->Active() || (queACT->RecordCount() == 0 && queACT->State() != db::DataSetState::Insert);
  if (vazio) {
    memOcorrencias->clear();
    ediHora->clear();
    spiQualidade->setValue(0);
    spiPontualidade->setValue(0);
  } else {
    const db::Field& data = queACT->FieldByName(QStringLiteral("DHOCOR"));
    if (!data.IsNull()) ediData->setDate(os::ToQDate(data.AsDateTime()));
    ediHora->setText(HoraTexto(queACT->FieldByName(QStringLiteral("HRACT"))));
    spiQualidade->setValue(static_cast<int>(queACT->FieldByName(QStringLiteral("NOTAQUALIDADE")).AsInteger()));
    spiPontualidade->setValue(static_cast<int>(queACT->FieldByName(QStringLiteral("NOTAPONTUAL")).AsInteger()));
    memOcorrencias->setPlainText(queACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString());
  }
  MostraUsuario();
  // An empty list falls back to item 0, Nota. The radio button must be marked before
  // MostraReferencia runs, because that method reads the button group and not the field.
  const int item = vazio ? 0 : ItemDaLetra(queACT->FieldByName(QStringLiteral("REFERENCIA")).AsString());
  if (QAbstractButton* b = grupoReferencia->button(item < 0 ? 0 : item)) b->setChecked(item >= 0);
  MostraReferencia();
  mostrando_ = false;
}

void TfrmFCAcompNFJanela::MostraReferencia() {
  // checkedId is -1 when no button is marked; item 0 is used then, so the table is not indexed out
  // of range.
  const int item = grupoReferencia->checkedId() < 0 ? 0 : grupoReferencia->checkedId();
  const bool produto = item == 3, frete = item == 8;
  lblReferencia->setVisible(!frete);
  lblReferencia->setText(QString::fromUtf8(kReferencias[item].rotulo));
  ediReferencia->setVisible(!frete && !produto);
  looProduto->setVisible(produto);
  if (produto) {
    ediReferencia->clear();
    // The comparison with Insert adds 1 to the record count, so the first entry of a note can be
    // read while it is still being inserted.
    const qint64 seq = queACT->Active() && queACT->RecordCount() + (queACT->State() == db::DataSetState::Insert) > 0
                           ? queACT->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()
                           : 0;
    // findData returns -1 when no item has this sequence, and index -1 leaves the combo without a
    // selection.
    looProduto->setCurrentIndex(looProduto->findData(seq));
    return;
  }
  // The texts below come from the note's summary, not from the entry: an entry stores only the
  // letter, so it shows the note's present partner, carrier or seller.
  const bool temCab = queCAB->Active() && queCAB->RecordCount() > 0;
  auto campo = [this, temCab](const char* nome) {
    return temCab ? queCAB->FieldByName(QString::fromLatin1(nome)).AsString() : QString();
  };
  QString texto;
  // Item 3 has already returned above, and item 8 takes the default with an empty text in a hidden
  // box.
  switch (item) {
    case 0: texto = campo("NUMNOTA"); break;
    case 1: texto = campo("PARCEIRO"); break;
    case 2: texto = campo("NOMECONTATO"); break;
    case 4: texto = campo("TRANSPORTADORA"); break;
    case 5: texto = campo("NOMEFANTASIA"); break;
    case 6: texto = campo("VENDEDOR"); break;
    // The type comes first and the plate in brackets: TRUCK and ABC1234 give "TRUCK( ABC1234 )".
    case 7: texto = campo("ESPECIETIPO") + QStringLiteral("( ") + campo("PLACA") + QStringLiteral(" )"); break;
    default: break;
  }
  ediReferencia->setText(texto);
}

void TfrmFCAcompNFJanela::rgReferenciaClick(int item) {
  // item indexes kReferencias below, so a value outside 0 to 8 is ignored.
  if (item < 0 || item > 8) return;
  if (queACT->Active() && !mostrando_) {
    if (!conv::EmEdicao(*queACT) && queACT->RecordCount() > 0) queACT->Edit();
    // Tested again because an empty list in browse state was not put in edit; the reference box
    // then changes but no letter is stored.
    if (conv::EmEdicao(*queACT))
      queACT->FieldByName(QStringLiteral("REFERENCIA")).SetAsString(QString::fromLatin1(kReferencias[item].letra));
  }
  // Needed when the method is called from code; after a click the button is already marked.
  if (QAbstractButton* b = grupoReferencia->button(item)) b->setChecked(true);
  MostraReferencia();
}

void TfrmFCAcompNFJanela::Incluir() {
  // A pending entry is saved first, with its BeforePost and AfterPost steps. Append then triggers
  // OnNewRecord for the defaults and AfterInsert for the display.
  if (conv::EmEdicao(*queACT)) queACT->Post();
  queACT->Append();
}

void TfrmFCAcompNFJanela::Gravar() {
  if (conv::EmEdicao(*queACT)) queACT->Post();
}

void TfrmFCAcompNFJanela::Cancelar() {
  if (conv::EmEdicao(*queACT)) queACT->Cancel();
  MostraRegistro();
}

void TfrmFCAcompNFJanela::Excluir() {
  if (conv::EmEdicao(*queACT)) queACT->Cancel();
  // The count is tested because an empty set has no row to delete. MostraRegistro afterwards
  // clears the controls when the last entry has gone.
  if (queACT->RecordCount() > 0) queACT->Delete();
  MostraRegistro();
}

// Unsaved input is dropped, not posted. The NUNOTA parameter set by AbrirAcompanhamento is still
// in place, so Open reads the same note. AfterPost also calls this, when the new entry is already
// saved.
void TfrmFCAcompNFJanela::Atualizar() {
  if (conv::EmEdicao(*queACT)) queACT->Cancel();
  queACT->Close();
  queACT->Open();
}

void TfrmFCAcompNFJanela::btnOKClick() {
  if (conv::EmEdicao(*queACT) &&
      ui::MessageDlg(QString::fromUtf8("Deseja salvar alterações?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    queACT->Post();
  // Reached with an entry still in edit when the answer was not Yes; the changes are dropped so
  // that the dialog does not close on a half-edited row.
  if (conv::EmEdicao(*queACT)) queACT->Cancel();
  done(ui::mrOk);
}

// Drops only the entry being edited, without asking. Entries already posted by Gravar or Incluir
// are left as they are.
void TfrmFCAcompNFJanela::btnCancelaClick() {
  if (conv::EmEdicao(*queACT)) queACT->Cancel();
  done(ui::mrCancel);
}

void TfrmFCAcompNFServico::AbrirAcompanhamento(qint64 nuNota, qint64 sequencia) {
  // The dialog lives on the stack without a parent and must be loaded before exec, which blocks
  // until it is closed. The result is not passed on, so the caller is not told whether it ended
  // with OK or Cancel.
  TfrmFCAcompNFJanela janela;
  janela.AbrirAcompanhamento(nuNota, sequencia);
  janela.exec();
}

void RegistraFCAcompNF() {
  // The application object is looked up when the factory runs, not at registration. The second
  // registration yields the bare dialog, and whoever creates it that way has to call
  // AbrirAcompanhamento to load a note.
  RegistroFrmFCAcompNF::Registra([] { return new TfrmFCAcompNFServico(QCoreApplication::instance()); });
  ui::RegistraClasse(QStringLiteral("TfrmFCAcompNF"), [](QWidget* p) -> QWidget* { return new TfrmFCAcompNFJanela(p); });
}
