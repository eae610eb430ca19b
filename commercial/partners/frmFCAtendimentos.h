#pragma once
// "Telemarketing": the calls made to or received from a partner (TGFTEL),
// with their kind, contact, history, comments, next contact and pending
// flag; calls of collection are tied to the titles they are about (TGFREF)
// and may set the partner's collector on its overdue titles. The launcher
// TfrmFCAtendimentosR hosts the sheet (or the agenda) for one partner from
// collection management. "Agenda" (TfrmFCAgenda) follows the calls by
// next-contact or call date and marks them resolved or pending under the
// same rules.
#include <QDateTime>
#include <QPointer>
#include <QString>

#include "base/TovOkCan.h"
#include "commercial/partners/folhaFicha.h"
#include "platform/db/Connection.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QScrollArea;
class TTovDBEdit;
class TTovGrade;
class TTovQuery;
class TforFiltros;
namespace db {
class Query;
}

// The call types (TIPCHAM) in the combo's order: "A" "Ativa" ... "P" "Nenhum".
const QList<QPair<QString, QString>>& TiposChamada();
// The text of a stored code ("Nenhum" outside A to O), and the code of a
// text ("P" for a text that is none of the first fifteen).
QString TextoTipoChamada(const QString& codigo);
QString CodigoTipoChamada(const QString& texto);

class TfrmFCAtendimentos : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCAtendimentos(QWidget* dono);
  ~TfrmFCAtendimentos() override;

  TTovQuery* queTel;  // grid layout per user, key "FCATTEL"
  db::Query *quedTGFCTT, *queHistorico, *queParceiro;
  TTovGrade* griTel;
  QWidget* pnlDetalhe;
  QComboBox* cmbTipo;
  TTovDBEdit *ediDhChamada, *ediContato, *ediHistorico, *ediComentarios, *ediComentarios2, *ediProxContato,
      *ediExecutante;
  QCheckBox* chkPendente;
  QSpinBox* spiDias;
  QPushButton* btnAplicar;
  QAction *popInclusaoContinua, *popResolvido, *popPendente;

  bool SoExecutante = false;  // TMKALTQUEMINC
  bool FiltroCobranca = false;  // FILTGERCOB
  bool PodeIncluir = false, PodeAlterar = false, PodeExcluir = false;
  qint64 CodParc = 0, CodParcMatriz = 0;
  bool PorMatriz = false;
  qint64 NuFinCobranca = 0;
  QString SufixoTitulo;
  QString Ordem = QStringLiteral("DHCHAMADA");  // the sort column
  bool OrdemAscendente = false;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;
  // A title click: orders by the column (ascending when new, toggled when
  // the same) and reopens the calls.
  void griTelTitleClick(const QString& campo);
  // Loads the calls: by head office, the head office, a call's date-time
  // (0: the period of "Dias p/filtro:" around today) and the partner.
  void CarregaAtendimentos(bool porMatriz, qint64 matriz, const QDateTime& data, qint64 parceiro);
  // "A&plicar": the current values, with no date.
  void btnAplicarClick();
  void DefineTituloCobranca(qint64 nuFin) { NuFinCobranca = nuFin; }
  // Only histories of collection (COBRANCA "A" or "S") are offered.
  void FiltraHistoricosCobranca();
  // Posts the call being edited (with the typed texts).
  void Grava();
  void MarcarResolvido();
  void MarcarPendente();
  // Settings of key "FCAtend": "InclusaoContinua", "Dias".
  void SalvaConfiguracao();

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  void BeforePost(db::DataSet& ds);
  void AfterPost(db::DataSet& ds);
  void Marca(const QString& pendente);
  bool HistoricoCobrador(const QVariant& codHist);
  void MostraDetalhe();
  db::TransactionTicket transacao_;
  QVariant dhNova_;            // the date-time of the call being inserted
  QVariant historicoAnterior_; // the history when editing began
  bool gravaCobrador_ = false;
  int diasCarregados_ = -1;
  QDateTime dataCarga_;
  bool mostrando_ = false;
};

class TfrmFCAgenda : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCAgenda(QWidget* dono);
  ~TfrmFCAgenda() override;

  TTovQuery* queTel;  // grid layout per user in the settings row "FCAgenda"
  TforFiltros* Filtros = nullptr;  // key "agetmk" + the user's code
  QPushButton* btnFiltros;
  TTovGrade* griAgenda;
  QCheckBox *chkPendentes, *chkResolvidos, *chkUltima, *chkUmParceiro, *chkUsuario;
  QDateEdit *datInicio, *datFim;
  QCheckBox *chkInicio, *chkFim;  // whether each end of the period is set
  QPushButton* btnAplicar;
  QAction *popResolvido, *popPendente, *popPorAtendimento;

  bool SoExecutante = false;
  bool PodeAlterar = false;
  qint64 CodParc = 0, CodParcMatriz = 0;
  bool PorMatriz = false;
  QDateTime DhChamadaSel;
  QString SufixoTitulo;
  QString Ordem = QStringLiteral("DHPROXCHAM");  // the sort column
  bool OrdemAscendente = true;

  db::DataSet* FonteDados() override;
  QString TituloListagem() const override;
  // A title click: orders by the column and applies the filter.
  void griAgendaTitleClick(const QString& campo);
  void btnFiltrosClick();
  // The user's settings (key "FCAgenda"): the sort column, the boxes, the
  // period and whether it applies to the call date. Saved into the same
  // row as the grid layout, each keeping the other's lines.
  void CarregaConfiguracao();
  void SalvaConfiguracao();
  void CarregaAgenda(bool porMatriz, qint64 matriz, qint64 parceiro) { Carrega(porMatriz, matriz, parceiro); }
  // "A&plicar": the list by the filters.
  void btnAplicarClick();
  void MarcarResolvido();
  void MarcarPendente();
  // A double click: the host opens the call (WM_USER + 21, NUREL).
  void griAgendaDblClick();

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;

 private:
  void Marca(const QString& pendente);
  void AdicionaOpcoesFiltro();
  QLabel* rotPeriodo_ = nullptr;
  QStringList base_;
  db::TransactionTicket transacao_;
};

class TfrmFCAtendimentosR : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFCAtendimentosR(QWidget* parent = nullptr);

  QLabel *lblCodParc, *lblNomeParc;
  QScrollArea* scbFicha;
  QPointer<TfrmFCAtendimentos> Atendimentos;
  QPointer<TfrmFCAgenda> Agenda;

  bool Cobranca = false, Incluir = false;
  qint64 NuFin = 0, NuRel = 0;
  bool Pendentes = true, Resolvidos = false;
  QString PorAtendimento = QStringLiteral("N");
  QString Origem;
  QDate DataIni, DataFim;

  // The show steps: the telemarketing road (caption "Telemarketing" or a
  // collection) or the agenda road (caption "Agenda").
  void Mostra();
};

// Registers the sheets ("Telemarketing", "Agenda") in the card's registry.
void RegistraFolhasAtendimento();
