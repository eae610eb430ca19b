#pragma once
// "Limite de Crédito": the partner card's debts sheet. It sets the
// partner's open receivables per year and month of due date against the
// monthly limit, the global debt against the global limit, the average of
// the last months' sales raised by a percentage beside the current month's
// sales, and the partner's loyalty-card statement.
//
// Under LIMCREDMATRIZ a branch is read as the credit check of the notes
// reads it: the head office's limits against the open titles of the whole
// head office.
#include <QDate>
#include <QList>

#include "commercial/partners/fichaFinanceira.h"
#include "commercial/partners/folhaFicha.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;
class TTovGrade;
class TTovQuery;
class TdmCartaoFidelidadeFicha;

namespace fichaDebitos {

using fichaFin::TSql;
using num::Decimal;

// The open receivables per year and month of due date, of the partner, or
// (grupo) of every partner of the head office and the head office itself.
// A title settled up to fimDoDia is no longer open.
TSql SqlDebitos(qint64 codigo, bool grupo, const QDateTime& fimDoDia);
// Sales less returns per year and month of negotiation, between the dates
// (by head office: of its branches).
TSql SqlVendasMensais(qint64 codigo, bool porMatriz, const QDate& inicio, const QDate& fim);

// The average of the previous months: their sum, the months with sales
// above zero and the average raised by the percentage, to 2 places (0
// without sales).
struct TMedia {
  Decimal Soma;
  int Meses = 0;
  Decimal Media;
};
TMedia CalculaMedia(const QList<Decimal>& totaisMeses, Decimal percAumento);

}  // namespace fichaDebitos

class TfrmFCDebitos : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCDebitos(QWidget* dono);
  ~TfrmFCDebitos() override;

  TTovGrade *griDebitos = nullptr, *griMedia = nullptr, *griCartao = nullptr;
  TTovQuery *queDebitos = nullptr, *queLimCred = nullptr, *queBuscaValorMensal = nullptr;
  QLabel *edtLimMensal = nullptr, *edtLimGlobal = nullptr, *edtDispGlobal = nullptr, *edtDebGlobal = nullptr;
  QLabel *edtQtdMesesParam = nullptr, *edtPercParam = nullptr, *edtQtdMesesUtil = nullptr, *edtTotalAnteriores = nullptr,
         *edtTotalMes = nullptr, *edtMediaPerc = nullptr;
  QWidget *pnlMedia = nullptr, *pnlCartao = nullptr;
  QMenu* popDebitos = nullptr;
  QAction* popRecarregar = nullptr;
  TdmCartaoFidelidadeFicha* dmCartao = nullptr;

  // What was loaded: the matrix flag, the head office (the partner when 0
  // was given) and the partner; the partner label of printed titles.
  bool PorMatrizCarga = false;
  qint64 MatrizCarga = 0, ParceiroCarga = 0;
  QString DescrParceiro;
  // QTDMESMEDNEGOC and PERAUMMEDNEGOC.
  int QtdMesesMedia = 0;
  num::Decimal PercAumentoMedia;
  // The figures shown.
  num::Decimal LimiteMensal, LimiteGlobal, DebitoGlobal, DisponivelGlobal, TotalMes;
  fichaDebitos::TMedia Media;
  // The loyalty grid's sort.
  QString OrdemCartao;
  bool OrdemCartaoAscendente = true;

  void CarregaDebitos(bool porMatriz, qint64 matriz, qint64 parceiro);
  void popRecarregarClick();
  void griCartaoTitleClick(const QString& coluna);

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  void CarregaMedia();
  QDate Hoje() const;
};

void RegistraFolhaDebitos();
