// The rules a title passes in the financial movement window: the defaults of
// a new title, the refusals before an edit, the checks of the post in their
// order, the statements that write the row, and the checks and deletes of a
// delete (every check first, then every delete in one transaction).
#include <QAction>
#include <QLabel>
#include <QColor>
#include <QPalette>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/DBInsp.h"
#include "base/forms/tovr1DB.h"
#include "base/security/dmRestTOP.h"
#include "base/security/metdreal.h"
#include "base/servicos/IDmTGF.h"
#include "pricing/dmImpostos.h"
#include "finance/listasPesquisa.h"
#include "finance/titles/CopiarRateio.h"
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/gravaTitulo.h"
#include "finance/titles/registroTitulo.h"
#include "platform/db/Conflito.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace frmMovFinRegras {

// Columns whose values GuardaValoresOriginais copies into Instantaneo when an edit begins. The
// post's rules that ask Mudou about a column use names found here, so a new rule of that kind
// needs its column added to this list. CODVEND, CODREG and the VLRTOTALORC sum are added
// separately by that method.
const char* const kInstantaneo[] = {
    "RECDESP", "PROVISAO", "DHMOV", "CODTIPTIT", "CODCTABCOINT", "VLRJURO", "VLRMULTA", "TIPJURO", "TIPMULTA",
    "VLRDESC", "VLRMULTALIB", "VLRJUROLIB", "DTBAIXAPREV", "PDD", "NUMNOTA", "VLRDESDOB", "CODTIPOPER", "DTNEG",
    "DTVENC", "DTENTSAI", "CODEMP", "DESDOBRAMENTO", "CODMOEDA", "VLRMOEDA", "DESDOBDUPL", "CODVEICULO", "NUMDUPL",
    "CODPARC", "CODCENCUS", "CODNAT", "CODPROJ", "SERIENOTA", "ORIGEM", "NURENEG"};

// CPF (11 digits) or CNPJ (14 digits) with its check digits.
bool CnpjCpfValido(const QString& texto) {
  // Only the digits are kept, so a number typed with or without dots, slash and dash gives the
  // same answer.
  QString d;
  for (const QChar c : texto)
    if (c.isDigit()) d += c;
  // Weighted sum of the first n digits modulo 11; a remainder of 0 or 1 gives digit 0, otherwise
  // 11 minus the remainder. For 123.456.789-09 the first sum is 210, remainder 1, digit 0; the
  // second, which includes that 0, is 255, remainder 2, digit 9.
  auto digito = [&d](int n, const QList<int>& pesos) {
    int soma = 0;
    for (int i = 0; i < n; ++i) soma += d[i].digitValue() * pesos[i];
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
  };
  if (d.size() == 11) {
    // Eleven equal digits can satisfy the arithmetic: for 111.111.111-11 the sums are 54 and 65,
    // both with remainder 10, giving 1 and 1. They have to be refused before the calculation.
    if (d == QString(11, d[0])) return false;
    return digito(9, {10, 9, 8, 7, 6, 5, 4, 3, 2}) == d[9].digitValue() &&
           digito(10, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) == d[10].digitValue();
  }
  // Same calculation over 12 and then 13 digits, the second including the first check digit. The
  // weights run down to 2 and start again at 9.
  if (d.size() == 14) {
    // Fourteen zeros, for example, would pass the arithmetic, since a sum of 0 gives digit 0
    // twice.
    if (d == QString(14, d[0])) return false;
    return digito(12, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d[12].digitValue() &&
           digito(13, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d[13].digitValue();
  }
  // Any other count of digits is invalid, none at all included; a caller that accepts a blank
  // number must test for it first.
  return false;
}

}  // namespace frmMovFinRegras

using gravaTitulo::Iguais;
using gravaTitulo::Nulo;

QVariant TfrmMovFinFilho::V(const char* campo) const {
  db::Field* f = dsetSingle->FindField(QLatin1String(campo));
  return f ? f->Value() : QVariant();
}
// Trimmed, so a value padded with blanks still equals the literals it is compared with; null reads
// as an empty text.
QString TfrmMovFinFilho::T(const char* campo) const { return V(campo).toString().trimmed(); }
// Null, a missing column and text that is no number all read as 0, so a test against 0 also covers
// a blank field.
qint64 TfrmMovFinFilho::I(const char* campo) const { return V(campo).toLongLong(); }
// Writes a column from code even when it is read-only for the user: the flag is lifted for the
// assignment and then put back as it was. A column the dataset lacks is silently skipped.
void TfrmMovFinFilho::Poe(const char* campo, const QVariant& valor) {
  if (db::Field* f = dsetSingle->FindField(QLatin1String(campo))) {
    const bool ro = f->ReadOnly;
    f->ReadOnly = false;
    f->SetValue(valor);
    f->ReadOnly = ro;
  }
}
bool TfrmMovFinFilho::Mudou(const char* campo) const { return !Iguais(V(campo), Antes(campo)); }

// Budget control applies only with the parameter on, for titles with RECDESP -1 and ORIGEM F. Both
// the edit refusals and ControleOrcamento ask here, so they agree on which titles are controlled.
bool TfrmMovFinFilho::Orcamento() const {
  return ControlaOrcamento && I("RECDESP") == -1 && T("ORIGEM") == QLatin1String("F");
}

// ---- insert -----------------------------------------------------------------------------

void TfrmMovFinFilho::dsetSingleBeforeInsert() {
  TfTovrSubForm::dsetSingleBeforeInsert();
  RestauraApresentacao();
  // Both flags describe the title last opened for edit; they are cleared so that they don't carry
  // over to the new one.
  Baixado = false;
  Adiantamento = false;
}

// Fills the new row. Most defaults go only into columns still empty, so values already in the row
// stay, while ORIGEM, DHMOV and the write-off columns are set in any case. The order counts: DTNEG
// comes before the due date that copies it, and RECDESP before the cheque marking that depends on
// it.
void TfrmMovFinFilho::dsetSingleNewRecord() {
  LiberaCampos();
  TDmTSI* dm = basesForm::Modulo();
  // The server's clock is preferred so that titles from different machines share one time; the
  // local clock serves only when there is no data module.
  HoraServidor = dm ? os::ToQDateTime(dm->DataHoraServidor()) : QDateTime::currentDateTime();
  Poe("DHMOV", HoraServidor);
  if (Nulo(V("DTNEG"))) Poe("DTNEG", QDateTime(HoraServidor.date(), QTime(0, 0)));
  // With the cash option checked, the title falls due on its negotiation date. dsetSingleAfterPost
  // later compares these two dates to decide whether to write the title off at once.
  if (popAVista->isChecked() && Nulo(V("DTVENC"))) Poe("DTVENC", V("DTNEG"));
  // Sets a default only where the column is null or blank.
  auto vazio = [this](const char* c, const QVariant& v) {
    if (Nulo(V(c)) || T(c).isEmpty()) Poe(c, v);
  };
  vazio("IRFRETIDO", QStringLiteral("S"));
  vazio("AUTORIZADO", QStringLiteral("N"));
  vazio("RECDESP", 1);
  vazio("PROVISAO", QStringLiteral("N"));
  vazio("PDD", QStringLiteral("N"));
  vazio("CODCENCUS", 0);
  Poe("ORIGEM", QString(OrigemLetra));
  if (I("RECDESP") == 1) Poe("TIPMARCCHEQ", QStringLiteral("I"));
  vazio("TIPMULTA", QStringLiteral("1"));
  vazio("TIPJURO", QStringLiteral("1"));
  vazio("ISSRETIDO", QStringLiteral("N"));
  vazio("INSSRETIDO", QStringLiteral("N"));
  // A new row must not carry a write-off or the number of another title. With NUFIN null, the post
  // gives the title its own number.
  for (const char* c : {"DHBAIXA", "VLRBAIXA", "CODTIPOPERBAIXA", "DHTIPOPERBAIXA", "NUFIN"}) Poe(c, QVariant());
  Poe("VLRALIBERAR", 0);
  PadroesVariante();
  Inserindo = true;
}

void TfrmMovFinFilho::dsetSingleAfterInsert() {
  TfTovrSubForm::dsetSingleAfterInsert();
  // Write-off and apply stay disabled until the row is posted or cancelled; dsetSingleAfterPost
  // and dsetSingleAfterCancel set both buttons again.
  btnBaixa->setEnabled(false);
  btnAplicar->setEnabled(false);
  FiltraTiposOperacao(QStringLiteral("I"));
}

// ---- edit ---------------------------------------------------------------------------------

void TfrmMovFinFilho::dsetSingleBeforeEdit() {
  TfTovrSubForm::dsetSingleBeforeEdit();
  // Only the titles with RECDESP 0 are refused here. A renegotiated title with another RECDESP can
  // be edited, but the post refuses a change of its RECDESP or PROVISAO.
  if (I("NURENEG") != 0 && I("RECDESP") == 0)
    throw Exception(QStringLiteral("Este lançamento foi renegociado.\rNão pode ser alterado."));
  // A CodParcFuncs of 0 switches this check off; without that test, titles with a blank partner
  // would match it.
  if (CodParcFuncs != 0 && I("CODPARC") == CodParcFuncs)
    throw Exception(QStringLiteral("Título de Funcionário não pode ser alterado."));
  // Remembered for DTNEGValidate, which refuses a new negotiation date on a written-off title.
  Baixado = !Nulo(V("DHBAIXA"));
  if (AlteraFin && T("ORIGEM") == QLatin1String("E") && OrigemLetra == QLatin1Char('F'))
    throw Exception(QStringLiteral("Conforme parâmetro este título não pode ser alterado."));
  if (TemVendaDireta && T("ORIGEM") == QLatin1String("F") && !T("DESDOBDUPL").isEmpty() && I("NUMCONTRATO") > 0)
    throw Exception(QStringLiteral("Este lançamento pertence a um Contrato de Venda Direta.\rNão pode ser alterado nesta tela."));
  // Records that the title was an advance when the edit began. The post relies on this, since the
  // user may change DESDOBDUPL in the meantime.
  Adiantamento = T("DESDOBDUPL") == QLatin1String("ZZ");
  const qint64 nuFin = I("NUFIN");
  if (Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAP WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), {nuFin}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Este lançamento pertence a um Rateio de Valor por Parceiros.\rNão pode ser alterado."));
  // Cleared first, so that a title outside the budget control does not inherit the approval of the
  // title edited before it.
  AprovadoOrcamento = false;
  if (Orcamento()) {
    QString liberador, situacao;
    Metas()->SituacaoLiberacao(nuFin, liberador, QStringLiteral("F"), false, situacao);
    if (situacao == QLatin1String("Reprovada"))
      throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por %1.").arg(liberador));
    if (situacao == QLatin1String("Em andamento"))
      throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, financeiro não pode ser alterado.\rAguardando: ") +
                      liberador);
    // An approved title can still be opened for edit; ControleOrcamento refuses the post only if
    // something the budget depends on has changed.
    AprovadoOrcamento = situacao == QLatin1String("Aprovada");
  }
  // Comes last, so the snapshot is taken only when no refusal above stopped the edit, and still
  // holds the values from before any change.
  GuardaValoresOriginais();
}

