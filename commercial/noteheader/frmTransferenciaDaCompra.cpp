/*
 * Splits a purchase note into transfer notes, one for each partner, from quantities that the user
 * shares out by partner and product. The dialog collects the rows into an in-memory table; posting
 * or deleting a row totals its product again and reports whether the shares match the purchase,
 * which enables or disables OK. The data class must first be loaded with the purchase. Saving then
 * walks the rows in partner order inside one transaction, opens a note when the partner changes,
 * writes its items with their links to the purchase, and has taxes calculated when the note ends.
 * Running totals carried across the notes let the last row absorb the rounding differences.
 */
#include "commercial/noteheader/frmTransferenciaDaCompra.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "commercial/notes/escritaForcada.h"
#include "platform/num/Decimal.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmTransferenciaDaCompra {

const QString kForm = QStringLiteral("ESTUTFCP");
// Grava starts a note whenever CODPARC changes from one row to the next, so the rows of a partner
// must stand together. CODPARC follows NOMEPARC in the order to keep two partners of the same name
// from mixing.
const QString kOrdem = QStringLiteral("NOMEPARC;CODPARC;DESCRPROD;CODPROD");

// A date of 0 means no date and is bound as a typed null, so the column doesn't receive the
// calendar's day zero.
db::BoundValue Data(TDateTime v) {
  return v == 0 ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                : db::BoundValue{os::ToQDateTime(v), db::FieldType::DateTime};
}

num::Decimal Dv(db::DataSet& ds, const char* campo) { return num::Dec(conv::Numero(ds, campo)); }
// A running total held as a currency value (4 places).
void Acumula(double& total, num::Decimal v) { total = (num::Dec(total) + v).Arredonda(4).Valor(); }

// Writes a field the grids show read-only.
void Escreve(db::DataSet& ds, const char* campo, const QVariant& v) {
  // An ordinary assignment is meant for fields open to editing, while the code itself has to fill
  // columns marked ReadOnly for the user.
  AtribuiForcado(ds.FieldByName(QString::fromLatin1(campo)), v);
}

// The query belongs to dono and comes back closed. Its parameters are set and it is opened by the
// methods that use it.
db::Query* Consulta(QObject* dono, TDmTSI& dm, const char* nome, const QStringList& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->setObjectName(QString::fromLatin1(nome));
  q->SQL = sql;
  return q;
}

}  // namespace frmTransferenciaDaCompra
}  // namespace

// ---- the data and rules ---------------------------------------------------------------------------

