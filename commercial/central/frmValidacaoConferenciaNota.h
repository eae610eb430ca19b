#pragma once
// The blind-check validation of a purchase note ("Validação da Conferência
// Cega de Nota Fiscal"): the note's last check compared with its items; the
// shortages go back to the supplier in a return note billed from the note,
// the excesses become a new purchase order. The confirmation runs these
// steps inside its transaction without showing the list of divergences.
#include <QList>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmValidacaoConferenciaNota.h"
#include "commercial/notes/criaNota.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TTovGrade;
namespace db {
class MemoryTable;
}

class TfrmValidacaoConferenciaNotaCentral : public TfrmValidacaoConferenciaNota {
 public:
  explicit TfrmValidacaoConferenciaNotaCentral(TDmTSI& dm, QObject* dono = nullptr);

  bool ValidaConferencia(qint64 nuNota, QString& mensagem) override;
  bool TemDivergencia() override { return Falta || Sobra; }
  void MarcaConferidoTotal() override;
  void MarcaConferidoParcial() override;
  qint64 GeraNotaDevolucao() override;
  qint64 GeraPedidoCompra() override;

  // The divergent items of the last validation (queDivergencias).
  struct TDivergencia {
    int Sequencia = 0, CodProd = 0;
    QString DescrProd, ComplDesc, CodVol;
    num::Decimal QtdNeg, QtdConf;
    num::Decimal Diferenca() const { return QtdConf - QtdNeg; }
  };
  QList<TDivergencia> Divergencias;
  qint64 NuNota = 0, NuConf = 0;
  bool Falta = false, Sobra = false;
  QString SerieDevConf;

 private:
  // The first destination TOP of the note's restrictions whose version has
  // the movement (and, for orders, the stock update) asked for.
  int TOPDestino(const QString& tipMov, const QString& atualEst);
  // The order's line copied from the note's line `sequencia` with the
  // quantity `qtd`; its total added to `total`.
  criaNota::TCopia ItemPedido(int sequencia, int novaSequencia, num::Decimal qtd, num::Decimal& total,
                              const QString& atualEst, const QString& pendente);
  TDmTSI& dm_;
};

// The window of a validation: the divergent items of the last check with
// their counted quantity and difference (read-only, in the button face).
class TfrmDivergenciasConferencia : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmDivergenciasConferencia(const TfrmValidacaoConferenciaNotaCentral& validacao, QWidget* dono = nullptr);
  db::MemoryTable* queDivergencias = nullptr;
  TTovGrade* griDivergencias = nullptr;
};

void RegistraValidacaoConferenciaNota();
