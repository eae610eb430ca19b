/*
 * Keeps the fixed assets tied to note items: creates them for a purchase item, stamps them on
 * disposal, transfer and return notes, and takes both back. TCIBEM holds the assets, TCIIBE ties
 * them to items and TCILOC records their locations; the public writing methods change these under
 * one db::Transaction and commit as their last database step. Generation writes the first asset
 * itself and then runs TVL_INC_TCIIBE, the routine registered at the end, which returns to
 * GravaBensCompra for the rest. RegistraRotinasBens therefore has to run before that call.
 * Movements use CondicaoDisponivel both to list assets and to check one again before stamping it.
 */
#include "assets/fixed/bensNotaMotor.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Dialect.h"
#include "base/datas.h"
#include "base/rotinas.h"
#include "pricing/frmAvaliador.h"
#include <QRegularExpression>

#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/StoredProc.h"

using num::Decimal;

namespace bensNotaMotor {

// The progress of the generation under way (the routine that makes the rest
// of the assets reports through it).
std::function<void(qint64, qint64)>* progressoAtual = nullptr;

// An asset is identified by product and code together. The callers append their further binds
// after these two, and GravaMedicoes counts on that order when it picks them by position.
conv::Binds Chave(int codProd, const QString& codBem) {
  return {{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}};
}

// The note with its operation type's version.
QVariantMap NotaComTop(TDmTSI& dm, qint64 nuNota) {
  // Operation types are kept in versions, so the join takes the one whose DHALTER the note
  // recorded. A note whose version is not found still comes back, with the TPO columns null.
  // Contract and destination partner become 0 when empty, and the methods below test for 0 alone.
  const QVariantMap n = conv::Linha(
      dm.dba,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.CODEMP, CAB.DTENTSAI, CAB.DTNEG, CAB.STATUSNOTA,"
                     " COALESCE(CAB.NUMCONTRATO, 0) AS NUMCONTRATO, COALESCE(CAB.CODPARCDEST, 0) AS CODPARCDEST,"
                     " TPO.ATUALBEM, TPO.INFCONTRATO, TPO.SOMASUBST"
                     " FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota));
  // Callers can therefore use the row without testing it for empty.
  if (n.isEmpty()) throw Exception(QStringLiteral("Nota não foi encontrada."));
  return n;
}

// The availability of an asset for a note of that kind: the conditions of
// the kind over TCIBEM BEM.
QString CondicaoDisponivel(bens::TipoMovBem tipo, bool validaBem) {
  // Two tests on a stamp column. The first wants no note at all; the second also accepts a note
  // with a lower number, since note numbers stand for the order of events. For note 500 a stamp of
  // 480 passes, while 500 and 510 fail, so an asset already stamped by this note is not offered
  // again.
  const QString nada = QStringLiteral("(BEM.%1 IS NULL OR BEM.%1 = 0)");
  const QString antes = QStringLiteral("(BEM.%1 IS NULL OR BEM.%1 < :NUNOTA)");
  QStringList c{QStringLiteral("BEM.CODPROD = :CODPROD"), QStringLiteral("BEM.CODBEM <> '<TODOS>'")};
  switch (tipo) {
    case bens::TipoMovBem::Baixa:
      // A disposal wants an asset that is still held, under no contract, and not touched by this
      // or a later purchase, outgoing or return note.
      c << QStringLiteral("BEM.DTBAIXA IS NULL") << nada.arg(QStringLiteral("NUNOTABAIXA"))
        << QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) = 0") << antes.arg(QStringLiteral("NUNOTA"))
        << antes.arg(QStringLiteral("NUNOTASAIDA")) << antes.arg(QStringLiteral("NUNOTADEV"));
      break;
    case bens::TipoMovBem::TransfSaida:
      // The asset may be free or already under the note's contract. The placeholder :NUMCONTRATO
      // appears just for the two transfer kinds, so callers have to bind it for these.
      c << QStringLiteral("(COALESCE(BEM.NUMCONTRATO, 0) = :NUMCONTRATO OR COALESCE(BEM.NUMCONTRATO, 0) = 0)")
        << QStringLiteral("BEM.DTBAIXA IS NULL") << nada.arg(QStringLiteral("NUNOTABAIXA"))
        << antes.arg(QStringLiteral("NUNOTA")) << antes.arg(QStringLiteral("NUNOTADEV"));
      // With the check on, an asset that went out must have come back since. Out on 300 and back
      // on 320 passes; back on 320 and out again on 330 fails.
      if (validaBem)
        c << QStringLiteral("(COALESCE(BEM.NUNOTASAIDA, 0) = 0 OR COALESCE(BEM.NUNOTASAIDA, 0) < COALESCE(BEM.NUNOTADEV, 0))");
      break;
    case bens::TipoMovBem::TransfDevol:
      // The contract must be exactly the note's, with 0 for an internal transfer, and the asset
      // must have gone out on an earlier note.
      c << QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) = :NUMCONTRATO") << QStringLiteral("BEM.DTBAIXA IS NULL")
        << nada.arg(QStringLiteral("NUNOTABAIXA")) << antes.arg(QStringLiteral("NUNOTA"))
        << antes.arg(QStringLiteral("NUNOTADEVVENDA"))
        << QStringLiteral("BEM.NUNOTASAIDA IS NOT NULL AND BEM.NUNOTASAIDA < :NUNOTA");
      // The mirror of the outgoing test: returned on 320 and out again on 330 passes, while out on
      // 330 and returned on 340 fails, because there is nothing left to return.
      if (validaBem)
        c << QStringLiteral("(COALESCE(BEM.NUNOTADEV, 0) = 0 OR COALESCE(BEM.NUNOTADEV, 0) < COALESCE(BEM.NUNOTASAIDA, 0))");
      break;
    case bens::TipoMovBem::DevolucaoVenda:
      // The reverse of the other kinds: the asset must have been disposed of, by a numbered note
      // that comes before this one.
      c << QStringLiteral("BEM.DTBAIXA IS NOT NULL") << QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) = 0")
        << antes.arg(QStringLiteral("NUNOTA"))
        << QStringLiteral("BEM.NUNOTABAIXA IS NOT NULL AND BEM.NUNOTABAIXA <> 0 AND BEM.NUNOTABAIXA < :NUNOTA");
      break;
  }
  return c.join(QStringLiteral(" AND "));
}

// The column of TCIBEM that a note of that kind stamps.
QString ColunaCarimbo(bens::TipoMovBem tipo) {
  // The name is put into the SQL text and not bound, so it has to stay one of these fixed column
  // names. GravaMovimentoBens uses it both to stamp and to take the stamp back.
  switch (tipo) {
    case bens::TipoMovBem::Baixa: return QStringLiteral("NUNOTABAIXA");
    case bens::TipoMovBem::TransfSaida: return QStringLiteral("NUNOTASAIDA");
    case bens::TipoMovBem::TransfDevol: return QStringLiteral("NUNOTADEV");
    case bens::TipoMovBem::DevolucaoVenda: return QStringLiteral("NUNOTADEVVENDA");
  }
  return {};
}

// The operation-type letters of the notes that stamp that column.
QString LetrasCarimbo(bens::TipoMovBem tipo) {
  // The quotes belong to the text, which goes straight into an IN list. A disposal has two
  // letters, so both have to be searched for the previous note. These groups must match the
  // columns of ColunaCarimbo, or a stamp would go back to a note of another kind.
  switch (tipo) {
    case bens::TipoMovBem::Baixa: return QStringLiteral("'B', '1'");
    case bens::TipoMovBem::TransfSaida: return QStringLiteral("'T'");
    case bens::TipoMovBem::TransfDevol: return QStringLiteral("'D'");
    case bens::TipoMovBem::DevolucaoVenda: return QStringLiteral("'E'");
  }
  return {};
}

}  // namespace bensNotaMotor

