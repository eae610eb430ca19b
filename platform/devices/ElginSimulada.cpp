#include "platform/devices/ElginSimulada.h"

#include <QDir>
#include <QFile>

#include "platform/devices/BematechSimulada.h"
#include "platform/os/Codec.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaElginSimulada(TEcfSimulado& e) {
  const QString prefixo = QStringLiteral("Elgin_");
  auto lib = CriaBibliotecaEcfSimulada(e, QStringLiteral("ELGIN.DLL"), prefixo);
  TEcfSimulado* ecf = &e;
  auto def = [&lib, &e, &prefixo](const char* nome, std::function<void(ArgsFornecedor&)> acao) {
    DefineEcfSimulada(*lib, e, prefixo, QString::fromLatin1(nome), std::move(acao));
  };
  def("ModeloImpressora", [ecf](ArgsFornecedor& a) { a[0].Escreve(ecf->Modelo); });
  def("NumeroSerie", [ecf](ArgsFornecedor& a) { a[0].Escreve(ecf->NumeroSerie); });
  def("VerificaZPendente", [ecf](ArgsFornecedor& a) {
    a[0].inteiro = ecf->DataMovimento.isValid() && ecf->DataMovimento != ecf->Agora().date() ? 1 : 0;
  });
  // The day's fiscal record file, named in the answer buffer: the
  // electronic file of the day asked ("yyyymmdd") when the printer reduced
  // it, else a file with no records.
  def("GeraRFDBinario", [ecf](ArgsFornecedor& a) {
    const QString dia = os::FromCp1252(a[0].texto);
    const QString arquivo = QStringLiteral("RFD%1.bin").arg(dia);
    const QString nome = QDir(ecf->PastaArquivos).filePath(arquivo);
    if (!ecf->EscreveArquivoEletronicoDia(arquivo, QDate::fromString(dia, QStringLiteral("yyyyMMdd")))) {
      QFile f(nome);
      if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("RFD\r\n");
    }
    a[4].Escreve(nome);
  });
  return lib;
}

}  // namespace dispositivos
