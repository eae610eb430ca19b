// The write-off by seller: each partner that is a seller has his open
// receivables compensated against his payables, going down the list partner
// by partner (payables first), and one bank movement carries what is left
// to pay (or to receive).
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/settlement/compensacao.h"
#include "finance/settlement/frmBaixaAutMotor.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace baixaAut {

TBaixaVend::TBaixaVend(TDmTSI& dm, QObject* dono) : TBaixaAut(dm, dono) {
  HistFin = false;
  UsarHistFin = false;
  UsarVencimento = false;
  Receitas = Despesas = true;
  AntecipacaoDisponivel = false;
  queTGFFIN->SQL = SqlLista();
}

QStringList TBaixaVend::SqlLista() const {
  // A partner registered as several sellers is listed once.
  return {QStringLiteral("SELECT FIN.*, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.CODPARCMATRIZ"),
          QStringLiteral(",PAR.TIPPESSOA, PAR.CGC_CPF, PAR.CEP"),
          QStringLiteral("FROM TGFFIN FIN"),
          QStringLiteral(", TGFPAR PAR"),
          QStringLiteral("WHERE FIN.DHBAIXA IS NULL"),
          QStringLiteral("AND FIN.PROVISAO = 'N'"),
          QStringLiteral("AND (FIN.RECDESP = :REC OR FIN.RECDESP = :DESP)"),
          QStringLiteral("AND EXISTS (SELECT 1 FROM TGFVEN VEN WHERE VEN.CODPARC = FIN.CODPARC)"),
          QStringLiteral("AND FIN.CODPARC = PAR.CODPARC "),
          QStringLiteral("AND FIN.CODMOEDA = 0 "),
          QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */"),
          QStringLiteral("/* FIM CERTIFICACAO */")};
}

QString TBaixaVend::BaseHistorico() {
  return QStringLiteral("Ref. comissão de ") + conv::Campo(*queTGFFIN, "HISTORICO").AsString().mid(38, 23);
}

void TBaixaVend::Totaliza() {
  Qtde = 0;
  Total = NaoCompensadas = Decimal();
  if (!queTGFFIN->Active()) return;
  Decimal credito, usado;
  qint64 parceiro = -1;
  for (int i = 1; i <= queTGFFIN->RecordCount();) {
    queTGFFIN->SetRecNo(i);
    const Decimal liq = ValorLiquidoAtual();
    const qint64 parc = conv::Inteiro(*queTGFFIN, "CODPARC");
    if (parc != parceiro) {
      credito = usado = Decimal();
      parceiro = parc;
    }
    if (liq.Zero() && !BaixaZero) {
      queTGFFIN->Delete();
      continue;
    }
    if (conv::Inteiro(*queTGFFIN, "RECDESP") == -1) {
      Total += liq;
      credito += liq;
    } else {
      const Decimal disponivel = credito - usado;
      if (liq < disponivel) {
        Total -= liq;
        usado += liq;
      } else if (disponivel <= Decimal()) {
        // Nothing left of the partner's credit to compensate it.
        queTGFFIN->Delete();
        continue;
      } else {
        NaoCompensadas += liq - disponivel;
        Total -= disponivel;
        usado = credito;
      }
    }
    ++Qtde;
    ++i;
  }
  queTGFFIN->First();
}

qint64 TBaixaVend::CriaTituloRestante(qint64 nuFin, Decimal restante) {
  if (restante.Zero()) return 0;
  const qint64 novo = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
  if (novo == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  const db::BoundValue zero = conv::Num(0);
  compensacao::CopiaLinha(dm_.dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), nuFin,
                          {{QStringLiteral("NUFIN"), conv::Int(novo)},
                           {QStringLiteral("VLRDESDOB"), conv::Num(restante.Valor())},
                           {QStringLiteral("BASEICMS"), zero}, {QStringLiteral("ALIQICMS"), zero},
                           {QStringLiteral("VLRIRF"), zero}, {QStringLiteral("VLRINSS"), zero},
                           {QStringLiteral("VLRISS"), zero}, {QStringLiteral("VLRVENDOR"), zero},
                           {QStringLiteral("VLRMULTA"), zero}, {QStringLiteral("VLRJURO"), zero},
                           {QStringLiteral("VLRDESC"), zero}, {QStringLiteral("CARTAODESC"), zero},
                           {QStringLiteral("DESPCART"), zero},
                           {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())},
                           // The copy is open: none of the write-off columns.
                           {QStringLiteral("DHBAIXA"), {QVariant(), db::FieldType::DateTime}},
                           {QStringLiteral("VLRBAIXA"), zero},
                           {QStringLiteral("NUBCO"), {QVariant(), db::FieldType::Integer}},
                           {QStringLiteral("CODEMPBAIXA"), {QVariant(), db::FieldType::Integer}},
                           {QStringLiteral("CODTIPOPERBAIXA"), conv::Int(0)},
                           {QStringLiteral("DHTIPOPERBAIXA"), {QVariant(), db::FieldType::DateTime}},
                           {QStringLiteral("CODUSUBAIXA"), {QVariant(), db::FieldType::Integer}}});
  return novo;
}

void TBaixaVend::BaixaAgrupada() {
  db::Transaction t(dm_.dba);
  GravaImpostosMensais();
  queTGFFIN->First();
  TMovimento m = PreparaMovimentoBancario();
  m.nuBco = NovoNubco();
  m.conta = CodConta;
  m.codTipOper = TopDesp;
  m.codLanc = LancDesp;
  Topo(m.codTipOper, m.dhTipOper);
  m.recDesp = -1;
  m.valor = Decimal();
  InsereMovimento(m);
  Decimal movimento, credito, usado;
  qint64 parceiro = -1;
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    const qint64 parc = conv::Inteiro(*queTGFFIN, "CODPARC");
    if (parc != parceiro) {
      credito = usado = Decimal();
      parceiro = parc;
    }
    const Decimal liq = ValorLiquidoAtual();
    const Decimal disponivel = credito - usado;
    if (conv::Inteiro(*queTGFFIN, "RECDESP") == -1) {
      AtualizaTitulo(m, Decimal(), true);
      credito += liq;
      movimento += liq;
    } else if (liq <= disponivel) {
      AtualizaTitulo(m, Decimal(), true);
      movimento -= liq;
      usado += liq;
    } else if (disponivel > Decimal()) {
      const Decimal restante = liq - disponivel;
      CriaTituloRestante(conv::Inteiro(*queTGFFIN, "NUFIN"), restante);
      AtualizaTitulo(m, restante, true);
      movimento -= disponivel;
      usado = credito;
    }
    ++Processados;
  }
  const bool paga = movimento > Decimal();
  const int top = paga ? TopDesp : TopRec;
  TDateTime dhTop = 0;
  Topo(top, dhTop);
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET CODTIPOPER = :T, DHTIPOPER = :DH, CODLANC = :L, RECDESP = :R,"
                                 " VLRLANC = :V WHERE NUBCO = :NUBCO"),
                  {{QStringLiteral("T"), conv::Int(top)},
                   {QStringLiteral("DH"), conv::DataHora(dhTop)},
                   {QStringLiteral("L"), conv::Int(paga ? LancDesp : LancRec)},
                   {QStringLiteral("R"), conv::Int(paga ? -1 : 1)},
                   {QStringLiteral("V"), conv::Num(movimento.Arredonda(2).Abs().Valor())},
                   {QStringLiteral("NUBCO"), conv::Int(m.nuBco)}});
  t.Commit();
}

}  // namespace baixaAut
