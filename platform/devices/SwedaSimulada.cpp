#include "platform/devices/SwedaSimulada.h"

#include <QFile>

#include "platform/devices/BematechSimulada.h"
#include "platform/os/Codec.h"

namespace dispositivos {

std::unique_ptr<TBibliotecaSimulada> CriaSwedaSimulada(TEcfSimulado& e) {
  const QString prefixo = QStringLiteral("ECF_");
  auto lib = CriaBibliotecaEcfSimulada(e, QStringLiteral("CONVECF.dll"), prefixo);
  TEcfSimulado* ecf = &e;
  // "1" when the day's movement is not today's.
  DefineEcfSimulada(*lib, e, prefixo, QStringLiteral("VerificaZPendente"), [ecf](ArgsFornecedor& a) {
    const bool pendente = ecf->DataMovimento.isValid() && ecf->DataMovimento != ecf->Agora().date();
    a[0].Escreve(pendente ? QStringLiteral("1") : QStringLiteral("0"));
  });
  // The whole detail memory into the file named.
  DefineEcfSimulada(*lib, e, prefixo, QStringLiteral("DownloadMF"), [](ArgsFornecedor& a) {
    QFile f(os::FromCp1252(a[0].texto));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write("MFD COMPLETA\r\n");
  });
  DefineEcfSimulada(*lib, e, prefixo, QStringLiteral("RelatorioSintegraMFD"), nullptr);
  // The electronic file of the day asked ("dd/mm/yyyy"), under the brand's
  // name for it.
  DefineEcfSimulada(*lib, e, prefixo, QStringLiteral("GeraRegistrosCAT52MFD"), [ecf](ArgsFornecedor& a) {
    const QDate dia = QDate::fromString(os::FromCp1252(a.value(1).texto), QStringLiteral("dd/MM/yyyy"));
    if (dia.isValid()) ecf->EscreveArquivoEletronicoDia(ecf->NomeArquivoEletronicoDia(QStringLiteral("SW"), dia), dia);
  });
  return lib;
}

}  // namespace dispositivos
