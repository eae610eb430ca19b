// Fixed assets moved by a note: validation at confirmation, purchase data
// and acquisition values of bought assets, write-off data of assets that
// leave, and the undoing of a write-off when an asset comes back (with the
// depreciation already posted).
#include <QDate>
#include <QDir>
#include <QVariantMap>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmCalcDepreciacao.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/frmAvaliador.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace dmNumeracaoBens {

// CODBEM value of the row that stands for a whole product instead of one asset.
// AjustaDepreciacaoDevolucao reads the product's rate from TCITAX under it, and BaixaBens leaves
// out assets with this code. The value update in AtualizaCompraBens spells the same text out
// inside its SQL, so the two have to change together.
const QString kBemTodos = QStringLiteral("<TODOS>");

// A stored date as the engines give it back (date, date and time, or text).
QDate BemData(const QVariant& v) {
  // A null or missing column gives an invalid date, and the callers test isValid() to tell "no
  // date" from a real one.
  if (!v.isValid() || v.isNull()) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  // Text is cut to ten characters before parsing, so "2024-03-15 10:20:00" gives 15 March 2024.
  // Text in another layout gives an invalid date, the same result as null.
  return QDate::fromString(v.toString().left(10), Qt::ISODate);
}
// Months are compared and stored as their first day: 20 March 2024 becomes 1 March 2024. An
// invalid date stays invalid.
QDate BemPrimeiroDia(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// The rows of a query as column name -> value.
QList<QVariantMap> BemLinhas(TDmTSI& dm, const QString& sql, const conv::Binds& params) {
  return LinhasConsulta(dm, sql, params);
}

// The asset rows of one item of the note, with the purchase note of each.
QList<QVariantMap> BemBensItem(TDmTSI& dm, qint64 nuNota, int sequencia, qint64 codProd) {
  // The left join keeps an asset that is typed on the item but has no TCIBEM row, so it still
  // counts towards the item's quantity. Its NUNOTACOMPRA and VLRAQUISICAO are then null, which the
  // callers that convert them read as 0.
  return BemLinhas(dm,
                   QStringLiteral("SELECT IBE.CODPROD, IBE.CODBEM, BEM.NUNOTA AS NUNOTACOMPRA, BEM.VLRAQUISICAO"
                                  " FROM TCIIBE IBE"
                                  " LEFT JOIN TCIBEM BEM ON BEM.CODPROD = IBE.CODPROD AND BEM.CODBEM = IBE.CODBEM"
                                  " WHERE IBE.NUNOTA = :NUNOTA AND IBE.SEQUENCIA = :SEQUENCIA AND IBE.CODPROD = :CODPROD"
                                  " ORDER BY IBE.CODBEM"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                    {QStringLiteral("CODPROD"), conv::Int(codProd)}});
}

// Unit acquisition value and unit ICMS credit of each asset item of a note.
struct BemValorItem {
  int sequencia = 0;
  qint64 codProd = 0;
  double valor = 0, icms = 0;
};

// Gives one entry per item with USOPROD 'I', in SEQUENCIA order. ConfereValorAquisicaoBens and
// AtualizaCompraBens both take their figures from here, so the value checked and the value written
// follow the same rule. It loads the note into the motor, whose header and TOP queries then refer
// to nuNota.
QList<BemValorItem> BemValoresItens(TdmNumeracaoMotor& m, qint64 nuNota) {
  QList<BemValorItem> r;
  TDmTSI& dm = m.Dm();
  const bool temBens =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'I'"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toLongLong() > 0;
  // Notes without asset items leave here, before the note is loaded and the indexes are worked
  // out.
  if (!temBens) return r;
  m.CarregaNota(nuNota);
  double indiceTotal = 1, indiceICMS = 1, indiceFrete = 0;
  // The indexes belong to the note as a whole, so they are worked out once here and handed to the
  // unit value calculation of each item below.
  CalculaIndicesNota(dm, *m.queTGFCAB, indiceTotal, indiceICMS,
                     m.queTGFTOP->FieldByName(QStringLiteral("SOMASUBST")).AsString(), indiceFrete);
  db::Query ite(nullptr, &dm.dba);
  ite.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD = 'I' ORDER BY SEQUENCIA")};
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
  for (ite.First(); !ite.Eof(); ite.Next()) {
    BemValorItem v;
    v.sequencia = static_cast<int>(ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    v.codProd = ite.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    double unitario = 0;
    // Fills unitario and v.icms through its arguments. The ICMS credit is kept whatever
    // VlrAquisSemImp says, because AtualizaCompraBens writes it separately.
    CalculaValorUnitarioItem(dm, ite, unitario, v.icms, indiceFrete, indiceICMS, indiceTotal);
    v.valor = unitario;
    if (m.Param.VlrAquisSemImp) {
      const double qtd = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
      const double ipi = ite.FieldByName(QStringLiteral("VLRIPI")).AsFloat();
      // VLRIPI is divided by the quantity to bring it to one unit like the other two figures. With
      // a unit value of 110, ICMS of 18 and IPI of 50 on 5 units, the result is 110 - 18 - 10 =
      // 82. A zero quantity leaves IPI out instead of dividing by zero.
      v.valor = unitario - v.icms - (qtd != 0 ? ipi / qtd : 0);
    }
    r.append(v);
  }
  ite.Close();
  return r;
}

// Clears the write-off columns of an asset (and moves its end of
// depreciation when given).
void BemLimpaBaixa(TDmTSI& dm, qint64 codProd, const QString& codBem, const QDate& novoFimDep = {}) {
  conv::Binds p{{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}};
  QString sql = QStringLiteral("UPDATE TCIBEM SET DTBAIXA = NULL, NUNOTABAIXA = NULL, NUMNOTABAIXA = NULL");
  // With no valid date DTFIMDEP keeps its value. The parameter is added together with the SQL that
  // names it, so the text and the binds stay in step.
  if (novoFimDep.isValid()) {
    sql += QStringLiteral(", DTFIMDEP = :DTFIMDEP");
    p.append({QStringLiteral("DTFIMDEP"), conv::Dia(novoFimDep)});
  }
  dm.dba.ExecSQL(sql + QStringLiteral(" WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"), p);
}

}  // namespace dmNumeracaoBens
}  // namespace

