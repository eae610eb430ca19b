// Workstations sending the same NF-e notes, and fetching the same batch
// return, against a simulated NF-e server of their own; each waits at the
// barrier for the other once it has read what it decides on.
#include <QRegularExpression>
#include <QThread>

#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "fiscal/nfe/aposAprovacao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "fiscal/nfe/loteNFe.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// The actions after approval counted, nothing printed or sent.
class VizinhosContados : public TVizinhosNFe {
 public:
  explicit VizinhosContados(int& n) : n_(n) {}
  void ZeraICMS(int, qint64, int, const QString&, const QString&, bool) override {}
  void GeraEDINota(qint64) override { ++n_; }
  bool ImprimeDANFE(TdmNFEFiscal&, qint64) override { return true; }
  bool AgrupandoBoletos() override { return true; }
  void EnviaEmailNota(qint64) override {}
  void BaixaTitulosNota(qint64, bool) override {}
  void ImprimeNotaAdicional(qint64, int, int) override {}
  void ImprimeReceituario(qint64, bool) override {}
  qint64 GeraSolicitacaoCompra(qint64) override { return 0; }
  void FaturaProdutosComEstoque(qint64, int) override {}
  void GeraRemessa(qint64, int) override {}
  void EnviaEmailXML(TdmNFEFiscal&, qint64) override {}

 private:
  int& n_;
};

// EnviaNFe NUNOTA...: sends the notes in a transaction of its own run;
// answers the access keys its batches carried, comma-separated.
const RegistroCenario enviaNFe("EnviaNFe", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  devices::TServidorNFeSimulado servidor;
  TdmNFEFiscal nfe(nullptr);
  int acoes = 0;
  nfe.DefineVizinhos(std::make_unique<VizinhosContados>(acoes));
  nfe.Servidor().Ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(servidor.Porta());
  nfe.Lotes().AntesDeMontarLotes = [] { Barreira::EsperaEstacao(); };
  QStringList notas = a;
  QString r;
  nfe.Lotes().EnviaLoteNFe(notas, nullptr, r, false, false);
  QStringList chaves;
  for (const auto& p : servidor.Pedidos()) {
    if (p.servico != QLatin1String("nfeRecepcaoLote")) continue;
    static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
    for (auto it = id.globalMatch(p.xml); it.hasNext();) chaves << it.next().captured(1);
  }
  return chaves.join(QLatin1Char(','));
});

// BuscaRetornoNFe NULOTE CHAVE=NUNOTA...: fetches the batch's return (every
// note approved); answers how many notes ran the actions after approval.
const RegistroCenario buscaRetornoNFe("BuscaRetornoNFe", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  devices::TServidorNFeSimulado servidor;
  QStringList resposta{QStringLiteral("cStat=104"), QStringLiteral("xMotivo=Lote processado")};
  for (const QString& par : a.mid(1)) {
    const QString chave = par.section(QLatin1Char('='), 0, 0);
    resposta << chave + QStringLiteral(".cStat=100") << chave + QStringLiteral(".chNFe=") + chave
             << chave + QStringLiteral(".nProt=143000000000001")
             << chave + QStringLiteral(".dhRecbto=2026-12-02T10:00:00");
  }
  servidor.DefineResposta(QStringLiteral("nfeRetRecepcao"), resposta.join(QStringLiteral("\r\n")));
  TdmNFEFiscal nfe(nullptr);
  int acoes = 0;
  nfe.DefineVizinhos(std::make_unique<VizinhosContados>(acoes));
  nfe.Servidor().Ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(servidor.Porta());
  nfe.Lotes().AntesDeAplicarRetorno = [] { Barreira::EsperaEstacao(); };
  // A pause between the read and the write of each note, so that the other
  // workstation reads the same note meanwhile unless the lock holds it.
  nfe.Lotes().AposLerNotaRetorno = [](qint64) { QThread::msleep(200); };
  nfe.Lotes().ConsultaRetornoLote(a.value(0).toLongLong(), QString(), nullptr, a.mid(1), QString());
  return QString::number(acoes);
});

}  // namespace

}  // namespace dvtest