TTransferenciaDaCompra::TTransferenciaDaCompra(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("TransferenciaDaCompra"));
  // INDITENS, the factor IncluiItem applies to the item values, comes from the view; the rest of
  // the row is the note itself.
  queCabecalho = frmTransferenciaDaCompra::Consulta(this, dm, "queCabecalho",
                          {QStringLiteral("SELECT CAB.*, V.INDITENS FROM TGFCAB CAB"),
                           QStringLiteral("JOIN VGFCAB V ON V.NUNOTA = CAB.NUNOTA"),
                           QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")});
  // SEQUENCIA > 0 leaves out negative sequences, which hold the entry side of transfer items (see
  // the UPDATE in IncluiItem). USALOCAL is joined in because IncluiItem tests it.
  queItens = frmTransferenciaDaCompra::Consulta(this, dm, "queItens",
                      {QStringLiteral("SELECT ITE.*, PRO.USALOCAL FROM TGFITE ITE"),
                       QStringLiteral("JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
                       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"),
                       QStringLiteral("ORDER BY ITE.SEQUENCIA")});
  // Serves two uses: the dialog's product search, which is thereby limited to products of this
  // purchase, and the rows from which Executa fills queMemProdutos.
  queProdutos = frmTransferenciaDaCompra::Consulta(this, dm, "queProdutos",
                         {QStringLiteral("SELECT PRO.DESCRPROD, ITE.CODPROD, ITE.CODVOL, ITE.CODLOCALORIG, ITE.CONTROLE,"),
                          QStringLiteral("  ITE.USOPROD, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRTOT"),
                          QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
                          QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"),
                          QStringLiteral("ORDER BY PRO.DESCRPROD, ITE.SEQUENCIA")});
  // Finds the transfer operation type among the destinations listed for the purchase's own type.
  // If several qualify, MIN takes the lowest code. An aggregate returns a row even when nothing
  // matches, so Executa tests the value for 0 as well as testing for an empty result.
  queTOPTransf = frmTransferenciaDaCompra::Consulta(this, dm, "queTOPTransf",
                          {QStringLiteral("SELECT MIN(REP.CODCOLREST) AS CODCOLREST FROM TGFREP REP"),
                           QStringLiteral("WHERE REP.CODTIPOPER = :CODTIPOPER AND REP.TIPREST = 'D'"),
                           QStringLiteral("AND REP.RESTRICAO = 'S'"),
                           QStringLiteral("AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = REP.CODCOLREST"),
                           QStringLiteral("            AND T.TIPMOV = 'T')")});
  // An operation type has one row per change, told apart by DHALTER. The subquery picks the
  // newest, and the TIPMOV test applies to that one: if the newest version isn't a "T", nothing is
  // returned.
  queTOP = frmTransferenciaDaCompra::Consulta(this, dm, "queTOP",
                    {QStringLiteral("SELECT T.ATUALEST, T.TIPMOV, T.CODTIPOPER, T.DHALTER, T.CODCFO_SAIDA,"),
                     QStringLiteral("  T.CODCFO_SAIDA_FORA, T.CODCFO_ENTRADA, T.CODCFO_ENTRADA_FORA, T.ATUALLIVFIS,"),
                     QStringLiteral("  T.PENDENTE"),
                     QStringLiteral("FROM TGFTOP T"),
                     QStringLiteral("WHERE T.CODTIPOPER = :CODTIPOPER AND T.TIPMOV = 'T'"),
                     QStringLiteral("AND T.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTOP V"),
                     QStringLiteral("                 WHERE V.CODTIPOPER = T.CODTIPOPER)")});
  queTPV = frmTransferenciaDaCompra::Consulta(this, dm, "queTPV",
                    {QStringLiteral("SELECT MAX(DHALTER) AS DHALTER FROM TGFTPV WHERE CODTIPVENDA = 0")});
  queParceiros = frmTransferenciaDaCompra::Consulta(this, dm, "queParceiros",
                          {QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR WHERE CODPARC <> 0"),
                           QStringLiteral("ORDER BY NOMEPARC")});

  // One row for each partner and product with the quantity the user gives them. These rows are
  // what Grava turns into items.
  queMemParceiros = new db::MemoryTable(this);
  queMemParceiros->setObjectName(QStringLiteral("queMemParceiros"));
  auto campo = [](db::DataSet& ds, const char* nome, db::FieldType tipo, int tamanho, const char* rotulo,
                  bool leitura) {
    db::Field& f = ds.AddField(QString::fromLatin1(nome), tipo, tamanho);
    f.DisplayLabel = QString::fromUtf8(rotulo);
    f.ReadOnly = leitura;
  };
  campo(*queMemParceiros, "CODPARC", db::FieldType::Integer, 0, "Cód.Parceiro", true);
  campo(*queMemParceiros, "NOMEPARC", db::FieldType::String, 60, "Nome Parceiro", true);
  campo(*queMemParceiros, "CODPROD", db::FieldType::Integer, 0, "Cód.Produto", true);
  campo(*queMemParceiros, "DESCRPROD", db::FieldType::String, 60, "Descrição Produto", true);
  // QUANTIDADE is the one column left open to editing. The key and name columns are read-only, so
  // an edit in the grid can't disturb the order Grava relies on.
  campo(*queMemParceiros, "QUANTIDADE", db::FieldType::Float, 0, "Quantidade", false);
  // The checks run before a row is stored and the totals after. A deletion needs both events,
  // because the product code can't be read once the row is gone.
  queMemParceiros->BeforePost = [this](db::DataSet&) { queMemParceirosBeforePost(); };
  queMemParceiros->AfterPost = [this](db::DataSet&) { queMemParceirosAfterPost(); };
  queMemParceiros->BeforeDelete = [this](db::DataSet&) { queMemParceirosBeforeDelete(); };
  queMemParceiros->AfterDelete = [this](db::DataSet&) { queMemParceirosAfterDelete(); };

  // The control table: QTDNEG is what was bought and QUANTIDADE the sum shared out so far, kept by
  // TotalizaProduto.
  queMemProdutos = new db::MemoryTable(this);
  queMemProdutos->setObjectName(QStringLiteral("queMemProdutos"));
  campo(*queMemProdutos, "CODPROD", db::FieldType::Integer, 0, "Cód.Produto", true);
  campo(*queMemProdutos, "DESCRPROD", db::FieldType::String, 60, "Descrição Produto", true);
  campo(*queMemProdutos, "QTDNEG", db::FieldType::Float, 0, "Qtd Negociada", true);
  campo(*queMemProdutos, "QUANTIDADE", db::FieldType::Float, 0, "Qtd Total", true);

  LocCompraTransf = static_cast<int>(dm.ParamInteiro(QStringLiteral("LOCCOMPRATRANSF")));
}

// Sets the defaults before reading the saved lines, so a user without saved preferences, or with
// just one of them, gets ICMS passed on and an empty series for the rest.
void TTransferenciaDaCompra::CarregaPreferencias() {
  QStringList lista;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, frmTransferenciaDaCompra::kForm, lista);
  RepassaICMS = true;
  SerieNota.clear();
  for (const QString& linha : lista) {
    const QString nome = linha.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
    // Takes everything after the first "=", so a value that itself contains "=" is kept whole.
    const QString valor = linha.section(QLatin1Char('='), 1);
    // Only "N" switches it off; an empty or unknown value counts as yes.
    if (nome == QLatin1String("REPASSAICMS")) RepassaICMS = valor.trimmed() != QLatin1String("N");
    else if (nome == QLatin1String("SERIENOTA")) SerieNota = valor.left(2);
  }
}

// Writes the two lines that CarregaPreferencias reads. Names are compared there in capitals, so
// the mixed case used here doesn't matter.
void TTransferenciaDaCompra::SalvaPreferencias() {
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, frmTransferenciaDaCompra::kForm,
                         {QStringLiteral("RepassaICMS=") + (RepassaICMS ? QStringLiteral("S") : QStringLiteral("N")),
                          QStringLiteral("SerieNota=") + SerieNota});
}

