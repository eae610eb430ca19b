/*
 * Lists limit requests from TSILIB and lets a liberator release, refuse or reopen them. Applying
 * checks his password, builds a UNION over the table groups and opens it with cached updates;
 * CodUsuLib, CodGrupoLib and NomeUsuLib then hold him, and he may differ from the logged user. A
 * decision, whether made by button, menu or typing in the grid, passes through Post: AntesEditar
 * remembers the row as read, AntesGravar checks and completes it, and AposGravar writes it with
 * its dependent rows in one transaction. Mail to the next cascade level and the automatic
 * confirmation of the note follow after the commit. Inicializa has to run before the SQL is built,
 * since it loads the template, the date and the filter.
 */
#include "base/security/fraLiberacao.h"

#include "base/security/frmNomeArqTexto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/dmEmail.h"
#include "base/frmFiltros.h"
#include "base/hierarquia.h"
#include "base/rotinas.h"
#include "base/sqltexto.h"
#include "base/security/eventosLiberacao.h"
#include "base/security/frmEscolhaLimiteBonif.h"
#include "base/security/frmInfoNota.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/security/limiteLiberacao.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "base/servicos/IDmAtraso.h"
#include "base/servicos/IDmNumeracao.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFilAcum.h"
#include "base/servicos/IFilAprovReprov.h"
#include "base/servicos/IFilDescFinanc.h"
#include "base/servicos/IFrmFichaParceiro.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// Also works as a marker: it is filled in when a refusal has no reason of its own, and AntesGravar
// removes it on a later release if the text is still exactly this. Rows already stored carry the
// text, so changing it would leave the old ones unrecognised.
const QString kNegada = QStringLiteral("LIBERAÇÃO NEGADA.");
const QString kCanceladoLib = QStringLiteral("Cancelado a pedido do usuário.");
const QString kConfirme = QStringLiteral("Confirme ou cancele as informações primeiro.");
const QString kAlterada = QStringLiteral("A solicitação foi alterada por outro usuário. Aplique novamente.");

// Requests of both tables carry the note number in NUCHAVE, which is why the frame can treat them
// alike.
bool DeNota(const QString& tabela) { return tabela == QLatin1String("TGFCAB") || tabela == QLatin1String("TGFITE"); }

// The release list, one copy per table group: the request joined with its
// document and what the columns show of it.
QStringList ModeloLista() {
  // Three markers in this text are replaced later by MontaSQL: TABELACERTIFICAR, CHAVETABELA and
  // VORDALINE. A request is visible if it is addressed to nobody (CODUSULIB 0), to the liberator,
  // or to someone he substitutes today, and if its event has a limit row in TSILIM for him, his
  // group or those he substitutes. The order of the selected columns is repeated in kColunas and
  // used as ORDER BY numbers, so a new column has to go into both places at the same position.
  return {
      QStringLiteral("SELECT (SELECT MIN(F.DTVENC) FROM TGFFIN F WHERE (LIB.TABELA = 'TGFFIN' AND F.NUFIN = LIB.NUCHAVE)"),
      QStringLiteral(" OR (LIB.TABELA IN ('TGFCAB','TGFITE') AND F.NUNOTA = LIB.NUCHAVE)) AS PRIMDTVENC,"),
      QStringLiteral(" LIB.NUCHAVE, LIB.TABELA, LIB.EVENTO, LIB.SEQUENCIA, LIB.CODUSUSOLICIT, SOL.NOMEUSU AS NOMESOLICIT,"),
      QStringLiteral(" LIB.DHSOLICIT, LIB.VLRLIMITE, LIB.VLRATUAL, LIB.VLRLIBERADO, LIBU.NOMEUSU AS NOMELIB, LIB.DHLIB,"),
      QStringLiteral(" LIB.OBSERVACAO, LIB.PERCLIMITE, LIB.VLRTOTAL, LIB.OBSLIB, LIB.PERCANTERIOR, LIB.VLRANTERIOR,"),
      QStringLiteral(" LIB.REPROVADO, LIB.NULBO, PAR.CODPARC, PAR.NOMEPARC AS NOMEPARC,"),
      QStringLiteral(" COALESCE(CAB.CODEMP, FIN.CODEMP, CON.CODEMP) AS CODEMP, VEN.CODVEND, VEN.APELIDO,"),
      QStringLiteral(" CAB.CODPARCTRANSP, TRA.NOMEPARC AS NOMETRANSP, COALESCE(CAB.DTNEG, FIN.DTNEG) AS DTNEG,"),
      QStringLiteral(" COALESCE(CAB.CODTIPOPER, FIN.CODTIPOPER) AS CODTIPOPER, TPO.DESCROPER, PAR.CODCID, CID.NOMECID,"),
      QStringLiteral(" CIDE.NOMECID AS CIDADEENTREGA, CAB.TIPMOV, CAB.STATUSNOTA,"),
      QStringLiteral(" COALESCE(CAB.VLRDESCTOTITEM, 0) + COALESCE(CAB.VLRDESCTOT, 0) AS VLRDESCNOTA,"),
      QStringLiteral(" COALESCE(CAB.VLRNOTA, CASE WHEN FIN.VLRDESDOB = 0 THEN LIB.VLRDESDOB ELSE FIN.VLRDESDOB END) AS VLRNOTAFIN,"),
      QStringLiteral(" NAT.CODNAT, NAT.DESCRNAT, CUS.CODCENCUS, CUS.DESCRCENCUS, PRJ.CODPROJ, PRJ.IDENTIFICACAO,"),
      QStringLiteral(" LIB.SEQCASCATA, LIB.ORDEM, LIB.NUCLL, LIB.VLRDESDOB, LIB.CODUSULIB"),
      QStringLiteral("FROM TSILIB LIB"),
      QStringLiteral(" LEFT JOIN TSIUSU SOL ON SOL.CODUSU = LIB.CODUSUSOLICIT"),
      QStringLiteral(" LEFT JOIN TSIUSU LIBU ON LIBU.CODUSU = LIB.CODUSULIB"),
      QStringLiteral(" LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = LIB.NUCHAVE AND LIB.TABELA IN ('TGFCAB','TGFITE')"),
      QStringLiteral(" LEFT JOIN TGFFIN FIN ON FIN.NUFIN = LIB.NUCHAVE AND LIB.TABELA = 'TGFFIN'"),
      QStringLiteral(" LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = LIB.NUCHAVE AND LIB.TABELA = 'TCSCON'"),
      QStringLiteral(" LEFT JOIN TGFPAR PAR ON PAR.CODPARC = COALESCE(CAB.CODPARC, FIN.CODPARC, CON.CODPARC)"),
      QStringLiteral(" LEFT JOIN TSICID CID ON CID.CODCID = PAR.CODCID"),
      QStringLiteral(" LEFT JOIN TGFCPL CPL ON CPL.CODPARC = PAR.CODPARC"),
      QStringLiteral(" LEFT JOIN TSICID CIDE ON CIDE.CODCID = CPL.CODCIDENTREGA"),
      QStringLiteral(" LEFT JOIN TGFVEN VEN ON VEN.CODVEND = COALESCE(CAB.CODVEND, FIN.CODVEND)"),
      QStringLiteral(" LEFT JOIN TGFPAR TRA ON TRA.CODPARC = CAB.CODPARCTRANSP"),
      QStringLiteral(" LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = COALESCE(CAB.CODTIPOPER, FIN.CODTIPOPER)"),
      QStringLiteral("  AND TPO.DHALTER = COALESCE(CAB.DHTIPOPER, FIN.DHTIPOPER)"),
      QStringLiteral(" LEFT JOIN TGFNAT NAT ON NAT.CODNAT = COALESCE(CAB.CODNAT, FIN.CODNAT, CON.CODNAT)"),
      QStringLiteral(" LEFT JOIN TSICUS CUS ON CUS.CODCENCUS = COALESCE(CAB.CODCENCUS, FIN.CODCENCUS, CON.CODCENCUS)"),
      QStringLiteral(" LEFT JOIN TCSPRJ PRJ ON PRJ.CODPROJ = COALESCE(CAB.CODPROJ, FIN.CODPROJ, CON.CODPROJ)"),
      QStringLiteral("WHERE (/*VORDALINE*/ (LIB.CODUSULIB = 0 OR LIB.CODUSULIB = :CODUSU OR LIB.CODUSULIB IN"),
      QStringLiteral("  (SELECT SUP.CODUSU FROM TSISUPL SUP WHERE SUP.CODUSUSUPL = :CODUSU AND SUP.DTINICIO <= :DATHOJE"),
      QStringLiteral("   AND (SUP.DTFIM IS NULL OR SUP.DTFIM >= :DATHOJE))))"),
      QStringLiteral(" AND (:TUDO = 'S' OR LIB.DHLIB IS NULL OR (((LIB.VLRANTERIOR > 0 AND LIB.VLRANTERIOR <> LIB.VLRATUAL"),
      QStringLiteral("  AND LIB.VLRLIBERADO < LIB.VLRATUAL) OR LIB.PERCANTERIOR > 0"),
      QStringLiteral("  OR (LIB.VLRLIBERADO < LIB.VLRATUAL AND LIB.REPROVADO = 'N'))"),
      QStringLiteral("  AND (:VLRMENOR = 'S' OR LIB.VLRLIBERADO >= LIB.VLRATUAL)))"),
      QStringLiteral(" AND COALESCE(LIB.REPROVADO, 'N') = :REPROVADO"),
      QStringLiteral(" AND (:NUCHAVE = 0 OR LIB.NUCHAVE = :NUCHAVE)"),
      QStringLiteral(" /* CHAVETABELA */"),
      QStringLiteral(" AND LIB.CODUSUSOLICIT BETWEEN :VENDINI AND :VENDFIM"),
      QStringLiteral(" AND LIB.DHSOLICIT BETWEEN :DATINI AND :DATFIM"),
      QStringLiteral(" AND LIB.EVENTO IN (SELECT LIM.EVENTO FROM TSILIM LIM WHERE (LIM.CODGRU = 0 AND (LIM.CODUSU = :CODUSU"),
      QStringLiteral("  OR LIM.CODUSU IN (SELECT SUP.CODUSU FROM TSISUPL SUP WHERE SUP.CODUSUSUPL = :CODUSU"),
      QStringLiteral("  AND SUP.DTINICIO <= :DATHOJE AND (SUP.DTFIM IS NULL OR SUP.DTFIM >= :DATHOJE))))"),
      QStringLiteral("  OR (LIM.CODUSU = 0 AND (LIM.CODGRU = :CODGRUPO OR LIM.CODGRU IN (SELECT USU.CODGRUPO FROM TSIUSU USU"),
      QStringLiteral("  WHERE USU.CODUSU IN (SELECT SUP.CODUSU FROM TSISUPL SUP WHERE SUP.CODUSUSUPL = :CODUSU"),
      QStringLiteral("  AND SUP.DTINICIO <= :DATHOJE AND (SUP.DTFIM IS NULL OR SUP.DTFIM >= :DATHOJE))))))"),
      QStringLiteral("/* INICIO CERTIFICACAO TABELACERTIFICAR */"),
      QStringLiteral("/* FIM CERTIFICACAO */"),
  };
}

struct TGrupoTabela {
  const char* certificacao;
  const char* condicao;
};
// One UNION branch is made per entry, so a request whose TABELA is in none of the conditions does
// not reach the list. TGFCAB and TGFITE share a branch because both join through the note.
const TGrupoTabela kGrupos[] = {
    {"TGFFIN=FIN", "AND LIB.TABELA = 'TGFFIN'"},
    {"TGFCAB=CAB", "AND LIB.TABELA IN ('TGFCAB','TGFITE')"},
    {"TGFPEI=PEI", "AND LIB.TABELA = 'TGFPEI' "},
    {"TCSCON=CON", "AND LIB.TABELA = 'TCSCON'"},
    {"TGFADG=ADG", "AND LIB.TABELA = 'TGFADG'"},
};

