/*
 * Prints the analysis reports of a note: it gathers the data in a fixed set of datasets, binds a
 * layout to them and runs the report engine once for each product that has a report. The layout is
 * the user's template or the one built by LayoutPadrao. Controls that need more than the detail
 * dataset are rewritten to call the function LAUDOEXPR, which comes back to this object through
 * the pointer atual. Preview and printer both go through Imprime, which needs the window's product
 * and report cursors and moves them.
 */
#include "logistics/storage/forms/impressaoLaudo.h"

#include <QDate>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/hierarquia.h"
#include "base/nomesDatas.h"
#include "base/report/arquivoLayout.h"
#include "base/report/designer.h"
#include "base/report/pdesCatalogo.h"
#include "base/report/qrPrev.h"
#include "base/servicos/IExtenso.h"
#include "logistics/storage/dmLaudoArmazem.h"
#include "logistics/storage/forms/frmLaudoAnalise.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/report/Expressao.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Modelo.h"
#include "platform/report/Motor.h"
#include "platform/ui/Dialogs.h"

namespace impressaoLaudo {

using pdes::kErroArgumentos;

// The print that answers "PDES" while it lives.
TImpressaoLaudo* atual = nullptr;

// The object name matters beyond debugging: it is the name layouts write before the dot, and
// LigaExpressoes searches expressions for it. The table is left closed.
db::MemoryTable* Memoria(QObject* dono, const char* nome, std::vector<db::FieldDef> campos) {
  auto* m = new db::MemoryTable(dono);
  m->setObjectName(QLatin1String(nome));
  m->FieldDefs = std::move(campos);
  return m;
}

// Only sets the SQL and the name; the query runs when Abre gives it its parameters.
db::Query* Consulta(QObject* dono, TDmTSI& dm, const char* nome, const QString& sql) {
  auto* q = new db::Query(dono, &dm.dba);
  q->setObjectName(QLatin1String(nome));
  q->SQL = QStringList{sql};
  return q;
}

// The field an extra column of the dictionary gives a dataset of this print.
db::FieldDef DefinicaoExtra(const QString& nome, const TColunaAdicional& c) {
  using T = db::FieldType;
  const QString& t = c.Tipo;
  if (t == QLatin1String("C")) return {nome, T::String, 1};
  if (t == QLatin1String("I") || t == QLatin1String("G")) return {nome, T::Integer};
  if (t == QLatin1String("F")) return {nome, T::Float};
  if (t == QLatin1String("D")) return {nome, T::DateTime};
  // String fields stop at 255 characters, so a T column of 300 becomes a memo while one of 255
  // stays a string.
  if (t == QLatin1String("Y") || (t == QLatin1String("T") && c.Tamanho >= 256)) return {nome, T::Memo};
  // Other types become strings too. The size is held between 1 and 255, so a column with size 0
  // still gets a valid field.
  return {nome, T::String, std::max(1, std::min(c.Tamanho, 255))};
}

// Closes first, so that a query still open from the previous product runs again with the new
// values. The type is set along with the value, so a null parameter has one too.
void Abre(db::Query& q, const conv::Binds& binds) {
  q.Close();
  for (const auto& [nome, v] : binds) {
    q.ParamByName(nome).Value = v.value;
    q.ParamByName(nome).DataType = v.type;
  }
  q.Open();
}

// Words without accents, as the layouts print them.
QString Extenso(double valor) {
  // The sign and the decimals are dropped before the number is put into words: -12.75 is written
  // as 12.
  return TiraAcentos(NumeroPorExtenso(QString::number(static_cast<qint64>(std::trunc(std::abs(valor))))));
}
// An invalid date gives an empty text. Accents go before the change to capitals.
QString Mes(const QDate& d) { return d.isValid() ? TiraAcentos(NomeMes(d.month())).toUpper() : QString(); }

// The controls that name what only this print knows (another dataset than
// the report's own, the two variables, PDES) are evaluated over all the
// datasets.
bool PrecisaConjuntos(const QString& expressao, const QStringList& nomes) {
  // A plain text search that ignores case: "queImpCab.SAFRA" matches through "QUEIMPCAB.", while
  // "RESULTADO * 2" does not. The caller's list also holds the detail dataset, so
  // "queTGACLRRel.RESULTADO" matches as well.
  const QString u = expressao.toUpper();
  for (const QString& n : nomes)
    if (u.contains(n.toUpper() + QLatin1Char('.'))) return true;
  // These names are written without a dot, so the search above cannot find them.
  return u.contains(QLatin1String("PESOSIMPUREZA")) || u.contains(QLatin1String("PESOKG")) ||
         u.contains(QLatin1String("PDES"));
}

}  // namespace impressaoLaudo

using namespace impressaoLaudo;