namespace bens {

// An empty text passes, and blanks inside it are accepted. A line break at either end is left out
// of the blank test, so that it gets the message naming the character and its position. Positions
// count from 1: a line feed after "AB" is reported at 3.
void ValidaTextoCodigo(const QString& rotulo, const QString& texto) {
  if (texto.isEmpty()) return;
  if (texto.front().isSpace() && texto.front() != QLatin1Char('\n') && texto.front() != QLatin1Char('\r'))
    throw Exception(rotulo + QStringLiteral(" possui Espaço em Branco no início."));
  if (texto.back().isSpace() && texto.back() != QLatin1Char('\n') && texto.back() != QLatin1Char('\r'))
    throw Exception(rotulo + QStringLiteral(" possui Espaço em Branco no final."));
  const int lf = texto.indexOf(QLatin1Char('\n'));
  if (lf >= 0)
    throw Exception(rotulo + QStringLiteral(" possui caracter inválido (%1) na posição %2.").arg(QStringLiteral("Line Feed")).arg(lf + 1));
  const int cr = texto.indexOf(QLatin1Char('\r'));
  if (cr >= 0)
    throw Exception(rotulo + QStringLiteral(" possui caracter inválido (%1) na posição %2.").arg(QStringLiteral("Enter")).arg(cr + 1));
}

TBensNotaMotor::TBensNotaMotor(TDmTSI& dm) : dm_(dm) {}

// Fields without a type are left out, and the order is ORDEM first and the title among equals.
QList<CampoEstrutura> CamposEstrutura(TDmTSI& dm, int codProd) {
  QList<CampoEstrutura> r;
  for (const QVariantMap& l : conv::Linhas(dm.dba,
                                           QStringLiteral("SELECT TITULO, TIPO, TAMANHO, LISTA FROM TCIEST WHERE CODPROD = :CODPROD"
                                                          " AND TIPO IS NOT NULL ORDER BY ORDEM, TITULO"),
                                           {{QStringLiteral("CODPROD"), conv::Int(codProd)}})) {
    CampoEstrutura c;
    c.titulo = conv::Texto(l, "TITULO");
    c.tipo = conv::Texto(l, "TIPO");
    c.tamanho = static_cast<int>(conv::Inteiro(l, "TAMANHO"));
    // One choice per line, with either kind of line end. Empty lines are dropped before trimming,
    // so a line of blanks still gives an empty choice.
    for (const QString& v : conv::TextoBruto(l, "LISTA").split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts))
      c.lista << v.trimmed();
    r << c;
  }
  return r;
}

// Writes one title=value line per field in the order given, the form that CarregaCamposDoTexto
// reads back. A title must hold no equals sign and a value no line break, since the reader splits
// there.
QString TextoDosCampos(const QList<QPair<QString, QString>>& valores) {
  QStringList linhas;
  for (const auto& v : valores) linhas << v.first + QLatin1Char('=') + v.second;
  return linhas.join(QStringLiteral("\r\n"));
}

// Just the first equals sign splits the line, so "Cor=a=b" gives the title Cor with the value
// "a=b". Lines with no equals sign or no title are skipped, and a title that occurs twice keeps
// its last value.
QHash<QString, QString> CarregaCamposDoTexto(const QString& texto) {
  QHash<QString, QString> r;
  for (const QString& l : texto.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts)) {
    const int igual = l.indexOf(QLatin1Char('='));
    if (igual > 0) r.insert(l.left(igual), l.mid(igual + 1));
  }
  return r;
}

// Works in two steps: the note's indices come first, from its header, and then the item's unit
// value and unit ICMS are computed with them. Both results are for one unit, not for the item.
void TBensNotaMotor::ValoresUnitarios(qint64 nuNota, int sequencia, Decimal& valor, Decimal& icms) {
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  // Neutral starting values: factors of 1 and no freight.
  double indiceTotal = 1, indiceICMS = 1, indiceFrete = 0;
  CalculaIndicesNota(dm_, cab, indiceTotal, indiceICMS, conv::Texto(nota, "SOMASUBST"), indiceFrete);
  db::Query ite(nullptr, &dm_.dba);
  ite.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  ite.Open();
  double unitario = 0, icmsUnit = 0;
  CalculaValorUnitarioItem(dm_, ite, unitario, icmsUnit, indiceFrete, indiceICMS, indiceTotal);
  valor = Decimal::De(unitario);
  icms = Decimal::De(icmsUnit);
  // With this parameter on, the acquisition value leaves the taxes out. ICMS is already per unit,
  // but IPI is the whole item's and is divided by the quantity; a quantity of 0 takes no IPI off.
  // Unit 110, ICMS 18 and IPI 20 over 10 pieces give 110 - 18 - 2 = 90.
  if (dm_.ParamLogico(QStringLiteral("VLRAQUISSEMIMP")) == QLatin1String("S")) {
    const Decimal qtd = Decimal::De(ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat());
    const Decimal ipi = Decimal::De(ite.FieldByName(QStringLiteral("VLRIPI")).AsFloat());
    valor = valor - icms - (qtd.Zero() ? Decimal() : ipi / qtd);
  }
}

// Adds to the assets the item already has, so it can be called in turns: generation calls it once
// for the first asset and once more, through the routine, for the rest. An invalid start date
// falls back to the note's entry date, and an invalid end date is stored as null.
void TBensNotaMotor::GravaBensCompra(qint64 nuNota, int sequencia, int codProd, const QList<NovoBem>& novos,
                                     QDate dtInicioDep, QDate dtFimDep) {
  if (novos.isEmpty()) return;
  db::Transaction transacao(dm_.dba);
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const QDate entSai = conv::DiaDe(nota.value(QStringLiteral("DTENTSAI")));
  // The entry date feeds the purchase date, the default start of depreciation, the first location
  // and the first CIAP month, so nothing is written without it.
  if (!entSai.isValid())
    throw Exception(QStringLiteral("\"Data de Ent./Saída\" da nota deve ser informada para o cálculo do CIAP."));
  const bool confirmada = conv::Texto(nota, "STATUSNOTA") == QLatin1String("L");
  const QVariantMap item = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT ITE.QTDNEG, PRO.TEMCIAP FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  // The cast cuts a fraction off: 2.7 counts as 2 assets when the last one of the item is looked
  // for.
  const qint64 qtdItem = static_cast<qint64>(conv::Numero(item, "QTDNEG"));
  Decimal unitario, icms;
  ValoresUnitarios(nuNota, sequencia, unitario, icms);
  const Decimal valorBem = unitario.Arredonda(2);
  // An asset worth less than this is stored without depreciation, and so is any asset of a note
  // that is not confirmed. A value equal to the minimum does depreciate.
  const Decimal minimo = Decimal::De(dm_.ParamDecimal(QStringLiteral("VLRMINAQUDEP")));
  const int mesesCiap = static_cast<int>(dm_.ParamInteiro(QStringLiteral("QTDMESESCIAP")));
  // Needs both the product's flag and some ICMS on the unit. The CIAP columns are filled only if
  // the note is confirmed too; otherwise they go in as nulls.
  const bool ciap = conv::Texto(item, "TEMCIAP") == QLatin1String("S") && icms > Decimal();
  const conv::Binds doItem{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                           {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                           {QStringLiteral("CODPROD"), conv::Int(codProd)}};
  // New assets are numbered after the highest order in use, which can be above the count below
  // once assets have been removed.
  qint64 ordem = dm_.dba
                     .SelectValue(QStringLiteral("SELECT COALESCE(MAX(ORDEM), 0) FROM TCIIBE WHERE NUNOTA = :NUNOTA"
                                                 " AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                                  doItem)
                     .toLongLong();
  // Counted before the loop, so inside it jaTem + i + 1 is the place of the current asset in the
  // item.
  const qint64 jaTem = dm_.dba
                           .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIIBE WHERE NUNOTA = :NUNOTA"
                                                       " AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                                        doItem)
                           .toLongLong();
  const QDateTime entrada(entSai, QTime(0, 0));
  for (int i = 0; i < novos.size(); ++i) {
    const NovoBem& b = novos.at(i);
    ValidaTextoCodigo(QStringLiteral("Código do Bem"), b.codBem);
    // Three pieces at 33.333 round to 33.33 each. The third gets 99.999 - 66.66 = 33.339, rounded
    // to 33.34, and the three add up to 100.00. An item of one piece has nothing left over and
    // keeps the rounded value.
    Decimal valor = valorBem;
    // The asset that completes the item takes what the rounded unit values
    // left of the item's value.
    if (jaTem + i + 1 == qtdItem && qtdItem > 1)
      valor = (unitario * Decimal::Inteiro(qtdItem) - valorBem * Decimal::Inteiro(qtdItem - 1)).Arredonda(2);
    conv::Binds p = bensNotaMotor::Chave(codProd, b.codBem);
    p << qMakePair(QStringLiteral("DESCRBEM"), conv::Txt(b.descricao))
      << qMakePair(QStringLiteral("DESCRABREV"), conv::Txt(b.descrAbrev))
      << qMakePair(QStringLiteral("DTCOMPRA"), conv::Dia(entSai))
      << qMakePair(QStringLiteral("DTINICIODEP"), conv::Dia(dtInicioDep.isValid() ? dtInicioDep : entSai))
      << qMakePair(QStringLiteral("DTFIMDEP"), db::BoundValue{dtFimDep.isValid() ? QVariant(dtFimDep) : QVariant(), db::FieldType::Date})
      << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota))
      << qMakePair(QStringLiteral("NUMNOTA"), conv::Int(conv::Inteiro(nota, "NUMNOTA")))
      << qMakePair(QStringLiteral("VALOR"), conv::NumDe(valor))
      << qMakePair(QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(nota, "CODEMP")))
      << qMakePair(QStringLiteral("TEMDEP"), conv::Txt(!confirmada || valor < minimo ? QStringLiteral("N") : QStringLiteral("S")));
    const bool comCiap = ciap && confirmada;
    // CIAP counts whole months, so an entry on the 17th starts on the 1st of the same month.
    const QDate iniCiap = QDate(entSai.year(), entSai.month(), 1);
    const TDateTime fimCiap = PrimeiroDiaAposMeses(mesesCiap, os::FromQDate(iniCiap));
    // The nulls carry their field type, so a column left empty is still bound as a date, float or
    // integer.
    p << qMakePair(QStringLiteral("DTINI"), db::BoundValue{comCiap ? QVariant(iniCiap) : QVariant(), db::FieldType::Date})
      << qMakePair(QStringLiteral("DTFIM"), db::BoundValue{comCiap && fimCiap > 0 ? QVariant(os::ToQDate(fimCiap)) : QVariant(), db::FieldType::Date})
      << qMakePair(QStringLiteral("ICMS"), db::BoundValue{comCiap ? QVariant(icms.Valor()) : QVariant(), db::FieldType::Float})
      << qMakePair(QStringLiteral("MESES"), db::BoundValue{comCiap ? QVariant(mesesCiap) : QVariant(), db::FieldType::Integer});
    // The same value goes to VLRDEP and VLRAQUISICAO, while VLRSALDO starts at 0. Contract 0 is
    // what CondicaoDisponivel takes as free.
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TCIBEM (CODPROD, CODBEM, DESCRBEM, DESCRABREV, DTCOMPRA, DTINICIODEP, DTFIMDEP, NUNOTA,"
                       " NUMNOTA, VLRDEP, VLRAQUISICAO, VLRSALDO, NUMCONTRATO, CODEMP, DTINIREFCIAP, DTFIMREFCIAP,"
                       " VLRICMSCIAP, QTDMESESCIAP, TEMDEPRECIACAO) VALUES (:CODPROD, :CODBEM, :DESCRBEM, :DESCRABREV,"
                       " :DTCOMPRA, :DTINICIODEP, :DTFIMDEP, :NUNOTA, :NUMNOTA, :VALOR, :VALOR, 0, 0, :CODEMP, :DTINI,"
                       " :DTFIM, :ICMS, :MESES, :TEMDEP)"),
        p);
    conv::Binds pi = doItem;
    pi << qMakePair(QStringLiteral("CODBEM"), conv::Txt(b.codBem)) << qMakePair(QStringLiteral("ORDEM"), conv::Int(++ordem));
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM)"
                                   " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CODBEM, :ORDEM)"),
                    pi);
    // The entry is at midnight of the note's date. InsereLocalizacao moves it on by minutes if the
    // asset already has an entry at that time.
    InsereLocalizacao(nuNota, sequencia, codProd, b.codBem, b.codDepto, entrada, conv::Inteiro(nota, "CODEMP"));
    // Both are tested: the pointer is null outside a generation, and the function it points to may
    // be empty. The count includes the assets the item had before, so with one there the first of
    // this call reports 2.
    if (bensNotaMotor::progressoAtual && *bensNotaMotor::progressoAtual)
      (*bensNotaMotor::progressoAtual)(jaTem + i + 1, qtdItem);
  }
  transacao.Commit();
}

