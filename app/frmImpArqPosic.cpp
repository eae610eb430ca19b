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
  v.comprimento = true;
  return v;
}

const QString kMensagemDePara = QStringLiteral(
    "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
    "retornado é o esperado pelo campo de destino.");

}  // namespace

TfrmImpArqPosic::TfrmImpArqPosic(QWidget* parent) : TfrmImpTexto(VariantePosicionada(), parent) {
  chkLogGeral = chkLog;
  FormCreate();
}

QString TfrmImpArqPosic::Fatia(const QString& linha, int inicio, int comprimento) {
  if (inicio <= 0) inicio = 1;
  if (comprimento <= 0 || inicio > linha.size()) return QString();
  return linha.mid(inicio - 1, comprimento);
}

QString TfrmImpArqPosic::getCellContents(int inicio, int comprimento) const {
  return Fatia(LinhaAtual, inicio, comprimento);
}

QString TfrmImpArqPosic::ValorTexto(int inicio, int comprimento) const {
  return Fatia(LinhaAtual, inicio, comprimento).trimmed();
}

double TfrmImpArqPosic::ValorDecimal(int inicio, int comprimento) const {
  const QString fatia = Fatia(LinhaAtual, inicio, comprimento).trimmed();
  if (fatia.isEmpty()) return 0;
  double valor = 0;
  if (!os::TryStrToFloat(fatia, valor))
    FalhaLeitura(QStringLiteral("Coluna: %1, Tamanho: %2. O valor da coluna não é do tipo Decimal.").arg(inicio).arg(comprimento));
  return valor;
}

TDateTime TfrmImpArqPosic::ValorData(int inicio, int comprimento) const {
  const QString fatia = Fatia(LinhaAtual, inicio, comprimento).trimmed();
  TDateTime valor = 0;
  if (!os::TryStrToDateTime(fatia, valor))
    FalhaLeitura(QStringLiteral("Coluna: %1, Tamanho: %2. O valor da coluna não é do tipo Data.").arg(inicio).arg(comprimento));
  return valor;
}

qint64 TfrmImpArqPosic::ValorInteiro(int inicio, int comprimento) const {
  qint64 valor = 0;
  if (!os::TryStrToInt(Fatia(LinhaAtual, inicio, comprimento).trimmed(), valor)) return -1;
  return valor;
}

QString TfrmImpArqPosic::UFDaCidade(const QString& coluna) const {
  if (!TemCodUF || coluna != QLatin1String("CODCID")) return QString();
  for (const Mapa& m : mapa_)
    if (m.coluna.trimmed() == QLatin1String("CODUF")) return ValorTexto(m.posicao, m.comprimento);
  return QString();
}

void TfrmImpArqPosic::PreparaProgresso() {
  QFile arquivo(ArquivoOrigem);
  if (!arquivo.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(ArquivoOrigem, arquivo.errorString()));
  const qint64 tamanho = arquivo.size();
  arquivo.close();
  frmInforma->Gauge->setRange(0, static_cast<int>(std::min<qint64>(tamanho, INT_MAX)));
  frmInforma->Gauge->setValue(0);
}

void TfrmImpArqPosic::AvancaProgresso(qint64 bytesDaLinha) {
  QProgressBar* g = frmInforma->Gauge;
  g->setValue(static_cast<int>(std::min<qint64>(g->value() + bytesDaLinha, g->maximum())));
}

void TfrmImpArqPosic::ImportaLinha() {
  TdmLodvar& lod = DmLodvar();
  QVariant valor;
  queInserir->Append();
  const QString tabela = TabelaDestino;
  const QString secao = Secao();
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
    indiceMapa_ = i;
    Mapa& m = mapa_[i];
    QString conteudo;
    if (!SemOrigem(m)) {
      const QString origem = m.posicao != 0 ? QStringLiteral("X") : QString();
      const bool padrao = lod.UsaValorPadrao(m.fixo, origem, m.formula, m.dePara, m.valorPadrao);
      const bool temFixo = !m.fixo.trimmed().isEmpty();
      if (m.tipo == QLatin1String("NUMERICO")) {
        valor = lod.ConverteEndereco(tabela, m.coluna, ValorTexto(m.posicao, m.comprimento), m.fixo, TemCodUF,
                                     UFDaCidade(m.coluna));
        if (valor.toLongLong() == TdmLodvar::SemConversao) {
          if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
          else if (temFixo) valor = static_cast<qlonglong>(os::StrToInt(m.fixo.trimmed()));
          else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
          else if (!m.dePara.isEmpty()) valor = InteiroDePara(m, getCellContents(m.posicao, m.comprimento));
          else valor = static_cast<qlonglong>(ValorInteiro(m.posicao, m.comprimento));
        }
        db::Field& f = Campo(m);
        if (EhMenosUm(valor)) f.Clear();
        else f.SetValue(valor);
        if (LogDetalhado) conteudo = f.AsString();
      } else if (m.tipo == QLatin1String("DECIMAL")) {
        if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
        else if (temFixo) valor = m.fixo.trimmed();
        else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
        else if (m.dePara.trimmed().isEmpty()) valor = ValorDecimal(m.posicao, m.comprimento);
        else valor = lod.ValidaDePara(ValorDecimal(m.posicao, m.comprimento), m.dePara, secao, m.coluna);
        db::Field& f = Campo(m);
        f.SetValue(valor);
        if (LogDetalhado) conteudo = f.AsString();
      } else if (m.tipo == QLatin1String("CARACTER")) {
        if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
        else if (!m.fixo.isEmpty()) valor = m.fixo;
        else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
        else {
          valor = lod.ValidaDePara(ValorTexto(m.posicao, m.comprimento), m.dePara, secao, m.coluna);
          if (valor.toString() == TdmLodvar::MarcaRecusa) throw Exception(kMensagemDePara);
        }
        db::Field& f = Campo(m);
        f.SetAsString(ComoTexto(valor));
        if (LogDetalhado) conteudo = f.AsString();
      } else if (m.tipo == QLatin1String("DATA")) {
        db::Field& f = Campo(m);
        if (padrao) {
          f.SetAsString(ValorPadraoSemNotacao(m.valorPadrao));
        } else {
          if (!temFixo && m.formula.trimmed().isEmpty() && m.dePara.trimmed().isEmpty()) {
            f.SetAsDateTime(ValorData(m.posicao, m.comprimento));
          } else {
            if (temFixo) valor = m.fixo.trimmed();
            else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
            else valor = lod.ValidaDePara(os::DateTimeToStr(ValorData(m.posicao, m.comprimento)), m.dePara, secao, m.coluna);
            f.SetAsDateTime(os::StrToDateTime(ComoTexto(valor).trimmed()));
          }
        }
        if (LogDetalhado) conteudo = f.AsString();
      }
    }
    if (LogDetalhado)
      GravaLog(QStringLiteral("Gravado Linha: %1. @@ coluna: %2 - conteúdo: [%3]")
                   .arg(ContadorLinhas + 1)
                   .arg(m.coluna, conteudo));
  }
  indiceMapa_ = static_cast<int>(mapa_.size()) - 1;

  // Only an empty key gets a new code here; 0 is stored as it came.
  db::Field& chave = queInserir->FieldByName(lod.ChavePrimaria);
  if (chave.IsNull()) {
    const qint64 codigo = DmTSI().PegaCodigo(tabela, lod.ChavePrimaria, 1, 0);
    if (codigo == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
    chave.SetAsInteger(codigo);
  }
  queInserir->Post();
}
