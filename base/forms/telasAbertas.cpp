#include "base/forms/telasAbertas.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"

QString CaptionTelaAberta(const QString& caption) {
  const qsizetype doisPontos = caption.indexOf(QLatin1Char(':'));
  if (doisPontos >= 0) return caption.left(doisPontos);
  const qsizetype seta = caption.indexOf(QStringLiteral("->"));
  if (seta >= 0) {
    static const QRegularExpression versao(QStringLiteral(" v[0-9]"));
    const QRegularExpressionMatch m = versao.match(caption, seta + 2);
    if (m.hasMatch()) return caption.left(m.capturedStart());
  }
  return caption;
}

void AdicionaTelaAberta(ui::TJanelaPrincipal* principal, const QString& classe, const QString& caption) {
  if (!principal) return;
  db::MemoryTable& tabela = principal->TelasAbertas();
  if (!tabela.Active()) return;
  tabela.Append();
  tabela.FieldByName(QStringLiteral("memForm")).SetAsString(classe);
  tabela.FieldByName(QStringLiteral("memCaption")).SetAsString(CaptionTelaAberta(caption));
  tabela.Post();
}

void MontaMenuTelasAbertas(ui::TJanelaPrincipal* principal, const QString& classe) {
  if (!principal) return;
  QMenu* menu = principal->MenuTelasAbertas();
  if (!menu) return;
  menu->clear();
  db::MemoryTable& tabela = principal->TelasAbertas();
  if (!tabela.Active()) return;
  tabela.SortOnFields(QStringLiteral("memCaption"));
  for (tabela.First(); !tabela.Eof(); tabela.Next()) {
    QAction* item = menu->addAction(tabela.FieldByName(QStringLiteral("memCaption")).AsString());
    item->setStatusTip(tabela.FieldByName(QStringLiteral("memForm")).AsString());
    QObject::connect(item, &QAction::triggered, item, [principal, item] { AbreTelaAberta(principal, item); });
  }
}

QWidget* AbreTelaAberta(ui::TJanelaPrincipal* principal, QObject* sender) {
  if (!principal) return nullptr;
  const int maximo = DmTSIExiste() ? DmTSI().MaximoTelasAbertas : 0;
  if (maximo > 0 && principal->QuantidadeTelas() >= maximo) {
    ui::ShowMessage(QStringLiteral("Número máximo de telas abertas excedido."));
    return nullptr;
  }
  QString classe;
  if (auto* item = qobject_cast<QAction*>(sender)) {
    if (!item->isVisible()) return nullptr;
    // The main window's own entries name their class in a property (their
    // hint would show it to the person); the open-screens entries in the hint.
    classe = item->property("NomeClasse").toString();
    if (classe.isEmpty()) classe = item->statusTip();
  } else if (auto* botao = qobject_cast<QAbstractButton*>(sender)) {
    classe = botao->property("NomeClasse").toString();
  }
  if (classe.isEmpty()) return nullptr;
  return principal->AbreTelaPorClasse(classe);
}

void DefineFonteDadosPrincipal(ui::TJanelaPrincipal* principal, db::DataSet* fonte) {
  if (principal) principal->SetFontePrincipal(fonte);
}

void DefineEventoPrincipal(ui::TJanelaPrincipal* principal, std::function<void()> rotina, QObject* objeto) {
  if (principal) principal->SetEventoPrincipal(std::move(rotina), objeto);
}
