/*
 * Shows one renegotiation as two lists, the titles that went into it and those that came out of
 * it, each with its total, and moves to the previous or next renegotiation on a double click. A
 * title's number is first turned into a renegotiation number, which is bound to both queries; the
 * computed columns must exist before the rows are summed. Renegotiation numbers are stored with
 * either sign, so both signs are searched, the absolute value is shown and the sign decides colour
 * and sum. A registered service opens the window and keeps it for later calls.
 */
#include "finance/frmConsultaReneg.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "finance/listasPesquisa.h"
#include "platform/db/GridModel.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace frmConsultaReneg {

// The result can be null, and the callers here test it before use.
TDmTSI* DmReneg() { return basesForm::Modulo(); }

// The columns shared by both lists.
const char* const kColunasTitulo =
    "FIN.NUMNOTA, FIN.DESDOBRAMENTO, FIN.DTNEG, FIN.DTVENC, FIN.CODEMP, FIN.VLRDESDOB, FIN.VLRJURO, FIN.VLRMULTA,"
    " FIN.VLRDESC, FIN.SERIENOTA, FIN.HISTORICO, FIN.NUFIN, REN.CODUSU, USU.NOMEUSU, REN.DHALTER, FIN.RECDESP,"
    " FIN.TIPMULTA, FIN.TIPJURO, FIN.NURENEG AS NUCOMSINAL";

// Hides every field and then shows the listed ones in the order given. Fields left out, such as
// RECDESP and NUCOMSINAL, stay in the data set, where the sums and the row colours still read
// them.
void Rotulos(db::DataSet& d, const QList<QPair<const char*, const char*>>& rotulos) {
  for (int i = 0; i < d.FieldCount(); ++i) d.Fields(i).Visible = false;
  for (const auto& [c, r] : rotulos)
    if (db::Field* f = d.FindField(QLatin1String(c))) {
      f->DisplayLabel = QString::fromUtf8(r);
      f->Visible = true;
    }
  // The lists show their columns in the order above.
  if (auto* q = qobject_cast<TTovQuery*>(&d)) {
    // Advances only for fields that exist, so a missing column leaves no gap in the order.
    int pos = 0;
    for (const auto& par : rotulos)
      if (db::Field* f = d.FindField(QLatin1String(par.first))) q->SetPosicaoCampo(*f, pos++);
  }
  for (const char* c : {"DTNEG", "DTVENC"})
    if (db::Field* f = d.FindField(QLatin1String(c))) f->DisplayFormat = QStringLiteral("dd/mm/yyyy");
  if (db::Field* f = d.FindField(QStringLiteral("DHALTER"))) f->DisplayFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
  for (const char* c : {"VLRDESDOB", "VLRJURO", "VLRMULTA", "VLRDESC", "TOTAL"})
    if (db::Field* f = d.FindField(QLatin1String(c))) f->DisplayFormat = QStringLiteral("#,##0.00");
  for (const char* c : {"TIPJURO", "TIPMULTA"})
    if (db::Field* f = d.FindField(QLatin1String(c)))
      f->OnGetText = [](const db::Field& campo, QString& t, bool) {
        t = campo.AsString().trimmed() == QLatin1String("1") ? QStringLiteral("Incluso") : QStringLiteral("Extra Nota");
      };
}

