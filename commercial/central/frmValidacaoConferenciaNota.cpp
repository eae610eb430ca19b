#include "commercial/central/frmValidacaoConferenciaNota.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace frm_validacao_conferencia {

num::Decimal Dec(const QVariant& v) { return num::Decimal::De(v.toDouble()); }
db::BoundValue DecBind(num::Decimal v) { return {v.Valor(), db::FieldType::Float}; }

const char* const kDevolucao = "a \"Nota de Devolução\"";
const char* const kPedido = "o \"Pedido\"";

QString SemNota(const char* oque) {
  return QStringLiteral("Validação da Conferência da Nota não encontrou a nota \n\rque será usada para gerar ") +
         QString::fromUtf8(oque) + QStringLiteral(" com a diferença na quantidade dos produtos.");
}
QString SemRestricao(const char* oque) {
  return QStringLiteral("Validação da Conferência da Nota não encontrou nas restrições da TOP, o código da TOP de "
                        "Destino\n\rque será usado para gerar ") +
         QString::fromUtf8(oque) + QStringLiteral(" com a diferença na quantidade dos produtos.");
}
QString SemTOP(const char* oque) {
  return QStringLiteral("Validação da Conferência da Nota não encontrou a TOP que está definida nas restrições da "
                        "TOP, \n\rpara gerar ") +
         QString::fromUtf8(oque) + QStringLiteral(" com a diferença na quantidade dos produtos.");
}

}  // namespace frm_validacao_conferencia

using namespace frm_validacao_conferencia;

TfrmValidacaoConferenciaNotaCentral::TfrmValidacaoConferenciaNotaCentral(TDmTSI& dm, QObject* dono)
    : TfrmValidacaoConferenciaNota(dono), dm_(dm) {
  SerieDevConf = dm_.ParamTextoUsuario(QStringLiteral("SERIEDEVCONF"));
  if (SerieDevConf.trimmed().isEmpty()) SerieDevConf = dm_.ParamTexto(QStringLiteral("SERIEDEVCONF"));
}

bool TfrmValidacaoConferenciaNotaCentral::ValidaConferencia(qint64 nuNota, QString& mensagem) {
  Falta = Sobra = false;
  mensagem.clear();
  Divergencias.clear();
  NuNota = nuNota;
  NuConf = dm_.dba
               .SelectValue(QStringLiteral("SELECT MAX(COI.NUCONF) FROM TGFCOI COI WHERE COI.NUNOTAORIG = :NUNOTA"
                                           " AND EXISTS (SELECT 1 FROM TGFCOL COL WHERE COL.NUCONF = COI.NUCONF)"),
                            conv::Nota(nuNota))
               .toLongLong();
  if (NuConf == 0) {
    mensagem = QStringLiteral("Conferência da nota ainda não foi realizada.");
    return false;
  }
  // The counted quantity of an item is the sum of the check's rows for it.
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, PRO.COMPLDESC, ITE.CODVOL, ITE.QTDNEG, X.QTDCONF FROM"),
           QStringLiteral(" (SELECT I.NUNOTA, I.SEQUENCIA, COALESCE((SELECT SUM(COI.QTD) FROM TGFCOI COI"),
           QStringLiteral("   WHERE COI.NUCONF = :NUCONF AND COI.NUNOTAORIG = I.NUNOTA AND COI.SEQUENCIAORIG = I.SEQUENCIA),"),
           QStringLiteral("   0) AS QTDCONF FROM TGFITE I WHERE I.NUNOTA = :NUNOTA) X"),
           QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = X.NUNOTA AND ITE.SEQUENCIA = X.SEQUENCIA"),
           QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral("WHERE COALESCE(ITE.USOPROD, ' ') <> 'S' AND X.QTDCONF <> ITE.QTDNEG ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUCONF")).SetAsInteger(NuConf);
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    TDivergencia d;
    d.Sequencia = conv::InteiroCurto(q, "SEQUENCIA");
    d.CodProd = conv::InteiroCurto(q, "CODPROD");
    d.DescrProd = conv::Texto(q, "DESCRPROD");
    d.ComplDesc = conv::Texto(q, "COMPLDESC");
    d.CodVol = conv::Texto(q, "CODVOL");
    d.QtdNeg = conv::Quantia(q, "QTDNEG");
    d.QtdConf = conv::Quantia(q, "QTDCONF");
    // An excess is more counted than invoiced; an equal count is no
    // divergence at all.
    if (d.Diferenca() > num::Decimal()) Sobra = true;
    if (d.Diferenca() < num::Decimal()) Falta = true;
    Divergencias.append(d);
  }
  return true;
}

