// The controls of the prescription dialog: one control per column of the
// row, the lookups of each eye, the navigator and the Ctrl keys; and how
// they follow the row (values, enabled and greyed edits).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/f1DBSD.h"
#include "commercial/central/frmPedidoOtica.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"

namespace {
namespace frmPedidoOticaTela {


// The edit colour: the window's while it can be typed in, the button face's
// while it is closed.
void Cor(QWidget* w, bool aberto) {
  // The colours come from the style's standard palette, not from the widget's own, because an
  // earlier call may already have replaced the widget's Base; reading it back would make a greyed
  // edit stay grey when reopened.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, w->style()->standardPalette().color(aberto ? QPalette::Base : QPalette::Button));
  w->setPalette(p);
}

// A combo's text set from the row without moving the user's typing.
void PoeTexto(QComboBox* c, const QString& texto) {
  // A refresh can arrive while the user is still typing, since dataset signals trigger it; writing
  // to the focused combo then would replace the half-typed text. Equal text is left alone so the
  // cursor does not jump.
  if (c->hasFocus() || c->currentText() == texto) return;
  const QSignalBlocker bloqueio(c);
  c->setEditText(texto);
}

// The services' check lists show the description alone: the code after the
// blanks and "@" stays in the entry, out of sight.
class SemCodigo : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Takes what stands before the first "@" and trims the padding: "Polimento   @15" is drawn as
  // "Polimento". An entry without "@" is drawn whole. The item's own text is untouched, so the
  // code can still be read from it.
  QString displayText(const QVariant& valor, const QLocale&) const override {
    return valor.toString().section(QLatin1Char('@'), 0, 0).trimmed();
  }
};

}  // namespace frmPedidoOticaTela
}  // namespace

using namespace frmPedidoOticaTela;

