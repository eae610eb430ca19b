#include "commercial/noteitems/frmNotaItensGrade.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/rotinas.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/ui/Mensagens.h"

TfrmNotaItensGrade::TfrmNotaItensGrade(TTipoAba tipo, QWidget* pagina) : TfrmNotaItens(tipo, pagina), pagina_(pagina) {
  qryItens = new db::Query(this);
  qryItens->setObjectName(QStringLiteral("qryItens"));
  // The columns in the grid's order: the product with its description, the
  // quantities and values, the local and control, the executor, then the
  // keys (the note's number hidden).
  qryItens->SQL = {QStringLiteral("SELECT I.CODPROD, PRO.DESCRPROD AS DESCRICAO, I.QTDNEG, I.VLRUNIT, I.VLRTOT,"),
                   QStringLiteral("       I.VLRDESC, I.CODLOCALORIG, I.CONTROLE, I.CODEXEC, I.CODEMP, I.SEQUENCIA,"),
                   QStringLiteral("       I.NUNOTA"),
                   QStringLiteral("FROM TGFITE I"),
                   QStringLiteral("LEFT JOIN TGFPRO PRO ON PRO.CODPROD = I.CODPROD"),
                   QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
                   QStringLiteral("ORDER BY I.SEQUENCIA")};
  updItens = new db::UpdateSQL(this);
  updItens->setObjectName(QStringLiteral("updItens"));
  updItens->InsertSQL = {
      QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT,"),
      QStringLiteral("  VLRTOT, VLRDESC, CODEXEC)"),
      QStringLiteral("VALUES (:NUNOTA, :SEQUENCIA, :CODEMP, :CODPROD, :CODLOCALORIG, :CONTROLE, :QTDNEG, :VLRUNIT,"),
      QStringLiteral("  :VLRTOT, :VLRDESC, :CODEXEC)")};
  updItens->ModifySQL = {
      QStringLiteral("UPDATE TGFITE SET CODPROD = :CODPROD, CODLOCALORIG = :CODLOCALORIG, CONTROLE = :CONTROLE,"),
      QStringLiteral("  QTDNEG = :QTDNEG, VLRUNIT = :VLRUNIT, VLRTOT = :VLRTOT, VLRDESC = :VLRDESC, CODEXEC = :CODEXEC"),
      QStringLiteral("WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA")};
  updItens->DeleteSQL = {QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA")};
  qryItens->UpdateObject = updItens;

  // Every change is offered to the header first; a refusal aborts it.
  qryItens->BeforeEdit = [this](db::DataSet&) { Avisa(ui::MSG_PODE_ALTERAR); };
  qryItens->BeforeInsert = [this](db::DataSet&) { Avisa(ui::MSG_PODE_ALTERAR); };
  qryItens->BeforeDelete = [this](db::DataSet&) { Avisa(ui::MSG_PODE_ALTERAR); };
  qryItens->AfterPost = [this](db::DataSet&) {
    if (!recalculando_) Avisa(ui::MSG_ITENS_ALTERADOS);
  };
  qryItens->AfterDelete = [this](db::DataSet&) { Avisa(ui::MSG_ITENS_ALTERADOS); };
  qryItens->OnFieldsDefined = [this](db::DataSet& ds) {
    auto total = [this](db::Field&) { CalculaTotal(); };
    ds.FieldByName(QStringLiteral("QTDNEG")).OnChange = total;
    ds.FieldByName(QStringLiteral("VLRUNIT")).OnChange = total;
    ds.FieldByName(QStringLiteral("CODPROD")).OnChange = [this](db::Field&) { MostraDescricao(); };
    for (const char* chave : {"NUNOTA", "SEQUENCIA", "CODEMP", "DESCRICAO"})
      ds.FieldByName(QString::fromLatin1(chave)).ReadOnly = true;
    // The captions of the item fields; amounts and quantities with their
    // two decimals.
    static const char* const rotulos[][2] = {
        {"CODPROD", "Produto"},       {"DESCRICAO", "Descrição"},  {"QTDNEG", "Quantidade"},
        {"VLRUNIT", "Valor Unitário"}, {"VLRTOT", "QTD x VLR"},     {"VLRDESC", "Desconto"},
        {"CODLOCALORIG", "Local"},    {"CONTROLE", "Controle"},    {"CODEXEC", "Executante"},
        {"CODEMP", "Cód.Empresa"},    {"SEQUENCIA", "Sequência"},  {"NUNOTA", "Número Único"}};
    for (const auto& r : rotulos) ds.FieldByName(QString::fromLatin1(r[0])).DisplayLabel = QString::fromUtf8(r[1]);
    for (const char* valor : {"QTDNEG", "VLRUNIT", "VLRTOT", "VLRDESC"})
      ds.FieldByName(QString::fromLatin1(valor)).DisplayFormat = QStringLiteral("###,##0.00");
    ds.FieldByName(QStringLiteral("NUNOTA")).Visible = false;
  };
  // A new item belongs to the note and its company, after the last one.
  qryItens->OnNewRecord = [this](db::DataSet& ds) {
    db::Query q(nullptr, &qryItens->Database());
    q.SQL = {QStringLiteral("SELECT C.CODEMP, (SELECT COALESCE(MAX(I.SEQUENCIA), 0) FROM TGFITE I WHERE I.NUNOTA = C.NUNOTA)"),
             QStringLiteral("  AS ULTIMA FROM TGFCAB C WHERE C.NUNOTA = :NUNOTA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
    q.Open();
    qint64 ultima = q.Eof() ? 0 : q.FieldByName(QStringLiteral("ULTIMA")).AsInteger();
    // The key fields are read-only to the user, not to the sub-form.
    auto atribui = [&ds](const char* nome, const QVariant& valor) {
      db::Field& f = ds.FieldByName(QString::fromLatin1(nome));
      f.ReadOnly = false;
      f.SetValue(valor);
      f.ReadOnly = true;
    };
    atribui("NUNOTA", NuNota());
    atribui("SEQUENCIA", ultima + 1);
    if (!q.Eof()) atribui("CODEMP", q.FieldByName(QStringLiteral("CODEMP")).Value());
    ds.FieldByName(QStringLiteral("CODLOCALORIG")).SetValue(0);
    ds.FieldByName(QStringLiteral("CONTROLE")).SetValue(QStringLiteral(" "));
    ds.FieldByName(QStringLiteral("QTDNEG")).SetValue(0.0);
    ds.FieldByName(QStringLiteral("VLRUNIT")).SetValue(0.0);
    ds.FieldByName(QStringLiteral("VLRTOT")).SetValue(0.0);
    ds.FieldByName(QStringLiteral("VLRDESC")).SetValue(0.0);
  };

  modelo = new db::GridModel(qryItens, this);
  grdItens = new QTableView(pagina);
  grade_ = grdItens;
  grdItens->setObjectName(QStringLiteral("grdItens"));
  grdItens->setModel(modelo);
  grdItens->installEventFilter(this);
  if (pagina) {
    auto* layout = pagina->layout() ? pagina->layout() : new QVBoxLayout(pagina);
    layout->addWidget(grdItens);
  }
}

TfrmNotaItensGrade::~TfrmNotaItensGrade() {
  // The grid lives in the page, which may outlive the sub-form.
  delete grade_.data();
}

bool TfrmNotaItensGrade::eventFilter(QObject* alvo, QEvent* e) {
  if (alvo != grdItens || e->type() != QEvent::KeyPress) return false;
  const int tecla = static_cast<QKeyEvent*>(e)->key();
  const bool ultima = grdItens->currentIndex().row() >= modelo->rowCount() - 1;
  if (tecla == Qt::Key_Insert || (tecla == Qt::Key_Down && ultima && qryItens->State() == db::DataSetState::Browse)) {
    Protegido([this] { NovoItem(); });
    return true;
  }
  return false;
}

void TfrmNotaItensGrade::NovoItem() {
  if (!qryItens->Active()) AtualizaItens();
  if (!qryItens->Active()) return;
  qryItens->Append();
  const int linha = modelo->rowCount() - 1;
  const int coluna = std::max(0, grdItens->currentIndex().column());
  if (linha >= 0) grdItens->setCurrentIndex(modelo->index(linha, coluna));
}

QObject* TfrmNotaItensGrade::Destino() const {
  if (Anfitriao) return Anfitriao;
  return pagina_ ? pagina_->window() : nullptr;
}

qint64 TfrmNotaItensGrade::NuNota() const {
  if (!Cabecalho || !Cabecalho->Active()) return 0;
  db::Field* f = Cabecalho->FindField(QStringLiteral("NUNOTA"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

void TfrmNotaItensGrade::Avisa(int mensagem) {
  QObject* destino = Destino();
  if (!destino) return;
  TEventoMensagemItens evento(mensagem);
  QCoreApplication::sendEvent(destino, &evento);
  // A refusal before the change aborts it; a failure of the header after
  // it (the item is stored) is raised all the same, so that it is seen.
  if (!evento.isAccepted()) {
    if (evento.Motivo.isEmpty()) throw EAbort();
    throw Exception(evento.Motivo);
  }
}

void TfrmNotaItensGrade::MostraDescricao() {
  // The product's description beside its code (read-only to the user).
  db::Field& descricao = qryItens->FieldByName(QStringLiteral("DESCRICAO"));
  const QVariant texto = qryItens->Database().SelectValue(
      QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
      {{QStringLiteral("CODPROD"), db::BoundValue{qryItens->FieldByName(QStringLiteral("CODPROD")).AsInteger()}}});
  descricao.ReadOnly = false;
  descricao.SetValue(texto.isValid() ? texto : QVariant());
  descricao.ReadOnly = true;
}

void TfrmNotaItensGrade::CalculaTotal() {
  db::Field& qtd = qryItens->FieldByName(QStringLiteral("QTDNEG"));
  db::Field& unit = qryItens->FieldByName(QStringLiteral("VLRUNIT"));
  qryItens->FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(Arredonda(qtd.AsFloat() * unit.AsFloat(), 2));
}

TfrmNotaItens::TSomaDescontos TfrmNotaItensGrade::SomaDescontosItens(bool) {
  TSomaDescontos soma;
  if (!qryItens->Active()) return soma;
  FinalizaEdicao();
  db::Query q(nullptr, &qryItens->Database());
  q.SQL = {QStringLiteral("SELECT COALESCE(SUM(CASE WHEN QTDNEG >= 0 THEN VLRTOT ELSE 0 END), 0) AS BASE,"),
           QStringLiteral("  COALESCE(SUM(CASE WHEN QTDNEG >= 0 THEN COALESCE(VLRDESC, 0) ELSE 0 END), 0) AS DESCONTO,"),
           QStringLiteral("  COALESCE(SUM(CASE WHEN QTDNEG < 0 THEN 1 ELSE 0 END), 0) AS NEGATIVAS"),
           QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  q.Open();
  soma.BaseValorItens = q.FieldByName(QStringLiteral("BASE")).AsFloat();
  soma.DescontoDado = q.FieldByName(QStringLiteral("DESCONTO")).AsFloat();
  soma.DescontoSemMaximo = soma.DescontoDado;
  soma.TemQtdNegativa = q.FieldByName(QStringLiteral("NEGATIVAS")).AsInteger() > 0;
  return soma;
}

void TfrmNotaItensGrade::RecalculaItens() {
  if (!qryItens->Active()) return;
  FinalizaEdicao();
  // Each item's total again, posted without a message per item; the header
  // hears once that the items changed.
  recalculando_ = true;
  try {
    qryItens->DisableControls();
    for (qryItens->First(); !qryItens->Eof(); qryItens->Next()) {
      qryItens->Edit();
      CalculaTotal();
      qryItens->Post();
    }
    qryItens->EnableControls();
  } catch (...) {
    recalculando_ = false;
    if (qryItens->State() != db::DataSetState::Browse) qryItens->Cancel();
    qryItens->EnableControls();
    throw;
  }
  recalculando_ = false;
  Avisa(ui::MSG_ITENS_ALTERADOS);
  AtualizaItens();
}

void TfrmNotaItensGrade::AtualizaItens() {
  qryItens->Close();
  if (!Cabecalho || !Cabecalho->Active()) return;
  qryItens->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  qryItens->Open();
  // Each column as wide as its title and its values.
  if (grade_) grade_->resizeColumnsToContents();
}

void TfrmNotaItensGrade::CancelaEdicao() {
  if (qryItens->Active() && qryItens->State() != db::DataSetState::Browse) qryItens->Cancel();
  if (qryItens->CachedUpdates()) qryItens->CancelUpdates();
  AtualizaItens();
}

void TfrmNotaItensGrade::FinalizaEdicao() {
  if (qryItens->Active() && qryItens->State() != db::DataSetState::Browse) qryItens->Post();
}

bool TfrmNotaItensGrade::EstaVazio() {
  if (!qryItens->Active()) return true;
  return qryItens->RecordCount() == 0 && qryItens->State() != db::DataSetState::Insert;
}

void RegistraNotaItens() {
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
    return new TfrmNotaItensGrade(tipo, pagina);
  };
}
