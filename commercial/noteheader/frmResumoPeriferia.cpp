// Header commands that exchange the note with outside files, windows and
// devices: the NF-e XML check file, the supplier XML import, the EDI files,
// the laudo and weighing windows, the attachments, and the authorisation
// of the note by the fingerprint of its employee.
#include <QAction>
#include <QCryptographicHash>
#include <QMenu>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/exportaTexto.h"
#include "base/frmAnexos.h"
#include "base/servicos/ImportaParaNota.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmLaudo.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmPesagem.h"
#include "commercial/noteheader/frmResumo.h"

#include <QPointer>
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/devices/LeitorDigital.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "base/TovQuery.h"

namespace {
namespace frmResumoPeriferia {

const char kConfirmeCabecalho[] = "Confirme ou cancele as informações do cabeçalho primeiro.";

}  // namespace frmResumoPeriferia
}  // namespace

namespace frp = frmResumoPeriferia;

void TfrmResumo::LigaComandosPeriferia() {
  const struct {
    const char* legenda;
    void (TfrmResumo::*comando)();
  } comandos[] = {
      {"Gerar XML da NF-e em arquivo para conferência", &TfrmResumo::mnuGerarXMLdaNFeClick},
      {"Importar XML de Nota Fiscal Eletrônica...", &TfrmResumo::popImportarXMLClick},
      {"Gerar EDI...", &TfrmResumo::popGerarEDIClick},
      {"Laudo...", &TfrmResumo::popLaudoClick},
      {"Pesagem...", &TfrmResumo::mnuPesagemClick},
      {"Anexos...", &TfrmResumo::popAnexosClick},
  };
  for (const auto& c : comandos) {
    const QString legenda = QString::fromUtf8(c.legenda);
    QAction* a = Entrada(legenda);
    if (!a && popResumo)
      for (QAction* e : popResumo->actions())
        if (QString(e->text()).remove(QLatin1Char('&')) == legenda) a = e;
    if (!a || a->property("dvPeriferia").toBool()) continue;
    a->setProperty("dvPeriferia", true);
    const auto comando = c.comando;
    connect(a, &QAction::triggered, this, [this, comando] { Protegido([this, comando] { (this->*comando)(); }); });
  }
  // An authorisation belongs to the note it was given for: once that note
  // is stored, or its changes are cancelled, nothing of it remains.
  // The header's dataset may belong to its host and outlive this header:
  // the events then leave the authorisation of a header that is gone alone.
  if (queTGFCAB) {
    const QPointer<TfrmResumo> eu(this);
    const db::DataSetEvent depoisGravar = queTGFCAB->AfterPost;
    queTGFCAB->AfterPost = [eu, depoisGravar](db::DataSet& d) {
      if (depoisGravar) depoisGravar(d);
      if (!eu) return;
      eu->TextoAutDigital.clear();
      eu->AutDigitalNota = -1;
    };
    const db::DataSetEvent antesCancelar = queTGFCAB->BeforeCancel;
    queTGFCAB->BeforeCancel = [eu, antesCancelar](db::DataSet& d) {
      if (antesCancelar) antesCancelar(d);
      if (!eu) return;
      eu->TextoAutDigital.clear();
      eu->AutDigitalNota = -1;
    };
  }
}

void TfrmResumo::mnuGerarXMLdaNFeClick() {
  const qint64 nuNota = NuNota();
  TDmTSI* dm = Dm();
  if (dm && !dmNFE) dm->CriaDmNFE();
  if (!dmNFE || nuNota <= 0 || !dmNFE->UsaNFe(nuNota)) {
    // The reason follows on its own line.
    const QString motivo = dmNFE && nuNota > 0 ? dmNFE->MotivoSemNFe(nuNota)
                           : nuNota <= 0       ? QStringLiteral("A nota ainda não foi gravada.")
                                               : QString();
    throw Exception(QString::fromUtf8("Gerar XML da Nota NF-e em Arquivo não pode ser usado por essa nota.") +
                    (motivo.isEmpty() ? QString() : QStringLiteral("\n") + motivo));
  }
  dmNFE->GeraXMLNotaArquivo(nuNota);
}

