// The product choice of an item (use, texts, quantity, unit, local, control,
// billing company, price, taxes, observation, destination local,
// dimensions, purity, suggested quantity) and the rules of its local,
// control, unit, use and company.
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableView>

#include "base/listasfiscais.h"
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/TovQuery.h"
#include "base/componentes/editorComBotao.h"
#include "base/hierarquia.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/noteheader/filDimensoes.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

using num::Decimal;

namespace {
namespace frmNotaItensProduto {


// Fills and rechecks the item row held in dsetSingle as its fields change. A new CODPROD runs one
// long sequence of steps, where later steps read what earlier ones wrote; the handlers of local,
// control, unit and company then redo the price, stock quantity or volume that hangs on them.
// CarregandoProduto keeps the unit handler from pricing while the product is still being filled.
// Some steps can cancel the row, so the sequence checks the edit state again before it goes on. A
// grid delegate offers lists for the billing company and the fiscal codes, with MarcaOrigens and
// queOrigFat deciding when companies are offered.
void Informa(const QString& texto) { ui::MessageDlg(texto, ui::MsgDlgType::Information, ui::mbOK); }

// Turns CarregandoProduto off again, also on an error.
struct Carregando {
  // A reference, so the flag must outlive the guard. The destructor writes false and not the
  // earlier value, so with two guards nested on one flag the inner one would already turn it off.
  bool& marca;
  explicit Carregando(bool& m) : marca(m) { marca = true; }
  ~Carregando() { marca = false; }
};

// With PRECOPORCONT or PRECOPORLOC the price waits for a control or a local
// that the user still has to type.
bool PrecoEsperaControleOuLocal(TfrmNotaItensGrade& f) {
  // A read-only control or local cannot be typed, so it never holds the price back. With
  // PRECOPORLOC on and an editable local, local 0 gives true and local 5 gives false; a control
  // made of blanks counts as missing.
  return (f.Ligado(QStringLiteral("PRECOPORCONT")) && !f.Campo("CONTROLE").ReadOnly &&
          f.Campo("CONTROLE").AsString().trimmed().isEmpty()) ||
         (f.Ligado(QStringLiteral("PRECOPORLOC")) && !f.Campo("CODLOCALORIG").ReadOnly &&
          f.Campo("CODLOCALORIG").AsInteger() == 0);
}

// MULTVLRPRC: the price looked up, then multiplied by the alternative unit's
// MULTIPVLR; without a multiplier only the taxes are cleared.
void PrecoMultiplicado(TfrmNotaItensGrade& f, const valoresItem::TUnidadeItem& u) {
  // The lookup has to come first because VLRCUS is both the base and a target. With VLRCUS 2.50
  // and multipVlr 12, both prices become 30.00; multiplying again without a new lookup would start
  // from 30.00.
  f.BuscaPreco();
  if (u.alternativa && u.multipVlr != Decimal::Inteiro(1)) {
    f.PoeDec("VLRCUS", (u.multipVlr * f.Dec("VLRCUS")).Arredonda(f.CasasComerciais()));
    f.PoeDec("VLRUNIT", f.Dec("VLRCUS"));
    f.CalculaTotal(true);
  } else {
    f.LimpaImpostos();
  }
}

}  // namespace frmNotaItensProduto
}  // namespace

namespace fpr = frmNotaItensProduto;

// The first rule that applies wins: raw material editing, then indemnity discount (blank use),
// then the tab's default when there is no product or data module. After that the company's own use
// of the product goes before the use on the product record, which is asked when the company has
// none.
QString TfrmNotaItensGrade::UsoItem() {
  if (EditaMP) return Ligado(QStringLiteral("ICMSPANASMPS")) ? QStringLiteral("M") : QStringLiteral("D");
  if (DescIndenizacao) return QString();
  const int produto = ProdutoAtual();
  if (produto <= 0 || !TfrmNotaItensGrade::DmAtivo()) return AbaServicos ? QStringLiteral("S") : QStringLiteral("R");
  QString uso = RegistroImpostosProdutoEmpresa::Instancia()
                    .UsoProduto(static_cast<int>(CampoCab("CODEMP").toLongLong()), produto)
                    .trimmed();
  if (uso.isEmpty() && dmProd) uso = dmProd->UsoProd(produto).trimmed();
  // D is turned into R here for ordinary items; the raw material case above returns D unchanged.
  return uso == QLatin1String("D") ? QStringLiteral("R") : uso;
}

// The two tabs are not symmetrical: the service tab accepts nothing but S, so a blank use fails
// there, while the other tab refuses just S and lets a blank through. The flag picks how a failure
// is told: a message and false, or an exception.
bool TfrmNotaItensGrade::ValidaUsoNaAba(bool mensagem) {
  const QString uso = Campo("USOPROD").AsString().trimmed();
  QString erro;
  if (AbaServicos && uso != QLatin1String("S"))
    erro = QString::fromUtf8("Somente Serviço pode ser usado nesta aba. Operação cancelada.");
  else if (!AbaServicos && uso == QLatin1String("S"))
    erro = QString::fromUtf8("Serviço não pode ser usado nesta aba. Operação cancelada.");
  if (erro.isEmpty()) return true;
  if (!mensagem) throw Exception(erro);
  fpr::Informa(erro);
  return false;
}

// An empresa of 0 means the row's own company. Local 0 and a blank control are left out, so a
// plain item reads like "Emp.: 1 Prod.: Mesa" and a full one adds " Local: 10 Controle: L5".
QString TfrmNotaItensGrade::DescricaoItem(int empresa) {
  QString t = QStringLiteral("Emp.: ") + QString::number(empresa != 0 ? empresa : Campo("CODEMP").AsInteger()) +
              QStringLiteral(" Prod.: ") + (dmProd && ProdutoAtual() > 0 ? dmProd->DescrProd(ProdutoAtual())
                                                                         : DescricaoProduto(ProdutoAtual()));
  if (Campo("CODLOCALORIG").AsInteger() != 0) t += QStringLiteral(" Local: ") + Campo("CODLOCALORIG").AsString();
  if (!Campo("CONTROLE").AsString().trimmed().isEmpty()) t += QStringLiteral(" Controle: ") + Campo("CONTROLE").AsString();
  return t;
}

// A company without a record or with a null LOCALPAD gives 0, which the callers read as "no
// default local".
int TfrmNotaItensGrade::LocalPadraoEmpresa(int empresa) {
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT LOCALPAD FROM TGFEMP WHERE CODEMP = :CODEMP"),
                   {{QStringLiteral("CODEMP"), db::BoundValue{empresa}}})
      .toInt();
}

// The constant 1 is selected because the existence of a row is all that counts; without a row the
// value is invalid.
bool TfrmNotaItensGrade::TemUnidadeUN(qint64 produto) {
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFVOA WHERE CODVOL = 'UN' AND CODPROD = :CODPROD"),
                   {{QStringLiteral("CODPROD"), db::BoundValue{produto}}})
      .isValid();
}

