#include "finance/settlement/filDevolucaoCheque.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/rotinas.h"
#include "base/servicos/dmTGF.h"
#include "finance/settlement/devolucaoCheque.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace filDevolucaoCheque {

const QString kChave = QStringLiteral("DEVCHEQUE");

// The data panel's fields: name in the record, key of its list, settings name.
struct TCampo {
  const char* campo;
  const char* chaveLista;
  const char* config;
};
const TCampo kCampos[] = {{"CODNAT", "CODNAT", "TGFNAT"},         {"CODTIPTIT", "CODTIPTIT", "TGFTIT"},
                          {"TOPBAIXA", "CODTIPOPER", "TGFTOP"},   {"CODLANC", "CODLANC", "TGFHBC"},
                          {"TOPNOVA", "CODTIPOPER", "TGFTOPNOVA"}, {"CODCTABCOINT", "CODCTABCOINT", ""},
                          {"CODEMP", "CodEmp", ""},               {"ALINEA", "ALINEACHEQDEV", ""}};

QString Valor(const QStringList& linhas, const QString& nome) {
  const QString prefixo = nome + QLatin1Char('=');
  for (const QString& l : linhas)
    if (l.startsWith(prefixo)) return l.mid(prefixo.size());
  return QString();
}

void Poe(QStringList& linhas, const QString& nome, const QString& valor) {
  const QString prefixo = nome + QLatin1Char('=');
  for (QString& l : linhas)
    if (l.startsWith(prefixo)) {
      l = prefixo + valor;
      return;
    }
  linhas << prefixo + valor;
}

db::Query* Lista(QObject* dono, const QString& sql) {
  auto* q = new db::Query(dono, &DmTSI().dba);
  q->SQL = {sql};
  return q;
}

}  // namespace filDevolucaoCheque

