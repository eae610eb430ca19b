// Small lookups and helpers for business screens: protective equipment,
// protested titles, item checking, copies of accounting-integration rows,
// company defaults, sale parameters, a one-value lookup and the data-sync
// parameters.
#include "base/tsi/Consultas.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/tsi/NovaQuery.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace {

// Answers yes/no and one-value questions for business screens by running short SQL statements over
// the connection of the shared TDmTSI. The fixed statements live in query members that
// CriaDataSets builds on first use, so a method calls it before touching one of them, then closes
// the query, binds its parameters and opens it. TemLinhas does the opening, the Eof test and the
// final close, so parameters must be bound before it is called. Two of the queries carry a marker
// line that is rewritten on every call, while BuscaCampo builds a query of its own from names
// checked against the catalogue.
bool TemLinhas(db::Query& q) {
  q.Close();
  q.Open();
  const bool tem = !q.Eof();
  q.Close();
  return tem;
}

// Replaces the marker line of a query's defined text.
void TrocaLinha(db::Query& q, const QString& marcador, const QString& linha) {
  // Closed first because the text is about to change. The search compares whole lines, so the
  // marker must equal the complete list element; when it is absent the SQL stays as it was.
  q.Close();
  const int i = q.SQL.indexOf(marcador);
  if (i >= 0) q.SQL[i] = linha;
}

}  // namespace

tsi::TConsultas::TConsultas(TDmTSI& dm) : dm_(dm) {}

void tsi::TConsultas::CriaDataSets() {
  // This one pointer stands for the whole set: once it is filled nothing below runs again, so a
  // new query member has to be created in this same pass.
  if (queExisteProdEPI) return;
  auto L = [](std::initializer_list<const char*> linhas) {
    QStringList r;
    for (const char* l : linhas) r << QString::fromUtf8(l);
    return r;
  };
  queExisteProdEPI =
      tsi::NovaQueryDoModulo(dm_, QStringLiteral("queExisteProdEPI"),
                     L({"SELECT DISTINCT EPI.CODPROD", "FROM TGFEPI EPI", "WHERE EPI.CODPROD = :CODPROD"}));
  // An item counts only when its product is listed in TGFEPI for the note's company and for the
  // CODFUNCAO of the TFPFUN row matching the note's CODFUNC. The joins are inner, so a note
  // without such a row gives no result.
  queExisteEPINota = tsi::NovaQueryDoModulo(
      dm_, QStringLiteral("queExisteEPINota"),
      L({"SELECT DISTINCT ITE.CODPROD", "FROM TGFCAB CAB", "INNER JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA",
         "INNER JOIN TFPFUN FUN ON FUN.CODEMP = CAB.CODEMP AND FUN.CODFUNC = CAB.CODFUNC",
         "INNER JOIN TGFEPI EPI ON EPI.CODEMP = CAB.CODEMP AND EPI.CODFUNCAO = FUN.CODFUNCAO AND EPI.CODPROD = "
         "ITE.CODPROD",
         "WHERE CAB.NUNOTA = :NUNOTA"}));
  queExisteMovimentoEPI = tsi::NovaQueryDoModulo(
      dm_, QStringLiteral("queExisteMovimentoEPI"),
      L({"SELECT EPI.NUNOTA", "FROM TGFMEPI EPI", "WHERE EPI.NUNOTA = :NUNOTA", "  AND EPI.SEQUENCIA = :SEQUENCIA"}));
  // The last line is a placeholder that TemTituloProtestado replaces with the NUFIN filter before
  // opening. A title qualifies by having CODPARCRESP filled.
  queTitProtestado =
      tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTitProtestado"),
                     L({"SELECT CODPARCRESP", "FROM TGFFIN  ", "WHERE CODPARCRESP IS NOT NULL", "/* NUFIN */"}));
  queTemConferencia = tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTemConferencia"),
                                     L({"SELECT DISTINCT CONFERENCIAOK", "FROM TGFCCI", "WHERE NUNOTA = :NUNOTA",
                                        "/* AND SEQUENCIA */", "ORDER BY 1"}));
  queTGFEMP = tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTGFEMP"),
                             L({"SELECT CODTIPOPERACOMP", "FROM TGFEMP", "WHERE CODEMP = :CODEMP"}));
  queTGFOBS = tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTGFOBS"),
                             L({"SELECT CODOBSPADRAO ", "FROM TGFOBS ", "WHERE CODOBSPADRAO = :CODOBSPADRAO"}));
  queTGFIMC =
      tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTGFIMC"), L({"SELECT CODIMP", "FROM TGFIMC", "WHERE CODIMP = :CODIMP"}));
  queTSDPARString = tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTSDPARString"),
                                   L({"SELECT TEXTO", "FROM TSDPAR", "WHERE CHAVE  = :Chave", "AND CODUSU = 0"}));
  queTSIPER = tsi::NovaQueryDoModulo(dm_, QStringLiteral("queTSIPER"),
                             L({"SELECT TIPOACESSO", "FROM TSIPER", "WHERE CODGRUPO =  :CODGRUPO",
                                "AND PERMISSAO = :PERMISSAO", "AND CODUSU = 0"}));
}

