// The rules a note must pass before it is confirmed or while its header is
// edited. Each rule passes silently or raises its message; only the TOP
// change writes (the items' company, after the user said yes).
#include <cmath>

#include "base/DmTSI.h"
#include "base/servicos/dmPesagem.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

// The TOPSPDSEMPFAT list, loaded on first use and kept.
struct TdmNumeracaoMotor::EstadoValidacoes {
  bool listaCarregada = false;
  QStringList topsSPDSemFat;
};

namespace {

using ValBinds = QList<QPair<QString, db::BoundValue>>;

QString ValTxt(const char* s) { return QString::fromUtf8(s); }
db::BoundValue ValInt(qint64 v) { return {v, db::FieldType::Integer}; }
const QString kValCancelado = QString::fromUtf8("Cancelado a pedido do usuário.");

// The rows of a query as name -> value maps (upper-case names).
QList<QVariantMap> ValLinhas(TDmTSI& dm, const QString& sql, const ValBinds& binds) {
  return LinhasConsulta(dm, sql, binds);
}

// Loads the note and its TOP version; a header the engine is editing for
// that same note stays as it is (reloading would drop the edits).
void ValCarrega(TdmNumeracaoMotor& m, qint64 nuNota) {
  if (m.queTGFCAB->Active() && m.queTGFTOP->Active() && m.queTGFCAB->State() != db::DataSetState::Browse &&
      m.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota)
    return;
  m.CarregaNota(nuNota);
}

QString ValCab(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsString();
}
QString ValTop(TdmNumeracaoMotor& m, const char* campo) {
  db::Field* f = m.queTGFTOP->FindField(QLatin1String(campo));
  return f && !m.queTGFTOP->Eof() ? f->AsString() : QString();
}

QString ValAspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace

void TdmNumeracaoMotor::ValidaDeclaracaoImportacao(qint64 nuNota) {
  ValCarrega(*this, nuNota);
  if (ValTop(*this, "DIGINFIMPORTA") != QLatin1String("S")) return;
  const auto linhas =
      ValLinhas(Dm(),
                QStringLiteral("SELECT ITE.CODPROD FROM TGFITE ITE"
                               " JOIN TGFIDI IDI ON IDI.NUNOTA = ITE.NUNOTA AND IDI.SEQUENCIA = ITE.SEQUENCIA"
                               " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"
                               " AND NOT EXISTS (SELECT 1 FROM TGFIAD IAD WHERE IAD.NUNOTA = IDI.NUNOTA"
                               " AND IAD.SEQUENCIA = IDI.SEQUENCIA AND IAD.SEQDI = IDI.SEQDI)"
                               " ORDER BY ITE.SEQUENCIA, IDI.SEQDI"),
                {{QStringLiteral("NUNOTA"), ValInt(nuNota)}});
  if (linhas.isEmpty()) return;
  throw Exception(ValTxt("Declaração de Importação. Cód.Produto: ") + linhas.first().value("CODPROD").toString() +
                  QStringLiteral(".\n\rExiste ") + ValAspas(ValTxt("DECLARAÇÃO DE IMPORTAÇÃO - DI")) +
                  ValTxt(" sem informações de ") + ValAspas(ValTxt("ADIÇÕES - AD")) + QStringLiteral("."));
}

void TdmNumeracaoMotor::ValidaDescontosPromocionais(qint64 nuNota) {
  const ValBinds b{{QStringLiteral("NUNOTA"), ValInt(nuNota)}};
  auto misto = ValLinhas(Dm(),
                         QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA GROUP BY CODPROD"
                                        " HAVING SUM(CASE WHEN COALESCE(CODPROMO, 0) > 0 THEN 1 ELSE 0 END) > 0"
                                        " AND SUM(CASE WHEN COALESCE(CODPROMO, 0) = 0 THEN 1 ELSE 0 END) > 0"
                                        " ORDER BY CODPROD"),
                         b);
  if (!misto.isEmpty())
    throw Exception(ValTxt("Produto %1. Não pode estar na mesma nota com Descontos promocionais por Empresa/Local "
                           "diferentes.")
                        .arg(misto.first().value("CODPROD").toLongLong()));
  auto abaixo = ValLinhas(Dm(),
                          QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                         " AND COALESCE(CODPROMO, 0) > 0 AND COALESCE(VLRUNIT, 0) <> 0"
                                         " AND VLRUNIT < COALESCE(VLRPROMO, 0) ORDER BY SEQUENCIA"),
                          b);
  if (!abaixo.isEmpty())
    throw Exception(
        ValTxt("Produto %1. Não pode ter o preço menor que o preço de descontos promocionais por Empresa/Local.")
            .arg(abaixo.first().value("CODPROD").toLongLong()));
}

