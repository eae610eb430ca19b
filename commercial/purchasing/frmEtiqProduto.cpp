/*
 * Produces product labels from the items of a set of notes, in kinds numbered 0 to 18.
 * TipoEtiqueta and Notas must be set before FormShow, which shapes the item query by kind and
 * copies its rows into TGFITE, the in-memory list where the user corrects the label counts.
 * btnOKClick reads that same list back along one of two routes: page kinds go through
 * ImprimePaginas to the report layouts, and the others become bytes in GeraEtiquetas that are
 * written raw to the chosen printer. Because the columns vary with the kind, the generators look
 * most fields up by name and accept their absence. The chosen printer is stored per user and kind
 * when the dialog ends.
 */
#include "commercial/purchasing/frmEtiqProduto.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "commercial/purchasing/etiquetasEtiquetadora.h"
#include "commercial/purchasing/etiquetasTexto.h"
#include "commercial/purchasing/relEtqProduto.h"
#include "pricing/dmEstComercial.h"
#include "platform/os/ProgramFolder.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Ampulheta.h"
#include "platform/ui/Dialogs.h"
#include "print/saidaBruta.h"

namespace compras {

namespace {
namespace frmEtiqProduto {

using conv::Binds;

// Kinds that GeraEtiquetas hands to EtiquetasTexto. A kind found neither here nor in Pagina (4, 7,
// 8, 10, 12, 13, 14, 16, 17) goes to EtiquetasImpressora instead.
bool Texto(int tipo) { return tipo == 0 || tipo == 2 || tipo == 3 || tipo == 5; }
// Must match the cases of the switch in ImprimePaginas: a kind added here without a case there
// ends in its "Tipo de etiqueta inválido" exception.
bool Pagina(int tipo) { return tipo == 1 || tipo == 6 || tipo == 9 || tipo == 11 || tipo == 15 || tipo == 18; }

// The columns each kind lists besides product, company, description,
// reference, location and currency, and whether its rows stay per note.
struct TColunasTipo {
  bool nota = false, controle = true, local = false, nuNota = false, volume = false;
};
// Each flag adds columns to the GROUP BY of SQLItens, so it also decides which items are summed
// together. Kind 0 has only the control: a product with 3 units in one note and 5 in another, same
// company and control, becomes one row of 8. Kind 17 adds the note and the unit, so those two stay
// apart.
TColunasTipo Colunas(int tipo) {
  TColunasTipo c;
  c.nota = tipo == 2 || tipo == 3 || tipo == 5 || tipo == 7 || tipo == 11 || tipo == 17;
  c.controle = !(tipo == 5 || tipo == 12 || tipo == 13 || tipo == 14);
  // Each of these kinds also keeps the control, which SQLItens needs before it can look up the
  // stock row's bar code.
  c.local = tipo == 3 || tipo == 4 || tipo == 6 || tipo == 8 || tipo == 11 || tipo == 16;
  c.nuNota = tipo == 7 || tipo == 17;
  c.volume = tipo == 17;
  return c;
}

// The item statement of a kind over the notes bound as :N0, :N1, ...
QStringList SQLItens(int tipo, int notas) {
  // FormShow binds the values under these same names, N0 to N(count - 1), so both sides must keep
  // the numbering.
  QStringList nomes;
  for (int i = 0; i < notas; ++i) nomes << QStringLiteral(":N%1").arg(i);
  // The statement of kinds 15 and 18 drops the first four characters, "ITE.", and puts "CAB." in
  // their place; a longer or shorter alias here would break that cut. With no notes the text reads
  // "IN ()", which FormShow replaces before opening.
  const QString emNotas = QStringLiteral("ITE.NUNOTA IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  // Seed batches: one row per item with its batch columns.
  if (tipo == 9)
    return {QStringLiteral("SELECT ITE.NUNOTA, CAB.NUMNOTA, ITE.CODPROD, PRO.DESCRPROD, ITE.CONTROLE, ITE.QTDNEG AS QTDE,"
                           " ITE.AD_GERMINA, ITE.AD_PUREZA, ITE.AD_DTTESTE, ITE.AD_DTVAL, ITE.AD_PAISPROCED,"
                           " ITE.AD_PAISORIGEM, ITE.AD_QTDESEMENTES, PRO.PESOBRUTO"),
            QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
            QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
            QStringLiteral("WHERE ITE.QTDNEG > 0 AND ") + emNotas, QStringLiteral("ORDER BY ITE.NUNOTA, ITE.SEQUENCIA")};
  // The A4 form and the price labels: one row per item, with the partner.
  if (tipo == 15 || tipo == 18)
    return {QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, ITE.CODPROD, PRO.DESCRPROD,"
                           " ITE.QTDNEG AS QTDE"),
            QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
            QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
            QStringLiteral("WHERE ITE.QTDNEG > 0 AND ") + emNotas.mid(4).prepend(QStringLiteral("CAB.")),
            QStringLiteral("ORDER BY CAB.NUNOTA, ITE.CODPROD, ITE.SEQUENCIA")};
  // From here on the statement is grouped. The columns in grupo serve the SELECT, the GROUP BY and
  // the ORDER BY alike, so the order in which they are appended is also the sort order of the
  // list: by note first for the kinds that keep it, then by product.
  const TColunasTipo c = Colunas(tipo);
  QStringList grupo;
  if (c.nuNota) grupo << QStringLiteral("CAB.NUNOTA");
  if (c.nota) grupo << QStringLiteral("CAB.NUMNOTA") << QStringLiteral("CAB.DTNEG");
  grupo << QStringLiteral("ITE.CODPROD") << QStringLiteral("ITE.CODEMP") << QStringLiteral("PRO.DESCRPROD")
        << QStringLiteral("PRO.REFERENCIA") << QStringLiteral("PRO.LOCALIZACAO") << QStringLiteral("PRO.CODMOEDA");
  // What the writers read of the product, in the same statement (hidden).
  QStringList produto{QStringLiteral("PRO.MARCA"), QStringLiteral("PRO.REFFORN"), QStringLiteral("PRO.COMPLDESC"),
                      QStringLiteral("PRO.CODGRUPOPROD"), QStringLiteral("PRO.CODVOL")};
  if (c.controle) grupo << QStringLiteral("ITE.CONTROLE");
  if (c.local) grupo << QStringLiteral("ITE.CODLOCALORIG");
  if (c.volume) grupo << QStringLiteral("ITE.CODVOL");
  // Packages instead of units (a product without its package quantity
  // counts units).
  const QString qtde = tipo == 7 ? QStringLiteral("SUM(CASE WHEN COALESCE(PRO.QTDEMB, 0) > 0 THEN ITE.QTDNEG / PRO.QTDEMB"
                                                  " ELSE ITE.QTDNEG END) AS QTDE")
                                 : QStringLiteral("SUM(ITE.QTDNEG) AS QTDE");
  // Only the SELECT copy gets the alias; the GROUP BY needs the plain column names, so produto
  // itself stays unchanged. The alias lands on the last entry, so PRO.CODVOL must remain last. It
  // keeps the product's unit apart from ITE.CODVOL, which kind 17 lists as well.
  QStringList extras = produto;
  extras.last() += QStringLiteral(" AS CODVOLPRO");
  // The stock row's bar code and the location's name of a row with its
  // location (null bar code: none).
  if (c.local && c.controle)
    extras << QStringLiteral("(SELECT MAX(EST.CODBARRA) FROM TGFEST EST WHERE EST.CODEMP = ITE.CODEMP"
                             " AND EST.CODPROD = ITE.CODPROD AND EST.CODLOCAL = ITE.CODLOCALORIG"
                             " AND EST.CONTROLE = ITE.CONTROLE) AS CODBARRAEST")
           << QStringLiteral("(SELECT MAX(LOC.DESCRLOCAL) FROM TGFLOC LOC WHERE LOC.CODLOCAL = ITE.CODLOCALORIG)"
                             " AS DESCRLOCAL");
  // Columns selected without an aggregate must be grouped too, hence the hidden product columns
  // here. The ORDER BY leaves them out.
  const QStringList agrupa = grupo + produto;
  // The WHERE must remain the fourth piece in each of the three statements, because FormShow edits
  // the piece at index 3 when there are no notes.
  return {QStringLiteral("SELECT ") + grupo.join(QStringLiteral(", ")) + QStringLiteral(", ") + extras.join(QStringLiteral(", ")) +
              QStringLiteral(", ") + qtde,
          QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
          QStringLiteral("JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
          QStringLiteral("WHERE ITE.QTDNEG > 0 AND ") + emNotas +
              // The EAN-13 sheet: only references of a leading 7.
              (tipo == 6 ? QStringLiteral(" AND SUBSTR(PRO.REFERENCIA, 1, 1) = '7'") : QString()),
          QStringLiteral("GROUP BY ") + agrupa.join(QStringLiteral(", ")),
          QStringLiteral("ORDER BY ") + grupo.join(QStringLiteral(", "))};
}

// First row of the statement, or an empty map when there is none. Values read from an empty map
// come out as empty text, 0 or a null date, so a missing company or note header gives blank label
// fields instead of an error.
QVariantMap Linha(const QString& sql, const Binds& binds) {
  const QList<QVariantMap> l = conv::Linhas(DmTSI().dba, sql, binds);
  return l.isEmpty() ? QVariantMap() : l.first();
}

// The version of the price table typed in the field valid at the date
// (kinds 5, 8 and 18); a code that is not a whole number is refused.
int VersaoTabela(const QString& texto, TDateTime hoje) {
  // An empty field fails the conversion as well and is refused; the field's initial "0" passes as
  // a code.
  bool ok = false;
  const int codTab = texto.trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Tabela de preço inválida."));
  // Picks the latest start date not after the given day. With versions starting on 1 January and 1
  // March, 15 February gets the January one and 1 March already gets the new one.
  return DmTSI()
      .dba
      .SelectValue(QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR = (SELECT"
                                  " MAX(T2.DTVIGOR) FROM TGFTAB T2 WHERE T2.CODTAB = :CODTAB AND T2.DTVIGOR <= :HOJE)"),
                   {{QStringLiteral("CODTAB"), conv::Int(codTab)}, {QStringLiteral("HOJE"), conv::Dia(hoje)}})
      .toInt();
}

// Only the table version, the product and the date vary between calls, so rows of one product with
// different controls get the same price. Four decimals are kept here; the labels cut to two when
// they format the text.
num::Decimal PrecoTabela(int nuTab, int codProd, TDateTime hoje) {
  return num::Decimal::De(RegistroDmEst::Instancia().ObtemPreco(nuTab, codProd, QStringLiteral(" "), hoje, 0)).Arredonda(4);
}

}  // namespace frmEtiqProduto
}  // namespace

// Builds the controls only. The kind is assigned after construction, so whatever depends on it
// (visible fields, printers, items) waits for FormShow.
TfrmEtiqProduto::TfrmEtiqProduto(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmEtiqProduto"));
  setWindowTitle(QStringLiteral("Impressão de Etiquetas por Produtos"));
  btnHelp->hide();
  auto* l = new QVBoxLayout(pnlCentro);
  auto* linha = new QHBoxLayout;
  auto* labImp = new QLabel(QStringLiteral("Impressora:"), pnlCentro);
  cbImpressora = new QComboBox(pnlCentro);
  cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
  labImp->setBuddy(cbImpressora);
  cbpTipo = new QComboBox(pnlCentro);
  cbpTipo->setObjectName(QStringLiteral("cbpTipo"));
  // The position in this list is what GeraEtiquetas passes to CodigoCompressao, so entries can't
  // be reordered freely. The eight entries are positions 0 to 7, the range to which the stored
  // TIPOIMP is clamped below: a stored 9 selects position 7.
  cbpTipo->addItems({QString(), QStringLiteral("ELEBRA/RIMA"), QStringLiteral("EPSON"), QStringLiteral("RIMA/ITAUTEC"),
                     QStringLiteral("ELGIN"), QStringLiteral("OUTRAS"), QStringLiteral("DESKJET"),
                     QStringLiteral("XEROX LASER")});
  auto* labTab = new QLabel(QStringLiteral("Tabela:"), pnlCentro);
  labTab->setObjectName(QStringLiteral("labTabela"));
  ediTabela = new QLineEdit(QStringLiteral("0"), pnlCentro);
  ediTabela->setObjectName(QStringLiteral("ediTabela"));
  labTab->setBuddy(ediTabela);
  auto* labInicio = new QLabel(QStringLiteral("Iniciar na etiqueta:"), pnlCentro);
  labInicio->setObjectName(QStringLiteral("labInicio"));
  speInicio = new QSpinBox(pnlCentro);
  speInicio->setObjectName(QStringLiteral("speInicio"));
  // The value goes unchanged to FolhaEAN as the first label position, counted from 1. Only kind 6
  // shows and reads it.
  speInicio->setRange(1, 76);
  speInicio->setValue(1);
  labInicio->setBuddy(speInicio);
  labInicio->hide();
  speInicio->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{labImp, cbImpressora, cbpTipo, labTab, ediTabela, labInicio, speInicio})
    linha->addWidget(w);
  l->addLayout(linha);
  // An empty placeholder, so that the pointer is valid from the start; FormShow deletes it and
  // builds the real list.
  TGFITE = new db::MemoryTable(this);
  TGFITE->setObjectName(QStringLiteral("TGFITE"));
  griEtiquetas = new TTovGrade(pnlCentro);
  griEtiquetas->setObjectName(QStringLiteral("griEtiquetas"));
  l->addWidget(griEtiquetas, 1);
  prbGeracao = new QProgressBar(pnlCentro);
  prbGeracao->setObjectName(QStringLiteral("prbGeracao"));
  l->addWidget(prbGeracao);
  // btnOKClick lets its exceptions out after informing the user, so the click has to run inside
  // Protegido.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // The printer type of the installation.
  if (DmTSIExiste() && DmTSI().dba.Connected())
    cbpTipo->setCurrentIndex(std::clamp(static_cast<int>(DmTSI().ParamInteiro(QStringLiteral("TIPOIMP"))), 0, 7));
  resize(760, 460);
  FormCreate();
}

// The service's Executa ignores a kind outside this range without any message.
bool TfrmEtiqProduto::TipoConstruido(int tipo) { return tipo >= 0 && tipo <= 18; }

// "(10, 20)" gives 10 and 20, and "10,,20" gives the same because empty parts are skipped. A part
// holding only a space is not empty and is refused, like any other text that is not a number. ""
// and "()" give an empty list. Repeated numbers are kept.
QList<qint64> TfrmEtiqProduto::ListaNotas(const QString& notas) {
  QString t = notas.trimmed();
  // At most one parenthesis is removed at each end, so "((10))" is refused as an invalid note.
  if (t.startsWith(QLatin1Char('('))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char(')'))) t.chop(1);
  QList<qint64> r;
  for (const QString& p : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = p.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Nota inválida na lista de etiquetas: ") + p.trimmed());
    r << n;
  }
  return r;
}

