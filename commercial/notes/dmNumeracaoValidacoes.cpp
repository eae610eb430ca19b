// The rules a note must pass before it is confirmed or while its header is
// edited. Each rule passes silently or raises its message; only the TOP
// change writes (the items' company, after the user said yes).
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmPesagem.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

// The TOPSPDSEMPFAT list, loaded on first use and kept.
struct TdmNumeracaoMotor::EstadoValidacoes {
  // Kept apart from the list because a loaded list may well be empty; without the flag an empty
  // one would be parsed again on each call.
  bool listaCarregada = false;
  // Codes are held as trimmed text, one per entry, and compared as text with the TOP number.
  QStringList topsSPDSemFat;
};

namespace {
namespace dmNumeracaoValidacoes {

// Raised as an exception when the user does not answer yes, so that declining stops the caller
// just as a broken rule does.
const QString kValCancelado = QString::fromUtf8("Cancelado a pedido do usuário.");

// The rows of a query as name -> value maps (upper-case names).
QList<QVariantMap> ValLinhas(TDmTSI& dm, const QString& sql, const conv::Binds& binds) {
  return LinhasConsulta(dm, sql, binds);
}

// Loads the note and its TOP version; a header the engine is editing for
// that same note stays as it is (reloading would drop the edits).
void ValCarrega(TdmNumeracaoMotor& m, qint64 nuNota) {
  // All the conditions must hold to skip the load: both datasets open, the header in a state other
  // than Browse, and the same note. A header that is only being browsed is loaded again, so the
  // rules see its stored values.
  if (m.queTGFCAB->Active() && m.queTGFTOP->Active() && m.queTGFCAB->State() != db::DataSetState::Browse &&
      m.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota)
    return;
  m.CarregaNota(nuNota);
}

// Reads the header currently loaded, whichever note that is, so ValCarrega has to run first.
QString ValCab(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsString();
}
QString ValTop(TdmNumeracaoMotor& m, const char* campo) {
  // A missing column or an empty TOP dataset gives an empty text. The rules compare with "S", so
  // such an option counts as switched off instead of raising an error.
  db::Field* f = m.queTGFTOP->FindField(QLatin1String(campo));
  return f && !m.queTGFTOP->Eof() ? f->AsString() : QString();
}

QString ValAspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

}  // namespace dmNumeracaoValidacoes
}  // namespace