// Keeps the row as it was in two forms: Instantaneo, with the columns the rules compare, and
// Espelho, with every column that is not calculated, which is handed to the statements that write
// or delete the row.
void TfrmMovFinFilho::GuardaValoresOriginais() {
  Instantaneo.clear();
  for (const char* c : frmMovFinRegras::kInstantaneo) Instantaneo.insert(QLatin1String(c), V(c));
  // The budget compares the sum, not its parts: 900 in VLRDESDOB and 100 in VLRVENDOR are kept as
  // 1000.
  Instantaneo.insert(QStringLiteral("VLRTOTALORC"), V("VLRDESDOB").toDouble() + V("VLRVENDOR").toDouble());
  Instantaneo.insert(QStringLiteral("CODVEND"), V("CODVEND"));
  Instantaneo.insert(QStringLiteral("CODREG"), V("CODREG"));
  Espelho.clear();
  for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
    const db::Field& f = dsetSingle->Fields(i);
    if (!f.IsCalculated()) Espelho.insert(f.FieldName(), f.Value());
  }
}

void TfrmMovFinFilho::dsetSingleAfterEdit() {
  editando_ = true;
  btnBaixa->setEnabled(false);
  btnAplicar->setEnabled(false);
  // A title with ORIGEM F is offered the same operation types as a new one; the others get the "*"
  // filter.
  FiltraTiposOperacao(T("ORIGEM") == QLatin1String("F") ? QStringLiteral("I") : QStringLiteral("*"));
  // Brings back a value the budget control parked: VLRALIBERAR 500 with VLRDESDOB 0 becomes 500
  // and 0. The snapshot was taken before this, with the 0, so the total now counts as changed and
  // the post runs the budget check again.
  if (V("VLRALIBERAR").toDouble() != 0 && V("VLRDESDOB").toDouble() == 0) {
    Poe("VLRDESDOB", V("VLRALIBERAR"));
    Poe("VLRALIBERAR", 0);
  }
}

// Finds the version of the operation type in force at the title's date, the latest DHALTER not
// after the reference, and stamps it in DHTIPOPER. soAviso turns the refusal of a wrong type into
// a warning, after which the version is stamped all the same.
void TfrmMovFinFilho::VersaoTipoOperacao(bool soAviso) {
  const qint64 top = I("CODTIPOPER");
  const QDate hoje = HoraServidor.isValid() ? HoraServidor.date() : QDate::currentDate();
  QDateTime referencia = HoraServidor.isValid() ? HoraServidor : QDateTime::currentDateTime();
  const QVariant dtNeg = V("DTNEG");
  // A title negotiated on another day looks up to the end of that day. With versions of 10 March
  // 09:00 and 12 March, a DTNEG of 10 March takes the first; midnight as reference would miss it.
  if (!Nulo(dtNeg) && dtNeg.toDate() != hoje) referencia = QDateTime(dtNeg.toDate(), QTime(23, 59, 59));
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT DHALTER, TIPMOV FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER ="
                          " (SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER <= :REF)")};
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetValue(top);
  q.ParamByName(QStringLiteral("REF")).SetValue(referencia);
  q.Open();
  if (q.IsEmpty()) {
    // Code 0 means no operation type was informed: with no row for it, DHTIPOPER stays as it is.
    // Any other code without a version is an error.
    if (top == 0) return;
    throw Exception(QStringLiteral("TOP não encontrada."));
  }
  if (q.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() != QLatin1String("I") && top != 0) {
    const QString m = QStringLiteral("TOP não é do tipo \"Financeiro\".");
    if (!soAviso) throw Exception(m);
    ui::MessageDlg(m, ui::MsgDlgType::Warning, ui::mbOK);
  }
  Poe("DHTIPOPER", q.FieldByName(QStringLiteral("DHALTER")).Value());
}

// ---- post -----------------------------------------------------------------------------------

