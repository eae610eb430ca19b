// The note preparation dialogs and the billing module's entries that show
// them.
#include "commercial/noteheader/frmPrepNota.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTime>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/listas.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/noteheader/filLocal.h"
#include "commercial/notes/dmFaturamento.h"
#include "finance/titles/registroTitulo.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmPrepNota {

// The markers are SQL comments, so a statement in which they were not replaced still parses.
// AbreTOP replaces this one and PreparaPainelTOP the other.
const char* const kMarcaRestricao = "/*RESTRICAO TOP*/";
const char* const kMarcaSemente = "/*TOPS_COMPRA_SEMENTE*/";
// Must stay a whole entry of the statement's line list, because AbreTOP removes it by exact
// comparison. The OR lets the given destination TOP into the list even when its movement type
// differs.
const char* const kLinhaTipMov = "AND (TIPMOV IN (:TIPMOV, :TIPMOV2) OR CODTIPOPER = :CODTIPOPER)";


// " venda" gives "V", and a blank text gives an empty string, which matches none of the letter
// tests.
QString Letra(const QString& letra) { return letra.trimmed().left(1).toUpper(); }

// The integer codes of a TOP list parameter (invalid entries raise).
QList<qint64> CodigosTOP(TDmTSI& dm, const QString& chave) {
  // An empty parameter gives an empty list, which the caller takes as no restriction. "10,,20"
  // gives 10 and 20, since empty parts are skipped; a part holding just blanks is not empty and
  // raises.
  QList<qint64> r;
  if (dm.ParamTexto(chave).trimmed().isEmpty()) return r;
  for (const QString& c : dm.ListaTOPsParametro(chave).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 v = c.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Parâmetro %1: código inválido \"%2\".").arg(chave, c));
    r << v;
  }
  return r;
}

// Replacing uses the marker up, so a second replacement needs a fresh copy of the statement. An
// empty text leaves an empty line behind.
void TrocaLinha(QStringList& sql, const QString& marca, const QString& texto) {
  for (QString& l : sql)
    if (l.contains(marca)) l.replace(marca, texto);
}

// A parameter the statement does not contain is skipped without error. AbreTOP counts on this:
// TOPORIG is in the text only with a restriction, and TIPMOV is gone once its line has been
// removed.
void DefineParam(db::Query& q, const QString& nome, const QVariant& v, db::FieldType tipo) {
  if (db::Param* p = q.Params().FindParam(nome)) {
    p->Value = v;
    p->DataType = tipo;
  }
}

// The dialogs of one billing module: created on first use, hidden between
// calls, freed with the module.
class TDialogosPreparo : public QObject {
 public:
  // The object name is the key by which Dialogos finds this holder again, so the two must match.
  explicit TDialogosPreparo(QObject* dono) : QObject(dono) { setObjectName(QStringLiteral("DialogosPreparo")); }
  // The dialogs are created without a parent widget, so nothing else in the widget tree frees
  // them. A QPointer turns null if its dialog is destroyed earlier, and deleting null does
  // nothing.
  ~TDialogosPreparo() override {
    delete ordinario.data();
    delete destinatario.data();
    delete local.data();
  }
  QPointer<TfrmPrepNotaDlg> ordinario;
  QPointer<TfrmPrepNotaDestinatDlg> destinatario;
  QPointer<TfilLocal> local;
};

// Looks for the holder among the module's children, so each module has its own dialogs. The cast
// is not checked: no other child of the module may carry this object name. A new holder gets the
// module as parent and is found on the next call.
TDialogosPreparo& Dialogos(TdmFaturamento& f) {
  for (QObject* o : f.children())
    if (o->objectName() == QLatin1String("DialogosPreparo")) return *static_cast<TDialogosPreparo*>(o);
  return *new TDialogosPreparo(&f);
}

