/*
 * Selects open titles into the in-memory list of queTGFFIN and writes them off as bank movements
 * in TGFMBC. A selection builds and opens the query, overlays granted releases, previews the
 * monthly taxes and totals the rows; the run then works on that same list and closes it on
 * success. The previewed taxes in Mensais link both stages, while momento_, topos_ and contas_
 * belong to one run. Helpers such as ValorLiquidoAtual read the current record, so their caller
 * must position the list first. A run gives each title its own movement or joins them all in one.
 */
#include "finance/settlement/frmBaixaAutMotor.h"

#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmTGF.h"
#include "base/tsi/Parametros.h"
#include "pricing/dmImpostos.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "finance/titles/regrasMovFin.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"

namespace baixaAut {

namespace {

using Binds = QList<QPair<QString, db::BoundValue>>;

db::BoundValue ValorBind(Decimal v) { return conv::Num(v.Valor()); }

// A parameter counts as on when its text, trimmed and in capitals, is exactly "S": " s " turns it
// on, while an empty text or "N" leaves it off.
bool Logico(TDmTSI& dm, const char* chave) {
  return dm.Parametros().ParamLogico(QString::fromLatin1(chave)).trimmed().toUpper() == QLatin1String("S");
}

// The text stops inside the WHERE clause, so whatever is added later must start with AND or ORDER
// BY. The aliases FIN and PAR are used by those later lines, and both :REC and :DESP need a value
// even when one kind of title is not wanted.
const char* const kSqlLista[] = {"SELECT FIN.*, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.CODPARCMATRIZ",
                                 ",PAR.TIPPESSOA, PAR.CGC_CPF, PAR.CEP",
                                 "FROM TGFFIN FIN",
                                 " , TGFPAR PAR",
                                 "WHERE FIN.DHBAIXA IS NULL",
                                 "AND FIN.PROVISAO = 'N'",
                                 "AND (FIN.RECDESP = :REC OR FIN.RECDESP = :DESP)",
                                 "AND FIN.CODPARC = PAR.CODPARC",
                                 "AND FIN.CODMOEDA = 0",
                                 "/* INICIO CERTIFICACAO TGFFIN=FIN */",
                                 "/* FIM CERTIFICACAO */"};

// Titles of electronic invoices are listed only when the invoice may be
// settled: no note, not an electronic invoice of an issuing company, issued
// in contingency, or authorised ("A") or sent ("S").
const char* const kCondicaoNFe[] = {
    "AND (COALESCE(FIN.NUNOTA,0) = 0 OR",
    "EXISTS (SELECT CAB.NUNOTA FROM TGFCAB CAB, TGFEMP EMP, TGFTOP TPO",
    "WHERE CAB.NUNOTA = FIN.NUNOTA",
    "AND EMP.CODEMP = CAB.CODEMP",
    "AND TPO.CODTIPOPER = CAB.CODTIPOPER",
    "AND TPO.DHALTER = CAB.DHTIPOPER",
    "AND ( NOT (COALESCE(EMP.NFE,' ') IN ('1','2') AND COALESCE(TPO.NFE,' ') IN ('N','C','A')) OR"
    " (COALESCE(CAB.TPEMISNFE,0) = 2 OR COALESCE(CAB.STATUSNFE,' ') IN ('A','S')) )",
    "))"};

// Sort columns of the list: a column of TGFFIN or of the partner.
const QSet<QString>& ColunasPartner() {
  // Decides the table prefix in Ordena: these names are sorted as PAR columns, any other as a FIN
  // column. A partner column added to the SELECT has to be added here too before it can be sorted.
  static const QSet<QString> c{QStringLiteral("NOMEPARC"), QStringLiteral("RAZAOSOCIAL"),
                               QStringLiteral("CODPARCMATRIZ"), QStringLiteral("TIPPESSOA"),
                               QStringLiteral("CGC_CPF"), QStringLiteral("CEP")};
  return c;
}

// The columns of the list, in their order, with their captions; every other
// column of the selection is hidden.
const std::pair<const char*, const char*> kColunas[] = {
    {"NUMNOTA", "Nro Nota"}, {"NUFIN", "Nro Único"}, {"CODEMP", "Empresa"}, {"SERIENOTA", "Série"},
    {"DESDOBRAMENTO", "Desdob."}, {"DTNEG", "Dt.Negociação"}, {"DTVENC", "Dt.Vencimento"},
    {"VLRDESDOB", "Valor do Desdobramento"}, {"VALORLIQ", "Valor Líquido"}, {"RECDESP", "Rec\\Desp"},
    {"HISTORICO", "Histórico"}, {"CODPARC", "Cód.Parceiro"}, {"CODBCO", "Cód.Banco"}, {"CODTIPOPER", "Cód.TOP"},
    {"CODVEND", "Cód.Vendedor"}, {"CODTIPTIT", "Tipo Título"}, {"NUMDUPL", "Nro Duplicata"},
    {"DESDOBDUPL", "Desdob.Duplicata"}, {"NOSSONUM", "Nosso Número"}, {"VLRDESC", "Valor do Desconto"},
    {"TIPMULTA", "Tipo Multa"}, {"VLRMULTA", "Valor da Multa"}, {"TIPJURO", "Tipo Juro"}, {"VLRJURO", "Valor do Juro"},
    {"VLRINSS", "Valor INSS"}, {"DESPCART", ""}, {"ISSRETIDO", "ISS Retido"}, {"VLRVENDOR", "Vendor"},
    {"ALIQICMS", "Alíquota do ICMS"}, {"BASEICMS", "Base do ICMS"}, {"CODMOEDA", "Cód.Moeda"},
    {"CODCTABCOINT", "Cód.Conta"}, {"CODNAT", "Cód.Natureza"}, {"CODCENCUS", "Centro de Resultado"},
    {"CARTAODESC", "Taxa Administradora"}, {"NOMEPARC", "Nome do Parceiro"},
    {"RAZAOSOCIAL", "Razão Social do Parceiro"}, {"CODPARCMATRIZ", "Cód.Matriz"}, {"CGC_CPF", "CNPJ ou CPF"},
    {"CEP", "Cep"}, {"VLRMULTAEMBUT", "Valor da Multa Embut."}, {"VLRJUROEMBUT", "Valor dos Juros Embut."},
    {"VLRMULTANEGOC", "Valor da Multa Negoc."}, {"VLRJURONEGOC", "Valor dos Juros Negoc."},
    {"VLRMULTALIB", "Valor Perdão da Multa"}, {"VLRJUROLIB", "Valor Perdão dos Juros"}};

// Gives an empty text for a column outside kColunas, so a missing caption raises no error.
QString RotuloColuna(const char* campo) {
  for (const auto& [nome, rotulo] : kColunas)
    if (qstrcmp(nome, campo) == 0) return QString::fromUtf8(rotulo);
  return QString();
}

// Runs each time the query defines its fields. Columns absent from kColunas are hidden, not
// dropped, so the run can still read fields such as NUBCO or DTALTER that have no caption.
void RotulaColunas(db::DataSet& ds) {
  QHash<QString, QString> rotulos;
  for (const auto& [campo, rotulo] : kColunas) rotulos.insert(QLatin1String(campo), QString::fromUtf8(rotulo));
  // The table's empty caption for DESPCART is replaced here, because this one is asked of dmTGF at
  // run time.
  rotulos[QStringLiteral("DESPCART")] = dmTGF().RotuloDespCartorio();
  for (int i = 0; i < ds.FieldCount(); ++i) {
    db::Field& f = ds.Fields(i);
    const QString nome = f.FieldName().toUpper();
    f.Visible = rotulos.contains(nome);
    if (!f.Visible) continue;
    f.DisplayLabel = rotulos.value(nome);
    if ((nome.startsWith(QLatin1String("VLR")) || nome == QLatin1String("VALORLIQ") || nome == QLatin1String("CARTAODESC")))
      f.DisplayFormat = QStringLiteral("#,##0.00");
  }
  // The text handlers change what is shown, not the stored value, so code reading RECDESP still
  // gets the number. Null shows nothing, 1 shows "Receita" and any other value "Despesa".
  if (db::Field* f = ds.FindField(QStringLiteral("RECDESP")))
    f->OnGetText = [](const db::Field& c, QString& t, bool) {
      t = c.IsNull() ? QString() : c.AsInteger() == 1 ? QStringLiteral("Receita") : QStringLiteral("Despesa");
    };
  for (const char* tipo : {"TIPMULTA", "TIPJURO"})
    if (db::Field* f = ds.FindField(QLatin1String(tipo)))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        t = c.IsNull() ? QString() : c.AsString().trimmed() == QLatin1String("1") ? QStringLiteral("Incluso") : QStringLiteral("Extra Nota");
      };
}

}  // namespace

