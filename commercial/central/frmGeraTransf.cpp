/*
 * Runs the transfer dialog over two in-memory tables: memDestino holds the single row of
 * destination choices, queItens one row per loaded line. GerarTransferencia checks the notes,
 * loads linhas_ and copies it into queItens, where the hidden LINHA ties each row to its entry. On
 * OK, LinhaAtual joins each entry with the quantity and location typed, and the result is handed
 * to GravaNotaTransferencia. The transfer rules and the write belong to the transferencia
 * namespace; editing and the order of the steps are handled here.
 */
#include "commercial/central/frmGeraTransf.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/frmPesq.h"
#include "base/hierarquia.h"
#include "base/sqltexto.h"
#include "commercial/central/botoesDialogo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TfrmGeraTransf::TfrmGeraTransf(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmGeraTransf"));
  setWindowTitle(QStringLiteral("Gerar Nota de Transferência"));
  // Makes a lookup query owned by the dialog but does not open it, because quelTOP needs its date
  // parameter first; all four are opened together below.
  auto lista = [this](const char* nome, const QStringList& sql) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QLatin1String(nome));
    q->SQL = sql;
    return q;
  };
  quelEmpresa = lista("quelEmpresa", {QStringLiteral("SELECT CODEMP, NOMEFANTASIA AS LOONOME FROM TSIEMP ORDER BY CODEMP")});
  quelTGFPar = lista("quelTGFPar", {QStringLiteral("SELECT CODPARC, NOMEPARC AS LOONOME, RAZAOSOCIAL, CGC_CPF FROM TGFPAR"),
                                    QStringLiteral("WHERE ATIVO = 'S' AND (CLIENTE = 'S' OR FORNECEDOR = 'S')"),
                                    QStringLiteral("AND CODPARC >= 0 ORDER BY NOMEPARC")});
  // Each operation type is listed once, in its newest version not later than DTREF. With versions
  // of the 1st and the 10th and a reference date of the 5th, the one of the 1st is taken.
  quelTOP = lista("quelTOP", {QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME, T.GERARTRANSF, T.DHALTER"),
                              QStringLiteral("FROM TGFTOP T WHERE T.TIPMOV = 'T' AND T.DHALTER = (SELECT MAX(T2.DHALTER)"),
                              QStringLiteral(" FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER AND T2.DHALTER <= :DTREF)"),
                              QStringLiteral("ORDER BY T.DESCROPER")});
  quelTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(os::DateOf(dm_.DataServidor()));
  quelTGFLOC = lista("quelTGFLOC", {QStringLiteral("SELECT CODLOCAL, DESCRLOCAL AS LOONOME, GRAU, ANALITICO, CODLOCALPAI"),
                                    QStringLiteral("FROM TGFLOC WHERE ATIVO = 'S' ORDER BY DESCRLOCAL")});
  for (db::Query* q : {quelEmpresa, quelTGFPar, quelTOP, quelTGFLOC}) q->Open();
  // The descriptions are read once into a map that the grid, the change handler and the combo
  // share, so showing a location needs no further query. This has to come before the combo is
  // filled below.
  for (quelTGFLOC->First(); !quelTGFLOC->Eof(); quelTGFLOC->Next())
    descrLocais_.insert(static_cast<int>(conv::Inteiro(*quelTGFLOC, "CODLOCAL")), conv::Texto(*quelTGFLOC, "LOONOME"));

  memDestino = new db::MemoryTable(this);
  memDestino->setObjectName(QStringLiteral("memDestino"));
  for (const char* c : {"CODEMP", "CODPARC", "CODTIPOPER"})
    memDestino->FieldDefs.push_back({QLatin1String(c), db::FieldType::Integer, 0, false});
  memDestino->Open();
  // The only row is left in insertion so that the three lookups write straight into it; btnOKClick
  // posts it.
  memDestino->Append();

  queItens = new db::MemoryTable(this);
  queItens->setObjectName(QStringLiteral("queItens"));
  // The installation may have its own word for a location: a parameter "Setor" gives the title
  // "Setor Destino", and a blank one falls back to "Local".
  const QString local = dm_.ParamTexto(QStringLiteral("DESCRLOCAL")).trimmed();
  struct Col {
    const char* nome;
    db::FieldType tipo;
    QString rotulo;
    bool editavel;
  };
  // This one table drives both the field definitions and the look of the grid. Only the quantity
  // to transfer and the destination can be typed, and a column without a title is hidden, which is
  // how LINHA stays out of sight.
  const QList<Col> colunas{
      {"CODPROD", db::FieldType::Integer, QStringLiteral("Cód. Produto"), false},
      {"DESCRPROD", db::FieldType::String, QStringLiteral("Descrição"), false},
      {"CODLOCALORIG", db::FieldType::Integer, QStringLiteral("Cód. Local Orig."), false},
      {"DESCRLOCORIG", db::FieldType::String, QStringLiteral("Descição Local Origem"), false},
      {"QTDNEG", db::FieldType::Float, QStringLiteral("Quantidade"), false},
      {"QTDEST", db::FieldType::Float, QStringLiteral("Qtd. Estoque"), false},
      {"QTDETRANSF", db::FieldType::Float, QStringLiteral("Qtd. a Transferir"), true},
      {"LOCALDEST", db::FieldType::Integer, (local.isEmpty() ? QStringLiteral("Local") : local) +
                                                QStringLiteral(" Destino"), true},
      {"DESCRlOCDEST", db::FieldType::String, QStringLiteral("Descrição Local Destino"), false},
      {"LINHA", db::FieldType::Integer, QString(), false}};
  for (const Col& c : colunas) queItens->FieldDefs.push_back({QLatin1String(c.nome), c.tipo, 80, false});
  queItens->Open();
  for (const Col& c : colunas) {
    db::Field& f = queItens->FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = c.rotulo;
    f.ReadOnly = !c.editavel;
    f.Visible = !c.rotulo.isEmpty();
  }
  // Locations in the hierarchical format, each with its description.
  for (const char* c : {"CODLOCALORIG", "LOCALDEST"})
    queItens->FieldByName(QLatin1String(c)).OnGetText = [this](const db::Field& f, QString& texto, bool) {
      // Only the text shown is formatted; the field keeps the plain integer, which is what
      // LinhaAtual reads.
      texto = FormataCodigoHierarquico(f.AsInteger(), dm_.HierLocal.Largura, dm_.HierLocal.Mascara);
    };
  // Whether the code is typed in the grid, picked in the combo or found by the search window, the
  // description is refreshed here. A code that is not in the map clears it.
  queItens->FieldByName(QStringLiteral("LOCALDEST")).OnChange = [this](db::Field& f) {
    SetaValorCampo(queItens->FieldByName(QStringLiteral("DESCRlOCDEST")),
                   descrLocais_.value(static_cast<int>(f.AsInteger())));
  };
  queItens->BeforePost = [this](db::DataSet& ds) { queItensBeforePost(ds); };
  // Rows come only from the notes: an insert is silently given up.
  queItens->BeforeInsert = [this](db::DataSet&) {
    // While the rows are being loaded the count is still below the size of linhas_, so those
    // Appends pass. With 3 lines loaded and 3 rows present, one more insert is aborted. This is
    // why linhas_ must be set before the table is filled.
    if (!linhas_.isEmpty() && queItens->RecordCount() >= linhas_.size()) throw EAbort();
  };

  auto* raiz = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Ties a lookup editor to the memDestino field and to the list column of the same name, so the
  // code chosen lands in the destination row without further handling.
  auto pesquisa = [this](const char* nome, const char* campo, db::Query* l, const QString& mensagem) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QLatin1String(nome));
    p->SetDataSet(memDestino);
    p->SetDataField(QLatin1String(campo));
    p->SetLookupField(QLatin1String(campo));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetLookUpSource(l);
    p->SetListTableDLG(l);
    p->SetValidate(true);
    p->Mensagem = mensagem;
    p->setMinimumWidth(380);
    return p;
  };
  pesEmpresa = pesquisa("pesEmpresa", "CODEMP", quelEmpresa, QStringLiteral("Campo Empresa deve estar preenchido."));
  pesParc = pesquisa("pesParc", "CODPARC", quelTGFPar, QStringLiteral("Campo Parceiro deve estar preenchido."));
  pesTop = pesquisa("pesTop", "CODTIPOPER", quelTOP, QStringLiteral("Campo TOP deve estar preenchido."));
  form->addRow(QStringLiteral("Empresa Destino (*):"), pesEmpresa);
  form->addRow(QStringLiteral("Parceiro (*):"), pesParc);
  form->addRow(QStringLiteral("TOP (*):"), pesTop);
  raiz->addLayout(form);
  griProduto = new TTovGrade(this);
  griProduto->setObjectName(QStringLiteral("griProduto"));
  griProduto->SetDataSet(queItens);
  // Cells the user cannot edit have the button face.
  griProduto->FundoSomenteLeitura();
  raiz->addWidget(griProduto, 1);
  // The destination location of the current row, chosen from the active
  // locations or by the search window.
  auto* linhaLocal = new QHBoxLayout;
  cbLooLocalDest = new QComboBox(this);
  cbLooLocalDest->setObjectName(QStringLiteral("cbLooLocalDest"));
  // The blank entry carries 0, the same value a row has when loaded, so choosing it takes the
  // destination back.
  cbLooLocalDest->addItem(QString(), 0);
  for (auto it = descrLocais_.cbegin(); it != descrLocais_.cend(); ++it)
    cbLooLocalDest->addItem(FormataCodigoHierarquico(it.key(), dm_.HierLocal.Largura, dm_.HierLocal.Mascara) +
                                QStringLiteral(" - ") + it.value(),
                            it.key());
  // The activated signal comes only from a choice by the user, not from an index changed by code.
  connect(cbLooLocalDest, &QComboBox::activated, this,
          [this](int i) { Protegido([this, i] { DefineLocalDestino(cbLooLocalDest->itemData(i).toInt()); }); });
  btnPesqLocalDest = new QPushButton(QStringLiteral("..."), this);
  btnPesqLocalDest->setObjectName(QStringLiteral("btnPesqLocalDest"));
  btnPesqLocalDest->setMaximumWidth(30);
  connect(btnPesqLocalDest, &QPushButton::clicked, this, [this] { Protegido([this] { btnPesqLocalDestClick(); }); });
  // Takes the title of the grid column so that both show the same word for the location.
  linhaLocal->addWidget(new QLabel(queItens->FieldByName(QStringLiteral("LOCALDEST")).DisplayLabel + QLatin1Char(':'), this));
  linhaLocal->addWidget(cbLooLocalDest, 1);
  linhaLocal->addWidget(btnPesqLocalDest);
  raiz->addLayout(linhaLocal);
  raiz->addLayout(central::LinhaOKCancelar(this, btnOK, btnCancelar, [this] { btnOKClick(); }));
  resize(820, 520);
}