// "Total" and "Tipo" of a row.
void Calcula(db::DataSet& d) {
  auto n = [&d](const char* c) { return num::Dec(d.FieldByName(QLatin1String(c)).AsFloat()); };
  // Interest and fine are added only when included in the title, and the discount is always taken
  // off. A value of 100, included interest of 5, a fine of 2 that is not included and a discount
  // of 10 give 95.
  num::Decimal total = n("VLRDESDOB");
  if (d.FieldByName(QStringLiteral("TIPJURO")).AsString().trimmed() == QLatin1String("1")) total += n("VLRJURO");
  if (d.FieldByName(QStringLiteral("TIPMULTA")).AsString().trimmed() == QLatin1String("1")) total += n("VLRMULTA");
  total -= n("VLRDESC");
  d.FieldByName(QStringLiteral("TOTAL")).SetValue(total.Valor());
  const qint64 rd = d.FieldByName(QStringLiteral("RECDESP")).AsInteger();
  // 1 is a receivable, 0 a title absorbed by a renegotiation, and any other value is shown as a
  // payable.
  d.FieldByName(QStringLiteral("TIPO")).SetValue(rd == 1 ? QStringLiteral("Receita") : rd != 0 ? QStringLiteral("Despesa")
                                                                                              : QStringLiteral("Renegoc."));
}

}  // namespace frmConsultaReneg

