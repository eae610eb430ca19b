// The contract record, its products, prices, occurrences and their status,
// the contract total, the proportional first month and the copy of products.
#include "services/contracts/contratos.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/os/DateTime.h"
#include "platform/os/SettingsStore.h"

namespace contratos {

namespace contratos_registro {

using conv::Binds;
using conv::Int;
using conv::Nulo;

QString T(const char* s) { return QString::fromUtf8(s); }

db::BoundValue Dt(const QDate& d) { return {d, db::FieldType::Date}; }
db::BoundValue Momento(const QDate& d) { return {d.startOfDay(), db::FieldType::DateTime}; }

// A value of the record bound with the type its column asks for.
db::BoundValue Valor(const QString& coluna, const QVariant& v) {
  static const QStringList datas = {QStringLiteral("DTCONTRATO"), QStringLiteral("DTBASEREAJ"),
                                    QStringLiteral("DTTERMINO"),  QStringLiteral("DTREFPROXFAT"),
                                    QStringLiteral("DTENVIOEMAIL")};
  if (datas.contains(coluna)) return {Nulo(v) ? QVariant() : QVariant(v.toDate()), db::FieldType::Date};
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return {v, db::FieldType::Integer};
    case QMetaType::Double: return {v, db::FieldType::Float};
    default: return {v, db::FieldType::String};
  }
}

}  // namespace contratos_registro

using namespace contratos_registro;

// ---- texts ----------------------------------------------------------------------

std::optional<int> DuracaoDoTexto(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return std::nullopt;
  static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
  if (t.size() < 2 || !digitos.match(t).hasMatch()) throw Exception(T("Duração inválida."));
  const int minutos = t.right(2).toInt();
  const int horas = t.size() > 2 ? t.left(t.size() - 2).toInt() : 0;
  if (horas < 0 || horas > 23 || minutos < 0 || minutos > 59) throw Exception(T("Duração inválida."));
  return horas * 100 + minutos;
}

QString TextoDuracao(const QVariant& duracao) {
  if (Nulo(duracao)) return {};
  const int v = duracao.toInt();
  return QStringLiteral("%1:%2").arg(v / 100, 2, 10, QLatin1Char('0')).arg(v % 100, 2, 10, QLatin1Char('0'));
}

namespace {
const QList<QPair<QString, const char*>>& Periodos() {
  static const QList<QPair<QString, const char*>> p = {
      {QStringLiteral("B"), "Bimestral"}, {QStringLiteral("T"), "Trimestral"}, {QStringLiteral("Q"), "Quadrimestral"},
      {QStringLiteral("S"), "Semestral"}, {QStringLiteral("A"), "Anual"}};
  return p;
}
}  // namespace

QString TextoTipo(const QString& letra) {
  for (const auto& [l, t] : Periodos())
    if (l == letra.trimmed()) return T(t);
  return QStringLiteral("Mensal");
}

QString TipoDoTexto(const QString& texto) {
  for (const auto& [l, t] : Periodos())
    if (T(t) == texto.trimmed()) return l;
  return QStringLiteral("M");
}

QString TextoSituacao(const QString& letra) {
  static const QList<QPair<QString, const char*>> s = {{QStringLiteral("A"), "Ativo"},
                                                       {QStringLiteral("S"), "Suspenso"},
                                                       {QStringLiteral("C"), "Cancelado"},
                                                       {QStringLiteral("B"), "Bonificado"},
                                                       {QStringLiteral("L"), "Liberado por 1 dia"},
                                                       {QStringLiteral("E"), "Expirar"}};
  for (const auto& [l, t] : s)
    if (l == letra) return T(t);
  return letra;
}

QDate PrimeiroDiaDoMes(const QDate& d) { return d.isValid() ? QDate(d.year(), d.month(), 1) : d; }

QString PlacaSemHifen(const QString& placa) { return QString(placa).remove(QLatin1Char('-')); }

// ---- the record query ------------------------------------------------------------

QStringList LinhasConsultaContrato() {
  return {QStringLiteral("SELECT *"), QStringLiteral("FROM TCSCON"), QStringLiteral("WHERE NUMCONTRATO IS NOT NULL"),
          QStringLiteral("/* INICIO CERTIFICACAO TCSCON=TCSCON */"), QStringLiteral("/* FIM CERTIFICACAO */"),
          QStringLiteral("ORDER BY NUMCONTRATO")};
}