void TfrmMovFinFilho::dsetSingleBeforePost() {
  // Checks, completes and writes the title, all before the dataset's own post goes on. A refusal
  // is an exception and leaves the row in edit. Some steps also fill columns, so later ones see
  // their results: the blank codes turned into 0 and the value parked by the budget, for instance.
  TfTovrSubForm::dsetSingleBeforePost();
  db::Connection& c = Db();
  TDmTSI* dm = basesForm::Modulo();
  const bool novo = dsetSingle->State() == db::DataSetState::Insert;
  AntesDaGravacao();
  // A new title has no earlier values; without this, the snapshot of the last edited title would
  // still be there to compare with.
  if (novo) Instantaneo.clear();
  auto erro = [](const QString& m) { throw Exception(m); };
  // The operation type as the list of types holds it (its latest version).
  const qint64 top = I("CODTIPOPER");
  // Stays empty when the code is 0 or has no row. The rules that read it then get an empty text or
  // 0, and the ones for load order, document number and CT-e key refuse nothing.
  QVariantMap tipo;
  if (top != 0) {
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT OC, VALNUM, CODMODDOC FROM TGFTOP T WHERE CODTIPOPER = :T AND DHALTER ="
                            " (SELECT MAX(DHALTER) FROM TGFTOP X WHERE X.CODTIPOPER = T.CODTIPOPER)")};
    q.ParamByName(QStringLiteral("T")).SetValue(top);
    q.Open();
    if (!q.IsEmpty())
      for (const char* n : {"OC", "VALNUM", "CODMODDOC"}) tipo.insert(QLatin1String(n), q.FieldByName(QLatin1String(n)).Value());
  }
  // 1. Load order.
  if (I("ORDEMCARGA") != 0) {
    const QString oc = tipo.value(QStringLiteral("OC")).toString().trimmed();
    // An order not found for this company gives an empty ENTSAI, so only an operation type with OC
    // "P" still refuses it.
    const QString entSai = c.SelectValue(QStringLiteral("SELECT ENTSAI FROM TGFORD WHERE ORDEMCARGA = :O AND CODEMP = :E"),
                                         {{QStringLiteral("O"), {I("ORDEMCARGA")}}, {QStringLiteral("E"), {I("CODEMP")}}})
                               .toString()
                               .trimmed();
    if (oc == QLatin1String("P")) erro(QStringLiteral("Esta TOP não permite informar Ordem de Carga."));
    if (oc == QLatin1String("E") && entSai == QLatin1String("S")) erro(QStringLiteral("Esta TOP não permite Ordem de Carga de Saída."));
    if (oc == QLatin1String("S") && entSai == QLatin1String("E")) erro(QStringLiteral("Esta TOP não permite Ordem de Carga de Entradas."));
  }
  // 2. Bank account.
  if (I("CODCTABCOINT") != 0) {
    db::Query q(nullptr, &c);
    // The filter on ATIVA makes an inactive account look like a missing one, and both get the same
    // message.
    q.SQL = {QStringLiteral("SELECT EXCLUSIVA, CODEMP FROM TSICTA WHERE CODCTABCOINT = :C AND ATIVA = 'S'")};
    q.ParamByName(QStringLiteral("C")).SetValue(I("CODCTABCOINT"));
    q.Open();
    if (q.IsEmpty()) erro(QStringLiteral("Informe uma Conta Bancária válida."));
    if (q.FieldByName(QStringLiteral("EXCLUSIVA")).AsString().trimmed() == QLatin1String("S") &&
        q.FieldByName(QStringLiteral("CODEMP")).AsInteger() != I("CODEMP"))
      erro(QStringLiteral("Conta exclusiva de outra empresa."));
  }
  // 3. Partner.
  if (I("CODPARC") == 0) erro(QStringLiteral("Parceiro deve ser diferente de zero."));
  // 4. Advance or loan.
  if (T("DESDOBDUPL") == QLatin1String("ZZ")) {
    // The code "ZZ" cannot be typed on a new title here; the remaining tests of this block concern
    // advances that already exist.
    if (novo) erro(QStringLiteral("Desdobramento de Duplicata igual a \"ZZ\" reservado para Adiantamento/Empréstimo."));
    if (T("NUMDUPL").isEmpty() || T("PROVISAO") == QLatin1String("S") || I("RECDESP") == 0)
      erro(QStringLiteral("Receita/Despesa de Adiantamento/Empréstimo não pode ser Provisão e deve ter valor."));
    if (Mudou("VLRJURO") || Mudou("VLRMULTA") || Mudou("TIPJURO") || Mudou("TIPMULTA"))
      erro(QStringLiteral("Juros/Multas não podem ser alterados p/Adiantamento/Empréstimo."));
  }
  // 5. Changes an advance refuses.
  if (Adiantamento && !novo) {
    // Goes by the flag set when the edit began, not by the current DESDOBDUPL. An advance whose
    // "ZZ" was replaced therefore skips rule 4 but is still caught here.
    const QList<QPair<const char*, const char*>> checagens = {
        {"VLRDESDOB", "Valor Desdobramento não pode ser alterado p/Adiantamento/Empréstimo."},
        {"CODTIPOPER", "TOP não pode ser alterada p/Adiantamento/Empréstimo."},
        {"DTNEG", "Dt.Negociação não pode ser alterada p/Adiantamento/Empréstimo."},
        {"RECDESP", "Campo Receita/Despesa não pode ser alterado p/Adiantamento/Empréstimo."},
        {"PROVISAO", "Campo Provisão não pode ser alterado p/Adiantamento/Empréstimo."},
        {"DESDOBDUPL", "Campo Desdob.Duplicata não pode ser alterado p/Adiantamento/Empréstimo."},
        {"CODVEICULO", "Cód.Veículo não pode ser alterado p/Adiantamento/Empréstimo."},
        {"NUMDUPL", "Número Duplicata não pode ser alterado p/Adiantamento/Empréstimo."},
        {"CODPARC", "Parceiro não pode ser alterado p/Adiantamento/Empréstimo."},
        {"CODCENCUS", "C.Resultado não pode ser alterado p/Adiantamento/Empréstimo."},
        {"CODNAT", "Natureza não pode ser alterada p/Adiantamento/Empréstimo."},
        {"CODPROJ", "Projeto não pode ser alterado p/Adiantamento/Empréstimo."}};
    // The first changed column stops the post, so the order of the list decides which message the
    // user sees.
    for (const auto& [campo, m] : checagens)
      if (Mudou(campo)) erro(QString::fromUtf8(m));
  }
  // 6. Renegotiated titles.
  if (!novo && I("NURENEG") != 0 && (Mudou("RECDESP") || Mudou("PROVISAO")))
    erro(QStringLiteral("Títulos Renegociados não podem ter Receita/Despesa ou Provisão alterados."));
  // 7. Empty codes read 0.
  for (const char* campo : {"CODCENCUS", "CODNAT", "CODPROJ", "CODTIPOPER"})
    if (Nulo(V(campo))) Poe(campo, 0);
  if (!novo) {
    // A freight title, DESDOBDUPL "F", may change its document number even when it came from the
    // stock; the message below leaves that field out for it.
    const bool frete = T("DESDOBDUPL") == QLatin1String("F");
    // 8. Titles of the stock.
    if (T("ORIGEM") == QLatin1String("E") && OrigemLetra != QLatin1Char('E')) {
      bool mudou = !frete && Mudou("NUMNOTA");
      for (const char* campo : {"VLRDESDOB", "CODTIPOPER", "DTNEG", "DTENTSAI", "RECDESP", "CODEMP", "PROVISAO", "CODMOEDA", "VLRMOEDA"})
        mudou = mudou || Mudou(campo);
      if (mudou)
        erro(QStringLiteral("Nos movimentos originados do estoque não é possível alterar os campos:\nValor do Desdobramento, TOP, "
                            "Datas de Entrada e Saída, Data de Negociação,\n") +
             (frete ? QString() : QStringLiteral("Número da Nota, ")) +
             QStringLiteral("Receita/Despesa, Empresa, Provisão, Cód. e Valor da Moeda."));
    }
    // 9. Titles of the payroll.
    if (T("ORIGEM") == QLatin1String("P")) {
      // Reads the value from before the edit, so replacing "CV" in the form does not lift the
      // refusal.
      if (Antes("DESDOBRAMENTO").toString().trimmed() == QLatin1String("CV"))
        erro(QStringLiteral("Títulos do tipo Convênio (Origem=Pessoal/Desdobramento=CV) só podem ser alterados\npela Rotina de "
                            "Lançamento de Convênios no Módulo Pessoal."));
      bool mudou = false;
      for (const char* campo : {"NUMNOTA", "VLRDESDOB", "CODTIPOPER", "DTNEG", "DTENTSAI", "RECDESP", "CODEMP", "PROVISAO"})
        mudou = mudou || Mudou(campo);
      if (mudou)
        erro(QStringLiteral("Nos movimentos originados da Folha não é possível alterar os campos:\nValor do Desdobramento, TOP, "
                            "Datas de Entrada e Saída, Data de Negociação,\nNúmero da Nota, Receita/Despesa, Empresa e Provisão."));
    }
    // 10. Titles of the import process.
    bool mudou = false;
    // The changes are gathered in memory first; TCEDESP is queried only when one of them matters
    // and the import parameter is on.
    for (const char* campo : {"CODEMP", "CODNAT", "DTNEG", "NUMNOTA", "VLRDESDOB", "CODTIPOPER", "RECDESP"}) mudou = mudou || Mudou(campo);
    // A new due date counts only for titles that had RECDESP 1 before the edit; for the others the
    // due date stays free.
    if (Antes("RECDESP").toLongLong() == 1 && Mudou("DTVENC")) mudou = true;
    if (mudou && TemImportacao &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCEDESP WHERE NUFIN = :N"), {{QStringLiteral("N"), {I("NUFIN")}}}).toLongLong() > 0)
      erro(QStringLiteral("Nos movimentos originados do Processo de Importação não é possível alterar os campos:\nValor do "
                          "Desdobramento, TOP, Data de Negociação, Vencimento,\nNúmero da Nota, Receita/Despesa, Natureza e Empresa."));
    // 11. Written-off titles.
    if (!Nulo(V("DHBAIXA"))) {
      // AlteraTipTit lets the title type change after the write-off; the bank account has no such
      // exception.
      if (Mudou("CODTIPTIT") && !AlteraTipTit) erro(QStringLiteral("Tipo de Título não pode ser alterado em títulos baixados."));
      if (Mudou("CODCTABCOINT")) erro(QStringLiteral("Conta bancária não pode ser alterada em títulos baixados."));
    }
    // 12. Compensation titles.
    for (const qint64 tipTit : {TipTitCredCli, TipTitDebFor})
      if (tipTit != 0 && (I("CODTIPTIT") == tipTit || Antes("CODTIPTIT").toLongLong() == tipTit))
        erro(QStringLiteral("Proíbido alterar Título de Compensação Financeira."));
    // 13. Movement date.
    if (TravaAltDhMov && Mudou("DHMOV")) erro(QStringLiteral("Data de Movimento não pode ser alterada."));
  }
  // 14. Restrictions of the operation type.
  if (top != 0 && dm)
    DmRestTOP().ValidaRestricoesTOPSemTPV(static_cast<int>(top), I("CODPARC"), static_cast<int>(I("CODEMP")),
                                          static_cast<int>(I("CODVEND")), dm->CodUsuLogado, T("SERIENOTA"));
  // 15. Document number.
  if (novo || Mudou("NUMNOTA") || Mudou("CODPARC") || Mudou("SERIENOTA") || Mudou("DESDOBRAMENTO") || Mudou("CODEMP")) {
    // Two readings of VALNUM must both ask for the check: the one of the version stamped in the
    // title and the one of the latest version. An empty value or "N" in either skips it. The
    // latest also decides how wide the search is and whether a match refuses or only informs.
    const QString valNumVersao =
        c.SelectValue(QStringLiteral("SELECT VALNUM FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER = :D"),
                      {{QStringLiteral("T"), {top}}, {QStringLiteral("D"), {V("DHTIPOPER")}}})
            .toString()
            .trimmed();
    const QString valNum = tipo.value(QStringLiteral("VALNUM")).toString().trimmed();
    if (!valNumVersao.isEmpty() && valNumVersao != QLatin1String("N") && !valNum.isEmpty() && valNum != QLatin1String("N")) {
      // Leaves the title itself out, since an edited one would otherwise find its own row.
      QString sql = QStringLiteral("SELECT DHMOV FROM TGFFIN WHERE NUMNOTA = :NUMNOTA AND NUFIN <> :NUFIN");
      QList<QPair<QString, db::BoundValue>> p = {{QStringLiteral("NUMNOTA"), {I("NUMNOTA")}}, {QStringLiteral("NUFIN"), {I("NUFIN")}}};
      // Code 5 looks for the number among all partners; the other codes look only at the title's
      // partner.
      if (valNum != QLatin1String("5")) {
        sql += QStringLiteral(" AND CODPARC = :CODPARC");
        p << qMakePair(QStringLiteral("CODPARC"), db::BoundValue{I("CODPARC")});
      }
      // These codes also compare the series. With VALNUM 3, number 120, partner 7 and series A,
      // only a title equal in all of these, and in DESDOBRAMENTO and company, counts as a repeat.
      if (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("E"), QStringLiteral("S")}.contains(valNum)) {
        // In SQL an equality with null matches nothing, so a blank series needs its own IS NULL
        // condition; the same goes for DESDOBRAMENTO below.
        if (T("SERIENOTA").isEmpty()) sql += QStringLiteral(" AND SERIENOTA IS NULL");
        else {
          sql += QStringLiteral(" AND SERIENOTA = :SERIENOTA");
          p << qMakePair(QStringLiteral("SERIENOTA"), db::BoundValue{T("SERIENOTA")});
        }
      }
      if (T("DESDOBRAMENTO").isEmpty()) sql += QStringLiteral(" AND DESDOBRAMENTO IS NULL");
      else {
        sql += QStringLiteral(" AND DESDOBRAMENTO = :DESDOBRAMENTO");
        p << qMakePair(QStringLiteral("DESDOBRAMENTO"), db::BoundValue{T("DESDOBRAMENTO")});
      }
      if (!Nulo(V("CODEMP"))) {
        sql += QStringLiteral(" AND CODEMP = :CODEMP");
        p << qMakePair(QStringLiteral("CODEMP"), db::BoundValue{I("CODEMP")});
      }
      const QVariant dhMov = c.SelectValue(sql, p);
      if (dhMov.isValid()) {
        const QString m = QStringLiteral("Já existe um lançamento com este número no dia %1.")
                              .arg(dhMov.toDateTime().toString(QStringLiteral("dd/MM/yyyy")));
        // Codes 1 to 4 refuse the repeated number; the remaining ones only tell the user and let
        // the post go on.
        if (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}.contains(valNum)) erro(m);
        ui::MessageDlg(m, ui::MsgDlgType::Information, ui::mbOK);
      }
    }
  }
  // 16. A new title: its number (in the post's transaction).
  if (novo) {
    Poe("CODUSUBAIXA", QVariant());
    // Only new titles are tested: a stored title can have RECDESP 0, as the renegotiated ones
    // refused in dsetSingleBeforeEdit.
    if (I("RECDESP") == 0)
      erro(QStringLiteral("O valor 0 para Receita\\Despesa é de uso interno.\rDeve ser informado Receita ou Despesa."));
    VersaoTipoOperacao(false);
    // Keeps the first due date. This is set only on insert, so later changes of DTVENC in an edit
    // leave it alone.
    Poe("DTVENCINIC", V("DTVENC"));
  }
  // The post's writes go together: the title, its taxes, its budget.
  db::Transaction tr(c);
  // Numbered only after the refusals above, so a title they stop uses no number here. The budget
  // check and the row's statements need the number already in place. A refusal from here on leaves
  // before the commit.
  if (novo && (Nulo(V("NUFIN")) || I("NUFIN") == 0)) registroTitulo::NumeraTitulo(*dsetSingle);
  // 17. Budget.
  ControleOrcamento(false);
  // 18. Partner financial discounts.
  if (!novo && V("VLRDESC").toDouble() != 0 && dmTGF().TemDescontoFinanceiroParceiro(I("NUFIN"))) {
    const num::Decimal soma = num::Decimal::De(c.SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESC), 0) FROM TGFDFA WHERE NUFIN = :N"),
                                          {{QStringLiteral("N"), {I("NUFIN")}}})
                                .toDouble());
    // Both sides are rounded to cents before the comparison, so a difference such as 10.001
    // against 10.00 does not trigger the correction.
    if (num::Decimal::De(V("VLRDESC").toDouble()).Arredonda(2) != soma.Arredonda(2)) {
      ui::MessageDlg(QStringLiteral("Valor do Desconto diferente da somatória dos Descontos Financeiros, corrigindo."),
                     ui::MsgDlgType::Information, ui::mbOK);
      Poe("VLRDESC", soma.Arredonda(2).Valor());
    }
  }
  // 19. Forgiven fines and interest.
  {
    // Messages show the column's label, or its name when it has none.
    auto rotulo = [this](const char* campo) {
      db::Field* f = dsetSingle->FindField(QLatin1String(campo));
      return f && !f->DisplayLabel.isEmpty() ? f->DisplayLabel : QLatin1String(campo);
    };
    // Amounts are compared in cents, and a null or missing column counts as 0.
    auto d = [this](const char* campo) { return num::Decimal::De(V(campo).toDouble()).Arredonda(2); };
    const num::Decimal zero;
    // For a title that is no provision and has RECDESP 1, the forgiven amount goes from 0 up to
    // the sum of the three charges. With VLRMULTA 20, VLRMULTAEMBUT 5 and VLRMULTANEGOC 0,
    // forgiving 25.00 passes and 25.01 is refused.
    if (T("PROVISAO") != QLatin1String("S") && I("RECDESP") == 1) {
      if (d("VLRMULTALIB") < zero) erro(rotulo("VLRMULTALIB") + QStringLiteral(" deve ser maior ou igual a zero."));
      if (d("VLRMULTALIB") > d("VLRMULTA") + d("VLRMULTAEMBUT") + d("VLRMULTANEGOC"))
        erro(rotulo("VLRMULTALIB") + QStringLiteral(" não pode ser maior que a soma das multas do título."));
      if (d("VLRJUROLIB") < zero) erro(rotulo("VLRJUROLIB") + QStringLiteral(" deve ser maior ou igual a zero."));
      if (d("VLRJUROLIB") > d("VLRJURO") + d("VLRJUROEMBUT") + d("VLRJURONEGOC"))
        erro(rotulo("VLRJUROLIB") + QStringLiteral(" não pode ser maior que a soma dos juros do título."));
    } else {
      // Provisions and titles with another RECDESP cannot have anything forgiven, so here even a
      // positive amount is refused.
      if (d("VLRMULTALIB") != zero) erro(rotulo("VLRMULTALIB") + QStringLiteral(" deve ser igual a zero."));
      if (d("VLRJUROLIB") != zero) erro(rotulo("VLRJUROLIB") + QStringLiteral(" deve ser igual a zero."));
    }
  }
  // 20. Cheque marking.
  if (T("TIPMARCCHEQ").isEmpty()) Poe("TIPMARCCHEQ", QStringLiteral("I"));
  else if (I("RECDESP") == 1 && T("TIPMARCCHEQ") != QLatin1String("B") && T("TIPMARCCHEQ") != QLatin1String("I"))
    Poe("TIPMARCCHEQ", QStringLiteral("I"));
  // 21.
  NuFinRecarga = popRecarga->isChecked() ? I("NUFIN") : 0;
  // 22. Audit columns.
  HoraServidor = dm ? os::ToQDateTime(dm->DataHoraServidor()) : QDateTime::currentDateTime();
  Poe("DTALTER", HoraServidor);
  // With the movement date locked, a new title takes the server's time of the post instead of the
  // one set when the insert began or typed since.
  if (novo && TravaAltDhMov) Poe("DHMOV", HoraServidor);
  if (dm) Poe("CODUSU", dm->CodUsuLogado);
  // 23. Transport e-document key.
  if (top != 0 && tipo.value(QStringLiteral("CODMODDOC")).toLongLong() == 57 && T("CHAVECTE").isEmpty() &&
      T("ORIGEM") == QLatin1String("F"))
    erro(QStringLiteral("Informe a chave CT-e."));
  // 27. PDD of a title in the accounting.
  if (!novo && Mudou("PDD") && dmTGF().TituloContabilizado(I("NUFIN")))
    erro(QStringLiteral("PDD não pode ser alterado. Este título já foi contabilizado."));
  // 28. Obligatory lines of the inspector.
  for (int i = 0; i < dbiMovFin->Lines().Count(); ++i) {
    // Runs after the steps that fill columns, so a value they supplied counts as filled. A blank
    // CODNAT, for example, became 0 in step 7, and "0" is not an empty text; blanks alone are.
    const TDBLine& l = dbiMovFin->Lines().GetItem(i);
    if (l.Obrigatorio && V(l.FieldName().toLatin1().constData()).toString().trimmed().isEmpty())
      erro(QStringLiteral("Campo Obrigatório \"") + l.Rotulo() + QStringLiteral("\" não preenchido"));
  }
  // 24, 25. The row.
  GravaTitulo();
  // Reached only when the row's statements ran without an exception, so the number, budget changes
  // and row are confirmed together.
  tr.Commit();
}

