#include "pos/paf/forms/frmComplementoECF.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "pos/paf/complementoECF.h"
#include "platform/Exception.h"

namespace frmComplementoECF {

// Grid columns: the row's column, its title, whether it can be changed.
struct Coluna {
  const char* campo;
  const char* titulo;
  bool editavel;
};
constexpr Coluna kColunas[] = {
    {"DTMOV", "Data do Mov.", true},           {"CONTINI", "COO primeiro CF", true},
    {"CONTFIM", "COO último CF", true},        {"TOTINI", "Total no início do dia", true},
    {"TOTFIM", "Total no final do dia", true}, {"CONTZ", "Contador Redução Z", false},
    {"CONTREINICIO", "Cont. Reinício Operação", true}, {"NROMAPA", "Mapa Resumo", true},
};

QString Texto(const db::Field& f, const char* campo) {
  if (f.IsNull()) return {};
  const QString c = QLatin1String(campo);
  if (c == QLatin1String("DTMOV")) return f.Value().toDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (c.startsWith(QLatin1String("TOT"))) return num::Decimal::De(f.AsFloat()).TextoRegional(2, false);
  return f.AsString().trimmed();
}

}  // namespace frmComplementoECF

using namespace frmComplementoECF;

TfrmComplementoECF::TfrmComplementoECF(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmComplementoECF"));
  setWindowTitle(QStringLiteral("Digitação de Dados Complementares ECF"));
  grdECF = new QTableWidget(pnlCentro);
  grdECF->setObjectName(QStringLiteral("grdECF"));
  grdECF->setColumnCount(static_cast<int>(std::size(kColunas)));
  QStringList titulos;
  for (const Coluna& c : kColunas) titulos << QString::fromUtf8(c.titulo);
  grdECF->setHorizontalHeaderLabels(titulos);
  grdECF->verticalHeader()->hide();
  grdECF->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* l = new QVBoxLayout(pnlCentro);
  l->setContentsMargins(4, 4, 4, 4);
  l->addWidget(grdECF);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  resize(1000, 320);
  FormCreate();
}

void TfrmComplementoECF::Carrega(int contZInicial, int contZFinal, int codMaq, int codEmp) {
  if (!DmTSI().PodeConsultarForm(QStringLiteral("TfrmComplementoECF")))
    throw Exception(QStringLiteral("Usuário sem acesso à Digitação de Dados Complementares ECF."));
  db::Query q(nullptr, &DmTSI().dba);
  q.SQL = QStringList{QStringLiteral(
      "SELECT NUECF, DTMOV, CONTINI, CONTFIM, TOTINI, TOTFIM, CONTZ, CONTREINICIO, NROMAPA FROM TGFECF WHERE CONTZ "
      ">= :INICIAL AND CONTZ <= :FINAL AND CODEMP = :CODEMP AND CODMAQ = :CODMAQ ORDER BY CONTZ")};
  q.ParamByName(QStringLiteral("INICIAL")).SetAsInteger(contZInicial);
  q.ParamByName(QStringLiteral("FINAL")).SetAsInteger(contZFinal);
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CODMAQ")).SetAsInteger(codMaq);
  q.Open();
  nuEcf_.clear();
  originais_.clear();
  for (; !q.Eof(); q.Next()) {
    nuEcf_ << q.FieldByName(QStringLiteral("NUECF")).AsInteger();
    QStringList linha;
    for (const Coluna& c : kColunas) linha << Texto(q.FieldByName(QLatin1String(c.campo)), c.campo);
    originais_ << linha;
  }
  if (nuEcf_.isEmpty())
    throw Exception(QStringLiteral("Não foram encontrados registros no intervalo (%1 à %2)").arg(contZInicial).arg(contZFinal));
  grdECF->setRowCount(static_cast<int>(nuEcf_.size()));
  for (int r = 0; r < originais_.size(); ++r)
    for (int c = 0; c < static_cast<int>(std::size(kColunas)); ++c) {
      auto* item = new QTableWidgetItem(originais_[r][c]);
      if (!kColunas[c].editavel) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(palette().button());
      }
      grdECF->setItem(r, c, item);
    }
}

int TfrmComplementoECF::Mostra(int contZInicial, int contZFinal, int codMaq, int codEmp) {
  Carrega(contZInicial, contZFinal, codMaq, codEmp);
  return exec();
}

int TfrmComplementoECF::Grava() {
  int alterados = 0;
  DmTSI().dba.InOwnTransaction([&] {
    for (int r = 0; r < nuEcf_.size(); ++r) {
      QHash<QString, QVariant> novos;
      for (int c = 0; c < static_cast<int>(std::size(kColunas)); ++c) {
        const QString texto = grdECF->item(r, c)->text().trimmed();
        if (!kColunas[c].editavel || texto == originais_[r][c]) continue;
        const QString campo = QLatin1String(kColunas[c].campo);
        QVariant valor;
        if (texto.isEmpty()) {
          valor = QVariant();
        } else if (campo == QLatin1String("DTMOV")) {
          const QDate d = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
          if (!d.isValid()) throw Exception(QStringLiteral("Data inválida: %1").arg(texto));
          valor = d;
        } else if (campo.startsWith(QLatin1String("TOT"))) {
          const auto v = num::Decimal::DeTextoRegional(texto);
          if (!v) throw Exception(QStringLiteral("Valor inválido: %1").arg(texto));
          valor = v->Valor();
        } else if (campo == QLatin1String("NROMAPA")) {
          valor = texto.left(10);
        } else {
          bool ok = false;
          valor = texto.toLongLong(&ok);
          if (!ok) throw Exception(QStringLiteral("Número inválido: %1").arg(texto));
        }
        novos.insert(campo, valor);
      }
      if (!novos.isEmpty()) alterados += paf::GravaComplementoECF(DmTSI(), nuEcf_[r], novos);
    }
  });
  return alterados;
}

void TfrmComplementoECF::btnOKClick() {
  Grava();
  accept();
}
