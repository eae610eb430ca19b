#include "finance/settlement/compensacao.h"

#include <QDate>
#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace compensacao {

using conv::Binds;
using conv::Int;
using conv::Txt;

QString MsgSelecioneNota() {
  return QStringLiteral("É necessário selecionar no mínimo uma nota para este tipo de compensação.");
}
QString MsgCompensacaoRegistrada() { return QStringLiteral("Já existe compensação registrada para esta nota."); }
QString MsgCodigoBarrasInvalido() { return QStringLiteral("Código de barras inválido."); }

void CopiaLinha(db::Connection& c, const QString& tabela, const QString& chave, qint64 valorChave,
                const QMap<QString, db::BoundValue>& novos, const QMap<QString, QString>& expressoes) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM ") + tabela + QStringLiteral(" WHERE 1 <> 1")};
  q.Open();
  QStringList colunas;
  for (const QString& n : q.FieldNames()) colunas << n.toUpper();
  q.Close();
  QStringList valores;
  Binds b{{QStringLiteral("ORIGEM_CHAVE"), Int(valorChave)}};
  for (const QString& col : colunas) {
    if (const auto it = novos.constFind(col); it != novos.constEnd()) {
      valores << QStringLiteral(":NOVO_") + col;
      b.append({QStringLiteral("NOVO_") + col, it.value()});
    } else if (const auto e = expressoes.constFind(col); e != expressoes.constEnd()) {
      valores << e.value();
    } else {
      valores << col;
    }
  }
  c.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = :ORIGEM_CHAVE")
                .arg(tabela, colunas.join(QLatin1Char(',')), valores.join(QLatin1Char(',')), chave),
            b);
}

namespace {

// The columns both lists show and the amount due needs.
const char* const kColunasCompensacao =
    "FIN.NUFIN, FIN.NUNOTA, FIN.DTVENC, FIN.CODPARC, PAR.NOMEPARC, FIN.RECDESP, FIN.CODTIPTIT, FIN.CODEMP,"
    " FIN.CODTIPOPER, FIN.HISTORICO, FIN.VLRDESDOB, FIN.VLRVENDOR, FIN.TIPMULTA, FIN.VLRMULTA, FIN.TIPJURO,"
    " FIN.VLRJURO, FIN.DESPCART, FIN.VLRDESC, FIN.IRFRETIDO, FIN.VLRIRF, FIN.ISSRETIDO, FIN.VLRISS,"
    " FIN.INSSRETIDO, FIN.VLRINSS, FIN.CARTAODESC, FIN.VLRMULTANEGOC, FIN.VLRJURONEGOC, FIN.VLRMULTALIB,"
    " FIN.VLRJUROLIB, FIN.NOSSONUM";

QString ColunasCompensacao() { return QString::fromLatin1(kColunasCompensacao); }

Decimal Q(const QVariant& v) { return v.isNull() ? Decimal() : Decimal::De(v.toDouble()); }

QString MoedaReais(Decimal v) { return QStringLiteral("R$ ") + os::FormatFloat(QStringLiteral("#,##0.00"), v.Valor()); }

// Binds a list of named values to a query.
void Vincula(db::Query& q, const Binds& binds) {
  for (const auto& b : binds) {
    q.ParamByName(b.first).Value = b.second.value;
    q.ParamByName(b.first).DataType = b.second.type;
  }
}

void CopiaTitulo(db::Connection& c, qint64 nuFin, const QMap<QString, db::BoundValue>& novos,
                 const QMap<QString, QString>& expressoes) {
  CopiaLinha(c, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), nuFin, novos, expressoes);
}

}  // namespace

TCompensacao::TCompensacao(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  queSelDev = new db::Query(this, &dm.dba);
  queSelDev->setObjectName(QStringLiteral("queSelDev"));
  queFinan = new db::Query(this, &dm.dba);
  queFinan->setObjectName(QStringLiteral("queFinan"));
  // Deleting a candidate only takes it out of the list.
  queFinan->UpdateObject = new db::UpdateSQL(queFinan);
  queFinan->SetCachedUpdates(true);
  queFinan->AfterOpen = [this](db::DataSet&) { Selecionados.clear(); };
}

// ---- set-up ----------------------------------------------------------------------------

void TCompensacao::CarregaParametros() {
  DataBaixa = dm_.DataServidor();
  TopBaixaReceita = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPBAIRECDEV")));
  TopBaixaDespesa = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPBAIDESPDEV")));
  EmpresaDevolucoes = dm_.ParamLogico(QStringLiteral("COMPDEVEMP")) == QLatin1String("S");
  EmpresaCompensacao_ = dm_.ParamLogico(QStringLiteral("COMPTITEMP")) == QLatin1String("S");
  Automatico = false;
}

void TCompensacao::ConfiguraCompensacao(int tipo, bool provisorio) {
  CarregaParametros();
  Tipo = tipo;
  Provisorio = provisorio;
  if (const qint64 t = dm_.ParamInteiro(QStringLiteral("TOPBAIRECCOMP"))) TopBaixaReceita = static_cast<int>(t);
  if (const qint64 t = dm_.ParamInteiro(QStringLiteral("TOPBAIDESPCOMP"))) TopBaixaDespesa = static_cast<int>(t);
  SelecaoAtual = kTodasNotas;
  DistribuicaoAtual = kProporcional;
  if (tipo == kCreditoCliente) {
    PalavraParceiro = QStringLiteral("cliente");
    PalavraSaldo = QStringLiteral("crédito");
    TipTitCompensacao = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TIPTITCREDCLI")));
    Avisar = dm_.ParamLogico(QStringLiteral("AVISARCREDCLI")) == QLatin1String("S");
  } else {
    PalavraParceiro = QStringLiteral("fornecedor");
    PalavraSaldo = QStringLiteral("débito");
    TipTitCompensacao = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TIPTITDEBFOR")));
    Avisar = dm_.ParamLogico(QStringLiteral("AVISARDEBFOR")) == QLatin1String("S");
  }
}

void TCompensacao::ConfiguraSubstituicao() {
  Substituicao = true;
  SelecaoAtual = kNotasOrigem;
  DistribuicaoAtual = kProporcional;
  PalavraParceiro = QStringLiteral("fornecedor");
  PalavraSaldo = QStringLiteral("débito");
  TipTitCompensacao = 0;
  Avisar = false;
}

// ---- lists -------------------------------------------------------------------------------

