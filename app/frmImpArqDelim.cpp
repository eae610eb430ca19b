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
  v.comprimento = false;
  return v;
}

// Leading and trailing blanks and control characters.
QString Apara(const QString& texto) {
  qsizetype ini = 0, fim = texto.size();
  while (ini < fim && texto.at(ini).unicode() <= ' ') ++ini;
  while (fim > ini && texto.at(fim - 1).unicode() <= ' ') --fim;
  return texto.mid(ini, fim - ini);
}

}  // namespace

TfrmImpArqDelim::TfrmImpArqDelim(QWidget* parent) : TfrmImpTexto(VarianteDelimitada(), parent) {
  chkLogDetalhado = chkLog;
  FormCreate();
}

QStringList TfrmImpArqDelim::SeparaCampos(const QString& linha, const QString& delimitador) {
  const QString texto = Apara(linha);
  QStringList campos = delimitador.isEmpty() ? QStringList{texto} : texto.split(delimitador, Qt::KeepEmptyParts);
  if (!campos.isEmpty() && campos.last().isEmpty()) campos.removeLast();
  return campos;
}

void TfrmImpArqDelim::NovaLinha() { campos_ = SeparaCampos(LinhaAtual, Delimitador); }

QString TfrmImpArqDelim::Peca(int posicao) const { return PecaDaLista(campos_, posicao - 1); }

QString TfrmImpArqDelim::getCellContents(int posicao) const { return Peca(posicao); }

QString TfrmImpArqDelim::ValorTexto(int posicao) const {
  if (posicao == 0) return QString();
  return Peca(posicao).trimmed();
}

double TfrmImpArqDelim::ValorDecimal(int posicao) const {
  const QString peca = Peca(posicao);
  if (peca.isEmpty()) return 0;
  double valor = 0;
  if (!os::TryStrToFloat(peca, valor))
    FalhaLeitura(QStringLiteral("Posição: %1, O valor %2 da Posição não é do tipo Decimal.").arg(posicao).arg(peca));
  return valor;
}

