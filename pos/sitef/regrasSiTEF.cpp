/*
 * Turns what the card-client library asks for into data a window can draw, and turns what the
 * operator entered back into the text the library expects. Prepara sets panel, mask and limits for
 * one field, the window collects the entry, and Resposta formats it from that same state, so the
 * two run in this order on one object. The cheque, menu and settings functions keep no state
 * between calls. The settings pair shares one section of the store and one stored form of the
 * terminal code.
 */
#include "pos/sitef/regrasSiTEF.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"

namespace sitef {

namespace {
namespace regrasSiTEF_cpp {
const QString kSecao = QStringLiteral("TEF");

// The text is trimmed for the conversion but quoted as given in the error. Empty text, other
// non-numbers and values beyond 64 bits raise EConvertError.
qint64 Inteiro(const QString& t) {
  bool ok = false;
  const qint64 n = t.trimmed().toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(t));
  return n;
}
}  // namespace regrasSiTEF_cpp
}  // namespace

// Mascara and MaximoTexto are reset first because the object goes on from field to field, and a
// mask left from the previous one would still apply. OpcaoMarcada is kept unless a choice field is
// prepared, so an earlier choice can still be read.
void TRegrasLeitura::Prepara(int tipoCampo, int tamanhoMaximo, const QString& prompt, int tamanhoMinimo) {
  TipoCampo = tipoCampo;
  TamanhoMaximo = tamanhoMaximo;
  TamanhoMinimo = tamanhoMinimo;
  Prompt = prompt;
  Mascara.clear();
  MaximoTexto = 0;
  const auto escolha = [this](const char* titulo, const char* o1, const char* o2) {
    Painel = PainelLeitura::Escolha;
    TituloEscolha = QString::fromUtf8(titulo);
    Opcao1 = QString::fromUtf8(o1);
    Opcao2 = QString::fromUtf8(o2);
    // The first option starts checked, so confirming without touching the choice answers with that
    // one.
    OpcaoMarcada = 0;
  };
  switch (tipoCampo) {
    case 146:
      Painel = PainelLeitura::Valor;
      MaximoValor = tamanhoMaximo;
      break;
    case 500:
      Painel = PainelLeitura::Senha;
      MaximoSenha = tamanhoMaximo;
      break;
    case 501: escolha(" Tipo de Documento ", "CPF", "CNPJ"); break;
    case 507: escolha(" Primeira Parcela ", "À Vista", "30 dias"); break;
    case 509: escolha(" Tipo de Mês ", "Aberto", "Fechado"); break;
    case 510: escolha(" Garantia do Pré-Datado ", "Com Garantia", "Sem Garantia"); break;
    case 502:
      Painel = PainelLeitura::Texto;
      // Depends on the choice left by an earlier 501 field: 0 (CPF) gives the mask of 11 digits,
      // any other value the one of 14.
      Mascara = OpcaoMarcada == 0 ? QStringLiteral("000.000.000-00;0;_") : QStringLiteral("00.000.000/0000-00;0;_");
      break;
    case 503:
      Painel = PainelLeitura::Texto;
      Mascara = QStringLiteral("!\\(00\\)0000-0000;0;_");
      break;
    case 506:
    case 513:
    case 515:
      Painel = PainelLeitura::Texto;
      // A maximum of 4 digits selects two pairs; any other maximum selects the mask whose last
      // group has four digits.
      Mascara = tamanhoMaximo == 4 ? QStringLiteral("!00/00;0;_") : QStringLiteral("!00/00/0000;0;_");
      break;
    default:
      Painel = PainelLeitura::Texto;
      MaximoTexto = tamanhoMaximo;
      break;
  }
}

