/*
 * Prints the authentication of a write-off line by line, one line for each press of OK. Prepara
 * stores the write-off, resets the counters and reads the title's row; btnOKClick then chooses the
 * next line from the layout flag, the window caption and the counters via_ and cheque_. The
 * caption is part of the state: while it is still the initial one, the next line is the
 * authentication itself. Counters and caption move after the line has been sent, and Encerra
 * closes the sequence and makes later presses do nothing.
 */
#include "finance/settlement/frmAutentica.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/servicos/IDmImpressora.h"
#include "finance/settlement/autentica.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"
#include "print/saidaBruta.h"

namespace {
const QString kCaptionAutenticacao = QStringLiteral("Autenticação do documento");
// An invalid date gives an empty text, so a title without a write-off date prints a gap and not a
// made-up day.
QString DiaAutenticacao(const QDateTime& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString(); }
}  // namespace

TfrmAutentica::TfrmAutentica(TDmTSI& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setWindowTitle(kCaptionAutenticacao);
  setModal(true);
  auto* v = new QVBoxLayout(this);
  lblMensagem = new QLabel(this);
  lblMensagem->setWordWrap(true);
  lblMensagem->setMinimumWidth(360);
  lblContador = new QLabel(this);
  QFont negrito = lblContador->font();
  negrito.setBold(true);
  lblContador->setFont(negrito);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setDefault(true);
  v->addWidget(lblMensagem);
  v->addWidget(lblContador);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(btnOK);
  v->addLayout(h);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // The exception is shown here because it must not travel out of a Qt slot into the event loop.
    try {
      btnOKClick();
    } catch (const Exception& e) {
      ui::Ui().ShowError(e.Message());
    }
  });
  MostraMensagem();
  // Only the exact value "N" selects the second layout; an empty or different setting keeps the
  // first.
  segundoLayout_ = dm_.ParamLogico(QStringLiteral("AUTENTEMP")) == QLatin1String("N");
  // There are at least two copies: a setting of 0 or 1 gives 2, a setting of 3 stays 3.
  vias_ = std::max<int>(2, static_cast<int>(dm_.ParamInteiro(QStringLiteral("QTDVIASNAOFISC"))));
  try {
    EnviaImpressora(QStringLiteral("\x1b~1"));
  } catch (const Exception& e) {
    ui::Ui().ShowError(e.Message());  // the dialog opens all the same
  }
}

void TfrmAutentica::MostraMensagem() {
  lblMensagem->setText(QStringLiteral("Impressora pronta para autenticar o título.\r\n\r\n"
                                      "Posicione o documento na impressora e clique em OK quando estiver pronto."));
}

void TfrmAutentica::EnviaImpressora(const QString& texto, bool fim) {
  // The port is opened for each text and closed after it. The two failures end differently: a port
  // that does not open throws, which stops btnOKClick before its state moves, while a failed write
  // is reported here and the sequence goes on.
  TSaidaBruta saida(dmImpressora().CaminhoImpressora(QStringLiteral("LPT1")));
  try {
    saida.AbreAcrescentando();
  } catch (const Exception&) {
    throw Exception(QStringLiteral("Falha ao iniciar a porta da impressora."));
  }
  try {
    saida.Escreve(autentica::Bytes(texto, fim));
    saida.Fecha();
  } catch (const Exception&) {
    ui::ShowMessage(QStringLiteral("Falha na operação solicitada."));
  }
}

void TfrmAutentica::Prepara(qint64 nuFin, qint64 contador, const QString& listaNuBco, num::Decimal valor) {
  nuFin_ = nuFin;
  contador_ = contador;
  // Only numbers are kept of the list.
  QStringList numeros;
  // The result is placed unquoted inside an IN (...) by Cheques, so a part that is no integer must
  // not get through: "12, x,,7" becomes "12,7". If nothing is left, the payment is treated as a
  // single title.
  for (const QString& p : listaNuBco.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 n = p.trimmed().toLongLong(&ok);
    if (ok) numeros << QString::number(n);
  }
  listaNuBco_ = numeros.join(QLatin1Char(','));
  valorTexto_ = autentica::TextoValor(valor);
  via_ = 1;
  cheque_ = 1;
  encerrada_ = false;
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT CODEMPBAIXA, RECDESP, CODVEND, DHBAIXA, NUMNOTA, CODPARC FROM TGFFIN WHERE NUFIN = :NUFIN")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  q.Open();
  // If the title is not found, the fields keep their earlier values and the dialog still runs.
  if (!q.Eof()) {
    codEmpBaixa_ = static_cast<int>(q.FieldByName(QStringLiteral("CODEMPBAIXA")).AsInteger());
    recDesp_ = static_cast<int>(q.FieldByName(QStringLiteral("RECDESP")).AsInteger());
    codVend_ = static_cast<int>(q.FieldByName(QStringLiteral("CODVEND")).AsInteger());
    numNota_ = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
    codParc_ = q.FieldByName(QStringLiteral("CODPARC")).AsInteger();
    if (!q.FieldByName(QStringLiteral("DHBAIXA")).IsNull())
      dhBaixa_ = os::ToQDateTime(q.FieldByName(QStringLiteral("DHBAIXA")).AsDateTime());
  }
}

