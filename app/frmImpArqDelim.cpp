/*
 * Gives the shared text-import dialog its delimited form. VarianteDelimitada supplies the texts
 * and names, and AbreFonte the source that covers the whole file. The value readers go through
 * Fonte, which answers from that open source while there is one and otherwise from a small source
 * made for the single line in LinhaAtual.
 */
#include "app/frmImpArqDelim.h"

#include <QCheckBox>

#include "app/dmLodvar.h"
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

TfrmImpTexto::Variante VarianteDelimitada() {
  TfrmImpTexto::Variante v;
  v.nomeObjeto = QStringLiteral("frmImpArqDelim");
  v.legenda = QStringLiteral("Importar Arquivo Delimitado");
  v.titulo = QStringLiteral("Importar por Arquivo Delimitado - %1");
  v.sufixo = QStringLiteral("Cvs");
  v.nomeChkLog = QStringLiteral("chkLogDetalhado");
  v.dicaDePara = QStringLiteral("Digite os parâmetros \"De Para\" seguidos de ENTER");
  v.inicio = QStringLiteral("*** Iniciando Importação Via TXT Delimitado da Tabela %1 ***");
  v.fim = QStringLiteral("*** Finalizando Importação Via TXT Delimitado da Tabela %1. ***");
  v.marcaErro = QStringLiteral("**");
  // The fixed-width dialog sets this to true, since its columns have a length; here the position
  // alone finds the field.
  v.comprimento = false;
  return v;
}

}  // namespace

TfrmImpArqDelim::TfrmImpArqDelim(QWidget* parent) : TfrmImpTexto(VarianteDelimitada(), parent) {
  chkLogDetalhado = chkLog;
  FormCreate();
}

QStringList TfrmImpArqDelim::SeparaCampos(const QString& linha, const QString& delimitador) {
  return importacao::FonteDelimitada::SeparaCampos(linha, delimitador);
}

std::unique_ptr<importacao::Fonte> TfrmImpArqDelim::AbreFonte() {
  return std::make_unique<importacao::FonteDelimitada>(ArquivoOrigem, Delimitador);
}

importacao::FonteDelimitada& TfrmImpArqDelim::Fonte() const {
  // The downcast relies on AbreFonte making a FonteDelimitada; a different source type there must
  // change this line too.
  if (fonteArquivo_) return static_cast<importacao::FonteDelimitada&>(*fonteArquivo_);
  // Readers of the same line share one source, rebuilt when LinhaAtual differs from the line it
  // holds. Delimitador is not compared, so it must be set before the first read.
  if (!linha_ || linha_->Linha() != LinhaAtual) {
    linha_ = std::make_unique<importacao::FonteDelimitada>(Delimitador);
    linha_->DefineLinha(LinhaAtual);
  }
  return *linha_;
}

QString TfrmImpArqDelim::getCellContents(int posicao) const { return Fonte().Peca(posicao); }

QString TfrmImpArqDelim::ValorTexto(int posicao) const { return Fonte().ValorTexto(posicao); }

double TfrmImpArqDelim::ValorDecimal(int posicao) const {
  return LeComMensagem([&] { return Fonte().ValorDecimal(posicao); });
}

TDateTime TfrmImpArqDelim::ValorData(int posicao) const {
  return LeComMensagem([&] { return Fonte().ValorData(posicao); });
}

qint64 TfrmImpArqDelim::ValorInteiro(int posicao) const {
  return LeComMensagem([&] { return Fonte().ValorInteiro(posicao); });
}

QString TfrmImpArqDelim::UFDaCidade(const QString& coluna) const {
  // Just the city column, and a mapping that has CODUF, lead to a lookup; the rest get an empty
  // string.
  if (!TemCodUF || coluna != QLatin1String("CODCID")) return QString();
  for (const importacao::Coluna& m : mapa_)
    if (m.nome.trimmed() == QLatin1String("CODUF")) return ValorTexto(m.posicao).trimmed();
  return QString();
}

void TfrmImpArqDelim::ImportaLinha() { ImportaLinhaAtual(); }