int TfrmNotaItensGrade::UFParceiro(qint64 parceiro) {
  // Read once per partner while the note is open (the calculated fields ask
  // for every row).
  const QVariant uf = Cadastro(
      QStringLiteral("SELECT CID.UF FROM TGFPAR PAR, TSICID CID WHERE PAR.CODPARC = :C AND PAR.CODCID = CID.CODCID"),
      parceiro);
  // The inner join also drops a partner whose city code has no match, so that case ends here too.
  // Failing is needed because 0 would be a misleading state: in TGFOFT, CODUF 0 is the line for
  // all other states.
  if (!uf.isValid() || uf.isNull())
    throw Exception(QString::fromUtf8("Não foi possível encontrar a UF do parceiro %1").arg(parceiro));
  return uf.toInt();
}

// The row with CODUF 0 is the origin used when the partner's state has none of its own. A result
// of 0 means it is not registered, and DefineEmpresaFaturamento then cancels the item.
int TfrmNotaItensGrade::EmpresaFaturamentoOutras(qint64 produto) {
  return dsetSingle->Database()
      .SelectValue(QStringLiteral("SELECT CODEMP FROM TGFOFT WHERE CODPROD = :CODPROD AND CODUF = 0"),
                   {{QStringLiteral("CODPROD"), db::BoundValue{produto}}})
      .toInt();
}

void TfrmNotaItensGrade::AbreOrigensFaturamento(qint64 produto, qint64 parceiro, qint64 top) {
  // Cleared before any return, so an operation that is not listed leaves the company column as a
  // plain cell and not with the list of an earlier product.
  MarcaOrigens.clear();
  if (!RegistroDmNumeracao::Registrado() || !RegistroDmNumeracao::Instancia().TOPListadaSPDSemFat(static_cast<int>(top)))
    return;
  const int uf = UFParceiro(parceiro);
  // Read again only when the product or the state changed.
  if (!queOrigFat->Active() || queOrigFat->ParamByName(QStringLiteral("CODUF")).AsInteger() != uf ||
      queOrigFat->ParamByName(QStringLiteral("CODPROD")).AsInteger() != produto) {
    // Closed before the parameters change so that Open runs the query for the new product and
    // state; QtdEmpresasFaturamento is read after this point.
    queOrigFat->Close();
    queOrigFat->ParamByName(QStringLiteral("CODUF")).SetValue(uf);
    queOrigFat->ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
    queOrigFat->Open();
  }
  // With 0 or 1 company there is nothing to choose and the column is locked. From 2 on it stays
  // open and the mark E lets EmpresasDaOrigem hand out the list.
  SomenteLeitura("CODEMP", QtdEmpresasFaturamento < 2);
  if (QtdEmpresasFaturamento > 1) MarcaOrigens = QStringLiteral("E");
}

// Three outcomes for a listed operation: no origin for the state takes the OUTRAS company, one
// origin takes that company, and both lock the column; with several, the user chooses. When the
// operation does not price by partner, CODEMP is left as it was.
void TfrmNotaItensGrade::DefineEmpresaFaturamento(qint64 produto, qint64 parceiro, QChar tipMov, qint64 top) {
  if (produto == 0 || parceiro == 0 || top == 0 || !conv::EmEdicao(*dsetSingle) || !TfrmNotaItensGrade::DmAtivo()) return;
  if (!DmEst().PedidoComPrecoParceiro(QString(tipMov), static_cast<int>(top))) return;
  AbreOrigensFaturamento(produto, parceiro, top);
  if (QtdEmpresasFaturamento <= 1) {
    int empresa = 0;
    if (QtdEmpresasFaturamento == 0) {
      empresa = EmpresaFaturamentoOutras(produto);
      if (empresa == 0) {
        const QString msg = QString::fromUtf8("Não está cadastrado para o Produto [%1 - %2] a Origem do Faturamento do "
                                              "tipo OUTRAS.")
                                .arg(produto)
                                .arg(dmProd ? dmProd->DescrProd(static_cast<int>(produto)) : QString());
        SomenteLeitura("CODEMP", true);
        ui::Ui().ShowError(msg);
        // Cancelling ends the edit, so a caller must test the edit state before writing anything
        // more to the row; the product sequence does this right after the call.
        dsetSingle->Cancel();
        return;
      }
    } else {
      queOrigFat->First();
      empresa = static_cast<int>(queOrigFat->FieldByName(QStringLiteral("CODEMP")).AsInteger());
    }
    Poe("CODEMP", empresa);
    SomenteLeitura("CODEMP", true);
    return;
  }
  SomenteLeitura("CODEMP", false);
  // With several origins the header's company is the starting value, and the user may change it
  // through the list.
  Poe("CODEMP", CampoCab("CODEMP").toLongLong());
}

namespace {
namespace frmNotaItensProduto {

// The company column: a list of the product's billing origins while the
// user picks the billing company, a plain cell otherwise.
class EditorEmpresa : public QStyledItemDelegate {
 public:
  // The tab is the delegate's Qt parent and so frees it. The model is just borrowed and must live
  // as long as the delegate.
  EditorEmpresa(TfrmNotaItensGrade* aba, db::GridModel* modelo)
      : QStyledItemDelegate(aba), aba_(aba), modelo_(modelo) {}

  // The column decides the editor, tested in this order: picture, fiscal code, company, then the
  // default editor. setEditorData and setModelData repeat the fiscal code test, so the three must
  // agree on which columns use text and which use a company code.
  QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    // The item's picture: typed, or chosen through the button.
    if (const db::Field* f = modelo_->FieldAt(indice.column()); f && f->FieldName() == QLatin1String("ENDIMAGEM")) {
      TfrmNotaItensGrade* aba = aba_;
      // createEditor is const while the button editor wants a changeable delegate, hence the cast.
      // The tab pointer is copied to a local so that the lambda captures the tab and not the
      // delegate.
      return EditorComBotao(*const_cast<EditorEmpresa*>(this), pai, [aba] { aba->comImagemCodBarraCustomDlg(); },
                            QStyle::SP_DirOpenIcon);
    }
    // The fiscal codes: chosen by their lines, stored through the fields'
    // entry rules.
    if (const db::Field* f = modelo_->FieldAt(indice.column())) {
      const QString nome = aba_->EditorCodigoFiscal(f->FieldName());
      if (!nome.isEmpty()) {
        auto* lista = new QComboBox(pai);
        lista->setObjectName(nome);
        lista->addItems(aba_->ItensCodigoFiscal(f->FieldName()));
        return lista;
      }
    }
    // For other columns, or while no company is to be picked, the list is empty and the default
    // editor is used.
    const QList<QPair<int, QString>> empresas = DaColuna(indice) ? aba_->EmpresasDaOrigem() : QList<QPair<int, QString>>();
    if (empresas.isEmpty()) return QStyledItemDelegate::createEditor(pai, opcao, indice);
    auto* lista = new QComboBox(pai);
    lista->setObjectName(QStringLiteral("looCodEmpresa"));
    // The user sees "code - name" while the bare code travels as item data; the code is what finds
    // the current entry and what is stored.
    for (const auto& e : empresas) lista->addItem(e.second, e.first);
    return lista;
  }
  void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
    auto* lista = qobject_cast<QComboBox*>(editor);
    // An editor that is not a combo box was made by one of the other branches, so the base class
    // loads and stores it.
    if (!lista) return QStyledItemDelegate::setEditorData(editor, indice);
    const db::Field* f = modelo_->FieldAt(indice.column());
    if (f && !aba_->EditorCodigoFiscal(f->FieldName()).isEmpty()) {
      // Matches the field's display text against the whole line, so the lines of the list and the
      // display text must be worded alike. Without a match the result is -1 and the first line is
      // shown.
      lista->setCurrentIndex(std::max(0, lista->findText(f->DisplayText())));
      return;
    }
    // A company that is not among the origins gives -1, and the list opens on its first entry.
    lista->setCurrentIndex(std::max(0, lista->findData(f ? static_cast<int>(f->AsInteger()) : 0)));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override {
    auto* lista = qobject_cast<QComboBox*>(editor);
    if (!lista) return QStyledItemDelegate::setModelData(editor, modelo, indice);
    if (const db::Field* f = modelo_->FieldAt(indice.column()); f && !aba_->EditorCodigoFiscal(f->FieldName()).isEmpty()) {
      // The chosen line is passed on as text, not as a code; the field's own text handling must
      // turn it into the stored value.
      modelo->setData(indice, lista->currentText(), Qt::EditRole);
      return;
    }
    // Index -1 means nothing is selected, and the cell then keeps its value.
    if (lista->currentIndex() >= 0) modelo->setData(indice, lista->currentData().toString(), Qt::EditRole);
  }

