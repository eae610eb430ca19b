// Note numbering: the counter (TGFNUM) of a TOP's numbering base, its lock
// and the next free number of the counter.
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/servicos/JanelasDmTSI.h"
#include "base/tsi/Numeracao.h"
#include "pricing/dmEstComercial.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace {
namespace dmNumeracaoNumeros {

constexpr qint64 kSemLimite = 999999999;

QString MensagemNumerosAcabaram() {
  return QString::fromUtf8("Números disponíveis para numeração automática acabaram!\r\nAvise o seu gerente!");
}

}  // namespace dmNumeracaoNumeros
}  // namespace

// The key, company and series of a counter, and the numbering type once
// the head-office types are resolved.
struct TdmNumeracaoMotor::EstadoNumeros {
  QString arquivo;
  int codEmp = 0;
  QString serie;
  int codModDoc = 0;
  bool aberto = false;
  // The per-user key of base I, kept while user and TOP are the same.
  int ufiUsuario = -1;
  QString ufiTOP;
  QString ufiArquivo;
  // The counter TravaNumeracao locked (its arguments) and the connection's
  // lock epoch then: while the epoch stays, the row is still locked by this
  // transaction and queTGFNUM holds it as this process left it.
  bool travado = false;
  quint64 epocaTrava = 0;
  QStringList chaveTrava;
};

