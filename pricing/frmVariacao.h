#pragma once
// The generic variation consult: a register screen whose filter panel holds
// a date interval ("&Intervalo de atualização", neither date mandatory),
// the product ("Produto:") and a second lookup ("Empresa:" here; the price
// screen makes it "Tabela:"), the button "A&plicar" and a read-only grid
// (griDetalhe) over the record query. Concrete screens build the query,
// its calculated fields and their own sorting on it.
#include <QString>
#include <QStringList>

#include "base/forms/f1DBS.h"
#include "platform/ui/Mensagens.h"

class QGroupBox;
class QLabel;
class QPushButton;
class TGBIntervaloDatas;
class TPesqEdit;
class TTovGrade;

class TfrmVariacao : public Tf1DBS, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmVariacao(QWidget* parent = nullptr);

  TGBIntervaloDatas* gbIntervalo = nullptr;
  QLabel* labProduto = nullptr;
  TPesqEdit* pesProduto = nullptr;
  QLabel* labProdutoDescr = nullptr;
  QLabel* labSegundo = nullptr;  // "Empresa:" / "Tabela:"
  TPesqEdit* pesSegundo = nullptr;
  QLabel* labSegundoDescr = nullptr;
  QPushButton* btnAplicar = nullptr;
  TTovGrade* griDetalhe = nullptr;

  // The title of the listing (the concrete screen sets it).
  QString TituloRelatorio;
  // Sort column (empty or a field name) and direction.
  QString Coluna;
  bool Ascendente = true;
  // How many lines the query text has before filters and ordering.
  int LinhasBase = 0;

  void FormCreate() override;
  virtual void btnAplicarClick();
  void pesProdutoExit();
  virtual void griDetalheTitleButtonClick(db::Field& campo);
  QVariant griDetalheCalcTitleAttributes(const db::Field& campo, int papel) const;
  QVariant griDetalheCalcCellColors(const db::Field& campo, int linha, int papel) const;
  // Prints (imprimir) or previews the grid as a quick listing; the title as
  // the listing shows it comes from TituloListagem().
  void Imprime(bool imprimir);
  QString TituloListagem() const;
  void CarregaPreferencias(const QString& chave);
  void SalvaPreferencias(const QString& chave);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;

 protected:
  // Reorders the open query by a term, with the grid frozen.
  void Reordena(const QString& termo);
};