// Order matters here: the queries are created first because the lookups are handed their pointers,
// dsetSingle must exist before the bound controls take it, and the event filter goes in last so
// that it reaches every widget built above. The data shown is filled in later by MostraRegistro
// and AbreLookupsOlho.
void TfrmPedidoOtica::MontaTela() {
  TDmTSI& dm = DmTSI();
  // Defines a query without opening it. The dialog is its parent and so deletes it, and both share
  // the dba connection of the data module.
  auto query = [&](const char* nome, QStringList sql) {
    auto* q = new TTovQuery(this, &dm.dba);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };
  // The loop walks the addresses of the two members, so that each eye gets its own query and
  // moving the cursor of one eye's list leaves the other's in place.
  for (TTovQuery** q : {&queMarcaOD, &queMarcaOE})
    *q = query(q == &queMarcaOD ? "queMarcaOD" : "queMarcaOE",
               {QStringLiteral("SELECT DISTINCT COMPLDESC FROM TGFPRO WHERE TIPCONTEST = 'O' AND COMPLDESC IS NOT NULL"
                               " ORDER BY COMPLDESC")});
  // MARCA has no value yet; AbreLookupsOlho fills it from the row before it opens the query.
  for (TTovQuery** q : {&queProdutoOD, &queProdutoOE})
    *q = query(q == &queProdutoOD ? "queProdutoOD" : "queProdutoOE",
               {QStringLiteral("SELECT DESCRPROD, CODPROD, REFERENCIA, CODVOL, MARCA, COMPLDESC, USOPROD, LOCALIZACAO,"
                               " QTDEMB, REFFORN FROM TGFPRO WHERE ATIVO = 'S' AND TIPCONTEST = 'O'"
                               " AND COMPLDESC = :MARCA ORDER BY DESCRPROD")});
  // The product lookups show the product's use as its text.
  for (TTovQuery* q : {queProdutoOD, queProdutoOE})
    q->OnFieldsDefined = [](db::DataSet& ds) {
      // Installed when the fields are defined, because they do not exist before that. The handler
      // replaces just the display text; it reads the stored code through AsString.
      if (db::Field* f = ds.FindField(QStringLiteral("USOPROD")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = DescrUsoProd(c.AsString().trimmed()); };
    };
  // The inner join to TOTLEN leaves out batches whose product has no lens row. The left join to
  // TOTBAS keeps a batch whose base has no range under the lens's limit, with ESFINICIO and ESFFIM
  // then null.
  for (TTovQuery** q : {&queControleOD, &queControleOE})
    *q = query(q == &queControleOD ? "queControleOD" : "queControleOE",
               {QStringLiteral("SELECT CON.CONTROLE, CON.DIAMETRO, CON.BASE, CON.ADICAO, CON.OLHO,"
                               " BAS.ESFINICIO, BAS.ESFFIM FROM TOTCON CON"
                               " JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD"
                               " LEFT JOIN TOTBAS BAS ON BAS.CODLIMITE = LEN.CODLIMITE AND BAS.BASE = CON.BASE"
                               " WHERE CON.CODPROD = :CODPROD ORDER BY CON.CONTROLE")});
  // Takes no parameter, so one query can serve as the list of both eyes' limit combos.
  quelTOTLIM = query("quelTOTLIM", {QStringLiteral("SELECT CODLIMITE, DESCRLIMITE, PRESCRMIN, PRESCRMAX, ADICAOMIN,"
                                                   " ADICAOMAX FROM TOTLIM ORDER BY DESCRLIMITE")});

  // Binds an edit to one column and files it in Edits under that column's name. MostraRegistro
  // finds the base and frame edits by these names, so a renamed column must change in both places.
  auto edit = [&](const QString& campo, QWidget* pai) {
    auto* e = new TTovDBEdit(pai);
    e->setObjectName(QStringLiteral("edt") + campo);
    e->SetDataSet(dsetSingle);
    e->SetDataField(campo);
    e->setMinimumWidth(60);
    Edits.insert(campo, e);
    return e;
  };
  // Check boxes are not bound to the dataset as the edits are: a click writes "S" or "N" to the
  // row here, and MostraRegistro reads it back. The signal is clicked rather than toggled, so
  // setting the tick from code does not count as the user's change.
  auto marca = [&](const QString& campo, const QString& texto, QWidget* pai) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(QStringLiteral("chk") + campo);
    Marcas.insert(campo, c);
    connect(c, &QCheckBox::clicked, this, [this, campo](bool ligado) {
      Protegido([&] {
        // The row must be in edit or insert state before a field is written, so Edita comes first.
        Edita();
        dsetSingle->FieldByName(campo).SetAsString(ligado ? QStringLiteral("S") : QStringLiteral("N"));
      });
      // Redraws from the row, so the box ends up showing what the row holds rather than what was
      // clicked.
      MostraRegistro();
    });
    return c;
  };

  auto* lay = new QVBoxLayout(pnlCentro);
  // Refraction: far and near vision, right and left eye.
  auto* grau = new QGroupBox(QStringLiteral("Receituário"), pnlCentro);
  auto* g = new QGridLayout(grau);
  const QStringList titulos{QStringLiteral("Esférico"), QStringLiteral("Cilíndrico"), QStringLiteral("Eixo"),
                            QStringLiteral("Prisma"), QStringLiteral("Direção")};
  for (int i = 0; i < titulos.size(); ++i) g->addWidget(new QLabel(titulos[i], grau), 0, 2 + i);
  g->addWidget(new QLabel(QStringLiteral("Adição"), grau), 0, 7);
  g->addWidget(new QLabel(QStringLiteral("DNP"), grau), 0, 8);
  g->addWidget(new QLabel(QStringLiteral("Altura"), grau), 0, 9);
  // Row 0 holds the titles; the loops then fill far right, far left, near right and near left as
  // rows 1 to 4.
  int linha = 1;
  for (bool longe : {true, false})
    for (QChar olho : {QLatin1Char('D'), QLatin1Char('E')}) {
      // Builds the column prefix from distance and eye: far right gives "LOD", so its axis is
      // "LODEIXO"; near left gives "POE", so its spherical is "POEESFERICO".
      const QString p = QString(longe ? QLatin1Char('L') : QLatin1Char('P')) + QLatin1Char('O') + olho;
      if (olho == QLatin1Char('D'))
        g->addWidget(new QLabel(longe ? QStringLiteral("Longe") : QStringLiteral("Perto"), grau), linha, 0);
      g->addWidget(new QLabel(otica::SufixoOlho(olho), grau), linha, 1);
      int col = 2;
      // The four edits take grid columns 2 to 5 and the prism direction takes 6, under the titles
      // placed at 2 + i. The order of this list must therefore follow the order of the titles.
      for (const char* c : {"ESFERICO", "CILINDRICO", "EIXO", "PRISMA"}) {
        TTovDBEdit* e = edit(p + QLatin1String(c), grau);
        g->addWidget(e, linha, col++);
        const QString nome = QLatin1String(c);
        if (nome == QLatin1String("EIXO"))
          e->OnExit = [this, olho, longe] { SaiEixo(olho, longe); };
        else if (nome == QLatin1String("ESFERICO"))
          e->OnExit = [this, olho, longe] { SaiEsferico(olho, longe); };
      }
      auto* prisma = new QComboBox(grau);
      const QString campoPrisma = p + QStringLiteral("TIPOPRISMA");
      prisma->setObjectName(QStringLiteral("cmb") + campoPrisma);
      prisma->setEditable(true);
      prisma->addItems({QString(), QStringLiteral("Nasal"), QStringLiteral("Superior"), QStringLiteral("Inferior"),
                        QStringLiteral("Temporal")});
      Prismas.insert(campoPrisma, prisma);
      // One handler serves both picking from the list and finishing typing, so a single choice may
      // run it twice; the comparison inside makes the repeat harmless once the row holds the
      // letter.
      auto escolhe = [this, prisma, campoPrisma] {
        Protegido([&] {
          const QString letra = LetraPrisma(prisma->currentText());
          db::Field& f = dsetSingle->FieldByName(campoPrisma);
          // Leaves without editing when nothing changed; otherwise merely passing through the
          // control would put the row in edit. An empty text counts as unchanged only against a
          // null field, so a stored empty string goes on to be cleared to null.
          if (f.AsString() == letra && (!letra.isEmpty() || f.IsNull())) return;
          Edita();
          if (letra.isEmpty()) f.Clear();
          else f.SetAsString(letra);
        });
        MostraRegistro();
      };
      connect(prisma, &QComboBox::activated, this, escolhe);
      connect(prisma->lineEdit(), &QLineEdit::editingFinished, this, escolhe);
      g->addWidget(prisma, linha, col++);
      // Addition, DNP and height exist once per eye, not per distance, so they sit on the far row
      // alone. Their columns use the eye's suffix without the distance letter, as in "ODDNP".
      if (longe) {
        TTovDBEdit* adicao = edit(otica::SufixoOlho(olho) + QStringLiteral("ADICAO"), grau);
        adicao->OnExit = [this, olho] { SaiAdicao(olho); };
        g->addWidget(adicao, linha, 7);
        g->addWidget(edit(otica::SufixoOlho(olho) + QStringLiteral("DNP"), grau), linha, 8);
        g->addWidget(edit(otica::SufixoOlho(olho) + QStringLiteral("ALTURA"), grau), linha, 9);
      }
      ++linha;
    }
  lay->addWidget(grau);

  // The lens of each eye.
  auto* olhos = new QHBoxLayout;
  for (QChar olho : {QLatin1Char('D'), QLatin1Char('E')}) {
    const bool od = olho == QLatin1Char('D');
    const QString s = otica::SufixoOlho(olho);
    auto* caixa = new QGroupBox(od ? QStringLiteral("Olho Direito (OD)") : QStringLiteral("Olho Esquerdo (OE)"), pnlCentro);
    auto* f = new QGridLayout(caixa);
    // The brand caption is read once, here, so descrCompl_ has to be filled before this method
    // runs; a blank one falls back to "Marca:".
    auto* lblMarca = new QLabel(descrCompl_.trimmed().isEmpty() ? QStringLiteral("Marca:") : descrCompl_ + QLatin1Char(':'),
                                caixa);
    f->addWidget(lblMarca, 0, 0);
    auto* cMarca = new QComboBox(caixa);
    cMarca->setObjectName(QStringLiteral("looMarca") + s);
    cMarca->setEditable(true);
    // Typed text must not become a list item: MostraRegistro compares the item count with the
    // query's record count, and an extra item would make it refill the list at each refresh.
    cMarca->setInsertPolicy(QComboBox::NoInsert);
    (od ? looMarcaOD : looMarcaOE) = cMarca;
    // lineEdit() is null until the combo is editable, so this connection has to come after
    // setEditable(true).
    connect(cMarca->lineEdit(), &QLineEdit::editingFinished, this, [this, olho] { Protegido([&] { SaiMarcaControle(olho); }); });
    connect(cMarca, &QComboBox::activated, this, [this, olho] { Protegido([&] { SaiMarcaControle(olho); }); });
    f->addWidget(cMarca, 0, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Produto:"), caixa), 1, 0);
    auto* produto = new TPesqDuplo(caixa);
    produto->setObjectName(QStringLiteral("pesProduto") + s);
    produto->SetDataSet(dsetSingle);
    produto->SetDataField(QStringLiteral("CODPROD") + s);
    produto->SetLookupField(QStringLiteral("CODPROD"));
    produto->SetLookupDisplay(QStringLiteral("DESCRPROD"));
    // The typed lookup and the search dialog share the query filtered by brand, so both offer the
    // same products. A product change in the row is noticed by MostraRegistro, which then reopens
    // the eye's batches.
    produto->SetLookUpSource(od ? queProdutoOD : queProdutoOE);
    produto->SetListTableDLG(od ? queProdutoOD : queProdutoOE);
    (od ? pesProdutoOD : pesProdutoOE) = produto;
    f->addWidget(produto, 1, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Controle:"), caixa), 2, 0);
    auto* cControle = new QComboBox(caixa);
    cControle->setObjectName(QStringLiteral("looControle") + s);
    cControle->setEditable(true);
    cControle->setInsertPolicy(QComboBox::NoInsert);
    (od ? looControleOD : looControleOE) = cControle;
    connect(cControle->lineEdit(), &QLineEdit::editingFinished, this, [this, olho] { Protegido([&] { SaiControle(olho); }); });
    connect(cControle, &QComboBox::activated, this, [this, olho] { Protegido([&] { SaiControle(olho); }); });
    f->addWidget(cControle, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("Base:"), caixa), 2, 2);
    f->addWidget(edit(QStringLiteral("BASE") + s, caixa), 2, 3);
    f->addWidget(new QLabel(QStringLiteral("Limite:"), caixa), 3, 0);
    auto* limite = new TDBLookupCombo(caixa);
    limite->setObjectName(QStringLiteral("looLimite") + s);
    limite->SetDataSet(dsetSingle);
    // These two columns do not follow the suffix pattern of the others: the right eye's has no eye
    // mark and the left eye's carries it in front, so the name cannot be built from s.
    limite->SetDataField(od ? QStringLiteral("CODLIMITE") : QStringLiteral("OECODLIMITE"));
    limite->SetListSource(quelTOTLIM);
    limite->SetKeyField(QStringLiteral("CODLIMITE"));
    limite->SetListField(QStringLiteral("DESCRLIMITE"));
    limite->ReadOnly = true;
    limite->setEnabled(false);
    (od ? looLimiteOD : looLimiteOE) = limite;
    f->addWidget(limite, 3, 1, 1, 3);
    f->addWidget(marca(QStringLiteral("BLOCOFORNECIDO") + s, QStringLiteral("Bloco Fornecido"), caixa), 4, 0, 1, 2);
    f->addWidget(marca(QStringLiteral("CALCBASEPERTO") + s, QStringLiteral("Calcula Base Perto"), caixa), 4, 2, 1, 2);
    olhos->addWidget(caixa);
  }
  lay->addLayout(olhos);

  // The frame.
  auto* armacao = new QGroupBox(QStringLiteral("Armação"), pnlCentro);
  auto* a = new QGridLayout(armacao);
  int col = 0;
  for (const auto& [campo, rotulo] : {std::pair{"PONTE", "Ponte"}, {"ARO", "Aro"}, {"DIAGMAIOR", "Diag.Maior"},
                                      {"ALTURA", "Altura"}, {"DIAMETRO", "Diâmetro"}}) {
    a->addWidget(new QLabel(QString::fromUtf8(rotulo), armacao), 0, col);
    TTovDBEdit* e = edit(QLatin1String(campo), armacao);
    // Only the diameter needs an exit rule among the frame edits, because its value decides
    // whether the other measures stay open.
    if (QLatin1String(campo) == QLatin1String("DIAMETRO")) e->OnExit = [this] { SaiDiametro(); };
    a->addWidget(e, 1, col++);
  }
  a->addWidget(new QLabel(QStringLiteral("Coloração"), armacao), 0, col);
  a->addWidget(edit(QStringLiteral("COLORACAO"), armacao), 1, col++);
  auto* tipos = new QHBoxLayout;
  for (const auto& [campo, rotulo] : {std::pair{"ARMPROPRIA", "Do Cliente?"}, {"ACETATO", "Acetato"}, {"METAL", "Metal"},
                                      {"PARAFUSADA", "Parafusada"}, {"NYLON", "Nylon"}})
    tipos->addWidget(marca(QLatin1String(campo), QString::fromUtf8(rotulo), armacao));
  tipos->addStretch();
  // After the five measures and the colour, col is 6, so the row of check boxes spans the full
  // width of the grid.
  a->addLayout(tipos, 2, 0, 1, col);
  lay->addWidget(armacao);

  auto* obs = new QHBoxLayout;
  obs->addWidget(new QLabel(QStringLiteral("Observação:"), pnlCentro));
  memObservacao = new QPlainTextEdit(pnlCentro);
  memObservacao->setObjectName(QStringLiteral("memObservacao"));
  memObservacao->setMaximumHeight(48);
  connect(memObservacao, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also fires for text set from code. Requiring focus limits the write to the
    // user's typing, which reaches the row at each change instead of on leaving the control.
    if (!memObservacao->hasFocus()) return;
    Protegido([&] {
      Edita();
      dsetSingle->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(memObservacao->toPlainText());
    });
  });
  obs->addWidget(memObservacao, 1);
  lay->addLayout(obs);

  // The services of each eye's lens.
  auto* servicos = new QHBoxLayout;
  // Each tuple carries the address of the member to fill, its object name and its caption. The
  // delegate is given the list as parent because setItemDelegate does not take ownership.
  for (auto [lista, nome, rotulo] : {std::tuple{&chkServicoOD, "chkServicoOD", "Serviços OD"},
                                     std::tuple{&chkServicoOE, "chkServicoOE", "Serviços OE"}}) {
    auto* coluna = new QVBoxLayout;
    coluna->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlCentro));
    *lista = new QListWidget(pnlCentro);
    (*lista)->setObjectName(QLatin1String(nome));
    (*lista)->setSortingEnabled(true);
    (*lista)->setMaximumHeight(80);
    (*lista)->setItemDelegate(new SemCodigo(*lista));
    coluna->addWidget(*lista);
    servicos->addLayout(coluna);
  }
  lay->addLayout(servicos);

  auto* linhaBotoes = new QHBoxLayout;
  dbnReceita = new TDBNavegador(pnlCentro);
  dbnReceita->setObjectName(QStringLiteral("dbnReceita"));
  // Delete, edit, post and cancel only.
  for (QToolButton* b : dbnReceita->findChildren<QToolButton*>())
    b->setVisible(QStringList{QStringLiteral("nbDelete"), QStringLiteral("nbEdit"), QStringLiteral("nbPost"),
                              QStringLiteral("nbCancel")}
                      .contains(b->objectName()));
  dbnReceita->SetDataSet(dsetSingle);
  linhaBotoes->addWidget(dbnReceita);
  btnLimparOD = new QPushButton(QStringLiteral("&Limpar OD"), pnlCentro);
  btnLimparOD->setObjectName(QStringLiteral("btnLimparOD"));
  btnLimparOE = new QPushButton(QStringLiteral("Lim&par OE"), pnlCentro);
  btnLimparOE->setObjectName(QStringLiteral("btnLimparOE"));
  linhaBotoes->addWidget(btnLimparOD);
  linhaBotoes->addWidget(btnLimparOE);
  linhaBotoes->addStretch();
  lay->addLayout(linhaBotoes);

  btnOK->setText(QStringLiteral("Sai&r"));
  btnCancela->setText(QStringLiteral("Carregar &Serviços"));
  // The width is measured from the new caption plus 24 pixels of margin: a caption of 110 pixels
  // gives 134. Fixing it sets the minimum and the maximum alike.
  btnCancela->setMinimumWidth(btnCancela->fontMetrics().horizontalAdvance(btnCancela->text()) + 24);
  btnCancela->setFixedWidth(btnCancela->minimumWidth());
  // "Carregar Serviços" (and Esc) loads the services; it does not close the
  // dialog as the base's cancel button does.
  disconnect(btnCancela, &QPushButton::clicked, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { Sair(); }); });
  // Has to stay after the disconnect above, which removes whatever links this button's clicked
  // signal to the dialog and would remove this one too.
  connect(btnCancela, &QPushButton::clicked, this, [this] { Protegido([this] { CarregarServicos(); }); });
  connect(btnLimparOD, &QPushButton::clicked, this, [this] { Protegido([this] { LimpaOlho(QLatin1Char('D')); }); });
  connect(btnLimparOE, &QPushButton::clicked, this, [this] { Protegido([this] { LimpaOlho(QLatin1Char('E')); }); });
  // The controls follow the row whatever moved it.
  for (auto sinal : {&db::DataSet::StateChanged, &db::DataSet::ModelReset})
    connect(dsetSingle, sinal, this, [this] { MostraRegistro(); });
  connect(dsetSingle, &db::DataSet::RowChanged, this, [this] { MostraRegistro(); });
  // Covers the widgets that exist at this moment, including the line edits inside the combos. A
  // control created later needs its own installEventFilter for the Ctrl keys to work from it.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  resize(980, 720);
}