 private:
  bool DaColuna(const QModelIndex& indice) const {
    const db::Field* f = modelo_->FieldAt(indice.column());
    return f && f->FieldName() == QLatin1String("CODEMP");
  }
  TfrmNotaItensGrade* aba_;
  db::GridModel* modelo_;
};

}  // namespace frmNotaItensProduto
}  // namespace

QList<QPair<int, QString>> TfrmNotaItensGrade::EmpresasDaOrigem() {
  QList<QPair<int, QString>> empresas;
  // An empty list is the signal for the delegate to show a plain cell: the mark must be E, the
  // query open and the row in edit.
  if (MarcaOrigens != QLatin1String("E") || !queOrigFat->Active() || !conv::EmEdicao(*dsetSingle)) return empresas;
  // The loop moves the cursor of the shared query, so the position is kept here and put back after
  // it, unless there was no current record.
  const int atual = queOrigFat->RecNo();
  for (queOrigFat->First(); !queOrigFat->Eof(); queOrigFat->Next()) {
    const int codigo = static_cast<int>(queOrigFat->FieldByName(QStringLiteral("CODEMP")).AsInteger());
    empresas.append({codigo, QString::number(codigo) + QStringLiteral(" - ") +
                                 queOrigFat->FieldByName(QStringLiteral("NOMEFANTASIA")).AsString().trimmed()});
  }
  if (atual > 0) queOrigFat->SetRecNo(atual);
  return empresas;
}

// Returns the object name of the list editor, and an empty string for any column that is not a
// fiscal code. The delegate uses that empty string as its test, so a new fiscal column needs an
// entry here and its lines in ItensCodigoFiscal.
QString TfrmNotaItensGrade::EditorCodigoFiscal(const QString& campo) const {
  if (campo == QLatin1String("CSTIPI")) return QStringLiteral("looCSTIPI");
  if (campo == QLatin1String("CSOSN")) return QStringLiteral("comCSOSN");
  if (campo == QLatin1String("CODANTECIPST")) return QStringLiteral("comCODANTECIPST");
  return {};
}

QStringList TfrmNotaItensGrade::ItensCodigoFiscal(const QString& campo) const {
  QStringList lista;
  if (campo == QLatin1String("CSTIPI")) {
    // The IPI situations differ by direction: movement types C, D and O get the entry list, E, P
    // and V the exit list. Any other type leaves the list empty.
    if (QStringLiteral("CDO").contains(TipMov)) ListaSituacaoIPIEntrada(lista);
    else if (QStringLiteral("EPV").contains(TipMov)) ListaSituacaoIPISaida(lista);
  } else if (campo == QLatin1String("CSOSN")) {
    ListaCSOSN(lista);
  } else if (campo == QLatin1String("CODANTECIPST")) {
    ListaMotivoST(lista);
  }
  return lista;
}

void TfrmNotaItensGrade::LigaEditorEmpresa() {
  // The view does not take ownership of a delegate; the tab given as parent frees it.
  gri1->setItemDelegate(new frmNotaItensProduto::EditorEmpresa(this, modelo));
}

// Picks the first local with free stock in the operation's own order. Locals without an order in
// TGFOSL count as 32000 and so come after those with a lower one; ties go by local code. With
// local 10 at 0 and local 20 at 5 the result is 20; if both were 0 it would be 10, the first row.
void TfrmNotaItensGrade::SugereLocalComEstoque() {
  const int produto = ProdutoAtual();
  const int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
  db::Query q(nullptr, &dsetSingle->Database());
  // Validity compared with a bound date (the server's day).
  q.SQL = {QStringLiteral("SELECT CASE WHEN OSL.ORDEM IS NULL THEN 32000 ELSE OSL.ORDEM END AS ORDEM"),
           QStringLiteral(", EST.CODLOCAL"), QStringLiteral(", (EST.ESTOQUE - EST.RESERVADO) AS ESTOQUE"),
           QStringLiteral("FROM TGFEST EST"),
           QStringLiteral("LEFT JOIN TGFOSL OSL ON OSL.CODTIPOPER = :CODTIPOPER AND OSL.CODLOCAL = EST.CODLOCAL"),
           QStringLiteral("WHERE EST.CODPROD = :CODPROD"),
           QStringLiteral("AND EST.CODEMP in (:CODEMP, :CODEMP1, :CODEMP2)"), QStringLiteral("AND EST.ATIVO = 'S'"),
           QStringLiteral("AND ((:STATUSLOTE = 'N') OR (EST.STATUSLOTE = :STATUSLOTE))"),
           QStringLiteral("AND ((EST.DTVAL IS NULL) OR (EST.DTVAL >= :HOJE))"),
           QStringLiteral("ORDER BY 1, EST.CODLOCAL")};
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetValue(CampoCab("CODTIPOPER").toLongLong());
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(empresa);
  // Stock is looked up in three companies: the item's own and the codes 500 above and below it.
  // For company 501 these are 501, 1001 and 1.
  q.ParamByName(QStringLiteral("CODEMP1")).SetValue(empresa + 500);
  q.ParamByName(QStringLiteral("CODEMP2")).SetValue(empresa - 500);
  const bool statusLote = TfrmNotaItensGrade::DmAtivo() && TfrmNotaItensGrade::DmAtivo()->ChavesDV.ControlaStatusLote && dmProd &&
                          dmProd->UsaStatusLote(produto) == QLatin1String("S");
  // N turns the lot filter off, since the first half of the SQL condition is then true for every
  // row. P keeps just the lots with that status.
  q.ParamByName(QStringLiteral("STATUSLOTE")).SetValue(statusLote ? QStringLiteral("P") : QStringLiteral("N"));
  q.ParamByName(QStringLiteral("HOJE")).SetAsDate(TfrmNotaItensGrade::DmAtivo() ? TfrmNotaItensGrade::DmAtivo()->DataServidor() : TDateTime(0));
  q.Open();
  // Without any stock record the local stays as it is; with records, the first one is the fallback
  // if none has free stock.
  if (q.Eof()) return;
  int local = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
  for (q.First(); !q.Eof(); q.Next())
    if (q.FieldByName(QStringLiteral("ESTOQUE")).AsFloat() > 0) {
      local = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
      break;
    }
  Poe("CODLOCALORIG", local);
}

