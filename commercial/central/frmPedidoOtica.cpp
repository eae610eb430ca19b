/*
 * Edits the optical prescription of one note, a row of TOTREC, and derives from it the lens group,
 * product, base, batch and diameter for each eye. AbreReceituario loads the row; the Sai methods
 * complete or convert values as fields are left; Grava posts. The post runs AntesDeGravar, which
 * tidies, checks and derives, and whose exceptions stop the save, then DepoisDeGravar, which loads
 * the services that Sair collects. Results go to Resultado, shared with the caller, while inicio_
 * and lembrado_ carry typed values between the field exits.
 */
#include "commercial/central/frmPedidoOtica.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmPedidoOtica {

// The eye suffix ends some column names (BASE, CODPROD, CONTROLE) and begins others (ADICAO, DNP,
// ALTURA), so check the side before building a new name.
QString Sufixo(QChar olho) { return otica::SufixoOlho(olho); }
// Builds the column prefix of one eye at one distance: 'D' and far give "LOD", so with kGraus[0]
// the column is LODESFERICO; 'E' and near give "POE".
QString Grupo(QChar olho, bool longe) {
  return QString(longe ? QLatin1Char('L') : QLatin1Char('P')) + QLatin1Char('O') + olho;
}
QString Marca(QChar olho) { return otica::ColunaMarca(olho); }
QString Limite(QChar olho) {
  return olho == QLatin1Char('D') ? QStringLiteral("CODLIMITE") : QStringLiteral("OECODLIMITE");
}
QString NomeOlho(QChar olho) { return olho == QLatin1Char('D') ? QStringLiteral("Direito") : QStringLiteral("Esquerdo"); }
// Reads a missing value as zero, for searches and range checks. Where missing and zero must
// differ, test the Valor itself.
num::Decimal Ou0(const otica::Valor& v) { return v.value_or(num::Decimal()); }
// The order is part of the contract: the code below takes spherical, cylindrical and axis by index
// 0, 1 and 2.
const QStringList kGraus{QStringLiteral("ESFERICO"), QStringLiteral("CILINDRICO"), QStringLiteral("EIXO")};

}  // namespace frmPedidoOtica
}  // namespace

using namespace frmPedidoOtica;

// The result object belongs to the caller and has to outlive the dialog, which fills it during the
// save and on leaving.
TfrmPedidoOtica::TfrmPedidoOtica(TResultadoReceituario& resultado, QWidget* parent)
    : TfTovOkCan(parent), Resultado(resultado) {
  setObjectName(QStringLiteral("frmPedidoOtica"));
  setWindowTitle(QStringLiteral("Receituário (Óticas)"));
  TDmTSI& dm = DmTSI();
  dsetSingle = new TTovQuery(this, &dm.dba);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->SQL = {QStringLiteral("SELECT * FROM TOTREC WHERE NUNOTA = :NUNOTA")};
  dsetSingle->RequestLive = true;
  dsetSingle->OnNewRecord = [this](db::DataSet&) { NovoRegistro(); };
  // Both hooks hang on the dataset, so any Post goes through the checks, not just the one made by
  // Grava.
  dsetSingle->BeforePost = [this](db::DataSet&) { AntesDeGravar(); };
  dsetSingle->AfterPost = [this](db::DataSet&) { DepoisDeGravar(); };
  // Start of editing: the values the transposition compares with.
  dsetSingle->BeforeEdit = [this](db::DataSet&) {
    // Keeps the twelve degree values (two eyes, two distances, three columns) as they stood before
    // typing. SaiEixo compares with them to tell an edited prescription from one merely passed
    // through.
    inicio_.clear();
    for (QChar olho : {QLatin1Char('D'), QLatin1Char('E')})
      for (bool longe : {true, false})
        for (const QString& g : kGraus) inicio_[Grupo(olho, longe) + g] = V(Grupo(olho, longe) + g);
  };
  // After a cancel a base edit stays open only for a row that holds a base.
  dsetSingle->AfterCancel = [this](db::DataSet& d) {
    BaseLiberadaOD = !d.IsEmpty() && !d.FieldByName(QStringLiteral("BASEOD")).IsNull();
    BaseLiberadaOE = !d.IsEmpty() && !d.FieldByName(QStringLiteral("BASEOE")).IsNull();
    MostraRegistro();
  };
  MontaTela();
  descrCompl_ = dm.ParamTexto(QStringLiteral("DESCRCOMPL"));
  codProdBlocoCliente_ = dm.ParamInteiro(QStringLiteral("CODPRODBLOCLI"));
}

bool TfrmPedidoOtica::Editando() const {
  return dsetSingle->State() == db::DataSetState::Edit || dsetSingle->State() == db::DataSetState::Insert;
}

// Null stays distinct from zero. Rounding to 4 places lets values be compared exactly despite the
// float in the field: 1.23456 is read as 1.2346.
otica::Valor TfrmPedidoOtica::V(const QString& campo) const {
  const db::Field& f = dsetSingle->FieldByName(campo);
  if (f.IsNull()) return std::nullopt;
  return num::Decimal::De(f.AsFloat()).Arredonda(4);
}

void TfrmPedidoOtica::Poe(const QString& campo, const otica::Valor& v) {
  db::Field& f = dsetSingle->FieldByName(campo);
  if (v) f.SetAsFloat(v->Valor());
  else f.Clear();
}

