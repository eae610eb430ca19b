/*
 * Shows the contracts of a partner, or of every branch of a head office, with the products of the
 * current contract and the prices and occurrences of the current product. A load stores the
 * partner scope and runs AbreContratos, AbreProdutos and AbreDetalhes in that order; scrolling a
 * list or changing its order enters the same chain at its own level. The SQL builders draw on
 * column lists that also decide which titles can sort. Configuracao, read at the end of the
 * constructor, feeds the field handlers at each load, and the destructor writes the settings back.
 */
#include "commercial/partners/frmFCContrato.h"

#include <QAction>
#include <utility>
#include <QHBoxLayout>
#include <QMenu>
#include <QRegularExpression>
#include <QHeaderView>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dualList.h"
#include "base/forms/tovr1DB.h"
#include "base/hierarquia.h"
#include "base/rotinas.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmContratos.h"
#include "base/componentes/corTituloOrdem.h"
#include "commercial/partners/colunasFicha.h"
#include "commercial/partners/rotulosFicha.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"

namespace fichaContrato {

db::BoundValue Inteiro(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }

// The contracts' columns with their expressions, in the list's order;
// memo columns never sort it. TOTAL is the fiftieth item and sorts by its
// position.
const QList<QPair<QString, QString>>& Colunas() {
  // Built once, on the first call. The order carries meaning: 39 columns of TCSCON and 10 joined
  // descriptions make 49 items, so TOTAL is number 50 in the SELECT that SqlContratos writes. A
  // column added or removed before it must change the "50" too, or a sort by total would order by
  // another column.
  static const QList<QPair<QString, QString>> c = [] {
    QList<QPair<QString, QString>> r;
    for (const char* n : {"NUMCONTRATO", "DTCONTRATO", "CODEMP", "CODPARC", "CODCONTATO", "CODIMPLANT", "CODUSU", "CODNAT",
                          "CODPROJ", "CODCENCUS", "DTBASEREAJ", "FREQREAJ", "TIPPAG", "DIAPAG", "IMPRPRECINDIV", "CODMOEDA",
                          "CODMONTOVRELA", "FREQVISITAS", "EQUIPAMENTO", "AMBIENTE", "GERARNF", "OBSERVACOES",
                          "CLAUSCONTRATO", "IMPRIME", "GATILHO", "RECDESP", "TIPOTITULO", "TIPOCONTRATO", "TEMMED",
                          "NUMCONTRATOORIGEM", "CODCRITERIO", "DTTERMINO", "DTENVIOEMAIL", "PRAZOVENCTO", "CODTIPVENDA",
                          "PARCELAQTD", "PARCELAATUAL", "CODPARCSEC", "DIAUTIL"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CON.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("DESCRCENCUS"), QStringLiteral("CUS.DESCRCENCUS"))
      << qMakePair(QStringLiteral("DESCRNAT"), QStringLiteral("NAT.DESCRNAT"))
      << qMakePair(QStringLiteral("IDENTIFICACAO"), QStringLiteral("PRJ.IDENTIFICACAO"))
      << qMakePair(QStringLiteral("NOMEPARC"), QStringLiteral("PAR.NOMEPARC"))
      << qMakePair(QStringLiteral("RAZAOSOCIAL"), QStringLiteral("PAR.RAZAOSOCIAL"))
      << qMakePair(QStringLiteral("NOMEMONITOR"), QStringLiteral("MON.NOMEUSU"))
      << qMakePair(QStringLiteral("NOMEIMPLANTADOR"), QStringLiteral("IMP.NOMECONTATO"))
      << qMakePair(QStringLiteral("NOMEREGISTROU"), QStringLiteral("REG.NOMEUSU"))
      << qMakePair(QStringLiteral("NOMEPARCATEND"), QStringLiteral("SEC.NOMEPARC"))
      << qMakePair(QStringLiteral("RAZAOSOCIALPARCATEND"), QStringLiteral("SEC.RAZAOSOCIAL"))
      << qMakePair(QStringLiteral("TOTAL"), QStringLiteral("50"));
    return r;
  }();
  return c;
}

// Pairs each product column with its SQL expression, for both the SELECT and the title sort. Every
// name equals the column behind its alias, so SqlProdutos needs no AS, unlike the contracts' list.
const QList<QPair<QString, QString>>& ColunasProdutos() {
  static const QList<QPair<QString, QString>> c{
      {QStringLiteral("NUMCONTRATO"), QStringLiteral("PSC.NUMCONTRATO")}, {QStringLiteral("CODPROD"), QStringLiteral("PSC.CODPROD")},
      {QStringLiteral("DESCRPROD"), QStringLiteral("PRO.DESCRPROD")},     {QStringLiteral("SITPROD"), QStringLiteral("PSC.SITPROD")},
      {QStringLiteral("NUMSERIE"), QStringLiteral("PSC.NUMSERIE")},       {QStringLiteral("VERSAO"), QStringLiteral("PSC.VERSAO")},
      {QStringLiteral("DTVERSAO"), QStringLiteral("PSC.DTVERSAO")},       {QStringLiteral("NUMUSUARIOS"), QStringLiteral("PSC.NUMUSUARIOS")},
      {QStringLiteral("IMPRNOTA"), QStringLiteral("PSC.IMPRNOTA")},       {QStringLiteral("GRUPIMPRESSAO"), QStringLiteral("PSC.GRUPIMPRESSAO")},
      {QStringLiteral("LIMITANTE"), QStringLiteral("PSC.LIMITANTE")},     {QStringLiteral("QTDEPREVISTA"), QStringLiteral("PSC.QTDEPREVISTA")},
      {QStringLiteral("FREQUENCIA"), QStringLiteral("PSC.FREQUENCIA")}};
  return c;
}

// Finds the expression for a column name, ignoring case and outer blanks: " nomeparc " gives
// PAR.NOMEPARC. Empty means the column can't sort, either because it is one of the two memos or
// because it isn't in the list. Callers put the returned expression in the ORDER BY and never the
// name they were given, so a stored or clicked name can't become SQL text.
QString Busca(const QList<QPair<QString, QString>>& l, const QString& coluna) {
  const QString c = coluna.trimmed().toUpper();
  if (c == QLatin1String("OBSERVACOES") || c == QLatin1String("CLAUSCONTRATO")) return {};
  for (const auto& p : l)
    if (p.first == c) return p.second;
  return {};
}

QString OrdemContrato(const QString& coluna) { return Busca(Colunas(), coluna); }
QString OrdemProduto(const QString& coluna) { return Busca(ColunasProdutos(), coluna); }

// Writes the contracts' query from the options. The bound parameters must match the text: CODPARC
// is the partner or the head office, depending on PorMatriz, and DATFIM limits the price dates
// inside TOTAL.
fichaFin::TSql SqlContratos(const TOpcoes& o) {
  fichaFin::TSql s;
  QStringList itens;
  for (const auto& c : Colunas()) {
    // TOTAL's pair holds a sort position instead of an expression, so it is left out here and its
    // subquery is added after the loop, as the fiftieth item.
    if (c.first == QLatin1String("TOTAL")) continue;
    // An alias is added only where the names differ: CON.CODEMP stays as it is, while MON.NOMEUSU
    // becomes "MON.NOMEUSU AS NOMEMONITOR". The field handlers find the fields under these names.
    itens << (c.second.endsWith(QLatin1Char('.') + c.first) ? c.second : c.second + QStringLiteral(" AS ") + c.first);
  }
  // The monthly value: each active product's latest price referenced up to
  // the month's last day.
  const QString valor = o.PorUsuarios ? QStringLiteral("PRE.VALOR * PSC.NUMUSUARIOS") : QStringLiteral("PRE.VALOR");
  // The inner MAX picks one price date per product. With prices of 100 from January and 120 from
  // March, a DATFIM of 28 February counts 100 and one of 31 March counts 120. With PorUsuarios
  // each price is first multiplied by the product's NUMUSUARIOS, so 120 with 3 becomes 360.
  // Products whose SITPROD isn't A add nothing, and a contract with no matching price gets a null
  // total.
  itens << QStringLiteral("(SELECT SUM(%1) FROM TCSPRE PRE, TCSPSC PSC WHERE PRE.NUMCONTRATO = CON.NUMCONTRATO AND "
                          "PSC.NUMCONTRATO = CON.NUMCONTRATO AND PRE.CODPROD = PSC.CODPROD AND PSC.SITPROD = 'A' AND "
                          "PRE.REFERENCIA = (SELECT MAX(REFERENCIA) FROM TCSPRE P2 WHERE P2.NUMCONTRATO = PRE.NUMCONTRATO AND "
                          "P2.CODPROD = PRE.CODPROD AND P2.REFERENCIA <= :DATFIM)) AS TOTAL")
               .arg(valor);
  // The user-defined columns go after TOTAL; placed earlier they would push it from position 50.
  itens += o.Extras;
  const QString ordem = OrdemContrato(o.Ordem).isEmpty() ? QStringLiteral("CON.NUMCONTRATO") : OrdemContrato(o.Ordem);
  // Only the partner is an inner join; the others are left joins, so a contract without a project,
  // a nature or a second partner still appears, with those descriptions null. By head office the
  // filter looks at the partner's CODPARCMATRIZ, so the head office's own contracts come in only
  // if its record carries its own code there. Contract number 0 is left out in both cases.
  s.Linhas << QStringLiteral("SELECT ") + itens.join(QStringLiteral(", ")) << QStringLiteral("FROM TCSCON CON")
           << QStringLiteral("INNER JOIN TGFPAR PAR ON CON.CODPARC = PAR.CODPARC")
           << QStringLiteral("LEFT JOIN TSICUS CUS ON CON.CODCENCUS = CUS.CODCENCUS")
           << QStringLiteral("LEFT JOIN TGFNAT NAT ON CON.CODNAT = NAT.CODNAT")
           << QStringLiteral("LEFT JOIN TCSPRJ PRJ ON CON.CODPROJ = PRJ.CODPROJ")
           << QStringLiteral("LEFT JOIN TSIUSU MON ON MON.CODUSU = CON.CODMONTOVRELA")
           << QStringLiteral("LEFT JOIN TGFCTT IMP ON IMP.CODPARC = CON.CODPARC AND IMP.CODCONTATO = CON.CODIMPLANT")
           << QStringLiteral("LEFT JOIN TSIUSU REG ON REG.CODUSU = CON.CODUSU")
           << QStringLiteral("LEFT JOIN TGFPAR SEC ON SEC.CODPARC = CON.CODPARCSEC")
           << (o.PorMatriz ? QStringLiteral("WHERE PAR.CODPARCMATRIZ = :CODPARC") : QStringLiteral("WHERE CON.CODPARC = :CODPARC"))
           << QStringLiteral("AND CON.NUMCONTRATO <> 0") << QStringLiteral("/* INICIO CERTIFICACAO TCSCON=CON */")
           << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("ORDER BY ") + ordem + (o.Ascendente ? QString() : QStringLiteral(" DESC"));
  s.Params << qMakePair(QStringLiteral("CODPARC"), Inteiro(o.Codigo))
           << qMakePair(QStringLiteral("DATFIM"), db::BoundValue{o.DtFim, db::FieldType::Date});
  return s;
}

// Writes the query of one contract's products, ordered by the description when the wanted column
// can't sort. The inner join to TGFPRO leaves out an item whose product record doesn't exist.
fichaFin::TSql SqlProdutos(qint64 numContrato, const QString& ordem, bool ascendente, const QStringList& extras) {
  fichaFin::TSql s;
  QStringList itens;
  for (const auto& c : ColunasProdutos()) itens << c.second;
  itens += extras;
  const QString o = OrdemProduto(ordem).isEmpty() ? QStringLiteral("PRO.DESCRPROD") : OrdemProduto(ordem);
  s.Linhas << QStringLiteral("SELECT ") + itens.join(QStringLiteral(", ")) << QStringLiteral("FROM TCSPSC PSC")
           << QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = PSC.CODPROD")
           << QStringLiteral("WHERE PSC.NUMCONTRATO = :NUMCONTRATO") << QStringLiteral("/* INICIO CERTIFICACAO TCSPSC=PSC */")
           << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("ORDER BY ") + o + (ascendente ? QString() : QStringLiteral(" DESC"));
  s.Params << qMakePair(QStringLiteral("NUMCONTRATO"), Inteiro(numContrato));
  return s;
}

}  // namespace fichaContrato

namespace frmFCContrato {

// The shared data module, which may be null; callers test it and then go without parameters, masks
// and stored settings.
TDmTSI* DmContrato() { return basesForm::Modulo(); }

// Shows "Sim" for S and "Não" for every other value. Only the displayed text changes, and a name
// the dataset doesn't have is skipped.
void MostraSimNao(db::DataSet& ds, std::initializer_list<const char*> campos) {
  for (const char* n : campos)
    if (db::Field* f = ds.FindField(QLatin1String(n)))
      f->OnGetText = [](const db::Field& c, QString& t, bool) {
        t = c.AsString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QString::fromUtf8("Não");
      };
}

// Shows a code through its hierarchy mask, and a null as blank. The handler keeps the pointer m
// rather than a copy, so the mask must outlive the field; the callers pass members of the data
// module. With an empty mask the field keeps its plain display.
void Hierarquico(db::DataSet& ds, const char* campo, const TDmTSI::TMascaraHierarquia* m) {
  db::Field* f = ds.FindField(QLatin1String(campo));
  if (!f || !m || m->Mascara.isEmpty()) return;
  f->OnGetText = [m](const db::Field& c, QString& t, bool) {
    t = c.IsNull() ? QString() : FormataCodigoHierarquico(c.AsInteger(), m->Largura, m->Mascara);
  };
}

// The user's hidden columns: the field named under prefixo + i is hidden
// when prefixoVisivel + i reads "N" (a name that no longer exists is
// skipped).
void AplicaVisiveis(db::DataSet& ds, const QStringList& conf, const QString& prefixo, const QString& prefixoVisivel) {
  // Positions run from 0 to 499, and a missing one is skipped rather than ending the loop. The
  // position only links the two keys: CTR3=CODPARC with VCTR3=N hides CODPARC wherever that field
  // now stands. Nothing here sets Visible to true, so a column hidden by the handlers themselves
  // stays hidden.
  for (int i = 0; i < 500; ++i) {
    const QString nome = basesForm::Preferencia(conf, prefixo + QString::number(i)).trimmed();
    if (nome.isEmpty()) continue;
    if (db::Field* f = ds.FindField(nome); f && basesForm::Preferencia(conf, prefixoVisivel + QString::number(i)) == QLatin1String("N"))
      f->Visible = false;
  }
}

// A settings key of the list: the prefix followed by a position.
bool ChaveDaLista(const QString& chave, const char* prefixo) {
  // The rest of the key must be digits only, because some prefixes begin alike: "VPS3" starts with
  // "VP", but what remains is "S3", so it isn't taken for a key of the price list.
  static const QRegularExpression posicao(QStringLiteral("^[0-9]+$"));
  return chave.startsWith(QLatin1String(prefixo)) && posicao.match(chave.mid(qstrlen(prefixo))).hasMatch();
}

// The query's fields by position, with their visibility.
void GravaVisiveis(const db::DataSet& ds, QStringList& conf, const QString& prefixo, const QString& prefixoVisivel) {
  // Writes two lines per field, such as CTR0=NUMCONTRATO and VCTR0=S, in the form AplicaVisiveis
  // reads. The dataset must still have its fields when this runs.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    conf << prefixo + QString::number(i) + QLatin1Char('=') + ds.Fields(i).FieldName();
    conf << prefixoVisivel + QString::number(i) + QLatin1Char('=') + (ds.Fields(i).Visible ? QLatin1Char('S') : QLatin1Char('N'));
  }
}

}  // namespace frmFCContrato

