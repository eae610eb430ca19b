// The selection hub's print actions on the marked notes: the note (or its
// DANFE), boletos and trade bills, the expedition document and the
// additional document. Every run keeps the printer chosen at its first
// prompt and gives back the list's controls, the marks and the printer
// choice on every way out.
#include <QAction>
#include <QMenu>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/frmEtiqParceiros.h"
#include "base/servicos/frmEtiqProduto.h"
#include "base/servicos/frmSenhaConferente.h"
#include "commercial/central/frmImprimeFaturamento.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/central/impressaoNotas.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "print/modeloExpedicao.h"

namespace {
namespace frmSelecaoImpressao {

const QString kCancelado = QStringLiteral("Cancelado a pedido do usuário.");

// What the print actions decide on, read from the note and its versions of
// operation and negotiation type.
QVariantMap DadosImpressao(db::Connection& c, qint64 nuNota) {
  const QList<QVariantMap> l = conv::Linhas(
      c,
      QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.STATUSNOTA, CAB.CODEMP, CAB.SERIENOTA, CAB.CODTIPOPER,"
                     " CAB.STATUSNFE, CAB.STATUSNFSE, CAST(CAB.AGRUPBOL AS VARCHAR(1)) AS AGRUPBOL, CAB.VLRNOTA, CAB.NUMCOO, TPO.EMITENOTA,"
                     " TPO.NUMSOMAUT, TPO.EXIGELIB, TPO.CUPOMFISCAL, TPO.BASENUMERACAO, TPO.TIPONUMERACAO,"
                     " TPO.CODMODDOC, TPO.CODMODNF, TPO.ATUALFIN, TPO.EMITEBOLETA AS EMITEBOLETATOP, TPO.IMPNAOCONF,"
                     " TPV.EMITEBOLETA"
                     " FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"
                     " WHERE CAB.NUNOTA = :NUNOTA"),
      conv::Nota(nuNota), true);
  return l.isEmpty() ? QVariantMap() : l.first();
}

bool Confirmada(const QVariantMap& n) { return conv::Texto(n, "STATUSNOTA") == QLatin1String("L"); }

// The end of every print run of the marked notes: the list's controls and
// the marks given back, the printer choice released.
struct FimImpressao {
  explicit FimImpressao(TfrmSelecao& hub) : h(hub) {}
  ~FimImpressao() {
    h.griSel->setEnabled(true);
    h.mnuDesmarcarTodosClick();
  }
  TfrmSelecao& h;
  TExecucaoImpressao execucao;
};

}  // namespace frmSelecaoImpressao
}  // namespace



void TfrmSelecao::CriaAcoesImpressao() {
  mnuImpNota = NovaAcao("mnuImpNota", QStringLiteral("Imprimir Nota..."));
  mnuImpDuplicata = NovaAcao("mnuImpDuplicata", QStringLiteral("Imprimir Boleto/Duplicata..."));
  mnuImpExpedicao = NovaAcao("mnuImpExpedicao", QStringLiteral("Imprimir Expedição..."));
  mnuImpAdicional1 = NovaAcao("mnuImpAdicional1", QStringLiteral("Imprimir Adicional..."));
  // The print right enables the print entries.
  for (QAction* a : {mnuImpNota, mnuImpDuplicata, mnuImpExpedicao, mnuImpAdicional1})
    a->setEnabled(dm_.PodeExportarImprimir);
  LigaAcao(mnuImpNota, &TfrmSelecao::mnuImpNotaClick);
  LigaAcao(mnuImpDuplicata, &TfrmSelecao::mnuImpDuplicataClick);
  LigaAcao(mnuImpExpedicao, &TfrmSelecao::mnuImpExpedicaoClick);
  LigaAcao(mnuImpAdicional1, &TfrmSelecao::mnuImpAdicional1Click);
  mnuImprimirFaturamento = NovaAcao("mnuImprimirFaturamento", QStringLiteral("Imprimir Faturamento..."));
  mnuImprimirFaturamento->setVisible(dm_.ChavesDV.Modulos.AgrupaBoleto);
  LigaAcao(mnuImprimirFaturamento, &TfrmSelecao::mnuImprimirFaturamentoClick);
  CriaAcoesEtiquetas();
}

