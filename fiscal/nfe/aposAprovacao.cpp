// The actions after the approval of a note: the steps in their order, each
// guarded so that one failing step leaves the next ones to run, and the
// summary of the failures.
#include "fiscal/nfe/aposAprovacao.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/exportaTexto.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "fiscal/nfe/danfe/danfeNFe.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/xml/escritorXML.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmCotacao.h"
#include "print/frmFuncoesImpressao.h"

// ---- the real neighbours -------------------------------------------------------------------------

void TVizinhosNFe::ZeraICMS(int codEmp, qint64 nuNota, int tpEmis, const QString& tipMov,
                            const QString& simplesParceiro, bool excluiTipos2e4) {
  DmNumeracao().ZeraICMS(codEmp, nuNota, tpEmis, tipMov, simplesParceiro, excluiTipos2e4, !excluiTipos2e4, true);
}
void TVizinhosNFe::GeraEDINota(qint64 nuNota) { DmNumeracao().Intercambio().GeraEDINota(nuNota); }
bool TVizinhosNFe::ImprimeDANFE(TdmNFEFiscal& nfe, qint64 nuNota) {
  QString resultado;
  return nfe.ImprimeDANFE(nuNota, nullptr, resultado);
}
void TVizinhosNFe::ImprimeNotaTXT(qint64 nuNota, const QString& base, const QString& tipo, const QString& codTipOper,
                                  const QString& serie, int codEmp, int codModNF, int codModDoc) {
  TdmNumeracaoMotor& m = DmNumeracao();
  m.TravaNumeracao(base, tipo, codTipOper, serie, codEmp, codModNF, codModDoc);
  QString modelo;
  m.ModeloNota(nuNota, modelo);
  ImprimirNota(modelo, m.ImpressoraNota(), nuNota, m.TipoImpressora(), false, false, -1);
}
bool TVizinhosNFe::AgrupandoBoletos() { return DmFaturamento(DmTSI()).AgrupandoBoleto; }
void TVizinhosNFe::ImprimeBoletosNota(qint64 nuNota, const QString& impressora) {
  ImprimirBoletosNota(nuNota, impressora);
}
void TVizinhosNFe::EnviaEmailNota(qint64 nuNota) {
  DmNumeracao().EnviaEmailNota(nuNota, nullptr, TFiltroEmailNota{}, true);
}
void TVizinhosNFe::BaixaTitulosNota(qint64 nuNota, bool fazCommit) {
  RegistroBaixaTitulosNota::Instancia().BaixaTitulosNota(nuNota, fazCommit);
}
void TVizinhosNFe::ImprimeNotaAdicional(qint64 nuNota, int codTipOper, int codEmp) {
  DmNumeracao().ImprimeNotaAdicional(nuNota, codTipOper, codEmp);
}
void TVizinhosNFe::ImprimeReceituario(qint64 nuNota, bool somenteAutomatico) {
  ImprimirReceituario(nuNota, somenteAutomatico);
}
QString TVizinhosNFe::ChamaProcedureIntegracao(int tipo, double pedido, TDateTime data, int codTipOper,
                                               qint64 nuNota, qint64 numNota) {
  QString mensagem;
  DmFaturamento(DmTSI()).ChamaProcedureIntegracao(tipo, pedido, mensagem, data, codTipOper, nuNota, numNota);
  return mensagem;
}
qint64 TVizinhosNFe::GeraSolicitacaoCompra(qint64 nuNota) {
  return DmNumeracao().Cotacao().GeraSolicitacaoCompra(nuNota, true, true);
}
void TVizinhosNFe::FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino) {
  DmFaturamento(DmTSI()).FaturaProdutosComEstoque(nuNota, codTipOperDestino);
}
void TVizinhosNFe::GeraRemessa(qint64 nuNota, int codTipOperRemessa) {
  DmFaturamento(DmTSI()).GeraRemessa(nuNota, codTipOperRemessa);
}

void TVizinhosNFe::EnviaEmailXML(TdmNFEFiscal& nfe, qint64 nuNota) { nfe.EnviaEmailXML(nuNota, 0); }

// ---- the steps -----------------------------------------------------------------------------------

