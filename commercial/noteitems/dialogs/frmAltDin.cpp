/*
 * Shows and edits the tax rows of one note item in a grid, and can replace them with copies from
 * the origin note. Executa stores the item and the user's rights, and Abre builds and opens the
 * query from them. The query's events then do the work on each row: they turn codes into names and
 * back, refuse actions the rights don't allow, fill new rows, and validate and stamp a row before
 * it is posted. A click on a column title changes the sort state and reopens the query, as does a
 * copy when it ends. The sort column is read from the user's configuration on construction and
 * saved on destruction.
 */
#include "commercial/noteitems/dialogs/frmAltDin.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "commercial/notes/escritaForcada.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmAltDin {

// A tax code is its position here plus 1, from ICMS = 1 to CSSL = 9. Reordering the list would
// change the meaning of stored codes and misalign the rules in RecusaIncidencia.
const QStringList kImpostos{QStringLiteral("ICMS"), QStringLiteral("ST"),  QStringLiteral("IPI"),
                            QStringLiteral("ISS"),  QStringLiteral("INSS"), QStringLiteral("PIS"),
                            QStringLiteral("COFINS"), QStringLiteral("IRF"), QStringLiteral("CSSL")};
// Here the code is the position itself, from Geral = 0 to Desconto = 8.
const QStringList kIncidencias{QStringLiteral("Geral"),   QStringLiteral("Produto"),  QStringLiteral("Serviço"),
                               QStringLiteral("Frete"),   QStringLiteral("Seguro"),   QStringLiteral("Destaque"),
                               QStringLiteral("Embalagem"), QStringLiteral("Juro"),   QStringLiteral("Desconto")};
// Key under which the sort column is both loaded and saved; the two calls must use the same one.
const QString kForm = QStringLiteral("estUAltDin");

}  // namespace frmAltDin
}  // namespace

// A code outside 1 to 9 gives the first name, ICMS, instead of indexing past the list.
QString NomeImposto(int codImp) {
  return codImp >= 1 && codImp <= 9 ? frmAltDin::kImpostos[codImp - 1] : frmAltDin::kImpostos[0];
}
// The reverse of NomeImposto: "IPI" is at position 2 and gives 3. An unknown name gives 1,
// matching the fallback there.
int CodigoImposto(const QString& nome) {
  const qsizetype i = frmAltDin::kImpostos.indexOf(nome.trimmed());
  return i >= 0 ? static_cast<int>(i) + 1 : 1;
}
// An unknown code falls back to Produto, and CodigoIncidencia does the same with an unknown name.
QString NomeIncidencia(int codInc) {
  return codInc >= 0 && codInc <= 8 ? frmAltDin::kIncidencias[codInc] : frmAltDin::kIncidencias[1];
}
int CodigoIncidencia(const QString& nome) {
  const qsizetype i = frmAltDin::kIncidencias.indexOf(nome.trimmed());
  return i >= 0 ? static_cast<int>(i) : 1;
}
// Offers codes 0 to 7; Desconto, code 8, is left out although NomeIncidencia can still show it.
QStringList IncidenciasDaLista() { return frmAltDin::kIncidencias.mid(0, 8); }