// Empties the result before anything else, so nothing of an earlier prescription survives if the
// user leaves without saving. The lookups are closed and reopened to show current data. With
// Mostra set, that function drives the loaded dialog and its answer is returned; otherwise the
// dialog runs modally.
int TfrmPedidoOtica::AbreReceituario(qint64 nuNota) {
  NuNota = nuNota;
  Resultado.Limpa();
  margem_ = num::Decimal::De(DmTSI().ParamDecimal(QStringLiteral("OTICAMARGSEG"))).Arredonda(4);
  for (TTovQuery* q : {queMarcaOD, queMarcaOE}) {
    q->Close();
    q->Open();
  }
  dsetSingle->Close();
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  dsetSingle->Open();
  // Same rule as after a cancel: the base is open for editing from the start only where the row
  // already holds one.
  BaseLiberadaOD = !dsetSingle->IsEmpty() && !dsetSingle->FieldByName(QStringLiteral("BASEOD")).IsNull();
  BaseLiberadaOE = !dsetSingle->IsEmpty() && !dsetSingle->FieldByName(QStringLiteral("BASEOE")).IsNull();
  AbreLookupsOlho(QLatin1Char('D'));
  AbreLookupsOlho(QLatin1Char('E'));
  quelTOTLIM->Close();
  quelTOTLIM->Open();
  MostraRegistro();
  looMarcaOD->setFocus();
  if (looMarcaOD->lineEdit()) looMarcaOD->lineEdit()->selectAll();
  return Mostra ? Mostra(*this) : exec();
}

// Gives a new row its key and explicit flags, with own frame as the one that starts at "S". The
// snapshot is emptied because BeforeEdit does not serve an insert: values left from a former row
// would make equal new ones look unchanged.
void TfrmPedidoOtica::NovoRegistro() {
  db::DataSet& d = *dsetSingle;
  d.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota);
  for (const char* c : {"ACETATO", "METAL", "PARAFUSADA", "NYLON", "BLOCOFORNECIDOOD", "BLOCOFORNECIDOOE",
                        "CALCBASEPERTOOD", "CALCBASEPERTOOE"})
    d.FieldByName(QString::fromLatin1(c)).SetAsString(QStringLiteral("N"));
  d.FieldByName(QStringLiteral("ARMPROPRIA")).SetAsString(QStringLiteral("S"));
  inicio_.clear();
}

// Puts the row in edit, or appends one when the note has no prescription yet. During an edit it
// does nothing, so typed values and the snapshot stay.
void TfrmPedidoOtica::Edita() {
  if (Editando()) return;
  if (dsetSingle->IsEmpty()) {
    dsetSingle->Append();
    return;
  }
  dsetSingle->Edit();
}

// Transposes the degrees of one distance when its axis is left. If the cylinder changes, the
// cylinder and axis as typed are remembered for the other distance, where SaiEsferico offers them,
// and the transposed three are written here. Whatever was remembered earlier for the other
// distance is dropped first, as it came from older values.
void TfrmPedidoOtica::SaiEixo(QChar olho, bool longe) {
  const QString p = Grupo(olho, longe), outra = Grupo(olho, !longe);
  lembrado_.remove(outra);
  if (!Editando()) return;
  const otica::TGrau g{V(p + kGraus[0]), V(p + kGraus[1]), V(p + kGraus[2])};
  bool mudou = false;
  // A value that was null or has no snapshot counts as changed, so a new row is open to
  // transposition. A row whose three values were all set and are untouched is not rewritten.
  for (const QString& c : kGraus) {
    const otica::Valor ini = inicio_.value(p + c);
    if (!ini || ini != V(p + c)) mudou = true;
  }
  const otica::TGrau t = otica::Transpoe(g);
  if (mudou && t.Cilindrico != g.Cilindrico) {
    lembrado_[outra] = {g.Cilindrico, g.Eixo};
    Poe(p + kGraus[0], t.Esferico);
    Poe(p + kGraus[1], t.Cilindrico);
    Poe(p + kGraus[2], t.Eixo);
  }
  // Comes last because the addition has to be worked out from the spherical as it stands after
  // transposition.
  RegraAdicao(olho);
}

// Keeps addition = near minus far by filling whichever of the three is missing: far 1.00 and near
// 3.00 give 2.00. With two missing nothing is done, and with all three present nothing is
// overwritten. Each test reads the fields again, so once one line has filled the gap the others do
// not fire.
void TfrmPedidoOtica::RegraAdicao(QChar olho) {
  const QString f = Grupo(olho, true) + kGraus[0], n = Grupo(olho, false) + kGraus[0],
                a = Sufixo(olho) + QStringLiteral("ADICAO");
  if (!V(a) && V(n) && V(f)) Poe(a, *V(n) - *V(f));
  if (!V(n) && V(f) && V(a)) Poe(n, *V(f) + *V(a));
  if (!V(f) && V(n) && V(a)) Poe(f, *V(n) - *V(a));
}

// A spherical left empty borrows the cylinder and axis of the other distance and is then derived
// through the addition: near 3.00 with addition 2.00 gives far 1.00. A typed one instead takes the
// cylinder and axis remembered by SaiEixo, in their form before transposition. Either way only
// empty fields are filled.
void TfrmPedidoOtica::SaiEsferico(QChar olho, bool longe) {
  if (!Editando()) return;
  const QString p = Grupo(olho, longe), outra = Grupo(olho, !longe);
  if (!V(p + kGraus[0])) {
    for (int i : {1, 2})
      if (!V(p + kGraus[i]) && V(outra + kGraus[i])) Poe(p + kGraus[i], V(outra + kGraus[i]));
    RegraAdicao(olho);
  } else if (lembrado_.contains(p)) {
    const auto& [cil, eixo] = lembrado_.value(p);
    if (!V(p + kGraus[1]) && cil) Poe(p + kGraus[1], cil);
    if (!V(p + kGraus[2]) && eixo) Poe(p + kGraus[2], eixo);
  }
}

