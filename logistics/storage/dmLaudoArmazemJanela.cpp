// The rules the report window runs: new reports, typed results with their
// standard and discount, the report's standard, the confirmation with its
// release request and transgenic record, and the approval by hand.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "logistics/storage/dmArmAval.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace dmLaudoArmazemJanela {

// Shared by the queries that filter on the report number alone; their text must name the
// placeholder :NUCLL.
conv::Binds Chave(qint64 nuCll) { return {{QStringLiteral("NUCLL"), conv::Int(nuCll)}}; }

// The group code and its five upper levels, as binds G0..G5.
conv::Binds Niveis(qint64 grupo, const QList<qint64>& graus) {
  // Integer division followed by multiplication clears the digits below each level: with a divisor
  // of 100, group 10203 becomes 10200. A list shorter than five falls back to divisor 1, which
  // repeats the group itself, so all six binds exist and the filter isn't widened.
  conv::Binds b{{QStringLiteral("G0"), conv::Int(grupo)}};
  for (int i = 0; i < 5; ++i) {
    const qint64 d = graus.value(i, 1);
    b.append({QStringLiteral("G%1").arg(i + 1), conv::Int(grupo / d * d)});
  }
  return b;
}
// Works only in a query that aliases TGACLT as CLT and receives the binds of Niveis. A standard
// matches when it is registered for the product's own group or for one of its upper levels.
const char* const kInNiveis = "CLT.CODGRUPOPROD IN (:G0, :G1, :G2, :G3, :G4, :G5)";

const QString kTOPModelo = QStringLiteral("A TOP do modelo p/geração de Serv.Anál.Transg.");

}  // namespace dmLaudoArmazemJanela

using namespace dmLaudoArmazemJanela;

// Gives 0 when the note has no contract or when the contract's CODSAF is null or 0.
// CalculaDesconto hands the code to PreparaFormulaPesoDescontar, so it affects only discounts that
// come from a formula.
int TdmLaudoArmazem::CodTdcDaNota(qint64 nuNota) {
  return C()
      .SelectValue(QStringLiteral("SELECT CON.CODTDC FROM TCSCON CON JOIN TGFCAB CAB ON CAB.NUMCONTRATO = CON.NUMCONTRATO"
                                  " WHERE CAB.NUNOTA = :NUNOTA AND COALESCE(CON.CODSAF, 0) <> 0"),
                   conv::Nota(nuNota))
      .toInt();
}

// Called before a report is created, changed or deleted. Only status "L" blocks, and ConfSemLaudo
// lifts the block. The confirmation and the approval by hand don't call it, so they still work on
// a confirmed note.
void TdmLaudoArmazem::ValidaNotaConfirmada(qint64 nuNota) {
  const QString status =
      C().SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toString();
  if (status.trimmed() == QLatin1String("L") && !ConfSemLaudo)
    throw Exception(QStringLiteral("Não é permitido alterar Laudo de nota confirmada."));
}

