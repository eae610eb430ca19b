/*
 * Gathers notes for one weighing and, in a second mode, shares a weighed total among them. Both
 * modes work on the in-memory table queNotas: Carrega fills it from a query, ModoDistribuicao
 * drops the unticked rows and opens PESADO for typing, and ModoSelecao switches the screen back
 * without reloading. Distribuindo decides which total is shown, whether a typed weight is checked
 * and which branch OK takes, while carregando_ silences the post handlers during bulk writes. Rows
 * must be loaded before ModoDistribuicao is called. Weights reach pesagem_ only from OK in
 * distribution mode.
 */
#include "logistics/weighing/forms/frmVariasNotas.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "logistics/weighing/dmPesagem.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/EscritaLivre.h"

namespace frmVariasNotas {

// Left open after the WHERE so that Carrega can add conditions, which must begin with AND, and
// then kGrupo. The inner join to TGFITE drops notes without items, while the left join to TGFVEI
// keeps notes without a vehicle. COALESCE makes a note whose items have no QTDCONFERIDA come out
// as 0 instead of null.
const QString kNotas = QStringLiteral(
    "SELECT CAB.NUNOTA, CAB.DTNEG, CAB.CODPARC, PAR.NOMEPARC, CAB.NUMCONTRATO, SUM(ITE.QTDNEG) AS QTDNEG,"
    " SUM(COALESCE(ITE.QTDCONFERIDA, 0)) AS PESADO, CAB.CODVEICULO, CAB.CODMOTORISTA, VEI.PLACA"
    " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
    " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
    " WHERE CAB.STATUSNOTA = 'A' AND CAB.TIPMOV = '3' AND CAB.NUMNOTA = 0 ");
// Has to list each plain column that kNotas selects outside a SUM; a column added there is needed
// here too.
const QString kGrupo = QStringLiteral(
    " GROUP BY CAB.NUNOTA, CAB.DTNEG, CAB.CODPARC, PAR.NOMEPARC, CAB.NUMCONTRATO, CAB.CODVEICULO, CAB.CODMOTORISTA,"
    " VEI.PLACA ORDER BY CAB.NUNOTA");

QString Formata(num::Decimal v) { return v.TextoRegional(0, true); }

}  // namespace frmVariasNotas