int LinhaDeCorte(const QStringList& linhas) {
  int fim = static_cast<int>(linhas.size()) - 1;
  while (fim > 0 && linhas.at(fim).trimmed().isEmpty()) --fim;
  for (int i = fim; i >= 1; --i) {
    const QString l = linhas.at(i).toUpper();
    if (l.contains(QLatin1String("WHERE"))) return i;
    if (l.contains(QLatin1String("FROM "))) return i + 1;
  }
  return 1;
}

QStringList LinhasUmContrato(const QStringList& linhas) {
  const int corte = LinhaDeCorte(linhas);
  QStringList r = linhas.mid(0, corte);
  r << QStringLiteral("WHERE NUMCONTRATO = :NUMCONTRATO");
  // The company-visibility rules (the lines between the markers, as the
  // certification wrote them) stay with the contract's condition.
  bool dentro = false;
  for (int i = corte; i < linhas.size(); ++i) {
    if (linhas.at(i).contains(QLatin1String("/* INICIO CERTIFICACAO"))) dentro = true;
    if (dentro) r << linhas.at(i);
    if (linhas.at(i).contains(QLatin1String("/* FIM CERTIFICACAO */"))) dentro = false;
  }
  return r;
}

// ---- TDmTCS --------------------------------------------------------------------------

TDmTCS::TDmTCS(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) { setObjectName(QStringLiteral("DmTCS")); }

TDmTCS& TDmTCS::Instancia(TDmTSI& dm) {
  static QPointer<TDmTCS> i;
  if (!i || &i->dm_ != &dm) {
    delete i.data();
    i = new TDmTCS(dm, QCoreApplication::instance());
  }
  return *i;
}

QVariantMap TDmTCS::NovoContrato() {
  QVariantMap r;
  r[QStringLiteral("CODUSU")] = static_cast<qint64>(dm_.CodUsuLogado);
  r[QStringLiteral("DTBASEREAJ")] = os::ToQDate(dm_.DataServidor());
  r[QStringLiteral("CODNAT")] = qint64(0);
  r[QStringLiteral("FREQREAJ")] = qint64(0);
  r[QStringLiteral("RECDESP")] = qint64(1);
  r[QStringLiteral("TIPPAG")] = QStringLiteral("V");
  r[QStringLiteral("TIPOCONTRATO")] = QStringLiteral("N");
  r[QStringLiteral("TEMMED")] = QStringLiteral("N");
  r[QStringLiteral("DIAUTIL")] = QStringLiteral("N");
  r[QStringLiteral("TEMIRF")] = QStringLiteral("S");
  r[QStringLiteral("TEMISS")] = QStringLiteral("S");
  r[QStringLiteral("RETEMISS")] = QStringLiteral("N");
  r[QStringLiteral("PERCISS")] = 0.0;
  r[QStringLiteral("PERCIRF")] = 0.0;
  r[QStringLiteral("ATIVO")] = QStringLiteral("S");
  r[QStringLiteral("TIPO")] = QStringLiteral("M");
  r[QStringLiteral("LOCACAOBEM")] = QStringLiteral("N");
  return r;
}