// Returns the refusal message, or an empty string when the pair is accepted. For example, ISS is
// code 4 and reads the fourth rule, {0, 1}: incidence 1 gives "Incidência de ISS não pode ser
// Geral ou Produto.", while incidence 2 passes.
QString RecusaIncidencia(int codImp, int codInc) {
  // The two incidences each tax refuses.
  struct Regra {
    int a, b;
  };
  static const Regra regras[] = {{0, 2}, {0, 2}, {0, 2}, {0, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {0, 1}};
  // Must come before the table is indexed; a tax without a rule is accepted.
  if (codImp < 1 || codImp > 9) return {};
  const Regra r = regras[codImp - 1];
  if (codInc != r.a && codInc != r.b) return {};
  return QStringLiteral("Incidência de %1 não pode ser %2 ou %3.")
      .arg(NomeImposto(codImp), NomeIncidencia(r.a), NomeIncidencia(r.b));
}

// Replaces the taxes of the note's items with those of the origin items they are linked to, and
// returns the number of rows inserted. A sequencia of 0 takes every linked item, any other value
// just that one.
int CopiaImpostosOrigem(db::Connection& c, qint64 nuNota, qint64 sequencia, int codUsu, TDateTime agora) {
  // 1. The first origin note of the note's links to other notes.
  const QVariant origem =
      c.SelectValue(QStringLiteral("SELECT MIN(NUNOTAORIG) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTA <> NUNOTAORIG"),
                    conv::Nota(nuNota));
  // MIN over no rows is NULL, so a note without links to another note stops here. Links inside the
  // same note don't count. With origins 95 and 120, the copy uses 95, and items linked only to 120
  // keep their taxes.
  if (origem.isNull() || !origem.isValid())
    throw Exception(QStringLiteral("Nota de Origem não foi encontrada para copiar os impostos."));
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("ORIGEM"), conv::Int(origem.toLongLong())},
                      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                      {QStringLiteral("CODUSU"), conv::Int(codUsu)},
                      {QStringLiteral("DHALTER"), conv::DataHora(agora)}};
  // Every tax column of the origin row; the item key, the stamp and the
  // typed mark are the copy's own.
  QStringList colunas, valores;
  // The column list comes from the catalogue, so columns added to the table are copied as well.
  // Both lists must grow together, since they are matched by position: BASE is paired with D.BASE,
  // NUNOTA with V.NUNOTA and CODUSU with :CODUSU.
  for (const db::ColumnInfo& ci : c.Catalog().Columns(QStringLiteral("TGFDIN"))) {
    const QString col = ci.name.toUpper();
    colunas << col;
    if (col == QLatin1String("NUNOTA") || col == QLatin1String("SEQUENCIA"))
      valores << QStringLiteral("V.") + col;
    else if (col == QLatin1String("DHALTER") || col == QLatin1String("CODUSU"))
      valores << QLatin1Char(':') + col;
    else if (col == QLatin1String("DIGITADO"))
      valores << QStringLiteral("'N'");
    else
      valores << QStringLiteral("D.") + col;
  }
  // The test :SEQUENCIA = 0 switches the item filter off. The insert below repeats these
  // conditions, and both must select the same items, or rows would be deleted without being
  // replaced or copied on top of existing ones.
  const QString ligados = QStringLiteral(" FROM TGFVAR V WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :ORIGEM"
                                         " AND (:SEQUENCIA = 0 OR V.SEQUENCIA = :SEQUENCIA)");
  int inseridas = 0;
  // 2. One unit of work: only the rows of the items that receive copies go.
  c.InOwnTransaction([&] {
    // The old rows go first, so that the copies don't add to them. Sharing one transaction with
    // the insert keeps a failure there from leaving the items without taxes.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN (SELECT V.SEQUENCIA") + ligados +
                  QStringLiteral(")"),
              b);
    inseridas = c.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (") + colunas.join(QStringLiteral(", ")) +
                              QStringLiteral(") SELECT ") + valores.join(QStringLiteral(", ")) +
                              QStringLiteral(" FROM TGFVAR V JOIN TGFDIN D ON D.NUNOTA = V.NUNOTAORIG"
                                             " AND D.SEQUENCIA = V.SEQUENCIAORIG"
                                             " WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = :ORIGEM"
                                             " AND (:SEQUENCIA = 0 OR V.SEQUENCIA = :SEQUENCIA)"),
                          b);
  });
  return inseridas;
}

// Replaceable modal loop for this dialog. Executa doesn't call it; that method just loads the
// data.
std::function<int(TfrmAltDin&)> TfrmAltDin::ExecutaModal = [](TfrmAltDin& d) { return d.exec(); };