TfrmVariasNotas::TfrmVariasNotas(TdmPesagemArmazem& pesagem, QWidget* parent) : TfTovOkCan(parent), pesagem_(pesagem) {
  setObjectName(QStringLiteral("frmVariasNotas"));
  setWindowTitle(QString::fromUtf8("Seleção de Notas para Pesagem"));
  setProperty("HelpContext", 1652);
  resize(682, 420);
  auto* raiz = new QVBoxLayout(pnlCentro);
  pnlCabecalho = new QGroupBox(pnlCentro);
  pnlCabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
  auto* filtros = new QGridLayout(pnlCabecalho);
  // Each logical column takes two grid columns, label then editor: pesMotorista, at coluna 1,
  // lands in grid columns 2 and 3. That leaves grid column 4 for btnAplicar.
  auto campo = [&](const char* nome, const char* rotulo, int linha, int coluna) {
    auto* e = new QLineEdit(pnlCabecalho);
    e->setObjectName(QLatin1String(nome));
    filtros->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlCabecalho), linha, coluna * 2);
    filtros->addWidget(e, linha, coluna * 2 + 1);
    return e;
  };
  pesVeiculo = campo("pesVeiculo", "Veículo:", 0, 0);
  pesMotorista = campo("pesMotorista", "Motorista:", 0, 1);
  pesParceiro = campo("pesParceiro", "Parceiro:", 1, 0);
  pesContrato = campo("pesContrato", "Contrato:", 1, 1);
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCabecalho);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  filtros->addWidget(btnAplicar, 1, 4);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  raiz->addWidget(pnlCabecalho);

  queNotas = new db::MemoryTable(this);
  queNotas->setObjectName(QStringLiteral("queNotas"));
  using db::FieldType;
  // One list drives the definitions, labels and visibility. An empty titulo marks a field that is
  // carried in the row but kept out of the grid.
  const struct {
    const char* nome;
    const char* titulo;
    FieldType tipo;
  } campos[] = {{"NUNOTA", "Núm.Único", FieldType::Integer},     {"DTNEG", "Dt.Negoc.", FieldType::Date},
                {"CODPARC", "Cód.Parceiro", FieldType::Integer}, {"NOMEPARC", "Nome Parceiro", FieldType::String},
                {"NUMCONTRATO", "Núm.Contrato", FieldType::Integer}, {"QTDNEG", "Qtd.Solicitada", FieldType::Float},
                {"SELECIONADO", "Seleção", FieldType::String},  {"PESADO", "Pesado", FieldType::Float},
                {"DISPONIVEL", "Disponível", FieldType::Float},  {"PLACA", "Placa do Veículo", FieldType::String},
                {"CODVEICULO", "", FieldType::Integer},          {"CODMOTORISTA", "", FieldType::Integer}};
  // The definitions go in before Open; the settings of each field follow in a second pass, once
  // the fields can be looked up.
  for (const auto& c : campos) queNotas->FieldDefs.push_back({QLatin1String(c.nome), c.tipo, c.tipo == FieldType::String ? 60 : 0});
  queNotas->Open();
  for (const auto& c : campos) {
    db::Field& f = queNotas->FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = QString::fromUtf8(c.titulo);
    f.Visible = *c.titulo != 0;
    // At first the tick alone can be edited. The two mode methods later swap this right between
    // SELECIONADO and PESADO.
    f.ReadOnly = QLatin1String(c.nome) != QLatin1String("SELECIONADO");
  }
  queNotas->FieldByName(QStringLiteral("DISPONIVEL")).Visible = false;
  queNotas->FieldByName(QStringLiteral("PLACA")).Visible = false;
  queNotas->AfterPost = [this](db::DataSet&) {
    // Skipped during bulk writes because both total methods walk the whole table, which would move
    // the cursor under the loop that is posting.
    if (carregando_) return;
    if (Distribuindo)
      AtualizaTotalDistribuido();
    else
      AtualizaTotalSelecionado();
  };
  queNotas->BeforePost = [this](db::DataSet& d) {
    if (!Distribuindo || carregando_) return;
    const num::Decimal pesado = num::Decimal::De(d.FieldByName(QStringLiteral("PESADO")).AsFloat());
    // The limit itself is allowed: with DISPONIVEL 500, a PESADO of 500 is posted and 501 raises,
    // which stops the post.
    if (pesado.Sinal() > 0 && pesado > num::Decimal::De(d.FieldByName(QStringLiteral("DISPONIVEL")).AsFloat()))
      throw Exception(QStringLiteral("Peso informado não pode ser maior que o disponível."));
  };
  griNotas = new TTovGrade(pnlCentro);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->SetDataSet(queNotas);
  griNotas->FundoSomenteLeitura();
  raiz->addWidget(griNotas, 1);

  auto* totais = new QHBoxLayout;
  auto total = [&](const char* nome, QLabel*& rotulo, const char* texto) {
    rotulo = new QLabel(QString::fromUtf8(texto), pnlCentro);
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    totais->addWidget(rotulo);
    totais->addWidget(e);
    return e;
  };
  edtTotal = total("edtTotal", labTotal, "Total Selecionado:");
  edtPesado = total("edtPesado", labPesado, "Pesado:");
  edtRestante = total("edtRestante", labRestante, "Restante:");
  raiz->addLayout(totais);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  // Comes last because it uses the widgets and fields created above; it puts labels, visibility
  // and edit rights into one known state.
  ModoSelecao();
}

// Replaces the rows with those matching condicao, which is spliced between kNotas and kGrupo. Each
// name in valores must appear in condicao as a bind marker, and its value is bound as an integer.
// The query runs before the table is touched, so if it raises, the rows already shown stay.
void TfrmVariasNotas::Carrega(const QString& condicao, const QList<QPair<QString, QVariant>>& valores) {
  conv::Binds b;
  for (const auto& [nome, valor] : valores) b.append({nome, conv::Int(valor.toLongLong())});
  const QList<QVariantMap> linhas = conv::Linhas(DmTSI().dba, frmVariasNotas::kNotas + condicao + frmVariasNotas::kGrupo, b);
  carregando_ = true;
  {
  db::EscritaLivre livre(*queNotas);
  queNotas->DisableControls();
  queNotas->EmptyTable();
  for (const QVariantMap& l : linhas) {
    queNotas->Append();
    for (const char* c : {"NUNOTA", "DTNEG", "CODPARC", "NOMEPARC", "NUMCONTRATO", "QTDNEG", "PESADO", "PLACA", "CODVEICULO",
                          "CODMOTORISTA"})
      queNotas->FieldByName(QLatin1String(c)).SetValue(l.value(QLatin1String(c)));
    // Each loaded note starts ticked, so the user unticks what does not belong to the weighing.
    queNotas->FieldByName(QStringLiteral("SELECIONADO")).SetAsString(QStringLiteral("S"));
    queNotas->Post();
  }
  queNotas->First();
  queNotas->EnableControls();
  }
  carregando_ = false;
  // The posts above did not refresh the total, so it is summed once here.
  AtualizaTotalSelecionado();
}