// Changes the two descriptions and nothing else of the entries given. One asset that fails the
// test keeps the whole list from being committed.
void TBensNotaMotor::AlteraDescricoesBens(qint64 nuNota, int sequencia, int codProd, const QList<NovoBem>& alterados) {
  if (alterados.isEmpty()) return;
  db::Transaction transacao(dm_.dba);
  for (const NovoBem& b : alterados) {
    conv::Binds p = bensNotaMotor::Chave(codProd, b.codBem);
    p << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota)) << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia))
      << qMakePair(QStringLiteral("DESCRBEM"), conv::Txt(b.descricao))
      << qMakePair(QStringLiteral("DESCRABREV"), conv::Txt(b.descrAbrev));
    // The EXISTS ties the asset to this very item. An asset of another item or note changes no
    // row, and the count of 0 becomes the error below.
    const qint64 n = dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TCIBEM SET DESCRBEM = :DESCRBEM, DESCRABREV = :DESCRABREV WHERE CODPROD = :CODPROD"
                       " AND CODBEM = :CODBEM AND EXISTS (SELECT 1 FROM TCIIBE IBE WHERE IBE.NUNOTA = :NUNOTA"
                       " AND IBE.SEQUENCIA = :SEQUENCIA AND IBE.CODPROD = TCIBEM.CODPROD AND IBE.CODBEM = TCIBEM.CODBEM)"),
        p);
    if (n == 0) throw Exception(QStringLiteral("O Bem %1 não pertence a este item da nota.").arg(b.codBem));
  }
  transacao.Commit();
}

// Takes assets of a purchase item back completely. One refused asset throws before Commit, so the
// others in the list are not committed as removed either.
void TBensNotaMotor::ExcluiBensCompra(qint64 nuNota, int sequencia, int codProd, const QStringList& codigos) {
  db::Transaction transacao(dm_.dba);
  for (const QString& codBem : codigos) {
    conv::Binds p = bensNotaMotor::Chave(codProd, codBem);
    p << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota));
    // Only notes with a higher number block the removal. The entry in the purchase note itself
    // does not count, since it is about to be deleted.
    if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIIBE WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                           " AND NUNOTA > :NUNOTA"),
                            p)
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Bem não pode ser excluido porque já está em outra nota."));
    conv::Binds pi = p;
    pi << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia));
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                   " AND CODPROD = :CODPROD AND CODBEM = :CODBEM"),
                    pi);
    // The rows that refer to the asset go first and the asset last.
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCILOC WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND CODBEM = :CODBEM"), p);
    // The note in the condition restricts this to an asset created by this purchase; one that came
    // from another note stays.
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIBEM WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND NUNOTA = :NUNOTA"), p);
  }
  transacao.Commit();
}

// A preview: the counter is read but not moved, so another generation can take the number first.
// The numbers are really claimed in GeraBensAutomaticamente. A last code of 41 shows 0000042.
QString TBensNotaMotor::ProximoCodigoSequencial() {
  const qint64 ultimo =
      dm_.dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'CODBEMSEQ' AND CODEMP = 1")).toLongLong();
  return IntToStrZero(ultimo + 1, 7);
}

// Note 1234 with product 56 proposes 00001234-000056.
QString TBensNotaMotor::IniciaisPropostas(qint64 nuNota, int codProd) {
  return IntToStrZero(nuNota, 8) + QLatin1Char('-') + IntToStrZero(codProd, 6);
}