TfrmAltDin::TfrmAltDin(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmAltDin"));
  setWindowTitle(QStringLiteral("Consultar/Alterar Dados do Imposto do Item"));
  btnOK->setText(QStringLiteral("&Sair"));
  btnCancela->hide();
  btnHelp->hide();
  // A row still being edited is posted before the window closes. If BeforePost refuses it, the
  // exception skips accept() and the user can correct the row.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (conv::EmEdicao(*queTGFDIN)) queTGFDIN->Post();
      accept();
    });
  });

  queTGFDIN = new db::Query(this, &dm.dba);
  queTGFDIN->setObjectName(QStringLiteral("queTGFDIN"));
  queTGFDIN->OnFieldsDefined = [](db::DataSet& d) {
    struct Def {
      const char *nome, *rotulo;
    };
    const Def defs[] = {{"NUNOTA", "Nro.Único Nota"},       {"SEQUENCIA", "Sequência"},
                        {"CODIMP", "Imposto"},              {"CODINC", "Incidência"},
                        {"BASE", "Base de Cálculo"},        {"BASERED", "Base Cálc.Reduzida"},
                        {"VLRREPRED", "Vlr.Repasse de Redução"}, {"PAUTA", "Pauta"},
                        {"ALIQUOTA", "Alíquota"},           {"VALOR", "Valor"},
                        {"TIPO", "Tipo Retenção"},          {"VLRCRED", "Vlr.Crédito"},
                        {"CST", "Cód.ST"},                  {"RETEMFIN", "Retém Financeiro"},
                        {"PERCVLR", "Percentual / Valor"},  {"COMIVA", "Tem IVA"},
                        {"IVA", "IVA"},                     {"CODUSU", "Cód.Usuário"},
                        {"DHALTER", "Dt.Alteração"},        {"DIGITADO", "Digitado"}};
    // Everything is hidden first, so a column appears in the grid only if the list above names it.
    for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
    for (const Def& def : defs)
      if (db::Field* f = d.FindField(QLatin1String(def.nome))) {
        f->Visible = true;
        f->DisplayLabel = QString::fromUtf8(def.rotulo);
        if (f->DataType() == db::FieldType::Float) f->DisplayFormat = QStringLiteral("#,##0.0000");
      }
    // Hidden again after the loop, which has just made it visible along with the others.
    d.FieldByName(QStringLiteral("NUNOTA")).Visible = false;
    // Has to follow the loop, which gives float fields four decimals; IVA is shown with two.
    if (db::Field* iva = d.FindField(QStringLiteral("IVA"))) iva->DisplayFormat = QStringLiteral("#,##0.00");
    // The user can't type in these five fields; OnNewRecord and BeforePost fill them through
    // AtribuiForcado.
    for (const char* ro : {"NUNOTA", "SEQUENCIA", "CODUSU", "DHALTER", "DIGITADO"})
      if (db::Field* f = d.FindField(QLatin1String(ro))) f->ReadOnly = true;
    db::Field& imp = d.FieldByName(QStringLiteral("CODIMP"));
    // The grid shows the tax name while the field keeps the code; a null field leaves the text as
    // it is.
    imp.OnGetText = [](const db::Field& f, QString& t, bool) {
      if (!f.IsNull()) t = NomeImposto(static_cast<int>(f.AsInteger()));
    };
    // Emptying the cell stores null instead of the fallback code, so that BeforePost can ask for
    // the tax. CODINC below works the same way.
    imp.OnSetText = [](db::Field& f, const QString& t) {
      if (t.trimmed().isEmpty()) f.Clear(); else f.SetAsInteger(CodigoImposto(t));
    };
    db::Field& inc = d.FieldByName(QStringLiteral("CODINC"));
    inc.OnGetText = [](const db::Field& f, QString& t, bool) {
      if (!f.IsNull()) t = NomeIncidencia(static_cast<int>(f.AsInteger()));
    };
    inc.OnSetText = [](db::Field& f, const QString& t) {
      if (t.trimmed().isEmpty()) f.Clear(); else f.SetAsInteger(CodigoIncidencia(t));
    };
    if (db::Field* tipo = d.FindField(QStringLiteral("TIPO"))) {
      tipo->OnGetText = [](const db::Field& f, QString& t, bool) {
        if (f.IsNull()) return;
        t = f.AsInteger() == -1 ? QStringLiteral("Retido")
            : f.AsInteger() == 1 ? QStringLiteral("Não retido")
                                 : QStringLiteral("Não Aplicado");
      };
      // Reverses the display mapping: -1 and 1 have their own texts, and any other text is stored
      // as 0, shown as "Não Aplicado".
      tipo->OnSetText = [](db::Field& f, const QString& t) {
        f.SetAsInteger(t == QLatin1String("Retido") ? -1 : t == QLatin1String("Não retido") ? 1 : 0);
      };
    }
    for (const char* sn : {"RETEMFIN", "COMIVA", "DIGITADO"})
      if (db::Field* f = d.FindField(QLatin1String(sn)))
        f->OnGetText = [](const db::Field& f, QString& t, bool) {
          if (!f.IsNull()) t = f.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
        };
  };
  // Rights.
  queTGFDIN->BeforeInsert = [this](db::DataSet&) {
    if (!podeIncluir_)
      throw Exception(QStringLiteral("A Nota não permite inclusão ou o usuário não tem permissão para inclusão."));
  };
  // Either right is enough to edit, so a user who may insert but not alter can still change rows.
  queTGFDIN->BeforeEdit = [this](db::DataSet&) {
    if (!podeAlterar_ && !podeIncluir_)
      throw Exception(QStringLiteral("A Nota não permite alteração ou o usuário não tem permissão para Alteração."));
  };
  queTGFDIN->BeforeDelete = [this](db::DataSet&) {
    if (!podeExcluir_)
      throw Exception(QStringLiteral("A Nota não permite exclusão ou o usuário não tem permissão para exclusão."));
  };
  // A new row takes its key from the item given to Executa. The starting pair, ICMS on Produto, is
  // one that RecusaIncidencia accepts, and a TIPO of 0 reads as "Não Aplicado".
  queTGFDIN->OnNewRecord = [this](db::DataSet& d) {
    AtribuiForcado(d.FieldByName(QStringLiteral("NUNOTA")), nuNota_);
    AtribuiForcado(d.FieldByName(QStringLiteral("SEQUENCIA")), sequencia_);
    d.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(1);
    d.FieldByName(QStringLiteral("CODINC")).SetAsInteger(1);
    for (const char* z : {"BASE", "BASERED", "VLRREPRED", "PAUTA", "ALIQUOTA", "VALOR", "VLRCRED", "IVA", "TIPO", "CST"})
      if (db::Field* f = d.FindField(QLatin1String(z))) f->SetAsFloat(0);
    if (db::Field* f = d.FindField(QStringLiteral("RETEMFIN"))) f->SetAsString(QStringLiteral("N"));
  };
  // Nulls are refused before the codes are read as integers for the pair check. The stamp comes
  // last, so a refused row is not stamped. DIGITADO becomes 'S' here, whereas copied rows are
  // inserted with 'N', which tells the two kinds apart.
  queTGFDIN->BeforePost = [this](db::DataSet& d) {
    if (d.FieldByName(QStringLiteral("CODIMP")).IsNull()) throw Exception(QStringLiteral("Defina o Imposto."));
    if (d.FieldByName(QStringLiteral("CODINC")).IsNull()) throw Exception(QStringLiteral("Defina a Incidência."));
    const QString recusa = RecusaIncidencia(static_cast<int>(d.FieldByName(QStringLiteral("CODIMP")).AsInteger()),
                                            static_cast<int>(d.FieldByName(QStringLiteral("CODINC")).AsInteger()));
    if (!recusa.isEmpty()) throw Exception(recusa);
    AtribuiForcado(d.FieldByName(QStringLiteral("CODUSU")), dm_.CodUsuLogado);
    AtribuiForcado(d.FieldByName(QStringLiteral("DHALTER")), os::ToQDateTime(dm_.DataHoraServidor()));
    AtribuiForcado(d.FieldByName(QStringLiteral("DIGITADO")), QStringLiteral("S"));
  };

  auto* lay = new QVBoxLayout(pnlCentro);
  griTGFDIN = new TTovGrade(pnlCentro);
  griTGFDIN->setObjectName(QStringLiteral("griTGFDIN"));
  griTGFDIN->SetDataSet(queTGFDIN);
  lay->addWidget(griTGFDIN, 1);
  popMenu = new QMenu(this);
  popCopiarTodos = popMenu->addAction(QStringLiteral("Copiar Impostos da NF Origem (Todos os Itens)"));
  popCopiarItem = popMenu->addAction(QStringLiteral("Copiar Impostos da NF Origem (Do Item)"));
  connect(popCopiarTodos, &QAction::triggered, this, [this] { Protegido([this] { popCopiarTodosClick(); }); });
  connect(popCopiarItem, &QAction::triggered, this, [this] { Protegido([this] { popCopiarItemClick(); }); });
  // Without this policy the grid would not emit customContextMenuRequested. The position arrives
  // in viewport coordinates, hence the mapping through viewport().
  griTGFDIN->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(griTGFDIN, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->exec(griTGFDIN->viewport()->mapToGlobal(p)); });
  connect(griTGFDIN->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int secao) {
    Protegido([this, secao] {
      if (auto* m = qobject_cast<db::GridModel*>(griTGFDIN->model()))
        if (db::Field* f = m->FieldAt(secao)) griTGFDINTitleButtonClick(f->FieldName());
    });
  });

  // Looks for a line such as "Coluna=VALOR", whose value starts after 7 characters. An empty value
  // is skipped and leaves coluna_ unchanged; Abre checks the name before using it.
  QStringList cfg;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, frmAltDin::kForm, cfg);
  for (const QString& l : cfg)
    if (l.startsWith(QLatin1String("Coluna="), Qt::CaseInsensitive) && !l.mid(7).trimmed().isEmpty())
      coluna_ = l.mid(7).trimmed();
  resize(760, 360);
}

