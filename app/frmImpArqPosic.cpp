/*
 * Gives the shared text-import dialog its fixed-width form. VariantePosicionada supplies the texts
 * and names, and AbreFonte the source that covers the whole file. The value readers take a start
 * and a length and go through Fonte, which answers from the open file source or, without one, from
 * linha_ loaded with LinhaAtual.
 */
#include "app/frmImpArqPosic.h"

#include <QCheckBox>
#include <climits>
#include <QFile>
#include <QProgressBar>

#include "app/dmLodvar.h"
#include "app/frmInforma.h"
#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

TfrmImpTexto::Variante VariantePosicionada() {
  TfrmImpTexto::Variante v;
  v.nomeObjeto = QStringLiteral("frmImpArqPosic");
  v.legenda = QStringLiteral("Importar Arquivo Posicionado");
  v.titulo = QStringLiteral("Importar por Arquivo TXT Posicionado - %1");
  v.sufixo = QStringLiteral("Txt");
  v.nomeChkLog = QStringLiteral("chkLogGeral");
  v.dicaDePara = QStringLiteral("Comando Select");
  v.inicio = QStringLiteral("@@@ Iniciando Importação Via TXT Posicionado da Tabela %1 @@@");
  v.fim = QStringLiteral("@@@ Finalizando Importação Via TXT Posicionado da Tabela %1. @@@");
  v.marcaErro = QStringLiteral("@@");
  // Set because each column here is found by a start and a length, unlike in the delimited dialog.
  v.comprimento = true;
  return v;
}

}  // namespace

TfrmImpArqPosic::TfrmImpArqPosic(QWidget* parent) : TfrmImpTexto(VariantePosicionada(), parent) {
  chkLogGeral = chkLog;
  FormCreate();
}

QString TfrmImpArqPosic::Fatia(const QString& linha, int inicio, int comprimento) {
  return importacao::FontePosicionada::Fatia(linha, inicio, comprimento);
}

std::unique_ptr<importacao::Fonte> TfrmImpArqPosic::AbreFonte() {
  return std::make_unique<importacao::FontePosicionada>(ArquivoOrigem);
}

importacao::FontePosicionada& TfrmImpArqPosic::Fonte() const {
  // The downcast relies on AbreFonte making a FontePosicionada; the two must change together.
  if (fonteArquivo_) return static_cast<importacao::FontePosicionada&>(*fonteArquivo_);
  // The line is handed over again on each call, so a change of LinhaAtual is seen at once. The
  // returned reference is to the one shared linha_, which the next call loads again.
  linha_.DefineLinha(LinhaAtual);
  return linha_;
}

QString TfrmImpArqPosic::getCellContents(int inicio, int comprimento) const {
  return Fatia(Fonte().Linha(), inicio, comprimento);
}

QString TfrmImpArqPosic::ValorTexto(int inicio, int comprimento) const { return Fonte().ValorTexto(inicio, comprimento); }

double TfrmImpArqPosic::ValorDecimal(int inicio, int comprimento) const {
  return LeComMensagem([&] { return Fonte().ValorDecimal(inicio, comprimento); });
}

TDateTime TfrmImpArqPosic::ValorData(int inicio, int comprimento) const {
  return LeComMensagem([&] { return Fonte().ValorData(inicio, comprimento); });
}

qint64 TfrmImpArqPosic::ValorInteiro(int inicio, int comprimento) const {
  // Does not pass through LeComMensagem as the decimal and date readers do: a slice that is no
  // integer is answered with a value, not with a failure.
  return Fonte().ValorInteiro(inicio, comprimento);
}

QString TfrmImpArqPosic::UFDaCidade(const QString& coluna) const {
  if (!TemCodUF || coluna != QLatin1String("CODCID")) return QString();
  // The column name is compared trimmed, but the slice is returned as ValorTexto gives it; the
  // delimited dialog trims the value too.
  for (const importacao::Coluna& m : mapa_)
    if (m.nome.trimmed() == QLatin1String("CODUF")) return ValorTexto(m.posicao, m.comprimento);
  return QString();
}

void TfrmImpArqPosic::ImportaLinha() { ImportaLinhaAtual(); }
