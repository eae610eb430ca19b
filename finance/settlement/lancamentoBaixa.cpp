#include "finance/settlement/lancamentoBaixa.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmTGF.h"
#include "finance/settlement/autentica.h"
#include "finance/settlement/creditoCompensar.h"
#include "finance/settlement/dmCalcJuroMensal.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "finance/settlement/lancamentoBaixaVarios.h"
#include "finance/settlement/moedaBaixa.h"
#include "finance/settlement/preparaBaixa.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace lancamentoBaixa {

namespace {

using Params = QList<QPair<QString, db::BoundValue>>;

db::BoundValue Txt(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue Hora(const QDateTime& t) {
  return {t.isValid() ? QVariant(t) : QVariant(), db::FieldType::DateTime};
}

// A moment cut to whole seconds, as stored and compared.

const QDateTime& DataReaberto() {
  static const QDateTime d(QDate(1998, 1, 1), QTime(0, 0));
  return d;
}

// The columns the write-off's title update writes.
const QStringList& ColunasUpdate() {
  static const QStringList c = QStringLiteral(
      "CARTAODESC CODBARRA CODBCO CODCTABCOINT CODEMPBAIXA CODTIPOPERBAIXA CODTIPTIT CODUSUBAIXA DESPCART DHBAIXA "
      "DHTIPOPERBAIXA DTALTER HISTORICO INSSRETIDO IRFRETIDO ISSRETIDO NOSSONUM NUBCO TIPJURO TIPMULTA VLRBAIXA "
      "VLRCHEQUE VLRDESC VLRDESDOB VLRINSS VLRIRF VLRISS VLRJURO VLRMULTA VLRPROV VLRVARCAMBIAL VLRVENDOR VLRMOEDA "
      "VLRMOEDABAIXA VLRMULTANEGOC VLRJURONEGOC VLRMULTALIB VLRJUROLIB VLRMULTAEMBUT VLRJUROEMBUT DTBAIXAPREV M2 "
      "CODVEICULO").split(QLatin1Char(' '));
  return c;
}
// The columns a new title of the write-off is inserted with (those filled).
const QStringList& ColunasInsert() {
  static const QStringList c = QStringLiteral(
      "ALIQICMS AUTORIZADO BASEICMS CARTAODESC CODBARRA CODBCO CODCENCUS CODCTABCOINT CODEMP CODEMPBAIXA CODMOEDA "
      "CODNAT CODPARC CODPROJ CODTIPOPER CODTIPOPERBAIXA CODTIPTIT CODUSUBAIXA CODVEND DESDOBDUPL DESDOBRAMENTO "
      "DESPCART DHBAIXA DHMOV DHTIPOPER DHTIPOPERBAIXA DTALTER DTENTSAI DTNEG DTVENC DTVENCINIC HISTORICO INSSRETIDO "
      "IRFRETIDO ISSRETIDO NOSSONUM NUBCO NUDEV NUFIN NUMCONTRATO NUMDUPL NUMNOTA NUMREMESSA NUNOTA NURENEG "
      "ORDEMCARGA ORIGEM PROVISAO RATEADO RECDESP SERIENOTA TIPJURO TIPMARCCHEQ TIPMULTA VLRBAIXA VLRCHEQUE VLRDESC "
      "VLRDESDOB VLRINSS VLRIRF VLRISS VLRJURO VLRMULTA VLRPROV VLRVARCAMBIAL VLRVENDOR CODUSU VLRMOEDA VLRMOEDABAIXA "
      "VLRMULTANEGOC VLRJURONEGOC VLRMULTALIB VLRJUROLIB VLRMULTAEMBUT VLRJUROEMBUT DTBAIXAPREV CODCONTATO NUCOMPENS "
      "M2 CODCFO CODVEICULO NUMNFSE").split(QLatin1Char(' '));
  return c;
}

bool Marca(const TLinha& l, const char* c) { return l.S(QLatin1String(c)) == QLatin1String("S"); }

}  // namespace

QString NomeColuna(Coluna c) {
  static const char* const nomes[kColunas] = {"VLRJURO",       "VLRMULTA",      "DESPCART",    "VLRDESC",
                                              "CARTAODESC",    "VLRIRF",        "VLRINSS",     "VLRISS",
                                              "VLRVENDOR",     "VLRJURONEGOC",  "VLRMULTANEGOC", "VLRJUROLIB",
                                              "VLRMULTALIB",   "VLRJUROEMBUT",  "VLRMULTAEMBUT"};
  return QLatin1String(nomes[c]);
}

const QStringList& ColunasNovoTitulo() { return ColunasInsert(); }

QString MsgOutroUsuario() { return QStringLiteral("Não é possível baixar pois outro usuário já alterou o registro."); }

// ---- the row ------------------------------------------------------------------------

bool TLinha::Nulo(const QString& c) const {
  auto it = v.find(c);
  return it == v.end() || !it->value.isValid() || it->value.isNull();
}
Decimal TLinha::D(const QString& c) const { return Nulo(c) ? Decimal() : Decimal::De(v[c].value.toDouble()).ArredondaLonge(6); }
qint64 TLinha::I(const QString& c) const { return Nulo(c) ? 0 : v[c].value.toLongLong(); }
QString TLinha::S(const QString& c) const { return Nulo(c) ? QString() : v[c].value.toString().trimmed(); }
QDateTime TLinha::T(const QString& c) const {
  if (Nulo(c)) return {};
  const QVariant& x = v[c].value;
  if (x.typeId() == QMetaType::Double) return os::ToQDateTime(x.toDouble());
  if (x.typeId() == QMetaType::QDate) return QDateTime(x.toDate(), QTime(0, 0));
  if (x.typeId() == QMetaType::QString) return os::ParseIsoDateTime(x.toString());
  return x.toDateTime();
}
void TLinha::Limpa(const QString& c) {
  const db::FieldType t = v.contains(c) ? v[c].type : db::FieldType::Unknown;
  v[c] = {QVariant(), t};
}

TLinha LeTitulo(db::Connection& con, qint64 nuFin) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  TLinha l;
  if (q.Eof()) return l;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const db::Field& f = q.Fields(i);
    QVariant valor = f.IsNull() ? QVariant() : f.Value();
    if (!f.IsNull() && (f.DataType() == db::FieldType::Date || f.DataType() == db::FieldType::DateTime))
      valor = conv::AoSegundo(f.AsDateTime());
    l.v[f.FieldName().toUpper()] = {valor, f.DataType()};
  }
  return l;
}

namespace {

// Inserts the filled columns of the row (the listed ones, or all).
void InsereTitulo(db::Connection& con, const TLinha& l, const QStringList& colunas) {
  QStringList nomes, marcas;
  Params p;
  for (const QString& c : colunas) {
    if (l.Nulo(c)) continue;
    nomes << c;
    marcas << QLatin1Char(':') + c;
    p.append({c, l.v[c]});
  }
  con.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (%1) VALUES (%2)").arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))), p);
}

// The amount due of the title row: its net value (taxes included).
Decimal ValorDevido(const TLinha& l) {
  db::MemoryTable m;
  for (auto it = l.v.cbegin(); it != l.v.cend(); ++it) {
    const db::FieldType t = it->type == db::FieldType::Unknown ? db::FieldType::String : it->type;
    m.AddField(it.key(), t == db::FieldType::Date || t == db::FieldType::DateTime ? db::FieldType::String : t, 
               t == db::FieldType::String || t == db::FieldType::FixedChar ? 255 : 0);
  }
  m.Open();
  m.Append();
  for (auto it = l.v.cbegin(); it != l.v.cend(); ++it)
    if (!l.Nulo(it.key()) && it->type != db::FieldType::Date && it->type != db::FieldType::DateTime)
      m.FieldByName(it.key()).SetValue(it->value);
  m.Post();
  return dmTGF().ValorLiquido(m).Arredonda(2);
}

int CodUsuDe(TDmTSI& dm, const TLancamentoBaixa& l) { return l.CodUsu >= 0 ? l.CodUsu : dm.CodUsuLogado; }

struct TTopBaixa {
  bool achada = false;
  QString ativo;
  QDateTime dhAlter;
};
// The latest version of the write-off operation type (queBuscaTOP).
TTopBaixa BuscaTOP(db::Connection& con, int codigo, const QString& tipMov) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT T1.DHALTER, T1.ATIVO FROM TGFTOP T1 WHERE T1.CODTIPOPER = :CODIGO"
                          " AND (T1.TIPMOV = :TIPMOV OR :CODIGO = 0)"
                          " AND T1.DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)")};
  q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  q.ParamByName(QStringLiteral("TIPMOV")).SetAsString(tipMov);
  q.Open();
  TTopBaixa t;
  if (q.Eof()) return t;
  t.achada = true;
  t.ativo = q.FieldByName(QStringLiteral("ATIVO")).AsString().trimmed();
  t.dhAlter = conv::AoSegundo(q.FieldByName(QStringLiteral("DHALTER")).AsDateTime());
  return t;
}