void TfrmAutentica::Autentica(qint64 nuFin, qint64 contador, const QString& listaNuBco, num::Decimal valor) {
  Prepara(nuFin, contador, listaNuBco, valor);
  exec();
}

void TfrmAutentica::Encerra() {
  encerrada_ = true;
  accept();
}

QString TfrmAutentica::LinhaPadrao() const {
  // dhAutenticacao_ must be set before this is called; btnOKClick does so at its first press.
  return IntToStrZero(codEmpBaixa_, 3) + QLatin1Char(' ') +
         PreencheEsquerda(QString::number(contador_), 6, QLatin1Char(' ')) + QLatin1Char(' ') + DiaAutenticacao(dhBaixa_) +
         QLatin1Char(' ') + dhAutenticacao_.toString(QStringLiteral("dd/MM/yy hh:mm")) + QLatin1Char(' ') +
         valorTexto_ + QLatin1Char(' ') + QString::number(nuFin_);
}

QString TfrmAutentica::LinhaSegunda() const {
  return QStringLiteral("Palun ") + PreencheEsquerda(QString::number(contador_), 6, QLatin1Char(' ')) +
         (recDesp_ == -1 ? QStringLiteral(" DESP-") : QStringLiteral(" REC-")) +
         PreencheDireita(QString::number(codVend_), 5, QLatin1Char(' ')) + QLatin1Char(' ') + DiaAutenticacao(dhBaixa_) +
         QStringLiteral(" NF-") + PreencheDireita(QString::number(numNota_), 6, QLatin1Char(' ')) + QLatin1Char(' ') +
         valorTexto_;
}

QString TfrmAutentica::LinhaCheque(const TCheque& c, bool comPreData) const {
  QString s = QStringLiteral("Zuviri Palun D.U.V.   ") + PreencheEsquerda(QString::number(c.CodParc), 6, QLatin1Char(' ')) +
              QLatin1Char(' ') + PreencheEsquerda(QString::number(c.NumNota), 6, QLatin1Char(' ')) + QLatin1Char(' ') +
              PreencheDireita(QString::number(c.CodVend), 5, QLatin1Char(' '));
  // The date is left out together with its leading space, so the line does not end in a blank.
  if (comPreData) s += QLatin1Char(' ') + DiaAutenticacao(c.PreData);
  return s;
}

std::vector<TfrmAutentica::TCheque> TfrmAutentica::Cheques(int& conta) const {
  // The condition is shared by both queries below, so they select by the same list or title.
  const QString condicao = listaNuBco_.isEmpty() ? QStringLiteral("  FIN.NUFIN = :NUFIN")
                                                 : QStringLiteral("  FIN.NUBCO IN (") + listaNuBco_ + QLatin1Char(')');
  const QString cheques = QStringLiteral(" AND FIN.CODTIPTIT IN (SELECT TIT.CODTIPTIT FROM TGFTIT TIT WHERE TIT.DESCRTIPTIT LIKE '%CHEQUE%')");
  db::Query q(nullptr, &dm_.dba);
  q.SQL = {QStringLiteral("SELECT FIN.CODVEND, FIN.DHBAIXA, FIN.NUMNOTA, FIN.VLRBAIXA, FIN.NOSSONUM, FIN.CODPARC, MBC.PREDATA"
                          " FROM TGFFIN FIN, TGFMBC MBC WHERE") + condicao +
           QStringLiteral(" AND FIN.NUBCO = MBC.NUBCO") + cheques + QStringLiteral(" ORDER BY FIN.NUFIN")};
  // The parameter exists in the text only when there is no list, so it is bound only then.
  if (listaNuBco_.isEmpty()) q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin_);
  q.Open();
  std::vector<TCheque> r;
  for (; !q.Eof(); q.Next()) {
    TCheque c;
    c.CodParc = q.FieldByName(QStringLiteral("CODPARC")).AsInteger();
    c.NumNota = q.FieldByName(QStringLiteral("NUMNOTA")).AsInteger();
    c.CodVend = static_cast<int>(q.FieldByName(QStringLiteral("CODVEND")).AsInteger());
    if (!q.FieldByName(QStringLiteral("PREDATA")).IsNull())
      c.PreData = os::ToQDateTime(q.FieldByName(QStringLiteral("PREDATA")).AsDateTime());
    r.push_back(c);
  }
  // conta decides in btnOKClick which line carries the closing code, while the returned rows
  // decide which cheques are printed. Without a list it is the row count; with one it is counted
  // over the titles alone, without the join to the bank movement.
  conta = static_cast<int>(r.size());
  if (!listaNuBco_.isEmpty()) {
    db::Query c(nullptr, &dm_.dba);
    c.SQL = {QStringLiteral("SELECT COUNT(1) AS CONT FROM TGFFIN FIN WHERE") + condicao + cheques};
    c.Open();
    conta = static_cast<int>(c.FieldByName(QStringLiteral("CONT")).AsInteger());
  }
  return r;
}