// First tries to derive an empty addition from the two sphericals, then completes a distance that
// lacks its own.
void TfrmPedidoOtica::SaiAdicao(QChar olho) {
  if (!Editando()) return;
  const QString a = Sufixo(olho) + QStringLiteral("ADICAO");
  if (!V(a)) RegraAdicao(olho);
  // The missing distance takes the other one's values, the addition apart.
  for (bool longe : {true, false}) {
    // Acts only when one distance has a spherical and the other has none. Far 1.00 and addition
    // 2.00 make near 3.00; with the addition empty it counts as 0 and near starts at 1.00 too.
    const QString falta = Grupo(olho, longe), tem = Grupo(olho, !longe);
    if (V(falta + kGraus[0]) || !V(tem + kGraus[0])) continue;
    const num::Decimal adicao = Ou0(V(a));
    Poe(falta + kGraus[0], longe ? *V(tem + kGraus[0]) - adicao : *V(tem + kGraus[0]) + adicao);
    for (int i : {1, 2})
      if (!V(falta + kGraus[i])) Poe(falta + kGraus[i], V(tem + kGraus[i]));
    // The filled distance is treated as if the user had just left its axis, so transposition and
    // the addition rule apply to it as well. The return then ends the search, as at most one
    // distance can be missing.
    SaiEixo(olho, longe);
    return;
  }
  RegraAdicao(olho);
}

// Accepts a brand only if some product of type 'O' carries it in COMPLDESC; a blank one is not
// looked up. An unknown brand is cleared and reported, and the return keeps it from being copied
// to the left eye.
void TfrmPedidoOtica::SaiMarca(QChar olho) {
  db::Field& marca = dsetSingle->FieldByName(Marca(olho));
  const QString texto = marca.AsString();
  if (!texto.trimmed().isEmpty() &&
      DmTSI().dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPRO WHERE TIPCONTEST = 'O' AND COMPLDESC = :MARCA"),
                              {{QStringLiteral("MARCA"), conv::Txt(texto)}}).toLongLong() == 0) {
    marca.Clear();
    ui::ShowMessage(descrCompl_ + (olho == QLatin1Char('D') ? QStringLiteral(" OD - ") : QStringLiteral(" OE - ")) +
                    texto + QStringLiteral(" não cadastrada!"));
    return;
  }
  // A valid right brand is carried to the left eye if that is still blank, so one already chosen
  // there is kept. There is no copy from left to right at this point; the save handles that case.
  db::Field& esquerda = dsetSingle->FieldByName(QStringLiteral("OEMARCA"));
  if (olho == QLatin1Char('D') && Editando() && esquerda.AsString().trimmed().isEmpty() && !texto.trimmed().isEmpty())
    esquerda.SetAsString(texto);
}

namespace {
namespace frmPedidoOtica {
const QList<std::pair<QString, QString>> kPrismas{{QStringLiteral("N"), QStringLiteral("Nasal")},
                                                 {QStringLiteral("S"), QStringLiteral("Superior")},
                                                 {QStringLiteral("I"), QStringLiteral("Inferior")},
                                                 {QStringLiteral("T"), QStringLiteral("Temporal")}};
}  // namespace frmPedidoOtica
}  // namespace

// An unknown letter comes back unchanged, so odd stored data remains visible, whereas LetraPrisma
// answers a null string for an unknown word.
QString TfrmPedidoOtica::TextoPrisma(const QString& letra) {
  for (const auto& [l, texto] : kPrismas)
    if (l == letra) return texto;
  return letra;
}

QString TfrmPedidoOtica::LetraPrisma(const QString& texto) {
  for (const auto& [l, t] : kPrismas)
    if (t == texto) return l;
  return QString();
}

// Ignoring the event is what keeps the dialog open while there are unsaved changes; the base class
// sees it only when nothing is being edited.
void TfrmPedidoOtica::closeEvent(QCloseEvent* e) {
  if (Editando()) {
    e->ignore();
    ui::ShowMessage(QStringLiteral("Confirme ou cancele as informações."));
    return;
  }
  TfTovOkCan::closeEvent(e);
}

// A typed diameter replaces the frame measures, so these are cleared. The save asks for the pupil
// distances and frame ranges only when the diameter is empty.
void TfrmPedidoOtica::SaiDiametro() {
  if (!Editando() || !V(QStringLiteral("DIAMETRO"))) return;
  for (const char* c : {"PONTE", "ARO", "DIAGMAIOR", "ALTURA", "ODDNP", "OEDNP"})
    dsetSingle->FieldByName(QString::fromLatin1(c)).Clear();
  MostraRegistro();
}

