// The checks and steps the header's confirmation runs on each item tab at
// once: the dry run of the store check on every raw material, the
// item-by-item tax conference a purchase TOP demands, the
// critical-date restriction of a sales order and the labels of an entry
// note. Each walk reads the tab from its first row
// (the header calls it with the tab wherever the user left it) with the
// grid frozen, and puts the tab back on the row it was on, also when it
// refuses.
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "base/report/frmEtiquetaSelPro.h"
#include "base/report/frmEtiquetasPro.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmNotaItensConfirmacao {

// Walks every row of the item list from the first; the list's position and
// its controls come back at the end of the scope.
class Caminhada {
 public:
  explicit Caminhada(db::DataSet& d) : d_(d), linha_(d.RecNo()) { d_.DisableControls(); }
  ~Caminhada() {
    try {
      if (linha_ > 0 && d_.Active() && !d_.IsEmpty()) d_.SetRecNo(linha_);
    } catch (...) {
    }
    d_.EnableControls();
  }
  Caminhada(const Caminhada&) = delete;
  Caminhada& operator=(const Caminhada&) = delete;

 private:
  db::DataSet& d_;
  int linha_;
};

}  // namespace frmNotaItensConfirmacao
}  // namespace

void TfrmNotaItensGrade::ValidaMateriasPrimasNota() {
  // On the products tab: every item whose product is made of raw materials
  // (own use "D") has its raw materials checked by the raw-material tab.
  if (!ItensMP || !dsetSingle->Active() || dsetSingle->IsEmpty()) return;
  db::DataSet& itens = *dsetSingle;
  frmNotaItensConfirmacao::Caminhada caminhada(itens);
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const int produto = ProdutoAtual();
    if (!dmProd || dmProd->UsoProd(produto).trimmed() != QLatin1String("D")) continue;
    ItensMP->ValidaItensMateriaPrima();
  }
}

void TfrmNotaItensGrade::ValidaItensMateriaPrima() {
  // The store check of each raw material of the parent's current item, as
  // a dry run: the row is put in edit, checked and cancelled, and whatever
  // the check wrote or locked in the item's on-line transaction is undone
  // every time, so nothing changes even when every check passes.
  db::DataSet& ds = *dsetSingle;
  const db::DataSetEvent aposCancelar = ds.AfterCancel;
  ds.AfterCancel = nullptr;
  ds.DisableControls();
  const auto volta = qScopeGuard([&ds, aposCancelar] {
    ds.AfterCancel = aposCancelar;
    ds.EnableControls();
  });
  AtualizaItens();
  if (!ds.Active()) return;
  auto desfaz = [this, &ds] {
    if (transacaoItem_.Valid()) {
      const db::TransactionTicket t = transacaoItem_;
      transacaoItem_ = {};
      dsetSingle->Database().Rollback(t);
    }
    GravacaoIniciouTransacao = false;
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
  };
  for (ds.First(); !ds.Eof(); ds.Next()) {
    ds.Edit();
    try {
      AntesDeGravar();
    } catch (...) {
      const QString descricao = DescricaoProduto(ProdutoAtual());
      desfaz();
      ui::ShowMessage(QStringLiteral("MP: ") + descricao);
      throw;
    }
    desfaz();
  }
}

void TfrmNotaItensGrade::VerificaConferenciaImpostos() {
  // Purchase notes whose TOP demands the tax or the CFOP conference: the
  // engine's rule over this tab's items.
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  regrasConfirmacao::ValidaConferenciaImpostosItens(*dm, CampoCab("NUNOTA").toLongLong(), CampoCab("TIPMOV"),
                                                    CampoTOP("CONFIMPOSTO"), CampoTOP("CONFCFOP"),
                                                    [this] { return regrasConfirmacao::ItensDaLista(dsetSingle); });
}

void TfrmNotaItensGrade::ValidaDataCritica() {
  // Sales orders under the critical-date restriction: the engine's rule over
  // this tab's items.
  TDmTSI* dm = DmAtivo();
  if (!dm) return;
  regrasConfirmacao::ValidaDataCritica(*dm, CampoCab("NUNOTA").toLongLong(), CampoCab("TIPMOV"),
                                       CampoCab("RETDATACRITICA"),
                                       [this] { return regrasConfirmacao::ItensDaLista(dsetSingle); });
}

