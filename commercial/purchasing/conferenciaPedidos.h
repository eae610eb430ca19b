#pragma once
// The check of orders and notes by bar code, without its window: the
// counted lines of one note or of several, every reading looked up (stock
// bar code or product reference, alternative unit, further bar code,
// composite code) and kept within the pending quantity, and the recording
// of OK in one transaction: the earlier check cleared when asked, the
// counted lines (TGFCON), their spread over the pending items (TGFCOI, one
// row per line's item, quantities added when the key exists),
// QTDCONFERIDA, the composite codes (TGFCBC), the refusal of a partial
// check of sales orders and the note's approval.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

namespace confbarras {

// The checking parameters (TSIPAR), read once per window.
struct TParamConferencia {
  bool CortePrevio = false;      // CONFCORTEPREVIO
  bool SemCorte = false;         // CONFSEMCORTE (off when CONFCORTECB is "N")
  bool ProibeParcial = false;    // CONFCORTECB = "N"
  bool ZerarConf = false;        // ZERARCONF
  bool CarregaConfAnt = false;   // CONFCARRCONFANT
  bool ExibConf = true;          // EXIBCONF not "N"
  bool CBComposto = false;       // CONFCBCOMPOSTO
  bool CodBarNumerico = false;   // CODBARNUMERICO
  bool ExibeFoto = false;        // EXIBEFOTOCONFER
  int TamCodBarra = 15;          // TAMCODBARRA (0 reads as 15; -1: no automatic reading)
  int CodBarConf = 0;            // CODBARCONF (1: product references)
  int TamFonte = 0;              // CONFCODBARRATAM
  num::Decimal QtdMinConfBar;    // QTDMINCONFBAR
  QString SomErro;               // SOMERROCONF
  bool SemCorteDesligado = false;  // CONFSEMCORTE was switched off for this window
  bool ModoCorte() const { return ProibeParcial && CarregaConfAnt && CortePrevio && !ExibConf && SemCorteOriginal; }
  bool SemCorteOriginal = false;
  static TParamConferencia Le(TDmTSI& dm);
};

// One counted line of the window.
struct TLinhaConf {
  QString CodBarra;     // " " for products not checked by reading
  QString Referencia;
  QString DescrProd;
  QString Confere = QStringLiteral("S");
  QString Conferido = QStringLiteral("N");
  int CodProd = 0;
  num::Decimal Qtd;        // counted now
  num::Decimal QtdPedido;  // pending in the notes
  num::Decimal QtdConf;    // counted by earlier checks
  num::Decimal QtdCorte;   // cut by the user
  int Sequencia = 0;       // numbered when recorded
};

// A composite code read.
struct TCompostoLido {
  QString CodBarComp;
  qint64 NuNota = 0;
  int Sequencia = 0;
  int SeqConf = 0;
};

class TConferenciaPedidos {
 public:
  explicit TConferenciaPedidos(TDmTSI& dm);

  TParamConferencia Param;
  QList<qint64> Notas;      // the notes checked
  qint64 NuNota = 0;        // the one-note road's note (0: several notes)
  QString TipMov;
  QList<TLinhaConf> Linhas;
  QList<TCompostoLido> Compostos;
  int Atual = -1;           // the current line
  bool Subtrai = false;     // "Subtrair" ticked
  bool LimparAnterior = false;  // the earlier check goes when OK records
  qint64 NuConf = 0;        // the check recorded by the last OK
  QString Aprovado;         // "S"/"N" after a one-note recording
  QList<int> Faltantes;     // products that kept the note unapproved

  // Whether the note already has a check (links to its items).
  bool TemConferenciaAnterior(qint64 nuNota);
  // One note: its lines (those of earlier checks with EXIBCONF), else its
  // products not checked by reading. `limpar`: the earlier check counts
  // as gone (it is deleted inside OK's transaction).
  void PreparaNota(qint64 nuNota, bool limpar);
  // Several notes: their pending products not checked by reading (all
  // pending codes with CONFCORTEPREVIO).
  void PreparaNotas(const QList<qint64>& notas);

  // One reading of the field: counted (empty answer) or the warning shown
  // to the clerk ("Produto não previsto nos pedidos.", "Quantidade
  // inválida (...)."); the raised refusals ("Lote não previsto nos
  // pedidos.", "Item já Conferido.", "Item não encontrado.") throw.
  QString LeCodigoBarra(const QString& campo);
  // The tick of a product not checked by reading: its pending quantity
  // counted, or nothing.
  void MarcaConferido(int linha, bool marcado);
  // A quantity typed on a line; false (line unchanged) beyond its limits.
  bool DefineQuantidade(int linha, num::Decimal qtd);
  void ZeraTodos();
  void ZeraLinha(int linha);
  // Deletes a line; with composite codes, the codes read for it go too.
  void ExcluiLinha(int linha);
  // Whether the line's quantity is typed in the grid (its pending quantity
  // reaches QTDMINCONFBAR).
  bool Digita(int linha) const;
  // "Cortar Restante do Item Selecionado": the message when there is
  // nothing to cut, else empty.
  QString CortaRestante(int linha);
  void CancelaCorte(int linha);
  // The running total (whole units) and, in cut mode, the three totals.
  qint64 Total() const;
  QString TextoRestante() const;

  // OK: records everything in one transaction; false when there was
  // nothing to record. Refusals throw with nothing written.
  bool Grava();
  // The hub's recording of a note without the window, inside the caller's
  // transaction: the earlier check cleared when `limpar`, then the note's
  // lines spread over its items; true when an item of a sales order was
  // matched.
  bool GravaSemJanela(qint64 nuNota, bool limpar = false);

  // Tests: runs after the links are written, inside the transaction.
  static std::function<void()> AposLigacoes;

 private:
  struct TAchado {
    num::Decimal Qtd;
    int CodProd = 0;
    QString DescrProd, Confere, Referencia, Codigo;
    num::Decimal Fator;
  };
  struct TItemBase {
    qint64 NuNota = 0;
    int Sequencia = 0;
    QString TipMov;
    num::Decimal Pendente;
  };
  QString CondicaoNotas(const QString& coluna, QList<QPair<QString, qint64>>& valores) const;
  QString SubtraiConferida() const;
  bool Procura(const QString& codigo, bool composto, qint64 lote, TAchado& a);
  void VerificaLote(int codProd, qint64 lote);
  int LinhaDoCodigo(const QString& codigo) const;
  QList<TItemBase> ItensDaLinha(const TLinhaConf& l);
  bool Distribui(qint64 nuConf, bool zerar);
  void AprovaNota(qint64 nuNota);
  void ValidaCorte();
  void AplicaCortes();
  void LimpaConferenciaAnterior(qint64 nuNota);
  QString Aviso(const TLinhaConf& l) const;

  TDmTSI& dm_;
  QString ultimoCodigo_;
  num::Decimal fator_;
};

}  // namespace confbarras