// Suggests the product group's destination local, for transfers whose product uses locals and
// whose destination column is visible. A group without one leaves the field alone.
void TfrmNotaItensGrade::SugereLocalDestino() {
  try {
    const int produto = ProdutoAtual();
    db::Field* dest = dsetSingle->FindField(QStringLiteral("CODLOCALDEST"));
    if (!EhTransferencia || !Ligado(QStringLiteral("UTILIZALOCAL")) || !dmProd || !dmProd->UsaLocal(produto) || !dest ||
        !dest->Visible)
      return;
    const QVariant local = dsetSingle->Database().SelectValue(
        QStringLiteral("SELECT AD_CODLOCALDEST FROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPOPROD"),
        {{QStringLiteral("CODGRUPOPROD"), db::BoundValue{dmProd->CodGrupoProd(produto)}}});
    if (local.isValid() && !local.isNull()) Poe("CODLOCALDEST", local.toInt());
  } catch (...) {
    // A destination local that cannot be suggested leaves the item as it is.
  }
}

void TfrmNotaItensGrade::InformaDimensoes() {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (!dm) return;
  // The note must allow a change.
  Avisa(ui::MSG_PODE_ALTERAR);
  // Created on first use and then kept, since the raw material price is read from it after the
  // dialog has closed.
  if (!filDimensoesItem) filDimensoesItem = new TfilDimensoes(*dm, pagina_);
  const QString obs = Campo("OBSERVACAO").AsString();
  // The measures live as text in the observation, so the dialog starts from what an earlier entry
  // wrote there. The weight is not read back and starts at 0.
  const TDimensoesItem d = DimensoesDaObservacao(obs);
  double peso = 0, comprimento = d.comprimento, largura = d.largura, espessura = d.espessura;
  const bool editavel = conv::EmEdicao(*dsetSingle);
  if (!filDimensoesItem->InformarDimensoes(ProdutoAtual(), static_cast<int>(Campo("CODLOCALORIG").AsInteger()), peso,
                                           comprimento, largura, espessura, editavel, Campo("CONTROLE").AsString()))
    return;
  // The dialog also opens for a row that is not being edited, just for viewing, and nothing is
  // written back then.
  if (!editavel) return;
  // Only the three measure lines change; whatever else the observation held stays.
  Poe("OBSERVACAO", ObservacaoDasDimensoes({espessura, largura, comprimento}, obs));
  PoeDec("QTDNEG", Decimal::De(peso));
  // The raw material price becomes both unit price and cost, and the weight becomes the quantity.
  // Unless MULTVLRPRC is on, the product sequence skips the price lookup for such products, so
  // these values stay.
  PoeDec("VLRUNIT", num::DecimalDeMoeda(filDimensoesItem->PrecoMateriaPrima()));
  PoeDec("VLRCUS", Dec("VLRUNIT"));
  CalculaTotal(true);
}

