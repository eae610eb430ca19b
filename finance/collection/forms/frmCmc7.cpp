#include "finance/collection/forms/frmCmc7.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "base/DmTSI.h"
#include "finance/collection/cmc7.h"
#include "finance/collection/documentos.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace frmCmc7 {

QLineEdit* Edit(QWidget* pai, const char* nome, int largura, const QString& texto = QString(), bool leitura = false) {
  auto* e = new QLineEdit(texto, pai);
  e->setObjectName(QLatin1String(nome));
  e->setMaxLength(largura > 0 ? largura : 32767);
  e->setReadOnly(leitura);
  if (leitura) e->setFocusPolicy(Qt::NoFocus);
  return e;
}

// The first row of a query (its columns by name), empty when none.
QVariantList Linha(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p, const QStringList& colunas) {
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = QStringList{sql};
  for (const auto& par : p) q.ParamByName(par.first).SetValue(par.second.value);
  q.Open();
  QVariantList r;
  if (q.IsEmpty()) return r;
  for (const QString& c : colunas) r << q.FieldByName(c).Value();
  return r;
}

// The text left-filled with zeros to the width (a longer text stays).
QString Zeros(const QString& t, int n) { return t.trimmed().rightJustified(n, QLatin1Char('0')); }

}  // namespace frmCmc7

using frmCmc7::Edit;

std::function<int(TfrmCmc7Janela&)> TfrmCmc7Janela::ExecutaModal = [](TfrmCmc7Janela& d) { return d.exec(); };