// Creates and names the datasets but opens none; PreparaImpressao does that for each product. The
// form is the QObject parent and so deletes this object.
TImpressaoLaudo::TImpressaoLaudo(TfrmLaudoAnalise& form, TDmTSI& dm) : QObject(&form), form_(form), dm_(dm) {
  using T = db::FieldType;
  // The outer joins keep the row when the note has no contract, vehicle or driver. TGFPAR is
  // joined twice, as partner and as driver. The operation type is matched by code and by date of
  // change, which picks the version the note was made with.
  queImpCab = Consulta(
      this, dm_, "queImpCab",
      QStringLiteral("SELECT CAB.DTNEG, CAB.CODEMP, CAB.NUNOTA, CAB.NUMNOTA, CAB.HRMOV, CAB.STATUSNOTA, CAB.CODTIPOPER,"
                     " TPO.DESCROPER, CAB.TIPMOV, CAB.NUMCONTRATO, SAF.DESCRICAO AS SAFRA, CAB.CODPARC, PAR.NOMEPARC,"
                     " PAR.RAZAOSOCIAL, CAB.CODVEICULO, VEI.PLACA, CAB.CODMOTORISTA, MOT.NOMEPARC AS MOTORISTA,"
                     " EMP.NOMEFANTASIA AS EMPRESANOMEFANTASIA, EMP.RAZAOSOCIAL AS EMPRESARAZAOSOCIAL,"
                     " EMP.RAZAOABREV AS EMPRESARAZAOABREV FROM TGFCAB CAB"
                     " LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " LEFT JOIN TCSCON CON ON CON.NUMCONTRATO = CAB.NUMCONTRATO"
                     " LEFT JOIN TGASAF SAF ON SAF.CODSAF = CON.CODSAF LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"
                     " LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = CAB.CODVEICULO"
                     " LEFT JOIN TGFPAR MOT ON MOT.CODPARC = CAB.CODMOTORISTA LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"
                     " WHERE CAB.NUNOTA = :NUNOTA"));
  queTGAPCA = Consulta(this, dm_, "queTGAPCA",
                       QStringLiteral("SELECT NUNOTA, PESOBRUTO, DHPESOBRUTO, CODUSUPB, BALANCAPB, TARA, DHTARA, CODUSUTARA,"
                                      " BALANCATARA, CODPARCTRANSP, PESOLIQ, NFTRANSP, NUNOTADEST, NUPESAGEM FROM TGAPCA"
                                      " WHERE NUNOTA = :NUNOTA ORDER BY NUPESAGEM"));
  queTGFCAB = Consulta(this, dm_, "queTGFCAB", QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA"));
  queTGACLI = Consulta(this, dm_, "queTGACLI",
                       QStringLiteral("SELECT MINIMO, MAXIMO, DESCONTAR, OBSERVACAO, FORMULADESC FROM TGACLI"
                                      " WHERE CODCLC = :CODCLC AND CODCLT = :CODCLT"));
  queTGFEST = Consulta(this, dm_, "queTGFEST",
                       QStringLiteral("SELECT DTVAL FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"
                                      " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"));
  // Field names in these tables are what templates refer to, so renaming one breaks the layouts
  // that use it.
  queProdutos = Memoria(this, "queProdutos",
                        {{QStringLiteral("NUNOTA"), T::Integer},      {QStringLiteral("SEQUENCIA"), T::Integer},
                         {QStringLiteral("CODPROD"), T::Integer},     {QStringLiteral("DESCRPROD"), T::String, 40},
                         {QStringLiteral("CODGRUPOPROD"), T::String, 30}, {QStringLiteral("DESCRGRUPOPROD"), T::String, 40},
                         {QStringLiteral("CODLOCALORIG"), T::String, 30}, {QStringLiteral("CONTROLE"), T::String, 20},
                         {QStringLiteral("QTDNEG"), T::Float},        {QStringLiteral("CODVOL"), T::String, 6},
                         {QStringLiteral("COMPLDESC"), T::String, 40}, {QStringLiteral("PRAZOVAL"), T::Integer},
                         {QStringLiteral("CODGRAU1"), T::String, 30}, {QStringLiteral("DESCRGRAU1"), T::String, 40},
                         {QStringLiteral("DTHOJE"), T::Date},         {QStringLiteral("MESHOJE"), T::String, 20},
                         {QStringLiteral("QTDEXTENSO"), T::String, 200}, {QStringLiteral("LOTEEXTENSO"), T::String, 200}});
  queResultComValor = Memoria(
      this, "queResultComValor",
      {{QStringLiteral("DHANALISE"), T::DateTime}, {QStringLiteral("NUCLL"), T::Integer}, {QStringLiteral("CODCLC"), T::Integer},
       {QStringLiteral("NOMECLC"), T::String, 50}, {QStringLiteral("OBSERVACAO"), T::String, 255},
       {QStringLiteral("RESULTADO"), T::Float}, {QStringLiteral("DESCONTAR"), T::Float}, {QStringLiteral("CODCLT"), T::Integer},
       {QStringLiteral("DESCRCLT"), T::String, 40}, {QStringLiteral("DHRECAMOSTRA"), T::DateTime},
       {QStringLiteral("DHCONCTESTE"), T::DateTime}, {QStringLiteral("EXTENSO"), T::String, 200},
       {QStringLiteral("DTVALIDADE"), T::Date}, {QStringLiteral("DIAVAL"), T::String, 60}, {QStringLiteral("MESVAL"), T::String, 20},
       {QStringLiteral("ANOVAL"), T::String, 100}, {QStringLiteral("DIAANALISE"), T::String, 60},
       {QStringLiteral("MESANALISE"), T::String, 20}, {QStringLiteral("ANOANALISE"), T::String, 100}});
  // The extra columns of the results' tables, read with the results, and
  // those of the product, copied from the window's products.
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  for (const auto& [tabela, alias] : {std::pair{"TGACLL", "CLL"}, {"TGACLR", "CLR"}, {"TGACLC", "CLC"}, {"TGACLT", "CLT"}}) {
    // Colunas takes no table name, so it is read right after TemCamposAdicionais has been asked
    // about the table. Keep the two calls together.
    if (!ad.TemCamposAdicionais(QLatin1String(tabela))) continue;
    for (const TColunaAdicional& c : ad.Colunas()) {
      const QString nome = TdmCamposAdicionais::NomeCampo(QLatin1String(alias), c);
      // A repeated name would give two equal aliases in the SELECT and two equal fields in the
      // table.
      if (camposResultado_.contains(nome)) continue;
      // Three lists grow together: the SELECT item, the name by which AbreResultComValor copies
      // the value, and the field that receives it.
      extrasResultado_ << QStringLiteral("%1.%2 AS %3").arg(QLatin1String(alias), c.Coluna, nome);
      camposResultado_ << nome;
      queResultComValor->FieldDefs.push_back(DefinicaoExtra(nome, c));
    }
  }
  if (ad.TemCamposAdicionais(QStringLiteral("TGFPRO")))
    for (const TColunaAdicional& c : ad.Colunas()) {
      const QString nome = TdmCamposAdicionais::NomeCampo(QStringLiteral("PRO"), c);
      // Nothing is added to a SELECT for these: AbreProduto copies them by name from the window's
      // product query.
      camposProduto_ << nome;
      queProdutos->FieldDefs.push_back(DefinicaoExtra(nome, c));
    }
  // These three tables have a single field, which AbreResultComValor fills by position with one
  // row each.
  queNroLaudo = Memoria(this, "queNroLaudo", {{QStringLiteral("NUCLL"), T::Float}});
  queDescontar = Memoria(this, "queDescontar", {{QStringLiteral("TOTAL"), T::Float}});
  queUmidade = Memoria(this, "queUmidade", {{QStringLiteral("TOTAL"), T::Float}});
  queTGACLRRel = Memoria(this, "queTGACLRRel",
                         {{QStringLiteral("CODCLC"), T::Integer},    {QStringLiteral("NOMECLC"), T::String, 50},
                          {QStringLiteral("OBSERVACAO"), T::String, 255}, {QStringLiteral("RESULTADO"), T::Float},
                          {QStringLiteral("DESCONTAR"), T::Float},   {QStringLiteral("CODCLT"), T::Integer},
                          {QStringLiteral("DESCRCLT"), T::String, 40}, {QStringLiteral("ORDEM"), T::Integer},
                          {QStringLiteral("MINIMO"), T::Float},      {QStringLiteral("MAXIMO"), T::Float}});
  // A code of 0 means that no characteristic is the impurity; PesoSImpureza and PesoKG then skip
  // its lookup.
  CodImpureza = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODIMPUREZA")));
  CodUmidade = static_cast<int>(dm_.ParamInteiro(QStringLiteral("CODUMIDADE")));
  // The server's date, not the workstation's. It is read once and kept for the life of the print.
  Hoje = os::ToQDate(dm_.DataServidor());
  // The variables must exist before an expression names them. The 0 is a placeholder that
  // ValorExpressao replaces before it evaluates.
  for (const char* v : {"PesoSImpureza", "PesoKG"}) ambiente_.Define(QLatin1String(v), QStringLiteral("0"));
  ambiente_.Atualiza();
  atual = this;
  // The registered functions capture nothing and go through the pointer atual, so a call made when
  // no print lives gets an error result instead of reaching a destroyed object.
  expr::RegistraFuncao({QStringLiteral("PDES"), QStringLiteral("Outra"),
                        QStringLiteral("PDES(<coluna>, <tabela>, <condição>)|Retorna o valor da coluna"), QStringLiteral("999"),
                        [](const QList<expr::Resultado>& a) {
                          return atual ? atual->PDES(a) : expr::Resultado::DeErro(kErroArgumentos);
                        }});
  expr::RegistraFuncao({QStringLiteral("LAUDOEXPR"), QString(), QString(), QStringLiteral("I"),
                        [](const QList<expr::Resultado>& a) {
                          // The single argument is an index into expressoes_, written into the
                          // control by LigaExpressoes.
                          if (!atual || a.size() != 1) return expr::Resultado::DeErro(kErroArgumentos);
                          return atual->ValorExpressao(static_cast<int>(a[0].ComoNumero()));
                        }});
  CarregaConfiguracao();
}

// Runs as a child of the form, possibly after the form's own members are gone, so it must not use
// form_. The functions are withdrawn only if this print still answers them; when a later one has
// taken over the pointer, they stay registered for it.
TImpressaoLaudo::~TImpressaoLaudo() {
  if (atual == this) {
    atual = nullptr;
    expr::RemoveFuncao(QStringLiteral("PDES"));
    expr::RemoveFuncao(QStringLiteral("LAUDOEXPR"));
  }
}

// The same list gives the names that LigaExpressoes looks for and the datasets that ValorExpressao
// evaluates over, so a rerouted control finds the dataset it names. A new dataset is visible to
// such controls only once it is added here.
QList<db::DataSet*> TImpressaoLaudo::Conjuntos() const {
  return {form_.dsetSingle, queProdutos, form_.queTGACLR, queImpCab,  queResultComValor, queNroLaudo, queDescontar,
          queUmidade,       queTGAPCA,   queTGFCAB,       queTGACLI, queTGFEST,          queTGACLRRel};
}

// Takes all that follows the first equals sign, so a path that contains one stays whole:
// "TemplatePRT=a=b.prt" gives "a=b.prt". Without the line Modelo stays empty and the built-in
// layout is used.
void TImpressaoLaudo::CarregaConfiguracao() {
  QStringList lista;
  dm_.CarregarConfiguracao(dm_.CodUsuLogado, QStringLiteral("ArmuLaudo"), lista);
  for (const QString& l : lista)
    if (l.section(QLatin1Char('='), 0, 0) == QLatin1String("TemplatePRT")) Modelo = l.section(QLatin1Char('='), 1);
}

// The key must stay the one CarregaConfiguracao looks for.
void TImpressaoLaudo::SalvaConfiguracao() {
  dm_.SalvarConfiguracao(dm_.CodUsuLogado, QStringLiteral("ArmuLaudo"), {QStringLiteral("TemplatePRT=") + Modelo});
}

// Cancelling the dialog or choosing a file that does not exist leaves the current template as it
// was, because Modelo is assigned last.
void TImpressaoLaudo::mnuModeloClick() {
  QString arquivo = Modelo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Impressão de Laudo"), QStringLiteral("Arquivos PRT (*.prt)|*.PRT"), QString(),
                        arquivo))
    return;
  if (!QFile::exists(arquivo)) throw Exception(QStringLiteral("Arquivo não encontrado: ") + arquivo);
  // A different path makes CarregaModelo read the file at the next print; the same path keeps the
  // layout already in memory.
  if (arquivo != Modelo) ModeloCarregado = false;
  Modelo = arquivo;
}