TfrmGeraTransf::~TfrmGeraTransf() = default;

void TfrmGeraTransf::DefineLocalDestino(int codLocal) {
  if (queItens->IsEmpty()) return;
  // Edit is called only from browsing, so a row already being edited keeps the quantity typed. The
  // row is not posted here: its check waits until the user leaves it or presses OK.
  if (queItens->State() == db::DataSetState::Browse) queItens->Edit();
  queItens->FieldByName(QStringLiteral("LOCALDEST")).SetAsInteger(codLocal);
}

void TfrmGeraTransf::btnPesqLocalDestClick() {
  // The search window is created on first use and kept, owned by the dialog. It works on
  // quelTGFLOC itself, so the answer is read from the row where that query's cursor was left.
  if (!pesqLocal_) {
    pesqLocal_ = new TfrmPesq(this);
    pesqLocal_->setWindowTitle(QStringLiteral("Local"));
    pesqLocal_->SetaDataSet(quelTGFLOC);
  }
  const int r = MostraPesquisaLocal ? MostraPesquisaLocal(*pesqLocal_) : pesqLocal_->exec();
  // OK over a list without rows has no current location to take, so it counts as giving up.
  if (r != ui::mrOk || quelTGFLOC->IsEmpty()) return;
  DefineLocalDestino(static_cast<int>(conv::Inteiro(*quelTGFLOC, "CODLOCAL")));
}