// The preparation itself: false when the person cancelled.
bool Prepara(TdmFaturamento& f, const QString& letra, const QString& serie, int topOrigem, bool destinatario,
             bool origemInformada, int topDestino) {
  // topDestino -1 means that no TOP is asked for; 0 asks for one without presetting it, and a
  // positive code presets it. PreparaDialogo has to come first, since it hides the TOP panel that
  // PreparaPainelTOP shows.
  TDialogosPreparo& d = Dialogos(f);
  TfrmPrepNotaDlg* dlg = nullptr;
  if (destinatario) {
    if (!d.destinatario) d.destinatario = new TfrmPrepNotaDestinatDlg(f.Dm(), f);
    dlg = d.destinatario;
  } else {
    if (!d.ordinario) d.ordinario = new TfrmPrepNotaDlg(f.Dm(), f);
    dlg = d.ordinario;
  }
  dlg->PreparaDialogo(letra, serie);
  if (topDestino != -1) {
    // An origin TOP that was not informed goes in as 0, which skips its destination restrictions
    // and the re-pricing box.
    dlg->PreparaPainelTOP(letra, origemInformada ? topOrigem : 0, topDestino);
    // The recipient variant asks the seller instead of the TOP.
    if (destinatario) dlg->pnlTOP->hide();
  }
  // When not interactive and with a TOP wanted, no dialog is shown and the TOP preset by
  // PreparaPainelTOP is taken. With topDestino -1 the dialog is shown in both modes.
  if (f.Dm().Interativo || topDestino == -1) {
    if (TfrmPrepNotaDlg::ExecutaModal(*dlg) != ui::mrOk) return false;
  }
  if (topDestino != -1) {
    bool ok = false;
    // The preset text is the code of the current row in queTOP, put there by FormShow. An empty
    // TOP list leaves it blank, the conversion fails and the call raises instead of handing over
    // TOP 0.
    const int top = dlg->pesTOP->Text().trimmed().toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("Tipo de Operação informada inválida."));
    f.DefineTOPDestino(top);
  }
  return true;
}

}  // namespace frmPrepNota
}  // namespace

// ---- the dialogs as billing's preparation service ------------------------------------------------

namespace {
namespace frmPrepNota {

// Joins billing's service interface to the dialogs. It keeps no state: the dialogs belong to the
// module passed in each call.
class TPrepNotaDialogos : public TfrmPrepNota {
 public:
  using TfrmPrepNota::TfrmPrepNota;
  bool Prepara(TdmFaturamento& fat, const QString& letra, const QString& serie, int topOrigem, bool destinatario,
               bool origemInformada, int topDestino) override {
    // The qualified name is needed, since inside the class Prepara alone would find this method
    // and not the free function.
    return frmPrepNota::Prepara(fat, letra, serie, topOrigem, destinatario, origemInformada, topDestino);
  }
  // An empty result means that the person cancelled, which keeps it apart from any location code.
  // The dialog is kept for the next call and prepared again for the new note.
  std::optional<int> LocalDestino(TdmFaturamento& fat, qint64 nuNota) override {
    TDialogosPreparo& d = Dialogos(fat);
    if (!d.local) d.local = new TfilLocal(fat.Dm());
    d.local->Prepara(nuNota);
    if (TfilLocal::ExecutaModal(*d.local) != ui::mrOk) return std::nullopt;
    return d.local->Destino();
  }
};

}  // namespace frmPrepNota
}  // namespace

// Registers a factory, not an object: the service is built when the factory is called, with the
// application object as its parent, so the application must exist by then.
void RegistraFrmPrepNota() {
  RegistroPrepNota::Registra([] { return new frmPrepNota::TPrepNotaDialogos(QCoreApplication::instance()); });
}

// ---- the ordinary dialog ------------------------------------------------------------------------

std::function<int(TfrmPrepNotaDlg&)> TfrmPrepNotaDlg::ExecutaModal = [](TfrmPrepNotaDlg& d) { return d.exec(); };

// FormCreate is called here and not in the delegated constructor. The recipient variant uses that
// one directly, and its own FormCreate needs a query that does not exist until its constructor
// body has run.
TfrmPrepNotaDlg::TfrmPrepNotaDlg(TDmTSI& dm, TdmFaturamento& fat, QWidget* parent)
    : TfrmPrepNotaDlg(dm, fat, false, parent) {
  FormCreate();
}

TfrmPrepNotaDlg::TfrmPrepNotaDlg(TDmTSI& dm, TdmFaturamento& fat, bool destinatario, QWidget* parent)
    : TfTovOkCan(parent), dm_(dm), fat_(fat) {
  Monta(destinatario);
}