void TCompensacao::CarregaListaSuperior(qint64 nuNota, const QString& tipMov, const QString& codigoBarras) {
  NuNota = nuNota;
  queSelDev->Close();
  Binds b;
  QStringList sql;
  if (Tipo == kDevolucao) {
    sql << QStringLiteral("SELECT ") + ColunasCompensacao() +
               QStringLiteral(", CAB.NUMNOTA, CAB.DTNEG, CAB.PENDENTE, CAB.STATUSNOTA")
        << QStringLiteral("FROM TGFFIN FIN") << QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA")
        << QStringLiteral("JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC")
        << QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND CAB.TIPMOV = :TIPMOV AND CAB.STATUSNOTA = 'L'")
        << QStringLiteral("  AND FIN.DHBAIXA IS NULL") << QStringLiteral("ORDER BY CAB.DTNEG, FIN.NUFIN");
    b << qMakePair(QStringLiteral("NUNOTA"), Int(nuNota)) << qMakePair(QStringLiteral("TIPMOV"), Txt(tipMov));
  } else {
    sql << QStringLiteral("SELECT ") + ColunasCompensacao() +
               QStringLiteral(", FIN.NUMNOTA, FIN.DTNEG, 'N' AS PENDENTE, 'L' AS STATUSNOTA")
        << QStringLiteral("FROM TGFFIN FIN") << QStringLiteral("JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC");
    if (codigoBarras.isEmpty()) {
      sql << QStringLiteral("JOIN TGFCAB CAB ON CAB.CODPARC = FIN.CODPARC")
          << QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA");
      b << qMakePair(QStringLiteral("NUNOTA"), Int(nuNota));
    } else {
      sql << QStringLiteral("WHERE FIN.NOSSONUM = :NOSSONUM");
      b << qMakePair(QStringLiteral("NOSSONUM"), Txt(codigoBarras));
    }
    sql << QStringLiteral("  AND FIN.RECDESP = :RECDESP AND FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N'");
    b << qMakePair(QStringLiteral("RECDESP"), Int(Tipo == kCreditoCliente ? -1 : 1));
    if (TipTitCompensacao != 0) {
      sql << QStringLiteral("  AND FIN.CODTIPTIT = :CODTIPTIT");
      b << qMakePair(QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao));
    }
    if (const qint64 emp = EmpresaCompensacao(nuNota)) {
      sql << QStringLiteral("  AND FIN.CODEMP = :CODEMP");
      b << qMakePair(QStringLiteral("CODEMP"), Int(emp));
    }
    sql << QStringLiteral("ORDER BY FIN.DTVENC, FIN.NUFIN");
  }
  queSelDev->SQL = sql;
  Vincula(*queSelDev, b);
  queSelDev->Open();
}

void TCompensacao::CarregaListas(qint64 nuNota, const QString& tipMov, const QString& codigoBarras) {
  CarregaListaSuperior(nuNota, tipMov, codigoBarras);
  CarregaListaInferior();
}

void TCompensacao::CarregaListaInferior() {
  if (!queSelDev->Active() || queSelDev->RecordCount() == 0) return;
  if (queFinan->Active()) queFinan->CancelUpdates();
  queFinan->Close();
  Binds b;
  QStringList sql;
  sql << QStringLiteral("SELECT ") + ColunasCompensacao() + QStringLiteral(", FIN.NUMNOTA, FIN.DTNEG")
      << QStringLiteral("FROM TGFFIN FIN") << QStringLiteral("JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC");
  // The notes a note comes from, each once however many items link them.
  const QString origem =
      QStringLiteral("WHERE FIN.NUNOTA IN (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)");
  if (Tipo != kDevolucao) {
    b << qMakePair(QStringLiteral("NUNOTA"), Int(NuNota));
    if (Substituicao) {
      sql << origem << QStringLiteral("  AND FIN.PROVISAO = 'N' AND FIN.RECDESP = 1");
    } else {
      sql << QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA AND FIN.PROVISAO = :PROVISAO");
      b << qMakePair(QStringLiteral("PROVISAO"), Txt(Provisorio ? QStringLiteral("S") : QStringLiteral("N")));
    }
    if (TipTitCompensacao != 0) {
      sql << QStringLiteral("  AND FIN.CODTIPTIT = :CODTIPTIT");
      b << qMakePair(QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao));
    }
    if (EmpresaCompensacao_) {
      sql << QStringLiteral("  AND FIN.CODEMP = :CODEMP");
      b << qMakePair(QStringLiteral("CODEMP"), Int(conv::Inteiro(*queSelDev, "CODEMP")));
    }
  } else {
    const qint64 codParc = conv::Inteiro(*queSelDev, "CODPARC");
    if (SelecaoAtual == kNotasOrigem) {
      sql << origem;
      b << qMakePair(QStringLiteral("NUNOTA"), Int(conv::Inteiro(*queSelDev, "NUNOTA")));
    } else if (SelecaoAtual == kMatrizFilial) {
      sql << QStringLiteral("WHERE FIN.CODPARC IN (SELECT PM.CODPARC FROM TGFPAR PM, TGFPAR PA"
                            " WHERE PM.CODPARCMATRIZ = PA.CODPARCMATRIZ AND PA.CODPARC = :CODPARC)");
      b << qMakePair(QStringLiteral("CODPARC"), Int(codParc));
    } else {
      sql << QStringLiteral("WHERE FIN.CODPARC = :CODPARC");
      b << qMakePair(QStringLiteral("CODPARC"), Int(codParc));
    }
    sql << QStringLiteral("  AND FIN.PROVISAO = 'N'");
    if (SelecaoAtual != kNotasOrigem && EmpresaDevolucoes) {
      sql << QStringLiteral("  AND FIN.CODEMP = :CODEMP");
      b << qMakePair(QStringLiteral("CODEMP"), Int(conv::Inteiro(*queSelDev, "CODEMP")));
    }
    sql << QStringLiteral("  AND FIN.RECDESP = :RECDESP");
    b << qMakePair(QStringLiteral("RECDESP"), Int(-conv::Inteiro(*queSelDev, "RECDESP")));
  }
  sql << QStringLiteral("  AND FIN.DHBAIXA IS NULL") << QStringLiteral("ORDER BY FIN.DTVENC, FIN.NUFIN");
  queFinan->SQL = sql;
  Vincula(*queFinan, b);
  queFinan->Open();
}