TDateTime TfrmImpArqDelim::ValorData(int posicao) const {
  const QString peca = Peca(posicao);
  TDateTime valor = 0;
  if (!os::TryStrToDateTime(peca, valor))
    FalhaLeitura(QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Data.").arg(posicao).arg(peca));
  return valor;
}

qint64 TfrmImpArqDelim::ValorInteiro(int posicao) const {
  if (posicao == 0) return 0;
  const QString peca = Peca(posicao);
  if (peca.isEmpty()) return 0;
  qint64 valor = 0;
  if (!os::TryStrToInt(peca, valor))
    FalhaLeitura(QStringLiteral("Posição: %1, O valor \"%2\" da Posição não é do tipo Inteiro.").arg(posicao).arg(peca));
  return valor;
}

QString TfrmImpArqDelim::UFDaCidade(const QString& coluna) const {
  if (!TemCodUF || coluna != QLatin1String("CODCID")) return QString();
  for (const Mapa& m : mapa_)
    if (m.coluna.trimmed() == QLatin1String("CODUF")) return ValorTexto(m.posicao).trimmed();
  return QString();
}

void TfrmImpArqDelim::ImportaLinha() {
  TdmLodvar& lod = DmLodvar();
  QVariant valor;
  queInserir->Append();
  const QString tabela = TabelaDestino;
  const QString secao = Secao();
  for (int i = 0; i < static_cast<int>(mapa_.size()); ++i) {
    indiceMapa_ = i;
    Mapa& m = mapa_[i];
    if (SemOrigem(m)) continue;
    const QString origem = m.posicao != 0 ? QStringLiteral("X") : QString();
    const bool padrao = lod.UsaValorPadrao(m.fixo, origem, m.formula, m.dePara, m.valorPadrao);
    QString conteudo;
    if (m.tipo == QLatin1String("NUMERICO")) {
      valor = lod.ConverteEndereco(tabela, m.coluna, ValorTexto(m.posicao), m.fixo, TemCodUF, UFDaCidade(m.coluna));
      if (valor.toLongLong() == TdmLodvar::SemConversao) {
        if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
        // A fixed value on the key column is not used.
        else if (!m.fixo.isEmpty() && m.coluna != lod.ChavePrimaria)
          valor = static_cast<qlonglong>(os::StrToInt(m.fixo.trimmed()));
        else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
        else if (!m.dePara.isEmpty()) valor = InteiroDePara(m, getCellContents(m.posicao));
        else valor = static_cast<qlonglong>(ValorInteiro(m.posicao));
      }
      db::Field& f = Campo(m);
      if (EhMenosUm(valor)) f.Clear();
      else f.SetValue(valor);
      if (LogDetalhado) conteudo = f.AsString();
    } else if (m.tipo == QLatin1String("DECIMAL")) {
      if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
      else if (!m.fixo.isEmpty()) valor = os::StrToFloat(m.fixo.trimmed());
      else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
      // Without a translation the number goes straight in (the text round
      // trip through the translation gives the same value).
      else if (m.dePara.trimmed().isEmpty()) valor = ValorDecimal(m.posicao);
      else valor = lod.ValidaDePara(ValorDecimal(m.posicao), m.dePara, secao, m.coluna);
      db::Field& f = Campo(m);
      f.SetValue(valor);
      if (LogDetalhado) conteudo = f.AsString();
    } else if (m.tipo == QLatin1String("CARACTER")) {
      if (padrao) valor = ValorPadraoSemNotacao(m.valorPadrao);
      else if (!m.fixo.isEmpty()) valor = m.fixo;
      else if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
      else {
        valor = lod.ValidaDePara(ValorTexto(m.posicao), m.dePara, secao, m.coluna);
        if (valor.toString() == TdmLodvar::MarcaRecusa)
          throw Exception(QStringLiteral(
              "Verifique se as configurações do \"De Para\" condizem com os dados existentes na planilha e se dado "
              "retornado é o esperado pelo campo de destino."));
      }
      // The value is bound as a parameter, so apostrophes are stored as they are.
      db::Field& f = Campo(m);
      f.SetAsString(ComoTexto(valor));
      if (LogDetalhado) conteudo = f.AsString();
    } else if (m.tipo == QLatin1String("DATA")) {
      db::Field& f = Campo(m);
      if (padrao) {
        f.SetAsString(ValorPadraoSemNotacao(m.valorPadrao));
      } else {
        if (!m.fixo.isEmpty()) f.SetAsDateTime(os::StrToDateTime(m.fixo.trimmed()));
        else if (m.formula.trimmed().isEmpty() && m.dePara.trimmed().isEmpty()) f.SetAsDateTime(ValorData(m.posicao));
        else {
          if (!m.formula.trimmed().isEmpty()) lod.AvaliaFormula(m.formula, queInserir, valor, nullptr);
          else valor = lod.ValidaDePara(os::DateTimeToStr(ValorData(m.posicao)), m.dePara, secao, m.coluna);
          f.SetAsDateTime(os::StrToDateTime(ComoTexto(valor).trimmed()));
        }
      }
      if (LogDetalhado) conteudo = f.AsString();
    }
    if (LogDetalhado)
      GravaLog(QStringLiteral("Gravado Linha: %1. ** coluna: %2 / Posição: %3 - conteúdo: [%4]")
                   .arg(ContadorLinhas + 1)
                   .arg(m.coluna)
                   .arg(m.posicao)
                   .arg(conteudo));
  }
  indiceMapa_ = static_cast<int>(mapa_.size()) - 1;

  // A key left 0 or empty gets the next code of the table's counter.
  db::Field& chave = queInserir->FieldByName(lod.ChavePrimaria);
  if (chave.IsNull() || chave.AsString().trimmed() == QLatin1String("0")) {
    const qint64 codigo = DmTSI().PegaCodigo(tabela, lod.ChavePrimaria, 1, 0);
    if (codigo == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
    chave.SetAsInteger(codigo);
  }
  queInserir->Post();
}
