/*
 * Decodes the columns of a stored report definition and builds pieces of the SQL around it.
 * LeDefinicaoRelatorio loads the row and splits its memo columns into lines, but leaves RESUMO and
 * PARAMSGEN as text for the readers here to interpret when asked. Those readers work on plain
 * strings without a database, and absent keys come back as empty, 0 or false instead of raising an
 * error.
 */
#include "base/report/defRelatorio.h"

#include <QRegularExpression>

#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

bool ResumoTemOpcao(const QString& resumo, QChar letra) { return resumo.contains(letra); }

// Counts the unbroken run from "1" and stops at 4. A text holding 1, 2 and 4 gives 2, because the
// missing 3 ends the run.
int NiveisQuebra(const QString& resumo) {
  int n = 0;
  while (n < 4 && ResumoTemOpcao(resumo, QChar(u'1' + n))) ++n;
  return n;
}

// The first line with the key wins, and lines without "=" are skipped. Only the first "="
// separates, so "PathLogomarca=a=b" yields "a=b".
QString ValorParamsGen(const QString& paramsGen, const QString& chave) {
  for (const QString& linha : paramsGen.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    const int igual = linha.indexOf(QLatin1Char('='));
    if (igual < 0) continue;
    if (linha.left(igual).trimmed().compare(chave, Qt::CaseInsensitive) == 0) return linha.mid(igual + 1).trimmed();
  }
  return QString();
}

bool ParamsGenBool(const QString& paramsGen, const QString& chave) {
  return TextoToBool(ValorParamsGen(paramsGen, chave));
}

int ParamsGenInt(const QString& paramsGen, const QString& chave) {
  return TextoToInt(ValorParamsGen(paramsGen, chave));
}

// Each value scans the whole text again, so the order of the lines does not matter and unknown
// keys are ignored.
TParamsGen LeParamsGen(const QString& p) {
  TParamsGen r;
  r.MargemSuperior = ParamsGenInt(p, QStringLiteral("MargemSuperior"));
  r.MargemInferior = ParamsGenInt(p, QStringLiteral("MargemInferior"));
  r.MargemEsquerda = ParamsGenInt(p, QStringLiteral("MargemEsquerda"));
  r.MargemDireita = ParamsGenInt(p, QStringLiteral("MargemDireita"));
  r.QtdLinhas = ParamsGenInt(p, QStringLiteral("QtdLinhas"));
  // The keys are numbered from 1 and the array from 0: SaltaPagina1 lands in SaltaPagina[0].
  for (int i = 0; i < 4; ++i) r.SaltaPagina[i] = ParamsGenBool(p, QStringLiteral("SaltaPagina%1").arg(i + 1));
  r.ImprimirLogomarca = ParamsGenBool(p, QStringLiteral("ImprimirLogomarca"));
  r.PathLogomarca = ValorParamsGen(p, QStringLiteral("PathLogomarca"));
  r.AmpliadoLogomarca = ParamsGenBool(p, QStringLiteral("AmpliadoLogomarca"));
  r.AlturaLogomarca = ParamsGenInt(p, QStringLiteral("AlturaLogomarca"));
  r.LarguraLogomarca = ParamsGenInt(p, QStringLiteral("LarguraLogomarca"));
  r.DistanciaLogomarca = ParamsGenInt(p, QStringLiteral("DistanciaLogomarca"));
  // This key carries a "chk" prefix that the field name lacks.
  r.FrenteVerso = ParamsGenBool(p, QStringLiteral("chkFrenteVerso"));
  return r;
}

QString TMascaraCampo::Expressao(const QString& conjunto, const QString& rotulo) const {
  QString e = Padrao;
  const int i = e.indexOf(QLatin1String("%s"));
  // Only the first "%s" is replaced. The pattern "Extenso(%s)" with the set "Dados" and the label
  // "VALOR" gives "Extenso(Dados.VALOR)"; a pattern without "%s" is returned as it stands.
  if (i >= 0) e.replace(i, 2, conjunto + QLatin1Char('.') + rotulo);
  return e;
}