namespace {
namespace aposAprovacao {

QString Top(const db::Query& top, const char* coluna) { return conv::TextoSeAberto(top, coluna).trimmed(); }
qint64 TopInt(const db::Query& top, const char* coluna) {
  const db::Field* f = conv::CampoSeAberto(top, coluna);
  return f ? f->AsInteger() : 0;
}

}  // namespace aposAprovacao
}  // namespace

TVizinhosNFe& TdmNFEFiscal::Vizinhos() {
  if (!vizinhos_) vizinhos_ = std::make_unique<TVizinhosNFe>();
  return *vizinhos_;
}

void TdmNFEFiscal::DefineVizinhos(std::unique_ptr<TVizinhosNFe> vizinhos) { vizinhos_ = std::move(vizinhos); }

QString TdmNFEFiscal::SimplesParceiro(qint64 codParc) {
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT SIMPLES FROM TGFPAR WHERE CODPARC = :CODPARC"),
                   {{QStringLiteral("CODPARC"), conv::Int(codParc)}})
      .toString()
      .trimmed();
}

namespace {
namespace aposAprovacao {

// One step: its label, then the action; any failure becomes a buffer row
// "label: message" (the message cut at 4,000 characters) and the next step
// runs. The label stays set after the step, as the summary reads it.
void Passo(TdmNFEFiscal& nfe, qint64 nuNota, const QString& rotulo, const std::function<void()>& acao) {
  nfe.RotuloProcesso = rotulo;
  QString erro;
  try {
    acao();
    return;
  } catch (const std::exception& e) {
    erro = QString::fromUtf8(e.what());
  } catch (...) {
    erro = QStringLiteral("Erro desconhecido.");
  }
  nfe.AdicionaOcorrencia(nuNota, rotulo + erro.left(4000));
}

}  // namespace aposAprovacao
}  // namespace