QStringList OrdemColunas() {
  QStringList l;
  for (const auto& c : kColunas) l << QLatin1String(c.first);
  return l;
}

// The count is of titles already committed one by one in a separate run; they stay written off
// after the interruption.
QString MsgInterrompido(int processados) {
  return QStringLiteral("Processo interrompido com %1 título(s) baixado(s).").arg(processados);
}

QString MsgJaBaixado() { return QStringLiteral("Financeiro já está baixado!"); }

QString MsgMensaisMistos() {
  return QStringLiteral("Não podemos ter títulos de Receita e Despesa com retenção mensal simultaneamente.");
}

QString MsgValorInexistente() { return QStringLiteral("Preencha este campo com um valor válido existente no Banco de Dados!"); }

// Strict on purpose: "10, 20" gives 10 and 20, but "10,,20" or an empty text throws, since an
// empty piece does not match the pattern. The limit of 18 digits keeps every accepted number
// within a qint64. Repeated numbers are kept.
QList<qint64> LeListaNufin(const QString& texto) {
  QList<qint64> lista;
  static const QRegularExpression numero(QStringLiteral("^[0-9]{1,18}$"));
  for (const QString& parte : texto.split(QLatin1Char(','))) {
    const QString t = parte.trimmed();
    if (!numero.match(t).hasMatch())
      throw Exception(QStringLiteral("Lista de títulos inválida: \"%1\".").arg(t));
    lista << t.toLongLong();
  }
  return lista;
}

// Joins what the user typed with the title's own text and cuts the result at 45 characters: "LOTE
// 7" and "ACME" give "LOTE 7 - ACME". The cut falls at the end, so a long typed text pushes out
// the base first.
QString HistoricoMovimento(const QString& digitado, const QString& base) {
  const QString t = digitado.trimmed().isEmpty() ? base : digitado + QStringLiteral(" - ") + base;
  return t.left(45);
}

// ---- creation -----------------------------------------------------------------------------------

TBaixaAut::TBaixaAut(TDmTSI& dm, QObject* dono)
    : QObject(dono), dm_(dm), restricoes_(std::make_unique<TdmRestTOP>()) {
  queTGFFIN = new db::Query(this, &dm_.dba);
  queTGFFIN->setObjectName(QStringLiteral("queTGFFIN"));
  // Rows change and go in the list only: the cache is never applied.
  queTGFFIN->UpdateObject = new db::UpdateSQL(queTGFFIN);
  queTGFFIN->SQL = SqlLista();
  // Titled already while the list is closed (it is its only field then).
  queTGFFIN->AddCalcField(QStringLiteral("VALORLIQ"), db::FieldType::Float).DisplayLabel = RotuloColuna("VALORLIQ");
  // The net value shown is the title's own plus its previewed monthly taxes. It is worked out per
  // row, so a change to Mensais does not reach rows already calculated until RecalculaValores
  // touches them.
  queTGFFIN->OnCalcFields = [this](db::DataSet& ds) {
    const Decimal mensal = Mensais.value(ds.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    ds.FieldByName(QStringLiteral("VALORLIQ")).SetAsFloat((dmTGF().ValorLiquido(ds) + mensal).Valor());
  };
  queTGFFIN->OnFieldsDefined = [](db::DataSet& ds) { RotulaColunas(ds); };
  // These switches are read once, when the engine is created; a parameter changed afterwards is
  // not seen by this object.
  HistParceiroAgrupada = Logico(dm_, "BXAUTHISTERR");
  SubstConta = Logico(dm_, "SUBSTCONTA");
  SubstHistFin = Logico(dm_, "SUBSTHISTFIN");
  HistFin = Logico(dm_, "HISTFIN");
  // Must come before the three reads of ParametrosFinanceiro below, which take what this call
  // loads.
  dmTGF().CarregaParametrosFinanceiro();
  UtilEmpReceb = dmTGF().ParametrosFinanceiro.UtilEmpReceb;
  DiasRetroacao = static_cast<int>(dmTGF().ParametrosFinanceiro.DiasRetroacao);
  DiasFuturo = static_cast<int>(dmTGF().ParametrosFinanceiro.DiasFuturo);
  DataBaixa = os::DateOf(dm_.DataServidor());
  AntecipacaoDisponivel = Logico(dm_, "USAANTECIPBAIX");
  CalculaMensalRec = Logico(dm_, "CALCMENSALREC");
}

TBaixaAut::~TBaixaAut() = default;

// A write-off dated today carries the server's date and time; any other date becomes midnight of
// that day. With the server at the 10th, 14:30, DataBaixa on the 10th gives 14:30 and on the 8th
// gives 00:00. The server's clock is used, so a wrong clock on the workstation does not matter.
TDateTime TBaixaAut::MomentoBaixa() const {
  const TDateTime hoje = os::DateOf(dm_.DataServidor());
  return os::DateOf(DataBaixa) == hoje ? dm_.DataHoraServidor() : os::DateOf(DataBaixa);
}

QStringList TBaixaAut::SqlLista() const {
  QStringList s;
  for (const char* l : kSqlLista) s << QString::fromLatin1(l);
  return s;
}

// ---- company and account ------------------------------------------------------------------------

void TBaixaAut::ValidaEmpresaConta() {
  // CodEmp 0 means that no company was chosen and skips this check; AtualizaTitulo then takes each
  // title's own company.
  if (CodEmp != 0 &&
      dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIEMP WHERE CODEMP = :E"), {{QStringLiteral("E"), conv::Int(CodEmp)}})
              .toInt() == 0)
    throw Exception(MsgValorInexistente());
  // An inactive account is refused just like a missing one. The values kept from this row are used
  // later: AcrescentaCondicoes filters by the account's company and AtualizaTitulo writes its
  // bank, so the account has to be validated before either of them runs.
  const QList<QVariantMap> cta = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CODEMP, EXCLUSIVA, CODBCO, CODOPEREXCL, CLASSE FROM TSICTA WHERE CODCTABCOINT = :C AND ATIVA = 'S'"),
      {{QStringLiteral("C"), conv::Int(CodConta)}});
  if (cta.isEmpty()) throw Exception(MsgValorInexistente());
  contaExclusiva_ = conv::Texto(cta[0], "EXCLUSIVA") == QLatin1String("S");
  empresaConta_ = static_cast<int>(conv::Inteiro(cta[0], "CODEMP"));
  codBcoConta_ = static_cast<int>(conv::Inteiro(cta[0], "CODBCO"));
  operadorConta_ = static_cast<int>(conv::Inteiro(cta[0], "CODOPEREXCL"));
  classeConta_ = conv::Texto(cta[0], "CLASSE");
  // With no company chosen there is nothing to compare yet. AtualizaTitulo repeats the test for
  // each title, against the company that title is really written off in.
  if (contaExclusiva_ && CodEmp != 0 && CodEmp != empresaConta_)
    throw Exception(QStringLiteral("A Conta é exclusiva da empresa %1.").arg(empresaConta_));
}