void RegrasAntesDeGravar(QVariantMap& r, const QVariantMap& anterior, bool impServPed) {
  const bool novo = r.value(QStringLiteral("NUMCONTRATO")).toLongLong() == 0 || anterior.isEmpty();
  if (!novo && impServPed && anterior.contains(QStringLiteral("RECDESP")) &&
      anterior.value(QStringLiteral("RECDESP")).toLongLong() != r.value(QStringLiteral("RECDESP")).toLongLong())
    throw Exception(T("\"Tipo Financeiro\" não pode ser alterado."));
  if (!r.value(QStringLiteral("DTCONTRATO")).toDate().isValid())
    throw Exception(T("\"Data do contrato\" deve ser informada."));
  // The contact is required (the contract's occurrences and orders take it).
  if ((r.value(QStringLiteral("NUMCONTRATO")).toLongLong() == 0 || r.contains(QStringLiteral("CODCONTATO"))) &&
      r.value(QStringLiteral("CODCONTATO")).toLongLong() <= 0)
    throw Exception(T("\"Contato\" deve ser informado."));
  if (!novo && anterior.value(QStringLiteral("DTTERMINO")).toDate() != r.value(QStringLiteral("DTTERMINO")).toDate())
    r[QStringLiteral("DTENVIOEMAIL")] = QVariant();
  if (!Nulo(r.value(QStringLiteral("DTREFPROXFAT"))))
    r[QStringLiteral("DTREFPROXFAT")] = PrimeiroDiaDoMes(r.value(QStringLiteral("DTREFPROXFAT")).toDate());
  if (r.value(QStringLiteral("NUNOTAPEDLOC")).toLongLong() == 0) {
    r[QStringLiteral("PERCLOC")] = QVariant();
    r[QStringLiteral("QTDPARCPGCOM")] = QVariant();
  } else if (r.value(QStringLiteral("QTDPARCPGCOM")).toLongLong() < 0) {
    throw Exception(
        T("O campo Quantidade de parcelas p/ pagto de comissão: deverá que ser maior ou igual a 0."));
  }
}

qint64 TDmTCS::GravaContrato(QVariantMap r, const QVariantMap& anterior, bool impServPed) {
  db::Connection& c = dm_.dba;
  const bool novo = r.value(QStringLiteral("NUMCONTRATO")).toLongLong() == 0;
  RegrasAntesDeGravar(r, novo ? QVariantMap() : anterior, impServPed);
  db::Transaction tr(c);
  qint64 numero = r.value(QStringLiteral("NUMCONTRATO")).toLongLong();
  if (novo) {
    numero = dm_.PegaCodigo(QStringLiteral("TCSCON"), QStringLiteral("NUMCONTRATO"), 1, 0);
    if (numero <= 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    r[QStringLiteral("NUMCONTRATO")] = numero;
  }
  Binds b;
  QStringList colunas, marcas, sets;
  for (auto it = r.cbegin(); it != r.cend(); ++it) {
    const QString col = it.key().toUpper();
    if (!c.Catalog().ColumnExists(QStringLiteral("TCSCON"), col)) continue;
    b << qMakePair(col, Valor(col, it.value()));
    colunas << col;
    marcas << QStringLiteral(":") + col;
    if (col != QLatin1String("NUMCONTRATO")) sets << col + QStringLiteral(" = :") + col;
  }
  try {
    // A savepoint: a write the key refuses leaves the transaction usable.
    db::Transaction passo(c);
    if (novo) {
      c.ExecSQL(QStringLiteral("INSERT INTO TCSCON (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                    marcas.join(QStringLiteral(", ")) + QLatin1Char(')'),
                b);
    } else if (c.ExecSQL(QStringLiteral("UPDATE TCSCON SET ") + sets.join(QStringLiteral(", ")) +
                             QStringLiteral(" WHERE NUMCONTRATO = :NUMCONTRATO"),
                         b) != 1) {
      throw Exception(T("O contrato não foi encontrado."));
    }
    passo.Commit();
  } catch (const Exception& e) {
    // The key of rental orders refuses an order another contract holds.
    if (r.value(QStringLiteral("NUNOTAPEDLOC")).toLongLong() != 0 &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSCON WHERE NUNOTAPEDLOC = :N AND NUMCONTRATO <> :C"),
                      {{QStringLiteral("N"), Int(r.value(QStringLiteral("NUNOTAPEDLOC")).toLongLong())},
                       {QStringLiteral("C"), Int(numero)}})
                .toLongLong() > 0)
      throw Exception(T("Este Número do Pedido ja se encontra inserido para outro contrato . Por favor, insira outro "
                        "pedido."));
    throw;
  }
  tr.Commit();
  return numero;
}

bool TDmTCS::ContratoTemProduto(qint64 contrato, qint64 produto) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = :C AND CODPROD = :P"),
                          {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(produto)}})
             .toLongLong() > 0;
}

