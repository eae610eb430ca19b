/*
 * Lists the supplier evaluation questions that apply to a note or to one of its items, and stores
 * a changed answer as a new TGVRES row. AbrirPerguntas loads the questions with their latest
 * answers into the memory table queTGVPERG. An edit there passes through queTGVPERGBeforeEdit
 * (access), queTGVPERGBeforePost (answer date) and GravaResposta (insert); carregando_ switches
 * these three off while the table is filled or sorted. Moving to a formula or report question
 * computes its answer and posts it down the same path. The grid's delegate picks its editor from
 * the kind of the current question.
 */
#include "commercial/purchasing/frmRespPgtFornec.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/f1DBSD.h"
#include "platform/db/GridModel.h"
#include "pricing/frmAvaliador.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/ui/ClassRegistry.h"

namespace frm_resp_pgt_fornec {

// The editor of an answer by its question's kind: the question's choices
// for "Lista", a number for "Valor", plain text otherwise.
class TEditorResposta : public QStyledItemDelegate {
 public:
  // The window is the parent and so deletes the delegate, because a Qt view does not take
  // ownership of the delegates set on it. It also keeps janela_ valid for as long as the delegate
  // lives.
  TEditorResposta(TfrmRespPgtFornec& janela) : QStyledItemDelegate(&janela), janela_(janela) {}
  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    // The kind is read from the table's current record and not from the index, so the cell being
    // edited has to be in the current row.
    const QString tipo = janela_.TipoRespostaAtual();
    if (tipo == QLatin1String("L")) {
      auto* c = new QComboBox(pai);
      c->setObjectName(QStringLiteral("cmbResposta"));
      c->addItems(janela_.OpcoesResposta());
      return c;
    }
    if (tipo == QLatin1String("V")) {
      auto* v = new QDoubleSpinBox(pai);
      v->setObjectName(QStringLiteral("spnResposta"));
      // A QDoubleSpinBox starts with a range of 0 to 99.99 and two decimals, and would cut larger,
      // negative or finer answers. With four decimals, 2.34567 becomes 2.3457.
      v->setRange(-999999999.0, 999999999.0);
      v->setDecimals(4);
      return v;
    }
    return QStyledItemDelegate::createEditor(pai, opcao, indice);
  }
  void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
    const QString texto = indice.data(Qt::EditRole).toString();
    // findText gives -1 for a text that is not among the choices, and max turns that into 0. With
    // the choices "Sim" and "Não", an answer not yet given opens on "Sim".
    if (auto* c = qobject_cast<QComboBox*>(editor)) c->setCurrentIndex(std::max(0, c->findText(texto)));
    else if (auto* v = qobject_cast<QDoubleSpinBox*>(editor)) v->setValue(QLocale().toDouble(texto));
    else QStyledItemDelegate::setEditorData(editor, indice);
  }
  // RESPOSTA is a text field, so a list answer is stored as the words of the choice, not its
  // position, and a number is turned into text through Decimal.
  void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor)) modelo->setData(indice, c->currentText(), Qt::EditRole);
    else if (auto* v = qobject_cast<QDoubleSpinBox*>(editor))
      modelo->setData(indice, num::Decimal::De(v->value()).Texto(), Qt::EditRole);
    else QStyledItemDelegate::setModelData(editor, modelo, indice);
  }

 private:
  TfrmRespPgtFornec& janela_;
};

// Shown text for the REGRESP letter. Any letter other than C, P and I, and a blank too, reads as
// "Fornecedor".
QString TextoRegResp(const QString& c) {
  return c == QLatin1String("C")   ? QStringLiteral("Cabeçalho")
         : c == QLatin1String("P") ? QStringLiteral("Produto")
         : c == QLatin1String("I") ? QStringLiteral("Itens")
                                   : QStringLiteral("Fornecedor");
}
// Shown text for the TIPORESP letter, with "Livre" for whatever is not listed. The letters are
// separate from those of REGRESP: C is "Laudo" here and "Cabeçalho" there.
QString TextoTipoResp(const QString& c) {
  return c == QLatin1String("C")   ? QStringLiteral("Laudo")
         : c == QLatin1String("L") ? QStringLiteral("Lista")
         : c == QLatin1String("F") ? QStringLiteral("Fórmula")
         : c == QLatin1String("V") ? QStringLiteral("Valor")
                                   : QStringLiteral("Livre");
}

}  // namespace frm_resp_pgt_fornec