// Checks that every asset item has as many assets typed as its quantity and, for ATUALBEM B, T and
// D, that each asset was last at the location the item takes it from. Errors are gathered over the
// whole note and thrown as one exception, so the user can correct them together. A note without
// errors returns with no effect beyond having been loaded.
void TdmNumeracaoMotor::ValidaImobilizado(qint64 nuNota) {
  TDmTSI& dm = Dm();
  CarregaNota(nuNota);
  const QString atualBem = queTGFTOP->FieldByName(QStringLiteral("ATUALBEM")).AsString().trimmed();
  // N turns off both checks, the quantity one included.
  if (atualBem == QLatin1String("N")) return;
  const bool verificaLocal =
      atualBem == QLatin1String("B") || atualBem == QLatin1String("T") || atualBem == QLatin1String("D");

  QStringList erros;
  const QList<QVariantMap> itens = dmNumeracaoBens::BemLinhas(
      dm,
      QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.CODLOCALORIG FROM TGFITE ITE"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.USOPROD = 'I' ORDER BY ITE.SEQUENCIA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  for (const QVariantMap& item : itens) {
    const qint64 codProd = item.value(QStringLiteral("CODPROD")).toLongLong();
    const QList<QVariantMap> bens =
        dmNumeracaoBens::BemBensItem(dm, nuNota, item.value(QStringLiteral("SEQUENCIA")).toInt(), codProd);
    if (verificaLocal) {
      for (const QVariantMap& bem : bens) {
        // In the lookup below "latest" goes by NUNOTA, not by date, and a null ATUALBEM on the
        // asset row counts as C.
        const QString codBem = bem.value(QStringLiteral("CODBEM")).toString();
        // The item of the latest earlier note that moved the asset (the
        // origin item of a transfer).
        const QVariant ultimoLocal = dm.dba.SelectValue(
            QStringLiteral("SELECT ITE.CODLOCALORIG FROM TCIIBE IBE"
                           " JOIN TGFITE ITE ON ITE.NUNOTA = IBE.NUNOTA AND ITE.SEQUENCIA = IBE.SEQUENCIA"
                           " WHERE IBE.CODPROD = :CODPROD AND IBE.CODBEM = :CODBEM AND IBE.NUNOTA < :NUNOTA"
                           " AND COALESCE(IBE.ATUALBEM, 'C') IN ('C', 'B', 'T', 'D', 'E')"
                           " AND (COALESCE(IBE.ATUALBEM, 'C') <> 'T' OR ITE.ATUALESTOQUE < 0)"
                           " ORDER BY IBE.NUNOTA DESC, ITE.SEQUENCIA"),
            {{QStringLiteral("CODPROD"), conv::Int(codProd)},
             {QStringLiteral("CODBEM"), conv::Txt(codBem)},
             {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
        // Product and asset codes are padded to fixed widths, so the message text starts in the
        // same column on every location error.
        const QString inicio = QStringLiteral("Produto: ") + PreencheDireita(QString::number(codProd), 25, u' ') +
                               QStringLiteral("Bem: ") + PreencheDireita(codBem, 36, u' ');
        const qint64 compra = bem.value(QStringLiteral("NUNOTACOMPRA")).toLongLong();
        // An asset without an earlier movement is an error only when it has a purchase note. One
        // registered with no purchase note has no location to compare and passes.
        if (!ultimoLocal.isValid() || ultimoLocal.isNull()) {
          if (compra != 0) erros << inicio + QString::fromUtf8("Não foi encontrado o último Local para este Bem.");
        } else if (ultimoLocal.toLongLong() != item.value(QStringLiteral("CODLOCALORIG")).toLongLong()) {
          erros << inicio + QString::fromUtf8("Último Local deste Bem não é o mesmo Local informado no item da nota.");
        }
      }
    }
    // The quantity is cut to its whole part: 3 needs three assets, and 3.7 needs three as well.
    // This check stands outside the location test, so it applies to every ATUALBEM other than N.
    if (bens.size() != static_cast<qsizetype>(std::trunc(item.value(QStringLiteral("QTDNEG")).toDouble())))
      erros << QStringLiteral("Produto: ") + PreencheDireita(QString::number(codProd), 61, u' ') +
                   QString::fromUtf8("Diferença na quantidade de bens digitados.");
  }
  if (erros.isEmpty()) return;

  // The blank line goes in first and the title after it, because each prepend lands on top: the
  // title ends up as line one and the blank as line two.
  erros.prepend(QString());
  erros.prepend(QString::fromUtf8("Erros encontrados na validação de Bens na confirmação da nota de número único ") +
                QString::number(nuNota));
  // PathTemp is joined to the file name as it stands, so it has to end with a separator; the
  // program folder gets one here. The name carries the code of the logged user, so users who share
  // a folder write to different files.
  const QString pasta = Param.PathTemp.isEmpty() ? os::ProgramFolder() + QLatin1Char('/') : Param.PathTemp;
  const QString arquivo = pasta + QString::fromUtf8("Erros na Validação de Bens_") + IntToStrZero(dm.CodUsuLogado, 5) +
                          QStringLiteral(".txt");
  os::WriteTextLines(arquivo, erros);
  // The size includes the title and the blank line. Ten errors make 12 lines and still go into the
  // message; eleven make 13 and are shown through the file.
  if (erros.size() > 12) {
    // Too long for a message: the file is offered to the desktop's viewer
    // (never executed through the shell).
    ui::Ui().OpenDocument(arquivo);
    throw Exception(QString::fromUtf8("Erro na Validação de Bens.") + QLatin1Char('\r') +
                    QString::fromUtf8("Se o sistema não conseguir abrir o arquivo ") + QLatin1Char('"') +
                    QDir::toNativeSeparators(arquivo) + QLatin1Char('"') + QString::fromUtf8(", abra-o voce mesmo."));
  }
  erros << QString()
        << QString::fromUtf8("Os erros estão salvos no arquivo ") + QLatin1Char('"') + QDir::toNativeSeparators(arquivo) +
               QLatin1Char('"') + QLatin1Char('.');
  throw Exception(erros.join(QStringLiteral("\r\n")));
}

// Works the unit value out again and compares it with the one stored on each asset. Only assets
// whose purchase note is this very note count, so an asset bought on another note raises nothing.
// A difference gives a warning and no exception, so the caller carries on.
void TdmNumeracaoMotor::ConfereValorAquisicaoBens(qint64 nuNota) {
  TDmTSI& dm = Dm();
  for (const dmNumeracaoBens::BemValorItem& v : dmNumeracaoBens::BemValoresItens(*this, nuNota)) {
    // One flag per item, so ten differing assets of an item still give a single message. The
    // tolerance of 1e-9 in the test absorbs floating point noise.
    bool diferente = false;
    for (const QVariantMap& bem : dmNumeracaoBens::BemBensItem(dm, nuNota, v.sequencia, v.codProd))
      if (bem.value(QStringLiteral("NUNOTACOMPRA")).toLongLong() == nuNota &&
          std::fabs(bem.value(QStringLiteral("VLRAQUISICAO")).toDouble() - v.valor) > 1e-9)
        diferente = true;
    if (diferente)
      ui::MessageDlg(QStringLiteral("Produto: ") + QString::number(v.codProd) + QStringLiteral("\n\r") +
                         QString::fromUtf8("Existem bens imobilizados que estão com o valor de aquisição diferente do que foi "
                                "informado nesta nota!") +
                         QStringLiteral("\n\r") + QString::fromUtf8("Verifique os valores Unitário, de ICMS e de ISS."),
                     ui::MsgDlgType::Warning, ui::mbOK);
  }
}

// Carries the note's number and date over to its assets. For a purchase it also rewrites the
// acquisition value, the depreciation flag and the ICMS credit, taken from the items as they now
// stand.
void TdmNumeracaoMotor::AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime data) {
  TDmTSI& dm = Dm();
  const QDate dia = os::ToQDate(data);
  const conv::Binds p{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("NUMNOTA"), conv::Int(numNota)},
                    {QStringLiteral("DATA"), conv::Dia(dia)}};
  // A note that is not a purchase touches just the assets already tied to it by NUNOTABAIXA, and
  // only their write-off number and date.
  if (!compra) {
    dm.dba.ExecSQL(
        QStringLiteral("UPDATE TCIBEM SET NUMNOTABAIXA = :NUMNOTA, DTBAIXA = :DATA WHERE NUNOTABAIXA = :NUNOTA"), p);
    return;
  }
  dm.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET NUMNOTA = :NUMNOTA, DTCOMPRA = :DATA WHERE NUNOTA = :NUNOTA"), p);
  for (const dmNumeracaoBens::BemValorItem& v : dmNumeracaoBens::BemValoresItens(*this, nuNota)) {
    for (const QVariantMap& bem : dmNumeracaoBens::BemBensItem(dm, nuNota, v.sequencia, v.codProd)) {
      const conv::Binds chave{{QStringLiteral("CODPROD"), conv::Int(v.codProd)},
                            {QStringLiteral("CODBEM"), conv::Txt(bem.value(QStringLiteral("CODBEM")).toString())}};
      // Each of the two updates gets its own copy of the key, so it is bound to just the
      // parameters its text names.
      conv::Binds pv = chave;
      pv.append({QStringLiteral("VLRAQUISICAO"), {v.valor, db::FieldType::Float}});
      pv.append({QStringLiteral("VLRMINAQUDEP"), {Param.VlrMinAquDep, db::FieldType::Float}});
      // The depreciable value VLRDEP restarts from the acquisition value. Reaching the minimum is
      // enough to depreciate: with a minimum of 1200, an asset of 1200 gets 'S' and one of 1199.99
      // gets 'N'. The casts give both parameters a numeric type, since neither side of that
      // comparison is a column to take it from.
      dm.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET VLRAQUISICAO = :VLRAQUISICAO , VLRDEP = :VLRAQUISICAO ,"
                                    " TEMDEPRECIACAO = (CASE WHEN CAST(:VLRAQUISICAO AS FLOAT) >="
                                    " CAST(:VLRMINAQUDEP AS FLOAT) THEN 'S' ELSE 'N' END)"
                                    " WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND CODBEM <> '<TODOS>'"),
                     pv);
      conv::Binds pc = chave;
      pc.append({QStringLiteral("VLRICMSCIAP"), {v.icms, db::FieldType::Float}});
      pc.append({QStringLiteral("DTINIREFCIAP"), conv::Dia(dmNumeracaoBens::BemPrimeiroDia(dia))});
      // Only an asset that already holds a nonzero ICMS credit is updated; one registered without
      // the credit stays without it. The reference start is the first day of the month of the
      // given date.
      dm.dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET VLRICMSCIAP = :VLRICMSCIAP, DTINIREFCIAP = :DTINIREFCIAP"
                                    " WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                    " AND VLRICMSCIAP IS NOT NULL AND VLRICMSCIAP <> 0"),
                     pc);
    }
  }
}

