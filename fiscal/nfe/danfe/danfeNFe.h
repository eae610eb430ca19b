#pragma once
// The DANFE of the NF-e module's loaded note: the checks before printing,
// the printer and layout, the item lines of the pages, the layouts'
// variables and the output. It reads the note, company and document rows
// its module holds and keeps the state of the last print.
//
// Sources: impressaoDanfe.cpp (checks, printer, layout choice),
// itensDanfe.cpp (item lines), dadosDanfe.cpp (variables),
// leiautesDanfe.cpp (the page templates and the output).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "fiscal/nfe/xml/documentoNFe.h"

class TDmTSI;
class TdmNFEFiscal;
namespace db {
class MemoryTable;
}  // namespace db
namespace rel {
class Relatorio;
class Saida;
}  // namespace rel

class TDanfeNFe {
 public:
  explicit TDanfeNFe(TdmNFEFiscal& nfe);
  TDanfeNFe(const TDanfeNFe&) = delete;
  TDanfeNFe& operator=(const TDanfeNFe&) = delete;

  // Prints the note's DANFE; true when printed or shown. Refusals are a
  // memo line, or an occurrence without a memo.
  bool ImprimeDANFE(qint64 nuNota, QStringList* log, QString& resultado);
  // The layout of one print: orientation ("P" landscape) and layout letters,
  // the item lines of the first page, the description width, built-in or
  // from a file, the masks of quantities and unit values, and whether all
  // lines fit on the first page.
  struct TLeiauteDanfe {
    QChar Orientacao, Layout = QLatin1Char('A');
    bool Paisagem = false, Embutido = true, UmaPagina = true;
    bool CodigoLongo = false;  // an item's product code over 10 characters
    int LinhasPagina1 = 25, LarguraDescricao = 41;
    QString Nome = QStringLiteral("DanfeRetrato30");
    QString MascaraQuantidade = QStringLiteral("###,###,##0.00"), MascaraValor = QStringLiteral("###,###,##0.00");
  } Danfe;
  // Chooses the built-in layout from the company's letters.
  void EscolheLeiauteDanfe();
  db::MemoryTable* memNotaPag1 = nullptr;
  db::MemoryTable* memNotaPag2 = nullptr;
  void CriaTabelasDanfe();
  void PreparaItensDanfe();
  void GravaLinhasItemDanfe(int pagina, bool dividido, const QStringList& linhas);
  QString DescricaoItemDanfe();
  // The sums of the printed lines (the DANFE's tax box).
  struct TTotaisDanfe {
    nfexml::Decimal BaseICMS, ICMS, BaseST, ST;
  } TotaisDanfe;
  // The variables of the layouts, by upper-case name.
  QHash<QString, QString> VariaveisDanfe;
  void PreparaDadosDanfe();
  void DanfeUnknownVariable(const QString& nome, bool& processado, QString& valor) const;
  QString CodigoControleContingencia();
  // Why the note may not be printed (empty: it may); loads the note.
  QString RecusaImpressaoDanfe(qint64 nuNota);
  bool ImprimeDanfeAprovada(qint64 nuNota);
  // The printer choice for a numbering row's printer "?": true with the
  // printer chosen; false when the person gave up. Set by the screens.
  static std::function<bool(QString& impressora)> EscolheImpressoraDanfe;
  // The printers installed (a printer other than empty and "PADRAO" must be
  // one of them).
  static std::function<QStringList()> ImpressorasInstaladas;
  // Prints (a printer named) or shows (no printer) the prepared DANFE with
  // its copies; set by the program's report output.
  static std::function<void(TdmNFEFiscal& nfe, const QString& impressora, int copias)> SaidaDanfe;
  // The printer and the copies of the last DANFE printed.
  QString ImpressoraDanfe;
  int CopiasDanfe = 1;
  // A built-in layout as stored layout text (its two page templates).
  static QString TextoLeiauteDanfe(const QString& nome);
  // Reads a layout text into RelatorioDanfe; a layout file also gives the
  // item lines of the first page and the description width.
  void CarregaLeiauteDanfe(const QString& texto, bool arquivo);
  // The page templates of the print, made ready for the note (datasets,
  // variables, bar codes, logo, columns); the second goes when every line
  // fits on the first page.
  void MontaRelatorioDanfe();
  QList<std::shared_ptr<rel::Relatorio>> RelatorioDanfe;
  // Layout "D": the security DANFE's columns and margin, or the plain ones.
  void AjustaColunasDanfe();
  // Layout "C": the IPI columns show the discount.
  void ColunasDescontoDanfe();
  int ImprimeRelatorioDanfe(rel::Saida& saida);
  // The DANFE written as PDF into the work folder; its path.
  QString GravaPdfDanfe(qint64 nuNota);
  // The output when no other was set: a preview (the PDF opened) without a
  // printer, else the program's printing.
  void SaidaPadraoDanfe(const QString& impressora, int copias);
  static std::function<void(TdmNFEFiscal& nfe, const QString& impressora, int copias)> ImprimeDanfeNaImpressora;

 private:
  TdmNFEFiscal& nfe_;
  TDmTSI& dm_;
};
