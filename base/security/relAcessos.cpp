#include "base/security/relAcessos.h"

#include <QTreeWidget>

#include "base/DmTSI.h"
#include "base/security/frmAcesso.h"
#include "platform/db/Query.h"

const QString QuebraPaginaAcessos = QStringLiteral("\f");

namespace {

constexpr int kLarguraTexto = 66;

QString SemReticencias(QString texto) { return texto.remove(QStringLiteral("...")); }

int Nivel(const QTreeWidgetItem* no) {
  int n = 0;
  for (const QTreeWidgetItem* p = no->parent(); p; p = p->parent()) ++n;
  return n;
}

// The six cells of a node.
QString Celulas(const QTreeWidgetItem* no) {
  QStringList celulas(6, QStringLiteral("   "));
  if (no->childCount() > 0 && TfrmAcesso::OperacaoNo(no->child(0)) >= 0) {
    celulas.fill(QStringLiteral(" - "));
    for (int i = 0; i < no->childCount(); ++i) {
      const int op = TfrmAcesso::OperacaoNo(no->child(i));
      if (op >= 0) celulas[op] = TfrmAcesso::NoMarcado(no->child(i)) ? QStringLiteral(" o ") : QStringLiteral(" x ");
    }
  } else if (no->childCount() == 0) {
    celulas.fill(TfrmAcesso::NoMarcado(no) ? QStringLiteral(" o ") : QStringLiteral(" x "));
  }
  return celulas.join(QStringLiteral("  "));
}

// The entries of the tree as it is loaded.
QStringList LinhasDaArvore(const TfrmAcesso& acesso, const QString& opcao, bool somenteAutorizados) {
  QStringList linhas;
  bool primeiraRaiz = true;
  for (QTreeWidgetItem* no : acesso.Nos()) {
    if (TfrmAcesso::OperacaoNo(no) >= 0) continue;  // shown in their entry's cells
    const QString texto = SemReticencias(no->text(0));
    if (texto == TfrmAcesso::TextoSeparador) continue;
    if (!opcao.isEmpty() && texto != opcao) continue;
    if (somenteAutorizados && !TfrmAcesso::NoMarcado(no)) continue;
    QString mostrado = texto;
    if (!opcao.isEmpty()) {
      QStringList caminho;
      for (const QTreeWidgetItem* p = no->parent(); p; p = p->parent()) caminho.prepend(SemReticencias(p->text(0)));
      if (!caminho.isEmpty()) mostrado = caminho.join(QLatin1Char('/')) + QLatin1Char('/') + texto;
    }
    const int nivel = Nivel(no);
    if (nivel == 0) {
      if (!primeiraRaiz) linhas << QString(100, QChar(0x2014));  // the long dash between modules
      primeiraRaiz = false;
    }
    const int recuo = 2 * nivel;
    linhas << QString(recuo, QLatin1Char(' ')) + mostrado.leftJustified(kLarguraTexto - recuo) + Celulas(no);
  }
  return linhas;
}

}  // namespace

QStringList LinhasRelAcessos(const TOpcoesRelAcessos& opcoes, const TModeloMenu* modelo) {
  TDmTSI& dm = DmTSI();
  const bool grupos = opcoes.Usuario == 0;
  const QString opcao = SemReticencias(opcoes.Opcao.trimmed());

  db::Query titulares(nullptr, &dm.dba);
  if (grupos) {
    titulares.SQL << QStringLiteral("SELECT CODGRUPO, NOMEGRUPO") << QStringLiteral("FROM TSIGRU")
                  << QStringLiteral("WHERE CODGRUPO <> 0") << QStringLiteral("AND ATIVO = 'S'");
    if (!opcoes.Todos) titulares.SQL << QStringLiteral("AND CODGRUPO = :CODIGO");
    titulares.SQL << QStringLiteral("ORDER BY NOMEGRUPO");
  } else {
    titulares.SQL << QStringLiteral("SELECT CODGRUPO, CODUSU, NOMEUSU") << QStringLiteral("FROM TSIUSU")
                  << QStringLiteral("WHERE CODUSU <> 0");
    if (!opcoes.Todos) titulares.SQL << QStringLiteral("AND CODUSU = :CODIGO");
    titulares.SQL << QStringLiteral("ORDER BY NOMEUSU");
  }
  if (!opcoes.Todos)
    titulares.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(grupos ? opcoes.Grupo : opcoes.Usuario);
  titulares.Open();

  // The tree is the logged user's: what he may not grant is not listed.
  TfrmAcesso acesso(nullptr, modelo);
  QStringList linhas{QStringLiteral("Permissões de Acessos"), QStringLiteral("Datavarro"),
                     QStringLiteral("(-) Não previsto   (o) Liberado   (x) Proibido"), QString()};
  bool primeiro = true;
  for (titulares.First(); !titulares.Eof(); titulares.Next()) {
    const int grupo = static_cast<int>(titulares.FieldByName(QStringLiteral("CODGRUPO")).AsInteger());
    const int usuario = grupos ? 0 : static_cast<int>(titulares.FieldByName(QStringLiteral("CODUSU")).AsInteger());
    acesso.CarregaPermissoes(grupo, usuario, false, QString());
    const QStringList entradas = LinhasDaArvore(acesso, opcao, opcoes.SomenteAutorizados);
    if (entradas.isEmpty()) continue;
    if (!primeiro) linhas << (opcao.isEmpty() ? QuebraPaginaAcessos : QString());
    primeiro = false;
    const QString nome = titulares.FieldByName(grupos ? QStringLiteral("NOMEGRUPO") : QStringLiteral("NOMEUSU"))
                             .AsString()
                             .trimmed();
    linhas << QStringLiteral("%1 - %2").arg(grupos ? grupo : usuario).arg(nome);
    linhas << QStringLiteral("Opções").leftJustified(kLarguraTexto) + QStringLiteral("INC  ALT  EXC  CONS PROP ESP");
    linhas << entradas;
  }
  titulares.Close();
  return linhas;
}
