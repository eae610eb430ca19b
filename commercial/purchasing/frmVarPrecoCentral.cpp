/*
 * Lists the sale prices that changed with a set of price-table versions, in a read-only grid. The
 * constructor prepares the statement from SQLVariacoes and a first sort, CarregaVariacoes binds
 * the note and the date and opens it, and griDetalheTitleButtonClick rewrites its ORDER BY. The
 * rest of the program reaches the window through TVarPrecoServico, registered by
 * RegistraVarPrecoCentral, which splits the work in two calls: CalculaVariacoes says whether there
 * is anything to show, and Exibe then shows it.
 */
#include "commercial/purchasing/frmVarPrecoCentral.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmVarPrecoCentral.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"

namespace compras {

namespace {
namespace frmVarPrecoCentral_cpp {

// The columns of the list (the only names a sort may take), with their
// captions.
const char* const kColunas[][2] = {{"CODPROD", "Cód.Produto"},     {"DESCRPROD", "Produto"},
                                   {"CODTAB", "Tabela"},           {"DTVIGOR", "Dt.Vigor"},
                                   {"VLRVENDA", "Preço"},          {"VARIACAO", "Variação %"},
                                   {"PRIMDTNEG", "Primeiro Vigor"}, {"CODLOCAL", "Cód. Local"},
                                   {"CONTROLE", "Controle"},       {"VLRANTERIOR", "Preço anterior"},
                                   {"VARIACAOVLR", "Variação do preço"}, {"COMPLDESC", "Complemento"}};

}  // namespace frmVarPrecoCentral_cpp
}  // namespace

using namespace frmVarPrecoCentral_cpp;

QStringList TfrmVarPrecoCentral::SQLVariacoes() {
  // The old price: the same table's latest version before the new one that
  // has a sale price for the product (at the same location and control).
  return {
      QStringLiteral("SELECT X.CODPROD, X.DESCRPROD, X.CODTAB, X.DTVIGOR, X.VLRVENDA,"),
      QStringLiteral("  CASE WHEN X.VLRANT = 0 THEN 0"),
      QStringLiteral("       ELSE ROUND(CAST((X.VLRVENDA / X.VLRANT - 1) * 100 AS NUMERIC(18, 6)), 2) END AS VARIACAO,"),
      QStringLiteral("  X.PRIMDTNEG, X.CODLOCAL, X.CONTROLE, X.VLRANT AS VLRANTERIOR,"),
      QStringLiteral("  X.VLRVENDA - X.VLRANT AS VARIACAOVLR, X.COMPLDESC"),
      QStringLiteral("FROM (SELECT I.CODTAB, I.CODPROD, I.DESCRPROD, I.DTVIGOR, I.VLRVENDA, I.CODLOCAL, I.CONTROLE,"),
      QStringLiteral("        I.PRIMDTNEG, I.COMPLDESC,"),
      QStringLiteral("        COALESCE((SELECT MAX(EXA.VLRVENDA) FROM TGFEXC EXA, TGFTAB TBA"),
      QStringLiteral("          WHERE TBA.NUTAB = EXA.NUTAB AND TBA.CODTAB = I.CODTAB AND EXA.CODPROD = I.CODPROD"),
      QStringLiteral("            AND EXA.TIPO = 'V' AND EXA.CODLOCAL = I.CODLOCAL AND EXA.CONTROLE = I.CONTROLE"),
      QStringLiteral("            AND TBA.DTVIGOR = (SELECT MAX(TBB.DTVIGOR) FROM TGFEXC EXB, TGFTAB TBB"),
      QStringLiteral("              WHERE TBB.NUTAB = EXB.NUTAB AND TBB.CODTAB = I.CODTAB AND EXB.CODPROD = I.CODPROD"),
      QStringLiteral("                AND EXB.TIPO = 'V' AND EXB.CODLOCAL = I.CODLOCAL AND EXB.CONTROLE = I.CONTROLE"),
      QStringLiteral("                AND TBB.DTVIGOR < I.PRIMDTNEG)), 0) AS VLRANT"),
      QStringLiteral("      FROM (SELECT TAB.CODTAB, ITE.CODPROD, PRO.DESCRPROD, TAB.DTVIGOR, EXC.VLRVENDA, EXC.CODLOCAL,"),
      QStringLiteral("              EXC.CONTROLE, MIN(TAB.DTVIGOR) AS PRIMDTNEG, PRO.COMPLDESC"),
      QStringLiteral("            FROM TGFITE ITE, TGFEXC EXC, TGFTAB TAB, TGFPRO PRO"),
      QStringLiteral("            WHERE ITE.NUNOTA = :NUNOTA AND EXC.CODPROD = ITE.CODPROD AND EXC.TIPO = 'V'"),
      QStringLiteral("              AND TAB.NUTAB = EXC.NUTAB AND TAB.DTVIGOR = :DTVIGOR AND PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("            GROUP BY TAB.CODTAB, ITE.CODPROD, PRO.DESCRPROD, TAB.DTVIGOR, EXC.VLRVENDA,"),
      QStringLiteral("              EXC.CODLOCAL, EXC.CONTROLE, PRO.COMPLDESC, ITE.VLRUNIT) I) X"),
      QStringLiteral("WHERE X.VLRVENDA - X.VLRANT > 0 OR (X.VLRVENDA - X.VLRANT < 0 AND :DIMINUIPRECO = 'S')"),
      QStringLiteral("ORDER BY X.DTVIGOR")};
}

TfrmVarPrecoCentral::TfrmVarPrecoCentral(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmVarPrecoCentral"));
  setWindowTitle(QStringLiteral("Variação de Preços de Produtos"));
  btnCancela->hide();
  btnHelp->hide();
  TDmTSI& dm = DmTSI();
  dsetSingle = new TTovQuery(this, &dm.dba);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->SQL = SQLVariacoes();
  dsetSingle->CodUsuario = dm.CodUsuLogado;
  dsetSingle->SetChave(QStringLiteral("estfvpveCA"));
  dsetSingle->Salva = true;
  TDmEst& est = RegistroDmEst::Instancia();
  est.CarregarParamCusto();
  // Read only after CarregarParamCusto, and copied into locals because the lambda below outlives
  // this constructor. A later change of the parameters does not reach a window already built.
  const bool porLocal = est.ParamCusto.PrecoPorLoc;
  const bool porControle = est.ParamCusto.PrecoPorCont;
  QString rotuloCompl = dm.ParamTexto(QStringLiteral("DESCRCOMPL")).trimmed();
  if (rotuloCompl.isEmpty()) rotuloCompl = QStringLiteral("Complemento");
  // The captures are by value: the lambda runs when the query defines its fields, after the
  // constructor's locals are gone.
  dsetSingle->OnFieldsDefined = [porLocal, porControle, rotuloCompl](db::DataSet& ds) {
    for (const auto& c : kColunas)
      if (db::Field* f = ds.FindField(QLatin1String(c[0]))) {
        f->DisplayLabel = QString::fromUtf8(c[1]);
        f->ReadOnly = true;
      }
    // Has to follow the loop, which gives COMPLDESC the fixed caption from kColunas.
    ds.FieldByName(QStringLiteral("COMPLDESC")).DisplayLabel = rotuloCompl;
    // PRIMDTNEG stays in the query although hidden, and its name is still accepted as a sort
    // column.
    ds.FieldByName(QStringLiteral("PRIMDTNEG")).Visible = false;
    ds.FieldByName(QStringLiteral("CODLOCAL")).Visible = porLocal;
    ds.FieldByName(QStringLiteral("CONTROLE")).Visible = porControle;
  };
  griDetalhe = new TTovGrade(pnlCentro);
  griDetalhe->setObjectName(QStringLiteral("griDetalhe"));
  auto* l = new QVBoxLayout(pnlCentro);
  l->addWidget(griDetalhe);
  griDetalhe->SetDataSet(dsetSingle);
  connect(griDetalhe->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    Protegido([this, coluna] {
      // A section with no field behind it gives null, and the click is ignored.
      if (db::Field* f = griDetalhe->CampoDaColuna(coluna)) griDetalheTitleButtonClick(f->FieldName());
    });
  });
  // Drops whatever connections the base class made from this button to the form, so that a click
  // does nothing but accept.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  resize(900, 420);
  // Sets the first ORDER BY, "CODPROD, DTVIGOR DESC". The query is still closed, so only its text
  // changes.
  griDetalheTitleButtonClick(QStringLiteral("CODPROD"));
}

TfrmVarPrecoCentral::~TfrmVarPrecoCentral() {
  // The list has to be saved in this body, while dsetSingle still exists. The save goes through
  // Ignora because the layout is a mere convenience and an exception must not leave a destructor.
  Ignora("TfrmVarPrecoCentral", "a disposição da grade é só uma comodidade", [this] { dsetSingle->SalvarLista(); });
}

bool TfrmVarPrecoCentral::CarregaVariacoes(qint64 nuNota, const QDate& dtVigor) {
  TDmTSI& dm = DmTSI();
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  dsetSingle->ParamByName(QStringLiteral("DTVIGOR")).SetAsDate(os::FromQDate(dtVigor));
  // Anything but "S" is turned into "N", so the statement sees just these two values. Under "N" a
  // price falling from 10.00 to 9.00 is left out.
  dsetSingle->ParamByName(QStringLiteral("DIMINUIPRECO"))
      .SetAsString(dm.ParamLogico(QStringLiteral("DIMINUIPRECO")) == QLatin1String("S") ? QStringLiteral("S")
                                                                                         : QStringLiteral("N"));
  dsetSingle->Open();
  // Leaves the cursor on the last row; showEvent brings it back to the first before the user sees
  // the list.
  dsetSingle->Last();
  return !dsetSingle->IsEmpty();
}

// The name is joined into the SQL text, where a parameter cannot stand for a column, so it is
// first matched against kColunas in upper case and without outer blanks.
void TfrmVarPrecoCentral::griDetalheTitleButtonClick(const QString& campo) {
  const QString nome = campo.trimmed().toUpper();
  bool conhecido = false;
  for (const auto& c : kColunas) conhecido = conhecido || nome == QLatin1String(c[0]);
  if (!conhecido) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  // The direction flips only when the same column is asked for again. Clicks on VLRVENDA give
  // "VLRVENDA", then "VLRVENDA Desc", then "VLRVENDA" again. The test on ordem_ covers the
  // constructor's call: campoOrdem_ already holds CODPROD there, and without the test the first
  // sort would come out descending.
  desc_ = nome == campoOrdem_ && !ordem_.isEmpty() ? !desc_ : false;
  campoOrdem_ = nome;
  const QString direcao = desc_ ? QStringLiteral(" Desc") : QString();
  ordem_ = nome == QLatin1String("CODPROD") ? QStringLiteral("CODPROD") + direcao + QStringLiteral(", DTVIGOR DESC")
                                            : nome + direcao;
  // An open list is reopened with the new order. A closed one stays closed, since its parameters
  // may not have been bound yet.
  const bool aberta = dsetSingle->Active();
  dsetSingle->Close();
  SetaOrderBy(dsetSingle->SQL, ordem_);
  if (aberta) dsetSingle->Open();
}

void TfrmVarPrecoCentral::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  // The window may be shown before anything was loaded, and a closed query has no first row to go
  // to.
  if (dsetSingle->Active()) dsetSingle->First();
}

