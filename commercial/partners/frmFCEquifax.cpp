#include "commercial/partners/frmFCEquifax.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/clienteWeb.h"
#include "base/servicoWeb.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/IDmNFE.h"
#include "platform/Exception.h"

namespace fichaEquifax {

QString TextoComoPagina(const QByteArray& resposta) {
  QString t = QString::fromUtf8(resposta);
  t.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return t;
}

QString Grupo(const QString& texto, const QString& expressao) {
  const QRegularExpression r(expressao, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = r.match(texto);
  return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray CorpoLogin(const QString& usuario, const QString& senha, const QString& digest, int codUsu,
                      const QString& chave, qint64 numero) {
  return servicoWeb::CorpoLogin(usuario, senha, digest, codUsu, chave, numero);
}

QString SoDigitos(const QString& cgcCpf) {
  QString d;
  for (QChar c : cgcCpf)
    if (c.isDigit()) d += c;
  return d;
}

// The page viewer: read-only, follows no link and loads nothing the page
// refers to.
class TVisor : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace fichaEquifax

TfrmFCEquifax::TfrmFCEquifax(QWidget* dono) : TFolhaFicha(dono), Cliente(std::make_unique<TClienteWeb>()) {
  setObjectName(QStringLiteral("frmFCEquifax"));
  setWindowTitle(QStringLiteral("Consulta Equifax"));
  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(0, 0, 0, 0);
  auto* topo = new QHBoxLayout;
  btnVoltar = new QPushButton(QStringLiteral("&Voltar"), this);
  btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
  btnVoltar->setFlat(true);
  topo->addWidget(btnVoltar);
  topo->addStretch(1);
  raiz->addLayout(topo);
  webPagina = new fichaEquifax::TVisor(this);
  webPagina->setObjectName(QStringLiteral("webPagina"));
  webPagina->setOpenLinks(false);
  webPagina->setOpenExternalLinks(false);
  webPagina->setReadOnly(true);
  // Nothing to see until a page arrives after a successful login.
  webPagina->setVisible(false);
  raiz->addWidget(webPagina, 1);
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(raiz, 1);
  else
    setLayout(raiz);
  connect(btnVoltar, &QPushButton::clicked, this, [this] { Protegido([this] { btnVoltarClick(); }); });
  if (TDmTSI* dm = basesForm::Modulo()) UrlBase = dm->ParamTexto(QStringLiteral("URLTOVRELAW")).trimmed();
  dmNFE = CriaInstanciaDmNFE(this);
}

TfrmFCEquifax::~TfrmFCEquifax() = default;

void TfrmFCEquifax::CarregaDados(bool, qint64, qint64 parceiro) {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  CgcCpf = dm->dba
               .SelectValue(QStringLiteral("SELECT CGC_CPF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                            {{QStringLiteral("CODPARC"), conv::Int(parceiro)}})
               .toString()
               .trimmed();
  lido_ = false;
  Mostra();
  lido_ = true;
}

void TfrmFCEquifax::showEvent(QShowEvent* e) {
  TFolhaFicha::showEvent(e);
  if (!lido_ && !CgcCpf.isEmpty()) Protegido([this] { Mostra(); });
  lido_ = false;
}

void TfrmFCEquifax::Mostra() {
  if (Logado)
    Consulta();
  else
    Login();
}

void TfrmFCEquifax::Login() {
  TDmTSI* dm = basesForm::Modulo();
  if (!dm) return;
  TClienteWeb::ConfereEndereco(UrlBase);
  if (dm->dba.InTransaction())
    throw Exception(QStringLiteral("Rotina \"Equifax\" não pode ser utilizada\r\nporque o banco de dados está em transação."));
  const qint64 contador = dmNFE->ContadorServico(QStringLiteral("EQFax"));
  const QString hora = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
  const QString url = UrlBase + QStringLiteral("/vex/service.sbr?serviceName=MobileLoginSP.login&counter=") +
                      QString::number(contador) + QStringLiteral("&outputType=text") + QStringLiteral("&RequestTime=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(hora));
  TClienteWeb::TResposta r;
  try {
    // The one login of the company's web services.
    r = servicoWeb::Login(*dm, *Cliente, QStringLiteral("Equifax"), url, dmNFE->NumeroAleatorio());
  } catch (const TClienteWeb::ETransporte&) {
    throw Exception(QString::fromUtf8("Não foi possível conectar ao serviço Equifax."));
  }
  PaginaCarregada(r.Corpo);
}

void TfrmFCEquifax::PaginaCarregada(const QByteArray& pagina) {
  if (Logado) {
    Exibe(pagina);
    return;
  }
  QString texto = fichaEquifax::TextoComoPagina(pagina);
  texto.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  const QString status = fichaEquifax::Grupo(texto, QStringLiteral(".*status=\"([0-9])\".*"));
  if (status.isEmpty()) throw Exception(QString::fromUtf8("Não foi possível conectar ao serviço Equifax."));
  if (status == QLatin1String("0")) {
    const QString msg = fichaEquifax::Grupo(
        texto, QStringLiteral(".*statusMessage&gt;&lt;!\\[CDATA\\[(.*)\\]\\]&gt;&lt;/statusMessage.*"));
    throw Exception(QString::fromUtf8("Erro na utilização do serviço de consulta ao Equifax.\r\n") +
                    dmNFE->DecodificaBase64(msg).join(QStringLiteral("\r\n")));
  }
  if (status == QLatin1String("1")) {
    IdLogin = fichaEquifax::Grupo(texto, QStringLiteral(".*jsessionid&gt;([^&]*)&lt;/jsessionid.*"));
    Logado = true;
    Consulta();
  }
}

void TfrmFCEquifax::Consulta() {
  const QString hora = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
  UltimaConsulta = UrlBase + QStringLiteral("/vex/integracaoequifax.consulta") + QStringLiteral("?CGC_CPF=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(fichaEquifax::SoDigitos(CgcCpf))) +
                   QStringLiteral("&RequestTime=") + QString::fromLatin1(QUrl::toPercentEncoding(hora));
  btnVoltarClick();
}

void TfrmFCEquifax::btnVoltarClick() {
  if (UltimaConsulta.isEmpty()) return;
  TClienteWeb::TResposta r;
  try {
    r = Cliente->Get(UltimaConsulta);
  } catch (const TClienteWeb::ETransporte&) {
    throw Exception(QString::fromUtf8("Não foi possível conectar ao serviço Equifax."));
  }
  Exibe(r.Corpo);
}

void TfrmFCEquifax::Exibe(const QByteArray& pagina) {
  webPagina->setHtml(QString::fromUtf8(pagina));
  webPagina->setVisible(true);
}

void RegistraFolhaEquifax() {
  RegistraFolha(QStringLiteral("Equifax"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCEquifax(dono); });
}