// Kind 7, for example, uses "ESTUETPR7". FormShow reads and FormClose writes under this key;
// changing its form would lose the printers users have already saved.
QString TfrmEtiqProduto::ChaveConfig() const { return QStringLiteral("ESTUETPR") + QString::number(TipoEtiqueta); }

// Needs TipoEtiqueta and Notas set and the database connected. Calling it again rebuilds the item
// list from the notes, which discards the counts typed so far.
void TfrmEtiqProduto::FormShow() {
  using namespace frmEtiqProduto;
  TDmTSI& dm = DmTSI();
  if (TipoEtiqueta == 2 || TipoEtiqueta == 5) setWindowTitle(QStringLiteral("Impressão de Etiquetas por Pedido."));
  // These are exactly the kinds that call VersaoTabela with this field: 5 and 8 in GeraEtiquetas,
  // 18 in ImprimePaginas. A new kind with prices has to be added in both places, or it would use a
  // field the user can't see.
  const bool tabela = TipoEtiqueta == 5 || TipoEtiqueta == 8 || TipoEtiqueta == 18;
  ediTabela->setVisible(tabela);
  findChild<QWidget*>(QStringLiteral("labTabela"))->setVisible(tabela);
  speInicio->setVisible(TipoEtiqueta == 6);
  findChild<QWidget*>(QStringLiteral("labInicio"))->setVisible(TipoEtiqueta == 6);
  // None of these kinds reads the printer type; only the text kinds 0, 2, 3 and 5 turn it into a
  // compression code.
  if (TipoEtiqueta == 8 || (TipoEtiqueta >= 11 && TipoEtiqueta <= 15) || TipoEtiqueta == 17 || TipoEtiqueta == 18) {
    cbpTipo->setCurrentIndex(0);
    cbpTipo->setEnabled(false);
  }
  // The configured printers; the label printer of the installation first
  // when the list lacks it.
  cbImpressora->clear();
  const QString padrao = dm.ParamTexto(QStringLiteral("IMPETIQ")).trimmed();
  QStringList nomes;
  for (const auto& i : dmImpressora().Impressoras()) nomes << i.Nome;
  if (!padrao.isEmpty() && !nomes.contains(padrao)) nomes.prepend(padrao);
  cbImpressora->addItems(nomes);
  // The choices are applied from weakest to strongest: the installation's label printer, then the
  // one this user last saved for the kind, then the fixed port of kind 17. Each later step
  // overrides the earlier one, so their order matters.
  if (!padrao.isEmpty()) cbImpressora->setCurrentText(padrao);
  QStringList config;
  dm.CarregarConfiguracao(dm.CodUsuLogado, ChaveConfig(), config);
  for (const QString& c : config)
    if (c.startsWith(QLatin1String("DescrImpressora="))) {
      // Takes everything after the first "=", so a printer name that itself contains "=" is kept
      // whole. A saved printer no longer in the list is ignored and the default selection stays.
      const QString nome = c.section(QLatin1Char('='), 1);
      if (nomes.contains(nome)) cbImpressora->setCurrentText(nome);
    }
  // This kind is tied to the parallel port: the entry is added when the list lacks it, and the
  // disabled box stops the user from choosing another.
  if (TipoEtiqueta == 17) {
    if (cbImpressora->findText(QStringLiteral("lpt1:")) < 0) cbImpressora->addItem(QStringLiteral("lpt1:"));
    cbImpressora->setCurrentText(QStringLiteral("lpt1:"));
    cbImpressora->setEnabled(false);
  }

  // The items of the notes, per kind; only the label count can be edited.
  const QList<qint64> notas = ListaNotas(Notas);
  db::Query q(nullptr, &dm.dba);
  q.SQL = SQLItens(TipoEtiqueta, static_cast<int>(notas.size()));
  for (int i = 0; i < notas.size(); ++i) q.ParamByName(QStringLiteral("N%1").arg(i)).SetValue(notas[i]);
  // "IN ()" is not valid in Oracle SQL, while "IN (NULL)" matches no row. The query therefore
  // still opens and delivers its columns, and the grid comes up empty with the right headings.
  if (notas.isEmpty()) q.SQL[3].replace(QStringLiteral("IN ()"), QStringLiteral("IN (NULL)"));
  q.Open();
  // The list's columns are the kind's: a new in-memory list each time.
  griEtiquetas->SetDataSet(nullptr);
  // The grid was detached just before, so it holds no pointer to the table being deleted.
  delete TGFITE;
  TGFITE = new db::MemoryTable(this);
  TGFITE->setObjectName(QStringLiteral("TGFITE"));
  // Has two roles: the order of the entries is the column order of the grid, and a field without
  // an entry stays in the list but hidden, for the generators to read.
  const QList<std::pair<const char*, const char*>> rotulos{
      {"NUNOTA", "Nro Único"},   {"NUMNOTA", "Nro Nota"},   {"DTNEG", "Dt.Negoc."},       {"CODPROD", "Produto"},
      {"CODEMP", "Empresa"},     {"DESCRPROD", "Descrição"}, {"REFERENCIA", "Referência"}, {"LOCALIZACAO", "Localização"},
      {"CODMOEDA", "Moeda"},     {"CONTROLE", "Controle"},   {"CODLOCALORIG", "Cód. Local"}, {"CODVOL", "Cód. Volume"},
      {"CODPARC", "Parceiro"},   {"NOMEPARC", "Nome"},       {"QTDE", "Qtde de Etiquetas"}};
  // Labelled fields the query returned come first, in the order above; the remaining ones, such as
  // MARCA and REFFORN, follow.
  QStringList campos;
  for (const auto& [nome, rotulo] : rotulos)
    if (q.FindField(QLatin1String(nome))) campos << QLatin1String(nome);
  for (const QString& nome : q.FieldNames())
    if (!campos.contains(nome)) campos << nome;
  for (const QString& nome : campos) {
    const db::Field& f = q.FieldByName(nome);
    const bool qtde = nome == QLatin1String("QTDE");
    // These two columns come from subqueries, so they get a fixed text type of 60 characters
    // instead of relying on the type reported for a computed column. QTDE is likewise forced to a
    // floating type, since kind 7 divides by the package quantity and can give fractions.
    const bool texto = nome == QLatin1String("CODBARRAEST") || nome == QLatin1String("DESCRLOCAL");
    db::Field& n = TGFITE->AddField(nome, qtde ? db::FieldType::Float : texto ? db::FieldType::String : f.DataType(),
                                    texto ? 60 : f.Size());
    n.ReadOnly = !qtde;
    n.Visible = false;
    for (const auto& [nomeRotulo, rotulo] : rotulos)
      if (nome == QLatin1String(nomeRotulo)) {
        n.DisplayLabel = QString::fromUtf8(rotulo);
        // The currency stays hidden, but it must be in the list: kind 5 reads it to decide whether
        // to convert the price.
        n.Visible = nome != QLatin1String("CODMOEDA");
      }
    // The form and the price labels list the item's quantity; the price
    // labels print one per item and show neither it nor the partner.
    if (qtde && (TipoEtiqueta == 15 || TipoEtiqueta == 18)) n.DisplayLabel = QStringLiteral("Qtde");
    if (TipoEtiqueta == 18 && (qtde || nome == QLatin1String("CODPARC") || nome == QLatin1String("NOMEPARC")))
      n.Visible = false;
  }
  TGFITE->Open();
  for (q.First(); !q.Eof(); q.Next()) {
    TGFITE->Append();
    for (const QString& n : TGFITE->FieldNames()) {
      db::Field& f = TGFITE->FieldByName(n);
      // Fields other than QTDE are read-only for the user, so the flag is lifted to load the value
      // and then put back as it was.
      const bool ro = f.ReadOnly;
      f.ReadOnly = false;
      f.SetValue(q.FieldByName(n).Value());
      f.ReadOnly = ro;
    }
    TGFITE->Post();
  }
  // The grid is attached only after the list is filled and positioned on its first row, so it does
  // not follow each append.
  TGFITE->First();
  griEtiquetas->SetDataSet(TGFITE);
}

