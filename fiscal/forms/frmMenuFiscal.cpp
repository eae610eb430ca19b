#include "fiscal/forms/frmMenuFiscal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/ArquivosPAF.h"
#include "base/servicos/IDmEcfVex.h"
#include "base/servicos/RelTrocoCartao.h"
#include "fiscal/books/menuFiscal.h"
#include "fiscal/forms/frmRelTrocoCartao.h"
#include "fiscal/forms/frmVendaPeriodo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/JanelaPrincipal.h"

namespace frmMenuFiscal {

QString Campo(db::Query& q, const char* nome) { return q.FieldByName(QString::fromLatin1(nome)).AsString().trimmed(); }

}  // namespace frmMenuFiscal

TfrmMenuFiscal::TfrmMenuFiscal(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMenuFiscal"));
  setWindowTitle(QStringLiteral("Menu Fiscal"));
  setModal(true);
  auto* fora = new QVBoxLayout(this);
  pnlBotoes = new QWidget(this);
  pnlBotoes->setObjectName(QStringLiteral("pnlBotoes"));
  fora->addWidget(pnlBotoes);
  auto* l = new QVBoxLayout(pnlBotoes);
  auto botao = [&](QPushButton*& b, const char* nome, const char* texto, std::function<void()> acao) {
    b = new QPushButton(QString::fromUtf8(texto), pnlBotoes);
    b->setObjectName(QString::fromLatin1(nome));
    b->setAutoDefault(false);
    l->addWidget(b);
    // Each button acts, then the menu closes whatever happened.
    connect(b, &QPushButton::clicked, this, [this, acao] {
      if (acao) Protegido(acao);
      accept();
    });
  };
  auto janela = [&](QPushButton*& b, const char* nome, const char* texto, const char* classe) {
    const QString c = QString::fromLatin1(classe);
    botao(b, nome, texto, [c] { AbreFormPorNome(c); });
    if (!ui::ClasseRegistrada(c)) {
      b->setEnabled(false);
      b->setToolTip(QStringLiteral("A janela %1 não está disponível nesta instalação.").arg(c));
    }
  };
  // The X reading of the station's printer.
  botao(btnLeituraX, "btnLeituraX", "L&X", [] { DmTSI().PegaDmEcf()->LeituraX(); });
  botao(btnMemoriaFiscalC, "btnMemoriaFiscalC", "LMF&C", [this] { btnMemoriaFiscalCClick(true); });
  botao(btnMemoriaFiscalS, "btnMemoriaFiscalS", "LMF&S", [this] { btnMemoriaFiscalCClick(false); });
  janela(btnEspelhoMFD, "btnEspelhoMFD", "Espelho &MFD", "TfrmLeituraMFD");
  janela(btnArquivoMFD, "btnArquivoMFD", "&Arq. MFD", "TfrmGeraCAT52");
  // No operation of its own: the product table is not a file this program
  // writes from the menu, and the menu stays open.
  btnTabelaProdutos = new QPushButton(QStringLiteral("&Tab. Prod."), pnlBotoes);
  btnTabelaProdutos->setObjectName(QStringLiteral("btnTabelaProdutos"));
  btnTabelaProdutos->setAutoDefault(false);
  l->addWidget(btnTabelaProdutos);
  janela(btnEstoque, "btnEstoque", "&Estoque", "TfrmAtoCOTEPEEstoque");
  janela(btnMovimentoEcf, "btnMovimentoEcf", "Mo&vimento por ECF", "TfrmGeraArquivoMovto");
  janela(btnMeiosPagto, "btnMeiosPagto", "Meios de &Pagto.", "TfrmRelMeiosPagto");
  janela(btnDavEmitidos, "btnDavEmitidos", "&DAV Emitidos", "TfrmDAVEmitidos");
  botao(btnIdentificacaoPAF, "btnIdentificacaoPAF", "&Identificação do PAF-ECF", [this] { btnIdentificacaoPAFClick(); });
  botao(btnVendasPeriodo, "btnVendasPeriodo", "Ve&ndas do Período", [this] { btnVendasPeriodoClick(); });
  botao(btnIndiceProducao, "btnIndiceProducao", "Ta&b. Índice Técnico Produção", [this] { btnIndiceProducaoClick(); });
  botao(btnParamConf, "btnParamConf", "Pa&rametro de Configuração", [this] { btnParamConfClick(); });
  botao(btnTrocoCartao, "btnTrocoCartao", "Tr&oco em Cartão", [this] { btnTrocoCartaoClick(); });
  if (!ui::ClasseRegistrada(QStringLiteral("TfrmImpFisMemoria")))
    for (QPushButton* b : {btnMemoriaFiscalC, btnMemoriaFiscalS}) {
      b->setEnabled(false);
      b->setToolTip(QStringLiteral("A janela TfrmImpFisMemoria não está disponível nesta instalação."));
    }
  FormCreate();
}

void TfrmMenuFiscal::FormCreate() {
  // DAV documents exist only when the point of sale works by DAV.
  int modo = 0;
  Ignora("TfrmMenuFiscal::FormCreate", "sem ponto de venda nesta estação, o modo de venda é o comum",
         [&] { modo = DmTSI().PegaDmEcf()->ModoDocumentoVendaPDV(); });
  if (modo != 2) btnDavEmitidos->setEnabled(false);
}