struct TColuna {
  const char* campo;
  const char* rotulo;
  bool visivel;
};
// The order must equal that of the SELECT list, because AbreLista turns the index into a sort
// position: VLRATUAL has index 9 and is sorted as column 10.
const TColuna kColunas[] = {
    {"PRIMDTVENC", "Prim.Dt.Venc", true}, {"NUCHAVE", "Nro Único", true}, {"TABELA", "Tabela", false},
    {"EVENTO", "Evento", true}, {"SEQUENCIA", "Sequência", true}, {"CODUSUSOLICIT", "Cód.Solic.", true},
    {"NOMESOLICIT", "Solicitante", true}, {"DHSOLICIT", "Data Solicitação", true}, {"VLRLIMITE", "Valor Limite", true},
    {"VLRATUAL", "Valor Solicitado", true}, {"VLRLIBERADO", "Valor Liberado", true}, {"NOMELIB", "Liberador", true},
    {"DHLIB", "Data Liberação", true}, {"OBSERVACAO", "Observação", true}, {"PERCLIMITE", "% Limite", true},
    {"VLRTOTAL", "Valor total", false}, {"OBSLIB", "Observação Liberador", true}, {"PERCANTERIOR", "% Anterior", true},
    {"VLRANTERIOR", "Vlr.Solicit.Anterior", true}, {"REPROVADO", "Reprovado", true}, {"NULBO", "Limite Bonificação", false},
    {"CODPARC", "Cód.Parc.", true}, {"NOMEPARC", "Parceiro", true}, {"CODEMP", "Cód.Emp.", true},
    {"CODVEND", "Cód.Vend.", true}, {"APELIDO", "Vendedor", true}, {"CODPARCTRANSP", "Cód.Transportadora", true},
    {"NOMETRANSP", "Transporadora", true}, {"DTNEG", "Dt.Negoc.", true}, {"CODTIPOPER", "Cód.Tip.Oper.", true},
    {"DESCROPER", "Tipo Operação", true}, {"CODCID", "Cód.Cid.", true}, {"NOMECID", "Cidade", true},
    {"CIDADEENTREGA", "Cidade Entrega", true}, {"TIPMOV", "Tip.Movto", false}, {"STATUSNOTA", "STATUSNOTA", false},
    {"VLRDESCNOTA", "Valor Desconto Nota", true}, {"VLRNOTAFIN", "Valor Nota/Financ.", true},
    {"CODNAT", "Cód.Natureza", true}, {"DESCRNAT", "Descrição Natureza", true},
    {"CODCENCUS", "Cód.Centro Resultado", true}, {"DESCRCENCUS", "Descrição Centro Resultado", true},
    {"CODPROJ", "Cód.Projeto", true}, {"IDENTIFICACAO", "Identificação do Projeto", true},
    {"SEQCASCATA", "SEQCASCATA", false}, {"ORDEM", "ORDEM", false}, {"NUCLL", "NUCLL", false},
    {"VLRDESDOB", "VLRDESDOB", false}, {"CODUSULIB", "CODUSULIB", false},
};

// These four builders send a value together with its type. They do not cover NULL, so GravaDecisao
// builds those parameters itself from an empty QVariant and a type.
db::BoundValue I(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue S(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue F(double v) { return {v, db::FieldType::Float}; }
db::BoundValue D(TDateTime v) { return {os::ToQDateTime(v), db::FieldType::DateTime}; }

// The list's columns are read-only for the person; the frame's own steps
// write them while this guard lives.
class Destrava {
 public:
  // Guards may be nested, since the flags restored are the ones found at the start: the guard in
  // AntesGravar, running inside that of Decide, puts back "writable", and the outer one then puts
  // back the real flags. The destructor does this on exceptions too.
  explicit Destrava(db::DataSet& ds) : ds_(ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      travados_.push_back(ds.Fields(i).ReadOnly);
      ds.Fields(i).ReadOnly = false;
    }
  }
  ~Destrava() {
    // Decide can reload the list while its guard is alive, so the index is held against the
    // current field count as well as the number of stored flags.
    for (int i = 0; i < ds_.FieldCount() && i < static_cast<int>(travados_.size()); ++i)
      ds_.Fields(i).ReadOnly = travados_[static_cast<size_t>(i)];
  }

 private:
  db::DataSet& ds_;
  std::vector<bool> travados_;
};

// A date typed in an interval box ("dd/mm/yyyy"); 0 when empty or invalid.
TDateTime DataDigitada(const QString& texto) {
  // "31/02/2024" is no date and gives 0, which MontaSQL takes as an open end of the interval.
  const QDate d = QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
  return d.isValid() ? os::FromQDate(d) : 0;
}

}  // namespace

// Both arguments carry a proposal in and the choice out; on cancel they stay as they were and
// false is returned, which TentaConfirmarNota turns into an exception. Being a replaceable
// function, it lets the question be answered without showing the dialog.
std::function<bool(QString&, QString&)> TfraLiberacao::PerguntaArquivoAchados = [](QString& pasta, QString& arquivo) {
  TfrmNomeArqTexto dlg;
  dlg.setWindowTitle(QStringLiteral("Diretório p/gravar Erros"));
  if (!pasta.isEmpty()) dlg.SetDiretorio(pasta);
  dlg.SetArquivo(arquivo);
  if (dlg.exec() != QDialog::Accepted) return false;
  pasta = dlg.Diretorio();
  arquivo = dlg.Arquivo();
  return true;
};