// Only builds the bytes; btnOKClick does the writing. It walks TGFITE with the table's own cursor
// and so leaves it at the end, and it expects a pending edit to have been posted beforehand.
QByteArray TfrmEtiqProduto::GeraEtiquetas() {
  using namespace frmEtiqProduto;
  using etiquetasProduto::QuantidadeEtiquetas;
  TDmTSI& dm = DmTSI();
  // A column the kind does not list reads as empty text, or 0 for numbers, which lets one filling
  // loop serve kinds with different columns.
  auto txt = [&](const char* c) { return TGFITE->FindField(QLatin1String(c)) ? conv::Texto(*TGFITE, c) : QString(); };
  auto bruto = [&](const char* c) {
    return TGFITE->FindField(QLatin1String(c)) ? TGFITE->FieldByName(QLatin1String(c)).AsString() : QString();
  };
  auto inteiro = [&](const char* c) { return TGFITE->FindField(QLatin1String(c)) ? conv::Inteiro(*TGFITE, c) : 0; };
  // The price table's version at the server's date (kinds 5 and 8).
  int nuTab = 0;
  // Read once, so that the price version, the prices and the currency quotes of one run share the
  // same date even if it runs past midnight.
  const TDateTime hoje = dm.DataServidor();
  // Resolved before the first row: an invalid table code stops the run before any label is built.
  // The other kinds leave it at 0 and do not ask for prices.
  if (TipoEtiqueta == 5 || TipoEtiqueta == 8) nuTab = VersaoTabela(ediTabela->text(), hoje);
  auto preco = [&](int codProd) { return PrecoTabela(nuTab, codProd, hoje); };
  prbGeracao->setValue(0);
  // At least 1 because a QProgressBar whose minimum and maximum are both 0 shows an endless busy
  // animation.
  prbGeracao->setMaximum(std::max(1, TGFITE->RecordCount()));
  if (Texto(TipoEtiqueta)) {
    QList<etiquetasProduto::TLinhaEtiqueta> linhas;
    for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
      etiquetasProduto::TLinhaEtiqueta e;
      e.CodProd = static_cast<int>(inteiro("CODPROD"));
      e.NumNota = inteiro("NUMNOTA");
      if (const db::Field* d = TGFITE->FindField(QStringLiteral("DTNEG")); d && !d->IsNull())
        e.DtNeg = os::ToQDateTime(d->AsDateTime()).date();
      e.DescrProd = txt("DESCRPROD");
      e.Referencia = txt("REFERENCIA");
      e.Controle = bruto("CONTROLE");
      // Passed on as typed. The printer kinds further down differ: there QuantidadeEtiquetas turns
      // the quantity into a label count in this method.
      e.Qtde = conv::Quantia(*TGFITE, "QTDE");
      const Binds chave{{QStringLiteral("CODEMP"), conv::Int(inteiro("CODEMP"))}};
      if (TipoEtiqueta == 0)
        e.RazaoSocial = Linha(QStringLiteral("SELECT RAZAOSOCIAL FROM TSIEMP WHERE CODEMP = :CODEMP"), chave)
                            .value(QStringLiteral("RAZAOSOCIAL"))
                            .toString();
      if (TipoEtiqueta == 3) e.CodBarra = bruto("CODBARRAEST");
      if (TipoEtiqueta == 5) {
        // A product priced in another currency: converted by the
        // currency's quote at the date.
        num::Decimal v = preco(e.CodProd);
        // Currency 0 leaves the table price as it is. A converted price is rounded to four
        // decimals again, so both cases reach the two-decimal text with the same precision. The
        // quote returned in cotacao is not used.
        if (const int moeda = static_cast<int>(inteiro("CODMOEDA")); moeda != 0) {
          double cotacao = 0;
          v = num::Decimal::De(DmEst().ConverteMoeda(moeda, cotacao, v.Valor(), hoje)).Arredonda(4);
        }
        e.Preco = os::Regional().CurrencyString + QLatin1Char(' ') + v.TextoRegional(2);
      }
      linhas << e;
      prbGeracao->setValue(prbGeracao->value() + 1);
    }
    return etiquetasProduto::EtiquetasTexto(TipoEtiqueta, linhas, etiquetasProduto::CodigoCompressao(cbpTipo->currentIndex()));
  }
  // The company pairs whose alternative-unit labels take the complement.
  const QStringList paresComplemento =
      dm.ParamTexto(QLatin1String(dv::kEtiquetaComplemento)).isEmpty()
          ? QStringList{QStringLiteral("1/501")}
          : dm.ParamTexto(QLatin1String(dv::kEtiquetaComplemento)).split(QLatin1Char(','), Qt::SkipEmptyParts);
  // From here on come the kinds for EtiquetasImpressora. Rows with a count of 0 are added too; the
  // count travels in Etiquetas.
  QList<etiquetasProduto::TEtiquetaImpressora> linhas;
  for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
    etiquetasProduto::TEtiquetaImpressora e;
    e.CodProd = static_cast<int>(inteiro("CODPROD"));
    e.NumNota = inteiro("NUMNOTA");
    e.Etiquetas = QuantidadeEtiquetas(TipoEtiqueta, conv::Quantia(*TGFITE, "QTDE"));
    e.DescrProd = txt("DESCRPROD");
    e.Referencia = txt("REFERENCIA");
    e.Controle = bruto("CONTROLE");
    e.Marca = txt("MARCA");
    e.RefForn = txt("REFFORN");
    e.CodVol = txt("CODVOLPRO");
    e.ComplDesc = txt("COMPLDESC");
    // The column exists only for kinds that list the location. A null bar code is recorded apart
    // from an empty one, since AsString alone would not tell the writer which it was.
    if (const db::Field* barra = TGFITE->FindField(QStringLiteral("CODBARRAEST"))) {
      e.CodBarraNulo = barra->IsNull();
      e.CodBarraEstoque = barra->AsString();
      e.DescrLocal = txt("DESCRLOCAL");
    }
    if (TipoEtiqueta == 8) {
      const num::Decimal v = preco(e.CodProd);
      // A zero price becomes empty text instead of "0,00", while the currency symbol is still
      // filled in.
      e.Preco = v.Zero() ? QString() : v.TextoRegional(2);
      e.Moeda = os::Regional().CurrencyString;
      // The product's top group.
      qint64 grupo = inteiro("CODGRUPOPROD");
      // Climbs from the product's group to its parents, overwriting GrupoTopo at each step so that
      // the last group found remains. Group 30 under 20 under 10, with 10 having parent 0, takes
      // three steps and ends with the description of 10. The limit of 64 steps ends the climb if
      // the parents form a circle.
      for (int passos = 0; passos < 64; ++passos) {
        const QVariantMap g = Linha(QStringLiteral("SELECT DESCRGRUPOPROD, CODGRUPAI FROM TGFGRU WHERE CODGRUPOPROD = :G"),
                                    {{QStringLiteral("G"), conv::Int(grupo)}});
        // A group that does not exist ends the climb and keeps the description of the last one
        // found.
        if (g.isEmpty()) break;
        e.GrupoTopo = g.value(QStringLiteral("DESCRGRUPOPROD")).toString();
        const qint64 pai = g.value(QStringLiteral("CODGRUPAI")).toLongLong();
        if (pai <= 0) break;
        grupo = pai;
      }
    }
    if (TipoEtiqueta == 7) {
      // Works per row because kind 7 groups by NUNOTA, so a row belongs to a single note. The left
      // joins keep the header when the partner, carrier or company is missing; only those names
      // come out blank.
      const QVariantMap cab = Linha(QStringLiteral("SELECT CAB.DTENTSAI, PAR.NOMEPARC, TRA.NOMEPARC AS TRANSP, EMP.RAZAOSOCIAL"
                                                   " FROM TGFCAB CAB LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                                                   " LEFT JOIN TGFPAR TRA ON TRA.CODPARC = CAB.CODPARCTRANSP"
                                                   " LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP WHERE CAB.NUNOTA = :N"),
                                    {{QStringLiteral("N"), conv::Int(inteiro("NUNOTA"))}});
      e.Parceiro = cab.value(QStringLiteral("NOMEPARC")).toString();
      e.Transportadora = cab.value(QStringLiteral("TRANSP")).toString();
      e.Empresa = cab.value(QStringLiteral("RAZAOSOCIAL")).toString();
      e.DtEntSai = cab.value(QStringLiteral("DTENTSAI")).toDate();
    }
    if (TipoEtiqueta == 17) {
      // Only an active alternative unit with both a bar code and its type counts. Without one the
      // three fields keep their defaults. If several rows match, the first one returned is used,
      // as the statement sets no order.
      const QVariantMap voa = Linha(QStringLiteral("SELECT QUANTIDADE, CODBARRA, TIPCODBARRA FROM TGFVOA WHERE CODPROD = :P"
                                                   " AND CODVOL = :V AND ATIVO = 'S' AND CODBARRA IS NOT NULL"
                                                   " AND TIPCODBARRA IS NOT NULL"),
                                    {{QStringLiteral("P"), conv::Int(e.CodProd)}, {QStringLiteral("V"), conv::Txt(txt("CODVOL"))}});
      if (!voa.isEmpty()) {
        e.CodBarraAlt = voa.value(QStringLiteral("CODBARRA")).toString().trimmed();
        e.TipoBarraAlt = voa.value(QStringLiteral("TIPCODBARRA")).toString().trimmed();
        // The label takes a whole number, so the quantity is rounded before the conversion: 11.6
        // gives 12, where a plain cast would give 11.
        e.QtdUnidade = static_cast<int>(num::Decimal::De(voa.value(QStringLiteral("QUANTIDADE")).toDouble()).Arredonda(0).EmUnidades(0));
      }
      const QVariantMap cab = Linha(QStringLiteral("SELECT CODEMP, CODEMPNEGOC FROM TGFCAB WHERE NUNOTA = :N"),
                                    {{QStringLiteral("N"), conv::Int(inteiro("NUNOTA"))}});
      // The pair is compared as exact text. CODEMP 1 with CODEMPNEGOC 501 gives "1/501", which is
      // in the default list, so the label takes the complement; 1 with 2 gives "1/2" and takes the
      // product description. Spaces around the commas of the parameter become part of its entries,
      // so it must be written without them.
      const QString par = cab.value(QStringLiteral("CODEMP")).toString() + QLatin1Char('/') +
                          cab.value(QStringLiteral("CODEMPNEGOC")).toString();
      e.Descricao = paresComplemento.contains(par) ? e.ComplDesc : e.DescrProd;
    }
    linhas << e;
    prbGeracao->setValue(prbGeracao->value() + 1);
  }
  return etiquetasProduto::EtiquetasImpressora(TipoEtiqueta, linhas);
}

