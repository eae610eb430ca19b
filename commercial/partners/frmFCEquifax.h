#pragma once
// "Consulta Equifax": the credit report of the partner's CNPJ/CPF. The
// sheet does not talk to the credit bureau: it logs the user in to the
// company's own web services (base address URLTOVRELAW, https only, the
// server's certificate and host checked) and shows their credit-bureau
// page, fetched with the login's session cookie, as read-only text (no
// scripts, no remote content).
#include <memory>

#include "commercial/partners/folhaFicha.h"

class QPushButton;
class QTextBrowser;
class TClienteWeb;
class TdmNFE;

namespace fichaEquifax {
// The reply as a browser shows a text reply: "&", "<" and ">" escaped.
QString TextoComoPagina(const QByteArray& resposta);
// The first capture of the expression over the text (case-insensitive,
// multi-line); empty when it does not match.
QString Grupo(const QString& texto, const QString& expressao);
// The login body (values XML-escaped), its lines ended by CR LF.
QByteArray CorpoLogin(const QString& usuario, const QString& senha, const QString& digest, int codUsu,
                      const QString& chave, qint64 numero);
// The CNPJ/CPF as the query page takes it: its digits only.
QString SoDigitos(const QString& cgcCpf);
}  // namespace fichaEquifax

class TfrmFCEquifax : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmFCEquifax(QWidget* dono);
  ~TfrmFCEquifax() override;

  QPushButton* btnVoltar = nullptr;
  QTextBrowser* webPagina = nullptr;
  TdmNFE* dmNFE = nullptr;
  std::unique_ptr<TClienteWeb> Cliente;

  QString CgcCpf;
  QString UrlBase;
  QString UltimaConsulta;
  QString IdLogin;
  bool Logado = false;

  // Logs in when not logged in, else opens the query page.
  void Mostra();
  void Login();
  void Consulta();
  void btnVoltarClick();
  // What the sheet does with a page it received.
  void PaginaCarregada(const QByteArray& pagina);

  db::DataSet* FonteDados() override { return nullptr; }

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Exibe(const QByteArray& pagina);
  bool lido_ = false;
};

void RegistraFolhaEquifax();
