/*
 * Builds the SQL of an asset list from a typed filter, runs it, and looks up where a single asset
 * is. The table returned by Colunas is the common source: the select list, the accepted sort
 * fields and the expressions for a user's conditions are all taken from it. MontaSQL turns a
 * Filtro into statement pieces and binds, and Consulta joins and runs them. The expressions use
 * table aliases such as BEM, SAI, CON and LOC that exist only in the FROM clause MontaSQL writes,
 * so a change to an alias or join has to be made on both sides.
 */
#include "assets/fixed/fichaBens.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"

namespace fichaBens {

// The asset's latest note: the greatest non-zero of its transfer return,
// sale return and transfer out, otherwise its purchase.
const char* kUltimaNota =
    "CASE WHEN COALESCE(BEM.NUNOTADEV, 0) > 0 AND COALESCE(BEM.NUNOTADEV, 0) >= COALESCE(BEM.NUNOTADEVVENDA, 0)"
    " AND COALESCE(BEM.NUNOTADEV, 0) >= COALESCE(BEM.NUNOTASAIDA, 0) THEN BEM.NUNOTADEV"
    " WHEN COALESCE(BEM.NUNOTADEVVENDA, 0) > 0 AND COALESCE(BEM.NUNOTADEVVENDA, 0) >= COALESCE(BEM.NUNOTASAIDA, 0)"
    " THEN BEM.NUNOTADEVVENDA WHEN COALESCE(BEM.NUNOTASAIDA, 0) > 0 THEN BEM.NUNOTASAIDA ELSE BEM.NUNOTA END";

// The write-off note must be greater than each of the three other notes to give 0. With write-off
// 120, transfer out 100 and return 110 the result is 0; a later sale return 130 makes the subquery
// read note 130 instead. MAX reduces the matching items to one value, so the subquery stays
// scalar, and it yields NULL when no item carries the asset. ABS lets the negative line of a
// transfer match the same TCIIBE sequence as its positive line.
QString ExpressaoLocal() {
  // Written off by its latest note: no location; otherwise the location of
  // the latest note's item that carries the asset (on a transfer, its
  // destination line, unless the asset never left).
  return QStringLiteral(
             "CASE WHEN COALESCE(BEM.NUNOTABAIXA, 0) <> 0 AND BEM.NUNOTABAIXA > COALESCE(BEM.NUNOTASAIDA, 0)"
             " AND BEM.NUNOTABAIXA > COALESCE(BEM.NUNOTADEVVENDA, 0) AND BEM.NUNOTABAIXA > COALESCE(BEM.NUNOTADEV, 0)"
             " THEN 0 ELSE (SELECT MAX(ITL.CODLOCALORIG) FROM TGFITE ITL JOIN TCIIBE IBL ON IBL.NUNOTA = ITL.NUNOTA"
             " AND IBL.SEQUENCIA = ABS(ITL.SEQUENCIA) JOIN TGFCAB CBL ON CBL.NUNOTA = ITL.NUNOTA"
             " WHERE IBL.CODPROD = BEM.CODPROD AND IBL.CODBEM = BEM.CODBEM AND ITL.NUNOTA = (%1)"
             " AND (CBL.TIPMOV <> 'T' OR ITL.SEQUENCIA < 0 OR COALESCE(BEM.NUNOTASAIDA, 0) = 0)) END")
      .arg(QLatin1String(kUltimaNota));
}

// Used twice by MontaSQL, as a column and as the join condition of POS, so code and name come from
// the same partner. An asset with a contract but no transfer-out note falls to the contract's
// partner, which is NULL when no contract row was joined.
QString Possuidor() {
  return QStringLiteral(
      "CASE WHEN COALESCE(BEM.NUMCONTRATO, 0) <> 0 AND COALESCE(BEM.NUNOTASAIDA, 0) <> 0 THEN SAI.CODPARC"
      " ELSE CON.CODPARC END");
}

// Reads the asset's balance row with the greatest REFERENCIA, so with January and February
// computed it shows February. The argument is pasted into the SQL as an expression over SAL and
// must come from code, not from user text. An asset without a balance row gives NULL.
QString Saldo(const char* coluna) {
  return QStringLiteral(
             "(SELECT %1 FROM TCISAL SAL WHERE SAL.CODPROD = BEM.CODPROD AND SAL.CODBEM = BEM.CODBEM"
             " AND SAL.REFERENCIA = (SELECT MAX(S2.REFERENCIA) FROM TCISAL S2 WHERE S2.CODPROD = BEM.CODPROD"
             " AND S2.CODBEM = BEM.CODBEM))")
      .arg(QLatin1String(coluna));
}

// The table is built once, on the first call, and the returned reference stays valid for the rest
// of the program. Its order is the order of the select list. The field name becomes the output
// alias, which is also the key of each result row and the name ORDER BY uses.
const std::vector<Coluna>& Colunas() {
  static const std::vector<Coluna> colunas = [] {
    // The defaults mean sortable and independent of the department option; a column that reads LOC
    // or DEP must pass true as its last argument, or it would be selected without its join.
    const auto c = [](const char* campo, const char* rotulo, const QString& expressao, bool ordenavel = true,
                      bool depto = false) {
      return Coluna{QLatin1String(campo), QString::fromUtf8(rotulo), expressao, ordenavel, depto};
    };
    const auto e = [](const char* x) { return QLatin1String(x); };
    return std::vector<Coluna>{
        c("CODBEM", "Código do Bem", e("BEM.CODBEM")),
        c("CODPROD", "Cód.Prod.", e("BEM.CODPROD")),
        c("DESCRPROD", "Produto", e("PRO.DESCRPROD")),
        c("DESCRABREV", "Descr. Abreviada", e("BEM.DESCRABREV")),
        c("NUMCONTRATO", "Contrato", e("BEM.NUMCONTRATO")),
        c("CODPOSSUIDOR", "Cód.Possuidor", QStringLiteral("COALESCE(%1, 0)").arg(Possuidor())),
        c("POSSUIDOR", "Possuidor", e("POS.RAZAOSOCIAL"), false),
        c("NUMNOTAENTRADA", "Nota Entrada", e("BEM.NUMNOTA")),
        c("DTENTRADA", "Dt. Entrada", e("BEM.DTCOMPRA")),
        c("NUMNOTASAIDA", "Nota Saída", e("SAI.NUMNOTA")),
        c("DTSAIDA", "Dt. Saída", e("SAI.DTENTSAI")),
        c("NUMNOTADEV", "Nota Retorno", e("DEV.NUMNOTA")),
        c("DTDEV", "Dt. Retorno", e("DEV.DTENTSAI")),
        c("NUMNOTABAIXA", "Nota Baixa", e("BAI.NUMNOTA")),
        c("DTBAIXA", "Dt. Baixa", e("BAI.DTENTSAI")),
        c("NUMNOTADEVVENDA", "Nota Dev. Venda", e("DVV.NUMNOTA")),
        c("DTDEVVENDA", "Dt. Dev. Venda", e("DVV.DTENTSAI")),
        c("VLRAQUISICAO", "Vlr. Aquisição", e("BEM.VLRAQUISICAO")),
        c("VLRDEP", "Vlr. Depreciável", e("BEM.VLRDEP")),
        c("TOTALDEPRECIADO", "Total Depreciado", Saldo("SAL.TOTALDEP"), false),
        c("SALDOADEPRECIAR", "Saldo a Depreciar", Saldo("SAL.SALDO - SAL.TOTALDEP"), false),
        c("CODLOCAL", "Local", ExpressaoLocal()),
        c("DESCRLOCAL", "Descrição Local",
          QStringLiteral("(SELECT LCL.DESCRLOCAL FROM TGFLOC LCL WHERE LCL.CODLOCAL = (%1))").arg(ExpressaoLocal()), false),
        c("CODDEPTO", "Departamento", e("LOC.CODDEPTO"), true, true),
        c("DESCRDEP", "Descr. Departamento", e("DEP.DESCRDEP"), true, true),
        c("CODEMP", "Empresa", e("LOC.CODEMP"), true, true),
        c("REFERENCIA", "Referência", e("PRO.REFERENCIA")),
        c("CODVOL", "Unidade", e("PRO.CODVOL")),
        c("MARCA", "Marca", e("PRO.MARCA")),
        c("LOCALIZACAO", "Localização", e("PRO.LOCALIZACAO")),
        c("QTDEMB", "Qtd. Embalagem", e("PRO.QTDEMB")),
        c("COMPLDESC", "Complemento", e("PRO.COMPLDESC")),
        c("DESCRBEM", "Descrição do Bem", e("BEM.DESCRBEM"), false),
        c("CODBEMORIG", "Bem Origem", e("BEM.CODBEMORIG")),
        c("CODBEMATUAL", "Montado no Bem", e("BEM.CODBEMATUAL")),
        c("NUNOTASAIDA", "Nro.Único Saída", e("BEM.NUNOTASAIDA")),
        c("NUNOTADEV", "Nro.Único Retorno", e("BEM.NUNOTADEV")),
        c("NUNOTABAIXA", "Nro.Único Baixa", e("BEM.NUNOTABAIXA")),
        c("CODPARC", "Parceiro do Contrato", e("CON.CODPARC")),
        c("NOMEPARC", "Nome do Parceiro", e("PAR.NOMEPARC")),
        c("CGCCPF_RESPONSAVEL", "CNPJ/CPF Responsável", e("PAR.CGC_CPF")),
        c("EQUIPAMENTO", "Equipamento", e("CON.EQUIPAMENTO")),
        c("AMBIENTE", "Ambiente", e("CON.AMBIENTE")),
    };
  }();
  return colunas;
}

// Leaves out the department columns when the option is off, because MontaSQL then omits the joins
// their expressions need.
QHash<QString, QString> Expressoes(bool departamento) {
  QHash<QString, QString> r;
  for (const Coluna& c : Colunas())
    if (departamento || !c.departamento) r.insert(c.campo, c.expressao);
  return r;
}

// Surrounding spaces are dropped, so " 42 " gives 42. An empty text, "12a" or a number too large
// for 64 bits is refused, which is why callers test for an empty filter first.
qint64 Codigo(const QString& texto, const char* rotulo) {
  bool ok = false;
  const qint64 v = texto.trimmed().toLongLong(&ok);
  if (!ok) throw Exception(QStringLiteral("%1 inválido: %2").arg(QLatin1String(rotulo), texto.trimmed()));
  return v;
}

// Returns the statement in pieces that must be joined with white space. Binds are appended next to
// the condition that names them, and what the caller already put in the list is kept.
QStringList MontaSQL(const Filtro& f, const QStringList& condicoesUsuario, conv::Binds& binds) {
  QStringList colunas;
  // This test must match the one that adds the LOC and DEP joins below.
  for (const Coluna& c : Colunas())
    if (f.departamento || !c.departamento) colunas << c.expressao + QStringLiteral(" AS ") + c.campo;
  // The product join is an inner one, so an asset without its product row is not listed. The other
  // joins are outer ones and keep assets that have no contract or no such note.
  QStringList sql{QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")),
                  QStringLiteral("FROM TCIBEM BEM JOIN TGFPRO PRO ON PRO.CODPROD = BEM.CODPROD"),
                  QStringLiteral("LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = COALESCE(BEM.NUMCONTRATO, 0)"),
                  QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CON.CODPARC"),
                  QStringLiteral("LEFT JOIN TGFCAB SAI ON SAI.NUNOTA = BEM.NUNOTASAIDA"),
                  QStringLiteral("LEFT JOIN TGFCAB DEV ON DEV.NUNOTA = BEM.NUNOTADEV"),
                  QStringLiteral("LEFT JOIN TGFCAB BAI ON BAI.NUNOTA = BEM.NUNOTABAIXA"),
                  QStringLiteral("LEFT JOIN TGFCAB DVV ON DVV.NUNOTA = BEM.NUNOTADEVVENDA"),
                  QStringLiteral("LEFT JOIN TGFPAR POS ON POS.CODPARC = ") + Possuidor()};
  if (f.departamento)
    sql << QStringLiteral("LEFT JOIN VCILOCATUAL LOC ON LOC.CODPROD = BEM.CODPROD AND LOC.CODBEM = BEM.CODBEM")
        << QStringLiteral("LEFT JOIN TFPDEP DEP ON DEP.CODDEP = LOC.CODDEPTO");
  sql << QStringLiteral("WHERE BEM.CODBEM <> '<TODOS>'");
  // The parentheses keep an OR among the user's conditions from cancelling the conditions ANDed
  // around them. The pieces are inserted as they come, so they must already carry their own
  // connectors.
  if (!condicoesUsuario.isEmpty()) {
    sql << QStringLiteral("AND (");
    sql << condicoesUsuario;
    sql << QStringLiteral(")");
  }
  if (!f.produto.trimmed().isEmpty()) {
    sql << QStringLiteral("AND BEM.CODPROD = :CODPROD");
    binds << qMakePair(QStringLiteral("CODPROD"), conv::Int(Codigo(f.produto, "Produto")));
  }
  if (!f.possuidor.trimmed().isEmpty()) {
    sql << QStringLiteral("AND SAI.CODPARC = :CODPARC");
    binds << qMakePair(QStringLiteral("CODPARC"), conv::Int(Codigo(f.possuidor, "Possuidor")));
  }
  if (!f.contrato.trimmed().isEmpty()) {
    sql << QStringLiteral("AND BEM.NUMCONTRATO = :NUMCONTRATO");
    binds << qMakePair(QStringLiteral("NUMCONTRATO"), conv::Int(Codigo(f.contrato, "Contrato")));
  }
  if (!f.codBem.isEmpty()) {
    sql << QStringLiteral("AND BEM.CODBEM = :CODBEM");
    binds << qMakePair(QStringLiteral("CODBEM"), conv::Txt(f.codBem));
  }
  // This test is never unknown: a NULL date or note is caught by IS NULL. Its negation below is
  // therefore the exact complement, and no asset drops out of both lists.
  const QString naoBaixado = QStringLiteral("(BEM.DTBAIXA IS NULL AND (BEM.NUNOTABAIXA IS NULL OR BEM.NUNOTABAIXA = 0))");
  QString estado;
  // With both flags the contract does not matter, and 1 = 1 keeps the shape of the condition. With
  // neither, the text stays empty and only the write-off state decides.
  if (f.estoque && f.locado) estado = QStringLiteral("1 = 1");
  else if (f.estoque) estado = QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) = 0");
  else if (f.locado) estado = QStringLiteral("COALESCE(BEM.NUMCONTRATO, 0) <> 0");
  // Written-off assets are added to the chosen states, not intersected with them. In stock plus
  // written off gives contract 0 OR written off; in stock alone gives contract 0 AND not written
  // off. With no state chosen the list holds either only written-off assets or only the others.
  if (!estado.isEmpty())
    sql << QStringLiteral("AND (") + estado + (f.baixado ? QStringLiteral(" OR NOT ") : QStringLiteral(" AND ")) +
               naoBaixado + QLatin1Char(')');
  else
    sql << (f.baixado ? QStringLiteral("AND NOT ") + naoBaixado : QStringLiteral("AND ") + naoBaixado);
  // The order by a column of the list (its output name); another text sorts
  // by the code.
  QString ordem = f.ordem.trimmed();
  // The space belongs to the match, so a field such as DESCRPROD is not taken for a direction. The
  // five characters removed are the suffix that OrdemPeloTitulo appends.
  const bool desc = ordem.endsWith(QLatin1String(" Desc"), Qt::CaseInsensitive);
  if (desc) ordem.chop(5);
  ordem = ordem.trimmed().toUpper();
  const QHash<QString, QString> expressoes = Expressoes(f.departamento);
  // A sort field cannot be a bind, so only names found among the columns reach the statement. The
  // direction survives the fallback: "CODDEPTO Desc" with departments off becomes CODBEM DESC.
  if (!expressoes.contains(ordem)) ordem = QStringLiteral("CODBEM");
  sql << QStringLiteral("ORDER BY ") + ordem + (desc ? QStringLiteral(" DESC") : QString());
  return sql;
}