TfraDevolucaoCheque::TfraDevolucaoCheque(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("fraDev"));
  tabDados = new db::MemoryTable(this);
  tabDados->setObjectName(QStringLiteral("tabDados"));
  for (const auto& c : filDevolucaoCheque::kCampos) tabDados->AddField(QLatin1String(c.campo), db::FieldType::Integer);
  const QString ultima = QStringLiteral(" AND T.DHALTER = (SELECT MAX(X.DHALTER) FROM TGFTOP X WHERE X.CODTIPOPER = T.CODTIPOPER)");
  quelTGFTop_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME, T.TIPMOV FROM TGFTOP T WHERE T.CODTIPOPER <> 0"
                           " AND T.TIPMOV IN ('I', 'G') AND T.ATIVO = 'S'") + ultima);
  quelTGFTopNova_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT T.CODTIPOPER, T.DESCROPER AS LOONOME, T.TIPMOV FROM TGFTOP T WHERE T.CODTIPOPER <> 0"
                           " AND T.TIPMOV = 'I' AND T.ATIVO = 'S'") + ultima);
  queTGFHBC_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT CODLANC, DESCRLANCBCO AS LOONOME FROM TGFHBC WHERE TIPLANC = -1 ORDER BY CODLANC"));
  queContas_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT CODCTABCOINT, DESCRICAO AS LOONOME FROM TSICTA ORDER BY CODCTABCOINT"));
  queAlineas_ = filDevolucaoCheque::Lista(
      this, QStringLiteral("SELECT ALINEACHEQDEV, DESCALINEACHEQDEV AS LOONOME FROM TGFADC ORDER BY ALINEACHEQDEV"));

  auto* raiz = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto pes = [this](const char* nome, const char* campo, const char* chaveLista, db::DataSet* lista, const char* msg) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QLatin1String(nome));
    p->SetListTableDLG(lista);
    p->SetLookUpSource(lista);
    p->SetLookupField(QLatin1String(chaveLista));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetDataSet(tabDados);
    p->SetDataField(QLatin1String(campo));
    p->Mensagem = QString::fromUtf8(msg);
    p->setMinimumWidth(360);
    return p;
  };
  pesTGFNAT = pes("pesTGFNAT", "CODNAT", "CODNAT", &dmTGF().quelTGFNatA(), "Escolha a Natureza da Devolução!!!");
  pesTGFTIT = pes("pesTGFTIT", "CODTIPTIT", "CODTIPTIT", &dmTGF().quelTGFTit(), "Escolha um tipo de Título válido!!!");
  pesTGFTOP = pes("pesTGFTOP", "TOPBAIXA", "CODTIPOPER", quelTGFTop_, "Escolha uma TOP de Baixa!!!");
  pesTGFHBC = pes("pesTGFHBC", "CODLANC", "CODLANC", queTGFHBC_, "Digite um lançamento Válido!!!");
  ediHISTORICO = new QLineEdit(QStringLiteral("DEVOLUCAO DE CHEQUES"), this);
  ediHISTORICO->setObjectName(QStringLiteral("ediHISTORICO"));
  calDevolucao = new QDateEdit(this);
  calDevolucao->setObjectName(QStringLiteral("calDevolucao"));
  calDevolucao->setCalendarPopup(true);
  calDevolucao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  pesTGFTOPNova = pes("pesTGFTOPNova", "TOPNOVA", "CODTIPOPER", quelTGFTopNova_, "Escolha uma TOP p/o novo título!!!");
  pesCCDev = pes("pesCCDev", "CODCTABCOINT", "CODCTABCOINT", queContas_, "Informe a Conta Bancária.");
  pesEmpresa = pes("pesEmpresa", "CODEMP", "CodEmp", &dmTGF().quelTGFEmp(), "");
  pesAlinea = pes("pesAlinea", "ALINEA", "ALINEACHEQDEV", queAlineas_, "Escolha a Alínea da Devolução!!!");
  calTotalDev = new QLineEdit(this);
  calTotalDev->setObjectName(QStringLiteral("calTotalDev"));
  calTotalDev->setAlignment(Qt::AlignRight);
  chkBloquear = new QCheckBox(QStringLiteral("Bloquear Crédito?"), this);
  chkBloquear->setObjectName(QStringLiteral("chkBloquear"));
  auto* venc = new QHBoxLayout;
  chkNovoVencimento = new QCheckBox(this);
  chkNovoVencimento->setObjectName(QStringLiteral("chkNovoVencimento"));
  calNovoVencimento = new QDateEdit(this);
  calNovoVencimento->setObjectName(QStringLiteral("calNovoVencimento"));
  calNovoVencimento->setCalendarPopup(true);
  calNovoVencimento->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  calNovoVencimento->setEnabled(false);
  connect(chkNovoVencimento, &QCheckBox::toggled, calNovoVencimento, &QWidget::setEnabled);
  venc->addWidget(chkNovoVencimento);
  venc->addWidget(calNovoVencimento, 1);
  ediTotal = new QLineEdit(this);
  ediTotal->setObjectName(QStringLiteral("ediTotal"));
  ediTotal->setReadOnly(true);
  ediTotal->setAlignment(Qt::AlignRight);
  form->addRow(QStringLiteral(" Natureza da Dev. (*):"), pesTGFNAT);
  form->addRow(QStringLiteral(" Tipo de Título (*):"), pesTGFTIT);
  form->addRow(QStringLiteral("TOP de Baixa (*):"), pesTGFTOP);
  form->addRow(QStringLiteral("Lançam. Bancário (*):"), pesTGFHBC);
  form->addRow(QStringLiteral("Histórico (*):"), ediHISTORICO);
  form->addRow(QStringLiteral("Data da Devolução (*):"), calDevolucao);
  form->addRow(QStringLiteral("TOP p/ novo Título (*):"), pesTGFTOPNova);
  form->addRow(QStringLiteral(" Conta Bancária (*):"), pesCCDev);
  form->addRow(QStringLiteral("&Empresa da Baixa:"), pesEmpresa);
  form->addRow(QStringLiteral("Alínea da Dev. (*):"), pesAlinea);
  form->addRow(QStringLiteral("Valor:"), calTotalDev);
  form->addRow(QString(), chkBloquear);
  auto* rotuloVenc = new QLabel(QStringLiteral("Dt.Venc. p/ novo Título:"), this);
  rotuloVenc->setObjectName(QStringLiteral("lblNovoVencimento"));
  form->addRow(rotuloVenc, venc);
  form->addRow(QStringLiteral("Total do(s) título(s):"), ediTotal);
  raiz->addLayout(form);
  btnIndividual = new QPushButton(QStringLiteral("Devolução &Individual"), this);
  btnIndividual->setObjectName(QStringLiteral("btnIndividual"));
  btnIndividual->setEnabled(false);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnIndividual);
  raiz->addLayout(botoes);

  popMenu = new QMenu(this);
  auto opcao = [this](const char* nome, const char* texto) {
    QAction* a = popMenu->addAction(QString::fromUtf8(texto));
    a->setObjectName(QLatin1String(nome));
    a->setCheckable(true);
    return a;
  };
  popAltTipTitOrig = opcao("popAltTipTitOrig", "Alterar Tipo de Título no original?");
  popAltTipTitRec = opcao("popAltTipTitRec", "Alterar Tipo de Título do(s) título(s) em aberto?");
  popPermiteDevComisNaoPaga =
      opcao("popPermiteDevComisNaoPaga", "Permitir devolução para títulos de receitas com comissão a ser paga");
  popPassarNroChequeNroNota = opcao("popPassarNroChequeNroNota", "Passar o Nro Cheque p/o Nro Nota?");
  popMenu->addSeparator();
  popFavoritos = popMenu->addAction(QStringLiteral("Adicionar a Favoritos"));
  popFavoritos->setObjectName(QStringLiteral("popFavoritos"));
  connect(popFavoritos, &QAction::triggered, this,
          [this] { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, window()); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });
  connect(btnIndividual, &QPushButton::clicked, this, [this] { Protegido([this] { btnIndividualClick(); }); });
}