// Held in a replaceable function, so the choice of fields can be answered without showing the
// dialog. A true result makes popCamposVisiveisClick lay the grid out again.
std::function<bool(TfilCamposVisiveis&, db::DataSet&)> TfrmFCContrato::EscolheCampos =
    [](TfilCamposVisiveis& d, db::DataSet& ds) { return d.EscolheCamposVisiveis(ds); };

// The order of the steps matters. The parameters come first, since they decide which price query
// the grid gets; the field handlers are set before the extra columns are added; the settings come
// last, since they size the splitters. No list is loaded here: that waits for CarregaContratos.
TfrmFCContrato::TfrmFCContrato(QWidget* dono) : TFolhaFicha(dono) {
  setObjectName(QStringLiteral("frmFCContrato"));
  setWindowTitle(QStringLiteral("Contratos"));
  TDmTSI* dm = frmFCContrato::DmContrato();
  db::Connection* c = dm ? &dm->dba : nullptr;
  auto nova = [this, c](const char* nome) {
    auto* q = new TTovQuery(this, c);
    q->setObjectName(QLatin1String(nome));
    return q;
  };
  queContrato = nova("queContrato");
  queProdServ = nova("queProdServ");
  quePreco = nova("quePreco");
  queTCSPREQTD = nova("queTCSPREQTD");
  queOcorrencia = nova("queOcorrencia");
  // The contracts, their products and the occurrences keep each user's
  // column order and widths.
  for (const auto& [q, chave] : {std::pair{queContrato, "FCCONTR"}, std::pair{queProdServ, "FCPRODSERV"},
                                 std::pair{queOcorrencia, "FCOCOR"}}) {
    // Without the data module there is no user to keep a layout for, so saving is off and the user
    // code is 0.
    q->Salva = dm != nullptr;
    q->CodUsuario = dm ? static_cast<int>(dm->CodUsuLogado) : 0;
    q->SetChave(QLatin1String(chave));
  }
  if (dm) {
    PrecoPorQuantidade = dm->ParamLogico(QStringLiteral("HABPRECQTDCONT")) == QLatin1String("S");
    ContSoft = dm->ParamLogico(QStringLiteral("CONTSOFT")) == QLatin1String("S");
    DtFim = os::ToQDateTime(dm->DataServidor()).date();
    // Moves to the month's last day by taking the first day, adding a month and going back a day:
    // 15/02/2024 gives 01/02, then 01/03, then 29/02/2024. Month lengths, leap years and December
    // need no special case. The date comes from the server and is set once, when the sheet is
    // created.
    DtFim = QDate(DtFim.year(), DtFim.month(), 1).addMonths(1).addDays(-1);
  }
  queContrato->OnFieldsDefined = [this](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(
        ds, {{"NUMCONTRATO", "Nro.Contrato"}, {"DTCONTRATO", "Data Contrato"}, {"CODEMP", "Cód.Emp."},
             {"CODPARC", "Cód.Parceiro"}, {"CODCONTATO", "Contato"}, {"CODIMPLANT", "Cód.Responsável Técnico da Contratante:"},
             {"CODUSU", "Cód.Usuário que registrou o Contrato"}, {"CODNAT", "Cód.Natureza"}, {"CODPROJ", "Cód.Projeto"},
             {"CODCENCUS", "Cód.C.Resultado"}, {"DTBASEREAJ", "Dt.Base Reaj."}, {"FREQREAJ", "Freq. Reajuste"},
             {"TIPPAG", "Tip.Pag."}, {"DIAPAG", "Dia Pag."}, {"IMPRPRECINDIV", "Imp. Preço Ind."}, {"CODMOEDA", "Moeda"},
             {"CODMONTOVRELA", "Cód.Gerente do Contrato"}, {"FREQVISITAS", "Freq. Visitas"}, {"EQUIPAMENTO", "Equipamento"},
             {"AMBIENTE", "Ambiente"}, {"GERARNF", "Gerar N.F."}, {"OBSERVACOES", "Observações"},
             {"CLAUSCONTRATO", "Cláusula Contrato"}, {"IMPRIME", "Imprime"}, {"GATILHO", "Gatilho"},
             {"RECDESP", "Tipo Financeiro"}, {"TIPOTITULO", "Tipo Título"}, {"TIPOCONTRATO", "Tipo Contrato"},
             {"TEMMED", "Tem Medição"}, {"NUMCONTRATOORIGEM", "Aditivo de"}, {"CODCRITERIO", "Cód.Crit.Rateio"},
             {"DTTERMINO", "Dt.Término"}, {"DTENVIOEMAIL", "Dt.Envio Email"}, {"PRAZOVENCTO", "Prazo Vencto"},
             {"CODTIPVENDA", "Tipo Negociação"}, {"PARCELAQTD", "Qtde de Parcelas"}, {"PARCELAATUAL", "Parcela Atual"},
             {"CODPARCSEC", "Cód.Parceiro Atendido"}, {"DIAUTIL", "Considera dia do pagto como dia util"},
             {"DESCRCENCUS", "Centro de Resultado"}, {"DESCRNAT", "Natureza"}, {"IDENTIFICACAO", "Projeto"},
             {"NOMEPARC", "Nome Parceiro"}, {"RAZAOSOCIAL", "Razão Social"}, {"NOMEMONITOR", "Gerente Contrato"},
             {"NOMEIMPLANTADOR", "Responsável Técnico da Contratante:"}, {"NOMEREGISTROU", "Usuário que registrou"},
             {"NOMEPARCATEND", "Parceiro Atendido"}, {"RAZAOSOCIALPARCATEND", "Razão Social Parceiro Atendido"},
             {"TOTAL", "Total"}});
    frmFCContrato::MostraSimNao(ds, {"GERARNF", "IMPRIME", "IMPRPRECINDIV", "TEMMED", "DIAUTIL"});
    ds.FieldByName(QStringLiteral("TOTAL")).DisplayFormat = QStringLiteral("#,##0.00");
    ds.FieldByName(QStringLiteral("EQUIPAMENTO")).DisplayWidth = 35;
    ds.FieldByName(QStringLiteral("AMBIENTE")).DisplayWidth = 20;
    if (TDmTSI* d = frmFCContrato::DmContrato()) {
      frmFCContrato::Hierarquico(ds, "CODCENCUS", &d->HierCenCus);
      frmFCContrato::Hierarquico(ds, "CODNAT", &d->HierNatureza);
      frmFCContrato::Hierarquico(ds, "CODPROJ", &d->HierProjeto);
      // Replaces a default caption with the text of a system parameter, if it has one. It must run
      // after RotulosSomenteLeitura, which sets the default captions.
      auto caption = [d, &ds](const char* chave, const char* campo) {
        const QString t = d->ParamTexto(QLatin1String(chave)).trimmed();
        if (!t.isEmpty()) ds.FieldByName(QLatin1String(campo)).DisplayLabel = t;
      };
      caption("DESCREQUIPAMP", "EQUIPAMENTO");
      caption("DESCRAMBIENTE", "AMBIENTE");
    }
    frmFCContrato::AplicaVisiveis(ds, Configuracao, QStringLiteral("CTR"), QStringLiteral("VCTR"));
  };
  queProdServ->OnFieldsDefined = [this](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"CODPROD", "Cód.Prod./Serv."}, {"DESCRPROD", "Descrição Produto/Serviço"},
                               {"SITPROD", "Situação"}, {"NUMSERIE", "Nro Série"}, {"VERSAO", "Versão"},
                               {"DTVERSAO", "Dt.Versão"}, {"NUMUSUARIOS", "Nro Usuários"}, {"IMPRNOTA", "Impr.na Nota"},
                               {"GRUPIMPRESSAO", "Grupo Impres."}, {"LIMITANTE", "Limitante"},
                               {"QTDEPREVISTA", "Quantidade Prevista"}, {"FREQUENCIA", "Freqüência"}});
    frmFCContrato::MostraSimNao(ds, {"IMPRNOTA", "LIMITANTE"});
    // The number is hidden but has to stay in the query: AbreDetalhes reads it from the product
    // row to find prices and occurrences.
    ds.FieldByName(QStringLiteral("NUMCONTRATO")).Visible = false;
    // Shows the status letter as a word; a letter outside these four shows as blank.
    ds.FieldByName(QStringLiteral("SITPROD")).OnGetText = [](const db::Field& c, QString& t, bool) {
      const QString v = c.AsString().trimmed();
      t = v == QLatin1String("A")   ? QStringLiteral("Ativo")
          : v == QLatin1String("S") ? QStringLiteral("Suspenso")
          : v == QLatin1String("C") ? QStringLiteral("Cancelado")
          : v == QLatin1String("B") ? QStringLiteral("Bonificado")
                                    : QString();
    };
    // Without CONTSOFT the serial number and version columns are hidden and NUMUSUARIOS serves as
    // a plain quantity. AbreContratos uses the same flag to multiply prices by that column in
    // TOTAL, so caption and total must change together.
    if (!ContSoft) {
      for (const char* n : {"NUMSERIE", "VERSAO", "DTVERSAO"}) ds.FieldByName(QLatin1String(n)).Visible = false;
      ds.FieldByName(QStringLiteral("NUMUSUARIOS")).DisplayLabel = QStringLiteral("Quantidade");
    }
    if (TDmTSI* d = frmFCContrato::DmContrato()) {
      const QString t = d->ParamTexto(QStringLiteral("DESCQTDEPREV")).trimmed();
      if (!t.isEmpty()) ds.FieldByName(QStringLiteral("QTDEPREVISTA")).DisplayLabel = t;
    }
    frmFCContrato::AplicaVisiveis(ds, Configuracao, QStringLiteral("PS"), QStringLiteral("VPS"));
  };
  // This list has no stored visibility: ListaDaGrade gives no dataset for it and SalvaConfiguracao
  // leaves it out, so the menu item is disabled on its grid.
  quePreco->OnFieldsDefined = [](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"REFERENCIA", "Referência"}, {"VALOR", "Preço"}});
    ds.FieldByName(QStringLiteral("VALOR")).DisplayFormat = QStringLiteral("#,##0.00");
  };
  queTCSPREQTD->OnFieldsDefined = [this](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"REFERENCIA", "Referência"}, {"QUANTIDADE", "Qtd.Min."}, {"VALOR", "% ou Valor"},
                               {"TIPO", "Tipo"}});
    ds.FieldByName(QStringLiteral("TIPO")).OnGetText = [](const db::Field& c, QString& t, bool) {
      t = c.AsString().trimmed() == QLatin1String("V") ? QStringLiteral("Valor") : QStringLiteral("%");
    };
    frmFCContrato::AplicaVisiveis(ds, Configuracao, QStringLiteral("PRE"), QStringLiteral("VP"));
  };
  queOcorrencia->OnFieldsDefined = [this](db::DataSet& ds) {
    rotulosFicha::RotulosSomenteLeitura(ds, {{"DTOCOR", "Data"}, {"CODUSU", "Usuário"}, {"NOMEUSU", "Nome Usuário"},
                               {"CODCONTATO", "Contato"}, {"NOMECONTATO", "Nome Contato"}, {"CODOCOR", "Ocorrência"},
                               {"DESCROCOR", "Descrição Ocorrência"}});
    // Hidden in the grid because memDescricao shows the current occurrence's text below.
    ds.FieldByName(QStringLiteral("DESCRICAO")).Visible = false;
    frmFCContrato::AplicaVisiveis(ds, Configuracao, QStringLiteral("OCO"), QStringLiteral("VOCO"));
  };
  // Moving to another contract reloads its products, and AbreProdutos in turn reloads the prices
  // and occurrences. Moving within the products reloads only the last two.
  queContrato->AfterScroll = [this](db::DataSet&) { AbreProdutos(); };
  queProdServ->AfterScroll = [this](db::DataSet&) { AbreDetalhes(); };
  // The handler uses memDescricao, which is created further down, so this query must not be opened
  // before then. With no current occurrence the text is cleared.
  queOcorrencia->AfterScroll = [this](db::DataSet& ds) {
    memDescricao->setHtml(ds.Active() && !ds.Eof() ? ds.FieldByName(QStringLiteral("DESCRICAO")).AsString() : QString());
  };

  // The user-defined extra columns of the contracts and of their products
  // (their definitions join the captions set above).
  if (dm) {
    ExtrasCon = colunasFicha::ColunasAdicionais(QStringLiteral("TCSCON"), QStringLiteral("CON"), *queContrato, nullptr);
    ExtrasPsc = colunasFicha::ColunasAdicionais(QStringLiteral("TCSPSC"), QStringLiteral("PSC"), *queProdServ, nullptr);
  }

  auto* raiz = new QVBoxLayout;
  raiz->setContentsMargins(2, 2, 2, 2);
  splVertical = new QSplitter(Qt::Vertical, this);
  splVertical->setObjectName(QStringLiteral("splVertical"));
  auto grade = [this](QWidget* pai, const char* nome, TTovQuery* q) {
    auto* g = new TTovGrade(pai);
    g->setObjectName(QLatin1String(nome));
    g->SetDataSet(q);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
  };
  griContrato = grade(splVertical, "griContrato", queContrato);
  griProdServ = grade(splVertical, "griProdServ", queProdServ);
  splBaixo = new QSplitter(Qt::Horizontal, splVertical);
  splBaixo->setObjectName(QStringLiteral("splBaixo"));
  // The grid is bound once to one of the two price queries, and AbreDetalhes picks the query to
  // fill by the same flag. PrecoPorQuantidade therefore must not change after this point, or the
  // grid would stay on a query that is no longer loaded.
  griPreco = grade(splBaixo, "griPreco", PrecoPorQuantidade ? queTCSPREQTD : quePreco);
  griPreco->setMinimumWidth(57);
  griOcorrencia = grade(splBaixo, "griOcorrencia", queOcorrencia);
  griOcorrencia->setMinimumWidth(57);
  memDescricao = new QTextEdit(splBaixo);
  memDescricao->setObjectName(QStringLiteral("memDescricao"));
  memDescricao->setReadOnly(true);
  raiz->addWidget(splVertical, 1);
  // A widget holds a single layout, so the splitter is nested in the box layout the base class may
  // have set, and becomes the sheet's own layout otherwise.
  if (auto* b = qobject_cast<QBoxLayout*>(layout()))
    b->addLayout(raiz, 1);
  else
    setLayout(raiz);

  // The callback answers for each title: -1 when the list isn't sorted by it, 1 for ascending and
  // 0 for descending. It reads the sort fields at each call, so a click has only to repaint the
  // header.
  new TCorTituloOrdem(griContrato->horizontalHeader(), [this](int s) {
    const db::Field* f = griContrato->CampoDaColuna(s);
    if (!f || f->FieldName().compare(OrdemCon, Qt::CaseInsensitive) != 0) return -1;
    return OrdemConAscendente ? 1 : 0;
  });
  new TCorTituloOrdem(griProdServ->horizontalHeader(), [this](int s) {
    const db::Field* f = griProdServ->CampoDaColuna(s);
    if (!f || f->FieldName().compare(OrdemPsc, Qt::CaseInsensitive) != 0) return -1;
    return OrdemPscAscendente ? 1 : 0;
  });
  // AbreDetalhes always orders the occurrences by date, newest first, so DTOCOR is permanently
  // marked as descending and its titles have no click handler.
  new TCorTituloOrdem(griOcorrencia->horizontalHeader(), [this](int s) {
    const db::Field* f = griOcorrencia->CampoDaColuna(s);
    return f && f->FieldName() == QLatin1String("DTOCOR") ? 0 : -1;
  });
  // The title handler throws for a column that can't sort, and Qt doesn't support exceptions
  // leaving a slot, so the call goes through Protegido.
  connect(griContrato->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griContrato->CampoDaColuna(s)) griContratoTitleClick(f->FieldName());
    });
  });
  connect(griProdServ->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
    Protegido([this, s] {
      if (db::Field* f = griProdServ->CampoDaColuna(s)) griProdServTitleClick(f->FieldName());
    });
  });
  connect(griContrato, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    const db::Field* f = griContrato->CampoDaColuna(i.column());
    // A double click on a memo column doesn't open the contract; on any other column it does.
    if (f && f->DataType() == db::FieldType::Memo) return;
    Protegido([this] { griContratoDblClick(); });
  });
  popContrato = new QMenu(this);
  popContrato->setObjectName(QStringLiteral("popContrato"));
  popCamposVisiveis = popContrato->addAction(QString::fromUtf8("Campos Visíveis..."));
  popCamposVisiveis->setObjectName(QStringLiteral("popCamposVisiveis"));
  // The four grids share one menu, so its item is enabled or disabled for the clicked grid just
  // before it shows. exec returns the chosen action, or null when the menu is dismissed, and the
  // comparison then fails.
  for (TTovGrade* g : {griContrato, griProdServ, griPreco, griOcorrencia}) {
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
      popCamposVisiveis->setEnabled(ListaDaGrade(g) != nullptr);
      if (popContrato->exec(g->viewport()->mapToGlobal(p)) == popCamposVisiveis)
        Protegido([this, g] { popCamposVisiveisClick(g); });
    });
  }
  CarregaConfiguracao();
}