// Applies only when the TOP has DIGINFIMPORTA = 'S'. It looks for a TGFIDI row of an item that has
// no TGFIAD row with the same note, sequence and SEQDI; one such row is enough to refuse the note.
void TdmNumeracaoMotor::ValidaDeclaracaoImportacao(qint64 nuNota) {
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  if (dmNumeracaoValidacoes::ValTop(*this, "DIGINFIMPORTA") != QLatin1String("S")) return;
  const auto linhas =
      dmNumeracaoValidacoes::ValLinhas(Dm(),
                QStringLiteral("SELECT ITE.CODPROD FROM TGFITE ITE"
                               " JOIN TGFIDI IDI ON IDI.NUNOTA = ITE.NUNOTA AND IDI.SEQUENCIA = ITE.SEQUENCIA"
                               " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"
                               " AND NOT EXISTS (SELECT 1 FROM TGFIAD IAD WHERE IAD.NUNOTA = IDI.NUNOTA"
                               " AND IAD.SEQUENCIA = IDI.SEQUENCIA AND IAD.SEQDI = IDI.SEQDI)"
                               " ORDER BY ITE.SEQUENCIA, IDI.SEQDI"),
                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (linhas.isEmpty()) return;
  // The rows come ordered by item and SEQDI, so the message names the product of the first item at
  // fault. The user meets the others one at a time as each is corrected.
  throw Exception(QString::fromUtf8("Declaração de Importação. Cód.Produto: ") + linhas.first().value("CODPROD").toString() +
                  QStringLiteral(".\n\rExiste ") + dmNumeracaoValidacoes::ValAspas(QString::fromUtf8("DECLARAÇÃO DE IMPORTAÇÃO - DI")) +
                  QString::fromUtf8(" sem informações de ") + dmNumeracaoValidacoes::ValAspas(QString::fromUtf8("ADIÇÕES - AD")) + QStringLiteral("."));
}

// Checks the items as they are stored, in two steps: first the mix of promotional and ordinary
// lines of a product, then the price of the promotional lines. The first failure hides the second.
void TdmNumeracaoMotor::ValidaDescontosPromocionais(qint64 nuNota) {
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  // Counts, per product, the items with a promotion and those without, where null equals 0. A
  // product with CODPROMO 3 on one item and null on another counts 1 and 1 and is refused; codes 3
  // and 4 give 2 and 0 and pass here.
  auto misto = dmNumeracaoValidacoes::ValLinhas(Dm(),
                         QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA GROUP BY CODPROD"
                                        " HAVING SUM(CASE WHEN COALESCE(CODPROMO, 0) > 0 THEN 1 ELSE 0 END) > 0"
                                        " AND SUM(CASE WHEN COALESCE(CODPROMO, 0) = 0 THEN 1 ELSE 0 END) > 0"
                                        " ORDER BY CODPROD"),
                         b);
  if (!misto.isEmpty())
    throw Exception(QString::fromUtf8("Produto %1. Não pode estar na mesma nota com Descontos promocionais por Empresa/Local "
                           "diferentes.")
                        .arg(misto.first().value("CODPROD").toLongLong()));
  // Only promotional items with a price are compared; a null or zero price is left out. With
  // VLRPROMO 10.00, a price of 9.50 is refused and 10.00 passes. A null VLRPROMO counts as 0.
  auto abaixo = dmNumeracaoValidacoes::ValLinhas(Dm(),
                          QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                         " AND COALESCE(CODPROMO, 0) > 0 AND COALESCE(VLRUNIT, 0) <> 0"
                                         " AND VLRUNIT < COALESCE(VLRPROMO, 0) ORDER BY SEQUENCIA"),
                          b);
  if (!abaixo.isEmpty())
    throw Exception(
        QString::fromUtf8("Produto %1. Não pode ter o preço menor que o preço de descontos promocionais por Empresa/Local.")
            .arg(abaixo.first().value("CODPROD").toLongLong()));
}

// Works in two ways. With a codProd it tests that one service against those already in the note;
// with 0 it tests the whole note. Either way each service needs a type and all of them must share
// it.
void TdmNumeracaoMotor::ValidaServicosNFSe(qint64 nuNota, int codProd) {
  if (!Dm().NotaEhNFSe(nuNota)) return;
  const QString m1 = QString::fromUtf8("Para NFS-e, o campo ") + dmNumeracaoValidacoes::ValAspas(QString::fromUtf8("Tipo de Serviço")) +
                     QString::fromUtf8(" do cadastro de \n\rserviços tem que ser diferente de vazio.");
  const QString m2 = QString::fromUtf8("Para NFS-e, todos os serviços devem ter a mesma informação no campo \n\r") +
                     dmNumeracaoValidacoes::ValAspas(QString::fromUtf8("Tipo de Serviço")) + QString::fromUtf8(" do cadastro de serviços.");
  // Service type of an item: the CODLST of its ISS row when present, else the
  // product's.
  const QString tipoItem = QStringLiteral(
      "COALESCE((SELECT MAX(DIN.CODLST) FROM TGFDIN DIN WHERE DIN.NUNOTA = ITE.NUNOTA"
      " AND DIN.SEQUENCIA = ITE.SEQUENCIA AND DIN.CODIMP = 4), PRO.CODLST)");
  if (codProd != 0) {
    const auto pro =
        dmNumeracaoValidacoes::ValLinhas(Dm(), QStringLiteral("SELECT CODLST FROM TGFPRO WHERE CODPROD = :CODPROD AND USOPROD = 'S'"),
                  {{QStringLiteral("CODPROD"), conv::Int(codProd)}});
    // No row means that the product does not exist or is not a service (USOPROD 'S'); both cases
    // get the same message as a service without a type.
    if (pro.isEmpty() || pro.first().value("CODLST").isNull()) throw Exception(m1);
    // Items of the same product are left out, so only the other services are compared. The IS NULL
    // test is needed because in SQL a comparison with null is not true, and an item without a type
    // would otherwise slip through.
    const auto outros =
        dmNumeracaoValidacoes::ValLinhas(Dm(),
                  QStringLiteral("SELECT 1 FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                 " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S' AND ITE.CODPROD <> :CODPROD"
                                 " AND (%1 IS NULL OR %1 <> :CODLST)")
                      .arg(tipoItem),
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("CODLST"), conv::Int(pro.first().value("CODLST").toLongLong())}});
    if (!outros.isEmpty()) throw Exception(m2);
    return;
  }
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  // This step looks at the type in the product's own registration, the field that the message
  // sends the user to, even where the item's ISS row carries a CODLST.
  const auto semTipo = dmNumeracaoValidacoes::ValLinhas(Dm(),
                                 QStringLiteral("SELECT ITE.CODPROD FROM TGFITE ITE"
                                                " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                                                " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S'"
                                                " AND PRO.CODLST IS NULL ORDER BY ITE.SEQUENCIA"),
                                 b);
  if (!semTipo.isEmpty())
    throw Exception(QString::fromUtf8("Serviço %1. ").arg(semTipo.first().value("CODPROD").toLongLong()) + m1);
  // COUNT(DISTINCT) leaves nulls out, which is why missing types are refused in the step before.
  // Two services of type 101 count 1 and pass; types 101 and 702 count 2 and are refused.
  const QVariant tipos = Dm().dba.SelectValue(
      QStringLiteral("SELECT COUNT(DISTINCT %1) FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'S'")
          .arg(tipoItem),
      b);
  if (tipos.toInt() > 1) throw Exception(m2);
}