TfrmCmc7Janela::TfrmCmc7Janela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCmc7"));
  setWindowTitle(QStringLiteral("Valida Banda CMC7"));
  auto* g = new QGridLayout(pnlCentro);
  int linha = 0;
  auto rotulo = [&](const QString& t, int col = 0) { g->addWidget(new QLabel(t, pnlCentro), linha, col); };

  rotulo(QStringLiteral("Banda:"));
  eBanda = Edit(pnlCentro, "eBanda", 35);
  g->addWidget(eBanda, linha++, 1, 1, 5);
  rotulo(QStringLiteral("Digitar banda:"));
  edtCmc7p1 = Edit(pnlCentro, "edtCmc7p1", 8);
  edtCmc7p2 = Edit(pnlCentro, "edtCmc7p2", 10);
  edtCmc7p3 = Edit(pnlCentro, "edtCmc7p3", 12);
  g->addWidget(edtCmc7p1, linha, 1);
  g->addWidget(edtCmc7p2, linha, 2);
  g->addWidget(edtCmc7p3, linha++, 3);

  auto* gerar = new QGroupBox(QStringLiteral("Gerar Banda"), pnlCentro);
  auto* gg = new QGridLayout(gerar);
  eComp = Edit(gerar, "eComp", 3, QStringLiteral("000"));
  eBanco = Edit(gerar, "eBanco", 3, QStringLiteral("000"));
  eAgencia = Edit(gerar, "eAgencia", 4, QStringLiteral("0000"));
  eDigAgencia = Edit(gerar, "eDigAgencia", 1, QStringLiteral("0"), true);
  eConta = Edit(gerar, "eConta", 10, QStringLiteral("0000000000"));
  eConta->setToolTip(QStringLiteral("Digitar o número da conta com o Dígito.\nNão há um critério único para cálculo do DV "
                                    "da Conta.\nQuando o DV for \"X\" colocar \"0\" (zero)"));
  eCheque = Edit(gerar, "eCheque", 6, QStringLiteral("000000"));
  eC1 = Edit(gerar, "eC1", 1, QStringLiteral("0"), true);
  eC2 = Edit(gerar, "eC2", 1, QStringLiteral("0"), true);
  eC3 = Edit(gerar, "eC3", 1, QStringLiteral("0"), true);
  const QStringList r{QStringLiteral("Compe"), QStringLiteral("Banco"), QStringLiteral("Agência"), QStringLiteral("DV"),
                      QStringLiteral("Conta"), QStringLiteral("Cheque"), QStringLiteral("C1"), QStringLiteral("C2"),
                      QStringLiteral("C3")};
  QLineEdit* campos[] = {eComp, eBanco, eAgencia, eDigAgencia, eConta, eCheque, eC1, eC2, eC3};
  for (int i = 0; i < 9; ++i) {
    gg->addWidget(new QLabel(r[i], gerar), 0, i);
    gg->addWidget(campos[i], 1, i);
  }
  // The account shows its ten digits.
  eConta->setMinimumWidth(eConta->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 12);
  auto* tiposCaixa = new QGroupBox(QStringLiteral("Tipos de Cheques"), gerar);
  auto* tl = new QHBoxLayout(tiposCaixa);
  rgTipos = new QButtonGroup(this);
  const QStringList itens{QStringLiteral("Normal"), QStringLiteral("Bancário"), QStringLiteral("Salário"),
                          QStringLiteral("Admin."), QStringLiteral("CPMF")};
  for (int i = 0; i < itens.size(); ++i) {
    auto* b = new QRadioButton(itens[i], tiposCaixa);
    rgTipos->addButton(b, i);
    tl->addWidget(b);
  }
  rgTipos->button(0)->setChecked(true);
  gg->addWidget(tiposCaixa, 2, 0, 1, 6);
  gg->addWidget(new QLabel(QStringLiteral("Prefixo do Cheque"), gerar), 2, 6, 1, 2);
  cbPrefixo = new QComboBox(gerar);
  cbPrefixo->setObjectName(QStringLiteral("cbPrefixo"));
  cbPrefixo->setEditable(true);
  gg->addWidget(cbPrefixo, 3, 6, 1, 3);
  btnGerar = new QPushButton(QStringLiteral("Gerar Banda"), gerar);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));
  gg->addWidget(btnGerar, 3, 0, 1, 2);
  lblConferir = new QLabel(QStringLiteral("Conferir:"), gerar);
  eBanda31 = Edit(gerar, "eBanda31", 3);
  eBanda32 = Edit(gerar, "eBanda32", 8);
  eBanda33 = Edit(gerar, "eBanda33", 1);
  gg->addWidget(lblConferir, 3, 2);
  gg->addWidget(eBanda31, 3, 3);
  gg->addWidget(eBanda32, 3, 4);
  gg->addWidget(eBanda33, 3, 5);
  for (QWidget* w : {static_cast<QWidget*>(lblConferir), static_cast<QWidget*>(eBanda31),
                     static_cast<QWidget*>(eBanda32), static_cast<QWidget*>(eBanda33)})
    w->setVisible(false);
  g->addWidget(gerar, linha++, 0, 1, 6);

  btnValidar = new QPushButton(QStringLiteral("Validar Banda"), pnlCentro);
  btnValidar->setObjectName(QStringLiteral("btnValidar"));
  g->addWidget(btnValidar, linha, 0);
  rBanda = Edit(pnlCentro, "rBanda", 0, QString(), true);
  g->addWidget(rBanda, linha++, 1, 1, 5);
  rCompe = Edit(pnlCentro, "rCompe", 0, QString(), true);
  rBanco = Edit(pnlCentro, "rBanco", 0, QString(), true);
  rAgencia = Edit(pnlCentro, "rAgencia", 0, QString(), true);
  rConta = Edit(pnlCentro, "rConta", 0, QString(), true);
  rCheque = Edit(pnlCentro, "rCheque", 0, QString(), true);
  const QStringList rr{QStringLiteral("Compe:"), QStringLiteral("Banco:"), QStringLiteral("Agência:"),
                       QStringLiteral("Conta:"), QStringLiteral("Cheque:")};
  QLineEdit* res[] = {rCompe, rBanco, rAgencia, rConta, rCheque};
  for (int i = 0; i < 5; ++i) {
    g->addWidget(new QLabel(rr[i], pnlCentro), linha + i / 3, (i % 3) * 2);
    g->addWidget(res[i], linha + i / 3, (i % 3) * 2 + 1);
  }
  linha += 2;
  rotulo(QStringLiteral("Valor do Cheque"));
  edtValor = Edit(pnlCentro, "edtValor", 20, QStringLiteral("0,00"));
  edtValor->setAlignment(Qt::AlignRight);
  g->addWidget(edtValor, linha, 1);
  rotulo(QStringLiteral("Data do Cheque"), 2);
  edtData = new QDateEdit(pnlCentro);
  edtData->setObjectName(QStringLiteral("edtData"));
  edtData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  edtData->setCalendarPopup(true);
  g->addWidget(edtData, linha++, 3);
  rotulo(QStringLiteral("CPF/CNPJ do Emitente:"));
  ediDocto = Edit(pnlCentro, "ediDocto", 14);
  g->addWidget(ediDocto, linha, 1, 1, 2);
  chkEmitente = new QCheckBox(QStringLiteral("Emitente é o Parceiro"), pnlCentro);
  chkEmitente->setObjectName(QStringLiteral("chkEmitente"));
  g->addWidget(chkEmitente, linha++, 3, 1, 3);
  rotulo(QStringLiteral("Nome Emitente :"));
  ediNome = Edit(pnlCentro, "ediNome", 160);
  g->addWidget(ediNome, linha++, 1, 1, 5);

  // The kinds of cheques of each bank and the prefix of their accounts.
  auto tipo = [&](int banco, const char* descr, int prefixo) { tipos_.append({banco, QString::fromUtf8(descr), prefixo}); };
  for (const char* d : {"Especial Classic - 01", "Especial Classic - 32", "Especial Classic - 33",
                        "Especial Universitária - 33", "Especial Estilo - 12", "Ouro - 33"})
    tipo(1, d, 1);
  tipo(1, "Digite o nro até 99", 0);
  for (int p : {294, 305, 665, 778, 906, 942}) tipos_.append({409, QStringLiteral("Cheque Tipo - %1").arg(p), p});
  tipo(409, "Digite o nro até 999", 0);
  tipo(237, "Cheque Tipo - 775", 775);
  tipo(237, "Digite o nro até 999", 0);
  tipo(341, "Cheque Tipo - 518", 518);
  tipo(341, "Digite o nro até 999", 0);

  btnOK->setEnabled(false);
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnGerar, &QPushButton::clicked, this, [this] { Protegido([this] { btnGerarClick(); }); });
  connect(btnValidar, &QPushButton::clicked, this, [this] { Protegido([this] { btnValidarClick(); }); });
  connect(chkEmitente, &QCheckBox::clicked, this, [this] { Protegido([this] { chkEmitenteClick(); }); });
  connect(eComp, &QLineEdit::editingFinished, this, [this] { eCompExit(); });
  connect(eBanco, &QLineEdit::editingFinished, this, [this] { eBancoExit(); });
  connect(eAgencia, &QLineEdit::editingFinished, this, [this] { eAgenciaExit(); });
  connect(eConta, &QLineEdit::editingFinished, this, [this] { eContaExit(); });
  connect(eCheque, &QLineEdit::editingFinished, this, [this] { eChequeExit(); });
  for (QLineEdit* e : {eBanda31, eBanda32, eBanda33})
    connect(e, &QLineEdit::editingFinished, this, [this] { eBanda31Exit(); });
  for (QLineEdit* e : {edtCmc7p1, edtCmc7p2, edtCmc7p3})
    connect(e, &QLineEdit::textEdited, this, [this] { Protegido([this] { edtCmc7pMudou(); }); });
  // Enter moves to the next control; the document takes digits only.
  for (QWidget* w : pnlCentro->findChildren<QWidget*>()) w->installEventFilter(this);

  FormCreate();
  gerFinalTemIch_ = DmTSI().ParamLogico(QStringLiteral("GERFINALTEMICH")) != QLatin1String("N");
  resize(640, 440);
}

