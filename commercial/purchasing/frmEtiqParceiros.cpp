/*
 * Prints address labels for the partners of a list of sales notes, in a layout and quantity chosen
 * in a modal window. The registered service turns the caller's text into note numbers, sets them
 * and the label type on the window, then calls FormShow and exec, in that order, since FormShow
 * arranges the controls by type. OK leads to Executa, which has LeNotas gather one record per note
 * and then branches on the type. Types 1, 7 and 8 become graphic reports; the others become raw
 * bytes written to the printer's path. The user's choices are stored per label type when the
 * window is destroyed.
 */
#include "commercial/purchasing/frmEtiqParceiros.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmImpressora.h"
#include "base/servicos/IFrmEtiqParceiros.h"
#include "commercial/purchasing/etiquetasTexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"
#include "print/saidaBruta.h"

namespace compras {

namespace {
namespace frmEtiqParceiros_cpp {

using etiquetasParceiros::TEndereco;

// Gives an empty text both when the query has no row and when the column does not exist, so
// LeNotas can copy fields of a missing partner, company or contact without testing each one.
QString Txt(db::Query& q, const char* c) {
  if (q.Eof()) return QString();
  db::Field* f = q.FindField(QLatin1String(c));
  return f ? f->AsString() : QString();
}
// Gives 0 for no row or no such column; the callers read a 0 code as "none", for instance no
// carrier or no delivery address.
qint64 Int(db::Query& q, const char* c) {
  if (q.Eof()) return 0;
  db::Field* f = q.FindField(QLatin1String(c));
  return f ? f->AsInteger() : 0;
}

// Closes first so that a query object kept across the notes runs again with the new value. The row
// it held before is lost, so whatever is needed from it must already have been copied.
void Abre(db::Query& q, const QString& param, qint64 valor) {
  q.Close();
  q.ParamByName(param).SetAsInteger(valor);
  q.Open();
}

// A street, district, city and state by their codes.
TEndereco Endereco(db::Connection& c, qint64 codEnd, qint64 codBai, qint64 codCid) {
  db::Query q(nullptr, &c);
  // Each column is its own scalar subquery, so a code that is not found leaves just that column
  // empty; a join of the tables would lose the whole address. Number, complement and postal code
  // are not filled here: the caller adds them afterwards.
  q.SQL = QStringList{
      QStringLiteral("SELECT (SELECT TIPO FROM TSIEND WHERE CODEND = :CODEND) AS TIPO,"),
      QStringLiteral("  (SELECT NOMEEND FROM TSIEND WHERE CODEND = :CODEND) AS NOMEEND,"),
      QStringLiteral("  (SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = :CODBAI) AS NOMEBAI,"),
      QStringLiteral("  (SELECT NOMECID FROM TSICID WHERE CODCID = :CODCID) AS NOMECID,"),
      QStringLiteral("  (SELECT UFS.UF FROM TSICID CID, TSIUFS UFS WHERE CID.CODCID = :CODCID AND UFS.CODUF = CID.UF) AS UF")};
  q.ParamByName(QStringLiteral("CODEND")).SetAsInteger(codEnd);
  q.ParamByName(QStringLiteral("CODBAI")).SetAsInteger(codBai);
  q.ParamByName(QStringLiteral("CODCID")).SetAsInteger(codCid);
  q.Open();
  TEndereco e;
  e.Tipo = Txt(q, "TIPO");
  e.NomeEnd = Txt(q, "NOMEEND");
  e.NomeBai = Txt(q, "NOMEBAI");
  e.NomeCid = Txt(q, "NOMECID");
  e.UF = Txt(q, "UF");
  return e;
}

// The trimmed length picks the format: over 11 characters is a CNPJ padded to 14, anything else a
// CPF padded to 11. The padding restores leading zeros: "191" becomes "CPF: 000.000.001-91" and
// "123456789012" becomes "CNPJ: 00.123.456/7890-12".
QString Mascara(const QString& doc) {
  const QString d = doc.trimmed();
  if (d.size() > 11) {
    const QString x = d.rightJustified(14, QLatin1Char('0'));
    return QStringLiteral("CNPJ: %1.%2.%3/%4-%5").arg(x.mid(0, 2), x.mid(2, 3), x.mid(5, 3), x.mid(8, 4), x.mid(12, 2));
  }
  const QString x = d.rightJustified(11, QLatin1Char('0'));
  return QStringLiteral("CPF: %1.%2.%3-%4").arg(x.mid(0, 3), x.mid(3, 3), x.mid(6, 3), x.mid(9, 2));
}

}  // namespace frmEtiqParceiros_cpp
}  // namespace

using namespace frmEtiqParceiros_cpp;

// The parentheses are optional and empty parts are skipped, so "(10, 20,,30)" gives 10, 20, 30 and
// "()" gives an empty list. A part made of blanks is not empty and throws, as does any text that
// is not a number. Duplicates stay in the list, but the IN clause in LeNotas returns such a note
// once.
QList<qint64> NotasDaLista(const QString& lista) {
  QString t = lista.trimmed();
  if (t.startsWith(QLatin1Char('('))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char(')'))) t.chop(1);
  QList<qint64> notas;
  for (const QString& p : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = p.trimmed().toLongLong(&ok);
    if (!ok) throw Exception(QStringLiteral("Lista de notas inválida: %1").arg(lista));
    notas << n;
  }
  return notas;
}

