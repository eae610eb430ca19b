/*
 * Prepares labels for a list of notes in two ways: by partner, with the addresses of partner,
 * company and contact, and by the items' serial numbers. In the partner dialog CarregaNotas lists
 * the notes, PreparaDados decides how many labels each gets, and GeraEtiquetasNota adds one
 * TabDados record per label. Volumes typed by the user wait in VolumesPendentes until btnOKClick
 * writes them to the notes. The serial dialog keeps its base's flow, replacing the queries and
 * adding the SERIE field. Callers reach both through registered services, which open a new dialog
 * on each call.
 */
#include "commercial/purchasing/frmEtiquetaSelPar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/frmFiltros.h"
#include "base/report/tabelasPrecoEtiqueta.h"
#include "base/rotinas.h"
#include "base/servicos/IFrmEtiquetaSelPar.h"
#include "commercial/purchasing/etiquetasParceiros.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"

namespace compras {

namespace {
namespace frmEtiquetaSelPar_cpp {

// Structure of TabDados, each entry as name, type and, for texts, size. GeraEtiquetasNota fills
// these fields by name, so a field added or renamed here has to change there too.
QStringList CamposSelPar() {
  return {QStringLiteral("NUMNOTA:I"),          QStringLiteral("NUNOTA:I"),           QStringLiteral("QTDVOL:I"),
          QStringLiteral("CODPARC:I"),          QStringLiteral("NOMEPARC:T:40"),      QStringLiteral("RAZAOSOCIAL:T:40"),
          QStringLiteral("NUMEND:T:6"),         QStringLiteral("TELEFONE:T:13"),      QStringLiteral("CEP:T:9"),
          QStringLiteral("COMPLEMENTO:T:10"),   QStringLiteral("CAIXAPOSTAL:T:10"),   QStringLiteral("IDENTINSCESTAD:T:16"),
          QStringLiteral("CGC_CPF:T:14"),       QStringLiteral("DTCAD:D"),            QStringLiteral("TIPO:T:3"),
          QStringLiteral("NOMEEND:T:40"),       QStringLiteral("NOMEBAI:T:20"),       QStringLiteral("CODREG:I"),
          QStringLiteral("NOMECID:T:30"),       QStringLiteral("UF:T:2"),             QStringLiteral("EMP_RAZAOSOCIAL:T:40"),
          QStringLiteral("EMP_TELEFONE:T:13"),  QStringLiteral("EMP_NOMEFANTASIA:T:40"), QStringLiteral("EMP_NOMEEND:T:40"),
          QStringLiteral("EMP_NUMEND:T:6"),     QStringLiteral("EMP_NOMEBAI:T:65"),   QStringLiteral("EMP_NOMECID:T:20"),
          QStringLiteral("EMP_UF:T:2"),         QStringLiteral("EMP_CEP:T:9"),        QStringLiteral("EMP_EMAIL:T:80"),
          QStringLiteral("TRANS_NOMEPARC:T:40"), QStringLiteral("TRANS_RAZAOSOCIAL:T:40"), QStringLiteral("TRANS_TELEFONE:T:13"),
          QStringLiteral("ENTREGA_TIPO:T:3"),   QStringLiteral("ENTREGA_NOMEEND:T:40"), QStringLiteral("ENTREGA_NUM:T:6"),
          QStringLiteral("ENTREGA_COMPLEMENTO:T:10"), QStringLiteral("ENTREGA_NOMEBAI:T:20"),
          QStringLiteral("ENTREGA_NOMECID:T:20"), QStringLiteral("ENTREGA_UF:T:2"),  QStringLiteral("ENTREGA_CEP:T:9"),
          QStringLiteral("RECEBE_TIPO:T:3"),    QStringLiteral("RECEBE_NOMEEND:T:40"), QStringLiteral("RECEBE_NUM:T:6"),
          QStringLiteral("RECEBE_COMPLEMENTO:T:10"), QStringLiteral("RECEBE_NOMEBAI:T:20"),
          QStringLiteral("RECEBE_NOMECID:T:20"), QStringLiteral("RECEBE_UF:T:2"),    QStringLiteral("RECEBE_CEP:T:9"),
          QStringLiteral("NOMECONTATO:T:40"),   QStringLiteral("CONTATO_NUM:T:6"),    QStringLiteral("CONTATO_COMPLEMENTO:T:10"),
          QStringLiteral("CONTATO_CEP:T:9"),    QStringLiteral("CONTATO_TELEFONE:T:13"), QStringLiteral("CONTATO_TIPO:T:3"),
          QStringLiteral("CONTATO_NOMEEND:T:40"), QStringLiteral("CONTATO_NOMEBAI:T:20"), QStringLiteral("CONTATO_NOMECID:T:20"),
          QStringLiteral("CONTATO_UF:T:2"),     QStringLiteral("QTDETIQUETAS:I"),     QStringLiteral("SEQUENCIAL:I")};
}

// One row's columns by name ("" / null when there is no row).
QVariantMap Linha(db::Connection& c, const QString& sql, const conv::Binds& binds) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{sql};
  for (const auto& b : binds) {
    q.ParamByName(b.first).SetValue(b.second.value);
    q.ParamByName(b.first).DataType = b.second.type;
  }
  q.Open();
  QVariantMap m;
  // An empty map means no row, which callers test with isEmpty. A row with null columns still
  // gives a map holding their names. Rows after the first are ignored.
  if (q.Eof()) return m;
  for (const QString& n : q.FieldNames()) m.insert(n, q.FieldByName(n).Value());
  return m;
}

QVariantMap Endereco(db::Connection& c, qint64 codEnd, qint64 codBai, qint64 codCid) {
  return Linha(c,
               QStringLiteral("SELECT (SELECT TIPO FROM TSIEND WHERE CODEND = :CODEND) AS TIPO,"
                              " (SELECT NOMEEND FROM TSIEND WHERE CODEND = :CODEND) AS NOMEEND,"
                              " (SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = :CODBAI) AS NOMEBAI,"
                              " (SELECT CODREG FROM TSIBAI WHERE CODBAI = :CODBAI) AS CODREG,"
                              " (SELECT NOMECID FROM TSICID WHERE CODCID = :CODCID) AS NOMECID,"
                              " (SELECT UFS.UF FROM TSICID CID, TSIUFS UFS WHERE CID.CODCID = :CODCID"
                              " AND UFS.CODUF = CID.UF) AS UF"),
               {{QStringLiteral("CODEND"), conv::Int(codEnd)},
                {QStringLiteral("CODBAI"), conv::Int(codBai)},
                {QStringLiteral("CODCID"), conv::Int(codCid)}});
}

// A missing column or an empty map gives "", so absent addresses become blank label fields without
// further tests.
QString T(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toString().trimmed(); }
// A missing or null column gives 0, which the callers below treat as "no code".
qint64 I(const QVariantMap& m, const char* c) { return m.value(QLatin1String(c)).toLongLong(); }

// Notes 10 and 20 become "(10,20)"; an empty list becomes "()". Being built from integers, the
// text can hold nothing but digits, signs, commas and parentheses.
QString ListaTexto(const QList<qint64>& notas) {
  QStringList n;
  for (qint64 v : notas) n << QString::number(v);
  return QLatin1Char('(') + n.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace frmEtiquetaSelPar_cpp
}  // namespace

using namespace frmEtiquetaSelPar_cpp;

TfrmEtiquetaSelPar::TfrmEtiquetaSelPar(QWidget* parent) : TfilEtiqueta(QStringLiteral("ETQSELPAR"), parent, false) {
  // The controls and the query have to exist before FormCreate. It is called here because a call
  // made while the base is being constructed would not reach this class's version.
  Monta();
  FormCreate();
}

TfrmEtiquetaSelPar::~TfrmEtiquetaSelPar() {
  // An exception leaving a destructor would end the program, so saving goes through Ignora. It
  // happens in the destructor's body, while the controls holding the choices still exist.
  Ignora("TfrmEtiquetaSelPar", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
}

void TfrmEtiquetaSelPar::Monta() {
  setObjectName(QStringLiteral("frmEtiquetaSelPar"));
  setWindowTitle(QStringLiteral("Etiquetas por Parceiro"));
  setProperty("HelpContext", 1687);
  resize(640, 440);
  TDmTSI& dm = DmTSI();
  // The base's properties tab must use a QFormLayout; with another layout the cast gives null and
  // addRow below would fail.
  auto* form = qobject_cast<QFormLayout*>(tabPropriedades->layout());
  chkVolume = new QCheckBox(QStringLiteral("Qtde de acordo com o total de volumes por nota:"), tabPropriedades);
  chkVolume->setObjectName(QStringLiteral("chkVolume"));
  chkVolume->setChecked(true);
  form->addRow(chkVolume);
  auto* tabNotas = new QWidget;
  tabNotas->setObjectName(QStringLiteral("tabNotas"));
  auto* l = new QVBoxLayout(tabNotas);
  auto* topo = new QHBoxLayout;
  chkAtualizaVolume = new QCheckBox(QStringLiteral("Atualizar a quantidade de volume da nota"), tabNotas);
  chkAtualizaVolume->setObjectName(QStringLiteral("chkAtualizaVolume"));
  btnCarregarVolume = new QPushButton(QStringLiteral("Carregar Volume"), tabNotas);
  btnCarregarVolume->setObjectName(QStringLiteral("btnCarregarVolume"));
  topo->addWidget(chkAtualizaVolume);
  topo->addStretch();
  topo->addWidget(btnCarregarVolume);
  l->addLayout(topo);
  queTGFCAB = new TTovQuery(this, &dm.dba);
  queTGFCAB->setObjectName(QStringLiteral("queTGFCAB"));
  // The typed counts stay in the dialog: the grid edits a cache that is
  // never written, and refuses new rows.
  auto* nada = new db::UpdateSQL(this);
  nada->setObjectName(QStringLiteral("updNada"));
  queTGFCAB->UpdateObject = nada;
  queTGFCAB->SetCachedUpdates(true);
  queTGFCAB->BeforeInsert = [](db::DataSet&) { throw EAbort(); };
  // Calculated because the notes' query reads TGFCAB alone, which supplies just the partner's
  // code.
  queTGFCAB->AddCalcField(QStringLiteral("RAZAOSOCIAL"), db::FieldType::String, 30).DisplayLabel =
      QStringLiteral("Razão Social do parceiro");
  // Runs one SELECT for each calculation of a row. The capture refers to the data module itself,
  // not to the local name, so it stays valid after Monta returns as long as the module exists.
  queTGFCAB->OnCalcFields = [&dm](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("RAZAOSOCIAL"))
        .SetAsString(dm.dba
                         .SelectValue(QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                      {{QStringLiteral("CODPARC"), conv::Int(ds.FieldByName(QStringLiteral("CODPARC")).AsInteger())}})
                         .toString());
  };
  // Only the label count can be typed. The hidden columns stay in the query because PreparaDados
  // and GeraEtiquetasNota read them, such as CODEMP, CODCONTATO and NUNOTA.
  queTGFCAB->OnFieldsDefined = [](db::DataSet& ds) {
    for (const QString& n : ds.FieldNames()) {
      db::Field& f = ds.FieldByName(n);
      f.ReadOnly = n != QLatin1String("QTDETIQUETA");
      f.Visible = n == QLatin1String("NUMNOTA") || n == QLatin1String("CODPARC") || n == QLatin1String("RAZAOSOCIAL") ||
                  n == QLatin1String("QTDETIQUETA");
    }
    ds.FieldByName(QStringLiteral("NUMNOTA")).DisplayLabel = QStringLiteral("Nro Nota");
    ds.FieldByName(QStringLiteral("CODPARC")).DisplayLabel = QStringLiteral("Cód. Parceiro");
    ds.FieldByName(QStringLiteral("QTDETIQUETA")).DisplayLabel = QStringLiteral("Qtde Volume");
  };
  griNotas = new TTovGrade(tabNotas);
  griNotas->setObjectName(QStringLiteral("griNotas"));
  l->addWidget(griNotas);
  pagPropriedades->addTab(tabNotas, QStringLiteral("Notas / Pedidos"));
  connect(btnCarregarVolume, &QPushButton::clicked, this, [this] { Protegido([this] { btnCarregarVolumeClick(); }); });
}

void TfrmEtiquetaSelPar::FormCreate() {
  TfilEtiqueta::FormCreate();
  // Gives TabDados its fields from the start, before PreparaDados has run for the first time.
  etiquetas::DefineCampos(*TabDados, CamposSelPar());
}

void TfrmEtiquetaSelPar::CarregaNotas(const QList<qint64>& notas) {
  // Counts typed for the previous notes are dropped before the query is closed and its text
  // replaced.
  if (queTGFCAB->Active()) queTGFCAB->CancelUpdates();
  queTGFCAB->Close();
  QStringList marcas;
  // One parameter per note: two notes give "IN (:N0, :N1)". The names must match those set after
  // the SQL is assigned.
  for (int i = 0; i < notas.size(); ++i) marcas << QStringLiteral(":N%1").arg(i);
  // QTDETIQUETA starts at 0, which PreparaDados reads as "nothing typed". An empty list gives IN
  // (NULL), valid SQL that matches no row. A note repeated in the list still gives one row, and
  // the order is by NUNOTA, not that of the list.
  queTGFCAB->SQL = QStringList{
      QStringLiteral("SELECT CODEMP, NUMNOTA, QTDVOL, CODPARC, CODPARCTRANSP, CODCONTATO, NUNOTA,"),
      QStringLiteral("  CAST(0 AS FLOAT) AS QTDETIQUETA FROM TGFCAB"),
      QStringLiteral(" WHERE NUNOTA IN (") + (marcas.isEmpty() ? QStringLiteral("NULL") : marcas.join(QStringLiteral(", "))) +
          QStringLiteral(") ORDER BY NUNOTA")};
  for (int i = 0; i < notas.size(); ++i) queTGFCAB->ParamByName(QStringLiteral("N%1").arg(i)).SetAsInteger(notas[i]);
  queTGFCAB->Open();
  griNotas->SetDataSet(queTGFCAB);
}

// exec blocks until the dialog is closed, so the notes have to be loaded before it.
void TfrmEtiquetaSelPar::MostraNotas(const QList<qint64>& notas) {
  CarregaNotas(notas);
  exec();
}

// Copies each note's QTDVOL over its label count, replacing what was typed. Rows left that way do
// not become pending updates, because PreparaDados records only counts that differ from QTDVOL.
void TfrmEtiquetaSelPar::btnCarregarVolumeClick() {
  if (!queTGFCAB->Active()) return;
  for (queTGFCAB->First(); !queTGFCAB->Eof(); queTGFCAB->Next()) {
    queTGFCAB->Edit();
    queTGFCAB->FieldByName(QStringLiteral("QTDETIQUETA")).SetAsFloat(queTGFCAB->FieldByName(QStringLiteral("QTDVOL")).AsFloat());
    queTGFCAB->Post();
  }
  queTGFCAB->First();
}

// Rebuilds everything on each run: labels and pending volumes from an earlier preview or print are
// discarded first, so nothing is counted twice.
void TfrmEtiquetaSelPar::PreparaDados() {
  etiquetas::DefineCampos(*TabDados, CamposSelPar());
  TabDados->EmptyTable();
  VolumesPendentes.clear();
  if (!queTGFCAB->Active()) return;
  // Ends an edit still open in the grid before the loop starts moving through the rows.
  queTGFCAB->CheckBrowseMode();
  const int q = spiQtd->value();
  for (queTGFCAB->First(); !queTGFCAB->Eof(); queTGFCAB->Next()) {
    // Adding 0.5 before the cut rounds to the nearest whole number: 2.4 gives 2, 2.5 gives 3, and
    // 0.4 gives 0, which counts as nothing typed.
    const qint64 etiqueta = static_cast<qint64>(queTGFCAB->FieldByName(QStringLiteral("QTDETIQUETA")).AsFloat() + 0.5);
    const qint64 qtdVol = queTGFCAB->FieldByName(QStringLiteral("QTDVOL")).AsInteger();
    qint64 n = 0;
    if (etiqueta <= 0) {
      // With nothing typed and QTDVOL 8, a checked chkVolume gives 8 labels; unchecked, or with
      // QTDVOL 0, the general count of spiQtd applies.
      n = chkVolume->isChecked() && qtdVol > 0 ? qtdVol : q;
    } else {
      // A typed count wins over both defaults. Typing 3 for a note with QTDVOL 8 gives 3 labels,
      // and with chkAtualizaVolume checked it also marks the note to receive 3.
      n = etiqueta;
      if (chkAtualizaVolume->isChecked() && etiqueta != qtdVol)
        VolumesPendentes.insert(queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), etiqueta);
    }
    // The note is not passed on: GeraEtiquetasNota reads it from the current row of queTGFCAB, so
    // the cursor must not move before the call.
    if (n > 0) GeraEtiquetasNota(static_cast<int>(n));
  }
  queTGFCAB->First();
}

void TfrmEtiquetaSelPar::btnOKClick(bool visualizar) {
  // The base's run comes first, so an exception there leaves before any note is changed. A preview
  // also stops below, even when PreparaDados has collected volumes.
  TfilEtiqueta::btnOKClick(visualizar);
  if (visualizar || VolumesPendentes.isEmpty()) return;
  // Printed: the typed volumes become the notes' QTDVOL.
  db::Connection& c = DmTSI().dba;
  // One transaction covers all the notes, so their new volumes become permanent together at
  // Commit.
  db::Transaction t(c);
  // The condition skips notes that already hold the value. The IS NULL test is needed because in
  // SQL a null QTDVOL compared with <> is not true, and such a note would never be updated.
  for (auto it = VolumesPendentes.cbegin(); it != VolumesPendentes.cend(); ++it)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :QTDVOL WHERE NUNOTA = :NUNOTA AND (QTDVOL <> :QTDVOL OR QTDVOL IS NULL)"),
              {{QStringLiteral("QTDVOL"), conv::Int(it.value())}, {QStringLiteral("NUNOTA"), conv::Int(it.key())}});
  t.Commit();
  // Cleared only after Commit, so the same volumes are not written again by a later call.
  VolumesPendentes.clear();
}