// The TOP decides whether weighing is required, by PODEPESAGEM = 'S'. The answer about the note
// comes from the registered weighing service, which is not asked when the TOP does not require it.
void TdmNumeracaoMotor::ValidaPesagem(qint64 nuNota) {
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  if (dmNumeracaoValidacoes::ValTop(*this, "PODEPESAGEM") != QLatin1String("S")) return;
  if (!RegistroDmPesagem::Instancia().NotaTemPesagem(nuNota))
    throw Exception(QString::fromUtf8("Confirmação não é permitida sem efetuar a pesagem."));
}

// Skipped for TIPMOV 'C' and for a TOP without PROVISENTREGA = 'S'. Otherwise each item needs
// provisions in TGFDTP whose quantities add up to the quantity of the item.
void TdmNumeracaoMotor::ValidaPrevisaoEntrega(qint64 nuNota) {
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  if (dmNumeracaoValidacoes::ValCab(*this, "TIPMOV") == QLatin1String("C") || dmNumeracaoValidacoes::ValTop(*this, "PROVISENTREGA") != QLatin1String("S")) return;
  // The COALESCE keeps items whose USOPROD is null, since null <> 'D' would drop them. SUM over no
  // rows gives null, so QTDPREV tells an item without provisions from one whose provisions add up
  // to 0.
  const auto itens = dmNumeracaoValidacoes::ValLinhas(
      Dm(),
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG,"
                     " (SELECT SUM(DTP.QTD) FROM TGFDTP DTP WHERE DTP.NUNOTA = ITE.NUNOTA"
                     " AND DTP.SEQUENCIA = ITE.SEQUENCIA) AS QTDPREV"
                     " FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND COALESCE(ITE.USOPROD, ' ') <> 'D' ORDER BY ITE.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // Without this test the loop below would have nothing to check and the note would pass. A note
  // whose items are all of USOPROD 'D' ends here too.
  if (itens.isEmpty()) throw Exception(QString::fromUtf8("Não existe nenhum item para Pedido/Nota número %1").arg(nuNota));
  for (const auto& i : itens) {
    // Tested before the quantities are compared: null would convert to 0 there and give the
    // message about different quantities instead of the one that names the item.
    if (i.value("QTDPREV").isNull())
      throw Exception(QString::fromUtf8("A TOP exige previsão de entrega, mas o Produto %1  - %2 ( Sequência %3 ) não tem "
                             "previsão.")
                          .arg(i.value("CODPROD").toLongLong())
                          .arg(i.value("DESCRPROD").toString())
                          .arg(i.value("SEQUENCIA").toLongLong()));
    // Compared to the millionth: the sum of several provisions carries the
    // noise of binary fractions (3.3 + 6.7), while 9.999 against 10 differs.
    if (std::llround(i.value("QTDPREV").toDouble() * 1e6) != std::llround(i.value("QTDNEG").toDouble() * 1e6))
      throw Exception(QString::fromUtf8("A quantidade do item e a quantidade da previsão estão diferentes."));
  }
}

// A row counts only when its OCORRENCIAS is filled, so a follow-up row with no occurrence in it
// does not satisfy the callers. Note 0 is answered without a query.
bool TdmNumeracaoMotor::TemOcorrencia(qint64 nuNota, int sequencia, const QString& referencia) {
  if (nuNota == 0) return false;
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                                         " AND REFERENCIA = :REF AND OCORRENCIAS IS NOT NULL"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                           {QStringLiteral("SEQ"), conv::Int(sequencia)},
                           {QStringLiteral("REF"), {referencia, db::FieldType::String}}})
             .toInt() > 0;
}

