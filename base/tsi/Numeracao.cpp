// Code numbering: counters of TGFNUM, per-user counters and data-sync ranges.
#include "base/tsi/Numeracao.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"

namespace {

constexpr int kTentativas = 5;

struct RegistroUsuario {
  const char* tabela;
  const char* prefixo;
  const char* descricao;
};
const RegistroUsuario kRegistro[] = {
    {"TGFPAR", "PAR", "Parceiro"},
    {"TSIEND", "END", "Endereço"},
    {"TSIBAI", "BAI", "Bairro"},
};

const RegistroUsuario* Registrada(const QString& tabela) {
  for (const auto& r : kRegistro)
    if (tabela.compare(QLatin1String(r.tabela), Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

QString ChaveUsuario(const RegistroUsuario& r, int codUsu) {
  return QString::fromLatin1(r.prefixo) + QStringLiteral("%1").arg(codUsu, 7, 10, QLatin1Char('0'));
}

}  // namespace

QString MensagemSemCodigoNovo() { return QStringLiteral("Não conseguimos um código novo para realizar a inclusão."); }

tsi::TNumeracao::TNumeracao(TDmTSI& dm) : dm_(dm) {
  db::Connection* c = &dm.dba;
  auto nova = [&](const char* nome, const QStringList& sql) {
    auto* q = new db::Query(&dm, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = sql;
    return q;
  };
  queNum = nova("queNum", {QStringLiteral("SELECT"), QStringLiteral("    ARQUIVO"), QStringLiteral("    , CODEMP"),
                           QStringLiteral("    , SERIE"), QStringLiteral("    , NOMEARQ"), QStringLiteral("    , AUTOMATICO"),
                           QStringLiteral("    , ULTCOD"), QStringLiteral("    , TIPOIMPRESSORA"), QStringLiteral("    , IMPNOTA"),
                           QStringLiteral("    , TOTITENSNOTA"), QStringLiteral("    , TOTSERVNOTA"),
                           QStringLiteral("    , ULTNOTATALAO"), QStringLiteral("    , MODNOTAFIS"), QStringLiteral("FROM"),
                           QStringLiteral("   TGFNUM"), QStringLiteral("WHERE"), QStringLiteral("  CODEMP = :EMPRESA"),
                           QStringLiteral("  AND ARQUIVO = :ARQUIVO")});
  queNum->RequestLive = true;
  queNum->OnNewRecord = [](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("ULTCOD")).SetAsInteger(0);
    ds.FieldByName(QStringLiteral("ULTNOTATALAO")).SetAsInteger(999999);
    ds.FieldByName(QStringLiteral("SERIE")).SetAsString(QStringLiteral("E"));
    ds.FieldByName(QStringLiteral("TIPOIMPRESSORA")).SetAsString(QStringLiteral("1"));
  };
  queTab = nova("queTab", {});
  queValidaTSDNUM = nova("queValidaTSDNUM", {QStringLiteral("SELECT CODIGOMIN "), QStringLiteral(" , CODIGOMAX "),
                                             QStringLiteral("FROM TSDNUM  "), QStringLiteral("WHERE NOMETAB = :NOMETAB "),
                                             QStringLiteral("AND NOMENO = :NOMENO "), QStringLiteral("ORDER BY CODIGOMIN")});
  queUltNumTransf = nova("queUltNumTransf", {QStringLiteral("SELECT MAX(NUMTRANSF)"), QStringLiteral("FROM TGFMBC")});
}

// ---- per-user counters ----------------------------------------------------------------

bool TControleNumeracaoUsuario::ExisteNumeracao(const QString& tabela, int codUsu) {
  const RegistroUsuario* r = Registrada(tabela);
  if (!r) return false;
  const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT 1 FROM TGFNUM WHERE ARQUIVO = :ARQUIVO"),
                                         {{QStringLiteral("ARQUIVO"), {ChaveUsuario(*r, codUsu), db::FieldType::String}}});
  return v.isValid() && !v.isNull();
}

TControleNumeracao TControleNumeracaoUsuario::Numeracao(const QString& tabela, int codUsu) {
  const RegistroUsuario* r = Registrada(tabela);
  if (r && ExisteNumeracao(tabela, codUsu))
    return {ChaveUsuario(*r, codUsu), QString::fromUtf8(r->descricao)};
  return {tabela, tabela};
}

QString TControleNumeracaoUsuario::ArquivoNumeracao(const QString& tabela, int codUsu) {
  return Numeracao(tabela, codUsu).Arquivo;
}

QList<TControleNumeracao> TControleNumeracaoUsuario::ListaNumeracoes(int codUsu) const {
  QList<TControleNumeracao> lista;
  for (const auto& r : kRegistro) lista.append({ChaveUsuario(r, codUsu), QString::fromUtf8(r.descricao)});
  return lista;
}

QString TControleNumeracaoUsuario::PadraoArquivosUsuario(int codUsu) {
  return QStringLiteral("___%1").arg(codUsu, 7, 10, QLatin1Char('0'));
}

void TControleNumeracaoUsuario::ValidaFaixa(const QString& chave, qint64 ultimoUsado, qint64 ultimoPermitido) {
  if (ultimoUsado < 0) throw Exception(QStringLiteral("O último código usado não pode ser menor que zero."));
  if (ultimoPermitido < 0) throw Exception(QStringLiteral("O último código permitido não pode ser menor que zero."));
  if (ultimoUsado > ultimoPermitido)
    throw Exception(QStringLiteral("O último código usado não pode ser maior que o último código permitido."));
  if (chave.startsWith(QLatin1String("BAI")) && (ultimoUsado > 32767 || ultimoPermitido > 32767))
    throw Exception(QStringLiteral("Os códigos para a tabela de bairros não podem ser maiores que 32767."));
}

// ---- check digit ----------------------------------------------------------------------

qint64 tsi::TNumeracao::CodigoComDigito(qint64 base, int inicio) {
  const QString texto = QStringLiteral("%1").arg(base, 6, 10, QLatin1Char('0'));
  int soma = inicio;
  for (int i = 0; i < 6; ++i) {
    const int produto = texto[i].digitValue() * ((i % 2 == 0) ? 1 : 2);
    soma += produto / 10 + produto % 10;
  }
  const int digito = soma % 10 == 0 ? 0 : 10 - soma % 10;
  return (texto + QString::number(digito)).toLongLong();
}

// ---- data-sync ranges ------------------------------------------------------------------

int tsi::TNumeracao::VerificaFaixaDataSync(const QString& chaveOriginal, qint64 codigo, qint64& limite, db::Query& num) {
  const QString chave = chaveOriginal.compare(QLatin1String("RENEG"), Qt::CaseInsensitive) == 0 ? QStringLiteral("TGFREN")
                                                                                                  : chaveOriginal;
  queValidaTSDNUM->Close();
  queValidaTSDNUM->ParamByName(QStringLiteral("NOMETAB")).SetAsString(chave);
  queValidaTSDNUM->ParamByName(QStringLiteral("NOMENO")).SetAsString(dm_.NoDataSync);
  queValidaTSDNUM->Open();
  if (queValidaTSDNUM->IsEmpty()) {
    queValidaTSDNUM->Close();
    return -1;
  }
  qint64 numero = codigo > 0 ? codigo : num.FieldByName(QStringLiteral("ULTCOD")).AsInteger() + 1;
  for (queValidaTSDNUM->First(); !queValidaTSDNUM->Eof(); queValidaTSDNUM->Next()) {
    const qint64 minimo = queValidaTSDNUM->FieldByName(QStringLiteral("CODIGOMIN")).AsInteger();
    const qint64 maximo = queValidaTSDNUM->FieldByName(QStringLiteral("CODIGOMAX")).AsInteger();
    if (maximo < numero) continue;
    if (numero < minimo) numero = minimo;
    limite = maximo;
    if (numero == maximo) {
      queValidaTSDNUM->Next();
      if (queValidaTSDNUM->Eof())
        dm_.Janelas.MostraMensagem(QStringLiteral("Esta é a última numeração para a tabela ") + chave + QStringLiteral(" na TSDNUM. Crie novas Faixas."));
    }
    queValidaTSDNUM->Close();
    return static_cast<int>(numero);
  }
  queValidaTSDNUM->Close();
  throw Exception(QStringLiteral("Não existe um intervalo de numeração compatível a ") + QString::number(numero) +
                  QStringLiteral(" na TSDNUM para a tabela ") + chave + QStringLiteral("."));
}

// ---- PegaCodigo -----------------------------------------------------------------------------

namespace {

// The probe reads the candidate and the codes just above it in one query:
// first a few, then, while every one of them is in use, windows eight times
// as wide up to kJanela codes, so a long run of codes in use costs one query
// per thousand codes and a short one reads little beyond its end.
constexpr qint64 kPrimeiraJanela = 8;
constexpr qint64 kJanela = 1000;

// Codes in use from `primeiro` to `ultimo`, ascending: an indexed range of
// the probed column, never the rest of the table. The statement stays
// prepared in queTab while the table, field and company filter stay the same.
std::vector<qint64> CodigosEmUso(TDmTSI& dm, db::Query& queTab, const QString& tabela, const QString& campo,
                                 qint64 primeiro, qint64 ultimo, int empresa, bool porEmpresa) {
  db::Catalogue& cat = dm.dba.Catalog();
  const QString t = cat.CheckedTable(tabela);
  const QString c = cat.CheckedColumn(t, campo);
  const QStringList sql{QStringLiteral("SELECT"), QStringLiteral("DISTINCT ") + c + QStringLiteral(" AS CONTADOR"),
                        QStringLiteral("FROM"), t, QStringLiteral("WHERE"),
                        c + QStringLiteral(">= :NUMERO AND ") + c + QStringLiteral(" <= :ULTIMO") +
                            (porEmpresa ? QStringLiteral(" AND CODEMP = :CODEMP") : QString()),
                        QStringLiteral("ORDER BY 1")};
  queTab.Close();
  if (queTab.SQL != sql) queTab.SQL = sql;
  queTab.Prepare();
  queTab.ParamByName(QStringLiteral("NUMERO")).SetAsInteger(primeiro);
  queTab.ParamByName(QStringLiteral("ULTIMO")).SetAsInteger(ultimo);
  if (porEmpresa) queTab.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(empresa);
  queTab.Open();
  std::vector<qint64> usados;
  for (queTab.First(); !queTab.Eof(); queTab.Next()) usados.push_back(queTab.FieldByName(QStringLiteral("CONTADOR")).AsInteger());
  queTab.Close();
  return usados;
}

// From `base` on, the first code not in use (with its check digit under
// tpDigito 1), window by window. Codes whose base passes `limite` cannot be
// given, so the walk stops there: base then ends above the limit.
qint64 PrimeiroLivre(TDmTSI& dm, db::Query& queTab, const QString& tabela, const QString& campo, int empresa,
                     int tpDigito, int inicio, qint64 limite, qint64& base) {
  const auto codigo = [&](qint64 b) { return tpDigito == 1 ? tsi::TNumeracao::CodigoComDigito(b, inicio) : b; };
  const qint64 ultimoPossivel = codigo(limite);
  qint64 candidato = codigo(base);
  // With check digits the codes of consecutive bases lie about ten apart.
  qint64 largura = kPrimeiraJanela * (tpDigito == 1 ? 10 : 1);
  while (candidato <= ultimoPossivel) {
    const qint64 fim = ultimoPossivel - candidato < largura ? ultimoPossivel : candidato + largura - 1;
    largura = std::min(largura * 8, kJanela);
    const auto usados = CodigosEmUso(dm, queTab, tabela, campo, candidato, fim, empresa, tpDigito == -1);
    size_t i = 0;
    for (;;) {
      while (i < usados.size() && usados[i] < candidato) ++i;
      if (i == usados.size() || usados[i] != candidato) break;
      candidato = codigo(++base);
    }
    if (candidato <= fim) break;  // free within the window just read
  }
  return candidato;
}

QString TabelaSondada(const QString& tabela) {
  const QString t = tabela.toUpper();
  if (t.startsWith(QLatin1String("LOT"))) return QStringLiteral("TCBLOT");
  if (t == QLatin1String("RENEG")) return QStringLiteral("TGFREN");
  if (t == QLatin1String("TGFMBC_TRF")) return QStringLiteral("TGFMBC");
  return t;
}

}  // namespace

// The lock of a counter row (see Numeracao.h).
void tsi::TravaContador(db::Query& num) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      const QVariant original = num.FieldByName(QStringLiteral("NOMEARQ")).Value();
      const QString texto = num.FieldByName(QStringLiteral("NOMEARQ")).AsString().trimmed();
      QString marca;
      if (texto.size() < 20) marca = QStringLiteral("X") + texto;
      else marca = (texto.startsWith(QLatin1Char('A')) ? QStringLiteral("B") : QStringLiteral("A")) + texto.left(19);
      num.Edit();
      num.FieldByName(QStringLiteral("NOMEARQ")).SetAsString(marca);
      num.Post();
      num.Edit();
      num.FieldByName(QStringLiteral("NOMEARQ")).SetValue(original);
      num.Post();
      return;
    } catch (const db::ERecordNotFound&) {
      num.Cancel();
      if (tentativa >= kTentativas) throw Exception(QStringLiteral("Não conseguimos acesso a TGFNUM p/numerar."));
      num.Close();
      num.Open();
    }
  }
}