// Adds n identical labels, apart from their sequence number, for the note on queTGFCAB's current
// row. The lookups are made once, before the loop, and serve all the copies.
void TfrmEtiquetaSelPar::GeraEtiquetasNota(int n) {
  db::Connection& c = DmTSI().dba;
  db::DataSet& cab = *queTGFCAB;
  const qint64 codParc = cab.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const QVariantMap par = Linha(
      c,
      QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, CODEND, NUMEND, CODCID, CODBAI, TELEFONE, CEP, COMPLEMENTO,"
                     " CAIXAPOSTAL, IDENTINSCESTAD, CGC_CPF, DTCAD FROM TGFPAR WHERE CODPARC = :CODPARC"),
      {{QStringLiteral("CODPARC"), conv::Int(codParc)}});
  // The complement row is optional; without it cpl is empty and the delivery and receiving fields
  // stay blank.
  const QVariantMap cpl = Linha(c, QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC"),
                                {{QStringLiteral("CODPARC"), conv::Int(codParc)}});
  // The two addresses are looked up only when their code is not 0. Otherwise the maps stay empty
  // and T turns their columns into "".
  QVariantMap entrega, recebe;
  if (!cpl.isEmpty() && I(cpl, "CODENDENTREGA") != 0)
    entrega = Endereco(c, I(cpl, "CODENDENTREGA"), I(cpl, "CODBAIENTREGA"), I(cpl, "CODCIDENTREGA"));
  if (!cpl.isEmpty() && I(cpl, "CODENDRECEB") != 0)
    recebe = Endereco(c, I(cpl, "CODENDRECEB"), I(cpl, "CODBAIRECEB"), I(cpl, "CODCIDRECEB"));
  // The note's own contact comes first; without one, the partner's contact with the lowest code is
  // taken. MIN over no rows is null, which becomes 0 here.
  qint64 codContato = cab.FieldByName(QStringLiteral("CODCONTATO")).AsInteger();
  if (codContato == 0)
    codContato = c.SelectValue(QStringLiteral("SELECT MIN(CODCONTATO) AS CODCONTATO FROM TGFCTT WHERE CODPARC = :CODPARC"),
                               {{QStringLiteral("CODPARC"), conv::Int(codParc)}})
                     .toLongLong();
  const QVariantMap ctt = Linha(
      c,
      QStringLiteral("SELECT NOMECONTATO, CODEND, NUMEND, CODCID, CODBAI, TELEFONE, CEP, COMPLEMENTO FROM TGFCTT"
                     " WHERE CODPARC = :CODPARC AND CODCONTATO = :CODCONTATO"),
      {{QStringLiteral("CODPARC"), conv::Int(codParc)}, {QStringLiteral("CODCONTATO"), conv::Int(codContato)}});
  // Without a contact row there are no address codes to look up, so the empty map leaves the
  // contact's address blank.
  const QVariantMap cttEnd = ctt.isEmpty() ? QVariantMap() : Endereco(c, I(ctt, "CODEND"), I(ctt, "CODBAI"), I(ctt, "CODCID"));
  const QVariantMap principal = Endereco(c, I(par, "CODEND"), I(par, "CODBAI"), I(par, "CODCID"));
  const QVariantMap transp =
      Linha(c, QStringLiteral("SELECT NOMEPARC, RAZAOSOCIAL, TELEFONE FROM TGFPAR WHERE CODPARC = :CODPARC"),
            {{QStringLiteral("CODPARC"), conv::Int(cab.FieldByName(QStringLiteral("CODPARCTRANSP")).AsInteger())}});
  // Left joins keep the company's row when its street, district, city or state is missing; inner
  // joins would lose its name and telephone as well.
  const QVariantMap emp = Linha(
      c,
      QStringLiteral("SELECT EMP.RAZAOSOCIAL, EMP.TELEFONE, EMP.NOMEFANTASIA, EN.TIPO, EN.NOMEEND, EMP.NUMEND,"
                     " BAI.NOMEBAI, CID.NOMECID, UFS.UF, EMP.CEP, EMP.EMAIL FROM TSIEMP EMP"
                     " LEFT JOIN TSIEND EN ON EN.CODEND = EMP.CODEND LEFT JOIN TSIBAI BAI ON BAI.CODBAI = EMP.CODBAI"
                     " LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"
                     " WHERE EMP.CODEMP = :CODEMP"),
      {{QStringLiteral("CODEMP"), conv::Int(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger())}});
  db::MemoryTable& t = *TabDados;
  // SEQUENCIAL runs from 1 to n and QTDETIQUETAS repeats n in each record, so with n = 3 the
  // labels carry 1, 2 and 3, each with the total 3.
  for (int i = 1; i <= n; ++i) {
    t.Append();
    // Sets one field of the record just appended, by name. Values taken straight from a map may be
    // null, while those read through T are trimmed text, never null.
    auto set = [&t](const char* campo, const QVariant& v) { t.FieldByName(QLatin1String(campo)).SetValue(v); };
    set("NUMNOTA", cab.FieldByName(QStringLiteral("NUMNOTA")).Value());
    set("NUNOTA", cab.FieldByName(QStringLiteral("NUNOTA")).Value());
    set("QTDVOL", cab.FieldByName(QStringLiteral("QTDVOL")).Value());
    set("CODPARC", codParc);
    // These columns have the same names in TGFPAR and in TabDados, so they are copied in a loop.
    // CEP is left out of the list because it goes through CepExibido first.
    for (const char* c2 : {"NOMEPARC", "RAZAOSOCIAL", "NUMEND", "TELEFONE", "COMPLEMENTO", "CAIXAPOSTAL", "IDENTINSCESTAD",
                           "CGC_CPF", "DTCAD"})
      set(c2, par.value(QLatin1String(c2)));
    set("CEP", etiquetasParceiros::CepExibido(T(par, "CEP")));
    // The unprefixed address fields hold the partner's main address; delivery, receiving and
    // contact have prefixes of their own.
    for (const char* c2 : {"TIPO", "NOMEEND", "NOMEBAI", "CODREG", "NOMECID", "UF"}) set(c2, principal.value(QLatin1String(c2)));
    set("EMP_RAZAOSOCIAL", emp.value(QStringLiteral("RAZAOSOCIAL")));
    set("EMP_TELEFONE", emp.value(QStringLiteral("TELEFONE")));
    set("EMP_NOMEFANTASIA", emp.value(QStringLiteral("NOMEFANTASIA")));
    set("EMP_NOMEEND", emp.value(QStringLiteral("NOMEEND")));
    set("EMP_NUMEND", emp.value(QStringLiteral("NUMEND")));
    set("EMP_NOMEBAI", emp.value(QStringLiteral("NOMEBAI")));
    set("EMP_NOMECID", emp.value(QStringLiteral("NOMECID")));
    set("EMP_UF", emp.value(QStringLiteral("UF")));
    set("EMP_CEP", emp.value(QStringLiteral("CEP")));
    set("EMP_EMAIL", emp.value(QStringLiteral("EMAIL")));
    set("TRANS_NOMEPARC", transp.value(QStringLiteral("NOMEPARC")));
    set("TRANS_RAZAOSOCIAL", transp.value(QStringLiteral("RAZAOSOCIAL")));
    set("TRANS_TELEFONE", transp.value(QStringLiteral("TELEFONE")));
    set("ENTREGA_TIPO", T(entrega, "TIPO"));
    set("ENTREGA_NOMEEND", T(entrega, "NOMEEND"));
    set("ENTREGA_NOMEBAI", T(entrega, "NOMEBAI"));
    set("ENTREGA_NOMECID", T(entrega, "NOMECID"));
    set("ENTREGA_UF", T(entrega, "UF"));
    set("ENTREGA_NUM", cpl.value(QStringLiteral("NUMENTREGA")));
    set("ENTREGA_COMPLEMENTO", cpl.value(QStringLiteral("COMPLENTREGA")));
    set("ENTREGA_CEP", cpl.value(QStringLiteral("CEPENTREGA")));
    set("RECEBE_TIPO", T(recebe, "TIPO"));
    set("RECEBE_NOMEEND", T(recebe, "NOMEEND"));
    set("RECEBE_NOMEBAI", T(recebe, "NOMEBAI"));
    set("RECEBE_NOMECID", T(recebe, "NOMECID"));
    set("RECEBE_UF", T(recebe, "UF"));
    set("RECEBE_NUM", cpl.value(QStringLiteral("NUMRECEB")));
    set("RECEBE_COMPLEMENTO", cpl.value(QStringLiteral("COMPLRECEB")));
    set("RECEBE_CEP", cpl.value(QStringLiteral("CEPRECEB")));
    set("NOMECONTATO", T(ctt, "NOMECONTATO"));
    set("CONTATO_NUM", T(ctt, "NUMEND"));
    set("CONTATO_COMPLEMENTO", T(ctt, "COMPLEMENTO"));
    set("CONTATO_CEP", etiquetasParceiros::CepExibido(T(ctt, "CEP")));
    set("CONTATO_TELEFONE", T(ctt, "TELEFONE"));
    set("CONTATO_TIPO", T(cttEnd, "TIPO"));
    set("CONTATO_NOMEEND", T(cttEnd, "NOMEEND"));
    set("CONTATO_NOMEBAI", T(cttEnd, "NOMEBAI"));
    set("CONTATO_NOMECID", T(cttEnd, "NOMECID"));
    set("CONTATO_UF", T(cttEnd, "UF"));
    set("QTDETIQUETAS", n);
    set("SEQUENCIAL", i);
    t.Post();
  }
}