// The result tells btnOKClick whether to show the success message: true for kinds 1, 6 and 11,
// false for 9, 15 and 18. The printer picked in the dialog is not used here: kind 1 prints on the
// installation's label printer and the others open a preview.
bool TfrmEtiqProduto::ImprimePaginas() {
  using namespace frmEtiqProduto;
  using namespace etiquetasProduto;
  TDmTSI& dm = DmTSI();
  auto txt = [&](const char* c) { return TGFITE->FindField(QLatin1String(c)) ? conv::Texto(*TGFITE, c) : QString(); };
  auto inteiro = [&](const char* c) { return TGFITE->FindField(QLatin1String(c)) ? conv::Inteiro(*TGFITE, c) : 0; };
  // A column that is absent or null gives an invalid date, and real below gives 0.0, so incomplete
  // seed data does not stop the run.
  auto data = [&](const char* c) {
    const db::Field* f = TGFITE->FindField(QLatin1String(c));
    return f && !f->IsNull() ? os::ToQDateTime(f->AsDateTime()).date() : QDate();
  };
  auto real = [&](const char* c) {
    const db::Field* f = TGFITE->FindField(QLatin1String(c));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
  };
  // Reads the row under the cursor, so it must be called inside the loop, before moving to the
  // next row.
  auto contagem = [&] { return QuantidadeEtiquetas(TipoEtiqueta, conv::Quantia(*TGFITE, "QTDE")); };
  auto passo = [&] { prbGeracao->setValue(prbGeracao->value() + 1); };
  prbGeracao->setValue(0);
  prbGeracao->setMaximum(static_cast<int>(ListaNotas(Notas).size()) + (TipoEtiqueta == 11 ? 0 : 1));
  switch (TipoEtiqueta) {
    case 1: {
      // The graphic label goes to the installation's label printer; when
      // it is not a configured printer the labels may only be previewed.
      const QString padrao = dm.ParamTexto(QStringLiteral("IMPETIQ")).trimmed();
      bool instalada = false;
      for (const auto& i : dmImpressora().Impressoras()) instalada = instalada || i.Nome == padrao;
      bool visualizar = false;
      // Answering no raises an exception, so btnOKClick reports an error and rethrows without
      // reaching the code that ends the dialog.
      if (!instalada) {
        if (ui::MessageDlg(QStringLiteral("Impressora inválida para impressão gráfica.\r\nDeseja visualizar a impressão?"),
                           ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
          throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
        visualizar = true;
      }
      QList<TEtiquetaLogo> etiquetas;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
        // The bar advances before the count is tested, so rows skipped for having no labels still
        // count as processed.
        const int n = contagem();
        passo();
        if (n <= 0) continue;
        const QVariantMap emp = Linha(QStringLiteral("SELECT EMAIL, TELEFONE FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                      {{QStringLiteral("CODEMP"), conv::Int(inteiro("CODEMP"))}});
        // The number of labels travels inside the entry, one entry per row. Kinds 9 and 11 instead
        // add one entry for each label.
        etiquetas << TEtiquetaLogo{emp.value(QStringLiteral("EMAIL")).toString(), emp.value(QStringLiteral("TELEFONE")).toString(),
                                   txt("DESCRPROD").left(40), txt("REFERENCIA"), txt("MARCA"),
                                   QString::number(inteiro("CODPROD")), n};
      }
      auto layout = LayoutLogo(etiquetas, os::ProgramFile(QStringLiteral("Logo_etq.bmp")));
      if (layout->Linhas() == 0) return true;
      if (visualizar)
        VisualizaEtiquetas()(*layout->relatorio);
      else
        ImprimeEtiquetas()(*layout->relatorio, padrao);
      return true;
    }
    case 6: {
      QList<TItemFolha> itens;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
        // The count goes with the item and FolhaEAN lays the labels out, starting at the position
        // typed in speInicio.
        itens << TItemFolha{static_cast<int>(inteiro("CODPROD")), txt("REFERENCIA"), txt("DESCRPROD"), contagem()};
        passo();
      }
      auto layout = LayoutEAN(FolhaEAN(speInicio->value(), itens));
      if (layout->Linhas() > 0) VisualizaEtiquetas()(*layout->relatorio);
      return true;
    }
    case 9: {
      QList<TEtiquetaSemente> etiquetas;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
        const TEtiquetaSemente e{inteiro("NUNOTA"),       static_cast<int>(inteiro("CODPROD")),
                                 txt("DESCRPROD"),        TGFITE->FieldByName(QStringLiteral("CONTROLE")).AsString(),
                                 txt("AD_PAISPROCED"),    txt("AD_PAISORIGEM"),
                                 real("PESOBRUTO"),       real("AD_GERMINA"),
                                 real("AD_PUREZA"),       real("AD_QTDESEMENTES"),
                                 data("AD_DTTESTE"),      data("AD_DTVAL")};
        // The count is worked out once, at the start of the loop; a count of 3 adds three equal
        // labels, and 0 adds none.
        for (int i = contagem(); i > 0; --i) etiquetas << e;
      }
      auto layout = LayoutSementes(etiquetas);
      if (layout->Linhas() > 0) VisualizaEtiquetas()(*layout->relatorio);
      return false;
    }
    case 11: {
      QList<TEtiqueta667> etiquetas;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
        const TEtiqueta667 e{static_cast<int>(inteiro("CODPROD")),
                             txt("DESCRPROD"),
                             txt("CODVOLPRO"),
                             txt("REFERENCIA"),
                             TGFITE->FieldByName(QStringLiteral("CONTROLE")).AsString(),
                             txt("CODBARRAEST"),
                             inteiro("NUMNOTA"),
                             data("DTNEG")};
        // One entry per label, as for the seeds, so the layout does not need to know the count.
        for (int i = contagem(); i > 0; --i) etiquetas << e;
        passo();
      }
      auto layout = Layout667(etiquetas);
      if (layout->Linhas() > 0) VisualizaEtiquetas()(*layout->relatorio);
      return true;
    }
    case 15: {
      QList<TItemFormulario> itens;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next())
        itens << TItemFormulario{inteiro("NUNOTA"), static_cast<int>(inteiro("CODPARC")), txt("NOMEPARC"),
                                 static_cast<int>(inteiro("CODPROD")), txt("DESCRPROD"), conv::Quantia(*TGFITE, "QTDE")};
      // Receives the full list of notes besides the items, so it also knows of a note that
      // contributed no rows, for example one whose items have no positive quantity.
      auto layout = LayoutA4(FormularioA4(ListaNotas(Notas), itens));
      if (layout->Linhas() > 0) VisualizaEtiquetas()(*layout->relatorio);
      return false;
    }
    case 18: {
      const TDateTime hoje = dm.DataServidor();
      // Found once before the loop, so the labels share one version and a bad table code stops the
      // run before any price is looked up.
      const int nuTab = VersaoTabela(ediTabela->text(), hoje);
      QList<TEtiquetaPreco> etiquetas;
      for (TGFITE->First(); !TGFITE->Eof(); TGFITE->Next()) {
        const int prod = static_cast<int>(inteiro("CODPROD"));
        // One label per item row, whatever its quantity, and the price is taken as the table gives
        // it: unlike in kind 5 there is no currency conversion, and the statement of this kind
        // does not bring the currency.
        etiquetas << TEtiquetaPreco{prod, txt("DESCRPROD"), PrecoTabela(nuTab, prod, hoje)};
      }
      auto layout = Layout89(etiquetas);
      if (layout->Linhas() > 0) VisualizaEtiquetas()(*layout->relatorio);
      return false;
    }
    default: throw Exception(QStringLiteral("Tipo de etiqueta inválido: %1").arg(TipoEtiqueta));
  }
}

