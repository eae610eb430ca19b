/*
 * Calls functions of a shared library by name at run time, turning typed arguments into machine
 * words and back, and offers a simulated library behind the same calls. A native call runs in a
 * fixed order: Prepara resolves the name, checks the arguments against the signature and fills an
 * array of words, then a caller picked by argument count makes the call, then filled buffers are
 * copied back. The words point into the text copies and the argument list, so neither may be
 * resized in between. An unknown function or a mismatched argument ends in an Exception before the
 * function is called.
 */
#include "platform/devices/BibliotecaFornecedor.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"

namespace dispositivos {

ArgFornecedor ArgFornecedor::T(const QString& texto) {
  ArgFornecedor a;
  a.tipo = Tipo::Texto;
  a.texto = os::ToCp1252(texto);
  return a;
}

// n is the room for the answer: Escreve does not grow the buffer and a native call copies back at
// most n bytes, so n must cover the longest answer.
ArgFornecedor ArgFornecedor::B(int n) {
  ArgFornecedor a;
  a.tipo = Tipo::Buffer;
  a.texto = QByteArray(n, ' ');
  return a;
}

ArgFornecedor ArgFornecedor::I(int valor) {
  ArgFornecedor a;
  a.tipo = Tipo::Inteiro;
  a.inteiro = valor;
  return a;
}

ArgFornecedor ArgFornecedor::S(int inicial) {
  ArgFornecedor a;
  a.tipo = Tipo::InteiroSai;
  a.inteiro = inicial;
  return a;
}

// Without a zero byte the whole buffer comes back, trailing blanks included.
QString ArgFornecedor::Saida() const {
  const qsizetype fim = texto.indexOf('\0');
  return os::FromCp1252(fim < 0 ? texto : texto.left(fim));
}

void ArgFornecedor::Escreve(const QString& resposta) {
  QByteArray b = os::ToCp1252(resposta);
  // In a buffer of 5, "ABC" takes four bytes with its zero and the fifth stays blank; a text of 5
  // fills it with no zero.
  if (b.size() < texto.size()) b.append('\0');
  const qsizetype n = qMin(b.size(), texto.size());
  for (qsizetype i = 0; i < n; ++i) texto[i] = b[i];
}

QString PastaSistemaFornecedor() {
  return os::SettingsStore::ReadString(QStringLiteral("ECF"), QStringLiteral("PastaSistema"));
}

QString LocalizaBibliotecaFornecedor(const QString& arquivo, const QString& pastaPrograma,
                                     const QString& pastaSistema) {
  for (const QString& pasta : {pastaPrograma, pastaSistema}) {
    // QDir reads an empty path as the current directory, so an unset folder must be skipped or the
    // file could be picked up from there.
    if (pasta.isEmpty()) continue;
    const QFileInfo f(QDir(pasta), arquivo);
    if (f.isFile()) return f.absoluteFilePath();
  }
  throw Exception(QStringLiteral("Não encontrado o arquivo %1 no diretório %2.").arg(arquivo, pastaSistema));
}

// ---- native loader -----------------------------------------------------------

namespace {

// Sizes both the word array and the tables of callers, which have one entry more because a call
// may have no arguments.
constexpr int kMaxArgs = 24;
using Palavra = std::intptr_t;

template <class R, std::size_t... I>
R ChamaComPalavras(QFunctionPointer f, const Palavra* p, std::index_sequence<I...>) {
  using Tipo = R (*)(decltype(I, Palavra{})...);
  return reinterpret_cast<Tipo>(f)(p[I]...);
}

template <class R, std::size_t N>
R ChamaN(QFunctionPointer f, const Palavra* p) {
  return ChamaComPalavras<R>(f, p, std::make_index_sequence<N>{});
}

// One caller per argument count, for an integer or a text result.
template <class R>
using Chamador = R (*)(QFunctionPointer, const Palavra*);
// Entry n of the table calls with n arguments, so args.size() is the index.
template <class R, std::size_t... N>
constexpr auto TabelaChamadores(std::index_sequence<N...>) {
  return std::array<Chamador<R>, sizeof...(N)>{&ChamaN<R, N>...};
}

}  // namespace

struct TBibliotecaNativa::Impl {
  QLibrary lib;
  QString nome;
  QHash<QString, QByteArray> assinaturas;
};

TBibliotecaNativa::TBibliotecaNativa(const QString& caminhoAbsoluto, QHash<QString, QByteArray> assinaturas)
    : d_(std::make_unique<Impl>()) {
  const QFileInfo f(caminhoAbsoluto);
  d_->nome = f.fileName();
  d_->assinaturas = std::move(assinaturas);
  // The name is set before this test because both error messages use it.
  if (!f.isAbsolute())
    throw Exception(QStringLiteral("Não foi possível carregar a %1.\nErro: caminho relativo").arg(d_->nome));
  d_->lib.setFileName(f.absoluteFilePath());
  if (!d_->lib.load())
    throw Exception(QStringLiteral("Não foi possível carregar a ") + d_->nome + QStringLiteral(".\nErro: ") +
                    d_->lib.errorString());
}

TBibliotecaNativa::~TBibliotecaNativa() {
  // QLibrary does not unload in its own destructor. Function pointers resolved from it must not be
  // used after this.
  if (d_->lib.isLoaded()) d_->lib.unload();
}

QString TBibliotecaNativa::Nome() const { return d_->nome; }

// Looks at the library's exports only; a function found here is still refused by Prepara when it
// has no signature.
bool TBibliotecaNativa::Existe(const QString& funcao) const {
  return d_->lib.resolve(funcao.toLatin1().constData()) != nullptr;
}

QFunctionPointer TBibliotecaNativa::Prepara(const QString& funcao, ArgsFornecedor& args, void* destino,
                                            QList<QByteArray>& textos) {
  const QFunctionPointer f = d_->lib.resolve(funcao.toLatin1().constData());
  if (!f) throw Exception(QStringLiteral("Função %1 não encontrada na %2.").arg(funcao, d_->nome));
  const auto assinatura = d_->assinaturas.constFind(funcao);
  // The size tests also keep the loop below inside the signature and inside the kMaxArgs words of
  // destino.
  if (assinatura == d_->assinaturas.constEnd() || assinatura->size() != args.size() || args.size() > kMaxArgs)
    throw Exception(QStringLiteral("Função %1 da %2 chamada com argumentos que não conferem com a sua assinatura.")
                        .arg(funcao, d_->nome));
  // Texts and buffers go as zero-terminated copies the library may fill.
  auto* palavras = static_cast<Palavra*>(destino);
  textos = QList<QByteArray>(args.size());
  for (int i = 0; i < args.size(); ++i) {
    ArgFornecedor& a = args[i];
    const char esperado = assinatura->at(i);
    const bool ponteiro = a.tipo == ArgFornecedor::Tipo::Texto || a.tipo == ArgFornecedor::Tipo::Buffer ||
                          a.tipo == ArgFornecedor::Tipo::Nulo;
    // A letter other than "p" and "o" accepts only Inteiro. With "pi", a text and an InteiroSai
    // fail on the second argument.
    if ((esperado == 'p') != ponteiro || (esperado == 'o') != (a.tipo == ArgFornecedor::Tipo::InteiroSai))
      throw Exception(QStringLiteral("Função %1 da %2 chamada com argumentos que não conferem com a sua assinatura.")
                          .arg(funcao, d_->nome));
    switch (a.tipo) {
      case ArgFornecedor::Tipo::Texto:
      case ArgFornecedor::Tipo::Buffer:
        textos[i] = a.texto;
        // The address is taken after the append, which may move the bytes. It also separates the
        // copy from a.texto, so the library writes into textos only.
        textos[i].append('\0');
        palavras[i] = reinterpret_cast<Palavra>(textos[i].data());
        break;
      case ArgFornecedor::Tipo::Inteiro: palavras[i] = a.inteiro; break;
      // The library writes straight into the argument, so an integer out needs no copying back
      // after the call.
      case ArgFornecedor::Tipo::InteiroSai: palavras[i] = reinterpret_cast<Palavra>(&a.inteiro); break;
      case ArgFornecedor::Tipo::Nulo: palavras[i] = 0; break;
    }
  }
  return f;
}

int TBibliotecaNativa::Chama(const QString& funcao, ArgsFornecedor& args) {
  std::array<Palavra, kMaxArgs> palavras{};
  QList<QByteArray> textos;
  const QFunctionPointer f = Prepara(funcao, args, palavras.data(), textos);
  static constexpr auto chamadores = TabelaChamadores<int>(std::make_index_sequence<kMaxArgs + 1>{});
  const int codigo = chamadores[args.size()](f, palavras.data());
  // left() drops the terminator Prepara added. Changes the library makes to a Texto argument are
  // discarded.
  for (int i = 0; i < args.size(); ++i)
    if (args[i].tipo == ArgFornecedor::Tipo::Buffer) args[i].texto = textos[i].left(args[i].texto.size());
  return codigo;
}

QString TBibliotecaNativa::ChamaTexto(const QString& funcao, ArgsFornecedor& args) {
  std::array<Palavra, kMaxArgs> palavras{};
  QList<QByteArray> textos;
  const QFunctionPointer f = Prepara(funcao, args, palavras.data(), textos);
  // The callers return a pointer here, since an int result would lose half of it on a 64-bit
  // platform.
  static constexpr auto chamadores = TabelaChamadores<const char*>(std::make_index_sequence<kMaxArgs + 1>{});
  // The text lives in the library's memory: copied before anything else runs.
  const char* resultado = chamadores[args.size()](f, palavras.data());
  for (int i = 0; i < args.size(); ++i)
    if (args[i].tipo == ArgFornecedor::Tipo::Buffer) args[i].texto = textos[i].left(args[i].texto.size());
  return resultado ? os::FromCp1252(QByteArray(resultado)) : QString();
}

// Only integer handlers are searched: a name given by DefineTexto alone passes Existe but throws
// here. Handlers get the arguments without any signature check.
int TBibliotecaSimulada::Chama(const QString& funcao, ArgsFornecedor& args) {
  const auto f = funcoes_.constFind(funcao);
  if (f == funcoes_.constEnd()) throw Exception(QStringLiteral("Função %1 não encontrada na %2.").arg(funcao, nome_));
  return (*f)(args);
}

QString TBibliotecaSimulada::ChamaTexto(const QString& funcao, ArgsFornecedor& args) {
  const auto f = funcoesTexto_.constFind(funcao);
  if (f == funcoesTexto_.constEnd())
    throw Exception(QStringLiteral("Função %1 não encontrada na %2.").arg(funcao, nome_));
  return (*f)(args);
}

}  // namespace dispositivos