// Reads and calculates but stores nothing; GravaResultado writes the outcome. It finds the
// report's product, picks one limit row for the characteristic, then takes that row's fixed
// discount or evaluates its formula.
TdmLaudoArmazem::TDescontoResultado TdmLaudoArmazem::CalculaDesconto(qint64 nuCll, int codClc, num::Decimal resultado) {
  TDescontoResultado d;
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  const qint64 codProd = conv::Inteiro(laudo, "CODPROD");
  conv::Binds b{{QStringLiteral("CODCLC"), conv::Int(codClc)}, {QStringLiteral("R"), conv::NumDe(resultado)}};
  QString padrao;
  // Each branch adds just the binds its own condition names. NovoLaudo chooses standards by the
  // same two conditions, and the two must stay in step: otherwise a report could list
  // characteristics for which no limit row is found here.
  if (PadraoPorProduto) {
    padrao = QStringLiteral("CLT.CODPROD = :CODPROD");
    b.append({QStringLiteral("CODPROD"), conv::Int(codProd)});
  } else {
    padrao = QLatin1String(kInNiveis);
    b += Niveis(C().SelectValue(QStringLiteral("SELECT CODGRUPOPROD FROM TGFPRO WHERE CODPROD = :P"),
                                {{QStringLiteral("P"), conv::Int(codProd)}})
                    .toLongLong(),
                Graus);
  }
  // The first containing row in MAXIMO order, an open maximum first.
  const QVariantMap lim = conv::Linha(
      C(),
      QStringLiteral("SELECT CLI.CODCLT, CLI.MAXIMO, CLI.DESCONTAR, CLI.FORMULADESC FROM TGACLI CLI"
                     " JOIN TGACLT CLT ON CLT.CODCLT = CLI.CODCLT WHERE CLI.CODCLC = :CODCLC AND CLT.ATIVO = 'S' AND ") +
          padrao +
          QStringLiteral(" AND ((CLI.MINIMO <= :R AND CLI.MAXIMO >= :R) OR (CLI.MINIMO <= :R AND CLI.MAXIMO IS NULL)"
                         " OR (CLI.MAXIMO >= :R AND CLI.MINIMO IS NULL))"
                         " ORDER BY CASE WHEN CLI.MAXIMO IS NULL THEN 0 ELSE 1 END, CLI.MAXIMO, CLI.CODCLT"),
      b);
  // Both limits are inclusive, so ranges 0 to 14 and 14 to 16 both contain 14, and the order picks
  // the one ending at 14. A row with no minimum and no maximum matches nothing. A result outside
  // all rows isn't an error: it keeps standard 0 and discount 0.
  if (lim.isEmpty()) return d;
  d.CodClt = static_cast<int>(conv::Inteiro(lim, "CODCLT"));
  const QString formula = conv::TextoBruto(lim, "FORMULADESC");
  // A formula of blanks counts as none. The fixed discount is then used as stored, without the
  // rounding given to a formula's value, and an empty or unreadable one becomes 0.
  if (formula.trimmed().isEmpty()) {
    d.Descontar = NumeroResultado(lim.value(QStringLiteral("DESCONTAR"))).value_or(num::Decimal());
    return d;
  }
  // The evaluator is local to the call, and the four variables must be defined before the formula
  // is evaluated. Weights that are blank or unreadable on the report enter as 0.
  TdmArmAval aval(dm_);
  aval.RegistraDatasets();
  aval.IniciaVariaveis();
  const num::Decimal bruto = NumeroResultado(laudo.value(QStringLiteral("PESOBRUTO"))).value_or(num::Decimal());
  const num::Decimal tara = NumeroResultado(laudo.value(QStringLiteral("TARA"))).value_or(num::Decimal());
  aval.DefineVariavel(QStringLiteral("RESULTADO"), resultado.Valor());
  aval.DefineVariavel(QStringLiteral("PESOBRUTO"), bruto.Valor());
  aval.DefineVariavel(QStringLiteral("TARA"), tara.Valor());
  // The absolute value keeps the net weight from going negative: gross 100 and tare 130 give 30.
  aval.DefineVariavel(QStringLiteral("PESOLIQ"), (bruto - tara).Abs().Valor());
  const QString preparada =
      PreparaFormulaPesoDescontar(formula, CodTdcDaNota(conv::Inteiro(laudo, "NUNOTA")), resultado);
  // The evaluator works in floating point; rounding to 4 places turns 1.23456 into 1.2346 before
  // it is stored as a decimal.
  d.Descontar = num::Decimal::De(aval.CalculaFormulaDesconto(nuCll, d.CodClt, codClc, preparada)).Arredonda(4);
  return d;
}

