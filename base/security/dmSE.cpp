/*
 * Checks a password against configurable rules and throws an Exception at the first one broken; a
 * normal return means it passed. The rules are held in Regras, read from the parameters at
 * construction or handed in by the caller, so a parameter changed later does not reach an existing
 * object. Length comes first, then character classes, repeats and sequences, and last the pieces
 * of the user's names.
 */
#include "base/security/dmSE.h"

#include <algorithm>

#include "base/DmTSI.h"
#include "base/security/senha.h"
#include "platform/Exception.h"

namespace {

const QString kFormacao = QStringLiteral("Senha não está respeitando as regras de formação.");

bool Simbolo(QChar c) {
  static const QString simbolos = QStringLiteral("!#$%&()*/<>?@") + QChar(0xA8);
  return simbolos.contains(c);
}

// Only the letters A to Z of the text, in order.
QString SoLetras(const QString& texto) {
  QString letras;
  for (QChar c : texto)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) letras += c;
  return letras;
}

// Whether the `r` characters after position i step by `passo` from the
// character at i (0: all equal, 1: ascending, -1: descending).
bool Sequencia(const QString& p, int i, qint64 r, int passo) {
  // Reads up to p[i + r], so the caller must keep i + r below the length.
  for (qint64 k = 1; k <= r; ++k)
    if (p[i + k].unicode() != p[i].unicode() + passo * k) return false;
  return true;
}

}  // namespace

TRegrasSenha TRegrasSenha::DoBanco(TDmTSI& dm) {
  TRegrasSenha r;
  r.TamMinSenha = dm.ParamInteiro(QStringLiteral("TAMMINSENHA"));
  r.TipDig1 = dm.ParamInteiro(QStringLiteral("TIPDIG1"));
  r.TipDig2 = dm.ParamInteiro(QStringLiteral("TIPDIG2"));
  r.TipDig3 = dm.ParamInteiro(QStringLiteral("TIPDIG3"));
  r.TipDig4 = dm.ParamInteiro(QStringLiteral("TIPDIG4"));
  r.QtdMaxRepSeq = dm.ParamInteiro(QStringLiteral("QTDMAXREPSEQ"));
  r.QtdDigSeqNome = dm.ParamInteiro(QStringLiteral("QTDDIGSEQNOME"));
  return r;
}

TdmSE::TdmSE(QObject* owner) : QObject(owner), Regras(TRegrasSenha::DoBanco(DmTSI())) {
  setObjectName(QStringLiteral("dmSE"));
}

TdmSE::TdmSE(const TRegrasSenha& regras, QObject* owner) : QObject(owner), Regras(regras) {
  setObjectName(QStringLiteral("dmSE"));
}

void TdmSE::ValidaSenha(const QString& senha, const QString& nomeUsu, const QString& nomeCompleto) {
  QString p = AparaSenha(senha);
  // The configured minimum is held between 3 and 10: 0 acts as 3 and 20 as 10.
  const qint64 minimo = std::clamp<qint64>(Regras.TamMinSenha, 3, 10);
  if (p.size() < minimo)
    throw Exception(QStringLiteral("A Senha deve ser composta de no mínimo %1 dígitos.").arg(minimo));

  const qint64 soma = Regras.TipDig1 + Regras.TipDig2 + Regras.TipDig3 + Regras.TipDig4;
  if (soma != 0) {
    if (p.size() < soma) throw Exception(QStringLiteral("Senha menor que o permitido."));
    // Characters still missing per class: capitals, small letters, digits, symbols. With minimums
    // 1, 1, 2, 0, Ab12 passes, while AB12 lacks a small letter and fails. A character of no class
    // is refused, but only inside this block.
    qint64 resta[4] = {Regras.TipDig1, Regras.TipDig2, Regras.TipDig3, Regras.TipDig4};
    for (QChar c : p) {
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) --resta[0];
      else if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) --resta[1];
      else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) --resta[2];
      else if (Simbolo(c)) --resta[3];
      else throw Exception(kFormacao);
    }
    for (qint64 r : resta)
      if (r > 0) throw Exception(kFormacao);
  }

  // Case is ignored from here on, which is why the classes are counted first: aBc is now an
  // ascending run.
  p = p.toUpper();
  const qint64 r = Regras.QtdMaxRepSeq;
  // With a limit of 3, 1111 is refused and 111 passes; a limit below 2 turns these checks off.
  if (r > 1) {
    const int n = static_cast<int>(p.size());
    for (int i = 0; i + r < n; ++i)
      if (Sequencia(p, i, r, 0)) throw Exception(QStringLiteral("Senha está repetindo dígitos mais que o permitido."));
    for (int i = 0; i + r < n; ++i) {
      if (Sequencia(p, i, r, 1)) throw Exception(QStringLiteral("Senha contém seqüências maiores que o permitido."));
      if (Sequencia(p, i, r, -1))
        throw Exception(QStringLiteral("Senha contém seqüências descendentes maiores que o permitido."));
    }
  }

  ValidaNomeNaSenha(nomeUsu, p);
  if (!nomeCompleto.isEmpty()) ValidaNomeNaSenha(nomeCompleto, p);
}

// With a limit of 3, the name SUPORTE gives SUP, UPO and so on; the password X1P2U3S is refused,
// since its letters XPUS contain SUP reversed. Blanks and accented letters are dropped first, and
// a name with fewer letters than the limit gives no piece.
void TdmSE::ValidaNomeNaSenha(const QString& nome, const QString& senhaMaiuscula) {
  const qint64 n = Regras.QtdDigSeqNome;
  if (n <= 0) return;
  const QString letrasNome = SoLetras(nome.toUpper());
  const QString letrasSenha = SoLetras(senhaMaiuscula.toUpper());
  for (qint64 i = 0; i + n <= letrasNome.size(); ++i) {
    const QString pedaco = letrasNome.mid(i, n);
    if (letrasSenha.contains(pedaco)) throw Exception(QStringLiteral("Senha contem pedaço do Nome."));
    QString invertido = pedaco;
    std::reverse(invertido.begin(), invertido.end());
    if (letrasSenha.contains(invertido)) throw Exception(QStringLiteral("Senha contem pedaço do Nome invertido."));
  }
}