void TCompensacao::ExcluiSelecionados() {
  if (!queFinan->Active()) return;
  for (const qint64 nuFin : Selecionados)
    if (queFinan->Locate({QStringLiteral("NUFIN")}, {nuFin})) queFinan->Delete();
  Selecionados.clear();
}

// ---- amounts ---------------------------------------------------------------------------------

Decimal TCompensacao::ValorTitulo(db::DataSet& ds) const {
  return dmTGF().ValorLiquido(ds) + conv::Quantia(ds, "CARTAODESC");
}

Decimal TCompensacao::SomaTitulos(db::DataSet& ds) const {
  Decimal soma;
  if (!ds.Active()) return soma;
  for (ds.First(); !ds.Eof(); ds.Next()) soma += ValorTitulo(ds);
  ds.First();
  return soma;
}

Decimal TCompensacao::TotalSelecionado() {
  Decimal total;
  for (const qint64 nuFin : Selecionados)
    if (queFinan->Locate({QStringLiteral("NUFIN")}, {nuFin})) total += ValorTitulo(*queFinan);
  return total;
}

Decimal TCompensacao::ValorDevolucao() {
  if (Tipo == kDevolucao) return ValorTitulo(*queSelDev);
  Decimal v;
  for (queSelDev->First(); !queSelDev->Eof(); queSelDev->Next()) v += ValorTitulo(*queSelDev).Arredonda(2);
  queSelDev->First();
  return v;
}

void TCompensacao::CalculaValorCompensar() {
  const qint64 atual = Tipo == kDevolucao ? conv::Inteiro(*queSelDev, "NUFIN") : 0;
  ValorCompensar = TotalSelecionado();
  if (atual) queSelDev->Locate({QStringLiteral("NUFIN")}, {atual});
  const Decimal referencia = ValorDevolucao();
  if (referencia.Arredonda(2) <= ValorCompensar.Arredonda(2)) {
    ValorCompensar = referencia;
    return;
  }
  if (Tipo != kDevolucao) return;
  const QString texto = (Selecionados.size() == 1 ? QStringLiteral("O valor da nota selecionada")
                                                  : QStringLiteral("A soma das notas selecionadas")) +
                        QStringLiteral(" é inferior ao valor da nota de devolução.\nConfirma?");
  if (ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

// ---- the write-off primitives ---------------------------------------------------------------

TCompensacao::TTop TCompensacao::BuscaTop(int recDesp) {
  const bool receita = recDesp == 1;
  const int codigo = receita ? TopBaixaReceita : TopBaixaDespesa;
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CODTIPOPER, DHALTER FROM TGFTOP WHERE CODTIPOPER = :CODIGO AND DHALTER ="
                     " (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODIGO)"),
      {{QStringLiteral("CODIGO"), Int(codigo)}}, true);
  if (l.isEmpty())
    throw Exception(QStringLiteral("TOP %1 referenciada no parâmetro %2 não encontrada.")
                        .arg(codigo)
                        .arg(receita ? QStringLiteral("TOPBAIRECDEV") : QStringLiteral("TOPBAIDESPDEV")));
  TTop t;
  t.codigo = codigo;
  t.dhAlter = os::FromQDateTime(l.first().value(QStringLiteral("DHALTER")).toDateTime());
  return t;
}

namespace {
// The title, locked for the transaction, while it is open; a title written
// off (or gone) meanwhile refuses the compensation.
QVariantMap TituloAberto(TDmTSI& dm, qint64 nuFin) {
  const QList<QVariantMap> l = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL") + dm.dba.GetDialect().RowLockSql(),
      {{QStringLiteral("NUFIN"), Int(nuFin)}}, true);
  if (l.isEmpty())
    throw Exception(QStringLiteral("O título %1 já foi baixado ou excluído por outro usuário.").arg(nuFin));
  return l.first();
}

void Recusa(qint64 nuFin) {
  throw Exception(QStringLiteral("O título %1 já foi baixado ou excluído por outro usuário.").arg(nuFin));
}
}  // namespace

void TCompensacao::BaixaTitulo(qint64 nuFin, int recDesp, int codTipTit, Decimal valor) {
  const TTop top = BuscaTop(recDesp);
  TituloAberto(dm_, nuFin);
  const int tipTit = Tipo != kDevolucao && TipTitCompensacao != 0 ? TipTitCompensacao : codTipTit;
  const int n = dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET NUDEV = :NUDEV, CODTIPOPERBAIXA = :TOP, DHTIPOPERBAIXA = :DHTOP,"
                     " DHBAIXA = :DHBAIXA, CODEMPBAIXA = CODEMP, CODUSUBAIXA = :CODUSU, VLRBAIXA = :VALOR,"
                     " VLRCHEQUE = :VALOR, DTALTER = :AGORA, CODTIPTIT = :CODTIPTIT"
                     " WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
      {{QStringLiteral("NUDEV"), Int(NuDev)},
       {QStringLiteral("TOP"), Int(top.codigo)},
       {QStringLiteral("DHTOP"), conv::DataHora(top.dhAlter)},
       {QStringLiteral("DHBAIXA"), conv::DataHora(DataBaixa)},
       {QStringLiteral("CODUSU"), Int(dm_.CodUsuLogado)},
       {QStringLiteral("VALOR"), conv::NumDe(valor)},
       {QStringLiteral("AGORA"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("CODTIPTIT"), Int(tipTit)},
       {QStringLiteral("NUFIN"), Int(nuFin)}});
  if (n != 1) Recusa(nuFin);
  if (dm_.CaixaAberto != 0) dmTGF().RegistraMovimentoCaixa(nuFin, recDesp, 0, QStringLiteral("F"), valor);
}