void TfraDevolucaoCheque::FormCreate() {
  TDmTSI& dm = DmTSI();
  for (db::Query* q : {quelTGFTop_, quelTGFTopNova_, queTGFHBC_, queContas_, queAlineas_}) q->Open();
  dmTGF().CarregaParametrosFinanceiro();
  tabDados->Open();
  tabDados->Append();
  calDevolucao->setDate(os::ToQDate(dm.DataServidor()));
  calNovoVencimento->setDate(calDevolucao->date());
  // "Bloquear Crédito?" only with the special right on the partners.
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  dm.PegaAcessoForm(QStringLiteral("TfrmPar"), inc, alt, exc, prop, esp);
  chkBloquear->setVisible(esp);
  // Without the renegotiation right the new due date is not offered.
  if (dm.CodUsuLogado != 0) {
    const qint64 n = dm.dba
                         .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPER WHERE PERMISSAO = '403100' AND TIPOACESSO = 77"
                                                     " AND ((CODGRUPO = :G AND CODUSU = 0) OR (CODUSU = :U AND CODGRUPO = 0))"),
                                      {{QStringLiteral("G"), {dm.CodGrupoUsu, db::FieldType::Integer}},
                                       {QStringLiteral("U"), {dm.CodUsuLogado, db::FieldType::Integer}}})
                         .toLongLong();
    if (n == 0) {
      chkNovoVencimento->setChecked(false);
      for (QWidget* w : {static_cast<QWidget*>(chkNovoVencimento), static_cast<QWidget*>(calNovoVencimento),
                         findChild<QWidget*>(QStringLiteral("lblNovoVencimento"))})
        if (w) w->setVisible(false);
    }
  }
  CarregaConfiguracao();
}

void TfraDevolucaoCheque::FormClose() { SalvaConfiguracao(); }

void TfraDevolucaoCheque::CarregaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
  for (const auto& c : filDevolucaoCheque::kCampos) {
    if (!*c.config) continue;
    const QString v = filDevolucaoCheque::Valor(linhas, QLatin1String(c.config));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) tabDados->FieldByName(QLatin1String(c.campo)).SetAsInteger(n);
  }
  const QString hist = filDevolucaoCheque::Valor(linhas, QStringLiteral("HISTOR"));
  if (!hist.isEmpty()) ediHISTORICO->setText(hist);
  const std::pair<QAction*, const char*> opcoes[] = {{popAltTipTitOrig, "AltTipTitOrig"},
                                                     {popAltTipTitRec, "AltTipTitRec"},
                                                     {popPermiteDevComisNaoPaga, "PermiteDevComisNaoPaga"},
                                                     {popPassarNroChequeNroNota, "PassarNroChequeNroNota"}};
  for (const auto& [a, nome] : opcoes) a->setChecked(TextoToBool(filDevolucaoCheque::Valor(linhas, QLatin1String(nome))));
}

void TfraDevolucaoCheque::SalvaConfiguracao() {
  TDmTSI& dm = DmTSI();
  QStringList linhas;
  dm.CarregarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
  for (const auto& c : filDevolucaoCheque::kCampos)
    if (*c.config)
      filDevolucaoCheque::Poe(linhas, QLatin1String(c.config), tabDados->FieldByName(QLatin1String(c.campo)).AsString());
  filDevolucaoCheque::Poe(linhas, QStringLiteral("HISTOR"), ediHISTORICO->text());
  const std::pair<QAction*, const char*> opcoes[] = {{popAltTipTitOrig, "AltTipTitOrig"},
                                                     {popAltTipTitRec, "AltTipTitRec"},
                                                     {popPermiteDevComisNaoPaga, "PermiteDevComisNaoPaga"},
                                                     {popPassarNroChequeNroNota, "PassarNroChequeNroNota"}};
  for (const auto& [a, nome] : opcoes) filDevolucaoCheque::Poe(linhas, QLatin1String(nome), BoolToSN(a->isChecked()));
  dm.SalvarConfiguracao(dm.CodUsuLogado, filDevolucaoCheque::kChave, linhas);
}

void TfraDevolucaoCheque::PreparaDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor) {
  nuBco_ = nuBco;
  nuFin_ = nuFin;
  valorBaixado_ = valor;
  ediTotal->setText(valor.TextoRegional(2));
  btnIndividual->setEnabled(true);
}

