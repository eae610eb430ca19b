#include "finance/titles/insereTitulo.h"

#include "base/DmTSI.h"
#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

namespace {
namespace insereTitulo {

using num::Decimal;

qint64 NovoNumero(TDmTSI& dm, const QString& tabela = QStringLiteral("TGFFIN"),
                  const QString& campo = QStringLiteral("NUFIN"), int empresa = 1) {
  // A counter with no code left answers -1: refuse instead of writing key -1.
  const qint64 numero = dm.PegaCodigo(tabela, campo, empresa, 0);
  if (numero < 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  return numero;
}

const db::BoundValue* Coluna(const conv::Binds& colunas, const char* nome) {
  for (const auto& [n, v] : colunas)
    if (n.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

// The further columns after the typed ones; a column given twice is refused.
void Acrescenta(conv::Binds& b, const conv::Binds& outras, const char* de) {
  for (const auto& [n, v] : outras) {
    if (Coluna(b, n.toLatin1().constData()))
      throw Exception(QStringLiteral("A coluna %1 %2 foi informada duas vezes.").arg(n, QString::fromUtf8(de)));
    b.append({n.toUpper(), v});
  }
}

// The request's columns in the order a caller would list them: the typed
// ones first, then the others.
conv::Binds Colunas(const titulos::TPedidoTitulo& p) {
  conv::Binds b;
  const auto poe = [&b](const char* nome, const db::BoundValue& v) { b.append({QString::fromLatin1(nome), v}); };
  if (p.CodEmp) poe("CODEMP", conv::Int(*p.CodEmp));
  if (p.NuNota) poe("NUNOTA", conv::Int(*p.NuNota));
  if (p.CodNat) poe("CODNAT", conv::Int(*p.CodNat));
  if (p.CodParc) poe("CODPARC", conv::Int(*p.CodParc));
  if (p.CodTipOper) poe("CODTIPOPER", conv::Int(*p.CodTipOper));
  if (p.DhTipOper) poe("DHTIPOPER", conv::DataHora(*p.DhTipOper));
  if (p.RecDesp) poe("RECDESP", conv::Int(*p.RecDesp));
  if (p.VlrDesdob) poe("VLRDESDOB", conv::NumDe(*p.VlrDesdob));
  if (p.DtNeg) poe("DTNEG", conv::Dia(*p.DtNeg));
  if (p.DtVenc) poe("DTVENC", conv::Dia(*p.DtVenc));
  Acrescenta(b, p.Outras, "do título");
  return b;
}

conv::Binds Colunas(const titulos::TPedidoMovimentoBancario& p) {
  conv::Binds b;
  const auto poe = [&b](const char* nome, const db::BoundValue& v) { b.append({QString::fromLatin1(nome), v}); };
  if (p.CodCtaBcoInt) poe("CODCTABCOINT", conv::Int(*p.CodCtaBcoInt));
  if (p.CodLanc) poe("CODLANC", conv::Int(*p.CodLanc));
  if (p.CodTipOper) poe("CODTIPOPER", conv::Int(*p.CodTipOper));
  if (p.RecDesp) poe("RECDESP", conv::Int(*p.RecDesp));
  if (p.VlrLanc) poe("VLRLANC", conv::NumDe(*p.VlrLanc));
  Acrescenta(b, p.Outras, "do movimento bancário");
  return b;
}

qint64 Inteiro(const conv::Binds& colunas, const char* nome, qint64 padrao) {
  const db::BoundValue* v = Coluna(colunas, nome);
  return v && !conv::Nulo(v->value) ? v->value.toLongLong() : padrao;
}

void Insere(db::Connection& c, const QString& tabela, const conv::Binds& colunas) {
  QStringList nomes, marcas;
  for (const auto& [n, v] : colunas) {
    nomes << n;
    marcas << QLatin1Char(':') + n;
  }
  c.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(tabela, nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
            colunas);
}

}  // namespace insereTitulo
}  // namespace

namespace titulos {

qint64 InsereMovimentoBancario(TDmTSI& dm, const TPedidoMovimentoBancario& p) {
  db::Connection& c = dm.dba;
  conv::Binds colunas = insereTitulo::Colunas(p);
  if (insereTitulo::Coluna(colunas, "NUBCO"))
    throw Exception(QStringLiteral("O número do movimento bancário é dado pelo financeiro."));
  const qint64 recDesp = insereTitulo::Inteiro(colunas, "RECDESP", 0);
  if (recDesp != 1 && recDesp != -1)
    throw Exception(QStringLiteral("Receita/Despesa do movimento bancário deve ser 1 ou -1 (recebido %1).").arg(recDesp));
  const db::BoundValue* vlr = insereTitulo::Coluna(colunas, "VLRLANC");
  if (vlr && !conv::Nulo(vlr->value) && Decimal::De(vlr->value.toDouble()) < Decimal())
    throw Exception(QStringLiteral("O valor do movimento bancário não pode ser negativo."));
  db::Transaction tr(c);
  const qint64 nuBco = p.NuBco != 0 ? p.NuBco
                                    : insereTitulo::NovoNumero(dm, QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"),
                                                               p.EmpresaContador);
  colunas.prepend({QStringLiteral("NUBCO"), conv::Int(nuBco)});
  insereTitulo::Insere(c, QStringLiteral("TGFMBC"), colunas);
  tr.Commit();
  return nuBco;
}

qint64 InsereTitulo(TDmTSI& dm, const TPedidoTitulo& p) {
  db::Connection& c = dm.dba;
  conv::Binds colunas = insereTitulo::Colunas(p);
  if (insereTitulo::Coluna(colunas, "NUFIN")) throw Exception(QStringLiteral("O número do título é dado pelo financeiro."));
  if (p.MovimentoBancario && insereTitulo::Coluna(colunas, "NUBCO"))
    throw Exception(QStringLiteral("O movimento bancário do título foi informado duas vezes."));
  const qint64 recDesp = insereTitulo::Inteiro(colunas, "RECDESP", 0);
  if (recDesp < -1 || recDesp > 1)
    throw Exception(QStringLiteral("Receita/Despesa do título deve ser 1, -1 ou 0 (recebido %1).").arg(recDesp));
  const db::BoundValue* vlr = insereTitulo::Coluna(colunas, "VLRDESDOB");
  const Decimal gravado = vlr && !conv::Nulo(vlr->value) ? Decimal::De(vlr->value.toDouble()) : Decimal();
  const Decimal valor = gravado.Arredonda(2);
  if (valor < Decimal()) throw Exception(QStringLiteral("O valor do título não pode ser negativo."));

  db::Transaction tr(c);
  if (p.LimiteNota) {
    const qint64 nuNota = insereTitulo::Inteiro(colunas, "NUNOTA", 0);
    const QString trava = c.GetDialect().RowLockSql();
    // The note locked first, its titles read after: the other user's titles
    // of this note are counted, whichever session came first.
    if (conv::Linha(c, QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava, conv::Nota(nuNota))
            .isEmpty())
      throw Exception(QStringLiteral("Nota não foi encontrada."));
    Decimal soma;
    for (const QVariantMap& t :
         conv::Linhas(c, QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA AND RECDESP = :RECDESP") + trava,
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("RECDESP"), conv::Int(recDesp)}}))
      soma += conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))).Arredonda(2);
    if (soma + valor > p.LimiteNota->Arredonda(2))
      throw Exception(!p.MensagemLimite.isEmpty()
                          ? p.MensagemLimite
                          : QStringLiteral("Os títulos da nota %1 passariam de %2.").arg(nuNota).arg(p.LimiteNota->TextoRegional(2)));
  }
  // The bank movement first, as a write-off books it: the title names it.
  qint64 nuBco = insereTitulo::Inteiro(colunas, "NUBCO", 0);
  if (p.MovimentoBancario) {
    nuBco = InsereMovimentoBancario(dm, *p.MovimentoBancario);
    colunas.append({QStringLiteral("NUBCO"), conv::Int(nuBco)});
  }
  const qint64 nuFin = p.NuFin != 0 ? p.NuFin : insereTitulo::NovoNumero(dm);
  colunas.prepend({QStringLiteral("NUFIN"), conv::Int(nuFin)});
  insereTitulo::Insere(c, QStringLiteral("TGFFIN"), colunas);
  // The register records the value as the title stores it.
  if (p.MovimentoCaixa)
    dmTGF().RegistraMovimentoCaixa(nuFin, static_cast<int>(recDesp), nuBco, QStringLiteral("F"), gravado);
  tr.Commit();
  return nuFin;
}