// Reads the template at most once per chosen path. False means that no template is set; a file
// that fails to load raises instead.
bool TImpressaoLaudo::CarregaModelo() {
  if (!ModeloCarregado && !Modelo.isEmpty()) {
    // The layout is loaded into a local object and swapped in only when complete, so an exception
    // leaves the previous report and the flag untouched.
    auto r = std::make_unique<rel::Relatorio>();
    rel::CarregaLayout(*r, LeTextoModelo(Modelo));
    relatorio_ = std::move(r);
    ModeloCarregado = true;
  }
  return ModeloCarregado;
}

// Gives the layout ready to print. The built-in one is built only when there is no template and no
// report yet, and is then reused. Linking again on each call does no harm, since a control already
// rewritten holds "LAUDOEXPR(n)", which names no dataset.
rel::Relatorio& TImpressaoLaudo::Relatorio() {
  if (!CarregaModelo() && !relatorio_) {
    relatorio_ = std::make_unique<rel::Relatorio>();
    LayoutPadrao(*relatorio_);
  }
  LigaExpressoes();
  return *relatorio_;
}

void TImpressaoLaudo::LigaExpressoes() {
  rel::Relatorio& r = *relatorio_;
  QStringList nomes;
  for (db::DataSet* d : Conjuntos()) nomes << d->objectName();
  // A layout that already has a dataset keeps it; otherwise the engine walks the current report's
  // results, one detail band per row.
  if (!r.dados) {
    r.dados = queTGACLRRel;
    r.nomeDados = QStringLiteral("queTGACLRRel");
  }
  for (auto& b : r.bandas)
    for (auto& c : b->controles) {
      QString fonte;
      // A data control is turned into the expression it stands for: dataset queImpCab and field
      // SAFRA give "queImpCab.SAFRA". One without a dataset name is left to the engine.
      if (c->tipo == rel::TipoControle::Expressao) fonte = c->expressao;
      else if (c->tipo == rel::TipoControle::TextoDados && !c->conjunto.isEmpty())
        fonte = c->conjunto + QLatin1Char('.') + c->campo;
      if (fonte.isEmpty() || !PrecisaConjuntos(fonte, nomes)) continue;
      // The report engine knows only its own dataset: the control asks
      // this print for the value of its expression.
      c->tipo = rel::TipoControle::Expressao;
      // The index is the position the expression takes in the next line: with three stored, the
      // control gets LAUDOEXPR(3) and the text lands at position 3. The list is not emptied here,
      // so indices already given to controls remain valid.
      c->expressao = QStringLiteral("LAUDOEXPR(%1)").arg(expressoes_.size());
      expressoes_ << fonte;
    }
}