// Builds the boxes, queries and grids without binding a renegotiation; CarregaRenegociacao does
// that later, each time one is shown.
TfrmConsultaReneg::TfrmConsultaReneg(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmConsultaReneg"));
  setWindowTitle(QStringLiteral("Consulta de Renegociação"));
  TDmTSI* dm = frmConsultaReneg::DmReneg();
  // Without a data module the window is still built, with queries that have no connection.
  db::Connection* con = dm ? &dm->dba : nullptr;
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* topo = new QHBoxLayout;
  auto caixa = [this, topo](const char* nome, const char* rotulo) {
    auto* f = new QFormLayout;
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    f->addRow(QString::fromUtf8(rotulo), e);
    topo->addLayout(f);
    return e;
  };
  edtNufin = caixa("edtNufin", "Nro.Título:");
  edtTotalOriginal = caixa("edtTotalOriginal", "Total Original:");
  edtTotalRenegociado = caixa("edtTotalRenegociado", "Total Renegociado:");
  raiz->addLayout(topo);
  auto* divisor = new QSplitter(Qt::Vertical, pnlCentro);
  raiz->addWidget(divisor, 1);
  // Builds what the two queries have in common. Both need TOTAL and TIPO as calculated fields,
  // because Calcula fills them and SomaTotal reads TOTAL.
  auto lista = [this, con](const char* nome, QStringList sql) {
    auto* q = new TTovQuery(this, con);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    q->AddCalcField(QStringLiteral("TOTAL"), db::FieldType::Float);
    q->AddCalcField(QStringLiteral("TIPO"), db::FieldType::String, 10);
    q->OnCalcFields = [](db::DataSet& d) { frmConsultaReneg::Calcula(d); };
    // Each list keeps its columns per user.
    if (TDmTSI* m = frmConsultaReneg::DmReneg()) q->CodUsuario = m->CodUsuLogado;
    q->Salva = true;
    return q;
  };
  const QString comuns = QString::fromLatin1(frmConsultaReneg::kColunasTitulo);
  // Origin titles carry the renegotiation's number and RECDESP 0. NURENEGANT comes from the
  // title's TGFREN row and is 0 when there is no earlier renegotiation, which is what
  // griOrigemDblClick tests.
  queOrigem = lista("queOrigem", {QStringLiteral("SELECT ABS(COALESCE(REN.NURENEGORIG, 0)) AS NURENEGANT, ABS(FIN.NURENEG) AS NURENEG,"),
                                  comuns + QStringLiteral(", PAR.NOMEPARC"),
                                  QStringLiteral("FROM TGFFIN FIN"),
                                  QStringLiteral("LEFT JOIN TGFPAR PAR ON (PAR.CODPARC = FIN.CODPARC)"),
                                  QStringLiteral("LEFT JOIN TGFREN REN ON (REN.NUFIN = FIN.NUFIN)"),
                                  QStringLiteral("LEFT JOIN TSIUSU USU ON (USU.CODUSU = REN.CODUSU)"),
                                  QStringLiteral("WHERE FIN.NURENEG IN (:NURENEG1, :NURENEG2)"),
                                  QStringLiteral("AND FIN.RECDESP = 0"),
                                  QStringLiteral("ORDER BY FIN.NUFIN")});
  queOrigem->SetChave(QStringLiteral("RenegFiltros"));
  // Labels and formats belong to the field objects, so they are applied when the query defines its
  // fields and not once in the constructor.
  queOrigem->OnFieldsDefined = [](db::DataSet& d) {
    frmConsultaReneg::Rotulos(
        d, {{"NURENEGANT", "Reneg.Ant."}, {"NURENEG", "Reneg.Atual"}, {"NUMNOTA", "Número Nota"}, {"DESDOBRAMENTO", "Db"},
            {"DTNEG", "Negociação"}, {"DTVENC", "Vencimento"}, {"CODEMP", "Empresa"}, {"VLRDESDOB", "Valor Desdob."},
            {"VLRJURO", "Valor Juro"}, {"VLRMULTA", "Valor Multa"}, {"VLRDESC", "Valor Desconto"}, {"TOTAL", "Total"},
            {"SERIENOTA", "Série"}, {"HISTORICO", "Histórico"}, {"NOMEPARC", "Nome Parceiro"}, {"TIPO", "Tipo"},
            {"NUFIN", "Número Único"}, {"CODUSU", "Cód Usuário Reneg."}, {"NOMEUSU", "Usuário Reneg."},
            {"DHALTER", "Data Reneg."}});
    if (TDmTSI* m = frmConsultaReneg::DmReneg())
      if (db::Field* f = d.FindField(QStringLiteral("NOMEUSU"))) m->AjustaTamanhoNomeUsu(*f);
  };
  // The current renegotiation's number is bound, never pasted.
  queResultado = lista("queResultado",
                       {QStringLiteral("SELECT ABS(COALESCE(REN.NURENEG, 0)) AS NURENEGPOST, CAST(:NURENEGATUAL AS INTEGER) AS NURENEG,"),
                        comuns + QStringLiteral(", FIN.VLRVENDOR, FIN.VLRIRF, FIN.VLRISS, FIN.BASEICMS, FIN.ALIQICMS, FIN.CODBCO,"
                                                " FIN.CODCENCUS, FIN.CODNAT, FIN.CODMOEDA, FIN.CODTIPOPER, FIN.CODTIPTIT, FIN.CODVEND"),
                        QStringLiteral("FROM TGFFIN FIN"),
                        QStringLiteral("LEFT JOIN TGFREN REN ON (REN.NUFIN = FIN.NUFIN)"),
                        QStringLiteral("LEFT JOIN TSIUSU USU ON (USU.CODUSU = REN.CODUSU)"),
                        QStringLiteral("WHERE (FIN.NURENEG IN (:NURENEG1, :NURENEG2) AND FIN.RECDESP <> 0)"),
                        QStringLiteral("OR FIN.NUFIN IN (SELECT R2.NUFIN FROM TGFREN R2 WHERE R2.NURENEGORIG IN (:NURENEG3, :NURENEG4))"),
                        QStringLiteral("ORDER BY FIN.NUFIN")});
  queResultado->SetChave(QStringLiteral("RenegResult"));
  queResultado->OnFieldsDefined = [](db::DataSet& d) {
    frmConsultaReneg::Rotulos(
        d, {{"NURENEGPOST", "Reneg.Post."}, {"NURENEG", "Reneg.Atual"}, {"NUMNOTA", "Número Nota"}, {"DESDOBRAMENTO", "Db"},
            {"DTNEG", "Negociação"}, {"CODEMP", "Empresa"}, {"DTVENC", "Vencimento"}, {"VLRDESDOB", "Valor Desdob."},
            {"VLRJURO", "Valor Juro"}, {"VLRMULTA", "Valor Multa"}, {"VLRDESC", "Valor Desconto"}, {"TOTAL", "Total"},
            {"SERIENOTA", "Série"}, {"HISTORICO", "Histórico"}, {"TIPO", "Tipo"}, {"VLRVENDOR", "Valor Vendor"},
            {"TIPJURO", "Tipo de Juro"}, {"TIPMULTA", "Tipo Multa"}, {"VLRIRF", "Valor IRF"}, {"VLRISS", "Valor ISS"},
            {"BASEICMS", "Base ICMS"}, {"ALIQICMS", "Aliquota ICMS"}, {"CODBCO", "Banco"}, {"CODCENCUS", "Centro Resultado"},
            {"CODNAT", "Natureza"}, {"CODMOEDA", "Moeda"}, {"CODTIPOPER", "Tipo Operação"}, {"CODTIPTIT", "Tipo Título"},
            {"CODVEND", "Vendedor"}, {"NUFIN", "Número Único"}, {"CODUSU", "Cód. Usuário Reneg."},
            {"NOMEUSU", "Usuário Reneg."}, {"DHALTER", "Data Reneg."}});
    if (TDmTSI* m = frmConsultaReneg::DmReneg()) {
      if (db::Field* f = d.FindField(QStringLiteral("NOMEUSU"))) m->AjustaTamanhoNomeUsu(*f);
      // These two codes are shown with a hierarchical mask, which needs the module and so sits
      // inside its test.
      for (const char* c : {"CODCENCUS", "CODNAT"})
        if (db::Field* f = d.FindField(QLatin1String(c))) MascaraHierarquica(*f, *m, QLatin1String(c));
    }
  };
  griOrigem = new TTovGrade(divisor);
  griOrigem->setObjectName(QStringLiteral("griOrigem"));
  griOrigem->SetDataSet(queOrigem);
  griOrigem->setToolTip(QStringLiteral("Duplo Click mostra a renegociação anterior."));
  griOrigem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griResultado = new TTovGrade(divisor);
  griResultado->setObjectName(QStringLiteral("griResultado"));
  griResultado->SetDataSet(queResultado);
  griResultado->setToolTip(QStringLiteral("Duplo Click mostra a renegociação posterior."));
  griResultado->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Blue receivable rows, red payable rows (selected cells keep the
  // selection's text colour).
  if (griOrigem->Modelo())
    griOrigem->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) {
      // The last argument tells the origin list from the result list; only the origin list is
      // coloured by the sign of the renegotiation number.
      return CorCelula(*queOrigem, linha, papel, true);
    };
  if (griResultado->Modelo())
    griResultado->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) {
      return CorCelula(*queResultado, linha, papel, false);
    };
  connect(griOrigem, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griOrigemDblClick(); }); });
  connect(griResultado, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griResultadoDblClick(); }); });
  FormCreate();
  btnCancela->hide();
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  // The window outlives each showing, so the queries are closed when it finishes; otherwise they
  // would stay open until the next call.
  connect(this, &QDialog::finished, this, [this] {
    queOrigem->Close();
    queResultado->Close();
  });
  resize(900, 560);
}