// Creates the widgets, the query and the connections, but reads no parameter and opens nothing;
// Inicializa does the reading later. The data module is held by reference and must outlive the
// frame.
TfraLiberacao::TfraLiberacao(QWidget* parent) : QFrame(parent), dm_(DmTSI()) {
  setObjectName(QStringLiteral("fraLiberacao"));
  auto novoEdit = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(nome));
    return e;
  };
  edtUsuario = novoEdit("edtUsuario");
  // textEdited is emitted for typing but not for setText, so the handler does not call itself.
  // setText moves the cursor to the end, so its place is saved first; otherwise a letter typed in
  // the middle would throw the cursor out of position.
  connect(edtUsuario, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = edtUsuario->cursorPosition();
    edtUsuario->setText(t.toUpper());
    edtUsuario->setCursorPosition(pos);
  });
  edtSenha = novoEdit("edtSenha");
  edtSenha->setEchoMode(QLineEdit::Password);
  edtNroUnico = novoEdit("edtNroUnico");
  edtSolicitanteIni = novoEdit("edtSolicitanteIni");
  edtSolicitanteFim = novoEdit("edtSolicitanteFim");
  edtDataIni = novoEdit("edtDataIni");
  edtDataFim = novoEdit("edtDataFim");
  chkPendentes = new QCheckBox(QStringLiteral("Apre&sentar apenas os pendentes?"), this);
  chkPendentes->setObjectName(QStringLiteral("chkPendentes"));
  chkPendentes->setChecked(true);
  chkNegadas = new QCheckBox(QStringLiteral("Apresentar apenas liberações negadas"), this);
  chkNegadas->setObjectName(QStringLiteral("chkNegadas"));
  chkMenor = new QCheckBox(QStringLiteral("Apresentar liberações com valor liberado menor que solicitado"), this);
  chkMenor->setObjectName(QStringLiteral("chkMenor"));
  spnTempo = new QSpinBox(this);
  spnTempo->setObjectName(QStringLiteral("spnTempo"));
  // Seconds, up to one day; 0 switches the automatic run off. The upper bound times 1000 is
  // 86,400,000 milliseconds, which still fits the timer's int.
  spnTempo->setRange(0, 86400);
  auto novoBotao = [this](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, this);
    b->setObjectName(QLatin1String(nome));
    return b;
  };
  btnAplicar = novoBotao("btnAplicar", QStringLiteral("A&plicar"));
  btnAplicar->setDefault(true);
  btnFiltros = novoBotao("btnFiltros", QStringLiteral("&Filtros"));
  btnDetalhesNota = novoBotao("btnDetalhesNota", QStringLiteral("&Detalhes da Nota"));
  btnDetalhesLiberacao = novoBotao("btnDetalhesLiberacao", QStringLiteral("Detalhes da Liberação"));
  btnFichaParceiro = novoBotao("btnFichaParceiro", QStringLiteral("Ficha de Parceiro"));
  btnRentabilidade = novoBotao("btnRentabilidade", QStringLiteral("&Rentabilidade"));
  btnNegar = novoBotao("btnNegar", QStringLiteral("&Negar Liberação"));
  btnLiberar = novoBotao("btnLiberar", QStringLiteral("&Liberar"));

  queLiberacoes = new TTovQuery(this, &dm_.dba);
  queLiberacoes->setObjectName(QStringLiteral("queLiberacoes"));
  updLiberacoes = new db::UpdateSQL(this);
  updLiberacoes->setObjectName(QStringLiteral("updLiberacoes"));
  queLiberacoes->UpdateObject = updLiberacoes;
  // With cached updates Post changes just the local copy. GravaDecisao does the real write, after
  // which AposGravar settles the cache with CommitUpdates or CancelUpdates.
  queLiberacoes->SetCachedUpdates(true);
  // Locks the listed columns first and then reopens the few that may be typed. A column not found
  // is passed over, so the layout tables do not have to match a changed query exactly.
  queLiberacoes->OnFieldsDefined = [](db::DataSet& ds) {
    for (const TColuna& c : kColunas) {
      db::Field* f = ds.FindField(QLatin1String(c.campo));
      if (!f) continue;
      f->DisplayLabel = QString::fromUtf8(c.rotulo);
      f->Visible = c.visivel;
      f->ReadOnly = true;
    }
    // These are the columns a person may type into; the frame writes the remaining ones, such as
    // DHLIB and CODUSULIB, under a Destrava guard.
    for (const char* editavel : {"VLRLIBERADO", "OBSERVACAO", "OBSLIB", "REPROVADO"})
      if (db::Field* f = ds.FindField(QLatin1String(editavel))) f->ReadOnly = false;
    if (db::Field* f = ds.FindField(QStringLiteral("EVENTO"))) LigaCampoEvento(*f);
    if (db::Field* f = ds.FindField(QStringLiteral("OBSERVACAO")))
      f->OnGetText = [](const db::Field& c, QString& t, bool exibicao) {
        t = c.AsString();
        // Carriage returns become blanks for display alone, so that the cell stays on one line;
        // the editor still gets the text unchanged and saving does not lose the breaks.
        if (exibicao) t.replace(QLatin1Char('\r'), QLatin1Char(' '));
      };
    // The handler keeps a reference to the mask, not a copy. The masks passed below belong to the
    // data module, so they outlive the fields, and a mask changed later is used at the next
    // display.
    auto hierarquia = [&ds](const char* campo, const TDmTSI::TMascaraHierarquia& h) {
      if (db::Field* f = ds.FindField(QLatin1String(campo)))
        f->OnGetText = [&h](const db::Field& c, QString& t, bool) {
          t = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), h.Largura, h.Mascara);
        };
    };
    hierarquia("CODNAT", DmTSI().HierNatureza);
    hierarquia("CODCENCUS", DmTSI().HierCenCus);
    hierarquia("CODPROJ", DmTSI().HierProjeto);
  };
  queLiberacoes->AddCalcField(QStringLiteral("PERCSOLIC"), db::FieldType::Float).DisplayLabel = QStringLiteral("% Solic.");
  queLiberacoes->OnCalcFields = [](db::DataSet& ds) {
    const double total = ds.FieldByName(QStringLiteral("VLRTOTAL")).AsFloat();
    // For an event that works with percentages, VLRATUAL 150 over VLRTOTAL 1000 shows 15. For
    // other events, or when the total is 0 and the division would be impossible, the column is
    // left unset.
    if (EventoPercentual(static_cast<int>(ds.FieldByName(QStringLiteral("EVENTO")).AsInteger())) && total != 0)
      ds.FieldByName(QStringLiteral("PERCSOLIC")).SetAsFloat(ds.FieldByName(QStringLiteral("VLRATUAL")).AsFloat() / total * 100);
  };
  // "% Solic." is defined before the list's own columns: it takes its place
  // after them, unless the liberator's layout put it elsewhere.
  queLiberacoes->AfterOpen = [this](db::DataSet&) {
    db::Field& perc = queLiberacoes->FieldByName(QStringLiteral("PERCSOLIC"));
    if (queLiberacoes->PosicaoCampo(perc) == 0) queLiberacoes->SetPosicaoCampo(perc, queLiberacoes->FieldCount() - 1);
  };
  queLiberacoes->BeforeInsert = [](db::DataSet&) { throw Exception(QStringLiteral("Inclusão não permitida.")); };
  // AposGravar removes this handler for a moment to drop a row that no longer exists in the
  // database, then installs an equal one. A change of the text or the rule has to be made there
  // too.
  queLiberacoes->BeforeDelete = [](db::DataSet&) { throw Exception(QStringLiteral("Exclusão não permitida.")); };
  queLiberacoes->BeforeEdit = [this](db::DataSet& ds) { AntesEditar(ds); };
  queLiberacoes->BeforePost = [this](db::DataSet& ds) { AntesGravar(ds); };
  queLiberacoes->AfterPost = [this](db::DataSet& ds) { AposGravar(ds); };
  queLiberacoes->AfterScroll = [this](db::DataSet&) { AtualizaAcoes(); };
  // The list is filtered by the liberator's code, so it may not open before someone has been
  // accepted by btnAplicarClick.
  queLiberacoes->BeforeOpen = [this](db::DataSet&) {
    if (CodUsuLib == 0 && NomeUsuLib.isEmpty()) {
      edtUsuario->setFocus();
      throw Exception(QStringLiteral("Informe um usuário válido."));
    }
  };

  // "Reprovado" is ticked in the grid.
  queLiberacoes->ControlType << QStringLiteral("REPROVADO;CheckBox;S;N");
  grdLiberacoes = new TTovGrade(this);
  grdLiberacoes->setObjectName(QStringLiteral("grdLiberacoes"));
  grdLiberacoes->SetDataSet(queLiberacoes);
  modelo = grdLiberacoes->Modelo();
  // Read-only cells in the button-face colour.
  modelo->CellStyle = [](const db::Field& f, int, int papel) -> QVariant {
    if (papel == Qt::BackgroundRole && f.ReadOnly) return QApplication::palette().button().color();
    return {};
  };
  grdLiberacoes->setToolTip(QStringLiteral("Duplo clique Liberar/Cancela liberação"));
  // The clicked section is translated to a field through the model, because the person may have
  // moved the columns and a section number says nothing about the SELECT order.
  connect(grdLiberacoes->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int coluna) {
    Protegido([&] {
      if (db::Field* f = modelo->FieldAt(coluna)) OrdenaPor(f->FieldName());
    });
  });
  connect(grdLiberacoes, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    db::Field* f = modelo->FieldAt(i.column());
    // REPROVADO is left out because it is a check box: two quick clicks on it would otherwise also
    // release or reopen the request.
    if (f && f->FieldName() != QLatin1String("REPROVADO")) Protegido([this] { LiberadoClick(); });
  });
  connect(grdLiberacoes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& i) {
            // Grid rows count from 0 and RecNo from 1. The comparison keeps the query from being
            // moved to the record it is already on, for example when the selection changed because
            // the query itself moved.
            if (i.isValid() && queLiberacoes->Active() && queLiberacoes->RecNo() != i.row() + 1)
              Protegido([&] { queLiberacoes->SetRecNo(i.row() + 1); });
          });

  popLiberacoes = new QMenu(this);
  auto entrada = [this](QAction*& a, const char* nome, const QString& texto, std::function<void()> acao,
                        const QKeySequence& atalho = QKeySequence()) {
    a = popLiberacoes->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    if (!atalho.isEmpty()) a->setShortcut(atalho);
    // triggered comes from a person's choice or a shortcut and not from setChecked, so
    // AtualizaAcoes and Prepara can set the ticks without starting the action.
    connect(a, &QAction::triggered, this, [acao] { Protegido(acao); });
  };
  entrada(mnuLiberado, "mnuLiberado", QStringLiteral("Liberado"), [this] { LiberadoClick(); }, QKeySequence(Qt::CTRL | Qt::Key_L));
  mnuLiberado->setCheckable(true);
  entrada(mnuEliminarNotas, "mnuEliminarNotas", QStringLiteral("Eliminar pendências de notas já confirmadas"),
          [this] { EliminarPendenciasNotasClick(); });
  entrada(mnuConfirmarNota, "mnuConfirmarNota", QStringLiteral("Confirmar a Nota"), [this] { ConfirmarNotaClick(); });
  entrada(mnuConfirmarTodas, "mnuConfirmarTodas", QStringLiteral("Confirmar todas as notas sem pendência de liberação"),
          [this] { ConfirmarTodasClick(); });
  entrada(mnuLimparFiltro, "mnuLimparFiltro", QStringLiteral("Limpar Filtro"), [this] { LimparFiltroClick(); },
          QKeySequence(Qt::CTRL | Qt::Key_W));
  entrada(mnuFichaParceiro, "mnuFichaParceiro", QStringLiteral("Ficha de Parceiro"), [this] { FichaParceiroClick(); },
          QKeySequence(Qt::CTRL | Qt::Key_F));
  entrada(mnuDescontos, "mnuDescontos", QStringLiteral("Descontos Financeiros por Parceiro..."),
          [this] { DescontosFinanceirosClick(); }, QKeySequence(Qt::CTRL | Qt::Key_D));
  entrada(mnuRecarregar, "mnuRecarregar", QStringLiteral("Recarregar a cada liberação/negação"),
          [this] { RecarregarClick(); });
  mnuRecarregar->setCheckable(true);
  entrada(mnuEliminarPagamentos, "mnuEliminarPagamentos",
          QStringLiteral("Eliminar pendências de Autorização de Pagamentos já pagas"),
          [this] { EliminarPendenciasPagamentosClick(); });
  entrada(mnuConfirmaAutomatico, "mnuConfirmaAutomatico", QStringLiteral("Tentar confirmar a Nota automaticamente"),
          [this] { ConfirmaAutomaticoClick(); });
  mnuConfirmaAutomatico->setCheckable(true);
  entrada(mnuSaldoMetas, "mnuSaldoMetas", QStringLiteral("Exibir Saldo Metas/Orçamentos..."), [this] { SaldoMetasClick(); });
  entrada(mnuAprovacoes, "mnuAprovacoes", QStringLiteral("Exibir Aprovações/Reprovações deste Financeiro/Nota..."),
          [this] { AprovacoesClick(); });
  grdLiberacoes->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdLiberacoes, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The entries are brought up to date just before the menu shows, as an edit may have started
    // or ended since the last scroll.
    AtualizaAcoes();
    popLiberacoes->popup(grdLiberacoes->viewport()->mapToGlobal(p));
  });
  // Adding the actions to the grid as well makes their shortcuts work without the menu being open.
  grdLiberacoes->addActions(popLiberacoes->actions());

  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltros, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrosClick(); }); });
  connect(btnLiberar, &QPushButton::clicked, this, [this] { Protegido([this] { btnLiberarClick(); }); });
  connect(btnNegar, &QPushButton::clicked, this, [this] { Protegido([this] { btnNegarClick(); }); });
  connect(btnDetalhesNota, &QPushButton::clicked, this, [this] { Protegido([this] { DetalhesNotaClick(); }); });
  connect(btnDetalhesLiberacao, &QPushButton::clicked, this, [this] { Protegido([this] { DetalhesLiberacaoClick(); }); });
  connect(btnFichaParceiro, &QPushButton::clicked, this, [this] { Protegido([this] { FichaParceiroClick(); }); });
  connect(btnRentabilidade, &QPushButton::clicked, this, [this] { Protegido([this] { RentabilidadeClick(); }); });
  // The three list options exclude each other.
  connect(chkNegadas, &QCheckBox::clicked, this, [this](bool marcado) {
    // clicked is not emitted by setChecked, so the handlers can clear each other's boxes without a
    // chain of calls. Unticking a box ticks no other, so the three may all be off.
    if (marcado) {
      chkPendentes->setChecked(false);
      chkMenor->setChecked(false);
    }
  });
  connect(chkPendentes, &QCheckBox::clicked, this, [this](bool marcado) {
    if (marcado) chkNegadas->setChecked(false);
  });
  connect(chkMenor, &QCheckBox::clicked, this, [this](bool marcado) {
    if (marcado) {
      chkPendentes->setChecked(false);
      chkNegadas->setChecked(false);
    }
  });

  tmrAplicar = new QTimer(this);
  tmrAplicar->setObjectName(QStringLiteral("tmrAplicar"));
  connect(spnTempo, &QSpinBox::valueChanged, this, [this] { HabilitarTimer(); });
  connect(tmrAplicar, &QTimer::timeout, this, [this] {
    // While a document number is typed in, the automatic run does nothing and the listed document
    // stays put; the timer keeps ticking and resumes its work once the box is emptied.
    if (!edtNroUnico->text().trimmed().isEmpty()) return;
    btnAplicar->setEnabled(false);
    Protegido([this] { btnAplicarClick(); });
    btnAplicar->setEnabled(true);
    HabilitarTimer();
  });

  // Layout: who applies and what is listed above, the grid, the buttons.
  auto* topo = new QGridLayout;
  auto* rotuloUsuario = new QLabel(QStringLiteral("&Usuário (*):"), this);
  rotuloUsuario->setBuddy(edtUsuario);
  topo->addWidget(rotuloUsuario, 0, 0);
  topo->addWidget(edtUsuario, 0, 1);
  topo->addWidget(new QLabel(QStringLiteral("Senha (*):"), this), 0, 2);
  topo->addWidget(edtSenha, 0, 3);
  topo->addWidget(new QLabel(QStringLiteral("Nro Único:"), this), 0, 4);
  topo->addWidget(edtNroUnico, 0, 5);
  topo->addWidget(new QLabel(QStringLiteral("Solicitante:"), this), 1, 0);
  topo->addWidget(edtSolicitanteIni, 1, 1);
  topo->addWidget(edtSolicitanteFim, 1, 2);
  topo->addWidget(new QLabel(QStringLiteral("Data de Solicitação:"), this), 1, 3);
  topo->addWidget(edtDataIni, 1, 4);
  topo->addWidget(edtDataFim, 1, 5);
  topo->addWidget(chkPendentes, 2, 0, 1, 2);
  topo->addWidget(chkNegadas, 2, 2, 1, 2);
  topo->addWidget(chkMenor, 2, 4, 1, 2);
  auto* tempo = new QLabel(QStringLiteral("Tempo (em segundos) para Aplicar automático:"), this);
  tempo->setObjectName(QStringLiteral("lblTempo"));
  topo->addWidget(tempo, 3, 0, 1, 3);
  topo->addWidget(spnTempo, 3, 3);
  auto* botoes = new QHBoxLayout;
  for (QPushButton* b : {btnAplicar, btnFiltros, btnDetalhesNota, btnDetalhesLiberacao, btnFichaParceiro,
                         btnRentabilidade, btnNegar, btnLiberar})
    botoes->addWidget(b);
  auto* v = new QVBoxLayout(this);
  v->addLayout(topo);
  v->addLayout(botoes);
  v->addWidget(grdLiberacoes, 1);
  // The list is still closed, so this first call leaves the buttons and entries that need a row
  // disabled.
  AtualizaAcoes();
}

TfraLiberacao::~TfraLiberacao() = default;

// Lines have the form name=value. The value is everything after the first equals sign and may
// contain further ones. A missing name gives the default, whereas a name stored with an empty
// value gives the empty text.
QString TfraLiberacao::Config(const QString& nome, const QString& padrao) const {
  for (const QString& l : Configuracao)
    if (l.section(QLatin1Char('='), 0, 0) == nome) return l.section(QLatin1Char('='), 1);
  return padrao;
}

// Every line with the same name is removed before the new one is added, stepping the index back
// after a removal so that the next line is not skipped. The whole list is then saved for the
// logged user, not for the liberator.
void TfraLiberacao::SalvaConfig(const QString& nome, const QString& valor) {
  for (int i = 0; i < Configuracao.size(); ++i)
    if (Configuracao[i].section(QLatin1Char('='), 0, 0) == nome) Configuracao.removeAt(i--);
  Configuracao << nome + QLatin1Char('=') + valor;
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, objectName(), Configuracao);
}

// Runs once per frame, however it is reached: Prepara, Apply and the filter buttons call it, so
// the frame also works when Prepara was not used. Parameters are read here and kept, so a change
// in the database shows in a new frame.
void TfraLiberacao::Inicializa() {
  if (inicializado_) return;
  inicializado_ = true;
  LIBNOTAUNICAVEZ = dm_.ParamLogico(QStringLiteral("LIBNOTAUNICAVEZ"));
  VALNOTACONF = dm_.ParamLogico(QStringLiteral("VALNOTACONF"));
  VALEVE18ULTIMO = dm_.ParamLogico(QStringLiteral("VALEVE18ULTIMO"));
  // The server's date is the reference for substitutions and limits, which keeps a wrong clock on
  // the workstation from opening or closing them.
  DatHoje = dm_.DataServidor();
  // The list's grid layout is kept per logged user under the frame's name.
  queLiberacoes->Salva = true;
  queLiberacoes->CodUsuario = dm_.CodUsuLogado;
  queLiberacoes->SetChave(objectName().toUpper());
  Template = ModeloLista();
  // The replacement needs the exact text of ModeloLista. The alias stays NOMEPARC, so the column
  // settings, the filter and the mail need not know which of the two names is shown.
  if (dm_.ParamInteiro(QStringLiteral("NOMERAZAOPARC")) != 0)
    for (QString& l : Template) l.replace(QStringLiteral("PAR.NOMEPARC AS NOMEPARC"), QStringLiteral("PAR.RAZAOSOCIAL AS NOMEPARC"));
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queLiberacoes;
  // The filter is stored per logged user: user 7 gets the key "fralib0007". Both buttons are
  // handed over, so they have to exist by now.
  Filtros->InicializaFiltro(QStringLiteral("fralib") + IntToStrZero(dm_.CodUsuLogado, 4),
                            QStringLiteral("Filtro para Liberações"), btnAplicar, btnFiltros);
}

