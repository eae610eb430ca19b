/*
 * Searches postal codes through one query, whose SQL is a fixed join plus the conditions of the
 * current search, and registers new codes in a second dialog. PesquisaCEP takes the caller's
 * codes, Prepara fills the controls and runs the first search, and btnOkClick copies the selected
 * row into the code fields that PesquisaCEP hands back. PorCidade is shared by the handlers: while
 * it is true, the neighbourhood and street filters are disabled and ignored. LocalizaCEP looks a
 * combination up without a window, and RegistraEnderecoDigitado serves lookup combos bound to a
 * data field.
 */
#include "commercial/partners/frmCep.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/os/TextosConversao.h"

namespace {
namespace frmCep {

// The text ends inside the WHERE clause, so each added condition starts with AND. These are inner
// joins: a city-wide code, with CODBAI and CODEND 0, is listed only if TSIBAI and TSIEND have a
// row with code 0.
const char* const kBase =
    "SELECT CEP.CEP ,ENDE.TIPO AS Tipo ,ENDE.NOMEEND AS Endereco ,BAI.NOMEBAI AS Bairro ,CEP.INTERVALO as Intervalo"
    " ,CID.NOMECID ,UFS.UF ,CEP.CODEND ,CEP.CODCID ,CEP.CODBAI FROM TSICEP CEP,TSIEND ENDE,TSIBAI BAI,TSICID CID,"
    "TSIUFS UFS WHERE CEP.CODCID = CID.CODCID AND CEP.CODBAI = BAI.CODBAI AND CEP.CODEND = ENDE.CODEND AND CID.UF ="
    " UFS.CODUF";

// Needs the list already filled. A code of zero or less, or one not in the list, gives a blank
// name, which the search then takes as no filter.
QString NomeDoCodigo(QComboBox* c, qint64 codigo) {
  if (codigo <= 0) return QString();
  const int i = c->findData(QVariant(static_cast<qlonglong>(codigo)));
  return i >= 0 ? c->itemText(i) : QString();
}

// Compares the whole text without regard to case. No match gives 0, a value the lists themselves
// leave out. Of two identical names the first is taken, which is the one with the lower code
// because of the lists' order.
qint64 CodigoDoTexto(QComboBox* c) {
  const int i = c->findText(c->currentText().trimmed(), Qt::MatchFixedString);
  return i >= 0 ? c->itemData(i).toLongLong() : 0;
}

QComboBox* NovoCombo(QWidget* dono, const char* nome, const QStringList& itens) {
  auto* c = new QComboBox(dono);
  c->setObjectName(QLatin1String(nome));
  c->addItems(itens);
  return c;
}

QComboBox* NovaLista(QWidget* dono, const char* nome, int maximo) {
  auto* c = new QComboBox(dono);
  c->setObjectName(QLatin1String(nome));
  c->setEditable(true);
  c->lineEdit()->setMaxLength(maximo);
  // Without this, pressing Enter would add the typed text to the list as an item that has no code.
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}

// The two statements are read separately and paired by position, so they must keep the same WHERE
// and ORDER BY. The code as second sort key fixes the order of equal names; changing one statement
// alone would give names the wrong codes.
struct TLista {
  const char* codigos;
  const char* nomes;
};
const TLista kCidades = {"SELECT CODCID FROM TSICID WHERE CODCID <> 0 ORDER BY NOMECID, CODCID",
                         "SELECT NOMECID FROM TSICID WHERE CODCID <> 0 ORDER BY NOMECID, CODCID"};
const TLista kBairros = {"SELECT CODBAI FROM TSIBAI WHERE CODBAI <> 0 ORDER BY NOMEBAI, CODBAI",
                         "SELECT NOMEBAI FROM TSIBAI WHERE CODBAI <> 0 ORDER BY NOMEBAI, CODBAI"};

void EncheLista(QComboBox* c, const TLista& l) {
  // clear() also wipes the edit box, so the typed text is saved here and put back at the end.
  const QString texto = c->currentText();
  c->clear();
  const QVariantList codigos = DmTSI().dba.SelectColumn(QString::fromLatin1(l.codigos));
  const QVariantList nomes = DmTSI().dba.SelectColumn(QString::fromLatin1(l.nomes));
  for (int i = 0; i < codigos.size() && i < nomes.size(); ++i) c->addItem(nomes[i].toString().trimmed(), codigos[i]);
  // Adding to an empty combo selects its first item. The selection is dropped before the text is
  // restored, since changing the index rewrites the edit box.
  c->setCurrentIndex(-1);
  c->setEditText(texto);
}

}  // namespace frmCep
}  // namespace