// Finds the renegotiation of the title, then loads it. A title that does not exist, one with a
// null or zero NURENEG and a missing module all end in the same exception, thrown before any box
// or list is changed.
void TfrmConsultaReneg::Prepara(qint64 nuFin) {
  TDmTSI* dm = frmConsultaReneg::DmReneg();
  const QVariant reneg =
      dm ? dm->dba.SelectValue(QStringLiteral("SELECT ABS(NURENEG) FROM TGFFIN WHERE NUFIN = :NUFIN AND NURENEG IS NOT NULL"
                                              " AND NURENEG <> 0"),
                               {{QStringLiteral("NUFIN"), conv::Int(nuFin)}})
         : QVariant();
  if (!reneg.isValid() || reneg.isNull() || reneg.toLongLong() == 0)
    throw Exception(QStringLiteral("Título informado não está renegociado."));
  edtNufin->setText(QString::number(nuFin));
  CarregaRenegociacao(reneg.toLongLong());
}

// Prepara runs before exec, so for a title that is not renegotiated the exception reaches the
// caller and no window opens. The call returns when the user closes the window.
void TfrmConsultaReneg::MostraRenegociacao(qint64 nuFin) {
  Prepara(nuFin);
  griOrigem->setFocus();
  exec();
}

// Expects the positive number and binds it with both signs: 57 searches for 57 and -57. Each query
// is closed before its parameters change and opened again, and the double clicks reuse this method
// to move along the chain.
void TfrmConsultaReneg::CarregaRenegociacao(qint64 n) {
  queOrigem->Close();
  queOrigem->ParamByName(QStringLiteral("NURENEG1")).SetValue(n);
  queOrigem->ParamByName(QStringLiteral("NURENEG2")).SetValue(-n);
  queOrigem->Open();
  // Has to follow Open, since the sum is taken from the rows just read.
  TotalOriginal = SomaTotal(*queOrigem);
  queResultado->Close();
  // Only feeds the displayed NURENEG column. A listed title may carry another renegotiation's
  // number by now, so its own column would not serve.
  queResultado->ParamByName(QStringLiteral("NURENEGATUAL")).SetValue(n);
  queResultado->ParamByName(QStringLiteral("NURENEG1")).SetValue(n);
  queResultado->ParamByName(QStringLiteral("NURENEG2")).SetValue(-n);
  // These two go to the TGFREN search by NURENEGORIG. It finds titles that came out of this
  // renegotiation even when their own NURENEG no longer holds its number, as after being
  // renegotiated again.
  queResultado->ParamByName(QStringLiteral("NURENEG3")).SetValue(n);
  queResultado->ParamByName(QStringLiteral("NURENEG4")).SetValue(-n);
  queResultado->Open();
  TotalRenegociado = SomaTotal(*queResultado);
  edtTotalOriginal->setText(os::FormatFloat(QStringLiteral("#,##0.00"), TotalOriginal.Valor()));
  edtTotalRenegociado->setText(os::FormatFloat(QStringLiteral("#,##0.00"), TotalRenegociado.Valor()));
}