void TfrmMovFinFilho::GravaTitulo() { EscreveTitulo(dsetSingle->State() == db::DataSetState::Insert); }

void TfrmMovFinFilho::EscreveTitulo(bool novo) {
  // Espelho gives the writer the row as it was read, next to the dataset's current values.
  gravaTitulo::EscreveTitulo(Db(), *dsetSingle, Espelho, novo);
  // The currency value goes in a statement of its own, and only when it was typed and the column
  // is in use. It needs NUFIN, so the title must already be numbered.
  if (MoedaDigitada && MostraVlrMoeda) gravaTitulo::GravaValorMoeda(Db(), I("NUFIN"), V("VLRMOEDA"));
}

// Writes an edit as if the row had been read with the values in lido instead of the ones in
// Espelho. A new row has no earlier reading, so it goes straight to the write.
void TfrmMovFinFilho::EscreveTituloGuardado(bool novo, const QVariantMap& lido) {
  if (novo) {
    EscreveTitulo(true);
    return;
  }
  const QVariantMap atual = Espelho;
  Espelho = lido;
  // The destructor puts the current Espelho back even when the write throws; otherwise later
  // writes would compare against the borrowed values.
  struct Volta {
    QVariantMap& e;
    QVariantMap v;
    ~Volta() { e = v; }
  } volta{Espelho, atual};
  EscreveTitulo(false);
}