namespace {
namespace dmNumeracaoNumeros {

// Types Z and M number on the head office of the company, as S and F.
void ResolveMatriz(TDmTSI& dm, QString& tipo, int& codEmp) {
  if (tipo != QLatin1String("Z") && tipo != QLatin1String("M")) return;
  const int matriz = dm.dba
                         .SelectValue(QStringLiteral("SELECT COALESCE(CODEMPMATRIZ, 0) FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                      {{QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}}})
                         .toInt();
  if (matriz != 0) codEmp = matriz;
  tipo = tipo == QLatin1String("Z") ? QStringLiteral("S") : QStringLiteral("F");
}

}  // namespace dmNumeracaoNumeros
}  // namespace

void TdmNumeracaoMotor::LocalizaNumeracao(const QString& base, const QString& tipoInformado, const QString& codTipOper,
                                          const QString& serieInformada, int codEmpInformada, int codModDoc,
                                          bool reabrir) {
  if (!numeros_) numeros_ = std::make_shared<EstadoNumeros>();
  EstadoNumeros& e = *numeros_;
  // 1. The counter key.
  QString arquivo;
  if (base == QLatin1String("T")) {
    arquivo = QStringLiteral("TOP-") + codTipOper;
  } else if (base == QLatin1String("I")) {
    if (e.ufiUsuario != Dm().CodUsuLogado || e.ufiTOP != codTipOper) {
      e.ufiArquivo = Dm().dba
                         .SelectValue(QStringLiteral("SELECT MIN(ARQUIVO) FROM TSIUFI WHERE CODUSU = :CODUSU "
                                                     "AND CODTIPOPER = :CODTIPOPER"),
                                      {{QStringLiteral("CODUSU"), {Dm().CodUsuLogado, db::FieldType::Integer}},
                                       {QStringLiteral("CODTIPOPER"), {codTipOper.toInt(), db::FieldType::Integer}}})
                         .toString();
      e.ufiUsuario = Dm().CodUsuLogado;
      e.ufiTOP = codTipOper;
    }
    arquivo = e.ufiArquivo;
  } else {
    arquivo = ChaveNumeracao(base);
  }
  // 2. The company.
  QString tipo = tipoInformado;
  int codEmp = codEmpInformada;
  dmNumeracaoNumeros::ResolveMatriz(Dm(), tipo, codEmp);
  if (tipo == QLatin1String("U")) codEmp = 1;
  // 3. The series.
  const QString serie =
      tipo == QLatin1String("S") && !serieInformada.trimmed().isEmpty() ? serieInformada : QStringLiteral(" ");
  // 4. The counter already open on the same key is kept.
  if (!reabrir && e.aberto && queTGFNUM->Active() && e.arquivo == arquivo && e.codEmp == codEmp && e.serie == serie &&
      e.codModDoc == codModDoc)
    return;
  auto abre = [&] {
    e.travado = false;
    queTGFNUM->Close();
    queTGFNUM->ParamByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
    queTGFNUM->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    queTGFNUM->ParamByName(QStringLiteral("SERIE")).SetAsString(serie);
    queTGFNUM->ParamByName(QStringLiteral("CODMODDOC")).SetAsInteger(codModDoc);
    queTGFNUM->Open();
  };
  abre();
  e.arquivo = arquivo;
  e.codEmp = codEmp;
  e.serie = serie;
  e.codModDoc = codModDoc;
  e.aberto = true;
  if (!queTGFNUM->IsEmpty()) return;
  // 5. The DAV counter is made on first use; any other must be configured.
  if (base == QLatin1String("A")) {
    queTGFNUM->Append();
    queTGFNUM->FieldByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
    queTGFNUM->FieldByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    queTGFNUM->FieldByName(QStringLiteral("SERIE")).SetAsString(serie);
    queTGFNUM->FieldByName(QStringLiteral("CODMODDOC")).SetAsInteger(codModDoc);
    queTGFNUM->FieldByName(QStringLiteral("ULTCOD")).SetAsInteger(0);
    queTGFNUM->FieldByName(QStringLiteral("ULTNOTATALAO")).SetAsInteger(999999);
    queTGFNUM->Post();
    abre();
    return;
  }
  e.aberto = false;
  queTGFNUM->Close();
  const QString linhaSerie =
      serie.trimmed().isEmpty() ? QString() : QString::fromUtf8("Série: \"") + serie + QStringLiteral("\"");
  throw Exception(QString::fromUtf8("Numeração não configurada.") + QLatin1Char('\r') + QStringLiteral("Top: ") + codTipOper +
                  QLatin1Char('\r') + QStringLiteral("Empresa: %1").arg(codEmp) + QLatin1Char('\r') + linhaSerie +
                  QLatin1Char('\r') + QStringLiteral("CodModDoc: 0 ou %1").arg(codModDoc) + QLatin1Char('\r') +
                  QString::fromUtf8("Verifique a tabela TGFNUM (controle de numeração): importe nela a linha com ARQUIVO \"%1\", "
                                    "CODEMP, SERIE e CODMODDOC desta numeração.").arg(arquivo));
}

void TdmNumeracaoMotor::TravaNumeracao(const QString& base, const QString& tipo, const QString& codTipOper,
                                       const QString& serie, int codEmp, int codModNF, int codModDoc) {
  CodModNFNumeracao = codModNF;
  const QStringList chave{base, tipo, codTipOper, serie, QString::number(codEmp), QString::number(codModDoc),
                          QString::number(Dm().CodUsuLogado)};
  // The same counter locked earlier in this transaction (the confirmation
  // locks it before the number is taken): nobody else can have changed the
  // row since, so it is neither read nor locked again.
  if (numeros_ && numeros_->travado && Dm().dba.InTransaction() && numeros_->epocaTrava == Dm().dba.LockEpoch() &&
      numeros_->chaveTrava == chave && numeros_->aberto && queTGFNUM->Active() &&
      queTGFNUM->State() == db::DataSetState::Browse && !queTGFNUM->IsEmpty())
    return;
  if (numeros_) numeros_->travado = false;
  LocalizaNumeracao(base, tipo, codTipOper, serie, codEmp, codModDoc, true);
  if (!Dm().dba.InTransaction()) return;
  // Where the engine locks single rows, the row is locked before it is read
  // again, so a second workstation waits for the first one's commit and
  // then reads the number it left.
  EstadoNumeros& e = *numeros_;
  const int modDocLinha = static_cast<int>(queTGFNUM->FieldByName(QStringLiteral("CODMODDOC")).AsInteger());
  const QString travaLinha = Dm().dba.GetDialect().RowLockSql();
  if (!travaLinha.isEmpty()) {
    Dm().dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = :ARQUIVO AND CODEMP = :CODEMP "
                                        "AND SERIE = :SERIE AND CODMODDOC = :CODMODDOC") +
                             travaLinha,
                         {{QStringLiteral("ARQUIVO"), {e.arquivo, db::FieldType::String}},
                          {QStringLiteral("CODEMP"), {e.codEmp, db::FieldType::Integer}},
                          {QStringLiteral("SERIE"), {e.serie, db::FieldType::String}},
                          {QStringLiteral("CODMODDOC"), {modDocLinha, db::FieldType::Integer}}});
    queTGFNUM->Close();
    queTGFNUM->Open();
  }
  tsi::TravaContador(*queTGFNUM);
  e.travado = true;
  e.epocaTrava = Dm().dba.LockEpoch();
  e.chaveTrava = chave;
}

