// The printing of a note's DANFE: the checks that a note may be printed,
// then the printer, the layout, the item lines and the variables.
#include <QFile>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

// Decides whether a note may be printed and, if so, drives the print from the rows that nfe_
// holds. RecusaImpressaoDanfe has to run first, because it loads the note that the later steps
// read. ImprimeDanfeAprovada then settles the printer and the layout before any item is laid out,
// since the line count and width kept in Danfe govern how the items are split. The prepared print
// goes to the SaidaDanfe hook, or to SaidaPadraoDanfe when no hook is set.
TDanfeNFe::TDanfeNFe(TdmNFEFiscal& nfe) : nfe_(nfe), dm_(DmTSI()) {}

QString TDanfeNFe::RecusaImpressaoDanfe(qint64 nuNota) {
  if (!nfe_.UsaNFe(nuNota))
    return QStringLiteral("Serviço de \"Impressão do DANFE\" não pode ser usado por essa nota.");
  const db::Query& cab = *nfe_.queTGFCAB;
  if (conv::Texto(cab, "STATUSNFE") == QLatin1String("D")) return QStringLiteral("Nota DENEGADA não pode ser impressa.");
  if (conv::Texto(cab, "CHAVENFE").isEmpty()) return QStringLiteral("Nota não possui a Chave da NFE.");
  // Emission types 2 and 4 skip the approval and protocol checks. Type 4 must have its DPEC
  // registration number instead, while type 2 with a key passes whatever its status, except "D",
  // which was refused above.
  const qint64 tpEmis = conv::Inteiro(cab, "TPEMISNFE");
  if (tpEmis != 2 && tpEmis != 4) {
    if (conv::Texto(cab, "STATUSNFE") != QLatin1String("A")) return QStringLiteral("Nota não está aprovada.");
    if (conv::Texto(cab, "NUMPROTOC").isEmpty())
      return QStringLiteral("Nota não possui o número do protocolo do processamento do lote da NFE.");
  }
  if (tpEmis == 4 && conv::Texto(cab, "NUMREGDPEC").isEmpty())
    return QStringLiteral("Nota não possui o número do registro da DPEC.");
  return QString();
}

bool TDanfeNFe::ImprimeDANFE(qint64 nuNota, QStringList* log, QString& resultado) {
  resultado.clear();
  const QString recusa = RecusaImpressaoDanfe(nuNota);
  if (!recusa.isEmpty()) {
    // Without a memo the refusal is not lost: it becomes an occurrence.
    if (log)
      *log << recusa;
    else
      nfe_.AdicionaOcorrencia(nuNota, QStringLiteral("Impressão DANFE: ") + recusa);
    return false;
  }
  return ImprimeDanfeAprovada(nuNota);
}

std::function<bool(QString&)> TDanfeNFe::EscolheImpressoraDanfe;
std::function<QStringList()> TDanfeNFe::ImpressorasInstaladas;
std::function<void(TdmNFEFiscal&, const QString&, int)> TDanfeNFe::SaidaDanfe;

// Runs even when the company has a layout file, because the orientation and masks are set here
// too. Letters without a branch of their own take the plain layout of the orientation: "P" with
// "D" gives 11 lines and width 54, "P" with "C" gives 11 and 78.
void TDanfeNFe::EscolheLeiauteDanfe() {
  const QString tipo = conv::Texto(*nfe_.queTSIEmp, "TIPODANFE");
  const QString layout = conv::Texto(*nfe_.queTSIEmp, "LAYOUTDANFE");
  Danfe.Orientacao = tipo.isEmpty() ? QChar() : tipo.at(0);
  Danfe.Layout = layout.isEmpty() ? QLatin1Char('A') : layout.at(0);
  Danfe.Paisagem = Danfe.Orientacao == QLatin1Char('P');
  Danfe.Embutido = true;
  struct Linha {
    const char* nome;
    int linhas, largura;
  };
  Linha l{"DanfeRetrato30", 25, 41};
  if (!Danfe.Paisagem)
    l = Danfe.Layout == QLatin1Char('B') ? Linha{"DanfeRetratoComDesconto30", 25, 32} : Linha{"DanfeRetrato30", 25, 41};
  else if (Danfe.Layout == QLatin1Char('D'))
    l = {"DanfePaisagemComDescontoST30", 11, 54};
  else if (Danfe.Layout == QLatin1Char('B'))
    l = {"DanfePaisagemComDesconto30", 11, 63};
  else
    l = {"DanfePaisagem30", 11, 78};
  Danfe.Nome = QString::fromLatin1(l.nome);
  Danfe.LinhasPagina1 = l.linhas;
  Danfe.LarguraDescricao = l.largura;
  // Trimmed first, so a parameter holding only blanks counts as not set and the default mask is
  // used.
  const QString mqtd = dm_.ParamTexto(QStringLiteral("_MQTD")).trimmed();
  const QString mven = dm_.ParamTexto(QStringLiteral("_MVEN")).trimmed();
  Danfe.MascaraQuantidade = mqtd.isEmpty() ? QStringLiteral("###,###,##0.00") : mqtd;
  Danfe.MascaraValor = mven.isEmpty() ? QStringLiteral("###,###,##0.00") : mven;
}