using namespace frm_resp_pgt_fornec;

// Builds the empty table, the grid and the connections. No question is loaded until AbrirPerguntas
// is called.
TfrmRespPgtFornec::TfrmRespPgtFornec(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmRespPgtFornec"));
  setWindowTitle(QStringLiteral("Respostas às perguntas para avaliação de fornecedores"));
  bool excluir = false, propriedades = false;
  // Five rights are filled in by the call. The two locals are not kept; the three members decide
  // later whether an answer may be edited.
  dm_.PegaAcessoForm(QStringLiteral("TfrmRespPgtFornec"), PodeIncluir, PodeAlterar, excluir, propriedades, Especial);
  using T = db::FieldType;
  queTGVPERG = new db::MemoryTable(this);
  queTGVPERG->setObjectName(QStringLiteral("queTGVPERG"));
  // The columns come from three places: the question itself, its latest answer (RESPOSTA and
  // DHRES), and STATUS, which AbrirPerguntas works out and which is not written to the database.
  queTGVPERG->FieldDefs = {{QStringLiteral("CODPERG"), T::Integer},         {QStringLiteral("REGRESP"), T::String, 1},
                           {QStringLiteral("DESCRPERG"), T::String, 250},   {QStringLiteral("OBRIGATORIA"), T::String, 1},
                           {QStringLiteral("TIPORESP"), T::String, 1},      {QStringLiteral("RESPOSTA"), T::String, 30},
                           {QStringLiteral("DHRES"), T::DateTime},          {QStringLiteral("STATUS"), T::String, 10},
                           {QStringLiteral("COTACAO"), T::String, 1},       {QStringLiteral("LISTARESP"), T::Memo},
                           {QStringLiteral("CODCLC"), T::Integer},          {QStringLiteral("VALIDADE"), T::Integer}};
  queTGVPERG->Open();
  const QList<QPair<const char*, QString>> rotulos{
      {"CODPERG", QStringLiteral("Cód.Pergunta")},  {"REGRESP", QStringLiteral("Registro de resposta")},
      {"DESCRPERG", QStringLiteral("Pergunta")},    {"OBRIGATORIA", QStringLiteral("Obrigatória")},
      {"TIPORESP", QStringLiteral("Tipo de resposta")}, {"RESPOSTA", QStringLiteral("Resposta")},
      {"DHRES", QStringLiteral("Dt.Resposta")},     {"STATUS", QStringLiteral("Status")},
      {"COTACAO", QStringLiteral("Asssociado a cotação")}, {"LISTARESP", QString()},
      {"CODCLC", QString()},                        {"VALIDADE", QString()}};
  // A field without a label stays out of the grid but remains in the table, where LISTARESP and
  // CODCLC are still read for the current question. RESPOSTA is the one field left open for
  // editing.
  for (const auto& [c, r] : rotulos) {
    db::Field& f = queTGVPERG->FieldByName(QLatin1String(c));
    f.DisplayLabel = r;
    f.Visible = !r.isEmpty();
    f.ReadOnly = QLatin1String(c) != QLatin1String("RESPOSTA");
  }
  // OnGetText changes only what is displayed. The field keeps its letter, which the code goes on
  // comparing, and the trim keeps a padded letter from falling into the default text.
  queTGVPERG->FieldByName(QStringLiteral("REGRESP")).OnGetText = [](const db::Field& f, QString& t, bool) {
    t = TextoRegResp(f.AsString().trimmed());
  };
  queTGVPERG->FieldByName(QStringLiteral("TIPORESP")).OnGetText = [](const db::Field& f, QString& t, bool) {
    t = TextoTipoResp(f.AsString().trimmed());
  };
  for (const char* c : {"OBRIGATORIA", "COTACAO"})
    queTGVPERG->FieldByName(QLatin1String(c)).OnGetText = [](const db::Field& f, QString& t, bool) {
      t = f.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    };
  // The three hooks form the path of an answer: access and old values before the edit, the date
  // before the post, the database insert after it.
  queTGVPERG->BeforeEdit = [this](db::DataSet& ds) { queTGVPERGBeforeEdit(ds); };
  queTGVPERG->BeforePost = [this](db::DataSet& ds) { queTGVPERGBeforePost(ds); };
  queTGVPERG->AfterPost = [this](db::DataSet&) { GravaResposta(); };

  auto* raiz = new QVBoxLayout(this);
  lblNota = new QLabel(this);
  lblNota->setObjectName(QStringLiteral("lblNota"));
  raiz->addWidget(lblNota);
  // The note's supplier and, for an item, its product: shown, not typed.
  auto* campos = new QFormLayout;
  auto somenteLeitura = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    e->setEnabled(false);
    return e;
  };
  edtFornecedor = somenteLeitura("edtFornecedor");
  edtProduto = somenteLeitura("edtProduto");
  lblProduto = new QLabel(QStringLiteral("Produto:"), this);
  campos->addRow(QStringLiteral("Fornecedor:"), edtFornecedor);
  campos->addRow(lblProduto, edtProduto);
  raiz->addLayout(campos);
  dbnRespostas = new TDBNavegador(this);
  dbnRespostas->setObjectName(QStringLiteral("dbnRespostas"));
  dbnRespostas->MostraSomente({QStringLiteral("nbFirst"), QStringLiteral("nbPrior"), QStringLiteral("nbNext"),
                               QStringLiteral("nbLast"), QStringLiteral("nbEdit"), QStringLiteral("nbPost"),
                               QStringLiteral("nbCancel")});
  dbnRespostas->SetDataSet(queTGVPERG);
  connect(queTGVPERG, &db::DataSet::StateChanged, dbnRespostas, &TDBNavegador::AtualizaBotoes);
  connect(queTGVPERG, &db::DataSet::CurrentRowChanged, dbnRespostas, &TDBNavegador::AtualizaBotoes);
  raiz->addWidget(dbnRespostas);
  griPerguntas = new TTovGrade(this);
  griPerguntas->setObjectName(QStringLiteral("griPerguntas"));
  griPerguntas->SetDataSet(queTGVPERG);
  // The delegate is attached by column number, taken from the field's index, so it follows
  // RESPOSTA if the field list is reordered.
  griPerguntas->setItemDelegateForColumn(queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).Index(),
                                         new TEditorResposta(*this));
  // Read-only cells in the button face; the sorted title in the caption colours.
  griPerguntas->FundoSomenteLeitura();
  // A click while editing, or on a field that cannot be sorted, raises an exception. Qt does not
  // support exceptions leaving a slot, so the call goes through Protegido.
  connect(griPerguntas->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    Protegido([this, coluna] {
      if (db::Field* f = griPerguntas->CampoDaColuna(coluna)) griPerguntasTitleClick(f->FieldName());
    });
  });
  raiz->addWidget(griPerguntas, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  // Leaving has nothing to save: each posted answer has already been written by GravaResposta.
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  // A view receives a new selection model when its model is set, so this connection has to come
  // after SetDataSet.
  connect(griPerguntas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { Protegido([this] { queTGVPERGAfterScroll(); }); });
  resize(900, 480);
}