// Builds the parts both variants share; the flag changes nothing but the object name. The
// recipient variant adds its seller row afterwards.
void TfrmPrepNotaDlg::Monta(bool destinatario) {
  setObjectName(destinatario ? QStringLiteral("frmPrepNotaDestinatDlg") : QStringLiteral("frmPrepNotaDlg"));
  setWindowTitle(QStringLiteral("Preparação de Nota"));
  btnHelp->hide();

  queTOP = new db::Query(this, &dm_.dba);
  queTOP->setObjectName(QStringLiteral("queTOP"));
  // For each code the subquery picks the newest version not later than DTREF: with versions of 1
  // January and 1 March, a reference of 10 February takes January's. ATIVO is tested on that
  // version, so a TOP deactivated in it drops out rather than falling back to an older one.
  // CALCICMS "*" switches that filter off.
  queTOP->SQL = QStringList{
      QStringLiteral("SELECT T.DESCROPER, T.CODTIPOPER, T.DHALTER, T.ATUALEST, T.ATUALFIN, T.TIPATUALFIN,"),
      QStringLiteral("  T.CODCFO_ENTRADA, T.CODCFO_SAIDA, T.CODCFO_ENTRADA_FORA, T.CODCFO_SAIDA_FORA, T.CALCICMS,"),
      QStringLiteral("  T.TIPMOV, T.BASENUMERACAO, T.TIPONUMERACAO, T.CUPOMFISCAL, T.MPNUMAUTLOTE"),
      QStringLiteral("FROM TGFTOP T"),
      QStringLiteral("WHERE T.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTOP V"),
      QStringLiteral("                   WHERE V.CODTIPOPER = T.CODTIPOPER AND V.DHALTER <= :DTREF)"),
      QStringLiteral("AND T.CODTIPOPER <> 0"),
      QString::fromLatin1(frmPrepNota::kLinhaTipMov),
      QStringLiteral("AND (:CALCICMS = '*' OR CALCICMS = :CALCICMS)"),
      QStringLiteral("AND T.ATIVO = 'S'"),
      QString::fromLatin1(frmPrepNota::kMarcaRestricao),
      QString::fromLatin1(frmPrepNota::kMarcaSemente),
      QStringLiteral("ORDER BY T.DESCROPER")};
  // The texts set here are for display. The checks elsewhere read AsString and compare the stored
  // letters, so a change of wording does not affect them.
  queTOP->OnFieldsDefined = [](db::DataSet& dados) {
    db::DataSet* const lista = &dados;
    auto texto = [lista](const char* nome, std::function<QString(const db::Field&)> f) {
      lista->FieldByName(QString::fromLatin1(nome)).OnGetText = [f](const db::Field& c, QString& t, bool) { t = f(c); };
    };
    db::DataSet& ds = dados;
    texto("ATUALEST", [](const db::Field& c) { return registroTitulo::TextoAtualEstoque(c.AsString().trimmed()); });
    texto("ATUALFIN", [](const db::Field& c) { return registroTitulo::TextoAtualFinanceiro(c.AsString().trimmed()); });
    // Needs a second column of the same row: with ATUALFIN "0" the type has no meaning and is
    // shown empty.
    texto("TIPATUALFIN", [lista](const db::Field& c) {
      if (lista->FieldByName(QStringLiteral("ATUALFIN")).AsString().trimmed() == QLatin1String("0")) return QString();
      return registroTitulo::TextoTipoAtualFinanceiro(c.AsString().trimmed());
    });
    texto("TIPMOV", [](const db::Field& c) { return TextoTipMov(c); });
    texto("MPNUMAUTLOTE", [](const db::Field& c) { return TextoSimNao(c); });
    // Turns typed or picked text back into the stored value, the reverse of the yes/no text shown
    // for this field.
    ds.FieldByName(QStringLiteral("MPNUMAUTLOTE")).OnSetText = [](db::Field& c, const QString& t) {
      GravaSimNao(c, t);
    };
    texto("TIPONUMERACAO", [](const db::Field& c) { return TextoTipoNumeracao(c.AsString().trimmed()); });
    // The wording of the numbering base depends on the numbering type, so both are read from the
    // current row.
    texto("BASENUMERACAO", [lista](const db::Field& c) {
      return TextoBaseNumeracao(c.AsString().trimmed(),
                                lista->FieldByName(QStringLiteral("TIPONUMERACAO")).AsString().trimmed());
    });
    ds.FieldByName(QStringLiteral("DESCROPER")).DisplayLabel = QStringLiteral("Descrição");
    ds.FieldByName(QStringLiteral("CODTIPOPER")).DisplayLabel = QStringLiteral("Código");
  };

  lblSerie = new QLabel(QStringLiteral("Série:"), pnlCentro);
  edtSerie = new QLineEdit(pnlCentro);
  edtSerie->setObjectName(QStringLiteral("edtSerie"));
  lblSerie->setBuddy(edtSerie);
  lblDataSaida = new QLabel(QStringLiteral("Data Saída:"), pnlCentro);
  edtDataSaida = new TCalendarioEdit(pnlCentro);
  edtDataSaida->setObjectName(QStringLiteral("edtDataSaida"));
  lblDataSaida->setBuddy(edtDataSaida);
  lblHoraSaida = new QLabel(QStringLiteral("Hora Saída:"), pnlCentro);
  edtHoraSaida = new QLineEdit(pnlCentro);
  edtHoraSaida->setObjectName(QStringLiteral("edtHoraSaida"));
  // The mask checks digits, not a time of day: 75:00 fits it, and ValidaEEntrega has to refuse it.
  edtHoraSaida->setInputMask(QStringLiteral("99:99;_"));
  edtHoraSaida->setText(QStringLiteral("00:00"));
  lblHoraSaida->setBuddy(edtHoraSaida);
  chkAtualizaPreco = new QCheckBox(QStringLiteral("Atualiza preço"), pnlCentro);
  chkAtualizaPreco->setObjectName(QStringLiteral("chkAtualizaPreco"));

  pnlTOP = new QFrame(pnlCentro);
  pnlTOP->setObjectName(QStringLiteral("pnlTOP"));
  auto* lblTOP = new QLabel(QStringLiteral("TOP:"), pnlTOP);
  pesTOP = new TPesqDuplo(pnlTOP);
  pesTOP->setObjectName(QStringLiteral("pesTOP"));
  pesTOP->SetLookupField(QStringLiteral("CODTIPOPER"));
  pesTOP->SetLookupDisplay(QStringLiteral("DESCROPER"));
  pesTOP->SetLookUpSource(queTOP);
  pesTOP->SetListTableDLG(queTOP);
  lblTOP->setBuddy(pesTOP);
  auto* linhaTOP = new QHBoxLayout(pnlTOP);
  linhaTOP->setContentsMargins(0, 4, 0, 0);
  linhaTOP->addWidget(lblTOP);
  linhaTOP->addWidget(pesTOP, 1);
  pnlTOP->hide();

  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  // Row 4 of the grid is left free for the seller line of the recipient variant; the TOP panel
  // sits below it in row 5.
  grade->addWidget(lblSerie, 0, 0);
  grade->addWidget(edtSerie, 0, 1);
  grade->addWidget(lblDataSaida, 1, 0);
  grade->addWidget(edtDataSaida, 1, 1);
  grade->addWidget(lblHoraSaida, 2, 0);
  grade->addWidget(edtHoraSaida, 2, 1);
  grade->addWidget(chkAtualizaPreco, 3, 1);
  grade->addWidget(pnlTOP, 5, 0, 1, 2);
  grade->setColumnStretch(1, 1);
  grade->setRowStretch(6, 1);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(380, 170);
}