// ---- by serial number ------------------------------------------------------------------------

QStringList TfrmEtiquetaSelProSerie::SQLItensSerie() {
  // One row per serial number, each worth one label (QTDIMP is fixed at 1). QTDE stays the item's
  // quantity: an item of 3 with three different serials gives three rows, each with QTDE 3. The
  // marker closes the WHERE clause, so a condition put in its place has to begin with AND.
  return {QStringLiteral("SELECT CAB.NUNOTA, ITE.CODPROD, CAB.NUMNOTA, CAB.DTNEG, ITE.CODEMP, ITE.CONTROLE, ITE.CODLOCALORIG,"),
          QStringLiteral("  ITE.CODVOL, SUM(ITE.QTDNEG) AS QTDE, PRO.DESCRPROD, PRO.REFERENCIA, CAST(1 AS FLOAT) AS QTDIMP,"),
          QStringLiteral("  SER.SERIE"),
          QStringLiteral("FROM TGFITE ITE, TGFPRO PRO, TGFCAB CAB, TGFPAR PAR, TGFSER SER"),
          QStringLiteral("WHERE ITE.CODPROD = PRO.CODPROD AND ITE.NUNOTA = CAB.NUNOTA AND SER.NUNOTA = CAB.NUNOTA"),
          QStringLiteral("  AND SER.SEQUENCIA = ITE.SEQUENCIA AND ITE.QTDNEG > 0 AND ITE.SEQUENCIA > 0"),
          QStringLiteral("  AND CAB.CODPARC = PAR.CODPARC"),
          QStringLiteral("/* FILTRO NOTAS */"),
          QStringLiteral("GROUP BY CAB.NUNOTA, ITE.CODPROD, CAB.NUMNOTA, CAB.DTNEG, ITE.CODEMP, ITE.CONTROLE,"),
          QStringLiteral("  ITE.CODLOCALORIG, ITE.CODVOL, PRO.DESCRPROD, PRO.REFERENCIA, SER.SERIE"),
          QStringLiteral("ORDER BY CAB.NUNOTA, ITE.CODPROD")};
}

