/*
 * Shares the weight of return notes among the orders they came from. CarregaNotas fills the upper
 * table, and scrolling it makes AbrePedidos load the current note's orders into the lower one,
 * where QTDRETIRAR is typed or worked out. AtualizaTotais compares the sum with the note's weight,
 * and AplicaDistribuicao passes the quantities to pesagem_ once they agree. Manual and automatic
 * distribution share that last path, one note at a time. Automatico holds back the reaction to
 * scrolling, and carregando_ lets the loader insert rows.
 */
#include "logistics/weighing/forms/frmVariosPedidos.h"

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

namespace frmVariosPedidos {

QString Formata(num::Decimal v) { return v.TextoRegional(0, true); }
num::Decimal Campo(db::DataSet& d, const char* c) { return num::Decimal::De(d.FieldByName(QLatin1String(c)).AsFloat()); }

struct TColuna {
  const char* nome;
  const char* titulo;
  db::FieldType tipo;
};

// Makes each column read-only; the caller reopens the one the user may type in.
void Define(db::MemoryTable& t, std::initializer_list<TColuna> colunas) {
  for (const TColuna& c : colunas)
    t.FieldDefs.push_back({QLatin1String(c.nome), c.tipo, c.tipo == db::FieldType::String ? 60 : 0});
  t.Open();
  for (const TColuna& c : colunas) {
    db::Field& f = t.FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = QString::fromUtf8(c.titulo);
    f.ReadOnly = true;
  }
}

// Copies by name: a query column without a matching field is ignored, and a field the query does
// not return is left unset. Appending to quePedidos raises EAbort unless carregando_ is true, so
// the caller must set it first.
void Enche(db::MemoryTable& t, const QList<QVariantMap>& linhas) {
  db::EscritaLivre livre(t);
  t.DisableControls();
  t.EmptyTable();
  for (const QVariantMap& l : linhas) {
    t.Append();
    for (auto it = l.cbegin(); it != l.cend(); ++it)
      if (db::Field* f = t.FindField(it.key())) f->SetValue(it.value());
    t.Post();
  }
  t.First();
  t.EnableControls();
}

}  // namespace frmVariosPedidos

using namespace frmVariosPedidos;

