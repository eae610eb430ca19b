#include "base/servicoWeb.h"

#include <QXmlStreamReader>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/Exception.h"

namespace servicoWeb {

QString EscapaXml(const QString& v) {
  QString t = v;
  t.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;")).replace(QLatin1Char('"'), QStringLiteral("&quot;"))
      .replace(QLatin1Char('\''), QStringLiteral("&apos;"));
  return t;
}

QString Base(const QString& url) {
  const QString t = url.trimmed();
  if (t.isEmpty() || t.endsWith(QLatin1Char('/'))) return t;
  return t + QLatin1Char('/');
}

QString Url(const QString& base, const QString& modulo, const QString& servico, qint64 contador) {
  QString u = base + modulo + QStringLiteral("/service.sbr?serviceName=") + servico;
  if (contador > 0) u += QStringLiteral("&counter=") + QString::number(contador);
  return u;
}

QByteArray Envelope(const QString& servico, const QStringList& linhasCorpo) {
  QStringList l{QStringLiteral("<serviceRequest serviceName=\"") + EscapaXml(servico) + QStringLiteral("\">"),
                QStringLiteral("  <requestBody>")};
  for (const QString& s : linhasCorpo) l << QStringLiteral("    ") + s;
  l << QStringLiteral("  </requestBody>") << QStringLiteral("</serviceRequest>");
  QByteArray corpo;
  for (const QString& s : l) corpo += s.toUtf8() + "\r\n";
  return corpo;
}

QByteArray CorpoLogin(const QString& usuario, const QString& senha, const QString& digest, int codUsu,
                      const QString& chave, qint64 numero) {
  return Envelope(QStringLiteral("MobileLoginSP.login"),
                  {QStringLiteral("<NOMUSU>") + EscapaXml(usuario) + QStringLiteral("</NOMUSU>"),
                   QStringLiteral("<INTERNO>") + EscapaXml(senha.trimmed()) + QStringLiteral("</INTERNO>"),
                   QStringLiteral("<INTERNO2>") + EscapaXml(digest) + QStringLiteral("</INTERNO2>"),
                   QStringLiteral("<CODUSU>") + QString::number(codUsu) + QStringLiteral("</CODUSU>"),
                   QStringLiteral("<CHAVE>") + EscapaXml(chave) + QStringLiteral("</CHAVE>"),
                   QStringLiteral("<INTEIRO>") + QString::number(numero) + QStringLiteral("</INTEIRO>")});
}

QString ChaveLogin() { return QStringLiteral("IDTOVRW00000"); }

qint64 TRespostaServico::Quantidade(const QString& atributo) const {
  const auto i = Resultado.constFind(atributo);
  if (i == Resultado.constEnd()) return -1;
  bool ok = false;
  const qint64 v = i->trimmed().toLongLong(&ok);
  return ok ? v : -1;
}

QString DecodificaMensagem(const QString& base64) {
  QString t = base64;
  t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  QString d = QString::fromUtf8(QByteArray::fromBase64(t.trimmed().toLatin1()));
  if (!d.endsWith(QLatin1Char('\n'))) d += QStringLiteral("\r\n");
  return d;
}

TRespostaServico LeResposta(const QByteArray& corpo) {
  TRespostaServico r;
  QXmlStreamReader x(corpo);
  int nivel = 0;
  bool noCorpo = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      ++nivel;
      const QString nome = x.name().toString();
      if (nivel == 1) {
        r.Status = x.attributes().value(QStringLiteral("status")).toString();
      } else if (nivel == 2 && nome == QLatin1String("statusMessage")) {
        r.Mensagem = DecodificaMensagem(x.readElementText());
        --nivel;
      } else if (nivel == 2 && nome == QLatin1String("responseBody")) {
        noCorpo = true;
      } else if (nivel == 3 && noCorpo && nome == QLatin1String("jsessionid")) {
        r.IdSessao = x.readElementText().trimmed();
        --nivel;
      } else if (nivel == 3 && noCorpo && nome == QLatin1String("resultado")) {
        r.TemResultado = true;
        for (const QXmlStreamAttribute& a : x.attributes()) r.Resultado.insert(a.name().toString(), a.value().toString());
      }
    } else if (x.isEndElement()) {
      if (nivel == 2) noCorpo = false;
      --nivel;
    }
  }
  if (x.hasError()) throw Exception(QString::fromUtf8("Resposta inválida do serviço web."));
  return r;
}

