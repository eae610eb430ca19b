/*
 * Edits four default codes through a one-row memory table to which the search fields are bound.
 * The constructor opens the lists, builds the fields and calls Carrega, which turns the user's
 * "name=value" lines into that row. OK posts the row, checks the codes against their lists, and
 * merges them into a fresh copy of the stored lines before saving. kCodigos ties each setting name
 * to its column for both reading and writing.
 */
#include "finance/settlement/frmPrefCredito.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "finance/listasPesquisa.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// The setting names, in the order they are saved, and the row's columns.
struct TCodigo {
  // The name before the equals sign in a stored line; a line "CodTop=12" puts 12 in the column
  // CODTIPOPER.
  const char* chave;
  const char* coluna;
};
constexpr TCodigo kCodigos[] = {
    {"CodNat", "CODNAT"}, {"CodCenCus", "CODCENCUS"}, {"CodTop", "CODTIPOPER"}, {"CodProj", "CODPROJ"}};

}  // namespace

TfrmPrefCredito::TfrmPrefCredito(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPrefCredito"));
  setWindowTitle(QStringLiteral("Preferências para Crédito a Compensar"));
  btnHelp->hide();
  TDmTSI& dm = DmTSI();
  memPref = new db::MemoryTable(this);
  memPref->setObjectName(QStringLiteral("memPref"));
  for (const TCodigo& c : kCodigos) memPref->AddField(QLatin1String(c.coluna), db::FieldType::Integer);
  memPref->Open();
  Listas = new TListasPesquisa(this, &dm.dba);
  quelTOP = new db::Query(this, &dm.dba);
  quelTOP->setObjectName(QStringLiteral("quelTOP"));
  // The subquery takes the latest version of a code whatever its TIPMOV, so a type that was 'I'
  // once but is not in its latest version is left out.
  quelTOP->SQL = {QStringLiteral("SELECT T1.CODTIPOPER, T1.DESCROPER AS LOONOME FROM TGFTOP T1 WHERE T1.TIPMOV = 'I'"
                                 " AND T1.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)"
                                 " ORDER BY 2")};
  quelTOP->Open();
  auto* form = new QFormLayout;
  auto pesquisa = [this](const char* nome, const char* coluna, db::DataSet* lista) {
    auto* p = new TPesqDuplo(pnlCentro);
    p->setObjectName(QLatin1String(nome));
    p->SetListTableDLG(lista);
    p->SetLookUpSource(lista);
    p->SetLookupField(lista == quelTOP ? QStringLiteral("CODTIPOPER") : QLatin1String(coluna));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(memPref);
    p->SetDataField(QLatin1String(coluna));
    p->setMinimumWidth(360);
    return p;
  };
  pesNatureza = pesquisa("pesNatureza", "CODNAT", Listas->Lista(QStringLiteral("CODNAT")));
  pesCentro = pesquisa("pesCentro", "CODCENCUS", Listas->Lista(QStringLiteral("CODCENCUS")));
  pesTOP = pesquisa("pesTOP", "CODTIPOPER", quelTOP);
  pesProjeto = pesquisa("pesProjeto", "CODPROJ", Listas->Lista(QStringLiteral("CODPROJ")));
  form->addRow(QStringLiteral("Natureza:"), pesNatureza);
  form->addRow(QStringLiteral("Centro de Resultado:"), pesCentro);
  form->addRow(QStringLiteral("TOP:"), pesTOP);
  form->addRow(QStringLiteral("Projeto:"), pesProjeto);
  auto* raiz = new QVBoxLayout(pnlCentro);
  raiz->setContentsMargins(8, 8, 8, 8);
  raiz->addLayout(form);
  raiz->addStretch();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
  resize(520, 190);
  Carrega();
}

void TfrmPrefCredito::Carrega() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("FINPCC"), linhas);
  // Emptied first, so calling Carrega again still leaves a single row.
  memPref->EmptyTable();
  memPref->Append();
  for (const TCodigo& c : kCodigos) {
    // The equals sign is part of the prefix, so a longer name that merely begins the same does not
    // match.
    const QString prefixo = QLatin1String(c.chave) + QLatin1Char('=');
    for (const QString& l : linhas)
      if (l.startsWith(prefixo)) {
        bool ok = false;
        const qint64 v = l.mid(prefixo.size()).trimmed().toLongLong(&ok);
        // A value that is not a whole number leaves the field unset. If a name is repeated, the
        // last readable line wins.
        if (ok) memPref->FieldByName(QLatin1String(c.coluna)).SetAsInteger(v);
      }
  }
  memPref->Post();
}

void TfrmPrefCredito::btnOKClick() {
  // A field may still have the row in edit; it is posted so that the values read below are the
  // ones typed.
  if (conv::EmEdicao(*memPref)) memPref->Post();
  // A code typed must be one of its list; none (or 0) is left as 0.
  for (TPesqDuplo* p : {pesNatureza, pesCentro, pesTOP, pesProjeto}) {
    const QString codigo = p->Text().trimmed();
    if (codigo.isEmpty() || codigo.toLongLong() == 0) continue;
    p->Valida();
  }
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  // Read again rather than kept from Carrega, so lines of this key saved since the window opened
  // are carried over.
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("FINPCC"), linhas);
  // Other lines of the key stay as they are.
  for (const TCodigo& c : kCodigos) {
    const QString prefixo = QLatin1String(c.chave) + QLatin1Char('=');
    const QString nova = prefixo + QString::number(memPref->FieldByName(QLatin1String(c.coluna)).AsInteger());
    bool achou = false;
    for (QString& l : linhas)
      if (l.startsWith(prefixo)) {
        l = nova;
        achou = true;
      }
    // A line already there was replaced in its place; a name not stored yet goes to the end.
    if (!achou) linhas << nova;
  }
  dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("FINPCC"), linhas);
  done(ui::mrOk);
}