TfrmVariosPedidos::TfrmVariosPedidos(TdmPesagemArmazem& pesagem, QWidget* parent) : TfTovOkCan(parent), pesagem_(pesagem) {
  setObjectName(QStringLiteral("frmVariosPedidos"));
  setWindowTitle(QString::fromUtf8("Distribuição de peso nos pedidos de origem"));
  setProperty("HelpContext", 1653);
  resize(820, 520);
  auto* raiz = new QVBoxLayout(pnlCentro);
  auto* cab = new QHBoxLayout;
  cab->addWidget(new QLabel(QString::fromUtf8("Notas de Devolução:"), pnlCentro));
  cab->addStretch(1);
  cab->addWidget(new QLabel(QString::fromUtf8("Pesado Total:"), pnlCentro));
  edtPesadoTotal = new QLineEdit(pnlCentro);
  edtPesadoTotal->setObjectName(QStringLiteral("edtPesadoTotal"));
  edtPesadoTotal->setReadOnly(true);
  cab->addWidget(edtPesadoTotal);
  raiz->addLayout(cab);
  queNotas = new db::MemoryTable(this);
  queNotas->setObjectName(QStringLiteral("queNotas"));
  Define(*queNotas, {{"NUNOTA", "Núm.Único", db::FieldType::Integer},
                     {"CODPARC", "Parceiro", db::FieldType::Integer},
                     {"NOMEPARC", "Nome Parceiro", db::FieldType::String},
                     {"PLACA", "Placa", db::FieldType::String},
                     {"CODTIPOPER", "TOP", db::FieldType::Integer},
                     {"DESCROPER", "Descrição TOP", db::FieldType::String},
                     {"MOTORISTA", "Motorista", db::FieldType::String},
                     {"PESADO", "Qtd.Pesado", db::FieldType::Float}});
  griNotas = new TTovGrade(pnlCentro);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  griNotas->SetDataSet(queNotas);
  raiz->addWidget(griNotas, 1);
  queNotas->AfterScroll = [this](db::DataSet&) {
    // Without this guard, filling queNotas could query orders for rows that are only passing by;
    // CarregaNotas opens them once at the end.
    if (!Automatico) AbrePedidos();
  };

  auto* ped = new QHBoxLayout;
  ped->addWidget(new QLabel(QString::fromUtf8("Pedidos / Procurações / Warrant:"), pnlCentro));
  ped->addStretch(1);
  btnManual = new QPushButton(QStringLiteral("&Confirma Distrib. Manual"), pnlCentro);
  btnManual->setObjectName(QStringLiteral("btnManual"));
  btnAutomatico = new QPushButton(QString::fromUtf8("&Distribuição Automática"), pnlCentro);
  btnAutomatico->setObjectName(QStringLiteral("btnAutomatico"));
  ped->addWidget(btnManual);
  ped->addWidget(btnAutomatico);
  raiz->addLayout(ped);
  connect(btnManual, &QPushButton::clicked, this, [this] { Protegido([this] { btnManualClick(); }); });
  connect(btnAutomatico, &QPushButton::clicked, this, [this] { Protegido([this] { btnAutomaticoClick(); }); });
  quePedidos = new db::MemoryTable(this);
  quePedidos->setObjectName(QStringLiteral("quePedidos"));
  Define(*quePedidos, {{"NUNOTA", "Núm.Único", db::FieldType::Integer},
                       {"DTNEG", "Dt.Negoc.", db::FieldType::Date},
                       {"NUMCONTRATO", "Contrato", db::FieldType::Integer},
                       {"SAFRA", "Safra", db::FieldType::String},
                       {"CODPARCDEST", "Destinatário", db::FieldType::Integer},
                       {"QTDPENDENTE", "Qtd.Pendente", db::FieldType::Float},
                       {"QTDRETIRAR", "Qtd.a Retirar", db::FieldType::Float}});
  // The one column open for typing, since Define locked them all.
  quePedidos->FieldByName(QStringLiteral("QTDRETIRAR")).ReadOnly = false;
  quePedidos->AfterPost = [this](db::DataSet&) { AtualizaTotais(); };
  // Rows cannot be inserted by the user.
  quePedidos->BeforeInsert = [this](db::DataSet&) {
    // EAbort stops the insert before a row is added. AbrePedidos raises carregando_ while it fills
    // the table.
    if (!carregando_) throw EAbort();
  };
  griPedidos = new TTovGrade(pnlCentro);
  griPedidos->setObjectName(QStringLiteral("griPedidos"));
  griPedidos->SetDataSet(quePedidos);
  griPedidos->FundoSomenteLeitura();
  raiz->addWidget(griPedidos, 1);
  auto* totais = new QHBoxLayout;
  totais->addStretch(1);
  auto total = [&](const char* nome, const char* rotulo) {
    totais->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlCentro));
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    totais->addWidget(e);
    return e;
  };
  edtTotal = total("edtTotal", "Total Selecionado:");
  edtDiferenca = total("edtDiferenca", "Diferença:");
  raiz->addLayout(totais);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      // Keeps the cell in hand, but does not distribute: quantities reach pesagem_ through
      // btnManual or btnAutomatico.
      if (conv::EmEdicao(*quePedidos)) quePedidos->Post();
      accept();
    });
  });
  FormCreate();
}