// Clears everything that belongs to one eye, and the diameter, which both eyes share. The empty
// test must precede Edita, which would otherwise append a row just to clear it.
void TfrmPedidoOtica::LimpaOlho(QChar olho) {
  if (dsetSingle->IsEmpty()) return;
  Edita();
  const QString s = Sufixo(olho);
  for (const QString& c : {Marca(olho), Limite(olho), QStringLiteral("CODPROD") + s, QStringLiteral("CONTROLE") + s,
                           s + QStringLiteral("ADICAO"), s + QStringLiteral("DNP"), s + QStringLiteral("ALTURA"),
                           QStringLiteral("BASE") + s, QStringLiteral("DIAMETRO")})
    dsetSingle->FieldByName(c).Clear();
  // Without this, SaiEsferico could bring the erased cylinder and axis back from memory.
  lembrado_.remove(Grupo(olho, true));
  lembrado_.remove(Grupo(olho, false));
  for (bool longe : {true, false})
    for (const QString& c : kGraus + QStringList{QStringLiteral("PRISMA"), QStringLiteral("TIPOPRISMA")})
      dsetSingle->FieldByName(Grupo(olho, longe) + c).Clear();
  // The flags return to "N", as in a new row, instead of null.
  dsetSingle->FieldByName(QStringLiteral("BLOCOFORNECIDO") + s).SetAsString(QStringLiteral("N"));
  dsetSingle->FieldByName(QStringLiteral("CALCBASEPERTO") + s).SetAsString(QStringLiteral("N"));
  (olho == QLatin1Char('D') ? BaseLiberadaOD : BaseLiberadaOE) = false;
  MostraRegistro();
}

// Just posts; the checks and the derivation happen in the dataset's hooks. Outside an edit there
// is nothing to save.
void TfrmPedidoOtica::Grava() {
  if (!Editando()) return;
  dsetSingle->Post();
}

void TfrmPedidoOtica::DepoisDeGravar() {
  // A missing batch does not stop the save: it is reported afterwards.
  if (!mensagemControle_.isEmpty()) ui::ShowMessage(mensagemControle_);
  CarregarServicos();
  AbreLookupsOlho(QLatin1Char('D'));
  AbreLookupsOlho(QLatin1Char('E'));
  MostraRegistro();
}

// Refills the service list of each eye from the product found by the save; product 0 leaves the
// list empty. The offered services are the components with USOPROD 'S' of the product's
// CODPRODIND, and the one in the lens's CODSERV comes ticked. Refused during an edit, since the
// products in Resultado would not match the typed values.
void TfrmPedidoOtica::CarregarServicos() {
  if (Editando()) throw Exception(QStringLiteral("Confirme ou cancele as informações."));
  chkServicoOD->clear();
  chkServicoOE->clear();
  for (auto [lista, produto] : {std::pair{chkServicoOD, Resultado.ProdutoOD}, std::pair{chkServicoOE, Resultado.ProdutoOE}}) {
    if (produto == 0) continue;
    const conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(produto)}};
    const auto lente = conv::Linhas(DmTSI().dba, QStringLiteral("SELECT CODSERV FROM TOTLEN WHERE CODPROD = :CODPROD"), b);
    const qint64 padrao = lente.isEmpty() ? 0 : conv::Inteiro(lente.first(), "CODSERV");
    const auto servicos = conv::Linhas(
        DmTSI().dba,
        QStringLiteral("SELECT DISTINCT PRO.CODPROD, PRO.DESCRPROD FROM TGFICP ICP"
                       " JOIN TGFPRO PRO ON PRO.CODPROD = ICP.CODMATPRIMA AND PRO.USOPROD = 'S'"
                       " WHERE ICP.CODPROD = (SELECT CODPRODIND FROM TOTLEN WHERE CODPROD = :CODPROD)"),
        b);
    for (const QVariantMap& l : servicos) {
      const qint64 codigo = conv::Inteiro(l, "CODPROD");
      // The code travels inside the item text after an '@'. Sair reads it back from there, so both
      // places must change together.
      auto* item = new QListWidgetItem(conv::Texto(l, "DESCRPROD") + QString(40, QLatin1Char(' ')) + QLatin1Char('@') +
                                       QString::number(codigo));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(codigo == padrao ? Qt::Checked : Qt::Unchecked);
      lista->addItem(item);
    }
  }
}

// Gathers the ticked services of each eye in ascending code order and closes with mrOk. The code
// is what follows the last '@', so a description containing one does no harm: a text ending in
// "@123" gives 123.
void TfrmPedidoOtica::Sair() {
  if (Editando()) throw Exception(QStringLiteral("Confirme ou cancele as informações."));
  for (auto [lista, escolhidos] :
       {std::pair{chkServicoOD, &Resultado.ServicosOD}, std::pair{chkServicoOE, &Resultado.ServicosOE}}) {
    escolhidos->clear();
    for (int i = 0; i < lista->count(); ++i)
      if (lista->item(i)->checkState() == Qt::Checked)
        *escolhidos << lista->item(i)->text().section(QLatin1Char('@'), -1).toLongLong();
    std::sort(escolhidos->begin(), escolhidos->end());
  }
  done(ui::mrOk);
}

// Finds the product with the smallest base not below the one asked, ties going to the lowest code;
// the addition must match exactly. Asked for 2.00 among bases 1.00, 2.50 and 4.00, it picks the
// 2.50 one. Answers 0 when there is none.
qint64 TfrmPedidoOtica::ProcuraProdutoLente(const QString& marca, const QString& olho, const QString& grupo,
                                           const num::Decimal& adicao, const num::Decimal& base) {
  const auto linhas = conv::Linhas(
      DmTSI().dba,
      QStringLiteral("SELECT LEN.CODPROD FROM TOTLEN LEN JOIN TGFPRO PRO ON PRO.CODPROD = LEN.CODPROD"
                     " JOIN TOTCON CON ON CON.CODPROD = LEN.CODPROD"
                     " WHERE PRO.COMPLDESC = :MARCA AND LEN.GRUPOLENTE = :GRUPO AND CON.BASE >= :BASE"
                     " AND CON.ADICAO = :ADICAO AND CON.OLHO = :OLHO ORDER BY CON.BASE, LEN.CODPROD"),
      {{QStringLiteral("MARCA"), conv::Txt(marca)},
       {QStringLiteral("GRUPO"), conv::Txt(grupo)},
       {QStringLiteral("BASE"), conv::Num(base.Valor())},
       {QStringLiteral("ADICAO"), conv::Num(adicao.Valor())},
       {QStringLiteral("OLHO"), conv::Txt(olho)}});
  return linhas.isEmpty() ? 0 : conv::Inteiro(linhas.first(), "CODPROD");
}