QString TipMov(int recDesp) { return recDesp == 1 ? QStringLiteral("R") : QStringLiteral("G"); }

struct TConta {
  bool achada = false;
  int classe = 0, codOperExcl = 0, codMoeda = 0;
};
TConta ContaDaEmpresa(db::Connection& con, int conta, int codEmp) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT CODCTABCOINT, CLASSE, CODOPEREXCL, CODMOEDA FROM TSICTA CTA"
                          " WHERE (EXCLUSIVA = 'N' OR CODEMP = :CODEMP) AND ATIVA = 'S' AND CODCTABCOINT = :CONTA")};
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CONTA")).SetAsInteger(conta);
  q.Open();
  TConta c;
  if (q.Eof()) return c;
  c.achada = true;
  c.classe = static_cast<int>(q.FieldByName(QStringLiteral("CLASSE")).AsInteger());
  c.codOperExcl = static_cast<int>(q.FieldByName(QStringLiteral("CODOPEREXCL")).AsInteger());
  c.codMoeda = static_cast<int>(q.FieldByName(QStringLiteral("CODMOEDA")).AsInteger());
  return c;
}

QDate Dia(TDateTime t) { return os::ToQDateTime(t).date(); }

// Whether another user changed the title (its value, kind or change stamp)
// or wrote it off since it was loaded: such a title is refused as changed,
// before its new value could be taken for a partial payment.
bool MudouDesdeCarga(const TLinha& t, const TLancamentoBaixa& l) {
  if (t.Nulo(QStringLiteral("NUFIN")) || !t.Nulo(QStringLiteral("DHBAIXA"))) return true;
  QDateTime alterOrig = l.DtAlterOrig;
  if (alterOrig.isValid())
    alterOrig.setTime(QTime(alterOrig.time().hour(), alterOrig.time().minute(), alterOrig.time().second()));
  return t.D(QStringLiteral("VLRDESDOB")) != l.VlrDesdobOrig || t.I(QStringLiteral("RECDESP")) != l.RecDespOrig ||
         t.T(QStringLiteral("DTALTER")) != alterOrig;
}

}  // namespace

// ---- checks ----------------------------------------------------------------------------

QString Confere(TDmTSI& dm, const TLancamentoBaixa& l) {
  db::Connection& con = dm.dba;
  TdmTGF& fin = dmTGF();
  fin.CarregaParametrosFinanceiro();
  const TdmTGF::TParametrosFinanceiro& p = fin.ParametrosFinanceiro;
  const TLinha t = LeTitulo(con, l.NuFin);
  if (t.Nulo(QStringLiteral("NUFIN")) || !t.Nulo(QStringLiteral("DHBAIXA"))) return MsgOutroUsuario();
  if (MudouDesdeCarga(t, l)) return MsgOutroUsuario();
  const int recDesp = static_cast<int>(t.I(QStringLiteral("RECDESP")));

  // 1. A cash register keeps the server's day only.
  if (dm.CaixaAberto != 0 && Dia(l.DhBaixa) != Dia(dm.DataServidor()))
    return QStringLiteral("Controle de caixa não está preparado para data diferente da data do servidor.");
  // 3. Early settlement.
  if (const QString m = creditoCompensar::VerificaAntecipacao(dm, l.NuFin); !m.isEmpty()) return m;
  // 4. Monthly taxes in currency closing.
  if (l.ValorTravado && !l.ImpostosMensais.Zero())
    return QStringLiteral("Não é permitido baixa de duplicatas com cálculo de impostos mensais, deve-se baixar separadamente.");
  // 5. Reconciliation date.
  if (p.ConciliaBaixaAutomatica && l.DtConciliacao != 0 && Dia(l.DtConciliacao) < Dia(l.DhBaixa))
    return QStringLiteral("Data da Conciliação não pode ser anterior à Data da Baixa.");
  // 8. Negative total, except for change titles.
  if (l.VlrPago < Decimal() && t.S(QStringLiteral("HISTORICO")) != QLatin1String("TROCO"))
    return QStringLiteral("Valor da Baixa não pode ser menor que zero.");
  // 9. The user's window of dates.
  if (!DataDentroJanela(dm, static_cast<int>(p.DiasRetroacao), static_cast<int>(p.DiasFuturo),
                        os::EncodeDate(Dia(l.DhBaixa).year(), Dia(l.DhBaixa).month(), Dia(l.DhBaixa).day())))
    return QStringLiteral("Data da baixa fora do período permitido !");
  // 10. The write-off operation type.
  if (!l.CodTipOperBaixa) return QStringLiteral("A TOP para a baixa deve ser informada !");
  const int codTop = *l.CodTipOperBaixa;
  if (codTop != 0) {
    const TTopBaixa top = BuscaTOP(con, codTop, TipMov(recDesp));
    if (!top.achada || top.ativo != QLatin1String("S")) return QStringLiteral("A TOP não está ativa !");
  }
  try {
    TdmRestTOP rest;
    rest.ValidaRestricoesTOPSemTPV(codTop, t.I(QStringLiteral("CODPARC")), l.CodEmpBaixa,
                                   static_cast<int>(t.I(QStringLiteral("CODVEND"))), CodUsuDe(dm, l),
                                   t.S(QStringLiteral("SERIENOTA")));
  } catch (const Exception& e) {
    return e.Message();
  }
  // 11-13. The account.
  if (l.CodCtaBcoInt == 0) return QStringLiteral("A conta deve ser informada!");
  const TConta conta = ContaDaEmpresa(con, l.CodCtaBcoInt, l.CodEmpBaixa);
  if (!conta.achada)
    return QStringLiteral("A conta informada não existe no banco de dados!\r\nVerifique a empresa da baixa.");
  try {
    dm.ValidaContaDoCaixa(l.CodCtaBcoInt, conta.codOperExcl);
  } catch (const Exception& e) {
    return e.Message();
  }
  // 14. The write-off company.
  if (p.UtilEmpReceb && l.CodEmpBaixa == 0) return QStringLiteral("Você deve especificar uma empresa para a Baixa !");
  // 15. Mandatory interest.
  if (!l.Valores.JuroObrigatorio.Zero() && l.Valores.VlrJuro < l.Valores.JuroObrigatorio)
    return QStringLiteral("O Valor do juro é obrigatório e foi calculado em: ") + os::Regional().CurrencyString +
           QLatin1Char(' ') + l.Valores.JuroObrigatorio.TextoRegional(2) + QLatin1Char('.');
  return QString();
}

// ---- preparation of a headless write-off ---------------------------------------------

qint64 DocumentoBaixa(const QString& nossoNum, qint64 numDupl, qint64 numNota) {
  bool ok = false;
  const qint64 doc = CopiaDireita(nossoNum.trimmed(), 9).toLongLong(&ok);
  if (ok && doc != 0) return doc;
  return numDupl != 0 ? numDupl : numNota;
}

void AplicaLiberacoes(db::Connection& con, qint64 nuFin, valoresBaixa::TValores& valores,
                      std::optional<Decimal>& multaLib, std::optional<Decimal>& juroLib) {
  if (auto d = LiberacaoConcedida(con, nuFin, 29)) valores.VlrDesc = *d;
  if (auto m = LiberacaoConcedida(con, nuFin, 30)) multaLib = *m;
  if (auto j = LiberacaoConcedida(con, nuFin, 31)) juroLib = *j;
}

