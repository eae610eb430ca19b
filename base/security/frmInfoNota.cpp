/*
 * Fills a read-only window with the data of one note and of its titles. The constructor makes one
 * line edit for each caption and keeps them in Campos, which the loading code then uses as its
 * only way to reach them. Loading runs two queries: the first gives the note's own fields, the
 * second the due dates and the average term. ExibeNota loads first and then shows the window,
 * while CarregaNota alone leaves it unshown.
 */
#include "base/security/frmInfoNota.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
// These texts are both the captions and the keys of Campos, and their order is the order of the
// rows. A caption changed here must change in CarregaNota too.
const char* const kCampos[] = {"Número da Nota", "Série", "Data da Negociação", "Parceiro", "Tipo de Operação",
                               "Tipo de Negociação", "Primeiro Vencto", "Último Vencto", "Prazo Médio em Dias",
                               "Natureza", "Valor da Nota", "Centro de Resultado", "Projeto", "Vendedor", "Telefone",
                               "Observação", "Desconto", "Placa", "Valor Destaque", "Valor Frete", "Valor Outros",
                               "Empresa", "Data Prev. Entrega"};

// A null date gives an empty field instead of the text of date zero.
QString Data(const db::Field& f) { return f.IsNull() ? QString() : os::DateToStr(f.AsDateTime()); }
}  // namespace

// One function shared by all windows of the class: a replacement stays in force until another is
// assigned.
std::function<int(TfrmInfoNota&)> TfrmInfoNota::ExecutaModal = [](TfrmInfoNota& d) { return d.exec(); };

TfrmInfoNota::TfrmInfoNota(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInfoNota"));
  setWindowTitle(QStringLiteral("Informações da Nota"));
  auto* form = new QFormLayout;
  for (const char* c : kCampos) {
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    const QString rotulo = QString::fromUtf8(c);
    Campos.insert(rotulo, e);
    // This label is kept because CarregaNota changes its text with the kind of note; the key in
    // Campos stays "Vendedor".
    if (rotulo == QLatin1String("Vendedor")) {
      lblVendedor = new QLabel(rotulo, this);
      form->addRow(lblVendedor, e);
    } else {
      form->addRow(rotulo + QLatin1Char(':'), e);
    }
  }
  btnSair = new QPushButton(QStringLiteral("&Sair"), this);
  btnSair->setObjectName(QStringLiteral("btnSair"));
  connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(btnSair, 0, Qt::AlignRight);
}