// Decides whether the title may keep its value under the budget. It ends in one of three ways: the
// value stays, the value is parked in VLRALIBERAR with VLRDESDOB 0, or an exception stops the
// caller. With depois true the check comes after the row was stored, so the shortcut for an
// unchanged title is not taken.
void TfrmMovFinFilho::ControleOrcamento(bool depois) {
  // Cleared on every call, so dsetSingleAfterPost opens the apportionment window only for an
  // answer given in this post.
  AbrirRateio = false;
  // CalculandoOrcamento stops the check from entering itself while it is already running.
  if (!Orcamento() || CalculandoOrcamento) return;
  if (!popOnLine->isChecked())
    throw Exception(QStringLiteral("Atualização tem que ser OnLine para ser usada com Metas/Orçamento."));
  // A new duplicate that takes its source's apportionment is checked after
  // its post, with the apportionment in place.
  if (!depois && Duplicando && CopiaRateioDuplicado && dsetSingle->State() == db::DataSetState::Insert) return;
  CalculandoOrcamento = true;
  // Clears the flag on every way out, the early returns and exceptions included; left set, it
  // would skip every later budget check.
  struct Fim {
    bool& b;
    ~Fim() { b = false; }
  } fim{CalculandoOrcamento};
  const bool novo = dsetSingle->State() == db::DataSetState::Insert;
  // Parks the value: 500 in VLRDESDOB becomes VLRALIBERAR 500 and VLRDESDOB 0. The test for zero
  // matters on a second call, which would otherwise replace the parked 500 with 0.
  auto estaciona = [this] {
    if (!num::Dec(V("VLRDESDOB").toDouble()).Zero()) Poe("VLRALIBERAR", V("VLRDESDOB"));
    Poe("VLRDESDOB", 0);
    Poe("VLRVENDOR", 0);
  };
  if (novo) {
    const bool temMetas = Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGMTME WHERE CODTIPOPER = :T"),
                                           {{QStringLiteral("T"), {I("CODTIPOPER")}}})
                              .toLongLong() > 0;
    // A new title whose operation type has no row in TGMTME is not checked and keeps its value.
    if (!temMetas) return;
    // Yes parks the value and leaves the check for later, since the apportionment does not exist
    // yet; No goes on and checks the title as a whole.
    if (ui::MessageDlg(QStringLiteral("Existe orçamento para esta TOP, deseja ratear ?"), ui::MsgDlgType::Confirmation,
                       ui::mbYesNo) == ui::mrYes) {
      estaciona();
      AbrirRateio = true;
      return;
    }
  } else if (!depois) {
    bool igual = true;
    for (const char* campo : {"CODTIPOPER", "CODEMP", "CODCENCUS", "CODNAT", "CODPROJ", "CODPARC", "DTNEG", "DTVENC",
                              "DHMOV", "RECDESP"})
      igual = igual && !Mudou(campo);
    // Compares the total in cents. Going from 900 and 100 to 800 and 200 keeps the sum of 1000 and
    // asks for no new check.
    igual = igual && num::Decimal::De(V("VLRDESDOB").toDouble() + V("VLRVENDOR").toDouble()).Arredonda(2) ==
                         num::Decimal::De(Antes("VLRTOTALORC").toDouble()).Arredonda(2);
    // Returning here, before the test of the approval, is what lets an approved title be edited in
    // columns that the budget does not look at.
    if (igual) return;
  }
  if (!novo && AprovadoOrcamento)
    throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento já foi aprovada.\nTítulo não pode ser alterado."));
  num::Decimal valor = num::Dec(V("VLRDESDOB").toDouble()) + num::Dec(V("VLRVENDOR").toDouble());
  // A title that is still parked has 0 in both columns, so the amount waiting for release is the
  // one checked.
  if (valor.Zero()) valor = num::Dec(V("VLRALIBERAR").toDouble());
  TdmMetasONLine* m = Metas();
  // Cleared before the call, because it is read afterwards to tell whether this check asked for a
  // release.
  m->LiberacaoSolicitada = false;
  const bool passa = m->RevalidaOrcamentoTitulo(
      I("NUFIN"), static_cast<int>(I("CODTIPOPER")), static_cast<int>(I("CODEMP")), I("CODCENCUS"), I("CODNAT"),
      I("CODPROJ"), I("CODPARC"), I("CODREG"), static_cast<int>(I("CODVEND")), os::FromQDateTime(V("DTNEG").toDateTime()),
      os::FromQDateTime(V("DTVENC").toDateTime()), os::FromQDateTime(V("DHMOV").toDateTime()), valor.Valor(), depois);
  if (m->LiberacaoSolicitada)
    ui::MessageDlg(QStringLiteral("Aguardando Liberação de Limites p/Meta/Orçamento."), ui::MsgDlgType::Information, ui::mbOK);
  // While a release is pending the title is stored without value, just as when the check fails.
  // When it passes with a value in place, a leftover parked amount is cleared so that it doesn't
  // come back at the next edit.
  if (!passa || m->LiberacaoSolicitada) estaciona();
  else if (!num::Dec(V("VLRDESDOB").toDouble()).Zero() && !num::Dec(V("VLRALIBERAR").toDouble()).Zero())
    Poe("VLRALIBERAR", 0);
}