TCompensacao::TPeca TCompensacao::BaixaParcial(qint64 nuFin, Decimal valor) {
  TPeca peca;
  if (valor.Zero()) return peca;
  const QVariantMap t = TituloAberto(dm_, nuFin);
  const int recDesp = conv::Inteiro(t, "RECDESP");
  const TTop top = BuscaTop(recDesp);
  const qint64 novo = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
  if (novo == -1) throw Exception(QStringLiteral("Numeração estourada para Financeiro!"));
  const auto v = [&t](const char* c) { return Q(t.value(QString::fromLatin1(c))); };
  const auto marca = [&t](const char* c, const char* s) {
    return t.value(QString::fromLatin1(c)).toString().trimmed() == QLatin1String(s);
  };
  const Decimal vendor = v("VLRVENDOR"), desdob = v("VLRDESDOB");
  if (!vendor.Zero()) {
    // The vendor part in proportion; a title of vendor only gives it whole.
    peca.vendor = desdob.Zero() ? (valor < vendor ? valor : vendor)
                                : (valor - valor / (vendor / desdob + Decimal::Inteiro(1))).Arredonda(2);
  }
  // The piece keeps the title's additions and deductions: its value is set
  // so that its amount due is the amount written off.
  Decimal pecaDesdob = valor - peca.vendor - v("DESPCART") - v("VLRMULTANEGOC") - v("VLRJURONEGOC") + v("VLRDESC") +
                       v("CARTAODESC") + v("VLRMULTALIB") + v("VLRJUROLIB");
  if (marca("TIPMULTA", "1")) pecaDesdob -= v("VLRMULTA");
  if (marca("TIPJURO", "1")) pecaDesdob -= v("VLRJURO");
  if (marca("IRFRETIDO", "S")) pecaDesdob += v("VLRIRF");
  if (marca("ISSRETIDO", "S")) pecaDesdob += v("VLRISS");
  if (marca("INSSRETIDO", "S")) pecaDesdob += v("VLRINSS");
  const QVariant nulo(QMetaType::fromType<qlonglong>());
  CopiaTitulo(dm_.dba, nuFin,
              {{QStringLiteral("NUFIN"), Int(novo)},
               {QStringLiteral("VLRVENDOR"), conv::NumDe(peca.vendor)},
               {QStringLiteral("VLRDESDOB"), conv::NumDe(pecaDesdob)},
               {QStringLiteral("NUDEV"), Int(NuDev)},
               {QStringLiteral("CODTIPOPERBAIXA"), Int(top.codigo)},
               {QStringLiteral("DHTIPOPERBAIXA"), conv::DataHora(top.dhAlter)},
               {QStringLiteral("DHBAIXA"), conv::DataHora(DataBaixa)},
               {QStringLiteral("CODUSUBAIXA"), Int(dm_.CodUsuLogado)},
               {QStringLiteral("VLRBAIXA"), conv::NumDe(valor)},
               {QStringLiteral("VLRCHEQUE"), conv::NumDe(valor)},
               {QStringLiteral("NUBCO"), {nulo, db::FieldType::Integer}},
               {QStringLiteral("BASEICMS"), conv::NumDe({})},
               {QStringLiteral("ALIQICMS"), conv::NumDe({})},
               {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())}},
              {{QStringLiteral("CODEMPBAIXA"), QStringLiteral("CODEMP")}});
  peca.nuFin = novo;
  if (dm_.CaixaAberto != 0) dmTGF().RegistraMovimentoCaixa(novo, recDesp, 0, QStringLiteral("F"), valor);
  dm_.CopiaTCBINT(novo, nuFin);
  return peca;
}

void TCompensacao::AtualizaSaldoTitulo(qint64 nuFin, Decimal vendorPeca, Decimal resto) {
  const QVariantMap t = TituloAberto(dm_, nuFin);
  const Decimal vendor = Q(t.value(QStringLiteral("VLRVENDOR")));
  const int n = dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET NUDEV = NULL, VLRDESDOB = :DESDOB, VLRVENDOR = :VENDOR, DTALTER = :AGORA,"
                     " VLRJURO = 0, VLRMULTA = 0, DESPCART = 0, VLRDESC = 0, VLRIRF = 0, VLRISS = 0, VLRINSS = 0,"
                     " CARTAODESC = 0, VLRMULTANEGOC = 0, VLRJURONEGOC = 0, VLRMULTALIB = 0, VLRJUROLIB = 0"
                     " WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
      {{QStringLiteral("DESDOB"), conv::NumDe(resto - vendor + vendorPeca)},
       {QStringLiteral("VENDOR"), conv::NumDe(vendor - vendorPeca)},
       {QStringLiteral("AGORA"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("NUFIN"), Int(nuFin)}});
  if (n != 1) Recusa(nuFin);
}

void TCompensacao::BaixaParte(qint64 nuFin, int recDesp, int codTipTit, Decimal devido, Decimal parte) {
  if (parte.Zero()) return;
  const Decimal resto = devido - parte;
  if (resto > Decimal()) {
    const TPeca p = BaixaParcial(nuFin, parte);
    AtualizaSaldoTitulo(nuFin, p.vendor, resto);
  } else {
    BaixaTitulo(nuFin, recDesp, codTipTit, parte);
  }
}

// ---- the distributions -----------------------------------------------------------------------

namespace {
struct TLinha {
  qint64 nuFin;
  int recDesp, codTipTit;
  Decimal devido;
};
}  // namespace

void TCompensacao::CompensaProporcional() {
  const Decimal total = TotalSelecionado();
  QList<TLinha> linhas;
  for (const qint64 nuFin : Selecionados)
    if (queFinan->Locate({QStringLiteral("NUFIN")}, {nuFin}))
      linhas.append({nuFin, conv::InteiroCurto(*queFinan, "RECDESP"), conv::InteiroCurto(*queFinan, "CODTIPTIT"),
                     ValorTitulo(*queFinan)});
  Decimal acumulado;
  for (int i = 0; i < linhas.size() && acumulado < ValorCompensar; ++i) {
    const TLinha& l = linhas[i];
    // A zero total has nothing to share.
    Decimal parte = total.Zero() ? Decimal() : (l.devido * ValorCompensar / total).Arredonda(2);
    acumulado += parte;
    if (i == linhas.size() - 1 && acumulado > ValorCompensar) parte -= acumulado - ValorCompensar;
    BaixaParte(l.nuFin, l.recDesp, l.codTipTit, l.devido, parte);
  }
}

void TCompensacao::CompensaPorVencimento() {
  QList<TLinha> linhas;
  for (const qint64 nuFin : Selecionados)
    if (queFinan->Locate({QStringLiteral("NUFIN")}, {nuFin}))
      linhas.append({nuFin, conv::InteiroCurto(*queFinan, "RECDESP"), conv::InteiroCurto(*queFinan, "CODTIPTIT"),
                     ValorTitulo(*queFinan)});
  Decimal acumulado;
  for (const TLinha& l : linhas) {
    if (!(acumulado < ValorCompensar)) break;
    const Decimal falta = ValorCompensar - acumulado;
    const Decimal parte = l.devido < falta ? l.devido : falta;
    acumulado += parte;
    BaixaParte(l.nuFin, l.recDesp, l.codTipTit, l.devido, parte);
  }
}