// The order of the tests decides the kind. "@" is looked for before a leading "&", so a mask with
// both is an expression, and the field type matters only when the mask is empty.
TMascaraCampo LeMascara(const QString& mascara, const QString& tipoCampo) {
  TMascaraCampo m;
  if (mascara == QLatin1String("&GrupoProduto") || mascara == QLatin1String("&Local")) {
    m.tipo = TMascaraCampo::Tipo::Hierarquia;
    m.Hierarquia = mascara.mid(1);
  } else if (mascara.contains(QLatin1Char('@'))) {
    const int a = mascara.indexOf(QLatin1Char('@'));
    m.tipo = TMascaraCampo::Tipo::Expressao;
    m.Mascara = mascara.left(a);
    // "0.00@Extenso(%s)" splits into the mask "0.00" and the pattern "Extenso(%s)". At most 60
    // characters of the pattern are kept, and the search for "Extenso" below sees only those.
    m.Padrao = mascara.mid(a + 1, 60);
    m.Cresce = m.Padrao.contains(QLatin1String("Extenso"));
    m.OcultaNaGrade = true;
  } else if (mascara.startsWith(QLatin1Char('&'))) {
    m.tipo = TMascaraCampo::Tipo::Hierarquia;
    m.Hierarquia = mascara.mid(1);
  } else if (!mascara.isEmpty()) {
    m.tipo = TMascaraCampo::Tipo::Simples;
    m.Mascara = mascara;
  } else if (tipoCampo == QLatin1String("$")) {
    m.tipo = TMascaraCampo::Tipo::Simples;
    // The currency sign stands in quotes so that the mask takes it as literal text: "R$" gives 'R$
    // '###, ###, ###, ##0.00.
    m.Mascara = QLatin1Char('\'') + os::Regional().CurrencyString + QStringLiteral(" '###, ###, ###, ##0.00");
  }
  return m;
}

// Trimming only decides whether a line is blank; the lines kept retain their own leading and
// trailing spaces.
QStringList LinhasMemo(const QString& texto) {
  QStringList r;
  for (const QString& l : texto.split(QRegularExpression(QStringLiteral("\r?\n"))))
    if (!l.trimmed().isEmpty()) r << l;
  return r;
}

QStringList CamposOrdem(const QString& ordem) {
  const QStringList campos = LinhasMemo(ordem);
  // Blank lines are already gone, so they do not count towards the sixteen.
  if (campos.size() > 16)
    throw Exception(QStringLiteral("O banco de dados não aceita mais de dezesseis campos para ordenação."));
  return campos;
}

// Levels count the lines that are left after blank ones are dropped: with "A", a blank line and
// "B", level 2 is "B".
QString CampoQuebra(const QString& ordem, int nivel) {
  const QStringList campos = LinhasMemo(ordem);
  return nivel >= 1 && nivel <= campos.size() ? campos.at(nivel - 1).trimmed() : QString();
}

bool OrientacaoRetrato(const QString& orientacao) {
  return orientacao == QLatin1String("Retrato") || orientacao == QLatin1String("Vertical");
}

bool GraficoModeloDocumento(const QString& grafic) { return grafic.contains(QLatin1String("TprReport")); }

// With distinct and a limit of 10 in the TOP form the line reads "SELECT  DISTINCT TOP 10 ",
// ending in a blank so that the column list can follow directly.
QString LinhaSelectRelatorio(bool distinct, int qtdLinhas, bool aceitaLimite, bool formaTop) {
  QString l = QStringLiteral("SELECT ");
  if (distinct) l += QStringLiteral(" DISTINCT ");
  if (formaTop && aceitaLimite && qtdLinhas > 0) l += QStringLiteral("TOP ") + QString::number(qtdLinhas) + QLatin1Char(' ');
  return l;
}

