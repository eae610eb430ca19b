#pragma once
// The base report form with the standard page header (TrelCab) and the
// quick listing built on it (TrelCadBa): a columnar report of any dataset's
// visible fields, made at run time, with totals for money columns and the
// number of rows printed. Screens hand it a title and their dataset.
//
// Printing and previewing go through the report engine's hooks
// (TdmRelatImpressao::Impressora and ::ExibePreview), so the program's
// preview window and the tests' outputs serve the listings too.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "platform/report/Modelo.h"
#include "platform/ui/Mensagens.h"

namespace db {
class DataSet;
}

class TrelCab : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TrelCab(QWidget* dono = nullptr);
  ~TrelCab() override;

  // The report: portrait, millimetres, the page header band qrbCab.
  rel::Relatorio quickrep1;
  rel::Banda* qrbCab = nullptr;
  rel::Controle* Titulo = nullptr;     // the program's title, size 14
  rel::Controle* qrsPagina = nullptr;  // "Página: " and the page number
  rel::Controle* qrsHora = nullptr;    // "Emissão:" and the date and time
  rel::Controle* subtitulo = nullptr;
  rel::Controle* labEmpresa = nullptr;
  // The printer of the report's printer settings (empty: the system's
  // default printer), as the print log names it.
  QString Impressora;

  // Window messages 1029 (print) and 1031 (preview).
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  // What the two messages do: the report's dataset opened and on its first
  // record, then printed, or previewed with " (Visualização)" after the
  // report title; the form then closes.
  void Imprime();
  void Visualiza();

  // The printer name the print log records.
  QString NomeImpressora() const;

 protected:
  // Runs the report through the engine's printer or preview hook.
  virtual void EnviaImpressora();
  virtual void EnviaPreview();
};

class TrelCadBa : public TrelCab {
  Q_OBJECT
 public:
  explicit TrelCadBa(QWidget* dono = nullptr);
  ~TrelCadBa() override;

  rel::Banda* QRBandHeader = nullptr;  // column headers
  rel::Banda* QRBandRows = nullptr;    // one row per record
  rel::Banda* qrbTotal = nullptr;      // totals
  rel::Banda* qrbReg = nullptr;        // child of the totals: "Registros impressos:"
  rel::Controle* qrlTotReg = nullptr;

  // What the fields' tags and currency flags are in the listing: a float
  // field with a tag other than 0 gets no total; a float field flagged as
  // currency takes the currency mask. Fixed-point (BCD) fields are currency
  // fields.
  QHash<QString, int> Tags;
  QSet<QString> CamposMoeda;

  // Builds and prints (imprimir) or previews the listing, then closes the
  // form. "Impressão/Visualização cancelada." when the dataset's pending
  // changes are not confirmed.
  void ImprimeDataSet(const QString& titulo, db::DataSet& dados, bool imprimir);
  void ImprimeDataSetPaisagem(const QString& titulo, db::DataSet& dados, bool imprimir);

  // The paper of the listing for a PAPELPADRAO choice: the last of "A4",
  // "A5", "B5", "Carta", "Ofício", "Tablóide" that the text names (upper
  // case compared); A4 when none.
  static QPageSize::PageSizeId PapelDoParametro(const QString& papel);

 protected:
  void EnviaImpressora() override;

 private:
  void MontaColunas(db::DataSet& dados);
  void AntesDeImprimir(rel::Relatorio& r, bool& continua);
  int contador_ = 0;
  QString tipoListagem_;
  QString tipoExecucao_;  // "I" print, "V" preview, empty otherwise
  bool imprimindo_ = false;
};

// The listing in use: the caller keeps it here while it runs; the listing
// clears it when it goes.
QPointer<TrelCadBa>& RelCadBaAtual();