// Loads a purchase and prepares the run. It must come before Inclui and Grava, which rely on the
// queries, the operation type and the decimal places set here. A missing note, item or operation
// type throws, so the dialog isn't shown.
void TTransferenciaDaCompra::Executa(qint64 nuNota) {
  // Unit values to CUSTODEC places (2 when it is 0, as everywhere costs are
  // kept), but 4 for 5 or more unless ST is embedded or the database is
  // Oracle.
  int decimais = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CUSTODEC")));
  if (decimais == 0) decimais = 2;
  const bool stEmbut = dm_.ParamLogico(QStringLiteral("STEMBUT")).trimmed() == QLatin1String("S");
  // For example, 0 becomes 2, 3 stays 3, and 6 becomes 4; with STEMBUT "S" or on Oracle the 6
  // stays.
  if (decimais >= 5 && !stEmbut && !dm_.BancoOracle) decimais = 4;
  DecimaisUnitario = decimais;

  // Nothing else here empties these two tables, so a second call counts on this reopening to start
  // without the rows of an earlier purchase.
  for (db::MemoryTable* t : {queMemParceiros, queMemProdutos}) {
    t->Close();
    t->Open();
  }
  nuNotaCompra_ = nuNota;
  for (db::Query* q : {queCabecalho, queItens, queProdutos}) {
    q->Close();
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q->Open();
  }
  if (queCabecalho->IsEmpty()) throw Exception(QStringLiteral("Nota de Compra não encontrada."));
  if (queItens->IsEmpty() || queProdutos->IsEmpty())
    throw Exception(QStringLiteral("Produtos da Nota de Compra não foram encontrados."));

  queTOPTransf->Close();
  queTOPTransf->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(conv::Inteiro(*queCabecalho, "CODTIPOPER"));
  queTOPTransf->Open();
  // Covers both an empty result and the null that MIN gives when no type qualifies.
  const qint64 topTransf = queTOPTransf->IsEmpty() ? 0 : conv::Inteiro(*queTOPTransf, "CODCOLREST");
  if (topTransf == 0)
    throw Exception(QStringLiteral(
        "TOP da Nota de Compra não possui TOP de Transferência definida nas Restrições de TOP de Destino."));
  queTOP->Close();
  queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(topTransf);
  queTOP->Open();
  if (queTOP->IsEmpty()) throw Exception(QStringLiteral("TOP de Transferência não encontrada."));

  // The partner list doesn't depend on the note, so it stays open from one call to the next.
  if (!queParceiros->Active()) queParceiros->Open();

  for (queProdutos->First(); !queProdutos->Eof(); queProdutos->Next()) {
    queMemProdutos->Append();
    frmTransferenciaDaCompra::Escreve(*queMemProdutos, "CODPROD", conv::Inteiro(*queProdutos, "CODPROD"));
    frmTransferenciaDaCompra::Escreve(*queMemProdutos, "DESCRPROD", conv::Texto(*queProdutos, "DESCRPROD"));
    frmTransferenciaDaCompra::Escreve(*queMemProdutos, "QTDNEG", conv::Numero(*queProdutos, "QTDNEG"));
    // Nothing has been shared out yet, so the totals start at 0 and the call at the end reports
    // that the quantities don't match.
    frmTransferenciaDaCompra::Escreve(*queMemProdutos, "QUANTIDADE", 0.0);
    queMemProdutos->Post();
  }
  queMemProdutos->SortOnFields(QStringLiteral("DESCRPROD"));
  queMemProdutos->First();
  if (OnConferencia) OnConferencia(false);
}

// Reads the rows by index rather than with Locate, so the current record and the grid's position
// don't move.
bool TTransferenciaDaCompra::Incluido(int codParc, int codProd) {
  for (int r = 0; r < queMemParceiros->ModelRowCount(); ++r)
    if (queMemParceiros->ValueAt(r, queMemParceiros->FieldByName(QStringLiteral("CODPARC")).Index()).toInt() ==
            codParc &&
        queMemParceiros->ValueAt(r, queMemParceiros->FieldByName(QStringLiteral("CODPROD")).Index()).toInt() ==
            codProd)
      return true;
  return false;
}

// Adds one row. Post triggers the checks and the totals; afterwards the table is sorted into the
// order Grava needs, and the new row is made current again because sorting may have moved it. The
// caller asks Incluido first, as no duplicate is refused here.
void TTransferenciaDaCompra::Inclui(int codParc, const QString& nomeParc, int codProd, const QString& descrProd,
                                    double quantidade) {
  db::MemoryTable& m = *queMemParceiros;
  m.Append();
  frmTransferenciaDaCompra::Escreve(m, "CODPARC", codParc);
  frmTransferenciaDaCompra::Escreve(m, "NOMEPARC", nomeParc);
  frmTransferenciaDaCompra::Escreve(m, "CODPROD", codProd);
  frmTransferenciaDaCompra::Escreve(m, "DESCRPROD", descrProd);
  frmTransferenciaDaCompra::Escreve(m, "QUANTIDADE", quantidade);
  try {
    m.Post();
  } catch (...) {
    // Drops the half-filled row when a check refuses it; otherwise the table would stay in insert
    // mode with a row that breaks the rules.
    m.Cancel();
    throw;
  }
  m.SortOnFields(frmTransferenciaDaCompra::kOrdem);
  m.Locate(QStringList{QStringLiteral("CODPARC"), QStringLiteral("CODPROD")}, {codParc, codProd});
}

void TTransferenciaDaCompra::queMemParceirosBeforePost() {
  db::DataSet& m = *queMemParceiros;
  if (conv::Inteiro(m, "CODPARC") == 0) throw Exception(QStringLiteral("Parceiro deve ser informado."));
  if (conv::Inteiro(m, "CODPROD") == 0) throw Exception(QStringLiteral("Produto deve ser informado."));
  // Written as a negated "greater than", so that a value that isn't a number is refused along with
  // zero and negatives.
  if (!(conv::Numero(m, "QUANTIDADE") > 0)) throw Exception(QStringLiteral("Quantidade deve ser maior que zero."));
}

void TTransferenciaDaCompra::queMemParceirosAfterPost() {
  TotalizaProduto(static_cast<int>(conv::Inteiro(*queMemParceiros, "CODPROD")));
}

void TTransferenciaDaCompra::queMemParceirosBeforeDelete() {
  // Kept for queMemParceirosAfterDelete, when the current row is already another one.
  produtoExcluido_ = static_cast<int>(conv::Inteiro(*queMemParceiros, "CODPROD"));
}

void TTransferenciaDaCompra::queMemParceirosAfterDelete() { TotalizaProduto(produtoExcluido_); }

