/*
 * Makes label rows in TabDados for products and stock that belong to the caller. CarregaProdutos
 * borrows the two datasets, PreparaDados goes through the current product or the whole list,
 * EtiquetasDoProduto picks the stock rows and the count, and IncluiEtiquetas writes the labels.
 * Those methods share the current rows of Produtos and Estoque. LiberaDados gives the stock query
 * back closed and with its saved SQL, when the dialog closes or is destroyed.
 */
#include "base/report/frmEtiquetasPro.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/frmFiltros.h"
#include "base/report/tabelasPrecoEtiqueta.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

// The list is fixed, so it is built once and shared by all calls. A field written by
// IncluiEtiquetas has to be listed here.
const QStringList& CamposEtiqueta() {
  static const QStringList campos{
      QStringLiteral("CODPROD:I"),         QStringLiteral("DESCRPROD:T:40"),      QStringLiteral("COMPLDESC:T:40"),
      QStringLiteral("CODVOL:T:2"),        QStringLiteral("REFFORN:T:30"),        QStringLiteral("REFERENCIA:T:15"),
      QStringLiteral("LOCALIZACAO:T:15"),  QStringLiteral("MARCA:T:10"),          QStringLiteral("PRECO:C"),
      QStringLiteral("PRECOTABORIGEM:C"),  QStringLiteral("CODBARRAEST:T:25"),    QStringLiteral("CONTROLE:T:11"),
      QStringLiteral("CODLOCAL:S"),        QStringLiteral("NOMELOCAL:T:40"),      QStringLiteral("COMPLEMENTO:T:60"),
      QStringLiteral("SEQUENCIAL:I"),      QStringLiteral("QTDETIQUETAS:I"),      QStringLiteral("CODBARRAVOA:T:25"),
      QStringLiteral("CODPARC:I"),         QStringLiteral("NOMEPARC:T:40"),       QStringLiteral("RAZAOSOCIAL:T:40"),
      QStringLiteral("CODEMP:I"),          QStringLiteral("EMP_RAZAOSOCIAL:T:40"), QStringLiteral("EMP_NOMEFANTASIA:T:40"),
      QStringLiteral("EMP_RAZAOABREV:T:15"), QStringLiteral("EST_DTVALIDADE:D")};
  return campos;
}

// Accepts a null or closed dataset and one without a current row, and answers an empty string.
// Number fields are therefore read as os::StrToIntDef(Campo(...), 0), which gives 0 in the same
// cases.
QString Campo(db::DataSet* ds, const char* nome) {
  if (!ds || !ds->Active() || ds->Eof()) return QString();
  db::Field* f = ds->FindField(QLatin1String(nome));
  return f ? f->AsString() : QString();
}

}  // namespace