// Ends the dialog only after success. On a failure in either route the exception goes on to the
// caller, and the list with its typed counts remains for another attempt.
void TfrmEtiqProduto::btnOKClick() {
  const QString impressora = cbImpressora->currentText().trimmed();
  if (impressora.isEmpty()) throw Exception(QStringLiteral("Impressora inválida."));
  // A count still being typed is not yet in the row. It has to be posted before the generators
  // start moving the cursor and reading quantities.
  if (TGFITE->State() == db::DataSetState::Edit) TGFITE->Post();
  ui::Ampulheta ampulheta;
  if (frmEtiqProduto::Pagina(TipoEtiqueta)) {
    bool mensagem = false;
    try {
      mensagem = ImprimePaginas();
    } catch (...) {
      // The seed labels show their failure alone.
      if (TipoEtiqueta != 9) ui::ShowMessage(QStringLiteral("Geração com erro!"));
      throw;
    }
    // Fills the bar at the end, because kinds 9, 15 and 18 do not advance it while they work.
    prbGeracao->setValue(prbGeracao->maximum());
    if (mensagem) ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
    // Saves the printer explicitly instead of counting on done() to deliver a close event. If
    // closeEvent does run as well, the same value is just written again.
    FormClose();
    done(ui::mrOk);
    return;
  }
  // The path is resolved outside the try, so an error raised here goes out without the "Geração
  // com erro!" message.
  TSaidaBruta saida(dmImpressora().CaminhoImpressora(impressora));
  try {
    // The complete output is built before the port is opened, so a failure such as an invalid
    // price table sends nothing to the printer. Fecha stays inside the try so that an error on
    // closing is handled like one on writing.
    const QByteArray bytes = GeraEtiquetas();
    saida.Abre();
    saida.Escreve(bytes);
    saida.Fecha();
  } catch (...) {
    // The output is dropped before the message, which waits for the user, so it is not left
    // pending meanwhile.
    saida.Descarta();
    ui::ShowMessage(QStringLiteral("Geração com erro!"));
    throw;
  }
  prbGeracao->setValue(prbGeracao->maximum());
  ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
  FormClose();
  done(ui::mrOk);
}