// The note and its item are checked first, so a refusal uses no number from the counter. The
// report starts open ("A") and not approved ("N"), and its product is copied from the item.
qint64 TdmLaudoArmazem::NovoLaudo(qint64 nuNota, int sequencia) {
  ValidaNotaConfirmada(nuNota);
  const QVariantMap item = conv::Linha(
      C(),
      QStringLiteral("SELECT ITE.CODPROD, PRO.CODGRUPOPROD FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
                     " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA = :SEQ"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(sequencia)}});
  if (item.isEmpty()) throw Exception(QStringLiteral("Produto não encontrado na nota."));
  qint64 nuCll = 0;
  // Header and result rows share one transaction, so a failure can't leave a report holding only
  // part of its characteristics.
  C().InOwnTransaction([&] {
    nuCll = dm_.PegaCodigo(QStringLiteral("TGACLL"), QStringLiteral("NUCLL"), 0, 0);
    // The counter signals that it has run out with -1; raising here, inside the transaction, stops
    // before any row is inserted.
    if (nuCll == -1) throw Exception(QStringLiteral("Numeração estourada para Laudo!"));
    C().ExecSQL(QStringLiteral("INSERT INTO TGACLL (NUCLL, NUNOTA, SEQUENCIA, CODPROD, DHANALISE, STATUS, APROVADO, CODUSU,"
                               " DHALTER) VALUES (:NUCLL, :NUNOTA, :SEQ, :CODPROD, :DH, 'A', 'N', :CODUSU, :DH)"),
                {{QStringLiteral("NUCLL"), conv::Int(nuCll)},
                 {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                 {QStringLiteral("SEQ"), conv::Int(sequencia)},
                 {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(item, "CODPROD"))},
                 {QStringLiteral("DH"), conv::DataHora(dm_.DataHoraServidor())},
                 {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
    // One empty result per characteristic of the product's active standards.
    conv::Binds b;
    QString padrao;
    if (PadraoPorProduto) {
      padrao = QStringLiteral("CLT.CODPROD = :CODPROD");
      b.append({QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(item, "CODPROD"))});
    } else {
      padrao = QLatin1String(kInNiveis);
      b = Niveis(conv::Inteiro(item, "CODGRUPOPROD"), Graus);
    }
    // A characteristic occurs in many limit rows and possibly several standards, so DISTINCT keeps
    // one row for each. Code 0 must stay out: a CodVinc of 0 means "no parent", and GravaResultado
    // would take a characteristic 0 as the parent of all unlinked ones.
    const QList<QVariantMap> caracteristicas = conv::Linhas(
        C(),
        QStringLiteral("SELECT DISTINCT CLI.CODCLC, CLC.ORDEM FROM TGACLI CLI JOIN TGACLT CLT ON CLT.CODCLT = CLI.CODCLT"
                       " JOIN TGACLC CLC ON CLC.CODCLC = CLI.CODCLC WHERE CLT.ATIVO = 'S' AND CLI.CODCLC <> 0 AND ") +
            padrao + QStringLiteral(" ORDER BY 2, 1"),
        b);
    // The characteristic's code doubles as the row's SEQUENCIA, which is unique within the report
    // because the list has no repeats. RESULTADO is left null, and ConfirmaLaudo relies on that to
    // tell what hasn't been typed. With no matching standard the report is created without
    // results.
    for (const QVariantMap& c : caracteristicas)
      C().ExecSQL(QStringLiteral("INSERT INTO TGACLR (NUCLL, SEQUENCIA, CODCLC) VALUES (:NUCLL, :CLC, :CLC)"),
                  {{QStringLiteral("NUCLL"), conv::Int(nuCll)}, {QStringLiteral("CLC"), conv::Int(conv::Inteiro(c, "CODCLC"))}});
  });
  return nuCll;
}

// The order matters: the typed value is stored first, the parents are then summed from the stored
// rows, and the report's standard is chosen last, from the standards those steps wrote. One
// transaction keeps the three consistent.
void TdmLaudoArmazem::GravaResultado(qint64 nuCll, int codClc, std::optional<num::Decimal> resultado) {
  const QVariantMap laudo = Laudo(nuCll);
  if (laudo.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  ValidaNotaConfirmada(conv::Inteiro(laudo, "NUNOTA"));
  C().InOwnTransaction([&] {
    // Serves both the typed value and the parents' sums, so a sum is classified and discounted
    // exactly like a typed result. It updates an existing row and doesn't insert one; the rows
    // come from NovoLaudo.
    auto grava = [&](int clc, std::optional<num::Decimal> valor) {
      const int vinc = C().SelectValue(QStringLiteral("SELECT CODVINC FROM TGACLC WHERE CODCLC = :C"),
                                       {{QStringLiteral("C"), conv::Int(clc)}})
                           .toInt();
      conv::Binds b{{QStringLiteral("NUCLL"), conv::Int(nuCll)},
                    {QStringLiteral("CLC"), conv::Int(clc)},
                    {QStringLiteral("R"), valor ? conv::Txt(TextoResultado(*valor)) : db::BoundValue{QVariant(), db::FieldType::String}}};
      // For a linked characteristic only RESULTADO changes; the discount is worked out on the
      // parent's sum, so the same quantity isn't discounted twice.
      if (vinc != 0) {
        // A linked characteristic adds up into its parent: no standard of its own.
        C().ExecSQL(QStringLiteral("UPDATE TGACLR SET RESULTADO = :R WHERE NUCLL = :NUCLL AND CODCLC = :CLC"), b);
        return;
      }
      // Clearing a result also resets its discount and standard to 0; otherwise the old standard
      // would still count in AtualizaPadraoLaudo.
      const TDescontoResultado d = valor ? CalculaDesconto(nuCll, clc, *valor) : TDescontoResultado{};
      b.append({QStringLiteral("D"), conv::NumDe(d.Descontar)});
      b.append({QStringLiteral("CLT"), conv::Int(d.CodClt)});
      C().ExecSQL(QStringLiteral("UPDATE TGACLR SET RESULTADO = :R, DESCONTAR = :D, CODCLT = :CLT"
                                 " WHERE NUCLL = :NUCLL AND CODCLC = :CLC"),
                  b);
    };
    grava(codClc, resultado);
    // The parents' results are the sums of their linked characteristics.
    const QList<TResultadoLaudo> todos = TodosResultados(nuCll);
    // Every parent is recalculated, not just the one of the typed characteristic, and a value
    // typed directly on a parent is replaced by its children's sum. Empty children count as 0:
    // 1.5, 2 and an empty one give 3.5, and a parent whose children are all empty gets 0 rather
    // than staying blank.
    for (const TResultadoLaudo& pai : todos) {
      bool temFilhos = false;
      num::Decimal soma;
      for (const TResultadoLaudo& f : todos)
        if (f.CodVinc == pai.CodClc) {
          temFilhos = true;
          soma += f.Resultado.value_or(num::Decimal());
        }
      if (temFilhos) grava(pai.CodClc, soma);
    }
    AtualizaPadraoLaudo(nuCll);
  });
}

// Works from the standards stored in the result rows, so it must run after they are updated.
// Results with standard 0 add nothing unless a standard with that code exists.
void TdmLaudoArmazem::AtualizaPadraoLaudo(qint64 nuCll) {
  const QList<QVariantMap> padroes = conv::Linhas(
      C(),
      QStringLiteral("SELECT CLT.CODCLT, CLT.CLASSIFICACAO FROM TGACLT CLT WHERE CLT.CODCLT IN"
                     " (SELECT CLR.CODCLT FROM TGACLR CLR WHERE CLR.NUCLL = :NUCLL) ORDER BY CLT.CODCLT"),
      Chave(nuCll));
  // When no result names an existing standard nothing is written, and the report keeps the code it
  // had.
  if (padroes.isEmpty()) return;
  // CLASSIFICACAO is compared as an integer, with blank or non-numeric text as 0. The strict
  // comparison and the order by code make ties go to the lowest code: standards 3, 5 and 8 with
  // classifications 2, 4 and 4 give 5.
  QVariantMap melhor = padroes.first();
  for (const QVariantMap& p : padroes)
    if (p.value(QStringLiteral("CLASSIFICACAO")).toString().trimmed().toInt() >
        melhor.value(QStringLiteral("CLASSIFICACAO")).toString().trimmed().toInt())
      melhor = p;
  GravaLaudo(nuCll, QStringLiteral("CODCLT = :CLT"), {{QStringLiteral("CLT"), conv::Inteiro(melhor, "CODCLT")}});
}

// The first read refuses early without opening a transaction; the decision that counts is made
// again on the locked row. Every result must be filled, parents included, except those whose
// ExigLib is "S", which may stay empty.
void TdmLaudoArmazem::ConfirmaLaudo(qint64 nuCll) {
  // As the window shows it: an open report.
  const QVariantMap lido = Laudo(nuCll);
  if (lido.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  if (conv::Texto(lido, "STATUS") == QLatin1String("L")) throw Exception(QStringLiteral("Este Laudo já está confirmado."));
  if (AposLerLaudo) AposLerLaudo();
  {
    // The release request, the new status and the transgenic record stand or fall together: an
    // exception before the commit, such as an unsuitable model note, leaves the report open.
    db::Transaction t(C());
    // The report is read under its lock: of two sessions confirming it, the
    // second finds it confirmed.
    const QVariantMap laudo = conv::Linha(
        C(), QStringLiteral("SELECT NUNOTA, SEQUENCIA, STATUS FROM TGACLL WHERE NUCLL = :NUCLL") + C().GetDialect().RowLockSql(),
        Chave(nuCll));
    // Repeats the earlier checks because another session may have deleted or confirmed the report
    // between the two reads.
    if (laudo.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
    if (conv::Texto(laudo, "STATUS") == QLatin1String("L")) throw Exception(QStringLiteral("Este Laudo já está confirmado."));
    const qint64 nuNota = conv::Inteiro(laudo, "NUNOTA");
    if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota)).toInt() == 0)
      throw Exception(QStringLiteral("Nota não encontrada."));
    // Every result must be typed before the release is asked.
    for (const TResultadoLaudo& r : TodosResultados(nuCll))
      if (r.ExigLib != QLatin1String("S") && !r.Resultado)
        throw Exception(QStringLiteral("Todas as características devem ter resultados."));
    // Asked for only after the completeness check, since the request depends on the results, and
    // in the same transaction as the status, so a report can't become confirmed while its request
    // fails.
    SolicitaLiberacaoLaudo(nuCll, static_cast<int>(conv::Inteiro(laudo, "SEQUENCIA")));
    GravaLaudo(nuCll, QStringLiteral("STATUS = 'L'"), {});
    RegistraTransgenico(nuCll);
    t.Commit();
  }
  // Runs after the transaction has ended, so this exception reports the outcome without undoing
  // the confirmation. Callers must not read it as a sign that nothing was saved.
  if (!LaudoAprovado(nuCll)) throw Exception(QStringLiteral("O último Laudo informado não está positivo."));
}

// Marks the note item with a transgenic group taken from the results, at most once for each item,
// and then creates the service note if a model is configured. It opens no transaction;
// ConfirmaLaudo supplies it.
void TdmLaudoArmazem::RegistraTransgenico(qint64 nuCll) {
  const QList<QVariantMap> linhas = conv::Linhas(
      C(),
      QStringLiteral("SELECT GT.GRUPOTRANSG, CLR.RESULTADO FROM TGACLR CLR JOIN TGAGT GT ON GT.CODCLC = CLR.CODCLC"
                     " WHERE CLR.NUCLL = :NUCLL"),
      Chave(nuCll));
  // The highest group with a non-zero result wins; blank, unreadable and zero results are ignored.
  // If group 1 has 0.5, group 2 has 0 and group 3 is blank, the item gets group 1. With none left,
  // the method ends without touching the item.
  qint64 grupo = 0;
  for (const QVariantMap& l : linhas) {
    const std::optional<num::Decimal> r = NumeroResultado(l.value(QStringLiteral("RESULTADO")));
    if (r && !r->Zero()) grupo = std::max(grupo, conv::Inteiro(l, "GRUPOTRANSG"));
  }
  if (grupo <= 0) return;
  const QVariantMap laudo = Laudo(nuCll);
  const conv::Binds item{{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(laudo, "NUNOTA"))},
                         {QStringLiteral("SEQ"), conv::Int(conv::Inteiro(laudo, "SEQUENCIA"))}};
  // An item that already has a group keeps it. This also stops a later report of the same item
  // from generating a second service note.
  if (C().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                                     " AND GRUPOTRANSG IS NOT NULL"),
                      item)
          .toInt() > 0)
    return;
  conv::Binds b = item;
  b.append({QStringLiteral("G"), conv::Int(grupo)});
  C().ExecSQL(QStringLiteral("UPDATE TGFITE SET GRUPOTRANSG = :G WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), b);
  if (dm_.ParamInteiro(QStringLiteral("NOTAMODTRANSG")) != 0) GeraNotaServicoTransgenico(nuCll, static_cast<int>(grupo));
}

// Builds the note in dependency order: check the model, find the price, write the header, the
// single item and the financial entry, then confirm. It needs the caller's transaction, because a
// failure in a late step must also remove the rows already written.
qint64 TdmLaudoArmazem::GeraNotaServicoTransgenico(qint64 nuCll, int grupo) {
  const QVariantMap laudo = Laudo(nuCll);
  const qint64 nuNota = conv::Inteiro(laudo, "NUNOTA");
  const QVariantMap cab = conv::Linha(C(), QStringLiteral("SELECT CODEMP, CODPARC, NUMCONTRATO FROM TGFCAB WHERE NUNOTA = :NUNOTA"),
                                      conv::Nota(nuNota));
  const qint64 modelo = dm_.ParamInteiro(QStringLiteral("NOTAMODTRANSG"));
  // The model's header, copied as a new row of the live query.
  db::Query modeloCab(nullptr, &C());
  modeloCab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  // The query must be editable, since the new header is written through this same dataset by
  // DuplicaRegistro and Post.
  modeloCab.RequestLive = true;
  modeloCab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(modelo);
  modeloCab.ParamByName(QStringLiteral("NUNOTA")).DataType = db::FieldType::Integer;
  modeloCab.Open();
  if (modeloCab.IsEmpty()) throw Exception(QStringLiteral("Nota modelo %1 não encontrada.").arg(modelo));
  // An operation type has one row per change, and the latest DHALTER is the version in force. The
  // same DHALTER is later stored in DHTIPOPER, so the new note points to the version checked here.
  const QVariantMap top = conv::Linha(
      C(),
      QStringLiteral("SELECT TIPMOV, DHALTER, ATUALEST, ATUALFIN, TIPATUALFIN FROM TGFTOP T WHERE T.CODTIPOPER = :TOP"
                     " AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T.CODTIPOPER)"),
      {{QStringLiteral("TOP"), conv::Int(conv::Inteiro(modeloCab, "CODTIPOPER"))}});
  // The model's operation type must be a sale that moves no stock and posts a definite receivable.
  // The checks come before the number is taken and before any row is written. An operation type
  // that isn't found fails this first test.
  if (conv::Texto(top, "TIPMOV") != QLatin1String("V"))
    throw Exception(QStringLiteral("O modelo p/geração de Serv.Anál.Transg.não está com TOP do tipo Venda."));
  if (conv::Texto(top, "ATUALEST") != QLatin1String("N")) throw Exception(kTOPModelo + QStringLiteral("não deve atualizar estoque."));
  if (conv::Inteiro(top, "ATUALFIN") != 1) throw Exception(kTOPModelo + QStringLiteral("deve atualizar Receita."));
  if (conv::Texto(top, "TIPATUALFIN") == QLatin1String("P"))
    throw Exception(kTOPModelo + QStringLiteral("não deve provisionar financeiro."));

  // The service's price: the company's price table of today, 4 places.
  const int codServ = C().SelectValue(QStringLiteral("SELECT CODSERV FROM TGAGT WHERE GRUPOTRANSG = :G"),
                                      {{QStringLiteral("G"), conv::Int(grupo)}})
                          .toInt();
  const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
  const TDateTime hoje = dm_.DataServidor();
  const TDateTime agora = dm_.DataHoraServidor();
  // Without a price table the price stays 0: the note is still created, with value 0 and no
  // financial entry.
  num::Decimal preco;
  if (const std::optional<int> nuTab = DmEst().ObtemNuTab(codEmp, 0, hoje, 0, 0, 0))
    preco = num::Decimal::De(DmEst().ObtemPrecoProduto(*nuTab, codServ, hoje)).Arredonda(4);

  const qint64 nova = dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  if (nova == -1) throw Exception(QStringLiteral("Numeração estourada para Nota!"));
  // The time is dropped, so the negotiation, entry and invoicing dates are the day of the
  // analysis, while the movement date and time are those of the server now.
  const TDateTime dataAnalise = os::DateOf(os::FromQDateTime(laudo.value(QStringLiteral("DHANALISE")).toDateTime()));
  // From here until Post the assignments replace values copied from the model. A header field not
  // assigned below keeps the model's value, as CODTIPOPER does, so a field that belongs to one
  // note only must be added to this list.
  DuplicaRegistro(modeloCab);
  auto campo = [&](const char* nome) -> db::Field& { return modeloCab.FieldByName(QLatin1String(nome)); };
  campo("NUNOTA").SetAsInteger(nova);
  // Company, partner and contract come from the grain note, so the service is charged to the same
  // partner whatever the model holds.
  for (const char* c : {"CODEMP", "CODPARC", "NUMCONTRATO"}) campo(c).SetValue(cab.value(QLatin1String(c)));
  campo("DHTIPOPER").SetValue(top.value(QStringLiteral("DHALTER")));
  campo("TIPMOV").SetAsString(conv::Texto(top, "TIPMOV"));
  for (const char* c : {"DTNEG", "DTENTSAI", "DTFATUR"}) campo(c).SetAsDateTime(dataAnalise);
  campo("CODUSU").SetAsInteger(dm_.CodUsuLogado);
  campo("DTALTER").SetAsDateTime(agora);
  campo("DTMOV").SetAsDateTime(os::DateOf(agora));
  campo("HRMOV").SetAsInteger(HoraToInt(agora));
  // Created open: the note engine numbers, taxes and confirms it.
  campo("STATUSNOTA").SetAsString(QStringLiteral("A"));
  campo("NUMNOTA").SetAsInteger(0);
  // Amounts copied from the model would distort the new note's totals. The lookup tolerates a
  // column that is absent from the table, unlike the fields set through campo.
  for (const char* c : {"VLRSEG", "VLRFRETE", "BASEICMSFRETE", "VLRDESCTOT", "VLRDESTAQUE", "VLROUTROS", "VLRIRF",
                        "VLRDESCSERV", "VLRJURO", "VLREMB", "IPIEMB", "VLRINSS", "BASEICMS", "VLRICMS"})
    if (db::Field* f = modeloCab.FindField(QLatin1String(c))) f->SetAsFloat(0);
  // Equals the item's total, since the note has a single item of quantity 1.
  campo("VLRNOTA").SetAsFloat(preco.Valor());
  modeloCab.Post();
  const QString codVol = C().SelectValue(QStringLiteral("SELECT CODVOL FROM TGFPRO WHERE CODPROD = :P"),
                                         {{QStringLiteral("P"), conv::Int(codServ)}})
                             .toString();
  // With quantity 1 the unit price and the total are the same, so one bind fills both. The item is
  // inserted after the header is posted and carries the same open status, and ATUALESTOQUE 0
  // agrees with the operation type checked above.
  C().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, USOPROD,"
                             " QTDNEG, CODVOL, VLRUNIT, VLRTOT, CODUSU, DTALTER, ATUALESTOQUE, RESERVA, PENDENTE, STATUSNOTA)"
                             " VALUES (:NUNOTA, 1, :CODEMP, :CODPROD, 0, ' ', :USO, 1, :CODVOL, :PRECO, :PRECO, :CODUSU,"
                             " :DTALTER, 0, 'N', 'S', 'A')"),
              {{QStringLiteral("NUNOTA"), conv::Int(nova)},
               {QStringLiteral("CODEMP"), conv::Int(codEmp)},
               {QStringLiteral("CODPROD"), conv::Int(codServ)},
               {QStringLiteral("USO"), conv::Txt(ImpostosProdutoEmpresa().UsoProduto(codEmp, codServ))},
               {QStringLiteral("CODVOL"), conv::Txt(codVol)},
               {QStringLiteral("PRECO"), conv::NumDe(preco)},
               {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
               {QStringLiteral("DTALTER"), conv::DataHora(agora)}});
  // Only a positive price produces a financial entry. It is generated while the note is still
  // open, and the confirmation comes last, when header, item and entry all exist.
  if (preco.Sinal() > 0) RegistroDmGeraFin::Instancia().GeraFinanceiro(nova, 1, 0, QStringLiteral("N"));
  RegistroDmNumeracao::Instancia().ConfirmaNota(nova);
  return nova;
}