// Builds the condition from the filters that are filled in and loads the matching notes. A code is
// checked against its own table first, so a mistyped one gets a precise message rather than an
// empty list.
void TfrmVariasNotas::btnAplicarClick() {
  db::Connection& c = DmTSI().dba;
  const struct {
    QLineEdit* e;
    const char* coluna;
    const char* existe;
    const char* mensagem;
  } filtros[] = {
      {pesVeiculo, "CAB.CODVEICULO", "SELECT COUNT(*) FROM TGFVEI WHERE CODVEICULO = :C", "Veículo não encontrado."},
      {pesMotorista, "CAB.CODMOTORISTA", "SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :C AND ATIVO = 'S'",
       "Motorista não encontrado."},
      {pesParceiro, "CAB.CODPARC", "SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :C AND ATIVO = 'S'",
       "Parceiro não encontrado."},
      {pesContrato, "CAB.NUMCONTRATO", "SELECT COUNT(*) FROM TCSCON WHERE NUMCONTRATO = :C AND ATIVO = 'S'",
       "Contrato não encontrado."}};
  // Leaves out notes that already have a row in TGAPCA; CarregaNotasPesagem looks for exactly such
  // notes instead.
  QString condicao = QStringLiteral(" AND NOT EXISTS ( SELECT 1 FROM TGAPCA WHERE NUNOTA = CAB.NUNOTA )");
  QList<QPair<QString, QVariant>> valores;
  for (const auto& f : filtros) {
    const QString texto = f.e->text().trimmed();
    if (texto.isEmpty()) continue;
    bool ok = false;
    const qint64 codigo = texto.toLongLong(&ok);
    // Text that is not a whole number gets the same message as an unknown code, and the query is
    // not run for it.
    if (!ok || c.SelectValue(QString::fromLatin1(f.existe), {{QStringLiteral("C"), conv::Int(codigo)}}).toInt() == 0)
      throw Exception(QString::fromUtf8(f.mensagem));
    // Numbered by the filters accepted so far, which keeps the markers unique. With only vehicle
    // 12 and contract 7 filled in, the condition gains CAB.CODVEICULO = :F0 and CAB.NUMCONTRATO =
    // :F1.
    const QString marca = QStringLiteral("F%1").arg(valores.size());
    condicao += QStringLiteral(" AND %1 = :%2").arg(QLatin1String(f.coluna), marca);
    valores.append({marca, codigo});
  }
  // Tests valores rather than condicao, which is never empty because of the TGAPCA clause. Raising
  // before Carrega keeps the present list.
  if (valores.isEmpty()) throw Exception(QStringLiteral("Selecione ao menos uma opção para filtrar."));
  Carrega(condicao, valores);
  // By now the old rows are gone, so the grid is empty when this message appears.
  if (queNotas->IsEmpty()) throw Exception(QStringLiteral("Nenhuma nota encontrada com estas condições."));
}

// Loads the notes that share a NUPESAGEM with nuNota. The inner query is compared with "=", so it
// must give one NUPESAGEM for the note. The fixed conditions in kNotas still apply, so a note of
// that weighing whose NUMNOTA is no longer 0 is left out.
void TfrmVariasNotas::CarregaNotasPesagem(qint64 nuNota) {
  Carrega(QStringLiteral(" AND CAB.NUNOTA IN ( SELECT NUNOTA FROM TGAPCA WHERE NUPESAGEM ="
                         "( SELECT NUPESAGEM FROM TGAPCA WHERE NUNOTA = :NUNOTA ))"),
          {{QStringLiteral("NUNOTA"), nuNota}});
}

// Walks the table itself, so although the method is const it moves the cursor of queNotas.
QList<qint64> TfrmVariasNotas::NotasSelecionadas() const {
  QList<qint64> notas;
  for (queNotas->First(); !queNotas->Eof(); queNotas->Next())
    if (queNotas->FieldByName(QStringLiteral("SELECIONADO")).AsString().trimmed() == QLatin1String("S"))
      notas << queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  return notas;
}

void TfrmVariasNotas::AtualizaTotalSelecionado() {
  num::Decimal total;
  for (queNotas->First(); !queNotas->Eof(); queNotas->Next())
    if (queNotas->FieldByName(QStringLiteral("SELECIONADO")).AsString().trimmed() == QLatin1String("S"))
      total += num::Decimal::De(queNotas->FieldByName(QStringLiteral("QTDNEG")).AsFloat());
  edtTotal->setText(frmVariasNotas::Formata(total));
}

// The remainder goes negative when too much is typed: with PesoTotal 1000 and rows of 600 and 500,
// the total is 1100 and the remainder -100.
void TfrmVariasNotas::AtualizaTotalDistribuido() {
  TotalDistribuido = num::Decimal();
  for (queNotas->First(); !queNotas->Eof(); queNotas->Next())
    TotalDistribuido += num::Decimal::De(queNotas->FieldByName(QStringLiteral("PESADO")).AsFloat());
  edtTotal->setText(frmVariasNotas::Formata(TotalDistribuido));
  edtRestante->setText(frmVariasNotas::Formata(PesoTotal - TotalDistribuido));
}