// Creates just the assets the item still lacks and returns their codes in order; an item that is
// already full gives an empty list. The count, the claim on the numbers, the first asset and the
// routine share one transaction, so a failure at any step commits none of them.
QStringList TBensNotaMotor::GeraBensAutomaticamente(qint64 nuNota, int sequencia, int codProd, Numeracao modo,
                                                    const QString& iniciais, qint64 codDepto) {
  // The limit of 10 also keeps the widest number, 10 + 3 digits in the sequential mode, well
  // inside 64 bits.
  const qint64 digitos = dm_.ParamInteiro(QStringLiteral("QTDDIGGERBEM"));
  if (digitos < 1 || digitos > 10)
    throw Exception(QStringLiteral("Parâmetro QTDDIGGERBEM não está configurado corretamente.\nOs valores válidos são de 1 a 10"));
  // The text is checked trimmed, as it is used below, so blanks around it are accepted; a line
  // break inside it is refused.
  if (modo == Numeracao::InicialSequencia) ValidaTextoCodigo(QStringLiteral("Inicial - Sequência:"), iniciais.trimmed());
  const conv::Binds doItem{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                           {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                           {QStringLiteral("CODPROD"), conv::Int(codProd)}};
  const qint64 qtdItem = static_cast<qint64>(
      dm_.dba.SelectValue(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), doItem)
          .toDouble());
  // Called before the transaction opens, so whatever the hook does does not run while the counter
  // row is locked.
  if (AntesDeNumerar) AntesDeNumerar();
  db::Transaction transacao(dm_.dba);
  const qint64 linhas = dm_.dba
                            .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIIBE WHERE NUNOTA = :NUNOTA"
                                                        " AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                                         doItem)
                            .toLongLong();
  // An item of 5 pieces with 2 assets lacks 3. A result of 0 or less leaves at once, before any
  // number is claimed.
  const qint64 faltam = qtdItem - linhas;
  if (faltam <= 0) {
    transacao.Commit();
    return {};
  }
  QString prefixo;
  int largura = 0;
  qint64 primeiro = 0;
  if (modo == Numeracao::InicialSequencia) {
    // The numbers restart for each item in this mode, and the initials have to tell the items
    // apart. With 3 digits, initials ABC and 2 assets present, the next code is ABC-003.
    prefixo = iniciais.trimmed() + QLatin1Char('-');
    largura = static_cast<int>(digitos);
    primeiro = linhas + 1;
  } else {
    // These codes have no prefix and share one counter among all items, hence the three extra
    // digits.
    largura = static_cast<int>(digitos) + 3;
    // The numbers are claimed on the counter row: the update locks it until
    // this transaction ends, so a second generation takes the numbers after.
    const int mudou = dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ULTCOD + :QTD"
                                                     " WHERE ARQUIVO = 'CODBEMSEQ' AND CODEMP = 1"),
                                      {{QStringLiteral("QTD"), conv::Int(faltam)}});
    // With no counter row yet, one is created as if it had already been raised, so the read below
    // works the same way in both cases.
    if (mudou == 0) {
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, AUTOMATICO, ULTCOD)"
                                     " VALUES ('CODBEMSEQ', 1, ' ', 0, 'S', :QTD)"),
                      {{QStringLiteral("QTD"), conv::Int(faltam)}});
    }
    // The counter already stands at the last number claimed. From 40 with 5 missing it reads 45,
    // and 45 - 5 + 1 = 41 is the first: the codes are 41 to 45.
    primeiro = dm_.dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'CODBEMSEQ' AND CODEMP = 1"))
                   .toLongLong() - faltam + 1;
  }
  // As many nines as the code has digits: a width of 3 gives 999. The last number is tested, not
  // the first, because a longer one would no longer fit the width. The test comes before any asset
  // is written, and the claim on the counter is not committed.
  qint64 limite = 0;
  for (int i = 0; i < largura; ++i) limite = limite * 10 + 9;
  if (primeiro + faltam - 1 > limite)
    throw Exception(QStringLiteral("A sequência inicial mais a quantidade de bens à gerar ultrapassa o limite de %1.")
                        .arg(os::FormatFloat(QStringLiteral("#,###,###"), static_cast<double>(limite))));
  const QString primeiroCodigo = prefixo + IntToStrZero(primeiro, largura);
  // The routine receives only a connection and parameters, so the progress callback reaches it
  // through this shared pointer. The destructor clears it on a throw as well, or it would outlive
  // this call. It is set to null and not to an earlier value, so generations must not be nested.
  struct Informa {
    explicit Informa(std::function<void(qint64, qint64)>* p) { bensNotaMotor::progressoAtual = p; }
    ~Informa() { bensNotaMotor::progressoAtual = nullptr; }
  } informa(&Progresso);
  // The first asset takes the normal path and is the model for the others: the routine looks it up
  // and copies its depreciation dates.
  GravaBensCompra(nuNota, sequencia, codProd, {NovoBem{primeiroCodigo, {}, {}, codDepto}});
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  db::StoredProc proc(nullptr, &dm_.dba);
  proc.StoredProcName = QStringLiteral("TVL_INC_TCIIBE");
  proc.Params.CreateParam(QStringLiteral("P_NUNOTA")).SetAsInteger(nuNota);
  proc.Params.CreateParam(QStringLiteral("P_SEQUENCIA")).SetAsInteger(sequencia);
  proc.Params.CreateParam(QStringLiteral("P_CODPROD")).SetAsInteger(codProd);
  proc.Params.CreateParam(QStringLiteral("P_CODBEM")).SetAsString(primeiroCodigo);
  proc.Params.CreateParam(QStringLiteral("P_INICIAISBEM")).SetAsString(prefixo);
  // This is the number of the first asset, which exists by now. The routine starts one after it,
  // while P_QTDLINHAS still counts the first one.
  proc.Params.CreateParam(QStringLiteral("P_SEQINICIAL")).SetAsInteger(primeiro);
  proc.Params.CreateParam(QStringLiteral("P_QTDLINHAS")).SetAsInteger(faltam);
  // IncluiBensGerados uses only the length of this text, as the width of the numbers.
  proc.Params.CreateParam(QStringLiteral("P_MASCARA")).SetAsString(QString(largura, QLatin1Char('0')));
  proc.Params.CreateParam(QStringLiteral("P_CODUSU")).SetAsInteger(dm_.CodUsuLogado);
  proc.Params.CreateParam(QStringLiteral("P_CODEMP")).SetAsInteger(conv::Inteiro(nota, "CODEMP"));
  proc.Params.CreateParam(QStringLiteral("P_CODDEPTO")).SetAsInteger(codDepto);
  proc.Params.CreateParam(QStringLiteral("P_DTENTRADA")).SetAsDateTime(os::FromQDate(conv::DiaDe(nota.value(QStringLiteral("DTENTSAI")))));
  // The message is put in context and thrown on. Commit is not reached, so the first asset and the
  // claimed numbers are not committed.
  try {
    proc.ExecProc();
  } catch (const Exception& e) {
    throw Exception(QStringLiteral("Não foi possível gerar todos os códigos.\n\rErro: ") + e.Message());
  }
  transacao.Commit();
  QStringList codigos;
  // Built by the same rule as the first code above and the others in IncluiBensGerados; the three
  // have to change together, or the list would name codes that were not created.
  for (qint64 i = 0; i < faltam; ++i) codigos << prefixo + IntToStrZero(primeiro + i, largura);
  return codigos;
}

// True means that rows were removed. False covers both cases without a change: nothing to remove,
// or the question answered with no. A missing question function counts as no.
bool TBensNotaMotor::VerificaIntegridade(qint64 nuNota, const std::function<bool(const QString&)>& pergunta) {
  // An asset link belongs to an item only if note, sequence and product all agree, so an item
  // whose product was changed leaves its old links behind. The DELETE below repeats this condition
  // without the alias, and both must stay equal.
  const QString orfaos = QStringLiteral(
      " FROM TCIIBE IBE WHERE IBE.NUNOTA = :NUNOTA AND NOT EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = IBE.NUNOTA"
      " AND ITE.SEQUENCIA = IBE.SEQUENCIA AND ITE.CODPROD = IBE.CODPROD)");
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1)") + orfaos, conv::Nota(nuNota)).toLongLong() == 0) return false;
  if (!pergunta || !pergunta(QStringLiteral("Existem bens informados com este número de nota para produtos que não pertencem "
                                            "a esta nota fiscal.\n\rEsses bens serão eliminados!")))
    return false;
  // Only this removal: a savepoint inside the caller's open work, never a
  // commit of it.
  db::Transaction transacao(dm_.dba);
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIIBE WHERE NUNOTA = :NUNOTA AND NOT EXISTS (SELECT 1 FROM TGFITE ITE"
                                 " WHERE ITE.NUNOTA = TCIIBE.NUNOTA AND ITE.SEQUENCIA = TCIIBE.SEQUENCIA"
                                 " AND ITE.CODPROD = TCIIBE.CODPROD)"),
                  conv::Nota(nuNota));
  transacao.Commit();
  return true;
}

// Checks the note's header before assets are chosen; it returns quietly when the kind and the
// contract fit together.
void TBensNotaMotor::VerificaAbertura(TipoMovBem tipo, qint64 nuNota) {
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const qint64 contrato = conv::Inteiro(nota, "NUMCONTRATO");
  if (tipo == TipoMovBem::Baixa || tipo == TipoMovBem::DevolucaoVenda) {
    if (contrato != 0) throw Exception(QStringLiteral("Contrato da nota deve ser igual a zero."));
    return;
  }
  // N forbids a contract and S demands one; with any other value both are accepted.
  const QString inf = conv::Texto(nota, "INFCONTRATO");
  if (contrato != 0 && inf == QLatin1String("N"))
    throw Exception(QStringLiteral("A TOP não permite informar o Número do Contrato."));
  if (contrato == 0 && inf == QLatin1String("S"))
    throw Exception(QStringLiteral("A TOP exige que o Número do Contrato seja informado."));
  // An outgoing transfer without a contract is an internal one, so it cannot name a partner to
  // receive it.
  if (tipo == TipoMovBem::TransfSaida && contrato == 0 && conv::Inteiro(nota, "CODPARCDEST") != 0)
    throw Exception(QStringLiteral("Transferência Interna não pode ter Parceiro Destinatário."));
}