void TCompensacao::BaixaTitulosParceiro(Decimal valor) {
  QList<TLinha> linhas;
  for (queSelDev->First(); !queSelDev->Eof(); queSelDev->Next())
    linhas.append({conv::Inteiro(*queSelDev, "NUFIN"), conv::InteiroCurto(*queSelDev, "RECDESP"),
                   conv::InteiroCurto(*queSelDev, "CODTIPTIT"), ValorTitulo(*queSelDev)});
  Decimal acumulado;
  for (const TLinha& l : linhas) {
    if (!(acumulado < valor)) break;
    Decimal parte = l.devido.Arredonda(2);
    acumulado += parte;
    if (acumulado > valor) {
      parte -= acumulado - valor;
      acumulado = valor;
    }
    BaixaParte(l.nuFin, l.recDesp, l.codTipTit, l.devido, parte);
  }
}

// ---- the runs ------------------------------------------------------------------------------------

void TCompensacao::TransacaoCompensacao(const std::function<void()>& passos) {
  try {
    db::Transaction t(dm_.dba);
    passos();
    t.Commit();
  } catch (...) {
    ui::ShowMessage(QStringLiteral("Compensação cancelada !"));
    throw;
  }
}

bool TCompensacao::CompensaDevolucao() {
  if (!queSelDev->Active() || queSelDev->RecordCount() == 0 || !queFinan->Active()) return false;
  if (DistribuicaoAtual == kVencimento) {
    Selecionados.clear();
    for (queFinan->First(); !queFinan->Eof(); queFinan->Next()) Selecionados << conv::Inteiro(*queFinan, "NUFIN");
  } else if (Selecionados.isEmpty()) {
    if (DistribuicaoAtual == kManual) throw Exception(MsgSelecioneNota());
    for (queFinan->First(); !queFinan->Eof(); queFinan->Next()) Selecionados << conv::Inteiro(*queFinan, "NUFIN");
  }
  CalculaValorCompensar();
  QString texto = QStringLiteral("Será compensada uma devolução no valor de ") +
                  os::FormatFloat(QStringLiteral("R$#,##0.00"), ValorCompensar.Valor());
  if (DistribuicaoAtual == kProporcional)
    texto += QStringLiteral(" proporcional para %1").arg(Selecionados.size()) +
             (Selecionados.size() < 2 ? QStringLiteral(" nota.") : QStringLiteral(" notas."));
  else if (DistribuicaoAtual == kVencimento)
    texto += QStringLiteral(" a partir do primeiro vencimento.");
  else
    texto += QStringLiteral(" a partir da primeira nota selecionada manualmente.");
  texto += QStringLiteral("\r\rConfirma?");
  if (ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes) return false;
  const qint64 devolucao = conv::Inteiro(*queSelDev, "NUFIN");
  const int recDesp = conv::InteiroCurto(*queSelDev, "RECDESP");
  const int tipTit = conv::InteiroCurto(*queSelDev, "CODTIPTIT");
  const Decimal devido = ValorTitulo(*queSelDev);
  TransacaoCompensacao([&] {
    NuDev = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUDEV"), 0, 0);
    if (DistribuicaoAtual == kProporcional)
      CompensaProporcional();
    else
      CompensaPorVencimento();
    BaixaParte(devolucao, recDesp, tipTit, devido, ValorCompensar);
  });
  ui::ShowMessage(QStringLiteral("Compensação concluída !"));
  queFinan->CancelUpdates();
  queFinan->Close();
  queSelDev->Close();
  return true;
}

bool TCompensacao::CompensaFinanceiro() {
  if (!queSelDev->Active() || !queFinan->Active() || queSelDev->RecordCount() == 0 || queFinan->RecordCount() == 0)
    return false;
  if (SomaTitulos(*queSelDev) < SomaTitulos(*queFinan)) {
    ui::MessageDlg(QStringLiteral("O valor registrado para compensação é maior que o valor do %1.\nA compensação não será "
                                  "efetuada.")
                       .arg(PalavraSaldo),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return false;
  }
  Selecionados.clear();
  for (queFinan->First(); !queFinan->Eof(); queFinan->Next()) Selecionados << conv::Inteiro(*queFinan, "NUFIN");
  CalculaValorCompensar();
  if (!Automatico) {
    const QString texto = QStringLiteral("Será compensado o valor de ") +
                          os::FormatFloat(QStringLiteral("R$#,##0.00"), ValorCompensar.Valor()) +
                          QStringLiteral(" proporcional para %1").arg(Selecionados.size()) +
                          (Selecionados.size() < 2 ? QStringLiteral(" nota.") : QStringLiteral(" notas.")) +
                          QStringLiteral("\n\nConfirma?");
    if (ui::MessageDlg(texto, ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes) return false;
  }
  QList<TLinha> nota;
  for (queFinan->First(); !queFinan->Eof(); queFinan->Next())
    nota.append({conv::Inteiro(*queFinan, "NUFIN"), conv::InteiroCurto(*queFinan, "RECDESP"),
                 conv::InteiroCurto(*queFinan, "CODTIPTIT"), ValorTitulo(*queFinan)});
  TransacaoCompensacao([&] {
    // The note's number marks its compensation; a second one of the same
    // note is refused, so that two never share a number.
    NuDev = -NuNota;
    const qint64 existentes =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUDEV = :NUDEV"),
                         {{QStringLiteral("NUDEV"), Int(NuDev)}})
            .toLongLong();
    if (existentes > 0) throw Exception(MsgCompensacaoRegistrada());
    for (const TLinha& l : nota) {
      const Decimal valor = l.devido.Arredonda(2);
      BaixaTitulosParceiro(valor);
      BaixaTitulo(l.nuFin, l.recDesp, l.codTipTit, valor);
      queSelDev->Close();
      queSelDev->Open();
    }
  });
  ui::ShowMessage(QStringLiteral("Compensação concluída !"));
  queFinan->CancelUpdates();
  queFinan->Close();
  queSelDev->Close();
  return true;
}

void TCompensacao::CompensaAutomaticamente(qint64 nuNota, const QString& codigoBarras) {
  CarregaListaSuperior(nuNota, QString(), codigoBarras);
  if (queSelDev->RecordCount() == 0) return;
  CarregaListaInferior();
  Automatico = true;
  try {
    if (Tipo == kDevolucao)
      CompensaDevolucao();
    else
      CompensaFinanceiro();
  } catch (...) {
    Automatico = false;
    throw;
  }
  Automatico = false;
}

// ---- entry points ------------------------------------------------------------------------------------

TCompensacao::TNota TCompensacao::LeNota(qint64 nuNota) {
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.CODPARC, CAB.VLRNOTA, CAB.NUMNOTA, CAB.CODEMP, TPO.ATUALFIN FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  TNota n;
  if (l.isEmpty()) return n;
  const QVariantMap& r = l.first();
  n.codParc = conv::Inteiro(r, "CODPARC");
  n.codEmp = conv::Inteiro(r, "CODEMP");
  n.numNota = conv::Inteiro(r, "NUMNOTA");
  n.atualFin = static_cast<int>(conv::Inteiro(r, "ATUALFIN"));
  n.vlrNota = Q(r.value(QStringLiteral("VLRNOTA")));
  return n;
}

qint64 TCompensacao::EmpresaCompensacao(qint64 nuNota) { return EmpresaCompensacao_ ? LeNota(nuNota).codEmp : 0; }

QList<QVariantMap> TCompensacao::LeTitulos(const QString& sql, const Binds& binds) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {sql};
  Vincula(q, binds);
  q.Open();
  QList<QVariantMap> linhas;
  for (q.First(); !q.Eof(); q.Next()) {
    QVariantMap l;
    l.insert(QStringLiteral("NUFIN"), q.FieldByName(QStringLiteral("NUFIN")).Value());
    l.insert(QStringLiteral("RECDESP"), q.FieldByName(QStringLiteral("RECDESP")).Value());
    l.insert(QStringLiteral("DTVENC"), q.FieldByName(QStringLiteral("DTVENC")).Value());
    l.insert(QStringLiteral("NUNOTA"), q.FieldByName(QStringLiteral("NUNOTA")).Value());
    l.insert(QStringLiteral("VALOR"), ValorTitulo(q).Valor());
    linhas << l;
  }
  return linhas;
}