// ---- the list -----------------------------------------------------------------------------------

void TBaixaAut::FechaLista() {
  // Edits and removals made in the list are cancelled before closing, since they live in the cache
  // only and must not be taken for pending work on the database.
  if (queTGFFIN->UpdatesPending()) queTGFFIN->CancelUpdates();
  if (queTGFFIN->Active()) queTGFFIN->Close();
  Qtde = 0;
  Total = TotalBruto = TotalDeducoes = NaoCompensadas = Decimal();
  // The taxes belong to the rows just closed; left here, they would be added to the same titles
  // when they are listed again.
  Mensais.clear();
  titulosMensais_.clear();
  MensaisMistos = false;
}

void TBaixaAut::Seleciona() {
  // Validated before the old list is closed: a wrong company or account throws with the previous
  // list still in place. A refusal further down finds it already closed.
  ValidaEmpresaConta();
  FechaLista();
  // Cleared at each selection so that the mode of the previous list does not reach a run over this
  // one.
  ModoAntecipacao = VariosParceiros = false;
  QStringList sql;
  Binds binds;
  if (AntecipacaoDisponivel && !PorLista && (NuAntecipa != 0 || ParceiroAntecipa != 0)) {
    // A group of early settlement: its open payables, nothing else.
    sql = MontaSelecaoAntecipacao(binds);
    // RECDESP is 1 for receivables and -1 for payables, so 5 matches no title and this pair lets
    // payables through alone.
    binds.append({QStringLiteral("REC"), conv::Int(5)});
    binds.append({QStringLiteral("DESP"), conv::Int(-1)});
  } else {
    if (!Receitas && !Despesas) throw Exception(QStringLiteral("Marque Receitas e/ou Despesas."));
    sql = SqlLista();
    AcrescentaCondicoes(sql, binds);
  }
  // Comes last because ORDER BY has to close the statement, after every condition has been added.
  Ordena(sql);
  queTGFFIN->SQL = sql;
  dm_.CertificaQuery(*queTGFFIN, dm_.CodUsuLogado);
  for (const auto& b : binds) queTGFFIN->ParamByName(b.first).SetValue(b.second.value);
  // Set before opening, so that the later Edit, Post and Delete on the rows change the list in
  // memory and not TGFFIN.
  queTGFFIN->SetCachedUpdates(true);
  queTGFFIN->Open();
  // Granted values enter the rows first, because the monthly taxes and the totals below are worked
  // out from the rows as they then stand.
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) AplicaLiberacoes();
  // A refusal here leaves the list open without totals.
  CalculaMensaisLista();
  Totaliza();
  // Tested after Totaliza, which may itself have removed the last rows for having a net value of
  // zero.
  if (queTGFFIN->RecordCount() == 0) FechaLista();
}

void TBaixaAut::AcrescentaCondicoes(QStringList& sql, QList<QPair<QString, db::BoundValue>>& binds) {
  if (PorLista) {
    // The titles handed by the movement window, bound in blocks.
    QStringList blocos;
    // The names follow the position in the whole list, not in the block, because all the blocks
    // end up in one statement. If a block held two titles, three of them would give IN
    // (:NUFIN_0,:NUFIN_1) OR IN (:NUFIN_2).
    for (int i = 0; i < ListaNUFIN.size(); i += kNufinPorBloco) {
      QStringList marcas;
      for (int j = i; j < qMin(i + kNufinPorBloco, static_cast<int>(ListaNUFIN.size())); ++j) {
        const QString nome = QStringLiteral("NUFIN_%1").arg(j);
        marcas << QLatin1Char(':') + nome;
        binds.append({nome, conv::Int(ListaNUFIN[j])});
      }
      blocos << QStringLiteral("FIN.NUFIN IN (%1)").arg(marcas.join(QLatin1Char(',')));
    }
    // An empty list must select nothing; without the false condition the query would bring every
    // open title that meets the other conditions. The parentheses keep the ORs from escaping the
    // ANDs around them.
    sql << (blocos.isEmpty() ? QStringLiteral("AND 1 = 0") : QStringLiteral("AND (%1)").arg(blocos.join(QStringLiteral(" OR "))));
  } else {
    sql << CondicoesFiltro;
    binds << ParametrosFiltro;
  }
  // An unticked kind is bound to a value that no title has. With receivables alone the condition
  // reads RECDESP = 1 OR RECDESP = -5, so the SQL text stays the same whatever is ticked.
  binds.append({QStringLiteral("REC"), conv::Int(Receitas ? 1 : 5)});
  binds.append({QStringLiteral("DESP"), conv::Int(Despesas ? -1 : -5)});
  // An exclusive account can settle titles of its own company only, so the others are kept off the
  // list. The filter is left out when each title uses its own account or when UtilEmpReceb is on.
  if (!UsarContaFinanceiro && contaExclusiva_ && !UtilEmpReceb) {
    sql << QStringLiteral("AND FIN.CODEMP = :CODEMPCONTA");
    binds.append({QStringLiteral("CODEMPCONTA"), conv::Int(empresaConta_)});
  }
  // The load order is reached through the note, so titles without a note drop out whenever this
  // filter is set.
  if (OrdemCarga != 0) {
    sql << QStringLiteral(" AND EXISTS(SELECT 1 FROM TGFCAB WHERE TGFCAB.NUNOTA = FIN.NUNOTA AND TGFCAB.ORDEMCARGA = :ORDEMCARGA)");
    binds.append({QStringLiteral("ORDEMCARGA"), conv::Int(OrdemCarga)});
  }
  for (const char* l : kCondicaoNFe) sql << QString::fromLatin1(l);
}