QList<QVariantMap> Consulta(TDmTSI& dm, const Filtro& f) {
  conv::Binds p;
  const QStringList sql = MontaSQL(f, {}, p);
  return conv::Linhas(dm.dba, sql.join(QLatin1Char(' ')), p);
}

// From "CODBEM", a click on that field gives "CODBEM Desc"; the next click no longer equals the
// bare name and gives "CODBEM" again. An unknown field is refused like an unsortable one.
QString OrdemPeloTitulo(const QString& ordemAtual, const QString& campo) {
  const QString nome = campo.toUpper();
  bool ordenavel = false;
  for (const Coluna& c : Colunas())
    if (c.campo == nome) ordenavel = c.ordenavel;
  if (!ordenavel) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  return ordemAtual.trimmed().compare(nome, Qt::CaseInsensitive) == 0 ? nome + QStringLiteral(" Desc") : nome;
}

// Looks for the label anywhere in the filter text, ignoring case. "Descr. Departamento" needs no
// test of its own because it contains "Departamento".
void VerificaFiltroDepartamento(const QString& filtro, bool departamento) {
  if (departamento) return;
  for (const Coluna& c : Colunas())
    if ((c.campo == QLatin1String("CODDEPTO") || c.campo == QLatin1String("CODEMP")) &&
        filtro.contains(c.rotulo, Qt::CaseInsensitive))
      throw Exception(QStringLiteral("Para usar \"%1\" no filtro, a opção \"Exibir Departamento\" do botão direito deve "
                                     "estar marcada.")
                          .arg(c.rotulo));
}