void TfrmNotaItensGrade::ImprimeEtiquetasConfirmacao() {
  namespace c = frmNotaItensConfirmacao;
  // Entry TOPs that print the products' labels when the note is confirmed.
  if (CampoTOP("ATUALEST") != QLatin1String("E") || CampoTOP("IMPETIQCONFIR") != QLatin1String("S")) return;
  TDmTSI* dm = DmAtivo();
  const qint64 nuNota = CampoCab("NUNOTA").toLongLong();
  db::DataSet& itens = *dsetSingle;
  if (!dm || nuNota <= 0 || !itens.Active()) return;
  // 1. Barcodes or references of the products, by the TOP's EAN-13 mode.
  const QString ean = CampoTOP("TIPCALCEAN13").left(1).toUpper();
  if (ean == QLatin1String("E")) {
    c::Caminhada caminhada(itens);
    itens.First();
    dm->GeraEAN13Produtos(itens, true);
  } else if (ean == QLatin1String("R") && !itens.IsEmpty()) {
    c::Caminhada caminhada(itens);
    for (itens.First(); !itens.Eof(); itens.Next()) {
      const qint64 codProd = itens.FieldByName(QStringLiteral("CODPROD")).AsInteger();
      const QList<QPair<QString, db::BoundValue>> produto{{QStringLiteral("CODPROD"), db::BoundValue{codProd}}};
      const QString referencia =
          dm->dba.SelectValue(QStringLiteral("SELECT REFERENCIA FROM TGFPRO WHERE CODPROD = :CODPROD"), produto)
              .toString();
      if (!referencia.trimmed().isEmpty()) continue;
      dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPRO SET REFERENCIA = :REFERENCIA WHERE CODPROD = :CODPROD"),
                      {{QStringLiteral("REFERENCIA"), db::BoundValue{dm->GeraEAN13(codProd)}},
                       {QStringLiteral("CODPROD"), db::BoundValue{codProd}}});
    }
  }
  // 2. The label model.
  const qint64 modelo = CampoTOP("MODETQIMPCAF").toLongLong();
  const QVariant tipo = dm->dba.SelectValue(QStringLiteral("SELECT TIPO FROM TSIIMP WHERE CODREL = :CODREL"),
                                            {{QStringLiteral("CODREL"), db::BoundValue{modelo}}});
  if (!tipo.isValid() || tipo.isNull()) throw Exception(QStringLiteral(" Modelo de Etiqueta não identificado."));
  const QString tipoModelo = tipo.toString().trimmed();
  if (tipoModelo != QLatin1String("ETQSELPRO") && tipoModelo != QLatin1String("ETQPRODUT"))
    throw Exception(QStringLiteral(" Modelo de Etiqueta não é o esperado."));
  // 3. and 4. The label window of the model, locked on it.
  auto travaModelo = [modelo](TfilEtiqueta& janela) {
    janela.pesModelo->setText(QString::number(modelo));
    janela.pesModelo->setEnabled(false);
    janela.pesModelo->setStyleSheet(QStringLiteral("background-color: lightgray;"));
    if (janela.btnEditarModelo) janela.btnEditarModelo->setEnabled(false);
    janela.spiQtd->setEnabled(false);
    janela.spiQtd->setStyleSheet(QStringLiteral("background-color: lightgray;"));
  };
  if (tipoModelo == QLatin1String("ETQSELPRO")) {
    TfrmEtiquetaSelPro janela(pagina_);
    travaModelo(janela);
    if (janela.chkQtdNeg) janela.chkQtdNeg->setEnabled(false);
    janela.MostraNotas(QStringLiteral("(") + QString::number(nuNota) + QStringLiteral(")"));
    return;
  }
  TfrmEtiquetasPro janela(pagina_);
  travaModelo(janela);
  for (QCheckBox* caixa : {janela.chkQtdEstoque, janela.chkTodosProdutos, janela.chkTodosEstoque}) {
    caixa->setChecked(false);
    caixa->setEnabled(false);
  }
  for (QLineEdit* edit : {janela.ediComplemento, janela.ediControle}) {
    edit->clear();
    edit->setEnabled(false);
    edit->setStyleSheet(QStringLiteral("background-color: lightgray;"));
  }
  janela.pesEmpresa->setText(QString());
  janela.pesEmpresa->setEnabled(false);
  janela.pesUnidade->setText(QString());
  janela.pesUnidade->setEnabled(false);
  if (itens.IsEmpty()) return;
  db::Query produto(nullptr, &dm->dba);
  produto.SQL = {QStringLiteral("SELECT * FROM TGFPRO WHERE CODPROD = :CODPROD")};
  db::Query estoque(nullptr, &dm->dba);
  estoque.SQL = {QStringLiteral("SELECT CODPROD, CODEMP, CODLOCAL, CONTROLE, ESTOQUE, RESERVADO, ESTMIN, ESTMAX,"
                                " CODBARRA, ATIVO, DTVAL, TIPO, CODPARC FROM TGFEST WHERE CODPROD = :CODPROD"
                                " ORDER BY CODEMP, CODLOCAL, CONTROLE")};
  c::Caminhada caminhada(itens);
  bool primeiro = true;
  for (itens.First(); !itens.Eof(); itens.Next()) {
    const qint64 codProd = itens.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    for (db::Query* q : {&produto, &estoque}) {
      q->Close();
      q->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      q->Open();
    }
    janela.spiQtd->setValue(static_cast<int>(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat()));
    if (primeiro) {
      // The first item shows the window, where the user prints.
      janela.MostraProdutos(produto, estoque);
      primeiro = false;
    } else {
      janela.CarregaProdutos(produto, estoque);
      janela.btnOKClick(false);
      janela.LiberaDados();
    }
  }
}