QString TDmTCS::SituacaoPelaOcorrencia(qint64 contrato, qint64 produto, const QDate& hoje, bool ignoraLE) {
  // "Not after today": before tomorrow's first moment, whatever the time
  // of the occurrence.
  const QString filtro = ignoraLE ? QStringLiteral(" AND COALESCE(OCO.SITPROD, ' ') NOT IN ('L', 'E')") : QString();
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT OCO.SITPROD FROM TCSOCC OCC JOIN TCSOCO OCO ON OCO.CODOCOR = OCC.CODOCOR"
                     " WHERE OCC.NUMCONTRATO = :C AND OCC.CODPROD = :P AND OCC.DTOCOR < :AMANHA") +
          filtro + QStringLiteral(" ORDER BY OCC.DTOCOR DESC"),
      {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(produto)}, {QStringLiteral("AMANHA"), Momento(hoje.addDays(1))}},
      true);
  if (l.isEmpty()) return QStringLiteral("A");
  const QString s = l.first().value(QStringLiteral("SITPROD")).toString().trimmed();
  return s.isEmpty() ? QStringLiteral("A") : s.left(1);
}

int TDmTCS::AtualizaSituacoes(qint64 contrato, const QDate& hoje) {
  db::Connection& c = dm_.dba;
  const QList<QVariantMap> produtos = conv::Linhas(
      c, QStringLiteral("SELECT CODPROD, SITPROD FROM TCSPSC WHERE NUMCONTRATO = :C ORDER BY CODPROD"),
      {{QStringLiteral("C"), Int(contrato)}});
  int mudados = 0;
  db::Transaction tr(c);
  for (const QVariantMap& p : produtos) {
    const qint64 prod = p.value(QStringLiteral("CODPROD")).toLongLong();
    // Only products with occurrences follow them; the others keep theirs.
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSOCC WHERE NUMCONTRATO = :C AND CODPROD = :P"),
                      {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(prod)}})
            .toLongLong() == 0)
      continue;
    const QString s = SituacaoPelaOcorrencia(contrato, prod, hoje);
    if (s == QLatin1String("L") || s == p.value(QStringLiteral("SITPROD")).toString().trimmed()) continue;
    mudados += c.ExecSQL(QStringLiteral("UPDATE TCSPSC SET SITPROD = :S WHERE NUMCONTRATO = :C AND CODPROD = :P"),
                         {{QStringLiteral("S"), conv::Txt(s)}, {QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(prod)}});
  }
  tr.Commit();
  return mudados;
}

QString TDmTCS::AplicaOcorrencia(qint64 contrato, qint64 produto, const QDate& hoje) {
  db::Connection& c = dm_.dba;
  const Binds cp = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(produto)}};
  db::Transaction tr(c);
  const QString s = SituacaoPelaOcorrencia(contrato, produto, hoje);
  const QString atual =
      c.SelectValue(QStringLiteral("SELECT SITPROD FROM TCSPSC WHERE NUMCONTRATO = :C AND CODPROD = :P") +
                        c.GetDialect().RowLockSql(),
                    cp)
          .toString()
          .trimmed();
  QString mensagem;
  if (s != atual && s != QLatin1String("L")) {
    c.ExecSQL(QStringLiteral("UPDATE TCSPSC SET SITPROD = :S WHERE NUMCONTRATO = :C AND CODPROD = :P"),
              cp + Binds{{QStringLiteral("S"), conv::Txt(s)}});
    if (s == QLatin1String("C") &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSPSC WHERE NUMCONTRATO = :C AND COALESCE(SITPROD, 'A') <> 'C'"),
                      {{QStringLiteral("C"), Int(contrato)}})
                .toLongLong() == 0) {
      const Binds bc = {{QStringLiteral("C"), Int(contrato)}};
      c.ExecSQL(QStringLiteral("DELETE FROM TCSITE WHERE CODSERV = :SERV AND HRFINAL IS NULL"
                               " AND NUMOS IN (SELECT NUMOS FROM TCSOSE WHERE NUMCONTRATO = :C)"),
                bc + Binds{{QStringLiteral("SERV"), Int(dm_.ParamInteiro(QStringLiteral("SERVMONITORIA")))}});
      // Only this contract's service orders left without items go.
      c.ExecSQL(QStringLiteral("DELETE FROM TCSOSE WHERE NUMCONTRATO = :C"
                               " AND NOT EXISTS (SELECT 1 FROM TCSITE ITE WHERE ITE.NUMOS = TCSOSE.NUMOS)"),
                bc);
      if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSITE ITE JOIN TCSOSE OSE ON OSE.NUMOS = ITE.NUMOS"
                                       " WHERE OSE.NUMCONTRATO = :C AND ITE.HRFINAL IS NULL"),
                        bc)
              .toLongLong() > 0)
        mensagem = T("Este Contrato está cancelado e possui OS aberta.");
      c.ExecSQL(QStringLiteral("UPDATE TCSCON SET FREQVISITAS = 0 WHERE NUMCONTRATO = :C AND COALESCE(FREQVISITAS, 0) <> 0"),
                bc);
    }
  }
  tr.Commit();
  return mensagem;
}