void TBaixaAut::Ordena(QStringList& sql) {
  // In this mode the chosen column and direction are ignored, and the rows of one partner stay
  // together, split by kind.
  if (OrdemPorParceiro()) {
    sql << QStringLiteral("ORDER BY FIN.CODPARC, FIN.RECDESP");
  } else {
    // The sort column is one of the list's own, never a text taken as is.
    static const QRegularExpression nome(QStringLiteral("^[A-Z_][A-Z0-9_]{0,30}$"));
    // A column name cannot be a bound parameter and goes into the text, so the pattern admits just
    // a plain identifier of up to 31 characters. "nomeparc" sorted downwards becomes ORDER BY
    // PAR.NOMEPARC Desc.
    const QString col = ColunaOrdem.trimmed().toUpper();
    if (!nome.match(col).hasMatch()) throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
    const QString origem = ColunasPartner().contains(col) ? QStringLiteral("PAR.") + col : QStringLiteral("FIN.") + col;
    sql << QStringLiteral("ORDER BY ") + origem + (Ascendente ? QString() : QStringLiteral(" Desc"));
  }
}

void TBaixaAut::AplicaLiberacoes() {
  // Works on the current row of the list and runs one query for it. The events of this table and
  // those of the IN list below must change together: an event read but not mapped would give a
  // null column name further down.
  static const QHash<int, const char*> kCampos{{29, "VLRDESC"}, {30, "VLRMULTALIB"}, {31, "VLRJUROLIB"}};
  const QList<QVariantMap> libs = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT EVENTO, VLRLIBERADO, DHLIB, REPROVADO FROM TSILIB WHERE NUCHAVE = :N AND TABELA = 'TGFFIN'"
                     " AND EVENTO IN (29, 30, 31)"),
      {{QStringLiteral("N"), conv::Int(conv::Inteiro(*queTGFFIN, "NUFIN"))}});
  for (const QVariantMap& lib : libs) {
    // A request still pending or refused changes nothing: only a granted
    // value replaces the title's.
    if (conv::Texto(lib, "REPROVADO") == QLatin1String("S") || lib.value(QStringLiteral("DHLIB")).isNull()) continue;
    const char* campo = kCampos.value(static_cast<int>(conv::Inteiro(lib, "EVENTO")));
    const Decimal liberado = Decimal::De(conv::Numero(lib, "VLRLIBERADO"));
    // A row whose value already equals the granted one is not edited, so it gains no needless
    // change in the cache.
    if (conv::Quantia(*queTGFFIN, campo) != liberado) {
      conv::EditaSeNavegando(*queTGFFIN);
      queTGFFIN->FieldByName(QLatin1String(campo)).SetAsFloat(liberado.Valor());
      queTGFFIN->Post();
    }
  }
}

// The net value every total and write-off starts from. Once a title's entry leaves Mensais this
// returns the bare net of dmTGF; the runs rely on that when they record the taxes for real.
Decimal TBaixaAut::ValorLiquidoAtual() {
  return dmTGF().ValorLiquido(*queTGFFIN) + Mensais.value(conv::Inteiro(*queTGFFIN, "NUFIN"));
}

void TBaixaAut::CalculaImpostosMensais(const QList<qint64>& nufins, Decimal total, TDateTime data) {
  QStringList lista;
  for (qint64 n : nufins) lista << QString::number(n);
  TdmImpostos::Instancia().CalculaRetencaoMensal(false, lista.join(QLatin1Char('\n')), data, 0, total.Valor(), 0);
}

void TBaixaAut::CalculaMensaisLista() {
  // The old taxes go first and the rows are recalculated without them; otherwise the sums below
  // would already include the previous preview and the new one would be computed on top of it.
  if (!Mensais.isEmpty()) {
    Mensais.clear();
    RecalculaValores();
  }
  titulosMensais_.clear();
  MensaisMistos = false;
  // Leaves after the state was cleared, so a list without monthly taxes holds nothing from an
  // earlier one.
  if (!queTGFFIN->Active() || queTGFFIN->RecordCount() == 0 || !TdmImpostos::Instancia().TemImpostoMensal()) return;
  QList<qint64> despesas, receitas;
  Decimal somaDesp, somaRec;
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    const qint64 nuFin = conv::Inteiro(*queTGFFIN, "NUFIN");
    // Payables always enter the calculation, receivables only when CALCMENSALREC is on. With it
    // off, receivables are skipped and a list of both kinds is not refused as mixed.
    if (conv::Inteiro(*queTGFFIN, "RECDESP") == -1) {
      despesas << nuFin;
      somaDesp += ValorLiquidoAtual();
    } else if (CalculaMensalRec) {
      receitas << nuFin;
      somaRec += ValorLiquidoAtual();
    }
  }
  queTGFFIN->First();
  // The flag is set before throwing because the list stays open: Baixa looks at it and refuses the
  // run until a new calculation, for instance after one kind is removed, clears it.
  if (somaDesp > Decimal() && somaRec > Decimal()) {
    MensaisMistos = true;
    throw Exception(MsgMensaisMistos());
  }
  const QList<qint64>& titulos = somaDesp > Decimal() ? despesas : receitas;
  const Decimal total = somaDesp > Decimal() ? somaDesp : somaRec;
  // A sum of zero or less has no base to compute on, and the titles keep their plain net values.
  if (!(total > Decimal())) return;
  // Computed as the run would record them, read back, and undone.
  QHash<qint64, Decimal> calculados;
  const TDateTime data = MomentoBaixa();
  dm_.dba.RunUndone([&] {
    CalculaImpostosMensais(titulos, total, data);
    for (int i = 0; i < titulos.size(); i += kNufinPorBloco) {
      Binds b;
      QStringList marcas;
      for (int j = i; j < qMin(i + kNufinPorBloco, static_cast<int>(titulos.size())); ++j) {
        // Here the names start again at N0 in each block, as each block is a statement of its own.
        // A parameter list shared between blocks would break this.
        b.append({QStringLiteral("N%1").arg(j - i), conv::Int(titulos[j])});
        marcas << QStringLiteral(":N%1").arg(j - i);
      }
      // TIPIMP multiplies each tax, so it sets the direction in which the tax moves the net value.
      // A title with no such tax brings no row, and Mensais then answers zero for it.
      for (const QVariantMap& l : conv::Linhas(
               dm_.dba,
               QStringLiteral("SELECT IMF.NUFIN, SUM(IMF.VALOR * IMF.TIPIMP) AS VALOR FROM TGFIMF IMF, TGFIMC IMC"
                              " WHERE IMC.CODIMP = IMF.CODIMP AND IMC.CALCBASEMENSAL = 'S' AND IMF.NUFIN IN (%1)"
                              " GROUP BY IMF.NUFIN")
                   .arg(marcas.join(QLatin1Char(','))),
               b))
        calculados.insert(conv::Inteiro(l, "NUFIN"), Decimal::De(conv::Numero(l, "VALOR")).Arredonda(2));
    }
  });
  // Assigned after the undone calculation has ended: if it throws, both stay empty and the list
  // shows no half-made taxes. The titles are kept even when their own tax is nil, because the run
  // computes over this same set.
  titulosMensais_ = titulos;
  Mensais = calculados;
  RecalculaValores();
}

void TBaixaAut::RecalculaValores() {
  // The rows' shown net values follow (the list's rows live in memory only).
  if (!queTGFFIN->Active()) return;
  // Posting a row with nothing changed is enough to have VALORLIQ calculated again with the
  // current Mensais. The cursor ends on the first row, so a caller in the middle of a loop would
  // lose its place.
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    conv::EditaSeNavegando(*queTGFFIN);
    queTGFFIN->Post();
  }
  queTGFFIN->First();
}

