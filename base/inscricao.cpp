/*
 * Asks a checker whether a state registration number fits its state. In ConsisteIE a check set
 * through DefineConsisteIE wins; otherwise the configured library is loaded, called and unloaded
 * within the one call. ValidaInscricaoEstadual first decides whether a check applies, then turns a
 * refusal into an exception or a message. The path and the replacement check are process-wide, so
 * they must be set before the first check that needs them.
 */
#include "base/inscricao.h"

#include <QDir>
#include <QLibrary>

#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

QString& Caminho() {
  static QString c;
  return c;
}
TConsisteIE& Substituto() {
  static TConsisteIE f;
  return f;
}

}  // namespace

void DefineBibliotecaIE(const QString& caminhoAbsoluto) { Caminho() = caminhoAbsoluto; }
void DefineConsisteIE(TConsisteIE consiste) { Substituto() = std::move(consiste); }

bool ConsisteIE(const QString& numero, const QString& uf, bool mostraErros, int& erros) {
  if (uf.isEmpty()) return true;
  // Named locals keep the bytes alive while the library reads them through constData.
  const QByteArray num = numero.toLatin1(), est = uf.toLatin1();
  int resposta;
  if (Substituto()) {
    resposta = Substituto()(num, est);
  } else {
    // Only an absolute path: a library found by name could be any file
    // planted on the search path.
    const QString caminho = Caminho();
    QLibrary lib;
    if (!caminho.isEmpty() && QDir::isAbsolutePath(caminho)) {
      lib.setFileName(caminho);
      lib.load();
    }
    if (!lib.isLoaded()) {
      ui::ShowMessage(QStringLiteral("DllInscE32 não carregada."));
      return false;
    }
    using Funcao = int (*)(const char*, const char*);
    auto f = reinterpret_cast<Funcao>(lib.resolve("ConsisteInscricaoEstadual"));
    if (!f) {
      // QLibrary's destructor does not unload, so this exit must do it before throwing.
      lib.unload();
      throw Exception(QStringLiteral("Entrypoint Download não encontrado na Dll."));
    }
    resposta = f(num.constData(), est.constData());
    lib.unload();
  }
  if (resposta == 0) return true;
  if (resposta == 1) return false;
  // Only a bad call is counted; the count is added to, so the caller sets the start value.
  ++erros;
  if (mostraErros)
    ui::MessageDlg(QStringLiteral("Parâmetros inválidos para a \"DllInscE32.Dll\"."), ui::MsgDlgType::Error, ui::mbOK);
  return false;
}

bool ValidaInscricaoEstadual(const QString& numero, const QString& uf, const QString& tipPessoa, int modo,
                             bool mostraErros, bool checa, const QString& classificIcms) {
  if (modo == 0 || !checa) return true;
  if (numero.trimmed().toUpper() == QLatin1String("ISENTO")) return true;
  // Type "J" is checked even with an empty number; other types only with class "P" and a number
  // present.
  const bool verifica = tipPessoa == QLatin1String("J") || (classificIcms == QLatin1String("P") && !numero.isEmpty());
  if (!verifica) return true;
  int erros = 0;
  if (!ConsisteIE(numero, uf, mostraErros, erros)) {
    const QString msg = QStringLiteral("Inscrição Estadual inválida para esta UF.");
    if (modo == 1) throw Exception(msg);
    ui::ShowMessage(msg);
  }
  return true;
}