qint64 TdmNumeracaoMotor::ProximoNumeroNota(qint64 numNota, const QString& base, const QString& tipoInformado,
                                            const QString& codTipOper, const QString& validaData, const QString& serie,
                                            int codEmpInformada, int codModNF, int codParc, int codModDoc,
                                            TDateTime dtNeg) {
  // 1. Head-office types.
  QString tipo = tipoInformado;
  int codEmp = codEmpInformada;
  dmNumeracaoNumeros::ResolveMatriz(Dm(), tipo, codEmp);
  // 2. Manual numbering.
  if (base == QLatin1String("S")) {
    if (numNota == 0)
      throw Exception(QString::fromUtf8("Base de Numeração da TOP \"") + codTipOper +
                      QString::fromUtf8("\" marcada para Manual e o número não foi informado."));
    return numNota;
  }
  // Numbering always runs inside a transaction, so that the counter row is
  // locked from its reading to its writing: its own, a savepoint when the
  // caller's is open (the caller's commit then ends the lock).
  db::Transaction transacao(Dm().dba);
  {
    // 3. The counter, locked.
    TravaNumeracao(base, tipo, codTipOper, serie, codEmp, codModNF, codModDoc);
    db::Query& num = *queTGFNUM;
    const qint64 ultCod = num.FieldByName(QStringLiteral("ULTCOD")).AsInteger();
    const qint64 talao = num.FieldByName(QStringLiteral("ULTNOTATALAO")).AsInteger();
    const bool comData = validaData == QLatin1String("S");
    auto gravaUltCod = [&](qint64 valor) {
      num.Edit();
      num.FieldByName(QStringLiteral("ULTCOD")).SetAsInteger(valor);
      num.Post();
    };
    // 4. The limit: 0 is none; a negative pad stays cyclic whether or not
    // numbers restart every date.
    qint64 limite;
    if (numNota != 0) {
      limite = numNota;
    } else {
      limite = talao;
      if (limite == 0) limite = dmNumeracaoNumeros::kSemLimite;
    }
    qint64 resultado = 0;
    // 5. Numbers that restart every date.
    if (Param.ZerarNumTop && comData && numNota == 0) {
      resultado = ultCod + 1;
      if (resultado > limite) resultado = 1;
      gravaUltCod(resultado);
    } else {
      // 6. Start value.
      qint64 f = numNota;
      if (numNota == 0) {
        f = comData && limite > 0 ? 1 : ultCod + 1;
        if (base == QLatin1String("A") && f > limite) f = 1;
      }
      // 7. A negative pad is cyclic.
      const bool ciclico = limite < 0;
      const qint64 h = ciclico ? -limite : limite;
      // 8. Warnings of the pad (they do not stop the numbering).
      const qint64 qtdAviso = num.FieldByName(QStringLiteral("QTDAVISO")).AsInteger();
      if (f != 0 && h - qtdAviso < f)
        Dm().Janelas.MostraMensagem(QStringLiteral("O Talão de notas está acabando. Resta(m) %1 nota(s).").arg(h - f));
      const qint64 diasAviso = num.FieldByName(QStringLiteral("DIASAVISO")).AsInteger();
      if (diasAviso > 0) {
        const TDateTime validade = num.FieldByName(QStringLiteral("DTVAL")).AsDateTime();
        const qint64 dias =
            static_cast<qint64>(std::floor(validade)) - static_cast<qint64>(std::floor(Dm().DataServidor()));
        if (dias < 0)
          Dm().Janelas.MostraMensagem(QString::fromUtf8("A validade do Talão de notas já acabou."));
        else if (dias <= diasAviso)
          Dm().Janelas.MostraMensagem(QString::fromUtf8("A validade do Talão de notas está acabando. Resta(m) %1 Dia(s).").arg(dias));
      }
      // 9. Numbers already used.
      const int modDocContador = static_cast<int>(num.FieldByName(QStringLiteral("CODMODDOC")).AsInteger());
      const bool pesquisa = !ciclico && base != QLatin1String("I");
      if (ciclico && f > h) f = 1;
      auto usados = [&](qint64 de, qint64 ate, bool maximo) {
        QString sql = maximo ? QStringLiteral("SELECT MAX(CAB.NUMNOTA) AS NUMNOTA") : QStringLiteral("SELECT DISTINCT CAB.NUMNOTA");
        conv::Binds b{{QStringLiteral("NUMNOT"), {de, db::FieldType::Integer}},
                {QStringLiteral("ULTNUM"), {ate, db::FieldType::Integer}},
                {QStringLiteral("COMDATA"), {validaData, db::FieldType::String}},
                {QStringLiteral("DTNEG"), {os::ToQDateTime(dtNeg).date(), db::FieldType::Date}},
                {QStringLiteral("CODTIPOPER"),
                 {base == QLatin1String("T") ? codTipOper.toInt() : 0, db::FieldType::Integer}}};
        sql += QStringLiteral(" FROM TGFCAB CAB");
        const bool compra = base == QLatin1String("C") || base == QLatin1String("E") || base == QLatin1String("O");
        if (!compra)
          sql += QStringLiteral(" INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER");
        sql += QStringLiteral(" WHERE CAB.NUMNOTA BETWEEN :NUMNOT AND :ULTNUM"
                              " AND (:COMDATA <> 'S' OR CAB.DTNEG = :DTNEG)"
                              " AND (:CODTIPOPER = 0 OR CAB.CODTIPOPER = :CODTIPOPER)");
        if (compra) {
          sql += QStringLiteral(" AND CAB.SERIENOTA = :SERIE AND CAB.CODPARC = :CODPARC");
          b.append({QStringLiteral("SERIE"), {serie, db::FieldType::String}});
          b.append({QStringLiteral("CODPARC"), {codParc, db::FieldType::Integer}});
        } else {
          sql += QStringLiteral(" AND TPO.BASENUMERACAO = :BASE AND (:BASE <> 'V' OR CAB.DTNEG > :DTINI)"
                                " AND (:CODMODDOC = 0 OR TPO.CODMODDOC = :CODMODDOC)");
          if (tipo == QLatin1String("S")) {
            sql += QStringLiteral(" AND CAB.CODEMP = :CODEMP AND CAB.SERIENOTA = :SERIE");
            b.append({QStringLiteral("SERIE"), {serie, db::FieldType::String}});
          } else if (tipo != QLatin1String("U")) {
            sql += QStringLiteral(" AND CAB.CODEMP = :CODEMP");
          }
          const TDateTime dtIni = DtIniNumeracao != 0 ? DtIniNumeracao : std::floor(AgoraDaOperacao()) - 730;
          b.append({QStringLiteral("BASE"), {base, db::FieldType::String}});
          b.append({QStringLiteral("DTINI"), {os::ToQDateTime(dtIni), db::FieldType::DateTime}});
          b.append({QStringLiteral("CODMODDOC"), {modDocContador, db::FieldType::Integer}});
          b.append({QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}});
        }
        if (!maximo) sql += QStringLiteral(" ORDER BY 1");
        return Dm().dba.SelectColumn(sql, b);
      };
      if (numNota != 0) {
        // 10. A typed number must be free (in the scope of the counter and,
        // when numbers restart every date, of its date).
        if (pesquisa) {
          const QVariantList linhas = usados(numNota, numNota, false);
          if (!linhas.isEmpty() && linhas.first().toLongLong() == numNota)
            throw Exception(QString::fromUtf8("Já existe uma nota com esta numeração!"));
        }
        resultado = numNota;
      } else {
        // 11. The next free number.
        if (comData) {
          if (pesquisa) {
            const QVariantList linhas = usados(f, h + 1, true);
            f = linhas.isEmpty() || linhas.first().isNull() ? 1 : linhas.first().toLongLong() + 1;
          } else {
            f = 1;
          }
        } else if (pesquisa) {
          QVariantList linhas = usados(f, f + 1, false);
          if (!linhas.isEmpty() && linhas.first().toLongLong() == f) {
            linhas = usados(f, h + 1, false);
            for (const QVariant& v : linhas) {
              if (f > h) throw Exception(dmNumeracaoNumeros::MensagemNumerosAcabaram());
              if (v.toLongLong() > f) break;
              ++f;
            }
          }
        }
        if (f > h) throw Exception(dmNumeracaoNumeros::MensagemNumerosAcabaram());
        gravaUltCod(f);
        resultado = f;
      }
    }
    transacao.Commit();
    return resultado;
  }
}