void TfrmMenuFiscal::AbreFormPorNome(const QString& classe) {
  if (ui::TJanelaPrincipal* j = ui::JanelaPrincipal()) {
    j->AbreTelaPorClasse(classe);
    return;
  }
  if (QWidget* w = ui::CriaPorNome(classe, nullptr)) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
  }
}

void TfrmMenuFiscal::btnMemoriaFiscalCClick(bool completa) {
  std::unique_ptr<QWidget> w(ui::CriaPorNome(QStringLiteral("TfrmImpFisMemoria"), this));
  if (!w) return;
  QMetaObject::invokeMethod(w.get(), "DefineTipo", Qt::DirectConnection,
                            Q_ARG(QChar, completa ? QLatin1Char('C') : QLatin1Char('S')));
  if (auto* d = qobject_cast<QDialog*>(w.get())) d->exec();
}

void TfrmMenuFiscal::btnIndiceProducaoClick() {
  throw Exception(QStringLiteral("Este PAF-ECF não executa funções de baixa de estoque com base\n"
                                 "em índices técnicos de produção, não podendo ser utilizando\n"
                                 "por estabelecimento que necessite deste recurso."));
}

void TfrmMenuFiscal::btnIdentificacaoPAFClick() {
  using frmMenuFiscal::Campo;
  TdmEcfVex* ecf = DmTSI().PegaDmEcf();
  db::Query* q = ecf->queTGFPAF();
  if (!q || q->Eof()) throw Exception(QStringLiteral("Não foi encontrado o registro do Aplicativo no Banco de dados"));
  menufiscal::Aplicativo a;
  a.versao = Campo(*q, "VERSAO");
  a.nome = Campo(*q, "NOMEAPLICATIVO");
  a.principalExec = Campo(*q, "PRINCIPALEXEC");
  a.laudo = Campo(*q, "LAUDO");
  a.contato = Campo(*q, "CONTATO");
  a.md5Demais = q->FieldByName(QStringLiteral("MD5DEMAIS")).AsString();
  a.tipPessoa = Campo(*q, "TIPPESSOA");
  a.razaoSocial = Campo(*q, "RAZAOSOCIAL");
  a.cgcCpf = Campo(*q, "CGC_CPF");
  a.tipoEnd = Campo(*q, "TIPOEND");
  a.nomeEnd = Campo(*q, "NOMEEND");
  a.numEnd = Campo(*q, "NUMEND").toLongLong();
  a.complemento = q->FieldByName(QStringLiteral("COMPLEMENTO")).AsString();
  a.nomeBai = Campo(*q, "NOMEBAI");
  a.nomeCid = Campo(*q, "NOMECID");
  a.uf = Campo(*q, "UF");
  a.telefone = Campo(*q, "TELEFONE");
  const QString md5Exe = MD5Arquivo(QCoreApplication::applicationFilePath());
  std::optional<QString> md5Paf;
  const QString paf = servicos::ArquivoListaMD5PAF();
  if (QFile::exists(paf)) md5Paf = MD5Arquivo(paf);
  const QStringList linhas = menufiscal::ListagemIdentificacao(a, md5Exe, md5Paf, ecf->ColunasRelatorio());
  ecf->AbreRelatorioGerencial(QStringLiteral("Identif.PAF-ECF"));
  ecf->ImprimeRelatorioGerencial(linhas);
}

void TfrmMenuFiscal::btnParamConfClick() {
  using frmMenuFiscal::Campo;
  TDmTSI& dm = DmTSI();
  TdmEcfVex* ecf = dm.PegaDmEcf();
  QString principal, versao;
  if (db::Query* q = ecf->queTGFPAF(); q && !q->Eof()) {
    principal = Campo(*q, "PRINCIPALEXEC");
    versao = Campo(*q, "VERSAO");
    q->Close();
  }
  // The listing names the engine this installation really runs on.
  const QString banco =
      dm.dba.GetEngine() == db::Engine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
  const QStringList linhas = menufiscal::ListagemParametros(
      principal, versao, QStringLiteral("C++ 17 (Qt %1)").arg(QString::fromLatin1(qVersion())), banco);
  ecf->AbreRelatorioGerencial(QStringLiteral("Parametros Conf"));
  ecf->ImprimeRelatorioGerencial(linhas);
}

void TfrmMenuFiscal::btnVendasPeriodoClick() {
  TfrmVendaPeriodo d(this);
  d.exec();
}

void TfrmMenuFiscal::btnTrocoCartaoClick() {
  TfrmRelTrocoCartao d(this);
  d.exec();
}

namespace fiscal {
void RegistraTelasMenuFiscal() {
  ui::RegistraClasse(QStringLiteral("TfrmMenuFiscal"), [](QWidget* p) -> QWidget* { return new TfrmMenuFiscal(p); });
  ui::RegistraClasse(QStringLiteral("TfrmVendaPeriodo"), [](QWidget* p) -> QWidget* { return new TfrmVendaPeriodo(p); });
  ui::RegistraClasse(QStringLiteral("TfrmRelTrocoCartao"),
                     [](QWidget* p) -> QWidget* { return new TfrmRelTrocoCartao(p); });
  RegistraRelTrocoCartao([](const QDate& inicio, const QDate& fim) {
    TfrmRelTrocoCartao d;
    d.DefinePeriodo(inicio, fim);
    d.Gerar();
  });
}
}  // namespace fiscal