TfrmRespPgtFornec::~TfrmRespPgtFornec() = default;

// Loads the questions for one note, or for one of its items when tipoRegistro is "I". The supplier
// passed in is replaced by the one on the note, and for an item the product is replaced as well. A
// note that does not exist raises an exception before the table is touched.
void TfrmRespPgtFornec::AbrirPerguntas(const QString& tipoRegistro, qint64 nuNota, int sequencia, int codProd,
                                       int codParc) {
  TipoRegistro = tipoRegistro;
  NuNota = nuNota;
  // Zero marks "no item": it matches no item in the join below and switches off the item filter
  // when the answers are looked up.
  Sequencia = tipoRegistro == QLatin1String("I") ? sequencia : 0;
  CodProd = codProd;
  CodParc = codParc;
  // The server's clock, not the workstation's, decides below which answers have expired.
  DtHoje = os::ToQDateTime(dm_.DataHoraServidor());
  db::Query dados(nullptr, &dm_.dba);
  // The left joins keep the note's row even when no item matches, so an empty result means that
  // the note itself is absent.
  dados.SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.CODPARC, CAB.DTNEG, CAB.CODTIPOPER, CAB.TIPMOV,"),
               QStringLiteral(" ITE.SEQUENCIA, ITE.CODPROD, PRO.CODGRUPOPROD FROM TGFCAB CAB"),
               QStringLiteral("LEFT JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
               QStringLiteral("LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE CAB.NUNOTA = :NUNOTA")};
  dados.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(Sequencia);
  dados.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  dados.Open();
  if (dados.Eof()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  CodParc = static_cast<int>(conv::InteiroOpcional(dados, "CODPARC"));
  CodTipOper = static_cast<int>(conv::InteiroOpcional(dados, "CODTIPOPER"));
  DtNeg = os::ToQDateTime(dados.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
  const bool item = TipoRegistro == QLatin1String("I");
  if (item) CodProd = static_cast<int>(conv::InteiroOpcional(dados, "CODPROD"));
  const qint64 grupo = conv::InteiroOpcional(dados, "CODGRUPOPROD");
  lblNota->setText(QStringLiteral("Nro Único - ") + QString::number(nuNota));
  const QString nomeParc =
      dm_.dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"), {{QStringLiteral("CODPARC"), conv::Int(CodParc)}})
          .toString()
          .trimmed();
  edtFornecedor->setText(QString::number(CodParc) + QStringLiteral(" - ") + nomeParc);
  edtProduto->setVisible(item);
  lblProduto->setVisible(item);
  if (item)
    edtProduto->setText(QString::number(CodProd) + QStringLiteral(" - ") +
                        dm_.dba.SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                            {{QStringLiteral("CODPROD"), conv::Int(CodProd)}})
                            .toString()
                            .trimmed());

  db::Query q(nullptr, &dm_.dba);
  // A question qualifies when it is tied to one of the supplier's partner types and to the note's
  // operation type, has a TGVAVP row, is of the wanted record kind, and is not exempted for this
  // supplier in TGVPEP.
  q.SQL = {QStringLiteral("SELECT PERG.CODPERG, PERG.REGRESP, PERG.DESCRPERG, PERG.OBRIGATORIA, PERG.TIPORESP,"),
           QStringLiteral(" PERG.LISTARESP, PERG.CODCLC, PERG.COTACAO, PERG.VALIDADE FROM TGVPERG PERG"),
           QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGVPETP PTP JOIN TGFPPA PPA ON PPA.CODTIPPARC = PTP.CODTIPPARC"),
           QStringLiteral("  WHERE PTP.CODPERG = PERG.CODPERG AND PPA.CODPARC = :CODPARC)"),
           QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGVPEP PEP WHERE PEP.CODPERG = PERG.CODPERG AND PEP.CODPARC = :CODPARC2)"),
           QStringLiteral("AND EXISTS (SELECT 1 FROM TGVAVP AVP WHERE AVP.CODPERG = PERG.CODPERG)"),
           QStringLiteral("AND PERG.REGRESP = :REGRESP"),
           QStringLiteral("AND EXISTS (SELECT CODTIPOPER FROM TGVPET WHERE CODPERG = PERG.CODPERG AND CODTIPOPER = :TOP)")};
  // An item narrows the list further: the question must be tied to the product's group and must
  // not be exempted for that product.
  if (item)
    q.SQL << QStringLiteral("AND EXISTS (SELECT 1 FROM TGVPEG PEG WHERE PEG.CODPERG = PERG.CODPERG AND PEG.CODGRUPOPROD = :GRUPO)")
          << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGVPEPR PPR WHERE PPR.CODPERG = PERG.CODPERG AND PPR.CODPROD = :CODPROD)");
  q.SQL << QStringLiteral("ORDER BY PERG.CODPERG");
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(CodParc);
  q.ParamByName(QStringLiteral("CODPARC2")).SetAsInteger(CodParc);
  q.ParamByName(QStringLiteral("REGRESP")).SetAsString(item ? QStringLiteral("I") : QStringLiteral("C"));
  q.ParamByName(QStringLiteral("TOP")).SetAsInteger(CodTipOper);
  if (item) {
    q.ParamByName(QStringLiteral("GRUPO")).SetAsInteger(grupo);
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(CodProd);
  }
  q.Open();
  // The rows below are added with Append and Post. Without the flag, each loaded question would be
  // dated and inserted into TGVRES as if the user had just answered it.
  carregando_ = true;
  queTGVPERG->EmptyTable();
  for (; !q.Eof(); q.Next()) {
    queTGVPERG->Append();
    for (const char* c : {"CODPERG", "REGRESP", "DESCRPERG", "OBRIGATORIA", "TIPORESP", "LISTARESP", "CODCLC", "COTACAO",
                          "VALIDADE"})
      SetaValorCampo(queTGVPERG->FieldByName(QLatin1String(c)), q.FieldByName(QLatin1String(c)).Value());
    // The latest answer (greatest NURES) for this partner, product, note and item.
    db::Query r(nullptr, &dm_.dba);
    r.SQL = {QStringLiteral("SELECT RESPOSTA, DHRES FROM TGVRES WHERE NURES = (SELECT MAX(NURES) FROM TGVRES WHERE"),
             QStringLiteral(" CODPERG = :CODPERG AND (:P1 = 0 OR CODPARC = :P2) AND (:R1 = 0 OR CODPROD = :R2)"),
             QStringLiteral(" AND (:N1 = 0 OR NUNOTA = :N2) AND (:S1 = 0 OR SEQUENCIA = :S2))")};
    r.ParamByName(QStringLiteral("CODPERG")).SetAsInteger(conv::Inteiro(q, "CODPERG"));
    // Each value is bound under two names, one tested against zero and one compared. For item 2 of
    // a note, S1 and S2 are both 2 and the answer must carry that sequence. For a whole note they
    // are 0, so the condition is true for any row; this is needed because GravaResposta stores
    // null there, which would not equal 0.
    for (const auto& [a, b, v] : QList<std::tuple<const char*, const char*, qint64>>{
             {"P1", "P2", CodParc}, {"R1", "R2", item ? CodProd : 0}, {"N1", "N2", NuNota}, {"S1", "S2", Sequencia}}) {
      r.ParamByName(QLatin1String(a)).SetAsInteger(v);
      r.ParamByName(QLatin1String(b)).SetAsInteger(v);
    }
    r.Open();
    // A question without an answer keeps this status, since expiry is tested only against an
    // answer's date.
    QString status = QStringLiteral("Válida");
    if (!r.Eof()) {
      SetaValorCampo(queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")), r.FieldByName(QStringLiteral("RESPOSTA")).Value());
      const QVariant dh = r.FieldByName(QStringLiteral("DHRES")).Value();
      SetaValorCampo(queTGVPERG->FieldByName(QStringLiteral("DHRES")), dh);
      const int validade = static_cast<int>(conv::InteiroOpcional(q, "VALIDADE"));
      // A validity of zero or less means that the answer does not expire. With 30 days, an answer
      // of 1 March 10:00 is good up to 31 March 10:00 and reads "Vencida" after that moment.
      if (validade > 0 && dh.toDateTime().addDays(validade) < DtHoje) status = QStringLiteral("Vencida");
    }
    SetaValorCampo(queTGVPERG->FieldByName(QStringLiteral("STATUS")), status);
    queTGVPERG->Post();
  }
  carregando_ = false;
  queTGVPERG->First();
  // Called directly so that the first question gets its read-only state and any computed answer
  // even if the grid reports no change of row.
  queTGVPERGAfterScroll();
}