// Must run before the dialog is shown or TemVariosPedidos is read, as it sets both tables,
// PesoTotal and that flag.
void TfrmVariosPedidos::CarregaNotas(const QList<qint64>& notas, num::Decimal peso) {
  ListaNotas = notas;
  PesoTotal = peso;
  edtPesadoTotal->setText(Formata(peso));
  QStringList lista;
  for (const qint64 n : notas) lista << QString::number(n);
  // An empty list becomes 0 because "IN ( )" is not valid SQL. The text is built from integers
  // only, so it can be placed straight into the query.
  const QString in = lista.isEmpty() ? QStringLiteral("0") : lista.join(QLatin1Char(','));
  db::Connection& c = DmTSI().dba;
  Automatico = true;
  // PESADO here is the sum of QTDNEG, the quantity on the note's items. TGFPAR is joined twice,
  // once for the partner and once as MOT for the driver's name, and the left joins keep notes that
  // lack a vehicle or a driver. TGFTOP is matched on DHALTER as well as on the code, so the note
  // gets the description that goes with its own DHTIPOPER.
  Enche(*queNotas,
        conv::Linhas(c, QStringLiteral("SELECT CAB.NUNOTA, CAB.CODPARC, PAR.NOMEPARC, VEI.PLACA, CAB.CODTIPOPER, TOP.DESCROPER,"
                                       " MOT.NOMEPARC AS MOTORISTA, SUM(ITE.QTDNEG) AS PESADO FROM TGFCAB CAB"
                                       " JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                                       " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
                                       " LEFT JOIN TGFPAR MOT ON MOT.CODPARC = CAB.CODMOTORISTA"
                                       " LEFT JOIN TGFTOP TOP ON TOP.CODTIPOPER = CAB.CODTIPOPER AND TOP.DHALTER = CAB.DHTIPOPER"
                                       " WHERE CAB.NUNOTA IN ( %1 ) GROUP BY CAB.NUNOTA, CAB.CODPARC, PAR.NOMEPARC, VEI.PLACA,"
                                       " CAB.CODTIPOPER, TOP.DESCROPER, MOT.NOMEPARC ORDER BY CAB.NUNOTA")
                            .arg(in)));
  Automatico = false;
  // True when at least one note comes from two or more different orders. Two notes with one order
  // each give false, as there is nothing to choose between.
  TemVariosPedidos =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT NUNOTA FROM TGFVAR WHERE NUNOTA IN ( %1 ) GROUP BY NUNOTA"
                                   " HAVING COUNT(DISTINCT NUNOTAORIG) > 1) V")
                        .arg(in))
          .toInt() > 0;
  AbrePedidos();
}

// Reloads the orders of the current note, oldest DTNEG first, which is also the order in which the
// automatic distribution uses them. Quantities typed for the note shown before are dropped, so a
// manual distribution has to be confirmed before moving to another note.
void TfrmVariosPedidos::AbrePedidos() {
  const qint64 nota = queNotas->IsEmpty() ? 0 : queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  carregando_ = true;
  // QTDPENDENTE is what the order's items still lack: 1000 negotiated with 300 in QTDCONFERIDA
  // leaves 700.
  Enche(*quePedidos,
        conv::Linhas(DmTSI().dba,
                     QStringLiteral("SELECT CAB.NUNOTA, CAB.DTNEG, CAB.NUMCONTRATO, SAF.DESCRICAO AS SAFRA, CAB.CODPARCDEST,"
                                    " SUM(ITE.QTDNEG - COALESCE(ITE.QTDCONFERIDA, 0)) AS QTDPENDENTE FROM TGFCAB CAB"
                                    " JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA LEFT JOIN TCSCON CON ON CON.NUMCONTRATO ="
                                    " CAB.NUMCONTRATO LEFT JOIN TGASAF SAF ON SAF.CODSAF = CON.CODSAF WHERE CAB.NUNOTA IN"
                                    " (SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA) GROUP BY CAB.NUNOTA, CAB.DTNEG,"
                                    " CAB.NUMCONTRATO, SAF.DESCRICAO, CAB.CODPARCDEST ORDER BY CAB.DTNEG, CAB.NUNOTA"),
                     conv::Nota(nota)));
  for (quePedidos->First(); !quePedidos->Eof(); quePedidos->Next()) {
    quePedidos->Edit();
    // The query has no QTDRETIRAR, so each row gets a definite 0 to start from.
    quePedidos->FieldByName(QStringLiteral("QTDRETIRAR")).SetAsFloat(0);  // editable
    // The post runs AtualizaTotais, which walks this same table; the loop can go on because that
    // method returns to the row it started from.
    quePedidos->Post();
  }
  quePedidos->First();
  carregando_ = false;
}

void TfrmVariosPedidos::AtualizaTotais() {
  // The sum read without losing the row in hand.
  const QVariant atual = quePedidos->IsEmpty() ? QVariant() : (qlonglong)quePedidos->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  TotalRetirar = num::Decimal();
  for (quePedidos->First(); !quePedidos->Eof(); quePedidos->Next()) TotalRetirar += Campo(*quePedidos, "QTDRETIRAR");
  // NUNOTA identifies the row, as the query groups the orders by it.
  if (atual.isValid()) quePedidos->Locate(QStringLiteral("NUNOTA"), {atual});
  // Measured against the current note alone, not PesoTotal. Negative means weight still to place:
  // 900 taken for a note of 1000 gives -100.
  Diferenca = TotalRetirar - Campo(*queNotas, "PESADO");
  edtTotal->setText(Formata(TotalRetirar));
  edtDiferenca->setText(Formata(Diferenca));
}

