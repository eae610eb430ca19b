#include "fiscal/forms/frmEventosNFE.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/listas.h"
#include "base/rotinas.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmEventosNFE {

QPushButton* BotaoTexto(const char* nome, const QString& texto, QWidget* pai) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QLatin1String(nome));
  return b;
}

void Rotulos(db::DataSet& ds, const QList<QPair<const char*, const char*>>& rotulos) {
  for (const auto& [campo, rotulo] : rotulos)
    if (db::Field* f = ds.FindField(QString::fromLatin1(campo))) f->DisplayLabel = QString::fromUtf8(rotulo);
}

}  // namespace frmEventosNFE
}  // namespace

using namespace frmEventosNFE;

// ---- the correction letter --------------------------------------------------------------------------

TfrmCartaCorrecaoNFE::TfrmCartaCorrecaoNFE(TdmNFEFiscal& nfe, QWidget* parent) : TfTovOkCan(parent), nfe_(nfe) {
  setObjectName(QStringLiteral("frmCartaCorrecaoNFE"));
  setWindowTitle(QStringLiteral("Carta de Correção Eletrônica"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* rotulo = new QLabel(QStringLiteral("Texto de Correção:"), pnlCentro);
  labJaEnviada = new QLabel(pnlCentro);
  labJaEnviada->setObjectName(QStringLiteral("labJaEnviada"));
  memTextoCorrecao = new QPlainTextEdit(pnlCentro);
  memTextoCorrecao->setObjectName(QStringLiteral("memTextoCorrecao"));
  rotulo->setBuddy(memTextoCorrecao);
  auto* linha = new QHBoxLayout;
  linha->addWidget(rotulo);
  linha->addWidget(labJaEnviada);
  linha->addStretch();
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->addLayout(linha);
  lay->addWidget(memTextoCorrecao, 1);
  btnOK->setText(QStringLiteral("&Enviar"));
  btnCancela->setText(QStringLiteral("&Sair"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(620, 360);
}

void TfrmCartaCorrecaoNFE::Exibe(TdmNFEFiscal& nfe, qint64 nuNota, QWidget* parent) {
  nfe.ValidaNotaEvento(nuNota);
  TfrmCartaCorrecaoNFE janela(nfe, parent);
  janela.Prepara(nuNota);
  janela.exec();
}

void TfrmCartaCorrecaoNFE::Prepara(qint64 nuNota) {
  NuNota = nuNota;
  db::Connection& c = DmTSI().dba;
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODEVENTO"), conv::Int(kCodEvento)}};
  const bool registrada =
      !conv::Linhas(c,
                    QStringLiteral("SELECT NFE.NUNOTA FROM TGFENFE NFE WHERE NFE.NUNOTA = :NUNOTA AND NFE.CODEVENTO = "
                                   ":CODEVENTO AND NFE.PROCESSADO = 'S'"),
                    b)
           .isEmpty();
  labJaEnviada->setText(registrada ? QStringLiteral("(Carta de Correção já enviada)") : QString());
  memTextoCorrecao->setPlainText(
      c.SelectValue(QStringLiteral("SELECT TEXTOCORRECAO FROM TGFENFE WHERE NUNOTA = :NUNOTA AND CODEVENTO = :CODEVENTO "
                                   "AND SEQEVENTO = (SELECT MAX(SEQEVENTO) FROM TGFENFE WHERE NUNOTA = :NUNOTA AND "
                                   "CODEVENTO = :CODEVENTO)"),
                    b)
          .toString());
}

void TfrmCartaCorrecaoNFE::btnOKClick() {
  // The letter goes as one line: line breaks become blanks.
  QString texto = memTextoCorrecao->toPlainText().trimmed();
  texto.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  memTextoCorrecao->setPlainText(texto);
  if (texto.isEmpty()) FocaControle(memTextoCorrecao, QStringLiteral("Texto de Correção deve ser informado."));
  if (!ui::PerguntaSimNao(QStringLiteral("Confirma o envio da ") + windowTitle() + QStringLiteral(" ?"))) return;
  if (nfe_.EnviaCartaCorrecao(NuNota, texto)) {
    ui::ShowMessage(windowTitle() + QStringLiteral(" enviada com sucesso."));
    done(ui::mrOk);
    return;
  }
  TfrmAcompEventosNFE::Exibe(nfe_, NuNota, kCodEvento, this);
}

// ---- the events of a note ---------------------------------------------------------------------------

TfrmAcompEventosNFE::TfrmAcompEventosNFE(TdmNFEFiscal& nfe, QWidget* parent) : TfTovOkCan(parent), nfe_(nfe) {
  setObjectName(QStringLiteral("frmAcompEventosNFE"));
  setWindowTitle(QStringLiteral("Acompanhamento de Eventos de NF-e"));
  TDmTSI& dm = DmTSI();
  btnOK->hide();
  btnCancela->setText(QStringLiteral("&Sair"));
  auto somenteLeitura = [this](const char* nome) {
    auto* e = new QLineEdit(pnlCentro);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(true);
    return e;
  };
  ediNuNota = somenteLeitura("ediNuNota");
  ediNumNota = somenteLeitura("ediNumNota");
  ediStatusNFe = somenteLeitura("ediStatusNFe");
  auto consulta = [&](const char* nome, const char* chave, const QStringList& sql) {
    auto* q = new TTovQuery(this, &dm.dba);
    q->setObjectName(QLatin1String(nome));
    q->CodUsuario = dm.CodUsuLogado;
    q->SetChave(QLatin1String(chave));
    q->Salva = true;
    q->SQL = sql;
    return q;
  };
  // The event's description and the first 255 characters of the texts,
  // whose whole shows through the buttons.
  queTGFENFE = consulta(
      "queTGFENFE", "EstUAcompEveNFE_1",
      {QStringLiteral("SELECT NFE.CODEVENTO, CASE WHEN NFE.CODEVENTO = 110110 THEN 'Carta de Correção' ELSE '' END AS "
                      "DESCREVENTO, NFE.SEQEVENTO, NFE.NULOTE, NFE.PROCESSADO, SUBSTR(NFE.TEXTOCORRECAO, 1, 255) AS "
                      "TEXTOCORRECAO255"),
       QStringLiteral("FROM TGFENFE NFE, TGFCAB CAB"),
       QStringLiteral("WHERE NFE.NUNOTA = :NUNOTA AND (:CODEVENTO = 0 OR NFE.CODEVENTO = :CODEVENTO) AND CAB.NUNOTA = "
                      "NFE.NUNOTA"),
       QStringLiteral("ORDER BY NFE.NUNOTA, NFE.CODEVENTO, NFE.SEQEVENTO, NFE.NULOTE")});
  // The titles are given before the grid lays its columns out, so that
  // each column is sized by its title and not by the column's name.
  queTGFENFE->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"CODEVENTO", "Cód.Evento"},
                 {"DESCREVENTO", "Descr.Evento"},
                 {"SEQEVENTO", "Seq.Evento"},
                 {"NULOTE", "Lote Evento"},
                 {"PROCESSADO", "Processado"},
                 {"TEXTOCORRECAO255", "Texto de Correção"}});
    if (db::Field* f = ds.FindField(QStringLiteral("PROCESSADO")))
      f->OnGetText = [](const db::Field& campo, QString& t, bool) { t = TextoSimNao(campo); };
  };
  queTGFENFE->AfterScroll = [this](db::DataSet&) { AbreOcorrencias(); };
  queTGFAEV = consulta("queTGFAEV", "EstUAcompEveNFE_2",
                       {QStringLiteral("SELECT DHOCOR, SUBSTR(OCORRENCIA, 1, 255) AS OCORRENCIA255 FROM TGFAEV"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODEVENTO = :CODEVENTO AND SEQEVENTO = :SEQEVENTO"),
                        QStringLiteral("ORDER BY DHOCOR")});
  queTGFAEV->OnFieldsDefined = [](db::DataSet& ds) {
    Rotulos(ds, {{"DHOCOR", "Data Ocorrência"}, {"OCORRENCIA255", "Ocorrência"}});
  };
  griEventos = new TTovGrade(pnlCentro);
  griEventos->setObjectName(QStringLiteral("griEventos"));
  griEventos->SetDataSet(queTGFENFE);
  griOcorrencias = new TTovGrade(pnlCentro);
  griOcorrencias->setObjectName(QStringLiteral("griOcorrencias"));
  griOcorrencias->SetDataSet(queTGFAEV);
  comTEXTOCORRECAO = BotaoTexto("comTEXTOCORRECAO", QStringLiteral("Texto de Correção..."), pnlCentro);
  comOCORRENCIA = BotaoTexto("comOCORRENCIA", QStringLiteral("Ocorrência..."), pnlCentro);
  connect(comTEXTOCORRECAO, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (!queTGFENFE->Active() || queTGFENFE->IsEmpty()) return;
      MostraTexto(QStringLiteral("Texto de Correção"),
                  DmTSI()
                      .dba
                      .SelectValue(QStringLiteral("SELECT TEXTOCORRECAO FROM TGFENFE WHERE NUNOTA = :NUNOTA AND CODEVENTO = "
                                                  ":CODEVENTO AND SEQEVENTO = :SEQEVENTO"),
                                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
                                    {QStringLiteral("CODEVENTO"), conv::Int(conv::Inteiro(*queTGFENFE, "CODEVENTO"))},
                                    {QStringLiteral("SEQEVENTO"), conv::Int(conv::Inteiro(*queTGFENFE, "SEQEVENTO"))}})
                      .toString());
    });
  });
  connect(comOCORRENCIA, &QPushButton::clicked, this, [this] {
    Protegido([this] {
      if (!queTGFAEV->Active() || queTGFAEV->IsEmpty()) return;
      // The occurrence in hand: the rows of its event in their order.
      const QList<QVariantMap> linhas = conv::Linhas(
          DmTSI().dba,
          QStringLiteral("SELECT OCORRENCIA FROM TGFAEV WHERE NUNOTA = :NUNOTA AND CODEVENTO = :CODEVENTO AND SEQEVENTO "
                         "= :SEQEVENTO ORDER BY DHOCOR"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
           {QStringLiteral("CODEVENTO"), conv::Int(conv::Inteiro(*queTGFENFE, "CODEVENTO"))},
           {QStringLiteral("SEQEVENTO"), conv::Int(conv::Inteiro(*queTGFENFE, "SEQEVENTO"))}});
      const int i = queTGFAEV->RecNo() - 1;
      MostraTexto(QStringLiteral("Ocorrência"), i >= 0 && i < linhas.size() ? conv::Texto(linhas.at(i), "OCORRENCIA") : QString());
    });
  });
  auto* cabeca = new QHBoxLayout;
  for (auto [rotulo, campo] : {std::pair{"Nro Único Nota:", ediNuNota}, std::pair{"Nro Nota:", ediNumNota},
                               std::pair{"Status NF-e:", ediStatusNFe}}) {
    cabeca->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlCentro));
    cabeca->addWidget(campo);
  }
  auto parteGrade = [this](TTovGrade* g, QPushButton* b) {
    auto* w = new QWidget(pnlCentro);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(g, 1);
    auto* linha = new QHBoxLayout;
    linha->addStretch();
    linha->addWidget(b);
    l->addLayout(linha);
    return w;
  };
  auto* divisor = new QSplitter(Qt::Vertical, pnlCentro);
  divisor->setObjectName(QStringLiteral("splEventos"));
  divisor->addWidget(parteGrade(griEventos, comTEXTOCORRECAO));
  divisor->addWidget(parteGrade(griOcorrencias, comOCORRENCIA));
  auto* lay = new QVBoxLayout(pnlCentro);
  lay->addLayout(cabeca);
  lay->addWidget(divisor, 1);
  resize(780, 480);
}

