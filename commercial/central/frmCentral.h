#pragma once
// The service central ("Central de Atendimento"): the window from which the
// notes of one family of movement types are entered and followed. On the
// left a tree (tvwCentralCliente) lists the entry screens; on the right a
// page control (pcAtendimento) shows the screen of the selected node: the
// selection hub of a letter, the note header (TfrmResumo) of a letter, each
// created on first use in a scroll box of its own and kept until the
// central closes. Hosted screens talk back by window messages (1038 show a
// generated note, 1039 open a note, 1051 show an entry, 1044 the last
// number, 1046/1047 pending orders, 1029/1031 print and preview the list)
// with the entry code and a NUNOTA; the central selects the node and loads
// the note into the header.
//
// TfrmCentral serves sales (P, V, D), purchases (O, C, E) and grain storage
// by its kind letter; TfrmCentralInterna serves requisitions and transfers.
// The order page shows the not-confirmed notes of the family ("Pedidos/
// Notas não Confirmadas").
#include <QChar>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "commercial/central/selecaoRegras.h"
#include "platform/ui/Mensagens.h"

class QAction;
class TMenuEdicao;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TTovGrade;
class TforFiltros;
class TfrmCanceladas;
class TfrmResumo;
class TfrmSelecao;
namespace db {
class DataSet;
class Query;
}

class TfrmCentral : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  // The central of an entry letter: P, V or D (sales), O, C or E
  // (purchases), J, Q, L, K, M or T (internal movements, see
  // TfrmCentralInterna). The letter's "Lançamento" is selected at once, so
  // its header is ready.
  TfrmCentral(QWidget* parent, QChar letra);
  ~TfrmCentral() override;

  QChar Letra() const { return letra_; }

  // ---- data model ------------------------------------------------------------------------
  QChar Tipo;  // C purchases, T internal, 8 grain storage, V (any other) sales
  QChar LetraPedido, LetraNota, LetraDevolucao;
  QString PrefixoCaption;
  QChar LetraAtual;  // letter of the root of the last selected node
  bool Selecionando = false;
  QString ColunaOrdem = QStringLiteral("APELIDO");
  bool OrdemDesc = false;

  // ---- controls --------------------------------------------------------------------------
  QTreeWidget* tvwCentralCliente = nullptr;
  QStackedWidget* pcAtendimento = nullptr;
  QWidget* tbsPedido = nullptr;  // the order page (with the not-confirmed list)
  QWidget* panQtdMov = nullptr;
  db::Query* queQtdMov = nullptr;
  TTovGrade* griMov = nullptr;
  QPushButton* btnFiltrar = nullptr;
  QPushButton* btnAplicar = nullptr;
  QAction* popVerNotasNaoConf = nullptr;
  TforFiltros* Filtros = nullptr;
  // The small bar of the entry letter: a new note and a note by NUNOTA.
  QPushButton* btnNovaNota = nullptr;
  QLineEdit* edtNuNota = nullptr;
  QPushButton* btnAbrirNota = nullptr;

  // The header last shown (the letter's header after creation) and its
  // scroll box.
  TfrmResumo* Resumo = nullptr;
  QScrollArea* sbxLancamento = nullptr;
  // The hosted screens, each created at most once, by letter.
  QHash<QChar, QPointer<TfrmSelecao>> Selecoes;
  QHash<QChar, QPointer<TfrmResumo>> Resumos;
  QPointer<TfrmCanceladas> Canceladas;

  // ---- current data source -----------------------------------------------------------------
  // The dataset of the hosted screen now shown (the hub's list, the header's
  // record, the sheet's list); the edit menu mnuDB and the main window's
  // data link follow it.
  QPointer<db::DataSet> FonteAtual;
  TMenuEdicao* mnuDB = nullptr;
  void DefineFonteAtual(db::DataSet* fonte, bool incluir = false, bool alterar = false, bool excluir = false);
  bool FonteEmEdicao() const;
  // Whether the tree may leave its node: while the current dataset is being
  // edited, only when the tree can take the focus from the screen's editor
  // (an editor that refuses its value keeps it).
  bool tvwCentralClienteChanging();
  // The not-confirmed panel is freed by the first tree expansion or the
  // "Canceladas" node; afterwards print and preview list the current screen.
  bool PainelLiberado = false;
  void LiberaPainelNaoConfirmadas();

  // ---- operations ------------------------------------------------------------------------
  // Selects the node of that text whose root is the root of the letter.
  bool SelecionaNo(const QString& texto, QChar letra);
  // A sheet of the partner card for the current header's partner ("O
  // Parceiro não foi informado." without one, but for telemarketing and the
  // agenda), made once per partner in its own scroll box.
  void MostraFolhaParceiro(const QString& folha);
  // "Último: " / "Última: " + the number under the root of that caption.
  void AtualizaUltimo(const QString& raiz, qint64 numero);
  void tvwCentralClienteChange(QTreeWidgetItem* no);
  // The root caption of a letter, and the letter of a root caption.
  QString RaizDaLetra(QChar letra) const;
  QChar LetraDaRaiz(const QString& raiz) const;
  // The letter of an entry code of messages 1038/1039.
  QChar LetraDoCodigo(int codigo) const;
  QTreeWidgetItem* Raiz(const QString& texto) const;

  // The hub or header of a letter, created on first use.
  TfrmSelecao* Selecao(QChar letra);
  TfrmResumo* Cabecalho(QChar letra);
  // The cancelled-notes screen ("Canceladas"), created on first use.
  TfrmCanceladas* TelaCanceladas();

  // The not-confirmed list.
  void btnAplicarClick();
  void btnFiltrarClick();
  void griMovTitleButtonClick(const QString& campo);
  void popVerNotasNaoConfClick();

  // A new note in the letter's header (NUNOTA 0), a note by its number.
  void NovaNota();
  void AbreNota(qint64 nuNota);
  void btnAbrirNotaClick();

  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) override;

  // Whether every hosted screen agrees to close.
  bool FormCloseQuery();

  // The kind and the letters of a central, set before the tree is made.
  struct TTipoCentral {
    QChar Tipo, Pedido, Nota, Devolucao;
    QString Prefixo;
  };

 protected:
  TfrmCentral(QWidget* parent, QChar letra, const TTipoCentral& tipo);
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FormCreate(const TTipoCentral& tipo);
  void MontaArvore();
  void MontaListaNaoConfirmadas();
  QString Caminho(QTreeWidgetItem* no) const;
  QScrollArea* Caixa(const QString& nome);
  void MostraPagina(QWidget* w);
  QChar letra_;
  QHash<QString, QScrollArea*> caixas_;
  QHash<QChar, QChar> raizLetra_;  // order / note / return roots by letter
  bool criando_ = true;  // the tree's own expansions while it is built
};

// Requisitions and transfers: kind T, order letter J, note Q, return L,
// plus the transfer root (T).
class TfrmCentralInterna : public TfrmCentral {
  Q_OBJECT
 public:
  TfrmCentralInterna(QWidget* parent, QChar letra = QLatin1Char('Q'));
};

// The kind of central of an entry letter: C, T or V (sales).
QChar TipoCentralDaLetra(QChar letra);

// Registers the central in the class registry at start: "TfrmCentral" (the
// sales order's), "TfrmCentralInterna", and, for every letter of the note
// header, its form key, so that each letter's menu entry opens the central
// of that letter.
void RegistraCentral();