TLancamentoBaixa PreparaLancamento(TDmTSI& dm, qint64 nuFin) {
  db::Connection& con = dm.dba;
  if (!preparaBaixa::TituloParaBaixa(con, nuFin))
    throw Exception(QStringLiteral("O título %1 não está em aberto.").arg(nuFin));
  TdmTGF& fin = dmTGF();
  fin.CarregaParametrosFinanceiro();
  const TdmTGF::TParametrosFinanceiro& p = fin.ParametrosFinanceiro;
  TLinha t = LeTitulo(con, nuFin);
  TLancamentoBaixa l;
  l.NuFin = nuFin;
  l.VlrDesdobOrig = t.D(QStringLiteral("VLRDESDOB"));
  l.RecDespOrig = static_cast<int>(t.I(QStringLiteral("RECDESP")));
  l.DtAlterOrig = t.T(QStringLiteral("DTALTER"));
  l.DhBaixa = dm.DataServidor();
  const int codEmp = static_cast<int>(t.I(QStringLiteral("CODEMP")));
  l.CodEmpBaixa = codEmp;
  const int recDesp = l.RecDespOrig;

  // The operation type: the user's own for the kind, else the first one.
  const QVariant topUsu =
      con.SelectValue(recDesp == 1 ? QStringLiteral("SELECT TOPBAIXARECEITA FROM TSIUSU WHERE CODUSU = :CODUSU")
                                   : QStringLiteral("SELECT TOPBAIXADESPESA FROM TSIUSU WHERE CODUSU = :CODUSU"),
                      {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}});
  int codTop = topUsu.toInt();
  if (codTop == 0) {
    const QVariant primeira = con.SelectValue(
        QStringLiteral("SELECT T1.CODTIPOPER FROM TGFTOP T1 WHERE T1.TIPMOV = :TIPMOV AND T1.ATIVO = 'S'"
                       " AND T1.DHALTER = (SELECT MAX(DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)"
                       " ORDER BY T1.DESCROPER, T1.CODTIPOPER"),
        {{QStringLiteral("TIPMOV"), Txt(TipMov(recDesp))}});
    if (primeira.isValid()) codTop = primeira.toInt();
  }
  if (codTop != 0) l.CodTipOperBaixa = codTop;

  // The account the window would offer.
  int conta = 0;
  if (dm.CaixaAberto == 0)
    conta =
        con.SelectValue(
               QStringLiteral("SELECT CODCTABCOINT FROM TSIUCT WHERE CODUSU = :CODUSU AND CODEMP = :CODEMP"),
               {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}, {QStringLiteral("CODEMP"), conv::Int(codEmp)}})
            .toInt();
  if (conta == 0) conta = static_cast<int>(preparaBaixa::ContaPadrao(dm).conta);
  if (conta != 0 && !ContaDaEmpresa(con, conta, codEmp).achada) conta = 0;
  if (conta == 0) {
    const int contaTitulo = static_cast<int>(t.I(QStringLiteral("CODCTABCOINT")));
    if (contaTitulo != 0 && ContaDaEmpresa(con, contaTitulo, codEmp).achada) conta = contaTitulo;
  }
  if (conta == 0) {
    const QString base = QStringLiteral("SELECT CODCTABCOINT FROM TSICTA WHERE (EXCLUSIVA = 'N' OR CODEMP = :CODEMP)"
                                        " AND ATIVA = 'S' AND CODEMP = :CODEMP");
    for (const QString& extra : {QStringLiteral(" AND CODBCO = :CODBCO AND EXCLUSIVA = 'S'"),
                                 QStringLiteral(" AND EXCLUSIVA = 'S'"), QString()}) {
      const QVariant c = con.SelectValue(base + extra + QStringLiteral(" ORDER BY DESCRICAO, CODCTABCOINT"),
                                         {{QStringLiteral("CODEMP"), conv::Int(codEmp)},
                                          {QStringLiteral("CODBCO"), conv::Int(t.I(QStringLiteral("CODBCO")))}});
      if (c.isValid()) {
        conta = c.toInt();
        break;
      }
    }
  }
  l.CodCtaBcoInt = conta;

  // The posting code: the company's for the kind, else the first history.
  l.CodLanc = con.SelectValue(recDesp == 1 ? QStringLiteral("SELECT CODLANCBCOREC FROM TGFEMP WHERE CODEMP = :CODEMP")
                                           : QStringLiteral("SELECT CODLANCBCOPAG FROM TGFEMP WHERE CODEMP = :CODEMP"),
                              {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                  .toInt();
  if (l.CodLanc == 0)
    l.CodLanc = con.SelectValue(QStringLiteral("SELECT CODLANC FROM TGFHBC WHERE TIPLANC = :T ORDER BY DESCRLANCBCO"),
                                {{QStringLiteral("T"), conv::Int(recDesp)}})
                    .toInt();

  // History and document number of the bank movement.
  l.Historico = fin.NomeParceiro(t.I(QStringLiteral("CODPARC")));
  if (p.HistoricoFinanceiro && !t.S(QStringLiteral("HISTORICO")).isEmpty()) l.Historico = t.S(QStringLiteral("HISTORICO"));
  l.NumDoc = DocumentoBaixa(t.S(QStringLiteral("NOSSONUM")), t.I(QStringLiteral("NUMDUPL")), t.I(QStringLiteral("NUMNOTA")));

  // Values at the write-off date, with the releases granted.
  valoresBaixa::TTituloBaixa tb;
  tb.NuFin = nuFin;
  tb.RecDesp = recDesp;
  tb.DesdobDupl = t.S(QStringLiteral("DESDOBDUPL"));
  tb.CodMoeda = static_cast<int>(t.I(QStringLiteral("CODMOEDA")));
  tb.MoedaVariavel = tb.CodMoeda != 0 && fin.MoedaVariavel(tb.CodMoeda);
  tb.NossoNum = t.S(QStringLiteral("NOSSONUM"));
  tb.DtVenc = os::FromQDateTime(t.T(QStringLiteral("DTVENC")));
  tb.DhBaixa = l.DhBaixa;
  tb.VlrDesdob = t.D(QStringLiteral("VLRDESDOB"));
  tb.DespCart = t.D(QStringLiteral("DESPCART"));
  tb.VlrVendor = t.D(QStringLiteral("VLRVENDOR"));
  tb.VlrMultaNegoc = t.D(QStringLiteral("VLRMULTANEGOC"));
  tb.VlrJuroNegoc = t.D(QStringLiteral("VLRJURONEGOC"));
  tb.VlrDesc = t.D(QStringLiteral("VLRDESC"));
  tb.VlrIrf = t.D(QStringLiteral("VLRIRF"));
  tb.VlrIss = t.D(QStringLiteral("VLRISS"));
  tb.VlrInss = t.D(QStringLiteral("VLRINSS"));
  tb.CartaoDesc = t.D(QStringLiteral("CARTAODESC"));
  tb.IrfRetido = Marca(t, "IRFRETIDO");
  tb.IssRetido = Marca(t, "ISSRETIDO");
  tb.InssRetido = Marca(t, "INSSRETIDO");
  tb.OutrosImpostos = fin.TotalOutrosImpostos(nuFin);
  tb.ImpostosMensais = fin.TotalImpostosMensais(nuFin);
  tb.VlrMultaGravada = t.D(QStringLiteral("VLRMULTA"));
  tb.VlrJuroGravado = t.D(QStringLiteral("VLRJURO"));
  const int dias = valoresBaixa::DiasAtraso(l.DhBaixa, tb.DtVenc, dm.DataServidor());
  // An index-currency title accrues its months up to the write-off date; they
  // are written with the posting.
  valoresBaixa::TAcumulacaoMensal acumulacao;
  if (tb.CodMoeda != 0 && !tb.MoedaVariavel) {
    l.JuroMensalProprio = std::make_shared<TdmCalcJuroMensal>(dm, p);
    l.JuroMensal = l.JuroMensalProprio.get();
    acumulacao = [&l](const valoresBaixa::TTituloBaixa& x, Decimal& juro, Decimal& multa) {
      l.JuroMensal->LimpaCalculo();
      l.JuroMensal->ConfereJuroMensalPosterior(x.NuFin, x.DhBaixa);
      l.JuroMensal->CalculaJuroMensal(x.NuFin, x.CodMoeda, x.VlrDesdob, x.VlrVendor, x.DtVenc, x.DhBaixa, juro, multa);
    };
  }
  l.Valores = valoresBaixa::CalculaValores(
      tb, dias, p, acumulacao, [&](const valoresBaixa::TTituloBaixa& x) {
        return valoresBaixa::DescontoObrigatorio(con, p.DescontoObrigatorio, x.NossoNum, x.DhBaixa);
      });
  AplicaLiberacoes(con, nuFin, l.Valores, l.VlrMultaLib, l.VlrJuroLib);

  // The amount due is what is paid.
  t.Poe(QStringLiteral("VLRMULTA"), l.Valores.VlrMulta);
  t.Poe(QStringLiteral("VLRJURO"), l.Valores.VlrJuro);
  t.Poe(QStringLiteral("VLRDESC"), l.Valores.VlrDesc);
  if (l.VlrMultaLib) t.Poe(QStringLiteral("VLRMULTALIB"), *l.VlrMultaLib);
  if (l.VlrJuroLib) t.Poe(QStringLiteral("VLRJUROLIB"), *l.VlrJuroLib);
  l.VlrPago = ValorDevido(t);
  return l;
}

// ---- the write-off ---------------------------------------------------------------------

namespace {

// The title's latest collection call, when it has a user.
struct TChamada {
  int codUsu = 0;
  QString comentarios, comentarios2;
};
std::optional<TChamada> UltimaChamada(db::Connection& con, qint64 nuFin) {
  db::Query q(nullptr, &con);
  q.SQL = {QStringLiteral("SELECT TEL.CODUSU, TEL.COMENTARIOS, TEL.COMENTARIOS2 FROM TGFTEL TEL"
                          " WHERE TEL.NUREL = (SELECT MAX(NUREL) FROM TGFREF WHERE NUFIN = :NUFIN)")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  if (q.Eof() || q.FieldByName(QStringLiteral("CODUSU")).IsNull()) return std::nullopt;
  return TChamada{static_cast<int>(q.FieldByName(QStringLiteral("CODUSU")).AsInteger()),
                  q.FieldByName(QStringLiteral("COMENTARIOS")).AsString(),
                  q.FieldByName(QStringLiteral("COMENTARIOS2")).AsString()};
}

// Copies the title's apportionment rows to another title.
void CopiaRateio(TDmTSI& dm, qint64 nuFinTitulo, qint64 nuFinNovo, int codUsu) {
  db::Connection& con = dm.dba;
  const int n = con.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE NUFIN = :NUFIN AND ORIGEM = 'F'"),
                                {{QStringLiteral("NUFIN"), conv::Int(nuFinTitulo)}})
                    .toInt();
  if (n == 0) return;
  con.ExecSQL(QStringLiteral("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, CODCTACTB,"
                             " NUMCONTRATO, CODPARC, CODSITE, CODUSU, DTALTER) SELECT 'F', :NOVO, CODNAT, CODCENCUS,"
                             " CODPROJ, PERCRATEIO, CODCTACTB, NUMCONTRATO, CODPARC, CODSITE, :CODUSU, :DTALTER"
                             " FROM TGFRAT WHERE NUFIN = :NUFIN AND ORIGEM = 'F'"),
              {{QStringLiteral("NOVO"), conv::Int(nuFinNovo)},
               {QStringLiteral("CODUSU"), conv::Int(codUsu)},
               {QStringLiteral("DTALTER"), Hora(conv::AoSegundo(dm.DataHoraServidor()))},
               {QStringLiteral("NUFIN"), conv::Int(nuFinTitulo)}});
  con.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET RATEADO = 'S' WHERE NUFIN = :NUFIN AND (RATEADO <> 'S' OR RATEADO IS NULL)"),
      {{QStringLiteral("NUFIN"), conv::Int(nuFinNovo)}});
}

void InsereImpostos(db::Connection& con, const std::vector<TImpostoNovo>& novos, qint64 nuFin) {
  for (const TImpostoNovo& i : novos) {
    if (i.NuFin != nuFin) continue;
    con.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO)"
                               " VALUES (:NUFIN, :CODIMP, :BASE, :VALOR, :ALIQUOTA, :TIPIMP, 'S')"),
                {{QStringLiteral("NUFIN"), conv::Int(i.NuFin)},
                 {QStringLiteral("CODIMP"), conv::Int(i.CodImp)},
                 {QStringLiteral("BASE"), conv::NumDe(i.Base)},
                 {QStringLiteral("VALOR"), conv::NumDe(i.Valor)},
                 {QStringLiteral("ALIQUOTA"), conv::NumDe(i.Aliquota)},
                 {QStringLiteral("TIPIMP"), conv::Int(i.TipImp)}});
  }
}

}  // namespace

