#pragma once
// Purchase requests from notes: turns a confirmed requisition, order or sale
// into a quotation (a TGFCOT header and one TGFITC row per item still to be
// bought) and links the note to it (TGFCAB.NUMCOTACAO). Each caller creates
// its own instance.
#include <QObject>
#include <QString>
#include <functional>

class TDmTSI;
class TfrmPesq;

class TdmCotacao : public QObject {
  Q_OBJECT
 public:
  explicit TdmCotacao(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmCotacao() override;

  // Adapts the module's fields and reads RESPCOTCOMPR (run by the constructor).
  void DataModuleCreate();

  // Makes the quotation of the note and returns its new number, or raises
  // (every refusal starts with "Não será gerada Solicitação de Compras." and
  // a line feed). somenteFaltaEstoque: only items whose pending quantity is
  // more than the stock available; somenteItensMarcados: only items marked
  // for purchase (SOLCOMPRA "S") whose product or group asks for purchase.
  // Runs in its own transaction when none is open (rolled back on any
  // error); inside the caller's, ending it is left to the caller.
  qint64 GeraSolicitacaoCompra(qint64 nuNota, bool somenteFaltaEstoque, bool somenteItensMarcados);

  // The buyer's user code: with RESPCOTCOMPR on, chosen in the search window
  // "Comprador" among the users whose employee is a buyer (a cancelled
  // window raises "Cancelado a pedido do usuário."); 0 with it off.
  int EscolheComprador();

  // Whether the quantity to quote is more than the stock available to the
  // item (the commercial module's stock routine, any lot status).
  bool FaltaEstoque(int codEmp, int codProd, const QString& controle, int codLocal, double qtdCotada);

  // RESPCOTCOMPR as read at creation.
  bool RespCotCompr = false;

  // How the buyer search window is shown (empty: modally); tests answer it
  // without a person.
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  TDmTSI& dm_;
};
