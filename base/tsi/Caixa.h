#pragma once
// Point-of-sale and cash rules of the central data module: the shared
// point-of-sale module, the Z-reduction rule of Minas Gerais, the cash
// register's own account, opening a cash register, card networks and the
// record of order prints. The state flags (UsaECF, UsaCaixa, CaixaAberto,
// ContaCaixa, ...) stay on the module.
#include <QString>
#include <QStringList>
#include <functional>

class TDmTSI;
class TdmEcfVex;
namespace db {
class Query;
}

namespace tsi {

class TCaixa {
 public:
  explicit TCaixa(TDmTSI& dm);

  TdmEcfVex* PegaDmEcf();
  bool TEFConfigurado();
  void ValidaCupomAposReducaoZ(int codEmp);
  void AtualizaUsaCaixa();
  void ValidaContaDoCaixa(int conta, int operadorExclusivo);
  // False when the opening failed (the message was shown); never raises
  // after the parameter check; refuses inside a transaction already open.
  bool AbreCaixa(int codUsu, int conta, bool novoSaldoZero, bool filtraConta);
  // Runs after the user's open register was looked for, before the
  // register is written (tests hold two stations there).
  std::function<void()> AntesDeGravarCaixa;
  static int TipoTEFRede(const QString& rede);
  static bool EhRedeTEF(const QString& rede);
  void RegistraImpressaoPedido(qint64 nuNota, bool reimpressaoVedada);
  static void AdicionaNaLista(const QString& texto, QStringList& lista);

 private:
  // Creates the datasets below on first use.
  void CriaDataSets();

  TDmTSI& dm_;
  db::Query* queUFEmpresa = nullptr;
  db::Query* queSaldos = nullptr;
  db::Query* queTGFCAI = nullptr;
  db::Query* queTGFACT = nullptr;
  db::Query* queMaxACT = nullptr;
};

}  // namespace tsi
