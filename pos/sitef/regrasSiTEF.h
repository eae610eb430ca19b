#pragma once
// The rules of the card-client library's dialogs, apart from their windows:
// how the field-reading window prepares a field and formats the answer, the
// cheque data string, the option menu's buttons and the terminal's settings.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace sitef {

enum class PainelLeitura { Texto, Senha, Escolha, Valor };

// The field-reading window's state: one object for the window's life, so
// that an earlier choice (the document kind) shapes a later field.
class TRegrasLeitura {
 public:
  // Stores the field and picks the panel, mask, lengths and options.
  void Prepara(int tipoCampo, int tamanhoMaximo, const QString& prompt, int tamanhoMinimo);

  int TipoCampo = 0, TamanhoMinimo = 0, TamanhoMaximo = 0;
  QString Prompt;
  PainelLeitura Painel = PainelLeitura::Texto;
  // The text edit's mask as the library's screens write it
  // ("000.000.000-00;0;_"; empty: none) and its maximum length (0: the mask
  // decides). The masks keep only the digits of the text.
  QString Mascara;
  int MaximoTexto = 0;
  int MaximoSenha = 0, MaximoValor = 0;
  QString TituloEscolha, Opcao1, Opcao2;
  // The checked option of the choice panel: -1 none yet, 0 the first, 1 the
  // second. The window sets it as the operator chooses.
  int OpcaoMarcada = -1;

  // What the operator typed or chose.
  struct Entrada {
    QString texto, supervisor, senha;
    std::optional<num::Decimal> valor;  // empty: the amount edit is empty
  };
  // The answer of the OK button: false keeps the window open (a text
  // shorter than the minimum); refusals raise with the window's messages.
  bool Resposta(const Entrada& e, QString& valor, QString& supervisor, QDate hoje = QDate::currentDate()) const;
};

// The typed cheque: each field must hold something ("Preencha o campo ...",
// `campoFalho` the field's index for the focus), then "0:" and 30 digits.
struct CamposCheque {
  QString comp, banco, agencia, c1, conta, c2, numero, c3;
};
QString DadosChequeDigitado(const CamposCheque& c, int* campoFalho = nullptr);
// The cheque read by the reader: "1:" and the CMC-7 text.
QString DadosChequeLeitora(const QString& cmc7);

// The option menu's buttons, built from "opt1;opt2;...".
struct BotaoMenu {
  QString nome, caption;
  int tag = 0, topo = 0, largura = 350, altura = 30;
  bool cancelar = false, retornar = false;
};
QList<BotaoMenu> MontaMenu(const QString& opcoes, int* alturaJanela);

// The terminal's settings (section "TEF" of the settings store).
struct ConfigSiTEF {
  QString EnderecoIP, CodLoja, NumeroTerminal, Mensagem, PathDLLs;
  int TipoLeituraCheque = 0;
  QString ParamAdic;
};
// The value the settings window writes for "ParamAdic" when none is stored.
inline const QString kParamAdicPadrao = QStringLiteral("[VersaoAutomacaoCielo=Tovrela ;10]");
ConfigSiTEF LeConfigSiTEF();
// A host name or an IPv4/IPv6 address.
bool EnderecoServidorValido(const QString& endereco);
// Checks and writes; raises the window's refusals.
void GravaConfigSiTEF(const ConfigSiTEF& c);

// The PIN pad's permanent text: a "|" after the 16th character of a longer
// one (the PIN pad's line break).
QString MensagemPinPadFormatada(const QString& mensagem);

}  // namespace sitef