TLinha GeraTituloPendente(TDmTSI& dm, const TPendencia& p) {
  db::Connection& con = dm.dba;
  TdmTGF& fin = dmTGF();
  const TLinha& baixa = *p.Titulo;
  const modelosBaixa::TPergDescPen& pergunta = *p.Pergunta;
  const qint64 nuReneg = p.NuReneg;
  const QDateTime& agora = p.Agora;
  const int codUsu = p.CodUsu;
  const Decimal pago = p.ValorPago;
  using L = modelosBaixa::TPergDescPen;
  auto pen = [&](L::Linha x) { return pergunta.V(x).pendente; };
  const qint64 nuFinPendente = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
  if (nuFinPendente == -1) throw Exception(QStringLiteral("Numeração estourada para Financeiro!"));
  TLinha pendente = baixa;  // a copy of the title
  pendente.Poe(QStringLiteral("NUFIN"), nuFinPendente);
  pendente.Poe(QStringLiteral("CODEMPBAIXA"), baixa.I(QStringLiteral("CODEMP")));
  if (nuReneg != 0) pendente.Poe(QStringLiteral("NURENEG"), nuReneg);
  pendente.Poe(QStringLiteral("CODTIPOPERBAIXA"), 0);
  pendente.PoeData(QStringLiteral("DHTIPOPERBAIXA"), DataReaberto());
  pendente.Limpa(QStringLiteral("DHBAIXA"));
  pendente.Limpa(QStringLiteral("NUBCO"));
  pendente.Limpa(QStringLiteral("CODUSUBAIXA"));
  for (const char* c : {"VLRBAIXA", "VLRCHEQUE", "BASEICMS"}) pendente.Poe(QLatin1String(c), Decimal());
  const Decimal provisao = baixa.D(QStringLiteral("VLRPROV")) - pergunta.V(L::Valor).corrente;
  const int codMoeda = static_cast<int>(baixa.I(QStringLiteral("CODMOEDA")));
  auto converte = [&](Decimal v) {
    if (codMoeda == 0 || !fin.MoedaVariavel(codMoeda)) return v;
    return v.Dividido(baixa.D(QStringLiteral("VLRMOEDABAIXA"))).Vezes(baixa.D(QStringLiteral("VLRMOEDA"))).Arredonda(2);
  };
  pendente.Poe(QStringLiteral("VLRDESDOB"), converte(pen(L::Valor)));
  pendente.Poe(QStringLiteral("VLRPROV"), converte(provisao));
  pendente.Poe(QStringLiteral("VLRIRF"), converte(pen(L::IRF)));
  pendente.Poe(QStringLiteral("VLRINSS"), converte(pen(L::INSS)));
  pendente.Poe(QStringLiteral("VLRISS"), converte(pen(L::ISS)));
  pendente.Poe(QStringLiteral("VLRVENDOR"), converte(pen(L::Vendor)));
  if (pergunta.Vencimento != 0) pendente.PoeDia(QStringLiteral("DTVENC"), Dia(pergunta.Vencimento));
  for (const char* c : {"VLRMULTA", "VLRJURO", "VLRDESC", "CARTAODESC", "DESPCART", "VLRJURONEGOC", "VLRMULTANEGOC",
                        "VLRJUROLIB", "VLRMULTALIB"})
    pendente.Poe(QLatin1String(c), Decimal());
  pendente.Poe(QStringLiteral("VLRJUROEMBUT"), pergunta.G(L::JuroEmbut).pendente);
  pendente.Poe(QStringLiteral("VLRMULTAEMBUT"), pergunta.G(L::MultaEmbut).pendente);
  pendente.PoeData(QStringLiteral("DTALTER"), agora);
  if (p.DataMovimentoServidor) pendente.PoeData(QStringLiteral("DHMOV"), agora);
  pendente.Poe(QStringLiteral("CODUSU"), codUsu);
  const Decimal vlrDesdobTitulo = baixa.D(QStringLiteral("VLRDESDOB"));
  if (!baixa.Nulo(QStringLiteral("M2")))
    pendente.Poe(QStringLiteral("M2"), pendente.D(QStringLiteral("VLRDESDOB"))
                                           .Vezes(baixa.D(QStringLiteral("M2")))
                                           .Dividido(vlrDesdobTitulo)
                                           .Arredonda(6));  // 0 for a title of no value
  const qint64 nuFin = baixa.I(QStringLiteral("NUFIN"));
  TransfereAutorizacaoPagamento(con, nuFin, nuFinPendente, pendente.D(QStringLiteral("VLRDESDOB")), pago);
  if (!p.VariosTitulos)
    DivideComissaoPendente(con, nuFin, nuFinPendente, vlrDesdobTitulo, pendente.D(QStringLiteral("VLRDESDOB")));
  return pendente;
}