QList<QVariantMap> TCompensacao::TitulosCompensacao(qint64 codParc, int recDesp, qint64 codEmp) {
  QString sql = QStringLiteral("SELECT ") + ColunasCompensacao() +
                QStringLiteral(
                    " FROM TGFFIN FIN JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"
                    " WHERE FIN.CODPARC = :CODPARC AND FIN.DHBAIXA IS NULL");
  Binds b{{QStringLiteral("CODPARC"), Int(codParc)}};
  if (recDesp != 0) {
    sql += QStringLiteral(" AND FIN.RECDESP = :RECDESP");
    b << qMakePair(QStringLiteral("RECDESP"), Int(recDesp));
  }
  if (TipTitCompensacao != 0) {
    sql += QStringLiteral(" AND FIN.CODTIPTIT = :CODTIPTIT");
    b << qMakePair(QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao));
  }
  if (codEmp != 0) {
    sql += QStringLiteral(" AND FIN.CODEMP = :CODEMP");
    b << qMakePair(QStringLiteral("CODEMP"), Int(codEmp));
  }
  return LeTitulos(sql + QStringLiteral(" ORDER BY FIN.DTVENC, FIN.NUFIN"), b);
}

QList<QVariantMap> TCompensacao::TitulosCodigoBarras(const QString& codigo, int recDesp, qint64 codEmp) {
  QString sql = QStringLiteral("SELECT ") + ColunasCompensacao() +
                QStringLiteral(
                    " FROM TGFFIN FIN JOIN TGFPAR PAR ON PAR.CODPARC = FIN.CODPARC"
                    " WHERE FIN.NOSSONUM = :NOSSONUM AND FIN.RECDESP = :RECDESP"
                    " AND FIN.DHBAIXA IS NULL AND FIN.PROVISAO = 'N'");
  Binds b{{QStringLiteral("NOSSONUM"), Txt(codigo)}, {QStringLiteral("RECDESP"), Int(recDesp)}};
  if (TipTitCompensacao != 0) {
    sql += QStringLiteral(" AND FIN.CODTIPTIT = :CODTIPTIT");
    b << qMakePair(QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao));
  }
  if (codEmp != 0) {
    sql += QStringLiteral(" AND FIN.CODEMP = :CODEMP");
    b << qMakePair(QStringLiteral("CODEMP"), Int(codEmp));
  }
  return LeTitulos(sql + QStringLiteral(" ORDER BY FIN.DTVENC, FIN.NUFIN"), b);
}

Decimal TCompensacao::SaldoCompensavel(qint64 codParc, int atualFin, qint64 codEmp, qint64 semNota) {
  const QList<QVariantMap> l = TitulosCompensacao(codParc, 0, EmpresaCompensacao_ ? codEmp : 0);
  Decimal saldo;
  bool receita = false, despesa = false;
  for (const QVariantMap& t : l) {
    if (semNota != 0 && conv::Inteiro(t, "NUNOTA") == semNota) continue;
    const int rd = static_cast<int>(conv::Inteiro(t, "RECDESP"));
    receita |= rd == 1;
    despesa |= rd == -1;
    saldo += Q(t.value(QStringLiteral("VALOR"))) * Decimal::Inteiro(rd);
  }
  if (receita && despesa) return {};
  if ((saldo < Decimal() && atualFin == -1) || (saldo > Decimal() && atualFin == 1)) return {};
  return saldo.Abs();
}

Decimal TCompensacao::SaldoParceiro(qint64 codParc, int atualFin, qint64 codEmp) {
  Decimal soma;
  for (const QVariantMap& t : TitulosCompensacao(codParc, -atualFin, codEmp)) soma += Q(t.value(QStringLiteral("VALOR")));
  return soma;
}

Decimal TCompensacao::SaldoCodigoBarras(const QString& codigo, qint64 codEmp) {
  Decimal soma;
  for (const QVariantMap& t : TitulosCodigoBarras(codigo, Tipo == kCreditoCliente ? -1 : 1, codEmp))
    soma += Q(t.value(QStringLiteral("VALOR")));
  return soma;
}