void TfrmVariosPedidos::AplicaDistribuicao() {
  const qint64 nota = queNotas->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  for (quePedidos->First(); !quePedidos->Eof(); quePedidos->Next()) {
    const num::Decimal q = Campo(*quePedidos, "QTDRETIRAR");
    // Orders left at 0 are skipped, so only those that really supply something are passed on.
    if (q.Sinal() > 0) pesagem_.DistribuiPedido(nota, quePedidos->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), q);
  }
  // Runs once for the note, after its last quantity has been passed on.
  pesagem_.ExcluiLigacoesVazias(nota);
}

// Confirms the current note only and leaves the dialog open, so that the user can go on to the
// next one.
void TfrmVariosPedidos::btnManualClick() {
  if (conv::EmEdicao(*quePedidos)) quePedidos->Post();
  // AfterPost refreshes the totals only when something is posted, so they are worked out again for
  // the case where no edit was pending.
  AtualizaTotais();
  if (!Diferenca.Zero()) throw Exception(QString::fromUtf8("Há diferença entre o total distribuído e o total pesado."));
  AplicaDistribuicao();
}

// Fills the orders of each note in turn until PesoTotal is used up. With PesoTotal 1000, a first
// note of 600 and orders pending 400 and 500, it takes 400 and then 200, leaving 400 for the next
// note.
void TfrmVariosPedidos::btnAutomaticoClick() {
  num::Decimal restante = PesoTotal, distribuido;
  for (queNotas->First(); !queNotas->Eof() && distribuido < PesoTotal; queNotas->Next()) {
    // Loads fresh rows with QTDRETIRAR at 0, so nothing typed earlier is added to the automatic
    // figures.
    AbrePedidos();
    const num::Decimal pesado = Campo(*queNotas, "PESADO");
    // Never more than the note weighs, nor more than is left of the total.
    num::Decimal falta = restante < pesado ? restante : pesado;
    num::Decimal escrito;
    // The orders are copied out first because each Post below walks the table through
    // AtualizaTotais; the writing loop then finds its row by number.
    QList<QPair<QVariant, num::Decimal>> pedidos;
    for (quePedidos->First(); !quePedidos->Eof(); quePedidos->Next())
      pedidos.append({QVariant(quePedidos->FieldByName(QStringLiteral("NUNOTA")).AsInteger()), Campo(*quePedidos, "QTDPENDENTE")});
    for (const auto& [pedido, pendente] : pedidos) {
      if (escrito >= pesado) break;
      // If the pending quantities together fall short of the note, each order is taken in full and
      // a difference remains.
      const num::Decimal q = falta < pendente ? falta : pendente;
      quePedidos->Locate(QStringLiteral("NUNOTA"), {pedido});
      quePedidos->Edit();
      quePedidos->FieldByName(QStringLiteral("QTDRETIRAR")).SetAsFloat(q.Valor());
      quePedidos->Post();
      falta -= q;
      restante -= q;
      escrito += q;
      distribuido += q;
    }
    Automatico = true;
    // Uses the same check and writing as the manual path: a note that could not be fully placed
    // raises here, before the success message and accept.
    btnManualClick();
    Automatico = false;
  }
  ui::ShowMessage(QString::fromUtf8("Distribuição automática efetuada com sucesso."));
  accept();
}

// Installs the window behind the JanelaVariosPedidos hook, so it has to run before the hook is
// called. The hook answers true when the weighing may go on and false when the user cancels.
void RegistraTelasPesagem() {
  TdmPesagemArmazem::JanelaVariosPedidos = [](const QList<qint64>& notas, num::Decimal peso) {
    TdmPesagem& modulo = RegistroDmPesagem::Instancia();
    auto* pesagem = dynamic_cast<TdmPesagemArmazem*>(&modulo);
    // The window needs the TdmPesagemArmazem kind of module; with another one registered the
    // answer is false.
    if (!pesagem) return false;
    TfrmVariosPedidos f(*pesagem);
    f.CarregaNotas(notas, peso);
    // With at most one origin order per note there is nothing to share out, so the window is not
    // shown and the answer is true.
    if (!f.TemVariosPedidos) return true;
    return f.exec() == ui::mrOk;
  };
}