// Reads the server date and the parameters once, when the dialog is created; later calls reuse
// them.
void TfrmPrepNotaDlg::FormCreate() {
  TfTovOkCan::FormCreate();
  DataMinima = dm_.DataServidor();
  // Keeps the statement with its markers. PreparaPainelTOP starts from this copy each time,
  // because queTOP itself holds the restrictions of the last call.
  SQLTOP = queTOP->SQL;
  SeriePadrao = dm_.ParamTexto(QStringLiteral("SERIEVNDPADRAO")).trimmed();
  AtualPrecoCpVen = dm_.ParamLogico(QStringLiteral("ATUALPRECOCPVEN")).trimmed() == QLatin1String("S");
}

// A code outside the three known ones is returned unchanged, so the grid shows the letter itself.
QString TfrmPrepNotaDlg::TextoTipoNumeracao(const QString& tipo) {
  if (tipo == QLatin1String("U")) return QStringLiteral("Única");
  if (tipo == QLatin1String("S")) return QStringLiteral("Empresa/Série");
  if (tipo == QLatin1String("F")) return QStringLiteral("Empresa");
  return tipo;
}

// Base "V" with type "S" gives "Numeração por Empresa/Série para Notas de venda". Base "S" returns
// before the "para", since a manual number has no source to name. An unknown base leaves the text
// ending after "para ".
QString TfrmPrepNotaDlg::TextoBaseNumeracao(const QString& base, const QString& tipo) {
  QString t = tipo == QLatin1String("U")
                  ? QStringLiteral("Numeração Única ")
                  : QStringLiteral("Numeração por ") + TextoTipoNumeracao(tipo) + QLatin1Char(' ');
  if (base == QLatin1String("S")) return t + QStringLiteral("Manual, informada pelo usuário");
  static const QList<QPair<QString, QString>> textos{
      {QStringLiteral("P"), QStringLiteral("Pedidos de venda")},  {QStringLiteral("V"), QStringLiteral("Notas de venda")},
      {QStringLiteral("Q"), QStringLiteral("Requisições")},       {QStringLiteral("D"), QStringLiteral("Devoluções de venda")},
      {QStringLiteral("O"), QStringLiteral("Pedidos de compra")}, {QStringLiteral("L"), QStringLiteral("Lotes de produção")},
      {QStringLiteral("T"), QStringLiteral("esta TOP")},          {QStringLiteral("I"), QStringLiteral("Impressora")},
      {QStringLiteral("A"), QStringLiteral("DAV cupom fiscal")}};
  t += QStringLiteral("para ");
  for (const auto& par : textos)
    if (par.first == base) return t + par.second;
  return t;
}

