#pragma once
// "Receituário (Óticas)": the one prescription row (TOTREC) of an optical
// order. Leaving an axis transposes a positive cylindrical; posting the row
// checks it and derives, per eye, the lens group, product, base, limit and
// batch from the lens catalogue, leaving the lens result the note header
// reads after the dialog closes.
#include <QString>
#include <QMap>
#include <functional>
#include <optional>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmPedidoOtica.h"
#include "commercial/central/oticaRegras.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDBLookupCombo;
class TDBNavegador;
class TPesqDuplo;
class TTovDBEdit;
class TTovQuery;
class TDmTSI;

class TfrmPedidoOtica : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPedidoOtica(TResultadoReceituario& resultado, QWidget* parent = nullptr);

  TTovQuery* dsetSingle = nullptr;
  // Lookups: the brands of lens products, the active lens products of an
  // eye's brand, the batches of an eye's product, the prescription limits.
  TTovQuery *queMarcaOD = nullptr, *queMarcaOE = nullptr, *queProdutoOD = nullptr, *queProdutoOE = nullptr,
            *queControleOD = nullptr, *queControleOE = nullptr, *quelTOTLIM = nullptr;
  // ---- the fields of the row, one control each --------------------------------------
  // The numeric and text columns, by column name (objectName "edt" + column).
  QMap<QString, TTovDBEdit*> Edits;
  // The "S"/"N" columns, by column name (objectName "chk" + column).
  QMap<QString, QCheckBox*> Marcas;
  // The prism direction of each eye and distance, by column name
  // (objectName "cmb" + column): "Nasal", "Superior", "Inferior", "Temporal".
  QMap<QString, QComboBox*> Prismas;
  QComboBox *looMarcaOD = nullptr, *looMarcaOE = nullptr;        // brand per eye
  TPesqDuplo *pesProdutoOD = nullptr, *pesProdutoOE = nullptr;   // lens product per eye
  QComboBox *looControleOD = nullptr, *looControleOE = nullptr;  // lens batch per eye
  TDBLookupCombo *looLimiteOD = nullptr, *looLimiteOE = nullptr; // limit per eye, read-only
  QPlainTextEdit* memObservacao = nullptr;
  TDBNavegador* dbnReceita = nullptr;  // delete, edit, post, cancel
  QPushButton *btnLimparOD = nullptr, *btnLimparOE = nullptr;
  QListWidget *chkServicoOD = nullptr, *chkServicoOE = nullptr;  // sorted check lists
  qint64 NuNota = 0;
  // The base edit of an eye: open when the row holds a base or the user
  // agreed to type it after a failed base search.
  bool BaseLiberadaOD = false, BaseLiberadaOE = false;
  TResultadoReceituario& Resultado;
  std::function<int(TfrmPedidoOtica&)> Mostra;  // tests answer the modal run

  // Loads the order's prescription and shows the dialog modally.
  int AbreReceituario(qint64 nuNota);
  // Starts editing (inserting the row when the order has none).
  void Edita();
  // Leaving the axis edit of one eye ('D' or 'E') at one distance.
  void SaiEixo(QChar olho, bool longe);
  // Leaving the spherical edit of one eye at one distance.
  void SaiEsferico(QChar olho, bool longe);
  // Leaving the addition edit of one eye.
  void SaiAdicao(QChar olho);
  // Leaving the diameter edit: a typed diameter empties the frame measures
  // and DNPs, whose edits stay closed while it is filled.
  void SaiDiametro();
  // Leaving a brand: a brand of no lens product is refused and emptied; the
  // right eye's brand fills an empty left-eye brand.
  void SaiMarca(QChar olho);
  // The prism direction: N, S, I, T shown as "Nasal", "Superior", "Inferior",
  // "Temporal" (any other value as stored); a text other than these four
  // stores nothing.
  static QString TextoPrisma(const QString& letra);
  static QString LetraPrisma(const QString& texto);
  // Posts the row: the checks and the lens derivation run before the write.
  void Grava();
  // "Carregar &Serviços": the services of each eye's lens product, the
  // lens's default one ticked; refused while editing.
  void CarregarServicos();
  // "Sai&r": the ticked services become the result's lists; the dialog closes.
  void Sair();
  // "&Limpar OD" / "Lim&par OE".
  void LimpaOlho(QChar olho);
  // The keys with Ctrl held (Enter posts, Delete deletes, E inserts or
  // edits, N cancels); true when the key was the dialog's.
  bool TeclaControl(int tecla, QWidget* foco);
  // The controls after the row: values, enabled and greyed edits (bases,
  // frame measures), the navigator's buttons.
  void MostraRegistro();
  // Leaving a brand, product or batch control of an eye: its value goes to
  // the row and the lookups that depend on it follow.
  void SaiMarcaControle(QChar olho);
  void SaiControle(QChar olho);
  // Reopens the product and batch lookups of an eye after its brand and
  // product.
  void AbreLookupsOlho(QChar olho);

  QString ProcuraGrupoLente(QChar olho, const QString& marca, qint64& produto);
  qint64 ProcuraProdutoLente(const QString& marca, const QString& olho, const QString& grupo,
                             const num::Decimal& adicao, const num::Decimal& base);
  bool ProcuraControleLente(qint64 produto, const QString& olho, const QString& grupo, const num::Decimal& adicao,
                            const num::Decimal& base, const num::Decimal& diametro, QString& controle);

 protected:
  // The dialog cannot close while the prescription is being edited.
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void AntesDeGravar();
  void DepoisDeGravar();
  void MontaTela();
  // The missing one of far spherical, near spherical and addition of an eye.
  void RegraAdicao(QChar olho);
  void CalculaBaseLente(QChar olho, const QString& grupo);
  void NovoRegistro();
  otica::Valor V(const QString& campo) const;
  void Poe(const QString& campo, const otica::Valor& v);
  bool Editando() const;
  QString descrCompl_, mensagemControle_;
  // The brand and product each eye's lookups were opened for.
  QMap<QChar, QString> marcaAberta_;
  QMap<QChar, qint64> produtoAberto_;
  bool atualizando_ = false;
  qint64 codProdBlocoCliente_ = 0;
  otica::Valor margem_;
  // Far and near spherical, cylindrical and axis of both eyes when editing began.
  QMap<QString, otica::Valor> inicio_;
  // Per eye and distance, the cylindrical and axis last given at the other
  // distance (before it was transposed).
  QMap<QString, std::pair<otica::Valor, otica::Valor>> lembrado_;
};

// Tests pass how the dialog's modal run is answered.
void RegistraReceitaOtica(std::function<int(TfrmPedidoOtica&)> mostra = {});