// Tells which dataset's columns the user may choose for a grid. The price grid counts only with
// prices by quantity and while that query is open; null means there is no choice, which disables
// the menu item and makes popCamposVisiveisClick return.
db::DataSet* TfrmFCContrato::ListaDaGrade(QWidget* grade) const {
  if (grade == griContrato) return queContrato;
  if (grade == griProdServ) return queProdServ;
  if (grade == griOcorrencia) return queOcorrencia;
  if (grade == griPreco && PrecoPorQuantidade && queTCSPREQTD->Active()) return queTCSPREQTD;
  return nullptr;
}

// Lets the user choose the visible fields of an open list. The choice lives in the fields' Visible
// flags until SalvaConfiguracao writes it when the sheet is destroyed.
void TfrmFCContrato::popCamposVisiveisClick(QWidget* grade) {
  db::DataSet* ds = ListaDaGrade(grade);
  if (!ds || !ds->Active()) return;
  TfilCamposVisiveis d(this);
  d.setWindowTitle(QStringLiteral("Campos dos Itens"));
  if (EscolheCampos(d, *ds))
    if (auto* g = qobject_cast<TTovGrade*>(grade)) g->AplicaLayout();
}

TfrmFCContrato::~TfrmFCContrato() {
  // The settings are saved here while the grids still exist, as Qt deletes child widgets only in
  // the base destructor. An exception leaving a destructor would end the program, so a failed save
  // is dropped.
  try {
    SalvaConfiguracao();
  } catch (...) {
  }
}