// Tells whether the logged user may answer the current question. User 0 always may. Others need
// the special right on this window and also a TGVPEU row that links them to the question.
bool TfrmRespPgtFornec::PodeResponder() {
  if (dm_.CodUsuLogado == 0) return true;
  if (!Especial) return false;
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGVPEU WHERE CODUSU = :CODUSU AND CODPERG = :CODPERG"),
                          {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                           {QStringLiteral("CODPERG"), conv::Int(conv::Inteiro(*queTGVPERG, "CODPERG"))}})
             .toLongLong() > 0;
}

// Refuses the edit unless the user has both the include and the change right, since changing an
// answer adds a record, and may answer this question. User 0 is exempt only from the test inside
// PodeResponder.
void TfrmRespPgtFornec::queTGVPERGBeforeEdit(db::DataSet& ds) {
  if (carregando_) return;
  if (!PodeIncluir || !PodeAlterar || !PodeResponder())
    throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
  // Kept so that GravaResposta can tell whether the post changed anything.
  respostaAntes_ = conv::TextoOpcional(ds, "RESPOSTA");
  dataAntes_ = ds.FieldByName(QStringLiteral("DHRES")).Value();
}

// Dates the answer. The first one given on a note takes the note's negotiation date; one that
// replaces a dated answer takes the server's time. A note of 5 May answered on 9 May is dated 5
// May, and corrected on 10 May it becomes 10 May.
void TfrmRespPgtFornec::queTGVPERGBeforePost(db::DataSet& ds) {
  if (carregando_) return;
  const bool semData = ds.FieldByName(QStringLiteral("DHRES")).IsNull();
  SetaValorCampo(ds.FieldByName(QStringLiteral("DHRES")), NuNota != 0 && semData ? DtNeg : os::ToQDateTime(dm_.DataHoraServidor()));
}

