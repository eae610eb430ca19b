/*
 * Plays a card-client library from a script, so that a card dialogue can run without a terminal.
 * Biblioteca registers handlers under the vendor's function names; they capture the simulator
 * itself, which must outlive the library it hands out. Starting a transaction rewinds the position
 * and picks the script, and the continue function then hands out one step per call until the
 * script or a cancel ends it. What the program called and answered gathers in the public record.
 */
#include "platform/devices/SiTEFSimulado.h"

#include <QDateTime>

namespace dispositivos {

TSiTEFSimulado& TSiTEFSimulado::Padrao() {
  static TSiTEFSimulado s;
  return s;
}

// Assigns over the object in place, so a library already bound to it stays bound and works on the
// fresh state.
void TSiTEFSimulado::Limpa() { *this = TSiTEFSimulado(); }

QList<TSiTEFSimulado::Passo> TSiTEFSimulado::VendaAprovada() {
  const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
  return {{1, -1, 0, 0, QStringLiteral("Insira ou passe o cartao")},
          {0, 100, 0, 0, QStringLiteral("0003")},
          {0, 131, 0, 0, QStringLiteral("125")},
          {0, 132, 0, 0, QStringLiteral("1")},
          {0, 133, 0, 0, QStringLiteral("000123")},
          {0, 134, 0, 0, QStringLiteral("987654")},
          {0, 105, 0, 0, agora},
          {0, 121, 0, 0, QStringLiteral("VIA CLIENTE\nCARTAO SIMULADO\n")},
          {0, 122, 0, 0, QStringLiteral("VIA ESTABELECIMENTO\nCARTAO SIMULADO\n")}};
}

std::shared_ptr<TBibliotecaSimulada> TSiTEFSimulado::Biblioteca() {
  auto lib = std::make_shared<TBibliotecaSimulada>(QStringLiteral("CLISITEF32I.DLL"));
  const auto registra = [this](const QString& nome, const ArgsFornecedor& a) {
    QStringList t;
    for (const ArgFornecedor& x : a)
      t << (x.tipo == ArgFornecedor::Tipo::Texto ? x.Saida()
            : x.tipo == ArgFornecedor::Tipo::Inteiro ? QString::number(x.inteiro)
                                                     : QStringLiteral("?"));
    Chamadas << nome + QLatin1Char('(') + t.join(QLatin1Char('|')) + QLatin1Char(')');
  };
  lib->Define(QStringLiteral("ConfiguraIntSiTefInterativoEx"), [this, registra](ArgsFornecedor& a) {
    registra(QStringLiteral("ConfiguraIntSiTefInterativoEx"), a);
    return RetornoConfigura;
  });
  lib->Define(QStringLiteral("IniciaFuncaoSiTefInterativo"), [this, registra](ArgsFornecedor& a) {
    registra(QStringLiteral("IniciaFuncaoSiTefInterativo"), a);
    passo_ = 0;
    // The script is copied, so a change to Roteiro during a transaction takes effect at the next
    // start.
    emCurso_ = Roteiro.isEmpty() ? VendaAprovada() : Roteiro;
    return RetornoInicia;
  });
  lib->Define(QStringLiteral("ContinuaFuncaoSiTefInterativo"), [this](ArgsFornecedor& a) {
    if (a.size() != 7) return -1;
    const int continua = a[6].inteiro;
    Continuacoes << continua;
    // On the first call the buffer holds no answer yet; later calls bring back what the program
    // gave for the step before.
    if (passo_ > 0) Respostas << a[4].Saida();
    if (continua == -1 && !SegueAposCancelar) {
      // Jumping to the end makes a later call without the cancel flag answer RetornoFinal instead
      // of resuming the sale.
      passo_ = static_cast<int>(emCurso_.size());
      return -2;
    }
    if (passo_ >= emCurso_.size()) return RetornoFinal;
    const Passo& p = emCurso_[passo_++];
    a[0].inteiro = p.comando;
    a[1].inteiro = p.tipoCampo;
    a[2].inteiro = p.minimo;
    a[3].inteiro = p.maximo;
    a[4].Escreve(p.buffer);
    // Tells the caller to act on this step and call again; RetornoFinal takes its place once the
    // script is used up.
    return 10000;
  });
  lib->Define(QStringLiteral("FinalizaTransacaoSiTefInterativo"), [registra](ArgsFornecedor& a) {
    registra(QStringLiteral("FinalizaTransacaoSiTefInterativo"), a);
    return 0;
  });
  lib->Define(QStringLiteral("VerificaPresencaPinPad"), [this, registra](ArgsFornecedor& a) {
    registra(QStringLiteral("VerificaPresencaPinPad"), a);
    return PinPad;
  });
  lib->Define(QStringLiteral("EscreveMensagemPermanentePinPad"), [this, registra](ArgsFornecedor& a) {
    registra(QStringLiteral("EscreveMensagemPermanentePinPad"), a);
    MensagemPinPad = a.value(0).Saida();
    return 0;
  });
  for (const char* f : {"LeCartaoDireto", "InterrompeLeCartaoDireto"})
    lib->Define(QString::fromLatin1(f), [](ArgsFornecedor&) { return 0; });
  return lib;
}

}  // namespace dispositivos