void TfrmValidacaoConferenciaNotaCentral::MarcaConferidoTotal() {
  if (!Falta) return;
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG WHERE NUNOTA = :NUNOTA"
                                 " AND COALESCE(USOPROD, ' ') <> 'S'"),
                  conv::Nota(NuNota));
}

void TfrmValidacaoConferenciaNotaCentral::MarcaConferidoParcial() {
  if (!Falta) return;
  for (const TDivergencia& d : std::as_const(Divergencias))
    if (d.Diferenca() < num::Decimal())
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = :QTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                      {{QStringLiteral("QTD"), DecBind(d.QtdConf)},
                       {QStringLiteral("NUNOTA"), conv::Int(NuNota)},
                       {QStringLiteral("SEQ"), conv::Int(d.Sequencia)}});
}

int TfrmValidacaoConferenciaNotaCentral::TOPDestino(const QString& tipMov, const QString& atualEst) {
  const QString condEst = atualEst.isEmpty() ? QString() : QStringLiteral(" AND T.ATUALEST = :ATUALEST");
  conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("TIPMOV"), conv::Txt(tipMov)}};
  if (!atualEst.isEmpty()) b.append({QStringLiteral("ATUALEST"), conv::Txt(atualEst)});
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT MIN(REP.CODCOLREST) FROM TGFREP REP JOIN TGFCAB CAB ON CAB.CODTIPOPER ="
                                  " REP.CODTIPOPER WHERE CAB.NUNOTA = :NUNOTA AND REP.TIPREST = 'D' AND"
                                  " REP.RESTRICAO = 'S' AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER ="
                                  " REP.CODCOLREST AND T.TIPMOV = :TIPMOV AND T.DHALTER = (SELECT MAX(T2.DHALTER)"
                                  " FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)") +
                       condEst + QStringLiteral(")"),
                   b)
      .toInt();
}

qint64 TfrmValidacaoConferenciaNotaCentral::GeraNotaDevolucao() {
  if (!Falta) return 0;
  const QVariant codVend = dm_.dba.SelectValue(QStringLiteral("SELECT CODVEND FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                               conv::Nota(NuNota));
  if (!codVend.isValid()) throw Exception(SemNota(kDevolucao));
  const int destino = TOPDestino(QStringLiteral("E"), {});
  if (destino == 0) throw Exception(SemRestricao(kDevolucao));
  TdmFaturamento& fat = DmFaturamento(dm_);
  fat.DefineTOPDestino(destino);
  fat.DefineDataSaida(0);
  fat.DefineSerieDestino(SerieDevConf);
  fat.DefineVendedor(codVend.toInt());
  TOpcoesFatura opcoes;
  opcoes.NuNota = NuNota;
  opcoes.TipoOrigem = QStringLiteral("C");
  opcoes.TipoDestino = QStringLiteral("E");
  const qint64 nova = fat.Fatura(TSelecaoFaturamento::Pedido(NuNota), opcoes);
  if (nova > 0)
    ui::ShowMessage(QStringLiteral("Validação da Conferência da Nota\n\rgerou a \"Nota de Devolução\" com número "
                                   "único igual a ") +
                    QString::number(nova) + QStringLiteral("\n\r") +
                    QStringLiteral("com a diferença na quantidade dos produtos."));
  return nova > 0 ? nova : 0;
}

criaNota::TCopia TfrmValidacaoConferenciaNotaCentral::ItemPedido(int sequencia, int novaSequencia, num::Decimal qtd,
                                                                 num::Decimal& total, const QString& atualEst,
                                                                 const QString& pendente) {
  const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(NuNota)}, {QStringLiteral("SEQ"), conv::Int(sequencia)}};
  const QVariant vlrUnit = dm_.dba.SelectValue(
      QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), chave);
  if (!vlrUnit.isValid()) throw Exception(
      QStringLiteral("Validação da Conferência da Nota não encontrou o produto \n\rque será usada para gerar o "
                     "\"Pedido\" com a diferença na quantidade dos produtos."));
  const num::Decimal vlrTot = (Dec(vlrUnit) * qtd).Arredonda(2);
  const int atualEstoque = atualEst == QLatin1String("E") || atualEst == QLatin1String("R") ? 1
                           : atualEst == QLatin1String("B")                                 ? -1
                                                                                            : 0;
  criaNota::Colunas novos{{QStringLiteral("SEQUENCIA"), conv::Int(novaSequencia)},
                          {QStringLiteral("ATUALESTOQUE"), conv::Int(atualEstoque)},
                          {QStringLiteral("VLRCUS"), conv::Int(0)},
                          {QStringLiteral("RESERVA"), conv::Txt(QStringLiteral("N"))},
                          {QStringLiteral("PENDENTE"), conv::Txt(pendente)},
                          {QStringLiteral("STATUSNOTA"), conv::Txt(QStringLiteral("A"))},
                          {QStringLiteral("QTDNEG"), DecBind(qtd)},
                          {QStringLiteral("VLRTOT"), DecBind(vlrTot)},
                          {QStringLiteral("QTDENTREGUE"), conv::Int(0)},
                          {QStringLiteral("QTDCONFERIDA"), conv::Int(0)}};
  for (const char* zero : {"VLRDESC", "PERCDESC", "BASESUBSTIT", "VLRSUBST", "VLRREPRED", "VLRDESCBONIF", "BASEIPI",
                           "VLRIPI", "ALIQIPI", "BASEICMS", "VLRICMS", "ALIQICMS"})
    novos.insert(QLatin1String(zero), conv::Int(0));
  total += vlrTot.Arredonda(4);
  return {NuNota, QStringLiteral("SEQUENCIA = :SEQ"), {{QStringLiteral("SEQ"), conv::Int(sequencia)}}, novos};
}