// Adds up the product's rows from the beginning instead of adjusting the old total, so inserting,
// changing and deleting need no separate arithmetic. With 10 bought, shares of 4 and 6 give 10 and
// match; deleting the 6 brings the total back to 4 and OnConferencia reports false.
void TTransferenciaDaCompra::TotalizaProduto(int codProd) {
  db::MemoryTable& m = *queMemParceiros;
  db::MemoryTable& p = *queMemProdutos;
  m.DisableControls();
  p.DisableControls();
  const int linha = m.RecNo();
  const int linhaProduto = p.RecNo();
  double total = 0;
  const int iProd = m.FieldByName(QStringLiteral("CODPROD")).Index();
  const int iQtd = m.FieldByName(QStringLiteral("QUANTIDADE")).Index();
  for (int r = 0; r < m.ModelRowCount(); ++r)
    if (m.ValueAt(r, iProd).toInt() == codProd) total += m.ValueAt(r, iQtd).toDouble();
  if (p.Locate(QStringLiteral("CODPROD"), {codProd})) {
    p.Edit();
    frmTransferenciaDaCompra::Escreve(p, "QUANTIDADE", total);
    p.Post();
  }
  if (linhaProduto > 0) p.SetRecNo(linhaProduto);
  // A deletion may have left fewer rows than the saved position, so the position is restored only
  // while it still exists.
  if (linha > 0 && linha <= m.RecordCount()) m.SetRecNo(linha);
  p.EnableControls();
  m.EnableControls();
  if (OnConferencia) OnConferencia(QuantidadesConferem());
}

bool TTransferenciaDaCompra::QuantidadesConferem() {
  db::MemoryTable& p = *queMemProdutos;
  // No product at all counts as not matching, which keeps the run closed before a purchase is
  // loaded.
  if (!p.Active() || p.IsEmpty()) return false;
  const int iNeg = p.FieldByName(QStringLiteral("QTDNEG")).Index();
  const int iQtd = p.FieldByName(QStringLiteral("QUANTIDADE")).Index();
  // The tolerance is for sums of binary fractions: 0.1 + 0.2 differs from 0.3 by about
  // 0.00000000000000006 and must still count as equal.
  for (int r = 0; r < p.ModelRowCount(); ++r)
    if (std::fabs(p.ValueAt(r, iQtd).toDouble() - p.ValueAt(r, iNeg).toDouble()) > 1e-9) return false;
  return true;
}

// Writes the transfer notes and returns false when there are no rows. The quantities must already
// match the purchase, because the last row takes whatever value remains; the method doesn't
// compare them itself, and the dialog keeps OK disabled until they do. A failure is thrown on to
// the caller with the row position and the grids restored.
bool TTransferenciaDaCompra::Grava() {
  db::MemoryTable& m = *queMemParceiros;
  if (!m.Active() || m.IsEmpty()) return false;
  TotalItens = TotalICMS = TotalRepRed = 0;
  LinhasGravadas = 0;
  // IncluiItem compares LinhasGravadas with this number to recognise the last row of the run.
  QtdLinhas = m.RecordCount();
  NotasGravadas.clear();
  NuNotaAtual = 0;
  const int linha = m.RecNo();
  m.DisableControls();
  // The whole run is one transaction (a savepoint inside a caller's, which
  // the caller commits): a failure rolls back every header, item and link
  // of it, and only them.
  db::Transaction t(dm_.dba);
  try {
    m.First();
    IniciaNota(static_cast<int>(conv::Inteiro(m, "CODPARC")));
    for (; !m.Eof(); m.Next()) {
      // Rows for partners 5, 5 and 8 give two notes: the first takes two items, and the change to
      // 8 finishes it and starts the second. The first note was started before the loop, and the
      // last is finished after it.
      if (conv::Inteiro(m, "CODPARC") != parceiroAtual_) {
        FinalizaNota();
        IniciaNota(static_cast<int>(conv::Inteiro(m, "CODPARC")));
      }
      IncluiItem();
    }
    FinalizaNota();
    t.Commit();
  } catch (...) {
    // t's end undoes the run.
    NotasGravadas.clear();
    NuNotaAtual = 0;
    if (linha > 0) m.SetRecNo(linha);
    m.EnableControls();
    throw;
  }
  if (linha > 0) m.SetRecNo(linha);
  m.EnableControls();
  return true;
}

// NuNotaAtual stays 0 until the header is written, so a failure in between leaves no number of a
// note that doesn't exist.
void TTransferenciaDaCompra::IniciaNota(int codParc) {
  NuNotaAtual = 0;
  parceiroAtual_ = codParc;
  IncluiCabecalho(codParc);
}