qint64 tsi::TNumeracao::PegaCodigo(const QString& tabela, const QString& campo, int empresa, int tpDigito) {
  if (tabela.isEmpty())
    throw Exception(QStringLiteral("Rotina: DMTSI.PegaCodigo\rVariável \"Tabela\" não inicializada."));
  // Numbering always runs inside a transaction, so the counter row stays
  // locked until the code is used: the caller's, or a short one of its own.
  // The statements numbering runs on every call stay prepared on the connection.
  queNum->Prepare();
  queTab->Prepare();
  queValidaTSDNUM->Prepare();
  // The caller's transaction, or a short one of its own (no savepoint in
  // the caller's: nothing here fails a statement but the guarded insert of
  // a new counter row, and a code costs no extra round trips).
  std::optional<db::Transaction> propria;
  if (!dm_.dba.InTransaction()) propria.emplace(dm_.dba);
  qint64 resultado = -1;
  try {
    if (dm_.BancoOracle && campo.compare(QLatin1String("NUFIN"), Qt::CaseInsensitive) == 0) {
      // Title numbers from the database sequence.
      qint64 valor = dm_.dba.GetDialect().NextSequenceValue(dm_.dba, QStringLiteral("SEQ_TGFFIN_NUFIN"));
      bool avisou = false;
      for (;;) {
        if (CodigosEmUso(dm_, *queTab, tabela.toUpper(), QStringLiteral("NUFIN"), valor, valor, empresa, false).empty())
          break;
        if (!avisou) {
          dm_.Janelas.MostraMensagem(QStringLiteral("SEQ_TGFFIN_NUFIN retornou um valor já existente. Vamos procurar outro, esta operação pode demorar."));
          avisou = true;
        }
        valor = dm_.dba.GetDialect().NextSequenceValue(dm_.dba, QStringLiteral("SEQ_TGFFIN_NUFIN"));
      }
      if (!dm_.NoDataSync.isEmpty()) {
        qint64 limite = 0;
        const int v = VerificaFaixaDataSync(tabela.toUpper(), valor, limite, *queNum);
        if (v >= 0) valor = v;
      }
      resultado = valor;
    } else {
      const QString chave = dm_.ControleNumeracao->ArquivoNumeracao(tabela, dm_.CodUsuLogado).toUpper();
      db::Query& num = *queNum;
      // Where the engine locks single rows, the counter row is locked before
      // it is read: a workstation that finds it locked waits for the other's
      // commit and then reads the value it left, instead of failing its
      // change of a row read before that commit (which, with two
      // workstations numbering on end, could fail every retry).
      const QString travaLinha = dm_.dba.GetDialect().RowLockSql();
      // A row another workstation commits between the lock and the read
      // would be read unlocked (the lock found nothing to lock): then the
      // lock is taken again, now on that row.
      auto abre = [&] {
        for (;;) {
          num.Close();
          const bool travou = !travaLinha.isEmpty() && TravaLinhaContador(chave, empresa);
          num.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
          num.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(chave);
          num.Open();
          if (travaLinha.isEmpty() || travou || num.IsEmpty()) return;
        }
      };
      // Once locked, the counter row stays locked until the transaction ends,
      // so a further code of the same counter in it takes no second lock
      // and, while queNum still holds the row as the last code left it,
      // does not read it again: nobody else can have changed it. (On
      // PostgreSQL each change is one more version of the row that every
      // later statement of the transaction on it walks past.)
      if (epocaTravas_ != dm_.dba.LockEpoch()) {
        contadoresTravados_.clear();
        epocaTravas_ = dm_.dba.LockEpoch();
      }
      const QString travado = chave + QLatin1Char('\x1f') + QString::number(empresa);
      bool reaproveitado = contadoresTravados_.contains(travado) && num.Active() &&
                           num.State() == db::DataSetState::Browse && !num.IsEmpty() &&
                           num.ParamByName(QStringLiteral("EMPRESA")).AsInteger() == empresa &&
                           num.ParamByName(QStringLiteral("ARQUIVO")).AsString() == chave;
      if (reaproveitado) {
        num.First();
      } else {
        abre();
        if (num.IsEmpty()) {
          qint64 ult = 1;
          if (chave == QLatin1String("TGFMBC_TRF")) {
            queUltNumTransf->Close();
            queUltNumTransf->Open();
            ult = queUltNumTransf->Fields(0).AsInteger() + 1;
            queUltNumTransf->Close();
          }
          // Another workstation may create the same row at the same moment:
          // then its row serves, locked and read like any other.
          if (!CriaLinhaContador(num, chave, empresa, ult, 999999999)) {
            abre();
            TravaContador(num);
            contadoresTravados_ << travado;
          } else {
            abre();
          }
        } else if (!contadoresTravados_.contains(travado)) {
          TravaContador(num);
          contadoresTravados_ << travado;
        }
      }
      const QString sondada = TabelaSondada(tabela);
      const int inicio = tabela.compare(QLatin1String("TGFPAR"), Qt::CaseInsensitive) == 0 ? 9 : 0;
      for (int tentativa = 1;; ++tentativa) {
        qint64 limite = num.FieldByName(QStringLiteral("ULTNOTATALAO")).AsInteger();
        if (limite == 0) limite = 999999999;
        qint64 base = num.FieldByName(QStringLiteral("ULTCOD")).AsInteger() + 1;
        if (!dm_.NoDataSync.isEmpty()) {
          qint64 lim = limite;
          const int v = VerificaFaixaDataSync(chave, 0, lim, num);
          if (v >= 0) {
            base = v;
            limite = lim;
          }
        }
        qint64 candidato = base;
        if (limite >= base) candidato = PrimeiroLivre(dm_, *queTab, sondada, campo, empresa, tpDigito, inicio, limite, base);
        if (base > limite && reaproveitado) {
          // This transaction may itself have moved the limit: decide on the row as it is now.
          abre();
          reaproveitado = false;
          --tentativa;
          continue;
        }
        if (base > limite) {
          dm_.Janelas.MostraAviso(QStringLiteral("Acabou a disponibilidade de códigos para este Cadastro"));
          resultado = -1;
          break;
        }
        try {
          num.Edit();
          num.FieldByName(QStringLiteral("ULTCOD")).SetAsInteger(base);
          num.Post();
          resultado = candidato;
          break;
        } catch (const db::EDatabaseError& e) {
          num.Cancel();
          const bool conflito = dynamic_cast<const db::ERecordNotFound*>(&e) != nullptr;
          if (conflito && reaproveitado) {
            // The row kept from the last code was changed by this transaction.
            abre();
            reaproveitado = false;
            --tentativa;
            continue;
          }
          if (conflito && tentativa < kTentativas) {
            abre();
            continue;
          }
          throw Exception(QStringLiteral("Não foi possível gerar um código para este Cadastro:\n\rTabela = %1\n\rCampo = %2\n\rEmpresa = %3\n\rTpDigito = %4\n\r")
                              .arg(tabela, campo)
                              .arg(empresa)
                              .arg(tpDigito) +
                          QStringLiteral("\n\r") + e.Message());
        }
      }
      // A locked row stays in queNum for the next code of this transaction.
      if (resultado < 0 || !contadoresTravados_.contains(travado)) num.Close();
    }
    if (resultado < 0)
      throw Exception(QStringLiteral("Não foi possível gerar um código para este cadastro:\nTabela = %1\nCampo = %2\nEmpresa = %3\nTpDigito = %4\nVerifique suas configurações de intervalos (\"ranges\") e/ou geradores de código NEXTVAL.")
                          .arg(tabela, campo)
                          .arg(empresa)
                          .arg(tpDigito));
    if (propria) propria->Commit();
  } catch (...) {
    queNum->Cancel();
    queNum->Close();
    throw;
  }
  return resultado;
}

