#include "services/commissions/comissaoFin.h"

#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"

namespace comissoes {

namespace comissaoFin {

// The columns a commission title writes (NUFIN apart).
const char* const kColunas[] = {"NUNOTA", "RECDESP", "ORIGEM", "CODEMP", "NUMNOTA", "SERIENOTA", "DTNEG", "DTENTSAI",
                                "CODTIPOPER", "DHTIPOPER", "CODMOEDA", "DHMOV", "DESDOBDUPL", "PROVISAO", "CODPARC",
                                "VLRDESDOB", "DTVENC", "DTVENCINIC", "DESDOBRAMENTO", "CODTIPTIT", "CODBCO", "CODNAT",
                                "CODCENCUS", "CODPROJ", "HISTORICO", "CODVEND", "DTALTER"};
// What a second title takes from the first one posted.
const char* const kPadroes[] = {"CODNAT", "CODCENCUS", "CODBCO", "CODPROJ", "DTVENC", "CODTIPTIT"};

// What the first column list leaves out but another user may change: a
// return, a renegotiation, a write-off.
const char* const kSituacao[] = {"NUDEV", "NURENEG", "DHBAIXA", "VLRBAIXA"};

const QString kTitulosNota = QStringLiteral(
    "SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0 AND DESDOBDUPL IN ('V', 'M') ORDER BY NUFIN");

num::Decimal D2(num::Decimal v) { return v.Arredonda(2); }

db::BoundValue Vinculo(const QString& coluna, const QVariant& v) {
  if (coluna == QLatin1String("DTNEG") || coluna == QLatin1String("DTVENC") || coluna == QLatin1String("DTVENCINIC") ||
      coluna == QLatin1String("DTENTSAI"))
    return {v.isNull() ? QVariant() : QVariant(conv::DiaDe(v)), db::FieldType::Date};
  if (coluna == QLatin1String("DHMOV") || coluna == QLatin1String("DHTIPOPER") || coluna == QLatin1String("DTALTER"))
    return {v, db::FieldType::DateTime};
  return {v, db::FieldType::Unknown};
}

}  // namespace comissaoFin

using namespace comissaoFin;

QString ValidaComissoes(const TRegraComissao& regra, const QList<TTituloComissao>& titulos) {
  num::Decimal montadores, vendedores;
  QMap<qint64, num::Decimal> porParceiro;
  for (const TTituloComissao& t : titulos) {
    if (t.desdobDupl == QLatin1String("M")) montadores += t.valor;
    if (t.desdobDupl == QLatin1String("V")) {
      vendedores += t.valor;
      porParceiro[t.codParc] += t.valor;
    }
  }
  if (D2(regra.vlrServicos) != D2(montadores)) return QStringLiteral("Diferença nos valores da comissão do Montador.");
  if (D2(vendedores) > D2(regra.vlrNota * regra.perMaxCom / num::Decimal::Inteiro(100)))
    return QStringLiteral("Valor máximo da comissão de vendedores acima do permitido.");
  for (auto it = porParceiro.cbegin(); it != porParceiro.cend(); ++it) {
    for (const auto& [parc, comVenda] : regra.comVenda) {
      if (parc != it.key()) continue;
      if (D2(it.value()) > D2(comVenda * regra.vlrNota / num::Decimal::Inteiro(100)))
        return QStringLiteral("Valor da comissão do parceiro %1 (vendedor), acima do permitido.").arg(it.key());
    }
  }
  return QString();
}

TComissaoFin::TComissaoFin(TDmTSI& dm) : dm_(dm) {}

void TComissaoFin::Abre(qint64 nuNota, const QString& provisao, bool podeIncluir, bool podeAlterar, bool podeExcluir,
                        const QString& altNFConf) {
  db::Connection& c = dm_.dba;
  nuNota_ = nuNota;
  provisao_ = provisao.trimmed().isEmpty() ? QStringLiteral("N") : provisao.trimmed();
  podeIncluir_ = podeIncluir;
  podeAlterar_ = podeAlterar;
  podeExcluir_ = podeExcluir;
  altNFConf_ = altNFConf.trimmed();
  padroes_.reset();
  excluidos_.clear();
  cab_ = conv::Linha(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  if (cab_.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  titulos_ = conv::Linhas(c, kTitulosNota, conv::Nota(nuNota));
  lidos_ = titulos_;
  regra_ = LeRegra(cab_);
}

TRegraComissao TComissaoFin::LeRegra(const QVariantMap& cab) const {
  db::Connection& c = dm_.dba;
  TRegraComissao r;
  r.vlrNota = conv::Quantia(cab.value(QStringLiteral("VLRNOTA")));
  r.vlrServicos = conv::Quantia(c.SelectValue(
      QStringLiteral("SELECT SUM(VLRTOT - COALESCE(VLRDESC, 0)) FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'S'"),
      conv::Nota(nuNota_)));
  r.perMaxCom = num::Decimal::De(dm_.ParamDecimal(QStringLiteral("PERMAXCOM")));
  for (const QVariantMap& v : conv::Linhas(c, QStringLiteral("SELECT CODPARC, COMVENDA FROM TGFVEN WHERE CODPARC <> 0")))
    r.comVenda << qMakePair(conv::Inteiro(v, "CODPARC"), conv::Quantia(v.value(QStringLiteral("COMVENDA"))));
  return r;
}

// A confirmed note (not one whose NF-e was refused) whose TOP keeps it
// closed changes only for a user with the right to change confirmed notes.
void TComissaoFin::ChecaAlteracao(const char* mensagemDireito, bool direito) const {
  const bool confirmada = conv::Texto(cab_, "STATUSNOTA") == QLatin1String("L") &&
                          conv::Texto(cab_, "STATUSNFE") != QLatin1String("R");
  if (!confirmada) return;
  if (mensagemDireito && !direito) throw Exception(QString::fromUtf8(mensagemDireito));
  if (altNFConf_ == QLatin1String("N") && !dm_.AlteraNotaConfirmada)
    throw Exception(QStringLiteral("Alteração proibida pelo Tipo de Operação e pelo Usuário."));
}

void TComissaoFin::VerificaTitulo(const QVariantMap& t) {
  if (conv::Inteiro(t, "NUDEV") != 0) throw Exception(QStringLiteral("Não pode ser alterado pois existe devolução."));
  if (conv::Inteiro(t, "NURENEG") != 0) throw Exception(QStringLiteral("Não pode ser alterado pois existe renegociação."));
  if (!conv::Nulo(t.value(QStringLiteral("DHBAIXA"))) && conv::Inteiro(t, "RECDESP") != 0)
    throw Exception(QStringLiteral("Não pode ser alterado!\rJá existe parcela paga."));
}

QVariantMap TComissaoFin::NovoTitulo() {
  // The include right handed over is checked (inserting without it would
  // add payable titles).
  if (!podeIncluir_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  ChecaAlteracao(nullptr, true);
  QVariantMap t;
  t[QStringLiteral("NUFIN")] = 0;
  t[QStringLiteral("NUNOTA")] = nuNota_;
  t[QStringLiteral("RECDESP")] = -1;
  t[QStringLiteral("ORIGEM")] = QStringLiteral("E");
  for (const char* col : {"CODEMP", "NUMNOTA", "SERIENOTA", "DTNEG", "DTENTSAI", "CODTIPOPER", "DHTIPOPER", "CODMOEDA"})
    t[QString::fromLatin1(col)] = cab_.value(QString::fromLatin1(col));
  t[QStringLiteral("DHMOV")] = cab_.value(QStringLiteral("DTMOV")).isNull() ? cab_.value(QStringLiteral("DTNEG"))
                                                                              : cab_.value(QStringLiteral("DTMOV"));
  t[QStringLiteral("DESDOBDUPL")] = QStringLiteral("V");
  t[QStringLiteral("PROVISAO")] = provisao_;
  for (const char* col : {"CODNAT", "CODCENCUS", "CODBCO", "CODPROJ", "CODTIPTIT"}) t[QString::fromLatin1(col)] = 0;
  if (padroes_)
    for (const char* col : kPadroes) t[QString::fromLatin1(col)] = padroes_->value(QString::fromLatin1(col));
  return t;
}

int TComissaoFin::Grava(QVariantMap t, int indice) {
  const bool novo = indice < 0;
  if (novo) {
    if (!podeIncluir_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
    ChecaAlteracao(nullptr, true);
  } else {
    ChecaAlteracao("Alteração proibida pelo controle de acesso.", podeAlterar_);
    VerificaTitulo(titulos_.value(indice));
  }
  const QString tipo = conv::Texto(t, "DESDOBDUPL");
  if (tipo != QLatin1String("V") && tipo != QLatin1String("M"))
    throw Exception(QStringLiteral("Campo \"Tipo Parceiro(*)\" deve ser informado."));
  if (conv::Inteiro(t, "CODPARC") == 0) throw Exception(QStringLiteral("Campo \"Cód.Parceiro\" deve ser informado."));
  if (conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))).Zero())
    throw Exception(QStringLiteral("Campo \"Valor Desdob.(*)\" deve ser informado."));
  const QDate venc = conv::DiaDe(t.value(QStringLiteral("DTVENC")));
  if (!venc.isValid()) throw Exception(QStringLiteral("Campo \"Dt. Vencimento(*)\" deve ser informado."));
  if (venc < conv::DiaDe(cab_.value(QStringLiteral("DTNEG"))))
    throw Exception(QStringLiteral("A data de vencimento deve ser maior ou igual a data de negociação."));
  if (novo) t[QStringLiteral("DTVENCINIC")] = t.value(QStringLiteral("DTVENC"));
  if (!padroes_) padroes_ = t;
  if (novo) {
    titulos_ << t;
    return static_cast<int>(titulos_.size()) - 1;
  }
  titulos_[indice] = t;
  return indice;
}

void TComissaoFin::Exclui(int indice) {
  ChecaAlteracao("Exclusão proibida pelo controle de acesso.", podeExcluir_);
  const QVariantMap t = titulos_.value(indice);
  VerificaTitulo(t);
  if (conv::Inteiro(t, "NUFIN") != 0) excluidos_ << conv::Inteiro(t, "NUFIN");
  titulos_.removeAt(indice);
}

bool TComissaoFin::PodeModificar(int indice) const {
  if (indice < 0 || indice >= titulos_.size()) return false;
  try {
    ChecaAlteracao("", podeAlterar_);
    VerificaTitulo(titulos_.at(indice));
  } catch (const Exception&) {
    return false;
  }
  return true;
}

QString TComissaoFin::Valida() const {
  QList<TTituloComissao> l;
  for (const QVariantMap& t : titulos_)
    l << TTituloComissao{conv::Texto(t, "DESDOBDUPL"), conv::Inteiro(t, "CODPARC"),
                         conv::Quantia(t.value(QStringLiteral("VLRDESDOB")))};
  return ValidaComissoes(regra_, l);
}

void TComissaoFin::Confirma() {
  const QString msg = Valida();
  if (!msg.isEmpty()) throw Exception(msg);
  db::Connection& c = dm_.dba;
  const QString trava = c.GetDialect().RowLockSql();
  db::Transaction tr(c);
  // The note locked, its commission titles read again: two users saving the
  // titles of one note go one after the other, and the limits are checked
  // on what will be stored (the other user's titles included), not on what
  // this window read when it opened.
  const QVariantMap cab = conv::Linha(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava,
                                      conv::Nota(nuNota_));
  if (cab.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  const QList<QVariantMap> gravados = conv::Linhas(c, kTitulosNota + trava, conv::Nota(nuNota_));
  const auto acha = [](const QList<QVariantMap>& l, qint64 nuFin) -> const QVariantMap* {
    for (const QVariantMap& t : l)
      if (conv::Inteiro(t, "NUFIN") == nuFin) return &t;
    return nullptr;
  };
  // A title changed or removed here must still be as this window read it:
  // one changed, settled, returned or renegotiated meanwhile is not touched.
  const auto comoLido = [&](qint64 nuFin) {
    const QVariantMap* g = acha(gravados, nuFin);
    if (!g) throw Exception(QStringLiteral("O título %1 foi excluído por outro usuário.").arg(nuFin));
    VerificaTitulo(*g);
    const QVariantMap* l = acha(lidos_, nuFin);
    bool igual = l != nullptr;
    for (const char* col : kColunas) igual = igual && g->value(QString::fromLatin1(col)) == l->value(QString::fromLatin1(col));
    for (const char* col : kSituacao) igual = igual && g->value(QString::fromLatin1(col)) == l->value(QString::fromLatin1(col));
    if (!igual) throw Exception(QStringLiteral("O título %1 foi alterado por outro usuário.").arg(nuFin));
  };
  QList<qint64> alterados;
  for (const QVariantMap& t : titulos_) {
    const qint64 nuFin = conv::Inteiro(t, "NUFIN");
    if (nuFin == 0) continue;
    const QVariantMap* l = acha(lidos_, nuFin);
    bool mudou = l == nullptr;
    for (const char* col : kColunas)
      if (!mudou && t.value(QString::fromLatin1(col)) != l->value(QString::fromLatin1(col))) mudou = true;
    if (mudou) alterados << nuFin;
  }
  for (qint64 nuFin : excluidos_ + alterados) comoLido(nuFin);
  // The titles as they will be stored: the others' as stored, this
  // window's as it holds them.
  QList<TTituloComissao> finais;
  for (const QVariantMap& g : gravados) {
    const qint64 nuFin = conv::Inteiro(g, "NUFIN");
    if (excluidos_.contains(nuFin) || acha(titulos_, nuFin)) continue;
    finais << TTituloComissao{conv::Texto(g, "DESDOBDUPL"), conv::Inteiro(g, "CODPARC"),
                              conv::Quantia(g.value(QStringLiteral("VLRDESDOB")))};
  }
  for (const QVariantMap& t : titulos_)
    finais << TTituloComissao{conv::Texto(t, "DESDOBDUPL"), conv::Inteiro(t, "CODPARC"),
                              conv::Quantia(t.value(QStringLiteral("VLRDESDOB")))};
  if (const QString m = ValidaComissoes(LeRegra(cab), finais); !m.isEmpty()) throw Exception(m);
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  for (qint64 nuFin : excluidos_)
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
  QList<QVariantMap> gravar = titulos_;
  for (QVariantMap& t : gravar) {
    const qint64 nuFin = conv::Inteiro(t, "NUFIN");
    if (nuFin != 0 && !alterados.contains(nuFin)) continue;
    t[QStringLiteral("DTALTER")] = agora;
    t[QStringLiteral("CODVEND")] = 0;
    QStringList sets;
    conv::Binds b;
    for (const char* col : kColunas) {
      const QString n = QString::fromLatin1(col);
      if (!t.contains(n)) continue;
      // A column the note leaves empty takes the table's default.
      if (nuFin == 0 && conv::Nulo(t.value(n))) continue;
      sets << n + QStringLiteral(" = :") + n;
      b << qMakePair(n, Vinculo(n, t.value(n)));
    }
    if (nuFin == 0) {
      // The limits were checked above on the note's titles under its lock.
      titulos::TPedidoTitulo novo;
      novo.Outras = b;
      titulos::InsereTitulo(dm_, novo);
    } else {
      b << qMakePair(QStringLiteral("NUFIN"), conv::Int(nuFin));
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET %1 WHERE NUFIN = :NUFIN").arg(sets.join(QStringLiteral(", "))), b);
    }
  }
  tr.Commit();
  // What is stored now is what the window holds and compares with next.
  excluidos_.clear();
  cab_ = cab;
  titulos_ = conv::Linhas(c, kTitulosNota, conv::Nota(nuNota_));
  lidos_ = titulos_;
}

QList<QVariantMap> TComissaoFin::VendedoresComParceiro() {
  return conv::Linhas(dm_.dba, QStringLiteral("SELECT VEN.CODPARC, VEN.APELIDO, PAR.NOMEPARC FROM TGFVEN VEN, TGFPAR PAR "
                                              "WHERE VEN.CODPARC = PAR.CODPARC AND VEN.CODPARC <> 0 AND VEN.ATIVO = 'S' "
                                              "ORDER BY VEN.CODPARC"));
}

QString TComissaoFin::NomeParceiro(qint64 codParc) {
  return dm_.dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"), {{QStringLiteral("C"), conv::Int(codParc)}})
      .toString()
      .trimmed();
}

}  // namespace comissoes
