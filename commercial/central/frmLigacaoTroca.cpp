#include "commercial/central/frmLigacaoTroca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/sqltexto.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace ligacao_troca {

QList<TCandidato> Candidatos(TDmTSI& dm, int codParc, int codVend, TDateTime dtRef) {
  QList<qint64> excluidas;
  for (const QString& lista : {dm.TOPsUsaTroca(false, false), dm.TOPsAcumulaTroca(false, false)})
    if (!lista.trimmed().isEmpty()) excluidas << CodigosDoTexto(lista);
  const TCondicaoCodigos tops = CondicaoListaCodigos(QStringLiteral("CAB.CODTIPOPER"), excluidas, QStringLiteral("TOP"), 1000);
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.VLRNOTA, COALESCE((SELECT SUM(ITE.VLRUNIT * ITE.QTDCONFERIDA)"),
           QStringLiteral(" FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.PENDENTE = 'S' AND ITE.SEQUENCIA > 0), 0)"),
           QStringLiteral(" AS VLRCORTE FROM TGFCAB CAB"),
           QStringLiteral("WHERE CAB.PENDENTE = 'S' AND CAB.DTNEG >= :DTREF AND CAB.CODPARC = :CODPARC AND CAB.CODVEND = :CODVEND"),
           excluidas.isEmpty() ? QString() : QStringLiteral("AND NOT ") + tops.Texto,
           QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.SEQUENCIA = 0 AND VAR.SEQUENCIAORIG = 0"),
           QStringLiteral(" AND VAR.NUNOTA <> VAR.NUNOTAORIG AND (VAR.NUNOTA = CAB.NUNOTA OR VAR.NUNOTAORIG = CAB.NUNOTA))"),
           QStringLiteral("ORDER BY CAB.NUNOTA")};
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(dtRef);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.ParamByName(QStringLiteral("CODVEND")).SetAsInteger(codVend);
  if (!excluidas.isEmpty()) VinculaCodigos(q, tops);
  q.Open();
  QList<TCandidato> r;
  for (; !q.Eof(); q.Next())
    r.append({conv::Inteiro(q, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(q, "NUMNOTA")),
              conv::Quantia(q, "VLRNOTA"), conv::Quantia(q, "VLRCORTE")});
  return r;
}

num::Decimal PercTroca(num::Decimal valor, num::Decimal base) {
  if (base <= num::Decimal()) return {};
  return (valor / base * num::Decimal::Inteiro(100)).Arredonda(4);
}

}  // namespace ligacao_troca

namespace frm_ligacao_troca {

void Rotulos(db::MemoryTable& t, const QList<QPair<const char*, QString>>& colunas) {
  for (const auto& [c, r] : colunas) {
    db::Field& f = t.FieldByName(QLatin1String(c));
    f.DisplayLabel = r;
    f.Visible = !r.isEmpty();
  }
}

}  // namespace frm_ligacao_troca

using namespace ligacao_troca;