// Tries groups B, C and D in that order, each first with batches for either eye ("I") and then
// with the eye's own letter; the first product found decides. If all fail, the group is A and the
// product 0, left for CalculaBaseLente to settle.
QString TfrmPedidoOtica::ProcuraGrupoLente(QChar olho, const QString& marca, qint64& produto) {
  const bool perto = V(Grupo(olho, false) + kGraus[0]).has_value();
  const QString p = Grupo(olho, !perto);
  const num::Decimal s = Ou0(V(p + kGraus[0])), c = Ou0(V(p + kGraus[1]));
  const num::Decimal longe = Ou0(V(Grupo(olho, true) + kGraus[0]));
  const num::Decimal adicao = Ou0(V(Sufixo(olho) + QStringLiteral("ADICAO")));
  // Each entry is group, addition, base. With near spherical 3.00 and cylinder 1.00, far 1.00 and
  // addition 2.00, B looks for addition 1.00 on base 3.00, C for 2.00 on 1.00 and D for 0 on 1.00.
  // B turns to the far values when there is no near spherical.
  const QList<std::tuple<QString, num::Decimal, num::Decimal>> tentativas{
      {QStringLiteral("B"), c, s}, {QStringLiteral("C"), adicao, longe}, {QStringLiteral("D"), num::Decimal(), longe}};
  for (const auto& [grupo, adi, base] : tentativas)
    for (const QString& o : {QStringLiteral("I"), QString(olho)})
      if ((produto = ProcuraProdutoLente(marca, o, grupo, adi, base)) != 0) return grupo;
  produto = 0;
  return QStringLiteral("A");
}

