/*
 * Splits the negotiated quantity of one note item into dated delivery forecasts; a second, smaller
 * dialog lists the materials a product is used with. Abre must run before the forecast dialog is
 * shown: it stores the item's keys, works out the unit factor and loads the TGFDTP rows with
 * cached updates. Changes then stay in memory, and each post or delete recomputes the balance and
 * the confirm button. Confirming writes the cache in one transaction, while rejecting empties it
 * and leaves the dialog open. Quantities are stored in the stock unit but shown and totalled in
 * the item's unit.
 */
#include "commercial/noteheader/frmProvEntrega.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/report/relCab.h"
#include "base/rotinas.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/notes/escritaForcada.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmProvEntrega {

// Quantities in display form keep four places.
double Q4(double v) { return Arredonda(v, 4); }

}  // namespace frmProvEntrega
}  // namespace

// Both quantities must be in the same unit. With 10 negotiated, no provision gives {true, false},
// 4 gives {false, false}, 10 gives {true, true} and 12 gives {false, true}.
TEstadoConfirmar EstadoConfirmarProvisao(double qtdNeg, double provisionado, bool algumaProvisao) {
  // Rounding lets the test for zero work on sums of fractions: 0.3 against 0.30000000000000004
  // would otherwise leave a tiny negative balance and count as too much.
  const double saldo = frmProvEntrega::Q4(qtdNeg - provisionado);
  // This must come before the balance tests, or an item with nothing provisioned would be treated
  // as partly provisioned.
  if (!algumaProvisao || provisionado == 0) return {true, false};
  if (saldo > 0) return {false, false};
  if (saldo == 0) return {true, true};
  return {false, true};
}

std::function<int(TfrmProvEntrega&)> TfrmProvEntrega::ExecutaModal = [](TfrmProvEntrega& d) { return d.exec(); };