void TfrmAutentica::btnOKClick() {
  if (encerrada_) return;
  // The server's time is taken once, at the first press, and cut to the minute, so that further
  // copies repeat the same time.
  if (!dhAutenticacao_.isValid()) {
    dhAutenticacao_ = os::ToQDateTime(dm_.DataHoraServidor());
    dhAutenticacao_.setTime(QTime(dhAutenticacao_.time().hour(), dhAutenticacao_.time().minute()));
  }
  const bool primeira = windowTitle() == kCaptionAutenticacao;
  // First layout, traced with vias_ = 2: the first press prints and raises via_ to 2; at the
  // second the caption has changed and 2 < 2 fails, so the line goes out with the closing code and
  // the dialog ends. With 3 copies the middle press takes the first branch again.
  if (!segundoLayout_) {
    // The state moves on only once the line is printed, so that a failed
    // port prints the same line again.
    if (primeira || via_ < vias_) {
      EnviaImpressora(LinhaPadrao());
      ++via_;
      lblContador->setText(QStringLiteral("Autenticação %1 de %2").arg(via_).arg(vias_));
      MostraMensagem();
      setWindowTitle(QStringLiteral("Identificação do Cheque"));
    } else {
      EnviaImpressora(LinhaPadrao(), true);
      Encerra();
    }
    return;
  }
  if (primeira) {
    if (!listaNuBco_.isEmpty()) {
      // The cheques go to a local first and replace cheques_ only after the line was sent. With
      // none counted, the authentication line is also the last and carries the closing code.
      std::vector<TCheque> c = Cheques(contaCheques_);
      EnviaImpressora(LinhaSegunda(), contaCheques_ == 0);
      cheques_ = std::move(c);
      cheque_ = 1;
      if (cheques_.empty()) {
        Encerra();
      } else {
        MostraMensagem();
        setWindowTitle(QStringLiteral("Identificação do %1º Cheque").arg(cheque_));
      }
    } else {
      std::vector<TCheque> c = Cheques(contaCheques_);
      // Without a list the cheque search runs on the title itself; if it finds nothing, this one
      // line completes the authentication.
      if (c.empty()) {
        EnviaImpressora(LinhaSegunda(), true);
        Encerra();
      } else {
        EnviaImpressora(LinhaSegunda());
        cheques_ = std::move(c);
        MostraMensagem();
        setWindowTitle(QStringLiteral("Identificação do Cheque"));
      }
    }
    return;
  }
  if (!listaNuBco_.isEmpty()) {
    // cheque_ counts from 1 and the vector from 0. With three cheques the presses after the
    // authentication print indexes 0, 1 and 2, and the third one ends the dialog.
    const TCheque& c = cheques_.at(static_cast<size_t>(cheque_ - 1));
    EnviaImpressora(LinhaCheque(c, true), contaCheques_ == cheque_);
    if (cheque_ >= static_cast<int>(cheques_.size())) {
      Encerra();
    } else {
      ++cheque_;
      setWindowTitle(QStringLiteral("Identificação do %1º Cheque").arg(cheque_));
    }
    return;
  }
  // For a single title the identification is built from the title's own row; only the date comes
  // from the cheque found.
  TCheque proprio;
  proprio.CodParc = codParc_;
  proprio.NumNota = numNota_;
  proprio.CodVend = codVend_;
  if (!cheques_.empty()) proprio.PreData = cheques_.front().PreData;
  EnviaImpressora(LinhaCheque(proprio, !cheques_.empty()), true);
  Encerra();
}

namespace autentica {

void RegistraJanela() {
  DefineJanela([](TDmTSI& dm, qint64 nuFin, qint64 contador, const QString& listaNuBco, num::Decimal valor) {
    // A new window is made for each write-off, because Prepara resets neither the caption nor the
    // authentication time.
    TfrmAutentica f(dm);
    f.Autentica(nuFin, contador, listaNuBco, valor);
  });
}

}  // namespace autentica
