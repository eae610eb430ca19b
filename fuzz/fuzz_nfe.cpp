// libFuzzer target of the supplier NF-e reader (commercial/purchasing/
// leitorNFe): each input is read as a whole file, and when it holds an
// invoice every item's ICMS and IPI groups, lots and instalments are read as
// the import reads them. The reader's own refusals are expected; a crash, a
// sanitizer report, a time-out or running out of memory is a finding.
//
// Seeds: tests/fixtures/nfe/*.xml and fuzz/seeds/nfe (nesting around the
// reader's depth limit and far beyond it).
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "commercial/purchasing/leitorNFe.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  nfe::TLeitorNFe leitor(1024 * 1024);
  try {
    leitor.Carrega(bytes);
  } catch (const Exception&) {
    return 0;
  }
  (void)leitor.Chave();
  const nfe::TElementoNFe* inf = leitor.InfNFe();
  // The import's checks of the whole invoice before it writes anything.
  try {
    nfe::ValidaNFe(*inf);
  } catch (const Exception&) {
  }
  for (const nfe::TElementoNFe* det : inf->FilhosChamados(QStringLiteral("det"))) {
    try {
      const num::Decimal v = nfe::Numero(det->TextoDe(QStringLiteral("prod/vProd")));
      (void)nfe::LeIPI(*det, v);
      (void)nfe::LeICMS(*det);
      if (const nfe::TElementoNFe* prod = det->Filho(QStringLiteral("prod")))
        for (const nfe::TElementoNFe* med : prod->FilhosChamados(QStringLiteral("med"))) {
          (void)nfe::Numero(med->TextoDe(QStringLiteral("qLote")));
          (void)nfe::Data(med->TextoDe(QStringLiteral("dVal")));
        }
    } catch (const Exception&) {
    }
  }
  if (const nfe::TElementoNFe* cobr = inf->Filho(QStringLiteral("cobr")))
    for (const nfe::TElementoNFe* dup : cobr->FilhosChamados(QStringLiteral("dup"))) {
      try {
        (void)nfe::Data(dup->TextoDe(QStringLiteral("dVenc")));
        (void)nfe::Numero(dup->TextoDe(QStringLiteral("vDup")));
      } catch (const Exception&) {
      }
    }
  return 0;
}