num::Decimal TDmTCS::TotalContrato(qint64 contrato, const QDate& datFim, bool limitantes, bool porQuantidade,
                                   bool precoQuantidade) {
  const QString tabela = precoQuantidade ? QStringLiteral("TCSPREQTD") : QStringLiteral("TCSPRE");
  const QString valor = porQuantidade ? QStringLiteral("PRE.VALOR * PSC.NUMUSUARIOS") : QStringLiteral("PRE.VALOR");
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT SUM(") + valor + QStringLiteral(") AS VALOR FROM TCSPSC PSC JOIN ") + tabela +
          QStringLiteral(" PRE ON PRE.NUMCONTRATO = PSC.NUMCONTRATO AND PRE.CODPROD = PSC.CODPROD"
                         " WHERE PSC.NUMCONTRATO = :C AND PSC.SITPROD = 'A' AND COALESCE(PSC.LIMITANTE, 'N') IN (:LIMSIM, 'N')"
                         " AND PRE.REFERENCIA = (SELECT MAX(P2.REFERENCIA) FROM ") +
          tabela +
          QStringLiteral(" P2 WHERE P2.NUMCONTRATO = PSC.NUMCONTRATO AND P2.CODPROD = PSC.CODPROD AND P2.REFERENCIA <= :DATFIM)"),
      {{QStringLiteral("C"), Int(contrato)},
       {QStringLiteral("LIMSIM"), conv::Txt(limitantes ? QStringLiteral("S") : QStringLiteral("N"))},
       {QStringLiteral("DATFIM"), Dt(datFim)}});
  return conv::Quantia4(v);
}

QList<qint64> TDmTCS::CopiaProdutos(qint64 origem, qint64 destino) {
  db::Connection& c = dm_.dba;
  QList<qint64> pulados;
  db::Transaction tr(c);
  // The destination is locked: two copies into it take turns.
  c.SelectValue(QStringLiteral("SELECT NUMCONTRATO FROM TCSCON WHERE NUMCONTRATO = :D") + c.GetDialect().RowLockSql(),
                {{QStringLiteral("D"), Int(destino)}});
  const QList<QVariantMap> produtos =
      conv::Linhas(c, QStringLiteral("SELECT CODPROD FROM TCSPSC WHERE NUMCONTRATO = :O ORDER BY CODPROD"),
                   {{QStringLiteral("O"), Int(origem)}});
  for (const QVariantMap& p : produtos) {
    const qint64 prod = p.value(QStringLiteral("CODPROD")).toLongLong();
    const Binds b = {{QStringLiteral("O"), Int(origem)}, {QStringLiteral("D"), Int(destino)}, {QStringLiteral("P"), Int(prod)}};
    if (ContratoTemProduto(destino, prod)) {
      pulados << prod;
      continue;
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, NUMSERIE, VERSAO, DTVERSAO, NUMUSUARIOS,"
                             " IMPRNOTA, GRUPIMPRESSAO, LIMITANTE, QTDEPREVISTA, FREQUENCIA)"
                             " SELECT :D, CODPROD, SITPROD, NUMSERIE, VERSAO, DTVERSAO, NUMUSUARIOS, IMPRNOTA, GRUPIMPRESSAO,"
                             " LIMITANTE, QTDEPREVISTA, FREQUENCIA FROM TCSPSC WHERE NUMCONTRATO = :O AND CODPROD = :P"),
              b);
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR)"
                             " SELECT :D, CODPROD, REFERENCIA, VALOR FROM TCSPRE WHERE NUMCONTRATO = :O AND CODPROD = :P"
                             " AND REFERENCIA = (SELECT MAX(REFERENCIA) FROM TCSPRE WHERE NUMCONTRATO = :O AND CODPROD = :P)"),
              b);
  }
  tr.Commit();
  return pulados;
}