qint64 InsereMovimentoBaixa(TDmTSI& dm, const TMovimentoBaixa& m) {
  db::Connection& con = dm.dba;
  const qint64 nuBco = dm.PegaCodigo(QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"), 1, 0);
  if (nuBco == -1) throw Exception(QStringLiteral("Numeração estourada para Movimentação Bancária!"));
  const TConta conta = ContaDaEmpresa(con, m.CodCtaBcoInt, m.CodEmpBaixa);
  Decimal vlrLanc = m.Valor.Arredonda(2), vlrMoeda;
  if (conta.codMoeda >= 1) {
    vlrMoeda = m.VlrMoedaBaixa;
    vlrLanc = m.Valor.Dividido(vlrMoeda).Arredonda(2);
  }
  // The value is never negative: a negative one (a change title) moves the
  // other way.
  int sinal = m.RecDesp;
  if (vlrLanc < Decimal()) {
    vlrLanc = vlrLanc.Abs();
    sinal = -m.RecDesp;
  }
  const int tamanho = dmTGF().TamanhoHistoricoBancario();
  const bool concilia = m.Conciliacao.isValid();
  con.ExecSQL(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODTIPOPER, DHTIPOPER, CODCTABCOINT, CODLANC, DTLANC, PREDATA,"
                             " HISTORICO, NUMDOC, VLRLANC, VLRMOEDA, RECDESP, ORIGMOV, DTALTER, CODUSU, CONCILIADO,"
                             " DHCONCILIACAO, SALDO) VALUES (:NUBCO, :CODTIPOPER, :DHTIPOPER, :CODCTABCOINT, :CODLANC,"
                             " :DTLANC, :PREDATA, :HISTORICO, :NUMDOC, :VLRLANC, :VLRMOEDA, :RECDESP, 'F', :DTALTER,"
                             " :CODUSU, :CONCILIADO, :DHCONCILIACAO, :VLRLANC)"),
              {{QStringLiteral("NUBCO"), conv::Int(nuBco)},
               {QStringLiteral("CODTIPOPER"), conv::Int(m.CodTipOper)},
               {QStringLiteral("DHTIPOPER"), Hora(m.DhTipOper)},
               {QStringLiteral("CODCTABCOINT"), conv::Int(m.CodCtaBcoInt)},
               {QStringLiteral("CODLANC"), conv::Int(m.CodLanc)},
               {QStringLiteral("DTLANC"), Hora(m.DtLanc)},
               {QStringLiteral("PREDATA"), Hora(m.PreData)},
               {QStringLiteral("HISTORICO"), Txt(m.Historico.left(tamanho > 0 ? tamanho : 45))},
               {QStringLiteral("NUMDOC"), conv::Int(m.NumDoc)},
               {QStringLiteral("VLRLANC"), conv::NumDe(vlrLanc)},
               {QStringLiteral("VLRMOEDA"), conv::NumDe(vlrMoeda)},
               {QStringLiteral("RECDESP"), conv::Int(sinal)},
               {QStringLiteral("DTALTER"), Hora(m.Agora)},
               {QStringLiteral("CODUSU"), conv::Int(m.CodUsu)},
               {QStringLiteral("CONCILIADO"), Txt(concilia ? QStringLiteral("S") : QStringLiteral("N"))},
               {QStringLiteral("DHCONCILIACAO"), Hora(concilia ? m.Conciliacao : QDateTime())}});
  // A payment out of an account kept in a currency uses that account's
  // exchange balance, in the same transaction.
  moedaBaixa::ApuraVariacaoConta(conta.codMoeda, sinal, nuBco, m.CodCtaBcoInt, vlrLanc, vlrMoeda, m.DtLanc);
  return nuBco;
}

