/*
 * Shows which release requests are still open for a given set of notes. The constructor declares
 * the query, its columns and a read-only grid, but opens nothing. AbrePendentes rewrites two
 * marked lines of the statement for the notes asked, binds the values and opens the list.
 * CarregaPendentes shows the window only when that found rows, and MostraLiberacoesPendentes wraps
 * the whole in one call. The boolean answer passes through all three: false means nothing pending
 * and no window.
 */
#include "base/security/frmLiberacoesPendentes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/security/eventosLiberacao.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"


TfrmLiberacoesPendentes::TfrmLiberacoesPendentes(QWidget* parent) : TfTovr1Mod(parent) {
  setObjectName(QStringLiteral("frmLiberacoesPendentes"));
  setWindowTitle(QStringLiteral("Liberações Pendentes"));
  resize(900, 400);

  queLiberacoes = new db::Query(this, &DmTSI().dba);
  queLiberacoes->setObjectName(QStringLiteral("queLiberacoes"));
  queLiberacoes->SQL
      << QStringLiteral("SELECT LIB.NUCHAVE, LIB.TABELA, LIB.EVENTO, LIB.SEQUENCIA, USO.NOMEUSU AS NOMESOLICIT,")
      << QStringLiteral("LIB.CODUSUSOLICIT, LIB.PERCLIMITE, LIB.VLRLIMITE, LIB.VLRATUAL, LIB.VLRLIBERADO, LIB.VLRTOTAL,")
      << QStringLiteral("LIB.DHSOLICIT, ULI.NOMEUSU AS NOMELIB, LIB.CODUSULIB, LIB.PERCANTERIOR, LIB.VLRANTERIOR,")
      << QStringLiteral("LIB.OBSERVACAO, LIB.OBSLIB, LIB.DHLIB")
      << QStringLiteral("FROM TSILIB LIB")
      << QStringLiteral("LEFT JOIN TSIUSU USO ON USO.CODUSU = LIB.CODUSUSOLICIT")
      << QStringLiteral("LEFT JOIN TSIUSU ULI ON ULI.CODUSU = LIB.CODUSULIB")
      << QStringLiteral("WHERE (NUCHAVE IN (0))")
      << QStringLiteral("AND LIB.TABELA IN ('TGFCAB', 'TGFITE')")
      << QStringLiteral("AND (LIB.DHLIB IS NULL")
      << QStringLiteral("  OR (LIB.VLRANTERIOR > 0 AND LIB.VLRANTERIOR <> LIB.VLRATUAL AND LIB.VLRLIBERADO < LIB.VLRATUAL)")
      << QStringLiteral("  OR LIB.PERCANTERIOR > 0")
      << QStringLiteral("  OR (LIB.VLRLIBERADO < LIB.VLRATUAL AND LIB.REPROVADO = 'N'))")
      << QStringLiteral("/*TOLERANCIA*/")
      << QStringLiteral("ORDER BY LIB.TABELA, LIB.NUCHAVE, LIB.EVENTO, LIB.SEQUENCIA");
  struct Coluna {
    const char* nome;
    db::FieldType tipo;
    int tamanho;
    const char* titulo;  // nullptr: not shown
    int largura = 12;    // characters
  };
  // The order here is the order of the fields. Entries without a title are hidden but still
  // loaded: VLRTOTAL, for one, feeds the calculated percentage.
  const Coluna colunas[] = {
      {"NUCHAVE", db::FieldType::Integer, 0, "Nro Único"},
      {"TABELA", db::FieldType::String, 12, nullptr},
      {"EVENTO", db::FieldType::Integer, 0, "Evento", 34},
      {"SEQUENCIA", db::FieldType::Integer, 0, nullptr},
      {"NOMESOLICIT", db::FieldType::String, 30, "Solicitante", 15},
      {"CODUSUSOLICIT", db::FieldType::Integer, 0, "Cód.Solicitante"},
      {"PERCLIMITE", db::FieldType::Float, 0, "% Limite"},
      {"VLRLIMITE", db::FieldType::Float, 0, "Valor Limite"},
      {"VLRATUAL", db::FieldType::Float, 0, "Valor Solicitado"},
      {"VLRLIBERADO", db::FieldType::Float, 0, "Valor Liberado"},
      {"VLRTOTAL", db::FieldType::Float, 0, nullptr},
      {"DHSOLICIT", db::FieldType::DateTime, 0, "Data Solicitação", 18},
      {"NOMELIB", db::FieldType::String, 30, "Liberador", 15},
      {"CODUSULIB", db::FieldType::Integer, 0, "Cód.Liberador"},
      {"PERCANTERIOR", db::FieldType::Float, 0, "% Anterior"},
      {"VLRANTERIOR", db::FieldType::Float, 0, "Vlr.Solicit.Anterior", 16},
      {"OBSERVACAO", db::FieldType::String, 255, "Observação", 30},
      {"OBSLIB", db::FieldType::String, 255, "Observação Liberador", 30},
      {"DHLIB", db::FieldType::DateTime, 0, nullptr},
  };
  for (const Coluna& c : colunas) {
    db::Field& f = queLiberacoes->AddField(QLatin1String(c.nome), c.tipo, c.tamanho);
    f.ReadOnly = true;
    f.Visible = c.titulo != nullptr;
    if (c.titulo) f.DisplayLabel = QString::fromUtf8(c.titulo);
    f.DisplayWidth = c.largura;
    // The calculated field is added inside the loop so that it comes right after PERCLIMITE and
    // not at the end.
    if (f.FieldName() == QLatin1String("PERCLIMITE")) {
      // "% Solic.": the share of the total, for percentage events.
      db::Field& percSolic = queLiberacoes->AddCalcField(QStringLiteral("PERCSOLIC"), db::FieldType::Float);
      percSolic.DisplayLabel = QStringLiteral("% Solic.");
      percSolic.ReadOnly = true;
      percSolic.DisplayWidth = 10;
    }
  }
  LigaCampoEvento(queLiberacoes->FieldByName(QStringLiteral("EVENTO")));
  queLiberacoes->OnCalcFields = [](db::DataSet& ds) {
    const double total = ds.FieldByName(QStringLiteral("VLRTOTAL")).AsFloat();
    // 50 asked of a total of 200 gives 25. For other events, or a total of zero, the field is not
    // set, which also avoids the division by zero.
    if (EventoPercentual(static_cast<int>(ds.FieldByName(QStringLiteral("EVENTO")).AsInteger())) && total != 0)
      ds.FieldByName(QStringLiteral("PERCSOLIC")).SetAsFloat(ds.FieldByName(QStringLiteral("VLRATUAL")).AsFloat() / total * 100);
  };

  auto* principal = new QVBoxLayout(this);
  dbnPendentes = new TDBNavegador(this);
  dbnPendentes->setObjectName(QStringLiteral("dbnPendentes"));
  // Only the four movement buttons stay visible, since the list is not for editing.
  for (QToolButton* b : dbnPendentes->findChildren<QToolButton*>()) {
    const QString n = b->objectName();
    b->setVisible(n == QLatin1String("nbFirst") || n == QLatin1String("nbPrior") || n == QLatin1String("nbNext") ||
                  n == QLatin1String("nbLast"));
  }
  dbnPendentes->SetDataSet(queLiberacoes);
  connect(queLiberacoes, &db::DataSet::CurrentRowChanged, dbnPendentes, &TDBNavegador::AtualizaBotoes);
  grdPendentes = new TTovGrade(this);
  grdPendentes->setObjectName(QStringLiteral("grdPendentes"));
  grdPendentes->SetDataSet(queLiberacoes);
  grdPendentes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  principal->addWidget(dbnPendentes);
  principal->addWidget(grdPendentes, 1);
  auto* barra = new QHBoxLayout;
  barra->addStretch(1);
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  barra->addWidget(btnSair);
  principal->addLayout(barra);
  connect(btnSair, &QPushButton::clicked, this, [this] { Protegido([this] { btnSairClick(); }); });

  FormCreate();
}