bool TfrmCmc7Janela::TeclaDocumentoAceita(QChar c) {
  return c.isDigit() || c == QLatin1Char('.') || c.unicode() < 32;
}

bool TfrmCmc7Janela::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && o != btnOK) {
      focusNextChild();
      return true;
    }
    if (o == ediDocto && !k->text().isEmpty() && !TeclaDocumentoAceita(k->text().at(0))) {
      QApplication::beep();
      ui::ShowMessage(QStringLiteral("Este Campo só aceita Números."));
      return true;
    }
  }
  if (e->type() == QEvent::Show && o == eBanda) FormActivate();
  return TfTovOkCan::eventFilter(o, e);
}

void TfrmCmc7Janela::FormActivate() {
  edtData->setDate(DataCheque.isValid() ? DataCheque : os::ToQDateTime(os::Date()).date());
  PreencheParceiro();
  TravaEmitente();
  eBanda->setFocus();
}

void TfrmCmc7Janela::eCompExit() { eComp->setText(frmCmc7::Zeros(eComp->text(), 3)); }

void TfrmCmc7Janela::eBancoExit() {
  eBanco->setText(frmCmc7::Zeros(eBanco->text(), 3));
  cbPrefixo->clear();
  for (const Tipo& t : tipos_)
    if (t.banco == eBanco->text().toInt()) cbPrefixo->addItem(t.descricao);
  cbPrefixo->setCurrentIndex(cbPrefixo->count() > 0 ? 0 : -1);
}