bool tsi::TConsultas::ProdutoEhEPI(qint64 codProd) {
  CriaDataSets();
  queExisteProdEPI->Close();
  queExisteProdEPI->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  return TemLinhas(*queExisteProdEPI);
}

bool tsi::TConsultas::NotaTemEPI(qint64 nuNota) {
  CriaDataSets();
  queExisteEPINota->Close();
  queExisteEPINota->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  return TemLinhas(*queExisteEPINota);
}

bool tsi::TConsultas::ItemTemMovimentoEPI(qint64 nuNota, int sequencia) {
  CriaDataSets();
  queExisteMovimentoEPI->Close();
  queExisteMovimentoEPI->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queExisteMovimentoEPI->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  return TemLinhas(*queExisteMovimentoEPI);
}

// Splits the text into IN groups and each group into integers, then writes the filter from the
// parsed numbers. "10, 20) OR nufin IN (30" becomes "AND (NUFIN in (10,20) OR nufin IN (30))". An
// empty text throws as well, since it splits into one empty item that is not a number; callers
// with no titles must not call this.
bool tsi::TConsultas::TemTituloProtestado(const QString& listaNufin) {
  CriaDataSets();
  // The text goes into SQL: it is rebuilt from the integers it holds, and
  // anything else in it is refused.
  static const QRegularExpression separador(QStringLiteral("\\)\\s*OR\\s*NUFIN\\s*IN\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
  QStringList grupos;
  for (const QString& grupo : listaNufin.split(separador)) {
    QStringList numeros;
    for (const QString& item : grupo.split(QLatin1Char(','))) {
      bool ok = false;
      const qint64 n = item.trimmed().toLongLong(&ok);
      if (!ok) throw Exception(QStringLiteral("Lista de títulos inválida: %1").arg(listaNufin.left(60)));
      numeros << QString::number(n);
    }
    grupos << numeros.join(QLatin1Char(','));
  }
  db::Query& q = *queTitProtestado;
  q.Close();
  // The full text is set again because the previous call overwrote the marker line, and TrocaLinha
  // would find nothing to replace.
  q.SQL = QStringList{QStringLiteral("SELECT CODPARCRESP"), QStringLiteral("FROM TGFFIN  "),
                      QStringLiteral("WHERE CODPARCRESP IS NOT NULL"), QStringLiteral("/* NUFIN */")};
  // The outer parentheses keep the OR groups together; without them AND would bind to the first
  // group only and the others would skip the CODPARCRESP condition.
  TrocaLinha(q, QStringLiteral("/* NUFIN */"),
             QStringLiteral("AND (NUFIN in (") + grupos.join(QStringLiteral(") OR nufin IN (")) + QStringLiteral("))"));
  return TemLinhas(q);
}

// Collects NUFIN from every row of the caller's dataset and hands the list to TemTituloProtestado.
// The dataset must be open and have that field; its cursor is moved during the walk and put back
// at the end.
bool tsi::TConsultas::QueryTemTituloProtestado(db::DataSet& query) {
  const int registro = query.RecNo();
  QString lista;
  int n = 0;
  query.DisableControls();
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      // Keeps each IN list below Oracle's limit of 1000 items. The first group takes 998 numbers
      // (n = 0 to 997) and later ones 999 each, so new groups start at n = 998, 1997, 2996. The
      // separator written here must keep matching the pattern TemTituloProtestado splits on.
      if (n == 998 || (n > 998 && (n - 998) % 999 == 0))
        lista += QStringLiteral(") OR nufin IN (");
      else if (n > 0)
        lista += QLatin1Char(',');
      lista += QString::number(query.FieldByName(QStringLiteral("NUFIN")).AsInteger());
      ++n;
    }
    // The position is restored while controls are still disabled, so bound controls do not follow
    // the walk.
    if (registro > 0) query.SetRecNo(registro);
  } catch (...) {
    query.EnableControls();
    throw;
  }
  query.EnableControls();
  // No titles: nothing can be protested, and an empty IN list is no SQL.
  if (n == 0) return false;
  return TemTituloProtestado(lista);
}