TfrmEtiqParceiros::TfrmEtiqParceiros(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmEtiqParceiros"));
  setWindowTitle(QStringLiteral("Impressão de Etiquetas por Parceiros"));
  auto* form = new QFormLayout(pnlCentro);
  cbImpressora = new QComboBox(pnlCentro);
  cbImpressora->setObjectName(QStringLiteral("cbImpressora"));
  cbImpressora->setEditable(true);
  form->addRow(QStringLiteral("Impressora:"), cbImpressora);
  chkVolume = new QCheckBox(QStringLiteral("Qtde de acordo com o total de volumes por nota:"), pnlCentro);
  chkVolume->setObjectName(QStringLiteral("chkVolume"));
  chkVolume->setChecked(true);
  form->addRow(chkVolume);
  labQtd = new QLabel(QStringLiteral("ou informar quantidade de etiquetas por Nota:"), pnlCentro);
  spiQtd = new QSpinBox(pnlCentro);
  spiQtd->setObjectName(QStringLiteral("spiQtd"));
  spiQtd->setRange(0, 9999);
  // Set by hand because the box was checked before its toggled signal was connected; from then on
  // the connection keeps the two opposed.
  spiQtd->setEnabled(false);
  form->addRow(labQtd, spiQtd);
  labLocalizacao = new QLabel(QStringLiteral("Localização:"), pnlCentro);
  cbLocalizacao = new QComboBox(pnlCentro);
  cbLocalizacao->setObjectName(QStringLiteral("cbLocalizacao"));
  form->addRow(labLocalizacao, cbLocalizacao);
  labLocalizacao->hide();
  cbLocalizacao->hide();
  pbEtiquetas = new QProgressBar(pnlCentro);
  pbEtiquetas->setObjectName(QStringLiteral("pbEtiquetas"));
  form->addRow(pbEtiquetas);
  btnHelp->hide();
  resize(480, 200);
  connect(chkVolume, &QCheckBox::toggled, this, [this](bool marcado) { spiQtd->setEnabled(!marcado); });
  // Removes the connections from the button to this window made so far, so that OK runs btnOKClick
  // alone. It has to stay above the connect that follows, which it would otherwise remove too.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
}

// Runs however the window was closed, so the choices are kept after a cancel as well. The save
// goes through Ignora because an exception leaving a destructor would end the program.
TfrmEtiqParceiros::~TfrmEtiqParceiros() {
  if (!configuracaoGravada_)
    Ignora("TfrmEtiqParceiros", "as escolhas do usuário são só uma comodidade", [this] { GravaConfiguracao(); });
}