void TBaixaAut::GravaImpostosMensais() {
  // Records for real what CalculaMensaisLista previewed, for the grouped run and inside its
  // transaction. Without previewed titles there is nothing to record.
  if (titulosMensais_.isEmpty()) return;
  Decimal total;
  const QSet<qint64> listados(titulosMensais_.begin(), titulosMensais_.end());
  // Sums the bare net value, not ValorLiquidoAtual: the previewed taxes are still in Mensais and
  // must not lower or raise their own base.
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next())
    if (listados.contains(conv::Inteiro(*queTGFFIN, "NUFIN"))) total += dmTGF().ValorLiquido(*queTGFFIN);
  queTGFFIN->First();
  // Once recorded, the taxes are read from the database with the title; left in memory they would
  // count twice. Baixa puts the copy back if the run fails.
  Mensais.clear();
  if (total > Decimal()) CalculaImpostosMensais(titulosMensais_, total, momento_);
}

void TBaixaAut::Totaliza() {
  Qtde = 0;
  Total = TotalBruto = TotalDeducoes = Decimal();
  if (!queTGFFIN->Active()) return;
  // With both kinds listed the total is a balance, with payables negative: a receivable of 100 and
  // a payable of 30 show 70. With one kind ticked the same payable shows as plain 30.
  const bool ambos = Receitas && Despesas;
  // Walked by position: removing a row leaves the next one at the same
  // position.
  for (int i = 1; i <= queTGFFIN->RecordCount();) {
    queTGFFIN->SetRecNo(i);
    const Decimal liq = ValorLiquidoAtual();
    // Titles with nothing to settle leave the list unless BaixaZero asks for them, so they enter
    // neither the count nor the run.
    if (liq.Zero() && !BaixaZero) {
      queTGFFIN->Delete();
      continue;
    }
    ++Qtde;
    Total += ambos ? liq * Decimal::Inteiro(conv::Inteiro(*queTGFFIN, "RECDESP")) : liq;
    TotalBruto += dmTGF().ValorBruto(*queTGFFIN) + Mensais.value(conv::Inteiro(*queTGFFIN, "NUFIN"));
    TotalDeducoes += dmTGF().ValorDeducoes(*queTGFFIN);
    ++i;
  }
  queTGFFIN->First();
  // Called once the zero titles are gone, so it looks at the rows that will really be written off.
  VerificaParceiroUnico();
}

void TBaixaAut::RemoveTitulos(const QList<qint64>& nufins) {
  if (!queTGFFIN->Active()) return;
  // An early settlement is paid whole, so none of its titles may be taken out; an empty removal is
  // let through and merely recalculates.
  if (ModoAntecipacao && !nufins.isEmpty()) throw Exception(MsgAntecipacaoSemSelecao());
  const QSet<qint64> fora(nufins.begin(), nufins.end());
  // Advances only when the row stays. With titles 7, 8 and 9 and 8 to remove, deleting position 2
  // brings 9 there, and it is tested at that same position.
  for (int i = 1; i <= queTGFFIN->RecordCount();) {
    queTGFFIN->SetRecNo(i);
    if (fora.contains(conv::Inteiro(*queTGFFIN, "NUFIN")))
      queTGFFIN->Delete();
    else
      ++i;
  }
  // The remaining titles' monthly taxes are computed again without them.
  CalculaMensaisLista();
  Totaliza();
}

// ---- the run ------------------------------------------------------------------------------------

void TBaixaAut::Topo(int top, TDateTime& dh) const {
  // Read once a run: every title of the run takes the same version.
  if (const auto i = topos_.constFind(top); i != topos_.constEnd()) {
    dh = i.value();
    return;
  }
  // The latest DHALTER is the version of the operation type in force. An unknown type gives 0,
  // which is remembered like any other answer.
  const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :T"),
                                         {{QStringLiteral("T"), conv::Int(top)}});
  dh = v.isNull() ? 0 : os::FromQDateTime(v.toDateTime());
  topos_.insert(top, dh);
}

QVariantMap TBaixaAut::Conta(int conta) const {
  // A missing account is remembered as an empty map, so callers must test for that. ATIVA is
  // returned and not filtered here, leaving each caller to decide what an inactive account means.
  if (const auto i = contas_.constFind(conta); i != contas_.constEnd()) return i.value();
  const QList<QVariantMap> l = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT CODEMP, EXCLUSIVA, CODBCO, CODOPEREXCL, ATIVA FROM TSICTA WHERE CODCTABCOINT = :C"),
      {{QStringLiteral("C"), conv::Int(conta)}});
  const QVariantMap r = l.value(0);
  contas_.insert(conta, r);
  return r;
}