void TfrmPedidoOtica::AbreLookupsOlho(QChar olho) {
  const bool od = olho == QLatin1Char('D');
  // A row being inserted may not count in IsEmpty yet, so the editing state also counts as having
  // a row. Without one, the lookups open for an empty brand and product 0.
  const bool linha = dsetSingle->Active() && (!dsetSingle->IsEmpty() || Editando());
  TTovQuery* produtos = od ? queProdutoOD : queProdutoOE;
  const QString marca = linha ? dsetSingle->FieldByName(otica::ColunaMarca(olho)).AsString() : QString();
  // The query is closed before its parameter changes and then reopened, so that it runs again with
  // the new brand; the batches below follow the same steps.
  produtos->Close();
  produtos->ParamByName(QStringLiteral("MARCA")).SetAsString(marca);
  produtos->Open();
  TTovQuery* lotes = od ? queControleOD : queControleOE;
  const db::Field* produto = linha ? &dsetSingle->FieldByName(QStringLiteral("CODPROD") + otica::SufixoOlho(olho)) : nullptr;
  lotes->Close();
  // A null product is passed as 0, the same value remembered in produtoAberto_ at the end.
  lotes->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto && !produto->IsNull() ? produto->AsInteger() : 0);
  lotes->Open();
  QComboBox* combo = od ? looControleOD : looControleOE;
  const QSignalBlocker bloqueio(combo);
  // clear() also empties the edit text of an editable combo, so what was typed is kept aside and
  // put back after the refill.
  const QString atual = combo->currentText();
  combo->clear();
  for (lotes->First(); !lotes->Eof(); lotes->Next()) combo->addItem(lotes->FieldByName(QStringLiteral("CONTROLE")).AsString());
  // The loop left the cursor at the end; it goes back to the first batch.
  lotes->First();
  combo->setEditText(atual);
  // Remembers what the lookups were opened for, so MostraRegistro can skip the two queries while
  // brand and product are the same. The brand is kept untrimmed because it is compared there with
  // the raw field text.
  marcaAberta_[olho] = marca;
  produtoAberto_[olho] = produto && !produto->IsNull() ? produto->AsInteger() : 0;
}