// Brings back the assets of the note that carry a write-off date. With AjuDepDevBem off, the
// movements and balances from the write-off month on are deleted; with it on, the depreciation is
// adjusted or just the write-off columns are cleared, depending on the note's status. Clearing
// DTBAIXA takes the asset out of this selection, so a second run does not undo it again.
void TdmNumeracaoMotor::BaixaBens(qint64 nuNota) {
  TDmTSI& dm = Dm();
  // Its own transaction (a savepoint in the caller's), undone when it fails.
  db::Transaction transacao(dm.dba);
  const QList<QVariantMap> bens = dmNumeracaoBens::BemLinhas(
      dm,
      QStringLiteral("SELECT IBE.CODPROD, IBE.CODBEM, BEM.DTBAIXA FROM TCIIBE IBE"
                     " JOIN TCIBEM BEM ON BEM.CODPROD = IBE.CODPROD AND BEM.CODBEM = IBE.CODBEM"
                     " WHERE IBE.NUNOTA = :NUNOTA AND BEM.CODBEM <> :TODOS AND BEM.DTBAIXA IS NOT NULL"
                     " ORDER BY IBE.SEQUENCIA, IBE.CODBEM"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("TODOS"), conv::Txt(dmNumeracaoBens::kBemTodos)}});
  // The status is read from the table, not from the loaded header, so the choice below does not
  // depend on which note the motor holds.
  const bool confirmada =
      dm.dba
          .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
          .toString()
          .trimmed() == QLatin1String("L");
  for (const QVariantMap& bem : bens) {
    const qint64 codProd = bem.value(QStringLiteral("CODPROD")).toLongLong();
    const QString codBem = bem.value(QStringLiteral("CODBEM")).toString();
    if (Param.AjuDepDevBem) {
      // AjustaDepreciacaoDevolucao clears the write-off columns itself as one of its last steps,
      // and it needs DTBAIXA still filled when it starts. That is why BemLimpaBaixa is called here
      // in the other branch alone.
      if (!confirmada)
        AjustaDepreciacaoDevolucao(nuNota, codProd, codBem);
      else
        dmNumeracaoBens::BemLimpaBaixa(dm, codProd, codBem);
      continue;
    }
    // The cut is the start of the write-off month: for a write-off on 20 May, rows with REFERENCIA
    // from 1 May on are removed.
    const conv::Binds p{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("CODBEM"), conv::Txt(codBem)},
                      {QStringLiteral("INICIO"), conv::Dia(dmNumeracaoBens::BemPrimeiroDia(dmNumeracaoBens::BemData(bem.value(QStringLiteral("DTBAIXA")))))}};
    // Of the movements just type C goes, while the balances in the next statement go whatever
    // movement they came from.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND TIPMOV = 'C'"
                                  " AND REFERENCIA >= :INICIO"),
                   p);
    dm.dba.ExecSQL(
        QStringLiteral("DELETE FROM TCISAL WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND REFERENCIA >= :INICIO"), p);
    dmNumeracaoBens::BemLimpaBaixa(dm, codProd, codBem);
  }
  transacao.Commit();
}