qint64 TBaixaAut::NovoNubco() {
  const qint64 n = dm_.PegaCodigo(QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"), 0, 0);
  if (n == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  return n;
}

QString TBaixaAut::BaseHistorico() {
  // The title's own history wins when asked for and not empty; then comes the partner's name, in a
  // separate run or when BXAUTHISTERR is on; otherwise the base is empty.
  const QString hist = conv::Texto(*queTGFFIN, "HISTORICO");
  if (UsarHistFin && !hist.isEmpty()) return hist;
  if (Separada || HistParceiroAgrupada) return dmTGF().NomeParceiro(conv::Inteiro(*queTGFFIN, "CODPARC"));
  return QString();
}

TBaixaAut::TMovimento TBaixaAut::PreparaMovimentoBancario() {
  // Builds the movement from the current row and writes nothing. The number nuBco is left to the
  // caller, who takes it inside the transaction, and momento_ must already hold the date of this
  // title.
  TMovimento m;
  m.recDesp = static_cast<int>(conv::Inteiro(*queTGFFIN, "RECDESP"));
  m.codTipOper = m.recDesp == 1 ? TopRec : TopDesp;
  m.codLanc = m.recDesp == 1 ? LancRec : LancDesp;
  Topo(m.codTipOper, m.dhTipOper);
  m.valor = ValorLiquidoAtual().Arredonda(2);
  m.dtLanc = momento_;
  // The title's own account is used only if the option is on and the title has one; null and 0
  // both fall back to the account of the window.
  m.conta = UsarContaFinanceiro && !conv::Nulo(*queTGFFIN, "CODCTABCOINT") && conv::Inteiro(*queTGFFIN, "CODCTABCOINT") != 0
                ? static_cast<int>(conv::Inteiro(*queTGFFIN, "CODCTABCOINT"))
                : CodConta;
  const QVariantMap cta = Conta(m.conta);
  if (cta.isEmpty() || conv::Texto(cta, "ATIVA") != QLatin1String("S"))
    throw Exception(QStringLiteral("A conta informada não existe no banco de dados!"));
  dm_.ValidaContaDoCaixa(m.conta, static_cast<int>(conv::Inteiro(cta, "CODOPEREXCL")));
  m.historico = HistoricoMovimento(Historico, BaseHistorico());
  bool ok = false;
  // The whole text has to be a number: "123" gives 123, while "NF 123" gives 0 and moves on to the
  // next source. The order is the typed document, NOSSONUM if preferred, NUMDUPL and at last
  // NUMNOTA.
  m.numDoc = Documento.trimmed().toLongLong(&ok);
  if (!ok) m.numDoc = 0;
  if (m.numDoc == 0 && PreferirNossoNum) {
    const qint64 n = conv::Texto(*queTGFFIN, "NOSSONUM").toLongLong(&ok);
    if (ok) m.numDoc = n;
  }
  if (m.numDoc == 0) {
    m.numDoc = conv::Inteiro(*queTGFFIN, "NUMDUPL");
    if (m.numDoc == 0) m.numDoc = conv::Inteiro(*queTGFFIN, "NUMNOTA");
  }
  return m;
}

void TBaixaAut::InsereMovimento(const TMovimento& m) {
  // Needs m.nuBco already filled and the caller's transaction open, since the movement and the
  // titles pointing to it must be kept or undone together. DTLANC and PREDATA take the same
  // moment.
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFMBC (VLRLANC, ORIGMOV, NUBCO, CODTIPOPER, DHTIPOPER, DTLANC, PREDATA, CODLANC,"
                     " CODCTABCOINT, CONCILIADO, HISTORICO, RECDESP, NUMDOC, DTALTER, CODUSU)"
                     " VALUES (:VLRLANC, 'F', :NUBCO, :CODTIPOPER, :DHTIPOPER, :DTLANC, :DTLANC, :CODLANC,"
                     " :CODCTABCOINT, 'N', :HISTORICO, :RECDESP, :NUMDOC, :DTALTER, :CODUSU)"),
      {{QStringLiteral("VLRLANC"), ValorBind(m.valor.Arredonda(2))},
       {QStringLiteral("NUBCO"), conv::Int(m.nuBco)},
       {QStringLiteral("CODTIPOPER"), conv::Int(m.codTipOper)},
       {QStringLiteral("DHTIPOPER"), conv::DataHora(m.dhTipOper)},
       {QStringLiteral("DTLANC"), conv::DataHora(m.dtLanc)},
       {QStringLiteral("CODLANC"), conv::Int(m.codLanc)},
       {QStringLiteral("CODCTABCOINT"), conv::Int(m.conta)},
       {QStringLiteral("HISTORICO"), conv::Txt(m.historico)},
       {QStringLiteral("RECDESP"), conv::Int(m.recDesp)},
       {QStringLiteral("NUMDOC"), conv::Int(m.numDoc)},
       {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
}

QString TBaixaAut::HistoricoTitulo(const QString& historicoMovimento) {
  const QString proprio = conv::Campo(*queTGFFIN, "HISTORICO").AsString();
  // Unless SUBSTHISTFIN is on, the title keeps its history whatever the movement says.
  if (!SubstHistFin) return proprio;
  if (SobreporHistorico) return historicoMovimento;
  const QString mov = historicoMovimento.trimmed();
  // Avoids repeating a text the title already has. A blank movement history also stops here, as
  // every text contains the empty one. "ALUGUEL" with the movement "LOTE 7" becomes "ALUGUEL LOTE
  // 7".
  if (proprio.contains(mov)) return proprio;
  return proprio + QLatin1Char(' ') + historicoMovimento;
}

void TBaixaAut::AtualizaTitulo(const TMovimento& m, Decimal aberto, bool agrupada) {
  const Decimal liq = ValorLiquidoAtual();
  // "aberto" is the part left out of the write-off: with a net of 100 and 30 left out, VLRBAIXA is
  // 70 and VLRDESDOB drops by 30. Both runs pass zero, so the title is settled for its full net
  // value.
  const Decimal vlrBaixa = (liq - aberto).Arredonda(2);
  const int codEmpBaixa = CodEmp != 0 ? CodEmp : static_cast<int>(conv::Inteiro(*queTGFFIN, "CODEMP"));
  const QVariantMap cta = Conta(m.conta);
  // Repeated here because the account may be the title's own and the company may come from the
  // title, two cases ValidaEmpresaConta could not judge.
  if (!cta.isEmpty() && conv::Texto(cta, "EXCLUSIVA") == QLatin1String("S") && conv::Inteiro(cta, "CODEMP") != codEmpBaixa)
    throw Exception(QStringLiteral("A Conta é exclusiva da empresa %1.").arg(conv::Inteiro(cta, "CODEMP")));
  const int recDesp = static_cast<int>(conv::Inteiro(*queTGFFIN, "RECDESP"));
  // Follows the kind of the title and not the movement's: in a grouped run a payable may hang from
  // a receipt movement and still needs the payables' operation type.
  const int top = recDesp == 1 ? TopRec : TopDesp;
  TDateTime dhTop = 0;
  Topo(top, dhTop);
  QString nossoNum = conv::Campo(*queTGFFIN, "NOSSONUM").AsString();
  // The typed document fills an empty NOSSONUM, but replaces an existing one only when the user
  // asked for it.
  if (!Documento.trimmed().isEmpty() && (SubstituirDocumento || nossoNum.trimmed().isEmpty())) nossoNum = Documento;
  db::BoundValue conta, banco;
  // The title keeps its own account and bank unless SUBSTCONTA is on and the titles' accounts are
  // not in use; a null account is written back as null rather than as 0.
  if (UsarContaFinanceiro || !SubstConta) {
    conta = conv::Nulo(*queTGFFIN, "CODCTABCOINT") ? db::BoundValue{QVariant(), db::FieldType::Integer}
                                                    : conv::Int(conv::Inteiro(*queTGFFIN, "CODCTABCOINT"));
    banco = conv::Int(conv::Inteiro(*queTGFFIN, "CODBCO"));
  } else {
    conta = conv::Int(CodConta);
    banco = conv::Int(codBcoConta_);
  }
  restricoes_->ValidaRestricoesTOP(top, conv::Inteiro(*queTGFFIN, "CODPARC"), 0, codEmpBaixa,
                                   static_cast<int>(conv::Inteiro(*queTGFFIN, "CODVEND")), dm_.CodUsuLogado,
                                   conv::Texto(*queTGFFIN, "SERIENOTA"));
  // In SQL a comparison with null is never true, so a title that had no DTALTER when listed needs
  // this flag to be matched as still unchanged.
  const bool semAlter = conv::Nulo(*queTGFFIN, "DTALTER");
  // The title is written off only while open and as it was listed: the
  // value and the moment of its last change read with the list. The
  // releases shown in the list are written with it.
  const int n = dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = VLRDESDOB - :VALOR, CODEMPBAIXA = :CODEMPBAIXA,"
                     " CODTIPOPERBAIXA = :CODTIPOPERBAIXA, DHTIPOPERBAIXA = :DHTIPOPERBAIXA, DHBAIXA = :DHBAIXA,"
                     " NOSSONUM = :NOSSONUM, VLRBAIXA = :VLRBAIXA, CODCTABCOINT = :CODCTABCOINT, CODBCO = :CODBCO,"
                     " NUBCO = :NUBCO, CODUSUBAIXA = :CODUSUBAIXA, TIPMARCCHEQ = :TIPMARCCHEQ, DTALTER = :DTALTER,"
                     " HISTORICO = :HISTORICO, VLRDESC = :VLRDESC, VLRMULTALIB = :VLRMULTALIB, VLRJUROLIB = :VLRJUROLIB"
                     " WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL AND VLRDESDOB = :VLRDESDOB_LIDO"
                     " AND (DTALTER = :DTALTER_LIDO OR (DTALTER IS NULL AND :SEM_ALTER = 1))"),
      {{QStringLiteral("VALOR"), ValorBind(aberto)},
       {QStringLiteral("CODEMPBAIXA"), conv::Int(codEmpBaixa)},
       {QStringLiteral("CODTIPOPERBAIXA"), conv::Int(top)},
       {QStringLiteral("DHTIPOPERBAIXA"), conv::DataHora(dhTop)},
       {QStringLiteral("DHBAIXA"), conv::DiaComoMomento(m.dtLanc)},
       {QStringLiteral("NOSSONUM"), conv::Txt(nossoNum)},
       {QStringLiteral("VLRBAIXA"), ValorBind(vlrBaixa)},
       {QStringLiteral("CODCTABCOINT"), conta},
       {QStringLiteral("CODBCO"), banco},
       {QStringLiteral("NUBCO"), conv::Int(m.nuBco)},
       {QStringLiteral("CODUSUBAIXA"), conv::Int(dm_.CodUsuLogado)},
       {QStringLiteral("TIPMARCCHEQ"), agrupada ? conv::Txt(QStringLiteral("D"))
                                                : db::BoundValue{conv::Campo(*queTGFFIN, "TIPMARCCHEQ").Value(), db::FieldType::String}},
       {QStringLiteral("DTALTER"), conv::DataHora(dm_.DataHoraServidor())},
       {QStringLiteral("HISTORICO"), conv::Txt(HistoricoTitulo(m.historico))},
       {QStringLiteral("VLRDESC"), ValorBind(conv::Quantia(*queTGFFIN, "VLRDESC"))},
       {QStringLiteral("VLRMULTALIB"), ValorBind(conv::Quantia(*queTGFFIN, "VLRMULTALIB"))},
       {QStringLiteral("VLRJUROLIB"), ValorBind(conv::Quantia(*queTGFFIN, "VLRJUROLIB"))},
       {QStringLiteral("NUFIN"), conv::Int(conv::Inteiro(*queTGFFIN, "NUFIN"))},
       {QStringLiteral("VLRDESDOB_LIDO"), conv::Num(conv::Numero(*queTGFFIN, "VLRDESDOB"))},
       {QStringLiteral("DTALTER_LIDO"), semAlter ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                                                 : conv::DataHora(conv::DataHoraOpcional(*queTGFFIN, "DTALTER"))},
       {QStringLiteral("SEM_ALTER"), conv::Int(semAlter ? 1 : 0)}});
  // No row updated means the title was settled, changed or deleted since the list was read.
  // Throwing here keeps the caller from committing, so the bank movement inserted just before is
  // not left without its title.
  if (n != 1) throw Exception(MsgJaBaixado());
  // The cash register gets an entry only while one is open, with the value written off and the
  // movement's number.
  if (dm_.CaixaAberto != 0)
    dmTGF().RegistraMovimentoCaixa(conv::Inteiro(*queTGFFIN, "NUFIN"), recDesp, m.nuBco, QStringLiteral("F"), vlrBaixa);
}

void TBaixaAut::VerificaDataVencimento(TDateTime data) {
  // Needed because the date comes from each title when the due date is used, and not from the one
  // date the user chose.
  if (!DataDentroJanela(dm_, DiasRetroacao, DiasFuturo, data)) throw Exception(QStringLiteral("Data fora do período permitido !"));
}

void TBaixaAut::Baixa() {
  // Reset before any exit, so a run that does nothing or is refused does not show the count of the
  // previous one.
  Processados = 0;
  if (!queTGFFIN->Active() || queTGFFIN->RecordCount() == 0) return;
  if (MensaisMistos) throw Exception(MsgMensaisMistos());
  QStringList nufins;
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) nufins << QString::number(conv::Inteiro(*queTGFFIN, "NUFIN"));
  for (int i = 0; i < nufins.size(); i += kNufinPorBloco) {
    Binds b;
    QStringList marcas;
    for (int j = i; j < qMin(i + kNufinPorBloco, static_cast<int>(nufins.size())); ++j) {
      b.append({QStringLiteral("N%1").arg(j - i), conv::Int(nufins[j].toLongLong())});
      marcas << QStringLiteral(":N%1").arg(j - i);
    }
    // One title with CODPARCRESP filled refuses the whole run. This and the check of rights come
    // before anything is written, so a refusal here leaves the database untouched.
    if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE CODPARCRESP IS NOT NULL AND NUFIN IN (%1)")
                                .arg(marcas.join(QLatin1Char(','))),
                            b)
            .toInt() > 0)
      throw Exception(QStringLiteral("Existe(m) título(s) protestado(s) nesta seleção."));
  }
  VerificaDireitosBaixa();
  // Fixed once, so that titles of one run share the same moment even if the run takes long; with
  // the due date in use, BaixaSeparada replaces it title by title.
  momento_ = MomentoBaixa();
  // Emptied at each run so that an operation type or account changed since the last one is read
  // again.
  topos_.clear();
  contas_.clear();
  UltimoRecibo = {};
  if (ModoAntecipacao) PreparaBaixaAntecipacao();
  queTGFFIN->First();
  // Taken from the first row now, because the list is closed by the time the receipt is completed.
  const qint64 empRecibo = conv::Inteiro(*queTGFFIN, "CODEMP"), parcRecibo = conv::Inteiro(*queTGFFIN, "CODPARC");
  // A run undone whole gives the list back its monthly taxes in memory.
  const QHash<qint64, Decimal> mensais = Mensais;
  try {
    if (Separada)
      BaixaSeparada();
    else
      BaixaAgrupada();
  } catch (...) {
    // Not done for an ordinary separate run: its earlier titles are committed with their taxes,
    // and the failed title's entry is given back by BaixaSeparada itself.
    if (!Separada || ModoAntecipacao) Mensais = mensais;
    throw;
  }
  // Filled after the run, since FechaRun assigns UltimoRecibo as a whole and would wipe these two
  // fields.
  UltimoRecibo.codEmp = empRecibo;
  UltimoRecibo.codParc = parcRecibo;
  FechaLista();
}