num::Decimal TfrmConsultaReneg::SomaTotal(db::DataSet& d) {
  // Each row counts with its own sign: a payable title (RECDESP -1), or a
  // title taken out of a payable renegotiation (negative NURENEG), is
  // subtracted; every other row is added.
  num::Decimal total;
  // The walk moves the data set's cursor through every row, so the grid is detached meanwhile and
  // attached again once the cursor is back on the first row.
  d.DisableControls();
  for (d.First(); !d.Eof(); d.Next()) {
    const qint64 recDesp = d.FieldByName(QStringLiteral("RECDESP")).AsInteger();
    const qint64 sinal = d.FieldByName(QStringLiteral("NUCOMSINAL")).AsInteger();
    // A receivable of 100, a payable of 30 and a row with RECDESP 0, NURENEG -57 and total 20 give
    // 100 - 30 - 20 = 50.
    const bool subtrai = recDesp == -1 || (recDesp == 0 && sinal < 0);
    const num::Decimal v = num::Dec(d.FieldByName(QStringLiteral("TOTAL")).AsFloat());
    total = subtrai ? total - v : total + v;
  }
  d.First();
  d.EnableControls();
  return total;
}

// Opens the renegotiation that the selected title came from. An empty list or a title without an
// earlier renegotiation leaves the window as it is.
void TfrmConsultaReneg::griOrigemDblClick() {
  if (!queOrigem->Active() || queOrigem->IsEmpty()) return;
  const qint64 anterior = queOrigem->FieldByName(QStringLiteral("NURENEGANT")).AsInteger();
  if (anterior == 0) return;
  // The title's number must be read before the load below, which closes this query and replaces
  // its rows.
  edtNufin->setText(queOrigem->FieldByName(QStringLiteral("NUFIN")).AsString());
  CarregaRenegociacao(anterior);
}