// Returns false only when the freight was negotiated below its gross value and no occurrence
// explains it. gerarExcecao has effect only together with mostrar; with mostrar false the caller
// gets the result and the user sees nothing.
bool TdmNumeracaoMotor::ValidaFreteNegociado(qint64 nuNota, bool mostrar, bool gerarExcecao) {
  if (nuNota == 0) return true;
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  const double negoc = queTGFCAB->FieldByName(QStringLiteral("FRETEVLRNEGOC")).AsFloat();
  const double bruto = queTGFCAB->FieldByName(QStringLiteral("FRETEVLRBRUTO")).AsFloat();
  // The rule concerns orders (TIPMOV 'P') while FreteDescMax is not 0. A gross freight of 100.00
  // negotiated at 80.00 needs an occurrence; one negotiated at 100.00, or with no negotiated
  // value, passes.
  if (dmNumeracaoValidacoes::ValCab(*this, "TIPMOV") != QLatin1String("P") || Param.FreteDescMax == 0 || negoc <= 0 || bruto <= negoc)
    return true;
  // Sequence 0 with reference "F" is where the freight occurrence of the whole note is looked up,
  // as opposed to one tied to an item.
  if (TemOcorrencia(nuNota, 0, QStringLiteral("F"))) return true;
  if (mostrar) {
    const QString msg = QString::fromUtf8("Vlr Negoc. Frete não possui ocorrência registrada na tela de acompanhamento.");
    if (gerarExcecao) throw Exception(msg);
    ui::MessageDlg(msg, ui::MsgDlgType::Warning, ui::mbOK);
  }
  return false;
}