void TfrmPedidoOtica::MostraRegistro() {
  // Dataset signals lead here, and work done below may raise further ones; the flag turns such
  // nested calls into no-ops.
  if (atualizando_) return;
  atualizando_ = true;
  // Lowers the flag on leaving by any path. If a field or query threw and the flag stayed up, the
  // dialog would stop following the row.
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{atualizando_};
  db::DataSet& d = *dsetSingle;
  const bool linha = d.Active() && (!d.IsEmpty() || Editando());
  // Without a row every column reads as empty text, so the code below clears the controls without
  // testing for that case again.
  auto texto = [&](const QString& c) { return linha ? d.FieldByName(c).AsString() : QString(); };
  for (auto it = Marcas.cbegin(); it != Marcas.cend(); ++it) {
    const QSignalBlocker b(it.value());
    // Anything but "S" shows unticked, a null column and a missing row included.
    it.value()->setChecked(texto(it.key()) == QLatin1String("S"));
  }
  for (auto it = Prismas.cbegin(); it != Prismas.cend(); ++it) PoeTexto(it.value(), TextoPrisma(texto(it.key())));
  // Skips the memo while the user is in it and when the text is equal, since setPlainText would
  // reset the cursor and the undo history.
  if (!memObservacao->hasFocus() && memObservacao->toPlainText() != texto(QStringLiteral("OBSERVACAO"))) {
    const QSignalBlocker b(memObservacao);
    memObservacao->setPlainText(texto(QStringLiteral("OBSERVACAO")));
  }
  for (QChar olho : {QLatin1Char('D'), QLatin1Char('E')}) {
    const bool od = olho == QLatin1Char('D');
    QComboBox* marcas = od ? looMarcaOD : looMarcaOE;
    TTovQuery* q = od ? queMarcaOD : queMarcaOE;
    // The differing count is the sign that the brand query was opened or closed since the last
    // fill: 0 items against 12 records loads the 12, and a closed query empties the list.
    if (marcas->count() != (q->Active() ? q->RecordCount() : 0)) {
      const QSignalBlocker b(marcas);
      const QString atual = marcas->currentText();
      marcas->clear();
      if (q->Active())
        for (q->First(); !q->Eof(); q->Next()) marcas->addItem(q->FieldByName(QStringLiteral("COMPLDESC")).AsString());
      marcas->setEditText(atual);
    }
    PoeTexto(marcas, texto(otica::ColunaMarca(olho)));
    const qint64 produto = linha ? d.FieldByName(QStringLiteral("CODPROD") + otica::SufixoOlho(olho)).AsInteger() : 0;
    // value() gives an empty brand and 0 for an eye not opened yet, so a blank row does not open
    // its lookups from here. Any difference in brand or product reopens both.
    if (marcaAberta_.value(olho) != texto(otica::ColunaMarca(olho)) || produtoAberto_.value(olho) != produto) AbreLookupsOlho(olho);
    const QString lote = texto(QStringLiteral("CONTROLE") + otica::SufixoOlho(olho));
    // A single blank in the row means no batch and is shown as an empty combo; SaiControle makes
    // the opposite conversion.
    PoeTexto(od ? looControleOD : looControleOE, lote == QLatin1String(" ") ? QString() : lote);
    // The base edit: open after the user agreed to type it or while the row
    // holds a base.
    TTovDBEdit* base = Edits.value(QStringLiteral("BASE") + otica::SufixoOlho(olho));
    // Either condition is enough: a row holding a base opens the edit without the user's
    // agreement, and the agreement keeps it open while the base is still empty.
    const bool aberta = (od ? BaseLiberadaOD : BaseLiberadaOE) || (linha && !texto(QStringLiteral("BASE") + otica::SufixoOlho(olho)).isEmpty());
    base->setEnabled(aberta);
    Cor(base, aberta);
  }
  // The frame measures and DNPs count only while no diameter is typed.
  const bool semDiametro = texto(QStringLiteral("DIAMETRO")).trimmed().isEmpty();
  // DIAMETRO is left out of this list, so it can be emptied again, which reopens these six. The
  // height per eye, such as "ODALTURA", is not affected either.
  for (const char* c : {"PONTE", "ARO", "DIAGMAIOR", "ALTURA", "ODDNP", "OEDNP"}) {
    TTovDBEdit* e = Edits.value(QLatin1String(c));
    e->setEnabled(semDiametro);
    Cor(e, semDiametro);
  }
  dbnReceita->AtualizaBotoes();
}