// The order of the steps matters. Use is checked before anything else is filled, unit, local and
// control come before the billing company, and the price is looked up after all of these. A null
// product, a row not in edit or a product that cannot be found changes nothing.
void TfrmNotaItensGrade::dsetSingleCODPRODChange(db::Field& campo) {
  if (campo.IsNull() || !conv::EmEdicao(*dsetSingle)) return;
  const int produto = static_cast<int>(campo.AsInteger());
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // 1.
  if (!dm || !dmProd || produto <= 0 || !dmProd->PosicionaProduto(produto)) return;
  const int empCab = static_cast<int>(CampoCab("CODEMP").toLongLong());
  // 2.
  if (!AbaServicos && (MPPrecoItem || MPPrecoPe) && !MPPrecoPe && dmProd->TipLancNota(produto).trimmed() != QLatin1String("Q") &&
      RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(empCab, produto) == QLatin1String("D"))
    fpr::Informa(QString::fromUtf8("Produto deve ser lançado APENAS por quantidade, nesta tela."));
  // 3. and 4.
  Poe("USOPROD", UsoItem());
  // A use that does not belong on this tab shows the message and drops the row, so the steps below
  // never see it.
  if (!ValidaUsoNaAba(true)) {
    dsetSingle->Cancel();
    return;
  }
  // 5.
  {
    // The flag covers this block alone. Setting CODVOL inside it just updates UnidadeM2M3 and goes
    // no further; the company and price steps come after the block, when the flag is off again.
    fpr::Carregando carregando(CarregandoProduto);
    // Tax codes left from the product chosen before must not stay on the row.
    if (!Campo("CODTRIB").IsNull()) {
      Poe("CODTRIB", QVariant());
      Poe("CODANTECIPST", QVariant());
    }
    Poe("CODCFO", 0);
    // Comes before the ReadOnly test on QTDNEG below, which relies on the fields being set for the
    // new product.
    AjustaCamposEditaveis();
    for (const char* c : {"DESCRICAO", "COMPLDESC", "MARCA", "NCM", "CODGRUPOPROD"}) {
      db::Field* f = dsetSingle->FindField(QString::fromLatin1(c));
      // Texts are copied just into columns that exist, are stored and are visible; a calculated
      // field gets its value elsewhere.
      if (!f || f->IsCalculated() || !f->Visible) continue;
      const QString nome = QString::fromLatin1(c);
      const QVariant v = nome == QLatin1String("DESCRICAO")    ? QVariant(dmProd->DescrProd(produto))
                         : nome == QLatin1String("COMPLDESC")  ? QVariant(dmProd->ComplDesc(produto))
                         : nome == QLatin1String("MARCA")      ? QVariant(dmProd->Marca(produto))
                         : nome == QLatin1String("NCM")        ? QVariant(dmProd->NCM(produto))
                                                               : QVariant(dmProd->CodGrupoProd(produto));
      Poe(c, v);
    }
    // The user cannot type a locked quantity, so it needs a value here. With a minimum grouping of
    // 6 and VALIDAAGRUPMIN at S the quantity is 6; without that check, or with a grouping of 0, it
    // is 1.
    if (Campo("QTDNEG").ReadOnly) {
      const double agrup = dmProd->AgrupMin(produto);
      PoeDec("QTDNEG", CampoTOP("VALIDAAGRUPMIN") == QLatin1String("S") && agrup != 0 ? Decimal::De(agrup)
                                                                                     : Decimal::Inteiro(1));
    }
    // The unit.
    QString unidade = dmProd->CodVol(produto);
    // The first match decides the unit: UN for an exchange sale whose product has it, then a unit
    // waiting from outside, then the purchase unit on a purchase. The purchase unit must be
    // registered as an alternative one; otherwise the product's standard unit stays.
    if (EhVenda && NotaTroca && TemUnidadeUN(produto)) {
      unidade = QStringLiteral("UN");
    } else if (!UnidadePendente.trimmed().isEmpty()) {
      unidade = UnidadePendente.trimmed();
    } else if (EhCompra) {
      const QString compra = dmProd->CodVolCompra(produto).trimmed();
      if (!compra.isEmpty() &&
          RegistroDmEst::Instancia().LocalizaVolumeAlternativo(produto, compra, Campo("CONTROLE").AsString()))
        unidade = compra;
    }
    Poe("CODVOL", unidade);
    // The local.
    if (!dmProd->UsaLocal(produto)) Poe("CODLOCALORIG", 0);
    if (Ligado(QStringLiteral("UTILIZALOCAL")) && dmProd->UsaLocal(produto)) {
      bool fim = false;
      const int promo = static_cast<int>(Campo("CODPROMO").AsInteger());
      if (Ligado(QStringLiteral("VORDALINE")) && promo > 0) {
        // The first local of the promotion's list at the item's company.
        db::Query q(nullptr, &dsetSingle->Database());
        q.SQL = {QStringLiteral("SELECT LOC.CODLOCAL, P.LISLOCAL"), QStringLiteral("FROM TGFLOC LOC, TGFPROI P"),
                 QStringLiteral("WHERE LOC.AD_CODEMP = :CODEMP"), QStringLiteral("AND P.CODPROMO = :CODPROMO"),
                 QStringLiteral("AND P.CODPROD = :CODPROD"), QStringLiteral("ORDER BY LOC.CODLOCAL")};
        q.ParamByName(QStringLiteral("CODEMP")).SetValue(Campo("CODEMP").AsInteger());
        q.ParamByName(QStringLiteral("CODPROMO")).SetValue(promo);
        q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
        q.Open();
        int local = 0;
        for (; !q.Eof(); q.Next()) {
          // Both sides are wrapped in commas so that whole codes are compared. Local 1 is not
          // found in ",10,11,", while 10 is. Blanks are removed first because "10, 11" would
          // otherwise hide the 11.
          const QString lista = QLatin1Char(',') + q.FieldByName(QStringLiteral("LISLOCAL")).AsString().remove(QLatin1Char(' ')) +
                                QLatin1Char(',');
          if (lista.contains(QLatin1Char(',') + q.FieldByName(QStringLiteral("CODLOCAL")).AsString() + QLatin1Char(','))) {
            local = static_cast<int>(q.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
            break;
          }
        }
        Poe("CODLOCALORIG", local);
        // A promotion settles the matter: even when none of its locals matched and the result is
        // 0, the fallbacks below are not tried.
        fim = true;
      }
      if (!fim) {
        // A waiting local replaces whatever is there. The sources after it fill just an empty
        // local, in this order: previous item, partner, company, product, user and finally a local
        // with stock.
        if (LocalPendente != 0) Poe("CODLOCALORIG", LocalPendente);
        auto vazio = [this] { return Campo("CODLOCALORIG").AsInteger() == 0; };
        if (vazio() && Ligado(QStringLiteral("REPETELOCALANT")) && LocalAnteriorItem != 0)
          Poe("CODLOCALORIG", LocalAnteriorItem);
        if (vazio() && CampoTOP("SUGERELOCALPARC") == QLatin1String("S")) {
          // A sale asks the sending partner and a purchase the note's partner. For other movements
          // the partner is 0, its lookup is skipped and the company's default comes next.
          const qint64 parc = EhVenda ? CampoCab("CODPARCREMETENTE").toLongLong()
                                      : (EhCompra ? CampoCab("CODPARC").toLongLong() : 0);
          if (parc != 0) {
            const int l = dsetSingle->Database()
                              .SelectValue(QStringLiteral("SELECT CODLOCALPADRAO FROM TGFPAR WHERE CODPARC = :C"),
                                           {{QStringLiteral("C"), db::BoundValue{parc}}})
                              .toInt();
            if (l != 0) Poe("CODLOCALORIG", l);
          }
          // The company's default is used here when SUGERELOCALPARC is S; in the other case
          // dsetSingleCODEMPChange supplies it when the company changes.
          if (vazio()) {
            const int l = LocalPadraoEmpresa(static_cast<int>(Campo("CODEMP").AsInteger()));
            if (l != 0) Poe("CODLOCALORIG", l);
          }
        }
        if (vazio() && dmProd->LocalPadrao(produto) != 0) Poe("CODLOCALORIG", dmProd->LocalPadrao(produto));
        if (vazio() && LocalPadraoUsuario != 0) Poe("CODLOCALORIG", LocalPadraoUsuario);
        if (vazio() && Ligado(QStringLiteral("INFMINLOC"))) SugereLocalComEstoque();
      }
    }
    // The control.
    if (dmProd->TipContEst(produto).trimmed() == QLatin1String("N")) {
      // One blank stands for "no control"; the stock queries compare with that blank, so an empty
      // string would not be the same.
      Poe("CONTROLE", QStringLiteral(" "));
    } else if (ControlePendente != QLatin1String(" ") && !ControlePendente.isEmpty()) {
      Poe("CONTROLE", ControlePendente);
    } else if (Ligado(QStringLiteral("REPETECONTANT")) && Ligado(QStringLiteral("UTILIZACONTROLE"))) {
      Poe("CONTROLE", ControleAnteriorItem);
    }
    // Comes after local and control because the dialog is given both.
    if (dmProd->TemDimensoes(produto)) InformaDimensoes();
  }
  if (!conv::EmEdicao(*dsetSingle)) return;
  // 6.
  DefineEmpresaFaturamento(produto, CampoCab("CODPARC").toLongLong(), TipMov, CampoCab("CODTIPOPER").toLongLong());
  // A product without an OUTRAS origin has had its row cancelled in the call above, and the price
  // must not be written to it.
  if (!conv::EmEdicao(*dsetSingle)) return;
  // 7. The price (with PRECOPORCONT or PRECOPORLOC it comes with the control
  // or the local).
  if (!fpr::PrecoEsperaControleOuLocal(*this)) {
    const valoresItem::TUnidadeItem u = UnidadeItem();
    const bool multiplica = u.alternativa && u.multipVlr != Decimal::Inteiro(1);
    // Four ways to a price: multiplied lookup, plain lookup, or for products with dimensions the
    // dialog's price, multiplied for an alternative unit or else, under VORDALINE without a
    // promotion, reset to VLRCUS.
    if (Ligado(QStringLiteral("MULTVLRPRC"))) {
      fpr::PrecoMultiplicado(*this, u);
    } else if (!dmProd->TemDimensoes(produto)) {
      BuscaPreco();
    } else if (u.alternativa) {
      if (multiplica) {
        // Here just the unit price is multiplied: VLRCUS 15 with multipVlr 2 gives VLRUNIT 30
        // while VLRCUS stays 15, unlike PrecoMultiplicado, which changes both.
        PoeDec("VLRUNIT", (u.multipVlr * Dec("VLRCUS")).Arredonda(CasasComerciais()));
        CalculaTotal(true);
      }
    } else if (Ligado(QStringLiteral("VORDALINE")) && Campo("CODPROMO").AsInteger() == 0 && Dec("VLRCUS") != Dec("VLRUNIT")) {
      PoeDec("VLRUNIT", Dec("VLRCUS"));
      CalculaTotal(true);
    }
  }
  // 8. to 10.
  LimpaImpostos();
  // Replaces the whole observation, with an empty text when the product has no characteristics.
  if (Ligado(QStringLiteral("COPCAROBS")))
    Poe("OBSERVACAO", dsetSingle->Database()
                          .SelectValue(QStringLiteral("SELECT CARACTERISTICAS FROM TGFPRO WHERE CODPROD = :C"),
                                       {{QStringLiteral("C"), db::BoundValue{produto}}})
                          .toString());
  // Runs after the origin local was set, so the group's destination replaces one copied from the
  // origin.
  SugereLocalDestino();
  // 11. The product's measures fill those still 0.
  if (Dec("ALTURA").Zero() || Dec("LARGURA").Zero() || Dec("ESPESSURA").Zero()) {
    db::Query q(nullptr, &dsetSingle->Database());
    q.SQL = {QStringLiteral("SELECT ALTURA, LARGURA, ESPESSURA FROM TGFPRO WHERE CODPROD = :C")};
    q.ParamByName(QStringLiteral("C")).SetValue(produto);
    q.Open();
    if (!q.Eof())
      for (const char* c : {"ALTURA", "LARGURA", "ESPESSURA"})
        if (Dec(c).Zero() && !q.FieldByName(QString::fromLatin1(c)).IsNull())
          PoeDec(c, Decimal::De(q.FieldByName(QString::fromLatin1(c)).AsFloat()));
  }
  // 12. Purity and germination of the lot.
  if (dmProd->InfPureza(produto) == QLatin1String("S")) {
    // The lot is found by the control, so this has to follow the step that sets CONTROLE. Without
    // a stock record both percentages stay as they were.
    db::Query q(nullptr, &dsetSingle->Database());
    q.SQL = {QStringLiteral("SELECT PERCPUREZA, PERCGERMIN FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE")};
    q.ParamByName(QStringLiteral("CODPROD")).SetValue(produto);
    q.ParamByName(QStringLiteral("CONTROLE")).SetValue(Campo("CONTROLE").AsString());
    q.Open();
    if (!q.Eof()) {
      PoeDec("PERCPUREZA", Decimal::De(q.FieldByName(QStringLiteral("PERCPUREZA")).AsFloat()));
      PoeDec("PERCGERMIN", Decimal::De(q.FieldByName(QStringLiteral("PERCGERMIN")).AsFloat()));
    }
  }
  // 13. The suggested quantity (only a registered routine runs).
  if (TemQtdSugerida && CampoCab("TIPMOV") == QLatin1String("J") && !rotinaQtdSugerida_.isEmpty()) {
    db::StoredProc stp(nullptr, &dsetSingle->Database());
    stp.StoredProcName = rotinaQtdSugerida_;
    stp.ParamByName(QStringLiteral("P_CODPROD")).SetValue(produto);
    stp.ParamByName(QStringLiteral("P_CODEMP")).SetValue(Campo("CODEMP").AsInteger());
    stp.ParamByName(QStringLiteral("P_CODLOCAL")).SetValue(0);
    stp.ParamByName(QStringLiteral("P_CONTROLE")).SetValue(QStringLiteral(" "));
    stp.ExecProc();
    // Rounded before the test, so a suggestion such as 0.004 with two quantity decimals becomes 0
    // and is not written.
    const Decimal sugerida = Decimal::De(stp.ParamByName(QStringLiteral("P_QTDESUGE")).AsFloat()).Arredonda(DecQtd());
    if (sugerida > Decimal()) PoeDec("AD_QTDSUGCOM", sugerida);
  }
}

// ---- local, control, unit, use and company --------------------------------------------------------

bool TfrmNotaItensGrade::CustoPorLocal() {
  // The first letter of USARPRECOCUSTO decides, and it must be E, G, M, R or V. The empty test
  // comes before at(0), which may not be called on an empty string.
  const QString usar = CampoTOP("USARPRECOCUSTO");
  return Ligado(QStringLiteral("CUSTOPORLOC")) && !usar.isEmpty() && QStringLiteral("EGMRV").contains(usar.at(0));
}

// The same rule as for the local, under CUSTOPORCONT; a control typed later then triggers a new
// price lookup.
bool TfrmNotaItensGrade::CustoPorControle() {
  const QString usar = CampoTOP("USARPRECOCUSTO");
  return Ligado(QStringLiteral("CUSTOPORCONT")) && !usar.isEmpty() && QStringLiteral("EGMRV").contains(usar.at(0));
}

void TfrmNotaItensGrade::dsetSingleCODLOCALORIGChange(db::Field& campo) {
  if (campo.IsNull()) return;
  const int novo = static_cast<int>(campo.AsInteger());
  // 1. A promotion's local given back.
  if (LocalAnterior != 0 && LocalAnterior != novo && conv::EmEdicao(*dsetSingle) && TPV("DESCPROM") != QLatin1String("N") &&
      EhVenda && dmDescontoItens && dmDescontoItens->ExisteDesconto() && !AplicaDescontoTabelaParceiro()) {
    // Undoes the change and sends the new local through the text rule, which decides whether the
    // promotion allows it. Going from 10 to 20, the field returns to 10 and "20" is tried.
    // LocalAnterior is zeroed first so that writing 20 does not enter this branch again, and the
    // rest is left to that write.
    const int anterior = LocalAnterior;
    PoeSemEvento("CODLOCALORIG", anterior);
    LocalAnterior = 0;
    dsetSingleCODLOCALORIGSetText(campo, QString::number(novo));
    return;
  }
  // 2. The destination local of a transfer between companies.
  if (EhTransferencia && dsetSingle->FindField(QStringLiteral("CODLOCALDEST")) && !Campo("CODLOCALDEST").ReadOnly &&
      CampoCab("CODEMP") != CampoCab("CODEMPNEGOC"))
    Poe("CODLOCALDEST", Ligado(QStringLiteral("REPETELOCALANT")) && LocalDestAnteriorItem != 0 ? LocalDestAnteriorItem
                                                                                             : novo);
  // 3. to 5.
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  // The local affects the price just under these settings; otherwise a change of local must not
  // replace the price on the row.
  const bool seguePreco = (dm && dm->ChavesDV.RegraTabela == 6) || Ligado(QStringLiteral("PRECOPORLOC")) ||
                          CustoPorLocal() || Ligado(QStringLiteral("VORDALINE"));
  if (!seguePreco) return;
  // An existing item of movement D that already has a price keeps it; a new row or a zero price is
  // still looked up.
  if (dsetSingle->State() == db::DataSetState::Edit && CampoCab("TIPMOV") == QLatin1String("D") && !Dec("VLRUNIT").Zero())
    return;
  BuscaPreco();
}

void TfrmNotaItensGrade::dsetSingleCODLOCALORIGSetText(db::Field& campo, const QString& texto) {
  auto grava = [&] {
    const QString t = texto.trimmed();
    // The local may be locked for typing and still has to be written here, so ReadOnly is lifted
    // for the write and put back on both paths, also when the write fails.
    const bool ro = campo.ReadOnly;
    campo.ReadOnly = false;
    try {
      if (t.isEmpty())
        campo.Clear();
      else
        campo.SetValue(QString(t).remove(QLatin1Char('.')).toInt());
    } catch (...) {
      campo.ReadOnly = ro;
      throw;
    }
    campo.ReadOnly = ro;
  };
  const QString descProm = TPV("DESCPROM");
  // With VORDALINE the promotion is chosen through CODPROMO, so the local is stored without asking
  // the discount rules.
  if (Ligado(QStringLiteral("VORDALINE")) && EhVenda && descProm != QLatin1String("N")) {
    grava();
  } else if (EhVenda && descProm != QLatin1String("N") && dmDescontoItens && dmDescontoItens->ExisteDesconto() &&
             !AplicaDescontoTabelaParceiro()) {
    int empresa = static_cast<int>(Campo("CODEMP").AsInteger());
    if (empresa == 0) empresa = static_cast<int>(CampoCab("CODEMP").toLongLong());
    const int produto = ProdutoAtual();
    const TDateTime dtNeg = Cabecalho->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
    // Starts from the local still on the row, not from the typed one, since the rules must tell
    // whether the current local belongs to a promotion.
    int localRegra = static_cast<int>(campo.AsInteger());
    const int promocao = dmDescontoItens->PromocaoAplicavel(static_cast<int>(CampoCab("CODPARC").toLongLong()), produto,
                                                            static_cast<int>(CampoCab("CODVEND").toLongLong()), true,
                                                            localRegra, empresa, dtNeg);
    Poe("NUPROMOCAO", promocao != 0 ? QVariant(promocao) : QVariant());
    double taxa = 0;
    if (!ParamComerciais.UsaDescGrdCar && promocao != 0) {
      int localQtd = 0;
      const TDateTime dhTipVenda = Cabecalho->FindField(QStringLiteral("DHTIPVENDA"))
                                       ? Cabecalho->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime()
                                       : 0;
      if (dmDescontoItens->DescontoPorQuantidade(promocao, static_cast<int>(CampoCab("CODTIPVENDA").toLongLong()),
                                                 dhTipVenda, CodTabItem(), Campo("QTDNEG").AsFloat(), true, taxa,
                                                 localQtd)) {
        localRegra = localQtd;
      } else {
        // Set back to the row's local before the second rule is asked, because the promotion
        // lookup above worked on the same variable. The percentage rule is used just when no
        // quantity discount applied.
        localRegra = static_cast<int>(campo.AsInteger());
        taxa = dmDescontoItens->PercentualDesconto(static_cast<int>(CampoCab("CODPARC").toLongLong()), produto,
                                                   static_cast<int>(CampoCab("CODVEND").toLongLong()), true, localRegra,
                                                   Campo("VLRUNIT").AsFloat(), empresa, dtNeg);
      }
    }
    // A discount tied to a local protects that local. If the rule names 10 and the row is on 10,
    // the change is refused with a message; if the row is on 7, or there is no rate or no local,
    // the typed one is stored.
    if (taxa != 0 && localRegra != 0) {
      if (campo.AsInteger() != localRegra)
        grava();
      else
        fpr::Informa(QString::fromUtf8("Este local é de promoção não pode ser alterado."));
    } else {
      grava();
    }
    // Without a rate the promotion found above gives nothing, so its number must not stay on the
    // item.
    if (taxa == 0 && !Campo("NUPROMOCAO").IsNull()) Poe("NUPROMOCAO", QVariant());
  } else {
    grava();
  }
  // The promotion stays editable just under VORDALINE, on movement P or V, with a promotion
  // already on the row.
  SomenteLeitura("CODPROMO", !(Ligado(QStringLiteral("VORDALINE")) &&
                               (TipMov == QLatin1Char('P') || TipMov == QLatin1Char('V')) &&
                               Campo("CODPROMO").AsInteger() != 0));
  LocalAnterior = 0;
}

void TfrmNotaItensGrade::dsetSingleCODLOCALORIGGetText(const db::Field& campo, QString& texto, bool) {
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (campo.IsNull()) {
    texto.clear();
    return;
  }
  // The mask is for display; the stored value stays a plain number, and the text rule takes the
  // dots off again on entry.
  texto = dm && !dm->HierLocal.Mascara.isEmpty()
              ? FormataCodigoHierarquico(campo.AsInteger(), dm->HierLocal.Largura, dm->HierLocal.Mascara)
              : campo.AsString();
}

void TfrmNotaItensGrade::dsetSingleCONTROLEChange(db::Field& campo) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  if (EhTransferencia && dsetSingle->FindField(QStringLiteral("CONTROLEDEST")) && !Campo("CONTROLEDEST").ReadOnly)
    Poe("CONTROLEDEST", campo.AsString());
  // A blank control cannot find a price of its own, so the lookup waits until something is typed.
  if (!campo.AsString().trimmed().isEmpty() && (Ligado(QStringLiteral("PRECOPORCONT")) || CustoPorControle()))
    BuscaPreco();
  TDmTSI* dm = TfrmNotaItensGrade::DmAtivo();
  if (!campo.AsString().isEmpty() && dm) {
    QStringList lista;
    dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveLayout(), lista);
    // The saved layout setting must match a whole line of the list, so "LevarEstQtd=S" has to
    // stand alone on it.
    if (lista.contains(QStringLiteral("LevarEstQtd=S"))) TrazEstoqueDoLote();
  }
}