// Called back by the engine while it prints a control. An index outside the list gives an error
// result, not an exception.
expr::Resultado TImpressaoLaudo::ValorExpressao(int indice) {
  if (indice < 0 || indice >= expressoes_.size()) return expr::Resultado::DeErro(kErroArgumentos);
  // Both weights are worked out again on each call, because they depend on the current report and,
  // for PesoKG, on the current detail row. With an impurity code set, each call also queries the
  // database for them.
  ambiente_.Substitui(QStringLiteral("PesoSImpureza"), expr::Resultado::DeDecimal(PesoSImpureza()));
  ambiente_.Substitui(QStringLiteral("PesoKG"), expr::Resultado::DeDecimal(PesoKG()));
  expr::Avaliador a;
  a.Variaveis = &ambiente_;
  a.DataSets = Conjuntos();
  return a.Avalia(expressoes_.at(indice));
}

// Rebuilds the one-row copy of the window's current product, with the texts that only the print
// needs. With no product selected the table stays open and empty.
void TImpressaoLaudo::AbreProduto() {
  db::DataSet& p = *form_.queProdutos;
  queProdutos->Close();
  queProdutos->Open();
  if (!p.Active() || p.IsEmpty()) return;
  const auto& h = dm_.HierGrupoProd;
  queProdutos->Append();
  for (const char* c : {"SEQUENCIA", "CODPROD", "DESCRPROD", "CONTROLE", "QTDNEG", "CODVOL", "COMPLDESC", "PRAZOVAL"})
    queProdutos->FieldByName(QLatin1String(c)).SetValue(p.FieldByName(QLatin1String(c)).Value());
  // An extra column that the window's query does not bring stays null.
  for (const QString& c : camposProduto_)
    if (const db::Field* f = p.FindField(c)) queProdutos->FieldByName(c).SetValue(f->Value());
  queProdutos->FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(form_.NuNota);
  // The group's code is turned into its hierarchical text first, since the first-level group is
  // derived from that text and not from the number.
  const qint64 grupo = conv::Inteiro(p, "CODGRUPOPROD");
  const QString grupoTexto = FormataCodigoHierarquico(grupo, h.Largura, h.Mascara);
  queProdutos->FieldByName(QStringLiteral("CODGRUPOPROD")).SetAsString(grupoTexto);
  const qint64 grau1 = CodigoGrupoGrau1(grupoTexto, h.Largura);
  queProdutos->FieldByName(QStringLiteral("CODGRAU1")).SetAsString(FormataCodigoHierarquico(grau1, h.Largura, h.Mascara));
  // One SQL serves both descriptions; only the bound code differs between the group and its first
  // level.
  const conv::Binds g{{QStringLiteral("G"), conv::Int(grupo)}}, g1{{QStringLiteral("G"), conv::Int(grau1)}};
  const QString sqlGrupo = QStringLiteral("SELECT DESCRGRUPOPROD FROM TGFGRU WHERE CODGRUPOPROD = :G");
  queProdutos->FieldByName(QStringLiteral("DESCRGRUPOPROD")).SetAsString(dm_.dba.SelectValue(sqlGrupo, g).toString());
  queProdutos->FieldByName(QStringLiteral("DESCRGRAU1")).SetAsString(dm_.dba.SelectValue(sqlGrupo, g1).toString());
  queProdutos->FieldByName(QStringLiteral("DTHOJE")).SetValue(Hoje);
  queProdutos->FieldByName(QStringLiteral("MESHOJE")).SetAsString(Mes(Hoje));
  queProdutos->FieldByName(QStringLiteral("QTDEXTENSO")).SetAsString(Extenso(conv::Numero(p, "QTDNEG")));
  // Only a lot that is wholly a number is put into words: "0123" is written as 123, while "12A"
  // leaves the text empty.
  bool numero = false;
  const qint64 lote = conv::Texto(p, "CONTROLE").toLongLong(&numero);
  queProdutos->FieldByName(QStringLiteral("LOTEEXTENSO")).SetAsString(numero ? Extenso(static_cast<double>(lote)) : QString());
  queProdutos->Post();
}

