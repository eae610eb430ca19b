#pragma once
// "Resumo da Matéria-Prima": the raw materials of a production with the
// quantity spent (the one column that may be corrected), the stock before
// and after and the quantity to buy; "Matéria Prima por produção" is the
// same window with a production chosen by number.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "assets/production/resumoMateriaPrima.h"

class QAction;
class QLabel;
class TQRTovrelaEditor;
class TforFiltros;
namespace db {
class Query;
}
class TrelResumoMP;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TModeloMenu;

class TfrmResumoMatPrima : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmResumoMatPrima(QWidget* pai = nullptr);
  ~TfrmResumoMatPrima() override;
  void MostraResumo(qint64 nuNota, bool podeAlterar, bool somenteLeitura);
  // A corrected quantity spent of a row (as the grid's editor gives it).
  void AlteraQtdGasta(int linha, const QString& texto);
  void btnConfirmaClick();
  void btnRejeitaClick();
  // With "Relatório Formatado" the user's template is printed (the
  // designer opens while there is none); otherwise the column report.
  void btnVisualizarClick();
  void btnImprimirClick();
  // "Editar": the designer over the template (the column report as a start
  // when there is none); its "Salvar" writes the template file.
  void btnEditarClick();
  // "Arquivo Modelo...": another file is loaded at the next print.
  void popArquivoModeloClick();
  void popRelFormatadoClick();
  // "&Filtro": the user's filter of the materials (refused while changes
  // are pending); OK shows the summary again.
  void btnFiltroClick();
  // A click on a column title orders the summary by it (again:
  // descending); the calculated columns cannot order it, nor while a
  // quantity is being typed.
  void queGriTitleClick(int coluna);
  QString Ordem;  // the field of the ordering, " Desc" when descending; empty: by reference
  // The template's text, read once per file; false without one.
  bool CarregaModelo();

  QLineEdit* ediProducao;
  QPushButton* btnAplicar;
  QTableWidget* queGri;
  QPushButton* btnConfirma;
  QPushButton* btnRejeita;
  QPushButton* btnVisualizar;
  QPushButton* btnImprimir;
  QPushButton* btnEditar;
  QPushButton* btnFiltro;
  TforFiltros* Filtros;
  db::Query* queFiltro;  // the fields the filter names
  QAction* popRelFormatado;
  QAction* popArquivoModelo;
  QString Modelo;                       // the template file ("TemplatePRT")
  QPointer<TQRTovrelaEditor> Designer;  // the designer last opened

 protected:
  void Imprime(bool imprime);
  void Ordena();
  void CarregaColunas(const QHash<QString, QString>& conf);
  QStringList ConfiguracaoColunas() const;
  void HabilitaImpressao();
  bool larguraFixa_ = false;  // the user's widths are kept
  bool aplicada_ = true;  // a production is shown (the stand-alone form waits for one)
  bool modeloCarregado_ = false;
  QString textoModelo_;
  std::unique_ptr<TrelResumoMP> relatorio_;
  void Preenche();
  qint64 nuNota_ = 0;
  bool podeAlterar_ = false, somenteLeitura_ = false;
  QList<resumoMP::LinhaResumo> linhas_;
  QList<resumoMP::Correcao> pendentes_;
  bool preenchendo_ = false;
};

class TfrmMPPorProducao : public TfrmResumoMatPrima {
  Q_OBJECT
 public:
  explicit TfrmMPPorProducao(QWidget* pai = nullptr);
  void btnAplicarClick();
};

// The menu entry "Matéria Prima por produção..." and the service the note
// items open the summary through.
void RegistraTelasProducao(TModeloMenu& modelo);