void TfrmNotaItensGrade::TrazEstoqueDoLote() {
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT ESTOQUE, RESERVADO, CONTROLE"), QStringLiteral("FROM TGFEST"),
           QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CODEMP = :CODEMP"),
           QStringLiteral("AND CODLOCAL = :CODLOCAL"), QStringLiteral("AND CONTROLE <> ' '"),
           QStringLiteral("AND ESTOQUE - RESERVADO > 0"), QStringLiteral("AND ATIVO = 'S'"),
           QStringLiteral("ORDER BY DTVAL")};
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoAtual());
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(Campo("CODEMP").AsInteger());
  q.ParamByName(QStringLiteral("CODLOCAL")).SetValue(Campo("CODLOCALORIG").AsInteger());
  q.Open();
  // The control is compared here and not in the SQL, and must be exactly equal. With stock 50 and
  // reserved 12 the quantity becomes 38. Rows come by expiry date, so the first match in that
  // order counts; without a match the quantity is not touched.
  for (; !q.Eof(); q.Next())
    if (q.FieldByName(QStringLiteral("CONTROLE")).AsString() == Campo("CONTROLE").AsString()) {
      PoeDec("QTDNEG", Decimal::De(q.FieldByName(QStringLiteral("ESTOQUE")).AsFloat()) -
                           Decimal::De(q.FieldByName(QStringLiteral("RESERVADO")).AsFloat()));
      CalculaTotal(true);
      return;
    }
}

