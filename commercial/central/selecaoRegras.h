#pragma once
// The rules of the selection hub that need no widget: movement-type letters
// and their families, the filter panel turned into conditions and bound
// values, the order of the marked rows, sorting refusals, the display texts
// and colours of the note list and the item grid, the item grid's values
// (net unit value, quantities in the item's unit, available stock), the
// release states, the WMS status and situation columns, the TOP lists read
// from parameters and the invoicing date checks. The form (frmSelecao.h)
// wires them to its controls.
#include <QChar>
#include <QColor>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace db {
class Field;
}

namespace selecao {

// ---- movement-type letters ------------------------------------------------------------

// The movement type of the notes that invoicing generates from the listed
// letter; a null QChar when there is none. `armazem`: the grain-storage
// option; `sementes`: the seed-purchase option.
QChar LetraGerada(QChar listada, bool armazem = false, bool sementes = false);
// Family of a letter: sales 1, purchases 2, internal 3, models 4, other 9.
int GrupoTipMov(QChar letra, bool armazem = false);
// Entry code of the central for a letter (first number of 1038 and 1039).
int CodigoCentral(QChar letra, bool armazem = false);
// The purchase side (letters C, E, O).
bool LadoCompra(QChar letra);
// Letters the warehouse module handles.
bool EhTipMovWMS(QChar letra);

// ---- the filter panel -------------------------------------------------------------------

// The check-box pairs: a hidden box counts as ticked; both or neither list
// every row.
struct TParPendentes {
  QString Pendente, NaoPendente;  // PENDENTE, NAOPENDENTE
};
TParPendentes ParPendentes(bool sim, bool nao);
struct TParAprovados {
  QString Todos, Aprov, NaoAprov;  // APROVTODOS, APROV, NAOAPROV
};
TParAprovados ParAprovados(bool sim, bool nao);
// The pair's rule when a box is unticked: the other one is ticked when the
// pair would be left with none. Answers the pair's new state.
QPair<bool, bool> MantemUmMarcado(bool sim, bool nao, bool clicouSim);

// The typed intervals of the filter panel (0 / blank: unset).
struct TIntervalos {
  TDateTime DtNegIni = 0, DtNegFim = 0, DtMovIni = 0, DtMovFim = 0;
  QString PedidoIni, PedidoFim, ParceiroIni, ParceiroFim;
  QString TituloPedido = QStringLiteral(" Número do Pedido: ");
};
// Which interval refused (the form focuses it).
enum class TIntervalo { Nenhum, DtNeg, DtMov, Pedido, Parceiro };
// The intervals as conditions with their bound values: codes parsed as
// integers (a text that is not one is refused with the interval's message:
// "Parceiro inválido.", "\" Número do Pedido: \" inválido." ...), dates
// bound as date-time parameters.
struct TFiltroIntervalos {
  QStringList Linhas;
  QList<QPair<QString, QVariant>> Valores;  // name, qint64 or TDateTime (double)
  QStringList Datas;                        // the names bound as date-time
};
class ErroIntervalo : public Exception {
 public:
  ErroIntervalo(TIntervalo qual, const QString& mensagem) : Exception(mensagem), Qual(qual) {}
  TIntervalo Qual;
};
// Raises ErroIntervalo for a refused interval.
TFiltroIntervalos ValidaIntervalos(const TIntervalos& i);

// ---- marked rows ------------------------------------------------------------------------

// The rows an operation takes: the marked ones in the order of marking, or
// in list order with MULTSELORD; the current row when none is marked.
// Rows are positions in the list; `marcadas` in marking order.
QList<int> OrdemMarcadas(const QList<int>& marcadas, int atual, bool multSelOrd);

// The contracts of the marked rows, in their order: the first one other
// than 0 binds every later row (0 included).
bool MesmoContrato(const QList<qint64>& contratos);

// ---- sorting ----------------------------------------------------------------------------

// Refuses calculated, lookup, memo and blob columns and LIBERACAO with
// "Impossível ordenar por este campo !"; answers the expression to order by
// (the field's origin, or its name).
QString ColunaOrdenacao(const db::Field& campo);
// The next sort after a title click on `coluna`: the same column toggles the
// direction, another one sorts ascending.
struct TOrdem {
  QString Coluna;
  bool Desc = false;
};
TOrdem CliqueTitulo(const TOrdem& atual, const QString& coluna);

// ---- display texts and colours ----------------------------------------------------------

QString TextoSimNaoS(const QString& v);          // "S" Sim, else Não
QString TextoConfirmada(const QString& status);  // "L" Sim, else Não
QString TextoEmiteBoleta(const QString& v);
QString TextoEmiteNota(const QString& v);
QString TextoValidaAtraso(const QString& v);
QString TextoUtilizaWMS(const QString& v);
QString TextoAgrupBol(const QString& v);
QString TextoReservado(const QString& atualEst);  // "R" Sim, else Não
QString TextoValEst(const QString& v);
// Emission types: NF-e 1 "Sec. da Faz.", 2 "Danfe de Segurança", 3
// "S.C.Amb.Nac.", 4 "DPEC"; NFS-e 1 "Sec.Munic. da Faz.", 2 "RPS -
// Rec.Prov.Serviço"; any other value empty.
QString TextoTpEmisNFe(const QString& v);
QString TextoTpEmisNFSe(const QString& v);
QString TextoStatusItem(const QString& v);
// The note row's background (invalid: the grid's own) and font colour.
QColor CorFundoNota(double impExped, double impNota);
QColor CorFonteNota(const QString& retDataCritica);
QColor CorFonteItem(const QString& ativo);

// ---- item grid values -------------------------------------------------------------------

// Net unit value: null when nothing was negotiated; otherwise (VLRTOT -
// VLRDESC - VLRREPRED [+ VLRIPI + VLRSUBST with the price-table rule 9
// outside the purchase family]) / QTDNEG.
struct TValoresItem {
  num::Decimal VlrTot, VlrDesc, VlrRepred, VlrIpi, VlrSubst, QtdNeg;
};
std::optional<num::Decimal> VlrLiquido(const TValoresItem& v, int regraTabela, bool ladoCompra);
// Quantities in the item's unit. An alternative unit found with QUANTIDADE
// other than 1 (and not 0) converts: shown = value / QUANTIDADE, or value x
// QUANTIDADE when DIVIDEMULTIPLICA is "D"; typed = the reverse; rounded to
// `casas` places. Otherwise the value itself.
struct TUnidadeAlternativa {
  bool Encontrada = false;
  num::Decimal Quantidade;
  QString DivideMultiplica;
};
num::Decimal QtdNaUnidade(num::Decimal valor, const TUnidadeAlternativa& u, int casas);
num::Decimal QtdDaUnidade(num::Decimal digitado, const TUnidadeAlternativa& u, int casas);
// The PendenteWMS quantity of an item (C and V subtract the delivered part).
num::Decimal PendenteWMS(QChar letra, num::Decimal qtdNeg, num::Decimal qtdWMS, num::Decimal qtdEntregue,
                         num::Decimal qtdConferida);
// The statement of the available stock of a product by its stock-validation
// mode (first letter of VALEST): SUM(ESTOQUE - RESERVADO) of TGFEST over the
// row's company (A, E), company and location (L), the company group (S) or
// every company (others); empty VALEST: none (the stock is 0). Parameters
// CODPROD, CONTROLE (one blank for every batch), CODEMP, CODLOCAL. With
// `reservadoDisponivel` the reserved stock counts as available.
QString SQLEstoqueDisponivel(const QString& valEst, bool reservadoDisponivel = false);

// ---- release states, WMS columns --------------------------------------------------------

// The release state of a note as a CASE expression over CAB.NUNOTA.
QString ExprLiberacao();
// The condition of the ticked release boxes (Sem Pendência, Reprovado,
// Pendente, Aprovado); empty with all four or none.
QString CondicaoLiberacoes(bool semPendencia, bool reprovado, bool pendente, bool aprovado);
// The WMS status of a note and its WMS situation, for the hub's letter.
QString ExprStatusWMS(QChar letra);
QString ExprSituacaoWMS(QChar letra);

// ---- parameters ---------------------------------------------------------------------------

// A text parameter's lines as integers, sorted: any other line is refused
// with "Verifique as informações do parâmetro \"<key>\", pois nem todas são
// números inteiros.".
QList<qint64> ListaInteirosParametro(const QString& chave, const QString& texto);

// A list of TOP codes typed in one text parameter (TOPALTPENDEN: codes
// separated by commas, semicolons, blanks or lines) as a set of integers, so
// that membership is by number ("10,20" does not hold 1). A piece that is
// not an integer is refused with ListaInteirosParametro's message.
QSet<qint64> ConjuntoTOPs(const QString& chave, const QString& texto);

// ---- pop-up menu state ------------------------------------------------------------------

// What the pop-up's rules read of the hub and of its current row.
struct TLinhaMenu {
  QChar Letra;
  bool ListaAberta = false, TemLinhas = false;
  QString RotuloOrdem;            // label of the sort column
  bool NotaCopiada = false;       // the copy buffer holds a note
  bool DireitoImprimir = true;    // the user's print right
  bool ImpNFCentral = true;       // TSIUSU.IMPNFCENTRAL "S"
  bool Armazem = false;           // grain-storage option
  bool Safra = false;             // the harvest mode: the print entry reads "Imprime ..."
  bool SmtpConfigurado = false;
  bool OpcaoNFe = false, OpcaoNFSe = false;
  qint64 NuNota = 0;
  QString StatusNota;             // "L" confirmed
  QString TopNFe;                 // TGFTOP.NFE of the row ("N", "C", "A": emits NF-e)
  QString ImpNaoConf;             // TGFTOP.IMPNAOCONF
  QString GerarTransf;            // TGFTOP.GERARTRANSF
  bool TemOrcamento = false;      // budget records (TGMTRA) of the note
  bool TemDerivada = false;       // another note was made from it (TGFVAR)
};
struct TEstadoMenu {
  bool PesquisarHabilitado = false;
  QString PesquisarTexto;
  bool Colar = false, Duplicar = true, Etiquetas = false, Exportacao = false, ImprimirNota = true,
       ReimprimirNota = true, EnviaEmail = false, ExcLibOrc = false, GerarTransferencia = false;
  QString ImprimirNotaTexto;
  bool NFeVisivel = false, NFSeVisivel = false;
  QString NFeTexto;
};
TEstadoMenu EstadoMenu(const TLinhaMenu& l);

// ---- invoicing date ---------------------------------------------------------------------

// The date check of the invoicing-date dialog: empty when accepted, else the
// text to show. `maxDtFatur`: the latest DTFATUR of V and D notes after the
// chosen day (0 when none), read only for generated letter V.
QString ValidaDataFaturamento(TDateTime data, TDateTime servidor, QChar letra, QChar gerada, TDateTime maxDtFatur);

}  // namespace selecao