bool tsi::TNumeracao::CriaLinhaContador(db::Query& num, const QString& chave, int empresa, qint64 ultCod,
                                        qint64 ultNotaTalao) {
  try {
    // A savepoint: on PostgreSQL a refused insert would spoil the caller's
    // transaction.
    db::Transaction sp(dm_.dba);
    num.Append();
    num.FieldByName(QStringLiteral("ARQUIVO")).SetAsString(chave);
    num.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(empresa);
    if (ultCod >= 0) num.FieldByName(QStringLiteral("ULTCOD")).SetAsInteger(ultCod);
    if (ultNotaTalao >= 0) num.FieldByName(QStringLiteral("ULTNOTATALAO")).SetAsInteger(ultNotaTalao);
    num.Post();
    sp.Commit();
    return true;
  } catch (const db::EKeyViolation&) {
    // Another workstation created the row first.
    num.Cancel();
    return false;
  }
}

void tsi::TNumeracao::CriaContador(const QString& arquivo, int empresa) {
  db::Query num(nullptr, &dm_.dba);
  num.SQL = queNum->SQL;
  num.RequestLive = true;
  num.OnNewRecord = queNum->OnNewRecord;
  num.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
  num.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
  num.Open();
  if (num.IsEmpty()) CriaLinhaContador(num, arquivo, empresa, 1, 999999999);
  num.Close();
}

