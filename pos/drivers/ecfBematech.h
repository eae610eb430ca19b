#pragma once
// The driver of brand 1: vendor library "BEMAFI32.DLL" (functions
// "Bematech_FI_" + the generic name), its settings file "BEMAFI32.INI", the
// model table, the meaning of the library's return codes and the readings of
// the fiscal memory.
#include "pos/drivers/ecf.h"

class TEcfBematech : public TEcf {
 public:
  // Reads the settings, builds the driver and identifies the model.
  explicit TEcfBematech(const TEcfParams& params, TAmbienteEcf ambiente = {});
  ~TEcfBematech() override { Finaliza(); }

  quint8 Marca() const override { return 1; }
  QString DecoraNome(const QString& nome) const override;
  void AnalisaRetorno(bool verificaStatus) override;
  QString TextoErroEstendido(int codigo) const override;

  QString NumeroSerie() override;
  void VerificaImpressoraLigada() override;
  bool ReducaoZPendente() override;
  std::vector<std::unique_ptr<TRegistroZ>> LeReducoesZ(int reducaoInicial, int reducaoFinal) override;
  void GeraRelatorioSintegra(int mes, int ano, const QString& cidade, const QString& fax,
                             const QString& codigoConvenio, const QString& codigoNatureza,
                             const QString& codigoFinalidade, const QString& endereco, const QString& numero,
                             const QString& complemento, const QString& bairro, const QString& cep,
                             const QString& razaoSocial, const QString& telefone, const QString& tipo,
                             const QString& arquivoDestino) override;
  void GeraRegistrosTipoE(const QString& arquivo, const QString& texto2, const QString& texto3,
                          const QString& texto4, const QString& texto5) override;
  void GeraArquivoMFD(int tipoGeracao, const QString& tipo, const QString& inicial, const QString& final_,
                      const QString& chavePublica, const QString& chavePrivada, QString& arquivo) override;
  void GeraArquivoMFDPAF(int tipoGeracao, const QString& arquivoOrigem, const QString& tipo, const QString& inicial,
                         const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                         QString& arquivo) override;
  void GeraEspelhoMFD(const QString& tipo, const QString& arquivoDestino, const QString& inicial,
                      const QString& final_, const QString& chavePublica, const QString& chavePrivada,
                      QString& arquivo) override;
  QString DataHoraGravacaoSoftwareBasico() override;
  void ImprimeCodigoBarrasEAN13(const QString& codigo) override;
  void GeraRegistrosCAT52(const QString& arquivoOrigem, const QString& data, QString& arquivo) override;
  QString NomeArquivoPAF(const QString& data) override;

  // What the model table gives for a model text: false when the model is
  // unknown.
  struct TModelo {
    quint8 codigo = 0;
    QString letra;
    bool serieMFD = false;
    QStringList marcadores;  // cancellations, discounts, not taxed, rate, exempt, substitution, ISS
    int colunas = 48;
  };
  static bool ProcuraModelo(const QString& texto, TModelo& modelo);
  // The message and class of a return code: 0 nothing, 1 notice, 2 fatal,
  // 3 communication.
  static int ClasseRetorno(int codigo, QString& mensagem);
  // One line of the reduction lines: "dd/mm/yyyy;0000;code;base;rate;tax".
  QString FormataLinhaReducao(QDate data, int reducao, const QString& codigo, num::Decimal base, num::Decimal aliquota,
                              num::Decimal imposto) const;
  void ProcessaLinhaReducao(QString texto, int reducao, QDate data);
  // The call signatures of the library's functions by generic name (the
  // brands sharing these functions start from them).
  static QHash<QString, QByteArray> AssinaturasGenericas();

 protected:
  QHash<QString, QByteArray> Assinaturas() const override;

 private:
  void LeConfiguracao();
  void IdentificaModelo();
  void LeitorPadrao(const QStringList& linhas);
  void LeitorPrimeiro(QStringList linhas);
  std::vector<std::unique_ptr<TRegistroZ>> LeitorTermico(const QStringList& linhas);
  bool serieMFD_ = false;
};