// Rebuilds the depreciation of an asset returned by nuNota. In order, it removes or offsets the
// write-off movement, sets the rates of the months in between, clears the write-off and moves the
// end of depreciation, then calculates the months again. It opens no transaction of its own;
// BaixaBens provides the one that undoes all steps if one fails.
void TdmNumeracaoMotor::AjustaDepreciacaoDevolucao(qint64 nuNota, qint64 codProd, const QString& codBem) {
  TDmTSI& dm = Dm();
  const conv::Binds chave{{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}};
  const QList<QVariantMap> linhasBem =
      dmNumeracaoBens::BemLinhas(dm, QStringLiteral("SELECT DTBAIXA, DTFIMDEP FROM TCIBEM WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"),
                chave);
  if (linhasBem.isEmpty()) return;
  const QDate dtBaixa = dmNumeracaoBens::BemData(linhasBem.first().value(QStringLiteral("DTBAIXA")));
  // The write-off date fixes where everything below starts, so it is read before BemLimpaBaixa
  // erases it. Without one there is nothing to undo.
  if (!dtBaixa.isValid()) return;
  const QDate w = dmNumeracaoBens::BemPrimeiroDia(dtBaixa);
  const QList<QVariantMap> nota = dmNumeracaoBens::BemLinhas(
      dm, QStringLiteral("SELECT DTENTSAI, DTNEG FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  QDate dtNota;
  if (!nota.isEmpty()) {
    dtNota = dmNumeracaoBens::BemData(nota.first().value(QStringLiteral("DTENTSAI")));
    // The entry date comes first and the negotiation date stands in when it is empty. With
    // neither, the return month can't be placed and the method throws.
    if (!dtNota.isValid()) dtNota = dmNumeracaoBens::BemData(nota.first().value(QStringLiteral("DTNEG")));
  }
  if (!dtNota.isValid()) throw Exception(QStringLiteral("Nota %1 sem data para a devolução do bem.").arg(nuNota));
  const QDate r = dmNumeracaoBens::BemPrimeiroDia(dtNota);

  // Adds a month as a half-open range to the asset's key. June becomes >= 1 June and < 1 July, so
  // its last day is included even if the column holds a time.
  auto comMes = [&](const QDate& mes) {
    conv::Binds p = chave;
    p.append({QStringLiteral("MES"), conv::Dia(mes)});
    p.append({QStringLiteral("PROXIMO"), conv::Dia(mes.addMonths(1))});
    return p;
  };

  // Depreciation already run from the write-off month on.
  conv::Binds pw = chave;
  pw.append({QStringLiteral("INICIO"), conv::Dia(w)});
  // MAX over no rows gives null, hence an invalid date and rodou false. Movements, balances and
  // rates then stay as they are, and what remains is to move the end of depreciation and clear the
  // write-off.
  const QDate ultimaRef = dmNumeracaoBens::BemData(dm.dba.SelectValue(
      QStringLiteral("SELECT MAX(REFERENCIA) FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                     " AND TIPMOV = 'A' AND REFERENCIA >= :INICIO"),
      pw));
  const bool rodou = ultimaRef.isValid();

  if (rodou) {
    const QList<QVariantMap> baixa = dmNumeracaoBens::BemLinhas(
        dm,
        QStringLiteral("SELECT SEQUENCIA, COALESCE(NUMLOTE, 0) AS NUMLOTE FROM TCIMOV WHERE CODPROD = :CODPROD"
                       " AND CODBEM = :CODBEM AND TIPMOV = 'C' AND REFERENCIA >= :MES AND REFERENCIA < :PROXIMO"
                       " ORDER BY REFERENCIA, SEQUENCIA"),
        comMes(w));
    // A type D movement in the return month means the return was already recorded, and the block
    // below is skipped so that a second one isn't added.
    const bool temDevolucao =
        dm.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                        " AND TIPMOV = 'D' AND REFERENCIA >= :MES AND REFERENCIA < :PROXIMO"),
                         comMes(r))
            .toLongLong() > 0;
    if (!baixa.isEmpty() && !temDevolucao) {
      dm.dba.ExecSQL(
          QStringLiteral("DELETE FROM TCISAL WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND REFERENCIA >= :INICIO"),
          pw);
      // The lot of the first write-off movement decides for the asset: any nonzero lot counts as
      // accounted.
      if (baixa.first().value(QStringLiteral("NUMLOTE")).toLongLong() != 0) {
        // Already accounted: the write-off stays and a return movement
        // (a copy of it, by column) is added in the return month.
        const qint64 sequencia =
            dm.dba
                .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TCIMOV WHERE CODPROD = :CODPROD"
                                            " AND CODBEM = :CODBEM AND REFERENCIA >= :MES AND REFERENCIA < :PROXIMO"),
                             comMes(r))
                .toLongLong() + 1;
        db::Query mov(nullptr, &dm.dba);
        mov.SQL = QStringList{
            QStringLiteral("SELECT * FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND TIPMOV = 'C'"
                           " AND REFERENCIA >= :MES AND REFERENCIA < :PROXIMO ORDER BY REFERENCIA, SEQUENCIA")};
        for (const auto& p : comMes(w)) {
          mov.ParamByName(p.first).Value = p.second.value;
          mov.ParamByName(p.first).DataType = p.second.type;
        }
        mov.Open();
        const QDate ultimoDiaR = r.addMonths(1).addDays(-1);
        QStringList colunas, marcas;
        conv::Binds valores;
        // The first movement found is copied field by field, so columns this code does not name
        // are carried over too. Parameters are named by position (C0, C1 and so on).
        for (int i = 0; i < mov.FieldCount(); ++i) {
          const db::Field& f = mov.Fields(i);
          const QString nome = f.FieldName().toUpper();
          const QString marca = QStringLiteral("C%1").arg(i);
          db::BoundValue v{f.Value(), f.DataType()};
          // A return on 10 June gets REFERENCIA 1 June and DTMOVTO 30 June. The lot is left null,
          // so the copy does not pass for an already accounted movement, and the sequence is the
          // next one free in the return month.
          if (nome == QLatin1String("REFERENCIA")) v = conv::Dia(r);
          else if (nome == QLatin1String("DTMOVTO")) v = conv::Dia(ultimoDiaR);
          else if (nome == QLatin1String("TIPMOV")) v = conv::Txt(QStringLiteral("D"));
          else if (nome == QLatin1String("SEQUENCIA")) v = conv::Int(sequencia);
          else if (nome == QLatin1String("CODEMP") || nome == QLatin1String("NUMLOTE") || nome == QLatin1String("NUMLANC"))
            v = {QVariant(), db::FieldType::Integer};
          colunas << nome;
          marcas << QLatin1Char(':') + marca;
          valores.append({marca, v});
        }
        mov.Close();
        dm.dba.ExecSQL(QStringLiteral("INSERT INTO TCIMOV (%1) VALUES (%2)")
                           .arg(colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                       valores);
      } else {
        dm.dba.ExecSQL(QStringLiteral("DELETE FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                      " AND TIPMOV = 'C' AND REFERENCIA >= :INICIO"),
                       pw);
      }
    }
  }

  // The months from the write-off to the return: no rate before the
  // return month, the product's rate from it on.
  int mesesAntes = 0;
  // For a write-off on 20 March and a return on 5 June the loop visits March, April, May and June,
  // and mesesAntes ends at 3. The count is needed even when no depreciation was run, so it comes
  // before the skip.
  for (QDate m = w; m <= r; m = m.addMonths(1)) {
    if (m < r) ++mesesAntes;
    if (!rodou) continue;
    double taxa = 0;
    if (m == r) {
      conv::Binds pt{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("TODOS"), conv::Txt(dmNumeracaoBens::kBemTodos)},
                   {QStringLiteral("DATA"), conv::Dia(r)}};
      // Takes the latest rate of the product that starts on or before the return month. If the
      // product has none, the null converts to 0.
      taxa = dm.dba
                 .SelectValue(QStringLiteral("SELECT TAXA FROM TCITAX WHERE CODPROD = :CODPROD AND CODBEM = :TODOS"
                                             " AND DTINICIO = (SELECT MAX(DTINICIO) FROM TCITAX WHERE CODPROD = :CODPROD"
                                             " AND CODBEM = :TODOS AND DTINICIO <= :DATA)"),
                              pt)
                 .toDouble();
    }
    conv::Binds pm = comMes(m);
    pm.append({QStringLiteral("TAXA"), {taxa, db::FieldType::Float}});
    // Updates the month's rate and inserts a row only when no row was changed, so running this
    // again does not duplicate the month.
    const int alteradas = dm.dba.ExecSQL(QStringLiteral("UPDATE TCITAX SET TAXA = :TAXA WHERE CODPROD = :CODPROD"
                                                        " AND CODBEM = :CODBEM AND DTINICIO >= :MES"
                                                        " AND DTINICIO < :PROXIMO"),
                                         pm);
    if (alteradas == 0)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TCITAX (CODPROD, CODBEM, DTINICIO, TAXA)"
                                    " VALUES (:CODPROD, :CODBEM, :MES, :TAXA)"),
                     pm);
  }

  QDate novoFimDep;
  const QDate fimDep = dmNumeracaoBens::BemData(linhasBem.first().value(QStringLiteral("DTFIMDEP")));
  // The months away are added at the end: with mesesAntes 3, an end on 31 December 2025 moves to
  // 31 March 2026. An asset returned in the month it left keeps its end date.
  if (mesesAntes > 0 && fimDep.isValid()) novoFimDep = fimDep.addMonths(mesesAntes);
  // This has to come before the new calculation, which reads DTBAIXA from the table and would
  // otherwise still see the asset as written off.
  dmNumeracaoBens::BemLimpaBaixa(dm, codProd, codBem, novoFimDep);

  if (!rodou) return;
  // The depreciation again, month by month, as if the asset had not left.
  TdmCalcDepreciacao& calculo = RegistroDmCalcDepreciacao::Instancia();
  struct Libera {
    // Releasing in a destructor covers an exception in the loop as well as the normal end.
    ~Libera() { RegistroDmCalcDepreciacao::Libera(); }
  } libera;
  // Runs up to the last month calculated before the return, which can lie after the return month,
  // because the balances were deleted from the write-off month on. The asset is read again before
  // each month, so each call gets the values stored at that point.
  for (QDate m = w; m <= ultimaRef; m = m.addMonths(1)) {
    const QList<QVariantMap> atual = dmNumeracaoBens::BemLinhas(
        dm,
        QStringLiteral("SELECT VLRSALDO, VLRAQUISICAO, VLRDEP, DTBAIXA FROM TCIBEM WHERE CODPROD = :CODPROD"
                       " AND CODBEM = :CODBEM"),
        chave);
    if (atual.isEmpty()) break;
    const QVariantMap& a = atual.first();
    const QDate baixaAtual = dmNumeracaoBens::BemData(a.value(QStringLiteral("DTBAIXA")));
    calculo.CalculaDepreciacaoMes(static_cast<int>(codProd), codBem, a.value(QStringLiteral("VLRSALDO")).toDouble(),
                                  a.value(QStringLiteral("VLRAQUISICAO")).toDouble(),
                                  a.value(QStringLiteral("VLRDEP")).toDouble(),
                                  baixaAtual.isValid() ? os::FromQDate(baixaAtual) : 0, os::FromQDate(m));
  }
}