void TfrmInfoNota::CarregaNota(qint64 NUNOTA) {
  TDmTSI& dm = DmTSI();
  // The negotiation type's description when its table is present.
  const bool temTpv = dm.dba.Catalog().TableExists(QStringLiteral("TGFTPV"));
  db::Query q(nullptr, &dm.dba);
  // The fields are read below by position, so a new column belongs at the end. Without TGFTPV a
  // literal holds the place of the description and the later positions do not move. MAX keeps the
  // subquery to one value, and the left joins keep the note when a related row is missing.
  q.SQL << QStringLiteral("SELECT CAB.NUMNOTA, CAB.SERIENOTA, CAB.DTNEG, CAB.CODPARC, PAR.NOMEPARC, CAB.CODTIPOPER,")
        << QStringLiteral(" TPO.DESCROPER, CAB.CODTIPVENDA, %1 AS DESCRTIPVENDA, NAT.DESCRNAT, CAB.VLRNOTA,")
               .arg(temTpv ? QStringLiteral("(SELECT MAX(TPV.DESCRTIPVENDA) FROM TGFTPV TPV WHERE TPV.CODTIPVENDA = CAB.CODTIPVENDA)")
                           : QStringLiteral("''"))
        << QStringLiteral(" CUS.DESCRCENCUS, PRJ.IDENTIFICACAO, CAB.CODVEND, VEN.APELIDO, VPAR.TELEFONE, VPAR.FAX,")
        << QStringLiteral(" CAB.OBSERVACAO, COALESCE(CAB.VLRDESCTOT, 0) AS VLRDESCTOT, CAB.PLACA, CAB.VLRDESTAQUE, CAB.VLRFRETE,")
        << QStringLiteral(" CAB.VLROUTROS, CAB.CODEMP, EMP.NOMEFANTASIA, CAB.DTPREVENT, CAB.TIPMOV")
        << QStringLiteral("FROM TGFCAB CAB")
        << QStringLiteral(" LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER")
        << QStringLiteral(" LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC")
        << QStringLiteral(" LEFT JOIN TGFNAT NAT ON NAT.CODNAT = CAB.CODNAT")
        << QStringLiteral(" LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = CAB.CODCENCUS")
        << QStringLiteral(" LEFT JOIN TCSPRJ PRJ ON PRJ.CODPROJ = COALESCE(CAB.CODPROJ, 0)")
        << QStringLiteral(" LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND")
        << QStringLiteral(" LEFT JOIN TGFPAR VPAR ON VPAR.CODPARC = VEN.CODPARC")
        << QStringLiteral(" LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP")
        << QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA");
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NUNOTA);
  q.Open();
  // Cleared before the emptiness test, so an unknown number leaves blank fields and not those of
  // the note loaded earlier.
  for (QLineEdit* e : Campos) e->clear();
  if (q.IsEmpty()) return;
  // The caption must be a key of Campos: value() gives a null pointer for an unknown one, and it
  // is used unchecked.
  auto poe = [this](const char* campo, const QString& texto) { Campos.value(QString::fromUtf8(campo))->setText(texto); };
  poe("Número da Nota", q.Fields(0).AsString());
  poe("Série", q.Fields(1).AsString());
  poe("Data da Negociação", Data(q.Fields(2)));
  poe("Parceiro", q.Fields(3).AsString() + QStringLiteral(" - ") + q.Fields(4).AsString());
  poe("Tipo de Operação", q.Fields(5).AsString() + QStringLiteral(" - ") + q.Fields(6).AsString());
  poe("Tipo de Negociação", q.Fields(7).AsString() + QStringLiteral(" - ") + q.Fields(8).AsString());
  poe("Natureza", q.Fields(9).AsString());
  poe("Valor da Nota", conv::TextoValor(q.Fields(10).AsFloat()));
  poe("Centro de Resultado", q.Fields(11).AsString());
  poe("Projeto", q.Fields(12).AsString());
  poe("Vendedor", q.Fields(13).AsString());
  // Nickname, telephone and fax in one text; a blank number adds nothing, not even its space.
  QStringList telefone{q.Fields(14).AsString()};
  for (int i : {15, 16})
    if (!q.Fields(i).AsString().trimmed().isEmpty()) telefone << q.Fields(i).AsString().trimmed();
  poe("Telefone", telefone.join(QLatin1Char(' ')));
  poe("Observação", q.Fields(17).AsString());
  poe("Desconto", conv::TextoValor(q.Fields(18).AsFloat()));
  poe("Placa", q.Fields(19).AsString());
  poe("Valor Destaque", conv::TextoValor(q.Fields(20).AsFloat()));
  poe("Valor Frete", conv::TextoValor(q.Fields(21).AsFloat()));
  poe("Valor Outros", conv::TextoValor(q.Fields(22).AsFloat()));
  poe("Empresa", q.Fields(23).AsString() + QStringLiteral(" - ") + q.Fields(24).AsString());
  poe("Data Prev. Entrega", Data(q.Fields(25)));
  const QString tipMov = q.Fields(26).AsString();
  lblVendedor->setText(tipMov == QLatin1String("C") || tipMov == QLatin1String("O") ? QStringLiteral("Comprador")
                                                                                     : QStringLiteral("Vendedor"));
  // Due dates and the average term of the note's titles, weighted by value.
  db::Query fin(nullptr, &dm.dba);
  fin.SQL << QStringLiteral("SELECT DTVENC, DTNEG, VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA ORDER BY DTVENC");
  fin.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NUNOTA);
  fin.Open();
  // Without titles the three term fields stay blank from the clearing above.
  if (fin.IsEmpty()) return;
  double soma = 0, ponderado = 0;
  for (fin.First(); !fin.Eof(); fin.Next()) {
    const double valor = fin.Fields(2).AsFloat();
    soma += valor;
    // floor drops the time of day, so whole days are counted. Titles of 100 due in 30 days and 300
    // due in 60 give 3000 + 18000 = 21000, and 21000 / 400 = 52.5 days.
    ponderado += valor * (std::floor(fin.Fields(0).AsDateTime()) - std::floor(fin.Fields(1).AsDateTime()));
  }
  // The loop left the cursor at the end. As the rows come ordered by DTVENC, the first and last
  // hold the limits wanted.
  fin.First();
  poe("Primeiro Vencto", Data(fin.Fields(0)));
  fin.Last();
  poe("Último Vencto", Data(fin.Fields(0)));
  // A zero sum has no average; the field is left empty instead of dividing by it.
  poe("Prazo Médio em Dias", soma != 0 ? os::FormatFloat(QStringLiteral("##.#"), ponderado / soma) : QString());
}

void TfrmInfoNota::ExibeNota(qint64 NUNOTA) {
  CarregaNota(NUNOTA);
  ExecutaModal(*this);
}
