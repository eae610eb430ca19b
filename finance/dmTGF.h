#pragma once
// The finance data module: the lookup lists, the settings query of the field
// record panels and the small questions other subsystems ask of the finance, on
// the central data module's connection. It belongs to the central data
// module (freed with it) and is the shared instance of base/servicos/dmTGF.h
// once RegistraDmTGF has run.
#include "base/servicos/dmTGF.h"

namespace db {
class Query;
}

class TdmTGFFinanceiro : public TdmTGF {
 public:
  explicit TdmTGFFinanceiro(QObject* dono = nullptr);
  ~TdmTGFFinanceiro() override;

  db::DataSet& quelTGFNatA() override;
  db::DataSet& quelTCSPRJ() override;
  db::DataSet& quelTGFVen() override;
  db::DataSet& quelTGFTipP() override;
  db::DataSet& quelEmpresas() override;
  db::DataSet& quelTGFTit() override;
  db::DataSet& quelTGFCri() override;
  db::DataSet& quelTGFTop() override;
  // Partners are named as NomeParceiro names them.
  db::DataSet& quelTGFPar() override;
  db::DataSet& quelPesqParc() override;

  db::Query* queConfig() override { return queConfig_; }

  bool UsaRazaoSocial() override;
  bool UsaTermoExecutante() override;
  qint64 CentroResultadoVendedor(qint64 codVend) override;
  qint64 CentroResultadoUsuario(qint64 codUsu) override;
  QString NomeParceiro(qint64 codParc) override;
  QDateTime DataComHora(const QDateTime& dtMov, qint64 hrMov) override;
  void CarregaParametrosFinanceiro() override;
  bool EventoLimiteConfigurado(int evento) override;
  bool TemDescontoFinanceiroParceiro(qint64 nuFin) override;

  int TamanhoComplemento() override;
  qint64 TotalImpostosMensais(qint64 nuFin) override;
  qint64 TotalOutrosImpostos(qint64 nuFin, bool semBaixaParcial = true) override;
  qint64 ValorLiquido(db::DataSet& titulo) override;

  // A TGFMCX row in the register open on this workstation (DmTSI().CaixaAberto;
  // none open: nothing): the register's next sequence, the server's time, the
  // logged user and NUBCO (empty for 0). Origin "E" (a note) is recorded at
  // most once per note and register.
  void RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem,
                              double valor) override;
  // A TGFMCX row of that origin and number, in any register.
  bool TemMovimentoCaixa(const QString& origem, qint64 nroUnico) override;

 private:
  db::Query* CriaLista(const char* nome, QStringList sql);
  db::DataSet& Aberta(db::Query* lista);

  db::Query* queConfig_ = nullptr;
  db::Query* quelTGFNatA_ = nullptr;
  db::Query* quelTCSPRJ_ = nullptr;
  db::Query* quelTGFVen_ = nullptr;
  db::Query* quelTGFTipP_ = nullptr;
  db::Query* quelEmpresas_ = nullptr;
  db::Query* quelTGFTit_ = nullptr;
  db::Query* quelTGFCri_ = nullptr;
  db::Query* quelTGFTop_ = nullptr;
  db::Query* quelTGFPar_ = nullptr;
  db::Query* quelPesqParc_ = nullptr;
  db::DataSet& ListaParceiros(db::Query* lista, const QString& colunas);
  int tamanhoComplemento_ = -1;  // not read yet
};

// Makes the finance module the shared one (program start, tests).
void RegistraDmTGF();