// Brings a reused dialog back to its basic state: series, date caption, time field and no TOP
// panel. A blank series takes the default one.
void TfrmPrepNotaDlg::PreparaDialogo(const QString& letra, const QString& serie) {
  const QString l = frmPrepNota::Letra(letra);
  edtSerie->setText(serie.trimmed().isEmpty() ? SeriePadrao : serie);
  if (l == QLatin1String("V") || l == QLatin1String("E") || l == QLatin1String("P"))
    lblDataSaida->setText(QStringLiteral("Data Saída:"));
  else if (l == QLatin1String("C") || l == QLatin1String("D") || l == QLatin1String("O"))
    lblDataSaida->setText(QStringLiteral("Data Entrada:"));
  else
    lblDataSaida->setText(QStringLiteral("Data Ent/Saída:"));
  const bool hora = dm_.ParamLogico(QStringLiteral("IMPHRSAIDADANFE")).trimmed() == QLatin1String("S");
  lblHoraSaida->setVisible(hora);
  edtHoraSaida->setVisible(hora);
  // Clears a time left from an earlier call, so that it does not reappear if the field is shown
  // again.
  if (!hora) edtHoraSaida->setText(QStringLiteral("00:00"));
  pnlTOP->hide();
  painelTOP_ = false;
}

// Works on the current statement of queTOP, in which PreparaPainelTOP has already put the
// seed-purchase filter. Without the movement type line the list can hold TOPs of other types that
// the restriction allows.
void TfrmPrepNotaDlg::AbreTOP(const QString& restricao, bool semTipMov, int topOrigem) {
  queTOP->Close();
  QStringList sql = queTOP->SQL;
  frmPrepNota::TrocaLinha(sql, QString::fromLatin1(frmPrepNota::kMarcaRestricao), restricao);
  if (semTipMov) sql.removeAll(QString::fromLatin1(frmPrepNota::kLinhaTipMov));
  // The parameters already set keep their values.
  queTOP->SQL = sql;
  frmPrepNota::DefineParam(*queTOP, QStringLiteral("TOPORIG"), topOrigem, db::FieldType::Integer);
  queTOP->Open();
}

