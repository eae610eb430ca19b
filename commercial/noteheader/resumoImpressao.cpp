/*
 * Prints a note and its related documents at the request of the header window. A command reads the
 * note from the window's header dataset and the TOP's fields, returns quietly when there is
 * nothing to work on, and throws a message for the user when a rule forbids the print. For the
 * note and its e-mail the numbering engine is first placed with LocalizaNumeracao, then asked for
 * the model, which goes to ImprimirNota after IniciaFuncoesImpressao. The expedition document
 * takes its model from the company instead, and the bank slips go through the window or the slip
 * functions.
 */
#include "commercial/noteheader/resumoImpressao.h"

#include <QAction>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dmRelDoc.h"
#include "base/servicos/IDmNFE.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmSenhaConferente.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/notes/confirmacaoNota.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"
#include "print/modeloExpedicao.h"

namespace frmresumocomandos {
bool AutorizaGerenteEstoque(TDmTSI& dm);
}

// The special right is tested first, so a user who holds it does not go through the stock
// manager's authorisation. Without that right and without a data module the answer is no.
bool TResumoImpressao::PodeImprimirNota() {
  TDmTSI* dm = j_.Dm();
  return j_.PodeEspeciais() || (dm && frmresumocomandos::AutorizaGerenteEstoque(*dm));
}

