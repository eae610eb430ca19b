/*
 * Links note confirmation to the asset and production modules. A confirmed purchase gets its
 * monthly ICMS credit written on the assets of its items, the stage transfer receives a note's
 * items one by one, and lot closing is passed on whole to its own class. The three methods keep no
 * state between them; the first two work on the connection of DmTSI(). RegistraModulosBens hands
 * each registry a function that builds the class.
 */
#include "assets/portaBensAtivos.h"

#include "assets/fixed/bensNotaMotor.h"
#include "assets/fixed/dmCalcDepreciacaoBens.h"
#include "assets/production/dmFecharLoteProducao.h"
#include "assets/production/dmTransfEtapaProducao.h"
#include "assets/production/ordemCorte.h"
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/datas.h"
#include "platform/db/Query.h"

void TPortaBensAtivos::AtualizaCompraBens(TdmNumeracaoMotor& motor, qint64 nuNota, qint64 numNota, bool compra,
                                          TDateTime data) {
  // The inherited step runs for every note; what follows is for purchases only.
  TPortaBensNota::AtualizaCompraBens(motor, nuNota, numNota, compra, data);
  if (!compra) return;
  TDmTSI& dm = DmTSI();
  const int meses = static_cast<int>(dm.ParamInteiro(QStringLiteral("QTDMESESCIAP")));
  const QDate dia = os::ToQDate(data);
  // The credit counts from the first day of the month: a note of 17 March starts on 1 March.
  const QDate inicio(dia.year(), dia.month(), 1);
  // A result of zero or less is stored as a null DTFIMREFCIAP.
  const TDateTime fim = PrimeiroDiaAposMeses(meses, os::FromQDate(inicio));
  bens::TBensNotaMotor bensMotor(dm);
  // DISTINCT gives one row per item even when it has several assets, so each item is valued and
  // updated once.
  for (const QVariantMap& item : conv::Linhas(
           dm.dba,
           QStringLiteral("SELECT DISTINCT IBE.SEQUENCIA, IBE.CODPROD FROM TCIIBE IBE JOIN TGFPRO PRO ON PRO.CODPROD = IBE.CODPROD"
                          " WHERE IBE.NUNOTA = :NUNOTA AND PRO.TEMCIAP = 'S' ORDER BY IBE.SEQUENCIA"),
           conv::Nota(nuNota))) {
    num::Decimal valor, icms;
    bensMotor.ValoresUnitarios(nuNota, static_cast<int>(conv::Inteiro(item, "SEQUENCIA")), valor, icms);
    // Without an ICMS credit the item's assets keep their values.
    if (icms <= num::Decimal()) continue;
    // SEQUENCIA picks the assets of this item alone, since the same product may be on two items
    // with different unit credits.
    dm.dba.ExecSQL(
        QStringLiteral("UPDATE TCIBEM SET VLRICMSCIAP = :ICMS, DTINIREFCIAP = :INI, DTFIMREFCIAP = :FIM, QTDMESESCIAP = :MESES"
                       " WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND CODBEM IN (SELECT CODBEM FROM TCIIBE"
                       " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD)"),
        {{QStringLiteral("ICMS"), conv::NumDe(icms)},
         {QStringLiteral("INI"), conv::Dia(inicio)},
         {QStringLiteral("FIM"), db::BoundValue{fim > 0 ? QVariant(os::ToQDate(fim)) : QVariant(), db::FieldType::Date}},
         {QStringLiteral("MESES"), conv::Int(meses)},
         {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
         {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(item, "CODPROD"))},
         {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(item, "SEQUENCIA"))}});
  }
}

void TPortaBensAtivos::LaudoAmostras(TdmNumeracaoMotor&, qint64 nuNota) {
  TDmTSI& dm = DmTSI();
  db::Query cab(nullptr, &dm.dba);
  cab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  db::Query itens(nullptr, &dm.dba);
  itens.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  TdmTransfEtapaProducao etapa;
  // TransfereEtapaItem gets the open query itself, placed on the current item, with the note's
  // header beside it.
  for (itens.First(); !itens.Eof(); itens.Next()) etapa.TransfereEtapaItem(itens, cab);
}

void TPortaBensAtivos::FechaLote(TdmNumeracaoMotor&, qint64 nuNota) { TDMFecharLoteProducao().FecharLote(nuNota); }

void RegistraModulosBens() {
  bens::RegistraRotinasBens();
  RegistroPortaBensNota::Registra([] { return new TPortaBensAtivos(); });
  RegistroDmCalcDepreciacao::Registra([] { return new TdmCalcDepreciacaoBens(); });
  RegistroDMFecharLote::Registra([] { return new TDMFecharLoteProducao(); });
  RegistroDmTransfEtapa::Registra([] { return new TdmTransfEtapaProducao(); });
  RegistroDmOrdemCorte::Registra([] { return new TdmOrdemCorteProducao(); });
}
