#pragma once
// The definition record of a user-defined report: one TSIIMP row (its
// family in TIPO), the field dictionary of the family (TSIRHI, PROGRAMA =
// TIPO) and its group (TSIGRE). Readers of the encoded columns: RESUMO
// (option letters), PARAMSGEN (name=value lines), MASCARA (display masks of
// the dictionary), ORDEM (ordering and break fields), and the row limit.
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// ---- RESUMO ----------------------------------------------------------------------------------
// Whether the option letter occurs anywhere in the text (a 7- or a
// 12-character text read alike).
bool ResumoTemOpcao(const QString& resumo, QChar letra);
// The break levels on: level n counts only when "1" to "n" all occur.
int NiveisQuebra(const QString& resumo);

// ---- PARAMSGEN -------------------------------------------------------------------------------
// The value of a key (the text after the first "="; key compared without
// regard to case); empty when the key is absent.
QString ValorParamsGen(const QString& paramsGen, const QString& chave);
// TextoToBool of the value: absent reads false.
bool ParamsGenBool(const QString& paramsGen, const QString& chave);
// TextoToInt of the value: absent or no integer reads 0.
int ParamsGenInt(const QString& paramsGen, const QString& chave);

struct TParamsGen {
  int MargemSuperior = 0, MargemInferior = 0, MargemEsquerda = 0, MargemDireita = 0;
  int QtdLinhas = 0;              // 0: no row limit
  bool SaltaPagina[4] = {false, false, false, false};
  bool ImprimirLogomarca = false, AmpliadoLogomarca = false, FrenteVerso = false;
  QString PathLogomarca;
  int AlturaLogomarca = 0, LarguraLogomarca = 0, DistanciaLogomarca = 0;
};
TParamsGen LeParamsGen(const QString& paramsGen);

// ---- MASCARA ---------------------------------------------------------------------------------
struct TMascaraCampo {
  enum class Tipo {
    Nenhuma,     // no mask
    Simples,     // Mascara is the display mask
    Expressao,   // Mascara before "@", Padrao after it (a "%s" pattern)
    Hierarquia,  // a hierarchical code: Hierarquia names the mask
  };
  Tipo tipo = Tipo::Nenhuma;
  QString Mascara;
  QString Padrao;
  QString Hierarquia;          // "GrupoProduto", "Local" or the text after "&"
  bool Cresce = false;         // the pattern writes an amount in words
  bool OcultaNaGrade = false;  // hidden in the query's grids
  // The printed expression: the pattern with "%s" replaced by
  // "<conjunto>.<rotulo>".
  QString Expressao(const QString& conjunto, const QString& rotulo) const;
};
// `tipoCampo` is TSIRHI.TIPO; an empty mask of a money field ("$") gets the
// currency mask of the regional settings.
TMascaraCampo LeMascara(const QString& mascara, const QString& tipoCampo);

// ---- other columns ---------------------------------------------------------------------------
// The lines of a memo column (ESCOLHIDOS, ORDEM, LISTA1..4, FILTROS), empty
// lines dropped.
QStringList LinhasMemo(const QString& texto);
// The ordering labels; more than sixteen raise "O banco de dados não aceita
// mais de dezesseis campos para ordenação.".
QStringList CamposOrdem(const QString& ordem);
// The break field of level n (1 to 4): line n of ORDEM; empty when missing.
QString CampoQuebra(const QString& ordem, int nivel);
// Portrait for "Retrato" and "Vertical", landscape for anything else.
bool OrientacaoRetrato(const QString& orientacao);
// A graphic layout holding "TprReport" is a template of the document pack.
bool GraficoModeloDocumento(const QString& grafic);

// ---- row limit -------------------------------------------------------------------------------
// The first line of a report's statement: "SELECT ", " DISTINCT " when
// asked, and with `formaTop` (the SQL Server dialect's text) "TOP n " after
// it when the limit applies.
QString LinhaSelectRelatorio(bool distinct, int qtdLinhas, bool aceitaLimite, bool formaTop = false);
// Our engines' limit: a last line "LIMIT n" when the central data module
// accepts a limit and n is above 0.
void AplicaLimiteLinhas(QStringList& sql, int qtdLinhas, bool aceitaLimite);

// ---- the record ------------------------------------------------------------------------------
struct TDefinicaoRelatorio {
  int CodRel = 0;
  QString Tipo, Nome, Resumo, Orientacao, TipoFonte, ParamsGen, Grafic;
  int TamFonte = 0, CodGrupoRel = 0;
  bool Personalizado = false, TovRela = false;
  QStringList Escolhidos, Ordem, Filtros, Listas[4];
};
// The definition of a report code (company 1); "Relatório não encontrado."
// when there is none.
TDefinicaoRelatorio LeDefinicaoRelatorio(db::Connection& c, int codRel);

// The dictionary of a family for the filter builder (DESCRICAO, EXPRESSAO,
// TIPO; parameter PROGRAMA) and the kind query of the variables dialog
// (TIPO of one label; parameters PROGRAMA and Descricao).
QStringList SQLDicionarioFamilia();
QStringList SQLTipoCampoFamilia();
