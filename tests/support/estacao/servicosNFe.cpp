// Workstations cancelling the same NF-e, or voiding the same numbers,
// against one simulated NF-e server (its port given).
#include "base/DmTSI.h"
#include "commercial/notes/dmNumeracao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/servidorNFe.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Barreira.h"
#include "tests/support/Estacoes.h"

namespace dvtest {

namespace {

// CancelaNFe NUNOTA PORTA: cancels the note from its record; answers "ok"
// or the refusal.
const RegistroCenario cancelaNFe("CancelaNFe", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TdmNFEFiscal nfe(nullptr);
  nfe.Servidor().Ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(a.value(1));
  nfe.Servidor().AntesDeCancelar = [] { Barreira::EsperaEstacao(); };
  try {
    nfe.CancelaNFe(a.value(0).toLongLong(), QStringLiteral("Venda desfeita pelo cliente"), false);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("ok");
});

// InutilizaNumeracao PORTA: voids the numbers 10 to 12 of company 1's
// series 1, waiting at the barrier once the authority answered, before the
// numbers are written; answers "ok" or the refusal.
const RegistroCenario inutilizaNumeracao("InutilizaNumeracao", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TdmNFEFiscal nfe(nullptr);
  nfe.Servidor().Ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(a.value(0));
  nfe.Servidor().AntesDeGravarInutilizacao = [] { Barreira::EsperaEstacao(); };
  try {
    nfe.UsaNFe(0);
    QString xml;
    nfe.Servidor().InutilizaNumeracao(1, 55, xml, nullptr, os::EncodeDate(2026, 12, 5),
                                      QStringLiteral("Numeros pulados na emissao"), QStringLiteral("1"), 12, 10);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("ok");
});

// GravaXMLNota NUNOTA COLUNA TEXTO: stores the text as the note's document
// in the column, waiting at the barrier after finding no row for the note
// and before inserting it; answers "ok" or the refusal.
const RegistroCenario gravaXMLNota("GravaXMLNota", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TdmNFEFiscal nfe(nullptr);
  nfe.AntesDeInserirXML = [] { Barreira::EsperaEstacao(); };
  try {
    nfe.GravaXML(a.value(0).toLongLong(), QStringLiteral("CHAVE"), a.value(2), a.value(1));
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("ok");
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// AbreContingencia CODEMP: opens (or finds) the company's SCAN record;
// answers its NUCONTING.
const RegistroCenario abreContingencia("AbreContingencia", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TdmNFEFiscal nfe(nullptr);
  nfe.AntesDeAbrirContingencia = [] { Barreira::EsperaEstacao(); };
  return QString::number(nfe.AbreContingenciaAutomatica(a.value(0).toInt(), 3));
});

}  // namespace

}  // namespace dvtest

namespace dvtest {

namespace {

// EnviaCartaCorrecao NUNOTA PORTA: sends a correction letter for the note,
// waiting at the barrier between reading the letter's number and writing
// it; answers "ok", "recusada" or the refusal. The note's lock keeps the
// other workstation from reaching the barrier, so the wait is short and its
// end is no failure: the later one finds the barrier passed. A second
// barrier holds both before inserting the note's row of documents, when
// either finds none to update.
const RegistroCenario enviaCartaCorrecao("EnviaCartaCorrecao", [](TDmTSI&, const QStringList& a) {
  ui::ScopedScript script;
  TdmNFEFiscal nfe(nullptr);
  nfe.Servidor().Ligacao.Servidores = QStringLiteral("127.0.0.1:%1").arg(a.value(1));
  nfe.AntesDeNumerarEvento = [] {
    try {
      Barreira::EsperaEstacao(700);
    } catch (const std::exception&) {
    }
  };
  nfe.AntesDeInserirXML = [] {
    try {
      Barreira::EsperaEstacao(QStringLiteral("documentos"), 3000);
    } catch (const std::exception&) {
    }
  };
  try {
    return nfe.EnviaCartaCorrecao(a.value(0).toLongLong(), QStringLiteral("Corrige o complemento do endereço"))
               ? QStringLiteral("ok")
               : QStringLiteral("recusada");
  } catch (const Exception& e) {
    return e.Message();
  }
});

// NumeraNotasNFSe NUNOTA...: gives each service note its number, waiting at
// the barrier once the note was read under its lock; answers the numbers.
// The lock keeps the other workstation from the barrier, whose wait then
// ends without failing it.
const RegistroCenario numeraNotasNFSe("NumeraNotasNFSe", [](TDmTSI& dm, const QStringList& a) {
  ui::ScopedScript script;
  RegistraDmNumeracaoMotor(dm);
  TdmNFEFiscal nfe(nullptr);
  nfe.AntesDeNumerarNFSe = [] {
    try {
      Barreira::EsperaEstacao(700);
    } catch (const std::exception&) {
    }
  };
  QStringList numeros;
  for (const QString& n : a) {
    nfe.NumeraNotaNFSe(n.toLongLong());
    numeros << nfe.queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).AsString();
  }
  return numeros.join(QLatin1Char(','));
});

}  // namespace

}  // namespace dvtest