// Called by the host to set up the frame for use, either free (number 0) or tied to one document.
void TfraLiberacao::Prepara(qint64 NUCHAVE, bool embutido) {
  Embutido = embutido;
  // The user name takes the database width of TSIUSU.NOMEUSU.
  if (dm_.TamanhoNomeUsu > 0) edtUsuario->setMaxLength(dm_.TamanhoNomeUsu);
  Inicializa();
  if (NUCHAVE != 0) {
    // A number fixed here cannot be changed by the person, and as the box is not empty it also
    // keeps the automatic run idle.
    edtNroUnico->setText(QString::number(NUCHAVE));
    edtNroUnico->setEnabled(false);
  }
  Configuracao.clear();
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, objectName(), Configuracao);
  // Setting the ticks does not emit triggered, so loading the options does not save them again.
  mnuRecarregar->setChecked(Config(QStringLiteral("Recarregar")) == QLatin1String("S"));
  mnuConfirmaAutomatico->setChecked(Config(QStringLiteral("CONFAUT")) == QLatin1String("S"));
}

// Pauses are counted so that they can overlap: after two calls the first HabilitarTimer just
// lowers the count to 1 and the timer stays stopped; the second one restarts it.
void TfraLiberacao::DesabilitarTimer() {
  ++timerPausas_;
  tmrAplicar->stop();
}

void TfraLiberacao::HabilitarTimer() {
  // The count does not go below 0, so a call without a preceding pause simply restarts the timer
  // with the current number of seconds. The spin box relies on this to apply a new value.
  if (timerPausas_ > 0) --timerPausas_;
  if (timerPausas_ > 0) return;
  if (spnTempo->value() > 0) {
    tmrAplicar->setInterval(spnTempo->value() * 1000);
    tmrAplicar->start();
  } else {
    tmrAplicar->stop();
  }
}

void TfraLiberacao::SalvaLayout() { queLiberacoes->SalvarLista(); }