void TBaixaAut::VerificaDireitosBaixa() {
  // Checks every title before the first is written, so one title of a kind the user may not settle
  // stops the whole run and none is left half done. The window's special rights and the user's own
  // marks are weighed together by PodeBaixar.
  regrasMovFin::TDireitosBaixa d;
  bool inc = false, alt = false, exc = false, prop = false;
  dm_.PegaAcessoForm(ClasseJanela(), inc, alt, exc, prop, d.PodeEspeciais);
  const QList<QVariantMap> usu = conv::Linhas(dm_.dba, QStringLiteral("SELECT BAIXAREC, BAIXADESP FROM TSIUSU WHERE CODUSU = :CODUSU"),
                                              {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
  if (!usu.isEmpty()) {
    d.BaixaRec = usu[0].value(QStringLiteral("BAIXAREC"));
    d.BaixaDesp = usu[0].value(QStringLiteral("BAIXADESP"));
  }
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    const int recDesp = static_cast<int>(conv::Inteiro(*queTGFFIN, "RECDESP"));
    if (!regrasMovFin::PodeBaixar(recDesp, d))
      throw Exception(regrasMovFin::MsgSemDireitoBaixa(recDesp, conv::Inteiro(*queTGFFIN, "NUFIN")));
  }
  queTGFFIN->First();
}

void TBaixaAut::BaixaSeparada() {
  // An early settlement is paid whole or not at all: one transaction for
  // the run, each title in a savepoint of it.
  std::optional<db::Transaction> geral;
  if (ModoAntecipacao) geral.emplace(dm_.dba);
  const QSet<qint64> comMensais(titulosMensais_.begin(), titulosMensais_.end());
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    if (UsarVencimento) {
      // Must precede PreparaMovimentoBancario, which copies momento_ into the movement's date.
      momento_ = conv::DataHoraOpcional(*queTGFFIN, "DTVENC");
      VerificaDataVencimento(momento_);
    }
    if (AntecipacaoDisponivel && !ModoAntecipacao) VerificaTituloAntecipado();
    TMovimento m = PreparaMovimentoBancario();
    Decimal mensal;
    bool tirado = false;
    try {
      db::Transaction t(dm_.dba);
      m.nuBco = NovoNubco();
      const int recDesp = static_cast<int>(conv::Inteiro(*queTGFFIN, "RECDESP"));
      // Monthly taxes are computed for the date of the write-off, so a payable whose company and
      // partner are subject to them cannot take its due date instead. The company is the chosen
      // one or, failing that, the title's.
      if (UsarVencimento && recDesp == -1 && TdmImpostos::Instancia().TemImpostoMensal()) {
        const int emp = CodEmp != 0 ? CodEmp : static_cast<int>(conv::Inteiro(*queTGFFIN, "CODEMP"));
        if (TdmImpostos::Instancia().TemImpostoMensalEmpresaParceiro(emp, static_cast<int>(conv::Inteiro(*queTGFFIN, "CODPARC"))))
          throw Exception(QStringLiteral("Não é permitido utilizar a data do vencimento como data da baixa\r\n"
                                         "quando houver cálculo de imposto mensal."));
      }
      const qint64 nuFin = conv::Inteiro(*queTGFFIN, "NUFIN");
      if (comMensais.contains(nuFin)) {
        // The title's monthly taxes recorded with its write-off; its value
        // then comes from the database.
        mensal = Mensais.take(nuFin);
        tirado = true;
        const Decimal total = ValorLiquidoAtual();
        if (total > Decimal()) CalculaImpostosMensais({nuFin}, total, momento_);
        m.valor = ValorLiquidoAtual().Arredonda(2);
      }
      // The movement goes first because the title is updated with its number.
      InsereMovimento(m);
      AtualizaTitulo(m, Decimal(), false);
      if (ModoAntecipacao) GeraReceitaAntecipacao(nuFin, 0);
      t.Commit();
    } catch (const std::exception& e) {
      // The tax was not recorded after all, so its preview returns to memory; the cursor is still
      // on the same title.
      if (tirado) Mensais.insert(conv::Inteiro(*queTGFFIN, "NUFIN"), mensal);
      const QString erro = QString::fromUtf8(e.what());
      // An early settlement is undone whole, so a count of settled titles would be false. In an
      // ordinary run the earlier titles stay committed, and the message says how many.
      if (ModoAntecipacao) throw Exception(QStringLiteral("Erro no processo de antecipação de baixa.\r\n") + erro);
      throw Exception(MsgInterrompido(Processados) + QStringLiteral("\r\n") + erro);
    }
    ++Processados;
  }
  FechaRun(geral ? &*geral : nullptr);
}