void TfrmEtiqParceiros::FormShow() {
  TDmTSI& dm = DmTSI();
  // Types 5 and 6 fix the quantity at 1 and lock both controls; type 7 starts at 1 but leaves them
  // free. Unchecking the box fires its toggled handler, which enables the quantity field, so the
  // field must be disabled after the uncheck and not before.
  if (TipoEtiqueta == 5) {
    chkVolume->setChecked(false);
    chkVolume->setEnabled(false);
    spiQtd->setValue(1);
    spiQtd->setEnabled(false);
    labLocalizacao->show();
    cbLocalizacao->show();
  } else if (TipoEtiqueta == 6) {
    chkVolume->setChecked(false);
    chkVolume->setEnabled(false);
    labQtd->setText(QStringLiteral("Quantidade de etiquetas por parceiro:"));
    spiQtd->setValue(1);
    spiQtd->setEnabled(false);
  } else if (TipoEtiqueta == 7) {
    chkVolume->setChecked(false);
    spiQtd->setValue(1);
  }
  cbImpressora->clear();
  for (const auto& i : dmImpressora().Impressoras()) cbImpressora->addItem(i.Nome);
  // The default printer is added to the choices even when it is not among the listed printers.
  // That makes it selectable, but Executa still checks the name against the printer list itself.
  const QString padrao = dm.ParamTexto(QStringLiteral("IMPETIQ")).trimmed();
  if (!padrao.isEmpty()) {
    if (cbImpressora->findText(padrao) < 0) cbImpressora->addItem(padrao);
    cbImpressora->setCurrentText(padrao);
  }
  cbLocalizacao->clear();
  db::Query loc(nullptr, &dm.dba);
  loc.SQL = QStringList{QStringLiteral("SELECT DISTINCT LOCALIZACAO FROM TGFPRO WHERE LOCALIZACAO IS NOT NULL"),
                        QStringLiteral("ORDER BY LOCALIZACAO")};
  loc.Open();
  for (loc.First(); !loc.Eof(); loc.Next()) cbLocalizacao->addItem(loc.Fields(0).AsString());
  // Read after both lists are filled: the location list is not editable, so a stored location is
  // selected if it is still there and otherwise ignored. A stored printer replaces the default one
  // unless it is empty. The offsets 14 and 16 are the lengths of the two prefixes with their "=".
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, QStringLiteral("ESTUETPA%1").arg(TipoEtiqueta), linhas);
  for (const QString& l : linhas) {
    if (l.startsWith(QLatin1String("cbLocalizacao="))) cbLocalizacao->setCurrentText(l.mid(14));
    if (l.startsWith(QLatin1String("DescrImpressora=")) && !l.mid(16).isEmpty()) cbImpressora->setCurrentText(l.mid(16));
  }
}

void TfrmEtiqParceiros::GravaConfiguracao() {
  // Marked before the attempt, so a save that fails is not tried again by the destructor.
  configuracaoGravada_ = true;
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  dm.SalvarConfiguracao(dm.CodUsuLogado, QStringLiteral("ESTUETPA%1").arg(TipoEtiqueta),
                        {QStringLiteral("cbLocalizacao=") + cbLocalizacao->currentText(),
                         QStringLiteral("DescrImpressora=") + cbImpressora->currentText()});
}

// The result can be 0 when the note has no volumes. Executa's loops then produce no label for it,
// while the text layouts receive the 0 as the note's quantity.
int TfrmEtiqParceiros::QuantidadeNota(const TDadosEtiqueta& d) const {
  return chkVolume->isChecked() ? static_cast<int>(d.QtdVol) : spiQtd->value();
}