void TfrmSelecao::CriaAcoesEtiquetas() {
  static const char* const produtos[] = {
      "por Produtos...", "por Produtos (Imagem)...", "por Produtos (2,6x1,5 cm)...", "por Produtos (5x1,4 cm)...",
      "por Produtos (Eltron)...", "por Produtos c/Preço (2,6x1,5 cm)...", "por Produtos (4,4x1,25 cm 4 col.)...",
      "por Produto-Volume (Eltron)...", "por Produtos Cód.Barras Estoque (10,7x5,4x1,3 cm)...",
      "por Produtos (15,9x23,8 cm  2 col)...", "por Produtos (OS-214) (6x3cm 1 col)...",
      "por Produtos  (6,67x2,54 cm) (3 col)...", "por Produtos Cód.Barras Estoque (2x1 cm) (5 col)...",
      "por Produtos Cód.Barras Estoque (3,3x2,2 cm) (3 col)...",
      "por Produtos Cód.Barras Estoque Marca (3,3x2,2 cm) (3 col)...", "por Produtos (Formulário A4, 2 col)...",
      "por Produtos Cód.Barras Estoque (5x2 cm) (2 col)...", "Etiquetas Eltron (Unidade Alternativa 2 col.)...",
      "por Produtos (8,9x3,6 cm) (1 col)..."};
  static const char* const parceiros[] = {
      "por Cliente...", "por Cliente (Imagem)...", "por Cliente (7,4x2,9 cm 1 col)...",
      "por Cliente (10,7x3,6 cm 2 col)...", "por Cliente (90x25 cm 2 col)...", "por Localização (10,7x3,6 cm 1 col)...",
      "por Cliente (8,9x2,3 cm 2 col)...", "por Cliente (10,1x5,1 cm 2 col)...", "por Cliente (8,46x10,16 cm 2 Col)..."};
  popImprimirEtiquetas = popItem->addMenu(QStringLiteral("Imprimir Etiquetas"));
  popImprimirEtiquetas->setObjectName(QStringLiteral("popImprimirEtiquetas"));
  // Each item's Tag (its data) is the layout handed to the label dialog;
  // the dialogs come with the purchasing subsystem.
  auto cria = [this](const char* const* textos, int n, bool registrado, void (TfrmSelecao::*fn)(int)) {
    for (int tag = 0; tag < n; ++tag) {
      QAction* a = popImprimirEtiquetas->addAction(QString::fromUtf8(textos[tag]));
      a->setData(tag);
      a->setEnabled(registrado);
      if (!registrado) a->setToolTip(QStringLiteral("Ainda não disponível nesta instalação."));
      connect(a, &QAction::triggered, this, [this, fn, tag] { Protegido([this, fn, tag] { (this->*fn)(tag); }); });
    }
  };
  cria(produtos, int(std::size(produtos)), RegistroFrmEtiqProduto::Registrado(), &TfrmSelecao::popImpEtiqProdClick);
  popImprimirEtiquetas->addSeparator();
  cria(parceiros, int(std::size(parceiros)), RegistroFrmEtiqParceiros::Registrado(), &TfrmSelecao::popImpEtiqCliClick);
  popImprimirEtiquetas->setToolTipsVisible(true);
}

void TfrmSelecao::popImpEtiqProdClick(int layout) {
  if (!TemDados(queSel)) return;
  const std::unique_ptr<TfrmEtiqProduto> d = RegistroFrmEtiqProduto::Nova();
  d->Executa(layout, ListaNotasSelecionadas());
}

void TfrmSelecao::popImpEtiqCliClick(int layout) {
  if (!TemDados(queSel)) return;
  const std::unique_ptr<TfrmEtiqParceiros> d = RegistroFrmEtiqParceiros::Nova();
  d->Executa(layout, ListaNotasSelecionadas());
}

void TfrmSelecao::mnuImprimirFaturamentoClick() {
  TfrmImprimeFaturamento f(this);
  if (MostraImprimeFaturamento) MostraImprimeFaturamento(f);
  else f.exec();
}