// Turns the ticked selection into a distribution of peso. PESADO keeps the value Carrega read, so
// quantities already recorded on the notes are the starting point for typing.
void TfrmVariasNotas::ModoDistribuicao(num::Decimal peso) {
  // Taken before the loop, because reading the ticks walks the same cursor that the loop uses to
  // delete and edit.
  const QList<qint64> selecionadas = NotasSelecionadas();
  carregando_ = true;
  {
  db::EscritaLivre livre(*queNotas);
  queNotas->DisableControls();
  // Only the ticked notes, each with what its orders still hold.
  for (queNotas->First(); !queNotas->Eof();) {
    if (!selecionadas.contains(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger())) {
      // No Next after a delete: the loop counts on the following row having become the current
      // one.
      queNotas->Delete();
      continue;
    }
    queNotas->Edit();
    queNotas->FieldByName(QStringLiteral("DISPONIVEL"))
        .SetAsFloat(pesagem_.DisponivelNota(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger()).Valor());
    queNotas->Post();
    queNotas->Next();
  }
  queNotas->First();
  }
  for (const char* c : {"DISPONIVEL", "PLACA"}) queNotas->FieldByName(QLatin1String(c)).Visible = true;
  queNotas->FieldByName(QStringLiteral("PESADO")).ReadOnly = false;
  queNotas->FieldByName(QStringLiteral("SELECIONADO")).ReadOnly = true;
  queNotas->EnableControls();
  carregando_ = false;
  // Set only after the rows are ready; from here on a post is checked against DISPONIVEL and OK
  // writes the weights.
  Distribuindo = true;
  setWindowTitle(QString::fromUtf8("Distribuição de Diferença de Peso nas notas"));
  setProperty("HelpContext", 1654);
  resize(790, height());
  pnlCabecalho->setVisible(false);
  pnlCabecalho->setEnabled(false);
  labTotal->setText(QString::fromUtf8("Total Distribuído:"));
  for (QWidget* w : std::initializer_list<QWidget*>{labPesado, edtPesado, labRestante, edtRestante}) w->setVisible(true);
  PesoTotal = peso;
  edtPesado->setText(frmVariasNotas::Formata(peso));
  // Both stay blank until a row is posted or OK is pressed, when AtualizaTotalDistribuido fills
  // them.
  edtTotal->clear();
  edtRestante->clear();
}

// Undoes the screen changes of ModoDistribuicao but not its deletions: the unticked rows come back
// only with another load.
void TfrmVariasNotas::ModoSelecao() {
  Distribuindo = false;
  setWindowTitle(QString::fromUtf8("Seleção de Notas para Pesagem"));
  setProperty("HelpContext", 1652);
  resize(682, height());
  pnlCabecalho->setVisible(true);
  pnlCabecalho->setEnabled(true);
  labTotal->setText(QString::fromUtf8("Total Selecionado:"));
  for (QWidget* w : std::initializer_list<QWidget*>{labPesado, edtPesado, labRestante, edtRestante}) w->setVisible(false);
  edtPesado->clear();
  PesoTotal = num::Decimal();
  queNotas->FieldByName(QStringLiteral("PESADO")).ReadOnly = true;
  queNotas->FieldByName(QStringLiteral("SELECIONADO")).ReadOnly = false;
  for (const char* c : {"DISPONIVEL", "PLACA"}) queNotas->FieldByName(QLatin1String(c)).Visible = false;
  AtualizaTotalSelecionado();
}

void TfrmVariasNotas::btnOKClick() {
  // Posts a cell still being edited, so that its value counts below and goes through the
  // BeforePost check.
  if (conv::EmEdicao(*queNotas)) queNotas->Post();
  if (!Distribuindo) {
    if (NotasSelecionadas().size() < 2) throw Exception(QStringLiteral("Deve ser selecionado duas ou mais notas."));
    // Clears just the filters. The rows and ticks remain, so NotasSelecionadas can still be read
    // after the dialog closes.
    pesVeiculo->clear();
    pesMotorista->clear();
    pesParceiro->clear();
    pesContrato->clear();
    accept();
    return;
  }
  AtualizaTotalDistribuido();
  // The match must be exact, and it is tested before the first note is written.
  if (TotalDistribuido != PesoTotal) throw Exception(QStringLiteral("Pesado e Total Distribuído devem ser iguais."));
  // Inside the weighing confirmation's transaction: undone with it.
  for (queNotas->First(); !queNotas->Eof(); queNotas->Next())
    pesagem_.DistribuiPesoNota(queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger(),
                               num::Decimal::De(queNotas->FieldByName(QStringLiteral("PESADO")).AsFloat()));
  // Reached only if none of the writes raised.
  accept();
}
