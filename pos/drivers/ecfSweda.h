#pragma once
// The driver of brand 4: vendor library "CONVECF.dll" (functions "ECF_" +
// the generic name), its settings file "SWC.INI" in the system folder, the
// model table and the meaning of the library's return codes. It works only
// locally (never in network mode) and opens the port itself.
#include "pos/drivers/ecf.h"

class TEcfSweda : public TEcf {
 public:
  // Reads the settings, builds the driver and identifies the model.
  explicit TEcfSweda(const TEcfParams& params, TAmbienteEcf ambiente = {});
  ~TEcfSweda() override { Finaliza(); }

  quint8 Marca() const override { return 4; }
  QString DecoraNome(const QString& nome) const override;
  void AnalisaRetorno(bool verificaStatus) override;
  QString TextoErroEstendido(int codigo) const override;

  std::vector<std::unique_ptr<TRegistroZ>> LeReducoesZ(int reducaoInicial, int reducaoFinal) override;
  QString NumeroSerie() override;
  bool ReducaoZPendente() override;
  void GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                             const QString& codigoConvenio, const QString& codigoNatureza,
                             const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                             const QString& complemento, const QString& bairro, const QString& cep,
                             const QString& razaoSocial, const QString& telefone, const QString& tipo,
                             const QString& arquivoDestino) override;
  void DownloadMFDPorData(QDate dataInicial, QDate dataFinal) override;
  void DownloadMFDPorCOO(int cooInicial, int cooFinal) override;
  void FormataMFDPorData(QDate dataInicial, QDate dataFinal) override;
  void FormataMFDPorCOO(int cooInicial, int cooFinal) override;
  void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) override;
  QString NomeArquivoPAF(const QString& data) override;

  struct TModelo {
    quint8 codigo = 0;
    QString letra;
  };
  // What the model table gives for a model text (exact, case included).
  static bool ProcuraModelo(const QString& texto, TModelo& modelo);
  // The message and class of a return code: 0 nothing, 1 notice, 2 fatal,
  // 3 communication.
  static int ClasseRetorno(int codigo, QString& mensagem);
  // The year of the SINTEGRA report: its last two digits ("2010" -> "10").
  static QString AnoSintegra(int ano);

 protected:
  QHash<QString, QByteArray> Assinaturas() const override;

 private:
  void LeConfiguracao();
  void IdentificaModelo();
  void BaixaMFD(const QString& tipo, const QString& inicial, const QString& final_);
};
