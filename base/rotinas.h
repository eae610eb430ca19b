#pragma once
// The routine library: free routines every part of the program leans on for
// filling and cutting texts, conversions between numbers, flags, dates and
// texts, the rounding of the whole system, validations of e-mail and IP
// addresses, a keyed text scrambler, saving and restoring the event handlers
// of datasets and fields, focusing a control on a validation failure, and a
// few system calls.
//
// A "character" is one QChar; in files the texts are Windows-1252, so the
// routines that work on bytes (digest, hexadecimal, scrambler) encode the
// text to Windows-1252 first. A width or count of zero or less gives an empty
// result where a routine does not say otherwise. Failures raise Exception
// (platform/Exception.h) with the message shown to the user; texts that
// cannot be converted raise EConvertError.
#include <QFunctionPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/os/DateTime.h"

class QWidget;
namespace db {
class DataSet;
class Field;
}  // namespace db

// ---- Texts -----------------------------------------------------------------

// The text without its trailing blanks (only the blank character counts).
QString TiraBrancosDireita(const QString& texto);
// Every `antigo` replaced by `novo`.
QString TrocaCaractere(const QString& texto, QChar antigo, QChar novo);
// Fill characters before the text up to `largura`, then the first `largura`
// characters of that (a longer text loses its end: "12345", 3 gives "123").
QString PreencheEsquerda(const QString& texto, int largura, QChar preenche);
// The first `largura` characters, fill characters after a shorter text.
QString PreencheDireita(const QString& texto, int largura, QChar preenche);
// The first `largura` characters, blanks added on the right / on the left.
QString AlinhaEsquerda(const QString& texto, int largura);
QString AlinhaDireita(const QString& texto, int largura);
// The first / last n characters (the whole text when it is shorter).
QString CopiaEsquerda(const QString& texto, int n);
QString CopiaDireita(const QString& texto, int n);
QString Replica(QChar c, int n);
QString Espacos(int n);
// True when nothing is left after removing leading and trailing blanks and
// control characters.
bool EhVazio(const QString& texto);
// Every occurrence of `procura` (case-sensitive, left to right, not
// overlapping) replaced; unchanged when `procura` is empty or equals `troca`.
// Note the order: the search text comes first.
QString TrocaTexto(const QString& procura, const QString& texto, const QString& troca);
// Replaces the first occurrence of `procura` in `texto` (every one with
// `todos`); false, and the text untouched, when there is none.
bool SubstituiTexto(QString& texto, const QString& procura, const QString& troca, bool todos);
QString InverteTexto(const QString& texto);
// The trimmed text cut at every `delimitador`; an empty piece gives an empty
// line, except after a trailing delimiter; a blank text gives no line.
QStringList SeparaTexto(const QString& texto, QChar delimitador);
QString SoDigitos(const QString& texto);
// Portuguese accented letters to their plain letter; with `soAscii`, every
// character outside blank to "~" then becomes a blank.
QString RemoveAcentos(const QString& texto, bool soAscii = false);
// The lines of `linhas` sorted as texts (case-insensitive, duplicates
// dropped) and joined by `separador` plus one blank. Every line must be an
// integer.
QString JuntaListaInteiros(const QString& linhas, const QString& separador);
// The non-blank capture groups (1..n, untrimmed, in order) of the first match
// of `padrao`; case-insensitive and multi-line unless `caixaExata`.
QStringList GruposRegex(const QString& texto, const QString& padrao, bool caixaExata = false);
// MD5 of the Windows-1252 bytes of the text, 32 lower-case hex digits.
QString MD5Texto(const QString& texto);
// MD5 of a file's bytes, 32 lower-case hex digits. A file that is missing
// or cannot be read raises "Arquivo %1 não encontrado." (never the digest
// of empty data).
QString MD5Arquivo(const QString& arquivo);
// Each character as two upper-case hex digits, blanks up to 30 characters,
// then "FF".
QString TextoParaHexa(const QString& texto);
// Each pair of hex digits back to one character.
QString HexaParaTexto(const QString& texto);

// ---- Keyed scrambler (the key and factors belong to each caller) ------------

QString EmbaralhaTexto(const QString& texto, int chave, int multiplicador, int soma);
QString DesembaralhaTexto(const QString& texto, int chave, int multiplicador, int soma);

// ---- Numbers ----------------------------------------------------------------

// Zeros in front up to `largura`; a negative number gets them before its
// sign (-5, 4 gives "00-5"); a longer number is left whole.
QString IntToStrZero(qint64 valor, int largura);
// The rounding of the whole system: half away from zero for positive values,
// a negative tie goes towards zero (-2.5 gives -2). A negative count of
// decimals rounds to tens, hundreds, ...
double Arredonda(double valor, qint16 decimais);
// Truncation towards zero after rounding to five places beyond `decimais`.
double Trunca(double valor, qint16 decimais);
int TruncaInt(double valor, qint16 decimais);
int Menor(int a, int b);
int Maior(int a, int b);
// The integer the text spells; 0 when it is no integer.
int TextoToInt(const QString& texto);
// Only digits once the regional thousands and decimal separators are removed.
bool EhNumero(const QString& texto);

// ---- Conversions --------------------------------------------------------------

QVariant IIF(bool condicao, const QVariant& seVerdadeiro, const QVariant& seFalso);
QString BoolToSN(bool valor);
// True when the first character is "1", "S", "T" or "V".
bool TextoToBool(const QString& texto);
// "0".."7" to three flag characters, bit 0 first ("5" gives "101").
QString DigitoToBits(QChar digito);
// The inverse of DigitoToBits.
QChar BitsToDigito(const QString& bits);
int AnoData(TDateTime data);
int MesData(TDateTime data);
int DiaData(TDateTime data);
// "dd/mm/yy".
QString DataCurta(TDateTime data);
// The time in the long time format without ":" read as HHMMSS.
int HoraToInt(TDateTime hora);
// HHMMSS back to a time of day; EConvertError when it is no time.
TDateTime IntToHora(int valor);

// ---- Validations ------------------------------------------------------------

// Raises on the first address of the ";"-separated list that is not valid.
void ValidaListaEmails(const QString& emails);
// Four parts of 0 to 255 or "localhost", with an optional port ":0".."65535".
void ValidaIP(const QString& ip);
// Waits (21 tries, 500 ms apart) until the existing file can be opened.
void AguardaArquivo(const QString& arquivo);

// ---- Datasets and controls ----------------------------------------------------

// Save the nineteen dataset events (four field events) in the program-wide
// store and clear them; the restore gives the saved set back. One saved set
// only: the pairs do not nest.
void DesligaEventosDataSet(db::DataSet& dataSet);
void RestauraEventosDataSet(db::DataSet& dataSet);
void DesligaEventosCampo(db::Field& campo);
void RestauraEventosCampo(db::Field& campo);
// Brings the control's tab page forward, gives it the focus when it can take
// it, and raises Exception(mensagem) when the message is not empty.
void FocaControle(QWidget* controle, const QString& mensagem = QString());
// Makes the nearest inactive tab page holding the control the current page.
void AtivaAbaDoControle(QWidget* controle);

// ---- System -----------------------------------------------------------------

bool EhWindows64();
QString NomeComputador();
// Loads the library and looks `funcao` up; `ponteiro` is cleared first and is
// set when the function was found. The library stays loaded.
bool CarregaFuncaoDLL(const QString& biblioteca, const QString& funcao, QFunctionPointer& ponteiro);
void BloqueiaEntrada();
void LiberaEntrada();
void LimpaTeclado();
QString VersaoArquivo(const QString& arquivo);
