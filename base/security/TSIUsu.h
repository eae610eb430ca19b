#pragma once
// "Usuários": the system's users (TSIUSU), one paged record each, with the
// access letters, the SMTP settings of the user's own e-mail, four personal
// parameters (TSIPAR rows of the user), the partner that stands for the
// user, and the sheets of rows kept per user (own numbering counters,
// printer queues, settlement accounts, substitutes, validation rules,
// renegotiation instalments, web product-to-service pairs). From here an
// administrator opens the user's rights and limits and copies another
// user's settings to him.
//
// The stored password (INTERNO) depends on the user's name, so a renamed
// user needs a new password in the same edit. The SMTP password is never
// shown: the edit stays empty, a mark tells whether one is stored, and what
// is typed replaces it. Listings and exports leave both secrets out.
#include <QList>
#include <functional>

#include "base/forms/f1DBN.h"
#include "platform/ui/Mensagens.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDBNavegador;
class TPesqEdit;
class TTovDBEdit;
class TTovGrade;
class TTovQuery;
class TfrmAcesso;
class TfrmCopiarPersonalizacao;
class TfrmLimite;
class TModeloMenu;
namespace db {
class MemoryTable;
}

class TfTSIUsu : public Tf1DBN, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfTSIUsu(QWidget* parent = nullptr, const TModeloMenu* modelo = nullptr);
  ~TfTSIUsu() override;

  // ---- the record ---------------------------------------------------------------
  TTovDBEdit *pesChave = nullptr, *ediNomeUsu = nullptr, *ediNomeUsuCplt = nullptr, *ediGrupo = nullptr,
             *ediDtLimAcesso = nullptr, *ediEmail = nullptr, *ediEmailSolLib = nullptr, *ediParceiro = nullptr,
             *ediTopReceita = nullptr, *ediTopDespesa = nullptr, *ediNomeFila = nullptr, *ediEtapa = nullptr,
             *ediRenDiasValJur = nullptr, *ediServidorSMTP = nullptr, *ediUsuarioSMTP = nullptr,
             *ediPortaSMTP = nullptr;
  QLineEdit* ediInterno = nullptr;  // "Senha:" of the user, at most 10 characters
  QLineEdit* edtSenha = nullptr;    // SMTP password: always empty, typing replaces it
  QLabel* labSenhaSMTPGravada = nullptr;
  QComboBox *cbxTipoSMTP = nullptr, *cbxSegurancaSMTP = nullptr;
  QCheckBox *chkExpira = nullptr, *chkAlterarSenha = nullptr;
  QList<QCheckBox*> chkAcessos;  // CONTACESSO, in the letters' order ("chkAcesso" + letter)
  QList<QCheckBox*> chkKep;      // CONTAKEP ("chkKep" + letter)
  QSpinBox *spiFuturo = nullptr, *spiRetroacao = nullptr, *spiLocal = nullptr;
  TPesqEdit* pesParc = nullptr;  // "Parceiro para F2:"
  QLabel *labFuturo = nullptr, *labRetroacao = nullptr, *labParc = nullptr, *labLocal = nullptr;
  QPushButton *btnAcessos = nullptr, *btnCopiar = nullptr, *btnCopiarAc = nullptr, *btnCopiarAcRel = nullptr,
              *btnCopiarRestTop = nullptr, *btnLimites = nullptr;
  // "Liberar Bloqueio": lifts the user's block of the login (wrong passwords
  // or absence) before it ends; for whoever may alter users.
  QPushButton* btnLiberarBloqueio = nullptr;
  QAction *popImprimirAcessos = nullptr, *popFiltrarAtivos = nullptr;

  // ---- the sheets -----------------------------------------------------------------
  QWidget *tbsNumeracao = nullptr, *tbsFilas = nullptr, *tbsContas = nullptr, *tbsSuplentes = nullptr,
          *tbsValidacoes = nullptr, *tbsQtdParc = nullptr, *tbsWeb = nullptr, *tbsProcesso = nullptr,
          *tbsWMS = nullptr;
  TTovQuery *queTGFNUM = nullptr, *queTSIUFI = nullptr, *queTSIUCT = nullptr, *queTSISUPL = nullptr,
            *queTGFCER = nullptr, *queTGFQPR = nullptr, *queTGFSEU = nullptr;
  TTovGrade *grdNumeracao = nullptr, *grdFilas = nullptr, *grdContas = nullptr, *grdSuplentes = nullptr,
            *grdValidacoes = nullptr, *grdQtdParc = nullptr, *grdWeb = nullptr;
  TDBNavegador *dbnNumeracao = nullptr, *dbnFilas = nullptr, *dbnContas = nullptr, *dbnSuplentes = nullptr,
               *dbnValidacoes = nullptr, *dbnQtdParc = nullptr, *dbnWeb = nullptr;
  QPushButton *btnIncluir = nullptr, *btnExcluir = nullptr, *btnCopiarServicos = nullptr,
              *btnCopiarUnidades = nullptr, *btnCopiarTarefas = nullptr;
  // The choice lists of the web pairs (from the commercial module).
  db::MemoryTable* memProdutos = nullptr;
  // The lists behind the sheets' descriptions and choice windows.
  TTovQuery *queListaUsuarios = nullptr, *queListaRegras = nullptr, *queListaEmpresas = nullptr,
            *queListaContas = nullptr, *queListaTOPs = nullptr, *queListaFilas = nullptr;
  // The choice window of a code column (a double click on it): true when a
  // row of the list was chosen. Tests replace it.
  static std::function<bool(db::DataSet& lista)> EscolheNaLista;
  // Chooses the code of `campo` from the list: the row goes into editing
  // (or a new row is appended to an empty sheet) and gets the chosen code.
  void EscolheCodigo(TTovQuery& consulta, const QString& campo, db::DataSet& lista, const QString& chaveLista);

  // Collection distributed by partner (read at creation).
  bool CobrancaPorParceiro = false;
  // How a copy dialog is shown; the answer is its modal result. Tests put
  // their own here.
  std::function<int(TfrmCopiarPersonalizacao&)> MostraDialogoCopia;
  // Prints or previews the user list (the quick listing); empty until the
  // listing is wired.
  std::function<void(bool visualizar)> ImprimeLista;

  QCheckBox* CaixaAcesso(QChar letra) const;
  QCheckBox* CaixaKep(QChar letra) const;

  // ---- handlers -------------------------------------------------------------------
  void FormCreate() override;
  void FormClose() override;
  void dsetSingleNewRecord();
  void dsetSingleAfterInsert() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleAfterCancel() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleAfterDelete() override;
  void dsetSingleAfterScroll();
  // The password typed in ediInterno.
  void dsetSingleINTERNOSetText(const QString& texto);
  void chkAlterarSenhaClick();
  void chkExpiraClick();
  void btnAcessosClick();
  void btnLimitesClick();
  void btnLiberarBloqueioClick();
  void btnCopiarClick();
  void btnCopiarAcClick();
  void btnCopiarAcRelClick();
  void btnCopiarRestTopClick();
  void btnCopiarServicosClick();
  void popImprimirAcessosClick();
  void popFiltrarAtivosClick();
  // Messages 1029 (print) and 1031 (preview) of the main window.
  void Imprime(bool visualizar);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  // Refreshes the partner control, the password boxes and the buttons.
  void AtualizaControles();

  // Sheets.
  void btnIncluirClick();
  void btnExcluirClick();
  void AbreFichas();
  // The warehouse copies (TfrmVolUsu, TfrmTarefaUsu): append the chosen
  // codes the user does not have yet.
  void btnCopiarUnidadesClick();
  void btnCopiarTarefasClick();

  int CodUsu() const;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void CriaRegistro();
  void CriaFichas();
  bool certificouTOPs_ = false;
  void LigaEscolha(TTovGrade& grade, TTovQuery& consulta, const char* campo, db::DataSet* lista, const char* chaveLista);
  void LigaFichas();
  void MostraLetras();
  void MostraSMTP();
  void MostraParametros();
  void GravaParametros(int codUsu, bool novo);
  void MarcaEdicao();
  void CopiaComDialogo(TfrmCopiarPersonalizacao& dlg, const std::function<void(int)>& copia, bool exigeUsuario);
  void ValidaExiste(const QString& sql, const QString& param, qint64 valor);
  void ValidaRegraFicha(db::DataSet& ds, bool podeIncluir);

  const TModeloMenu* modelo_ = nullptr;
  TfrmAcesso* frmAcesso_ = nullptr;
  bool carregando_ = false;
  QString senhaDigitada_;
  bool temSenhaDigitada_ = false;
  bool senhaSMTPDigitada_ = false;
  QString nomeAoEditar_;
  int parceiroAoEditar_ = -1;
  bool eraCobrador_ = false;
  int parceiroExcluido_ = 0;
  bool eraInsercao_ = false;
  bool parametrosTocados_[4] = {false, false, false, false};
  bool parametrosVisiveis_[4] = {true, true, true, true};
  QString sqlValidacoes_, sqlQtdParc_;
};