void TfrmCmc7Janela::eAgenciaExit() {
  eAgencia->setText(frmCmc7::Zeros(eAgencia->text(), 4));
  eDigAgencia->setText(TCMC7::DigitoAgencia(eAgencia->text(), eBanco->text()));
  eC1->setText(TCMC7::Modulo11(eComp->text() + eBanco->text() + eAgencia->text()));
}

void TfrmCmc7Janela::eContaExit() {
  eConta->setText(frmCmc7::Zeros(eConta->text(), 10));
  eC2->setText(TCMC7::Modulo11(eConta->text()));
}

void TfrmCmc7Janela::eChequeExit() {
  eCheque->setText(frmCmc7::Zeros(eCheque->text(), 6));
  eC3->setText(TCMC7::Modulo11(eCheque->text()));
}

void TfrmCmc7Janela::btnGerarClick() {
  eCompExit();
  eBanco->setText(frmCmc7::Zeros(eBanco->text(), 3));
  eAgenciaExit();
  eContaExit();
  eChequeExit();
  const QString tipo = QString::number(rgTipos->checkedId() + 5);
  QString prefixo;
  const QString banco = eBanco->text();
  if (banco == QLatin1String("001") || banco == QLatin1String("409") || banco == QLatin1String("237")) {
    int numero = 0;
    const int escolhido = cbPrefixo->findText(cbPrefixo->currentText());
    if (escolhido < 0) {
      // A number typed in the combo.
      bool ok = false;
      numero = cbPrefixo->currentText().trimmed().toInt(&ok);
      if (!ok) throw Exception(QStringLiteral("Informe um número p/\"Prefixo do Cheque\"."));
    } else {
      int i = 0;
      for (const Tipo& t : tipos_)
        if (t.banco == banco.toInt() && i++ == escolhido) numero = t.prefixo;
    }
    Prefixo = numero;
    prefixo = QString::number(numero).rightJustified(2, QLatin1Char('0'));
  }
  const QString banda = TCMC7::Compoe(banco, eAgencia->text(), prefixo, tipo, eConta->text(), eCheque->text(), eComp->text());
  eBanda->setText(banda);
  eBanda31->setText(banda.mid(21, 3));
  eBanda32->setText(banda.mid(24, 8));
  eBanda33->setText(banda.mid(32, 1));
  for (QWidget* w : {static_cast<QWidget*>(lblConferir), static_cast<QWidget*>(eBanda31),
                     static_cast<QWidget*>(eBanda32), static_cast<QWidget*>(eBanda33)})
    w->setVisible(true);
}

