/*
 * Computes and checks the stored form of passwords and supports the login dialogs. Checks go
 * through DigestSenha, which trims both parts with AparaSenha, so blanks around a name or password
 * do not matter. The rest filters the aliases, restores the last login's choices and counts the
 * tries.
 */
#include "base/security/senha.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "base/rotinas.h"
#include "platform/db/Aliases.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"

QString AparaSenha(const QString& texto) {
  int inicio = 0;
  int fim = texto.size();
  while (inicio < fim && texto[inicio].unicode() <= 0x20) ++inicio;
  while (fim > inicio && texto[fim - 1].unicode() <= 0x20) --fim;
  return texto.mid(inicio, fim - inicio);
}

// The name is part of the digest, so after a change of user name the old stored form no longer
// matches.
QString DigestSenha(const QString& nomeUsu, const QString& senha) {
  return MD5Texto(AparaSenha(nomeUsu) + AparaSenha(senha));
}

bool SenhaConfere(const QString& interno, const QString& nomeUsu, const QString& senha) {
  // Stored in a CHAR column by some databases: blanks after the digits do
  // not count.
  const QByteArray guardada = AparaSenha(interno).toLatin1();
  const QByteArray digitada = DigestSenha(nomeUsu, senha).toLatin1();
  if (guardada.size() != digitada.size()) return false;
  // Collects the differences of all bytes instead of stopping at the first one.
  unsigned char diferenca = 0;
  for (int i = 0; i < guardada.size(); ++i)
    diferenca |= static_cast<unsigned char>(guardada[i] ^ digitada[i]);
  return diferenca == 0;
}

QStringList FiltraAliases(const QStringList& nomes, const QStringList& palavras) {
  QStringList lista;
  for (const QString& nome : nomes) {
    const QString maiusculo = nome.toUpper();
    bool aceito = maiusculo == QLatin1String(db::kEmbeddedAlias);
    // Only the name is upper-cased, so the words must be passed in upper case.
    for (const QString& palavra : palavras)
      if (maiusculo.contains(palavra)) aceito = true;
    if (aceito && !lista.contains(nome, Qt::CaseInsensitive)) lista << nome;
  }
  std::sort(lista.begin(), lista.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return lista;
}

void NomeUsuarioEmMaiusculas(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& texto) {
    const QString maiusculo = texto.toUpper();
    // setText does not emit textEdited, so this handler is not called again. It does move the
    // cursor to the end, hence the saved position.
    if (maiusculo == texto) return;
    const int cursor = edit->cursorPosition();
    edit->setText(maiusculo);
    edit->setCursorPosition(cursor);
  });
}

void MostraEscolhasDoLogin(QComboBox* aliases, QLineEdit* nomeUsu, const QStringList& nomes) {
  aliases->blockSignals(true);
  aliases->clear();
  aliases->addItems(nomes);
  aliases->setCurrentIndex(nomes.isEmpty() ? -1 : 0);
  nomeUsu->setText(os::SettingsStore::ReadString(QLatin1String(kSecaoLogin), QLatin1String(kValorUsuario)));
  if (nomes.size() > 1) {
    const QString guardado =
        os::SettingsStore::ReadString(QLatin1String(kSecaoLogin), QLatin1String(kValorBanco), aliases->currentText());
    // Ignores case; an alias no longer in the list falls back to the first one.
    const int i = aliases->findText(guardado, Qt::MatchFixedString);
    aliases->setCurrentIndex(i >= 0 ? i : 0);
  } else {
    aliases->setEnabled(false);
  }
  aliases->blockSignals(false);
}

bool ExcedeuTentativas(int& tentativas) {
  // The caller keeps the counter: tries 1 to 3 answer false, the fourth answers true.
  if (++tentativas <= 3) return false;
  ui::MessageDlg(QStringLiteral("Número de tentativas excedido! Seu GERENTE será notificado."), ui::MsgDlgType::Error,
                 ui::mbOK);
  return true;
}