// Builds one record per note found, in NUNOTA order; numbers without a note simply yield nothing.
// A null location means no filter, and a given one drops the notes with nothing pending there and
// fills quantity and weight for the rest.
QList<TDadosEtiqueta> TfrmEtiqParceiros::LeNotas(const QString& localizacao) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  QList<TDadosEtiqueta> lista;
  // Without this return the statement would end in "IN ()", which is not valid SQL.
  if (Notas.isEmpty()) return lista;
  QStringList marcas;
  db::Query cab(nullptr, &c);
  // One parameter per note: for notes 10 and 20 the text becomes ":N0, :N1", and the loop after
  // the statement binds N0 = 10 and N1 = 20.
  for (int i = 0; i < Notas.size(); ++i) marcas << QStringLiteral(":N%1").arg(i);
  cab.SQL = QStringList{QStringLiteral("SELECT NUNOTA, NUMNOTA, CODEMP, CODPARC, CODCONTATO, CODPARCTRANSP, QTDVOL, ORDEMCARGA"),
                        QStringLiteral("FROM TGFCAB WHERE NUNOTA IN (") + marcas.join(QStringLiteral(", ")) +
                            QStringLiteral(") ORDER BY NUNOTA")};
  for (int i = 0; i < Notas.size(); ++i) cab.ParamByName(QStringLiteral("N%1").arg(i)).SetAsInteger(Notas[i]);
  db::Query par(nullptr, &c);
  par.SQL = QStringList{QStringLiteral("SELECT CODPARC, NOMEPARC, RAZAOSOCIAL, CODEND, NUMEND, CODCID, CODBAI, TELEFONE,"),
                        QStringLiteral("  CEP, COMPLEMENTO, CAIXAPOSTAL, IDENTINSCESTAD, CGC_CPF FROM TGFPAR"),
                        QStringLiteral("WHERE CODPARC = :CODPARC")};
  db::Query cpl(nullptr, &c);
  cpl.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC")};
  db::Query emp(nullptr, &c);
  emp.SQL = QStringList{QStringLiteral("SELECT RAZAOSOCIAL, TELEFONE FROM TSIEMP WHERE CODEMP = :CODEMP")};
  db::Query ctt(nullptr, &c);
  // A null contact code falls back to the partner's lowest contact code, so a note without a
  // contact still gets a name if the partner has any contact.
  ctt.SQL = QStringList{QStringLiteral("SELECT NOMECONTATO FROM TGFCTT WHERE CODPARC = :CODPARC AND CODCONTATO ="),
                        QStringLiteral(" COALESCE(:CODCONTATO, (SELECT MIN(CODCONTATO) FROM TGFCTT WHERE CODPARC = :CODPARC))")};
  db::Query ite(nullptr, &c);
  // Sums what is still to be delivered: 10 negotiated, 4 delivered and a unit weight of 2.5 give
  // quantity 6 and weight 15. A sum without GROUP BY returns a row even when no item matches; the
  // HAVING removes that row, which lets the end-of-data test below mean "nothing pending".
  ite.SQL = QStringList{
      QStringLiteral("SELECT SUM(ITE.QTDNEG - ITE.QTDENTREGUE) AS QTDE,"),
      QStringLiteral("  SUM((ITE.QTDNEG - ITE.QTDENTREGUE) * PRO.PESOBRUTO) AS PESOBRUTO"),
      QStringLiteral("FROM TGFITE ITE, TGFPRO PRO WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = PRO.CODPROD"),
      QStringLiteral("  AND (ITE.QTDNEG - ITE.QTDENTREGUE) > 0 AND PRO.LOCALIZACAO = :LOCALIZACAO"),
      QStringLiteral("HAVING SUM(ITE.QTDNEG - ITE.QTDENTREGUE) > 0")};
  cab.Open();
  for (cab.First(); !cab.Eof(); cab.Next()) {
    TDadosEtiqueta d;
    etiquetasParceiros::TEtiquetaNota& n = d.Nota;
    n.NuNota = Int(cab, "NUNOTA");
    n.NumNota = Int(cab, "NUMNOTA");
    n.OrdemCarga = Int(cab, "ORDEMCARGA");
    d.QtdVol = Int(cab, "QTDVOL");
    const qint64 codParc = Int(cab, "CODPARC");
    Abre(par, QStringLiteral("CODPARC"), codParc);
    n.CodParc = static_cast<int>(codParc);
    n.NomeParc = Txt(par, "NOMEPARC");
    n.RazaoSocial = Txt(par, "RAZAOSOCIAL");
    n.Telefone = Txt(par, "TELEFONE");
    n.CaixaPostal = Txt(par, "CAIXAPOSTAL");
    // Keeps a null post office box apart from an empty one, which the text alone cannot show.
    n.TemCaixaPostal = !par.Eof() && !par.FieldByName(QStringLiteral("CAIXAPOSTAL")).IsNull();
    d.IdentInscEstad = Txt(par, "IDENTINSCESTAD");
    d.CgcCpf = par.Eof() || par.FieldByName(QStringLiteral("CGC_CPF")).IsNull() ? QString() : Txt(par, "CGC_CPF");
    // Endereco returns a whole new address, so the assignment must come before the number,
    // complement and postal code, or it would wipe them. The delivery and receiving addresses
    // below follow the same order.
    n.Principal = Endereco(c, Int(par, "CODEND"), Int(par, "CODBAI"), Int(par, "CODCID"));
    n.Principal.Numero = Txt(par, "NUMEND");
    n.Principal.Complemento = Txt(par, "COMPLEMENTO");
    n.Principal.Cep = etiquetasParceiros::CepExibido(Txt(par, "CEP"));
    Abre(cpl, QStringLiteral("CODPARC"), codParc);
    // A non-zero street code is what makes the delivery address count as present; the receiving
    // address is tested the same way, each on its own.
    if (!cpl.Eof() && Int(cpl, "CODENDENTREGA") != 0) {
      n.TemEntrega = true;
      n.Entrega = Endereco(c, Int(cpl, "CODENDENTREGA"), Int(cpl, "CODBAIENTREGA"), Int(cpl, "CODCIDENTREGA"));
      n.Entrega.Numero = Txt(cpl, "NUMENTREGA");
      n.Entrega.Complemento = Txt(cpl, "COMPLENTREGA");
      n.Entrega.Cep = etiquetasParceiros::CepExibido(Txt(cpl, "CEPENTREGA"));
    }
    if (!cpl.Eof() && Int(cpl, "CODENDRECEB") != 0) {
      d.TemRecebimento = true;
      d.Recebimento = Endereco(c, Int(cpl, "CODENDRECEB"), Int(cpl, "CODBAIRECEB"), Int(cpl, "CODCIDRECEB"));
      d.Recebimento.Numero = Txt(cpl, "NUMRECEB");
      d.Recebimento.Complemento = Txt(cpl, "COMPLRECEB");
      d.Recebimento.Cep = etiquetasParceiros::CepExibido(Txt(cpl, "CEPRECEB"));
    }
    const qint64 transp = Int(cab, "CODPARCTRANSP");
    if (transp != 0) {
      // Reuses the partner query for the carrier, so the partner's own row is gone from here on.
      // Any further partner field has to be read above this point.
      Abre(par, QStringLiteral("CODPARC"), transp);
      if (!par.Eof()) {
        n.TemTransportadora = true;
        n.TranspNome = Txt(par, "NOMEPARC");
        n.TranspFone = Txt(par, "TELEFONE");
      }
    }
    Abre(emp, QStringLiteral("CODEMP"), Int(cab, "CODEMP"));
    n.EmpRazao = Txt(emp, "RAZAOSOCIAL");
    n.EmpFone = Txt(emp, "TELEFONE");
    ctt.Close();
    ctt.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
    const qint64 contato = Int(cab, "CODCONTATO");
    if (contato != 0)
      ctt.ParamByName(QStringLiteral("CODCONTATO")).SetAsInteger(contato);
    else
      ctt.ParamByName(QStringLiteral("CODCONTATO")).Clear();
    // Stated explicitly because a null parameter has no value from which a type could be taken.
    ctt.ParamByName(QStringLiteral("CODCONTATO")).DataType = db::FieldType::Integer;
    ctt.Open();
    d.NomeContato = Txt(ctt, "NOMECONTATO");
    if (!localizacao.isNull()) {
      ite.Close();
      ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(n.NuNota);
      ite.ParamByName(QStringLiteral("LOCALIZACAO")).SetAsString(localizacao);
      ite.Open();
      if (ite.Eof()) continue;  // no pending item of the location
      n.Qtde = num::Decimal::De(ite.FieldByName(QStringLiteral("QTDE")).AsFloat());
      n.PesoBruto = num::Decimal::De(ite.FieldByName(QStringLiteral("PESOBRUTO")).AsFloat());
    }
    lista << d;
  }
  return lista;
}