TfrmLigacaoTroca::TfrmLigacaoTroca(QWidget* dono) : QDialog(dono), dm_(DmTSI()) {
  setObjectName(QStringLiteral("frmLigacaoTroca"));
  setWindowTitle(QStringLiteral("Ligação de Pedido de Bonificação com Pedido de Venda..."));
  DtRef = os::DateOf(dm_.DataServidor()) - dm_.ParamInteiro(QStringLiteral("NRODIASNOTA"));
  using T = db::FieldType;
  queTroca = new db::MemoryTable(this);
  queTroca->setObjectName(QStringLiteral("queTroca"));
  queTroca->FieldDefs = {{QStringLiteral("QTDPEDIDOS"), T::Integer},   {QStringLiteral("VLRPEDIDOS"), T::Float},
                         {QStringLiteral("PERCTROCACALC"), T::Float},  {QStringLiteral("CODPARC"), T::Integer},
                         {QStringLiteral("NOMEPARC"), T::String, 60},  {QStringLiteral("VLRNOTA"), T::Float},
                         {QStringLiteral("CODTIPOPER"), T::Integer},   {QStringLiteral("CODVEND"), T::Integer},
                         {QStringLiteral("DTNEG"), T::Date},           {QStringLiteral("NUMNOTA"), T::Integer},
                         {QStringLiteral("NUNOTA"), T::Integer},       {QStringLiteral("NUNOTAPEDIDO"), T::Integer}};
  queTroca->Open();
  frm_ligacao_troca::Rotulos(*queTroca, {{"QTDPEDIDOS", QStringLiteral("Qtd.Pedidos")},
                                         {"VLRPEDIDOS", QStringLiteral("Valor Pedidos")},
                                         {"PERCTROCACALC", QStringLiteral("% da Troca")},
                                         {"CODPARC", QStringLiteral("Cód.Parceiro")},
                                         {"NOMEPARC", QStringLiteral("Nome do Parceiro")},
                                         {"VLRNOTA", QStringLiteral("Valor Pedido")},
                                         {"CODTIPOPER", QStringLiteral("Top")},
                                         {"CODVEND", QStringLiteral("Cód.Vendedor")},
                                         {"DTNEG", QStringLiteral("Data Negociação")},
                                         {"NUMNOTA", QStringLiteral("Número Pedido")},
                                         {"NUNOTA", QStringLiteral("Nro.Único")},
                                         {"NUNOTAPEDIDO", QString()}});
  quePedido = new db::MemoryTable(this);
  quePedido->setObjectName(QStringLiteral("quePedido"));
  quePedido->FieldDefs = {{QStringLiteral("NUNOTA"), T::Integer},
                          {QStringLiteral("NUMNOTA"), T::Integer},
                          {QStringLiteral("VLRNOTA"), T::Float},
                          {QStringLiteral("VLRCORTE"), T::Float},
                          {QStringLiteral("PERCTROCACALC"), T::Float}};
  quePedido->Open();
  frm_ligacao_troca::Rotulos(*quePedido, {{"NUNOTA", QStringLiteral("Nro.Único")},
                                          {"NUMNOTA", QStringLiteral("Número Pedido")},
                                          {"VLRNOTA", QStringLiteral("Valor Pedido")},
                                          {"VLRCORTE", QStringLiteral("Vlr.Corte")},
                                          {"PERCTROCACALC", QStringLiteral("% da Troca")}});

  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(new QLabel(QStringLiteral("Trocas"), this));
  griDados = new TTovGrade(this);
  griDados->setObjectName(QStringLiteral("griDados"));
  griDados->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griDados->SetDataSet(queTroca);
  raiz->addWidget(griDados, 1);
  auto* linha = new QHBoxLayout;
  linha->addWidget(new QLabel(QStringLiteral("Duplo click na grade faz a ligação individual"), this));
  linha->addStretch();
  btnLigarTodos1 = new QPushButton(QStringLiteral("&Ligar todos c/ Qtd 1"), this);
  btnLigarTodos1->setObjectName(QStringLiteral("btnLigarTodos1"));
  linha->addWidget(btnLigarTodos1);
  raiz->addLayout(linha);
  raiz->addWidget(new QLabel(QStringLiteral("Pedidos"), this));
  griPedido = new TTovGrade(this);
  griPedido->setObjectName(QStringLiteral("griPedido"));
  griPedido->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griPedido->SetDataSet(quePedido);
  raiz->addWidget(griPedido, 1);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  botoes->addWidget(btnSair);
  raiz->addLayout(botoes);
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnLigarTodos1, &QPushButton::clicked, this, [this] { Protegido([this] { btnLigarTodos1Click(); }); });
  connect(griDados, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griDadosDblClick(); }); });
  connect(griPedido, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { griPedidoDblClick(); }); });
  resize(860, 560);
}

TfrmLigacaoTroca::~TfrmLigacaoTroca() = default;

bool TfrmLigacaoTroca::ExibirLigacoes(const QStringList& notas) {
  TdmNumeracaoMotor& motor = DmNumeracao();
  QList<qint64> trocas;
  for (const QString& n : notas) {
    bool ok = false;
    const qint64 nuNota = n.trimmed().toLongLong(&ok);
    qint64 troca = 0, origem = 0;
    if (ok && nuNota != 0 && motor.EhTOPTroca(nuNota) && !motor.BuscaLigacaoTroca(nuNota, troca, origem))
      trocas << nuNota;
  }
  if (trocas.isEmpty()) {
    ui::ShowMessage(QStringLiteral("Os pedidos selecionadas não se encaixam nas regras de ligação ou já estão ligados."));
    return false;
  }
  const TCondicaoCodigos cond = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), trocas, QStringLiteral("NOTA"), 1000);
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, CAB.VLRNOTA, CAB.CODTIPOPER,"),
           QStringLiteral(" CAB.CODVEND, CAB.DTNEG FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
           QStringLiteral("WHERE CAB.DTNEG >= :DTREF AND CAB.PENDENTE = 'S' AND ") + cond.Texto,
           QStringLiteral("ORDER BY PAR.NOMEPARC, CAB.NUNOTA")};
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(DtRef);
  VinculaCodigos(q, cond);
  q.Open();
  queTroca->EmptyTable();
  for (; !q.Eof(); q.Next()) {
    const QList<TCandidato> c = Candidatos(dm_, static_cast<int>(conv::InteiroOpcional(q, "CODPARC")),
                                           static_cast<int>(conv::InteiroOpcional(q, "CODVEND")), DtRef);
    // Exchange orders without candidates are not listed.
    if (c.isEmpty()) continue;
    num::Decimal valor;
    for (const TCandidato& p : c) valor += p.VlrNota - p.VlrCorte;
    valor = valor.Arredonda(4);
    queTroca->Append();
    queTroca->FieldByName(QStringLiteral("QTDPEDIDOS")).SetAsInteger(c.size());
    queTroca->FieldByName(QStringLiteral("VLRPEDIDOS")).SetAsFloat(valor.Valor());
    queTroca->FieldByName(QStringLiteral("PERCTROCACALC")).SetAsFloat(PercTroca(conv::Quantia(q, "VLRNOTA"), valor).Valor());
    queTroca->FieldByName(QStringLiteral("NUNOTAPEDIDO")).SetAsInteger(c.size() == 1 ? c.first().NuNota : 0);
    for (const char* col : {"NUNOTA", "NUMNOTA", "CODPARC", "NOMEPARC", "VLRNOTA", "CODTIPOPER", "CODVEND", "DTNEG"})
      queTroca->FieldByName(QLatin1String(col)).SetValue(q.FieldByName(QLatin1String(col)).Value());
    queTroca->Post();
  }
  queTroca->First();
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  if (!queTroca->IsEmpty()) AbrePedidos();
  return (Exibe ? Exibe(*this) : exec()) == QDialog::Accepted;
}

