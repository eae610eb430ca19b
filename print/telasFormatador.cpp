#include "print/telasFormatador.h"

#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "print/frmRelDoc.h"

namespace {

template <class Tela>
QWidget* CriaTelaFormatador(QWidget* pai) {
  return new Tela(pai);
}

using TCriaTela = QWidget* (*)(QWidget*);

// The screens in the order of TelasRelDoc().
const TCriaTela kCriadoresFormatador[] = {
    &CriaTelaFormatador<TfrmRelDoc>,  &CriaTelaFormatador<TFRelDocEst>, &CriaTelaFormatador<TFRelDocFin>,
    &CriaTelaFormatador<TFRelDocArm>, &CriaTelaFormatador<TFRelDocCtb>, &CriaTelaFormatador<TFRelDocCbz>,
    &CriaTelaFormatador<TFRelDocCtc>, &CriaTelaFormatador<TFRelDocInv>, &CriaTelaFormatador<TFRelDocFol>,
    &CriaTelaFormatador<TFRelDocImb>, &CriaTelaFormatador<TFRelDocLvr>, &CriaTelaFormatador<TFRelDocMts>,
    &CriaTelaFormatador<TFRelDocSem>, &CriaTelaFormatador<TFRelDocPrd>, &CriaTelaFormatador<TFRelDocSrv>,
    &CriaTelaFormatador<TFRelDocCtr>, &CriaTelaFormatador<TFRelDocAgr>, &CriaTelaFormatador<TFRelDocImp>,
    &CriaTelaFormatador<TFRelDocWms>,
};

}  // namespace

// Menu codes of subsystem 5: 5406, 5416, ... 5586, one per screen; the last
// digit 6 offers insert, alter, delete, query, properties and specials.
int CodigoMenuFormatador(int indice) { return 5406 + 10 * indice; }

void RegistraTelasFormatador(TModeloMenu& modelo) {
  const QList<TTelaRelDoc>& telas = TelasRelDoc();
  for (int i = 0; i < telas.size(); ++i) {
    const QString classe = QString::fromLatin1(telas[i].classe);
    ui::RegistraClasse(classe, kCriadoresFormatador[i]);
    modelo.RegistraTela(5, CodigoMenuFormatador(i),
                        {QStringLiteral("Formatador de Documentos"),
                         QString::fromUtf8(telas[i].caption) + QStringLiteral(" (") + QString::fromLatin1(telas[i].tipo) +
                             QStringLiteral(")")},
                        classe);
  }
}
