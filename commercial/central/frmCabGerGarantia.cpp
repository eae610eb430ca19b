/*
 * Collects the terms of a guarantee for a partner's exchange orders and stores them. The
 * constructor builds the form and loads the crops; PreparaGarantia must run before the dialog is
 * shown, because it sets the partner, the product and the order list that the confirmation writes.
 * btnOKClick checks the input field by field, then inserts the TGAGAR row and stamps its number on
 * the orders inside one transaction. NroGar receives the number after the commit, for the caller
 * to read once the dialog closes with mrOk.
 */
#include "commercial/central/frmCabGerGarantia.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmCabGerGarantia {

// The refusal of an empty required choice (the key-and-description lookups').
const char* const kPreencha = "Preencha este campo com um valor válido existente no Banco de Dados!";

}  // namespace frmCabGerGarantia
}  // namespace

using namespace frmCabGerGarantia;

TfrmCabGerGarantia::TfrmCabGerGarantia(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmCabGerGarantia"));
  setWindowTitle(QStringLiteral("Geração de Garantia"));
  btnOK->setText(QStringLiteral("&Confirmar"));
  auto* form = new QFormLayout(pnlCentro);
  auto linha = [this](const char* nome) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
  };
  auto combo = [this](const char* nome) {
    auto* c = new QComboBox(pnlCentro);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
  };
  auto data = [this](const char* nome) {
    auto* d = new TCalendarioEdit(pnlCentro);
    d->setObjectName(QString::fromLatin1(nome));
    return d;
  };
  // Partner and product are disabled because they just display what PreparaGarantia received; the
  // insert takes CodParc and CodProdPermuta, not these texts.
  pesParceiro = linha("pesParceiro");
  pesParceiro->setEnabled(false);
  pesProduto = linha("pesProduto");
  pesProduto->setEnabled(false);
  pesMoeda = linha("pesMoeda");
  pesPropriedade = combo("pesPropriedade");
  pesSafra = combo("pesSafra");
  intEntregaIni = data("intEntregaIni");
  intEntregaFim = data("intEntregaFim");
  calVencimento = data("calVencimento");
  comTipo = combo("comTipo");
  // The item data, not the visible text, is what goes into TIPOGAR: choosing "CPR" stores 0 and
  // the other kind stores 1.
  comTipo->addItem(QStringLiteral("CPR"), QStringLiteral("0"));
  comTipo->addItem(QStringLiteral("Contrato de Confissão"), QStringLiteral("1"));
  form->addRow(QStringLiteral("Parceiro (*):"), pesParceiro);
  form->addRow(QStringLiteral("Produto de Permuta (*):"), pesProduto);
  form->addRow(QStringLiteral("Cód.Moeda (*):"), pesMoeda);
  form->addRow(QStringLiteral("Propriedade (*):"), pesPropriedade);
  form->addRow(QStringLiteral("Safra (*):"), pesSafra);
  auto* periodo = new QHBoxLayout;
  periodo->addWidget(intEntregaIni);
  periodo->addWidget(new QLabel(QStringLiteral("a"), pnlCentro));
  periodo->addWidget(intEntregaFim);
  form->addRow(QStringLiteral(" Período Entrega (*) : "), periodo);
  form->addRow(QStringLiteral("Vencimento (*):"), calVencimento);
  form->addRow(QStringLiteral("Tipo (*):"), comTipo);
  // The crops, newest first.
  for (const QVariantMap& l : conv::Linhas(DmTSI().dba, QStringLiteral("SELECT CODSAF, DESCRICAO FROM TGASAF ORDER BY CODSAF DESC")))
    pesSafra->addItem(conv::TextoBruto(l, "DESCRICAO"), conv::Inteiro(l, "CODSAF"));
  // Adding items to an empty combo selects the first one. Clearing the selection makes the user
  // choose a crop, since btnOKClick refuses an index below 0.
  pesSafra->setCurrentIndex(-1);
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
}

// Sets up the dialog for one partner and group of orders. Currency, crop and dates are left as
// they are, so a dialog prepared a second time still shows the earlier entries there.
void TfrmCabGerGarantia::PreparaGarantia(qint64 codParc, qint64 codProdPermuta, const QString& notas) {
  CodParc = codParc;
  CodProdPermuta = codProdPermuta;
  Notas = CodigosDoTexto(notas);
  TDmTSI& dm = DmTSI();
  // The field shows code and name together, so partner 12 reads "12 - " followed by the name.
  pesParceiro->setText(QString::number(codParc) + QStringLiteral(" - ") +
                       dm.dba.SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :C"),
                                          {{QStringLiteral("C"), conv::Int(codParc)}})
                           .toString());
  pesProduto->setText(QString::number(codProdPermuta) + QStringLiteral(" - ") +
                      dm.dba.SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :C"),
                                         {{QStringLiteral("C"), conv::Int(codProdPermuta)}})
                          .toString());
  // Properties belong to the partner, so the list is emptied and read again on each preparation.
  // It ends with nothing selected, and a partner without properties cannot get past the check in
  // btnOKClick.
  pesPropriedade->clear();
  for (const QVariantMap& l :
       conv::Linhas(dm.dba, QStringLiteral("SELECT CODAREA, NOME FROM TGAARE WHERE CODPARC = :CODPARC ORDER BY CODAREA"),
                    {{QStringLiteral("CODPARC"), conv::Int(codParc)}}))
    pesPropriedade->addItem(conv::TextoBruto(l, "NOME"), conv::Inteiro(l, "CODAREA"));
  pesPropriedade->setCurrentIndex(-1);
  comTipo->setCurrentIndex(0);
}