void TfrmPedidoOtica::SaiMarcaControle(QChar olho) {
  QComboBox* combo = olho == QLatin1Char('D') ? looMarcaOD : looMarcaOE;
  const QString texto = combo->currentText().trimmed();
  db::Field& campo = dsetSingle->FieldByName(otica::ColunaMarca(olho));
  // Leaving an unchanged brand must not start an edit. With no row the comparison is against an
  // empty text; with one, both sides are trimmed, so padding in the stored brand is no change.
  // While already editing, the steps below run in any case.
  if (!Editando() && (dsetSingle->IsEmpty() ? texto.isEmpty() : campo.AsString().trimmed() == texto)) return;
  Edita();
  if (texto.isEmpty()) campo.Clear();
  else campo.SetAsString(texto);
  // SaiMarca judges the value in the row, so the field has to be written first. It may clear the
  // field, which is how a refusal is recognised just below.
  SaiMarca(olho);
  if (!texto.isEmpty() && campo.IsNull()) {
    // A brand of no lens product: emptied, the focus back on it.
    const QSignalBlocker b(combo);
    // The text is emptied by hand because the combo gets the focus next, and PoeTexto in
    // MostraRegistro passes over a focused combo: the refused brand would stay on screen.
    combo->setEditText(QString());
    combo->setFocus();
  }
  MostraRegistro();
}