void TdmNumeracaoMotor::ValidaServicosNFSe(qint64 nuNota, int codProd) {
  if (!Dm().NotaEhNFSe(nuNota)) return;
  const QString m1 = ValTxt("Para NFS-e, o campo ") + ValAspas(ValTxt("Tipo de Serviço")) +
                     ValTxt(" do cadastro de \n\rserviços tem que ser diferente de vazio.");
  const QString m2 = ValTxt("Para NFS-e, todos os serviços devem ter a mesma informação no campo \n\r") +
                     ValAspas(ValTxt("Tipo de Serviço")) + ValTxt(" do cadastro de serviços.");
  // Service type of an item: the CODLST of its ISS row when present, else the
  // product's.
  const QString tipoItem = QStringLiteral(
      "COALESCE((SELECT MAX(DIN.CODLST) FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA"
      " AND DIN.SEQUENCIA = ITE.SEQUENCIA AND DIN.CODIMP = 4), PRO.CODLST)");
  if (codProd != 0) {
    const auto pro =
        ValLinhas(Dm(), QStringLiteral("SELECT CODLST FROM TGFPRO WHERE CODPROD = :CODPROD AND USOPROD = 'S'"),
                  {{QStringLiteral("CODPROD"), ValInt(codProd)}});
    if (pro.isEmpty() || pro.first().value("CODLST").isNull()) throw Exception(m1);
    const auto outros =
        ValLinhas(Dm(),
                  QStringLiteral("SELECT 1 FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                 " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S' AND ITE.CODPROD <> :CODPROD"
                                 " AND (%1 IS NULL OR %1 <> :CODLST)")
                      .arg(tipoItem),
                  {{QStringLiteral("NUNOTA"), ValInt(nuNota)},
                   {QStringLiteral("CODPROD"), ValInt(codProd)},
                   {QStringLiteral("CODLST"), ValInt(pro.first().value("CODLST").toLongLong())}});
    if (!outros.isEmpty()) throw Exception(m2);
    return;
  }
  const ValBinds b{{QStringLiteral("NUNOTA"), ValInt(nuNota)}};
  const auto semTipo = ValLinhas(Dm(),
                                 QStringLiteral("SELECT ITE.CODPROD FROM TGFITE ITE"
                                                " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                                " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S'"
                                                " AND PRO.CODLST IS NULL ORDER BY ITE.SEQUENCIA"),
                                 b);
  if (!semTipo.isEmpty())
    throw Exception(ValTxt("Serviço %1. ").arg(semTipo.first().value("CODPROD").toLongLong()) + m1);
  const QVariant tipos = Dm().dba.SelectValue(
      QStringLiteral("SELECT COUNT(DISTINCT %1) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S'")
          .arg(tipoItem),
      b);
  if (tipos.toInt() > 1) throw Exception(m2);
}

void TdmNumeracaoMotor::ValidaPesagem(qint64 nuNota) {
  ValCarrega(*this, nuNota);
  if (ValTop(*this, "PODEPESAGEM") != QLatin1String("S")) return;
  if (!RegistroDmPesagem::Instancia().NotaTemPesagem(nuNota))
    throw Exception(ValTxt("Confirmação não é permitida sem efetuar a pesagem."));
}