bool tsi::TNumeracao::TravaLinhaContador(const QString& arquivo, int empresa) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFNUM WHERE CODEMP = :EMPRESA AND ARQUIVO = :ARQUIVO") +
                       dm_.dba.GetDialect().RowLockSql(),
                   {{QStringLiteral("EMPRESA"), {empresa, db::FieldType::Integer}},
                    {QStringLiteral("ARQUIVO"), {arquivo, db::FieldType::String}}})
      .isValid();
}

bool tsi::TNumeracao::TravaContadorChave(const QString& arquivo, int empresa, qint64& ultCod) {
  if (!dm_.dba.InTransaction())
    throw Exception(QStringLiteral("Rotina: DMTSI.TravaContadorChave\rA numeração só é feita dentro de uma transação."));
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("EMPRESA"), {empresa, db::FieldType::Integer}},
                                                    {QStringLiteral("ARQUIVO"), {arquivo, db::FieldType::String}}};
  const bool porLinha = !dm_.dba.GetDialect().RowLockSql().isEmpty();
  // Its own dataset: queNum may hold a row PegaCodigo keeps for its next code.
  db::Query num(nullptr, &dm_.dba);
  num.SQL = queNum->SQL;
  num.RequestLive = true;
  num.ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
  num.ParamByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
  // As in PegaCodigo: a row committed between the lock and the read is
  // locked again before it is used.
  for (;;) {
    const bool travou = porLinha && TravaLinhaContador(arquivo, empresa);
    num.Open();
    if (!porLinha || travou || num.IsEmpty()) break;
    num.Close();
  }
  if (num.IsEmpty()) return false;
  TravaContador(num);
  num.Close();
  // Read again under the lock: the value another session committed before
  // the lock was granted.
  ultCod = dm_.dba
               .SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE CODEMP = :EMPRESA AND ARQUIVO = :ARQUIVO"),
                            chave)
               .toLongLong();
  return true;
}

bool tsi::TNumeracao::NumeracaoAutomatica(const QString& tabela, int empresa) {
  if (tabela.isEmpty()) return true;
  const QString chave = dm_.ControleNumeracao->ArquivoNumeracao(tabela, dm_.CodUsuLogado).toUpper();
  auto abre = [&] {
    queNum->Close();
    queNum->ParamByName(QStringLiteral("EMPRESA")).SetAsInteger(empresa);
    queNum->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(chave);
    queNum->Open();
  };
  abre();
  if (queNum->IsEmpty()) {
    CriaLinhaContador(*queNum, chave, empresa, -1, -1);
    abre();
  }
  const bool automatico = queNum->FieldByName(QStringLiteral("AUTOMATICO")).AsString() == QLatin1String("S");
  queNum->Close();
  return automatico;
}