// Returns an empty map when the asset does not exist, so callers can tell that from an asset in
// stock.
QVariantMap Destino(TDmTSI& dm, qint64 codProd, const QString& codBem) {
  QVariantMap d = conv::Linha(
      dm.dba,
      QStringLiteral("SELECT COALESCE(BEM.NUMCONTRATO, 0) AS NUMCONTRATO, COALESCE(BEM.NUNOTABAIXA, 0) AS NUNOTABAIXA,"
                     " CON.CODPARC AS CODPARCCONTRATO, PAR.NOMEPARC AS NOMEPARCCONTRATO, SAI.NUMNOTA AS NUMNOTASAIDA,"
                     " SAI.CODPARC AS CODPARCSAIDA, PSA.NOMEPARC AS NOMEPARCSAIDA, CON.EQUIPAMENTO, CON.AMBIENTE"
                     " FROM TCIBEM BEM LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = COALESCE(BEM.NUMCONTRATO, 0)"
                     " LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CON.CODPARC"
                     " LEFT JOIN TGFCAB SAI ON SAI.NUNOTA = BEM.NUNOTASAIDA"
                     " LEFT JOIN TGFPAR PSA ON PSA.CODPARC = SAI.CODPARC"
                     " WHERE BEM.CODPROD = :CODPROD AND BEM.CODBEM = :CODBEM"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}});
  if (d.isEmpty()) return d;
  const bool fora = conv::Inteiro(d, "NUMCONTRATO") != 0;
  if (!fora) {
    // In stock: zeros and empty texts but the contract's partner.
    for (const char* c : {"NUMNOTASAIDA", "CODPARCSAIDA"}) d.insert(QLatin1String(c), 0);
    for (const char* c : {"NOMEPARCSAIDA", "EQUIPAMENTO", "AMBIENTE"}) d.insert(QLatin1String(c), QString());
  } else {
    // Both texts are cut to their first 40 characters.
    for (const char* c : {"EQUIPAMENTO", "AMBIENTE"}) d.insert(QLatin1String(c), conv::Texto(d, c).left(40));
  }
  // The write-off is tested first: an asset with contract 15 and write-off note 300 is "Baixado",
  // not "Locado".
  d.insert(QStringLiteral("ESTADO"), conv::Inteiro(d, "NUNOTABAIXA") != 0 ? QStringLiteral("Baixado")
                                     : fora                              ? QStringLiteral("Locado")
                                                                         : QStringLiteral("Em Estoque"));
  return d;
}

}  // namespace fichaBens
