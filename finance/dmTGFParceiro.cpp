// The partner's documents: the checks the partner registrations ask of the
// finance module before a partner row is posted (documents against the ICMS class, repeats among other partners).
#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/servicos/ConfereCNPJCPF.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmTGFParceiro {

// Asks whether a repeat found is accepted ("Confirma a operação?" after
// the text); No cancels.
void Confirma(const QString& texto) {
  // Returns only when the user answers Yes. No, or closing the dialog, throws, so the caller needs
  // no result to test and can carry on after the call.
  if (ui::MessageDlg(texto + QStringLiteral("Confirma a operação?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) !=
      ui::mrYes)
    throw Exception(QStringLiteral("Cancelado a pedido do usuário."));
}

}  // namespace dmTGFParceiro
}  // namespace

// The inner join needs both the city and its state row. A city without a state gives empty text,
// so it matches neither 'EX' nor an entry of the carrier list.
QString TdmTGFFinanceiro::UFDaCidade(qint64 codCid) {
  return DmTSI()
      .dba.SelectValue(QStringLiteral("SELECT UFS.UF FROM TSICID CID JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"
                                      " WHERE CID.CODCID = :CODCID"),
                       {{QStringLiteral("CODCID"), {codCid}}})
      .toString()
      .trimmed();
}

// Works from the partner's stored city, so a city changed on a row not yet posted does not count
// here. ValidaDocumentosParceiro reads the city from the row itself for that reason.
bool TdmTGFFinanceiro::ParceiroExportador(qint64 codParc) {
  const QVariant cid = DmTSI().dba.SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                               {{QStringLiteral("CODPARC"), {codParc}}});
  return UFDaCidade(cid.toLongLong()) == QLatin1String("EX");
}

// The list is read once per object, so a change of the parameter is not seen until a new object is
// made. Entries are trimmed and upper-cased and empty ones dropped: "sp, ,RJ" becomes SP and RJ.
bool TdmTGFFinanceiro::UFNaLista(const QString& uf) {
  if (!ufsLidas_) {
    // Set before the read, so that an empty parameter is not asked for again at each call.
    ufsLidas_ = true;
    for (const QString& u : DmTSI().ParamTexto(QString::fromLatin1(dv::kUFsTransportadoraIERepetida)).split(QLatin1Char(',')))
      if (!u.trimmed().isEmpty()) ufsTransportadora_ << u.trimmed().toUpper();
  }
  return !ufsTransportadora_.isEmpty() && ufsTransportadora_.contains(uf.trimmed().toUpper());
}

// The home country is the country of the main company's city; without it,
// or without the city's country, every city counts as domestic.
bool TdmTGFFinanceiro::CidadeNacional(qint64 codCid) {
  db::Connection& c = DmTSI().dba;
  // One query serves both the main company's city and the city asked about. Its inner joins give
  // no value when the state is missing or its country is not in TSIPAI.
  const QString paisCidade = QStringLiteral(
      "SELECT UFS.CODPAIS FROM TSICID CID JOIN TSIUFS UFS ON UFS.CODUF = CID.UF"
      " JOIN TSIPAI PAI ON PAI.CODPAIS = UFS.CODPAIS WHERE CID.CODCID = :CODCID");
  const QVariant sede = c.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = 1"));
  const QVariant paisSede = c.SelectValue(paisCidade, {{QStringLiteral("CODCID"), {sede.toLongLong()}}});
  if (!paisSede.isValid() || paisSede.isNull() || paisSede.toLongLong() == 0) return true;
  const QVariant pais = c.SelectValue(paisCidade, {{QStringLiteral("CODCID"), {codCid}}});
  if (!pais.isValid() || pais.isNull()) return true;
  return pais.toLongLong() == paisSede.toLongLong();
}