TfrmEtiquetaSelProSerie::TfrmEtiquetaSelProSerie(QWidget* parent) : TfrmEtiquetaSelPro(parent, false) {
  setObjectName(QStringLiteral("frmEtiquetaSelProSerie"));
  setWindowTitle(QStringLiteral("Etiquetas por Série"));
  queTGFITE->SQL = SQLItensSerie();
  // The base's handler is copied before it is replaced and then called first, so its field
  // settings remain and those below are applied on top of them.
  auto definidos = queTGFITE->OnFieldsDefined;
  queTGFITE->OnFieldsDefined = [definidos](db::DataSet& ds) {
    if (definidos) definidos(ds);
    // The count is hidden and locked because a serial number gets exactly the one label the query
    // gives it.
    db::Field& q = ds.FieldByName(QStringLiteral("QTDIMP"));
    q.ReadOnly = true;
    q.Visible = false;
    ds.FieldByName(QStringLiteral("SERIE")).DisplayLabel = QStringLiteral("Série");
  };
  // The filter's query brings SER.SERIE too, so serial numbers are among its columns. It joins
  // TGFSER on note and sequence, as the items' query does.
  queFiltro->SQL = QStringList{
      QStringLiteral("SELECT ITE.NUNOTA, ITE.CODPROD, PRO.DESCRPROD, PRO.REFERENCIA, PRO.MARCA, ITE.CODEMP, ITE.CONTROLE,"),
      QStringLiteral("  ITE.CODLOCALORIG, SER.SERIE"),
      QStringLiteral("FROM TGFITE ITE, TGFPRO PRO, TGFSER SER WHERE PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("  AND SER.NUNOTA = ITE.NUNOTA AND SER.SEQUENCIA = ITE.SEQUENCIA")};
  // Comes after the queries are replaced, and runs here because the base's constructor cannot
  // reach this class's FormCreate.
  FormCreate();
}

void TfrmEtiquetaSelProSerie::FormCreate() {
  TfrmEtiquetaSelPro::FormCreate();
  // Runs after the base's FormCreate and gives the filter this dialog's own title. The key
  // includes the logged user's code, so it differs from user to user.
  Filtros->Inicializa(QStringLiteral("etqssr") + IntToStrZero(DmTSI().CodUsuLogado, 4),
                      QStringLiteral("Filtro de produtos e séries p/ etiquetas"), btnFiltros);
}

QStringList TfrmEtiquetaSelProSerie::CamposEtiqueta() const {
  // Declares the field that CompletaEtiqueta fills; one is of no use without the other.
  return TfrmEtiquetaSelPro::CamposEtiqueta() << QStringLiteral("SERIE:T:60");
}

// Takes the serial from queTGFITE's current row, so the query must be standing on the item whose
// label is being completed.
void TfrmEtiquetaSelProSerie::CompletaEtiqueta(db::MemoryTable& etiqueta) {
  etiqueta.FieldByName(QStringLiteral("SERIE")).SetAsString(queTGFITE->FieldByName(QStringLiteral("SERIE")).AsString());
}

void TfrmEtiquetaSelProSerie::CarregaNotas(const QList<qint64>& notas) {
  // The base takes the notes as text, so the list is converted to the "(n1,n2,...)" form first.
  TfrmEtiquetaSelPro::CarregaNotas(ListaTexto(notas));
}

void TfrmEtiquetaSelProSerie::MostraNotas(const QList<qint64>& notas) {
  CarregaNotas(notas);
  exec();
}

namespace {
namespace frmEtiquetaSelPar_cpp {

// The leading "::" names the service interface of the global namespace; inside compras the same
// name alone would mean the dialog.
class TEtiquetaSelParServico : public ::TfrmEtiquetaSelPar {
 public:
  using ::TfrmEtiquetaSelPar::TfrmEtiquetaSelPar;
  void MostraNotas(const QList<qint64>& notas) override {
    // The dialog lives only for this call: MostraNotas returns once it is closed, and its
    // destructor then saves the user's choices.
    compras::TfrmEtiquetaSelPar d;
    d.MostraNotas(notas);
  }
};
class TEtiquetaSelProSerieServico : public ::TfrmEtiquetaSelProSerie {
 public:
  using ::TfrmEtiquetaSelProSerie::TfrmEtiquetaSelProSerie;
  void MostraNotas(const QList<qint64>& notas) override {
    // Also a new dialog per call, so no notes or filters held in memory pass from one opening to
    // the next.
    compras::TfrmEtiquetaSelProSerie d;
    d.MostraNotas(notas);
  }
};

}  // namespace frmEtiquetaSelPar_cpp
}  // namespace

void RegistraEtiquetasSelecao() {
  // Only the factories are registered here; a service is created when its factory is called. The
  // application object becomes its parent and deletes it at the end, so it should already exist by
  // then.
  RegistroFrmEtiquetaSelPar::Registra([] { return new TEtiquetaSelParServico(QCoreApplication::instance()); });
  RegistroFrmEtiquetaSelProSerie::Registra([] { return new TEtiquetaSelProSerieServico(QCoreApplication::instance()); });
}

}  // namespace compras