// Composes the list's SQL from one copy of the template per table group and sets its parameters,
// but does not open it. Calling it closes the list, so anything needed from the current row has to
// be read before.
void TfraLiberacao::MontaSQL() {
  QStringList sql;
  for (size_t i = 0; i < std::size(kGrupos); ++i) {
    // A branch gets a query of its own because certification and filter each work on the text of a
    // whole query; after the UNION is joined they could no longer tell the branches apart.
    db::Query copia(nullptr, &dm_.dba);
    copia.setObjectName(queLiberacoes->objectName());
    for (const QString& l : Template) {
      QString linha = l;
      // The marker becomes a table and alias pair such as "TGFCAB=CAB" and has to be in the text
      // before CertificaQuery reads it.
      linha.replace(QStringLiteral("TABELACERTIFICAR"), QLatin1String(kGrupos[i].certificacao));
      linha.replace(QStringLiteral("/* CHAVETABELA */"), QLatin1String(kGrupos[i].condicao));
      copia.SQL << linha;
    }
    // The rights applied are those of the logged user, even when someone else is releasing. User 0
    // sees the list without this restriction.
    if (dm_.CodUsuLogado != 0) dm_.CertificaQuery(copia, dm_.CodUsuLogado);
    // The line count is taken after certification, which may have changed the text, so that the
    // filter lands behind it.
    if (Filtros) Filtros->AplicaFiltroQuery(copia, copia.SQL.size());
    if (i > 0) sql << QStringLiteral("UNION ");
    sql << copia.SQL;
  }
  // A UNION is sorted by column position: 3, 2, 4, 5 are TABELA, NUCHAVE, EVENTO and SEQUENCIA.
  // This order holds unless AbreLista finds a saved one.
  sql << QStringLiteral("ORDER BY 3, 2, 4, 5");
  // The marker stands at the start of the parenthesis about whom a request is addressed to, so the
  // inserted text becomes one more alternative: requests decided by another liberator for less
  // than was asked are listed too. With the parameter off the marker remains as a plain SQL
  // comment.
  if (dm_.ParamLogico(QStringLiteral("VORDALINE")) == QLatin1String("S"))
    for (QString& l : sql)
      l.replace(QStringLiteral("/*VORDALINE*/"),
                QStringLiteral("((LIB.CODUSULIB <> 0) AND (LIB.CODUSULIB <> :CODUSU) AND (LIB.VLRATUAL > LIB.VLRLIBERADO)) OR"));
  queLiberacoes->Close();
  queLiberacoes->SQL = sql;
  if (Filtros) Filtros->SetaDatas(*queLiberacoes);
  auto par = [this](const char* nome) -> db::Param& { return queLiberacoes->ParamByName(QLatin1String(nome)); };
  // User and group are the liberator's, so what is listed follows his limits and substitutions
  // rather than those of the logged user.
  par("CODUSU").SetAsInteger(CodUsuLib);
  par("CODGRUPO").SetAsInteger(CodGrupoLib);
  par("DATHOJE").SetAsDate(DatHoje);
  bool ok = false;
  const int vendIni = edtSolicitanteIni->text().trimmed().toInt(&ok);
  // An empty or non-numeric box opens its end of the interval: with both empty, requesters 0 to
  // 32767 are listed.
  par("VENDINI").SetAsInteger(ok ? vendIni : 0);
  const int vendFim = edtSolicitanteFim->text().trimmed().toInt(&ok);
  par("VENDFIM").SetAsInteger(ok ? vendFim : 32767);
  const TDateTime dataIni = DataDigitada(edtDataIni->text());
  const TDateTime dataFim = DataDigitada(edtDataFim->text());
  par("DATINI").SetAsDateTime(dataIni != 0 ? dataIni : os::EncodeDate(1990, 1, 1));
  // The typed day has no time of day, so nearly a whole day is added to include it: 0.99999 of a
  // day is about 86,399 seconds, or 23:59:59. Without it a request made at noon on the last day
  // would be missed.
  par("DATFIM").SetAsDateTime(dataFim != 0 ? dataFim + 0.99999 : os::EncodeDate(2100, 12, 31));
  // The SQL compares for equality, so refused requests and the others are not shown together.
  par("REPROVADO").SetAsString(chkNegadas->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
  const bool pendentes = chkPendentes->isChecked();
  par("TUDO").SetAsString(pendentes ? QStringLiteral("N") : QStringLiteral("S"));
  par("VLRMENOR").SetAsString(pendentes && !chkMenor->isChecked() ? QStringLiteral("N") : QStringLiteral("S"));
  const qint64 chave = edtNroUnico->text().trimmed().toLongLong(&ok);
  // 0 stands for no restriction by number, which is also what unreadable text gives.
  par("NUCHAVE").SetAsInteger(ok ? chave : 0);
}

// Opens the SQL left by MontaSQL after putting the saved sort order into it. OrdenaPor calls it
// alone, because a new order changes neither the conditions nor the parameters.
void TfraLiberacao::AbreLista() {
  // Sorted by the saved column, by its place in the list.
  const QString ordem = Config(QStringLiteral("Ordem"), QStringLiteral("EVENTO"));
  int posicao = 0;
  // A saved "DTNEG" has index 28 and gives position 29. A name not in the table leaves 0, and then
  // the order written by MontaSQL is kept.
  for (size_t i = 0; i < std::size(kColunas); ++i)
    if (ordem == QLatin1String(kColunas[i].campo)) posicao = static_cast<int>(i) + 1;
  if (posicao > 0) {
    // Just a stored "N" means descending; a missing entry counts as ascending.
    SetaOrderBy(queLiberacoes->SQL, QString::number(posicao) +
                                        (Config(QStringLiteral("OrdemCresc")) == QLatin1String("N") ? QStringLiteral(" Desc")
                                                                                                    : QString()));
  }
  queLiberacoes->Close();
  queLiberacoes->Open();
  AtualizaAcoes();
}

// Identifies the liberator and loads his list. The order counts: the timer is stopped first, an
// open edit is refused before anything is replaced, and the liberator's fields are set after all
// checks, so a failed attempt leaves the earlier list and liberator in place.
void TfraLiberacao::btnAplicarClick() {
  DesabilitarTimer();
  // Restarts the timer on every way out, including the exceptions for a wrong password or an open
  // edit.
  struct Religa {
    TfraLiberacao* f;
    ~Religa() { f->HabilitarTimer(); }
  } religa{this};
  Inicializa();
  if (queLiberacoes->Active() && queLiberacoes->State() != db::DataSetState::Browse) throw Exception(kConfirme);
  // The liberator through the shared password check (attempts counted,
  // blocks honoured); the frame keeps him in its own fields.
  const QString nome = edtUsuario->text().trimmed();
  // No result is looked at, so a refused password stops the run through an exception.
  dm_.ValidaUsuarioSenha(nome, edtSenha->text());
  db::Query usu(nullptr, &dm_.dba);
  usu.SQL << QStringLiteral("SELECT CODUSU, CODGRUPO, NOMEUSU FROM TSIUSU WHERE NOMEUSU = :NOME");
  usu.ParamByName(QStringLiteral("NOME")).SetAsString(nome);
  usu.Open();
  // The module's user row goes back to the logged user.
  if (auto* queSenha = dm_.findChild<db::Query*>(QStringLiteral("queSenha"))) {
    // The password check used the same query for the liberator. A failure while putting the logged
    // user back is tolerated, as it must not keep the liberator from his list.
    Ignora("TfraLiberacao", "the logged user's row is read again on its next use", [&] {
      queSenha->Close();
      queSenha->ParamByName(QStringLiteral("NOME")).SetAsString(dm_.NomeUsuLogado);
      queSenha->Open();
    });
  }
  // Tested after the module's row has been restored, so that leaving here does not leave the
  // liberator in it.
  if (usu.IsEmpty()) throw Exception(QStringLiteral("Informe um usuário válido."));
  // Code 0 cannot act as a liberator because CODUSULIB 0 marks a request open to anyone, and the
  // frame itself reads CodUsuLib 0 as nobody having applied.
  if (usu.Fields(0).AsInteger() == 0) throw Exception(QStringLiteral("Usuário Zero não pode liberar limites!"));
  CodUsuLib = static_cast<int>(usu.Fields(0).AsInteger());
  CodGrupoLib = static_cast<int>(usu.Fields(1).AsInteger());
  NomeUsuLib = usu.Fields(2).AsString();
  // Needed on the first run, when no field exists yet. The liberator's fields are already set at
  // this point, which BeforeOpen demands.
  if (!queLiberacoes->Active()) {
    // The list's columns, so that the filter can name them.
    MontaSQL();
    Ignora("TfraLiberacao", "the shape of the list is only needed by a saved filter",
           [this] { queLiberacoes->Open(); });
  }
  if (!Filtros->MontaFiltro()) return;
  // Built a second time because the filter may have changed in MontaFiltro and the first text was
  // made without it.
  MontaSQL();
  AbreLista();
}

// Reads the list again for the liberator already accepted, without asking for the password or the
// filter, and returns to the same request where it is still listed.
void TfraLiberacao::Recarrega() {
  if (CodUsuLib == 0) return;
  // The key is copied before MontaSQL closes the list. With no current row an empty key is used,
  // which matches no request, and the list stays where it opened.
  const TChaveLiberacao atual = queLiberacoes->Active() && !queLiberacoes->IsEmpty() ? ChaveAtual() : TChaveLiberacao{};
  MontaSQL();
  AbreLista();
  queLiberacoes->Locate(QStringLiteral("NUCHAVE;TABELA;EVENTO;SEQUENCIA"),
                        {atual.NuChave, atual.Tabela, atual.Evento, atual.Sequencia});
}

void TfraLiberacao::btnFiltrosClick() {
  // Checked before the filter window appears, so that a person in the middle of an edit does not
  // fill it in for nothing.
  if (queLiberacoes->Active() && queLiberacoes->State() != db::DataSetState::Browse) throw Exception(kConfirme);
  Inicializa();
  // Goes through the full Apply, so user and password in the boxes are checked again.
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfraLiberacao::LimparFiltroClick() {
  Inicializa();
  Filtros->LimpaFiltro();
  btnAplicarClick();
}

void TfraLiberacao::RecarregarClick() {
  SalvaConfig(QStringLiteral("Recarregar"), mnuRecarregar->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
}

void TfraLiberacao::ConfirmaAutomaticoClick() {
  SalvaConfig(QStringLiteral("CONFAUT"), mnuConfirmaAutomatico->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
}

// Handles a click on a column title: a new column starts ascending, the current one turns its
// direction round.
void TfraLiberacao::OrdenaPor(const QString& campo) {
  db::Field* f = queLiberacoes->FindField(campo);
  if (!f) return;
  // A calculated column such as PERCSOLIC has no position in the SELECT, and long texts and binary
  // data cannot serve as a sort key.
  if (f->IsCalculated() || f->DataType() == db::FieldType::Memo || f->DataType() == db::FieldType::Blob)
    throw Exception(QStringLiteral("Impossível ordenar por este campo !"));
  if (queLiberacoes->State() != db::DataSetState::Browse) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  // EVENTO counts as the current ascending order when nothing is saved, so the very first click on
  // it sorts descending. The direction is settled before the column name is saved below, since the
  // comparison needs the old one.
  if (Config(QStringLiteral("Ordem"), QStringLiteral("EVENTO")) == campo)
    SalvaConfig(QStringLiteral("OrdemCresc"),
                Config(QStringLiteral("OrdemCresc")) == QLatin1String("N") ? QStringLiteral("S") : QStringLiteral("N"));
  else
    SalvaConfig(QStringLiteral("OrdemCresc"), QStringLiteral("S"));
  SalvaConfig(QStringLiteral("Ordem"), campo);
  AbreLista();
}

// These five values identify one row of TSILIB and form the key of the statements in GravaDecisao
// and AposGravar. SeqCascata is 0 for a request outside a cascade.
TChaveLiberacao TfraLiberacao::ChaveAtual() const {
  TChaveLiberacao c;
  c.NuChave = queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  c.Tabela = queLiberacoes->FieldByName(QStringLiteral("TABELA")).AsString();
  c.Evento = static_cast<int>(queLiberacoes->FieldByName(QStringLiteral("EVENTO")).AsInteger());
  c.Sequencia = static_cast<int>(queLiberacoes->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  c.SeqCascata = static_cast<int>(queLiberacoes->FieldByName(QStringLiteral("SEQCASCATA")).AsInteger());
  return c;
}

// ---- decisions ---------------------------------------------------------------------

void TfraLiberacao::TituloNaoBaixado() {
  // Requests of other tables pass without a query.
  if (queLiberacoes->FieldByName(QStringLiteral("TABELA")).AsString() != QLatin1String("TGFFIN")) return;
  // Read from the database and not from the list, which has no such column and may have been
  // loaded before the title was settled.
  const QVariant baixa =
      dm_.dba.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = :NUFIN"),
                          {{QStringLiteral("NUFIN"), I(queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger())}});
  // A title that no longer exists gives an invalid value and is not held back here.
  if (baixa.isValid() && !baixa.isNull()) throw Exception(QStringLiteral("Título já está baixado. Não pode ser alterado."));
}

// Carries out a decision on the current row. (true, false) releases, (false, true) refuses, and
// (false, false) switches: a pending request is released, a decided one is reopened. Rules and
// database writes are not here but in the handlers that Post triggers, so a decision typed in the
// grid is held to them too.
void TfraLiberacao::Decide(bool liberar, bool negar) {
  DesabilitarTimer();
  struct Religa {
    TfraLiberacao* f;
    ~Religa() { f->HabilitarTimer(); }
  } religa{this};
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty()) return;
  auto campo = [&q](const char* nome) -> db::Field& { return q.FieldByName(QLatin1String(nome)); };
  // Refusing and reopening take a release away and are barred once the title is settled; releasing
  // a pending request is not checked.
  if (negar) TituloNaoBaixado();
  const bool pendente = campo("DHLIB").IsNull();
  if (!negar && !liberar && !pendente) TituloNaoBaixado();
  // DHLIB, CODUSULIB and the two "previous" columns are read-only for the person, and so would be
  // refused here without the guard.
  Destrava destrava(q);
  q.Edit();
  try {
    if (negar) {
      campo("REPROVADO").SetAsString(QStringLiteral("S"));
      // AntesGravar sets the same values for a refusal ticked directly in the grid; here they are
      // in place before the post.
      campo("VLRLIBERADO").SetAsFloat(0);
      campo("DHLIB").SetAsDateTime(dm_.DataHoraServidor());
      campo("CODUSULIB").SetAsInteger(CodUsuLib);
      if (campo("OBSLIB").AsString().isEmpty()) campo("OBSLIB").SetAsString(kNegada);
      campo("PERCANTERIOR").SetAsFloat(0);
      campo("VLRANTERIOR").SetAsFloat(0);
    } else if (liberar || pendente) {
      // Releases the full amount asked for. Whether the liberator may grant it is checked in
      // AntesGravar, and an exception from there undoes the edit.
      campo("VLRLIBERADO").SetAsFloat(campo("VLRATUAL").AsFloat());
      campo("DHLIB").SetAsDateTime(dm_.DataHoraServidor());
      campo("CODUSULIB").SetAsInteger(CodUsuLib);
    } else {
      // Reopened: pending again, for anyone with a limit.
      campo("VLRLIBERADO").SetAsFloat(0);
      // An empty DHLIB is what makes a request pending. AntesGravar stamps a date just for amounts
      // other than 0, so it does not fill the field in again.
      campo("DHLIB").Clear();
      campo("CODUSULIB").SetAsInteger(0);
      campo("REPROVADO").SetAsString(QStringLiteral("N"));
    }
    q.Post();
  } catch (...) {
    // If the failure came from AposGravar, the row may already have left the edit state and there
    // is nothing to cancel; AposGravar has then reset the cache itself.
    if (q.State() != db::DataSetState::Browse) q.Cancel();
    throw;
  }
  if (mnuRecarregar->isChecked()) Recarrega();
  AtualizaAcoes();
}

void TfraLiberacao::btnLiberarClick() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  // A decided row is ignored, so this button cannot reopen a request, unlike LiberadoClick.
  if (!queLiberacoes->FieldByName(QStringLiteral("DHLIB")).IsNull()) return;
  Decide(true, false);
}

void TfraLiberacao::btnNegarClick() { Decide(false, true); }

// Serves the menu entry, its shortcut and the double click, which all switch between released and
// pending.
void TfraLiberacao::LiberadoClick() { Decide(false, false); }

// Takes the picture of the row that AntesGravar and GravaDecisao compare with later. It has to
// happen before the first change, hence in BeforeEdit.
void TfraLiberacao::AntesEditar(db::DataSet& ds) {
  const bool decidido = !ds.FieldByName(QStringLiteral("DHLIB")).IsNull();
  // False for a decided request of a confirmed note (STATUSNOTA "L") unless VALNOTACONF is "N";
  // step 1 of AntesGravar then forbids taking the release back.
  livre_ = !(decidido && DeNota(ds.FieldByName(QStringLiteral("TABELA")).AsString()) &&
             ds.FieldByName(QStringLiteral("STATUSNOTA")).AsString() == QLatin1String("L") &&
             VALNOTACONF != QLatin1String("N"));
  liberadoAntes_ = ds.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat();
  // Kept as a raw value because empty and dated are treated differently when the row is written.
  lidoDhLib_ = ds.FieldByName(QStringLiteral("DHLIB")).Value();
  lidoVlrLiberado_ = liberadoAntes_;
  lidoReprovado_ = ds.FieldByName(QStringLiteral("REPROVADO")).AsString();
  // Brought to the same form as COALESCE(REPROVADO, 'N') in the UPDATE; an empty text would not
  // match a row that holds NULL.
  if (lidoReprovado_.isEmpty()) lidoReprovado_ = QStringLiteral("N");
  lidoGuardado_ = true;
}

// Answers for the current row without saving anything or throwing a message. The leading :: on the
// call is needed because this method hides the free function of the same name.
bool TfraLiberacao::DentroDoLimite() {
  db::Query& q = *queLiberacoes;
  TValoresLiberacao v;
  v.Liberado = q.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat();
  v.Limitante = q.FieldByName(QStringLiteral("VLRLIMITE")).AsFloat();
  v.Total = q.FieldByName(QStringLiteral("VLRTOTAL")).AsFloat();
  v.PercLimite = q.FieldByName(QStringLiteral("PERCLIMITE")).AsFloat();
  return ::DentroDoLimite(dm_, CodUsuLib, CodGrupoLib, ChaveAtual(), v, DatHoje);
}

// Has the liberator pick the bonus limit the release is charged to, and records it in NULBO. False
// means that none was picked or that the picked one does not cover the amount; AntesGravar gives
// the same message for both.
bool TfraLiberacao::ValidaLimiteBonificacao() {
  db::Query& q = *queLiberacoes;
  const double liberado = q.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat();
  const qint64 nuChave = q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  // The limit is looked up for the note's negotiation date, and for the current date when there is
  // none.
  const TDateTime dtNeg = q.FieldByName(QStringLiteral("DTNEG")).IsNull() ? DatHoje
                                                                         : q.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  const int nuLbo = TfrmEscolhaLimiteBonif::EscolheLimite(CodUsuLib, nuChave, liberado, dtNeg);
  if (nuLbo <= 0) return false;
  // The small tolerance lets a release of exactly the remaining balance through, since sums such
  // as 0.1 + 0.2 come out slightly above 0.3.
  if (DisponivelLimiteBonificacao(DmTSI(), nuLbo, nuChave) < liberado - 1e-9) return false;
  Destrava destrava(q);
  q.FieldByName(QStringLiteral("NULBO")).SetAsInteger(nuLbo);
  return true;
}

// Last gate before a decision is stored, for decisions from buttons and from the grid alike. It
// throws to refuse the post, leaving the row in edit, and otherwise completes date, liberator and
// texts. Its steps run in order, because the date set in steps 2 and 3 decides whether step 4
// applies.
void TfraLiberacao::AntesGravar(db::DataSet& ds) {
  // An edit typed in the grid arrives without the guard of Decide, so the read-only columns are
  // opened here again.
  Destrava destrava(ds);
  auto campo = [&ds](const char* nome) -> db::Field& { return ds.FieldByName(QLatin1String(nome)); };
  const int evento = static_cast<int>(campo("EVENTO").AsInteger());
  const double liberado = campo("VLRLIBERADO").AsFloat();
  const bool reprovado = campo("REPROVADO").AsString() == QLatin1String("S");
  // 1. Released requests of confirmed notes.
  if (!livre_) {
    if (liberado == 0) throw Exception(QStringLiteral("Nota já Confirmada, liberação não pode ser eliminada."));
    if (reprovado) throw Exception(QStringLiteral("Nota já Confirmada, liberação não pode ser reprovada."));
    // The forbidden direction is turned round for event 13: from 500 to 600 is refused and to 400
    // is accepted, while for the other events 400 is refused and 600 goes on to the limit check.
    if (evento == 13 && liberado > liberadoAntes_)
      throw Exception(QStringLiteral("Nota já Confirmada, liberação não pode ser ampliada."));
    if (evento != 13 && liberado < liberadoAntes_)
      throw Exception(QStringLiteral("Nota já Confirmada, liberação não pode ser reduzida."));
  }
  // True when the request was undecided before this edit. DHLIB itself cannot be asked, as Decide
  // has already filled it.
  const bool pendenteLido = !lidoGuardado_ || !lidoDhLib_.isValid() || lidoDhLib_.isNull();
  if (!reprovado) {
    // 2. Within the liberator's limits.
    if (evento == 23) {
      // A zero release needs no bonus limit, except on a movement of type "D", for which one must
      // be picked whatever the amount.
      if ((liberado > 0 || campo("TIPMOV").AsString() == QLatin1String("D")) && !ValidaLimiteBonificacao())
        throw Exception(QStringLiteral("Valor acima do permitido."));
    } else {
      TValoresLiberacao v;
      v.Liberado = liberado;
      v.Limitante = campo("VLRLIMITE").AsFloat();
      v.Total = campo("VLRTOTAL").AsFloat();
      v.PercLimite = campo("PERCLIMITE").AsFloat();
      double limite = 0;
      // A limit that comes back negative selects the message about a minimum that was not reached.
      if (!::DentroDoLimite(dm_, CodUsuLib, CodGrupoLib, ChaveAtual(), v, DatHoje, &limite))
        throw Exception(limite < 0 ? QStringLiteral("Valor abaixo do permitido.") : QStringLiteral("Valor acima do permitido."));
    }
    // A typed amount counts as a decision even though the person cannot enter the date. A request
    // decided earlier keeps its first date and liberator when just its amount is corrected, and 0
    // leaves a pending one pending.
    if (liberado != 0 && pendenteLido) {
      // All or nothing for this event: 800 for a request of 1000 is refused.
      if (evento == 16 && liberado < campo("VLRATUAL").AsFloat())
        throw Exception(QStringLiteral("Metas de Despesa não pode ser liberado a menor."));
      campo("DHLIB").SetAsDateTime(dm_.DataHoraServidor());
      campo("CODUSULIB").SetAsInteger(CodUsuLib);
    }
    // A standard refusal text would contradict the release; a reason the liberator wrote himself
    // is kept.
    if (campo("OBSLIB").AsString() == kNegada) campo("OBSLIB").Clear();
  } else {
    // 3. Refused.
    campo("VLRLIBERADO").SetAsFloat(0);
    // Stamped even if the request had been decided before, so a refusal carries its own date and
    // author.
    campo("DHLIB").SetAsDateTime(dm_.DataHoraServidor());
    campo("CODUSULIB").SetAsInteger(CodUsuLib);
    if (campo("OBSLIB").AsString().isEmpty()) campo("OBSLIB").SetAsString(kNegada);
  }
  // 4. A decision answers the changed request.
  if (!campo("DHLIB").IsNull()) {
    // While either value is above 0 NotaPendente counts the request as open, so leaving them would
    // block the note in spite of the decision.
    campo("PERCANTERIOR").SetAsFloat(0);
    campo("VLRANTERIOR").SetAsFloat(0);
  }
  // Updates the name on the screen without a reload. With another liberator's code in the row it
  // is emptied, because just the current one's name is known here; the column is not written to
  // the database.
  if (db::Field* nome = ds.FindField(QStringLiteral("NOMELIB")))
    nome->SetAsString(campo("CODUSULIB").AsInteger() == CodUsuLib && CodUsuLib != 0 ? NomeUsuLib : QString());
}

// Writes the decision and whatever waits on it. It has to run inside the transaction of
// AposGravar: an exception from any step must undo the earlier ones. If the decision created the
// next cascade level, proximo returns whom to notify.
void TfraLiberacao::GravaDecisao(const TChaveLiberacao& chave, TProximoNivel& proximo) {
  db::Query& q = *queLiberacoes;
  auto campo = [&q](const char* nome) -> db::Field& { return q.FieldByName(QLatin1String(nome)); };
  // The key parameters are picked by position further down, p.at(0) being NUCHAVE and p.at(3)
  // SEQUENCIA, so their order is fixed.
  QList<QPair<QString, db::BoundValue>> p{
      {QStringLiteral("NUCHAVE"), I(chave.NuChave)},        {QStringLiteral("TABELA"), S(chave.Tabela)},
      {QStringLiteral("EVENTO"), I(chave.Evento)},          {QStringLiteral("SEQUENCIA"), I(chave.Sequencia)},
      {QStringLiteral("SEQCASCATA"), I(chave.SeqCascata)}};
  QList<QPair<QString, db::BoundValue>> u = p;
  // New values are joined by the old amount and refusal flag for the comparison in the WHERE.
  // Empty dates, texts and NULBO are sent as typed NULLs; their AsString or AsInteger would store
  // an empty text or 0.
  u << qMakePair(QStringLiteral("VLRLIBERADO"), F(campo("VLRLIBERADO").AsFloat()))
    << qMakePair(QStringLiteral("CODUSULIB"), I(campo("CODUSULIB").AsInteger()))
    << qMakePair(QStringLiteral("DHLIB"), campo("DHLIB").IsNull() ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                                                                   : D(campo("DHLIB").AsDateTime()))
    << qMakePair(QStringLiteral("OBSERVACAO"), campo("OBSERVACAO").IsNull() ? db::BoundValue{QVariant(), db::FieldType::String}
                                                                             : S(campo("OBSERVACAO").AsString()))
    << qMakePair(QStringLiteral("VLRTOTAL"), F(campo("VLRTOTAL").AsFloat()))
    << qMakePair(QStringLiteral("OBSLIB"), campo("OBSLIB").IsNull() ? db::BoundValue{QVariant(), db::FieldType::String}
                                                                     : S(campo("OBSLIB").AsString()))
    << qMakePair(QStringLiteral("PERCANTERIOR"), F(campo("PERCANTERIOR").AsFloat()))
    << qMakePair(QStringLiteral("VLRANTERIOR"), F(campo("VLRANTERIOR").AsFloat()))
    << qMakePair(QStringLiteral("NULBO"), campo("NULBO").IsNull() ? db::BoundValue{QVariant(), db::FieldType::Integer}
                                                                   : I(campo("NULBO").AsInteger()))
    << qMakePair(QStringLiteral("REPROVADO"), S(campo("REPROVADO").AsString().isEmpty() ? QStringLiteral("N")
                                                                                         : campo("REPROVADO").AsString()))
    << qMakePair(QStringLiteral("LIDOVLR"), F(lidoVlrLiberado_))
    << qMakePair(QStringLiteral("LIDOREP"), S(lidoReprovado_));
  // Written only while the request is as it was read: another liberator's
  // decision in between is not overwritten.
  // A monthly limit is a sum over the liberator's other releases: his limit
  // rows stay locked until this decision is committed, and the sum is read
  // again under the lock (another session may have released meanwhile).
  if (campo("REPROVADO").AsString() != QLatin1String("S") && chave.Evento != 23 && campo("VLRLIBERADO").AsFloat() != 0) {
    // Must come before the UPDATE. With a monthly limit of 1000 and 600 used, two sessions could
    // each have passed AntesGravar with 300; the second waits here, then finds 900 used and is
    // refused. Event 23 is left out because it draws on the chosen bonus limit.
    const TLimiteLiberador lim = TravaLimiteDoLiberador(dm_, CodUsuLib, CodGrupoLib, chave.Evento, DatHoje);
    // Other kinds of limit do not depend on what else was released, so the check in AntesGravar
    // still holds for them.
    if (lim.Existe && lim.TipoLimite == QLatin1String("M") && lim.TipoEvento != QLatin1String("P")) {
      TValoresLiberacao v;
      v.Liberado = campo("VLRLIBERADO").AsFloat();
      v.Limitante = campo("VLRLIMITE").AsFloat();
      v.Total = campo("VLRTOTAL").AsFloat();
      v.PercLimite = campo("PERCLIMITE").AsFloat();
      double limite = 0;
      if (!::DentroDoLimite(dm_, CodUsuLib, CodGrupoLib, chave, v, DatHoje, &limite))
        throw Exception(limite < 0 ? QStringLiteral("Valor abaixo do permitido.") : QStringLiteral("Valor acima do permitido."));
    }
  }
  const bool lidoPendente = !lidoDhLib_.isValid() || lidoDhLib_.isNull();
  QString condicaoLida;
  if (lidoPendente) {
    // NULL matches no comparison by value, so a request read as pending needs a condition of its
    // own.
    condicaoLida = QStringLiteral(" AND DHLIB IS NULL");
  } else {
    const TDateTime lido = os::FromQDateTime(lidoDhLib_.toDateTime());
    condicaoLida = QStringLiteral(" AND DHLIB BETWEEN :LIDODH1 AND :LIDODH2");
    // The time is compared within half a second either way, because fractions can be lost between
    // database and program: 10:15:30 accepts 10:15:29.5 to 10:15:30.5. An exact comparison could
    // report a change where there was none.
    u << qMakePair(QStringLiteral("LIDODH1"), D(lido - 0.5 / 86400))
      << qMakePair(QStringLiteral("LIDODH2"), D(lido + 0.5 / 86400));
  }
  // The WHERE holds the key plus amount, refusal flag and date as they were read, so the row is
  // found just while nobody has decided it differently.
  const int linhas = dm_.dba.ExecSQL(
      QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = :VLRLIBERADO, CODUSULIB = :CODUSULIB, DHLIB = :DHLIB,"
                     " OBSERVACAO = :OBSERVACAO, VLRTOTAL = :VLRTOTAL, OBSLIB = :OBSLIB, PERCANTERIOR = :PERCANTERIOR,"
                     " VLRANTERIOR = :VLRANTERIOR, NULBO = :NULBO, REPROVADO = :REPROVADO"
                     " WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO AND SEQUENCIA = :SEQUENCIA"
                     " AND SEQCASCATA = :SEQCASCATA AND VLRLIBERADO = :LIDOVLR AND COALESCE(REPROVADO, 'N') = :LIDOREP") +
          condicaoLida,
      u);
  // No row hit means that another session got there first. The exception rolls the transaction
  // back and the list shows the old values again.
  if (linhas == 0) throw Exception(kAlterada);

  const bool decidido = !campo("DHLIB").IsNull();
  const bool reprovado = campo("REPROVADO").AsString() == QLatin1String("S");
  // If neither this nor reprovado is true, the request has been reopened; the steps below tell
  // these three outcomes apart.
  const bool liberado = decidido && !reprovado;
  // 3. The next cascade level once every request of this level is released.
  if (chave.SeqCascata != 0 && liberado) {
    // Counts over all cascade levels of the same request and sees the row just updated, as it runs
    // in the same transaction. One request still undecided or refused holds the next level back.
    const QVariant abertas = dm_.dba.SelectValue(
        QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                       " AND SEQUENCIA = :SEQUENCIA AND (DHLIB IS NULL OR REPROVADO = 'S')"),
        {p.at(0), p.at(1), p.at(2), p.at(3)});
    if (abertas.toLongLong() == 0) proximo = ::CriaProximoNivel(dm_, chave);
  }
  // 4. The analysis report waits on event 45.
  if (chave.Evento == 45) {
    // Released gives APROVADO "S" and STATUS "L", refused gives "R" and "R", and reopened sets
    // both back to "N" and "A".
    const QString aprovado = liberado ? QStringLiteral("S") : reprovado ? QStringLiteral("R") : QStringLiteral("N");
    const QString status = liberado ? QStringLiteral("L") : reprovado ? QStringLiteral("R") : QStringLiteral("A");
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGACLL SET APROVADO = :A, STATUS = :S WHERE NUCLL = :NUCLL"),
                    {{QStringLiteral("A"), S(aprovado)},
                     {QStringLiteral("S"), S(status)},
                     {QStringLiteral("NUCLL"), I(campo("NUCLL").AsInteger())}});
  }
  // 5. The weighing's deviation lines (event 47).
  if (chave.Evento == 47 && liberado) {
    // A line of the weighing counts if it has no request and both weights are filled, or if it has
    // a released request and none refused.
    const qint64 contadas =
        dm_.dba
            .SelectValue(
                QStringLiteral(
                    "SELECT COUNT(*) FROM TGFPEI PEI WHERE PEI.NUPESAGEM = :NUCHAVE AND ("
                    "(NOT EXISTS (SELECT 1 FROM TSILIB L WHERE L.TABELA = 'TGFPEI' AND L.NUCHAVE = PEI.NUPESAGEM"
                    " AND L.SEQUENCIA = PEI.SEQUENCIA) AND PEI.TARA <> 0 AND PEI.BRUTO <> 0)"
                    " OR (EXISTS (SELECT 1 FROM TSILIB L WHERE L.TABELA = 'TGFPEI' AND L.NUCHAVE = PEI.NUPESAGEM"
                    " AND L.SEQUENCIA = PEI.SEQUENCIA AND L.DHLIB IS NOT NULL AND L.REPROVADO = 'N')"
                    " AND NOT EXISTS (SELECT 1 FROM TSILIB L WHERE L.TABELA = 'TGFPEI' AND L.NUCHAVE = PEI.NUPESAGEM"
                    " AND L.SEQUENCIA = PEI.SEQUENCIA AND L.REPROVADO = 'S')))"),
                {p.at(0)})
            .toLongLong();
    // Any other count leaves the weighing's status untouched.
    if (contadas == 1 || contadas == 2) {
      const QString tipo = dm_.dba
                               .SelectValue(QStringLiteral("SELECT TIPOPESAGEM FROM TGFPEC WHERE NUPESAGEM = :N"),
                                            {{QStringLiteral("N"), I(chave.NuChave)}})
                               .toString();
      // Two counted lines give "F" whatever the type. A single one gives "F" if the type begins
      // with E or S, and "E" otherwise.
      const QString status = contadas == 2 || tipo.startsWith(QLatin1Char('E')) || tipo.startsWith(QLatin1Char('S'))
                                 ? QStringLiteral("F")
                                 : QStringLiteral("E");
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFPEC SET STATUS = :S WHERE NUPESAGEM = :N"),
                      {{QStringLiteral("S"), S(status)}, {QStringLiteral("N"), I(chave.NuChave)}});
    }
  }
  // 8. The financial title held back while event 16 or 42 waited.
  const double vlrDesdob = campo("VLRDESDOB").AsFloat();
  // VLRDESDOB of the request is the title's amount; 0 means that this request holds no title back.
  if ((chave.Evento == 16 || chave.Evento == 42) && vlrDesdob != 0) {
    const QPair<QString, db::BoundValue> nufin{QStringLiteral("NUFIN"), I(chave.NuChave)};
    if (liberado && chave.Evento == 16) {
      // The title may have several requests of this event under different sequences, so its amount
      // returns after the last of them has been released.
      const QVariant abertas = dm_.dba.SelectValue(
          QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                         " AND (DHLIB IS NULL OR REPROVADO = 'S')"),
          {p.at(0), p.at(1), p.at(2)});
      if (abertas.toLongLong() == 0)
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = VLRALIBERAR, VLRALIBERAR = 0"
                                       " WHERE NUFIN = :NUFIN AND VLRDESDOB = 0"),
                        {nufin});
    } else if (liberado) {
      const double atual = campo("VLRATUAL").AsFloat(), lib = campo("VLRLIBERADO").AsFloat();
      // An amount released in part lowers the title by the shortfall: with a title of 500, 1200
      // asked and 1000 released, 500 - 200 leaves 300. A full release restores the whole title.
      const double valor = atual <= lib ? vlrDesdob : Arredonda(vlrDesdob - (atual - lib), 2);
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :V WHERE NUFIN = :NUFIN AND VLRDESDOB = 0"),
                      {{QStringLiteral("V"), F(valor)}, nufin});
    } else {
      // Refused or reopened: the amount is moved aside to VLRALIBERAR. The condition on VLRDESDOB
      // makes a repetition harmless, since a second run would otherwise replace the stored amount
      // with 0.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRALIBERAR = VLRDESDOB, VLRDESDOB = 0"
                                     " WHERE NUFIN = :NUFIN AND VLRDESDOB <> 0"),
                      {nufin});
    }
  }
}