void TdmNumeracaoMotor::ValidaPrevisaoEntrega(qint64 nuNota) {
  ValCarrega(*this, nuNota);
  if (ValCab(*this, "TIPMOV") == QLatin1String("C") || ValTop(*this, "PROVISENTREGA") != QLatin1String("S")) return;
  const auto itens = ValLinhas(
      Dm(),
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG,"
                     " (SELECT SUM(DTP.QTD) FROM TGFDTP DTP WHERE DTP.NUNOTA = ITE.NUNOTA"
                     " AND DTP.SEQUENCIA = ITE.SEQUENCIA) AS QTDPREV"
                     " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND COALESCE(ITE.USOPROD, ' ') <> 'D' ORDER BY ITE.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), ValInt(nuNota)}});
  if (itens.isEmpty()) throw Exception(ValTxt("Não existe nenhum item para Pedido/Nota número %1").arg(nuNota));
  for (const auto& i : itens) {
    if (i.value("QTDPREV").isNull())
      throw Exception(ValTxt("A TOP exige previsão de entrega, mas o Produto %1  - %2 ( Sequência %3 ) não tem "
                             "previsão.")
                          .arg(i.value("CODPROD").toLongLong())
                          .arg(i.value("DESCRPROD").toString())
                          .arg(i.value("SEQUENCIA").toLongLong()));
    // Compared to the millionth: the sum of several provisions carries the
    // noise of binary fractions (3.3 + 6.7), while 9.999 against 10 differs.
    if (std::llround(i.value("QTDPREV").toDouble() * 1e6) != std::llround(i.value("QTDNEG").toDouble() * 1e6))
      throw Exception(ValTxt("A quantidade do item e a quantidade da previsão estão diferentes."));
  }
}

bool TdmNumeracaoMotor::TemOcorrencia(qint64 nuNota, int sequencia, const QString& referencia) {
  if (nuNota == 0) return false;
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                                         " AND REFERENCIA = :REF AND OCORRENCIAS IS NOT NULL"),
                          {{QStringLiteral("NUNOTA"), ValInt(nuNota)},
                           {QStringLiteral("SEQ"), ValInt(sequencia)},
                           {QStringLiteral("REF"), {referencia, db::FieldType::String}}})
             .toInt() > 0;
}

bool TdmNumeracaoMotor::ValidaFreteNegociado(qint64 nuNota, bool mostrar, bool gerarExcecao) {
  if (nuNota == 0) return true;
  ValCarrega(*this, nuNota);
  const double negoc = queTGFCAB->FieldByName(QStringLiteral("FRETEVLRNEGOC")).AsFloat();
  const double bruto = queTGFCAB->FieldByName(QStringLiteral("FRETEVLRBRUTO")).AsFloat();
  if (ValCab(*this, "TIPMOV") != QLatin1String("P") || Param.FreteDescMax == 0 || negoc <= 0 || bruto <= negoc)
    return true;
  if (TemOcorrencia(nuNota, 0, QStringLiteral("F"))) return true;
  if (mostrar) {
    const QString msg = ValTxt("Vlr Negoc. Frete não possui ocorrência registrada na tela de acompanhamento.");
    if (gerarExcecao) throw Exception(msg);
    ui::MessageDlg(msg, ui::MsgDlgType::Warning, ui::mbOK);
  }
  return false;
}

void TdmNumeracaoMotor::ValidaEmpresaItens(qint64 nuNota) {
  ValCarrega(*this, nuNota);
  if (ValCab(*this, "TIPMOV") != QLatin1String("P") || Dm().ChavesDV.RegraTabela != 9) return;
  if (!TOPListadaSPDSemFat(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()))) return;
  const int n =
      Dm().dba
          .SelectValue(
              QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODEMP = :CODEMP"),
              {{QStringLiteral("NUNOTA"), ValInt(nuNota)},
               {QStringLiteral("CODEMP"), ValInt(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger())}})
          .toInt();
  if (n == 0)
    throw Exception(
        ValTxt("A empresa da cabeçalho da nota não está presente nos itens na nota.\n"
               "Troque a empresa do cabeçalho ou a dos itens."));
}

bool TdmNumeracaoMotor::TOPListadaSPDSemFat(int codTipOper) {
  CarregarParamComerciais();
  if (!ParamComerciais.TemTOPSPdSemPFat) return false;
  if (!validacoes_) validacoes_ = std::make_shared<EstadoValidacoes>();
  if (!validacoes_->listaCarregada) {
    QString texto = Param.TopsPDSemPFat.isEmpty() ? ParamComerciais.TopSpdSemPFat : Param.TopsPDSemPFat;
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!l.trimmed().isEmpty()) validacoes_->topsSPDSemFat << l.trimmed();
    validacoes_->listaCarregada = true;
  }
  return validacoes_->topsSPDSemFat.contains(QString::number(codTipOper));
}