TfrmEtiquetasPro::TfrmEtiquetasPro(QWidget* parent) : TfilEtiqueta(QStringLiteral("ETQPRODUT"), parent, false) {
  setObjectName(QStringLiteral("frmEtiquetasPro"));
  setWindowTitle(QStringLiteral("Etiquetas de Produtos"));
  resize(480, 420);
  TDmTSI& dm = DmTSI();
  queTabelas = new db::Query(this, &dm.dba);
  queTabelas->setObjectName(QStringLiteral("queTabelas"));
  // IncluiEtiquetas reads NUTAB and CODTABORIG from the located row of this list, so both columns
  // are needed.
  queTabelas->SQL = etiquetas::SQLTabelasPreco(true);
  queUnidades = new db::Query(this, &dm.dba);
  queUnidades->setObjectName(QStringLiteral("queUnidades"));
  // Offers the product's own unit and its active alternative units. AbreUnidades fills both
  // parameters when the products are handed over.
  queUnidades->SQL << QStringLiteral("SELECT VOL.CODVOL") << QStringLiteral(", VOL.DESCRVOL AS LOONOME")
                   << QStringLiteral("FROM TGFVOL VOL") << QStringLiteral("WHERE VOL.CODVOL = :CODVOL")
                   << QStringLiteral(
                          "OR VOL.CODVOL IN (SELECT CODVOL FROM TGFVOA VOA WHERE VOA.CODPROD = :CODPROD AND VOA.ATIVO = 'S')")
                   << QStringLiteral("ORDER BY 1");

  auto* form = qobject_cast<QFormLayout*>(tabPropriedades->layout());
  pesTabPrec = new TPesqEdit(tabPropriedades);
  pesTabPrec->setObjectName(QStringLiteral("pesTabPrec"));
  pesTabPrec->LookupField = QStringLiteral("CODTAB");
  pesTabPrec->SetListTableDLG(queTabelas);
  form->addRow(QStringLiteral("Tabela de preços:"), pesTabPrec);
  ediComplemento = new QLineEdit(tabPropriedades);
  ediComplemento->setObjectName(QStringLiteral("ediComplemento"));
  form->addRow(QStringLiteral("Complemento:"), ediComplemento);
  ediControle = new QLineEdit(tabPropriedades);
  ediControle->setObjectName(QStringLiteral("ediControle"));
  form->addRow(QStringLiteral("Controle:"), ediControle);
  pesEmpresa = new TPesqEdit(tabPropriedades);
  pesEmpresa->setObjectName(QStringLiteral("pesEmpresa"));
  pesEmpresa->LookupField = QStringLiteral("CodEmp");
  form->addRow(QStringLiteral("Empresa estoque:"), pesEmpresa);
  pesUnidade = new TPesqEdit(tabPropriedades);
  pesUnidade->setObjectName(QStringLiteral("pesUnidade"));
  pesUnidade->LookupField = QStringLiteral("CODVOL");
  pesUnidade->SetListTableDLG(queUnidades);
  form->addRow(QStringLiteral("Unidade:"), pesUnidade);
  chkQtdEstoque = new QCheckBox(QStringLiteral("Qtde de acordo com a quantidade em estoque"), tabPropriedades);
  chkQtdEstoque->setObjectName(QStringLiteral("chkQtdEstoque"));
  form->addRow(chkQtdEstoque);
  chkTodosProdutos = new QCheckBox(QStringLiteral("Imprimir etiqueta para todos os produtos selecionados"), tabPropriedades);
  chkTodosProdutos->setObjectName(QStringLiteral("chkTodosProdutos"));
  form->addRow(chkTodosProdutos);
  chkTodosEstoque = new QCheckBox(QStringLiteral("Imprimir etiqueta para todos os itens do estoque"), tabPropriedades);
  chkTodosEstoque->setObjectName(QStringLiteral("chkTodosEstoque"));
  form->addRow(chkTodosEstoque);
  btnFiltros = new QPushButton(QStringLiteral("&Filtros"), tabPropriedades);
  btnFiltros->setObjectName(QStringLiteral("btnFiltros"));
  form->addRow(btnFiltros);
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  // Comes last because FormCreate fills controls and opens queries created above. The call reaches
  // this class's version, as a derived part does not exist yet.
  FormCreate();
}

