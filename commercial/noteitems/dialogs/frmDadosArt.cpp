#include "commercial/noteitems/dialogs/frmDadosArt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/noteheader/filRecAgron.h"
#include "platform/num/Decimal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmDadosArt {

double Numero(const QLineEdit* e) {
  return num::Decimal::DeTextoRegional(e->text()).value_or(num::Decimal()).Valor();
}

}  // namespace frmDadosArt
}  // namespace

namespace fda = frmDadosArt;

std::function<int(TfrmDadosArt&)> TfrmDadosArt::ExecutaModal = [](TfrmDadosArt& d) { return d.exec(); };

TfrmDadosArt::TfrmDadosArt(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmDadosArt"));
  setWindowTitle(QStringLiteral("Dados ART"));
  auto* layout = new QVBoxLayout(pnlCentro);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* topo = new QHBoxLayout;
  edtAgronomo = new QLineEdit(pnlCentro);
  edtAgronomo->setObjectName(QStringLiteral("edtAgronomo"));
  lblArt = new QLabel(pnlCentro);
  lblArt->setObjectName(QStringLiteral("lblArt"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), pnlCentro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  topo->addWidget(new QLabel(QString::fromUtf8("Agrônomo (*):"), pnlCentro));
  topo->addWidget(edtAgronomo);
  topo->addWidget(lblArt, 1);
  topo->addWidget(btnAplicar);
  layout->addLayout(topo);
  panLinha = new QWidget(pnlCentro);
  panLinha->setObjectName(QStringLiteral("panLinha"));
  auto* form = new QFormLayout(panLinha);
  auto campo = [&](const char* nome) {
    auto* e = new QLineEdit(panLinha);
    e->setObjectName(QLatin1String(nome));
    return e;
  };
  edtCultura = campo("edtCultura");
  edtDiagnostico = campo("edtDiagnostico");
  edtArea = campo("edtArea");
  edtVolArea = campo("edtVolArea");
  edtDosagem = campo("edtDosagem");
  edtVolDosagem = campo("edtVolDosagem");
  edtDosagemPor = campo("edtDosagemPor");
  edtAplicacao = campo("edtAplicacao");
  edtIntervalo = campo("edtIntervalo");
  edtCarencia = campo("edtCarencia");
  for (QLineEdit* e : {edtVolArea, edtVolDosagem}) e->setMaxLength(2);
  auto dupla = [&](QLineEdit* valor, QLineEdit* unidade) {
    auto* l = new QHBoxLayout;
    l->addWidget(valor, 1);
    l->addWidget(unidade);
    unidade->setMaximumWidth(48);
    return l;
  };
  form->addRow(QStringLiteral("Cultura (*):"), edtCultura);
  form->addRow(QString::fromUtf8("Diagnóstico (*):"), edtDiagnostico);
  form->addRow(QString::fromUtf8("Área Tratada:"), dupla(edtArea, edtVolArea));
  form->addRow(QStringLiteral("Dosagem:"), dupla(edtDosagem, edtVolDosagem));
  form->addRow(QStringLiteral("Por (Hectare):"), edtDosagemPor);
  form->addRow(QString::fromUtf8("Qtd.Aplicações:"), edtAplicacao);
  form->addRow(QStringLiteral("Intervalos (Dias):"), edtIntervalo);
  form->addRow(QString::fromUtf8("Carência (Dias):"), edtCarencia);
  lblQtdAdquirir = new QLabel(panLinha);
  lblQtdAdquirir->setObjectName(QStringLiteral("lblQtdAdquirir"));
  form->addRow(QStringLiteral("Qtd. a Adquirir:"), lblQtdAdquirir);
  layout->addWidget(panLinha, 1);
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  resize(460, 420);
  FormCreate();
}

void TfrmDadosArt::Prepara(qint64 nuNota, int sequencia, int codProd, double qtdAdquirir, const QString& volAdquirir,
                           const QString& primeiro) {
  nuNota_ = nuNota;
  sequencia_ = sequencia;
  codProd_ = codProd;
  qtdAdquirir_ = qtdAdquirir;
  volAdquirir_ = volAdquirir;
  primeiro_ = primeiro;
  nuArt_ = 0;
  seqArt_ = 0;
  lblQtdAdquirir->setText(os::FormatFloat(QStringLiteral("#,##0.000"), qtdAdquirir) + QLatin1Char(' ') + volAdquirir);
  // The product's own defaults.
  const QList<QVariantMap> pro = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT DOSAGEM, VOLDOSAGEM, DOSAGEMPOR, APLICACAO, INTERVALO, CARENCIA FROM TGFPRO"
                     " WHERE CODPROD = :CODPROD"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
  if (!pro.isEmpty()) {
    const QVariantMap& p = pro.first();
    edtDosagem->setText(os::FloatToStr(conv::Numero(p, "DOSAGEM")));
    edtVolDosagem->setText(conv::Texto(p, "VOLDOSAGEM"));
    edtDosagemPor->setText(os::FloatToStr(conv::Numero(p, "DOSAGEMPOR")));
    edtAplicacao->setText(conv::Texto(p, "APLICACAO"));
    edtIntervalo->setText(conv::Texto(p, "INTERVALO"));
    edtCarencia->setText(conv::Texto(p, "CARENCIA"));
  }
  // The agronomist of the note's lines is proposed.
  const QVariant agronomo = dm_.dba.SelectValue(
      QStringLiteral("SELECT DISTINCT ART.AGRONOMO FROM TGAARTS ARTS, TGAART ART WHERE ARTS.NUNOTA = :NUNOTA"
                     " AND ARTS.NUART = ART.NUART"),
      conv::Nota(nuNota));
  edtAgronomo->setText(agronomo.isValid() && !agronomo.isNull() ? agronomo.toString() : QString());
  edtAgronomo->setReadOnly(false);
  btnAplicar->setEnabled(true);
  panLinha->setEnabled(false);
}

int TfrmDadosArt::Executa(qint64 nuNota, int sequencia, int codProd, double qtdAdquirir, const QString& volAdquirir,
                          const QString& primeiro) {
  Prepara(nuNota, sequencia, codProd, qtdAdquirir, volAdquirir, primeiro);
  return ExecutaModal(*this);
}

int TfrmDadosArt::Agronomo() const {
  bool ok = false;
  const int codParc = edtAgronomo->text().trimmed().toInt(&ok);
  if (!ok || dm_.dba
                 .SelectValue(QStringLiteral("SELECT CODPARC FROM TGFPAR WHERE CODPARC = :CODPARC AND AGRONOMO = 'S'"),
                              {{QStringLiteral("CODPARC"), conv::Int(codParc)}})
                 .isNull())
    throw Exception(QString::fromUtf8("Agrônomo inválido."));
  return codParc;
}

bool TfrmDadosArt::UnidadeValida(const QString& vol) const {
  return !vol.trimmed().isEmpty() &&
         !dm_.dba
              .SelectValue(QStringLiteral("SELECT CODVOL FROM TGFVOL WHERE CODVOL = :CODVOL"),
                           {{QStringLiteral("CODVOL"), conv::Txt(vol.trimmed())}})
              .isNull();
}

void TfrmDadosArt::btnAplicarClick() {
  Agronomo();
  edtAgronomo->setReadOnly(true);
  edtAgronomo->setStyleSheet(QStringLiteral("background: lightgray;"));
  btnAplicar->setEnabled(false);
  panLinha->setEnabled(true);
  edtCultura->setFocus();
}

void TfrmDadosArt::btnOKClick() {
  const int agronomo = Agronomo();
  bool ok = false;
  const int cultura = edtCultura->text().trimmed().toInt(&ok);
  if (!ok || dm_.dba
                 .SelectValue(QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE CODPROD = :CODPROD AND CULTURA IS NOT NULL"),
                              {{QStringLiteral("CODPROD"), conv::Int(cultura)}})
                 .isNull())
    throw Exception(QStringLiteral("Cultura inválida."));
  const int nuDig = edtDiagnostico->text().trimmed().toInt(&ok);
  if (!ok || dm_.dba
                 .SelectValue(QStringLiteral("SELECT DIG.NUDIG FROM TGADIG DIG, TGADPR DPR WHERE DIG.NUDIG = :NUDIG"
                                             " AND DIG.TIPO = 'D' AND DPR.NUDIG = DIG.NUDIG AND DPR.CODPROD = :CODPROD"),
                              {{QStringLiteral("NUDIG"), conv::Int(nuDig)}, {QStringLiteral("CODPROD"), conv::Int(codProd_)}})
                 .isNull())
    throw Exception(QString::fromUtf8("Diagnóstico inválido."));
  const double area = fda::Numero(edtArea);
  QString volArea = edtVolArea->text().trimmed();
  if (area > 0 && !UnidadeValida(volArea))
    throw Exception(QString::fromUtf8("Defina uma unidade válida para a área tratada."));
  if (area <= 0) volArea = QStringLiteral("0");
  const double dosagem = fda::Numero(edtDosagem);
  QString volDosagem = edtVolDosagem->text().trimmed();
  if (dosagem > 0 && !UnidadeValida(volDosagem))
    throw Exception(QString::fromUtf8("Defina uma unidade válida para a dosagem."));
  if (dosagem <= 0) volDosagem = QStringLiteral("0");
  // The ART and its sequence under the ART's lock, with the line.
  db::Transaction t(dm_.dba);
  qint64 nuArt = 0;
  int seqArt = 0;
  TfilRecAgron::NumeraArt(dm_, agronomo, nuArt, seqArt);
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGAARTS (NUART, SEQART, NUNOTA, SEQUENCIA, PRIMEIRO, CODCULTURA, NUDIG, AREATRATADA,"
                     " VOLAREATRATADA, DOSAGEM, VOLDOSAGEM, DOSAGEMPOR, APLICACAO, INTERVALO, CARENCIA, QTDADQUIRIR,"
                     " VOLQTDADQUIRIR, DTEMISSAO, TIPO) VALUES (:NUART, :SEQART, :NUNOTA, :SEQUENCIA, :PRIMEIRO,"
                     " :CODCULTURA, :NUDIG, :AREA, :VOLAREA, :DOSAGEM, :VOLDOSAGEM, :DOSAGEMPOR, :APLICACAO,"
                     " :INTERVALO, :CARENCIA, :QTD, :VOLQTD, :DTEMISSAO, 'D')"),
      {{QStringLiteral("NUART"), conv::Int(nuArt)},
       {QStringLiteral("SEQART"), conv::Int(seqArt)},
       {QStringLiteral("NUNOTA"), conv::Int(nuNota_)},
       {QStringLiteral("SEQUENCIA"), conv::Int(sequencia_)},
       {QStringLiteral("PRIMEIRO"), conv::Txt(primeiro_)},
       {QStringLiteral("CODCULTURA"), conv::Int(cultura)},
       {QStringLiteral("NUDIG"), conv::Int(nuDig)},
       {QStringLiteral("AREA"), conv::Num(area)},
       {QStringLiteral("VOLAREA"), conv::Txt(volArea)},
       {QStringLiteral("DOSAGEM"), conv::Num(dosagem)},
       {QStringLiteral("VOLDOSAGEM"), conv::Txt(volDosagem)},
       {QStringLiteral("DOSAGEMPOR"), conv::Num(fda::Numero(edtDosagemPor))},
       {QStringLiteral("APLICACAO"), conv::Txt(edtAplicacao->text().trimmed())},
       {QStringLiteral("INTERVALO"), conv::Txt(edtIntervalo->text().trimmed())},
       {QStringLiteral("CARENCIA"), conv::Txt(edtCarencia->text().trimmed())},
       {QStringLiteral("QTD"), conv::Num(qtdAdquirir_)},
       {QStringLiteral("VOLQTD"), conv::Txt(volAdquirir_)},
       {QStringLiteral("DTEMISSAO"), conv::Dia(dm_.DataServidor())}});
  t.Commit();
  nuArt_ = nuArt;
  seqArt_ = seqArt;
  lblArt->setText(QStringLiteral("ART %1 / %2").arg(nuArt).arg(seqArt));
  accept();
}

void RegistraDadosArt() {
  ui::RegistraClasse(QStringLiteral("TfrmDadosArt"), [](QWidget* parent) -> QWidget* {
    return new TfrmDadosArt(DmTSI(), parent);
  });
}
