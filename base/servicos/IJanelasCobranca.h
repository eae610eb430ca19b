#pragma once
// Dialogs of other libraries that the collection windows open: the choice
// of the renegotiation printout's model and printer, and the partner's
// telemarketing dialog (a collection call to include or change, or the
// agenda of next contacts). The program registers them at start; the
// default answers that there is no dialog, and the windows leave their
// entries disabled.
#include <QDate>
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TJanelasCobranca : public QObject {
 public:
  explicit TJanelasCobranca(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("JanelasCobranca")); }

  virtual bool TemModeloImpressora() const { return false; }
  // Shows the model and printer choice of the renegotiation printout
  // modally; whether it was confirmed.
  virtual bool ModeloImpressoraRenegociacao(QWidget* pai) {
    Q_UNUSED(pai);
    return false;
  }

  // One opening of the telemarketing dialog for a partner.
  struct TAtendimento {
    qint64 Parceiro = 0;
    QString NomeParceiro;
    QString Titulo;          // "Telemarketing", "Cobrança" or "Agenda"
    bool Cobranca = false;   // opened from collection management
    bool Incluir = false;    // a new call; else the call NuRel is changed
    qint64 NuRel = 0;
    qint64 NuFin = 0;        // the title the call is about (filtered desk)
    // The agenda's choices.
    bool Pendentes = true, Resolvidos = false, PorAtendimento = false;
    QDate Inicio, Fim;
  };
  virtual bool TemAtendimentos() const { return false; }
  // Shows the dialog modally and frees it.
  virtual void Atendimentos(QWidget* pai, const TAtendimento& a) {
    Q_UNUSED(pai);
    Q_UNUSED(a);
  }
};
using RegistroJanelasCobranca = TRegistroServico<TJanelasCobranca>;