void TdmNumeracaoMotor::ValidaDataValidadeLotes(qint64 nuNota) {
  if (!Param.LoteDtVal) return;
  ValCarrega(*this, nuNota);
  const int atualiza = ValTop(*this, "ADIARATUALEST") == QLatin1String("S") ? 0 : 1;
  const int n =
      Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE"
                                      " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD AND PRO.TIPCONTEST = 'L'"
                                      " JOIN TGFEST EST ON EST.CODPROD = ITE.CODPROD AND EST.CODEMP = ITE.CODEMP"
                                      " AND EST.CODLOCAL = ITE.CODLOCALORIG AND EST.CONTROLE = ITE.CONTROLE"
                                      " WHERE ITE.NUNOTA = :NUNOTA AND ITE.ATUALESTOQUE = :ATUAL"
                                      " AND EST.DTVAL IS NULL"),
                       {{QStringLiteral("NUNOTA"), ValInt(nuNota)}, {QStringLiteral("ATUAL"), ValInt(atualiza)}})
          .toInt();
  if (n > 0) throw Exception(ValTxt("Falta informar Data de Validade em alguns produtos."));
}

void TdmNumeracaoMotor::ValidaItensNFe(qint64 nuNota) {
  if (!Dm().NotaEhNFe(nuNota)) return;
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                       {{QStringLiteral("NUNOTA"), ValInt(nuNota)}})
          .toInt() == 0)
    throw Exception(ValTxt("Nota NF-e tem que ter pelo menos um item."));
}

namespace {
// NOSSONUM values of the titles of the note's origin notes.
const char* kValNossoNumOrigem =
    "SELECT FIN.NOSSONUM FROM TGFFIN FIN WHERE FIN.NOSSONUM IS NOT NULL AND FIN.NUNOTA IN"
    " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)";
}  // namespace

bool TdmNumeracaoMotor::TemNotaOrigemAgrupBol(qint64 nuNota) {
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB WHERE CAB.AGRUPBOL = 'A' AND CAB.NUNOTA IN"
                                         " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)"),
                          {{QStringLiteral("NUNOTA"), ValInt(nuNota)}})
             .toInt() > 0;
}

void TdmNumeracaoMotor::ValidaDesagrupamentoBoletos(qint64 nuNota) {
  DesagruparBoletos = TemNotaOrigemAgrupBol(nuNota);
  if (!DesagruparBoletos) return;
  const int baixados =
      Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL AND NOSSONUM IN (") +
                           QLatin1String(kValNossoNumOrigem) + QStringLiteral(")"),
                       {{QStringLiteral("NUNOTA"), ValInt(nuNota)}})
          .toInt();
  if (baixados == 0) return;
  if (ui::MessageDlg(ValTxt("Não é possível desagrupar boletos ligado a nota de origem. Existem financeiros ligados a "
                            "boleto que já foram baixados. Continua ?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(kValCancelado);
  DesagruparBoletos = false;
}

void TdmNumeracaoMotor::DesagrupaBoletos(qint64 nuNota) {
  const ValBinds b{{QStringLiteral("NUNOTA"), ValInt(nuNota)}};
  const QString nossos = QStringLiteral("(") + QLatin1String(kValNossoNumOrigem) + QStringLiteral(")");
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = 'I' WHERE AGRUPBOL = 'A' AND NUNOTA IN"
                                  " (SELECT F.NUNOTA FROM TGFFIN F WHERE F.NOSSONUM IN ") +
                       nossos + QStringLiteral(")"),
                   b);
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = NULL, CODIGOBARRA = NULL, LINHADIGITAVEL = NULL,"
                                  " NUMREMESSA = NULL WHERE NOSSONUM IN ") +
                       nossos,
                   b);
}

bool TdmNumeracaoMotor::NotaTemItens(qint64 nuNota) {
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                          {{QStringLiteral("NUNOTA"), ValInt(nuNota)}})
             .toInt() > 0;
}

void TdmNumeracaoMotor::ValidaTrocaTOP(qint64 nuNota, int codTipOperAnterior, int codTipOperNova, int codEmp) {
  CarregarParamComerciais();
  if (!ParamComerciais.TemTOPSPdSemPFat || codTipOperAnterior == codTipOperNova || !NotaTemItens(nuNota)) return;
  const QString param = ValAspas(QStringLiteral("TOPSPDSEMPFAT"));
  if (TOPListadaSPDSemFat(codTipOperNova))
    throw Exception(ValTxt("Não é permitido trocar uma TOP por outra que faz parte da lista de TOP´s contídas no "
                           "parâmetro ") +
                    param + QStringLiteral("."));
  if (ui::MessageDlg(ValTxt("Houve troca da TOP, mas a TOP escolhida não faz parte da lista de TOP´s contidas no "
                            "parâmetro ") +
                         param +
                         ValTxt(".\nFaz-se necessário que a(s) empresa(s) do(s) item(ns) da nota seja(m) "
                                "ajustado(s). Deseja continuar ?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(kValCancelado);
  db::Transaction t(Dm().dba);
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODEMP = :CODEMP WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("CODEMP"), ValInt(codEmp)}, {QStringLiteral("NUNOTA"), ValInt(nuNota)}});
  t.Commit();
}