// Formats by the panel Prepara chose; supervisor is written for the password panel only. When the
// result is false neither output has been touched, so the window can simply ask again.
bool TRegrasLeitura::Resposta(const Entrada& e, QString& valor, QString& supervisor, QDate hoje) const {
  switch (Painel) {
    case PainelLeitura::Texto: {
      const QString t = e.texto.trimmed();
      // Fields 141 and 145 may stay empty and then take the date in hoje. For the others an empty
      // text passes only if TamanhoMinimo is 0.
      if (!t.isEmpty() || (TipoCampo != 141 && TipoCampo != 145)) {
        if (t.size() < TamanhoMinimo) return false;
        valor = t;
      } else {
        // Qt reads "mm" as minutes and "MM" as months, hence the replacement. With dd/mm/yyyy, 5
        // March 2024 becomes 05/03/2024 and then 05032024.
        QString data = hoje.toString(QString(os::Regional().ShortDateFormat).replace(QLatin1String("mm"), QLatin1String("MM")));
        valor = data.remove(QLatin1Char('/'));
      }
      if ((TipoCampo == 505 || TipoCampo == 140) && valor.isEmpty())
        throw Exception(QStringLiteral("Nuremo de parcelas invalido"));
      // Fills with zeros on the left up to the maximum: "3" with a maximum of 2 becomes "03". The
      // padding goes through a number, so a short text that is not numeric raises EConvertError.
      if (TipoCampo == 505 && valor.size() < TamanhoMaximo)
        valor = IntToStrZero(regrasSiTEF_cpp::Inteiro(valor), TamanhoMaximo);
      return true;
    }
    case PainelLeitura::Senha:
      // Blanks alone count as empty, and the supervisor is tested first. The password keeps its
      // letter case, while the supervisor goes out in upper case.
      if (e.supervisor.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe o supervisor."));
      if (e.senha.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe a Senha."));
      valor = e.senha.trimmed();
      supervisor = e.supervisor.trimmed().toUpper();
      return true;
    case PainelLeitura::Valor:
      // An empty amount edit answers zero with the station's decimal separator, for example
      // "0,00".
      valor = e.valor ? e.valor->TextoRegional(2, true)
                      : QStringLiteral("0") + os::Regional().DecimalSeparator + QStringLiteral("00");
      return true;
    case PainelLeitura::Escolha:
      // Field 510 answers "1" or "2", the other choices "0" or "1". TSiTEF::ArmazenaValor relies
      // on this: "0" for 507 means the first instalment is paid at once.
      if (TipoCampo == 510)
        valor = OpcaoMarcada == 1 ? QStringLiteral("2") : QStringLiteral("1");
      else
        valor = OpcaoMarcada == 1 ? QStringLiteral("1") : QStringLiteral("0");
      return true;
  }
  return true;
}

// Stops at the first empty field in table order. campoFalho gets the index, 0 to 7, before the
// exception leaves, so the caller can read it in its handler; on success it is not written.
QString DadosChequeDigitado(const CamposCheque& c, int* campoFalho) {
  struct Campo {
    const QString* texto;
    int tamanho;
    const char* nome;
  };
  // The table order is both the order in the result and the index reported in campoFalho. The
  // widths add up to 29.
  const Campo campos[] = {{&c.comp, 3, "Compensação"}, {&c.banco, 3, "Banco"},  {&c.agencia, 4, "Agência"},
                          {&c.c1, 1, "C1"},            {&c.conta, 10, "Conta"}, {&c.c2, 1, "C2"},
                          {&c.numero, 6, "Número do Cheque"}, {&c.c3, 1, "C3"}};
  QString dados = QStringLiteral("0:");
  for (int i = 0; i < 8; ++i) {
    const QString t = campos[i].texto->trimmed();
    if (t.isEmpty()) {
      if (campoFalho) *campoFalho = i;
      throw Exception(QStringLiteral("Preencha o campo %1.").arg(QString::fromUtf8(campos[i].nome)));
    }
    // Fields wider than one character are filled with zeros: agency "123" becomes "0123".
    dados += campos[i].tamanho > 1 ? PreencheEsquerda(t, campos[i].tamanho, QLatin1Char('0')) : t;
  }
  return dados;
}

QString DadosChequeLeitora(const QString& cmc7) {
  if (cmc7.trimmed().isEmpty()) throw Exception(QStringLiteral("Passe o cheque na leitora."));
  return QStringLiteral("1:") + cmc7.trimmed();
}

QList<BotaoMenu> MontaMenu(const QString& opcoes, int* alturaJanela) {
  QList<BotaoMenu> botoes;
  // Empty parts are dropped before numbering: "A;;B;" gives A the tag 1 and B the tag 2. Options
  // start at 1, which leaves 0 for cancel and -1 for return.
  const QStringList partes = opcoes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (int i = 0; i < partes.size(); ++i) {
    BotaoMenu b;
    b.nome = QStringLiteral("btn%1").arg(i);
    b.caption = QStringLiteral("&") + partes[i];
    b.tag = i + 1;
    b.topo = 33 * i;
    botoes << b;
  }
  const int n = static_cast<int>(partes.size());
  BotaoMenu cancelar;
  cancelar.nome = QStringLiteral("btnCancelar");
  cancelar.caption = QStringLiteral("&Cancelar");
  cancelar.tag = 0;
  cancelar.topo = 33 * n;
  cancelar.cancelar = true;
  BotaoMenu retornar;
  retornar.nome = QStringLiteral("btnRetornar");
  retornar.caption = QStringLiteral("&Retornar");
  retornar.tag = -1;
  retornar.topo = 33 * n + 33;
  retornar.retornar = true;
  botoes << cancelar << retornar;
  // With 3 options the last button starts at 132 and ends at 162, and the window gets 200.
  if (alturaJanela) *alturaJanela = 33 * n + 101;
  return botoes;
}

ConfigSiTEF LeConfigSiTEF() {
  using os::SettingsStore;
  ConfigSiTEF c;
  c.EnderecoIP = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("EnderecoIP"));
  c.CodLoja = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("IDLoja")).left(8);
  // The stored form is "QV000" and three digits, as GravaConfigSiTEF writes it; from "QV000042"
  // this takes "042".
  c.NumeroTerminal = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("IDTerminal")).mid(5, 3);
  c.Mensagem = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("MensagemPinPad"));
  c.PathDLLs = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("PathDLLs"));
  c.TipoLeituraCheque = static_cast<int>(SettingsStore::ReadInteger(regrasSiTEF_cpp::kSecao, QStringLiteral("TipoLeituraCheque"), 0));
  c.ParamAdic = SettingsStore::ReadString(regrasSiTEF_cpp::kSecao, QStringLiteral("ParamAdic"));
  return c;
}