void TfrmSelecao::ModeloNumeracao(const QVariantMap& nota, QString& modelo, QString& impressora, int& tipo) {
  TdmNumeracaoMotor& num = DmNumeracao();
  num.TravaNumeracao(conv::Texto(nota, "BASENUMERACAO"), conv::Texto(nota, "TIPONUMERACAO"),
                     QString::number(conv::Inteiro(nota, "CODTIPOPER")), conv::Texto(nota, "SERIENOTA"),
                     static_cast<int>(conv::Inteiro(nota, "CODEMP")), static_cast<int>(conv::Inteiro(nota, "CODMODNF")),
                     static_cast<int>(conv::Inteiro(nota, "CODMODDOC")));
  num.ModeloNota(conv::Inteiro(nota, "NUNOTA"), modelo);
  impressora = num.ImpressoraNota();
  tipo = num.TipoImpressora();
}

bool TfrmSelecao::LiberadaParaImpressao(qint64 nuNota, double vlrNota) {
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUNOTA AND TABELA = 'TGFCAB'"
                                         " AND EVENTO = 18 AND COALESCE(REPROVADO, 'N') <> 'S'"
                                         " AND DHLIB IS NOT NULL AND VLRLIBERADO >= :VLRATUAL"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("VLRATUAL"), conv::Num(vlrNota)}})
             .toLongLong() > 0;
}

void TfrmSelecao::mnuImpNotaClick() {
  if (!TemDados(queSel)) return;
  if (!DireitoEspecial && !SenhaGerente()) return;
  const QList<int> linhas = LinhasOperacao();
  frmSelecaoImpressao::FimImpressao fim(*this);
  TImpressaoNotas& imp = fim.execucao.Imp;
  griSel->setEnabled(false);
  const bool regImpPed = Letra == QLatin1Char('P') && dm_.ParamLogico(QStringLiteral("REGIMPPED")) == QLatin1String("S");
  const bool semLiberacao = dm_.ParamLogico(QStringLiteral("IMPNFCOMNAOCONF")) == QLatin1String("N");
  for (int l : linhas) {
    const qint64 nuNota = NuNotaDaLinha(l);
    const QVariantMap n = frmSelecaoImpressao::DadosImpressao(dm_.dba, nuNota);
    if (n.isEmpty() || conv::Texto(n, "EMITENOTA") == QLatin1String("P")) continue;
    const bool confirmada = frmSelecaoImpressao::Confirmada(n);
    if (!confirmada && !Compra) {
      ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nuNota, this);
      return;
    }
    if (conv::Inteiro(n, "NUMNOTA") == 0 && !(Compra && conv::Texto(n, "NUMSOMAUT") != QLatin1String("S"))) {
      confirmacaoNota::Confirma(DmNumeracao(),
                                {.NuNota = nuNota, .Imprimir = true, .StatusVisto = conv::Texto(n, "STATUSNOTA")});
      continue;
    }
    if (Compra && !confirmada && dm_.ChavesDV.LiberacaoEmTSILIB && semLiberacao &&
        conv::Texto(n, "EXIGELIB") == QLatin1String("S") && !LiberadaParaImpressao(nuNota, conv::Numero(n, "VLRNOTA"))) {
      ui::ShowMessage(QStringLiteral("Nota não pode ser impressa. Número Único: ") + QString::number(nuNota) +
                      QStringLiteral("\n\rDeve estar confirmada e Liberada."));
      continue;
    }
    if (dmNFE && dmNFE->UsaNFe(nuNota)) {
      if (conv::Texto(n, "STATUSNFE") == QLatin1String("D") || conv::Texto(n, "STATUSNFSE") == QLatin1String("D"))
        throw Exception(QStringLiteral("Nota DENEGADA não pode ser impressa."));
      imp.Danfe(nuNota);
      continue;
    }
    if (conv::Texto(n, "CUPOMFISCAL") != QLatin1String("S")) {
      QString modelo, impressora;
      int tipo = 0;
      ModeloNumeracao(n, modelo, impressora, tipo);
      if (regImpPed)
        dm_.RegistraImpressaoPedido(nuNota, conv::Texto(n, "BASENUMERACAO") == QLatin1String("A") &&
                                                conv::Inteiro(n, "NUMCOO") != 0);
      imp.Nota(modelo, impressora, nuNota, tipo);
      continue;
    }
    // A fiscal coupon gets its accompanying note, once.
    const QList<QVariantMap> acomp = conv::Linhas(
        dm_.dba,
        QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.DTNEG FROM TGFVAR VAR"
                       " JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"
                       " WHERE VAR.NUNOTAORIG = :NUNOTA AND CAB.TIPMOV = 'V' AND CAB.CODTIPOPER = :TOPACOMP"),
        {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("TOPACOMP"), conv::Int(dm_.CodTipOperAcomp(static_cast<int>(conv::Inteiro(n, "CODEMP"))))}},
        true);
    if (!acomp.isEmpty()) {
      const QVariantMap& a = acomp.first();
      throw Exception(QStringLiteral("Cupom já tem Nota de Acompanhamento. Número: ") +
                      QString::number(conv::Inteiro(a, "NUMNOTA")) + QStringLiteral(" de ") +
                      a.value(QStringLiteral("DTNEG")).toDate().toString(QStringLiteral("dd/MM/yyyy")) +
                      QStringLiteral(". Número único: ") + QString::number(conv::Inteiro(a, "NUNOTA")));
    }
    const qint64 nova = DmFaturamento(dm_).CopiaNota(nuNota, 0, QString());
    if (nova != 0) ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nova, this);
  }
}