void TfrmFCContrato::CarregaConfiguracao() {
  TDmTSI* dm = frmFCContrato::DmContrato();
  if (!dm) return;
  // A reference and not a copy: the lines stay in Configuracao, where the field handlers look up
  // hidden columns and SalvaConfiguracao finds the keys of lists that were never opened.
  QStringList& l = Configuracao;
  l.clear();
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"), l);
  auto valor = [&l](const char* n) { return basesForm::Preferencia(l, QLatin1String(n)); };
  // Sort names only from the lists' columns.
  if (!fichaContrato::OrdemContrato(valor("ORDCON")).isEmpty()) OrdemCon = valor("ORDCON").trimmed().toUpper();
  if (!fichaContrato::OrdemProduto(valor("ORDPSC")).isEmpty()) OrdemPsc = valor("ORDPSC").trimmed().toUpper();
  // A stored size never makes a part smaller than its design size.
  LarguraPreco = std::max(LarguraPreco, valor("LARGPRECO").toInt());
  // A missing or non-numeric entry reads as 0, so the maximum keeps the present size.
  AlturaContrato = std::max(AlturaContrato, valor("ALTCONTRATO").toInt());
  AlturaBaixo = std::max(AlturaBaixo, valor("ALTBOTTOM").toInt());
  // QSplitter treats these as proportions when they don't add up to its real height: 200, 200 and
  // 100 in a splitter 1000 high give about 400, 400 and 200. The products take the contracts'
  // height, as no height of their own is stored.
  splVertical->setSizes({AlturaContrato, AlturaContrato, AlturaBaixo});
  splBaixo->setSizes({LarguraPreco, LarguraPreco, LarguraPreco});
}