// Builds the query with its events and then the grid that shows it. No rows are loaded here; the
// SQL text is set in Reabre, which Abre calls.
TfrmProvEntrega::TfrmProvEntrega(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmProvEntrega"));
  setWindowTitle(QStringLiteral("Provisionar Entrega"));
  btnOK->hide();
  btnCancela->hide();
  btnHelp->hide();
  btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), pnlBotoes);
  btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
  btnRejeitar = new QPushButton(QStringLiteral("&Rejeitar"), pnlBotoes);
  btnRejeitar->setObjectName(QStringLiteral("btnRejeitar"));
  if (auto* l = qobject_cast<QBoxLayout*>(pnlBotoes->layout())) {
    l->addWidget(btnConfirmar);
    l->addWidget(btnRejeitar);
  }

  queTGFDTP = new TTovQuery(this, &dm.dba);
  queTGFDTP->setObjectName(QStringLiteral("queTGFDTP"));
  // The user's column layout of the grid.
  queTGFDTP->SetChave(QStringLiteral("EstUProvPed"));
  queTGFDTP->Salva = true;
  queTGFDTP->CodUsuario = dm.CodUsuLogado;
  queTGFDTP->RequestLive = true;
  queTGFDTP->BeforePost = [this](db::DataSet& d) { queTGFDTPBeforePost(d); };
  queTGFDTP->BeforeDelete = [this](db::DataSet& d) { queTGFDTPBeforeDelete(d); };
  queTGFDTP->AfterPost = [this](db::DataSet&) { CalculaTotal(); };
  queTGFDTP->AfterDelete = [this](db::DataSet&) { CalculaTotal(); };
  queTGFDTP->AfterScroll = [this](db::DataSet& d) { queTGFDTPAfterScroll(d); };
  queTGFDTP->AfterInsert = [this](db::DataSet&) { VaiParaData(); };
  // Runs after each opening, so the captions, masks and handlers are set again whenever Reabre
  // closes and reopens the query for a new sort order.
  queTGFDTP->AfterOpen = [this](db::DataSet& d) {
    struct Def {
      const char* nome;
      const char* rotulo;
    };
    const Def defs[] = {{"NUNOTA", "Nota"},           {"SEQUENCIA", "Sequência"},
                        {"SEQENTREGA", "Sequência Provisão"}, {"DTPREVISTA", "Dt. Previsão"},
                        {"QTD", "Quantidade"},        {"QTDENTREGUE", "Qtde. Entregue"}};
    for (const Def& def : defs) d.FieldByName(QLatin1String(def.nome)).DisplayLabel = QString::fromUtf8(def.rotulo);
    d.FieldByName(QStringLiteral("DTPREVISTA")).EditMask = QStringLiteral("!99/99/9999;1;_");
    d.FieldByName(QStringLiteral("QTDENTREGUE")).ReadOnly = true;
    // FindField is used with a check, so a missing audit column is passed over instead of stopping
    // the opening.
    for (const char* oculto : {"CODUSU", "DTALTER"})
      if (db::Field* f = d.FindField(QLatin1String(oculto))) f->Visible = false;
    db::Field& qtd = d.FieldByName(QStringLiteral("QTD"));
    // The field holds the stock unit and the user sees the item's unit: a stored 24 with a factor
    // of 12 shows as 2. The mask is applied to display text only; the text being edited is the
    // plain number.
    qtd.OnGetText = [this](const db::Field& f, QString& t, bool exibicao) {
      if (f.IsNull()) return;
      const double v = ParaExibicao(f.AsFloat());
      t = exibicao ? TextoQtd(v) : os::FloatToStr(v);
    };
    qtd.OnSetText = [this](db::Field&, const QString& t) { queTGFDTPQTDSetText(t); };
  };

  lblProduto = new QLabel(pnlCentro);
  lblProduto->setObjectName(QStringLiteral("lblProduto"));
  lblQtdNeg = new QLabel(pnlCentro);
  lblQtdNeg->setObjectName(QStringLiteral("lblQtdNeg"));
  lblSaldo = new QLabel(pnlCentro);
  lblSaldo->setObjectName(QStringLiteral("lblSaldo"));
  navProvisao = new QWidget(pnlCentro);
  navProvisao->setObjectName(QStringLiteral("navProvisao"));
  auto* nav = new QHBoxLayout(navProvisao);
  nav->setContentsMargins(0, 0, 0, 0);
  // The click handler copies f, because the parameter is gone once this helper returns while the
  // button lives on.
  auto botao = [&](const char* nome, const char* texto, std::function<void()> f) {
    auto* b = new QToolButton(navProvisao);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(QString::fromUtf8(texto));
    connect(b, &QToolButton::clicked, this, [f] { Protegido(f); });
    nav->addWidget(b);
  };
  // With cached updates on, inserting, deleting and posting change the rows in memory; TGFDTP
  // itself is written by btnConfirmarClick.
  botao("navIncluir", "+", [this] { queTGFDTP->Append(); });
  botao("navExcluir", "-", [this] { queTGFDTP->Delete(); });
  botao("navGravar", "✓", [this] { queTGFDTP->Post(); });
  botao("navCancelar", "✗", [this] { queTGFDTP->Cancel(); });
  // Refresh adds up the loaded rows again and does not query the database, so pending changes
  // stay.
  botao("navRefresh", "↻", [this] { CalculaTotal(); });
  nav->addStretch();
  griProvisao = new TTovGrade(pnlCentro);
  griProvisao->setObjectName(QStringLiteral("griProvisao"));
  griProvisao->SetDataSet(queTGFDTP);
  modProvisao = griProvisao->Modelo();
  // The delivered quantity cannot be changed: its cells in the button face
  // colour.
  modProvisao->CellStyle = [this](const db::Field& f, int, int papel) -> QVariant {
    if (papel == Qt::BackgroundRole && f.FieldName().compare(QLatin1String("QTDENTREGUE"), Qt::CaseInsensitive) == 0)
      return palette().color(QPalette::Button);
    return QVariant();
  };
  // The sort column's title: active caption ascending, button shadow
  // descending.
  new TCorTituloOrdem(griProvisao->horizontalHeader(), [this](int secao) {
    // Returns -1 for a column that is not the sort column, 1 for ascending and 0 for descending.
    const db::Field* f = griProvisao->CampoDaColuna(secao);
    if (!f || f->FieldName().compare(coluna_, Qt::CaseInsensitive) != 0) return -1;
    return crescente_ ? 1 : 0;
  });
  // The section is translated to its field first, since the sort works by field name and not by
  // column position; a section without a field is ignored.
  connect(griProvisao->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    Protegido([this, col] {
      if (db::Field* f = griProvisao->CampoDaColuna(col)) griProvisaoTitleClick(f->FieldName());
    });
  });
  auto* v = new QVBoxLayout(pnlCentro);
  v->addWidget(lblProduto);
  v->addWidget(lblQtdNeg);
  v->addWidget(navProvisao);
  v->addWidget(griProvisao);
  v->addWidget(lblSaldo);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { Protegido([this] { btnConfirmarClick(); }); });
  connect(btnRejeitar, &QPushButton::clicked, this, [this] { Protegido([this] { btnRejeitarClick(); }); });
  resize(560, 360);
  FormCreate();
}

