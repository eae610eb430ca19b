#include "platform/devices/EcfSimulado.h"

#include <QDir>
#include <QFile>

#include "platform/os/Codec.h"

namespace dispositivos {

TEcfSimulado& TEcfSimulado::Padrao() {
  static TEcfSimulado ecf;
  return ecf;
}

void TEcfSimulado::Limpa() { *this = TEcfSimulado(); }

void TEcfSimulado::Programa(const QString& funcao, int codigo, int vezes) {
  for (int i = 0; i < vezes; ++i) roteiro_[funcao].append(codigo);
}

QStringList TEcfSimulado::NomesChamados() const {
  QStringList nomes;
  for (const Chamada& c : Chamadas) nomes << c.funcao;
  return nomes;
}

int TEcfSimulado::Retorno(const QString& funcao) {
  auto it = roteiro_.find(funcao);
  if (it != roteiro_.end() && !it->isEmpty()) {
    const int codigo = it->takeFirst();
    if (it->isEmpty()) roteiro_.erase(it);
    return codigo;
  }
  return Ligada ? 1 : 0;
}

void TEcfSimulado::Registra(const QString& funcao, const QStringList& textos) { Chamadas.append({funcao, textos}); }

void TEcfSimulado::Imprime(const QStringList& linhas) {
  Impressao << linhas;
  if (ArquivoImpressao.isEmpty()) return;
  for (const QString& l : linhas) os::AppendTextLine(ArquivoImpressao, l);
}

void TEcfSimulado::EscreveArquivo(const QString& nome, const QString& texto) const {
  if (PastaArquivos.isEmpty()) return;
  QDir().mkpath(PastaArquivos);
  QFile f(QDir(PastaArquivos).filePath(nome));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(os::ToCp1252(texto));
}

QDateTime TEcfSimulado::Agora() const { return DataHora.isValid() ? DataHora : QDateTime::currentDateTime(); }

int TEcfSimulado::Flags() const {
  int f = 0;
  if (CupomAberto) f |= 1;
  if (FechamentoIniciado) f |= 2;
  if (ReducaoZHoje) f |= 8;
  if (PodeCancelar) f |= 32;
  return f;
}

void TEcfSimulado::FechaDocumento() {
  CupomAberto = false;
  FechamentoIniciado = false;
  SubTotal = {};
}

}  // namespace dispositivos