// Rebuilds the whole settings list and stores it for the user; without a module or an open
// connection nothing is saved. The list starts empty of old entries, so any key that should
// survive has to be added here.
void TfrmFCContrato::SalvaConfiguracao() {
  TDmTSI* dm = frmFCContrato::DmContrato();
  if (!dm || !dm->dba.Connected()) return;
  QStringList l{QStringLiteral("ORDCON=") + OrdemCon, QStringLiteral("ORDPSC=") + OrdemPsc,
                QStringLiteral("LARGPRECO=%1").arg(griPreco->width()),
                QStringLiteral("ALTCONTRATO=%1").arg(griContrato->height()),
                QStringLiteral("ALTBOTTOM=%1").arg(splBaixo->height())};
  // The columns of the lists that were read (the others keep what was
  // stored).
  const struct {
    TTovQuery* q;
    const char* prefixo;
    const char* visivel;
  } listas[] = {{queContrato, "CTR", "VCTR"}, {queProdServ, "PS", "VPS"}, {queOcorrencia, "OCO", "VOCO"},
                {queTCSPREQTD, "PRE", "VP"}};
  for (const auto& li : listas) {
    // A list with no fields was never read in this session. Writing it out would lose the user's
    // hidden columns, so its stored lines are copied unchanged.
    if (li.q->FieldCount() > 0) {
      frmFCContrato::GravaVisiveis(*li.q, l, QLatin1String(li.prefixo), QLatin1String(li.visivel));
    } else {
      for (const QString& linha : Configuracao) {
        const QString chave = linha.section(QLatin1Char('='), 0, 0);
        if (frmFCContrato::ChaveDaLista(chave, li.prefixo) || frmFCContrato::ChaveDaLista(chave, li.visivel)) l << linha;
      }
    }
  }
  // Closed only after the loop above, which needs their fields, and with the detail lists before
  // the contracts.
  for (TTovQuery* q : {queOcorrencia, quePreco, queTCSPREQTD, queProdServ, queContrato}) q->Close();
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCContrato"), l);
}