// Only reads the row and throws when a rule is broken; it writes nothing. The rules that need just
// the row come first and the searches among other partners last, so the user is asked about a
// repeat only after the row itself has passed. The two "permite" flags do not skip the search:
// they turn a refusal into a question.
void TdmTGFFinanceiro::ValidaDocumentosParceiro(db::DataSet& parceiro, bool dispensaCGC, bool permiteCGCRepetido,
                                                bool dispensaInscricao, bool permiteInscricaoRepetida,
                                                bool cgcRepetidoMesmaClassificacao) {
  using namespace dmTGFParceiro;
  db::Connection& c = DmTSI().dba;
  const qint64 codParc = parceiro.FieldByName(QStringLiteral("CODPARC")).AsInteger();
  const QString cgc = conv::TextoOpcional(parceiro, "CGC_CPF");
  const QString classe = conv::TextoOpcional(parceiro, "CLASSIFICMS");
  const QString ie = conv::TextoOpcional(parceiro, "IDENTINSCESTAD");
  // "ISE" in any case and at any position marks the registration as exempt, so "Isento" and
  // "ISENTA" both count.
  const bool ieIsenta = ie.toUpper().contains(QLatin1String("ISE"));
  // Abroad by the city on the row (a new partner has no stored row yet).
  db::Field* cidade = parceiro.FindField(QStringLiteral("CODCID"));
  const bool exterior = cidade && UFDaCidade(cidade->AsInteger()) == QLatin1String("EX");
  const QString cr = QStringLiteral("\r");

  // Eleven or fourteen zeros, the lengths of a CPF and a CNPJ, count as not informed.
  if (!dispensaCGC && (cgc.isEmpty() || cgc == QLatin1String("00000000000") || cgc == QLatin1String("00000000000000")))
    throw Exception(QStringLiteral("CNPJ/CPF, deve ser informado."));
  // Holds even when dispensaCGC is set: the dispensation lifts the demand above, but a domestic
  // partner without the document must still be class 'C'.
  if (cgc.isEmpty() && classe != QLatin1String("C") && !exterior)
    throw Exception(QStringLiteral("Na ausência do CNPJ/CPF, apenas a Classificação ") + cr +
                    QStringLiteral("ICMS 'Consumidor' é permitida."));
  if (!dispensaInscricao && conv::TextoOpcional(parceiro, "TIPPESSOA") == QLatin1String("J") && ie.isEmpty())
    throw Exception(QStringLiteral("Inscrição Estadual, deve ser informada."));
  // A partner with MEIRJ 'S' may lack the registration in any class, as may one abroad.
  if (ie.isEmpty() && classe != QLatin1String("C") && conv::TextoOpcional(parceiro, "MEIRJ") != QLatin1String("S") &&
      !exterior)
    throw Exception(QStringLiteral("Na ausência da Inscrição Estadual/Identidade, apenas a Classificação ") + cr +
                    QStringLiteral("ICMS 'Consumidor' é permitida."));
  if ((classe == QLatin1String("P") || classe == QLatin1String("R")) && ieIsenta)
    throw Exception(QStringLiteral("Produtor Rural e Revenda não podem ser ") +
                    conv::TextoOpcional(parceiro, "IDENTINSCESTAD") + QStringLiteral("."));
  // The row stops here without a message from this method, since EAbort is thrown with no text.
  if (!cgc.isEmpty() && !ConfereCNPJCPF(cgc)) throw EAbort();

  // The partner's own number is excluded, so posting an existing partner again does not find
  // itself. The answer reads like "123-NAME" and goes straight into the message.
  const QString outro = QStringLiteral("SELECT CAST(CODPARC AS VARCHAR(12)) || '-' || NOMEPARC FROM TGFPAR WHERE CODPARC <> :CODPARC");
  // Leaves out partners whose CODPARCMATRIZ is 0. The null test is needed because in SQL NULL <> 0
  // is not true, and those rows would be lost.
  const QString matriz = QStringLiteral(" AND (CODPARCMATRIZ IS NULL OR CODPARCMATRIZ <> 0)");
  // Gives the repeat with the lowest partner number, or empty text when there is none.
  auto procura = [&](const QString& condicoes, const QList<QPair<QString, db::BoundValue>>& p) {
    QList<QPair<QString, db::BoundValue>> todos = p;
    todos << qMakePair(QStringLiteral("CODPARC"), db::BoundValue{codParc});
    return c.SelectValue(outro + condicoes + QStringLiteral(" ORDER BY CODPARC"), todos).toString();
  };

  // For class 'P' only the pair of document and registration must be unique. The same CNPJ/CPF
  // with another registration passes without a question, and the return below keeps the separate
  // searches from running.
  if (classe == QLatin1String("P")) {
    const QString achado = procura(QStringLiteral(" AND CGC_CPF = :CGC AND IDENTINSCESTAD = :IE") + matriz,
                                   {{QStringLiteral("CGC"), {cgc}}, {QStringLiteral("IE"), {ie}}});
    if (!achado.isEmpty()) {
      const QString texto =
          QStringLiteral("CNPJ/CPF e Inscrição Estadual/Identidade já existente para o parceiro: ") + achado + cr;
      // The pair repeats both values, so both permissions are needed before the user may accept
      // it.
      if (!(permiteCGCRepetido && permiteInscricaoRepetida)) throw Exception(texto);
      Confirma(texto);
    }
    return;
  }
  if (!cgc.isEmpty()) {
    QString condicoes = QStringLiteral(" AND CGC_CPF = :CGC");
    // With this flag a consumer is compared only with other consumers; the other classes are still
    // compared with everyone.
    if (cgcRepetidoMesmaClassificacao && classe == QLatin1String("C")) condicoes += QStringLiteral(" AND CLASSIFICMS = 'C'");
    const QString achado = procura(condicoes, {{QStringLiteral("CGC"), {cgc}}});
    if (!achado.isEmpty()) {
      const QString texto = QStringLiteral("CNPJ/CPF já existente para o parceiro: ") + achado + cr;
      if (!permiteCGCRepetido) throw Exception(texto);
      Confirma(texto);
    }
  }
  // An empty or exempt registration identifies nobody, so it is not searched for repeats.
  if (ie.isEmpty() || ieIsenta) return;
  const QString achado = procura(QStringLiteral(" AND IDENTINSCESTAD = :IE") + matriz, {{QStringLiteral("IE"), {ie}}});
  if (achado.isEmpty()) return;
  const QString texto = QStringLiteral("Inscrição Estadual/Identidade já existente para o parceiro: ") + achado + cr;
  if (!permiteInscricaoRepetida) {
    const bool transportadora = conv::TextoOpcional(parceiro, "TRANSPORTADORA") == QLatin1String("S");
    // A carrier whose city lies in a listed state gets the question instead of the refusal. With
    // "SP,RJ" in the parameter, a carrier from SP may be confirmed and one from MG is refused.
    if (!(transportadora && cidade && UFNaLista(UFDaCidade(cidade->AsInteger())))) throw Exception(texto);
  }
  Confirma(texto);
}