QStringList TBensNotaMotor::BensDisponiveis(TipoMovBem tipo, qint64 nuNota, int codProd) {
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  // The comparison with the other movements stays on unless the parameter says N.
  const bool valida = dm_.ParamLogico(QStringLiteral("VALBEMTRANSFRET")) != QLatin1String("N");
  conv::Binds p{{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  // Bound just for the kinds whose condition names it.
  if (tipo == TipoMovBem::TransfSaida || tipo == TipoMovBem::TransfDevol)
    p << qMakePair(QStringLiteral("NUMCONTRATO"), conv::Int(conv::Inteiro(nota, "NUMCONTRATO")));
  QStringList r;
  for (const QVariant& v : dm_.dba.SelectColumn(QStringLiteral("SELECT BEM.CODBEM FROM TCIBEM BEM WHERE ") +
                                                    bensNotaMotor::CondicaoDisponivel(tipo, valida) +
                                                    QStringLiteral(" ORDER BY BEM.CODBEM"),
                                                p))
    r << v.toString();
  return r;
}

// The test of BensDisponiveis for a single asset. An unknown code counts as not available.
// GravaMovimentoBens calls it after locking the row, so that the answer still holds when the stamp
// is written.
bool TBensNotaMotor::BemDisponivel(TipoMovBem tipo, qint64 nuNota, int codProd, const QString& codBem) {
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const bool valida = dm_.ParamLogico(QStringLiteral("VALBEMTRANSFRET")) != QLatin1String("N");
  conv::Binds p{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                {QStringLiteral("CODBEM"), conv::Txt(codBem)}};
  if (tipo == TipoMovBem::TransfSaida || tipo == TipoMovBem::TransfDevol)
    p << qMakePair(QStringLiteral("NUMCONTRATO"), conv::Int(conv::Inteiro(nota, "NUMCONTRATO")));
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIBEM BEM WHERE BEM.CODBEM = :CODBEM AND ") +
                              bensNotaMotor::CondicaoDisponivel(tipo, valida),
                          p)
             .toLongLong() > 0;
}

// Inclusions come first, then removals, then the linked parts and the readings, all under one
// Commit. A refusal anywhere throws out of the method before that, so no part of the list is
// committed.
void TBensNotaMotor::GravaMovimentoBens(TipoMovBem tipo, qint64 nuNota, int sequencia, int codProd,
                                        const QStringList& incluidos, const QStringList& excluidos,
                                        const QList<Medicao>& medicoes) {
  db::Transaction transacao(dm_.dba);
  const bool pecas = ModoPecasVinculadas(tipo);
  // Checked for the whole list before the first write: a part that sits in an equipment may not
  // move on its own while parts follow their equipment.
  if (pecas)
    for (const QString& codBem : incluidos) ValidaBemVinculado(codProd, codBem);
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const qint64 contrato = conv::Inteiro(nota, "NUMCONTRATO");
  const QString coluna = bensNotaMotor::ColunaCarimbo(tipo);
  const QDateTime entrada(conv::DiaDe(nota.value(QStringLiteral("DTENTSAI"))), QTime(0, 0));
  // Counted over the whole item here and raised before each use, so the first asset of an empty
  // item gets order 1.
  qint64 ordem = dm_.dba
                     .SelectValue(QStringLiteral("SELECT COALESCE(MAX(ORDEM), 0) FROM TCIIBE WHERE NUNOTA = :NUNOTA"
                                                 " AND SEQUENCIA = :SEQUENCIA"),
                                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                   {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}})
                     .toLongLong();
  for (const QString& codBem : incluidos) {
    conv::Binds p = bensNotaMotor::Chave(codProd, codBem);
    p << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota));
    // The asset's row is locked and its state read again: an asset another
    // note took meanwhile is refused.
    dm_.dba.SelectValue(QStringLiteral("SELECT CODBEM FROM TCIBEM WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM") +
                            dm_.dba.GetDialect().RowLockSql(),
                        p);
    if (!BemDisponivel(tipo, nuNota, codProd, codBem))
      throw Exception(QStringLiteral("O Bem %1 não está disponível para o produto %2").arg(codBem).arg(codProd));
    // The stamp rule once more, inside the UPDATE itself: a stamp with the same or a higher note
    // number is not overwritten.
    const QString depoisDe = QStringLiteral("(%1 IS NULL OR %1 < :NUNOTA)").arg(coluna);
    switch (tipo) {
      case TipoMovBem::Baixa:
      case TipoMovBem::DevolucaoVenda:
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET %1 = :NUNOTA WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND ")
                                .arg(coluna) + depoisDe,
                        p);
        break;
      case TipoMovBem::TransfSaida: {
        conv::Binds ps = p;
        // An internal transfer has contract 0, so the asset stays free of a contract and carries
        // just the stamp.
        ps << qMakePair(QStringLiteral("NUMCONTRATO"), conv::Int(contrato));
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET NUMCONTRATO = :NUMCONTRATO, NUNOTASAIDA = :NUNOTA"
                                       " WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND COALESCE(NUMCONTRATO, 0) = 0 AND ") +
                            depoisDe,
                        ps);
        break;
      }
      case TipoMovBem::TransfDevol:
        // Every return is stamped (an internal transfer too); the contract
        // is cleared only where the asset was out under one.
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET NUNOTADEV = :NUNOTA, NUMCONTRATO = 0"
                                       " WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND ") + depoisDe,
                        p);
        break;
    }
    conv::Binds pi = p;
    pi << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia)) << qMakePair(QStringLiteral("ORDEM"), conv::Int(++ordem));
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM)"
                                   " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CODBEM, :ORDEM)"),
                    pi);
    // The movement keeps the asset in its present department. It has to be read before
    // InsereLocalizacao adds the new entry.
    const qint64 depto = dm_.dba
                             .SelectValue(QStringLiteral("SELECT CODDEPTO FROM VCILOCATUAL WHERE CODPROD = :CODPROD"
                                                         " AND CODBEM = :CODBEM"),
                                          p)
                             .toLongLong();
    InsereLocalizacao(nuNota, sequencia, codProd, codBem, depto, entrada, conv::Inteiro(nota, "CODEMP"));
  }
  // Undoes an inclusion in reverse: first the link and the location go, then the stamp and the
  // contract on the asset are put back.
  for (const QString& codBem : excluidos) {
    conv::Binds p = bensNotaMotor::Chave(codProd, codBem);
    p << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota)) << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia));
    // An asset that moved on to a note with a higher number cannot be taken out of this one, or
    // the later movement would lose the step it builds on.
    if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIIBE WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                           " AND NUNOTA > :NUNOTA"),
                            p)
            .toLongLong() > 0)
      throw Exception(QStringLiteral("Bem não pode ser excluido porque já está em outra nota."));
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                   " AND CODPROD = :CODPROD AND CODBEM = :CODBEM"),
                    p);
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCILOC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                   " AND CODPROD = :CODPROD AND CODBEM = :CODBEM"),
                    p);
    // The stamp goes back to the latest note of that kind that still
    // carries the asset (none: empty).
    const QVariant anterior = dm_.dba.SelectValue(
        QStringLiteral("SELECT MAX(IBE.NUNOTA) FROM TCIIBE IBE JOIN TGFCAB CAB ON CAB.NUNOTA = IBE.NUNOTA"
                       " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                       " WHERE IBE.CODPROD = :CODPROD AND IBE.CODBEM = :CODBEM AND TPO.ATUALBEM IN (%1)")
            .arg(bensNotaMotor::LetrasCarimbo(tipo)),
        bensNotaMotor::Chave(codProd, codBem));
    // The link of this item is already deleted, so the search no longer finds it. An asset with
    // outgoing notes 300 and 450 goes back to 300 when 450 is undone; with no earlier note a typed
    // null is bound.
    conv::Binds pc = bensNotaMotor::Chave(codProd, codBem);
    pc << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota))
       << qMakePair(QStringLiteral("ANTERIOR"), db::BoundValue{conv::Nulo(anterior) ? QVariant() : anterior, db::FieldType::Integer});
    // Undoing an outgoing transfer frees the asset from the contract. Undoing a return puts the
    // note's contract back, because the return had cleared it; for an internal transfer there is
    // none to restore.
    QString extra;
    if (tipo == TipoMovBem::TransfSaida) extra = QStringLiteral(", NUMCONTRATO = 0");
    if (tipo == TipoMovBem::TransfDevol && contrato != 0) extra = QStringLiteral(", NUMCONTRATO = %1").arg(contrato);
    // Only an asset that still carries this note's stamp is changed. If another note has stamped
    // the column since, stamp and contract stay as they are.
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET %1 = :ANTERIOR%2 WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                   " AND %1 = :NUNOTA")
                        .arg(coluna, extra),
                    pc);
  }
  // After the loops on purpose: the parts take their department from the location just written for
  // the equipment.
  if (pecas) {
    IncluiPecasVinculadas(nuNota, sequencia, codProd, incluidos);
    ExcluiPecasVinculadas(nuNota, sequencia, codProd, excluidos);
  }
  // Readings sent for a note or product without metering are passed over, without an error.
  if (!medicoes.isEmpty() && ModoMedicao(tipo, nuNota, codProd)) GravaMedicoes(tipo, nuNota, codProd, medicoes);
  transacao.Commit();
}