// Turns a stored quantity into the item's unit and is the reverse of ParaArmazenar. With a factor
// of 12 and divide_ off, 24 gives 2; with a factor of 4 and divide_ on, 0.5 gives 2. Abre never
// sets a factor of zero, so the division is defined.
double TfrmProvEntrega::ParaExibicao(double armazenada) const {
  if (fator_ == 1) return armazenada;
  return frmProvEntrega::Q4(divide_ ? armazenada * fator_ : armazenada / fator_);
}

// Turns a quantity in the item's unit into the stock unit. With a factor of 12 and divide_ off, 2
// becomes 24; with a factor of 4 and divide_ on, 2 becomes 0.5. A factor of 1 returns the value
// without rounding.
double TfrmProvEntrega::ParaArmazenar(double exibida) const {
  if (fator_ == 1) return exibida;
  return frmProvEntrega::Q4(divide_ ? exibida / fator_ : exibida * fator_);
}

QString TfrmProvEntrega::TextoQtd(double exibida) const {
  return mascara_.isEmpty() ? os::FloatToStr(exibida) : os::FormatFloat(mascara_, exibida);
}

// Puts the cursor on the forecast date of the current row, after an insertion or when
// VerificaLinha refuses the date. The column is searched by field name, so its position in the
// grid does not matter; without a current row nothing happens.
void TfrmProvEntrega::VaiParaData() {
  const int linha = queTGFDTP->CurrentRow();
  db::GridModel* m = griProvisao->Modelo();
  if (!m || linha < 0 || linha >= m->rowCount()) return;
  for (int c = 0; c < m->columnCount(); ++c) {
    const db::Field* f = griProvisao->CampoDaColuna(c);
    if (f && f->FieldName().compare(QLatin1String("DTPREVISTA"), Qt::CaseInsensitive) == 0) {
      griProvisao->setCurrentIndex(m->index(linha, c));
      griProvisao->setFocus();
      return;
    }
  }
}