namespace {
namespace frmVarPrecoCentral_cpp {

// Joins two classes of the same name: it derives from the global TfrmVarPrecoCentral, the service
// the program calls, and hands the work to compras::TfrmVarPrecoCentral, the real window.
class TVarPrecoServico : public ::TfrmVarPrecoCentral {
 public:
  using ::TfrmVarPrecoCentral::TfrmVarPrecoCentral;
  // The window is created without a parent, so this object is its sole owner. Deleting null does
  // nothing when it was never needed.
  ~TVarPrecoServico() override { delete janela_; }
  bool CalculaVariacoes(qint64 nuNota, const QDate& data) override {
    // Created on first use and then kept, so the sort the user chose carries over from one note to
    // the next.
    if (!janela_) janela_ = new compras::TfrmVarPrecoCentral;
    return janela_->CarregaVariacoes(nuNota, data);
  }
  void Exibe() override {
    // Without an earlier CalculaVariacoes there is no window, and the call does nothing.
    if (janela_) janela_->exec();
  }

 private:
  compras::TfrmVarPrecoCentral* janela_ = nullptr;
};

}  // namespace frmVarPrecoCentral_cpp
}  // namespace

void RegistraVarPrecoCentral() {
  // What is registered is a factory, so the service object comes into being only when the lambda
  // is called.
  RegistroFrmVarPrecoCentral::Registra([] { return new TVarPrecoServico(nullptr); });
}

}  // namespace compras