// The value N switches the mode on, not off. Returns of a sale do not use it.
bool TBensNotaMotor::ModoPecasVinculadas(TipoMovBem tipo) {
  return tipo != TipoMovBem::DevolucaoVenda && dm_.ParamLogico(QStringLiteral("CONSPECAVINC")) == QLatin1String("N");
}

// Returns quietly for an asset that is in no equipment. An empty CODPRODATUAL means that the
// equipment has the same product as the part, so the message falls back to that code.
void TBensNotaMotor::ValidaBemVinculado(int codProd, const QString& codBem) {
  const QVariantMap r = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT CODBEMATUAL, COALESCE(CODPRODATUAL, CODPROD) AS CODPRODATUAL FROM TCIBEM"
                     " WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND CODBEMATUAL IS NOT NULL AND CODBEMATUAL <> ''"),
      bensNotaMotor::Chave(codProd, codBem));
  if (r.isEmpty()) return;
  throw Exception(QStringLiteral("Inclusão não permitida.\r\nO bem \"%1\" do produto \"%2\" está vinculado ao\r\nbem \"%3\" do produto \"%4\".")
                      .arg(codBem)
                      .arg(codProd)
                      .arg(conv::TextoBruto(r, "CODBEMATUAL"))
                      .arg(conv::Inteiro(r, "CODPRODATUAL")));
}

// Each part gets an item of its own in the same note, a TGFVAR row leading back to the equipment's
// item, an asset link and a location. The location of the equipment must already exist, since its
// department is read from there.
void TBensNotaMotor::IncluiPecasVinculadas(qint64 nuNota, int sequencia, int codProd, const QStringList& equipamentos) {
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const QDateTime entrada(conv::DiaDe(nota.value(QStringLiteral("DTENTSAI"))), QTime(0, 0));
  const QVariantMap item = conv::Linha(dm_.dba, QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}});
  // A transfer note keeps a second row for each item under the negative sequence, the receiving
  // side: item 3 has its counterpart at -3.
  const bool transferencia =
      dm_.dba.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toString().trimmed() ==
      QLatin1String("T");
  const QVariantMap destino = transferencia
                                  ? conv::Linha(dm_.dba,
                                                QStringLiteral("SELECT CODLOCALORIG, CONTROLE FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                               " AND SEQUENCIA = :SEQUENCIA"),
                                                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                                 {QStringLiteral("SEQUENCIA"), conv::Int(-sequencia)}})
                                  : QVariantMap();
  for (const QString& equipamento : equipamentos) {
    // Read from this note's own location row, so the parts enter the same department as their
    // equipment.
    const qint64 depto = dm_.dba.SelectValue(QStringLiteral("SELECT CODDEPTO FROM TCILOC WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"
                                                            " AND CODBEM = :CODBEM"),
                                             {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                              {QStringLiteral("CODPROD"), conv::Int(codProd)},
                                              {QStringLiteral("CODBEM"), conv::Txt(equipamento)}})
                             .toLongLong();
    // Parts that have been disposed of stay behind. A part without a product for its equipment is
    // taken to belong to one of this product.
    for (const QVariantMap& peca : conv::Linhas(
             dm_.dba,
             QStringLiteral("SELECT CODPROD, CODBEM FROM TCIBEM WHERE CODBEMATUAL = :CODBEM"
                            " AND COALESCE(CODPRODATUAL, :CODPROD) = :CODPROD AND DTBAIXA IS NULL ORDER BY CODPROD, CODBEM"),
             bensNotaMotor::Chave(codProd, equipamento))) {
      const int prodPeca = static_cast<int>(conv::Inteiro(peca, "CODPROD"));
      const QString bemPeca = conv::TextoBruto(peca, "CODBEM");
      conv::Binds pl = bensNotaMotor::Chave(prodPeca, bemPeca);
      pl << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota)) << qMakePair(QStringLiteral("ORIG"), conv::Int(sequencia));
      // A part that already has an item derived from this equipment item is skipped, so calling
      // the method again adds no second one.
      if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFVAR VAR JOIN TCIIBE IBE ON IBE.NUNOTA = VAR.NUNOTA"
                                             " AND IBE.SEQUENCIA = VAR.SEQUENCIA WHERE VAR.NUNOTA = :NUNOTA"
                                             " AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :ORIG"
                                             " AND IBE.CODPROD = :CODPROD AND IBE.CODBEM = :CODBEM"),
                              pl)
              .toLongLong() > 0)
        continue;
      // Counted among the positive sequences and read again for each part, so that every part gets
      // the next free one: after items 1, 2 and 5 comes 6.
      const qint64 nova = dm_.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                             " AND SEQUENCIA > 0"),
                                              conv::Nota(nuNota))
                              .toLongLong();
      // The equipment's item copied; its values and cost are not the
      // part's: they go to 0 (the note's totals, taxes and volumes do not
      // change with them), and the unit is the part's own.
      const QVariant unidadePeca = dm_.dba.SelectValue(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                                       {{QStringLiteral("CODPROD"), conv::Int(prodPeca)}});
      // The column list comes from the row that was read, not from fixed names, so a column added
      // to TGFITE is copied without a change here.
      QStringList colunas, marcas;
      conv::Binds pi;
      for (auto it = item.cbegin(); it != item.cend(); ++it) {
        const QString c = it.key().toUpper();
        // The tests run in this order and the first match wins; a column that matches none keeps
        // the equipment's value. Amounts that are null stay null and are not turned into 0.
        QVariant v = it.value();
        if (c == QLatin1String("SEQUENCIA")) v = nova;
        else if (c == QLatin1String("CODPROD")) v = prodPeca;
        else if (c == QLatin1String("QTDNEG")) v = 1;
        else if (c == QLatin1String("USOPROD")) v = QStringLiteral("D");
        else if (c.startsWith(QLatin1String("VLR")) || c.startsWith(QLatin1String("BASE")) || c == QLatin1String("PERCDESC") ||
                 c == QLatin1String("CUSTO") || c.startsWith(QLatin1String("PRECOBASE")))
          v = v.isNull() ? v : QVariant(0.0);
        else if (c == QLatin1String("CODVOL") && !conv::Nulo(unidadePeca))
          v = unidadePeca;
        colunas << c;
        marcas << QLatin1Char(':') + c;
        // Each column name doubles as its placeholder, which keeps the two lists and the binds in
        // step.
        pi << qMakePair(c, db::BoundValue{v, db::FieldType::Unknown});
      }
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (%1) VALUES (%2)").arg(colunas.join(QLatin1String(", ")), marcas.join(QLatin1String(", "))),
                      pi);
      // Gives the receiving row the place and control of the equipment's receiving row. If
      // equipment item 3 gets its part at 6, row -6 takes them from row -3.
      if (transferencia && !destino.isEmpty())
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = :LOCAL, CONTROLE = :CONTROLE WHERE NUNOTA = :NUNOTA"
                                       " AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("LOCAL"), conv::Int(conv::Inteiro(destino, "CODLOCALORIG"))},
                         {QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(conv::TextoBruto(destino, "CONTROLE")))},
                         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                         {QStringLiteral("SEQUENCIA"), conv::Int(-nova)}});
      // Origin and target are in the same note. ExcluiPecasVinculadas and the duplicate test above
      // find the part's item by this row.
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA)"
                                     " VALUES (:NUNOTA, :SEQ, :NUNOTA, :ORIG, 0, :STATUS)"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                       {QStringLiteral("SEQ"), conv::Int(nova)},
                       {QStringLiteral("ORIG"), conv::Int(sequencia)},
                       {QStringLiteral("STATUS"), conv::Txt(conv::TextoBruto(item, "STATUSNOTA"))}});
      // The item holds this single part, so the order is simply 1.
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM) VALUES (:NUNOTA, :SEQ,"
                                     " :CODPROD, :CODBEM, 1)"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                       {QStringLiteral("SEQ"), conv::Int(nova)},
                       {QStringLiteral("CODPROD"), conv::Int(prodPeca)},
                       {QStringLiteral("CODBEM"), conv::Txt(bemPeca)}});
      InsereLocalizacao(nuNota, static_cast<int>(nova), prodPeca, bemPeca, depto, entrada, conv::Inteiro(nota, "CODEMP"));
    }
  }
}