namespace filDevolucaoCheque {
devolucaoCheque::TDados Dados(TfraDevolucaoCheque& f) {
  devolucaoCheque::TDados d;
  auto v = [&f](const char* c) { return static_cast<int>(f.tabDados->FieldByName(QLatin1String(c)).AsInteger()); };
  d.codNat = v("CODNAT");
  d.codTipTit = v("CODTIPTIT");
  d.topBaixa = v("TOPBAIXA");
  d.topNovo = v("TOPNOVA");
  d.codLanc = v("CODLANC");
  d.codCtaBcoInt = v("CODCTABCOINT");
  d.codEmpBaixa = v("CODEMP");
  d.alinea = v("ALINEA");
  d.historico = f.ediHISTORICO->text();
  d.dataDevolucao = os::FromQDate(f.calDevolucao->date());
  if (f.chkNovoVencimento->isVisible() && f.chkNovoVencimento->isChecked())
    d.novoVencimento = os::FromQDate(f.calNovoVencimento->date());
  const QString valor = f.calTotalDev->text().trimmed();
  if (!valor.isEmpty()) {
    const auto lido = num::Decimal::DeTextoRegional(valor);
    if (!lido) throw Exception(QStringLiteral("Informe corretamente os dados sobre a devolução!"));
    d.valorDevolvido = *lido;
  }
  d.bloquear = f.chkBloquear->isVisible() && f.chkBloquear->isChecked();
  d.altTipTitOrig = f.popAltTipTitOrig->isChecked();
  d.altTipTitRec = f.popAltTipTitRec->isChecked();
  d.permiteDevComisNaoPaga = f.popPermiteDevComisNaoPaga->isChecked();
  d.passarNroChequeNroNota = f.popPassarNroChequeNroNota->isChecked();
  return d;
}
}  // namespace filDevolucaoCheque

void TfraDevolucaoCheque::ValidaDadosDevolucao() {
  devolucaoCheque::Valida(DmTSI(), filDevolucaoCheque::Dados(*this), valorBaixado_);
  // A code typed that its list does not hold.
  for (TPesqDuplo* p : {pesTGFNAT, pesTGFTIT, pesTGFTOP, pesTGFTOPNova, pesTGFHBC, pesAlinea, pesCCDev}) p->Valida();
}

void TfraDevolucaoCheque::ProcessaDevolucao(qint64 nuBco, qint64 nuFin) {
  devolucaoCheque::Processa(DmTSI(), filDevolucaoCheque::Dados(*this), nuBco, nuFin);
  ui::Ui().MessageDlg(QStringLiteral("Devolução concluída com Sucesso!!!"), ui::MsgDlgType::Information, ui::mbOK);
}

void TfraDevolucaoCheque::btnIndividualClick() {
  ValidaDadosDevolucao();
  ProcessaDevolucao(nuBco_, nuFin_);
  if (AoConcluir) AoConcluir();
}

// ---- the dialog ---------------------------------------------------------------------------------

std::function<int(TfilDevolucaoCheque&)> TfilDevolucaoCheque::ExecutaModal = [](TfilDevolucaoCheque& d) {
  return d.exec();
};

TfilDevolucaoCheque::TfilDevolucaoCheque(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filDevolucaoCheque"));
  setWindowTitle(QStringLiteral("Devolução de Cheque"));
  HelpContext = 1262;
  auto* l = new QVBoxLayout(pnlCentro);
  fraDev = new TfraDevolucaoCheque(pnlCentro);
  l->addWidget(fraDev);
  btnOK->setVisible(false);
  btnCancela->setText(QStringLiteral("&Sair"));
  fraDev->AoConcluir = [this] { done(ui::mrOk); };
  FormCreate();
  fraDev->FormCreate();
}

void TfilDevolucaoCheque::done(int r) {
  fraDev->FormClose();
  TfTovOkCan::done(r);
}

void TfilDevolucaoCheque::ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, const QString& valor) {
  const std::optional<num::Decimal> v = num::Decimal::DeTexto(valor);
  if (!v) throw Exception(QStringLiteral("Valor do cheque inválido: ") + valor);
  ExibeDevolucaoIndividual(nuBco, nuFin, *v);
}

void TfilDevolucaoCheque::ExibeDevolucaoIndividual(qint64 nuBco, qint64 nuFin, num::Decimal valor) {
  fraDev->PreparaDevolucaoIndividual(nuBco, nuFin, valor);
  ExecutaModal(*this);
}

void RegistraDevolucaoCheque() {
  ui::RegistraClasse(QStringLiteral("TfilDevolucaoCheque"),
                     [](QWidget* pai) -> QWidget* { return new TfilDevolucaoCheque(pai); });
}