// Gives the first CONFERENCIAOK value in sort order, trimmed, or an empty string when the note has
// no matching row. A negative sequencia asks about all items numbered above 0; from 0 up it asks
// about that one item.
QString tsi::TConsultas::StatusConferencia(qint64 nuNota, int sequencia) {
  CriaDataSets();
  db::Query& q = *queTemConferencia;
  q.Close();
  q.SQL = QStringList{QStringLiteral("SELECT DISTINCT CONFERENCIAOK"), QStringLiteral("FROM TGFCCI"),
                      QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("/* AND SEQUENCIA */"),
                      QStringLiteral("ORDER BY 1")};
  TrocaLinha(q, QStringLiteral("/* AND SEQUENCIA */"),
             sequencia < 0 ? QStringLiteral("AND SEQUENCIA > 0") : QStringLiteral("AND SEQUENCIA = :SEQUENCIA"));
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // The SEQUENCIA parameter exists only in the single-item form of the text, so it is bound under
  // the same condition that chose that form.
  if (sequencia >= 0) q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  const QString r = q.Eof() ? QString() : q.Fields(0).AsString().trimmed();
  q.Close();
  return r;
}

int tsi::TConsultas::CopiaTCBINT(qint64 nuDestino, qint64 nuOrigem) {
  // Copying a number onto itself would insert its own rows a second time.
  if (nuDestino == nuOrigem) return 0;
  // Only rows with ORIGEM '1' or 'F' are copied, and VLRLANC starts at 0 in the copies instead of
  // carrying the source value. Both numbers are integers, so they can be placed straight into the
  // text.
  return dm_.ExecutaSQL(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, "
                                   "VLRLANC) SELECT %1, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, 0 FROM "
                                   "TCBINT WHERE NUNICO = %2 AND ORIGEM IN ('1','F')")
                        .arg(nuDestino)
                        .arg(nuOrigem));
}

int tsi::TConsultas::CodTipOperAcomp(int codEmp) {
  CriaDataSets();
  db::Query& q = *queTGFEMP;
  q.Close();
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.Open();
  const int top = q.Eof() ? 0 : static_cast<int>(q.Fields(0).AsInteger());
  q.Close();
  // A missing company and a company whose code is 0 are treated alike: both fall back to the
  // parameter TOPIMPFISCAL.
  return top != 0 ? top : static_cast<int>(dm_.ParamInteiro(QStringLiteral("TOPIMPFISCAL")));
}

bool tsi::TConsultas::EmpresaExiste(int codEmp) {
  CriaDataSets();
  queTGFEMP->Close();
  queTGFEMP->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  return TemLinhas(*queTGFEMP);
}

