// The extra columns on screen: record panel rows, grid lists and the tabs of the
// paged screens.
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/TovQuery.h"
#include "base/dadosforms.h"
#include "base/forms/DBInsp.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/servicos/IDmTGF.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {

// Removes each dot, so "CAB." and "CAB" give the same prefix. Cleaning a cleaned prefix changes
// nothing, so the methods below can pass it to one another and clean it again.
QString PrefixoTelas(QString alias) { return alias.remove(QLatin1Char('.')); }

// Carriage returns go first, so both line-ending styles split alike. One empty last entry is
// dropped: "A", "B" and a final line break give two options, and an empty text gives none. A blank
// line in the middle stays as an empty option.
QStringList OpcoesDaColuna(const TColunaAdicional& c) {
  QString t = c.Opcoes;
  t.remove(QLatin1Char('\r'));
  QStringList l = t.split(QLatin1Char('\n'));
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

}  // namespace

void TdmCamposAdicionais::MostraCampos(const QString& tabela, db::DataSet* dataset, const QString& alias,
                                       QStringList* opcoes, TTovGrade* grade, TDBInspector* inspetor) {
  MostraCamposGrupo(tabela, dataset, alias, opcoes, TodosGrupos, grade, inspetor);
}

void TdmCamposAdicionais::MostraCamposGrupo(const QString& tabela, db::DataSet* dataset, const QString& alias,
                                            QStringList* opcoes, const QString& grupo, TTovGrade* grade,
                                            TDBInspector* inspetor) {
  // A null dataset, or one that is not a query, fails the cast: nothing is extended and the
  // columns are only loaded. The loop below needs colunas_ to hold this table's columns after
  // either branch.
  auto* query = qobject_cast<db::Query*>(dataset);
  if (query)
    AdicionaCamposGrupo(tabela, alias, opcoes, *query, grupo);
  else
    AbreColunas(tabela);
  const bool agregada = query && ConsultaAgregada(query->SQL);
  const QString prefixo = PrefixoTelas(alias);
  // The columns are copied: a lookup query may load another table's columns.
  const std::vector<TColunaAdicional> colunas = colunas_;
  for (const TColunaAdicional& c : colunas) {
    if (agregada && c.EhLonga()) continue;
    if (grupo != TodosGrupos && c.Grupo != grupo.trimmed()) continue;
    const QString campo = prefixo + TiraAcentos(c.Coluna);
    if (inspetor) CriaLinhaInspetor(*inspetor, tabela, c, dataset, prefixo);
    // With a panel, CriaLinhaInspetor has already asked for the lookup, so this branch serves
    // calls without one. The lookup field joins the dataset even when there is no grid.
    if (!inspetor && !c.FK.isEmpty()) {
      db::Query* fk = CriaConsultaFK(ReferenciaFK(tabela, c.FK), c.Coluna, dataset, nullptr, prefixo);
      if (fk && grade) MostraNaGrade(c, campo, dataset, grade, ConsultasFK.value(ReferenciaFK(tabela, c.FK)));
    }
    // The empty TConsultaFK makes MostraNaGrade fill its list from the column's options instead of
    // a lookup query.
    if (c.Tipo == QLatin1String("M") && grade) MostraNaGrade(c, campo, dataset, grade, TConsultaFK());
  }
  if (inspetor) inspetor->CriaControles();
}

TDBLine& TdmCamposAdicionais::CriaLinhaInspetor(TDBInspector& inspetor, const QString& tabela,
                                                const TColunaAdicional& c, db::DataSet* dataset,
                                                const QString& alias) {
  const QString prefixo = PrefixoTelas(alias);
  inspetor.IniciaCarga();
  TDBLine& linha = inspetor.Lines().Add();
  linha.SetFieldName(prefixo + TiraAcentos(c.Coluna));
  const QString& tipo = c.Tipo;
  if (tipo == QLatin1String("C")) {
    linha.SetControlType(ctComb);
    // Items and Values pair by position: "Sim" stands for "S", "Não" for "N".
    linha.Items = QStringList{QStringLiteral("Sim"), QStringLiteral("Não")};
    linha.Values = QStringList{QStringLiteral("S"), QStringLiteral("N")};
  } else if (tipo == QLatin1String("I") || tipo == QLatin1String("G")) {
    linha.SetControlType(ctSpin);
  } else if (tipo == QLatin1String("F")) {
    linha.SetControlType(ctCalc);
  } else if (tipo == QLatin1String("D")) {
    linha.SetControlType(ctDate);
  } else if (tipo == QLatin1String("T")) {
    // A size of 256 still gets the single-line edit; 257 gets the memo.
    linha.SetControlType(c.Tamanho <= 256 ? ctEdit : ctMemo);
    linha.Password = c.Tamanho <= 256 && TTovQuery::ColunaSecreta(c.Coluna);
  } else if (tipo == QLatin1String("Y")) {
    linha.SetControlType(ctMemo);
  } else if (tipo == QLatin1String("M")) {
    linha.SetControlType(ctComb);
    linha.Items = OpcoesDaColuna(c);
  }
  // An obligatory column gets no default: the user must give the value.
  if (!(ObrigatorioAtivo && c.Obrigatorio)) {
    // A date default is set only when its text parses as a date, so an empty or malformed one
    // leaves the row without a default. Other types take the text as it is.
    TDateTime data;
    if (tipo != QLatin1String("D") || os::TryStrToDate(c.ValorPadrao, data)) linha.SetValorDefault(c.ValorPadrao);
  }
  inspetor.TerminaCarga();
  // Comes after the choice by type because a lookup found here replaces that control with ctPesq.
  // When none is found, CriaConsultaFK returns before touching the row and the control chosen
  // above stays.
  if (!c.FK.isEmpty()) CriaConsultaFK(ReferenciaFK(tabela, c.FK), c.Coluna, dataset, &linha, prefixo);
  return linha;
}