void TCompensacao::ValidaCodigoBarras(const QString& codigo, qint64 codEmp) {
  if (codigo.isEmpty() || codigo.size() > 12) throw Exception(MsgCodigoBarrasInvalido());
  QString sql = QStringLiteral(
      "SELECT FIN.RECDESP, COUNT(*) AS QTD FROM TGFFIN FIN WHERE FIN.NOSSONUM = :NOSSONUM AND FIN.DHBAIXA IS NULL");
  Binds b{{QStringLiteral("NOSSONUM"), Txt(codigo)}};
  if (codEmp != 0) {
    sql += QStringLiteral(" AND FIN.CODEMP = :CODEMP");
    b << qMakePair(QStringLiteral("CODEMP"), Int(codEmp));
  }
  for (const QVariantMap& g : conv::Linhas(dm_.dba, sql + QStringLiteral(" GROUP BY FIN.RECDESP"), b)) {
    if (conv::Inteiro(g, "QTD") <= 0) continue;
    const qint64 rd = conv::Inteiro(g, "RECDESP");
    if (Tipo == kDebitoFornecedor && rd == -1)
      throw Exception(
          QStringLiteral("Já existe título de \"Despesa\" em aberto no financeiro com esse código de barras."));
    if (Tipo == kCreditoCliente && rd == 1)
      throw Exception(
          QStringLiteral("Já existe título de \"Receita\" em aberto no financeiro com esse código de barras."));
  }
}

QString TCompensacao::LeCodigoBarras(qint64 codEmp) {
  QString codigo;
  if (!ui::Ui().InputQuery(QStringLiteral("Compensação por código de barras"), QStringLiteral("Código de barras:"),
                           codigo))
    codigo.clear();
  codigo = codigo.trimmed();
  ValidaCodigoBarras(codigo, codEmp);
  return codigo;
}

void TCompensacao::GravaCodigoBarrasNota(qint64 nuNota) {
  const QString codigo = LeCodigoBarras(EmpresaCompensacao(nuNota));
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = :NOSSONUM WHERE NUNOTA = :NUNOTA"),
                  {{QStringLiteral("NOSSONUM"), Txt(codigo)}, {QStringLiteral("NUNOTA"), Int(nuNota)}});
}

bool TCompensacao::CompensaNota(qint64 nuNota) {
  const TNota n = LeNota(nuNota);
  const qint64 emp = EmpresaCompensacao(nuNota);
  const Decimal saldo = SaldoParceiro(n.codParc, n.atualFin, emp);
  const Decimal valor = n.vlrNota < saldo ? n.vlrNota : saldo;
  return GeraTitulosCompensacao(nuNota, QString(), TitulosCompensacao(n.codParc, -n.atualFin, emp), saldo, valor);
}

bool TCompensacao::CompensaPorCodigoBarras(qint64 nuNota, QString& codigo) {
  const TNota n = LeNota(nuNota);
  const qint64 emp = EmpresaCompensacao(nuNota);
  codigo = LeCodigoBarras(emp);
  const Decimal saldo = SaldoCodigoBarras(codigo, emp);
  const Decimal valor = n.vlrNota < saldo ? n.vlrNota : saldo;
  return GeraTitulosCompensacao(nuNota, codigo, TitulosCodigoBarras(codigo, Tipo == kCreditoCliente ? -1 : 1, emp),
                                saldo, valor);
}

QList<TCompensacao::TVencimento> TCompensacao::MontaVencimentosCompensacao(const QList<QVariantMap>& fonte, Decimal valor,
                                                                           const QDate& dtNeg) {
  QList<TVencimento> lista;
  Decimal falta = valor;
  for (const QVariantMap& t : fonte) {
    if (!(falta > Decimal())) break;
    const Decimal devido = Q(t.value(QStringLiteral("VALOR")));
    const Decimal parte = falta < devido ? falta : devido;
    QDate data = t.value(QStringLiteral("DTVENC")).toDate();
    if (dtNeg.isValid() && data < dtNeg) data = dtNeg;
    falta -= parte;
    bool achou = false;
    for (TVencimento& v : lista)
      if (v.data == data) {
        v.valor += parte;
        achou = true;
      }
    if (!achou) lista.append({data, parte});
  }
  return lista;
}