using namespace frmCep;

QString PadraoLikeCep(const QString& texto, int modo) {
  QString t = texto;
  // The backslash goes first; done later, it would double the ones added for "%" and "_". With
  // mode 3, "50%_A" becomes "%50\%\_A%".
  t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
  t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
  // These wildcards are added after the escaping, so they stay active: mode 1 gives "text%" and
  // mode 2 gives "%text". Any mode outside 1 to 3 adds none and so matches the whole name.
  if (modo == 2 || modo == 3) t.prepend(QLatin1Char('%'));
  if (modo == 1 || modo == 3) t.append(QLatin1Char('%'));
  return t;
}

QString CepNormalizado(const QString& cep) {
  const QString d = SoDigitos(cep);
  // "1310-100" has seven digits and becomes "01310100"; more than eight digits are kept as they
  // are. Blank text would become eight zeros, which is why the searches test for blank before
  // calling this.
  return d.size() >= 8 ? d : QString(8 - d.size(), QLatin1Char('0')) + d;
}

std::function<int(TfrmIncCep&)> TfrmCep::ExecutaIncCep = [](TfrmIncCep& d) { return d.exec(); };
std::function<int(TfrmCep&)> TfrmCep::Executa = [](TfrmCep& d) { return d.exec(); };

TfrmCep::TfrmCep(QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("frmCep"));
  setWindowTitle(QStringLiteral("Pesquisa de CEP'S"));
  HelpContext = 1458;
  queTSICEP = new db::Query(this, &DmTSI().dba);
  queTSICEP->setObjectName(QStringLiteral("queTSICEP"));
  // Kept apart from the query's SQL so that every search starts from the plain join and not from
  // the conditions of the last one.
  base_ = {QString::fromLatin1(kBase)};
  queTSICEP->SQL = base_;
  queTSICEP->OnFieldsDefined = [](db::DataSet& ds) {
    const std::pair<const char*, const char*> titulos[] = {
        {"NOMECID", "Nome da Cidade"}, {"Endereco", "Endereço"}, {"Intervalo", "Intervalo"},
        {"CODEND", "Cód.Endereço"}, {"CODCID", "Cód.Cidade"}, {"CODBAI", "Cód.Bairro"}};
    for (const auto& [c, t] : titulos)
      if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->DisplayLabel = QString::fromUtf8(t);
  };
  modelo = new db::GridModel(queTSICEP, this);

  // The position in this list is the mode given to PadraoLikeCep, with 0 meaning a search by exact
  // code. Reordering the items changes what the searches do.
  const QStringList modos = {QStringLiteral("Normal"), QStringLiteral("Começando com"),
                             QStringLiteral("Terminando com"), QStringLiteral("Contendo")};
  cmbCidade = NovaLista(this, "cmbCidade", 40);
  cmbModoCidade = NovoCombo(this, "cmbModoCidade", modos);
  cmbBairro = NovaLista(this, "cmbBairro", 20);
  cmbModoBairro = NovoCombo(this, "cmbModoBairro", modos);
  ediEndereco = new QLineEdit(this);
  ediEndereco->setObjectName(QStringLiteral("ediEndereco"));
  ediEndereco->setMaxLength(40);
  cmbModoEndereco = NovoCombo(this, "cmbModoEndereco",
                              {QStringLiteral("Começando com"), QStringLiteral("Terminando com"),
                               QStringLiteral("Contendo"), QStringLiteral("Só Endereço")});
  ediCEP = new QLineEdit(this);
  ediCEP->setObjectName(QStringLiteral("ediCEP"));
  ediCEP->setMaxLength(8);
  lblCidadeCep = new QLabel(this);
  lblLista = new QLabel(this);
  griCep = new QTableView(this);
  griCep->setObjectName(QStringLiteral("griCep"));
  griCep->setModel(modelo);
  griCep->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto botao = [this](const char* nome, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), this);
    b->setObjectName(QLatin1String(nome));
    return b;
  };
  btnOk = botao("btnOk", "&Ok");
  btnOk->setDefault(true);
  btnCancelar = botao("btnCancelar", "Cancelar");
  btnNova = botao("btnNova", "&Nova Consulta");
  btnCadastrar = botao("btnCadastrar", "&Cadastrar CEP");
  btnAjuda = botao("btnAjuda", "Aj&uda");
  btnPesquisar = botao("btnPesquisar", "P&esquisar");

  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Cidade:"), this), 0, 0);
  g->addWidget(cmbCidade, 0, 1);
  g->addWidget(cmbModoCidade, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Bairro:"), this), 1, 0);
  g->addWidget(cmbBairro, 1, 1);
  g->addWidget(cmbModoBairro, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Endereço:"), this), 2, 0);
  g->addWidget(ediEndereco, 2, 1);
  g->addWidget(cmbModoEndereco, 2, 2);
  g->addWidget(new QLabel(QStringLiteral("CEP:"), this), 3, 0);
  g->addWidget(ediCEP, 3, 1);
  g->addWidget(lblCidadeCep, 4, 1, 1, 2);
  auto* botoes = new QHBoxLayout;
  for (QPushButton* b : {btnPesquisar, btnNova, btnCadastrar, btnOk, btnCancelar, btnAjuda}) botoes->addWidget(b);
  auto* v = new QVBoxLayout(this);
  v->addLayout(g);
  v->addWidget(lblLista);
  v->addWidget(griCep, 1);
  v->addLayout(botoes);
  resize(760, 440);

  connect(btnPesquisar, &QPushButton::clicked, this, [this] { Protegido([this] { btnPesquisarClick(); }); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  connect(griCep, &QTableView::doubleClicked, this, [this] { Protegido([this] { btnOkClick(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnNova, &QPushButton::clicked, this, [this] { Protegido([this] { btnNovaClick(); }); });
  connect(btnCadastrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnCadastrarClick(); }); });
  connect(ediCEP, &QLineEdit::editingFinished, this, [this] { Protegido([this] { ediCEPExit(); }); });
  // The signal comes from Enter or loss of focus, not from setEditText, so Prepara and
  // btnNovaClick can change the text without starting the city look-up.
  connect(cmbCidade->lineEdit(), &QLineEdit::editingFinished, this, [this] { Protegido([this] { cmbCidadeExit(); }); });
  // When a postal code is present, leaving the street box searches by that code alone; the street
  // text plays no part in it.
  connect(ediEndereco, &QLineEdit::editingFinished, this, [this] {
    if (!ediCEP->text().trimmed().isEmpty()) Protegido([this] { PesquisaPorCep(); });
  });
  // btnOkClick repeats this test because a double click on the grid reaches it without passing
  // through the button.
  connect(modelo, &QAbstractItemModel::modelReset, this,
          [this] { btnOk->setEnabled(queTSICEP->Active() && queTSICEP->RecordCount() > 0); });
  FormCreate();
}

qint64 TfrmCep::CodigoDoCombo(QComboBox* c) const { return CodigoDoTexto(c); }

// Only closes the query and sets its SQL. The caller must then bind the parameters named in the
// conditions and open it, in that order.
void TfrmCep::AbreBase(const QStringList& condicoes) {
  queTSICEP->Close();
  queTSICEP->SQL = base_ + condicoes;
}

void TfrmCep::HabilitaFiltros() {
  // The city box and its mode stay enabled, because leaving the city box is one way to turn
  // PorCidade off again.
  for (QWidget* w : std::initializer_list<QWidget*>{cmbBairro, cmbModoBairro, ediEndereco, cmbModoEndereco})
    w->setEnabled(!PorCidade);
}

void TfrmCep::Prepara() {
  cmbModoCidade->setCurrentIndex(0);
  cmbModoBairro->setCurrentIndex(0);
  cmbModoEndereco->setCurrentIndex(0);
  PorCidade = false;
  HabilitaFiltros();
  queTSICEP->Close();
  // Both lists must be filled before the names are looked up below, as NomeDoCodigo reads them
  // from the combos.
  EncheLista(cmbCidade, kCidades);
  EncheLista(cmbBairro, kBairros);
  // The street has no list to search, so its name is read from the database by code.
  ediEndereco->setText(CodEnd > 0 ? DmTSI()
                                        .dba.SelectValue(QStringLiteral("SELECT NOMEEND FROM TSIEND WHERE CODEND = :C"),
                                                         {{QStringLiteral("C"), {CodEnd}}})
                                        .toString()
                                        .trimmed()
                                  : QString());
  cmbCidade->setEditText(NomeDoCodigo(cmbCidade, CodCid));
  cmbBairro->setEditText(NomeDoCodigo(cmbBairro, CodBai));
  // Runs on the text just filled in. With every box blank there is no condition, and the whole
  // join is read.
  btnPesquisarClick();
  if (!Recadastro) ediCEP->setFocus();
}

bool TfrmCep::PesquisaCEP(qint64& codEnd, qint64& codBai, QString& cep, qint64& codCid) {
  CodEnd = codEnd;
  CodBai = codBai;
  CodCid = codCid;
  ediCEP->setText(cep.trimmed());
  Recadastro = false;
  Prepara();
  // On any other answer the caller's variables stay untouched, even if the searches have changed
  // the members of the same names.
  if (Executa(*this) != QDialog::Accepted) return false;
  codEnd = CodEnd;
  codBai = CodBai;
  codCid = CodCid;
  cep = ediCEP->text().trimmed();
  return true;
}

void TfrmCep::PesquisaPorCep() {
  AbreBase({QStringLiteral("AND CEP.CEP = :CEP")});
  // Bound as text with its leading zeros, so "1310100" looks for "01310100".
  queTSICEP->ParamByName(QStringLiteral("CEP")).SetAsString(CepNormalizado(ediCEP->text().trimmed()));
  queTSICEP->Open();
  lblLista->setText(QStringLiteral("Lista encontrada para o CEP."));
}

void TfrmCep::ediCEPExit() {
  if (!ediCEP->text().trimmed().isEmpty()) PesquisaPorCep();
}

void TfrmCep::btnPesquisarClick() {
  const QString cidade = cmbCidade->currentText().trimmed();
  const QString bairro = cmbBairro->currentText().trimmed();
  const QString endereco = ediEndereco->text().trimmed();
  // The postal code decides only when the other three boxes are blank. Otherwise the search goes
  // by them, and the postal code is left out of the conditions.
  if (!ediCEP->text().trimmed().isEmpty() && cidade.isEmpty() && bairro.isEmpty() && endereco.isEmpty()) {
    PesquisaPorCep();
    return;
  }
  QStringList condicoes;
  // Values wait here beside their conditions because the parameters can be bound only once
  // AbreBase has set the SQL that names them.
  QList<QPair<QString, QVariant>> valores;
  // Exact mode turns the name into its code. A name not in the list gives 0, so the condition
  // compares with 0 instead of being dropped; a blank box leaves the earlier code in place.
  if (cmbModoCidade->currentIndex() == 0 && !cidade.isEmpty()) CodCid = CodigoDoCombo(cmbCidade);
  if (cmbModoBairro->currentIndex() == 0 && !bairro.isEmpty()) CodBai = CodigoDoCombo(cmbBairro);
  if (!cidade.isEmpty()) {
    if (cmbModoCidade->currentIndex() == 0) {
      condicoes << QStringLiteral("AND CEP.CODCID = :CODCID");
      valores << qMakePair(QStringLiteral("CODCID"), QVariant(CodCid));
    } else {
      condicoes << QStringLiteral("AND CID.NOMECID LIKE :NOMECID ESCAPE '\\'");
      valores << qMakePair(QStringLiteral("NOMECID"), QVariant(PadraoLikeCep(cidade, cmbModoCidade->currentIndex())));
    }
  }
  if (!PorCidade) {
    if (!bairro.isEmpty()) {
      if (cmbModoBairro->currentIndex() == 0) {
        condicoes << QStringLiteral("AND CEP.CODBAI = :CODBAI");
        valores << qMakePair(QStringLiteral("CODBAI"), QVariant(CodBai));
      } else {
        condicoes << QStringLiteral("AND BAI.NOMEBAI LIKE :NOMEBAI ESCAPE '\\'");
        valores << qMakePair(QStringLiteral("NOMEBAI"), QVariant(PadraoLikeCep(bairro, cmbModoBairro->currentIndex())));
      }
    }
    if (!endereco.isEmpty()) {
      condicoes << QStringLiteral("AND ENDE.NOMEEND LIKE :NOMEEND ESCAPE '\\'");
      // The street's mode list has no "Normal" entry, so its index is one behind the modes. Index
      // 0, "Começando com", becomes mode 1, and index 3, "Só Endereço", becomes mode 4, the whole
      // name without wildcards.
      valores << qMakePair(QStringLiteral("NOMEEND"),
                           QVariant(PadraoLikeCep(endereco, cmbModoEndereco->currentIndex() + 1)));
    }
  }
  AbreBase(condicoes);
  for (const auto& [nome, valor] : valores) {
    // Names were stored as QString and codes as qint64, so the type of the value tells how to bind
    // it.
    if (valor.typeId() == QMetaType::QString)
      queTSICEP->ParamByName(nome).SetAsString(valor.toString());
    else
      queTSICEP->ParamByName(nome).SetAsInteger(valor.toLongLong());
  }
  queTSICEP->Open();
  // The condition is the count and PorCidade together; in the other cases the caption of an
  // earlier search is cleared.
  lblLista->setText(queTSICEP->RecordCount() > 0 && PorCidade ? QStringLiteral("Lista encontrada para a Cidade.")
                                                              : QString());
}

void TfrmCep::cmbCidadeExit() {
  // A postal code typed by the user takes precedence over the city look-up. One filled in by this
  // method leaves PorCidade true, so it does not stop a new look-up when the city changes.
  if (!ediCEP->text().trimmed().isEmpty() && !PorCidade) return;
  PorCidade = false;
  lblCidadeCep->clear();
  if (!cmbCidade->currentText().trimmed().isEmpty()) {
    const qint64 cid = CodigoDoCombo(cmbCidade);
    // Zero in both codes marks a postal code that covers the whole city.
    AbreBase({QStringLiteral("AND CEP.CODCID = :CODCID AND CEP.CODBAI = 0 AND CEP.CODEND = 0")});
    queTSICEP->ParamByName(QStringLiteral("CODCID")).SetAsInteger(cid);
    queTSICEP->Open();
    // No row clears the code left from the previous city. One row fills the code in and locks the
    // other filters. Several rows leave PorCidade false, and the user chooses in the grid.
    if (queTSICEP->RecordCount() == 0) {
      ediCEP->clear();
    } else if (queTSICEP->RecordCount() == 1) {
      PorCidade = true;
      ediCEP->setText(queTSICEP->FieldByName(QStringLiteral("CEP")).AsString().trimmed());
      lblCidadeCep->setText(QStringLiteral("CEP para a CIDADE."));
    }
    lblLista->setText(QStringLiteral("Lista encontrada para a Cidade, sem Bairro e sem Endereço."));
  }
  HabilitaFiltros();
}

void TfrmCep::btnOkClick() {
  if (!queTSICEP->Active() || queTSICEP->RecordCount() == 0) return;
  // The list may have changed since the city look-up. A row with a street or a neighbourhood ends
  // the city mode, so that its own codes are taken below.
  if (PorCidade && (queTSICEP->FieldByName(QStringLiteral("CODEND")).AsInteger() != 0 ||
                    queTSICEP->FieldByName(QStringLiteral("CODBAI")).AsInteger() != 0))
    PorCidade = false;
  // In city mode CodEnd and CodBai keep the values they had before, and only the city and the
  // postal code come from the row.
  if (!PorCidade) {
    CodEnd = queTSICEP->FieldByName(QStringLiteral("CODEND")).AsInteger();
    CodBai = queTSICEP->FieldByName(QStringLiteral("CODBAI")).AsInteger();
  }
  CodCid = queTSICEP->FieldByName(QStringLiteral("CODCID")).AsInteger();
  ediCEP->setText(queTSICEP->FieldByName(QStringLiteral("CEP")).AsString().trimmed());
  // Closed only after all fields are read, since they belong to the current row. The plain join is
  // put back so that no condition or parameter of this search remains.
  queTSICEP->Close();
  queTSICEP->SQL = base_;
  accept();
}

void TfrmCep::btnNovaClick() {
  ediCEP->clear();
  cmbCidade->setEditText(QString());
  cmbBairro->setEditText(QString());
  ediEndereco->clear();
  // Must be cleared before HabilitaFiltros, which reads it to enable the boxes again.
  PorCidade = false;
  lblCidadeCep->clear();
  HabilitaFiltros();
  queTSICEP->Close();
  cmbCidade->setFocus();
}

void TfrmCep::btnCadastrarClick() {
  TfrmIncCep d(this);
  d.ediCEP->setText(ediCEP->text().trimmed());
  d.cmbCidade->setEditText(cmbCidade->currentText());
  d.cmbBairro->setEditText(cmbBairro->currentText());
  // The registration dialog takes the street as a numeric code, not as a name: its btnOKClick
  // parses this text as an integer.
  d.ediEndereco->setText(CodEnd > 0 ? QString::number(CodEnd) : QString());
  // The dialog sets its city and neighbourhood codes only when those boxes are left, so it starts
  // from the codes held here.
  d.CodCid = CodCid;
  d.CodBai = CodBai;
  d.CodEnd = CodEnd;
  if (ExecutaIncCep(d) != QDialog::Accepted) return;
  CodCid = d.CodCid;
  CodBai = d.CodBai;
  CodEnd = d.CodEnd;
  ediCEP->setText(d.ediCEP->text().trimmed());
  // Set only while Prepara runs, to keep it from moving the focus to the postal code box. Prepara
  // refills the lists and searches with the codes just registered.
  Recadastro = true;
  Prepara();
  Recadastro = false;
}

bool TfrmCep::LocalizaCEP(qint64& codEnd, qint64& codBai, QString& cep, qint64& codCid) {
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = {QStringLiteral("SELECT CODCID, CODBAI, CODEND, CEP FROM TSICEP")};
  // The first condition opens with WHERE and the later ones with AND. City 5 and code "1310100"
  // give "WHERE CODCID = :CODCID" and "AND CEP = :CEP", bound to 5 and "01310100". With no value
  // given there is no WHERE, and the first row of the table answers.
  QString ligacao = QStringLiteral("WHERE ");
  auto condicao = [&](const QString& c) {
    q.SQL << ligacao + c;
    ligacao = QStringLiteral("AND ");
  };
  if (codCid != 0) condicao(QStringLiteral("CODCID = :CODCID"));
  if (codBai != 0) condicao(QStringLiteral("CODBAI = :CODBAI"));
  if (codEnd != 0) condicao(QStringLiteral("CODEND = :CODEND"));
  if (!cep.trimmed().isEmpty()) condicao(QStringLiteral("CEP = :CEP"));
  // A full order makes the choice repeatable when several rows fit: the lowest postal code wins,
  // then the lowest codes.
  q.SQL << QStringLiteral("ORDER BY CEP, CODCID, CODBAI, CODEND");
  // These tests must match the ones above, because a parameter exists only if its condition was
  // added.
  if (codCid != 0) q.ParamByName(QStringLiteral("CODCID")).SetAsInteger(codCid);
  if (codBai != 0) q.ParamByName(QStringLiteral("CODBAI")).SetAsInteger(codBai);
  if (codEnd != 0) q.ParamByName(QStringLiteral("CODEND")).SetAsInteger(codEnd);
  if (!cep.trimmed().isEmpty()) q.ParamByName(QStringLiteral("CEP")).SetAsString(CepNormalizado(cep.trimmed()));
  q.Open();
  // Without a row the caller's values stay as they were. With one, all four are overwritten,
  // including those passed as 0 or blank.
  if (q.Eof()) return false;
  codEnd = q.FieldByName(QStringLiteral("CODEND")).AsInteger();
  codBai = q.FieldByName(QStringLiteral("CODBAI")).AsInteger();
  codCid = q.FieldByName(QStringLiteral("CODCID")).AsInteger();
  cep = q.FieldByName(QStringLiteral("CEP")).AsString().trimmed();
  return true;
}

// ---- "Inclusão de CEP novo" ---------------------------------------------------------------------

TfrmIncCep::TfrmIncCep(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmIncCep"));
  setWindowTitle(QStringLiteral("Inclusão de CEP novo"));
  HelpContext = 1459;
  queTSICEP = new db::Query(this, &DmTSI().dba);
  queTSICEP->setObjectName(QStringLiteral("queTSICEP"));
  queTSICEP->SQL = {QStringLiteral("SELECT * FROM TSICEP WHERE CEP = :CEP AND CODEND = :CODEND AND CODBAI = :CODBAI"
                                   " AND CODCID = :CODCID")};
  // The new row is appended and posted through this same query, so its result must be editable;
  // the statement therefore reads a single table.
  queTSICEP->RequestLive = true;
  ediCEP = new QLineEdit(pnlCentro);
  ediCEP->setObjectName(QStringLiteral("ediCEP"));
  ediCEP->setMaxLength(8);
  cmbCidade = NovaLista(pnlCentro, "cmbCidade", 40);
  cmbBairro = NovaLista(pnlCentro, "cmbBairro", 40);
  ediEndereco = new QLineEdit(pnlCentro);
  ediEndereco->setObjectName(QStringLiteral("ediEndereco"));
  EncheLista(cmbCidade, kCidades);
  EncheLista(cmbBairro, kBairros);
  auto* g = new QGridLayout(pnlCentro);
  g->addWidget(new QLabel(QStringLiteral("C.E.P.:"), pnlCentro), 0, 0);
  g->addWidget(ediCEP, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Cidade:"), pnlCentro), 1, 0);
  g->addWidget(cmbCidade, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Bairro:"), pnlCentro), 2, 0);
  g->addWidget(cmbBairro, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Endereço:"), pnlCentro), 3, 0);
  g->addWidget(ediEndereco, 3, 1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(cmbCidade->lineEdit(), &QLineEdit::editingFinished, this, [this] { Protegido([this] { cmbCidadeExit(); }); });
  connect(cmbBairro->lineEdit(), &QLineEdit::editingFinished, this, [this] { Protegido([this] { cmbBairroExit(); }); });
  FormCreate();
}

void TfrmIncCep::cmbCidadeExit() {
  if (cmbCidade->currentText().trimmed().isEmpty()) return;
  if (cmbCidade->findText(cmbCidade->currentText().trimmed(), Qt::MatchFixedString) < 0) {
    // The city may have been registered after the list was filled, so the list is read once more
    // before the name is refused. EncheLista keeps the typed text, which the second test needs.
    EncheLista(cmbCidade, kCidades);
    if (cmbCidade->findText(cmbCidade->currentText().trimmed(), Qt::MatchFixedString) < 0)
      throw Exception(QStringLiteral("Cidade não Cadastrada"));
  }
  CodCid = CodigoDoTexto(cmbCidade);
  // Any city-wide code of the city (the message shows the one found).
  const QVariant cep = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT MIN(CEP) FROM TSICEP WHERE CODCID = :CODCID AND CODBAI = 0 AND CODEND = 0"),
      {{QStringLiteral("CODCID"), {CodCid}}});
  // MIN over no rows answers with a single null, so a null value means that the city has no
  // city-wide code and may go on.
  if (cep.isValid() && !cep.isNull())
    throw Exception(QStringLiteral("O CEP é por cidade e já está cadastrado : ") + cep.toString().trimmed());
}

void TfrmIncCep::cmbBairroExit() {
  if (cmbBairro->currentText().trimmed().isEmpty()) return;
  if (cmbBairro->findText(cmbBairro->currentText().trimmed(), Qt::MatchFixedString) < 0) {
    // As with the city, a fresh read of the list gives a recently registered name a second chance.
    EncheLista(cmbBairro, kBairros);
    if (cmbBairro->findText(cmbBairro->currentText().trimmed(), Qt::MatchFixedString) < 0)
      throw Exception(QStringLiteral("Bairro não Cadastrado"));
  }
  CodBai = CodigoDoTexto(cmbBairro);
}

void TfrmIncCep::btnOKClick() {
  bool ok = true;
  const QString rua = ediEndereco->text().trimmed();
  // A blank street means code 0 and leaves ok true; text such as "RUA A" makes ok false and raises
  // the error below.
  CodEnd = rua.isEmpty() ? 0 : rua.toLongLong(&ok);
  if (!ok) throw EConvertError(os::TextoInteiroInvalido(rua));
  // The normalized form is used for the look-up, for the new row and for the box afterwards, so
  // the caller receives the code as it was stored.
  const QString cep = CepNormalizado(ediCEP->text().trimmed());
  // Closed before the parameters change, so that Open runs the statement with the new values.
  queTSICEP->Close();
  queTSICEP->ParamByName(QStringLiteral("CEP")).SetAsString(cep);
  queTSICEP->ParamByName(QStringLiteral("CODEND")).SetAsInteger(CodEnd);
  queTSICEP->ParamByName(QStringLiteral("CODBAI")).SetAsInteger(CodBai);
  queTSICEP->ParamByName(QStringLiteral("CODCID")).SetAsInteger(CodCid);
  queTSICEP->Open();
  queTSICEP->Append();
  queTSICEP->FieldByName(QStringLiteral("CEP")).SetAsString(cep);
  queTSICEP->FieldByName(QStringLiteral("CODCID")).SetAsInteger(CodCid);
  queTSICEP->FieldByName(QStringLiteral("CODBAI")).SetAsInteger(CodBai);
  queTSICEP->FieldByName(QStringLiteral("CODEND")).SetAsInteger(CodEnd);
  // The transaction covers only the write. An exception from Post or Commit skips accept, so the
  // dialog stays open with what was typed.
  db::Transaction t(DmTSI().dba);
  queTSICEP->Post();
  t.Commit();
  ediCEP->setText(cep);
  accept();
}

void RegistraEnderecoDigitado(TDBLookupCombo* combo, db::Query* lista, bool bairro) {
  db::Field* campo = combo->GetField();
  // Without a field or an open data set there is nowhere to put the code, so the typed text is
  // ignored.
  if (!campo || !combo->Link()->DataSet() || !combo->Link()->DataSet()->Active()) return;
  const QString texto = combo->currentText().trimmed().toUpper();
  // Both sides are trimmed and put in upper case, so a change of case or outer spaces alone does
  // not count as a new name.
  if (texto.isEmpty() || texto == combo->Texto().trimmed().toUpper()) return;
  // A name of the list chooses its code.
  db::Field* nome = lista->FindField(combo->ListField());
  db::Field* codigo = lista->FindField(combo->KeyField());
  if (nome && codigo)
    for (int i = 0; i < lista->ModelRowCount(); ++i) {
      // The list is compared in the same form: "centro " typed finds "Centro". The first match
      // wins and returns before any registration.
      if (lista->ValueAt(i, nome->Index()).toString().trimmed().toUpper() != texto) continue;
      db::DataSet& ds = campo->Owner();
      // The data set must be in edit state before the field takes a value; one already being
      // edited or inserted is left in that state.
      if (!conv::EmEdicao(ds)) ds.Edit();
      campo->SetValue(lista->ValueAt(i, codigo->Index()));
      combo->SetKeyValue(campo->Value());
      return;
    }
  TDmTSI& dm = DmTSI();
  // The flag picks the neighbourhood or the city routine. The list is reopened only when the
  // routine answers true, so that it is current before the key is set below.
  if (bairro ? dm.BairroNotInList(*campo, texto) : dm.CidadeNotInList(*campo, texto)) {
    lista->Close();
    lista->Open();
  }
  // The key is taken from the field whatever the answer was, so the combo follows the record and
  // not the typed text.
  combo->SetKeyValue(campo->Value());
}