void TdmNFEFiscal::ProcessosAposAprovacao(qint64 nuNota) {
  using namespace aposAprovacao;
  const db::Query& cab = *queTGFCAB;
  const db::Query& top = *queTGFTOP;
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  Passo(*this, nuNota, QStringLiteral("Zerar ICMS se empresa do simples nacional: "), [&] {
    Vizinhos().ZeraICMS(codEmp, nuNota, static_cast<int>(conv::Inteiro(cab, "TPEMISNFE")), tipMov,
                        SimplesParceiro(conv::Inteiro(cab, "CODPARC")), true);
  });
  Passo(*this, nuNota, QStringLiteral("Gerar EDI Nota: "), [&] { Vizinhos().GeraEDINota(nuNota); });
  if (Top(top, "EMITENOTA") == QLatin1String("S"))
    Passo(*this, nuNota, QStringLiteral("Impressão DANFE: "), [&] { Vizinhos().ImprimeDANFE(*this, nuNota); });
  Passo(*this, nuNota, QStringLiteral("Imprimir Financeiro: "), [&] { ImprimeFinanceiro(); });
  Passo(*this, nuNota, QStringLiteral("Enviar E-mail: "), [&] { Vizinhos().EnviaEmailNota(nuNota); });
  Passo(*this, nuNota, QStringLiteral("Baixar Financeiro: "), [&] { BaixaFinanceiro(); });
  Passo(*this, nuNota, QStringLiteral("Imprimir Nota Adicional: "), [&] { ImprimeNotaAdicional(); });
  Passo(*this, nuNota, QStringLiteral("Imprimir Receituario: "), [&] { ImprimeReceituario(); });
  if (tipMov == QLatin1String("D") && cab.FindField(QStringLiteral("AD_TPINTEGRA"))) {
    Passo(*this, nuNota, QStringLiteral("Integração Farma: "), [&] {
      const db::Field* pedido = cab.FindField(QStringLiteral("AD_PEDORIG"));
      const QString erro = Vizinhos().ChamaProcedureIntegracao(
          static_cast<int>(cab.FieldByName(QStringLiteral("AD_TPINTEGRA")).AsInteger()),
          pedido ? pedido->AsFloat() : 0, cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(),
          static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")), nuNota, conv::Inteiro(cab, "NUMNOTA"));
      if (!erro.isEmpty()) throw Exception(erro);
    });
  }
  Passo(*this, nuNota, QStringLiteral("Gerar Solicitacao de Compra: "), [&] { GeraSolicitacaoCompra(); });
  Passo(*this, nuNota, QStringLiteral("Faturar na Confirmacao: "), [&] { FaturaNaConfirmacao(); });
  Passo(*this, nuNota, QStringLiteral("Gerar Nota Remessa: "), [&] { GeraNotaRemessa(); });
}

bool TdmNFEFiscal::UsaNFSe(qint64 nuNota) {
  if (!dm_.NotaEhNFSe(nuNota) || !AbreNota(nuNota)) return false;
  if (queTGFTOP->Eof()) return false;
  AbreEmpresa(static_cast<int>(conv::Inteiro(*queTGFCAB, "CODEMP")));
  return !queTSIEmp->Eof();
}

void TdmNFEFiscal::ProcessosAposAprovacaoNFSe(const QStringList& notas, QString& resultado) {
  using namespace aposAprovacao;
  resultado.clear();
  if (notas.isEmpty()) return;
  memTGFACT->EmptyTable();
  for (const QString& texto : notas) {
    const qint64 nuNota = texto.trimmed().toLongLong();
    if (nuNota == 0 || !UsaNFSe(nuNota)) continue;
    const db::Query& cab = *queTGFCAB;
    if (conv::TextoOpcional(cab, "STATUSNFSE") != QLatin1String("A") || conv::InteiroOpcional(cab, "TPEMISNFSE") == 2)
      continue;
    const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
    const QString tipMov = conv::Texto(cab, "TIPMOV");
    Passo(*this, nuNota, QStringLiteral("Zerar ICMS se empresa do simples nacional: "), [&] {
      Vizinhos().ZeraICMS(codEmp, nuNota, static_cast<int>(conv::InteiroOpcional(cab, "TPEMISNFSE")), tipMov,
                          SimplesParceiro(conv::Inteiro(cab, "CODPARC")), false);
    });
    Passo(*this, nuNota, QStringLiteral("Gerar EDI Nota: "), [&] { Vizinhos().GeraEDINota(nuNota); });
    if (Top(*queTGFTOP, "EMITENOTA") == QLatin1String("S"))
      Passo(*this, nuNota, QStringLiteral("Imprimir Nota por TXT: "), [&] { ImprimeNotaTXT(); });
    Passo(*this, nuNota, QStringLiteral("Imprimir Financeiro: "), [&] { ImprimeFinanceiro(); });
    Passo(*this, nuNota, QStringLiteral("Baixar Financeiro: "), [&] { BaixaFinanceiro(); });
    Passo(*this, nuNota, QStringLiteral("Enviar E-mail: "), [&] { Vizinhos().EnviaEmailNota(nuNota); });
    Passo(*this, nuNota, QStringLiteral("Imprimir Nota Adicional;: "), [&] { ImprimeNotaAdicional(); });
    Passo(*this, nuNota, QStringLiteral("Imprimir Receituario: "), [&] { ImprimeReceituario(); });
    Passo(*this, nuNota, QStringLiteral("Gerar Nota Remessa: "), [&] { GeraNotaRemessa(); });
    Passo(*this, nuNota, QStringLiteral("Faturar na Confirmacao: "), [&] { FaturaNaConfirmacao(); });
    Passo(*this, nuNota, QStringLiteral("Gerar Solicitacao de Compra: "), [&] { GeraSolicitacaoCompra(); });
  }
  GravaOcorrencias(nullptr, false);
  MostraErrosProcessos();
}

void TdmNFEFiscal::MostraErrosProcessos() {
  if (memTGFACT->RecordCount() == 0) return;
  QStringList linhas{QStringLiteral("Erros nos processos após a aprovação de notas NF-e"), QString()};
  for (memTGFACT->First(); !memTGFACT->Eof(); memTGFACT->Next()) {
    linhas << QString(80, QLatin1Char('-'))
           << QStringLiteral("Nro.Ún.Nota: %1. ERRO: %2")
                  .arg(memTGFACT->FieldByName(QStringLiteral("NUNOTA")).AsInteger())
                  .arg(memTGFACT->FieldByName(QStringLiteral("OCORRENCIAS")).AsString());
  }
  ui::ShowMessage(linhas.join(QStringLiteral("\r\n")));
}

// ---- step routines (they read the loaded note and its TOP) ------------------------------------------

void TdmNFEFiscal::ImprimeNotaTXT() {
  using namespace aposAprovacao;
  const db::Query& top = *queTGFTOP;
  if (Top(top, "EMITENOTA") != QLatin1String("S")) return;
  const db::Query& cab = *queTGFCAB;
  Vizinhos().ImprimeNotaTXT(conv::Inteiro(cab, "NUNOTA"), Top(top, "BASENUMERACAO"), Top(top, "TIPONUMERACAO"),
                            conv::Texto(cab, "CODTIPOPER"), conv::Texto(cab, "SERIENOTA"),
                            static_cast<int>(conv::Inteiro(cab, "CODEMP")), static_cast<int>(TopInt(top, "CODMODNF")),
                            static_cast<int>(TopInt(top, "CODMODDOC")));
}

void TdmNFEFiscal::ImprimeFinanceiro() {
  using namespace aposAprovacao;
  const db::Query& cab = *queTGFCAB;
  const db::Query& top = *queTGFTOP;
  if (Top(top, "EMITEBOLETA") != QLatin1String("S") || TopInt(top, "ATUALFIN") == 0) return;
  XML().AbreTipoNegociacao(static_cast<int>(conv::Inteiro(cab, "CODTIPVENDA")),
                           cab.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime());
  const QList<QVariantMap> tpv = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT EMITEBOLETA FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER"),
      {{QStringLiteral("CODTIPVENDA"), conv::Int(conv::Inteiro(cab, "CODTIPVENDA"))},
       {QStringLiteral("DHALTER"), conv::DataHora(cab.FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime())}},
      true);
  if (tpv.isEmpty() || conv::Texto(tpv.first(), "EMITEBOLETA") != QLatin1String("S")) return;
  if (Vizinhos().AgrupandoBoletos()) return;
  Vizinhos().ImprimeBoletosNota(conv::Inteiro(cab, "NUNOTA"), DANFE().ImpressoraDanfe);
}