void TfrmResumo::popImportarXMLClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  // 1.
  if (conv::Texto(cab, "STATUSNOTA") == QLatin1String("L"))
    throw Exception(QString::fromUtf8("Importador de XML de NFe não atua sobre nota confirmada."));
  if (conv::Inteiro(cab, "CODTIPOPER") == 0) throw Exception(QStringLiteral("TOP deve estar preenchida."));
  const QString calcIcms = CampoTOP(QStringLiteral("CALCICMS"));
  if (calcIcms == QLatin1String("G"))
    throw Exception(QString::fromUtf8(
        "Importador de XML de NFe não atua sobre TOP configurada para calc.imposto na confirmação."));
  if (calcIcms == QLatin1String("C"))
    throw Exception(QString::fromUtf8(
        "Importador de XML de NFe não atua sobre TOP configurada para calc.imposto do tipo \"Calcula e Não Digita\"."));
  // 2.
  if (!conv::EmEdicao(cab)) cab.Edit();
  RegistroImportaParaNota::Instancia().ImportaParaNota(cab, ItensProdutos, ItensServicos, this);
}

void TfrmResumo::popGerarEDIClick() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  if (ui::MessageDlg(QStringLiteral("Confirma a geração de EDI ?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    return;
  // The files go under the EDI root of the settings (TdmIntercambio).
  TdmIntercambio intercambio(*dm);
  intercambio.GeraEDINota(nuNota);
}

void TfrmResumo::popLaudoClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active() || cab.IsEmpty()) return;
  if (conv::EmEdicao(cab)) throw Exception(QString::fromUtf8(frp::kConfirmeCabecalho));
  if (conv::InteiroOpcional(cab, "NUREM") != 0)
    throw Exception(QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  const std::unique_ptr<TfrmLaudo> laudo = RegistroFrmLaudo::Nova();
  if (!laudo->CarregaNota(NuNota()))
    throw Exception(QString::fromUtf8("Não existem produtos configurados p/informar Laudo."));
  laudo->Exibe(this);
}

void TfrmResumo::mnuPesagemClick() {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  VerificaAlteracaoPermitida();
  TfrmPesagem& pesagem = RegistroFrmPesagem::Instancia();
  pesagem.CarregaNota(NuNota(), QString(Letra()));
  if (pesagem.Exibe(this) != ui::mrOk) return;
  ReabreCabecalho();
  if (btnConfirmar) btnConfirmar->setEnabled(conv::Texto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L"));
}

void TfrmResumo::popAnexosClick() {
  if (NuNota() <= 0) return;
  TfrmAnexos anexos(this);
  anexos.AbreAnexos(NuNota(), QStringLiteral("N"), 0);
  anexos.exec();
}

// ---- fingerprint authorisation ----------------------------------------------------------------

QString TfrmResumo::ReferenciaDigital(qint64 codEmp, qint64 codFunc, const QDateTime& momento,
                                      const QString& registro) {
  const QByteArray resumo = QCryptographicHash::hash(registro.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("EMP=%1;FUNC=%2;DH=%3;SHA256=%4")
      .arg(codEmp)
      .arg(codFunc)
      .arg(momento.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), QString::fromLatin1(resumo));
}

namespace {
namespace frmResumoPeriferia {
// The employee's registered fingerprint for the identification under way,
// and the employee's keys.
struct TDigitalFuncionario {
  qint64 codEmp = 0, codFunc = 0;
  QString registro;
};
TDigitalFuncionario& DigitalCarregada() {
  static TDigitalFuncionario d;
  return d;
}
}  // namespace frmResumoPeriferia
}  // namespace

void TfrmResumo::btnAutDigitalClick() {
  db::DataSet& cab = *queTGFCAB;
  if (!cab.Active()) return;
  // 1.
  if (conv::NuloOpcional(cab, "CODFUNC")) throw Exception(QStringLiteral("Por Favor, escolha o funcionário primeiro"));
  // 2. and 3.
  CarregaDigitaisFuncionario();
  if (frp::DigitalCarregada().registro.isEmpty()) return;
  if (!conv::EmEdicao(cab)) cab.Edit();
  // 4. and 5.
  AutorizadoDigital = IdentificaDigital();
}

void TfrmResumo::CarregaDigitaisFuncionario() {
  TDmTSI* dm = Dm();
  frp::TDigitalFuncionario& d = frp::DigitalCarregada();
  d = {};
  if (!dm) return;
  db::DataSet& cab = *queTGFCAB;
  const qint64 codEmpFunc = conv::InteiroOpcional(cab, "CODEMPFUNC");
  const qint64 codEmp = codEmpFunc != 0 ? codEmpFunc : conv::Inteiro(cab, "CODEMP");
  const qint64 codFunc = conv::Inteiro(cab, "CODFUNC");
  const QList<QVariantMap> digitais = conv::Linhas(
      dm->dba, QStringLiteral("SELECT DIGITAL01, PODEREQ FROM TFPDIG WHERE CODEMP = :CODEMP AND CODFUNC = :CODFUNC"),
      {{QStringLiteral("CODEMP"), conv::Int(codEmp)}, {QStringLiteral("CODFUNC"), conv::Int(codFunc)}});
  if (digitais.isEmpty()) {
    ui::ShowMessage(QString::fromUtf8(
        "Este funcionário não tem digitais cadastradas.\r\nO Processo de Indentificação Não pode Continuar!"));
    return;
  }
  if (conv::Texto(digitais.first(), "PODEREQ") != QLatin1String("S")) {
    TextoAutDigital.clear();
    AutDigitalNota = -1;
    ui::ShowMessage(QString::fromUtf8("Este Funcionário não pode fazer liberações!"));
    return;
  }
  // Only the first registered finger takes part.
  d = {codEmp, codFunc, conv::TextoBruto(digitais.first(), "DIGITAL01")};
}

bool TfrmResumo::IdentificaDigital() {
  const frp::TDigitalFuncionario d = frp::DigitalCarregada();
  // 1.
  try {
    // The reader made when the button was set up, or one made now; it is
    // opened for every identification.
    if (!LeitorDigital && dispositivos::TemLeitorDigital()) LeitorDigital = dispositivos::FabricaLeitorDigital()();
    if (!LeitorDigital) throw Exception(QString());
    LeitorDigital->Abre();
  } catch (const std::exception&) {
    ui::ShowMessage(QString::fromUtf8(
        "Verifique se o dispositivo está conectado corretamente,\r\nLimpe o visor do dispositivo e tente novamente!"));
    return false;
  }
  // 2.
  QString capturada;
  try {
    capturada = LeitorDigital->Captura();
  } catch (const std::exception&) {
    capturada.clear();
  }
  if (capturada.isEmpty()) {
    ui::ShowMessage(QString::fromUtf8(
        "Verifique se o equipamento está funcionando, verifique a porta e cabos.\r\n"
        "Verifique se o vidro do leitor não está sujo ou engordurado,\r\n"
        "ou se o dedo não está machucado ou danificado."));
    return false;
  }
  // 3. and 4.
  int achada = -1;
  try {
    achada = LeitorDigital->Identifica(capturada, {d.registro});
  } catch (const std::exception&) {
    TextoAutDigital.clear();
    AutDigitalNota = -1;
    ui::ShowMessage(QString::fromUtf8(
        "Por favor, limpe o vidro do leitor, verifique se o funcionário da nota é quem está autorizando\r\n"
        "e tente com outros dedos cadastrados."));
    return false;
  }
  // 5. The note keeps a reference to the match, never the record itself.
  if (achada < 0) return false;
  TDmTSI* dm = Dm();
  const QDateTime momento = os::ToQDateTime(dm ? dm->DataHoraServidor() : os::Now());
  TextoAutDigital = ReferenciaDigital(d.codEmp, d.codFunc, momento, d.registro);
  AutDigitalNota = NuNota();
  return true;
}
