#pragma once
// The partner card's registration sheet ("Cadastro"): a read-only, tabbed
// view of a partner's TGFPAR row and its companions (addresses, bank data,
// credit terms, fiscal flags, profiles, visit schedule, branches, logistics
// notes, observations, home page). Only the partner's extra columns may be
// edited, on their tab, when PERMALTADIFIPAR allows it.
#include <QVariantMap>
#include <functional>

#include "commercial/partners/folhaFicha.h"

class QLabel;
class QPrinter;
class QPushButton;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class TDBNavegador;
class TTovGrade;
class TTovQuery;
class TfrmWeb;
namespace db {
class Field;
class MemoryTable;
class Query;
}  // namespace db

class TfrmFCParceiro : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCParceiro(QWidget* dono);

  db::Query *queParc = nullptr, *queParcAdic = nullptr, *quePerfil = nullptr, *queTGFCPL = nullptr,
            *queEndReceb = nullptr, *queParcHomePage = nullptr, *queTGFVIS = nullptr, *queParcHi = nullptr;
  TTovQuery* queFiliais = nullptr;
  db::MemoryTable* memHierarquia = nullptr;
  QTabWidget* pgControl = nullptr;
  QWidget *tabIdentificacao = nullptr, *tabCredito = nullptr, *tabObservacao = nullptr, *tabHomePage = nullptr,
          *tabVisitas = nullptr, *tabFiliais = nullptr, *tabLogistica = nullptr;
  QLabel *labParceiro = nullptr, *labRazao = nullptr, *labSituacao = nullptr, *labPessoa = nullptr,
         *labSexoTitulo = nullptr, *labSexo = nullptr, *labUltContato = nullptr, *labBloquear = nullptr,
         *labEmail = nullptr, *labCaracteristicas = nullptr, *labPerfil = nullptr, *labEndereco = nullptr,
         *labEntrega = nullptr, *labRecebimento = nullptr, *labFiscal = nullptr, *labCgcCpf = nullptr,
         *labMatriz = nullptr;
  QPlainTextEdit *memObservacao = nullptr, *memLogistica = nullptr;
  // The home page's web frame; when it cannot be created, the address panel
  // (pnEndereco: "  Endereço:", the address and "Exibir") stays in its place.
  TfrmWeb* fraWeb = nullptr;
  QWidget* pnEndereco = nullptr;
  QLabel* labHomePage = nullptr;
  QPushButton* btnExibir = nullptr;
  // Makes the web frame on the home page tab (the program's default builds a
  // TfrmWeb); an exception or no frame leaves the address panel.
  static std::function<TfrmWeb*(QWidget* aba)> CriaFrameWeb;
  TTovGrade *griVisitas = nullptr, *griFiliais = nullptr;
  // The visit schedule's navigator (first, prior, next, last) and the one
  // of the "Campos Adicionais" tab (edit, post, cancel), when that tab exists.
  TDBNavegador *dbnVisitas = nullptr, *dbnCamposAdicionais = nullptr;
  QTreeWidget* tvwFiliais = nullptr;
  QAction *popRecarregar = nullptr, *popCamposAdicionais = nullptr, *popPaginaAnterior = nullptr,
          *popProximaPagina = nullptr;

  qint64 CodParc = 0, CodParcMatriz = 0;
  bool MostraHierarquia = false;
  QString OrdemFiliais = QStringLiteral("CODPARC");
  bool OrdemAscendente = true;

  // The sheet's load: head office and partner (no by-head-office flag).
  void CarregaParceiro(qint64 matriz, qint64 parceiro);
  void popRecarregarClick();
  void AjustaPessoa();
  void MontaEnderecos();
  void MontaHierarquia(qint64 raiz);
  void AdicionaFiliais(qint64 codigo);
  void pgControlChange();
  // A title click sorts the branches by the column; a second click on it
  // turns the descending order on and off.
  void griFiliaisTitleClick(db::Field& campo);
  void labEmailClick();
  // Opens the home page's address in the desktop's browser (http and https
  // only).
  void btnExibirClick();
  // The sorted branch title: -1 for any other column, 1 for the sort column
  // in ascending order (active caption colour), 0 in descending order
  // (button-shadow colour).
  int griFiliaisCorTitulo(const db::Field& campo) const;
  // The width of the city name in this database (TSICID.NOMECID), given to
  // the city-name fields of the address queries.
  int TamanhoNomeCid = 0;
  // Printing shows the printer choice and prints the sheet's image there.
  void Imprime(bool imprimir) override;
  // Runs on the chosen printer before the page is drawn (tests send the
  // page to a file).
  std::function<void(QPrinter&)> PreparaImpressora;
  // The texts of the addresses and lists, from the partner's row and its
  // complement row (pure: tests read them).
  static QString TextoCaracteristicas(const QVariantMap& p);
  static QString TextoEndereco(const QVariantMap& p, const QHash<qint64, QString>& ufs);
  static QString TextoEnderecoComplemento(const QVariantMap& c, const char* sufixo, const QHash<qint64, QString>& ufs);
  static QString TextoFiscal(const QVariantMap& p);
  static QString MascaraCgcCpf(const QString& cgcCpf, const QString& tipPessoa);

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QVariantMap parc_, cpl_, receb_;
  QHash<qint64, QString> ufs_;
};

// Registers the sheet under "Cadastro" (program start).
void RegistraFolhaCadastro();