// Finds base, product and limit for the groups that do not take their base straight from the
// spherical. A base typed in the row wins over the calculated one; CALCBASEPERTO decides whether
// near or far degrees are used.
void TfrmPedidoOtica::CalculaBaseLente(QChar olho, const QString& grupo) {
  const QString s = Sufixo(olho);
  const bool perto = dsetSingle->FieldByName(QStringLiteral("CALCBASEPERTO") + s).AsString() == QLatin1String("S");
  const QString p = Grupo(olho, !perto);
  const otica::Valor esf = V(p + kGraus[0]), cil = V(p + kGraus[1]), manual = V(QStringLiteral("BASE") + s);
  const num::Decimal base = manual ? *manual : otica::BaseCalculada(esf, cil);
  const auto achada = otica::ProcuraBase(DmTSI().dba, dsetSingle->FieldByName(Marca(olho)).AsString(), base, esf,
                                         cil, manual.has_value());
  if (achada) {
    dsetSingle->FieldByName(Limite(olho)).SetAsInteger(achada->CodLimite);
    (olho == QLatin1Char('D') ? Resultado.ProdutoOD : Resultado.ProdutoOE) = achada->CodProd;
    (olho == QLatin1Char('D') ? Resultado.BaseOD : Resultado.BaseOE) = achada->Base;
    return;
  }
  const QString msg = otica::NomeGrupoLente(grupo) + QStringLiteral(". Não foi possível encontrar a base para o Olho ") +
                      NomeOlho(olho) + QLatin1Char('.');
  // A typed base that fails ends here, as there is no point in offering to type one.
  if (manual) throw Exception(msg);
  if (ui::MessageDlg(msg + QStringLiteral("\r\nDeseja informar a Base diretamente no Receituário?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes)
    (olho == QLatin1Char('D') ? BaseLiberadaOD : BaseLiberadaOE) = true;
  // Thrown after either answer: the save cannot go on without a base. A yes only opens the base
  // field, so the user can fill it and save again.
  throw Exception(QString::fromUtf8(otica::kMensagemBase));
}

// Looks for the batch with the smallest sufficient diameter. The output is set in both cases: on
// true it is the registered batch, on false the name such a batch would have, which the caller
// reports and keeps. With a typed diameter of 65 a batch of 65 is passed over and one of 70 taken;
// with a calculated 65 the first serves.
bool TfrmPedidoOtica::ProcuraControleLente(qint64 produto, const QString& olho, const QString& grupo,
                                          const num::Decimal& adicao, const num::Decimal& base,
                                          const num::Decimal& diametro, QString& controle) {
  // A typed diameter asks for a strictly larger batch diameter.
  const QString comparacao = dsetSingle->FieldByName(QStringLiteral("DIAMETRO")).IsNull() ? QStringLiteral(">=")
                                                                                          : QStringLiteral(">");
  const auto linhas = conv::Linhas(
      DmTSI().dba,
      QStringLiteral("SELECT CON.CONTROLE FROM TOTCON CON JOIN TOTLEN LEN ON LEN.CODPROD = CON.CODPROD"
                     " WHERE CON.CODPROD = :CODPROD AND LEN.GRUPOLENTE = :GRUPO AND CON.DIAMETRO ") +
          comparacao +
          QStringLiteral(" :DIAMETRO AND CON.BASE = :BASE AND CON.ADICAO = :ADICAO AND CON.OLHO = :OLHO"
                         " ORDER BY CON.DIAMETRO, CON.CONTROLE"),
      {{QStringLiteral("CODPROD"), conv::Int(produto)},
       {QStringLiteral("GRUPO"), conv::Txt(grupo)},
       {QStringLiteral("DIAMETRO"), conv::Int(static_cast<qint64>(diametro.Valor()))},
       {QStringLiteral("BASE"), conv::Num(base.Valor())},
       {QStringLiteral("ADICAO"), conv::Num(adicao.Valor())},
       {QStringLiteral("OLHO"), conv::Txt(olho)}});
  if (!linhas.isEmpty()) {
    controle = conv::Texto(linhas.first(), "CONTROLE");
    return true;
  }
  controle = TDmEstComercial::MontaControleLente(olho, grupo, diametro.Valor(), base.Valor(), adicao.Valor());
  return false;
}

// Runs before each post in a fixed order: tidy the row, check it, derive the lens of each eye,
// then write products and batches back. Later steps count on earlier ones, since the derivation
// reads brands already tidied and degrees already checked. Any exception leaves the row in edit
// with the result incomplete.
void TfrmPedidoOtica::AntesDeGravar() {
  TResultadoReceituario& r = Resultado;
  r.Limpa();
  db::DataSet& d = *dsetSingle;
  auto campo = [&](const QString& c) -> db::Field& { return d.FieldByName(c); };
  auto sim = [&](const QString& c) { return campo(c).AsString() == QLatin1String("S"); };
  BaseLiberadaOD = !campo(QStringLiteral("BASEOD")).IsNull();
  BaseLiberadaOE = !campo(QStringLiteral("BASEOE")).IsNull();
  // The limits are set again only for eyes that pass through CalculaBaseLente, so an old code must
  // not outlive a change of group.
  campo(QStringLiteral("CODLIMITE")).Clear();
  campo(QStringLiteral("OECODLIMITE")).Clear();
  // The observation is kept on one line.
  QString obs = campo(QStringLiteral("OBSERVACAO")).AsString();
  // Line breaks are removed, not replaced by a space: "a", a break and "b" become "ab".
  if (obs.contains(QLatin1Char('\n')) || obs.contains(QLatin1Char('\r')))
    campo(QStringLiteral("OBSERVACAO")).SetAsString(obs.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')));
  const QChar olhos[] = {QLatin1Char('D'), QLatin1Char('E')};
  // Brand tidy: an eye without values loses its brand; an eye with values
  // and no brand takes the other eye's.
  for (QChar o : olhos) {
    // Addition, height, degrees and prism count as values; a pupil distance alone does not keep
    // the brand.
    bool temValor = V(Sufixo(o) + QStringLiteral("ADICAO")).has_value() || V(Sufixo(o) + QStringLiteral("ALTURA"));
    for (bool longe : {true, false})
      for (const QString& c : kGraus + QStringList{QStringLiteral("PRISMA")})
        temValor = temValor || V(Grupo(o, longe) + c).has_value();
    // The right eye goes first, so it can still take a left brand that the left eye's own turn
    // then clears for lack of values.
    const QString outra = campo(Marca(o == QLatin1Char('D') ? QLatin1Char('E') : QLatin1Char('D'))).AsString();
    if (!campo(Marca(o)).AsString().trimmed().isEmpty() && !temValor) {
      campo(Marca(o)).Clear();
      campo(Limite(o)).Clear();
      campo(QStringLiteral("CODPROD") + Sufixo(o)).Clear();
      campo(QStringLiteral("CONTROLE") + Sufixo(o)).SetAsString(QStringLiteral(" "));
    } else if (campo(Marca(o)).AsString().trimmed().isEmpty() && temValor && !outra.trimmed().isEmpty()) {
      campo(Marca(o)).SetAsString(outra);
    }
  }
  if (campo(QStringLiteral("MARCA")).AsString().trimmed().isEmpty() &&
      campo(QStringLiteral("OEMARCA")).AsString().trimmed().isEmpty())
    throw Exception(QStringLiteral("Informe a ") + descrCompl_ + QStringLiteral(" do Olho Direito ou a do Olho Esquerdo!"));
  // A batch other than a single blank is one of the batches of the eye's product.
  for (QChar o : olhos) {
    // A single blank stands for no batch, and an empty text is brought to that form. A missing
    // product is looked up as 0.
    db::Field& controle = campo(QStringLiteral("CONTROLE") + Sufixo(o));
    if (controle.AsString().isEmpty()) controle.SetAsString(QStringLiteral(" "));
    if (controle.AsString() == QLatin1String(" ")) continue;
    const db::Field& produto = campo(QStringLiteral("CODPROD") + Sufixo(o));
    if (DmTSI().dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TOTCON WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
                                   {{QStringLiteral("CODPROD"), conv::Int(produto.IsNull() ? 0 : produto.AsInteger())},
                                    {QStringLiteral("CONTROLE"), conv::Txt(controle.AsString())}})
            .toLongLong() == 0)
      throw Exception(QStringLiteral("Controle do Olho ") + NomeOlho(o) + QStringLiteral(" não é válido!"));
  }
  r.BlocoFornecidoOD = sim(QStringLiteral("BLOCOFORNECIDOOD"));
  r.BlocoFornecidoOE = sim(QStringLiteral("BLOCOFORNECIDOOE"));
  r.ArmacaoPropria = sim(QStringLiteral("ARMPROPRIA"));
  for (QChar o : olhos) {
    const QString s = Sufixo(o);
    // A block supplied by the customer needs a valid product in CODPRODBLOCLI, used further down
    // for the row, and at least one degree value at either distance.
    if (!sim(QStringLiteral("BLOCOFORNECIDO") + s)) continue;
    if (codProdBlocoCliente_ < 1)
      throw Exception(QStringLiteral("Bloco Fornecido ") + s +
                      QStringLiteral(" não pode estar marcado, parâmetro CODPRODBLOCLI está com valor inválido!"));
    bool algum = false;
    for (bool longe : {true, false})
      for (const QString& c : kGraus) algum = algum || V(Grupo(o, longe) + c).has_value();
    if (!algum)
      throw Exception(QStringLiteral("Bloco Fornecido ") + s +
                      QStringLiteral(" não pode estar marcado, faltam Esférico, Cilíndrico e Eixo!"));
  }
  // Either the near spherical or the near cylinder is enough to calculate the base from near.
  for (QChar o : olhos)
    if (sim(QStringLiteral("CALCBASEPERTO") + Sufixo(o)) && !V(Grupo(o, false) + kGraus[0]) &&
        !V(Grupo(o, false) + kGraus[1]))
      throw Exception(QStringLiteral("Calcula Base Perto ") + Sufixo(o) +
                      QStringLiteral(" não pode estar marcado, faltam Esférico e Cilíndrico!"));
  // An empty axis counts as 0 and passes; 180 itself is accepted, 180.5 is not.
  const num::Decimal cento80 = num::Decimal::Inteiro(180);
  for (bool longe : {true, false})
    for (QChar o : olhos)
      if (cento80 < Ou0(V(Grupo(o, longe) + kGraus[2])))
        throw Exception(QStringLiteral("O valor da coluna Eixo(") + (longe ? QStringLiteral("Longe") : QStringLiteral("Perto")) +
                        QStringLiteral("), referente ao Olho ") + NomeOlho(o) +
                        QStringLiteral(", deve ser MENOR ou IGUAL a 180!"));
  const otica::Valor diametro = V(QStringLiteral("DIAMETRO"));
  // Without a typed diameter it has to be calculated, so the pupil distances of both eyes and the
  // frame measures become mandatory.
  if (!diametro) {
    for (QChar o : olhos)
      if (!V(Sufixo(o) + QStringLiteral("DNP")))
        throw Exception(QStringLiteral("O valor da coluna DNP, referente ao Olho ") + NomeOlho(o) +
                        QStringLiteral(", deve ser informado!"));
    // Both limits are included: a bridge of 12 or 28 passes, 11 or 29 does not. An empty measure
    // reads as 0 and is therefore refused.
    auto faixa = [&](const char* c, int min, int max, const char* msg) {
      const num::Decimal v = Ou0(V(QString::fromLatin1(c)));
      if (v < num::Decimal::Inteiro(min) || num::Decimal::Inteiro(max) < v) throw Exception(QString::fromUtf8(msg));
    };
    faixa("PONTE", 12, 28, "O valor da Ponte deve estar entre 12 e 28.");
    faixa("ARO", 25, 90, "O valor do Aro deve estar entre 25 e 90.");
    faixa("DIAGMAIOR", 25, 90, "O valor do Diag.Maior deve estar entre 25 e 90.");
  }
  // Lens derivation per eye with a brand and a far spherical or cylindrical.
  for (QChar o : olhos) {
    const QString marca = campo(Marca(o)).AsString();
    // An eye skipped here gets no group, product or base, and so takes no part in the choice of
    // eyes further down.
    if (marca.trimmed().isEmpty() || (!V(Grupo(o, true) + kGraus[0]) && !V(Grupo(o, true) + kGraus[1]))) continue;
    const bool od = o == QLatin1Char('D');
    qint64 produto = 0;
    const QString grupo = ProcuraGrupoLente(o, marca, produto);
    (od ? r.GrupoLenteOD : r.GrupoLenteOE) = grupo;
    (od ? r.ProdutoOD : r.ProdutoOE) = produto;
    // Groups A and D need a base search, which also sets the product and may stop the save. B and
    // C keep the product already found and use the spherical of the chosen distance as base.
    if (grupo != QLatin1String("B") && grupo != QLatin1String("C")) {
      CalculaBaseLente(o, grupo);
    } else {
      const bool perto = sim(QStringLiteral("CALCBASEPERTO") + Sufixo(o));
      (od ? r.BaseOD : r.BaseOE) = Ou0(V(Grupo(o, !perto) + kGraus[0]));
    }
  }
  // Has to follow the derivation, because the consistency rule and its message depend on the
  // group.
  for (QChar o : olhos) {
    const QString grupo = o == QLatin1Char('D') ? r.GrupoLenteOD : r.GrupoLenteOE;
    if (!otica::AdicaoConsistente(grupo, V(Grupo(o, true) + kGraus[0]), V(Grupo(o, false) + kGraus[0]),
                                  V(Sufixo(o) + QStringLiteral("ADICAO"))))
      throw Exception(otica::MensagemAdicao(grupo, NomeOlho(o)));
  }
  // Neither eye with a base: refused, there is nothing to search a batch for.
  r.Olhos = otica::Olhos(r.BaseOD.has_value(), r.BaseOE.has_value());
  // Takes the typed diameter along with the frame measures; if it is empty, the checks above have
  // already made sure the bridge, rim, diagonal and pupil distances are there.
  r.Diametro = otica::Diametro(diametro, V(QStringLiteral("ARO")), V(QStringLiteral("PONTE")), V(QStringLiteral("ODDNP")),
                               V(QStringLiteral("OEDNP")), V(QStringLiteral("DIAGMAIOR")), margem_);
  // The batch search needs the addition in the sense of each group: the far cylinder for B, zero
  // for D, the row's addition for the rest.
  auto adicao = [&](QChar o, const QString& grupo) {
    if (grupo == QLatin1String("B")) return Ou0(V(Grupo(o, true) + kGraus[1]));
    if (grupo == QLatin1String("D")) return num::Decimal();
    return Ou0(V(Sufixo(o) + QStringLiteral("ADICAO")));
  };
  r.AdicaoOD = adicao(QLatin1Char('D'), r.GrupoLenteOD);
  r.AdicaoOE = adicao(QLatin1Char('E'), r.GrupoLenteOE);
  // Emptied on each save, otherwise DepoisDeGravar would show a complaint from an earlier one.
  mensagemControle_.clear();
  for (QChar o : olhos) {
    const bool od = o == QLatin1Char('D');
    // Eyes outside the choice made above are passed over, and so is an eye with a supplied block,
    // since its batch is written as a single blank below.
    if (!r.Olhos.contains(QLatin1Char('A')) && r.Olhos != QString(o)) continue;
    if (od ? r.BlocoFornecidoOD : r.BlocoFornecidoOE) continue;
    const qint64 produto = od ? r.ProdutoOD : r.ProdutoOE;
    const QString grupo = od ? r.GrupoLenteOD : r.GrupoLenteOE;
    const num::Decimal adi = od ? r.AdicaoOD : r.AdicaoOE, base = Ou0(od ? r.BaseOD : r.BaseOE);
    QString controle;
    // A batch for either eye is preferred and marked as such; only then is one for this eye tried.
    // If both fail, the composed name from the second search is still stored as the eye's batch,
    // and a message is added for display after the save.
    if (ProcuraControleLente(produto, QStringLiteral("I"), grupo, adi, base, r.Diametro, controle)) {
      (od ? r.ControleIndiferenteOD : r.ControleIndiferenteOE) = true;
    } else if (!ProcuraControleLente(produto, QString(o), grupo, adi, base, r.Diametro, controle)) {
      if (!mensagemControle_.isEmpty()) mensagemControle_ += QStringLiteral("\n\r\n\r");
      mensagemControle_ += QStringLiteral("Grupo Lente: %1\rProduto: %2\rDiâmetro: %3\rBase: %4\rAdição: %5\rOlho: %6\rErro: %7")
                               .arg(otica::NomeGrupoLente(grupo))
                               .arg(produto)
                               .arg(r.Diametro.Valor(), 0, 'f', 6)
                               .arg(base.Valor(), 0, 'f', 6)
                               .arg(adi.Valor(), 0, 'f', 6)
                               .arg(NomeOlho(o), QStringLiteral("Não existe Controle ") + controle + QStringLiteral(" cadastrado."));
    }
    (od ? r.ControleOD : r.ControleOE) = controle;
  }
  for (QChar o : olhos) {
    const bool od = o == QLatin1Char('D');
    const QString s = Sufixo(o);
    // Written before the row's product is read below, so the customer's block also reaches the
    // result as if chosen in the dialog.
    if (od ? r.BlocoFornecidoOD : r.BlocoFornecidoOE) {
      campo(QStringLiteral("CODPROD") + s).SetAsInteger(codProdBlocoCliente_);
      campo(QStringLiteral("CONTROLE") + s).SetAsString(QStringLiteral(" "));
    }
    // A product or batch chosen in the dialog wins over the derived ones.
    const qint64 daLinha = campo(QStringLiteral("CODPROD") + s).IsNull() ? 0 : campo(QStringLiteral("CODPROD") + s).AsInteger();
    // The flag for a batch fitting either eye is read from the text itself: 11 characters with 'I'
    // as the last, as in "0123456789I".
    if (daLinha != 0) {
      const QString controle = campo(QStringLiteral("CONTROLE") + s).AsString();
      (od ? r.ProdutoOD : r.ProdutoOE) = daLinha;
      (od ? r.ControleOD : r.ControleOE) = controle;
      (od ? r.ControleIndiferenteOD : r.ControleIndiferenteOE) =
          controle.size() == 11 && controle.at(10) == QLatin1Char('I');
    } else {
      const qint64 produto = od ? r.ProdutoOD : r.ProdutoOE;
      // Product 0 is not written, so the column stays as it was when no product was found.
      if (produto != 0) campo(QStringLiteral("CODPROD") + s).SetAsInteger(produto);
      campo(QStringLiteral("CONTROLE") + s).SetAsString(od ? r.ControleOD : r.ControleOE);
    }
  }
}

namespace {
namespace frmPedidoOtica {

// The registered prescription service: one dialog per call, its result kept
// on the service for the header.
class TReceitaOticaCentral : public TReceitaOtica {
 public:
  using TReceitaOtica::TReceitaOtica;
  // The dialog lives only for this call, and its return code is not passed on: callers read
  // Resultado. An unset Mostra leaves the modal run in place.
  void ExibeReceita(qint64 nuNota, QWidget* dono) override {
    TfrmPedidoOtica dlg(Resultado, dono);
    if (Mostra) dlg.Mostra = Mostra;
    dlg.AbreReceituario(nuNota);
  }
  std::function<int(TfrmPedidoOtica&)> Mostra;
};

}  // namespace frmPedidoOtica
}  // namespace

// The function is copied into the factory and given to each service it creates; an empty one means
// the real dialog is shown. The application object becomes the owner of the service.
void RegistraReceitaOtica(std::function<int(TfrmPedidoOtica&)> mostra) {
  RegistroReceitaOtica::Registra([mostra] {
    auto* s = new TReceitaOticaCentral(QCoreApplication::instance());
    s->Mostra = mostra;
    return s;
  });
}