// Writes the header of one transfer note: company and cost centre come from the purchase, type and
// version from the transfer operation, dates from the server. The value starts at 0.00 and the
// items follow, so FinalizaNota can calculate only after them.
void TTransferenciaDaCompra::IncluiCabecalho(int codParc) {
  db::Query& cab = *queCabecalho;
  db::Query& top = *queTOP;
  queTPV->Close();
  queTPV->Open();
  // The date of the newest version of sale type 0, matching the CODTIPVENDA 0 written in the
  // INSERT. MAX returns a row even over no versions.
  const TDateTime dhTipVenda =
      queTPV->IsEmpty() ? 0 : queTPV->FieldByName(QStringLiteral("DHALTER")).AsDateTime();
  const TDateTime hoje = dm_.DataServidor();
  const QString serie = SerieNota.trimmed();
  const qint64 nuNota = dm_.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 0, 0);
  if (nuNota <= 0) throw Exception(QStringLiteral("Numeração estourada para Notas!"));
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODPARC, CODCENCUS, CODTIPOPER, DHTIPOPER,"
                     " CODTIPVENDA, DHTIPVENDA, VLRNOTA, TIPMOV, STATUSNOTA, DTNEG, DTMOV, DTALTER, PENDENTE, NUMNOTA,"
                     " OBSERVACAO, CODUSU, SERIENOTA)"
                     " VALUES (:NUNOTA, :CODEMP, :CODEMPNEGOC, :CODPARC, :CODCENCUS, :CODTIPOPER, :DHTIPOPER,"
                     " 0, :DHTIPVENDA, 0.00, :TIPMOV, 'A', :DTNEG, :DTMOV, :DTALTER, :PENDENTE, 0,"
                     " NULL, :CODUSU, :SERIENOTA)"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
       {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))},
       {QStringLiteral("CODEMPNEGOC"), conv::Int(conv::Inteiro(cab, "CODEMP"))},
       {QStringLiteral("CODPARC"), conv::Int(codParc)},
       {QStringLiteral("CODCENCUS"), conv::Int(conv::Inteiro(cab, "CODCENCUS"))},
       {QStringLiteral("CODTIPOPER"), conv::Int(conv::Inteiro(top, "CODTIPOPER"))},
       {QStringLiteral("DHTIPOPER"), frmTransferenciaDaCompra::Data(top.FieldByName(QStringLiteral("DHALTER")).AsDateTime())},
       {QStringLiteral("DHTIPVENDA"), frmTransferenciaDaCompra::Data(dhTipVenda)},
       {QStringLiteral("TIPMOV"), conv::Txt(conv::Texto(top, "TIPMOV"))},
       {QStringLiteral("DTNEG"), frmTransferenciaDaCompra::Data(hoje)},
       {QStringLiteral("DTMOV"), frmTransferenciaDaCompra::Data(hoje)},
       {QStringLiteral("DTALTER"), frmTransferenciaDaCompra::Data(hoje)},
       {QStringLiteral("PENDENTE"), conv::Txt(conv::Texto(top, "PENDENTE"))},
       {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
       {QStringLiteral("SERIENOTA"),
        serie.isEmpty() ? db::BoundValue{QVariant(), db::FieldType::String} : conv::Txt(serie)}});
  // Set after the INSERT has succeeded. IncluiItem uses this number for its rows, and the item
  // sequence starts again for the new note.
  NuNotaAtual = nuNota;
  NotasGravadas << nuNota;
  SequenciaAtual = 0;
}

// Turns the operation type's stock letter into the sign stored in the item's ATUALESTOQUE: E and R
// give 1, B gives -1, anything else, including an empty value, gives 0.
int TTransferenciaDaCompra::AtualEstoqueTOP(const QString& atualEst) {
  const QString a = atualEst.trimmed();
  if (a == QLatin1String("E") || a == QLatin1String("R")) return 1;
  if (a == QLatin1String("B")) return -1;
  return 0;
}