void TfrmNotaItensGrade::dsetSingleCODVOLChange(db::Field& campo) {
  if (PreenchendoLocal) return;
  const QString unidade = campo.AsString().trimmed();
  // Set before the checks below, so the mark is also right while a product is being loaded, when
  // the handler stops right after it.
  UnidadeM2M3 = !unidade.isEmpty() && (unidade == Texto(QStringLiteral("UNIDALTERNM3")).trimmed() ||
                                       unidade == Texto(QStringLiteral("UNIDALTERNM2")).trimmed());
  if (CarregandoProduto || !conv::EmEdicao(*dsetSingle)) return;
  // Leaves the whole handler, so the quantity check and the volume are skipped too until the
  // control or local is there.
  if (fpr::PrecoEsperaControleOuLocal(*this)) return;
  const int produto = ProdutoAtual();
  const valoresItem::TUnidadeItem u = UnidadeItem();
  const bool multiplica = u.alternativa && u.multipVlr != Decimal::Inteiro(1);
  // 3. The price of the unit.
  if (Ligado(QStringLiteral("MULTVLRPRC"))) {
    fpr::PrecoMultiplicado(*this, u);
  } else if (!Dec("VLRCUS").Zero()) {
    // VLRCUS is the price of the standard unit: an alternative unit multiplies it, and going back
    // to the standard unit restores it. With a cost of 0 there is no base, so the unit price is
    // left alone.
    if (multiplica) {
      PoeDec("VLRUNIT", (u.multipVlr * Dec("VLRCUS")).Arredonda(CasasComerciais()));
      CalculaTotal(true);
    } else if (!u.alternativa && Dec("VLRUNIT") != Dec("VLRCUS")) {
      PoeDec("VLRUNIT", Dec("VLRCUS"));
      CalculaTotal(true);
    }
  }
  // 4. A quantity that is no whole count of the new unit starts again.
  const Decimal qtd = Dec("QTDNEG");
  // For a paint kit any change of unit empties the quantity; other items lose it just when it does
  // not fit the new unit.
  if (KitTinta) {
    if (!qtd.Zero()) {
      PoeDec("QTDNEG", Decimal());
      PoeDec("VLRTOT", Decimal());
    }
  } else if (!qtd.Zero() && !valoresItem::QuantidadeCabeNaUnidade(qtd, u, DecQtd())) {
    PoeDec("QTDNEG", Decimal());
    PoeDec("VLRTOT", Decimal());
  }
  // 5. The volume.
  if (dsetSingle->FindField(QStringLiteral("M3")) && dmProd && produto > 0) {
    // Read again because the step above may have set it to 0, which must make the volume 0 as
    // well.
    const Decimal q = Dec("QTDNEG");
    // For an m2 or m3 unit the quantity is multiplied as it stands, so m3 0.5 with 4 gives 2;
    // other alternative units are first converted to a count of that unit. The standard unit uses
    // the product's own volume.
    if (u.alternativa)
      PoeDec("M3", u.m3 * (UnidadeM2M3 ? q : valoresItem::QtdParaUnidadeItem(q, u, CasasComerciais())));
    else
      PoeDec("M3", Decimal::De(dmProd->M3(produto)) * q);
  }
}