// Inserts the answer just posted. Existing rows are not updated: earlier answers stay in TGVRES,
// and the load picks the one with the greatest NURES.
void TfrmRespPgtFornec::GravaResposta() {
  if (carregando_) return;
  const QString resposta = conv::TextoOpcional(*queTGVPERG, "RESPOSTA");
  const QVariant data = queTGVPERG->FieldByName(QStringLiteral("DHRES")).Value();
  // The insert is skipped only if both the text and the date equal those from before the edit.
  if (resposta == respostaAntes_ && data == dataAntes_) return;
  const bool item = TipoRegistro == QLatin1String("I");
  // The answer's number is claimed from its counter, under the counter's
  // lock, so that two users never take the same one.
  dm_.dba.InOwnTransaction([&] {
    const qint64 nuRes = dm_.PegaCodigo(QStringLiteral("TGVRES"), QStringLiteral("NURES"), 0, 0);
    // A negative number means that none could be claimed; throwing here keeps the insert from
    // running.
    if (nuRes < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    // An answer for the whole note stores null as product and sequence, and an item stores both.
    // The quotation number is fixed at 0.
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGVRES (NURES, CODPERG, CODPARC, CODPROD, NUNOTA, SEQUENCIA, NUMCOTACAO, RESPOSTA,"
                       " DHRES, DHALTER, CODUSU) VALUES (:NURES, :CODPERG, :CODPARC, :CODPROD, :NUNOTA, :SEQ, 0,"
                       " :RESPOSTA, :DHRES, :DHALTER, :CODUSU)"),
        {{QStringLiteral("NURES"), conv::Int(nuRes)},
         {QStringLiteral("CODPERG"), conv::Int(conv::Inteiro(*queTGVPERG, "CODPERG"))},
         {QStringLiteral("CODPARC"), conv::Int(CodParc)},
         {QStringLiteral("CODPROD"), item ? conv::Int(CodProd) : db::BoundValue{QVariant(), db::FieldType::Integer}},
         {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
         {QStringLiteral("SEQ"), item ? conv::Int(Sequencia) : db::BoundValue{QVariant(), db::FieldType::Integer}},
         {QStringLiteral("RESPOSTA"), conv::Txt(resposta)},
         {QStringLiteral("DHRES"), {data, db::FieldType::DateTime}},
         {QStringLiteral("DHALTER"), conv::DataHora(dm_.DataHoraServidor())},
         {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
  });
  // From here on the stored answer is the one that a later post is compared with. If the insert
  // throws, these lines are not reached and the old values remain.
  respostaAntes_ = resposta;
  dataAntes_ = data;
}

// Reads one result from the latest report (greatest NUCLL) made for this note, item and product.
// codClc picks the characteristic within that report.
double TfrmRespPgtFornec::ResultadoLaudo(qint64 nuNota, int sequencia, int codClc, int codProd) {
  const qint64 nuCll =
      dm_.dba
          .SelectValue(QStringLiteral("SELECT MAX(CLL.NUCLL) FROM TGACLL CLL JOIN TGFCAB CAB ON CAB.NUNOTA = CLL.NUNOTA"
                                      " WHERE CLL.NUNOTA = :NUNOTA AND CLL.SEQUENCIA = :SEQ AND CLL.CODPROD = :CODPROD"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQ"), conv::Int(sequencia)},
                        {QStringLiteral("CODPROD"), conv::Int(codProd)}})
          .toLongLong();
  // MAX over no rows gives null, which becomes 0 here, so 0 means that there is no report.
  if (nuCll == 0) throw Exception(QStringLiteral("Nenhum laudo foi encontrado para a nota ") + QString::number(nuNota));
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT CLR.RESULTADO FROM TGACLR CLR JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                                  " WHERE CLR.NUCLL = :NUCLL AND CLR.CODCLC = :CODCLC"),
                   {{QStringLiteral("NUCLL"), conv::Int(nuCll)}, {QStringLiteral("CODCLC"), conv::Int(codClc)}})
      .toDouble();
}

// Writes a computed answer through the normal Edit and Post, so the access check, the dating and
// the insert all apply. A user who may not answer the question therefore gets the access exception
// from here.
void TfrmRespPgtFornec::Responde(const QString& resposta) {
  // An answer that would not change is not written again.
  if (conv::TextoOpcional(*queTGVPERG, "RESPOSTA") == resposta) return;
  queTGVPERG->Edit();
  SetaValorCampo(queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")), resposta);
  queTGVPERG->Post();
}

// Prepares the question just reached. Formula and report answers are worked out on arrival and
// saved if they differ from the stored text, so merely moving through the list can write to the
// database.
void TfrmRespPgtFornec::queTGVPERGAfterScroll() {
  if (queTGVPERG->IsEmpty()) return;
  const QString tipo = conv::TextoOpcional(*queTGVPERG, "TIPORESP");
  // ReadOnly belongs to the field and is shared by all rows, so it has to be set again for each
  // question: closed for computed answers, open for the others.
  queTGVPERG->FieldByName(QStringLiteral("RESPOSTA")).ReadOnly =
      tipo == QLatin1String("C") || tipo == QLatin1String("F");
  if (tipo == QLatin1String("F")) {
    TfrmAvaliador avaliador(dm_);
    // LISTARESP has two uses: for this kind it holds the formula, while for "Lista" it holds the
    // choices.
    const double v = avaliador.AvaliaFormulaFornecedor(CodParc, static_cast<int>(NuNota),
                                                       conv::TextoOpcional(*queTGVPERG, "LISTARESP"), CodProd);
    Responde(num::Decimal::De(v).Texto());
  } else if (tipo == QLatin1String("C")) {
    // ResultadoLaudo throws when the item has no report, in which case the current answer is left
    // as it was.
    const double v = ResultadoLaudo(NuNota, Sequencia, static_cast<int>(conv::InteiroOpcional(*queTGVPERG, "CODCLC")),
                                    CodProd);
    Responde(num::Decimal::De(v).Texto());
  }
}

// Lets the window be created from its class name. Whoever creates it that way still has to call
// AbrirPerguntas to fill it.
void RegistraRespPgtFornec() {
  ui::RegistraClasse(QStringLiteral("TfrmRespPgtFornec"), [](QWidget* p) -> QWidget* { return new TfrmRespPgtFornec(p); });
}

// An empty table gives an empty kind, for which the delegate falls back to its plain text editor.
QString TfrmRespPgtFornec::TipoRespostaAtual() const {
  return queTGVPERG->IsEmpty() ? QString() : conv::TextoOpcional(*queTGVPERG, "TIPORESP");
}

// One choice per line of LISTARESP, with either style of line ending. Lines are trimmed and blank
// ones dropped, so "Sim", an empty line and " Não " give two choices, "Sim" and "Não".
QStringList TfrmRespPgtFornec::OpcoesResposta() const {
  QStringList r;
  for (const QString& l : conv::TextoOpcional(*queTGVPERG, "LISTARESP").split(QRegularExpression(QStringLiteral("\\r?\\n"))))
    if (!l.trimmed().isEmpty()) r << l.trimmed();
  return r;
}

// Sorts by the clicked column. It is refused during an edit, and for memo and blob fields.
void TfrmRespPgtFornec::griPerguntasTitleClick(const QString& campo) {
  if (queTGVPERG->State() != db::DataSetState::Browse)
    throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  db::Field* f = queTGVPERG->FindField(campo);
  if (!f || f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::Blob)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  // Clicking the same column again reverses the order, while a new column starts ascending: two
  // clicks on STATUS give ascending, then descending, and a click on DHRES is ascending again.
  OrdemDescendente = campo == OrdemCampo && !OrdemDescendente;
  OrdemCampo = campo;
  // The current question is remembered by its code, because its row number changes with the sort;
  // Locate returns to it afterwards.
  const qint64 atual = conv::InteiroOpcional(*queTGVPERG, "CODPERG");
  // Keeps the edit and post hooks quiet while the rows are moved, so that sorting cannot store
  // answers.
  carregando_ = true;
  queTGVPERG->SortOnFields(campo, true, OrdemDescendente);
  carregando_ = false;
  queTGVPERG->Locate({QStringLiteral("CODPERG")}, {atual});
}