// Runs after the cached post and makes it lasting. Up to the commit a failure takes everything
// back; what comes later, mail and confirmation, no longer affects the stored decision.
void TfraLiberacao::AposGravar(db::DataSet& ds) {
  // Drops just the flag: GravaDecisao still needs the remembered values.
  lidoGuardado_ = false;
  db::Query& q = *queLiberacoes;
  const TChaveLiberacao chave = ChaveAtual();
  // 1. A request deleted meanwhile leaves the list.
  const QVariant existe = dm_.dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"
                     " AND SEQUENCIA = :SEQUENCIA AND SEQCASCATA = :SEQCASCATA"),
      {{QStringLiteral("NUCHAVE"), I(chave.NuChave)},
       {QStringLiteral("TABELA"), S(chave.Tabela)},
       {QStringLiteral("EVENTO"), I(chave.Evento)},
       {QStringLiteral("SEQUENCIA"), I(chave.Sequencia)},
       {QStringLiteral("SEQCASCATA"), I(chave.SeqCascata)}});
  if (existe.toLongLong() == 0) {
    // The order matters: the pending change is discarded, the row is deleted from the cache, and
    // CommitUpdates then clears that deletion so that it is not sent to the database. BeforeDelete
    // has to be off meanwhile, as it refuses every deletion.
    q.CancelUpdates();
    q.BeforeDelete = nullptr;
    Ignora("TfraLiberacao", "the row is already gone from the database", [&] { q.Delete(); });
    q.CommitUpdates();
    q.BeforeDelete = [](db::DataSet&) { throw Exception(QStringLiteral("Exclusão não permitida.")); };
    // With the request gone there is nothing to write, notify or confirm.
    return;
  }
  // 2 to 6. The decision and what waits on it, in one transaction.
  TProximoNivel proximo;
  try {
    db::Transaction t(dm_.dba);
    // An exception here skips the commit, so the decision and its dependent rows are dropped
    // together.
    GravaDecisao(chave, proximo);
    t.Commit();
  } catch (...) {
    // Brings the row on the screen back to its stored values before the exception goes on to
    // whoever posted.
    q.CancelUpdates();
    throw;
  }
  // Marks the cached change as done; GravaDecisao has already written it, so it must not be sent
  // again.
  q.CommitUpdates();
  // The next level is told after the commit; a failed sending is reported.
  if (!proximo.Destinatarios.isEmpty()) {
    // Sent after the commit, so a mail server that fails can neither undo the decision nor hold
    // locks; the error is shown and the work goes on.
    try {
      EnviaEmailCascata(proximo.Destinatarios.join(QLatin1Char(';')), proximo.Remetente);
    } catch (...) {
      ReportCurrentException();
    }
  }
  // 7. The released note may be confirmed at once.
  const int evento = chave.Evento;
  const bool liberado = !ds.FieldByName(QStringLiteral("DHLIB")).IsNull() &&
                        ds.FieldByName(QStringLiteral("REPROVADO")).AsString() != QLatin1String("S");
  // A title amount held by event 16 or 42 concerns the financial side, so no note is confirmed for
  // it.
  if ((evento != 16 && evento != 42) || ds.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat() == 0) {
    // The test reads the database and therefore has to follow the commit. An exception from the
    // confirmation reaches the person although the decision is already stored.
    if (mnuConfirmaAutomatico->isChecked() && liberado && PodeConfirmarNota()) ConfirmarNotaClick();
  }
}