qint64 TfrmValidacaoConferenciaNotaCentral::GeraPedidoCompra() {
  if (!Sobra) return 0;
  const int destino = TOPDestino(QStringLiteral("O"), QStringLiteral("E"));
  if (destino == 0) throw Exception(SemRestricao(kPedido));
  db::Query top(nullptr, &dm_.dba);
  top.SQL = {QStringLiteral("SELECT DHALTER, TIPMOV, PENDENTE, ATUALEST FROM TGFTOP WHERE CODTIPOPER = :TOP"),
             QStringLiteral("ORDER BY DHALTER DESC")};
  top.ParamByName(QStringLiteral("TOP")).SetAsInteger(destino);
  top.Open();
  if (top.Eof()) throw Exception(SemTOP(kPedido));
  const TDateTime agora = dm_.DataHoraServidor();
  if (!dm_.dba.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(NuNota))
           .isValid())
    throw Exception(SemNota(kPedido));
  const QString pendente = conv::Texto(top, "PENDENTE");
  const QString atualEst = conv::Texto(top, "ATUALEST");
  // A copy of the note with the order's TOP, its lines the excesses counted,
  // computed; numbered from the counter of company 0.
  criaNota::TPedidoNota pedido;
  pedido.EmpresaContador = 0;
  pedido.Modelo = NuNota;
  pedido.Calcula = true;
  num::Decimal total;
  int k = 0;
  for (const TDivergencia& d : std::as_const(Divergencias))
    if (d.Diferenca() > num::Decimal())
      pedido.ItensCopiados.append(ItemPedido(d.Sequencia, ++k, d.Diferenca(), total, atualEst, pendente));
  criaNota::Colunas novos{
      {QStringLiteral("DTALTER"), conv::DataHora(agora)},
      {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
      {QStringLiteral("CODTIPOPER"), conv::Int(destino)},
      {QStringLiteral("DHTIPOPER"), {top.FieldByName(QStringLiteral("DHALTER")).Value(), db::FieldType::DateTime}},
      {QStringLiteral("TIPMOV"), conv::Txt(conv::Texto(top, "TIPMOV"))},
      {QStringLiteral("PENDENTE"), conv::Txt(pendente)},
      {QStringLiteral("DTNEG"), conv::Dia(agora)},
      {QStringLiteral("DTMOV"), conv::Dia(agora)},
      {QStringLiteral("HRMOV"), conv::Int(HoraToInt(agora))},
      {QStringLiteral("STATUSNOTA"), conv::Txt(QStringLiteral("A"))},
      {QStringLiteral("APROVADO"), conv::Txt(QStringLiteral("N"))},
      {QStringLiteral("NUMCOTACAO"), {QVariant(), db::FieldType::Integer}},
      {QStringLiteral("ORDEMCARGA"), conv::Int(0)},
      {QStringLiteral("CODPARCTRANSP"), conv::Int(0)},
      // A new document: no electronic-invoice key or protocol of the note.
      {QStringLiteral("CHAVENFE"), {QVariant(), db::FieldType::String}},
      {QStringLiteral("NUMPROTOC"), {QVariant(), db::FieldType::String}},
      {QStringLiteral("DHPROTOC"), {QVariant(), db::FieldType::DateTime}},
      {QStringLiteral("STATUSNFE"), {QVariant(), db::FieldType::String}}};
  for (const char* zero : {"VLRDESCSERV", "VLRDESCTOT", "VLRDESCTOTITEM", "VLRDESTAQUE", "VLREMB", "VLRFRETE", "VLRICMS",
                           "VLRICMSEMB", "VLRICMSSEG", "VLRIPI", "VLRISS", "VLRJURO", "VLROUTROS", "VLRSEG",
                           "VLRVENDOR", "BASEICMS", "BASEICMSFRETE", "BASEIPI", "BASEISS"})
    novos.insert(QLatin1String(zero), conv::Int(0));
  // The order's value is the sum of its lines' totals.
  novos.insert(QStringLiteral("VLRNOTA"), DecBind(total));
  top.Close();
  pedido.Cabecalho = novos;
  const qint64 nuPedido = criaNota::CriaNota(dm_, pedido);
  ui::ShowMessage(QStringLiteral("Validação da Conferência da Nota\n\rgerou o \"Pedido de Compra\" com número único "
                                 "igual a ") +
                  QString::number(nuPedido) + QStringLiteral("\n\r") +
                  QStringLiteral("com a diferença na quantidade dos produtos."));
  return nuPedido;
}