db::Query* TdmCamposAdicionais::CriaConsultaFK(const QString& referencia, const QString& coluna,
                                               db::DataSet* dataset, TDBLine* linha, const QString& alias) {
  const TConsultaFK fk = ConsultaFK(referencia, coluna);
  if (!fk.Consulta) return nullptr;
  const QString col = coluna.trimmed().toUpper();
  const QString nome = QStringLiteral("loo") + col;
  // The FindField test keeps a repeated call from adding the lookup field twice. With alias "CAB."
  // and column "AD_COR", the field "looAD_COR" is keyed on "CABAD_COR".
  if (dataset && !dataset->FindField(nome)) CriaCampoPesquisa(*dataset, nome, PrefixoTelas(alias) + col, fk);
  if (linha) {
    linha->SetControlType(ctPesq);
    linha->ListTableDLG = fk.Consulta;
    linha->LookupDisplay = fk.CampoExibido;
    linha->LookupField = fk.CampoChave;
    linha->LookupSource = fk.Consulta;
  }
  return fk.Consulta;
}

// The tab owns both the layout and the panel, so they are destroyed with it. Saving of settings is
// not switched on here; CriaAbasCampos does that once the rows exist.
TDBInspector* TdmCamposAdicionais::CriaInspetor(QWidget* aba, db::DataSet* fonte, const QString& chave) {
  auto* layout = new QVBoxLayout(aba);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* inspetor = new TDBInspector(aba);
  inspetor->setObjectName(QStringLiteral("insAdicionais"));
  layout->addWidget(inspetor);
  inspetor->SetDataSource(fonte);
  inspetor->SetLabelWidth(180);
  inspetor->SetDataSetToSave(dmTGF().queDBI());
  inspetor->KeyFieldToSave = QStringLiteral("FORM");
  inspetor->FieldToSave = QStringLiteral("CONF");
  inspetor->KeyToSave = chave;
  return inspetor;
}

void TdmCamposAdicionais::CriaAbasCampos(const QString& tabela, QTabWidget* paginas, const QString& alias,
                                         QStringList* opcoes, TTovGrade* grade, db::DataSet* fonte) {
  if (!paginas) return;
  QWidget* ativa = paginas->currentWidget();
  const QStringList grupos = Grupos(tabela);
  for (int i = 0; i < grupos.size(); ++i) {
    auto* aba = new QWidget(paginas);
    aba->setObjectName(QStringLiteral("tbsAdicionais") + QString::number(i));
    aba->setProperty("Tag", 7);
    // Only the caption is replaced for the empty group; MostraCamposGrupo still receives the empty
    // text and so shows just the columns without a group.
    paginas->addTab(aba, grupos[i].isEmpty() ? QStringLiteral("Campos Adicionais") : grupos[i]);
    // For table "TGFPAR" with three groups the keys are "AD_TGFPAR", "AD_TGFPAR1" and
    // "AD_TGFPAR2". They follow the tab's position, not the group's name.
    const QString chave = QStringLiteral("AD_") + tabela + (i == 0 ? QString() : QString::number(i));
    TDBInspector* inspetor = CriaInspetor(aba, fonte, chave);
    MostraCamposGrupo(tabela, fonte, alias, opcoes, grupos[i], grade, inspetor);
    inspetor->SetSaveSettings(true);
  }
  // ativa is null when the widget had no pages; the first tab added then stays current, as Qt
  // selects it by itself.
  if (ativa) paginas->setCurrentWidget(ativa);
}