void TResumoImpressao::LeImpressaoCentral() {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  const QVariant v = dm->dba.SelectValue(QStringLiteral("SELECT IMPNFCENTRAL FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                         {{QStringLiteral("CODUSU"), db::BoundValue{dm->CodUsuLogado}}});
  // Just "N" forbids: a user whose field is null or blank keeps the command.
  imprimeNaCentral_ = v.toString() != QLatin1String("N");
  // The letters C, D, E and V count as fiscal notes. This method can switch the entry off but does
  // not switch it on again.
  const bool notaFiscal = QStringLiteral("CDEV").contains(j_.Letra());
  if (QAction* a = j_.Entrada(QStringLiteral("Imprimir nota...")))
    if (notaFiscal && !imprimeNaCentral_) a->setEnabled(false);
}

// A refused right or an exception leaves before the last Confirma, so that call is reached after
// one of the two print paths has run. Keep it behind both.
void TResumoImpressao::ImprimeNota() {
  // 1. and 2. Only a confirmed note the TOP lets print.
  TDmTSI* dm = j_.Dm();
  if (!dm || j_.CabecalhoVazio()) return;
  db::DataSet& cab = *j_.queTGFCAB;
  const qint64 nuNota = j_.NuNota();
  if (resumo::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
    throw Exception(QStringLiteral("Confirme a nota antes de imprimir."));
  if (j_.CampoTOP(QStringLiteral("EMITENOTA")) == QLatin1String("P"))
    throw Exception(QStringLiteral("TOP proíbe impressão de Nota/Pedido."));
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor) return;
  // 4. A note without number whose TOP numbers it at printing: the engine
  // numbers and prints it.
  if (resumo::Int(cab, "NUMNOTA") == 0 &&
      (!j_.Familias().LadoCompra || j_.CampoTOP(QStringLiteral("NUMSOMAUT")) == QLatin1String("S"))) {
    // Outside the purchase side a zero NUMNOTA is enough to come here. On the purchase side
    // NUMSOMAUT must also be "S"; with another value the unnumbered note takes the other branch
    // and its right check.
    confirmacaoNota::Confirma(*motor, {.NuNota = nuNota, .Imprimir = true, .StatusVisto = QStringLiteral("L")});
  } else {
    // 5. and 6. A reprint needs the special right or a stock manager;
    // without it nothing is printed and the note is left as it is.
    if (!PodeImprimirNota()) return;
    // ImpressoraNota and TipoImpressora take no arguments and answer from the engine's state, so
    // the engine has to be placed on this TOP, series, company and document model before they are
    // asked.
    motor->LocalizaNumeracao(j_.CampoTOP(QStringLiteral("BASENUMERACAO")), j_.CampoTOP(QStringLiteral("TIPONUMERACAO")),
                             QString::number(resumo::Int(cab, "CODTIPOPER")), resumo::Texto(cab, "SERIENOTA"),
                             static_cast<int>(resumo::Int(cab, "CODEMP")),
                             j_.CampoTOP(QStringLiteral("CODMODDOC")).toInt(), true);
    // The module must be created before dmNFE is tested. While that pointer is null, or when the
    // note does not use NFe, the note is printed through its model.
    dm->CriaDmNFE();
    if (dmNFE && dmNFE->UsaNFe(nuNota)) {
      if (resumo::Texto(cab, "STATUSNFE") == QLatin1String("D"))
        throw Exception(QStringLiteral("Nota DENEGADA não pode ser impressa."));
      dmNFE->ImprimeDANFE(nuNota);
    } else {
      // With REGIMPPED on, the print is registered before it is sent. The second argument is true
      // when BASENUMERACAO is "A" and NUMCOO is filled: "A" with NUMCOO 0 passes false.
      if (j_.LeParamLogico(QStringLiteral("REGIMPPED")))
        dm->RegistraImpressaoPedido(nuNota, j_.CampoTOP(QStringLiteral("BASENUMERACAO")) == QLatin1String("A") &&
                                                resumo::Int(cab, "NUMCOO") != 0);
      QString modelo;
      motor->ModeloNota(nuNota, modelo);
      IniciaFuncoesImpressao();
      ImprimirNota(modelo, motor->ImpressoraNota(), nuNota, motor->TipoImpressora(), false, false, -1);
    }
  }
  // 7. Something was printed: the engine confirms the note again keeping
  // its number, and the header shows the note as it is now.
  confirmacaoNota::Confirma(*motor, {.NuNota = nuNota, .ManterNumero = true, .StatusVisto = QStringLiteral("L")});
  j_.ReabreCabecalho();
}

// The slips need the consent of both the TOP and the negotiation type: a "P" in either EMITEBOLETA
// stops them. The right is asked last, so no manager is called for a note that the other rules
// refuse anyway.
void TResumoImpressao::ImprimeDuplicata() {
  if (j_.CabecalhoVazio()) return;
  db::DataSet& cab = *j_.queTGFCAB;
  if (resumo::Texto(cab, "STATUSNOTA") != QLatin1String("L"))
    throw Exception(QStringLiteral("Confirme a nota antes de imprimir."));
  // A blank or non-numeric ATUALFIN converts to 0 and is refused as well; a value other than 0
  // passes, negative ones included.
  if (j_.CampoTOP(QStringLiteral("ATUALFIN")).toInt() == 0)
    throw Exception(QStringLiteral("TOP não atualiza financeiro."));
  if (j_.CampoTOP(QStringLiteral("EMITEBOLETA")) == QLatin1String("P"))
    throw Exception(QStringLiteral("TOP proíbe impressão de Boleta/Duplicata."));
  if (j_.CampoTipoNegociacao(QStringLiteral("EMITEBOLETA")).toString().trimmed() == QLatin1String("P"))
    throw Exception(QStringLiteral("Tipo de Negociação proíbe impressão de Boleta/Duplicata."));
  if (!PodeImprimirNota()) return;
  j_.ImprimeBoletos();
}

void TResumoImpressao::ReimprimeBoleta() {
  TDmTSI* dm = j_.Dm();
  const qint64 nuNota = j_.NuNota();
  if (!dm || nuNota <= 0) return;
  // Each title becomes a pair of its trimmed bank number and its account, CODCTABCOINT. The
  // query's order puts titles with the same number next to each other before they are grouped.
  QList<QPair<QString, int>> titulos;
  for (const QVariantMap& l : conv::Linhas(
           dm->dba,
           QStringLiteral("SELECT NOSSONUM, CODCTABCOINT FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NOSSONUM IS NOT "
                          "NULL ORDER BY NOSSONUM"),
           conv::Nota(nuNota)))
    titulos << qMakePair(l.value(QStringLiteral("NOSSONUM")).toString().trimmed(),
                         static_cast<int>(conv::Inteiro(l, "CODCTABCOINT")));
  if (titulos.isEmpty())
    throw Exception(QStringLiteral(
        "Não é possivel a reimpressão do Boleto. Campo Nosso Numero no Financeiro da Nota não está preenchido."));
  IniciaFuncoesImpressao();
  // Printing goes by group and not by title, so titles that share one slip do not print it once
  // each.
  for (const auto& b : BoletosAgrupadosResumo(titulos))
    FuncoesImpressao().ImprimirBoletoNossoNumero(b.first, b.second, QString());
}

void TResumoImpressao::EnviaEmail() {
  TDmTSI* dm = j_.Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!dm || !motor || j_.CabecalhoVazio()) return;
  db::DataSet& cab = *j_.queTGFCAB;
  // The note leaves the company: the same right as printing it.
  if (!PodeImprimirNota()) return;
  // The engine is placed on the note's numbering here too, because ModeloNota and TipoImpressora
  // are asked of it below.
  motor->LocalizaNumeracao(j_.CampoTOP(QStringLiteral("BASENUMERACAO")), j_.CampoTOP(QStringLiteral("TIPONUMERACAO")),
                           QString::number(resumo::Int(cab, "CODTIPOPER")), resumo::Texto(cab, "SERIENOTA"),
                           static_cast<int>(resumo::Int(cab, "CODEMP")),
                           j_.CampoTOP(QStringLiteral("CODMODDOC")).toInt(), true);
  QString modelo;
  motor->ModeloNota(j_.NuNota(), modelo);
  IniciaFuncoesImpressao();
  // "EMAIL" stands where a printer name would go, and the fifth argument is true, unlike in the
  // print commands. The note is not confirmed again afterwards and the header is not reopened.
  ImprimirNota(modelo, QStringLiteral("EMAIL"), j_.NuNota(), motor->TipoImpressora(), true, false, -1);
}

void TResumoImpressao::ImprimeRelatorios() {
  TDmTSI* dm = j_.Dm();
  if (!dm || j_.NuNota() <= 0 || resumo::Editando(*j_.queTGFCAB)) return;
  QList<int> codigos;
  // Blank and non-numeric parts are dropped without a message: "12, x,,7" gives the codes 12 and
  // 7. When no code is left, nothing is printed.
  for (const QString& parte : j_.Param().CodsDocOs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int codigo = parte.trimmed().toInt(&ok);
    if (ok) codigos << codigo;
  }
  if (codigos.isEmpty()) return;
  TdmFreeReport formatador(*dm);
  formatador.ImprimeDocumentos(codigos, static_cast<int>(j_.NuNota()), QStringLiteral("FOLRELDOC"), 0, false);
}

void TResumoImpressao::ImprimeExpedicaoMenu() {
  // 1. The tax conference of the products tab.
  if (j_.ItensProdutos) j_.ItensProdutos->VerificaConferenciaImpostos();
  TDmTSI* dm = j_.Dm();
  const qint64 nuNota = j_.NuNota();
  if (!dm || nuNota <= 0) return;
  // 2. and 4. The expedition button is off while the command runs, and
  // back on whatever happens.
  QPushButton* botao = j_.btnExpedicao;
  // The destructor runs on every way out, the early returns and the exceptions below included, so
  // a cancelled password or question cannot leave the button off.
  struct Reativa {
    QPushButton* b;
    ~Reativa() {
      if (b) b->setEnabled(true);
    }
  } reativa{botao};
  if (botao) botao->setEnabled(false);
  // 3. A checker's password, and a second print only when confirmed.
  if (j_.Param().ExpedSenha) {
    // Earlier prints are recognised by occurrences of this note whose text begins with the phrase;
    // the % accepts whatever follows it. This command just reads those rows.
    const qint64 anteriores =
        dm->dba
            .SelectValue(
                QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = :NUNOTA AND OCORRENCIAS LIKE :TEXTO"),
                {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                 {QStringLiteral("TEXTO"), db::BoundValue{QStringLiteral("IMPRESSÃO DE EXPEDIÇÃO%")}}})
            .toLongLong();
    if (anteriores > 0 && ui::MessageDlg(QStringLiteral("Já foi impresso anteriormente !\nImprimir novamente?"),
                                         ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
    // Asked after the reprint question, so a user who declines the second print is not asked for a
    // password.
    if (!RegistroSenhaConferente::Instancia().ConfirmaExpedicao(nuNota))
      throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
  }
  // 5. Printed at once, or after the note's confirmation.
  if (j_.ParamCarga.ImpExpSemConf || (resumo::Int(*j_.queTGFCAB, "NUMNOTA") != 0 &&
                                      resumo::Texto(*j_.queTGFCAB, "STATUSNOTA") == QLatin1String("L"))) {
    // A confirmed status alone is not enough: without ImpExpSemConf, a note with status "L" and
    // NUMNOTA 0 still goes through the confirmation below.
    ImprimeExpedicao();
    return;
  }
  if (!botao)
    throw Exception(
        QStringLiteral("Para imprimir uma Expedição não confirmada, o parâmetro BOTAOEXPED deve estar ligado."));
  // The expedition button goes along as the sender, which tells this confirmation from one started
  // by btnConfirmar. The button stays disabled during the call, as Reativa acts when this method
  // ends.
  j_.btnConfirmaClick(botao);
}

void TResumoImpressao::ImprimeAdicional(QObject* sender) {
  // The TOP's additional note model. From the confirmation only a model
  // printed automatically; from the menu the special right, a TOP that lets
  // anyone print it, or a stock manager's authorisation.
  TDmTSI* dm = j_.Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = j_.NuNota();
  if (!dm || !motor || nuNota <= 0) return;
  // The sender's identity decides the route: the confirm button skips the authorisation below,
  // while another sender, or a null one, counts as the menu.
  const bool pelaConfirmacao = sender && sender == j_.btnConfirmar;
  if (!pelaConfirmacao && !j_.PodeEspeciais() && j_.CampoTOP(QStringLiteral("IMPNAOCONF")) != QLatin1String("S") &&
      !frmresumocomandos::AutorizaGerenteEstoque(*dm))
    return;
  QString impressora, caminho;
  int tipoImpressora = 0;
  bool automatico = false;
  motor->ModeloNotaAdicional(impressora, caminho, tipoImpressora, automatico,
                             static_cast<int>(resumo::Int(*j_.queTGFCAB, "CODTIPOPER")),
                             static_cast<int>(resumo::Int(*j_.queTGFCAB, "CODEMP")));
  // This test comes before the one for a missing path, so a confirmation whose TOP has no
  // automatic model goes on without a message. An automatic model with an empty path does throw,
  // even during the confirmation.
  if (pelaConfirmacao && !automatico) return;
  if (caminho.isEmpty()) throw Exception(QStringLiteral("Não existe modelo adicional para impressão."));
  IniciaFuncoesImpressao();
  ImprimirNota(caminho, impressora, nuNota, tipoImpressora, false, false, -1);
}

// Status, password and earlier prints are not looked at here; ImprimeExpedicaoMenu does that
// before calling.
void TResumoImpressao::ImprimeExpedicao() {
  // The company's expedition model prints the whole note to the model's
  // expedition printer.
  TDmTSI* dm = j_.Dm();
  const qint64 nuNota = j_.NuNota();
  if (!dm || nuNota <= 0) return;
  const TModeloExpedicao modelo = ModeloExpedicao(dm->dba, resumo::Int(*j_.queTGFCAB, "CODEMP"));
  IniciaFuncoesImpressao();
  ImprimirNota(modelo.Caminho, modelo.Impressora, nuNota, modelo.TipoImpressora, false, false, -1);
}

// The deletion stands in this file because the class is complete here. Deleting through a type
// that is merely declared would not run its destructor properly.
void TfrmResumo::TApagaParte::operator()(TResumoImpressao* p) const { delete p; }

// Created on first use and kept, so the value LeImpressaoCentral read is still there for later
// callers. Until it has run, ImprimeNaCentral answers true.
TResumoImpressao& TfrmResumo::Impressao() {
  if (!Impressao_) Impressao_.reset(new TResumoImpressao(*this));
  return *Impressao_;
}

void TfrmResumo::LeImpressaoCentral() { Impressao().LeImpressaoCentral(); }