bool TDanfeNFe::ImprimeDanfeAprovada(qint64 nuNota) {
  const db::Query& cab = *nfe_.queTGFCAB;
  const db::Query& top = *nfe_.queTGFTOP;
  // The printer of the note's numbering row (located, not locked).
  TdmNumeracaoMotor& m = DmNumeracao();
  m.TravaNumeracao(conv::Texto(top, "BASENUMERACAO"), conv::Texto(top, "TIPONUMERACAO"), conv::Texto(cab, "CODTIPOPER"),
                   conv::Texto(cab, "SERIENOTA"), static_cast<int>(conv::Inteiro(cab, "CODEMP")),
                   static_cast<int>(conv::Inteiro(top, "CODMODNF")), static_cast<int>(conv::Inteiro(top, "CODMODDOC")));
  QString impressora = m.ImpressoraNota().trimmed();
  // With no hook set, "?" ends in the same cancellation as a person giving up. A chosen name is
  // written into impressora and still goes through the check below.
  if (impressora == QLatin1String("?")) {
    if (!EscolheImpressoraDanfe || !EscolheImpressoraDanfe(impressora))
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  // An empty name and "PADRAO" skip the list. Without the ImpressorasInstaladas hook the list is
  // empty, so every other name is refused.
  if (!impressora.isEmpty() && impressora.toUpper() != QLatin1String("PADRAO")) {
    const QStringList instaladas = ImpressorasInstaladas ? ImpressorasInstaladas() : QStringList();
    if (!instaladas.contains(impressora, Qt::CaseInsensitive))
      throw Exception(
          QStringLiteral("Impressora \"%1\", não está na lista de impressoras instaladas no Windows!").arg(impressora));
  }
  // Must come before the layout is loaded: it sets the name the built-in branch needs, and it
  // would overwrite the line count and width that a layout file brings.
  EscolheLeiauteDanfe();
  const qint64 tpEmis = conv::Inteiro(cab, "TPEMISNFE");
  // The company's layout file, or the built-in layout.
  const qint64 modelo =
      conv::Inteiro(*nfe_.queTSIEmp, tpEmis == 2 || tpEmis == 4 ? "CODMODDANFECONTINGENCIA" : "CODMODDANFE");
  const QString caminho =
      modelo == 0 ? QString()
                  : dm_.dba
                        .SelectValue(QStringLiteral("SELECT CAMINHO FROM TGFMON WHERE CODMODNF = :CODMODNF"),
                                     {{QStringLiteral("CODMODNF"), conv::Int(modelo)}})
                        .toString()
                        .trimmed();
  if (!caminho.isEmpty()) {
    // With this off, PreparaItensDanfe keeps one description width for all pages instead of
    // changing it after the first.
    Danfe.Embutido = false;
    try {
      QFile f(caminho);
      if (!f.open(QIODevice::ReadOnly)) throw Exception(f.errorString());
      CarregaLeiauteDanfe(QString::fromUtf8(f.readAll()), true);
    } catch (const std::exception& e) {
      const QString motivo = QString::fromUtf8(e.what());
      // This message passes on unchanged, and other failures are wrapped with the file's path. The
      // test compares the wording, so the text here and where it is raised must stay equal.
      if (motivo.startsWith(QStringLiteral("Não foi possível encontrar a variável"))) throw;
      throw Exception(QStringLiteral("Modelo do DANFE \"%1\" nas preferências da empresa.\n\rNão foi possível "
                                     "carregar esse arquivo.\n\rMotivo: %2")
                          .arg(caminho, motivo));
    }
  } else {
    CarregaLeiauteDanfe(TextoLeiauteDanfe(Danfe.Nome), false);
  }
  const qint64 copias =
      conv::Inteiro(*nfe_.queTSIEmp, tpEmis == 2 || tpEmis == 4 ? "COPIASDANFECONTING" : "COPIASDANFE");
  // Zero or a negative number of copies becomes one.
  CopiasDanfe = copias < 1 ? 1 : static_cast<int>(copias);
  // The items come first because they fill TotaisDanfe and UmaPagina, and MontaRelatorioDanfe
  // drops the second page template according to UmaPagina.
  PreparaItensDanfe();
  PreparaDadosDanfe();
  MontaRelatorioDanfe();
  ImpressoraDanfe = impressora;
  if (SaidaDanfe)
    SaidaDanfe(nfe_, impressora, CopiasDanfe);
  else
    SaidaPadraoDanfe(impressora, CopiasDanfe);
  Q_UNUSED(nuNota);
  return true;
}