// Writes the current row as an item of the open note, then sets the destination location and links
// the item to the purchase. It reads the row at queMemParceiros's current position, so Grava must
// have called IniciaNota for its partner.
void TTransferenciaDaCompra::IncluiItem() {
  db::DataSet& m = *queMemParceiros;
  db::Query& cab = *queCabecalho;
  db::Query& ite = *queItens;
  const int codProd = static_cast<int>(conv::Inteiro(m, "CODPROD"));
  const double q = conv::Numero(m, "QUANTIDADE");
  // The first purchase item of the product gives the values and the link.
  if (!ite.Locate(QStringLiteral("CODPROD"), {codProd}))
    throw Exception(QStringLiteral("Produtos da Nota de Compra não foram encontrados."));
  if (conv::Texto(ite, "USALOCAL") != QLatin1String("S"))
    throw Exception(QStringLiteral("Produto %1 está cadastrado com a marcação de \"Usa Local\" igual a \"Não\".")
                        .arg(codProd));
  // A transfer whose source is also its destination would move nothing, so it stops the whole run.
  if (conv::Inteiro(ite, "CODLOCALORIG") == LocCompraTransf)
    throw Exception(
        QStringLiteral("Produto %1 possui Local igual ao Local Destino definido no parâmetro LOCCOMPRATRANSF.")
            .arg(codProd));
  // Counted after the checks and before the values are worked out, so that on the last row
  // LinhasGravadas equals QtdLinhas and the remainder branch is taken.
  ++LinhasGravadas;
  ++SequenciaAtual;

  const double qtdCompra = conv::Numero(ite, "QTDNEG");
  // The purchase item's values in the share of its quantity this row takes
  // (a purchase quantity of 0 gives 0).
  const num::Decimal compra = num::Dec(qtdCompra), qtd = num::Dec(q);
  num::Decimal unitario, total, icmsDec, bonif;
  if (LinhasGravadas < QtdLinhas) {
    const num::Decimal liquido = frmTransferenciaDaCompra::Dv(ite, "VLRTOT") - frmTransferenciaDaCompra::Dv(ite, "VLRDESC") + frmTransferenciaDaCompra::Dv(ite, "VLRSUBST") + frmTransferenciaDaCompra::Dv(ite, "VLRIPI");
    // With VLRTOT 100, VLRDESC 10, VLRIPI 5, no VLRSUBST, INDITENS 1 and 10 bought, the unit value
    // is 95 / 10 = 9.50. A row of 4 units then totals 38.00.
    unitario = liquido.Vezes(frmTransferenciaDaCompra::Dv(cab, "INDITENS")).Dividido(compra).Arredonda(DecimaisUnitario);
    total = qtd.Vezes(unitario).Arredonda(2);
    frmTransferenciaDaCompra::Acumula(TotalItens, total);
    if (RepassaICMS) {
      // The row's share by quantity: a VLRICMS of 18.00 on 10 units gives 18 x 4 / 10 = 7.20 for 4
      // units. The sum is kept so the last row can take the rest.
      icmsDec = frmTransferenciaDaCompra::Dv(ite, "VLRICMS").Vezes(qtd).Dividido(compra).Arredonda(2);
      frmTransferenciaDaCompra::Acumula(TotalICMS, icmsDec);
    }
    bonif = frmTransferenciaDaCompra::Dv(ite, "VLRREPRED").Vezes(qtd).Dividido(compra).Arredonda(2);
    frmTransferenciaDaCompra::Acumula(TotalRepRed, bonif);
  } else {
    // The last row of the run takes what is left of the purchase.
    total = (frmTransferenciaDaCompra::Dv(cab, "VLRNOTA") - num::Dec(TotalItens) + frmTransferenciaDaCompra::Dv(cab, "VLRREPREDTOT")).Arredonda(4);
    // Here the unit value is derived from the total, the reverse of the branch above. The divisor
    // isn't zero, because queMemParceirosBeforePost refuses such a quantity.
    unitario = total.Dividido(qtd).Arredonda(DecimaisUnitario);
    if (RepassaICMS) icmsDec = (frmTransferenciaDaCompra::Dv(cab, "VLRICMS") - num::Dec(TotalICMS)).Arredonda(4);
    bonif = (frmTransferenciaDaCompra::Dv(cab, "VLRREPREDTOT") - num::Dec(TotalRepRed)).Arredonda(4);
  }
  const double vlrUnit = unitario.Valor(), vlrTot = total.Valor(), icms = icmsDec.Valor(), descBonif = bonif.Valor();
  // VLRDESC holds both parts together, while VLRDESCBONIF repeats the second part by itself.
  const double vlrDesc = (icmsDec + bonif).Arredonda(4).Valor();

  // Product details come from the purchase item and the pending and stock flags from the
  // transfer's operation type. CODLOCALORIG here is the purchase's location, the place the goods
  // leave.
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL,"
                     " STATUSNOTA, PENDENTE, RESERVA, ATUALESTOQUE, QTDNEG, VLRUNIT, VLRTOT, USOPROD, CODCFO, VLRDESC,"
                     " VLRDESCBONIF)"
                     " VALUES (:NUNOTA, :SEQUENCIA, :CODEMP, :CODPROD, :CODLOCALORIG, :CONTROLE, :CODVOL,"
                     " 'A', :PENDENTE, 'N', :ATUALESTOQUE, :QTDNEG, :VLRUNIT, :VLRTOT, :USOPROD, 0, :VLRDESC,"
                     " :VLRDESCBONIF)"),
      {{QStringLiteral("NUNOTA"), conv::Int(NuNotaAtual)},
       {QStringLiteral("SEQUENCIA"), conv::Int(SequenciaAtual)},
       {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))},
       {QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODLOCALORIG"), conv::Int(conv::Inteiro(ite, "CODLOCALORIG"))},
       {QStringLiteral("CONTROLE"), conv::Txt(ite.FieldByName(QStringLiteral("CONTROLE")).AsString())},
       {QStringLiteral("CODVOL"), conv::Txt(ite.FieldByName(QStringLiteral("CODVOL")).AsString())},
       {QStringLiteral("PENDENTE"), conv::Txt(conv::Texto(*queTOP, "PENDENTE"))},
       {QStringLiteral("ATUALESTOQUE"), conv::Int(AtualEstoqueTOP(conv::Texto(*queTOP, "ATUALEST")))},
       {QStringLiteral("QTDNEG"), conv::Num(q)},
       {QStringLiteral("VLRUNIT"), conv::Num(vlrUnit)},
       {QStringLiteral("VLRTOT"), conv::Num(vlrTot)},
       {QStringLiteral("USOPROD"), conv::Txt(ite.FieldByName(QStringLiteral("USOPROD")).AsString())},
       {QStringLiteral("VLRDESC"), conv::Num(vlrDesc)},
       {QStringLiteral("VLRDESCBONIF"), conv::Num(descBonif)}});
  // The entry side of the item (kept by the database for transfers) goes
  // into the destination location.
  dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = :CODLOCALORIG WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
      {{QStringLiteral("CODLOCALORIG"), conv::Int(LocCompraTransf)},
       {QStringLiteral("NUNOTA"), conv::Int(NuNotaAtual)},
       {QStringLiteral("SEQUENCIA"), conv::Int(-SequenciaAtual)}});
  // Links the new item to the purchase item its values came from, with this row's quantity as the
  // part attended. It runs after the item INSERT, whose note and sequence it refers to.
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                     " ORDEMPROD, STATUSNOTA)"
                     " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA, NULL, NULL, 'A')"),
      {{QStringLiteral("NUNOTA"), conv::Int(NuNotaAtual)},
       {QStringLiteral("SEQUENCIA"), conv::Int(SequenciaAtual)},
       {QStringLiteral("NUNOTAORIG"), conv::Int(nuNotaCompra_)},
       {QStringLiteral("SEQUENCIAORIG"), conv::Int(conv::Inteiro(ite, "SEQUENCIA"))},
       {QStringLiteral("QTDATENDIDA"), conv::Num(q)}});
}

void TTransferenciaDaCompra::FinalizaNota() {
  // No note is open, so there is nothing to calculate.
  if (NuNotaAtual == 0) return;
  // Taxes and totals of the note, inside the run's transaction; the notes
  // stay unconfirmed.
  RegistroDmNumeracao::Instancia().CalculaICMS(NuNotaAtual, 1);
  // Marks the note as closed; IniciaNota sets the next one.
  NuNotaAtual = 0;
}

// ---- the dialog -----------------------------------------------------------------------------------

std::function<int(TfrmTransferenciaDaCompra&)> TfrmTransferenciaDaCompra::ExecutaModal =
    [](TfrmTransferenciaDaCompra& d) { return d.exec(); };