// Prepares the dialog for one item. The order matters: the factor and the mask must be known
// before quantities are turned into text, and the saved sort order must be read before Reabre
// builds the SQL.
void TfrmProvEntrega::Abre(qint64 nuNota, int sequencia, int codProd, const QString& descrProd,
                           const QString& codVol, const QString& controle, double qtdNeg, const QDate& dtNeg,
                           bool alteraConfirmada) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  codProd_ = codProd;
  codVol_ = codVol;
  qtdNeg_ = qtdNeg;
  dtNeg_ = dtNeg;
  // A note counts as confirmed when its STATUSNOTA is "L". The flag also matters on deletion,
  // where a confirmed note must keep at least one forecast.
  confirmada_ = dm_.dba
                    .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                 {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                    .toString() == QLatin1String("L");
  // A confirmed note can be changed only when the caller allows it through alteraConfirmada.
  editavel_ = !confirmada_ || alteraConfirmada;
  // The item's unit against the product's stock unit.
  fator_ = 1;
  // Both values are reset because the same dialog object may be opened again for an item without
  // an alternative unit.
  divide_ = false;
  if (codProd != 0 && !codVol.isEmpty() && codVol != DmEst().UnidadeProduto(codProd)) {
    // An alternative unit with a quantity of 0 or 1 leaves the factor at 1, so no conversion is
    // made and nothing is divided by zero.
    if (auto alt = DmEst().LocalizaVolumeAlternativo(codProd, codVol, controle); alt && alt->Quantidade != 1 &&
                                                                               alt->Quantidade != 0) {
      fator_ = alt->Quantidade;
      divide_ = alt->DivideMultiplica == QLatin1String("D");
    }
  }
  // Quantities in an alternative unit show in the product's mask; in the
  // product's own unit, in the product's mask when masks go by product,
  // else in the mask of "_MQTD".
  if (codProd != 0 && (fator_ != 1 || MascaraQtdPorProduto))
    mascara_ = CriarDmProd().MascDecQtd(codProd);
  else
    mascara_ = dm_.ParamTexto(QStringLiteral("_MQTD")).trimmed();
  lblProduto->setText(QStringLiteral("Produto: %1 - %2 (%3)").arg(codProd).arg(descrProd).arg(sequencia));
  lblQtdNeg->setText(QStringLiteral("Qtde. Neg.: %1 %2").arg(TextoQtd(qtdNeg), codVol));
  queTGFDTP->CodUsuario = dm_.CodUsuLogado;

  QStringList lista;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, QStringLiteral("EstUPrevPed"), lista);
  // Each line has the form name=value, as written by FormCloseQuery. "Coluna=QTD" with
  // "OrdCrescente=N" sorts by quantity, largest first. An empty column name keeps the current one,
  // and a direction other than N, 0 or False means ascending.
  for (const QString& l : lista) {
    const QString nome = l.section(QLatin1Char('='), 0, 0).trimmed();
    const QString valor = l.section(QLatin1Char('='), 1).trimmed();
    if (nome.compare(QLatin1String("Coluna"), Qt::CaseInsensitive) == 0 && !valor.isEmpty()) coluna_ = valor;
    if (nome.compare(QLatin1String("OrdCrescente"), Qt::CaseInsensitive) == 0)
      crescente_ = valor.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0 && valor != QLatin1String("0") &&
                   valor.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
  }
  Reabre();
  // The next number is read once per opening, since rows still in the cache do not count in the
  // table's MAX. An item without rows starts at 1; queTGFDTPBeforePost then counts on in memory.
  try {
    proximo_ = dm_.dba
                   .SelectValue(QStringLiteral("SELECT (COALESCE(MAX(SEQENTREGA), 0)+1) AS Proximo FROM TGFDTP"
                                               " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                                {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                                 {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}})
                   .toInt();
  } catch (const std::exception&) {
    throw Exception(QStringLiteral("Não pode buscar o próximo sequêncial para a Previsão."));
  }
  navProvisao->setEnabled(editavel_);
  griProvisao->setEnabled(editavel_);
  CalculaTotal();
}

// Closes and opens the query again with the current item and sort order. Rows still in the cache
// do not survive this, which is why griProvisaoTitleClick refuses to sort while updates are
// pending.
void TfrmProvEntrega::Reabre() {
  // The sort column goes into the SQL text only when it is a column of
  // TGFDTP.
  static const QStringList colunas{"NUNOTA", "SEQUENCIA",   "SEQENTREGA", "DTPREVISTA",
                                   "QTD",    "QTDENTREGUE", "CODUSU",     "DTALTER"};
  if (!colunas.contains(coluna_.toUpper())) coluna_ = QStringLiteral("DTPREVISTA");
  queTGFDTP->Close();
  queTGFDTP->SetCachedUpdates(false);
  queTGFDTP->SQL = QStringList{QStringLiteral("SELECT NUNOTA, SEQUENCIA, SEQENTREGA, DTPREVISTA, QTD, QTDENTREGUE,"
                                              " CODUSU, DTALTER FROM TGFDTP"),
                               QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                               QStringLiteral("ORDER BY ") + coluna_.toUpper() +
                                   (crescente_ ? QString() : QStringLiteral(" Desc"))};
  queTGFDTP->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  queTGFDTP->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
  queTGFDTP->SetCachedUpdates(true);
  queTGFDTP->Open();
  // Applies the lock for delivered rows to the row that is current after opening.
  queTGFDTPAfterScroll(*queTGFDTP);
  // The title colours depend on coluna_ and crescente_, so the header is repainted once these have
  // changed.
  griProvisao->horizontalHeader()->viewport()->update();
}

// Locks the current row once part of it has been delivered: with QTDENTREGUE at 3 the buttons are
// disabled and both quantity and date become read-only. Moving to a row with 0 delivered releases
// them again, if the note is editable. An empty list counts as undelivered, so a first row can be
// added.
void TfrmProvEntrega::queTGFDTPAfterScroll(db::DataSet& ds) {
  if (!ds.Active()) return;
  const bool entregue = !ds.IsEmpty() && ds.FieldByName(QStringLiteral("QTDENTREGUE")).AsFloat() > 0;
  navProvisao->setEnabled(editavel_ && !entregue);
  ds.FieldByName(QStringLiteral("QTD")).ReadOnly = entregue;
  ds.FieldByName(QStringLiteral("DTPREVISTA")).ReadOnly = entregue;
}

void TfrmProvEntrega::griProvisaoTitleClick(const QString& campo) {
  if (queTGFDTP->UpdatesPending())
    throw Exception(QStringLiteral("Não pode ordenar enquanto exitir(em) dado(s) pendênte(s)!"));
  db::Field* f = queTGFDTP->FindField(campo);
  // Only a real data column can go into the ORDER BY, so calculated fields, blobs and memos are
  // refused.
  if (!f || f->Kind() != db::FieldKind::Data || f->DataType() == db::FieldType::Blob ||
      f->DataType() == db::FieldType::Memo)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (conv::EmEdicao(*queTGFDTP)) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  // A second click on the same title reverses the direction; another column starts ascending.
  // Clicking QTD twice from another column therefore sorts it upwards and then downwards.
  if (campo.compare(coluna_, Qt::CaseInsensitive) == 0) {
    crescente_ = !crescente_;
  } else {
    coluna_ = f->FieldName();
    crescente_ = true;
  }
  Reabre();
}

// Prints the rows held by the query, including posted ones not yet written to the table. A row
// still being edited must be posted first; if the user declines, the exception ends the printing.
void TfrmProvEntrega::Imprime(bool imprimir) {
  if (conv::EmEdicao(*queTGFDTP)) {
    if (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation,
                       ui::mbYes | ui::mbNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    queTGFDTP->Post();
  }
  TrelCadBa listagem;
  listagem.ImprimeDataSet(QStringLiteral("Provisão de Pedidos"), *queTGFDTP, imprimir);
}

int TfrmProvEntrega::Exibe(qint64 nuNota, int sequencia, int codProd, const QString& descrProd,
                           const QString& codVol, const QString& controle, double qtdNeg, const QDate& dtNeg,
                           bool alteraConfirmada) {
  Abre(nuNota, sequencia, codProd, descrProd, codVol, controle, qtdNeg, dtNeg, alteraConfirmada);
  return ExecutaModal(*this);
}

// Adds up the provisioned quantity in the item's unit, the unit of qtdNeg_, and refreshes the
// balance label and the confirm button from it.
void TfrmProvEntrega::CalculaTotal() {
  double total = 0;
  db::DataSet& d = *queTGFDTP;
  int linhas = 0;
  // The loop moves the cursor, which must not happen while a row is being edited.
  if (d.Active() && !conv::EmEdicao(d)) {
    const int rec = d.RecNo();
    d.DisableControls();
    for (d.First(); !d.Eof(); d.Next()) {
      // Each row is converted before it is added: stored quantities of 24 and 36 with a factor of
      // 12 give 2 + 3 = 5.
      total += ParaExibicao(d.FieldByName(QStringLiteral("QTD")).AsFloat());
      ++linhas;
    }
    // Returns to the row the user was on; an empty list has no row to return to.
    if (rec > 0) d.SetRecNo(rec);
    d.EnableControls();
  }
  total_ = frmProvEntrega::Q4(total);
  lblSaldo->setText(QStringLiteral("Saldo Disponível para Provisionamento: ") + os::FloatToStr(frmProvEntrega::Q4(Saldo())) +
                    QStringLiteral(" ") + codVol_);
  const TEstadoConfirmar e = EstadoConfirmarProvisao(qtdNeg_, total_, linhas > 0);
  btnConfirmar->setEnabled(e.habilitado);
  QPalette p = btnConfirmar->palette();
  p.setColor(QPalette::ButtonText, e.vermelho ? QColor(Qt::red) : QColor(Qt::darkGreen));
  btnConfirmar->setPalette(p);
}

void TfrmProvEntrega::VerificaLinha(db::DataSet& ds) {
  if (!(ds.FieldByName(QStringLiteral("QTD")).AsFloat() > 0)) ui::ShowMessage(QStringLiteral("Informe um valor maior que Zero!"));
  const db::Field& dt = ds.FieldByName(QStringLiteral("DTPREVISTA"));
  // A missing date fails as well as an early one. The time of day is cut off, so a forecast on the
  // negotiation day itself passes and the day before is refused. Without a valid negotiation date
  // the test is skipped.
  if (dtNeg_.isValid() && (dt.IsNull() || os::ToQDateTime(dt.AsDateTime()).date() < dtNeg_)) {
    VaiParaData();
    throw Exception(QStringLiteral("A Data de Previsão Não pode ser menor do que a Data de Negociação."));
  }
}

// Completes the row before it enters the cache. The date test runs here for new rows only; edited
// rows are tested again in btnConfirmarClick.
void TfrmProvEntrega::queTGFDTPBeforePost(db::DataSet& ds) {
  if (ds.State() == db::DataSetState::Insert) {
    VerificaLinha(ds);
    // The number is taken after the check, so a refused row does not use one up. If the table's
    // highest number is 3, the new rows get 4, 5 and so on.
    ds.FieldByName(QStringLiteral("SEQENTREGA")).SetAsInteger(proximo_++);
  }
  ds.FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  ds.FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(dm_.DataHoraServidor());
  ds.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  ds.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia_);
}

// Throwing here stops the deletion. The delivery test is made for the whole item and not for the
// current row, so one delivery protects all of its forecasts.
void TfrmProvEntrega::queTGFDTPBeforeDelete(db::DataSet& ds) {
  if (confirmada_ && ds.RecordCount() <= 1)
    throw Exception(QStringLiteral("Nota já está confirmanda. Não pode excluir todos as previsões de entrega."));
  if (DmEst().TemEntrega(nuNota_, sequencia_))
    throw Exception(QStringLiteral("Já existe Qtde. Entreque. Registro não pode ser excluido."));
}

void TfrmProvEntrega::queTGFDTPQTDSetText(const QString& texto) {
  QString t = texto.trimmed();
  if (t.isEmpty()) throw Exception(QStringLiteral("Qtde. Negociada não foi informada."));
  // Thousand separators are removed before parsing; with a point as separator and a decimal comma,
  // "1.234,5" is read as 1234.5.
  t.remove(os::Regional().ThousandSeparator);
  double exibida = os::StrToFloat(t);
  // Typed in the item's unit: the product's quantity decimals, then the
  // stock unit.
  if (codProd_ != 0 && !codVol_.isEmpty())
    exibida = Arredonda(exibida, static_cast<qint16>(CriarDmProd().DecQtd(codProd_)));
  const double armazenada = ParaArmazenar(exibida);
  db::Field& f = queTGFDTP->FieldByName(QStringLiteral("QTD"));
  // An unchanged quantity is not written again. The null test comes first so that a typed 0 is
  // still stored in an empty field.
  if (f.IsNull() || f.AsFloat() != armazenada) AtribuiForcado(f, armazenada);
}

// Writes the cached rows and closes the dialog. An open edit is refused first, because its values
// are not yet in the cache.
void TfrmProvEntrega::btnConfirmarClick() {
  db::Query& d = *queTGFDTP;
  if (conv::EmEdicao(d)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  // Rows are checked again because edits are not checked on posting. The loop stops at the first
  // refused row, which leaves the cursor there for correction.
  for (d.First(); !d.Eof(); d.Next()) VerificaLinha(d);
  try {
    // Committed here, or a savepoint released into the caller's
    // transaction; a failure undoes only these rows.
    db::Transaction t(dm_.dba);
    d.ApplyUpdates();
    t.Commit();
    // The cache is marked as written only after the transaction has been committed.
    d.CommitUpdates();
  } catch (const std::exception& e) {
    // A failed write discards the pending changes, and the dialog stays open with the total of the
    // rows that remain.
    d.CancelUpdates();
    CalculaTotal();
    ui::Ui().ShowError(MensagemDe(e));
    return;
  }
  accept();
}

// Qt also sends Esc and the window's close button through reject, so the closing check belongs
// here. pode becomes true only when FormCloseQuery returns normally; an exception keeps the dialog
// open.
void TfrmProvEntrega::reject() {
  bool pode = false;
  Protegido([&] {
    FormCloseQuery();
    pode = true;
  });
  if (pode) TfTovOkCan::reject();
}

// Cancel must come first, to end an open edit before the cached rows are dropped. proximo_ is not
// set back, so rows added afterwards take later numbers.
void TfrmProvEntrega::btnRejeitarClick() {
  queTGFDTP->Cancel();
  queTGFDTP->CancelUpdates();
  CalculaTotal();
}

// Refuses to close while something is unsaved, then stores the sort column and direction for the
// user, to be read by the next Abre.
void TfrmProvEntrega::FormCloseQuery() {
  if (queTGFDTP->UpdatesPending() || conv::EmEdicao(*queTGFDTP))
    throw Exception(QStringLiteral("É preciso confirmar as informações antes de sair."));
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, QStringLiteral("EstUPrevPed"),
                         {QStringLiteral("Coluna=") + coluna_,
                          QStringLiteral("OrdCrescente=") + (crescente_ ? QStringLiteral("S") : QStringLiteral("N"))});
}

// ---- composition warning ------------------------------------------------------------------------

std::function<int(TfrmAviso&)> TfrmAviso::ExecutaModal = [](TfrmAviso& d) { return d.exec(); };

// Builds a read-only list of the materials in TGFICP for one product. The query stays closed until
// Abre supplies the product code.
TfrmAviso::TfrmAviso(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmAviso"));
  setWindowTitle(QStringLiteral("Aviso"));
  btnCancela->hide();
  btnHelp->hide();
  queComposicao = new db::Query(this, &dm.dba);
  queComposicao->setObjectName(QStringLiteral("queComposicao"));
  queComposicao->SQL = QStringList{
      QStringLiteral("SELECT ICP.CODMATPRIMA, PRO.DESCRPROD, ICP.QTDMISTURA, ICP.CODVOL"),
      QStringLiteral("FROM TGFICP ICP JOIN TGFPRO PRO ON PRO.CODPROD = ICP.CODMATPRIMA"),
      QStringLiteral("WHERE ICP.CODPROD = :CODPROD AND ICP.CODLOCAL = 0 AND ICP.CONTROLE = ' '"
                     " AND ICP.VARIACAO = 30000"),
      QStringLiteral("ORDER BY ICP.CODMATPRIMA")};
  auto* v = new QVBoxLayout(pnlCentro);
  v->addWidget(new QLabel(QStringLiteral("  Esse produto deve ser utilizado com:"), pnlCentro));
  griComposicao = new QTableView(pnlCentro);
  griComposicao->setObjectName(QStringLiteral("griComposicao"));
  griComposicao->setModel(new db::GridModel(queComposicao, this));
  griComposicao->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QPalette p = griComposicao->palette();
  // The button colour as background marks the grid as not editable.
  p.setColor(QPalette::Base, palette().color(QPalette::Button));
  griComposicao->setPalette(p);
  v->addWidget(griComposicao);
  v->addWidget(new QLabel(QStringLiteral("  Caso já tenha incluido o(s) item(ns) desconsidere o aviso."), pnlCentro));
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  resize(480, 260);
  FormCreate();
}

// The query is closed first, so the same dialog can be used for one product after another.
void TfrmAviso::Abre(int codProd) {
  queComposicao->Close();
  queComposicao->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queComposicao->Open();
}

int TfrmAviso::Exibe(int codProd) {
  Abre(codProd);
  return ExecutaModal(*this);
}