// Finds the parts by the link to their equipment as it stands now, then their items in this note
// through TGFVAR. A part moved out of the equipment or disposed of in the meantime is not found.
void TBensNotaMotor::ExcluiPecasVinculadas(qint64 nuNota, int sequencia, int codProd, const QStringList& equipamentos) {
  for (const QString& equipamento : equipamentos) {
    for (const QVariantMap& peca : conv::Linhas(
             dm_.dba,
             QStringLiteral("SELECT CODPROD, CODBEM FROM TCIBEM WHERE CODBEMATUAL = :CODBEM"
                            " AND COALESCE(CODPRODATUAL, :CODPROD) = :CODPROD AND DTBAIXA IS NULL"),
             bensNotaMotor::Chave(codProd, equipamento))) {
      conv::Binds pl = bensNotaMotor::Chave(static_cast<int>(conv::Inteiro(peca, "CODPROD")), conv::TextoBruto(peca, "CODBEM"));
      pl << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota)) << qMakePair(QStringLiteral("ORIG"), conv::Int(sequencia));
      for (const QVariant& seq : dm_.dba.SelectColumn(
               QStringLiteral("SELECT VAR.SEQUENCIA FROM TGFVAR VAR JOIN TCIIBE IBE ON IBE.NUNOTA = VAR.NUNOTA"
                              " AND IBE.SEQUENCIA = VAR.SEQUENCIA WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA"
                              " AND VAR.SEQUENCIAORIG = :ORIG AND IBE.CODPROD = :CODPROD AND IBE.CODBEM = :CODBEM"),
               pl)) {
        const conv::Binds ps{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(seq.toLongLong())}};
        // The rows that depend on the item go first and the item last.
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), ps);
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCILOC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), ps);
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), ps);
        dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), ps);
      }
    }
  }
}

// Metering needs three things: a transfer, a contract on the note and the product's flag. The kind
// is tested first, so the other movements cost no query.
bool TBensNotaMotor::ModoMedicao(TipoMovBem tipo, qint64 nuNota, int codProd) {
  if (tipo != TipoMovBem::TransfSaida && tipo != TipoMovBem::TransfDevol) return false;
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  if (conv::Inteiro(nota, "NUMCONTRATO") == 0) return false;
  return dm_.dba.SelectValue(QStringLiteral("SELECT TEMMEDICAO FROM TGFPRO WHERE CODPROD = :CODPROD"),
                             {{QStringLiteral("CODPROD"), conv::Int(codProd)}})
             .toString()
             .trimmed() == QLatin1String("S");
}

// Going out, the initial reading, monthly minimum and daily maximum may be 0, but the price must
// be above it. Coming back, just the final reading counts. Other kinds pass unchecked.
void TBensNotaMotor::ValidaMedicao(TipoMovBem tipo, const Medicao& m) {
  // Builds the exception and leaves the throwing to the caller.
  const auto informado = [](const QString& rotulo) {
    return Exception(QStringLiteral("Campo \"%1\" deve ser informado.").arg(rotulo));
  };
  if (tipo == TipoMovBem::TransfSaida) {
    if (m.medInicio < num::Decimal())
      throw Exception(QStringLiteral("Campo \"Horímetro Inicial\" deve ser maior ou igual a zero."));
    if (m.precoMedicao <= num::Decimal()) throw Exception(QStringLiteral("Campo \"Preço por Hora\" deve ser maior que zero."));
    if (m.minMensal < num::Decimal()) throw Exception(QStringLiteral("Campo \"Mínimo Mensal\" deve ser maior ou igual a zero."));
    if (m.maxDia < num::Decimal()) throw Exception(QStringLiteral("Campo \"Máximo por Dia\" deve ser maior ou igual a zero."));
  } else if (tipo == TipoMovBem::TransfDevol) {
    // A reading that was left out and a reading of 0 get different messages, which is why the flag
    // is tested before the value.
    if (!m.temMedFim) throw informado(QStringLiteral("Horímetro Final"));
    if (m.medFim <= num::Decimal()) throw Exception(QStringLiteral("Campo \"Horímetro Final\" deve ser maior que zero."));
  }
}

// Gives at most one reading per asset, keyed by its code. Going out, these are the readings of the
// note's own date and contract; coming back, the latest one under the contract. Other kinds get an
// empty result without a query.
QHash<QString, Medicao> TBensNotaMotor::LeMedicoes(TipoMovBem tipo, qint64 nuNota, int codProd) {
  QHash<QString, Medicao> lidas;
  if (tipo != TipoMovBem::TransfSaida && tipo != TipoMovBem::TransfDevol) return lidas;
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  conv::Binds p{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                {QStringLiteral("CONTRATO"), conv::Int(conv::Inteiro(nota, "NUMCONTRATO"))}};
  QString sql = QStringLiteral(
      "SELECT CODBEM, MEDINICIO, MEDFIM, PRECOMEDICAO, MINMENSAL, MAXDIA FROM TCSBME WHERE CODPROD = :CODPROD"
      " AND NUMCONTRATO = :CONTRATO");
  if (tipo == TipoMovBem::TransfSaida) {
    const QDate dtNeg = conv::DiaDe(nota.value(QStringLiteral("DTNEG")));
    // The same pair that GravaMedicoes writes: the note's date and the first day of its month, so
    // the 17th looks under the 1st.
    p << qMakePair(QStringLiteral("INICIO"), conv::Dia(dtNeg))
      << qMakePair(QStringLiteral("REF"), conv::Dia(QDate(dtNeg.year(), dtNeg.month(), 1)));
    sql += QStringLiteral(" AND DTINICIO = :INICIO AND REFERENCIA = :REF ORDER BY CODBEM, DHALTER");
  } else {
    sql += QStringLiteral(" ORDER BY CODBEM, REFERENCIA DESC, DTINICIO DESC");
  }
  // The first row of each asset in that order.
  for (const QVariantMap& l : conv::Linhas(dm_.dba, sql, p)) {
    const QString codBem = conv::TextoBruto(l, "CODBEM");
    // The order of the query makes the first row the wanted one, so later rows of the same asset
    // are ignored.
    if (lidas.contains(codBem)) continue;
    Medicao m;
    m.codBem = codBem;
    m.medInicio = conv::Quantia(l.value(QStringLiteral("MEDINICIO")));
    // Kept apart from the value, so that a reading still open can be told from a final one of 0.
    m.temMedFim = !conv::Nulo(l.value(QStringLiteral("MEDFIM")));
    m.medFim = conv::Quantia(l.value(QStringLiteral("MEDFIM")));
    m.precoMedicao = conv::Quantia(l.value(QStringLiteral("PRECOMEDICAO")));
    m.minMensal = conv::Quantia(l.value(QStringLiteral("MINMENSAL")));
    m.maxDia = conv::Quantia(l.value(QStringLiteral("MAXDIA")));
    lidas.insert(codBem, m);
  }
  return lidas;
}