void TfrmMovFinFilho::dsetSingleAfterPost() {
  // The inner post only settles the dataset's cache. Taxes, buttons, write-off and windows belong
  // to the outer call, which is still running and does them once.
  if (RepostandoOrcamento) {
    // The budget correction posted from within this after-post.
    dsetSingle->CommitUpdates();
    return;
  }
  ForamIncluidos = true;
  const bool eraInclusao = EraInclusao;
  // The row was already written and committed by dsetSingleBeforePost; this only marks the
  // dataset's pending changes as done.
  dsetSingle->CommitUpdates();
  NuFinPostado = I("NUFIN");
  // A duplicate takes its source's apportionment when so decided; with
  // ABRERATDUPFIN the apportionment window then opens.
  const bool copiouRateio = Duplicando && CopiaRateioDuplicado && eraInclusao;
  // Comes before the taxes and before the delayed budget check, which needs the copied
  // apportionment in place.
  if (copiouRateio) AposGravarDuplicado();
  // The configured taxes and withholdings of the title, each in its own
  // transaction.
  if (T("ORIGEM") == QLatin1String("F"))
    Impostos().CalculaImpostosFinanceiro(NuFinPostado, static_cast<int>(I("CODEMP")), T("PROVISAO"), V("VLRDESDOB").toDouble(),
                                         static_cast<int>(I("CODPARC")), static_cast<int>(I("CODTIPOPER")));
  // An open title of a self-employed partner gets the social security and
  // income tax withheld from it (where they are still 0); the row shows
  // what was stored.
  if (Nulo(V("DHBAIXA")) && NuFinPostado != 0) {
    // The post's transaction has already been committed, so a failure here does not undo the title
    // itself.
    Db().InOwnTransaction([this] { Impostos().CalculaIRFINSSTitulo(NuFinPostado); });
    db::Query q(nullptr, &Db());
    q.SQL = {QStringLiteral("SELECT VLRINSS, VLRIRF FROM TGFFIN WHERE NUFIN = :NUFIN")};
    q.ParamByName(QStringLiteral("NUFIN")).SetValue(NuFinPostado);
    q.Open();
    if (!q.IsEmpty() && dsetSingle->State() == db::DataSetState::Browse)
      for (const char* c : {"VLRINSS", "VLRIRF"}) {
        // Only the values that differ are replaced, and as stored ones, so showing the
        // withholdings does not put the row back into edit.
        const QVariant v = q.FieldByName(QLatin1String(c)).Value();
        if (dsetSingle->FindField(QLatin1String(c)) && !Iguais(v, V(c))) dsetSingle->KeepStoredValue(QLatin1String(c), v);
      }
  }
  // The duplicate that took its source's apportionment gets its budget
  // check now that the apportionment is in place (the check before its post
  // was skipped); a failed check parks the value and is told at the end.
  QString erroOrcamento;
  if (copiouRateio && Orcamento()) {
    RepostandoOrcamento = true;
    // Lowers the flag even if the check throws; a flag left set would make later posts stop at the
    // top of this method.
    struct Fim {
      bool& b;
      ~Fim() { b = false; }
    } fim{RepostandoOrcamento};
    // The error is kept as text instead of thrown now, so the buttons, flags and reload below
    // still happen; the exception is raised on the last lines.
    erroOrcamento = OrcamentoAposGravar();
  }
  Inserindo = false;
  editando_ = false;
  Duplicando = false;
  btnAplicar->setEnabled(true);
  // Must come before the write-off below, which asks whether btnBaixa is enabled.
  AtualizaBotaoBaixa();
  // A cash title typed with "Incluir A Vista" is written off at once.
  if (eraInclusao && popAVista->isChecked() && V("VLRDESDOB").toDouble() != 0 &&
      V("DTNEG").toDate() == V("DTVENC").toDate() && btnBaixa->isEnabled())
    btnBaixaClick();
  if (copiouRateio && AbreRatDupFin) AbrirRateio = true;
  if (AbrirRateio) {
    // Cleared before the window opens, so a post made from within it does not open it again.
    AbrirRateio = false;
    btnRateioClick();
  }
  if (NuFinRecarga != 0) ReabreNoTitulo(NuFinRecarga);
  // The next insert is queued and runs from the event loop after this handler has returned;
  // started here, it would begin inside the post that is still finishing.
  if (eraInclusao && popInclusaoContinua->isChecked() && !SetaAcima && OrigemLetra == QLatin1Char('F'))
    QMetaObject::invokeMethod(this, [this] { Protegido([this] { dsetSingle->Append(); }); }, Qt::QueuedConnection);
  if (!erroOrcamento.isEmpty())
    throw Exception(erroOrcamento + QStringLiteral("\nTítulo sem valor e sem solicitação de liberação."));
}

void TfrmMovFinFilho::dsetSingleAfterCancel() {
  // Forgets the duplication in course, so the next insert is not taken for a duplicate and does
  // not copy an apportionment.
  Duplicando = false;
  NuFinDuplicado = 0;
  CopiaRateioDuplicado = false;
  Inserindo = false;
  editando_ = false;
  btnAplicar->setEnabled(true);
  AtualizaBotaoBaixa();
}

// ---- delete -------------------------------------------------------------------------------------