namespace {
void ValTrocaParceiroEmpresa(TdmNumeracaoMotor& m, qint64 nuNota, bool mudou, int codTipOper, const QString& tipMov,
                             const QString& primeira) {
  if (!mudou || !m.NotaTemItens(nuNota) || !DmEst().PedidoComPrecoParceiro(tipMov, codTipOper)) return;
  throw Exception(primeira + ValTxt("\nPois a TOP está contidas na lista do parâmetro ") +
                  ValAspas(QStringLiteral("TOPSPDSEMPFAT")) + QStringLiteral(". "));
}
}  // namespace

void TdmNumeracaoMotor::ValidaTrocaParceiro(qint64 nuNota, int codParcAtual, int codParcOriginal, int codTipOper,
                                            const QString& tipMov) {
  ValTrocaParceiroEmpresa(*this, nuNota, codParcAtual != codParcOriginal, codTipOper, tipMov,
                          ValTxt("Não pode alterar o Parceiro desta Nota, para esta TOP, com itens já cadastrados."));
}

void TdmNumeracaoMotor::ValidaTrocaEmpresa(qint64 nuNota, int codEmpAtual, int codEmpOriginal, int codTipOper,
                                           const QString& tipMov) {
  ValTrocaParceiroEmpresa(*this, nuNota, codEmpAtual != codEmpOriginal, codTipOper, tipMov,
                          ValTxt("Não pode alterar a Empresa desta Nota, para esta TOP, com itens já cadastrados."));
}

void TdmNumeracaoMotor::ValidaEstoqueIntercompany(const QString& tipMov) {
  if (!Param.ObrigInterComp || tipMov != QLatin1String("P")) return;
  CarregarParamComerciais();
  const int dias = std::max(ParamComerciais.NroDiasNota, 360);
  const TDateTime referencia = Dm().DataServidor() - dias;
  // Own stock rows whose reservations exceed the stock, less what the
  // reserving items of recent notes have already checked out.
  const QStringList sql{
      QStringLiteral("SELECT EST.CODEMP, EST.CODPROD, EST.CODLOCAL, EST.CONTROLE,"),
      QStringLiteral(" SUM(EST.RESERVADO) - SUM(EST.ESTOQUE) - COALESCE((SELECT SUM(ITE.QTDCONFERIDA)"),
      QStringLiteral("   FROM TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("   WHERE ITE.CODEMP = EST.CODEMP AND ITE.CODPROD = EST.CODPROD"),
      QStringLiteral("   AND ITE.CODLOCALORIG = EST.CODLOCAL AND ITE.CONTROLE = EST.CONTROLE"),
      QStringLiteral("   AND ITE.RESERVA = 'S' AND ITE.PENDENTE = 'S' AND CAB.DTNEG >= :DTREF), 0) AS FALTA"),
      QStringLiteral("FROM TGFEST EST"),
      QStringLiteral("WHERE EST.TIPO = 'P' AND EST.CODPARC = 0"),
      QStringLiteral("GROUP BY EST.CODEMP, EST.CODPROD, EST.CODLOCAL, EST.CONTROLE"),
      QStringLiteral("HAVING SUM(EST.RESERVADO) > 0 AND SUM(EST.RESERVADO) > SUM(EST.ESTOQUE)")};
  const auto linhas = ValLinhas(Dm(), sql.join(QLatin1Char('\n')),
                                {{QStringLiteral("DTREF"), {os::ToQDate(referencia), db::FieldType::Date}}});
  for (const auto& l : linhas)
    if (l.value("FALTA").toDouble() > 0)
      throw Exception(ValTxt("Existe produto sem estoque que deve ser resolvido pelo processo Intercompany."));
}

void TdmNumeracaoMotor::VerificaPlanejamentoProducao(qint64 nuNota) {
  if (!Param.ValPlanAltPed) return;
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPPL WHERE NUNOTAORIG = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), ValInt(nuNota)}})
          .toInt() > 0)
    throw Exception(ValTxt("Pedidos com planejamento de produção, não podem ser alterados."));
}