qint64 CopiaTitulo(TDmTSI& dm, qint64 nuFinOrigem, const conv::Binds& alteracoes, const QString& mensagemSemOrigem) {
  db::Connection& c = dm.dba;
  const conv::Binds origem{{QStringLiteral("NUFIN_ORIGEM"), conv::Int(nuFinOrigem)}};
  if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = :NUFIN_ORIGEM"), origem).toLongLong() == 0)
    throw Exception(mensagemSemOrigem);
  conv::Binds binds;
  QStringList proprias, marcas;
  for (const auto& [n, v] : alteracoes) {
    proprias << n.toUpper();
    marcas << QLatin1Char(':') + n.toUpper();
    binds.append({n.toUpper(), v});
  }
  qint64 nuFin = insereTitulo::Inteiro(alteracoes, "NUFIN", 0);
  if (nuFin == 0) {
    nuFin = insereTitulo::NovoNumero(dm);
    if (!proprias.contains(QStringLiteral("NUFIN"))) {
      proprias << QStringLiteral("NUFIN");
      marcas << QStringLiteral(":NUFIN");
    } else {
      binds.removeIf([](const auto& b) { return b.first == QLatin1String("NUFIN"); });
    }
    binds.append({QStringLiteral("NUFIN"), conv::Int(nuFin)});
  }
  // Every other column as stored, copied by the server itself.
  QStringList copiadas;
  for (const auto& col : c.Catalog().Columns(QStringLiteral("TGFFIN")))
    if (!proprias.contains(col.name.toUpper())) copiadas << col.name.toUpper();
  binds.append(origem.first());
  c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (%1, %2) SELECT %1, %3 FROM TGFFIN WHERE NUFIN = :NUFIN_ORIGEM")
                .arg(copiadas.join(QStringLiteral(", ")), proprias.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
            binds);
  return nuFin;
}

int NumeraTitulosDaNota(db::Connection& c, qint64 nuNota, qint64 numNota) {
  return c.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET NUMNOTA = :NUMNOTA WHERE NUNOTA = :NUNOTA AND COALESCE(NUMNOTA, 0) = 0"),
      {{QStringLiteral("NUMNOTA"), conv::Int(numNota)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

}  // namespace titulos