// Starts from a copy of the loaded entry and puts only the two typed values over it, so linhas_
// stays as it was loaded. LINHA is the position in that list; a position outside it would give a
// default entry, not a failure.
transferencia::TLinhaTransf TfrmGeraTransf::LinhaAtual(db::DataSet& ds) const {
  transferencia::TLinhaTransf l = linhas_.value(static_cast<int>(conv::Inteiro(ds, "LINHA")));
  l.QtdeTransf = conv::Quantia(ds, "QTDETRANSF");
  l.LocalDest = static_cast<int>(conv::InteiroOpcional(ds, "LOCALDEST"));
  return l;
}

// The check needs the loaded quantities next to the typed values, hence the joined line instead of
// the bare row.
void TfrmGeraTransf::queItensBeforePost(db::DataSet& ds) { transferencia::ValidaLinha(LinhaAtual(ds)); }

// The order matters: the notes are checked before anything is loaded, so a throw there leaves the
// rows as they were and shows no dialog. The note codes are kept in notas_ because the write on OK
// needs them again.
bool TfrmGeraTransf::GerarTransferencia(const QString& lista) {
  notas_ = CodigosDoTexto(lista);
  transferencia::ValidaNotas(dm_, notas_, ModoEmpresaDestino);
  linhas_ = transferencia::CarregaItens(dm_, notas_);
  // Rows of an earlier call must go before loading, or they would count towards the limit that
  // BeforeInsert sets.
  queItens->EmptyTable();
  // The rows as loaded are not checked: only what the user types.
  const auto verifica = queItens->BeforePost;
  queItens->BeforePost = nullptr;
  for (int i = 0; i < linhas_.size(); ++i) {
    const transferencia::TLinhaTransf& l = linhas_.at(i);
    queItens->Append();
    // The columns closed to the user are filled through SetaValorCampo, while the two editable
    // ones are set directly and start at 0, meaning nothing to transfer and no destination yet.
    SetaValorCampo(queItens->FieldByName(QStringLiteral("CODPROD")), l.CodProd);
    SetaValorCampo(queItens->FieldByName(QStringLiteral("DESCRPROD")), l.DescrProd);
    SetaValorCampo(queItens->FieldByName(QStringLiteral("CODLOCALORIG")), l.CodLocalOrig);
    SetaValorCampo(queItens->FieldByName(QStringLiteral("DESCRLOCORIG")), descrLocais_.value(l.CodLocalOrig));
    SetaValorCampo(queItens->FieldByName(QStringLiteral("QTDNEG")), l.QtdNeg.Valor());
    SetaValorCampo(queItens->FieldByName(QStringLiteral("QTDEST")), l.QtdEst.Valor());
    queItens->FieldByName(QStringLiteral("QTDETRANSF")).SetAsFloat(0);
    queItens->FieldByName(QStringLiteral("LOCALDEST")).SetAsInteger(0);
    // The position in linhas_ is stored in the row, so LinhaAtual finds the right entry whatever
    // the place of the row in the grid.
    SetaValorCampo(queItens->FieldByName(QStringLiteral("LINHA")), i);
    queItens->Post();
  }
  // Restored before the dialog is shown, so that every row the user posts goes through the check.
  queItens->BeforePost = verifica;
  queItens->First();
  const int r = Exibe ? Exibe(*this) : exec();
  // Closing with OK is not enough: a note number must also have been set by the write.
  return r == QDialog::Accepted && NovaNota > 0;
}