void TfrmCabGerGarantia::btnOKClick() {
  bool moedaOk = false;
  // Empty or non-numeric text leaves moedaOk false, which the first check below turns into a
  // refusal.
  const qint64 moeda = pesMoeda->text().trimmed().toLongLong(&moedaOk);
  // Focus moves to the offending control before the throw, because nothing after the throw runs.
  // The checks stop at the first failure, so the user sees one message at a time.
  auto exige = [](QWidget* w, bool ok) {
    if (ok) return;
    w->setFocus();
    throw Exception(QString::fromUtf8(kPreencha));
  };
  exige(pesMoeda, moedaOk);
  exige(pesPropriedade, pesPropriedade->currentIndex() >= 0);
  exige(pesSafra, pesSafra->currentIndex() >= 0);
  // The date controls report 0 when no date was given, and the period checks below rely on the
  // same value.
  exige(calVencimento, calVencimento->Value() != 0);
  auto recusa = [](QWidget* w, const char* texto) {
    w->setFocus();
    throw Exception(QString::fromUtf8(texto));
  };
  if (intEntregaIni->Value() == 0) recusa(intEntregaIni, "Informe o início do período.");
  if (intEntregaFim->Value() == 0) recusa(intEntregaFim, "Informe o fim do período.");
  // Equal dates pass, so a delivery period of a single day is accepted.
  if (intEntregaFim->Value() < intEntregaIni->Value()) recusa(intEntregaIni, "A data inicial não pode ser maior que a final.");
  TDmTSI& dm = DmTSI();
  // The guarantee and the orders' number in one transaction.
  db::Transaction t(dm.dba);
  // The number is taken after the transaction has begun, and it is used both for the new row and
  // for the orders.
  const qint64 nroGar = dm.PegaCodigo(QStringLiteral("TGAGAR"), QStringLiteral("NROGAR"), 0, 0);
  dm.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGAGAR (NROGAR, CODPARC, CODPRODPERMUTA, CODMOEDA, DTVENC, DTINI, DTFIM, CODAREA, CODSAF,"
                     " TIPOGAR, CONFIRMADA, CODUSU, DHALTER) VALUES (:NROGAR, :CODPARC, :CODPROD, :CODMOEDA, :DTVENC,"
                     " :DTINI, :DTFIM, :CODAREA, :CODSAF, :TIPOGAR, 'N', :CODUSU, :DHALTER)"),
      {{QStringLiteral("NROGAR"), conv::Int(nroGar)},
       {QStringLiteral("CODPARC"), conv::Int(CodParc)},
       {QStringLiteral("CODPROD"), conv::Int(CodProdPermuta)},
       {QStringLiteral("CODMOEDA"), conv::Int(moeda)},
       {QStringLiteral("DTVENC"), conv::Dia(calVencimento->Value())},
       {QStringLiteral("DTINI"), conv::Dia(intEntregaIni->Value())},
       {QStringLiteral("DTFIM"), conv::Dia(intEntregaFim->Value())},
       {QStringLiteral("CODAREA"), conv::Int(pesPropriedade->currentData().toLongLong())},
       {QStringLiteral("CODSAF"), conv::Int(pesSafra->currentData().toLongLong())},
       {QStringLiteral("TIPOGAR"), conv::Txt(comTipo->currentData().toString())},
       {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
       {QStringLiteral("DHALTER"), conv::DataHora(dm.DataHoraServidor())}});
  // The WHERE text and its bound values both come from c and must stay together; NROGAR is added
  // to the same list because the UPDATE also needs the new number.
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("NUNOTA"), Notas, QStringLiteral("NOTA"));
  conv::Binds b = ValoresCodigos(c);
  b.append({QStringLiteral("NROGAR"), conv::Int(nroGar)});
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NROGAR = :NROGAR WHERE ") + c.Texto, b);
  t.Commit();
  // An exception in either statement skips this line, so NroGar changes only for a guarantee that
  // was committed.
  NroGar = nroGar;
  done(ui::mrOk);
}