TResultadoBaixa Baixa(TDmTSI& dm, TLancamentoBaixa& l) {
  db::Connection& con = dm.dba;
  if (const QString m = Confere(dm, l); !m.isEmpty()) throw Exception(m);
  TdmTGF& fin = dmTGF();
  const TdmTGF::TParametrosFinanceiro& p = fin.ParametrosFinanceiro;  // read by Confere
  const int codUsu = CodUsuDe(dm, l);
  const QDateTime agora = conv::AoSegundo(dm.DataHoraServidor());
  const QDate hoje = Dia(dm.DataServidor());

  // A payment with several titles pays what its rows pay.
  const bool varios = !l.Pagamentos.empty();
  if (varios) l.VlrPago = varios::TotalDigitado(l.Pagamentos);

  // The title with the window's values (queBaixa) and its row (queGrid).
  TLinha baixa = LeTitulo(con, l.NuFin);
  if (MudouDesdeCarga(baixa, l)) throw Exception(MsgOutroUsuario());
  const int recDesp = static_cast<int>(baixa.I(QStringLiteral("RECDESP")));
  for (auto it = l.ValoresDigitados.cbegin(); it != l.ValoresDigitados.cend(); ++it)
    if (baixa.Tem(it.key())) baixa.Poe(it.key(), it.value());
  for (auto it = l.MarcasDigitadas.cbegin(); it != l.MarcasDigitadas.cend(); ++it)
    if (baixa.Tem(it.key())) baixa.Poe(it.key(), it.value());
  baixa.Poe(QStringLiteral("VLRMULTA"), l.Valores.VlrMulta);
  baixa.Poe(QStringLiteral("VLRJURO"), l.Valores.VlrJuro);
  baixa.Poe(QStringLiteral("VLRDESC"), l.Valores.VlrDesc);
  if (l.VlrMultaLib) baixa.Poe(QStringLiteral("VLRMULTALIB"), *l.VlrMultaLib);
  if (l.VlrJuroLib) baixa.Poe(QStringLiteral("VLRJUROLIB"), *l.VlrJuroLib);
  baixa.Poe(QStringLiteral("VLRBAIXA"), l.VlrPago);
  const qint64 nuReneg = baixa.I(QStringLiteral("NURENEG"));

  // What the amount paid means.
  const Decimal pago = l.VlrPago;
  const Decimal devido = ValorDevido(baixa);
  bool mantemPendente = false;
  Decimal troco, credito;
  modelosBaixa::TPergDescPen pergunta;
  std::vector<TImpostoBaixa> parcial;
  std::optional<creditoCompensar::TPreferenciasCredito> preferencias;
  if (devido > pago) {
    if (l.SimulacaoVisivel) throw Exception(QStringLiteral("Baixa para duplicatas deve ser integral."));
    if (p.BaixaIntegral && recDesp == 1) throw Exception(QStringLiteral("Baixa deve ser integral."));
    if (!l.ImpostosMensais.Zero())
      throw Exception(QStringLiteral("Para título que possui Outros Impostos Mensais,\r\no sistema ainda não está preparado para baixar com valor inferior."));
    parcial = TabelaBaixaParcial(l.NuFin, pago, devido);
    modelosBaixa::TTituloPendencia tp;
    tp.RecDesp = recDesp;
    tp.VlrDesdob = baixa.D(QStringLiteral("VLRDESDOB"));
    tp.VlrVendor = baixa.D(QStringLiteral("VLRVENDOR"));
    tp.VlrMulta = baixa.D(QStringLiteral("VLRMULTA"));
    tp.VlrJuro = baixa.D(QStringLiteral("VLRJURO"));
    tp.DespCart = baixa.D(QStringLiteral("DESPCART"));
    tp.VlrDesc = baixa.D(QStringLiteral("VLRDESC"));
    tp.CartaoDesc = baixa.D(QStringLiteral("CARTAODESC"));
    tp.VlrIrf = baixa.D(QStringLiteral("VLRIRF"));
    tp.VlrInss = baixa.D(QStringLiteral("VLRINSS"));
    tp.VlrIss = baixa.D(QStringLiteral("VLRISS"));
    tp.TipMulta = static_cast<int>(baixa.I(QStringLiteral("TIPMULTA")));
    tp.TipJuro = static_cast<int>(baixa.I(QStringLiteral("TIPJURO")));
    tp.IrfRetido = Marca(baixa, "IRFRETIDO");
    tp.InssRetido = Marca(baixa, "INSSRETIDO");
    tp.IssRetido = Marca(baixa, "ISSRETIDO");
    tp.JuroNegoc = baixa.D(QStringLiteral("VLRJURONEGOC"));
    tp.MultaNegoc = baixa.D(QStringLiteral("VLRMULTANEGOC"));
    tp.JuroLib = baixa.D(QStringLiteral("VLRJUROLIB"));
    tp.MultaLib = baixa.D(QStringLiteral("VLRMULTALIB"));
    tp.JuroEmbut = baixa.D(QStringLiteral("VLRJUROEMBUT"));
    tp.MultaEmbut = baixa.D(QStringLiteral("VLRMULTAEMBUT"));
    tp.DtVenc = os::FromQDateTime(baixa.T(QStringLiteral("DTVENC")));
    tp.OutrosImpostos = fin.TotalOutrosImpostos(l.NuFin);
    for (const TImpostoBaixa& i : parcial) tp.OutrosImpPendentes += i.VlrPendente * Decimal::Inteiro(i.TipImp);
    pergunta.Carrega(tp, devido, pago, {}, l.ImpostosMensais);
    const int codMoeda = static_cast<int>(baixa.I(QStringLiteral("CODMOEDA")));
    if ((codMoeda != 0 && !fin.MoedaVariavel(codMoeda)) ||
        pago < baixa.D(QStringLiteral("VLRJUROEMBUT")) + baixa.D(QStringLiteral("VLRMULTAEMBUT")))
      pergunta.ModoProporcional();
    pergunta.Mostra();
    if (!l.PerguntaPendencia || !l.PerguntaPendencia(pergunta)) throw Exception(QStringLiteral("Corrija o valor da baixa."));
    if (pergunta.ConsiderarDesconto) {
      Decimal desc = baixa.D(QStringLiteral("VLRDESC")), juro = baixa.D(QStringLiteral("VLRJURO"));
      valoresBaixa::AjustaDiferencaBaixa(devido, pago, desc, juro);
      baixa.Poe(QStringLiteral("VLRDESC"), desc);
      baixa.Poe(QStringLiteral("VLRJURO"), juro);
      parcial.clear();  // written off whole: every tax stays whole on the title
    } else {
      // The part paid now is written off (with several titles, spread over
      // the payment rows); the rest becomes the remainder title.
      pergunta.Confirma();
      mantemPendente = true;
    }
  } else if (devido < pago) {
    modelosBaixa::TJurosTroco escolha;
    escolha.DefineDiferenca(pago, devido);
    const int tipTitCred = static_cast<int>(dm.ParamInteiro(QStringLiteral("TIPTITCREDCLI")));
    if (!l.ValorTravado && tipTitCred != 0 && recDesp == 1) escolha.AdicionaCreditoCompensar();
    const auto r = l.PerguntaExcesso ? l.PerguntaExcesso(escolha) : std::nullopt;
    if (!r) throw Exception(QStringLiteral("Corrija o valor da baixa."));
    if (*r == modelosBaixa::TJurosTroco::Juros) {
      Decimal desc = baixa.D(QStringLiteral("VLRDESC")), juro = baixa.D(QStringLiteral("VLRJURO"));
      valoresBaixa::AjustaDiferencaBaixa(devido, pago, desc, juro);
      baixa.Poe(QStringLiteral("VLRJURO"), juro);
    } else if (*r == modelosBaixa::TJurosTroco::Troco) {
      baixa.Poe(QStringLiteral("VLRBAIXA"), devido);
      troco = pago - devido;
    } else {
      if (escolha.Opcoes().size() < 3) throw Exception(QStringLiteral("Corrija o valor da baixa."));
      credito = pago - devido;
      // Refused before anything is written.
      preferencias = creditoCompensar::CarregaPreferenciasCredito(dm, codUsu, l.DhBaixa);
    }
  }

  // The title row (queGrid) with the write-off's identification and values.
  TLinha linha = baixa;
  const TTopBaixa top = BuscaTOP(con, *l.CodTipOperBaixa, TipMov(recDesp));
  const int codTop = *l.CodTipOperBaixa;
  if (codTop != 0) {
    linha.Poe(QStringLiteral("CODTIPOPERBAIXA"), codTop);
    linha.PoeData(QStringLiteral("DHTIPOPERBAIXA"), top.dhAlter);
  }
  linha.Poe(QStringLiteral("CODEMPBAIXA"), l.CodEmpBaixa);
  if (p.SubstituiConta && !(p.BaixaDespesaDigitaConta && recDesp == -1))
    linha.Poe(QStringLiteral("CODCTABCOINT"), l.CodCtaBcoInt);
  if (linha.S(QStringLiteral("NOSSONUM")).isEmpty() && l.NumDoc != 0)
    linha.Poe(QStringLiteral("NOSSONUM"), CopiaDireita(QString::number(l.NumDoc), 9));
  QDateTime dhBaixa(Dia(l.DhBaixa), QTime(0, 0));
  linha.PoeData(QStringLiteral("DHBAIXA"), dhBaixa);
  linha.Poe(QStringLiteral("CODUSUBAIXA"), codUsu);
  const Decimal vlrBaixaMov = baixa.D(QStringLiteral("VLRBAIXA"));
  if (mantemPendente) {
    using L = modelosBaixa::TPergDescPen;
    auto c = [&](L::Linha x) { return pergunta.V(x).corrente; };
    linha.Poe(QStringLiteral("VLRJURO"), c(L::Juro));
    linha.Poe(QStringLiteral("VLRMULTA"), c(L::Multa));
    linha.Poe(QStringLiteral("DESPCART"), c(L::DespCart));
    linha.Poe(QStringLiteral("VLRDESC"), c(L::Desconto));
    linha.Poe(QStringLiteral("CARTAODESC"), c(L::TaxaAdm));
    linha.Poe(QStringLiteral("VLRVENDOR"), c(L::Vendor));
    if (Marca(baixa, "IRFRETIDO")) linha.Poe(QStringLiteral("VLRIRF"), c(L::IRF));
    if (Marca(baixa, "INSSRETIDO")) linha.Poe(QStringLiteral("VLRINSS"), c(L::INSS));
    if (Marca(baixa, "ISSRETIDO")) linha.Poe(QStringLiteral("VLRISS"), c(L::ISS));
    linha.Poe(QStringLiteral("VLRDESDOB"), c(L::Valor));
    linha.Poe(QStringLiteral("VLRPROV"), c(L::Valor));
    linha.Poe(QStringLiteral("VLRCHEQUE"), vlrBaixaMov + troco);
    const std::pair<const char*, L::Guardado> guardados[] = {
        {"VLRJURONEGOC", L::JuroNegoc}, {"VLRMULTANEGOC", L::MultaNegoc}, {"VLRJUROLIB", L::JuroLib},
        {"VLRMULTALIB", L::MultaLib},   {"VLRJUROEMBUT", L::JuroEmbut},   {"VLRMULTAEMBUT", L::MultaEmbut}};
    for (const auto& [col, g] : guardados) linha.Poe(QLatin1String(col), pergunta.G(g).corrente);
  } else {
    linha.Poe(QStringLiteral("VLRBAIXA"), vlrBaixaMov - credito);
    linha.Poe(QStringLiteral("VLRCHEQUE"), vlrBaixaMov + troco);
  }
  if (p.SubstituiHistoricoFinanceiro) linha.Poe(QStringLiteral("HISTORICO"), l.Historico);

  // The payment rows with their shares of the title (and, with a credit,
  // their markers), refused before anything is written.
  varios::TPagamentos pagamentos;
  creditoCompensar::TCreditoBaixa dadosCredito;
  dadosCredito.CodTipOperBaixa = codTop;
  dadosCredito.DhTipOperBaixa = top.dhAlter;
  dadosCredito.DhAlter = agora;
  dadosCredito.CodUsu = codUsu;
  dadosCredito.TipTitCredCli = static_cast<int>(dm.ParamInteiro(QStringLiteral("TIPTITCREDCLI")));
  if (varios) {
    pagamentos = varios::Prepara(l.Pagamentos, linha, fin.TotalOutrosImpostos(l.NuFin) + fin.TotalImpostosMensais(l.NuFin),
                                 troco, credito > Decimal() ? &*preferencias : nullptr, dadosCredito);
    linha = pagamentos.Linhas.front();
  }

  // The posting: one transaction of its own, or a savepoint of the caller's.
  TResultadoBaixa r;
  r.Troco = troco;
  r.Credito = credito;
  db::Transaction transacao(con);
  // The latest collection call is no longer pending.
  con.ExecSQL(
      QStringLiteral(
          "UPDATE TGFTEL SET PENDENTE = 'N' WHERE NUREL = (SELECT MAX(NUREL) FROM TGFREF WHERE NUFIN = :NUFIN)"),
      {{QStringLiteral("NUFIN"), conv::Int(l.NuFin)}});

  // The bank movement: one per payment row, or the write-off's own.
  if (varios) {
    TMovimentosTitulos m;
    m.CodTipOper = codTop;
    m.DhTipOper = top.dhAlter;
    m.CodCtaBcoInt = l.CodCtaBcoInt;
    m.ContaPorLinha = l.ContaPorLinha;
    m.CodLanc = l.CodLanc;
    m.CodEmpBaixa = l.CodEmpBaixa;
    m.Agora = agora;
    m.CodUsu = codUsu;
    m.Concilia = p.ConciliaBaixaAutomatica;
    r.ListaNuBco = GeraMovimentosBancariosTitulos(dm, m, pagamentos.Linhas);
    r.NuBco = pagamentos.Linhas.front().I(QStringLiteral("NUBCO"));
    linha = pagamentos.Linhas.front();
    varios::Numera(dm, pagamentos, credito > Decimal() ? &*preferencias : nullptr, dadosCredito);
    for (const TLinha& x : pagamentos.Linhas) r.NuFinsPagamento << x.I(QStringLiteral("NUFIN"));
  } else {
    TMovimentoBaixa m;
    m.CodTipOper = codTop;
    m.DhTipOper = top.dhAlter;
    m.CodCtaBcoInt = l.CodCtaBcoInt;
    m.CodEmpBaixa = l.CodEmpBaixa;
    m.CodLanc = l.CodLanc;
    m.DtLanc = Dia(l.DhBaixa) == hoje ? agora : dhBaixa;
    m.PreData = dhBaixa;
    m.Historico = l.Historico;
    m.NumDoc = l.NumDoc;
    m.Valor = vlrBaixaMov;
    m.VlrMoedaBaixa = baixa.D(QStringLiteral("VLRMOEDABAIXA"));
    m.RecDesp = recDesp;
    m.Agora = agora;
    m.CodUsu = codUsu;
    if (p.ConciliaBaixaAutomatica && l.DtConciliacao != 0) m.Conciliacao = conv::AoSegundo(l.DtConciliacao);
    r.NuBco = InsereMovimentoBaixa(dm, m);
    r.ListaNuBco = QString::number(r.NuBco);
    linha.Poe(QStringLiteral("NUBCO"), r.NuBco);
    fin.RegistraMovimentoCaixa(l.NuFin, recDesp, r.NuBco, QStringLiteral("F"), linha.D(QStringLiteral("VLRBAIXA")));
  }

  // The remainder title of a payment kept pending.
  TLinha pendente;
  if (mantemPendente) {
    TPendencia pen;
    pen.Titulo = &baixa;
    pen.Pergunta = &pergunta;
    pen.NuReneg = nuReneg;
    pen.DataMovimentoServidor = l.DataMovimentoServidor;
    pen.Agora = agora;
    pen.CodUsu = codUsu;
    pen.ValorPago = pago;
    pendente = GeraTituloPendente(dm, pen);
    r.NuFinPendente = pendente.I(QStringLiteral("NUFIN"));
  }

  // The credit to compensate of a payment with several titles: the row that
  // crossed what was due hands its surplus back, the receivable credit on a
  // bank movement of its own.
  int cruza = -1;
  for (size_t i = 0; i < pagamentos.Marcas.size(); ++i)
    if (pagamentos.Marcas[i] == CruzaPrincipal || pagamentos.Marcas[i] == CruzaAdicional) cruza = static_cast<int>(i);
  if (varios && credito > Decimal() && cruza >= 0 && pagamentos.Sobra > Decimal()) {
    const TLinha& x = pagamentos.Linhas[cruza];
    TMovimentoBaixa m;
    m.CodTipOper = codTop;
    m.DhTipOper = top.dhAlter;
    const int contaLinha = static_cast<int>(x.I(QStringLiteral("CODCTABCOINT")));
    m.CodCtaBcoInt = l.ContaPorLinha && contaLinha != 0 ? contaLinha : l.CodCtaBcoInt;
    m.CodEmpBaixa = l.CodEmpBaixa;
    m.CodLanc = l.CodLanc;
    m.PreData = QDateTime(x.T(QStringLiteral("DHBAIXA")).date(), QTime(0, 0));
    m.DtLanc = m.PreData.date() == hoje ? agora : m.PreData;
    m.Historico = x.S(QStringLiteral("HISTORICO"));
    m.Valor = pagamentos.Sobra;
    m.VlrMoedaBaixa = x.D(QStringLiteral("VLRMOEDABAIXA"));
    m.RecDesp = 1;
    m.Agora = agora;
    m.CodUsu = codUsu;
    creditoCompensar::TCreditoBaixa cb = dadosCredito;
    cb.Mestre = &x;
    cb.NuBco = InsereMovimentoBaixa(dm, m);
    const creditoCompensar::TTitulosCredito tc = creditoCompensar::GeraCreditoCompensar(dm, *preferencias, cb, pagamentos.Sobra);
    r.NuAcerto = tc.NuAcerto;
    r.NuFinCreditoReceita = tc.NuFinReceita;
    r.NuFinCreditoDespesa = tc.NuFinDespesa;
  }

  // The credit to compensate of an overpayment.
  if (!varios && !mantemPendente && credito > Decimal()) {
    creditoCompensar::TCreditoBaixa cb;
    cb.Mestre = &linha;
    cb.NuBco = r.NuBco;
    cb.CodTipOperBaixa = codTop;
    cb.DhTipOperBaixa = top.dhAlter;
    cb.DhAlter = agora;
    cb.CodUsu = codUsu;
    cb.TipTitCredCli = static_cast<int>(dm.ParamInteiro(QStringLiteral("TIPTITCREDCLI")));
    const creditoCompensar::TTitulosCredito tc = creditoCompensar::GeraCreditoCompensar(dm, *preferencias, cb, credito);
    r.NuAcerto = tc.NuAcerto;
    r.NuFinCreditoReceita = tc.NuFinReceita;
    r.NuFinCreditoDespesa = tc.NuFinDespesa;
  }

  // The settlement number of a title and its remainder.
  qint64 acerto = 0;
  bool acertoNovo = false;
  if (varios) {
    // The title's commissions follow the rows; it leaves the cheque return
    // it came from.
    std::vector<TParcelaPagamento> parcelas;
    for (const TLinha& x : pagamentos.Linhas)
      parcelas.push_back({x.I(QStringLiteral("NUFIN")), x.D(QStringLiteral("VLRDESDOB")), x.D(QStringLiteral("VLRBAIXA"))});
    DivideComissaoTitulos(con, l.NuFin, baixa.D(QStringLiteral("VLRDESDOB")), parcelas);
    ExcluiDevolucaoChequeTitulo(con, l.NuFin);
  }
  if (!l.ValorTravado && (mantemPendente || varios)) {
    acerto = con.SelectValue(QStringLiteral("SELECT NUACERTO FROM TGFFRE WHERE NUFIN = :NUFIN AND TIPACERTO = 'P'"),
                             {{QStringLiteral("NUFIN"), conv::Int(l.NuFin)}})
                 .toLongLong();
    if (acerto == 0) {
      acerto = dm.PegaCodigo(QStringLiteral("TGFFRE"), QStringLiteral("NUACERTO"), 1, 0);
      acertoNovo = true;
    }
    if (r.NuAcerto == 0) r.NuAcerto = acerto;  // a credit's own number stays the result's
  }

  // Other taxes of a partial write-off.
  std::vector<TImpostoNovo> impostosNovos;
  if (mantemPendente && !parcial.empty()) {
    const auto dist = DistribuiImpostosTitulos(parcial, false, pago, l.NuFin, baixa.D(QStringLiteral("VLRDESDOB")), {});
    impostosNovos = AtualizaImpostosTitulo(con, l.NuFin, r.NuFinPendente, dist);
  }

  // The title, only when unchanged since it was loaded.
  {
    Params prm;
    for (const QString& c : ColunasUpdate()) prm.append({c, linha.v.value(c, db::BoundValue{})});
    prm.append({QStringLiteral("NUFIN"), conv::Int(l.NuFin)});
    prm.append({QStringLiteral("VLRDESDOBORIG"), conv::NumDe(l.VlrDesdobOrig)});
    prm.append({QStringLiteral("RECDESPORIG"), conv::Int(l.RecDespOrig)});
    if (l.DtAlterOrig.isValid()) prm.append({QStringLiteral("DTALTERORIG"), Hora(l.DtAlterOrig)});
    QStringList sets;
    for (const QString& c : ColunasUpdate()) sets << c + QStringLiteral(" = :") + c;
    // A title never stamped (DTALTER null) is matched as such.
    const int n = con.ExecSQL(QStringLiteral("UPDATE TGFFIN SET ") + sets.join(QStringLiteral(", ")) +
                                  QStringLiteral(" WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL AND VLRDESDOB = :VLRDESDOBORIG"
                                                 " AND RECDESP = :RECDESPORIG AND ") +
                                  (l.DtAlterOrig.isValid() ? QStringLiteral("DTALTER = :DTALTERORIG")
                                                           : QStringLiteral("DTALTER IS NULL")),
                              prm);
    if (n == 0) throw Exception(MsgOutroUsuario());
    const bool marcado = varios ? pagamentos.Marcas.front() < 0 : linha.I(QStringLiteral("NUCOMPENS")) < 0;
    if (acerto != 0 && acertoNovo && !marcado)
      creditoCompensar::InsereLigacao(con, acerto, l.NuFin, codUsu, agora, QStringLiteral("P"));
  }

  // The payment titles added by the user, their collection calls, the
  // title's apportionment and accounting copies.
  if (varios) {
    varios::InsereNovos(dm, pagamentos, acerto, ColunasAdicionais(con, baixa), codUsu, agora);
    const auto ch = UltimaChamada(con, l.NuFin);
    for (size_t i = 1; i < pagamentos.Linhas.size(); ++i) {
      const TLinha& x = pagamentos.Linhas[i];
      const qint64 nuFinNovo = x.I(QStringLiteral("NUFIN"));
      if (ch)
        fin.RegistraChamada(nuFinNovo, baixa.I(QStringLiteral("CODPARC")), ch->codUsu,
                            hoje > x.T(QStringLiteral("DTVENC")).date() ? QStringLiteral("S") : QStringLiteral("N"),
                            ch->comentarios, ch->comentarios2);
      CopiaRateio(dm, l.NuFin, nuFinNovo, codUsu);
      dm.CopiaTCBINT(nuFinNovo, l.NuFin);
    }
  }

  // The remainder: inserted, its taxes, its link and its collection call.
  if (mantemPendente) {
    InsereTitulo(con, pendente, ColunasInsert());
    InsereImpostos(con, impostosNovos, r.NuFinPendente);
    if (acerto != 0) creditoCompensar::InsereLigacao(con, acerto, r.NuFinPendente, codUsu, agora, QStringLiteral("P"));
    if (const auto ch = UltimaChamada(con, l.NuFin))
      fin.RegistraChamada(r.NuFinPendente, baixa.I(QStringLiteral("CODPARC")), ch->codUsu,
                          hoje > pendente.T(QStringLiteral("DTVENC")).date() ? QStringLiteral("S") : QStringLiteral("N"),
                          ch->comentarios, ch->comentarios2);
    CopiaRateio(dm, l.NuFin, r.NuFinPendente, codUsu);
    dm.CopiaTCBINT(r.NuFinPendente, l.NuFin);
  }

  // The monthly accrual of an index-currency title.
  {
    const int codMoeda = static_cast<int>(baixa.I(QStringLiteral("CODMOEDA")));
    if (codMoeda != 0 && !fin.MoedaVariavel(codMoeda) && l.JuroMensal) {
      l.JuroMensal->GravaJuroMensal();
      l.JuroMensal->ExcluiJuroMensalNaoContabilizado(l.NuFin, l.DhBaixa);
      if (mantemPendente && l.JuroMensal->TemJuroMensal(l.NuFin))
        l.JuroMensal->TransfereJuroMensal(l.NuFin, r.NuFinPendente, baixa.D(QStringLiteral("VLRJURO")),
                                          pergunta.V(modelosBaixa::TPergDescPen::Juro).corrente,
                                          pergunta.V(modelosBaixa::TPergDescPen::Multa).corrente);
    }
  }

  if (l.GravaNaTransacao) l.GravaNaTransacao(r);
  transacao.Commit();
  r.ValorAutenticar = varios ? pagamentos.Total : linha.D(QStringLiteral("VLRBAIXA"));
  return r;
}