// The choices are saved while the controls still exist. The release here serves callers that use
// CarregaProdutos without showing the dialog and so never pass through done(). Their datasets must
// outlive this object or be released before.
TfrmEtiquetasPro::~TfrmEtiquetasPro() {
  Ignora("TfrmEtiquetasPro", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
  Ignora("TfrmEtiquetasPro", "o estoque do chamador volta como veio", [this] { LiberaDados(); });
}

// The server date is read before the price tables are opened with it, and the tables are ready
// before the remembered code is put into the picker. The prefix removed from the saved line has 11
// characters, so "pesTabPrec=5" leaves "5".
void TfrmEtiquetasPro::FormCreate() {
  TfilEtiqueta::FormCreate();
  TDmTSI& dm = DmTSI();
  MultiplicaValorPreco = dm.ParamLogico(QStringLiteral("MULTVLRPRC")) == QStringLiteral("S");
  CarregarParamCusto();
  Hoje = dm.DataServidor();
  etiquetas::AbreTabelasPreco(*queTabelas, Hoje);
  for (const QString& l : Configuracao)
    if (l.startsWith(QStringLiteral("pesTabPrec="), Qt::CaseInsensitive)) pesTabPrec->setText(l.mid(11).trimmed());
  pesEmpresa->SetListTableDLG(&dmTGF().quelTGFEmp());
  etiquetas::DefineCampos(*TabDados, CamposEtiqueta());
}

void TfrmEtiquetasPro::AdicionaConfiguracao(QStringList& linhas) {
  linhas << QStringLiteral("pesTabPrec=") + pesTabPrec->text();
}

// Keeps pointers, not copies: both datasets must stay alive until LiberaDados has run. Labels can
// be prepared after this call without showing the dialog.
void TfrmEtiquetasPro::CarregaProdutos(db::DataSet& produtos, db::Query& estoque) {
  Produtos = &produtos;
  Estoque = &estoque;
  TDmTSI& dm = DmTSI();
  if (!Filtros) {
    Filtros = new TforFiltros(this);
    Filtros->Query1 = Estoque;
    Filtros->Inicializa(QStringLiteral("etqpro") + IntToStrZero(dm.CodUsuLogado, 4), QStringLiteral("Filtro para Estoque"),
                        btnFiltros);
  }
  // LiberaDados writes this text back, so changes made to the query's SQL after this point do not
  // reach the caller.
  sqlEstoque_ = Estoque->SQL;
  AbreUnidades();
}

// When this returns, the stock query is closed and both pointers are null, because exec() ends
// through done().
void TfrmEtiquetasPro::MostraProdutos(db::DataSet& produtos, db::Query& estoque) {
  CarregaProdutos(produtos, estoque);
  exec();
}

// Accepting and rejecting both end here, so the caller's stock is given back either way.
void TfrmEtiquetasPro::done(int r) {
  TfilEtiqueta::done(r);
  Protegido([this] { LiberaDados(); });
}

// A second call does nothing, since the pointers are null after the first; done() and the
// destructor can both call it. The query is closed before its text is replaced.
void TfrmEtiquetasPro::LiberaDados() {
  if (Estoque) {
    Estoque->Close();
    if (!sqlEstoque_.isEmpty()) Estoque->SQL = sqlEstoque_;
  }
  Estoque = nullptr;
  Produtos = nullptr;
}

// Lists the units of the current product. The picker is emptied because a unit chosen for an
// earlier product need not exist for this one.
void TfrmEtiquetasPro::AbreUnidades() {
  queUnidades->Close();
  queUnidades->ParamByName(QStringLiteral("CODVOL")).SetAsString(Campo(Produtos, "CODVOL"));
  queUnidades->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(os::StrToIntDef(Campo(Produtos, "CODPROD"), 0));
  queUnidades->Open();
  pesUnidade->clear();
}

void TfrmEtiquetasPro::btnFiltrosClick() {
  if (Filtros) Filtros->exec();
}

void TfrmEtiquetasPro::btnOKClick(bool visualizar) {
  // A typed price table must be one of the list.
  const QString tabela = pesTabPrec->text().trimmed();
  if (!tabela.isEmpty()) {
    // Text that is not a number becomes -1. The list is searched only if it does not already stand
    // on the code.
    const qint64 codigo = os::StrToIntDef(tabela, -1);
    const bool atual = !queTabelas->Eof() && queTabelas->FieldByName(QStringLiteral("CODTAB")).AsInteger() == codigo;
    if (!atual && !queTabelas->Locate(QStringLiteral("CODTAB"), {codigo}))
      throw Exception(QStringLiteral("Informe uma Tabela de Preço válida."));
  }
  // Printing the whole stock builds the filter first, on the closed query. If no filter is built,
  // nothing is printed and the query stays closed; EtiquetasDoProduto opens it again when needed.
  if (chkTodosEstoque->isChecked() && Estoque && Filtros) {
    Estoque->Close();
    if (!Filtros->MontaFiltro()) return;
  }
  TfilEtiqueta::btnOKClick(visualizar);
}

// Empties TabDados before filling it, so a second print does not repeat earlier labels. Without
// products the table stays empty. With the box for all products unticked, only the current product
// is used and the list does not move.
void TfrmEtiquetasPro::PreparaDados() {
  etiquetas::DefineCampos(*TabDados, CamposEtiqueta());
  TabDados->EmptyTable();
  if (!Produtos) return;
  const int n = spiQtd->value();
  if (!chkTodosProdutos->isChecked()) {
    EtiquetasDoProduto(n);
    return;
  }
  // Every product of the list, its place, scroll handler and controls
  // given back whatever happens.
  struct Restaura {
    // The handler is put back before the position, so it is in place when the list returns to its
    // row. An empty list has no valid position, and the range test then skips the move.
    db::DataSet& d;
    int posicao;
    db::DataSetEvent aposRolar;
    ~Restaura() {
      d.AfterScroll = aposRolar;
      if (posicao > 0 && posicao <= d.RecordCount()) d.SetRecNo(posicao);
      d.EnableControls();
    }
  } restaura{*Produtos, Produtos->RecNo(), Produtos->AfterScroll};
  Produtos->DisableControls();
  // The caller's scroll handler must not run for each product of the loop: EtiquetasDoProduto
  // opens the stock for the product itself, and the handler could move it too.
  Produtos->AfterScroll = nullptr;
  for (Produtos->First(); !Produtos->Eof(); Produtos->Next()) EtiquetasDoProduto(n);
}

// Expects Produtos on the wanted row. Depending on the box for all stock items, it makes labels
// for one stock row or for each row of the reopened stock query.
void TfrmEtiquetasPro::EtiquetasDoProduto(int n) {
  if (!Estoque) return;
  const qint64 codProd = os::StrToIntDef(Campo(Produtos, "CODPROD"), 0);
  // The caller's query need not have this parameter; without it the query is opened as it stands.
  db::Param* par = Estoque->Params().FindParam(QStringLiteral("CODPROD"));
  auto abreEstoque = [&] {
    Estoque->Close();
    if (par) Estoque->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    if (Filtros) Filtros->SetaDatas(*Estoque);
    Estoque->Open();
  };
  // An open stock query that already belongs to the product is not opened again, so it stays on
  // the row the caller had selected and that row goes on the label.
  if (!chkTodosEstoque->isChecked()) {
    // The stock row of the current product (the stock follows the product).
    if (!Estoque->Active() || (par && par->Value.toLongLong() != codProd)) abreEstoque();
    int contagem = n;
    // The stock is cut to whole units before it is converted: 7.9 counts as 7. Zero or negative
    // stock gives a count that prints nothing.
    if (chkQtdEstoque->isChecked())
      contagem = ConverteQtdUnidade(static_cast<double>(static_cast<qint64>(
          Estoque->Eof() ? 0 : Estoque->FieldByName(QStringLiteral("ESTOQUE")).AsFloat())));
    if (contagem > 0) IncluiEtiquetas(contagem);
    return;
  }
  // Always opened again here, so the loop sees the rows for this product with the present filter
  // dates.
  abreEstoque();
  // An empty or non-numeric company becomes 0, which lets the rows of every company through.
  const qint64 empresa = os::StrToIntDef(pesEmpresa->text().trimmed(), 0);
  for (Estoque->First(); !Estoque->Eof(); Estoque->Next()) {
    if (empresa != 0 && Estoque->FieldByName(QStringLiteral("CODEMP")).AsInteger() != empresa) continue;
    int contagem = n;
    if (chkQtdEstoque->isChecked())
      contagem = ConverteQtdUnidade(
          static_cast<double>(static_cast<qint64>(Estoque->FieldByName(QStringLiteral("ESTOQUE")).AsFloat())));
    if (contagem > 0) IncluiEtiquetas(contagem);
  }
}

// Converts a stock quantity from the product's unit to the chosen one. With a factor of 12, a
// quantity of 24 becomes 288 for "D" and 2 otherwise; 29 gives 2.42 and so 2 labels. With no unit
// chosen, the product's own unit, no alternative found or a factor of 0 or 1, the quantity stays
// as it is. The alternative is searched with the lot of the current stock row.
int TfrmEtiquetasPro::ConverteQtdUnidade(double quantidade) {
  if (quantidade == 0) return 0;
  const QString unidade = pesUnidade->text().trimmed();
  const QString unidadeProduto = Campo(Produtos, "CODVOL").trimmed();
  if (unidade.isEmpty() || unidade == unidadeProduto) return static_cast<int>(quantidade);
  const auto voa = RegistroDmEst::Instancia().LocalizaVolumeAlternativo(
      static_cast<int>(os::StrToIntDef(Campo(Produtos, "CODPROD"), 0)), unidade, Campo(Estoque, "CONTROLE"));
  if (!voa || voa->Quantidade == 1 || voa->Quantidade == 0) return static_cast<int>(quantidade);
  const double q = voa->DivideMultiplica == QStringLiteral("D") ? quantidade * voa->Quantidade
                                                                 : quantidade / voa->Quantidade;
  return static_cast<int>(static_cast<qint64>(Arredonda(q, 0)));
}

// Writes n labels for the current product and stock row. Values are worked out once before the
// loop, so the labels differ only in SEQUENCIAL.
void TfrmEtiquetasPro::IncluiEtiquetas(int n) {
  TDmTSI& dm = DmTSI();
  TDmEst& est = RegistroDmEst::Instancia();
  const int codProd = static_cast<int>(os::StrToIntDef(Campo(Produtos, "CODPROD"), 0));
  const QString unidadeProduto = Campo(Produtos, "CODVOL");
  const QString escolhida = pesUnidade->text().trimmed();
  const QString unidade = escolhida.isEmpty() ? unidadeProduto : escolhida;
  const QString loteEstoque = Campo(Estoque, "CONTROLE");
  // Stays empty when no unit is chosen or the chosen one is the product's own; prices are then not
  // converted and CODBARRAVOA is blank.
  std::optional<TUnidadeAlternativa> voa;
  if (!escolhida.isEmpty() && escolhida != unidadeProduto.trimmed())
    voa = est.LocalizaVolumeAlternativo(codProd, escolhida, loteEstoque);

  double preco = 0, precoOrigem = 0;
  const QString tabela = pesTabPrec->text().trimmed();
  if (!tabela.isEmpty()) {
    const TParamCusto& p = est.ParamCusto;
    // Without a price per location or per lot, 0 and a single blank are passed in their place.
    const int local = p.PrecoPorLoc ? static_cast<int>(os::StrToIntDef(Campo(Estoque, "CODLOCAL"), 0)) : 0;
    const QString lote = p.PrecoPorCont ? loteEstoque : QStringLiteral(" ");
    const int codTab = static_cast<int>(os::StrToIntDef(tabela, 0));
    QVariant origem;
    // If the table is not in the list, both prices stay 0. The located row also gives the version
    // number, so it must not move before NUTAB and CODTABORIG are read.
    if (queTabelas->Locate(QStringLiteral("CODTAB"), {codTab})) {
      if (codTab != 0)
        preco = est.ObtemPreco(static_cast<int>(queTabelas->FieldByName(QStringLiteral("NUTAB")).AsInteger()), codProd,
                               lote, Hoje, local);
      else
        preco = est.PrecoTabelaPadrao(codProd, local, QString(), lote, Hoje);
      origem = queTabelas->FieldByName(QStringLiteral("CODTABORIG")).Value();
    }
    // Null means that there is no origin table, while 0 is a real code, that of the standard
    // table. That is why the value is kept as a variant and not turned into a number at once.
    if (origem.isValid() && !origem.isNull()) {
      const int codOrigem = origem.toInt();
      if (codOrigem != 0)
        precoOrigem = est.ObtemPreco(etiquetas::VersaoTabela(dm.dba, codOrigem, dm.DataServidor()), codProd, lote, Hoje,
                                     local);
      else
        precoOrigem = est.PrecoTabelaPadrao(codProd, local, QString(), lote, Hoje);
    }
  }
  // Prices in the chosen unit.
  if ((preco != 0 || precoOrigem != 0) && voa && voa->Quantidade != 1) {
    // The value multiplier is applied and rounded before the unit factor, and the order shows in
    // the result: 1.01 with 0.95 gives 0.96, and a factor of 12 then gives 11.52, where a single
    // rounding at the end would give 11.51.
    if (MultiplicaValorPreco && voa->MultipVlr != 1) {
      preco = Arredonda(voa->MultipVlr * preco, 2);
      precoOrigem = Arredonda(voa->MultipVlr * precoOrigem, 6);
    }
    // The price moves the opposite way to the quantity in ConverteQtdUnidade. With a factor of 12,
    // a price of 2.25 becomes 27.00, or 0.19 for "D"; an origin price of 2.25 keeps six decimals
    // and becomes 0.1875.
    if (voa->DivideMultiplica != QStringLiteral("D")) {
      preco = Arredonda(voa->Quantidade * preco, 2);
      precoOrigem = Arredonda(voa->Quantidade * precoOrigem, 6);
    } else if (voa->Quantidade != 0) {
      preco = Arredonda(preco / voa->Quantidade, 2);
      precoOrigem = Arredonda(precoOrigem / voa->Quantidade, 6);
    }
  }
  // The stock row's company and partner.
  const qint64 codEmp = os::StrToIntDef(Campo(Estoque, "CODEMP"), 0);
  db::Query emp(nullptr, &dm.dba);
  emp.SQL << QStringLiteral("SELECT RAZAOSOCIAL, NOMEFANTASIA, RAZAOABREV FROM TSIEMP WHERE CODEMP = :CODEMP");
  emp.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  emp.Open();
  const qint64 codParc = os::StrToIntDef(Campo(Estoque, "CODPARC"), 0);
  // The name in the stock row is used only when the partner code is 0. For another code the
  // partner's record decides, and a missing record leaves the field blank.
  QString razao = Campo(Estoque, "NOMEPARC");
  if (codParc != 0) {
    db::Query par(nullptr, &dm.dba);
    par.SQL << QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :CODPARC");
    par.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    par.Open();
    razao = par.Eof() ? QString() : par.FieldByName(QStringLiteral("RAZAOSOCIAL")).AsString();
  }
  // A typed lot changes only what the label shows; the price and the unit were looked up with the
  // lot of the stock. A field with only spaces counts as empty.
  const QString controle = ediControle->text().trimmed().isEmpty() ? loteEstoque : ediControle->text();
  for (int i = 1; i <= n; ++i) {
    db::MemoryTable& t = *TabDados;
    t.Append();
    auto set = [&t](const char* campo, const QVariant& v) { t.FieldByName(QLatin1String(campo)).SetValue(v); };
    set("CODPROD", codProd);
    set("DESCRPROD", Campo(Produtos, "DESCRPROD"));
    set("COMPLDESC", Campo(Produtos, "COMPLDESC"));
    set("CODVOL", unidade);
    set("REFFORN", Campo(Produtos, "REFFORN"));
    set("REFERENCIA", Campo(Produtos, "REFERENCIA"));
    set("LOCALIZACAO", Campo(Produtos, "LOCALIZACAO"));
    set("MARCA", Campo(Produtos, "MARCA"));
    set("PRECO", preco);
    set("PRECOTABORIGEM", precoOrigem);
    set("CODBARRAEST", Campo(Estoque, "CODBARRA"));
    set("CONTROLE", controle);
    set("CODLOCAL", os::StrToIntDef(Campo(Estoque, "CODLOCAL"), 0));
    set("NOMELOCAL", Campo(Estoque, "NOMELOCAL"));
    set("COMPLEMENTO", ediComplemento->text());
    set("SEQUENCIAL", i);
    set("QTDETIQUETAS", n);
    set("CODBARRAVOA", voa ? voa->CodBarra : QString());
    set("CODPARC", codParc);
    set("NOMEPARC", Campo(Estoque, "NOMEPARC"));
    set("RAZAOSOCIAL", razao);
    set("CODEMP", codEmp);
    set("EMP_RAZAOSOCIAL", Campo(&emp, "RAZAOSOCIAL"));
    set("EMP_NOMEFANTASIA", Campo(&emp, "NOMEFANTASIA"));
    set("EMP_RAZAOABREV", Campo(&emp, "RAZAOABREV"));
    // The caller's stock query may lack this column, and the date may be null; the label's date
    // then stays null. Campo is not used because it would give text instead of a date value.
    if (Estoque && Estoque->Active() && !Estoque->Eof())
      if (db::Field* f = Estoque->FindField(QStringLiteral("DTVAL")); f && !f->IsNull()) set("EST_DTVALIDADE", f->Value());
    t.Post();
  }
}