void TfrmCmc7Janela::eBanda31Exit() {
  const QString b = eBanda->text();
  if (b.size() < 34) return;
  eBanda->setText(b.left(21) + eBanda31->text() + eBanda32->text() + eBanda33->text() + b.mid(33, 1));
}

void TfrmCmc7Janela::edtCmc7pMudou() {
  if (edtCmc7p1->hasFocus() && edtCmc7p1->text().size() >= 8) edtCmc7p2->setFocus();
  else if (edtCmc7p2->hasFocus() && edtCmc7p2->text().size() >= 10) edtCmc7p3->setFocus();
  if (edtCmc7p3->text().size() >= 12) {
    eBanda->setText(QLatin1Char('<') + edtCmc7p1->text() + QLatin1Char('<') + edtCmc7p2->text() + QLatin1Char('>') +
                    edtCmc7p3->text() + QLatin1Char(':'));
    btnValidarClick();
    btnValidar->setFocus();
  }
}

void TfrmCmc7Janela::btnValidarClick() {
  const QString lida = eBanda->text().trimmed();
  if (!TCMC7::Valida(lida)) {
    for (QLineEdit* e : {rCompe, rBanco, rAgencia, rConta, rCheque}) e->clear();
    rBanda->setText(QStringLiteral("Banda Magnética Inválida"));
    rBanda->setStyleSheet(QStringLiteral("color: red"));
    btnOK->setEnabled(false);
    Banda.clear();
    NumeroCheque.clear();
    ediDocto->clear();
    ediNome->clear();
    PreencheParceiro();
    TravaEmitente();
    return;
  }
  // The parts come from the band's 30 digits and the band is kept as read:
  // a band read without its separators has the same parts, and its type is
  // its own (position 18), not the one chosen for generating.
  rCompe->setText(TCMC7::ParteCompe(lida));
  rBanco->setText(TCMC7::ParteBanco(lida));
  rAgencia->setText(TCMC7::ParteAgencia(lida));
  rConta->setText(TCMC7::ParteConta(lida));
  rCheque->setText(TCMC7::ParteCheque(lida));
  rBanda->setText(TCMC7::FormaImpressa(lida));
  rBanda->setStyleSheet(QString());
  btnOK->setEnabled(true);
  Banda = lida;
  NumeroCheque = rCheque->text();
  CodTipTitCheque = DmTSI().dba.SelectValue(QStringLiteral("SELECT CODTIPTIT FROM TGFTIT WHERE UPPER(DESCRTIPTIT) = 'CHEQUE'")).toInt();
  BuscaEmitente(rBanco->text(), rAgencia->text(), rConta->text());
}

void TfrmCmc7Janela::BuscaEmitente(const QString& banco, const QString& agencia, const QString& conta) {
  const QVariantList linha = frmCmc7::Linha(
      QStringLiteral("SELECT CGC_CPF, NOMEEMITENTE FROM TGFCTC WHERE CODBCO = :CODBCO AND AGENCIA = :AGENCIA AND CONTA = :CONTA"),
      {{QStringLiteral("CODBCO"), {banco.toInt(), db::FieldType::Integer}},
       {QStringLiteral("AGENCIA"), {RemoveBrancos(agencia), db::FieldType::String}},
       {QStringLiteral("CONTA"), {RemoveBrancos(conta), db::FieldType::String}}},
      {QStringLiteral("CGC_CPF"), QStringLiteral("NOMEEMITENTE")});
  SemEmitente = linha.isEmpty();
  if (!SemEmitente) {
    ediDocto->setText(linha.value(0).toString().trimmed());
    ediNome->setText(linha.value(1).toString().trimmed());
  } else {
    ediDocto->clear();
    ediNome->clear();
    PreencheParceiro();
  }
  TravaEmitente();
  if (SemEmitente) {
    ediDocto->setEnabled(true);
    ediNome->setEnabled(true);
  }
}

