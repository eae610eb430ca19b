#include "services/goals/forms/filAcum.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "base/DmTSI.h"
#include "platform/os/Regional.h"

namespace filAcum {

QString Txt(const char* s) { return QString::fromUtf8(s); }

QLabel* Valor(QWidget* pai, const char* nome) {
  auto* l = new QLabel(pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setMinimumWidth(120);
  return l;
}

// A value as the window writes it: negated when asked, in parentheses when
// negative, red by the rule of its line.
void Poe(QLabel* l, num::Decimal v, bool comSinal, bool negado, bool vermelhoSePositivo, bool vermelhoSeNegativo) {
  const double x = (negado ? -v : v).Valor();
  l->setText(os::FormatFloat(comSinal ? QStringLiteral("#,##0.00;(#,##0.00)") : QStringLiteral("#,##0.00"), x));
  const bool vermelho = (vermelhoSePositivo && v > num::Decimal()) || (vermelhoSeNegativo && v < num::Decimal());
  l->setStyleSheet(vermelho ? QStringLiteral("color: red;") : QString());
}

}  // namespace filAcum

using namespace filAcum;

std::function<int(TfilAcumJanela&)> TfilAcumJanela::ExecutaModal = [](TfilAcumJanela& j) { return j.exec(); };

TfilAcumJanela::TfilAcumJanela(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("filAcum"));
  setWindowTitle(Txt("Resultados do Orçamento"));
  // No button bar: Esc closes.
  pnlBotoes->setVisible(false);
  auto* g = new QGridLayout(pnlCentro);
  labMeta = new QLabel(pnlCentro);
  labMeta->setObjectName(QStringLiteral("labMeta"));
  g->addWidget(labMeta, 0, 0, 1, 3);
  labPeriodo = new QLabel(Txt("no Período"), pnlCentro);
  labPeriodo->setObjectName(QStringLiteral("labPeriodo"));
  labPeriodo->setAlignment(Qt::AlignRight);
  labAno = new QLabel(Txt("no Ano"), pnlCentro);
  labAno->setObjectName(QStringLiteral("labAno"));
  labAno->setAlignment(Qt::AlignRight);
  g->addWidget(labPeriodo, 1, 1);
  g->addWidget(labAno, 1, 2);
  const struct {
    const char* rotulo;
    QLabel** periodo;
    const char* nomePeriodo;
    QLabel** ano;
    const char* nomeAno;
  } linhas[] = {{"Orçado:", &labVlrPrev, "labVlrPrev", &labVlrPrevAno, "labVlrPrevAno"},
                {"Suplementação:", &labVlrSuplem, "labVlrSuplem", &labVlrSuplemAno, "labVlrSuplemAno"},
                {"Antecipação:", &labVlrAntecip, "labVlrAntecip", &labVlrAntecipAno, "labVlrAntecipAno"},
                {"Transferências:", &labVlrTransf, "labVlrTransf", &labVlrTransfAno, "labVlrTransfAno"},
                {"Transferência de Saldo:", &labVlrTransfSaldo, "labVlrTransfSaldo", &labVlrTransfSaldoAno,
                 "labVlrTransfSaldoAno"},
                {"Realizado:", &labVlrReal, "labVlrReal", &labVlrRealAno, "labVlrRealAno"},
                {"Compromisso:", &labVlrComprom, "labVlrComprom", &labVlrCompromAno, "labVlrCompromAno"},
                {"Saldo:", &labVlrSaldo, "labVlrSaldo", &labVlrSaldoAno, "labVlrSaldoAno"},
                {"Pendente de Confirmação:", &labVlrPend, "labVlrPend", &labVlrPendAno, "labVlrPendAno"}};
  int linha = 2;
  for (const auto& l : linhas) {
    if (QLatin1String(l.nomePeriodo) == QLatin1String("labVlrSaldo")) {
      // A line above the balance.
      auto* traco = new QFrame(pnlCentro);
      traco->setFrameShape(QFrame::HLine);
      g->addWidget(traco, linha, 1);
      bevAno = new QFrame(pnlCentro);
      bevAno->setObjectName(QStringLiteral("bevAno"));
      bevAno->setFrameShape(QFrame::HLine);
      g->addWidget(bevAno, linha++, 2);
    }
    g->addWidget(new QLabel(Txt(l.rotulo), pnlCentro), linha, 0);
    *l.periodo = Valor(pnlCentro, l.nomePeriodo);
    *l.ano = Valor(pnlCentro, l.nomeAno);
    g->addWidget(*l.periodo, linha, 1);
    g->addWidget(*l.ano, linha++, 2);
  }
  resize(460, 330);
}

void TfilAcumJanela::MostraSaldoMetas(qint64 nuNota) {
  metasReal::TResultadosOrcamento calculo(DmTSI());
  Mostra(calculo.Calcula(nuNota));
}

void TfilAcumJanela::Mostra(const metasReal::TResultadoOrcamento& r) {
  labMeta->setText(r.codMeta == 0 ? QString()
                                  : Txt("Meta %1 - %2   %3 a %4")
                                        .arg(r.codMeta)
                                        .arg(r.descricao, r.inicio.toString(QStringLiteral("dd/MM/yyyy")),
                                             r.fim.toString(QStringLiteral("dd/MM/yyyy"))));
  const auto poe = [](const metasReal::TValoresOrcamento& v, QLabel* prev, QLabel* supl, QLabel* antec, QLabel* transf,
                      QLabel* transfSaldo, QLabel* real, QLabel* comprom, QLabel* saldo, QLabel* pend) {
    Poe(prev, v.orcado, false, false, false, false);
    Poe(supl, v.suplementacao, false, false, false, false);
    Poe(antec, v.antecipacao, true, false, false, true);
    Poe(transf, v.transferencias, true, false, false, true);
    Poe(transfSaldo, v.transfSaldo, true, false, false, true);
    Poe(real, v.realizado, true, true, true, false);
    Poe(comprom, v.compromisso, true, true, true, false);
    Poe(saldo, v.Saldo(), true, false, false, true);
    Poe(pend, v.pendente, true, true, true, false);
  };
  poe(r.periodo, labVlrPrev, labVlrSuplem, labVlrAntecip, labVlrTransf, labVlrTransfSaldo, labVlrReal, labVlrComprom,
      labVlrSaldo, labVlrPend);
  poe(r.ano, labVlrPrevAno, labVlrSuplemAno, labVlrAntecipAno, labVlrTransfAno, labVlrTransfSaldoAno, labVlrRealAno,
      labVlrCompromAno, labVlrSaldoAno, labVlrPendAno);
  // Without the year column its values, title and line are hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{labAno, bevAno, labVlrPrevAno, labVlrSuplemAno, labVlrAntecipAno,
                                                    labVlrTransfAno, labVlrTransfSaldoAno, labVlrRealAno, labVlrCompromAno,
                                                    labVlrSaldoAno, labVlrPendAno})
    w->setVisible(r.mostraAno);
}

void TfilAcumJanela::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  TfTovOkCan::keyPressEvent(e);
}

void TFilAcumServico::MostraSaldoMetas(qint64 nuNota) {
  TfilAcumJanela janela(qobject_cast<QWidget*>(parent()));
  janela.MostraSaldoMetas(nuNota);
  TfilAcumJanela::ExecutaModal(janela);
}

void RegistraFilAcum() {
  RegistroFilAcum::Registra([] { return new TFilAcumServico(QCoreApplication::instance()); });
}
