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
#include "base/servicos/frmPedidoOtica.h"
#include "commercial/central/oticaRegras.h"

class QListWidget;
class QPushButton;
class TTovGrade;
class TTovQuery;
class TDmTSI;

class TfrmPedidoOtica : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPedidoOtica(TResultadoReceituario& resultado, QWidget* parent = nullptr);

  TTovQuery* dsetSingle = nullptr;
  TTovGrade* griReceita = nullptr;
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

  QString ProcuraGrupoLente(QChar olho, const QString& marca, qint64& produto);
  qint64 ProcuraProdutoLente(const QString& marca, const QString& olho, const QString& grupo,
                             const num::Decimal& adicao, const num::Decimal& base);
  bool ProcuraControleLente(qint64 produto, const QString& olho, const QString& grupo, const num::Decimal& adicao,
                            const num::Decimal& base, const num::Decimal& diametro, QString& controle);

 protected:
  // The dialog cannot close while the prescription is being edited.
  void closeEvent(QCloseEvent* e) override;

 private:
  void AntesDeGravar();
  // The missing one of far spherical, near spherical and addition of an eye.
  void RegraAdicao(QChar olho);
  void CalculaBaseLente(QChar olho, const QString& grupo);
  void NovoRegistro();
  otica::Valor V(const QString& campo) const;
  void Poe(const QString& campo, const otica::Valor& v);
  bool Editando() const;
  QString descrCompl_, mensagemControle_;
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