bool TCompensacao::GeraTitulosCompensacao(qint64 nuNota, const QString& codigo, const QList<QVariantMap>& fonte,
                                          Decimal saldo, Decimal valor) {
  // What can be offset is capped by the note's open titles as well as by its
  // value: a written-off title gives nothing, and no title may go negative.
  {
    const TNota nota = LeNota(nuNota);
    const Decimal aberto = Q(dm_.dba.SelectValue(
        QStringLiteral("SELECT COALESCE(SUM(VLRDESDOB), 0) AS TOTAL FROM TGFFIN"
                       " WHERE NUNOTA = :NUNOTA AND CODPARC = :CODPARC AND DHBAIXA IS NULL"),
        {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("CODPARC"), Int(nota.codParc)}}));
    if (valor > aberto) valor = aberto;
  }
  if (valor.Zero()) throw Exception(QStringLiteral("Não foi encontrado nenhum título para compensar."));
  const QString pergunta = QStringLiteral(
                               "Este %1 possui um %2 de %3. É possível compensar %4.\nDeseja registrar a "
                               "compensação?")
                               .arg(PalavraParceiro, PalavraSaldo, MoedaReais(saldo), MoedaReais(valor));
  if (ui::MessageDlg(pergunta, ui::MsgDlgType::Confirmation, ui::mbYesNoCancel) != ui::mrYes) return false;
  const TNota n = LeNota(nuNota);
  db::Transaction tr(dm_.dba);
  // Only the note's open titles take part, locked and read inside the
  // transaction: a title already written off (at confirmation, or by
  // another user meanwhile) keeps its value.
  const QList<QVariantMap> titulos = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT NUFIN, VLRDESDOB, CODTIPTIT, CARTAODESC, DTNEG FROM TGFFIN"
                     " WHERE NUNOTA = :NUNOTA AND CODPARC = :CODPARC AND DHBAIXA IS NULL ORDER BY NUFIN") +
          dm_.dba.GetDialect().RowLockSql(),
      {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("CODPARC"), Int(n.codParc)}});
  if (titulos.isEmpty())
    throw Exception(QStringLiteral("Não foi encontrado nenhum título para o parceiro %1 na nota de número único %2.")
                        .arg(n.codParc)
                        .arg(nuNota));
  Decimal total;
  for (const QVariantMap& t : titulos) total += Q(t.value(QStringLiteral("VLRDESDOB")));
  // Another user may have written a title off since the question: what the
  // locked titles still hold is the most that is offset.
  if (valor > total) valor = total;
  const qint64 modelo = conv::Inteiro(titulos.last(), "NUFIN");
  const QDate dtNeg = titulos.last().value(QStringLiteral("DTNEG")).toDate();
  const QVariant nulo(QMetaType::fromType<QString>());
  for (const TVencimento& v : MontaVencimentosCompensacao(fonte, valor, dtNeg)) {
    const qint64 novo = dm_.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
    if (novo == -1) throw Exception(QStringLiteral("Numeração estourada para Financeiro!"));
    QMap<QString, db::BoundValue> novos{
        {QStringLiteral("NUFIN"), Int(novo)},
        {QStringLiteral("NUNOTA"), Int(nuNota)},
        {QStringLiteral("DESDOBRAMENTO"), Txt(QStringLiteral("0"))},
        {QStringLiteral("DTVENC"), conv::Dia(v.data)},
        {QStringLiteral("DTVENCINIC"), conv::Dia(v.data)},
        {QStringLiteral("VLRDESDOB"), conv::NumDe(v.valor)},
        {QStringLiteral("NOSSONUM"), codigo.isEmpty() ? db::BoundValue{nulo, db::FieldType::String} : Txt(codigo)}};
    if (TipTitCompensacao != 0) {
      novos.insert(QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao));
      novos.insert(QStringLiteral("CARTAODESC"), conv::NumDe({}));
    }
    // The copy leaves the write-off columns out, as a new title has none.
    const QVariant semData(QMetaType::fromType<QDateTime>());
    const QVariant semNumero(QMetaType::fromType<qlonglong>());
    novos.insert(QStringLiteral("DHBAIXA"), {semData, db::FieldType::DateTime});
    novos.insert(QStringLiteral("NUBCO"), {semNumero, db::FieldType::Integer});
    novos.insert(QStringLiteral("NUDEV"), {semNumero, db::FieldType::Integer});
    novos.insert(QStringLiteral("VLRBAIXA"), conv::NumDe({}));
    novos.insert(QStringLiteral("CODEMPBAIXA"), {semNumero, db::FieldType::Integer});
    novos.insert(QStringLiteral("CODUSUBAIXA"), {semNumero, db::FieldType::Integer});
    CopiaTitulo(dm_.dba, modelo, novos, {});
  }
  // The note's other titles shrink to what is left, in proportion; the one
  // with the smallest new value takes the rounding difference.
  const Decimal restante = total - valor;
  const Decimal razao = total.Zero() ? Decimal() : restante / total;
  Decimal soma;
  qint64 alvo = 0;
  Decimal alvoValor, alvoTaxa;
  for (const QVariantMap& t : titulos) {
    if (TipTitCompensacao != 0 && conv::Inteiro(t, "CODTIPTIT") == TipTitCompensacao) continue;
    const qint64 nuFin = conv::Inteiro(t, "NUFIN");
    const Decimal novoValor = (Q(t.value(QStringLiteral("VLRDESDOB"))) * razao).Arredonda(2);
    Decimal taxa;
    if (!Q(t.value(QStringLiteral("CARTAODESC"))).Zero())
      taxa = Q(dm_.dba.SelectValue(QStringLiteral("SELECT CARTAOTAXA FROM TGFTIT WHERE CODTIPTIT = :T"),
                                   {{QStringLiteral("T"), Int(conv::Inteiro(t, "CODTIPTIT"))}}));
    if (novoValor.Zero()) {
      dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
                      {{QStringLiteral("NUFIN"), Int(nuFin)}});
    } else {
      dm_.dba.ExecSQL(
          QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :V, CARTAODESC = :C WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
          {{QStringLiteral("V"), conv::NumDe(novoValor)},
           {QStringLiteral("C"), conv::NumDe(novoValor.Percentual(taxa).Arredonda(2))},
           {QStringLiteral("NUFIN"), Int(nuFin)}});
    }
    // A deleted title (new value 0) never takes it.
    if (!novoValor.Zero() && (alvo == 0 || novoValor < alvoValor)) {
      alvo = nuFin;
      alvoValor = novoValor;
      alvoTaxa = taxa;
    }
    soma += novoValor;
  }
  if (alvo != 0 && soma != restante) {
    const Decimal ajustado = alvoValor + (restante - soma);
    dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :V, CARTAODESC = :C WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
        {{QStringLiteral("V"), conv::NumDe(ajustado)},
         {QStringLiteral("C"), conv::NumDe(ajustado.Percentual(alvoTaxa).Arredonda(2))},
         {QStringLiteral("NUFIN"), Int(alvo)}});
  }
  tr.Commit();
  return true;
}

Decimal TCompensacao::TotalCompensacaoNota(qint64 nuNota) {
  return Q(dm_.dba.SelectValue(
      QStringLiteral("SELECT SUM(VLRDESDOB) AS TOTAL FROM TGFFIN WHERE NUNOTA = :NUNOTA AND CODTIPTIT = :CODTIPTIT"
                     " AND NUNOTA <> 0 AND NUFIN > 0"
                     " AND (DESDOBDUPL IS NULL OR DESDOBDUPL NOT IN ('M', 'V', 'F', 'K'))"),
      {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao)}}));
}

bool TCompensacao::VerificaCompensacao(qint64 nuNota) {
  if (!Avisar) return false;
  const TNota n = LeNota(nuNota);
  // The note's own compensation titles are what is checked, not balance.
  const Decimal saldo = SaldoCompensavel(n.codParc, n.atualFin, n.codEmp, nuNota);
  if (saldo.Zero()) return false;
  const Decimal digitado = TotalCompensacaoNota(nuNota);
  if (digitado > saldo)
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o %1 do %2.")
                        .arg(PalavraSaldo, PalavraParceiro));
  if (digitado > n.vlrNota)
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota."));
  if (!digitado.Zero()) return false;
  return CompensaNota(nuNota);
}

bool TCompensacao::BuscaTituloCompensacao(qint64 nuNota, QString& nossoNum) {
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUNOTA = :NUNOTA AND CODTIPTIT = :CODTIPTIT"
                     " AND PROVISAO = :PROVISAO ORDER BY NUFIN"),
      {{QStringLiteral("NUNOTA"), Int(nuNota)},
       {QStringLiteral("CODTIPTIT"), Int(TipTitCompensacao)},
       {QStringLiteral("PROVISAO"), Txt(Provisorio ? QStringLiteral("S") : QStringLiteral("N"))}},
      true);
  nossoNum = l.isEmpty() ? QString() : l.first().value(QStringLiteral("NOSSONUM")).toString();
  return !l.isEmpty();
}

}  // namespace compensacao