// Gathers results from all the reports of the product, not just the selected one: for each
// characteristic, the newest non-zero result. If report 12 has 0 for characteristic 3 and report
// 10 has 1.5, the row comes from report 10. The totals of discount and moisture are taken over
// these chosen rows.
void TImpressaoLaudo::AbreResultComValor() {
  queResultComValor->Close();
  queResultComValor->Open();
  const int seq = form_.SequenciaAtual();
  const int prazo = form_.queProdutos->Active() && !form_.queProdutos->IsEmpty()
                        ? static_cast<int>(conv::Inteiro(*form_.queProdutos, "PRAZOVAL"))
                        : 0;
  // Newest report first: each characteristic takes its first non-zero result.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CLL.DHANALISE, CLL.NUCLL, CLR.CODCLC, CLC.NOMECLC, CLC.OBSERVACAO, CLR.RESULTADO,"
                     " CLR.DESCONTAR, CLR.CODCLT, CLT.DESCRCLT, CLL.DHRECAMOSTRA, CLL.DHCONCTESTE") +
          QString(extrasResultado_.isEmpty() ? QString() : QStringLiteral(", ") + extrasResultado_.join(QStringLiteral(", "))) +
          QStringLiteral(" FROM TGACLL CLL"
                     " JOIN TGACLR CLR ON CLR.NUCLL = CLL.NUCLL JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLR.CODCLT WHERE CLL.NUNOTA = :NUNOTA AND CLL.SEQUENCIA = :SEQ"
                     " ORDER BY CLL.NUCLL DESC, CLR.CODCLC"),
      {{QStringLiteral("NUNOTA"), conv::Int(form_.NuNota)}, {QStringLiteral("SEQ"), conv::Int(seq)}});
  // The map sorts by characteristic code, so the rows are added in that order whatever report they
  // come from.
  QMap<int, QVariantMap> porCaracteristica;
  for (const QVariantMap& l : linhas) {
    const std::optional<num::Decimal> r = NumeroResultado(l.value(QStringLiteral("RESULTADO")));
    const int clc = static_cast<int>(conv::Inteiro(l, "CODCLC"));
    // A result that is null or zero does not take the place, so an older report can still supply
    // the value. Once a code is in the map, older rows for it are ignored; this relies on the
    // descending NUCLL of the query.
    if (!r || r->Zero() || porCaracteristica.contains(clc)) continue;
    porCaracteristica.insert(clc, l);
  }
  double maior = 0;
  num::Decimal total, umidade;
  for (auto it = porCaracteristica.cbegin(); it != porCaracteristica.cend(); ++it) {
    const QVariantMap& l = it.value();
    // The value is present here, because rows without a number were not put in the map.
    const num::Decimal resultado = *NumeroResultado(l.value(QStringLiteral("RESULTADO")));
    // A missing discount counts as zero in the row and in the totals.
    const num::Decimal descontar = NumeroResultado(l.value(QStringLiteral("DESCONTAR"))).value_or(num::Decimal());
    queResultComValor->Append();
    for (const char* c : {"DHANALISE", "NUCLL", "CODCLC", "NOMECLC", "OBSERVACAO", "CODCLT", "DESCRCLT", "DHRECAMOSTRA",
                          "DHCONCTESTE"})
      queResultComValor->FieldByName(QLatin1String(c)).SetValue(l.value(QLatin1String(c)));
    for (const QString& c : camposResultado_) queResultComValor->FieldByName(c).SetValue(l.value(c));
    queResultComValor->FieldByName(QStringLiteral("RESULTADO")).SetAsFloat(resultado.Valor());
    queResultComValor->FieldByName(QStringLiteral("DESCONTAR")).SetAsFloat(descontar.Valor());
    queResultComValor->FieldByName(QStringLiteral("EXTENSO")).SetAsString(Extenso(resultado.Valor()));
    const QDateTime conclusao = l.value(QStringLiteral("DHCONCTESTE")).toDateTime();
    // Without a conclusion date of the test, the validity date and its three texts stay null.
    if (conclusao.isValid()) {
      const QDate validade = os::ToQDate(ValidadeLaudo(os::FromQDate(conclusao.date()), prazo));
      queResultComValor->FieldByName(QStringLiteral("DTVALIDADE")).SetValue(validade);
      queResultComValor->FieldByName(QStringLiteral("DIAVAL")).SetAsString(Extenso(validade.day()));
      queResultComValor->FieldByName(QStringLiteral("MESVAL")).SetAsString(Mes(validade));
      queResultComValor->FieldByName(QStringLiteral("ANOVAL")).SetAsString(Extenso(validade.year()));
    }
    const QDate analise = l.value(QStringLiteral("DHANALISE")).toDateTime().date();
    if (analise.isValid()) {
      queResultComValor->FieldByName(QStringLiteral("DIAANALISE")).SetAsString(Extenso(analise.day()));
      queResultComValor->FieldByName(QStringLiteral("MESANALISE")).SetAsString(Mes(analise));
      queResultComValor->FieldByName(QStringLiteral("ANOANALISE")).SetAsString(Extenso(analise.year()));
    }
    queResultComValor->Post();
    // The highest number among the reports that supplied a row. If all the results of report 12
    // are zero and report 10 supplies the values, queNroLaudo holds 10.
    maior = std::max(maior, static_cast<double>(conv::Inteiro(l, "NUCLL")));
    total += descontar;
    // The map has one entry per characteristic, so this total is the discount of a single row, or
    // zero when moisture has none.
    if (it.key() == CodUmidade) umidade += descontar;
  }
  // Appending leaves the cursor on the last row. PreparaImpressao then reads the codes for the
  // limits from the current one, which has to be the first.
  queResultComValor->First();
  // Each total gets its row even when there were no results, so layouts read 0 rather than an
  // empty table.
  for (auto [m, v] : {std::pair{queNroLaudo, maior}, std::pair{queDescontar, total.Valor()},
                      std::pair{queUmidade, umidade.Valor()}}) {
    m->Close();
    m->Open();
    m->Append();
    m->Fields(0).SetAsFloat(v);
    m->Post();
  }
}