// Fills the TOP list and chooses the starting row. It rebuilds the statement, binds the
// parameters, applies the origin's restrictions, then decides whether the person may change the
// TOP. A topOrigem or topDestino of 0 means not given.
void TfrmPrepNotaDlg::PreparaPainelTOP(const QString& letra, int topOrigem, int topDestino) {
  const QString l = frmPrepNota::Letra(letra);
  pnlTOP->show();
  painelTOP_ = true;
  if (height() < 200) resize(width(), 200);
  setMinimumHeight(200);
  queTOP->Close();
  QStringList sql = SQLTOP;
  // Purchases list only the seed-purchase TOPs, bound one by one.
  QList<qint64> sementes;
  if (l == QLatin1String("C")) sementes = frmPrepNota::CodigosTOP(dm_, QStringLiteral("TOPSCPASEMENTE"));
  QStringList marcas;
  // Two seed codes give ":TOPSEM0, :TOPSEM1"; the loop below binds the values by the same index.
  for (int i = 0; i < sementes.size(); ++i) marcas << QStringLiteral(":TOPSEM%1").arg(i);
  frmPrepNota::TrocaLinha(sql, QString::fromLatin1(frmPrepNota::kMarcaSemente),
             sementes.isEmpty() ? QString()
                                : QStringLiteral("AND CODTIPOPER IN ( ") + marcas.join(QStringLiteral(", ")) +
                                      QLatin1Char(')'));
  // The text goes in before the values are bound, since DefineParam finds only parameters that the
  // current statement has.
  queTOP->SQL = sql;
  for (int i = 0; i < sementes.size(); ++i)
    frmPrepNota::DefineParam(*queTOP, QStringLiteral("TOPSEM%1").arg(i), sementes.at(i), db::FieldType::Integer);
  const bool comDestino = topDestino > 0;
  const bool letraDupla = l == QLatin1String("V") || l == QLatin1String("C") || l == QLatin1String("E");
  queTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(dm_.DataHoraServidor());
  frmPrepNota::DefineParam(*queTOP, QStringLiteral("TIPMOV"), l, db::FieldType::String);
  // With a destination given, the letters V, C and E also list the TOPs of type "T". In the other
  // cases the second parameter repeats the letter and adds nothing.
  frmPrepNota::DefineParam(*queTOP, QStringLiteral("TIPMOV2"), comDestino && letraDupla ? QStringLiteral("T") : l,
              db::FieldType::String);
  frmPrepNota::DefineParam(*queTOP, QStringLiteral("CALCICMS"), QStringLiteral("*"), db::FieldType::String);
  // A 0 here matches no TOP, because the statement already leaves code 0 out.
  frmPrepNota::DefineParam(*queTOP, QStringLiteral("CODTIPOPER"), topDestino, db::FieldType::Integer);

  // Destination restrictions of the origin TOP.
  const QString restricao =
      topOrigem > 0
          ? dm_.dba
                .SelectValue(QStringLiteral("SELECT MIN(RESTRICAO) FROM TGFREP WHERE CODTIPOPER = :TOPORIG"
                                            " AND TIPREST = 'D'"),
                             {{QStringLiteral("TOPORIG"), {topOrigem, db::FieldType::Integer}}})
                .toString()
                .trimmed()
          : QString();
  // A given destination takes precedence over the origin's restrictions, which are then not
  // applied to the list.
  if (restricao.isEmpty() || comDestino) {
    AbreTOP(QString(), false, topOrigem);
  } else {
    // "S" makes the stored codes an allow list; any other value makes them a deny list. The allow
    // list also drops the movement type line, so an allowed TOP of another type is shown.
    const bool s = restricao == QLatin1String("S");
    const QString lista = QStringLiteral("(SELECT CODCOLREST FROM TGFREP WHERE CODTIPOPER = :TOPORIG AND TIPREST = 'D')");
    const QString em = s ? QStringLiteral("CODTIPOPER IN ") : QStringLiteral("CODTIPOPER NOT IN ");
    // While notes are being duplicated the origin's own TOP stays available even if the list would
    // exclude it.
    const QString linha = fat_.DuplicandoNotas
                              ? QStringLiteral("AND (CODTIPOPER = :TOPORIG OR ") + em + lista + QLatin1Char(')')
                              : QStringLiteral("AND (") + em + lista + QLatin1Char(')');
    AbreTOP(linha, s, topOrigem);
    // On the first TOP of the letter's movement type.
    queTOP->First();
    while (!queTOP->Eof() && queTOP->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() != l) queTOP->Next();
    // If the search ran to the end without finding the letter's type, the list goes back to its
    // first row, so FormShow still has a TOP to offer.
    if (queTOP->Eof()) queTOP->First();
  }

  if (topOrigem > 0) {
    chkAtualizaPreco->show();
    // When the origin TOP is itself in the list, the list is narrowed to TOPs with the same
    // CALCICMS value. Reopening loses the position, so the row is located again. Duplication skips
    // this and keeps the wider list.
    if (queTOP->Locate(QStringLiteral("CODTIPOPER"), {topOrigem}) && !fat_.DuplicandoNotas) {
      const QString calcIcms = queTOP->FieldByName(QStringLiteral("CALCICMS")).AsString().trimmed();
      frmPrepNota::DefineParam(*queTOP, QStringLiteral("CALCICMS"), calcIcms, db::FieldType::String);
      queTOP->Close();
      queTOP->Open();
      queTOP->Locate(QStringLiteral("CODTIPOPER"), {topOrigem});
    }
    pesTOP->SetReadOnly(false);
    pesTOP->setEnabled(true);
    pesTOP->SetColor(palette().color(QPalette::Base));
    fat_.TOPDestinoFixa = false;
  } else {
    if (comDestino) {
      // Without an origin the given destination is final, so one missing from the list is an error
      // and not a reason to offer another TOP.
      if (!queTOP->Locate(QStringLiteral("CODTIPOPER"), {topDestino}))
        throw Exception(QStringLiteral("TOP de Destino não encontrada."));
      pesTOP->setEnabled(false);
      pesTOP->SetColor(palette().color(QPalette::Button));
      fat_.TOPDestinoFixa = true;
    } else {
      pesTOP->SetReadOnly(false);
      pesTOP->setEnabled(true);
      pesTOP->SetColor(palette().color(QPalette::Base));
      fat_.TOPDestinoFixa = false;
    }
    // Re-pricing is offered only with an origin TOP; the tick is cleared as well because the
    // dialog is reused.
    chkAtualizaPreco->hide();
    chkAtualizaPreco->setChecked(false);
  }
  // Called here as well as on showing, because a non-interactive run never shows the dialog yet
  // still reads the code from pesTOP.
  FormShow();
}