bool TfrmLiberacoesPendentes::AbrePendentes(const QString& notas) {
  // The notes' numbers are bound: only integers reach the statement.
  const TCondicaoCodigos lista = CondicaoListaCodigos(QStringLiteral("NUCHAVE"), CodigosDoTexto(notas),
                                                      QStringLiteral("NUCHAVE"));
  queLiberacoes->Close();
  // Both lines are rebuilt at each call, so the same window can serve another set of notes.
  // Putting the bare marker back also removes an earlier cut-off and lets the exact search below
  // find it.
  for (QString& linha : queLiberacoes->SQL) {
    if (linha.startsWith(QLatin1String("WHERE")) && linha.contains(QLatin1String("NUCHAVE")))
      linha = QStringLiteral("WHERE ") + lista.Texto;
    else if (linha.startsWith(QLatin1String("/*TOLERANCIA*/")))
      linha = QStringLiteral("/*TOLERANCIA*/");
  }
  // A released credit-limit or overdue request stays valid DIASTOLCREATR
  // days: such rows are left out while the release date plus the days is
  // after today.
  const qint64 dias = DmTSI().ParamInteiro(QStringLiteral("DIASTOLCREATR"));
  if (dias > 0) {
    const int i = queLiberacoes->SQL.indexOf(QStringLiteral("/*TOLERANCIA*/"));
    queLiberacoes->SQL[i] = QStringLiteral(
        "/*TOLERANCIA*/ AND NOT (LIB.EVENTO IN (3, 8) AND LIB.DHLIB IS NOT NULL AND LIB.DHLIB >= :DHCORTE)");
    // The time of day is dropped, so the cut-off falls at midnight and a release at any hour of
    // that day is covered.
    const TDateTime hoje = std::floor(DmTSI().DataServidor());
    // With 5 days and today as day 100 the cut-off is day 96: a release on 96 is left out (96 + 5
    // is after 100), one on 95 is listed again. The parameter exists only once the line above is
    // in the statement.
    queLiberacoes->ParamByName(QStringLiteral("DHCORTE")).SetAsDateTime(hoje - dias + 1);
  }
  // Done after the last change to the statement, which by now holds the list's condition.
  VinculaCodigos(*queLiberacoes, lista);
  queLiberacoes->Open();
  if (queLiberacoes->IsEmpty()) {
    // An empty list is not left open; a caller that gets true finds it open.
    queLiberacoes->Close();
    return false;
  }
  return true;
}

bool TfrmLiberacoesPendentes::CarregaPendentes(const QString& notas) {
  if (!AbrePendentes(notas)) return false;
  exec();
  return true;
}

void TfrmLiberacoesPendentes::btnSairClick() {
  // Closed before the dialog ends, as the query lives as long as the window.
  queLiberacoes->Close();
  reject();
}

void TfrmLiberacoesPendentes::keyPressEvent(QKeyEvent* e) {
  // Plain Esc goes through the button, so the query is closed and errors are handled as with a
  // click. Esc with a modifier goes to the base class.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    btnSair->click();
    e->accept();
    return;
  }
  TfTovr1Mod::keyPressEvent(e);
}

bool MostraLiberacoesPendentes(const QString& notas) {
  // Without a parent and on the stack: the window and its query are freed on return, also when an
  // exception leaves the function.
  TfrmLiberacoesPendentes janela;
  return janela.CarregaPendentes(notas);
}