void TfrmFCContrato::CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) {
  CarregaContratos(porMatriz, matriz, parceiro);
}

void TfrmFCContrato::CarregaContratos(bool porMatriz, qint64 matriz, qint64 parceiro) {
  // A partner with head office 0 counts as its own head. By head office, partner 57 under head 10
  // gives Codigo 10, and with head 0 gives 57; otherwise Codigo is 57 in both cases.
  const qint64 cabeca = matriz == 0 ? parceiro : matriz;
  PorMatriz = porMatriz;
  Codigo = porMatriz ? cabeca : parceiro;
  DescrParceiro = DescricaoDono(porMatriz, matriz, parceiro);
  // Everything is closed first, details before contracts, so no row of the previous partner stays
  // on show while the new one loads.
  for (TTovQuery* q : {queOcorrencia, quePreco, queTCSPREQTD, queProdServ, queContrato}) q->Close();
  AbreContratos();
}

// Runs the query from the stored scope, order and extra columns, so a title click can repeat it
// without knowing the partner.
void TfrmFCContrato::AbreContratos() {
  fichaContrato::TOpcoes o;
  o.Codigo = Codigo;
  o.PorMatriz = PorMatriz;
  o.DtFim = DtFim;
  o.PorUsuarios = !ContSoft;
  o.Ordem = OrdemCon;
  o.Ascendente = OrdemConAscendente;
  o.Extras = ExtrasCon;
  fichaFin::Vincula(*queContrato, fichaContrato::SqlContratos(o));
  queContrato->Open();
  // Called outright as well as from AfterScroll, so the lower lists are also refreshed when the
  // partner has no contract and there is no row to scroll to.
  AbreProdutos();
}