void TfrmMovFinFilho::ChecaExclusao() {
  // Runs every check of a delete and deletes nothing. A rule that fails throws with its message,
  // while a No from the user throws EAbort. It also fills TitulosRepasse, which
  // dsetSingleBeforeDelete needs afterwards.
  db::Connection& c = Db();
  TDmTSI* dm = basesForm::Modulo();
  const qint64 nuFin = I("NUFIN");
  const QList<QPair<QString, db::BoundValue>> pNuFin = {{QStringLiteral("N"), {nuFin}}};
  auto erro = [](const QString& m) { throw Exception(m); };
  if (T("DESDOBDUPL") == QLatin1String("ZZ")) erro(QStringLiteral("Adiantamento/Empréstimo não pode ser excluído por esta tela."));
  if (T("ORIGEM") == QLatin1String("P") && T("DESDOBRAMENTO") == QLatin1String("CV"))
    erro(QStringLiteral("Títulos do tipo Convênio (Origem=Pessoal/Desdobramento=CV) só podem ser excluídos\npela Rotina de "
                        "Lançamento de Convênios no Módulo Pessoal."));
  if (!Nulo(V("DHBAIXA"))) erro(QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
  if (TemImportacao && c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCEDESP WHERE NUFIN = :N"), pNuFin).toLongLong() > 0)
    erro(QStringLiteral("Títulos originados por lançamentos de despesas no Processo de Importação só poderão ser excluídos no "
                        "Processo de Importação que o originou."));
  // A title of an invoice is refused unless PodeExcluirDaNota allows it.
  if (!Nulo(V("NUNOTA")) && !PodeExcluirDaNota())
    erro(QStringLiteral("Este lançamento pertence a uma nota.\rDeve ser excluído pelo módulo do Estoque."));
  if (I("NURENEG") != 0) erro(QStringLiteral("Este lançamento foi renegociado.\rNão pode ser excluído."));
  if (TemVendaDireta && T("ORIGEM") == QLatin1String("F") && !T("DESDOBDUPL").isEmpty() && I("NUMCONTRATO") > 0)
    erro(QStringLiteral("Este lançamento pertence a um contrato de Venda Direta.\rDeve ser excluído pelo módulo do Estoque."));
  // User 0 is exempt from the cash movement check. Anyone else needs the letter F in CONTACESSO,
  // upper or lower case, to delete a title that has cash movements.
  if (dm && dm->CodUsuLogado != 0) {
    const QString acesso = c.SelectValue(QStringLiteral("SELECT CONTACESSO FROM TSIUSU WHERE CODUSU = :U"),
                                         {{QStringLiteral("U"), {dm->CodUsuLogado}}})
                               .toString()
                               .toUpper();
    if (!acesso.contains(QLatin1Char('F')) && dmTGF().TemMovimentoCaixa(QStringLiteral("F"), nuFin))
      erro(QStringLiteral("Este lançamento possui movimentações de caixa.\rPode ser excluído somente pelo gerente."));
  }
  // 9. The titles a transfer to the outsourced finance made with this one
  // go with it.
  TitulosRepasse = dmTGF().ListaTitulosRepasse(nuFin);
  if (!TitulosRepasse.isEmpty() &&
      ui::MessageDlg(QStringLiteral("Este título foi criado pelo \"Rateio para BPO\" e para ser excluído, excluirá ") +
                         QString::number(TitulosRepasse.size()) + QStringLiteral(" títulos.\nConfirma a exclusão?\n") +
                         TitulosRepasse.join(QStringLiteral(", ")),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw EAbort();
  // 10. Apportionment over partners.
  const QVariant nuRateio = c.SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), pNuFin);
  // A valid result means the title is part of an apportionment over partners; no row in TGFRAP
  // gives an invalid one and skips the block.
  if (nuRateio.isValid()) {
    if (I("RECDESP") == 1)
      erro(QStringLiteral("Este lançamento pertence a um Rateio de Valor por Parceiros.\rNão pode ser excluído nesta tela."));
    // The title being deleted is not the RECDESP 1 side here, so its counterparts are examined:
    // one of them written off under the same NURATEIO blocks the delete.
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN FIN, TGFRAP RAP WHERE RAP.NURATEIO = :R AND RAP.RECDESP = 1"
                                     " AND FIN.NUFIN = RAP.NUFIN AND FIN.DHBAIXA IS NOT NULL"),
                      {{QStringLiteral("R"), {nuRateio}}})
            .toLongLong() > 0)
      erro(QStringLiteral("Existe lançamento (rateio por parceiros) já baixado.\rNão pode ser excluído."));
  }
  // 11. Restrictions of the operation type.
  if (I("CODTIPOPER") != 0 && dm)
    DmRestTOP().ValidaRestricoesTOPSemTPV(static_cast<int>(I("CODTIPOPER")), I("CODPARC"), static_cast<int>(I("CODEMP")),
                                          static_cast<int>(I("CODVEND")), dm->CodUsuLogado, T("SERIENOTA"));
  // 12. The cheque return's titles.
  db::Query mdc(nullptr, &c);
  // TGFMDC links the title, as NUFINREC, to the expense title made by the same cheque return. Both
  // are checked, and the query stays open because the question at the end depends on it too.
  mdc.SQL = {QStringLiteral("SELECT NUFINDESP FROM TGFMDC WHERE NUFINREC = :N")};
  mdc.ParamByName(QStringLiteral("N")).SetValue(nuFin);
  mdc.Open();
  if (!mdc.IsEmpty()) {
    const qint64 desp = mdc.FieldByName(QStringLiteral("NUFINDESP")).AsInteger();
    // Follows the expense title to its bank movement through NUBCO; once that is reconciled, the
    // delete is refused.
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN FIN, TGFMBC MBC WHERE FIN.NUFIN = :D AND MBC.NUBCO = FIN.NUBCO"
                                     " AND MBC.CONCILIADO = 'S'"),
                      {{QStringLiteral("D"), {desp}}})
            .toLongLong() > 0)
      erro(QStringLiteral("Título de despesa gerado pela devolução de cheque já está conciliado.\n\rNão pode ser excluído."));
    // Counts commission entries that point at the title itself, with NUNOTAORIG 0; it serves both
    // titles of the return.
    auto comissao = [&c](qint64 n) {
      return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCOM WHERE NUFINORIG = :N AND NUNOTAORIG = 0"),
                           {{QStringLiteral("N"), {n}}})
                 .toLongLong() > 0;
    };
    if (comissao(desp))
      erro(QStringLiteral("Título de despesa gerado pela devolução de cheque possui lançamento de comissão.\n\rNão pode ser excluído."));
    if (comissao(nuFin))
      erro(QStringLiteral("Título de receita gerado pela devolução de cheque possui lançamento de comissão.\n\rNão pode ser excluído."));
  }
  // 13. Access right.
  TfTovrSubForm::dsetSingleBeforeDelete();
  // 16. The question comes before any delete; No keeps everything.
  if (!mdc.IsEmpty() &&
      ui::MessageDlg(QStringLiteral("Este título foi criado através de uma devolução de cheque.\n\rA exclusão deste título vai "
                                    "excluir todas as informações criadas pela devolução de cheque.\n\rConfirma a exclusão?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw EAbort();
}

void TfrmMovFinFilho::ConfereTituloAntesDeExcluir(qint64 nuFin) {
  gravaTitulo::ConfereAntesDeExcluir(Db(), nuFin, *dsetSingle, Espelho);
}

void TfrmMovFinFilho::dsetSingleBeforeDelete() {
  // An exception here ends the delete before any statement has run.
  ChecaExclusao();
  // Every check passed: the deletes go together, the title's own included
  // (after the dataset lets it go), in one transaction.
  TDmTSI* dm = basesForm::Modulo();
  // TitulosRepasse was filled by the check just made, so the two calls must keep this order.
  // Without a data module the user passed on is 0.
  gravaTitulo::ExcluiTitulo(Db(), I("NUFIN"), *dsetSingle, Espelho, TitulosRepasse, dm ? dm->CodUsuLogado : 0);
}

void TfrmMovFinFilho::dsetSingleAfterDelete() {
  // The row being gone, no later insert may still be treated as its duplicate.
  Duplicando = false;
  // The row was deleted by the delete's own statements: the cache forgets it.
  dsetSingle->CommitUpdates();
  AtualizaBotaoBaixa();
}

// ---- scroll and fields -----------------------------------------------------------------------

void TfrmMovFinFilho::dsetSingleAfterScroll() {
  // The event can arrive while the dataset is closed, when there is no row to read.
  if (!dsetSingle->Active()) return;
  if (db::Field* f = dsetSingle->FindField(QStringLiteral("DESDOBRAMENTO"))) {
    // A "CV" title of the payroll has its DESDOBRAMENTO locked, both in the field and in the
    // inspector's line. It is set on every scroll, so the lock is lifted again on the next title.
    const bool cv = T("DESDOBRAMENTO") == QLatin1String("CV") && T("ORIGEM") == QLatin1String("P");
    f->ReadOnly = cv;
    if (TDBLine* l = dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("DESDOBRAMENTO"))) l->SetFixo(cv);
  }
  AtualizaBotaoBaixa();
  AtualizaBotaoRecibo();
  FiltraTiposOperacao(dsetSingle->State() == db::DataSetState::Insert ? QStringLiteral("I") : QStringLiteral("*"));
  queParc->Close();
  queParc->ParamByName(QStringLiteral("CODPARC")).SetValue(I("CODPARC"));
  queParc->Open();
  QPalette pal = btnRateio->palette();
  // The button's text turns dark red when the title has an apportionment; the other branch
  // restores the normal colour after scrolling away from such a title.
  pal.setColor(QPalette::ButtonText, T("RATEADO") == QLatin1String("S") ? QColor(128, 0, 0) : palette().color(QPalette::WindowText));
  btnRateio->setPalette(pal);
  // The employees of the title's company, read once.
  if (I("CODFUNC") != 0 && !queTFPFun->Active()) {
    queTFPFun->ParamByName(QStringLiteral("CODEMP")).SetValue(I("CODEMP"));
    queTFPFun->Open();
  }
  AbreINFCMC7();
  // The load-order search lists the current title's company, the contact
  // column the partner's contacts.
  AbreOrdensCarga(I("CODEMP"));
  AbreContatos(I("CODPARC"));
}

void TfrmMovFinFilho::AbreContatos(qint64 codParc) {
  // Moving between titles of the same partner runs no new query; the list is read again only when
  // the partner changes.
  if (quedTGFCTT->Active() && quedTGFCTT->ParamByName(QStringLiteral("CODPARC")).Value.toLongLong() == codParc) return;
  quedTGFCTT->Close();
  quedTGFCTT->ParamByName(QStringLiteral("CODPARC")).SetValue(codParc);
  quedTGFCTT->Open();
}

void TfrmMovFinFilho::AbreINFCMC7() {
  queINFCMC7->Close();
  queINFCMC7->ParamByName(QStringLiteral("CODTIPTIT")).SetValue(I("CODTIPTIT"));
  queINFCMC7->Open();
  // A title type with no row leaves the feature off, the same as one whose INFCMC7 is not "S".
  CMC7Habilitado = !queINFCMC7->IsEmpty() &&
                   queINFCMC7->FieldByName(QStringLiteral("INFCMC7")).AsString().trimmed() == QLatin1String("S");
}

void TfrmMovFinFilho::CODTIPTITChange() { AbreINFCMC7(); }

void TfrmMovFinFilho::AbreOrdensCarga(qint64 codEmp) {
  // The orders are read again only for another company; the open list serves otherwise.
  if (quedTGFORD->Active() && quedTGFORD->ParamByName(QStringLiteral("CODEMP")).Value.toLongLong() == codEmp) return;
  quedTGFORD->Close();
  quedTGFORD->ParamByName(QStringLiteral("CODEMP")).SetValue(codEmp);
  quedTGFORD->Open();
}

void TfrmMovFinFilho::ConfiguraLinhasPesquisa() {
  // Code lines searched in their lists, the name beside the code: the load
  // order among the company's orders (the plate beside it), the employee
  // among the company's, the contact among the partner's, the operation type
  // among those offered, and the finance code lists.
  auto pesquisa = [this](const char* campo, db::DataSet* lista, const char* descricao) {
    TDBLine* l = dbiMovFin->Lines().LinhaPorCampo(QLatin1String(campo));
    if (!l) return;
    l->ListTableDLG = lista;
    l->LookupSource = lista;
    l->LookupField = QLatin1String(campo);
    l->LookupDisplay = QLatin1String(descricao);
    l->SetControlType(ctPesq);
  };
  pesquisa("ORDEMCARGA", quedTGFORD, "LOONOME");
  pesquisa("CODFUNC", queTFPFun, "LOONOME");
  pesquisa("CODCONTATO", quedTGFCTT, "NOMECONTATO");
  pesquisa("CODTIPOPER", queTop, "DESCROPER");
  pesquisa("CODVEICULO", quelTGFVei, "LOONOME");
  if (!quelTGFVei->Active()) quelTGFVei->Open();
  // Created once and kept, so calling this method again reuses the same lists.
  if (!Listas) Listas = new TListasPesquisa(this, &Db());
  for (const char* campo : {"CODNAT", "CODCENCUS", "CODPROJ", "CODPARC", "CODBCO", "CODCTABCOINT", "CODMOEDA"})
    if (dbiMovFin->Lines().LinhaPorCampo(QLatin1String(campo)))
      if (db::DataSet* lista = Listas->Lista(QLatin1String(campo))) pesquisa(campo, lista, "LOONOME");
  pesquisa("CODTIPTIT", &dmTGF().quelTGFTit(), "LOONOME");
}

void TfrmMovFinFilho::CODPARCChange() {
  queParc->Close();
  queParc->ParamByName(QStringLiteral("CODPARC")).SetValue(I("CODPARC"));
  queParc->Open();
  // The refusals apply only while the title is being edited; merely showing a title whose partner
  // is missing or inactive must not fail.
  if (conv::EmEdicao(*dsetSingle)) {
    if (queParc->IsEmpty()) throw Exception(QStringLiteral("Parceiro não encontrado no Banco de Dados."));
    if (queParc->FieldByName(QStringLiteral("ATIVO")).AsString().trimmed() == QLatin1String("N"))
      throw Exception(QStringLiteral("Parceiro inativo."));
  }
  // Its rows may belong to the previous partner.
  if (queTGFCTT->Active()) queTGFCTT->Close();
  AbreContatos(I("CODPARC"));
  // The service-invoice columns (DES-BH) follow the partner where the title
  // has them.
  auto doParceiro = [this](const char* coluna) {
    // The column must exist both in the title and in TGFPAR; databases without it are left alone.
    // The name goes into the SQL text because a column name cannot be a bound parameter.
    if (!dsetSingle->FindField(QLatin1String(coluna)) || !Db().Catalog().ColumnExists(QStringLiteral("TGFPAR"), QLatin1String(coluna)))
      return;
    Poe(coluna, Db().SelectValue(QStringLiteral("SELECT %1 FROM TGFPAR WHERE CODPARC = :P").arg(QLatin1String(coluna)),
                                 {{QStringLiteral("P"), {I("CODPARC")}}}));
  };
  // For RECDESP -1 the series and model come from the partner; for RECDESP 1, CODEMPChange takes
  // them from the company.
  if (InfDesBH && I("RECDESP") == -1) {
    doParceiro("SERIENFDES");
    doParceiro("MODELONFDES");
  }
  doParceiro("NATUREZAOPERDES");
}

void TfrmMovFinFilho::CODEMPChange() {
  if (conv::EmEdicao(*dsetSingle) && InfDesBH && I("RECDESP") == 1)
    for (const char* coluna : {"SERIENFDES", "MODELONFDES"})
      if (dsetSingle->FindField(QLatin1String(coluna)) && Db().Catalog().ColumnExists(QStringLiteral("TGFEMP"), QLatin1String(coluna))) {
        const QVariant v = Db().SelectValue(QStringLiteral("SELECT %1 FROM TGFEMP WHERE CODEMP = :E").arg(QLatin1String(coluna)),
                                            {{QStringLiteral("E"), {I("CODEMP")}}});
        // A company without a value keeps what the title has, whereas the partner's version above
        // copies even an empty value.
        if (v.isValid()) Poe(coluna, v);
      }
  AbreOrdensCarga(I("CODEMP"));
}

void TfrmMovFinFilho::CODMOEDAChange() {
  if (!MostraVlrMoeda) return;
  queCotacao->Close();
  // The quotation depends on both the currency and the negotiation date. When none is found, the
  // title's currency values stay as they are.
  queCotacao->ParamByName(QStringLiteral("CODMOEDA")).SetValue(I("CODMOEDA"));
  queCotacao->ParamByName(QStringLiteral("DTNEG")).SetValue(V("DTNEG"));
  queCotacao->Open();
  if (!queCotacao->IsEmpty()) {
    const double cot = queCotacao->FieldByName(QStringLiteral("COTACAO")).AsFloat();
    Poe("VLRMOEDA", cot);
    // A quotation of 0 would make the division meaningless. With VLRDESDOB 1000 and a quotation of
    // 5.25, the result 190.476 is stored as 190.48.
    if (cot > 0 && dsetSingle->FindField(QStringLiteral("VLRDESDOBMOEDA"))) {
      const double v = num::Decimal::De(V("VLRDESDOB").toDouble() / cot).Arredonda(2).Valor();
      // Written only when it differs, so an equal value does not touch the field.
      if (!Iguais(v, V("VLRDESDOBMOEDA"))) Poe("VLRDESDOBMOEDA", v);
    }
  }
  queCotacao->Close();
}

void TfrmMovFinFilho::DTNEGValidate() {
  db::Field& f = dsetSingle->FieldByName(QStringLiteral("DTNEG"));
  const QString rotulo = f.DisplayLabel.isEmpty() ? f.FieldName() : f.DisplayLabel;
  // These refusals concern only existing titles; in an insert the date is free. Adiantamento and
  // Baixado were set by dsetSingleBeforeEdit, so they speak of the title as it was when the edit
  // began.
  if (Adiantamento && dsetSingle->State() == db::DataSetState::Edit)
    throw Exception(QStringLiteral("Não pode alterar Data de Negociação de Adiantamento/Empréstimo."));
  if (Baixado && dsetSingle->State() == db::DataSetState::Edit)
    throw Exception(QStringLiteral("A coluna \"") + rotulo + QStringLiteral("\" não pode ser alterada em títulos baixados."));
  if (dsetSingle->State() == db::DataSetState::Edit && T("ORIGEM") == QLatin1String("E") && OrigemLetra != QLatin1Char('E'))
    throw Exception(QStringLiteral("A coluna \"") + rotulo + QStringLiteral("\" não pode ser alterada em títulos originados do estoque."));
}

void TfrmMovFinFilho::queTGFCTTBeforePost() {
  db::Query& q = *queTGFCTT;
  TDmTSI* dm = basesForm::Modulo();
  // A number is taken only for a new contact that has none, so a code already typed is kept and an
  // edited contact never changes its own.
  if (q.State() == db::DataSetState::Insert && q.FieldByName(QStringLiteral("CODCONTATO")).AsInteger() == 0 && dm)
    q.FieldByName(QStringLiteral("CODCONTATO")).SetValue(dm->UltimoCodContato(q.FieldByName(QStringLiteral("CODPARC")).AsInteger()));
  // The document is optional: blank passes, and anything else must be a valid CPF or CNPJ.
  const QString cpf = q.FieldByName(QStringLiteral("CPF")).AsString().trimmed();
  if (!cpf.isEmpty() && !frmMovFinRegras::CnpjCpfValido(cpf)) throw Exception(QStringLiteral("CNPJ/CPF inválido!"));
}
