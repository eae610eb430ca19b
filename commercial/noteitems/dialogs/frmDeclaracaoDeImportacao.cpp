/*
 * Edits the import data of one note item on three nested levels: a tax row, its declarations and
 * the additions of the current declaration. The constructor hangs the rules on dataset events, so
 * rights, default values, checks and numbering act whichever way a row is changed in the grids.
 * Abre stores the item's key and the user's rights and then opens the queries; moving between
 * declarations reopens the additions. A declaration can be added only under a saved tax row, and
 * an addition only under a saved declaration. Rows are posted one by one, so the exit button saves
 * nothing and just refuses to close during an edit.
 */
#include "commercial/noteitems/dialogs/frmDeclaracaoDeImportacao.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "commercial/notes/escritaForcada.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
namespace frmDeclaracaoDeImportacao {

const QString kInclusao = QStringLiteral("Inclusão proibida pelo controle de acesso.");
const QString kAlteracao = QStringLiteral("Alteração proibida pelo controle de acesso.");
const QString kExclusao = QStringLiteral("Exclusão proibida pelo controle de acesso.");

// The item's row locked until the transaction ends.
void TravaItem(db::Connection& c, qint64 nuNota, qint64 sequencia) {
  // The value selected is not used. The query is opened only for the lock clause that the dialect
  // appends, and the lock outlives this local query because it belongs to the transaction.
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT NUNOTA FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA") +
           c.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
}

// Hides the whole row first and then shows just the listed fields, so keys and the user and time
// stamps stay out of the grids. A listed name that the query doesn't return is skipped.
void Rotulos(db::DataSet& d, const QList<std::pair<const char*, const char*>>& defs) {
  for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
  for (const auto& [nome, rotulo] : defs)
    if (db::Field* f = d.FindField(QLatin1String(nome))) {
      f->Visible = true;
      f->DisplayLabel = QString::fromUtf8(rotulo);
      if (f->DataType() == db::FieldType::Float) f->DisplayFormat = QStringLiteral("#,##0.00");
    }
}

// Text made only of blanks counts as empty, so "  " is refused just like a null. Dates pass
// through the same test by way of their text.
bool Vazio(const db::DataSet& d, const char* campo) {
  const db::Field& f = d.FieldByName(QLatin1String(campo));
  return f.IsNull() || f.AsString().trimmed().isEmpty();
}

}  // namespace frmDeclaracaoDeImportacao
}  // namespace

namespace fdi = frmDeclaracaoDeImportacao;

// The lock must come before the MAX: read the other way round, two sessions could see the same
// maximum and both take the number after it. With SEQDI 1, 2 and 5 stored the result is 6, as gaps
// are not filled; with no rows COALESCE gives 0 and the result is 1.
qint64 ProximaSeqDI(db::Connection& c, qint64 nuNota, qint64 sequencia) {
  fdi::TravaItem(c, nuNota, sequencia);
  return c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQDI), 0) FROM TGFIDI WHERE NUNOTA = :NUNOTA"
                                      " AND SEQUENCIA = :SEQUENCIA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}})
             .toLongLong() +
         1;
}

// Counts within one declaration: if declaration 1 has additions 1 and 2 the next is 3, while a new
// declaration 2 starts at 1. The lock is still on the item's row, so numbering in two declarations
// of one item runs one after the other.
qint64 ProximaSeqAD(db::Connection& c, qint64 nuNota, qint64 sequencia, qint64 seqDI) {
  fdi::TravaItem(c, nuNota, sequencia);
  return c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQAD), 0) FROM TGFIAD WHERE NUNOTA = :NUNOTA"
                                      " AND SEQUENCIA = :SEQUENCIA AND SEQDI = :SEQDI"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                        {QStringLiteral("SEQDI"), conv::Int(seqDI)}})
             .toLongLong() +
         1;
}

// Held in a replaceable function so that a caller can drive the dialog without blocking in exec.
// Being static, a replacement applies to all instances.
std::function<int(TfrmDeclaracaoDeImportacao&)> TfrmDeclaracaoDeImportacao::ExecutaModal =
    [](TfrmDeclaracaoDeImportacao& d) { return d.exec(); };