namespace {
namespace frmEtiqParceiros_cpp {

// The bytes to the printer's port or share, unconverted; a failed write
// sends nothing.
void EscreveBytes(const QString& caminho, const QByteArray& bytes) {
  // Opening stays outside the try: if it fails there is nothing to discard. A failure in the write
  // or in the close discards the output and passes the error on.
  TSaidaBruta saida(caminho);
  saida.Abre();
  try {
    saida.Escreve(bytes);
    saida.Fecha();
  } catch (...) {
    saida.Descarta();
    throw;
  }
}

}  // namespace frmEtiqParceiros_cpp
}  // namespace

void TfrmEtiqParceiros::btnOKClick() {
  const QString nome = cbImpressora->currentText().trimmed();
  if (nome.isEmpty()) throw Exception(QStringLiteral("Impressora inválida"));
  if (!chkVolume->isChecked() && spiQtd->value() == 0) {
    ui::ShowMessage(QStringLiteral("Escolha Qtde de acordo com o Volume por Nota ou informe a qtde desejada."));
    return;
  }
  // From here the window closes whatever happens, as the destructor also runs when Executa throws;
  // the error still reaches the caller. The two checks above come before this guard, so an empty
  // printer name or a zero quantity leaves the window open for correction.
  struct Fecha {
    TfrmEtiqParceiros& d;
    ~Fecha() { d.accept(); }
  } fecha{*this};
  Executa();
}