// Throws when the code held by one of the two parameters has no row in its register, and returns
// silently otherwise. The value 0 means not configured and passes, as does any key other than the
// two tested here.
void tsi::TConsultas::ValidaParametroGarantido(qint64 valor, const QString& chave) {
  CriaDataSets();
  if (valor == 0) return;
  const QString k = chave.trimmed();
  if (k == QLatin1String("CODOBSGARANTIDO")) {
    queTGFOBS->Close();
    queTGFOBS->ParamByName(QStringLiteral("CODOBSPADRAO")).SetAsInteger(valor);
    if (!TemLinhas(*queTGFOBS))
      throw Exception(QStringLiteral("O conteúdo ") + QString::number(valor) +
                      QStringLiteral(" do param.CODOBSGARANTIDO,\n") +
                      QStringLiteral("código da observação padrão para o Garantido,\n") +
                      QStringLiteral("não existe no cadastro de Observações para Notas."));
  } else if (k == QLatin1String("CODIMPGARANTIDO")) {
    queTGFIMC->Close();
    queTGFIMC->ParamByName(QStringLiteral("CODIMP")).SetAsInteger(valor);
    if (!TemLinhas(*queTGFIMC))
      throw Exception(QStringLiteral("O conteúdo ") + QString::number(valor) +
                      QStringLiteral(" do param.CODIMPGARANTIDO,\n") +
                      QStringLiteral("código do imposto para o Garantido,\n") +
                      QStringLiteral("não existe no cadastro de Impostos."));
  }
}

QString tsi::TConsultas::BuscaCampo(const QString& coluna, const QString& tabela,
                           const QList<QPair<QString, QVariant>>& condicao) {
  db::Catalogue& cat = dm_.dba.Catalog();
  // Table and column names cannot be bound as parameters, so they go through the catalogue before
  // entering the SQL. The table comes first because the columns are checked against it.
  const QString t = cat.CheckedTable(tabela.trimmed());
  const QString c = cat.CheckedColumn(t, coluna.trimmed());
  db::Query q(nullptr, &dm_.dba);
  q.SQL << QStringLiteral("SELECT ") + c << QStringLiteral(" FROM ") + t;
  QStringList termos;
  // Placeholders are numbered by position, so the same column may appear twice: two pairs on
  // CODEMP and CODUSU give "CODEMP = :P0 AND CODUSU = :P1". The binding loop below must use the
  // same numbering.
  for (int i = 0; i < condicao.size(); ++i)
    termos << QStringLiteral("%1 = :P%2").arg(cat.CheckedColumn(t, condicao.at(i).first.trimmed())).arg(i);
  if (!termos.isEmpty()) q.SQL << QStringLiteral(" WHERE ") + termos.join(QStringLiteral(" AND "));
  for (int i = 0; i < condicao.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i)).SetValue(condicao.at(i).second);
  q.Open();
  // No row and a null value both come back as an empty string, so the caller cannot tell them
  // apart. With several matching rows only the first fetched is used, in no defined order.
  if (q.Eof() || q.Fields(0).IsNull()) return QString();
  const db::Field& f = q.Fields(0);
  // The result is display text: decimals are formatted as currency and dates as dd/MM/yyyy, which
  // drops any time of day.
  switch (f.DataType()) {
    case db::FieldType::Float:
    case db::FieldType::BCD:
      return os::CurrToStr(f.AsFloat());
    case db::FieldType::Date:
    case db::FieldType::DateTime:
      return os::ToQDate(f.AsDateTime()).toString(QStringLiteral("dd/MM/yyyy"));
    default:
      return f.AsString();
  }
}

// Reads only the row with CODUSU = 0, so values stored for a single user are not seen. A missing
// key gives an empty string, and the text is returned untrimmed.
QString tsi::TConsultas::ParamTSDPAR(const QString& chave) {
  CriaDataSets();
  db::Query& q = *queTSDPARString;
  q.Close();
  q.ParamByName(QStringLiteral("Chave")).SetAsString(chave);
  q.Open();
  const QString r = q.Eof() ? QString() : q.Fields(0).AsString();
  q.Close();
  return r;
}

bool tsi::TConsultas::UsaM2NosTitulos() {
  CriaDataSets();
  queTSIPER->Close();
  queTSIPER->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(0);
  queTSIPER->ParamByName(QStringLiteral("PERMISSAO")).SetAsString(QStringLiteral("1230080"));
  // The existence of the row for group 0 and user 0 is the answer; the TIPOACESSO it holds is not
  // looked at.
  return TemLinhas(*queTSIPER);
}

// No attribute of product groups is read through a lookup: every group
// answers as one without it.
int tsi::TConsultas::ValorGrupoProduto(int /*codGrupoProd*/) { return 0; }