// Only configures the queries; they stay closed until Abre supplies the item's key. The dialog
// keeps a reference to dm, which must therefore outlive it.
TfrmDeclaracaoDeImportacao::TfrmDeclaracaoDeImportacao(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmDeclaracaoDeImportacao"));
  // Rows are saved one at a time from the grids, so there is nothing for a cancel button to undo
  // and the OK button serves as the exit.
  btnOK->setText(QStringLiteral("&Sair"));
  btnCancela->hide();
  btnHelp->hide();
  // btnOKClick refuses by throwing, so it goes through Protegido instead of being connected
  // directly to the signal.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });

  queTGFIII = new db::Query(this, &dm.dba);
  queTGFIII->setObjectName(QStringLiteral("queTGFIII"));
  queTGFIII->SQL = {QStringLiteral("SELECT * FROM TGFIII WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  queTGFIDI = new db::Query(this, &dm.dba);
  queTGFIDI->setObjectName(QStringLiteral("queTGFIDI"));
  queTGFIDI->SQL = {QStringLiteral("SELECT NUNOTA, SEQUENCIA, SEQDI, NRODOCUMENTO, DTREGISTRO, LOCDESEMBARACO, CODUFDESEMB,"
                                   " DTDESEMBARACO, CODEXPORTADOR, DOCIMP, VLRPISIMP, VLRCOFINSIMP, NUMACDRAW, DTPAGPIS,"
                                   " DTPAGCOFINS, CODUSU, DHALTER FROM TGFIDI"),
                    QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY SEQDI")};
  queTGFIAD = new db::Query(this, &dm.dba);
  queTGFIAD->setObjectName(QStringLiteral("queTGFIAD"));
  // SEQDI is not part of the item's key: AbreAdicoes fills it from the declaration under the
  // cursor.
  queTGFIAD->SQL = {QStringLiteral("SELECT NUNOTA, SEQUENCIA, SEQDI, SEQAD, NROADICAO, CODFABRICANTE, VLRDESC, CODUSU,"
                                   " DHALTER FROM TGFIAD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                   " AND SEQDI = :SEQDI ORDER BY SEQAD")};

  // Labels and flags are set in this event because no field exists yet while the constructor
  // configures the queries.
  queTGFIII->OnFieldsDefined = [](db::DataSet& d) {
    fdi::Rotulos(d, {{"BASEIMPOSTO", "Base de Cálculo do Imposto de Importação:"},
                     {"VLRDESPADUA", "Valor das Despesas Aduaneiras:"},
                     {"VLRIOF", "Valor do IOF:"},
                     {"VLRIMPOSTO", "Valor do Imposto de Importação:"}});
  };
  queTGFIDI->OnFieldsDefined = [](db::DataSet& d) {
    fdi::Rotulos(d, {{"SEQDI", "Seq.DI"},
                     {"NRODOCUMENTO", "Nro.Doc.Importação"},
                     {"DTREGISTRO", "Dt.Registro"},
                     {"LOCDESEMBARACO", "Local Desembaraço"},
                     {"CODUFDESEMB", "UF Desembaraço"},
                     {"DTDESEMBARACO", "Dt.Desembaraço"},
                     {"CODEXPORTADOR", "Código do Exportador"},
                     {"DOCIMP", "Tipo"},
                     {"VLRPISIMP", "Vlr.PIS Importação"},
                     {"VLRCOFINSIMP", "Vlr COFINS Importação"},
                     {"NUMACDRAW", "Nro Ato Conc.regime DrawBack"},
                     {"DTPAGPIS", "Dt.Pagto.PIS"},
                     {"DTPAGCOFINS", "Dt.Pagto.COFINS"}});
    // The number is given when the row is posted, so the user must not type one.
    d.FieldByName(QStringLiteral("SEQDI")).ReadOnly = true;
    db::Field& tipo = d.FieldByName(QStringLiteral("DOCIMP"));
    // The column stores a number but shows a word: 1 appears as "Simplificada" and other values as
    // "Normal". A null leaves the text untouched.
    tipo.OnGetText = [](const db::Field& f, QString& t, bool) {
      if (!f.IsNull()) t = f.AsInteger() == 1 ? QStringLiteral("Simplificada") : QStringLiteral("Normal");
    };
    // The reverse of OnGetText. Only the exact word "Simplificada", apart from outer blanks,
    // stores 1; other text stores 0. The words in both handlers must stay the same, or an edited
    // value would not come back as it was shown.
    tipo.OnSetText = [](db::Field& f, const QString& t) { f.SetAsInteger(t.trimmed() == QLatin1String("Simplificada") ? 1 : 0); };
  };
  queTGFIAD->OnFieldsDefined = [](db::DataSet& d) {
    fdi::Rotulos(d, {{"SEQAD", "Seq.AD"}, {"NROADICAO", "Nro.Adição"}, {"CODFABRICANTE", "Código do Fabricante"},
                     {"VLRDESC", "Valor Desconto"}});
    d.FieldByName(QStringLiteral("SEQAD")).ReadOnly = true;
  };

  // Rights on the three levels.
  auto insere = [this](db::DataSet&) {
    // Inserting takes both the insert and the change right; having just one of them is not enough.
    if (!podeIncluir_ || !podeAlterar_) throw Exception(fdi::kInclusao);
  };
  auto edita = [this](db::DataSet&) {
    if (!podeAlterar_) throw Exception(fdi::kAlteracao);
  };
  auto exclui = [this](db::DataSet&) {
    if (!podeAlterar_ && !podeExcluir_) throw Exception(fdi::kExclusao);
  };
  // Editing and deleting follow the same rule on the three levels. BeforeInsert is set separately
  // because its condition on existing rows differs by level.
  for (db::Query* q : {queTGFIII, queTGFIDI, queTGFIAD}) {
    q->BeforeEdit = edita;
    q->BeforeDelete = exclui;
  }
  // Rights are tested first, so a user without them gets the access message. The event runs before
  // the new row exists, so IsEmpty still speaks of the rows already there and holds the level to a
  // single row.
  queTGFIII->BeforeInsert = [this, insere](db::DataSet& d) {
    insere(d);
    if (!d.IsEmpty()) throw Exception(QStringLiteral("Impostos de Importação - II já possui informações."));
  };
  queTGFIDI->BeforeInsert = [this, insere](db::DataSet& d) {
    insere(d);
    // A tax row still being edited may yet be cancelled, which would leave the declaration without
    // its parent.
    if (queTGFIII->IsEmpty() || conv::EmEdicao(*queTGFIII))
      throw Exception(QStringLiteral(
          "Inclusão não permitida, \"IMPOSTOS DE IMPORTAÇÃO - II\" não existe ou não está salvo."));
  };
  queTGFIAD->BeforeInsert = [this, insere](db::DataSet& d) {
    insere(d);
    // The addition copies SEQDI from the current declaration, and a new declaration gets that
    // number only when it is posted. Without this test the addition could be tied to no number at
    // all.
    if (queTGFIDI->IsEmpty() || conv::EmEdicao(*queTGFIDI))
      throw Exception(QStringLiteral(
          "Inclusão não permitida, \"DECLARAÇÃO DE IMPORTAÇÃO - DI\" não existe ou não está salva."));
  };
  // New rows.
  queTGFIII->OnNewRecord = [this](db::DataSet& d) {
    // The key columns are hidden by Rotulos, so the user could not fill them; they come from the
    // item last given to Abre.
    d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
    d.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(0);
    for (const char* c : {"BASEIMPOSTO", "VLRDESPADUA", "VLRIOF", "VLRIMPOSTO"}) d.FieldByName(QLatin1String(c)).SetAsFloat(0);
  };
  queTGFIDI->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
    // Zero stands for "not chosen yet": BeforePost refuses it, so the user has to enter a state
    // before the row can be saved.
    d.FieldByName(QStringLiteral("CODUFDESEMB")).SetAsInteger(0);
    d.FieldByName(QStringLiteral("DOCIMP")).SetAsInteger(0);
  };
  queTGFIAD->OnNewRecord = [this](db::DataSet& d) {
    d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
    d.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
    // BeforeInsert has already made sure that this declaration is saved, so its number is final
    // here.
    d.FieldByName(QStringLiteral("SEQDI")).SetAsInteger(queTGFIDI->FieldByName(QStringLiteral("SEQDI")).AsInteger());
    // As with the state code of a declaration, zero is a starting value that BeforePost will not
    // accept.
    d.FieldByName(QStringLiteral("NROADICAO")).SetAsInteger(0);
    d.FieldByName(QStringLiteral("VLRDESC")).SetAsFloat(0);
  };
  // Checks of each row.
  queTGFIII->BeforePost = [this](db::DataSet& d) {
    // The limit is zero itself, so the zeros set by OnNewRecord pass and a row without these costs
    // can be saved.
    if (d.FieldByName(QStringLiteral("VLRDESPADUA")).AsFloat() < 0)
      throw Exception(QStringLiteral("Valor das Despesas Aduaneiras deve ser maior ou igual a zero."));
    if (d.FieldByName(QStringLiteral("VLRIMPOSTO")).AsFloat() < 0)
      throw Exception(QStringLiteral("Valor do Imposto de Importação deve ser maior ou igual a zero."));
    if (d.FieldByName(QStringLiteral("VLRIOF")).AsFloat() < 0)
      throw Exception(QStringLiteral("Valor do IOF deve ser maior ou igual a zero."));
    Carimba(d);
  };
  queTGFIDI->BeforePost = [this](db::DataSet& d) {
    // The checks come before the numbering, so a refused row neither locks the item nor works out
    // a number.
    if (fdi::Vazio(d, "NRODOCUMENTO")) throw Exception(QStringLiteral("Nro.Doc.Importação deve ser informado."));
    if (fdi::Vazio(d, "DTREGISTRO")) throw Exception(QStringLiteral("Dt.Registro deve ser informada."));
    if (fdi::Vazio(d, "LOCDESEMBARACO")) throw Exception(QStringLiteral("Local Desembaraço deve ser informado."));
    if (d.FieldByName(QStringLiteral("CODUFDESEMB")).AsInteger() == 0)
      throw Exception(QStringLiteral("UF Desembaraço deve ser diferente de zero."));
    if (fdi::Vazio(d, "DTDESEMBARACO")) throw Exception(QStringLiteral("Dt.Desembaraço deve ser informada."));
    if (fdi::Vazio(d, "CODEXPORTADOR")) throw Exception(QStringLiteral("Código do Exportador deve ser informado."));
    // Only a new row is numbered. An edited one keeps its SEQDI, because its additions are found
    // by that number. The field is read-only to the user, hence the forced write.
    if (d.State() == db::DataSetState::Insert)
      AtribuiForcado(d.FieldByName(QStringLiteral("SEQDI")), ProximaSeqDI(dm_.dba, nuNota_, sequencia_));
    Carimba(d);
  };
  queTGFIAD->BeforePost = [this](db::DataSet& d) {
    if (d.FieldByName(QStringLiteral("NROADICAO")).AsInteger() == 0)
      throw Exception(QStringLiteral("Nro.Adição deve ser informado."));
    if (fdi::Vazio(d, "CODFABRICANTE")) throw Exception(QStringLiteral("Código do Fabricante deve ser informado."));
    // Numbered within the declaration whose SEQDI the row received in OnNewRecord, and only on
    // insert, so that edits keep the number.
    if (d.State() == db::DataSetState::Insert)
      AtribuiForcado(d.FieldByName(QStringLiteral("SEQAD")),
                     ProximaSeqAD(dm_.dba, nuNota_, sequencia_, d.FieldByName(QStringLiteral("SEQDI")).AsInteger()));
    Carimba(d);
  };
  // The additions follow the current declaration.
  queTGFIDI->AfterScroll = [this](db::DataSet&) { AbreAdicoes(); };

  auto* lay = new QVBoxLayout(pnlCentro);
  // Adds a bold title and a grid bound to the query, one below the other in order of the calls.
  // The last argument is the share of spare height: declarations take 2 parts and additions 1,
  // while the tax grid takes none.
  auto grade = [&](const char* titulo, const char* nome, db::Query* q, int estica) {
    auto* l = new QLabel(QString::fromUtf8(titulo), pnlCentro);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    lay->addWidget(l);
    auto* g = new TTovGrade(pnlCentro);
    g->setObjectName(QLatin1String(nome));
    g->SetDataSet(q);
    lay->addWidget(g, estica);
    return g;
  };
  griTGFIII = grade("IMPOSTOS DE IMPORTAÇÃO - II", "griTGFIII", queTGFIII, 0);
  // This level holds at most one row, so the grid needs little height.
  griTGFIII->setMaximumHeight(70);
  griTGFIDI = grade("DECLARAÇÃO DE IMPORTAÇÃO - DI", "griTGFIDI", queTGFIDI, 2);
  griTGFIAD = grade("ADIÇÕES - AD", "griTGFIAD", queTGFIAD, 1);
  resize(900, 520);
}

// Called at the end of each BeforePost, once the checks have passed, so inserts and edits alike
// record who saved the row and when. The time is asked of dm_, so stamps do not depend on the
// clock of the workstation.
void TfrmDeclaracaoDeImportacao::Carimba(db::DataSet& d) {
  d.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  d.FieldByName(QStringLiteral("DHALTER")).SetAsDateTime(dm_.DataHoraServidor());
}

void TfrmDeclaracaoDeImportacao::AbreAdicoes() {
  queTGFIAD->Close();
  queTGFIAD->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  queTGFIAD->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  // Numbers start at 1, so -1 matches no row: without a current declaration the query still opens,
  // with its columns and an empty grid, instead of keeping the additions of the previous one.
  queTGFIAD->ParamByName(QStringLiteral("SEQDI"))
      .SetAsInteger(queTGFIDI->Active() && !queTGFIDI->IsEmpty() ? queTGFIDI->FieldByName(QStringLiteral("SEQDI")).AsInteger()
                                                                 : -1);
  queTGFIAD->Open();
}

void TfrmDeclaracaoDeImportacao::Abre(qint64 nuNota, qint64 sequencia, bool podeIncluir, bool podeAlterar,
                                      bool podeExcluir) {
  // The fields are set before a query opens because the event handlers read them: AbreAdicoes, for
  // one, can run from AfterScroll and takes its key from here.
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  podeIncluir_ = podeIncluir;
  podeAlterar_ = podeAlterar;
  podeExcluir_ = podeExcluir;
  // One right of the three is enough to open the grids for editing. Which action is really allowed
  // is decided later by the BeforeInsert, BeforeEdit and BeforeDelete handlers.
  const bool editavel = podeIncluir || podeAlterar || podeExcluir;
  for (TTovGrade* g : {griTGFIII, griTGFIDI, griTGFIAD})
    g->setEditTriggers(editavel ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                      QAbstractItemView::EditKeyPressed
                                : QAbstractItemView::NoEditTriggers);
  for (db::Query* q : {queTGFIII, queTGFIDI, queTGFIAD}) q->RequestLive = editavel;
  // The additions are left out of this loop because their third parameter depends on the
  // declaration that is current after the open.
  for (db::Query* q : {queTGFIII, queTGFIDI}) {
    q->Close();
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    q->Open();
  }
  AbreAdicoes();
}

void TfrmDeclaracaoDeImportacao::Executa(qint64 nuNota, qint64 sequencia, int codProd, const QString& descricao,
                                         bool podeIncluir, bool podeAlterar, bool podeExcluir) {
  setWindowTitle(QStringLiteral("Declaração de Importação e Adições - Produto: ") + QString::number(codProd) +
                 QStringLiteral(" - ") + descricao);
  Abre(nuNota, sequencia, podeIncluir, podeAlterar, podeExcluir);
  // The result is ignored: whatever was posted in the grids is already saved however the window
  // closes.
  ExecutaModal(*this);
}

void TfrmDeclaracaoDeImportacao::btnOKClick() {
  // Leaving now would drop a row that is typed but not posted, so the user must first confirm or
  // cancel it on whichever level it is.
  for (db::Query* q : {queTGFIII, queTGFIDI, queTGFIAD})
    if (conv::EmEdicao(*q)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  accept();
}