void TfrmLigacaoTroca::AbrePedidos() {
  quePedido->EmptyTable();
  if (queTroca->IsEmpty()) return;
  const num::Decimal troca = conv::Quantia(*queTroca, "VLRNOTA");
  for (const TCandidato& c : Candidatos(dm_, static_cast<int>(conv::InteiroOpcional(*queTroca, "CODPARC")),
                                        static_cast<int>(conv::InteiroOpcional(*queTroca, "CODVEND")), DtRef)) {
    quePedido->Append();
    quePedido->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(c.NuNota);
    quePedido->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(c.NumNota);
    quePedido->FieldByName(QStringLiteral("VLRNOTA")).SetAsFloat(c.VlrNota.Valor());
    quePedido->FieldByName(QStringLiteral("VLRCORTE")).SetAsFloat(c.VlrCorte.Valor());
    quePedido->FieldByName(QStringLiteral("PERCTROCACALC")).SetAsFloat(PercTroca(troca, c.VlrNota - c.VlrCorte).Valor());
    quePedido->Post();
  }
  quePedido->First();
}

bool TfrmLigacaoTroca::Liga(qint64 troca, qint64 pedido) {
  TdmNumeracaoMotor& motor = DmNumeracao();
  qint64 t = 0, o = 0;
  if (motor.BuscaLigacaoTroca(troca, t, o)) throw Exception(QStringLiteral("Pedido de troca já possui ligação."));
  if (!motor.ValidaTroca(troca, pedido, 0, 0, QStringLiteral("Ligacao"))) return false;
  return motor.LigaTroca(troca, pedido);
}

void TfrmLigacaoTroca::RemoveTrocaAtual() {
  queTroca->Delete();
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  AbrePedidos();
}

void TfrmLigacaoTroca::griDadosDblClick() {
  if (queTroca->IsEmpty()) return;
  const qint64 qtd = conv::Inteiro(*queTroca, "QTDPEDIDOS");
  if (qtd == 0) throw Exception(QStringLiteral("Pedido de troca não possui pedidos para ligação."));
  if (qtd > 1)
    throw Exception(QStringLiteral("Pedido de troca possui mais de um pedido, faça a ligação pela grade de Pedidos."));
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação do pedido de troca?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  if (Liga(conv::Inteiro(*queTroca, "NUNOTA"), conv::Inteiro(*queTroca, "NUNOTAPEDIDO"))) RemoveTrocaAtual();
}

void TfrmLigacaoTroca::griPedidoDblClick() {
  if (queTroca->IsEmpty() || quePedido->IsEmpty()) return;
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação do pedido?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    return;
  if (Liga(conv::Inteiro(*queTroca, "NUNOTA"), conv::Inteiro(*quePedido, "NUNOTA"))) RemoveTrocaAtual();
}

void TfrmLigacaoTroca::btnLigarTodos1Click() {
  if (ui::MessageDlg(QStringLiteral("Deseja realmente fazer a ligação de todos os pedidos de troca com quantidade 1?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return;
  TdmNumeracaoMotor& motor = DmNumeracao();
  queTroca->First();
  while (!queTroca->Eof()) {
    const qint64 troca = conv::Inteiro(*queTroca, "NUNOTA");
    qint64 t = 0, o = 0;
    if (conv::Inteiro(*queTroca, "QTDPEDIDOS") == 1 && !motor.BuscaLigacaoTroca(troca, t, o) &&
        motor.ValidaTroca(troca, conv::Inteiro(*queTroca, "NUNOTAPEDIDO"), 0, 0, QStringLiteral("Ligacao")) &&
        motor.LigaTroca(troca, conv::Inteiro(*queTroca, "NUNOTAPEDIDO"))) {
      queTroca->Delete();
      continue;
    }
    queTroca->Next();
  }
  queTroca->First();
  btnLigarTodos1->setEnabled(!queTroca->IsEmpty());
  AbrePedidos();
}