// Builds the controls around a data object owned by the dialog. The searches are tied to queries
// that are still closed or empty at this point; Executa opens them for a given purchase.
TfrmTransferenciaDaCompra::TfrmTransferenciaDaCompra(TDmTSI& dm, QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmTransferenciaDaCompra"));
  setWindowTitle(QStringLiteral("Transferência a partir da Nota Compra"));
  Dados = new TTransferenciaDaCompra(dm, this);

  auto* lblParceiro = new QLabel(QStringLiteral("Parceiro:"), pnlCentro);
  pesParceiro = new TPesqDuplo(pnlCentro);
  pesParceiro->setObjectName(QStringLiteral("pesParceiro"));
  pesParceiro->SetLookupField(QStringLiteral("CODPARC"));
  pesParceiro->SetLookupDisplay(QStringLiteral("NOMEPARC"));
  pesParceiro->SetLookUpSource(Dados->queParceiros);
  pesParceiro->SetListTableDLG(Dados->queParceiros);
  lblParceiro->setBuddy(pesParceiro);
  auto* lblProduto = new QLabel(QStringLiteral("Produto:"), pnlCentro);
  pesProduto = new TPesqDuplo(pnlCentro);
  pesProduto->setObjectName(QStringLiteral("pesProduto"));
  pesProduto->SetLookupField(QStringLiteral("CODPROD"));
  pesProduto->SetLookupDisplay(QStringLiteral("DESCRPROD"));
  pesProduto->SetLookUpSource(Dados->queProdutos);
  pesProduto->SetListTableDLG(Dados->queProdutos);
  lblProduto->setBuddy(pesProduto);
  auto* lblQuantidade = new QLabel(QStringLiteral("Quantidade:"), pnlCentro);
  edtQuantidade = new QLineEdit(pnlCentro);
  edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
  lblQuantidade->setBuddy(edtQuantidade);
  btnIncluir = new QPushButton(QStringLiteral("&Incluir"), pnlCentro);
  btnIncluir->setObjectName(QStringLiteral("btnIncluir"));
  btnIncluir->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder, nullptr, this));
  griParceiros = new TTovGrade(pnlCentro);
  griParceiros->setObjectName(QStringLiteral("griParceiros"));
  griProdutos = new TTovGrade(pnlCentro);
  griProdutos->setObjectName(QStringLiteral("griProdutos"));
  // The control grid is for reading only. The partner grid keeps its edit triggers, because its
  // quantity may be corrected in place.
  griProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* lblSerie = new QLabel(QStringLiteral("Série da Nota:"), pnlCentro);
  edtSerie = new QLineEdit(pnlCentro);
  edtSerie->setObjectName(QStringLiteral("edtSerie"));
  edtSerie->setMaxLength(2);
  edtSerie->setFixedWidth(40);
  lblSerie->setBuddy(edtSerie);

  auto* grade = new QGridLayout(pnlCentro);
  grade->setContentsMargins(8, 8, 8, 8);
  grade->addWidget(lblParceiro, 0, 0);
  grade->addWidget(pesParceiro, 0, 1, 1, 3);
  grade->addWidget(lblProduto, 1, 0);
  grade->addWidget(pesProduto, 1, 1, 1, 3);
  grade->addWidget(lblQuantidade, 2, 0);
  grade->addWidget(edtQuantidade, 2, 1);
  grade->addWidget(btnIncluir, 2, 3);
  grade->addWidget(griParceiros, 3, 0, 1, 4);
  grade->addWidget(griProdutos, 4, 0, 1, 4);
  auto* linhaSerie = new QHBoxLayout;
  linhaSerie->addWidget(lblSerie);
  linhaSerie->addWidget(edtSerie);
  linhaSerie->addStretch(1);
  grade->addLayout(linhaSerie, 5, 0, 1, 4);
  grade->setColumnStretch(2, 1);
  grade->setRowStretch(3, 2);
  grade->setRowStretch(4, 1);

  popMenu = new QMenu(this);
  popMenu->setObjectName(QStringLiteral("popMenu"));
  popRepassaICMS = popMenu->addAction(QStringLiteral("Repassa o ICMS na transferência?"));
  popRepassaICMS->setObjectName(QStringLiteral("popRepassaICMS"));
  popRepassaICMS->setCheckable(true);
  // The handlers report refused input by throwing, so they are run through Protegido instead of
  // being connected bare.
  connect(popRepassaICMS, &QAction::triggered, this, [this] { Protegido([this] { popRepassaICMSClick(); }); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popMenu->popup(mapToGlobal(p)); });

  // "&Incluir" is the default button.
  btnOK->setDefault(false);
  btnOK->setAutoDefault(false);
  // Enter in the quantity field then adds the row, which suits typing many rows in turn, instead
  // of generating the notes.
  btnIncluir->setDefault(true);
  connect(btnIncluir, &QPushButton::clicked, this, [this] { Protegido([this] { btnIncluirClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  // The data class knows nothing of the dialog; this callback is how the result of its comparison
  // reaches the OK button.
  Dados->OnConferencia = [this](bool ok) { btnOK->setEnabled(ok); };
  resize(640, 480);
  // Comes last because loading the preferences writes to the menu action and the series field
  // created above.
  FormCreate();
}

TfrmTransferenciaDaCompra::~TfrmTransferenciaDaCompra() = default;

void TfrmTransferenciaDaCompra::FormCreate() {
  TfTovOkCan::FormCreate();
  // The shared note engine (made on first use).
  RegistroDmNumeracao::Instancia();
  CarregaPreferencias();
}

void TfrmTransferenciaDaCompra::CarregaPreferencias() {
  Dados->CarregaPreferencias();
  popRepassaICMS->setChecked(Dados->RepassaICMS);
  edtSerie->setText(Dados->SerieNota);
}

// The series is read from its field here, while the ICMS choice is already in Dados, kept there by
// popRepassaICMSClick.
void TfrmTransferenciaDaCompra::SalvaPreferencias() {
  Dados->SerieNota = edtSerie->text();
  Dados->SalvaPreferencias();
}

// Dados holds the choice and the menu mark follows it. Qt has already flipped the mark when
// triggered arrives; setChecked brings both into line and doesn't emit triggered, so there is no
// loop.
void TfrmTransferenciaDaCompra::popRepassaICMSClick() {
  Dados->RepassaICMS = !Dados->RepassaICMS;
  popRepassaICMS->setChecked(Dados->RepassaICMS);
}

// Loads the purchase first, so an exception there leaves before the dialog opens. The return value
// is the dialog's result.
int TfrmTransferenciaDaCompra::Executa(qint64 nuNota) {
  Dados->Executa(nuNota);
  griParceiros->SetDataSet(Dados->queMemParceiros);
  griProdutos->SetDataSet(Dados->queMemProdutos);
  // The grid's model is looked up after SetDataSet, and the colours are skipped if there is none.
  if (griParceiros->Modelo())
    griParceiros->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) {
      return griParceirosCalcCellColors(f, linha, papel);
    };
  if (griProdutos->Modelo())
    griProdutos->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) {
      return griProdutosCalcCellColors(f, linha, papel);
    };
  btnOK->setEnabled(false);
  // Lets the preferences be saved again when the same dialog object is opened another time.
  fechado_ = false;
  return ExecutaModal(*this);
}

// Checks the three inputs and adds a row. Each refusal thrown here puts the focus on the field to
// correct before the message.
void TfrmTransferenciaDaCompra::btnIncluirClick() {
  pesParceiro->ChaveParaDescricao();
  pesParceiro->Valida();
  pesProduto->ChaveParaDescricao();
  pesProduto->Valida();
  bool ok = false;
  // Accepts a decimal comma as well as a point, so "2,5" is read as 2.5. Empty or unreadable text
  // leaves ok false and is refused together with zero and negatives.
  const double qtd = edtQuantidade->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok || !(qtd > 0)) {
    edtQuantidade->setFocus();
    throw Exception(QStringLiteral("Quantidade deve ser maior que zero."));
  }
  // Text that isn't a number gives 0, which queMemParceirosBeforePost refuses when the row is
  // posted.
  const int codParc = pesParceiro->Text().trimmed().toInt();
  const int codProd = pesProduto->Text().trimmed().toInt();
  if (Dados->Incluido(codParc, codProd)) {
    pesParceiro->setFocus();
    throw Exception(QStringLiteral("Parceiro e Produto já estão incluídos."));
  }
  // The names stored with the row are read from the lists' current records, so both lists are
  // first moved to the chosen codes.
  Dados->queParceiros->Locate(QStringLiteral("CODPARC"), {codParc});
  Dados->queProdutos->Locate(QStringLiteral("CODPROD"), {codProd});
  Dados->Inclui(codParc, Dados->queParceiros->FieldByName(QStringLiteral("NOMEPARC")).AsString().trimmed(), codProd,
                Dados->queProdutos->FieldByName(QStringLiteral("DESCRPROD")).AsString().trimmed(), qtd);
  // Partner and product stay filled in, so the next row needs only what differs.
  edtQuantidade->clear();
  pesParceiro->setFocus();
}