void TfrmSelecao::mnuImpDuplicataClick() {
  if (!TemDados(queSel)) return;
  if (!DireitoEspecial && !SenhaGerente()) return;
  const QList<int> linhas = LinhasOperacao();
  frmSelecaoImpressao::FimImpressao fim(*this);
  TImpressaoNotas& imp = fim.execucao.Imp;
  QString recusa;
  bool algumaPassou = false;
  struct LimpaContas {
    TdmFaturamento& f;
    ~LimpaContas() { f.ContaTitulos500 = f.ContaTitulos999 = 0; }
  } limpaContas{DmFaturamento(dm_)};
  QSet<QString> impressos;  // the grouped bank numbers already printed in this run
  for (int l : linhas) {
    const qint64 nuNota = NuNotaDaLinha(l);
    const QVariantMap n = frmSelecaoImpressao::DadosImpressao(dm_.dba, nuNota);
    if (n.isEmpty()) continue;
    if (conv::Inteiro(n, "ATUALFIN") == 0) {
      recusa = QStringLiteral("TOP não atualiza financeiro.");
      continue;
    }
    if (conv::Texto(n, "EMITEBOLETATOP") == QLatin1String("P")) {
      recusa = QStringLiteral("TOP proíbe impressão de Boleta/Duplicata.");
      continue;
    }
    if (conv::Texto(n, "EMITEBOLETA") == QLatin1String("P")) {
      recusa = QStringLiteral("Tipo de Negociação proíbe impressão de Boleta/Duplicata.");
      continue;
    }
    // The first note that prints may get the accounts the user chooses for
    // its titles (only that note's titles).
    if (!algumaPassou && AltCtaImpBol) {
      contasEscolhidas_ = false;
      if (EscolheContaBancaria()) {
        db::Transaction t(dm_.dba);
        DmFaturamento(dm_).AlteraContaTitulos(nuNota);
        t.Commit();
      }
    }
    algumaPassou = true;
    try {
      if (conv::Texto(n, "AGRUPBOL") != QLatin1String("A")) {
        imp.BoletosNota(nuNota);
        continue;
      }
      const QList<QPair<QString, int>> numeros = NossosNumerosNota(dm_.dba, nuNota);
      if (numeros.isEmpty())
        throw Exception(QStringLiteral("Não é possivel a reimpressão do Boleto Agrupado da nota nro único: %1.\r\ncampo "
                                       "Nosso Numero no financeiro não está preenchido.")
                            .arg(nuNota));
      const auto& [nossoNum, conta] = numeros.first();
      const QString chave = nossoNum + QLatin1Char('-') + QString::number(conta);
      if (impressos.contains(chave)) continue;
      impressos.insert(chave);
      imp.BoletoNossoNumero(nuNota, nossoNum, conta);
    } catch (const Exception& e) {
      ui::ShowMessage(e.Message());
      throw Exception(QStringLiteral("Não foi possível imprimir a(s) Boleta(s)/Duplicata(s)."));
    }
  }
  if (!algumaPassou && !recusa.isEmpty()) throw Exception(recusa);
}