void GravaLinhaLogin(TDmTSI& dm, const QString& rotina, qint64 numero) {
  if (dm.dba.InTransaction())
    throw Exception(QStringLiteral("Rotina \"") + rotina +
                    QString::fromUtf8("\" não pode ser utilizada\r\nporque o banco de dados está em transação."));
  // The web server checks a login against the number in the user's row, so
  // the row holds the number itself; it is a one-time number, drawn anew at
  // every login and cleared by the logout.
  const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CHAVE"), conv::Txt(ChaveLogin())},
                                                {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                                                {QStringLiteral("INTEIRO"), conv::Int(numero)}};
  // One statement: two logins of the same user at once both find no row,
  // and the second replaces the first one's number instead of meeting the
  // key.
  dm.dba.InOwnTransaction([&] {
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, DESCRICAO, CODUSU, TIPO, MODULO, CLASSE, ABA, LOGICO, INTEIRO) "
                                  "VALUES (:CHAVE, 'Identificação para login no TovrelaW', :CODUSU, 'I', 'B', 'Diversas', "
                                  "'Geral', 'N', :INTEIRO) ON CONFLICT (CHAVE, CODUSU) DO UPDATE SET INTEIRO = excluded.INTEIRO"),
                   p);
  });
}

void LimpaLinhaLogin(TDmTSI& dm) {
  if (dm.dba.InTransaction()) return;
  dm.dba.InOwnTransaction([&] {
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = NULL WHERE CHAVE = :CHAVE AND CODUSU = :CODUSU"),
                   {{QStringLiteral("CHAVE"), conv::Txt(ChaveLogin())},
                    {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}});
  });
}

TClienteWeb::TResposta Login(TDmTSI& dm, TClienteWeb& cliente, const QString& rotina, const QString& url,
                             qint64 numero) {
  TClienteWeb::ConfereEndereco(url);
  GravaLinhaLogin(dm, rotina, numero);
  const QByteArray corpo =
      CorpoLogin(dm.NomeUsuLogado, dm.SenhaUsuLogado, dm.InternoUsuLogado, dm.CodUsuLogado, ChaveLogin(), numero);
  return cliente.Post(url, corpo, {QStringLiteral("Content-Type: text/xml")});
}

TSessao::TSessao(TDmTSI& dm, TClienteWeb& cliente, QString base, std::function<qint64()> contador,
                 std::function<qint64()> numeroAleatorio)
    : Base(std::move(base)), dm_(dm), cliente_(cliente), contador_(std::move(contador)),
      numero_(std::move(numeroAleatorio)) {}

TClienteWeb::TResposta Posta(TClienteWeb& c, const QString& url, const QByteArray& corpo) {
  try {
    return c.Post(url, corpo, {QStringLiteral("Content-Type: text/xml")});
  } catch (const TClienteWeb::ETransporte&) {
    throw Exception(QString::fromUtf8("Não foi possível conectar ao serviço web."));
  }
}

TRespostaServico TSessao::Chama(const QString& url, const QByteArray& corpo) {
  QString completa = url;
  if (!url.contains(QLatin1String("login")) && !idSessao_.isEmpty())
    completa += QStringLiteral("&vexSession=") + idSessao_;
  TClienteWeb::ConfereEndereco(completa);
  const TRespostaServico r = LeResposta(Posta(cliente_, completa, corpo).Corpo);
  if (r.Status == QLatin1String("0")) throw Exception(r.Mensagem.trimmed());
  if (r.Status != QLatin1String("1"))
    // Only "1" is success (a reply without a status too is a failure); the
    // address is shown without the session id.
    throw Exception(QString::fromUtf8("Erro na utilização do serviço no TovrelaW.\r\n") + r.Mensagem +
                    QStringLiteral("URL: ") + url);
  return r;
}

void TSessao::Entra() {
  const QString url = Url(Base, QStringLiteral("vex"), QStringLiteral("MobileLoginSP.login"), contador_());
  TClienteWeb::ConfereEndereco(url);
  const qint64 numero = numero_();
  GravaLinhaLogin(dm_, QStringLiteral("loginServicoNFSe"), numero);
  const QByteArray corpo =
      CorpoLogin(dm_.NomeUsuLogado, dm_.SenhaUsuLogado, dm_.InternoUsuLogado, dm_.CodUsuLogado, ChaveLogin(), numero);
  try {
    idSessao_ = Chama(url, corpo).IdSessao;
  } catch (...) {
    // A refused login leaves no session to close: only its row is cleared.
    LimpaLinhaLogin(dm_);
    throw;
  }
}

void TSessao::Sai() {
  const QString url = Url(Base, QStringLiteral("vex"), QStringLiteral("MobileLoginSP.logout"), contador_());
  try {
    Chama(url, Envelope(QStringLiteral("MobileLoginSP.logout"), {}));
  } catch (...) {
    idSessao_.clear();
    LimpaLinhaLogin(dm_);
    throw;
  }
  idSessao_.clear();
  LimpaLinhaLogin(dm_);
}

TRespostaServico TSessao::Executa(const QString& modulo, const QString& servico, bool comContador,
                                  const QStringList& linhasCorpo) {
  // The operation's address (and its counter) comes before the login's.
  const QString url = Url(Base, modulo, servico, comContador ? contador_() : 0);
  const QByteArray corpo = Envelope(servico, linhasCorpo);
  Entra();
  TRespostaServico r;
  try {
    r = Chama(url, corpo);
  } catch (...) {
    // The logout runs after a failed call too.
    try {
      Sai();
    } catch (...) {
    }
    throw;
  }
  Sai();
  return r;
}

}  // namespace servicoWeb