// The series is copied first because IncluiCabecalho reads it from Dados. If Grava throws or has
// no rows, accept isn't reached and the dialog stays open with its rows.
void TfrmTransferenciaDaCompra::btnOKClick() {
  Dados->SerieNota = edtSerie->text();
  if (!Dados->Grava()) return;
  if (!Dados->NotasGravadas.isEmpty()) ui::ShowMessage(QStringLiteral("Transferências geradas com sucesso."));
  accept();
}

void TfrmTransferenciaDaCompra::FormClose() {
  // Closing the window reaches this method through closeEvent and again through done, since
  // QDialog's own close handling rejects the dialog. The flag makes the preferences be saved once.
  if (fechado_) return;
  fechado_ = true;
  Protegido([this] { SalvaPreferencias(); });
}

void TfrmTransferenciaDaCompra::closeEvent(QCloseEvent* e) {
  FormClose();
  TfTovOkCan::closeEvent(e);
}

// OK and Cancel end here without a close event, so the preferences are saved on this path too,
// even when the dialog is cancelled.
void TfrmTransferenciaDaCompra::done(int r) {
  FormClose();
  TfTovOkCan::done(r);
}

namespace {
namespace frmTransferenciaDaCompra {
// Gives read-only columns the button colour, so the user sees where typing is possible. An empty
// QVariant leaves the grid's normal look for other roles and for editable columns.
QVariant CorSomenteLeitura(const TTovGrade* grade, const db::Field& campo, int linha, int papel) {
  if (papel != Qt::BackgroundRole || !campo.ReadOnly) return QVariant();
  // A selected row keeps the selection colour; a background set here would hide it.
  if (grade->selectionModel() && grade->selectionModel()->isRowSelected(linha, QModelIndex())) return QVariant();
  return QApplication::palette().color(QPalette::Button);
}
}  // namespace frmTransferenciaDaCompra
}  // namespace

QVariant TfrmTransferenciaDaCompra::griProdutosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  return frmTransferenciaDaCompra::CorSomenteLeitura(griProdutos, campo, linha, papel);
}

QVariant TfrmTransferenciaDaCompra::griParceirosCalcCellColors(const db::Field& campo, int linha, int papel) const {
  return frmTransferenciaDaCompra::CorSomenteLeitura(griParceiros, campo, linha, papel);
}