void ConcluiBaixa(TDmTSI& dm, qint64 nuFin, const TResultadoBaixa& r, int codCtaBcoInt) {
  try {
    autentica::AutenticaBaixa(dm, nuFin, r.ListaNuBco, r.ValorAutenticar);
    ImprimeReciboBaixa(dm, nuFin, codCtaBcoInt);
  } catch (const Exception& e) {
    ui::Ui().ShowError(e.Message());
  }
}

bool ImprimeReciboBaixa(TDmTSI& dm, qint64 nuFin, int codCtaBcoInt) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT LOGICO, INTEIRO FROM TSIPAR WHERE CHAVE = 'IMPMODCTABAIX' AND CODUSU = :CODUSU")};
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.Open();
  if (q.Eof() || q.FieldByName(QStringLiteral("LOGICO")).AsString().trimmed() != QLatin1String("S")) return false;
  const bool semPergunta = q.FieldByName(QStringLiteral("INTEIRO")).AsInteger() == 0;
  if (dm.dba
          .SelectValue(QStringLiteral("SELECT EMITEBOLETA FROM TSICTA WHERE CODCTABCOINT = :C"),
                       {{QStringLiteral("C"), conv::Int(codCtaBcoInt)}})
          .toString()
          .trimmed() != QLatin1String("S"))
    return false;
  if (!semPergunta &&
      ui::MessageDlg(QStringLiteral("Confirma a impressão de Recibo?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    return false;
  if (!ExisteFuncoesImpressao()) IniciaFuncoesImpressao();
  FuncoesImpressao().ImprimirBoletoTitulo(nuFin, codCtaBcoInt, false, QString(), true);
  return true;
}

}  // namespace lancamentoBaixa