void TdmNFEFiscal::BaixaFinanceiro() { Vizinhos().BaixaTitulosNota(conv::Inteiro(*queTGFCAB, "NUNOTA"), true); }

void TdmNFEFiscal::ImprimeNotaAdicional() {
  using namespace aposAprovacao;
  const db::Query& top = *queTGFTOP;
  if (Top(top, "EMITENOTA") != QLatin1String("S") || Top(top, "IMPNOTAADICIONAL") != QLatin1String("S")) return;
  const db::Query& cab = *queTGFCAB;
  Vizinhos().ImprimeNotaAdicional(conv::Inteiro(cab, "NUNOTA"), static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")),
                                  static_cast<int>(conv::Inteiro(cab, "CODEMP")));
}

void TdmNFEFiscal::ImprimeReceituario() {
  using namespace aposAprovacao;
  const db::Query& cab = *queTGFCAB;
  if (Top(*queTGFTOP, "EMITENOTA") != QLatin1String("S") || conv::Texto(cab, "TIPMOV") != QLatin1String("V")) return;
  Vizinhos().ImprimeReceituario(conv::Inteiro(cab, "NUNOTA"), true);
}

void TdmNFEFiscal::GeraNotaRemessa() {
  using namespace aposAprovacao;
  const qint64 remessa = TopInt(*queTGFTOP, "CODTIPOPERREM");
  if (remessa != 0) Vizinhos().GeraRemessa(conv::Inteiro(*queTGFCAB, "NUNOTA"), static_cast<int>(remessa));
}

void TdmNFEFiscal::FaturaNaConfirmacao() {
  using namespace aposAprovacao;
  const db::Query& top = *queTGFTOP;
  if (Top(top, "FATESTCONF") != QLatin1String("S")) return;
  Vizinhos().FaturaProdutosComEstoque(conv::Inteiro(*queTGFCAB, "NUNOTA"),
                                      static_cast<int>(TopInt(top, "CODTIPOPERDESTINO")));
}

void TdmNFEFiscal::GeraSolicitacaoCompra() {
  using namespace aposAprovacao;
  if (Top(*queTGFTOP, "SOLCOMPRA") != QLatin1String("S")) return;
  const qint64 numero = Vizinhos().GeraSolicitacaoCompra(conv::Inteiro(*queTGFCAB, "NUNOTA"));
  if (numero != 0)
    ui::ShowMessage(QStringLiteral("Foi gerada a Solicitação de Compra número: ") + QString::number(numero) +
                    QLatin1Char('.'));
}