// Runs both after a successful OK and on closing, so the printer is remembered even when nothing
// was printed. The list saved holds just this one entry, under the key FormShow reads.
void TfrmEtiqProduto::FormClose() {
  // The window may be closed when the data module no longer exists; there is then nowhere to save,
  // and the close goes on.
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, ChaveConfig(), {QStringLiteral("DescrImpressora=") + cbImpressora->currentText()});
}

void TfrmEtiqProduto::closeEvent(QCloseEvent* e) {
  // An error while saving is left to Protegido, since an event handler must not let exceptions
  // escape into Qt's event loop.
  Protegido([this] { FormClose(); });
  TfTovOkCan::closeEvent(e);
}

namespace {
namespace frmEtiqProduto {

// The label service: the dialog for one run of a kind built here.
class TEtiqProdutoServico : public ::TfrmEtiqProduto {
 public:
  using ::TfrmEtiqProduto::TfrmEtiqProduto;
  // The dialog lives on the stack and exec() blocks until it ends, so the caller gets control back
  // only then. Kind and notes are set before FormShow, which depends on both; if it fails, for
  // example on an invalid note, the exception leaves here and the dialog never opens.
  void Executa(int modo, const QString& filtro) override {
    if (!compras::TfrmEtiqProduto::TipoConstruido(modo)) return;
    compras::TfrmEtiqProduto d;
    d.TipoEtiqueta = modo;
    d.Notas = filtro;
    d.FormShow();
    d.exec();
  }
};

}  // namespace frmEtiqProduto
}  // namespace

// Registers a factory, not an instance. When the factory runs, the application object must already
// exist, because it becomes the Qt parent that deletes the service on shutdown.
void RegistraEtiqProduto() {
  RegistroFrmEtiqProduto::Registra(
      [] { return new frmEtiqProduto::TEtiqProdutoServico(QCoreApplication::instance()); });
}

}  // namespace compras
