#pragma once
// The conference of receivings and separations: the warehouse terminals
// count goods by bar code into TGWCOI; the checks compare the counts with
// what the receiving or separation expects and list the divergences with
// the actions allowed; their support reads (items, docks, labels, volumes,
// damaged goods, formulas: dmWMSConferenciaApoio.cpp).
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include "logistics/wms/parteWMS.h"

class TdmNFE;

class TConferenciaWMS : public TParteWMS {
 public:
  explicit TConferenciaWMS(TdmWMSArmazem& w) : TParteWMS(w) {}
  // A scanned code resolved to a product: `codProd` comes in with the
  // product stored on the counted row and leaves with the one found (0:
  // none); the local and control found stay in LocalLocalizado and
  // ControleLocalizado. Stock bar codes first, then unit bar codes, then
  // the product's reference.
  bool LocalizaProdutoCodBarra(const QString& codBarra, int& codProd, const QString& controleContado = QString());
  int LocalLocalizado() const { return localLoc_; }
  const QString& ControleLocalizado() const { return controleLoc_; }
  // The counted rows of a conference the checks read (all of them, or
  // only those not sent back), then the sum of a note item's counts over
  // them. `qualquerControle` sums a lot product's rows of any lot (the lot
  // read is then told apart by ControleLido).
  void AbreConferencia(qint64 nuConferencia, bool todas);
  bool SomaContagem(int codProd, int codLocal, const QString& controle, TSomaContagem& soma,
                    bool qualquerControle = false);
  // The checks: true when the conference shows no divergence. With
  // `gravaEstado` false (the release guards) they only read: no state, no
  // purchase unit and no label is written.
  bool ConferenciaRecebimentoOk(qint64 nuRecebimento, bool gravaEstado = true);
  bool ConferenciaExpedicaoOk(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado = true);
  bool ConfereSeparacaoPortaPalete(qint64 nuSeparacao, qint64 nuConferencia, bool gravaEstado = true);
  // The divergences of the last check; only the action and the damaged-
  // goods acceptance of a row change afterwards.
  const QList<TErroConferencia>& ErrosConferencia() const { return errosConf_; }
  QList<TErroConferencia> ErrosConferencia(const QString& comando) const;
  void AlteraComandoErro(int linha, const QString& comando);
  void AlteraReceberAvaria(int linha, bool receber);
  void ListaCodBarrasNaoLocalizados(qint64 nuConferencia);
  // STATUSCONF of a receiving ("R") or separation, written only when it
  // differs; true when written.
  bool GravaStatusConferencia(const QString& tipo, qint64 numero, int status);
  bool ExisteRecontagem(qint64 nuConferencia, int codEmp, const QString& controle, int codLocal, int codProd);
  bool ExisteRecontagemAberta(qint64 nuConferencia);
  num::Decimal QtdeCanceladaSeparacao(qint64 nuSeparacao, int codProd, const QString& controle, int codLocal);
  QList<TItemConferido> AbreItensRecebimento(qint64 nuRecebimento);
  QList<TItemConferido> AbreProdutosSeparacao(qint64 nuSeparacao);
  QList<QVariantMap> AbreRecebimentosDoca(int codDoca);
  QList<QVariantMap> AbreSeparacoesDoca(int codDoca);
  bool SeparacaoTemEtiquetas(qint64 nuSeparacao);
  // The volumes of a separation asked and their labels registered with the
  // company's web service; false when the person cancelled the volumes
  // (nothing registered). The dock's labels likewise.
  bool RegistraVolumesSeparacao(qint64 nuSeparacao);
  void RegistraEtiquetasDoca(int codDoca);
  bool ConferenciaTemAvariaRecebida(qint64 nuConferencia);
  // The damaged goods counted in the separation's conference moved from
  // `codEndOrigem` to the company's damage address by a transfer task (0:
  // nothing damaged).
  qint64 TransfereAvarias(qint64 nuSeparacao, int codEndOrigem);
  bool NotaTemProducao(qint64 nuNota);
  // The main formula's accepted shortfall and excess (percent) of the
  // product for a variation.
  QPair<num::Decimal, num::Decimal> AbreFaixaFormula(int codProd, qint64 variacao);
  void GravaVolCompraContagem(qint64 nuConferencia, int codProd, const QString& codBarra, const QString& codVol);
  QString UnidadeItemNota(qint64 nuNota, int codProd);
  static TDateTime DataPorPeriodo(const QString& periodo, TDateTime data);

 private:
  struct LinhaContada {
    int Sequencia = 0, CodProd = 0;
    QString CodBarra, Controle, AceitarDif, Devolver, ReceberAvaria, CodVolCompra;
    num::Decimal QtdConf, QtdAvaria;
  };
  struct ProdutoConf {
    bool lido = false;
    QString descr, complemento, codVol;
  };
  TErroConferencia NovoErro(int codProd);
  const ProdutoConf& ProdutoConferencia(int codProd);
  bool ControleImporta(int codProd);
  bool ProdutoLote(int codProd);
  int FechaConferencia(bool ok, qint64 nuConferencia, const QString& tipo, qint64 numero, int statusAnterior,
                       bool gravaEstado);
  TdmNFE& ModuloNFe();
  QString tipoConf_;
  QString atualEstConf_;
  int codEmpConf_ = 0;
  int localLoc_ = 0;
  QString controleLoc_ = QStringLiteral(" ");
  QList<LinhaContada> contagens_;
  QList<TErroConferencia> errosConf_;
  QHash<int, ProdutoConf> produtosConf_;
};
