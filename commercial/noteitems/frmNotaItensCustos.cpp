// The items' costs and the sale prices that follow from them, for a note
// whose operation type prices its products (the TOP's PRECIFICA neither "N"
// nor "A"): the confirmation and the header's cost command run it. Each
// item's cost comes from the cost formulas; the average costs of its key
// are walked again; with PRECIFICA "S" a new sale price is written for the
// product and its family.
#include <QScopeGuard>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/noteitems/valoresItem.h"
#include "pricing/dmCusto.h"
#include "pricing/dmProd.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"

using num::Decimal;

namespace {
namespace frmNotaItensCustos {

// The header's date column a date parameter names (0 DTNEG, 1 DTENTSAI,
// 2 DTMOV, 3 DTFATUR, anything else DTMOV).
QString ColunaData(qint64 escolha) {
  switch (escolha) {
    case 0: return QStringLiteral("DTNEG");
    case 1: return QStringLiteral("DTENTSAI");
    case 3: return QStringLiteral("DTFATUR");
    default: return QStringLiteral("DTMOV");
  }
}

// The date of that column of the header; an empty one is refused.
TDateTime DataDoCabecalho(db::DataSet* cab, const QString& coluna) {
  db::Field* f = cab && cab->Active() ? cab->FindField(coluna) : nullptr;
  if (!f || f->IsNull() || f->AsDateTime() == 0)
    throw Exception(QStringLiteral("A ") + coluna + QStringLiteral(" deve ser informada."));
  return f->AsDateTime();
}

}  // namespace frmNotaItensCustos
}  // namespace

TDateTime TfrmNotaItensGrade::DataCusto() {
  return frmNotaItensCustos::DataDoCabecalho(Cabecalho, frmNotaItensCustos::ColunaData(Inteiro(QStringLiteral("DTPATUCUST"))));
}