int TdmNumeracaoMotor::TotalItensNota() {
  if (!queTGFNUM->Active() || queTGFNUM->IsEmpty()) return 0;
  return static_cast<int>(queTGFNUM->FieldByName(QStringLiteral("TOTITENSNOTA")).AsInteger());
}

int TdmNumeracaoMotor::TotalServicosNota() {
  if (!queTGFNUM->Active() || queTGFNUM->IsEmpty()) return 0;
  return static_cast<int>(queTGFNUM->FieldByName(QStringLiteral("TOTSERVNOTA")).AsInteger());
}

QString TdmNumeracaoMotor::ImpressoraNota() {
  if (!queTGFNUM->Active() || queTGFNUM->IsEmpty()) return {};
  // A printer's name is read in capitals; a file path keeps its case (the
  // file system tells case apart).
  const QString impressora = queTGFNUM->FieldByName(QStringLiteral("IMPNOTA")).AsString();
  if (impressora.contains(QLatin1Char('/'))) return impressora.trimmed();
  return impressora.toUpper();
}

int TdmNumeracaoMotor::TipoImpressora() {
  if (!queTGFNUM->Active() || queTGFNUM->IsEmpty()) return 0;
  bool ok = false;
  const int tipo = queTGFNUM->FieldByName(QStringLiteral("TIPOIMPRESSORA")).AsString().trimmed().toInt(&ok);
  return ok ? tipo : 0;
}