void TfrmGeraTransf::btnOKClick() {
  // A cell still being edited is not in the table yet, so the open row is posted first. This runs
  // the row check, and a refusal throws before anything is written.
  if (queItens->State() != db::DataSetState::Browse) queItens->Post();
  if (memDestino->State() != db::DataSetState::Browse) memDestino->Post();
  transferencia::TDestino d;
  d.CodEmpDest = static_cast<int>(conv::InteiroOpcional(*memDestino, "CODEMP"));
  d.CodParc = static_cast<int>(conv::InteiroOpcional(*memDestino, "CODPARC"));
  d.CodTipOper = static_cast<int>(conv::InteiroOpcional(*memDestino, "CODTIPOPER"));
  // A choice not made is read as 0 and refused with its own message; only then does Valida check
  // the codes that were given.
  if (d.CodEmpDest == 0) throw Exception(QStringLiteral("Campo Empresa deve estar preenchido."));
  if (d.CodParc == 0) throw Exception(QStringLiteral("Campo Parceiro deve estar preenchido."));
  if (d.CodTipOper == 0) throw Exception(QStringLiteral("Campo TOP deve estar preenchido."));
  for (TPesqDuplo* p : {pesEmpresa, pesParc, pesTop}) p->Valida();
  QList<transferencia::TLinhaTransf> linhas;
  // Every row is handed over, those left at quantity 0 included; nothing is filtered here.
  for (queItens->First(); !queItens->Eof(); queItens->Next()) linhas << LinhaAtual(*queItens);
  // Comes after all the checks of this method. If it throws, neither the message nor accept is
  // reached, so the dialog does not close as if the note had been written.
  NovaNota = transferencia::GravaNotaTransferencia(dm_, notas_, d, linhas);
  ui::ShowMessage(QStringLiteral("Transferência realizada com sucesso.\nNuNota: %1.").arg(NovaNota));
  accept();
}
