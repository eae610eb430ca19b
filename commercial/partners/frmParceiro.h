#pragma once
// "Cadastro resumido de parceiros": creates a partner, or changes the
// essentials of one, from the screen the user works in. The partner row
// (TGFPAR), its companion row (TGFCPL, delivery address and negotiation
// suggestion) and, for a new partner, its main profile row (TGFPPA) are
// written in one transaction; every registration check runs when the
// partner row is posted. The dialog is registered by the class name
// "TfrmParceiro"; earlier screens reach it through base/servicos/IFrmParceiro.h.
#include <QPointer>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmParceiro.h"
#include "platform/db/Connection.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class TDBFone;
class TDBLookupCombo;
class TDBCep;
class TTovDBEdit;
class TfrmCep;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TfrmParceiroJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmParceiroJanela(QWidget* parent = nullptr);
  ~TfrmParceiroJanela() override;

  // ---- datasets ------------------------------------------------------------------------
  db::Query* quePar;       // the partner row (live)
  db::Query* queTGFCPL;    // its companion row (live)
  db::Query* queCidades;   // city list (CODCID, NOMECID)
  db::Query* queBairros;   // neighbourhood list (CODBAI, NOMEBAI)
  db::Query* queRuas;      // street list (CODEND, NOMEEND)
  db::Query* quePerfis;    // profile list (CODTIPPARC, LOONOME)
  // The four mandatory profiles (PARCPMB), one per code range: the
  // partner's profile row of the range (live) and the range's list.
  static constexpr int kPerfisObrigatorios = 4;
  db::Query* quePMB[kPerfisObrigatorios];
  db::Query* quelPMB[kPerfisObrigatorios];

  // ---- controls ------------------------------------------------------------------------
  QTabWidget* pagDBN1;
  TTovDBEdit *ediCodParc, *ediNome, *ediCgcCpf, *ediIE, *ediNumero, *ediCompl, *ediEmail, *ediEmailNFe,
      *ediCodRududo, *ediRamal, *ediCodVend, *ediCodTab, *ediNumEntrega, *ediComplEntrega, *ediSugTipNeg;
  QLabel *lblCgcCpf, *lblCodTab;
  TDBLookupCombo *looRua, *looBairro, *looCidade, *looPerfil, *looRuaEntrega, *looBairroEntrega,
      *looCidadeEntrega;
  TDBCep *ediCep, *ediCepEntrega;
  TDBFone *fonTelefone, *fonFax;
  QButtonGroup* rgClassificICMS;
  QComboBox* cmbTipAnexoNFe;
  QComboBox* cmbSelecionado;
  TDBLookupCombo* looPMB[kPerfisObrigatorios];
  QWidget* tabObrigatorios;  // "Campos Obrigatórios"
  QCheckBox *chkTransportadora, *chkFornecedor, *chkCliente, *chkMedico, *chkMEIRJ;
  QAction *popIsento, *popCamposAdicionais, *popPaginaAnterior, *popProximaPagina;

  // ---- state ---------------------------------------------------------------------------
  qint64 CodParc = 0;
  QString FornecedorPadrao = QStringLiteral("N"), ClientePadrao = QStringLiteral("N");
  bool PodeIncluir = false, PodeAlterar = false, PodeExcluir = false, PodeProp = false, PodeEspeciais = false;
  qint64 ParceiroProprio = 0;       // PARCF2
  QString BloqueioPadrao;           // "S" unless BLOQUEAR is "N"
  bool AceitaCGCBranco = false, AceitaIEBranco = false, AceitaCGCRepetido = false, AceitaIERepetida = false,
       CGCRepetidoEntreConsumidores = false;
  QString UFAbertura;               // state of the existing partner's city at opening
  bool Incluindo = false;           // the post in progress inserts
  bool NomeERazao = false;          // RAZAOSOCIAL follows NOMEPARC
  TfrmCep* PesquisaCep = nullptr;
  bool PerfisObrigatorios = false;  // PARCPMB, read at every opening

  // Opens the partner of the code (0: a new one) and shows the dialog
  // modally; returns the modal result.
  int AbrirCadastro(qint64 codParc);
  // How the dialog is shown (tests answer it).
  static std::function<int(TfrmParceiroJanela&)> Executa;

  // The ICMS classes in the radio group's order (letter, text).
  static const QList<QPair<QString, QString>>& Classificacoes();
  // The stored letter of a radio text ("C" for any text not in the list).
  static QString LetraClassificacao(const QString& texto);

  // Handlers.
  void btnOKClick();
  void btnCancelaClick();
  // Posts the partner row and, in the same transaction, the companion and
  // main-profile rows.
  void Grava();
  void btnCepClick();
  void btnCepEntregaClick();
  void ediCepExit();
  void ediCepEntregaExit();
  void looBairroExit();
  void looCidadeExit();
  void btnCopiarEnderecoClick();
  void popIsentoClick();
  void looBairroEntregaExit();
  void looCidadeEntregaExit();
  void popCamposAdicionaisClick();
  // The four mandatory profile rows in their order: a value outside its
  // range's list selects the tab, focuses the field and refuses.
  void ValidaPerfisObrigatorios();

 private:
  void CriaControles();
  void ParBeforePost(db::DataSet& ds);
  void ParNewRecord(db::DataSet& ds);
  void ParBeforeEdit(db::DataSet& ds);
  void CplBeforePost(db::DataSet& ds);
  void PMBBeforePost(db::DataSet& ds);
  void CriaPerfisObrigatorios(QWidget* aba);
  QList<db::Query*> Gravaveis() const;
  // A row being typed: its state and every value, to be offered again when
  // a save the transaction took back had already posted it.
  struct Digitado {
    db::Query* query;
    bool inserindo;
    QList<QPair<QString, QVariant>> valores;
  };
  void RestauraDigitado(const QList<Digitado>& digitado);
  void AtualizaEdicoes();
  void MostraMarcas();
  void MarcaCampo(const char* campo, bool marcado);
  void LigaMarcas();
  void AplicaCep(db::DataSet& ds, const char* rua, const char* bairro, const char* cidade, const char* cep,
                 qint64 codEnd, qint64 codBai, qint64 codCid, const QString& valorCep);
  QString UFDaCidadeAtual();
  db::TransactionTicket transacao_;
  bool mostrando_ = false;
  bool restaurando_ = false;  // the typed values are being put back
  QString textoGrupo_;  // the user's group company column (REZIVOD)
};

// The service: one dialog, kept, opened for each call.
class TfrmParceiroServico : public TfrmParceiro {
 public:
  using TfrmParceiro::TfrmParceiro;
  bool AbrirCadastro(qint64 codParc) override;

 private:
  QPointer<TfrmParceiroJanela> janela_;
};

// Registers the dialog by its class name and the service (program start).
void RegistraFrmParceiro();
