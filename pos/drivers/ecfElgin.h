#pragma once
// The driver of brand 2: vendor library "ELGIN.DLL" (functions "Elgin_" +
// the generic name), its settings file "ELGIN.INI" in the system folder,
// its two models, its own return-code check and status read, the item sale
// with 14-digit codes, the serial reading of reductions and the fiscal
// record file.
#include "pos/drivers/ecf.h"

class TEcfElgin : public TEcf {
 public:
  explicit TEcfElgin(const TEcfParams& params, TAmbienteEcf ambiente = {});
  ~TEcfElgin() override { Finaliza(); }

  quint8 Marca() const override { return 2; }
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
  void VendeItem(TEcfItem& item) override;
  void ImprimeMemoriaFiscalPorData(const QString& tipo, QDate dataInicial, QDate dataFinal) override;
  void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) override;
  QString NomeArquivoPAF(const QString& data) override;

  // The model code of a model text ('*' or '+'); 0 when the model is unknown.
  static quint8 ProcuraModelo(const QString& texto);
  // The fatal codes and the silent printer: 0 nothing, 2 fatal, 3 communication.
  static int ClasseRetorno(int codigo, QString& mensagem);
  // An item code as the printer takes it: 14 digits; our refusal when it is
  // not a number or longer than 14 digits.
  static QString CodigoItem(const QString& codigo);
  // The reductions of a serial reading's reply lines.
  std::vector<std::unique_ptr<TRegistroZ>> LeRetornoReducoes(const QStringList& linhas);

 protected:
  QHash<QString, QByteArray> Assinaturas() const override;

 private:
  void CarregaConfiguracao();
  void VerificaModelo();
  void LeStatus();
  void CarregaTotaisElgin(const QString& linha, TRegistroZ& registro);
  static void GravaTotalizadorElgin(qsizetype posicao, const QString& nome, const QString& linha,
                                    TRegistroZ& registro);
};