// Opens no transaction of its own and relies on the one of GravaMovimentoBens. Each reading is
// validated just before it is written, so a bad one can follow others already sent; the throw
// keeps the caller from committing them.
void TBensNotaMotor::GravaMedicoes(TipoMovBem tipo, qint64 nuNota, int codProd, const QList<Medicao>& medicoes) {
  const QVariantMap nota = bensNotaMotor::NotaComTop(dm_, nuNota);
  const qint64 contrato = conv::Inteiro(nota, "NUMCONTRATO");
  const QDate dtNeg = conv::DiaDe(nota.value(QStringLiteral("DTNEG")));
  for (const Medicao& m : medicoes) {
    ValidaMedicao(tipo, m);
    conv::Binds p = bensNotaMotor::Chave(codProd, m.codBem);
    // The contract has to stay the first bind after the key: the query for the latest reading
    // below takes the first three by position.
    p << qMakePair(QStringLiteral("CONTRATO"), conv::Int(contrato)) << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado))
      << qMakePair(QStringLiteral("DH"), conv::DataHora(dm_.DataHoraServidor()));
    if (tipo == TipoMovBem::TransfSaida) {
      p << qMakePair(QStringLiteral("INICIO"), conv::Dia(dtNeg)) << qMakePair(QStringLiteral("REF"), conv::Dia(QDate(dtNeg.year(), dtNeg.month(), 1)))
        << qMakePair(QStringLiteral("MEDINICIO"), conv::NumDe(m.medInicio)) << qMakePair(QStringLiteral("PRECO"), conv::NumDe(m.precoMedicao))
        << qMakePair(QStringLiteral("MIN"), conv::NumDe(m.minMensal)) << qMakePair(QStringLiteral("MAX"), conv::NumDe(m.maxDia));
      // MEDFIM is not in the list and stays empty, which LeMedicoes reports as a reading without
      // an end until the return fills it.
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCSBME (CODPROD, CODBEM, NUMCONTRATO, DTINICIO, REFERENCIA, MEDINICIO, PRECOMEDICAO,"
                                     " MINMENSAL, MAXDIA, CODUSU, DHALTER) VALUES (:CODPROD, :CODBEM, :CONTRATO, :INICIO, :REF,"
                                     " :MEDINICIO, :PRECO, :MIN, :MAX, :CODUSU, :DH)"),
                      p);
      continue;
    }
    // The return closes the asset's latest reading under the contract; a
    // final reading below its initial one is refused.
    const QVariantMap ultima = conv::Linha(
        dm_.dba,
        QStringLiteral("SELECT DTINICIO, REFERENCIA, MEDINICIO FROM TCSBME WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                       " AND NUMCONTRATO = :CONTRATO ORDER BY REFERENCIA DESC, DTINICIO DESC"),
        {p[0], p[1], p[2]});
    // An asset with no reading under this contract has nothing to close, so its final reading is
    // passed over and the loop goes on.
    if (ultima.isEmpty()) continue;
    // An equal reading is accepted: the equipment came back unused.
    if (m.medFim < conv::Quantia(ultima.value(QStringLiteral("MEDINICIO"))))
      throw Exception(QStringLiteral("Campo \"Horímetro Final\" deve ser maior ou igual ao \"Horímetro Inicial\"."));
    // Date and month are taken from the row just found and not from the return note, which may be
    // of another month, so the update hits exactly that row.
    p << qMakePair(QStringLiteral("MEDFIM"), conv::NumDe(m.medFim))
      << qMakePair(QStringLiteral("INICIO"), db::BoundValue{ultima.value(QStringLiteral("DTINICIO")), db::FieldType::Date})
      << qMakePair(QStringLiteral("REF"), db::BoundValue{ultima.value(QStringLiteral("REFERENCIA")), db::FieldType::Date});
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TCSBME SET MEDFIM = :MEDFIM, CODUSU = :CODUSU, DHALTER = :DH WHERE CODPROD = :CODPROD"
                                   " AND CODBEM = :CODBEM AND NUMCONTRATO = :CONTRATO AND DTINICIO = :INICIO AND REFERENCIA = :REF"),
                    p);
  }
}

// Entries of one asset must differ in time, and several notes can share a date. A clash is
// therefore answered with a later minute and not with an error. Only a key violation is retried;
// another error leaves at once.
void TBensNotaMotor::InsereLocalizacao(qint64 nuNota, int sequencia, int codProd, const QString& codBem,
                                       qint64 codDepto, const QDateTime& entrada, qint64 codEmp) {
  QDateTime quando = entrada;
  // 1440 is the number of minutes in a day, so a day with an entry in each minute still ends the
  // search.
  for (int tentativa = 0; tentativa < 1440; ++tentativa) {
    conv::Binds p = bensNotaMotor::Chave(codProd, codBem);
    p << qMakePair(QStringLiteral("DTENTRADA"), conv::DataHora(quando))
      << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado))
      << qMakePair(QStringLiteral("CODEMP"), conv::Int(codEmp))
      << qMakePair(QStringLiteral("CODDEPTO"), conv::Int(codDepto))
      << qMakePair(QStringLiteral("NUNOTA"), conv::Int(nuNota))
      << qMakePair(QStringLiteral("SEQUENCIA"), conv::Int(sequencia));
    // The attempt has a transaction of its own inside the caller's, so a clash undoes just this
    // insert and the work done before it stays usable.
    try {
      db::Transaction tentativaLocal(dm_.dba);
      dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCILOC (CODPROD, CODBEM, DTENTRADA, CODUSU, CODEMP, CODDEPTO, NUNOTA,"
                                     " SEQUENCIA) VALUES (:CODPROD, :CODBEM, :DTENTRADA, :CODUSU, :CODEMP, :CODDEPTO,"
                                     " :NUNOTA, :SEQUENCIA)"),
                      p);
      tentativaLocal.Commit();
      return;
    } catch (const db::EKeyViolation&) {
      // The asset entered a location at that very minute: the latest entry
      // of that day plus a minute.
      const QVariant ultima = dm_.dba.SelectValue(
          QStringLiteral("SELECT MAX(DTENTRADA) FROM TCILOC WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                         " AND DTENTRADA >= :INI AND DTENTRADA < :FIM"),
          {{QStringLiteral("CODPROD"), conv::Int(codProd)},
           {QStringLiteral("CODBEM"), conv::Txt(codBem)},
           {QStringLiteral("INI"), conv::DataHora(QDateTime(entrada.date(), QTime(0, 0)))},
           {QStringLiteral("FIM"), conv::DataHora(QDateTime(entrada.date().addDays(1), QTime(0, 0)))}});
      const QDateTime u = ultima.toDateTime();
      // Goes straight behind the latest entry instead of trying each minute: with entries at 00:00
      // and 00:05 the second attempt is at 00:06. If the latest is not after the time just tried,
      // one minute is added to that time, so the search always moves on.
      quando = (u.isValid() && u > quando ? u : quando).addSecs(60);
    }
  }
  throw Exception(QStringLiteral("Não foi possível gravar a localização do bem ") + codBem);
}

}  // namespace bens

namespace bensNotaMotor {

// The routine that creates the rest of a generated item's assets, like the
// first one (its values, dates and location): codes from the initials and
// the numbers after P_SEQINICIAL in the width of P_MASCARA.
void IncluiBensGerados(db::Connection& c, db::Params& p) {
  // Runs inside the transaction of GeraBensAutomaticamente, before its Commit. The connection
  // given must therefore see the open work, or the first asset would not be found.
  TDmTSI& dm = DmTSI();
  const qint64 nuNota = p.ParamByName(QStringLiteral("P_NUNOTA")).AsInteger();
  const int sequencia = static_cast<int>(p.ParamByName(QStringLiteral("P_SEQUENCIA")).AsInteger());
  const int codProd = static_cast<int>(p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger());
  const QString primeiro = p.ParamByName(QStringLiteral("P_CODBEM")).AsString();
  const QString prefixo = p.ParamByName(QStringLiteral("P_INICIAISBEM")).AsString();
  const qint64 inicio = p.ParamByName(QStringLiteral("P_SEQINICIAL")).AsInteger();
  const qint64 linhas = p.ParamByName(QStringLiteral("P_QTDLINHAS")).AsInteger();
  // The number of characters is the width; the characters themselves are not used.
  const int largura = p.ParamByName(QStringLiteral("P_MASCARA")).AsString().size();
  const qint64 depto = p.ParamByName(QStringLiteral("P_CODDEPTO")).AsInteger();
  const QVariantMap modelo = conv::Linha(
      c, QStringLiteral("SELECT * FROM TCIBEM WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"), Chave(codProd, primeiro));
  if (modelo.isEmpty()) throw Exception(QStringLiteral("Bem ") + primeiro + QStringLiteral(" não encontrado."));
  QList<bens::NovoBem> novos;
  // Starts at 1 because the number at 0 is the first asset. From 41 with 5 lines it makes 42 to
  // 45. A single line gives an empty list, and GravaBensCompra returns without writing.
  for (qint64 i = 1; i < linhas; ++i) novos.append(bens::NovoBem{prefixo + IntToStrZero(inicio + i, largura), {}, {}, depto});
  // Just the depreciation dates come from the model. Value, CIAP and order are worked out again,
  // with the first asset already counted, so the last one still takes the rounding difference.
  bens::TBensNotaMotor(dm).GravaBensCompra(nuNota, sequencia, codProd, novos,
                                           conv::DiaDe(modelo.value(QStringLiteral("DTINICIODEP"))),
                                           conv::DiaDe(modelo.value(QStringLiteral("DTFIMDEP"))));
}

}  // namespace bensNotaMotor

namespace bens {
// The name has to match the StoredProcName set in GeraBensAutomaticamente, which calls the routine
// by it.
void RegistraRotinasBens() { db::RegisterRoutine(QStringLiteral("TVL_INC_TCIIBE"), bensNotaMotor::IncluiBensGerados); }
}  // namespace bens