void TfrmNotaItensGrade::dsetSingleCODEMPChange(db::Field& campo) {
  if (!conv::EmEdicao(*dsetSingle)) return;
  BuscaPreco();
  // A local already chosen is kept when the company changes. Under SUGERELOCALPARC the partner's
  // local goes first, and that choice is made in the product sequence.
  if (Campo("CODLOCALORIG").AsInteger() == 0 && CampoTOP("SUGERELOCALPARC") != QLatin1String("S")) {
    const int local = LocalPadraoEmpresa(static_cast<int>(campo.AsInteger()));
    if (local > 0) Poe("CODLOCALORIG", local);
  }
}

// Any code other than F and B shows as "Sem separação", so the text alone cannot give the code
// back; dsetSingleUSOPRODSetText works it out again with UsoItem.
void TfrmNotaItensGrade::dsetSingleUSOPRODGetText(const db::Field& campo, QString& texto, bool) {
  const QString v = campo.AsString().trimmed();
  texto = v == QLatin1String("F")   ? QStringLiteral("Separar na mesma empresa")
          : v == QLatin1String("B") ? QStringLiteral("Separar em outra empresa")
                                    : QString::fromUtf8("Sem separação");
}

// Accepts the three display texts or a bare code. All checks run before the field is written, so a
// refused use raises an exception and leaves the row as it was.
void TfrmNotaItensGrade::dsetSingleUSOPRODSetText(db::Field& campo, const QString& texto) {
  const QString t = texto.trimmed();
  QString uso;
  if (t == QLatin1String("Separar na mesma empresa") || t == QLatin1String("Separar em outra empresa")) {
    if (!Dec("VLRDESC").Zero()) throw Exception(QString::fromUtf8("Desconto não pode ser usado com Brinde."));
    uso = t.endsWith(QLatin1String("mesma empresa")) ? QStringLiteral("F") : QStringLiteral("B");
  } else if (t == QString::fromUtf8("Sem separação")) {
    uso = UsoItem();
  } else {
    uso = t;
  }
  const QString atual = campo.AsString().trimmed();
  // For an existing item the new use is compared with the one stored in the database, not with the
  // row, so setting the stored value again is allowed. A newly inserted row has nothing to compare
  // with.
  if (dsetSingle->State() == db::DataSetState::Edit) {
    const QVariant gravado = dsetSingle->Database().SelectValue(
        QStringLiteral("SELECT USOPROD FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
         {QStringLiteral("SEQUENCIA"), db::BoundValue{Campo("SEQUENCIA").AsInteger()}}});
    if (gravado.isValid() && gravado.toString().trimmed() != uso)
      throw Exception(QString::fromUtf8("Uso não pode ser alterado."));
  }
  const bool brinde = uso == QLatin1String("F") || uso == QLatin1String("B");
  // Looks at the note's other items of the same product, leaving this one out by its sequence. A
  // normal R beside a gift F is accepted; a second F is a repetition, and a B beside the F is a
  // second kind of gift.
  if (campo.Visible) {
    db::Query q(nullptr, &dsetSingle->Database());
    q.SQL = {QStringLiteral("SELECT USOPROD"), QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
             QStringLiteral("AND CODPROD = :CODPROD"), QStringLiteral("AND SEQUENCIA <> :SEQUENCIA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
    q.ParamByName(QStringLiteral("CODPROD")).SetValue(ProdutoAtual());
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(Campo("SEQUENCIA").AsInteger());
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const QString outro = q.FieldByName(QStringLiteral("USOPROD")).AsString().trimmed();
      if (outro == uso) throw Exception(QString::fromUtf8("Uso não pode ser repetido."));
      if (brinde && (outro == QLatin1String("F") || outro == QLatin1String("B")))
        throw Exception(QString::fromUtf8("Não pode usar dois tipos de brinde."));
    }
  }
  // The bonus discount belongs to gifts, so it is cleared when the item leaves F or B for a normal
  // use. A change between F and B keeps it.
  if (!brinde && (atual == QLatin1String("F") || atual == QLatin1String("B"))) PoeDec("VLRDESCBONIF", Decimal());
  Poe("USOPROD", uso, false);
}

void TfrmNotaItensGrade::DefineClassificacaoICMS(const QString& classificacao) {
  // The same classification again must not raise CFOPAlterado, which would mark a change that did
  // not happen. The flag is just set here and not taken back.
  if (classificacao == ClassifICMS) return;
  ClassifICMS = classificacao;
  CFOPAlterado = true;
}
