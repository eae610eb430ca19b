#pragma once
// A brand-1 driver over its own simulated printer, in a folder of its own,
// with a fixed clock and pauses that are only counted.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/devices/BematechSimulada.h"
#include "platform/os/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "pos/drivers/ecfBematech.h"

namespace dvtest {

inline QString Utf8(const char* s) { return QString::fromUtf8(s); }

class EcfTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pasta.isValid());
    QDir().mkpath(Sistema());
    QDir().mkpath(Comandos());
    sim.PastaArquivos = Comandos();
    sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800")};
    sim.Formas = {{QStringLiteral("Dinheiro"), false, {}}, {QStringLiteral("Cartao"), true, {}}};
    sim.TotalizadoresNaoFiscais = {QStringLiteral("RECEBIMENTO"), QStringLiteral("PAGAMENTO"),
                                   QStringLiteral("ESTORNO RECEBIM"), QStringLiteral("ESTORNO PAGAMEN")};
    sim.RelatoriosGerenciais = {QStringLiteral("Meios Pagamento"), QStringLiteral("DAVs Emitidos"),
                                QStringLiteral("Identif.PAF-ECF"), QStringLiteral("Parametros Conf"),
                                QStringLiteral("Doc. Aux. Venda")};
    sim.DataHora = QDateTime(QDate(2024, 2, 1), QTime(10, 30));
    Ini(QStringLiteral("MFD"), QStringLiteral("Impressora"), QStringLiteral("0"));
    Ini(QStringLiteral("Sistema"), QStringLiteral("Path"), Comandos());
  }
  QString Sistema() const { return pasta.filePath(QStringLiteral("sistema")); }
  QString Comandos() const { return pasta.filePath(QStringLiteral("cmd")) + QLatin1Char('/'); }
  QString Programa() const { return pasta.path(); }
  void Ini(const QString& secao, const QString& chave, const QString& valor) {
    os::IniFile(QDir(Sistema()).filePath(QStringLiteral("BEMAFI32.INI"))).WriteString(secao, chave, valor);
  }
  // The ambience every brand's driver gets: its library, the test's folders
  // and clock.
  TAmbienteEcf Ambiente(std::unique_ptr<dispositivos::TBibliotecaFornecedor> biblioteca) {
    TAmbienteEcf a;
    a.biblioteca = std::move(biblioteca);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    return a;
  }
  std::unique_ptr<TEcfBematech> Cria(TEcfParams params = {}) {
    return std::make_unique<TEcfBematech>(params, Ambiente(dispositivos::CriaBematechSimulada(sim)));
  }
  // The calls the printer got since `desde`, by decorated name.
  QStringList Chamadas(qsizetype desde = 0) const { return sim.NomesChamados().mid(desde); }
  const dispositivos::TEcfSimulado::Chamada* Ultima(const QString& funcao) const {
    for (qsizetype i = sim.Chamadas.size() - 1; i >= 0; --i)
      if (sim.Chamadas[i].funcao == funcao) return &sim.Chamadas[i];
    return nullptr;
  }

  QTemporaryDir pasta;
  dispositivos::TEcfSimulado sim;
  QList<int> sonos;
  ui::ScopedScript telas;
};

}  // namespace dvtest
