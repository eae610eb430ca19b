#pragma once
// The check of produced pieces (TGFIPR) one bar code at a time, and the
// production situation of orders, without their windows.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class TDmTSI;

namespace confpecas {

// ---- the piece check ----------------------------------------------------------------
struct TPeca {
  QString CodBarra;
  qint64 NuNota = 0;
  int Sequencia = 0;
  bool Conferido = false;
  int CodProd = 0;
  QString DescrProd;
  qint64 CodUsu = 0;  // 0: nobody yet
  QString NomeUsu;
  QDateTime DtConf;
};
struct TContadorPedido {
  qint64 NuNota = 0;
  qint64 QtdIte = 0;   // the pieces its items call for (SUM of QTDPECA)
  qint64 QtdIpr = 0;   // its ready pieces
  qint64 QtdConf = 0;  // its checked pieces
  bool Alterado = false;
};
struct TLeituraPeca {
  QString CodBarra;
  qint64 CodUsu = 0;
  QDateTime DtConf;
};
// What a reading gave: refused (the message), or counted with an optional
// notice ("O Pedido n foi Totalmente Conferido.").
struct TResultadoLeitura {
  bool Lida = false;
  QString Mensagem;
};

class TConferenciaPecas {
 public:
  explicit TConferenciaPecas(TDmTSI& dm);
  int TamCodBarra = 0;  // TAMCODBARRAIPR
  QList<TPeca> Pecas;
  QList<TContadorPedido> Contadores;
  QList<TLeituraPeca> Leituras;
  int Total = 0, Conferidas = 0, AConferir = 0;

  // The ready pieces of the condition ("AND IPR.NUNOTA ..." with its
  // placeholders), in bar-code order.
  void Carrega(const QString& condicao, const QList<QPair<QString, qint64>>& valores);
  // A change of the field: read only when it holds exactly the configured
  // length. Enter and "Incluir": always, refusing an empty or short code.
  TResultadoLeitura LeAoDigitar(const QString& campo);
  TResultadoLeitura LeAoConfirmar(const QString& campo);
  // Whether readings wait to be confirmed.
  bool Alterado() const;
  // "C&onfirmar": every reading written in one transaction.
  void Confirma();
  // "&Cancelar": the readings dropped.
  void Cancela();

 private:
  TResultadoLeitura Le(const QString& codigo);
  TDmTSI& dm_;
};

// ---- the production situation ---------------------------------------------------------
struct TSituacaoPedido {
  qint64 NuNota = 0;
  double QtdPronta = 0, QtdNPronta = 0, QtdPerda = 0, QtdTotal = 0;
  qint64 QtdPeca = 0;    // SUM of the items' QTDPECA
  qint64 Diferenca = 0;  // QtdPeca - ready pieces that are not lost
  bool Pronto = false;
};
// The orders of the condition ("WHERE IPR.NUNOTA ..." with its placeholders).
QList<TSituacaoPedido> CarregaSituacao(TDmTSI& dm, const QString& condicao, const QList<QPair<QString, qint64>>& valores);
// Marks every piece of the order that is not lost as ready or not, and
// approves it when complete (one transaction); un-marking sets APROVADO
// "N". Refused when every ready-made piece is ready but the items call for
// more. Returns the order's new situation.
TSituacaoPedido MarcaPronto(TDmTSI& dm, const TSituacaoPedido& s, bool pronto);
// APROVADO "S" when the ready pieces that are not lost make the items'
// QTDPECA.
void AprovaPedido(TDmTSI& dm, qint64 nuNota);

}  // namespace confpecas