bool EnderecoServidorValido(const QString& endereco) {
  const QString e = endereco.trimmed();
  if (e.isEmpty()) return false;
  static const QRegularExpression numerico(QStringLiteral("^[0-9.]+$"));
  if (numerico.match(e).hasMatch()) {
    // An IPv4 address in its full dotted form only ("192.168" is refused).
    const QStringList partes = e.split(QLatin1Char('.'));
    if (partes.size() != 4) return false;
    for (const QString& p : partes) {
      bool ok = false;
      const int n = p.toInt(&ok);
      // An empty part, as in "1..2.3", fails the conversion. A minus sign cannot occur, since the
      // pattern above excludes it.
      if (!ok || p.isEmpty() || p.size() > 3 || n > 255) return false;
    }
    return true;
  }
  // A colon has no place in the host names accepted below, so it marks the text as IPv6 and Qt
  // parses it.
  if (e.contains(QLatin1Char(':'))) return QHostAddress(e).protocol() == QAbstractSocket::IPv6Protocol;
  // A host name: dot-separated labels of letters, digits and hyphens, none
  // starting or ending with a hyphen.
  static const QRegularExpression nome(QStringLiteral(
      "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
  return nome.match(e).hasMatch();
}

// All checks, the conversion of the store code included, come before the first write, so a refusal
// leaves the stored settings as they were.
void GravaConfigSiTEF(const ConfigSiTEF& c) {
  using os::SettingsStore;
  const QString ip = c.EnderecoIP.trimmed(), loja = c.CodLoja.trimmed(), terminal = c.NumeroTerminal.trimmed();
  if (ip.isEmpty() || loja.isEmpty() || terminal.isEmpty()) throw Exception(QStringLiteral("Preencha todos os campos."));
  if (!EnderecoServidorValido(ip)) throw Exception(QStringLiteral("Endereço IP inválido."));
  bool ok = false;
  const int nTerminal = terminal.toInt(&ok);
  if (!ok || nTerminal < 1 || nTerminal > 899)
    throw Exception(QStringLiteral("Informe valores entre 1 e 899 para o Código Loja e para o Número do Terminal."));
  const qint64 nLoja = regrasSiTEF_cpp::Inteiro(loja);
  const QString s = regrasSiTEF_cpp::kSecao;
  SettingsStore::WriteString(s, QStringLiteral("EnderecoIP"), ip);
  // Store 12 is kept as "00000012" and terminal 7 as "QV000007". LeConfigSiTEF cuts by position,
  // so these widths must change together with it.
  SettingsStore::WriteString(s, QStringLiteral("IDLoja"), IntToStrZero(nLoja, 8));
  SettingsStore::WriteString(s, QStringLiteral("IDTerminal"), QStringLiteral("QV000") + IntToStrZero(nTerminal, 3));
  SettingsStore::WriteString(s, QStringLiteral("MensagemPinPad"), c.Mensagem.trimmed());
  SettingsStore::WriteString(s, QStringLiteral("PathDLLs"), c.PathDLLs.trimmed());
  SettingsStore::WriteInteger(s, QStringLiteral("TipoLeituraCheque"), c.TipoLeituraCheque);
  // A value the site set is kept; the first configuration gets the default.
  SettingsStore::WriteString(s, QStringLiteral("ParamAdic"), c.ParamAdic.isEmpty() ? kParamAdicPadrao : c.ParamAdic);
}

// One break at most is inserted: 20 characters become 16, the bar and 4, while a text of exactly
// 16 stays as it is.
QString MensagemPinPadFormatada(const QString& mensagem) {
  return mensagem.size() > 16 ? mensagem.left(16) + QLatin1Char('|') + mensagem.mid(16) : mensagem;
}

}  // namespace sitef