void TfrmFCContrato::AbreProdutos() {
  // With no current contract, -1 goes in as the number: the query still opens and replaces the
  // products of the previous contract.
  const qint64 numero =
      queContrato->Active() && !queContrato->Eof() ? queContrato->FieldByName(QStringLiteral("NUMCONTRATO")).AsInteger() : -1;
  fichaFin::Vincula(*queProdServ, fichaContrato::SqlProdutos(numero, OrdemPsc, OrdemPscAscendente, ExtrasPsc));
  queProdServ->Open();
  AbreDetalhes();
}

void TfrmFCContrato::AbreDetalhes() {
  const bool tem = queProdServ->Active() && !queProdServ->Eof();
  const qint64 numero = tem ? queProdServ->FieldByName(QStringLiteral("NUMCONTRATO")).AsInteger() : -1;
  const qint64 produto = tem ? queProdServ->FieldByName(QStringLiteral("CODPROD")).AsInteger() : -1;
  // The partner comes from the contract row and not from Codigo. By head office the rows belong to
  // different branches, and a contact's code is looked up together with its partner, so Codigo
  // could give another partner's contact name.
  const qint64 parceiro =
      queContrato->Active() && !queContrato->Eof() ? queContrato->FieldByName(QStringLiteral("CODPARC")).AsInteger() : -1;
  TTovQuery* preco = PrecoPorQuantidade ? queTCSPREQTD : quePreco;
  // Closed before its text and parameters change. Both variants list the newest reference first,
  // and prices by quantity then follow the smallest quantity.
  preco->Close();
  preco->SQL = {PrecoPorQuantidade
                    ? QStringLiteral("SELECT REFERENCIA ,QUANTIDADE ,VALOR ,TIPO FROM TCSPREQTD WHERE NUMCONTRATO = :NUMCONTRATO "
                                     "AND CODPROD = :CODPROD ORDER BY REFERENCIA DESC, QUANTIDADE")
                    : QStringLiteral("SELECT REFERENCIA, VALOR FROM TCSPRE WHERE NUMCONTRATO = :NUMCONTRATO AND CODPROD = "
                                     ":CODPROD ORDER BY REFERENCIA DESC")};
  preco->ParamByName(QStringLiteral("NUMCONTRATO")).SetAsInteger(numero);
  preco->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto);
  preco->Open();
  queOcorrencia->Close();
  queOcorrencia->SQL = {
      QStringLiteral("SELECT OCC.DTOCOR, OCC.CODUSU, USU.NOMEUSU, OCC.CODCONTATO, CTT.NOMECONTATO, OCC.CODOCOR, OCO.DESCROCOR, "
                     "OCC.DESCRICAO FROM TCSOCC OCC LEFT JOIN TSIUSU USU ON USU.CODUSU = OCC.CODUSU "
                     "LEFT JOIN TGFCTT CTT ON CTT.CODPARC = :CODPARC AND CTT.CODCONTATO = OCC.CODCONTATO "
                     "LEFT JOIN TCSOCO OCO ON OCO.CODOCOR = OCC.CODOCOR "
                     "WHERE OCC.NUMCONTRATO = :NUMCONTRATO AND OCC.CODPROD = :CODPROD ORDER BY OCC.DTOCOR DESC")};
  queOcorrencia->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(parceiro);
  queOcorrencia->ParamByName(QStringLiteral("NUMCONTRATO")).SetAsInteger(numero);
  queOcorrencia->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(produto);
  queOcorrencia->Open();
  // Set here too, because an empty occurrence list may raise no scroll and would leave the
  // previous product's text in the box.
  memDescricao->setHtml(!queOcorrencia->Eof() ? queOcorrencia->FieldByName(QStringLiteral("DESCRICAO")).AsString() : QString());
}