// Creates the next level for the current row on demand. GravaDecisao does not use it, because
// there the creation belongs to the transaction and the mail has to wait for the commit.
void TfraLiberacao::CriaProximoNivel() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  const TProximoNivel p = ::CriaProximoNivel(dm_, ChaveAtual());
  if (!p.Destinatarios.isEmpty()) EnviaEmailCascata(p.Destinatarios.join(QLatin1Char(';')), p.Remetente);
}

void TfraLiberacao::EnviaEmailCascata(const QString& Destinatarios, const QString& Remetente) {
  TChaveLiberacao chave = ChaveAtual();
  // The message describes the level just created (same request values).
  TDadosEmailLiberacao d = DadosEmailLiberacao(dm_, chave);
  d.TextoEvento = TextoEventoLiberacao(chave.Evento);
  // The name from the list takes precedence, since depending on NOMERAZAOPARC it may be
  // RAZAOSOCIAL; the mail then names the partner as the screen does.
  if (!queLiberacoes->FieldByName(QStringLiteral("NOMEPARC")).IsNull())
    d.NomeParc = queLiberacoes->FieldByName(QStringLiteral("NOMEPARC")).AsString();
  TInfoEmail info;
  info.EmailRemetente = Remetente;
  info.Destinatario = Destinatarios;
  info.Assunto = AssuntoEmailLiberacao(d);
  info.Mensagem = MensagemEmailCascata(d);
  DmEmail(dm_).EnviaEmail(info);
}

// ---- follow-up actions ---------------------------------------------------------------

bool TfraLiberacao::NotaPendente(qint64 nuNota) {
  // A note is held by any request that is undecided, refused, changed since its release, or
  // released for less than was asked: 800 for a request of 1000 still counts as pending.
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND TABELA IN ('TGFCAB','TGFITE')"
                                         " AND (DHLIB IS NULL OR (VLRANTERIOR > 0 AND VLRANTERIOR > VLRLIBERADO)"
                                         " OR PERCANTERIOR > 0 OR VLRLIBERADO < VLRATUAL OR REPROVADO = 'S')"),
                          {{QStringLiteral("N"), I(nuNota)}})
             .toLongLong() > 0;
}

bool TfraLiberacao::TemEventoQueConfirma(qint64 nuNota) {
  // True if the note has at least one request outside the listed events. One with just 5 and 8
  // gives false, and TentaConfirmarNota then validates it again; 5 together with 16 gives true.
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N AND TABELA IN ('TGFCAB','TGFITE')"
                                         " AND EVENTO NOT IN (5, 8, 9, 10, 14, 18, 25, 27)"),
                          {{QStringLiteral("N"), I(nuNota)}})
             .toLongLong() > 0;
}

// Decides whether the confirm entry is offered and whether the automatic confirmation may run. It
// changes nothing, and the tests on the current row come before those that query the database.
bool TfraLiberacao::PodeConfirmarNota() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty()) return false;
  const int evento = static_cast<int>(q.FieldByName(QStringLiteral("EVENTO")).AsInteger());
  // A request of event 18 does not lead to confirmation from here unless VALEVE18ULTIMO is "S";
  // ConfirmarNotaClick repeats the test because it can be called without this method.
  if (evento == 18 && VALEVE18ULTIMO != QLatin1String("S")) return false;
  if (!DeNota(q.FieldByName(QStringLiteral("TABELA")).AsString())) return false;
  const qint64 nuNota = q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  // Read again, as the STATUSNOTA in the list dates from its last loading.
  const QString status = dm_.dba
                             .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :N"),
                                          {{QStringLiteral("N"), I(nuNota)}})
                             .toString();
  if (status == QLatin1String("L")) return false;
  if (!TemEventoQueConfirma(nuNota)) return false;
  if (NotaPendente(nuNota)) return false;
  // Budget movements still open block the note (when budgets are in use).
  if (dm_.dba.Catalog().TableExists(QStringLiteral("TGMTRA"))) {
    const QVariant orc = dm_.dba.SelectValue(
        QStringLiteral("SELECT COUNT(*) FROM TGMTRA WHERE NUNOTA = :N AND TIPO <> 'C' AND SINAL = 1 AND STATUS <> 'A'"),
        {{QStringLiteral("N"), I(nuNota)}});
    if (orc.toLongLong() > 0) return false;
  }
  return true;
}

// Returns true when the note may go on to confirmation. status hands back what was read at the
// start, and the caller passes it on to the engine. False means either that the note is confirmed
// or pending, or that findings were written to a file.
bool TfraLiberacao::TentaConfirmarNota(qint64 NUNOTA, QString& status) {
  status = dm_.dba
                             .SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :N"),
                                          {{QStringLiteral("N"), I(NUNOTA)}})
                             .toString();
  if (status == QLatin1String("L") || NotaPendente(NUNOTA)) return false;
  if (TemEventoQueConfirma(NUNOTA)) return true;
  QStringList avisos, pendentes, erros;
  // Reached by notes whose requests are all of the events excluded in TemEventoQueConfirma; the
  // others skip this validation.
  RegistroDmAtraso::Instancia().ValidarNota(NUNOTA, avisos, pendentes, erros);
  QString parceiro;
  if (queLiberacoes->Active() && !queLiberacoes->IsEmpty()) parceiro = queLiberacoes->FieldByName(QStringLiteral("NOMEPARC")).AsString();
  QStringList relatorio{QStringLiteral(" Parceiro: ") + parceiro + QStringLiteral(" Nro Único: ") + QString::number(NUNOTA)};
  relatorio << erros << avisos << pendentes;
  // Asked a second time, after the validation, so that open requests it did not name are reported
  // too.
  if (pendentes.isEmpty() && NotaPendente(NUNOTA)) relatorio << QStringLiteral("Aguardando Outras Liberações.");
  // The heading is the first line, so a size of 1 means nothing was found. A mere warning is
  // enough to stop the confirmation.
  if (relatorio.size() == 1) return true;
  // The findings go to a text file the liberator names, opened at once.
  QStringList conf;
  // Folder and file name are remembered for the liberator, apart from the frame's own options,
  // which belong to the logged user.
  dm_.CarregarConfiguracao(CodUsuLib, QStringLiteral("TfraLiberacao"), conf);
  auto valor = [&conf](const QString& nome) {
    for (const QString& l : conf)
      if (l.section(QLatin1Char('='), 0, 0) == nome) return l.section(QLatin1Char('='), 1);
    return QString();
  };
  QString pasta = valor(QStringLiteral("DirLog"));
  if (pasta.isEmpty()) pasta = dm_.DiretorioTemporario();
  QString arquivo = valor(QStringLiteral("ArquivoLog"));
  // Giving up the file name cancels the confirmation with a message; the release itself remains.
  if (!PerguntaArquivoAchados(pasta, arquivo)) throw Exception(kCanceladoLib);
  if (!pasta.endsWith(QDir::separator()) && !pasta.endsWith(QLatin1Char('/'))) pasta += QDir::separator();
  conf = QStringList{QStringLiteral("DirLog=") + pasta, QStringLiteral("ArquivoLog=") + arquivo};
  dm_.SalvarConfiguracao(CodUsuLib, QStringLiteral("TfraLiberacao"), conf);
  const QString caminho = QDir(pasta).filePath(arquivo);
  QStringList linhas{QStringLiteral("Início: ") + os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dm_.DataHoraServidor())};
  linhas << relatorio << QString()
         << QStringLiteral("Término: ") + os::FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dm_.DataHoraServidor());
  os::WriteTextLines(caminho, linhas);
  ui::Ui().OpenDocument(caminho);
  return false;
}