void TfrmCmc7Janela::PreencheParceiro() {
  chkEmitente->setVisible(CodParc != 0);
  if (CodParc == 0) return;
  const QVariantList p = frmCmc7::Linha(QStringLiteral("SELECT NOMEPARC, CGC_CPF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), {CodParc, db::FieldType::Integer}}},
                                        {QStringLiteral("NOMEPARC"), QStringLiteral("CGC_CPF")});
  if (p.isEmpty()) return;
  ediNome->setText(p.value(0).toString().trimmed());
  ediDocto->setText(p.value(1).toString().trimmed());
}

void TfrmCmc7Janela::chkEmitenteClick() {
  if (chkEmitente->isChecked()) {
    PreencheParceiro();
  } else {
    ediDocto->clear();
    ediNome->clear();
  }
}

void TfrmCmc7Janela::TravaEmitente() {
  TDmTSI& dm = DmTSI();
  const QString acesso = dm.dba
                             .SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                          {{QStringLiteral("CODUSU"), {dm.CodUsuLogado, db::FieldType::Integer}}})
                             .toString();
  const bool editavel = gerFinalTemIch_ && acesso.contains(QLatin1Char('F'));
  for (QLineEdit* e : {ediDocto, ediNome}) e->setEnabled(editavel);
}

void TfrmCmc7Janela::btnOKClick() {
  const std::optional<num::Decimal> valor = num::Decimal::DeTextoRegional(edtValor->text().trimmed());
  if (!valor || *valor == num::Decimal()) throw Exception(QStringLiteral("Valor do Cheque não pode ser igual a zero"));
  if (ediDocto->isEnabled() && !ediDocto->text().trimmed().isEmpty() && !ConfereCNPJCPFDocumento(ediDocto->text()))
    return;
  ValorCheque = *valor;
  DataCheque = edtData->date();
  if (!ediNome->text().trimmed().isEmpty()) {
    const QList<QPair<QString, db::BoundValue>> p{
        {QStringLiteral("CODBCO"), {rBanco->text().toInt(), db::FieldType::Integer}},
        {QStringLiteral("AGENCIA"), {RemoveBrancos(rAgencia->text()), db::FieldType::String}},
        {QStringLiteral("CONTA"), {RemoveBrancos(rConta->text()), db::FieldType::String}},
        {QStringLiteral("CGC_CPF"), {ediDocto->text().trimmed(), db::FieldType::String}},
        {QStringLiteral("NOMEEMITENTE"), {ediNome->text().trimmed(), db::FieldType::String}}};
    DmTSI().dba.ExecSQL(SemEmitente ? QStringLiteral("INSERT INTO TGFCTC (CODBCO, AGENCIA, CONTA, CGC_CPF, NOMEEMITENTE) "
                                                     "VALUES (:CODBCO, :AGENCIA, :CONTA, :CGC_CPF, :NOMEEMITENTE)")
                                    : QStringLiteral("UPDATE TGFCTC SET CGC_CPF = :CGC_CPF, NOMEEMITENTE = :NOMEEMITENTE "
                                                     "WHERE CODBCO = :CODBCO AND AGENCIA = :AGENCIA AND CONTA = :CONTA"),
                        p);
  }
  done(ui::mrOk);
}

bool TfrmCmc7Financeiro::Executa() {
  TfrmCmc7Janela d;
  d.DataCheque = DataPadrao;
  d.CodParc = CodParc;
  if (TfrmCmc7Janela::ExecutaModal(d) != ui::mrOk) return false;
  Banda = d.Banda;
  NumeroCheque = d.NumeroCheque;
  ValorCheque = d.ValorCheque;
  DataCheque = d.DataCheque;
  CodTipTitCheque = d.CodTipTitCheque;
  return true;
}

void RegistraBandaCheque() {
  RegistroFrmCmc7::Registra([] { return new TfrmCmc7Financeiro(QCoreApplication::instance()); });
}