// The counterpart for the result list, going forward: NURENEGPOST is the renegotiation that later
// took the title in, and 0 means there is none.
void TfrmConsultaReneg::griResultadoDblClick() {
  if (!queResultado->Active() || queResultado->IsEmpty()) return;
  const qint64 posterior = queResultado->FieldByName(QStringLiteral("NURENEGPOST")).AsInteger();
  if (posterior == 0) return;
  // Read before the load for the same reason as in griOrigemDblClick.
  edtNufin->setText(queResultado->FieldByName(QStringLiteral("NUFIN")).AsString());
  CarregaRenegociacao(posterior);
}

// Takes the values from the data set's current row, while CorCelula asks for a given row.
QColor TfrmConsultaReneg::CorLinha(const db::DataSet& d, bool origem) {
  return CorLinha(d.FieldByName(QStringLiteral("RECDESP")).AsInteger(),
                  d.FieldByName(QStringLiteral("NUCOMSINAL")).AsInteger(), origem);
}

// Reads the two values by row number through ValueAt, so painting does not move the cursor that
// the double clicks depend on.
QVariant TfrmConsultaReneg::CorCelula(const db::DataSet& d, int linha, int papel, bool origem) const {
  // Only the text colour is decided here; an empty answer leaves the other roles to the grid.
  if (papel != Qt::ForegroundRole) return {};
  const db::Field* rd = d.FindField(QStringLiteral("RECDESP"));
  const db::Field* sinal = d.FindField(QStringLiteral("NUCOMSINAL"));
  if (!rd || !sinal) return {};
  const QColor cor = CorLinha(d.ValueAt(linha, rd->Index()).toLongLong(), d.ValueAt(linha, sinal->Index()).toLongLong(), origem);
  // A row without a colour of its own returns an empty variant, not an invalid colour, so the
  // grid's normal text colour applies.
  return cor.isValid() ? QVariant(cor) : QVariant();
}

// Receivables are blue and payables red. An origin title has RECDESP 0, so the sign of its NURENEG
// decides: -57 gives red and 57 blue. In the result list the sign is ignored, and a row with
// RECDESP 0 keeps the normal colour.
QColor TfrmConsultaReneg::CorLinha(qint64 rd, qint64 sinalReneg, bool origem) {
  const qint64 sinal = origem ? sinalReneg : 0;
  if (rd == 1 || sinal > 0) return Qt::blue;
  if (rd == -1 || sinal < 0) return Qt::red;
  return {};
}

namespace frmConsultaReneg {

// Offers the window to the rest of the program through the service interface, so callers need not
// know the form class.
class TServicoConsultaRenegFinanceiro : public TServicoConsultaReneg {
 public:
  using TServicoConsultaReneg::TServicoConsultaReneg;
  bool TemJanela() const override { return true; }
  // One window, kept with the application for later calls.
  void MostraRenegociacao(qint64 nuFin) override {
    // Created at the first call and without a parent. The QPointer turns null if the window is
    // destroyed elsewhere, and the next call then makes a new one.
    if (!janela_) janela_ = new TfrmConsultaReneg(nullptr);
    janela_->MostraRenegociacao(nuFin);
  }
  // The window has no parent to delete it, so the service does; deleting a null pointer does
  // nothing if it was never opened.
  ~TServicoConsultaRenegFinanceiro() override { delete janela_.data(); }

 private:
  QPointer<TfrmConsultaReneg> janela_;
};

}  // namespace frmConsultaReneg

// Registers a factory, not a service. The application instance is looked up when the factory runs,
// so it need not exist yet at registration.
void RegistraConsultaReneg() {
  RegistroConsultaReneg::Registra(
      [] { return new frmConsultaReneg::TServicoConsultaRenegFinanceiro(QCoreApplication::instance()); });
}