void TfrmFCContrato::griContratoTitleClick(const QString& coluna) {
  // Tested before anything changes, so a refused column leaves the order as it was. User-defined
  // columns aren't in the fixed list and are refused as well.
  if (fichaContrato::OrdemContrato(coluna).isEmpty()) throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  // The direction is worked out first, because it compares the click with the old column. From
  // NUMCONTRATO ascending, a click on NUMCONTRATO gives descending, and a click on NOMEPARC starts
  // ascending.
  OrdemConAscendente = OrdemCon == coluna.trimmed().toUpper() ? !OrdemConAscendente : true;
  OrdemCon = coluna.trimmed().toUpper();
  if (queContrato->Active()) AbreContratos();
  griContrato->horizontalHeader()->viewport()->update();
}

// Works like the contracts' title click, but reloads only the products and their details, so the
// current contract stays where it is.
void TfrmFCContrato::griProdServTitleClick(const QString& coluna) {
  if (fichaContrato::OrdemProduto(coluna).isEmpty()) throw Exception(QString::fromUtf8(textosForm::kImpossivelOrdenar));
  OrdemPscAscendente = OrdemPsc == coluna.trimmed().toUpper() ? !OrdemPscAscendente : true;
  OrdemPsc = coluna.trimmed().toUpper();
  if (queProdServ->Active()) AbreProdutos();
  griProdServ->horizontalHeader()->viewport()->update();
}

// Opens the current contract in the contracts form. User 0, or a sheet without a data module,
// needs no entry; anyone else needs one in ListaAcessos that starts with "TFRMCONTRATOS=", in any
// letter case. What follows the equals sign isn't read here, and without an entry the double click
// does nothing.
void TfrmFCContrato::griContratoDblClick() {
  if (!queContrato->Active() || queContrato->Eof()) return;
  TDmTSI* dm = frmFCContrato::DmContrato();
  // The contracts form opens only for a user with an entry for it.
  bool permitido = !dm || dm->CodUsuLogado == 0;
  if (dm)
    for (const QString& a : dm->ListaAcessos)
      if (a.startsWith(QLatin1String("TFRMCONTRATOS="), Qt::CaseInsensitive)) permitido = true;
  if (!permitido) return;
  RegistroContratos::Instancia().MostraContrato(queContrato->FieldByName(QStringLiteral("NUMCONTRATO")).AsInteger());
}

db::DataSet* TfrmFCContrato::FonteDados() { return queContrato; }

// The description is set by CarregaContratos, so the title names the partner only after a load.
QString TfrmFCContrato::TituloListagem() const { return windowTitle().trimmed() + QLatin1Char(' ') + DescrParceiro; }

void RegistraFolhaContratos() {
  // Stores a function that creates the sheet under this name; no sheet is built until the registry
  // calls it with an owner.
  RegistraFolha(QStringLiteral("Contratos"), [](QWidget* dono) -> TFolhaFicha* { return new TfrmFCContrato(dono); });
}