// Appends to the end of the list, so it must be called after the ordering lines are in place.
void AplicaLimiteLinhas(QStringList& sql, int qtdLinhas, bool aceitaLimite) {
  if (aceitaLimite && qtdLinhas > 0) sql << QStringLiteral("LIMIT ") + QString::number(qtdLinhas);
}

TDefinicaoRelatorio LeDefinicaoRelatorio(db::Connection& c, int codRel) {
  db::Query q(nullptr, &c);
  q.SQL << QStringLiteral("SELECT CODREL, TIPO, NOME, RESUMO, ORIENTACAO, TIPOFONTE, TAMFONTE, PERSONALIZADO,")
        << QStringLiteral("  ESCOLHIDOS, ORDEM, FILTROS, PARAMSGEN, LISTA1, LISTA2, LISTA3, LISTA4, CODGRUPOREL,")
        << QStringLiteral("  TOVRELA, GRAFIC")
        << QStringLiteral("FROM TSIIMP") << QStringLiteral("WHERE CODREL = :CODREL AND CODEMP = 1");
  q.ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
  q.Open();
  // Checked before any field is read, so a missing report raises an error and does not return an
  // empty definition.
  if (q.IsEmpty()) throw Exception(QStringLiteral("Relatório não encontrado."));
  auto texto = [&](const char* campo) { return q.FieldByName(QLatin1String(campo)).AsString(); };
  TDefinicaoRelatorio d;
  d.CodRel = static_cast<int>(q.FieldByName(QStringLiteral("CODREL")).AsInteger());
  d.Tipo = texto("TIPO");
  d.Nome = texto("NOME");
  d.Resumo = texto("RESUMO");
  d.Orientacao = texto("ORIENTACAO");
  d.TipoFonte = texto("TIPOFONTE");
  d.TamFonte = static_cast<int>(q.FieldByName(QStringLiteral("TAMFONTE")).AsInteger());
  // Only exactly "S" reads as true; a null or any other text reads as false, as for TOVRELA below.
  d.Personalizado = texto("PERSONALIZADO") == QLatin1String("S");
  d.Escolhidos = LinhasMemo(texto("ESCOLHIDOS"));
  d.Ordem = LinhasMemo(texto("ORDEM"));
  d.Filtros = LinhasMemo(texto("FILTROS"));
  d.ParamsGen = texto("PARAMSGEN");
  // LISTA1 to LISTA4 fill the indexes 0 to 3.
  for (int i = 0; i < 4; ++i) d.Listas[i] = LinhasMemo(q.FieldByName(QStringLiteral("LISTA%1").arg(i + 1)).AsString());
  d.CodGrupoRel = static_cast<int>(q.FieldByName(QStringLiteral("CODGRUPOREL")).AsInteger());
  d.TovRela = texto("TOVRELA") == QLatin1String("S");
  d.Grafic = texto("GRAFIC");
  return d;
}

// COALESCE treats a null SOHIERARQUIA as "N". Without it the comparison with null would silently
// drop those rows.
QStringList SQLDicionarioFamilia() {
  return {QStringLiteral("SELECT DESCRICAO, EXPRESSAO, TIPO"), QStringLiteral("FROM TSIRHI"),
          QStringLiteral("WHERE PROGRAMA = :PROGRAMA AND COALESCE(SOHIERARQUIA, 'N') <> 'S'")};
}

// Both sides are upper-cased, so the label matches in any case. Rows marked SOHIERARQUIA are not
// excluded here, unlike in the dictionary query.
QStringList SQLTipoCampoFamilia() {
  return {QStringLiteral("SELECT TIPO AS Tipo"), QStringLiteral("FROM TSIRHI"),
          QStringLiteral("WHERE PROGRAMA = :PROGRAMA AND UPPER(DESCRICAO) = UPPER(:Descricao)")};
}