// The row is locked before its status is tested, so a confirmation in another session can't slip
// in between the test and the deletion. Both the report and its note must still be open, though
// ConfSemLaudo waives the rule for the note.
void TdmLaudoArmazem::ExcluiLaudo(qint64 nuCll) {
  db::Transaction t(C());
  const QVariantMap laudo = conv::Linha(
      C(), QStringLiteral("SELECT NUNOTA, STATUS FROM TGACLL WHERE NUCLL = :NUCLL") + C().GetDialect().RowLockSql(),
      Chave(nuCll));
  if (laudo.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  if (conv::Texto(laudo, "STATUS") == QLatin1String("L"))
    throw Exception(QStringLiteral("Um Laudo confirmado não pode ser excluído."));
  ValidaNotaConfirmada(conv::Inteiro(laudo, "NUNOTA"));
  // Results go first because they refer to the report by NUCLL; both deletions take effect
  // together at the commit.
  C().ExecSQL(QStringLiteral("DELETE FROM TGACLR WHERE NUCLL = :NUCLL"), Chave(nuCll));
  C().ExecSQL(QStringLiteral("DELETE FROM TGACLL WHERE NUCLL = :NUCLL"), Chave(nuCll));
  t.Commit();
}

// Follows the same pattern as ConfirmaLaudo: a quick refusal on a plain read, then the binding
// checks on the locked row. The approval is a stamp on the report; results and discounts stay as
// they are.
void TdmLaudoArmazem::AprovaLaudo(qint64 nuCll) {
  // As the window shows it: not yet approved.
  const QVariantMap lido = Laudo(nuCll);
  if (lido.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  if (conv::Texto(lido, "APROVADO") == QLatin1String("S")) throw Exception(QStringLiteral("Este Laudo já está aprovado."));
  if (AposLerLaudo) AposLerLaudo();
  db::Transaction t(C());
  const QVariantMap laudo = conv::Linha(
      C(),
      QStringLiteral("SELECT NUNOTA, SEQUENCIA, STATUS, APROVADO FROM TGACLL WHERE NUCLL = :NUCLL") + C().GetDialect().RowLockSql(),
      Chave(nuCll));
  if (laudo.isEmpty()) throw Exception(QStringLiteral("Laudo não encontrado."));
  // Report numbers come from a counter, so the highest one of the same note item is taken as the
  // latest. If an item has reports 40 and 43, approving 40 is refused even when 43 is still open.
  const qint64 ultimo = C().SelectValue(QStringLiteral("SELECT MAX(NUCLL) FROM TGACLL WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                                        {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(laudo, "NUNOTA"))},
                                         {QStringLiteral("SEQ"), conv::Int(conv::Inteiro(laudo, "SEQUENCIA"))}})
                            .toLongLong();
  if (ultimo != nuCll) throw Exception(QStringLiteral("Somente o último Laudo pode ser aprovado."));
  // Tested again because another session may have approved the report since the first read;
  // without this the second approval would overwrite the first one's user and time.
  if (conv::Texto(laudo, "APROVADO") == QLatin1String("S")) throw Exception(QStringLiteral("Este Laudo já está aprovado."));
  if (conv::Texto(laudo, "STATUS") != QLatin1String("L")) throw Exception(QStringLiteral("Confirme o Laudo primeiro."));
  GravaLaudo(nuCll, QStringLiteral("APROVADO = 'S', CODUSUAPROV = :APROV, DHAPROV = :DHAPROV"),
             {{QStringLiteral("APROV"), dm_.CodUsuLogado}, {QStringLiteral("DHAPROV"), os::ToQDateTime(dm_.DataHoraServidor())}});
  t.Commit();
}
