// CNPJ, CPF and municipality-code checks.
#include "finance/collection/documentos.h"

#include <QCoreApplication>

#include "base/rotinas.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace documentos {

// The check digit over the digits with the weights given left to right.
int DigitoPesos(const QString& digitos, const int* pesos, int n) {
  // The text must hold at least n characters, all digits, because digitValue gives -1 for anything
  // else. A sum with remainder 5 gives 6; remainders 0 and 1 would give 11 and 10, and both become
  // 0.
  int soma = 0;
  for (int i = 0; i < n; ++i) soma += digitos.at(i).digitValue() * pesos[i];
  const int d = 11 - soma % 11;
  return d > 9 ? 0 : d;
}

// The reason a document fails; empty when it passes.
QString Motivo(const QString& texto) {
  if (texto == QLatin1String("00000000000000") || texto == QLatin1String("00000000000")) return QString();
  QString d;
  bool estranho = false;
  for (QChar c : texto) {
    if (c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-')) continue;
    // Only the ASCII digits count. Digits of other scripts are treated as foreign characters and
    // make the document fail.
    if (c.unicode() >= '0' && c.unicode() <= '9')
      d += c;
    else
      estranho = true;
  }
  if (estranho || (d.size() != 14 && d.size() != 11)) return QStringLiteral("Quantidade de dígitos de CNPJ/CPF incorreta");
  if (d.size() == 14) {
    // Read from the right, the weights run from 2 to 9 and start again, so twelve digits begin at
    // 5 and thirteen at 6.
    static const int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int d1 = DigitoPesos(d, p1, 12);
    const int d2 = DigitoPesos(d.left(12) + QString::number(d1), p2, 13);
    if (d.at(12).digitValue() == d1 && d.at(13).digitValue() == d2) return QString();
    return QStringLiteral("Dígito de CNPJ inválido");
  }
  static const int p1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
  static const int p2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  // The second digit is computed over the calculated first digit, not the typed one. For 123456789
  // the sum is 210, remainder 1, so the first digit is 0; with that 0 appended the sum is 255,
  // remainder 2, so the second is 9.
  const int d1 = DigitoPesos(d, p1, 9);
  const int d2 = DigitoPesos(d.left(9) + QString::number(d1), p2, 10);
  if (d.at(9).digitValue() == d1 && d.at(10).digitValue() == d2) return QString();
  return QStringLiteral("Dígito de CPF inválido");
}

class TConfereCNPJCPFDocumentos : public TConfereCNPJCPF {
 public:
  using TConfereCNPJCPF::TConfereCNPJCPF;
  // A failure is shown in an error box and returned as false; it is not raised.
  bool Confere(const QString& documento) override { return ConfereCNPJCPFDocumento(documento.trimmed()); }
};

}  // namespace documentos
}  // namespace

QString RemoveBrancos(const QString& texto) {
  QString r;
  for (QChar c : texto)
    if (!c.isSpace()) r += c;
  return r;
}

int SomaDigitos(int n) { return n <= 9 ? n : n / 10 + n % 10; }

void MostraErro(const QString& mensagem, bool porExcecao) {
  if (porExcecao) throw Exception(mensagem);
  ui::MessageDlg(mensagem, ui::MsgDlgType::Error, ui::mbOK);
}

bool ValidaCNPJCPF(const QString& texto, bool informa, bool porExcecao) {
  const QString motivo = documentos::Motivo(texto);
  if (motivo.isEmpty()) return true;
  if (informa) MostraErro(motivo, porExcecao);
  return false;
}

bool ConfereCNPJCPFDocumento(const QString& texto) { return ValidaCNPJCPF(texto, true, false); }

void ValidaCodigoMunicipio(qint64 codigo) {
  const QString rotulo = QStringLiteral("Município de Domicílio Fiscal");
  if (codigo > 9999999) throw Exception(QStringLiteral("O tamanho máximo do campo ") + rotulo + QStringLiteral(" é 9999999."));
  // Both ends of the range are accepted without any digit check.
  if (codigo == 0 || codigo == 9999999) return;
  // Padding to seven places keeps the positions below valid for short codes.
  const QString c = IntToStrZero(codigo, 7);
  const QString invalidoDigito = QStringLiteral("Dígito verificador do ") + rotulo + QStringLiteral(" inválido.");
  // Codes whose check digit is fixed and does not follow the rule.
  static const struct {
    const char* inicio;
    int digito;
  } fixos[] = {{"430587", 1}, {"220191", 9}, {"220225", 1}, {"220198", 8}, {"261153", 3},
               {"311783", 6}, {"315213", 1}, {"520393", 9}, {"520396", 2}};
  // The table comes before the general rule because the two disagree: for 220191 the rule gives 1,
  // while the fixed digit is 9. A match also skips the remaining checks.
  for (const auto& f : fixos) {
    if (c.left(6) == QLatin1String(f.inicio)) {
      if (c.at(6).digitValue() != f.digito) throw Exception(invalidoDigito);
      return;
    }
  }
  if (c.left(2) == QLatin1String("00"))
    throw Exception(QStringLiteral("O início do ") + rotulo + QStringLiteral(" deve ser o código do IBGE para a UF."));
  if (c.mid(2, 4) == QLatin1String("0000")) throw Exception(rotulo + QStringLiteral(" inválido."));
  auto d = [&](int i) { return c.at(i - 1).digitValue(); };
  // Every second digit is doubled and the digits of the product are added. For 3550308 the sum is
  // 3+1+5+0+3+0 = 12, so the check digit is 10-2 = 8, the seventh digit.
  const int s = d(1) + SomaDigitos(2 * d(2)) + d(3) + SomaDigitos(2 * d(4)) + d(5) + SomaDigitos(2 * d(6));
  const int digito = s % 10 == 0 ? 0 : 10 - s % 10;
  if (digito != d(7)) throw Exception(invalidoDigito);
}

void RegistraConfereCNPJCPF() {
  // A function that makes the checker is registered, so the application object is looked up when a
  // checker is made and not at registration.
  RegistroConfereCNPJCPF::Registra(
      [] { return new documentos::TConfereCNPJCPFDocumentos(QCoreApplication::instance()); });
}