void TfrmAcompEventosNFE::Exibe(TdmNFEFiscal& nfe, qint64 nuNota, int codEvento, QWidget* parent) {
  nfe.ValidaNotaEvento(nuNota);
  TfrmAcompEventosNFE janela(nfe, parent);
  janela.AbreEventos(nuNota, codEvento);
  janela.exec();
}

void TfrmAcompEventosNFE::AbreEventos(qint64 nuNota, int codEvento) {
  nuNota_ = nuNota;
  queTGFAEV->Close();
  queTGFENFE->Close();
  queTGFENFE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queTGFENFE->ParamByName(QStringLiteral("CODEVENTO")).SetAsInteger(codEvento);
  queTGFENFE->Open();
  const QVariantMap cab = conv::Linha(DmTSI().dba, QStringLiteral("SELECT NUMNOTA, STATUSNFE FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                      conv::Nota(nuNota));
  ediNuNota->setText(QString::number(nuNota));
  ediNumNota->setText(QString::number(conv::Inteiro(cab, "NUMNOTA")));
  db::MemoryTable status;
  status.AddField(QStringLiteral("STATUSNFE"), db::FieldType::String, 1);
  status.Open();
  status.Append();
  status.FieldByName(QStringLiteral("STATUSNFE")).SetAsString(conv::Texto(cab, "STATUSNFE"));
  status.Post();
  ediStatusNFe->setText(DmTSI().StatusNFeGetText(status.FieldByName(QStringLiteral("STATUSNFE")), nuNota));
  if (queTGFENFE->IsEmpty()) {
    queTGFENFE->Close();
    queTGFAEV->Close();
  } else {
    AbreOcorrencias();
  }
}

void TfrmAcompEventosNFE::AbreOcorrencias() {
  queTGFAEV->Close();
  if (!queTGFENFE->Active() || queTGFENFE->IsEmpty()) return;
  queTGFAEV->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota_);
  for (const char* p : {"CODEVENTO", "SEQEVENTO"})
    queTGFAEV->ParamByName(QLatin1String(p)).SetAsInteger(conv::Inteiro(*queTGFENFE, p));
  queTGFAEV->Open();
}

void TfrmAcompEventosNFE::MostraTexto(const QString& titulo, const QString& texto) {
  QDialog d(this);
  d.setObjectName(QStringLiteral("frmTextoEvento"));
  d.setWindowTitle(titulo);
  auto* memo = new QPlainTextEdit(&d);
  memo->setReadOnly(true);
  memo->setPlainText(texto);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close, &d);
  connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(memo, 1);
  lay->addWidget(botoes);
  d.resize(560, 320);
  d.exec();
}

namespace fiscalforms {

void RegistraEventosNFe() {
  TdmNFEFiscal::JanelaCartaCorrecao = [](TdmNFEFiscal& nfe, qint64 nuNota) {
    Protegido([&] { TfrmCartaCorrecaoNFE::Exibe(nfe, nuNota); });
  };
  TdmNFEFiscal::JanelaEventos = [](TdmNFEFiscal& nfe, qint64 nuNota, int codEvento) {
    Protegido([&] { TfrmAcompEventosNFE::Exibe(nfe, nuNota, codEvento); });
  };
}

}  // namespace fiscalforms
