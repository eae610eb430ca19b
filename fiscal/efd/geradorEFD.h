#pragma once
// The run of the digital fiscal book file: the checks of the choices, the
// company's configuration of blocks and records, the file name, and the
// driver that runs the blocks in their order (C, D, E, G, H, 1, then 0 and
// 9) and writes the file under a temporary name.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "fiscal/efd/bloco0.h"
#include "fiscal/efd/escritorEFD.h"

namespace db {
class Connection;
}

namespace efd {

struct OpcoesEFD {
  QString empresa;  // the company field: a code, "0" for several
  QString uf;       // blank or " TODAS": every state
  QDate inicio, fim;
  QDate inventario;
  int finalidade = 0;  // 0 original, 1 substitute
  QString pasta, arquivo;
  bool usarTemporario = false;
  bool multiEmpresa = false;
  bool modeloExportacao = false;
  bool tirarISS = false;  // service items left out of the item totals
  int custoInventario = 0;  // the inventory's cost kind, 0 to 3
  bool tempos = false;  // the timing list "tempos_" beside the file
  qint64 codPaisBrasil = 0;
};

// " TODAS" and the 27 states.
QStringList UFsEFD();
// The checks before a run, in the window's order; the UF comes back upper
// case (" TODAS" when blank), the folder and file trimmed. Throws Exception
// with the message shown to the user.
void ValidaFiltros(OpcoesEFD& opcoes);
// The folder and file; with several companies the company code, zero-filled
// to at least 3 digits and never cut, goes before the extension.
QString NomeArquivo(const OpcoesEFD& opcoes, int codemp);

// The blocks and records configured for the company (TGFEFB and TGFEFR,
// those of TIPO 0 when the column exists).
ConfiguracaoEFD CarregaConfiguracao(db::Connection& c, int codemp);
// The refusal of a company without configured blocks or records, with where
// they are configured and the starter files that configure them.
QString MensagemSemConfiguracao(int codemp);

struct ResultadoEFD {
  QString arquivo;  // empty when nothing was written
  QString mensagem;
  bool temErros = false;
};

// The content of the blocks of documents (C and D), made for the run's
// writer: each writes its block whole, opening and closing records included.
class BlocosDocumentos {
 public:
  virtual ~BlocosDocumentos() = default;
  virtual void GeraBloco(const QString& bloco) = 0;
  // Block E whole, from what the blocks of documents left behind; false
  // when this content has no assessment (the block is then only opened and
  // closed).
  virtual bool GeraBlocoApuracao() { return false; }
  // Block G whole (the credit on fixed assets); false as above.
  virtual bool GeraBlocoAtivos() { return false; }
  // Blocks H (the inventory) and 1 (other information) whole; false as above.
  virtual bool GeraBlocoInventario() { return false; }
  virtual bool GeraBlocoOutrasInformacoes() { return false; }
};
using FabricaBlocos = std::function<std::unique_ptr<BlocosDocumentos>(EscritorEFD&)>;

// One company's file. A company without configured blocks or records gets
// the message and no file; G126 configured stops the run (Exception). A
// failure deletes the partial file. `blocos` writes blocks C and D (without
// it they hold only their opening and closing records). `documentos` runs after the blocks of
// documents and before block 0: what it lists (partners, items...) block 0
// describes.
ResultadoEFD GeraEmpresa(const ConfiguracaoEFD& configuracao, FonteBloco0& fonte, const OpcoesEFD& opcoes,
                         int codemp, std::function<void(const QString&, const QString&)> progresso = {},
                         std::function<void(EscritorEFD&)> documentos = {}, FabricaBlocos blocos = {});

}  // namespace efd