void TfrmEtiqParceiros::Executa() {
  const QString nome = cbImpressora->currentText().trimmed();
  TdmImpressora& lista = dmImpressora();
  // The name must equal a listed printer's exactly, including case, since the combo box accepts
  // typed text.
  const bool conhecida = std::any_of(lista.Impressoras().begin(), lista.Impressoras().end(),
                                     [&nome](const TdmImpressora::Impressora& i) { return i.Nome == nome; });
  const int tipo = TipoEtiqueta;
  QList<TDadosEtiqueta> dados = LeNotas(tipo == 5 ? cbLocalizacao->currentText() : QString());
  pbEtiquetas->setRange(0, static_cast<int>(dados.size()) + (tipo == 5 ? 0 : 1));
  pbEtiquetas->setValue(0);
  // The one type that can go on with an unlisted printer, as a preview. Refusing the preview
  // throws, which ends the run with nothing printed.
  if (tipo == 1) {
    bool visualiza = false;
    if (!conhecida) {
      if (ui::MessageDlg(QStringLiteral("Impressora inválida para impressão gráfica.\r\nDeseja visualizar a impressão?"),
                         ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
        throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
      visualiza = true;
    }
    try {
      QList<etiquetasParceiros::TEtiquetaImagem> etq;
      for (const TDadosEtiqueta& d : dados) {
        const int q = QuantidadeNota(d);
        if (q <= 0) continue;
        const etiquetasParceiros::TEtiquetaNota& n = d.Nota;
        const etiquetasParceiros::TEndereco& e = n.Principal;
        // The cuts keep the address line within 37 characters: 3 of the street type, 27 of the
        // name, 5 of the number and two spaces. "AVENIDA", "BRASIL", "120" gives "AVE BRASIL 120".
        // The label count goes along as the last value instead of repeating the entry.
        etq << etiquetasParceiros::TEtiquetaImagem{
            n.NomeParc, QString::number(n.NumNota),
            e.Tipo.left(3) + QLatin1Char(' ') + e.NomeEnd.left(27) + QLatin1Char(' ') + e.Numero.left(5), e.NomeBai,
            e.NomeCid + QStringLiteral(" - ") + e.UF.left(2), n.Telefone, n.TranspNome, n.TranspFone, n.EmpRazao,
            n.EmpFone, q};
        pbEtiquetas->setValue(pbEtiquetas->value() + 1);
      }
      auto l = etiquetasParceiros::LayoutImagem(etq, os::ProgramFile(QStringLiteral("Logo_etq.bmp")));
      if (visualiza)
        etiquetasProduto::VisualizaEtiquetas()(*l->relatorio);
      else
        etiquetasProduto::ImprimeEtiquetas()(*l->relatorio, nome);
    } catch (...) {
      ui::ShowMessage(QStringLiteral("Geração com erro!"));
      throw;
    }
    ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
    return;
  }
  if (!conhecida) throw Exception(QStringLiteral("Impressora inválida."));
  if (tipo >= 6) {
    if (tipo == 8) {
      QList<etiquetasParceiros::TLinhaTGFPAR> linhas;
      // One row per label, numbered within its note: a quantity of 3 gives "0001/0003",
      // "0002/0003" and "0003/0003", and a quantity of 0 gives no row.
      for (const TDadosEtiqueta& d : dados) {
        const int q = QuantidadeNota(d);
        for (int i = 1; i <= q; ++i)
          linhas << etiquetasParceiros::TLinhaTGFPAR{
              d.Nota.NumNota, d.Nota.RazaoSocial, d.Nota.TranspNome,
              QStringLiteral("%1/%2").arg(i, 4, 10, QLatin1Char('0')).arg(q, 4, 10, QLatin1Char('0')),
              d.Nota.Principal.NomeCid, d.Nota.Principal.UF};
      }
      etiquetasProduto::ImprimeEtiquetas()(*etiquetasParceiros::Layout846x1016(linhas)->relatorio, nome);
      return;
    }
    QList<etiquetasParceiros::TLinhaTabMem> linhas;
    QList<int> parceiros;
    for (const TDadosEtiqueta& d : dados) {
      const etiquetasParceiros::TEtiquetaNota& n = d.Nota;
      etiquetasParceiros::TLinhaTabMem m;
      m.CodParc = QString::number(n.CodParc);
      m.NomeParc = n.NomeParc;
      m.RazaoSocial = n.RazaoSocial;
      m.NumNota = n.NumNota;
      if (tipo == 6) {
        // Notes arrive in NUNOTA order, so the partner's first note supplies the number on the
        // label and the later ones are skipped.
        if (parceiros.contains(n.CodParc)) continue;  // one label per partner
        parceiros << n.CodParc;
        // Type 6 prefers the receiving address and type 7, below, the delivery address; both fall
        // back to the main one. Here the commas are written even around empty parts, so without a
        // complement the text is "RUA DAS FLORES,120,", where type 7 gives "RUA DAS FLORES,120".
        const etiquetasParceiros::TEndereco& e = d.TemRecebimento ? d.Recebimento : n.Principal;
        m.Endereco = e.Tipo + QLatin1Char(' ') + e.NomeEnd.left(25).trimmed() + QLatin1Char(',') + e.Numero.left(4) +
                     QLatin1Char(',') + e.Complemento;
        m.Bairro = e.NomeBai;
        m.Cep = e.Cep;
        m.Cidade = e.NomeCid.trimmed() + QStringLiteral(" - ") + e.UF;
        linhas << m;
      } else {
        const etiquetasParceiros::TEndereco& e = n.TemEntrega ? n.Entrega : n.Principal;
        const QString complemento = e.Complemento.trimmed();
        m.Endereco = e.Tipo + QLatin1Char(' ') + e.NomeEnd.trimmed() + QLatin1Char(',') + e.Numero.trimmed() +
                     (complemento.isEmpty() ? QString() : QLatin1Char(',') + complemento);
        m.Bairro = e.NomeBai;
        m.Cep = e.Cep;
        m.Cidade = e.NomeCid + QStringLiteral(" - ") + e.UF;
        m.Contato = d.NomeContato;
        // The "I.E.: " prefix is added just when there is a registration, so a partner without one
        // gets an empty field and not a bare caption. The tax number is treated likewise, as
        // Mascara would turn an empty text into a row of zeros.
        m.IdentInscEstad = d.IdentInscEstad.trimmed().isEmpty() ? QString() : QStringLiteral("I.E.: ") + d.IdentInscEstad;
        m.CgcCpf = d.CgcCpf.isEmpty() ? QString() : Mascara(d.CgcCpf);
        for (int i = 0; i < QuantidadeNota(d); ++i) linhas << m;
      }
    }
    if (tipo == 6) {
      // The text printer's roll: bytes to the printer's port.
      std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) { return a.NumNota < b.NumNota; });
      EscreveBytes(lista.CaminhoImpressora(nome), etiquetasParceiros::Layout6(linhas));
      return;
    }
    // Brings the labels of one partner together; being stable, the sort keeps equal names in note
    // order. The comparison is by character code, not by language, so a name starting with "Á"
    // comes after one starting with "Z".
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) { return a.NomeParc < b.NomeParc; });
    etiquetasProduto::ImprimeEtiquetas()(*etiquetasParceiros::Layout100x50(linhas)->relatorio, nome);
    return;
  }
  // The text layouts and the thermal formats: bytes to the printer's port.
  QList<etiquetasParceiros::TEtiquetaNota> notas;
  for (TDadosEtiqueta& d : dados) {
    // Stored before the copy on the next line, because the layouts receive the copies and take the
    // quantity from them.
    d.Nota.Quantidade = QuantidadeNota(d);
    notas << d.Nota;
    pbEtiquetas->setValue(pbEtiquetas->value() + 1);
  }
  QByteArray bytes;
  try {
    // All bytes are built before the printer's path is opened, so a layout that throws sends
    // nothing. The default branch serves type 5 and any other value below 6 not listed here.
    switch (tipo) {
      case 0:
        bytes = etiquetasParceiros::Layout0(
            notas, etiquetasProduto::CodigoCompressao(static_cast<int>(DmTSI().ParamInteiro(QStringLiteral("TIPOIMP")))));
        break;
      case 2: bytes = etiquetasParceiros::Layout2(notas); break;
      case 3: bytes = etiquetasParceiros::Layout3(notas); break;
      case 4: bytes = etiquetasParceiros::Layout4(notas); break;
      default: bytes = etiquetasParceiros::Layout5(notas); break;
    }
    EscreveBytes(lista.CaminhoImpressora(nome), bytes);
  } catch (...) {
    // Type 2 shows its own message first; for every type the error then goes on to the caller.
    if (tipo == 2) ui::ShowMessage(QStringLiteral("Geração com erro!"));
    throw;
  }
  ui::ShowMessage(QStringLiteral("Geração concluída com sucesso!"));
}

namespace {
namespace frmEtiqParceiros_cpp {

// Two classes share the name: the global one is the service interface that other modules call, and
// the one in compras is the window. The "::" and "compras::" prefixes tell them apart.
class TEtiqParceirosServico : public ::TfrmEtiqParceiros {
 public:
  using ::TfrmEtiqParceiros::TfrmEtiqParceiros;
  void Executa(int layout, const QString& notas) override {
    compras::TfrmEtiqParceiros d;
    d.TipoEtiqueta = layout;
    // A malformed list throws here, before anything is shown. FormShow reads the type and is
    // called by hand before exec.
    d.Notas = NotasDaLista(notas);
    d.FormShow();
    d.exec();
  }
};

}  // namespace frmEtiqParceiros_cpp
}  // namespace

void RegistraEtiqParceiros() {
  // Registers a factory, so nothing is created until the service is asked for. The application
  // object becomes the parent of each instance and deletes it at the latest when it is destroyed
  // itself.
  RegistroFrmEtiqParceiros::Registra([] { return new TEtiqParceirosServico(QCoreApplication::instance()); });
}

}  // namespace compras
