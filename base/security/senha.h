#pragma once
// Passwords of the system's users and the few things every password check of
// the program shares: the stored form of a password (TSIUSU.INTERNO), the
// trimming the checks apply, the aliases a login may offer, and where the
// last login's user name and alias are remembered.
//
// Stored form: the MD5 digest of the trimmed user name (NOMEUSU) followed by
// the trimmed password, taken over the Windows-1252 bytes and written as 32
// lower-case hexadecimal digits. Other programs on the same database write
// and read this form, so it stays as it is. The older scrambled form of the
// ERP is not accepted: its algorithm is not known here, and a password in
// that form has to be set again by an administrator.
#include <QString>
#include <QStringList>

// The text without the blanks and control characters (every character up to
// the blank) at both ends.
QString AparaSenha(const QString& texto);

// The stored form of a password of the user.
QString DigestSenha(const QString& nomeUsu, const QString& senha);

// Whether the typed password matches the stored form INTERNO of the user.
// The comparison takes the same time wherever the two forms differ.
bool SenhaConfere(const QString& interno, const QString& nomeUsu, const QString& senha);

// The names among `nomes` whose upper-cased form contains one of `palavras`,
// plus the embedded default alias of the program, sorted without regard to
// case.
QStringList FiltraAliases(const QStringList& nomes, const QStringList& palavras);

class QComboBox;
class QLineEdit;
// Keeps what the operator types in a user-name edit in upper case.
void NomeUsuarioEmMaiusculas(QLineEdit* edit);

// Fills a login dialog's alias list and user name with the choices of the
// last login (the list is greyed when it holds one alias or none); the
// list's change signal stays quiet meanwhile.
void MostraEscolhasDoLogin(QComboBox* aliases, QLineEdit* nomeUsu, const QStringList& nomes);

// Counts one more try of a login dialog; past the third it tells the user
// and answers true (the dialog then ends cancelled).
bool ExcedeuTentativas(int& tentativas);

// The settings-store section and values of the last login.
inline constexpr const char* kSecaoLogin = "VEX";
inline constexpr const char* kValorUsuario = "USUARIO";
inline constexpr const char* kValorBanco = "BD";