void TfrmPedidoOtica::SaiControle(QChar olho) {
  QComboBox* combo = olho == QLatin1Char('D') ? looControleOD : looControleOE;
  QString texto = combo->currentText();
  // An empty batch is stored as one blank, so the comparison and the write below use " " and not
  // an empty text or null.
  if (texto.isEmpty()) texto = QStringLiteral(" ");
  db::Field& campo = dsetSingle->FieldByName(QStringLiteral("CONTROLE") + otica::SufixoOlho(olho));
  // With no row, a blank batch counts as unchanged; otherwise merely leaving the empty combo would
  // insert a prescription.
  if (!Editando() && (dsetSingle->IsEmpty() ? texto == QLatin1String(" ") : campo.AsString() == texto)) return;
  Edita();
  campo.SetAsString(texto);
  // The batch lookup stands on the typed batch.
  if (texto != QLatin1String(" "))
    (olho == QLatin1Char('D') ? queControleOD : queControleOE)->Locate({QStringLiteral("CONTROLE")}, {texto});
  MostraRegistro();
}

bool TfrmPedidoOtica::TeclaControl(int tecla, QWidget* foco) {
  switch (tecla) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Returning false lets the key go on to the focused widget, so it keeps its usual effect in
      // the notes and while nothing is being edited.
      if (!Editando() || foco == memObservacao) return false;
      // The value being typed goes to the row first.
      if (auto* e = qobject_cast<TTovDBEdit*>(foco)) e->Sair();
      // The shortcut does not move the focus, so editingFinished has not run and the row may still
      // hold the old brand. Focus may be reported on the combo or on its inner line edit, hence
      // both tests. This has to precede Grava.
      if (foco == looMarcaOD || (looMarcaOD->lineEdit() && foco == looMarcaOD->lineEdit())) SaiMarcaControle(QLatin1Char('D'));
      if (foco == looMarcaOE || (looMarcaOE->lineEdit() && foco == looMarcaOE->lineEdit())) SaiMarcaControle(QLatin1Char('E'));
      Grava();
      return true;
    case Qt::Key_Delete:
      // While editing, Ctrl+Delete stays with the focused edit, where it erases text instead of
      // the prescription.
      if (Editando()) return false;
      // With no row nothing is deleted, but the key still counts as handled.
      if (!dsetSingle->IsEmpty()) dsetSingle->Delete();
      MostraRegistro();
      return true;
    case Qt::Key_E:
      if (!Editando()) Edita();
      return true;
    case Qt::Key_N:
      // The key is consumed even when there is no edit to cancel.
      if (Editando()) dsetSingle->Cancel();
      return true;
    default:
      return false;
  }
}

bool TfrmPedidoOtica::eventFilter(QObject* alvo, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tests the Ctrl bit alone, so combinations such as Ctrl+Shift+E are handed to TeclaControl as
    // well.
    if (k->modifiers() & Qt::ControlModifier) {
      bool tratada = false;
      Protegido([&] { tratada = TeclaControl(k->key(), qobject_cast<QWidget*>(alvo)); });
      // Stops the event here, so the focused widget does not act on the same key a second time.
      if (tratada) return true;
    }
  }
  // Other events, and the keys TeclaControl declined, follow the base dialog's own filter.
  return TfTovOkCan::eventFilter(alvo, e);
}