// Loads the datasets for the window's current product and report. The order matters: the limits
// query takes its codes from queResultComValor, which must be filled by then.
void TImpressaoLaudo::PreparaImpressao() {
  if (!form_.dsetSingle->Active()) form_.btnAplicarClick();
  const conv::Binds nota{{QStringLiteral("NUNOTA"), conv::Int(form_.NuNota)}};
  Abre(*queImpCab, nota);
  Abre(*queTGFCAB, nota);
  Abre(*queTGAPCA, nota);
  AbreProduto();
  AbreResultComValor();
  // These are the limits of the first row of queResultComValor only. A null code matches no row in
  // SQL, so the dataset is then empty.
  Abre(*queTGACLI, {{QStringLiteral("CODCLC"), conv::Int(conv::InteiroOpcional(*queResultComValor, "CODCLC"))},
                    {QStringLiteral("CODCLT"), conv::Int(conv::InteiroOpcional(*queResultComValor, "CODCLT"))}});
  const db::DataSet& p = *form_.queProdutos;
  // The stock row is found by company, product, place and lot, all taken from the note's item. The
  // lot is passed as raw text because it is compared with the stored value.
  const QVariantMap item = conv::Linha(
      dm_.dba, QStringLiteral("SELECT CODEMP, CODPROD, CODLOCALORIG, CONTROLE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
      {{QStringLiteral("NUNOTA"), conv::Int(form_.NuNota)}, {QStringLiteral("SEQ"), conv::Int(conv::InteiroOpcional(p, "SEQUENCIA"))}});
  Abre(*queTGFEST, {{QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(item, "CODEMP"))},
                    {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(item, "CODPROD"))},
                    {QStringLiteral("CODLOCAL"), conv::Int(conv::Inteiro(item, "CODLOCALORIG"))},
                    {QStringLiteral("CONTROLE"), conv::Txt(conv::TextoBruto(item, "CONTROLE"))}});
  // The current report's results that have a limit row.
  queTGACLRRel->Close();
  queTGACLRRel->Open();
  // These are the rows of the detail band, in the order of ORDEM, with the code deciding between
  // equal values. Since the limits are joined on the classification, a result without one is not
  // printed.
  const QList<QVariantMap> linhas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CLR.CODCLC, CLC.NOMECLC, CLC.OBSERVACAO, CLR.RESULTADO, CLR.DESCONTAR, CLR.CODCLT,"
                     " CLT.DESCRCLT, CLC.ORDEM, CLI.MINIMO, CLI.MAXIMO FROM TGACLR CLR"
                     " JOIN TGACLC CLC ON CLC.CODCLC = CLR.CODCLC"
                     " JOIN TGACLI CLI ON CLI.CODCLT = CLR.CODCLT AND CLI.CODCLC = CLR.CODCLC"
                     " LEFT JOIN TGACLT CLT ON CLT.CODCLT = CLR.CODCLT WHERE CLR.NUCLL = :NUCLL"
                     " ORDER BY CLC.ORDEM, CLR.CODCLC"),
      {{QStringLiteral("NUCLL"), conv::Int(form_.NuCllAtual())}});
  for (const QVariantMap& l : linhas) {
    queTGACLRRel->Append();
    for (const char* c : {"CODCLC", "NOMECLC", "OBSERVACAO", "CODCLT", "DESCRCLT", "ORDEM", "MINIMO", "MAXIMO"})
      queTGACLRRel->FieldByName(QLatin1String(c)).SetValue(l.value(QLatin1String(c)));
    // A null result or discount leaves its field null, which keeps it distinct from a measured
    // zero.
    for (const char* c : {"RESULTADO", "DESCONTAR"})
      if (const std::optional<num::Decimal> v = NumeroResultado(l.value(QLatin1String(c))))
        queTGACLRRel->FieldByName(QLatin1String(c)).SetAsFloat(v->Valor());
    queTGACLRRel->Post();
  }
  // The cursor must return to the first row, which the appends left behind.
  queTGACLRRel->First();
}

// Adds the pages of all the products to the same output and returns how many there were. It drives
// the window itself: moving the product cursor reloads the reports that the rest of the print
// reads.
int TImpressaoLaudo::Imprime(rel::Saida& saida) {
  db::DataSet& produtos = *form_.queProdutos;
  if (!produtos.Active()) form_.btnAplicarClick();
  int paginas = 0;
  // One layout serves all the products. It is linked to the datasets once, and only their contents
  // change in the loop.
  rel::Relatorio& r = Relatorio();
  for (produtos.First(); !produtos.Eof(); produtos.Next()) {
    // Moving to a product opened its reports, newest first.
    if (form_.Vazio()) continue;
    // The newest report is the one printed for each product, whichever was selected in the window.
    form_.dsetSingle->First();
    PreparaImpressao();
    // A new engine for each product starts over on the freshly loaded data.
    rel::Motor m(r);
    paginas += m.Imprime(saida);
  }
  // The window is left on the first product, not on the one selected before printing.
  produtos.First();
  return paginas;
}