void ChecaFaixaPreco(num::Decimal qtdInicial, num::Decimal qtdFinal, num::Decimal precoUnit, num::Decimal vlrFatMin) {
  if (qtdFinal < qtdInicial) throw Exception(T("Qtd.Final deve ser maior ou igual a Qtd.Inicial."));
  if (precoUnit <= num::Decimal()) throw Exception(T("Preço Unitário deve ser maior que zero."));
  // The billing minimum's refusal keeps the text the users know.
  if (vlrFatMin < num::Decimal()) throw Exception(T("Preço Unitário deve ser maior ou igual a zero."));
}

// ---- the proportional first month ------------------------------------------------

TPrimeiroMes CarregaPrimeiroMes(TDmTSI& dm) {
  const QString secao = QStringLiteral("SERFGPR%1").arg(dm.CodUsuLogado, 4, 10, QLatin1Char('0'));
  TPrimeiroMes p;
  p.OcorAtiv = os::SettingsStore::ReadInteger(secao, QStringLiteral("OcorAtiv"), 0);
  p.OcorInativ = os::SettingsStore::ReadInteger(secao, QStringLiteral("OcorInativ"), 0);
  p.ProdNovo = os::SettingsStore::ReadInteger(secao, QStringLiteral("ProdNovo"), 0);
  p.Obs = os::SettingsStore::ReadString(secao, QStringLiteral("Obs"));
  if (!p.Obs.isEmpty()) p.Obs += QLatin1Char(' ');
  for (int i = 0;; ++i) {
    const QString v = os::SettingsStore::ReadString(secao, QStringLiteral("Prod%1").arg(i));
    if (v.isEmpty()) break;
    p.Produtos << v.toLongLong();
  }
  return p;
}

TValorPrimeiroMes CalculaPrimeiroMes(const QDate& dtContrato, num::Decimal preco) {
  TValorPrimeiroMes r;
  const QDate fimMes(dtContrato.year(), dtContrato.month(), dtContrato.daysInMonth());
  r.Dias = fimMes.day() - dtContrato.day() + 1;
  r.Valor = preco.Dividido(num::Decimal::Inteiro(30)).Vezes(num::Decimal::Inteiro(r.Dias)).Arredonda(2);
  r.Referencia = PrimeiroDiaDoMes(dtContrato).addMonths(2);
  r.Texto = dtContrato.toString(QStringLiteral("dd/MM/yy")) + QStringLiteral(" A ") + fimMes.toString(QStringLiteral("dd/MM/yy")) +
            QStringLiteral(": ") + r.Valor.TextoRegional(2).trimmed();
  return r;
}