// An exception leaving a destructor would end the program, so the save runs inside Ignora. The
// column is saved but not the direction.
TfrmAltDin::~TfrmAltDin() {
  Ignora("TfrmAltDin", "the sort setting of a closing window is not worth an error", [this] {
    dm_.SalvarConfiguracao(dm_.CodUsuLogado, frmAltDin::kForm, {QStringLiteral("Coluna=") + coluna_});
  });
}

// The rights must be stored before Abre, which uses them to decide whether the query is editable.
// Copying deletes and inserts rows, so the menu needs the delete right plus the right to insert or
// alter.
void TfrmAltDin::Executa(qint64 nuNota, qint64 sequencia, bool podeIncluir, bool podeAlterar, bool podeExcluir) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  podeIncluir_ = podeIncluir;
  podeAlterar_ = podeAlterar;
  podeExcluir_ = podeExcluir;
  const bool copia = podeExcluir && (podeAlterar || podeIncluir);
  popCopiarTodos->setEnabled(copia);
  popCopiarItem->setEnabled(copia);
  Abre();
}

void TfrmAltDin::Abre() {
  // The sort column is one of the table's own columns.
  if (!dm_.dba.Catalog().ColumnExists(QStringLiteral("TGFDIN"), coluna_)) coluna_ = QStringLiteral("CODIMP");
  queTGFDIN->Close();
  // With no right at all, the query is opened without asking for an editable result.
  queTGFDIN->RequestLive = podeIncluir_ || podeAlterar_ || podeExcluir_;
  queTGFDIN->SQL = QStringList{QStringLiteral("SELECT NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, VLRREPRED, PAUTA,"
                                              " ALIQUOTA, VALOR, TIPO, VLRCRED, CST, RETEMFIN, PERCVLR, COMIVA, IVA, CODUSU,"
                                              " DHALTER, DIGITADO FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                               QStringLiteral("ORDER BY ") + coluna_ +
                                   (descendente_ ? QStringLiteral(" Desc") : QString())};
  queTGFDIN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  queTGFDIN->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  queTGFDIN->Open();
}

void TfrmAltDin::griTGFDINTitleButtonClick(const QString& campo) {
  db::Field* f = queTGFDIN->FindField(campo);
  if (!f || f->IsCalculated() || !dm_.dba.Catalog().ColumnExists(QStringLiteral("TGFDIN"), campo))
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  // Sorting closes and reopens the query, which would lose an edit in progress.
  if (conv::EmEdicao(*queTGFDIN)) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  // Must be worked out before coluna_ is overwritten. Clicking VALOR when already sorted by it
  // flips the direction; clicking another column starts ascending.
  descendente_ = campo.compare(coluna_, Qt::CaseInsensitive) == 0 ? !descendente_ : false;
  coluna_ = campo.toUpper();
  Abre();
}

// Reopens the query so that the grid shows the copied rows. If the copy throws, neither the
// message nor the reload happens.
void TfrmAltDin::CopiaImpostos(qint64 sequencia) {
  const int n = CopiaImpostosOrigem(dm_.dba, nuNota_, sequencia, dm_.CodUsuLogado, dm_.DataHoraServidor());
  ui::ShowMessage(QString::number(n) + QStringLiteral(" registros copiados."));
  Abre();
}

void TfrmAltDin::popCopiarTodosClick() { CopiaImpostos(0); }
void TfrmAltDin::popCopiarItemClick() { CopiaImpostos(sequencia_); }