// The pages are built in memory first, so when no product has a report no preview opens.
void TImpressaoLaudo::mnuVisualizarClick() {
  rel::Documento d;
  Imprime(d);
  if (d.paginas.isEmpty()) return;
  TRelatorioGerado doc;
  doc.titulo = QString::fromUtf8("Laudo de Análise");
  doc.paginas = d.paginas;
  TQRStandardPreview::Exibe(doc, &form_);
}

void TImpressaoLaudo::mnuImprimirClick() {
  QString impressora;
  // The printer is asked for before anything is built, so cancelling leaves the window's cursors
  // where they were.
  if (!ui::Ui().ChoosePrinter(impressora)) return;
  rel::Documento d;
  Imprime(d);
  if (d.paginas.isEmpty()) return;
  TRelatorioGerado doc;
  doc.titulo = QString::fromUtf8("Laudo de Análise");
  doc.paginas = d.paginas;
  // The pages come from the same code as the preview's; high resolution makes the device use the
  // printer's own.
  QPrinter p(QPrinter::HighResolution);
  p.setPrinterName(impressora);
  ImprimeRelatorioGerado(doc, p);
}

void TImpressaoLaudo::mnuModificarClick() {
  // The editor has no parent and frees itself on closing, so it can outlive this window.
  auto* editor = new TQRTovrelaEditor(nullptr);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowTitle(QString::fromUtf8("Laudo de Análise"));
  // The editor gets a report of its own, never linked by LigaExpressoes: the user sees the
  // original expressions instead of LAUDOEXPR calls, and edits do not reach the report held for
  // printing.
  auto r = std::make_unique<rel::Relatorio>();
  if (!Modelo.isEmpty() && QFile::exists(Modelo)) {
    QFile f(Modelo);
    if (f.open(QIODevice::ReadOnly)) rel::CarregaLayout(*r, TextoDeBytesLayout(f.readAll()));
  } else {
    LayoutPadrao(*r);
  }
  editor->DefineRelatorio(std::move(r));
  editor->show();
}

// Value of the variable PesoSImpureza, from the weights and the impurity discount of the window's
// current report. It is 0 when there is no report.
double TImpressaoLaudo::PesoSImpureza() {
  const db::DataSet& l = *form_.dsetSingle;
  if (!l.Active() || l.IsEmpty()) return 0;
  const num::Decimal bruto = num::Decimal::De(conv::Numero(l, "PESOBRUTO"));
  const num::Decimal tara = num::Decimal::De(conv::Numero(l, "TARA"));
  // Stays without a value when no impurity code is set, and PesoSemImpureza receives that as
  // missing. PesoKG, in contrast, turns a missing discount into zero.
  std::optional<num::Decimal> impureza;
  if (CodImpureza != 0)
    impureza = NumeroResultado(dm_.dba.SelectValue(
        QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = :NUCLL AND CODCLC = :CLC"),
        {{QStringLiteral("NUCLL"), conv::Int(conv::Inteiro(l, "NUCLL"))}, {QStringLiteral("CLC"), conv::Int(CodImpureza)}}));
  return PesoSemImpureza(bruto, tara, impureza).Valor();
}

// Value of the variable PesoKG for the current detail row, so it changes as the engine moves
// through queTGACLRRel. Outside a loaded report it is 0.
double TImpressaoLaudo::PesoKG() {
  const db::DataSet& l = *form_.dsetSingle;
  if (!l.Active() || l.IsEmpty() || !queTGACLRRel->Active() || queTGACLRRel->IsEmpty()) return 0;
  const num::Decimal bruto = num::Decimal::De(conv::Numero(l, "PESOBRUTO"));
  const num::Decimal tara = num::Decimal::De(conv::Numero(l, "TARA"));
  // This local is the row's own discount and hides the pointer of the same name within the method.
  const num::Decimal atual = num::Decimal::De(conv::Numero(*queTGACLRRel, "DESCONTAR"));
  // The test for 0 keeps a row with code 0 from passing as the impurity when none is set.
  const bool ehImpureza = CodImpureza != 0 && conv::Inteiro(*queTGACLRRel, "CODCLC") == CodImpureza;
  const num::Decimal impureza =
      CodImpureza == 0 ? num::Decimal()
                       : NumeroResultado(dm_.dba.SelectValue(
                             QStringLiteral("SELECT DESCONTAR FROM TGACLR WHERE NUCLL = :NUCLL AND CODCLC = :CLC"),
                             {{QStringLiteral("NUCLL"), conv::Int(conv::Inteiro(l, "NUCLL"))},
                              {QStringLiteral("CLC"), conv::Int(CodImpureza)}}))
                             .value_or(num::Decimal());
  return PesoKGResultado(bruto, tara, atual, ehImpureza, impureza).Valor();
}

// Runs on the window's own connection; pdes::Valor handles the arguments.
expr::Resultado TImpressaoLaudo::PDES(const QList<expr::Resultado>& a) {
  return pdes::Valor(dm_.dba, a);
}