// Limited to orders under RegraTabela 9 whose TOP is in the TOPSPDSEMPFAT list. It asks that at
// least one item have the company of the header, not that all of them do.
void TdmNumeracaoMotor::ValidaEmpresaItens(qint64 nuNota) {
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  if (dmNumeracaoValidacoes::ValCab(*this, "TIPMOV") != QLatin1String("P") || Dm().ChavesDV.RegraTabela != 9) return;
  if (!TOPListadaSPDSemFat(static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODTIPOPER")).AsInteger()))) return;
  // The header's company comes from the loaded dataset, so a value still being edited is the one
  // compared with the stored items. A note with no items counts 0 and is refused as well.
  const int n =
      Dm().dba
          .SelectValue(
              QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODEMP = :CODEMP"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("CODEMP"), conv::Int(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger())}})
          .toInt();
  if (n == 0)
    throw Exception(
        QString::fromUtf8("A empresa da cabeçalho da nota não está presente nos itens na nota.\n"
               "Troque a empresa do cabeçalho ou a dos itens."));
}

// Answers false at once when TemTOPSPdSemPFat is off, before the list is read.
// CarregarParamComerciais comes first because both that switch and the fallback text are taken
// from ParamComerciais.
bool TdmNumeracaoMotor::TOPListadaSPDSemFat(int codTipOper) {
  CarregarParamComerciais();
  if (!ParamComerciais.TemTOPSPdSemPFat) return false;
  if (!validacoes_) validacoes_ = std::make_shared<EstadoValidacoes>();
  if (!validacoes_->listaCarregada) {
    // The text in Param wins, and the one in ParamComerciais serves only when it is empty; the two
    // lists are never merged.
    QString texto = Param.TopsPDSemPFat.isEmpty() ? ParamComerciais.TopSpdSemPFat : Param.TopsPDSemPFat;
    // Turning each carriage return into a line feed lets one split handle every kind of line end.
    // "10\r\n 20 \r\n" yields the entries 10 and 20, as blank pieces are skipped.
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!l.trimmed().isEmpty()) validacoes_->topsSPDSemFat << l.trimmed();
    validacoes_->listaCarregada = true;
  }
  // Whole entries are compared, so TOP 1 does not match an entry 10. An entry written with a
  // leading zero, such as 010, would not match TOP 10.
  return validacoes_->topsSPDSemFat.contains(QString::number(codTipOper));
}

// Covers products controlled by lot (TIPCONTEST 'L') and runs only with LoteDtVal on. The date is
// looked up in the stock row of the item's company, location and control, not in the item.
void TdmNumeracaoMotor::ValidaDataValidadeLotes(qint64 nuNota) {
  if (!Param.LoteDtVal) return;
  dmNumeracaoValidacoes::ValCarrega(*this, nuNota);
  // Picks which items are examined: those with ATUALESTOQUE 0 when the TOP postpones the stock
  // update, those with 1 otherwise. Items with another value are not looked at.
  const int atualiza = dmNumeracaoValidacoes::ValTop(*this, "ADIARATUALEST") == QLatin1String("S") ? 0 : 1;
  // The inner join means that an item counts only when its stock row exists and has no DTVAL; an
  // item without a stock row adds nothing.
  const int n =
      Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE"
                                      " JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD AND PRO.TIPCONTEST = 'L'"
                                      " JOIN TGFEST EST ON EST.CODPROD = ITE.CODPROD AND EST.CODEMP = ITE.CODEMP"
                                      " AND EST.CODLOCAL = ITE.CODLOCALORIG AND EST.CONTROLE = ITE.CONTROLE"
                                      " WHERE ITE.NUNOTA = :NUNOTA AND ITE.ATUALESTOQUE = :ATUAL"
                                      " AND EST.DTVAL IS NULL"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("ATUAL"), conv::Int(atualiza)}})
          .toInt();
  if (n > 0) throw Exception(QString::fromUtf8("Falta informar Data de Validade em alguns produtos."));
}

// Only sequences above 0 count as items here, so a note that holds nothing but rows of sequence 0
// or below is refused. Notes that are not NF-e pass untested.
void TdmNumeracaoMotor::ValidaItensNFe(qint64 nuNota) {
  if (!Dm().NotaEhNFe(nuNota)) return;
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toInt() == 0)
    throw Exception(QString::fromUtf8("Nota NF-e tem que ter pelo menos um item."));
}