// Takes the TOP from the current row of queTOP, so the row has to be chosen beforehand. The tests
// use isHidden and not isVisible because this also runs before the dialog is on screen, when
// isVisible would be false for all its widgets.
void TfrmPrepNotaDlg::FormShow() {
  if (painelTOP_ && queTOP->Active() && !queTOP->IsEmpty())
    pesTOP->SetText(queTOP->FieldByName(QStringLiteral("CODTIPOPER")).AsString());
  else if (painelTOP_)
    pesTOP->SetText(QString());
  // A hidden box asks for no re-pricing.
  chkAtualizaPreco->setChecked(!chkAtualizaPreco->isHidden() && AtualPrecoCpVen && fat_.PedeAtualizarPreco);
}

void TfrmPrepNotaDlg::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  Protegido([this] { FormShow(); });
}

// Runs all its checks before handing anything to the billing module, so an exception here leaves
// the module's values as they were. The TOP checks are skipped when the panel was not prepared or
// is hidden.
void TfrmPrepNotaDlg::ValidaEEntrega() {
  const QString serie = edtSerie->text().trimmed();
  if (painelTOP_ && !pnlTOP->isHidden()) {
    pesTOP->ChaveParaDescricao();
    pesTOP->Valida();
    // Puts queTOP on the chosen row; the duplication check and the "CF" check below read their
    // fields from it.
    queTOP->Locate(QStringLiteral("CODTIPOPER"), {pesTOP->Text().trimmed()});
    if (fat_.DuplicandoNotas &&
        queTOP->FieldByName(QStringLiteral("MPNUMAUTLOTE")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral(
          "Não é permitido duplicar para uma TOP configurada para numerar automaticamente MP por lote."));
  }
  // An empty date is 0 and passes, and a DataMinima of 0 turns the check off. Both sides are cut
  // to whole days, so with a minimum of 10 March at 15:00, 10 March passes and 9 March raises.
  const TDateTime data = os::DateOf(edtDataSaida->Value());
  if (data != 0 && DataMinima != 0 && data < os::DateOf(DataMinima))
    throw Exception(QStringLiteral("Data deve ser maior ou igual a %1 ou vazia.").arg(os::DateToStr(DataMinima)));
  // Concerns order TOPs (type "P") alone; other types accept the series "CF" whatever their
  // numbering base.
  if (painelTOP_ && !pnlTOP->isHidden() && serie == QLatin1String("CF") &&
      queTOP->FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() == QLatin1String("P") &&
      queTOP->FieldByName(QStringLiteral("BASENUMERACAO")).AsString().trimmed() != QLatin1String("A"))
    throw Exception(QStringLiteral("Série \"CF\" só é permitida para TOP com base de numeração \"DAV\""));
  int horaInt = 0;
  QTime hora(0, 0);
  if (!edtHoraSaida->isHidden()) {
    hora = QTime::fromString(edtHoraSaida->text(), QStringLiteral("hh:mm"));
    bool ok = false;
    // Dropping the colon makes 14:30 into 1430 and 00:00 into 0, so the number tells whether a
    // time was given. 25:10 gives a number too, and it is the QTime test that refuses it.
    horaInt = QString(edtHoraSaida->text()).remove(QLatin1Char(':')).toInt(&ok);
    if (!hora.isValid() || !ok) {
      edtHoraSaida->setFocus();
      throw Exception(QStringLiteral("Hora Saída inválida."));
    }
  }
  // The date goes first, because the time below is built on the value read back from the module.
  fat_.DefineDataSaida(data);
  fat_.DefineSerieDestino(serie);
  fat_.AtualizarPreco = chkAtualizaPreco->isChecked();
  // A departure time needs a date and a time other than 00:00, so midnight counts as not given and
  // is stored as 0. For 14:30 the module gets the day plus that time of day.
  if (horaInt != 0 && fat_.DataSaida() > 0)
    fat_.DefineHoraSaida(os::DateOf(fat_.DataSaida()) + os::FromQTime(hora));
  else
    fat_.DefineHoraSaida(0);
}

// An exception from the checks skips accept, so the dialog stays open with what was typed.
void TfrmPrepNotaDlg::btnOKClick() {
  ValidaEEntrega();
  accept();
}

// ---- the recipient variant ----------------------------------------------------------------------

TfrmPrepNotaDestinatDlg::TfrmPrepNotaDestinatDlg(TDmTSI& dm, TdmFaturamento& fat, QWidget* parent)
    : TfrmPrepNotaDlg(dm, fat, true, parent) {
  queVendedores = new db::Query(this, &dm.dba);
  queVendedores->setObjectName(QStringLiteral("queVendedores"));
  // A null ATIVO counts as active. A null TIPVEND is turned into a blank because a plain
  // comparison with null would drop the seller from the list.
  queVendedores->SQL = QStringList{QStringLiteral("SELECT CODVEND, APELIDO FROM TGFVEN"),
                                   QStringLiteral("WHERE COALESCE(ATIVO, 'S') = 'S' AND COALESCE(TIPVEND, ' ') <> 'C'"),
                                   QStringLiteral("ORDER BY APELIDO")};
  lblVendedor = new QLabel(QStringLiteral("Vendedor:"), pnlCentro);
  pesVendedor = new TPesqDuplo(pnlCentro);
  pesVendedor->setObjectName(QStringLiteral("pesVendedor"));
  pesVendedor->SetLookupField(QStringLiteral("CODVEND"));
  pesVendedor->SetLookupDisplay(QStringLiteral("APELIDO"));
  pesVendedor->SetLookUpSource(queVendedores);
  pesVendedor->SetListTableDLG(queVendedores);
  lblVendedor->setBuddy(pesVendedor);
  // The seller goes into row 4, which the shared layout leaves empty, above the hidden TOP panel.
  if (auto* grade = qobject_cast<QGridLayout*>(pnlCentro->layout())) {
    grade->addWidget(lblVendedor, 4, 0);
    grade->addWidget(pesVendedor, 4, 1);
  }
  setFixedHeight(224);
  // Comes last, since the FormCreate of this class opens queVendedores, which must exist by then.
  FormCreate();
}

// The inherited method runs first because it sets DataMinima to the server date; setting it to 0
// afterwards lifts the lower limit for this variant.
void TfrmPrepNotaDestinatDlg::FormCreate() {
  TfrmPrepNotaDlg::FormCreate();
  DataMinima = 0;
  queVendedores->Open();
}

void TfrmPrepNotaDestinatDlg::btnOKClick() {
  // The TOP panel stays hidden in this variant.
  pnlTOP->hide();
  // The same two steps as for the TOP: the typed key is resolved and then validated. The empty
  // case is caught in between with its own message and the focus on the field.
  pesVendedor->ChaveParaDescricao();
  if (pesVendedor->Text().trimmed().isEmpty()) {
    pesVendedor->setFocus();
    throw Exception(QStringLiteral("O Vendedor deve ser informado."));
  }
  pesVendedor->Valida();
  ValidaEEntrega();
  // The seller is handed over only after all checks have passed, so a refused date or time does
  // not leave a new seller in the module.
  fat_.DefineVendedor(pesVendedor->Text().trimmed().toInt());
  accept();
}