bool GeraPrimeiroMes(TDmTSI& dm, const TPrimeiroMes& cfg, qint64 contrato, qint64 produto, num::Decimal preco) {
  if (!cfg.Habilitado() || !cfg.Produtos.contains(produto)) return false;
  db::Connection& c = dm.dba;
  const QList<QVariantMap> con = conv::Linhas(
      c, QStringLiteral("SELECT TIPPAG, DTCONTRATO, DTREFPROXFAT, CODPARC, CODCONTATO FROM TCSCON WHERE NUMCONTRATO = :C"),
      {{QStringLiteral("C"), Int(contrato)}}, true);
  if (con.isEmpty()) return false;
  const QVariantMap& k = con.first();
  const QDate dt = k.value(QStringLiteral("DTCONTRATO")).toDate();
  const QDate ref = k.value(QStringLiteral("DTREFPROXFAT")).toDate();
  if (k.value(QStringLiteral("TIPPAG")).toString().trimmed() != QLatin1String("V") || !dt.isValid() || dt.day() == 1 ||
      !ref.isValid())
    return false;
  const QDate mais2 = dt.addMonths(2);
  if (mais2.month() != ref.month() || mais2.year() != ref.year()) return false;
  TDmTCS tcs(dm);
  if (tcs.ContratoTemProduto(contrato, cfg.ProdNovo)) return false;
  const TValorPrimeiroMes v = CalculaPrimeiroMes(dt, preco);
  db::Transaction tr(c);
  const Binds base = {{QStringLiteral("C"), Int(contrato)}, {QStringLiteral("P"), Int(produto)}, {QStringLiteral("N"), Int(cfg.ProdNovo)}};
  c.ExecSQL(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, SITPROD, NUMSERIE, VERSAO, DTVERSAO, NUMUSUARIOS, IMPRNOTA,"
                           " GRUPIMPRESSAO, LIMITANTE, QTDEPREVISTA, FREQUENCIA, OBSERVACAO)"
                           " SELECT NUMCONTRATO, :N, SITPROD, NUMSERIE, VERSAO, DTVERSAO, NUMUSUARIOS, IMPRNOTA, GRUPIMPRESSAO,"
                           " LIMITANTE, 1, FREQUENCIA, :OBS FROM TCSPSC WHERE NUMCONTRATO = :C AND CODPROD = :P"),
            base + Binds{{QStringLiteral("OBS"), conv::Txt(v.Texto)}});
  c.ExecSQL(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, REFERENCIA, VALOR) VALUES (:C, :N, :R, :V)"),
            base + Binds{{QStringLiteral("R"), Dt(v.Referencia)}, {QStringLiteral("V"), conv::NumDe(v.Valor)}});
  const QString sqlOc = QStringLiteral(
      "INSERT INTO TCSOCC (NUMCONTRATO, CODPROD, DTOCOR, CODUSU, CODCONTATO, CODOCOR, DESCRICAO, CODPARC, NUMUSUARIOS)"
      " VALUES (:C, :N, :D, :U, :CT, :O, :DESCR, :PARC, 0)");
  const Binds oc = base + Binds{{QStringLiteral("U"), Int(dm.CodUsuLogado)},
                                {QStringLiteral("CT"), Int(k.value(QStringLiteral("CODCONTATO")).toLongLong())},
                                {QStringLiteral("PARC"), Int(k.value(QStringLiteral("CODPARC")).toLongLong())},
                                {QStringLiteral("DESCR"), conv::Txt(cfg.Obs + v.Texto)}};
  c.ExecSQL(sqlOc, oc + Binds{{QStringLiteral("D"), Momento(v.Referencia)}, {QStringLiteral("O"), Int(cfg.OcorAtiv)}});
  c.ExecSQL(sqlOc, oc + Binds{{QStringLiteral("D"), Momento(v.Referencia.addMonths(1))}, {QStringLiteral("O"), Int(cfg.OcorInativ)}});
  tr.Commit();
  return true;
}

// ---- contacts ---------------------------------------------------------------------

qint64 NovoContato(TDmTSI& dm, qint64 codParc, const QString& nome, const QString& telefone) {
  if (codParc == 0) throw Exception(T("Informe o parceiro primeiro."));
  db::Connection& c = dm.dba;
  db::Transaction tr(c);
  // The partner's row is locked before the last code is read; the key
  // refuses a code another session stored anyway, and the next is tried.
  for (int tentativa = 0;; ++tentativa) {
    const qint64 codigo = dm.UltimoCodContato(codParc);
    try {
      db::Transaction passo(c);
      c.ExecSQL(QStringLiteral("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, TELEFONE, ATIVO)"
                               " VALUES (:P, :C, :N, :T, 'S')"),
                {{QStringLiteral("P"), Int(codParc)}, {QStringLiteral("C"), Int(codigo)}, {QStringLiteral("N"), conv::Txt(nome)},
                 {QStringLiteral("T"), conv::Txt(telefone)}});
      passo.Commit();
      tr.Commit();
      return codigo;
    } catch (const Exception&) {
      if (tentativa >= 5) throw;
    }
  }
}

// ---- outside service program --------------------------------------------------------

QStringList ArgumentosProgramaExterno(const QString& usuarioBanco, const QString& usuario, const QString& senha,
                                      const QString& equipamento) {
  const QStringList a = {usuarioBanco, usuario.trimmed(), senha.trimmed(), equipamento};
  for (const QString& s : a)
    for (const QChar ch : s)
      if (ch.category() == QChar::Other_Control) throw Exception(T("Caractere de controle não permitido nos parâmetros."));
  return a;
}

}  // namespace contratos