// Confirms one note through the numbering engine. Refusals that need no validation come first,
// then TentaConfirmarNota, then the update of fixed assets, and the engine last.
void TfraLiberacao::ConfirmaNotaLiberada(qint64 NUNOTA) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL << QStringLiteral("SELECT CAB.SERIENOTA, CAB.DTENTSAI, CAB.NUMNOTA, TPO.CUPOMFISCAL, TPO.ENVIARWMSCONF, TPO.ATUALBEM")
        << QStringLiteral("FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER")
        << QStringLiteral("WHERE CAB.NUNOTA = :N");
  q.ParamByName(QStringLiteral("N")).SetAsInteger(NUNOTA);
  q.Open();
  if (q.IsEmpty()) return;
  if (q.Fields(0).AsString() == QLatin1String("CF") || q.Fields(3).AsString() == QLatin1String("S"))
    throw Exception(QStringLiteral("Cupom fiscal não preparado."));
  QString statusVisto;
  if (!TentaConfirmarNota(NUNOTA, statusVisto)) return;
  if (q.Fields(4).AsString() == QLatin1String("S"))
    throw Exception(QStringLiteral("TOP marcada para enviar para o WIS devem ser confirmadas pela Central."));
  TdmNumeracao& motor = RegistroDmNumeracao::Instancia();
  // An empty setting, also when no operation type row was joined, counts as "N" and skips the
  // asset steps.
  const QString atualBem = q.Fields(5).AsString().isEmpty() ? QStringLiteral("N") : q.Fields(5).AsString();
  if (atualBem != QLatin1String("N")) {
    motor.ValidaImobilizado(NUNOTA);
    // "C", "B" and "1" record a purchase, with "C" alone setting the flag; "E" writes the assets
    // off. Any other value is just validated.
    if (atualBem == QLatin1String("C") || atualBem == QLatin1String("B") || atualBem == QLatin1String("1"))
      motor.AtualizaCompraBens(NUNOTA, q.Fields(2).AsInteger(), atualBem == QLatin1String("C"),
                               q.Fields(1).IsNull() ? 0 : q.Fields(1).AsDateTime());
    else if (atualBem == QLatin1String("E"))
      motor.BaixaBens(NUNOTA);
  }
  // The engine runs without dialogs; the flag comes back on whatever happens.
  dm_.Interativo = false;
  try {
    // Gets the status TentaConfirmarNota saw, not a fresh one, so the engine works from the same
    // state that was checked here.
    motor.ConfirmaNotaVista(NUNOTA, statusVisto);
  } catch (...) {
    dm_.Interativo = true;
    throw;
  }
  dm_.Interativo = true;
}

// Needs no test for pending requests, because TentaConfirmarNota makes it before anything is
// confirmed.
void TfraLiberacao::ConfirmarNotaClick() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty() || !DeNota(q.FieldByName(QStringLiteral("TABELA")).AsString())) return;
  if (q.FieldByName(QStringLiteral("EVENTO")).AsInteger() == 18 && VALEVE18ULTIMO != QLatin1String("S")) return;
  ConfirmaNotaLiberada(q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger());
}

// Walks through the list and tries the notes in it. An exception ends the walk; notes confirmed
// before it stay confirmed.
void TfraLiberacao::ConfirmarTodasClick() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty() || q.State() != db::DataSetState::Browse) return;
  QSet<qint64> tentadas;
  // The grid does not follow the cursor during the walk. The calls are counted as a pair, so the
  // exception path has to switch it on again as well.
  q.DisableControls();
  try {
    for (q.First(); !q.Eof(); q.Next()) {
      if (!DeNota(q.FieldByName(QStringLiteral("TABELA")).AsString())) continue;
      const qint64 nota = q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
      // A note appears once per request, so without this set one with three requests would be
      // attempted three times, possibly with three reports.
      if (tentadas.contains(nota)) continue;
      tentadas.insert(nota);
      ConfirmarNotaClick();
    }
  } catch (...) {
    q.EnableControls();
    throw;
  }
  q.EnableControls();
  Recarrega();
}

// Settles requests that were released, then changed, and whose note has been confirmed since, so
// that no new decision is needed. It writes straight to TSILIB without passing through Post, and
// therefore without limit checks or follow-up steps.
void TfraLiberacao::EliminarPendenciasNotasClick() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty()) return;
  for (q.First(); !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("DHLIB")).IsNull() || q.FieldByName(QStringLiteral("REPROVADO")).AsString() == QLatin1String("S"))
      continue;
    if (q.FieldByName(QStringLiteral("TABELA")).AsString() != QLatin1String("TGFCAB")) continue;
    if (q.FieldByName(QStringLiteral("PERCANTERIOR")).AsFloat() == 0 && q.FieldByName(QStringLiteral("VLRANTERIOR")).AsFloat() == 0)
      continue;
    if (q.FieldByName(QStringLiteral("STATUSNOTA")).AsString() != QLatin1String("L")) continue;
    // The amount asked goes back to the one before the change: with VLRATUAL 1200 and VLRANTERIOR
    // 1000 it becomes 1000 and the previous amount 0. The conditions tested on the list are
    // repeated here because the row may have changed since loading.
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRATUAL = VLRANTERIOR, VLRANTERIOR = 0, PERCANTERIOR = 0"
                                   " WHERE NUCHAVE = :N AND TABELA = 'TGFCAB' AND EVENTO = :E AND DHLIB IS NOT NULL"
                                   " AND REPROVADO = 'N' AND (VLRANTERIOR > 0 OR PERCANTERIOR > 0)"),
                    {{QStringLiteral("N"), I(q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger())},
                     {QStringLiteral("E"), I(q.FieldByName(QStringLiteral("EVENTO")).AsInteger())}});
  }
  Recarrega();
}

void TfraLiberacao::EliminarPendenciasPagamentosClick() {
  // Works on the whole table and not on the listed rows, so requests hidden by the filter or
  // belonging to other liberators are settled too. A payment authorisation qualifies once its
  // title has a settlement date.
  dm_.dba.ExecSQL(QStringLiteral(
      "UPDATE TSILIB SET VLRATUAL = VLRANTERIOR, VLRANTERIOR = 0, PERCANTERIOR = 0"
      " WHERE TABELA = 'TGFFIN' AND EVENTO = 24 AND DHLIB IS NOT NULL AND REPROVADO = 'N'"
      " AND (VLRANTERIOR > 0 OR PERCANTERIOR > 0)"
      " AND EXISTS (SELECT 1 FROM TGFFIN FIN WHERE FIN.NUFIN = TSILIB.NUCHAVE AND FIN.DHBAIXA IS NOT NULL)"));
  Recarrega();
}

void TfraLiberacao::DescontosFinanceirosClick() {
  db::Query& q = *queLiberacoes;
  // An open edit would be lost in the reload at the end, so it has to be finished first.
  if (q.Active() && q.State() != db::DataSetState::Browse) throw Exception(kConfirme);
  if (!q.Active() || q.IsEmpty()) return;
  const qint64 nuFin = q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  db::Query fin(nullptr, &dm_.dba);
  // Read fresh by the title number, as the list shows neither the settlement date nor whether the
  // title is income.
  fin.SQL << QStringLiteral("SELECT RECDESP, DHBAIXA, DTNEG, VLRDESDOB, CODPARC FROM TGFFIN WHERE NUFIN = :N");
  fin.ParamByName(QStringLiteral("N")).SetAsInteger(nuFin);
  fin.Open();
  if (fin.IsEmpty()) throw Exception(QStringLiteral("Título não encontrado no financeiro."));
  if (fin.Fields(0).AsInteger() != 1)
    throw Exception(QStringLiteral("Descontos Financeiros por Parceiro só podem ser usados em Título de Receita."));
  if (!fin.Fields(1).IsNull()) throw Exception(QStringLiteral("Título já está baixado. Não pode ser alterado."));
  DesabilitarTimer();
  TfilDescFinanc& janela = RegistroFilDescFinanc::Instancia();
  janela.ExibeDescontosTitulo(nuFin, 1, fin.Fields(2).AsDateTime(), fin.Fields(3).AsFloat(), true, fin.Fields(4).AsInteger());
  janela.btnAplicarClick();
  // Releases the registered window; the reference above must not be used after this point.
  RegistroFilDescFinanc::Libera();
  HabilitarTimer();
  Recarrega();
}

void TfraLiberacao::FichaParceiroClick() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  const qint64 parceiro = queLiberacoes->FieldByName(QStringLiteral("CODPARC")).AsInteger();
  if (parceiro == 0) return;
  RegistroFichaParceiro::Instancia().MostraParceiro(parceiro);
}

void TfraLiberacao::DetalhesNotaClick() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  // Keeps the automatic run from reloading the list while the window is open.
  DesabilitarTimer();
  TfrmInfoNota info(this);
  info.ExibeNota(queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger());
  HabilitarTimer();
}

void TfraLiberacao::RentabilidadeClick() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  DesabilitarTimer();
  // The analysis is asked for under the liberator's code, not that of the logged user.
  ExibirAnaliseRentabilidade(queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger(), CodUsuLib);
  HabilitarTimer();
}

void TfraLiberacao::DetalhesLiberacaoClick() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty()) return;
  DesabilitarTimer();
  TfrmSolicitLibLimite dlg(this);
  dlg.ExibirSolicitacao(q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger(),
                        static_cast<int>(q.FieldByName(QStringLiteral("EVENTO")).AsInteger()),
                        q.FieldByName(QStringLiteral("TABELA")).AsString(),
                        num::Dec(q.FieldByName(QStringLiteral("VLRATUAL")).AsFloat()),
                        num::Dec(q.FieldByName(QStringLiteral("VLRLIMITE")).AsFloat()),
                        num::Dec(q.FieldByName(QStringLiteral("VLRTOTAL")).AsFloat()),
                        static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()),
                        static_cast<int>(q.FieldByName(QStringLiteral("NUCLL")).AsInteger()));
  HabilitarTimer();
}

void TfraLiberacao::SaldoMetasClick() {
  if (!queLiberacoes->Active() || queLiberacoes->IsEmpty()) return;
  RegistroFilAcum::Instancia().MostraSaldoMetas(queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger());
}

void TfraLiberacao::AprovacoesClick() {
  db::Query& q = *queLiberacoes;
  if (!q.Active() || q.IsEmpty()) return;
  const qint64 chave = q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
  const bool titulo = q.FieldByName(QStringLiteral("TABELA")).AsString() == QLatin1String("TGFFIN");
  // Exactly one of the two arguments carries the number: title 55 is passed as (55, 0) and note 55
  // as (0, 55).
  RegistroFilAprovReprov::Instancia().ExibeHistorico(titulo ? chave : 0, titulo ? 0 : chave);
}

// Single place where buttons and menu entries follow the current row. It runs on scrolling, after
// loading and after decisions, and has to cope with a closed or empty list, for which temLinha
// guards the field reads.
void TfraLiberacao::AtualizaAcoes() {
  db::Query& q = *queLiberacoes;
  const bool temLinha = q.Active() && !q.IsEmpty();
  const QString tabela = temLinha ? q.FieldByName(QStringLiteral("TABELA")).AsString() : QString();
  const bool nota = DeNota(tabela) && temLinha && q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger() != 0;
  const bool parceiro = temLinha && q.FieldByName(QStringLiteral("CODPARC")).AsInteger() != 0;
  const bool pendente = temLinha && q.FieldByName(QStringLiteral("DHLIB")).IsNull();
  const bool reprovado = temLinha && q.FieldByName(QStringLiteral("REPROVADO")).AsString() == QLatin1String("S");
  btnDetalhesNota->setEnabled(nota);
  // Registrado tells whether the module behind an action is present in this program; without it
  // the action stays disabled instead of failing when clicked.
  btnRentabilidade->setEnabled(nota && RegistroAnaliseRentabilidade::Registrado());
  btnFichaParceiro->setEnabled(parceiro && RegistroFichaParceiro::Registrado());
  mnuFichaParceiro->setEnabled(btnFichaParceiro->isEnabled());
  // A released request can still be refused; one already refused cannot be refused again.
  btnNegar->setEnabled(temLinha && (pendente || !reprovado));
  btnLiberar->setEnabled(temLinha && pendente);
  mnuLiberado->setEnabled(temLinha);
  mnuLiberado->setChecked(temLinha && !pendente && !reprovado);
  bool podeConfirmar = false;
  // PodeConfirmarNota sends several queries per row, so it is asked just when the engine exists
  // and no edit is open.
  if (RegistroDmNumeracao::Registrado() && temLinha && q.State() == db::DataSetState::Browse)
    Ignora("TfraLiberacao", "the entry stays disabled when the note cannot be read",
           [&] { podeConfirmar = PodeConfirmarNota(); });
  mnuConfirmarNota->setEnabled(podeConfirmar);
  mnuConfirmarTodas->setEnabled(RegistroDmNumeracao::Registrado() && temLinha && q.State() == db::DataSetState::Browse);
  mnuEliminarNotas->setEnabled(temLinha);
  // The cheap tests come first, so the two questions to dmTGF are asked just for a pending request
  // of a title. 32 is the event for financial discounts by partner.
  mnuDescontos->setEnabled(RegistroFilDescFinanc::Registrado() && temLinha && pendente && tabela == QLatin1String("TGFFIN") &&
                           dmTGF().TemDescontoFinanceiroParceiro(q.FieldByName(QStringLiteral("NUCHAVE")).AsInteger()) &&
                           dmTGF().EventoLimiteConfigurado(32));
  mnuSaldoMetas->setEnabled(RegistroFilAcum::Registrado() && DeNota(tabela));
  mnuAprovacoes->setEnabled(RegistroFilAprovReprov::Registrado() &&
                            (DeNota(tabela) || tabela == QLatin1String("TGFFIN")));
}