void RegistraValidacaoConferenciaNota() {
  RegistroFrmValidacaoConferenciaNota::Registra(
      [] { return new TfrmValidacaoConferenciaNotaCentral(DmTSI(), &DmTSI()); });
}

TfrmDivergenciasConferencia::TfrmDivergenciasConferencia(const TfrmValidacaoConferenciaNotaCentral& validacao,
                                                         QWidget* dono)
    : TfTovOkCan(dono) {
  setObjectName(QStringLiteral("frmValidacaoConferenciaNota"));
  setWindowTitle(QStringLiteral("Validação da Conferência Cega de Nota Fiscal"));
  using T = db::FieldType;
  queDivergencias = new db::MemoryTable(this);
  queDivergencias->setObjectName(QStringLiteral("queDivergencias"));
  struct Coluna {
    const char* nome;
    T tipo;
    const char* rotulo;
  };
  const QList<Coluna> colunas{{"CODPROD", T::Integer, "Produto"},           {"SEQUENCIA", T::Integer, ""},
                              {"DESCRPROD", T::String, "Descrição"},        {"COMPLDESC", T::String, "Complemento"},
                              {"CODVOL", T::String, "Unidade"},             {"QTDNEG", T::Float, "Quantidade Nota"},
                              {"QTDCONF", T::Float, "Quantidade Conferida"}, {"DIFERENCA", T::Float, "Diferença"}};
  for (const Coluna& c : colunas) queDivergencias->FieldDefs.push_back({QLatin1String(c.nome), c.tipo, 60});
  queDivergencias->Open();
  for (const Coluna& c : colunas) {
    db::Field& f = queDivergencias->FieldByName(QLatin1String(c.nome));
    f.DisplayLabel = QString::fromUtf8(c.rotulo);
    f.Visible = f.DisplayLabel.length() > 0;
  }
  for (const auto& d : validacao.Divergencias) {
    queDivergencias->Append();
    queDivergencias->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(d.CodProd);
    queDivergencias->FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(d.Sequencia);
    queDivergencias->FieldByName(QStringLiteral("DESCRPROD")).SetAsString(d.DescrProd);
    queDivergencias->FieldByName(QStringLiteral("COMPLDESC")).SetAsString(d.ComplDesc);
    queDivergencias->FieldByName(QStringLiteral("CODVOL")).SetAsString(d.CodVol);
    queDivergencias->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(d.QtdNeg.Valor());
    queDivergencias->FieldByName(QStringLiteral("QTDCONF")).SetAsFloat(d.QtdConf.Valor());
    queDivergencias->FieldByName(QStringLiteral("DIFERENCA")).SetAsFloat(d.Diferenca().Valor());
    queDivergencias->Post();
  }
  queDivergencias->First();
  for (const Coluna& c : colunas) queDivergencias->FieldByName(QLatin1String(c.nome)).ReadOnly = true;
  griDivergencias = new TTovGrade(pnlCentro);
  griDivergencias->setObjectName(QStringLiteral("griDivergencias"));
  griDivergencias->SetDataSet(queDivergencias);
  griDivergencias->FundoSomenteLeitura();
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->addWidget(griDivergencias);
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  resize(760, 360);
}
