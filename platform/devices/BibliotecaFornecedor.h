#pragma once
// The seam between a device driver and the vendor's library: a function is
// resolved by its (decorated) name at each call and called with texts in,
// text buffers out, integers in and integers out. Two implementations: the
// native loader (a shared library found by its absolute path) and the
// simulated libraries of this folder, which the tests and the program's
// simulator setting use.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "platform/Exception.h"

namespace dispositivos {

// One argument of a vendor call.
struct ArgFornecedor {
  enum class Tipo { Texto, Buffer, Inteiro, InteiroSai, Nulo };
  Tipo tipo = Tipo::Nulo;
  QByteArray texto;  // Texto: the bytes sent; Buffer: the buffer (blanks) the library fills
  int inteiro = 0;   // Inteiro: the value sent; InteiroSai: the value the library wrote

  // A zero-terminated single-byte text (Windows-1252).
  static ArgFornecedor T(const QString& texto);
  // An answer buffer of n blanks.
  static ArgFornecedor B(int n);
  static ArgFornecedor I(int valor);
  static ArgFornecedor S(int inicial = 0);
  static ArgFornecedor N() { return {}; }

  // The buffer's text as a caller of a C library reads it: up to the first
  // zero byte.
  QString Saida() const;
  // The library writes an answer into the buffer: the text, then a zero when
  // it is shorter than the buffer; cut to the buffer's size.
  void Escreve(const QString& resposta);
};
using ArgsFornecedor = QList<ArgFornecedor>;

class TBibliotecaFornecedor {
 public:
  virtual ~TBibliotecaFornecedor() = default;
  // The library's file name, as the messages name it.
  virtual QString Nome() const = 0;
  virtual bool Existe(const QString& funcao) const = 0;
  // Calls the function; its integer result. The caller checks Existe first.
  virtual int Chama(const QString& funcao, ArgsFornecedor& args) = 0;
  // Calls a function whose result is a zero-terminated single-byte text
  // (Windows-1252), read at once; a null result is an empty text.
  virtual QString ChamaTexto(const QString& funcao, ArgsFornecedor& args) = 0;
};

// The absolute path of a vendor library: the program folder first, then the
// configured system folder. Neither holds the file: "Não encontrado o
// arquivo %s no diretório %s." with the file and the system folder.
QString LocalizaBibliotecaFornecedor(const QString& arquivo, const QString& pastaPrograma,
                                     const QString& pastaSistema);
// The system folder of the vendor libraries and their settings files: the
// settings-store value "PastaSistema" of section "ECF" (empty: none).
QString PastaSistemaFornecedor();

// The native loader. Signatures per function: one letter per argument, "p"
// for a text, buffer or null pointer, "i" for an integer in, "o" for an
// integer out; a function without a signature is refused before the call.
class TBibliotecaNativa : public TBibliotecaFornecedor {
 public:
  // Loads by the absolute path (never a bare name, never a change of the
  // current folder); "Não foi possível carregar a <nome>.\nErro: <texto>".
  TBibliotecaNativa(const QString& caminhoAbsoluto, QHash<QString, QByteArray> assinaturas);
  ~TBibliotecaNativa() override;
  QString Nome() const override;
  bool Existe(const QString& funcao) const override;
  int Chama(const QString& funcao, ArgsFornecedor& args) override;
  QString ChamaTexto(const QString& funcao, ArgsFornecedor& args) override;

 private:
  // Resolves the function and lays out its arguments as the signature says.
  QFunctionPointer Prepara(const QString& funcao, ArgsFornecedor& args, void* palavras, QList<QByteArray>& textos);
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// A simulated library: a table of named handlers.
class TBibliotecaSimulada : public TBibliotecaFornecedor {
 public:
  using Funcao = std::function<int(ArgsFornecedor&)>;
  using FuncaoTexto = std::function<QString(ArgsFornecedor&)>;
  explicit TBibliotecaSimulada(QString nome) : nome_(std::move(nome)) {}
  QString Nome() const override { return nome_; }
  bool Existe(const QString& funcao) const override {
    return funcoes_.contains(funcao) || funcoesTexto_.contains(funcao);
  }
  int Chama(const QString& funcao, ArgsFornecedor& args) override;
  QString ChamaTexto(const QString& funcao, ArgsFornecedor& args) override;
  void Define(const QString& funcao, Funcao f) { funcoes_.insert(funcao, std::move(f)); }
  void DefineTexto(const QString& funcao, FuncaoTexto f) { funcoesTexto_.insert(funcao, std::move(f)); }
  void Remove(const QString& funcao) {
    funcoes_.remove(funcao);
    funcoesTexto_.remove(funcao);
  }

 private:
  QString nome_;
  QHash<QString, Funcao> funcoes_;
  QHash<QString, FuncaoTexto> funcoesTexto_;
};

}  // namespace dispositivos