void TfrmSelecao::mnuImpExpedicaoClick() {
  if (!TemDados(queSel)) return;
  const QList<int> linhas = LinhasOperacao();
  // With a checker's password the run holds one note, asked about before
  // anything prints.
  if (dm_.ParamLogico(QStringLiteral("EXPEDSENHA")) == QLatin1String("S") && QStringLiteral("JOP").contains(Letra)) {
    if (linhas.size() > 1)
      throw Exception(QStringLiteral("Impressão de Expedição com Senha não permite seleção múltipla."));
    const qint64 nuNota = NuNotaDaLinha(linhas.first());
    if (ValorDaLinha(linhas.first(), "IMPEXPED").toDouble() >= 1 &&
        ui::MessageDlg(QStringLiteral("Já foi impresso anteriormente !\nImprimir novamente?"),
                       ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
      throw Exception(frmSelecaoImpressao::kCancelado);
    if (!RegistroSenhaConferente::Instancia().ConfirmaExpedicao(nuNota)) throw Exception(frmSelecaoImpressao::kCancelado);
  }
  frmSelecaoImpressao::FimImpressao fim(*this);
  TImpressaoNotas& imp = fim.execucao.Imp;
  griSel->setEnabled(false);
  const bool semConfirmar = dm_.ParamLogico(QStringLiteral("IMPEXPSEMCONF")) == QLatin1String("S");
  bool todas = false;
  for (int l : linhas) {
    const qint64 nuNota = NuNotaDaLinha(l);
    const QVariantMap n = frmSelecaoImpressao::DadosImpressao(dm_.dba, nuNota);
    if (n.isEmpty()) continue;
    if (!semConfirmar && !Compra) {
      if (!frmSelecaoImpressao::Confirmada(n)) {
        ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nuNota, this);
        return;
      }
      if (conv::Inteiro(n, "NUMNOTA") == 0) {
        if (!todas) {
          const int r = ui::MessageDlg(QStringLiteral("As notas não CONFIRMADAS serão confirmadas e impressas.\nProssegue"),
                                       ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo | ui::mbAll);
          if (r == ui::mrNo) throw Exception(frmSelecaoImpressao::kCancelado);
          todas = r == ui::mrAll;
        }
        confirmacaoNota::Confirma(DmNumeracao(), {.NuNota = nuNota});
      }
    }
    const TModeloExpedicao m = ModeloExpedicao(dm_.dba, conv::Inteiro(n, "CODEMP"));
    imp.Nota(m.Caminho, m.Impressora, nuNota, m.TipoImpressora);
  }
}

void TfrmSelecao::mnuImpAdicional1Click() {
  if (!TemDados(queSel)) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  const QVariantMap n = frmSelecaoImpressao::DadosImpressao(dm_.dba, nuNota);
  if (n.isEmpty()) return;
  if (!DireitoEspecial && conv::Texto(n, "IMPNAOCONF") != QLatin1String("S") && !SenhaGerente()) return;
  QString impressora, caminho;
  int tipo = 0;
  bool automatico = false;
  DmNumeracao().ModeloNotaAdicional(impressora, caminho, tipo, automatico, static_cast<int>(conv::Inteiro(n, "CODTIPOPER")),
                                    static_cast<int>(conv::Inteiro(n, "CODEMP")));
  if (caminho.isEmpty()) throw Exception(QStringLiteral("Não existe modelo adicional para impressão."));
  TExecucaoImpressao execucao;
  TImpressaoNotas& imp = execucao.Imp;
  imp.Nota(caminho, impressora, nuNota, tipo);
}