void TdmNumeracaoMotor::ValidaModeloDocumentoNFe(qint64 nuNota) {
  if (!Dm().NotaEhNFe(nuNota)) return;
  // DHALTER = DHTIPOPER selects the version of the TOP that the note was recorded with, so a later
  // change to the TOP does not alter the result for this note.
  const QVariantMap top = conv::Linha(
      Dm().dba,
      QStringLiteral("SELECT TPO.CODTIPOPER, TPO.CODMODDOC FROM TGFCAB CAB JOIN TGFTOP TPO ON TPO.CODTIPOPER ="
                     " CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // With no matching TOP version there is no model to judge, and the rule passes.
  if (top.isEmpty()) return;
  // The model number of the TOP is not enough: it must lead to a government code, and one made of
  // blanks counts as missing.
  if (Dm().CodModDocGov(static_cast<int>(conv::Inteiro(top, "CODMODDOC"))).trimmed().isEmpty())
    throw Exception(QStringLiteral("A TOP %1 da nota NF-e não tem modelo de documento fiscal (CODMODDOC) com código"
                                   " da SEFAZ.")
                        .arg(conv::Inteiro(top, "CODTIPOPER")));
}

namespace {
namespace dmNumeracaoValidacoes {
// NOSSONUM values of the titles of the note's origin notes.
const char* kValNossoNumOrigem =
    "SELECT FIN.NOSSONUM FROM TGFFIN FIN WHERE FIN.NOSSONUM IS NOT NULL AND FIN.NUNOTA IN"
    " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)";
}  // namespace dmNumeracaoValidacoes
}  // namespace

// Looks at the notes this one came from, through TGFVAR, and not at the note itself. One origin
// with AGRUPBOL 'A' is enough.
bool TdmNumeracaoMotor::TemNotaOrigemAgrupBol(qint64 nuNota) {
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB CAB WHERE CAB.AGRUPBOL = 'A' AND CAB.NUNOTA IN"
                                         " (SELECT VAR.NUNOTAORIG FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toInt() > 0;
}

// Besides validating, this decides DesagruparBoletos for the steps that follow: true when an
// origin has grouped slips, and turned back to false when the user goes on although some are
// already settled.
void TdmNumeracaoMotor::ValidaDesagrupamentoBoletos(qint64 nuNota) {
  DesagruparBoletos = TemNotaOrigemAgrupBol(nuNota);
  if (!DesagruparBoletos) return;
  // The search goes by NOSSONUM, so it covers every title that shares a slip number with the
  // origins, including titles of other notes. One with DHBAIXA filled is enough to raise the
  // question.
  const int baixados =
      Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL AND NOSSONUM IN (") +
                           QLatin1String(dmNumeracaoValidacoes::kValNossoNumOrigem) + QStringLiteral(")"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toInt();
  if (baixados == 0) return;
  if (ui::MessageDlg(QString::fromUtf8("Não é possível desagrupar boletos ligado a nota de origem. Existem financeiros ligados a "
                            "boleto que já foram baixados. Continua ?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(dmNumeracaoValidacoes::kValCancelado);
  // Reached only after a yes: the note goes on and the slips stay grouped, since titles already
  // settled hang on them.
  DesagruparBoletos = false;
}

// Opens no transaction of its own, so the two updates stand or fall together only if the caller
// holds one. It does not test DesagruparBoletos either; that is up to the caller.
void TdmNumeracaoMotor::DesagrupaBoletos(qint64 nuNota) {
  const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  const QString nossos = QStringLiteral("(") + QLatin1String(dmNumeracaoValidacoes::kValNossoNumOrigem) + QStringLiteral(")");
  // Must come before the update of TGFFIN: the notes are found through the NOSSONUM of their
  // titles, which that update clears. In the opposite order no header would be found and AGRUPBOL
  // would stay 'A'.
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = 'I' WHERE AGRUPBOL = 'A' AND NUNOTA IN"
                                  " (SELECT F.NUNOTA FROM TGFFIN F WHERE F.NOSSONUM IN ") +
                       nossos + QStringLiteral(")"),
                   b);
  // Clears the number together with the bar code, digit line and remittance that go with it, in
  // every title sharing the slip and not just in those of the origin notes.
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = NULL, CODIGOBARRA = NULL, LINHADIGITAVEL = NULL,"
                                  " NUMREMESSA = NULL WHERE NOSSONUM IN ") +
                       nossos,
                   b);
}

// Counts sequences above 0 only, as ValidaItensNFe does. The rules on changing the TOP, partner or
// company use it to let a note without items change freely.
bool TdmNumeracaoMotor::NotaTemItens(qint64 nuNota) {
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toInt() > 0;
}

// Does nothing when the TOP stays the same, the list is not in use or the note has no items.
// Otherwise a new TOP in the list is refused, and any other needs the user's consent to rewrite
// the items' company.
void TdmNumeracaoMotor::ValidaTrocaTOP(qint64 nuNota, int codTipOperAnterior, int codTipOperNova, int codEmp) {
  CarregarParamComerciais();
  if (!ParamComerciais.TemTOPSPdSemPFat || codTipOperAnterior == codTipOperNova || !NotaTemItens(nuNota)) return;
  const QString param = dmNumeracaoValidacoes::ValAspas(QStringLiteral("TOPSPDSEMPFAT"));
  if (TOPListadaSPDSemFat(codTipOperNova))
    throw Exception(QString::fromUtf8("Não é permitido trocar uma TOP por outra que faz parte da lista de TOP´s contídas no "
                           "parâmetro ") +
                    param + QStringLiteral("."));
  if (ui::MessageDlg(QString::fromUtf8("Houve troca da TOP, mas a TOP escolhida não faz parte da lista de TOP´s contidas no "
                            "parâmetro ") +
                         param +
                         QString::fromUtf8(".\nFaz-se necessário que a(s) empresa(s) do(s) item(ns) da nota seja(m) "
                                "ajustado(s). Deseja continuar ?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw Exception(dmNumeracaoValidacoes::kValCancelado);
  // Opened only after the answer, so no transaction is held while the dialog waits for the user.
  db::Transaction t(Dm().dba);
  // Sets codEmp in all rows of the note, whatever their sequence or earlier company, so items of
  // different companies end up with the same one.
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODEMP = :CODEMP WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("CODEMP"), conv::Int(codEmp)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  t.Commit();
}

namespace {
namespace dmNumeracaoValidacoes {
// Shared by the partner and company rules, which differ only in what they compare and in the first
// sentence of the message.
void ValTrocaParceiroEmpresa(TdmNumeracaoMotor& m, qint64 nuNota, bool mudou, int codTipOper, const QString& tipMov,
                             const QString& primeira) {
  // The change is refused only when all three hold: the value differs, the note has items, and
  // prices depend on the partner for this movement and TOP. The comparison comes first, so an
  // unchanged value costs no query.
  if (!mudou || !m.NotaTemItens(nuNota) || !DmEst().PedidoComPrecoParceiro(tipMov, codTipOper)) return;
  throw Exception(primeira + QString::fromUtf8("\nPois a TOP está contidas na lista do parâmetro ") +
                  ValAspas(QStringLiteral("TOPSPDSEMPFAT")) + QStringLiteral(". "));
}
}  // namespace dmNumeracaoValidacoes
}  // namespace

// The caller supplies both the partner now in the header and the original one; nothing is read
// from the header here, so it can be called while the edit is still open.
void TdmNumeracaoMotor::ValidaTrocaParceiro(qint64 nuNota, int codParcAtual, int codParcOriginal, int codTipOper,
                                            const QString& tipMov) {
  dmNumeracaoValidacoes::ValTrocaParceiroEmpresa(*this, nuNota, codParcAtual != codParcOriginal, codTipOper, tipMov,
                          QString::fromUtf8("Não pode alterar o Parceiro desta Nota, para esta TOP, com itens já cadastrados."));
}

// The same rule as for the partner, applied to the header's company. Going back to the original
// company counts as no change and passes.
void TdmNumeracaoMotor::ValidaTrocaEmpresa(qint64 nuNota, int codEmpAtual, int codEmpOriginal, int codTipOper,
                                           const QString& tipMov) {
  dmNumeracaoValidacoes::ValTrocaParceiroEmpresa(*this, nuNota, codEmpAtual != codEmpOriginal, codTipOper, tipMov,
                          QString::fromUtf8("Não pode alterar a Empresa desta Nota, para esta TOP, com itens já cadastrados."));
}

// Not tied to a note: it looks at the whole stock, so an order can be stopped by a product it does
// not contain. It runs only for TIPMOV 'P' with ObrigInterComp on.
void TdmNumeracaoMotor::ValidaEstoqueIntercompany(const QString& tipMov) {
  if (!Param.ObrigInterComp || tipMov != QLatin1String("P")) return;
  CarregarParamComerciais();
  // 360 days is the least the search goes back. A NroDiasNota of 90 becomes 360, while 500 stays
  // 500.
  const int dias = std::max(ParamComerciais.NroDiasNota, 360);
  // Counted from the server's date, so a wrong clock on the workstation does not move the window.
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
  const auto linhas = dmNumeracaoValidacoes::ValLinhas(Dm(), sql.join(QLatin1Char('\n')),
                                {{QStringLiteral("DTREF"), {os::ToQDate(referencia), db::FieldType::Date}}});
  // The query already limits the rows to those with more reserved than in stock; FALTA then takes
  // off what was checked. Reserved 10, stock 6 and checked 3 leave 1 and raise the message, while
  // checked 4 leaves 0 and passes.
  for (const auto& l : linhas)
    if (l.value("FALTA").toDouble() > 0)
      throw Exception(QString::fromUtf8("Existe produto sem estoque que deve ser resolvido pelo processo Intercompany."));
}

// A single TGFPPL row that names the note as its origin blocks the change, whatever the state of
// that row. With ValPlanAltPed off nothing is queried.
void TdmNumeracaoMotor::VerificaPlanejamentoProducao(qint64 nuNota) {
  if (!Param.ValPlanAltPed) return;
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPPL WHERE NUNOTAORIG = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toInt() > 0)
    throw Exception(QString::fromUtf8("Pedidos com planejamento de produção, não podem ser alterados."));
}