void TBaixaAut::FechaRun(db::Transaction* geral) {
  if (ModoAntecipacao) {
    // Done before the commit so that closing the group belongs to the same transaction as its
    // titles: if it fails, none of them is settled.
    EncerraAntecipacao();
    if (geral) geral->Commit();
    UltimoRecibo = {QStringLiteral("A ANTECIPAÇÃO DE TÍTULOS"), TotalTaxa, TotalPago};
    return;
  }
  if (geral) geral->Commit();
  // A receipt names one partner, so none is prepared when the list has several. It is set after
  // the commit and never describes a run that was undone.
  if (AntecipacaoDisponivel && !VariosParceiros)
    UltimoRecibo = {QStringLiteral("AO PAGAMENTO DO BOURDERAUX DE TÍTULOS DESCONTADOS"), TotalDeducoes, TotalBruto};
}

void TBaixaAut::BaixaAgrupada() {
  // One transaction covers the run: there is a single movement for all the titles, so a failure in
  // any of them must undo everything.
  db::Transaction t(dm_.dba);
  // Comes before the balance is summed, because from here on the net values are those with the
  // taxes recorded, no longer the previewed ones.
  GravaImpostosMensais();
  Decimal saldo;
  queTGFFIN->First();
  for (; !queTGFFIN->Eof(); queTGFFIN->Next()) {
    if (AntecipacaoDisponivel && !ModoAntecipacao) VerificaTituloAntecipado();
    // Receivables add and payables subtract: a receivable of 100 and a payable of 130 leave -30.
    // Four decimals are kept while summing, and the rounding to cents is done once, on the
    // movement.
    saldo = (saldo + Decimal::Inteiro(conv::Inteiro(*queTGFFIN, "RECDESP")) * ValorLiquidoAtual()).Arredonda(4);
  }
  // The last title lends the movement its history and document number; the fields that depend on
  // the balance are replaced below.
  queTGFFIN->Last();
  TMovimento m = PreparaMovimentoBancario();
  m.nuBco = NovoNubco();
  // A single movement needs a single account, so the window's replaces whatever account the last
  // title brought.
  m.conta = CodConta;
  m.valor = saldo.Arredonda(2).Abs();
  // The sign of the balance gives the kind and the value is stored positive: -30 becomes a payment
  // of 30. A balance of exactly zero also goes as a payment.
  m.recDesp = saldo > Decimal() ? 1 : -1;
  m.codTipOper = m.recDesp == 1 ? TopRec : TopDesp;
  m.codLanc = m.recDesp == 1 ? LancRec : LancDesp;
  // Read again because the operation type may have just changed, and its version has to match it.
  Topo(m.codTipOper, m.dhTipOper);
  InsereMovimento(m);
  // One receipt movement for all the fees of the run.
  qint64 nuBcoTaxa = 0;
  if (ModoAntecipacao && TotalTaxa > Decimal()) {
    nuBcoTaxa = NovoNubco();
    InsereMovimentoAntecipacao(nuBcoTaxa, PrefAntecipacao.TopBaixa, TotalTaxa, dm_.DataHoraServidor(), 0);
  }
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next()) {
    // Every title gets the same movement number, and the last argument marks it with "D" in
    // TIPMARCCHEQ as part of a grouped write-off.
    AtualizaTitulo(m, Decimal(), true);
    if (ModoAntecipacao) GeraReceitaAntecipacao(conv::Inteiro(*queTGFFIN, "NUFIN"), nuBcoTaxa);
    ++Processados;
  }
  FechaRun(&t);
}

}  // namespace baixaAut
