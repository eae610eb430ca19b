// The cash register of the point of sale opened and closed by two
// workstations at once.
#include "base/DmTSI.h"
#include "base/tsi/Caixa.h"
#include "pos/cash/fechaCaixa.h"
#include "pos/module/dmEcfVexPDV.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// AbreCaixaPdv CONTA: opens the logged user's register on the account after
// both stations looked for an open one; answers its NUCAIXA.
const RegistroCenario abreCaixaPdv("AbreCaixaPdv", [](TDmTSI& dm, const QStringList& a) {
  // No window on a workstation: the register is answered, a failure raised.
  dm.Janelas.MostraCaixa = nullptr;
  QString falha;
  dm.Janelas.Mensagem = [&falha](const QString& texto) { falha = texto; };
  dm.Caixa().AntesDeGravarCaixa = [] { Barreira::EsperaEstacao(); };
  if (!dm.AbreCaixa(dm.CodUsuLogado, a.value(0).toInt(), false, false)) throw Exception(falha);
  return QString::number(dm.CaixaAberto);
});

// FechaCaixaPdv NUCAIXA: closes the register, bleeding its balance; each
// station waits a short while for the other once it holds the register.
const RegistroCenario fechaCaixaPdv("FechaCaixaPdv", [](TDmTSI& dm, const QStringList& a) {
  dm.CaixaAberto = a.value(0).toInt();
  TFechaCaixa fecha(dm);
  fecha.AntesDeFechar = [] {
    try {
      Barreira::EsperaEstacao(1500);
    } catch (const std::exception&) {
    }
  };
  fecha.Fecha(nullptr);
  return QStringLiteral("OK");
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// TituloCupom OP NUFIN: a card event on the coupon's title, "rede" writing
// the network REDECARD (credit) reported by the card, "parcelas" splitting it
// into two monthly instalments; each station waits a short while for the
// other once it holds the title.
const RegistroCenario tituloCupom("TituloCupom", [](TDmTSI& dm, const QStringList& a) {
  TdmEcfVexPDV ecf(dm);
  ecf.UltimaDescricaoTEF = QStringLiteral("CARTAO");
  ecf.AntesDeGravarTitulo = [] {
    try {
      Barreira::EsperaEstacao(1500);
    } catch (const std::exception&) {
    }
  };
  TVexPagamento p;
  p.NUFIN = a.value(1).toLongLong();
  p.TipoTEF = 3;
  if (a.value(0) == QLatin1String("rede")) {
    ecf.RedeTefAlterada(p, QStringLiteral("REDECARD"), QStringLiteral("7"), QStringLiteral("NSU0001"));
  } else {
    p.Parcelas = 2;
    p.ParcelasMensais = true;
    ecf.AjustaParcela(p);
  }
  return QStringLiteral("OK");
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// CriaAplicativoPdv PASTA: the point of sale's first start on a database
// without the application record, the station's settings and passphrase
// file in PASTA, the same passphrase typed on every station; both stations
// wait for each other between the look-up and the insert. Answers "gravou"
// when this station wrote the record, "senha" when it took the other's.
const RegistroCenario criaAplicativoPdv("CriaAplicativoPdv", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript janelas;
  qputenv("DATAVARRO_CONFIG", a.value(0).toUtf8());
  os::SettingsStore::WriteString(QStringLiteral("PAF"), QStringLiteral("ArquivoChave"), a.value(0) + QStringLiteral("/paf-chave.txt"));
  TdmEcfVexPDV::PedeSenhaChave() = [](bool, QString& senha) {
    senha = QStringLiteral("senha do caixa 1");
    return true;
  };
  TdmEcfVexPDV ecf(dm);
  ecf.AntesDeGravarAplicativo = [] { Barreira::EsperaEstacao(); };
  ecf.PreparaAplicativo();
  return janelas.script.shown.empty() ? QStringLiteral("gravou") : QStringLiteral("senha");
});

}  // namespace

}  // namespace dvtest