// Fills an empty report, for printing and as the editor's starting point. It sets no dataset:
// LigaExpressoes supplies queTGACLRRel when the layout is about to print. The dataset names in the
// expressions must be among those of Conjuntos.
void TImpressaoLaudo::LayoutPadrao(rel::Relatorio& r) {
  r.nome = QStringLiteral("RepLaudo");
  r.titulo = QString::fromUtf8("Laudo de Análise");
  r.papel = QPageSize::A4;
  r.margemSuperior = r.margemInferior = r.margemEsquerda = r.margemDireita = 10;
  // Labels share one width of 130, so a value placed at x + 130 starts where its label ends, as
  // with 340 and 470 in the heading.
  auto rotulo = [](rel::Banda& b, const char* nome, const char* texto, int x, int y, bool ativo = true) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Rotulo, QLatin1String(nome));
    c.texto = QString::fromUtf8(texto);
    c.esquerda = x;
    c.topo = y;
    c.largura = 130;
    c.ativo = ativo;
  };
  // The expression is decoded as UTF-8 because it may hold accented text, as the 'Não' of the
  // approval does. An empty mask sets no format.
  auto valor = [](rel::Banda& b, const char* nome, const char* expressao, int x, int y, int largura = 180,
                  const char* mascara = "", bool ativo = true) {
    rel::Controle& c = b.Adiciona(rel::TipoControle::Expressao, QLatin1String(nome));
    c.expressao = QString::fromUtf8(expressao);
    c.esquerda = x;
    c.topo = y;
    c.largura = largura;
    c.mascara = QString::fromLatin1(mascara);
    c.ativo = ativo;
  };
  rel::Banda& titulo = r.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("Titulo"));
  titulo.altura = 48;
  rotulo(titulo, "lblTitulo", "Laudo de Análise", 0, 0);
  rotulo(titulo, "lblArmazem", "Vex - Armazéns Gerais", 0, 24);

  rel::Banda& cab = r.Adiciona(rel::TipoBanda::CabecalhoColunas, QStringLiteral("Cabecalho"));
  cab.altura = 170;
  rotulo(cab, "lblLaudo", "Laudo Nº:", 0, 0);
  valor(cab, "edtLaudo", "dsetSingle.NUCLL", 130, 0);
  rotulo(cab, "lblDataHora", "Data/Hora Análise:", 340, 0);
  valor(cab, "edtDataHora", "dsetSingle.DHANALISE", 470, 0);
  rotulo(cab, "lblProduto", "Produto:", 0, 20);
  // The code is 60 wide from 130, so the description starts at 190, right beside it. The partner
  // and driver lines follow the same sums.
  valor(cab, "edtCodProd", "dsetSingle.CODPROD", 130, 20, 60);
  valor(cab, "edtProduto", "dsetSingle.DESCPRODUTO", 190, 20, 300);
  rotulo(cab, "lblClassificacao", "Classificação:", 0, 40);
  valor(cab, "edtClassificacao", "dsetSingle.DESCCLT", 130, 40);
  rotulo(cab, "lblAprovado", "Aprovado:", 340, 40);
  valor(cab, "edtAprovado", "IF(dsetSingle.APROVADO = 'S', 'Sim', 'Não')", 470, 40);
  rotulo(cab, "lblNotaTransp", "Nota Transp.:", 0, 60);
  valor(cab, "edtNotaTransp", "queImpCab.NUMNOTA", 130, 60);
  rotulo(cab, "lblContrato", "Nº Contrato:", 340, 60);
  valor(cab, "edtContrato", "queImpCab.NUMCONTRATO", 470, 60);
  rotulo(cab, "lblSafra", "Safra:", 0, 80);
  valor(cab, "edtSafra", "queImpCab.SAFRA", 130, 80);
  rotulo(cab, "lblPlaca", "Placa:", 340, 80);
  valor(cab, "edtPlaca", "queImpCab.PLACA", 470, 80);
  rotulo(cab, "lblParceiro", "Parceiro:", 0, 100);
  valor(cab, "edtCodParc", "queImpCab.CODPARC", 130, 100, 60);
  valor(cab, "edtParceiro", "queImpCab.NOMEPARC", 190, 100, 300);
  rotulo(cab, "lblMotorista", "Motorista:", 0, 120);
  valor(cab, "edtCodMotorista", "queImpCab.CODMOTORISTA", 130, 120, 60);
  valor(cab, "edtMotorista", "queImpCab.MOTORISTA", 190, 120, 300);
  // Sample and test data, hidden unless the user shows them.
  rotulo(cab, "lblAmostra", "Amostra:", 500, 100, false);
  valor(cab, "edtAmostra", "dsetSingle.IDAMOSTRA", 600, 100, 100, "", false);
  rotulo(cab, "lblRecAmostra", "Dt.Receb.Amostra:", 500, 120, false);
  valor(cab, "edtRecAmostra", "dsetSingle.DHRECAMOSTRA", 600, 120, 100, "", false);
  rotulo(cab, "lblConcTeste", "Dt.Conc.Teste:", 500, 140, false);
  valor(cab, "edtConcTeste", "dsetSingle.DHCONCTESTE", 600, 140, 100, "", false);
  rotulo(cab, "lblDuracao", "Duração do Teste:", 500, 150, false);
  valor(cab, "edtDuracao", "dsetSingle.DURACAOTESTE", 600, 150, 100, "", false);
  // These column headings start at 0, 80, 400 and 520, as do the values of the detail band; move
  // them together.
  rotulo(cab, "lblCodigo", "Código", 0, 150);
  rotulo(cab, "lblCaracteristicas", "Características", 80, 150);
  rotulo(cab, "lblResultado", "Resultado", 400, 150);
  rotulo(cab, "lblDesconto", "% Desconto", 520, 150);

  rel::Banda& det = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("Detalhe"));
  det.altura = 20;
  // Each value ends before the next begins: 0 + 70 is under 80, 80 + 300 under 400, and 400 + 100
  // under 520.
  valor(det, "edtCodClc", "queTGACLRRel.CODCLC", 0, 0, 70);
  valor(det, "edtNomeClc", "queTGACLRRel.NOMECLC", 80, 0, 300);
  valor(det, "edtResultado", "queTGACLRRel.RESULTADO", 400, 0, 100, "#,##0.00");
  valor(det, "edtDescontar", "queTGACLRRel.DESCONTAR", 520, 0, 100, "#,##0.00");

  rel::Banda& rodape = r.Adiciona(rel::TipoBanda::Sumario, QStringLiteral("Rodape"));
  rodape.altura = 60;
  rotulo(rodape, "lblPesoSImpureza", "Peso s/ Impureza:", 0, 0);
  // The expression is a bare variable, without a dataset. It reaches ValorExpressao because
  // PrecisaConjuntos also looks for this name.
  valor(rodape, "edtPesoSImpureza", "PesoSImpureza", 130, 0, 120, "#,##0");
  rotulo(rodape, "lblAssMotorista", "Ass.: Motorista", 0, 40);
  rotulo(rodape, "lblAssResponsavel", "Ass.: Responsável", 400, 40);
}