void TfrmNotaItensGrade::CalculaCustosPrecos() {
  // 1.
  const QString precifica = CampoTOP("PRECIFICA");
  if (EstaVazio() || precifica == QLatin1String("N") || precifica == QLatin1String("A")) return;
  TDmTSI* dm = DmAtivo();
  if (!dm || !Cabecalho) return;
  db::DataSet& ds = *dsetSingle;
  db::Connection& con = dsetSingle->Database();
  CarregarParamComerciais();
  // 2. The evaluator and the cost module, made once; the evaluator reads
  // the sources afresh at every header load.
  if (!AvaliadorCustos) {
    AvaliadorCustos = new TfrmAvaliador(*dm, this);
    AvaliadorCustos->DesativaCache();
    AvaliadorCustos->IniciaVariaveis();
  }
  if (!CustoItens) CustoItens = new TdmCusto(*dm, this);
  TfrmAvaliador& aval = *AvaliadorCustos;
  aval.CarregaCabecalho(*Cabecalho, false);
  // 3. The company of the costs.
  const bool porEmp = Ligado(QStringLiteral("CUSTOPOREMP"));
  int empresa = 1;
  if (porEmp)
    empresa = static_cast<int>(CampoCab(TipMov == QLatin1Char('T') ? "CODEMPNEGOC" : "CODEMP").toLongLong());
  // 4. The cost date: the entry's date and time in the hour mode, else the
  // day of the cost date.
  TDateTime dataCusto = 0;
  db::Field* hrEntSai = Cabecalho->FindField(QStringLiteral("HRENTSAI"));
  if (Inteiro(QStringLiteral("DTPATUCUST")) == 1 && ParamLogico(QStringLiteral("CUSTOCOMHORA")).trimmed() == QLatin1String("S") &&
      hrEntSai && !hrEntSai->IsNull() && hrEntSai->AsDateTime() != 0)
    dataCusto = hrEntSai->AsDateTime();
  else
    dataCusto = os::DateOf(DataCusto());
  // 5. The server date, kept; the walk of the averages from the later one.
  DataServidorCustos = dm->DataServidor();
  const TDateTime recalculo = std::max(DataServidorCustos, dataCusto);
  const bool transferencia = TipMov == QLatin1Char('T');
  // 6.
  ds.DisableControls();
  const auto reativa = qScopeGuard([&ds] {
    ds.EnableControls();
  });
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const int produto = ProdutoAtual();
    // 6.1 Where the cost is kept.
    const int local = LocalCusto(static_cast<int>(Campo(transferencia ? "CODLOCALDEST" : "CODLOCALORIG").AsInteger()));
    const QString controle = ControleCusto(Campo(transferencia ? "CONTROLEDEST" : "CONTROLE").AsString());
    // 6.2 A newer cost row of the key keeps the item's cost and price.
    if (!Ligado(QStringLiteral("ATUALCUSINDEP"))) {
      const QVariant ultima = con.SelectValue(
          QStringLiteral("SELECT MAX(CN.DTATUAL) FROM TGFCUS CN WHERE CN.CODPROD = :CODPROD AND CN.CODEMP = :CODEMP"
                         " AND CN.CODLOCAL = :CODLOCAL AND CN.CONTROLE = :CONTROLE"),
          {{QStringLiteral("CODPROD"), db::BoundValue{static_cast<qint64>(produto)}},
           {QStringLiteral("CODEMP"), db::BoundValue{static_cast<qint64>(empresa)}},
           {QStringLiteral("CODLOCAL"), db::BoundValue{static_cast<qint64>(local)}},
           {QStringLiteral("CONTROLE"), db::BoundValue{controle}}});
      if (ultima.isValid() && !ultima.isNull()) {
        const TDateTime dt = ultima.typeId() == QMetaType::QString
                                 ? os::FromQDateTime(os::ParseIsoDateTime(ultima.toString()))
                                 : os::FromQDateTime(ultima.toDateTime());
        if (dt > dataCusto) continue;
      }
    }
    // 6.3 The item's cost.
    double custo = 0;
    aval.CalculaCustoItem(ds, local, custo, dataCusto, controle, empresa);
    // 6.4-5 The running averages of the item's key, the key bound.
    if (Ligado(QStringLiteral("CALCCUSTOMEDCAF"))) {
      QList<QPair<QString, QVariant>> chaves{{QStringLiteral("CODPROD"), produto}};
      if (porEmp) chaves.append({QStringLiteral("CODEMP"), empresa});
      if (Ligado(QStringLiteral("CUSTOPORLOC"))) chaves.append({QStringLiteral("CODLOCAL"), local});
      if (Ligado(QStringLiteral("CUSTOPORCONT"))) chaves.append({QStringLiteral("CONTROLE"), controle});
      QString mensagem;
      CustoItens->CalculaCustoMedioChaves(QString::number(empresa), chaves, mensagem, {}, false, recalculo,
                                          os::DateOf(dataCusto));
      aval.CarregaCustoMedio(os::DateOf(dataCusto));
    }
    // 6.6 The sale price.
    if (precifica != QLatin1String("S") || Inteiro(QStringLiteral("TIPATUALTAB")) != 0) continue;
    const TDateTime dataPreco = os::DateOf(frmNotaItensCustos::DataDoCabecalho(
        Cabecalho, frmNotaItensCustos::ColunaData(ParamInteiro(QStringLiteral("DTPDTVIGOR")))));
    int tabela = 0;
    qint64 formula = Cadastro(QStringLiteral("SELECT CODFORMPREC FROM TGFPRO WHERE CODPROD = :C"), produto).toLongLong();
    if (porEmp) {
      tabela = static_cast<int>(Cadastro(QStringLiteral("SELECT CODTABCALC FROM TGFEMP WHERE CODEMP = :C"), empresa).toLongLong());
      const QVariant daEmpresa = Cadastro(QStringLiteral("SELECT CODFORMPREC FROM TGFEMP WHERE CODEMP = :C"), empresa);
      if (daEmpresa.isValid() && !daEmpresa.isNull() && daEmpresa.toLongLong() != 0) formula = daEmpresa.toLongLong();
    }
    aval.DefineTabelaPreco(tabela);
    const QString texto = formula != 0 ? aval.FormulaPrecoTabela(static_cast<int>(formula)) : QString();
    const int casas = DecVlr();
    Decimal preco;
    if (!texto.trimmed().isEmpty()) {
      preco = Decimal::De(aval.AvaliaFormula(texto)).Arredonda(casas);
    } else {
      const Decimal margem = Decimal::De(
          Cadastro(QStringLiteral("SELECT MARGLUCRO FROM TGFPRO WHERE CODPROD = :C"), produto).toDouble());
      preco = valoresItem::PrecoPelaMargem(Decimal::De(custo), margem, casas);
    }
    const int localPreco = LocalPreco(static_cast<int>(Campo("CODLOCALORIG").AsInteger()));
    const QString controlePreco = ControlePreco(Campo("CONTROLE").AsString());
    db::Field* altPreco = ds.FindField(QStringLiteral("ALTPRECO"));
    const QString modo = altPreco && altPreco->Visible ? altPreco->AsString().trimmed() : QString();
    aval.GravaPrecoVenda(produto, localPreco, modo, DataServidorCustos, dataPreco, controlePreco, preco.Valor());
    aval.GravaPrecoFamilia(produto, localPreco, DataServidorCustos, dataPreco, controlePreco, preco.Valor());
  }
  // 7.
  ds.First();
}
